// Polling of the walls' windows: the registry that maps each polled window
// (key: wall id, "-", window id) to its polling group, and the one worker
// thread that steps the groups. A group's timer only queues the group to the
// worker when it expires, so every switch of signals (a replace on the
// wall, for the polling user) runs on the worker, one group at a time, and
// a site with hundreds of groups runs one thread for all of them.
//
// Timers come from a clock: the service's own one-shot timers, or one a
// test installs to drive the groups by hand.
//
// Locks: the registry lock before a group's lock; the task lock is never
// held with another. The queue holds the groups in shared ownership, so a
// group stopped while queued is stepped harmlessly (it has no window left)
// and then freed.
#pragma once

#include "least_manager.h"

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/PollingGroup.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace qsv {

class CMultiWall;
class CTVKResourceMgr;

// One-shot timers of the polling groups.
class IPollingClock {
public:
    virtual ~IPollingClock() = default;
    // Calls `expired` once after `ms` milliseconds, from any thread; the
    // returned id cancels it. `expired` must not take a group's lock.
    virtual uint64_t Arm(uint32_t ms, std::function<void()> expired) = 0;
    // Cancels a timer that has not expired yet (an unknown id is ignored).
    virtual void Cancel(uint64_t id) = 0;
};
// The service's one-shot timers (the network layer's timers); also the
// automatic plans' waits.
std::unique_ptr<IPollingClock> MakeServiceClock();

class CWallWndPolling : public CPeriodicManager {
public:
    static CWallWndPolling &GetInstance();
    ~CWallWndPolling() override;

    // The user the groups replace windows for; set once by the start
    // routine (a second set leaves the first).
    void SetPollingUser(std::shared_ptr<const INNER_ONLINE_USER_RESOURCE> user);
    std::shared_ptr<const INNER_ONLINE_USER_RESOURCE> PollingUser() const;

    // The clock of the groups' timers (null: the service's timers). Set
    // before any group starts.
    void SetClock(IPollingClock *clock);

    // A new group for windows of the wall: its switches replace windows on
    // that wall for the polling user, its timer queues it to the worker.
    // The resources and walls are the process's unless given.
    std::shared_ptr<CPollingResProcess> NewGroup(const std::wstring &wallId, CTVKResourceMgr *resources = nullptr,
                                                 CMultiWall *walls = nullptr);
    // The same with hooks of one's own (tests); the timer hook is set here.
    std::shared_ptr<CPollingResProcess> NewGroup(const std::wstring &wallId, PollingHooks hooks);
    // (Re)starts the group and files every window key of it; a key that
    // another group held moves to this one (and leaves that group).
    void StartWndPolling(const std::shared_ptr<CPollingResProcess> &group, bool skipFirst);
    bool FindWndPolling(const std::wstring &key, std::shared_ptr<CPollingResProcess> &group) const;
    // The window stops polling; its group goes on with its other windows.
    void StopWndPolling(const std::wstring &key);
    // Every group stops (each once) and the registry is emptied.
    void StopAllWndPolling();
    size_t RegisteredKeys() const;

    // A group's timer expired: queued to the worker, dropped when the worker
    // does not run.
    void OnGroupTimer(const std::weak_ptr<CPollingResProcess> &group);

protected:
    void OnWake() override;

private:
    uint64_t ArmGroupTimer(const std::weak_ptr<CPollingResProcess> &group, uint32_t ms);
    void CancelGroupTimer(uint64_t id);

    mutable std::mutex m_userLock;
    std::shared_ptr<const INNER_ONLINE_USER_RESOURCE> m_user;

    mutable std::shared_mutex m_registryLock;
    std::map<std::wstring, std::shared_ptr<CPollingResProcess>> m_registry;

    std::mutex m_taskLock;
    std::list<std::shared_ptr<CPollingResProcess>> m_tasks;

    std::mutex m_clockLock;
    IPollingClock *m_clock = nullptr;
    std::unique_ptr<IPollingClock> m_ownClock;
};

} // namespace qsv
