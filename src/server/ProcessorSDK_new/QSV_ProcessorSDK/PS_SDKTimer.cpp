// Timer queue and purge thread: see PS_SDKTimer.h.
#include "PS_SDKTimer.h"

#include <QSV_NetworkHelper/VTimer.h>

#include <chrono>

namespace psdk {

class CSDKTimer::Record final : public CVTimer {
public:
    Record(CSDKTimer &owner, unsigned dueMs, Callback callback, void *user, CVIoRuntime *runtime)
        : CVTimer(dueMs, runtime), owner_(owner), callback_(std::move(callback)), user_(user)
    {}
    ~Record() override { DestroyTimer(); }

    void OnTimer() override
    {
        bool again = false;
        try {
            again = callback_(user_, true);
        } catch (...) {
            again = false;
        }
        {
            std::lock_guard lk(owner_.mu_);
            if (!owner_.running_)
                again = false; // no re-arming once the queue is gone
        }
        if (!again) {
            DestroyTimer(); // from its own callback: returns at once
            owner_.QueueTimerDeletion(this);
        }
    }

private:
    CSDKTimer &owner_;
    Callback callback_;
    void *user_;
};

CSDKTimer &CSDKTimer::Instance()
{
    static CSDKTimer timer;
    return timer;
}

CSDKTimer::~CSDKTimer() { Stop(); }

bool CSDKTimer::Start(CVIoRuntime *runtime, unsigned purgePeriodMs)
{
    std::lock_guard lk(mu_);
    if (running_)
        return true;
    running_ = true;
    stopPurge_ = false;
    runtime_ = runtime;
    purge_ = std::thread([this, purgePeriodMs] { PurgeLoop(purgePeriodMs); });
    return true;
}

void CSDKTimer::PurgeLoop(unsigned periodMs)
{
    std::unique_lock lk(mu_);
    while (!stopPurge_) {
        if (!cv_.wait_for(lk, std::chrono::milliseconds(periodMs), [this] { return stopPurge_; })) {
            lk.unlock();
            PurgeTimers();
            lk.lock();
        }
    }
}

void CSDKTimer::Stop()
{
    std::vector<Record *> all;
    {
        std::lock_guard lk(mu_);
        running_ = false;
        stopPurge_ = true;
        all.assign(live_.begin(), live_.end());
        all.insert(all.end(), deletion_.begin(), deletion_.end());
        live_.clear();
        deletion_.clear();
    }
    cv_.notify_all();
    if (purge_.joinable())
        purge_.join();
    // Each destructor stops the timer and waits for a running callback.
    for (Record *record : all)
        delete record;
}

bool CSDKTimer::StartTimer(unsigned dueMs, Callback callback, void *user)
{
    std::lock_guard lk(mu_);
    if (!running_ || dueMs == 0 || !callback)
        return false;
    auto *record = new Record(*this, dueMs, std::move(callback), user, runtime_);
    if (!VSucceeded(record->CreateTimer())) {
        delete record;
        return false;
    }
    live_.insert(record);
    return true;
}

void CSDKTimer::QueueTimerDeletion(Record *record)
{
    if (!record)
        return;
    std::lock_guard lk(mu_);
    // Stop may have taken the record already; then it frees it.
    if (live_.erase(record) > 0)
        deletion_.push_back(record);
}

void CSDKTimer::PurgeTimers()
{
    std::vector<Record *> taken;
    {
        std::lock_guard lk(mu_);
        taken.swap(deletion_);
    }
    for (Record *record : taken)
        delete record;
}

std::size_t CSDKTimer::RunningCount()
{
    std::lock_guard lk(mu_);
    return live_.size();
}

std::size_t CSDKTimer::DeletionCount()
{
    std::lock_guard lk(mu_);
    return deletion_.size();
}

} // namespace psdk
