// Private helpers of the wall canvas, shared by TVKWall.cpp and the
// TVKWall*.cpp beside it.
#pragma once

#include <cstddef>
#include <cwctype>
#include <string>

namespace wallview {
namespace {

inline bool SameTextNoCase(const std::wstring &a, const std::wstring &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

inline int Even(int v) { return v - (v & 1); }

} // namespace
} // namespace wallview
