// The sending-box test patterns (see PictureCommands.h).
#include "PictureCommands.h"

#include "../options/OptionTexts.h"

#include <QString>

namespace wallview::led {

const std::vector<std::pair<std::wstring, std::wstring>> &TestPatterns()
{
    static const std::vector<std::pair<std::wstring, std::wstring>> patterns = {
        {L"0", L"IDC_TESTTINGMODE_NOMOAL_STR"},
        {L"1", L"IDC_TESTTINGMODE_RED_STR"},
        {L"2", L"IDC_TESTTINGMODE_GREEN_STR"},
        {L"3", L"IDC_TESTTINGMODE_BLUE_STR"},
        {L"4", L"IDC_TESTTINGMODE_WHITE_STR"},
        {L"5", L"IDC_TESTTINGMODE_ROWWHITE_STR"},
        {L"6", L"IDC_TESTTINGMODE_COLMOVEWHITE_STR"},
        {L"7", L"IDC_TESTTINGMODE_COLMOVELEFT_STR"},
        {L"8", L"IDC_TESTTINGMODE_COLMOVERIGHT_STR"},
        {L"9", L"IDC_TESTTINGMODE_DOWNMOVEWHITEGRI_STR"},
        {L"10", L"IDC_TESTTINGMODE_CHANGERED_STR"},
        {L"11", L"IDC_TESTTINGMODE_CHANGEGREEN_STR"},
        {L"12", L"IDC_TESTTINGMODE_CHANGGEBULE_STR"},
        {L"13", L"IDC_TESTTINGMODE_CHANGGEWHITE_STR"},
        {L"14", L"IDC_TESTTINGMODE_BLACK_STR"},
    };
    return patterns;
}

std::wstring TestPatternText(const std::wstring &key) { return options::Text(key.c_str(), key.c_str()); }

std::wstring TestPatternCode(const std::wstring &text)
{
    const QString shown = QString::fromStdWString(text);
    for (const auto &[code, key] : TestPatterns())
        if (shown.compare(QString::fromStdWString(TestPatternText(key)), Qt::CaseInsensitive) == 0)
            return code;
    return {};
}

} // namespace wallview::led
