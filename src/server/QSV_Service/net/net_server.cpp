// The listening front and its sessions (see net_server.h).
#include "net_server.h"

#include "cmd_tasks.h"
#include "msg_broadcaster.h"
#include "request_sink.h"

#include <QSV_Wire/Packet.h>

#include <QSV_CommonHelper/HeartBuffer.h>

#include <atomic>
#include <ios>

namespace qsv {

namespace {
std::mutex g_poolLock;
std::shared_ptr<CCmdThreadPool> g_pool;
std::atomic<std::uint64_t> g_maxBody{wire::kDefaultMaxBodyBytes};
} // namespace

std::shared_ptr<CCmdThreadPool> CommandPool()
{
    std::lock_guard lock(g_poolLock);
    return g_pool;
}

void SetCommandPool(std::shared_ptr<CCmdThreadPool> pool)
{
    std::lock_guard lock(g_poolLock);
    g_pool = std::move(pool);
}

std::uint64_t MaxPacketBodyBytes() { return g_maxBody.load(); }
void SetMaxPacketBodyBytes(std::uint64_t bytes) { g_maxBody = bytes ? bytes : wire::kDefaultMaxBodyBytes; }

// ---- request sink -----------------------------------------------------------

namespace {
std::atomic<IRequestSink *> g_requestSink{nullptr};
} // namespace

void SetRequestSink(IRequestSink *sink) { g_requestSink.store(sink); }

IRequestSink *RequestSink() { return g_requestSink.load(); }

// ---- keep-alive frame -------------------------------------------------------

IBuffer *KeepAliveFrame() { return &HEART_BUFFER; }

namespace {
std::mutex g_kvmSinkLock;
KvmRequestSink g_kvmSink;
} // namespace

void SetKvmRequestSink(KvmRequestSink sink)
{
    std::lock_guard lock(g_kvmSinkLock);
    g_kvmSink = std::move(sink);
}

// ---- sessions ---------------------------------------------------------------

CRemoteClient::CRemoteClient(std::shared_ptr<CCmdThreadPool> pool, std::string peerIp, int peerPort,
                             bool messageSession)
    : m_pool(std::move(pool)), m_peerIp(std::move(peerIp)), m_message(messageSession)
{
    m_peerText = m_peerIp + ":" + std::to_string(peerPort);
}

int CRemoteClient::OnReceive(IBuffer *buffer)
{
    if (!buffer)
        return 0;
    const std::uint8_t *data = buffer->GetBuffer();
    const std::size_t size = buffer->GetBufferSize();
    bool keepAlive = false;
    bool requests = false;
    std::uint32_t lastCode = 0;
    // Only complete packets are looked at: the header of a following packet
    // whose body has not arrived yet decides nothing about this batch.
    wire::CutResult cut = wire::CutPackets(data, size, MaxPacketBodyBytes(), [&](const wire::PacketView &p) {
        lastCode = p.header.code;
        if (p.IsKeepAlive())
            keepAlive = true;
        else
            requests = true;
    });
    // Queued like any reply: a keep-alive answer dropped because a reply was
    // still being written would make the client think the link is dead.
    if (keepAlive)
        Send(KeepAliveFrame());
    if (requests) {
        KvmRequestSink kvm;
        if (lastCode == COMMAND_KVM_CODE) {
            std::lock_guard lock(g_kvmSinkLock);
            kvm = g_kvmSink;
        }
        if (kvm) {
            // The KVM sink keeps its own copy of the complete packets.
            if (IBuffer *batch = CVMemoryBuffer::Create(data, cut.consumed)) {
                kvm(this, batch);
                batch->Release();
            }
        } else if (!m_requests.Submit(this, data, cut.consumed)) {
            return -1; // past its bound of unanswered requests: closed
        }
    }
    if (cut.status == wire::CutStatus::BodyTooLarge)
        return -1; // a header announcing an absurd body: the stream is unusable
    return static_cast<int>(cut.consumed);
}

bool CRemoteClient::GetOnlineUser(OnlineUserPtr &out) const
{
    std::lock_guard lock(m_sessionLock);
    out = m_user;
    return m_user && !m_user->oid.empty();
}

CRemoteClient::OnlineUserPtr CRemoteClient::OnlineUser() const
{
    std::lock_guard lock(m_sessionLock);
    return m_user;
}

void CRemoteClient::SetOnlineUser(OnlineUserPtr user)
{
    OnlineUserPtr old;
    std::lock_guard lock(m_sessionLock);
    old.swap(m_user); // the old record is freed after the lock is left
    m_user = std::move(user);
}

bool CRemoteClient::SetOnlineUserInOrder(std::uint64_t seq, OnlineUserPtr user)
{
    OnlineUserPtr old;
    std::lock_guard lock(m_sessionLock);
    // Equal numbers are logins of one batch, handled in order by one task.
    if (seq < m_appliedLoginSeq)
        return false;
    m_appliedLoginSeq = seq;
    old.swap(m_user);
    m_user = std::move(user);
    return true;
}

CRemoteClient::OnlineUserPtr CRemoteClient::TakeOnlineUser()
{
    std::lock_guard lock(m_sessionLock);
    return std::exchange(m_user, nullptr);
}

bool CRemoteClient::HasMessageLogin() const
{
    std::lock_guard lock(m_sessionLock);
    return m_message && m_user != nullptr;
}

void CRemoteClient::OnClose()
{
    if (m_message)
        CTVKMsgBroadcaster::GetInstance().RemoveSession(this);
    else if (IRequestSink *sink = RequestSink())
        sink->OnSessionClosed(this);
}

// ---- listener ---------------------------------------------------------------

CServerListen::CServerListen(CNetServer &owner, std::shared_ptr<CCmdThreadPool> pool, bool messageListener)
    : m_owner(owner), m_pool(std::move(pool)), m_message(messageListener)
{
}

void CServerListen::OnAccept(const char *ip, int port, IAsyncIO **session)
{
    auto *client = new CRemoteClient(m_pool, ip ? ip : "", port, m_message);
    if (m_message)
        ApplyMessageSessionLimits(client);
    m_owner.InsertSession(client);
    *session = client; // the creator's reference goes to the library
}

// ---- server -----------------------------------------------------------------

CNetServer::~CNetServer() = default;

TVKRESULT CNetServer::Listen(const char *address, int port, std::ostream &log, int *actualPort,
                             bool messageListener)
{
    log << "\nlisten(cmd) ip=" << (address ? address : "") << ":" << port;
    auto *listener = new CServerListen(*this, CommandPool(), messageListener);
    VResult r = actualPort ? listener->Listen(actualPort, port, address, true) : listener->Listen(port, address, true);
    if (!VSucceeded(r)) {
        log << " failed. error code=0x" << std::hex << r << std::dec;
        listener->Release();
        return r;
    }
    if (actualPort && *actualPort != 0 && *actualPort != port)
        log << "(" << *actualPort << ") success.";
    else
        log << " success.";
    m_listeners.push_back(listener);
    return 0;
}

void CNetServer::Stop()
{
    for (auto *l : m_listeners) {
        l->Close();
        l->Release();
    }
    m_listeners.clear();
    {
        std::lock_guard lock(m_sessionLock);
        for (auto *s : m_sessions) {
            s->Close(); // the close callback runs later on a library thread
            s->Release();
        }
        m_sessions.clear();
    }
    if (auto pool = CommandPool()) {
        pool->DestroyThreadPool();
        SetCommandPool(nullptr);
    }
}

void CNetServer::RemoveSession(CRemoteClient *session)
{
    std::lock_guard lock(m_sessionLock);
    auto it = m_sessions.find(session);
    if (it == m_sessions.end())
        return;
    m_sessions.erase(it);
    session->Release();
}

void CNetServer::InsertSession(CRemoteClient *session)
{
    std::lock_guard lock(m_sessionLock);
    if (m_sessions.insert(session).second)
        session->AddRef();
}

std::vector<SessionRef> CNetServer::Snapshot()
{
    std::lock_guard lock(m_sessionLock);
    std::vector<SessionRef> out;
    out.reserve(m_sessions.size());
    for (auto *s : m_sessions)
        out.emplace_back(s);
    return out;
}

bool CNetServer::Contains(CRemoteClient *session)
{
    std::lock_guard lock(m_sessionLock);
    return m_sessions.count(session) != 0;
}

size_t CNetServer::SessionCount()
{
    std::lock_guard lock(m_sessionLock);
    return m_sessions.size();
}

} // namespace qsv
