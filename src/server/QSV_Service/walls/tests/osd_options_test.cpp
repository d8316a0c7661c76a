// The OSD entries of a window's option list: the window's own settings
// ("disable", "enable"), the wall's defaults with their signal filters, the
// parameter-file rule, and the signal-layout entries.
#include "wnd_options.h"

#include <QSV_CommonHelper/Constants.h>

#include <gtest/gtest.h>

using namespace qsv;

namespace {

std::map<std::wstring, std::wstring> Map(const WndOptionList &list)
{
    std::map<std::wstring, std::wstring> out;
    for (const auto &e : list)
        out[e.oid] = e.value;
    return out;
}

WndOptionList List(std::initializer_list<std::pair<const wchar_t *, const wchar_t *>> entries)
{
    WndOptionList out;
    for (auto [k, v] : entries) {
        out.push_back({});
        out.back().oid = k;
        out.back().value = v;
    }
    return out;
}

constexpr int kIpVideo = 3, kHdmi = 7;

TEST(WndOsd, DisableChangesExactlyTheTextAndTheVisibility)
{
    TVK_WND_OSD osd;
    osd.enable = L"disable";
    WndOptionList list = List({{L"osdstring", L"x"}, {L"Other", L"1"}});
    SetWndOsdOptions(kHdmi, L"M", &osd, {{L"enable default osd", L"true"}}, list, L"", L"Camera");
    EXPECT_EQ(Map(list),
              (std::map<std::wstring, std::wstring>{{L"osdstring", L""}, {L"Other", L"1"}, {L"Visibility", L"0"}}));
}

TEST(WndOsd, EnableWritesEveryEntryWithTheColourBytes)
{
    TVK_WND_OSD osd;
    osd.enable = L"enable";
    osd.osd = L"Hello";
    osd.visibility = true;
    osd.fontColor = 255 | (128 << 8);
    WndOptionList list;
    SetWndOsdOptions(kHdmi, L"M", &osd, {}, list, L"", L"Camera");
    auto m = Map(list);
    EXPECT_EQ(list.size(), 15u);
    EXPECT_EQ(m[L"OSDString"], L"Hello");
    EXPECT_EQ(m[L"Visibility"], L"1");
    EXPECT_EQ(m[L"DOVAWND.FontColor"], L"33023");
    EXPECT_EQ(m[L"Font.Red"], L"255");
    EXPECT_EQ(m[L"Font.Green"], L"128");
    EXPECT_EQ(m[L"Font.Blue"], L"0");
    EXPECT_EQ(m[L"OffsetX"], L"99");
    EXPECT_EQ(m[L"Transparent"], L"1");
    EXPECT_EQ(m[L"DOVAWND.FontBackgroundColor"], L"16777215");
    EXPECT_EQ(m[L"Background.Blue"], L"255");
}

TEST(WndOsd, WallDefaultsFollowTheirFiltersAndTheParameterFileRule)
{
    const std::map<std::wstring, std::wstring> defaults = {{L"enable default osd", L"true"},
                                                           {L"Visibility", L"1"},
                                                           {L"SignalOutput", L"HDMI;vga"},
                                                           {L"FontHeight", L"40"}};
    // An IP video window is not in the output list: nothing.
    WndOptionList list;
    SetWndOsdOptions(kIpVideo, L"M", nullptr, defaults, list, L"", L"Camera");
    EXPECT_TRUE(list.empty());
    // An HDMI window gets the map and the default text.
    SetWndOsdOptions(kHdmi, L"M", nullptr, defaults, list, DEFAULT_PARAM_FILE, L"Camera");
    EXPECT_EQ(Map(list)[L"OSDString"], L"Camera");
    EXPECT_EQ(Map(list)[L"FontHeight"], L"40");
    // Its own parameter file: only with "IgnoreOSDParam" true, which turns to "0".
    list = List({{L"A", L"1"}});
    SetWndOsdOptions(kHdmi, L"M", nullptr, defaults, list, L"mine.par", L"Camera");
    EXPECT_EQ(list.size(), 1u);
    list = List({{L"IgnoreOSDParam", L"TRUE"}});
    SetWndOsdOptions(kHdmi, L"M", nullptr, defaults, list, L"mine.par", L"Camera");
    EXPECT_EQ(Map(list)[L"IgnoreOSDParam"], L"0");
    EXPECT_EQ(Map(list)[L"OSDString"], L"Camera");
    // "auto" with the wall's switch off adds nothing; a forced default shows.
    auto off = defaults;
    off[L"enable default osd"] = L"no";
    off[L"Visibility"] = L"0";
    TVK_WND_OSD osd;
    list.clear();
    SetWndOsdOptions(kHdmi, L"M", &osd, off, list, L"", L"Camera");
    EXPECT_TRUE(list.empty());
    osd.enable = L"Enable Default OSD";
    SetWndOsdOptions(kHdmi, L"M", &osd, off, list, L"", L"Camera");
    EXPECT_EQ(Map(list)[L"Visibility"], L"true");
    EXPECT_EQ(Map(list)[L"OSDString"], L"Camera");
}

TEST(WndOsd, SignalLayoutEntriesInTheirOrder)
{
    WndOptionList list = List({{L"Type", L"keep"}});
    CopySignalLayoutOptions({{KEY_OUTPORT_TYPE, L"o"}, {KEY_ROW_SCREEN, L"2"}}, kHdmi, list);
    std::vector<std::wstring> keys;
    for (auto &e : list)
        keys.push_back(e.oid + L"=" + e.value);
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"Type=keep", KEY_ROW_SCREEN + L"=2", L"type=HDMI",
                                               KEY_OUTPORT_TYPE + L"=o"}));
    EXPECT_TRUE(IsInSemicolonList(L"a;B;c", L"b"));
    EXPECT_FALSE(IsInSemicolonList(L"ab;c", L"a"));
}

} // namespace
