// The LED manager's receiving-card options: which command each option key
// runs through which sending box and channel, the statuses of failures
// (module 0xA0003), and the records of one card, several cards and the
// multi-card steps (see LedManager.h).
#include "LedManager.h"
#include "LedManager_p.h"

#include <iterator>

namespace ledsdk {

using namespace mgr;

namespace {

// Puts a card status under the card module. Failures built with plain `Result(1)` or
// `Result(kStatusMissing)` elsewhere here do not name that module, so the two kinds can be told
// apart.
TVKRESULT CardFailure(std::uint32_t status) { return Result(status, kCardModule); }

// A bool command through one route, repeated once on the other channel.
bool OnEitherChannel(const SENDER_ROUTE &route, const std::function<bool(const LED_SENDER_MODE &)> &send)
{
    // The route's own channel goes first and a success ends the call, so the other channel is used
    // only after a refusal. `send` can therefore run twice and must be repeatable; what it
    // captures by reference may already have been touched by the failed first run.
    if (send(SenderTarget(route.senderId, route.commChannel)))
        return true;
    return send(SenderTarget(route.senderId, OtherChannel(route.commChannel)));
}

// Names a card by its place in the layout: row 2, column 5 gives "2-5".
std::wstring Location(const RECVCARD_CONN &card)
{
    return std::to_wstring(card.row) + L"-" + std::to_wstring(card.col);
}

// Accepted ranges of the scan parameters that have one.
bool ScanInRange(const LED_SCAN_PARAM &v)
{
    // Each entry pairs a pointer to a member with its bounds, so one loop can check different
    // fields. A new limit needs only a new row in the table; fields that are not listed pass
    // unchecked.
    struct Range {
        std::uint16_t LED_SCAN_PARAM::*field;
        std::uint16_t low, high;
    };
    static constexpr Range kRanges[] = {
        {&LED_SCAN_PARAM::clkFreqDivCtrl, 0, 47}, {&LED_SCAN_PARAM::scanLines, 1, 16},
        {&LED_SCAN_PARAM::grayLevel, 12, 16},     {&LED_SCAN_PARAM::lumiMode, 0, 2},
        {&LED_SCAN_PARAM::ledComWidth, 1, 128},   {&LED_SCAN_PARAM::ledVerComNum, 1, 20},
        {&LED_SCAN_PARAM::scanMode, 0, 1},        {&LED_SCAN_PARAM::priority, 0, 1},
    };
    // Both bounds are inclusive: scanLines 16 passes while 0 and 17 are refused, and grayLevel 11
    // is refused because its range starts at 12. The first field out of range settles the answer.
    for (const auto &r : kRanges)
        if (v.*r.field < r.low || v.*r.field > r.high)
            return false;
    return true;
}

// The address of a route's sending box in the export's address map (by
// identifier, letter case ignored); empty when it has none.
std::wstring RouteAddress(const AddressMap &addresses, const SENDER_ROUTE &route)
{
    // The pairs run from address to identifier, the reverse of what is asked, so this walks them
    // in order and returns the address of the first identifier that matches.
    for (const auto &[address, id] : addresses)
        if (TextEqualsNoCase(id, route.senderId))
            return address;
    return {};
}

// The failure record shared by the multi-card steps. Its position is the fixed "00-00" and its
// status is 1 whatever the cause, so the record tells which command failed but not which card or
// why.
OpStatTree MultiFailure(const wchar_t *command)
{
    OpStatTree r;
    r.action = command;
    r.oid = L"00-00";
    r.type = kTypeLedCell;
    r.status = Result(1);
    return r;
}

} // namespace

// ---------------------------------------------------------------- reading one key

TVKRESULT CLEDManager::GetRecvcardValue(const std::wstring &address, const SENDER_ROUTE &route, std::uint64_t card,
                                        const DEVICE_OPTION_VALUE &item, const std::list<DEVICE_OPTION_VALUE> &params,
                                        DEVICE_OPTION_VALUE &answer, OpStatTree &record)
{
    // Each branch below reads into a local and turns it into text only when the read succeeded, so
    // a failed key leaves with an empty value. `record.oid` is not set here; a caller that needs
    // the card's position fills it in, as GetRecvcardOptionItem does.
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    const std::wstring &key = item.oid;
    answer.oid = key;
    // Cleared before any branch runs, so an answer object that is passed in again cannot carry an
    // earlier value out through a failure.
    answer.value.clear();
    std::wstring value;
    TVKRESULT r = Result(0);
    // Runs the read on the route's channel, then the other; `failed` is the
    // key's status when both fail.
    auto read = [&](std::uint32_t failed, const std::function<bool(const LED_SENDER_MODE &)> &send) {
        // `r` starts at 0 and is replaced only when both channels refuse. With GetClip, a refusal
        // on one channel and a success on the other leaves 0 and yields a value; two refusals give
        // 0x2003 and an empty value.
        if (!OnEitherChannel(route, send))
            r = CardFailure(failed);
        return StatusOf(r) == 0;
    };

    // These two reads need a second input, the mode or the table number, which travels as another
    // entry of `params`. The protocol calls take no card number, so the read is addressed by
    // sending box and channel alone.
    if (key == L"GetColorTemp" || key == L"GetRecvcardGamma") {
        const bool temp = key == L"GetColorTemp";
        const DEVICE_OPTION_VALUE *extra = FindParamExact(params, temp ? L"SetColorTempMode" : L"SetRecvcardGammaCur");
        // Without the extra entry, or with an empty one, nothing is sent, and the status differs
        // from the 0x2001 or 0x2005 that a refused read would give.
        if (!extra || extra->value.empty()) {
            r = Result(kStatusMissing);
        } else if (temp) {
            LED_COLOR_TEMP v;
            const auto mode = static_cast<std::uint16_t>(DecimalOf(extra->value));
            if (read(0x2001, [&](const LED_SENDER_MODE &s) { return protocol.GetColorTemp(address, s, mode, v); }))
                value = DataDocument(v);
        } else {
            LED_GAMMA v;
            const auto table = static_cast<std::uint32_t>(DecimalOf(extra->value));
            if (read(0x2005, [&](const LED_SENDER_MODE &s) { return protocol.GetGamma(address, s, table, v); }))
                value = DataDocument(v);
        }
    } else if (key == L"GetRecvcardTestPic") {
        std::uint32_t v = 0;
        if (read(0x2002, [&](const LED_SENDER_MODE &s) { return protocol.GetRecvCardTestPic(address, s, card, v); }))
            value = std::to_wstring(v);
    } else if (key == L"GetRecvcardAllTestPic") {
        // The call fills both `first` and `types`, but only the list of types goes into the
        // document.
        std::uint32_t first = 0;
        std::list<std::uint32_t> types;
        if (read(0x2002, [&](const LED_SENDER_MODE &s) {
                return protocol.GetRecvCardAllTestPic(address, s, card, first, types);
            }))
            value = WriteDocument(L"data", [&](Node &n) { WriteValueList(n, {types.begin(), types.end()}); });
    } else if (key == L"GetClip") {
        LED_AREA v;
        if (read(0x2003, [&](const LED_SENDER_MODE &s) { return protocol.GetRecvCardClip(address, s, card, v); }))
            value = DataDocument(v);
    } else if (key == L"GetBrightnesspct") {
        std::uint16_t v = 0;
        if (read(0x2004, [&](const LED_SENDER_MODE &s) { return protocol.GetBrightnesspct(address, s, card, v); }))
            value = WriteDocument(L"data", [&](Node &n) { WriteU16(n, L"brightW", v); });
    } else if (key == L"GetColorEnable") {
        std::uint32_t v = 0;
        if (read(0x2000, [&](const LED_SENDER_MODE &s) { return protocol.GetAdjustColor(address, s, card, v); }))
            value = WriteDocument(L"data", [&](Node &n) { WriteU32(n, L"enable", v); });
    } else if (key == L"GetScan") {
        LED_SCAN_PARAM v;
        if (read(0x2006, [&](const LED_SENDER_MODE &s) { return protocol.GetScan(address, s, card, v); }))
            value = DataDocument(v);
    } else if (key == L"GetChannelStatus") {
        std::uint32_t first = 0;
        std::list<LED_CHANNEL_STATUS> channels;
        if (read(0x2007, [&](const LED_SENDER_MODE &s) {
                return protocol.GetChannelStatus(address, s, card, first, channels);
            }))
            value = WriteDocument(L"data", [&](Node &n) { WriteChannelList(n, channels); });
    } else if (key == L"GetRecvcardVersion") {
        LED_DEVICE_VERSION v;
        if (read(0x2008, [&](const LED_SENDER_MODE &s) { return protocol.GetRecvcardVersion(address, s, card, v); }))
            value = WriteDocument(L"data", [&](Node &n) {
                n.write_string(L"type", v.type);
                n.write_string(L"pcb", v.pcb);
                n.write_string(L"pcba", v.pcba);
                n.write_string(L"fpga", v.fpga);
            });
    } else if (key == L"GetRecvcardInfo") {
        LED_RECVCARD_INFO v;
        if (read(0x2015, [&](const LED_SENDER_MODE &s) { return protocol.GetRecvcardInfo(address, s, card, v); }))
            value = DataDocument(v);
    } else if (key == L"GetPresavedImage") {
        // The value is one byte wide; `std::to_wstring` promotes it to an integer, so 3 becomes
        // the text "3" and not a character with code 3.
        std::uint8_t v = 0;
        if (read(0x2011, [&](const LED_SENDER_MODE &s) { return protocol.GetSavePic(address, s, card, v); }))
            value = std::to_wstring(v);
    }
    // A key that matches no branch arrives here with status 0 and an empty value. This matters to
    // GetMultiRecvcardOption, which passes its items as the parameters too: an entry such as
    // SetColorTempMode, present only to serve GetColorTemp, does not count as a failure there.
    answer.value = value;
    record.action = key;
    record.type = kTypeCube;
    record.status = r;
    return r;
}

// ---------------------------------------------------------------- writing one key

TVKRESULT CLEDManager::SetRecvcardValue(const std::wstring &address, const SENDER_ROUTE &route, std::uint64_t card,
                                        const DEVICE_OPTION_VALUE &item, OpStatTree &record)
{
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    const std::wstring &key = item.oid;
    // The record is filled in before the command runs, and only its status is added at the end.
    // The position is the fixed "0-0", since this method receives the card's number but not its
    // row and column. Children left from an earlier use are dropped.
    record.action = key;
    record.oid = L"0-0";
    record.type = kTypeCube;
    record.subroutine.clear();
    auto readData = [&item](const std::function<void(Node &)> &fn) { ReadDocument(item.value, fn); };
    TVKRESULT r = Result(0);
    // The counterpart of `read` above, without a return value, because a write has no answer to
    // convert afterwards.
    auto write = [&](std::uint32_t failed, const std::function<bool(const LED_SENDER_MODE &)> &send) {
        if (!OnEitherChannel(route, send))
            r = CardFailure(failed);
    };
    std::uint32_t status = 0;

    if (key == L"SetRecvcardTestPic") {
        const auto picture = static_cast<std::uint32_t>(DecimalOf(item.value));
        write(0x200A, [&](const LED_SENDER_MODE &s) {
            return protocol.SetRecvCardTestPic(address, s, card, picture, &status);
        });
    } else if (key == L"SetColorTemp") {
        // Color temperature is written per sending box and channel: the call takes no card number,
        // so the setting is not limited to `card`.
        LED_COLOR_TEMP v;
        readData([&](Node &n) { Read(n, v); });
        write(0x2009, [&](const LED_SENDER_MODE &s) { return protocol.SetColorTemp(address, s, v, &status); });
    } else if (key == L"Brightnesspct") {
        std::uint16_t v = 0;
        readData([&](Node &n) { n.read_ushort(L"brightW", v); });
        write(0x200C, [&](const LED_SENDER_MODE &s) { return protocol.SetBrightnesspct(address, s, card, v, &status); });
    } else if (key == L"SetClip") {
        LED_AREA v;
        readData([&](Node &n) { Read(n, v); });
        write(0x200B, [&](const LED_SENDER_MODE &s) { return protocol.SetRecvCardClip(address, s, card, v, &status); });
    } else if (key == L"SetScan") {
        LED_SCAN_PARAM v;
        readData([&](Node &n) { Read(n, v); });
        // The check runs before any channel is tried. Its own status 0x2013 separates settings
        // refused here from 0x200E, which means that both channels refused the command.
        if (!ScanInRange(v))
            r = CardFailure(0x2013); // nothing is sent
        else
            write(0x200E, [&](const LED_SENDER_MODE &s) { return protocol.SetScan(address, s, card, v, &status); });
    } else if (key == L"SetPresavedImage") {
        const auto picture = static_cast<std::uint8_t>(DecimalOf(item.value));
        write(0x200F, [&](const LED_SENDER_MODE &s) { return protocol.SetSavePic(address, s, card, picture, &status); });
    } else if (key == L"ShowPreSavedImage") {
        write(0x2010, [&](const LED_SENDER_MODE &s) { return protocol.ShowSavePic(address, s, card, &status); });
    } else if (key == L"ShowNormal") {
        // `protocol.ShowNormal` returns a full result and not a bool, so it bypasses `write`, and
        // whatever WithChannelRetry returns becomes the key's status unchanged. It also addresses
        // the sending box only; `card` plays no part.
        r = WithChannelRetry(route.commChannel, [&](std::uint32_t channel) {
            return protocol.ShowNormal(address, SenderTarget(route.senderId, channel));
        });
    } else if (key == L"SetColorEnable") {
        std::uint32_t enable = 0;
        readData([&](Node &n) { n.read_uint(L"enable", enable); });
        write(0x2012, [&](const LED_SENDER_MODE &s) {
            return protocol.SetAdjustColor(address, s, card, static_cast<std::uint8_t>(enable), &status);
        });
    } else if (key == L"SetRecvcardDefault") {
        // Both channels in every case; it fails only when both refuse.
        const bool first =
            protocol.SetRecvcardDefault(address, SenderTarget(route.senderId, route.commChannel), card, &status);
        // Stored in its own variable so that the second call is made even after the first
        // succeeded. Joining both calls with `||` would skip the other channel.
        const bool second = protocol.SetRecvcardDefault(
            address, SenderTarget(route.senderId, OtherChannel(route.commChannel)), card, &status);
        if (!first && !second)
            r = CardFailure(0x2014);
    }
    record.status = r;
    return r;
}

// ---------------------------------------------------------------- one card, several cards

TVKRESULT CLEDManager::GetRecvcardOptionItem(const RECVCARD_CONN &card, const DEVICE_OPTION_VALUE &item,
                                             const std::list<DEVICE_OPTION_VALUE> &params,
                                             std::list<DEVICE_OPTION_VALUE> &answers, OpStatTree &parent)
{
    DEVICE_OPTION_VALUE answer;
    OpStatTree record;
    TVKRESULT r;
    // The main sending box is chosen whenever it has an address, the backup only when the main one
    // has none. The choice is made once: a read that fails through the main box is not repeated
    // through the backup, only on the box's other channel.
    const SENDER_ROUTE *route = !card.mainSender.ip.empty()     ? &card.mainSender
                                : !card.backupSender.ip.empty() ? &card.backupSender
                                                                : nullptr;
    if (route) {
        r = GetRecvcardValue(route->ip, *route, card.recvcardId, item, params, answer, record);
    } else {
        // A card that no sending box reaches: the item fails, with a record naming the card.
        answer.oid = item.oid;
        record.action = item.oid;
        record.type = kTypeCube;
        r = Result(1);
        record.status = r;
    }
    // Set after both branches, because neither of them gives the record a position. The record and
    // the answer are appended for failures as well, so each call adds exactly one of each and the
    // two lists stay in step.
    record.oid = Location(card);
    parent.subroutine.push_back(std::move(record));
    answers.push_back(std::move(answer));
    return r;
}

// Reads every item from every card. A card counts as failed as soon as one item fails, yet the
// items that succeeded are still returned. The records filled along the way are local and are not
// passed on.
TVKRESULT CLEDManager::GetMultiRecvcardOption(const std::list<RECVCARD_TARGET> &cards,
                                              const std::list<DEVICE_OPTION_VALUE> &items,
                                              std::list<RECVCARD_OPTIONS> &answers)
{
    std::size_t cardsOk = 0, cardsFailed = 0;
    for (const auto &card : cards) {
        RECVCARD_OPTIONS answer;
        answer.recvcardid = card.recvcardid;
        bool failed = false;
        // A null route stands for a card without senders. The `route &&` test below then fails
        // each item without dereferencing it.
        const SENDER_ROUTE *route = card.senders.empty() ? nullptr : &card.senders.front();
        for (const auto &item : items) {
            DEVICE_OPTION_VALUE value;
            OpStatTree record;
            bool ok = route && StatusOf(GetRecvcardValue(route->ip, *route, card.recvcardid, item, items, value,
                                                         record)) == 0;
            // With routes A, B and C, an item that fails on A is repeated on C; B is not tried.
            // The comparison with the last route stops a repeat once C is already in use, so a
            // later item that fails on C simply fails.
            if (!ok && card.senders.size() > 1 && route != &card.senders.back()) {
                // The last route takes over, for this item and the card's later ones.
                route = &card.senders.back();
                if (!route->ip.empty()) {
                    // Drops what the failed attempt left in the answer before the second route
                    // fills it.
                    value = {};
                    ok = StatusOf(GetRecvcardValue(route->ip, *route, card.recvcardid, item, items, value, record)) ==
                         0;
                }
            }
            // A failed item is left out of the answer, so callers must match answers by `oid` and
            // not by position in `items`.
            if (ok)
                answer.items.push_back(std::move(value));
            else
                failed = true;
        }
        (failed ? cardsFailed : cardsOk)++;
        // Added even when items failed, so the answers hold one entry per requested card, in the
        // same order.
        answers.push_back(std::move(answer));
    }
    return Result(Outcome(cardsOk, cardsFailed));
}

// Writes all items to one card. A failing item does not stop the ones after it, and the card's
// status is formed from the counts of successes and failures.
TVKRESULT CLEDManager::SetRecvcardCardOptions(const RECVCARD_TARGET &card, const std::list<DEVICE_OPTION_VALUE> &items,
                                              OpStatTree &cardRecord)
{
    std::size_t ok = 0, failed = 0;
    for (const auto &item : items) {
        // For the all-cards number, a success on one route says nothing about cards behind
        // another, so the loop does not stop at the first success. Two items over three routes
        // make six attempts, six records and six counts.
        if (card.recvcardid == kAllRecvcards) {
            // Every card behind every route: each attempt is recorded.
            for (const auto &route : card.senders) {
                OpStatTree record;
                const bool done = StatusOf(SetRecvcardValue(route.ip, route, card.recvcardid, item, record)) == 0;
                (done ? ok : failed)++;
                cardRecord.subroutine.push_back(std::move(record));
            }
            continue;
        }
        // A single card needs only one working route, so the routes are tried in order until one
        // succeeds. Success adds no record; if all fail, only the last route's record is kept and
        // the item counts as one failure.
        OpStatTree last;
        bool done = false;
        for (const auto &route : card.senders) {
            last = {};
            if (StatusOf(SetRecvcardValue(route.ip, route, card.recvcardid, item, last)) == 0) {
                done = true;
                break;
            }
        }
        if (done) {
            ++ok;
        } else {
            // With no routes the loop never ran and `last` is still blank, so it is filled here to
            // let the record name the item that failed.
            if (card.senders.empty()) {
                last.action = item.oid;
                last.type = kTypeCube;
                last.status = Result(1);
            }
            cardRecord.subroutine.push_back(std::move(last));
            ++failed;
        }
    }
    cardRecord.type = kTypeCube;
    cardRecord.status = Result(Outcome(ok, failed));
    return cardRecord.status;
}

TVKRESULT CLEDManager::SetRecvcardOption(const std::list<RECVCARD_TARGET> &cards,
                                         const std::list<RECVCARD_OPTIONS> &entries, std::list<OpStatTree> &records)
{
    OpStatTree summary;
    summary.type = kTypeCube;
    std::size_t ok = 0, failed = 0;
    for (const auto &entry : entries) {
        OpStatTree cardRecord;
        // Matches by card number and takes the first hit. Two entries for the same card are
        // carried out one after the other, and each is counted.
        auto card = std::find_if(cards.begin(), cards.end(),
                                 [&](const RECVCARD_TARGET &c) { return c.recvcardid == entry.recvcardid; });
        TVKRESULT r;
        if (card == cards.end()) {
            // An entry for a card the list does not hold fails, named by its number.
            cardRecord.oid = std::to_wstring(entry.recvcardid);
            cardRecord.type = kTypeCube;
            cardRecord.status = r = Result(1);
        } else {
            r = SetRecvcardCardOptions(*card, entry.items, cardRecord);
        }
        (StatusOf(r) == 0 ? ok : failed)++;
        summary.subroutine.push_back(std::move(cardRecord));
    }
    summary.status = Result(Outcome(ok, failed));
    // Copied, not moved, because `summary.status` is still read for the return value. One summary
    // is added per call, with one child per entry in the order of `entries`.
    records.push_back(summary);
    return summary.status;
}

// ---------------------------------------------------------------- multi-card steps

void CLEDManager::SetCardTestPic(const RECVCARD_TARGET &card, const AddressMap &addresses,
                                 std::list<RECVCARD_VALUE<LED_REPLY>> &values, std::list<OpStatTree> &failures,
                                 bool &allSucceeded)
{
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    std::uint32_t status = 0;
    bool ok = false;
    auto viaRoute = [&](const SENDER_ROUTE &route) {
        // The address comes from the map through the box's identifier; `route.ip`, which the
        // option methods use, is not consulted here.
        const std::wstring address = RouteAddress(addresses, route);
        return OnEitherChannel(route, [&](const LED_SENDER_MODE &s) {
            return protocol.SetRecvCardTestPic(address, s, card.recvcardid, card.picture, &status);
        });
    };
    if (!card.senders.empty())
        ok = viaRoute(card.senders.front());
    // The fallback is the second route, and a third is never tried. This differs from
    // GetMultiRecvcardOption, which falls back to the last one. With both channels on each route,
    // a card gets at most four attempts.
    if (!ok && card.senders.size() >= 2)
        ok = viaRoute(*std::next(card.senders.begin()));
    if (ok) {
        values.push_back({card.recvcardid, LED_REPLY{status, {}}});
    } else {
        failures.push_back(MultiFailure(L"GetRecvcardTestPic"));
        allSucceeded = false;
    }
}

void CLEDManager::GetCardTestPic(const std::wstring &address, const LED_SENDER_MODE &box, const RECVCARD_TARGET &card,
                                 std::list<RECVCARD_VALUE<std::uint32_t>> &values, std::list<OpStatTree> &failures,
                                 bool &allSucceeded)
{
    std::uint32_t picture = 0;
    // The caller has already chosen the address, box and channel, so this is a single attempt with
    // no second channel or route. The other two Get steps below work the same way.
    if (CLEDProtocol::GetInstance().GetRecvCardTestPic(address, box, card.recvcardid, picture)) {
        values.push_back({card.recvcardid, picture});
    } else {
        failures.push_back(MultiFailure(L"GetRecvcardTestPic"));
        allSucceeded = false;
    }
}

void CLEDManager::GetCardAllTestPic(const std::wstring &address, const LED_SENDER_MODE &box,
                                    const RECVCARD_TARGET &card,
                                    std::list<RECVCARD_VALUE<std::list<std::uint32_t>>> &values,
                                    std::list<OpStatTree> &failures, bool &allSucceeded)
{
    std::uint32_t first = 0;
    std::list<std::uint32_t> types;
    if (CLEDProtocol::GetInstance().GetRecvCardAllTestPic(address, box, card.recvcardid, first, types)) {
        values.push_back({card.recvcardid, std::move(types)});
    } else {
        failures.push_back(MultiFailure(L"GetRecvcardAllTestPic"));
        allSucceeded = false;
    }
}

void CLEDManager::SetCardClip(const RECVCARD_TARGET &card, const AddressMap &addresses,
                              std::list<RECVCARD_VALUE<LED_REPLY>> &values, std::list<OpStatTree> &failures,
                              bool &allSucceeded)
{
    CLEDProtocol &protocol = CLEDProtocol::GetInstance();
    std::uint32_t status = 0;
    bool ok = false;
    // First route, then the second; no channel retry here.
    std::size_t tried = 0;
    for (const auto &route : card.senders) {
        // `tried` is compared before it is raised: it reads 0 and 1 for the first two routes and 2
        // for the third, which ends the loop. A success on the first route ends it at the next
        // pass through `ok`.
        if (tried++ == 2 || ok)
            break;
        ok = protocol.SetRecvCardClip(RouteAddress(addresses, route), SenderTarget(route.senderId, route.commChannel),
                                      card.recvcardid, card.clip, &status);
    }
    if (ok) {
        values.push_back({card.recvcardid, LED_REPLY{status, {}}});
    } else {
        failures.push_back(MultiFailure(L"SetClip"));
        allSucceeded = false;
    }
}

void CLEDManager::GetCardClip(const std::wstring &address, const LED_SENDER_MODE &box, const RECVCARD_TARGET &card,
                              std::list<RECVCARD_VALUE<LED_AREA>> &values, std::list<OpStatTree> &failures,
                              bool &allSucceeded)
{
    LED_AREA clip;
    if (CLEDProtocol::GetInstance().GetRecvCardClip(address, box, card.recvcardid, clip)) {
        values.push_back({card.recvcardid, clip});
    } else {
        failures.push_back(MultiFailure(L"GetClip"));
        allSucceeded = false;
    }
}

bool CLEDManager::MultiSetRecvcardTestPic(const std::list<RECVCARD_TARGET> &cards, const AddressMap &addresses,
                                          std::list<RECVCARD_VALUE<LED_REPLY>> &values,
                                          std::list<OpStatTree> &failures)
{
    bool all = true;
    // The all-cards number is handled specially only when it is the sole entry. In a longer list
    // it goes through SetCardTestPic like any other card and reaches no more than its first two
    // routes.
    if (cards.size() == 1 && cards.front().recvcardid == kAllRecvcards) {
        const RECVCARD_TARGET &card = cards.front();
        CLEDProtocol &protocol = CLEDProtocol::GetInstance();
        for (const auto &route : card.senders) {
            const std::wstring address = RouteAddress(addresses, route);
            // A box absent from the map is passed over, adding neither a value nor a failure and
            // leaving `all` as it was.
            if (address.empty())
                continue;
            std::uint32_t status = 0;
            if (OnEitherChannel(route, [&](const LED_SENDER_MODE &s) {
                    return protocol.SetRecvCardTestPic(address, s, card.recvcardid, card.picture, &status);
                })) {
                // One value per route that answered, so the all-cards number can appear several
                // times in `values`, once for each sending box.
                values.push_back({card.recvcardid, LED_REPLY{status, {}}});
            } else {
                failures.push_back(MultiFailure(L"GetRecvcardTestPic"));
                all = false;
            }
        }
        return all;
    }
    // Every card is attempted even after one has failed; `all` gathers the result across them.
    for (const auto &card : cards)
        SetCardTestPic(card, addresses, values, failures, all);
    return all;
}

} // namespace ledsdk
