// Case-blind comparison of the names an option description uses for its
// editor kinds and types ("EDIT" is "edit"), shared by the XML grid's rows
// and its control. It runs for every row of a build, so plain ASCII is
// compared in place; any other character takes Qt's case folding.
#pragma once

#include <QString>

#include <string_view>

inline bool XmlUiSameNoCase(std::wstring_view a, std::wstring_view b)
{
    // Folding keeps lengths, and a character outside ASCII goes to Qt.
    if (a.size() != b.size())
        return false;
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const wchar_t x = a[i], y = b[i];
        if (x >= 0x80 || y >= 0x80)
            return QString::fromWCharArray(a.data(), static_cast<qsizetype>(a.size()))
                       .compare(QString::fromWCharArray(b.data(), static_cast<qsizetype>(b.size())),
                                Qt::CaseInsensitive) == 0;
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}
