// Loopback test client (see wire_client.h).
#include "wire_client.h"

// Header-only; the programs that build this file need no link to its library.
#include "../../../shared/devtest/include/devtest/TestPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace qsvtest {

WireClient::~WireClient() { Close(); }

namespace {
thread_local std::uint32_t t_sourceAddress = 0;
}

void SetThreadSourceAddress(std::uint32_t hostOrderIp) { t_sourceAddress = hostOrderIp; }

int ConnectLoopback(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (t_sourceAddress != 0) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(t_sourceAddress);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WireClient::Connect(int port)
{
    Close();
    m_fd = ConnectLoopback(port);
    if (m_fd < 0)
        return false;
    m_closed = false;
    m_pending.clear();
    return true;
}

void WireClient::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool WireClient::SendRaw(const std::string &bytes)
{
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

std::string WireClient::Encode(std::uint32_t requestId, std::uint32_t code, const std::u16string &body)
{
    std::string out(36, '\0');
    auto put = [&](int word, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[word * 4 + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(0, 0x8877);
    put(1, requestId);
    put(2, code);
    put(8, static_cast<std::uint32_t>(body.size() * 2));
    for (char16_t c : body) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

bool WireClient::Fill(size_t need, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pending.size() < need) {
        if (m_fd < 0 || m_closed)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[65536];
        ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        m_pending.append(buf, static_cast<size_t>(n));
    }
    return true;
}

std::optional<Packet> WireClient::Read(int timeoutMs)
{
    if (!Fill(36, timeoutMs))
        return std::nullopt;
    Packet p;
    for (int w = 0; w < 9; ++w) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_pending[w * 4 + i])) << (8 * i);
        p.words[w] = v;
    }
    // Room for the whole packet at once: a large answer is not copied again
    // each time the pending text would grow.
    m_pending.reserve(36 + size_t{p.words[8]});
    if (!Fill(36 + p.words[8], timeoutMs))
        return std::nullopt;
    if (m_pending.size() == 36 + size_t{p.words[8]}) {
        p.body = std::move(m_pending);
        p.body.erase(0, 36);
        m_pending.clear();
    } else {
        p.body = m_pending.substr(36, p.words[8]);
        m_pending.erase(0, 36 + p.words[8]);
    }
    return p;
}

bool WireClient::WaitClosed(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_closed) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        Fill(m_pending.size() + 1, static_cast<int>(left.count()));
    }
    return true;
}

int FreePort() { return devtest::FreeTcpPort(); }

int FreePortPair() { return devtest::FreeTcpPortPair(); }

} // namespace qsvtest
