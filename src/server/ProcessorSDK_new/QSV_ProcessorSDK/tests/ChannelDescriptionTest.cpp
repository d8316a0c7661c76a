// A processor's channel information read from its answer's fields.
#include "PS_ChannelDescription.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace psdk;
using psdk::test::Fields;

namespace {

// "slot:value:outputs:name" per card.
std::string Cards(const std::list<CARD_INFO> &cards)
{
    std::string text;
    for (const auto &c : cards) {
        char slot[16];
        std::snprintf(slot, sizeof slot, "%x", c.slot);
        text += std::string(slot) + ":" + std::to_string(c.value) + ":";
        for (auto o : c.signalOutputs)
            text += std::to_string(o) + ",";
        text += ":" + std::string(c.name.begin(), c.name.end()) + " ";
    }
    return text;
}

} // namespace

TEST(ChannelDescription, ChannelCountsOfABoardGoToItsCards)
{
    for (const wchar_t *counts : {L"2", L"1"}) {
        DeviceAbility ability;
        ProcessorRecord record;
        ChannelTarget target{&record, 3000, 0};
        ParseChannelDescription(Fields({{L"InputSlotID", L"2"},
                                        {L"InputChannelID", L"1"},
                                        {L"InputSignalType", L"HDMI"},
                                        {L"InputChannelDesc", L"in"},
                                        {L"InputChannelID", L"2"},
                                        {L"ChannelCounts", counts}}),
                                ability, L"10.0.5.1", &target);
        const std::string value = std::wstring(counts) == L"2" ? "2" : "1";
        EXPECT_EQ(Cards(ability.inputs), "201:" + value + ":7,:in 202:" + value + ":: ");
        EXPECT_EQ(ability.names, (std::list<std::wstring>{L"10.0.5.2"}));
        EXPECT_EQ(record.slotChannels.at(2), std::wstring(counts) == L"2" ? 2 : 1);
    }
}

TEST(ChannelDescription, OutputsOfAnotherSystemAreHiddenAndEncodersRecorded)
{
    DeviceAbility ability;
    ProcessorRecord record;
    ChannelTarget target{&record, 3000, 0};
    ParseChannelDescription(Fields({{L"OutputSlotID", L"3"},
                                    {L"OutputChannelID", L"1"},
                                    {L"OutputSignalType", L"IPVIDEO"},
                                    {L"DYRK_EncoderID", L"enc-1"},
                                    {L"SysDevId", L"9"},
                                    {L"OutputChannelID", L"2"},
                                    {L"InputSlotID", L"1"},
                                    {L"InputChannelID", L"1"},
                                    {L"SysDevId", L"5"},
                                    {L"OutputChannelID", L"3"},
                                    {L"DOVA.ProcessInfo", L"h%1%2%3%4"},
                                    {L"DOVA.ProcessInfo", L"h%9%9%9%9"},
                                    {L"DOVA.ProcessInfo", L"x%1%2"}}),
                            ability, L"10.0.5.1", &target);
    // Slot 3 stays the output slot: channel 3 is 0x303.
    EXPECT_EQ(Cards(ability.outputs), "301:1:3,: 303:1:: ");
    EXPECT_EQ(Cards(ability.inputs), "101:1:: ");
    ASSERT_EQ(record.signals.count(L"769"), 1u);
    EXPECT_EQ(record.signals.at(L"769").encoderId, L"enc-1");
    EXPECT_EQ(record.signals.at(L"769").signalOutput, 3);
    EXPECT_EQ(record.ports.size(), 1u);
    EXPECT_EQ(record.ports.at(L"h").at(L"KopaPort"), L"1");
    EXPECT_EQ(record.ports.at(L"h").at(L"WallEchoPort"), L"4");
}

TEST(ChannelDescription, CrossLinkCardsReplaceTheHighestSlotsWithinTheBoardRange)
{
    DeviceAbility ability;
    ParseChannelDescription(Fields({{L"InputSlotID", L"8"},
                                    {L"InputChannelID", L"1"},
                                    {L"InputSlotID", L"9"},
                                    {L"InputChannelID", L"1"},
                                    {L"InputSlotID", L"7"},
                                    {L"InputChannelID", L"1"},
                                    {L"dyrk_linkcross_inchannelcount", L"8"}}),
                            ability, L"host", nullptr);
    EXPECT_EQ(Cards(ability.inputs), "701:1:: 1:1:21,: 2:1:21,: ");
    EXPECT_EQ(Cards(ability.outputs), "1:1:21,: 2:1:21,: ") << "the output count follows the input count";

    // Counts beyond any board: at most the slots 0..9 and 11..40.
    DeviceAbility huge;
    ParseChannelDescription(Fields({{L"DYRK_LinkCross_InChannelCount", L"100000"},
                                    {L"DYRK_LinkCross_OutChannelCount", L"100000"}}),
                            huge, L"host", nullptr);
    EXPECT_EQ(huge.inputs.size(), 10u);
    EXPECT_EQ(huge.outputs.size(), 30u);
}

TEST(ChannelDescription, SystemFamiliesKeepOnlyTheEncoderCardsOfAnEncoderSlot)
{
    DeviceAbility ability;
    ProcessorRecord record;
    ChannelTarget target{&record, 700, 0};
    ParseChannelDescription(Fields({{L"OutputChannelID", L"0x301"},
                                    {L"OutputChannelDesc", L"Encoder"},
                                    {L"OutputChannelID", L"0x302"},
                                    {L"OutputChannelDesc", L"HDMI"},
                                    {L"OutputChannelID", L"0x401"},
                                    {L"OutputChannelDesc", L"HDMI"}}),
                            ability, L"host", &target);
    EXPECT_EQ(Cards(ability.outputs), "301:1::Encoder 401:1::HDMI ");
}
