// libFuzzer entry for the network service's byte records. The first byte
// picks the stream: even, a client connection's packets (a big-endian
// length, then the body, as the client framing cuts them); odd, the frames
// a display cube answers with (sequence, command, length, data). Each client
// body goes to the packet header reader and then to every payload layout the
// commands use: the item list after a timeout, the keyed item list, the
// power-on list after a pause and a timeout, a message client's
// registration (filter, count, codes), and the credential of command 23 (a
// length and the presentation body of the services' credentials).
//
// Checked: a reader either reads inside the bytes it was given or throws
// ParseError; no list holds more bytes than the payload; a cube frame's body
// is its command, length and exactly that many data bytes.
#include <Kandor/KandorConfig.h>
#include <Kandor/Records.h>

#include <QSV_CommonHelper/ServiceAuth.h>

#include "FuzzSupport.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using fuzzsupport::Check;
using namespace kandor;

void CheckList(const ItemList &list, std::size_t payload)
{
    std::size_t bytes = 0;
    for (const auto &[key, item] : list.items)
        bytes += item.body.size();
    Check(bytes <= payload, "item bodies inside the payload");
    Check(list.items.size() <= list.ids.size(), "one id per item read");
}

void Layout(const ClientPacket &p, const std::function<void(Reader &)> &read)
{
    Reader r(p.payload, p.payloadSize);
    try {
        read(r);
    } catch (const ParseError &) {
    }
    Check(r.Position() <= p.payloadSize, "reader inside the payload");
}

void ClientBody(const std::uint8_t *body, std::size_t size)
{
    ClientPacket p;
    try {
        p = ReadClientPacket(body, size);
    } catch (const ParseError &) {
        Check(size < 10, "a header of 10 bytes reads");
        return;
    }
    Check(p.payload == body + 10 && p.payloadSize == size - 10, "payload after the header");
    Layout(p, [&](Reader &r) {
        r.Be32();
        CheckList(ReadItemList(r), p.payloadSize);
    });
    Layout(p, [&](Reader &r) {
        r.Be32();
        CheckList(ReadKeyedItemList(r), p.payloadSize);
    });
    Layout(p, [&](Reader &r) {
        r.Be32();
        r.Be32();
        CheckList(ReadItemList(r), p.payloadSize);
    });
    Layout(p, [&](Reader &r) {
        r.Be32();
        const auto count = static_cast<std::int32_t>(r.Be32());
        std::vector<std::uint16_t> codes;
        for (std::int32_t i = 0; i < count; ++i)
            codes.push_back(r.Be16());
        Check(codes.size() * 2 <= p.payloadSize, "codes inside the payload");
    });
    Layout(p, [&](Reader &r) {
        const std::uint32_t length = r.Be32();
        if (length > serviceauth::kMaxCredentialBodyBytes || length > r.Left())
            return; // refused unread
        const Bytes text = r.Take(length);
        const serviceauth::Credential c =
            serviceauth::ReadCredential(std::string_view(reinterpret_cast<const char *>(text.data()), text.size()));
        // A ticket, or a challenge or proof of the services' secret.
        const std::size_t chars = c.kind == serviceauth::CredentialKind::Ticket ? 32
                                  : c.kind == serviceauth::CredentialKind::None ? 0
                                                                                : 64;
        Check(c.text.size() == chars, "a credential has the length of its kind");
        Check(!serviceauth::SecretMatches(c.text, ""), "no secret matches an empty one");
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool cube = data[0] & 1;
    const std::uint8_t *at = data + 1;
    std::size_t left = size - 1;
    if (!cube) {
        const std::size_t limit = KandorSettings{}.maxPacketBytes;
        while (left >= 4) {
            const std::size_t length = (std::size_t(at[0]) << 24) | (std::size_t(at[1]) << 16) |
                                       (std::size_t(at[2]) << 8) | at[3];
            if (length > limit || length > left - 4)
                return 0; // the connection closes, or waits for more
            ClientBody(at + 4, length);
            at += 4 + length;
            left -= 4 + length;
        }
        return 0;
    }
    while (left > 0) {
        CubeFrame f;
        try {
            f = ReadCubeFrame(at, left);
        } catch (const ParseError &) {
            return 0;
        }
        Check(f.body.size() == 6 + std::size_t(f.length), "frame body is command, length, data");
        Check(10 + std::size_t(f.length) <= left, "frame inside the bytes");
        Check(BodyCommand(f.body) == f.command, "command read back");
        at += 10 + f.length;
        left -= 10 + f.length;
    }
    return 0;
}
