// CVUdpSocketIO over loopback: datagrams both ways, one OnReceive per
// datagram with its sender, close once per opening, and reopening.
#include "TestSupport.h"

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

    std::function<void(TestUdp *, const std::string &)> onDatagram;
    std::atomic<int> closeCalls{0};

    int OnReceive(IBuffer *buffer) override
    {
        const std::string text = Text(buffer);
        std::string ip;
        int port = 0;
        GetLastSender(ip, port);
        {
            std::lock_guard lk(mu_);
            datagrams_.push_back(text);
            senders_.push_back(ip + ":" + std::to_string(port));
        }
        if (onDatagram)
            onDatagram(this, text);
        return static_cast<int>(buffer->GetBufferSize());
    }
    void OnClose() override { ++closeCalls; }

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
    std::vector<std::string> senders_;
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
    server->onDatagram = [](TestUdp *self, const std::string &text) {
        std::string ip;
        int port = 0;
        ASSERT_TRUE(self->GetLastSender(ip, port));
        EXPECT_TRUE(VSucceeded(SendDatagram(*self, "re:" + text, ip.c_str(), port)));
    };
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
    std::mutex gate;
    std::unique_lock held(gate);
    std::atomic<bool> inFirst{false};
    server->onDatagram = [&](TestUdp *, const std::string &) {
        if (!inFirst.exchange(true))
            std::lock_guard wait(gate);
    };
    ASSERT_TRUE(VSucceeded(server->SetServerInfo("127.0.0.1", 9, false)));
    EXPECT_GE(server->GetReceiveBufferBytes(), 2 << 20);
    TestUdp *client = New();
    ASSERT_TRUE(VSucceeded(client->SetServerInfo("127.0.0.1", server->GetLocalPort(), false)));
    ASSERT_TRUE(VSucceeded(SendDatagram(*client, "first")));
    ASSERT_TRUE(WaitFor([&] { return inFirst.load(); }));
    const std::string payload(200, 'p');
    for (int i = 0; i < kBurst; ++i)
        ASSERT_TRUE(VSucceeded(SendDatagram(*client, payload)));
    ASSERT_TRUE(WaitFor([] { return CountedBuffer::Live() == 0; })); // all handed to the kernel
    held.unlock();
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

} // namespace
