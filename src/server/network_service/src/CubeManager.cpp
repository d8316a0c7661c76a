// CCubeManager: online cubes, subscriptions, relays and client commands.
// See CubeManager.h for the locks and their order.
#include <Kandor/CubeManager.h>

#include <Kandor/Client.h>
#include <Kandor/Cube.h>
#include <Kandor/KandorLog.h>

#include <QSV_CommonHelper/ServiceAuth.h>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace kandor {

namespace {

constexpr std::uint16_t kPowerCommand = 0x6014;
constexpr std::uint16_t kDisplaySyncCommand = 0x6718;
constexpr std::uint16_t kStateNotice = 0x9009;
constexpr std::uint16_t kReconfigNotice = 0x900A;
constexpr unsigned kAddressRelayMs = 2000;
constexpr unsigned kSingleDefaultMs = 3000;
constexpr unsigned kManyMinimumMs = 10000;
// The longest pause a power-on may ask for between two cubes: the pause is
// the client's, and each step waits on a timer, so no loop thread waits.
constexpr unsigned kMaxPowerOnPauseMs = 10000;
constexpr char kReconfigText[] =
    "KandorConfig Now ReConfig and the MsgSock Will Be Shutdown then You Need to ReConnect to Kandor!";

// One notice body (154 bytes): command, system, cube, then the notice data.
void BuildNotice(Bytes &out, const std::string &text, std::uint16_t code, std::int32_t systemId, std::uint16_t cubeId,
                 std::uint8_t state)
{
    PutLe16(out, code);
    PutLe32(out, static_cast<std::uint32_t>(systemId));
    PutLe16(out, cubeId);
    PutLe16(out, 0);
    out.push_back(9);
    out.push_back(0x10);
    out.push_back(state);
    std::uint8_t field[128] = {};
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field));
    out.insert(out.end(), field, field + sizeof field);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    PutLe16(out, static_cast<std::uint16_t>(tm.tm_year + 1900));
    out.push_back(static_cast<std::uint8_t>(tm.tm_mon + 1));
    out.push_back(static_cast<std::uint8_t>(tm.tm_mday));
    out.push_back(static_cast<std::uint8_t>(tm.tm_hour));
    out.push_back(static_cast<std::uint8_t>(tm.tm_min));
    out.push_back(static_cast<std::uint8_t>(tm.tm_sec));
    out.insert(out.end(), 5, 0);
    out.push_back(1);
}

void BuildStateNotice(Bytes &out, const CCube &cube, bool online)
{
    BuildNotice(out, cube.ip + (online ? " is coming up" : " is off line"), kStateNotice, cube.systemId,
                static_cast<std::uint16_t>(cube.cubeId), online ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------

void OneShotTimer::OnTimer()
{
    // Keeps the object alive through the call: the callback usually removes
    // it from its set, and the last reference may go with that.
    std::shared_ptr<OneShotTimer> self = weak_from_this().lock();
    DestroyTimer();
    std::function<void()> fn = fn_;
    if (fn)
        fn();
}

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

CCubeManager::CCubeManager(CVIoRuntime *runtime, const KandorSettings &settings, const ManagerOptions &options)
    : runtime_(runtime), settings_(settings), options_(options),
      displaySyncMs_(options.displaySyncMs ? options.displaySyncMs : settings.displaySyncMs),
      timers_(runtime, sessions_.Locks())
{
    pending_ = std::make_unique<serviceauth::PendingGate>(settings.pendingPerAddress, settings.pendingTotal);
    pendingCubes_ = std::make_unique<serviceauth::PendingGate>(settings.pendingPerAddress, settings.pendingTotal);
    jobThread_ = std::thread([this] { JobThread(); });
}

CCubeManager::~CCubeManager() { Stop(); }

void CCubeManager::Stop()
{
    if (running_.exchange(false)) {
        jobCv_.notify_all();
        if (jobThread_.joinable())
            jobThread_.join();
    }
    timers_.Clear();
    std::unique_lock lk(setupMu_);
    if (!setupCv_.wait_for(lk, std::chrono::seconds(40), [this] { return setupThreads_ == 0; }))
        WriteLog("cube set-up threads still running at stop: %d", setupThreads_);
}

std::uint32_t CCubeManager::NextNumber()
{
    for (;;) {
        const std::uint32_t n = ++counter_;
        if (n != 0)
            return n;
    }
}

void CCubeManager::SetupThreadStarted()
{
    std::lock_guard lk(setupMu_);
    ++setupThreads_;
}

void CCubeManager::SetupThreadEnded()
{
    // Notified under the lock: once the count reaches 0 the stop that waits
    // for it may destroy the manager, condition variable included.
    std::lock_guard lk(setupMu_);
    --setupThreads_;
    setupCv_.notify_all();
}

// ---------------------------------------------------------------------------
// Cubes online and offline
// ---------------------------------------------------------------------------

void CCubeManager::CubeOnline(CCube *cube)
{
    if (const std::uint64_t place = cube->pendingPlace.exchange(0))
        pendingCubes_->Leave(place);
    std::unique_lock lk(onlineLock);
    if (settings_.disableKeepAlive) {
        auto watchdog = std::make_shared<OneShotTimer>(options_.heartbeatMs, runtime_, [this, cube] {
            std::string ip;
            {
                std::shared_lock ol(onlineLock);
                if (std::find(online.begin(), online.end(), cube) == online.end())
                    return;
                ip = cube->ip;
                // Closed after the lock is let go: the cube may end (leave
                // the list, under its lock) and be deleted in the close.
                cube->HoldEnd();
            }
            cube->CloseAndRelease();
            WriteLog("cube heartbeat timed out, ip: %s", ip.c_str());
        });
        if (!VSucceeded(watchdog->CreateTimer())) {
            WriteLog("%s: could not create the cube's heartbeat timer", cube->ip.c_str());
            lk.unlock();
            cube->CloseAll();
            return;
        }
        std::lock_guard wl(cube->watchdogMu);
        cube->watchdog = std::move(watchdog);
    }
    Bytes notice;
    BuildStateNotice(notice, *cube, true);
    Broadcast(notice, cube->systemId);
    online.push_back(cube);
}

void CCubeManager::CubeOffline(CCube *cube)
{
    if (const std::uint64_t place = cube->pendingPlace.exchange(0))
        pendingCubes_->Leave(place);
    if (options_.beforeOffline)
        options_.beforeOffline(cube->ip);
    std::shared_ptr<OneShotTimer> watchdog;
    {
        std::unique_lock lk(onlineLock);
        {
            std::lock_guard wl(cube->watchdogMu);
            watchdog = std::move(cube->watchdog);
        }
        auto it = std::find(online.begin(), online.end(), cube);
        if (it != online.end()) {
            Bytes notice;
            BuildStateNotice(notice, *cube, false);
            Broadcast(notice, cube->systemId);
            online.erase(it);
        }
    }
    cube->goneEvent->Signal();
    // Stopped outside the lock: its callback takes the list's lock.
    if (watchdog)
        watchdog->DestroyTimer();
}

CCube *CCubeManager::FindCube(std::int32_t systemId, std::uint16_t cubeId)
{
    for (CCube *c : online)
        if (c->systemId == systemId && static_cast<std::uint16_t>(c->cubeId) == cubeId)
            return c;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Clients and subscriptions
// ---------------------------------------------------------------------------

void CCubeManager::AddCommandClient(CClientCommand *client)
{
    std::unique_lock lk(commandLock_);
    commandClients_.push_back(client);
}

void CCubeManager::RemoveCommandClient(CClientCommand *client)
{
    std::unique_lock lk(commandLock_);
    auto it = std::find(commandClients_.begin(), commandClients_.end(), client);
    if (it != commandClients_.end())
        commandClients_.erase(it);
}

void CCubeManager::Subscribe(CClientMessage *client, std::int32_t filter, std::vector<std::uint16_t> codes,
                             const Bytes &answer)
{
    {
        std::unique_lock lk(subscriptionLock_);
        subscriptions_[client] = Subscription{filter, std::move(codes)};
        client->SendPacket(answer);
    }
    std::unique_lock lk(onlineLock);
    Bytes notices;
    for (CCube *c : online)
        if (filter == -1 || c->systemId == filter)
            BuildStateNotice(notices, *c, true);
    if (!notices.empty()) {
        std::shared_lock sl(subscriptionLock_);
        if (subscriptions_.count(client))
            client->SendPacket(notices);
    }
}

void CCubeManager::Unsubscribe(CClientMessage *client)
{
    std::unique_lock lk(subscriptionLock_);
    subscriptions_.erase(client);
}

void CCubeManager::Broadcast(const Bytes &message, std::int32_t systemId)
{
    std::shared_lock lk(subscriptionLock_);
    for (const auto &[client, sub] : subscriptions_)
        if (sub.filter == -1 || sub.filter == systemId)
            client->SendPacket(message);
}

bool CCubeManager::HasSubscriber(std::int32_t systemId)
{
    std::shared_lock lk(subscriptionLock_);
    for (const auto &[client, sub] : subscriptions_)
        if (sub.filter == systemId && sub.filter != -1)
            return true;
    return false;
}

void CCubeManager::NotifyReconfig(std::int32_t systemId)
{
    Bytes notice;
    BuildNotice(notice, kReconfigText, kReconfigNotice, systemId, 0, 0);
    std::unique_lock lk(subscriptionLock_);
    for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
        if (it->second.filter != systemId || systemId == -1) {
            ++it;
            continue;
        }
        // Closed once the notice has left (at most a second later), so the
        // subscriber reads it before the connection ends.
        it->first->SendPacketThenClose(notice, 1000);
        it = subscriptions_.erase(it);
    }
}

// ---------------------------------------------------------------------------
// Client commands
// ---------------------------------------------------------------------------

void CCubeManager::OnClientCommand(CClientCommand *client, const std::uint8_t *body, std::size_t size)
{
    const ClientPacket p = ReadClientPacket(body, size);
    if (!client->Admitted()) {
        // Nothing is answered or relayed before a good credential: a peer
        // learns no more than that the connection ended.
        if (p.command != kPresentCredentialCommand) {
            WriteSocketLog(client->PeerIp(), "command %u before a credential: the connection is closed", p.command);
            client->CloseAfterPacket();
            return;
        }
        Bytes answer;
        switch (Present(*client, p, answer)) {
        case Presentation::Refused: client->CloseAfterPacket(); return;
        case Presentation::Challenged: client->SendPacket(answer); return;
        case Presentation::Admitted:
            client->Admit();
            client->SendPacket(answer);
            return;
        }
        return;
    }
    if (p.command == kPresentCredentialCommand) {
        client->SendPacket(Bytes{0, 0, 0, 0});
        return;
    }
    Bytes answer;
    bool later = false;
    switch (p.command) {
    case 4: ListSystems(answer); break;
    case 5: later = RelayByAddress(answer, p, client); break;
    case 9: ListCubes(answer); break;
    case 10: QueryCubesOnline(answer, p); break;
    case 12: later = RelayToOne(answer, p, client); break;
    case 13:
    case 20: later = RelayToMany(answer, p, client, false); break;
    case 14: QueryWatched(answer, p); break;
    case 15:
    case 21: later = RelayPowerOn(answer, p, client); break;
    case 16: GetCubeAddress(answer, p); break;
    case 22: later = RelayToMany(answer, p, client, true); break;
    case 30: QueueItems(p); return;
    default: return;
    }
    if (!later)
        client->SendPacket(answer);
}

CCubeManager::Presentation CCubeManager::Present(CKandorClient &client, const ClientPacket &p, Bytes &answer) const
{
    answer.clear();
    Reader r(p.payload, p.payloadSize);
    const std::uint32_t length = r.Be32();
    if (length > serviceauth::kMaxCredentialBodyBytes || length > r.Left()) {
        WriteSocketLog(client.PeerIp(), "a credential this service does not accept: the connection is closed");
        return Presentation::Refused;
    }
    const Bytes text = r.Take(length);
    const serviceauth::Credential c =
        serviceauth::ReadCredential(std::string_view(reinterpret_cast<const char *>(text.data()), text.size()));
    // A ticket would need a master session to be checked with; this service
    // keeps none, so only the proof of the services' secret admits. The
    // secret itself is never taken: whoever held the port while this service
    // was stopped could have it.
    switch (c.kind) {
    case serviceauth::CredentialKind::Challenge: {
        const std::string proof = client.Handshake().Challenged(c, settings_.serviceSecret);
        if (proof.empty())
            break;
        PutBe32(answer, static_cast<std::uint32_t>(proof.size()));
        answer.insert(answer.end(), proof.begin(), proof.end());
        return Presentation::Challenged;
    }
    case serviceauth::CredentialKind::Proof:
        if (!client.Handshake().Proven(c, settings_.serviceSecret)) {
            WriteSocketLog(client.PeerIp(), "a proof that does not prove the services' secret: the connection is "
                                            "closed");
            return Presentation::Refused;
        }
        answer = Bytes{0, 0, 0, 0};
        return Presentation::Admitted;
    case serviceauth::CredentialKind::Secret:
        WriteSocketLog(client.PeerIp(), "the services' secret itself, which is proven, never sent: the connection "
                                        "is closed");
        return Presentation::Refused;
    default: break;
    }
    WriteSocketLog(client.PeerIp(), "a credential this service does not accept: the connection is closed");
    return Presentation::Refused;
}

std::uint64_t CCubeManager::EnterPending(const std::string &ip, std::function<void()> close,
                                         std::function<bool()> hasSent)
{
    auto *gate = pending_.get();
    return gate->Enter(ip, [gate, close = std::move(close)] {
        if (gate->RefusalWorthLogging())
            WriteLog("too many client connections of one address, or of all peers, are waiting for their "
                     "credential: the longest-waiting one that has not presented is closed");
        if (close)
            close();
    }, std::move(hasSent));
}

void CCubeManager::LeavePending(std::uint64_t place) { pending_->Leave(place); }

unsigned CCubeManager::CredentialWaitMs() const
{
    return static_cast<unsigned>(pending_->WaitNow(std::chrono::milliseconds(settings_.credentialWaitMs)).count());
}

std::uint64_t CCubeManager::EnterPendingCube(const std::string &ip, std::function<void()> close,
                                             std::function<bool()> hasSent)
{
    auto *gate = pendingCubes_.get();
    return gate->Enter(ip, [gate, close = std::move(close)] {
        if (gate->RefusalWorthLogging())
            WriteLog("too many cube connections of one address, or of all peers, are not online yet: the "
                     "longest-waiting one that has sent nothing is closed");
        if (close)
            close();
    }, std::move(hasSent));
}

void CCubeManager::QueryWatched(Bytes &answer, const ClientPacket &p)
{
    std::uint32_t value = 0;
    if (HasSubscriber(p.systemId))
        value = BusyCount(p.systemId) > 0 ? 2 : 1;
    // Written in the machine's little-endian order, unlike every other answer.
    PutLe32(answer, value);
}

void CCubeManager::ListSystems(Bytes &answer)
{
    struct System {
        std::uint16_t unit = 0;
        std::vector<std::uint16_t> cubes;
    };
    std::map<std::int32_t, System> systems;
    {
        std::shared_lock lk(onlineLock);
        for (CCube *c : online) {
            auto [it, fresh] = systems.try_emplace(c->systemId);
            if (fresh)
                it->second.unit = c->unitValue;
            it->second.cubes.push_back(static_cast<std::uint16_t>(c->cubeId));
        }
    }
    PutBe32(answer, 0);
    PutBe32(answer, static_cast<std::uint32_t>(systems.size()));
    for (const auto &[id, s] : systems) {
        PutBe32(answer, static_cast<std::uint32_t>(id));
        PutBe32(answer, s.unit >> 8);
        PutBe32(answer, s.unit & 0xFF);
        PutBe32(answer, static_cast<std::uint32_t>(s.cubes.size()));
        for (std::uint16_t c : s.cubes)
            PutBe16(answer, c);
    }
}

void CCubeManager::ListCubes(Bytes &answer)
{
    std::shared_lock lk(onlineLock);
    PutBe32(answer, 0);
    PutBe32(answer, static_cast<std::uint32_t>(online.size()));
    for (CCube *c : online) {
        PutBe32(answer, static_cast<std::uint32_t>(c->ip.size()));
        answer.insert(answer.end(), c->ip.begin(), c->ip.end());
        PutBe16(answer, static_cast<std::uint16_t>(c->systemId));
        PutBe32(answer, c->cubeId);
    }
}

void CCubeManager::QueryCubesOnline(Bytes &answer, const ClientPacket &p)
{
    Reader r(p.payload, p.payloadSize);
    const auto systemId = static_cast<std::int32_t>(r.Be32());
    const auto count = static_cast<std::int32_t>(r.Be32());
    std::vector<std::uint16_t> ids;
    for (std::int32_t i = 0; i < count; ++i)
        ids.push_back(r.Be16());
    PutBe32(answer, 0);
    std::shared_lock lk(onlineLock);
    for (std::uint16_t id : ids) {
        PutBe16(answer, id);
        answer.push_back(FindCube(systemId, id) ? 1 : 0);
    }
}

void CCubeManager::GetCubeAddress(Bytes &answer, const ClientPacket &p)
{
    std::shared_lock lk(onlineLock);
    if (CCube *c = FindCube(p.systemId, p.cubeId)) {
        PutBe32(answer, 0);
        PutBe32(answer, static_cast<std::uint32_t>(c->ip.size()));
        answer.insert(answer.end(), c->ip.begin(), c->ip.end());
    } else {
        PutBe32(answer, 5);
        PutBe32(answer, 0);
    }
}

void CCubeManager::QueueItems(const ClientPacket &p)
{
    Reader r(p.payload, p.payloadSize);
    r.Be32();
    Job job{p.systemId, ReadItemList(r)};
    {
        std::lock_guard lk(jobMu_);
        jobs_.push_back(std::move(job));
        jobSignal_ = true;
    }
    jobCv_.notify_one();
}

void CCubeManager::JobThread()
{
    while (running_.load()) {
        std::vector<Job> jobs;
        {
            std::unique_lock lk(jobMu_);
            jobCv_.wait_for(lk, std::chrono::milliseconds(100), [this] { return jobSignal_ || !running_.load(); });
            jobSignal_ = false;
            jobs.swap(jobs_);
        }
        for (const Job &job : jobs) {
            std::shared_lock lk(onlineLock);
            for (const auto &[key, item] : job.items.items)
                SendToCube(NextNumber(), job.systemId, item.cubeId, item.body);
        }
    }
}

// ---------------------------------------------------------------------------
// Relays
// ---------------------------------------------------------------------------

void CCubeManager::MarkBusy(std::int32_t systemId, std::uint32_t key)
{
    sessions_.WithExtra(key, [&](auto &, BusyCounts &busy) { busy.Raise(systemId); });
}

void CCubeManager::ReleaseBusy(std::int32_t systemId, std::uint32_t key)
{
    sessions_.WithExtra(key, [&](auto &, BusyCounts &busy) { busy.Release(systemId); });
}

int CCubeManager::BusyCount(std::int32_t systemId)
{
    int n = 0;
    sessions_.EachShardExtra([&](auto &, const BusyCounts &busy) { n += busy.Count(systemId); });
    return n;
}

std::size_t CCubeManager::SessionCount()
{
    std::size_t n = 0;
    sessions_.EachShard([&](const auto &map) { n += map.size(); });
    return n;
}

std::vector<std::uint32_t> CCubeManager::Sessions()
{
    std::vector<std::uint32_t> ids;
    sessions_.EachShard([&](auto &map) {
        for (const auto &[session, rec] : map)
            ids.push_back(session);
    });
    return ids;
}

int CCubeManager::SendToCube(std::uint32_t sequence, std::int32_t systemId, std::uint16_t cubeId,
                             const std::uint8_t *body, std::size_t size, const SeqEntry *relay)
{
    CCube *cube = FindCube(systemId, cubeId);
    if (!cube) {
        WriteLog("Can not found the cube:SysId(%d),CubeId(%d)", systemId, cubeId);
        return 5;
    }
    if (relay) {
        SeqEntry entry = *relay;
        entry.cube = cube->serial;
        sequences_.Put(sequence, entry);
    }
    if (!cube->SendRaw(sequence, body, size)) {
        WriteLog("Send command data to one cube failed.");
        if (relay)
            sequences_.Erase(sequence);
        return 6;
    }
    return 0;
}

Bytes CCubeManager::BuildAnswer(const RELAY_RECORD &record, std::int32_t status)
{
    Bytes out;
    auto slotData = [&](const RELAY_RECORD::Slot &slot) {
        if (slot.bytes.size() >= 4)
            out.insert(out.end(), slot.bytes.begin(), slot.bytes.end());
        else
            PutBe32(out, static_cast<std::uint32_t>(status));
    };
    switch (record.clientCommand) {
    case 0:
    case 5:
    case 12: {
        const RELAY_RECORD::Slot *first = record.results.empty() ? nullptr : &record.results.begin()->second;
        if (first && first->bytes.size() >= 4) {
            out = first->bytes;
        } else {
            PutBe32(out, static_cast<std::uint32_t>(status));
            if (status == 0) {
                PutBe32(out, 8);
                out.insert(out.end(), 8, 0);
            }
        }
        break;
    }
    case 13:
    case 15:
        PutBe32(out, static_cast<std::uint32_t>(status));
        for (const auto &[key, slot] : record.results) {
            PutBe16(out, slot.cubeId);
            slotData(slot);
        }
        break;
    case 20:
    case 21:
    case 22:
        PutBe32(out, static_cast<std::uint32_t>(status));
        PutBe32(out, static_cast<std::uint32_t>(record.results.size()));
        for (const auto &[key, slot] : record.results) {
            if (record.clientCommand == 22)
                PutBe32(out, key);
            PutBe16(out, slot.cubeId);
            slotData(slot);
        }
        break;
    default: PutBe32(out, static_cast<std::uint32_t>(status)); break;
    }
    // Every relay raised its system's busy count once; lower exactly that.
    ReleaseBusy(record.busySystemId, record.busyKey);
    return out;
}

Bytes CCubeManager::BuildAnswer(RELAY_RECORD &&record, std::int32_t status)
{
    const bool single = record.clientCommand == 0 || record.clientCommand == 5 || record.clientCommand == 12;
    if (single && !record.results.empty() && record.results.begin()->second.bytes.size() >= 4) {
        Bytes out = std::move(record.results.begin()->second.bytes);
        ReleaseBusy(record.busySystemId, record.busyKey);
        return out;
    }
    return BuildAnswer(static_cast<const RELAY_RECORD &>(record), status);
}

void CCubeManager::AnswerClient(CKandorClient *client, const std::uint8_t *head, std::size_t headSize,
                                const std::uint8_t *body, std::size_t size)
{
    {
        std::shared_lock lk(commandLock_);
        auto *command = static_cast<CClientCommand *>(client);
        if (std::find(commandClients_.begin(), commandClients_.end(), command) != commandClients_.end()) {
            command->SendPacket(head, headSize, body, size);
            return;
        }
    }
    // An alarm relay of a message connection: answered while it is subscribed.
    std::shared_lock lk(subscriptionLock_);
    auto *message = static_cast<CClientMessage *>(client);
    if (subscriptions_.count(message))
        message->SendPacket(head, headSize, body, size);
}

void CCubeManager::EnterRelay(std::uint32_t session, RELAY_RECORD record, std::uint32_t powerSession)
{
    sessions_.With(session, [&](auto &map) { map.insert_or_assign(session, std::move(record)); });
    if (powerSession) {
        // The display-sync record: its client field names the request it follows up.
        RELAY_RECORD power;
        power.powerOn = true;
        power.mainSession = session;
        sessions_.With(powerSession, [&](auto &map) { map.insert_or_assign(powerSession, std::move(power)); });
    }
}

bool CCubeManager::AnswerFailedRelay(std::uint32_t session, int error, Bytes &answer)
{
    // The record in the table holds the slots that failed sends filled. A
    // time-out that met the failed sends answered the relay and lowered its
    // busy count: answered again, the client would read a second answer as
    // its next request's, and its system's count would lose another relay's.
    std::optional<RELAY_RECORD> taken = TakeSession(session);
    if (!taken || taken->answered)
        return false;
    answer = BuildAnswer(std::move(*taken), error);
    return true;
}

std::optional<RELAY_RECORD> CCubeManager::TakeSession(std::uint32_t session)
{
    return sessions_.With(session, [&](auto &map) -> std::optional<RELAY_RECORD> {
        auto it = map.find(session);
        if (it == map.end())
            return std::nullopt;
        std::optional<RELAY_RECORD> rec(std::move(it->second));
        map.erase(it);
        return rec;
    });
}

void CCubeManager::RemoveSession(std::uint32_t session)
{
    sessions_.With(session, [&](auto &map) { map.erase(session); });
}

void CCubeManager::RemoveSequencesOf(std::uint32_t session)
{
    sequences_.EraseSession(session);
}

std::uint32_t CCubeManager::SetterValue(std::uint16_t command, const Bytes &body, std::int32_t currentSystemId)
{
    Reader r(body.data(), body.size());
    r.Skip(6);
    switch (command) {
    case 0x601E: {
        const std::uint32_t a = r.Le32();
        const std::uint32_t b = r.Le32();
        return (a << 8) | b;
    }
    case 0x6022: return r.Le16();
    case 0x6026: {
        const std::uint32_t v = r.Le32();
        if (HasSubscriber(currentSystemId))
            NotifyReconfig(currentSystemId);
        return v;
    }
    default: return 0;
    }
}

bool CCubeManager::RelayByAddress(Bytes &answer, const ClientPacket &p, CClientCommand *client)
{
    Reader r(p.payload, p.payloadSize);
    const std::uint32_t length = r.Be32();
    const Bytes address = r.Take(length);
    r.Be32();
    const Bytes body = r.Take(r.Left());
    const std::string text(address.begin(), address.end());

    std::shared_lock lk(onlineLock);
    CCube *cube = nullptr;
    for (CCube *c : online)
        if (c->ip == text) {
            cube = c;
            break;
        }
    if (!cube) {
        lk.unlock();
        WriteLog("Can not found the cube:IP(%s)", text.c_str());
        PutBe32(answer, 5);
        return false;
    }
    RELAY_RECORD rec = MakeRelayRecord(client, 5, p);
    rec.systemId = cube->systemId;
    rec.busySystemId = p.systemId;
    rec.cubeCommand = BodyCommand(body);
    const std::uint32_t session = NextNumber();
    rec.busyKey = session;
    MarkBusy(rec.busySystemId, rec.busyKey);
    rec.value = SetterValue(rec.cubeCommand, body, cube->systemId);
    sessions_.With(session, [&](auto &map) { map.insert_or_assign(session, std::move(rec)); });
    const int error = RelayToCube(session, body, cube);
    lk.unlock();
    if (error != 0)
        return !AnswerFailedRelay(session, error, answer);
    return true;
}

int CCubeManager::RelayToCube(std::uint32_t session, const Bytes &body, CCube *cube)
{
    if (!timers_.Add([this, session] { OnRelayTimeout(session); }, session, kAddressRelayMs)) {
        WriteLog("Create timer failed.");
        return -1;
    }
    const std::uint32_t sequence = NextNumber();
    sequences_.Put(sequence, {session, 0, cube->serial});
    if (!cube->SendRaw(sequence, body)) {
        WriteLog("Send data to one cube failed. SUB session: %x, CMD Session session: %x", sequence, session);
        if (options_.afterFailedSend)
            options_.afterFailedSend(session);
        sequences_.Erase(sequence);
        timers_.Delete(session);
        return 6;
    }
    return 0;
}

bool CCubeManager::RelayToOne(Bytes &answer, const ClientPacket &p, CClientCommand *client)
{
    {
        // The common relay: one frame, read in place, that is not a power-on.
        Reader r(p.payload, p.payloadSize);
        const std::uint32_t timeoutMs = r.Be32();
        const std::uint32_t length = r.Be32();
        const std::uint8_t *frame = r.Here();
        r.Pass(length);
        const std::uint16_t command = length < 2 ? 0 : static_cast<std::uint16_t>(frame[0] | (frame[1] << 8));
        const bool powerOn = command == kPowerCommand && length > 6 && frame[6] == 0;
        if (length != 0 && !powerOn)
            return RelayFrameToOne(answer, p, client, timeoutMs, frame, length, command);
    }
    Reader r(p.payload, p.payloadSize);
    const std::uint32_t timeoutMs = r.Be32();
    const std::uint32_t length = r.Be32();
    ItemList items;
    ItemEntry entry;
    entry.cubeId = p.cubeId;
    entry.body = r.Take(length);
    const std::uint16_t command = BodyCommand(entry.body);
    const bool powerOn = command == kPowerCommand && entry.body.size() > 6 && entry.body[6] == 0;
    items.ids.push_back(p.cubeId);
    items.items[0] = std::move(entry);

    RELAY_RECORD rec = MakeRelayRecord(client, 12, p);
    rec.cubeCommand = command;
    const std::uint32_t session = NextNumber();
    rec.busyKey = session;
    MarkBusy(rec.busySystemId, rec.busyKey);
    const std::uint32_t powerSession = powerOn ? NextNumber() : 0;
    // Kept after its answer until the display-sync follow-up has run.
    rec.value = powerOn ? 1 : 0;
    EnterRelay(session, std::move(rec), powerSession);
    const int error = RelayToCubes(session, timeoutMs, p, items, 0, powerSession);
    if (error != 0) {
        if (powerOn)
            RemoveSession(powerSession);
        return !AnswerFailedRelay(session, error, answer);
    }
    return true;
}

bool CCubeManager::RelayFrameToOne(Bytes &answer, const ClientPacket &p, CClientCommand *client,
                                   std::uint32_t timeoutMs, const std::uint8_t *frame, std::size_t size,
                                   std::uint16_t command)
{
    // What RelayToOne and RelayToCubes do for one item, in the same order.
    const std::uint32_t session = NextNumber();
    RELAY_RECORD rec = MakeRelayRecord(client, 12, p);
    rec.cubeCommand = command;
    rec.busyKey = session;
    rec.value = 0;
    // Its busy count, its record and its deadline, in its shard under one
    // lock (the timer set shares the session table's).
    const bool timed = sessions_.WithExtra(session, [&](auto &map, BusyCounts &busy) {
        busy.Raise(rec.busySystemId);
        map.insert_or_assign(session, std::move(rec));
        return timers_.AddLocked([this, session] { OnRelayTimeout(session); }, session,
                                 timeoutMs ? timeoutMs : kSingleDefaultMs);
    });
    int error = 0;
    if (!timed) {
        WriteLog("Create timer failed.");
        error = -1;
    } else {
        bool finish = false; // an item sent first finishes nothing
        bool gone = false;
        bool sent = false;
        {
            std::shared_lock ol(onlineLock);
            sent = SendRelayItem(session, p.systemId, 0, p.cubeId, frame, size, false, finish, gone);
        }
        if (!sent) {
            timers_.Delete(session);
            error = 6;
        }
    }
    if (error == 0)
        return true;
    return !AnswerFailedRelay(session, error, answer);
}

bool CCubeManager::RelayToMany(Bytes &answer, const ClientPacket &p, CClientCommand *client, bool keyed)
{
    Reader r(p.payload, p.payloadSize);
    const std::uint32_t timeoutMs = r.Be32();
    const ItemList items = keyed ? ReadKeyedItemList(r) : ReadItemList(r);
    RELAY_RECORD rec = MakeRelayRecord(client, p.command, p, items);
    if (!items.items.empty())
        rec.cubeCommand = BodyCommand(items.items.begin()->second.body);
    const std::uint32_t session = NextNumber();
    rec.busyKey = session;
    MarkBusy(rec.busySystemId, rec.busyKey);
    sessions_.With(session, [&](auto &map) { map.insert_or_assign(session, std::move(rec)); });
    const int error = RelayToCubes(session, timeoutMs, p, items, 0, 0);
    if (error != 0)
        return !AnswerFailedRelay(session, error, answer);
    return true;
}

bool CCubeManager::RelayPowerOn(Bytes &answer, const ClientPacket &p, CClientCommand *client)
{
    Reader r(p.payload, p.payloadSize);
    const std::uint32_t pauseMs = r.Be32();
    const std::uint32_t timeoutMs = r.Be32();
    const ItemList items = ReadItemList(r);
    RELAY_RECORD rec = MakeRelayRecord(client, p.command, p, items);
    const Bytes *first = items.items.empty() ? nullptr : &items.items.begin()->second.body;
    rec.cubeCommand = first ? BodyCommand(*first) : 0;
    const std::uint32_t session = NextNumber();
    rec.busyKey = session;
    MarkBusy(rec.busySystemId, rec.busyKey);
    if (rec.cubeCommand != kPowerCommand) {
        WriteLog("power-on of all cubes refused: the cube command must be 0x%.4X, the request holds 0x%.4X", kPowerCommand, rec.cubeCommand);
        answer = BuildAnswer(rec, -1);
        return false;
    }
    const bool powerOn = first->size() > 6 && (*first)[6] == 0;
    const std::uint32_t powerSession = powerOn ? NextNumber() : 0;
    rec.value = powerOn ? 1 : 0;
    EnterRelay(session, std::move(rec), powerSession);
    const int error = RelayToCubes(session, timeoutMs, p, items, pauseMs, powerSession);
    if (error != 0) {
        if (powerOn)
            RemoveSession(powerSession);
        return !AnswerFailedRelay(session, error, answer);
    }
    return true;
}

int CCubeManager::RelayToCubes(std::uint32_t session, unsigned timeoutMs, const ClientPacket &header,
                               const ItemList &items, unsigned pauseMs, std::uint32_t powerSession)
{
    unsigned due = timeoutMs;
    if (items.items.size() > 1)
        due = std::max(timeoutMs, kManyMinimumMs);
    else if (due == 0)
        due = kSingleDefaultMs;
    if (!timers_.Add([this, session] { OnRelayTimeout(session); }, session, due)) {
        WriteLog("Create timer failed.");
        return -1;
    }
    if (powerSession &&
        !timers_.Add([this, powerSession] { OnDisplaySyncTimeout(powerSession); }, powerSession, displaySyncMs_)) {
        WriteLog("Create timer failed.");
        timers_.Delete(session);
        return -1;
    }
    // With a pause the items after the first one sent go one by one, each
    // from a timer step (the pause is capped): nothing sleeps in a callback.
    const unsigned pause = std::min(pauseMs, kMaxPowerOnPauseMs);
    std::shared_ptr<PacedRelay> paced;
    int result = 6;
    bool finish = false;
    bool gone = false;
    {
        std::shared_lock ol(onlineLock);
        for (auto it = items.items.begin(); it != items.items.end(); ++it) {
            const auto &[key, item] = *it;
            if (item.body.empty())
                continue;
            if (SendRelayItem(session, header.systemId, key, item, result == 0, finish, gone)) {
                result = 0;
                if (pause && std::next(it) != items.items.end()) {
                    paced = std::make_shared<PacedRelay>();
                    paced->session = session;
                    paced->systemId = header.systemId;
                    paced->pauseMs = pause;
                    for (auto rest = std::next(it); rest != items.items.end(); ++rest)
                        if (!rest->second.body.empty())
                            paced->items.emplace_back(rest->first, rest->second);
                    break;
                }
            } else if (gone) {
                break;
            }
        }
    }
    if (finish)
        FinishRelay(nullptr, session);
    if (result == 0) {
        if (paced && !paced->items.empty() &&
            !timers_.Add([this, paced] { SendPacedStep(paced); }, NextNumber(), paced->pauseMs))
            WriteLog("Create timer failed.");
        return 0;
    }
    timers_.Delete(session);
    if (powerSession)
        timers_.Delete(powerSession);
    return result;
}

bool CCubeManager::SendRelayItem(std::uint32_t session, std::int32_t systemId, std::uint32_t key,
                                 std::uint16_t cubeId, const std::uint8_t *body, std::size_t size, bool sentBefore,
                                 bool &finish, bool &gone)
{
    const std::uint32_t sequence = NextNumber();
    const SeqEntry relay{session, key};
    const int code = SendToCube(sequence, systemId, cubeId, body, size, &relay);
    if (code == 0)
        return true;
    if (options_.afterFailedSend)
        options_.afterFailedSend(session);
    sessions_.With(session, [&](auto &map) {
        auto it = map.find(session);
        // Answered already (by its time-out): nothing more is counted in it.
        if (it == map.end() || it->second.answered) {
            gone = true;
            return;
        }
        RELAY_RECORD &rec = it->second;
        Bytes slot;
        PutBe32(slot, static_cast<std::uint32_t>(code));
        rec.results[key].bytes = slot;
        if (--rec.pending == 0 && sentBefore)
            finish = true;
    });
    return false;
}

void CCubeManager::SendPacedStep(const std::shared_ptr<PacedRelay> &paced)
{
    bool finish = false;
    bool gone = false;
    {
        // As without a pause, the items go out whether or not the relay has
        // been answered meanwhile; a failed one finds its record gone and ends it.
        std::shared_lock ol(onlineLock);
        while (!gone && paced->next < paced->items.size()) {
            const auto &[key, item] = paced->items[paced->next++];
            if (SendRelayItem(paced->session, paced->systemId, key, item, true, finish, gone))
                break;
        }
    }
    if (finish)
        FinishRelay(nullptr, paced->session);
    if (!gone && paced->next < paced->items.size() &&
        !timers_.Add([this, paced] { SendPacedStep(paced); }, NextNumber(), paced->pauseMs))
        WriteLog("Create timer failed.");
}

void CCubeManager::OnCubeAnswer(CCube *cube, const Bytes &bytes)
{
    // The frame's fields as ReadCubeFrame checks them, its body (command,
    // length, data) read in place: it is copied once, into the answer.
    Reader r(bytes.data(), bytes.size());
    const std::uint32_t sequence = r.Le32();
    const std::uint8_t *body = r.Here();
    r.Le16();
    r.Pass(r.Le32());
    const std::size_t bodySize = static_cast<std::size_t>(r.Here() - body);
    SeqEntry entry;
    bool another = false;
    if (!sequences_.Take(sequence, cube->serial, entry, another)) {
        // Cubes see the one series of numbers in their frames: an answer to
        // a frame sent to another cube is that cube's to give.
        if (another) {
            std::shared_lock ol(onlineLock);
            WriteLog("%s answered frame %u, which went to another cube: the answer is dropped", cube->ip.c_str(),
                     sequence);
        }
        return; // late, unrelated or another cube's
    }
    std::optional<RELAY_RECORD> rec;
    // The slot's head: status 0 and the body's length, then the body.
    std::uint8_t head[8] = {0, 0, 0, 0};
    head[4] = static_cast<std::uint8_t>(bodySize >> 24);
    head[5] = static_cast<std::uint8_t>(bodySize >> 16);
    head[6] = static_cast<std::uint8_t>(bodySize >> 8);
    head[7] = static_cast<std::uint8_t>(bodySize);
    // The only answer of a command 12 that its record does not outlive: the
    // slot would be the client's whole answer, so the answer is sent from
    // the frame instead and the record taken out without it.
    bool single = false;
    bool released = false; // its busy count lowered already
    // Writer: two answers of one relay fill different slots of one map.
    // The last answer takes the record in the same pass.
    sessions_.WithExtra(entry.session, [&](auto &map, BusyCounts &busy) {
        auto it = map.find(entry.session);
        if (it == map.end() || it->second.pending == 0)
            return;
        RELAY_RECORD &found = it->second;
        if (found.clientCommand == 12 && found.results.size() == 1 && found.results.begin()->first == entry.key &&
            found.pending == 1 &&
            !(found.cubeCommand == kPowerCommand && found.value != 0)) {
            found.pending = 0;
            // Its busy count is lowered as the record leaves (BuildAnswer's
            // work for it), under this lock when the count is in this shard.
            if (found.busyKey == entry.session) {
                busy.Release(found.busySystemId);
                released = true;
            }
            timers_.DeleteLocked(entry.session); // its shard's lock is this one
            rec.emplace(std::move(found));
            map.erase(it);
            single = true;
            return;
        }
        Bytes slot;
        slot.reserve(8 + bodySize);
        slot.assign(head, head + 8);
        slot.insert(slot.end(), body, body + bodySize);
        found.results[entry.key].bytes = std::move(slot);
        if (--found.pending != 0)
            return;
        rec.emplace(TakeFinishedLocked(map, it));
    });
    if (!rec)
        return;
    if (!single) {
        CompleteRelay(cube, entry.session, *rec);
        return;
    }
    // As CompleteRelay and BuildAnswer do for it (its deadline is gone).
    if (!released)
        ReleaseBusy(rec->busySystemId, rec->busyKey);
    AnswerClient(rec->client, head, sizeof head, body, bodySize);
}

RELAY_RECORD CCubeManager::TakeFinishedLocked(SessionTable::Entries &map, SessionTable::Entries::iterator it)
{
    // A power-on stays until its display-sync follow-up has run, answered.
    if (it->second.cubeCommand == kPowerCommand && it->second.value != 0) {
        it->second.answered = true;
        return it->second;
    }
    RELAY_RECORD rec = std::move(it->second);
    map.erase(it);
    return rec;
}

void CCubeManager::FinishRelay(CCube *cube, std::uint32_t session)
{
    std::optional<RELAY_RECORD> rec;
    sessions_.With(session, [&](auto &map) {
        auto it = map.find(session);
        if (it != map.end())
            rec.emplace(TakeFinishedLocked(map, it));
    });
    if (rec)
        CompleteRelay(cube, session, *rec);
}

void CCubeManager::CompleteRelay(CCube *cube, std::uint32_t session, RELAY_RECORD &rec)
{
    timers_.Delete(session);
    const Bytes answer = BuildAnswer(std::move(rec), 0); // only the answer's bytes are taken
    if (rec.clientCommand == 5 && cube) {
        std::unique_lock lk(onlineLock);
        if (std::find(online.begin(), online.end(), cube) != online.end()) {
            switch (rec.cubeCommand) {
            case 0x601E: cube->unitValue = static_cast<std::uint16_t>(rec.value); break;
            case 0x6022: cube->cubeId = rec.value; break;
            case 0x6026: cube->systemId = static_cast<std::int32_t>(rec.value); break;
            default: break;
            }
        }
    }
    AnswerClient(rec.client, answer);
}

void CCubeManager::OnRelayTimeout(std::uint32_t session)
{
    RELAY_RECORD rec;
    bool answer = false;
    sessions_.With(session, [&](auto &map) {
        auto it = map.find(session);
        if (it != map.end() && it->second.pending != 0) {
            it->second.pending = 0;
            it->second.answered = true;
            rec = it->second;
            answer = true;
            if (!(rec.cubeCommand == kPowerCommand && rec.value != 0))
                map.erase(it);
        }
    });
    timers_.Delete(session);
    if (answer)
        AnswerClient(rec.client, BuildAnswer(rec, 7));
    RemoveSequencesOf(session);
}

void CCubeManager::OnDisplaySyncTimeout(std::uint32_t powerSession)
{
    RELAY_RECORD main;
    bool haveMain = false;
    // The follow-up's record and its request's are in shards of their own,
    // taken one after the other: only this time-out takes out either once
    // the request is answered.
    std::optional<std::uint32_t> mainSession;
    sessions_.With(powerSession, [&](auto &map) {
        auto it = map.find(powerSession);
        if (it == map.end())
            return;
        mainSession = it->second.mainSession;
        map.erase(it);
    });
    if (!mainSession)
        return;
    sessions_.With(*mainSession, [&](auto &map) {
        auto m = map.find(*mainSession);
        if (m != map.end()) {
            main = std::move(m->second);
            haveMain = true;
            map.erase(m);
        }
    });
    timers_.Delete(powerSession);
    if (haveMain)
        SendDisplaySync(main);
}

void CCubeManager::SendDisplaySync(const RELAY_RECORD &record)
{
    const Bytes body = MakeFrameBody(kDisplaySyncCommand, nullptr, 0);
    const std::uint32_t sequence = NextNumber();
    std::shared_lock lk(onlineLock);
    for (const auto &[key, slot] : record.results)
        if (slot.bytes.size() >= 4 && slot.bytes[0] == 0 && slot.bytes[1] == 0 && slot.bytes[2] == 0 &&
            slot.bytes[3] == 0)
            SendToCube(sequence, record.systemId, slot.cubeId, body);
}

// ---------------------------------------------------------------------------
// Alarms
// ---------------------------------------------------------------------------

void CCubeManager::SendAlarmToCube(CClientMessage *client, const std::uint8_t *body, std::size_t size)
{
    const ClientPacket p = ReadClientPacket(body, size);
    Reader r(p.payload, p.payloadSize);
    const std::uint32_t length = r.Be32();
    const Bytes data = r.Take(length);
    RELAY_RECORD rec = MakeRelayRecord(client, 0, p);
    const std::uint32_t session = NextNumber();
    rec.busyKey = session;
    MarkBusy(rec.busySystemId, rec.busyKey);
    std::shared_lock lk(onlineLock);
    CCube *cube = FindCube(p.systemId, p.cubeId);
    if (!cube) {
        lk.unlock();
        WriteLog("Can not found the cube:SysId(%d),CubeId(%d)", p.systemId, p.cubeId);
        ReleaseBusy(rec.busySystemId, rec.busyKey);
        return;
    }
    rec.cubeSerial = cube->serial;
    sessions_.With(session, [&](auto &map) { map.insert_or_assign(session, std::move(rec)); });
    if (!cube->SendFrame(session, cube->AlarmChannel(), data)) {
        lk.unlock();
        WriteLog("Send alarm data to one cube failed.");
        sessions_.WithExtra(session, [&](auto &map, BusyCounts &busy) {
            auto it = map.find(session);
            if (it != map.end()) {
                busy.Release(it->second.busySystemId); // its key is this session
                map.erase(it);
            }
        });
        return;
    }
    lk.unlock();
    // An alarm relay gets the relay time-out of command 5: a cube that never
    // answers does not keep its system busy.
    timers_.Add(
        [this, session] {
            bool release = false;
            std::int32_t systemId = 0;
            std::uint32_t busyKey = 0;
            sessions_.With(session, [&](auto &map) {
                auto it = map.find(session);
                if (it != map.end()) {
                    systemId = it->second.busySystemId;
                    busyKey = it->second.busyKey;
                    release = true;
                    map.erase(it);
                }
            });
            timers_.Delete(session);
            if (release)
                ReleaseBusy(systemId, busyKey);
        },
        session, kAddressRelayMs);
}

void CCubeManager::OnCubeAlarm(CCube *cube, const Bytes &bytes)
{
    const CubeFrame f = ReadCubeFrame(bytes.data(), bytes.size());
    Bytes message;
    PutLe16(message, f.command);
    std::int32_t systemId = 0;
    std::string ip;
    {
        std::shared_lock ol(onlineLock);
        systemId = cube->systemId;
        ip = cube->ip;
        PutLe32(message, static_cast<std::uint32_t>(cube->systemId));
        PutLe16(message, static_cast<std::uint16_t>(cube->cubeId));
    }
    message.insert(message.end(), f.body.begin() + 6, f.body.end());
    bool relayed = false;
    bool another = false;
    RELAY_RECORD rec;
    sessions_.With(f.sequence, [&](auto &map) {
        auto it = map.find(f.sequence);
        if (it == map.end() || it->second.clientCommand != 0 || it->second.powerOn)
            return;
        // An alarm relay is answered by the cube it went to only; another
        // cube's alarm of that number is that cube's own.
        if (it->second.cubeSerial != cube->serial) {
            another = true;
            return;
        }
        rec = it->second;
        map.erase(it);
        relayed = true;
    });
    if (another)
        WriteLog("%s sent an alarm numbered as an alarm relay to another cube: it answers no relay", ip.c_str());
    if (!relayed) {
        Broadcast(message, systemId);
        return;
    }
    timers_.Delete(f.sequence);
    ReleaseBusy(rec.busySystemId, rec.busyKey);
    std::shared_lock lk(subscriptionLock_);
    auto *client = static_cast<CClientMessage *>(rec.client);
    if (subscriptions_.count(client))
        client->SendPacket(message);
}

} // namespace kandor
