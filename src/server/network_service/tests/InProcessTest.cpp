// The service run inside the test process, with its periods shortened
// through the library's options: the heartbeat watchdog and the
// display-sync follow-up of a power-on.
#include "KandorTestSupport.h"

#include <FullDescriptorTable.h>

#include <ClientHarness.h>
#include <CubeSimulator.h>

#include <Kandor/KandorLog.h>
#include <Kandor/KandorService.h>

#include <devtest/simulators.h>

#include <QSV_NetworkHelper/BlockingSocket.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <thread>
#include <condition_variable>
#include <mutex>

namespace kandor_inprocess {

using namespace kandorsim;
using kandortest::TempDir;
using kandortest::WaitFor;

namespace {

class KandorInProcess : public ::testing::Test {
protected:
    bool Up(const std::string &config, unsigned heartbeatMs = 30000, unsigned displaySyncMs = 0,
            std::function<void(const std::string &)> beforeOffline = {})
    {
        // A hook that holds a departure holds a callback: with a loop per
        // thread it would also hold the listener whenever they share a loop.
        const bool holdsCallbacks = static_cast<bool>(beforeOffline);
        kandor::SetLogFolder(dir_.path());
        std::ofstream(dir_.path() / "config.ini") << config;
        kandor::ServiceOptions o;
        o.folder = dir_.path();
        o.threads = 6;
        o.loopPerThread = !holdsCallbacks;
        o.manager.heartbeatMs = heartbeatMs;
        o.manager.displaySyncMs = displaySyncMs;
        o.manager.beforeOffline = std::move(beforeOffline);
        o.requestStop = [] {};
        return service_.Start(o) && client_.ConnectCommand() && client_.OpenGate(Secret());
    }
    std::string Secret() const { return kandortest::ServiceSecret(dir_.path()); }
    void TearDown() override
    {
        cubes_.clear();
        service_.Stop();
        kandor::SetLogFolder(kandortest::TestLogFolder());
    }
    CubeSimulator &AddCube(const std::string &ip, std::int32_t system, std::uint32_t id, int heartbeatMs = 100)
    {
        CubeConfig c;
        c.ip = ip;
        c.systemId = system;
        c.cubeId = id;
        c.heartbeatMs = heartbeatMs;
        cubes_.push_back(std::make_unique<CubeSimulator>(c));
        EXPECT_TRUE(cubes_.back()->Start());
        return *cubes_.back();
    }
    int Online() { return Online(client_); }
    static int Online(ClientHarness &c)
    {
        Bytes a;
        return c.Call(0, 0, 9, {}, a) && a.size() >= 8 ? static_cast<int>(GetBe32(a, 4)) : -1;
    }

    TempDir dir_;
    kandor::KandorService service_;
    ClientHarness client_;
    std::vector<std::unique_ptr<CubeSimulator>> cubes_;
};

Bytes Be32(std::uint32_t v)
{
    Bytes b;
    PutBe32(b, v);
    return b;
}

} // namespace

TEST_F(KandorInProcess, ASilentCubeGoesOfflineOneWatchdogPeriodAfterItsLastHeartbeat)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\nDisableKeepAlive=1\n", 600));
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
    // Heartbeats every 100 ms keep it online well past the period.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_EQ(Online(), 1);
    cube.StopHeartbeat();
    // Any other byte (it is echoed) pushes the watchdog back as well.
    for (int i = 0; i < 12; ++i) {
        cube.SendHeartbeatByte('A');
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(Online(), 1) << "\"A\" every 100 ms keeps it online past the period";
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return Online() == 0; }, 10000));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped).count(),
              400);
    EXPECT_NE(kandortest::ReadDayLogs(dir_.path()).find("OnTimeOut_CubeHeart，ip: 127.0.0.2"), std::string::npos);
}

TEST_F(KandorInProcess, WithKeepAliveOnNoWatchdogRuns)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\nDisableKeepAlive=0\n", 300));
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
    cube.StopHeartbeat();
    // Several watchdog periods: a watchdog would have closed the cube.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Online(), 1);
}

TEST_F(KandorInProcess, APowerOnIsFollowedByDisplaySyncToTheCubesThatAnswered)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\nDisplaySync=20\n", 30000, 400));
    CubeSimulator &one = AddCube("127.0.0.2", 1, 1);
    CubeSimulator &two = AddCube("127.0.0.3", 1, 2);
    CubeSimulator &three = AddCube("127.0.0.4", 1, 3);
    ASSERT_TRUE(WaitFor([&] { return Online() == 3; }, 15000));
    const Bytes on = FrameBody(0x6014, Bytes{0, 1});
    const auto isSync = [](const SimFrame &f) { return f.command == 0x6718 && f.data.empty(); };

    // 15 to cubes 1 and 2 with a pause of 10 ms: answered, then 0x6718 to both.
    Bytes a;
    ASSERT_TRUE(client_.Call(
        1, 0, 15,
        [&] {
            Bytes p = Be32(10);
            const Bytes t = Be32(0);
            p.insert(p.end(), t.begin(), t.end());
            const Bytes l = ItemList({{1, on}, {2, on}});
            p.insert(p.end(), l.begin(), l.end());
            return p;
        }(),
        a));
    EXPECT_EQ(GetBe32(a, 0), 0u);
    EXPECT_TRUE(one.WaitForFrame(isSync, 5000));
    EXPECT_TRUE(two.WaitForFrame(isSync, 5000));
    EXPECT_FALSE(three.WaitForFrame(isSync, 200)) << "only the targets that answered";

    // 12 keeps its record too: its follow-up reaches the cube.
    Bytes p = Be32(0);
    const Bytes len = Be32(static_cast<std::uint32_t>(on.size()));
    p.insert(p.end(), len.begin(), len.end());
    p.insert(p.end(), on.begin(), on.end());
    ASSERT_TRUE(client_.Call(1, 3, 12, p, a));
    EXPECT_EQ(GetBe32(a, 0), 0u);
    EXPECT_TRUE(three.WaitForFrame(isSync, 5000));
    EXPECT_TRUE(WaitFor([&] { return service_.Manager()->SessionCount() == 0; }, 5000)) << "nothing is left behind";
    EXPECT_EQ(service_.Manager()->BusyCount(1), 0);
}

TEST_F(KandorInProcess, ACubeAnswerReadInPiecesIsRelayedWhole)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[SEGMENT]\nNum=-1\n"));
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
    const Bytes request = FrameBody(0x7001, Bytes{0xAA});
    Bytes payload = Be32(0);
    const Bytes len = Be32(static_cast<std::uint32_t>(request.size()));
    payload.insert(payload.end(), len.begin(), len.end());
    payload.insert(payload.end(), request.begin(), request.end());
    // No data (the header alone, cut inside), a few bytes (cut in the header
    // and the data), and data larger than one send chunk.
    for (const std::size_t size : {std::size_t(0), std::size_t(3), std::size_t(5000)}) {
        SCOPED_TRACE(size);
        Bytes data(size);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + 1);
        cube.SetAnswer(0x7001, {0x7002, data, 0, false, true});
        Bytes a;
        ASSERT_TRUE(client_.Call(1, 1, 12, payload, a));
        const Bytes body = FrameBody(0x7002, data);
        Bytes expected = Be32(0);
        const Bytes bodyLen = Be32(static_cast<std::uint32_t>(body.size()));
        expected.insert(expected.end(), bodyLen.begin(), bodyLen.end());
        expected.insert(expected.end(), body.begin(), body.end());
        EXPECT_EQ(a, expected);
    }
    // The next answer, in one piece, is framed from its own first byte.
    cube.SetAnswer(0x7001, {0x7002, Bytes{9, 8}, 0, false});
    Bytes a;
    ASSERT_TRUE(client_.Call(1, 1, 12, payload, a));
    EXPECT_EQ(a, [] {
        Bytes e = Be32(0);
        const Bytes body = FrameBody(0x7002, Bytes{9, 8});
        const Bytes l = Be32(static_cast<std::uint32_t>(body.size()));
        e.insert(e.end(), l.begin(), l.end());
        e.insert(e.end(), body.begin(), body.end());
        return e;
    }());
    EXPECT_TRUE(WaitFor([&] { return service_.Manager()->SessionCount() == 0; }, 5000));
    EXPECT_EQ(service_.Manager()->BusyCount(1), 0);
}

TEST_F(KandorInProcess, AThirdConnectionWhileADuplicateWaitsIsRefused)
{
    RUN_IN_NETNS();
    // The old cube's departure is held back until the third connection has
    // been refused. The hook outlives this body (the service stops in
    // TearDown): its state is shared.
    struct Hold {
        std::mutex mu;
        std::condition_variable cv;
        bool hold = false, holding = false;
    };
    auto state = std::make_shared<Hold>();
    auto beforeOffline = [state](const std::string &) {
        std::unique_lock lk(state->mu);
        if (state->hold && !state->holding) { // the old cube's departure only
            state->holding = true;
            state->cv.notify_all();
            state->cv.wait(lk, [&] { return !state->hold; });
        }
    };
    // Let a departure held back go, whatever the test's outcome.
    struct Release {
        std::shared_ptr<Hold> state;
        ~Release()
        {
            {
                std::lock_guard lk(state->mu);
                state->hold = false;
            }
            state->cv.notify_all();
        }
    } release{state};
    ASSERT_TRUE(Up("[KANDOR]\n", 30000, 0, beforeOffline));
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
    const auto setups = [&] {
        int n = 0;
        for (const SimFrame &f : cube.Frames())
            n += f.command == 0x6028;
        return n;
    };
    {
        std::lock_guard lk(state->mu);
        state->hold = true;
    }
    ASSERT_TRUE(cube.Reconnect()); // the second: it closes the old cube and waits
    {
        std::unique_lock lk(state->mu);
        ASSERT_TRUE(state->cv.wait_for(lk, std::chrono::seconds(15), [&] { return state->holding; }));
    }
    vasync::BlockingTcpSocket third;
    ASSERT_TRUE(third.Connect("127.0.0.1", 6002, 3000, "127.0.0.2"));
    const std::string refusal = "127.0.0.2 机芯初始化失败，机芯已经上线，";
    EXPECT_TRUE(WaitFor([&] { return kandortest::ReadDayLogs(dir_.path()).find(refusal) != std::string::npos; }, 10000))
        << kandortest::ReadDayLogs(dir_.path());
    std::uint8_t b = 0;
    bool failed = false;
    EXPECT_EQ(third.ReceiveExact(&b, 1, 5000, failed), 0u);
    EXPECT_NE(third.LastError(), ETIMEDOUT) << "the third connection is closed";
    {
        std::lock_guard lk(state->mu);
        state->hold = false;
    }
    state->cv.notify_all();
    ASSERT_TRUE(WaitFor([&] { return setups() == 2; }, 15000)) << "the second comes online once the old one left";
    ASSERT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
}

TEST_F(KandorInProcess, ALengthAboveTheLimitClosesTheConnection)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\nMaxPacketBytes=1000\n"));
    // A client packet announcing 1001 bytes: closed before anything is read.
    Bytes header = Be32(1001);
    ASSERT_TRUE(client_.SendCommandRaw(header));
    Bytes a;
    EXPECT_FALSE(client_.ReadAnswer(a, 3000));
    EXPECT_NE(client_.CommandSocket().LastError(), ETIMEDOUT) << "the connection is closed";
    EXPECT_NE(kandortest::ReadDayLogs(dir_.path()).find("CKandorClient数据长度错误，可能有数据错乱 (1001)"),
              std::string::npos);
    // A body of exactly the limit is read: a request of an unknown command,
    // not answered, and the connection goes on.
    ClientHarness ok;
    ASSERT_TRUE(ok.ConnectCommand());
    ASSERT_TRUE(ok.OpenGate(Secret()));
    Bytes body(1000, 0);
    ASSERT_TRUE(ok.SendCommandBody(body));
    ASSERT_GE(Online(ok), 0) << "a packet of exactly the limit is read";

    // A cube frame announcing more than the limit closes that cube.
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Online(ok) == 1; }, 15000));
    ASSERT_TRUE(cube.PushAlarm(0x4001, Bytes(1001, 1)));
    EXPECT_TRUE(WaitFor([&] { return Online(ok) == 0; }, 10000));
    EXPECT_NE(kandortest::ReadDayLogs(dir_.path()).find("CCubeAlarm数据长度错误，可能有数据错乱 (1001)"),
              std::string::npos);
}

TEST_F(KandorInProcess, APacketThatDoesNotParseClosesItsConnection)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\n"));
    // Command 10 announcing three cube ids but carrying one.
    Bytes payload = Be32(1);
    const Bytes count = Be32(3);
    payload.insert(payload.end(), count.begin(), count.end());
    payload.insert(payload.end(), {0, 1});
    ASSERT_TRUE(client_.SendCommandBody(RequestBody(1, 0, 10, payload)));
    Bytes a;
    EXPECT_FALSE(client_.ReadAnswer(a, 3000));
    EXPECT_NE(client_.CommandSocket().LastError(), ETIMEDOUT) << "closed, not left reading nothing";
    EXPECT_NE(kandortest::ReadDayLogs(dir_.path()).find("CKandorClient::OnRecv:Error address to truncate"),
              std::string::npos);
}

namespace {

// What the network layer logs, while a test looks at it.
class LayerLog {
public:
    LayerLog()
    {
        Clear();
        SetVAsyncLogSink(&LayerLog::Sink);
    }
    ~LayerLog() { SetVAsyncLogSink(nullptr); }
    LayerLog(const LayerLog &) = delete;
    LayerLog &operator=(const LayerLog &) = delete;
    // The first line holding `text`, or "".
    static std::string Line(const std::string &text)
    {
        std::lock_guard lk(Mu());
        for (const std::string &line : Lines())
            if (line.find(text) != std::string::npos)
                return line;
        return {};
    }

private:
    static std::mutex &Mu()
    {
        static std::mutex mu;
        return mu;
    }
    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Clear()
    {
        std::lock_guard lk(Mu());
        Lines().clear();
    }
    static void Sink(VAsyncLogLevel, const char *message)
    {
        std::lock_guard lk(Mu());
        Lines().push_back(message ? message : "");
    }
};

} // namespace

// A full descriptor table makes every accept of the command port fail while
// a client waits in the backlog: the listener pauses between tries (longer
// and longer) instead of spinning on the failure, and serves the client once
// descriptors are free again.
TEST_F(KandorInProcess, AFullDescriptorTableMakesTheListenerPauseThenServe)
{
    RUN_IN_NETNS(); // its own process: the lowered limit ends with it
    ASSERT_TRUE(Up("[KANDOR]\n"));
    LayerLog log;
    // One descriptor left for the client's socket: its connection waits in
    // the backlog, and the service has none left to accept it with. A
    // descriptor the program frees between the fill and the connect (a late
    // close elsewhere) lets the service accept at once: the set-up is tried
    // again then, at most eight times, on a fresh table and connection; a
    // machine where every try met such a close cannot show the pause (the
    // test is skipped there, never passed without it).
    nettest::FullDescriptorTable table;
    std::unique_ptr<ClientHarness> waiting;
    bool connected = false, failedOnce = false;
    const int anyOpen = client_.CommandSocket().Handle();
    for (int attempt = 0; attempt < 8 && !failedOnce; ++attempt) {
        waiting.reset();
        if (!table.Fill(anyOpen, 1))
            GTEST_SKIP() << "the descriptor table could not be filled";
        waiting = std::make_unique<ClientHarness>();
        connected = waiting->ConnectCommand();
        // Descriptors freed while the test waits are taken again.
        std::atomic<bool> keepFull{true};
        std::thread topUp([&] {
            while (keepFull) {
                table.TopUp(anyOpen);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        failedOnce = WaitFor([] { return !LayerLog::Line("accept failed").empty(); }, 5000);
        if (failedOnce)
            std::this_thread::sleep_for(std::chrono::seconds(1)); // the table stays full a second more
        keepFull = false;
        topUp.join();
        table.Release();
    }
    ASSERT_TRUE(connected);
    if (!failedOnce)
        GTEST_SKIP() << "every accept found a descriptor freed by a late close: no full table could be held";
    EXPECT_NE(LayerLog::Line("accept failed").find("Too many open files"), std::string::npos)
        << LayerLog::Line("accept failed");

    ASSERT_TRUE(waiting->OpenGate(Secret())) << "the waiting client is served once descriptors are free";
    const std::string again = LayerLog::Line("accept works again after ");
    ASSERT_FALSE(again.empty());
    const int failures = std::atoi(again.c_str() + std::strlen("accept works again after "));
    // Pauses of 100, 200, 400, 800 ms ...: a handful of tries in that second,
    // where a listener that spins fails thousands of times.
    EXPECT_GE(failures, 2) << again;
    EXPECT_LE(failures, 8) << again;
    // The other connections of the service went on meanwhile.
    EXPECT_EQ(Online(), 0);
}

} // namespace kandor_inprocess
