// CVThreadPool: a fixed set of worker threads draining one FIFO of tasks.
//
// The state lives in a shared PoolState that every worker holds, so a worker
// that was not joined (it called DestroyThreadPool itself) never touches a
// freed pool. Tasks run with no lock held; the queue is guarded by one mutex.
//
// Hand-off. Waking a sleeping worker costs the poster a system call and the
// task the scheduler's wake-up latency (tens of microseconds, more than a
// short task itself). A worker that has just finished a task therefore first
// watches the queue for a short while (at most kMaxSpinners at a time, each
// for kSpinFor) before it sleeps: a request/answer client whose next request
// follows its answer finds a worker awake, and its poster wakes nobody. An
// idle pool spins not at all (only a finished task starts a spin). The
// condition is notified after the mutex is released, so that the woken
// worker does not at once block on the mutex its waker still holds.
#include "Runtime_p.h"

#include <QSV_NetworkHelper/VThreadPool.h>
#include <plexa_os/SysCalls.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vasync::detail {

struct PoolState {
    std::mutex mu;
    std::condition_variable wake;    // workers wait for tasks
    std::condition_variable drained; // DestroyThreadPool waits for the workers
    std::condition_variable started; // CreateThreadPool waits for their OnThreadStart
    std::deque<ITask *> tasks;
    std::atomic<std::size_t> queued{0}; // tasks.size(), read by spinning workers without the lock
    std::atomic<int> spinning{0};       // workers watching `queued` instead of sleeping
    bool stopping = false;
    int alive = 0;
    int began = 0; // workers past their OnThreadStart
    bool callbacks = true; // false once the owner is being destroyed
    CVThreadPool *owner = nullptr;
    std::vector<std::thread> threads;
};

namespace {

constexpr int kMaxSpinners = 2;
constexpr std::chrono::microseconds kSpinFor{150};

// Watches the queue for kSpinFor unless kMaxSpinners already do. True when
// this worker spun (whatever it saw). It yields between looks: on a machine
// whose processors are all busy the watch gives its turn to the threads
// that have work (the network threads, the clients), on an idle one the
// yield returns at once. Leaves the spinners' count before the caller
// takes the lock: a poster that still saw it counted and woke nobody is
// then answered by this worker's look at the queue under the lock.
bool SpinForTask(PoolState &state)
{
    int n = state.spinning.load(std::memory_order_relaxed);
    do {
        if (n >= kMaxSpinners)
            return false;
    } while (!state.spinning.compare_exchange_weak(n, n + 1, std::memory_order_seq_cst));
    const auto until = std::chrono::steady_clock::now() + kSpinFor;
    while (state.queued.load(std::memory_order_acquire) == 0) {
        std::this_thread::yield();
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    state.spinning.fetch_sub(1, std::memory_order_seq_cst);
    return true;
}

void DestroyTask(ITask *task)
{
    try {
        delete task;
    } catch (...) {
        Log(VAsyncLogLevel::Error, "a task's destructor threw");
    }
}

void Worker(std::shared_ptr<PoolState> state)
{
    auto callback = [&state](bool start) {
        CVThreadPool *owner = nullptr;
        {
            std::lock_guard lk(state->mu);
            owner = state->callbacks ? state->owner : nullptr;
        }
        if (!owner)
            return;
        try {
            start ? owner->OnThreadStart() : owner->OnThreadStop();
        } catch (...) {
            Log(VAsyncLogLevel::Error, "a thread pool callback threw");
        }
    };
    callback(true);
    {
        std::lock_guard lk(state->mu);
        ++state->began;
    }
    state->started.notify_all();
    for (bool ranOne = false;; ranOne = true) {
        ITask *task = nullptr;
        const bool spun = ranOne && SpinForTask(*state);
        bool more = false;
        {
            std::unique_lock lk(state->mu);
            state->wake.wait(lk, [&] { return !state->tasks.empty() || state->stopping; });
            if (state->tasks.empty())
                break; // stopping, and every queued task has been taken
            task = state->tasks.front();
            state->tasks.pop_front();
            state->queued.store(state->tasks.size(), std::memory_order_relaxed);
            more = !state->tasks.empty();
        }
        // Posters that counted on this spinner woke nobody: what it left
        // behind goes to a sleeper.
        if (spun && more)
            state->wake.notify_one();
        try {
            task->Run();
        } catch (const std::exception &e) {
            Log(VAsyncLogLevel::Error, std::string("a pool task threw: ") + e.what());
        } catch (...) {
            Log(VAsyncLogLevel::Error, "a pool task threw");
        }
        DestroyTask(task);
    }
    callback(false);
    std::lock_guard lk(state->mu);
    --state->alive;
    state->drained.notify_all();
}

VResult Stop(const std::shared_ptr<PoolState> &state, bool ownerDying)
{
    std::vector<std::thread> threads;
    {
        std::unique_lock lk(state->mu);
        if (ownerDying)
            state->callbacks = false;
        if (state->threads.empty() && state->alive == 0)
            return VAsyncOk();
        state->stopping = true;
        state->wake.notify_all();
        threads.swap(state->threads);
    }
    const auto self = std::this_thread::get_id();
    bool selfIsWorker = false;
    for (auto &t : threads) {
        if (t.get_id() == self) {
            selfIsWorker = true;
            t.detach(); // it ends when the task that called us returns
        }
    }
    {
        std::unique_lock lk(state->mu);
        const int expected = selfIsWorker ? 1 : 0;
        while (!state->drained.wait_for(lk, std::chrono::seconds(10), [&] { return state->alive <= expected; }))
            Log(VAsyncLogLevel::Warning, "DestroyThreadPool still waiting for " +
                                             std::to_string(state->alive - expected) + " worker(s) to finish");
    }
    for (auto &t : threads)
        if (t.joinable())
            t.join();
    return VAsyncOk();
}

} // namespace

} // namespace vasync::detail

using vasync::detail::PoolState;

CVThreadPool::CVThreadPool() = default;

CVThreadPool::~CVThreadPool()
{
    if (state_)
        vasync::detail::Stop(state_, true);
}

void CVThreadPool::OnThreadStart() {}
void CVThreadPool::OnThreadStop() {}

VResult CVThreadPool::CreateThreadPool(int threads)
{
    if (state_) {
        std::lock_guard lk(state_->mu);
        if (!state_->stopping)
            return VAsyncError(VASYNC_INVALID_STATE);
    }
    int n = threads;
    if (n <= 0)
        n = std::max(2, plexa::os::UsableCpuCount());
    auto state = std::make_shared<PoolState>();
    state->owner = this;
    {
        std::lock_guard lk(state->mu);
        try {
            for (int i = 0; i < n; ++i) {
                state->threads.emplace_back(vasync::detail::Worker, state);
                ++state->alive;
            }
        } catch (const std::system_error &e) {
            vasync::detail::Log(VAsyncLogLevel::Error, std::string("cannot start pool threads: ") + e.what());
            if (state->threads.empty())
                return VAsyncOsError(e.code().value());
        }
    }
    // Every worker's OnThreadStart has returned before the pool is handed
    // out: a virtual call a worker makes on the pool then comes before
    // anything its owner does with it, its destruction included (which
    // rewrites the object's virtual table from the derived class's to this
    // one's before this destructor can stop a worker). OnThreadStop runs
    // only inside a stop that waits for it, and not at all once the owner is
    // being destroyed.
    {
        std::unique_lock lk(state->mu);
        const int spawned = static_cast<int>(state->threads.size());
        state->started.wait(lk, [&] { return state->began >= spawned; });
    }
    state_ = std::move(state);
    return VAsyncOk();
}

VResult CVThreadPool::DestroyThreadPool()
{
    if (!state_)
        return VAsyncOk();
    return vasync::detail::Stop(state_, false);
}

VResult CVThreadPool::PostThreadPoolTask(ITask *task)
{
    if (!task)
        return VAsyncError(VASYNC_INVALID_ARGUMENT);
    if (state_) {
        std::unique_lock lk(state_->mu);
        if (!state_->stopping) {
            state_->tasks.push_back(task);
            state_->queued.store(state_->tasks.size(), std::memory_order_release);
            lk.unlock();
            // A spinning worker takes it; only without one is a sleeper woken.
            if (state_->spinning.load(std::memory_order_seq_cst) == 0)
                state_->wake.notify_one();
            return VAsyncOk();
        }
    }
    vasync::detail::Log(VAsyncLogLevel::Warning, "task refused: the thread pool is not running");
    vasync::detail::DestroyTask(task);
    return VAsyncError(VASYNC_STOPPED);
}

int CVThreadPool::GetThreadCount() const
{
    if (!state_)
        return 0;
    std::lock_guard lk(state_->mu);
    return state_->stopping ? 0 : state_->alive;
}

std::size_t CVThreadPool::QueuedTaskCount() const
{
    return state_ ? state_->queued.load(std::memory_order_acquire) : 0;
}
