// libFuzzer entry for the packet cutting of every connection (the master's
// sessions and the wire tests cut with CutPackets; StreamAssembler serves
// code that receives bytes itself). The input's first byte picks how the rest
// is split into arrivals and the body limit; the rest is the byte stream.
//
// Checked: cutting the stream in arrivals, as a session does (unconsumed tail
// presented again in front of the next bytes), the assembler fed the same
// arrivals and one cut of the whole stream all see the same packets in the
// same order; no cut consumes more than it was given or part of a packet; a
// body over the limit stops the stream.
#include "FuzzSupport.h"

#include <QSV_Wire/Packet.h>

#include <string>
#include <vector>

namespace {

struct Seen {
    std::uint32_t requestId;
    std::uint32_t code;
    std::string body;
    bool operator==(const Seen &) const = default;
};

void Record(std::vector<Seen> &out, const wire::PacketView &p)
{
    using fuzzsupport::Check;
    Check(p.body == p.packet + wire::kHeaderSize, "body follows the header");
    Check(p.bodyBytes == p.header.bodyLength, "body length is the header's");
    Check(wire::ReadHeaderWord(p.packet, 8) == p.bodyBytes, "word 8 read back");
    Check(p.BodyText().size() == p.bodyBytes / 2, "body text size");
    out.push_back(
        {p.header.requestId, p.header.code, std::string(reinterpret_cast<const char *>(p.body), p.bodyBytes)});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    const std::uint8_t seed = data[0];
    // Limits from tiny to the default, so BodyTooLarge is reached too.
    static const std::uint64_t kLimits[4] = {0, 16, 4096, wire::kDefaultMaxBodyBytes};
    const std::uint64_t limit = kLimits[seed & 3];
    const std::uint8_t *stream = data + 1;
    const std::size_t n = size - 1;

    // One cut over everything.
    std::vector<Seen> whole;
    const wire::CutResult all =
        wire::CutPackets(stream, n, limit, [&](const wire::PacketView &p) { Record(whole, p); });
    Check(all.consumed <= n, "whole cut within the input");
    if (all.status == wire::CutStatus::Ok)
        Check(n - all.consumed < wire::kHeaderSize + limit, "tail is one packet at most");

    // Arrivals as a session sees them.
    std::vector<Seen> session;
    std::string presented;
    bool closed = false;
    fuzzsupport::Chunker chunks(seed);
    std::vector<std::size_t> sizes;
    for (std::size_t at = 0; at < n && !closed;) {
        const std::size_t k = chunks.Next(n - at);
        sizes.push_back(k);
        presented.append(reinterpret_cast<const char *>(stream + at), k);
        at += k;
        std::size_t walked = 0;
        const wire::CutResult r =
            wire::CutPackets(presented.data(), presented.size(), limit, [&](const wire::PacketView &p) {
                Check(p.packet == reinterpret_cast<const std::uint8_t *>(presented.data()) + walked,
                      "packets are contiguous");
                walked += p.TotalBytes();
                Record(session, p);
            });
        Check(r.consumed == walked, "consumed is the sum of the packets");
        Check(r.consumed <= presented.size(), "cut within what was presented");
        if (r.status == wire::CutStatus::BodyTooLarge) {
            Check(r.badBodyLength > limit, "reported length is over the limit");
            closed = true;
        }
        presented.erase(0, r.consumed);
    }
    Check(session == whole, "arrivals cut as the whole stream");
    Check(closed == (all.status == wire::CutStatus::BodyTooLarge), "both stop on the same header");

    // The assembler over the same arrivals.
    std::vector<Seen> assembled;
    wire::StreamAssembler assembler(limit);
    bool stopped = false;
    std::size_t at = 0;
    for (std::size_t k : sizes) {
        const wire::CutResult r =
            assembler.Feed(stream + at, k, [&](const wire::PacketView &p) { Record(assembled, p); });
        at += k;
        if (r.status != wire::CutStatus::Ok) {
            Check(assembler.Pending() == 0, "a refused stream keeps nothing");
            stopped = true;
            break;
        }
        Check(assembler.Pending() < wire::kHeaderSize + limit, "assembler keeps one packet at most");
    }
    Check(assembled == whole, "assembler cuts as the whole stream");
    Check(stopped == closed, "assembler stops where the session does");

    // What EncodePacket makes is cut back into the same packet.
    if (!whole.empty()) {
        const Seen &first = whole.front();
        std::u16string text(first.body.size() / 2, u'\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = char16_t(std::uint8_t(first.body[2 * i]) | (std::uint8_t(first.body[2 * i + 1]) << 8));
        const std::string again = wire::EncodePacket(wire::kPacketMarker, first.requestId, first.code, text);
        std::vector<Seen> back;
        wire::CutPackets(again.data(), again.size(), wire::kDefaultMaxBodyBytes,
                         [&](const wire::PacketView &p) { Record(back, p); });
        Check(back.size() == 1 && back[0].requestId == first.requestId && back[0].code == first.code &&
                  back[0].body == first.body.substr(0, text.size() * 2),
              "encoded packet cuts back");
    }
    return 0;
}
