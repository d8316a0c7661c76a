// A description text of the three sections, for the grid tests.
#pragma once

#include <string>

inline std::wstring XmlUiTestDoc(const std::wstring &param, const std::wstring &group = {},
                                 const std::wstring &radio = {})
{
    return L"<xml_ui version=\"1\"><param>" + param + L"</param><group>" + group + L"</group><radiogroup>" + radio +
           L"</radiogroup></xml_ui>";
}
