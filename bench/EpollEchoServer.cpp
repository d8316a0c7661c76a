// Framed echo server on epoll alone (see EpollEchoServer.h).
#include "EpollEchoServer.h"
#include "EchoFraming.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace bench {

namespace epoll_echo {

// A file descriptor closed with its owner.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd &&o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd &operator=(Fd &&o) noexcept
    {
        if (this != &o) {
            Reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    int Get() const { return fd_; }
    void Reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct EpollConnection {
    Fd fd;
    std::vector<std::uint8_t> in = std::vector<std::uint8_t>(64 * 1024);
    std::size_t used = 0;
    std::vector<std::uint8_t> out; // what the socket has not taken yet
    std::size_t sent = 0;
    const std::vector<std::uint8_t> *answerBody = nullptr; // null: echo
};

// Puts the answers of the complete packets in data[0, bytes) into out: each
// packet itself, or its header with `answerBody` as body.
void Answer(const std::uint8_t *data, std::size_t bytes, const std::vector<std::uint8_t> *answerBody,
            std::vector<std::uint8_t> &out)
{
    if (!answerBody) {
        out.insert(out.end(), data, data + bytes);
        return;
    }
    for (std::size_t at = 0; at < bytes;) {
        const std::uint8_t *w = data + at + 4 * 8;
        const std::uint32_t body =
            std::uint32_t(w[0]) | std::uint32_t(w[1]) << 8 | std::uint32_t(w[2]) << 16 | std::uint32_t(w[3]) << 24;
        const std::size_t header = out.size();
        out.insert(out.end(), data + at, data + at + echo::kHeader);
        const std::uint32_t size = std::uint32_t(answerBody->size());
        for (int i = 0; i < 4; ++i)
            out[header + 4 * 8 + std::size_t(i)] = std::uint8_t(size >> (8 * i));
        out.insert(out.end(), answerBody->begin(), answerBody->end());
        at += echo::kHeader + body;
    }
}

// Writes what is pending; false when the connection failed.
bool Flush(EpollConnection &c)
{
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(c.fd.Get(), c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    c.out.clear();
    c.sent = 0;
    return true;
}

// Reads until the socket is empty and answers the complete packets; false
// when the connection ended or sent an unusable stream.
bool OnReadable(EpollConnection &c)
{
    for (;;) {
        if (c.in.size() - c.used < 16 * 1024)
            c.in.resize(c.in.size() * 2);
        const ssize_t n = ::recv(c.fd.Get(), c.in.data() + c.used, c.in.size() - c.used, 0);
        if (n > 0) {
            c.used += std::size_t(n);
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        break;
    }
    std::size_t at = 0;
    if (!echo::CompletePackets(c.in.data(), c.used, at))
        return false;
    if (at == 0)
        return true;
    Answer(c.in.data(), at, c.answerBody, c.out);
    std::memmove(c.in.data(), c.in.data() + at, c.used - at);
    c.used -= at;
    return Flush(c);
}

} // namespace epoll_echo


struct EpollEchoServer::Impl {
    epoll_echo::Fd listener;
    epoll_echo::Fd wake; // an eventfd in every instance: written once to stop them all
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Every thread's epoll instance; a new connection goes to the next in
    // turn, as the master's network layer deals its sockets to its loops.
    std::vector<std::shared_ptr<epoll_echo::Fd>> epolls;
    std::atomic<unsigned> nextLoop{0};
    int port = 0;
    bool sized = false;
    std::vector<std::uint8_t> answerBody;

    void Run(int epoll)
    {
        std::map<int, std::unique_ptr<epoll_echo::EpollConnection>> connections;
        epoll_event events[64];
        while (!stop.load(std::memory_order_relaxed)) {
            const int n = ::epoll_wait(epoll, events, 64, -1);
            if (n < 0 && errno != EINTR)
                break;
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == wake.Get())
                    return;
                if (fd == listener.Get()) {
                    Accept();
                    continue;
                }
                auto it = connections.find(fd);
                if (it == connections.end()) {
                    // Dealt to this loop by the thread that accepted it; its
                    // first event (writable) is where this loop takes it.
                    auto c = std::make_unique<epoll_echo::EpollConnection>();
                    c->fd = epoll_echo::Fd(fd);
                    c->answerBody = sized ? &answerBody : nullptr;
                    it = connections.emplace(fd, std::move(c)).first;
                }
                epoll_echo::EpollConnection &c = *it->second;
                bool alive = (events[i].events & (EPOLLERR | EPOLLHUP)) == 0;
                if (alive && (events[i].events & EPOLLOUT))
                    alive = epoll_echo::Flush(c);
                if (alive && (events[i].events & (EPOLLIN | EPOLLRDHUP)))
                    alive = epoll_echo::OnReadable(c);
                if (!alive) {
                    ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
                    connections.erase(it);
                }
            }
        }
    }

    // Takes every connection waiting and deals each to the next loop in
    // turn: a thread that woke first keeping all it accepted put most of 64
    // connections on two or three of the loops, and the floor's figure then
    // depended on how they fell.
    void Accept()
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
};

EpollEchoServer::EpollEchoServer() : impl_(std::make_unique<Impl>()) {}

EpollEchoServer::~EpollEchoServer() { Stop(); }

void EpollEchoServer::AnswerWithBodyOf(std::uint32_t bodyBytes)
{
    impl_->sized = true;
    // UTF-16 'x's: a body of the wire's kind, whatever a client does with it.
    impl_->answerBody.assign(bodyBytes, 0);
    for (std::uint32_t i = 0; i + 1 < bodyBytes; i += 2)
        impl_->answerBody[i] = 'x';
}

bool EpollEchoServer::Start()
{
    Impl &m = *impl_;
    m.listener = epoll_echo::Fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    m.wake = epoll_echo::Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (m.listener.Get() < 0 || m.wake.Get() < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(m.listener.Get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(m.listener.Get(), SOMAXCONN) != 0 ||
        ::getsockname(m.listener.Get(), reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return false;
    m.port = ntohs(addr.sin_port);
    // One thread per processor this program may run on (a pinned run's own
    // cores): more threads than cores only queue behind each other.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const unsigned threads = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0
                                 ? std::max(1u, unsigned(CPU_COUNT(&cpus)))
                                 : std::max(1u, std::thread::hardware_concurrency());
    // Every instance exists before any thread runs: the first accept may
    // deal a connection to any of them.
    for (unsigned i = 0; i < threads; ++i) {
        auto epoll = std::make_shared<epoll_echo::Fd>(::epoll_create1(EPOLL_CLOEXEC));
        epoll_event listen{};
        listen.events = EPOLLIN | EPOLLEXCLUSIVE;
        listen.data.fd = m.listener.Get();
        epoll_event wake{};
        wake.events = EPOLLIN; // level-triggered: every instance sees it
        wake.data.fd = m.wake.Get();
        if (epoll->Get() < 0 || ::epoll_ctl(epoll->Get(), EPOLL_CTL_ADD, m.listener.Get(), &listen) != 0 ||
            ::epoll_ctl(epoll->Get(), EPOLL_CTL_ADD, m.wake.Get(), &wake) != 0) {
            m.epolls.clear();
            return false;
        }
        m.epolls.push_back(epoll);
    }
    for (const auto &epoll : m.epolls)
        m.threads.emplace_back([this, epoll] { impl_->Run(epoll->Get()); });
    return true;
}

int EpollEchoServer::Port() const { return impl_->port; }

void EpollEchoServer::Stop()
{
    Impl &m = *impl_;
    if (m.threads.empty())
        return;
    m.stop = true;
    const std::uint64_t one = 1;
    if (::write(m.wake.Get(), &one, sizeof one) != sizeof one) {
        // Only a counter already set refuses it, and that wakes them as well.
    }
    for (auto &t : m.threads)
        t.join();
    m.threads.clear();
    m.epolls.clear();
    m.listener.Reset();
    m.wake.Reset();
}

} // namespace bench
