// Window polling groups: windows that show the signals of their polling list
// one after the other, each for its own time. The polling registry of the
// wall manager makes one group per window whose polling it starts; the group
// switches the windows on its one-shot timer.
//
// The group reaches the rest of the master through PollingHooks (resource
// lookup, the registry's keys, the wall's replace-window operation), so it
// can be driven by the registry in the master and by a test alike. The
// timer is the owner's (PollingHooks::armTimer: the master queues every
// expiry to its one polling worker) or, without one, a thread of the group's
// own that calls AdvancePolling directly.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <condition_variable>
#include <functional>
#include <thread>

struct PLEXA_API PollingHooks {
    std::function<std::shared_ptr<BASE_SIGNAL_RESOURCE>(const std::wstring &oid)> findSignal;
    std::function<std::shared_ptr<SIGNALPOLL_RESOURCE>(const std::wstring &oid)> findSignalPoll;
    std::function<bool(const std::wstring &key)> registryHas;
    std::function<size_t(const std::wstring &key)> eraseKey;
    // Runs the replace-window operations on the group's wall.
    std::function<void(const std::wstring &wallId, const std::list<INNER_REPLACED_WND_PARAM> &params)> replace;
    // Called when AdvancePolling has no task left (the registry drops the group).
    std::function<void()> finished;
    // The group's one-shot timer kept outside the group: arms it for `ms`
    // milliseconds (0: cancels it); its expiry must lead to AdvancePolling,
    // on whatever thread the owner steps its groups. Without it the group
    // runs a timer thread of its own that calls AdvancePolling itself.
    std::function<void(uint32_t ms)> armTimer;
};

struct POLLING_ENTRY {
    std::shared_ptr<BASE_SIGNAL_RESOURCE> signal;
    std::wstring time; // seconds, as text
};

struct PLEXA_API POLLING_TASK {
    std::array<int32_t, 3> state{};
    std::wstring key;
    TVK_WINDOW window;
    int32_t windowType = 0;
    std::shared_ptr<BASE_SIGNAL_RESOURCE> current;
    std::list<POLLING_ENTRY> entries;
    std::list<POLLING_ENTRY>::iterator position;
};

class PLEXA_API CPollingResProcess {
public:
    CPollingResProcess(std::wstring wallId, PollingHooks hooks);
    ~CPollingResProcess();

    // 0 when no window is given or its key is already polled; else 1 (also
    // when the task was dropped because a named signal or list is missing).
    int AddPollingWindow(const TVK_WINDOW *window);
    // Starts the group as the registry does: tasks switched on, positions at
    // the first entry (the second with skipFirst), the timer armed.
    void Start(bool skipFirst);
    // Removes finished tasks, switches the rest, re-arms the timer; 0 when no
    // task is left.
    int AdvancePolling();
    void StopPolling();
    // The window (by key, ignoring case) leaves the group; the others go on.
    // A group left without windows stops at its next step.
    void RemovePollingWindow(const std::wstring &key);
    // Pause holds the windows on their signals (no timer); Resume arms the
    // timer again with the dwell of the first window's current item.
    void Pause();
    void Resume();
    // The keys of the group's windows, in order.
    std::list<std::wstring> Keys() const;

    static INNER_REPLACED_WND_PARAM MakePollingReplaceParam(POLLING_TASK &task);

    size_t TaskCount() const;
    uint32_t Period() const;
    const std::wstring &WallId() const { return wallId_; }

    // Milliseconds per second of period; tests shorten it.
    static uint32_t MillisecondsPerSecond;

private:
    void ArmTimer(); // under lock_
    void CancelTimer(std::unique_lock<std::mutex> &lock);
    void SetPeriodFromFirstTask(); // under lock_

    std::wstring wallId_;
    PollingHooks hooks_;
    mutable std::mutex lock_;
    std::list<POLLING_TASK> tasks_;
    uint32_t period_ = 0;
    std::condition_variable timerWake_;
    std::thread timer_;
    uint64_t timerGeneration_ = 0;
    bool stopping_ = false;
    bool paused_ = false;
};
