// Blocking IPv4 sockets with bounded waits (see BlockingSocket.h).
#include <QSV_NetworkHelper/BlockingSocket.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace vasync {

namespace blocking_detail {

// An empty ip means every local address (INADDR_ANY), which suits binding. Callers that need a
// real peer, such as Connect and SendTo, must refuse an empty string themselves before coming
// here. Names are not resolved: inet_pton answers 1 only for dotted IPv4 text, and other text
// gives false.
bool ToAddress(const std::string &ip, std::uint16_t port, sockaddr_in &out)
{
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (ip.empty()) {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return ::inet_pton(AF_INET, ip.c_str(), &out.sin_addr) == 1;
}

// poll() on one descriptor, restarted after signals with the time left.
int PollOne(int fd, short events, int timeoutMs)
{
    // The deadline is fixed once on the steady clock, so interruptions cannot stretch the wait and
    // changes of the wall clock do not matter. With 3000 ms and a signal after 1200 ms, the next
    // poll gets about 1800. A negative timeout counts as 0, a single look without waiting, not
    // poll's endless wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        pollfd p{fd, events, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        const int rc = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return rc;
        // The result is the event mask, not poll's count: 0 is a timeout, negative a failure with
        // errno set. POLLERR and POLLHUP are reported even when not asked for, so a positive
        // result alone does not prove that the requested event happened.
        return p.revents;
    }
}

// Asks the system instead of remembering the requested port, so a socket bound to port 0 reports
// the port it was really given. 0 stands for a closed descriptor or a failed query.
std::uint16_t LocalPortOf(int fd)
{
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// Resets the caller's descriptor to -1, so closing twice is harmless and a number the system has
// since reused is never closed by mistake.
void CloseFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace blocking_detail

using namespace blocking_detail;

// ---------------------------------------------------------------- TCP stream

BlockingTcpSocket::BlockingTcpSocket() = default;
BlockingTcpSocket::~BlockingTcpSocket() { ShutdownClose(); }

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
BlockingTcpSocket::BlockingTcpSocket(BlockingTcpSocket &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lastError_(other.lastError_)
{}

BlockingTcpSocket &BlockingTcpSocket::operator=(BlockingTcpSocket &&other) noexcept
{
    // Without this test a self-assignment would shut down the very connection it is meant to keep.
    if (this != &other) {
        ShutdownClose();
        fd_ = std::exchange(other.fd_, -1);
        lastError_ = other.lastError_;
    }
    return *this;
}

bool BlockingTcpSocket::Connect(const std::string &dottedIp, std::uint16_t port, int timeoutMs)
{
    return Connect(dottedIp, port, timeoutMs, std::string());
}

// An earlier connection is ended first, even if the arguments then prove invalid. On failure the
// object is left closed with the reason in lastError_. A non-empty localIp picks the local
// address; its port 0 leaves the port to the system.
bool BlockingTcpSocket::Connect(const std::string &dottedIp, std::uint16_t port, int timeoutMs,
                                const std::string &localIp)
{
    ShutdownClose();
    sockaddr_in to{};
    sockaddr_in from{};
    if (dottedIp.empty() || !ToAddress(dottedIp, port, to) || (!localIp.empty() && !ToAddress(localIp, 0, from))) {
        lastError_ = EINVAL;
        return false;
    }
    // Non-blocking only for the connect, so that the wait for its outcome can be limited by
    // timeoutMs.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        lastError_ = errno;
        return false;
    }
    if (!localIp.empty() && ::bind(fd_, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
        // errno is saved before CloseFd, because close may overwrite it.
        lastError_ = errno;
        CloseFd(fd_);
        return false;
    }
    int rc = ::connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to);
    if (rc != 0 && errno != EINPROGRESS) {
        lastError_ = errno;
        CloseFd(fd_);
        return false;
    }
    if (rc != 0) {
        const int ev = PollOne(fd_, POLLOUT, timeoutMs);
        // A writable socket only means that the attempt has finished. Whether it succeeded is read
        // from SO_ERROR, where 0 means connected and a refused connection shows ECONNREFUSED.
        int err = 0;
        socklen_t len = sizeof err;
        if (ev <= 0)
            err = ETIMEDOUT;
        else if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        if (err != 0) {
            lastError_ = err;
            CloseFd(fd_);
            return false;
        }
    }
    // Back to blocking mode: SendAll relies on send waiting for room instead of failing with
    // EAGAIN.
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    lastError_ = 0;
    return true;
}

// Has no time limit of its own: a peer that stops reading can hold it, and WaitWritable lets a
// caller check for room first. After false, part of the data may already have been sent, so
// repeating the whole message on the same stream would corrupt it.
bool BlockingTcpSocket::SendAll(const void *data, std::size_t size)
{
    if (fd_ < 0) {
        lastError_ = ENOTCONN;
        return false;
    }
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            lastError_ = n < 0 ? errno : EPIPE;
            return false;
        }
        // send may take only a part: of 10000 bytes with 4096 taken, the next round sends the
        // remaining 5904 from the advanced pointer.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool BlockingTcpSocket::WaitWritable(int timeoutMs)
{
    if (fd_ < 0)
        return false;
    const int ev = PollOne(fd_, POLLOUT, timeoutMs);
    // Tests the bit itself, since an error or hang-up also gives a positive mask.
    return ev > 0 && (ev & POLLOUT);
}

// The count returned is valid even when failed is set: those bytes are in data and gone from the
// stream. timeoutMs limits each wait for more bytes, not the whole call, so a message arriving in
// pieces may take longer in total.
std::size_t BlockingTcpSocket::ReceiveExact(void *data, std::size_t size, int timeoutMs, bool &failed)
{
    failed = false;
    std::size_t got = 0;
    auto *p = static_cast<char *>(data);
    while (got < size) {
        if (fd_ < 0) {
            lastError_ = ENOTCONN;
            failed = true;
            break;
        }
        const int ev = PollOne(fd_, POLLIN, timeoutMs);
        if (ev == 0) {
            lastError_ = ETIMEDOUT;
            failed = true;
            break;
        }
        if (ev < 0) {
            lastError_ = errno;
            failed = true;
            break;
        }
        const ssize_t n = ::recv(fd_, p + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // size - got is above 0 here, so a recv of 0 means the peer ended the stream before the
        // full size; it is reported as ECONNRESET.
        if (n <= 0) {
            lastError_ = n < 0 ? errno : ECONNRESET;
            failed = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void BlockingTcpSocket::ShutdownClose()
{
    // shutdown acts on the connection itself, so it ends even if another descriptor still refers
    // to it; close alone only drops this one.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
    CloseFd(fd_);
}

std::string BlockingTcpSocket::PeerIp() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

// ---------------------------------------------------------------- TCP listener

BlockingTcpListener::BlockingTcpListener() = default;
BlockingTcpListener::~BlockingTcpListener() { Close(); }

bool BlockingTcpListener::Listen(const std::string &ip, std::uint16_t port)
{
    Close();
    sockaddr_in at{};
    if (!ToAddress(ip, port, at)) {
        lastError_ = EINVAL;
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        lastError_ = errno;
        return false;
    }
    // Must precede bind to have effect. It lets a restarted listener take its port again while old
    // connections linger in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || ::listen(fd_, 16) != 0) {
        lastError_ = errno;
        CloseFd(fd_);
        return false;
    }
    return true;
}

bool BlockingTcpListener::Accept(BlockingTcpSocket &out, int timeoutMs)
{
    if (fd_ < 0)
        return false;
    const int ev = PollOne(fd_, POLLIN, timeoutMs);
    if (ev <= 0) {
        lastError_ = ev == 0 ? ETIMEDOUT : errno;
        return false;
    }
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    // Reached only once a new connection is in hand, so a timeout or failed accept leaves the
    // connection already in out untouched.
    out.ShutdownClose();
    out.fd_ = fd;
    return true;
}

std::uint16_t BlockingTcpListener::LocalPort() const { return LocalPortOf(fd_); }

void BlockingTcpListener::Close() { CloseFd(fd_); }

// ---------------------------------------------------------------- UDP

BlockingUdpSocket::BlockingUdpSocket() = default;
BlockingUdpSocket::~BlockingUdpSocket() { Close(); }

bool BlockingUdpSocket::Open()
{
    Close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd_ < 0)
        lastError_ = errno;
    return fd_ >= 0;
}

// Needs Open first. Unlike Listen, a failure keeps the socket open, so another address or port can
// be tried.
bool BlockingUdpSocket::Bind(const std::string &ip, std::uint16_t port, bool reuseAddress)
{
    sockaddr_in at{};
    if (fd_ < 0 || !ToAddress(ip, port, at)) {
        lastError_ = fd_ < 0 ? EBADF : EINVAL;
        return false;
    }
    if (reuseAddress) {
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool BlockingUdpSocket::SetBroadcast(bool on)
{
    const int value = on ? 1 : 0;
    if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) {
        lastError_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool BlockingUdpSocket::SendTo(const std::string &dottedIp, std::uint16_t port, const void *data, std::size_t size)
{
    sockaddr_in to{};
    // An empty address is refused here because ToAddress would turn it into INADDR_ANY, which is
    // no target.
    if (fd_ < 0 || dottedIp.empty() || !ToAddress(dottedIp, port, to)) {
        lastError_ = fd_ < 0 ? EBADF : EINVAL;
        return false;
    }
    for (;;) {
        const ssize_t n = ::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&to), sizeof to);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            lastError_ = errno;
            return false;
        }
        return true;
    }
}

// Answers the number of bytes stored, or -1 with lastError_ set. 0 is a valid empty datagram, not
// an end. A 700-byte datagram read with capacity 512 gives 512, and the rest is lost. fromIp and
// fromPort may be null.
long BlockingUdpSocket::ReceiveFrom(void *data, std::size_t capacity, int timeoutMs, std::string *fromIp,
                                    std::uint16_t *fromPort)
{
    if (fd_ < 0) {
        lastError_ = EBADF;
        return -1;
    }
    const int ev = PollOne(fd_, POLLIN, timeoutMs);
    if (ev <= 0) {
        lastError_ = ev == 0 ? ETIMEDOUT : errno;
        return -1;
    }
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n;
    do {
        // MSG_DONTWAIT keeps the time limit: Linux can report a datagram as readable and then drop
        // it for a bad checksum, and a blocking read would wait for the next one.
        n = ::recvfrom(fd_, data, capacity, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr *>(&from), &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        lastError_ = errno;
        return -1;
    }
    if (fromIp) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *fromIp = text;
    }
    if (fromPort)
        *fromPort = ntohs(from.sin_port);
    // MSG_TRUNC reports the whole datagram's length; only `capacity` bytes were copied.
    return static_cast<long>(static_cast<std::size_t>(n) > capacity ? capacity : static_cast<std::size_t>(n));
}

void BlockingUdpSocket::Close() { CloseFd(fd_); }

std::uint16_t BlockingUdpSocket::LocalPort() const { return LocalPortOf(fd_); }

// ---------------------------------------------------------------- probe

bool TcpPortBindable(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    sockaddr_in at{};
    ToAddress({}, port, at);
    // Binds without SO_REUSEADDR, so this is stricter than Listen: a port with connections in
    // TIME_WAIT can fail here. The answer holds only for this moment, as the port is released
    // again at once.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0;
    CloseFd(fd);
    return ok;
}

} // namespace vasync
