// The command methods of CLEDProtocol: sender identity, union, clock,
// network and synchronisation; signal, image and output mode; walls, output
// locations, cabinets and test pictures; display parameters. Each builds its
// body, runs one exchange and decodes the reply (see LedProtocol.h).
//
// Counts that a reply announces are limited by what the rest of its body can
// hold before any list is sized, so no reply makes the library allocate
// without bound.
#include "LedProtocol.h"

#include <algorithm>

namespace ledsdk {

namespace {

Bytes IdBody(const std::wstring &id)
{
    Bytes b;
    LedPackId(b, id);
    return b;
}

// A count from a reply, cut to the entries of `entryBytes` that fit in the rest.
std::uint32_t BoundedCount(std::uint32_t count, Cursor p, Cursor end, std::size_t entryBytes)
{
    const auto left = static_cast<std::size_t>(end > p ? end - p : 0);
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, left / entryBytes));
}

Cursor ReadSenderLinkFields(LED_SENDER_LINK &link, Cursor p, Cursor end)
{
    p = ReadTextField(p, end, kIdBytes, link.senderId);
    p = ReadTextField(p, end, kAddressBytes, link.ip);
    return ReadUInt32(p, end, link.commChannel);
}

} // namespace

// ---------------------------------------------------------------- identity, union, clock, network

bool CLEDProtocol::GetVersion(const std::wstring &address, const std::wstring &id, LED_DEVICE_VERSION &out)
{
    return RunBool(address, IdBody(id), 10, 710, nullptr, [&out](Cursor p, Cursor end) {
        for (std::wstring *field : {&out.type, &out.pcb, &out.pcba, &out.fpga, &out.software})
            p = ReadTextField(p, end, kVersionBytes, *field);
    });
}

bool CLEDProtocol::GetRecvcardVersion(const std::wstring &address, const LED_SENDER_MODE &sender,
                                      std::uint64_t cardId, LED_DEVICE_VERSION &out)
{
    Bytes body;
    LedPackSenderTarget(body, sender, &cardId);
    return RunBool(address, body, 11, 711, nullptr, [&out](Cursor p, Cursor end) {
        if (end - p >= 4 * static_cast<std::ptrdiff_t>(kVersionBytes))
            LedUnpackRecvcardVersion(out, p, end);
    });
}

TVKRESULT CLEDProtocol::GetMfCardVersion(const std::wstring &cardId, LED_DEVICE_VERSION &out)
{
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(L"", IdBody(cardId), 12, 712, reply, p, true);
    if (r != Result(0))
        return r;
    const Cursor end = reply.data() + reply.size();
    for (std::wstring *field : {&out.type, &out.pcb, &out.pcba, &out.fpga, &out.software})
        p = ReadTextField(p, end, kVersionBytes, *field);
    return r;
}

bool CLEDProtocol::GetSenderUnion(const std::wstring &address, std::list<LED_SENDER_INFO> &out)
{
    if (!HasCurrentSender())
        return false;
    Bytes reply;
    if (!SendCommand(address, {}, 302, 722, reply) || reply.size() < 4)
        return false;
    const Cursor end = reply.data() + reply.size();
    std::uint32_t status = 0, length = 0;
    Cursor p = ReadUInt32(reply.data(), end, status);
    if (status != 0 || p == end)
        return false;
    p = ReadUInt32(p, end, length);
    if (p == end)
        return true;
    out.clear();
    std::uint32_t count = 0;
    p = ReadUInt32(p, end, count);
    // Entries the body does not reach stay empty (a box announcing more
    // senders than it lists keeps them countable); no reply can announce
    // more 72-byte entries than the largest frame holds.
    const std::uint32_t bounded = std::min<std::uint32_t>(count, kMaxRestLength / 72);
    out.resize(bounded);
    for (auto &s : out) {
        p = ReadTextField(p, end, kIdBytes, s.senderId);
        p = ReadTextField(p, end, kAddressBytes, s.ip);
        p = ReadUInt32(p, end, s.chanIn);
        p = ReadUInt32(p, end, s.chanOut);
    }
    return true;
}

bool CLEDProtocol::SetDevUnion(const std::list<LED_SENDER_INFO> &list, std::uint32_t &status)
{
    if (!HasCurrentSender())
        return false;
    Bytes body;
    PutU32(body, static_cast<std::uint32_t>(list.size()));
    for (const auto &s : list) {
        if (body.size() == body.capacity())
            body.reserve(body.capacity() + 1024);
        LedPackId(body, s.senderId);
        PutU32(body, s.chanIn);
        PutU32(body, s.chanOut);
    }
    Bytes reply;
    std::wstring current;
    {
        std::lock_guard lock(exchange_);
        current = senderIP_;
    }
    if (!SendCommand(current, body, 103, 700, reply) || reply.size() < 4)
        return false;
    ReadUInt32(reply.data(), reply.data() + reply.size(), status);
    return status == 0;
}

TVKRESULT CLEDProtocol::GetSenderType(const std::wstring &address, const std::wstring &id, std::uint32_t &type)
{
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, IdBody(id), 317, 737, reply, p);
    if (r == Result(0))
        ReadUInt32(p, reply.data() + reply.size(), type);
    return r;
}

TVKRESULT CLEDProtocol::SetSenderType(const std::wstring &id, const std::wstring &address, std::uint32_t type)
{
    if (!HasCurrentSender())
        return Result(1);
    if (type == 1 && !Connect(1, address, true))
        return Result(5);
    Bytes body = IdBody(id);
    PutU32(body, type);
    return Setting(address, body, 112);
}

TVKRESULT CLEDProtocol::SetSenderDefault(const std::wstring &address, const std::wstring &id)
{
    return Setting(address, IdBody(id), 117);
}

TVKRESULT CLEDProtocol::GetSystemTime(const std::wstring &address, const std::wstring &id, LED_DATE &date,
                                      LED_TIME &time)
{
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, IdBody(id), 307, 727, reply, p);
    if (r != Result(0))
        return r;
    LED_SYSTEM_TIME clock{date, time};
    LedUnpackSystemTime(clock, p, reply.data() + reply.size());
    date = clock.date;
    time = clock.time;
    return r;
}

TVKRESULT CLEDProtocol::SetSystemTime(const std::wstring &address, const std::wstring &id, const LED_DATE &date,
                                      const LED_TIME &time)
{
    Bytes body = IdBody(id);
    PutU32(body, static_cast<std::uint32_t>(date.year));
    PutU32(body, static_cast<std::uint32_t>(date.month));
    PutU32(body, static_cast<std::uint32_t>(date.day));
    PutU32(body, time.hour);
    PutU32(body, time.min);
    PutU32(body, time.sec);
    return Setting(address, body, 104);
}

TVKRESULT CLEDProtocol::GetNetWork(const std::wstring &address, const std::wstring &id, LED_NETWORK &out)
{
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, IdBody(id), 308, 728, reply, p);
    if (r == Result(0))
        LedUnpackNetwork(out, p, reply.data() + reply.size());
    return r;
}

TVKRESULT CLEDProtocol::SetNetWork(const std::wstring &address, const std::wstring &id, const LED_NETWORK &net)
{
    Bytes body = IdBody(id);
    LedPackNetwork(body, net);
    return Setting(address, body, 105);
}

TVKRESULT CLEDProtocol::BCGetNetWork(const std::wstring &address, const std::wstring &id, LED_NETWORK &out)
{
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, IdBody(id), 318, 738, reply, p);
    if (r == Result(0))
        LedUnpackNetwork(out, p, reply.data() + reply.size());
    return r;
}

TVKRESULT CLEDProtocol::BCSetNetWork(const std::wstring &address, const std::wstring &id, const LED_NETWORK &net)
{
    Bytes body = IdBody(id);
    LedPackNetwork(body, net);
    return Setting(address, body, 115);
}

TVKRESULT CLEDProtocol::GetSyncMode(const std::wstring &address, const std::wstring &id, std::uint32_t &mode)
{
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, IdBody(id), 305, 725, reply, p);
    std::uint8_t byte = 0;
    if (r == Result(0) && ReadUInt8(p, reply.data() + reply.size(), byte) != p)
        mode = byte;
    return r;
}

TVKRESULT CLEDProtocol::SetSyncMode(const std::wstring &address, const std::wstring &id, std::uint32_t mode)
{
    Bytes body = IdBody(id);
    PutU8(body, static_cast<std::uint8_t>(mode));
    return Setting(address, body, 113);
}

TVKRESULT CLEDProtocol::StartSync(const std::wstring &address, const std::wstring &id)
{
    return Setting(address, IdBody(id), 114);
}

// ---------------------------------------------------------------- signal, image, output mode

TVKRESULT CLEDProtocol::SetInputSignalType(const std::wstring &address, const std::wstring &id, std::uint8_t type)
{
    Bytes body = IdBody(id);
    PutU8(body, type);
    return Setting(address, body, 116);
}

TVKRESULT CLEDProtocol::GetInputSignalProp(const std::wstring &address, const std::wstring &id,
                                           std::uint8_t selector, LED_SIGNAL_PROP &out)
{
    Bytes body = IdBody(id);
    PutU8(body, selector);
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, body, 303, 723, reply, p);
    if (r == Result(0))
        LedUnpackSignalProp(out, p, reply.data() + reply.size());
    return r;
}

TVKRESULT CLEDProtocol::SetOutputSignalProp(const std::wstring &address, const std::wstring &id,
                                            const LED_OUTPUT_SIGNAL &v)
{
    Bytes body = IdBody(id);
    LedPackOutputSignal(body, v);
    return Setting(address, body, 100);
}

TVKRESULT CLEDProtocol::GetOutputSignalProp(const std::wstring &address, const std::wstring &id,
                                            std::uint8_t selector, LED_OUTPUT_SIGNAL &out)
{
    Bytes body = IdBody(id);
    PutU8(body, selector);
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, body, 304, 724, reply, p);
    if (r == Result(0) && p != reply.data() + reply.size())
        LedUnpackOutputSignal(out, p, reply.data() + reply.size());
    return r;
}

TVKRESULT CLEDProtocol::SetImageFF(const std::wstring &address, const std::wstring &id, std::uint32_t selector,
                                   const LED_IMAGE_FF &v)
{
    Bytes body = IdBody(id);
    PutU32(body, selector);
    for (std::uint32_t x : {v.still, v.darkEnhanced, v.reserved1, v.reserved2})
        PutU8(body, static_cast<std::uint8_t>(x));
    return Setting(address, body, 101);
}

TVKRESULT CLEDProtocol::GetImageFF(const std::wstring &address, const std::wstring &id, std::uint32_t selector,
                                   LED_IMAGE_FF &out)
{
    Bytes body = IdBody(id);
    PutU32(body, selector);
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, body, 306, 726, reply, p);
    if (r != Result(0))
        return r;
    const Cursor end = reply.data() + reply.size();
    for (std::uint32_t *field : {&out.still, &out.darkEnhanced, &out.reserved1, &out.reserved2}) {
        std::uint8_t byte = 0;
        const Cursor next = ReadUInt8(p, end, byte);
        if (next != p)
            *field = byte;
        p = next;
    }
    return r;
}

TVKRESULT CLEDProtocol::SetOutputMode(const std::wstring &address, const std::wstring &id, std::uint8_t mode)
{
    Bytes body = IdBody(id);
    PutU8(body, mode);
    return Setting(address, body, 107);
}

TVKRESULT CLEDProtocol::GetOutputMode(const std::wstring &address, const std::wstring &id, std::uint8_t &mode)
{
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, IdBody(id), 312, 732, reply, p);
    if (r == Result(0))
        ReadUInt8(p, reply.data() + reply.size(), mode);
    return r;
}

TVKRESULT CLEDProtocol::SetEdid(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint16_t channel,
                                std::uint16_t width, std::uint16_t height)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    PutU16(body, channel);
    PutU16(body, width);
    PutU16(body, height);
    return Setting(address, body, 118);
}

// ---------------------------------------------------------------- walls

TVKRESULT CLEDProtocol::CreateWall(const std::wstring &address, const LED_WALL_DESC &wall)
{
    Bytes body;
    LedPackWall(body, wall);
    return Setting(address, body, 20);
}

TVKRESULT CLEDProtocol::DeleteWall(std::uint32_t number, const std::wstring &address)
{
    Bytes body;
    PutU32(body, number);
    return Setting(address, body, 21);
}

TVKRESULT CLEDProtocol::OpenWall(std::uint32_t number, const std::wstring &address)
{
    Bytes body;
    PutU32(body, number);
    return Setting(address, body, 22);
}

TVKRESULT CLEDProtocol::CloseWall(std::uint32_t number)
{
    Bytes body;
    PutU32(body, number);
    return Setting(L"", body, 23);
}

TVKRESULT CLEDProtocol::AddRecvcard(std::uint32_t number, const LED_RECVCARD &card)
{
    Bytes body;
    PutU32(body, number);
    LedPackWallCard(body, card);
    return Setting(L"", body, 24);
}

TVKRESULT CLEDProtocol::DelRecvcard(std::uint32_t number, const LED_RECVCARD &card)
{
    Bytes body;
    PutU32(body, number);
    LedPackWallCard(body, card);
    return Setting(L"", body, 25);
}

TVKRESULT CLEDProtocol::ShowRecvcardID(const std::wstring &address, const LED_SENDER_MODE &sender,
                                       std::uint32_t value)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    PutU32(body, value);
    return Setting(address, body, 26);
}

TVKRESULT CLEDProtocol::ShowDigital(const std::wstring &address, const LED_SENDER_MODE &sender,
                                    std::uint32_t value1, std::uint32_t value2)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    PutU32(body, value1);
    PutU32(body, value2);
    return Setting(address, body, 27);
}

TVKRESULT CLEDProtocol::GetWallInfo(std::uint32_t number, const std::wstring &address, std::list<LED_WALL_DESC> &out)
{
    Bytes body;
    PutU32(body, number);
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, body, 300, 720, reply, p);
    const Cursor end = reply.data() + reply.size();
    if (r != Result(0) || p == end)
        return r;
    std::uint32_t count = 0;
    p = ReadUInt32(p, end, count);
    if (count == 0)
        return r;
    out.clear();
    while (p < end) {
        const Cursor start = p;
        LED_WALL_DESC wall;
        p = ReadUInt32(p, end, wall.number);
        p = ReadTextField(p, end, kAddressBytes, wall.name);
        p = ReadTextField(p, end, kIdBytes, wall.mfcardId);
        p = ReadTextField(p, end, kAddressBytes, wall.mfcardIp);
        p = ReadUInt16(p, end, wall.rows);
        p = ReadUInt16(p, end, wall.cols);
        p = ReadUInt32(p, end, wall.width);
        p = ReadUInt32(p, end, wall.height);
        std::uint32_t cards = 0;
        p = ReadUInt32(p, end, cards);
        wall.recvcards.resize(BoundedCount(cards, p, end, 148));
        for (auto &card : wall.recvcards) {
            p = ReadUInt64(p, end, card.recvcardId);
            p = ReadUInt16(p, end, card.row);
            p = ReadUInt16(p, end, card.col);
            p = ReadSenderLinkFields(card.mainSender, p, end);
            p = ReadSenderLinkFields(card.backupSender, p, end);
        }
        out.push_back(std::move(wall));
        if (p == start)
            break;
    }
    return r;
}

TVKRESULT CLEDProtocol::GetDefaultWallID(const std::wstring &address, std::uint32_t &number)
{
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, {}, 311, 731, reply, p);
    if (r == Result(0))
        ReadUInt32(p, reply.data() + reply.size(), number);
    return r;
}

// ---------------------------------------------------------------- test pictures

TVKRESULT CLEDProtocol::SetTestPic(const std::wstring &address, const LED_SENDER_MODE &sender,
                                   const LED_TEST_PIC &pic)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    PutU32(body, pic.picType);
    // The length sent is that of the bytes that follow, whatever `len` says.
    PutU32(body, static_cast<std::uint32_t>(pic.picData.size()));
    body.insert(body.end(), pic.picData.begin(), pic.picData.end());
    return Setting(address, body, 106);
}

TVKRESULT CLEDProtocol::GetTestPic(const std::wstring &address, const LED_SENDER_MODE &sender, LED_TEST_PIC &out)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, body, 309, 729, reply, p);
    if (r != Result(0))
        return r;
    const Cursor end = reply.data() + reply.size();
    p = ReadUInt32(p, end, out.picType);
    p = ReadUInt32(p, end, out.len);
    if (out.len != 0 && p < end) {
        const auto n = std::min<std::size_t>(out.len, static_cast<std::size_t>(end - p));
        out.picData.insert(out.picData.end(), p, p + n);
    }
    return r;
}

TVKRESULT CLEDProtocol::GetAllTestPic(const std::wstring &address, const std::wstring &id, std::uint32_t &value,
                                      std::list<std::int32_t> &out)
{
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, IdBody(id), 310, 730, reply, p);
    if (r != Result(0))
        return r;
    const Cursor end = reply.data() + reply.size();
    p = ReadUInt32(p, end, value);
    while (end - p >= 4) {
        std::int32_t v = 0;
        p = ReadInt32(p, end, v);
        out.push_back(v);
    }
    return r;
}

// ---------------------------------------------------------------- output locations, zones, cabinets

TVKRESULT CLEDProtocol::SetOutputLoc(const std::wstring &address, const std::wstring &id, std::uint32_t selector,
                                     const LED_OUTPUT_LOC &loc)
{
    Bytes body = IdBody(id);
    PutU32(body, selector);
    LedPackOutputLoc(body, loc);
    return Setting(address, body, 108);
}

TVKRESULT CLEDProtocol::GetOutputLoc(const std::wstring &address, const std::wstring &id, std::uint32_t selector,
                                     LED_OUTPUT_LOC &out)
{
    Bytes body = IdBody(id);
    PutU32(body, selector);
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, body, 314, 734, reply, p);
    const Cursor end = reply.data() + reply.size();
    if (r != Result(0) || p == end)
        return r;
    p = ReadUInt16(p, end, out.location.row);
    p = ReadUInt16(p, end, out.location.col);
    p = ReadUInt16(p, end, out.scale.row);
    p = ReadUInt16(p, end, out.scale.col);
    out.lstRecvcardConn.clear();
    std::uint32_t count = 0;
    p = ReadUInt32(p, end, count);
    out.lstRecvcardConn.resize(BoundedCount(count, p, end, 40));
    for (auto &c : out.lstRecvcardConn) {
        p = ReadUInt16(p, end, c.recvcardLcation.row);
        p = ReadUInt16(p, end, c.recvcardLcation.col);
        p = ReadUInt32(p, end, c.chanMask);
        c.lstChanConn.assign(4, LED_CHAN_CONN{});
        for (auto &ch : c.lstChanConn) {
            p = ReadUInt16(p, end, ch.chan);
            p = ReadUInt16(p, end, ch.connRecvcard.row);
            p = ReadUInt16(p, end, ch.connRecvcard.col);
            p = ReadUInt16(p, end, ch.connChan);
        }
    }
    return r;
}

TVKRESULT CLEDProtocol::ShowOutputLoc(const std::wstring &address, const LED_SENDER_MODE &sender)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    return Setting(address, body, 109);
}

TVKRESULT CLEDProtocol::ShowNormal(const std::wstring &address, const LED_SENDER_MODE &sender)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    return Setting(address, body, 110);
}

TVKRESULT CLEDProtocol::GetRecvcardZone(const std::wstring &address, const std::wstring &id, std::uint32_t selector,
                                        std::list<LED_RECVCARD_LOCATION> &out)
{
    Bytes body = IdBody(id);
    PutU32(body, selector);
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, body, 315, 735, reply, p);
    if (r != Result(0))
        return r;
    const Cursor end = reply.data() + reply.size();
    std::uint32_t count = 0;
    p = ReadUInt32(p, end, count);
    while (end - p >= 12) {
        LED_RECVCARD_LOCATION l;
        p = ReadUInt64(p, end, l.recvcardId);
        p = ReadUInt16(p, end, l.location.row);
        p = ReadUInt16(p, end, l.location.col);
        out.push_back(l);
    }
    return r;
}

TVKRESULT CLEDProtocol::SetCellConf(const std::wstring &address, const std::wstring &id, const LED_CELL_CONF &conf)
{
    Bytes body = IdBody(id);
    PutU32(body, conf.cellType);
    PutU32(body, conf.resol.width);
    PutU32(body, conf.resol.height);
    PutU16(body, conf.recvcardNumX);
    PutU16(body, conf.recvcardNumY);
    return Setting(address, body, 111);
}

TVKRESULT CLEDProtocol::GetCellConf(const std::wstring &address, const std::wstring &id, LED_CELL_CONF &out)
{
    Bytes reply;
    Cursor p = nullptr;
    const TVKRESULT r = Run(address, IdBody(id), 316, 736, reply, p);
    if (r != Result(0))
        return r;
    const Cursor end = reply.data() + reply.size();
    p = ReadUInt32(p, end, out.cellType);
    p = ReadUInt32(p, end, out.resol.width);
    p = ReadUInt32(p, end, out.resol.height);
    p = ReadUInt16(p, end, out.recvcardNumX);
    ReadUInt16(p, end, out.recvcardNumY);
    return r;
}

// ---------------------------------------------------------------- display parameters

bool CLEDProtocol::GetBrightnesspct(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                    std::uint16_t &brightW)
{
    Bytes body;
    LedPackSenderTarget(body, sender, &cardId);
    // A reply without its value is a failed read, never a brightness of 0.
    bool complete = false;
    return RunBool(address, body, 501, 921, nullptr,
                   [&](Cursor p, Cursor end) { complete = ReadUInt16(p, end, brightW) != p; }) &&
           complete;
}

bool CLEDProtocol::SetModeBrightness(const std::wstring &address, const LED_SENDER_MODE &sender,
                                     std::uint64_t cardId, std::uint32_t selector1, std::uint32_t selector2,
                                     const std::list<LED_BRIGHT_BLOCK> &blocks, std::uint32_t *status)
{
    Bytes body;
    LedPackSenderTarget(body, sender, &cardId);
    PutU32(body, selector1);
    PutU32(body, selector2);
    PutU32(body, static_cast<std::uint32_t>(blocks.size()));
    for (const auto &b : blocks)
        LedPackBrightBlock(body, b);
    return RunBool(address, body, 202, 700, status, nullptr);
}

bool CLEDProtocol::GetModeBrightness(const std::wstring &address, const LED_SENDER_MODE &sender,
                                     std::uint64_t cardId, std::uint32_t selector, std::uint32_t &value,
                                     std::list<LED_BRIGHT_BLOCK> &blocks)
{
    Bytes body;
    LedPackSenderTarget(body, sender, &cardId);
    PutU32(body, selector);
    return RunBool(address, body, 502, 922, nullptr, [&](Cursor p, Cursor end) {
        p = ReadUInt32(p, end, value);
        while (end - p >= 18) {
            LED_BRIGHT_BLOCK b;
            p = LedUnpackBrightBlock(b, p, end);
            blocks.push_back(b);
        }
    });
}

bool CLEDProtocol::SetDotBrightness(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                    std::uint32_t selector1, std::uint32_t selector2, const LED_BRIGHT_BLOCK &block,
                                    std::uint32_t *status)
{
    Bytes body;
    LedPackSenderTarget(body, sender, &cardId);
    PutU32(body, selector1);
    PutU32(body, selector2);
    LedPackBrightBlock(body, block);
    return RunBool(address, body, 204, 700, status, nullptr);
}

bool CLEDProtocol::GetDotBrightness(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                                    std::uint32_t selector1, std::uint32_t selector2, LED_BRIGHT_BLOCK &block)
{
    Bytes body;
    LedPackSenderTarget(body, sender, &cardId);
    PutU32(body, selector1);
    PutU32(body, selector2);
    return RunBool(address, body, 504, 924, nullptr,
                   [&](Cursor p, Cursor end) { LedUnpackBrightBlock(block, p, end); });
}

bool CLEDProtocol::SetColorTemp(const std::wstring &address, const LED_SENDER_MODE &sender, const LED_COLOR_TEMP &v,
                                std::uint32_t *status)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    for (std::uint16_t x : {v.mode, v.brightR, v.brightG, v.brightB})
        PutU16(body, x);
    return RunBool(address, body, 203, 700, status, nullptr);
}

bool CLEDProtocol::GetColorTemp(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint16_t mode,
                                LED_COLOR_TEMP &out)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    PutU16(body, mode);
    return RunBool(address, body, 503, 923, nullptr, [&](Cursor p, Cursor end) {
        for (std::uint16_t *x : {&out.mode, &out.brightR, &out.brightG, &out.brightB})
            p = ReadUInt16(p, end, *x);
    });
}

bool CLEDProtocol::SetScan(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                           const LED_SCAN_PARAM &v, std::uint32_t *status)
{
    Bytes body;
    LedPackSenderTarget(body, sender, &cardId);
    LedPackScan(body, v);
    return RunBool(address, body, 200, 700, status, nullptr);
}

bool CLEDProtocol::GetScan(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                           LED_SCAN_PARAM &out)
{
    Bytes body;
    LedPackSenderTarget(body, sender, &cardId);
    return RunBool(address, body, 500, 920, nullptr, [&](Cursor p, Cursor end) { LedUnpackScan(out, p, end); });
}

bool CLEDProtocol::SetCcdRiver(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                               std::uint8_t value, std::uint32_t *status)
{
    Bytes body;
    LedPackSenderTarget(body, sender, &cardId);
    PutU8(body, value);
    return RunBool(address, body, 205, 700, status, nullptr);
}

bool CLEDProtocol::GetCcdRiver(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint64_t cardId,
                               std::uint8_t &value)
{
    Bytes body;
    LedPackSenderTarget(body, sender, &cardId);
    return RunBool(address, body, 505, 925, nullptr, [&](Cursor p, Cursor end) { ReadUInt8(p, end, value); });
}

bool CLEDProtocol::SetGamma(const std::wstring &address, const LED_SENDER_MODE &sender, const LED_GAMMA &v,
                            std::uint32_t *status)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    LedPackGamma(body, v);
    return RunBool(address, body, 210, 700, status, nullptr);
}

bool CLEDProtocol::SetHWGamma(const std::wstring &address, const LED_SENDER_MODE &sender, const LED_GAMMA &v,
                              std::uint32_t *status)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    LedPackGamma(body, v);
    return RunBool(address, body, 211, 700, status, nullptr);
}

bool CLEDProtocol::GetGamma(const std::wstring &address, const LED_SENDER_MODE &sender, std::uint32_t selector,
                            LED_GAMMA &out)
{
    Bytes body;
    LedPackSenderTarget(body, sender);
    PutU32(body, selector);
    return RunBool(address, body, 509, 929, nullptr, [&](Cursor p, Cursor end) { LedUnpackGamma(out, p, end); });
}

} // namespace ledsdk
