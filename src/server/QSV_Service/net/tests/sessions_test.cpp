// Message sessions and the broadcaster over real loopback sockets: the
// message-port login (statuses, rights, staying open after a failure), the
// packet cutting of a receive, pushed frames in order and only to entitled
// sessions, a client that stops reading, and sessions closing mid-packet.
#include "msg_broadcaster.h"
#include "net_server.h"
#include "sessions.h"
#include "wire_client.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageXml.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

using namespace qsv;
using qsvtest::WireClient;

namespace {

// Generous: a loaded machine (parallel builds and tests) is slow to schedule.
constexpr int kReplyMs = 20000;

std::u16string U16(const std::string &s) { return std::u16string(s.begin(), s.end()); }
// UTF-16LE bytes of an ASCII text, as they stand in a packet body.
std::string Bytes16(const std::string &s)
{
    std::string out;
    for (char c : s) {
        out += c;
        out += '\0';
    }
    return out;
}

bool WaitFor(const std::function<bool()> &cond, int timeoutMs = kReplyMs)
{
    for (int i = 0; i < timeoutMs / 10; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

std::atomic<int> g_checks{0};

// The accounts the tests log in with; the real check is the dispatcher's.
LoginCheck TestAccounts(const std::wstring &name, const std::wstring &password)
{
    ++g_checks;
    struct Account {
        const wchar_t *name;
        std::set<std::wstring> rights;
    };
    static const Account accounts[] = {
        {L"alice", {}},
        {L"kvmserver", {L"kvmserver"}},
        {L"kvmviewer", {L"KVM-MSG"}},
        {L"both", {L"KVMServer", L"kvm-msg"}},
    };
    LoginCheck out;
    for (const auto &a : accounts) {
        if (name != a.name)
            continue;
        if (password != L"pw") {
            out.status = MakeMasterResult(kStatusWrongPassword);
            return out;
        }
        out.status = MakeMasterResult(kStatusOk);
        out.oid = L"RT_USER." + name;
        out.permissions = a.rights;
        return out;
    }
    out.status = MakeMasterResult(kStatusUnknownUser);
    return out;
}

std::string LoginBody(const std::string &name, const std::string &pwd, const std::string &agent)
{
    return "<request version=\"1\"><name>" + name + "</name><pwd>" + pwd + "</pwd><User-Agent>" + agent +
           "</User-Agent></request>";
}

std::string Envelope(const std::string &digits)
{
    return Bytes16("<?xml version=\"1.0\"?><response version=\"1\"><status>" + digits + "</status></response>");
}

// An open (or replaced) window message on "wall" of a window of `type`,
// whose road (when destOutput >= 0) ends on that signal output.
std::unique_ptr<MSG_OPEN_WND> WindowMsg(bool replace, int type, int destOutput)
{
    std::unique_ptr<MSG_OPEN_WND> m =
        replace ? std::make_unique<MSG_REPLACED_WND>() : std::make_unique<MSG_OPEN_WND>();
    m->oid = L"wall";
    m->window = std::make_shared<TVK_WINDOW>();
    m->window->type = type;
    if (destOutput >= 0) {
        WND_SPATH_NODE hop;
        hop.dest.channeloutput = destOutput;
        m->window->spathroad.push_back(hop);
    }
    return m;
}

class MsgSessions : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto pool = std::make_shared<CCmdThreadPool>();
        pool->CreateThreadPool(2);
        SetCommandPool(pool);
        SetLoginCheck(&TestAccounts);
        CLoginThrottle::GetInstance().Clear();
        auto &b = CTVKMsgBroadcaster::GetInstance();
        b.Start();
        std::ostringstream log;
        ASSERT_EQ(b.Listen("127.0.0.1", 0, log, &port, true), 0u) << log.str();
        ASSERT_NE(port, 0);
    }
    void TearDown() override
    {
        CTVKMsgBroadcaster::GetInstance().StopAll();
        SetLoginCheck(nullptr);
        SetKvmRequestSink(nullptr);
        SetMessageSessionLimits(0, 0);
        CLoginThrottle::GetInstance().Clear();
    }

    // Sends a login and returns the reply body (empty on time-out).
    std::string Login(WireClient &c, const std::string &name, const std::string &pwd, const std::string &agent = "",
                      std::uint32_t requestId = 5)
    {
        if (!c.SendRaw(WireClient::Encode(requestId, COMMAND_USER_LOGIN_CODE, U16(LoginBody(name, pwd, agent)))))
            return {};
        // A message broadcast while the login finishes may come just before
        // its answer (the session receives pushes once it is logged in).
        auto reply = c.Read(20000);
        for (int pushed = 0; reply && reply->words[1] == 0 && reply->words[2] != COMMAND_USER_LOGIN_CODE && pushed < 64;
             ++pushed)
            reply = c.Read(20000);
        if (!reply)
            return {};
        EXPECT_EQ(reply->words[1], requestId);
        EXPECT_EQ(reply->words[2], COMMAND_USER_LOGIN_CODE);
        return reply->body;
    }
    void Connect(WireClient &c) { ASSERT_TRUE(c.Connect(port)); }
    bool LoggedInAs(WireClient &c, const std::string &name, const std::string &agent = "")
    {
        return Login(c, name, "pw", agent) == Envelope("281479271677952");
    }

    int port = 0;
};

TVKMSG_PTR ResourceMessage(int code, const std::wstring &oid, int type = RT_SIGNAL)
{
    auto m = std::make_unique<MSG_RESOURCE>(code);
    m->resource = std::make_shared<TVK_RESOURCE>(oid, type, L"n", 0);
    m->groupid = L"g";
    return m;
}

std::string ExpectedBody(const TVKMSG &m)
{
    const std::u16string text = WriteMessageText(m);
    return std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2);
}

} // namespace

// ---- login ------------------------------------------------------------------

TEST_F(MsgSessions, LoginStatusesAndTheConnectionStaysOpenAfterAFailure)
{
    struct Case {
        const char *name;
        const char *pwd;
        const char *status;
    };
    const Case cases[] = {
        {"", "", "281479271686144"},           // the client's first, empty login
        {"nobody", "pw", "281479271686144"},   // unknown user (0x2000)
        {"alice", "wrong", "281479271686146"}, // wrong password (0x2002)
        {"alice", "pw", "281479271677952"},    // success
    };
    WireClient c;
    Connect(c);
    WireClient watcher;
    Connect(watcher);
    ASSERT_TRUE(LoggedInAs(watcher, "alice"));
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Login(c, k.name, k.pwd), Envelope(k.status));
        // Before its login succeeded the session receives nothing pushed.
        CTVKMsgBroadcaster::GetInstance().Broadcast(ResourceMessage(MESSAGE_ADD_RESOURCE, L"probe"));
        ASSERT_TRUE(watcher.Read(kReplyMs)); // the broadcast has gone out
        const bool success = std::string(k.status) == "281479271677952";
        auto pushed = c.Read(success ? kReplyMs : 200);
        EXPECT_EQ(bool(pushed), success);
        if (pushed) {
            EXPECT_EQ(pushed->words[2], static_cast<std::uint32_t>(MESSAGE_ADD_RESOURCE));
        }
    }
    EXPECT_FALSE(c.WaitClosed(100));
}

TEST_F(MsgSessions, OtherRequestsOnTheMessagePortAreRefused)
{
    WireClient c;
    Connect(c);
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(9, 0x2001, U16("<request/>"))));
    auto reply = c.Read(kReplyMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->words[0], 0x8877u);
    EXPECT_EQ(reply->words[1], 9u);
    EXPECT_EQ(reply->body, Envelope("281479271682068"));
}

TEST_F(MsgSessions, KvmFlagsComeFromRightsNotFromTheUserAgent)
{
    // A table of accounts and self-declared agents: only the rights count.
    struct Case {
        const char *name;
        const char *agent;
        bool kvmServer;
        bool kvmMessages;
    };
    const Case cases[] = {
        {"alice", "KVMServer Stelk kvm-msg", false, false},
        {"kvmserver", "", true, false},
        {"kvmviewer", "anything", false, true},
        {"both", "", true, true},
    };
    std::vector<std::unique_ptr<WireClient>> clients;
    for (const auto &k : cases) {
        clients.push_back(std::make_unique<WireClient>());
        Connect(*clients.back());
        ASSERT_TRUE(LoggedInAs(*clients.back(), k.name, k.agent));
    }
    std::map<std::wstring, CRemoteClient::OnlineUserPtr> users;
    for (const auto &s : CTVKMsgBroadcaster::GetInstance().Snapshot()) {
        auto u = s->OnlineUser();
        ASSERT_TRUE(u);
        EXPECT_TRUE(u->oid.empty()); // a message session never counts as logged in
        EXPECT_EQ(u->type, RT_USER);
        EXPECT_FALSE(s->GetOnlineUser(u));
        users[u->name] = u;
    }
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto u = users[std::wstring(k.name, k.name + strlen(k.name))];
        ASSERT_TRUE(u);
        EXPECT_EQ(u->kvmServer, k.kvmServer);
        EXPECT_EQ(u->kvmMessages, k.kvmMessages);
        EXPECT_EQ(u->UserAgent, std::wstring(k.agent, k.agent + strlen(k.agent)));
        EXPECT_NE(u->client.find(L"127.0.0.1:"), std::wstring::npos);
    }
}

TEST(LoginThrottle, RepeatedFailuresFromOneAddressWaitLongerUntilASuccess)
{
    auto &t = CLoginThrottle::GetInstance();
    t.Clear();
    std::vector<long> delays;
    for (int i = 0; i < 10; ++i)
        delays.push_back(static_cast<long>(t.Failure("10.0.0.1").count()));
    const std::vector<long> expected{0, 0, 0, 250, 500, 1000, 2000, 4000, 8000, 8000};
    EXPECT_EQ(delays, expected);
    EXPECT_EQ(t.Failure("10.0.0.2").count(), 0); // another address is not slowed
    t.Success("10.0.0.1");
    EXPECT_EQ(t.Failure("10.0.0.1").count(), 0);
    t.Clear();
}

TEST_F(MsgSessions, SlowedFailuresStillGetTheirDesignedAnswer)
{
    WireClient c;
    Connect(c);
    for (int i = 0; i < CLoginThrottle::kFreeFailures + 2; ++i)
        EXPECT_EQ(Login(c, "alice", "wrong", "", 100 + i), Envelope("281479271686146")) << i;
    // A success still works from the same connection and clears the address.
    EXPECT_TRUE(LoggedInAs(c, "alice"));
}

// The client library's message connection logs in with no credentials as
// soon as it connects. Many clients starting from one address (or one
// client reconnecting) must not lock that address out: those logins keep
// their answer (unknown user), run no check and count no failure, so a real
// user's wrong passwords right after them are still checked and the right
// one logs in.
TEST_F(MsgSessions, EmptyLoginsOfConnectingClientsCountNoFailureOfTheirAddress)
{
    g_checks = 0;
    for (int i = 0; i < 3 * CLoginThrottle::kFreeFailures; ++i) {
        WireClient c;
        Connect(c);
        EXPECT_EQ(Login(c, "", "", "PlexaExplorer"), Envelope("281479271686144")) << i;
    }
    EXPECT_EQ(g_checks.load(), 0) << "no credential was checked";
    WireClient user;
    Connect(user);
    // Each of the free failures is checked: none was taken by the empty
    // logins, so the address is not slowed (a slowed guess is refused
    // unchecked).
    for (int i = 0; i < CLoginThrottle::kFreeFailures; ++i)
        EXPECT_EQ(Login(user, "alice", "wrong", "", 300 + i), Envelope("281479271686146")) << i;
    EXPECT_EQ(g_checks.load(), CLoginThrottle::kFreeFailures);
    EXPECT_TRUE(LoggedInAs(user, "alice"));
}

TEST(LoginThrottle, LoginsInTheirCheckAreBoundedPerAddressAndInAll)
{
    auto &t = CLoginThrottle::GetInstance();
    t.Clear();
    t.SetInFlightLimits(2, 3, std::chrono::milliseconds(0));
    {
        auto a1 = t.Admit("10.0.0.1");
        auto a2 = t.Admit("10.0.0.1");
        ASSERT_TRUE(a1 && a2);
        auto a3 = t.Admit("10.0.0.1"); // third of one address
        EXPECT_FALSE(a3);
        EXPECT_EQ(a3.RefusalDelay(), CLoginThrottle::kFirstDelay);
        auto b1 = t.Admit("10.0.0.2");
        EXPECT_TRUE(b1);
        EXPECT_FALSE(t.Admit("10.0.0.3")); // fourth in all
        EXPECT_EQ(t.InFlight(), 3);
        {
            CLoginThrottle::Ticket gone(std::move(a1));
        }
        EXPECT_TRUE(t.Admit("10.0.0.3")); // a place is free again
    }
    EXPECT_EQ(t.InFlight(), 0);
    // Refusals for a bound do not slow the address down.
    EXPECT_EQ(t.Failure("10.0.0.1").count(), 0);
    t.SetInFlightLimits(0, 0);
    t.Clear();
}

TEST(LoginThrottle, ASlowedAddressIsRefusedBeforeTheCheckUntilItsReplyIsDue)
{
    auto &t = CLoginThrottle::GetInstance();
    t.Clear();
    for (int i = 0; i < CLoginThrottle::kFreeFailures; ++i)
        ASSERT_TRUE(t.Admit("10.0.0.9")) << i; // the free failures are checked
    for (int i = 0; i < CLoginThrottle::kFreeFailures; ++i)
        t.Failure("10.0.0.9");
    EXPECT_TRUE(t.Admit("10.0.0.9"));
    EXPECT_EQ(t.Failure("10.0.0.9"), CLoginThrottle::kFirstDelay);
    // Within the delay: refused unchecked, and it counts as a failure.
    auto early = t.Admit("10.0.0.9");
    EXPECT_FALSE(early);
    EXPECT_EQ(early.RefusalDelay(), 2 * CLoginThrottle::kFirstDelay);
    EXPECT_TRUE(t.Admit("10.0.0.8")); // another address is not held back
    std::this_thread::sleep_for(2 * CLoginThrottle::kFirstDelay + std::chrono::milliseconds(50));
    EXPECT_TRUE(t.Admit("10.0.0.9"));
    t.Clear();
}

TEST_F(MsgSessions, LoginsSentTogetherAreNotCheckedWhileTheirAddressIsSlowed)
{
    // Wrong passwords and then the right one in one write: beyond the free
    // failures the guesses are refused without being checked, the right one
    // included. A client that waits for its answer logs in afterwards.
    WireClient c;
    Connect(c);
    const int wrong = CLoginThrottle::kFreeFailures + 2;
    std::string burst;
    for (int i = 0; i < wrong; ++i)
        burst += WireClient::Encode(100 + i, COMMAND_USER_LOGIN_CODE, U16(LoginBody("alice", "wrong", "")));
    burst += WireClient::Encode(200, COMMAND_USER_LOGIN_CODE, U16(LoginBody("alice", "pw", "")));
    g_checks = 0;
    ASSERT_TRUE(c.SendRaw(burst));
    for (int i = 0; i <= wrong; ++i) {
        auto reply = c.Read(20000);
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(reply->body, Envelope("281479271686146")) << i; // wrong password, the last one too
    }
    EXPECT_EQ(g_checks.load(), CLoginThrottle::kFreeFailures + 1);
    EXPECT_TRUE(LoggedInAs(c, "alice"));
}

namespace {
std::mutex g_gateLock;
std::condition_variable g_gateCv;
bool g_gateOpen = false;
std::atomic<int> g_waiting{0};

LoginCheck BlockingAccounts(const std::wstring &name, const std::wstring &password)
{
    ++g_waiting;
    std::unique_lock lock(g_gateLock);
    g_gateCv.wait_for(lock, std::chrono::seconds(20), [] { return g_gateOpen; });
    return TestAccounts(name, password);
}
} // namespace

TEST(LoginThrottle, ALoginBeyondTheBoundWaitsForAPlaceWithinItsTime)
{
    auto &t = CLoginThrottle::GetInstance();
    t.Clear();
    t.SetInFlightLimits(1, 1, std::chrono::milliseconds(3000));
    std::optional<CLoginThrottle::Ticket> first(t.Admit("10.0.0.1"));
    ASSERT_TRUE(*first);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first.reset();
    });
    const auto start = std::chrono::steady_clock::now();
    auto second = t.Admit("10.0.0.2"); // waits for the only place
    release.join();
    EXPECT_TRUE(second);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    // Nobody gives the place back: refused once the wait is over.
    t.SetInFlightLimits(1, 1, std::chrono::milliseconds(100));
    auto third = t.Admit("10.0.0.3");
    EXPECT_FALSE(third);
    EXPECT_EQ(third.RefusalDelay(), CLoginThrottle::kFirstDelay);
    t.SetInFlightLimits(0, 0);
}

TEST_F(MsgSessions, ALoginBeyondTheLoginsInTheirCheckIsRefusedAtOnce)
{
    CLoginThrottle::GetInstance().SetInFlightLimits(1, 4, std::chrono::milliseconds(0));
    g_gateOpen = false;
    g_waiting = 0;
    SetLoginCheck(&BlockingAccounts);
    WireClient first, second;
    Connect(first);
    Connect(second);
    ASSERT_TRUE(first.SendRaw(WireClient::Encode(1, COMMAND_USER_LOGIN_CODE, U16(LoginBody("alice", "pw", "")))));
    ASSERT_TRUE(WaitFor([] { return g_waiting.load() == 1; }));
    // The same address's second login while the first is in its check.
    ASSERT_TRUE(second.SendRaw(WireClient::Encode(2, COMMAND_USER_LOGIN_CODE, U16(LoginBody("alice", "pw", "")))));
    auto refused = second.Read(3000);
    {
        std::lock_guard lock(g_gateLock);
        g_gateOpen = true;
    }
    g_gateCv.notify_all();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->body, Envelope("281479271686146"));
    EXPECT_EQ(g_waiting.load(), 1);
    auto admitted = first.Read(kReplyMs);
    ASSERT_TRUE(admitted);
    EXPECT_EQ(admitted->body, Envelope("281479271677952"));
    CLoginThrottle::GetInstance().SetInFlightLimits(0, 0);
}

// ---- cutting a receive --------------------------------------------------------

TEST_F(MsgSessions, ReceivesAreCutIntoCompletePacketsOnly)
{
    std::mutex lock;
    std::vector<std::vector<std::uint32_t>> kvmBatches;
    SetKvmRequestSink([&](CRemoteClient *, IBuffer *batch) {
        std::vector<std::uint32_t> codes;
        wire::CutPackets(batch->GetBuffer(), batch->GetBufferSize(), wire::kDefaultMaxBodyBytes,
                         [&](const wire::PacketView &p) { codes.push_back(p.header.code); });
        std::lock_guard g(lock);
        kvmBatches.push_back(codes);
    });
    WireClient c;
    Connect(c);

    // 35 bytes: nothing consumed, nothing answered.
    const std::string req = WireClient::Encode(1, 0x2001, U16("<r/>"));
    ASSERT_TRUE(c.SendRaw(req.substr(0, 35)));
    EXPECT_FALSE(c.Read(200));
    ASSERT_TRUE(c.SendRaw(req.substr(35)));
    auto first = c.Read(kReplyMs);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->words[1], 1u);

    // Three keep-alives: one keep-alive frame, no task.
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(0, 1) + WireClient::Encode(0, 1) + WireClient::Encode(0, 1)));
    auto beat = c.Read(kReplyMs);
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->words[0], 0x8877u);
    EXPECT_EQ(beat->words[2], 1u);
    EXPECT_EQ(beat->words[8], 0u);
    EXPECT_FALSE(c.Read(200));

    // A complete request followed by the bare header of a KVM packet: the
    // batch goes to the pool (answered), the header decides nothing.
    const std::string kvm = WireClient::Encode(3, COMMAND_KVM_CODE, U16("<kvm/>"));
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(2, 0x2001) + kvm.substr(0, 36)));
    auto second = c.Read(kReplyMs);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->words[1], 2u);
    // The rest of the KVM packet completes it: now the KVM manager gets a
    // batch holding only that packet, in a copy of its own.
    ASSERT_TRUE(c.SendRaw(kvm.substr(36)));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard g(lock);
        return !kvmBatches.empty();
    }));
    std::lock_guard g(lock);
    ASSERT_EQ(kvmBatches.size(), 1u);
    EXPECT_EQ(kvmBatches[0], std::vector<std::uint32_t>{COMMAND_KVM_CODE});
}

// ---- broadcasting ---------------------------------------------------------------

TEST_F(MsgSessions, EveryBroadcastArrivesInOrderAsFramedUtf16Xml)
{
    WireClient a, b, silent;
    Connect(a);
    Connect(b);
    Connect(silent);
    ASSERT_TRUE(LoggedInAs(a, "alice"));
    ASSERT_TRUE(LoggedInAs(b, "kvmserver"));
    constexpr int kCount = 120; // more than two chunks of 50
    std::vector<std::string> bodies;
    for (int i = 0; i < kCount; ++i) {
        auto m = ResourceMessage(MESSAGE_MODIFY_RESOURCE, L"sig" + std::to_wstring(i));
        bodies.push_back(ExpectedBody(*m));
        CTVKMsgBroadcaster::GetInstance().Broadcast(m);
        EXPECT_FALSE(m); // taken over
    }
    for (WireClient *c : {&a, &b}) {
        for (int i = 0; i < kCount; ++i) {
            auto p = c->Read(kReplyMs);
            ASSERT_TRUE(p) << i;
            EXPECT_EQ(p->words[0], 0u);
            EXPECT_EQ(p->words[1], 0u);
            EXPECT_EQ(p->words[2], static_cast<std::uint32_t>(MESSAGE_MODIFY_RESOURCE));
            for (int w = 3; w < 8; ++w)
                EXPECT_EQ(p->words[w], 0u);
            EXPECT_EQ(p->words[8], p->body.size());
            EXPECT_EQ(p->body, bodies[i]) << i;
            EXPECT_NE(p->body.substr(0, 2), std::string("\xFF\xFE", 2)); // no byte-order mark
        }
    }
    EXPECT_FALSE(silent.Read(200)); // never logged in
}

// Changes are made on whichever command thread runs their request: a change
// broadcast after another, on another thread, must still arrive after it (a
// client that gets a resource's modification before its addition shows a
// stale resource).
TEST_F(MsgSessions, BroadcastsOfSeveralThreadsArriveInTheOrderTheyWereMade)
{
    WireClient a;
    Connect(a);
    ASSERT_TRUE(LoggedInAs(a, "alice"));
    constexpr int kThreads = 4;
    constexpr int kCount = 400;
    std::vector<std::string> bodies(kCount);
    std::mutex lock;
    std::condition_variable turnChanged;
    int turn = 0;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = t; i < kCount; i += kThreads) {
                std::unique_lock l(lock);
                turnChanged.wait(l, [&] { return turn == i; });
                auto m = ResourceMessage(MESSAGE_MODIFY_RESOURCE, L"sig" + std::to_wstring(i));
                bodies[static_cast<std::size_t>(i)] = ExpectedBody(*m);
                CTVKMsgBroadcaster::GetInstance().Broadcast(m);
                ++turn;
                turnChanged.notify_all();
            }
        });
    }
    for (auto &p : producers)
        p.join();
    for (int i = 0; i < kCount; ++i) {
        auto p = a.Read(kReplyMs);
        ASSERT_TRUE(p) << i;
        ASSERT_EQ(p->body, bodies[static_cast<std::size_t>(i)]) << "record " << i << " out of order";
    }
}

// A request's messages broadcast together (BroadcastCopies, as
// BroadcastMessages hands them over, or written ahead and queued later)
// leave in their order with no record of another thread between them, each
// frame as its own broadcast would be; a KVM window among them reaches only
// the KVM server.
TEST_F(MsgSessions, RecordsBroadcastTogetherArriveInOrderWithNothingBetweenThem)
{
    WireClient plain, server;
    Connect(plain);
    Connect(server);
    ASSERT_TRUE(LoggedInAs(plain, "alice"));
    ASSERT_TRUE(LoggedInAs(server, "kvmserver"));
    auto &b = CTVKMsgBroadcaster::GetInstance();
    constexpr int kLists = 20, kPerList = 16, kSingles = 200;
    std::map<std::string, std::string> nameOf; // expected body -> its name
    std::vector<std::vector<TVKMSG_PTR>> lists(kLists);
    for (int l = 0; l < kLists; ++l)
        for (int i = 0; i < kPerList; ++i) {
            const std::string name = "list" + std::to_string(l) + "." + std::to_string(i);
            auto m = ResourceMessage(MESSAGE_MODIFY_RESOURCE, std::wstring(name.begin(), name.end()));
            nameOf[ExpectedBody(*m)] = name;
            lists[size_t(l)].push_back(std::move(m));
        }
    std::vector<TVKMSG_PTR> singles;
    for (int i = 0; i < kSingles; ++i) {
        const std::string name = "single" + std::to_string(i);
        singles.push_back(ResourceMessage(MESSAGE_MODIFY_RESOURCE, std::wstring(name.begin(), name.end())));
        nameOf[ExpectedBody(*singles.back())] = name;
    }
    const auto kvmWindow = WindowMsg(false, WT_KVM, -1);
    std::thread other([&] {
        for (auto &m : singles)
            b.BroadcastCopy(*m);
    });
    bool ahead = false;
    for (auto &list : lists) {
        std::vector<const TVKMSG *> all;
        for (auto &m : list)
            all.push_back(m.get());
        all.insert(all.begin() + 5, kvmWindow.get());
        // Every other list has its texts written ahead and is queued after.
        if ((ahead = !ahead)) {
            CTVKMsgBroadcaster::PreparedCopies copies;
            CTVKMsgBroadcaster::PrepareCopies(all, copies);
            b.QueueCopies(copies);
            EXPECT_TRUE(copies.main.empty() && copies.kvmClients.empty() && copies.kvm.empty());
        } else {
            b.BroadcastCopies(all);
        }
    }
    b.BroadcastCopies({}); // nothing to send
    other.join();

    auto readAll = [&](WireClient &c, int count, int &kvmFrames) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            auto p = c.Read(kReplyMs);
            if (!p)
                break;
            const auto it = nameOf.find(p->body);
            if (it != nameOf.end())
                names.push_back(it->second);
            else if (p->body.find(Bytes16("WT_KVM")) != std::string::npos)
                ++kvmFrames;
            else
                ADD_FAILURE() << "a frame of no record";
        }
        return names;
    };
    for (WireClient *c : {&plain, &server}) {
        const bool isServer = c == &server;
        SCOPED_TRACE(isServer ? "the KVM server" : "a plain session");
        int kvmFrames = 0;
        const std::vector<std::string> names =
            readAll(*c, kSingles + kLists * kPerList + (isServer ? kLists : 0), kvmFrames);
        ASSERT_EQ(names.size(), size_t(kSingles + kLists * kPerList));
        EXPECT_EQ(kvmFrames, isServer ? kLists : 0);
        int nextSingle = 0;
        for (size_t i = 0; i < names.size();) {
            if (names[i].rfind("single", 0) == 0) {
                EXPECT_EQ(names[i], "single" + std::to_string(nextSingle++));
                ++i;
                continue;
            }
            // A list's first record: the rest of it follows at once.
            const std::string list = names[i].substr(0, names[i].find('.'));
            for (int j = 0; j < kPerList; ++j, ++i) {
                ASSERT_LT(i, names.size());
                EXPECT_EQ(names[i], list + "." + std::to_string(j));
            }
        }
        EXPECT_EQ(nextSingle, kSingles);
        EXPECT_FALSE(c->Read(200));
    }
}

TEST_F(MsgSessions, KvmMessagesReachOnlyTheSessionsWithTheirRight)
{
    WireClient plain, server, viewer;
    Connect(plain);
    Connect(server);
    Connect(viewer);
    ASSERT_TRUE(LoggedInAs(plain, "alice"));
    ASSERT_TRUE(LoggedInAs(server, "kvmserver"));
    ASSERT_TRUE(LoggedInAs(viewer, "kvmviewer"));
    auto &b = CTVKMsgBroadcaster::GetInstance();

    // Records taken over, then records only lent (written on this thread).
    for (const bool lent : {false, true}) {
        SCOPED_TRACE(lent ? "lent" : "taken over");
        auto window = [](int type, int destOutput) { return WindowMsg(false, type, destOutput); };
        auto send = [&](std::unique_ptr<MSG_OPEN_WND> m) {
            if (lent)
                b.BroadcastCopy(*m);
            else
                b.Broadcast(TVKMSG_PTR(std::move(m)));
        };
        send(window(WT_KVM, -1));
        send(window(WT_MDEVICE, 38)); // a multi-device window with a KVM end
        send(window(WT_MDEVICE, -1)); // one without

        // The KVM windows' frames only on the KVM server; the ordinary one on all.
        int kvmFrames = 0;
        for (int i = 0; i < 3; ++i) {
            auto p = server.Read(kReplyMs);
            ASSERT_TRUE(p);
            kvmFrames += p->body.find(Bytes16("<spathroad/>")) == std::string::npos ||
                         p->body.find(Bytes16("WT_KVM")) != std::string::npos;
        }
        EXPECT_EQ(kvmFrames, 2);
        for (WireClient *c : {&plain, &viewer}) {
            auto p = c->Read(kReplyMs);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->body.find(Bytes16("WT_KVM")), std::string::npos);
            EXPECT_NE(p->body.find(Bytes16("<spathroad/>")), std::string::npos);
            EXPECT_FALSE(c->Read(200));
        }
    }

    // KVM control messages: only the KVM viewer, as one frame or a few
    // merged frames that hold every item in order.
    for (int i = 0; i < 3; ++i) {
        auto k = std::make_unique<MSG_KVM>();
        auto item = std::make_shared<KVM_ITEM>();
        item->wallid = L"w";
        item->handle = 100 + i;
        k->list.push_back(item);
        b.Broadcast(TVKMSG_PTR(std::move(k)));
    }
    std::vector<std::uint32_t> handles{};
    while (handles.size() < 3) {
        auto p = viewer.Read(kReplyMs);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->words[2], static_cast<std::uint32_t>(MESSAGE_KVM));
        auto msg = ReadMessageBody(MESSAGE_KVM, reinterpret_cast<const char16_t *>(p->body.data()), p->body.size() / 2);
        auto *kvm = dynamic_cast<MSG_KVM *>(msg.get());
        ASSERT_TRUE(kvm);
        ASSERT_FALSE(kvm->list.empty());
        for (const auto &it : kvm->list)
            handles.push_back(it->handle);
    }
    EXPECT_EQ(handles, (std::vector<std::uint32_t>{100, 101, 102}));
    EXPECT_FALSE(plain.Read(200));
    EXPECT_FALSE(server.Read(10));
}

TEST(MsgClassify, KvmRelatedRecordsAreRedirected)
{
    auto kvmDevice = std::make_shared<MDEVICE_RESOURCE>();
    kvmDevice->type = RT_MDEVICE;
    kvmDevice->inport.resize(2);
    kvmDevice->inport[1].support = {7, 38};
    auto plainDevice = std::make_shared<MDEVICE_RESOURCE>();
    plainDevice->type = RT_MDEVICE;
    plainDevice->inport.resize(1);
    plainDevice->inport[0].support = {7, 5};

    auto resource = [](int code, TVK_RESOURCE_PTR r) {
        TVKMSG_PTR m = code == MESSAGE_DELETE_RESOURCE ? TVKMSG_PTR(std::make_unique<MSG_RESOURCE_DELETE>())
                                                       : TVKMSG_PTR(std::make_unique<MSG_RESOURCE>(code));
        static_cast<MSG_RESOURCE &>(*m).resource = std::move(r);
        return m;
    };
    auto window = [](bool replace, int type, int destOutput) {
        return TVKMSG_PTR(WindowMsg(replace, type, destOutput));
    };
    auto close = [](int type) {
        auto m = std::make_unique<MSG_CLOSE_WND>();
        m->type = type;
        return TVKMSG_PTR(std::move(m));
    };
    struct Case {
        const char *what;
        TVKMSG_PTR msg;
        bool redirected;
    };
    Case cases[] = {
        {"add kvm device", resource(MESSAGE_ADD_RESOURCE, kvmDevice), true},
        {"modify kvm device", resource(MESSAGE_MODIFY_RESOURCE, kvmDevice), true},
        {"update kvm device", resource(MESSAGE_UPDATE_RESOURCE, kvmDevice), true},
        {"delete kvm device", resource(MESSAGE_DELETE_RESOURCE, kvmDevice), true},
        {"add plain device", resource(MESSAGE_ADD_RESOURCE, plainDevice), false},
        {"add signal", resource(MESSAGE_ADD_RESOURCE, std::make_shared<TVK_RESOURCE>(L"s", RT_SIGNAL, L"s", 0)), false},
        {"open kvm window", window(false, WT_KVM, -1), true},
        {"open mdevice window, kvm 4K end", window(false, WT_MDEVICE, 38), true},
        {"open mdevice window, kvm end", window(false, WT_MDEVICE, 35), true},
        {"open mdevice window, other end", window(false, WT_MDEVICE, 7), false},
        {"open mdevice window, no path", window(false, WT_MDEVICE, -1), false},
        {"replace kvm window", window(true, WT_KVM, -1), true},
        {"close kvm window", close(WT_KVM), true},
        {"close other window", close(WT_MDEVICE), false},
        {"kvm code on another class",
         [] {
             auto m = std::make_unique<TVKMSG>(MESSAGE_CLOSE_WINDOW);
             return TVKMSG_PTR(std::move(m));
         }(),
         false},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        TVKMSG_PTR redirect;
        CTVKMsgBroadcaster::ClassifyKvm(k.msg, redirect);
        EXPECT_EQ(bool(redirect), k.redirected);
        EXPECT_NE(bool(k.msg), k.redirected);
    }
}

TEST_F(MsgSessions, AClientThatStopsReadingIsDroppedWithoutHoldingUpTheOthers)
{
    SetMessageSessionLimits(8, 256 * 1024);
    WireClient reader, stalled;
    Connect(reader);
    Connect(stalled);
    ASSERT_TRUE(LoggedInAs(reader, "alice"));
    ASSERT_TRUE(LoggedInAs(stalled, "alice"));
    auto &b = CTVKMsgBroadcaster::GetInstance();
    const std::uint64_t dropsBefore = b.OverflowDrops();

    // Frames of 16 KiB in bursts of four, the reader reading each burst before
    // the next, until the stalled client's socket buffers and its bounded
    // queue are full (bounded: at most 3000 frames, about 48 MiB). A burst
    // stays below the queue's 8 buffers, so the reader is never dropped even
    // when its socket's thread is slow to drain it on a busy machine.
    const std::wstring big(8 * 1024, L'x');
    int sent = 0;
    constexpr int kBurst = 4;
    for (; sent < 3000 && b.OverflowDrops() == dropsBefore; sent += kBurst) {
        for (int i = sent; i < sent + kBurst; ++i) {
            auto m = std::make_unique<MSG_RESOURCE>(MESSAGE_ADD_RESOURCE);
            m->resource = std::make_shared<TVK_RESOURCE>(std::to_wstring(i), RT_SIGNAL, big, 0);
            b.Broadcast(TVKMSG_PTR(std::move(m)));
        }
        for (int i = sent; i < sent + kBurst; ++i) {
            auto p = reader.Read(20000);
            ASSERT_TRUE(p) << i;
            ASSERT_NE(p->body.find(Bytes16("oid=\"" + std::to_string(i) + "\"")), std::string::npos) << i;
        }
    }
    EXPECT_TRUE(WaitFor([&] { return b.OverflowDrops() > dropsBefore; }));
    EXPECT_TRUE(WaitFor([&] { return b.SessionCount() == 1; })); // only the reader is left
    EXPECT_TRUE(stalled.WaitClosed(20000));                      // after draining what was sent
}

TEST_F(MsgSessions, ASessionThatOverflowsAndClosesAtOnceStaysValidUntilDropped)
{
    // The session that overflows closes on another thread right after the
    // sends, before the broadcaster drops it: the broadcaster must still hold
    // it (run under AddressSanitizer this shows any use after free).
    SetMessageSessionLimits(1, 1024);
    auto &b = CTVKMsgBroadcaster::GetInstance();
    ASSERT_TRUE(WaitFor([] { return CRemoteClient::LiveCount() == 0; }));
    WireClient stalled;
    Connect(stalled);
    ASSERT_TRUE(LoggedInAs(stalled, "alice"));
    ASSERT_EQ(CRemoteClient::LiveCount(), 1u);
    const std::uint64_t dropsBefore = b.OverflowDrops();

    bool fired = false;
    std::size_t aliveInWindow = 0;
    b.SetAfterOverflowHook([&] {
        if (fired)
            return;
        fired = true;
        auto sessions = b.Snapshot();
        ASSERT_EQ(sessions.size(), 1u);
        sessions.front()->Close();
        // The close callback gives back the set's reference; the library
        // lets go after it. Then only the broadcaster may hold the session.
        EXPECT_TRUE(WaitFor([&] { return b.SessionCount() == 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sessions.clear();
        aliveInWindow = CRemoteClient::LiveCount();
    });
    // 1 MiB frames, unread, until the send queue of one buffer is full
    // (bounded: at most 64 frames).
    const std::wstring big(512 * 1024, L'x');
    for (int i = 0; i < 64 && !fired; ++i) {
        std::vector<std::shared_ptr<TVKMSG>> list;
        auto m = std::make_shared<MSG_RESOURCE>(MESSAGE_ADD_RESOURCE);
        m->resource = std::make_shared<TVK_RESOURCE>(std::to_wstring(i), RT_SIGNAL, big, 0);
        list.push_back(std::move(m));
        b.SendToSessions(list, CTVKMsgBroadcaster::AllSessions);
    }
    b.SetAfterOverflowHook(nullptr);
    ASSERT_TRUE(fired);
    EXPECT_EQ(aliveInWindow, 1u);
    EXPECT_EQ(b.OverflowDrops(), dropsBefore + 1);
    EXPECT_TRUE(WaitFor([] { return CRemoteClient::LiveCount() == 0; }));
}

TEST_F(MsgSessions, SessionsClosingMidPacketAreRemoved)
{
    auto &b = CTVKMsgBroadcaster::GetInstance();
    WireClient keep;
    Connect(keep);
    ASSERT_TRUE(LoggedInAs(keep, "alice"));
    for (int i = 0; i < 5; ++i) {
        WireClient c;
        Connect(c);
        ASSERT_TRUE(LoggedInAs(c, "alice"));
        // Half a login packet, then the connection goes while broadcasts flow.
        const std::string half = WireClient::Encode(1, COMMAND_USER_LOGIN_CODE, U16(LoginBody("alice", "pw", "")));
        ASSERT_TRUE(c.SendRaw(half.substr(0, half.size() / 2)));
        b.Broadcast(ResourceMessage(MESSAGE_ADD_RESOURCE, L"x" + std::to_wstring(i)));
        c.Close();
    }
    EXPECT_TRUE(WaitFor([&] { return b.SessionCount() == 1; }));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(keep.Read(kReplyMs)) << i;
    b.Broadcast(ResourceMessage(MESSAGE_ADD_RESOURCE, L"after"));
    auto p = keep.Read(kReplyMs);
    ASSERT_TRUE(p);
    EXPECT_NE(p->body.find(Bytes16("after")), std::string::npos);
}

// A loopback address that only this process listens on (127.100.0.0 to
// 127.163.255.255, from the process id): a connection to it reaches this
// process's listener or nothing, never another program's server that took a
// port number this test let go.
namespace {
std::string OwnLoopbackAddress()
{
    const unsigned pid = static_cast<unsigned>(::getpid());
    return "127." + std::to_string(100 + ((pid >> 16) & 63)) + "." + std::to_string((pid >> 8) & 255) + "." +
           std::to_string(pid & 255);
}
} // namespace

// Stops while connections arrive and close: an accept under way during a
// stop either ends before the stop takes the sessions (and is closed with
// them) or is refused; none is left in the set or open.
TEST_F(MsgSessions, AStopWhileConnectionsArriveLeavesNoSessionBehind)
{
    auto &b = CTVKMsgBroadcaster::GetInstance();
    const std::string address = OwnLoopbackAddress();
    in_addr target{};
    ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &target), 1);
    int first = 0;
    {
        std::ostringstream log;
        ASSERT_EQ(b.Listen(address.c_str(), 0, log, &first, true), 0u) << log.str();
    }
    // The first byte of a login: a session waits for the rest of it.
    const char firstByte = WireClient::Encode(1, COMMAND_USER_LOGIN_CODE, U16(LoginBody("alice", "pw", "")))[0];
    std::atomic<int> listening{first};
    std::atomic<bool> done{false};
    std::atomic<int> connections{0};
    std::mutex heldLock;
    std::vector<int> held;
    std::vector<std::thread> peers;
    for (int kind = 0; kind < 3; ++kind)
        peers.emplace_back([&, kind] {
            std::vector<int> mine;
            while (!done) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                timeval limit{0, 200000};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr = target;
                a.sin_port = htons(static_cast<std::uint16_t>(listening.load()));
                if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                    ::close(fd);
                    continue;
                }
                ++connections;
                if (kind < 2) {
                    ::close(fd);
                    continue;
                }
                // A connect that returns while the listener closes may be
                // half made: the kernel completed the handshake on this side
                // and dropped it on the listener's without a reset (under
                // load no socket held the other end, and the first byte sent
                // was answered by a reset). Such a connection never reached
                // the server; a byte sent now makes the kernel either hand it
                // to the listener or reset it.
                ::send(fd, &firstByte, 1, MSG_NOSIGNAL);
                mine.push_back(fd);
                if (mine.size() > 8) {
                    ::close(mine.front());
                    mine.erase(mine.begin());
                }
            }
            std::lock_guard g(heldLock);
            held.insert(held.end(), mine.begin(), mine.end());
        });
    for (int round = 0; round < 10; ++round) {
        const int before = connections.load();
        ASSERT_TRUE(WaitFor([&] { return connections.load() >= before + 30; }));
        b.StopAll();
        EXPECT_EQ(b.SessionCount(), 0u) << "a session accepted during the stop is still in the set";
        auto pool = std::make_shared<CCmdThreadPool>();
        pool->CreateThreadPool(2);
        SetCommandPool(pool);
        b.Start();
        std::ostringstream log;
        int again = 0;
        ASSERT_EQ(b.Listen(address.c_str(), 0, log, &again, true), 0u) << log.str();
        listening = again;
    }
    b.StopAll();
    done = true;
    for (std::thread &t : peers)
        t.join();
    for (int fd : held) {
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[256];
                ended = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0;
            }
        }
        EXPECT_TRUE(ended) << "a connection of a stopped server is still open";
        ::close(fd);
    }
}

TEST_F(MsgSessions, NothingIsSentOnceStopHasBegun)
{
    WireClient c;
    Connect(c);
    ASSERT_TRUE(LoggedInAs(c, "alice"));
    auto &b = CTVKMsgBroadcaster::GetInstance();
    b.StopAll();
    auto m = ResourceMessage(MESSAGE_ADD_RESOURCE, L"late");
    b.Broadcast(m);
    EXPECT_FALSE(m); // taken over and dropped
    EXPECT_EQ(b.QueuedApprox(), 0u);
    EXPECT_TRUE(c.WaitClosed(kReplyMs));
}

// The client sends an empty login when its message connection opens and its
// real login right after; the two tasks may finish in either order on the
// pool. A failed login that finishes late must not undo the later success.
TEST_F(MsgSessions, LoginOutcomesApplyInArrivalOrderWhateverOrderTheyFinish)
{
    auto *session = new CRemoteClient("127.0.0.1", 1, true);
    const std::u16string good = U16(LoginBody("alice", "pw", ""));
    const std::u16string bad = U16(LoginBody("", "", ""));
    auto *buffer = new wire::CTVKStreamBuffer();
    auto &reply = *buffer;

    HandleMsgSessionRequest(session, COMMAND_USER_LOGIN_CODE, good, reply, 2);
    EXPECT_TRUE(session->HasMessageLogin());
    HandleMsgSessionRequest(session, COMMAND_USER_LOGIN_CODE, bad, reply, 1); // arrived first, finished last
    EXPECT_TRUE(session->HasMessageLogin());
    HandleMsgSessionRequest(session, COMMAND_USER_LOGIN_CODE, bad, reply, 3); // a real later failure
    EXPECT_FALSE(session->HasMessageLogin());
    buffer->Release();
    session->Release();
}
