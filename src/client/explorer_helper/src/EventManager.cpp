// The event bus: one map from event GUID to the registrations of that event,
// ordered by callback address, behind one mutex that is held only to read or
// change the map, never while a listener runs.
//
// A raise copies the registrations of its event and calls them without the
// lock, so a listener may raise, register, remove, block or clear from
// inside its callback, and a listener that waits for another thread that
// raises meanwhile never waits on the bus. Each registration counts its
// calls in progress (LiveCalls_p.h), so a removed listener is never called
// after the removal returns.
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include "LiveCalls_p.h"

#include <QCL_CommonHelper/LogHelper.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct GuidLess {
    bool operator()(const GUID &a, const GUID &b) const
    {
        if (a.Data1 != b.Data1)
            return a.Data1 < b.Data1;
        if (a.Data2 != b.Data2)
            return a.Data2 < b.Data2;
        if (a.Data3 != b.Data3)
            return a.Data3 < b.Data3;
        return std::memcmp(a.Data4, b.Data4, sizeof a.Data4) < 0;
    }
};

// A null pointer stands for the nil GUID.
bool IsNil(const GUID *g) { return !g || IsNilGUID(*g); }

struct Registration {
    void *context = nullptr;
    MONITOR_CALLBACK callback = nullptr;
    GUID listener{};
    core_calls::LiveCalls live;
};
using RegistrationPtr = std::shared_ptr<Registration>;

class CVEventManager {
public:
    static CVEventManager &Instance()
    {
        static CVEventManager bus;
        return bus;
    }

    void Clear()
    {
        std::vector<RegistrationPtr> gone;
        {
            std::lock_guard lock(lock_);
            for (auto &[event, byAddress] : listeners_)
                for (auto &[address, r] : byAddress)
                    gone.push_back(r);
            listeners_.clear();
        }
        for (const auto &r : gone)
            r->live.Retire();
    }

    void Block(int block)
    {
        std::lock_guard lock(lock_);
        blocked_ = std::uint8_t(block & 0xFF);
    }

    int Register(const GUID *event, const GUID *listener, MONITOR_CALLBACK callback, void *context)
    {
        if (!event || !callback)
            return -1;
        std::lock_guard lock(lock_);
        if (blocked_ || IsNil(event))
            return -1;
        auto &entry = listeners_[*event];
        const auto address = reinterpret_cast<std::uintptr_t>(callback);
        if (!entry.count(address)) {
            auto r = std::make_shared<Registration>();
            r->context = context;
            r->callback = callback;
            r->listener = listener ? *listener : GUID{};
            entry.emplace(address, std::move(r));
        }
        return 0;
    }

    int Remove(const GUID *event, MONITOR_CALLBACK callback)
    {
        if (!event || !callback)
            return -1;
        RegistrationPtr gone;
        {
            std::lock_guard lock(lock_);
            if (blocked_)
                return -1;
            auto it = listeners_.find(*event);
            if (it == listeners_.end())
                return -1;
            auto r = it->second.find(reinterpret_cast<std::uintptr_t>(callback));
            if (r != it->second.end()) {
                gone = std::move(r->second);
                it->second.erase(r);
            }
        }
        if (gone)
            gone->live.Retire();
        return 0;
    }

    int Raise(MONITOR_EVENT *record)
    {
        if (!record)
            return -1;
        std::vector<RegistrationPtr> targets;
        {
            std::lock_guard lock(lock_);
            if (blocked_)
                return -1;
            if (IsNil(record->event))
                return 0; // never registered
            auto it = listeners_.find(*record->event);
            if (it == listeners_.end())
                return 0;
            const bool targeted = !IsNil(record->target);
            for (const auto &[address, r] : it->second)
                if (!targeted || IsEqualGUID(*record->target, r->listener))
                    targets.push_back(r);
        }
        for (const auto &r : targets) {
            if (!r->live.Enter())
                continue;
            try {
                r->callback(record, r->context);
            } catch (...) {
                LogHelper::GetInstance()->Debug(L"InvokeTVKEvent", __LINE__, L"Event Manager: Runtime error.");
            }
            r->live.Leave();
        }
        return 0;
    }

private:
    CVEventManager() = default;

    std::mutex lock_;
    std::uint8_t blocked_ = 0;
    std::map<GUID, std::map<std::uintptr_t, RegistrationPtr>, GuidLess> listeners_;
};

} // namespace

void *InitEventManager() { return &CVEventManager::Instance(); }
void UnInitEventManager() { CVEventManager::Instance().Clear(); }
void EnableEventManager(int block) { CVEventManager::Instance().Block(block); }

int RegisterMonitorEvent(const GUID *event, const GUID *listener, MONITOR_CALLBACK callback, void *context)
{
    return CVEventManager::Instance().Register(event, listener, callback, context);
}

int RemoveMonitorEvent(const GUID *event, MONITOR_CALLBACK callback)
{
    return CVEventManager::Instance().Remove(event, callback);
}

int InvokeTVKEvent(MONITOR_EVENT *record) { return CVEventManager::Instance().Raise(record); }

int InvokeTVKEvent2(const GUID *event, void *in, void *out)
{
    MONITOR_EVENT record;
    record.event = event;
    record.in = in;
    record.out = out;
    return CVEventManager::Instance().Raise(&record);
}
