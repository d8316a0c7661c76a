// CVUdpSocketIO over loopback: datagrams both ways, one OnReceive per
// datagram with its sender, close once per opening, and reopening; waiting
// datagrams taken in batches; OnSend of datagrams sent at once.
#include "TestSupport.h"

#include <memory>

using namespace nettest;

namespace {

class TestUdp : public CVUdpSocketIO {
public:
    static std::atomic<int> &Live()
    {
        static std::atomic<int> live{0};
        return live;
    }
    TestUdp() { ++Live(); }

    // Set from the test thread while the socket's thread may be calling the
    // one set before: each call takes a copy under the lock.
    void SetOnDatagram(std::function<void(TestUdp *, const std::string &)> f)
    {
        std::lock_guard lk(mu_);
        onDatagram_ = std::move(f);
    }
    std::atomic<int> closeCalls{0};
    std::atomic<int> sendCalls{0};
    std::atomic<bool> inSendCallback{false};

    int OnReceive(IBuffer *buffer) override
    {
        const std::string text = Text(buffer);
        std::string ip;
        int port = 0;
        GetLastSender(ip, port);
        std::function<void(TestUdp *, const std::string &)> onDatagram;
        {
            std::lock_guard lk(mu_);
            datagrams_.push_back(text);
            senders_.push_back(ip + ":" + std::to_string(port));
            onDatagram = onDatagram_;
        }
        if (onDatagram)
            onDatagram(this, text);
        return static_cast<int>(buffer->GetBufferSize());
    }
    void OnClose() override { ++closeCalls; }
    void OnSend(int error, IBuffer *) override
    {
        EXPECT_EQ(error, 0);
        EXPECT_FALSE(inSendCallback.exchange(true)); // never two at a time
        ++sendCalls;
        inSendCallback = false;
    }

    std::vector<std::string> Datagrams()
    {
        std::lock_guard lk(mu_);
        return datagrams_;
    }
    std::vector<std::string> Senders()
    {
        std::lock_guard lk(mu_);
        return senders_;
    }

protected:
    ~TestUdp() override { --Live(); }

private:
    std::mutex mu_;
    std::vector<std::string> datagrams_;
    std::function<void(TestUdp *, const std::string &)> onDatagram_;
    std::vector<std::string> senders_;
};

// Holds a socket's first OnReceive until Release(), so that what arrives
// meanwhile waits in the kernel.
class FirstReceiveHold {
public:
    FirstReceiveHold() : held_(gate_) {}
    // Called by the socket's OnReceive handler.
    void Pass()
    {
        if (!inFirst_.exchange(true))
            std::lock_guard wait(gate_);
    }
    bool InFirst() const { return inFirst_.load(); }
    void Release() { held_.unlock(); }

private:
    std::mutex gate_;
    std::unique_lock<std::mutex> held_;
    std::atomic<bool> inFirst_{false};
};

VResult SendDatagram(TestUdp &socket, const std::string &text, const char *host = nullptr, int port = 0)
{
    CountedBuffer *b = CountedBuffer::Make(text);
    VResult r = host ? socket.SendTo(b, host, port) : socket.SendTo(b);
    b->Release();
    return r;
}

class UdpTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto *s : sockets_) {
            s->Close();
            s->Release();
        }
        EXPECT_TRUE(WaitFor([] { return TestUdp::Live() == 0; }));
        EXPECT_TRUE(WaitFor([] { return CountedBuffer::Live() == 0; }));
    }
    TestUdp *New()
    {
        auto *s = new TestUdp();
        sockets_.push_back(s);
        return s;
    }
    std::vector<TestUdp *> sockets_;
};

TEST_F(UdpTest, DatagramsGoBothWaysOnePerCall)
{
    TestUdp *server = New();
    // The server answers each datagram to its sender.
    server->SetOnDatagram([](TestUdp *self, const std::string &text) {
        std::string ip;
        int port = 0;
        ASSERT_TRUE(self->GetLastSender(ip, port));
        EXPECT_TRUE(VSucceeded(SendDatagram(*self, "re:" + text, ip.c_str(), port)));
    });
    ASSERT_TRUE(VSucceeded(server->SetServerInfo("127.0.0.1", 9, false))); // opens; target unused
    const int serverPort = server->GetLocalPort();
    ASSERT_GT(serverPort, 0);

    TestUdp *client = New();
    ASSERT_TRUE(VSucceeded(client->SetServerInfo("127.0.0.1", serverPort, false)));
    for (const char *text : {"one", "two", "three"})
        ASSERT_TRUE(VSucceeded(SendDatagram(*client, text)));
    ASSERT_TRUE(WaitFor([&] { return client->Datagrams().size() == 3; }));
    EXPECT_EQ(server->Datagrams(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(client->Datagrams(), (std::vector<std::string>{"re:one", "re:two", "re:three"}));
    EXPECT_EQ(server->Senders().at(0), "127.0.0.1:" + std::to_string(client->GetLocalPort()));
    EXPECT_EQ(client->Senders().at(0), "127.0.0.1:" + std::to_string(serverPort));
}

TEST_F(UdpTest, CloseFiresOncePerOpeningAndSetServerInfoReopens)
{
    TestUdp *a = New();
    EXPECT_EQ(VResultStatus(SendDatagram(*a, "x")), VASYNC_NOT_CONNECTED);
    ASSERT_TRUE(VSucceeded(a->SetServerInfo("127.0.0.1", 9, false)));
    EXPECT_TRUE(a->IsOpen());
    a->Close();
    a->Close();
    ASSERT_TRUE(WaitFor([&] { return a->closeCalls == 1; }));
    EXPECT_FALSE(a->IsOpen());

    ASSERT_TRUE(VSucceeded(a->SetServerInfo("127.0.0.1", 9, false)));
    const int port = a->GetLocalPort();
    TestUdp *b = New();
    ASSERT_TRUE(VSucceeded(b->SetServerInfo("127.0.0.1", port, false)));
    ASSERT_TRUE(VSucceeded(SendDatagram(*b, "after reopen")));
    ASSERT_TRUE(WaitFor([&] { return a->Datagrams().size() == 1; }));
    a->Close();
    ASSERT_TRUE(WaitFor([&] { return a->closeCalls == 2; }));
}

TEST_F(UdpTest, FixedLocalPortAndBadArguments)
{
    TestUdp *probe = New();
    ASSERT_TRUE(VSucceeded(probe->SetServerInfo("127.0.0.1", 9, false)));
    const int taken = probe->GetLocalPort();

    TestUdp *clash = New();
    clash->SetLocalPort(taken);
    const VResult r = clash->SetServerInfo("127.0.0.1", 9, false);
    EXPECT_EQ(VResultModule(r), kVAsyncOsModule);
    EXPECT_FALSE(clash->IsOpen());

    EXPECT_EQ(VResultStatus(clash->SetServerInfo(nullptr, 9, false)), VASYNC_INVALID_ARGUMENT);
    EXPECT_EQ(VResultStatus(clash->SetServerInfo("127.0.0.1", 0, false)), VASYNC_INVALID_ARGUMENT);
    EXPECT_EQ(VResultStatus(clash->SetServerInfo("bad ip", "127.0.0.1", 9, false)), VASYNC_INVALID_ARGUMENT);
}

TEST_F(UdpTest, ReceiveBufferSettingKeepsABurstWhileTheReaderIsBusy)
{
    // The reader is held in its first OnReceive while a burst arrives: what
    // the kernel buffer cannot hold is lost, so the burst fits only in the
    // buffer the setting asks for (the default holds about 200 of them).
    constexpr int kBurst = 2000;
    TestUdp *server = New();
    server->SetReceiveBufferBytes(4 << 20);
    FirstReceiveHold hold;
    server->SetOnDatagram([&](TestUdp *, const std::string &) { hold.Pass(); });
    ASSERT_TRUE(VSucceeded(server->SetServerInfo("127.0.0.1", 9, false)));
    EXPECT_GE(server->GetReceiveBufferBytes(), 2 << 20);
    TestUdp *client = New();
    ASSERT_TRUE(VSucceeded(client->SetServerInfo("127.0.0.1", server->GetLocalPort(), false)));
    ASSERT_TRUE(VSucceeded(SendDatagram(*client, "first")));
    ASSERT_TRUE(WaitFor([&] { return hold.InFirst(); }));
    const std::string payload(200, 'p');
    for (int i = 0; i < kBurst; ++i)
        ASSERT_TRUE(VSucceeded(SendDatagram(*client, payload)));
    ASSERT_TRUE(WaitFor([] { return CountedBuffer::Live() == 0; })); // all handed to the kernel
    hold.Release();
    ASSERT_TRUE(WaitFor([&] { return server->Datagrams().size() == kBurst + 1; }));

    // Set while open, it takes effect at once.
    TestUdp *other = New();
    ASSERT_TRUE(VSucceeded(other->SetServerInfo("127.0.0.1", 9, false)));
    const int before = other->GetReceiveBufferBytes();
    other->SetReceiveBufferBytes(before * 2);
    EXPECT_GT(other->GetReceiveBufferBytes(), before);
    other->Close();
    EXPECT_TRUE(WaitFor([&] { return other->GetReceiveBufferBytes() == 0; }));
}

// The reader is held in its first OnReceive while two peers send bursts:
// the datagrams that waited are presented afterwards, each once, in each
// peer's order, each with its own sender.
TEST_F(UdpTest, WaitingDatagramsArePresentedInOrderWithTheirSenders)
{
    constexpr int kEach = 300;
    TestUdp *server = New();
    server->SetReceiveBufferBytes(4 << 20);
    FirstReceiveHold hold;
    server->SetOnDatagram([&](TestUdp *, const std::string &) { hold.Pass(); });
    ASSERT_TRUE(VSucceeded(server->SetServerInfo("127.0.0.1", 9, false)));
    TestUdp *a = New();
    TestUdp *b = New();
    ASSERT_TRUE(VSucceeded(a->SetServerInfo("127.0.0.1", server->GetLocalPort(), false)));
    ASSERT_TRUE(VSucceeded(b->SetServerInfo("127.0.0.1", server->GetLocalPort(), false)));
    ASSERT_TRUE(VSucceeded(SendDatagram(*a, "first")));
    ASSERT_TRUE(WaitFor([&] { return hold.InFirst(); }));
    for (int i = 0; i < kEach; ++i) {
        ASSERT_TRUE(VSucceeded(SendDatagram(*a, "a" + std::to_string(i))));
        ASSERT_TRUE(VSucceeded(SendDatagram(*b, "b" + std::to_string(i) + std::string(i % 7 * 100, 'x'))));
    }
    hold.Release();
    ASSERT_TRUE(WaitFor([&] { return server->Datagrams().size() == 2 * kEach + 1; }));
    const auto datagrams = server->Datagrams();
    const auto senders = server->Senders();
    const std::string fromA = "127.0.0.1:" + std::to_string(a->GetLocalPort());
    const std::string fromB = "127.0.0.1:" + std::to_string(b->GetLocalPort());
    int nextA = 0, nextB = 0;
    for (std::size_t i = 1; i < datagrams.size(); ++i) {
        const std::string &d = datagrams[i];
        if (d[0] == 'a') {
            EXPECT_EQ(d, "a" + std::to_string(nextA++));
            EXPECT_EQ(senders[i], fromA) << d;
        } else {
            EXPECT_EQ(d, "b" + std::to_string(nextB) + std::string(nextB % 7 * 100, 'x'));
            ++nextB;
            EXPECT_EQ(senders[i], fromB) << d;
        }
    }
    EXPECT_EQ(nextA, kEach);
    EXPECT_EQ(nextB, kEach);
}

// A Close inside OnReceive ends the presentation even while more datagrams
// wait in the kernel (the close comes in the middle of a batch).
TEST_F(UdpTest, CloseInsideOnReceiveStopsTheWaitingDatagrams)
{
    TestUdp *server = New();
    FirstReceiveHold hold;
    server->SetOnDatagram([&](TestUdp *self, const std::string &text) {
        hold.Pass();
        if (text == "m5")
            self->Close();
    });
    ASSERT_TRUE(VSucceeded(server->SetServerInfo("127.0.0.1", 9, false)));
    TestUdp *client = New();
    ASSERT_TRUE(VSucceeded(client->SetServerInfo("127.0.0.1", server->GetLocalPort(), false)));
    ASSERT_TRUE(VSucceeded(SendDatagram(*client, "first")));
    ASSERT_TRUE(WaitFor([&] { return hold.InFirst(); }));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(VSucceeded(SendDatagram(*client, "m" + std::to_string(i))));
    ASSERT_TRUE(WaitFor([] { return CountedBuffer::Live() == 0; }));
    hold.Release();
    ASSERT_TRUE(WaitFor([&] { return server->closeCalls == 1; }));
    EXPECT_EQ(server->Datagrams().size(), 7u); // "first", m0 ... m5
}

// Datagrams the kernel takes at once from another thread or from inside a
// callback each get one OnSend, never inside SendTo; with the
// notifications off none comes. No send is refused however many are made
// in a row, and every buffer reference comes back.
TEST_F(UdpTest, OnSendOncePerDatagramSentAtOnce)
{
    constexpr int kCount = 6000; // more than the send queue would hold
    struct Case {
        bool notifications;
        bool fromCallback;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(std::string(c.notifications ? "notifications" : "no notifications") +
                     (c.fromCallback ? ", sent from OnReceive" : ", sent from the test thread"));
        TestUdp *sender = New();
        sender->SetSendNotifications(c.notifications);
        TestUdp *peer = New();
        peer->SetReceiveBufferBytes(4 << 20);
        ASSERT_TRUE(VSucceeded(peer->SetServerInfo("127.0.0.1", 9, false)));
        ASSERT_TRUE(VSucceeded(sender->SetServerInfo("127.0.0.1", peer->GetLocalPort(), false)));
        // Shared with the callback, which may still run when a check fails.
        auto refused = std::make_shared<std::atomic<int>>(0);
        if (c.fromCallback) {
            // The peer's trigger makes the sender send every datagram from its callback.
            auto done = std::make_shared<std::atomic<bool>>(false);
            sender->SetOnDatagram([refused, done](TestUdp *self, const std::string &) {
                for (int i = 0; i < kCount; ++i)
                    if (!VSucceeded(SendDatagram(*self, "d" + std::to_string(i))))
                        ++*refused;
                *done = true;
            });
            ASSERT_TRUE(VSucceeded(SendDatagram(*peer, "go", "127.0.0.1", sender->GetLocalPort())));
            ASSERT_TRUE(WaitFor([&] { return done->load(); }));
        } else {
            for (int i = 0; i < kCount; ++i)
                if (!VSucceeded(SendDatagram(*sender, "d" + std::to_string(i))))
                    ++*refused;
        }
        EXPECT_EQ(refused->load(), 0);
        const int expected = c.notifications ? kCount : 0;
        EXPECT_TRUE(WaitFor([&] { return sender->sendCalls == expected; })) << sender->sendCalls;
        // The peer's own trigger datagram is counted on the peer.
        EXPECT_TRUE(WaitFor([] { return CountedBuffer::Live() == 0; }));
        EXPECT_TRUE(WaitFor([&] { return peer->Datagrams().size() > 0; }));
        EXPECT_EQ(peer->Datagrams().front(), "d0");
    }
}

} // namespace
