// Packet header coding and the cutting of a byte stream into packets.
#include <QSV_Wire/Packet.h>

#include <bit>
#include <cstring>
#include <cwctype>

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

// Units of an ASCII run taken a block at a time: a block whose every unit is
// 1..0x7F is copied as its low bytes, the first other block is left to the
// unit-by-unit loop. Received answers are mostly ASCII markup, and the loop
// below, one branchy unit at a time, was the dearest part of taking a large
// answer in.
constexpr std::size_t kAsciiBlock = 16;

// Units at `units` (UTF-16, little-endian bytes when `bytes`) copied while whole
// blocks are ASCII; the number of units copied to `o`. Four units are read as
// one 64-bit word where the host is little-endian.
template <bool bytes, class Units> std::size_t AsciiRun(const Units *units, std::size_t count, unsigned char *o)
{
    std::size_t done = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kHigh = 0xFF80FF80FF80FF80ull; // a unit of 0x80 or more
        constexpr std::uint64_t kOnes = 0x0001000100010001ull;
        constexpr std::uint64_t kTops = 0x8000800080008000ull;
        const auto *base = reinterpret_cast<const unsigned char *>(units);
        while (count - done >= kAsciiBlock) {
            std::uint64_t w[kAsciiBlock / 4];
            std::memcpy(w, base + 2 * done, sizeof w);
            std::uint64_t other = 0;
            for (std::uint64_t x : w)
                other |= (x & kHigh) | ((x - kOnes) & ~x & kTops); // a unit >= 0x80, or a NUL
            if (other)
                break;
            for (std::size_t k = 0; k < kAsciiBlock / 4; ++k) {
                const std::uint64_t x = w[k];
                const std::uint32_t four = std::uint32_t((x & 0xFF) | ((x >> 8) & 0xFF00) | ((x >> 16) & 0xFF0000) |
                                                         ((x >> 24) & 0xFF000000));
                std::memcpy(o + done + 4 * k, &four, 4);
            }
            done += kAsciiBlock;
        }
        return done;
    }
    while (count - done >= kAsciiBlock) {
        unsigned other = 0;
        for (std::size_t k = 0; k < kAsciiBlock; ++k) {
            std::uint32_t u;
            if constexpr (bytes)
                u = std::uint32_t(units[2 * (done + k)]) | (std::uint32_t(units[2 * (done + k) + 1]) << 8);
            else
                u = std::uint32_t(units[done + k]);
            other |= (u >= 0x80) | (u == 0);
        }
        if (other)
            break;
        for (std::size_t k = 0; k < kAsciiBlock; ++k)
            if constexpr (bytes)
                o[done + k] = static_cast<unsigned char>(units[2 * (done + k)]);
            else
                o[done + k] = static_cast<unsigned char>(units[done + k]);
        done += kAsciiBlock;
    }
    return done;
}

// UTF-8 of `count` UTF-16 code units read through unit(i), ASCII runs through
// run(i, count - i, o). Surrogates as pugixml decodes them: a lead followed
// by a trail is one code point, any other surrogate is dropped.
template <class Unit, class Run> void ToUtf8(std::size_t count, const Unit &unit, const Run &run, Utf8Text &out)
{
    const std::size_t most = count * 3 + 1; // at most 3 bytes a unit (a pair: 4 for 2)
    if (!out.data || out.capacity < most) {
        out.data.reset(new char[most]);
        out.capacity = most;
    }
    auto *o = reinterpret_cast<unsigned char *>(out.data.get());
    bool blank = true;
    std::size_t i = 0;
    std::size_t runFrom = 0; // after a block that was not all ASCII, unit by unit to its end
    for (; i < count; ++i) {
        if (!blank && i >= runFrom) {
            const std::size_t ascii = run(i, count - i, o);
            o += ascii;
            i += ascii;
            if (i == count)
                break;
            runFrom = i + kAsciiBlock;
        }
        const std::uint32_t u = unit(i);
        if (u == 0)
            break;
        if (blank && !std::iswspace(wint_t(u)))
            blank = false;
        if (u < 0x80) {
            *o++ = static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (u >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u >= 0xE000) {
            *o++ = static_cast<unsigned char>(0xE0 | (u >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (u < 0xDC00 && i + 1 < count) {
            const std::uint32_t next = unit(i + 1);
            if (next >= 0xDC00 && next < 0xE000) {
                const std::uint32_t c = 0x10000 + ((u & 0x3FF) << 10) + (next & 0x3FF);
                *o++ = static_cast<unsigned char>(0xF0 | (c >> 18));
                *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
                *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
                ++i;
            }
        }
    }
    *o = 0;
    out.size = std::size_t(reinterpret_cast<char *>(o) - out.data.get());
    // What follows a NUL is not text, but a body is blank only when it is all.
    for (; blank && i < count; ++i) {
        const std::uint32_t u = unit(i);
        if (u != 0 && !std::iswspace(wint_t(u)))
            blank = false;
    }
    out.blank = blank;
}

} // namespace

Utf8Text Utf8FromUtf16(std::u16string_view text)
{
    Utf8Text out;
    ToUtf8(
        text.size(), [&](std::size_t i) { return std::uint32_t(text[i]); },
        [&](std::size_t i, std::size_t n, unsigned char *o) { return AsciiRun<false>(text.data() + i, n, o); }, out);
    return out;
}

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
    const std::size_t units = bodyBytes / 2;
    // On a little-endian host the units are the bytes as they stand: a body
    // at an even address is copied in one block, with no filling of the
    // text first (a 100,000-signal answer is 80 MB, and the client waits for
    // this copy).
    if constexpr (std::endian::native == std::endian::little) {
        if (reinterpret_cast<std::uintptr_t>(body) % alignof(char16_t) == 0) {
            out.assign(reinterpret_cast<const char16_t *>(body), units);
            return;
        }
    }
    out.resize(units);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = char16_t(body[2 * i] | (body[2 * i + 1] << 8));
}

Utf8Text PacketView::BodyUtf8() const
{
    Utf8Text out;
    BodyUtf8Into(out);
    return out;
}

void PacketView::BodyUtf8Into(Utf8Text &out) const
{
    const std::uint8_t *b = body;
    ToUtf8(
        bodyBytes / 2, [b](std::size_t i) { return std::uint32_t(b[2 * i] | (b[2 * i + 1] << 8)); },
        [b](std::size_t i, std::size_t n, unsigned char *o) { return AsciiRun<true>(b + 2 * i, n, o); }, out);
}

PacketView PacketView::Of(const std::uint8_t *packet)
{
    PacketView view;
    view.header = PACKET_HEADER::Decode(packet);
    view.packet = packet;
    view.body = packet + kHeaderSize;
    view.bodyBytes = view.header.bodyLength;
    return view;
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
        const PacketView view = PacketView::Of(at);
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
