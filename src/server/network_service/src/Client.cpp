// Client connections and packet framing: see Client.h.
#include <Kandor/Client.h>

#include <Kandor/CubeManager.h>
#include <Kandor/KandorLog.h>
#include <Kandor/KandorService.h>

#include <QSV_CommonHelper/ServiceAuth.h>

#include <exception>

namespace kandor {

namespace {
// The longest packet of a connection not admitted yet: the presentation
// (the packet's header, the credential's length word and its body).
constexpr std::size_t kFirstPacketBytes = 10 + 4 + serviceauth::kMaxCredentialBodyBytes;
// A connection presents once its first request's head is there: the
// packet's length word and header. Fewer bytes keep it among those the
// pending gate may close to make room.
constexpr std::size_t kFirstRequestHeadBytes = 4 + 10;
// What such a connection may leave unread: its presentation and a little
// of what a client sends right behind it.
constexpr std::size_t kFirstReceiveBytes = 16 * 1024;
} // namespace

CKandorClient::CKandorClient(CCubeManager *manager) : CKandorTcpObject(manager->Runtime()), manager_(manager)
{
    SetReceiveLimit(kFirstReceiveBytes);
}

namespace {
// The user value of a last packet: its OnSend closes the connection.
char g_closeAfterSend;
} // namespace

CKandorClient::~CKandorClient()
{
    std::shared_ptr<OneShotTimer> timer, wait;
    {
        std::lock_guard lk(closeTimerMu_);
        timer = std::move(closeTimer_);
        wait = std::move(credentialTimer_);
    }
    // Each waits for a running callback, which only closes.
    if (timer)
        timer->DestroyTimer();
    if (wait)
        wait->DestroyTimer();
}

void CKandorClient::Admit()
{
    SetReceiveLimit(manager_->Settings().maxPacketBytes + 64 * 1024);
    admitted_.store(true);
    LeavePending();
}

void CKandorClient::LeavePending()
{
    if (const std::uint64_t place = pending_.exchange(0))
        manager_->LeavePending(place);
}

void CKandorClient::StartCredentialWait(unsigned waitMs)
{
    auto timer = std::make_shared<OneShotTimer>(waitMs, manager_->Runtime(), [this, waitMs] {
        if (admitted_.load())
            return;
        WriteSocketLog(PeerIp(), "no credential within %u ms: the connection is closed", waitMs);
        CloseTcpObject();
    });
    {
        std::lock_guard lk(closeTimerMu_);
        credentialTimer_ = timer;
    }
    timer->CreateTimer();
}

void CKandorClient::SendPacketThenClose(const Bytes &body, unsigned deadlineMs)
{
    Bytes packet;
    PutBe32(packet, static_cast<std::uint32_t>(body.size()));
    packet.insert(packet.end(), body.begin(), body.end());
    if (!Send(packet.data(), packet.size(), &g_closeAfterSend)) {
        CloseTcpObject();
        return;
    }
    auto timer = std::make_shared<OneShotTimer>(deadlineMs, manager_->Runtime(), [this] { CloseTcpObject(); });
    {
        std::lock_guard lk(closeTimerMu_);
        closeTimer_ = timer;
    }
    timer->CreateTimer();
}

void CKandorClient::OnSend(void *user)
{
    if (user == &g_closeAfterSend)
        CloseTcpObject();
}

bool CKandorClient::StartFraming()
{
    lengthPhase_ = true;
    return PostNext(4);
}

bool CKandorClient::PostNext(std::size_t next)
{
    if (!Recv(next)) {
        WriteSocketLog(PeerIp(), "could not start reading the next packet (%d): %s\n", 0, ErrorText(0).c_str());
        return false;
    }
    return true;
}

void CKandorClient::OnRecv(const std::uint8_t *buffer, std::size_t wanted, std::size_t received, void *)
{
    try {
        if (received != wanted) {
            WriteSocketLog(PeerIp(), "a packet ended early: the client sent broken data or went away");
            CloseTcpObject();
            return;
        }
        // One pass may complete several packets in a row: empty bodies are
        // handled here at once rather than asked for.
        const std::uint8_t *body = buffer;
        std::size_t size = received;
        if (lengthPhase_) {
            const std::uint32_t length = (std::uint32_t(buffer[0]) << 24) | (std::uint32_t(buffer[1]) << 16) |
                                         (std::uint32_t(buffer[2]) << 8) | buffer[3];
            const std::size_t limit = Admitted() ? manager_->Settings().maxPacketBytes : kFirstPacketBytes;
            if (length > limit) {
                WriteSocketLog(PeerIp(), "a client packet announced a length over the limit, the connection is closed (%u)", length);
                CloseTcpObject();
                return;
            }
            if (length != 0) {
                lengthPhase_ = false;
                PostNext(length);
                return;
            }
            size = 0;
        }
        lengthPhase_ = true;
        OnPacket(body, size);
        if (closeAfterPacket_) {
            CloseTcpObject();
            return;
        }
        PostNext(4);
    } catch (const std::exception &e) {
        WriteSocketLog(PeerIp(), "CKandorClient::OnRecv:%s\n", e.what()[0] ? e.what() : "Unknown exception");
        CloseTcpObject();
    } catch (...) {
        WriteSocketLog(PeerIp(), "CKandorClient::OnRecv exception !(data len: %d)\n", static_cast<int>(wanted));
        CloseTcpObject();
    }
}

bool CKandorClient::SendPacket(const Bytes &body) { return SendPacket(body.data(), body.size()); }

bool CKandorClient::SendPacket(const std::uint8_t *body, std::size_t size)
{
    return SendPacket(nullptr, 0, body, size);
}

bool CKandorClient::SendPacket(const std::uint8_t *head, std::size_t headSize, const std::uint8_t *body,
                               std::size_t size)
{
    // The thread's own scratch block: the send copies it before it returns,
    // so relays answered one after another on a thread take no new block.
    thread_local Bytes packet;
    packet.clear();
    packet.reserve(4 + headSize + size);
    PutBe32(packet, static_cast<std::uint32_t>(headSize + size));
    packet.insert(packet.end(), head, head + headSize);
    packet.insert(packet.end(), body, body + size);
    const bool sent = Send(packet.data(), packet.size());
    if (packet.capacity() > kKeptScratchBytes)
        Bytes().swap(packet); // a large answer's block is not kept
    return sent;
}

// ---------------------------------------------------------------------------

namespace {

// A connection object for an accepted peer, registered and reading; the
// returned session socket goes to the listener.
template <typename Connection> IAsyncIO *AcceptClient(CCubeManager *manager, const char *ip, Connection *&made)
{
    auto *client = new Connection(manager);
    IAsyncIO *session = client->Adopt(ip);
    if (!session) {
        delete client;
        return nullptr;
    }
    // Counted as waiting; past a limit the oldest waiting connection is closed.
    client->SetPending(manager->EnterPending(ip ? ip : "", client->SocketCloser(), client->PeerHasSentProbe(kFirstRequestHeadBytes)));
    client->SetKeepAlive(manager->Settings().disableKeepAlive);
    made = client;
    return session;
}

} // namespace

IAsyncIO *CClientCommand::Accept(CCubeManager *manager, const char *ip)
{
    CClientCommand *client = nullptr;
    IAsyncIO *session = AcceptClient(manager, ip, client);
    if (client) {
        manager->AddCommandClient(client);
        client->StartCredentialWait(manager->CredentialWaitMs());
        client->StartFraming();
    }
    return session;
}

serviceauth::ProofPurpose CClientCommand::ServedPurpose() const
{
    // Qualified: Cube.cpp, built in one unit with this file, has a port of
    // that name of its own.
    return {serviceauth::kNetworkCommandService, kandor::kCommandPort};
}

void CClientCommand::OnPacket(const std::uint8_t *body, std::size_t size)
{
    manager_->OnClientCommand(this, body, size);
}

void CClientCommand::OnClose()
{
    LeavePending();
    manager_->RemoveCommandClient(this);
    delete this;
}

IAsyncIO *CClientMessage::Accept(CCubeManager *manager, const char *ip)
{
    CClientMessage *client = nullptr;
    IAsyncIO *session = AcceptClient(manager, ip, client);
    if (client) {
        client->StartCredentialWait(manager->CredentialWaitMs());
        client->StartFraming();
    }
    return session;
}

serviceauth::ProofPurpose CClientMessage::ServedPurpose() const
{
    return {serviceauth::kNetworkMessageService, kandor::kMessagePort};
}

void CClientMessage::OnPacket(const std::uint8_t *body, std::size_t size)
{
    if (!Admitted()) {
        // As on the command port: the connection's own credential first, or
        // it ends unanswered (alarms relayed from here reach the cubes).
        const ClientPacket p = ReadClientPacket(body, size);
        Bytes answer;
        const auto presented = p.command == kPresentCredentialCommand ? manager_->Present(*this, p, answer)
                                                                      : CCubeManager::Presentation::Refused;
        if (presented == CCubeManager::Presentation::Refused) {
            WriteSocketLog(PeerIp(), "message connection: command %u without the proof of the services' secret, the "
                                     "connection is closed",
                           p.command);
            CloseAfterPacket();
            return;
        }
        if (presented == CCubeManager::Presentation::Admitted)
            Admit();
        SendPacket(answer);
        return;
    }
    if (registrations_.load() != 0) {
        manager_->SendAlarmToCube(this, body, size);
        return;
    }
    const ClientPacket p = ReadClientPacket(body, size);
    if (p.command != 8)
        return; // not a registration: dropped, still unregistered
    Reader r(p.payload, p.payloadSize);
    const auto filter = static_cast<std::int32_t>(r.Be32());
    const auto count = static_cast<std::int32_t>(r.Be32());
    std::vector<std::uint16_t> codes;
    for (std::int32_t i = 0; i < count; ++i)
        codes.push_back(r.Be16());
    ++registrations_;
    // The answer was sent before the subscription was stored, so a query
    // right after it could miss this client.
    manager_->Subscribe(this, filter, std::move(codes), Bytes{0, 0, 0, 0});
}

void CClientMessage::OnClose()
{
    LeavePending();
    manager_->Unsubscribe(this);
    delete this;
}

} // namespace kandor
