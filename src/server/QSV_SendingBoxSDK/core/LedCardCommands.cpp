// The command methods of CLEDProtocol for what sits behind a sender and
// beside it: receiving-card commands (test pictures, dot correction, saved
// pictures, colour enable, clip, defaults, channel status, information,
// data groups, brightness percentage), the multi-target set loops, the
// multifunction-card commands (clock, network, switches, timers, card
// information) and the monitoring, warning and wall-card list commands.
//
// Counts and text lengths a reply announces never size anything beyond what
// the largest frame could carry, and texts are read only from bytes that
// are there.
#include "LedProtocol.h"

#include <algorithm>

namespace ledsdk {

namespace {

// A count from a reply, limited to the entries the largest frame could hold:
// lists keep the announced length (entries the body does not reach stay
// zero), but a lying count never allocates without bound.
std::uint32_t FrameBoundedCount(std::uint32_t count, std::size_t entryBytes)
{
    // Dividing the frame size avoids multiplying a count that came from the device, which could
    // overflow. The narrowing cast follows the comparison, when the value is no larger than
    // `count`.
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, kMaxRestLength / entryBytes));
}

// The 52-byte opening of the commands addressed to one receiving card: identity, mode word and
// card id. Setters append their value behind it, and most queries here send it alone.
Bytes CardTarget(const LED_SENDER_MODE &sender, std::uint64_t cardId)
{
    Bytes b;
    LedPackSenderTarget(b, sender, &cardId);
    return b;
}

Bytes IdOnly(const std::wstring &id)
{
    Bytes b;
    LedPackId(b, id);
    return b;
}

// The identity, then the network record's four texts.
Bytes NetworkBody(const std::wstring &id, const LED_NETWORK &v)
{
    Bytes b = IdOnly(id);
    LedPackNetwork(b, v);
    return b;
}

// Resizes `list` to `count`, new entries value-initialised, surplus removed from the end.
template <class T> void ResizeList(std::list<T> &list, std::uint32_t count) { list.resize(count); }

// ---- multi-target loops -----------------------------------------------------------------

// Walks the map in key order; the first value equal to `senderIP` gives its key.
bool LookupSender(const LED_SENDER_MAP &map, const std::wstring &senderIP, bool ignoreCase, std::wstring &address)
{
    // The map is keyed by address while the search is for the sender's identity, so it has to be
    // walked. A miss leaves `address` as it was.
    for (const auto &[key, value] : map) {
        if (ignoreCase ? TextEqualsNoCase(value, senderIP) : value == senderIP) {
            address = key;
            return true;
        }
    }
    return false;
}

using CardSetCall = std::function<bool(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint32_t *status)>;

// The command with the reference's mode, then once with the other mode.
bool AttemptBothModes(const std::wstring &address, const LED_SENDER_MODE &ref, const CardSetCall &command)
{
    std::uint32_t status = 0;
    if (command(address, ref, &status))
        return true;
    LED_SENDER_MODE other = ref;
    // Mode 0 becomes 1 and any other mode becomes 0. The reference itself is not changed, so the
    // mode that finally worked is not reported back.
    other.nMSMode = ref.nMSMode == 0 ? 1 : 0;
    return command(address, other, &status);
}

// The per-item step: first sender, then (after a failure) the second one.
bool MultiItemStep(std::uint64_t cardId, const std::list<LED_SENDER_MODE> &refs, const LED_SENDER_MAP &map,
                   const CardSetCall &command, std::list<LED_MULTI_RESULT> &results)
{
    // Only a command that failed leads to the second sender. An empty sender list, or a first
    // sender that the map does not know, ends the step at once.
    if (refs.empty())
        return false;
    std::wstring address;
    if (!LookupSender(map, refs.front().senderIP, true, address))
        return false;
    bool ok = AttemptBothModes(address, refs.front(), command);
    // Senders after the second are never tried here. With two modes per sender, one item can cost
    // up to four commands.
    if (!ok && refs.size() > 1) {
        const LED_SENDER_MODE &second = *std::next(refs.begin());
        if (!LookupSender(map, second.senderIP, true, address))
            return false;
        ok = AttemptBothModes(address, second, command);
    }
    // Only successes are recorded, with a status of 0; a caller finds the failed cards by their
    // absence from `results`.
    if (ok)
        results.push_back({cardId, 0, {}});
    return ok;
}

// Shared body of the MultiSet methods that take a whole target list. `send` is the single-card
// setter; the loop supplies address, mode, card id and value. It answers true when at least one
// command succeeded, so a partial failure shows only in `results`.
template <class V, class Fn>
bool MultiSetLoop(const std::list<LED_MULTI_TARGET<V>> &targets, const LED_SENDER_MAP &map,
                  std::list<LED_MULTI_RESULT> &results, Fn send)
{
    bool any = false;
    // The all-cards id has this meaning only when it is the sole target. In a longer list it is
    // handled like any other card id, with the second sender serving as fallback for the first.
    if (targets.size() == 1 && targets.front().recvcardId == kAllRecvcards) {
        const auto &item = targets.front();
        // Captures by reference, which is sound because the callable is used only while `item` and
        // `send` are in scope.
        const CardSetCall command = [&](const std::wstring &a, const LED_SENDER_MODE &s, std::uint32_t *st) {
            return send(a, s, item.recvcardId, item.value, st);
        };
        // Every listed sender, whatever the earlier ones gave.
        for (const auto &ref : item.senders) {
            std::wstring address;
            if (!LookupSender(map, ref.senderIP, true, address))
                continue;
            if (AttemptBothModes(address, ref, command)) {
                // One entry per sender that accepted, so the same all-cards id can appear several
                // times in `results`.
                results.push_back({item.recvcardId, 0, {}});
                any = true;
            }
        }
        return any;
    }
    for (const auto &item : targets) {
        const CardSetCall command = [&](const std::wstring &a, const LED_SENDER_MODE &s, std::uint32_t *st) {
            return send(a, s, item.recvcardId, item.value, st);
        };
        // The step stands to the left of ||, so it runs for each item. The other way round, the
        // first success would short-circuit the remaining targets.
        any = MultiItemStep(item.recvcardId, item.senders, map, command, results) || any;
    }
    return any;
}

} // namespace

// ---------------------------------------------------------------- receiving cards

bool CLEDProtocol::SetRecvCardTestPic(const std::wstring &address, const LED_SENDER_MODE &sender,
                                      std::uint64_t cardId, std::uint32_t value, std::uint32_t *status)
{
    // 52 bytes of card target and 4 of value, 56 in all. The setters in this part expect reply
    // code 700; the queries expect their own code plus 420, such as 506 and 926.
    Bytes body = CardTarget(sender, cardId);
    PutU32(body, value);
    return RunBool(address, body, 206, 700, status, nullptr);
}

bool CLEDProtocol::GetRecvCardTestPic(const std::wstring &address, const LED_SENDER_MODE &sender,
                                      std::uint64_t cardId, std::uint32_t &value)
{
    // A reply without its value is a failed read, never picture 0.
    bool complete = false;
    return RunBool(address, CardTarget(sender, cardId), 506, 926, nullptr,
                   [&](Cursor p, Cursor end) { complete = ReadUInt32(p, end, value) != p; }) &&
           complete;
}

bool CLEDProtocol::GetRecvCardAllTestPic(const std::wstring &address, const LED_SENDER_MODE &sender,
                                         std::uint64_t cardId, std::uint32_t &first, std::list<std::uint32_t> &types)
{
    return RunBool(address, CardTarget(sender, cardId), 507, 927, nullptr, [&](Cursor p, Cursor end) {
        // An empty reply leaves both outputs as they were. Once there is data the list is rebuilt:
        // 12 bytes give `first` and two entries, and a tail of fewer than 4 bytes is ignored.
        if (p == end)
            return;
        p = ReadUInt32(p, end, first);
        types.clear();
        while (end - p >= 4) {
            std::uint32_t v = 0;
            p = ReadUInt32(p, end, v);
            types.push_back(v);
        }
    });
}

bool CLEDProtocol::AdjustRecvCardDots(const std::wstring &address, const LED_SENDER_MODE &sender,
                                      const LED_DOT_ADJUST &dots, std::uint32_t *status)
{
    Bytes body;
    // Packed without a card id because LedPackDotAdjust begins with the id from the record;
    // CardTarget would send it twice.
    LedPackSenderTarget(body, sender);
    LedPackDotAdjust(body, dots);
    return RunBool(address, body, 207, 700, status, nullptr);
}

bool CLEDProtocol::SetHWRecvCardDots(const std::wstring &address, const LED_SENDER_MODE &sender,
                                     std::uint64_t cardId, std::uint32_t *status)
{
    return RunBool(address, CardTarget(sender, cardId), 208, 700, status, nullptr);
}

bool CLEDProtocol::SetAdjustDotsEnable(const std::wstring &address, const LED_SENDER_MODE &sender,
                                       std::uint64_t cardId, std::uint32_t enable, std::uint32_t *status)
{
    Bytes body = CardTarget(sender, cardId);
    PutU32(body, enable);
    return RunBool(address, body, 209, 700, status, nullptr);
}

bool CLEDProtocol::GetAdjustDotsEnable(const std::wstring &address, const LED_SENDER_MODE &sender,
                                       std::uint64_t cardId, std::uint32_t &enable)
{
    // A reply too short for the word leaves `enable` as it was, so the caller's initial value can
    // come back.
    return RunBool(address, CardTarget(sender, cardId), 508, 928, nullptr,
                   [&](Cursor p, Cursor end) { ReadUInt32(p, end, enable); });
}

bool CLEDProtocol::SetSavePic(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                              std::uint8_t picture, std::uint32_t *status)
{
    Bytes body = CardTarget(sender, cardId);
    PutU8(body, picture);
    return RunBool(address, body, 212, 700, status, nullptr);
}

bool CLEDProtocol::GetSavePic(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                              std::uint8_t &picture)
{
    // The picture number is a single byte in both directions, matching SetSavePic.
    return RunBool(address, CardTarget(sender, cardId), 515, 935, nullptr,
                   [&](Cursor p, Cursor end) { ReadUInt8(p, end, picture); });
}

bool CLEDProtocol::ShowSavePic(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                               std::uint32_t *status)
{
    return RunBool(address, CardTarget(sender, cardId), 216, 700, status, nullptr);
}

bool CLEDProtocol::GetChannelStatus(const std::wstring &address, const LED_SENDER_MODE &sender,
                                    std::uint64_t cardId, std::uint32_t &first,
                                    std::list<LED_CHANNEL_STATUS> &channels)
{
    // Set inside the decoder, because RunBool's result alone does not tell whether any data came.
    // Without data the method answers false and keeps the caller's list.
    bool hadData = false;
    const bool ok = RunBool(address, CardTarget(sender, cardId), 510, 930, nullptr, [&](Cursor p, Cursor end) {
        if (p == end)
            return;
        hadData = true;
        p = ReadUInt32(p, end, first);
        channels.clear();
        // Channel and status are two u16, so an entry is read only when all 4 bytes are there and
        // no half-filled entry is added.
        while (end - p >= 4) {
            LED_CHANNEL_STATUS c;
            p = ReadUInt16(p, end, c.channel);
            p = ReadUInt16(p, end, c.status);
            channels.push_back(c);
        }
    });
    return ok && hadData;
}

bool CLEDProtocol::SetAdjustColor(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                  std::uint8_t enable, std::uint32_t *status)
{
    Bytes body = CardTarget(sender, cardId);
    PutU8(body, enable);
    return RunBool(address, body, 214, 700, status, nullptr);
}

bool CLEDProtocol::GetAdjustColor(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                  std::uint32_t &enable)
{
    return RunBool(address, CardTarget(sender, cardId), 513, 933, nullptr, [&](Cursor p, Cursor end) {
        // Cleared before reading, so a reply without the byte gives 0 and not the caller's earlier
        // value. The byte is widened through a temporary because the output has 32 bits.
        enable = 0;
        std::uint8_t byte = 0;
        if (ReadUInt8(p, end, byte) != p)
            enable = byte;
    });
}

bool CLEDProtocol::SetRecvCardClip(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                   const LED_AREA &clip, std::uint32_t *status)
{
    Bytes body = CardTarget(sender, cardId);
    // The area adds 16 bytes in the order x, y, width, height, which GetRecvCardClip reads back
    // through LedUnpackArea.
    LedPackArea(body, clip);
    return RunBool(address, body, 215, 700, status, nullptr);
}

bool CLEDProtocol::SetRecvcardDefault(const std::wstring &address, const LED_SENDER_MODE &sender,
                                      std::uint64_t cardId, std::uint32_t *status)
{
    return RunBool(address, CardTarget(sender, cardId), 217, 700, status, nullptr);
}

bool CLEDProtocol::GetRecvCardClip(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                   LED_AREA &clip)
{
    return RunBool(address, CardTarget(sender, cardId), 514, 934, nullptr,
                   [&](Cursor p, Cursor end) { LedUnpackArea(clip, p, end); });
}

bool CLEDProtocol::GetRecvcardInfo(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                   LED_RECVCARD_INFO &out)
{
    return RunBool(address, CardTarget(sender, cardId), 511, 931, nullptr, [&](Cursor p, Cursor end) {
        if (p == end)
            return;
        // The full record is 8 + 5 x 4 + 2 + 2 x 1 = 32 bytes. The order of the reads is the
        // layout, so a field cannot be moved or inserted without shifting all that follow it.
        p = ReadUInt64(p, end, out.recvcardId);
        p = ReadUInt32(p, end, out.datagpNum);
        p = ReadUInt32(p, end, out.resol.width);
        p = ReadUInt32(p, end, out.resol.height);
        p = ReadUInt32(p, end, out.modResol.width);
        p = ReadUInt32(p, end, out.modResol.height);
        p = ReadUInt16(p, end, out.modNum);
        // A missing row or column byte reads as 0.
        for (std::uint32_t *field : {&out.rows, &out.cols}) {
            std::uint8_t byte = 0;
            // Rows and columns have one byte each on the wire but 32 bits in the record.
            p = ReadUInt8(p, end, byte);
            *field = byte;
        }
    });
}

bool CLEDProtocol::SetDataGpConf(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                 const std::list<LED_DATAGP> &groups, std::uint32_t *status)
{
    Bytes body = CardTarget(sender, cardId);
    // The count goes first because GetDataGpConf and its counterpart on the wire use it to size
    // the list. Two groups make 52 + 4 + 2 x 4 = 64 bytes.
    PutU32(body, static_cast<std::uint32_t>(groups.size()));
    for (const auto &g : groups) {
        PutU16(body, g.first);
        PutU16(body, g.second);
    }
    return RunBool(address, body, 213, 700, status, nullptr);
}

bool CLEDProtocol::GetDataGpConf(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                 std::list<LED_DATAGP> &groups)
{
    return RunBool(address, CardTarget(sender, cardId), 512, 932, nullptr, [&](Cursor p, Cursor end) {
        if (p == end)
            return;
        std::uint32_t count = 0;
        p = ReadUInt32(p, end, count);
        // Replaces the caller's list with zeroed entries before reading. If 3 groups are announced
        // but only 8 bytes follow, the first two are filled and the third stays zero.
        groups.assign(FrameBoundedCount(count, 4), LED_DATAGP{});
        for (auto &g : groups) {
            p = ReadUInt16(p, end, g.first);
            p = ReadUInt16(p, end, g.second);
        }
    });
}

bool CLEDProtocol::SetBrightnesspct(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                   std::uint16_t percent, std::uint32_t *status)
{
    Bytes body = CardTarget(sender, cardId);
    // The percentage is sent as given; no range is checked here.
    PutU16(body, percent);
    return RunBool(address, body, 201, 700, status, nullptr);
}

// ---------------------------------------------------------------- multi-target loops

bool CLEDProtocol::MultiSetScan(const std::list<LED_MULTI_TARGET<LED_SCAN_PARAM>> &targets,
                                const LED_SENDER_MAP &senders, std::list<LED_MULTI_RESULT> &results)
{
    // The lambda only adapts SetScan to the argument order MultiSetLoop uses; lookup, mode change
    // and fallback happen in the loop.
    return MultiSetLoop(targets, senders, results,
                        [this](const std::wstring &a, const LED_SENDER_MODE &s, std::uint64_t card,
                               const LED_SCAN_PARAM &v, std::uint32_t *st) { return SetScan(a, s, card, v, st); });
}

bool CLEDProtocol::MultiSetGamma(const std::list<LED_MULTI_TARGET<LED_GAMMA>> &targets, const LED_SENDER_MAP &senders,
                                 std::list<LED_MULTI_RESULT> &results)
{
    // SetGamma addresses a sender and takes no card, so the card id is dropped from the command
    // and appears only in the result entry. Two targets with the same sender therefore send to the
    // same place twice.
    return MultiSetLoop(targets, senders, results,
                        [this](const std::wstring &a, const LED_SENDER_MODE &s, std::uint64_t, const LED_GAMMA &v,
                               std::uint32_t *st) { return SetGamma(a, s, v, st); });
}

bool CLEDProtocol::MultiSetHWGamma(const std::list<LED_MULTI_TARGET<LED_GAMMA>> &targets,
                                   const LED_SENDER_MAP &senders, std::list<LED_MULTI_RESULT> &results)
{
    // As with MultiSetGamma, the card id serves only to label the result.
    return MultiSetLoop(targets, senders, results,
                        [this](const std::wstring &a, const LED_SENDER_MODE &s, std::uint64_t, const LED_GAMMA &v,
                               std::uint32_t *st) { return SetHWGamma(a, s, v, st); });
}

bool CLEDProtocol::MultiSetAdjustColor(const std::list<LED_MULTI_TARGET<std::uint8_t>> &targets,
                                       const LED_SENDER_MAP &senders, std::list<LED_MULTI_RESULT> &results)
{
    return MultiSetLoop(targets, senders, results,
                        [this](const std::wstring &a, const LED_SENDER_MODE &s, std::uint64_t card, std::uint8_t v,
                               std::uint32_t *st) { return SetAdjustColor(a, s, card, v, st); });
}

bool CLEDProtocol::MultiSetBrightnesspct(const std::list<LED_MULTI_TARGET<std::uint16_t>> &targets,
                                         const LED_SENDER_MAP &senders, std::list<LED_MULTI_RESULT> &results)
{
    return MultiSetLoop(targets, senders, results,
                        [this](const std::wstring &a, const LED_SENDER_MODE &s, std::uint64_t card, std::uint16_t v,
                               std::uint32_t *st) { return SetBrightnesspct(a, s, card, v, st); });
}

// Handles one target, leaving the loop over the targets to the caller. The all-cards id gets no
// special treatment here, unlike in MultiSetLoop.
void CLEDProtocol::MultiSetSavePicStep(const LED_MULTI_TARGET<std::uint8_t> &item, const LED_SENDER_MAP &senders,
                                       std::list<LED_MULTI_RESULT> &results, bool &anySucceeded)
{
    const CardSetCall command = [&](const std::wstring &a, const LED_SENDER_MODE &s, std::uint32_t *st) {
        return SetSavePic(a, s, item.recvcardId, item.value, st);
    };
    // The step comes first so that an earlier success cannot skip it. The flag is only ever
    // raised, so the caller sets it to false once before its loop.
    anySucceeded = MultiItemStep(item.recvcardId, item.senders, senders, command, results) || anySucceeded;
}

void CLEDProtocol::MultiSetDataGpConfStep(const LED_MULTI_TARGET<std::list<LED_DATAGP>> &item,
                                          const LED_SENDER_MAP &senders, std::list<LED_MULTI_RESULT> &results,
                                          bool &anySucceeded)
{
    bool ok = false;
    std::wstring address;
    std::uint32_t status = 0;
    // Letter case counts in this lookup, and the other mode is never tried.
    if (!item.senders.empty() && LookupSender(senders, item.senders.front().senderIP, false, address)) {
        ok = SetDataGpConf(address, item.senders.front(), item.recvcardId, item.value, &status);
        // The second sender is tried only after the first command was sent and failed; a first
        // sender not found in the map ends the step.
        if (!ok && item.senders.size() > 1) {
            const LED_SENDER_MODE &second = *std::next(item.senders.begin());
            if (LookupSender(senders, second.senderIP, false, address))
                ok = SetDataGpConf(address, second, item.recvcardId, item.value, &status);
        }
    }
    // The entry carries the status left by the last command, where MultiItemStep writes a fixed 0.
    if (ok)
        results.push_back({item.recvcardId, status, {}});
    anySucceeded = anySucceeded || ok;
}

void CLEDProtocol::MultiGetDataGpConfStep(const std::wstring &address, const LED_SENDER_MODE &sender,
                                          std::uint64_t cardId,
                                          std::list<RECVCARD_VALUE<std::list<LED_DATAGP>>> &results,
                                          bool &anySucceeded)
{
    // A fresh list for each card, so groups of one card cannot leak into another's entry. A
    // successful reply without data is recorded with an empty list.
    std::list<LED_DATAGP> groups;
    const bool ok = GetDataGpConf(address, sender, cardId, groups);
    if (ok)
        results.push_back({cardId, std::move(groups)});
    anySucceeded = anySucceeded || ok;
}

// ---------------------------------------------------------------- multifunction cards

TVKRESULT CLEDProtocol::CardSet(const std::wstring &address, const Bytes &body, std::uint16_t code)
{
    // Run needs somewhere to put the reply and its data; for a plain set only the result code is
    // of interest and both are dropped.
    Bytes reply;
    Cursor data = nullptr;
    return Run(address, body, code, 700, reply, data, true);
}

TVKRESULT CLEDProtocol::CardQuery(const std::wstring &address, const Bytes &body, std::uint16_t code,
                                  const std::function<void(Cursor, Cursor)> &decode)
{
    Bytes reply;
    Cursor p = nullptr;
    // The reply code is derived from the command, so 307 expects 727. The sum is computed as int,
    // hence the cast back to 16 bits.
    const TVKRESULT r = Run(address, body, code, static_cast<std::uint16_t>(code + 420), reply, p, true);
    // The decoder runs only on success, so a failed query leaves the caller's output untouched. It
    // has to run before the return, as the range it gets ends in the local `reply`.
    if (r == Result(0))
        decode(p, reply.data() + reply.size());
    return r;
}

TVKRESULT CLEDProtocol::SetMfCardSystemTime(const std::wstring &address, const std::wstring &id,
                                            const LED_SYSTEM_TIME &v)
{
    Bytes body = IdOnly(id);
    // Two loops because the date fields are signed and the time fields unsigned. The order year to
    // second matches LedUnpackSystemTime, and the body is 40 + 6 x 4 = 64 bytes.
    for (std::int32_t x : {v.date.year, v.date.month, v.date.day})
        PutU32(body, static_cast<std::uint32_t>(x));
    for (std::uint32_t x : {v.time.hour, v.time.min, v.time.sec})
        PutU32(body, x);
    const TVKRESULT r = CardSet(address, body, 104);
    // A card that acknowledges the clock without a body has taken it.
    return r == Result(28) ? Result(0) : r;
}

TVKRESULT CLEDProtocol::GetMfCardSystemTime(const std::wstring &address, const std::wstring &id, LED_SYSTEM_TIME &out)
{
    return CardQuery(address, IdOnly(id), 307, [&](Cursor p, Cursor end) { LedUnpackSystemTime(out, p, end); });
}

TVKRESULT CLEDProtocol::SetMfCardNetwork(const std::wstring &address, const std::wstring &id, const LED_NETWORK &v)
{
    // The body is 40 + 96 = 136 bytes and identical in form to that of SetMfCardBCNetwork; only
    // the command code, 105 or 115, tells them apart.
    return CardSet(address, NetworkBody(id, v), 105);
}

TVKRESULT CLEDProtocol::GetMfCardNetwork(const std::wstring &address, const std::wstring &id, LED_NETWORK &out)
{
    return CardQuery(address, IdOnly(id), 308, [&](Cursor p, Cursor end) { LedUnpackNetwork(out, p, end); });
}

TVKRESULT CLEDProtocol::SetMfCardBCNetwork(const std::wstring &address, const std::wstring &id, const LED_NETWORK &v)
{
    return CardSet(address, NetworkBody(id, v), 115);
}

TVKRESULT CLEDProtocol::GetMfCardBCNetwork(const std::wstring &address, const std::wstring &id, LED_NETWORK &out)
{
    // Texts missing from the reply keep their values in `out`, because the decoder stops changing
    // fields when the bytes run out.
    return CardQuery(address, IdOnly(id), 318, [&](Cursor p, Cursor end) { LedUnpackNetwork(out, p, end); });
}

TVKRESULT CLEDProtocol::GetSwitchNum(const std::wstring &address, const std::wstring &id, std::uint32_t &count)
{
    return CardQuery(address, IdOnly(id), 450, [&](Cursor p, Cursor end) { ReadUInt32(p, end, count); });
}

TVKRESULT CLEDProtocol::SetWallSwitch(const std::wstring &address, const std::wstring &id,
                                      const std::list<std::uint32_t> &v)
{
    Bytes body = IdOnly(id);
    // The count precedes the values, as GetWallSwitch expects in the reply: three switches give 40
    // + 4 + 12 = 56 bytes.
    PutU32(body, static_cast<std::uint32_t>(v.size()));
    for (std::uint32_t x : v)
        PutU32(body, x);
    return CardSet(address, body, 50);
}

TVKRESULT CLEDProtocol::GetWallSwitch(const std::wstring &address, const std::wstring &id,
                                      std::list<std::uint32_t> &out)
{
    return CardQuery(address, IdOnly(id), 451, [&](Cursor p, Cursor end) {
        std::uint32_t count = 0;
        const Cursor next = ReadUInt32(p, end, count);
        // Without a complete count the list stays as it was; a count of 0, in contrast, empties
        // it.
        if (next == p)
            return;
        p = next;
        // Existing entries are kept and overwritten in place. Those the body does not reach hold
        // their earlier values, and only newly added ones start at zero, so pass an empty list
        // when old values must not show through.
        ResizeList(out, FrameBoundedCount(count, 4));
        for (auto &v : out)
            p = ReadUInt32(p, end, v);
    });
}

TVKRESULT CLEDProtocol::SetSwitchStatus(const std::wstring &address, const std::wstring &id, std::uint32_t number,
                                        std::uint32_t state)
{
    Bytes body = IdOnly(id);
    PutU32(body, number);
    PutU32(body, state);
    return CardSet(address, body, 51);
}

TVKRESULT CLEDProtocol::GetSwitchStatus(const std::wstring &address, const std::wstring &id, std::uint32_t number,
                                        std::uint32_t &state)
{
    Bytes body = IdOnly(id);
    // The query needs the switch number behind the identity, since the reply is read as a bare
    // state that does not say which switch it belongs to.
    PutU32(body, number);
    return CardQuery(address, body, 452, [&](Cursor p, Cursor end) { ReadUInt32(p, end, state); });
}

TVKRESULT CLEDProtocol::AddTimer(const std::wstring &address, const std::wstring &id, const LED_TIMER &timer)
{
    Bytes body = IdOnly(id);
    // 40 bytes of identity and the 36-byte timer record, whose first word is the timer's number;
    // DelTimer sends that number alone.
    LedPackTimer(body, timer);
    return CardSet(address, body, 52);
}

TVKRESULT CLEDProtocol::DelTimer(const std::wstring &address, const std::wstring &id, std::uint32_t number)
{
    Bytes body = IdOnly(id);
    PutU32(body, number);
    return CardSet(address, body, 53);
}

TVKRESULT CLEDProtocol::GetTimer(const std::wstring &address, const std::wstring &id, std::uint32_t number,
                                 std::list<LED_TIMER> &out)
{
    Bytes body = IdOnly(id);
    PutU32(body, number);
    return CardQuery(address, body, 453, [&](Cursor p, Cursor end) {
        std::uint32_t count = 0;
        const Cursor next = ReadUInt32(p, end, count);
        if (next == p)
            return;
        p = next;
        // 36 is the size of a packed timer and must follow any change to LedPackTimer. As in
        // GetWallSwitch, entries already in the list are reused.
        ResizeList(out, FrameBoundedCount(count, 36));
        for (auto &t : out) {
            // Checking the whole record first prevents a timer that is half new and half old. With
            // 3 announced and 80 bytes present, two records use 72 and the remaining 8 end the
            // loop.
            if (end - p < 36) // a record the reply does not hold whole keeps its values
                break;
            p = LedUnpackTimer(t, p, end);
        }
    });
}

TVKRESULT CLEDProtocol::GetMFCInfo(const std::wstring &address, LED_MFCARD_INFO &out)
{
    // Sends and decodes by itself instead of using CardQuery, because the texts are wanted even
    // when the device reports a status and CardQuery decodes only on success.
    if (!HasCurrentMfCard())
        return Result(2);
    Bytes reply;
    bool silent = false, late = false;
    // The two flags tell apart why nothing usable came back; when both are set, silence takes
    // precedence.
    if (!SendMfCardCommand(address, {}, 454, 874, reply, &silent, &late))
        return Result(silent ? kStatusSilent : late ? kStatusOutOfTime : kStatusExchangeFailed);
    if (reply.empty())
        return Result(28);
    // At least the status word must be present. A reply of 4 to 7 bytes passes, but then contains
    // no length and no texts.
    if (reply.size() < 4)
        return Result(26);
    const Cursor end = reply.data() + reply.size();
    std::uint32_t status = 0, length = 0;
    Cursor p = ReadUInt32(reply.data(), end, status);
    // The length is read only to move the cursor behind it; the size of the reply decides what is
    // decoded.
    p = ReadUInt32(p, end, length);
    // A device status is shifted by kDeviceStatusBase and tagged with its module, which keeps it
    // distinct from the local results such as 2, 26 and 28.
    const TVKRESULT r = status ? Result(status + kDeviceStatusBase, kDeviceStatusModule) : Result(0);
    // The texts are taken even after a device status.
    if (end - p >= static_cast<std::ptrdiff_t>(kIdBytes)) {
        p = ReadTextField(p, end, kIdBytes, out.mfcardid);
        ReadTextField(p, end, kAddressBytes, out.ip);
    }
    return r;
}

// ---------------------------------------------------------------- monitoring and warnings

bool CLEDProtocol::RunCardBool(const Bytes &body, std::uint16_t code, std::uint16_t replyCode,
                               std::uint32_t &status, Bytes &reply, Cursor &data)
{
    // True here means only that a reply with a status word arrived. The status itself goes to the
    // caller, who has to test it before using the data.
    if (!HasCurrentMfCard())
        return false;
    if (!SendMfCardCommand(L"", body, code, replyCode, reply) || reply.size() < 4)
        return false;
    const Cursor end = reply.data() + reply.size();
    std::uint32_t length = 0;
    // The inner read takes the status and the outer one the length, leaving `data` at the payload.
    // It points into `reply`, which the caller owns and must keep unchanged while decoding.
    data = ReadUInt32(ReadUInt32(reply.data(), end, status), end, length);
    return true;
}

bool CLEDProtocol::CardSetting(const Bytes &body, std::uint16_t code, std::uint32_t &status)
{
    if (!HasCurrentMfCard())
        return false;
    Bytes reply;
    // Unlike RunCardBool this accepts a reply shorter than 4 bytes, so the initial value of
    // `status` matters: 0 makes such a reply a success, anything else a failure.
    if (!SendMfCardCommand(L"", body, code, 700, reply))
        return false;
    // A reply too short for a status leaves the caller's value, and the result follows it.
    ReadUInt32(reply.data(), reply.data() + reply.size(), status);
    return status == 0;
}

bool CLEDProtocol::SetMfCardMonitorOpt(const std::wstring &cardId, std::uint32_t option, std::uint32_t &status)
{
    Bytes body = IdOnly(cardId);
    PutU32(body, option);
    return CardSetting(body, 40, status);
}

bool CLEDProtocol::GetMfCardMonitorOpt(const std::wstring &cardId, std::uint32_t &option)
{
    Bytes reply;
    Cursor p = nullptr;
    std::uint32_t status = 0;
    // The status is checked after the exchange, so a card that answers with an error leaves
    // `option` unchanged.
    if (!RunCardBool(IdOnly(cardId), 610, 1030, status, reply, p) || status != 0)
        return false;
    // The result does not depend on this read: a reply with status 0 but no option word answers
    // true and keeps the caller's value.
    ReadUInt32(p, reply.data() + reply.size(), option);
    return true;
}

bool CLEDProtocol::GetSenderMonitorOpt(const std::wstring &senderId, std::uint32_t &option)
{
    // The same body and command as the card's: only the identity differs.
    return GetMfCardMonitorOpt(senderId, option);
}

namespace {
// Identity, count, then one word per value; shared by the card and the sender variant, which
// differ only in command code (43 and 41).
Bytes WarnBody(const std::wstring &id, const std::list<std::uint32_t> &values)
{
    Bytes body = IdOnly(id);
    PutU32(body, static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t v : values)
        PutU32(body, v);
    return body;
}
} // namespace

bool CLEDProtocol::SetMfCardWarn(const std::wstring &cardId, const std::list<std::uint32_t> &values,
                                 std::uint32_t &status)
{
    return CardSetting(WarnBody(cardId, values), 43, status);
}

bool CLEDProtocol::SetSenderWarn(const std::wstring &senderId, const std::list<std::uint32_t> &values,
                                 std::uint32_t &status)
{
    return CardSetting(WarnBody(senderId, values), 41, status);
}

// Decodes a counted list of entries, each a code, a byte length and that many text bytes. The four
// public readers differ only in the command they pass, and the reply code follows from it: 613
// expects 1033.
bool CLEDProtocol::ReadCodedTexts(const Bytes &body, std::uint16_t code, std::list<LED_CODED_TEXT> &out)
{
    Bytes reply;
    Cursor p = nullptr;
    std::uint32_t status = 0;
    if (!RunCardBool(body, code, static_cast<std::uint16_t>(code + 420), status, reply, p) || status != 0)
        return false;
    const Cursor end = reply.data() + reply.size();
    std::uint32_t count = 0;
    p = ReadUInt32(p, end, count);
    // 8 bytes is the smallest entry, a code and a length with no text, so this bound still admits
    // any list a frame could hold.
    ResizeList(out, FrameBoundedCount(count, 8));
    for (auto &entry : out) {
        p = ReadUInt32(p, end, entry.code);
        // Declared inside the loop so that it is 0 again for each entry. Once the reply is used
        // up, the length read changes nothing and the text comes out empty.
        std::uint32_t length = 0;
        p = ReadUInt32(p, end, length);
        // Bytes past the end of the reply count as zeros, which end the text
        // anyway: only the bytes that are there are read.
        const auto there = std::min<std::size_t>(length, static_cast<std::size_t>(end - p));
        // Needed because LedUnpackText leaves its target alone for an empty range, and reused
        // entries would otherwise keep their old text.
        entry.text.clear();
        LedUnpackText(entry.text, p, p + there);
        // Moves by the announced length, not by the length of the text, which may end earlier at a
        // zero byte. If 10 bytes are announced and 6 remain, the cursor stops exactly at the end.
        p += there;
    }
    return true;
}

bool CLEDProtocol::GetMfCardWarn(const std::wstring &cardId, std::list<LED_CODED_TEXT> &out)
{
    // A list already in `out` is resized and refilled, not appended to; on failure it stays as it
    // was.
    return ReadCodedTexts(IdOnly(cardId), 613, out);
}

bool CLEDProtocol::GetMfCardMonitor(const std::wstring &cardId, std::list<LED_CODED_TEXT> &out)
{
    return ReadCodedTexts(IdOnly(cardId), 616, out);
}

bool CLEDProtocol::GetSenderWarn(const std::wstring &senderId, std::list<LED_CODED_TEXT> &out)
{
    return ReadCodedTexts(IdOnly(senderId), 611, out);
}

bool CLEDProtocol::GetSenderMonitor(const std::wstring &senderId, std::list<LED_CODED_TEXT> &out)
{
    return ReadCodedTexts(IdOnly(senderId), 614, out);
}

// ---------------------------------------------------------------- wall-card list on a sender

bool CLEDProtocol::WallCardList(const std::wstring &address, std::uint32_t number, const LED_WALL_MFCARDS &cards,
                                std::uint16_t code)
{
    // The command goes through the sender, so a current sender is required here, where the card
    // commands above ask for a current multifunction card.
    if (!HasCurrentSender())
        return false;
    Bytes body;
    // The body holds `number`, then cards.id and the card count from LedPackWallMfCards, then 64
    // bytes per card: two cards give 12 + 128 = 140 bytes. The two numbers are not compared here.
    PutU32(body, number);
    LedPackWallMfCards(body, cards);
    Bytes reply;
    // A reply without a full status word counts as a failure, so the zero that `status` starts
    // with is never taken for the device's answer.
    if (!SendCommand(address, body, code, 700, reply) || reply.size() < 4)
        return false;
    std::uint32_t status = 0;
    ReadUInt32(reply.data(), reply.data() + reply.size(), status);
    return status == 0;
}

bool CLEDProtocol::AddWallMFCard(const std::wstring &address, std::uint32_t number, const LED_WALL_MFCARDS &cards)
{
    // Adding and removing share body, reply code and checks; only 28 or 29 decides which one
    // happens.
    return WallCardList(address, number, cards, 28);
}

bool CLEDProtocol::RemoveWallMFCard(const std::wstring &address, std::uint32_t number, const LED_WALL_MFCARDS &cards)
{
    return WallCardList(address, number, cards, 29);
}

TVKRESULT CLEDProtocol::GetWallMFCard(const std::wstring &address, std::uint32_t number, LED_WALL_MFCARDS &out)
{
    // Result 1 stands for the missing sender, as 2 does for the missing multifunction card in
    // GetMFCInfo.
    if (!HasCurrentSender())
        return Result(1);
    Bytes body;
    PutU32(body, number);
    Bytes reply;
    bool silent = false, late = false;
    // These early returns leave `out` untouched. From the decoding onwards its list has been
    // emptied and refilled, even when the method then reports a device status.
    if (!SendCommand(address, body, 319, 739, reply, &silent, &late))
        return Result(silent ? kStatusSilent : late ? kStatusOutOfTime : kStatusExchangeFailed);
    if (reply.empty())
        return Result(28);
    if (reply.size() < 4)
        return Result(26);
    const Cursor end = reply.data() + reply.size();
    std::uint32_t status = 0, length = 0;
    Cursor p = ReadUInt32(reply.data(), end, status);
    // Skips the length word, so the decoder starts at the wall number; the cards are then read up
    // to the end of the reply.
    p = ReadUInt32(p, end, length);
    LedUnpackWallMfCards(out, p, end);
    // A box that answers with a status has not confirmed its list: the cards
    // decoded stay in `out`, but the call does not read as a success.
    return status ? Result(status + kDeviceStatusBase, kDeviceStatusModule) : Result(0);
}

} // namespace ledsdk
