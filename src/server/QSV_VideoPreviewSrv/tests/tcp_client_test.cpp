// The plain TCP client base against a loopback server of the test's own.
#include <QSV_NetworkHelper/TcpClientBase.h>

#include "test_support.h"

#include "loopback_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class Client final : public CTcpClientBase {
public:
    ~Client() override { EndConnection(); }
    std::atomic<int> connected{0};
    std::atomic<int> disconnected{0};

protected:
    void OnConnected() override { ++connected; }
    void OnDisconnected() override { ++disconnected; }
};

using Listener = pvtest::LoopbackListener;

TEST(TcpClientBase, KeepsTheLast5000Chunks)
{
    Listener server;
    Client client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.port));
    EXPECT_EQ(client.State(), 2);
    EXPECT_EQ(client.connected.load(), 1);
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    std::string all;
    for (int i = 0; i < 5001; ++i)
        all.append(2048, static_cast<char>(i % 251));
    ASSERT_EQ(::send(peer, all.data(), all.size(), MSG_NOSIGNAL), static_cast<ssize_t>(all.size()));
    // Wait until every byte is in: the queue then holds the last 5000 chunks.
    std::size_t seen = 0;
    ASSERT_TRUE(qsvtest::WaitUntil([&] {
        seen = client.QueuedChunks();
        return seen == 5000 && client.State() == 2;
    }, 20000)) << seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::uint8_t> taken;
    EXPECT_EQ(client.TakeReceived(taken), 5000u * 2048);
    // Chunks hold what one receive brought, at most 2048 bytes each: the
    // oldest bytes are gone, the newest are all there.
    ASSERT_LE(taken.size(), 5000u * 2048);
    ASSERT_GT(taken.size(), 4000u * 2048);
    EXPECT_EQ(std::string(taken.end() - 2048, taken.end()), all.substr(all.size() - 2048));
    EXPECT_EQ(client.QueuedChunks(), 0u);
    ::close(peer);
}

TEST(TcpClientBase, PeerCloseIsToldOnce)
{
    Listener server;
    Client client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.port));
    const int peer = server.Accept();
    ::close(peer);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return client.disconnected.load() == 1; }));
    EXPECT_EQ(client.State(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(client.disconnected.load(), 1);
}

// A client whose lost-connection notice holds its network thread until the
// test lets it go.
class HeldNotice final : public CTcpClientBase {
public:
    ~HeldNotice() override { EndConnection(); }
    std::atomic<bool> inNotice{false}, noticeReturned{false}, release{false};
    using CTcpClientBase::EndsWaitingForNotice;

protected:
    void OnConnected() override {}
    void OnDisconnected() override
    {
        inNotice = true;
        while (!release)
            std::this_thread::yield();
        noticeReturned = true;
    }
};

// The end of a client (its destructor's EndConnection) while a network
// thread is inside its lost-connection notice returns only after the notice
// did: the notice is a virtual call into the object being destroyed. The
// notice is let go only once the end is seen waiting for it, so an end that
// did not wait would be seen returning first.
TEST(TcpClientBase, AnEndWaitsForALostConnectionNoticeUnderWay)
{
    Listener server;
    HeldNotice client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.port));
    const int peer = server.Accept();
    ASSERT_GE(peer, 0);
    ::close(peer);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return client.inNotice.load(); }));
    std::atomic<bool> endWaited{false};
    std::thread releaser([&] {
        // Bounded: an end that does not wait is never seen waiting, and the
        // notice is let go all the same.
        endWaited = qsvtest::WaitUntil([&] { return client.EndsWaitingForNotice() == 1; });
        client.release = true;
    });
    client.EndConnection();
    EXPECT_TRUE(client.noticeReturned.load()) << "the end returned while the notice still ran";
    releaser.join();
    EXPECT_TRUE(endWaited.load()) << "the end was never seen waiting for the notice";
    EXPECT_EQ(client.EndsWaitingForNotice(), 0);
}

TEST(TcpClientBase, NeverConnectedEndsAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    {
        Client client;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(TcpClientBase, RefusesHostsThatAreNotDottedIPv4)
{
    Listener server;
    for (const char *host : {"localhost", "::1", "127.0.0", "127.0.0.1.2", "256.0.0.1", ""}) {
        Client client;
        EXPECT_FALSE(client.Connect(host, server.port)) << host;
        EXPECT_EQ(client.State(), 0) << host;
        EXPECT_EQ(client.connected.load(), 0) << host;
    }
}

TEST(TcpClientBase, RefusedConnectFails)
{
    int port = 0;
    {
        Listener gone;
        port = gone.port;
    }
    Client client;
    EXPECT_FALSE(client.Connect("127.0.0.1", port));
    EXPECT_EQ(client.State(), 0);
}

TEST(TcpClientBase, SilentAddressDoesNotHoldConnectBeyondItsBound)
{
    // A listener whose backlog is full: further connects are never answered.
    Listener server;
    ::listen(server.fd, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 8; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(server.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        fillers.push_back(fd);
    }
    Client client;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = client.Connect("127.0.0.1", server.port, 500);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    if (!ok) {
        EXPECT_EQ(client.State(), 0);
    }
    for (int fd : fillers)
        ::close(fd);
}

} // namespace
