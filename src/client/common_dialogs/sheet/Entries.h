// What the three exports do: look the resource up or make it, show the
// sheet modally over a record of its own, and load the library's language
// table at the first call. UI thread only.
#pragma once

#include <string>

namespace commontip {

// Loads the language table once (the first call of any export).
void EnsureStarted();
void AddResource(int type);
void ModifyResource(int type, const std::wstring &id);
void ViewResource(int type, const std::wstring &id);

} // namespace commontip
