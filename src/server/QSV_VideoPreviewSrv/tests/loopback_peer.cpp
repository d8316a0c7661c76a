// A socket object connected to a loopback peer (see loopback_peer.h).
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace pvtest {

namespace {
bool PollUntil(const std::function<bool()> &cond, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
} // namespace

LoopbackListener::LoopbackListener() : LoopbackListener(0) {}

LoopbackListener::LoopbackListener(int wanted)
{
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(wanted));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        fd = -1;
        return;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    if (fd >= 0)
        ::close(fd);
}

int LoopbackListener::Accept() { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }

LoopbackPeer::LoopbackPeer(CVSocketIO *s) : socket(s)
{
    LoopbackListener listener;
    socket->Connect("127.0.0.1", listener.port);
    m_peer = listener.Accept();
    PollUntil([&] { return socket->IsOpen(); }, 5000);
}

LoopbackPeer::~LoopbackPeer()
{
    socket->Close();
    socket->Release();
    if (m_peer >= 0)
        ::close(m_peer);
}

bool LoopbackPeer::Read(std::size_t n, int timeoutMs)
{
    return PollUntil(
        [&] {
            char buf[65536];
            pollfd p{m_peer, POLLIN, 0};
            while (::poll(&p, 1, 0) > 0) {
                const ssize_t r = ::recv(m_peer, buf, sizeof buf, 0);
                if (r <= 0)
                    break;
                received.append(buf, static_cast<std::size_t>(r));
            }
            return received.size() >= n;
        },
        timeoutMs);
}

} // namespace pvtest
