// The listening front and its sessions (see net_server.h).
#include "net_server.h"

#include "cmd_tasks.h"
#include "msg_broadcaster.h"
#include "request_sink.h"
#include "option_store.h"
#include "service_files.h"
#include "service_log.h"
#include "sessions.h"
#include "text_p.h"

#include <QSV_Wire/Packet.h>

#include <QSV_CommonHelper/HeartBuffer.h>
#include <QSV_NetworkHelper/VIoLoops.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ios>

namespace qsv {

namespace {
std::mutex g_poolLock;
std::shared_ptr<CCmdThreadPool> g_pool;
std::shared_ptr<CCmdThreadPool> g_loginPool;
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

std::shared_ptr<CCmdThreadPool> LoginPool()
{
    std::lock_guard lock(g_poolLock);
    return g_loginPool;
}

void SetLoginPool(std::shared_ptr<CCmdThreadPool> pool)
{
    std::lock_guard lock(g_poolLock);
    g_loginPool = std::move(pool);
}

std::uint64_t MaxPacketBodyBytes() { return g_maxBody.load(); }
void SetMaxPacketBodyBytes(std::uint64_t bytes) { g_maxBody = bytes ? bytes : wire::kDefaultMaxBodyBytes; }

namespace {
std::mutex g_anonLimitsLock;
AnonymousLimits g_anonLimits;
std::atomic<std::uint64_t> g_anonMaxBody{AnonymousLimits{}.maxBodyBytes};
std::atomic<std::size_t> g_liveSessions{0};
} // namespace

std::size_t AnonymousLimits::ReplyQueueBytesPerSession() const
{
    // Never below one small reply, so that a bound set very low still lets
    // a login be answered.
    constexpr std::size_t kLeast = 4 * 1024;
    const std::size_t share = total ? replyQueueTotalBytes / total : replyQueueTotalBytes;
    return std::max(kLeast, std::min(replyQueueBytes, share));
}

AnonymousLimits GetAnonymousLimits()
{
    std::lock_guard lock(g_anonLimitsLock);
    return g_anonLimits;
}

void SetAnonymousLimits(const AnonymousLimits &limits)
{
    const AnonymousLimits d;
    AnonymousLimits l = limits;
    if (!l.perAddress)
        l.perAddress = d.perAddress;
    if (!l.total)
        l.total = d.total;
    if (l.firstLoginWithin.count() <= 0)
        l.firstLoginWithin = d.firstLoginWithin;
    if (!l.maxBodyBytes)
        l.maxBodyBytes = d.maxBodyBytes;
    if (!l.replyQueueBuffers)
        l.replyQueueBuffers = d.replyQueueBuffers;
    if (!l.replyQueueBytes)
        l.replyQueueBytes = d.replyQueueBytes;
    if (!l.replyQueueTotalBytes)
        l.replyQueueTotalBytes = d.replyQueueTotalBytes;
    std::lock_guard lock(g_anonLimitsLock);
    g_anonLimits = l;
    g_anonMaxBody = l.maxBodyBytes;
}

void ApplyConnectionSettings()
{
    // Absent or non-positive values keep the defaults.
    AnonymousLimits l;
    const auto positive = [](const wchar_t *item) {
        const int v = GetServerConfigInt(item, 0);
        return v > 0 ? v : 0;
    };
    l.perAddress = static_cast<std::size_t>(positive(ITEM_ANON_MAX_PER_IP));
    l.total = static_cast<std::size_t>(positive(ITEM_ANON_MAX_TOTAL));
    l.firstLoginWithin = std::chrono::seconds(positive(ITEM_ANON_LOGIN_WITHIN));
    l.maxBodyBytes = static_cast<std::uint64_t>(positive(ITEM_ANON_MAX_PACKET));
    l.replyQueueBuffers = 0;
    l.replyQueueBytes = 0;
    l.replyQueueTotalBytes = 0;
    SetAnonymousLimits(l);
    CLoginThrottle::GetInstance().SetInFlightLimits(positive(ITEM_LOGIN_MAX_PER_IP), positive(ITEM_LOGIN_MAX_TOTAL));
}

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

// ---- client loops -----------------------------------------------------------

namespace {
std::mutex g_clientLoopsLock;
// Never destroyed: sessions' cores may outlive a Stop at exit.
CVIoRuntime *g_clientLoopsRuntime = nullptr;
std::atomic<CVIoRuntime *> g_clientLoops{nullptr};
} // namespace

VResult StartClientLoops(int threads)
{
    std::lock_guard lock(g_clientLoopsLock);
    if (g_clientLoops.load())
        return VAsyncOk();
    if (!g_clientLoopsRuntime)
        g_clientLoopsRuntime = new CVIoRuntime();
    const VResult r =
        StartLoopPerThread(*g_clientLoopsRuntime, threads > 0 ? threads : std::max(2, UsableProcessorCount()));
    if (VSucceeded(r))
        g_clientLoops.store(g_clientLoopsRuntime);
    return r;
}

VResult StopClientLoops()
{
    std::lock_guard lock(g_clientLoopsLock);
    CVIoRuntime *loops = g_clientLoops.exchange(nullptr);
    return loops ? loops->Stop() : VAsyncOk();
}

CVIoRuntime *ClientLoops() { return g_clientLoops.load(); }

// ---- sessions ---------------------------------------------------------------

CRemoteClient::CRemoteClient(std::string peerIp, int peerPort, bool messageSession)
    : CVSocketIO(ClientLoops()), m_peerIp(std::move(peerIp)), m_message(messageSession)
{
    m_peerText = m_peerIp + ":" + std::to_string(peerPort);
    ++g_liveSessions;
}

CRemoteClient::~CRemoteClient()
{
    ForgetAccountSession(this);
    if (auto *kept = m_replyBuffer.exchange(nullptr))
        kept->Release();
    --g_liveSessions;
}

wire::CTVKStreamBuffer *CRemoteClient::TakeReplyBuffer()
{
    m_replyBufferUsed.store(true, std::memory_order_relaxed);
    // Taken out of the slot: two threads answering at once (a held-back
    // login reply beside a command) never write into one block.
    if (auto *kept = m_replyBuffer.exchange(nullptr, std::memory_order_acq_rel)) {
        if (kept->Exclusive()) {
            kept->Reset();
            return kept;
        }
        // A socket still sends from it: written over, the bytes not yet
        // sent would change. The socket's reference frees it later.
        kept->Release();
    }
    return new wire::CTVKStreamBuffer();
}

void CRemoteClient::KeepReplyBuffer(wire::CTVKStreamBuffer *buffer)
{
    if (!buffer)
        return;
    // Kept even while the socket still sends it (the kernel did not take a
    // large answer at once): a client reads the whole answer before it asks
    // again, so by the next request the socket has let go of it, and that
    // answer is written into memory already mapped instead of a new block
    // faulted in page by page. TakeReplyBuffer checks it is free.
    wire::CTVKStreamBuffer *empty = nullptr;
    if (!m_replyBuffer.compare_exchange_strong(empty, buffer, std::memory_order_acq_rel))
        buffer->Release();
}

void CRemoteClient::TrimIdleReplyBuffer()
{
    if (m_replyBufferUsed.exchange(false, std::memory_order_relaxed))
        return;
    wire::CTVKStreamBuffer *kept = m_replyBuffer.exchange(nullptr, std::memory_order_acq_rel);
    if (!kept)
        return;
    if (kept->Capacity() <= kIdleReplyBytes) {
        // Small: kept, unless a reply put one back meanwhile.
        wire::CTVKStreamBuffer *empty = nullptr;
        if (m_replyBuffer.compare_exchange_strong(empty, kept, std::memory_order_acq_rel))
            return;
    }
    kept->Release();
}

std::size_t CRemoteClient::LiveCount() { return g_liveSessions.load(); }

VResult CRemoteClient::SendReply(IBuffer *reply)
{
    // A session waits for no OnSend: without one, a reply the kernel takes
    // at once from a command thread hands nothing to the socket's thread.
    const VResult r = SendWithoutNotice(&reply, 1, 0);
    if (VResultStatus(r) == VASYNC_QUEUE_FULL) {
        OnlineUserPtr user;
        const std::string who = GetOnlineUser(user) ? " of " + ToUtf8(user->oid) : std::string();
        ServiceLog(LogLevel::Warn, "CRemoteClient",
                   "session " + m_peerText + who + " does not read its replies; closed");
        Close();
    }
    return r;
}

void CRemoteClient::NoteLogin(const OnlineUserPtr &user)
{
    // Called with the record just attached; a message-port login counts with
    // its empty oid, a command session only with a user's oid.
    if (!user || (!m_message && user->oid.empty()) || m_loggedIn.exchange(true))
        return;
    // Logged in: the anonymous bounds no longer hold, the normal ones do.
    if (!m_message) {
        // The drain runs no request while more than kLoggedInReplyBytes wait
        // unsent (cmd_tasks.h), so what waits behind the answer being
        // written is at most that and one more answer.
        SetSendQueueLimit(kLoggedInReplyBuffers,
                          kLoggedInReplyBytes + static_cast<std::size_t>(MaxPacketBodyBytes()) + wire::kHeaderSize, true);
        NoteAccountSession(this, user->oid);
    }
    CAnonymousConnections::GetInstance().Forget(this);
}

int CRemoteClient::OnReceive(IBuffer *buffer)
{
    if (!buffer)
        return 0;
    const std::uint8_t *all = buffer->GetBuffer();
    const std::size_t received = buffer->GetBufferSize();
    // The rest of a body refused at its header goes as it arrives.
    const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(m_discard, received));
    m_discard -= skipped;
    const std::uint8_t *data = all + skipped;
    const std::size_t size = received - skipped;
    if (size == 0)
        return static_cast<int>(skipped);
    // One pointer captured: the callback fits the function object's own
    // room, so a received batch allocates nothing to be cut.
    struct Seen {
        bool keepAlive = false;
        bool requests = false;
        std::uint32_t lastCode = 0;
    } seen;
    // Only complete packets are looked at: the header of a following packet
    // whose body has not arrived yet decides nothing about this batch.
    // Before a login only packets a login can need are taken: a larger
    // announced body closes the connection before it is buffered.
    // A message session only ever takes a login (and keep-alives), so its
    // bound stays the one before a login.
    const std::uint64_t maxBody =
        HasLoggedIn() && !IsMessageSession() ? MaxPacketBodyBytes() : g_anonMaxBody.load();
    Seen *const s = &seen;
    wire::CutResult cut = wire::CutPackets(data, size, maxBody, [s](const wire::PacketView &p) {
        s->lastCode = p.header.code;
        if (p.IsKeepAlive())
            s->keepAlive = true;
        else
            s->requests = true;
    });
    const bool keepAlive = seen.keepAlive;
    const bool requests = seen.requests;
    const std::uint32_t lastCode = seen.lastCode;
    // Queued like any reply: a keep-alive answer dropped because a reply was
    // still being written would make the client think the link is dead.
    if (keepAlive)
        SendReply(KeepAliveFrame());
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
    if (cut.status == wire::CutStatus::BodyTooLarge) {
        // A header announcing an absurd body: the stream is unusable. Closed
        // at the header, before any of the body is read or waited for.
        // Peers choose how often this happens: the first few are logged,
        // then one in a thousand with the count.
        static std::atomic<std::uint64_t> closedAtHeader{0};
        const std::uint64_t closes = ++closedAtHeader;
        if (closes <= 10 || closes % 1000 == 0) {
            const std::uint8_t *header = data + cut.consumed;
            ServiceLog(LogLevel::Warn, "CRemoteClient::OnReceive",
                       PeerText() + " announced request " + FormatHex(wire::ReadHeaderWord(header, 2)) + " of " +
                           std::to_string(cut.badBodyLength) + " bytes, over the " + std::to_string(maxBody) +
                           " bytes a " +
                           (IsMessageSession() ? "message connection"
                            : HasLoggedIn()    ? "session"
                                               : "connection before its login") +
                           " takes; closed (" + std::to_string(closes) + " closed at their header since the start)");
        }
        return -1;
    }
    // The header of the request still coming decides whether its body is
    // kept at all: one the sink refuses (a change request of more records
    // than it may name), or one beyond its account's large bodies in flight,
    // is answered in its turn and its body dropped as it arrives, so a
    // request of hundreds of thousands of ids costs the master nothing of
    // its size. Reads come 64 KiB at a time, so a body larger than that is
    // always seen here before it is complete.
    if (cut.consumed > 0)
        m_largeArriving = false; // the packet that was arriving is complete
    const std::size_t rest = size - cut.consumed;
    if (HasLoggedIn() && !IsMessageSession() && rest >= wire::kHeaderSize) {
        const std::uint8_t *header = data + cut.consumed;
        const std::uint32_t code = wire::ReadHeaderWord(header, 2);
        const std::uint64_t body = wire::ReadHeaderWord(header, 8);
        IRequestSink *sink = RequestSink();
        if (body > rest - wire::kHeaderSize) {
            const bool overBound = sink && sink->RefusesBody(code, body);
            const bool busy =
                !overBound && body > kSessionLargeBodyBytes && !m_largeArriving && !TakeLargeBody(body);
            if (overBound || busy) {
                ServiceLog(LogLevel::Warn, "CRemoteClient::OnReceive",
                           PeerText() + " sent request " + FormatHex(code) + " of " + std::to_string(body) +
                               (overBound ? " bytes, over its bound"
                                          : " bytes beyond its account's large requests in flight") +
                               "; refused without its body");
                if (!m_requests.SubmitRefused(this, header, busy))
                    return -1;
                m_discard = body - (rest - wire::kHeaderSize);
                return static_cast<int>(received);
            }
        }
    }
    return static_cast<int>(skipped + cut.consumed);
}

namespace {
std::mutex g_largeLock;
std::map<std::wstring, std::uint64_t> g_largeBytes; // by account; no entry: none
} // namespace

bool CRemoteClient::TakeLargeBody(std::uint64_t bytes)
{
    OnlineUserPtr user;
    if (!GetOnlineUser(user))
        return true; // not an account's (a peer without a login): bound by the packet limit
    std::lock_guard own(m_largeLock);
    if (m_largeBytes > 0)
        return false; // one large body at a time: the last one is not answered yet
    {
        std::lock_guard lock(g_largeLock);
        std::uint64_t &held = g_largeBytes[user->oid];
        if (held + bytes > kAccountLargeBytes)
            return false;
        held += bytes;
    }
    m_largeBytes = bytes;
    m_largeAccount = user->oid;
    m_largeArriving = true;
    return true;
}

void CRemoteClient::ReleaseLargeBody()
{
    std::lock_guard own(m_largeLock);
    if (m_largeBytes == 0)
        return;
    {
        std::lock_guard lock(g_largeLock);
        auto it = g_largeBytes.find(m_largeAccount);
        if (it != g_largeBytes.end() && (it->second -= std::min(it->second, m_largeBytes)) == 0)
            g_largeBytes.erase(it);
    }
    m_largeBytes = 0;
    m_largeAccount.clear();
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
    {
        std::lock_guard lock(m_sessionLock);
        old.swap(m_user); // the old record is freed after the lock is left
        m_user = user;
        if (user)
            m_loginAt = std::chrono::steady_clock::now();
    }
    NoteLogin(user);
}

bool CRemoteClient::SetOnlineUserInOrder(std::uint64_t seq, OnlineUserPtr user)
{
    OnlineUserPtr old;
    {
        std::lock_guard lock(m_sessionLock);
        // Equal numbers are logins of one batch, handled in order by one task.
        if (seq < m_appliedLoginSeq)
            return false;
        m_appliedLoginSeq = seq;
        old.swap(m_user);
        m_user = user;
        if (user)
            m_loginAt = std::chrono::steady_clock::now();
    }
    NoteLogin(user);
    return true;
}

bool CRemoteClient::RenameOnlineUser(const std::wstring &oid, const std::wstring &name)
{
    OnlineUserPtr old;
    std::lock_guard lock(m_sessionLock);
    if (!m_user || m_user->oid.empty() || !EqualsNoCase(m_user->oid, oid) || m_user->name == name)
        return false;
    auto renamed = std::make_shared<INNER_ONLINE_USER_RESOURCE>(*m_user);
    renamed->name = name;
    old = std::exchange(m_user, std::move(renamed));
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

std::chrono::steady_clock::time_point CRemoteClient::LoginAt() const
{
    std::lock_guard lock(m_sessionLock);
    return m_loginAt;
}

namespace {
// Close callbacks in flight: the library runs them on its own threads, and
// they call the request sink, which the server's owner may destroy once
// Stop has returned.
std::mutex g_closeLock;
std::condition_variable g_closeDone;
int g_closesRunning = 0; // guarded by g_closeLock
} // namespace

void CRemoteClient::OnClose()
{
    {
        std::lock_guard lock(g_closeLock);
        ++g_closesRunning;
    }
    CAnonymousConnections::GetInstance().Forget(this);
    ForgetAccountSession(this);
    ReleaseLargeBody();
    if (m_message)
        CTVKMsgBroadcaster::GetInstance().RemoveSession(this);
    else if (IRequestSink *sink = RequestSink())
        sink->OnSessionClosed(this);
    {
        std::lock_guard lock(g_closeLock);
        --g_closesRunning;
        m_closeRan = true;
    }
    g_closeDone.notify_all();
}

// ---- connections without a login ---------------------------------------------

CAnonymousConnections &CAnonymousConnections::GetInstance()
{
    static CAnonymousConnections instance;
    return instance;
}

void CAnonymousConnections::Admit(CRemoteClient *session)
{
    if (!session)
        return;
    const AnonymousLimits limits = GetAnonymousLimits();
    std::vector<CRemoteClient *> victims; // each with the reference its entry held
    {
        std::lock_guard lock(m_lock);
        if (m_index.count(session))
            return;
        session->AddRef();
        m_order.push_back(Entry{session, std::chrono::steady_clock::now()});
        m_index[session] = std::prev(m_order.end());
        const std::string &ip = session->PeerIp();
        std::size_t &mine = m_perAddress[ip];
        ++mine;
        // The oldest of the address first, then the oldest of all; never the
        // newcomer itself (a bound of one keeps the latest connection).
        for (auto it = m_order.begin(); mine > limits.perAddress && it != m_order.end();) {
            if (it->session != session && it->session->PeerIp() == ip) {
                victims.push_back(it->session);
                it = EraseLocked(it);
            } else {
                ++it;
            }
        }
        while (m_order.size() > limits.total && m_order.front().session != session) {
            victims.push_back(m_order.front().session);
            EraseLocked(m_order.begin());
        }
    }
    CloseAll(victims);
}

void CAnonymousConnections::Forget(CRemoteClient *session)
{
    {
        std::lock_guard lock(m_lock);
        auto it = m_index.find(session);
        if (it == m_index.end())
            return;
        EraseLocked(it->second);
    }
    session->Release(); // the caller still holds its own reference
}

std::size_t CAnonymousConnections::CloseExpired()
{
    const auto limit = GetAnonymousLimits().firstLoginWithin;
    const auto now = std::chrono::steady_clock::now();
    std::vector<CRemoteClient *> victims;
    {
        std::lock_guard lock(m_lock);
        while (!m_order.empty() && now - m_order.front().since >= limit) {
            victims.push_back(m_order.front().session);
            EraseLocked(m_order.begin());
        }
    }
    const std::size_t n = victims.size();
    CloseAll(victims);
    return n;
}

std::list<CAnonymousConnections::Entry>::iterator CAnonymousConnections::EraseLocked(std::list<Entry>::iterator it)
{
    // The entry's reference stays with the caller.
    m_index.erase(it->session);
    auto a = m_perAddress.find(it->session->PeerIp());
    if (a != m_perAddress.end() && --a->second == 0)
        m_perAddress.erase(a);
    return m_order.erase(it);
}

void CAnonymousConnections::CloseAll(std::vector<CRemoteClient *> &victims)
{
    for (auto *s : victims) {
        ++m_evictions;
        s->Close(); // its close callback takes it out of its server's set
        s->Release();
    }
    victims.clear();
}

std::size_t CAnonymousConnections::Count()
{
    std::lock_guard lock(m_lock);
    return m_order.size();
}

std::size_t CAnonymousConnections::CountOf(const std::string &address)
{
    std::lock_guard lock(m_lock);
    auto it = m_perAddress.find(address);
    return it == m_perAddress.end() ? 0 : it->second;
}

// ---- listener ---------------------------------------------------------------

CServerListen::CServerListen(std::shared_ptr<CNetServerLink> link, bool messageListener)
    : CVSocketIO(ClientLoops()), m_link(std::move(link)), m_message(messageListener)
{}

void CServerListen::OnAccept(const char *ip, int port, IAsyncIO **session)
{
    // Stopped: the connection is refused.
    m_link->With([&](CNetServer &owner) {
        auto *client = new CRemoteClient(ip ? ip : "", port, m_message);
        if (m_message) {
            ApplyMessageSessionLimits(client);
        } else {
            const AnonymousLimits limits = GetAnonymousLimits();
            client->SetSendQueueLimit(limits.replyQueueBuffers, limits.ReplyQueueBytesPerSession());
        }
        owner.InsertSession(client);
        CAnonymousConnections::GetInstance().Admit(client);
        *session = client; // the creator's reference goes to the library
    });
}

// ---- server -----------------------------------------------------------------

CNetServer::~CNetServer()
{
    // An accept that comes late finds nothing (a process-wide server ends at exit).
    m_link->Cut();
}

TVKRESULT CNetServer::Listen(const char *address, int port, std::ostream &log, int *actualPort, bool messageListener)
{
    log << "\nlisten(cmd) ip=" << (address ? address : "") << ":" << port;
    std::shared_ptr<CNetServerLink> link;
    {
        std::lock_guard lock(m_sessionLock);
        link = m_link;
    }
    auto *listener = new CServerListen(link, messageListener);
    VResult r = actualPort ? listener->Listen(actualPort, port, address, true) : listener->Listen(port, address, true);
    if (!VSucceeded(r)) {
        log << " failed. error code=0x" << std::hex << r << std::dec;
        listener->Release();
        return r;
    }
    // A listen that comes late (the snapshot's restore on its own thread)
    // may meet a Stop on another: the listener joins the set the Stop
    // closes, or, once the Stop has taken the set, is closed here.
    bool kept = false;
    {
        std::lock_guard lock(m_sessionLock);
        if (!m_stopping && m_link == link) {
            m_listeners.push_back(listener);
            kept = true;
        }
    }
    if (!kept) {
        listener->Close();
        listener->Release();
        log << " closed again: the server is stopping.";
        return VAsyncError(VASYNC_STOPPED);
    }
    if (actualPort && *actualPort != 0 && *actualPort != port)
        log << "(" << *actualPort << ") success.";
    else
        log << " success.";
    return 0;
}

void CNetServer::Stop()
{
    // The cut first: an accept under way would otherwise put its session
    // into the set after it was taken below, and that connection would stay
    // open with nothing to close it.
    std::shared_ptr<CNetServerLink> link;
    std::list<CServerListen *> listeners;
    {
        std::lock_guard lock(m_sessionLock);
        m_stopping = true;
        link = m_link;
        listeners.swap(m_listeners);
    }
    link->Cut();
    for (auto *l : listeners) {
        l->Close();
        l->Release();
    }
    std::vector<SessionRef> closing;
    {
        std::lock_guard lock(m_sessionLock);
        for (auto *s : m_sessions) {
            closing.emplace_back(s);
            s->Close(); // the close callback runs later on a library thread
            s->Release();
        }
        m_sessions.clear();
    }
    {
        std::unique_lock lock(g_closeLock);
        g_closeDone.wait_for(lock, std::chrono::seconds(10), [&] {
            return g_closesRunning == 0 &&
                   std::all_of(closing.begin(), closing.end(), [](const SessionRef &s) { return s->CloseRan(); });
        });
    }
    // Logins first: a login that ends hands its session back to the
    // command pool.
    if (auto pool = LoginPool()) {
        pool->DestroyThreadPool();
        SetLoginPool(nullptr);
    }
    if (auto pool = CommandPool()) {
        pool->DestroyThreadPool();
        SetCommandPool(nullptr);
    }
    std::lock_guard lock(m_sessionLock);
    m_link = std::make_shared<CNetServerLink>(this);
    m_stopping = false;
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
