// The command port (see GBPS_NetServer.h).
#include "GBPS_NetServer.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/HeartBuffer.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <QSV_Wire/Packet.h>
#include <QSV_Wire/StreamBuffer.h>

#include <log4cplus/loggingmacros.h>

#include <cstdio>

namespace gbsrv {

namespace {

constexpr std::uint32_t kReplyReserve = 4132;

log4cplus::Logger NetLog() { return tvk_logger::CTvkLoggerMgr::GetLog("GB28181"); }

// The name a command's log line gives it: the credential a connection
// presents first is no command of the platform table, and a code the
// service does not know is said to be one rather than left blank.
const char *LoggedCommandName(std::uint32_t code)
{
    if (code == serviceauth::kPresentCredentialCode)
        return "CMD_PRESENT_CREDENTIAL";
    const char *name = gbproto::CommandName(code);
    return name && *name ? name : "unknown command";
}

// A question about a connection's ticket and what the master answered: for
// its presentation, or a re-check before a request.
struct TicketQuestion {
    enum class Kind { Presentation, Recheck } kind = Kind::Presentation;
    std::string ticket;
    serviceauth::TicketAnswer answer;
};

// The command packets of one received block (the task's own copy of the
// complete packets) from byte `from` on, run on the command pool's thread.
// A packet that needs the master's word about the connection's ticket is
// asked about on the ticket pool, and it and the packets behind it (of this
// block and of the blocks held meanwhile) run once the answer is back.
class CCommandRun {
public:
    CCommandRun(CNetServer *server, CRemoteClient *connection) : m_server(server), m_connection(connection) {}

    // Runs the block's packets; `answered`, when given, is the answer to
    // the question its first packet asked. False when a question went out
    // (the rest waits for it) or the connection was closed.
    bool RunBlock(IBuffer *block, std::size_t from, const TicketQuestion *answered)
    {
        bool go = true;
        const std::uint8_t *base = block->GetBuffer();
        wire::CutPackets(base + from, block->GetBufferSize() - from, ~0ull, [&](const wire::PacketView &p) {
            if (!go)
                return;
            const std::size_t at = static_cast<std::size_t>(p.packet - base);
            const Step step = RunPacket(p, block, at, answered);
            answered = nullptr; // the first packet's only
            go = step == Step::Next;
        });
        return !m_connection->Commands().asking && !m_connection->Commands().ended;
    }

    // The blocks held behind a question, in order, until another question
    // goes out or the connection ends.
    void RunHeld()
    {
        CRemoteClient::CommandState &state = m_connection->Commands();
        while (!state.asking && !state.held.empty()) {
            const CRemoteClient::CommandState::Held next = state.held.front();
            state.held.pop_front();
            if (!state.ended)
                RunBlock(next.block, next.from, nullptr);
            next.block->Release();
        }
    }

private:
    enum class Step {
        Next,    // the next packet runs
        Asked,   // a question went out: this packet and the rest wait for it
        Closed,  // the connection was closed: nothing more of it runs
        Dropped, // no memory: the rest of this block gets no reply
    };

    void Close()
    {
        CRemoteClient::CommandState &state = m_connection->Commands();
        state.ended = true;
        for (const auto &h : state.held)
            h.block->Release();
        state.held.clear();
        m_connection->Close();
    }

    // Sends the question to the ticket pool; the packet at `at` runs again
    // with its answer.
    Step Ask(IBuffer *block, std::size_t at, TicketQuestion::Kind kind, const std::string &ticket);

    Step RunPacket(const wire::PacketView &p, IBuffer *block, std::size_t at, const TicketQuestion *answered)
    {
        if (p.IsKeepAlive() || p.header.code == gbproto::CMD_GB28181PLATFORM_KEEP_LIFE)
            return Step::Next;
        CRemoteClient::CommandState &state = m_connection->Commands();
        serviceauth::Admission &admission = m_connection->Admissions();
        const auto now = std::chrono::steady_clock::now();
        bool presentation = false;
        if (!m_connection->Admitted()) {
            if (answered && answered->kind == TicketQuestion::Kind::Presentation) {
                if (!answered->answer.valid) {
                    LOG4CPLUS_WARN(NetLog(), m_connection->PeerText()
                                                 << " presented a credential this service does not accept; the "
                                                    "connection is closed");
                    Close();
                    return Step::Closed;
                }
                LOG4CPLUS_INFO(NetLog(), m_connection->PeerText() << " presented the ticket of "
                                                                  << shared::UTF16ToUTF8(answered->answer.name));
                admission.AdmitTicket(answered->ticket, answered->answer, now);
                state.ticket = answered->ticket;
                m_server->LeavePending(*m_connection);
            } else {
                std::string challenged, ticket;
                if (!Admit(p, challenged, ticket)) {
                    // Nothing is answered before a good credential: the
                    // connection ends, and the requests queued behind it with it.
                    Close();
                    return Step::Closed;
                }
                if (!ticket.empty())
                    return Ask(block, at, TicketQuestion::Kind::Presentation, ticket);
                if (!challenged.empty()) {
                    // The service's challenge and proof; the connection's
                    // proof comes next.
                    return AnswerChallenge(p, challenged) ? Step::Next : Step::Closed;
                }
            }
            presentation = true;
        }
        const wchar_t *right = m_server->RightFor(p.header.code);
        const auto age = m_server->TicketRecheckAge();
        serviceauth::Admission::Verdict verdict = serviceauth::Admission::Verdict::Serve;
        if (presentation) {
            verdict = serviceauth::Admission::Verdict::Serve;
        } else if (answered && answered->kind == TicketQuestion::Kind::Recheck) {
            verdict = admission.Authorise(right, [&](const std::string &) { return answered->answer; }, now, age);
        } else if (!admission.BySecret() && admission.Admitted() && (right || admission.RecheckDue(now, age))) {
            return Ask(block, at, TicketQuestion::Kind::Recheck, state.ticket);
        } else {
            // Nothing to ask at `now`: decided without the master (a check
            // that were called would end the admission).
            verdict = admission.Authorise(right, serviceauth::TicketCheck{}, now, age);
        }
        if (verdict == serviceauth::Admission::Verdict::Ended) {
            LOG4CPLUS_WARN(NetLog(), m_connection->PeerText()
                                         << " sent request 0x" << std::hex << p.header.code
                                         << " after the login its ticket belongs to ended; the connection is closed");
            Close();
            return Step::Closed;
        }
        auto *reply = new wire::CTVKStreamBuffer();
        if (!reply->Reserve(kReplyReserve) || !reply->Append(p.packet, wire::kHeaderSize)) {
            reply->Release();
            return Step::Dropped; // no memory: the packets after it get no reply
        }
        log4cplus::Logger log = NetLog();
        if (log.isEnabledFor(log4cplus::INFO_LOG_LEVEL)) {
            char line[96];
            std::snprintf(line, sizeof line, "%u.0x%x = %s", m_server->TakeCommandLogNumber(), p.header.code,
                          LoggedCommandName(p.header.code));
            LOG4CPLUS_INFO(log, line);
        }
        if (verdict == serviceauth::Admission::Verdict::NotAllowed) {
            LOG4CPLUS_WARN(NetLog(), m_connection->PeerText()
                                         << ": the holder of its ticket has no right to request 0x" << std::hex
                                         << p.header.code << "; refused");
            m_server->AnswerNotAllowed(p.header.code, *reply);
        } else {
            const std::u16string text = p.BodyText();
            if (!m_server->Dispatch(m_connection, p.header.code, text.data(), static_cast<std::uint32_t>(text.size()),
                                    *reply)) {
                reply->Release(); // the server sends it later
                return Step::Next;
            }
        }
        CNetServer::SendReply(*m_connection, *reply);
        reply->Release();
        return Step::Next;
    }

    // Answers a challenge with `body` (UTF-8 XML, sent as UTF-16LE behind
    // the request's header). False when no memory was had.
    bool AnswerChallenge(const wire::PacketView &p, const std::string &body)
    {
        auto *reply = new wire::CTVKStreamBuffer();
        const std::u16string text(body.begin(), body.end()); // the body is ASCII
        if (!reply->Reserve(kReplyReserve) || !reply->Append(p.packet, wire::kHeaderSize) || !reply->AppendUtf16(text)) {
            reply->Release();
            Close();
            return false;
        }
        wire::WriteHeaderWord(reply->GetBuffer(), 8, static_cast<std::uint32_t>(reply->GetBufferSize() - wire::kHeaderSize));
        m_connection->Send(reply);
        reply->Release();
        return true;
    }

    // A request of a connection not admitted yet: a proof the server
    // accepts admits it (the presentation is then answered as any request),
    // a challenge is answered with `challenged`, and a ticket goes to the
    // master (`ticket` set: asked off this thread).
    bool Admit(const wire::PacketView &p, std::string &challenged, std::string &ticket)
    {
        if (p.header.code != serviceauth::kPresentCredentialCode ||
            p.bodyBytes > serviceauth::kMaxCredentialBodyBytes) {
            LOG4CPLUS_WARN(NetLog(), m_connection->PeerText() << " sent request 0x" << std::hex << p.header.code
                                                              << " before a credential; the connection is closed");
            return false;
        }
        const std::u16string text = p.BodyText();
        const serviceauth::Credential credential = serviceauth::ReadCredential(shared::UTF16ToUTF8(text.data(), text.size()));
        if (credential.kind == serviceauth::CredentialKind::Secret) {
            LOG4CPLUS_WARN(NetLog(), m_connection->PeerText()
                                         << " presented the services' secret itself, which is proven, never sent; the "
                                            "connection is closed");
            return false;
        }
        if (credential.kind == serviceauth::CredentialKind::Ticket && !credential.text.empty()) {
            ticket = credential.text;
            return true;
        }
        if (credential.kind == serviceauth::CredentialKind::None ||
            credential.kind == serviceauth::CredentialKind::Ticket ||
            !m_server->CheckCredential(credential, m_connection->PeerText(), m_connection->GetLocalPort(),
                                       m_connection->Admissions(),
                                       m_connection->Handshake(), challenged) ||
            (challenged.empty() && !m_connection->Admitted())) {
            LOG4CPLUS_WARN(NetLog(), m_connection->PeerText()
                                         << (credential.kind == serviceauth::CredentialKind::Proof
                                                 ? " did not prove the services' secret"
                                                 : " presented a credential this service does not accept")
                                         << "; the connection is closed");
            return false;
        }
        if (!challenged.empty())
            return true;
        m_server->LeavePending(*m_connection);
        return true;
    }

    CNetServer *m_server;
    CRemoteClient *m_connection;
};

// A question about a ticket on its way: the connection and the block whose
// packet asked, held (a reference on each) until the question is answered.
class CTicketTask : public ITask {
public:
    CTicketTask(CNetServer *server, CRemoteClient *connection, IBuffer *block, std::size_t from,
                TicketQuestion question)
        : m_server(server), m_connection(connection), m_block(block), m_from(from), m_question(std::move(question))
    {
        m_connection->AddRef();
        m_block->AddRef();
    }
    ~CTicketTask() override
    {
        m_block->Release();
        m_connection->Release();
    }

protected:
    CNetServer *m_server;
    CRemoteClient *m_connection;
    IBuffer *m_block;
    std::size_t m_from;
    TicketQuestion m_question;
};

// The master's answer about a ticket, back on the command pool's thread:
// the packet that asked runs with it, then the rest of its block and the
// blocks held behind it.
class CTicketAnswerTask final : public CTicketTask {
public:
    using CTicketTask::CTicketTask;
    void Run() override
    {
        CRemoteClient::CommandState &state = m_connection->Commands();
        state.asking = false;
        if (state.ended)
            return;
        CCommandRun run(m_server, m_connection);
        if (run.RunBlock(m_block, m_from, &m_question))
            run.RunHeld();
    }
};

// A question about a ticket, asked on the ticket pool; its answer goes back
// to the command pool.
class CTicketAskTask final : public CTicketTask {
public:
    using CTicketTask::CTicketTask;
    void Run() override
    {
        if (m_server->Stopping() || m_connection->Closed())
            m_question.answer.answered = false; // not asked: the connection goes
        else
            m_question.answer = m_server->AskAboutTicket(m_question.ticket);
        if (const auto &pool = m_connection->Pool())
            pool->PostThreadPoolTask(
                new CTicketAnswerTask(m_server, m_connection, m_block, m_from, std::move(m_question)));
    }
};

CCommandRun::Step CCommandRun::Ask(IBuffer *block, std::size_t at, TicketQuestion::Kind kind, const std::string &ticket)
{
    TicketQuestion question;
    question.kind = kind;
    question.ticket = ticket;
    m_connection->Commands().asking = true;
    if (!m_server->PostTicketAsk(new CTicketAskTask(m_server, m_connection, block, at, std::move(question)))) {
        // The server is stopping: nothing of the connection runs any more.
        Close();
        return Step::Closed;
    }
    return Step::Asked;
}

// Runs the command packets of one received block on the command pool, or,
// while a question about the connection's ticket is out, holds the block
// behind it.
class CCmdTask final : public ITask {
public:
    CCmdTask(CNetServer *server, CRemoteClient *connection, IBuffer *copy)
        : m_server(server), m_connection(connection), m_buffer(copy)
    {
        m_connection->AddRef();
    }
    ~CCmdTask() override
    {
        if (m_buffer)
            m_buffer->Release();
        m_connection->Release();
    }
    void Run() override
    {
        CRemoteClient::CommandState &state = m_connection->Commands();
        if (state.ended)
            return;
        if (state.asking) {
            state.held.push_back({m_buffer, 0}); // its reference goes with it
            m_buffer = nullptr;
            return;
        }
        CCommandRun(m_server, m_connection).RunBlock(m_buffer, 0, nullptr);
    }

private:
    CNetServer *m_server;
    CRemoteClient *m_connection;
    IBuffer *m_buffer;
};

} // namespace

// ---- CRemoteClient ------------------------------------------------------------------

CRemoteClient::CRemoteClient(CNetServer *server, const char *ip, int port, std::shared_ptr<CCmdThreadPool> pool)
    : m_link(server ? server->Link() : nullptr), m_address(ip ? ip : ""),
      m_peer(std::string(ip ? ip : "") + ":" + std::to_string(port)),
      m_pool(std::move(pool)), m_serial(server ? server->NextSerial() : 0)
{}

CRemoteClient::~CRemoteClient()
{
    for (const auto &h : m_commands.held)
        h.block->Release();
}

int CRemoteClient::OnReceive(IBuffer *buffer)
{
    int result = -1; // a connection whose server has stopped closes
    if (!m_link)
        return result;
    m_link->With([&](CNetServer &server) {
        const std::uint8_t *data = buffer->GetBuffer();
        const std::size_t size = buffer->GetBufferSize();
        bool command = false;
        bool keepAlive = false;
        bool refused = false;
        const bool admitted = Admitted();
        auto firstRequest = [&](std::uint32_t code, std::uint64_t bodyBytes) {
            if (admitted || m_presented)
                return;
            m_presented = true;
            if (code != serviceauth::kPresentCredentialCode || bodyBytes > serviceauth::kMaxCredentialBodyBytes) {
                LOG4CPLUS_WARN(NetLog(), m_peer << " sent request 0x" << std::hex << code
                                                << " before a credential; the connection is closed");
                refused = true;
            }
        };
        const wire::CutResult cut = wire::CutPackets(data, size, server.MaxBodyBytes(), [&](const wire::PacketView &p) {
            if (p.IsKeepAlive()) {
                keepAlive = true;
            } else if (!refused) {
                command = true;
                firstRequest(p.header.code, p.bodyBytes);
            }
        });
        // The header of a first request still coming decides whether its
        // body is worth buffering at all.
        if (!refused && size - cut.consumed >= wire::kHeaderSize && cut.status != wire::CutStatus::BodyTooLarge)
            firstRequest(wire::ReadHeaderWord(data + cut.consumed, 2), wire::ReadHeaderWord(data + cut.consumed, 8));
        if (refused)
            return; // closes the connection; nothing of it is dispatched
        if (command && m_pool) {
            // The task works on its own copy: the network layer reuses its
            // receive buffer once this call returns.
            if (CVMemoryBuffer *copy = CVMemoryBuffer::Create(data, cut.consumed))
                m_pool->PostThreadPoolTask(new CCmdTask(&server, this, copy));
        }
        if (keepAlive && (admitted || m_presented))
            Send(&HEART_BUFFER);
        if (cut.status == wire::CutStatus::BodyTooLarge) {
            LOG4CPLUS_ERROR(NetLog(), m_peer << " announced a body of " << cut.badBodyLength
                                             << " bytes, over the limit; the connection is closed");
            return;
        }
        result = static_cast<int>(cut.consumed);
    });
    return result;
}

void CRemoteClient::OnClose()
{
    const bool reached = m_link && m_link->With([this](CNetServer &server) {
        {
            std::lock_guard lk(server.PlayLock());
            m_closed = true;
            server.OnConnectionClosed(this);
        }
        server.LeavePending(*this);
        server.RemoveConnection(this);
    });
    if (!reached)
        m_closed = true;
}

// ---- Listener and server ------------------------------------------------------------

CServerListen::CServerListen(CNetServer *server, std::shared_ptr<CCmdThreadPool> pool)
    : m_link(server ? server->Link() : nullptr), m_pool(std::move(pool))
{}

void CServerListen::OnAccept(const char *ip, int port, IAsyncIO **session)
{
    const std::string peer = ip ? ip : "";
    *session = nullptr;
    bool stopped = true;
    if (m_link)
        m_link->With([&](CNetServer &server) {
            stopped = false;
            if (!server.PeerAllowed(peer))
                return;
            auto *connection = new CRemoteClient(&server, ip, port, m_pool);
            // Past a limit an older waiting connection that has not presented
            // gives way: a flood of silent ones, or of ones that sent a byte,
            // cannot keep a client that presents promptly out.
            auto &gate = server.Pending();
            connection->SetPending(gate.Enter(peer, [&gate, close = serviceauth::CloseOnGiveWay(connection)] {
                if (gate.RefusalWorthLogging())
                    LOG4CPLUS_WARN(NetLog(), "Closed the longest-waiting command connection of its peer: too many "
                                             "connections of one peer, or of all peers, have not presented a "
                                             "credential yet");
                close();
            }, serviceauth::PresentedOf(connection, wire::kHeaderSize)));
            *session = connection; // the library's reference
            server.AddConnection(connection);
        });
    if (stopped) {
        LOG4CPLUS_WARN(NetLog(), "Refused a command connection from " << peer << "<" << port
                                                                       << ">: the command port is stopping");
        return;
    }
    if (!*session) {
        LOG4CPLUS_WARN(NetLog(), "Refused a command connection from " << peer << "<" << port
                                                                       << ">: not an allowed peer");
        return;
    }
    LOG4CPLUS_INFO(NetLog(), "Accept the connection from TVK Service or VideoPreviewSrv, IP<port>: " << peer << "<"
                                                                                                      << port << ">");
}

void CNetServer::SendReply(CRemoteClient &connection, wire::CTVKStreamBuffer &reply)
{
    wire::WriteHeaderWord(reply.GetBuffer(), 8, static_cast<std::uint32_t>(reply.GetBufferSize() - wire::kHeaderSize));
    connection.Send(&reply);
}

CNetServer::CNetServer() = default;

CNetServer::~CNetServer() { StopListen(); }

bool CNetServer::StartListen(int port)
{
    m_stopping = false;
    if (!m_pool) {
        m_pool = std::make_shared<CCmdThreadPool>();
        m_pool->CreateThreadPool(1); // commands of all connections one at a time, in order
    }
    if (!m_askPool) {
        m_askPool = std::make_shared<CCmdThreadPool>();
        m_askPool->CreateThreadPool(kTicketAskThreads);
    }
    std::string text = "listen(cmd for TVK) ip=0.0.0.0:" + std::to_string(port);
    auto *listener = new CServerListen(this, m_pool);
    int actual = 0;
    const VResult r = listener->Listen(&actual, port, "0.0.0.0", true);
    bool ok = VSucceeded(r);
    if (!ok) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(r));
        text += std::string(" failed. error code=0x") + hex;
        listener->Release();
    } else {
        text += " success.\n";
        std::lock_guard lk(m_connLock);
        m_listeners.push_back(listener);
        m_listenPort = actual;
        if (!m_sweeper) {
            // The sweep reaches the server through its link, cut as the server ends.
            std::weak_ptr<CServerLink> weak = m_link;
            m_sweeper = std::make_unique<CSilenceSweeper>(CSilenceSweeper::PeriodFor(CredentialWaitMs()),
                                                          [weak](auto now) {
                                                              if (auto l = weak.lock())
                                                                  l->With([&](CNetServer &server) {
                                                                      server.CloseSilentConnections(now);
                                                                  });
                                                          });
            m_sweeper->CreateTimer();
        }
    }
    LOG4CPLUS_INFO(NetLog(), text);
    return ok;
}

std::size_t CNetServer::CloseSilentConnections(std::chrono::steady_clock::time_point now)
{
    // Shorter while many connections wait.
    const auto limit = m_pendingGate.WaitNow(std::chrono::milliseconds(CredentialWaitMs()));
    std::vector<CRemoteClient *> silent;
    {
        std::lock_guard lk(m_connLock);
        for (CRemoteClient *c : m_connections)
            if (!c->Closed() && !c->Admitted() && now - c->AcceptedAt() > limit) {
                c->AddRef();
                silent.push_back(c);
            }
    }
    for (CRemoteClient *c : silent) {
        LOG4CPLUS_WARN(NetLog(), c->PeerText() << " presented no credential within " << limit.count()
                                               << " ms; the connection is closed");
        c->Close();
        c->Release();
    }
    return silent.size();
}

serviceauth::Admission::Verdict CNetServer::Authorise(CRemoteClient &connection, std::uint32_t code)
{
    return connection.Admissions().Authorise(
        RightFor(code), [this](const std::string &ticket) { return AskAboutTicket(ticket); },
        std::chrono::steady_clock::now(), std::chrono::milliseconds(m_recheckAgeMs.load()));
}

bool CNetServer::PostTicketAsk(ITask *task)
{
    if (!m_askPool || m_stopping) {
        delete task;
        return false;
    }
    return VSucceeded(m_askPool->PostThreadPoolTask(task));
}

void CNetServer::LeavePending(CRemoteClient &connection)
{
    if (const std::uint64_t place = connection.TakePending())
        m_pendingGate.Leave(place);
}

std::shared_ptr<CServerLink> CNetServer::Link() const
{
    std::lock_guard lk(m_connLock);
    if (!m_link)
        m_link = std::make_shared<CServerLink>(const_cast<CNetServer *>(this));
    return m_link;
}

void CNetServer::StopListen()
{
    // The cut first: closes and accepts finish on network threads, maybe
    // after this server is gone, and an accept running now could otherwise
    // add a connection after the set below was taken. A callback running
    // with the old link still gets it from Link() until the cut is done.
    m_stopping = true; // questions about tickets not asked yet are not asked
    std::shared_ptr<CServerLink> link;
    std::unique_ptr<CSilenceSweeper> sweeper;
    {
        std::lock_guard lk(m_connLock);
        link = m_link;
        sweeper = std::move(m_sweeper);
    }
    sweeper.reset(); // waits for a sweep running now, outside the lock it takes
    if (link)
        link->Cut();
    std::vector<CServerListen *> listeners;
    std::set<CRemoteClient *> connections;
    {
        std::lock_guard lk(m_connLock);
        if (m_link == link)
            m_link.reset(); // a later StartListen serves with a new link
        listeners.swap(m_listeners);
        connections.swap(m_connections);
    }
    for (CServerListen *l : listeners) {
        l->Close();
        l->Release();
    }
    for (CRemoteClient *c : connections) {
        LeavePending(*c); // its close no longer reaches this server
        c->Close();
        c->Release();
    }
    // The ticket pool first: its answers go to the command pool, which
    // runs what is queued on it before it ends.
    if (m_askPool)
        m_askPool->DestroyThreadPool();
    if (m_pool) {
        m_pool->DestroyThreadPool();
        m_pool.reset();
    }
    m_askPool.reset();
    m_listenPort = 0;
}

void CNetServer::AddConnection(CRemoteClient *connection)
{
    std::lock_guard lk(m_connLock);
    if (m_connections.insert(connection).second)
        connection->AddRef();
}

void CNetServer::RemoveConnection(CRemoteClient *connection)
{
    bool removed = false;
    {
        std::lock_guard lk(m_connLock);
        removed = m_connections.erase(connection) != 0;
    }
    if (removed)
        connection->Release();
}

std::size_t CNetServer::ConnectionCount() const
{
    std::lock_guard lk(m_connLock);
    return m_connections.size();
}

} // namespace gbsrv
