// The relay's tables: the records of the relays by session (with the
// systems' busy counts), the sequences of the frames relayed and not
// answered yet, and the relays' time-outs, each in sixteen shards by key with
// a lock of their own; the nodes their erases take out serve their next
// entries. CCubeManager holds one of each (see CubeManager.h for the locks'
// order).
#pragma once

#include <Kandor/Records.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CVIoRuntime;

namespace kandor {

// The nodes of a std::map or std::multimap that an erase took out, a few of
// them kept for the next inserts: the relays' tables take an entry in and
// out for every relay, made on one thread and erased on another, and a free
// of another thread's block mostly went to its arena, under the arena's
// lock. An erased entry's value is destroyed at once (what it holds is let
// go as by the map's erase); only its node is kept. Used under the lock of
// the map it serves.
template <class Map, std::size_t Keep = 32> class SpareNodes {
public:
    using iterator = typename Map::iterator;
    template <class Key, class Value> iterator Insert(Map &map, Key &&key, Value &&value)
    {
        if (spare_.empty())
            return Position(map.emplace(std::forward<Key>(key), std::forward<Value>(value)));
        auto node = std::move(spare_.back());
        spare_.pop_back();
        node.key() = std::forward<Key>(key);
        node.mapped() = std::forward<Value>(value);
        return Position(map.insert(std::move(node)));
    }
    iterator Erase(Map &map, iterator it)
    {
        auto node = map.extract(it++);
        {
            const typename Map::mapped_type gone = std::move(node.mapped());
            (void)gone;
        }
        if (spare_.size() < Keep)
            spare_.push_back(std::move(node));
        return it;
    }

private:
    static iterator Position(iterator it) { return it; }
    template <class Result> static iterator Position(Result &&result)
    {
        if constexpr (requires { result.position; })
            return result.position; // a map's insert of a node
        else
            return result.first; // a map's emplace
    }
    std::vector<typename Map::node_type> spare_;
};

// Timers by key (a session id), in shards by key: each shard has a lock of
// its own and one timer of the network layer, armed for its earliest
// deadline, so that relays running on different threads seldom wait for
// one another's lock (one lock for every relay's deadline, taken twice a
// relay, made the threads queue and wake each other). Adding a deadline
// later than the armed one and deleting one touch nothing but the shard's
// own table, so a relay that is answered in time costs no thread of the
// runtime a wake-up; the timer finds a deleted deadline gone and arms for
// the next. Callbacks run on a runtime thread with no lock of the set held.
class CTimerSet {
public:
    static constexpr std::size_t kShards = 16;
    // `locks`: a mutex for each shard (keys in shard key % kShards) that
    // the set then shares with the caller's own table of the same keys, so
    // that a relay's record and its deadline go in and out under one lock
    // (AddLocked, DeleteLocked); by default each shard has a mutex of its own.
    explicit CTimerSet(CVIoRuntime *runtime, const std::array<std::mutex *, kShards> &locks = {});
    ~CTimerSet();
    CTimerSet(const CTimerSet &) = delete;
    CTimerSet &operator=(const CTimerSet &) = delete;

    // Calls fn once dueMs from now unless the key is deleted first; a key
    // added again replaces its earlier deadline. False when the timer cannot
    // be armed (the runtime is not running).
    bool Add(std::function<void()> fn, std::uint32_t key, unsigned dueMs);
    // False when the key has no deadline (fired, deleted or never added).
    bool Delete(std::uint32_t key);
    // The same, the caller holding the mutex it gave for the key's shard.
    bool AddLocked(std::function<void()> fn, std::uint32_t key, unsigned dueMs);
    bool DeleteLocked(std::uint32_t key);
    // Drops every deadline and stops the timers (waits for a running
    // callback unless called from one).
    void Clear();

private:
    class Shard;
    Shard &Of(std::uint32_t key) { return *shards_[key % kShards]; }
    std::array<std::unique_ptr<Shard>, kShards> shards_;
};

struct SeqEntry {
    std::uint32_t session = 0;
    std::uint32_t key = 0;
    std::uint64_t cube = 0; // the cube the frame went to (CCube::serial)
};

// A map keyed by a 32-bit number, in shards by key, each with a lock of
// its own: the relays write their records and sequences twice each, and
// one lock for a whole table made the relays of different threads queue
// and wake each other. An entry is read and changed only under its
// shard's lock; no two shard locks are held together. Every use
// changes or takes an entry, so a shard's lock is a plain mutex, and
// each shard has cache lines of its own (the threads of different
// shards do not pass a line to and fro).
// The relays' busy counts of one shard of the session table, by system
// (a system appears while it has a count; a shard holds few).
class BusyCounts {
public:
    void Raise(std::int32_t systemId);
    // Lowers a count there is; a system without one is left as it is.
    void Release(std::int32_t systemId);
    int Count(std::int32_t systemId) const;

private:
    std::vector<std::pair<std::int32_t, int>> counts_;
};
struct NoExtra {};
template <class Value, class Extra = NoExtra> class ShardedMap {
public:
    using Map = std::map<std::uint32_t, Value>;
    // A shard's entries: a map whose erased nodes serve its next entries.
    class Entries {
    public:
        using iterator = typename Map::iterator;
        iterator begin() { return map_.begin(); }
        iterator end() { return map_.end(); }
        iterator find(std::uint32_t key) { return map_.find(key); }
        std::size_t size() const { return map_.size(); }
        void insert_or_assign(std::uint32_t key, Value value)
        {
            if (auto it = map_.find(key); it != map_.end())
                it->second = std::move(value);
            else
                spare_.Insert(map_, key, std::move(value));
        }
        iterator erase(iterator it) { return spare_.Erase(map_, it); }
        std::size_t erase(std::uint32_t key)
        {
            auto it = map_.find(key);
            if (it == map_.end())
                return 0;
            erase(it);
            return 1;
        }

    private:
        Map map_;
        SpareNodes<Map> spare_;
    };
    // Runs `f` on the entries of the key's shard, its lock held.
    template <class F> decltype(auto) With(std::uint32_t key, F &&f)
    {
        Shard &shard = shards_[key % kShards];
        std::unique_lock lk(shard.lock);
        return std::forward<F>(f)(shard.entries);
    }
    // The same with the shard's extra data.
    template <class F> decltype(auto) WithExtra(std::uint32_t key, F &&f)
    {
        Shard &shard = shards_[key % kShards];
        std::unique_lock lk(shard.lock);
        return std::forward<F>(f)(shard.entries, shard.extra);
    }
    // The shards' mutexes, in shard order (key % 16).
    std::array<std::mutex *, 16> Locks()
    {
        std::array<std::mutex *, 16> locks{};
        for (std::size_t i = 0; i < kShards; ++i)
            locks[i] = &shards_[i].lock;
        return locks;
    }
    // Runs `f` on every shard's entries in turn, each under its lock.
    template <class F> void EachShard(F &&f)
    {
        for (Shard &shard : shards_) {
            std::unique_lock lk(shard.lock);
            f(shard.entries);
        }
    }
    template <class F> void EachShardExtra(F &&f)
    {
        for (Shard &shard : shards_) {
            std::unique_lock lk(shard.lock);
            f(shard.entries, shard.extra);
        }
    }

private:
    struct alignas(64) Shard {
        std::mutex lock;
        Entries entries;
        Extra extra;
    };
    static constexpr std::size_t kShards = 16;
    std::array<Shard, kShards> shards_;
};
// The relays' records by session, and the systems' busy counts: a
// relay's count is raised and lowered in the shard of its session (its
// record's busyKey), under the lock its record is taken in and out
// with, so that the relays of one system on different threads share no
// lock and no counter; a system's count is the sum over the shards.
using SessionTable = ShardedMap<RELAY_RECORD, BusyCounts>;

// The sequences of the frames relayed and not answered yet.
class SequenceTable {
public:
    void Put(std::uint32_t sequence, SeqEntry entry);
    void Erase(std::uint32_t sequence);
    // Removes the sequence's entry into `entry` when its frame went to
    // `cube`; false when it has none, or when it is another cube's
    // (`another` set; the entry stays for that cube's answer).
    bool Take(std::uint32_t sequence, std::uint64_t cube, SeqEntry &entry, bool &another);
    void EraseSession(std::uint32_t session);

private:
    ShardedMap<SeqEntry> map_;
};

} // namespace kandor
