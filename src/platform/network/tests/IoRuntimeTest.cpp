// CVIoRuntime: sockets and timers served by threads a library owns.
#include "TestSupport.h"

#include <QSV_NetworkHelper/QSV_NetworkHelper.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

using namespace nettest;

namespace {

class Probe final : public CVSocketIO {
public:
    explicit Probe(CVIoRuntime *runtime) : CVSocketIO(runtime) {}
    std::atomic<int> connects{0}, closes{0};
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
    std::function<void()> hook;
    void OnTimer() override
    {
        ++ticks;
        if (hook)
            hook();
    }
};

} // namespace

TEST(IoRuntime, StartsTwoThreadsPerProcessorByDefaultAndJoinsThemAtStop)
{
    CVIoRuntime runtime;
    EXPECT_FALSE(runtime.IsRunning());
    ASSERT_TRUE(VSucceeded(runtime.Start()));
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(runtime.GetThreadCount(), static_cast<int>(2 * hw));
    ASSERT_TRUE(VSucceeded(runtime.Stop()));
    EXPECT_FALSE(runtime.IsRunning());
    EXPECT_EQ(runtime.GetThreadCount(), 0);
    EXPECT_EQ(VResultStatus(runtime.Stop()), VASYNC_NOT_INITIALIZED);
}

TEST(IoRuntime, CallbacksRunOnItsOwnThreadsWhichBlockOnlyItsOwnObjects)
{
    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(runtime.Start(1)));

    // Hold the runtime's only thread in a timer callback.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    auto *blocker = new TickTimer(5, &runtime);
    blocker->hook = [&] {
        if (!holding.exchange(true))
            released.wait();
    };
    ASSERT_TRUE(VSucceeded(blocker->CreateTimer()));
    ASSERT_TRUE(WaitFor([&] { return holding.load(); }));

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
    blocker->hook = [&] {
        runtimeThread = std::this_thread::get_id();
        seen = true;
    };
    release.set_value();
    ASSERT_TRUE(WaitFor([&] { return probe->connects == 1 && seen.load(); }));
    EXPECT_EQ(probe->connectError.load(), 0);
    EXPECT_EQ(probe->callbackThread.load(), runtimeThread);

    shared.DestroyTimer();
    delete blocker;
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
    timer.hook = [&] { timerThread = std::this_thread::get_id(); };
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
