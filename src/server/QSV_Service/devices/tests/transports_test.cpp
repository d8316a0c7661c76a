// Device transports against loopback TCP and UDP peers run by the test.
#include "transports.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace qsv;

namespace {

// A TCP peer on 127.0.0.1 that answers every chunk with "re:" + the chunk,
// or stays mute. It can be stopped and started again on the same port.
class TcpPeer {
public:
    // Port 0 lets the system choose a free port, which Port() then reports. A test that restarts
    // the peer passes that number in again.
    explicit TcpPeer(int port = 0, bool mute = false) : m_mute(mute) { Listen(port); }
    ~TcpPeer() { Stop(); }
    int Port() const { return m_port; }
    void Stop()
    {
        // The thread is joined before the listening socket is closed, so Loop never polls a closed
        // descriptor. Resetting m_listen and checking joinable() make a second Stop harmless,
        // which matters because the destructor calls it again after an explicit one.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
    }
    void Listen(int port)
    {
        m_stop = false;
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        // SO_REUSEADDR lets a new peer bind the port of a stopped one while old connections on it
        // are still in TIME_WAIT.
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Loop(); });
    }

private:
    // Serves the listener and its connections from one thread. The poll list is rebuilt on each
    // round, with the listener at index 0 and connections from 1 on, and the 50 ms limit bounds
    // how long Stop waits for the loop to see m_stop.
    void Loop()
    {
        std::vector<int> conns;
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (int c : conns)
                fds.push_back({c, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                conns.push_back(::accept(m_listen, nullptr, nullptr));
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char buf[4096];
                ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    conns.erase(std::find(conns.begin(), conns.end(), fds[i].fd));
                    // Leaving the loop here loses nothing: poll reports data that is still unread
                    // again in the next round.
                    break;
                }
                if (!m_mute) {
                    std::string r = "re:" + std::string(buf, static_cast<size_t>(n));
                    // rfind with position 0 tests for a prefix. The answer is then 2048 + 952 =
                    // 3000 bytes, well over the client's 1024, with a different letter at the end
                    // to show which part was kept.
                    if (r.rfind("re:big", 0) == 0)
                        r = std::string(2048, 'x') + std::string(952, 'y'); // two reads of the client
                    ::send(fds[i].fd, r.data(), r.size(), MSG_NOSIGNAL);
                }
            }
        }
        for (int c : conns)
            ::close(c);
    }
    bool m_mute;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Reads up to the first zero byte, so the buffer must hold a terminator. The transports do not
// write one.
std::string Text(const std::uint8_t *reply) { return std::string(reinterpret_cast<const char *>(reply)); }

} // namespace

TEST(Transports, TcpRepliesAreCutAndAreNotMixedUp)
{
    TcpPeer peer;
    CTCP tcp;
    tcp.SetReplyTimeout(3000);
    ASSERT_TRUE(tcp.Open(L"127.0.0.1", peer.Port()));
    ASSERT_TRUE(tcp.WaitConnected(5000));
    // One byte more than the largest reply and zeroed, so even a full 1024-byte reply stays
    // terminated for Text.
    std::uint8_t reply[kReplyBufferSize + 1] = {};
    ASSERT_TRUE(tcp.SendAndReceive("longer request", 14, reply));
    EXPECT_EQ(Text(reply), "re:longer request");
    // The buffer is cleared because just the reply's own bytes are copied. Without this, "re:ab"
    // over "re:longer request" would read as "re:abnger request".
    std::memset(reply, 0, sizeof reply);
    ASSERT_TRUE(tcp.SendAndReceive("ab", 2, reply));
    EXPECT_EQ(Text(reply), "re:ab");
    std::memset(reply, 0, sizeof reply);
    ASSERT_TRUE(tcp.SendAndReceive("big", 3, reply));
    EXPECT_EQ(Text(reply), std::string(kReplyBufferSize, 'x')) << "the reply's first bytes, not its last read";
}

TEST(Transports, TcpReplyWaitTimesOutAndSendsWithoutConnectionFail)
{
    TcpPeer mute(0, true);
    CTCP tcp;
    tcp.SetReplyTimeout(300);
    ASSERT_TRUE(tcp.Open(L"127.0.0.1", mute.Port()));
    ASSERT_TRUE(tcp.WaitConnected(5000));
    // The first byte is a marker: a wait that times out must not write to the caller's buffer.
    std::uint8_t reply[kReplyBufferSize] = {'k', 0};
    EXPECT_FALSE(tcp.SendAndReceive("x", 1, reply));
    EXPECT_EQ(reply[0], 'k'); // left as it was

    CTCP nowhere;
    EXPECT_TRUE(nowhere.Open(L"127.0.0.1", 0)); // port 0: no connection attempted
    EXPECT_FALSE(nowhere.Send("x", 1));
    CTCP empty;
    EXPECT_FALSE(empty.Open(L"", 1));
}

TEST(Transports, TcpReconnectsAfterThePeerRestarts)
{
    auto peer = std::make_unique<TcpPeer>();
    const int port = peer->Port();
    CTCP tcp;
    tcp.SetReconnectDelay(50);
    tcp.SetReplyTimeout(3000);
    ASSERT_TRUE(tcp.Open(L"127.0.0.1", port));
    ASSERT_TRUE(tcp.WaitConnected(5000));
    // Stopping closes the accepted connection too, so the client sees the drop and its timer
    // starts trying again. With a 50 ms delay, several attempts fall into the 200 ms pause below.
    peer->Stop(); // drops the connection and stops listening
    peer.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a few refused attempts
    TcpPeer again(port);
    ASSERT_TRUE(tcp.WaitConnected(10000));
    std::uint8_t reply[kReplyBufferSize + 1] = {};
    bool answered = false;
    for (int i = 0; i < 20 && !answered; ++i) { // the first send may race the new connection
        answered = tcp.SendAndReceive("hi", 2, reply);
        if (!answered)
            tcp.WaitConnected(1000);
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(Text(reply), "re:hi");
}

namespace {
// Opens a loopback UDP socket on a port the system picks and returns that port through the
// reference. The caller closes the descriptor.
int UdpSocket(int &port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}
} // namespace

TEST(Transports, UdpAcceptsRepliesOnlyFromTheTargetAndTimesOut)
{
    int targetPort = 0, otherPort = 0;
    int target = UdpSocket(targetPort);
    int other = UdpSocket(otherPort);
    CUDP udp;
    udp.SetReplyTimeout(500);
    EXPECT_FALSE(udp.Send("x", 1)); // no socket yet
    ASSERT_TRUE(udp.Open(L"127.0.0.1", targetPort));

    // The answers come from a second thread because SendAndReceive blocks the test's own. The
    // target socket is already bound, so a request sent before this thread reaches recvfrom waits
    // in the socket's queue.
    std::thread responder([&] {
        char buf[256];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(target, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
        // A stranger answers first, then the target.
        ::sendto(other, "stranger", 8, 0, reinterpret_cast<sockaddr *>(&from), len);
        std::string r = "ok:" + std::string(buf, static_cast<size_t>(n));
        ::sendto(target, r.data(), r.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
    });
    std::uint8_t reply[kReplyBufferSize + 1] = {};
    ASSERT_TRUE(udp.SendAndReceive("ping", 4, reply));
    responder.join();
    EXPECT_EQ(Text(reply), "ok:ping");

    // Nobody answers now: the wait ends with false.
    EXPECT_FALSE(udp.SendAndReceive("again", 5, reply));
    // The stranger did not become the target: the next datagram reaches the target.
    ASSERT_TRUE(udp.Send("third", 5));
    char buf[64];
    pollfd p{target, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    // The responder has ended, so "again" is still queued in the target socket and has to be read
    // before "third" can be seen.
    ssize_t n = ::recv(target, buf, sizeof buf, 0); // "again"
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    n = ::recv(target, buf, sizeof buf, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "third");
    ::close(target);
    ::close(other);
}

TEST(Transports, UdpClientDeliversDatagrams)
{
    struct Client : CUdpClient {
        std::atomic<int> count{0};
        void OnDatagram(const std::uint8_t *, std::size_t) override { ++count; }
    };
    // The client sends first because the peer learns the client's address from that datagram and
    // replies to it.
    int peerPort = 0;
    int peer = UdpSocket(peerPort);
    auto client = std::make_shared<Client>();
    client->Open("127.0.0.1", peerPort);
    ASSERT_TRUE(client->Send("hello", 5));
    char buf[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    ::recvfrom(peer, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
    ::sendto(peer, "back", 4, 0, reinterpret_cast<sockaddr *>(&from), len);
    // Delivery happens on another thread, so the counter is polled for up to 200 x 10 ms, about
    // two seconds, and the loop ends as soon as it changes.
    for (int i = 0; i < 200 && client->count == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(client->count.load(), 1);
    client->Close();
    EXPECT_EQ(client->State(), 2);
    EXPECT_FALSE(client->Send("x", 1));
    ::close(peer);
}

TEST(Transports, PingLoopbackAnswersAndBadAddressesDoNot)
{
    // The function reports a time-out, so false is the good result here: the loopback address
    // answered.
    EXPECT_FALSE(PingTimeout("127.0.0.1", 2000));
    EXPECT_TRUE(PingTimeout("not-an-address", 200));
    EXPECT_TRUE(PingTimeout(nullptr, 200));
}

// The time-out path needs a target that never answers: the test runs itself
// again inside a network namespace of its own where echo requests are
// ignored. Skipped where namespaces cannot be made.
TEST(Transports, PingTimesOutForATargetThatNeverAnswers)
{
    // The variable marks the inner run. It does the real check and returns before the code that
    // starts another process, so the test does not spawn itself endlessly.
    if (std::getenv("QSV_TEST_IN_NETNS")) {
        // A new network namespace starts with its loopback interface down. The ignore setting
        // written next belongs to that namespace and leaves the host's own alone.
        ASSERT_EQ(std::system("ip link set lo up"), 0);
        FILE *f = std::fopen("/proc/sys/net/ipv4/icmp_echo_ignore_all", "w");
        ASSERT_NE(f, nullptr);
        std::fputs("1", f);
        std::fclose(f);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(PingTimeout("127.0.0.1", 300));
        // The bound is a little under the 300 ms asked for, to allow for timer rounding. It shows
        // that the probe really waited and did not fail at once.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
        return;
    }
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "network namespaces are not available here";
    // The link is resolved here because inside the shell command /proc/self would refer to another
    // process, not to this test program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd = "QSV_TEST_IN_NETNS=1 unshare -rn '" + self +
                            "' --gtest_filter=Transports.PingTimesOutForATargetThatNeverAnswers >/dev/null 2>&1";
    // The inner program exits with 0 only if its test passed, so its status carries the result
    // out. Its output is discarded.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
