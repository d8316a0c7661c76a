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
#include <Kandor/RelayTables.h>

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
    // The relays' records by session and the systems' busy counts (see SessionTable).
    SessionTable sessions_;
    // The record of a relay whose every answer is in (its shard's lock
    // held): taken out of the table, or copied when it stays.
    RELAY_RECORD TakeFinishedLocked(SessionTable::Entries &map, SessionTable::Entries::iterator it);
    // The sequences of the frames relayed and not answered yet.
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
