// Window polling groups (see PollingGroup.h).
#include <QSV_ResourceRecords/PollingGroup.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>

#include "NoCase_p.h"

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <set>

// Factor from a period in seconds to the timer's milliseconds. It is a plain mutable static read
// at each arming: with 1000, a period of 10 waits 10000 ms.
uint32_t CPollingResProcess::MillisecondsPerSecond = 1000;

namespace {

using rr::EqualNoCase;

// Turns an entry's time text into seconds. stoll takes the leading number, so "12abc" gives 12;
// "-5" gives 0, and empty text throws and also ends as 0, which ArmTimer treats as no timer. The
// cap of 86400 keeps the product with 1000 at 86400000, well inside uint32_t.
uint32_t PeriodOf(const std::wstring &text)
{
    try {
        long long v = std::stoll(text);
        return v > 0 ? static_cast<uint32_t>(std::min<long long>(v, 86400)) : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

CPollingResProcess::CPollingResProcess(std::wstring wallId, PollingHooks hooks)
    : wallId_(std::move(wallId)), hooks_(std::move(hooks))
{}

// The timer thread's lambda holds this, so it has to be stopped before the members go away.
CPollingResProcess::~CPollingResProcess() { StopPolling(); }

// Collects the window's signals into one task, which Start and AdvancePolling then step through.
// Returns 0 for a null window or a key the registry already has, otherwise 1, also when a failed
// lookup kept the task out of tasks_.
int CPollingResProcess::AddPollingWindow(const TVK_WINDOW *window)
{
    if (!window)
        return 0;
    const std::wstring key = wallId_ + L"-" + std::to_wstring(window->handle);
    if (hooks_.registryHas && hooks_.registryHas(key))
        return 0;
    POLLING_TASK task;
    task.key = key;
    task.window = *window;
    task.windowType = window->type;
    bool failed = false;

    auto findSignal = [&](const std::wstring &oid) { return hooks_.findSignal ? hooks_.findSignal(oid) : nullptr; };
    for (const auto &hop : window->spathroad) {
        if (auto s = findSignal(hop.src.oid)) {
            task.current = s;
            break;
        }
    }
    bool preSkipped = false;
    for (const auto &info : window->pollingWndInfo) {
        if (!info.polling_preID.empty() && !info.polling_defaultTime.empty()) {
            // An unresolved pre-signal or poll rejects the whole window, while an unresolved poll
            // member further down just drops out.
            if (auto s = findSignal(info.polling_preID))
                task.entries.push_back({s, info.polling_defaultTime});
            else
                failed = true;
        }
        if (!info.polingID.empty()) {
            auto poll = hooks_.findSignalPoll ? hooks_.findSignalPoll(info.polingID) : nullptr;
            if (!poll) {
                failed = true;
                continue;
            }
            for (const auto &member : poll->items) {
                // Skips one match per window, not every match: pre-signal A with poll members A,
                // B, A gives the entries A, B, A.
                if (!preSkipped && !info.polling_preID.empty() && EqualNoCase(member.signalId, info.polling_preID)) {
                    preSkipped = true; // already added as the pre-signal
                    continue;
                }
                if (auto s = findSignal(member.signalId))
                    task.entries.push_back({s, std::to_wstring(member.interval)});
            }
        }
    }
    if (!failed) {
        std::lock_guard<std::mutex> guard(lock_);
        task.position = task.entries.begin();
        tasks_.push_back(std::move(task));
        // position points into entries, so it is taken again from the stored task; for an empty
        // list the earlier one would still refer to the container that was moved from.
        tasks_.back().position = tasks_.back().entries.begin();
    }
    return 1;
}

// The caller holds lock_. position already names the next entry, so the one on show is the entry
// before it, wrapping at the front: with times 10, 20, 30, a position at 20 gives 10 and a
// position at 10 gives 30. The first task sets the pace for the whole group.
void CPollingResProcess::SetPeriodFromFirstTask()
{
    period_ = 0;
    if (tasks_.empty() || tasks_.front().entries.empty())
        return;
    auto &t = tasks_.front();
    auto shown = t.position == t.entries.begin() ? std::prev(t.entries.end()) : std::prev(t.position);
    period_ = PeriodOf(shown->time);
}

void CPollingResProcess::Start(bool skipFirst)
{
    std::unique_lock<std::mutex> lock(lock_);
    for (auto &t : tasks_) {
        t.state = {1, 0, 0};
        t.position = t.entries.begin();
        // With skipFirst the first entry counts as already shown: the first tick brings the second
        // entry, and the wait until then uses the first entry's time.
        if (skipFirst && t.entries.size() >= 2)
            ++t.position;
    }
    SetPeriodFromFirstTask();
    ArmTimer();
}

void CPollingResProcess::ArmTimer()
{
    // The caller holds lock_. A new generation ends a running wait, so each call starts a full
    // period rather than finishing the old one.
    ++timerGeneration_;
    timerWake_.notify_all();
    // The hook replaces the internal thread, and 0 disarms it. It runs under lock_, which is not
    // recursive, so it must not call back into a method that locks.
    if (hooks_.armTimer) {
        if (!stopping_)
            hooks_.armTimer(period_ == 0 || paused_ ? 0 : uint32_t(uint64_t(period_) * MillisecondsPerSecond));
        return;
    }
    if (period_ == 0 || stopping_ || paused_)
        return;
    // The thread is created at the first nonzero period; later calls, including AdvancePolling's
    // from that same thread, just wake it or change what it waits for next.
    if (!timer_.joinable()) {
        timer_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(lock_);
            while (!stopping_) {
                if (period_ == 0 || paused_) {
                    timerWake_.wait(lock);
                    continue;
                }
                const uint64_t generation = timerGeneration_;
                const auto wait = std::chrono::milliseconds(uint64_t(period_) * MillisecondsPerSecond);
                if (timerWake_.wait_for(lock, wait, [&] { return stopping_ || generation != timerGeneration_; }))
                    continue; // re-armed or stopping
                lock.unlock();
                // A finished group may be dropped (and destroyed) by its
                // registry inside AdvancePolling: touch nothing after that.
                if (!AdvancePolling())
                    return;
                lock.lock();
            }
        });
    }
}

void CPollingResProcess::CancelTimer(std::unique_lock<std::mutex> &lock)
{
    // Start does not clear this flag, so a stopped group stays stopped.
    stopping_ = true;
    timerWake_.notify_all();
    if (hooks_.armTimer)
        hooks_.armTimer(0);
    // The timer thread needs lock_ to leave its wait and see stopping_, so joining while holding
    // it would deadlock. A thread cannot join itself, hence the other branch.
    if (timer_.joinable() && timer_.get_id() != std::this_thread::get_id()) {
        lock.unlock();
        timer_.join();
        lock.lock();
    } else if (timer_.joinable()) {
        timer_.detach(); // stopping from the timer's own thread: it ends after this call
    }
}

// Describes the entry at position, then moves position on, so two calls in a row give two
// successive entries. Without entries the result has just the handle and window info.
INNER_REPLACED_WND_PARAM CPollingResProcess::MakePollingReplaceParam(POLLING_TASK &task)
{
    INNER_REPLACED_WND_PARAM p;
    p.handle = static_cast<int32_t>(task.window.handle);
    p.pollingWndInfo = task.window.pollingWndInfo;
    if (task.entries.empty())
        return p;
    WND_SPATH_NODE hop;
    const auto &signal = task.position->signal;
    hop.src.oid = signal ? signal->oid : std::wstring();
    hop.src.type = RT_SIGNAL;
    p.spathroad.push_back(hop);
    if (signal) {
        // Chosen from windowType, which keeps the type the window was added with, so one step does
        // not colour the next: a window that passes IsProWndType gets WT_DVP for output 17 and
        // WT_DSP again for a following signal without a special code.
        int type = IsProWndType(task.windowType) ? WT_DSP : IsCubeWndType(task.windowType) ? WT_LSP : WT_DSP;
        if (signal->output == 17)
            type = WT_DVP;
        else if (signal->output == 18 || signal->output == 36)
            type = WT_DAP;
        p.type = type;
        task.window.type = type;
    }
    if (++task.position == task.entries.end())
        task.position = task.entries.begin();
    return p;
}

int CPollingResProcess::AdvancePolling()
{
    std::list<INNER_REPLACED_WND_PARAM> params;
    {
        std::unique_lock<std::mutex> lock(lock_);
        for (auto it = tasks_.begin(); it != tasks_.end();) {
            // Fewer than two entries leave nothing to switch between, so the task goes and its
            // registry key is released.
            if (it->entries.size() < 2) {
                if (hooks_.eraseKey)
                    hooks_.eraseKey(it->key);
                it = tasks_.erase(it);
            } else {
                ++it;
            }
        }
        if (tasks_.empty()) {
            // StopPolling takes lock_ itself.
            lock.unlock();
            StopPolling();
            if (hooks_.finished)
                hooks_.finished();
            return 0;
        }
        for (auto &t : tasks_) {
            if (t.state[0] != 0)
                params.push_back(MakePollingReplaceParam(t));
        }
    }
    // Called without lock_, so the receiver may use this group's locking methods.
    if (!params.empty() && hooks_.replace)
        hooks_.replace(wallId_, params);
    std::unique_lock<std::mutex> lock(lock_);
    SetPeriodFromFirstTask();
    ArmTimer();
    return 1;
}

void CPollingResProcess::StopPolling()
{
    std::unique_lock<std::mutex> lock(lock_);
    CancelTimer(lock);
    tasks_.clear();
    period_ = 0;
}

// Removes the first match in any letter case and leaves the timer running; if that was the last
// task, the next AdvancePolling finds the list empty and finishes the group.
void CPollingResProcess::RemovePollingWindow(const std::wstring &key)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
        if (EqualNoCase(it->key, key)) {
            tasks_.erase(it);
            return;
        }
}

void CPollingResProcess::Pause()
{
    std::unique_lock<std::mutex> lock(lock_);
    paused_ = true;
    // With paused_ set this disarms the hook or parks the thread; tasks keep their positions, so
    // Resume carries on from there.
    ArmTimer();
}

void CPollingResProcess::Resume()
{
    std::unique_lock<std::mutex> lock(lock_);
    paused_ = false;
    period_ = 0;
    if (!tasks_.empty() && !tasks_.front().entries.empty())
        period_ = PeriodOf(tasks_.front().position->time);
    ArmTimer();
}

std::list<std::wstring> CPollingResProcess::Keys() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::list<std::wstring> keys;
    for (const auto &t : tasks_)
        keys.push_back(t.key);
    return keys;
}

size_t CPollingResProcess::TaskCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return tasks_.size();
}

uint32_t CPollingResProcess::Period() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return period_;
}
