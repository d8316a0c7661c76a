// End-to-end tests of the request dispatcher and its session handlers over
// real sockets against the real QSV_Service: the login gate, unregistered
// codes, the empty-body rows, the version query, failed logins and bodies
// that do not parse.
#include "master_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qsvtest;

namespace {

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(run.Start()) << run.service.Output(); }
    MasterRun run;
};

} // namespace

TEST_F(Dispatcher, GateAnswersBeforeLogin)
{
    MasterClient c;
    ASSERT_TRUE(c.Connect(run.port));
    struct Case {
        std::uint32_t code;
        std::uint64_t status;
    } cases[] = {
        {0x2004, 281479271682065ull}, // registered, needs a login
        {0x2006, Master(0x1011)},     // a change: refused, handler not run
        {0x1007, Master(0x1011)},     // empty-body row, still behind the gate
        {0x1003, Master(0x1011)},     // logout without login
        {0x7FFF, 281479271682053ull}, // not registered
        {0x8005, Master(0x1005)},     // a named code the master does not serve
        {0x9010FFFF, Master(0x1005)}, // peer codes: no peer role configured
        {0xB001, Master(0x1005)},
    };
    for (const auto &k : cases) {
        Reply r = c.Request(k.code, "<request version=\"1\"><record/></request>");
        ASSERT_TRUE(r.received) << std::hex << k.code;
        EXPECT_EQ(r.code, k.code);
        ASSERT_TRUE(r.status) << r.xml;
        EXPECT_EQ(*r.status, k.status) << std::hex << k.code << " " << r.xml;
    }
    // The version query runs without a login: no message port, no user id.
    Reply v = c.Request(0x1001);
    ASSERT_TRUE(v.status);
    EXPECT_EQ(*v.status, Master(0));
    EXPECT_EQ(ElementText(v.xml, "MasterMsgPort"), std::optional<std::string>("0"));
    EXPECT_EQ(ElementText(v.xml, "ProductName"), std::optional<std::string>("PLEXA"));
    EXPECT_FALSE(ElementText(v.xml, "oid").value_or("").size());
    EXPECT_TRUE(ElementText(v.xml, "start"));
    EXPECT_TRUE(ElementText(v.xml, "end"));
}

TEST_F(Dispatcher, FailedLoginsKeepTheirAnswersAndLeaveTheSessionAnonymous)
{
    MasterClient c;
    ASSERT_TRUE(c.Connect(run.port));
    struct Case {
        const char *name;
        const char *body;
        std::uint64_t status;
    } cases[] = {
        {"unknown user", "<request version=\"1\"><name>nobody</name><pwd>x</pwd></request>", Master(0x2000)},
        {"body that does not parse", "<request><name>admin</na", Master(0x2000)},
        {"empty body", "", Master(0x2000)},
    };
    for (const auto &k : cases) {
        Reply r = c.Request(0x1002, k.body);
        ASSERT_TRUE(r.status) << k.name << ": " << r.xml;
        EXPECT_EQ(*r.status, k.status) << k.name;
        // The answer still carries the version record, never a password.
        EXPECT_TRUE(ElementText(r.xml, "version")) << k.name;
        EXPECT_EQ(r.xml.find("pwd"), std::string::npos);
        Reply after = c.Request(0x2004, "<request version=\"1\"><record/></request>");
        ASSERT_TRUE(after.status) << k.name;
        EXPECT_EQ(*after.status, Master(0x1011)) << k.name;
    }
    // The session and the service are still up.
    Reply v = c.Request(0x1001);
    ASSERT_TRUE(v.status);
    EXPECT_EQ(*v.status, Master(0));
}

TEST_F(Dispatcher, SeededAdministratorLogsInListsUsersAndLogsOut)
{
    // The seeded administrator must be found: an "unknown user" here is a
    // failure, never a reason to skip (this test is the one that catches a
    // login accepting any password).
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    Reply ml = watcher.Login(kAdminName, kAdminPassword);
    ASSERT_TRUE(ml.status) << ml.xml;
    ASSERT_EQ(*ml.status, Master(0)) << ml.xml;

    MasterClient c;
    ASSERT_TRUE(c.Connect(run.port));
    Reply wrong = c.Login(kAdminName, "482958");
    ASSERT_TRUE(wrong.status);
    EXPECT_EQ(*wrong.status, Master(0x2002));
    // The user exists: its id is answered, the session stays anonymous.
    EXPECT_EQ(ElementText(wrong.xml, "oid"), std::optional<std::string>("RT_USER.admin"));
    EXPECT_EQ(*c.Request(0x1004).status, Master(0x1011));

    Reply ok = c.Login(kAdminName, kAdminPassword);
    ASSERT_TRUE(ok.status) << ok.xml;
    ASSERT_EQ(*ok.status, Master(0)) << ok.xml;
    EXPECT_EQ(ElementText(ok.xml, "oid"), std::optional<std::string>("RT_USER.admin"));
    EXPECT_EQ(ElementText(ok.xml, "MasterMsgPort"), std::optional<std::string>(std::to_string(run.port + 1)));

    Reply users = c.Request(0x1004);
    ASSERT_TRUE(users.status);
    EXPECT_EQ(*users.status, Master(0));
    EXPECT_EQ(CountOf(users.xml, "<item"), 1u) << users.xml;
    EXPECT_NE(users.xml.find("RT_USER.admin"), std::string::npos);

    // Nothing the master answers or pushes carries a password or its hash.
    auto pushed = watcher.ReadUntil(0x10001, 5000);
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back().code, 0x10001u);
    for (const auto *text : {&ok.xml, &users.xml, &pushed.back().xml}) {
        EXPECT_EQ(text->find(kAdminPassword), std::string::npos) << *text;
        EXPECT_EQ(text->find("pbkdf2"), std::string::npos) << *text;
    }

    Reply out = c.Request(0x1003, "<request version=\"1\"><LogoutDesc>bye</LogoutDesc></request>");
    ASSERT_TRUE(out.status);
    EXPECT_EQ(*out.status, Master(0));
    auto logout = watcher.ReadUntil(0x10002, 5000);
    ASSERT_FALSE(logout.empty());
    EXPECT_EQ(logout.back().code, 0x10002u);
    EXPECT_EQ(ElementText(logout.back().xml, "reason").value_or("0"), "0");
    // Logged out: the connection stays, requests are refused again.
    EXPECT_EQ(*c.Request(0x1004).status, Master(0x1011));
    EXPECT_EQ(*c.Login(kAdminName, kAdminPassword).status, Master(0));
    EXPECT_EQ(*c.Request(0x1004).status, Master(0));
}

// The administrator may log in on several sessions at once; a user whose
// record forbids it keeps only the newest session.
class RepeatedLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.seedSql = SeedUserSql("single", "pw-single", false) + "\n" + SeedUserSql("twice", "pw-twice", true);
        ASSERT_TRUE(run.Start()) << run.service.Output();
    }
    MasterRun run;
};

TEST_F(RepeatedLogin, ClosesTheFirstSessionNotTheNewOne)
{
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));

    MasterClient first, second;
    ASSERT_TRUE(first.Connect(run.port));
    ASSERT_TRUE(second.Connect(run.port));
    Reply one = first.Login("single", "pw-single");
    ASSERT_TRUE(one.status) << one.xml;
    ASSERT_EQ(*one.status, Master(0)) << one.xml;
    auto firstLogin = watcher.ReadUntil(0x10001, 5000);
    ASSERT_FALSE(firstLogin.empty());

    ASSERT_EQ(*second.Login("single", "pw-single").status, Master(0));
    EXPECT_TRUE(first.WaitClosed(5000));
    // The new session is the one that stays.
    Reply users = second.Request(0x1004);
    ASSERT_TRUE(users.status);
    EXPECT_EQ(*users.status, Master(0));
    EXPECT_EQ(CountOf(users.xml, "RT_USER.single"), 1u) << users.xml;

    // The logout with reason 3 goes out before the new login.
    auto pushed = watcher.ReadUntil(0x10001, 5000);
    std::vector<std::uint32_t> codes;
    for (const auto &p : pushed)
        codes.push_back(p.code);
    ASSERT_EQ(codes, (std::vector<std::uint32_t>{0x10002, 0x10001}));
    EXPECT_EQ(ElementText(pushed[0].xml, "reason"), std::optional<std::string>("3")) << pushed[0].xml;
}

TEST_F(RepeatedLogin, UsersAllowedTwiceKeepBothSessions)
{
    struct Case {
        const char *name;
        const char *password;
    } cases[] = {{"twice", "pw-twice"}, {kAdminName, kAdminPassword}};
    for (const auto &k : cases) {
        MasterClient first, second;
        ASSERT_TRUE(first.Connect(run.port));
        ASSERT_TRUE(second.Connect(run.port));
        ASSERT_EQ(*first.Login(k.name, k.password).status, Master(0)) << k.name;
        ASSERT_EQ(*second.Login(k.name, k.password).status, Master(0)) << k.name;
        for (auto *c : {&first, &second}) {
            Reply users = c->Request(0x1004);
            ASSERT_TRUE(users.status) << k.name;
            EXPECT_EQ(*users.status, Master(0)) << k.name;
        }
    }
}

// Connections that send a login and close at once, while the master checks
// the password: none of them stays listed online. The login's attach and the
// session's close are one step; a close that ran before the attach must
// keep the session out, or it stays logged in until a keep-alive sweep.
TEST(DispatcherLoginClose, ALoginWhoseConnectionClosesDuringItsCheckLeavesNobodyOnline)
{
    // The keep-alive sweep (which would drop such a session in the end) stays out of the test's time.
    MasterRun run;
    ASSERT_TRUE(run.Start("<item oid=\"KEEPALIVE_TIMER\" value=\"600000\"/>")) << run.service.Output();
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    ASSERT_FALSE(watcher.ReadUntil(0x10001, 10000).empty());

    const std::string body = "<request version=\"1\"><name>admin</name><pwd>" + std::string(kAdminPassword) +
                             "</pwd><User-Agent>gone</User-Agent></request>";
    constexpr int kGone = 8;
    for (int i = 0; i < kGone; ++i) {
        // Each from an address of its own: logins in their check are bounded per address.
        SetThreadSourceAddress(0x7F000A01u + static_cast<std::uint32_t>(i));
        WireClient gone;
        const bool sent = gone.Connect(run.port) && gone.SendRaw(WireClient::Encode(1, 0x1002, ToU16(body)));
        gone.Close();
        SetThreadSourceAddress(0);
        ASSERT_TRUE(sent) << i;
    }
    // Every one of them passed its check (its login message is pushed
    // inside the login lock, just before its attach) ...
    int logins = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (logins < kGone && std::chrono::steady_clock::now() < until)
        for (const auto &m : watcher.ReadUntil(0x10001, 1000))
            logins += m.code == 0x10001;
    ASSERT_EQ(logins, kGone);
    // ... and a login after them takes that lock after their attaches.
    MasterClient later;
    ASSERT_TRUE(later.Connect(run.port));
    ASSERT_EQ(*later.Login(kAdminName, kAdminPassword).status, Master(0));

    // A close that came after an attach removes its session in its own time.
    size_t online = 0;
    const auto closedBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        Reply users = admin.Request(0x1004);
        ASSERT_TRUE(users.status);
        online = CountOf(users.xml, "<item");
        if (online != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (online != 2 && std::chrono::steady_clock::now() < closedBy);
    EXPECT_EQ(online, 2u) << "sessions closed during their login stay online";
}

// The database plug-in writes into the service's own log: while the
// administrator keeps the initial password every start says so there.
TEST_F(Dispatcher, StartWarnsOfTheInitialAdministratorPasswordInTheServiceLog)
{
    EXPECT_TRUE(run.service.WaitForOutput("still has the initial password", 10000)) << run.service.Output();
    EXPECT_NE(run.service.Output().find("QSV_Database"), std::string::npos);
}

// Guesses sent together: beyond the free failures the master does not check
// them while the address is slowed, the right password among them included;
// a client that waits for its answer then logs in.
TEST_F(Dispatcher, PipelinedGuessesAreNotCheckedWhileTheAddressIsSlowed)
{
    MasterClient c;
    ASSERT_TRUE(c.Connect(run.port));
    const auto body = [](const char *pwd) {
        return "<request version=\"1\"><name>admin</name><pwd>" + std::string(pwd) +
               "</pwd><User-Agent>t</User-Agent></request>";
    };
    const int wrong = 6;
    std::string burst;
    for (int i = 0; i < wrong; ++i)
        burst += WireClient::Encode(100 + i, 0x1002, ToU16(body("482958")));
    burst += WireClient::Encode(200, 0x1002, ToU16(body(kAdminPassword)));
    ASSERT_TRUE(c.Wire().SendRaw(burst));
    int answered = 0;
    std::uint64_t last = 0;
    while (answered <= wrong) {
        auto p = c.Wire().Read(30000);
        ASSERT_TRUE(p) << answered;
        if (p->words[2] != 0x1002)
            continue; // a keep-alive
        ++answered;
        const auto status = ElementText(FromU16Bytes(p->body), "status");
        ASSERT_TRUE(status);
        last = std::stoull(*status);
        EXPECT_NE(last, Master(0)) << answered;
    }
    EXPECT_EQ(last, Master(0x2002)); // the right password, refused unchecked
    Reply ok = c.Login(kAdminName, kAdminPassword);
    ASSERT_TRUE(ok.status);
    EXPECT_EQ(*ok.status, Master(0));
}

// Connections that never log in, with small settings: one that stays idle is
// closed after "ANON_LOGIN_WITHIN", one that announces a packet over
// "ANON_MAX_PACKET" at once; a logged-in session keeps the normal bounds.
TEST(DispatcherBounds, AnonymousConnectionsMeetTheirSettings)
{
    MasterRun run;
    ASSERT_TRUE(run.Start("<item oid=\"KEEPALIVE_TIMER\" value=\"200\"/>"
                          "<item oid=\"ANON_LOGIN_WITHIN\" value=\"2\"/>"
                          "<item oid=\"ANON_MAX_PACKET\" value=\"2048\"/>"))
        << run.service.Output();
    MasterClient idle, big, in;
    ASSERT_TRUE(idle.Connect(run.port));
    ASSERT_TRUE(big.Connect(run.port));
    ASSERT_TRUE(in.Connect(run.port));
    Reply ok = in.Login(kAdminName, kAdminPassword);
    ASSERT_TRUE(ok.status) << ok.xml;
    ASSERT_EQ(*ok.status, Master(0));
    // A header announcing 4 KiB, its body never sent.
    std::string header = WireClient::Encode(1, 0x1002, {});
    const std::uint32_t length = 4096;
    header.replace(32, 4, reinterpret_cast<const char *>(&length), 4);
    ASSERT_TRUE(big.Wire().SendRaw(header));
    EXPECT_TRUE(big.WaitClosed(5000));
    EXPECT_TRUE(idle.WaitClosed(10000));
    // The logged-in session is still served, also with a larger body.
    Reply v = in.Request(0x1001, "<request version=\"1\">" + std::string(3000, ' ') + "</request>");
    ASSERT_TRUE(v.status);
    EXPECT_EQ(*v.status, Master(0));
}
