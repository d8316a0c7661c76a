// Connections that never log in, over real loopback sockets with small
// bounds: the oldest anonymous connection goes first when a bound is passed,
// a time limit before the first login, a small packet limit before it, and a
// reply queue that a client never reads. Logged-in sessions keep the normal
// bounds.
#include "cmd_tasks.h"
#include "net_server.h"
#include "request_sink.h"
#include "sessions.h"
#include "test_support.h"
#include "wire_client.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using namespace qsv;
using qsvtest::WaitUntil;
using qsvtest::WireClient;

namespace {

constexpr std::uint32_t kLogin = 0x1002;
constexpr std::uint32_t kEcho = 0x2001;
constexpr std::uint32_t kBig = 0x2002;
constexpr std::uint32_t kHuge = 0x2005;
// An answer far larger than a logged-in session's reply bound.
constexpr std::size_t kHugeChars = 8u * 1024 * 1024; // 16 MiB of UTF-16

// Logs a session in on 0x1002 (a user with an oid), answers 0x2001 with its
// body and 0x2002 with 64 KiB.
class LoginSink : public CNetServer, public IRequestSink {
public:
    void Dispatch(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                  wire::CTVKStreamBuffer *reply) override
    {
        if (code == kLogin) {
            auto user = std::make_shared<INNER_ONLINE_USER_RESOURCE>(session->SessionKey());
            user->oid = L"RT_USER.alice";
            session->SetOnlineUser(user);
            reply->AppendUtf16(u"in");
        } else if (code == kBig) {
            reply->AppendUtf16(std::u16string(32 * 1024, u'x'));
        } else if (code == kHuge) {
            reply->AppendUtf16(std::u16string(kHugeChars, u'h'));
        } else {
            reply->AppendUtf16(u"re:" + body);
        }
    }
    void OnSessionClosed(CRemoteClient *session) override { RemoveSession(session); }
    CNetServer &CommandServer() override { return *this; }
};

class AnonymousBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        before = RequestSink();
        auto pool = std::make_shared<CCmdThreadPool>();
        pool->CreateThreadPool(2);
        SetCommandPool(pool);
        SetRequestSink(&sink);
        std::ostringstream log;
        ASSERT_EQ(sink.Listen("127.0.0.1", 0, log, &port, false), 0u) << log.str();
    }
    void TearDown() override
    {
        sink.Stop();
        SetRequestSink(before);
        SetAnonymousLimits(AnonymousLimits{});
        SetReaderWaitLimit(std::chrono::milliseconds(30000));
    }
    void Limits(std::size_t perAddress, std::size_t total, int seconds = 600, std::uint64_t maxBody = 64 * 1024)
    {
        AnonymousLimits l;
        l.perAddress = perAddress;
        l.total = total;
        l.firstLoginWithin = std::chrono::seconds(seconds);
        l.maxBodyBytes = maxBody;
        SetAnonymousLimits(l);
    }
    // Connects and waits until the master has the session.
    void Connect(WireClient &c)
    {
        const std::size_t n = sink.SessionCount();
        ASSERT_TRUE(c.Connect(port));
        ASSERT_TRUE(WaitUntil([&] { return sink.SessionCount() > n; }));
    }
    static bool Answers(WireClient &c, const std::u16string &text = u"ping")
    {
        if (!c.SendRaw(WireClient::Encode(3, kEcho, text)))
            return false;
        auto p = c.Read(5000);
        return p && p->words[2] == kEcho;
    }
    static bool LogIn(WireClient &c)
    {
        if (!c.SendRaw(WireClient::Encode(2, kLogin, u"RT_USER.alice")))
            return false;
        auto p = c.Read(5000);
        return p && p->words[2] == kLogin;
    }

    // Requests for 64 KiB replies, never read, in bursts of 50 until the
    // session is gone (at most 1,000 requests, 64 MiB of replies).
    void FloodWithBigRequests(WireClient &c)
    {
        const std::string request = WireClient::Encode(4, kBig, {});
        bool closed = false;
        for (int i = 0; i < 1000 && !closed; i += 50) {
            std::string burst;
            for (int k = 0; k < 50; ++k)
                burst += request;
            if (!c.SendRaw(burst))
                break;
            closed = WaitUntil([&] { return sink.SessionCount() == 0; }, 100);
        }
    }

    LoginSink sink;
    IRequestSink *before = nullptr;
    int port = 0;
};

// This process's resident set (the master's network layer runs in it).
double ResidentMiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The bytes of a header announcing a body of `length` bytes.
std::string HeaderOnly(std::uint32_t code, std::uint32_t length)
{
    std::string h = WireClient::Encode(9, code, {});
    const std::uint32_t le = length; // little-endian host
    h.replace(8 * 4, 4, reinterpret_cast<const char *>(&le), 4);
    return h;
}

} // namespace

TEST_F(AnonymousBounds, TheOldestAnonymousConnectionOfAnAddressIsClosedFirst)
{
    Limits(2, 100);
    WireClient in, first, second, third;
    Connect(in);
    ASSERT_TRUE(LogIn(in));
    Connect(first);
    Connect(second);
    EXPECT_TRUE(WaitUntil([] { return CAnonymousConnections::GetInstance().CountOf("127.0.0.1") == 2; }));
    ASSERT_TRUE(third.Connect(port)); // one over the bound: the oldest anonymous one goes
    EXPECT_TRUE(first.WaitClosed(5000));
    EXPECT_TRUE(Answers(second));
    EXPECT_TRUE(Answers(third));
    EXPECT_TRUE(Answers(in)); // a logged-in session is no anonymous one
    EXPECT_TRUE(WaitUntil([] { return CAnonymousConnections::GetInstance().CountOf("127.0.0.1") == 2; }));
}

TEST(AnonymousRegistry, BoundsPerAddressAndInAllCloseTheOldestFirst)
{
    AnonymousLimits l;
    l.perAddress = 2;
    l.total = 3;
    SetAnonymousLimits(l);
    auto &reg = CAnonymousConnections::GetInstance();
    ASSERT_EQ(reg.Count(), 0u);
    struct Step {
        const char *address;
        std::size_t countA, countB, total; // after the step
    };
    // a1 a2 | a3 evicts a1 | b1 | b2 passes the total: a2 (the oldest) goes
    const Step steps[] = {
        {"10.0.0.1", 1, 0, 1}, {"10.0.0.1", 2, 0, 2}, {"10.0.0.1", 2, 0, 2},
        {"10.0.0.2", 2, 1, 3}, {"10.0.0.2", 1, 2, 3},
    };
    std::vector<SessionRef> sessions;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        auto *s = new CRemoteClient(steps[i].address, 1000 + int(i), false);
        sessions.emplace_back(s);
        s->Release(); // the ref above holds it
        reg.Admit(s);
        EXPECT_EQ(reg.CountOf("10.0.0.1"), steps[i].countA) << i;
        EXPECT_EQ(reg.CountOf("10.0.0.2"), steps[i].countB) << i;
        EXPECT_EQ(reg.Count(), steps[i].total) << i;
    }
    // A login takes a session out; a close does too.
    auto user = std::make_shared<INNER_ONLINE_USER_RESOURCE>(sessions[4]->SessionKey());
    sessions[4]->SetOnlineUser(user); // empty oid: no login on a command session
    EXPECT_EQ(reg.Count(), 3u);
    user->oid = L"RT_USER.x";
    sessions[4]->SetOnlineUser(user);
    EXPECT_TRUE(sessions[4]->HasLoggedIn());
    EXPECT_EQ(reg.Count(), 2u);
    sessions[3]->OnClose();
    EXPECT_EQ(reg.Count(), 1u);
    sessions[2]->OnClose();
    EXPECT_EQ(reg.Count(), 0u);
    SetAnonymousLimits(AnonymousLimits{});
}

TEST_F(AnonymousBounds, ConnectionsWithoutALoginAreClosedAfterTheTimeLimit)
{
    Limits(10, 100, 1);
    WireClient in, idle;
    Connect(in);
    ASSERT_TRUE(LogIn(in));
    Connect(idle);
    EXPECT_EQ(CAnonymousConnections::GetInstance().CloseExpired(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(CAnonymousConnections::GetInstance().CloseExpired(), 1u);
    EXPECT_TRUE(idle.WaitClosed(5000));
    EXPECT_TRUE(Answers(in));
}

TEST_F(AnonymousBounds, APacketLargerThanALoginNeedsClosesAnAnonymousConnectionOnItsHeader)
{
    Limits(10, 100, 600, 1024);
    WireClient anon, in;
    Connect(anon);
    Connect(in);
    // Up to the limit it is answered; beyond it only the header is sent and
    // the connection closes without waiting for the body.
    EXPECT_TRUE(Answers(anon, std::u16string(500, u'a'))); // 1000 bytes
    ASSERT_TRUE(anon.SendRaw(HeaderOnly(kEcho, 1026)));
    EXPECT_TRUE(anon.WaitClosed(5000));
    // After a login the normal packet limit holds.
    ASSERT_TRUE(LogIn(in));
    EXPECT_TRUE(Answers(in, std::u16string(4096, u'a')));
}

TEST_F(AnonymousBounds, AnAnonymousClientThatNeverReadsItsRepliesIsClosed)
{
    AnonymousLimits l;
    l.replyQueueBuffers = 4;
    l.replyQueueBytes = 256 * 1024;
    SetAnonymousLimits(l);
    WireClient anon;
    Connect(anon);
    // 64 KiB replies, never read, until the connection closes (bounded: at
    // most 1,000 requests, 64 MiB of replies).
    FloodWithBigRequests(anon);
    EXPECT_TRUE(WaitUntil([&] { return sink.SessionCount() == 0; }));
}

// Anonymous sessions together hold at most the shared total: with room for
// four of them in 256 KiB, one that never reads is closed after a few
// replies even though its own bound would take 64 MiB.
TEST_F(AnonymousBounds, AnonymousReplyQueuesShareOneTotal)
{
    AnonymousLimits l;
    l.total = 4;
    l.replyQueueBuffers = 4096;
    l.replyQueueBytes = 64u * 1024 * 1024;
    l.replyQueueTotalBytes = 256 * 1024;
    SetAnonymousLimits(l);
    WireClient anon;
    Connect(anon);
    // 64 MiB of replies, which the session's own bound alone would hold.
    FloodWithBigRequests(anon);
    EXPECT_TRUE(WaitUntil([&] { return sink.SessionCount() == 0; }));
}

// A logged-in client that never reads: once a few MiB of its answers wait
// unsent, its further requests wait unanswered (the master holds no more of
// its answers), and when it has read nothing for the wait limit its session
// is closed.
TEST_F(AnonymousBounds, ALoggedInClientThatNeverReadsWaitsPastAFewMiBAndIsClosedAfterTheWaitLimit)
{
    SetReaderWaitLimit(std::chrono::milliseconds(1500));
    WireClient in;
    Connect(in);
    ASSERT_TRUE(LogIn(in));
    // 64 KiB replies, never read: well past the bound and the socket's own
    // buffers, well within the requests a session may leave unanswered.
    std::string burst;
    for (int k = 0; k < 300; ++k)
        burst += WireClient::Encode(4, kBig, {});
    ASSERT_TRUE(in.SendRaw(burst));
    ASSERT_TRUE(WaitUntil([] { return ParkedSessions() == 1; })) << "the session's requests do not wait";
    EXPECT_EQ(sink.SessionCount(), 1u) << "waiting, not closed yet";
    EXPECT_TRUE(WaitUntil([&] { return sink.SessionCount() == 0; }, 10000));
    EXPECT_TRUE(WaitUntil([] { return ParkedSessions() == 0; }));
}

// A client that reads, slowly: its answers wait while it has not read them,
// and every one comes, in order, once it reads; the session stays.
TEST_F(AnonymousBounds, ALoggedInClientThatReadsLateGetsEveryAnswerInOrder)
{
    SetReaderWaitLimit(std::chrono::milliseconds(10000));
    WireClient in;
    Connect(in);
    ASSERT_TRUE(LogIn(in));
    std::string burst;
    for (int k = 0; k < 300; ++k)
        burst += WireClient::Encode(std::uint32_t(1000 + k), kBig, {});
    burst += WireClient::Encode(5000, kEcho, u"last");
    ASSERT_TRUE(in.SendRaw(burst));
    ASSERT_TRUE(WaitUntil([] { return ParkedSessions() == 1; }));
    for (int k = 0; k < 300; ++k) {
        auto p = in.Read(10000);
        ASSERT_TRUE(p) << k;
        EXPECT_EQ(p->words[1], std::uint32_t(1000 + k));
    }
    auto last = in.Read(10000);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->words[1], 5000u);
    EXPECT_EQ(sink.SessionCount(), 1u);
}

// The bound counts what waits behind the answer being written: a client
// that reads gets an answer four times the bound while the replies of its
// next requests queue behind it, and its session stays open.
TEST_F(AnonymousBounds, AReadingClientGetsAnAnswerLargerThanTheBoundWithRepliesQueuedBehindIt)
{
    WireClient in;
    Connect(in);
    ASSERT_TRUE(LogIn(in));
    std::string burst = WireClient::Encode(5, kHuge, {});
    for (int i = 0; i < 20; ++i)
        burst += WireClient::Encode(6 + i, kEcho, u"after");
    ASSERT_TRUE(in.SendRaw(burst));
    auto huge = in.Read(20000);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->words[2], kHuge);
    EXPECT_EQ(huge->body.size(), kHugeChars * 2);
    for (int i = 0; i < 20; ++i) {
        auto p = in.Read(5000);
        ASSERT_TRUE(p) << "reply " << i;
        EXPECT_EQ(p->words[2], kEcho);
    }
    EXPECT_TRUE(Answers(in));
    EXPECT_EQ(sink.SessionCount(), 1u);
}

// A client that reads large answers slowly but steadily keeps its session
// however long it stays parked: each part it reads (a sixteenth of what it
// holds, at least 64 KiB) starts its wait again. Under a wait limit of
// 300 ms, one 64 KiB answer read every 20 ms is 3 MiB read in a second,
// while a park lasts until the client has read its answers down to 512 KiB,
// some 1.5 MiB read (half a second). The client's receive buffer is small,
// as a slow reader's would be, so what it reads reaches the master's queue
// at once rather than in bursts of a large socket window.

TEST_F(AnonymousBounds, AParkedClientThatReadsSteadilyGetsEveryAnswerUnderAShortWaitLimit)
{
    SetReaderWaitLimit(std::chrono::milliseconds(300));
    WireClient in;
    Connect(in);
    const int receiveBytes = 64 * 1024;
    ASSERT_EQ(::setsockopt(in.Fd(), SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes), 0);
    ASSERT_TRUE(LogIn(in));
    std::string burst;
    for (int k = 0; k < 300; ++k)
        burst += WireClient::Encode(std::uint32_t(1000 + k), kBig, {});
    ASSERT_TRUE(in.SendRaw(burst));
    ASSERT_TRUE(WaitUntil([] { return ParkedSessions() == 1; }));
    for (int k = 0; k < 300; ++k) {
        auto p = in.Read(5000);
        ASSERT_TRUE(p) << "answer " << k << " of 300: the session was closed while its client read";
        EXPECT_EQ(p->words[1], std::uint32_t(1000 + k));
        // The client's reading pace, not a wait for the master.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(Answers(in));
    EXPECT_EQ(sink.SessionCount(), 1u);
}

// The unsent answers of an account's sessions hold what one account may,
// however many sessions it has: of eight sessions that ask for answers and
// read none, those past the account's bound run no request at all.
TEST_F(AnonymousBounds, SessionsOfOneAccountThatReadNothingHoldWhatOneAccountMay)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's shadow memory grows with every byte touched: no bound of the RSS holds";
#endif
    SetReaderWaitLimit(std::chrono::milliseconds(30000));
    const double before = ResidentMiB();
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<WireClient>());
        Connect(*clients.back());
        ASSERT_TRUE(LogIn(*clients.back()));
    }
    // One after another, each asking for two answers of 16 MiB.
    for (auto &c : clients) {
        ASSERT_TRUE(c->SendRaw(WireClient::Encode(7, kHuge, {}) + WireClient::Encode(8, kHuge, {})));
        ASSERT_TRUE(WaitUntil([&] { return ParkedSessions() >= std::size_t(&c - &clients[0] + 1); }))
            << "session " << (&c - &clients[0]) << " does not wait";
    }
    // The first session's first answer (16 MiB) is what the account holds;
    // eight would be 128 MiB.
    const double grown = ResidentMiB() - before;
    EXPECT_LT(grown, 48.0) << "MiB held for the account's unread answers";
    std::printf("eight sessions of one account, none reading: +%.1f MiB resident\n", grown);
    for (auto &c : clients)
        c->Close();
}

// The progress a parked client owes is in proportion to what it holds: one
// holding a 16 MiB answer that reads 64 KiB every 200 ms (320 KiB a second,
// far less than the MiB a sixteenth of its answer asks in each wait of one
// second) is closed, where a fixed 64 KiB would have kept it for ever.
TEST_F(AnonymousBounds, AParkedClientThatReadsTooLittleForWhatItHoldsIsClosed)
{
    SetReaderWaitLimit(std::chrono::milliseconds(1000));
    WireClient in;
    Connect(in);
    const int receiveBytes = 64 * 1024;
    ASSERT_EQ(::setsockopt(in.Fd(), SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes), 0);
    ASSERT_TRUE(LogIn(in));
    ASSERT_TRUE(in.SendRaw(WireClient::Encode(5, kHuge, {}) + WireClient::Encode(6, kEcho, u"after")));
    ASSERT_TRUE(WaitUntil([] { return ParkedSessions() == 1; }));
    std::vector<char> chunk(64 * 1024);
    bool closed = false;
    // Four seconds of trickling, four waits: the close must come while the
    // client still reads (once it stops, any rule would close it).
    for (int i = 0; i < 20 && !closed; ++i) {
        const ssize_t n = ::recv(in.Fd(), chunk.data(), chunk.size(), MSG_DONTWAIT);
        closed = n == 0 || sink.SessionCount() == 0;
        // The client's reading pace, not a wait for the master.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(closed) << "a client reading 320 KiB a second of a 16 MiB answer was kept";
}
