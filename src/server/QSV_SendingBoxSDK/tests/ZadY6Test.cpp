// The ZAD Y6 boxes over UDP port 9099: the request client, discovery on
// every local network, option reading and option setting, against simulated
// boxes inside a namespace LAN of two networks (the fixed port never touches
// the machine's own namespace).
#include "LanFixture.h"
#include "LedXml.h"
#include "ZadY6Manager.h"
#include "ZadY6Sim.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ledsdk;
using ledtest::Opt;
using Clock = std::chrono::steady_clock;

namespace {

std::mutex g_storedMu;
std::wstring g_storedSenders;
bool g_hasStore = true;

// Takes the place of the host's settings lookup while a test runs. It answers code 0 for every
// category and key, with empty text for anything but the sender list, so a missing setting shows
// as empty text and not as a failed call.
TVKRESULT StoredSenders(const std::wstring &category, const std::wstring &key, std::wstring &value)
{
    std::lock_guard lock(g_storedMu);
    value = (category == kZadSenderListCategory && key == kZadSenderListKey) ? g_storedSenders : L"";
    return Result(0);
}

// Sets what StoredSenders hands out next. No items gives empty text, not a document without items:
// the manager answers 49 for the first, and 52 for a list that holds only other walls' senders.
void SetStoredSenders(const std::wstring &items)
{
    std::lock_guard lock(g_storedMu);
    g_storedSenders = items.empty() ? L"" : L"<VResource version=\"1\"><data>" + items + L"</data></VResource>";
}

// Builds one item of the stored list. The values go in unescaped, so they must hold no quote,
// ampersand or angle bracket.
std::wstring Sender(const std::string &ip, int mode, const std::wstring &wall)
{
    return L"<item senderIP=\"" + ledtest::W(ip) + L"\" nMSMode=\"" + std::to_wstring(mode) + L"\" WallID=\"" + wall +
           L"\"/>";
}

// Builds the float from four bytes, lowest first, whatever the byte order of the machine: 00 00 00
// 3F gives 0x3F000000, which is 0.5. The index is not checked, so the caller must know that the
// datagram holds at least at + 4 bytes.
float FloatAt(const std::vector<std::uint8_t> &b, std::size_t at)
{
    std::uint32_t raw = 0;
    for (int i = 0; i < 4; ++i)
        raw |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return std::bit_cast<float>(raw);
}

// The steady clock keeps a change of the system time out of the measured waits. The cast cuts off
// the fraction, so 1899.9 ms reads as 1899 and fails a lower bound of 1900.
long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

std::string Net(int net, int host) { return nettest::NamespaceLan::DevIp(net, host); }
// The prefix is written out here and has to agree with the addresses that NamespaceLan gives
// through Net.
std::string Bcast(int net) { return "10.77." + std::to_string(net) + ".255"; }

// Puts the simulated boxes on one side of the LAN and the library on the other. The namespaces are
// shared by the whole suite, while the simulator, the host folder, the SDK frame and the manager's
// state are set up again for each test. A test adds its boxes first, then calls the manager
// through Get, Set or Discover, or runs its own code through InLib.
class ZadY6Fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lan_ = std::make_unique<nettest::NamespaceLan>(2, 4); }
    static void TearDownTestSuite() { lan_.reset(); }

    void SetUp() override
    {
        // A skip leaves SetUp here. The test body does not run then, but TearDown still does.
        if (!lan_->ok())
            GTEST_SKIP() << "network namespaces cannot be made here (needs root and the ip tool)";
        // The folder is made before Initialize and released after Uninitialize, so it is there for
        // as long as the frame is up.
        host_ = std::make_unique<ledtest::HostFolder>("");
        ASSERT_EQ(SdkFrame::Get().Initialize(), Result(0));
        SdkFrame::Get().ReplaceHostFunctions(nullptr, &StoredSenders);
        SetStoredSenders(L"");
        // The manager is a singleton that remembers discovered boxes and modes. Without this
        // reset, a brightness set could go to the boxes of an earlier test and not look at the
        // stored list.
        CLEDY6UDPManager::GetInstance().ResetForTests();
        Waits().answerMs = 300; // only the tests of the waits restore the real ones
        Waits().masterSlaveMs = 50;
        sim_ = std::make_unique<ledsim::ZadY6Sim>();
    }
    void TearDown() override
    {
        // The simulator is null when SetUp was left early, by the skip or by a failed Initialize.
        if (sim_)
            sim_->Stop();
        sim_.reset();
        CLEDY6UDPManager::GetInstance().ResetForTests();
        SdkFrame::Get().ReplaceHostFunctions(nullptr, nullptr);
        SdkFrame::Get().Uninitialize();
        host_.reset();
        // The waits outlive the fixture, so the shortened values must not stay behind for tests
        // that run later in the same process.
        Waits().answerMs = 2000;
        Waits().masterSlaveMs = 2000;
    }

    // Adds the boxes and starts the simulator from within the boxes' namespace, because a socket
    // belongs to the namespace of the thread that opens it. Call it once per simulator, with all
    // the boxes, since it ends by starting it. A failed assertion in the lambda leaves only the
    // lambda, and one in the helper leaves only the helper; the test goes on with the failure
    // recorded.
    void AddBoxes(const std::vector<ledsim::Y6Box> &boxes)
    {
        ASSERT_TRUE(lan_->RunInDev([&] {
            for (const auto &b : boxes)
                ASSERT_TRUE(sim_->AddBox(b)) << b.ip;
            sim_->Start();
        }));
    }
    static ledsim::Y6Box Box(int net, int host)
    {
        ledsim::Y6Box b;
        b.ip = Net(net, host);
        b.broadcast = Bcast(net);
        return b;
    }
    // Runs code on the library's side of the LAN. An ASSERT inside fn ends fn alone, so statements
    // after the InLib call still run.
    void InLib(const std::function<void()> &fn) { ASSERT_TRUE(lan_->RunInLib(fn)); }

    // Runs one option read on the library's side. The cube goes along by address, which is why the
    // result trees name CUBE-7.
    TVKRESULT Get(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &values,
                  std::list<OpStatTree> &results)
    {
        TVKRESULT r = 0;
        InLib([&] { r = CLEDY6UDPManager::GetInstance().GetZadOption(keys, &cube_, values, results); });
        return r;
    }
    // The default wall W1 is the one the stored lists of these tests mostly use. A list that holds
    // other walls only leads to code 52 for a brightness set.
    TVKRESULT Set(const std::list<DEVICE_OPTION_VALUE> &options, std::list<OpStatTree> &results,
                  const std::wstring &wall = L"W1")
    {
        TVKRESULT r = 0;
        InLib([&] { r = CLEDY6UDPManager::GetInstance().SetZadOption(wall, options, &cube_, results); });
        return r;
    }
    // Returns the text of the last value, or empty text when there is none, and drops the result
    // code. It is also called for its side effect: the boxes found stay in the manager and become
    // the targets of a later brightness set.
    std::wstring Discover()
    {
        std::list<DEVICE_OPTION_VALUE> values;
        std::list<OpStatTree> results;
        Get({L"LED_GetSendCardCount"}, values, results);
        return values.empty() ? L"" : values.back().value;
    }

    static inline std::unique_ptr<nettest::NamespaceLan> lan_;
    std::unique_ptr<ledtest::HostFolder> host_;
    std::unique_ptr<ledsim::ZadY6Sim> sim_;
    BASE_CUBE_RESOURCE cube_ = [] {
        BASE_CUBE_RESOURCE c;
        c.oid = L"CUBE-7";
        return c;
    }();
};

} // namespace

// ---------------------------------------------------------------- the request client

TEST_F(ZadY6Fixture, DiscoveryCollectsForTheWholeWaitInArrivalOrder)
{
    auto twice = Box(0, 0);
    // One box that answers twice shows that the client keeps every answer and does not merge those
    // of the same sender.
    twice.discoveryAnswers = 2;
    AddBoxes({twice});
    Waits().answerMs = 2000; // this test checks the wait itself
    InLib([&] {
        auto client = MakeZadUdpClient(SdkFrame::Get().Runtime());
        // The client is both made and used inside InLib, so that its traffic starts from the
        // library's namespace.
        ZadUdpRequest r;
        r.name = L"GetZadIpList";
        r.payload = BuildDiscoveryPacket();
        r.payloadLength = 9;
        const auto t0 = Clock::now();
        // The last argument is true for a request to a broadcast address and false for one to a
        // single box.
        ASSERT_TRUE(VSucceeded(client->SendRequest(r, "", Bcast(0), kZadUdpPort, true)));
        // Both answers come early, so only a request that runs through the whole 2000 ms passes.
        // The bound leaves 100 ms of slack.
        EXPECT_GE(MsSince(t0), 1900);
        ASSERT_EQ(r.answers.size(), 2u);
        EXPECT_EQ(r.answers[0].bytes[0], 0xEA);
        EXPECT_EQ(r.answers[0].length, 20u);
    });
}

TEST_F(ZadY6Fixture, ABrightnessQueryEndsWithItsFirstAnswerAndAFailedSendAtOnce)
{
    AddBoxes({Box(0, 0)});
    // With a wait of 2000 ms, the limit of 1500 below tells a request that ended with its answer
    // from one that ran to the time-out.
    Waits().answerMs = 2000;
    InLib([&] {
        auto client = MakeZadUdpClient(SdkFrame::Get().Runtime());
        ZadUdpRequest r;
        r.name = L"GetBrightValue";
        r.payload = BuildGetBrightPacket();
        r.payloadLength = 17;
        auto t0 = Clock::now();
        ASSERT_TRUE(VSucceeded(client->SendRequest(r, "", Net(0, 0), kZadUdpPort, false)));
        EXPECT_LT(MsSince(t0), 1500);
        ASSERT_EQ(r.answers.size(), 1u);
        EXPECT_EQ(r.answers[0].bytes[0], 0xF1);

        ZadUdpRequest bad = r;
        // The copy brings along the answer of the first request, which would make the last check
        // fail.
        bad.answers.clear();
        t0 = Clock::now();
        // The empty destination makes the send fail. The call has to report that without waiting
        // for an answer that cannot come.
        EXPECT_FALSE(VSucceeded(client->SendRequest(bad, "", "", kZadUdpPort, false)));
        EXPECT_LT(MsSince(t0), 1000);
        EXPECT_TRUE(bad.answers.empty());
    });
}

TEST_F(ZadY6Fixture, ASetRequestReturnsAtOnceAndALateAnswerIsDropped)
{
    AddBoxes({Box(0, 0)});
    InLib([&] {
        auto client = MakeZadUdpClient(SdkFrame::Get().Runtime());
        // A "SetBright" that the box takes for a query: its answer comes
        // after the request has returned.
        ZadUdpRequest set;
        // The name, not the payload, decides whether the client waits: the same bytes sent as
        // GetBrightValue are waited for.
        set.name = L"SetBright";
        set.payload = BuildGetBrightPacket();
        set.payloadLength = 17;
        ASSERT_TRUE(VSucceeded(client->SendRequest(set, "", Net(0, 0), kZadUdpPort, false)));
        EXPECT_TRUE(set.answers.empty());
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // The answer arrives on its own time, so the test polls. The loop ends with the first
        // dropped answer, and the ten seconds are used up only when none comes.
        while (client->Dropped() < 1 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(client->Dropped(), 1);
        // A later discovery on a network without boxes collects nothing.
        ZadUdpRequest discovery;
        discovery.name = L"GetZadIpList";
        discovery.payload = BuildDiscoveryPacket();
        discovery.payloadLength = 9;
        // This goes through the same client, so the late answer would turn up here if it had been
        // kept for the next request.
        client->SendRequest(discovery, "", Bcast(1), kZadUdpPort, true);
        EXPECT_TRUE(discovery.answers.empty());
    });
}

TEST_F(ZadY6Fixture, ABrightnessQueryTakesNoAnswerFromAnotherBox)
{
    auto silent = Box(0, 0);
    // The box that is asked stays silent, so any answer the query collects must have come from the
    // other sender.
    silent.answerBright = false;
    AddBoxes({silent});
    InLib([&] {
        auto client = MakeZadUdpClient(SdkFrame::Get().Runtime());
        // This request is sent for its side effect: after it the client has a local port, which
        // the other sender needs as its target.
        ZadUdpRequest open;
        open.name = L"SetBright";
        open.payload = BuildSetBrightPacket(0.5f);
        open.payloadLength = 20;
        ASSERT_TRUE(VSucceeded(client->SendRequest(open, "", Net(0, 0), kZadUdpPort, false)));
        const int port = client->GetLocalPort();
        ASSERT_GT(port, 0);
        // Another box keeps sending brightness answers to the client.
        std::atomic<bool> stop{false};
        // The thread outlives the RunInDev call that starts it and uses the stop flag by
        // reference. It must be joined before this scope ends, since destroying a joinable
        // std::thread ends the process.
        std::thread rogue;
        ASSERT_TRUE(lan_->RunInDev([&] {
            // A new thread inherits the network namespace of the thread that starts it, so the
            // socket opens on the boxes' side even when RunInDev has already returned.
            rogue = std::thread([&, port] {
                int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
                // Binding fixes the source address of the datagrams to host 1 of the network,
                // while the query goes to host 0. That address is what the client has to go by.
                sockaddr_in a{};
                a.sin_family = AF_INET;
                ::inet_pton(AF_INET, Net(0, 1).c_str(), &a.sin_addr);
                ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(static_cast<std::uint16_t>(port));
                ::inet_pton(AF_INET, nettest::NamespaceLan::LibIp(0).c_str(), &to.sin_addr);
                std::vector<std::uint8_t> answer(48, 0);
                // This is the first byte of a real brightness answer, so the datagram cannot be
                // turned away for its kind.
                answer[0] = 0xF1;
                // One datagram every 10 ms puts about thirty of them into the 300 ms wait of the
                // query.
                while (!stop) {
                    ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ::close(fd);
            });
        }));
        ZadUdpRequest r;
        r.name = L"GetBrightValue";
        r.payload = BuildGetBrightPacket();
        r.payloadLength = 17;
        client->SendRequest(r, "", Net(0, 0), kZadUdpPort, false);
        stop = true;
        rogue.join();
        EXPECT_TRUE(r.answers.empty());
        // Shows that the datagrams did reach the client and were turned away. Without it the test
        // would also pass if none had arrived.
        EXPECT_GT(client->Dropped(), 0);
    });
}

TEST_F(ZadY6Fixture, TwoCallersOnOneClientGetTheirOwnBoxesAnswers)
{
    auto a = Box(0, 0);
    // The two boxes differ in brightness, so an answer handed to the wrong caller shows as a wrong
    // number. Both values are exact in binary.
    a.brightness = 0.25f;
    auto b = Box(0, 1);
    b.brightness = 0.75f;
    AddBoxes({a, b});
    InLib([&] {
        auto client = MakeZadUdpClient(SdkFrame::Get().Runtime());
        // What is checked is whose answer each caller gets; an answer that
        // came after the request's time-out on a loaded machine is asked for
        // again (at most five times).
        auto ask = [&](const std::string &box, std::vector<float> &seen) {
            for (int i = 0; i < 20; ++i) {
                // A negative number stands for no answer yet. If all five attempts fail it is
                // stored as it is, and the comparison at the end fails.
                float got = -1.0f;
                for (int attempt = 0; attempt < 5 && got < 0; ++attempt) {
                    ZadUdpRequest r;
                    r.name = L"GetBrightValue";
                    r.payload = BuildGetBrightPacket();
                    r.payloadLength = 17;
                    client->SendRequest(r, "", box, kZadUdpPort, false);
                    if (!r.answers.empty())
                        got = FloatAt(r.answers[0].bytes, 23);
                }
                seen.push_back(got);
            }
        };
        std::vector<float> seenA, seenB;
        // The thread is started inside InLib and so shares the library's namespace. Both callers
        // run their twenty queries on the one client at the same time.
        std::thread other([&] { ask(Net(0, 1), seenB); });
        ask(Net(0, 0), seenA);
        other.join();
        for (float f : seenA)
            EXPECT_FLOAT_EQ(f, 0.25f);
        for (float f : seenB)
            EXPECT_FLOAT_EQ(f, 0.75f);
    });
}

// ---------------------------------------------------------------- discovery and reading

TEST_F(ZadY6Fixture, DiscoveryWaitsOnTheFirstNetworkAndReportsTheSecondsBoxes)
{
    // Both boxes are on the second network and the first has none, so the walk has to go on after
    // an empty wait.
    auto twice = Box(1, 1);
    twice.discoveryAnswers = 2;
    AddBoxes({Box(1, 0), twice});
    const auto t0 = Clock::now();
    const std::wstring value = Discover();
    EXPECT_GE(MsSince(t0), 2 * 300 - 50); // the first network's wait, then the second's
    const std::wstring a = ledtest::W(Net(1, 0)), b = ledtest::W(Net(1, 1));
    // A search backwards that may only start at position 0 tests for a prefix. The order of the
    // addresses after it is left open, because nothing here fixes which box answers first; the
    // counts below check them instead.
    EXPECT_EQ(value.rfind(L"NET-3-", 0), 0u) << value;
    const auto boxes = CLEDY6UDPManager::GetInstance().DiscoveredBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), a), 1);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), b), 2); // listed twice
    EXPECT_TRUE(sim_->ReceivedWith(0xEB).size() >= 2);
}

TEST_F(ZadY6Fixture, DiscoveryPassesOverTheLoopback)
{
    AddBoxes({Box(0, 0)});
    // A box on the library's own loopback, the first interface listed: asked,
    // it would answer and end the walk there.
    ledsim::ZadY6Sim loopback;
    ledsim::Y6Box local;
    local.ip = "127.0.0.1";
    local.broadcast = "127.255.255.255";
    // This simulator starts on the library's side, because each namespace has a loopback of its
    // own and the boxes' side has another one.
    InLib([&] {
        ASSERT_TRUE(loopback.AddBox(local));
        ASSERT_TRUE(loopback.Start());
    });
    EXPECT_EQ(Discover(), L"NET-1-" + ledtest::W(Net(0, 0)));
    loopback.Stop();
    // The list above could also be right if the loopback had been asked and its answer ignored. No
    // datagram received rules that out.
    EXPECT_TRUE(loopback.Received().empty());
}

TEST_F(ZadY6Fixture, TwoBoxesAreListedInTheOrderTheirAnswersArrive)
{
    // One box answers 300 ms after the other, each way round, so neither the
    // addresses' own order nor chance can give the expected list.
    const std::string a = Net(0, 0), b = Net(0, 1);
    struct Case {
        int delayA, delayB;
        std::string first, second;
    };
    // With delays of 0 and 300 the list must read a, b, and with 300 and 0 it must read b, a.
    const Case cases[] = {{0, 300, a, b}, {300, 0, b, a}};
    Waits().answerMs = 2000; // the whole collection window is what this test checks
    for (const auto &c : cases) {
        SCOPED_TRACE("first " + c.first);
        // The old simulator goes first, so that its boxes no longer hold the addresses and the
        // port when AddBoxes sets up the same ones again.
        sim_.reset();
        sim_ = std::make_unique<ledsim::ZadY6Sim>();
        auto boxA = Box(0, 0);
        boxA.answerDelayMs = c.delayA;
        auto boxB = Box(0, 1);
        boxB.answerDelayMs = c.delayB;
        AddBoxes({boxA, boxB});

        std::list<DEVICE_OPTION_VALUE> values;
        std::list<OpStatTree> results;
        const auto t0 = Clock::now();
        EXPECT_EQ(Get({L"LED_GetSendCardCount"}, values, results), Result(0));
        EXPECT_GE(MsSince(t0), 1900); // both answers came within 300 ms; the wait still runs on
        ASSERT_EQ(values.size(), 1u);
        const std::wstring first = ledtest::W(c.first), second = ledtest::W(c.second);
        EXPECT_EQ(values.front().value, L"NET-2-" + first + L"-" + second);
        EXPECT_EQ(CLEDY6UDPManager::GetInstance().DiscoveredBoxes(), (std::vector<std::wstring>{first, second}));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().oid, L"CUBE-7");
        EXPECT_EQ(results.front().type, RT_CUBE);
        // The tree has the cube at its root and the key that was read as its one child.
        ASSERT_EQ(results.front().subroutine.size(), 1u);
        EXPECT_EQ(results.front().subroutine.front().action, L"LED_GetSendCardCount");
    }
}

TEST_F(ZadY6Fixture, NoBoxAnswersNetZeroWithCode41ForTheCube)
{
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    EXPECT_EQ(Get({L"LED_GetSendCardCount"}, values, results), Result(41));
    // The failed read still delivers a value, so a caller has to look at the code as well as at
    // the list.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front().value, L"NET-0");
    EXPECT_EQ(results.front().oid, L"CUBE-7");
    EXPECT_EQ(results.front().type, RT_CUBE);
}

TEST_F(ZadY6Fixture, ShortDiscoveryAnswersNameNoBox)
{
    auto shortBox = Box(0, 0);
    shortBox.shortAnswers = true;
    AddBoxes({shortBox});
    // The number counts answers, not addresses: one answer too short to hold an address gives a
    // count of 1 with nothing after the dash, and no box is remembered.
    EXPECT_EQ(Discover(), L"NET-1-");
    EXPECT_TRUE(CLEDY6UDPManager::GetInstance().DiscoveredBoxes().empty());
}

TEST_F(ZadY6Fixture, RealTimeBrightnessReadsPercentAndTemperature)
{
    AddBoxes({Box(0, 0)});
    const std::wstring box = ledtest::W(Net(0, 0));
    struct Case {
        std::list<std::wstring> keys;
        TVKRESULT result;
        std::wstring value; // of the one option value
        std::size_t queries;
    };
    // The box to ask is not a separate argument: it is the entry that follows the key in the list.
    // Rows without a usable address succeed with an empty value and send nothing.
    const Case cases[] = {
        {{L"LED_GetRealTimeBright", box}, Result(0), L"85-6500", 1},
        {{L"LED_GetRealTimeBright"}, Result(0), L"", 0},          // the last key queries nothing
        {{L"LED_GetRealTimeBright", L""}, Result(0), L"", 0},     // an empty address neither
        {{L"LED_GetNetPortCount", L"LED_GetRcvCardCount"}, Result(0), L"", 0},
    };
    for (const auto &c : cases) {
        // The simulator keeps its log across the rows, so each row is judged by how far the count
        // has grown.
        const std::size_t before = sim_->ReceivedWith(0x01).size();
        std::list<DEVICE_OPTION_VALUE> values;
        std::list<OpStatTree> results;
        EXPECT_EQ(Get(c.keys, values, results), c.result);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values.front().value, c.value);
        EXPECT_EQ(sim_->ReceivedWith(0x01).size() - before, c.queries);
    }
    // Discovery then the mode file: one value, the last key's.
    std::ofstream(ColorTempModeFilePath()) << "<VResource version=\"1\"><VData><item strModeType=\"W\"/></VData></VResource>";
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    Get({L"LED_GetSendCardCount", L"LED_GetColorTempInfo"}, values, results);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front().oid, L"LED_GetColorTempInfo");
    EXPECT_NE(values.front().value.find(L"strModeType=\"W\""), std::wstring::npos);
    // The modes read from the file also stay in the manager, one for the single item.
    EXPECT_EQ(CLEDY6UDPManager::GetInstance().Modes().size(), 1u);
}

TEST_F(ZadY6Fixture, BrightnessAnswersThatHoldNoValueCountAsNone)
{
    auto shortBox = Box(0, 0);
    shortBox.shortAnswers = true;
    auto wrongTag = Box(0, 1);
    wrongTag.wrongBrightTag = true;
    auto silent = Box(0, 2);
    silent.answerBright = false;
    AddBoxes({shortBox, wrongTag, silent});
    for (const auto &box : {Net(0, 0), Net(0, 1), Net(0, 2)}) {
        std::list<DEVICE_OPTION_VALUE> values;
        std::list<OpStatTree> results;
        // A box that was asked and gave nothing usable yields code 53 and no value. A key that
        // never led to a query yields code 0 and an empty value instead.
        EXPECT_EQ(Get({L"LED_GetRealTimeBright", ledtest::W(box)}, values, results), Result(53)) << box;
        EXPECT_TRUE(values.empty());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().oid, L"CUBE-7");
        EXPECT_EQ(results.front().type, RT_CUBE);
    }
}

// ---------------------------------------------------------------- option setting

TEST_F(ZadY6Fixture, BrightnessGoesToEveryDiscoveredBox)
{
    AddBoxes({Box(0, 0), Box(0, 1)});
    // The stored list is empty here, so the targets can only come from this discovery.
    Discover();
    std::list<OpStatTree> results;
    EXPECT_EQ(Set({Opt(L"LEDUsbBrightness", L"50")}, results), Result(0));
    ASSERT_TRUE(sim_->WaitReceived(sim_->Received().size() + 0, 1000));
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The set requests return without waiting for the boxes, so the datagrams may still be on
    // their way when Set is back.
    while (sim_->ReceivedWith(0x21).size() < 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto sets = sim_->ReceivedWith(0x21);
    ASSERT_EQ(sets.size(), 2u);
    for (const auto &d : sets) {
        EXPECT_EQ(d.bytes.size(), 20u);
        // The option is a percentage and the datagram carries a fraction, so 50 becomes 0.5. The
        // float fills the last four of the 20 bytes, 16 to 19.
        EXPECT_FLOAT_EQ(FloatAt(d.bytes, 16), 0.5f);
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().oid, L"CUBE-7");
}

TEST_F(ZadY6Fixture, WithoutDiscoveryTheStoredSenderListDecides)
{
    std::list<OpStatTree> results;
    g_hasStore = false;
    EXPECT_EQ(Set({Opt(L"LEDUsbBrightness", L"50")}, results), Result(49)); // no stored list
    // The list now holds senders, but none of wall W1, which Set asks for. The code changes from
    // 49 to 52.
    SetStoredSenders(Sender(Net(0, 0), 1, L"OTHER") + Sender(Net(0, 1), 2, L"OTHER"));
    EXPECT_EQ(Set({Opt(L"LEDUsbBrightness", L"50")}, results), Result(52)); // only other walls'
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().status, Result(52));
}

TEST_F(ZadY6Fixture, OneBoxBrightnessSendsOneSetAndNoSave)
{
    AddBoxes({Box(0, 0)});
    std::list<OpStatTree> results;
    // The text is split at the dash into the address and the percentage, so 80 arrives as 0.8. The
    // second option has no dash and sends nothing, yet the whole call succeeds, since one option
    // was done.
    EXPECT_EQ(Set({Opt(L"LED_SetBrightColorTempSingle", ledtest::W(Net(0, 0)) + L"-80"),
                   Opt(L"LED_SetColorTemperatureSingle", L"no dash")},
                  results),
              Result(0));
    ASSERT_TRUE(sim_->WaitReceived(1, 5000));
    // The log is taken unfiltered, so a save request would count here as well.
    const auto all = sim_->Received();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].bytes[0], 0x21);
    EXPECT_FLOAT_EQ(FloatAt(all[0].bytes, 16), 0.8f);
}

TEST_F(ZadY6Fixture, OptionsThatDoNothingAnswer39)
{
    std::list<OpStatTree> results;
    EXPECT_EQ(Set({Opt(L"LED_SetInputType", L"1")}, results), Result(39));
    EXPECT_EQ(Set({}, results), Result(39));
    // Requests none of which reached the socket do nothing either.
    SetStoredSenders(Sender("10.77.0.999", 1, L"W1"));
    // The sender belongs to wall W1, so the list itself is accepted and the code is not 52. 999 is
    // no valid part of an IPv4 address, so nothing can be sent.
    EXPECT_EQ(Set({Opt(L"LEDUsbBrightness", L"50")}, results), Result(39));
}

TEST_F(ZadY6Fixture, AutomaticModeSwitchesMastersAndSlavesAroundTheDelay)
{
    AddBoxes({Box(0, 0), Box(0, 1), Box(0, 2)});
    // The list starts with a slave (mode 2), while the expected order starts with the master (mode
    // 1). Sending in the order of the list would fail.
    SetStoredSenders(Sender(Net(0, 1), 2, L"W1") + Sender(Net(0, 0), 1, L"W1") + Sender(Net(0, 2), 2, L"W1"));
    Waits().masterSlaveMs = 2000; // this test checks the delay (no COBCONFIG.ini)
    std::list<OpStatTree> results;
    // The mode is written in lower case here and as Zad_A_Mode in the next test. Both have to be
    // understood.
    EXPECT_EQ(Set({Opt(L"ZAD_MSMode_Set", L"zad_a_mode")}, results), Result(0));
    ASSERT_TRUE(sim_->WaitReceived(5, 5000));
    const auto all = sim_->Received();
    ASSERT_EQ(all.size(), 5u);
    // The master gets 0x00 and both slaves 0xFF; after the delay the slaves get 0x00 too. The
    // delay therefore lies between the datagrams at index 2 and 3.
    const std::pair<std::string, std::uint8_t> expected[] = {
        {Net(0, 0), 0x00}, {Net(0, 1), 0xFF}, {Net(0, 2), 0xFF}, {Net(0, 1), 0x00}, {Net(0, 2), 0x00}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(all[i].bytes[0], 0x8D);
        EXPECT_EQ(all[i].box, expected[i].first) << i;
        EXPECT_EQ(all[i].bytes[16], expected[i].second) << i;
    }
    // (Sends leave through the runtime's loop, the first may leave late.)
    EXPECT_GE((all[3].arrivalNs - all[2].arrivalNs) / 1000000, 1900);
}

TEST_F(ZadY6Fixture, TheSwitchOverDelayComesFromCobConfig)
{
    AddBoxes({Box(0, 0), Box(0, 1)});
    SetStoredSenders(Sender(Net(0, 0), 1, L"W1") + Sender(Net(0, 1), 2, L"W1"));
    // Without the file the switch-over would wait this long.
    Waits().masterSlaveMs = 30000;
    // The temporary stream closes at the end of the statement, so the file is complete before Set
    // reads it. Its 600 ms must win over the 30000 set above.
    std::ofstream(host_->Path() / "COBCONFIG.ini") << "[COBCFG]\nZad_MS_DelayTime=600\n";
    std::list<OpStatTree> results;
    EXPECT_EQ(Set({Opt(L"ZAD_MSMode_Set", L"Zad_A_Mode")}, results), Result(0));
    // This gives up after 5 seconds, long before a switch-over of 30 seconds could send the third
    // datagram.
    ASSERT_TRUE(sim_->WaitReceived(3, 5000));
    const auto all = sim_->Received();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].box, Net(0, 1));
    EXPECT_EQ(all[1].bytes[16], 0xFF);
    EXPECT_EQ(all[2].box, Net(0, 1));
    EXPECT_EQ(all[2].bytes[16], 0x00);
    // Index 0 is the master, so the slave's two datagrams are at 1 and 2. The file asks for 600
    // ms, and the bound of 450 leaves 150 for a late first send.
    const long long gapMs = (all[2].arrivalNs - all[1].arrivalNs) / 1000000;
    // Sends leave through the runtime's loop: under load the first of the
    // two may leave a little late, shortening the gap the box sees.
    EXPECT_GE(gapMs, 450);
    EXPECT_LT(gapMs, 30000);
}

TEST_F(ZadY6Fixture, MasterModeAddressesEveryWallInAscendingAddressOrder)
{
    AddBoxes({Box(0, 0), Box(0, 1), Box(0, 2)});
    // The senders are listed in descending order and one is of wall W2, although Set asks for W1.
    // The datagrams must come in ascending order and include that one.
    SetStoredSenders(Sender(Net(0, 2), 1, L"W2") + Sender(Net(0, 1), 2, L"W1") + Sender(Net(0, 0), 1, L"W1") +
                     Sender("10.77.0.250", 0, L"W1"));
    std::list<OpStatTree> results;
    EXPECT_EQ(Set({Opt(L"ZAD_MSMode_Set", L"Zad_M_Mode")}, results), Result(0));
    ASSERT_TRUE(sim_->WaitReceived(3, 5000));
    const auto all = sim_->Received();
    ASSERT_EQ(all.size(), 3u);
    // Mode 1 gets 0x00 and mode 2 gets 0xFF, with no second round for the slave as in automatic
    // mode.
    EXPECT_EQ(all[0].box, Net(0, 0));
    EXPECT_EQ(all[0].bytes[16], 0x00);
    EXPECT_EQ(all[1].box, Net(0, 1));
    EXPECT_EQ(all[1].bytes[16], 0xFF);
    EXPECT_EQ(all[2].box, Net(0, 2));
    EXPECT_EQ(all[2].bytes[16], 0x00);
}

TEST_F(ZadY6Fixture, CustomDataRewritesTheModeFileOrFails)
{
    std::ofstream(ColorTempModeFilePath())
        << "<VResource version=\"1\"><VData><item strModeType=\"lightmode_custom\" curValue=\"1\"/>"
           "<item strModeType=\"Warm\" curValue=\"2\"/></VData></VResource>";
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    // Reading the file first loads its modes into the manager, before the option changes one of
    // them.
    Get({L"LED_GetColorTempInfo"}, values, results);
    // The ampersand has to be escaped when the file is written; otherwise the file would not parse
    // back to the same value.
    EXPECT_EQ(Set({Opt(L"LED_SetCustomData", L"9&9")}, results), Result(0));
    std::list<LED_MODE_VALUE> read;
    ParseModeValueList(LoadXmlFileText(ColorTempModeFilePath().wstring()), read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.front().curValue, L"9&9");
    // Only the lightmode_custom item takes the new value, and the other keeps its own.
    EXPECT_EQ(read.back().curValue, L"2");
    // A folder where the file should be: the option is not done.
    std::filesystem::remove(ColorTempModeFilePath());
    // The regular file has to be removed first, because no folder can be made under its name. The
    // inner folder keeps the outer one from being removable as an empty one.
    std::filesystem::create_directories(ColorTempModeFilePath() / "x");
    EXPECT_EQ(Set({Opt(L"LED_SetCustomData", L"7")}, results), Result(39));
}
