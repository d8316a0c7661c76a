// CVIoRuntime: sockets and timers served by threads a library owns.
#include <vector>
#include <mutex>
#include "TestSupport.h"

#include <QSV_NetworkHelper/BlockingSocket.h>
#include <QSV_NetworkHelper/VIoLoops.h>
#include <QSV_NetworkHelper/QSV_NetworkHelper.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <sched.h>

using namespace nettest;

namespace {

class Probe final : public CVSocketIO {
public:
    explicit Probe(CVIoRuntime *runtime) : CVSocketIO(runtime) {}
    std::atomic<int> connects{0}, closes{0}, sends{0};
    void OnSend(int, IBuffer *) override { ++sends; }
    std::atomic<int> connectError{-1};
    std::atomic<std::thread::id> callbackThread{};
    void OnConnect(int error, int) override
    {
        callbackThread = std::this_thread::get_id();
        connectError = error;
        ++connects;
    }
    void OnClose() override { ++closes; }
};

class Listener final : public CVSocketIO {
public:
    void OnAccept(const char *, int, IAsyncIO **session) override { *session = new CVSocketIO(); }
};

class TickTimer final : public CVTimer {
public:
    TickTimer(unsigned ms, CVIoRuntime *runtime) : CVTimer(ms, runtime) {}
    ~TickTimer() override { DestroyTimer(); }
    std::atomic<int> ticks{0};
    // Set from the test thread while the timer's thread may be inside the
    // hook set before: each tick calls a copy taken under the lock.
    void SetHook(std::function<void()> h)
    {
        std::lock_guard lk(hookLock_);
        hook_ = std::move(h);
    }
    std::function<void()> Hook()
    {
        std::lock_guard lk(hookLock_);
        return hook_;
    }
    void OnTimer() override
    {
        ++ticks;
        if (const std::function<void()> hook = Hook())
            hook();
    }

private:
    std::mutex hookLock_;
    std::function<void()> hook_;
};

// Holds one thread of a runtime in a timer callback until Release.
class ThreadHold {
public:
    explicit ThreadHold(CVIoRuntime *runtime) : timer_(new TickTimer(5, runtime))
    {
        timer_->SetHook([this] {
            if (!holding_.exchange(true))
                released_.wait();
        });
    }
    ~ThreadHold()
    {
        Release();
        timer_->DestroyTimer();
        delete timer_;
    }
    ThreadHold(const ThreadHold &) = delete;
    ThreadHold &operator=(const ThreadHold &) = delete;
    // Starts the timer and waits until its callback holds the thread.
    bool Hold() { return VSucceeded(timer_->CreateTimer()) && WaitFor([this] { return holding_.load(); }); }
    void Release()
    {
        if (!releasedOnce_.exchange(true))
            release_.set_value();
    }
    TickTimer &Timer() { return *timer_; }

private:
    TickTimer *timer_;
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::atomic<bool> holding_{false};
    std::atomic<bool> releasedOnce_{false};
};

} // namespace

TEST(IoRuntime, StartsTwoThreadsPerProcessorByDefaultAndJoinsThemAtStop)
{
    CVIoRuntime runtime;
    EXPECT_FALSE(runtime.IsRunning());
    ASSERT_TRUE(VSucceeded(runtime.Start()));
    // Per processor the process may run on (its affinity mask), not per
    // processor of the machine.
    EXPECT_EQ(runtime.GetThreadCount(), 2 * UsableProcessorCount());
    ASSERT_TRUE(VSucceeded(runtime.Stop()));
    EXPECT_FALSE(runtime.IsRunning());
    EXPECT_EQ(runtime.GetThreadCount(), 0);
    EXPECT_EQ(VResultStatus(runtime.Stop()), VASYNC_NOT_INITIALIZED);

    // Started from a thread confined to one processor: two threads.
    cpu_set_t saved, one;
    CPU_ZERO(&saved);
    CPU_ZERO(&one);
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    const bool confined = sched_setaffinity(0, sizeof(one), &one) == 0;
    const bool started = VSucceeded(runtime.Start());
    const int threads = runtime.GetThreadCount();
    sched_setaffinity(0, sizeof(saved), &saved);
    ASSERT_TRUE(confined);
    ASSERT_TRUE(started);
    EXPECT_EQ(threads, 2);
    ASSERT_TRUE(VSucceeded(runtime.Stop()));
}

namespace {

// The calling thread's processors, and a mask of the first of them alone.
bool MaskAndOneOfIt(cpu_set_t &saved, cpu_set_t &one)
{
    CPU_ZERO(&saved);
    CPU_ZERO(&one);
    if (sched_getaffinity(0, sizeof(saved), &saved) != 0)
        return false;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &saved))
        ++first;
    if (first >= CPU_SETSIZE)
        return false;
    CPU_SET(first, &one);
    return true;
}

} // namespace

// The shared runtime sizes itself by the processors the process may run on,
// not by the machine's: confined to one processor it starts its minimum of
// four threads (threads inherit the starting thread's processors). The
// program's environment keeps it started.
TEST(IoRuntime, SharedRuntimeCountsTheProcessorsItMayRunOn)
{
    cpu_set_t saved;
    cpu_set_t one;
    ASSERT_TRUE(MaskAndOneOfIt(saved, one));
    const auto tasks = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
            ++n;
        return n;
    };
    // The program's environment keeps the shared runtime started: stop it
    // (nothing of this test is open), start it confined, and start it
    // again as it was.
    ASSERT_TRUE(VSucceeded(DllUninitVAsync()));
    const bool confined = sched_setaffinity(0, sizeof(one), &one) == 0;
    const std::size_t before = tasks();
    const bool started = VSucceeded(DllInitVAsync());
    const std::size_t after = tasks();
    const bool stopped = VSucceeded(DllUninitVAsync());
    sched_setaffinity(0, sizeof(saved), &saved);
    ASSERT_TRUE(VSucceeded(DllInitVAsync()));
    ASSERT_TRUE(confined);
    ASSERT_TRUE(started);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(after - before, 4u);
}

// A loop per processor: the count follows the calling thread's mask, not
// the machine.
TEST(IoRuntime, UsableProcessorCountFollowsTheAffinityMask)
{
    cpu_set_t saved;
    cpu_set_t one;
    ASSERT_TRUE(MaskAndOneOfIt(saved, one));
    EXPECT_EQ(UsableProcessorCount(), CPU_COUNT(&saved));
    const bool confined = sched_setaffinity(0, sizeof(one), &one) == 0;
    const int counted = UsableProcessorCount();
    sched_setaffinity(0, sizeof(saved), &saved);
    ASSERT_TRUE(confined);
    EXPECT_EQ(counted, 1);
}

TEST(IoRuntime, CallbacksRunOnItsOwnThreadsWhichBlockOnlyItsOwnObjects)
{
    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(runtime.Start(1)));

    // Hold the runtime's only thread in a timer callback.
    ThreadHold hold(&runtime);
    ASSERT_TRUE(hold.Hold());

    auto *listener = new Listener();
    int port = 0;
    ASSERT_TRUE(VSucceeded(listener->Listen(&port, 0, "127.0.0.1", true)));
    auto *probe = new Probe(&runtime);
    ASSERT_TRUE(VSucceeded(probe->Connect("127.0.0.1", port)));
    // A shared-runtime timer still ticks meanwhile.
    TickTimer shared(5, nullptr);
    ASSERT_TRUE(VSucceeded(shared.CreateTimer()));
    EXPECT_TRUE(WaitFor([&] { return shared.ticks >= 3; }));
    EXPECT_EQ(probe->connects.load(), 0) << "served by a thread that is not the runtime's";

    std::thread::id runtimeThread{};
    std::atomic<bool> seen{false};
    hold.Timer().SetHook([&] {
        runtimeThread = std::this_thread::get_id();
        seen = true;
    });
    hold.Release();
    ASSERT_TRUE(WaitFor([&] { return probe->connects == 1 && seen.load(); }));
    EXPECT_EQ(probe->connectError.load(), 0);
    EXPECT_EQ(probe->callbackThread.load(), runtimeThread);

    shared.DestroyTimer();
    hold.Timer().DestroyTimer();
    // Stop closes what is still open on the runtime, with its one close notice.
    ASSERT_TRUE(VSucceeded(runtime.Stop()));
    EXPECT_EQ(probe->closes.load(), 1);
    EXPECT_FALSE(probe->IsOpen());
    probe->Release();
    listener->Close();
    listener->Release();
}

TEST(IoRuntime, ObjectsOfAStoppedRuntimeRefuseToStart)
{
    CVIoRuntime runtime;
    auto *probe = new Probe(&runtime);
    EXPECT_EQ(VResultStatus(probe->Connect("127.0.0.1", 9)), VASYNC_NOT_INITIALIZED);
    TickTimer timer(10, &runtime);
    EXPECT_EQ(VResultStatus(timer.CreateTimer()), VASYNC_NOT_INITIALIZED);
    ASSERT_TRUE(VSucceeded(runtime.Start(2)));
    ASSERT_TRUE(VSucceeded(timer.CreateTimer()));
    EXPECT_TRUE(WaitFor([&] { return timer.ticks >= 2; }));
    ASSERT_TRUE(VSucceeded(runtime.Stop()));
    EXPECT_FALSE(timer.IsRunning());
    probe->Release();
}

TEST(IoRuntime, SocketsMayOutliveTheRuntimeObject)
{
    Probe *probe = nullptr;
    {
        CVIoRuntime runtime;
        ASSERT_TRUE(VSucceeded(runtime.Start(1)));
        probe = new Probe(&runtime);
    } // destructor stops the runtime
    // The stop closed it: it stays usable as an object but never connects.
    EXPECT_FALSE(VSucceeded(probe->Connect("127.0.0.1", 9)));
    EXPECT_FALSE(probe->IsOpen());
    probe->Release();
}

namespace {
class RuntimeUdp final : public CVUdpSocketIO {
public:
    explicit RuntimeUdp(CVIoRuntime *runtime) : CVUdpSocketIO(runtime) {}
    std::atomic<int> datagrams{0};
    std::atomic<std::thread::id> callbackThread{};
    int OnReceive(IBuffer *buffer) override
    {
        callbackThread = std::this_thread::get_id();
        ++datagrams;
        return static_cast<int>(buffer->GetBufferSize());
    }
};
} // namespace

TEST(IoRuntime, UdpSocketsRunOnTheRuntimeTheyWereMadeWith)
{
    CVIoRuntime runtime;
    auto *early = new RuntimeUdp(&runtime);
    // Not started yet: the socket refuses to open.
    EXPECT_EQ(VResultStatus(early->SetServerInfo("127.0.0.1", 9, false)), VASYNC_NOT_INITIALIZED);
    ASSERT_TRUE(VSucceeded(runtime.Start(1)));

    auto *receiver = new RuntimeUdp(&runtime);
    ASSERT_TRUE(VSucceeded(receiver->SetServerInfo("127.0.0.1", "127.0.0.1", 9, false)));
    const int port = receiver->GetLocalPort();
    ASSERT_GT(port, 0);
    auto *sender = new RuntimeUdp(&runtime);
    ASSERT_TRUE(VSucceeded(sender->SetServerInfo("127.0.0.1", "127.0.0.1", port, false)));
    CountedBuffer *b = CountedBuffer::Make("x");
    ASSERT_TRUE(VSucceeded(sender->SendTo(b)));
    b->Release();
    ASSERT_TRUE(WaitFor([&] { return receiver->datagrams == 1; }));

    // Its callback ran on the runtime's one thread, which a timer of the same runtime shares.
    std::atomic<std::thread::id> timerThread{};
    TickTimer timer(5, &runtime);
    timer.SetHook([&] { timerThread = std::this_thread::get_id(); });
    ASSERT_TRUE(VSucceeded(timer.CreateTimer()));
    ASSERT_TRUE(WaitFor([&] { return timerThread.load() != std::thread::id{}; }));
    EXPECT_EQ(receiver->callbackThread.load(), timerThread.load());
    timer.DestroyTimer();

    // Stop closes them.
    ASSERT_TRUE(VSucceeded(runtime.Stop()));
    EXPECT_FALSE(receiver->IsOpen());
    EXPECT_FALSE(sender->IsOpen());
    early->Release();
    receiver->Release();
    sender->Release();
}

// A Send from a thread that is not the socket's own is written at once,
// even while every thread of the socket's runtime is busy; its OnSend
// follows on the socket's thread once that is free.
TEST(IoRuntime, ASendFromAnotherThreadLeavesAtOnceAndItsOnSendComesOnTheSocketsThread)
{
    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(runtime.Start(1)));
    vasync::BlockingTcpListener far;
    ASSERT_TRUE(far.Listen("127.0.0.1", 0));
    auto *probe = new Probe(&runtime);
    ASSERT_TRUE(VSucceeded(probe->Connect("127.0.0.1", static_cast<int>(far.LocalPort()))));
    vasync::BlockingTcpSocket peer;
    ASSERT_TRUE(far.Accept(peer, 5000));
    ASSERT_TRUE(WaitFor([&] { return probe->connects == 1; }));

    ThreadHold hold(&runtime);
    ASSERT_TRUE(hold.Hold());

    CountedBuffer *b = CountedBuffer::Make("relayed");
    ASSERT_TRUE(VSucceeded(probe->Send(b)));
    b->Release();
    char got[7] = {};
    bool failed = false;
    EXPECT_EQ(peer.ReceiveExact(got, sizeof got, 5000, failed), sizeof got) << "waited for the busy thread";
    EXPECT_EQ(std::string(got, sizeof got), "relayed");
    EXPECT_EQ(probe->sends.load(), 0) << "OnSend ran outside the socket's thread";

    hold.Release();
    EXPECT_TRUE(WaitFor([&] { return probe->sends == 1; }));
    probe->Close();
    ASSERT_TRUE(WaitFor([&] { return probe->closes == 1; }));
    EXPECT_EQ(probe->sends.load(), 1);
    probe->Release();
    EXPECT_TRUE(WaitFor([] { return CountedBuffer::Live() == 0; }));
}

namespace {
// On a received byte: sends "A" on its own thread (written at once, as
// nothing waits), then "B" from another thread while the callback still
// runs; records the order of the OnSend calls.
class OrderSession final : public CVSocketIO {
public:
    explicit OrderSession(CVIoRuntime *runtime, std::vector<std::string> *order, std::mutex *lock)
        : CVSocketIO(runtime), order_(order), lock_(lock)
    {}
    int OnReceive(IBuffer *buffer) override
    {
        CountedBuffer *a = CountedBuffer::Make("A");
        Send(a);
        a->Release();
        std::thread([this] {
            CountedBuffer *b = CountedBuffer::Make("B");
            Send(b);
            b->Release();
        }).join();
        return static_cast<int>(buffer->GetBufferSize());
    }
    void OnSend(int, IBuffer *buffer) override
    {
        std::lock_guard g(*lock_);
        order_->push_back(Text(buffer));
    }

private:
    std::vector<std::string> *order_;
    std::mutex *lock_;
};
class OrderListener final : public CVSocketIO {
public:
    OrderListener(CVIoRuntime *runtime, std::vector<std::string> *order, std::mutex *lock)
        : CVSocketIO(runtime), runtime_(runtime), order_(order), lock_(lock)
    {}
    void OnAccept(const char *, int, IAsyncIO **session) override
    {
        *session = new OrderSession(runtime_, order_, lock_);
    }

private:
    CVIoRuntime *runtime_;
    std::vector<std::string> *order_;
    std::mutex *lock_;
};
} // namespace

// A buffer written on the socket's thread and one written at once from
// another thread right after it: OnSend reports them in the wire's order.
TEST(IoRuntime, OnSendFollowsTheWiresOrderAcrossThreads)
{
    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(runtime.Start(1)));
    std::vector<std::string> order;
    std::mutex lock;
    auto *listener = new OrderListener(&runtime, &order, &lock);
    int port = 0;
    ASSERT_TRUE(VSucceeded(listener->Listen(&port, 0, "127.0.0.1", true)));
    vasync::BlockingTcpSocket client;
    ASSERT_TRUE(client.Connect("127.0.0.1", static_cast<std::uint16_t>(port), 3000));
    ASSERT_TRUE(client.SendAll("x", 1));
    char got[2] = {};
    bool failed = false;
    ASSERT_EQ(client.ReceiveExact(got, sizeof got, 5000, failed), sizeof got);
    EXPECT_EQ(std::string(got, sizeof got), "AB");
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard g(lock);
        return order.size() == 2;
    }));
    {
        std::lock_guard g(lock);
        EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));
    }
    client.ShutdownClose();
    listener->Close();
    listener->Release();
    ASSERT_TRUE(VSucceeded(runtime.Stop()));
    EXPECT_TRUE(WaitFor([] { return CountedBuffer::Live() == 0; }));
}

namespace {
// Echoes what it receives.
class EchoSession final : public CVSocketIO {
public:
    explicit EchoSession(CVIoRuntime *runtime) : CVSocketIO(runtime) {}
    int OnReceive(IBuffer *buffer) override
    {
        CountedBuffer *copy = CountedBuffer::Make(Text(buffer));
        Send(copy);
        copy->Release();
        return static_cast<int>(buffer->GetBufferSize());
    }
};
// A listener that serves each accepted connection with a new `Session`.
template <class Session>
class SessionListener final : public CVSocketIO {
public:
    explicit SessionListener(CVIoRuntime *runtime) : CVSocketIO(runtime), runtime_(runtime) {}
    void OnAccept(const char *, int, IAsyncIO **session) override { *session = new Session(runtime_); }

private:
    CVIoRuntime *runtime_;
};
using EchoListener = SessionListener<EchoSession>;
} // namespace

// With a loop per thread, a callback that blocks holds only the objects of
// its own loop; connections accepted on one loop and served by another work
// as any other.
TEST(IoRuntime, ALoopPerThreadServesItsObjectsAloneAndMovesAcceptedConnections)
{
    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(StartLoopPerThread(runtime, 2)));
    EXPECT_EQ(runtime.GetThreadCount(), 2);

    // Objects take the loops in turn: listener, sessions, then the two timers.
    auto *listener = new EchoListener(&runtime);
    int port = 0;
    ASSERT_TRUE(VSucceeded(listener->Listen(&port, 0, "127.0.0.1", true)));
    std::vector<vasync::BlockingTcpSocket> clients(4);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(clients[i].Connect("127.0.0.1", static_cast<std::uint16_t>(port), 3000));
        const std::string ping = "ping" + std::to_string(i);
        ASSERT_TRUE(clients[i].SendAll(ping.data(), ping.size()));
        char got[5] = {};
        bool failed = false;
        ASSERT_EQ(clients[i].ReceiveExact(got, sizeof got, 5000, failed), sizeof got) << i;
        EXPECT_EQ(std::string(got, sizeof got), ping);
    }

    ThreadHold hold(&runtime);
    TickTimer other(5, &runtime);
    ASSERT_TRUE(hold.Hold());
    ASSERT_TRUE(VSucceeded(other.CreateTimer()));
    const int before = other.ticks.load();
    EXPECT_TRUE(WaitFor([&] { return other.ticks >= before + 3; })) << "the other loop waited for the blocked one";
    hold.Release();
    other.DestroyTimer();
    hold.Timer().DestroyTimer();

    for (auto &c : clients)
        c.ShutdownClose();
    listener->Close();
    listener->Release();
    ASSERT_TRUE(VSucceeded(runtime.Stop()));
    EXPECT_TRUE(WaitFor([] { return CountedBuffer::Live() == 0; }));
}

namespace {
// Answers each received line ("<n>\n") with a large block sent without a
// notice and then a short mark with one, both from the receive callback.
class BlockThenMarkSession final : public CVSocketIO {
public:
    static constexpr std::size_t kBlock = 3u << 20; // more than the kernel takes at once
    explicit BlockThenMarkSession(CVIoRuntime *runtime) : CVSocketIO(runtime) {}
    static std::atomic<int> &Sends()
    {
        static std::atomic<int> sends{0};
        return sends;
    }
    int OnReceive(IBuffer *buffer) override
    {
        const std::string text = Text(buffer);
        const std::size_t end = text.rfind('\n');
        if (end == std::string::npos)
            return 0;
        std::size_t from = 0;
        while (from <= end) {
            const std::size_t nl = text.find('\n', from);
            const std::string n = text.substr(from, nl - from);
            CountedBuffer *block = CountedBuffer::Make(std::string(kBlock, static_cast<char>('a' + std::stoi(n) % 26)));
            IBuffer *one = block;
            SendWithoutNotice(&one, 1, 0);
            block->Release();
            CountedBuffer *mark = CountedBuffer::Make("<" + n + ">");
            Send(mark);
            mark->Release();
            from = nl + 1;
        }
        return static_cast<int>(end + 1);
    }
    void OnSend(int, IBuffer *) override { ++Sends(); }
};
} // namespace

// On a loop per thread the receive callback runs where the loop calls it;
// replies sent from it, with and without a notice, still leave in the order
// they were sent (a large one that the kernel takes in parts first), each
// noticed one is reported once, and every buffer comes back.
TEST(IoRuntime, RepliesFromTheReceiveCallbackOfALoopPerThreadKeepTheirOrder)
{
    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(StartLoopPerThread(runtime, 2)));
    BlockThenMarkSession::Sends() = 0;
    auto *listener = new SessionListener<BlockThenMarkSession>(&runtime);
    int port = 0;
    ASSERT_TRUE(VSucceeded(listener->Listen(&port, 0, "127.0.0.1", true)));
    vasync::BlockingTcpSocket client;
    ASSERT_TRUE(client.Connect("127.0.0.1", static_cast<std::uint16_t>(port), 3000));
    constexpr int kRounds = 6;
    // Two requests in one write, then the rest one by one.
    const std::string first = "0\n1\n";
    ASSERT_TRUE(client.SendAll(first.data(), first.size()));
    std::string block(BlockThenMarkSession::kBlock, '\0');
    for (int i = 0; i < kRounds; ++i) {
        if (i >= 2) {
            const std::string line = std::to_string(i) + "\n";
            ASSERT_TRUE(client.SendAll(line.data(), line.size()));
        }
        bool failed = false;
        ASSERT_EQ(client.ReceiveExact(block.data(), block.size(), 10000, failed), block.size()) << i;
        EXPECT_EQ(block.find_first_not_of(static_cast<char>('a' + i % 26)), std::string::npos) << i;
        const std::string want = "<" + std::to_string(i) + ">";
        std::string mark(want.size(), '\0');
        ASSERT_EQ(client.ReceiveExact(mark.data(), mark.size(), 10000, failed), mark.size()) << i;
        EXPECT_EQ(mark, want);
    }
    EXPECT_TRUE(WaitFor([] { return BlockThenMarkSession::Sends() == kRounds; }));
    EXPECT_EQ(BlockThenMarkSession::Sends(), kRounds) << "a noticed reply was reported more than once";
    client.ShutdownClose();
    listener->Close();
    listener->Release();
    ASSERT_TRUE(VSucceeded(runtime.Stop()));
    EXPECT_TRUE(WaitFor([] { return CountedBuffer::Live() == 0; }));
}

// A callback that never returns does not keep the runtime's stop: the loops
// are stopped after two thirds of the bound and the thread still inside the
// callback at its end is given up on, logged, and the stop answers that it
// gave up. Started again (one loop per
// thread), the runtime is served by its new thread alone: the thread given up
// on leaves once its callback returns instead of serving the restarted loop.
TEST(IoRuntime, AStopEndsWithinItsBoundWhileACallbackWaits)
{
    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(StartLoopPerThread(runtime, 1)));
    std::atomic<std::thread::id> heldThread{};
    ThreadHold hold(&runtime);
    auto hook = hold.Timer().Hook();
    hold.Timer().SetHook([&, hook] {
        heldThread = std::this_thread::get_id();
        hook();
    });
    ASSERT_TRUE(hold.Hold());

    constexpr auto kBound = std::chrono::milliseconds(600);
    LogCapture::Get().Clear();
    const auto start = std::chrono::steady_clock::now();
    const VResult stopped = runtime.Stop(kBound);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(stopped, VAsyncError(VASYNC_GAVE_UP));
    EXPECT_GE(took, kBound);
    EXPECT_LT(took, kBound + std::chrono::seconds(3)) << "the stop waited past its bound";
    EXPECT_FALSE(runtime.IsRunning());
    EXPECT_EQ(runtime.GetThreadCount(), 0);
    EXPECT_EQ(runtime.AbandonedThreadCount(), 1);
    EXPECT_TRUE(LogCapture::Get().Contains(VAsyncLogLevel::Warning, "still busy 0.4 s", "stopping the event loop"));
    EXPECT_TRUE(LogCapture::Get().Contains(VAsyncLogLevel::Error, "1 network thread(s) still inside a callback",
                                           "gives up on them"));

    ASSERT_TRUE(VSucceeded(StartLoopPerThread(runtime, 1)));
    EXPECT_TRUE(LogCapture::Get().Contains(VAsyncLogLevel::Warning, "1 network thread(s) given up on"));
    std::mutex lock;
    std::set<std::thread::id> tickThreads;
    TickTimer timer(5, &runtime);
    timer.SetHook([&] {
        std::lock_guard g(lock);
        tickThreads.insert(std::this_thread::get_id());
    });
    ASSERT_TRUE(VSucceeded(timer.CreateTimer()));
    ASSERT_TRUE(WaitFor([&] { return timer.ticks >= 3; }));
    hold.Release();
    EXPECT_TRUE(WaitFor([&] { return runtime.AbandonedThreadCount() == 0; }));
    const int before = timer.ticks;
    ASSERT_TRUE(WaitFor([&] { return timer.ticks >= before + 10; }));
    timer.DestroyTimer();
    {
        std::lock_guard g(lock);
        EXPECT_EQ(tickThreads.size(), 1u);
        EXPECT_EQ(tickThreads.count(heldThread.load()), 0u) << "the thread given up on served the loop again";
    }
    ASSERT_TRUE(VSucceeded(runtime.Stop()));
}

// The runtime's owner may go while a thread it gave up on is still inside its
// callback: the thread holds what it uses (the sanitizer build checks).
TEST(IoRuntime, AThreadGivenUpOnMayOutliveItsRuntime)
{
    auto runtime = std::make_unique<CVIoRuntime>();
    ASSERT_TRUE(VSucceeded(runtime->Start(1)));
    auto hold = std::make_unique<ThreadHold>(runtime.get());
    ASSERT_TRUE(hold->Hold());
    const int givenUp = VAsyncStopsGivenUp();
    EXPECT_EQ(runtime->Stop(std::chrono::milliseconds(300)), VAsyncError(VASYNC_GAVE_UP));
    EXPECT_EQ(runtime->AbandonedThreadCount(), 1);
    EXPECT_EQ(VAsyncStopsGivenUp(), givenUp + 1) << "the process counts the stop that gave up";
    runtime.reset();
    hold.reset(); // releases the callback and waits for it to return
}

// Threads serving one loop beside a callback that never returns wait in that
// loop, which has work while the callback runs: the stop stops the loop at
// two thirds of its bound, so only the thread inside the callback is given
// up on and the others leave and are joined. A stop whose callbacks all
// return in time answers success.
TEST(IoRuntime, AStopStopsTheLoopAtTwoThirdsOfItsBoundAndGivesUpOnlyOnTheHeldThread)
{
    constexpr int kThreads = 3;
    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(runtime.Start(kThreads)));
    ThreadHold hold(&runtime);
    ASSERT_TRUE(hold.Hold());
    const int before = static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                      std::filesystem::directory_iterator{}));
    LogCapture::Get().Clear();
    EXPECT_EQ(runtime.Stop(std::chrono::milliseconds(900)), VAsyncError(VASYNC_GAVE_UP));
    EXPECT_EQ(runtime.AbandonedThreadCount(), 1) << "the threads beside the callback left when the loop stopped";
    EXPECT_TRUE(LogCapture::Get().Contains(VAsyncLogLevel::Warning, "still busy 0.6 s", "stopping the event loop"));
    EXPECT_TRUE(LogCapture::Get().Contains(VAsyncLogLevel::Error, "1 network thread(s) still inside a callback"));
    const int after = static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                     std::filesystem::directory_iterator{}));
    EXPECT_EQ(before - after, kThreads - 1) << "the others were joined";
    hold.Release();
    EXPECT_TRUE(WaitFor([&] { return runtime.AbandonedThreadCount() == 0; }));

    ASSERT_TRUE(VSucceeded(runtime.Start(kThreads)));
    ThreadHold brief(&runtime);
    ASSERT_TRUE(brief.Hold());
    // Released once the stop has begun (the runtime no longer runs), so the
    // stop waits for a callback that then returns within its bound.
    std::thread release([&] {
        WaitFor([&] { return !runtime.IsRunning(); });
        brief.Release();
    });
    const int givenUp = VAsyncStopsGivenUp();
    EXPECT_TRUE(VSucceeded(runtime.Stop(std::chrono::seconds(30)))) << "every callback returned within the bound";
    release.join();
    EXPECT_EQ(VAsyncStopsGivenUp(), givenUp) << "a clean stop is not counted";
    EXPECT_EQ(runtime.AbandonedThreadCount(), 0);
}
