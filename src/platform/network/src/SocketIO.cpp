// CVSocketIO and its core: TCP connect, listen/accept, the receive loop that
// presents unconsumed bytes again, the bounded send queue, and close.
#include "SocketCore_p.h"
#include "TcpReceived_p.h"

#include <QSV_NetworkHelper/PausePoints.h>
#include <QSV_NetworkHelper/TaggedBuffer.h>

#include <algorithm>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

// ---------------------------------------------------------------------------
// Pause points (builds with tests only)
// ---------------------------------------------------------------------------

#if defined(PLEXA_PAUSE_POINTS)
namespace vasync {
namespace {
std::mutex g_pauseMu;
PausePoint g_pause;
std::atomic<bool> g_pauseSet{false};
} // namespace

void SetPausePointForTest(PausePoint hook)
{
    std::lock_guard lk(g_pauseMu);
    g_pause = std::move(hook);
    g_pauseSet.store(static_cast<bool>(g_pause), std::memory_order_release);
}

static bool PauseSet() { return g_pauseSet.load(std::memory_order_acquire); }

static void Pause(const char *point, int localPort)
{
    PausePoint hook;
    {
        std::lock_guard lk(g_pauseMu);
        hook = g_pause;
    }
    if (hook)
        hook(point, localPort);
}
} // namespace vasync
// The port is read only when a hook is set.
#define PLEXA_PAUSE(point, port)                                                                                       \
    do {                                                                                                               \
        if (::vasync::PauseSet())                                                                                      \
            ::vasync::Pause(point, port);                                                                              \
    } while (0)
#else
#define PLEXA_PAUSE(point, port) static_cast<void>(0)
#endif

namespace vasync::detail {

namespace {

// A connection's first reads ask for little room, so that connections that
// send little or nothing cost little; a stream that fills its reads gets up
// to kReadChunk at a time.
constexpr std::size_t kFirstReadChunk = 2 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;

int SecondsUp(int ms)
{
    int s = (ms + 999) / 1000;
    return s < 1 ? 1 : s;
}

void LogCallbackException(const char *callback, const std::string &where)
{
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception &e) {
        what = e.what();
    } catch (...) {}
    Log(VAsyncLogLevel::Error, std::string(callback) + " threw (" + where + "): " + what);
}

} // namespace

std::shared_ptr<SocketCore> SocketCore::Make(CVSocketIO *owner, std::shared_ptr<Runtime> runtime)
{
    auto core = std::make_shared<SocketCore>(owner, std::move(runtime));
    core->rt_->Register(core.get(), std::static_pointer_cast<Closable>(core));
    return core;
}

asio::io_context &SocketCore::PickLoop(Runtime &runtime, bool &serial) { return runtime.NextIo(&serial); }

SocketCore::SocketCore(CVSocketIO *owner, std::shared_ptr<Runtime> runtime)
    : owner_(owner), rt_(std::move(runtime)), strand_(asio::make_strand(PickLoop(*rt_, serial_)))
{}

namespace {
// The socket whose receive completion this thread runs outside the strand.
thread_local const SocketCore *t_receiving = nullptr;

class ReceivingMark {
public:
    explicit ReceivingMark(const SocketCore *core) : previous_(t_receiving) { t_receiving = core; }
    ~ReceivingMark() { t_receiving = previous_; }
    ReceivingMark(const ReceivingMark &) = delete;
    ReceivingMark &operator=(const ReceivingMark &) = delete;

private:
    const SocketCore *previous_;
};
} // namespace

bool SocketCore::InOwnHandler() const { return t_receiving == this || strand_.running_in_this_thread(); }

SocketCore::~SocketCore()
{
    rt_->Unregister(this);
    for (auto &q : queue_)
        q.buffer->Release();
    for (IBuffer *buffer : written_)
        buffer->Release();
    for (IBuffer *buffer : sentAtOnce_)
        buffer->Release();
    if (pending_)
        pending_->Release();
}

// ---------------------------------------------------------------------------
// Calls from any thread
// ---------------------------------------------------------------------------

VResult SocketCore::Connect(const char *host, int port)
{
    if (!host || !*host || port <= 0 || port > 65535)
        return VAsyncError(VASYNC_INVALID_ARGUMENT);
    {
        std::lock_guard lk(mu_);
        if (state_ != State::Idle)
            return VAsyncError(VASYNC_INVALID_STATE);
        if (!rt_->Active())
            return VAsyncError(VASYNC_NOT_INITIALIZED);
        state_ = State::Connecting;
        target_ = std::string(host) + ":" + std::to_string(port);
        holdTaken_ = true;
        owner_->AddRef();
        SyncLocked();
    }
    asio::post(strand_, [self = shared_from_this(), h = std::string(host), port]() mutable {
        self->StartResolve(std::move(h), port);
    });
    return VAsyncOk();
}

VResult SocketCore::Listen(int *actualPort, int port, const char *ip, bool reuseAddress)
{
    if (port < 0 || port > 65535)
        return VAsyncError(VASYNC_INVALID_ARGUMENT);
    boost::system::error_code ec;
    const std::string ipText = (ip && *ip) ? ip : "0.0.0.0";
    const auto address = asio::ip::make_address(ipText, ec);
    if (ec)
        return VAsyncError(VASYNC_INVALID_ARGUMENT);
    {
        std::lock_guard lk(mu_);
        if (state_ != State::Idle)
            return VAsyncError(VASYNC_INVALID_STATE);
        if (!rt_->Active())
            return VAsyncError(VASYNC_NOT_INITIALIZED);
        const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
        acceptor_.emplace(Loop());
        acceptor_->open(endpoint.protocol(), ec);
        if (!ec && reuseAddress)
            acceptor_->set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec)
            acceptor_->bind(endpoint, ec);
        if (!ec)
            acceptor_->listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            LogError("listen", ipText + ":" + std::to_string(port), ec.value(), ec.message());
            acceptor_.reset();
            return VAsyncOsError(ec.value());
        }
        auto local = acceptor_->local_endpoint(ec);
        localIp_ = local.address().to_string();
        localPort_ = local.port();
        target_ = localIp_ + ":" + std::to_string(localPort_);
        if (actualPort)
            *actualPort = localPort_;
        fd_ = acceptor_->native_handle();
        state_ = State::Listening;
        holdTaken_ = true;
        owner_->AddRef();
        SyncLocked();
    }
    asio::post(strand_, [self = shared_from_this()] { self->StartAccept(); });
    return VAsyncOk();
}

VResult SocketCore::Enqueue(IBuffer **buffers, unsigned count, unsigned bound, bool onlyWhenIdle, bool notify)
{
    if (!buffers || count == 0)
        return VAsyncError(VASYNC_INVALID_ARGUMENT);
    std::size_t total = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (!buffers[i])
            return VAsyncError(VASYNC_INVALID_ARGUMENT);
        const std::size_t size = buffers[i]->GetBufferSize();
        if (size > 0 && !buffers[i]->GetBuffer())
            return VAsyncError(VASYNC_INVALID_ARGUMENT);
        total += size;
    }
    bool startWriter = false;
    bool postSent = false;
    {
        std::lock_guard lk(mu_);
        if (state_ != State::Open || closeWhenWritten_)
            return VAsyncError(VASYNC_NOT_CONNECTED);
        if (onlyWhenIdle && (writing_ || !queue_.empty()))
            return VAsyncError(VASYNC_BUSY);
        if (QueueFullLocked(count, total, (bound > 0 && bound < maxBuffers_) ? bound : maxBuffers_))
            return VAsyncError(VASYNC_QUEUE_FULL);
        unsigned first = 0;
        if (!writing_ && queue_.empty() && fd_ >= 0 && (!notify || !InOwnHandler())) {
            // Nothing is being written: write from the calling thread, so that
            // a relay from one socket to another costs no hand-off to a
            // thread of this socket (the descriptor stays open while mu_ is
            // held: the close clears fd_ under it first). What the kernel
            // does not take, and any failure, goes on through the writer.
            // Inside a callback of this socket only a buffer that wants no
            // OnSend goes this way (a reply sent from the receive callback:
            // one lock instead of a trip through the queue); the others are
            // written through the queue, whose OnSend follow in order.
            std::size_t part = 0;
            for (; first < count; ++first) {
                const std::size_t size = buffers[first]->GetBufferSize();
                part = SendAtOnceLocked(buffers[first]->GetBuffer(), size);
                if (part < size)
                    break;
                part = 0;
                total -= size;
                if (!notify)
                    continue; // written and done: the caller keeps its own reference
                buffers[first]->AddRef();
                sentAtOnce_.push_back(buffers[first]);
            }
            headSent_ = part; // no writer runs: the strand reads it after the post below
            if (!sentAtOnce_.empty() && !sentPosted_) {
                sentPosted_ = true;
                sentWaiting_.store(true, std::memory_order_release);
                postSent = true;
            }
        }
        for (unsigned i = first; i < count; ++i) {
            buffers[i]->AddRef();
            queue_.push_back({buffers[i], buffers[i]->GetBufferSize(), notify});
        }
        queuedBytes_ += total;
        if (first < count && !writing_) {
            writing_ = true;
            startWriter = true;
        }
    }
    if (postSent)
        asio::post(strand_, [self = shared_from_this()] { self->FlushWritten(); });
    if (startWriter)
        StartWriter();
    return VAsyncOk();
}

void SocketCore::StartWriter()
{
    if (InOwnHandler())
        WriteNow(); // inside a callback of this socket: no hand-off
    else
        asio::post(strand_, [self = shared_from_this()] { self->StartWrite(); });
}

bool SocketCore::QueueFullLocked(std::size_t buffers, std::size_t bytes, std::size_t bufferLimit)
{
    const bool tooMany = queue_.size() + buffers > bufferLimit;
    const std::size_t counted =
        boundBehindHead_ && !queue_.empty() ? queuedBytes_ - queue_.front().size : queuedBytes_;
    const bool tooBig = !queue_.empty() && counted + bytes > maxBytes_;
    if (!tooMany && !tooBig)
        return false;
    if (!fullLogged_) {
        fullLogged_ = true;
        Log(VAsyncLogLevel::Warning, "send queue full (" + Where() + "): " + std::to_string(queue_.size()) +
                                         " buffers, " + std::to_string(queuedBytes_) + " bytes waiting; refusing more");
    }
    return true;
}

VResult SocketCore::EnqueueBytes(const std::uint8_t *bytes, std::size_t length, std::size_t chunkBytes)
{
    if (!bytes || length == 0)
        return VAsyncError(VASYNC_INVALID_ARGUMENT);
    bool startWriter = false;
    bool lost = false;
    {
        std::lock_guard lk(mu_);
        if (state_ != State::Open || closeWhenWritten_)
            return VAsyncError(VASYNC_NOT_CONNECTED);
        const std::size_t chunk = chunkBytes && chunkBytes < length ? chunkBytes : length;
        // The limits as Enqueue applies them to the buffers of the whole message.
        if (QueueFullLocked((length + chunk - 1) / chunk, length, maxBuffers_))
            return VAsyncError(VASYNC_QUEUE_FULL);
        bool wrote = false;
        if (!writing_ && queue_.empty() && fd_ >= 0) {
            // Nothing is being written: as Enqueue writes a buffer that wants
            // no OnSend, from this thread, but from the caller's own bytes,
            // so that a relayed request or answer the kernel takes whole
            // costs no buffer and no copy.
            const std::size_t n = SendAtOnceLocked(bytes, length);
            if (n == length)
                return VAsyncOk();
            bytes += n;
            length -= n;
            wrote = n > 0;
            headSent_ = 0; // the rest starts a buffer of its own
        }
        // What the kernel did not take, queued under the lock (before any
        // other thread's bytes) so that messages never interleave.
        const std::size_t before = queue_.size();
        for (std::size_t at = 0; at < length;) {
            const std::size_t n = std::min(chunk, length - at);
            CVTaggedBuffer *block = CVTaggedBuffer::Make(bytes + at, n, nullptr, at + n == length);
            if (!block) {
                for (std::size_t i = before; i < queue_.size(); ++i)
                    queue_[i].buffer->Release();
                queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(before), queue_.end());
                lost = wrote;
                break;
            }
            queue_.push_back({block, n, false});
            at += n;
        }
        if (queue_.size() == before && length > 0) {
            if (!lost)
                return VAsyncOsError(ENOMEM);
        } else {
            queuedBytes_ += length;
            if (!writing_) {
                writing_ = true;
                startWriter = true;
            }
        }
    }
    if (lost) {
        // A part of the message is on the wire and the rest could not be
        // kept: the stream would go on with a broken message.
        Log(VAsyncLogLevel::Error, "out of memory for the rest of a message (" + Where() + "); closing");
        Close();
        return VAsyncOsError(ENOMEM);
    }
    if (startWriter)
        StartWriter();
    return VAsyncOk();
}

std::size_t SocketCore::SendAtOnceLocked(const std::uint8_t *bytes, std::size_t size)
{
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd_, bytes + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // full, or failed: the writer goes on and reports a failure
    }
    return sent;
}

VResult SocketCore::Close()
{
    {
        std::lock_guard lk(mu_);
        switch (state_) {
        case State::Idle:
            // Maybe a session returned from OnAccept whose hand-over is
            // still to come: the hand-over then closes it as an open one.
            state_ = State::Closed;
            closedIdle_ = true;
            SyncLocked();
            return VAsyncOk();
        case State::Closing:
        case State::Closed: return VAsyncOk();
        default:
            closingFrom_ = state_;
            state_ = State::Closing;
            SyncLocked();
            break;
        }
    }
    // Never inline: the caller may hold a lock that the close callback takes.
    asio::post(strand_, [self = shared_from_this()] { self->FinalClose(); });
    return VAsyncOk();
}

VResult SocketCore::CloseAfterSend()
{
    {
        std::lock_guard lk(mu_);
        if (state_ == State::Open && (writing_ || !queue_.empty())) {
            // The writer sees the flag when it runs out of buffers (under mu_,
            // as it clears writing_), so the close cannot be missed.
            closeWhenWritten_ = true;
            return VAsyncOk();
        }
        if (state_ == State::Open) {
            // What was written at once is in the kernel already, and the
            // orderly close sends it before the end of the stream; but its
            // OnSend may still be to come on the strand, or be running there
            // (taken from sentAtOnce_ a moment ago): it comes first, then
            // the close, which a close from this thread would overtake.
            closeWhenWritten_ = true;
            asio::post(strand_, [self = shared_from_this()] {
                self->FlushWritten();
                self->Close();
            });
            return VAsyncOk();
        }
    }
    return Close();
}

bool SocketCore::SetKeepAlive(bool on, int idleMs, int intervalMs, int probeCount, int userTimeoutMs)
{
    if (on && (idleMs < 0 || intervalMs < 0 || probeCount < 0 || userTimeoutMs < 0))
        return false;
    std::lock_guard lk(mu_);
    keepAliveSet_ = true;
    keepAliveOn_ = on;
    keepIdleMs_ = idleMs;
    keepIntervalMs_ = intervalMs;
    keepProbes_ = on ? probeCount : 0;
    // Once a user time-out was set it is also reset when keep-alive goes off,
    // so a stale limit never outlives the setting that asked for it.
    if (userTimeoutMs > 0 || userTimeoutSet_)
        userTimeoutSet_ = true;
    userTimeoutMs_ = on ? userTimeoutMs : 0;
    if (fd_ < 0 || state_ == State::Listening)
        return state_ != State::Closed;
    return ApplyKeepAliveLocked();
}

bool SocketCore::ApplyKeepAliveLocked()
{
    int on = keepAliveOn_ ? 1 : 0;
    if (::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
        LogError("setsockopt(SO_KEEPALIVE)", Where(), errno, std::system_category().message(errno));
        return false;
    }
    if (!keepAliveOn_) {
        unsigned int none = 0;
        if (userTimeoutSet_ && ::setsockopt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, &none, sizeof none) != 0) {
            LogError("setsockopt(TCP_USER_TIMEOUT)", Where(), errno, std::system_category().message(errno));
            return false;
        }
        return true;
    }
    int idle = SecondsUp(keepIdleMs_);
    int interval = SecondsUp(keepIntervalMs_);
    if (::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0) {
        LogError("setsockopt(TCP_KEEPIDLE/TCP_KEEPINTVL)", Where(), errno, std::system_category().message(errno));
        return false;
    }
    if (keepProbes_ > 0 && ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &keepProbes_, sizeof keepProbes_) != 0) {
        LogError("setsockopt(TCP_KEEPCNT)", Where(), errno, std::system_category().message(errno));
        return false;
    }
    if (userTimeoutSet_) {
        // Also bounds unacknowledged sends, which keep-alive probes do not cover.
        unsigned int limit = static_cast<unsigned int>(userTimeoutMs_);
        if (::setsockopt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, &limit, sizeof limit) != 0) {
            LogError("setsockopt(TCP_USER_TIMEOUT)", Where(), errno, std::system_category().message(errno));
            return false;
        }
    }
    return true;
}

bool SocketCore::TestAlive(int limitMs)
{
    {
        std::lock_guard lk(mu_);
        if (state_ != State::Open)
            return false;
    }
    if (limitMs <= 0)
        return true;
    return SteadyMs() - lastReceiveMs_.load(std::memory_order_relaxed) < limitMs;
}

void SocketCore::SetSendQueueLimit(std::size_t maxBuffers, std::size_t maxBytes, bool behindHead)
{
    std::lock_guard lk(mu_);
    maxBuffers_ = maxBuffers ? maxBuffers : 1;
    maxBytes_ = maxBytes ? maxBytes : 1;
    boundBehindHead_ = behindHead;
}

void SocketCore::SetReceiveLimit(std::size_t maxPendingBytes)
{
    std::lock_guard lk(mu_);
    maxPending_ = maxPendingBytes ? maxPendingBytes : 1;
}

bool SocketCore::IsOpen() const
{
    std::lock_guard lk(mu_);
    return state_ == State::Open || state_ == State::Listening;
}

std::size_t SocketCore::QueuedSendBytes() const
{
    std::lock_guard lk(mu_);
    return queuedBytes_;
}

std::optional<std::uint64_t> SocketCore::PeerTakenBytes() const
{
    std::lock_guard lk(mu_);
    if (fd_ < 0)
        return std::nullopt;
    return TcpBytesAcked(fd_);
}

bool SocketCore::PeerHasSent(std::size_t atLeast) const
{
    if (received_.load(std::memory_order_relaxed) >= atLeast)
        return true;
    std::lock_guard lk(mu_);
    if (fd_ < 0)
        return false;
    // The kernel's count: a read may have taken the bytes off the socket
    // while its completion still waits its turn behind other work, and then
    // neither the count of handled bytes nor FIONREAD shows them (a client
    // that had presented looked silent to the pending gate under load).
    if (const std::optional<std::uint64_t> sent = TcpBytesReceived(fd_))
        return *sent >= atLeast;
    const std::uint64_t read = received_.load(std::memory_order_relaxed);
    int waiting = 0;
    return ::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0 && read + static_cast<std::uint64_t>(waiting) >= atLeast;
}

std::string SocketCore::LocalIp() const
{
    std::lock_guard lk(mu_);
    return localIp_;
}

int SocketCore::LocalPort() const
{
    std::lock_guard lk(mu_);
    return localPort_;
}

std::string SocketCore::RemoteIp() const
{
    std::lock_guard lk(mu_);
    return remoteIp_;
}

int SocketCore::RemotePort() const
{
    std::lock_guard lk(mu_);
    return remotePort_;
}

void SocketCore::OwnerGone()
{
    {
        std::lock_guard lk(mu_);
        owner_ = nullptr;
        holdTaken_ = false;
        SyncLocked();
    }
    Close();
}

bool SocketCore::Adopt(tcp::socket &&socket)
{
    // Taken while the caller's reference keeps the owner (and so this core)
    // alive: once the state below is Open, another thread may close the
    // connection and give back the last reference before the read is posted.
    const std::shared_ptr<SocketCore> self = shared_from_this();
    bool closeNow = false;
    [[maybe_unused]] int listenerPort = 0;
    {
        boost::system::error_code ignored;
        listenerPort = socket.local_endpoint(ignored).port();
    }
    PLEXA_PAUSE("adopt.begin", listenerPort);
    {
        std::lock_guard lk(mu_);
        // Not while the library shuts down: the final close has already
        // collected the sockets it must close.
        if (!rt_->Active())
            return false;
        // Closed by its owner before the hand-over: taken anyway and closed
        // at once, so that the owner gets its OnClose and the peer the end
        // of the stream like any closed connection.
        closeNow = state_ == State::Closed && closedIdle_ && owner_ != nullptr;
        if (state_ != State::Idle && !closeNow)
            return false;
        boost::system::error_code ignored;
        if (&socket.get_executor().context() == &Loop()) {
            socket_.emplace(std::move(socket));
        } else {
            // Accepted on the listener's loop: moved to this socket's own,
            // so its completions run where its strand does.
            const auto protocol = socket.local_endpoint(ignored).protocol();
            const int fd = socket.release(ignored);
            if (fd < 0)
                return false;
            socket_.emplace(Loop(), protocol, fd);
        }
        socket_->non_blocking(true, ignored); // for the writes made at once
        closedIdle_ = false;
        state_ = closeNow ? State::Closing : State::Open;
        closingFrom_ = State::Open;
        holdTaken_ = true;
        SyncLocked();
        fd_ = socket_->native_handle();
        NoteEndpointsLocked();
        target_ = remoteIp_ + ":" + std::to_string(remotePort_);
        lastReceiveMs_.store(SteadyMs(), std::memory_order_relaxed);
        if (keepAliveSet_ && !closeNow)
            ApplyKeepAliveLocked();
    }
    PLEXA_PAUSE("adopt.opened", listenerPort);
    if (closeNow)
        asio::post(strand_, [self] { self->FinalClose(); });
    else
        asio::post(strand_, [self] { self->StartRead(); });
    return true;
}

CVSocketIO *SocketCore::CallbackOwner() { return callbackOwner_.load(std::memory_order_acquire); }

void SocketCore::SyncLocked()
{
    open_.store(state_ == State::Open, std::memory_order_release);
    callbackOwner_.store(holdTaken_ ? owner_ : nullptr, std::memory_order_release);
}

void SocketCore::NoteEndpointsLocked()
{
    boost::system::error_code ec;
    auto local = socket_->local_endpoint(ec);
    if (!ec) {
        localIp_ = local.address().to_string();
        localPort_ = local.port();
    }
    auto remote = socket_->remote_endpoint(ec);
    if (!ec) {
        remoteIp_ = remote.address().to_string();
        remotePort_ = remote.port();
    }
}

std::string SocketCore::Where() const { return target_; }

// ---------------------------------------------------------------------------
// Connect (strand)
// ---------------------------------------------------------------------------

void SocketCore::StartResolve(std::string host, int port)
{
    {
        std::lock_guard lk(mu_);
        if (state_ != State::Connecting)
            return;
    }
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec) {
        StartConnect({tcp::endpoint(address, static_cast<unsigned short>(port))});
        return;
    }
    resolver_.emplace(strand_);
    resolver_->async_resolve(
        host, std::to_string(port), tcp::resolver::numeric_service,
        asio::bind_executor(strand_, [self = shared_from_this(), host](const boost::system::error_code &rec,
                                                                       tcp::resolver::results_type results) {
            {
                std::lock_guard lk(self->mu_);
                if (self->state_ != State::Connecting)
                    return;
            }
            if (rec || results.empty()) {
                self->LogConnectFailure("resolve", rec.value(), rec.message());
                self->FailConnect(kVAsyncErrorInvalidNetName, static_cast<int>(kVAsyncModule));
                return;
            }
            std::vector<tcp::endpoint> endpoints;
            for (const auto &entry : results)
                endpoints.push_back(entry.endpoint());
            self->StartConnect(std::move(endpoints));
        }));
}

void SocketCore::StartConnect(std::vector<tcp::endpoint> endpoints)
{
    socket_.emplace(Loop());
    auto list = std::make_shared<std::vector<tcp::endpoint>>(std::move(endpoints));
    asio::async_connect(*socket_, *list,
                        asio::bind_executor(strand_, [self = shared_from_this(),
                                                      list](const boost::system::error_code &ec,
                                                            const tcp::endpoint &) { self->OnConnected(ec); }));
}

void SocketCore::OnConnected(const boost::system::error_code &ec)
{
    CVSocketIO *owner = nullptr;
    {
        std::lock_guard lk(mu_);
        if (state_ != State::Connecting)
            return; // closed meanwhile: FinalClose reports it
        if (!ec) {
            boost::system::error_code ignored;
            socket_->non_blocking(true, ignored); // for the writes made at once
            socket_->set_option(tcp::no_delay(true), ignored); // see OnAccepted
            state_ = State::Open;
            SyncLocked();
            fd_ = socket_->native_handle();
            NoteEndpointsLocked();
            lastReceiveMs_.store(SteadyMs(), std::memory_order_relaxed);
            if (keepAliveSet_)
                ApplyKeepAliveLocked();
            owner = holdTaken_ ? owner_ : nullptr;
        }
    }
    if (ec) {
        LogConnectFailure("connect", ec.value(), ec.message());
        FailConnect(ec.value(), static_cast<int>(kVAsyncOsModule));
        return;
    }
    if (owner) {
        try {
            owner->OnConnect(0, 0);
        } catch (...) {
            LogCallbackException("OnConnect", Where());
        }
    }
    FlushWritten();
    StartRead();
}

void SocketCore::LogConnectFailure(const char *op, int value, const std::string &message)
{
    if (!quietConnect_.load(std::memory_order_relaxed)) {
        LogError(op, Where(), value, message);
        return;
    }
    Log(VAsyncLogLevel::Debug, std::string(op) + " failed (" + Where() + "): " + message + " [error_code " +
                                   std::to_string(value) + "]");
}

void SocketCore::FailConnect(int error, int detail)
{
    CVSocketIO *owner = nullptr;
    {
        std::lock_guard lk(mu_);
        state_ = State::Closed;
        fd_ = -1;
        owner = holdTaken_ ? owner_ : nullptr;
        holdTaken_ = false; // given back below, after the last callback
        SyncLocked();
    }
    if (socket_) {
        boost::system::error_code ignored;
        socket_->close(ignored);
    }
    if (owner) {
        try {
            owner->OnConnect(error, detail);
        } catch (...) {
            LogCallbackException("OnConnect", Where());
        }
        owner->Release();
    }
}

// ---------------------------------------------------------------------------
// Receive (strand)
// ---------------------------------------------------------------------------

void SocketCore::StartRead()
{
    if (!open_.load(std::memory_order_acquire))
        return;
    if (!pending_)
        pending_ = RecvBuffer::Create();
    if (readChunk_ == 0)
        readChunk_ = kFirstReadChunk;
    std::size_t room = 0;
    std::uint8_t *tail = pending_->Tail(readChunk_, room);
    readRoom_ = room;
    readInFlight_ = true;
    if (serial_) {
        socket_->async_read_some(asio::buffer(tail, room),
                                 [self = shared_from_this()](const boost::system::error_code &ec, std::size_t n) {
                                     const ReceivingMark mark(self.get());
                                     self->OnRead(ec, n);
                                 });
        return;
    }
    socket_->async_read_some(
        asio::buffer(tail, room),
        asio::bind_executor(strand_, [self = shared_from_this()](const boost::system::error_code &ec, std::size_t n) {
            self->OnRead(ec, n);
        }));
}

void SocketCore::OnRead(const boost::system::error_code &ec, std::size_t n)
{
    readInFlight_ = false;
    if (!open_.load(std::memory_order_acquire)) {
        if (pending_) {
            pending_->Release();
            pending_ = nullptr;
        }
        return;
    }
    if (ec) {
        if (ec == asio::error::eof)
            Log(VAsyncLogLevel::Debug, "peer closed the connection (" + Where() + ")");
        else
            LogError("receive", Where(), ec.value(), ec.message());
        FinalClose();
        return;
    }
    PLEXA_PAUSE("read.done", LocalPort());
    pending_->Commit(n);
    received_.fetch_add(n, std::memory_order_relaxed);
    if (n >= readRoom_ && readChunk_ < kReadChunk)
        readChunk_ = std::min(readChunk_ * 2, kReadChunk);
    lastReceiveMs_.store(SteadyMs(), std::memory_order_relaxed);

    CVSocketIO *owner = CallbackOwner();
    int consumed = static_cast<int>(pending_->Used());
    if (owner) {
        try {
            consumed = owner->OnReceive(pending_);
        } catch (...) {
            LogCallbackException("OnReceive", Where());
            consumed = -1;
        }
    }
    FlushWritten();
    if (consumed < 0) {
        Log(VAsyncLogLevel::Warning, "receiver refused the stream; closing (" + Where() + ")");
        FinalClose();
        return;
    }
    const std::size_t used = pending_->Used();
    const std::size_t take = static_cast<std::size_t>(consumed) < used ? static_cast<std::size_t>(consumed) : used;
    if (pending_->Exclusive()) {
        pending_->Consume(take, keepBlock_.load(std::memory_order_relaxed));
    } else {
        // The callee kept the buffer: leave it as presented.
        RecvBuffer *fresh = RecvBuffer::Create();
        fresh->Assign(pending_->GetBuffer() + take, used - take);
        pending_->Release();
        pending_ = fresh;
    }
    if (pending_->Used() > maxPending_.load(std::memory_order_relaxed)) {
        LogError("receive", Where(), EMSGSIZE,
                 std::to_string(pending_->Used()) + " unconsumed bytes exceed the receive limit");
        FinalClose();
        return;
    }
    StartRead();
}

// ---------------------------------------------------------------------------
// Send (strand)
// ---------------------------------------------------------------------------

bool SocketCore::QueueHead(IBuffer *&head, std::size_t &size, bool &notify)
{
    bool closeNow = false;
    {
        std::lock_guard lk(mu_);
        if (state_ == State::Open && !queue_.empty()) {
            head = queue_.front().buffer;
            size = queue_.front().size;
            notify = queue_.front().notify;
            return true;
        }
        writing_ = false;
        closeNow = state_ == State::Open && closeWhenWritten_;
    }
    if (closeNow)
        Close(); // everything queued before CloseAfterSend is written
    return false;
}

void SocketCore::PopHeadLocked(IBuffer *head)
{
    if (!queue_.empty() && queue_.front().buffer == head) {
        queuedBytes_ -= queue_.front().size;
        queue_.pop_front();
    }
    if (queue_.empty())
        fullLogged_ = false;
}

void SocketCore::StartWrite()
{
    IBuffer *head = nullptr;
    std::size_t size = 0;
    bool notify = true;
    if (!QueueHead(head, size, notify))
        return;
    asio::async_write(*socket_, asio::buffer(head->GetBuffer() + headSent_, size - headSent_),
                      asio::bind_executor(strand_, [self = shared_from_this(), head, notify](
                                                       const boost::system::error_code &ec, std::size_t) {
                          self->OnWritten(ec, head, notify);
                      }));
}

void SocketCore::WriteNow()
{
    for (;;) {
        IBuffer *head = nullptr;
        std::size_t size = 0;
        bool notify = true;
        if (!QueueHead(head, size, notify))
            return;
        boost::system::error_code ec;
        const std::size_t n =
            size > headSent_ ? socket_->write_some(asio::buffer(head->GetBuffer() + headSent_, size - headSent_), ec)
                             : 0;
        if (ec || headSent_ + n < size) {
            // The kernel took part or nothing, or the write failed: the
            // asynchronous writer goes on from here (and reports an error).
            if (!ec)
                headSent_ += n;
            StartWrite();
            return;
        }
        headSent_ = 0;
        {
            std::lock_guard lk(mu_);
            PopHeadLocked(head);
            // Buffers written at once from other threads while nothing was
            // queued went out before this head: written_ keeps wire order.
            written_.insert(written_.end(), sentAtOnce_.begin(), sentAtOnce_.end());
            sentAtOnce_.clear();
        }
        if (notify)
            written_.push_back(head); // its OnSend runs after the current callback
        else
            head->Release();
    }
}

void SocketCore::FlushWritten()
{
    if (written_.empty() && !sentWaiting_.load(std::memory_order_acquire))
        return;
    {
        // Buffers written at once from other threads that are still here went
        // out after everything in written_ (a write on the strand takes the
        // earlier ones along first): OnSend follows the wire's order.
        std::lock_guard lk(mu_);
        sentPosted_ = false;
        sentWaiting_.store(false, std::memory_order_release);
        written_.insert(written_.end(), sentAtOnce_.begin(), sentAtOnce_.end());
        sentAtOnce_.clear();
    }
    while (!written_.empty()) {
        std::vector<IBuffer *> done;
        done.swap(written_);
        CVSocketIO *owner = open_.load(std::memory_order_acquire) ? CallbackOwner() : nullptr;
        for (IBuffer *buffer : done) {
            if (owner) {
                try {
                    owner->OnSend(0, buffer);
                } catch (...) {
                    LogCallbackException("OnSend", Where());
                }
            }
            buffer->Release();
        }
    }
}

void SocketCore::OnWritten(const boost::system::error_code &ec, IBuffer *head, bool notify)
{
    headSent_ = 0;
    bool open = false;
    bool more = false;
    bool closeNow = false;
    CVSocketIO *owner = nullptr;
    {
        std::lock_guard lk(mu_);
        PopHeadLocked(head);
        open = state_ == State::Open;
        more = open && !ec && !queue_.empty();
        if (!more)
            writing_ = false;
        closeNow = open && !ec && !more && closeWhenWritten_;
        owner = (open && holdTaken_ && notify) ? owner_ : nullptr;
    }
    if (ec) {
        head->Release();
        if (open) {
            LogError("send", Where(), ec.value(), ec.message());
            FinalClose();
        }
        return;
    }
    FlushWritten(); // buffers written at once before this head
    if (owner) {
        try {
            owner->OnSend(0, head);
        } catch (...) {
            LogCallbackException("OnSend", Where());
        }
    }
    head->Release();
    FlushWritten();
    if (more)
        StartWrite();
    else if (closeNow)
        Close(); // the last buffer queued before CloseAfterSend is out
}

// ---------------------------------------------------------------------------
// Accept (strand)
// ---------------------------------------------------------------------------

void SocketCore::StartAccept()
{
    {
        std::lock_guard lk(mu_);
        if (state_ != State::Listening)
            return;
    }
    acceptor_->async_accept(
        Loop(), asio::bind_executor(
                       strand_, [self = shared_from_this()](const boost::system::error_code &ec, tcp::socket socket) {
                           self->OnAccepted(ec, std::move(socket));
                       }));
}

void SocketCore::OnAccepted(const boost::system::error_code &ec, tcp::socket socket)
{
    CVSocketIO *owner = nullptr;
    {
        std::lock_guard lk(mu_);
        if (state_ != State::Listening)
            return; // the socket closes with its object
        owner = holdTaken_ ? owner_ : nullptr;
    }
    if (ec) {
        if (ec == asio::error::operation_aborted)
            return;
        if (acceptFailures_++ == 0)
            LogError("accept", Where(), ec.value(), ec.message());
        const bool outOfResources =
            ec.value() == EMFILE || ec.value() == ENFILE || ec.value() == ENOBUFS || ec.value() == ENOMEM;
        if (outOfResources) {
            // Pause instead of spinning on a full descriptor table, longer
            // while it stays full.
            constexpr int kFirstAcceptPauseMs = 100;
            constexpr int kMaxAcceptPauseMs = 5000;
            acceptPauseMs_ = acceptPauseMs_ ? std::min(acceptPauseMs_ * 2, kMaxAcceptPauseMs) : kFirstAcceptPauseMs;
            acceptRetry_.emplace(strand_);
            acceptRetry_->expires_after(std::chrono::milliseconds(acceptPauseMs_));
            acceptRetry_->async_wait(
                [self = shared_from_this()](const boost::system::error_code &) { self->StartAccept(); });
            return;
        }
        StartAccept();
        return;
    }
    if (acceptFailures_ > 1)
        Log(VAsyncLogLevel::Warning,
            "accept works again after " + std::to_string(acceptFailures_) + " failures (" + Where() + ")");
    acceptFailures_ = 0;
    acceptPauseMs_ = 0;
    boost::system::error_code rec;
    const auto remote = socket.remote_endpoint(rec);
    if (rec || !owner) {
        StartAccept(); // the peer is gone already
        return;
    }
    // Every write is a whole message. With Nagle's rule a message written
    // while the one before is unacknowledged waits for the peer's delayed
    // acknowledgement (some 40 ms): pushed messages following each other to
    // one session arrived that late.
    socket.set_option(tcp::no_delay(true), rec);
    const std::string ip = remote.address().to_string();
    IAsyncIO *session = nullptr;
    try {
        owner->OnAccept(ip.c_str(), remote.port(), &session);
    } catch (...) {
        LogCallbackException("OnAccept", Where());
    }
    if (session) {
        auto *tcpSession = dynamic_cast<CVSocketIO *>(session);
        if (!tcpSession) {
            Log(VAsyncLogLevel::Error, "OnAccept returned an object that is not a CVSocketIO (" + Where() + ")");
            session->Release();
        } else if (!SocketAccess::Core(tcpSession)->Adopt(std::move(socket))) {
            Log(VAsyncLogLevel::Error,
                "accepted connection dropped: the socket from OnAccept is already in use, or the library is "
                "shutting down (" +
                    Where() + ")");
            session->Release();
        }
    }
    StartAccept();
}

// ---------------------------------------------------------------------------
// Close (strand)
// ---------------------------------------------------------------------------

void SocketCore::FinalClose()
{
    State previous = State::Idle;
    CVSocketIO *owner = nullptr;
    std::deque<Queued> dropped;
    {
        std::lock_guard lk(mu_);
        if (state_ == State::Closed)
            return;
        previous = state_ == State::Closing ? closingFrom_ : state_;
        state_ = State::Closed;
        fd_ = -1;
        if (writing_ && !queue_.empty()) {
            // The head is being written: its handler gives it back.
            dropped.assign(queue_.begin() + 1, queue_.end());
            queue_.erase(queue_.begin() + 1, queue_.end());
        } else {
            dropped.swap(queue_);
        }
        for (auto &q : dropped)
            queuedBytes_ -= q.size;
        owner = holdTaken_ ? owner_ : nullptr;
        holdTaken_ = false; // given back below, after the last callback
        SyncLocked();
        written_.insert(written_.end(), sentAtOnce_.begin(), sentAtOnce_.end());
        sentAtOnce_.clear();
    }
    for (IBuffer *buffer : written_)
        buffer->Release(); // written, but the connection ends before its OnSend
    written_.clear();
    boost::system::error_code ignored;
    if (socket_) {
        socket_->shutdown(tcp::socket::shutdown_both, ignored);
        socket_->close(ignored);
    }
    if (acceptor_)
        acceptor_->close(ignored);
    if (resolver_)
        resolver_->cancel();
    if (acceptRetry_)
        acceptRetry_->cancel();
    if (pending_ && !readInFlight_) {
        pending_->Release();
        pending_ = nullptr;
    }
    for (auto &q : dropped)
        q.buffer->Release();

    if (owner) {
        try {
            if (previous == State::Connecting)
                owner->OnConnect(ECANCELED, static_cast<int>(kVAsyncOsModule));
            else if (previous == State::Open || previous == State::Listening)
                owner->OnClose();
        } catch (...) {
            LogCallbackException(previous == State::Connecting ? "OnConnect" : "OnClose", Where());
        }
        owner->Release(); // may destroy the owner, which calls OwnerGone
    }
}

} // namespace vasync::detail

// ---------------------------------------------------------------------------
// CVSocketIO
// ---------------------------------------------------------------------------

using vasync::detail::SocketCore;

CVSocketIO::CVSocketIO() : core_(SocketCore::Make(this, vasync::detail::Runtime::Shared())) {}

CVSocketIO::CVSocketIO(CVIoRuntime *runtime) : core_(SocketCore::Make(this, vasync::detail::Runtime::Of(runtime))) {}

CVSocketIO::~CVSocketIO() { core_->OwnerGone(); }

long CVSocketIO::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

long CVSocketIO::Release()
{
    long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

void CVSocketIO::OnConnect(int, int) {}
int CVSocketIO::OnReceive(IBuffer *buffer) { return buffer ? static_cast<int>(buffer->GetBufferSize()) : 0; }
void CVSocketIO::OnSend(int, IBuffer *) {}
void CVSocketIO::OnClose() {}
void CVSocketIO::OnAccept(const char *, int, IAsyncIO **session)
{
    if (session)
        *session = nullptr;
}

VResult CVSocketIO::Connect(const char *host, int port) { return core_->Connect(host, port); }

VResult CVSocketIO::Listen(int port, const char *ip, bool reuseAddress)
{
    return core_->Listen(nullptr, port, ip, reuseAddress);
}

VResult CVSocketIO::Listen(int *actualPort, int port, const char *ip, bool reuseAddress)
{
    return core_->Listen(actualPort, port, ip, reuseAddress);
}

VResult CVSocketIO::Send(IBuffer *buffer) { return core_->Enqueue(&buffer, 1, 0, false); }

VResult CVSocketIO::Send(IBuffer *buffer, unsigned bound) { return core_->Enqueue(&buffer, 1, bound, false); }

VResult CVSocketIO::Send(IBuffer **buffers, unsigned count, unsigned bound)
{
    return core_->Enqueue(buffers, count, bound, false);
}

VResult CVSocketIO::SendWithoutNotice(IBuffer **buffers, unsigned count, unsigned bound)
{
    return core_->Enqueue(buffers, count, bound, false, false);
}

VResult CVSocketIO::SendBytesWithoutNotice(const std::uint8_t *bytes, std::size_t length, std::size_t chunkBytes)
{
    return core_->EnqueueBytes(bytes, length, chunkBytes);
}

VResult CVSocketIO::TrySend(IBuffer *buffer) { return core_->Enqueue(&buffer, 1, 0, true); }

VResult CVSocketIO::Close() { return core_->Close(); }

VResult CVSocketIO::CloseAfterSend() { return core_->CloseAfterSend(); }

bool CVSocketIO::SetKeepAlive(bool on, int idleMs, int intervalMs)
{
    return core_->SetKeepAlive(on, idleMs, intervalMs, 0, 0);
}

bool CVSocketIO::SetKeepAlive(bool on, int idleMs, int intervalMs, int probeCount, int userTimeoutMs)
{
    return core_->SetKeepAlive(on, idleMs, intervalMs, probeCount, userTimeoutMs);
}

bool CVSocketIO::TestAlive(int limitMs) { return core_->TestAlive(limitMs); }

void CVSocketIO::SetSendQueueLimit(std::size_t maxBuffers, std::size_t maxBytes, bool behindHead)
{
    core_->SetSendQueueLimit(maxBuffers, maxBytes, behindHead);
}

void CVSocketIO::SetReceiveLimit(std::size_t maxPendingBytes) { core_->SetReceiveLimit(maxPendingBytes); }

void CVSocketIO::SetReceiveBlockKept(std::size_t bytes) { core_->SetReceiveBlockKept(bytes); }
void CVSocketIO::SetConnectFailuresQuiet(bool quiet) { core_->SetConnectFailuresQuiet(quiet); }

bool CVSocketIO::IsOpen() const { return core_->IsOpen(); }

bool CVSocketIO::PeerHasSent(std::size_t atLeast) const { return core_->PeerHasSent(std::max<std::size_t>(atLeast, 1)); }

std::size_t CVSocketIO::QueuedSendBytes() const { return core_->QueuedSendBytes(); }

std::optional<std::uint64_t> CVSocketIO::PeerTakenBytes() const { return core_->PeerTakenBytes(); }

std::string CVSocketIO::GetLocalHostIp() const { return core_->LocalIp(); }

int CVSocketIO::GetLocalPort() const { return core_->LocalPort(); }

std::string CVSocketIO::GetRemoteIp() const { return core_->RemoteIp(); }

int CVSocketIO::GetRemotePort() const { return core_->RemotePort(); }

