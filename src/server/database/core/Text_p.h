// Text at the library's boundaries: the code keeps std::wstring (UTF-32 on
// Linux); SQLite and the host functions are spoken to in UTF-8 or UTF-16,
// converted with the shared utilities. Case-blind comparisons are of ASCII
// letters only, as ids, type names and SQLite's messages are compared.
#pragma once

#include <QCL_CommonHelper/StringUtil.h>

#include <string>
#include <string_view>

namespace resdb {

inline std::string toUtf8(std::wstring_view text) { return shared::UTF16ToUTF8(text.data(), text.size()); }
inline std::wstring fromUtf8(std::string_view text) { return shared::UTF8ToUTF16(text.data(), text.size()); }
inline std::u16string u16(const std::wstring &text) { return shared::WideToU16String(text); }

// Compared in place: the rights check and the table look-ups call this for
// every read, and a lowered copy of each side was two to four allocations.
inline bool iequals(std::wstring_view a, std::wstring_view b)
{
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c + 32) : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}
inline bool istartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}
inline bool icontains(std::string_view text, std::string_view pattern)
{
    return shared::MakeLowerString(std::string(text)).find(shared::MakeLowerString(std::string(pattern))) !=
           std::string::npos;
}

} // namespace resdb
