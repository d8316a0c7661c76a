// Proving the services' secret on a command connection of a service that
// speaks the master's packet framing (the GB28181 service's command port),
// as the system's own clients do (QSV_CommonHelper/ServiceAuth.h): the
// challenge, the service's answer checked, then the client's proof.
#pragma once

#include "wire_client.h"

#include <QSV_CommonHelper/ServiceAuth.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace qsvtest {

// A presentation body (UTF-8 XML, ASCII) as a packet's UTF-16LE body.
inline std::u16string PresentationText(const std::string &body) { return std::u16string(body.begin(), body.end()); }

// The ASCII text of a UTF-16LE packet body.
inline std::string AsciiOfUtf16(const std::string &bytes)
{
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
    return text;
}

// The port a connected socket dialled (0 when it is not connected).
inline int DialledPortOf(int fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return 0;
    if (peer.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port);
    if (peer.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port);
    return 0;
}

// What a client of the GB28181 service's command port on `fd` proves the
// secret for: that service, at the port it dialled.
inline serviceauth::ProofPurpose GbCommandPurpose(int fd)
{
    return {serviceauth::kGB28181CommandService, DialledPortOf(fd)};
}

// The status the services answer a request with on success.
inline constexpr const char *kProofAnswered = "<status>281479271677952</status>";

// The whole proof on `c`: true when the service proved the secret and
// answered the client's proof with success. What the client wrote is added
// to `sent` (may be null); `why` (may be null) says where it stopped.
inline bool ProveServicesSecret(WireClient &c, const std::string &secret, int timeoutMs = 10000,
                                std::string *sent = nullptr, std::string *why = nullptr, std::uint32_t requestId = 77)
{
    const auto stop = [&](const char *reason) {
        if (why)
            *why = reason;
        return false;
    };
    serviceauth::SecretHandshakeClient client;
    std::string bytes = WireClient::Encode(requestId, serviceauth::kPresentCredentialCode, PresentationText(client.Hello(GbCommandPurpose(c.Fd()))));
    if (!c.SendRaw(bytes))
        return stop("the challenge could not be sent");
    if (sent)
        *sent += bytes;
    const auto answer = c.Read(timeoutMs);
    if (!answer || answer->words[2] != serviceauth::kPresentCredentialCode)
        return stop("the service did not answer the challenge");
    const std::string proof = client.Answer(AsciiOfUtf16(answer->body), secret, why);
    if (proof.empty())
        return false;
    bytes = WireClient::Encode(requestId, serviceauth::kPresentCredentialCode, PresentationText(proof));
    if (!c.SendRaw(bytes))
        return stop("the proof could not be sent");
    if (sent)
        *sent += bytes;
    const auto done = c.Read(timeoutMs);
    if (!done || AsciiOfUtf16(done->body).find(kProofAnswered) == std::string::npos)
        return stop("the service did not admit the proof");
    return true;
}

} // namespace qsvtest
