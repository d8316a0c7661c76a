// Every enumeration table converts each of its rows both ways, reads names
// ignoring ASCII case and only as whole names, and turns anything outside the
// table into the table's default. The cases are generated from the rows the
// library itself is built from, plus values outside each table.
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/Constants.h>

#include "Tables_p.h"
#include "TextUtil_p.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

using namespace qsv_detail;

namespace {

struct TableCase {
    const char *label;
    std::vector<EnumRow<int>> rows;
    const wchar_t *(*toName)(int);
    int (*toCode)(const wchar_t *);
    std::wstring defaultName;
    std::vector<int> outside;
    std::size_t expectedRows;
};

std::wstring upper(std::wstring s)
{
    for (auto &c : s)
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - L'a' + L'A');
    return s;
}
std::wstring lower(std::wstring s)
{
    for (auto &c : s)
        c = lowerAscii(c);
    return s;
}
std::wstring mixed(std::wstring s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = (i % 2) ? lowerAscii(s[i]) : (s[i] >= L'a' && s[i] <= L'z' ? wchar_t(s[i] - 32) : s[i]);
    return s;
}

template <std::size_t N> std::vector<EnumRow<int>> rowsOf(const EnumRow<int> (&r)[N])
{
    return {std::begin(r), std::end(r)};
}

int expectedCodeFor(const TableCase &t, const std::wstring &name)
{
    for (const auto &r : t.rows)
        if (equalsNoCase(r.name, name))
            return r.code;
    return 0; // every table of the library has the default code 0
}

std::vector<TableCase> allTables()
{
    return {
        {"resource types",
         rowsOf(kResourceTypeRows),
         ResourceType2Str,
         Str2ResourceType,
         L"RT_NOTSUPPORTED",
         {0x9002, -1, 0x100D + 0x100, 0xF008},
         39},
        {"signal outputs",
         rowsOf(kSignalOutputRows),
         SignalOutput2Str,
         Str2SignalOutput,
         L"UNKNOWN",
         {10, 26, 39, 127, 256, -1},
         30},
        {"window types", rowsOf(kWindowTypeRows), WindowType2Str, Str2WindowType, L"WT_NONE", {10, -1, 100}, 10},
        {"commands",
         rowsOf(kCommandRows),
         TVKCmd2Str,
         Str2TVKCmd,
         L"COMMAND_UNKNOWN",
         {0x3030, 0xFFFF, static_cast<int>(0x90000000U), 0xA0C1, 0x10201},
         161},
        {"messages",
         rowsOf(kMessageRows),
         TVKMessage2Str,
         Str2TVKMessage,
         L"MESSAGE_NONE",
         {0, 1, 0x3001, 0x10000, 0x1010B, 0x20006},
         49},
        {"plan events", rowsOf(kPlanEventRows), PlanEventType2Str, Str2PlanEventType, L"None", {6, -1}, 6},
        {"week days", rowsOf(kWeekRows), Week2Str, Str2Week, L"", {0, 0x03, 0x7F, 0x80}, 7},
        {"ptz", rowsOf(kPtzRows), PTZControlAction2Str, Str2PTZControlAction, L"PTZ_NONE", {22, -1}, 22},
        {"switch", rowsOf(kSwitchRows), SwitchProAction2Str, Str2SwitchProAction, L"SWITCH_NONE", {3, -1}, 3},
        {"power",
         rowsOf(kPowerRows),
         ControlProcPowerAction2str,
         str2ControlProcPowerAction,
         L"PROC_POWER_NONE",
         {3},
         3},
        {"light",
         rowsOf(kLightRows),
         CentralControlLightCommAction2Str,
         Str2CentralControlLightCommAction,
         L"CTRL_LIGHT_COMM_NONE",
         {5},
         5},
        {"curtain",
         rowsOf(kCurtainRows),
         CentralControlCurtainAction2Str,
         Str2CentralControlCurtainAction,
         L"CTRL_CURTAIN_NONE",
         {5},
         5},
        {"volume",
         rowsOf(kVolumeRows),
         CentralControlVolumeAction2Str,
         Str2CentralControlVolumeAction,
         L"CTRL_VOLUME_NONE",
         {8},
         8},
        {"air conditioner",
         rowsOf(kAcRows),
         CentralControlAcAction2Str,
         Str2CentralControlAcAction,
         L"CTRL_AC_NONE",
         {14, -1},
         14},
    };
}

} // namespace

TEST(EnumTables, EveryRowConvertsBothWaysAndOutsideValuesGiveTheDefault)
{
    for (const auto &t : allTables()) {
        SCOPED_TRACE(t.label);
        EXPECT_EQ(t.rows.size(), t.expectedRows);
        for (const auto &r : t.rows) {
            const std::wstring name = r.name;
            SCOPED_TRACE(std::string(name.begin(), name.end()));
            EXPECT_EQ(std::wstring(t.toName(r.code)), name);
            EXPECT_EQ(t.toCode(name.c_str()), r.code);
            EXPECT_EQ(t.toCode(lower(name).c_str()), r.code);
            EXPECT_EQ(t.toCode(upper(name).c_str()), r.code);
            EXPECT_EQ(t.toCode(mixed(name).c_str()), r.code);
            // Whole names only: a trailing blank, a leading blank or a cut name.
            EXPECT_EQ(t.toCode((name + L" ").c_str()), 0);
            EXPECT_EQ(t.toCode((L" " + name).c_str()), 0);
            const std::wstring cut = name.substr(0, name.size() - 1);
            EXPECT_EQ(t.toCode(cut.c_str()), expectedCodeFor(t, cut));
        }
        for (int code : t.outside)
            EXPECT_EQ(std::wstring(t.toName(code)), t.defaultName) << code;
        EXPECT_EQ(t.toCode(L""), 0);
        EXPECT_EQ(t.toCode(L"no such name"), 0);
        EXPECT_EQ(t.toCode(t.defaultName.c_str()), expectedCodeFor(t, t.defaultName));
    }
}

TEST(EnumTables, NamesAndCodesAreUniqueWithinEachTable)
{
    for (const auto &t : allTables()) {
        SCOPED_TRACE(t.label);
        for (std::size_t i = 0; i < t.rows.size(); ++i)
            for (std::size_t j = i + 1; j < t.rows.size(); ++j) {
                EXPECT_NE(t.rows[i].code, t.rows[j].code);
                EXPECT_FALSE(equalsNoCase(t.rows[i].name, t.rows[j].name));
            }
    }
}

TEST(EnumTables, PinnedEdgeCases)
{
    EXPECT_STREQ(ResourceType2Str(0), L"RT_NOTSUPPORTED");
    EXPECT_EQ(Str2ResourceType(L"rt_wall"), 7);
    EXPECT_STREQ(TVKCmd2Str(1), L"COMMAND_KEEP_LIFE");
    EXPECT_EQ(Str2TVKCmd(L"COMAMMD_MODEPREVIEW_APPLY"), 0x3024);
    EXPECT_EQ(Str2TVKCmd(L"COMMAND_MODEPREVIEW_APPLY"), 0);
    EXPECT_EQ(Str2TVKCmd(L"Command_Create_Window"), 0x3001);
    EXPECT_EQ(Str2TVKCmd(L"COMMAND_SUB_CENTER_OFFLINE"), static_cast<int>(0x9001FFFFU));
    EXPECT_STREQ(TVKMessage2Str(0x20005), L"MSG_BROADCAST_ADD_SPILTESCREEN");
    EXPECT_EQ(Str2TVKMessage(L"MESSAGE_NONE"), 0);
    EXPECT_EQ(Str2TVKMessage(L"message_open_window"), 0x10201);
    EXPECT_STREQ(SignalOutput2Str(255), L"MIX");
    EXPECT_STREQ(SignalOutput2Str(21), L"BILX");
    EXPECT_EQ(Str2WindowType(L"wt_kvm"), 9);
    EXPECT_EQ(Str2CentralControlAcAction(L"CTRL_AC_SET_SLEEPMODE"), 13);
    EXPECT_EQ(Str2CentralControlAcAction(L"CTRL_AC_SET_SLEEP_MODE"), 0);
    EXPECT_EQ(Str2Week(L"saturday"), 0);
    EXPECT_EQ(Str2Week(L"sat"), 0x40);
}

TEST(EnumTables, Booleans)
{
    EXPECT_STREQ(Bool2Str(true), L"true");
    EXPECT_STREQ(Bool2Str(false), L"false");
    EXPECT_TRUE(Str2Bool(L"TRUE"));
    EXPECT_TRUE(Str2Bool(L"tRuE"));
    EXPECT_FALSE(Str2Bool(L"false"));
    for (const wchar_t *text : {L"1", L"yes", L"", L"true ", L"truex"})
        EXPECT_FALSE(Str2Bool(text));
}

TEST(EnumTables, RootGroups)
{
    int withRoot = 0;
    for (const auto &r : kResourceTypeRows) {
        const std::wstring name = r.name;
        const std::wstring root = name + L".ROOT.ID";
        int type = -12345;
        if (r.code == RT_DVR || r.code == RT_PROCNDECOLLATOR) {
            EXPECT_STREQ(GetRootGroupID(r.code), L"RT_NOTSUPPORTED");
            EXPECT_FALSE(IsResRootGroupID(root, &type));
            EXPECT_EQ(type, -12345);
            continue;
        }
        ++withRoot;
        EXPECT_EQ(std::wstring(GetRootGroupID(r.code)), root);
        EXPECT_TRUE(IsResRootGroupID(lower(root), &type));
        EXPECT_EQ(type, r.code);
        EXPECT_TRUE(IsResRootGroupID(root, nullptr));
        EXPECT_FALSE(IsResRootGroupID(root + L"x", &type));
        EXPECT_FALSE(IsResRootGroupID(name, &type));
    }
    EXPECT_EQ(withRoot, 37);
    EXPECT_STREQ(GetRootGroupID(0), L"RT_NOTSUPPORTED.ROOT.ID");
    EXPECT_STREQ(GetRootGroupID(0x9002), L"RT_NOTSUPPORTED");
    EXPECT_FALSE(IsResRootGroupID(L"", nullptr));
}

TEST(EnumTables, Enumerations)
{
    std::set<int> types{-7};
    EnumResourceType(types);
    EXPECT_EQ(types.size(), 40u); // 39 codes and what the set held
    std::map<int, const wchar_t *> named{{RT_WALL, L"kept"}};
    EnumResourceTypeEx(named);
    EXPECT_EQ(named.size(), 39u);
    EXPECT_STREQ(named[RT_WALL], L"kept");
    EXPECT_STREQ(named[RT_CREATOR], L"RT_CREATOR");

    std::set<int> outputs;
    EnumSignalOutput(outputs);
    EXPECT_EQ(outputs.size(), 27u);
    EXPECT_TRUE(outputs.count(0));
    for (int hidden : {25, 32, 33})
        EXPECT_FALSE(outputs.count(hidden));
    std::map<int, const wchar_t *> outputNames;
    EnumSignalOutputEx(outputNames);
    EXPECT_EQ(outputNames.size(), 27u);
    EXPECT_FALSE(outputNames.count(32));
}

TEST(EnumTables, IdToResourceTypeTakesTheFirstContainingRow)
{
    const struct {
        const wchar_t *id;
        int type;
    } cases[] = {
        {L"RT_GROUP.ROOT.ID", RT_GROUP},
        {L"RT_WALLMIRROR.ROOT.ID", RT_WALL},
        {L"x.RT_MDEVICE_LAYOUT.1", RT_MDEVICE},
        {L"RT_SIGNALPOLL.7", RT_SIGNAL},
        {L"rt_cubeinterface|3", RT_CUBE},
        {L"RT_CUBENDECOLLATOR", RT_CUBE},
        {L"RT_SENDBOXCOLORTEMPRATURE.1", RT_SENDBOX},
        {L"RT_KVMBOX_EXTERNALDEVICE.9", RT_KVMBOX_EXTERNALDEVICE},
        {L"RT_KVMBOX.9", RT_KVMBOX},
        {L"moravik-processor-1", RT_PROCESSOR},
        {L"MORAVIK RT_NOTSUPPORTED RT_WALL", RT_PROCESSOR},
        {L"RT_WALL.RT_NOTSUPPORTED", 0},
        {L"abc.RT_NOTSUPPORTED.RT_GROUP", 0},
        {L"Morav", 0},
        {L"", 0},
        {L"{5F0C...}", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Id2ResourceType(c.id), c.type) << std::string(c.id, c.id + std::wcslen(c.id));
}
