// Blocking IPv4 sockets with bounded waits, for the few callers that talk to
// a device in strict request/answer turns on their own thread (the LED
// sending-box client, its broadcast search and the device simulators).
//
// Every wait has a limit in milliseconds; nothing here blocks for ever. The
// objects own their descriptor (closed by the destructor) and are not shared
// between threads: the caller serialises its use. A socket belongs to the
// network namespace of the thread that opens it.
#pragma once

#include <platform/export.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vasync {

// A connected TCP stream.
class PLEXA_API BlockingTcpSocket {
public:
    BlockingTcpSocket();
    ~BlockingTcpSocket();
    BlockingTcpSocket(BlockingTcpSocket &&other) noexcept;
    BlockingTcpSocket &operator=(BlockingTcpSocket &&other) noexcept;
    BlockingTcpSocket(const BlockingTcpSocket &) = delete;
    BlockingTcpSocket &operator=(const BlockingTcpSocket &) = delete;

    // Closes what was open, then connects to a dotted IPv4 address, waiting
    // at most timeoutMs for the connection. False on a bad address, a refusal
    // or the time-out (LastError tells which).
    bool Connect(const std::string &dottedIp, std::uint16_t port, int timeoutMs);
    // As above, from the local address localIp (a peer that must be seen
    // coming from one address of several; empty: the system chooses).
    bool Connect(const std::string &dottedIp, std::uint16_t port, int timeoutMs, const std::string &localIp);
    bool IsOpen() const { return fd_ >= 0; }
    // Sends every byte, looping over partial sends; false on an error.
    bool SendAll(const void *data, std::size_t size);
    // True when the socket can take data within timeoutMs.
    bool WaitWritable(int timeoutMs);
    // Receives exactly `size` bytes, each wait for data limited to
    // timeoutMs. Returns the count received; `failed` is set on a socket
    // error, a closed connection or a wait that ran out.
    std::size_t ReceiveExact(void *data, std::size_t size, int timeoutMs, bool &failed);
    // Shuts both directions down and closes.
    void ShutdownClose();
    // The descriptor (-1 when closed), for log lines.
    int Handle() const { return fd_; }
    // errno of the last failed call (ETIMEDOUT for a wait that ran out).
    int LastError() const { return lastError_; }
    std::string PeerIp() const;

private:
    friend class BlockingTcpListener;
    int fd_ = -1;
    int lastError_ = 0;
};

// A TCP listener handing out blocking streams.
class PLEXA_API BlockingTcpListener {
public:
    BlockingTcpListener();
    ~BlockingTcpListener();
    BlockingTcpListener(const BlockingTcpListener &) = delete;
    BlockingTcpListener &operator=(const BlockingTcpListener &) = delete;

    // Listens on ip:port (empty ip = every address; port 0 = any), with
    // SO_REUSEADDR. False with LastError on failure.
    bool Listen(const std::string &ip, std::uint16_t port);
    // Waits at most timeoutMs for a connection; false on time-out or error.
    bool Accept(BlockingTcpSocket &out, int timeoutMs);
    std::uint16_t LocalPort() const;
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int LastError() const { return lastError_; }

private:
    int fd_ = -1;
    int lastError_ = 0;
};

// A UDP socket for broadcasts and their answers.
class PLEXA_API BlockingUdpSocket {
public:
    BlockingUdpSocket();
    ~BlockingUdpSocket();
    BlockingUdpSocket(const BlockingUdpSocket &) = delete;
    BlockingUdpSocket &operator=(const BlockingUdpSocket &) = delete;

    // Creates the socket (closing one that was open).
    bool Open();
    // Binds to ip:port (empty ip = every address). reuseAddress sets
    // SO_REUSEADDR, which lets several sockets of one host share a port.
    bool Bind(const std::string &ip, std::uint16_t port, bool reuseAddress = false);
    bool SetBroadcast(bool on);
    // Sends one datagram to a dotted IPv4 address (255.255.255.255 allowed
    // with SetBroadcast); false on an error.
    bool SendTo(const std::string &dottedIp, std::uint16_t port, const void *data, std::size_t size);
    // Waits at most timeoutMs for one datagram and copies up to `capacity`
    // bytes of it. Returns its length (0 for an empty datagram), -1 when
    // nothing came or on an error. The sender is written when asked for.
    long ReceiveFrom(void *data, std::size_t capacity, int timeoutMs, std::string *fromIp = nullptr,
                     std::uint16_t *fromPort = nullptr);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    std::uint16_t LocalPort() const;
    int Handle() const { return fd_; }
    int LastError() const { return lastError_; }

private:
    int fd_ = -1;
    int lastError_ = 0;
};

// Whether a TCP socket could be bound to 0.0.0.0:port right now (the socket
// is closed again at once). True also when no socket could be made at all,
// so a probe that cannot run never blocks its caller.
PLEXA_API bool TcpPortBindable(std::uint16_t port);

} // namespace vasync
