// What the sending-box dialogs' picture commands share: the built-in test
// patterns (a code per pattern, shown by the language text of its key).
//
// Any thread once the language is loaded.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace wallview::led {

// The fifteen patterns in code order: (code "0" to "14", language key).
const std::vector<std::pair<std::wstring, std::wstring>> &TestPatterns();
// The text a pattern is shown with: its key's language text, the key itself
// where the language has none.
std::wstring TestPatternText(const std::wstring &key);
// The code of a shown text, compared without regard to case with the
// patterns' texts in code order; empty when it names none.
std::wstring TestPatternCode(const std::wstring &text);

} // namespace wallview::led
