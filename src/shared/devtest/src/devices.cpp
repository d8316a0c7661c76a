// Simulated devices (see devices.h).
#include <devtest/devices.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace devtest {

// Renders bytes as hex and runs simulated TCP and UDP peers on local sockets, so that a test can
// talk to a device that is not there. Each device owns one background thread that polls its
// sockets, records what arrives and sends back what the answer callback returns. The test's calls
// and that thread meet in fields guarded by m_lock, and m_cv wakes a waiting test once data is
// recorded. Stopping sets m_stop and joins the thread before the sockets are closed.
std::string HexText(const Bytes &bytes)
{
    static const char *digits = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (auto c : bytes) {
        // High nibble first, so 0xA5 gives digits[10] and digits[5], "A5", and leading zeros are
        // kept.
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}


namespace {

// Answers a bound socket, or -1 with nothing left open. port is read and written: 0 lets the
// kernel choose, and the number it chose is stored back. After a failure port still holds what was
// asked for.
int BindLoopback(int type, int &port, const char *ip = "127.0.0.1")
{
    int fd = ::socket(AF_INET, type, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

} // namespace

// ---- TCP -------------------------------------------------------------------------

TcpDevice::TcpDevice(int port, std::function<Bytes(const Bytes &)> answer) : m_answer(std::move(answer))
{
    m_port = port;
    m_listen = BindLoopback(SOCK_STREAM, m_port);
    if (m_listen < 0)
        return;
    ::listen(m_listen, 8);
    // Started last, because Loop reads m_listen at once. When the bind failed there is no thread,
    // so the wait calls can only time out.
    m_thread = std::thread([this] { Loop(); });
}

TcpDevice::~TcpDevice() { Stop(); }

// Can be called again, as the destructor does after an explicit stop: the joined thread is no
// longer joinable and m_listen is already -1.
void TcpDevice::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

void TcpDevice::Loop()
{
    std::vector<int> conns;
    while (!m_stop) {
        std::vector<Bytes> outbox;
        bool drop = false;
        {
            std::lock_guard guard(m_lock);
            // Swapped out so that the lock is not held while sending. Bytes queued while nobody is
            // connected are taken here too and reach no one.
            outbox.swap(m_outbox);
            drop = std::exchange(m_drop, false);
        }
        for (const auto &bytes : outbox)
            for (int c : conns)
                ::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Comes after the outbox, so bytes queued before a drop are still sent on the connections
        // that it closes.
        if (drop) {
            for (int c : conns)
                ::close(c);
            conns.clear();
        }
        m_open = static_cast<int>(conns.size());
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        for (int c : conns)
            fds.push_back({c, POLLIN, 0});
        // The 20 ms limit bounds how long a stop, a queued send or a drop waits while the sockets
        // are quiet.
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            int c = ::accept(m_listen, nullptr, nullptr);
            if (c >= 0) {
                // The new connection is not in fds yet; it is first read in the next round.
                conns.push_back(c);
                m_open = static_cast<int>(conns.size());
                ++m_accepted;
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            std::uint8_t buf[4096];
            ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(fds[i].fd);
                conns.erase(std::find(conns.begin(), conns.end(), fds[i].fd));
                m_open = static_cast<int>(conns.size());
                // The rest of fds is left for the next round, which builds the list again from
                // conns.
                break;
            }
            Bytes chunk(buf, buf + n);
            {
                std::lock_guard guard(m_lock);
                // Recorded before the answer is made, so WaitBytes may return before the reply has
                // gone out.
                m_received.insert(m_received.end(), chunk.begin(), chunk.end());
            }
            m_cv.notify_all();
            if (m_answer) {
                // Called without m_lock, so a slow answer does not block the test's calls. A chunk
                // is whatever one recv gave, up to 4096 bytes, and need not be a whole message.
                Bytes reply = m_answer(chunk);
                if (!reply.empty())
                    ::send(fds[i].fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
    }
    for (int c : conns)
        ::close(c);
}

void TcpDevice::Send(const Bytes &bytes)
{
    std::lock_guard guard(m_lock);
    m_outbox.push_back(bytes);
}

void TcpDevice::DropConnections()
{
    std::lock_guard guard(m_lock);
    m_drop = true;
}

Bytes TcpDevice::Received() const
{
    std::lock_guard guard(m_lock);
    return m_received;
}

bool TcpDevice::WaitBytes(std::size_t n, int timeoutMs) const
{
    std::unique_lock guard(m_lock);
    return m_cv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_received.size() >= n; });
}

// ---- UDP -------------------------------------------------------------------------

UdpDevice::UdpDevice(int port, std::function<Bytes(const Bytes &)> answer, const char *ip)
    : m_answer(std::move(answer)), m_ip(ip)
{
    m_port = port;
    m_fd = BindLoopback(SOCK_DGRAM, m_port, ip);
    if (m_fd < 0)
        return;
    m_thread = std::thread([this] { Loop(); });
}

UdpDevice::~UdpDevice()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_replyFd >= 0)
        ::close(m_replyFd);
}

// Sends later answers to this port at the sender's address, from a second socket bound to
// fromPort. Port and socket change under one lock, so Loop sees them as a pair.
void UdpDevice::ReplyTo(int port, int fromPort)
{
    std::lock_guard guard(m_lock);
    m_replyPort = port;
    int p = fromPort;
    m_replyFd = BindLoopback(SOCK_DGRAM, p, m_ip.c_str());
}

void UdpDevice::Loop()
{
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        std::uint8_t buf[65536];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
        // Only errors are skipped: an empty datagram has n == 0 and is counted and kept like the
        // others.
        if (n < 0)
            continue;
        Bytes d(buf, buf + n);
        int replyFd = m_fd;
        {
            std::lock_guard guard(m_lock);
            ++m_count;
            m_keptBytes += d.size();
            m_datagrams.push_back(d);
            // Drops the oldest until both limits hold, but keeps the newest even when it alone
            // exceeds kKeptBytes.
            while (m_datagrams.size() > 1 &&
                   (m_datagrams.size() > kKeptDatagrams || m_keptBytes > kKeptBytes)) {
                m_keptBytes -= m_datagrams.front().size();
                m_datagrams.pop_front();
            }
            if (m_replyPort) {
                from.sin_port = htons(static_cast<uint16_t>(m_replyPort));
                replyFd = m_replyFd;
            }
        }
        m_cv.notify_all();
        if (m_answer) {
            Bytes reply = m_answer(d);
            if (!reply.empty() && replyFd >= 0)
                ::sendto(replyFd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
        }
    }
}

std::vector<Bytes> UdpDevice::Datagrams() const
{
    std::lock_guard guard(m_lock);
    return {m_datagrams.begin(), m_datagrams.end()};
}

std::size_t UdpDevice::Count() const
{
    std::lock_guard guard(m_lock);
    return m_count;
}

bool UdpDevice::WaitDatagrams(std::size_t n, int timeoutMs) const
{
    std::unique_lock guard(m_lock);
    // Waits on m_count, not on the kept list, so datagrams already dropped from the list still
    // count.
    return m_cv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_count >= n; });
}

} // namespace devtest
