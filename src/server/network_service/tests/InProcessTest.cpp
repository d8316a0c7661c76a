// The service run inside the test process, with its periods shortened
// through the library's options: the heartbeat watchdog and the
// display-sync follow-up of a power-on.
#include "KandorTestSupport.h"

#include <PendingGateFlood.h>

#include <FullDescriptorTable.h>

#include <ClientHarness.h>
#include <CubeSimulator.h>

#include <Kandor/KandorLog.h>
#include <Kandor/KandorService.h>

#include <devtest/devices.h>
#include <devtest/simulators.h>

#include <QSV_NetworkHelper/BlockingSocket.h>
#include <QSV_NetworkHelper/PausePoints.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <QSV_CommonHelper/ServiceAuth.h>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <optional>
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
            std::function<void(const std::string &)> beforeOffline = {},
            std::function<void(std::uint32_t)> afterFailedSend = {})
    {
        // A hook that holds a departure holds a callback: with a loop per
        // thread it would also hold the listener whenever they share a loop.
        const bool holdsCallbacks = static_cast<bool>(beforeOffline) || static_cast<bool>(afterFailedSend);
        kandor::SetLogFolder(dir_.path());
        std::ofstream(dir_.path() / "config.ini") << config;
        kandor::ServiceOptions o;
        o.folder = dir_.path();
        o.threads = 6;
        o.loopPerThread = !holdsCallbacks;
        o.manager.heartbeatMs = heartbeatMs;
        o.manager.displaySyncMs = displaySyncMs;
        o.manager.beforeOffline = std::move(beforeOffline);
        o.manager.afterFailedSend = std::move(afterFailedSend);
        o.requestStop = [] {};
        return service_.Start(o) && client_.ConnectCommand() && client_.OpenGate(Secret());
    }
    std::string Secret() const { return kandortest::ServiceSecret(dir_.path()); }
    void TearDown() override
    {
        cubes_.clear();
        EXPECT_TRUE(service_.Stop()) << "the connections' last callbacks returned within the stop's bound";
        kandor::SetLogFolder(kandortest::TestLogFolder());
    }
    // `heldAnswer`: a set-up command whose answer the cube keeps back, set
    // before it connects (the service asks at once).
    CubeSimulator &AddCube(const std::string &ip, std::int32_t system, std::uint32_t id, int heartbeatMs = 100,
                           std::uint16_t heldAnswer = 0)
    {
        CubeConfig c;
        c.ip = ip;
        c.systemId = system;
        c.cubeId = id;
        c.heartbeatMs = heartbeatMs;
        cubes_.push_back(std::make_unique<CubeSimulator>(c));
        if (heldAnswer)
            cubes_.back()->HoldSetupAnswer(heldAnswer);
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

// A word, then the length of `data` and `data`: a relay request's timeout
// and frame, or its answer's status and body.
Bytes Prefixed(std::uint32_t first, const Bytes &data)
{
    Bytes out = Be32(first);
    const Bytes len = Be32(static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), len.begin(), len.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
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
    EXPECT_NE(kandortest::ReadDayLogs(dir_.path()).find("cube heartbeat timed out, ip: 127.0.0.2"), std::string::npos);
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
    ASSERT_TRUE(client_.Call(1, 3, 12, Prefixed(0, on), a));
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
    const Bytes payload = Prefixed(0, FrameBody(0x7001, Bytes{0xAA}));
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
        EXPECT_EQ(a, Prefixed(0, FrameBody(0x7002, data)));
    }
    // The next answer, in one piece, is framed from its own first byte.
    cube.SetAnswer(0x7001, {0x7002, Bytes{9, 8}, 0, false});
    Bytes a;
    ASSERT_TRUE(client_.Call(1, 1, 12, payload, a));
    EXPECT_EQ(a, Prefixed(0, FrameBody(0x7002, Bytes{9, 8})));
    EXPECT_TRUE(WaitFor([&] { return service_.Manager()->SessionCount() == 0; }, 5000));
    EXPECT_EQ(service_.Manager()->BusyCount(1), 0);
}

TEST_F(KandorInProcess, ARelayToOneCubeIsAnsweredOnceWhateverBecomesOfIt)
{
    // Command 12 to one cube, each case answered once and leaving no record
    // and no busy count behind: the next call of the same client reads its
    // own answer, not a second one of the case before.
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[SEGMENT]\nNum=-1\n"));
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
    cube.SetAnswer(0x7001, {0x7002, Bytes{1, 2}, 0, false});
    cube.SetAnswer(0x7003, {0x7004, Bytes{3}, 600, false}); // after the 200 ms its request waits
    cube.SetAnswer(0x7005, {0, {}, 0, true});
    const Bytes answered = Prefixed(0, FrameBody(0x7002, Bytes{1, 2}));
    struct Case {
        const char *what;
        std::uint16_t cubeId;
        Bytes payload;
        Bytes answer;
    };
    const Case cases[] = {
        {"answered", 1, Prefixed(0, FrameBody(0x7001, Bytes{0xAA})), answered},
        {"answered with a time-out of its own", 1, Prefixed(100, FrameBody(0x7001)), answered},
        {"a cube not online", 9, Prefixed(0, FrameBody(0x7001)), Be32(5)},
        {"an empty frame, sent to no cube", 1, Prefixed(0, {}), Be32(6)},
        {"answered after its time-out", 1, Prefixed(200, FrameBody(0x7003)), Be32(7)},
        {"never answered", 1, Prefixed(150, FrameBody(0x7005)), Be32(7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes a;
        ASSERT_TRUE(client_.Call(1, c.cubeId, 12, c.payload, a));
        EXPECT_EQ(a, c.answer);
        // A later answer of the case, or a second one, would be read here.
        ASSERT_TRUE(client_.Call(1, 1, 12, Prefixed(0, FrameBody(0x7001, Bytes{0xBB})), a));
        EXPECT_EQ(a, answered);
        EXPECT_TRUE(WaitFor([&] { return service_.Manager()->SessionCount() == 0; }, 5000));
        EXPECT_EQ(service_.Manager()->BusyCount(1), 0);
    }
    // While a relay of system 1 waits for its cube the system is busy (2 to
    // command 14, with a subscriber of the system), and once answered not (1).
    cube.SetAnswer(0x7009, {0x700A, Bytes{9}, 3000, false});
    ClientHarness watcher;
    ASSERT_TRUE(watcher.ConnectCommand() && watcher.OpenGate(Secret()));
    ASSERT_TRUE(watcher.ConnectMessage() && watcher.OpenMessageGate(Secret()) && watcher.Register(1));
    ASSERT_TRUE(client_.SendCommandBody(RequestBody(1, 1, 12, Prefixed(10000, FrameBody(0x7009)))));
    ASSERT_TRUE(WaitFor([&] { return service_.Manager()->SessionCount() == 1; }, 5000));
    Bytes watched;
    ASSERT_TRUE(watcher.Call(1, 0, 14, {}, watched));
    EXPECT_EQ(watched, (Bytes{2, 0, 0, 0}));
    Bytes late;
    ASSERT_TRUE(client_.ReadAnswer(late, 10000));
    EXPECT_EQ(late, Prefixed(0, FrameBody(0x700A, Bytes{9})));
    ASSERT_TRUE(watcher.Call(1, 0, 14, {}, watched));
    EXPECT_EQ(watched, (Bytes{1, 0, 0, 0}));
    // A frame longer than its packet closes the connection; nothing is relayed.
    const auto relayed = [&] { return cube.Frames().size(); };
    const std::size_t before = relayed();
    Bytes shortFrame = Prefixed(0, FrameBody(0x7001, Bytes{0xCC}));
    shortFrame.resize(shortFrame.size() - 2);
    Bytes a;
    EXPECT_FALSE(client_.Call(1, 1, 12, shortFrame, a, 2000));
    EXPECT_EQ(relayed(), before);
    EXPECT_EQ(service_.Manager()->SessionCount(), 0u);
    EXPECT_EQ(service_.Manager()->BusyCount(1), 0);
}

// A relay whose time-out fires between its failed send and the handling of
// that failure: the time-out answers it (7) and lowers its system's busy
// count, and the failure path, finding its record gone (or kept answered for
// a power-on's display sync), sends and releases nothing more. Each failure
// path of the relays, the time-out made to meet the failed send by a hook
// that holds the relay's thread after the send until the client has read
// the time-out's answer.
TEST_F(KandorInProcess, ARelayWhoseTimeOutMeetsItsFailedSendIsAnsweredOnce)
{
    RUN_IN_NETNS();
    // Both hooks outlive this body (the service stops in TearDown): their
    // state is shared. The failed-send hook holds every failed send of the
    // test's relays while `hold` is set, `held` naming the relay held until
    // the test clears it.
    struct FailedSendHold {
        std::mutex mu;
        std::condition_variable cv;
        bool hold = true;
        std::optional<std::uint32_t> held;
        void LetGo(bool stop)
        {
            {
                std::lock_guard lk(mu);
                held.reset();
                hold = hold && !stop;
            }
            cv.notify_all();
        }
    };
    auto failed = std::make_shared<FailedSendHold>();
    auto afterFailedSend = [failed](std::uint32_t session) {
        std::unique_lock lk(failed->mu);
        if (!failed->hold)
            return;
        failed->held = session;
        failed->cv.notify_all();
        failed->cv.wait(lk, [&] { return !failed->held || !failed->hold; });
    };
    struct LetGoAtEnd {
        std::shared_ptr<FailedSendHold> state;
        ~LetGoAtEnd() { state->LetGo(true); }
    } const letGo{failed};
    // The departure of the cube a relay by address finds while it leaves.
    auto departure = std::make_shared<kandortest::HookHold>();
    auto beforeOffline = [departure](const std::string &) {
        std::unique_lock lk(departure->mu);
        if (departure->hold && !departure->holding) {
            departure->holding = true;
            departure->cv.notify_all();
            departure->cv.wait(lk, [&] { return !departure->hold; });
        }
    };
    const kandortest::HookRelease release{departure};
    ASSERT_TRUE(Up("[SEGMENT]\nNum=-1\n", 30000, 0, beforeOffline, afterFailedSend));
    CubeSimulator &leaving = AddCube("127.0.0.2", 1, 1);
    CubeSimulator &cube = AddCube("127.0.0.3", 1, 2);
    ASSERT_TRUE(WaitFor([&] { return Online() == 2; }, 15000));
    cube.SetAnswer(0x7001, {0x7002, Bytes{1, 2}, 0, false});
    cube.SetAnswer(0x7009, {0, {}, 0, true});
    cube.SetAnswer(0x700B, {0, {}, 0, true});
    const Bytes answered = Prefixed(0, FrameBody(0x7002, Bytes{1, 2}));

    // Another relay of system 1 waits for its cube all along, and a
    // subscriber of the system watches it with command 14 (2: busy).
    ClientHarness waiter, watcher;
    ASSERT_TRUE(waiter.ConnectCommand() && waiter.OpenGate(Secret()));
    ASSERT_TRUE(watcher.ConnectCommand() && watcher.OpenGate(Secret()));
    ASSERT_TRUE(watcher.ConnectMessage() && watcher.OpenMessageGate(Secret()) && watcher.Register(1));
    ASSERT_TRUE(waiter.SendCommandBody(RequestBody(1, 2, 12, Prefixed(600000, FrameBody(0x7009)))));
    ASSERT_TRUE(WaitFor([&] { return service_.Manager()->SessionCount() == 1; }, 5000));
    const std::uint32_t waiting = service_.Manager()->Sessions().at(0);

    // The cube of address 127.0.0.2 leaves, its departure held: it is still
    // listed, and a send to it fails.
    departure->Set(true);
    leaving.CloseConnection(CubeSimulator::Command);
    {
        std::unique_lock lk(departure->mu);
        ASSERT_TRUE(departure->cv.wait_for(lk, std::chrono::seconds(15), [&] { return departure->holding; }));
    }

    const Bytes frame = FrameBody(0x7001);
    const Bytes on = FrameBody(0x6014, Bytes{0, 1});
    const std::string ip = "127.0.0.2";
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes &b : parts)
            out.insert(out.end(), b.begin(), b.end());
        return out;
    };
    struct Case {
        const char *what;
        std::uint16_t cubeId;
        std::uint32_t command;
        Bytes payload;
        // Repeated until the relay's busy count is in the waiting relay's
        // shard, where a second release would lower the waiting one's (a
        // relay by address times out after 2 s: its second answer is seen
        // at once, its shard left to chance).
        bool inTheWaitingShard;
    };
    const Case cases[] = {
        {"one cube not online", 9, 12, Prefixed(50, frame), true},
        {"a power-on of one cube not online", 9, 12, Prefixed(50, on), true},
        {"a list of a cube not online", 0, 13, join({Be32(50), ItemList({{9, frame}})}), true},
        {"a power-on of a list of a cube not online", 0, 15, join({Be32(0), Be32(50), ItemList({{9, on}})}), true},
        {"by address, the cube leaving", 0, 5,
         join({Be32(static_cast<std::uint32_t>(ip.size())), Bytes(ip.begin(), ip.end()), Be32(0), frame}), false},
    };
    // A frame of command 30 takes one number of the series that sessions
    // come from: sent after every other attempt, the attempts' sessions go
    // through every shard.
    int spacers = 0;
    const auto spacer = [&] {
        ++spacers;
        ASSERT_TRUE(
            client_.SendCommandBody(RequestBody(1, 0, 30, join({Be32(0), ItemList({{2, FrameBody(0x700B)}})}))));
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::vector<SimFrame> frames = cube.Frames();
                return std::count_if(frames.begin(), frames.end(),
                                     [](const SimFrame &f) { return f.command == 0x700B; }) == spacers;
            },
            5000));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool met = false;
        for (int attempt = 0; attempt < 48 && !met; ++attempt) {
            SCOPED_TRACE(attempt);
            ASSERT_TRUE(client_.SendCommandBody(RequestBody(1, c.cubeId, c.command, c.payload)));
            std::uint32_t session = 0;
            {
                std::unique_lock lk(failed->mu);
                ASSERT_TRUE(failed->cv.wait_for(lk, std::chrono::seconds(15), [&] { return failed->held.has_value(); }));
                session = *failed->held;
            }
            // The time-out answers while the failed send is held.
            Bytes a;
            ASSERT_TRUE(client_.ReadAnswer(a, 10000));
            ASSERT_GE(a.size(), 4u);
            EXPECT_EQ(GetBe32(a, 0), 7u);
            failed->LetGo(false);
            // A second answer of the relay would be read here (and the
            // call's own after it, so that the checks below still tell).
            ASSERT_TRUE(client_.Call(1, 2, 12, Prefixed(0, FrameBody(0x7001, Bytes{0xBB})), a));
            EXPECT_EQ(a, answered) << "a second answer of the relay";
            if (a != answered) {
                ASSERT_TRUE(client_.ReadAnswer(a, 10000));
            }
            ASSERT_TRUE(WaitFor([&] { return service_.Manager()->SessionCount() == 1; }, 5000))
                << "only the waiting relay's record is left";
            EXPECT_EQ(service_.Manager()->BusyCount(1), 1);
            Bytes watched;
            ASSERT_TRUE(watcher.Call(1, 0, 14, {}, watched));
            EXPECT_EQ(watched, (Bytes{2, 0, 0, 0})) << "busy while the other relay waits";
            met = !c.inTheWaitingShard || session % kandor::CTimerSet::kShards == waiting % kandor::CTimerSet::kShards;
            if (!met && attempt % 2 == 1)
                spacer();
        }
        EXPECT_TRUE(met) << "no attempt's busy count was in the waiting relay's shard";
    }
}

// Cubes present no credential and see the one series of numbers in their
// frames: a cube that answers a frame sent to another cube, by its number,
// answers nothing. The relay waits for its own cube, whose answer reaches the
// client.
TEST_F(KandorInProcess, AnAnswerIsTakenOnlyFromTheCubeItsFrameWentTo)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[SEGMENT]\nNum=-1\n"));
    CubeSimulator &asked = AddCube("127.0.0.2", 1, 1);
    CubeSimulator &forger = AddCube("127.0.0.3", 1, 2);
    ASSERT_TRUE(WaitFor([&] { return Online() == 2; }, 15000));
    asked.SetAnswer(0x7011, {0, {}, 0, true}); // answered below, after the forgery
    ASSERT_TRUE(client_.SendCommandBody(RequestBody(1, 1, 12, Prefixed(10000, FrameBody(0x7011, Bytes{0x42})))));
    std::uint32_t sequence = 0;
    ASSERT_TRUE(asked.WaitForFrame(
        [&](const SimFrame &f) {
            if (f.command != 0x7011)
                return false;
            sequence = f.sequence;
            return true;
        },
        5000));
    ASSERT_TRUE(forger.SendAnswer(sequence, 0x7012, Bytes{0xEE}));
    const std::string dropped =
        "127.0.0.3 answered frame " + std::to_string(sequence) + ", which went to another cube: the answer is dropped";
    EXPECT_TRUE(WaitFor([&] { return kandortest::ReadDayLogs(dir_.path()).find(dropped) != std::string::npos; },
                        10000));
    ASSERT_TRUE(asked.SendAnswer(sequence, 0x7012, Bytes{0x11}));
    Bytes a;
    ASSERT_TRUE(client_.ReadAnswer(a, 10000));
    EXPECT_EQ(a, Prefixed(0, FrameBody(0x7012, Bytes{0x11}))) << "the asked cube's answer, not the forged one";
    EXPECT_TRUE(WaitFor([&] { return service_.Manager()->SessionCount() == 0; }, 5000));
    EXPECT_EQ(service_.Manager()->BusyCount(1), 0);
}

// The same for an alarm relay (a message connection's frame to a cube's
// alarm connection, answered by the cube's alarm of the frame's number):
// another cube's alarm of that number is its own alarm, sent to every
// subscriber of its system, and the relay is answered by its cube alone.
TEST_F(KandorInProcess, AnAlarmRelayIsAnsweredOnlyByTheCubeItWentTo)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[SEGMENT]\nNum=-1\n"));
    CubeSimulator &asked = AddCube("127.0.0.2", 1, 1);
    CubeSimulator &forger = AddCube("127.0.0.3", 1, 2);
    ASSERT_TRUE(WaitFor([&] { return Online() == 2; }, 15000));
    asked.SetAnswer(0x4011, {0, {}, 0, true}); // answered below, after the forgery
    ClientHarness requester, bystander;
    ASSERT_TRUE(requester.ConnectMessage() && requester.OpenMessageGate(Secret()) && requester.Register(1));
    ASSERT_TRUE(bystander.ConnectMessage() && bystander.OpenMessageGate(Secret()) && bystander.Register(1));
    Bytes m;
    // The online notices of the two cubes, sent to each at its registration.
    ASSERT_TRUE(requester.ReadMessage(m));
    ASSERT_TRUE(bystander.ReadMessage(m));
    const Bytes data = FrameBody(0x4011, Bytes{7});
    Bytes payload = Be32(static_cast<std::uint32_t>(data.size()));
    payload.insert(payload.end(), data.begin(), data.end());
    ASSERT_TRUE(requester.SendMessageBody(RequestBody(1, 1, 5, payload)));
    std::uint32_t sequence = 0;
    ASSERT_TRUE(asked.WaitForFrame(
        [&](const SimFrame &f) {
            if (!f.alarm || f.command != 0x4011)
                return false;
            sequence = f.sequence;
            return true;
        },
        5000));
    ASSERT_TRUE(forger.PushAlarm(0x4012, Bytes{0xEE}, sequence));
    ASSERT_TRUE(bystander.ReadMessage(m)) << "the forger's alarm is its own, sent to its system's subscribers";
    EXPECT_EQ(m, (Bytes{0x12, 0x40, 1, 0, 0, 0, 2, 0, 0xEE}));
    ASSERT_TRUE(requester.ReadMessage(m));
    EXPECT_EQ(m, (Bytes{0x12, 0x40, 1, 0, 0, 0, 2, 0, 0xEE}));
    ASSERT_TRUE(asked.PushAlarm(0x4012, Bytes{0x11}, sequence));
    ASSERT_TRUE(requester.ReadMessage(m)) << "the asked cube's answer";
    EXPECT_EQ(m, (Bytes{0x12, 0x40, 1, 0, 0, 0, 1, 0, 0x11}));
    EXPECT_TRUE(WaitFor([&] { return service_.Manager()->SessionCount() == 0; }, 5000));
    EXPECT_EQ(service_.Manager()->BusyCount(1), 0);
    // Had the answer gone to every subscriber, the bystander would read it next.
    ASSERT_TRUE(forger.PushAlarm(0x4013, Bytes{}));
    ASSERT_TRUE(bystander.ReadMessage(m));
    EXPECT_EQ(GetLe16(m, 0), 0x4013) << "the relay's answer went to its client alone";
}

TEST_F(KandorInProcess, ManyClientsRelayingAtOnceEachGetTheirOwnCubesAnswers)
{
    // The relays' records and a system's busy count are shared by the
    // service's threads: each of these clients sends to its own cube of one
    // system at once, every answer must be its own cube's, and once all are
    // answered no record is left and the system is not busy.
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[SEGMENT]\nNum=-1\n"));
    constexpr int kClients = 12;
    constexpr int kCalls = 40;
    for (int i = 0; i < kClients; ++i) {
        CubeSimulator &cube = AddCube("127.0.0." + std::to_string(i + 2), 1, static_cast<std::uint32_t>(i + 1));
        cube.SetAnswer(0x7001, {0x7002, Bytes{static_cast<std::uint8_t>(i), 0x5A}, 0, false});
    }
    ASSERT_TRUE(WaitFor([&] { return Online() == kClients; }, 15000));
    std::vector<std::unique_ptr<ClientHarness>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<ClientHarness>());
        ASSERT_TRUE(clients.back()->ConnectCommand() && clients.back()->OpenGate(Secret()));
    }
    std::atomic<int> wrong{0}, failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            const Bytes payload = Prefixed(0, FrameBody(0x7001, Bytes{static_cast<std::uint8_t>(i)}));
            const Bytes expected = Prefixed(0, FrameBody(0x7002, Bytes{static_cast<std::uint8_t>(i), 0x5A}));
            for (int n = 0; n < kCalls; ++n) {
                Bytes a;
                if (!clients[i]->Call(1, static_cast<std::uint16_t>(i + 1), 12, payload, a))
                    ++failed;
                else if (a != expected)
                    ++wrong;
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(WaitFor([&] { return service_.Manager()->SessionCount() == 0; }, 5000));
    EXPECT_EQ(service_.Manager()->BusyCount(1), 0);
}

TEST_F(KandorInProcess, AThirdConnectionWhileADuplicateWaitsIsRefused)
{
    RUN_IN_NETNS();
    // The old cube's departure is held back until the third connection has
    // been refused. The hook outlives this body (the service stops in
    // TearDown): its state is shared.
    auto state = std::make_shared<kandortest::HookHold>();
    auto beforeOffline = [state](const std::string &) {
        std::unique_lock lk(state->mu);
        if (state->hold && !state->holding) { // the old cube's departure only
            state->holding = true;
            state->cv.notify_all();
            state->cv.wait(lk, [&] { return !state->hold; });
        }
    };
    // Let a departure held back go, whatever the test's outcome.
    const kandortest::HookRelease release{state};
    ASSERT_TRUE(Up("[KANDOR]\n", 30000, 0, beforeOffline));
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
    const auto setups = [&] {
        int n = 0;
        for (const SimFrame &f : cube.Frames())
            n += f.command == 0x6028;
        return n;
    };
    state->Set(true);
    ASSERT_TRUE(cube.Reconnect()); // the second: it closes the old cube and waits
    {
        std::unique_lock lk(state->mu);
        ASSERT_TRUE(state->cv.wait_for(lk, std::chrono::seconds(15), [&] { return state->holding; }));
    }
    vasync::BlockingTcpSocket third;
    ASSERT_TRUE(third.Connect("127.0.0.1", 6002, 3000, "127.0.0.2"));
    const std::string refusal = "127.0.0.2 cube set-up refused: a cube of this address is online and another is already waiting to replace it";
    EXPECT_TRUE(WaitFor([&] { return kandortest::ReadDayLogs(dir_.path()).find(refusal) != std::string::npos; }, 10000))
        << kandortest::ReadDayLogs(dir_.path());
    std::uint8_t b = 0;
    bool failed = false;
    EXPECT_EQ(third.ReceiveExact(&b, 1, 5000, failed), 0u);
    EXPECT_NE(third.LastError(), ETIMEDOUT) << "the third connection is closed";
    state->Set(false);
    ASSERT_TRUE(WaitFor([&] { return setups() == 2; }, 15000)) << "the second comes online once the old one left";
    ASSERT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
}

// Closing a cube found in the online list (the old one of a duplicate, a
// silent one its watchdog closes) may end it on the closing thread itself,
// when its connections close at once; its end takes the list's lock
// exclusively. Were the close made under the list's lock, that thread would
// wait for itself and every later user of the list behind it (the service
// freezes): repeated so that the closing thread often ends the cube.
TEST_F(KandorInProcess, ClosingACubeFromTheOnlineListEndsItWithoutFreezingTheList)
{
    RUN_IN_NETNS();
    // A hook makes the runtime's threads share one loop: a close's OnClose
    // then runs on another thread at once, and the closing thread is often
    // the one that ends the cube.
    ASSERT_TRUE(Up("[KANDOR]\nDisableKeepAlive=1\n", 1500, 0, [](const std::string &) {}));
    constexpr int kCubes = 6;
    std::vector<CubeSimulator *> cubes;
    for (int i = 0; i < kCubes; ++i)
        cubes.push_back(&AddCube("127.0.0." + std::to_string(i + 2), 1, static_cast<std::uint32_t>(i + 1)));
    ASSERT_TRUE(WaitFor([&] { return Online() == kCubes; }, 15000));
    const auto setups = [](const CubeSimulator &c) {
        int n = 0;
        for (const SimFrame &f : c.Frames())
            n += f.command == 0x6028;
        return n;
    };
    // Every cube reconnects at once: each new one closes its old one.
    for (int round = 2; round <= 25; ++round) {
        SCOPED_TRACE(round);
        for (CubeSimulator *c : cubes)
            ASSERT_TRUE(c->Reconnect());
        for (CubeSimulator *c : cubes)
            ASSERT_TRUE(WaitFor([&] { return setups(*c) == round; }, 15000)) << "the old cube left, the new one set up";
        ASSERT_TRUE(WaitFor([&] { return Online() == kCubes; }, 15000));
    }
    // Then they fall silent, all closed by their watchdogs at about the same time.
    for (CubeSimulator *c : cubes)
        c->StopHeartbeat();
    ASSERT_TRUE(WaitFor([&] { return Online() == 0; }, 15000));
    const std::string logs = kandortest::ReadDayLogs(dir_.path());
    for (int i = 0; i < kCubes; ++i)
        EXPECT_NE(logs.find("cube heartbeat timed out, ip: 127.0.0." + std::to_string(i + 2)), std::string::npos) << i;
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
    EXPECT_NE(kandortest::ReadDayLogs(dir_.path()).find("a client packet announced a length over the limit, the connection is closed (1001)"),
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
    EXPECT_NE(kandortest::ReadDayLogs(dir_.path()).find("a cube alarm frame announced a length over the limit, the connection is closed (1001)"),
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

// ---------------------------------------------------------------------------
// Floods of the ports: plain sockets from 127.0.0.x addresses
// ---------------------------------------------------------------------------

namespace {

// A connection from `source` to 127.0.0.1:port; -1 when refused.
int ConnectFrom(const std::string &source, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the service ended the connection (a read gives 0 or an error) within the limit.
bool EndedWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1)
        return false;
    char c[64];
    return ::recv(fd, c, sizeof c, MSG_DONTWAIT) <= 0;
}

std::string Source(int n) { return "127.0.0." + std::to_string(10 + n); }

// A listener on address:port that takes every connection and says nothing
// (what a peer posing as a cube does on 5001 and 6001).
class SilentListener {
public:
    SilentListener(const std::string &address, int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 && ::listen(fd_, 256) == 0;
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) == 1) {
                    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (c >= 0) {
                        taken_.push_back(c);
                        ++accepted_;
                    }
                }
            }
        });
    }
    ~SilentListener()
    {
        stop_ = true;
        thread_.join();
        for (int c : taken_)
            ::close(c);
        ::close(fd_);
    }
    bool Ok() const { return ok_; }
    int Accepted() const { return accepted_.load(); }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::vector<int> taken_; // the thread's own
    std::thread thread_;
};

} // namespace

// Connections to the cube port from 60 addresses, each closed as soon as it
// opened (some with a reset), or held until the service ends it: the
// service hands each over while it may already be closing, and stays up and
// serving; every cube of the flood is gone afterwards.
TEST_F(KandorInProcess, AFloodOfCubeConnectionsThatCloseAtOnceLeavesTheServiceServing)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\n"));
    constexpr int kAddresses = 60;
    constexpr int kEach = 20;
    std::atomic<int> made{0}, waited{0}, ended{0};
    std::vector<std::thread> peers;
    for (int t = 0; t < 6; ++t)
        peers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                for (int a = t; a < kAddresses; a += 6) {
                    const int fd = ConnectFrom(Source(a), 6002);
                    if (fd < 0)
                        continue;
                    ++made;
                    switch ((i + a) % 3) {
                    case 0: { // a reset at once
                        linger l{1, 0};
                        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                        break;
                    }
                    case 1: // held until the service ends it (nothing listens on 5001 there)
                        ++waited;
                        ended += EndedWithin(fd, 10000) ? 1 : 0;
                        break;
                    default: break; // an orderly close at once
                    }
                    ::close(fd);
                }
        });
    for (auto &t : peers)
        t.join();
    EXPECT_EQ(made.load(), kAddresses * kEach);
    EXPECT_EQ(ended.load(), waited.load()) << "every held connection was ended by the service";
    EXPECT_EQ(Online(), 0) << "the service answers";
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1);
    EXPECT_TRUE(WaitFor([&] { return Online() == 1; }, 15000)) << "and a real cube still comes online";
    (void)cube;
}

// Silent connections on the client port, from the client's own address
// beyond its limit and from many others beyond the total: a client that
// presents the services' secret promptly is served, on both ports.
TEST_F(KandorInProcess, SilentConnectionsDoNotKeepAClientThatPresentsOut)
{
    RUN_IN_NETNS();
    // The credential wait (a tenth of it at the least when the gate is
    // full) is far longer than the test waits for a close: every close
    // counted made room.
    ASSERT_TRUE(Up("[KANDOR]\nPendingPerAddress=8\nPendingTotal=64\nCredentialWait=3600\n"));
    struct Case {
        const char *name;
        int addresses;
        int each;
        bool fromOwn; // the flood comes from the client's own address too
    };
    for (const Case c : {Case{"from its own address", 1, 40, true}, Case{"8 from each of 12", 12, 8, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<int> silent;
        struct Closer {
            std::vector<int> &fds;
            ~Closer()
            {
                for (int fd : fds)
                    ::close(fd);
            }
        } closer{silent};
        for (int i = 0; i < c.each; ++i)
            for (int a = 0; a < c.addresses; ++a)
                for (int port : {5800, 5801}) {
                    const int fd = ConnectFrom(c.fromOwn ? std::string("127.0.0.1") : Source(a), port);
                    ASSERT_GE(fd, 0);
                    silent.push_back(fd);
                }
        // A closed connection stays readable at its end: every pass counts
        // it again. Each close reaches its peer a moment after the service
        // made it.
        int closed = 0;
        const auto closedAtLeast = [&](int wanted) {
            return WaitFor(
                [&] {
                    closed = 0;
                    for (int fd : silent)
                        closed += EndedWithin(fd, 0) ? 1 : 0;
                    return closed >= wanted;
                },
                10000);
        };
        // The flood is all in before the client comes: the service takes the
        // two ports' connections in no set order, and a silent one taken
        // after the client's command connection (before its presentation
        // arrives) would find the client the oldest silent one.
        const int kept = std::min(64, 8 * c.addresses);
        ASSERT_TRUE(closedAtLeast(static_cast<int>(silent.size()) - kept)) << closed;
        ClientHarness prompt;
        ASSERT_TRUE(prompt.ConnectCommand());
        EXPECT_TRUE(prompt.OpenGate(Secret())) << "the command port serves it";
        EXPECT_GE(Online(prompt), 0);
        ASSERT_TRUE(prompt.ConnectMessage());
        EXPECT_TRUE(prompt.OpenMessageGate(Secret())) << "the message port too";
        // The oldest silent ones were closed to make room.
        EXPECT_TRUE(closedAtLeast(static_cast<int>(silent.size()) - 64)) << closed;
    }
}

// Before it is admitted a connection's packet is at most the presentation's
// size: one that announces more is closed before its bytes are kept, on the
// client ports, and a cube not online yet may send no larger frame either.
TEST_F(KandorInProcess, ConnectionsNotAdmittedMayAnnounceNoMoreThanAPresentation)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\n"));
    for (int port : {5800, 5801}) {
        SCOPED_TRACE(port);
        const int fd = ConnectFrom("127.0.0.1", port);
        ASSERT_GE(fd, 0);
        const Bytes header = Be32(64u << 20);
        ASSERT_EQ(::send(fd, header.data(), header.size(), MSG_NOSIGNAL), 4);
        const Bytes chunk(256 * 1024, 0x5A);
        ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        EXPECT_TRUE(EndedWithin(fd, 5000)) << "64 MiB announced before any credential";
        ::close(fd);
    }
    EXPECT_NE(kandortest::ReadDayLogs(dir_.path()).find("a client packet announced a length over the limit, the connection is closed (67108864)"),
              std::string::npos);
    // The presentation itself, at its largest, is read.
    ClientHarness big;
    ASSERT_TRUE(big.ConnectCommand());
    const std::string body = serviceauth::CredentialBody({serviceauth::CredentialKind::Challenge, serviceauth::NewChallenge()});
    ASSERT_TRUE(big.SendCredential(body + std::string(serviceauth::kMaxCredentialBodyBytes - body.size(), ' ')));
    Bytes a;
    EXPECT_TRUE(big.ReadAnswer(a, 5000)) << "a full-size presentation is read and answered";
    EXPECT_FALSE(ClientHarness::ChallengeAnswerBody(a).empty());
    // Once admitted, large packets are read as before.
    ASSERT_GE(Online(), 0);

    // A cube whose set-up is not answered yet, pushing a 5000-byte alarm.
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1, 100, 0x6028);
    ASSERT_TRUE(cube.WaitSetUp(15000));
    ASSERT_TRUE(cube.PushAlarm(0x4001, Bytes(5000, 1)));
    EXPECT_TRUE(WaitFor([&] { return kandortest::ReadDayLogs(dir_.path()).find("a cube alarm frame announced a length over the limit") !=
                                     std::string::npos; },
                        10000))
        << kandortest::ReadDayLogs(dir_.path());
}

// Peers posing as cubes (they take the service's connections back and never
// answer its set-up) are capped per address like the client ports': past
// the limit the oldest of them gives way, and a real cube comes online.
TEST_F(KandorInProcess, CubesNotOnlineYetAreCapped)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\nPendingPerAddress=4\nPendingTotal=16\n"));
    SilentListener command("127.0.0.3", 5001), alarm("127.0.0.3", 6001);
    ASSERT_TRUE(command.Ok() && alarm.Ok());
    std::vector<int> posing;
    for (int i = 0; i < 10; ++i) {
        const int fd = ConnectFrom("127.0.0.3", 6002);
        ASSERT_GE(fd, 0);
        posing.push_back(fd);
    }
    // The first six give way (in order), the last four stay.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(EndedWithin(posing[i], 10000)) << i;
    for (int i = 6; i < 10; ++i)
        EXPECT_FALSE(EndedWithin(posing[i], 200)) << i;
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1);
    EXPECT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
    (void)cube;
    for (int fd : posing)
        ::close(fd);
}

// The heartbeat connection echoes what it reads (every byte but 'H') in
// blocks; a peer that sends and reads none of its echoes is closed once
// they pass a bound, instead of having the service keep them.
TEST_F(KandorInProcess, AHeartbeatPeerThatReadsNoEchoIsClosed)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\n"));
    SilentListener command("127.0.0.3", 5001), alarm("127.0.0.3", 6001);
    ASSERT_TRUE(command.Ok() && alarm.Ok());
    // Echoed whole, in order, without the 'H's.
    const int echo = ConnectFrom("127.0.0.3", 6002);
    ASSERT_GE(echo, 0);
    const std::string sent = "AHBHHC";
    ASSERT_EQ(::send(echo, sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size()));
    std::string got;
    for (int i = 0; i < 50 && got.size() < 3; ++i) {
        pollfd p{echo, POLLIN, 0};
        char b[16];
        if (::poll(&p, 1, 100) == 1) {
            const ssize_t n = ::recv(echo, b, sizeof b, 0);
            if (n <= 0)
                break;
            got.append(b, static_cast<std::size_t>(n));
        }
    }
    EXPECT_EQ(got, "ABC");
    ::close(echo);

    const int flood = ConnectFrom("127.0.0.3", 6002);
    ASSERT_GE(flood, 0);
    int small = 4096;
    ::setsockopt(flood, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const Bytes block(64 * 1024, 'A');
    bool closed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t total = 0;
    while (!closed && std::chrono::steady_clock::now() < end && total < (std::size_t(64) << 20)) {
        pollfd p{flood, POLLOUT, 0};
        if (::poll(&p, 1, 100) != 1 || (p.revents & (POLLERR | POLLHUP))) {
            closed = (p.revents & (POLLERR | POLLHUP)) != 0;
            continue;
        }
        const ssize_t n = ::send(flood, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN)
            closed = true;
        else if (n > 0)
            total += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(closed) << total << " bytes sent";
    EXPECT_LT(total, std::size_t(16) << 20);
    ::close(flood);
}

// A power-on's pause is the client's: capped, and waited on a timer, so the
// connection that asked goes on being served during it.
TEST_F(KandorInProcess, APowerOnPauseHoldsNoLoopAndIsCapped)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\nDisplaySync=20\n"));
    CubeSimulator &one = AddCube("127.0.0.2", 1, 1);
    CubeSimulator &two = AddCube("127.0.0.3", 1, 2);
    ASSERT_TRUE(WaitFor([&] { return Online() == 2; }, 15000));
    const Bytes on = FrameBody(0x6014, Bytes{0, 1});
    const auto isPower = [](const SimFrame &f) { return f.command == 0x6014; };
    Bytes p = Be32(0xFFFFFFFFu); // some 49 days
    const Bytes t = Be32(30000);
    p.insert(p.end(), t.begin(), t.end());
    const Bytes l = ItemList({{1, on}, {2, on}});
    p.insert(p.end(), l.begin(), l.end());
    ASSERT_TRUE(client_.SendCommandBody(RequestBody(1, 0, 15, p)));
    EXPECT_TRUE(one.WaitForFrame(isPower, 5000));
    Bytes a;
    EXPECT_TRUE(client_.Call(0, 0, 9, {}, a, 3000)) << "the same connection is answered during the pause";
    EXPECT_TRUE(two.WaitForFrame(isPower, 20000)) << "the pause is capped";
    EXPECT_TRUE(client_.ReadAnswer(a, 10000)) << "and the power-on is answered";
}


namespace {

double ResidentMiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

} // namespace

// Cubes present no credential: peers that answer the five set-up commands
// are listed online. Their frames stay bounded by what a cube sends: a frame
// of the bound is read, one announcing more (64 MiB, the clients'
// "MaxPacketBytes") closes that cube, and six such peers cost the service
// little memory.
TEST_F(KandorInProcess, AnOnlineCubesFrameIsBoundedByWhatACubeSends)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\n"));
    ClientHarness every;
    ASSERT_TRUE(every.ConnectMessage() && every.OpenMessageGate(Secret()) && every.Register(-1));
    constexpr int kCubes = 6;
    std::vector<CubeSimulator *> cubes;
    for (int i = 0; i < kCubes; ++i)
        cubes.push_back(&AddCube("127.0.0." + std::to_string(i + 2), i + 1, 1, 1000));
    ASSERT_TRUE(WaitFor([&] { return Online() == kCubes; }, 15000));

    // A frame of the bound is read and relayed as an alarm.
    constexpr std::size_t kBound = 8 * 1024;
    ASSERT_TRUE(cubes[0]->PushAlarm(0x4001, Bytes(kBound, 7)));
    bool relayed = false;
    for (int i = 0; i < 20 && !relayed; ++i) {
        Bytes m;
        if (!every.ReadMessage(m, 10000))
            break;
        relayed = m.size() >= kBound && m.back() == 7;
    }
    EXPECT_TRUE(relayed) << "an alarm of the bound reaches the clients";
    EXPECT_EQ(Online(), kCubes);

    // Each announces 64 MiB and sends what it can (at most 8 MiB each here).
    const double before = ResidentMiB();
    std::vector<std::thread> senders;
    std::atomic<std::size_t> sent{0};
    for (CubeSimulator *c : cubes)
        senders.emplace_back([c, &sent] {
            if (!c->PushRawAlarm(CubeSimulator::AlarmHead(0x4001, 64u << 20)))
                return;
            const Bytes chunk(64 * 1024, 0x5A);
            for (int i = 0; i < 128 && c->PushRawAlarm(chunk); ++i)
                sent += chunk.size();
        });
    for (auto &t : senders)
        t.join();
    EXPECT_TRUE(WaitFor([&] { return Online() == 0; }, 15000)) << "each peer announcing 64 MiB is closed";
    const double after = ResidentMiB();
    EXPECT_NE(kandortest::ReadDayLogs(dir_.path()).find("a cube alarm frame announced a length over the limit, the "
                                                        "connection is closed (67108864)"),
              std::string::npos);
    EXPECT_LT(sent.load(), static_cast<std::size_t>(kCubes) * (8u << 20)) << "the bytes after the head are not read";
    std::printf("six peers posing as cubes, each announcing a 64 MiB frame: the process grew %+.1f MiB "
                "(%.1f -> %.1f), %zu bytes written before their connections closed\n",
                after - before, before, after, sent.load());
    RecordProperty("grewMiB", std::to_string(after - before));
}

// A heartbeat connection that the socket layer has not taken over when the
// set-up looks (its hand-over held at the layer's pause point until the
// set-up has given up) is closed by the set-up, which connects nothing to
// that cube; the hand-over then closes it, and the cube port goes on
// serving.
TEST_F(KandorInProcess, ACubeWhoseHeartbeatIsNotTakenOverInTimeIsNotSetUp)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\n"));
    SilentListener command("127.0.0.3", 5001), alarm("127.0.0.3", 6001);
    ASSERT_TRUE(command.Ok() && alarm.Ok());
    const std::string refusal = "cube set-up failed: the heartbeat connection was not ready in time";
    std::atomic<int> held{0};
    std::atomic<bool> gaveUp{false};
    vasync::SetPausePointForTest([&](const char *point, int localPort) {
        if (localPort != 6002 || std::string(point) != "adopt.begin" || held++ != 0)
            return;
        gaveUp = WaitFor([&] { return kandortest::ReadDayLogs(dir_.path()).find(refusal) != std::string::npos; },
                         15000);
    });
    const int heart = ConnectFrom("127.0.0.3", 6002);
    ASSERT_GE(heart, 0);
    EXPECT_TRUE(EndedWithin(heart, 20000)) << "the hand-over closes it";
    vasync::SetPausePointForTest({});
    ::close(heart);
    EXPECT_TRUE(gaveUp) << "the set-up gave up on the heartbeat it was not handed";
    EXPECT_EQ(command.Accepted(), 0) << "nothing connected to the cube's command port";
    EXPECT_EQ(alarm.Accepted(), 0);
    // The port goes on: a cube comes online.
    AddCube("127.0.0.4", 4, 1);
    EXPECT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
}

// The heartbeat is echoed a block at a time: a block of bytes read at once
// goes back in one send, not one per byte (counted as the segments that
// reach the peer).
TEST_F(KandorInProcess, AHeartbeatBlockIsEchoedInOneSend)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\n"));
    SilentListener command("127.0.0.3", 5001), alarm("127.0.0.3", 6001);
    ASSERT_TRUE(command.Ok() && alarm.Ok());
    const int heart = ConnectFrom("127.0.0.3", 6002);
    ASSERT_GE(heart, 0);
    // The service is connected back, so its heartbeat reader runs.
    ASSERT_TRUE(WaitFor([&] { return command.Accepted() == 1 && alarm.Accepted() == 1; }, 15000));
    const auto segmentsIn = [&] {
        tcp_info info{};
        socklen_t size = sizeof info;
        return ::getsockopt(heart, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? info.tcpi_segs_in : 0u;
    };
    std::string block(2000, 'A');
    for (std::size_t i = 0; i < block.size(); i += 100)
        block[i] = 'H'; // not echoed
    const std::size_t expected = block.size() - block.size() / 100;
    const unsigned before = segmentsIn();
    ASSERT_EQ(::send(heart, block.data(), block.size(), MSG_NOSIGNAL), static_cast<ssize_t>(block.size()));
    std::string got;
    while (got.size() < expected) {
        pollfd p{heart, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1) << got.size() << " of " << expected << " echoed";
        char b[4096];
        const ssize_t n = ::recv(heart, b, sizeof b, 0);
        ASSERT_GT(n, 0);
        got.append(b, static_cast<std::size_t>(n));
    }
    const unsigned segments = segmentsIn() - before;
    EXPECT_EQ(got, std::string(expected, 'A'));
    // One send per block read (the 2,000 bytes arrive as one or a few
    // blocks), and the acknowledgements: far below one send per byte.
    EXPECT_LE(segments, 12u) << "segments that carried the echo of " << expected << " bytes";
    ::close(heart);
}

} // namespace kandor_inprocess

namespace kandor_inprocess {

namespace {

// One whole packet of `fd` (its body) within `ms`; false on time-out or close.
bool ReadPacketOn(int fd, int ms, Bytes &body)
{
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < 4 || got.size() < 4 + GetBe32(got, 0)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1)
            return false;
        std::uint8_t b[512];
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0)
            return false; // closed
        got.insert(got.end(), b, b + n);
    }
    body.assign(got.begin() + 4, got.begin() + 4 + GetBe32(got, 0));
    return true;
}

// The whole packet of command 23 presenting `body`.
Bytes PresentationPacket(const std::string &body)
{
    const Bytes request = RequestBody(0, 0, 23, ClientHarness::CredentialPayload(body));
    Bytes packet;
    PutBe32(packet, static_cast<std::uint32_t>(request.size()));
    PutBytes(packet, request.data(), request.size());
    return packet;
}

bool SendAllOn(int fd, const Bytes &bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// What a client of port 5800 proves the secret for.
const serviceauth::ProofPurpose kCommandPurpose{serviceauth::kNetworkCommandService, 5800};

// The proof on `fd` after the service's answer to the challenge: true when
// the service proved the secret and admitted the client's proof (0).
bool FinishProofOn(int fd, serviceauth::SecretHandshakeClient &handshake, const Bytes &challenged,
                   const std::string &secret, int answerMs)
{
    const std::string proof = handshake.Answer(ClientHarness::ChallengeAnswerBody(challenged), secret);
    Bytes answer;
    return !proof.empty() && SendAllOn(fd, PresentationPacket(proof)) && ReadPacketOn(fd, answerMs, answer) &&
           answer == Bytes{0, 0, 0, 0};
}

// A client of the command port proving the services' secret on `fd`: true
// when admitted.
bool PresentSecretOn(int fd, const std::string &secret, int answerMs)
{
    serviceauth::SecretHandshakeClient handshake;
    Bytes challenged;
    return SendAllOn(fd, PresentationPacket(handshake.Hello(kCommandPurpose))) && ReadPacketOn(fd, answerMs, challenged) &&
           FinishProofOn(fd, handshake, challenged, secret, answerMs);
}

} // namespace

// The command port's pending gate flooded as an attacker would (one-byte
// connections of the client's own address, silent ones from 64 addresses,
// one more every 20 ms): clients presenting 0, 100 and 300 ms after they
// connected are all served.
TEST_F(KandorInProcess, LateClientsAreServedWhateverTheWaitingConnectionsDo)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\n"));
    const std::string secret = Secret();
    gateflood::ExpectLateClientsServed("port 5800", 5800, [&](int fd, int answerMs) {
        return PresentSecretOn(fd, secret, answerMs);
    });
}

// A byte is no presentation on port 5800 either: a client that sent the
// head of its presentation (the length word and the packet header, 14
// bytes) and not yet the rest stays while one-byte connections of its own
// address flood its limit, and is admitted once the rest comes.
TEST_F(KandorInProcess, AByteIsNoPresentation)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\n"));
    serviceauth::SecretHandshakeClient handshake;
    const Bytes packet = PresentationPacket(handshake.Hello(kCommandPurpose));
    constexpr std::size_t kHead = 14;
    ASSERT_GT(packet.size(), kHead);
    const int client = gateflood::ConnectFrom(1, 5800);
    ASSERT_GE(client, 0);
    ASSERT_EQ(::send(client, packet.data(), kHead, MSG_NOSIGNAL), static_cast<ssize_t>(kHead));
    std::vector<int> flood;
    for (int i = 0; i < 96; ++i) {
        const int fd = gateflood::ConnectFrom(1, 5800);
        ASSERT_GE(fd, 0);
        const char b = 'x';
        static_cast<void>(::send(fd, &b, 1, MSG_NOSIGNAL));
        flood.push_back(fd);
    }
    const auto closedOfFlood = [&] {
        std::size_t closed = 0;
        for (int fd : flood) {
            pollfd p{fd, POLLIN, 0};
            closed += ::poll(&p, 1, 0) == 1;
        }
        return closed;
    };
    // All but a limit's worth (32) give way.
    EXPECT_TRUE(WaitFor([&] { return closedOfFlood() >= flood.size() - 32; }, 10000)) << closedOfFlood();
    ASSERT_EQ(::send(client, packet.data() + kHead, packet.size() - kHead, MSG_NOSIGNAL),
              static_cast<ssize_t>(packet.size() - kHead));
    Bytes challenged;
    ASSERT_TRUE(ReadPacketOn(client, 5000, challenged)) << "no answer: the client whose head came was closed";
    EXPECT_TRUE(FinishProofOn(client, handshake, challenged, Secret(), 5000)) << "admitted";
    for (int fd : flood)
        ::close(fd);
    ::close(client);
}

// One silent connection from each of 2,048 loopback addresses, each reopened
// as soon as it is closed: clients of another network (an address on the
// loopback of the test's namespace) presenting 0, 100 and 300 ms after they
// connected are all served, and so are clients of the flood's own network
// presenting at once.
TEST_F(KandorInProcess, AFloodOfManyAddressesOfOneNetworkGivesWayToAnotherNetwork)
{
    RUN_IN_NETNS();
    const std::uint32_t other = gateflood::AddOtherNetworkAddress();
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(Up("[KANDOR]\n"));
    const std::string secret = Secret();
    gateflood::ExpectManyAddressFloodGivesWay("port 5800", 5800, [&](int fd, int answerMs) {
        return PresentSecretOn(fd, secret, answerMs);
    }, other);
}

// One silent connection from each of 2,048 networks, each reopened as soon
// as it is closed: clients of yet another network presenting 0, 100 and
// 300 ms after they connected are all served.
TEST_F(KandorInProcess, AFloodOfManyNetworksGivesWayToAClientOfAnother)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\n"));
    const std::string secret = Secret();
    gateflood::ExpectManyNetworkFloodGivesWay("port 5800", 5800, [&](int fd, int answerMs) {
        return PresentSecretOn(fd, secret, answerMs);
    });
}

} // namespace kandor_inprocess

namespace kandor_inprocess {

// Whatever listens on port 5800 while the network service is stopped gets a
// challenge and nothing it can present: the port's client proves the secret
// only to a service that proves it first, so a listener answering garbage
// or an old answer of the service gets no proof, and what it received,
// replayed to the service, admits nothing.
TEST_F(KandorInProcess, AListenerOnTheCommandPortLearnsNothingItCanPresent)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\n"));
    const std::string secret = Secret();
    Bytes oldAnswer; // the service's answer to another connection's challenge
    {
        ClientHarness c;
        ASSERT_TRUE(c.ConnectCommand());
        serviceauth::SecretHandshakeClient handshake;
        ASSERT_TRUE(c.SendCredential(handshake.Hello(kCommandPurpose)));
        ASSERT_TRUE(c.ReadAnswer(oldAnswer));
        ASSERT_FALSE(handshake.Answer(ClientHarness::ChallengeAnswerBody(oldAnswer), secret).empty());
    }
    EXPECT_TRUE(service_.Stop());

    Bytes captured;
    for (const bool replaysOld : {false, true}) {
        SCOPED_TRACE(replaysOld ? "a listener replaying an old answer" : "a listener answering garbage");
        devtest::TcpDevice listener(5800, [&, replaysOld](const devtest::Bytes &) {
            const Bytes body = replaysOld ? oldAnswer : ClientHarness::CredentialPayload("<response>ok</response>");
            Bytes packet;
            PutBe32(packet, static_cast<std::uint32_t>(body.size()));
            packet.insert(packet.end(), body.begin(), body.end());
            return packet;
        });
        ASSERT_TRUE(listener.Listening());
        ClientHarness client;
        ASSERT_TRUE(client.ConnectCommand());
        EXPECT_FALSE(client.OpenGate(secret)) << "the listener was taken for the service";
        const Bytes got = listener.Received();
        ASSERT_GE(got.size(), 4u + 10u + 4u);
        EXPECT_EQ(got.size(), 4u + GetBe32(got, 0)) << "more than one packet reached the listener";
        const Bytes payload(got.begin() + 4 + 10, got.end());
        EXPECT_EQ(serviceauth::ReadCredential(ClientHarness::ChallengeAnswerBody(payload)).kind,
                  serviceauth::CredentialKind::Challenge)
            << "the listener got something else than a challenge";
        EXPECT_EQ(std::string(got.begin(), got.end()).find(secret), std::string::npos);
        captured.insert(captured.end(), got.begin(), got.end());
    }

    // What the listeners received, replayed to the service: answered as a
    // challenge, and the request behind it ends the connection unanswered.
    ASSERT_TRUE(Up("[KANDOR]\n"));
    ASSERT_EQ(Secret(), secret);
    for (std::size_t at = 0; at + 4 <= captured.size(); at += 4 + GetBe32(captured, at)) {
        ClientHarness replay;
        ASSERT_TRUE(replay.ConnectCommand());
        ASSERT_TRUE(replay.SendCommandRaw(Bytes(captured.begin() + at, captured.begin() + at + 4 + GetBe32(captured, at))));
        Bytes a;
        ASSERT_TRUE(replay.ReadAnswer(a));
        ASSERT_TRUE(replay.SendCommandBody(RequestBody(0, 0, 4)));
        EXPECT_FALSE(replay.ReadAnswer(a, 5000));
        EXPECT_NE(replay.CommandSocket().LastError(), ETIMEDOUT) << "the connection was not closed";
    }
}

} // namespace kandor_inprocess
