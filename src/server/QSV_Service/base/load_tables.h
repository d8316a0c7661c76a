// Tables the master fills once before its entry point runs: the window style
// commands of the wall engine and the resource types the signal-path front
// end builds path elements from.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace qsv {

struct WindowStyleBits {
    std::uint32_t value = 0;
    std::uint32_t mask = 0;
};

// Name -> (value, mask); a first insertion of a name wins.
const std::map<std::wstring, WindowStyleBits> &WindowStyleCommands();
// Applies a named style command to style bits; false (bits unchanged) for a
// name that is not in the table.
bool ApplyWindowStyle(const std::wstring &name, std::uint32_t &bits);

// Resource type codes that have a path-element builder.
const std::set<int> &PathElementTypes();

} // namespace qsv
