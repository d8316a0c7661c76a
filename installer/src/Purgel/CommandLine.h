// The remover's switches: "-name" or "/name", the name up to a blank or ":",
// then an optional value (quoted or up to the next blank). Names are kept in
// lower case (A to Z only). Only the program's arguments are scanned, never
// its own path.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace purgel {

std::map<std::wstring, std::wstring> ScanCommandLine(const std::wstring &line);

// The arguments after the program's path, joined by blanks.
std::wstring ArgumentLine(int argc, char **argv);

// "-S", "/s", "-s:x" and the like make the run silent.
inline bool IsSilent(const std::map<std::wstring, std::wstring> &switches) { return switches.count(L"s") > 0; }

} // namespace purgel
