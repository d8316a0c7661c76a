// The network layer on its own: command sessions hand every complete request
// packet and their close to whatever request sink is installed, and send what
// the sink appends as the answer, without the dispatcher.
#include "net_server.h"
#include "request_sink.h"
#include "test_support.h"
#include "wire_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <vector>

using namespace qsv;
using qsvtest::WaitUntil;
using qsvtest::WireClient;

namespace {

constexpr std::uint32_t kTooLargeCode = 0x2FFF;
constexpr std::uint32_t kLoginCode = 0x1002;
// A command that holds its command thread until the test opens the gate.
constexpr std::uint32_t kHoldCode = 0x2E02;
// Answered with kLargeUnits copies of the body's first character, on a
// logged-in session (whose reply queue takes large answers).
constexpr std::uint32_t kLargeCode = 0x2E01;
constexpr std::size_t kLargeUnits = 1 << 20;

// Answers each request with "re:" and its body (kTooLargeCode with an answer
// that does not fit its frame), and notes what it saw.
class EchoSink : public CNetServer, public IRequestSink {
public:
    void Dispatch(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                  wire::CTVKStreamBuffer *reply) override
    {
        {
            std::lock_guard lock(m_lock);
            codes.push_back(code);
        }
        if (code == kLoginCode && gateLogins) {
            // A password check that takes as long as the test wants.
            std::unique_lock lock(m_lock);
            ++loginsWaiting;
            m_gate.wait_for(lock, std::chrono::seconds(20), [&] { return m_open; });
            --loginsWaiting;
        }
        if (code == kHoldCode) {
            std::unique_lock lock(m_lock);
            ++holdsWaiting;
            m_gate.notify_all();
            m_gate.wait_for(lock, std::chrono::seconds(20), [&] { return m_open; });
            --holdsWaiting;
        }
        if (code == kLargeCode && !body.empty()) {
            if (!session->HasLoggedIn()) {
                auto user = std::make_shared<INNER_ONLINE_USER_RESOURCE>(session->SessionKey());
                user->oid = L"RT_USER.large";
                session->SetOnlineUser(user);
            }
            reply->AppendUtf16(std::u16string(kLargeUnits, body[0]));
            return;
        }
        if (code == kTooLargeCode) {
            // An answer the frame cannot hold (as when memory runs out).
            reply->SetSizeLimit(1024);
            reply->AppendUtf16(std::u16string(8192, u'x'));
            return;
        }
        reply->AppendUtf16(u"re:" + body);
    }
    void OnSessionClosed(CRemoteClient *session) override
    {
        closed.fetch_add(1);
        if (gateCloses) {
            // A close callback that takes as long as the test wants.
            std::unique_lock lock(m_lock);
            ++closesWaiting;
            m_gate.notify_all();
            m_gate.wait_for(lock, std::chrono::seconds(20), [&] { return m_open; });
        }
        RemoveSession(session);
        closesLeft.fetch_add(1);
    }
    CNetServer &CommandServer() override { return *this; }
    bool ChecksPassword(std::uint32_t code) const override { return code == kLoginCode; }

    void OpenGate()
    {
        {
            std::lock_guard lock(m_lock);
            m_open = true;
        }
        m_gate.notify_all();
    }
    bool WaitForWaitingClose()
    {
        std::unique_lock lock(m_lock);
        return m_gate.wait_for(lock, std::chrono::seconds(20), [&] { return closesWaiting > 0; });
    }
    int LoginsWaiting()
    {
        std::lock_guard lock(m_lock);
        return loginsWaiting;
    }
    int HoldsWaiting()
    {
        std::lock_guard lock(m_lock);
        return holdsWaiting;
    }

    std::vector<std::uint32_t> Codes()
    {
        std::lock_guard lock(m_lock);
        return codes;
    }

    std::atomic<int> closed{0};
    std::atomic<int> closesLeft{0};
    bool gateLogins = false; // set before any request
    bool gateCloses = false; // set before any connection

private:
    std::mutex m_lock;
    std::condition_variable m_gate;
    bool m_open = false;
    int loginsWaiting = 0;
    int holdsWaiting = 0;
    int closesWaiting = 0;
    std::vector<std::uint32_t> codes;
};

std::string Bytes16(const std::u16string &s)
{
    return std::string(reinterpret_cast<const char *>(s.data()), s.size() * 2);
}

// A command pool, the echo sink installed and listening; put back at the end.
class RequestSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_before = RequestSink();
        auto pool = std::make_shared<CCmdThreadPool>();
        pool->CreateThreadPool(2);
        SetCommandPool(pool);
        SetRequestSink(&sink);
        std::ostringstream log;
        ASSERT_EQ(sink.Listen("127.0.0.1", 0, log, &port, false), 0u) << log.str();
    }
    void TearDown() override
    {
        sink.OpenGate();
        sink.Stop();
        SetRequestSink(m_before);
    }

    EchoSink sink;
    int port = 0;

private:
    IRequestSink *m_before = nullptr;
};

} // namespace

TEST_F(RequestSinkTest, CommandSessionsHandEveryPacketAndTheirCloseToTheInstalledSink)
{
    WireClient c;
    ASSERT_TRUE(c.Connect(port));
    // Two packets in one write: both reach the sink, answered in order.
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(7, 0x1001, u"a") + WireClient::Encode(8, 0x2001, u"bc")));
    auto first = c.Read(5000);
    auto second = c.Read(5000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->words[1], 7u);
    EXPECT_EQ(first->words[2], 0x1001u);
    EXPECT_EQ(first->body, Bytes16(u"re:a"));
    EXPECT_EQ(second->words[1], 8u);
    EXPECT_EQ(second->body, Bytes16(u"re:bc"));
    EXPECT_EQ(sink.Codes(), (std::vector<std::uint32_t>{0x1001, 0x2001}));
    EXPECT_EQ(sink.SessionCount(), 1u);

    c.Close();
    EXPECT_TRUE(WaitUntil([&] { return sink.closed.load() == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return sink.SessionCount() == 0; }));
}

TEST_F(RequestSinkTest, AnAnswerThatCannotBeBuiltIsAnsweredAsFailedAndTheStreamStaysInStep)
{
    WireClient c;
    ASSERT_TRUE(c.Connect(port));
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(5, kTooLargeCode, u"abc") + WireClient::Encode(6, 0x2001, u"d")));
    auto failed = c.Read(5000);
    auto next = c.Read(5000);
    ASSERT_TRUE(failed && next);
    // The request's header with its own length word and the failure status:
    // the next answer is read where it starts.
    EXPECT_EQ(failed->words[1], 5u);
    EXPECT_EQ(failed->words[2], kTooLargeCode);
    EXPECT_EQ(failed->words[8], failed->body.size());
    EXPECT_NE(failed->body.find(Bytes16(u"<status>" + std::u16string(u"281483566645247") + u"</status>")),
              std::string::npos);
    EXPECT_EQ(next->words[1], 6u);
    EXPECT_EQ(next->body, Bytes16(u"re:d"));
}

TEST_F(RequestSinkTest, EachBatchIsAnsweredFromItsOwnBytesWhateverTheBatchBeforeIt)
{
    // The queue keeps a batch's block for the next batch (up to 16 KiB): a
    // smaller batch after a larger one, a batch above the kept size and the
    // ones after it are each answered with their own body and nothing more.
    WireClient c;
    ASSERT_TRUE(c.Connect(port));
    const struct {
        const char *name;
        std::size_t units;
        char16_t fill;
    } cases[] = {
        {"a batch the queue keeps the block of", 5000, u'k'},
        {"a smaller one in that block", 3, u's'},
        {"one above the kept size", 20000, u'L'},
        {"a small one after it", 2, u't'},
        {"one that fills the kept block again", 7000, u'm'},
        {"the smallest", 1, u'u'},
    };
    std::uint32_t id = 100;
    for (const auto &k : cases) {
        const std::u16string body(k.units, k.fill);
        ASSERT_TRUE(c.SendRaw(WireClient::Encode(++id, 0x2001, body))) << k.name;
        auto answer = c.Read(5000);
        ASSERT_TRUE(answer) << k.name;
        EXPECT_EQ(answer->words[1], id) << k.name;
        EXPECT_EQ(answer->body, Bytes16(u"re:" + body)) << k.name;
    }
    // The next answer is the next request's: nothing was answered twice.
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(++id, 0x2001, u"end")));
    auto last = c.Read(5000);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->words[1], id);
    EXPECT_EQ(last->body, Bytes16(u"re:end"));
}

TEST_F(RequestSinkTest, ASessionsRepliesShareOneBlockOnlyWhenNoSocketStillSendsFromIt)
{
    WireClient c;
    ASSERT_TRUE(c.Connect(port));
    // Large answers while the client reads nothing: the socket's buffers
    // fill and the replies wait in its queue, each in the block it was
    // written in. A block reused while still queued would go out with the
    // next answer's bytes.
    // Twenty-four megabytes: more than loopback's socket buffers hold.
    const std::u16string marks = u"abcdefghijkl";
    std::string requests;
    for (std::size_t i = 0; i < marks.size(); ++i)
        requests += WireClient::Encode(std::uint32_t(40 + i), kLargeCode, marks.substr(i, 1));
    // A short answer behind them: written in a reused block, it carries its
    // own bytes only.
    requests += WireClient::Encode(90, 0x2001, u"z");
    ASSERT_TRUE(c.SendRaw(requests));
    for (std::size_t i = 0; i < marks.size(); ++i) {
        auto large = c.Read(20000);
        ASSERT_TRUE(large) << i;
        EXPECT_EQ(large->words[1], 40 + i);
        ASSERT_EQ(large->body.size(), kLargeUnits * 2) << i;
        EXPECT_TRUE(large->body == Bytes16(std::u16string(kLargeUnits, marks[i]))) << i; // no megabytes in the log
    }
    auto small = c.Read(20000);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->words[1], 90u);
    EXPECT_EQ(small->words[8], small->body.size());
    EXPECT_EQ(small->body, Bytes16(u"re:z"));

    // Read at once, each answer leaves its block to the next one: the
    // answers still carry exactly their own bytes.
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.SendRaw(WireClient::Encode(60 + i, kLargeCode, u"q")));
        auto large = c.Read(20000);
        ASSERT_TRUE(large);
        EXPECT_TRUE(large->body == Bytes16(std::u16string(kLargeUnits, u'q')));
        ASSERT_TRUE(c.SendRaw(WireClient::Encode(70 + i, 0x2001, u"s")));
        auto next = c.Read(20000);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->words[1], 70 + i);
        EXPECT_EQ(next->body, Bytes16(u"re:s"));
    }
}

TEST(ClientLoopsTest, SessionsMadeWhileTheLoopsRunAreServedThereAndClosedWithThem)
{
    IRequestSink *before = RequestSink();
    auto pool = std::make_shared<CCmdThreadPool>();
    pool->CreateThreadPool(2);
    SetCommandPool(pool);
    ASSERT_TRUE(VSucceeded(StartClientLoops(2)));
    ASSERT_NE(ClientLoops(), nullptr);
    EXPECT_TRUE(VSucceeded(StartClientLoops(2))); // once started, started
    {
        EchoSink sink;
        SetRequestSink(&sink);
        std::ostringstream log;
        int port = 0;
        ASSERT_EQ(sink.Listen("127.0.0.1", 0, log, &port, false), 0u) << log.str();

        // Several clients, requests one by one and several in one write:
        // every answer comes back, in order, on the loops.
        std::vector<std::unique_ptr<WireClient>> clients;
        for (int i = 0; i < 4; ++i) {
            clients.push_back(std::make_unique<WireClient>());
            ASSERT_TRUE(clients.back()->Connect(port));
        }
        for (std::uint32_t round = 0; round < 20; ++round) {
            for (auto &c : clients)
                ASSERT_TRUE(c->SendRaw(WireClient::Encode(100 + round, 0x2001, u"r") +
                                       WireClient::Encode(200 + round, 0x2002, u"s")));
            for (auto &c : clients) {
                auto first = c->Read(20000);
                auto second = c->Read(20000);
                ASSERT_TRUE(first && second) << round;
                EXPECT_EQ(first->words[1], 100 + round);
                EXPECT_EQ(first->body, Bytes16(u"re:r"));
                EXPECT_EQ(second->words[1], 200 + round);
                EXPECT_EQ(second->body, Bytes16(u"re:s"));
            }
        }
        EXPECT_TRUE(WaitUntil([&] { return sink.SessionCount() == clients.size(); }));

        // Stopping the loops closes the sessions still on them.
        EXPECT_TRUE(VSucceeded(StopClientLoops()));
        EXPECT_EQ(ClientLoops(), nullptr);
        for (auto &c : clients)
            EXPECT_TRUE(c->WaitClosed(20000));
        EXPECT_TRUE(WaitUntil([&] { return sink.closed.load() == int(clients.size()); }));
        sink.Stop();
        SetRequestSink(before);
    }
    SetCommandPool(nullptr);
    pool->DestroyThreadPool();
}

TEST(ReplyBufferTest, TheBlockIsKeptResetForItsNextReplyOnceNoSocketHoldsItAndGivenBackWhenIdle)
{
    auto *session = new CRemoteClient("127.0.0.1", 1, false);
    wire::CTVKStreamBuffer *first = session->TakeReplyBuffer();
    first->SetSizeLimit(8192);
    ASSERT_TRUE(first->AppendUtf16(u"old"));
    first->Room(8192); // past the limit: the buffer has failed
    ASSERT_TRUE(first->Failed());
    session->KeepReplyBuffer(first);

    // The same block, empty, not failed and without the last limit.
    wire::CTVKStreamBuffer *second = session->TakeReplyBuffer();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetBufferSize(), 0u);
    EXPECT_FALSE(second->Failed());
    EXPECT_EQ(second->SizeLimit(), 0xFFFFFFFFull);
    // Handed back while a socket still sends it, and let go by the socket
    // before the next reply: that reply is written into the same block.
    second->AddRef();
    session->KeepReplyBuffer(second);
    second->Release();
    EXPECT_EQ(session->TakeReplyBuffer(), second);
    // Still held elsewhere when the next reply starts: never written over;
    // that reply gets a block of its own.
    second->AddRef();
    session->KeepReplyBuffer(second);
    wire::CTVKStreamBuffer *third = session->TakeReplyBuffer();
    EXPECT_NE(third, second);
    EXPECT_TRUE(second->Exclusive());
    second->Release();
    // Taken out of the slot: a reply written meanwhile gets a block of its
    // own too, and the first one handed back is the one kept.
    wire::CTVKStreamBuffer *meanwhile = session->TakeReplyBuffer();
    EXPECT_NE(meanwhile, third);
    session->KeepReplyBuffer(meanwhile);
    EXPECT_EQ(session->TakeReplyBuffer(), meanwhile);
    meanwhile->Release();

    // A large block stays while replies use it, and goes after a tick
    // without any; a small one stays.
    ASSERT_TRUE(third->Reserve(4 * CRemoteClient::kIdleReplyBytes));
    session->KeepReplyBuffer(third);
    session->TrimIdleReplyBuffer(); // used since the last tick
    wire::CTVKStreamBuffer *large = session->TakeReplyBuffer();
    EXPECT_EQ(large, third);
    session->KeepReplyBuffer(large);
    session->TrimIdleReplyBuffer();
    session->TrimIdleReplyBuffer(); // idle for a whole tick: given back
    wire::CTVKStreamBuffer *fresh = session->TakeReplyBuffer();
    EXPECT_EQ(fresh->Capacity(), 0u);
    session->KeepReplyBuffer(fresh);
    session->TrimIdleReplyBuffer();
    session->TrimIdleReplyBuffer();
    EXPECT_EQ(session->TakeReplyBuffer(), fresh); // small: kept
    session->KeepReplyBuffer(fresh);
    session->Release();
}

TEST_F(RequestSinkTest, LoginsInTheirCheckNeverTakeTheCommandThreads)
{
    // Two command threads and one login thread; four logins whose password
    // check does not end until the test says so.
    auto logins = std::make_shared<CCmdThreadPool>();
    logins->CreateThreadPool(1);
    SetLoginPool(logins);
    sink.gateLogins = true;

    std::vector<std::unique_ptr<WireClient>> clients;
    for (std::uint32_t i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<WireClient>());
        ASSERT_TRUE(clients.back()->Connect(port));
        // The first one asks something behind its login in the same write.
        std::string bytes = WireClient::Encode(10 + i, kLoginCode, u"login");
        if (i == 0)
            bytes += WireClient::Encode(20, 0x2001, u"after");
        ASSERT_TRUE(clients.back()->SendRaw(bytes));
    }
    ASSERT_TRUE(WaitUntil([&] { return sink.LoginsWaiting() == 1; }));

    // Another operator's request is answered while every login waits.
    WireClient other;
    ASSERT_TRUE(other.Connect(port));
    ASSERT_TRUE(other.SendRaw(WireClient::Encode(30, 0x2001, u"now")));
    auto answer = other.Read(5000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, Bytes16(u"re:now"));
    EXPECT_EQ(sink.LoginsWaiting(), 1);

    sink.OpenGate();
    for (std::uint32_t i = 0; i < 4; ++i) {
        auto login = clients[i]->Read(5000);
        ASSERT_TRUE(login) << i;
        EXPECT_EQ(login->words[1], 10 + i);
        EXPECT_EQ(login->body, Bytes16(u"re:login"));
    }
    // What came behind a login is answered after it, on the same session.
    auto after = clients[0]->Read(5000);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->words[1], 20u);
    EXPECT_EQ(after->body, Bytes16(u"re:after"));
}

TEST_F(RequestSinkTest, ALoginIsCheckedWhileEveryCommandThreadIsTaken)
{
    // Both command threads held by other sessions' requests; a session's
    // login goes to the login pool at once and is answered meanwhile,
    // instead of waiting in the command pool's queue for its hand-over.
    const auto before = LoginPool();
    auto logins = std::make_shared<CCmdThreadPool>();
    ASSERT_TRUE(VSucceeded(logins->CreateThreadPool(1)));
    SetLoginPool(logins);
    struct PutBack {
        std::shared_ptr<CCmdThreadPool> pool;
        ~PutBack() { SetLoginPool(pool); }
    } putBack{before};

    WireClient first, second, login;
    for (WireClient *c : {&first, &second, &login})
        ASSERT_TRUE(c->Connect(port));
    ASSERT_TRUE(first.SendRaw(WireClient::Encode(1, kHoldCode, u"a")));
    ASSERT_TRUE(second.SendRaw(WireClient::Encode(2, kHoldCode, u"b")));
    ASSERT_TRUE(WaitUntil([&] { return sink.HoldsWaiting() == 2; }));

    // The login, and behind it in the same write a command, which goes back
    // to the command pool and waits there like any other.
    ASSERT_TRUE(login.SendRaw(WireClient::Encode(3, kLoginCode, u"login") + WireClient::Encode(4, 0x2001, u"after")));
    auto answer = login.Read(5000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->words[1], 3u);
    EXPECT_EQ(answer->body, Bytes16(u"re:login"));
    EXPECT_EQ(sink.HoldsWaiting(), 2);

    sink.OpenGate();
    auto after = login.Read(5000);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->words[1], 4u);
    EXPECT_EQ(after->body, Bytes16(u"re:after"));
    for (WireClient *c : {&first, &second}) {
        auto held = c->Read(5000);
        ASSERT_TRUE(held);
    }
}

// A request queued behind a login in the same write goes back to the
// command pool once the login is answered: held there, it keeps the login
// pool's one thread free, so another session's login is answered meanwhile.
TEST_F(RequestSinkTest, RequestsQueuedBehindALoginGoBackToTheCommandThreads)
{
    const auto before = LoginPool();
    auto logins = std::make_shared<CCmdThreadPool>();
    ASSERT_TRUE(VSucceeded(logins->CreateThreadPool(1)));
    SetLoginPool(logins);
    struct PutBack {
        std::shared_ptr<CCmdThreadPool> pool;
        ~PutBack() { SetLoginPool(pool); }
    } putBack{before};

    WireClient first, second;
    for (WireClient *c : {&first, &second})
        ASSERT_TRUE(c->Connect(port));
    ASSERT_TRUE(first.SendRaw(WireClient::Encode(1, kLoginCode, u"login") + WireClient::Encode(2, kHoldCode, u"held")));
    auto login = first.Read(5000);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->words[1], 1u);
    ASSERT_TRUE(WaitUntil([&] { return sink.HoldsWaiting() == 1; }));

    ASSERT_TRUE(second.SendRaw(WireClient::Encode(3, kLoginCode, u"login")));
    auto otherLogin = second.Read(5000);
    ASSERT_TRUE(otherLogin) << "a request held behind a login keeps the login thread";
    EXPECT_EQ(otherLogin->words[1], 3u);
    EXPECT_EQ(otherLogin->body, Bytes16(u"re:login"));
    EXPECT_EQ(sink.HoldsWaiting(), 1);

    sink.OpenGate();
    auto held = first.Read(5000);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->words[1], 2u);
}

// The close callbacks run on the network library's threads and call the
// sink: Stop returns only after the callback of a session it closed has
// returned, so an owner may destroy its sink right after Stop.
TEST_F(RequestSinkTest, StopReturnsOnlyAfterTheCloseCallbacksOfItsSessions)
{
    sink.gateCloses = true;
    WireClient c;
    ASSERT_TRUE(c.Connect(port));
    ASSERT_TRUE(WaitUntil([&] { return sink.SessionCount() == 1; }, 20000));
    c.Close();
    ASSERT_TRUE(sink.WaitForWaitingClose());
    auto stopped = std::async(std::launch::async, [&] {
        sink.Stop();
        return sink.closesLeft.load();
    });
    // The callback is held: Stop is still waiting for it.
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    sink.OpenGate();
    EXPECT_EQ(stopped.get(), 1);
}
