// The client harness: a command connection (5800) and a message connection
// (5801) speaking the service's big-endian packets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QSV_NetworkHelper/BlockingSocket.h>

namespace kandorsim {

using Bytes = std::vector<std::uint8_t>;

// Appends n bytes of data.
void PutBytes(Bytes &out, const void *data, std::size_t n);
void PutBe32(Bytes &out, std::uint32_t v);
void PutBe16(Bytes &out, std::uint16_t v);
std::uint32_t GetBe32(const Bytes &b, std::size_t at);
std::uint16_t GetBe16(const Bytes &b, std::size_t at);
std::uint32_t GetLe32(const Bytes &b, std::size_t at);
std::uint16_t GetLe16(const Bytes &b, std::size_t at);

// A request body: system id, cube id, command, payload.
Bytes RequestBody(std::int32_t systemId, std::uint16_t cubeId, std::uint32_t command, const Bytes &payload = {});
// A cube frame body: command (LE16), length (LE32), data.
Bytes FrameBody(std::uint16_t command, const Bytes &data = {});
// A cube target list: count, then cube id, length, body per item.
Bytes ItemList(const std::vector<std::pair<std::uint16_t, Bytes>> &items);

class ClientHarness {
public:
    bool ConnectCommand(const std::string &ip = "127.0.0.1", std::uint16_t port = 5800, int timeoutMs = 3000);
    bool ConnectMessage(const std::string &ip = "127.0.0.1", std::uint16_t port = 5801, int timeoutMs = 3000);

    // One packet of a body on the command / message connection.
    bool SendCommandBody(const Bytes &body);
    bool SendMessageBody(const Bytes &body);
    // Raw bytes on the command connection (several packets in one write).
    bool SendCommandRaw(const Bytes &bytes);
    // Reads one packet body; false when none came in timeoutMs.
    bool ReadAnswer(Bytes &body, int timeoutMs = 5000);
    bool ReadMessage(Bytes &body, int timeoutMs = 5000);
    // Sends a request and reads its answer.
    bool Call(std::int32_t systemId, std::uint16_t cubeId, std::uint32_t command, const Bytes &payload, Bytes &answer,
              int timeoutMs = 5000);
    // Command 23 proving the services' secret, as the system's own clients
    // do: the challenge, the service's proof checked, the client's proof;
    // true when the proof is answered 0 (a refused one closes the
    // connection unanswered; a service that does not prove the secret is
    // sent no proof). The proof is for the network service's command
    // port at the port dialled.
    bool OpenGate(const std::string &secret);
    // Command 23 with any presentation body (tests of refusals).
    bool SendCredential(const std::string &body);
    // Command 23 on the message connection, before its registration.
    bool OpenMessageGate(const std::string &secret);
    // Command 23 bodies: a presentation, and the presentation body an
    // answer to a challenge carries (empty when it carries none).
    static Bytes CredentialPayload(const std::string &body);
    static std::string ChallengeAnswerBody(const Bytes &answer);
    // Registers the message connection (command 8); true when answered 0.
    bool Register(std::int32_t filter, const std::vector<std::uint16_t> &codes = {}, int timeoutMs = 5000);
    // True when the peer closed the connection within timeoutMs.
    bool MessageClosed(int timeoutMs);

    vasync::BlockingTcpSocket &CommandSocket() { return command_; }
    vasync::BlockingTcpSocket &MessageSocket() { return message_; }

private:
    static bool SendPacket(vasync::BlockingTcpSocket &s, const Bytes &body);
    static bool ReadPacket(vasync::BlockingTcpSocket &s, Bytes &body, int timeoutMs);
    vasync::BlockingTcpSocket command_;
    vasync::BlockingTcpSocket message_;
    std::uint16_t commandPort_ = 0, messagePort_ = 0; // as dialled
};

} // namespace kandorsim
