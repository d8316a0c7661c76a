// Case-insensitive equality of identifiers (device ids, keys) in the records.
#pragma once

#include <algorithm>
#include <cwctype>
#include <string>

namespace rr {

inline bool EqualNoCase(const std::wstring &a, const std::wstring &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

} // namespace rr
