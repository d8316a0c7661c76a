// CVTimer: periodic calls, clean stops (waiting for a running call, except
// from inside it) and restarts.
#include "TestSupport.h"

using namespace nettest;
using namespace std::chrono_literals;

namespace {

class CountingTimer : public CVTimer {
public:
    explicit CountingTimer(unsigned periodMs) : CVTimer(periodMs) {}
    ~CountingTimer() override { DestroyTimer(); }

    std::function<void()> body;
    std::atomic<int> calls{0};

    void OnTimer() override
    {
        ++calls;
        if (body)
            body();
    }
};

TEST(Timer, FiresRepeatedlyAndStopsOnDestroy)
{
    CountingTimer timer(10);
    ASSERT_TRUE(VSucceeded(timer.CreateTimer()));
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(WaitFor([&] { return timer.calls >= 3; }));
    ASSERT_TRUE(VSucceeded(timer.DestroyTimer()));
    EXPECT_FALSE(timer.IsRunning());
    const int after = timer.calls;
    // Several periods later there is still no further call.
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(timer.calls, after);
}

TEST(Timer, DestroyWaitsForARunningCallback)
{
    CountingTimer timer(5);
    std::atomic<bool> inside{false}, release{false}, finished{false};
    timer.body = [&] {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
        finished = true;
    };
    ASSERT_TRUE(VSucceeded(timer.CreateTimer()));
    ASSERT_TRUE(WaitFor([&] { return inside.load(); }));

    std::atomic<bool> destroyed{false};
    std::atomic<bool> finishedWhenDestroyReturned{false};
    std::thread stopper([&] {
        timer.DestroyTimer();
        finishedWhenDestroyReturned = finished.load();
        destroyed = true;
    });
    // The stop has begun once the timer no longer runs: from then on no
    // further tick can come, and the stopper waits for the running call.
    // (Releasing the call before that let a loaded machine start a second
    // tick before the stop, so two calls were counted.)
    EXPECT_TRUE(WaitFor([&] { return !timer.IsRunning(); }));
    // Time for a stop that does not wait to return (it must not).
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(destroyed) << "DestroyTimer returned while OnTimer was still running";
    release = true;
    stopper.join();
    EXPECT_TRUE(finishedWhenDestroyReturned);
    EXPECT_EQ(timer.calls, 1);
}

TEST(Timer, DestroyFromInsideTheCallbackReturnsAtOnce)
{
    CountingTimer timer(5);
    std::atomic<bool> returned{false};
    timer.body = [&] {
        timer.DestroyTimer();
        returned = true;
    };
    ASSERT_TRUE(VSucceeded(timer.CreateTimer()));
    EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(timer.calls, 1);
}

TEST(Timer, PeriodChangesAndRestarts)
{
    CountingTimer timer(1000);
    EXPECT_EQ(timer.GetPeriod(), 1000u);
    timer.SetPeriod(0);
    EXPECT_EQ(VResultStatus(timer.CreateTimer()), VASYNC_INVALID_ARGUMENT);
    EXPECT_FALSE(timer.IsRunning());

    timer.SetPeriod(5);
    EXPECT_EQ(timer.GetPeriod(), 5u);
    ASSERT_TRUE(VSucceeded(timer.CreateTimer()));
    ASSERT_TRUE(VSucceeded(timer.CreateTimer())); // a second start restarts, it does not double
    EXPECT_TRUE(WaitFor([&] { return timer.calls >= 2; }));
    timer.DestroyTimer();
    timer.DestroyTimer(); // harmless twice
    const int stopped = timer.calls;
    ASSERT_TRUE(VSucceeded(timer.CreateTimer()));
    EXPECT_TRUE(WaitFor([&] { return timer.calls >= stopped + 2; }));
}

TEST(Timer, ThrowingCallbackIsLoggedAndTheTimerGoesOn)
{
    LogCapture::Get().Clear();
    CountingTimer timer(5);
    timer.body = [] { throw std::runtime_error("boom"); };
    ASSERT_TRUE(VSucceeded(timer.CreateTimer()));
    EXPECT_TRUE(WaitFor([&] { return timer.calls >= 2; }));
    timer.DestroyTimer();
    EXPECT_TRUE(LogCapture::Get().Contains(VAsyncLogLevel::Error, "OnTimer", "boom"));
}

} // namespace
