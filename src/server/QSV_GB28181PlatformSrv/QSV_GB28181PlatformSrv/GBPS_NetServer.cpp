// The command port (see GBPS_NetServer.h).
#include "GBPS_NetServer.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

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

// Runs every command packet of one received block on the command pool; the
// block is the task's own copy of the complete packets.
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
        bool stop = false;
        wire::CutPackets(m_buffer->GetBuffer(), m_buffer->GetBufferSize(), ~0ull, [&](const wire::PacketView &p) {
            if (stop || p.IsKeepAlive() || p.header.code == gbproto::CMD_GB28181PLATFORM_KEEP_LIFE)
                return;
            auto *reply = new wire::CTVKStreamBuffer();
            if (!reply->Reserve(kReplyReserve) || !reply->Append(p.packet, wire::kHeaderSize)) {
                reply->Release();
                stop = true; // no memory: the packets after it get no reply
                return;
            }
            log4cplus::Logger log = NetLog();
            if (log.isEnabledFor(log4cplus::INFO_LOG_LEVEL)) {
                char line[96];
                std::snprintf(line, sizeof line, "%u.0x%x = %s", m_server->TakeCommandLogNumber(), p.header.code,
                              gbproto::CommandName(p.header.code));
                LOG4CPLUS_INFO(log, line);
            }
            const std::u16string text = p.BodyText();
            m_server->Dispatch(m_connection, p.header.code, text.data(), static_cast<std::uint32_t>(text.size()), *reply);
            wire::WriteHeaderWord(reply->GetBuffer(), 8,
                                  static_cast<std::uint32_t>(reply->GetBufferSize() - wire::kHeaderSize));
            m_connection->Send(reply);
            reply->Release();
        });
    }

private:
    CNetServer *m_server;
    CRemoteClient *m_connection;
    IBuffer *m_buffer;
};

} // namespace

// ---- CRemoteClient ------------------------------------------------------------------

CRemoteClient::CRemoteClient(CNetServer *server, const char *ip, int port, std::shared_ptr<CCmdThreadPool> pool)
    : m_server(server), m_peer(std::string(ip ? ip : "") + ":" + std::to_string(port)), m_pool(std::move(pool)),
      m_serial(server ? server->NextSerial() : 0)
{}

void CRemoteClient::Detach()
{
    std::lock_guard lk(m_serverLock);
    m_server = nullptr;
}

int CRemoteClient::OnReceive(IBuffer *buffer)
{
    std::lock_guard serverLock(m_serverLock);
    if (!m_server)
        return -1;
    const std::uint8_t *data = buffer->GetBuffer();
    const std::size_t size = buffer->GetBufferSize();
    bool command = false;
    bool keepAlive = false;
    const wire::CutResult cut = wire::CutPackets(data, size, m_server ? m_server->MaxBodyBytes() : wire::kDefaultMaxBodyBytes,
                                                 [&](const wire::PacketView &p) {
                                                     if (p.IsKeepAlive())
                                                         keepAlive = true;
                                                     else
                                                         command = true;
                                                 });
    if (command && m_pool) {
        // The task works on its own copy: the network layer reuses its
        // receive buffer once this call returns.
        if (CVMemoryBuffer *copy = CVMemoryBuffer::Create(data, cut.consumed))
            m_pool->PostThreadPoolTask(new CCmdTask(m_server, this, copy));
    }
    if (keepAlive)
        Send(&HEART_BUFFER);
    if (cut.status == wire::CutStatus::BodyTooLarge) {
        LOG4CPLUS_ERROR(NetLog(), m_peer << " announced a body of " << cut.badBodyLength
                                         << " bytes, over the limit; the connection is closed");
        return -1;
    }
    return static_cast<int>(cut.consumed);
}

void CRemoteClient::OnClose()
{
    std::lock_guard serverLock(m_serverLock);
    if (!m_server) {
        m_closed = true;
        return;
    }
    {
        std::lock_guard lk(m_server->PlayLock());
        m_closed = true;
        m_server->OnConnectionClosed(this);
    }
    m_server->RemoveConnection(this);
}

// ---- Listener and server ------------------------------------------------------------

void CServerListen::Detach()
{
    std::lock_guard lk(m_serverLock);
    m_server = nullptr;
}

void CServerListen::OnAccept(const char *ip, int port, IAsyncIO **session)
{
    std::lock_guard serverLock(m_serverLock);
    const std::string peer = ip ? ip : "";
    if (!m_server || !m_server->PeerAllowed(peer)) {
        LOG4CPLUS_WARN(NetLog(), "Refused a command connection from " << peer << "<" << port
                                                                       << ">: not an allowed peer");
        *session = nullptr;
        return;
    }
    auto *connection = new CRemoteClient(m_server, ip, port, m_pool);
    *session = connection; // the library's reference
    m_server->AddConnection(connection);
    LOG4CPLUS_INFO(NetLog(), "Accept the connection from TVK Service or VideoPreviewSrv, IP<port>: " << peer << "<"
                                                                                                      << port << ">");
}

CNetServer::CNetServer() = default;

CNetServer::~CNetServer() { StopListen(); }

bool CNetServer::StartListen(int port)
{
    if (!m_pool) {
        m_pool = std::make_shared<CCmdThreadPool>();
        m_pool->CreateThreadPool(1); // commands of all connections one at a time, in order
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
    }
    LOG4CPLUS_INFO(NetLog(), text);
    return ok;
}

void CNetServer::StopListen()
{
    std::vector<CServerListen *> listeners;
    std::set<CRemoteClient *> connections;
    {
        std::lock_guard lk(m_connLock);
        listeners.swap(m_listeners);
        connections.swap(m_connections);
    }
    // Their closes finish on network threads, maybe after this server is
    // gone: they are detached first.
    for (CServerListen *l : listeners) {
        l->Detach();
        l->Close();
        l->Release();
    }
    for (CRemoteClient *c : connections) {
        c->Detach();
        c->Close();
        c->Release();
    }
    if (m_pool) {
        m_pool->DestroyThreadPool();
        m_pool.reset();
    }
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
