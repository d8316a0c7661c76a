// The ZAD boxes over TCP: the box and power relay clients against their
// simulators on 127.0.0.1, the poll timer's ticks, and the LED manager's
// connections and options of ZAD devices.
#include "LanFixture.h"
#include "LedManager.h"
#include "UsbLedManager.h"
#include "ZadTcp.h"
#include "ZadTcpSims.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ledsdk;
using ledtest::Eventually;
using ledtest::Opt;
using Clock = std::chrono::steady_clock;

namespace {


std::atomic<bool> g_offLine{false};
bool OffLine() { return g_offLine.load(); }

class ZadTcpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<ledtest::HostFolder>("");
        ASSERT_EQ(SdkFrame::Get().Initialize(), Result(0));
        SdkFrame::Get().ReplaceHostFunctions(&OffLine, nullptr);
        g_offLine = false;
        Waits().retryMs = 50; // only the tests of the waits keep the real ones
        Waits().powerSettleMs = 5;
        Waits().powerOpenMs = 5;
        // A poll timer the tests tick by hand.
        timer_ = std::make_shared<CZadTimer>(SdkFrame::Get().Runtime());
        SetZadTimersForTests(timer_, SdkFrame::Get().Runtime());
    }
    void TearDown() override
    {
        CLEDManager::GetInstance().CloseZadConnections();
        SdkFrame::Get().ReplaceHostFunctions(nullptr, nullptr);
        SdkFrame::Get().Uninitialize();
        host_.reset();
        Waits().retryMs = 1000;
        Waits().powerSettleMs = 1000;
        Waits().powerOpenMs = 100;
        Waits().pollMs = 1000;
    }

    std::shared_ptr<CZadClient> ConnectBox(ledsim::ZadBoxSim &box)
    {
        auto client = std::make_shared<CZadClient>("127.0.0.1", std::make_shared<ZadBytes>(BuildZadKeepAliveFrame()),
                                                   std::make_shared<std::wstring>(L"DEV-1"));
        client->Connect("127.0.0.1", box.Port());
        EXPECT_TRUE(Eventually([&] { return client->State() == kZadConnected; }));
        // Accepted by the box too, so a drop the test asks for reaches it.
        EXPECT_TRUE(Eventually([&] { return box.Device().OpenConnections() == 1; }));
        return client;
    }

    std::unique_ptr<ledtest::HostFolder> host_;
    std::shared_ptr<CZadTimer> timer_;
};

// A ZAD-model device with connection strings and their channel texts.
std::shared_ptr<BASE_CUBE_RESOURCE> ZadDevice(const std::wstring &id, std::map<std::wstring, std::wstring> strings)
{
    auto d = std::make_shared<BASE_CUBE_RESOURCE>();
    d->oid = id;
    d->type = RT_CUBE;
    d->model = L"P15II"; // a panel model: the identifier names the family
    for (auto &[k, v] : strings)
        d->extra[k] = v;
    return d;
}

std::wstring BoxString(int port) { return L"127.0.0.1:" + std::to_wstring(port) + L"/type=S"; }
std::wstring RelayString(int port) { return L"127.0.0.1:" + std::to_wstring(port) + L"/type=M"; }


} // namespace

// ---------------------------------------------------------------- box client

TEST_F(ZadTcpFixture, ColourFramesCarryTheLevelsTheirSumAndCrc)
{
    ledsim::ZadBoxSim box;
    auto client = ConnectBox(box);
    ASSERT_EQ(client->SetRGBBR(100, 100, 50, 0), Result(0));
    ASSERT_EQ(client->SetRGBBR(50, 100, 100, 100), Result(0));
    ASSERT_TRUE(Eventually([&] { return box.ColourFrames().size() == 2; }));
    const auto frames = box.ColourFrames();
    EXPECT_EQ(frames[0][26], 255);
    EXPECT_EQ(frames[0][25], 127);
    EXPECT_EQ(frames[0][24], 0);
    EXPECT_EQ(frames[0][27], 0xE3);
    EXPECT_EQ(frames[1][24], 127);
    EXPECT_EQ(frames[1][25], 127);
    EXPECT_EQ(frames[1][26], 127);
    EXPECT_EQ(box.BadFrames(), 0);
    // The box reports the colour back.
    ASSERT_TRUE(Eventually([&] {
        std::uint8_t r = 0, g = 0, b = 0;
        client->ReportedColour(r, g, b);
        return r == 127 && g == 127 && b == 127;
    }));
}

TEST_F(ZadTcpFixture, AFrameIsRefusedWhileNotConnectedOrOffLine)
{
    int closedPort = 0;
    {
        ledsim::ZadBoxSim gone;
        closedPort = gone.Port();
    }
    auto lonely = std::make_shared<CZadClient>("127.0.0.1", nullptr, nullptr);
    lonely->Connect("127.0.0.1", closedPort);
    EXPECT_EQ(lonely->SetRGBBR(100, 100, 100, 100), Result(31));
    lonely->Close();

    ledsim::ZadBoxSim box;
    auto client = ConnectBox(box);
    g_offLine = true;
    EXPECT_EQ(client->SetRGBBR(100, 100, 100, 100), Result(31));
    g_offLine = false;
    EXPECT_EQ(client->SetRGBBR(100, 100, 100, 100), Result(0));
    ASSERT_TRUE(Eventually([&] { return box.ColourFrames().size() == 1; }));
}

TEST_F(ZadTcpFixture, OffLineABoxIsNotConnected)
{
    ledsim::ZadBoxSim box;
    auto client = std::make_shared<CZadClient>("127.0.0.1", nullptr, nullptr);
    g_offLine = true;
    client->Connect("127.0.0.1", box.Port());
    EXPECT_EQ(client->State(), kZadLost); // a connect would make it connecting at once
    client->ReconnectIfOpen();
    EXPECT_EQ(client->State(), kZadLost);
    g_offLine = false;
    client->ReconnectIfOpen();
    EXPECT_TRUE(Eventually([&] { return client->State() == kZadConnected; }));
    EXPECT_TRUE(Eventually([&] { return box.Device().Accepted() == 1; }));
    client->Close();
}

TEST_F(ZadTcpFixture, WholeFramesAreConsumedAndEchoRequestsAnswered)
{
    ledsim::ZadBoxSim box;
    auto client = ConnectBox(box);
    ZadBytes bytes = BuildZadColourFrame(100, 40, 50, 60);
    bytes.resize(600, 0);
    std::copy(bytes.begin(), bytes.begin() + 286, bytes.begin() + 286);
    auto *buffer = CVMemoryBuffer::Create(bytes.data(), bytes.size());
    EXPECT_EQ(client->OnReceive(buffer, nullptr), 572);
    buffer->Release();
    std::uint8_t r = 0, g = 0, b = 0;
    client->ReportedColour(r, g, b);
    EXPECT_EQ(r, 102);
    EXPECT_EQ(g, 127);
    EXPECT_EQ(b, 153);

    box.RequestEcho(1, 2, 3);
    ASSERT_TRUE(Eventually([&] { return box.GoodEchoes() == 1; }));
    EXPECT_EQ(box.BadFrames(), 0);
}

// ---------------------------------------------------------------- poll timer

TEST_F(ZadTcpFixture, EvenTicksTestOddTicksKeepAlive)
{
    ledsim::ZadBoxSim box;
    auto client = ConnectBox(box);
    ASSERT_EQ(timer_->ClientCount(), 1u);
    for (int tick = 0; tick < 6; ++tick) {
        timer_->OnTimer();
        EXPECT_EQ(timer_->AliveTests(), static_cast<std::uint32_t>(tick / 2 + 1)) << tick;
        const int keepAlives = (tick + 1) / 2;
        EXPECT_TRUE(Eventually([&] { return box.KeepAlives() == keepAlives; })) << tick;
    }
    EXPECT_EQ(box.KeepAlives(), 3);
}

TEST_F(ZadTcpFixture, ABoxThatDropsIsReconnectedOnTheNextTick)
{
    ledsim::ZadBoxSim box;
    auto client = ConnectBox(box);
    box.Device().DropConnections();
    ASSERT_TRUE(Eventually([&] { return client->State() == kZadLost; }));
    EXPECT_EQ(box.Device().Accepted(), 1);
    timer_->OnTimer();
    ASSERT_TRUE(Eventually([&] { return client->State() == kZadConnected; }));
    EXPECT_TRUE(Eventually([&] { return box.Device().Accepted() == 2; }));
    // A closed client is never reconnected.
    client->Close();
    EXPECT_EQ(timer_->ClientCount(), 0u);
}

TEST_F(ZadTcpFixture, AClientClosedAfterItDroppedIsNotReconnected)
{
    ledsim::ZadBoxSim box;
    auto client = ConnectBox(box);
    box.Device().DropConnections();
    // Lost: the client waits in the timer's reconnect list for the next tick.
    ASSERT_TRUE(Eventually([&] { return client->State() == kZadLost; }));
    client->Close();
    timer_->OnTimer();
    EXPECT_EQ(client->State(), kZadClosed); // a reconnect would make it connecting at once
    EXPECT_EQ(box.Device().Accepted(), 1);
}

TEST_F(ZadTcpFixture, ThePollTimerTicksOnceASecond)
{
    Waits().pollMs = 1000; // this test checks the poll itself
    StartZadTimers(SdkFrame::Get().Runtime());
    ledsim::ZadBoxSim box;
    auto client = ConnectBox(box);
    ASSERT_TRUE(Eventually([&] { return box.KeepAlives() >= 1; }));
    const auto first = Clock::now();
    ASSERT_TRUE(Eventually([&] { return box.KeepAlives() >= 2; }));
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
    EXPECT_GE(gap, 1800);
    client->Close();
}

TEST_F(ZadTcpFixture, WithoutThePollTimerAFailedConnectIsRetriedLater)
{
    SetZadTimersForTests(nullptr, SdkFrame::Get().Runtime());
    int port = 0;
    {
        ledsim::ZadBoxSim gone;
        port = gone.Port();
    }
    auto client = std::make_shared<CZadClient>("127.0.0.1", nullptr, nullptr);
    client->Connect("127.0.0.1", port);
    ASSERT_TRUE(Eventually([&] { return client->State() == kZadLost; }));
    devtest::TcpDevice back(port);
    ASSERT_TRUE(back.Listening());
    ASSERT_TRUE(Eventually([&] { return client->State() == kZadConnected; }));
    // The client may see its connection before the device's thread counts
    // the accept.
    EXPECT_TRUE(Eventually([&] { return back.Accepted() >= 1; }));
    client->Close();
}

// ---------------------------------------------------------------- power relay

TEST_F(ZadTcpFixture, PowerOnSendsTheModbusFrame)
{
    ledsim::ZadRelaySim relay;
    auto power = std::make_shared<CZadPowerClient>("127.0.0.1", nullptr);
    power->Connect("127.0.0.1", relay.Port());
    ASSERT_TRUE(Eventually([&] { return power->State() == kZadConnected; }));
    EXPECT_EQ(power->PowerOn(1), Result(0));
    ASSERT_TRUE(relay.Device().WaitBytes(8, 5000));
    EXPECT_EQ(relay.Device().Received(), (devtest::Bytes{0x01, 0x05, 0x00, 0x10, 0xFF, 0x00, 0x8D, 0xFF}));
    EXPECT_EQ(power->PowerOff(2), Result(0));
    ASSERT_TRUE(Eventually([&] { return relay.Switches().size() == 2; }));
    EXPECT_EQ(relay.Switches()[1], (std::pair<std::uint8_t, bool>{2, false}));
    power->Close();
}

TEST_F(ZadTcpFixture, ARelayThatDropsIsConnectedAgainLater)
{
    ledsim::ZadRelaySim relay;
    auto power = std::make_shared<CZadPowerClient>("127.0.0.1", nullptr);
    power->Connect("127.0.0.1", relay.Port());
    ASSERT_TRUE(Eventually([&] { return power->State() == kZadConnected; }));
    // The client is connected once the kernel has taken the connection; the
    // simulator may accept it later, and a drop before that drops nothing.
    ASSERT_TRUE(Eventually([&] { return relay.Device().OpenConnections() == 1; }));
    relay.Device().DropConnections();
    // The retry timer connects it again (no poll timer is involved).
    ASSERT_TRUE(Eventually([&] { return relay.Device().Accepted() == 2; }));
    ASSERT_TRUE(Eventually([&] { return power->State() == kZadConnected; }));
    EXPECT_EQ(power->PowerOn(4), Result(0));
    ASSERT_TRUE(Eventually([&] { return relay.Switches().size() == 1; }));
    EXPECT_EQ(relay.Switches()[0], (std::pair<std::uint8_t, bool>{4, true}));
    power->Close();
}

TEST_F(ZadTcpFixture, ARelayThatIsNotConnectedGetsNothing)
{
    int port = 0;
    {
        ledsim::ZadRelaySim gone;
        port = gone.Port();
    }
    auto power = std::make_shared<CZadPowerClient>("127.0.0.1", nullptr);
    power->Connect("127.0.0.1", port);
    EXPECT_EQ(power->PowerOff(1), Result(31));
    EXPECT_EQ(power->PowerOn(1), Result(31));
    power->Close();
}

// A listener whose accept queue is full: a connect to it stays pending
// (the kernel drops its SYNs) for as long as the listener lives.
class StalledListener {
public:
    StalledListener()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(listen_, 0) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // One connection fills a queue of length 0.
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(filler_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            port_ = 0;
    }
    ~StalledListener()
    {
        ::close(filler_);
        ::close(listen_);
    }
    int Port() const { return port_; }

private:
    int listen_ = -1, filler_ = -1, port_ = 0;
};

TEST_F(ZadTcpFixture, ARelayStillConnectingGetsNothing)
{
    StalledListener stalled;
    ASSERT_NE(stalled.Port(), 0);
    auto power = std::make_shared<CZadPowerClient>("127.0.0.1", nullptr);
    power->Connect("127.0.0.1", stalled.Port());
    ASSERT_EQ(power->State(), kZadConnecting);
    EXPECT_EQ(power->PowerOn(1), Result(31));
    EXPECT_EQ(power->PowerOff(1), Result(31));
    power->Close();
}

TEST_F(ZadTcpFixture, TheRelaysRepliesAreConsumedWhole)
{
    auto power = std::make_shared<CZadPowerClient>("127.0.0.1", nullptr);
    auto feed = [&](const devtest::Bytes &bytes) {
        auto *b = CVMemoryBuffer::Create(bytes.data(), bytes.size());
        const int taken = power->OnReceive(b, nullptr);
        b->Release();
        return taken;
    };
    // An echo of "on" and the first bytes of the next one.
    EXPECT_EQ(feed({0x00, 0x05, 0x00, 0x10, 0xFF, 0x00, 0x8C, 0x2F, 0x00, 0x05, 0x00}), 8);
    EXPECT_TRUE(power->OnAcknowledged());
    // A read-coils reply sets the status and takes everything.
    EXPECT_EQ(feed({0x00, 0x01, 0x01, 0x03, 0x00, 0x00, 0x11}), 7);
    EXPECT_EQ(power->RelayStatus(), 3);
    EXPECT_FALSE(power->OnAcknowledged());
    // An unknown function code cannot be framed: the whole buffer goes.
    EXPECT_EQ(feed({0x01, 0x2B, 0x0E, 0x01, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x05, 0x00, 0x10, 0x00}), 14);
}

TEST_F(ZadTcpFixture, UnknownFunctionCodesFromTheRelayDoNotPileUp)
{
    ledsim::ZadRelaySim relay;
    auto power = std::make_shared<CZadPowerClient>("127.0.0.1", nullptr);
    power->Connect("127.0.0.1", relay.Port());
    ASSERT_TRUE(Eventually([&] { return power->State() == kZadConnected; }));
    relay.SendUnknownFunction();
    // Bytes left behind would stand in front of every later reply; replies
    // keep coming until one is read.
    ASSERT_TRUE(Eventually([&] {
        relay.SendReadCoilsReply(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return power->RelayStatus() == 4;
    }));
    power->Close();
}

// ---------------------------------------------------------------- the LED manager's ZAD devices

TEST_F(ZadTcpFixture, TwoDevicesShareOneBoxConnectionOwnedByTheFirst)
{
    ledsim::ZadBoxSim box;
    auto &m = CLEDManager::GetInstance();
    auto first = ZadDevice(L"LED-W5-A", {{BoxString(box.Port()), L""}});
    auto second = ZadDevice(L"LED-W5-B", {{BoxString(box.Port()), L""}});
    ASSERT_TRUE(m.UpdateZadConnections({first, second}));
    ASSERT_TRUE(Eventually([&] { return box.Device().OpenConnections() == 1; }));
    auto client = m.ZadBoxOf(L"127.0.0.1");
    ASSERT_TRUE(client);
    EXPECT_EQ(client->DeviceId(), L"LED-W5-A");
    ASSERT_TRUE(m.RemoveZadConnections({first}));
    EXPECT_FALSE(m.ZadBoxOf(L"127.0.0.1"));
    ASSERT_TRUE(Eventually([&] { return box.Device().OpenConnections() == 0; }));
    EXPECT_EQ(box.Device().Accepted(), 1);
    EXPECT_FALSE(m.UpdateZadConnections({}));
}

TEST_F(ZadTcpFixture, TheIdentifierNotTheModelNamesAZadDevice)
{
    struct Case {
        const wchar_t *id, *model;
        bool opens;
    };
    const Case cases[] = {
        {L"LED-W5-1", L"P15II", true},
        {L"cube-led-y6-2", L"P12II", true}, // the family ignores case
        {L"DEV-3", L"LED-W5", false},       // a ZAD model alone is no ZAD device
        {L"DEV-4", L"P15II", false},
        {L"LED-Y4-5", L"P15II", true},      // and the USB manager starts
    };
    auto &m = CLEDManager::GetInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id);
        ledsim::ZadBoxSim box;
        auto device = ZadDevice(c.id, {{BoxString(box.Port()), L""}});
        device->model = c.model;
        ASSERT_TRUE(m.UpdateZadConnections({device}));
        EXPECT_EQ(static_cast<bool>(m.ZadBoxOf(L"127.0.0.1")), c.opens);
        if (c.opens) {
            EXPECT_TRUE(Eventually([&] { return box.Device().Accepted() == 1; }));
        }
        EXPECT_TRUE(m.RemoveZadConnections({device}));
        EXPECT_FALSE(m.ZadBoxOf(L"127.0.0.1"));
        if (!c.opens) {
            EXPECT_EQ(box.Device().Accepted(), 0);
        }
        EXPECT_EQ(CLEDUsbManager::GetInstance().PollerRunning(), std::wstring(c.id).find(L"Y4") != std::wstring::npos);
        CLEDUsbManager::GetInstance().Stop();
    }
}

TEST_F(ZadTcpFixture, ADeviceWithoutStringsClosesTheOnlyConnectionNotOneOfTwo)
{
    ledsim::ZadBoxSim a, b;
    auto &m = CLEDManager::GetInstance();
    auto first = ZadDevice(L"LED-W5-A", {{BoxString(a.Port()), L""}});
    auto bare = ZadDevice(L"LED-W5-X", {});
    // Two connections: a device without strings leaves both.
    ASSERT_TRUE(m.UpdateZadConnections(
        {first, ZadDevice(L"LED-W5-B", {{L"localhost:" + std::to_wstring(b.Port()) + L"/type=S", L""}})}));
    ASSERT_TRUE(m.UpdateZadConnections({bare}));
    EXPECT_TRUE(m.ZadBoxOf(L"127.0.0.1"));
    EXPECT_TRUE(m.ZadBoxOf(L"localhost"));
    // One connection (the other's device deleted, its identifier in another
    // case): the same update closes it.
    ASSERT_TRUE(m.RemoveZadConnections({ZadDevice(L"led-w5-b", {})}));
    EXPECT_FALSE(m.ZadBoxOf(L"localhost"));
    ASSERT_TRUE(m.ZadBoxOf(L"127.0.0.1"));
    ASSERT_TRUE(Eventually([&] { return a.Device().OpenConnections() == 1; }));
    ASSERT_TRUE(m.UpdateZadConnections({bare}));
    EXPECT_FALSE(m.ZadBoxOf(L"127.0.0.1"));
    EXPECT_TRUE(Eventually([&] { return a.Device().OpenConnections() == 0; }));
}

TEST_F(ZadTcpFixture, AChangedHostReplacesTheConnectionAndPortZeroMeansSeven)
{
    ledsim::ZadBoxSim a, b;
    auto &m = CLEDManager::GetInstance();
    ASSERT_TRUE(m.UpdateZadConnections({ZadDevice(L"LED-W5-A", {{BoxString(a.Port()), L""}})}));
    ASSERT_TRUE(Eventually([&] { return a.Device().OpenConnections() == 1; }));
    // The same device now names another host (localhost): the old one goes.
    ASSERT_TRUE(m.UpdateZadConnections(
        {ZadDevice(L"LED-W5-A", {{L"localhost:" + std::to_wstring(b.Port()) + L"/type=S", L""}})}));
    EXPECT_FALSE(m.ZadBoxOf(L"127.0.0.1"));
    ASSERT_TRUE(m.ZadBoxOf(L"localhost"));
    ASSERT_TRUE(Eventually([&] { return a.Device().OpenConnections() == 0; }));

    ASSERT_TRUE(m.UpdateZadConnections({ZadDevice(L"LED-W5-P", {{L"127.0.0.9:0/type=M", L"1"}})}));
    auto power = m.ZadPowerOf(L"127.0.0.9");
    ASSERT_TRUE(power);
    EXPECT_EQ(power->Port(), 7);
    // A string without a port opens nothing.
    ASSERT_TRUE(m.UpdateZadConnections({ZadDevice(L"LED-W5-Q", {{L"127.0.0.8/type=M", L"1"}})}));
    EXPECT_FALSE(m.ZadPowerOf(L"127.0.0.8"));
}

TEST_F(ZadTcpFixture, PortsOfConnectionStrings)
{
    EXPECT_EQ(ParseZadPort(L"10.0.0.1:5000/type=S"), 5000);
    EXPECT_EQ(ParseZadPort(L"ZAD://10.0.0.1:5000/type=S"), 5000);
    EXPECT_EQ(ParseZadPort(L"10.0.0.1:0/type=M"), 0);
    EXPECT_EQ(ParseZadPort(L"10.0.0.1/type=M:5"), -1);
    EXPECT_EQ(ParseZadPort(L"10.0.0.1:/type=M"), -1);
    EXPECT_EQ(ParseZadPort(L"10.0.0.1:99999/type=M"), -1);
}

TEST_F(ZadTcpFixture, SetRgbbrSendsBrightnessFirstTwiceAndRefusesLevelsOutOfRange)
{
    ledsim::ZadBoxSim box;
    auto &m = CLEDManager::GetInstance();
    auto device = ZadDevice(L"LED-W5-A", {{BoxString(box.Port()), L""}});
    ASSERT_TRUE(m.UpdateZadConnections({device}));
    ASSERT_TRUE(Eventually([&] { return m.ZadBoxOf(L"127.0.0.1")->State() == kZadConnected; }));
    std::list<OpStatTree> results;
    EXPECT_EQ(m.SetZadBoxOption({Opt(L"SetRGBBR", L"10,20,30,40")}, *device, results), Result(0));
    ASSERT_TRUE(Eventually([&] { return box.ColourFrames().size() == 2; }));
    for (const auto &f : box.ColourFrames()) {
        // Gains 10, 20, 30 at brightness 40.
        EXPECT_EQ(f[26], 10 * 40 * 255 / 10000);
        EXPECT_EQ(f[25], 20 * 40 * 255 / 10000);
        EXPECT_EQ(f[24], 30 * 40 * 255 / 10000);
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().oid, L"LED-W5-A");
    EXPECT_EQ(results.front().type, RT_CUBE);

    for (const wchar_t *bad : {L"10,20,30,101", L"-1,20,30,40", L"10,20"}) {
        EXPECT_EQ(m.SetZadBoxOption({Opt(L"SetRGBBR", bad)}, *device, results), Result(1)) << bad;
        ASSERT_EQ(results.front().subroutine.size(), 1u);
        EXPECT_EQ(results.front().subroutine.front().oid, L"127.0.0.1");
    }
    EXPECT_EQ(box.ColourFrames().size(), 2u);

    // Without a box string the call answers 29; a host without connection too.
    auto bare = ZadDevice(L"LED-W5-B", {{RelayString(1), L""}});
    EXPECT_EQ(m.SetZadBoxOption({Opt(L"SetRGBBR", L"1,2,3,4")}, *bare, results), Result(29));
    auto unknown = ZadDevice(L"LED-W5-C", {{BoxString(1).replace(0, 9, L"127.0.0.5"), L""}});
    EXPECT_EQ(m.SetZadBoxOption({Opt(L"SetRGBBR", L"1,2,3,4")}, *unknown, results), Result(29));
}

TEST_F(ZadTcpFixture, CubePowerSwitchesEachChannelAndStopsAtTheFirstFailure)
{
    ledsim::ZadRelaySim relay;
    auto &m = CLEDManager::GetInstance();
    auto device = ZadDevice(L"LED-W5-P", {{RelayString(relay.Port()), L"1/3"}});
    ASSERT_TRUE(m.UpdateZadConnections({device}));
    ASSERT_TRUE(Eventually([&] { return m.ZadPowerOf(L"127.0.0.1")->State() == kZadConnected; }));
    std::list<OpStatTree> results;
    EXPECT_EQ(m.SetZadBoxOption({Opt(L"CubePower", L"ON")}, *device, results), Result(0));
    ASSERT_TRUE(Eventually([&] { return relay.Switches().size() == 2; }));
    EXPECT_EQ(relay.Switches()[0], (std::pair<std::uint8_t, bool>{1, true}));
    EXPECT_EQ(relay.Switches()[1], (std::pair<std::uint8_t, bool>{3, true}));
    EXPECT_EQ(m.SetZadBoxOption({Opt(L"CubePower", L"on")}, *device, results), Result(0)); // not ON: nothing
    EXPECT_EQ(relay.Switches().size(), 2u);

    // The relay goes away: channel 1 fails, channel 3 is recorded failed
    // unsent with channel 1's result; a third channel after it with 1 (one
    // that was tried would carry 31 too).
    relay.Device().Stop();
    ASSERT_TRUE(Eventually([&] { return m.ZadPowerOf(L"127.0.0.1")->State() != kZadConnected; }));
    for (const auto &[channels, expected] : std::vector<std::pair<std::wstring, std::vector<TVKRESULT>>>{
             {L"1/3", {Result(31), Result(31)}}, {L"1/3/5", {Result(31), Result(31), Result(1)}}}) {
        auto three = ZadDevice(L"LED-W5-P", {{RelayString(relay.Port()), channels}});
        EXPECT_EQ(m.SetZadBoxOption({Opt(L"CubePower", L"OFF")}, *three, results), Result(1));
        ASSERT_EQ(results.size(), 1u);
        std::vector<TVKRESULT> seen;
        for (const auto &child : results.front().subroutine) {
            seen.push_back(child.status);
            EXPECT_EQ(child.oid, L"127.0.0.1");
        }
        EXPECT_EQ(seen, expected) << ::testing::PrintToString(channels);
    }
    EXPECT_EQ(relay.Switches().size(), 2u);
}

TEST_F(ZadTcpFixture, ReadingRgbbrAnswersZeroWithoutAsking)
{
    ledsim::ZadBoxSim box;
    auto &m = CLEDManager::GetInstance();
    auto device = ZadDevice(L"LED-W5-A", {{BoxString(box.Port()), L""}});
    std::list<DEVICE_OPTION_RESULT> values;
    std::list<OpStatTree> results;
    EXPECT_EQ(m.GetZadBoxOption({L"GetRGBBR"}, *device, values, results), Result(0));
    EXPECT_TRUE(values.empty()); // no connection yet: no answer
    ASSERT_TRUE(m.UpdateZadConnections({device}));
    EXPECT_EQ(m.GetZadBoxOption({L"GetRGBBR", L"Other"}, *device, values, results), Result(0));
    ASSERT_EQ(values.size(), 1u);
    ASSERT_EQ(values.front().option.size(), 1u);
    EXPECT_EQ(values.front().option.front().value, L"0");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().subroutine.size(), 2u);
}

TEST_F(ZadTcpFixture, ModeFileItemsWithoutANumberReadMinusOne)
{
    std::ofstream(ColorTemperatureModeFilePath())
        << "<VData><item strModeType=\"6500K\" R=\"255\" B=\"200\"/><item R=\"1\" G=\"2\" B=\"3\"/></VData>";
    CLEDManager::GetInstance().ReloadColorTemperatureModes();
    const auto modes = CLEDManager::GetInstance().ColorTemperatureModes();
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].name, L"6500K");
    EXPECT_EQ(modes[0].red, 255);
    EXPECT_EQ(modes[0].green, -1);
    EXPECT_EQ(modes[0].blue, 200);
    EXPECT_EQ(modes[1].name, L"");
    EXPECT_EQ(modes[1].green, 2);
    std::filesystem::remove(ColorTemperatureModeFilePath());
    CLEDManager::GetInstance().ReloadColorTemperatureModes();
    EXPECT_TRUE(CLEDManager::GetInstance().ColorTemperatureModes().empty());
}
