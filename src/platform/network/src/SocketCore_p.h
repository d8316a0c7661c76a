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
// while a callback or a buffer's Release runs.
#pragma once

#include "Buffers_p.h"
#include "Runtime_p.h"

#include <QSV_NetworkHelper/VSocketIO.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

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

    static std::shared_ptr<SocketCore> Make(CVSocketIO* owner);
    explicit SocketCore(CVSocketIO* owner);
    ~SocketCore() override;

    VResult Connect(const char* host, int port);
    VResult Listen(int* actualPort, int port, const char* ip, bool reuseAddress);
    VResult Enqueue(IBuffer** buffers, unsigned count, unsigned bound, bool onlyWhenIdle);
    VResult Close();
    bool SetKeepAlive(bool on, int idleMs, int intervalMs);
    bool TestAlive(int limitMs);
    void SetSendQueueLimit(std::size_t maxBuffers, std::size_t maxBytes);
    void SetReceiveLimit(std::size_t maxPendingBytes);
    bool IsOpen() const;
    std::string LocalIp() const;
    int LocalPort() const;
    std::string RemoteIp() const;
    int RemotePort() const;

    // The CVSocketIO is being destroyed.
    void OwnerGone();
    // Takes over a connection accepted by a listener; the reference on the
    // owner that OnAccept handed over becomes the hold. False when this
    // socket is already in use or the library is shutting down (the caller
    // then gives the reference back).
    bool Adopt(tcp::socket&& socket);

    void ShutdownClose() override { Close(); }

private:
    struct Queued {
        IBuffer* buffer;
        std::size_t size;
    };

    // Strand only.
    void StartResolve(std::string host, int port);
    void StartConnect(std::vector<tcp::endpoint> endpoints);
    void OnConnected(const boost::system::error_code& ec);
    void FailConnect(int error, int detail);
    void StartRead();
    void OnRead(const boost::system::error_code& ec, std::size_t n);
    void StartWrite();
    void OnWritten(const boost::system::error_code& ec, IBuffer* head);
    void StartAccept();
    void OnAccepted(const boost::system::error_code& ec, tcp::socket socket);
    void FinalClose();

    // Any thread.
    CVSocketIO* CallbackOwner();
    void NoteEndpointsLocked();
    bool ApplyKeepAliveLocked();
    std::string Where() const;

    CVSocketIO* owner_;
    Strand strand_;

    mutable std::mutex mu_;
    State state_ = State::Idle;
    State closingFrom_ = State::Idle;
    bool holdTaken_ = false;
    std::deque<Queued> queue_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool fullLogged_ = false;
    std::size_t maxBuffers_ = 4096;
    std::size_t maxBytes_ = std::size_t(64) << 20;
    std::size_t maxPending_ = std::size_t(256) << 20;
    int fd_ = -1;  // mirror of the native handle, for setsockopt from any thread
    bool keepAliveSet_ = false;
    bool keepAliveOn_ = false;
    int keepIdleMs_ = 0;
    int keepIntervalMs_ = 0;
    std::string target_;  // host:port being connected to, for log lines
    std::string localIp_, remoteIp_;
    int localPort_ = 0, remotePort_ = 0;
    std::atomic<std::int64_t> lastReceiveMs_{0};

    // Strand only.
    std::optional<tcp::socket> socket_;
    std::optional<tcp::acceptor> acceptor_;
    std::optional<tcp::resolver> resolver_;
    std::optional<asio::steady_timer> acceptRetry_;
    // Accept failures in a row: the pause doubles up to kMaxAcceptPauseMs and
    // only the first failure of a run is logged, with a count at its end.
    int acceptPauseMs_ = 0;
    std::uint64_t acceptFailures_ = 0;
    RecvBuffer* pending_ = nullptr;
    bool readInFlight_ = false;
};

struct SocketAccess {
    static SocketCore* Core(CVSocketIO* socket) { return socket->core_.get(); }
};

}  // namespace vasync::detail
