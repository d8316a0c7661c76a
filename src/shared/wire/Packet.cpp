// Packet header coding and the cutting of a byte stream into packets.
#include <QSV_Wire/Packet.h>

#include <cstring>

namespace wire {

namespace {

std::uint32_t LoadLe32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void StoreLe32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

} // namespace

void PACKET_HEADER::Encode(void *dst36) const
{
    auto *p = static_cast<std::uint8_t *>(dst36);
    StoreLe32(p + 0, marker);
    StoreLe32(p + 4, requestId);
    StoreLe32(p + 8, code);
    for (int i = 0; i < 5; ++i)
        StoreLe32(p + 12 + 4 * i, reserved[i]);
    StoreLe32(p + 32, bodyLength);
}

PACKET_HEADER PACKET_HEADER::Decode(const void *src36)
{
    const auto *p = static_cast<const std::uint8_t *>(src36);
    PACKET_HEADER h;
    h.marker = LoadLe32(p + 0);
    h.requestId = LoadLe32(p + 4);
    h.code = LoadLe32(p + 8);
    for (int i = 0; i < 5; ++i)
        h.reserved[i] = LoadLe32(p + 12 + 4 * i);
    h.bodyLength = LoadLe32(p + 32);
    return h;
}

std::uint32_t ReadHeaderWord(const void *header, unsigned index)
{
    return LoadLe32(static_cast<const std::uint8_t *>(header) + 4 * index);
}

void WriteHeaderWord(void *header, unsigned index, std::uint32_t value)
{
    StoreLe32(static_cast<std::uint8_t *>(header) + 4 * index, value);
}

std::u16string PacketView::BodyText() const
{
    std::u16string text;
    BodyTextInto(text);
    return text;
}

void PacketView::BodyTextInto(std::u16string &out) const
{
    out.resize(bodyBytes / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = char16_t(body[2 * i] | (body[2 * i + 1] << 8));
}

CutResult CutPackets(const void *data, std::size_t available, std::uint64_t maxBodyBytes,
                     const std::function<void(const PacketView &)> &onPacket)
{
    CutResult result;
    const auto *start = static_cast<const std::uint8_t *>(data);
    std::size_t used = 0;
    while (available - used >= kHeaderSize) {
        const std::uint8_t *at = start + used;
        const std::uint32_t bodyLength = LoadLe32(at + 32);
        if (bodyLength > maxBodyBytes) {
            result.status = CutStatus::BodyTooLarge;
            result.badBodyLength = bodyLength;
            break;
        }
        // 64-bit arithmetic: no wrap-around whatever the header says.
        if (std::uint64_t(available - used) < std::uint64_t(kHeaderSize) + bodyLength)
            break;
        PacketView view;
        view.header = PACKET_HEADER::Decode(at);
        view.packet = at;
        view.body = at + kHeaderSize;
        view.bodyBytes = bodyLength;
        if (onPacket)
            onPacket(view);
        used += kHeaderSize + bodyLength;
    }
    result.consumed = used;
    return result;
}

CutResult StreamAssembler::Feed(const void *data, std::size_t size,
                                const std::function<void(const PacketView &)> &onPacket)
{
    pending_.append(static_cast<const char *>(data), size);
    CutResult r = CutPackets(pending_.data(), pending_.size(), maxBodyBytes_, onPacket);
    if (r.status != CutStatus::Ok) {
        pending_.clear();
        pending_.shrink_to_fit();
        return r;
    }
    pending_.erase(0, r.consumed);
    return r;
}

std::string EncodePacket(std::uint32_t marker, std::uint32_t requestId, std::uint32_t code, std::u16string_view body)
{
    std::string out(kHeaderSize + body.size() * 2, '\0');
    PACKET_HEADER h;
    h.marker = marker;
    h.requestId = requestId;
    h.code = code;
    h.bodyLength = std::uint32_t(body.size() * 2);
    h.Encode(out.data());
    auto *p = reinterpret_cast<std::uint8_t *>(out.data()) + kHeaderSize;
    for (char16_t c : body) {
        *p++ = std::uint8_t(c);
        *p++ = std::uint8_t(c >> 8);
    }
    return out;
}

} // namespace wire
