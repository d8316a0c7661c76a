// Automatic plans and their runs (see auto_plan_manager.h).
#include "auto_plan_manager.h"

#include "multi_wall.h"
#include "text_p.h"
#include "user_log.h"
#include "wall_mode.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <algorithm>
#include <ctime>
#include <shared_mutex>

namespace qsv {

namespace {

using SysClock = std::chrono::system_clock;
using TimePoint = SysClock::time_point;

// These two codes go into the user log as the command of an entry, and TVKCmd2Str turns them into
// its action name.
constexpr uint32_t kCommandApplyMode = 0x3009;
constexpr uint32_t kCommandSetDeviceOption = 0x4011;
// Schedules have whole seconds, so this period gives several checks per second; Check drops the
// ones that fall into a second already handled.
constexpr auto kCheckPeriod = std::chrono::milliseconds(100);

enum PlanEvent { kNone = 0, kPowerOn = 1, kPowerOff = 2, kDelay = 3, kApplyMode = 4, kOpticsMode = 5 };

std::wstring UtcText(TimePoint t)
{
    const std::time_t s = SysClock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&s, &tm);
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return buf;
}

// "YYYY-MM-DD HH:MM:SS" (UTC) as a time; nothing for another text.
std::optional<TimePoint> ParseUtc(const std::wstring &text)
{
    std::tm tm{};
    if (std::swscanf(text.c_str(), L"%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                     &tm.tm_sec) != 6)
        return std::nullopt;
    // tm counts years from 1900 and months from 0, so 2024-03-05 becomes 124, 2 and 5. timegm
    // reads the fields as UTC, whatever the time zone of the machine.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return SysClock::from_time_t(timegm(&tm));
}

// The weekly plan's time on the UTC day of `now`, and that day's bit.
std::optional<TimePoint> WeeklyTimeOn(TimePoint now, const std::wstring &schedule, uint32_t &dayBit)
{
    int h = 0, m = 0, s = 0;
    if (std::swscanf(schedule.c_str(), L"%d:%d:%d", &h, &m, &s) != 3)
        return std::nullopt;
    const std::time_t t = SysClock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // Bit 0 is Sunday, so a Wednesday gives 1 << 3 = 8. The bit is set only when the schedule
    // could be parsed; the caller must test the result first.
    dayBit = 1u << tm.tm_wday;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    return SysClock::from_time_t(timegm(&tm));
}

void DefaultLog(std::unique_ptr<INNER_USERLOG> entry) { CUserLogManager::GetInstance().Insert(entry); }

} // namespace

// ---- one run -----------------------------------------------------------------------------

CPlanTimer::CPlanTimer(std::shared_ptr<const PLAN_RESOURCE> plan, CMultiWall &walls, LogSink log)
    : m_plan(std::move(plan)), m_walls(walls), m_log(std::move(log))
{
    // Started in the body, when the plan, the walls and the log sink that Run uses are already
    // set. The run therefore begins inside the constructor.
    m_thread = std::thread(&CPlanTimer::Run, this);
}

// Finish comes before the join, otherwise the destructor would sit out a delay event to its end.
// An event already being carried out is still waited for, so releasing the last reference can
// block; the manager does it without holding m_lock.
CPlanTimer::~CPlanTimer()
{
    Finish();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

// The flag is set under m_waitLock although it can be read without it: a run that has just tested
// the flag and is about to sleep would otherwise miss the wake-up and wait out its whole delay.
// Only signals; the caller does not wait for the thread.
void CPlanTimer::Finish()
{
    {
        std::lock_guard lock(m_waitLock);
        m_finished = true;
    }
    m_wake.notify_all();
}

// The part before the first dash, or the whole text without one, must be exactly a number from 1
// to 10: "3-x" gives OpticsMode.Custom3, while "03" and "11" give an empty text.
std::wstring CPlanTimer::OpticsTypeToOption(const std::wstring &type)
{
    const std::wstring head = type.substr(0, type.find(L'-'));
    for (int i = 1; i <= 10; ++i)
        if (head == std::to_wstring(i))
            return L"OpticsMode.Custom" + head;
    return {};
}

// Plays the events in order on the run's own thread. The flag is tested between events, so Finish
// cuts a delay short but lets a wall command complete.
void CPlanTimer::Run()
{
    for (const auto &event : m_plan->sequence) {
        if (m_finished)
            break;
        if (event.action == kDelay) {
            std::unique_lock lock(m_waitLock);
            m_wake.wait_for(lock, std::chrono::milliseconds(event.milliseconds), [&] { return m_finished.load(); });
            continue;
        }
        RunEvent(event);
    }
    // Also set when the sequence simply ran out: this is how Check learns that the run can be
    // removed.
    m_finished = true;
}

// Carries out one event and logs it with its start and end times. Each handled action fills
// `entry` and `code`; the wall's answer ends up in the log status, and a failure does not stop the
// events that follow.
void CPlanTimer::RunEvent(const PLAN_EVENT &event)
{
    std::wstring start, end;
    GetCurrentUTCString(start);
    std::unique_ptr<INNER_USERLOG> entry;
    uint32_t code = 0;
    auto deviceOption = [&](const wchar_t *key, const std::wstring &value) {
        auto log = std::make_unique<TUSERLOG<std::list<OpStatTree>>>();
        code = kCommandSetDeviceOption;
        // An unknown wall is still logged, with a failed status and no records.
        if (!m_walls.FindWall(event.targetId)) {
            log->status = MakeMasterResult(0x2011);
        } else {
            DEVICE_OPTION_VALUE option;
            option.oid = key;
            option.value = value;
            SetWallsDeviceOption(m_walls, event.targetId, {option}, log->record);
            bool failed = false;
            // One failed record is enough to give the whole entry the kStatusAnyFailed status.
            for (const auto &r : log->record)
                failed = failed || ResultFailed(r.status);
            log->status = MakeMasterResult(failed ? kStatusAnyFailed : kStatusOk);
        }
        entry = std::move(log);
    };
    switch (event.action) {
    case kPowerOn: deviceOption(L"CubePower", L"ON"); break;
    case kPowerOff: deviceOption(L"CubePower", L"OFF"); break;
    case kOpticsMode: deviceOption(L"OpticsModeSwitch", OpticsTypeToOption(event.opticsType)); break;
    case kApplyMode: {
        auto log = std::make_unique<TUSERLOG<std::list<MODE_RESULT>>>();
        code = kCommandApplyMode;
        // `r` refers to the element inside the log's list, so what ApplyMode writes to it is
        // logged without another copy.
        MODE_RESULT &r = log->record.emplace_back();
        r.oid = event.targetId;
        // Three failures are told apart in the log: no such record (0x2006), a record of another
        // type (0x2015) and a mode whose wall is missing (0x2011).
        auto found = m_walls.Resources().GetResource(RT_MODE, event.targetId);
        auto mode = std::dynamic_pointer_cast<MODE_RESOURCE>(found);
        if (!found)
            r.status = MakeMasterResult(0x2006);
        else if (!mode)
            r.status = MakeMasterResult(0x2015);
        else if (auto wall = m_walls.FindWall(mode->wallid)) {
            r.wallid = mode->wallid;
            MODE_RESOURCE applied = *mode; // the stored record is shared
            r.status = wall->ApplyMode(ServiceUser(), applied, {}, {}, applied.windows, r, false);
        } else {
            r.wallid = mode->wallid;
            r.status = MakeMasterResult(0x2011);
        }
        log->status = r.status;
        entry = std::move(log);
        break;
    }
    default: break;
    }
    // Actions without a case above, kNone among them, leave no entry and are not logged.
    if (!entry)
        return;
    GetCurrentUTCString(end);
    entry->UserID = ServiceUser().name;
    entry->UserIP = L"127.0.0.1[2]";
    entry->command = static_cast<int32_t>(code);
    if (const wchar_t *name = TVKCmd2Str(static_cast<int>(code)))
        entry->Action = name;
    entry->StartTime = std::make_shared<std::wstring>(start);
    entry->EndTime = std::make_shared<std::wstring>(end);
    (m_log ? m_log : DefaultLog)(std::move(entry));
}

// ---- the scheduler ------------------------------------------------------------------------

CAutoPlanManager &CAutoPlanManager::GetInstance()
{
    static CAutoPlanManager instance;
    return instance;
}

// Null pointers select the process-wide instances, which are looked up at each use rather than
// here. The clock can be replaced through SetClock, so Check can be driven with chosen times.
CAutoPlanManager::CAutoPlanManager(CMultiWall *walls, CTVKResourceMgr *resources)
    : m_wallsOverride(walls), m_resourcesOverride(resources), m_clock([] { return SysClock::now(); })
{}

CAutoPlanManager::~CAutoPlanManager() { Stop(); }

CTVKResourceMgr &CAutoPlanManager::Resources() const
{
    return m_resourcesOverride ? *m_resourcesOverride : CTVKResourceMgr::GetInstance();
}

CMultiWall &CAutoPlanManager::Walls() const { return m_wallsOverride ? *m_wallsOverride : CMultiWall::GetInstance(); }

void CAutoPlanManager::SetClock(Clock clock)
{
    std::lock_guard lock(m_lock);
    m_clock = std::move(clock);
}

void CAutoPlanManager::SetLogSink(CPlanTimer::LogSink sink)
{
    std::lock_guard lock(m_lock);
    m_log = std::move(sink);
}

// Loads the plans, registers for their changes and, with `runTimer`, starts the thread that calls
// Check. Without it nothing runs until the caller calls Check. A failure to list the plans returns
// before the cache or the timer is touched.
TVKRESULT CAutoPlanManager::Start(bool runTimer)
{
    if (TVKRESULT r = InjectedStartResult(15); ResultFailed(r))
        return r;
    TVK_RESOURCE_LIST plans;
    if (TVKRESULT r = Resources().EnumResource(nullptr, RT_PLAN, plans, 1); ResultFailed(r))
        return r;
    {
        std::lock_guard lock(m_lock);
        // Forgets the last check of an earlier start, so plan times that passed while the manager
        // was stopped do not fall into the first window.
        m_lastCheck.reset();
    }
    // With false, a one-shot plan keeps just the times still in its stored list; its `schedule` is
    // not put back into the list at each start.
    for (const auto &p : plans)
        if (p)
            Cache(Resources().GetResource(RT_PLAN, p->oid), false);
    // Stop does not remove the delegates, so a later Start must not register them a second time,
    // or each change would be handled twice.
    if (!m_delegates) {
        m_delegates = true;
        Resources().AddResourceDelegate(
            DelegateKind::Added, RT_PLAN,
            std::make_unique<RESOURCEDELEGATE<CAutoPlanManager>>(this, &CAutoPlanManager::OnPlanAdded));
        Resources().AddResourceDelegate(
            DelegateKind::Modified, RT_PLAN,
            std::make_unique<RESOURCEDELEGATE<CAutoPlanManager>>(this, &CAutoPlanManager::OnPlanModified));
        Resources().AddResourceDelegate(
            DelegateKind::Deleted, RT_PLAN,
            std::make_unique<RESOURCEDELEGATE<CAutoPlanManager>>(this, &CAutoPlanManager::OnPlanDeleted));
    }
    if (runTimer) {
        std::lock_guard t(m_timerLock);
        if (!m_timer.joinable()) {
            m_timerStop = false;
            m_timer = std::thread([this] {
                std::unique_lock lock(m_timerLock);
                // wait_for returns the predicate: false after each period, true once Stop has set
                // the flag.
                while (!m_timerWake.wait_for(lock, kCheckPeriod, [&] { return m_timerStop; })) {
                    // Check runs without m_timerLock, so Stop can set the flag while a check is
                    // busy; the flag is seen when the loop waits again.
                    lock.unlock();
                    Check();
                    lock.lock();
                }
            });
        }
    }
    return MakeMasterResult(kStatusOk);
}

// The timer goes first: once it is joined it can start no further run, and only then are the runs
// taken. The thread is moved out under the lock but joined outside it, because its loop needs
// m_timerLock to end. The emptied m_timer lets Start create a new one; cached plans stay.
void CAutoPlanManager::Stop()
{
    std::thread timer;
    {
        std::lock_guard t(m_timerLock);
        m_timerStop = true;
        timer = std::move(m_timer);
    }
    m_timerWake.notify_all();
    if (timer.joinable())
        timer.join();
    std::map<std::wstring, std::shared_ptr<CPlanTimer>> runs;
    {
        std::lock_guard lock(m_lock);
        runs.swap(m_runs);
    }
    runs.clear(); // each run ends and is waited for, outside the lock
}

// A plan enters the cache only as a copy of its own: the delegates are
// handed the manager's records, which others share.
void CAutoPlanManager::Cache(const TVK_RESOURCE_PTR &record, bool addSchedule)
{
    auto plan = std::dynamic_pointer_cast<PLAN_RESOURCE>(record);
    // Manual plans and plans without events are not scheduled, so they do not enter the cache.
    if (!plan || plan->manual || plan->sequence.empty())
        return;
    auto copy = std::make_shared<PLAN_RESOURCE>(*plan);
    // A one-shot plan runs from its list of times, so its `schedule` has to be in there too, but
    // once: a duplicate would add nothing. Weekly plans use `schedule` directly.
    if (addSchedule && !copy->repeat &&
        std::find(copy->list.begin(), copy->list.end(), copy->schedule) == copy->list.end())
        copy->list.push_back(copy->schedule);
    std::lock_guard lock(m_lock);
    // Replaces an entry of the same id and clears its lastWeeklyStart, so a changed weekly plan
    // can start again on the same day if its new time is still to come.
    m_plans[copy->oid] = Cached{copy, std::nullopt};
}

void CAutoPlanManager::OnPlanAdded(const TVK_RESOURCE_LIST &records)
{
    for (const auto &r : records)
        Cache(r, true);
}

// A run in progress is playing the old events, so it is told to end, not waited for; Check removes
// it later. The lock is released before Cache, which takes m_lock itself.
void CAutoPlanManager::OnPlanModified(const TVK_RESOURCE_LIST &records)
{
    for (const auto &r : records) {
        if (!r)
            continue;
        {
            std::lock_guard lock(m_lock);
            if (auto it = m_runs.find(r->oid); it != m_runs.end())
                it->second->Finish();
        }
        Cache(r, true);
    }
}

// The run is only signalled here, so the caller is not held up by an event in progress. It stays
// in m_runs until Check or Stop releases it.
void CAutoPlanManager::OnPlanDeleted(const TVK_RESOURCE_LIST &records)
{
    std::lock_guard lock(m_lock);
    for (const auto &r : records) {
        if (!r)
            continue;
        if (auto it = m_runs.find(r->oid); it != m_runs.end())
            it->second->Finish();
        m_plans.erase(r->oid);
    }
}

bool CAutoPlanManager::IsCached(const std::wstring &planId)
{
    std::lock_guard lock(m_lock);
    return m_plans.count(planId) != 0;
}

bool CAutoPlanManager::IsRunning(const std::wstring &planId)
{
    std::lock_guard lock(m_lock);
    auto it = m_runs.find(planId);
    // A run that has ended but has not been removed by Check yet counts as not running.
    return it != m_runs.end() && !it->second->Finished();
}

// Takes m_lock itself, so it must be called without it. The run gets its own copy of the plan,
// because Check goes on to shorten the list of the cached one.
void CAutoPlanManager::StartRun(const std::shared_ptr<PLAN_RESOURCE> &plan, const std::wstring &startText)
{
    CPlanTimer::LogSink log;
    {
        std::lock_guard lock(m_lock);
        log = m_log;
    }
    auto run = std::make_shared<CPlanTimer>(std::make_shared<const PLAN_RESOURCE>(*plan), Walls(), log);
    {
        std::lock_guard lock(m_lock);
        // The thread is already going and may even be done by now; the next check then finds it
        // finished and removes it.
        m_runs[plan->oid] = run;
    }
    auto msg = std::make_shared<MSG_AUTOPLAN_SERVEREXCUTE>();
    msg->name = plan->name;
    msg->starttime = startText;
    BroadcastMessage(msg);
}

// One pass of the scheduler: remove ended runs, take a snapshot under the lock, then start what
// fell due after the previous check and up to now. Runs are started and messages sent without
// m_lock held.
void CAutoPlanManager::Check()
{
    std::map<std::wstring, Cached> plans;
    std::list<std::shared_ptr<CPlanTimer>> finished; // released outside the lock
    TimePoint now, previous;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_runs.begin(); it != m_runs.end();) {
            if (it->second->Finished()) {
                finished.push_back(std::move(it->second));
                it = m_runs.erase(it);
            } else
                ++it;
        }
        // Copies the map, not the plans: the entries still point to the cached plan objects, while
        // lastWeeklyStart is a copy and has to be written back to m_plans.
        plans = m_plans;
        // Cut to whole seconds to match the plan times. m_lastCheck follows the clock even when
        // that is set back.
        now = std::chrono::time_point_cast<std::chrono::seconds>(m_clock());
        // The first check looks back one second: nothing older runs.
        previous = m_lastCheck.value_or(now - std::chrono::seconds(1));
        m_lastCheck = now;
    }
    // Destroying a run joins its thread, which would keep the delegates and queries waiting if
    // done under m_lock.
    finished.clear();
    if (now <= previous)
        return;
    const std::wstring nowText = UtcText(now);
    for (auto &[id, entry] : plans) {
        auto &plan = entry.plan;
        {
            std::lock_guard lock(m_lock);
            // The window moves on meanwhile, so a time that falls during a run is not made up
            // afterwards.
            if (m_runs.count(id))
                continue; // a run of it is still going on
        }
        if (plan->repeat) {
            uint32_t dayBit = 0;
            auto due = WeeklyTimeOn(now, plan->schedule, dayBit);
            // The window excludes its start and includes its end: with checks at 10:00:00 and
            // 10:00:01, a plan for 10:00:01 starts at the second and one for 10:00:00 belonged to
            // the first. lastWeeklyStart keeps the same time from starting the plan again after
            // the clock was set back.
            if (!due || *due <= previous || *due > now || !plan->week.count(dayBit) || entry.lastWeeklyStart == due)
                continue;
            {
                std::lock_guard lock(m_lock);
                // Looked up again, since a delegate may have deleted the plan after the snapshot.
                if (auto it = m_plans.find(id); it != m_plans.end())
                    it->second.lastWeeklyStart = due;
            }
            StartRun(plan, nowText);
            continue;
        }
        // One-shot: every time up to now goes; one in this check's window
        // starts the plan (once), older ones were missed and are dropped.
        const bool had = !plan->list.empty();
        // A flag, not a count: several times in one window start the plan once. With checks at
        // 10:00:04 and 10:00:05, the time 10:00:05 starts it, 10:00:03 is dropped and 10:00:06
        // stays.
        bool start = false;
        std::list<std::wstring> left;
        for (const auto &text : plan->list) {
            auto t = ParseUtc(text);
            // Text that is not a time is dropped from the list as well.
            if (!t)
                continue;
            if (*t > now)
                left.push_back(text);
            else if (*t > previous)
                start = true;
        }
        // Zero-padded texts with the year first sort by time.
        left.sort();
        {
            std::lock_guard lock(m_lock);
            if (auto it = m_plans.find(id); it != m_plans.end())
                it->second.plan->list = left;
        }
        if (start)
            StartRun(plan, nowText);
        // `had` limits this to a plan whose last time went in this very check; one cached with an
        // empty list is left alone. A run just started continues, as it owns its copy. The message
        // does not set `starttime`, unlike the one StartRun sends before it.
        if (had && left.empty()) {
            auto msg = std::make_shared<MSG_AUTOPLAN_SERVEREXCUTE>();
            msg->name = plan->name;
            BroadcastMessage(msg);
            std::lock_guard lock(m_lock);
            m_plans.erase(id);
        }
    }
}

} // namespace qsv
