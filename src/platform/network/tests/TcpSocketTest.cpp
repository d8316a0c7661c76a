// CVSocketIO over real loopback connections: exchange, partial consumption,
// callbacks that fire once, vanished peers, liveness, keep-alive options and
// the bounded send queue.
#include "../src/Buffers_p.h"
#include "FullDescriptorTable.h"
#include "NamespaceSupport.h"
#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <thread>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace nettest;
using namespace std::chrono_literals;

namespace {

// ---------------------------------------------------------------------------
// Test sockets
// ---------------------------------------------------------------------------

// What a socket's callbacks saw; shared so it can be read after the socket is gone.
struct SocketStats {
    std::atomic<int> connectCalls{0};
    std::atomic<int> connectError{-1};
    std::atomic<int> connectDetail{-1};
    std::atomic<int> receiveCalls{0};
    std::atomic<int> sendCalls{0};
    std::atomic<int> closeCalls{0};
    std::atomic<bool> callbackAfterClose{false};
    std::atomic<bool> inReceive{false};
    std::atomic<bool> sendInsideReceive{false}; // an OnSend ran inside OnReceive
    std::atomic<std::size_t> seenEnd{0};        // stream offset of the end of the last presentation
    std::atomic<std::size_t> consumedTotal{0};
};

class TestSocket : public CVSocketIO {
public:
    static std::atomic<int> &Live()
    {
        static std::atomic<int> live{0};
        return live;
    }
    TestSocket() { ++Live(); }

    // Returns the bytes to consume; default: everything.
    std::function<int(IBuffer *)> receiveRule;
    std::function<void()> onConnectHook;

    std::shared_ptr<SocketStats> stats = std::make_shared<SocketStats>();
    std::atomic<int> &connectCalls = stats->connectCalls;
    std::atomic<int> &connectError = stats->connectError;
    std::atomic<int> &connectDetail = stats->connectDetail;
    std::atomic<int> &receiveCalls = stats->receiveCalls;
    std::atomic<int> &sendCalls = stats->sendCalls;
    std::atomic<int> &closeCalls = stats->closeCalls;
    std::atomic<bool> &callbackAfterClose = stats->callbackAfterClose;
    std::atomic<std::size_t> &seenEnd = stats->seenEnd;
    std::atomic<std::size_t> &consumedTotal = stats->consumedTotal;

    void OnConnect(int error, int detail) override
    {
        connectError = error;
        connectDetail = detail;
        ++connectCalls;
        if (onConnectHook)
            onConnectHook();
    }
    int OnReceive(IBuffer *buffer) override
    {
        if (closeCalls > 0)
            callbackAfterClose = true;
        ++receiveCalls;
        const std::string text = Text(buffer);
        int consumed = static_cast<int>(text.size());
        stats->inReceive = true;
        if (receiveRule)
            consumed = receiveRule(buffer);
        stats->inReceive = false;
        std::lock_guard lk(mu_);
        presented_.push_back(text);
        if (consumed > 0)
            data_ += text.substr(0, static_cast<std::size_t>(consumed));
        seenEnd = consumedTotal + text.size();
        consumedTotal += std::min<std::size_t>(consumed > 0 ? consumed : 0, text.size());
        return consumed;
    }
    void OnSend(int, IBuffer *) override
    {
        if (closeCalls > 0)
            callbackAfterClose = true;
        if (stats->inReceive)
            stats->sendInsideReceive = true;
        ++sendCalls;
    }
    void OnClose() override { ++closeCalls; }

    std::string Data() const
    {
        std::lock_guard lk(mu_);
        return data_;
    }
    std::vector<std::string> Presented() const
    {
        std::lock_guard lk(mu_);
        return presented_;
    }

protected:
    ~TestSocket() override { --Live(); }

private:
    mutable std::mutex mu_;
    std::string data_;
    std::vector<std::string> presented_;
};

class TestListener : public CVSocketIO {
public:
    std::atomic<int> acceptCalls{0};
    std::atomic<int> closeCalls{0};
    std::atomic<bool> refuse{false};
    std::function<void(TestSocket *)> configure;

    void OnAccept(const char *ip, int port, IAsyncIO **session) override
    {
        ++acceptCalls;
        if (refuse) {
            *session = nullptr;
            return;
        }
        auto *socket = new TestSocket();
        if (configure)
            configure(socket);
        socket->AddRef(); // the test's reference; the creation reference goes to the library
        {
            std::lock_guard lk(mu_);
            sessions_.push_back(socket);
            peers_.push_back(std::string(ip) + ":" + std::to_string(port));
        }
        *session = socket;
    }
    void OnClose() override { ++closeCalls; }

    TestSocket *Session(std::size_t i)
    {
        std::lock_guard lk(mu_);
        return i < sessions_.size() ? sessions_[i] : nullptr;
    }
    std::size_t SessionCount()
    {
        std::lock_guard lk(mu_);
        return sessions_.size();
    }
    std::vector<std::string> Peers()
    {
        std::lock_guard lk(mu_);
        return peers_;
    }
    void CloseAndReleaseSessions()
    {
        std::vector<TestSocket *> sessions;
        {
            std::lock_guard lk(mu_);
            sessions.swap(sessions_);
        }
        for (auto *s : sessions) {
            s->Close();
            s->Release();
        }
    }

private:
    std::mutex mu_;
    std::vector<TestSocket *> sessions_;
    std::vector<std::string> peers_;
};

// ---------------------------------------------------------------------------
// Plain sockets for the far end when it must misbehave
// ---------------------------------------------------------------------------

int RawConnect(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int RawListen(int &port, int receiveBuffer = 0)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at);
    ::listen(fd, 8);
    socklen_t len = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &len);
    port = ntohs(at.sin_port);
    return fd;
}

void AbortiveClose(int fd)
{
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// The descriptor of our own connection local:peer, found among the process's fds.
int FindConnectionFd(int localPort, int peerPort)
{
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in local{}, peer{};
        socklen_t a = sizeof local, b = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &a) != 0 || local.sin_family != AF_INET)
            continue;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &b) != 0)
            continue;
        if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == peerPort)
            return fd;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Fixture: a listener on 127.0.0.1:0 and helpers to connect to it
// ---------------------------------------------------------------------------

class TcpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogCapture::Get().Clear();
        listener_ = new TestListener();
        int port = 0;
        ASSERT_TRUE(VSucceeded(listener_->Listen(&port, 0, "127.0.0.1", true)));
        ASSERT_GT(port, 0);
        port_ = port;
    }

    void TearDown() override { Cleanup(); }

    // Closes and releases everything, then waits until the library has given
    // every reference back. Callable from a test body; runs once.
    void Cleanup()
    {
        if (!listener_)
            return;
        for (auto *c : clients_) {
            c->Close();
            c->Release();
        }
        clients_.clear();
        // Close the listener first: an accept already under way still
        // delivers its session, and OnClose comes after it on the same strand.
        listener_->Close();
        EXPECT_TRUE(WaitFor([this] { return listener_->closeCalls == 1; }));
        listener_->CloseAndReleaseSessions();
        listener_->Release();
        listener_ = nullptr;
        // Every socket gone means the library gave back every hold, so no
        // callback can follow; every buffer gone means no reference leaked.
        EXPECT_TRUE(WaitFor([] { return TestSocket::Live() == 0; }));
        EXPECT_TRUE(WaitFor([] { return CountedBuffer::Live() == 0; }));
    }

    TestSocket *NewClient()
    {
        auto *c = new TestSocket();
        clients_.push_back(c);
        return c;
    }

    // A connected client and its accepted session.
    std::pair<TestSocket *, TestSocket *> ConnectPair()
    {
        TestSocket *client = NewClient();
        const std::size_t before = listener_->SessionCount();
        EXPECT_TRUE(VSucceeded(client->Connect("127.0.0.1", port_)));
        EXPECT_TRUE(WaitFor([&] { return client->connectCalls == 1 && listener_->SessionCount() > before; }));
        EXPECT_EQ(client->connectError, 0);
        return {client, listener_->Session(before)};
    }

    TestListener *listener_ = nullptr;
    int port_ = 0;
    std::vector<TestSocket *> clients_;
};

// ---------------------------------------------------------------------------
// Exchange
// ---------------------------------------------------------------------------

TEST_F(TcpTest, ServerAndClientExchangeData)
{
    listener_->configure = [](TestSocket *s) {
        // Echo everything back, upper-cased, from inside the callback.
        s->receiveRule = [s](IBuffer *b) {
            std::string reply = Text(b);
            for (auto &ch : reply)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_TRUE(VSucceeded(SendText(*s, reply)));
            return static_cast<int>(b->GetBufferSize());
        };
    };
    const auto clientAndSession = ConnectPair();
    TestSocket *client = clientAndSession.first, *session = clientAndSession.second;
    ASSERT_NE(session, nullptr);

    ASSERT_TRUE(VSucceeded(SendText(*client, "hello ")));
    ASSERT_TRUE(VSucceeded(SendText(*client, "world")));
    EXPECT_TRUE(WaitFor([&] { return client->Data() == "HELLO WORLD"; })) << client->Data();
    // The session records what it read after its rule has sent the echo: the
    // client may hold the whole echo a moment before.
    EXPECT_TRUE(WaitFor([&] { return session->Data() == "hello world"; })) << session->Data();
    EXPECT_TRUE(WaitFor([&] { return client->sendCalls == 2; }));

    EXPECT_EQ(listener_->acceptCalls, 1);
    EXPECT_EQ(listener_->Peers().at(0), "127.0.0.1:" + std::to_string(client->GetLocalPort()));
    EXPECT_EQ(session->GetRemotePort(), client->GetLocalPort());
    EXPECT_EQ(client->GetRemotePort(), port_);
    EXPECT_EQ(client->GetLocalHostIp(), "127.0.0.1");
    EXPECT_TRUE(client->IsOpen());
    EXPECT_EQ(client->connectCalls, 1);
    EXPECT_EQ(client->closeCalls, 0);
}

TEST_F(TcpTest, SendsFromInsideTheReceiveCallbackArriveInOrderAndEachOnSendFollowsIt)
{
    // Per received piece: a small reply (written at once), a large one (more
    // than the kernel takes at once: the rest goes through the writer) and
    // another small one behind it.
    const std::string large(8u << 20, 'L');
    listener_->configure = [&large](TestSocket *s) {
        s->receiveRule = [s, &large](IBuffer *b) {
            const std::string text = Text(b);
            EXPECT_TRUE(VSucceeded(SendText(*s, "<" + text)));
            EXPECT_TRUE(VSucceeded(SendText(*s, large)));
            EXPECT_TRUE(VSucceeded(SendText(*s, text + ">")));
            return static_cast<int>(text.size());
        };
    };
    const auto clientAndSession = ConnectPair();
    TestSocket *client = clientAndSession.first, *session = clientAndSession.second;
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(VSucceeded(SendText(*client, "a")));
    const std::string once = "<a" + large + "a>";
    ASSERT_TRUE(WaitFor([&] { return client->Data().size() >= once.size(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(VSucceeded(SendText(*client, "b")));
    const std::string expected = once + "<b" + large + "b>";
    ASSERT_TRUE(WaitFor([&] { return client->Data().size() >= expected.size(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(client->Data() == expected);
    // Every buffer's OnSend came, none of them while the receive callback ran.
    EXPECT_TRUE(WaitFor([&] { return session->sendCalls == 6; })) << session->sendCalls;
    EXPECT_FALSE(session->stats->sendInsideReceive);
}

// A send that asks for no notice: written at once from another thread, from
// inside a callback, and (too large for the kernel at once) through the
// writer, mixed with ordinary sends: the bytes keep call order, only the
// ordinary sends get an OnSend, and every buffer is given back.
TEST_F(TcpTest, SendsWithoutNoticeKeepOrderAndGetNoOnSend)
{
    const std::string large(8u << 20, 'Q');
    auto quiet = [](CVSocketIO &s, const std::string &text) {
        IBuffer *b = CountedBuffer::Make(text);
        const VResult r = s.SendWithoutNotice(&b, 1, 0);
        b->Release();
        return r;
    };
    listener_->configure = [&](TestSocket *s) {
        s->receiveRule = [s, &quiet, &large](IBuffer *b) {
            const std::string text = Text(b);
            EXPECT_TRUE(VSucceeded(quiet(*s, "<" + text)));
            EXPECT_TRUE(VSucceeded(quiet(*s, large)));
            EXPECT_TRUE(VSucceeded(SendText(*s, text + ">")));
            return static_cast<int>(text.size());
        };
    };
    const auto clientAndSession = ConnectPair();
    TestSocket *client = clientAndSession.first, *session = clientAndSession.second;
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(VSucceeded(SendText(*client, "a")));
    const std::string inside = "<a" + large + "a>";
    ASSERT_TRUE(WaitFor([&] { return client->Data().size() >= inside.size(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(client->Data() == inside);
    EXPECT_TRUE(WaitFor([&] { return session->sendCalls == 1; })) << session->sendCalls;

    // From this thread: nothing is queued, so the first is written at once.
    ASSERT_TRUE(VSucceeded(quiet(*session, "[x")));
    ASSERT_TRUE(VSucceeded(quiet(*session, large)));
    ASSERT_TRUE(VSucceeded(SendText(*session, "x]")));
    const std::string expected = inside + "[x" + large + "x]";
    ASSERT_TRUE(WaitFor([&] { return client->Data().size() >= expected.size(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(client->Data() == expected);
    EXPECT_TRUE(WaitFor([&] { return session->sendCalls == 2; })) << session->sendCalls;
    // Notices come in send order: once the notice of one more ordinary send
    // is in, no late notice of the quiet sends before it can follow.
    ASSERT_TRUE(VSucceeded(SendText(*session, "!")));
    ASSERT_TRUE(WaitFor([&] { return session->sendCalls >= 3; })) << session->sendCalls;
    EXPECT_EQ(session->sendCalls, 3);
    Cleanup(); // every buffer, quiet or not, was given back
}

// Bytes sent without a notice from the caller's own memory: written at once
// when nothing is queued, and what the kernel does not take (a large one)
// copied and queued before any later send, from inside a callback and from
// another thread. The bytes keep call order, the caller may overwrite its
// own as soon as the call returns, and only the ordinary sends get an OnSend.
TEST_F(TcpTest, BytesSentWithoutNoticeKeepOrderAndAreTheCallersAgainOnReturn)
{
    std::string large(8u << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + i % 23);
    auto bytes = [](CVSocketIO &s, const std::string &text) {
        std::string mine = text;
        const VResult r =
            s.SendBytesWithoutNotice(reinterpret_cast<const std::uint8_t *>(mine.data()), mine.size(), 4096);
        std::fill(mine.begin(), mine.end(), '#'); // the caller's again
        return r;
    };
    listener_->configure = [&](TestSocket *s) {
        s->receiveRule = [s, &bytes, &large](IBuffer *b) {
            const std::string text = Text(b);
            EXPECT_TRUE(VSucceeded(bytes(*s, "<" + text)));
            EXPECT_TRUE(VSucceeded(bytes(*s, large)));
            EXPECT_TRUE(VSucceeded(SendText(*s, text + ">")));
            return static_cast<int>(text.size());
        };
    };
    const auto clientAndSession = ConnectPair();
    TestSocket *client = clientAndSession.first, *session = clientAndSession.second;
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(VSucceeded(SendText(*client, "a")));
    const std::string inside = "<a" + large + "a>";
    ASSERT_TRUE(WaitFor([&] { return client->Data().size() >= inside.size(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(client->Data() == inside);
    EXPECT_TRUE(WaitFor([&] { return session->sendCalls == 1; })) << session->sendCalls;

    ASSERT_TRUE(VSucceeded(bytes(*session, "[x")));
    ASSERT_TRUE(VSucceeded(bytes(*session, large)));
    ASSERT_TRUE(VSucceeded(bytes(*session, "-")));
    ASSERT_TRUE(VSucceeded(SendText(*session, "x]")));
    const std::string expected = inside + "[x" + large + "-x]";
    ASSERT_TRUE(WaitFor([&] { return client->Data().size() >= expected.size(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(client->Data() == expected);
    EXPECT_TRUE(WaitFor([&] { return session->sendCalls == 2; })) << session->sendCalls;
    // Notices come in send order: once the notice of one more ordinary send
    // is in, no late notice of the quiet sends before it can follow.
    ASSERT_TRUE(VSucceeded(SendText(*session, "!")));
    ASSERT_TRUE(WaitFor([&] { return session->sendCalls >= 3; })) << session->sendCalls;
    EXPECT_EQ(session->sendCalls, 3);

    const std::uint8_t one = 1;
    EXPECT_EQ(VResultStatus(session->SendBytesWithoutNotice(&one, 0)), VASYNC_INVALID_ARGUMENT);
    EXPECT_EQ(VResultStatus(NewClient()->SendBytesWithoutNotice(&one, 1)), VASYNC_NOT_CONNECTED);
    Cleanup(); // every queued copy was given back
}

TEST_F(TcpTest, LargeTransferArrivesWholeAndInOrder)
{
    const auto clientAndSession = ConnectPair();
    TestSocket *client = clientAndSession.first, *session = clientAndSession.second;
    std::string block(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + i % 23);
    ASSERT_TRUE(VSucceeded(SendText(*client, block.substr(0, 1000000))));
    ASSERT_TRUE(VSucceeded(SendText(*client, block.substr(1000000))));
    EXPECT_TRUE(WaitFor([&] { return session->Data().size() >= block.size(); }));
    EXPECT_TRUE(session->Data() == block);
}

// ---------------------------------------------------------------------------
// Partial consumption
// ---------------------------------------------------------------------------

// Every presentation must begin with the bytes not consumed so far; the
// table varies how much the receiver takes each time.
struct PartialCase {
    const char *name;
    int take; // bytes consumed per call (at most what is there)
};

class PartialConsume : public TcpTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialConsume, RestIsPresentedAgainWithTheNextData)
{
    const int take = GetParam().take;
    listener_->configure = [take](TestSocket *s) {
        s->receiveRule = [take](IBuffer *b) { return std::min<int>(take, static_cast<int>(b->GetBufferSize())); };
    };
    const auto clientAndSession = ConnectPair();
    TestSocket *client = clientAndSession.first, *session = clientAndSession.second;
    const std::vector<std::string> pieces = {"abcdefgh", "XY", "0123456789", "!"};
    std::string stream;
    for (const auto &piece : pieces) {
        const int before = session->receiveCalls;
        stream += piece;
        ASSERT_TRUE(VSucceeded(SendText(*client, piece)));
        ASSERT_TRUE(WaitFor([&] { return session->receiveCalls > before; }));
        // Let the piece arrive completely before the next one goes out.
        ASSERT_TRUE(WaitFor([&] { return session->seenEnd == stream.size(); }));
    }
    // Replay the presentations: each starts where consumption stopped.
    std::size_t consumed = 0;
    for (const auto &p : session->Presented()) {
        ASSERT_EQ(p, stream.substr(consumed, p.size())) << "presentation does not start with the rest";
        consumed += std::min<std::size_t>(p.size(), take);
    }
    EXPECT_EQ(session->Data(), stream.substr(0, consumed));
    // With partial consumption some rest was carried into a later call.
    if (take < 2) {
        EXPECT_GT(session->Presented().back().size(), pieces.back().size());
    }
}

INSTANTIATE_TEST_SUITE_P(Amounts, PartialConsume,
                         ::testing::Values(PartialCase{"nothing", 0}, PartialCase{"one", 1}, PartialCase{"three", 3},
                                           PartialCase{"all", 1 << 20}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TcpTest, KeptBufferStaysAsPresented)
{
    std::mutex mu;
    std::vector<IBuffer *> kept;
    listener_->configure = [&](TestSocket *s) {
        s->receiveRule = [&](IBuffer *b) {
            b->AddRef(); // like a queue handing the block to another thread
            std::lock_guard lk(mu);
            kept.push_back(b);
            return 2;
        };
    };
    // The session counts a call before its rule runs: wait for what the rule
    // kept, or the second block may still be on its way into `kept`.
    const auto keptCount = [&] {
        std::lock_guard lk(mu);
        return kept.size();
    };
    auto [client, session] = ConnectPair();
    ASSERT_TRUE(VSucceeded(SendText(*client, "abcd")));
    ASSERT_TRUE(WaitFor([&] { return keptCount() == 1; }));
    ASSERT_TRUE(VSucceeded(SendText(*client, "ef")));
    ASSERT_TRUE(WaitFor([&] { return keptCount() == 2; }));

    std::lock_guard lk(mu);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(Text(kept[0]), "abcd"); // untouched although "cd" was carried on
    EXPECT_EQ(Text(kept[1]), "cdef");
    for (auto *b : kept)
        b->Release();
}

TEST_F(TcpTest, NegativeReceiveResultClosesTheConnection)
{
    listener_->configure = [](TestSocket *s) { s->receiveRule = [](IBuffer *) { return -1; }; };
    const auto clientAndSession = ConnectPair();
    TestSocket *client = clientAndSession.first, *session = clientAndSession.second;
    ASSERT_TRUE(VSucceeded(SendText(*client, "garbage")));
    EXPECT_TRUE(WaitFor([&] { return session->closeCalls == 1 && client->closeCalls == 1; }));
}

TEST_F(TcpTest, UnconsumedBytesBeyondTheLimitCloseTheConnection)
{
    listener_->configure = [](TestSocket *s) {
        s->SetReceiveLimit(1000);
        s->receiveRule = [](IBuffer *) { return 0; };
    };
    const auto clientAndSession = ConnectPair();
    TestSocket *client = clientAndSession.first, *session = clientAndSession.second;
    ASSERT_TRUE(VSucceeded(SendText(*client, std::string(5000, 'x'))));
    EXPECT_TRUE(WaitFor([&] { return session->closeCalls == 1; }));
    EXPECT_TRUE(LogCapture::Get().Contains(VAsyncLogLevel::Error, "receive", "receive limit"));
}

// ---------------------------------------------------------------------------
// Close and accept callbacks
// ---------------------------------------------------------------------------

enum class Closer { Client, Session, Both, ClientTwice, ClientFromCallback };

std::string CloserName(Closer c)
{
    switch (c) {
    case Closer::Client: return "Client";
    case Closer::Session: return "Session";
    case Closer::Both: return "Both";
    case Closer::ClientTwice: return "ClientTwice";
    case Closer::ClientFromCallback: return "ClientFromCallback";
    }
    return "Unknown";
}

class CloseOnce : public TcpTest, public ::testing::WithParamInterface<Closer> {};

TEST_P(CloseOnce, EachSideSeesOneClose)
{
    const auto clientAndSession = ConnectPair();
    TestSocket *client = clientAndSession.first, *session = clientAndSession.second;
    ASSERT_TRUE(VSucceeded(SendText(*client, "x")));
    ASSERT_TRUE(WaitFor([&] { return session->Data() == "x"; }));
    switch (GetParam()) {
    case Closer::Client: client->Close(); break;
    case Closer::Session: session->Close(); break;
    case Closer::Both:
        client->Close();
        session->Close();
        break;
    case Closer::ClientTwice:
        client->Close();
        client->Close();
        break;
    case Closer::ClientFromCallback:
        client->receiveRule = [client = client](IBuffer *b) {
            client->Close();
            client->Close();
            return static_cast<int>(b->GetBufferSize());
        };
        ASSERT_TRUE(VSucceeded(SendText(*session, "bye")));
        break;
    }
    ASSERT_TRUE(WaitFor([&] { return client->closeCalls >= 1 && session->closeCalls >= 1; }));
    EXPECT_FALSE(client->IsOpen());
    // Once every socket is gone nothing can follow; count then.
    auto clientStats = client->stats;
    auto sessionStats = session->stats;
    Cleanup();
    EXPECT_EQ(clientStats->closeCalls, 1);
    EXPECT_EQ(sessionStats->closeCalls, 1);
    EXPECT_EQ(clientStats->connectCalls, 1);
    EXPECT_FALSE(clientStats->callbackAfterClose);
    EXPECT_FALSE(sessionStats->callbackAfterClose);
    // An orderly close is not an error.
    EXPECT_EQ(LogCapture::Get().Count(VAsyncLogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseOnce,
                         ::testing::Values(Closer::Client, Closer::Session, Closer::Both, Closer::ClientTwice,
                                           Closer::ClientFromCallback),
                         [](const auto &info) { return CloserName(info.param); });

TEST_F(TcpTest, AcceptFiresOncePerConnectionAndListenerCloseStopsIt)
{
    constexpr int kClients = 6;
    for (int i = 0; i < kClients; ++i)
        ConnectPair();
    EXPECT_EQ(listener_->acceptCalls, kClients);
    EXPECT_EQ(listener_->SessionCount(), static_cast<std::size_t>(kClients));

    listener_->Close();
    ASSERT_TRUE(WaitFor([&] { return listener_->closeCalls == 1; }));
    TestSocket *late = NewClient();
    ASSERT_TRUE(VSucceeded(late->Connect("127.0.0.1", port_)));
    ASSERT_TRUE(WaitFor([&] { return late->connectCalls == 1; }));
    EXPECT_EQ(late->connectError, ECONNREFUSED);
    EXPECT_EQ(late->connectDetail, static_cast<int>(kVAsyncOsModule));
    EXPECT_EQ(listener_->acceptCalls, kClients);
    EXPECT_EQ(listener_->closeCalls, 1);
}

TEST_F(TcpTest, RefusedAcceptClosesTheConnection)
{
    listener_->refuse = true;
    TestSocket *client = NewClient();
    ASSERT_TRUE(VSucceeded(client->Connect("127.0.0.1", port_)));
    EXPECT_TRUE(WaitFor([&] { return client->closeCalls == 1; }));
    EXPECT_EQ(listener_->acceptCalls, 1);
    EXPECT_EQ(listener_->SessionCount(), 0u);
}

// A full descriptor table makes every accept fail at once while the
// connection waits in the backlog: the listener pauses between tries
// (longer and longer) instead of spinning on the failure, and accepts the
// connection once descriptors are free again.
TEST_F(TcpTest, AFullDescriptorTableMakesTheListenerPauseNotSpin)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A descriptor another thread of the program frees while the table is
    // meant to be full (a late close) lets a retry accept before the top-up
    // takes it again: the set-up is tried again then, at most eight times,
    // on a fresh table and connection; a machine where every try met such a
    // close cannot show the pause (skipped there, never passed without it).
    FullDescriptorTable table;
    int client = -1;
    bool held = false;
    for (int attempt = 0; attempt < 8 && !held; ++attempt) {
        if (client >= 0)
            ::close(client);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(client, 0);
        LogCapture::Get().Clear();
        const int acceptedBefore = listener_->acceptCalls;
        if (!table.Fill(client)) {
            ::close(client);
            GTEST_SKIP() << "the descriptor table could not be filled";
        }
        const int connected = ::connect(client, reinterpret_cast<sockaddr *>(&to), sizeof to);
        const int connectErrno = errno;
        std::atomic<bool> keepFull{true};
        std::thread topUp([&] {
            while (keepFull) {
                table.TopUp(client);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // The first failed accept is logged; the table stays full a second more.
        const bool failedOnce =
            WaitFor([] { return LogCapture::Get().Contains(VAsyncLogLevel::Error, "accept failed"); });
        if (failedOnce)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        keepFull = false;
        topUp.join();
        // Read before the table is freed: a retry due just then may accept at
        // once, which is right.
        const bool acceptedWhileFull = listener_->acceptCalls != acceptedBefore;
        table.Release();
        ASSERT_EQ(connected, 0) << std::strerror(connectErrno);
        ASSERT_TRUE(WaitFor([&] { return listener_->acceptCalls == acceptedBefore + 1; }));
        held = failedOnce && !acceptedWhileFull;
    }
    ::close(client);
    if (!held)
        GTEST_SKIP() << "every try met a descriptor freed by a late close: no full table could be held";
    const std::string again = LogCapture::Get().Line(VAsyncLogLevel::Warning, "accept works again after ");
    ASSERT_FALSE(again.empty());
    const int failures = std::atoi(again.c_str() + std::strlen("accept works again after "));
    // Pauses of 100, 200, 400, 800 ms ... : a handful of tries in the second,
    // where a spinning loop fails thousands of times.
    EXPECT_GE(failures, 2) << again;
    EXPECT_LE(failures, 8) << again;
}

// ---------------------------------------------------------------------------
// Connect outcomes
// ---------------------------------------------------------------------------

TEST_F(TcpTest, ConnectToAClosedPortReportsTheErrorOnceAndNoClose)
{
    int freePort = 0;
    ::close(RawListen(freePort)); // nobody listens there any more
    TestSocket *client = NewClient();
    ASSERT_TRUE(VSucceeded(client->Connect("127.0.0.1", freePort)));
    ASSERT_TRUE(WaitFor([&] { return client->connectCalls == 1; }));
    EXPECT_EQ(client->connectError, ECONNREFUSED);
    EXPECT_TRUE(LogCapture::Get().Contains(VAsyncLogLevel::Error, "connect", "error_code"));
    auto stats = client->stats;
    Cleanup();
    EXPECT_EQ(stats->connectCalls, 1);
    EXPECT_EQ(stats->closeCalls, 0);
}

TEST_F(TcpTest, CloseWhileConnectingReportsExactlyOneOutcome)
{
    // Whether the connect wins the race or not, there is one OnConnect, and
    // an OnClose only after a successful one.
    std::vector<std::shared_ptr<SocketStats>> stats;
    for (int i = 0; i < 20; ++i) {
        TestSocket *client = NewClient();
        ASSERT_TRUE(VSucceeded(client->Connect("127.0.0.1", port_)));
        client->Close();
        stats.push_back(client->stats);
    }
    Cleanup();
    for (auto &s : stats) {
        EXPECT_EQ(s->connectCalls, 1);
        if (s->connectError == 0) {
            EXPECT_EQ(s->closeCalls, 1);
        } else {
            EXPECT_EQ(s->connectError, ECANCELED);
            EXPECT_EQ(s->closeCalls, 0);
        }
    }
}

TEST_F(TcpTest, CallsOnAWrongStateAreRefused)
{
    TestSocket *client = NewClient();
    EXPECT_EQ(VResultStatus(client->Connect(nullptr, port_)), VASYNC_INVALID_ARGUMENT);
    EXPECT_EQ(VResultStatus(client->Connect("127.0.0.1", 0)), VASYNC_INVALID_ARGUMENT);
    EXPECT_EQ(VResultStatus(SendText(*client, "x")), VASYNC_NOT_CONNECTED);
    EXPECT_FALSE(client->TestAlive(1000));
    ASSERT_TRUE(VSucceeded(client->Connect("127.0.0.1", port_)));
    EXPECT_EQ(VResultStatus(client->Connect("127.0.0.1", port_)), VASYNC_INVALID_STATE);
    EXPECT_EQ(VResultStatus(client->Listen(0, "127.0.0.1", true)), VASYNC_INVALID_STATE);
    EXPECT_EQ(VResultStatus(client->Send(static_cast<IBuffer *>(nullptr))), VASYNC_INVALID_ARGUMENT);
}

TEST_F(TcpTest, ListenOnABusyPortReturnsTheSystemError)
{
    TestSocket *second = NewClient();
    const VResult r = second->Listen(port_, "127.0.0.1", false);
    EXPECT_EQ(VResultModule(r), kVAsyncOsModule);
    EXPECT_EQ(VResultStatus(r), static_cast<std::uint32_t>(EADDRINUSE));
    EXPECT_TRUE(LogCapture::Get().Contains(VAsyncLogLevel::Error, "listen", "error_code"));
    EXPECT_EQ(VResultStatus(second->Listen(0, "not an address", false)), VASYNC_INVALID_ARGUMENT);
}

// ---------------------------------------------------------------------------
// Vanished peers
// ---------------------------------------------------------------------------

TEST_F(TcpTest, PeerThatVanishesIsReportedThroughClose)
{
    // The far end resets the connection without an orderly close.
    const int fd = RawConnect(port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WaitFor([&] { return listener_->SessionCount() == 1; }));
    TestSocket *session = listener_->Session(0);
    ASSERT_EQ(::send(fd, "abc", 3, 0), 3);
    ASSERT_TRUE(WaitFor([&] { return session->Data() == "abc"; }));
    AbortiveClose(fd);
    EXPECT_TRUE(WaitFor([&] { return session->closeCalls == 1; }));
    EXPECT_FALSE(session->TestAlive(60000));
    EXPECT_TRUE(
        LogCapture::Get().Contains(VAsyncLogLevel::Error, "receive", "error_code " + std::to_string(ECONNRESET)));
    EXPECT_EQ(VResultStatus(SendText(*session, "late")), VASYNC_NOT_CONNECTED);
}

TEST_F(TcpTest, ServerThatVanishesIsReportedToTheClient)
{
    int port = 0;
    const int server = RawListen(port);
    TestSocket *client = NewClient();
    ASSERT_TRUE(VSucceeded(client->Connect("127.0.0.1", port)));
    const int accepted = ::accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    ASSERT_TRUE(WaitFor([&] { return client->connectCalls == 1; }));
    AbortiveClose(accepted);
    ::close(server);
    EXPECT_TRUE(WaitFor([&] { return client->closeCalls == 1; }));
}

TEST_F(TcpTest, PeerHostThatVanishesIsFoundByKeepAlive)
{
    // The peer's host goes silent (its link goes down): no reset, no close.
    // Only keep-alive probes can tell, and the close callback reports it.
    PeerNamespace ns;
    if (!ns.ok())
        GTEST_SKIP() << "cannot create a network namespace here";
    auto *listener = new TestListener();
    listener->configure = [](TestSocket *s) { s->SetKeepAlive(true, 1000, 1000); };
    int port = 0;
    ASSERT_TRUE(VSucceeded(listener->Listen(&port, 0, ns.hostIp().c_str(), true)));

    int peer = -1;
    ASSERT_TRUE(ns.RunInside([&] {
        peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, ns.hostIp().c_str(), &to.sin_addr);
        if (::connect(peer, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 || ::send(peer, "hi", 2, 0) != 2) {
            ::close(peer);
            peer = -1;
        }
    }));
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitFor([&] { return listener->SessionCount() == 1; }));
    TestSocket *session = listener->Session(0);
    ASSERT_TRUE(WaitFor([&] { return session->Data() == "hi"; }));

    ASSERT_TRUE(ns.InNs({"ip", "link", "set", ns.peerInterface(), "down"}));
    // Idle 1 s, then the system's count of unanswered probes 1 s apart.
    EXPECT_TRUE(WaitFor([&] { return session->closeCalls == 1; }, std::chrono::seconds(60)));
    EXPECT_TRUE(
        LogCapture::Get().Contains(VAsyncLogLevel::Error, "receive", "error_code " + std::to_string(ETIMEDOUT)));
    listener->Close();
    ASSERT_TRUE(WaitFor([&] { return listener->closeCalls == 1; }));
    listener->CloseAndReleaseSessions();
    listener->Release();
    ::close(peer);
}

// ---------------------------------------------------------------------------
// Liveness and keep-alive
// ---------------------------------------------------------------------------

TEST_F(TcpTest, TestAliveIsFalseAfterSilenceAndTrueAfterBytes)
{
    const auto clientAndSession = ConnectPair();
    TestSocket *client = clientAndSession.first, *session = clientAndSession.second;
    EXPECT_TRUE(session->TestAlive(60000));
    // A silent peer: false once the limit has passed.
    EXPECT_TRUE(WaitFor([&] { return !session->TestAlive(50); }));
    EXPECT_TRUE(session->TestAlive(60000)); // the socket itself is still open
    const int before = session->receiveCalls;
    ASSERT_TRUE(VSucceeded(SendText(*client, "ping")));
    ASSERT_TRUE(WaitFor([&] { return session->receiveCalls > before; }));
    EXPECT_TRUE(session->TestAlive(5000));
    // Sending does not count as life: only received bytes do.
    EXPECT_TRUE(WaitFor([&] { return !client->TestAlive(50); }));
    client->Close();
    ASSERT_TRUE(WaitFor([&] { return client->closeCalls == 1; }));
    EXPECT_FALSE(client->TestAlive(60000));
}

struct KeepAliveCase {
    int idleMs, intervalMs, wantIdleS, wantIntervalS;
};

class KeepAlive : public TcpTest, public ::testing::WithParamInterface<KeepAliveCase> {};

TEST_P(KeepAlive, SetsTheSocketOptions)
{
    const auto c = GetParam();
    auto [client, session] = ConnectPair();
    ASSERT_TRUE(client->SetKeepAlive(true, c.idleMs, c.intervalMs));
    const int fd = FindConnectionFd(client->GetLocalPort(), port_);
    ASSERT_GE(fd, 0);
    int on = 0, idle = 0, interval = 0;
    socklen_t len = sizeof(int);
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len), 0);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len), 0);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &len), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(idle, c.wantIdleS);
    EXPECT_EQ(interval, c.wantIntervalS);

    ASSERT_TRUE(client->SetKeepAlive(false, 0, 0));
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len), 0);
    EXPECT_EQ(on, 0);
}

INSTANTIATE_TEST_SUITE_P(Values, KeepAlive,
                         ::testing::Values(KeepAliveCase{5000, 3000, 5, 3}, KeepAliveCase{1500, 1, 2, 1},
                                           KeepAliveCase{0, 0, 1, 1}),
                         [](const auto &info) {
                             return "idle" + std::to_string(info.param.idleMs) + "ms_interval" +
                                    std::to_string(info.param.intervalMs) + "ms";
                         });

TEST_F(TcpTest, KeepAliveSetBeforeConnectIsAppliedOnOpen)
{
    TestSocket *client = NewClient();
    ASSERT_TRUE(client->SetKeepAlive(true, 7000, 2000));
    ASSERT_TRUE(VSucceeded(client->Connect("127.0.0.1", port_)));
    ASSERT_TRUE(WaitFor([&] { return client->connectCalls == 1; }));
    const int fd = FindConnectionFd(client->GetLocalPort(), port_);
    ASSERT_GE(fd, 0);
    int idle = 0;
    socklen_t len = sizeof idle;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len), 0);
    EXPECT_EQ(idle, 7);
}

// Every write is a whole message: neither end holds a small one back for
// the acknowledgement of the one before (a session's pushed messages came
// some 40 ms late that way).
TEST_F(TcpTest, AcceptedAndConnectedSocketsSendWithoutDelay)
{
    auto [client, session] = ConnectPair();
    ASSERT_NE(session, nullptr);
    const int clientFd = FindConnectionFd(client->GetLocalPort(), port_);
    const int sessionFd = FindConnectionFd(port_, client->GetLocalPort());
    ASSERT_GE(clientFd, 0);
    ASSERT_GE(sessionFd, 0);
    for (const int fd : {clientFd, sessionFd}) {
        int on = 0;
        socklen_t len = sizeof on;
        ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
        EXPECT_EQ(on, 1) << (fd == clientFd ? "connected" : "accepted");
    }
}

// ---------------------------------------------------------------------------
// Bounded send queue
// ---------------------------------------------------------------------------

TEST_F(TcpTest, FullSendQueueRefusesAndLosesNothingAccepted)
{
    int port = 0;
    const int server = RawListen(port, 4096);
    TestSocket *client = NewClient();
    client->SetSendQueueLimit(4, std::size_t(64) << 20);
    ASSERT_TRUE(VSucceeded(client->Connect("127.0.0.1", port)));
    const int peer = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitFor([&] { return client->connectCalls == 1; }));

    // The peer reads nothing: the kernel buffers fill, then the queue.
    CountedBuffer *block = CountedBuffer::Make(std::string(256 * 1024, 'q'));
    std::size_t accepted = 0;
    VResult refusal = VAsyncOk();
    for (int i = 0; i < 2000 && VSucceeded(refusal); ++i) {
        VResult r = client->Send(block);
        if (VSucceeded(r))
            ++accepted;
        else
            refusal = r;
    }
    ASSERT_EQ(VResultStatus(refusal), VASYNC_QUEUE_FULL);
    EXPECT_TRUE(LogCapture::Get().Contains(VAsyncLogLevel::Warning, "send queue full"));
    EXPECT_EQ(VResultStatus(client->TrySend(block)), VASYNC_BUSY);
    EXPECT_EQ(VResultStatus(client->Send(block, 1)), VASYNC_QUEUE_FULL);
    IBuffer *pair[2] = {block, block};
    EXPECT_EQ(VResultStatus(client->Send(pair, 2, 0)), VASYNC_QUEUE_FULL);

    // Drain: exactly the accepted buffers arrive, nothing more, nothing less.
    const std::size_t expected = accepted * block->GetBufferSize();
    std::size_t got = 0;
    std::vector<char> chunk(1 << 16);
    while (got < expected) {
        const ssize_t n = ::recv(peer, chunk.data(), chunk.size(), 0);
        ASSERT_GT(n, 0);
        got += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(WaitFor([&] { return client->sendCalls == static_cast<int>(accepted); }));
    EXPECT_TRUE(VSucceeded(client->TrySend(block))); // idle again
    block->Release();
    ::close(peer);
    ::close(server);
}

TEST_F(TcpTest, QueuedBuffersAreGivenBackWhenTheConnectionCloses)
{
    int port = 0;
    const int server = RawListen(port, 4096);
    TestSocket *client = NewClient();
    ASSERT_TRUE(VSucceeded(client->Connect("127.0.0.1", port)));
    const int peer = ::accept(server, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] { return client->connectCalls == 1; }));
    for (int i = 0; i < 64; ++i)
        SendText(*client, std::string(256 * 1024, 'z'));
    client->Close();
    ASSERT_TRUE(WaitFor([&] { return client->closeCalls == 1; }));
    EXPECT_TRUE(WaitFor([] { return CountedBuffer::Live() == 0; }));
    ::close(peer);
    ::close(server);
}

// Flush, then close: what was queued before CloseAfterSend arrives whole,
// then the end of the stream; nothing is accepted after the call. A peer that
// reads slowly makes the queue hold most of it when the call is made.
TEST_F(TcpTest, CloseAfterSendWritesWhatWasQueuedThenCloses)
{
    struct Case {
        const char *name;
        std::size_t blocks; // of 256 KiB; 0: a few bytes, written at once
    };
    const Case cases[] = {{"queued behind a slow reader", 32}, {"nothing queued", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int port = 0;
        const int server = RawListen(port, 4096);
        TestSocket *client = NewClient();
        ASSERT_TRUE(VSucceeded(client->Connect("127.0.0.1", port)));
        const int peer = ::accept(server, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(WaitFor([&] { return client->connectCalls == 1; }));
        std::string expected;
        for (std::size_t i = 0; i < c.blocks; ++i) {
            const std::string block(256 * 1024, static_cast<char>('a' + i % 26));
            ASSERT_TRUE(VSucceeded(SendText(*client, block)));
            expected += block;
        }
        ASSERT_TRUE(VSucceeded(SendText(*client, "last words")));
        expected += "last words";
        ASSERT_TRUE(VSucceeded(client->CloseAfterSend()));
        EXPECT_EQ(VResultStatus(SendText(*client, "too late")), VASYNC_NOT_CONNECTED);

        std::string got;
        std::vector<char> chunk(1 << 16);
        for (;;) {
            const ssize_t n = ::recv(peer, chunk.data(), chunk.size(), 0);
            if (n <= 0)
                break; // the end of the stream (or a reset: the test then fails below)
            got.append(chunk.data(), static_cast<std::size_t>(n));
        }
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        EXPECT_TRUE(WaitFor([&] { return client->closeCalls == 1; }));
        EXPECT_TRUE(WaitFor([&] { return client->sendCalls == static_cast<int>(c.blocks) + 1; }))
            << client->sendCalls;
        ::close(peer);
        ::close(server);
    }
}

// ---------------------------------------------------------------------------
// Library start-up
// ---------------------------------------------------------------------------

TEST_F(TcpTest, LastUninitClosesOpenSocketsAndInitStartsAgain)
{
    auto [client, session] = ConnectPair();
    ASSERT_TRUE(VSucceeded(DllInitVAsync())); // counted: two now
    ASSERT_TRUE(VSucceeded(DllUninitVAsync()));
    EXPECT_TRUE(client->IsOpen()); // one start-up left

    ASSERT_TRUE(VSucceeded(DllUninitVAsync()));
    EXPECT_EQ(client->closeCalls, 1);
    EXPECT_EQ(session->closeCalls, 1);
    EXPECT_EQ(listener_->closeCalls, 1);
    TestSocket *refused = NewClient();
    EXPECT_EQ(VResultStatus(refused->Connect("127.0.0.1", port_)), VASYNC_NOT_INITIALIZED);

    ASSERT_TRUE(VSucceeded(DllInitVAsync()));
    // Working again.
    listener_->CloseAndReleaseSessions();
    listener_->Release();
    listener_ = new TestListener();
    int port = 0;
    ASSERT_TRUE(VSucceeded(listener_->Listen(&port, 0, "127.0.0.1", true)));
    port_ = port;
    const auto client2AndSession2 = ConnectPair();
    TestSocket *client2 = client2AndSession2.first, *session2 = client2AndSession2.second;
    ASSERT_TRUE(VSucceeded(SendText(*client2, "again")));
    EXPECT_TRUE(WaitFor([&] { return session2->Data() == "again"; }));
}

} // namespace

// ---------------------------------------------------------------------------
// Keep-alive probe count and user time-out
// ---------------------------------------------------------------------------

TEST_F(TcpTest, KeepAliveProbeCountAndUserTimeoutAreSetAndResetWhenOff)
{
    auto [client, session] = ConnectPair();
    ASSERT_TRUE(client->SetKeepAlive(true, 1000, 1000, 3, 4000));
    const int fd = FindConnectionFd(client->GetLocalPort(), port_);
    ASSERT_GE(fd, 0);
    int idle = 0, interval = 0, count = 0;
    unsigned int userTimeout = 0;
    socklen_t len = sizeof(int);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len), 0);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &len), 0);
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, &len), 0);
    len = sizeof userTimeout;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &len), 0);
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(interval, 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(userTimeout, 4000u);

    // Off: the user time-out must not outlive the keep-alive that asked for it.
    ASSERT_TRUE(client->SetKeepAlive(false, 0, 0, 0, 0));
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &len), 0);
    EXPECT_EQ(userTimeout, 0u);
    EXPECT_FALSE(client->SetKeepAlive(true, 1000, 1000, -1, 0));
}

TEST_F(TcpTest, KeepAliveProbeCountSetBeforeConnectIsAppliedOnOpen)
{
    TestSocket *client = NewClient();
    ASSERT_TRUE(client->SetKeepAlive(true, 1000, 1000, 5, 3000));
    ASSERT_TRUE(VSucceeded(client->Connect("127.0.0.1", port_)));
    ASSERT_TRUE(WaitFor([&] { return client->connectCalls == 1; }));
    const int fd = FindConnectionFd(client->GetLocalPort(), port_);
    ASSERT_GE(fd, 0);
    int count = 0;
    unsigned int userTimeout = 0;
    socklen_t len = sizeof count;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, &len), 0);
    len = sizeof userTimeout;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &len), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(userTimeout, 3000u);
}

// The receive block once everything in it was consumed: given back above the
// size the socket keeps (1 MiB unless set), kept up to it.
TEST(ReceiveBlock, IsKeptUpToTheSetSizeOnceConsumed)
{
    using vasync::detail::RecvBuffer;
    struct Case {
        const char *name;
        std::size_t grownTo;
        std::size_t keep;
        bool kept;
    };
    const Case cases[] = {
        {"small block, default", 64 * 1024, RecvBuffer::kShrinkAbove, true},
        {"large block, default", 2 * 1024 * 1024, RecvBuffer::kShrinkAbove, false},
        {"large block, kept up to 8 MiB", 2 * 1024 * 1024, 8 * 1024 * 1024, true},
        {"larger than the kept size", 9 * 1024 * 1024, 8 * 1024 * 1024, false},
    };
    for (const Case &c : cases) {
        RecvBuffer *b = RecvBuffer::Create();
        std::size_t room = 0;
        b->Tail(c.grownTo, room);
        b->Commit(c.grownTo);
        b->Consume(c.grownTo / 2, c.keep); // a rest stays: never given back
        EXPECT_GE(b->Capacity(), c.grownTo) << c.name;
        b->Consume(c.grownTo, c.keep);
        EXPECT_EQ(b->Used(), 0u) << c.name;
        EXPECT_EQ(b->Capacity(), c.kept ? c.grownTo : 0u) << c.name;
        b->Release();
    }
}
