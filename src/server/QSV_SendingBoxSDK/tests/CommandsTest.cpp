// The sender commands against the simulator in the namespace LAN: request
// bodies compared byte for byte with bodies written by hand from the
// command tables, and the decoding of replies the test sets.
#include "LanFixture.h"

#include <gtest/gtest.h>

using namespace ledsdk;
using namespace ledtest;
using ledsim::LedSimulator;


class LedCommands : public LanFixture {
protected:
    void SetUp() override
    {
        LanFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(AddDevice(0, "S-1"));
        ASSERT_TRUE(AddDevice(1, "S-2"));
        ConnectSender(0);
        sim_->ClearLog();
    }
    CLEDProtocol &p = CLEDProtocol::GetInstance();
    LED_SENDER_MODE sender{L"S-1", 0, L""};
};

TEST_F(LedCommands, DisplayParametersPutTheirFieldsWhereTheTablesSay)
{
    InLib([&] {
        LED_SCAN_PARAM scan;
        scan.clkFreqDivCtrl = 1;
        scan.reserved2 = 14;
        std::uint32_t status = 99;
        EXPECT_TRUE(p.SetScan(L"", sender, ~0ull, scan, &status));
        EXPECT_EQ(status, 0u);

        LED_COLOR_TEMP temp{2, 100, 200, 300};
        EXPECT_TRUE(p.SetColorTemp(L"", sender, temp, &status));

        LED_GAMMA gamma;
        gamma.mode = 3;
        gamma.lstparams.push_back({1, 300, -1, 4});
        gamma.data.lstrgbDots = {0x1234};
        gamma.data.checksum = 0xBEEF;
        EXPECT_TRUE(p.SetGamma(L"", sender, gamma, &status));
        EXPECT_TRUE(p.SetHWGamma(L"", sender, gamma, &status));
    });
    Bytes scanBody = Cat({Id("S-1"), U32(0), Bytes(8, 0xFF), U16(1), Bytes(24, 0), U16(14)});
    EXPECT_EQ(LastPayload(200), scanBody);
    EXPECT_EQ(LastPayload(203), Cat({Id("S-1"), U32(0), U16(2), U16(100), U16(200), U16(300)}));
    const Bytes gammaBody = Cat({Id("S-1"), U32(0), U32(3), Bytes{1, 0x2C, 0xFF, 4}, U16(0x1234), U16(0xBEEF)});
    EXPECT_EQ(LastPayload(210), gammaBody);
    EXPECT_EQ(LastPayload(211), gammaBody);
}

TEST_F(LedCommands, DisplayParameterRepliesAndStatuses)
{
    // A gamma reply: mode, one set whose paraA byte is 0xF0, no dots, the checksum.
    sim_->SetQueryData(Dev(0), 509, Cat({U32(1), Bytes{2, 0xF0, 3, 4}, U16(7)}));
    sim_->SetQueryData(Dev(0), 502, Cat({U32(5), Bytes(18, 1), Bytes(2, 9)}));
    InLib([&] {
        LED_GAMMA gamma;
        EXPECT_TRUE(p.GetGamma(L"", sender, 0, gamma));
        ASSERT_FALSE(gamma.lstparams.empty());
        EXPECT_EQ(gamma.lstparams.front().paraA, -16);
        std::uint32_t value = 0;
        std::list<LED_BRIGHT_BLOCK> blocks;
        EXPECT_TRUE(p.GetModeBrightness(L"", sender, 1, 0, value, blocks));
        EXPECT_EQ(value, 5u);
        EXPECT_EQ(blocks.size(), 1u); // the last two bytes make no block

        ledsim::Faults refused;
        refused.status = 5;
        sim_->SetFaults(Dev(0), refused);
        std::uint32_t status = 0;
        EXPECT_FALSE(p.SetColorTemp(L"", sender, LED_COLOR_TEMP{}, &status));
        EXPECT_EQ(status, 5u);
    });
}

TEST_F(LedCommands, UnionTypeClockAndNetwork)
{
    // Count 3, data for one sender.
    sim_->SetQueryData(Dev(0), 302, Cat({U32(3), Id("U-1"), Bytes(24, 0), U32(1), U32(2)}));
    InLib([&] {
        std::list<LED_SENDER_INFO> senders;
        EXPECT_TRUE(p.GetSenderUnion(L"", senders));
        ASSERT_EQ(senders.size(), 3u);
        EXPECT_EQ(senders.front().senderId, L"U-1");
        EXPECT_EQ(senders.back(), LED_SENDER_INFO{});

        std::uint32_t status = 9;
        EXPECT_TRUE(p.SetDevUnion({}, status));
        EXPECT_EQ(LastPayload(103), U32(0));

        // Type 1 to a box that cannot be reached: 5, nothing sent.
        sim_->ClearLog();
        EXPECT_EQ(p.SetSenderType(L"S-3", L"10.77.0.99", 1), Result(5));
        EXPECT_TRUE(sim_->Frames().empty());
        ASSERT_TRUE(p.Connect(1, WDev(0), true));

        LED_NETWORK net{L"aa-bb", L"10.1.1.1", L"255.0.0.0", L"10.0.0.1"};
        EXPECT_EQ(p.SetNetWork(L"", L"S-1", net), Result(0));
        EXPECT_EQ(p.BCSetNetWork(L"", L"S-1", net), Result(0));
        LED_NETWORK back;
        EXPECT_EQ(p.GetNetWork(L"", L"S-1", back), Result(0));
        EXPECT_EQ(back, net);

        ledsim::Faults refused;
        refused.status = 3;
        sim_->SetFaults(Dev(0), refused);
        LED_DATE date{2026, 12, 18};
        LED_TIME time{1, 2, 3};
        EXPECT_EQ(p.GetSystemTime(L"", L"S-1", date, time), Result(39324, 0xA0005));
        EXPECT_EQ(date, (LED_DATE{2026, 12, 18}));
        EXPECT_EQ(time, (LED_TIME{1, 2, 3}));
    });
    EXPECT_EQ(LastPayload(105), LastPayload(115));
    EXPECT_EQ(LastPayload(105).size(), 40u + 96u);
}

TEST_F(LedCommands, WallsZonesAndTestPictures)
{
    sim_->SetQueryData(Dev(0), 315, Cat({U32(9), Bytes(30, 1)}));
    sim_->SetQueryData(Dev(0), 309, Cat({U32(2), U32(100), Bytes{1, 2, 3}}));
    InLib([&] {
        // No walls on the box: the caller's list stays.
        std::list<LED_WALL_DESC> walls(2);
        EXPECT_EQ(p.GetWallInfo(0xFFFFFFFFu, L"", walls), Result(0));
        EXPECT_EQ(walls.size(), 2u);

        std::list<LED_RECVCARD_LOCATION> zones(1);
        EXPECT_EQ(p.GetRecvcardZone(L"", L"S-1", 0, zones), Result(0));
        EXPECT_EQ(zones.size(), 3u); // one kept, two appended, six bytes ignored

        LED_TEST_PIC pic;
        EXPECT_EQ(p.GetTestPic(L"", sender, pic), Result(0));
        EXPECT_EQ(pic.len, 100u);
        EXPECT_EQ(pic.picData, (std::vector<std::uint8_t>{1, 2, 3}));

        // Close and the card changes go to the current box, whichever it is.
        ASSERT_TRUE(p.Connect(1, WDev(1), true));
        std::uint32_t type = 0;
        EXPECT_EQ(p.GetSenderType(WDev(1), L"S-2", type), Result(0));
        EXPECT_EQ(p.CloseWall(4), Result(0));
        EXPECT_EQ(p.GetSenderType(WDev(0), L"S-1", type), Result(0));
        EXPECT_EQ(p.AddRecvcard(4, LED_RECVCARD{}), Result(0));
        EXPECT_EQ(p.DelRecvcard(4, LED_RECVCARD{}), Result(0));

        // A test picture goes out with the length of its bytes.
        LED_TEST_PIC out;
        out.picType = 1;
        out.len = 50;
        out.picData = {7, 8};
        EXPECT_EQ(p.SetTestPic(L"", sender, out), Result(0));
    });
    EXPECT_EQ(sim_->FramesWithCode(23).back().device, Dev(1));
    EXPECT_EQ(sim_->FramesWithCode(24).back().device, Dev(0));
    EXPECT_EQ(sim_->FramesWithCode(25).back().device, Dev(0));
    EXPECT_EQ(LastPayload(24).size(), 4u + 148u);
    EXPECT_EQ(LastPayload(106), Cat({Id("S-1"), U32(0), U32(1), U32(2), Bytes{7, 8}}));
}

TEST_F(LedCommands, CountsALyingReplyAnnouncesAreBoundedByItsBody)
{
    // A wall with a card count of 2^32-1 and no cards; an output location likewise.
    Bytes wall = Cat({U32(1), U32(5), Bytes(24, 0), Bytes(64, 0), U16(1), U16(1), U32(8), U32(8), U32(0xFFFFFFFFu)});
    sim_->SetQueryData(Dev(0), 314, Cat({U16(1), U16(2), U16(3), U16(4), U32(0xFFFFFFFFu), Bytes(40, 0)}));
    InLib([&] {
        // The wall query answers from the simulator's walls: create one by its raw bytes first.
        Bytes reply;
        ASSERT_TRUE(p.SendCommand(L"", Bytes(wall.begin() + 4, wall.end()), 20, 700, reply));
        std::list<LED_WALL_DESC> walls;
        EXPECT_EQ(p.GetWallInfo(0xFFFFFFFFu, L"", walls), Result(0));
        ASSERT_EQ(walls.size(), 1u);
        EXPECT_TRUE(walls.front().recvcards.empty());

        LED_OUTPUT_LOC loc;
        EXPECT_EQ(p.GetOutputLoc(L"", L"S-1", 0, loc), Result(0));
        EXPECT_EQ(loc.lstRecvcardConn.size(), 1u);
        EXPECT_EQ(loc.lstRecvcardConn.front().lstChanConn.size(), 4u);
    });
}
