// The epoll loops of the round trip's epoll floors (see EpollLoops.h).
#include "EpollLoops.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace bench::epoll_loops {

void Fd::Reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool ReadUntilEmpty(int fd, std::vector<std::uint8_t> &in, std::size_t &used)
{
    for (;;) {
        if (in.size() - used < 16 * 1024)
            in.resize(in.size() * 2);
        const ssize_t n = ::recv(fd, in.data() + used, in.size() - used, 0);
        if (n > 0) {
            used += std::size_t(n);
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

unsigned Processors()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? std::max(1u, unsigned(CPU_COUNT(&cpus)))
                                                           : std::max(1u, std::thread::hardware_concurrency());
}

bool Loops::Open(unsigned count)
{
    listener = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    wake = Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (listener.Get() < 0 || wake.Get() < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listener.Get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listener.Get(), SOMAXCONN) != 0 ||
        ::getsockname(listener.Get(), reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return false;
    port = ntohs(addr.sin_port);
    for (unsigned i = 0; i < count; ++i) {
        auto epoll = std::make_shared<Fd>(::epoll_create1(EPOLL_CLOEXEC));
        epoll_event listen{};
        listen.events = EPOLLIN | EPOLLEXCLUSIVE;
        listen.data.fd = listener.Get();
        epoll_event woken{};
        woken.events = EPOLLIN; // level-triggered: every instance sees it
        woken.data.fd = wake.Get();
        if (epoll->Get() < 0 || ::epoll_ctl(epoll->Get(), EPOLL_CTL_ADD, listener.Get(), &listen) != 0 ||
            ::epoll_ctl(epoll->Get(), EPOLL_CTL_ADD, wake.Get(), &woken) != 0) {
            epolls.clear();
            return false;
        }
        epolls.push_back(epoll);
    }
    return true;
}

void Loops::Accept()
{
    for (;;) {
        const int fd = ::accept4(listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN: another thread took it, or none is left
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        ev.data.fd = fd;
        const int loop = epolls[nextLoop.fetch_add(1, std::memory_order_relaxed) % epolls.size()]->Get();
        if (::epoll_ctl(loop, EPOLL_CTL_ADD, fd, &ev) != 0)
            ::close(fd);
    }
}

void Loops::Wake()
{
    stop = true;
    const std::uint64_t one = 1;
    if (::write(wake.Get(), &one, sizeof one) != sizeof one) {
        // Only a counter already set refuses it, and that wakes them as well.
    }
}

void Loops::Close()
{
    epolls.clear();
    listener.Reset();
    wake.Reset();
}

} // namespace bench::epoll_loops
