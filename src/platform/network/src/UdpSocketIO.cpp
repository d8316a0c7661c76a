// CVUdpSocketIO and its core: a UDP socket that opens on SetServerInfo,
// presents each datagram to OnReceive, sends through a bounded queue and can
// be opened again after a close.
//
// Unlike the TCP core, the asio socket is guarded by the core's mutex (it is
// opened from the caller's thread and may be reopened from inside OnClose);
// no callback and no buffer Release ever runs under that mutex. Each opening
// has a generation number, so handlers of an earlier opening do nothing.
//
// Receives: after each datagram the handler takes whatever else is waiting
// in the kernel (recvmmsg, bounded per turn) before it asks the event loop
// again, so a busy socket costs one hand-off between threads per batch, not
// per datagram. The descriptor stays open while a handler of the strand
// runs: only the strand closes it.
//
// Sends: a datagram sent while nothing is queued or being written goes to
// the kernel at once from the calling thread (non-blocking); what the kernel
// does not take goes through the queue and the asynchronous writer. Its
// OnSend follows when the current callback has returned (on the strand) or
// from one post to the strand (another thread); a socket that turned OnSend
// off needs nothing more.
#include "Buffers_p.h"
#include "Runtime_p.h"

#include <QSV_NetworkHelper/VUdpSocketIO.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <sys/socket.h>

namespace vasync::detail {

using udp = asio::ip::udp;

class UdpCore final : public Closable, public std::enable_shared_from_this<UdpCore> {
public:
    UdpCore(CVUdpSocketIO *owner, std::shared_ptr<Runtime> runtime)
        : owner_(owner), rt_(std::move(runtime)), strand_(asio::make_strand(rt_->NextIo()))
    {}
    ~UdpCore() override
    {
        rt_->Unregister(this);
        for (auto &q : queue_)
            q.buffer->Release();
        for (IBuffer *b : sentAtOnce_)
            b->Release();
        for (IBuffer *b : written_)
            b->Release();
        if (spare_)
            spare_->Release();
    }

    static std::shared_ptr<UdpCore> Make(CVUdpSocketIO *owner, std::shared_ptr<Runtime> runtime)
    {
        auto core = std::make_shared<UdpCore>(owner, std::move(runtime));
        core->rt_->Register(core.get(), std::static_pointer_cast<Closable>(core));
        return core;
    }

    void SetLocalPort(int port)
    {
        std::lock_guard lk(mu_);
        localPort_ = port;
    }

    void SetSendNotifications(bool on)
    {
        std::lock_guard lk(mu_);
        sendNotifications_ = on;
    }

    void SetReceiveBufferBytes(int bytes)
    {
        std::lock_guard lk(mu_);
        receiveBufferBytes_ = std::max(0, bytes);
        if (socket_ && state_ == State::Open)
            ApplyReceiveBuffer();
    }

    int ReceiveBufferBytes() const
    {
        std::lock_guard lk(mu_);
        if (!socket_ || state_ != State::Open)
            return 0;
        boost::system::error_code ec;
        asio::socket_base::receive_buffer_size option;
        socket_->get_option(option, ec);
        return ec ? 0 : option.value();
    }

    VResult SetServerInfo(const char *localIp, const char *host, int port, bool broadcast)
    {
        if (!host || !*host || port <= 0 || port > 65535)
            return VAsyncError(VASYNC_INVALID_ARGUMENT);
        udp::endpoint target;
        if (!Resolve(host, port, target))
            return VAsyncError(VASYNC_INVALID_ARGUMENT);
        asio::ip::address local = asio::ip::address_v4::any();
        if (localIp && *localIp) {
            boost::system::error_code ec;
            local = asio::ip::make_address(localIp, ec);
            if (ec)
                return VAsyncError(VASYNC_INVALID_ARGUMENT);
        }
        std::uint64_t openedGen = 0;
        {
            std::lock_guard lk(mu_);
            if (!rt_->Active())
                return VAsyncError(VASYNC_NOT_INITIALIZED);
            if (state_ == State::Closing)
                return VAsyncError(VASYNC_INVALID_STATE);
            boost::system::error_code ec;
            if (state_ == State::Closed) {
                socket_.emplace(strand_.get_inner_executor().context());
                const udp::endpoint bindTo(local, static_cast<unsigned short>(localPort_));
                socket_->open(bindTo.protocol(), ec);
                if (!ec)
                    socket_->bind(bindTo, ec);
                if (ec) {
                    LogError("udp bind", local.to_string() + ":" + std::to_string(localPort_), ec.value(),
                             ec.message());
                    socket_.reset();
                    return VAsyncOsError(ec.value());
                }
                ApplyReceiveBuffer();
                state_ = State::Open;
                openedGen = ++gen_;
                holdTaken_ = true;
                owner_->AddRef();
                SyncLocked();
            }
            socket_->set_option(asio::socket_base::broadcast(broadcast), ec);
            if (ec)
                LogError("setsockopt(SO_BROADCAST)", host, ec.value(), ec.message());
            target_ = target;
        }
        if (openedGen)
            asio::post(strand_, [self = shared_from_this(), openedGen] { self->StartReceive(openedGen); });
        return VAsyncOk();
    }

    VResult SendTo(IBuffer *buffer, const char *host, int port)
    {
        if (!buffer)
            return VAsyncError(VASYNC_INVALID_ARGUMENT);
        const std::size_t size = buffer->GetBufferSize();
        if (size > 0 && !buffer->GetBuffer())
            return VAsyncError(VASYNC_INVALID_ARGUMENT);
        std::optional<udp::endpoint> to;
        if (host) {
            boost::system::error_code ec;
            auto address = asio::ip::make_address(host, ec);
            if (ec || port <= 0 || port > 65535)
                return VAsyncError(VASYNC_INVALID_ARGUMENT);
            to = udp::endpoint(address, static_cast<unsigned short>(port));
        }
        bool start = false;
        bool postSent = false;
        {
            std::lock_guard lk(mu_);
            if (state_ != State::Open)
                return VAsyncError(VASYNC_NOT_CONNECTED);
            if (!to)
                to = target_;
            if (!to)
                return VAsyncError(VASYNC_NOT_CONNECTED);
            if (!writing_ && queue_.empty() && socket_ && SendAtOnceLocked(buffer->GetBuffer(), size, *to)) {
                // Taken by the kernel. Its OnSend: after the current callback
                // on the strand, else from one post for all that wait.
                if (sendNotifications_) {
                    buffer->AddRef();
                    if (strand_.running_in_this_thread()) {
                        written_.push_back(buffer);
                    } else {
                        sentAtOnce_.push_back(buffer);
                        sentWaiting_.store(true, std::memory_order_release);
                        if (!sentPosted_)
                            sentPosted_ = postSent = true;
                    }
                }
            } else {
                const bool tooMany = queue_.size() + 1 > maxBuffers_;
                const bool tooBig = !queue_.empty() && queuedBytes_ + size > maxBytes_;
                if (tooMany || tooBig) {
                    if (!fullLogged_) {
                        fullLogged_ = true;
                        Log(VAsyncLogLevel::Warning, "udp send queue full; refusing more datagrams");
                    }
                    return VAsyncError(VASYNC_QUEUE_FULL);
                }
                buffer->AddRef();
                queue_.push_back({buffer, size, *to});
                queuedBytes_ += size;
                if (!writing_) {
                    writing_ = true;
                    start = true;
                }
            }
        }
        if (postSent)
            asio::post(strand_, [self = shared_from_this()] { self->FlushSent(); });
        if (start)
            asio::post(strand_, [self = shared_from_this()] { self->StartWrite(); });
        return VAsyncOk();
    }

    VResult Close()
    {
        std::uint64_t gen = 0;
        {
            std::lock_guard lk(mu_);
            if (state_ != State::Open)
                return VAsyncOk();
            state_ = State::Closing;
            gen = gen_;
            SyncLocked();
        }
        asio::post(strand_, [self = shared_from_this(), gen] { self->FinalClose(gen); });
        return VAsyncOk();
    }

    void ShutdownClose() override { Close(); }

    void OwnerGone()
    {
        {
            std::lock_guard lk(mu_);
            owner_ = nullptr;
            holdTaken_ = false;
            SyncLocked();
        }
        Close();
    }

    bool IsOpen() const
    {
        std::lock_guard lk(mu_);
        return state_ == State::Open;
    }

    int LocalPort() const
    {
        std::lock_guard lk(mu_);
        if (!socket_ || state_ != State::Open)
            return 0;
        boost::system::error_code ec;
        auto local = socket_->local_endpoint(ec);
        return ec ? 0 : local.port();
    }

    bool LastSender(std::string &ip, int &port) const
    {
        std::lock_guard lk(senderMu_);
        if (!lastSender_)
            return false;
        ip = lastSender_->address().to_string();
        port = lastSender_->port();
        return true;
    }

private:
    enum class State { Closed, Open, Closing };

    struct Queued {
        IBuffer *buffer;
        std::size_t size;
        udp::endpoint to;
    };

    // Under mu_: after every change of state_, holdTaken_ or owner_.
    void SyncLocked()
    {
        openGen_.store(state_ == State::Open ? gen_ : 0, std::memory_order_release);
        callbackOwner_.store(holdTaken_ ? owner_ : nullptr, std::memory_order_release);
    }

    // Under mu_, with the socket open.
    void ApplyReceiveBuffer()
    {
        if (receiveBufferBytes_ <= 0)
            return;
        boost::system::error_code ec;
        socket_->set_option(asio::socket_base::receive_buffer_size(receiveBufferBytes_), ec);
        if (ec) {
            LogError("setsockopt(SO_RCVBUF)", std::to_string(receiveBufferBytes_), ec.value(), ec.message());
            return;
        }
        // The system caps SO_RCVBUF at net.core.rmem_max; a process allowed
        // to administer the network (a service run as root) may go past it.
        asio::socket_base::receive_buffer_size granted;
        socket_->get_option(granted, ec);
        if (!ec && granted.value() < receiveBufferBytes_) {
            const int bytes = receiveBufferBytes_;
            if (::setsockopt(socket_->native_handle(), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
                Log(VAsyncLogLevel::Debug, "udp receive buffer capped by the system at " +
                                               std::to_string(granted.value()) + " bytes");
        }
    }

    bool Resolve(const char *host, int port, udp::endpoint &out)
    {
        boost::system::error_code ec;
        auto address = asio::ip::make_address(host, ec);
        if (!ec) {
            out = udp::endpoint(address, static_cast<unsigned short>(port));
            return true;
        }
        udp::resolver resolver(strand_.get_inner_executor().context());
        auto results = resolver.resolve(udp::v4(), host, std::to_string(port), ec);
        if (ec || results.empty()) {
            LogError("udp resolve", host, ec.value(), ec ? ec.message() : "no address");
            return false;
        }
        out = results.begin()->endpoint();
        return true;
    }

    void StartReceive(std::uint64_t gen)
    {
        std::lock_guard lk(mu_);
        if (gen != gen_ || state_ != State::Open)
            return;
        // One block per opening: an opening has one receive outstanding at a
        // time, so the block is reused rather than allocated (and cleared)
        // for every datagram.
        if (!rxBlock_ || rxGen_ != gen) {
            rxBlock_ = std::make_shared<std::vector<std::uint8_t>>(kMaxDatagram);
            rxFrom_ = std::make_shared<udp::endpoint>();
            rxGen_ = gen;
        }
        auto block = rxBlock_;
        auto from = rxFrom_;
        socket_->async_receive_from(
            asio::buffer(*block), *from,
            asio::bind_executor(strand_, [self = shared_from_this(), gen, block,
                                          from](const boost::system::error_code &ec, std::size_t n) {
                self->OnReceived(ec, n, gen, *block, *from);
            }));
    }

    void OnReceived(const boost::system::error_code &ec, std::size_t n, std::uint64_t gen,
                    const std::vector<std::uint8_t> &block, const udp::endpoint &from)
    {
        if (openGen_.load(std::memory_order_acquire) != gen)
            return;
        if (ec) {
            if (ec == asio::error::operation_aborted)
                return;
            // ICMP errors of earlier datagrams surface here; they do not end the socket.
            if (ec == asio::error::connection_refused || ec == asio::error::host_unreachable ||
                ec == asio::error::network_unreachable || ec == asio::error::connection_reset) {
                Log(VAsyncLogLevel::Debug, "udp receive: " + ec.message());
                StartReceive(gen);
                return;
            }
            LogError("udp receive", "", ec.value(), ec.message());
            FinalClose(gen);
            return;
        }
        if (Deliver(gen, block.data(), n, from))
            Drain(gen);
        StartReceive(gen);
    }

    // Presents one datagram (strand). False when this opening is no longer
    // open (closed by an earlier callback, say): nothing more is presented.
    bool Deliver(std::uint64_t gen, const std::uint8_t *bytes, std::size_t n, const udp::endpoint &from)
    {
        // No lock of the socket on this path: a sending thread holds it
        // through its system call. The mirrors are written under it.
        if (openGen_.load(std::memory_order_acquire) != gen)
            return false;
        {
            std::lock_guard lk(senderMu_);
            lastSender_ = from;
        }
        // Alive while set: the hold is a reference, given back only on the strand.
        CVUdpSocketIO *owner = callbackOwner_.load(std::memory_order_acquire);
        if (!owner)
            return true;
        // The presented buffer is used again when the callee kept no reference.
        RecvBuffer *datagram = spare_ ? std::exchange(spare_, nullptr) : RecvBuffer::Create();
        datagram->Assign(bytes, n);
        try {
            owner->OnReceive(datagram);
        } catch (const std::exception &e) {
            Log(VAsyncLogLevel::Error, std::string("OnReceive threw (udp): ") + e.what());
        } catch (...) {
            Log(VAsyncLogLevel::Error, "OnReceive threw (udp)");
        }
        if (!spare_ && datagram->Exclusive())
            spare_ = datagram;
        else
            datagram->Release();
        FlushSent();
        return true;
    }

    // Presents the datagrams already waiting in the kernel, at most
    // kMaxPerTurn, before the strand's next turn (strand).
    void Drain(std::uint64_t gen)
    {
        int fd = -1;
        {
            std::lock_guard lk(mu_);
            if (gen != gen_ || state_ != State::Open || !socket_)
                return;
            fd = socket_->native_handle();
        }
        if (!batch_) {
            // Not cleared: the kernel writes what each datagram needs, and
            // pages never written are never backed by memory.
            batch_.reset(new (std::nothrow) std::uint8_t[kBatch * kMaxDatagram]);
            if (!batch_)
                return;
        }
        mmsghdr msgs[kBatch];
        iovec iov[kBatch];
        sockaddr_storage from[kBatch];
        std::size_t taken = 0;
        while (taken < kMaxPerTurn) {
            for (std::size_t i = 0; i < kBatch; ++i) {
                iov[i].iov_base = batch_.get() + i * kMaxDatagram;
                iov[i].iov_len = kMaxDatagram;
                std::memset(&msgs[i], 0, sizeof(msgs[i]));
                msgs[i].msg_hdr.msg_name = &from[i];
                msgs[i].msg_hdr.msg_namelen = sizeof(from[i]);
                msgs[i].msg_hdr.msg_iov = &iov[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
            }
            const int got = ::recvmmsg(fd, msgs, kBatch, MSG_DONTWAIT, nullptr);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return; // nothing waiting; an error surfaces in the next receive
            for (int i = 0; i < got; ++i) {
                udp::endpoint sender;
                const std::size_t nameLength = msgs[i].msg_hdr.msg_namelen;
                if (nameLength == 0 || nameLength > sender.capacity())
                    continue;
                std::memcpy(sender.data(), &from[i], nameLength);
                sender.resize(nameLength);
                if (!Deliver(gen, static_cast<const std::uint8_t *>(iov[i].iov_base), msgs[i].msg_len, sender))
                    return;
            }
            taken += static_cast<std::size_t>(got);
            if (static_cast<std::size_t>(got) < kBatch)
                return;
        }
    }

    // A non-blocking send of one datagram (mu_ held, socket open); true when
    // the kernel took all of it.
    bool SendAtOnceLocked(const std::uint8_t *bytes, std::size_t size, const udp::endpoint &to)
    {
        for (;;) {
            const ssize_t n = ::sendto(socket_->native_handle(), bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL, to.data(),
                                       static_cast<socklen_t>(to.size()));
            if (n < 0 && errno == EINTR)
                continue;
            return n >= 0 && static_cast<std::size_t>(n) == size;
        }
    }

    // OnSend of the datagrams the kernel took at once (strand): those sent
    // from other threads, then those sent inside the callback that just
    // returned. A socket being closed still reports them, before OnClose.
    void FlushSent(bool closing = false)
    {
        if (written_.empty() && !sentWaiting_.load(std::memory_order_acquire))
            return;
        for (;;) {
            std::vector<IBuffer *> done;
            CVUdpSocketIO *owner = nullptr;
            {
                std::lock_guard lk(mu_);
                sentPosted_ = false;
                sentWaiting_.store(false, std::memory_order_release);
                done.swap(sentAtOnce_);
                done.insert(done.end(), written_.begin(), written_.end());
                written_.clear();
                owner = ((state_ == State::Open || closing) && holdTaken_) ? owner_ : nullptr;
            }
            if (done.empty())
                return;
            for (IBuffer *buffer : done) {
                if (owner) {
                    try {
                        owner->OnSend(0, buffer);
                    } catch (...) {
                        Log(VAsyncLogLevel::Error, "OnSend threw (udp)");
                    }
                }
                buffer->Release();
            }
        }
    }

    void StartWrite()
    {
        std::lock_guard lk(mu_);
        if (state_ != State::Open || queue_.empty()) {
            writing_ = false;
            return;
        }
        IBuffer *head = queue_.front().buffer;
        socket_->async_send_to(
            asio::buffer(head->GetBuffer(), queue_.front().size), queue_.front().to,
            asio::bind_executor(strand_, [self = shared_from_this(), head](const boost::system::error_code &ec,
                                                                           std::size_t) { self->OnSent(ec, head); }));
    }

    void OnSent(const boost::system::error_code &ec, IBuffer *head)
    {
        CVUdpSocketIO *owner = nullptr;
        bool more = false;
        {
            std::lock_guard lk(mu_);
            if (!queue_.empty() && queue_.front().buffer == head) {
                queuedBytes_ -= queue_.front().size;
                queue_.pop_front();
            }
            const bool open = state_ == State::Open;
            more = open && !queue_.empty();
            if (!more)
                writing_ = false;
            if (queue_.empty())
                fullLogged_ = false;
            owner = (open && holdTaken_ && sendNotifications_) ? owner_ : nullptr;
        }
        if (ec && ec != asio::error::operation_aborted)
            LogError("udp send", "", ec.value(), ec.message()); // a datagram is lost, the socket goes on
        FlushSent(); // datagrams the kernel took at once went out before this head
        if (owner && ec != asio::error::operation_aborted) {
            try {
                owner->OnSend(ec.value(), head);
            } catch (...) {
                Log(VAsyncLogLevel::Error, "OnSend threw (udp)");
            }
        }
        head->Release();
        if (more)
            StartWrite();
    }

    void FinalClose(std::uint64_t gen)
    {
        {
            std::lock_guard lk(mu_);
            if (gen != gen_ || state_ == State::Closed)
                return;
        }
        // Datagrams that went out get their OnSend before the OnClose.
        FlushSent(true);
        CVUdpSocketIO *owner = nullptr;
        std::deque<Queued> dropped;
        {
            std::lock_guard lk(mu_);
            if (gen != gen_ || state_ == State::Closed)
                return;
            state_ = State::Closed;
            SyncLocked();
            boost::system::error_code ignored;
            socket_->close(ignored);
            if (writing_ && !queue_.empty()) {
                dropped.assign(queue_.begin() + 1, queue_.end());
                queue_.erase(queue_.begin() + 1, queue_.end());
            } else {
                dropped.swap(queue_);
            }
            for (auto &q : dropped)
                queuedBytes_ -= q.size;
            owner = holdTaken_ ? owner_ : nullptr;
            holdTaken_ = false; // given back below, after OnClose (which may reopen)
            SyncLocked();
        }
        for (auto &q : dropped)
            q.buffer->Release();
        if (owner) {
            try {
                owner->OnClose();
            } catch (...) {
                Log(VAsyncLogLevel::Error, "OnClose threw (udp)");
            }
            FlushSent(); // sent by an OnClose that opened the socket again
            owner->Release();
        }
    }

    static constexpr std::size_t kMaxDatagram = 65536;
    // Datagrams taken from the kernel per recvmmsg, and at most per turn.
    static constexpr std::size_t kBatch = 16;
    static constexpr std::size_t kMaxPerTurn = 64;

    CVUdpSocketIO *owner_;
    std::shared_ptr<Runtime> rt_;
    asio::strand<asio::io_context::executor_type> strand_;

    mutable std::mutex mu_;
    State state_ = State::Closed;
    std::uint64_t gen_ = 0;
    bool holdTaken_ = false;
    int localPort_ = 0;
    int receiveBufferBytes_ = 0;
    std::shared_ptr<std::vector<std::uint8_t>> rxBlock_;
    std::shared_ptr<udp::endpoint> rxFrom_;
    std::uint64_t rxGen_ = 0;
    std::optional<udp::socket> socket_;
    std::optional<udp::endpoint> target_;
    mutable std::mutex senderMu_; // guards lastSender_ (a leaf)
    std::optional<udp::endpoint> lastSender_;
    // Mirrors for the receive path, written under mu_: the generation of the
    // open opening (0 when not open) and the owner while the hold is taken.
    std::atomic<std::uint64_t> openGen_{0};
    std::atomic<CVUdpSocketIO *> callbackOwner_{nullptr};
    std::atomic<bool> sentWaiting_{false}; // sentAtOnce_ is not empty
    std::deque<Queued> queue_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool fullLogged_ = false;
    bool sendNotifications_ = true;
    // Sent at once from another thread, waiting for OnSend (one post while any wait).
    std::vector<IBuffer *> sentAtOnce_;
    bool sentPosted_ = false;
    // Sent at once on the strand, waiting for the current callback to return.
    std::vector<IBuffer *> written_;
    std::size_t maxBuffers_ = 4096;
    std::size_t maxBytes_ = std::size_t(16) << 20;
    // Strand only: the receive batch (kBatch blocks, made on first use) and
    // a presented buffer that can be used again.
    std::unique_ptr<std::uint8_t[]> batch_;
    RecvBuffer *spare_ = nullptr;
};

} // namespace vasync::detail

using vasync::detail::UdpCore;

CVUdpSocketIO::CVUdpSocketIO() : core_(UdpCore::Make(this, vasync::detail::Runtime::Shared())) {}

CVUdpSocketIO::CVUdpSocketIO(CVIoRuntime *runtime)
    : core_(UdpCore::Make(this, vasync::detail::Runtime::Of(runtime)))
{}

CVUdpSocketIO::~CVUdpSocketIO() { core_->OwnerGone(); }

long CVUdpSocketIO::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

long CVUdpSocketIO::Release()
{
    long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

void CVUdpSocketIO::OnConnect(int, int) {}
int CVUdpSocketIO::OnReceive(IBuffer *buffer) { return buffer ? static_cast<int>(buffer->GetBufferSize()) : 0; }
void CVUdpSocketIO::OnSend(int, IBuffer *) {}
void CVUdpSocketIO::OnClose() {}
void CVUdpSocketIO::OnAccept(const char *, int, IAsyncIO **session)
{
    if (session)
        *session = nullptr;
}

void CVUdpSocketIO::SetLocalPort(int port) { core_->SetLocalPort(port); }

void CVUdpSocketIO::SetReceiveBufferBytes(int bytes) { core_->SetReceiveBufferBytes(bytes); }

void CVUdpSocketIO::SetSendNotifications(bool on) { core_->SetSendNotifications(on); }

int CVUdpSocketIO::GetReceiveBufferBytes() const { return core_->ReceiveBufferBytes(); }

VResult CVUdpSocketIO::SetServerInfo(const char *host, int port, bool broadcast)
{
    return core_->SetServerInfo(nullptr, host, port, broadcast);
}

VResult CVUdpSocketIO::SetServerInfo(const char *localIp, const char *host, int port, bool broadcast)
{
    return core_->SetServerInfo(localIp, host, port, broadcast);
}

VResult CVUdpSocketIO::SendTo(IBuffer *buffer) { return core_->SendTo(buffer, nullptr, 0); }

VResult CVUdpSocketIO::SendTo(IBuffer *buffer, const char *host, int port)
{
    if (!host)
        return VAsyncError(VASYNC_INVALID_ARGUMENT);
    return core_->SendTo(buffer, host, port);
}

VResult CVUdpSocketIO::Close() { return core_->Close(); }

bool CVUdpSocketIO::IsOpen() const { return core_->IsOpen(); }

int CVUdpSocketIO::GetLocalPort() const { return core_->LocalPort(); }

bool CVUdpSocketIO::GetLastSender(std::string &ip, int &port) const { return core_->LastSender(ip, port); }
