// The preview command port (see VPS_NetServer.h).
#include "VPS_NetServer.h"

#include "EchoServer.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QSV_CommonHelper/HeartBuffer.h>
#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/Response.h>
#include <QSV_Wire/Packet.h>
#include <QSV_Wire/StreamBuffer.h>

#include <pugixml.hpp>

#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <cstring>

namespace vps {

namespace {

constexpr std::uint32_t kReplyReserve = 4132;
std::atomic<std::uint32_t> g_resultFrameNumber{1};

// The ticket of a presentation body; empty when the body holds none in the
// form tickets have. A secret of the services is no viewer: it admits nobody
// here.
std::wstring ReadTicket(const std::u16string &body)
{
    const serviceauth::Credential c = serviceauth::ReadCredential(shared::UTF16ToUTF8(body.data(), body.size()));
    if (c.kind != serviceauth::CredentialKind::Ticket)
        return {};
    return std::wstring(c.text.begin(), c.text.end());
}

// Runs every command frame of one received block on the command pool.
class CCmdTask final : public ITask {
public:
    CCmdTask(CNetServer *server, CRemoteClient *connection, IBuffer *copy)
        : m_server(server), m_connection(connection), m_buffer(copy)
    {
        m_connection->AddRef();
    }
    ~CCmdTask() override
    {
        m_buffer->Release();
        m_connection->Release();
    }
    void Run() override
    {
        wire::CutPackets(m_buffer->GetBuffer(), m_buffer->GetBufferSize(), ~0ull, [&](const wire::PacketView &p) {
            if (p.IsKeepAlive() || m_stop)
                return;
            if (m_server->TicketsRequired() && !m_connection->Viewer() && !Admit(p)) {
                // Nothing is answered before a valid ticket: the connection
                // ends, and the requests queued behind it with it.
                m_stop = true;
                m_connection->Close();
                return;
            }
            auto *reply = new wire::CTVKStreamBuffer();
            if (!reply->Reserve(kReplyReserve) || !reply->Append(p.packet, wire::kHeaderSize)) {
                reply->Release();
                m_stop = true; // no memory: the frames after it get no reply
                return;
            }
            const std::u16string text = p.BodyText();
            m_server->Dispatch(m_connection, p.header.code, text.data(), static_cast<std::uint32_t>(text.size()), *reply);
            wire::WriteHeaderWord(reply->GetBuffer(), 8, static_cast<std::uint32_t>(reply->GetBufferSize() - wire::kHeaderSize));
            m_connection->Send(reply);
            reply->Release();
        });
    }

private:
    // The first request of a connection: a ticket the master knows admits
    // it (the request is then answered as any other).
    bool Admit(const wire::PacketView &p)
    {
        if (p.header.code != CMD_PREVIEW_PRESENT_TICKET) {
            LogHelper::GetInstance()->Warn(L"CCmdTask::Admit", __LINE__,
                                           L"{0} sent request 0x{1:x} before a session ticket; the connection is closed",
                                           m_connection->PeerText(), p.header.code);
            return false;
        }
        std::shared_ptr<const ViewerIdentity> viewer = AdmitPresentation(*m_server, p.BodyText());
        if (!viewer) {
            LogHelper::GetInstance()->Warn(L"CCmdTask::Admit", __LINE__,
                                           L"{0} presented a session ticket the master does not know; the connection "
                                           L"is closed",
                                           m_connection->PeerText());
            return false;
        }
        m_connection->Admit(std::move(viewer));
        m_server->LeavePending(*m_connection);
        return true;
    }

    CNetServer *m_server;
    CRemoteClient *m_connection;
    IBuffer *m_buffer;
    bool m_stop = false;
};

// The answer to a request refused at its header: its header back with the
// status, in turn with the connection's other replies.
class CRefusalTask final : public ITask {
public:
    CRefusalTask(CRemoteClient *connection, const std::uint8_t *header, std::uint32_t status)
        : m_connection(connection), m_status(status)
    {
        std::memcpy(m_header, header, sizeof m_header);
        m_connection->AddRef();
    }
    ~CRefusalTask() override { m_connection->Release(); }
    void Run() override
    {
        auto *reply = new wire::CTVKStreamBuffer();
        CRespon response(MakeResult(kModulePreview, m_status));
        std::wstring now;
        GetCurrentUTCString(now);
        response.start = std::make_shared<std::wstring>(now);
        response.end = std::make_shared<std::wstring>(now);
        if (reply->Reserve(kReplyReserve) && reply->Append(m_header, sizeof m_header) && response.WriteXml(*reply)) {
            wire::WriteHeaderWord(reply->GetBuffer(), 8,
                                  static_cast<std::uint32_t>(reply->GetBufferSize() - wire::kHeaderSize));
            m_connection->Send(reply);
        }
        reply->Release();
    }

private:
    CRemoteClient *m_connection;
    std::uint8_t m_header[wire::kHeaderSize];
    std::uint32_t m_status;
};

// An asynchronous result frame (Notify kinds 0 and 1).
class CResponseTask final : public ITask {
public:
    CResponseTask(CRemoteClient *connection, std::uint32_t status, std::uint32_t module)
        : m_connection(connection), m_status(status), m_module(module)
    {
        m_connection->AddRef();
    }
    ~CResponseTask() override { m_connection->Release(); }
    void Run() override
    {
        auto *buffer = new wire::CTVKStreamBuffer();
        if (!buffer->Reserve(kReplyReserve) || !buffer->AppendHeader(g_resultFrameNumber++, kResultFrameCode, 0)) {
            buffer->Release();
            return;
        }
        CRespon response(MakeResult(m_module, m_status));
        std::wstring now;
        GetCurrentUTCString(now);
        response.start = std::make_shared<std::wstring>(now);
        response.end = std::make_shared<std::wstring>(now);
        if (response.WriteXml(*buffer) && buffer->FinishPacket())
            m_connection->Send(buffer);
        buffer->Release();
    }

private:
    CRemoteClient *m_connection;
    std::uint32_t m_status;
    std::uint32_t m_module;
};

std::wstring PeerTextOf(const char *ip, int port)
{
    std::wstring text;
    if (ip)
        s2w(ip, static_cast<int>(std::strlen(ip)), text);
    return text + L":" + std::to_wstring(port);
}

} // namespace

std::vector<std::uint8_t> BuildDataMessage(std::uint32_t code, const void *data, std::uint32_t length)
{
    std::vector<std::uint8_t> frame(wire::kHeaderSize + length, 0);
    wire::WriteHeaderWord(frame.data(), 1, 0xFFFFFFFFu);
    wire::WriteHeaderWord(frame.data(), 2, code);
    wire::WriteHeaderWord(frame.data(), 8, length);
    if (data && length)
        std::memcpy(frame.data() + wire::kHeaderSize, data, length);
    return frame;
}

std::shared_ptr<const ViewerIdentity> AdmitPresentation(CNetServer &server, const std::u16string &body)
{
    const std::wstring ticket = ReadTicket(body);
    return ticket.empty() ? nullptr : server.CheckTicket(ticket);
}

// ---- CRemoteClient ------------------------------------------------------------------

CRemoteClient::CRemoteClient(CNetServer *server, const char *ip, int port, std::shared_ptr<CCmdThreadPool> pool)
    : m_link(server ? server->Link() : nullptr), m_peer(PeerTextOf(ip, port)), m_pool(std::move(pool)),
      m_address(ip ? ip : "")
{}

std::wstring CRemoteClient::PulledSignal() const
{
    std::lock_guard g(m_pulledLock);
    return m_pulled;
}

void CRemoteClient::SetPulledSignal(const std::wstring &id)
{
    std::lock_guard g(m_pulledLock);
    m_pulled = id;
}

void AdmitViewerTicket(serviceauth::Admission &admission, const ViewerIdentity &viewer)
{
    serviceauth::TicketAnswer holder;
    holder.valid = true;
    holder.name = viewer.name;
    holder.oid = viewer.oid;
    admission.AdmitTicket(shared::UTF16ToUTF8(viewer.ticket), std::move(holder), std::chrono::steady_clock::now());
}

std::shared_ptr<const ViewerIdentity> CRemoteClient::Viewer() const
{
    std::lock_guard g(m_pulledLock);
    return m_viewer;
}

void CRemoteClient::Admit(std::shared_ptr<const ViewerIdentity> viewer)
{
    if (viewer)
        AdmitViewerTicket(m_admission, *viewer);
    std::lock_guard g(m_pulledLock);
    m_viewer = std::move(viewer);
}

int CRemoteClient::OnReceive(IBuffer *buffer)
{
    const std::uint8_t *data = buffer->GetBuffer();
    std::size_t size = buffer->GetBufferSize();
    // The body of a request refused at its header goes by unkept.
    std::size_t skipped = 0;
    if (m_discard > 0) {
        skipped = static_cast<std::size_t>(std::min<std::uint64_t>(m_discard, size));
        m_discard -= skipped;
        data += skipped;
        size -= skipped;
        if (size == 0)
            return static_cast<int>(skipped);
    }
    bool command = false;
    bool keepAlive = false;
    std::uint64_t maxBody = wire::kDefaultMaxBodyBytes;
    CNetServer *server = nullptr;
    bool admitted = true;
    if (m_link)
        m_link->With([&](CNetServer &s) {
            maxBody = s.MaxBodyBytes();
            server = &s;
            admitted = !s.TicketsRequired() || Viewer();
        });
    const wire::CutResult cut = wire::CutPackets(data, size, maxBody,
                                                 [&](const wire::PacketView &p) {
                                                     if (p.IsKeepAlive()) {
                                                         keepAlive = true;
                                                     } else {
                                                         command = true;
                                                         if (p.header.code == CMD_PREVIEW_PRESENT_TICKET)
                                                             m_presented = true;
                                                     }
                                                 });
    // The command pool ends with the server (its tasks run before that).
    if (command && m_pool && server) {
        // The task works on its own copy: the network layer reuses its
        // receive buffer once this call returns.
        CVMemoryBuffer *copy = CVMemoryBuffer::Create(data, cut.consumed);
        if (copy)
            m_pool->PostThreadPoolTask(new CCmdTask(server, this, copy));
    }
    // A connection not yet admitted gets no answer, not even a keep-alive.
    if (keepAlive && admitted)
        Send(&HEART_BUFFER);
    if (cut.status == wire::CutStatus::BodyTooLarge) {
        LogHelper::GetInstance()->Error(L"CRemoteClient::OnReceive", __LINE__,
                                        L"{0} announced a body of {1} bytes, over the limit; the connection is closed",
                                        m_peer, cut.badBodyLength);
        return -1;
    }
    // The header of the request still coming decides whether its body is
    // worth buffering at all.
    const std::size_t rest = size - cut.consumed;
    if (server && rest >= wire::kHeaderSize) {
        const std::uint8_t *header = data + cut.consumed;
        const std::uint32_t code = wire::ReadHeaderWord(header, 2);
        const std::uint64_t body = wire::ReadHeaderWord(header, 8);
        // Requests sent behind a presentation wait for its check on the
        // command pool, which closes the connection if it fails.
        if (!admitted && !m_presented && (code != CMD_PREVIEW_PRESENT_TICKET || body > kMaxTicketBodyBytes)) {
            LogHelper::GetInstance()->Warn(L"CRemoteClient::OnReceive", __LINE__,
                                           L"{0} sent request 0x{1:x} before a session ticket; the connection is "
                                           L"closed",
                                           m_peer, code);
            return -1;
        }
        std::uint32_t status = 0;
        if (body > rest - wire::kHeaderSize && server->RefusesBody(code, body, status)) {
            if (m_pool)
                m_pool->PostThreadPoolTask(new CRefusalTask(this, header, status));
            m_discard = body - (rest - wire::kHeaderSize);
            return static_cast<int>(skipped + size);
        }
    }
    return static_cast<int>(skipped + cut.consumed);
}

void CRemoteClient::OnClose()
{
    m_closed = true;
    if (auto server = echo::CEchoServerHelper::GetInstance().GetEchoServer())
        server->StopSignalEcho(this, echo::EchoRequest{}, true);
    if (m_link)
        m_link->With([this](CNetServer &server) {
            server.OnConnectionClosed(this);
            server.LeavePending(*this);
            server.RemoveConnection(this);
        });
}

std::uint64_t CRemoteClient::SendVideoImage(int flag, IVideoImage *image)
{
    auto *frameImage = dynamic_cast<CTVKVideoImage *>(image);
    if (flag != 0 || !frameImage || !frameImage->Frame())
        return MakeResult(kModulePreview, m_closed ? kStatusClosed : 0);
    const VideoImageDesc *desc = frameImage->GetDescriptor();
    if (desc->positioned && (desc->totalWidth > 1 || desc->totalHeight > 1) &&
        (desc->totalWidth != desc->imageWidth || desc->totalHeight != desc->imageHeight))
        LogHelper::GetInstance()->Debug(L"CRemoteClient::SendVideoImage", __LINE__, L"[vpsdk] the packet combiner");
    unsigned bound = 0;
    if (desc->keyFrame) {
        bound = 20;
        if (m_link)
            m_link->With([&](CNetServer &server) { bound = server.FrameCount(); });
    }
    wire::WriteHeaderWord(frameImage->Frame(), 2, vimage::kImageFrameCode);
    auto *buffer = new CVPTBuffer(frameImage);
    const VResult r = Send(buffer, bound);
    buffer->Release();
    return r;
}

bool CRemoteClient::Notify(int kind, int a, int b, const void *data, int)
{
    if (m_closed)
        return false;
    switch (kind) {
    case 0:
        return m_pool && VSucceeded(m_pool->PostThreadPoolTask(new CResponseTask(this, 0, kModulePreview)));
    case 1:
        return m_pool && VSucceeded(m_pool->PostThreadPoolTask(
                             new CResponseTask(this, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b))));
    case 2: {
        // b comes from a plug-in: a negative or oversized length is refused.
        std::uint64_t maxBody = wire::kDefaultMaxBodyBytes;
        if (m_link)
            m_link->With([&](CNetServer &server) { maxBody = server.MaxBodyBytes(); });
        if (b < 0 || std::uint64_t(b) > maxBody)
            return false;
        const auto frame = BuildDataMessage(static_cast<std::uint32_t>(a), data, static_cast<std::uint32_t>(b));
        CVMemoryBuffer *buffer = CVMemoryBuffer::Create(frame.data(), frame.size());
        if (!buffer)
            return false;
        const VResult r = Send(buffer);
        buffer->Release();
        return VSucceeded(r);
    }
    default: return false;
    }
}

// ---- Listener and server ------------------------------------------------------------

CServerListen::CServerListen(CNetServer *server, std::shared_ptr<CCmdThreadPool> pool)
    : m_link(server ? server->Link() : nullptr), m_pool(std::move(pool))
{}

void CServerListen::OnAccept(const char *ip, int port, IAsyncIO **session)
{
    // A connection accepted after the server's end is refused.
    if (!m_link)
        return;
    m_link->With([&](CNetServer &server) {
        const bool counted = server.TicketsRequired();
        auto *connection = new CRemoteClient(&server, ip, port, m_pool);
        if (counted) {
            // Past a limit an older waiting connection that has not presented
            // gives way: a flood of silent ones, or of ones that sent a byte,
            // cannot keep a client that presents promptly out.
            auto &gate = server.Pending();
            connection->SetPending(gate.Enter(ip ? ip : "", [&gate, close = serviceauth::CloseOnGiveWay(connection)] {
                if (gate.RefusalWorthLogging())
                    LogHelper::GetInstance()->Warn(L"CServerListen::OnAccept", __LINE__,
                                                   L"closed the longest-waiting connection of its peer: too many "
                                                   L"connections of one peer, or of all peers, have not presented a "
                                                   L"session ticket yet");
                close();
            }, serviceauth::PresentedOf(connection, wire::kHeaderSize)));
        }
        *session = connection; // the library's reference
        if (m_pool)
            server.AddConnection(connection);
        else
            server.LeavePending(*connection); // never in the set: its close would not reach the server
    });
}

CNetServer::CNetServer() = default;

CNetServer::~CNetServer()
{
    CutLinks();
    CloseAll();
}

void CNetServer::AddConnection(CRemoteClient *connection)
{
    std::unique_lock g(m_connLock);
    if (m_connections.insert(connection).second)
        connection->AddRef();
}

void CNetServer::RemoveConnection(CRemoteClient *connection)
{
    bool removed = false;
    {
        std::unique_lock g(m_connLock);
        removed = m_connections.erase(connection) != 0;
    }
    if (removed)
        connection->Release();
}

std::size_t CNetServer::ConnectionCount() const
{
    std::shared_lock g(m_connLock);
    return m_connections.size();
}

void CNetServer::StartSilenceSweep()
{
    if (m_sweeper)
        return;
    // The sweep reaches the server through its link, cut as the server ends.
    std::weak_ptr<CServerLink> link = m_link;
    m_recheckPool = std::make_shared<CCmdThreadPool>();
    if (!VSucceeded(m_recheckPool->CreateThreadPool(1)))
        m_recheckPool.reset(); // re-checks then run on the command pool
    // It only closes and gathers: the master is asked on the re-check thread.
    m_sweeper = std::make_unique<CSilenceSweeper>(SweepPeriodMs(SilenceLimitMs()), [link](auto now) {
        if (auto l = link.lock())
            l->With([&](CNetServer &server) {
                server.CloseSilentConnections(now);
                server.ScheduleTicketRechecks(now);
            });
    });
    m_sweeper->CreateTimer();
}

void CNetServer::StopSilenceSweep()
{
    m_sweeper.reset();
    // Waits for the re-check under way, which ends after its question.
    if (m_recheckPool) {
        m_recheckPool->DestroyThreadPool();
        m_recheckPool.reset();
    }
}

namespace {

// Asks the master again about the tickets of viewers (the sweep's re-check
// thread), each question inside the server's link: the server's end waits
// for the question under way, and a batch after it asks nothing.
class CViewerRecheckTask final : public ITask {
public:
    CViewerRecheckTask(std::shared_ptr<CServerLink> link, std::vector<CRemoteClient *> viewers,
                       std::chrono::milliseconds age, std::shared_ptr<std::atomic<bool>> busy)
        : m_link(std::move(link)), m_viewers(std::move(viewers)), m_age(age), m_busy(std::move(busy))
    {}
    ~CViewerRecheckTask() override
    {
        for (CRemoteClient *c : m_viewers)
            c->Release();
        m_busy->store(false);
    }
    void Run() override
    {
        for (CRemoteClient *c : m_viewers) {
            if (c->Closed())
                continue;
            bool live = true;
            const serviceauth::TicketCheck check = [&](const std::string &ticket) {
                serviceauth::TicketAnswer answer;
                live = m_link->With(
                    [&](CNetServer &server) { answer = server.RecheckTicket(shared::UTF8ToUTF16(ticket)); });
                if (!live)
                    answer.answered = false; // the server ended: its end closes the connection, not this answer
                return answer;
            };
            if (c->Admissions().Recheck(check, std::chrono::steady_clock::now(), m_age) ==
                    serviceauth::Admission::Verdict::Ended &&
                live) {
                LogHelper::GetInstance()->Warn(L"CViewerRecheckTask::Run", __LINE__,
                                               L"the login behind the ticket of {0} ended; the connection is closed",
                                               c->PeerText());
                c->Close();
            }
            if (!live)
                return;
        }
    }

private:
    const std::shared_ptr<CServerLink> m_link;
    std::vector<CRemoteClient *> m_viewers;
    std::chrono::milliseconds m_age;
    std::shared_ptr<std::atomic<bool>> m_busy;
};

} // namespace

std::size_t CNetServer::ScheduleTicketRechecks(std::chrono::steady_clock::time_point now)
{
    if (!TicketsRequired() || m_recheckBusy->exchange(true))
        return 0; // the batch under way goes on; what is due waits for the next sweep
    const std::chrono::milliseconds age(m_recheckAgeMs.load());
    std::vector<CRemoteClient *> due;
    {
        std::shared_lock g(m_connLock);
        for (CRemoteClient *c : m_connections)
            if (!c->Closed() && c->Admissions().RecheckDue(now, age)) {
                c->AddRef();
                due.push_back(c);
            }
    }
    const std::size_t count = due.size();
    if (due.empty()) {
        m_recheckBusy->store(false);
        return 0;
    }
    const std::shared_ptr<CCmdThreadPool> pool = m_recheckPool ? m_recheckPool : m_pool;
    auto *task = new CViewerRecheckTask(m_link, std::move(due), age, m_recheckBusy);
    // A pool that cannot take it deletes it: its references and the busy mark go back.
    if (!pool || !VSucceeded(pool->PostThreadPoolTask(task)))
        return 0;
    return count;
}

std::size_t CNetServer::CloseSilentConnections(std::chrono::steady_clock::time_point now)
{
    if (!TicketsRequired())
        return 0;
    // Shorter while many connections wait.
    const auto limit = m_pendingGate.WaitNow(std::chrono::milliseconds(SilenceLimitMs()));
    std::vector<CRemoteClient *> silent;
    {
        std::shared_lock g(m_connLock);
        for (CRemoteClient *c : m_connections)
            if (!c->Closed() && !c->Viewer() && now - c->AcceptedAt() > limit) {
                c->AddRef();
                silent.push_back(c);
            }
    }
    for (CRemoteClient *c : silent) {
        LogHelper::GetInstance()->Warn(L"CNetServer::CloseSilentConnections", __LINE__,
                                       L"{0} presented no session ticket within {1} ms; the connection is closed",
                                       c->PeerText(), static_cast<int>(limit.count()));
        c->Close();
        c->Release();
    }
    return silent.size();
}

void CNetServer::LeavePending(CRemoteClient &connection)
{
    if (const std::uint64_t place = connection.TakePending())
        m_pendingGate.Leave(place);
}

void CNetServer::CloseAll()
{
    StopSilenceSweep();
    for (CServerListen *l : m_listeners) {
        l->Close();
        l->Release();
    }
    m_listeners.clear();
    std::set<CRemoteClient *> connections;
    {
        std::unique_lock g(m_connLock);
        connections.swap(m_connections);
    }
    for (CRemoteClient *c : connections) {
        LeavePending(*c); // its close no longer reaches this server
        c->Close();
        c->Release();
    }
    if (m_pool) {
        m_pool->DestroyThreadPool();
        m_pool.reset();
    }
}

} // namespace vps
