// Language, text and format helpers.
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include "Text_p.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The language is read from a temporary configuration file, then for "auto" from an overridden
// system locale. The file path, the locale and the UI language outlive a test, so the end of the
// body puts them back.
TEST(TextHelpers, LocaleFollowsTheConfiguredLanguage)
{
    char pattern[] = "/tmp/qcl-text-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path file = fs::path(pattern) / "PlexaExplorer.xml";
    SetExplorerConfigFileForTest(file.wstring());
    const std::pair<const wchar_t *, const wchar_t *> cases[] = {
        {L"CHT", L"zh_TW"}, {L"chs", L"zh_CN"}, {L"en", L"en_US"}, {L"jp", L"en_US"}};
    // Language names are matched without regard to case, as "chs" shows, and an unknown one such
    // as "jp" falls back to en_US. Each round overwrites the same entry and needs no reset in
    // between.
    for (const auto &[language, locale] : cases) {
        PushOidValue2XML(L"language", language, L"Lang");
        std::wstring out;
        GetLanglocaleW(out);
        EXPECT_EQ(out, locale) << pugi::as_utf8(language);
    }
    SetLangConfigFileForTest(file.wstring());
    // The encoding part after the dot must not reach the result, which is expected to be plain
    // zh_TW.
    OverrideSystemLocale(L"zh_TW.UTF-8");
    PushOidValue2XML(L"language", L"auto", L"Lang");
    // Reset once the file and the system locale are in place, so that the next call works the
    // language out from them and not from an earlier answer.
    ResetUIlangForTest();
    std::string narrow;
    GetLanglocaleA(narrow);
    EXPECT_EQ(narrow, "zh_TW"); // "auto": the system's language
    OverrideSystemLocale(L"");
    SetLangConfigFileForTest(L"");
    ResetUIlangForTest();
    // The path is cleared before the directory is removed, so later tests do not point at a
    // deleted file.
    SetExplorerConfigFileForTest(L"");
    fs::remove_all(pattern);
}

TEST(TextHelpers, NamesIdsAndLabels)
{
    EXPECT_EQ(WndType2LocalStr(0), L"Unknown");
    EXPECT_EQ(WndType2LocalStr(WT_DVP), std::wstring(WindowType2Str(WT_DVP)));
    std::wstring text;
    // The expected text has upper-case digits, groups of 8-4-4-4-12 and no braces.
    ConvertUuidToTString(GUID{0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}}, text);
    EXPECT_EQ(text, L"E4274356-8E7A-40BC-8B97-4C954E594EFE");

    // Channels count from 1 and come in pairs: the first number is (n - 1) / 2 + 1 and the second
    // (n - 1) % 2 + 1. For n = 3 that gives 2 and 1.
    for (auto [n, label] : {std::pair{1u, L"1-1"}, {2u, L"1-2"}, {3u, L"2-1"}}) {
        FormatBILX1000FChannel(n, text);
        EXPECT_EQ(text, label);
    }
    // A null or different model is refused with false. For the matching model channel 4 becomes 3
    // / 2 + 1 = 2 and 3 % 2 + 1 = 2.
    EXPECT_FALSE(FormatBILX1000FChannelEx(nullptr, 3, text));
    EXPECT_FALSE(FormatBILX1000FChannelEx(L"other", 3, text));
    EXPECT_TRUE(FormatBILX1000FChannelEx(MORAVIK_BILX1000F_MODEL.c_str(), 4, text));
    EXPECT_EQ(text, L"2-2");

    const std::wstring noxa = L"X " + MORAVIK_NOXA3_MODEL + L" 2";
    // The model name only has to contain the NOXA3 text. Equal addresses mean the master board;
    // otherwise the last part of the second address is shown padded to three digits, 5 as 005. A
    // second text that is no address comes back unchanged, as does any address for another model.
    FormatProcSlotIp(noxa, L"10.0.0.1", L"10.0.0.1", text);
    EXPECT_EQ(text, L"10.0.0.1 - Master Board");
    FormatProcSlotIp(noxa, L"10.0.0.1", L"10.0.0.5", text);
    EXPECT_EQ(text, L"10.0.0.1 - 005  - Slot");
    FormatProcSlotIp(noxa, L"10.0.0.1", L"abc", text);
    EXPECT_EQ(text, L"abc");
    FormatProcSlotIp(L"Other", L"10.0.0.1", L"10.0.0.5", text);
    EXPECT_EQ(text, L"10.0.0.5");

    EXPECT_TRUE(IsInterResource(L"intertvk.abc"));
    EXPECT_FALSE(IsInterResource(L"INTERTVK"));
    const int a = 3, b = 7;
    // The first number goes into the higher byte: 3 * 256 + 7 = 775.
    EXPECT_EQ(QSV_GetDeviceID(&a, &b), 3 * 256 + 7);
    int count = 0;
    const QRgb *colours = GetAreaColor(count);
    // Stops the test before entry 4 is read if the table is shorter than expected.
    ASSERT_EQ(count, 5);
    EXPECT_EQ(colours[4], qRgb(247, 188, 13));

    // Parts are appended to what the list holds. Empty parts between or after separators are
    // dropped, a text without a separator is one part, and an empty text adds nothing.
    std::list<std::wstring> parts{L"kept"};
    mySeperateString(L"a,,b,", L",", parts);
    mySeperateString(L"whole", L",", parts);
    mySeperateString(L"", L",", parts);
    EXPECT_EQ(parts, (std::list<std::wstring>{L"kept", L"a", L"b", L"whole"}));
}

TEST(TextHelpers, NamesFitTheWidth)
{
    // Every character 10 pixels wide.
    auto measure = [](const std::wstring &t) { return int(t.size()) * 10; };
    std::wstring out;
    FitTextToWidth(measure, L"abc", 3, 100, out); // 30 of 100: (100 - 30) / 10 = 7 spaces
    EXPECT_EQ(out, L"abc" + std::wstring(7, L' '));
    // Fourteen characters measure 140. The dots take 30 of the 100, which leaves 70 for seven
    // characters, so the result measures exactly 100.
    FitTextToWidth(measure, L"abcdefghijklmn", 14, 100, out); // wider: cut where the sum reaches 70
    EXPECT_EQ(out, L"abcdefg...");
    EXPECT_LE(measure(out), 100);
    // A measure that fails with -1 must not enter the division; the text is then brought to a
    // fixed 30 characters.
    FitTextToWidth([](const std::wstring &) { return -1; }, L"abc", 3, 100, out);
    EXPECT_EQ(out.size(), 30u);
    const std::wstring longText(40, L'x');
    // Without a device there is nothing to measure with, so the cut goes by count: 29 characters
    // plus the three dots.
    AdjuestText(nullptr, longText.c_str(), 40, out);
    EXPECT_EQ(out, std::wstring(29, L'x') + L"...");
}

TEST(TextHelpers, ContainsIgnoresCaseAtEveryPlace)
{
    const struct {
        const wchar_t *text, *needle;
        bool found;
    } cases[] = {
        {L"RT_USER.bob.FORCE", L".FORCE", true},  // at the end
        {L".force.RT_USER.bob", L".FORCE", true}, // at the start, other case
        {L"RT_USER.Force.bob", L".fOrCe", true},  // in the middle
        {L".FORCE", L".FORCE", true},             // the whole text
        {L"RT_USER.bob.FORC", L".FORCE", false},  // cut short at the end
        {L"RT_USER.bob.FORXE", L".FORCE", false},
        {L".FORC", L".FORCE", false},             // needle longer than the text
        {L"abc", L"", false},                     // an empty needle is never found
        {L"", L"a", false},
        {L"aab", L"ab", true},                    // a partial match just before the real one
    };
    for (const auto &c : cases)
        EXPECT_EQ(core_text::ContainsNoCase(c.text, c.needle), c.found) << c.text << " / " << c.needle;
}

} // namespace
