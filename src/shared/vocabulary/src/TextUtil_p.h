// Small locale-free text helpers shared by the vocabulary sources: ASCII
// case-insensitive search and comparison (the system's names are ASCII).
#pragma once

#include <cstddef>
#include <cwchar>
#include <string>

namespace qsv_detail {

inline wchar_t lowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

// First occurrence of needle in text ignoring ASCII case, or null. An empty
// needle is found at the start of the text.
inline const wchar_t *findNoCase(const wchar_t *text, const wchar_t *needle)
{
    if (text == nullptr || needle == nullptr)
        return nullptr;
    const std::size_t n = std::wcslen(needle);
    for (const wchar_t *p = text;; ++p) {
        std::size_t i = 0;
        while (i < n && p[i] != 0 && lowerAscii(p[i]) == lowerAscii(needle[i]))
            ++i;
        if (i == n)
            return p;
        if (*p == 0)
            return nullptr;
    }
}

inline bool equalsNoCase(const std::wstring &a, const std::wstring &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

inline bool startsWithNoCase(const std::wstring &text, const std::wstring &prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace qsv_detail
