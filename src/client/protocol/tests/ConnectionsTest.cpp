// The two connections against a small fake master on 127.0.0.1 (port 0).
#include "KeepAlive_p.h"
#include "TVKConnections_p.h"

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_Wire/Packet.h>
#include <QSV_Wire/StreamBuffer.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>
#include <vector>

// The test's own message record: the transport only moves shared pointers.
class TVKMSG {
public:
    std::uint32_t code = 0;
    std::vector<std::u16string> entries;
};

using namespace plexa::protocol;
using namespace std::chrono_literals;

namespace {

// One listening socket that accepts one peer at a time and records its packets.
class FakeMaster {
public:
    FakeMaster()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listen_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeMaster()
    {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        CloseClient();
        thread_.join();
    }
    int Port() const { return port_; }

    bool WaitPackets(std::size_t n, std::chrono::milliseconds t = 10s)
    {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, t, [&] { return packets_.size() >= n; });
    }
    std::vector<wire::PACKET_HEADER> Headers()
    {
        std::lock_guard<std::mutex> g(m_);
        return packets_;
    }
    std::vector<std::u16string> Bodies()
    {
        std::lock_guard<std::mutex> g(m_);
        return bodies_;
    }
    bool WaitKeepAlives(int n, std::chrono::milliseconds t = 10s)
    {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, t, [&] { return keepAlives_ >= n; });
    }
    int KeepAlives()
    {
        std::lock_guard<std::mutex> g(m_);
        return keepAlives_;
    }
    int Accepted()
    {
        std::lock_guard<std::mutex> g(m_);
        return accepted_;
    }
    // True once the client that connected has closed its end.
    bool WaitClientGone(std::chrono::milliseconds t = 10s)
    {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, t, [&] { return accepted_ > 0 && client_ < 0; });
    }
    void Write(const std::string &bytes)
    {
        std::lock_guard<std::mutex> g(m_);
        if (client_ >= 0)
            (void)::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void CloseClient()
    {
        std::lock_guard<std::mutex> g(m_);
        if (client_ >= 0)
            ::shutdown(client_, SHUT_RDWR);
    }

private:
    void Run()
    {
        for (;;) {
            const int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0)
                return;
            {
                std::lock_guard<std::mutex> g(m_);
                client_ = c;
                ++accepted_;
            }
            wire::StreamAssembler in;
            char buf[4096];
            for (;;) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                in.Feed(buf, std::size_t(n), [&](const wire::PacketView &p) {
                    std::lock_guard<std::mutex> g(m_);
                    if (p.IsKeepAlive()) {
                        ++keepAlives_;
                        cv_.notify_all();
                        return;
                    }
                    packets_.push_back(p.header);
                    bodies_.push_back(p.BodyText());
                    cv_.notify_all();
                });
            }
            std::lock_guard<std::mutex> g(m_);
            ::close(c);
            client_ = -1;
            cv_.notify_all();
        }
    }

    int listen_ = -1;
    int port_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    int client_ = -1;
    int accepted_ = 0;
    int keepAlives_ = 0;
    std::vector<wire::PACKET_HEADER> packets_;
    std::vector<std::u16string> bodies_;
    std::thread thread_;
};

std::mutex g_msgLock;
std::condition_variable g_msgCv;
void Heard(std::string what);

struct Event {
    unsigned status, module;
    std::string host;
    int port;
};
std::mutex g_eventLock;
std::condition_variable g_eventCv;
std::vector<Event> g_events;
void OnConnectEvent(unsigned status, unsigned module, const char *host, int port)
{
    if (status != 0)
        Heard("loss " + std::to_string(status));
    std::lock_guard<std::mutex> g(g_eventLock);
    g_events.push_back({status, module, host, port});
    g_eventCv.notify_all();
}
// Waiting calls are answered before the connect-event callback runs: wait for
// an event with that status instead of reading the list at once.
bool WaitEvent(std::uint32_t status, Event *out = nullptr)
{
    std::unique_lock<std::mutex> g(g_eventLock);
    return g_eventCv.wait_for(g, std::chrono::seconds(10), [&] {
        for (auto &e : g_events)
            if (e.status == status) {
                if (out)
                    *out = e;
                return true;
            }
        return false;
    });
}

std::vector<std::shared_ptr<TVKMSG>> g_messages;
std::vector<std::thread::id> g_msgThreads;
// What the application heard, in order: "msg <code>" and "loss <status>";
// a receiver that takes its time (g_slowReceiverMs) for each message.
std::vector<std::string> g_heard;
std::atomic<int> g_slowReceiverMs{0};
void Heard(std::string what)
{
    std::lock_guard<std::mutex> g(g_msgLock);
    g_heard.push_back(std::move(what));
    g_msgCv.notify_all();
}

int OnMessage(std::shared_ptr<TVKMSG> m)
{
    if (const int ms = g_slowReceiverMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Heard("msg " + std::to_string(m ? m->code : 0));
    std::lock_guard<std::mutex> g(g_msgLock);
    g_messages.push_back(std::move(m));
    g_msgThreads.push_back(std::this_thread::get_id());
    g_msgCv.notify_all();
    return 0;
}

IBuffer *NewPacket(std::uint32_t id, std::uint32_t code, std::u16string_view body)
{
    auto *b = new wire::CTVKStreamBuffer;
    b->AppendHeader(wire::kPacketMarker, id, code);
    b->AppendUtf16(body);
    b->FinishPacket();
    return b;
}

class Connections : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ResultStatus(DllInitVAsync()), 0u);
        {
            std::lock_guard<std::mutex> g(g_eventLock);
            g_events.clear();
        }
        {
            std::lock_guard<std::mutex> g(g_msgLock);
            g_messages.clear();
            g_msgThreads.clear();
            g_heard.clear();
        }
        g_slowReceiverMs = 0;
        client = std::make_shared<CTVKClient>();
        receiver = std::make_shared<CTVKMsgReceiver>(
            [](std::uint32_t code, const std::u16string &body) {
                auto m = std::make_shared<TVKMSG>();
                m->code = code;
                m->entries.push_back(body);
                return m;
            },
            [](const TVKMSG &m) { return m.code == 0x10601; },
            [](TVKMSG &into, TVKMSG &from) {
                for (auto &e : from.entries)
                    into.entries.push_back(e);
                return true;
            },
            false);
        client->SetMessageConnection(receiver);
        receiver->SetRequestConnection(client);
        client->SetConnectEventReceiver(&OnConnectEvent);
        receiver->SetReceiver(&OnMessage);
    }
    void TearDown() override
    {
        receiver->Disconnect();
        client->Disconnect();
        client->SetMessageConnection({});
        receiver->SetRequestConnection({});
        receiver.reset();
        client.reset();
        DllUninitVAsync();
    }

    std::uint64_t Ask(std::uint32_t id, int timeoutMs, std::wstring &reply)
    {
        IBuffer *b = NewPacket(id, 0x3001, u"<request version=\"1\"/>");
        const std::uint64_t r = client->SendAndWait(id, b, timeoutMs, &reply);
        b->Release();
        return r;
    }

    std::shared_ptr<CTVKClient> client;
    std::shared_ptr<CTVKMsgReceiver> receiver;
};

const std::uint64_t kOk = MakeResult(kModuleProtocol, 0);

} // namespace

TEST_F(Connections, AnswersArriveOutOfOrderAndReachTheirOwnCallers)
{
    FakeMaster master;
    ASSERT_EQ(client->Connect("127.0.0.1", master.Port(), 5000), kOk);
    std::vector<std::future<std::pair<std::uint64_t, std::wstring>>> calls;
    for (std::uint32_t id = 11; id <= 13; ++id)
        calls.push_back(std::async(std::launch::async, [this, id] {
            std::wstring reply;
            const auto r = Ask(id, 10000, reply);
            return std::make_pair(r, reply);
        }));
    ASSERT_TRUE(master.WaitPackets(3));
    // Answer in reverse order of arrival, each with its request's id.
    auto hs = master.Headers();
    for (auto it = hs.rbegin(); it != hs.rend(); ++it)
        master.Write(wire::EncodePacket(it->marker, it->requestId, it->code,
                                        u"<response version=\"1\"><status>0</status><id>" +
                                            shared::WideToU16String(std::to_wstring(it->requestId)) +
                                            u"</id></response>"));
    for (std::uint32_t i = 0; i < 3; ++i) {
        auto [r, reply] = calls[i].get();
        EXPECT_EQ(r, kOk);
        EXPECT_NE(reply.find(L"<id>" + std::to_wstring(11 + i) + L"</id>"), std::wstring::npos) << i;
    }
}

TEST_F(Connections, TimeOutAnswersTheCallerAndALateAnswerIsDropped)
{
    FakeMaster master;
    ASSERT_EQ(client->Connect("127.0.0.1", master.Port(), 5000), kOk);
    std::wstring reply = L"untouched";
    EXPECT_EQ(Ask(21, 50, reply), MakeResult(kModuleProtocol, kStatusTimedOut));
    ASSERT_TRUE(master.WaitPackets(1));
    master.Write(wire::EncodePacket(0, 21, 0x3001, u"<response version=\"1\"><status>0</status></response>"));
    // The next request still gets its own answer; the late one went nowhere.
    auto next = std::async(std::launch::async, [&] {
        std::wstring r2;
        Ask(22, 10000, r2);
        return r2;
    });
    ASSERT_TRUE(master.WaitPackets(2));
    master.Write(wire::EncodePacket(0, 22, 0x3001, u"<response version=\"1\"><status>22</status></response>"));
    EXPECT_NE(next.get().find(L"<status>22</status>"), std::wstring::npos);
    EXPECT_EQ(reply, L"untouched");
}

TEST_F(Connections, LostConnectionAnswersEveryWaitingCallAtOnce)
{
    FakeMaster master;
    ASSERT_EQ(client->Connect("127.0.0.1", master.Port(), 5000), kOk);
    std::vector<std::future<std::wstring>> calls;
    for (std::uint32_t id = 31; id <= 33; ++id)
        calls.push_back(std::async(std::launch::async, [this, id] {
            std::wstring reply;
            Ask(id, 60000, reply);
            return reply;
        }));
    ASSERT_TRUE(master.WaitPackets(3));
    master.CloseClient();
    for (auto &c : calls) {
        ASSERT_EQ(c.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(c.get(), LostConnectionResponse());
    }
    Event e{};
    ASSERT_TRUE(WaitEvent(kStatusPeerClosed, &e));
    EXPECT_EQ(e.module, kModuleProtocol);
    EXPECT_EQ(e.host, "127.0.0.1");
    EXPECT_EQ(e.port, master.Port());
}

TEST_F(Connections, AbsurdBodyLengthClosesTheConnection)
{
    FakeMaster master;
    ASSERT_EQ(client->Connect("127.0.0.1", master.Port(), 5000), kOk);
    auto waiting = std::async(std::launch::async, [this] {
        std::wstring reply;
        Ask(41, 60000, reply);
        return reply;
    });
    ASSERT_TRUE(master.WaitPackets(1));
    std::string bad = wire::EncodePacket(0, 41, 0x3001, u"");
    wire::WriteHeaderWord(bad.data(), 8, 0xFFFFFFF0u);
    master.Write(bad);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), LostConnectionResponse());
    EXPECT_FALSE(client->IsConnected(0));
}

TEST_F(Connections, MessageConnectionLogsInAgainOnTheSameSocketThenMovesPort)
{
    FakeMaster first, second;
    receiver->Connect("127.0.0.1", first.Port(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(first.WaitPackets(1));
    receiver->Connect("127.0.0.1", first.Port(), L"admin", L"s\u00E9cret", L"tester");
    ASSERT_TRUE(first.WaitPackets(2));
    EXPECT_EQ(first.Accepted(), 1); // same socket
    auto h = first.Headers();
    auto b = first.Bodies();
    EXPECT_EQ(h[0].code, 0x1002u);
    EXPECT_EQ(h[0].marker, 0u);
    EXPECT_NE(h[0].requestId, 0u);
    EXPECT_EQ(b[0], u"<request version=\"1\"><name></name><pwd></pwd><User-Agent></User-Agent></request>");
    EXPECT_EQ(
        b[1],
        u"<request version=\"1\"><name>admin</name><pwd>s\u00E9cret</pwd><User-Agent>tester</User-Agent></request>");
    // Another message port: a new connection, same credentials.
    receiver->Connect("127.0.0.1", second.Port(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(second.WaitPackets(1));
    EXPECT_EQ(second.Bodies()[0], b[1]);
}

TEST_F(Connections, PushedMessagesReachTheReceiverInOrderOffTheNetworkThread)
{
    FakeMaster master;
    receiver->Connect("127.0.0.1", master.Port(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(master.WaitPackets(1)); // the login
    std::string block = wire::EncodePacket(0, 0, 0x10101, u"<message version=\"1\"><record/></message>") +
                        wire::EncodePacket(0x8877, 0, 1, u"") + // keep-alive: skipped
                        wire::EncodePacket(0, 77, 0x1002, u"<response><status>0</status></response>") + // login answer
                        wire::EncodePacket(0, 0, 0x10201, u"<m>open</m>") + wire::EncodePacket(0, 0, 0x10701, u"");
    // Written in two pieces cut inside the second header.
    master.Write(block.substr(0, 100));
    std::this_thread::yield();
    master.Write(block.substr(100));
    std::unique_lock<std::mutex> g(g_msgLock);
    ASSERT_TRUE(g_msgCv.wait_for(g, 10s, [] { return g_messages.size() == 3; }));
    EXPECT_EQ(g_messages[0]->code, 0x10101u);
    EXPECT_EQ(g_messages[1]->code, 0x10201u);
    EXPECT_EQ(g_messages[1]->entries[0], u"<m>open</m>");
    EXPECT_EQ(g_messages[2]->code, 0x10701u);
    EXPECT_NE(g_msgThreads[0], std::this_thread::get_id());
}

TEST_F(Connections, ADeadMessageConnectionClosesTheRequestConnection)
{
    FakeMaster commands, messages;
    receiver->Connect("127.0.0.1", messages.Port(), nullptr, nullptr, nullptr);
    ASSERT_EQ(client->Connect("127.0.0.1", commands.Port(), 5000), kOk);
    ASSERT_TRUE(messages.WaitPackets(1));
    auto waiting = std::async(std::launch::async, [this] {
        std::wstring reply;
        Ask(51, 60000, reply);
        return reply;
    });
    ASSERT_TRUE(commands.WaitPackets(1));
    messages.CloseClient();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), LostConnectionResponse());
    Event e{};
    ASSERT_TRUE(WaitEvent(kStatusPeerClosed, &e));
    EXPECT_EQ(e.module, kModuleProtocol);
    EXPECT_EQ(e.port, commands.Port());
}

TEST_F(Connections, KeepAliveFramesFlowOnBothConnections)
{
    FakeMaster commands, messages;
    CHeartTimer heart;
    heart.Bind(client, receiver);
    heart.SetPeriod(20);
    // The request connection is still down: the frame goes on the message
    // connection all the same.
    receiver->Connect("127.0.0.1", messages.Port(), nullptr, nullptr, nullptr);
    ASSERT_EQ(ResultStatus(heart.CreateTimer()), 0u);
    ASSERT_TRUE(messages.WaitKeepAlives(2));
    EXPECT_EQ(commands.KeepAlives(), 0);
    ASSERT_EQ(client->Connect("127.0.0.1", commands.Port(), 5000), kOk);
    ASSERT_TRUE(commands.WaitKeepAlives(2));
    heart.DestroyTimer();
    // Every frame was the bare 36-byte header: nothing else reached the masters
    // but the message connection's login.
    EXPECT_EQ(commands.Headers().size(), 0u);
    EXPECT_EQ(messages.Headers().size(), 1u);
}

TEST_F(Connections, SilentMasterWithKeepAliveCheckClosesTheRequestConnectionWith0x1009)
{
    FakeMaster commands, messages; // neither ever writes a byte
    receiver->Connect("127.0.0.1", messages.Port(), nullptr, nullptr, nullptr);
    ASSERT_EQ(client->Connect("127.0.0.1", commands.Port(), 5000), kOk);
    ASSERT_TRUE(messages.WaitPackets(1)); // logged in: the connect succeeded
    auto waiting = std::async(std::launch::async, [this] {
        std::wstring reply;
        Ask(61, 60000, reply);
        return reply;
    });
    ASSERT_TRUE(commands.WaitPackets(1));
    CCheckKeepAlive check;
    check.Bind(client, receiver);
    check.SetPeriod(150);
    ASSERT_EQ(ResultStatus(check.CreateTimer()), 0u);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), LostConnectionResponse());
    Event e{};
    ASSERT_TRUE(WaitEvent(kStatusKeepAliveFailed, &e));
    EXPECT_EQ(e.module, kModuleProtocol);
    EXPECT_EQ(e.host, "127.0.0.1");
    EXPECT_EQ(e.port, commands.Port());
    check.DestroyTimer();
    EXPECT_FALSE(client->IsConnected(0));
}

TEST_F(Connections, KeepAliveCheckLeavesAConnectionThatHeardWithinThePeriodAlone)
{
    FakeMaster commands, messages;
    receiver->Connect("127.0.0.1", messages.Port(), nullptr, nullptr, nullptr);
    ASSERT_EQ(client->Connect("127.0.0.1", commands.Port(), 5000), kOk);
    ASSERT_TRUE(messages.WaitPackets(1));
    CCheckKeepAlive check; // ticks by hand: the period is what is tested
    check.Bind(client, receiver);
    check.SetPeriod(600000);
    check.OnTimer();
    EXPECT_TRUE(client->IsConnected(0));
    std::lock_guard<std::mutex> g(g_eventLock);
    for (const auto &ev : g_events)
        EXPECT_NE(ev.status, kStatusKeepAliveFailed);
}

// Losing the request connection drops the message connection too (once it
// has had its time to read what the master pushed before): the client never
// listens for messages of a master it cannot ask.
TEST_F(Connections, LostRequestConnectionAlsoClosesTheMessageConnection)
{
    FakeMaster commands, messages;
    receiver->Connect("127.0.0.1", messages.Port(), nullptr, nullptr, nullptr);
    ASSERT_EQ(client->Connect("127.0.0.1", commands.Port(), 5000), kOk);
    ASSERT_TRUE(messages.WaitPackets(1));
    // The connect returns once the handshake is done; the fake's accept may
    // still be on its way, and only an accepted socket can be closed.
    for (int i = 0; i < 500 && commands.Accepted() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(commands.Accepted(), 1);
    commands.CloseClient();
    EXPECT_TRUE(messages.WaitClientGone()) << "the message socket stayed open";
}

// A master that ends the sessions of an account pushes the reason first: the
// application hears every message read before the loss is reported, whichever
// connection ends first and however slow the receiver is.
TEST_F(Connections, MessagesReadBeforeALossAreDeliveredBeforeItIsReported)
{
    // PushLate: the request connection ends first and the push follows it on
    // the message connection (the master's sender thread is a moment late).
    enum End { RequestThenMessage, RequestOnly, MessageOnly, PushLate };
    struct Case {
        const char *name;
        End end;
        int receiverMs;
    };
    const Case cases[] = {
        {"request connection first, message connection after", RequestThenMessage, 300},
        {"request connection only (the message connection stays)", RequestOnly, 300},
        {"message connection only", MessageOnly, 300},
        {"request connection first, fast receiver", RequestThenMessage, 0},
        {"request connection first, the push after it", PushLate, 0},
    };
    IBuffer *push = NewPacket(0, 0x10002, u"<message><reason>1</reason></message>");
    const std::string pushBytes(reinterpret_cast<const char *>(push->GetBuffer()), push->GetBufferSize());
    push->Release();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> g(g_msgLock);
            g_heard.clear();
        }
        g_slowReceiverMs = c.receiverMs;
        FakeMaster commands, messages;
        receiver->Connect("127.0.0.1", messages.Port(), nullptr, nullptr, nullptr);
        ASSERT_EQ(client->Connect("127.0.0.1", commands.Port(), 5000), kOk);
        ASSERT_TRUE(messages.WaitPackets(1)); // the message login: connected
        for (int i = 0; i < 500 && commands.Accepted() == 0; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(commands.Accepted(), 1);

        if (c.end != PushLate)
            messages.Write(pushBytes);
        if (c.end != MessageOnly)
            commands.CloseClient();
        if (c.end == PushLate) {
            for (int i = 0; i < 1000 && client->IsConnected(1); ++i)
                std::this_thread::sleep_for(10ms);
            messages.Write(pushBytes);
        }
        if (c.end == RequestThenMessage || c.end == PushLate) {
            std::this_thread::sleep_for(50ms);
            messages.CloseClient();
        }
        if (c.end == MessageOnly)
            messages.CloseClient();
        std::unique_lock<std::mutex> g(g_msgLock);
        ASSERT_TRUE(g_msgCv.wait_for(g, 10s, [] {
            return std::any_of(g_heard.begin(), g_heard.end(), [](const std::string &h) { return h.rfind("loss", 0) == 0; });
        }));
        const std::vector<std::string> heard = g_heard;
        g.unlock();
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0], "msg " + std::to_string(0x10002));
        EXPECT_EQ(heard[1], "loss " + std::to_string(kStatusPeerClosed));
        EXPECT_TRUE(messages.WaitClientGone()) << "the message socket stayed open";
        receiver->Disconnect();
        client->Disconnect();
    }
}

// A loss reported late says nothing once the application connected again.
TEST_F(Connections, ALossReportAfterANewConnectIsDropped)
{
    FakeMaster commands, messages, next;
    receiver->Connect("127.0.0.1", messages.Port(), nullptr, nullptr, nullptr);
    ASSERT_EQ(client->Connect("127.0.0.1", commands.Port(), 5000), kOk);
    ASSERT_TRUE(messages.WaitPackets(1));
    for (int i = 0; i < 500 && commands.Accepted() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // The message connection stays: the loss waits for its drain time, and
    // the application connects elsewhere meanwhile.
    commands.CloseClient();
    // The client has seen its request connection end (and the drain begun).
    for (int i = 0; i < 1000 && client->IsConnected(1); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(client->IsConnected(1));
    ASSERT_EQ(client->Connect("127.0.0.1", next.Port(), 5000), kOk);
    // The drain ends with the message socket dropped and the report queued on
    // the worker; a task queued after it runs after it.
    ASSERT_TRUE(messages.WaitClientGone());
    std::promise<void> behind;
    receiver->AfterDelivered([&behind] { behind.set_value(); });
    ASSERT_EQ(behind.get_future().wait_for(10s), std::future_status::ready);
    std::lock_guard<std::mutex> g(g_msgLock);
    EXPECT_TRUE(std::none_of(g_heard.begin(), g_heard.end(),
                             [](const std::string &h) { return h.rfind("loss", 0) == 0; }))
        << "a stale loss was reported";
}

// Connecting to another master closes the socket to the first.
TEST_F(Connections, ConnectingElsewhereClosesTheOldSocket)
{
    FakeMaster first, second;
    ASSERT_EQ(client->Connect("127.0.0.1", first.Port(), 5000), kOk);
    ASSERT_EQ(client->Connect("127.0.0.1", second.Port(), 5000), kOk);
    EXPECT_TRUE(first.WaitClientGone()) << "the first master's socket stayed open";
    for (int i = 0; i < 500 && second.Accepted() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(second.Accepted(), 1);
}
