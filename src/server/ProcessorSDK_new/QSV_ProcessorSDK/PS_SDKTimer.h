// CSDKTimer: the driver's repeating timers (the link check of every processor
// connection) on the network layer's timers, run by the driver's runtime.
//
// A callback returns true to run again after the same due time, false to
// stop. A timer stops itself from its own callback (which does not wait) and
// goes on a deletion list that a purge thread empties every 3 seconds, since
// deleting a timer waits for its running callback. Stop ends every timer:
// nothing re-arms after it, running callbacks are waited for (without a
// limit: a callback must not block) and every record is freed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class CVIoRuntime;

namespace psdk {

class CSDKTimer {
public:
    using Callback = std::function<bool(void *user, bool fired)>;

    CSDKTimer() = default;
    ~CSDKTimer();
    CSDKTimer(const CSDKTimer &) = delete;
    CSDKTimer &operator=(const CSDKTimer &) = delete;

    static CSDKTimer &Instance();

    // Starts the purge thread; timers are created on `runtime` (null: shared).
    bool Start(CVIoRuntime *runtime, unsigned purgePeriodMs = 3000);
    void Stop();
    // False when stopped or the layer refuses the timer.
    bool StartTimer(unsigned dueMs, Callback callback, void *user);
    void PurgeTimers();

    std::size_t RunningCount();
    std::size_t DeletionCount();

    class Record;

private:
    friend class Record;
    void QueueTimerDeletion(Record *record);
    void PurgeLoop(unsigned periodMs);

    std::mutex mu_;
    std::condition_variable cv_;
    bool running_ = false;
    bool stopPurge_ = false;
    CVIoRuntime *runtime_ = nullptr;
    std::set<Record *> live_;
    std::vector<Record *> deletion_;
    std::thread purge_;
};

} // namespace psdk
