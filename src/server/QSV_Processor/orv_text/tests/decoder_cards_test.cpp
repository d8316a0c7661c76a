// The decoder cards of QSV_Orv600Processor: the settings of
// "ServiceMgrConfig.xml", the card clients, "SET_MORE" and the device-record
// refresh. The second card listens on the fixed port 1000, so the tests that
// build the cards run inside a user and network namespace of their own.
#include "orv_fixture.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_OrvText/DecoderCards.h>

#include "service_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>

namespace {

using namespace orvtest;

constexpr PROC_RESULT kNotSupported = MakeDriverResult(0x80000000u);

enum class Netns { Inside, Done, Unavailable };

// Inside the namespace run: brings loopback up and answers Inside. Otherwise
// runs this very test again inside a user and network namespace of its own,
// checks that it passed and answers Done (or Unavailable where no namespace
// can be made).
Netns RunInOwnNetns()
{
    if (std::getenv("QSV_TEST_IN_NETNS")) {
        EXPECT_EQ(std::system("ip link set lo up"), 0);
        return Netns::Inside;
    }
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0)
        return Netns::Unavailable;
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto out = std::filesystem::temp_directory_path() /
                     ("orv_netns_" + std::to_string(::getpid()) + "_" + info->name() + ".log");
    const std::string cmd = "QSV_TEST_IN_NETNS=1 unshare -rn '" + self + "' --gtest_filter=" + info->test_suite_name() +
                            "." + info->name() + " >'" + out.string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(out);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;
    return Netns::Done;
}

#define IN_OWN_NETNS()                                                                                                 \
    switch (RunInOwnNetns()) {                                                                                         \
    case Netns::Inside: break;                                                                                         \
    case Netns::Done: return;                                                                                          \
    case Netns::Unavailable: GTEST_SKIP() << "network namespaces are not available here";                              \
    }

// The processor's first IP-video input is slot 9.
orvsim::Config CardsAtNine()
{
    orvsim::Config c;
    c.inputs = {{1, "DVI-I"}, {9, "NET_E"}, {10, "NET_E"}, {12, "SDI"}};
    return c;
}

class DecoderCards : public Orv600 {
public:
    DecoderCards() : Orv600(CardsAtNine()) {}

protected:
    void SetUp() override
    {
        Orv600::SetUp();
        // The drivers read their settings where the master reads its own
        // (its export GetHostConfigDir names the service folder).
        m_serviceDirBefore = qsv::ServiceDir();
        qsv::SetServiceDir(dir.path().wstring());
    }
    void TearDown() override
    {
        Orv600::TearDown();
        qsv::SetServiceDir(m_serviceDirBefore);
    }
    std::wstring m_serviceDirBefore;
    void WriteSettings(const std::string &ip1, const std::string &ip2, const std::string &port)
    {
        std::ofstream(dir.path() / "ServiceMgrConfig.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<result><config>\n"
               "  <item oid=\"DECODER_CARD_IP1\" value=\"" +
                   ip1 +
                   "\"/>\n"
                   "  <item oid=\"DECODER_CARD_IP2\" value=\"" +
                   ip2 +
                   "\"/>\n"
                   "  <item oid=\"DECODER_CARD_PORT\" value=\"" +
                   port +
                   "\"/>\n"
                   "</config></result>\n";
    }
    PROC_RESULT SetMore(const std::wstring &channel, const std::wstring &url)
    {
        const std::wstring key = L"p1";
        PROC_PARAM_MAP params{{L"--ipcParm", L""}, {L"channel", channel}, {L"urlIndex", L"0"}, {L"url", url}};
        return Api().DllSetMore(&key, &params);
    }
    // The processor's own client, once online.
    std::shared_ptr<orv::COrvTcpClient> OnlineClient()
    {
        auto client = std::make_shared<orv::COrvTcpClient>();
        client->Connect("127.0.0.1", sim.Port());
        WaitFor([&] { return client->IsOnline(); });
        return client;
    }
    // A device record whose only input is an IP-video card at `slot`.
    static orv::CDecoderCards::AbilityQuery IpVideoAt(int slot)
    {
        return [slot](DeviceAbility &ability) {
            CARD_INFO card;
            card.slot = static_cast<uint16_t>(slot);
            card.signalOutputs.insert(uint32_t(Str2SignalOutput(L"IPVIDEO")));
            ability.inputs.push_back(card);
            return kOk;
        };
    }
    // "SET_MORE" once the card's client is up: the simulator accepts before
    // the client hears of it, and a client still connecting sends nothing
    // (4101). A refused try leaves nothing at the card that counts.
    PROC_RESULT SetMoreWhenUp(const std::wstring &channel, const std::wstring &url, orvsim::Simulator &card)
    {
        PROC_RESULT result = kNotSupported;
        for (int i = 0; i < 100; ++i) {
            result = SetMore(channel, url);
            if (result != MakeDriverResult(orv::kStatusNotSent))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            card.ClearCommands();
        }
        return result;
    }
    bool CardGot(orvsim::Simulator &card, const std::vector<std::string> &expected)
    {
        return WaitFor([&] { return card.Commands() == expected; }, 3000);
    }
};

// Both cards up: channels 9 and 10 go to the first card, 11 and 12 to the
// second on port 1000; other channels are refused.
TEST_F(DecoderCards, SetMoreSendsTheUrlThenTheModesToTheCardOfTheChannel)
{
    IN_OWN_NETNS();
    orvsim::Simulator first, second;
    ASSERT_TRUE(first.Start() && second.Start(orv::kSecondCardPort));
    WriteSettings("127.0.0.1", "127.0.0.1", std::to_string(first.Port()));
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    ASSERT_TRUE(WaitFor([&] { return first.Sessions() == 1 && second.Sessions() == 1; }));

    ASSERT_EQ(SetMoreWhenUp(L"10", L"rtsp://u:p@cam/1", first), kOk);
    EXPECT_TRUE(
        CardGot(first, {"<surl,1,0,rtsp://u:p@cam/1>", "<surl,1,0,rtsp://u:p@cam/1>", "<smod,0,1>", "<smod,1,1>"}));
    EXPECT_EQ(first.StreamUrls()[1], "rtsp://u:p@cam/1");
    EXPECT_EQ(first.StreamModes(), (std::set<int>{0, 1}));

    ASSERT_EQ(SetMoreWhenUp(L"11", L"rtsp://cam/2", second), kOk);
    EXPECT_TRUE(CardGot(second, {"<surl,0,0,rtsp://cam/2>", "<surl,0,0,rtsp://cam/2>", "<smod,0,1>", "<smod,1,1>"}));

    first.ClearCommands();
    second.ClearCommands();
    EXPECT_EQ(SetMore(L"13", L"rtsp://cam/3"), kNotSupported);
    EXPECT_EQ(SetMore(L"8", L"rtsp://cam/3"), kNotSupported);
    // Without "--ipcParm" nothing is done.
    const std::wstring key = L"p1";
    PROC_PARAM_MAP bare{{L"channel", L"9"}, {L"url", L"rtsp://cam/4"}};
    EXPECT_EQ(Api().DllSetMore(&key, &bare), kNotSupported);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(first.Commands().empty());
    EXPECT_TRUE(second.Commands().empty());
    // The device record is fresh: "SET_MORE" did not query the ability again.
    int vinf = 0;
    for (const auto &c : sim.Commands())
        vinf += c == "<vinf>";
    EXPECT_EQ(vinf, 1);
}

// DECODER_CARD_PORT names the first card's port only.
TEST_F(DecoderCards, SecondCardIsAlwaysOnPort1000)
{
    IN_OWN_NETNS();
    orvsim::Simulator first, second;
    ASSERT_TRUE(first.Start() && second.Start(orv::kSecondCardPort));
    WriteSettings("127.0.0.1", "127.0.0.1", std::to_string(first.Port()));
    auto client = OnlineClient();
    ASSERT_TRUE(client->IsOnline());
    orv::CDecoderCards cards(IpVideoAt(5));
    cards.SetLink(client);
    cards.CreateIpcTcpClients();
    ASSERT_TRUE(WaitFor([&] { return first.Sessions() == 1 && second.Sessions() == 1; }));
    const auto a = cards.CardClient(5), b = cards.CardClient(7);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(cards.CardClient(6), a);
    EXPECT_EQ(cards.CardClient(8), b);
    EXPECT_NE(a, b);
    EXPECT_FALSE(cards.CardClient(9));
    // A second call builds no second pair.
    cards.CreateIpcTcpClients();
    EXPECT_EQ(cards.CardClient(5), a);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(first.Sessions(), 1u);
    EXPECT_EQ(second.Sessions(), 1u);
    client->Close();
}

// A "SET_MORE" before the cards exist leaves the card map as it was: once the
// settings are complete the cards are still built.
TEST_F(DecoderCards, SetMoreWithoutCardsDoesNotBlockTheirCreation)
{
    IN_OWN_NETNS();
    orvsim::Simulator first, second;
    ASSERT_TRUE(first.Start() && second.Start(orv::kSecondCardPort));
    WriteSettings("127.0.0.1", "0.0.0.0", std::to_string(first.Port()));
    auto client = OnlineClient();
    ASSERT_TRUE(client->IsOnline());
    orv::CDecoderCards cards(IpVideoAt(5));
    cards.SetLink(client);
    cards.CreateIpcTcpClients();
    PROC_PARAM_MAP params{{L"--ipcParm", L""}, {L"channel", L"5"}, {L"url", L"rtsp://cam/1"}};
    EXPECT_EQ(cards.SetMore(params), kNotSupported);
    EXPECT_FALSE(cards.CardClient(5));
    WriteSettings("127.0.0.1", "127.0.0.1", std::to_string(first.Port()));
    cards.CreateIpcTcpClients();
    ASSERT_TRUE(cards.CardClient(5));
    ASSERT_TRUE(WaitFor([&] { return cards.CardClient(5)->IsOnline(); }));
    EXPECT_EQ(cards.SetMore(params), kOk);
    EXPECT_TRUE(CardGot(first, {"<surl,0,0,rtsp://cam/1>", "<surl,0,0,rtsp://cam/1>", "<smod,0,1>", "<smod,1,1>"}));
    client->Close();
}

// Incomplete settings: the info line, no clients, and "SET_MORE" refused.
// No card is reached, so this runs without a namespace.
TEST_F(DecoderCards, IncompleteSettingsBuildNoCards)
{
    const std::filesystem::path logDir = dir.path() / "log";
    std::filesystem::create_directories(logDir);
    LogHelper::GetInstance()->Initialize(logDir.wstring(), false);
    WriteSettings("127.0.0.1", "0.0.0.0", "2000");
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    EXPECT_EQ(SetMore(L"9", L"rtsp://cam/1"), kNotSupported);
    LogHelper::GetInstance()->UnInitialize();
    std::ifstream in(logDir / "plexa_log.log");
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("The Orv600t decoder card is not set."), std::string::npos) << log;
}

// Settings that name no card build no clients (no card is reached).
TEST_F(DecoderCards, EachIncompleteSettingBuildsNoClients)
{
    auto client = OnlineClient();
    ASSERT_TRUE(client->IsOnline());
    const std::vector<std::array<std::string, 3>> cases = {
        {"", "127.0.0.1", "2000"},        {"0.0.0.0", "127.0.0.1", "2000"},    {"127.0.0.1", "", "2000"},
        {"127.0.0.1", "0.0.0.0", "2000"}, {"127.0.0.1", "127.0.0.1", ""},      {"127.0.0.1", "127.0.0.1", "0"},
        {"127.0.0.1", "127.0.0.1", "x"},  {"127.0.0.1", "127.0.0.1", "70000"},
    };
    for (const auto &c : cases) {
        WriteSettings(c[0], c[1], c[2]);
        int queries = 0;
        orv::CDecoderCards cards([&](DeviceAbility &) {
            ++queries;
            return kOk;
        });
        cards.SetLink(client);
        cards.CreateIpcTcpClients();
        EXPECT_EQ(queries, 0) << c[0] << " " << c[1] << " " << c[2];
    }
    client->Close();
}

// A url that would end or split the command is refused before anything is sent.
TEST_F(DecoderCards, UrlThatWouldBreakTheCommandIsRefused)
{
    WriteSettings("127.0.0.1", "0.0.0.0", "2000");
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    for (const wchar_t *url : {L"rtsp://cam/1><rset,0", L"rtsp://cam/1,x", L"rtsp://cam\r\n"})
        EXPECT_EQ(SetMore(L"9", url), MakeDriverResult(orv::kStatusErrReply));
}

// The device record is read again only when it holds no input card or the
// previous refresh of the driver is more than 30 s ago (or in the future).
TEST(DecoderCardsRecord, RefreshFollowsTheThirtySecondRule)
{
    int64_t now = 1'000'000;
    int queries = 0;
    bool withCards = false;
    orv::CDecoderCards cards(
        [&](DeviceAbility &ability) {
            ++queries;
            if (withCards) {
                CARD_INFO plain, ip;
                plain.slot = 1;
                plain.signalOutputs.insert(uint32_t(Str2SignalOutput(L"Dual-Link")));
                ip.slot = 9;
                ip.signalOutputs.insert(uint32_t(Str2SignalOutput(L"IPVIDEO")));
                ability.inputs = {plain, ip};
            }
            return kOk;
        },
        [&] { return now; });
    EXPECT_EQ(cards.GetFirstNetChannel(true), -1); // no cards: -1
    EXPECT_EQ(queries, 1);
    now += 5;
    withCards = true;
    EXPECT_EQ(cards.GetFirstNetChannel(true), 9); // the empty record is read again
    EXPECT_EQ(queries, 2);
    now += 30;
    cards.Refresh(); // exactly 30 s: kept
    EXPECT_EQ(queries, 2);
    now += 31;
    cards.Refresh();
    EXPECT_EQ(queries, 3);
    now -= 100; // clock set back
    cards.Refresh();
    EXPECT_EQ(queries, 4);
    EXPECT_EQ(cards.GetFirstNetChannel(false), 9);
    EXPECT_EQ(queries, 4);
}

} // namespace
