// Text compares of the client core: ids, user names and option keys compare
// without regard to case.
#pragma once

#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <cwctype>
#include <string>

namespace core_text {

inline int CompareNoCase(const std::wstring &a, const std::wstring &b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const wint_t x = std::towlower(wint_t(a[i])), y = std::towlower(wint_t(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

inline bool SameNoCase(const std::wstring &a, const std::wstring &b) { return CompareNoCase(a, b) == 0; }

inline bool ContainsNoCase(const std::wstring &text, const std::wstring &needle)
{
    if (needle.empty() || needle.size() > text.size())
        return false;
    // Compared in place: a substring per position would allocate for every
    // id the store looks up.
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && std::towlower(wint_t(text[i + k])) == std::towlower(wint_t(needle[k])))
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

// The UTF-8 text of a setting or an XML attribute as a wide string.
inline std::wstring Wide(const char *text) { return shared::UTF8ToUTF16(std::string(text)); }

} // namespace core_text
