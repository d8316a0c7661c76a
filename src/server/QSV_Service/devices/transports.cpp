// Device transports (see transports.h).
#include "transports.h"

#include "text_p.h"

#include <QSV_NetworkHelper/IcmpProbe.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qsv {

// ---- TCP -----------------------------------------------------------------------

enum TcpState { Connected = 0, NotConnected = 1, ClosedForGood = 2, Connecting = 3 };

// Connection state shared by the caller's thread, the network callbacks and the reconnect timer,
// with lock guarding the fields. CTCP owns it through a shared_ptr while the socket and the timer
// hold weak_ptrs, so a late callback either keeps it alive for its own duration or finds no owner.
class CTcpClient : public std::enable_shared_from_this<CTcpClient> {
public:
    class Socket;
    class ReconnectTimer;

    ~CTcpClient();
    // The lock is held by the caller.
    VResult ConnectLocked();
    void ScheduleReconnect();
    void OnConnected(Socket *s, int error);
    void OnClosed(Socket *s);
    void OnData(Socket *s, const std::uint8_t *data, std::size_t n);
    void OnSent(Socket *s);
    void CloseForGood();

    std::mutex lock;
    // One condition variable serves the waits for connection, reply and flush, so each wait checks
    // its own predicate after waking.
    std::condition_variable cv;
    std::string host;
    int port = 0;
    std::uint8_t reply[kReplyBufferSize] = {};
    // Bytes of reply filled since the last send. It never exceeds kReplyBufferSize.
    std::size_t replyLength = 0;
    bool replied = false;
    int state = NotConnected;
    int inFlight = 0; // buffers handed to the socket and not yet written
    Socket *socket = nullptr;
    int replyTimeoutMs = 5000;
    int reconnectDelayMs = 200;
    std::unique_ptr<ReconnectTimer> timer;
};

class CTcpClient::Socket : public CVSocketIO {
public:
    explicit Socket(std::weak_ptr<CTcpClient> owner) : m_owner(std::move(owner)) {}
    void OnConnect(int error, int) override
    {
        if (auto o = Owner())
            o->OnConnected(this, error);
    }
    int OnReceive(IBuffer *buffer) override
    {
        if (auto o = Owner())
            o->OnData(this, buffer->GetBuffer(), buffer->GetBufferSize());
        return static_cast<int>(buffer->GetBufferSize());
    }
    void OnSend(int, IBuffer *) override
    {
        if (auto o = Owner())
            o->OnSent(this);
    }
    void OnClose() override
    {
        if (auto o = Owner())
            o->OnClosed(this);
    }
    // From the client's thread while a callback may be reading the owner on
    // a network thread: both under the socket's own lock.
    void Detach()
    {
        std::lock_guard guard(m_ownerLock);
        m_owner.reset();
    }

private:
    // The socket's lock is released before the caller uses the result, so it is not held while a
    // callback takes the client's lock. That matters because Detach is called with the client's
    // lock held; nesting them the other way round as well could deadlock.
    std::shared_ptr<CTcpClient> Owner()
    {
        std::lock_guard guard(m_ownerLock);
        return m_owner.lock();
    }
    std::mutex m_ownerLock;
    std::weak_ptr<CTcpClient> m_owner;
};

// Reconnects off the network thread and without sleeping under the lock.
class CTcpClient::ReconnectTimer : public CVTimer {
public:
    explicit ReconnectTimer(std::weak_ptr<CTcpClient> owner, unsigned ms) : CVTimer(ms), m_owner(std::move(owner)) {}
    ~ReconnectTimer() override { DestroyTimer(); }
    void OnTimer() override
    {
        // The owner may be gone by the time a tick runs. Otherwise the shared_ptr keeps it alive
        // until the tick ends.
        auto o = m_owner.lock();
        if (!o)
            return;
        std::lock_guard guard(o->lock);
        // Another Open may have started a connection since the timer was set, so the state is
        // checked again under the lock. If the attempt fails at once, the state stays NotConnected
        // and the timer ticks again; once an attempt is under way the timer stops, and OnConnected
        // restarts it on failure.
        if (o->state == NotConnected)
            o->ConnectLocked();
        if (o->state != NotConnected)
            DestroyTimer(); // from inside OnTimer this returns at once
    }

private:
    std::weak_ptr<CTcpClient> m_owner;
};

CTcpClient::~CTcpClient()
{
    if (socket) {
        socket->Detach();
        socket->Close();
        socket->Release();
    }
}

// Starts a connection on a new socket and retires the previous one. The result says only that the
// attempt began; OnConnected reports how it ended.
VResult CTcpClient::ConnectLocked()
{
    auto *fresh = new Socket(weak_from_this());
    Socket *previous = socket;
    // The new socket is installed first, so callbacks still coming from the old one fail the "s !=
    // socket" test and cannot change the new connection's state.
    socket = fresh;
    state = Connecting;
    VResult r = fresh->Connect(host.c_str(), port);
    if (!VSucceeded(r))
        state = NotConnected;
    if (previous) {
        // Detach comes before Close so that an OnClose raised by closing finds no owner and does
        // not try to take the lock that is already held here.
        previous->Detach();
        previous->Close();
        previous->Release();
    }
    return r;
}

// Called with the lock held. The timer object is created once and reused; the period is set each
// time so that a changed delay takes effect, and a timer that already runs is not created again.
void CTcpClient::ScheduleReconnect()
{
    if (!timer)
        timer = std::make_unique<ReconnectTimer>(weak_from_this(), static_cast<unsigned>(reconnectDelayMs));
    timer->SetPeriod(static_cast<unsigned>(reconnectDelayMs));
    if (!timer->IsRunning())
        timer->CreateTimer();
}

void CTcpClient::OnConnected(Socket *s, int error)
{
    std::lock_guard guard(lock);
    // Ignores a socket that has since been replaced, and anything that arrives after the final
    // close.
    if (s != socket || state == ClosedForGood)
        return;
    if (error == 0) {
        state = Connected;
    } else {
        state = NotConnected;
        // This one error is not retried on the timer; the client then stays unconnected until Open
        // is called again. Other errors lead to a new attempt.
        if (error != kVAsyncErrorInvalidNetName)
            ScheduleReconnect();
    }
    cv.notify_all();
}

void CTcpClient::OnClosed(Socket *s)
{
    std::lock_guard guard(lock);
    if (s != socket || state == ClosedForGood)
        return;
    state = NotConnected;
    inFlight = 0; // the closed socket dropped them
    ScheduleReconnect();
    cv.notify_all();
}

void CTcpClient::OnSent(Socket *s)
{
    std::lock_guard guard(lock);
    // A late report from a replaced socket must not lower the count that belongs to the current
    // one.
    if (s != socket)
        return;
    if (inFlight > 0)
        --inFlight;
    cv.notify_all();
}

void CTcpClient::OnData(Socket *s, const std::uint8_t *data, std::size_t n)
{
    std::lock_guard guard(lock);
    if (s != socket)
        return;
    // A reply may come in several reads (the network layer reads into a
    // buffer that starts small): the reply is its first kReplyBufferSize
    // bytes, never the last read's piece.
    const std::size_t take = std::min(n, kReplyBufferSize - std::min(replyLength, kReplyBufferSize));
    std::memcpy(reply + replyLength, data, take);
    replyLength += take;
    replied = true;
    cv.notify_all();
}

void CTcpClient::CloseForGood()
{
    std::unique_ptr<ReconnectTimer> t;
    {
        std::lock_guard guard(lock);
        // ClosedForGood is final: callbacks return early, a timer tick no longer connects and Open
        // refuses. It is set under the lock before the socket is dropped, so a tick that follows
        // cannot bring the connection back.
        state = ClosedForGood;
        if (socket) {
            socket->Detach();
            socket->Close();
            socket->Release();
            socket = nullptr;
        }
        // The timer is moved out so that it is destroyed after the lock is released. OnTimer takes
        // the same lock, and waiting for a running tick while holding it would deadlock.
        t = std::move(timer);
    }
    t.reset(); // waits for a running tick outside the lock
}

CTCP::CTCP() = default;

CTCP::~CTCP()
{
    if (m_client)
        m_client->CloseForGood();
}

bool CTCP::Open(const std::wstring &host, int port)
{
    if (!m_client)
        m_client = std::make_shared<CTcpClient>();
    if (host.empty())
        return false;
    m_host = host;
    // The low 16 bits decide, so 65536 is treated like 0. The host is remembered, but no attempt
    // starts and later sends fail for lack of a connected socket.
    if ((port & 0xFFFF) == 0)
        return true;
    std::lock_guard guard(m_client->lock);
    if (m_client->state == ClosedForGood)
        return false;
    m_client->host = ToUtf8(host);
    m_client->port = port;
    return VSucceeded(m_client->ConnectLocked());
}

bool CTCP::WaitConnected(int timeoutMs)
{
    if (!m_client)
        return false;
    std::unique_lock guard(m_client->lock);
    return m_client->cv.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                 [&] { return m_client->state == Connected; });
}

void CTCP::SetReplyTimeout(int ms)
{
    // Creating the client here lets the time-out be set before Open, which keeps an existing
    // client and its settings.
    if (!m_client)
        m_client = std::make_shared<CTcpClient>();
    std::lock_guard guard(m_client->lock);
    m_client->replyTimeoutMs = ms;
}

void CTCP::SetReconnectDelay(int ms)
{
    if (!m_client)
        m_client = std::make_shared<CTcpClient>();
    std::lock_guard guard(m_client->lock);
    // Zero and negative delays fall back to the 200 ms default. The new value is used the next
    // time a reconnect is scheduled.
    m_client->reconnectDelayMs = ms > 0 ? ms : 200;
}

bool CTCP::Send(const void *bytes, std::size_t count) { return SendAndReceive(bytes, count, nullptr); }

// A null reply means send only, which is how Send uses it. The lock is held from clearing the old
// reply until the wait gives it up, so an answer can neither be lost nor mixed with bytes received
// before this send.
bool CTCP::SendAndReceive(const void *bytes, std::size_t count, std::uint8_t *reply)
{
    if (!m_client)
        return false;
    CCmdBuffer *buffer = CCmdBuffer::Create(bytes, count);
    if (!buffer)
        return false;
    std::unique_lock guard(m_client->lock);
    bool ok = false;
    if (m_client->socket && m_client->state == Connected) {
        m_client->replied = false;
        m_client->replyLength = 0;
        ok = VSucceeded(m_client->socket->Send(buffer));
        // Counted while the lock is still held, so an OnSent on the network thread cannot get in
        // before the increment.
        if (ok)
            ++m_client->inFlight;
        if (ok && reply) {
            // The wait ends at the first received chunk, so bytes that arrive after the copy below
            // are not part of this reply. On a time-out the caller's buffer is left untouched.
            ok = m_client->cv.wait_for(guard, std::chrono::milliseconds(m_client->replyTimeoutMs),
                                       [&] { return m_client->replied; });
            if (ok) {
                const std::uint8_t *r = m_client->reply;
                const std::size_t n = m_client->replyLength;
                // The copy stops before the first zero byte and adds no terminator. For the
                // received bytes 'O', 'K', 0, 'x' the length is 4, the zero is at 2, and two bytes
                // are copied.
                const std::uint8_t *zero = static_cast<const std::uint8_t *>(std::memchr(r, 0, n));
                std::memcpy(reply, r, zero ? static_cast<std::size_t>(zero - r) : n);
            }
        }
    }
    guard.unlock();
    buffer->Release();
    return ok;
}

bool CTCP::Flush(int timeoutMs)
{
    if (!m_client)
        return true;
    std::unique_lock guard(m_client->lock);
    return m_client->cv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        return m_client->inFlight == 0 || m_client->state != Connected;
    }) && m_client->inFlight == 0;
}

// ---- UDP -----------------------------------------------------------------------

class CUDP::Socket : public CVUdpSocketIO {
public:
    explicit Socket(CUDP *owner) : m_owner(owner) {}
    int OnReceive(IBuffer *buffer) override
    {
        std::string ip;
        int port = 0;
        GetLastSender(ip, port);
        // The lock is held for the whole call into the owner, which is a plain pointer here.
        // Detach therefore waits for a running callback, and after it returns no callback can
        // reach the CUDP object any more.
        std::lock_guard guard(m_ownerLock);
        if (m_owner)
            m_owner->OnDatagram(buffer->GetBuffer(), buffer->GetBufferSize(), ip, port);
        return 0;
    }
    void OnSend(int, IBuffer *) override
    {
        std::lock_guard guard(m_ownerLock);
        if (m_owner)
            m_owner->OnSent();
    }
    void Detach()
    {
        std::lock_guard guard(m_ownerLock);
        m_owner = nullptr;
    }

private:
    std::mutex m_ownerLock;
    CUDP *m_owner;
};

CUDP::CUDP() = default;

CUDP::~CUDP()
{
    if (m_socket) {
        m_socket->Detach();
        m_socket->Close();
        m_socket->Release();
    }
}

bool CUDP::Open(const std::wstring &host, int port)
{
    if (host.empty())
        return false;
    m_host = host;
    // The old socket is detached before the target fields change, because OnDatagram reads them
    // without m_lock on the network thread.
    if (m_socket) {
        m_socket->Detach();
        m_socket->Close();
        m_socket->Release();
        m_socket = nullptr;
    }
    m_targetIp = ToUtf8(host);
    m_targetPort = port;
    auto *s = new Socket(this);
    if (!VSucceeded(s->SetServerInfo(m_targetIp.c_str(), port, false))) {
        s->Release();
        return false; // no socket: later sends fail too
    }
    m_socket = s;
    return true;
}

bool CUDP::Send(const void *bytes, std::size_t count)
{
    if (!m_socket)
        return false;
    CCmdBuffer *b = CCmdBuffer::Create(bytes, count);
    if (!b)
        return false;
    {
        // Counted before sending, since SendTo runs outside m_lock and OnSent may arrive before it
        // returns. A failed send takes its count back, otherwise Flush would wait for a report
        // that never comes.
        std::lock_guard guard(m_lock);
        ++m_inFlight;
    }
    const bool ok = VSucceeded(m_socket->SendTo(b));
    if (!ok) {
        std::lock_guard guard(m_lock);
        --m_inFlight;
    }
    b->Release();
    return ok;
}

void CUDP::OnSent()
{
    std::lock_guard guard(m_lock);
    if (m_inFlight > 0)
        --m_inFlight;
    m_replyCv.notify_all();
}

bool CUDP::Flush(int timeoutMs)
{
    std::unique_lock guard(m_lock);
    return m_replyCv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_inFlight == 0; });
}

void CUDP::OnDatagram(const std::uint8_t *bytes, std::size_t count, const std::string &ip, int port)
{
    // Only the target answers; a datagram from elsewhere neither counts as the
    // reply nor changes where later datagrams go.
    if (ip != m_targetIp || port != m_targetPort)
        return;
    std::lock_guard guard(m_lock);
    // A later datagram replaces an earlier one, unlike TCP, where reads are appended. Anything
    // past 1024 bytes is cut off.
    m_reply.assign(bytes, bytes + std::min(count, kReplyBufferSize));
    m_replied = true;
    m_replyCv.notify_all();
}

bool CUDP::SendAndReceive(const void *bytes, std::size_t count, std::uint8_t *reply)
{
    if (!m_socket)
        return false;
    {
        // Cleared before sending because the answer may arrive before the wait below starts; the
        // flag then ends that wait at once. The lock is dropped in between because Send takes the
        // same non-recursive mutex.
        std::lock_guard guard(m_lock);
        m_replied = false;
    }
    if (!Send(bytes, count))
        return false;
    std::unique_lock guard(m_lock);
    if (!m_replyCv.wait_for(guard, std::chrono::milliseconds(m_replyTimeoutMs), [&] { return m_replied; }))
        return false;
    if (reply)
        std::memcpy(reply, m_reply.data(), m_reply.size());
    return true;
}

bool PingTimeout(const char *address, int timeoutMs)
{
    // A null address counts as no reply, the same result as for an unreachable one.
    if (!address)
        return true;
    return IcmpEchoTimedOut(address, timeoutMs);
}

} // namespace qsv
