// Hostile HTTP peers on 127.0.0.1, shared by the HTTP layer's attack tests
// and the memory bench of a processor that answers this way: a listener
// that serves its connections one after another, and an answer of 200 and
// then 8 KiB header lines without end.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace hostile {

using Clock = std::chrono::steady_clock;

// A listener on 127.0.0.1 (port 0) that serves its connections one after
// another on a thread of its own with `serve` (socket, request head). It
// stops when destroyed; `serve` must watch Stopping().
class Peer {
public:
    using Serve = std::function<void(Peer &, int fd, const std::string &head)>;
    explicit Peer(Serve serve) : m_serve(std::move(serve))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 8) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~Peer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    std::uint16_t Port() const { return m_port; }
    bool Stopping() const { return m_stop; }
    int Connections() const { return m_connections; }
    std::string LastHead()
    {
        std::lock_guard l(m_lock);
        return m_head;
    }
    // Bytes `serve` reported as sent.
    std::atomic<long long> sent{0};

private:
    void Run()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++m_connections;
            std::string head;
            char buffer[4096];
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (head.find("\r\n\r\n") == std::string::npos && !m_stop && Clock::now() < deadline) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 50) <= 0)
                    continue;
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard l(m_lock);
                m_head = head;
            }
            m_serve(*this, fd, head);
            ::close(fd);
        }
    }

    Serve m_serve;
    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::mutex m_lock;
    std::string m_head;
    std::thread m_thread;
};

// Sends `data` whole unless the client went away, the peer stops or
// `until` passed; false then.
inline bool SendAll(Peer &peer, int fd, const std::string &data, Clock::time_point until)
{
    std::size_t done = 0;
    while (done < data.size()) {
        if (peer.Stopping() || Clock::now() > until)
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        if (p.revents & (POLLERR | POLLHUP))
            return false;
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
        peer.sent += n;
    }
    return true;
}

// 200, then 8 KiB header lines without end, until the client goes away or
// the peer has sent `maxBytes` in all or `maxTime` passed on this answer.
inline Peer::Serve EndlessHeaders(long long maxBytes = 512LL << 20,
                                  std::chrono::milliseconds maxTime = std::chrono::seconds(30))
{
    return [maxBytes, maxTime](Peer &peer, int fd, const std::string &) {
        const auto until = Clock::now() + maxTime;
        if (!SendAll(peer, fd, "HTTP/1.1 200 OK\r\n", until))
            return;
        const std::string line = "X-Filler: " + std::string(8 * 1024 - 12, 'a') + "\r\n";
        while (peer.sent < maxBytes)
            if (!SendAll(peer, fd, line, until))
                return;
    };
}

} // namespace hostile
