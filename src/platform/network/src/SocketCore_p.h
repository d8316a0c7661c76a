// SocketCore: the inside of a CVSocketIO (TCP client, accepted session or
// listener).
//
// Ownership: the CVSocketIO holds the core in a shared_ptr; every pending
// handler holds it too, so a core outlives its last handler. The core points
// back at its CVSocketIO and, while connecting, open or listening, holds one
// reference on it (the "hold"), given back after the last callback; so the
// object a callback runs on is always alive.
//
// Threads and locks: all socket operations and all callbacks run on the
// core's strand. `mu_` guards the state, the send queue and the few values
// that public calls read or change from other threads; it is never held
// while a callback or a buffer's Release runs. The receive path reads the
// state through atomic mirrors and takes no lock.
//
// Sends: a Send made while nothing is queued or being written is written at
// once with a non-blocking write; what the kernel does not take goes to the
// asynchronous writer. On the strand (inside a callback of this socket) its
// OnSend follows when the callback has returned; from another thread the
// write is made under mu_ on the descriptor and the OnSend is posted to the
// strand, so a relay between two sockets waits for no other thread. A send
// that asks for no OnSend posts nothing at all: a relay then wakes no thread
// of the target socket only to report a write nobody waits for.
#pragma once

#include "Buffers_p.h"
#include "Runtime_p.h"

#include <QSV_NetworkHelper/VSocketIO.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vasync::detail {

using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;

class SocketCore final : public Closable, public std::enable_shared_from_this<SocketCore> {
public:
    enum class State { Idle, Connecting, Open, Listening, Closing, Closed };

    static std::shared_ptr<SocketCore> Make(CVSocketIO *owner, std::shared_ptr<Runtime> runtime);
    SocketCore(CVSocketIO *owner, std::shared_ptr<Runtime> runtime);
    ~SocketCore() override;

    VResult Connect(const char *host, int port);
    VResult Listen(int *actualPort, int port, const char *ip, bool reuseAddress);
    // notify false: no OnSend for these buffers (given back once written).
    VResult Enqueue(IBuffer **buffers, unsigned count, unsigned bound, bool onlyWhenIdle, bool notify = true);
    // Copies only what a write at once leaves (see CVSocketIO::SendBytesWithoutNotice).
    VResult EnqueueBytes(const std::uint8_t *bytes, std::size_t length, std::size_t chunkBytes);
    VResult Close();
    VResult CloseAfterSend();
    bool SetKeepAlive(bool on, int idleMs, int intervalMs, int probeCount, int userTimeoutMs);
    bool TestAlive(int limitMs);
    void SetSendQueueLimit(std::size_t maxBuffers, std::size_t maxBytes, bool behindHead);
    void SetReceiveLimit(std::size_t maxPendingBytes);
    void SetReceiveBlockKept(std::size_t bytes) { keepBlock_.store(bytes, std::memory_order_relaxed); }
    void SetConnectFailuresQuiet(bool quiet) { quietConnect_.store(quiet, std::memory_order_relaxed); }
    bool IsOpen() const;
    bool PeerHasSent(std::size_t atLeast) const;
    std::size_t QueuedSendBytes() const;
    std::optional<std::uint64_t> PeerTakenBytes() const;
    std::string LocalIp() const;
    int LocalPort() const;
    std::string RemoteIp() const;
    int RemotePort() const;

    // The CVSocketIO is being destroyed.
    void OwnerGone();
    // Takes over a connection accepted by a listener; the reference on the
    // owner that OnAccept handed over becomes the hold. False when this
    // socket is already in use or the library is shutting down (the caller
    // then gives the reference back). A socket its owner closed before the
    // hand-over is taken and closed at once (its OnClose follows, the peer
    // sees the end of the stream).
    bool Adopt(tcp::socket &&socket);

    void ShutdownClose() override { Close(); }

private:
    struct Queued {
        IBuffer *buffer;
        std::size_t size;
        bool notify; // OnSend follows once it is written
    };

    // Strand only.
    void StartResolve(std::string host, int port);
    void StartConnect(std::vector<tcp::endpoint> endpoints);
    void OnConnected(const boost::system::error_code &ec);
    void FailConnect(int error, int detail);
    void LogConnectFailure(const char *op, int value, const std::string &message);
    void StartRead();
    void OnRead(const boost::system::error_code &ec, std::size_t n);
    // The queue's head, or false (and no writer) when there is nothing to write.
    bool QueueHead(IBuffer *&head, std::size_t &size, bool &notify);
    // Takes a written head off the queue.
    void PopHeadLocked(IBuffer *head);
    void StartWrite();
    void WriteNow();
    // Starts the writer a caller's send found idle: at once inside this
    // socket's own callback, else on its strand.
    void StartWriter();
    // A non-blocking send on fd_ (mu_ held); the bytes the kernel took.
    std::size_t SendAtOnceLocked(const std::uint8_t *bytes, std::size_t size);
    // True (and said once in the log) when `buffers` more buffers of
    // `bytes` in all pass the queue's limits (mu_ held).
    bool QueueFullLocked(std::size_t buffers, std::size_t bytes, std::size_t bufferLimit);
    void FlushWritten();
    void OnWritten(const boost::system::error_code &ec, IBuffer *head, bool notify);
    void StartAccept();
    void OnAccepted(const boost::system::error_code &ec, tcp::socket socket);
    void FinalClose();

    // Any thread.
    CVSocketIO *CallbackOwner();
    // Copies state_ and the hold into the atomics the receive path reads
    // (call after every change of state_, holdTaken_ or owner_).
    void SyncLocked();
    void NoteEndpointsLocked();
    bool ApplyKeepAliveLocked();
    std::string Where() const;
    // The event loop this socket's strand runs on.
    asio::io_context &Loop() { return strand_.get_inner_executor().context(); }
    // True inside a callback of this socket: a handler on its strand, or the
    // receive completion that a serial loop runs without the strand.
    bool InOwnHandler() const;
    static asio::io_context &PickLoop(Runtime &runtime, bool &serial);

    CVSocketIO *owner_;
    std::shared_ptr<Runtime> rt_; // the runtime whose threads serve this socket
    // The loop has one thread (loop-per-thread runtime): nothing of this
    // socket can run at once with anything else of it, so the receive
    // completion runs where the loop calls it instead of being queued to the
    // strand again (a round through the loop's queue and one more poll of
    // the descriptors per received batch).
    bool serial_ = false;
    Strand strand_;

    mutable std::mutex mu_;
    State state_ = State::Idle;
    State closingFrom_ = State::Idle;
    bool holdTaken_ = false;
    // Closed while Idle: a hand-over that follows closes it as an open one.
    bool closedIdle_ = false;
    std::deque<Queued> queue_;
    std::size_t queuedBytes_ = 0;
    // maxBytes_ counts the bytes behind the queue's head only.
    bool boundBehindHead_ = false;
    bool writing_ = false;
    bool fullLogged_ = false;
    // CloseAfterSend found buffers queued: the writer closes once the queue
    // is empty, and nothing more is queued.
    bool closeWhenWritten_ = false;
    // Buffers written at once by a Send from another thread, waiting for
    // their OnSend on the strand (posted once while any wait).
    std::vector<IBuffer *> sentAtOnce_;
    bool sentPosted_ = false;
    // sentPosted_, readable without mu_: while it is false nothing waits in
    // sentAtOnce_ (a buffer put there posts a flush), so a flush with
    // nothing written skips the lock the senders of other threads hold.
    std::atomic<bool> sentWaiting_{false};
    std::size_t maxBuffers_ = 4096;
    std::size_t maxBytes_ = std::size_t(64) << 20;
    std::atomic<std::size_t> maxPending_{std::size_t(256) << 20};
    std::atomic<std::size_t> keepBlock_{RecvBuffer::kShrinkAbove};
    int fd_ = -1; // mirror of the native handle, for setsockopt from any thread
    bool keepAliveSet_ = false;
    std::atomic<bool> quietConnect_{false};
    bool keepAliveOn_ = false;
    int keepIdleMs_ = 0;
    int keepIntervalMs_ = 0;
    int keepProbes_ = 0;    // 0: the system's count
    int userTimeoutMs_ = 0; // 0: TCP_USER_TIMEOUT left as the system has it
    bool userTimeoutSet_ = false;
    std::string target_; // host:port being connected to, for log lines
    std::string localIp_, remoteIp_;
    int localPort_ = 0, remotePort_ = 0;
    std::atomic<std::int64_t> lastReceiveMs_{0};
    std::atomic<std::uint64_t> received_{0}; // bytes reads delivered
    // Mirrors of state_ == Open and of the callback owner, written under mu_
    // and read without it on the receive path.
    std::atomic<bool> open_{false};
    std::atomic<CVSocketIO *> callbackOwner_{nullptr};

    // Strand only.
    std::optional<tcp::socket> socket_;
    std::optional<tcp::acceptor> acceptor_;
    std::optional<tcp::resolver> resolver_;
    std::optional<asio::steady_timer> acceptRetry_;
    // Accept failures in a row: the pause doubles up to kMaxAcceptPauseMs and
    // only the first failure of a run is logged, with a count at its end.
    int acceptPauseMs_ = 0;
    std::uint64_t acceptFailures_ = 0;
    RecvBuffer *pending_ = nullptr;
    bool readInFlight_ = false;
    // The room the next read asks for: small while the peer sends little
    // (an idle connection holds only this), doubled after each read that
    // filled its room, up to the full read chunk.
    std::size_t readChunk_ = 0;
    std::size_t readRoom_ = 0; // the room of the read in flight
    // Bytes of the queue's head already written.
    std::size_t headSent_ = 0;
    // Buffers written at once by a Send made inside a callback; their OnSend
    // runs when that callback has returned.
    std::vector<IBuffer *> written_;
};

struct SocketAccess {
    static SocketCore *Core(CVSocketIO *socket) { return socket->core_.get(); }
};

} // namespace vasync::detail
