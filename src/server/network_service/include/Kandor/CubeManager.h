// CCubeManager: the centre of the network service. It keeps the online
// cubes, the client command connections, the subscriptions of message
// connections and the relay tables, and handles client commands.
//
// Locks (writer-preferring reader/writer locks, not re-entrant), in the
// order they may nest: the online cube list, then the sequence or session
// table, then the subscription table or the command client list (a system's
// busy counts are kept in the session table's shards). The timer set and the
// job list have mutexes of their own that
// are never held while a timer is deleted. No cube is closed under the online
// list's lock: a close may end the cube, which leaves the list under that
// lock (CCube::HoldEnd and CloseAndRelease close one found in the list).
#pragma once

#include <Kandor/KandorConfig.h>
#include <Kandor/Records.h>

#include <QSV_NetworkHelper/VTimer.h>

#include <plexa_os/RwLock.h>

#include <array>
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
#include <utility>
#include <vector>

class CVIoRuntime;
namespace serviceauth {
class PendingGate;
}

namespace kandor {

class CCube;
class CKandorClient;
class CClientCommand;
class CClientMessage;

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

// A one-shot timer of the network layer: it stops itself when it fires.
class OneShotTimer final : public CVTimer, public std::enable_shared_from_this<OneShotTimer> {
public:
    OneShotTimer(unsigned dueMs, CVIoRuntime *runtime, std::function<void()> fn)
        : CVTimer(dueMs, runtime), fn_(std::move(fn))
    {}
    ~OneShotTimer() override { DestroyTimer(); }
    void OnTimer() override;

private:
    std::function<void()> fn_;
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

struct ManagerOptions {
    unsigned heartbeatMs = 30000; // the watchdog of a silent cube
    unsigned displaySyncMs = 0;   // 0: from the settings
    int connectTimeoutMs = 3000;  // connects back to a cube
    int duplicateWaitMs = 30000;  // a reconnecting cube waits this long for the old one
    // Test hook: called with a cube that is about to go offline, before the
    // online list is touched (a test holds a departure back with it).
    std::function<void(const std::string &ip)> beforeOffline;
    // Test hook: called on a relay's thread when one of its frames could not
    // be sent to its cube, with the relay's session, before the failure is
    // counted (a test lets the relay's time-out fire there).
    std::function<void(std::uint32_t session)> afterFailedSend;
};

class CCubeManager {
public:
    CCubeManager(CVIoRuntime *runtime, const KandorSettings &settings, const ManagerOptions &options = {});
    ~CCubeManager();
    CCubeManager(const CCubeManager &) = delete;
    CCubeManager &operator=(const CCubeManager &) = delete;

    // Stops the job thread and the timers, and waits (bounded) for the set-up
    // threads of cubes.
    void Stop();

    CVIoRuntime *Runtime() const { return runtime_; }
    const KandorSettings &Settings() const { return settings_; }
    const ManagerOptions &Options() const { return options_; }
    // Relay session ids and cube sequence numbers: one series, never 0.
    std::uint32_t NextNumber();

    // Cubes (Cube.cpp calls these).
    void CubeOnline(CCube *cube);
    void CubeOffline(CCube *cube);
    void OnCubeAnswer(CCube *cube, const Bytes &frame);
    void OnCubeAlarm(CCube *cube, const Bytes &frame);
    void SetupThreadStarted();
    void SetupThreadEnded();
    // The online list and its lock (readers: anything that sends to cubes).
    plexa::os::WriterPreferringLock onlineLock;
    std::vector<CCube *> online;

    // Clients (Client.cpp calls these).
    void AddCommandClient(CClientCommand *client);
    void RemoveCommandClient(CClientCommand *client);
    // `answer` goes to the client as soon as the subscription is stored and
    // before anything broadcast to it: a client that has its registration's
    // answer is counted by every later query.
    void Subscribe(CClientMessage *client, std::int32_t filter, std::vector<std::uint16_t> codes, const Bytes &answer);
    void Unsubscribe(CClientMessage *client);
    void OnClientCommand(CClientCommand *client, const std::uint8_t *body, std::size_t size);
    // Command 23 of a connection not admitted yet, a step of the proof of
    // the site's secret on `client`'s connection: a challenge (`answer` is
    // the service's challenge and proof to send; the connection waits for
    // its proof), a proof that admits it (`answer` the four zero bytes), or
    // anything else: refused, the reason logged.
    enum class Presentation { Refused, Challenged, Admitted };
    Presentation Present(CKandorClient &client, const ClientPacket &p, Bytes &answer) const;
    // Client connections not admitted yet, counted by peer address within
    // the settings' limits (per address, in total): past one, the oldest
    // waiting connection gives way (`close` runs). The place to leave.
    std::uint64_t EnterPending(const std::string &ip, std::function<void()> close, std::function<bool()> hasSent);
    void LeavePending(std::uint64_t place);
    // How long a client connection may stay silent now (shorter while many wait).
    unsigned CredentialWaitMs() const;
    // The same for cubes not online yet (a gate of their own, same limits).
    std::uint64_t EnterPendingCube(const std::string &ip, std::function<void()> close, std::function<bool()> hasSent);
    void SendAlarmToCube(CClientMessage *client, const std::uint8_t *body, std::size_t size);

    bool HasSubscriber(std::int32_t systemId);
    void NotifyReconfig(std::int32_t systemId);
    void Broadcast(const Bytes &message, std::int32_t systemId);

    // Test views.
    int BusyCount(std::int32_t systemId);
    std::size_t SessionCount();
    // The sessions that have a record (a relay's busy count is kept in the
    // timer shard of its session: session % CTimerSet::kShards).
    std::vector<std::uint32_t> Sessions();

private:
    std::unique_ptr<serviceauth::PendingGate> pending_;
    std::unique_ptr<serviceauth::PendingGate> pendingCubes_;
    struct Subscription {
        std::int32_t filter = -1;
        std::vector<std::uint16_t> codes;
    };
    struct SeqEntry {
        std::uint32_t session = 0;
        std::uint32_t key = 0;
        std::uint64_t cube = 0; // the cube the frame went to (CCube::serial)
    };
    struct Job {
        std::int32_t systemId = 0;
        ItemList items;
    };

    // Handlers; the relaying ones return true when the relay will answer.
    void ListSystems(Bytes &answer);
    bool RelayByAddress(Bytes &answer, const ClientPacket &p, CClientCommand *client);
    void ListCubes(Bytes &answer);
    void QueryCubesOnline(Bytes &answer, const ClientPacket &p);
    bool RelayToOne(Bytes &answer, const ClientPacket &p, CClientCommand *client);
    bool RelayToMany(Bytes &answer, const ClientPacket &p, CClientCommand *client, bool keyed);
    bool RelayPowerOn(Bytes &answer, const ClientPacket &p, CClientCommand *client);
    void GetCubeAddress(Bytes &answer, const ClientPacket &p);
    void QueueItems(const ClientPacket &p);
    void QueryWatched(Bytes &answer, const ClientPacket &p);

    // Relay machinery.
    // A relay's busy count, in the shard of `key` (its record's busyKey).
    void MarkBusy(std::int32_t systemId, std::uint32_t key);
    void ReleaseBusy(std::int32_t systemId, std::uint32_t key);
    int SendToCube(std::uint32_t sequence, std::int32_t systemId, std::uint16_t cubeId, const Bytes &body)
    {
        return SendToCube(sequence, systemId, cubeId, body.data(), body.size());
    }
    // Sends a frame to the online cube of the system and id (the online
    // list's lock held): 0, 5 (no such cube) or 6 (the send failed).
    // `relay`: the relay's entry of the frame, put in the sequence table
    // with the cube it goes to before the send (the answer may come before
    // the send returns) and taken out again when the send fails.
    int SendToCube(std::uint32_t sequence, std::int32_t systemId, std::uint16_t cubeId, const std::uint8_t *body,
                   std::size_t size, const SeqEntry *relay = nullptr);
    int RelayToCube(std::uint32_t session, const Bytes &body, CCube *cube);
    int RelayToCubes(std::uint32_t session, unsigned timeoutMs, const ClientPacket &header, const ItemList &items,
                     unsigned pauseMs, std::uint32_t powerSession);
    void FinishRelay(CCube *cube, std::uint32_t session);
    // The items of a relay still to be sent one by one, a pause apart.
    struct PacedRelay {
        std::uint32_t session = 0;
        std::int32_t systemId = 0;
        unsigned pauseMs = 0;
        std::vector<std::pair<std::uint32_t, ItemEntry>> items;
        std::size_t next = 0; // timer steps of one relay never overlap
    };
    // Sends one item (true), or counts it failed in its relay's record;
    // `finish` when that was the relay's last outstanding item and one was
    // sent before, `gone` when the record is gone.
    bool SendRelayItem(std::uint32_t session, std::int32_t systemId, std::uint32_t key, const ItemEntry &item,
                       bool sentBefore, bool &finish, bool &gone)
    {
        return SendRelayItem(session, systemId, key, item.cubeId, item.body.data(), item.body.size(), sentBefore,
                             finish, gone);
    }
    bool SendRelayItem(std::uint32_t session, std::int32_t systemId, std::uint32_t key, std::uint16_t cubeId,
                       const std::uint8_t *body, std::size_t size, bool sentBefore, bool &finish, bool &gone);
    void SendPacedStep(const std::shared_ptr<PacedRelay> &paced);
    // Answers the client of a finished relay (no lock held).
    void CompleteRelay(CCube *cube, std::uint32_t session, RELAY_RECORD &rec);
    void OnRelayTimeout(std::uint32_t session);
    void OnDisplaySyncTimeout(std::uint32_t powerSession);
    void SendDisplaySync(const RELAY_RECORD &record);
    Bytes BuildAnswer(const RELAY_RECORD &record, std::int32_t status);
    // The same for a record that is not needed after: a single cube's
    // answer is moved into the client's answer instead of copied.
    Bytes BuildAnswer(RELAY_RECORD &&record, std::int32_t status);
    std::uint32_t SetterValue(std::uint16_t command, const Bytes &body, std::int32_t currentSystemId);
    void AnswerClient(CKandorClient *client, const Bytes &answer)
    {
        AnswerClient(client, nullptr, 0, answer.data(), answer.size());
    }
    // An answer in two parts (see CKandorClient::SendPacket).
    void AnswerClient(CKandorClient *client, const std::uint8_t *head, std::size_t headSize,
                      const std::uint8_t *body, std::size_t size);
    void RemoveSession(std::uint32_t session);
    void EnterRelay(std::uint32_t session, RELAY_RECORD record, std::uint32_t powerSession);
    // The record of the session taken out of its table; empty when it is gone.
    std::optional<RELAY_RECORD> TakeSession(std::uint32_t session);
    // The answer of a relay none of whose frames went out (`error`, and the
    // slots its failed sends filled), its record taken out. False when its
    // time-out answered it first (its record gone, or kept answered for its
    // display sync): the relay is answered and its busy count lowered
    // already, so nothing is to be sent.
    bool AnswerFailedRelay(std::uint32_t session, int error, Bytes &answer);
    // Command 12 to one cube with a frame that is neither empty nor a
    // power-on: no item list and no copy of its record or frame are made.
    bool RelayFrameToOne(Bytes &answer, const ClientPacket &p, CClientCommand *client, std::uint32_t timeoutMs,
                         const std::uint8_t *frame, std::size_t size, std::uint16_t command);
    void RemoveSequencesOf(std::uint32_t session);
    void JobThread();
    CCube *FindCube(std::int32_t systemId, std::uint16_t cubeId); // online lock held

    CVIoRuntime *runtime_;
    KandorSettings settings_;
    ManagerOptions options_;
    unsigned displaySyncMs_;
    std::atomic<std::uint32_t> counter_{0};

    plexa::os::WriterPreferringLock commandLock_;
    std::vector<CClientCommand *> commandClients_;
    plexa::os::WriterPreferringLock subscriptionLock_;
    std::map<CClientMessage *, Subscription> subscriptions_;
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
    SessionTable sessions_;
    // The record of a relay whose every answer is in (its shard's lock
    // held): taken out of the table, or copied when it stays.
    RELAY_RECORD TakeFinishedLocked(SessionTable::Entries &map, SessionTable::Entries::iterator it);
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
    SequenceTable sequences_;
    CTimerSet timers_;

    std::mutex jobMu_;
    std::condition_variable jobCv_;
    std::vector<Job> jobs_;
    bool jobSignal_ = false;
    std::atomic<bool> running_{true};
    std::thread jobThread_;

    std::mutex setupMu_;
    std::condition_variable setupCv_;
    int setupThreads_ = 0;
};

} // namespace kandor
