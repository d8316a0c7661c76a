// End-to-end tests of the dispatcher's sub-centre calls against the real
// QSV_Service: the lock codes a lower master sends without a login are
// served only to configured peers, and the master announces itself to its
// upper master while an operator is logged in (a stand-in upper master on
// loopback records the lock and unlock packets it receives).
#include "master_client.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

using namespace qsvtest;

namespace {

constexpr std::uint32_t kLock = 0x9010FFFF;
constexpr std::uint32_t kUnlock = 0x9011FFFF;

std::string LockBody(const std::string &type, const std::string &name)
{
    return "<request version=\"1\"><record><item type=\"" + type + "\"><name>" + name +
           "</name></item></record></request>";
}

// An upper master that accepts one lower master and cuts its packets.
class UpperStub {
public:
    UpperStub()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~UpperStub()
    {
        if (m_conn >= 0)
            ::close(m_conn);
        if (m_listen >= 0)
            ::close(m_listen);
    }
    // The next packet with the code (others, such as keep-alives, skipped);
    // its body as UTF-8, or nothing within the time-out.
    std::optional<std::string> WaitFor(std::uint32_t code, int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            if (m_conn < 0 && !Accept(until))
                return std::nullopt;
            while (m_bytes.size() >= 36) {
                std::uint32_t words[9];
                std::memcpy(words, m_bytes.data(), 36);
                if (m_bytes.size() < 36 + words[8])
                    break;
                std::string body = m_bytes.substr(36, words[8]);
                m_bytes.erase(0, 36 + words[8]);
                if (words[2] == code)
                    return FromU16Bytes(body);
            }
            if (!ReadSome(until))
                return std::nullopt;
        }
        return std::nullopt;
    }
    int port = 0;

private:
    static int LeftMs(std::chrono::steady_clock::time_point until)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(1, left.count()));
    }
    bool Accept(std::chrono::steady_clock::time_point until)
    {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, LeftMs(until)) <= 0)
            return false;
        m_conn = ::accept(m_listen, nullptr, nullptr);
        return m_conn >= 0;
    }
    bool ReadSome(std::chrono::steady_clock::time_point until)
    {
        pollfd p{m_conn, POLLIN, 0};
        if (::poll(&p, 1, LeftMs(until)) <= 0)
            return false;
        char buf[4096];
        ssize_t n = ::recv(m_conn, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        m_bytes.append(buf, static_cast<size_t>(n));
        return true;
    }
    int m_listen = -1;
    int m_conn = -1;
    std::string m_bytes;
};

} // namespace

TEST(PeerLocks, OnlyConfiguredPeersAreServedWithoutLogin)
{
    struct Case {
        const char *what;
        std::string mgrItems;
        bool login;
        std::uint32_t code;
        std::string body;
        std::uint64_t status;
    } cases[] = {
        {"not a configured peer", "", false, kLock, LockBody("RT_WALL", "w1"), Master(0x1005)},
        {"not a configured peer, logged in", "", true, kUnlock, "", Master(0x1005)},
        {"configured peer: lock", "<item oid=\"Sub-Center\" value=\"tcp://127.0.0.1:8989\"/>", false, kLock,
         LockBody("RT_WALL", "w1"), Master(0)},
        {"configured peer: unlock everything", "<item oid=\"Sub-Center\" value=\"tcp://127.0.0.1:8989\"/>", false,
         kUnlock, "", Master(0)},
        {"configured peer: not a lock request", "<item oid=\"Sub-Center\" value=\"tcp://127.0.0.1:8989\"/>", false,
         kLock, "<request><nothing/></request>", Master(0x1012)},
    };
    // One master per peer configuration.
    for (const std::string &config : {std::string(), std::string(cases[2].mgrItems)}) {
        MasterRun run;
        run.mgrItems = config;
        ASSERT_TRUE(run.Start()) << run.service.Output();
        for (const auto &k : cases) {
            if (k.mgrItems != config)
                continue;
            MasterClient c;
            ASSERT_TRUE(c.Connect(run.port)) << k.what;
            if (k.login) {
                ASSERT_EQ(c.Login(kAdminName, kAdminPassword).status.value_or(0), Master(0)) << k.what;
            }
            Reply r = c.Request(k.code, k.body);
            ASSERT_TRUE(r.status) << k.what << ": " << r.xml;
            EXPECT_EQ(*r.status, k.status) << k.what << ": " << r.xml;
            // The session is still served.
            EXPECT_TRUE(c.Request(0x1001).status) << k.what;
        }
    }
}

TEST(PeerLocks, LowerMasterIsOnlineWhileAnOperatorIsLoggedIn)
{
    UpperStub upper;
    ASSERT_NE(upper.port, 0);
    MasterRun run;
    run.seedSql = "INSERT INTO RT_DVS (OID, NAME, MODEL, CTRLSTRING, EXTRA, GROUPID) VALUES "
                  "('RT_DVS.e2e', 'dvs-e2e', 'm', '', '', '');" +
                  SeedUserSql("op2", "pw-op2", true);
    run.mgrItems = "<item oid=\"Master-Center\" value=\"tcp://127.0.0.1:" + std::to_string(upper.port) + "\"/>";
    ASSERT_TRUE(run.Start()) << run.service.Output();

    // Logging in takes the master on line: its devices are locked above;
    // logging out (or closing the last logged-in session) unlocks them.
    auto client = std::make_unique<MasterClient>();
    ASSERT_TRUE(client->Connect(run.port));
    ASSERT_EQ(client->Login(kAdminName, kAdminPassword).status.value_or(0), Master(0));
    auto locked = upper.WaitFor(kLock, 15000);
    ASSERT_TRUE(locked) << run.service.Output();
    EXPECT_NE(locked->find("dvs-e2e"), std::string::npos) << *locked;

    // Going off line unlocks everything at once: an unlock without a body.
    ASSERT_EQ(client->Request(0x1003).status.value_or(0), Master(0));
    auto unlocked = upper.WaitFor(kUnlock, 15000);
    ASSERT_TRUE(unlocked);
    EXPECT_EQ(*unlocked, "");

    ASSERT_EQ(client->Login(kAdminName, kAdminPassword).status.value_or(0), Master(0));
    locked = upper.WaitFor(kLock, 15000);
    ASSERT_TRUE(locked);
    EXPECT_NE(locked->find("dvs-e2e"), std::string::npos) << *locked;
    // Another operator leaving does not take the master off line.
    {
        MasterClient second;
        ASSERT_TRUE(second.Connect(run.port));
        ASSERT_EQ(second.Login("op2", "pw-op2").status.value_or(0), Master(0));
    }
    EXPECT_FALSE(upper.WaitFor(kUnlock, 2000));
    client.reset(); // the last logged-in connection closes
    unlocked = upper.WaitFor(kUnlock, 15000);
    ASSERT_TRUE(unlocked);
    EXPECT_EQ(*unlocked, "");
}

namespace {

void ExecOn(const MasterRun &run, const char *sql)
{
    CppSQLite3DB db;
    db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
    db.execDML(sql);
}

} // namespace

// As the upper master: a lower master's lock naming a wall while the walls
// cannot be read (their table renamed away by another connection) answers
// the failure, not done with nothing locked; once the table is back the same
// lock is done.
TEST(PeerLocks, AWallLockWhileTheWallsCannotBeReadAnswersTheFailure)
{
    MasterRun run;
    run.mgrItems = "<item oid=\"Sub-Center\" value=\"tcp://127.0.0.1:8989\"/>";
    ASSERT_TRUE(run.Start()) << run.service.Output();
    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(admin.Login(kAdminName, kAdminPassword).status.value_or(0), Master(0));
    Reply add = admin.Request(
        0x2006, "<request version=\"1\"><record><item type=\"RT_WALL\" detail=\"true\" groupid=\"\"><list>"
                "<item type=\"RT_WALL\" oid=\"RT_WALL.w1\" name=\"W1\"><row>1</row><column>1</column>"
                "<unitwidth>1920</unitwidth><unitheight>1080</unitheight></item></list></item></record></request>");
    ASSERT_EQ(add.status.value_or(1), Master(0)) << add.xml;
    MasterClient peer;
    ASSERT_TRUE(peer.Connect(run.port));
    ASSERT_NO_THROW(ExecOn(run, "ALTER TABLE RT_WALL RENAME TO RT_WALL_AWAY;"));
    Reply failed = peer.Request(kLock, LockBody("RT_WALL", "w1"));
    ASSERT_NO_THROW(ExecOn(run, "ALTER TABLE RT_WALL_AWAY RENAME TO RT_WALL;"));
    ASSERT_TRUE(failed.status) << failed.xml;
    EXPECT_EQ(*failed.status, Master(0xFFFFFFFFu)) << failed.xml;
    Reply done = peer.Request(kLock, LockBody("RT_WALL", "w1"));
    ASSERT_TRUE(done.status) << done.xml;
    EXPECT_EQ(*done.status, Master(0)) << done.xml;
}

// As the lower master: devices that cannot be read when the first operator
// logs in (the video servers' table renamed away by another connection) are
// not announced as none: at the next device change every device is
// announced, the one stored before as well as the new one.
TEST(PeerLocks, DevicesThatCannotBeReadAtLoginAreAnnouncedAtTheNextChange)
{
    UpperStub upper;
    ASSERT_NE(upper.port, 0);
    MasterRun run;
    run.seedSql = "INSERT INTO RT_DVS (OID, NAME, MODEL, CTRLSTRING, EXTRA, GROUPID) VALUES "
                  "('RT_DVS.e2e', 'dvs-e2e', 'm', '', '', '');";
    run.mgrItems = "<item oid=\"Master-Center\" value=\"tcp://127.0.0.1:" + std::to_string(upper.port) + "\"/>";
    ASSERT_TRUE(run.Start()) << run.service.Output();
    ASSERT_NO_THROW(ExecOn(run, "ALTER TABLE RT_DVS RENAME TO RT_DVS_AWAY;"));
    MasterClient client;
    ASSERT_TRUE(client.Connect(run.port));
    ASSERT_EQ(client.Login(kAdminName, kAdminPassword).status.value_or(0), Master(0));
    EXPECT_FALSE(upper.WaitFor(kLock, 1500)) << "nothing read, nothing announced";
    ASSERT_NO_THROW(ExecOn(run, "ALTER TABLE RT_DVS_AWAY RENAME TO RT_DVS;"));
    Reply add = client.Request(
        0x2006, "<request version=\"1\"><record><item type=\"RT_DVS\" detail=\"true\" groupid=\"\"><list>"
                "<item type=\"RT_DVS\" oid=\"RT_DVS.two\" name=\"dvs-two\"><model>m</model></item></list></item>"
                "</record></request>");
    ASSERT_EQ(add.status.value_or(1), Master(0)) << add.xml;
    auto locked = upper.WaitFor(kLock, 15000);
    ASSERT_TRUE(locked) << run.service.Output();
    EXPECT_NE(locked->find("dvs-two"), std::string::npos) << *locked;
    EXPECT_NE(locked->find("dvs-e2e"), std::string::npos) << "the device the failed read missed: " << *locked;
}
