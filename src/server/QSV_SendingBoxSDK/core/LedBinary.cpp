// The byte forms of the LED records (see LedBinary.h).
#include "LedBinary.h"

#include <QSV_CommonHelper/TVKHelper.h>

#include <algorithm>
#include <cstring>

namespace ledsdk {

// ---- readers --------------------------------------------------------------------------

namespace {
// Builds the value from sizeof(T) bytes, lowest first, and returns the cursor behind them. A short
// or null input returns p itself, so calls can be chained without checks in between, and a caller
// detects a miss by comparing cursors.
template <class T> Cursor ReadLittle(Cursor p, Cursor end, T &v)
{
    // The comparison is signed on purpose: a cursor already past `end` gives a negative difference
    // and counts as too short, where an unsigned comparison would see a huge size.
    if (!p || end - p < static_cast<std::ptrdiff_t>(sizeof(T)))
        return p;
    // Shifting into 64 bits makes the result independent of the host's byte order and of
    // alignment: the bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    v = static_cast<T>(value);
    return p + sizeof(T);
}
// Counterpart of ReadLittle. The size of T decides how many bytes go out, so the parameter type of
// each Put function fixes the width of its field.
template <class T> void PutLittle(Bytes &b, T v)
{
    const auto value = static_cast<std::uint64_t>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
} // namespace

Cursor ReadUInt32(Cursor p, Cursor end, std::uint32_t &v) { return ReadLittle(p, end, v); }
Cursor ReadUInt16(Cursor p, Cursor end, std::uint16_t &v) { return ReadLittle(p, end, v); }
Cursor ReadUInt8(Cursor p, Cursor end, std::uint8_t &v) { return ReadLittle(p, end, v); }
Cursor ReadUInt64(Cursor p, Cursor end, std::uint64_t &v) { return ReadLittle(p, end, v); }
Cursor ReadInt32(Cursor p, Cursor end, std::int32_t &v)
{
    // Reads unsigned and casts at the end, so FF FF FF FF becomes -1. The value is assigned only
    // when the cursor moved, which leaves `v` untouched on a miss.
    std::uint32_t u = 0;
    Cursor next = ReadLittle(p, end, u);
    if (next != p)
        v = static_cast<std::int32_t>(u);
    return next;
}

Cursor LedUnpackText(std::wstring &out, Cursor first, Cursor last)
{
    // Returns before `out` is touched, so a caller that reuses a string has to clear it first, as
    // ReadCodedTexts does.
    if (!first || last <= first)
        return last;
    // Without a zero byte the search ends at `last`, and a text that fills its field completely is
    // taken whole.
    const auto *zero = std::find(first, last, std::uint8_t{0});
    // A range that starts with a zero byte skips the conversion, and the empty local then replaces
    // the old text in `out`.
    std::wstring text;
    if (zero > first)
        s2w(reinterpret_cast<const char *>(first), static_cast<int>(zero - first), text);
    out = std::move(text);
    return last;
}

Cursor ReadTextField(Cursor p, Cursor end, std::size_t width, std::wstring &out)
{
    // LedUnpackText knows only its own range, so the test against the end of the reply has to
    // happen here.
    if (!p || end - p < static_cast<std::ptrdiff_t>(width))
        return p;
    return LedUnpackText(out, p, p + width);
}

// ---- writers --------------------------------------------------------------------------

void PutU32(Bytes &b, std::uint32_t v) { PutLittle(b, v); }
void PutU16(Bytes &b, std::uint16_t v) { PutLittle(b, v); }
void PutU8(Bytes &b, std::uint8_t v) { b.push_back(v); }
void PutU64(Bytes &b, std::uint64_t v) { PutLittle(b, v); }

Bytes LedPackText(const std::wstring &text, std::size_t width)
{
    std::string narrow;
    if (!text.empty())
        w2s(text.c_str(), static_cast<int>(text.size()), narrow);
    // The field starts as zeros, so one bounded copy both pads and cuts. With a width of 24, a
    // 10-byte text is followed by 14 zeros, while a 30-byte text loses its last 6 bytes and has no
    // terminating zero.
    Bytes field(width, 0);
    std::memcpy(field.data(), narrow.data(), std::min(width, narrow.size()));
    return field;
}

void PutText(Bytes &b, const std::wstring &text, std::size_t width)
{
    const Bytes field = LedPackText(text, width);
    b.insert(b.end(), field.begin(), field.end());
}

void LedPackId(Bytes &b, const std::wstring &text) { PutText(b, text, kIdBytes); }

// ---- records --------------------------------------------------------------------------

void LedPackNetwork(Bytes &b, const LED_NETWORK &v)
{
    PutText(b, v.mac, kAddressBytes);
    PutText(b, v.ip, kAddressBytes);
    PutText(b, v.mask, kAddressBytes);
    PutText(b, v.gateway, kAddressBytes);
}

Cursor LedUnpackNetwork(LED_NETWORK &v, Cursor p, Cursor end)
{
    // The order has to match LedPackNetwork; the four texts take 4 x 24 = 96 bytes.
    for (std::wstring *field : {&v.mac, &v.ip, &v.mask, &v.gateway})
        p = ReadTextField(p, end, kAddressBytes, *field);
    return p;
}

Cursor LedUnpackSignalProp(LED_SIGNAL_PROP &v, Cursor p, Cursor end)
{
    // 22 bytes: one u16 and five u32, in the order PackSignalProp writes them.
    p = ReadUInt16(p, end, v.channel);
    p = ReadUInt32(p, end, v.pixerPerRow);
    p = ReadUInt32(p, end, v.rows);
    p = ReadUInt32(p, end, v.resol.width);
    p = ReadUInt32(p, end, v.resol.height);
    return ReadUInt32(p, end, v.frameRate);
}

void LedPackArea(Bytes &b, const LED_AREA &v)
{
    // The cast keeps the bit pattern, so a negative position survives: -1 goes out as FF FF FF FF
    // and ReadInt32 turns it back into -1.
    PutU32(b, static_cast<std::uint32_t>(v.x));
    PutU32(b, static_cast<std::uint32_t>(v.y));
    PutU32(b, v.width);
    PutU32(b, v.height);
}

namespace {
void PackSignalProp(Bytes &b, const LED_SIGNAL_PROP &v)
{
    PutU16(b, v.channel);
    PutU32(b, v.pixerPerRow);
    PutU32(b, v.rows);
    PutU32(b, v.resol.width);
    PutU32(b, v.resol.height);
    PutU32(b, v.frameRate);
}
void PackSignalArea(Bytes &b, const LED_SIGNAL_AREA &a)
{
    // An entry is 4 + 16 + 16 = 36 bytes. LedUnpackOutputSignal steps by the same number, so a new
    // field here must change kAreaBytes too.
    PutU32(b, a.inputChan);
    LedPackArea(b, a.srcArea);
    LedPackArea(b, a.dstArea);
}
} // namespace

Cursor LedUnpackArea(LED_AREA &a, Cursor p, Cursor end)
{
    p = ReadInt32(p, end, a.x);
    p = ReadInt32(p, end, a.y);
    p = ReadUInt32(p, end, a.width);
    return ReadUInt32(p, end, a.height);
}

void LedPackOutputSignal(Bytes &b, const LED_OUTPUT_SIGNAL &v)
{
    PackSignalProp(b, v.signal);
    PutU32(b, v.mode);
    for (const auto &a : v.lstSignalArea)
        PackSignalArea(b, a);
    // Runs after the loop, so a single area has already been written once and needs only its
    // second copy. The shortest body is 22 + 4 + 2 x 36 = 98 bytes.
    if (v.lstSignalArea.empty()) {
        PackSignalArea(b, {});
        PackSignalArea(b, {});
    } else if (v.lstSignalArea.size() == 1) {
        PackSignalArea(b, v.lstSignalArea.back());
    }
}

Cursor LedUnpackOutputSignal(LED_OUTPUT_SIGNAL &v, Cursor p, Cursor end)
{
    p = LedUnpackSignalProp(v.signal, p, end);
    p = ReadUInt32(p, end, v.mode);
    constexpr std::ptrdiff_t kAreaBytes = 36;
    // The areas carry no count, so everything behind the mode is read in whole 36-byte steps and a
    // shorter tail is left. A record packed with one area comes back with two equal ones. Entries
    // are added behind those the list already holds.
    while (p && end - p >= kAreaBytes) {
        LED_SIGNAL_AREA a;
        p = ReadUInt32(p, end, a.inputChan);
        p = LedUnpackArea(a.srcArea, p, end);
        p = LedUnpackArea(a.dstArea, p, end);
        v.lstSignalArea.push_back(a);
    }
    return p;
}

void LedPackOutputLoc(Bytes &b, const LED_OUTPUT_LOC &v)
{
    PutU16(b, v.location.row);
    PutU16(b, v.location.col);
    PutU16(b, v.scale.row);
    PutU16(b, v.scale.col);
    PutU32(b, static_cast<std::uint32_t>(v.lstRecvcardConn.size()));
    for (const auto &c : v.lstRecvcardConn) {
        PutU16(b, c.recvcardLcation.row);
        PutU16(b, c.recvcardLcation.col);
        PutU32(b, c.chanMask);
        // Unlike the cards, the channel entries have no count in front of them. chanMask is sent
        // as given and is not compared with the number of entries in lstChanConn.
        for (const auto &ch : c.lstChanConn) {
            PutU16(b, ch.chan);
            PutU16(b, ch.connRecvcard.row);
            PutU16(b, ch.connRecvcard.col);
            PutU16(b, ch.connChan);
        }
    }
}

void LedPackMfCard(Bytes &b, const std::wstring &id, const std::wstring &ip)
{
    PutText(b, id, kIdBytes);
    PutText(b, ip, kAddressBytes);
}

void LedPackSenderLink(Bytes &b, const LED_SENDER_LINK &v)
{
    PutText(b, v.senderId, kIdBytes);
    PutText(b, v.ip, kAddressBytes);
    PutU32(b, v.commChannel);
}

void LedPackWallCard(Bytes &b, const LED_RECVCARD &v)
{
    // 8 + 2 + 2 bytes for the card, then two links of 40 + 24 + 4 = 68 bytes each, 148 in all.
    PutU64(b, v.recvcardId);
    PutU16(b, v.row);
    PutU16(b, v.col);
    LedPackSenderLink(b, v.mainSender);
    LedPackSenderLink(b, v.backupSender);
}

void LedPackWall(Bytes &b, const LED_WALL_DESC &v)
{
    // The part before the cards is 4 + 24 + 64 + 2 + 2 + 4 + 4 + 4 = 108 bytes, so a wall with two
    // cards takes 108 + 2 x 148 = 404.
    PutU32(b, v.number);
    PutText(b, v.name, kAddressBytes);
    LedPackMfCard(b, v.mfcardId, v.mfcardIp);
    PutU16(b, v.rows);
    PutU16(b, v.cols);
    PutU32(b, v.width);
    PutU32(b, v.height);
    PutU32(b, static_cast<std::uint32_t>(v.recvcards.size()));
    for (const auto &c : v.recvcards) {
        // Affects only how the buffer grows, not the bytes written.
        if (b.size() == b.capacity())
            b.reserve(b.capacity() + 1024);
        LedPackWallCard(b, c);
    }
}

void LedPackBrightBlock(Bytes &b, const LED_BRIGHT_BLOCK &v)
{
    for (std::uint16_t x : v.values)
        PutU16(b, x);
}

Cursor LedUnpackBrightBlock(LED_BRIGHT_BLOCK &v, Cursor p, Cursor end)
{
    for (std::uint16_t &x : v.values)
        p = ReadUInt16(p, end, x);
    return p;
}

void LedPackScan(Bytes &b, const LED_SCAN_PARAM &v)
{
    // LedUnpackScan walks the same table, so the order of kLedScanFields is the order on the wire.
    // Reordering the table keeps both functions in step with each other but changes what the
    // device receives.
    for (const auto &f : kLedScanFields)
        PutU16(b, v.*(f.field));
}

Cursor LedUnpackScan(LED_SCAN_PARAM &v, Cursor p, Cursor end)
{
    for (const auto &f : kLedScanFields)
        p = ReadUInt16(p, end, v.*(f.field));
    return p;
}

void LedPackGamma(Bytes &b, const LED_GAMMA &v)
{
    // Neither the parameter sets nor the dots are counted in the body. LedUnpackGamma expects
    // three sets before the dots, so a record reads back correctly only when lstparams holds
    // exactly three.
    PutU32(b, v.mode);
    for (const auto &g : v.lstparams) {
        // Only the low byte of each parameter is sent and the reader extends its sign: -3 goes out
        // as FD and returns as -3, but 200 goes out as C8 and returns as -56. The usable range is
        // -128 to 127.
        PutU8(b, static_cast<std::uint8_t>(g.gamma));
        PutU8(b, static_cast<std::uint8_t>(g.paraA));
        PutU8(b, static_cast<std::uint8_t>(g.paraC));
        PutU8(b, static_cast<std::uint8_t>(g.offsetK));
    }
    for (std::uint16_t d : v.data.lstrgbDots)
        PutU16(b, d);
    PutU16(b, v.data.checksum);
}

Cursor LedUnpackGamma(LED_GAMMA &v, Cursor p, Cursor end)
{
    p = ReadUInt32(p, end, v.mode);
    for (int set = 0; set < 3; ++set) {
        if (!p || end - p < 4)
            break;
        LED_GAMMA_PARAM g;
        std::int32_t *fields[] = {&g.gamma, &g.paraA, &g.paraC, &g.offsetK};
        for (std::int32_t *f : fields)
            *f = static_cast<std::int8_t>(*p++);
        v.lstparams.push_back(g);
    }
    // The limit is 4 although a dot has 2 bytes, because the last two bytes belong to the
    // checksum. With 10 bytes left, four dots are read and 2 bytes remain for it.
    while (p && end - p >= 4) {
        std::uint16_t dot = 0;
        p = ReadUInt16(p, end, dot);
        v.data.lstrgbDots.push_back(dot);
    }
    return ReadUInt16(p, end, v.data.checksum);
}

Cursor LedUnpackRecvcardVersion(LED_DEVICE_VERSION &v, Cursor p, Cursor end)
{
    for (std::wstring *field : {&v.type, &v.pcb, &v.pcba, &v.fpga})
        p = ReadTextField(p, end, kVersionBytes, *field);
    return p;
}

Cursor LedUnpackSearchResult(LED_SEARCH_DEVICE &v, Cursor p, Cursor end)
{
    std::uint32_t kind = 0;
    Cursor next = ReadUInt32(p, end, kind);
    if (next != p)
        v.type = static_cast<std::int32_t>(kind);
    p = ReadTextField(next, end, kIdBytes, v.senderId);
    p = ReadUInt64(p, end, v.recvcardId);
    p = ReadTextField(p, end, kIdBytes, v.mfcardId);
    // Starts from the present values because LedUnpackNetwork leaves a text alone when its bytes
    // are absent. Copying back afterwards then changes only what the reply contained.
    LED_NETWORK net{v.mac, v.ip, v.mask, v.gateway};
    p = LedUnpackNetwork(net, p, end);
    v.mac = net.mac;
    v.ip = net.ip;
    v.mask = net.mask;
    v.gateway = net.gateway;
    return p;
}

void LedPackWallMfCards(Bytes &b, const LED_WALL_MFCARDS &v)
{
    PutU32(b, v.id);
    PutU32(b, static_cast<std::uint32_t>(v.list.size()));
    for (const auto &card : v.list) {
        if (b.size() == b.capacity())
            b.reserve(b.capacity() + 1024);
        LedPackMfCard(b, card.mfcardid, card.ip);
    }
}

Cursor LedUnpackWallMfCards(LED_WALL_MFCARDS &v, Cursor p, Cursor end)
{
    std::uint32_t count = 0;
    p = ReadUInt32(p, end, v.id);
    p = ReadUInt32(p, end, count);
    v.list.clear();
    while (p && end - p >= static_cast<std::ptrdiff_t>(kAddressBytes)) {
        LED_MFCARD_INFO card;
        p = ReadTextField(p, end, kIdBytes, card.mfcardid);
        // An entry whose identity fits but whose address does not is dropped: with 50 bytes left,
        // the identity takes 40 and the remaining 10 end the loop before a card is added.
        if (end - p < static_cast<std::ptrdiff_t>(kAddressBytes))
            break;
        p = ReadTextField(p, end, kAddressBytes, card.ip);
        v.list.push_back(std::move(card));
    }
    return p;
}

void LedPackTimer(Bytes &b, const LED_TIMER &v)
{
    PutU32(b, v.id);
    // Each flag is cut to its low byte, so values above 255 do not survive; 256 would arrive as 0.
    for (std::uint32_t flag : {v.onoff, v.switchNum, v.status, v.everyday})
        PutU8(b, static_cast<std::uint8_t>(flag));
    PutU32(b, static_cast<std::uint32_t>(v.date.year));
    PutU32(b, static_cast<std::uint32_t>(v.date.month));
    PutU32(b, static_cast<std::uint32_t>(v.date.day));
    PutU32(b, static_cast<std::uint32_t>(v.week));
    PutU32(b, v.time.hour);
    PutU32(b, v.time.min);
    PutU32(b, v.time.sec);
}

Cursor LedUnpackSystemTime(LED_SYSTEM_TIME &v, Cursor p, Cursor end)
{
    p = ReadInt32(p, end, v.date.year);
    p = ReadInt32(p, end, v.date.month);
    p = ReadInt32(p, end, v.date.day);
    p = ReadUInt32(p, end, v.time.hour);
    p = ReadUInt32(p, end, v.time.min);
    return ReadUInt32(p, end, v.time.sec);
}

Cursor LedUnpackTimer(LED_TIMER &v, Cursor p, Cursor end)
{
    p = ReadUInt32(p, end, v.id);
    for (std::uint32_t *flag : {&v.onoff, &v.switchNum, &v.status, &v.everyday}) {
        // The targets are 32 bits wide but have one byte each on the wire, hence the temporary. A
        // missing byte leaves its flag as it was.
        std::uint8_t byte = 0;
        const Cursor next = ReadUInt8(p, end, byte);
        if (next != p)
            *flag = byte;
        p = next;
    }
    p = ReadInt32(p, end, v.date.year);
    p = ReadInt32(p, end, v.date.month);
    p = ReadInt32(p, end, v.date.day);
    p = ReadInt32(p, end, v.week);
    p = ReadUInt32(p, end, v.time.hour);
    p = ReadUInt32(p, end, v.time.min);
    return ReadUInt32(p, end, v.time.sec);
}

void LedPackDotAdjust(Bytes &b, const LED_DOT_ADJUST &v)
{
    // The card id opens this part itself, so the sender target placed in front of it must be
    // packed without one.
    PutU64(b, v.recvcardId);
    LedPackBrightBlock(b, v.block);
    PutU32(b, static_cast<std::uint32_t>(v.groups.size()));
    for (const auto &g : v.groups) {
        PutU16(b, g.value);
        PutU32(b, static_cast<std::uint32_t>(g.blocks.size()));
        for (const auto &block : g.blocks)
            LedPackBrightBlock(b, block);
    }
}

void LedPackSenderTarget(Bytes &b, const LED_SENDER_MODE &sender, const std::uint64_t *cardId)
{
    // 40 + 4 = 44 bytes, or 52 with a card id.
    LedPackId(b, sender.senderIP);
    PutU32(b, static_cast<std::uint32_t>(sender.nMSMode));
    if (cardId)
        PutU64(b, *cardId);
}

} // namespace ledsdk
