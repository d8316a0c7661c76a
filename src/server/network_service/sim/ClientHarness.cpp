// The client harness: see ClientHarness.h.
#include "ClientHarness.h"

#include <QSV_CommonHelper/ServiceAuth.h>

#include <cerrno>
#include <cstring>

namespace kandorsim {

// Resized and copied rather than inserted: GCC 12 warns falsely
// (-Wstringop-overflow, -Warray-bounds) on a range or an initializer list
// inserted at the end of a small byte vector.
void PutBytes(Bytes &out, const void *data, std::size_t n)
{
    // An empty vector's data() may be null, and memcpy must not be given a null pointer even for
    // no bytes; RequestBody with an empty payload comes through here.
    if (n == 0)
        return;
    // The old size is taken before the resize, as it is where the new bytes start. The resize may
    // move the buffer, so `data` must not point into `out`.
    const std::size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, data, n);
}

void PutBe32(Bytes &out, std::uint32_t v)
{
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    PutBytes(out, b, sizeof b);
}
void PutBe16(Bytes &out, std::uint16_t v)
{
    const std::uint8_t b[2] = {std::uint8_t(v >> 8), std::uint8_t(v)};
    PutBytes(out, b, sizeof b);
}
std::uint32_t GetBe32(const Bytes &b, std::size_t at)
{
    // Each byte is widened before its shift, as a promoted int could not hold a high byte of 0x80
    // or more shifted by 24. at() throws std::out_of_range when fewer than four bytes follow, so a
    // short answer raises an exception instead of yielding a wrong number.
    return (std::uint32_t(b.at(at)) << 24) | (std::uint32_t(b.at(at + 1)) << 16) | (std::uint32_t(b.at(at + 2)) << 8) |
           b.at(at + 3);
}
std::uint16_t GetBe16(const Bytes &b, std::size_t at) { return std::uint16_t((b.at(at) << 8) | b.at(at + 1)); }
std::uint32_t GetLe32(const Bytes &b, std::size_t at)
{
    return (std::uint32_t(b.at(at + 3)) << 24) | (std::uint32_t(b.at(at + 2)) << 16) |
           (std::uint32_t(b.at(at + 1)) << 8) | b.at(at);
}
std::uint16_t GetLe16(const Bytes &b, std::size_t at) { return std::uint16_t((b.at(at + 1) << 8) | b.at(at)); }

Bytes RequestBody(std::int32_t systemId, std::uint16_t cubeId, std::uint32_t command, const Bytes &payload)
{
    Bytes b;
    // The header takes 4 + 2 + 4 = 10 bytes, and a negative id goes out in two's complement (-1 as
    // FF FF FF FF). The packet's own length is not part of it: SendPacket puts that in front.
    PutBe32(b, static_cast<std::uint32_t>(systemId));
    PutBe16(b, cubeId);
    PutBe32(b, command);
    PutBytes(b, payload.data(), payload.size());
    return b;
}

Bytes FrameBody(std::uint16_t command, const Bytes &data)
{
    const auto n = static_cast<std::uint32_t>(data.size());
    // Low byte first, unlike the request around it: command 0x6028 with two data bytes starts 28
    // 60 02 00 00 00.
    const std::uint8_t head[6] = {std::uint8_t(command), std::uint8_t(command >> 8), std::uint8_t(n),
                                  std::uint8_t(n >> 8),   std::uint8_t(n >> 16),      std::uint8_t(n >> 24)};
    Bytes b;
    PutBytes(b, head, sizeof head);
    PutBytes(b, data.data(), data.size());
    return b;
}

Bytes ItemList(const std::vector<std::pair<std::uint16_t, Bytes>> &items)
{
    Bytes b;
    // Count, ids and lengths are big-endian while each body is copied as it stands. One item for
    // cube 3 with a six-byte body gives 00 00 00 01, 00 03, 00 00 00 06, then the body.
    PutBe32(b, static_cast<std::uint32_t>(items.size()));
    for (const auto &[cube, body] : items) {
        PutBe16(b, cube);
        PutBe32(b, static_cast<std::uint32_t>(body.size()));
        PutBytes(b, body.data(), body.size());
    }
    return b;
}

bool ClientHarness::ConnectCommand(const std::string &ip, std::uint16_t port, int timeoutMs)
{
    // Kept for OpenGate, which names this port in its proof, so the connection has to be made
    // through here first.
    commandPort_ = port;
    return command_.Connect(ip, port, timeoutMs);
}

bool ClientHarness::ConnectMessage(const std::string &ip, std::uint16_t port, int timeoutMs)
{
    messagePort_ = port;
    return message_.Connect(ip, port, timeoutMs);
}

bool ClientHarness::SendPacket(vasync::BlockingTcpSocket &s, const Bytes &body)
{
    Bytes packet;
    // The length counts the body alone, not its own four bytes.
    PutBe32(packet, static_cast<std::uint32_t>(body.size()));
    PutBytes(packet, body.data(), body.size());
    return s.SendAll(packet.data(), packet.size());
}

bool ClientHarness::ReadPacket(vasync::BlockingTcpSocket &s, Bytes &body, int timeoutMs)
{
    std::uint8_t len[4];
    bool failed = false;
    // A time-out, a close and an error all end here alike; `body` is then left as it was.
    if (s.ReceiveExact(len, 4, timeoutMs, failed) != 4)
        return false;
    const std::uint32_t n =
        (std::uint32_t(len[0]) << 24) | (std::uint32_t(len[1]) << 16) | (std::uint32_t(len[2]) << 8) | len[3];
    body.assign(n, 0);
    // A packet of length zero is a valid one with an empty body.
    if (n == 0)
        return true;
    failed = false;
    // The time-out is given anew to this second read. After false the body already has its
    // announced size, so its contents count only after true.
    return s.ReceiveExact(body.data(), n, timeoutMs, failed) == n;
}

bool ClientHarness::SendCommandBody(const Bytes &body) { return SendPacket(command_, body); }
bool ClientHarness::SendMessageBody(const Bytes &body) { return SendPacket(message_, body); }
bool ClientHarness::SendCommandRaw(const Bytes &bytes) { return command_.SendAll(bytes.data(), bytes.size()); }
bool ClientHarness::ReadAnswer(Bytes &body, int timeoutMs) { return ReadPacket(command_, body, timeoutMs); }
bool ClientHarness::ReadMessage(Bytes &body, int timeoutMs) { return ReadPacket(message_, body, timeoutMs); }

bool ClientHarness::Call(std::int32_t systemId, std::uint16_t cubeId, std::uint32_t command, const Bytes &payload,
                         Bytes &answer, int timeoutMs)
{
    // Nothing is read when the send fails. The answer is simply the next packet on the connection,
    // not matched to the request, so earlier answers must have been read before.
    return SendCommandBody(RequestBody(systemId, cubeId, command, payload)) && ReadAnswer(answer, timeoutMs);
}

Bytes ClientHarness::CredentialPayload(const std::string &body)
{
    Bytes payload;
    PutBe32(payload, static_cast<std::uint32_t>(body.size()));
    PutBytes(payload, body.data(), body.size());
    return payload;
}

std::string ClientHarness::ChallengeAnswerBody(const Bytes &answer)
{
    if (answer.size() < 4)
        return {};
    const std::uint32_t n = (std::uint32_t(answer[0]) << 24) | (std::uint32_t(answer[1]) << 16) |
                            (std::uint32_t(answer[2]) << 8) | answer[3];
    // The size check above keeps the subtraction from wrapping. A length of zero, as in the plain
    // answer 00 00 00 00, carries no body, and bytes past the announced length are ignored.
    if (n == 0 || n > answer.size() - 4)
        return {};
    return std::string(answer.begin() + 4, answer.begin() + 4 + n);
}

bool ClientHarness::SendCredential(const std::string &body)
{
    // The answer is left unread; the caller takes it with ReadAnswer before the next Call.
    return SendCommandBody(RequestBody(0, 0, 23, CredentialPayload(body)));
}

namespace {

// The proof on one connection: `send` writes a command 23 body, `read`
// reads an answer.
template <class Send, class Read>
bool ProveSecret(const std::string &secret, serviceauth::ProofPurpose dialled, Send send, Read read)
{
    serviceauth::SecretHandshakeClient handshake;
    Bytes answer;
    if (!send(RequestBody(0, 0, 23, ClientHarness::CredentialPayload(handshake.Hello(std::move(dialled))))) ||
        !read(answer))
        return false;
    const std::string proof = handshake.Answer(ClientHarness::ChallengeAnswerBody(answer), secret);
    answer.clear();
    // The order matters: an empty proof stops the chain before anything more is sent. Only an
    // answer of exactly four zero bytes passes; a longer one that starts with them fails.
    return !proof.empty() && send(RequestBody(0, 0, 23, ClientHarness::CredentialPayload(proof))) && read(answer) &&
           answer == Bytes{0, 0, 0, 0};
}

} // namespace

bool ClientHarness::OpenGate(const std::string &secret)
{
    return ProveSecret(secret, {serviceauth::kNetworkCommandService, commandPort_},
                       [&](const Bytes &b) { return SendCommandBody(b); },
                       [&](Bytes &a) { return ReadAnswer(a); });
}

bool ClientHarness::OpenMessageGate(const std::string &secret)
{
    // Each connection runs a handshake of its own, here with the message service's name and port
    // in place of the command ones.
    return ProveSecret(secret, {serviceauth::kNetworkMessageService, messagePort_},
                       [&](const Bytes &b) { return SendMessageBody(b); },
                       [&](Bytes &a) { return ReadMessage(a); });
}

bool ClientHarness::Register(std::int32_t filter, const std::vector<std::uint16_t> &codes, int timeoutMs)
{
    Bytes payload;
    // The filter goes out twice, here and as the system id of the header. With two codes the
    // payload is 4 + 4 + 2 * 2 = 12 bytes and the whole body 22; no codes send a count of 0.
    PutBe32(payload, static_cast<std::uint32_t>(filter));
    PutBe32(payload, static_cast<std::uint32_t>(codes.size()));
    for (std::uint16_t c : codes)
        PutBe16(payload, c);
    Bytes answer;
    return SendMessageBody(RequestBody(filter, 0, 8, payload)) && ReadMessage(answer, timeoutMs) &&
           answer == Bytes{0, 0, 0, 0};
}

bool ClientHarness::MessageClosed(int timeoutMs)
{
    std::uint8_t b = 0;
    bool failed = false;
    // Waits in rounds of 100 ms, so 250 makes up to three rounds, and 0 or less returns false
    // without a look at the socket.
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        failed = false;
        const std::size_t got = message_.ReceiveExact(&b, 1, 100, failed);
        // ETIMEDOUT only means a quiet round. A byte that arrives is dropped and the loop goes on,
        // so packets still wanted have to be read before this call.
        if (got == 0 && failed && message_.LastError() != ETIMEDOUT)
            return true;
    }
    return false;
}

} // namespace kandorsim
