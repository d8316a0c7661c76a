// Text conversions at the SQLite boundary: the code keeps std::wstring (UTF-32
// on Linux), SQLite is spoken to in UTF-8. Kept private to the database
// library; the shared utilities offer the same service to the rest of the system.
#pragma once

#include <string>
#include <string_view>

namespace resdb {

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

// Case-blind comparison of ASCII letters, as ids and type names are compared.
bool iequals(std::wstring_view a, std::wstring_view b);
bool istartsWith(std::wstring_view text, std::wstring_view prefix);
// Case-blind substring search of ASCII text (used on SQLite's error messages).
bool icontains(std::string_view text, std::string_view pattern);

// Natural ("logical") order: letters compared without case, runs of digits by
// their numeric value, so "a2" < "a10". Returns <0, 0, >0.
int naturalCompare(std::wstring_view a, std::wstring_view b);

} // namespace resdb
