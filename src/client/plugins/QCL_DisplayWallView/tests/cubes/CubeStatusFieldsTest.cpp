// The query keys of the cube kinds and the expansions of packed RaVond
// readings into named rows.
#include "../../cubes/CubeStatusFields.h"

#include "../../WallViewConstants.h"

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <gtest/gtest.h>

#include <QString>

#include <vector>

using namespace wallview::cubes;

namespace {

DEVICE_OPTION_VALUE P(const std::wstring &k, const std::wstring &v)
{
    DEVICE_OPTION_VALUE p;
    p.oid = k;
    p.value = v;
    return p;
}

// Wraps the options into an answer of a single device, the list that the expansions change in
// place. Every call builds a fresh one, so a case never sees rows left by another.
std::list<DEVICE_OPTION_ITEM> Answer(std::list<DEVICE_OPTION_VALUE> options)
{
    DEVICE_OPTION_ITEM d;
    d.oid = L"cube1";
    d.options = std::move(options);
    return {d};
}

// Reads the first device only, as key and value pairs in list order. The list must not be empty,
// because front() is taken without a check.
std::vector<std::pair<std::wstring, std::wstring>> Rows(const std::list<DEVICE_OPTION_ITEM> &a)
{
    std::vector<std::pair<std::wstring, std::wstring>> out;
    for (const auto &p : a.front().options)
        out.emplace_back(p.oid, p.value);
    return out;
}

std::string S(const std::wstring &w) { return QString::fromStdWString(w).toStdString(); }

} // namespace

TEST(CubeStatusFields, QueryKeysOfTheKinds)
{
    // The first flag tells RaVond from plain, the second the interface board. Without the first,
    // the second has no effect: (false, true) is still Plain.
    EXPECT_EQ(KindOf(false, true), CubeKind::Plain);
    EXPECT_EQ(KindOf(true, false), CubeKind::RaVond);
    EXPECT_EQ(KindOf(true, true), CubeKind::RaVondInterface);
    EXPECT_EQ(StatusKeyOf(CubeKind::Plain), L"Status");
    EXPECT_EQ(VersionKeyOf(CubeKind::Plain), L"Version");
    EXPECT_EQ(StatusKeyOf(CubeKind::RaVond), L"raVond-Status");
    EXPECT_EQ(VersionKeyOf(CubeKind::RaVond), L"Ravond-Version");
    EXPECT_EQ(StatusKeyOf(CubeKind::RaVondInterface), L"raVondInterface-Status");
    EXPECT_EQ(VersionKeyOf(CubeKind::RaVondInterface), L"raVondInterface-Version");
    // The control text is recognised by its ravondtype=1 part, here among other text and in lower
    // case. The bare word RaVond is not enough.
    EXPECT_TRUE(IsRaVondControl(L"x;ravondtype=1"));
    EXPECT_FALSE(IsRaVondControl(L"RaVond"));
}

TEST(CubeStatusFields, CubeEntryGivesSeventeenRowsAfterTheOthers)
{
    // 1..19: temperature 300 -> 44, fan 70000 -> 4464, field 14 = 1.
    auto a = Answer({P(L"First", L"1"), P(L"kxl3_ravond_cubestatus",
                                          L"10-20-300-4-5-6-7-70000-9-10-11-12-13-1-0-1-3-4-65535"),
                     P(L"Last", L"2")});
    // The packed key is matched in any letter case, here all lower. The 19 numbers give 17 rows:
    // fields 1 to 8 one each, fields 9 to 13 three together, field 14 the light, fields 15 to 18
    // the power states and field 19 the fan.
    ExpandCubeStatus(a);
    const auto r = Rows(a);
    ASSERT_EQ(r.size(), 19u);
    // The packed entry itself is gone and its rows stand at the end of the list, so Last moves up
    // to index 1 although it came after the entry in the answer.
    EXPECT_EQ(r[0].first, L"First");
    EXPECT_EQ(r[1].first, L"Last");
    EXPECT_EQ(r[2], (std::pair<std::wstring, std::wstring>{L"WorkTime_LEDR_UHPA", L"10 H"}));
    EXPECT_EQ(r[3].second, L"20 H");
    // The temperature keeps its low 8 bits, 300 - 256 = 44, and the fan speed below its low 16
    // bits, 70000 - 65536 = 4464.
    EXPECT_EQ(r[4], (std::pair<std::wstring, std::wstring>{L"Temperature_DMD", L"44 \u2103"}));
    EXPECT_EQ(r[9], (std::pair<std::wstring, std::wstring>{L"FanSpeed_DMD", L"4464 R/Min"}));
    EXPECT_EQ(r[13], (std::pair<std::wstring, std::wstring>{L"LightStatus_LED", L"PULP_OPEN"}));
    EXPECT_EQ(r[14].first, L"Kxl3_RaVond_Power1_Status");
    EXPECT_EQ(r[14].second, CubePowerState2Str(0));
    EXPECT_EQ(r[17].second, L"nodata"); // state 4
    EXPECT_EQ(r[18], (std::pair<std::wstring, std::wstring>{L"Kxl3_RaVond_Power_Fan", L"65535 R/Min"}));
}

TEST(CubeStatusFields, LightFieldAndPowerStates)
{
    // Only 0 and 1 have a name, other numbers are shown as digits. 263 is cut to 8 bits first, 263
    // - 256 = 7, so it reads the same as 7.
    const std::pair<const wchar_t *, const wchar_t *> cases[] = {
        {L"0", L"PULP_CLOSE"}, {L"1", L"PULP_OPEN"}, {L"7", L"7"}, {L"263", L"7"}};
    for (const auto &[n, text] : cases) {
        auto a = Answer({P(L"Kxl3_RaVond_CubeStatus",
                           std::wstring(L"0-0-0-0-0-0-0-0-0-0-0-0-0-") + n + L"-0-0-0-0-0")});
        ExpandCubeStatus(a);
        // With no other options ahead of it the light row is at index 11, two lower than in the
        // test above, where First and Last come before the rows.
        EXPECT_EQ(Rows(a)[11].second, text) << S(n);
    }
    // States 0 and 2 share one text, while 1 and 3 must stay distinguishable. Numbers outside the
    // known states, such as 4 or -1 for the interface board, read as nodata.
    EXPECT_EQ(CubePowerState2Str(0), CubePowerState2Str(2));
    EXPECT_NE(CubePowerState2Str(1), CubePowerState2Str(3));
    EXPECT_EQ(CubePowerState2Str(4), L"nodata");
    EXPECT_EQ(InterfacePowerGood2Str(-1), L"nodata");
}

TEST(CubeStatusFields, ShortOrBadCubeEntryReadsZero)
{
    // The second field is no number and the other 17 are absent. Each counts as 0, so the full set
    // of rows still comes out and the light field reads as closed.
    auto a = Answer({P(L"Kxl3_RaVond_CubeStatus", L"5-x")});
    ExpandCubeStatus(a);
    const auto r = Rows(a);
    ASSERT_EQ(r.size(), 17u);
    EXPECT_EQ(r[0].second, L"5 H");
    EXPECT_EQ(r[1].second, L"0 H");
    EXPECT_EQ(r[11].second, L"PULP_CLOSE");
}

TEST(CubeStatusFields, InterfaceStatus)
{
    auto a = Answer({P(L"KXL3_RAVOND_INTERFACESTATUS", L"45-0-65535-0-1")});
    ExpandInterfaceStatus(a);
    auto r = Rows(a);
    // Five fields give three rows here: the second, 0, and the third, 65535, are left out. The
    // power rows therefore follow the temperature directly, at indexes 1 and 2.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], (std::pair<std::wstring, std::wstring>{L"Kxl3_RaVond_InterfaceStatus_ucTemperature", L"45 C"}));
    EXPECT_EQ(r[1].second, InterfacePowerGood2Str(0));
    EXPECT_EQ(r[2].second, InterfacePowerGood2Str(1));
    EXPECT_NE(r[1].second, r[2].second);

    // Fields missing from an interface entry stand at -1, not at 0 as in the cube entry. No row is
    // left out for -1, so all five appear.
    a = Answer({P(L"Kxl3_RaVond_InterfaceStatus", L"")});
    ExpandInterfaceStatus(a);
    r = Rows(a);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].second, L"-1 C");
    EXPECT_EQ(r[1].second, L"-1 HU");
    EXPECT_EQ(r[2].second, L"-1 R/MIN");
    EXPECT_EQ(r[3].second, L"nodata");
    EXPECT_EQ(r[4].second, L"nodata");
}

TEST(CubeStatusFields, InterfaceVersion)
{
    // The third piece is two numbers joined by a dot. The first is a character code, 65 giving A;
    // of the second, 11 becomes b and 5 becomes 05. Without a dot, or as 0.0, the piece gives an
    // empty text. The type is whatever follows the last dash, so a value without dashes lands
    // there whole and leaves the other three empty.
    struct Case {
        const wchar_t *value, *soft, *fpga, *hard, *type;
    } cases[] = {
        {L"V1.2-F3-65.11-T9", L"V1.2", L"F3", L"A.b", L"T9"},
        {L"V1.2-F3-65.5-T9", L"V1.2", L"F3", L"A.05", L"T9"},
        {L"V1.2-F3-0.0-T9", L"V1.2", L"F3", L"", L"T9"},
        {L"V1.2-F3-65-T9", L"V1.2", L"F3", L"", L"T9"},
        {L"V1.2", L"", L"", L"", L"V1.2"},
    };
    for (const Case &c : cases) {
        auto a = Answer({P(L"kxl3_RaVond_InterfaceVersion", c.value)});
        ExpandInterfaceVersion(a);
        const auto r = Rows(a);
        ASSERT_EQ(r.size(), 4u) << S(c.value);
        EXPECT_EQ(r[0].first, L"Kxl3_RaVond_InterfaceVersion_SoftVer");
        EXPECT_EQ(r[0].second, c.soft) << S(c.value);
        EXPECT_EQ(r[1].second, c.fpga) << S(c.value);
        EXPECT_EQ(r[2].second, c.hard) << S(c.value);
        EXPECT_EQ(r[3].second, c.type) << S(c.value);
    }
    // An empty packed value ends the expansion: it and everything after stay.
    auto a = Answer({P(L"Kxl3_RaVond_InterfaceVersion", L""), P(L"Kxl3_RaVond_InterfaceVersion", L"a-b-1.1-c")});
    ExpandInterfaceVersion(a);
    // Had the second entry been expanded, there would be five rows: the empty one and four from
    // a-b-1.1-c.
    EXPECT_EQ(Rows(a).size(), 2u);
}

TEST(CubeStatusFields, ExpansionFollowsKindAndQuery)
{
    // The expansion changes its list, so each kind starts from a new copy holding all three packed
    // entries. The last argument of ExpandAnswer is true for a status query and false for a
    // version query.
    const auto packed = [] {
        return Answer({P(L"Kxl3_RaVond_CubeStatus", L"1"), P(L"Kxl3_RaVond_InterfaceStatus", L"1-1-1-1-1"),
                       P(L"Kxl3_RaVond_InterfaceVersion", L"a-b-1.1-c")});
    };
    auto a = packed();
    ExpandAnswer(a, CubeKind::Plain, true);
    EXPECT_EQ(Rows(a).size(), 3u);
    a = packed();
    ExpandAnswer(a, CubeKind::RaVond, false);
    // One packed entry is replaced and the two that belong to other queries stay packed. For
    // RaVond this happens on the version query too, since that answer also carries the cube entry.
    EXPECT_EQ(Rows(a).size(), 2u + 17u);
    a = packed();
    ExpandAnswer(a, CubeKind::RaVondInterface, true);
    EXPECT_EQ(Rows(a).size(), 2u + 5u);
    a = packed();
    ExpandAnswer(a, CubeKind::RaVondInterface, false);
    EXPECT_EQ(Rows(a).size(), 2u + 4u);
}

TEST(CubeStatusFields, ShownRowsOfTheFirstDevice)
{
    auto a = Answer({P(L"", L"hidden"), P(L"NoSuchLanguageKey", L"12 V")});
    // The second device is a copy of the first, so reading both would give two rows instead of
    // one. The option with an empty key is dropped, and a key without a translation is shown as it
    // is.
    a.push_back(a.front());
    const auto rows = ShownRows(a);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().oid, L"NoSuchLanguageKey");
    EXPECT_EQ(rows.front().value, L"12 V");
    EXPECT_TRUE(ShownRows({}).empty());
}

TEST(CubeStatusFields, LanguageKeysAreTranslatedNumbersNever)
{
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", wallview::kModuleName);
    const std::wstring menuText = getLangDesc(wallview::kModuleName, L"3");
    const std::wstring close = getLangDesc(wallview::kModuleName, L"IDS_OPEN");
    // The text 3 is also a key of the language file, so looking up numeric values would show a
    // menu text in place of the reading. The blanks around 4.5 must survive as well.
    auto a = Answer({P(L"IDS_OPEN", L"IDS_OPEN"), P(L"Inputs", L"3"), P(L"Temp", L" 4.5 ")});
    const auto rows = ShownRows(a);
    // Unloaded before the first ASSERT, because a failing ASSERT leaves the test at once and the
    // texts would stay loaded for the tests that follow. The rows are already built by then.
    UnloadLangDesc();
    // Guards the check on the value 3 below: if the file had no such key, that check would pass
    // without proving anything.
    ASSERT_FALSE(menuText.empty()) << "the language file names menu item 3";
    ASSERT_FALSE(close.empty());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.front().oid, close);
    EXPECT_EQ(rows.front().value, close);
    EXPECT_EQ(std::next(rows.begin())->value, L"3");
    EXPECT_EQ(rows.back().value, L" 4.5 ");
}
