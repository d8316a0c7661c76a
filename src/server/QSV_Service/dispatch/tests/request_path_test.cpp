// The request path with the dispatcher's routing, in-process over real
// loopback sockets: a handler that waits holds up only its own session, and
// one session's answers come back in the order of its requests whatever runs
// where. A test sink stands in front of the real dispatcher: it adds the
// codes whose handlers the test controls (a latch, a sleep) and hands every
// other request, and the question which requests never wait, to the
// dispatcher.
#include "cmd_tasks.h"
#include "net_server.h"
#include "req_dispatcher.h"
#include "request_sink.h"
#include "sessions.h"
#include "test_support.h"
#include "wire_client.h"

#include <QSV_NetworkHelper/VIoLoops.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

using namespace qsv;
using qsvtest::Packet;
using qsvtest::WaitUntil;
using qsvtest::WireClient;

namespace {

constexpr std::uint32_t kLatchCode = 0x7F01; // waits until the test opens the latch
constexpr std::uint32_t kSlowCode = 0x7F02;  // sleeps 30 ms
constexpr std::uint32_t kMarkCode = 0x7F03;  // notes its body, in the order handlers ran
constexpr std::uint32_t kVersion = 0x1001;
constexpr std::uint32_t kLogin = 0x1002;
constexpr std::uint32_t kEnumAll = 0x2004;

class LatchSink : public CNetServer, public IRequestSink {
public:
    explicit LatchSink(IRequestSink &real) : m_real(real) {}

    bool NeverWaits(std::uint32_t code) const override { return m_real.NeverWaits(code); }
    void Dispatch(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                  wire::CTVKStreamBuffer *reply) override
    {
        if (code == kLatchCode) {
            std::unique_lock lock(m_lock);
            ++m_waiting;
            m_cv.notify_all();
            m_cv.wait(lock, [&] { return m_open; });
            --m_waiting;
            reply->AppendUtf16(u"latch");
        } else if (code == kSlowCode) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            reply->AppendUtf16(u"slow");
        } else if (code == kMarkCode) {
            std::lock_guard lock(m_lock);
            m_marks.push_back(body);
            reply->AppendUtf16(u"mark");
        } else {
            m_real.Dispatch(session, code, body, reply);
        }
    }
    void OnSessionClosed(CRemoteClient *session) override { RemoveSession(session); }
    CNetServer &CommandServer() override { return *this; }

    bool WaitForWaiting(int count)
    {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_waiting == count; });
    }
    std::vector<std::u16string> Marks()
    {
        std::lock_guard lock(m_lock);
        return m_marks;
    }
    void Open()
    {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_cv.notify_all();
    }

private:
    IRequestSink &m_real;
    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_waiting = 0;
    bool m_open = false;
    std::vector<std::u16string> m_marks;
};

// Sets up a command pool, the sink in front of the dispatcher and a listener;
// puts everything back at the end.
class RequestPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        IRequestSink &real = CTVKReqDispatcher::GetInstance(); // installs itself: first
        m_before = RequestSink();
        sink = std::make_unique<LatchSink>(real);
        auto pool = std::make_shared<CCmdThreadPool>();
        ASSERT_TRUE(VSucceeded(pool->CreateThreadPool(4)));
        SetCommandPool(pool);
        SetRequestSink(sink.get());
        std::ostringstream log;
        ASSERT_EQ(sink->Listen("127.0.0.1", 0, log, &port, false), 0u) << log.str();
    }
    void TearDown() override
    {
        sink->Open();
        sink->Stop();
        SetRequestSink(m_before);
        SetRequestQueueLimits(0, 0);
    }

    std::unique_ptr<LatchSink> sink;
    int port = 0;

private:
    IRequestSink *m_before = nullptr;
};

std::string U8(const std::string &utf16le)
{
    std::string out;
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2)
        out += utf16le[i];
    return out;
}

std::optional<Packet> ReadAnswer(WireClient &c, int timeoutMs = 5000)
{
    std::optional<Packet> p;
    do
        p = c.Read(timeoutMs);
    while (p && p->words[2] == 1); // keep-alives are not answers
    return p;
}

} // namespace

TEST_F(RequestPath, AWaitingHandlerHoldsUpNoOtherSession)
{
    WireClient held;
    ASSERT_TRUE(held.Connect(port));
    // The latch request, and behind it a version query of the same session.
    ASSERT_TRUE(held.SendRaw(WireClient::Encode(1, kLatchCode, u"<request/>")));
    ASSERT_TRUE(sink->WaitForWaiting(1));
    ASSERT_TRUE(held.SendRaw(WireClient::Encode(2, kVersion, u"<request version=\"1\"/>")));

    // Another session is served meanwhile: the version query (network
    // thread), a login and an enumeration (command pool).
    WireClient other;
    ASSERT_TRUE(other.Connect(port));
    struct Case {
        std::uint32_t code;
        const char16_t *body;
        const char *expect; // in the answer's text
    } cases[] = {
        {kVersion, u"<request version=\"1\"/>", "<ProductName>"},
        {kLogin, u"<request version=\"1\"><name>nobody</name><pwd>x</pwd></request>", "<status>"},
        {kEnumAll, u"<request version=\"1\"><record/></request>", "<status>"},
        {kVersion, u"<request version=\"1\"/>", "<ProductName>"},
    };
    std::uint32_t id = 100;
    for (const auto &k : cases) {
        ASSERT_TRUE(other.SendRaw(WireClient::Encode(++id, k.code, k.body)));
        auto answer = ReadAnswer(other);
        ASSERT_TRUE(answer) << std::hex << k.code << " was not answered while another session waited";
        EXPECT_EQ(answer->words[1], id);
        EXPECT_EQ(answer->words[2], k.code);
        EXPECT_NE(U8(answer->body).find(k.expect), std::string::npos) << U8(answer->body);
    }

    // The held session got nothing yet: its version query waits behind the latch.
    EXPECT_FALSE(held.Read(200));
    sink->Open();
    auto first = ReadAnswer(held);
    auto second = ReadAnswer(held);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->words[1], 1u);
    EXPECT_EQ(U8(first->body), "latch");
    EXPECT_EQ(second->words[1], 2u);
    EXPECT_EQ(second->words[2], kVersion);
}

TEST_F(RequestPath, OneSessionsAnswersKeepTheOrderOfItsRequests)
{
    sink->Open(); // the latch code is not used here
    // F: version query (runs on the network thread when nothing waits),
    // S: a handler that sleeps (command pool), L: a failed login (pool, password check).
    struct Case {
        const char *name;
        const char *pattern;
        bool oneWrite; // every request in one write, or one write each
    } cases[] = {
        {"fast after slow, separate writes", "SF", false}, {"fast after slow, one write", "SF", true},
        {"mixed, separate writes", "FSFFSLFSF", false},    {"mixed, one write", "FSFFSLFSF", true},
        {"slow first then many fast", "SFFFFFFFF", false}, {"fast first then slow", "FFFFSS", false},
    };
    std::uint32_t id = 0;
    for (const auto &k : cases) {
        // A failed login's reply is held back once an address has failed a
        // few times (the throttle), and that reply alone may come late:
        // start each case with a clean record.
        CLoginThrottle::GetInstance().Clear();
        WireClient c;
        ASSERT_TRUE(c.Connect(port)) << k.name;
        std::vector<std::uint32_t> sent;
        std::string all;
        for (const char *p = k.pattern; *p; ++p) {
            const std::uint32_t code = *p == 'F' ? kVersion : *p == 'S' ? kSlowCode : kLogin;
            const std::u16string body =
                *p == 'L' ? u"<request version=\"1\"><name>nobody</name><pwd>x</pwd></request>" : u"<request/>";
            const std::string bytes = WireClient::Encode(++id, code, body);
            sent.push_back(id);
            if (k.oneWrite) {
                all += bytes;
            } else {
                ASSERT_TRUE(c.SendRaw(bytes)) << k.name;
                // Apart enough to arrive as reads of their own.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (k.oneWrite) {
            ASSERT_TRUE(c.SendRaw(all)) << k.name;
        }
        std::vector<std::uint32_t> got;
        for (size_t i = 0; i < sent.size(); ++i) {
            auto answer = ReadAnswer(c);
            ASSERT_TRUE(answer) << k.name << ": answer " << i << " missing";
            got.push_back(answer->words[1]);
        }
        EXPECT_EQ(got, sent) << k.name;
    }
}

TEST_F(RequestPath, RequestsArrivingWhileTheLastDrainWatchesOrAsItEndsAreAnsweredInOrder)
{
    sink->Open();
    // A drain whose queue ran empty watches it a short while before it
    // ends: requests come in at once, within that while, about at its end
    // and after it, on more sessions than may be watched at a time (the
    // others end their drain at once), each pair of requests once in one
    // write. Every request is answered, in order.
    const int sessions = 2 * std::max(1, UsableProcessorCount()) + 2;
    const int gapsUs[] = {0, 20, 100, 180, 195, 200, 205, 220, 300, 1000};
    std::vector<std::thread> threads;
    std::vector<std::string> failures(static_cast<size_t>(sessions));
    for (int s = 0; s < sessions; ++s) {
        threads.emplace_back([&, s] {
            std::string &failure = failures[static_cast<size_t>(s)];
            WireClient c;
            if (!c.Connect(port)) {
                failure = "no connection";
                return;
            }
            std::uint32_t id = 1000u * static_cast<std::uint32_t>(s);
            const std::u16string enumBody = u"<request version=\"1\"><record/></request>";
            for (int round = 0; round < 6 && failure.empty(); ++round) {
                for (int gap : gapsUs) {
                    // One request through the pool, its answer, a pause, then
                    // a version query and an enumeration in one write.
                    const std::uint32_t first = ++id;
                    if (!c.SendRaw(WireClient::Encode(first, kEnumAll, enumBody))) {
                        failure = "send failed";
                        return;
                    }
                    auto a = ReadAnswer(c);
                    if (!a || a->words[1] != first) {
                        failure = "answer to " + std::to_string(first) + " missing or out of order";
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(gap));
                    const std::uint32_t second = ++id, third = ++id;
                    if (!c.SendRaw(WireClient::Encode(second, kVersion, u"<request/>") +
                                   WireClient::Encode(third, kEnumAll, enumBody))) {
                        failure = "send failed";
                        return;
                    }
                    auto b = ReadAnswer(c), d = ReadAnswer(c);
                    if (!b || !d || b->words[1] != second || d->words[1] != third) {
                        failure = "answers to " + std::to_string(second) + " and " + std::to_string(third) +
                                  " after a pause of " + std::to_string(gap) + " us missing or out of order";
                        return;
                    }
                }
            }
        });
    }
    for (auto &t : threads)
        t.join();
    for (int s = 0; s < sessions; ++s)
        EXPECT_EQ(failures[static_cast<size_t>(s)], "") << "session " << s;
}

TEST_F(RequestPath, ADrainDoesNotWatchItsQueueWhileAnotherSessionsTaskWaits)
{
    // One command thread. A's latch request holds it while B's request
    // waits in the pool; once the latch opens, A sends its next request as
    // soon as it has the answer. A's drain must not watch A's queue while
    // B's task waits: B's request runs first. (With the watch taken, A's
    // second request would be answered ahead of B's, and under many
    // clients some would wait many turns of the others.) A's next request
    // is sent at the drain's pause point, once the drain found its queue
    // empty and chose: a request that came before that is the queue's own
    // and rightly runs in this drain, and a loaded machine would make that
    // happen now and then.
    auto pool = std::make_shared<CCmdThreadPool>();
    ASSERT_TRUE(VSucceeded(pool->CreateThreadPool(1)));
    SetCommandPool(pool);
    WireClient a, b;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(b.Connect(port));
    ASSERT_TRUE(a.SendRaw(WireClient::Encode(1, kLatchCode, u"<request/>")));
    ASSERT_TRUE(sink->WaitForWaiting(1));
    ASSERT_TRUE(b.SendRaw(WireClient::Encode(2, kMarkCode, u"B")));
    ASSERT_TRUE(WaitUntil([&] { return pool->QueuedTaskCount() == 1; }, 5000));
    struct Unhook {
        ~Unhook() { SetRequestPausePointForTest({}); }
    } unhook;
    std::atomic<bool> fired{false}, sent{false}, queued{false};
    // The first drain to find its queue empty is A's, after the latch's
    // answer (B's task has not run: the one thread is A's).
    SetRequestPausePointForTest([&](const char *point, CRequestQueue &queue) {
        if (std::string_view(point) != "drain.empty" || fired.exchange(true))
            return;
        sent = a.SendRaw(WireClient::Encode(3, kMarkCode, u"A"));
        queued = sent && WaitUntil([&] { return queue.Waiting() == 1; }, 5000);
    });
    sink->Open();
    ASSERT_TRUE(WaitUntil([&] { return queued.load(); }, 5000)) << "sent: " << sent.load();
    auto latch = ReadAnswer(a);
    ASSERT_TRUE(latch);
    auto fromB = ReadAnswer(b), fromA = ReadAnswer(a);
    ASSERT_TRUE(fromA && fromB);
    EXPECT_EQ(fromB->words[1], 2u);
    EXPECT_EQ(fromA->words[1], 3u);
    EXPECT_EQ(sink->Marks(), (std::vector<std::u16string>{u"B", u"A"}));
}

TEST_F(RequestPath, ASessionPastItsBoundOfUnansweredRequestsIsClosedAlone)
{
    SetRequestQueueLimits(4, 1 << 20);
    WireClient flood;
    ASSERT_TRUE(flood.Connect(port));
    ASSERT_TRUE(flood.SendRaw(WireClient::Encode(1, kLatchCode, u"<request/>")));
    ASSERT_TRUE(sink->WaitForWaiting(1));
    // Three more fit (four in all); the fifth unanswered request is one too many.
    std::string more;
    for (std::uint32_t id = 2; id <= 4; ++id)
        more += WireClient::Encode(id, kSlowCode, u"<request/>");
    ASSERT_TRUE(flood.SendRaw(more));
    EXPECT_FALSE(flood.WaitClosed(300));
    ASSERT_TRUE(flood.SendRaw(WireClient::Encode(5, kSlowCode, u"<request/>")));
    EXPECT_TRUE(flood.WaitClosed(5000));

    // Another session is not affected.
    WireClient other;
    ASSERT_TRUE(other.Connect(port));
    ASSERT_TRUE(other.SendRaw(WireClient::Encode(9, kVersion, u"<request/>")));
    auto answer = ReadAnswer(other);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->words[1], 9u);
}
