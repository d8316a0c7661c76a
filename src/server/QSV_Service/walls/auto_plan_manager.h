// Automatic plans: the scheduler (CAutoPlanManager) keeps its own copies of
// the plans that are not manual, checks every 100 ms which are due and
// starts each due plan as a run (CPlanTimer) whose events (power, wait,
// mode, optical mode) follow one another; every event but a wait leaves a
// user-operation log entry from "127.0.0.1[2]".
//
// Times are UTC, the day of a weekly plan too. A check starts every due
// time in (previous check, now] once, so no start is lost between checks
// and none is repeated within a second; one-shot times that passed before
// the scheduler saw them are dropped unrun. The clock can be replaced
// (tests drive Check with it).
//
// Threads: the checks run on the scheduler's thread; each run on one thread
// of its own, which a stop (plan modified or deleted, service stop) ends
// before its next event. The lock guards the plan cache, the run table and
// the check times; no wall, driver or broadcast runs under it.
#pragma once

#include "least_manager.h"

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
#include <thread>

namespace qsv {

class CMultiWall;

// One run of a plan on a thread of its own.
class CPlanTimer {
public:
    // Where a run's log entries go (code, entry): the user-operation log
    // unless replaced.
    using LogSink = std::function<void(std::unique_ptr<INNER_USERLOG>)>;
    CPlanTimer(std::shared_ptr<const PLAN_RESOURCE> plan, CMultiWall &walls, LogSink log);
    ~CPlanTimer(); // stops the run and waits for its current event
    CPlanTimer(const CPlanTimer &) = delete;
    CPlanTimer &operator=(const CPlanTimer &) = delete;

    // Ends the run before its next event.
    void Finish();
    bool Finished() const { return m_finished.load(); }

    // "OpticsMode.Custom1" .. "OpticsMode.Custom10" for "1".."10" (the text
    // before a '-'), else empty.
    static std::wstring OpticsTypeToOption(const std::wstring &type);

private:
    void Run();
    void RunEvent(const PLAN_EVENT &event);

    std::shared_ptr<const PLAN_RESOURCE> m_plan;
    CMultiWall &m_walls;
    LogSink m_log;
    std::atomic<bool> m_finished{false};
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    std::thread m_thread;
};

class CAutoPlanManager {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static CAutoPlanManager &GetInstance();
    // A scheduler over a registry and resource manager of its own (tests).
    explicit CAutoPlanManager(CMultiWall *walls = nullptr, CTVKResourceMgr *resources = nullptr);
    ~CAutoPlanManager();

    // Loads the automatic plans, registers the plan delegates (once) and
    // starts the 100 ms checks; `runTimer` false leaves the checks to the
    // caller (tests).
    TVKRESULT Start(bool runTimer = true);
    // Ends the checks and every run.
    void Stop();

    void SetClock(Clock clock);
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
    std::mutex m_timerLock;
    std::condition_variable m_timerWake;
    bool m_timerStop = false;
    std::thread m_timer;
};

} // namespace qsv
