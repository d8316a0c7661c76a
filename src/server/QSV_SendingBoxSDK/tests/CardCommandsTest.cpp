// The receiving-card, multi-target, signal and multifunction-card commands
// against the simulator in the namespace LAN: request bodies compared with
// bodies written by hand, replies decoded from bytes the test sets.
#include "LanFixture.h"

#include <gtest/gtest.h>

using namespace ledsdk;
using namespace ledtest;
using ledsim::LedSimulator;

namespace {

constexpr std::uint64_t kCard = 0x0102030405060708ull;

} // namespace

class LedCardCommands : public LanFixture {
protected:
    void SetUp() override
    {
        LanFixture::SetUp();
        if (IsSkipped())
            return;
        ConnectTwoSendersAndACard();
        sim_->ClearLog();
    }
    std::size_t Sent(std::uint16_t code) { return sim_->FramesWithCode(code).size(); }
    CLEDProtocol &p = CLEDProtocol::GetInstance();
    LED_SENDER_MODE sender{L"S-1", 0, L""};
    const LED_SENDER_MAP senders{{WDev(0), L"S-1"}, {WDev(1), L"S-2"}};
};

// ---- receiving cards ----------------------------------------------------------------------

TEST_F(LedCardCommands, ReceivingCardReadsDecodeWhatTheReplyHolds)
{
    InLib([&] {
        // All test pictures: exactly one u32 sets the first value and empties the list.
        sim_->SetQueryData(Dev(0), 507, U32(9));
        std::uint32_t first = 0;
        std::list<std::uint32_t> types{1, 2};
        EXPECT_TRUE(p.GetRecvCardAllTestPic(L"", sender, kCard, first, types));
        EXPECT_EQ(first, 9u);
        EXPECT_TRUE(types.empty());
        EXPECT_EQ(LastPayload(507), Cat({Id("S-1"), U32(0), U64(kCard)}));

        // No data after a zero status: channel status fails, all test pictures succeed untouched.
        sim_->SetQueryData(Dev(0), 507, {});
        sim_->SetQueryData(Dev(0), 510, {});
        std::list<LED_CHANNEL_STATUS> channels;
        first = 7;
        types = {3};
        EXPECT_FALSE(p.GetChannelStatus(L"", sender, kCard, first, channels));
        EXPECT_TRUE(p.GetRecvCardAllTestPic(L"", sender, kCard, first, types));
        EXPECT_EQ(first, 7u);
        EXPECT_EQ(types, (std::list<std::uint32_t>{3}));

        // Three bytes after the last whole pair add nothing.
        sim_->SetQueryData(Dev(0), 510, Cat({U32(4), U16(1), U16(2), U16(3), U16(4), Bytes{9, 9, 9}}));
        EXPECT_TRUE(p.GetChannelStatus(L"", sender, kCard, first, channels));
        EXPECT_EQ(first, 4u);
        EXPECT_EQ(channels, (std::list<LED_CHANNEL_STATUS>{{1, 2}, {3, 4}}));

        // Colour enable without a data byte reads as 0.
        sim_->SetQueryData(Dev(0), 513, {});
        std::uint32_t enable = 77;
        EXPECT_TRUE(p.GetAdjustColor(L"", sender, kCard, enable));
        EXPECT_EQ(enable, 0u);
        sim_->SetQueryData(Dev(0), 513, Bytes{0x0B});
        EXPECT_TRUE(p.GetAdjustColor(L"", sender, kCard, enable));
        EXPECT_EQ(enable, 0x0Bu);

        // Card information that ends after modNum: rows and columns are 0.
        sim_->SetQueryData(Dev(0), 511, Cat({U64(kCard), U32(2), U32(64), U32(32), U32(16), U32(8), U16(4)}));
        LED_RECVCARD_INFO info;
        info.rows = info.cols = 5;
        EXPECT_TRUE(p.GetRecvcardInfo(L"", sender, kCard, info));
        EXPECT_EQ(info.recvcardId, kCard);
        EXPECT_EQ(info.datagpNum, 2u);
        EXPECT_EQ(info.modResol.height, 8u);
        EXPECT_EQ(info.modNum, 4u);
        EXPECT_EQ(info.rows, 0u);
        EXPECT_EQ(info.cols, 0u);

        // Data groups: count 2 with one entry's bytes gives two entries, the second zero.
        sim_->SetQueryData(Dev(0), 512, Cat({U32(2), U16(5), U16(6)}));
        std::list<LED_DATAGP> groups;
        EXPECT_TRUE(p.GetDataGpConf(L"", sender, kCard, groups));
        EXPECT_EQ(groups, (std::list<LED_DATAGP>{{5, 6}, {0, 0}}));
        // A count no reply could hold does not size the list beyond the largest frame.
        sim_->SetQueryData(Dev(0), 512, U32(0xFFFFFFFFu));
        EXPECT_TRUE(p.GetDataGpConf(L"", sender, kCard, groups));
        EXPECT_LE(groups.size(), 0x4FFFFFu / 4);
    });
}

TEST_F(LedCardCommands, ReceivingCardBodiesAreWhatTheTablesSay)
{
    InLib([&] {
        std::uint32_t status = 9;
        LED_DOT_ADJUST dots;
        dots.recvcardId = kCard;
        dots.block.values[0] = 0x1234;
        EXPECT_TRUE(p.AdjustRecvCardDots(L"", sender, dots, &status));
        Bytes block = U16(0x1234);
        block.resize(18, 0);
        EXPECT_EQ(LastPayload(207), Cat({Id("S-1"), U32(0), U64(kCard), block, U32(0)}));
        EXPECT_EQ(LastPayload(207).size(), 74u);
        EXPECT_EQ(status, 0u);

        EXPECT_TRUE(p.SetDataGpConf(L"", sender, kCard, {}, &status));
        EXPECT_EQ(LastPayload(213), Cat({Id("S-1"), U32(0), U64(kCard), U32(0)}));
        EXPECT_EQ(LastPayload(213).size(), 56u);

        EXPECT_TRUE(p.SetRecvCardClip(L"", sender, kCard, LED_AREA{-1, 2, 3, 4}, &status));
        EXPECT_EQ(LastPayload(215), Cat({Id("S-1"), U32(0), U64(kCard), U32(0xFFFFFFFFu), U32(2), U32(3), U32(4)}));
        EXPECT_TRUE(p.SetSavePic(L"", sender, kCard, 3, &status));
        EXPECT_EQ(LastPayload(212), Cat({Id("S-1"), U32(0), U64(kCard), Bytes{3}}));
        EXPECT_TRUE(p.SetRecvcardDefault(L"", sender, kCard, &status));
        EXPECT_EQ(LastPayload(217).size(), 52u);

        // The simulated card answers its own reads from what was set.
        LED_AREA clip;
        EXPECT_TRUE(p.GetRecvCardClip(L"", sender, kCard, clip));
        EXPECT_EQ(clip, (LED_AREA{-1, 2, 3, 4}));

        // A card refusing on one channel: false with the device's status.
        sim_->RefuseCard(Dev(0), kCard, 0);
        EXPECT_FALSE(p.SetSavePic(L"", sender, kCard, 3, &status));
        EXPECT_EQ(status, 5u);
        EXPECT_TRUE(p.SetSavePic(L"", LED_SENDER_MODE{L"S-1", 1, L""}, kCard, 3, &status));
    });
}

// ---- multi-target loops -------------------------------------------------------------------

TEST_F(LedCardCommands, MultiTargetLoops)
{
    InLib([&] {
        const LED_SENDER_MODE s1{L"S-1", 0, L""}, s2{L"S-2", 0, L""};
        std::list<LED_MULTI_RESULT> results;

        // The all-cards identity with two senders: both commanded, two results.
        EXPECT_TRUE(p.MultiSetAdjustColor({{kAllRecvcards, {s1, s2}, 1}}, senders, results));
        EXPECT_EQ(Sent(214), 2u);
        EXPECT_EQ(results, (std::list<LED_MULTI_RESULT>{{kAllRecvcards, 0, L""}, {kAllRecvcards, 0, L""}}));

        // Only the low 32 bits set: the per-item step (the first sender succeeds, the second is not asked).
        sim_->ClearLog();
        results.clear();
        EXPECT_TRUE(p.MultiSetAdjustColor({{0xFFFFFFFFull, {s1, s2}, 1}}, senders, results));
        EXPECT_EQ(Sent(214), 1u);
        EXPECT_EQ(results.size(), 1u);

        // A first sender missing from the map fails the item at once.
        sim_->ClearLog();
        results.clear();
        const LED_SENDER_MODE unknown{L"S-9", 0, L""};
        EXPECT_FALSE(p.MultiSetAdjustColor({{kCard, {unknown, s2}, 1}}, senders, results));
        EXPECT_EQ(Sent(214), 0u);
        EXPECT_TRUE(results.empty());

        // Refused in its mode, accepted in the other: success after two calls.
        sim_->RefuseCard(Dev(0), kCard, 0);
        sim_->ClearLog();
        EXPECT_TRUE(p.MultiSetAdjustColor({{kCard, {s1}, 1}}, senders, results));
        const auto frames = sim_->FramesWithCode(214);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(LedSimulator::U32(frames[0].payload, 40), 0u);
        EXPECT_EQ(LedSimulator::U32(frames[1].payload, 40), 1u);
        EXPECT_EQ(results, (std::list<LED_MULTI_RESULT>{{kCard, 0, L""}}));

        // Both modes refused on the first sender: the second sender takes over.
        sim_->RefuseCard(Dev(0), kCard, 1);
        sim_->ClearLog();
        results.clear();
        EXPECT_TRUE(p.MultiSetScan({{kCard, {s1, s2}, LED_SCAN_PARAM{}}}, senders, results));
        EXPECT_EQ(Sent(200), 3u);
        EXPECT_EQ(sim_->FramesWithCode(200).back().device, Dev(1));

        // An empty list sends nothing.
        sim_->ClearLog();
        results.clear();
        EXPECT_FALSE(p.MultiSetBrightnesspct({}, senders, results));
        EXPECT_TRUE(sim_->Frames().empty());
    });
}

TEST_F(LedCardCommands, TheTwoSenderLookupsDifferInLetterCase)
{
    InLib([&] {
        const LED_SENDER_MODE upper{L"s-1", 0, L""};
        std::list<LED_MULTI_RESULT> results;
        EXPECT_TRUE(p.MultiSetBrightnesspct({{kCard, {upper}, 50}}, senders, results));
        EXPECT_EQ(Sent(201), 1u);

        bool any = false;
        results.clear();
        p.MultiSetDataGpConfStep({kCard, {upper}, {{1, 2}}}, senders, results, any);
        EXPECT_FALSE(any);
        EXPECT_EQ(Sent(213), 0u);

        // The first present but refusing, the second present: two calls, one result.
        sim_->RefuseCard(Dev(0), kCard, ledsim::kAnyChannel);
        p.MultiSetDataGpConfStep({kCard, {{L"S-1", 0, L""}, {L"S-2", 0, L""}}, {{1, 2}}}, senders, results, any);
        EXPECT_TRUE(any);
        EXPECT_EQ(Sent(213), 2u);
        EXPECT_EQ(results.size(), 1u);
    });
}

// ---- sender signal commands ---------------------------------------------------------------

TEST_F(LedCardCommands, ImageSwitchesAndEdid)
{
    InLib([&] {
        LED_IMAGE_FF ff;
        ff.still = 0x101;
        EXPECT_EQ(p.SetImageFF(L"", L"S-1", 3, ff), Result(0));
        EXPECT_EQ(LastPayload(101), Cat({Id("S-1"), U32(3), Bytes{0x01, 0, 0, 0}}));

        sim_->SetQueryData(Dev(0), 306, Bytes{7, 8});
        LED_IMAGE_FF read;
        read.reserved1 = 11;
        read.reserved2 = 12;
        EXPECT_EQ(p.GetImageFF(L"", L"S-1", 0, read), Result(0));
        EXPECT_EQ(read.still, 7u);
        EXPECT_EQ(read.darkEnhanced, 8u);
        EXPECT_EQ(read.reserved1, 11u);
        EXPECT_EQ(read.reserved2, 12u);

        EXPECT_EQ(p.SetEdid(L"", LED_SENDER_MODE{L"", 1, L""}, 2, 1920, 1080), Result(0));
        EXPECT_EQ(LastPayload(118), Cat({Bytes(40, 0), U32(1), U16(2), U16(1920), U16(1080)}));
        EXPECT_EQ(LastPayload(118).size(), 50u);
    });
}

// ---- multifunction cards ------------------------------------------------------------------

TEST_F(LedCardCommands, MultifunctionCardCommands)
{
    InLib([&] {
        LED_SYSTEM_TIME clock{{2024, 5, 6}, {12, 34, 56}};
        EXPECT_EQ(p.SetMfCardSystemTime(L"", L"MF-1", clock), Result(0));
        EXPECT_EQ(LastPayload(104),
                  Cat({Id("MF-1"), U32(2024), U32(5), U32(6), U32(12), U32(34), U32(56)}));
        EXPECT_EQ(LastPayload(104).size(), 64u);
        LED_SYSTEM_TIME back;
        EXPECT_EQ(p.GetMfCardSystemTime(L"", L"MF-1", back), Result(0));
        EXPECT_EQ(back, clock);

        sim_->SetQueryData(Dev(2), 451, Cat({U32(3), U32(1), U32(2), U32(4)}));
        std::list<std::uint32_t> switches{9, 9, 9, 9, 9};
        EXPECT_EQ(p.GetWallSwitch(L"", L"MF-1", switches), Result(0));
        EXPECT_EQ(switches, (std::list<std::uint32_t>{1, 2, 4}));

        LED_TIMER timer;
        timer.id = 3;
        timer.onoff = 1;
        timer.date = {2024, 1, 2};
        Bytes record;
        LedPackTimer(record, timer);
        sim_->SetQueryData(Dev(2), 453, Cat({U32(2), record}));
        std::list<LED_TIMER> timers;
        EXPECT_EQ(p.GetTimer(L"", L"MF-1", 3, timers), Result(0));
        ASSERT_EQ(timers.size(), 2u);
        EXPECT_EQ(timers.front(), timer);
        EXPECT_EQ(timers.back(), LED_TIMER{});
        EXPECT_EQ(LastPayload(453), Cat({Id("MF-1"), U32(3)}));

        // A device status, and the card information decoded even with one.
        ledsim::Faults status7;
        status7.status = 7;
        sim_->SetFaults(Dev(2), status7);
        std::uint32_t count = 0;
        EXPECT_EQ(p.GetSwitchNum(L"", L"MF-1", count), Result(39328, 0xA0005));
        ledsim::Faults status3;
        status3.status = 3;
        status3.dataWithStatus = true;
        sim_->SetFaults(Dev(2), status3);
        Bytes addressField;
        LedSimulator::PutText(addressField, "10.9.8.7", 24);
        sim_->SetQueryData(Dev(2), 454, Cat({Id("MF-7"), addressField}));
        LED_MFCARD_INFO info;
        EXPECT_EQ(p.GetMFCInfo(L"", info), Result(39324, 0xA0005));
        EXPECT_EQ(info.mfcardid, L"MF-7");
        EXPECT_EQ(info.ip, L"10.9.8.7");
        EXPECT_TRUE(LastPayload(454).empty());
        sim_->SetFaults(Dev(2), {});
    });
}

TEST_F(LedCardCommands, MonitoringWarningsAndWallCardLists)
{
    InLib([&] {
        std::uint32_t status = 9;
        EXPECT_TRUE(p.SetMfCardWarn(L"MF-1", {}, status));
        EXPECT_EQ(LastPayload(43), Cat({Id("MF-1"), U32(0)}));
        EXPECT_EQ(LastPayload(43).size(), 44u);
        EXPECT_EQ(status, 0u);

        std::uint32_t option = 0;
        sim_->SetQueryData(Dev(2), 610, U32(6));
        EXPECT_TRUE(p.GetSenderMonitorOpt(L"X-1", option));
        EXPECT_TRUE(p.GetMfCardMonitorOpt(L"X-1", option));
        const auto frames = sim_->FramesWithCode(610);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].payload, frames[1].payload);
        EXPECT_EQ(option, 6u);

        // Coded texts: a length beyond the reply reads only what is there.
        sim_->SetQueryData(Dev(2), 613, Cat({U32(2), U32(5), U32(3), Bytes{'a', 'b', 'c'}, U32(6), U32(1000),
                                             Bytes{'x'}}));
        std::list<LED_CODED_TEXT> warnings;
        EXPECT_TRUE(p.GetMfCardWarn(L"MF-1", warnings));
        EXPECT_EQ(warnings, (std::list<LED_CODED_TEXT>{{5, L"abc"}, {6, L"x"}}));
        sim_->SetQueryData(Dev(2), 613, U32(0));
        EXPECT_TRUE(p.GetMfCardWarn(L"MF-1", warnings));
        EXPECT_TRUE(warnings.empty());
        // A count no reply could hold sizes nothing beyond the largest frame.
        sim_->SetQueryData(Dev(2), 616, U32(0xFFFFFFFFu));
        EXPECT_TRUE(p.GetMfCardMonitor(L"MF-1", warnings));
        EXPECT_LE(warnings.size(), 0x4FFFFFu / 8);

        // The wall's card list on a sender: added, read back; a status is no success.
        LED_WALL_MFCARDS cards;
        cards.id = 4;
        cards.list = {{L"MF-1", L"10.0.0.1"}, {L"MF-2", L"10.0.0.2"}};
        EXPECT_TRUE(p.AddWallMFCard(WDev(0), 4, cards));
        LED_WALL_MFCARDS read;
        EXPECT_EQ(p.GetWallMFCard(WDev(0), 4, read), Result(0));
        EXPECT_EQ(read.list, cards.list);
        ledsim::Faults status9;
        status9.status = 9;
        status9.dataWithStatus = true;
        sim_->SetFaults(Dev(0), status9);
        read = {};
        EXPECT_EQ(p.GetWallMFCard(WDev(0), 4, read), Result(9 + 39321, 0xA0005));
        EXPECT_EQ(read.list.size(), 2u); // decoded, but not confirmed
        ledsim::Faults empty;
        empty.emptyBody = true;
        sim_->SetFaults(Dev(0), empty);
        EXPECT_FALSE(p.AddWallMFCard(WDev(0), 4, cards));
    });
}
