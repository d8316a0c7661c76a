// Free TCP and UDP ports for test servers that are started after their port
// is chosen, or restarted on it. The ports lie below the kernel's range for the
// source ports of outgoing connections: a port the kernel handed out for a
// bind to port 0 and then released may become any connection's source port
// before the server listens on it, and a connect to a closed port inside the
// range may be given that very port and connect to itself (both seen on
// loaded machines). Which port of the range is random, so programs running
// side by side rarely try the same one; each is checked by a bind on every
// address and then reserved for the life of the program that picked it, so
// that no program alongside picks it while its server is stopped and started
// again. Header-only, plain sockets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <utility>

namespace devtest {

namespace detail {
inline int BindAny(int type, int port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline int BindAnyTcp(int port) { return BindAny(SOCK_STREAM, port); }

// Reserves `port` against every other test program's pick: a local socket
// bound to an abstract name made of the port (it leaves no file behind and
// goes with the program), kept for the program's latest 256 picks. False when
// another program holds the name.
inline bool Reserve(int port)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true; // nothing to reserve with: the bind check alone
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const int n = std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "plexa-devtest-port-%d", port);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(n));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), length) != 0) {
        ::close(fd);
        return false;
    }
    // Never destroyed: a pick may still come from a thread at the program's end.
    static auto *lock = new std::mutex;
    static auto *held = new std::deque<int>;
    std::lock_guard<std::mutex> hold(*lock);
    held->push_back(fd);
    if (held->size() > 256) {
        ::close(held->front());
        held->pop_front();
    }
    return true;
}

inline int NextPortCandidate()
{
    static const std::pair<int, int> range = [] {
        int low = 32768;
        if (std::FILE *f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
            int a = 0, b = 0;
            if (std::fscanf(f, "%d %d", &a, &b) == 2 && a > 4096)
                low = a;
            std::fclose(f);
        }
        return std::pair<int, int>(std::max(2048, low - 16000), low - 2);
    }();
    static std::mutex lock;
    static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::lock_guard<std::mutex> hold(lock);
    return std::uniform_int_distribution<int>(range.first, range.second)(random);
}

// A port of the socket type free a moment ago, reserved; 0 when none was found.
inline int FreePort(int type)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = NextPortCandidate();
        const int fd = BindAny(type, port);
        if (fd >= 0) {
            ::close(fd);
            if (Reserve(port))
                return port;
        }
    }
    return 0;
}
} // namespace detail

// A port free a moment ago; 0 when none was found.
inline int FreeTcpPort() { return detail::FreePort(SOCK_STREAM); }

// A UDP port free a moment ago; 0 when none was found. A datagram socket
// bound to port 0 (a simulator's, a client's) gets its port from the same
// kernel range as connections' source ports, so the range below it serves
// here too.
inline int FreeUdpPort() { return detail::FreePort(SOCK_DGRAM); }

// A port p such that p and p + 1 were both free a moment ago; 0 when none.
inline int FreeTcpPortPair()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int p = detail::NextPortCandidate();
        const int a = detail::BindAnyTcp(p);
        if (a < 0)
            continue;
        const int b = detail::BindAnyTcp(p + 1);
        ::close(a);
        if (b >= 0) {
            ::close(b);
            if (detail::Reserve(p) && detail::Reserve(p + 1))
                return p;
        }
    }
    return 0;
}

// A port of the same range kept bound, never listening, for the holder's
// life: a connection to it is refused, as to a port nobody listens on, and
// no other program can open a server on it meanwhile. For a client that is
// to find no server there: a port only free a moment ago may be taken by a
// master of a test running alongside, and a client that keeps logging in
// there would count failed logins against that master's loopback address.
class HeldTcpPort {
public:
    HeldTcpPort()
    {
        for (int attempt = 0; attempt < 200 && m_fd < 0; ++attempt) {
            const int port = detail::NextPortCandidate();
            m_fd = detail::BindAnyTcp(port);
            if (m_fd >= 0)
                m_port = port;
        }
    }
    ~HeldTcpPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldTcpPort(const HeldTcpPort &) = delete;
    HeldTcpPort &operator=(const HeldTcpPort &) = delete;
    // 0 when none could be bound.
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace devtest
