// The listening front of the master service. Two process-wide servers derive
// from CNetServer: the request dispatcher (command listeners and command
// sessions) and the message broadcaster (message listeners and message
// sessions). Each keeps its sessions in a set under one lock; every pointer
// in the set holds one counted reference on its session. The command thread
// pool on which every received request runs is shared by every listener and
// session.
#pragma once

#include "cmd_tasks.h"
#include "result_codes.h"

#include <atomic>
#include <QSV_NetworkHelper/ServerLink.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_NetworkHelper/VThreadPool.h>

#include <QSV_Wire/StreamBuffer.h>

#include <QSV_ResourceRecords/OnlineUser.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace qsv {

class CCmdThreadPool : public CVThreadPool {
public:
    void OnThreadStart() override {}
    void OnThreadStop() override {}
};

// The process-wide command pool (empty until the dispatcher starts).
std::shared_ptr<CCmdThreadPool> CommandPool();
void SetCommandPool(std::shared_ptr<CCmdThreadPool> pool);
// The process-wide login pool: the requests that check a password run there
// (see cmd_tasks.h). Empty until the dispatcher starts; without it logins
// run on the command pool.
std::shared_ptr<CCmdThreadPool> LoginPool();
void SetLoginPool(std::shared_ptr<CCmdThreadPool> pool);

// Bytes in flight. A body larger than kSessionLargeBodyBytes that a
// logged-in command session begins to send takes its place among its
// account's large bodies in flight from its header until its answer: a
// session has one at a time, an account at most kAccountLargeBytes of them
// at once. No code's body may be larger than that (the sink's RefusesBody
// bounds each code far below the packet bound), so an account with nothing
// in flight always gets one. A body beyond that is refused at its header
// and dropped as it arrives: sixteen sessions of one account cannot make
// the master hold sixteen large requests, their texts and their parses, at
// once.
inline constexpr std::uint64_t kSessionLargeBodyBytes = 256 * 1024;
inline constexpr std::uint64_t kAccountLargeBytes = std::uint64_t(8) << 20;

// Upper bound of a received packet body (setting "MAX_PACKET_BODY", bytes).
std::uint64_t MaxPacketBodyBytes();
void SetMaxPacketBodyBytes(std::uint64_t bytes);

// Bounds of connections that have not logged in yet (on either listener):
// an anonymous client must not hold the descriptors, the memory or the reply
// queues that logged-in operators need.
struct AnonymousLimits {
    // Open connections without a login, per peer address and in all. A new
    // connection beyond a bound closes the oldest such connection first.
    std::size_t perAddress = 64; // "ANON_MAX_PER_IP"
    std::size_t total = 512;     // "ANON_MAX_TOTAL"
    // Time from accept to the first successful login (a person at the login
    // prompt; the client library connects before its user logs in).
    std::chrono::seconds firstLoginWithin{600}; // "ANON_LOGIN_WITHIN"
    // Largest packet body accepted before a login: a login needs a name, a
    // password and a User-Agent. A header announcing more closes the
    // connection before the body is buffered.
    std::uint64_t maxBodyBytes = 64 * 1024; // "ANON_MAX_PACKET"
    // Reply queue of a session before its login (buffers, bytes); a client
    // that does not read its replies is closed when it is full. What all
    // sessions before their login may queue together is bounded as well:
    // each gets at most its share of `replyQueueTotalBytes` among `total`
    // connections. The few small replies of a login never fill it (the
    // socket's own buffer takes them first), however slowly a client reads.
    std::size_t replyQueueBuffers = 32;
    std::size_t replyQueueBytes = 32 * 1024;
    std::size_t replyQueueTotalBytes = 16u * 1024 * 1024;
    // The byte bound one anonymous session's reply queue gets.
    std::size_t ReplyQueueBytesPerSession() const;
};
AnonymousLimits GetAnonymousLimits();
// Zero fields keep their defaults.
void SetAnonymousLimits(const AnonymousLimits &limits);
// Reads the bounds above and the login throttle's from the settings file
// ("ANON_*", "LOGIN_MAX_*").
void ApplyConnectionSettings();

// The event loops client connections run on: one per usable processor
// (`threads` <= 0), each thread serving a loop of its own, so that a
// request's receive, its answer on the network thread and its send never
// change threads and no lock of the loops is shared by all connections.
// Started once by the program before it listens; listeners and sessions
// made while it runs are placed on it, those made before or without it on
// the network layer's shared runtime (timers and device links stay there,
// so a callback of theirs that blocks never holds a client's loop). Stop
// closes the connections still on it and joins its threads.
VResult StartClientLoops(int threads = 0);
// VASYNC_GAVE_UP when the stop gave up on threads still inside a callback.
[[nodiscard]] VResult StopClientLoops();
// The loops while started, otherwise null (the shared runtime).
CVIoRuntime *ClientLoops();

class CNetServer;

// A session: a connection accepted by a listener. Command sessions run
// requests through the dispatcher, message sessions through the
// broadcaster's message-channel handler.
//
// Online user. A session carries at most one online-user record, guarded by
// the session lock; readers copy the shared reference and use the copy
// outside the lock. On a command session the dispatcher's login attaches a
// record with the user's oid (the session then counts as logged in); on a
// message session the message-port login attaches one with an empty oid,
// which entitles the session to pushed messages but never makes it count as
// a logged-in user. Every member may be called from any thread.
class CRemoteClient : public CVSocketIO {
public:
    using OnlineUserPtr = std::shared_ptr<INNER_ONLINE_USER_RESOURCE>;

    CRemoteClient(std::string peerIp, int peerPort, bool messageSession);

    int OnReceive(IBuffer *buffer) override;
    void OnClose() override;

    ~CRemoteClient() override;

    // Reply queue of a logged-in command session: while more than
    // kLoggedInReplyBytes of its answers wait unsent, the session runs no
    // further request (cmd_tasks.h: it waits for its client to read, and a
    // client that reads nothing for the wait limit is closed). So a client
    // that reads gets every answer however large, later when it reads
    // slowly, while one that reads nothing holds a few MiB and one answer,
    // and a few sessions of one account cannot make the master hold their
    // answers' memory.
    static constexpr std::size_t kLoggedInReplyBuffers = 4096;
    static constexpr std::size_t kLoggedInReplyBytes = 2u * 1024 * 1024;

    bool IsMessageSession() const { return m_message; }
    bool CloseRan() const { return m_closeRan.load(); }
    // True once a login on this session has succeeded (a user with an oid on
    // a command session, any message-port login on a message session); from
    // then on the session is no longer bound as an anonymous connection.
    bool HasLoggedIn() const { return m_loggedIn.load(); }
    // Sends a reply; a session whose reply queue is full (a client that does
    // not read) is closed instead of losing replies silently.
    VResult SendReply(IBuffer *reply);
    // Sessions alive in the process (diagnostics and tests).
    static std::size_t LiveCount();
    // The peer's address, a colon and its port.
    const std::string &PeerText() const { return m_peerText; }
    const std::string &PeerIp() const { return m_peerIp; }
    // The session value kept in online-user records and by the sub-centre
    // manager: unique among the open sessions.
    std::uint64_t SessionKey() const { return reinterpret_cast<std::uintptr_t>(this); }
    std::chrono::steady_clock::time_point AcceptedAt() const { return m_acceptedAt; }

    // Copies the attached record into `out`; true when one is attached and
    // its oid is not empty (a logged-in user).
    bool GetOnlineUser(OnlineUserPtr &out) const;
    // The attached record (any oid), or empty.
    OnlineUserPtr OnlineUser() const;
    // Attaches a record, replacing any earlier one (empty detaches).
    void SetOnlineUser(OnlineUserPtr user);
    // Received batches of a message session are numbered in arrival order;
    // their tasks may finish in any order on the pool, so a login's outcome
    // is applied only when no later batch has applied one already (a slow
    // failed login must not undo the login the client sent after it).
    std::uint64_t NextBatchSeq() { return ++m_batchSeq; }
    bool SetOnlineUserInOrder(std::uint64_t seq, OnlineUserPtr user);
    // Detaches and returns the record (a logout).
    OnlineUserPtr TakeOnlineUser();
    // The account of the attached record (oid `oid`, case ignored) was
    // renamed: a copy under the new name replaces the record, so that
    // handlers that hold the old one keep reading it unchanged. The login
    // time stays. True when the record was renamed.
    bool RenameOnlineUser(const std::wstring &oid, const std::wstring &name);
    // True while the message-port login of this session has succeeded.
    bool HasMessageLogin() const;
    // When a record was last attached (a login), or the accept time.
    std::chrono::steady_clock::time_point LoginAt() const;
    // The session's requests waiting for their answers (cmd_tasks.h).
    CRequestQueue &Requests() { return m_requests; }
    // Gives back the place of the session's large body in flight (its
    // answer was sent, or the session closed); nothing when it holds none.
    void ReleaseLargeBody();

    // The block a reply is written in: the one the previous reply used when
    // no socket holds it any more (its memory already mapped, however large
    // the last answer grew), otherwise a new one. The caller owns the
    // reference it gets and hands it back with KeepReplyBuffer once the reply
    // is handed to the socket; the block is kept even while the socket still
    // sends it, and reused by the next reply only once the socket let go.
    wire::CTVKStreamBuffer *TakeReplyBuffer();
    void KeepReplyBuffer(wire::CTVKStreamBuffer *buffer);
    // Gives back a kept block larger than kIdleReplyBytes that no reply used
    // since the last call (the keep-alive tick): an idle session does not
    // hold on to the memory of its last large answer.
    void TrimIdleReplyBuffer();
    static constexpr std::uint32_t kIdleReplyBytes = 64 * 1024;

private:
    void NoteLogin(const OnlineUserPtr &user);

    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_closeRan{false}; // OnClose has returned
    std::string m_peerIp;
    std::string m_peerText;
    bool m_message = false;
    std::chrono::steady_clock::time_point m_acceptedAt = std::chrono::steady_clock::now();
    mutable std::mutex m_sessionLock;
    OnlineUserPtr m_user;
    std::chrono::steady_clock::time_point m_loginAt = m_acceptedAt; // guarded by m_sessionLock
    std::atomic<std::uint64_t> m_batchSeq{0};
    std::uint64_t m_appliedLoginSeq = 0; // guarded by m_sessionLock
    CRequestQueue m_requests;
    // Bytes of a refused body still to come, dropped as they arrive (the
    // receive callback's own; never two at once).
    std::uint64_t m_discard = 0;
    // Takes the place of the large body whose header is the first of the
    // unconsumed bytes; false when the session or its account has no room.
    bool TakeLargeBody(std::uint64_t bytes);
    // The large body in flight: its bytes and account (m_largeLock), and
    // whether it is still arriving (the receive callback's own).
    std::mutex m_largeLock;
    std::uint64_t m_largeBytes = 0;
    std::wstring m_largeAccount;
    bool m_largeArriving = false;
    std::atomic<wire::CTVKStreamBuffer *> m_replyBuffer{nullptr};
    std::atomic<bool> m_replyBufferUsed{false};
};

// A counted reference to a session (AddRef on copy, Release on destruction).
class SessionRef {
public:
    SessionRef() = default;
    explicit SessionRef(CRemoteClient *s) : m_s(s)
    {
        if (m_s)
            m_s->AddRef();
    }
    SessionRef(const SessionRef &o) : SessionRef(o.m_s) {}
    SessionRef(SessionRef &&o) noexcept : m_s(o.m_s) { o.m_s = nullptr; }
    SessionRef &operator=(SessionRef o) noexcept
    {
        std::swap(m_s, o.m_s);
        return *this;
    }
    ~SessionRef()
    {
        if (m_s)
            m_s->Release();
    }
    CRemoteClient *get() const { return m_s; }
    CRemoteClient *operator->() const { return m_s; }
    explicit operator bool() const { return m_s != nullptr; }

private:
    CRemoteClient *m_s = nullptr;
};

// Batches whose last complete packet is COMMAND_KVM go to this sink (the KVM
// request manager) instead of the command pool. It takes its own references
// on the session and the batch. Unset: such batches go to the pool as well.
using KvmRequestSink = std::function<void(CRemoteClient *session, IBuffer *batch)>;
void SetKvmRequestSink(KvmRequestSink sink);
inline constexpr std::uint32_t COMMAND_KVM_CODE = 0x3081;

// Connections of both listeners that have not logged in yet, oldest first.
// Each entry holds one counted reference, given back when the session logs
// in, closes, or is closed for a bound.
class CAnonymousConnections {
public:
    static CAnonymousConnections &GetInstance();
    // Enters a new connection; closes the oldest anonymous connections of its
    // address and then of all while a bound is passed.
    void Admit(CRemoteClient *session);
    // Takes a session out (its login succeeded, or it closed).
    void Forget(CRemoteClient *session);
    // Closes the connections older than the first-login limit; how many.
    std::size_t CloseExpired();
    std::size_t Count();
    std::size_t CountOf(const std::string &address);
    // Connections closed for a bound or the time limit since start.
    std::uint64_t Evictions() const { return m_evictions.load(); }

private:
    struct Entry {
        CRemoteClient *session;
        std::chrono::steady_clock::time_point since;
    };
    // Takes an entry out of the order, the index and its address's count.
    std::list<Entry>::iterator EraseLocked(std::list<Entry>::iterator it);
    void CloseAll(std::vector<CRemoteClient *> &victims);

    std::mutex m_lock;
    std::list<Entry> m_order; // oldest first
    std::map<CRemoteClient *, std::list<Entry>::iterator> m_index;
    std::map<std::string, std::size_t> m_perAddress;
    std::atomic<std::uint64_t> m_evictions{0};
};

// What a listener holds of its server (cut at the server's stop).
using CNetServerLink = CVServerLink<CNetServer>;

// A listening socket; accepted connections join the owning server's set.
// It reaches the server through the server's link: an accept that runs
// during the stop either ends before the stop takes the set (its session is
// closed with the others) or finds the link cut and refuses the connection.
class CServerListen : public CVSocketIO {
public:
    CServerListen(std::shared_ptr<CNetServerLink> link, bool messageListener);
    void OnAccept(const char *ip, int port, IAsyncIO **session) override;

private:
    const std::shared_ptr<CNetServerLink> m_link;
    bool m_message = false;
};

class CNetServer {
public:
    virtual ~CNetServer();

    // Opens one listener. Writes "\nlisten(cmd) ip=<addr>:<port>" and the
    // outcome to log. 0 on success; otherwise the network library's result.
    TVKRESULT Listen(const char *address, int port, std::ostream &log, int *actualPort, bool messageListener);
    // Cuts the listeners' link (waiting for accepts under way), closes
    // listeners and sessions and destroys the command pool. Returns once the
    // close callbacks of those sessions have run (at most 10 s), so an owner
    // may destroy its request sink right after. Later listeners serve through
    // a fresh link.
    void Stop();
    // Takes a session out of the set and gives back the set's reference.
    void RemoveSession(CRemoteClient *session);
    // Puts a session into the set, taking the set's reference.
    void InsertSession(CRemoteClient *session);

    // The session set and its lock, for the keep-alive check.
    std::mutex &SessionLock() { return m_sessionLock; }
    std::set<CRemoteClient *> &SessionsLocked() { return m_sessions; }
    size_t SessionCount();
    // Counted references to every session of the set, taken under the lock:
    // walk them and send outside it.
    std::vector<SessionRef> Snapshot();
    // Whether the session is in the set.
    bool Contains(CRemoteClient *session);

protected:
    std::mutex m_sessionLock;
    std::set<CRemoteClient *> m_sessions;
    std::list<CServerListen *> m_listeners; // under m_sessionLock
    std::shared_ptr<CNetServerLink> m_link = std::make_shared<CNetServerLink>(this); // under m_sessionLock
    bool m_stopping = false; // under m_sessionLock: between a Stop's start and its end
};

// The ready keep-alive frame (the vocabulary's HEART_BUFFER), sent once per
// received batch that holds one.
IBuffer *KeepAliveFrame();

} // namespace qsv
