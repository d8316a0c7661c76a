// The LED manager's options of an LED wall driven over the network (a
// sender union): brightness, blank screen, test pattern and freeze read
// through the wall's first receiving card and written to every connection,
// and the wall's power switched through its multifunction cards (see
// LedManager.h).
#include "LedManager.h"
#include "LedManager_p.h"

#include "SdkFrame.h"

#include <algorithm>
#include <cwctype>
#include <functional>
#include <map>
#include <set>

namespace ledsdk {

using namespace mgr;

namespace {

// One distinct (sender identifier, channel) of the wall's routes, with the
// address of the first route that produced it.
struct UnionConnection {
    std::wstring senderId;
    std::uint32_t commChannel = 0;
    std::wstring address;
};

std::vector<UnionConnection> CollectUnionConnections(const LED_WALL_INFO &wall)
{
    std::map<std::pair<std::wstring, std::uint32_t>, std::wstring> set;
    for (const auto &card : wall.recvcards)
        for (const SENDER_ROUTE *route : {&card.mainSender, &card.backupSender})
            if (!route->ip.empty())
                set.emplace(std::make_pair(route->senderId, route->commChannel), route->ip);
    std::vector<UnionConnection> out;
    for (const auto &[key, address] : set)
        out.push_back({key.first, key.second, address});
    return out;
}

// Runs `step` for every connection, the boxes at once (one job per box
// address, its connections in their order, a silent box's later ones
// failing at once), so that the wall waits once for all of its silent
// boxes, not once for each. `step` writes only what belongs to its index.
void OnEveryConnection(const std::vector<UnionConnection> &connections,
                       const std::function<void(std::size_t)> &step)
{
    std::map<std::wstring, std::vector<std::size_t>> byBox;
    std::vector<std::wstring> order;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        std::wstring key;
        for (wchar_t c : connections[i].address)
            key += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        auto [it, added] = byBox.try_emplace(key);
        if (added)
            order.push_back(key);
        it->second.push_back(i);
    }
    std::vector<std::function<void()>> jobs;
    for (const std::wstring &box : order)
        jobs.push_back([&step, &indexes = byBox[box]] {
            for (std::size_t i : indexes)
                step(i);
        });
    RunAtOnce(jobs);
}

// What one route of the first card read.
struct RouteRead {
    bool done = false;
    std::uint32_t number = 0;
    TVKRESULT last = Result(0);
};
using RouteReadFn = std::function<bool(const SENDER_ROUTE &, std::uint32_t, RouteRead &)>;

// A read through the first card: the main route on its channel and the
// other, and the backup route likewise; the main route's value when it was
// read, else the backup's. Both routes are asked at once: a main box that
// stays silent does not make the backup's answer wait for its bound, nor
// two silent boxes the wall for two bounds. `exists` judges whether a route
// is there.
enum class ReadOutcome { NoRoute, Read, Failed };
ReadOutcome ReadThroughFirstCard(const LED_WALL_INFO &wall, bool byAddress, const RouteReadFn &read, RouteRead &got)
{
    const RECVCARD_CONN &card = wall.recvcards.front();
    auto exists = [byAddress](const SENDER_ROUTE &r) { return byAddress ? !r.ip.empty() : !r.senderId.empty(); };
    if (!exists(card.mainSender))
        return ReadOutcome::NoRoute;
    std::vector<const SENDER_ROUTE *> routes{&card.mainSender};
    if (exists(card.backupSender))
        routes.push_back(&card.backupSender);
    std::vector<RouteRead> reads(routes.size());
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < routes.size(); ++i)
        jobs.push_back([&, i] {
            const SENDER_ROUTE &route = *routes[i];
            reads[i].done = read(route, route.commChannel, reads[i]) ||
                            read(route, OtherChannel(route.commChannel), reads[i]);
        });
    RunAtOnce(jobs);
    for (const RouteRead &r : reads)
        if (r.done) {
            got = r;
            return ReadOutcome::Read;
        }
    got = reads.back();
    return ReadOutcome::Failed;
}

OpStatTree Child(const wchar_t *command, const std::wstring &oid, TVKRESULT status, std::int32_t type)
{
    OpStatTree r;
    r.action = command;
    r.oid = oid;
    r.status = status;
    r.type = type;
    return r;
}

// A card setting that did not take, under its item: the card module's code
// and what the sending box answered, so that the result window says why.
OpStatTree CardRefusal(const wchar_t *command, std::uint32_t code, std::wstring words)
{
    OpStatTree r = Child(command, L"", Result(code, kCardModule), 0);
    r.reason = std::move(words);
    return r;
}

// What a sending box answered a card setting: its refusal's status, or
// nothing at all.
std::wstring BoxWords(const std::wstring &address, std::uint32_t status)
{
    return status != 0 ? L"The sending box " + address + L" refused it (status " + std::to_wstring(status) + L")."
                       : L"The sending box " + address + L" did not answer.";
}

// A card setting a silent box did not take (it did not answer in time, so
// nothing more was sent to it); `then` ends the sentence.
OpStatTree SilentBox(const wchar_t *command, const std::wstring &address, const wchar_t *then = L".")
{
    OpStatTree r = Child(command, L"", Result(kStatusSilent), 0);
    r.reason = L"The sending box " + address + L" did not answer in time" + then;
    return r;
}

// A step a box did not take because the request's deadline cut its answer
// short or came before the step was sent; `then` ends the sentence.
OpStatTree LateBox(const wchar_t *command, const std::wstring &address, const wchar_t *then = L".")
{
    OpStatTree r = Child(command, L"", Result(kStatusOutOfTime), 0);
    r.reason = L"The sending box " + address + L" did not answer all of the request in time" + then;
    return r;
}

// A card setting a box did not take: its silence or the request's deadline,
// else the card's code with what the box answered.
OpStatTree BoxFailure(const wchar_t *command, std::uint32_t code, const std::wstring &address, std::uint32_t status)
{
    if (status == 0 && CLEDProtocol::GetInstance().IsSilent(address))
        return SilentBox(command, address);
    if (status == 0 && CLEDProtocol::GetInstance().IsLate(address))
        return LateBox(command, address);
    return CardRefusal(command, code, BoxWords(address, status));
}

// Why a read through the card failed when every sending box of its routes
// was silent or late for the request: 27 when all were silent, 30 (with
// the late boxes in `late`) when the deadline cut one; otherwise `code`.
TVKRESULT RoutesFailure(const RECVCARD_CONN &card, TVKRESULT code, std::vector<std::wstring> *late = nullptr)
{
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    bool any = false;
    std::vector<std::wstring> cut;
    for (const SENDER_ROUTE *route : {&card.mainSender, &card.backupSender}) {
        if (route->ip.empty())
            continue;
        if (protocol.IsLate(route->ip))
            cut.push_back(route->ip);
        else if (!protocol.IsSilent(route->ip))
            return code;
        any = true;
    }
    if (!any)
        return code;
    if (cut.empty())
        return Result(kStatusSilent);
    if (late)
        *late = std::move(cut);
    return Result(kStatusOutOfTime);
}

// Whether every sending box of the card's routes is silent: a read through
// it failed for that reason.
bool RoutesSilent(const RECVCARD_CONN &card) { return RoutesFailure(card, Result(0)) == Result(kStatusSilent); }

// The sentence naming the boxes the request's deadline cut.
std::wstring LateWords(const std::vector<std::wstring> &boxes)
{
    std::wstring words;
    for (const std::wstring &box : boxes)
        words += (words.empty() ? L"" : L" ") + std::wstring(L"The sending box ") + box +
                 L" did not answer all of the request in time.";
    return words;
}

} // namespace

// ---------------------------------------------------------------- reading

TVKRESULT CLEDManager::GetNetworkOption(const LED_WALL_INFO &wall, const std::list<std::wstring> &keys,
                                        const std::wstring &deviceId, std::list<DEVICE_OPTION_RESULT> &values,
                                        std::list<OpStatTree> &results)
{
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    DEVICE_OPTION_RESULT answer;
    answer.oid = deviceId;
    answer.type = kTypeCube;
    OpStatTree summary;
    summary.oid = deviceId;
    summary.type = kTypeCube;
    std::size_t ok = 0, failed = 0;
    TVKRESULT previous = Result(0);

    for (const auto &key : keys) {
        DEVICE_OPTION_VALUE value;
        value.oid = key;
        TVKRESULT r = previous;
        std::vector<std::wstring> late; // the boxes the request's deadline cut
        const bool brightness = key == L"GetBrightnesspct" || key == L"GetBlankScreen";
        if (brightness || key == L"GetTestPattern" || key == L"GetFreeze") {
            r = Result(0);
            if (wall.recvcards.empty()) {
                value.value = L"0"; // nothing to read: the wall reads as 0
            } else {
                const std::uint64_t card = wall.recvcards.front().recvcardId;
                RouteRead got;
                ReadOutcome outcome;
                late.clear();
                if (brightness) {
                    outcome = ReadThroughFirstCard(
                        wall, false,
                        [&](const SENDER_ROUTE &route, std::uint32_t ch, RouteRead &out) {
                            std::uint16_t v = 0;
                            const bool done =
                                protocol.GetBrightnesspct(route.ip, SenderTarget(route.senderId, ch), card, v);
                            out.number = v;
                            return done;
                        },
                        got);
                    if (outcome == ReadOutcome::Failed)
                        r = RoutesFailure(wall.recvcards.front(), Result(0x2004, kCardModule), &late);
                } else if (key == L"GetTestPattern") {
                    outcome = ReadThroughFirstCard(
                        wall, true,
                        [&](const SENDER_ROUTE &route, std::uint32_t ch, RouteRead &out) {
                            return protocol.GetRecvCardTestPic(route.ip, SenderTarget(route.senderId, ch), card,
                                                               out.number);
                        },
                        got);
                    if (outcome == ReadOutcome::Failed)
                        r = RoutesFailure(wall.recvcards.front(), Result(0x2002, kCardModule), &late);
                } else {
                    outcome = ReadThroughFirstCard(
                        wall, false,
                        [&](const SENDER_ROUTE &route, std::uint32_t ch, RouteRead &out) {
                            LED_IMAGE_FF v;
                            out.last = protocol.GetImageFF(route.ip, route.senderId, ch, v);
                            out.number = v.still;
                            return StatusOf(out.last) == 0;
                        },
                        got);
                    if (outcome == ReadOutcome::Failed) {
                        r = got.last;
                        if (StatusOf(r) == kStatusOutOfTime)
                            RoutesFailure(wall.recvcards.front(), r, &late);
                        value.value = std::to_wstring(got.number); // what was read so far
                    }
                }
                const std::uint32_t number = got.number;
                if (outcome == ReadOutcome::NoRoute)
                    value.value = L"0";
                else if (outcome == ReadOutcome::Read)
                    value.value = std::to_wstring(number);
            }
        }
        (StatusOf(r) == 0 ? ok : failed)++;
        previous = r;
        answer.option.push_back(value);
        OpStatTree read = Child(key.c_str(), L"", r, 0);
        read.reason = LateWords(late);
        summary.subroutine.push_back(std::move(read));
    }
    const TVKRESULT result = Result(Outcome(ok, failed));
    summary.status = result;
    values.push_back(std::move(answer));
    results.push_back(std::move(summary));
    return result;
}

// ---------------------------------------------------------------- writing

TVKRESULT CLEDManager::SetNetworkOption(const LED_WALL_INFO &wall, const std::list<DEVICE_OPTION_VALUE> &items,
                                        std::list<OpStatTree> &results)
{
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    results.clear();
    const std::vector<UnionConnection> connections = CollectUnionConnections(wall);
    std::size_t ok = 0, failed = 0;
    TVKRESULT previous = Result(0);

    // The colour-enable setting gets bit 3 on every connection before a
    // brightness is written; false when it cannot be read or written.
    auto prepareBrightness = [&]() {
        if (wall.recvcards.empty())
            return false;
        const RECVCARD_CONN &first = wall.recvcards.front();
        // Main and backup route at once (see ReadThroughFirstCard); the
        // main route's value when it answered.
        std::vector<const SENDER_ROUTE *> routes;
        for (const SENDER_ROUTE *route : {&first.mainSender, &first.backupSender})
            if (!route->ip.empty())
                routes.push_back(route);
        std::vector<std::uint32_t> enables(routes.size(), 0);
        std::vector<char> reads(routes.size(), 0);
        std::vector<std::function<void()>> jobs;
        for (std::size_t i = 0; i < routes.size(); ++i)
            jobs.push_back([&, i] {
                reads[i] = protocol.GetAdjustColor(routes[i]->ip,
                                                   SenderTarget(routes[i]->senderId, routes[i]->commChannel),
                                                   first.recvcardId, enables[i]);
            });
        RunAtOnce(jobs);
        const auto read = std::find(reads.begin(), reads.end(), 1);
        if (read == reads.end())
            return false;
        const std::uint32_t enable = enables[static_cast<std::size_t>(read - reads.begin())];
        const auto value = static_cast<std::uint8_t>((enable & 0x7u) | 0x8u);
        std::vector<char> set(connections.size(), 0);
        OnEveryConnection(connections, [&](std::size_t i) {
            const UnionConnection &c = connections[i];
            std::uint32_t status = 0;
            set[i] = protocol.SetAdjustColor(c.address, SenderTarget(c.senderId, c.commChannel), kAllRecvcards, value,
                                             &status);
        });
        return std::find(set.begin(), set.end(), 0) == set.end();
    };

    for (const auto &item : items) {
        const std::wstring &key = item.oid;
        OpStatTree record;
        record.action = key;
        record.oid = wall.name;
        record.type = kTypeWall;
        TVKRESULT r = previous;

        if (key == L"CubePower") {
            if (item.value != L"ON" && item.value != L"OFF") {
                r = Result(kStatusMissing); // neither on nor off: nothing is switched
            } else {
                const bool on = item.value == L"ON";
                OpStatTree power = Child(L"CubePower", wall.name, Result(0), kTypeWall);
                // The wall's cards, as the boxes of its main routes list them.
                std::set<std::wstring> boxes;
                for (const auto &card : wall.recvcards)
                    if (!card.mainSender.ip.empty())
                        boxes.insert(card.mainSender.ip);
                std::map<std::wstring, std::wstring> cards; // identifier -> address
                {
                    // The boxes at once, as the wall's other settings.
                    const std::vector<std::wstring> boxList(boxes.begin(), boxes.end());
                    std::vector<LED_WALL_MFCARDS> lists(boxList.size());
                    std::vector<char> listed(boxList.size(), 0);
                    std::vector<std::function<void()>> jobs;
                    for (std::size_t i = 0; i < boxList.size(); ++i)
                        jobs.push_back([&, i] {
                            listed[i] = StatusOf(protocol.GetWallMFCard(boxList[i], wall.number, lists[i])) == 0;
                        });
                    RunAtOnce(jobs);
                    for (std::size_t i = 0; i < boxList.size(); ++i)
                        if (listed[i])
                            for (const auto &c : lists[i].list)
                                cards.emplace(c.mfcardid, c.ip);
                }
                std::uint32_t status = 0;
                if (cards.empty()) {
                    status = 22;
                } else {
                    const int intervalMs = SdkFrame::Get().Settings().switchInterval;
                    // Every card's switches first: their count bounds the
                    // pacing (kMaxPowerSwitches), so a wall announcing more
                    // is refused before anything is switched.
                    std::vector<std::pair<const std::wstring *, std::list<std::uint32_t>>> listedSwitches;
                    std::size_t switchCount = 0;
                    std::size_t done = 0, broken = 0;
                    for (const auto &[cardId, address] : cards) {
                        std::list<std::uint32_t> switches;
                        if (StatusOf(protocol.GetWallSwitch(address, cardId, switches)) != 0) {
                            power.subroutine.push_back(Child(L"GetSwitchConfig", cardId,
                                                             Result(0x3000, kMfCardModule), kTypeLedCell));
                            ++broken;
                            continue;
                        }
                        switchCount += switches.size();
                        listedSwitches.emplace_back(&cardId, std::move(switches));
                    }
                    if (switchCount > kMaxPowerSwitches) {
                        OpStatTree refused = Child(L"GetSwitchConfig", wall.name, Result(kStatusMissing), kTypeWall);
                        refused.reason = L"The wall's multifunction cards announce " + std::to_wstring(switchCount) +
                                         L" power switches, more than the " + std::to_wstring(kMaxPowerSwitches) +
                                         L" one power command switches: nothing was switched.";
                        power.subroutine.push_back(std::move(refused));
                        listedSwitches.clear();
                        done = 0;
                        ++broken;
                    }
                    for (const auto &[cardId, switches] : listedSwitches) {
                        const std::wstring &address = cards.at(*cardId);
                        bool allSet = true;
                        bool firstSwitch = true;
                        std::uint32_t cut = 0; // the card's silence or the request's deadline
                        for (std::uint32_t sw : switches) {
                            if (!firstSwitch)
                                SilenceScope::Pause(intervalMs);
                            firstSwitch = false;
                            const std::uint32_t set =
                                StatusOf(protocol.SetSwitchStatus(address, *cardId, sw, on ? 1 : 0));
                            allSet = set == 0 && allSet;
                            if (set == kStatusSilent || set == kStatusOutOfTime) {
                                // Its other switches would fail at once: no
                                // more pauses for them.
                                cut = set;
                                break;
                            }
                        }
                        if (allSet) {
                            ++done;
                        } else {
                            OpStatTree failed =
                                Child(L"SetSwitchStatus", *cardId, Result(0x3001, kMfCardModule), kTypeWall);
                            if (cut != 0)
                                failed.reason = L"The multifunction card " + *cardId + L" at " + address +
                                                (cut == kStatusSilent ? L" did not answer in time"
                                                                      : L" did not answer all of the request in time") +
                                                L": the rest of its power switches were not switched.";
                            power.subroutine.push_back(std::move(failed));
                            ++broken;
                        }
                    }
                    status = done > 0 && broken == 0 ? 0 : done > 0 ? 1 : 2;
                }
                r = Result(status);
                power.status = r;
                if (status != 0)
                    record.subroutine.push_back(std::move(power));
            }
        } else if (key == L"Brightnesspct" || key == L"BlankScreen") {
            const auto brightness = static_cast<std::uint16_t>(DecimalOf(item.value));
            bool all = prepareBrightness();
            if (all) {
                std::vector<char> done(connections.size(), 0);
                std::vector<std::uint32_t> statuses(connections.size(), 0);
                OnEveryConnection(connections, [&](std::size_t i) {
                    const UnionConnection &c = connections[i];
                    done[i] = protocol.SetBrightnesspct(c.address, SenderTarget(c.senderId, c.commChannel),
                                                        kAllRecvcards, brightness, &statuses[i]);
                });
                for (std::size_t i = 0; i < connections.size(); ++i) {
                    if (!done[i])
                        record.subroutine.push_back(
                            BoxFailure(L"SetBrightnesspct", 0x200C, connections[i].address, statuses[i]));
                    all = done[i] && all;
                }
            } else if (!wall.recvcards.empty() && RoutesSilent(wall.recvcards.front())) {
                // Nothing was sent: the box that keeps the colour setting is silent.
                const RECVCARD_CONN &first = wall.recvcards.front();
                const std::wstring &box = first.mainSender.ip.empty() ? first.backupSender.ip : first.mainSender.ip;
                record.subroutine.push_back(SilentBox(L"SetBrightnesspct", box, L", so no brightness was sent."));
            } else if (std::vector<std::wstring> late;
                       !wall.recvcards.empty() &&
                       RoutesFailure(wall.recvcards.front(), Result(0), &late) == Result(kStatusOutOfTime)) {
                // Nothing was sent: the request's time ran out on the box
                // that keeps the colour setting.
                for (const std::wstring &box : late)
                    record.subroutine.push_back(LateBox(L"SetBrightnesspct", box, L", so no brightness was sent."));
            } else {
                // Nothing was sent: the cards' colour setting comes first.
                record.subroutine.push_back(CardRefusal(
                    L"SetBrightnesspct", 0x200C,
                    L"The colour setting of the receiving cards could not be read or written through the sending "
                    L"box, so no brightness was sent."));
            }
            r = Result(all ? 0 : 2);
        } else if (key == L"TestPattern") {
            const auto pattern = static_cast<std::uint32_t>(DecimalOf(item.value));
            bool all = true;
            std::vector<char> done(connections.size(), 0);
            std::vector<std::uint32_t> statuses(connections.size(), 0);
            OnEveryConnection(connections, [&](std::size_t i) {
                const UnionConnection &c = connections[i];
                done[i] = protocol.SetRecvCardTestPic(c.address, SenderTarget(c.senderId, c.commChannel),
                                                      kAllRecvcards, pattern, &statuses[i]) ||
                          protocol.SetRecvCardTestPic(c.address, SenderTarget(c.senderId, OtherChannel(c.commChannel)),
                                                      kAllRecvcards, pattern, &statuses[i]);
            });
            for (std::size_t i = 0; i < connections.size(); ++i) {
                if (!done[i])
                    record.subroutine.push_back(
                        BoxFailure(L"SetTestPattern", 0x200A, connections[i].address, statuses[i]));
                all = done[i] && all;
            }
            r = Result(all ? 0 : 2);
        } else if (key == L"SetFreeze") {
            LED_IMAGE_FF freeze;
            freeze.still = static_cast<std::uint8_t>(DecimalOf(item.value));
            // Every connection's answer counts: a box that did not freeze
            // leaves the wall half frozen, whichever box came last.
            std::size_t frozen = 0;
            TVKRESULT firstFailure = Result(0);
            std::vector<TVKRESULT> answers(connections.size(), Result(0));
            OnEveryConnection(connections, [&](std::size_t i) {
                const UnionConnection &c = connections[i];
                answers[i] = protocol.SetImageFF(c.address, c.senderId, c.commChannel, freeze);
            });
            for (std::size_t i = 0; i < answers.size(); ++i) {
                const TVKRESULT one = answers[i];
                if (StatusOf(one) == 0)
                    ++frozen;
                else if (StatusOf(firstFailure) == 0)
                    firstFailure = one;
                // A box that did not answer is named, as in the other settings.
                if (one == Result(kStatusSilent))
                    record.subroutine.push_back(SilentBox(L"SetFreeze", connections[i].address));
                else if (one == Result(kStatusOutOfTime))
                    record.subroutine.push_back(LateBox(L"SetFreeze", connections[i].address));
            }
            if (connections.empty())
                r = Result(kStatusMissing); // no box reaches the wall: nothing froze
            else if (frozen == connections.size())
                r = Result(0);
            else
                r = frozen > 0 ? Result(1) : firstFailure;
            // The frozen boxes show one picture only once they are started in
            // step: a refused start leaves the freeze undone to the eye.
            if (frozen > 0) {
                const TVKRESULT synced =
                    protocol.StartSync(connections.front().address, connections.front().senderId);
                if (StatusOf(synced) != 0 && StatusOf(r) == 0)
                    r = synced;
                if (synced == Result(kStatusSilent))
                    record.subroutine.push_back(SilentBox(L"StartSync", connections.front().address));
                else if (synced == Result(kStatusOutOfTime))
                    record.subroutine.push_back(LateBox(L"StartSync", connections.front().address));
            }
        } else {
            r = Result(kStatusMissing); // a key no box has: nothing is set
        }
        record.status = r;
        (StatusOf(r) == 0 ? ok : failed)++;
        previous = r;
        results.push_back(std::move(record));
    }
    return Result(Outcome(ok, failed));
}

} // namespace ledsdk
