// plexa::http::Client against hostile HTTP peers on 127.0.0.1: an answer
// whose header lines never end, one that drips a byte at a time, and a
// redirect to another port carrying the request's token.
#include <plexa_http/HttpClient.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const std::string &name)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    return -1;
}

// Starts a new peak of the resident memory (VmHWM) at what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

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
bool SendAll(Peer &peer, int fd, const std::string &data, Clock::time_point until)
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

// 200, then 8 KiB header lines without end (at most 512 MiB, 30 s).
void EndlessHeaders(Peer &peer, int fd, const std::string &)
{
    const auto until = Clock::now() + std::chrono::seconds(30);
    if (!SendAll(peer, fd, "HTTP/1.1 200 OK\r\n", until))
        return;
    const std::string line = "X-Filler: " + std::string(8 * 1024 - 12, 'a') + "\r\n";
    while (peer.sent < (512LL << 20))
        if (!SendAll(peer, fd, line, until))
            return;
}

// A header line a byte every 20 ms (for at most 20 s).
void DrippingHeaders(Peer &peer, int fd, const std::string &)
{
    const auto until = Clock::now() + std::chrono::seconds(20);
    if (!SendAll(peer, fd, "HTTP/1.1 200 OK\r\nX-Slow: ", until))
        return;
    while (Clock::now() < until && !peer.Stopping()) {
        if (!SendAll(peer, fd, "a", until))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// 8 KiB header lines without end: the request fails once the head passes
// 64 KiB, long before its time-out, and the client's memory stays flat.
TEST(HttpAttack, HeaderLinesWithoutEndEndTheRequestQuicklyAndBounded)
{
    Peer peer(EndlessHeaders);
    ASSERT_NE(peer.Port(), 0);
    plexa::http::Client client("127.0.0.1", peer.Port(), 20000);
    plexa::http::Request r;
    r.path = "/api/hardware";
    ResetPeak();
    const long before = StatusKiB("VmRSS");
    const auto start = Clock::now();
    const auto reply = client.Send(r);
    const auto took = Clock::now() - start;
    const long after = StatusKiB("VmRSS");
    const long peak = StatusKiB("VmHWM");
    std::printf("[ memory   ] endless header lines: resident %ld KiB before, peak %ld KiB (+%ld KiB), %ld KiB "
                "after; the peer sent %lld bytes\n",
                before, peak, peak - before, after, peer.sent.load());
    EXPECT_EQ(reply.status, -1);
    EXPECT_NE(reply.error.find("reply head over 65536 bytes"), std::string::npos) << reply.error;
    // Ended by the cap, well before the time-out.
    EXPECT_LT(took, std::chrono::seconds(5));
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, 16 * 1024) << "KiB at the peak";
    EXPECT_LT(after - before, 16 * 1024) << "KiB";
}

TEST(HttpAttack, AHeadJustUnderTheCapIsRead)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    const std::string line = "X-Filler: " + std::string(1000, 'b') + "\r\n";
    while (head.size() + line.size() + 2 < 64 * 1024)
        head += line;
    Peer peer([answer = head + "\r\nok"](Peer &p, int fd, const std::string &) {
        SendAll(p, fd, answer, Clock::now() + std::chrono::seconds(10));
    });
    plexa::http::Client client("127.0.0.1", peer.Port(), 10000);
    const auto reply = client.Send({});
    EXPECT_EQ(reply.status, 200) << reply.error;
    EXPECT_EQ(reply.body, "ok");
}

// One time-out over the whole answer: a peer that keeps every read busy
// with a byte at a time does not hold the request beyond it.
TEST(HttpAttack, ADrippingAnswerEndsAtTheTimeOut)
{
    Peer peer(DrippingHeaders);
    plexa::http::Client client("127.0.0.1", peer.Port(), 1000);
    const auto start = Clock::now();
    const auto reply = client.Send({});
    const auto took = Clock::now() - start;
    EXPECT_EQ(reply.status, -1);
    EXPECT_NE(reply.error.find("time-out"), std::string::npos) << reply.error;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(5));
}

// A 302 to another port is answered as it came: the other port hears
// nothing, and the device's token goes nowhere but to the device.
TEST(HttpAttack, ARedirectIsNotFollowed)
{
    Peer elsewhere([](Peer &p, int fd, const std::string &) {
        SendAll(p, fd, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nstolen", Clock::now() + std::chrono::seconds(5));
    });
    const std::string moved = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" +
                              std::to_string(elsewhere.Port()) + "/collect\r\nContent-Length: 0\r\n\r\n";
    Peer device([moved](Peer &p, int fd, const std::string &) {
        SendAll(p, fd, moved, Clock::now() + std::chrono::seconds(5));
    });
    plexa::http::Client client("127.0.0.1", device.Port(), 5000);
    plexa::http::Request r;
    r.path = "/api/status";
    r.headers = {{"token", "device-secret-7"}};
    const auto reply = client.Send(r);
    EXPECT_EQ(reply.status, 302) << reply.error;
    EXPECT_NE(device.LastHead().find("token: device-secret-7"), std::string::npos) << device.LastHead();
    // Send has returned: a followed redirect would have connected by now.
    EXPECT_EQ(elsewhere.Connections(), 0);
    EXPECT_EQ(elsewhere.LastHead().find("device-secret-7"), std::string::npos);
}

} // namespace
