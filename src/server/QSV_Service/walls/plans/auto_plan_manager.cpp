// Automatic plans and their runs (see auto_plan_manager.h).
#include "auto_plan_manager.h"

#include "multi_wall.h"
#include "service_log.h"
#include "text_p.h"
#include "user_log.h"
#include "wall_mode.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_NetworkHelper/VTimer.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <algorithm>
#include <ctime>
#include <shared_mutex>

namespace qsv {

namespace {

using SysClock = std::chrono::system_clock;
using TimePoint = SysClock::time_point;

constexpr uint32_t kCommandApplyMode = 0x3009;
constexpr uint32_t kCommandSetDeviceOption = 0x4011;
constexpr auto kCheckPeriod = std::chrono::milliseconds(100);

// Step handles kDelay itself and passes other actions to RunEvent. There kNone or an unknown
// number does nothing and leaves no log entry.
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
    // tm counts years from 1900 and months from 0. Ranges are not checked: timegm carries excess
    // over, so 32 January is read as 1 February, and text after the seconds is ignored.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return SysClock::from_time_t(timegm(&tm));
}

// A weekly plan's latest start at or before `now`, and the bit of its
// weekday. The client stores the operator's local weekdays ("Monday") with
// the UTC time of day of the local time he chose ("07:00" eight hours east
// of UTC is "23:00:00"): the start is the instant whose UTC time of day is
// the stored one, and its weekday is read on the machine's local clock, so
// "Monday 07:00" runs when the local clock shows Monday 07:00.
std::optional<TimePoint> WeeklyTimeOn(TimePoint now, const std::wstring &schedule, uint32_t &dayBit)
{
    int h = 0, m = 0, s = 0;
    if (std::swscanf(schedule.c_str(), L"%d:%d:%d", &h, &m, &s) != 3 || h < 0 || h > 23 || m < 0 || m > 59 ||
        s < 0 || s > 59)
        return std::nullopt;
    const std::time_t t = SysClock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&t, &utc);
    utc.tm_hour = h;
    utc.tm_min = m;
    utc.tm_sec = s;
    // Example at UTC+8 with schedule 23:00:00: at Sunday 22:00 UTC today's time is still ahead, so
    // the start is Saturday 23:00 UTC, which is Sunday 07:00 local and gives bit 1. At Sunday
    // 23:00:05 the start is Sunday 23:00, local Monday, bit 2. UTC has no clock changes, so a day
    // back is 24 hours.
    std::time_t start = timegm(&utc);
    if (start > t)
        start -= 24 * 60 * 60;
    std::tm local{};
    localtime_r(&start, &local);
    dayBit = 1u << local.tm_wday;
    return SysClock::from_time_t(start);
}

void DefaultLog(std::unique_ptr<INNER_USERLOG> entry) { CUserLogManager::GetInstance().Insert(entry); }

// A plan's device option on a wall. An LED wall (its first display unit's
// id begins with "LED") gets it on that unit; a service user limited to
// wall areas only on the units inside its area of this wall; other walls on
// their processors, as the built-in power modes set it.
TVKRESULT SetPlanDeviceOption(CMultiWall &walls, const std::wstring &wallId,
                              const std::list<DEVICE_OPTION_VALUE> &options, std::list<OpStatTree> &results)
{
    auto wall = walls.FindWall(wallId);
    auto record = wall ? wall->Record() : nullptr;
    if (!record)
        return MakeMasterResult(0x2011);
    const INNER_ONLINE_USER_RESOURCE &user = ServiceUser();
    // The wall's kind is read from its first unit, so the list must be tested for emptiness first.
    // The case of the id does not matter.
    if (!record->lsp.empty() && ToLowerAscii(record->lsp.front().oid.substr(0, 3)) == L"led") {
        ::DEVICE_OPTION_PARAM device;
        device.oid = record->lsp.front().oid;
        device.type = RT_CUBE;
        return wall->SetDeviceOption(device, options, results);
    }
    auto own = std::dynamic_pointer_cast<USER_RESOURCE>(walls.Resources().GetResource(RT_USER, user.oid));
    if (own && own->walloption == 1) {
        std::shared_ptr<USER_RIGHT> right;
        walls.Resources().GetUserRight(own->oid, RT_WALL, {}, right);
        if (auto areas = std::dynamic_pointer_cast<WALL_RIGHT>(right))
            for (const auto &area : areas->areas) {
                // The first area naming this wall is used and the rest are skipped. Its column and
                // row limits are inclusive: startcol 1 and endcol 2 take in two columns. Without
                // such an area nothing is set and the status is still OK.
                if (area.wallid != record->oid)
                    continue;
                for (const auto &unit : record->lsp)
                    if (unit.index.x >= area.startcol && unit.index.x <= area.endcol &&
                        unit.index.y >= area.startrow && unit.index.y <= area.endrow) {
                        ::DEVICE_OPTION_PARAM device;
                        device.oid = unit.oid;
                        device.type = RT_CUBE;
                        wall->SetDeviceOption(device, options, results);
                    }
                break;
            }
        return MakeMasterResult(kStatusOk);
    }
    SetWallsDeviceOption(walls, wallId, options, results);
    bool failed = false;
    // One failed device is enough to turn the whole result into kStatusAnyFailed; the single
    // outcomes stay in `results`.
    for (const auto &r : results)
        failed = failed || ResultFailed(r.status);
    return MakeMasterResult(failed ? kStatusAnyFailed : kStatusOk);
}

} // namespace

// ---- one run -----------------------------------------------------------------------------

CPlanTimer::CPlanTimer(std::shared_ptr<const PLAN_RESOURCE> plan, CMultiWall &walls, LogSink log,
                       IPollingClock &clock, Post post)
    : m_plan(std::move(plan)), m_walls(walls), m_log(std::move(log)), m_clock(clock), m_post(std::move(post))
{}

// An armed wait is cancelled with the run. A callback that fires regardless finds its weak pointer
// expired and does nothing.
CPlanTimer::~CPlanTimer() { Finish(); }

// Separate from the constructor because weak_from_this works only once a shared_ptr owns the
// object. The queued task holds a weak pointer, so it does not keep a released run alive.
void CPlanTimer::Begin()
{
    std::weak_ptr<CPlanTimer> weak = weak_from_this();
    m_post([weak] {
        if (auto self = weak.lock())
            self->Step();
    });
}

// Can be called repeatedly: the swap empties m_wait, so a second call cancels nothing. Cancel runs
// after m_lock is released, so it cannot block against a callback that needs this lock. An event
// already being carried out is not interrupted; Step notices m_finished before the next one.
void CPlanTimer::Finish()
{
    std::optional<uint64_t> wait;
    {
        std::lock_guard lock(m_lock);
        m_finished = true;
        wait.swap(m_wait);
    }
    if (wait)
        m_clock.Cancel(*wait);
}

std::wstring CPlanTimer::OpticsTypeToOption(const std::wstring &type)
{
    // The text before the first dash, or the whole text without one, must equal a number from 1 to
    // 10: "3-5" gives "OpticsMode.Custom3". Anything else gives an empty text, which RunEvent
    // passes on as the option's value.
    const std::wstring head = type.substr(0, type.find(L'-'));
    for (int i = 1; i <= 10; ++i)
        if (head == shared::DecimalText16(i))
            return L"OpticsMode.Custom" + head;
    return {};
}

// Runs events in a row until a delay or the end. For power on, a delay of 5000 ms and a mode, the
// first call switches on, arms the wait and returns; the second, queued by the wait, applies the
// mode, finds no more events and marks the run finished.
void CPlanTimer::Step()
{
    for (;;) {
        const PLAN_EVENT *event = nullptr;
        {
            std::lock_guard lock(m_lock);
            // The wait that led here has expired, so its id is forgotten and Finish will not
            // cancel it later.
            m_wait.reset();
            if (m_finished)
                return;
            if (m_next >= m_plan->sequence.size()) {
                m_finished = true;
                return;
            }
            auto it = m_plan->sequence.begin();
            std::advance(it, static_cast<std::ptrdiff_t>(m_next++));
            // The pointer stays good after the lock is released, because the run holds its plan as
            // a shared constant.
            event = &*it;
            if (event->action == kDelay) {
                // The next event is queued when the wait expires; a Finish
                // meanwhile cancels it.
                std::weak_ptr<CPlanTimer> weak = weak_from_this();
                // Arming under m_lock means Finish cannot slip in between the start of the wait
                // and the storing of its id. The clock's callback merely queues the step, so
                // events run where `post` puts them and not on the clock's thread.
                m_wait = m_clock.Arm(event->milliseconds, [weak, post = m_post] {
                    post([weak] {
                        if (auto self = weak.lock())
                            self->Step();
                    });
                });
                return;
            }
        }
        // Called without m_lock, so Finish and the manager's checks need not wait for a slow
        // device or mode change.
        RunEvent(*event);
    }
}

void CPlanTimer::RunEvent(const PLAN_EVENT &event)
{
    std::wstring start, end;
    GetCurrentUTCString(start);
    std::unique_ptr<INNER_USERLOG> entry;
    uint32_t code = 0;
    // The three device actions share this path: it sets the option, keeps the outcomes in the log
    // record and hands the entry over for the common fields below.
    auto deviceOption = [&](const wchar_t *key, const std::wstring &value) {
        auto log = std::make_unique<TUSERLOG<std::list<OpStatTree>>>();
        code = kCommandSetDeviceOption;
        DEVICE_OPTION_VALUE option;
        option.oid = key;
        option.value = value;
        log->status = SetPlanDeviceOption(m_walls, event.targetId, {option}, log->record);
        entry = std::move(log);
    };
    switch (event.action) {
    case kPowerOn: deviceOption(L"CubePower", L"ON"); break;
    case kPowerOff: deviceOption(L"CubePower", L"OFF"); break;
    case kOpticsMode: deviceOption(L"OpticsModeSwitch", OpticsTypeToOption(event.opticsType)); break;
    case kApplyMode: {
        auto log = std::make_unique<TUSERLOG<std::list<MODE_RESULT>>>();
        code = kCommandApplyMode;
        // The reference stays valid after `log` is moved into `entry`, since moving the pointer
        // does not move the record. Each failure gets its own status: no such record, a record
        // that is not a mode, or a mode whose wall is not found.
        MODE_RESULT &r = log->record.emplace_back();
        r.oid = event.targetId;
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
    if (!entry)
        return;
    // Taken after the action, so start and end enclose its duration. An action without a command
    // name leaves the Action field unset.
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

// Null arguments mean the process-wide walls and resources, which are looked up at each use and
// not here.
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

void CAutoPlanManager::SetTimerClock(IPollingClock *clock)
{
    std::lock_guard lock(m_lock);
    // The clock is not owned. Runs keep a reference to it, so it has to outlive them; setting it
    // before Start keeps the manager from making its own.
    m_timerClock = clock;
}

void CAutoPlanManager::Worker::Post(std::function<void()> task)
{
    {
        // The task is in the queue before the worker is woken, and Wake is called without the lock
        // that OnWake takes.
        std::lock_guard lock(m_tasksLock);
        m_tasks.push_back(std::move(task));
    }
    Wake();
}

void CAutoPlanManager::Worker::Drop()
{
    // The tasks are destroyed after the lock is released, so whatever their captures do on
    // destruction cannot meet a held lock.
    std::list<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_tasksLock);
        dropped.swap(m_tasks);
    }
}

void CAutoPlanManager::Worker::OnWake()
{
    // Works until the queue is empty, so one wake can serve several posts. Each task is moved out
    // and run without the lock, which lets it post further tasks.
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_tasksLock);
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

namespace {

// The 100 ms checks on a timer of the network layer.
class CheckTimer final : public CVTimer {
public:
    explicit CheckTimer(std::function<void()> check) : CVTimer(kCheckPeriod.count()), m_check(std::move(check)) {}
    // The timer has to be stopped here and not in the base class, because m_check is already gone
    // when the base destructor runs.
    ~CheckTimer() override { DestroyTimer(); }
    void OnTimer() override { m_check(); }

private:
    std::function<void()> m_check;
};

} // namespace

TVKRESULT CAutoPlanManager::Start(bool runTimer)
{
    if (TVKRESULT r = InjectedStartResult(15); ResultFailed(r))
        return r;
    TVK_RESOURCE_LIST plans;
    if (TVKRESULT r = Resources().EnumResource(nullptr, RT_PLAN, plans, 1); ResultFailed(r))
        return r;
    {
        std::lock_guard lock(m_lock);
        // Forgets the last check, so after a restart the first one looks back a second and not
        // over the whole pause.
        m_lastCheck.reset();
        if (!m_timerClock && !m_ownTimerClock)
            m_ownTimerClock = MakeServiceClock();
    }
    // Stored plans are cached with their time list as it stands. Adding the schedule is left to
    // the delegates; doing it here could bring back a time already taken from the list.
    for (const auto &p : plans)
        if (p)
            Cache(Resources().GetResource(RT_PLAN, p->oid), false);
    // The flag survives Stop, so a second Start does not register the delegates again.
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
    if (!m_worker.HasThreads() && !m_worker.StartThread())
        return MakeMasterResult(kStatusAnyFailed);
    // Without the timer, plans start when someone calls Check. A timer that cannot be created is
    // logged, and Start still reports success.
    if (runTimer && !m_checkTimer) {
        auto timer = std::make_unique<CheckTimer>([this] { Check(); });
        if (!VSucceeded(timer->CreateTimer()))
            ServiceLog(LogLevel::Error, "CAutoPlanManager::Start", "the plan check timer could not be created");
        m_checkTimer = std::move(timer);
    }
    return MakeMasterResult(kStatusOk);
}

// The order matters: with the timer gone no check can start a run, finished runs queue no more
// events, and once the worker has stopped the leftover tasks can be dropped. The runs are released
// last, when no step of theirs is active.
void CAutoPlanManager::Stop()
{
    m_checkTimer.reset(); // waits for a check under way
    std::map<std::wstring, std::shared_ptr<CPlanTimer>> runs;
    {
        std::lock_guard lock(m_lock);
        runs.swap(m_runs);
    }
    for (auto &[id, run] : runs)
        run->Finish();
    m_worker.Stop(); // an event under way completes
    m_worker.Drop();
    runs.clear();
}

// A plan enters the cache only as a copy of its own: the delegates are
// handed the manager's records, which others share.
void CAutoPlanManager::Cache(const TVK_RESOURCE_PTR &record, bool addSchedule)
{
    auto plan = std::dynamic_pointer_cast<PLAN_RESOURCE>(record);
    if (!plan || plan->manual || plan->sequence.empty())
        return;
    auto copy = std::make_shared<PLAN_RESOURCE>(*plan);
    // A one-shot plan's own schedule joins its list of times unless already there, so Check has a
    // single list to go through. A repeating plan is timed by `schedule` directly.
    if (addSchedule && !copy->repeat &&
        std::find(copy->list.begin(), copy->list.end(), copy->schedule) == copy->list.end())
        copy->list.push_back(copy->schedule);
    std::lock_guard lock(m_lock);
    m_plans[copy->oid] = Cached{copy, std::nullopt};
}

void CAutoPlanManager::OnPlanAdded(const TVK_RESOURCE_LIST &records)
{
    for (const auto &r : records)
        Cache(r, true);
}

void CAutoPlanManager::OnPlanModified(const TVK_RESOURCE_LIST &records)
{
    for (const auto &r : records) {
        if (!r)
            continue;
        {
            std::lock_guard lock(m_lock);
            // The run is ended but stays in m_runs until the next Check removes it. The remaining
            // events of the old sequence are not carried out.
            if (auto it = m_runs.find(r->oid); it != m_runs.end())
                it->second->Finish();
        }
        Cache(r, true);
    }
}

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
    // A run that has ended but was not yet swept from the map counts as not running.
    return it != m_runs.end() && !it->second->Finished();
}

void CAutoPlanManager::StartRun(const std::shared_ptr<PLAN_RESOURCE> &plan, const std::wstring &startText)
{
    CPlanTimer::LogSink log;
    {
        std::lock_guard lock(m_lock);
        log = m_log;
    }
    IPollingClock *clock = nullptr;
    {
        std::lock_guard lock(m_lock);
        clock = m_timerClock ? m_timerClock : m_ownTimerClock.get();
    }
    if (!clock) // not started
        return;
    // The run gets its own copy of the plan, so later changes to the cached time list, or its
    // removal from the cache, do not touch it.
    auto run = std::make_shared<CPlanTimer>(std::make_shared<const PLAN_RESOURCE>(*plan), Walls(), log, *clock,
                                            [this](std::function<void()> task) { m_worker.Post(std::move(task)); });
    {
        std::lock_guard lock(m_lock);
        // The map entry is what keeps the run alive after this function returns, since the queued
        // tasks hold weak pointers. It also makes later checks skip the plan while it runs.
        m_runs[plan->oid] = run;
    }
    run->Begin();
    auto msg = std::make_shared<MSG_AUTOPLAN_SERVEREXCUTE>();
    msg->name = plan->name;
    msg->starttime = startText;
    BroadcastMessage(msg);
}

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
        // A copy of the map lets the loop below start runs and erase entries without holding the
        // lock. The plan objects behind the pointers are still the cached ones.
        plans = m_plans;
        // Cut to whole seconds: of the roughly ten checks in a second the first gets past the
        // comparison below and the others return. Clock steps backwards also return there, and
        // m_lastCheck then follows the new time.
        now = std::chrono::time_point_cast<std::chrono::seconds>(m_clock());
        // The first check looks back one second: nothing older runs.
        previous = m_lastCheck.value_or(now - std::chrono::seconds(1));
        m_lastCheck = now;
    }
    finished.clear();
    if (now <= previous)
        return;
    const std::wstring nowText = UtcText(now);
    for (auto &[id, entry] : plans) {
        auto &plan = entry.plan;
        {
            std::lock_guard lock(m_lock);
            // The window moves on while the plan is skipped, so a start that falls due during a
            // run is already past when the run ends and does not happen.
            if (m_runs.count(id))
                continue; // a run of it is still going on
        }
        if (plan->repeat) {
            uint32_t dayBit = 0;
            auto due = WeeklyTimeOn(now, plan->schedule, dayBit);
            // The window excludes `previous` and includes `now`, so adjoining checks neither miss
            // nor repeat a second. Comparing with the stored start keeps the same one from running
            // again after the clock is set back.
            if (!due || *due <= previous || *due > now || !plan->week.count(dayBit) || entry.lastWeeklyStart == due)
                continue;
            {
                std::lock_guard lock(m_lock);
                // Stored in the live map because `entry` is a copy; the plan may have been deleted
                // meanwhile, hence the lookup.
                if (auto it = m_plans.find(id); it != m_plans.end())
                    it->second.lastWeeklyStart = due;
            }
            StartRun(plan, nowText);
            continue;
        }
        // One-shot: every time up to now goes; one in this check's window
        // starts the plan (once), older ones were missed and are dropped.
        const bool had = !plan->list.empty();
        bool start = false;
        std::list<std::wstring> left;
        for (const auto &text : plan->list) {
            auto t = ParseUtc(text);
            if (!t)
                continue;
            // With previous 12:00:04 and now 12:00:05, a time of 12:00:03 is dropped, 12:00:05
            // starts the plan and 12:00:09 stays. Text that cannot be parsed is dropped too.
            if (*t > now)
                left.push_back(text);
            else if (*t > previous)
                start = true;
        }
        left.sort();
        {
            std::lock_guard lock(m_lock);
            if (auto it = m_plans.find(id); it != m_plans.end())
                it->second.plan->list = left;
        }
        if (start)
            StartRun(plan, nowText);
        // The last time has been used or missed, so the plan leaves the cache, and a message
        // without a start time announces it. A run just started goes on with its own copy.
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
