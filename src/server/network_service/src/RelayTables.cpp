// The relay's tables: see RelayTables.h.
#include <Kandor/RelayTables.h>

#include <QSV_NetworkHelper/VTimer.h>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace kandor {

// ---------------------------------------------------------------------------
// Time-outs
// ---------------------------------------------------------------------------


// One shard of the set: its deadlines and the timer armed for the earliest.
// Each shard on cache lines of its own: the relays of different threads
// add and delete deadlines of different shards at once.
class alignas(64) CTimerSet::Shard {
public:
    Shard(CVIoRuntime *runtime, std::mutex *lock) : mu_(lock ? *lock : own_), tick_(std::make_unique<Tick>(runtime, this)) {}
    ~Shard() { Clear(); }
    Shard(const Shard &) = delete;
    Shard &operator=(const Shard &) = delete;
    bool Add(std::function<void()> fn, std::uint32_t key, unsigned dueMs)
    {
        std::lock_guard lk(mu_);
        return AddLocked(std::move(fn), key, dueMs);
    }
    bool Delete(std::uint32_t key)
    {
        std::lock_guard lk(mu_);
        return DeleteLocked(key);
    }
    bool AddLocked(std::function<void()> fn, std::uint32_t key, unsigned dueMs);
    bool DeleteLocked(std::uint32_t key);
    void Clear();

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Entry {
        TimePoint due;
        std::function<void()> fn;
    };
    class Tick final : public CVTimer {
    public:
        Tick(CVIoRuntime *runtime, Shard *shard) : CVTimer(1, runtime), shard_(shard) {}
        ~Tick() override { DestroyTimer(); }
        void OnTimer() override { shard_->Fire(); }

    private:
        Shard *shard_;
    };
    void Fire();
    // Arms the timer for `due` (mu_ held); false when it cannot be armed.
    bool ArmLocked(TimePoint due, TimePoint now);
    void EraseLocked(std::map<std::uint32_t, Entry>::iterator it);

    std::mutex own_;
    std::mutex &mu_; // own_, or the one the set was given for this shard
    std::map<std::uint32_t, Entry> entries_;
    std::multimap<TimePoint, std::uint32_t> order_;
    // Every relay adds and deletes a deadline: their nodes serve again.
    SpareNodes<std::map<std::uint32_t, Entry>> spareEntries_;
    SpareNodes<std::multimap<TimePoint, std::uint32_t>> spareOrder_;
    TimePoint armedFor_ = TimePoint::max(); // max: not armed
    std::unique_ptr<Tick> tick_;
};

CTimerSet::CTimerSet(CVIoRuntime *runtime, const std::array<std::mutex *, kShards> &locks)
{
    for (std::size_t i = 0; i < kShards; ++i)
        shards_[i] = std::make_unique<Shard>(runtime, locks[i]);
}

CTimerSet::~CTimerSet() { Clear(); }

bool CTimerSet::Add(std::function<void()> fn, std::uint32_t key, unsigned dueMs)
{
    return Of(key).Add(std::move(fn), key, dueMs);
}

bool CTimerSet::Delete(std::uint32_t key) { return Of(key).Delete(key); }

bool CTimerSet::AddLocked(std::function<void()> fn, std::uint32_t key, unsigned dueMs)
{
    return Of(key).AddLocked(std::move(fn), key, dueMs);
}

bool CTimerSet::DeleteLocked(std::uint32_t key) { return Of(key).DeleteLocked(key); }

void CTimerSet::Clear()
{
    for (auto &shard : shards_)
        shard->Clear();
}

bool CTimerSet::Shard::ArmLocked(TimePoint due, TimePoint now)
{
    // Whole milliseconds, rounded up: the timer never fires before the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    tick_->SetPeriod(static_cast<unsigned>(std::clamp<long long>(ms, 1, 0x7FFFFFFF)));
    if (!VSucceeded(tick_->CreateTimer())) {
        armedFor_ = TimePoint::max();
        return false;
    }
    armedFor_ = due;
    return true;
}

void CTimerSet::Shard::EraseLocked(std::map<std::uint32_t, Entry>::iterator it)
{
    auto [first, last] = order_.equal_range(it->second.due);
    for (auto o = first; o != last; ++o)
        if (o->second == it->first) {
            spareOrder_.Erase(order_, o);
            break;
        }
    spareEntries_.Erase(entries_, it);
}

bool CTimerSet::Shard::AddLocked(std::function<void()> fn, std::uint32_t key, unsigned dueMs)
{
    const TimePoint now = std::chrono::steady_clock::now();
    const TimePoint due = now + std::chrono::milliseconds(dueMs);
    if (auto it = entries_.find(key); it != entries_.end())
        EraseLocked(it);
    spareEntries_.Insert(entries_, key, Entry{due, std::move(fn)});
    spareOrder_.Insert(order_, due, key);
    // A later deadline waits for the armed one: the timer arms for it then.
    if (due < armedFor_ && !ArmLocked(due, now)) {
        EraseLocked(entries_.find(key));
        return false;
    }
    return true;
}

bool CTimerSet::Shard::DeleteLocked(std::uint32_t key)
{
    auto it = entries_.find(key);
    if (it == entries_.end())
        return false;
    EraseLocked(it);
    return true;
}

void CTimerSet::Shard::Clear()
{
    {
        std::lock_guard lk(mu_);
        entries_.clear();
        order_.clear();
        armedFor_ = TimePoint::max();
    }
    tick_->DestroyTimer();
}

void CTimerSet::Shard::Fire()
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lk(mu_);
        const TimePoint now = std::chrono::steady_clock::now();
        while (!order_.empty() && order_.begin()->first <= now) {
            auto it = entries_.find(order_.begin()->second);
            spareOrder_.Erase(order_, order_.begin());
            if (it != entries_.end()) {
                due.push_back(std::move(it->second.fn));
                spareEntries_.Erase(entries_, it);
            }
        }
        armedFor_ = TimePoint::max();
        if (!order_.empty())
            ArmLocked(order_.begin()->first, now);
        else
            tick_->DestroyTimer(); // from its own callback: stops without waiting
    }
    for (auto &fn : due)
        if (fn)
            fn();
}

// ---------------------------------------------------------------------------
// Busy counts
// ---------------------------------------------------------------------------

void BusyCounts::Raise(std::int32_t systemId)
{
    for (auto &[id, count] : counts_)
        if (id == systemId) {
            ++count;
            return;
        }
    counts_.emplace_back(systemId, 1);
}

void BusyCounts::Release(std::int32_t systemId)
{
    for (auto it = counts_.begin(); it != counts_.end(); ++it)
        if (it->first == systemId) {
            if (--it->second <= 0) {
                *it = counts_.back();
                counts_.pop_back();
            }
            return;
        }
}

int BusyCounts::Count(std::int32_t systemId) const
{
    for (const auto &[id, count] : counts_)
        if (id == systemId)
            return count;
    return 0;
}

// ---------------------------------------------------------------------------
// Sequences
// ---------------------------------------------------------------------------

void SequenceTable::Put(std::uint32_t sequence, SeqEntry entry)
{
    map_.With(sequence, [&](auto &map) { map.insert_or_assign(sequence, entry); });
}

void SequenceTable::Erase(std::uint32_t sequence)
{
    map_.With(sequence, [&](auto &map) { map.erase(sequence); });
}

bool SequenceTable::Take(std::uint32_t sequence, std::uint64_t cube, SeqEntry &entry, bool &another)
{
    another = false;
    return map_.With(sequence, [&](auto &map) {
        auto it = map.find(sequence);
        if (it == map.end())
            return false;
        if (it->second.cube != cube) {
            another = true;
            return false;
        }
        entry = it->second;
        map.erase(it);
        return true;
    });
}

void SequenceTable::EraseSession(std::uint32_t session)
{
    map_.EachShard([&](auto &map) {
        for (auto it = map.begin(); it != map.end();)
            it = it->second.session == session ? map.erase(it) : std::next(it);
    });
}

} // namespace kandor
