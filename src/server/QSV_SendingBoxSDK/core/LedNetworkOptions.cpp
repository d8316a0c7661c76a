// The LED manager's options of an LED wall driven over the network (a
// sender union): brightness, blank screen, test pattern and freeze read
// through the wall's first receiving card and written to every connection,
// and the wall's power switched through its multifunction cards (see
// LedManager.h).
#include "LedManager.h"
#include "LedManager_p.h"

#include "SdkFrame.h"

#include <chrono>
#include <map>
#include <set>
#include <thread>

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

// A read through the first card: main route on its channel and the other,
// then the backup route likewise. `exists` judges whether a route is there.
enum class ReadOutcome { NoRoute, Read, Failed };
ReadOutcome ReadThroughFirstCard(const LED_WALL_INFO &wall, bool byAddress,
                                 const std::function<bool(const SENDER_ROUTE &, std::uint32_t)> &read)
{
    const RECVCARD_CONN &card = wall.recvcards.front();
    auto exists = [byAddress](const SENDER_ROUTE &r) { return byAddress ? !r.ip.empty() : !r.senderId.empty(); };
    if (!exists(card.mainSender))
        return ReadOutcome::NoRoute;
    for (const SENDER_ROUTE *route : {&card.mainSender, &card.backupSender}) {
        if (!exists(*route))
            break;
        if (read(*route, route->commChannel) || read(*route, OtherChannel(route->commChannel)))
            return ReadOutcome::Read;
    }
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

// A card setting a box did not take: its silence, else the card's code with
// what the box answered.
OpStatTree BoxFailure(const wchar_t *command, std::uint32_t code, const std::wstring &address, std::uint32_t status)
{
    if (status == 0 && CLEDProtocol::GetInstance().IsSilent(address))
        return SilentBox(command, address);
    return CardRefusal(command, code, BoxWords(address, status));
}

// Whether every sending box of the card's routes is silent: a read through
// it failed for that reason.
bool RoutesSilent(const RECVCARD_CONN &card)
{
    bool any = false;
    for (const SENDER_ROUTE *route : {&card.mainSender, &card.backupSender}) {
        if (route->ip.empty())
            continue;
        if (!CLEDProtocol::GetInstance().IsSilent(route->ip))
            return false;
        any = true;
    }
    return any;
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
        const bool brightness = key == L"GetBrightnesspct" || key == L"GetBlankScreen";
        if (brightness || key == L"GetTestPattern" || key == L"GetFreeze") {
            r = Result(0);
            if (wall.recvcards.empty()) {
                value.value = L"0"; // nothing to read: the wall reads as 0
            } else {
                const std::uint64_t card = wall.recvcards.front().recvcardId;
                std::uint32_t number = 0;
                ReadOutcome outcome;
                if (brightness) {
                    outcome = ReadThroughFirstCard(wall, false, [&](const SENDER_ROUTE &route, std::uint32_t ch) {
                        std::uint16_t v = 0;
                        const bool done =
                            protocol.GetBrightnesspct(route.ip, SenderTarget(route.senderId, ch), card, v);
                        number = v;
                        return done;
                    });
                    if (outcome == ReadOutcome::Failed)
                        r = RoutesSilent(wall.recvcards.front()) ? Result(kStatusSilent) : Result(0x2004, kCardModule);
                } else if (key == L"GetTestPattern") {
                    outcome = ReadThroughFirstCard(wall, true, [&](const SENDER_ROUTE &route, std::uint32_t ch) {
                        return protocol.GetRecvCardTestPic(route.ip, SenderTarget(route.senderId, ch), card, number);
                    });
                    if (outcome == ReadOutcome::Failed)
                        r = RoutesSilent(wall.recvcards.front()) ? Result(kStatusSilent) : Result(0x2002, kCardModule);
                } else {
                    TVKRESULT last = Result(0);
                    outcome = ReadThroughFirstCard(wall, false, [&](const SENDER_ROUTE &route, std::uint32_t ch) {
                        LED_IMAGE_FF v;
                        last = protocol.GetImageFF(route.ip, route.senderId, ch, v);
                        number = v.still;
                        return StatusOf(last) == 0;
                    });
                    if (outcome == ReadOutcome::Failed) {
                        r = last;
                        value.value = std::to_wstring(number); // what was read so far
                    }
                }
                if (outcome == ReadOutcome::NoRoute)
                    value.value = L"0";
                else if (outcome == ReadOutcome::Read)
                    value.value = std::to_wstring(number);
            }
        }
        (StatusOf(r) == 0 ? ok : failed)++;
        previous = r;
        answer.option.push_back(value);
        summary.subroutine.push_back(Child(key.c_str(), L"", r, 0));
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
        std::uint32_t enable = 0;
        bool read = false;
        for (const SENDER_ROUTE *route : {&first.mainSender, &first.backupSender}) {
            if (route->ip.empty())
                continue;
            if (protocol.GetAdjustColor(route->ip, SenderTarget(route->senderId, route->commChannel),
                                        first.recvcardId, enable)) {
                read = true;
                break;
            }
        }
        if (!read)
            return false;
        const auto value = static_cast<std::uint8_t>((enable & 0x7u) | 0x8u);
        bool all = true;
        for (const auto &c : connections) {
            std::uint32_t status = 0;
            all = protocol.SetAdjustColor(c.address, SenderTarget(c.senderId, c.commChannel), kAllRecvcards, value,
                                          &status) &&
                  all;
        }
        return all;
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
                for (const auto &box : boxes) {
                    LED_WALL_MFCARDS list;
                    if (StatusOf(protocol.GetWallMFCard(box, wall.number, list)) == 0)
                        for (const auto &c : list.list)
                            cards.emplace(c.mfcardid, c.ip);
                }
                std::uint32_t status = 0;
                if (cards.empty()) {
                    status = 22;
                } else {
                    const int intervalMs = SdkFrame::Get().Settings().switchInterval;
                    std::size_t done = 0, broken = 0;
                    for (const auto &[cardId, address] : cards) {
                        std::list<std::uint32_t> switches;
                        if (StatusOf(protocol.GetWallSwitch(address, cardId, switches)) != 0) {
                            power.subroutine.push_back(Child(L"GetSwitchConfig", cardId,
                                                             Result(0x3000, kMfCardModule), kTypeLedCell));
                            ++broken;
                            continue;
                        }
                        bool allSet = true;
                        bool firstSwitch = true;
                        for (std::uint32_t sw : switches) {
                            if (!firstSwitch && intervalMs > 0)
                                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
                            firstSwitch = false;
                            allSet = StatusOf(protocol.SetSwitchStatus(address, cardId, sw, on ? 1 : 0)) == 0 && allSet;
                        }
                        if (allSet) {
                            ++done;
                        } else {
                            power.subroutine.push_back(
                                Child(L"SetSwitchStatus", cardId, Result(0x3001, kMfCardModule), kTypeWall));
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
                for (const auto &c : connections) {
                    std::uint32_t status = 0;
                    const bool done = protocol.SetBrightnesspct(c.address, SenderTarget(c.senderId, c.commChannel),
                                                                kAllRecvcards, brightness, &status);
                    if (!done)
                        record.subroutine.push_back(BoxFailure(L"SetBrightnesspct", 0x200C, c.address, status));
                    all = done && all;
                }
            } else if (!wall.recvcards.empty() && RoutesSilent(wall.recvcards.front())) {
                // Nothing was sent: the box that keeps the colour setting is silent.
                const RECVCARD_CONN &first = wall.recvcards.front();
                const std::wstring &box = first.mainSender.ip.empty() ? first.backupSender.ip : first.mainSender.ip;
                record.subroutine.push_back(SilentBox(L"SetBrightnesspct", box, L", so no brightness was sent."));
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
            for (const auto &c : connections) {
                std::uint32_t status = 0;
                bool done = protocol.SetRecvCardTestPic(c.address, SenderTarget(c.senderId, c.commChannel),
                                                        kAllRecvcards, pattern, &status);
                if (!done)
                    done = protocol.SetRecvCardTestPic(c.address, SenderTarget(c.senderId, OtherChannel(c.commChannel)),
                                                       kAllRecvcards, pattern, &status);
                if (!done)
                    record.subroutine.push_back(BoxFailure(L"SetTestPattern", 0x200A, c.address, status));
                all = done && all;
            }
            r = Result(all ? 0 : 2);
        } else if (key == L"SetFreeze") {
            LED_IMAGE_FF freeze;
            freeze.still = static_cast<std::uint8_t>(DecimalOf(item.value));
            // Every connection's answer counts: a box that did not freeze
            // leaves the wall half frozen, whichever box came last.
            std::size_t frozen = 0;
            TVKRESULT firstFailure = Result(0);
            for (const auto &c : connections) {
                const TVKRESULT one = protocol.SetImageFF(c.address, c.senderId, c.commChannel, freeze);
                if (StatusOf(one) == 0)
                    ++frozen;
                else if (StatusOf(firstFailure) == 0)
                    firstFailure = one;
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
