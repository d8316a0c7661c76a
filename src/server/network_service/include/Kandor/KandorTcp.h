// The service's socket objects: connections and listeners on the network
// layer (QSV_NetworkHelper) with the service's own rules.
//
// - A receive asks for an exact number of bytes; several requests may be
//   queued and are served in order, each with one OnRecv once all its bytes
//   are there (CVExactReceiver).
// - A send is copied and cut into chunks of at most 4096 bytes, queued in
//   call order; for a send with a user value OnSend follows once, after the
//   last chunk has left (a send without one gets no notice, and is copied
//   only for what the kernel does not take at once).
// - OnClose comes exactly once, after every other callback of the object,
//   whoever closed the connection. A connection the peer ended or that
//   failed logs "the peer closed the connection ..." and "OnDisconnect ..." first.
//
// Callbacks of one object run one at a time on the runtime's threads.
#pragma once

#include <QSV_NetworkHelper/ExactReceiver.h>
#include <QSV_NetworkHelper/VSocketIO.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CVIoRuntime;

namespace kandor {

class TcpSocket;

class CKandorTcpObject {
public:
    static constexpr std::size_t kChunkBytes = 4096;
    // The most a thread keeps of the scratch block its packets and frames
    // are put together in before they are sent.
    static constexpr std::size_t kKeptScratchBytes = 64 * 1024;

    explicit CKandorTcpObject(CVIoRuntime *runtime);
    virtual ~CKandorTcpObject();
    CKandorTcpObject(const CKandorTcpObject &) = delete;
    CKandorTcpObject &operator=(const CKandorTcpObject &) = delete;

    // Takes over an accepted connection: the returned socket goes to the
    // listener's *session. Null when out of memory.
    IAsyncIO *Adopt(const char *peerIp);
    // Connects to ip:port, waiting at most timeoutMs. False on refusal or
    // time-out; the object then never opened (no OnClose comes).
    bool Connect(const std::string &ip, int port, int timeoutMs);

    // Queues a receive of exactly `length` bytes (> 0).
    bool Recv(std::size_t length, void *user = nullptr);
    // From now on every receive hands over all the bytes that are there, in
    // one OnRecv (wanted == received, user null), instead of exact lengths.
    void ReceiveStream() { stream_.store(true); }
    // Copies and queues bytes; false when the connection is not open or the
    // queue refused them. OnSend(user) follows only when user is not null.
    // The caller keeps this object alive through the call (a callback of
    // its own, or the lock of the list it found the object in).
    bool Send(const std::uint8_t *bytes, std::size_t length, void *user = nullptr);
    // The hard close: true at once when already closed or never opened;
    // otherwise OnClose follows on a runtime thread.
    bool CloseTcpObject();
    // TCP keep-alive of the design (1000 ms idle, 50 ms interval, rounded to
    // whole seconds by the layer) unless `disabled`.
    bool SetKeepAlive(bool disabled);
    // Most bytes a peer may leave unconsumed (the longest packet plus a header).
    void SetReceiveLimit(std::size_t bytes);
    // Most bytes waiting to be sent (a full queue refuses a Send).
    void SetSendLimit(std::size_t bytes);
    // A closure that closes this connection's socket, holding a reference on
    // it (not on this object), so that it may run on any thread while the
    // object ends; empty when no socket was made.
    std::function<void()> SocketCloser();
    // A closure telling whether the peer has sent `atLeast` bytes yet, with
    // the same kind of reference; empty when no socket was made.
    std::function<bool()> PeerHasSentProbe(std::size_t atLeast);

    // Waits (bounded) until the layer has taken an accepted connection over,
    // so that a close cannot come before it.
    bool WaitAdopted(int timeoutMs);
    bool IsOpen() const { return open_.load(); }
    bool EverOpened() const { return everOpened_.load(); }
    // A number naming the connection in log lines (the design's socket).
    int SocketId() const { return id_; }
    const std::string &PeerIp() const { return peer_; }

protected:
    virtual void OnSend(void *user) { (void)user; }
    virtual void OnRecv(const std::uint8_t *buffer, std::size_t wanted, std::size_t received, void *user)
    {
        (void)buffer, (void)wanted, (void)received, (void)user;
    }
    // The last callback; the object may delete itself here.
    virtual void OnClose() = 0;
    // Each chunk written of a send with a user value (for tests of the chunking).
    virtual void OnChunkSent(std::size_t bytes) { (void)bytes; }

private:
    friend class TcpSocket;
    int HandleReceive(IBuffer *buffer);
    void HandleSent(IBuffer *buffer);
    void HandleClosed();
    void MarkOpen();
    TcpSocket *MakeSocket();

    CVIoRuntime *runtime_;
    const int id_;
    std::string peer_;
    std::atomic<bool> open_{false};
    std::atomic<bool> everOpened_{false};
    std::atomic<bool> closedByUs_{false};
    std::atomic<std::size_t> receiveLimit_{64u * 1024 * 1024 + 64 * 1024};
    std::atomic<std::size_t> sendLimit_{0}; // 0: the layer's default
    std::atomic<bool> stream_{false};
    CVExactReceiver reader_;
    mutable std::mutex mu_;
    TcpSocket *socket_ = nullptr; // one reference
    // socket_ for Send, read without mu_ (set before the object opens).
    std::atomic<TcpSocket *> sender_{nullptr};
};

// A listening socket that makes one connection object per accepted peer.
// The factory returns the session socket (CKandorTcpObject::Adopt) or null
// to refuse.
class CAcceptConnect {
public:
    using Factory = std::function<IAsyncIO *(const char *ip, int port)>;
    CAcceptConnect(CVIoRuntime *runtime, int port, Factory factory);
    ~CAcceptConnect();
    CAcceptConnect(const CAcceptConnect &) = delete;
    CAcceptConnect &operator=(const CAcceptConnect &) = delete;

    // Opens the listener on 0.0.0.0:port; false (logged) on failure.
    bool Listen();
    // Closes it; "stopped listening on port <port>" is logged when it has closed.
    void Close();
    // Waits (bounded) until the close has been logged.
    bool WaitClosed(int timeoutMs);
    int Port() const { return port_; }

private:
    class Socket;
    Socket *socket_ = nullptr;
    int port_;
};

} // namespace kandor
