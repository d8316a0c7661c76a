// CCubeManager: online cubes, subscriptions and client commands (the
// relays are in CubeRelays.cpp). See CubeManager.h for the locks and their
// order.
#include <Kandor/CubeManager.h>

#include <Kandor/Client.h>
#include <Kandor/Cube.h>
#include <Kandor/KandorLog.h>

#include <QSV_CommonHelper/ServiceAuth.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <shared_mutex>

namespace kandor {

namespace {

constexpr std::uint16_t kStateNotice = 0x9009;
constexpr std::uint16_t kReconfigNotice = 0x900A;
constexpr char kReconfigText[] =
    "KandorConfig Now ReConfig and the MsgSock Will Be Shutdown then You Need to ReConnect to Kandor!";

// One notice body (154 bytes): command, system, cube, then the notice data.
void BuildNotice(Bytes &out, const std::string &text, std::uint16_t code, std::int32_t systemId, std::uint16_t cubeId,
                 std::uint8_t state)
{
    // Appends to what the buffer already holds, so Subscribe can put the notices of several cubes
    // into one packet. The sizes add up to 154: 13 bytes of head (2+4+2+2+1+1+1), 128 of text, 7
    // of local time and 6 at the end.
    PutLe16(out, code);
    PutLe32(out, static_cast<std::uint32_t>(systemId));
    PutLe16(out, cubeId);
    PutLe16(out, 0);
    out.push_back(9);
    out.push_back(0x10);
    out.push_back(state);
    std::uint8_t field[128] = {};
    // The text field has a fixed width: a shorter text is filled up with zeros and a longer one is
    // cut at 128 bytes, which leaves no terminating zero.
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

// The cube's number is cut to 16 bits to fit the notice. CubeOnline, CubeOffline and Subscribe
// call this with onlineLock held, which keeps the cube from being deleted while its fields are
// read.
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
    // Stopped before the callback runs, so a callback that takes long is not entered a second time
    // by the same timer.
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
    // Clients and cubes wait in separate gates with the same limits, so a crowd of unfinished
    // cubes takes no places from clients that have yet to present, and the other way round.
    pendingCubes_ = std::make_unique<serviceauth::PendingGate>(settings.pendingPerAddress, settings.pendingTotal);
    // Started last, once both gates exist.
    jobThread_ = std::thread([this] { JobThread(); });
}

// An explicit Stop may have come before this one. The second call finds running_ already false,
// skips the join and goes through the remaining steps again.
CCubeManager::~CCubeManager() { Stop(); }

void CCubeManager::Stop()
{
    // The exchange lets one caller join the job thread. The notify is sent without jobMu_, so the
    // thread may miss it just before it starts to wait; its 100 ms timeout then makes it look at
    // running_ again.
    if (running_.exchange(false)) {
        jobCv_.notify_all();
        if (jobThread_.joinable())
            jobThread_.join();
    }
    timers_.Clear();
    // Set-up threads are detached and hold a plain pointer to this manager, so they cannot be
    // joined. Their count is waited for instead.
    std::unique_lock lk(setupMu_);
    if (!setupCv_.wait_for(lk, std::chrono::seconds(40), [this] { return setupThreads_ == 0; }))
        WriteLog("cube set-up threads still running at stop: %d", setupThreads_);
}

// Numbers the frames sent to cubes; a cube's answer is matched to its request by this number. Zero
// is left out: after 0xFFFFFFFF the counter wraps to 0, the loop goes round once more and 1 is
// returned.
std::uint32_t CCubeManager::NextNumber()
{
    for (;;) {
        const std::uint32_t n = ++counter_;
        if (n != 0)
            return n;
    }
}

// CCube::Accept calls this before it creates the thread, not from within it, so Stop cannot read a
// count of 0 while a thread is about to begin. If the creation fails, Accept takes the count back
// itself.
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
    // CubeOnline and CubeOffline both try to give the place back. The exchange hands the number to
    // whichever comes first and 0 to the other, so a place is left once.
    if (const std::uint64_t place = cube->pendingPlace.exchange(0))
        pendingCubes_->Leave(place);
    // Held until the cube is in the list. A watchdog that fires early waits for this lock in its
    // callback and then finds the cube, and no subscriber's snapshot falls between the broadcast
    // and the listing.
    std::unique_lock lk(onlineLock);
    if (settings_.disableKeepAlive) {
        auto watchdog = std::make_shared<OneShotTimer>(options_.heartbeatMs, runtime_, [this, cube] {
            std::string ip;
            {
                // The callback holds a bare pointer to a cube that may be deleted by now, so it is
                // compared with the list before it is used. A cube leaves the list, under this
                // lock, before it is deleted; one that is found is therefore still alive.
                std::shared_lock ol(onlineLock);
                if (std::find(online.begin(), online.end(), cube) == online.end())
                    return;
                // Copied because the cube may be deleted by the time CloseAndRelease returns, and
                // the log line below still needs the address.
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
            // Let go before the close: CloseAll may bring the cube's end on this thread, and
            // CubeOffline takes the same lock.
            lk.unlock();
            cube->CloseAll();
            return;
        }
        // Lock order: watchdogMu is taken inside onlineLock, here and in CubeOffline. The
        // heartbeat's RearmWatchdog takes watchdogMu alone, so heartbeats do not contend for the
        // list.
        std::lock_guard wl(cube->watchdogMu);
        cube->watchdog = std::move(watchdog);
    }
    Bytes notice;
    BuildStateNotice(notice, *cube, true);
    Broadcast(notice, cube->systemId);
    online.push_back(cube);
}

// Runs from CCube::Finish, immediately before the cube is deleted. Once this returns, neither the
// list nor the watchdog may lead to the cube any more.
void CCubeManager::CubeOffline(CCube *cube)
{
    if (const std::uint64_t place = cube->pendingPlace.exchange(0))
        pendingCubes_->Leave(place);
    // Called with no lock of this class held and while the cube, if it got online, is still
    // listed.
    if (options_.beforeOffline)
        options_.beforeOffline(cube->ip);
    std::shared_ptr<OneShotTimer> watchdog;
    {
        std::unique_lock lk(onlineLock);
        {
            std::lock_guard wl(cube->watchdogMu);
            // Moved out of the cube, so a late RearmWatchdog finds nothing to restart, while the
            // timer itself lives on until it can be stopped without the lock.
            watchdog = std::move(cube->watchdog);
        }
        auto it = std::find(online.begin(), online.end(), cube);
        // A cube whose set-up failed was never listed. It goes without an off-line notice, since
        // none announced it as coming up.
        if (it != online.end()) {
            Bytes notice;
            BuildStateNotice(notice, *cube, false);
            Broadcast(notice, cube->systemId);
            online.erase(it);
        }
    }
    // Lets a new connection from the same address, waiting in WaitForDuplicate, go on. It comes
    // after the erase, so the old cube is off the list by then. The waiter holds its own reference
    // to the event, which outlives the cube.
    cube->goneEvent->Signal();
    // Stopped outside the lock: its callback takes the list's lock.
    if (watchdog)
        watchdog->DestroyTimer();
}

// Takes no lock itself: the caller holds onlineLock and uses the result only while it does,
// because the cube may be deleted afterwards. The comparison looks at the low 16 bits of the
// cube's number, and the first match in order of coming online wins.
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

// The list holds bare pointers, so a client has to be taken out before it is destroyed. Removing
// one that is not listed does nothing.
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
        // The answer goes out under the exclusive lock. Broadcast needs the lock shared, so no
        // notice can reach the client ahead of the answer to its subscription. A second
        // subscription of the same client replaces the first.
        std::unique_lock lk(subscriptionLock_);
        subscriptions_[client] = Subscription{filter, std::move(codes)};
        client->SendPacket(answer);
    }
    // Taken after subscriptionLock_ is released, because CubeOnline and CubeOffline broadcast with
    // onlineLock held and so take the two in the opposite order. As the subscription is entered
    // first, a cube that comes online in between is not missed, though it may be announced twice:
    // by the broadcast and by this snapshot. Holding the lock until the send also keeps a cube's
    // off-line notice from being sent before this one.
    std::unique_lock lk(onlineLock);
    Bytes notices;
    for (CCube *c : online)
        if (filter == -1 || c->systemId == filter)
            BuildStateNotice(notices, *c, true);
    if (!notices.empty()) {
        std::shared_lock sl(subscriptionLock_);
        // The client may have unsubscribed, and be gone, between the two locks. The pointer is
        // used only if it is still listed, and the shared lock holds Unsubscribe back during the
        // send.
        if (subscriptions_.count(client))
            client->SendPacket(notices);
    }
}

// The exclusive lock waits for a broadcast in progress, so after this returns no broadcast uses
// the pointer.
void CCubeManager::Unsubscribe(CClientMessage *client)
{
    std::unique_lock lk(subscriptionLock_);
    subscriptions_.erase(client);
}

void CCubeManager::Broadcast(const Bytes &message, std::int32_t systemId)
{
    // Shared, so several broadcasts can run at once. It is held through the sends because it is
    // what keeps the listed clients from being removed meanwhile. A filter of -1 takes the notices
    // of every system.
    std::shared_lock lk(subscriptionLock_);
    for (const auto &[client, sub] : subscriptions_)
        if (sub.filter == -1 || sub.filter == systemId)
            client->SendPacket(message);
}

// A subscriber to all systems (-1) does not count here: with filters -1 and 7 present, system 7
// has a subscriber and system 8 has none.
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
        // Subscribers to exactly this system are told and dropped; those with filter -1 stay, and
        // a systemId of -1 matches nobody.
        if (it->second.filter != systemId || systemId == -1) {
            ++it;
            continue;
        }
        // Closed once the notice has left (at most a second later), so the
        // subscriber reads it before the connection ends.
        it->first->SendPacketThenClose(notice, 1000);
        // Removed at once, before the connection ends, so no further notice follows the last one.
        // The client's own Unsubscribe later finds nothing to erase.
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
            // Admitted before the answer leaves, so a client that sends its next command as soon
            // as it reads the answer is not turned away.
            client->Admit();
            client->SendPacket(answer);
            return;
        }
        return;
    }
    // A client that is already admitted gets the four zero bytes of a successful proof again,
    // without its credential being read.
    if (p.command == kPresentCredentialCommand) {
        client->SendPacket(Bytes{0, 0, 0, 0});
        return;
    }
    Bytes answer;
    // Set by the relays when the answer is to come later; nothing is sent from here then. The
    // other commands fill the answer before they return.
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
    // Queued for the job thread and not answered. An unknown command is dropped in the same silent
    // way, and the connection stays open.
    case 30: QueueItems(p); return;
    default: return;
    }
    if (!later)
        client->SendPacket(answer);
}

// Reads a big-endian length followed by that many bytes of credential. Admission takes two rounds:
// a Challenge is answered with this service's own proof and leaves the client unadmitted, and a
// later Proof that holds admits it. The answer is filled for these two outcomes and stays empty on
// a refusal.
CCubeManager::Presentation CCubeManager::Present(CKandorClient &client, const ClientPacket &p, Bytes &answer) const
{
    answer.clear();
    Reader r(p.payload, p.payloadSize);
    const std::uint32_t length = r.Be32();
    // Checked before the bytes are taken: a length of 300 with 200 bytes left in the payload is
    // refused, as is one over the credential limit.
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
        const std::string proof = client.Handshake().Challenged(c, settings_.serviceSecret, client.ServedPurpose());
        // No proof could be made for this challenge; it leaves the switch and is refused like an
        // unknown kind.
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
    // The callback captures the gate and not the manager, since the gate is all it needs. It runs
    // when this client is the one that has to give way. The returned place goes back through
    // LeavePending.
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
    // The place returned here is kept in the cube's pendingPlace and is given back by CubeOnline
    // or CubeOffline.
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
    // 0 means that nobody subscribes to this very system, 1 that somebody does while its busy
    // count is 0, and 2 that the count is above 0. The busy count is not asked for without a
    // subscriber.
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
    // Groups the cubes by system into copies, so the lock is released before the answer is
    // written. The map puts the systems in ascending order of their number.
    std::map<std::int32_t, System> systems;
    {
        std::shared_lock lk(onlineLock);
        for (CCube *c : online) {
            auto [it, fresh] = systems.try_emplace(c->systemId);
            // The first cube listed for a system supplies the unit value; those of its later cubes
            // are not looked at.
            if (fresh)
                it->second.unit = c->unitValue;
            it->second.cubes.push_back(static_cast<std::uint16_t>(c->cubeId));
        }
    }
    PutBe32(answer, 0);
    PutBe32(answer, static_cast<std::uint32_t>(systems.size()));
    for (const auto &[id, s] : systems) {
        PutBe32(answer, static_cast<std::uint32_t>(id));
        // The unit value goes out as its high and low byte, each widened to 32 bits: 0x0305 is
        // sent as 3 and then 5. CCube::SetupAnswer put it together from two such parts.
        PutBe32(answer, s.unit >> 8);
        PutBe32(answer, s.unit & 0xFF);
        PutBe32(answer, static_cast<std::uint32_t>(s.cubes.size()));
        for (std::uint16_t c : s.cubes)
            PutBe16(answer, c);
    }
}

void CCubeManager::ListCubes(Bytes &answer)
{
    // Kept while the answer is written, as it is built straight from the live cubes.
    std::shared_lock lk(onlineLock);
    PutBe32(answer, 0);
    PutBe32(answer, static_cast<std::uint32_t>(online.size()));
    for (CCube *c : online) {
        PutBe32(answer, static_cast<std::uint32_t>(c->ip.size()));
        answer.insert(answer.end(), c->ip.begin(), c->ip.end());
        // The system number is cut to 16 bits here while the cube number keeps 32, the reverse of
        // ListSystems.
        PutBe16(answer, static_cast<std::uint16_t>(c->systemId));
        PutBe32(answer, c->cubeId);
    }
}

void CCubeManager::QueryCubesOnline(Bytes &answer, const ClientPacket &p)
{
    Reader r(p.payload, p.payloadSize);
    // The system comes from the payload here, not from the packet's head as in GetCubeAddress.
    const auto systemId = static_cast<std::int32_t>(r.Be32());
    const auto count = static_cast<std::int32_t>(r.Be32());
    std::vector<std::uint16_t> ids;
    for (std::int32_t i = 0; i < count; ++i)
        ids.push_back(r.Be16());
    PutBe32(answer, 0);
    // Taken after the request is parsed, so the list is locked for the look-ups alone. They all
    // see the same list, and each id is echoed with 1 or 0 in the order asked, repeated ids
    // included.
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
        // An unknown cube gets code 5 and an address length of 0, so the answer has the same
        // layout as a successful one.
        PutBe32(answer, 5);
        PutBe32(answer, 0);
    }
}

void CCubeManager::QueueItems(const ClientPacket &p)
{
    Reader r(p.payload, p.payloadSize);
    // The first word of the payload is read only to step over it; the item list follows.
    r.Be32();
    Job job{p.systemId, ReadItemList(r)};
    {
        // The flag is set under the lock that the job thread's wait checks it with, so a job
        // queued just before the wait begins is still noticed.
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
            // Takes the whole queue in one step and leaves it empty, so clients can queue more
            // while these jobs are being sent.
            jobs.swap(jobs_);
        }
        for (const Job &job : jobs) {
            // Taken anew for each job, so cubes can come online or leave between two jobs, but not
            // while the items of one are being sent. Each item gets a sequence number of its own.
            std::shared_lock lk(onlineLock);
            for (const auto &[key, item] : job.items.items)
                SendToCube(NextNumber(), job.systemId, item.cubeId, item.body);
        }
    }
}

} // namespace kandor
