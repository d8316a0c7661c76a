// CVThreadPool: tasks run once and are destroyed once; stopping runs every
// queued task, refuses later ones and does not hang, also from a worker.
#include "TestSupport.h"

#include <sched.h>

using namespace nettest;
using namespace std::chrono_literals;

namespace {

struct Counters {
    std::atomic<int> ran{0};
    std::atomic<int> destroyed{0};
};

class CountingTask : public ITask {
public:
    CountingTask(Counters &c, std::function<void()> body = {}) : c_(c), body_(std::move(body)) {}
    ~CountingTask() override { ++c_.destroyed; }
    void Run() override
    {
        if (body_)
            body_();
        ++c_.ran;
    }

private:
    Counters &c_;
    std::function<void()> body_;
};

class TrackingPool : public CVThreadPool {
public:
    std::atomic<int> started{0}, stopped{0};
    void OnThreadStart() override { ++started; }
    void OnThreadStop() override { ++stopped; }
};

TEST(ThreadPool, RunsEveryTaskOnceAndDestroysIt)
{
    Counters c;
    TrackingPool pool;
    ASSERT_TRUE(VSucceeded(pool.CreateThreadPool(4)));
    EXPECT_EQ(pool.GetThreadCount(), 4);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(VSucceeded(pool.PostThreadPoolTask(new CountingTask(c))));
    EXPECT_TRUE(WaitFor([&] { return c.ran == 200; }));
    ASSERT_TRUE(VSucceeded(pool.DestroyThreadPool()));
    EXPECT_EQ(c.ran, 200);
    EXPECT_EQ(c.destroyed, 200);
    EXPECT_EQ(pool.started, 4);
    EXPECT_EQ(pool.stopped, 4);
}

// A pool of a derived class made and destroyed at once (a test's command
// pool, a service that fails its start): every worker's start call into the
// derived part has returned when CreateThreadPool does, so none comes while
// the derived part is being destroyed; its destruction calls no stop.
TEST(ThreadPool, EveryWorkersStartCallHasReturnedWhenTheCreateDoes)
{
    for (int i = 0; i < 50; ++i) {
        auto pool = std::make_unique<TrackingPool>();
        ASSERT_TRUE(VSucceeded(pool->CreateThreadPool(4)));
        ASSERT_EQ(pool->started, 4) << "round " << i;
        pool.reset();
    }
}

TEST(ThreadPool, StopRunsEveryQueuedTask)
{
    Counters c;
    CVThreadPool pool;
    ASSERT_TRUE(VSucceeded(pool.CreateThreadPool(1)));
    std::atomic<bool> gate{false}, blocking{false};
    pool.PostThreadPoolTask(new CountingTask(c, [&] {
        blocking = true;
        while (!gate)
            std::this_thread::sleep_for(1ms);
    }));
    ASSERT_TRUE(WaitFor([&] { return blocking.load(); }));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(VSucceeded(pool.PostThreadPoolTask(new CountingTask(c))));

    std::atomic<bool> done{false};
    std::thread stopper([&] {
        pool.DestroyThreadPool();
        done = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(done);
    gate = true;
    stopper.join();
    EXPECT_EQ(c.ran, 51);
    EXPECT_EQ(c.destroyed, 51);
}

TEST(ThreadPool, TasksPostedWhenNotRunningAreDestroyedWithoutRunning)
{
    Counters c;
    CVThreadPool pool;
    EXPECT_EQ(VResultStatus(pool.PostThreadPoolTask(new CountingTask(c))), VASYNC_STOPPED);
    ASSERT_TRUE(VSucceeded(pool.CreateThreadPool(2)));
    pool.DestroyThreadPool();
    EXPECT_EQ(VResultStatus(pool.PostThreadPoolTask(new CountingTask(c))), VASYNC_STOPPED);
    EXPECT_EQ(VResultStatus(pool.PostThreadPoolTask(nullptr)), VASYNC_INVALID_ARGUMENT);
    EXPECT_EQ(c.ran, 0);
    EXPECT_EQ(c.destroyed, 2);
    EXPECT_EQ(pool.GetThreadCount(), 0);
}

TEST(ThreadPool, DestroyFromAWorkerDoesNotHangAndFinishesTheQueue)
{
    Counters c;
    auto pool = std::make_unique<CVThreadPool>();
    ASSERT_TRUE(VSucceeded(pool->CreateThreadPool(2)));
    std::atomic<bool> gate{false};
    std::atomic<bool> destroyReturned{false};
    pool->PostThreadPoolTask(new CountingTask(c, [&] {
        while (!gate)
            std::this_thread::sleep_for(1ms);
        pool->DestroyThreadPool();
        destroyReturned = true;
    }));
    for (int i = 0; i < 20; ++i)
        pool->PostThreadPoolTask(new CountingTask(c));
    gate = true;
    EXPECT_TRUE(WaitFor([&] { return destroyReturned.load() && c.ran == 21; }));
    EXPECT_TRUE(WaitFor([&] { return c.destroyed == 21; }));
    pool.reset(); // the detached worker keeps only the shared state
}

TEST(ThreadPool, ZeroThreadsMeansTheMachinesCountAndItCanBeRecreated)
{
    Counters c;
    CVThreadPool pool;
    ASSERT_TRUE(VSucceeded(pool.CreateThreadPool(0)));
    EXPECT_GE(pool.GetThreadCount(), 2);
    EXPECT_EQ(VResultStatus(pool.CreateThreadPool(2)), VASYNC_INVALID_STATE);
    pool.DestroyThreadPool();
    ASSERT_TRUE(VSucceeded(pool.CreateThreadPool(1)));
    ASSERT_TRUE(VSucceeded(pool.PostThreadPoolTask(new CountingTask(c))));
    pool.DestroyThreadPool();
    EXPECT_EQ(c.ran, 1);
}

// A pool of the default size has a thread per processor the process may run
// on (its affinity mask, which its threads inherit), at least two: a master
// confined to two cores gets the pool of a two-core machine.
TEST(ThreadPool, ZeroThreadsFollowsTheAffinityMask)
{
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    const struct {
        int cpus, threads;
    } cases[] = {{1, 2}, {3, 3}};
    for (const auto &c : cases) {
        if (CPU_COUNT(&saved) < c.cpus)
            continue;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < c.cpus; ++cpu)
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        const bool confined = sched_setaffinity(0, sizeof(some), &some) == 0;
        CVThreadPool pool;
        const bool created = VSucceeded(pool.CreateThreadPool(0));
        sched_setaffinity(0, sizeof(saved), &saved);
        ASSERT_TRUE(confined);
        ASSERT_TRUE(created);
        EXPECT_EQ(pool.GetThreadCount(), c.threads) << c.cpus << " processors";
        pool.DestroyThreadPool();
    }
}

TEST(ThreadPool, ThrowingTaskIsLoggedAndStillDestroyed)
{
    LogCapture::Get().Clear();
    Counters c;
    CVThreadPool pool;
    ASSERT_TRUE(VSucceeded(pool.CreateThreadPool(1)));
    pool.PostThreadPoolTask(new CountingTask(c, [] { throw std::runtime_error("task failed"); }));
    pool.PostThreadPoolTask(new CountingTask(c));
    pool.DestroyThreadPool();
    EXPECT_EQ(c.ran, 1);
    EXPECT_EQ(c.destroyed, 2);
    EXPECT_TRUE(LogCapture::Get().Contains(VAsyncLogLevel::Error, "task", "task failed"));
}

} // namespace

// A worker that has just finished a task watches the queue instead of
// sleeping, and posters then wake nobody. Two tasks posted at that moment,
// the first waiting for the second, both run: the second goes to a sleeping
// worker, not behind the first on the one that was awake. Each round starts
// right after a task finished, while its worker still watches.
TEST(ThreadPool, ATaskPostedWhileAWorkerWatchesTheQueueDoesNotWaitBehindAnother)
{
    Counters c;
    CVThreadPool pool;
    ASSERT_TRUE(VSucceeded(pool.CreateThreadPool(4)));
    for (int round = 0; round < 50; ++round) {
        std::atomic<bool> warmed{false}, second{false}, firstSawSecond{false};
        pool.PostThreadPoolTask(new CountingTask(c, [&] { warmed = true; }));
        while (!warmed)
            std::this_thread::yield();
        pool.PostThreadPoolTask(new CountingTask(c, [&] { firstSawSecond = WaitFor([&] { return second.load(); }); }));
        pool.PostThreadPoolTask(new CountingTask(c, [&] { second = true; }));
        ASSERT_TRUE(WaitFor([&] { return c.ran == 3 * (round + 1); })) << "round " << round;
        ASSERT_TRUE(firstSawSecond) << "round " << round;
    }
    ASSERT_TRUE(VSucceeded(pool.DestroyThreadPool()));
    EXPECT_EQ(c.destroyed, 150);
}
