// What the option-dialog tests share: typing into a grid row as the operator
// does, reading what a row shows, and text escaped for an XML reply.
#pragma once

#include <QCL_SoftwareUI/PropEditCtrl.h>
#include <QCL_SoftwareUI/XmlGridRows.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <gtest/gtest.h>

#include <string>

namespace walltest {

// Commits a typed text into an edit row.
inline void TypeInto(CXMLPropertyGridCtrl *grid, const std::wstring &oid, const std::wstring &text)
{
    auto *row = dynamic_cast<CEditProperty *>(grid->FindRow(oid));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(grid->EditItem(row));
    row->Editor()->SetFieldText(text);
    ASSERT_TRUE(grid->EndEditItem());
}

inline std::wstring ShownIn(CXMLPropertyGridCtrl *grid, const std::wstring &oid)
{
    std::wstring v;
    grid->GetData(oid, v);
    return v;
}

inline std::wstring XmlEscaped(const std::wstring &t)
{
    std::wstring out;
    for (wchar_t c : t)
        out += c == L'<' ? L"&lt;" : c == L'>' ? L"&gt;" : c == L'"' ? L"&quot;" : c == L'&' ? L"&amp;" : std::wstring(1, c);
    return out;
}

} // namespace walltest
