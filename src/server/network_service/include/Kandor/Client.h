// Client connections: command connections (5800) and message connections
// (5801), both exchanging packets of a 4-byte big-endian length and a body.
//
// A packet announcing more than the configured limit closes the connection
// with a log line; a length of 0 is a complete packet with an empty body.
// Until the connection is admitted its limit is the presentation's size (a
// few KiB), and it may leave no more than that unread. A
// packet that fails to parse, or whose handler throws, closes the connection.
//
// A command connection is served only after it proved the secret of the
// site's services with command 23 (payload: a big-endian length and a
// presentation body of QSV_CommonHelper/ServiceAuth.h): its first request
// presents a challenge, answered with the length and body of the service's
// challenge and proof; its second the client's proof, answered with four
// zero bytes. The secret itself is never accepted. Any other request, or a
// presentation that proves nothing, closes the connection unanswered.
// A message connection likewise presents it before its registration. A
// connection that presents nothing within the credential wait is closed, so
// silent peers hold no connection for long.
#pragma once

#include <Kandor/KandorTcp.h>
#include <Kandor/Records.h>

#include <QSV_CommonHelper/ServiceAuth.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace kandor {

class CCubeManager;
class OneShotTimer;

class CKandorClient : public CKandorTcpObject {
public:
    CKandorClient(CCubeManager *manager);
    // Starts the framing: the next receive is a length word.
    bool StartFraming();
    // Sends one packet (length word and body); sends leave in call order.
    bool SendPacket(const Bytes &body);
    bool SendPacket(const std::uint8_t *body, std::size_t size);
    // The same for a body given in two parts (a head the caller made and
    // bytes it read), put together only in the packet sent.
    bool SendPacket(const std::uint8_t *head, std::size_t headSize, const std::uint8_t *body, std::size_t size);
    // Sends a last packet and closes the connection once it has left, or
    // after deadlineMs when the peer does not take it.
    void SendPacketThenClose(const Bytes &body, unsigned deadlineMs);
    CCubeManager *Manager() const { return manager_; }
    // From a packet handler: the connection closes once the handler returns,
    // and nothing after the packet is read.
    void CloseAfterPacket() { closeAfterPacket_ = true; }
    // Whether this connection presented a good credential. Each connection
    // presents its own: one admitted connection opens no other.
    bool Admitted() const { return admitted_.load(); }
    // Admits the connection: it no longer counts as waiting.
    void Admit();
    // The proof of the services' secret on this connection (its packet
    // handler only: receives of one connection never overlap).
    serviceauth::SecretHandshakeService &Handshake() { return handshake_; }
    // What a proof of the secret on this connection is for: this service's
    // port of the connection's kind (5800 commands, 5801 messages) and its
    // name there, so that no other service's proof, nor the other port's,
    // admits it.
    virtual serviceauth::ProofPurpose ServedPurpose() const = 0;
    // The manager counts the connection as waiting (at its accept, `place`
    // in its gate); the first of its admission or close gives the count back.
    void SetPending(std::uint64_t place) { pending_.store(place); }
    void LeavePending();
    // Closes the connection after waitMs unless it has been admitted by then.
    void StartCredentialWait(unsigned waitMs);
    ~CKandorClient() override;

protected:
    void OnSend(void *user) override;
    void OnRecv(const std::uint8_t *buffer, std::size_t wanted, std::size_t received, void *user) override;
    virtual void OnPacket(const std::uint8_t *body, std::size_t size) = 0;

    CCubeManager *manager_;

private:
    bool PostNext(std::size_t next);
    bool lengthPhase_ = true;
    bool closeAfterPacket_ = false; // receives of one connection never overlap
    std::atomic<bool> admitted_{false};
    serviceauth::SecretHandshakeService handshake_;
    std::atomic<std::uint64_t> pending_{0};
    std::mutex closeTimerMu_;
    std::shared_ptr<OneShotTimer> closeTimer_;
    std::shared_ptr<OneShotTimer> credentialTimer_;
};

class CClientCommand final : public CKandorClient {
public:
    using CKandorClient::CKandorClient;
    // Makes a connection for an accepted peer; returns its session socket.
    static IAsyncIO *Accept(CCubeManager *manager, const char *ip);
    serviceauth::ProofPurpose ServedPurpose() const override;

protected:
    void OnPacket(const std::uint8_t *body, std::size_t size) override;
    void OnClose() override;
};

class CClientMessage final : public CKandorClient {
public:
    using CKandorClient::CKandorClient;
    static IAsyncIO *Accept(CCubeManager *manager, const char *ip);
    serviceauth::ProofPurpose ServedPurpose() const override;

protected:
    void OnPacket(const std::uint8_t *body, std::size_t size) override;
    void OnClose() override;

private:
    std::atomic<int> registrations_{0};
};

} // namespace kandor
