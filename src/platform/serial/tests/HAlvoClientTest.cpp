// The serial relay client against a relay simulated on 127.0.0.1: refused
// connections retried with back-off, data kept while not connected and sent
// in order once connected (up to the bound), the port listing.
#include <QSV_SerialPortClient/HAlvoClient.h>

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace {

class NetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(VSucceeded(DllInitVAsync())); }
    void TearDown() override { DllUninitVAsync(); }
};
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new NetworkEnvironment);

// A free loopback port: bound, read, closed (nobody listens on it afterwards).
int FreePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The relay: records what arrives; answers "PORTS?\r\n" with its port list.
class Relay {
public:
    explicit Relay(int port)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        ::listen(m_listen, 4);
        m_thread = std::thread([this] { Loop(); });
    }
    ~Relay()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    std::string Received()
    {
        std::lock_guard guard(m_lock);
        return m_received;
    }
    bool Wait(std::size_t n, int ms)
    {
        for (int i = 0; i < ms / 10; ++i) {
            if (Received().size() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Received().size() >= n;
    }

private:
    void Loop()
    {
        int conn = -1;
        while (!m_stop) {
            pollfd p{conn >= 0 ? conn : m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (conn < 0) {
                conn = ::accept(m_listen, nullptr, nullptr);
                continue;
            }
            char buf[4096];
            ssize_t n = ::recv(conn, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(conn);
                conn = -1;
                continue;
            }
            const std::string chunk(buf, static_cast<size_t>(n));
            if (chunk == "PORTS?\r\n") {
                const std::string r = "PORTS:3,1,12\r\n";
                ::send(conn, r.data(), r.size(), MSG_NOSIGNAL);
                continue;
            }
            std::lock_guard guard(m_lock);
            m_received += chunk;
        }
        if (conn >= 0)
            ::close(conn);
    }
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::string m_received;
    std::thread m_thread;
};

TEST(HAlvoClient, RefusedConnectionsAreRetriedWithBackOffAndQueuedDataFollowsInOrder)
{
    const int port = FreePort();
    CHAlvoTcpClient::Options options;
    options.firstRetryMs = 20;
    options.maxRetryMs = 160;
    options.maxQueuedBuffers = 3;
    CHAlvoTcpClient client("127.0.0.1", port, options);
    client.Connect();
    for (const char *piece : {"one;", "two;", "three;", "four;"})
        client.sendString(piece);
    EXPECT_EQ(client.Dropped(), 1u); // the oldest went past the bound
    // Retries at 20, 40, 80, 160, 160 ... ms: a handful in 600 ms, not dozens.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int attempts = client.Attempts();
    EXPECT_GE(attempts, 3);
    EXPECT_LE(attempts, 9);
    EXPECT_NE(client.State(), 0);

    Relay relay(port);
    ASSERT_TRUE(relay.Wait(15, 3000));
    EXPECT_EQ(relay.Received(), "two;three;four;");
    client.sendString("five;");
    ASSERT_TRUE(relay.Wait(20, 2000));
    EXPECT_EQ(relay.Received(), "two;three;four;five;");

    std::set<int> ports;
    EXPECT_EQ(client.GetPorts(ports), 0);
    EXPECT_EQ(ports, (std::set<int>{1, 3, 12}));
}

TEST(HAlvoClient, ExportsMakeAndDestroyClients)
{
    EXPECT_EQ(CreateHAlvoClient(nullptr, 5962, nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(CreateHAlvoClient("127.0.0.1", 0, nullptr, nullptr, 1), nullptr);
    const int port = FreePort();
    Relay relay(port);
    CHAlvoClient *client = CreateHAlvoClient("127.0.0.1", port, nullptr, nullptr, 1);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetPort(), port);
    EXPECT_EQ(client->GetHost(), L"127.0.0.1");
    client->sendHex("414243");
    client->sendPackets({{'D'}, {'E'}});
    ASSERT_TRUE(relay.Wait(5, 2000));
    EXPECT_EQ(relay.Received(), "ABCDE");
    DestroyHAlvoClient(client);
}

} // namespace
