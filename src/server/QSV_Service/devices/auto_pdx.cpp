// Automatic power distribution (see auto_pdx.h).
#include "auto_pdx.h"

#include "alarm_event.h"
#include "msg_broadcaster.h"
#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WarnCodeTable.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <ctime>
#include <shared_mutex>

namespace qsv {

namespace {

// Runs the timed power plans of the boxes. Start fills the box map and launches PlanLoop, which
// passes the time elapsed since its last check to CheckPlans; that starts one SwitchAll thread per
// box with a due plan. SwitchAll judges a switch by the output states read back afterwards. Both
// kinds of thread pause through WaitStop, so Stop can end their pauses early.
constexpr TVKRESULT kAutoPdxOk = TVKRESULT(0x60001) << 32;

} // namespace

CAutoPDX &CAutoPDX::GetInstance()
{
    static CAutoPDX instance([] {
        Hooks h;
        h.resources = &CTVKResourceMgr::GetInstance();
        return h;
    }());
    return instance;
}

// Fills each empty hook with the real implementation, except resources: left null, it makes Start
// skip the enumeration and the delegates.
CAutoPDX::CAutoPDX(Hooks hooks) : m_hooks(std::move(hooks))
{
    if (!m_hooks.pdx)
        m_hooks.pdx = &CPDX::GetInstance();
    if (!m_hooks.now)
        m_hooks.now = [] { return Clock::now(); };
    if (!m_hooks.pingTimedOut)
        m_hooks.pingTimedOut = [](const std::string &host, int ms) { return PingTimeout(host.c_str(), ms); };
    if (!m_hooks.broadcast)
        m_hooks.broadcast = [](TVKMSG_PTR msg) { CTVKMsgBroadcaster::GetInstance().Broadcast(msg); };
    if (!m_hooks.warn)
        m_hooks.warn = [](const std::wstring &id, std::shared_ptr<STU_WARN_INFO> w) {
            // The slot is loaded per warning, so a function set later is still found; while it is
            // null the warning is dropped.
            if (WarnReportFn fn = WarnReportSlot().load())
                fn(&id, std::move(w));
        };
}

CAutoPDX::~CAutoPDX() { Stop(); }

TVKRESULT CAutoPDX::Start()
{
    if (TVKRESULT r = InjectedStartResult(16); ResultFailed(r))
        return r;
    if (m_hooks.resources) {
        TVK_RESOURCE_LIST boxes;
        const TVKRESULT r = m_hooks.resources->EnumResource(nullptr, RT_DVS, boxes, 1);
        if (ResultFailed(r))
            return r;
        OnBoxesChanged(boxes);
        // A Start after Stop enumerates again but must not add the delegates a second time, so
        // this flag is never reset.
        if (!m_registered) {
            m_registered = true;
            auto add = [&](DelegateKind kind, void (CAutoPDX::*fn)(const TVK_RESOURCE_LIST &)) {
                m_hooks.resources->AddResourceDelegate(kind, RT_DVS,
                                                       std::make_unique<RESOURCEDELEGATE<CAutoPDX>>(this, fn));
            };
            add(DelegateKind::Added, &CAutoPDX::OnBoxesChanged);
            add(DelegateKind::Modified, &CAutoPDX::OnBoxesChanged);
            add(DelegateKind::Updated, &CAutoPDX::OnBoxesChanged);
            add(DelegateKind::Deleted, &CAutoPDX::OnBoxesDeleted);
        }
    }
    {
        // Cleared before the thread starts: a flag left by an earlier Stop would end PlanLoop at
        // its first wait.
        std::lock_guard guard(m_stopLock);
        m_stopping = false;
    }
    // Assigning to a joinable std::thread terminates the process, so a repeated Start keeps the
    // running thread.
    if (!m_planThread.joinable())
        m_planThread = std::thread([this] { PlanLoop(); });
    return kAutoPdxOk;
}

void CAutoPDX::Stop()
{
    {
        std::lock_guard guard(m_stopLock);
        m_stopping = true;
    }
    m_stopCv.notify_all();
    // The plan thread goes first because it adds switching threads; once it has ended,
    // JoinSwitches gets the ones it started.
    if (m_planThread.joinable())
        m_planThread.join();
    JoinSwitches();
}

void CAutoPDX::JoinSwitches()
{
    std::list<std::thread> running;
    {
        // The list is swapped out so that the joins, which may take long, run without the lock
        // CheckPlans needs.
        std::lock_guard guard(m_switchLock);
        running.swap(m_switches);
    }
    for (auto &t : running)
        t.join();
}

bool CAutoPDX::WaitStop(int ms)
{
    std::unique_lock guard(m_stopLock);
    // True means stopping, at once if the flag is already set; false means the full time passed.
    return m_stopCv.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void CAutoPDX::OnBoxesChanged(const TVK_RESOURCE_LIST &records)
{
    std::unique_lock guard(m_lock);
    // A changed box gets a new object instead of an edit in place, since switching threads may
    // still read the old one.
    for (const auto &r : records)
        if (auto *box = dynamic_cast<const DVS_RESOURCE *>(r.get()))
            m_boxes[box->oid] = std::make_shared<DVS_RESOURCE>(*box);
}

void CAutoPDX::OnBoxesDeleted(const TVK_RESOURCE_LIST &records)
{
    std::unique_lock guard(m_lock);
    for (const auto &r : records)
        if (r)
            m_boxes.erase(r->oid);
}

bool CAutoPDX::IsDue(const TIMED_POWER &plan, Clock::time_point previous, Clock::time_point now)
{
    if (!plan.enable)
        return false;
    const auto moment = [](std::time_t t) { return Clock::from_time_t(t); };
    if (plan.iExeType == 0) {
        const auto at = moment(static_cast<std::time_t>(plan.time));
        // The open start and closed end make adjoining checks fire once: a moment at 12:00:05 is
        // due in the check ending then, not in the one starting then.
        return previous < at && at <= now;
    }
    if (plan.iExeType != 1)
        return false;
    // The plan's time of day on each local day the check spans (at most a
    // week is looked at); that day's own weekday must be set in the mask.
    const std::time_t planTime = static_cast<std::time_t>(plan.time);
    const std::time_t prevT = Clock::to_time_t(previous);
    std::tm plan_tm{};
    localtime_r(&planTime, &plan_tm);
    std::tm day{};
    const std::time_t nowT = Clock::to_time_t(now);
    localtime_r(&nowT, &day);
    // Going back catches a moment before midnight. With previous Monday 23:59:58, now Tuesday
    // 00:00:03 and a plan for 23:59:59, back 0 lies in the future, while back 1 gives Monday
    // 23:59:59, which is due if Monday's bit is set.
    for (int back = 0; back < 8; ++back) {
        std::tm at = day;
        at.tm_mday -= back;
        at.tm_hour = plan_tm.tm_hour;
        at.tm_min = plan_tm.tm_min;
        at.tm_sec = plan_tm.tm_sec;
        // Lets mktime work out daylight saving for that day; today's copied flag could shift the
        // moment by an hour.
        at.tm_isdst = -1;
        const std::time_t t = std::mktime(&at); // normalises the day and fills tm_wday
        if (t <= prevT && back > 0)
            break;
        // Bit 0 is Sunday, as in tm_wday: a mask of 34 (bits 1 and 5) means Monday and Friday.
        if (previous < moment(t) && moment(t) <= now && (plan.week >> at.tm_wday & 1))
            return true;
    }
    return false;
}

void CAutoPDX::CheckPlans(Clock::time_point previous, Clock::time_point now)
{
    std::vector<std::shared_ptr<DVS_RESOURCE>> boxes;
    {
        std::shared_lock guard(m_lock);
        for (auto &[id, box] : m_boxes)
            boxes.push_back(box);
    }
    for (auto &box : boxes) {
        int action = 0;
        if (IsDue(box->timedOn, previous, now))
            action = 1;
        if (IsDue(box->timeOff, previous, now))
            action = 2; // an off plan due in the same check wins
        if (action == 0)
            continue;
        // The thread's captured pointer keeps the box alive even if it is deleted from the map
        // meanwhile.
        std::lock_guard guard(m_switchLock);
        m_switches.emplace_back([this, box, action] { SwitchAll(*box, action); });
    }
}

void CAutoPDX::PlanLoop()
{
    Clock::time_point previous = m_hooks.now();
    while (!WaitStop(m_hooks.periodMs)) {
        const Clock::time_point now = m_hooks.now();
        // When the system clock is set back, previous stays, so moments already checked do not
        // fire again until the clock has passed it.
        if (now > previous) {
            CheckPlans(previous, now);
            previous = now;
        }
    }
}

void CAutoPDX::SwitchAll(const DVS_RESOURCE &box, int action)
{
    PDX_POWER_REQUEST request;
    request.address = box.ctrlstring;
    request.channel = L"0";
    request.switchState = action == 1 ? 1 : 2;
    std::wstring host;
    CCtrlString(box.ctrlstring).GetHostName(host);
    // A unit that times out gets no request, and neither a message nor a warning follows.
    if (m_hooks.pingTimedOut(ToUtf8(host), 2000))
        return;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        m_hooks.pdx->PowerControl(request);
        if (WaitStop(m_hooks.verifyWaitMs))
            return;
        std::list<bool> states;
        const int read = m_hooks.pdx->GetPowerState(box.ctrlstring, states);
        // -1 ends the switch without a warning; 0 moves on to the next attempt, also without one.
        if (read == -1)
            return;
        if (read == 0)
            continue;
        bool any = false;
        for (bool s : states)
            any = any || s;
        // On counts as done with at least one output on, off only with none on: states {on, off}
        // satisfy action 1 but not action 2.
        if ((action == 1 && any) || (action == 2 && !any)) {
            auto msg = std::make_unique<MSG_PDX_POWER_ALL_SWITCH>(request.switchState);
            msg->device = box.name;
            GetCurrentUTCString(msg->time);
            m_hooks.broadcast(std::move(msg));
            return;
        }
        auto warn = std::make_shared<STU_WARN_INFO>();
        warn->type = RT_DVS;
        warn->device = box.name;
        GetCurrentUTCString(warn->time);
        warn->warnlevel = 3;
        // Code 2 stands for a failed switch-on, 3 for a failed switch-off. The text ends with the
        // attempt number, so one switch can raise two warnings.
        warn->code = action == 1 ? 2 : 3;
        warn->desc = CWarnCodeTable::GetInstance().Lookup(RT_DVS, warn->code) + L" " + std::to_wstring(attempt) + L".";
        m_hooks.warn(box.oid, warn);
    }
}

} // namespace qsv
