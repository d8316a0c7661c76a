// Framed echo server on epoll alone (see EpollEchoServer.h).
#include "EpollEchoServer.h"
#include "EchoFraming.h"
#include "EpollLoops.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace bench {

namespace epoll_echo {

using epoll_loops::Fd;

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
    if (!epoll_loops::ReadUntilEmpty(c.fd.Get(), c.in, c.used))
        return false;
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
    epoll_loops::Loops net;
    std::vector<std::thread> threads;
    bool sized = false;
    std::vector<std::uint8_t> answerBody;

    void Run(int epoll)
    {
        std::map<int, std::unique_ptr<epoll_echo::EpollConnection>> connections;
        net.Run(
            epoll,
            [&](int fd, std::uint32_t events) {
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
                bool alive = (events & (EPOLLERR | EPOLLHUP)) == 0;
                if (alive && (events & EPOLLOUT))
                    alive = epoll_echo::Flush(c);
                if (alive && (events & (EPOLLIN | EPOLLRDHUP)))
                    alive = epoll_echo::OnReadable(c);
                return alive;
            },
            [&](int fd) { connections.erase(fd); });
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
    // One thread per processor this program may run on.
    if (!m.net.Open(epoll_loops::Processors()))
        return false;
    for (const auto &epoll : m.net.epolls)
        m.threads.emplace_back([this, epoll] { impl_->Run(epoll->Get()); });
    return true;
}

int EpollEchoServer::Port() const { return impl_->net.port; }

void EpollEchoServer::Stop()
{
    Impl &m = *impl_;
    if (m.threads.empty())
        return;
    m.net.Wake();
    for (auto &t : m.threads)
        t.join();
    m.threads.clear();
    m.net.Close();
}

} // namespace bench
