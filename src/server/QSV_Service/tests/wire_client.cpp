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

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>

namespace qsvtest {

// Closes the socket this object owns; copying is deleted in the class, so no second client can
// close the same descriptor.
WireClient::~WireClient() { Close(); }

namespace {
thread_local std::uint32_t t_sourceAddress = 0;
}

void SetThreadSourceAddress(std::uint32_t hostOrderIp) { t_sourceAddress = hostOrderIp; }

int ConnectLoopback(int port)
{
    // Close-on-exec keeps a program started later from inheriting the socket and holding the
    // connection open after the test has closed it.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The port in `from` stays 0, so the system still picks the source port and only the address
    // is fixed.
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
    // Small packets then leave at once instead of waiting for earlier data to be acknowledged.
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
    // Unread bytes of an earlier connection are dropped here; the block itself is kept for reuse.
    m_begin = m_end = 0;
    return true;
}

void WireClient::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Loops because a send may take only part of the bytes. MSG_NOSIGNAL turns a write to a closed
// peer into a false return instead of a SIGPIPE that would end the test program.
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

// Nine little-endian 32-bit words, then the body, low byte first. Words 3 to 7 stay zero and word
// 8 holds the body length in bytes, not characters: u"AB" gives 4 there and a packet of 40 bytes.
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

void WireClient::MakeRoom(size_t need)
{
    constexpr size_t kReadRoom = 65536;
    // `need` counts from m_begin, so bytes already received are part of it. On a new client a need
    // of 36 gives a block of 65536; a packet of 100036 bytes then grows it to 131072. Either
    // branch below may move the bytes, which ends the life of a PacketRef body handed out before.
    const size_t want = std::max(need, Unread() + kReadRoom);
    if (m_capacity - m_begin >= want)
        return;
    if (m_capacity >= want) { // what was handed out is dropped
        std::memmove(m_block.get(), m_block.get() + m_begin, Unread());
    } else {
        const size_t capacity = std::max(want, m_capacity * 2);
        std::unique_ptr<char[]> block(new char[capacity]);
        if (Unread() > 0)
            std::memcpy(block.get(), m_block.get() + m_begin, Unread());
        m_block = std::move(block);
        m_capacity = capacity;
    }
    m_end -= m_begin;
    m_begin = 0;
}

// Returns true at once when enough is buffered, even after the peer closed, so packets that
// arrived before the close can still be read. On a time-out the partial bytes stay buffered for
// the next call.
bool WireClient::Fill(size_t need, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Unread() < need) {
        if (m_fd < 0 || m_closed)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        // A time-out or an interrupted poll goes round again, where the deadline check decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        MakeRoom(need);
        ssize_t n = ::recv(m_fd, m_block.get() + m_end, m_capacity - m_end, 0);
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        m_end += static_cast<size_t>(n);
    }
    return true;
}

std::optional<PacketRef> WireClient::ReadInPlace(int timeoutMs)
{
    if (Unread() == 0) // the next packet starts the block: its room is the block's
        m_begin = m_end = 0;
    if (!Fill(36, timeoutMs))
        return std::nullopt;
    PacketRef p;
    const char *header = m_block.get() + m_begin;
    for (int w = 0; w < 9; ++w) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[w * 4 + i])) << (8 * i);
        p.words[w] = v;
    }
    p.bodyBytes = p.words[8];
    // m_begin has not moved yet, so if the body is late the header stays unread and the next call
    // parses the packet from its start. Each of the two fills gets the full time-out.
    if (!Fill(36 + p.bodyBytes, timeoutMs))
        return std::nullopt;
    // Taken only after the second fill, which may have moved the block.
    p.body = m_block.get() + m_begin + 36;
    m_begin += 36 + p.bodyBytes;
    return p;
}

std::optional<Packet> WireClient::Read(int timeoutMs)
{
    std::optional<PacketRef> in = ReadInPlace(timeoutMs);
    if (!in)
        return std::nullopt;
    Packet p;
    std::copy(std::begin(in->words), std::end(in->words), std::begin(p.words));
    p.body.assign(in->body, in->bodyBytes);
    return p;
}

bool WireClient::WaitClosed(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_closed) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Asks for one byte more than is buffered, so the call returns on new data, close or
        // time-out. Data that arrives is kept for later reads and the loop goes on waiting.
        Fill(Unread() + 1, static_cast<int>(left.count()));
    }
    return true;
}

int FreePort() { return devtest::FreeTcpPort(); }

int FreePortPair() { return devtest::FreeTcpPortPair(); }

} // namespace qsvtest
