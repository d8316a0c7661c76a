// The socket object on loopback: exact-length receives, whole ordered sends,
// one disconnect notice per connection, bounded connects.
#include "IocpInterface/PS_IocpBase.h"
#include "IocpInterface/PS_IocpTcpObject.h"
#include "TestSupport.h"

#include <QSV_NetworkHelper/VSocketIO.h>

#include <devtest/simulators.h>
#include <gtest/gtest.h>

#include <mutex>

using namespace psdk;
using namespace psdk::test;

namespace {

// A peer on the shared runtime: keeps what it receives, sends on demand.
class Peer final : public CVSocketIO {
public:
    int OnReceive(IBuffer *b) override
    {
        std::lock_guard lk(mu);
        data.append(reinterpret_cast<const char *>(b->GetBuffer()), b->GetBufferSize());
        return static_cast<int>(b->GetBufferSize());
    }
    std::string Data()
    {
        std::lock_guard lk(mu);
        return data;
    }
    void SendBytes(const std::string &bytes)
    {
        IBuffer *b = CVMemoryBuffer::Create(bytes.data(), bytes.size());
        Send(b);
        b->Release();
    }
    std::mutex mu;
    std::string data;
};

class PeerListener final : public CVSocketIO {
public:
    void OnAccept(const char *, int, IAsyncIO **session) override
    {
        auto *p = new Peer();
        p->AddRef();
        std::lock_guard lk(mu);
        peers.push_back(p);
        *session = p;
    }
    Peer *At(std::size_t i)
    {
        std::lock_guard lk(mu);
        return i < peers.size() ? peers[i] : nullptr;
    }
    std::size_t Count()
    {
        std::lock_guard lk(mu);
        return peers.size();
    }
    void CloseAll()
    {
        std::lock_guard lk(mu);
        for (auto *p : peers) {
            p->Close();
            p->Release();
        }
        peers.clear();
    }
    std::mutex mu;
    std::vector<Peer *> peers;
};

class Probe final : public CIocpTcpObject {
public:
    std::atomic<int> recvCalls{0}, sendCalls{0}, disconnects{0};
    std::size_t block = 12;
    std::mutex mu;
    std::vector<std::string> blocks;
    std::vector<std::intptr_t> sentOrder;

protected:
    void OnRecv(const std::uint8_t *buffer, std::size_t size, std::size_t, void *) override
    {
        {
            std::lock_guard lk(mu);
            blocks.emplace_back(reinterpret_cast<const char *>(buffer), size);
        }
        ++recvCalls;
        Recv(block, nullptr);
    }
    void OnSend(void *user) override
    {
        std::lock_guard lk(mu);
        sentOrder.push_back(reinterpret_cast<std::intptr_t>(user));
        ++sendCalls;
    }
    void OnDisconnect() override { ++disconnects; }
};

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        listener_ = new PeerListener();
        ASSERT_TRUE(VSucceeded(listener_->Listen(&port_, 0, "127.0.0.1", true)));
        probe_ = new Probe();
    }
    void TearDown() override
    {
        probe_->Close();
        probe_->Release();
        listener_->CloseAll();
        listener_->Close();
        listener_->Release();
    }
    Peer *ConnectPeer()
    {
        const std::size_t before = listener_->Count();
        EXPECT_EQ(probe_->Connect("127.0.0.1", port_), 0);
        EXPECT_TRUE(WaitFor([&] { return listener_->Count() > before; }));
        return listener_->At(before);
    }

    PeerListener *listener_ = nullptr;
    int port_ = 0;
    Probe *probe_ = nullptr;
};

} // namespace

TEST_F(TransportTest, ATwelveByteReceiveInTwoPiecesRaisesOneOnRecv)
{
    Peer *peer = ConnectPeer();
    ASSERT_EQ(probe_->Recv(12, nullptr), 1);
    peer->SendBytes("abcde");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(probe_->recvCalls.load(), 0);
    peer->SendBytes("fghijkl");
    ASSERT_TRUE(WaitFor([&] { return probe_->recvCalls == 1; }));
    std::lock_guard lk(probe_->mu);
    EXPECT_EQ(probe_->blocks[0], "abcdefghijkl");
}

TEST_F(TransportTest, EveryWholeBlockOfOneArrivalIsHandedOut)
{
    probe_->block = 4;
    Peer *peer = ConnectPeer();
    ASSERT_EQ(probe_->Recv(4, nullptr), 1);
    peer->SendBytes("aaaabbbbcccc");
    ASSERT_TRUE(WaitFor([&] { return probe_->recvCalls == 3; }));
    std::lock_guard lk(probe_->mu);
    EXPECT_EQ(probe_->blocks, (std::vector<std::string>{"aaaa", "bbbb", "cccc"}));
}

TEST_F(TransportTest, ALargeSendArrivesWholeWithOneOnSendAndSendsKeepTheirOrder)
{
    Peer *peer = ConnectPeer();
    std::string big(10000, 'x');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(probe_->Send(reinterpret_cast<const std::uint8_t *>(big.data()), big.size(),
                             reinterpret_cast<void *>(std::intptr_t{1})));
    ASSERT_TRUE(
        probe_->Send(reinterpret_cast<const std::uint8_t *>("second"), 6, reinterpret_cast<void *>(std::intptr_t{2})));
    ASSERT_TRUE(
        probe_->Send(reinterpret_cast<const std::uint8_t *>("third"), 5, reinterpret_cast<void *>(std::intptr_t{3})));
    ASSERT_TRUE(WaitFor([&] { return peer->Data().size() == big.size() + 11; }));
    EXPECT_EQ(peer->Data(), big + "second" + "third");
    ASSERT_TRUE(WaitFor([&] { return probe_->sendCalls == 3; }));
    std::lock_guard lk(probe_->mu);
    EXPECT_EQ(probe_->sentOrder, (std::vector<std::intptr_t>{1, 2, 3}));
}

TEST_F(TransportTest, OneDisconnectNoticePerConnectionAndNoneCarriedOver)
{
    Peer *peer = ConnectPeer();
    const auto firstGeneration = probe_->Generation();
    peer->Close(); // the peer ends the connection
    ASSERT_TRUE(WaitFor([&] { return probe_->disconnects == 1; }));
    EXPECT_FALSE(probe_->IsOpen());
    Peer *second = ConnectPeer();
    EXPECT_GT(probe_->Generation(), firstGeneration);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(probe_->disconnects.load(), 1);
    // A local close ends the connection with its one notice.
    probe_->Close();
    ASSERT_TRUE(WaitFor([&] { return probe_->disconnects == 2; }));
    // A close followed at once by a new connection: the old connection gives
    // at most its own notice, and it never ends the new one.
    probe_->Close();
    Peer *third = nullptr;
    (void)second;
    const std::size_t before = listener_->Count();
    ASSERT_EQ(probe_->Connect("127.0.0.1", port_), 0);
    ASSERT_TRUE(WaitFor([&] { return listener_->Count() > before; }));
    third = listener_->At(before);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(probe_->IsOpen());
    const int settled = probe_->disconnects.load();
    EXPECT_LE(settled, 2);
    third->Close();
    ASSERT_TRUE(WaitFor([&] { return probe_->disconnects == settled + 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(probe_->disconnects.load(), settled + 1);
}

TEST_F(TransportTest, ConnectToAPortNobodyListensOnGivesUp)
{
    // In a network namespace of the test's own: outside it another test
    // running beside this one could be given the freed port and answer.
    RUN_IN_NETNS();
    // A port that was just free: bind, note, close.
    auto *scratch = new PeerListener();
    int dead = 0;
    ASSERT_TRUE(VSucceeded(scratch->Listen(&dead, 0, "127.0.0.1", true)));
    scratch->Close();
    scratch->Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Gives up rather than retrying for ever (the bound is loose: a loaded
    // machine is slow, and speed is for benchmarks).
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(probe_->Connect("127.0.0.1", dead), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(probe_->IsOpen());
    EXPECT_EQ(probe_->disconnects.load(), 0);
}

TEST_F(TransportTest, TheStopFlagEndsAConnectAtOnce)
{
    std::atomic<bool> cancel{true};
    EXPECT_EQ(probe_->Connect("127.0.0.1", port_, &cancel), -1);
    SetConnectStop(true);
    EXPECT_EQ(probe_->Connect("127.0.0.1", port_), -1);
    SetConnectStop(false);
    EXPECT_EQ(listener_->Count(), 0u);
    EXPECT_EQ(probe_->Connect("127.0.0.1", port_), 0);
}

TEST_F(TransportTest, SendAndRecvAfterCloseAreRefused)
{
    ConnectPeer();
    probe_->Close();
    EXPECT_FALSE(probe_->Send(reinterpret_cast<const std::uint8_t *>("x"), 1, nullptr));
    EXPECT_EQ(probe_->Recv(4, nullptr), 0);
    ASSERT_TRUE(WaitFor([&] { return listener_->At(0) && listener_->Count() == 1; }));
}

TEST_F(TransportTest, AReceiveLongerThanTheLimitClosesTheConnection)
{
    Peer *peer = ConnectPeer();
    probe_->SetMaxReceive(1024);
    EXPECT_EQ(probe_->Recv(4096, nullptr), 0);
    EXPECT_FALSE(probe_->IsOpen());
    (void)peer;
}
