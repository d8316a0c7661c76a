// The online systems a processor reports, read by processor type from the
// answer's ordered field list.
#include "PS_OnlineSystems.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace psdk;
using psdk::test::Fields;

namespace {

std::string Outputs(const std::list<PRO_DISPLAY_CHANNEL> &list)
{
    std::string text;
    for (const auto &c : list) {
        text += std::string(c.processor.begin(), c.processor.end()) + ">" +
                std::string(c.display.begin(), c.display.end()) + "@" + std::to_string(c.row) + "," +
                std::to_string(c.column) + "#" + std::to_string(c.channel) + " ";
    }
    return text;
}

} // namespace

TEST(OnlineSystems, SlotAddressedWallsSkipSlotZeroOnlyForNoxa700)
{
    for (const wchar_t *type : {L"noxa700", L"noxa1200"}) {
        std::list<PRO_ONLINESYS> systems;
        ASSERT_TRUE(ParseOnlineSystems(Fields({{L"Main.ProcessorType", type},
                                               {L"Main.ProtocolVersion", L"V2"},
                                               {L"SysId", L"10.0.0.1"},
                                               {L"wallRow", L"2"},
                                               {L"wallCol", L"2"},
                                               {L"cubeWidth", L"1920"},
                                               {L"cubeHeight", L"1080"},
                                               {L"ouputSlotId", L"2"},
                                               {L"ouputChnlId", L"1"},
                                               {L"ouputSlotId", L"0"},
                                               {L"ouputChnlId", L"0"},
                                               {L"ouputSlotId", L"3"},
                                               {L"ouputChnlId", L"4"}}),
                                       systems));
        ASSERT_EQ(systems.size(), 1u);
        const PRO_ONLINESYS &s = systems.front();
        EXPECT_EQ(s.sysid, L"10.0.0.1");
        EXPECT_EQ(s.protocolVer, L"V2");
        EXPECT_EQ(s.width, 1920u);
        if (std::wstring(type) == L"noxa700")
            EXPECT_EQ(Outputs(s.display), "10.0.0.1>10.0.0.2@0,0#513 10.0.0.1>10.0.0.3@1,0#772 ");
        else
            EXPECT_EQ(Outputs(s.display),
                      "10.0.0.1>10.0.0.2@0,0#513 10.0.0.1>10.0.0.0@0,1#0 10.0.0.1>10.0.0.3@1,0#772 ");
    }
}

TEST(OnlineSystems, DeviceIdCubesNameTheSystemByTheirDevices)
{
    auto parse = [](std::vector<std::wstring> devices) {
        std::vector<ResultItem> f = Fields({{L"Main.ProcessorType", L"noxa3000"},
                                            {L"wallRow", L"1"},
                                            {L"wallCol", L"2"},
                                            {L"cubeWidth", L"10"},
                                            {L"cubeHeight", L"10"}});
        for (const auto &d : devices)
            for (const auto &item : Fields({{L"SysDevId", d}, {L"ouputSlotId", L"5"}, {L"ouputChnlId", L"1"}}))
                f.push_back(item);
        std::list<PRO_ONLINESYS> systems;
        EXPECT_TRUE(ParseOnlineSystems(f, systems));
        return systems;
    };
    EXPECT_EQ(parse({L"5", L"3"}).front().sysid, L"3-5");
    const auto one = parse({L"3"});
    EXPECT_EQ(one.front().sysid, L"192.168.3.9");
    EXPECT_EQ(Outputs(one.front().display), "192.168.3.9>192.168.3.5@0,0#1281 ");
}

TEST(OnlineSystems, FieldsOutOfOrderAndOtherTypes)
{
    // "wallCol" before "wallRow": the row is kept, the column and the rest lost.
    std::list<PRO_ONLINESYS> pyrn;
    ASSERT_TRUE(ParseOnlineSystems(Fields({{L"Main.ProcessorType", L"pyrn"},
                                           {L"SysId", L"s"},
                                           {L"NodeNum", L"1"},
                                           {L"wallCol", L"4"},
                                           {L"wallRow", L"3"},
                                           {L"cubeWidth", L"9"}}),
                                   pyrn));
    ASSERT_EQ(pyrn.size(), 1u);
    EXPECT_EQ(pyrn.front().row, 3u);
    EXPECT_EQ(pyrn.front().column, 0u);
    EXPECT_EQ(pyrn.front().width, 0u);

    // A second board address of 0.0.0.0 is listed once.
    std::list<PRO_ONLINESYS> zylo;
    ASSERT_TRUE(ParseOnlineSystems(Fields({{L"Main.ProcessorType", L"zylo"},
                                           {L"SysId", L"z"},
                                           {L"wallRow", L"1"},
                                           {L"wallCol", L"2"},
                                           {L"cubeHeight", L"1"},
                                           {L"cubeWidth", L"1"},
                                           {L"NodeNum", L"2"},
                                           {L"NodeRow", L"0"},
                                           {L"NodeCol", L"0"},
                                           {L"DspIp", L"1.1.1.1"},
                                           {L"DspChannel", L"1"},
                                           {L"DspIp", L"0.0.0.0"},
                                           {L"DspChannel", L"2"},
                                           {L"NodeRow", L"0"},
                                           {L"NodeCol", L"1"},
                                           {L"DspIp", L"1.1.1.2"},
                                           {L"DspChannel", L"3"},
                                           {L"DspIp", L"2.2.2.2"},
                                           {L"DspChannel", L"4"}}),
                                   zylo));
    ASSERT_EQ(zylo.size(), 1u);
    EXPECT_EQ(Outputs(zylo.front().display), ">1.1.1.1@0,0#1 >1.1.1.2@0,1#3 ");
    EXPECT_EQ(Outputs(zylo.front().displaybackup), ">2.2.2.2@0,1#4 ");

    std::list<PRO_ONLINESYS> tessik;
    ASSERT_TRUE(ParseOnlineSystems(Fields({{L"Main.ProcessorType", L"tessik"},
                                           {L"Main.ProtocolVersion", L"V9"},
                                           {L"NodeNum", L"2"},
                                           {L"SysId", L"t1"},
                                           {L"wallName", L"left"},
                                           {L"wallCol", L"2"},
                                           {L"SysId", L"t2"}}),
                                   tessik));
    ASSERT_EQ(tessik.size(), 1u) << "the second wall has no name";
    EXPECT_EQ(tessik.front().protocolVer, L"V1.0");
    EXPECT_EQ(tessik.front().name, L"left");

    std::list<PRO_ONLINESYS> tirvo;
    ASSERT_TRUE(ParseOnlineSystems(
        Fields({{L"Main.ProcessorType", L"TirVo"},
                {L"SysId", L"v"},
                {L"cubeWidth", L"5"},
                {L"cubeHeight", L"6"},
                {L"wallRow", L"1"},
                {L"wallCol", L"1"},
                {L"ProcessorName", L"n"}}),
        tirvo));
    EXPECT_EQ(tirvo.front().sysid, L"v.V");
    EXPECT_EQ(tirvo.front().name, L"n");
    EXPECT_EQ(tirvo.front().width, 5u);

    std::list<PRO_ONLINESYS> none;
    EXPECT_FALSE(ParseOnlineSystems(Fields({{L"SysId", L"x"}}), none));
    EXPECT_TRUE(ParseOnlineSystems(Fields({{L"Main.ProcessorType", L"other"}}), none));
    EXPECT_TRUE(none.empty());
}

TEST(OnlineSystems, DeviceCountsDoNotOutrunTheFieldsAndNoColumnsMeansOneColumn)
{
    // Counts of two thousand million walls, nodes and cubes: the work
    // follows the fields present.
    const auto start = std::chrono::steady_clock::now();
    std::list<PRO_ONLINESYS> multi;
    ASSERT_TRUE(ParseOnlineSystems(Fields({{L"Main.ProcessorType", L"noxa3000(MP)"},
                                           {L"wallNum", L"2000000000"},
                                           {L"SysId", L"m"},
                                           {L"wallRow", L"2"},
                                           {L"wallCol", L"0"},
                                           {L"cubeWidth", L"1"},
                                           {L"cubeHeight", L"1"},
                                           {L"cubeNum", L"2000000000"},
                                           {L"SysDevId", L"2"},
                                           {L"ouputSlotId", L"1"},
                                           {L"ouputChnlId", L"1"},
                                           {L"SysDevId", L"2"},
                                           {L"ouputSlotId", L"1"},
                                           {L"ouputChnlId", L"2"}}),
                                   multi));
    ASSERT_EQ(multi.size(), 1u);
    // A column count of 0: cube k sits in row k, column 0.
    EXPECT_EQ(Outputs(multi.front().display), "192.168.2.9>192.168.2.1@0,0#257 192.168.2.9>192.168.2.1@1,0#258 ");
    std::list<PRO_ONLINESYS> pyrn;
    ASSERT_TRUE(ParseOnlineSystems(
        Fields({{L"Main.ProcessorType", L"pyrn"}, {L"SysId", L"p"}, {L"NodeNum", L"2000000000"}}), pyrn));
    EXPECT_EQ(pyrn.size(), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(OnlineSystems, DottedPartsAndBoardAddresses)
{
    EXPECT_EQ(ReplaceLastDottedPart(L"10.0.0.1", 0x105), L"10.0.0.5");
    EXPECT_EQ(ReplaceLastDottedPart(L"host", 3), L"host");
    EXPECT_EQ(MakeBoardAddress(L"4", L"9"), L"192.168.4.9");
}
