// Automatic plans: the scheduler (CAutoPlanManager) keeps its own copies of
// the plans that are not manual, checks every 100 ms which are due and
// starts each due plan as a run (CPlanTimer) whose events (power, wait,
// mode, optical mode) follow one another; every event but a wait leaves a
// user-operation log entry from "127.0.0.1[2]".
//
// Times are UTC; a weekly plan's weekdays are the machine's local ones (the
// weekday of its UTC time of day on the local clock). A check starts every due
// time in (previous check, now] once, so no start is lost between checks
// and none is repeated within a second; one-shot times that passed before
// the scheduler saw them are dropped unrun. The clock can be replaced
// (tests drive Check with it).
//
// Threads: the checks run on a timer of the network layer every 100 ms; the
// runs' events run in order on the scheduler's one worker, whatever the
// number of plans, and a run's wait is a one-shot timer that queues its next
// event when it expires. A stop (plan modified or deleted, service stop)
// cancels the wait, so the run ends before its next event. The lock guards
// the plan cache, the run table and the check times; no wall, driver or
// broadcast runs under it.
#pragma once

#include "least_manager.h"
#include "wall_wnd_polling.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/Response.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <list>

class CVTimer;

namespace qsv {

class CMultiWall;

// One run of a plan: its events one after another on the scheduler's worker.
class CPlanTimer : public std::enable_shared_from_this<CPlanTimer> {
public:
    // Where a run's log entries go (code, entry): the user-operation log
    // unless replaced.
    using LogSink = std::function<void(std::unique_ptr<INNER_USERLOG>)>;
    // Queues a step of the run to the worker.
    using Post = std::function<void(std::function<void()>)>;
    CPlanTimer(std::shared_ptr<const PLAN_RESOURCE> plan, CMultiWall &walls, LogSink log, IPollingClock &clock,
               Post post);
    ~CPlanTimer();
    CPlanTimer(const CPlanTimer &) = delete;
    CPlanTimer &operator=(const CPlanTimer &) = delete;

    // Queues the first event.
    void Begin();
    // Ends the run before its next event (a pending wait is cancelled).
    void Finish();
    bool Finished() const { return m_finished.load(); }

    // "OpticsMode.Custom1" .. "OpticsMode.Custom10" for "1".."10" (the text
    // before a '-'), else empty.
    static std::wstring OpticsTypeToOption(const std::wstring &type);

private:
    // Runs events from the next one up to a wait (armed) or the end.
    void Step();
    void RunEvent(const PLAN_EVENT &event);

    std::shared_ptr<const PLAN_RESOURCE> m_plan;
    CMultiWall &m_walls;
    LogSink m_log;
    IPollingClock &m_clock;
    Post m_post;
    std::atomic<bool> m_finished{false};
    std::mutex m_lock; // the next event and the pending wait
    size_t m_next = 0;
    std::optional<uint64_t> m_wait;
};

class CAutoPlanManager {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static CAutoPlanManager &GetInstance();
    // A scheduler over a registry and resource manager of its own (tests).
    explicit CAutoPlanManager(CMultiWall *walls = nullptr, CTVKResourceMgr *resources = nullptr);
    ~CAutoPlanManager();

    // Loads the automatic plans, registers the plan delegates (once), starts
    // the worker and the 100 ms checks; `runTimer` false leaves the checks to
    // the caller (tests).
    TVKRESULT Start(bool runTimer = true);
    // Ends the checks and every run (an event under way completes).
    void Stop();

    void SetClock(Clock clock);
    // The timers of the runs' waits (null: the service's timers). Set before
    // Start; the clock outlives the scheduler's runs.
    void SetTimerClock(IPollingClock *clock);
    void SetLogSink(CPlanTimer::LogSink sink);
    // One check at the clock's current time.
    void Check();

    void OnPlanAdded(const TVK_RESOURCE_LIST &records);
    void OnPlanModified(const TVK_RESOURCE_LIST &records);
    void OnPlanDeleted(const TVK_RESOURCE_LIST &records);

    bool IsCached(const std::wstring &planId);
    bool IsRunning(const std::wstring &planId);

private:
    struct Cached {
        std::shared_ptr<PLAN_RESOURCE> plan;
        std::optional<std::chrono::system_clock::time_point> lastWeeklyStart;
    };
    CTVKResourceMgr &Resources() const;
    CMultiWall &Walls() const;
    void Cache(const TVK_RESOURCE_PTR &record, bool addSchedule);
    void StartRun(const std::shared_ptr<PLAN_RESOURCE> &plan, const std::wstring &startText);

    CMultiWall *m_wallsOverride = nullptr;
    CTVKResourceMgr *m_resourcesOverride = nullptr;
    std::mutex m_lock;
    std::map<std::wstring, Cached> m_plans;
    std::map<std::wstring, std::shared_ptr<CPlanTimer>> m_runs;
    std::optional<std::chrono::system_clock::time_point> m_lastCheck;
    Clock m_clock;
    CPlanTimer::LogSink m_log;
    bool m_delegates = false;

    // The worker of the runs' events.
    class Worker final : public CMyThread {
    public:
        void Post(std::function<void()> task);
        void Drop();

    protected:
        void OnWake() override;

    private:
        std::mutex m_tasksLock;
        std::list<std::function<void()>> m_tasks;
    };
    Worker m_worker;
    // The timers (declared after the worker: they go first, so no timer
    // queues to a worker that is gone).
    IPollingClock *m_timerClock = nullptr;
    std::unique_ptr<IPollingClock> m_ownTimerClock;
    std::unique_ptr<CVTimer> m_checkTimer;
};

} // namespace qsv
