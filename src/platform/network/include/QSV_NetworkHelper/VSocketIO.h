// CVSocketIO: a TCP socket object with asynchronous callbacks (client
// connection, accepted session or listener).
//
// The program derives from it and overrides the IAsyncSocket callbacks. The
// object is reference counted: it is created with one reference for its
// creator; while it is connecting, connected or listening the library holds
// one more, given back after the last callback. Every call may be made from
// any thread, also from inside a callback and while holding the caller's own
// locks: no call waits for a callback, and no callback runs inside a call.
//
// Sends go through a bounded queue per socket; only the head is being
// written. A full queue refuses the buffer with VASYNC_QUEUE_FULL. A Send
// made inside a callback of the same socket while nothing is queued is
// written at once (no hand-off to another thread); its OnSend follows after
// that callback has returned.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_NetworkHelper/VIoRuntime.h>

#include <memory>
#include <optional>
#include <string>

namespace vasync::detail {
class SocketCore;
struct SocketAccess;
} // namespace vasync::detail

class PLEXA_API CVSocketIO : public IAsyncSocket {
public:
    CVSocketIO();
    // A socket served by the threads of `runtime` (null: the shared runtime).
    explicit CVSocketIO(CVIoRuntime *runtime);
    CVSocketIO(const CVSocketIO &) = delete;
    CVSocketIO &operator=(const CVSocketIO &) = delete;

    long AddRef() override;
    long Release() override;

    // Default callbacks: do nothing; OnReceive consumes everything;
    // OnAccept refuses the connection.
    void OnConnect(int error, int detail) override;
    int OnReceive(IBuffer *buffer) override;
    void OnSend(int error, IBuffer *buffer) override;
    void OnClose() override;
    void OnAccept(const char *ip, int port, IAsyncIO **session) override;

    // Starts connecting to host:port (dotted address or name). Low 0 means
    // started; the outcome arrives in OnConnect. A socket object connects once.
    VResult Connect(const char *host, int port);

    // Opens a listener on ip:port (null or "" = every address; port 0 = a
    // port the system picks, written to *actualPort). reuseAddress sets
    // SO_REUSEADDR. Errors are returned at once (module kVAsyncOsModule).
    VResult Listen(int port, const char *ip, bool reuseAddress);
    VResult Listen(int *actualPort, int port, const char *ip, bool reuseAddress);

    // Queues a buffer; the library takes its own reference until written.
    VResult Send(IBuffer *buffer);
    // As Send, refused (VASYNC_QUEUE_FULL) when bound > 0 and bound buffers
    // or more are already queued.
    VResult Send(IBuffer *buffer, unsigned bound);
    // Queues all buffers or none.
    VResult Send(IBuffer **buffers, unsigned count, unsigned bound);
    // As Send(buffers, count, bound), with no OnSend for these buffers: for
    // bytes whose departure nobody waits for. Written at once from another
    // thread, such a send wakes no thread of this socket.
    VResult SendWithoutNotice(IBuffer **buffers, unsigned count, unsigned bound);
    // Sends `length` bytes (> 0) of the caller's, with no OnSend. When
    // nothing is queued or being written, what the system takes at once is
    // written straight from the caller's bytes and nothing is copied; only
    // what it does not take is copied into buffers of at most chunkBytes (0:
    // one buffer) and queued, as SendWithoutNotice queues them. The bytes
    // are the caller's again when the call returns. Refused as
    // SendWithoutNotice(buffers, count, 0) is; out of memory after a part
    // was written closes the socket (the rest of the message is lost).
    VResult SendBytesWithoutNotice(const std::uint8_t *bytes, std::size_t length, std::size_t chunkBytes = 0);
    // Queues only when nothing is queued or being written (else VASYNC_BUSY):
    // keep-alive packets and frames that a slow peer may miss.
    VResult TrySend(IBuffer *buffer);

    // Closes the socket; queued buffers are dropped. OnClose (or, while
    // connecting, OnConnect with ECANCELED) follows on a library thread.
    VResult Close();
    // Flush, then close: the buffers queued so far are written first (their
    // OnSend calls follow as usual), then the socket closes as Close does.
    // Sends made after this call are refused (VASYNC_NOT_CONNECTED). A write
    // that fails closes at once, as always.
    VResult CloseAfterSend();

    // SO_KEEPALIVE with TCP_KEEPIDLE / TCP_KEEPINTVL (milliseconds, rounded up
    // to whole seconds). Applied now when open, else when the connection opens.
    bool SetKeepAlive(bool on, int idleMs, int intervalMs);
    // As above, with TCP_KEEPCNT (probeCount > 0) and TCP_USER_TIMEOUT
    // (userTimeoutMs > 0: unacknowledged data or probes for that long close
    // the connection). Turning keep-alive off resets a user time-out set here.
    bool SetKeepAlive(bool on, int idleMs, int intervalMs, int probeCount, int userTimeoutMs);

    // False when the socket is not open, or when no byte has arrived for
    // limitMs milliseconds (counted from the opening for a silent peer).
    bool TestAlive(int limitMs);

    // Limits of the send queue (defaults 4096 buffers, 64 MiB). A single
    // buffer larger than maxBytes is accepted when the queue is empty.
    // With behindHead, maxBytes counts only what waits behind the buffer
    // being written: a peer that reads gets an answer of any size while
    // smaller ones queue behind it, and one that reads nothing holds that
    // answer and maxBytes more.
    void SetSendQueueLimit(std::size_t maxBuffers, std::size_t maxBytes, bool behindHead = false);
    // Most bytes kept unconsumed before the connection is closed as unusable
    // (default 256 MiB).
    void SetReceiveLimit(std::size_t maxPendingBytes);
    // Largest receive block kept once everything in it was consumed (default
    // 1 MiB; a larger one is given back). A connection whose large messages
    // come one after another keeps its block instead of growing a new one,
    // page by page, for each.
    void SetReceiveBlockKept(std::size_t bytes);
    // For an owner that reports its own failed connects (a client retrying
    // on a timer): a failed resolve or connect is then a debug line, not an
    // error line per attempt. Off by default.
    void SetConnectFailuresQuiet(bool quiet);

    bool IsOpen() const;
    // True once the peer has sent `atLeast` bytes (at least one): read, or
    // waiting in the system's receive queue (a connection presenting its
    // credential right now, before its first read has run).
    bool PeerHasSent(std::size_t atLeast = 1) const;
    // Bytes handed to Send and not yet taken by the system (the buffer
    // being written counted whole).
    std::size_t QueuedSendBytes() const;
    // The bytes the peer has taken so far (acknowledged into its receive
    // buffer, as the system counts them): its reading shows as it reads,
    // however large the buffer being written or the system's own send
    // buffer. Empty where the system keeps no such count.
    std::optional<std::uint64_t> PeerTakenBytes() const;
    std::string GetLocalHostIp() const;
    int GetLocalPort() const;
    std::string GetRemoteIp() const;
    int GetRemotePort() const;

protected:
    ~CVSocketIO() override;

private:
    friend struct vasync::detail::SocketAccess;

    std::atomic<long> refs_{1};
    std::shared_ptr<vasync::detail::SocketCore> core_;
};
