// Polling of the walls' windows (see wall_wnd_polling.h).
#include "wall_wnd_polling.h"

#include "multi_wall.h"
#include "service_log.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_NetworkHelper/VTimer.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <set>

namespace qsv {

namespace {

// One-shot timers on the network library's timers: a periodic timer that
// fires once and is then destroyed by the next arm or cancel (never from its
// own callback).
class ServiceClock final : public IPollingClock {
public:
    ~ServiceClock() override
    {
        std::map<uint64_t, std::unique_ptr<OneShot>> timers;
        {
            std::lock_guard lock(m_lock);
            timers.swap(m_timers);
        }
        timers.clear();
    }
    uint64_t Arm(uint32_t ms, std::function<void()> expired) override
    {
        auto timer = std::make_unique<OneShot>(ms, std::move(expired));
        std::list<std::unique_ptr<OneShot>> done;
        uint64_t id;
        {
            std::lock_guard lock(m_lock);
            for (auto it = m_timers.begin(); it != m_timers.end();)
                if (it->second->fired) {
                    done.push_back(std::move(it->second));
                    it = m_timers.erase(it);
                } else
                    ++it;
            id = ++m_next;
            if (!VSucceeded(timer->CreateTimer()))
                ServiceLog(LogLevel::Error, "CWallWndPolling", "a polling timer could not be created");
            m_timers.emplace(id, std::move(timer));
        }
        done.clear(); // outside the lock: destroying waits for a running callback
        return id;
    }
    void Cancel(uint64_t id) override
    {
        std::unique_ptr<OneShot> timer;
        {
            std::lock_guard lock(m_lock);
            auto it = m_timers.find(id);
            if (it == m_timers.end())
                return;
            timer = std::move(it->second);
            m_timers.erase(it);
        }
        timer.reset();
    }

private:
    class OneShot final : public CVTimer {
    public:
        OneShot(uint32_t ms, std::function<void()> expired) : CVTimer(ms ? ms : 1), m_expired(std::move(expired)) {}
        ~OneShot() override { DestroyTimer(); }
        void OnTimer() override
        {
            if (fired.exchange(true))
                return;
            DestroyTimer(); // from inside: returns at once, no further tick
            m_expired();
        }
        std::atomic<bool> fired{false};

    private:
        std::function<void()> m_expired;
    };

    std::mutex m_lock;
    uint64_t m_next = 0;
    std::map<uint64_t, std::unique_ptr<OneShot>> m_timers;
};

} // namespace

std::unique_ptr<IPollingClock> MakeServiceClock() { return std::make_unique<ServiceClock>(); }

CWallWndPolling &CWallWndPolling::GetInstance()
{
    static CWallWndPolling instance;
    return instance;
}

CWallWndPolling::~CWallWndPolling() { Stop(); }

void CWallWndPolling::SetPollingUser(std::shared_ptr<const INNER_ONLINE_USER_RESOURCE> user)
{
    std::lock_guard lock(m_userLock);
    if (!m_user)
        m_user = std::move(user);
}

std::shared_ptr<const INNER_ONLINE_USER_RESOURCE> CWallWndPolling::PollingUser() const
{
    std::lock_guard lock(m_userLock);
    return m_user;
}

void CWallWndPolling::SetClock(IPollingClock *clock)
{
    std::lock_guard lock(m_clockLock);
    m_clock = clock;
}

uint64_t CWallWndPolling::ArmGroupTimer(const std::weak_ptr<CPollingResProcess> &group, uint32_t ms)
{
    IPollingClock *clock;
    {
        std::lock_guard lock(m_clockLock);
        if (!m_clock && !m_ownClock)
            m_ownClock = std::make_unique<ServiceClock>();
        clock = m_clock ? m_clock : m_ownClock.get();
    }
    return clock->Arm(ms, [this, group] { OnGroupTimer(group); });
}

void CWallWndPolling::CancelGroupTimer(uint64_t id)
{
    IPollingClock *clock;
    {
        std::lock_guard lock(m_clockLock);
        clock = m_clock ? m_clock : m_ownClock.get();
    }
    if (clock)
        clock->Cancel(id);
}

std::shared_ptr<CPollingResProcess> CWallWndPolling::NewGroup(const std::wstring &wallId, CTVKResourceMgr *resources,
                                                              CMultiWall *walls)
{
    CTVKResourceMgr &res = resources ? *resources : CTVKResourceMgr::GetInstance();
    CMultiWall &registry = walls ? *walls : CMultiWall::GetInstance();
    PollingHooks hooks;
    hooks.findSignal = [&res](const std::wstring &oid) {
        return std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(res.GetResource(RT_SIGNAL, oid, 1, false));
    };
    hooks.findSignalPoll = [&res](const std::wstring &oid) {
        return std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(res.GetResource(RT_SIGNALPOLL, oid, 1, false));
    };
    hooks.replace = [this, &registry](const std::wstring &wall, const std::list<INNER_REPLACED_WND_PARAM> &params) {
        std::shared_ptr<CWall> target = registry.FindWall(wall);
        auto user = PollingUser();
        if (!target || !user)
            return;
        std::list<INNER_REPLACED_WND_PARAM> request = params;
        std::list<WndOpResultTreePtr> results;
        target->ReplaceWnd(*user, request, results);
    };
    return NewGroup(wallId, std::move(hooks));
}

std::shared_ptr<CPollingResProcess> CWallWndPolling::NewGroup(const std::wstring &wallId, PollingHooks hooks)
{
    // The timer hook needs the group's own (weak) reference, known only once
    // the group exists.
    auto self = std::make_shared<std::weak_ptr<CPollingResProcess>>();
    auto timer = std::make_shared<std::pair<std::mutex, uint64_t>>();
    hooks.armTimer = [this, self, timer](uint32_t ms) {
        std::lock_guard lock(timer->first);
        if (timer->second)
            CancelGroupTimer(timer->second);
        timer->second = ms ? ArmGroupTimer(*self, ms) : 0;
    };
    // The registry's keys are this registry's business: a key another group
    // polls moves to the new group when it starts, and the worker drops the
    // keys of a group that finished.
    hooks.registryHas = nullptr;
    hooks.eraseKey = nullptr;
    hooks.finished = nullptr;
    auto group = std::make_shared<CPollingResProcess>(wallId, std::move(hooks));
    *self = group;
    return group;
}

void CWallWndPolling::StartWndPolling(const std::shared_ptr<CPollingResProcess> &group, bool skipFirst)
{
    if (!group)
        return;
    group->Start(skipFirst);
    std::list<std::shared_ptr<CPollingResProcess>> left; // groups a key moved away from
    {
        std::unique_lock lock(m_registryLock);
        for (const auto &key : group->Keys()) {
            auto &slot = m_registry[key];
            if (slot && slot != group)
                left.push_back(slot);
            slot = group;
        }
    }
    for (const auto &key : group->Keys())
        for (const auto &old : left)
            old->RemovePollingWindow(key);
}

bool CWallWndPolling::FindWndPolling(const std::wstring &key, std::shared_ptr<CPollingResProcess> &group) const
{
    group.reset();
    std::shared_lock lock(m_registryLock);
    auto it = m_registry.find(key);
    if (it == m_registry.end())
        return false;
    group = it->second;
    return true;
}

void CWallWndPolling::StopWndPolling(const std::wstring &key)
{
    std::shared_ptr<CPollingResProcess> group;
    {
        std::unique_lock lock(m_registryLock);
        auto it = m_registry.find(key);
        if (it == m_registry.end())
            return;
        group = it->second;
        m_registry.erase(it);
    }
    group->RemovePollingWindow(key);
}

void CWallWndPolling::StopAllWndPolling()
{
    std::set<std::shared_ptr<CPollingResProcess>> groups;
    {
        std::unique_lock lock(m_registryLock);
        for (auto &[key, group] : m_registry)
            groups.insert(group);
        m_registry.clear();
    }
    for (const auto &group : groups)
        group->StopPolling();
}

size_t CWallWndPolling::RegisteredKeys() const
{
    std::shared_lock lock(m_registryLock);
    return m_registry.size();
}

void CWallWndPolling::OnGroupTimer(const std::weak_ptr<CPollingResProcess> &group)
{
    std::shared_ptr<CPollingResProcess> held = group.lock();
    if (!held || !HasThreads())
        return; // the group is gone, or no worker to step it
    {
        std::lock_guard lock(m_taskLock);
        m_tasks.push_back(std::move(held));
    }
    Wake();
}

void CWallWndPolling::OnWake()
{
    for (;;) {
        std::shared_ptr<CPollingResProcess> group;
        {
            std::lock_guard lock(m_taskLock);
            if (m_tasks.empty())
                return;
            group = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // A group no key leads to any more was stopped: it is not stepped.
        bool registered = false;
        {
            std::shared_lock lock(m_registryLock);
            for (const auto &[key, g] : m_registry)
                if (g == group) {
                    registered = true;
                    break;
                }
        }
        if (!registered)
            continue;
        if (group->AdvancePolling() == 0) {
            std::unique_lock lock(m_registryLock);
            for (auto it = m_registry.begin(); it != m_registry.end();)
                it = it->second == group ? m_registry.erase(it) : std::next(it);
        }
    }
}

} // namespace qsv
