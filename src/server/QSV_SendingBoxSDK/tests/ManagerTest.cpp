// The LED manager's sending-box options, the wall commands over several
// boxes, the wall registry's operations and the frame's settings, device
// list and search replies, against the simulator in the namespace LAN.
#include "LanFixture.h"

#include "LedManager.h"
#include "LedXml.h"

#include <gtest/gtest.h>

using namespace ledsdk;
using namespace ledtest;
using ledsim::LedSimulator;

namespace {

DEVICE_OPTION_VALUE Option(const std::wstring &key, const std::wstring &value = {})
{
    DEVICE_OPTION_VALUE o;
    o.oid = key;
    o.value = value;
    return o;
}

// The 20-byte search reply of one device, as the simulator sends it.
Bytes SearchReply(int kind, const std::string &id, const std::string &ip, int lengthDelta = 0)
{
    ledsim::DeviceConfig c;
    c.kind = kind;
    c.id = id;
    c.ip = ip;
    Bytes r = LedSimulator::ReplyFrame(1, 733, 0, LedSimulator::SearchRecord(c));
    const std::uint32_t length = LedSimulator::U32(r, 16) + static_cast<std::uint32_t>(lengthDelta);
    for (int i = 0; i < 4; ++i)
        r[16 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return r;
}

std::wstring WallDocument(std::uint32_t number, const std::vector<std::pair<std::wstring, std::wstring>> &mains)
{
    LED_WALL_DESC wall;
    wall.number = number;
    wall.name = L"wall";
    for (const auto &[id, ip] : mains) {
        LED_RECVCARD card;
        card.mainSender.senderId = id;
        card.mainSender.ip = ip;
        wall.recvcards.push_back(card);
    }
    return WriteDocument(L"data", [&](Node &n) { Write(n, wall); });
}

} // namespace

class LedManagerTest : public LanFixture {
protected:
    void SetUp() override
    {
        LanFixture::SetUp();
        if (IsSkipped())
            return;
        SdkFrame::Get().ResetForTests();
        for (int host = 0; host < 3; ++host)
            ASSERT_TRUE(AddDevice(host, "0000000" + std::to_string(host + 1) + "-S"));
        ConnectSender(0);
        sim_->ClearLog();
    }
    void TearDown() override
    {
        SdkFrame::Get().ResetForTests();
        LanFixture::TearDown();
    }
    TVKRESULT Get(const std::wstring &key, std::wstring &value, const std::wstring &id = L"00000001-S",
                  std::uint32_t channel = 0, std::list<DEVICE_OPTION_VALUE> params = {})
    {
        DEVICE_OPTION_VALUE answer;
        OpStatTree record;
        TVKRESULT r = Result(0);
        InLib([&] { r = CLEDManager::GetInstance().GetSenderOption(id, channel, WDev(0), Option(key), params, answer, record); });
        value = answer.value;
        EXPECT_EQ(record.status, r);
        EXPECT_EQ(record.action, key);
        return r;
    }
    TVKRESULT Set(const std::wstring &key, const std::wstring &value, int host = 0)
    {
        OpStatTree record;
        TVKRESULT r = Result(0);
        InLib([&] { r = CLEDManager::GetInstance().SetSenderOption(WDev(host), L"00000001-S", 0, Option(key, value), record); });
        return r;
    }
    // Puts the three simulated senders into the device list as search replies would.
    void ListDevices()
    {
        InLib([&] {
            for (int host = 0; host < 3; ++host) {
                const Bytes reply = SearchReply(1, "0000000" + std::to_string(host + 1) + "-S", Dev(host));
                ASSERT_TRUE(SdkFrame::Get().HandleSearchReply(reply.data(), reply.size()));
            }
        });
        sim_->ClearLog();
    }
};

TEST_F(LedManagerTest, ReadingSenderOptions)
{
    Bytes type;
    LedSimulator::PutU32(type, 3);
    sim_->SetQueryData(Dev(0), 317, type);
    std::wstring value;
    EXPECT_EQ(Get(L"GetSenderType", value), Result(0));
    EXPECT_EQ(value, L"3");

    // The test picture fails on channel 0 and is answered on channel 1.
    ledsim::Faults channel0;
    channel0.failIf = [](const ledsim::Frame &f) { return f.code == 309 && f.payload.size() > 40 && f.payload[40] == 0; };
    channel0.failStatus = 8;
    sim_->SetFaults(Dev(0), channel0);
    EXPECT_EQ(Get(L"GetTestPic", value), Result(0));
    EXPECT_EQ(value.rfind(L"<VResource version=\"1\"><data><picType>", 0), 0u) << value;
    EXPECT_EQ(sim_->FramesWithCode(309).size(), 2u);
    sim_->SetFaults(Dev(0), {});

    // A key in another letter case matches nothing: status 0, no exchange.
    sim_->ClearLog();
    EXPECT_EQ(Get(L"getversion", value), Result(0));
    EXPECT_EQ(value, L"");
    EXPECT_TRUE(sim_->Frames().empty());

    // A failed union read answers in its own module.
    ledsim::Faults refused;
    refused.status = 2;
    sim_->SetFaults(Dev(0), refused);
    EXPECT_EQ(Get(L"GetSenderUnion", value), Result(0x1009, 0xA0002));
    EXPECT_EQ(Get(L"GetVersion", value), Result(0x1008, 0xA0002));
    // GetWallInfo needs its wall number parameter.
    EXPECT_EQ(Get(L"GetWallInfo", value), Result(13));
}

TEST_F(LedManagerTest, GetWallInfoWithoutADeviceAsksEverySenderAndTheLastDecides)
{
    ListDevices();
    ledsim::Faults refused;
    refused.status = 4;
    sim_->SetFaults(Dev(2), refused);
    std::wstring value;
    EXPECT_EQ(Get(L"GetWallInfo", value, L"", 0, {Option(L"setwallid", L"-1")}), Result(4 + 39321, 0xA0005));
    EXPECT_EQ(value, L"");
    const auto asked = sim_->FramesWithCode(300);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].device, Dev(2));
    sim_->SetFaults(Dev(2), {});
    EXPECT_EQ(Get(L"GetWallInfo", value, L"", 0, {Option(L"SetWallID", L"-1")}), Result(0));
    EXPECT_EQ(value, L"<VResource version=\"1\"><data/></VResource>");
}

TEST_F(LedManagerTest, WritingSenderOptions)
{
    // (The boxes are listed first: a type of 2 set below makes a box a backup box.)
    ListDevices();
    // An empty value of a document key: 13, nothing sent.
    EXPECT_EQ(Set(L"SetTestPic", L""), Result(13));
    EXPECT_TRUE(sim_->Frames().empty());
    // 258 sends the type's low byte.
    EXPECT_EQ(Set(L"SetSenderType", L"258"), Result(0));
    ASSERT_EQ(sim_->FramesWithCode(112).size(), 1u);
    EXPECT_EQ(LedSimulator::U32(sim_->FramesWithCode(112)[0].payload, 40), 2u);

    // A network change the box refuses keeps the device list.
    ledsim::Faults refused;
    refused.status = 1;
    sim_->SetFaults(Dev(0), refused);
    const std::wstring net = L"<VResource><data><mac>m</mac><ip>10.9.9.9</ip><mask>x</mask><gateway>g</gateway></data></VResource>";
    EXPECT_NE(StatusOf(Set(L"SetNetWork", net)), 0u);
    EXPECT_EQ(SdkFrame::Get().AddressOf(L"00000001-S"), WDev(0));
    sim_->SetFaults(Dev(0), {});
    EXPECT_EQ(Set(L"SetNetWork", net), Result(0));
    EXPECT_EQ(SdkFrame::Get().AddressOf(L"00000001-s"), L"10.9.9.9");
}

TEST_F(LedManagerTest, CreateWallOverThreeAddressesStopsAtTheFirstSuccess)
{
    InLib([&] {
        for (int host = 1; host < 3; ++host)
            ASSERT_TRUE(CLEDProtocol::GetInstance().Connect(1, WDev(host), true));
    });
    sim_->ClearLog();
    ledsim::Faults refused;
    refused.status = 6;
    sim_->SetFaults(Dev(0), refused);
    const AddressMap three{{WDev(0), L"a"}, {WDev(1), L"b"}, {WDev(2), L"c"}};
    TVKRESULT r = Result(1);
    InLib([&] { r = CLEDManager::GetInstance().SendCreateWall(three, LED_WALL_DESC{}); });
    EXPECT_EQ(r, Result(0));
    const auto asked = sim_->FramesWithCode(20);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].device, Dev(0));
    EXPECT_EQ(asked[1].device, Dev(1));
    EXPECT_EQ(CLEDManager::GetInstance().SendDeleteWall(1, {}), Result(1));
}

TEST_F(LedManagerTest, WallOperationsThroughTheRegistry)
{
    WallRegistry &walls = WallRegistry::Get();
    std::map<std::wstring, std::uint32_t> results;
    std::list<OpStatTree> log;
    TVKRESULT r = Result(0);
    ledsim::Faults refused;
    refused.status = 2;

    // "CreateWall" twice: the first result stays, both count.
    InLib([&] {
        sim_->SetFaults(Dev(0), refused);
        const std::wstring doc = WallDocument(3, {{L"00000001-S", WDev(0)}});
        r = walls.SetWallOption({Option(L"CreateWall", doc), Option(L"CreateWall", doc)}, results, log);
    });
    EXPECT_EQ(r, Result(2));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[L"CreateWall"], 39323u);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.front().status, Result(39323, 0xA0005)); // the whole code in the user log
    EXPECT_EQ(log.front().action, L"CreateWall");
    sim_->SetFaults(Dev(0), {});

    // A failing open beside a succeeding close: 1. The wall is registered (a
    // refused create stays), its box is not in the device list.
    log.clear();
    InLib([&] { r = walls.SetWallOption({Option(L"OpenWall", L"3"), Option(L"CloseWall", L"3")}, results, log); });
    EXPECT_EQ(r, Result(1));
    EXPECT_EQ(results[L"OpenWall"], 1u);
    EXPECT_EQ(results[L"CloseWall"], 0u);

    // Names in another case are not operations.
    sim_->ClearLog();
    InLib([&] { r = walls.SetWallOption({Option(L"createwall", WallDocument(4, {{L"x", WDev(0)}}))}, results, log); });
    EXPECT_EQ(r, Result(0));
    EXPECT_TRUE(sim_->Frames().empty());

    // Senders whose identities all begin with 00000000 are not set: nothing to delete on.
    InLib([&] {
        r = walls.SetWallOption({Option(L"CreateWall", WallDocument(5, {{L"00000000-A", WDev(0)}, {L"", WDev(1)}}))},
                                results, log);
    });
    sim_->ClearLog();
    InLib([&] { r = walls.SetWallOption({Option(L"DeleteWall", L"5")}, results, log); });
    EXPECT_EQ(r, Result(2));
    EXPECT_EQ(results[L"DeleteWall"], 1u);
    EXPECT_TRUE(sim_->FramesWithCode(21).empty());

    // A registered wall of listed boxes is deleted on them and leaves the registry.
    ListDevices();
    InLib([&] { r = walls.SetWallOption({Option(L"DeleteWall", L"3")}, results, log); });
    EXPECT_EQ(r, Result(0));
    EXPECT_FALSE(walls.Find(3));
}

TEST_F(LedManagerTest, OneMainAddressInTwoCasesIsAskedOnce)
{
    InLib([&] {
        ledsim::DeviceConfig c;
        c.ip = "127.0.0.1";
        c.id = "LOCAL";
        ASSERT_TRUE(sim_->AddDevice(c));
        ASSERT_TRUE(CLEDProtocol::GetInstance().Connect(1, L"localhost", true));
        std::map<std::wstring, std::uint32_t> results;
        std::list<OpStatTree> log;
        const std::wstring doc = WallDocument(8, {{L"1-A", L"localhost"}, {L"1-B", L"LocalHost"}});
        EXPECT_EQ(WallRegistry::Get().SetWallOption({Option(L"CreateWall", doc)}, results, log), Result(0));
    });
    EXPECT_EQ(sim_->FramesWithCode(20).size(), 1u);
}

TEST_F(LedManagerTest, ProcessorOnlyWallsNeedNoDevice)
{
    HostFolder host("[OPTION]\nonlyprocessor=1\n");
    ASSERT_EQ(SdkFrame::Get().Initialize(), Result(0));
    std::list<LED_WALL_DESC> walls;
    EXPECT_EQ(WallRegistry::Get().QueryWalls(L"10.77.0.99", walls), Result(0));
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_EQ(walls.front().number, 0u);
    EXPECT_EQ(walls.back().number, 100u);
    EXPECT_EQ(walls.back().name, L"Processor Wall");
    std::list<LED_WALL_DESC> three(3);
    three.front().number = 9;
    EXPECT_EQ(WallRegistry::Get().QueryWalls(L"", three), Result(0));
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three.front().number, 9u);
    SdkFrame::Get().Uninitialize();
    EXPECT_TRUE(sim_->Frames().empty());
}

TEST_F(LedManagerTest, SearchRepliesFillTheDeviceList)
{
    InLib([&] {
        // One too small in the second length: nothing changes.
        Bytes bad = SearchReply(1, "S-X", Dev(0), -1);
        EXPECT_FALSE(SdkFrame::Get().HandleSearchReply(bad.data(), bad.size()));
        EXPECT_TRUE(SdkFrame::Get().Devices().empty());
        // A short datagram and a wrong kind are skipped as well.
        EXPECT_FALSE(SdkFrame::Get().HandleSearchReply(bad.data(), 19));
        bad = SearchReply(1, "S-X", Dev(0));
        bad[4] = 1;
        EXPECT_FALSE(SdkFrame::Get().HandleSearchReply(bad.data(), bad.size()));
        // Two replies of one sender identity: one entry, the later one.
        for (int host : {0, 1}) {
            const Bytes reply = SearchReply(1, "S-SAME", Dev(host));
            EXPECT_TRUE(SdkFrame::Get().HandleSearchReply(reply.data(), reply.size()));
        }
    });
    const auto devices = SdkFrame::Get().Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices.front().ip, WDev(1));
    // Each sender was asked for its type and, as a main box, for its walls.
    EXPECT_EQ(sim_->FramesWithCode(317).size(), 2u);
    EXPECT_EQ(sim_->FramesWithCode(300).size(), 2u);
}

TEST(LedFrameSettings, SettingsFileRules)
{
    {
        HostFolder host("[OPTION]\nlogoption=1\n");
        ASSERT_EQ(SdkFrame::Get().Initialize(), Result(0));
        EXPECT_EQ(SdkFrame::Get().Settings().switchInterval, 0);
        EXPECT_EQ(SdkFrame::Get().Settings().logoption, 1);
        SdkFrame::Get().Uninitialize();
    }
    {
        HostFolder host("[OPTION]\nEnableCanHigher=TRUE\n[CanHigher]\n3 = 192.168.1.20:5000\nCOM4=1.2.3.4:0\n");
        ASSERT_EQ(SdkFrame::Get().Initialize(), Result(0));
        const auto ports = SdkFrame::Get().Settings().directPorts;
        ASSERT_EQ(ports.size(), 1u);
        EXPECT_EQ(ports.at(3).address, "192.168.1.20");
        EXPECT_EQ(ports.at(3).udpPort, 5000);
        SdkFrame::Get().Uninitialize();
    }
    // The senders' exchange wait: read at the start, held to its bounds;
    // missing or unreadable, the default.
    const struct {
        const char *line;
        int ms;
    } waits[] = {{"", 15000},
                 {"senderTimeout=1500\n", 1500},
                 {"senderTimeout=60000\n", 15000},
                 {"senderTimeout=5\n", 200},
                 {"senderTimeout=soon\n", 15000}};
    for (const auto &w : waits) {
        SCOPED_TRACE(w.line);
        HostFolder host(std::string("[OPTION]\n") + w.line);
        ASSERT_EQ(SdkFrame::Get().Initialize(), Result(0));
        EXPECT_EQ(SdkFrame::Get().Settings().senderTimeout, w.ms);
        EXPECT_EQ(CLEDProtocol::GetInstance().SenderTimeout(), w.ms);
        SdkFrame::Get().Uninitialize();
    }
    // The power switches' pacing: held to its bound (the client's wait for
    // a power command covers no longer), never below nothing.
    const struct {
        const char *line;
        int ms;
    } pacings[] = {{"switchInterval=800\n", 800},
                   {"switchInterval=600000\n", kMaxSwitchIntervalMs},
                   {"switchInterval=-5\n", 0}};
    for (const auto &p : pacings) {
        SCOPED_TRACE(p.line);
        HostFolder host(std::string("[OPTION]\n") + p.line);
        ASSERT_EQ(SdkFrame::Get().Initialize(), Result(0));
        EXPECT_EQ(SdkFrame::Get().Settings().switchInterval, p.ms);
        SdkFrame::Get().Uninitialize();
    }
    CLEDProtocol::GetInstance().ResetForTests();
}
