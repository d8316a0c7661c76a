// Byte records: see Records.h.
#include <Kandor/Records.h>

namespace kandor {

void Reader::Need(std::size_t n, const char *what) const
{
    if (n > size_ - at_)
        throw ParseError(what);
}

std::uint32_t Reader::Be32()
{
    Need(4, kTruncate);
    const std::uint8_t *p = data_ + at_;
    at_ += 4;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t Reader::Be16()
{
    Need(2, kTruncate);
    const std::uint8_t *p = data_ + at_;
    at_ += 2;
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t Reader::Le32()
{
    Need(4, kTruncate);
    const std::uint8_t *p = data_ + at_;
    at_ += 4;
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

std::uint16_t Reader::Le16()
{
    Need(2, kTruncate);
    const std::uint8_t *p = data_ + at_;
    at_ += 2;
    return static_cast<std::uint16_t>((p[1] << 8) | p[0]);
}

std::uint8_t Reader::Byte()
{
    Need(1, kTruncate);
    return data_[at_++];
}

Bytes Reader::Take(std::size_t n)
{
    Need(n, kInsert);
    Bytes out(data_ + at_, data_ + at_ + n);
    at_ += n;
    return out;
}

void Reader::Pass(std::size_t n)
{
    Need(n, kInsert);
    at_ += n;
}

void Reader::Skip(std::size_t n)
{
    Need(n, kTruncate);
    at_ += n;
}

void PutBe32(Bytes &out, std::uint32_t v)
{
    out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}
void PutBe16(Bytes &out, std::uint16_t v) { out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }
void PutLe32(Bytes &out, std::uint32_t v)
{
    out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}
void PutLe16(Bytes &out, std::uint16_t v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }

ClientPacket ReadClientPacket(const std::uint8_t *body, std::size_t size)
{
    Reader r(body, size);
    ClientPacket p;
    p.systemId = static_cast<std::int32_t>(r.Be32());
    p.cubeId = r.Be16();
    p.command = r.Be32();
    p.payload = r.Here();
    p.payloadSize = r.Left();
    return p;
}

namespace {

ItemList ReadList(Reader &r, bool keyed)
{
    ItemList list;
    const auto count = static_cast<std::int32_t>(r.Be32());
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t key = keyed ? r.Be32() : static_cast<std::uint32_t>(i);
        ItemEntry e;
        e.cubeId = r.Be16();
        const std::uint32_t length = r.Be32();
        e.body = r.Take(length);
        list.ids.push_back(e.cubeId);
        list.items[key] = std::move(e);
    }
    return list;
}

} // namespace

ItemList ReadItemList(Reader &r) { return ReadList(r, false); }
ItemList ReadKeyedItemList(Reader &r) { return ReadList(r, true); }

CubeFrame ReadCubeFrame(const std::uint8_t *bytes, std::size_t size)
{
    Reader r(bytes, size);
    CubeFrame f;
    f.sequence = r.Le32();
    const std::size_t bodyStart = r.Position();
    f.command = r.Le16();
    f.length = r.Le32();
    r.Pass(f.length);
    f.body.assign(bytes + bodyStart, bytes + bodyStart + 6 + f.length);
    return f;
}

std::uint16_t BodyCommand(const Bytes &body)
{
    if (body.size() < 2)
        return 0;
    return static_cast<std::uint16_t>(body[0] | (body[1] << 8));
}

Bytes MakeFrameBody(std::uint16_t command, const std::uint8_t *data, std::size_t length)
{
    Bytes b;
    PutLe16(b, command);
    PutLe32(b, static_cast<std::uint32_t>(length));
    if (length)
        b.insert(b.end(), data, data + length);
    return b;
}

RELAY_RECORD MakeRelayRecord(CKandorClient *client, std::uint32_t command, const ClientPacket &header,
                             const ItemList &items)
{
    RELAY_RECORD rec;
    rec.systemId = header.systemId;
    rec.busySystemId = header.systemId;
    rec.client = client;
    rec.clientCommand = command;
    for (const auto &[k, e] : items.items) {
        rec.results[k].cubeId = e.cubeId;
    }
    rec.pending = static_cast<int>(rec.results.size());
    return rec;
}

RELAY_RECORD MakeRelayRecord(CKandorClient *client, std::uint32_t command, const ClientPacket &header)
{
    RELAY_RECORD rec;
    rec.systemId = header.systemId;
    rec.busySystemId = header.systemId;
    rec.client = client;
    rec.clientCommand = command;
    rec.results[0].cubeId = header.cubeId;
    rec.pending = 1;
    return rec;
}

} // namespace kandor
