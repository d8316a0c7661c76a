// CCubeManager's relays: the client commands that go to cubes, their
// answers and time-outs, the display sync after a power-on, and the alarm
// relays (the rest of the manager is in CubeManager.cpp). See CubeManager.h
// for the locks and their order.
#include <Kandor/CubeManager.h>

#include <Kandor/Client.h>
#include <Kandor/Cube.h>
#include <Kandor/KandorLog.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace kandor {

namespace {

constexpr std::uint16_t kPowerCommand = 0x6014;
constexpr std::uint16_t kDisplaySyncCommand = 0x6718;
constexpr unsigned kAddressRelayMs = 2000;
constexpr unsigned kSingleDefaultMs = 3000;
constexpr unsigned kManyMinimumMs = 10000;
// The longest pause a power-on may ask for between two cubes: the pause is
// the client's, and each step waits on a timer, so no loop thread waits.
constexpr unsigned kMaxPowerOnPauseMs = 10000;

} // namespace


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
