// The event bus: one map from event GUID to the registrations of that event,
// ordered by callback address, behind one reader/writer lock (shared for a
// delivery, exclusive for register, remove, block and clear).
//
// A listener may raise from inside its callback. Its thread already holds the
// lock shared, so a nested raise runs under that hold instead of asking again:
// asking again could queue behind a writer that waits for the outer delivery
// to end, and neither would move. For the same reason register, remove, block
// and clear refuse (-1) on a thread that is delivering.
#include <QCL_PlexaExplorerHelper/EventManager.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <plexa_os/RwLock.h>

#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>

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

constexpr GUID kNil = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// A null pointer stands for the nil GUID.
bool IsNil(const GUID *g) { return !g || std::memcmp(g, &kNil, sizeof(GUID)) == 0; }
bool Same(const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

struct Registration {
    void *context = nullptr;
    MONITOR_CALLBACK callback = nullptr;
    GUID listener = kNil;
};

class CVEventManager {
public:
    static CVEventManager &Instance()
    {
        static CVEventManager bus;
        return bus;
    }

    void Clear()
    {
        if (delivering_)
            return;
        std::unique_lock lock(lock_);
        listeners_.clear();
    }

    void Block(int block)
    {
        if (delivering_)
            return;
        std::unique_lock lock(lock_);
        blocked_ = std::uint8_t(block & 0xFF);
    }

    int Register(const GUID *event, const GUID *listener, MONITOR_CALLBACK callback, void *context)
    {
        if (!event || !callback)
            return -1;
        const GUID id = listener ? *listener : kNil;
        if (delivering_)
            return -1;
        std::unique_lock lock(lock_);
        if (blocked_ || IsNil(event))
            return -1;
        auto &entry = listeners_[*event];
        entry.try_emplace(reinterpret_cast<std::uintptr_t>(callback), Registration{context, callback, id});
        return 0;
    }

    int Remove(const GUID *event, MONITOR_CALLBACK callback)
    {
        if (!event || !callback)
            return -1;
        if (delivering_)
            return -1;
        std::unique_lock lock(lock_);
        if (blocked_)
            return -1;
        auto it = listeners_.find(*event);
        if (it == listeners_.end())
            return -1;
        it->second.erase(reinterpret_cast<std::uintptr_t>(callback));
        return 0;
    }

    int Raise(MONITOR_EVENT *record)
    {
        if (!record)
            return -1;
        std::shared_lock<plexa::os::WriterPreferringLock> lock(lock_, std::defer_lock);
        if (delivering_ == 0)
            lock.lock(); // a nested raise runs under the outer hold
        if (blocked_)
            return -1;
        if (IsNil(record->event))
            return 0; // never registered
        auto it = listeners_.find(*record->event);
        if (it == listeners_.end())
            return 0;
        const bool targeted = !IsNil(record->target);
        ++delivering_;
        for (const auto &[address, r] : it->second) {
            if (targeted && !Same(*record->target, r.listener))
                continue;
            try {
                r.callback(record, r.context);
            } catch (...) {
                LogHelper::GetInstance()->Debug(L"InvokeTVKEvent", __LINE__, L"Event Manager: Runtime error.");
            }
        }
        --delivering_;
        return 0;
    }

private:
    CVEventManager() = default;
    plexa::os::WriterPreferringLock lock_; // a waiting writer goes first
    std::uint8_t blocked_ = 0;
    std::map<GUID, std::map<std::uintptr_t, Registration>, GuidLess> listeners_;
    // Deliveries in progress on this thread (the bus is one per process).
    static thread_local int delivering_;
};

thread_local int CVEventManager::delivering_ = 0;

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
