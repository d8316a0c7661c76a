// End-to-end tests of the client protocol library against the real master
// service: the library is driven only through its exports (DllInit,
// ConnectToTVK, QSV_Login, GetTVKVersion, Request, QSV_Logout, DllUninit and
// the two receivers), the master runs as its own process on free loopback
// ports. A master that must go silent is stopped with SIGSTOP; one that must
// die is killed with SIGKILL; both only ever the process this test started.
#include "MasterFixture.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace e2e;

namespace {
class ProtocolE2E : public MasterSession {};
class SessionE2E : public LongKeepAlive {};
} // namespace

TEST_F(SessionE2E, ConnectLoginVersionOnlineUsersLogout)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(WaitSeen([] { return !g_seen.connects.empty(); }, 5s));
    EXPECT_TRUE(Failures().empty());

    // The version is answered before a login, without a message port.
    MASTER_SYSTEM_INFO version;
    ASSERT_EQ(GetTVKVersion(version), Master(0));
    EXPECT_EQ(version.ProductName, L"PLEXA");
    EXPECT_EQ(version.MasterMsgPort, 0);
    EXPECT_TRUE(version.oid.empty());

    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(QSV_Login(kAdmin, kAdminPwd, L"e2e", info), Master(0));
    EXPECT_EQ(info.oid, L"RT_USER.admin");
    EXPECT_EQ(info.MasterMsgPort, master.port + 1);
    EXPECT_EQ(info.ProductName, L"PLEXA");

    std::wstring users;
    ASSERT_EQ(OnlineUsers(&users), Master(0));
    EXPECT_NE(users.find(L"RT_USER.admin"), std::wstring::npos) << std::string(users.begin(), users.end());
    EXPECT_EQ(users.find(kAdminPwd), std::wstring::npos);

    ASSERT_EQ(QSV_Logout(kAdmin), Master(0));
    // Logged out, the connection stays and requests are refused again.
    std::wstring refused;
    EXPECT_EQ(OnlineUsers(&refused), Master(0x1011));
    ASSERT_EQ(GetTVKVersion(version), Master(0));
    EXPECT_TRUE(Failures().empty());
}

// The login's session ticket: kept by the library for the services beside
// the master, the master's own (it names the logged-in user to a service
// account), and gone with the login.
TEST_F(ProtocolE2E, TheLoginsTicketIsKeptUntilTheLoginEnds)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::wstring ticket = L"stale";
    EXPECT_FALSE(QSV_GetSessionTicket(ticket));
    EXPECT_TRUE(ticket.empty());

    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(QSV_Login(kAdmin, kAdminPwd, L"e2e", info), Master(0));
    ASSERT_TRUE(QSV_GetSessionTicket(ticket));
    EXPECT_EQ(ticket, info.ticket);
    EXPECT_EQ(ticket.size(), 32u);
    // The master's status in the reply of the ticket check.
    const auto check = [](const std::wstring &t, std::wstring &reply) -> std::uint64_t {
        if (Request(0xA0C1, L"<request version=\"1\"><ticket>" + t + L"</ticket></request>", 5000, &reply) !=
            MakeResult(plexa::protocol::kModuleProtocol, 0))
            return ~0ull;
        const auto open = reply.find(L"<status>"), close = reply.find(L"</status>");
        if (open == std::wstring::npos || close == std::wstring::npos)
            return ~0ull;
        return std::stoull(reply.substr(open + 8, close - open - 8));
    };
    std::wstring reply;
    ASSERT_EQ(check(ticket, reply), Master(0)) << std::string(reply.begin(), reply.end());
    EXPECT_NE(reply.find(L"<oid>RT_USER.admin</oid>"), std::wstring::npos) << std::string(reply.begin(), reply.end());

    // A failed login on the session ends the ticket the library kept.
    MASTER_SYSTEM_INFO failed;
    EXPECT_EQ(QSV_Login(kAdmin, L"not-it", L"e2e", failed), Master(0x2002));
    EXPECT_FALSE(QSV_GetSessionTicket(ticket));

    ASSERT_EQ(QSV_Login(kAdmin, kAdminPwd, L"e2e", info), Master(0));
    const std::wstring before = info.ticket;
    ASSERT_EQ(QSV_Logout(kAdmin), Master(0));
    EXPECT_FALSE(QSV_GetSessionTicket(ticket));
    // Logged in again, the ticket of the login before is no longer known.
    ASSERT_EQ(QSV_Login(kAdmin, kAdminPwd, L"e2e", info), Master(0));
    ASSERT_TRUE(QSV_GetSessionTicket(ticket));
    EXPECT_NE(ticket, before);
    EXPECT_EQ(check(before, reply), Master(0x1011));
    EXPECT_EQ(check(ticket, reply), Master(0));
    // The connection's end ends it too.
    DisConnect();
    EXPECT_FALSE(QSV_GetSessionTicket(ticket));
}

TEST_F(ProtocolE2E, RejectedLoginsGiveTheMastersAnswersAndLeaveTheSessionAnonymous)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    struct Case {
        const wchar_t *user;
        const wchar_t *password;
        std::uint64_t result;
    } cases[] = {
        {kAdmin, L"482958", Master(0x2002)}, // wrong password
        {L"nobody", L"x", Master(0x2000)},   // unknown user
        {kAdmin, L"", Master(0x2002)},       // empty password
    };
    for (const auto &k : cases) {
        MASTER_SYSTEM_INFO info;
        EXPECT_EQ(QSV_Login(k.user, k.password, L"e2e", info), k.result);
        std::wstring reply;
        EXPECT_EQ(OnlineUsers(&reply), Master(0x1011));
    }
    // The connection is still usable and the right password still works.
    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(QSV_Login(kAdmin, kAdminPwd, L"e2e", info), Master(0));
    std::wstring users;
    EXPECT_EQ(OnlineUsers(&users), Master(0));
    EXPECT_TRUE(Failures().empty());
}

TEST_F(ProtocolE2E, KeepAliveHoldsBothConnectionsPastTheirSilenceLimits)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    // 9 s: over two of the master's 4 s silence limits and three of the
    // library's 3 s message-connection check. Without keep-alive frames in
    // both directions the master would close the session or the library
    // would declare the message connection dead; either reaches the callback.
    const bool failed = WaitConnectFailure(9s);
    EXPECT_FALSE(failed) << Failures().front().status << "\n" << master.service->Output();
    // The same session is still logged in (a new connection would be anonymous).
    std::wstring users;
    EXPECT_EQ(OnlineUsers(&users), Master(0));
    MASTER_SYSTEM_INFO version;
    EXPECT_EQ(GetTVKVersion(version), Master(0));
}

TEST_F(ProtocolE2E, PushedLoginReachesTheReceiverOnTheLibrarysWorkerThread)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    const auto testThread = std::this_thread::get_id();
    // A second client logs in as the same user. The library's message
    // connection logs in right after its command login; the first attempt
    // may come before that finished, so a few are allowed.
    bool seen = false;
    for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
        qsvtest::MasterClient other;
        ASSERT_TRUE(other.Connect(master.port));
        ASSERT_EQ(*other.Login("admin", "482957").status, Master(0));
        seen = WaitSeen(
            [] {
                for (const auto &p : g_seen.pushed)
                    if (p.code == 0x10001)
                        return true;
                return false;
            },
            3s);
    }
    std::lock_guard<std::mutex> g(g_seen.lock);
    ASSERT_TRUE(seen) << Describe();
    const std::thread::id worker = g_seen.pushed.front().thread;
    EXPECT_NE(worker, testThread);
    for (const auto &p : g_seen.pushed) {
        EXPECT_EQ(p.thread, worker) << std::hex << p.code;
        if (p.code == 0x10001) {
            EXPECT_EQ(p.user, L"admin");
        }
    }
}

TEST_F(ProtocolE2E, KilledMasterAnswersEveryPendingCallAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    // A stopped master reads nothing and answers nothing: the calls wait.
    ASSERT_TRUE(master.Stop());
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::future<std::uint64_t>> calls;
    for (int i = 0; i < 3; ++i)
        calls.push_back(std::async(std::launch::async, [] {
            MASTER_SYSTEM_INFO info;
            return GetTVKVersion(info);
        }));
    // Give the calls time to be sent; a call sent after the loss would get
    // the not-connected answer instead and the check below would say so.
    std::this_thread::sleep_for(300ms);
    master.Kill();
    for (auto &c : calls) {
        ASSERT_EQ(c.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(c.get(), kLost);
    }
    // Sooner than their 4 s time-out (which would give 0x1004): the loss answered them.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    ASSERT_TRUE(WaitConnectFailure(5s));
    const auto failures = Failures();
    EXPECT_EQ(failures.front().status, plexa::protocol::kStatusPeerClosed);
    EXPECT_EQ(failures.front().module, kModuleProtocol);
    // A call after the loss does not wait either.
    MASTER_SYSTEM_INFO info;
    EXPECT_EQ(GetTVKVersion(info), MakeResult(kModuleProtocol, plexa::protocol::kStatusNotConnected));
}

TEST_F(ProtocolE2E, MasterRestartedOnTheSamePortsTakesTheLibraryBack)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    master.Kill();
    ASSERT_TRUE(WaitConnectFailure(5s));
    ASSERT_TRUE(master.Launch()) << master.service->Output();
    ASSERT_NO_FATAL_FAILURE(Connect());
    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(QSV_Login(kAdmin, kAdminPwd, L"e2e", info), Master(0));
    EXPECT_EQ(info.MasterMsgPort, master.port + 1);
    std::wstring users;
    EXPECT_EQ(OnlineUsers(&users), Master(0));
    EXPECT_NE(users.find(L"RT_USER.admin"), std::wstring::npos);
}

TEST_F(ProtocolE2E, SilentMasterEndsTheRequestConnectionWithTheKeepAliveFailure)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    ASSERT_TRUE(master.Stop());
    auto waiting = std::async(std::launch::async, [] {
        std::wstring reply;
        return RawCall(0x1001, 60000, &reply);
    });
    // The message connection hears nothing for 3 s: the library closes the
    // request connection and says why.
    ASSERT_TRUE(WaitConnectFailure(20s));
    const auto failures = Failures();
    EXPECT_EQ(failures.front().status, plexa::protocol::kStatusKeepAliveFailed);
    EXPECT_EQ(failures.front().module, kModuleProtocol);
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), kLost);
    master.Signal(SIGCONT);
}

// The host program uses the network library itself: DllUninit gives back
// only the starts DllInit took, however often it is called.
TEST(ProtocolLifecycle, DllUninitReleasesOnlyItsOwnStarts)
{
    ASSERT_EQ(plexa::protocol::ResultStatus(DllInitVAsync()), 0u); // the host's own start
    ASSERT_EQ(plexa::protocol::ResultStatus(DllInit()), 0u);
    ASSERT_EQ(plexa::protocol::ResultStatus(DllInit()), 0u);
    EXPECT_EQ(DllUninit(), MakeResult(kModuleProtocol, 0));
    std::wstring reply;
    EXPECT_NE(Request(0x1001, L"", 100, &reply), MakeResult(plexa::protocol::kModuleNotInit, 0x1000))
        << "a nested DllUninit keeps the outer start's connections";
    EXPECT_EQ(DllUninit(), MakeResult(kModuleProtocol, 0));
    EXPECT_EQ(DllUninit(), MakeResult(kModuleProtocol, 0)); // nothing left of its own
    EXPECT_EQ(DllUninit(), MakeResult(kModuleProtocol, 0));
    // The host's start is still there: its release succeeds, and is the last.
    EXPECT_EQ(plexa::protocol::ResultStatus(DllUninitVAsync()), 0u);
    EXPECT_NE(plexa::protocol::ResultStatus(DllUninitVAsync()), 0u);
}

TEST_F(ProtocolE2E, DllUninitWhileACallWaitsNeitherCrashesNorHangs)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    ASSERT_TRUE(master.Stop());
    auto waiting = std::async(std::launch::async, [] {
        MASTER_SYSTEM_INFO info;
        return GetTVKVersion(info);
    });
    std::this_thread::sleep_for(300ms);
    auto uninit = std::async(std::launch::async, [] { return DllUninit(); });
    ASSERT_EQ(uninit.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(uninit.get(), MakeResult(kModuleProtocol, 0));
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), kLost);
    // After it, the exports answer "not initialised" and a second DllUninit is harmless.
    std::wstring reply;
    EXPECT_EQ(Request(0x1001, L"", 1000, &reply), MakeResult(plexa::protocol::kModuleNotInit, 0x1000));
    master.Signal(SIGCONT);
}
