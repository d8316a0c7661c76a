// End-to-end tests of who may change what on the master, through real
// sockets against the real QSV_Service and its resource database: one table
// of every change code against every protected kind for a caller without
// the right, a holder of "admin-users" and the administrator; device
// addresses stored only by holders of "admin-devices"; rights that
// follow a change of the account on open sessions (message connections
// included); user data, user-log details and option values that stay in
// their bounds; texts XML cannot carry refused; files for the service's
// user only.
#include "master_client.h"
#include "request_docs.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

using namespace qsvtest;

namespace {

using handlertest::Req;

std::string UserItem(const std::string &id, const std::string &inner = {})
{
    return "<item type=\"RT_USER\" oid=\"RT_USER." + id + "\" name=\"" + id + "\">" + inner + "</item>";
}
std::string Ref(const char *type, const std::string &oid)
{
    return std::string("<item type=\"") + type + "\" oid=\"" + oid + "\"/>";
}
std::string AppSignal(const std::string &id, const std::string &command, const std::string &name = {})
{
    return "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL." + id + "\" name=\"" + (name.empty() ? id : name) +
           "\"><output>APP</output><extra><item><first>command</first><second>" + command +
           "</second></item></extra></item>";
}
std::string GuardTable(const std::string &name, const std::string &items)
{
    return "<request version=\"1\"><table name=\"" + name + "\"><record>" + items + "</record></table></request>";
}

// A group of the user tree holding one user: "g<tag>" with "m<tag>".
std::string UserGroupSql(const std::string &tag)
{
    return "INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP.g" + tag + "', 'g" + tag +
           "', 'RT_USER', 'RT_USER.ROOT.ID');\n" + SeedUserSql("m" + tag, "pw", true, {}, "RT_GROUP.g" + tag) + "\n";
}

// A logged-in client that logs in again when a change closed its session.
struct Caller {
    std::string name, password;
    std::unique_ptr<MasterClient> client{};
    bool LogIn(int port)
    {
        client = std::make_unique<MasterClient>();
        if (!client->Connect(port))
            return false;
        Reply r = client->Login(name, password);
        return r.status && *r.status == Master(0);
    }
    Reply Send(int port, std::uint32_t code, const std::string &body)
    {
        Reply r = client->Request(code, body, 5000);
        // A change that ends this account's session closes the connection
        // a moment after the session: a request in between is answered
        // "not logged in" (0x1011) on the still open connection.
        const bool ended = !r.received || (r.status && *r.status == Master(0x1011));
        if (ended && LogIn(port))
            r = client->Request(code, body, 5000);
        return r;
    }
};

const char *kCallerNames[] = {"operator", "keeper", "administrator"};
const char *kTags[] = {"op", "keep", "adm"};

class AccessGuard : public ::testing::Test {
protected:
    void Start(const std::string &extraSql = {}, const std::string &serverItems = {})
    {
        std::string sql = SeedUserSql("operator", "pw-operator", true) + "\n" +
                          SeedUserSql("keeper", "pw-keeper", true, {"admin-users"}) + "\n" + extraSql;
        run.seedSql = sql;
        ASSERT_TRUE(run.Start(serverItems)) << run.service.Output();
        callers[0].name = "operator";
        callers[0].password = "pw-operator";
        callers[1].name = "keeper";
        callers[1].password = "pw-keeper";
        callers[2].name = kAdminName;
        callers[2].password = kAdminPassword;
        for (auto &c : callers)
            ASSERT_TRUE(c.LogIn(run.port)) << c.name;
    }
    std::string Listed(const std::string &type)
    {
        return callers[2].Send(run.port, 0x2004, Req("<item type=\"" + type + "\" detail=\"true\"/>")).xml;
    }
    MasterRun run;
    Caller callers[3];
};

} // namespace

// Every change code against every protected kind: a refusal is {0x1012,
// 0x10001} and changes nothing; an allowed change is never refused. Each
// caller works on targets of its own ("<tag>" in the ids), so that one
// caller's change does not decide the next caller's answer.
TEST_F(AccessGuard, EveryChangeCodeAgainstEveryProtectedKind)
{
    std::string sql;
    for (const char *tag : kTags) {
        const std::string t = tag;
        for (const char *n : {"t7_", "t7r_", "t17_", "t8_", "t9_", "t14_", "t16_"})
            sql += SeedUserSql(n + t, "pw", true) + "\n";
        for (const char *n : {"8_", "14_", "16_", "9_"})
            sql += UserGroupSql(n + t);
    }
    ASSERT_NO_FATAL_FAILURE(Start(sql));
    // Application signals with the administrator's command, one per caller.
    for (const char *tag : kTags)
        for (const char *n : {"app7_", "app17_"})
            ASSERT_EQ(*callers[2]
                           .Send(run.port, 0x2006,
                                 Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>" +
                                     AppSignal(n + std::string(tag), "/usr/bin/true") + "</list></item>"))
                           .status,
                      Master(0))
                << n << tag;

    // Allowed: answered success. Passed: not refused, though the store may
    // answer its own failure (add-or-replace of an existing user is one).
    enum Who { Refused, Allowed, Passed, NotRun };
    struct Case {
        const char *kind;
        std::uint32_t code;
        std::function<std::string(const std::string &tag)> body;
        Who expect[3]; // operator, keeper, administrator
    };
    // Others try to set a password of their own; the administrator changes
    // his record without one (an empty password keeps the stored one).
    auto adminRecord = [](const std::string &tag) {
        return UserItem("admin", (tag == "adm" ? std::string() : "<password>hijacked</password>") +
                                     "<allowrepeat>true</allowrepeat>");
    };
    const std::vector<Case> cases = {
        // The administrator's own record.
        {"admin record",
         0x2007,
         [&](const std::string &t) {
             return Req("<item type=\"RT_USER\" detail=\"true\"><list>" + adminRecord(t) + "</list></item>");
         },
         {Refused, Refused, Allowed}},
        {"admin record",
         0x2017,
         [&](const std::string &t) {
             return Req("<item type=\"RT_USER\" detail=\"true\" groupid=\"\"><list>" + adminRecord(t) +
                        "</list></item>");
         },
         {Refused, Refused, Passed}},
        {"admin record",
         0x2008,
         [](const std::string &) { return Req(Ref("RT_USER", "RT_USER.admin")); },
         {Refused, Refused, NotRun}},
        // A modify's records to remove in the same change ask the delete's rights.
        {"admin record removed with a modify",
         0x2007,
         [](const std::string &) { return handlertest::ReqDoc("<record/><remove>" + Ref("RT_USER", "RT_USER.admin") + "</remove>"); },
         {Refused, Refused, NotRun}},
        {"admin record",
         0x2016,
         [](const std::string &) {
             return Req("<item><first type=\"RT_USER\" oid=\"RT_USER.admin\"/><second>RT_USER.ROOT.ID</second></item>");
         },
         {Refused, Refused, NotRun}},
        // User accounts by type.
        {"user",
         0x2006,
         [](const std::string &t) {
             return Req("<item type=\"RT_USER\" detail=\"true\" groupid=\"\"><list>" +
                        UserItem("new_" + t, "<password>x</password>") + "</list></item>");
         },
         {Refused, Allowed, Allowed}},
        {"user",
         0x2007,
         [](const std::string &t) {
             return Req("<item type=\"RT_USER\" detail=\"true\"><list>" +
                        UserItem("t7_" + t, "<priority>3</priority>") + "</list></item>");
         },
         {Refused, Allowed, Allowed}},
        {"user",
         0x2017,
         [](const std::string &t) {
             return Req("<item type=\"RT_USER\" detail=\"true\" groupid=\"\"><list>" +
                        UserItem("t17_" + t, "<priority>3</priority>") + "</list></item>");
         },
         {Refused, Passed, Passed}},
        {"user",
         0x2008,
         [](const std::string &t) { return Req(Ref("RT_USER", "RT_USER.t8_" + t)); },
         {Refused, Allowed, Allowed}},
        {"user removed with a modify",
         0x2007,
         [](const std::string &t) { return handlertest::ReqDoc("<record/><remove>" + Ref("RT_USER", "RT_USER.t7r_" + t) + "</remove>"); },
         {Refused, Allowed, Allowed}},
        {"user",
         0x2009,
         [](const std::string &t) {
             return Req("<item groupid=\"RT_GROUP.g9_" + t + "\"><oid_list>" + Ref("RT_USER", "RT_USER.t9_" + t) +
                        "</oid_list></item>");
         },
         {Refused, Allowed, Allowed}},
        {"user",
         0x2014,
         [](const std::string &t) {
             return Req("<item><resource>" + Ref("RT_USER", "RT_USER.t14_" + t) +
                        "</resource><groupid>RT_USER.ROOT.ID</groupid></item>");
         },
         {Refused, Allowed, Allowed}},
        {"user",
         0x2016,
         [](const std::string &t) {
             return Req("<item><first type=\"RT_USER\" oid=\"RT_USER.t16_" + t +
                        "\"/><second>RT_USER.ROOT.ID</second></item>");
         },
         {Refused, Allowed, Allowed}},
        // User accounts by the group that holds them, or the user root.
        {"user group",
         0x2008,
         [](const std::string &t) { return Req(Ref("RT_GROUP", "RT_GROUP.g8_" + t)); },
         {Refused, Allowed, Allowed}},
        {"user group",
         0x2014,
         [](const std::string &t) {
             return Req("<item><resource>" + Ref("RT_GROUP", "RT_GROUP.g14_" + t) +
                        "</resource><groupid>RT_USER.ROOT.ID</groupid></item>");
         },
         {Refused, Allowed, Allowed}},
        {"user group",
         0x2016,
         [](const std::string &t) {
             return Req("<item><first type=\"RT_GROUP\" oid=\"RT_GROUP.g16_" + t +
                        "\"/><second>RT_USER.ROOT.ID</second></item>");
         },
         {Refused, Allowed, Allowed}},
        {"user root",
         0x2008,
         [](const std::string &) { return Req(Ref("RT_GROUP", "RT_USER.ROOT.ID")); },
         {Refused, NotRun, NotRun}},
        {"user root",
         0x2014,
         [](const std::string &) {
             return Req("<item><resource>" + Ref("RT_GROUP", "RT_USER.ROOT.ID") + "</resource><groupid/></item>");
         },
         {Refused, NotRun, NotRun}},
        // Application commands.
        {"app command",
         0x2006,
         [](const std::string &t) {
             return Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>" +
                        AppSignal("appnew_" + t, "/usr/bin/id") + "</list></item>");
         },
         {Refused, Refused, Allowed}},
        {"app command",
         0x2007,
         [](const std::string &t) {
             return Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list>" + AppSignal("app7_" + t, "/usr/bin/id") +
                        "</list></item>");
         },
         {Refused, Refused, Allowed}},
        {"app command",
         0x2017,
         [](const std::string &t) {
             return Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>" +
                        AppSignal("app17_" + t, "/usr/bin/id") + "</list></item>");
         },
         {Refused, Refused, Allowed}},
        // Scripts and model descriptions (the user-data codes).
        {"script",
         0x9003,
         [](const std::string &t) {
             return GuardTable("SCRIPT_MATRIX", "<item oid=\"M" + t + "\"><data>s</data></item>");
         },
         {Refused, Allowed, Allowed}},
        {"script",
         0x9005,
         [](const std::string &t) { return GuardTable("SCRIPT_MATRIX", "<item>M" + t + "</item>"); },
         {Refused, Allowed, Allowed}},
        {"model description",
         0x9003,
         [](const std::string &t) {
             return GuardTable("XML_UI.RT_MATRIX", "<item oid=\"M" + t + "\"><data>&lt;ui/&gt;</data></item>");
         },
         {Refused, Allowed, Allowed}},
        // Rights and options.
        {"rights",
         0x1015,
         [](const std::string &) {
             return Req("<item type=\"RT_WALL\" user=\"RT_USER.operator\"><add/><del/></item>");
         },
         {Refused, Allowed, Allowed}},
        {"option",
         0x9002,
         [](const std::string &) { return Req("<item oid=\"UserLog\" value=\"1 week\"/>"); },
         {Refused, Refused, Allowed}},
    };
    for (const auto &k : cases) {
        for (int who = 0; who < 3; ++who) {
            if (k.expect[who] == NotRun)
                continue;
            Reply r = callers[who].Send(run.port, k.code, k.body(kTags[who]));
            if (!r.status) {
                ADD_FAILURE() << "no answer: " << k.kind << " 0x" << std::hex << k.code << " by " << kCallerNames[who];
                continue;
            }
            if (k.expect[who] == Refused)
                EXPECT_EQ(*r.status, Master(0x1012))
                    << k.kind << " 0x" << std::hex << k.code << " by " << kCallerNames[who] << ": " << r.xml;
            else if (k.expect[who] == Passed)
                EXPECT_NE(*r.status, Master(0x1012))
                    << k.kind << " 0x" << std::hex << k.code << " by " << kCallerNames[who] << ": " << r.xml;
            else
                EXPECT_EQ(*r.status, Master(0))
                    << k.kind << " 0x" << std::hex << k.code << " by " << kCallerNames[who] << ": " << r.xml;
        }
    }

    // What the operator was refused is all still there.
    const std::string users = Listed("RT_USER");
    for (const char *id : {"t8_op", "t7r_op", "t14_op", "t16_op", "m8_op", "m14_op", "m16_op", "admin", "keeper"})
        EXPECT_NE(users.find("RT_USER." + std::string(id) + "\""), std::string::npos) << id << ": " << users;
    EXPECT_EQ(users.find("new_op"), std::string::npos) << users;
    // ... and what the right allowed is gone.
    for (const char *id : {"t8_keep", "t7r_keep", "m8_keep", "m14_keep", "m16_keep"})
        EXPECT_EQ(users.find("RT_USER." + std::string(id) + "\""), std::string::npos) << id << ": " << users;
    const std::string signals = Listed("RT_SIGNAL");
    EXPECT_EQ(signals.find("appnew_op"), std::string::npos);
    EXPECT_EQ(signals.find("appnew_keep"), std::string::npos);
    EXPECT_NE(signals.find("appnew_adm"), std::string::npos);
    // The administrator still logs in with the password only he set.
    MasterClient again;
    ASSERT_TRUE(again.Connect(run.port));
    EXPECT_EQ(*again.Login(kAdminName, kAdminPassword).status, Master(0));

    // A legitimate change of an application signal (its name, the command
    // as stored) stays open to the operator.
    Reply rename = callers[0].Send(run.port, 0x2007,
                                   Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list>" +
                                       AppSignal("app7_op", "/usr/bin/true", "renamed") + "</list></item>"));
    ASSERT_TRUE(rename.status);
    EXPECT_EQ(*rename.status, Master(0)) << rename.xml;
}

// Device addresses, what the master connects to: a device's "HostIp" and
// "Port" and the control string of a device (or of a processor's
// sub-system) are stored only by holders of "admin-devices" (and the
// administrator); a control string sent back with its credentials masked,
// or changed only in its credentials, is no new address; masked credentials
// sent with another address are refused to everyone (they must be typed
// anew); a host that is not bare or a port that is not a number is refused
// to everyone; a signal that is no IP camera stays its operators'. A
// refused change leaves the stored record as it was.
TEST_F(AccessGuard, DeviceAddressesAreStoredOnlyByDeviceAdministrators)
{
    // "reader" holds "device-secrets", as the services' accounts do: it reads
    // back the stored credentials, which every other caller gets masked.
    ASSERT_NO_FATAL_FAILURE(Start(SeedUserSql("devkeeper", "pw-devkeeper", true, {"admin-devices"}) + "\n" +
                                  SeedUserSql("reader", "pw-reader", true, {"device-secrets"})));
    Caller devkeeper{"devkeeper", "pw-devkeeper", nullptr};
    ASSERT_TRUE(devkeeper.LogIn(run.port));
    Caller reader{"reader", "pw-reader", nullptr};
    ASSERT_TRUE(reader.LogIn(run.port));
    Caller *who[] = {&callers[0], &devkeeper, &callers[2]};
    const char *tags[] = {"op", "dev", "adm"};

    auto matrix = [](const std::string &id, const std::string &host, const std::string &port) {
        return "<item type=\"RT_MATRIX\" oid=\"RT_MATRIX." + id + "\" name=\"" + id +
               "\"><model>TEST MATRIX</model><extra><item><first>HostIp</first><second>" + host +
               "</second></item><item><first>Port</first><second>" + port + "</second></item></extra></item>";
    };
    auto processor = [](const std::string &id, const std::string &ctrl, const std::string &name = {}) {
        return "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR." + id + "\" name=\"" + (name.empty() ? id : name) +
               "\"><model>ORV 620T</model><ctrlstring>" + ctrl + "</ctrlstring></item>";
    };
    // A processor known by its address alone.
    auto hosted = [](const std::string &id, const std::string &host) {
        return "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR." + id + "\" name=\"" + id +
               "\"><model>ORV 620T</model><extra><item><first>HostIp</first><second>" + host +
               "</second></item></extra></item>";
    };
    auto list = [](const char *type, const std::string &items) {
        return Req(std::string("<item type=\"") + type + "\" detail=\"true\" groupid=\"\"><list>" + items +
                   "</list></item>");
    };
    const std::string ctrl = "ORV 620T://127.0.0.1:9/SysId=1&amp;Username=u&amp;Password=dev-Secret-3";
    // The targets of the changes, one set per caller.
    for (const char *t : tags) {
        const std::string tag = t;
        ASSERT_EQ(*callers[2].Send(run.port, 0x2006, list("RT_PROCESSOR", hosted("h7_" + tag, "127.0.0.1"))).status,
                  Master(0));
        ASSERT_EQ(*callers[2].Send(run.port, 0x2006, list("RT_PROCESSOR", processor("p7_" + tag, ctrl))).status,
                  Master(0));
    }

    enum Expect { Refused, Allowed };
    struct Case {
        const char *what;
        std::uint32_t code;
        std::function<std::string(const std::string &tag)> body;
        Expect expect[3]; // operator, devkeeper, administrator
    };
    const std::vector<Case> cases = {
        {"a device with an address", 0x2006,
         [&](const std::string &t) { return list("RT_MATRIX", matrix("new_" + t, "127.0.0.1", "5000")); },
         {Refused, Allowed, Allowed}},
        {"another host", 0x2007,
         [&](const std::string &t) { return list("RT_PROCESSOR", hosted("h7_" + t, "127.0.0.3")); },
         {Refused, Allowed, Allowed}},
        {"a host with a path", 0x2006,
         [&](const std::string &t) { return list("RT_MATRIX", matrix("path_" + t, "127.0.0.1/x?y", "5000")); },
         {Refused, Refused, Refused}},
        {"a port that is no number", 0x2006,
         [&](const std::string &t) { return list("RT_MATRIX", matrix("port_" + t, "127.0.0.1", "80x")); },
         {Refused, Refused, Refused}},
        {"a processor with a control string", 0x2006,
         [&](const std::string &t) { return list("RT_PROCESSOR", processor("pnew_" + t, ctrl)); },
         {Refused, Allowed, Allowed}},
        {"a control string to another host with its credentials masked", 0x2007,
         [&](const std::string &t) {
             return list("RT_PROCESSOR", processor("p7_" + t, "ORV 620T://127.0.0.5:9/SysId=1&amp;Username=******"
                                                              "&amp;Password=******"));
         },
         {Refused, Refused, Refused}},
        {"a control string to another host with its credentials typed anew", 0x2007,
         [&](const std::string &t) {
             return list("RT_PROCESSOR", processor("p7_" + t, "ORV 620T://127.0.0.5:9/SysId=1&amp;Username=u"
                                                              "&amp;Password=dev-Secret-3"));
         },
         {Refused, Allowed, Allowed}},
        {"the masked control string sent back with a new name", 0x2007,
         [&](const std::string &t) {
             return list("RT_PROCESSOR",
                         processor("p7_" + t,
                                   "ORV 620T://" + std::string(t == "op" ? "127.0.0.1" : "127.0.0.5") +
                                       ":9/SysId=1&amp;Username=******&amp;Password=******",
                                   "renamed_" + t));
         },
         // A rename is a change of the device, which the operator may not make.
         {Refused, Allowed, Allowed}},
        {"a camera's address", 0x2006,
         [&](const std::string &t) {
             return list("RT_SIGNAL", "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam_" + t + "\" name=\"cam_" + t +
                                          "\"><extra><item><first>HostIp</first><second>127.0.0.1</second></item>"
                                          "</extra></item>");
         },
         {Allowed, Allowed, Allowed}},
    };
    for (const auto &k : cases)
        for (int i = 0; i < 3; ++i) {
            Reply r = who[i]->Send(run.port, k.code, k.body(tags[i]));
            ASSERT_TRUE(r.status) << k.what << " by " << tags[i];
            EXPECT_EQ(*r.status, Master(k.expect[i] == Refused ? 0x1012 : 0))
                << k.what << " by " << tags[i] << ": " << r.xml;
        }

    // What was refused is not stored; what was allowed is, and a masked
    // credential sent back kept the stored one.
    auto detail = [&](const char *type, const std::string &id) {
        return reader
            .Send(run.port, 0x2005, Req(std::string("<item type=\"") + type + "\" oid=\"" + type + "." + id + "\"/>"))
            .xml;
    };
    for (const char *id : {"new_op", "path_op", "path_adm", "port_adm"})
        EXPECT_EQ(detail("RT_MATRIX", id).find("name=\"" + std::string(id) + "\""), std::string::npos) << id;
    EXPECT_NE(detail("RT_MATRIX", "new_dev").find("name=\"new_dev\""), std::string::npos);
    EXPECT_NE(detail("RT_PROCESSOR", "h7_op").find("127.0.0.1"), std::string::npos);
    EXPECT_NE(detail("RT_PROCESSOR", "h7_dev").find("127.0.0.3"), std::string::npos);
    EXPECT_EQ(detail("RT_PROCESSOR", "pnew_op").find("name=\"pnew_op\""), std::string::npos);
    const std::string op = detail("RT_PROCESSOR", "p7_op"), dev = detail("RT_PROCESSOR", "p7_dev");
    EXPECT_NE(op.find("name=\"p7_op\""), std::string::npos) << op;
    EXPECT_NE(op.find("127.0.0.1:9/SysId=1&amp;Username=u&amp;Password=dev-Secret-3"), std::string::npos) << op;
    EXPECT_NE(dev.find("127.0.0.5:9/SysId=1&amp;Username=u&amp;Password=dev-Secret-3"), std::string::npos) << dev;
}

// A change of an account reaches its open sessions: withdrawn rights are
// not kept by the session that logged in with them, a deleted account's or
// changed password's message connection closes, and deleting a group of
// users closes the sessions of the users below it.
TEST_F(AccessGuard, AccountChangesReachOpenSessionsAndMessageConnections)
{
    ASSERT_NO_FATAL_FAILURE(Start(UserGroupSql("x") + SeedUserSql("victim", "pw-victim", true) + "\n"));
    Caller &keeper = callers[1], &admin = callers[2];
    MessageClient keeperMessages, victimMessages;
    ASSERT_TRUE(keeperMessages.Connect(run.port + 1));
    ASSERT_EQ(*keeperMessages.Login("keeper", "pw-keeper").status, Master(0));
    ASSERT_TRUE(victimMessages.Connect(run.port + 1));
    ASSERT_EQ(*victimMessages.Login("victim", "pw-victim").status, Master(0));
    Caller member{"mx", "pw"};
    ASSERT_TRUE(member.LogIn(run.port));

    // The keeper's right is withdrawn: his open session and his message
    // connection close, and a new login works with what is stored.
    Reply withdraw = admin.Send(run.port, 0x2007,
                                Req("<item type=\"RT_USER\" detail=\"true\"><list>" +
                                    UserItem("keeper", "<priority>1</priority>") + "</list></item>"));
    ASSERT_EQ(*withdraw.status, Master(0)) << withdraw.xml;
    EXPECT_TRUE(keeper.client->WaitClosed(5000));
    EXPECT_TRUE(keeperMessages.WaitClosed(5000));
    ASSERT_TRUE(keeper.LogIn(run.port));
    Reply add = keeper.Send(run.port, 0x2006,
                            Req("<item type=\"RT_USER\" detail=\"true\" groupid=\"\"><list>" +
                                UserItem("late", "<password>x</password>") + "</list></item>"));
    EXPECT_EQ(*add.status, Master(0x1012)) << add.xml;

    // The victim's account is deleted: its message connection closes and
    // no longer receives what is pushed.
    Reply del = admin.Send(run.port, 0x2008, Req(Ref("RT_USER", "RT_USER.victim")));
    ASSERT_EQ(*del.status, Master(0)) << del.xml;
    EXPECT_TRUE(victimMessages.WaitClosed(5000));

    // Deleting the group closes the session of the user below it.
    Reply group = admin.Send(run.port, 0x2008, Req(Ref("RT_GROUP", "RT_GROUP.gx")));
    ASSERT_EQ(*group.status, Master(0)) << group.xml;
    EXPECT_TRUE(member.client->WaitClosed(5000));
}

// One rule decides what a user-data table is, in the handler that checks
// rights and in the store: a name that only a locale folds to the script
// table is custom data, and never reaches the scripts.
TEST_F(AccessGuard, AUserDataTableIsClassifiedByOneExactRule)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Caller &op = callers[0], &admin = callers[2];
    const std::string dotted = "SCR\xC4\xB0PT_MATRIX"; // U+0130, capital I with dot above
    Reply save = op.Send(run.port, 0x9003, GuardTable(dotted, "<item oid=\"M1\"><data>op-script</data></item>"));
    ASSERT_TRUE(save.status);
    Reply scripts = admin.Send(run.port, 0x9004, GuardTable("SCRIPT_MATRIX", "<item oid=\"M1\"><data/></item>"));
    EXPECT_EQ(scripts.xml.find("op-script"), std::string::npos) << scripts.xml;
}

// The detail of a user-log row is given only to who sees the row in 0x5004.
TEST_F(AccessGuard, UserLogDetailsOnlyForRowsTheCallerSees)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Caller &op = callers[0], &admin = callers[2];
    // A failed change of the administrator leaves a row with a detail.
    admin.Send(run.port, 0x2007, "<request version=\"1\"/>");
    Reply rows = admin.Send(run.port, 0x5004, Req("<beginrecord>0</beginrecord><maxcount>10</maxcount>"));
    auto end = ElementText(rows.xml, "endtime");
    ASSERT_TRUE(end) << rows.xml;
    Reply mine = admin.Send(run.port, 0x5006, Req(*end));
    EXPECT_NE(mine.xml.find("no record in the request"), std::string::npos) << mine.xml;
    Reply theirs = op.Send(run.port, 0x5006, Req(*end));
    ASSERT_TRUE(theirs.status);
    EXPECT_EQ(theirs.xml.find("no record in the request"), std::string::npos) << theirs.xml;
}

// An option takes only values of its domain; a refused value is not stored.
TEST_F(AccessGuard, OptionsTakeOnlyValuesOfTheirDomain)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Caller &admin = callers[2];
    struct Case {
        const char *oid;
        const char *value;
        bool ok;
    } cases[] = {
        {"UserLog", "bogus", false}, {"UserLog", "", false},          {"MaxWarnCount", "bogus", false},
        {"MaxWarnCount", "", false}, {"MaxWarnCount", "12x", false},  {"UserLog", "1 year", true},
        {"UserLog", "2 WEEK", true}, {"MaxWarnCount", " 500 ", true},
    };
    for (const auto &k : cases) {
        Reply r =
            admin.Send(run.port, 0x9002, Req("<item oid=\"" + std::string(k.oid) + "\" value=\"" + k.value + "\"/>"));
        ASSERT_TRUE(r.status) << k.oid << "=" << k.value;
        if (k.ok)
            EXPECT_EQ(*r.status, Master(0)) << k.oid << "=" << k.value << ": " << r.xml;
        else
            EXPECT_NE(*r.status, Master(0)) << k.oid << "=" << k.value << ": " << r.xml;
    }
    Reply read = admin.Send(run.port, 0x9001, Req("<item>UserLog</item><item>MaxWarnCount</item>"));
    EXPECT_EQ(read.xml.find("bogus"), std::string::npos) << read.xml;
    EXPECT_NE(read.xml.find("2 WEEK"), std::string::npos) << read.xml;
}

// A text holding a character XML 1.0 forbids is refused in whatever field of
// whatever request it stands, and nothing of it is stored.
TEST_F(AccessGuard, TextsXmlForbidsAreRefusedInEveryField)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Caller &admin = callers[2];
    struct Case {
        const char *what;
        std::uint32_t code;
        std::string body;
    } cases[] = {
        {"reference in a name", 0x2006,
         Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
             "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.ctl\" name=\"ctl&#1;x\"/></list></item>")},
        {"NUL reference in an id", 0x2006,
         Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
             "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.n&#0;\" name=\"nul\"/></list></item>")},
        {"hex reference in element text", 0x2007,
         Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.x\" "
             "name=\"x\"><model>a&#x1F;b</model></item></list></item>")},
        {"raw control character", 0x9003, GuardTable("notes", "<item oid=\"k\"><data>a\x02z</data></item>")},
        {"reference in user data", 0x9003, GuardTable("notes", "<item oid=\"k\"><data>a&#xFFFE;z</data></item>")},
        {"reference in an option", 0x9002, Req("<item oid=\"MaxWarnCount\" value=\"1&#8;\"/>")},
    };
    for (const auto &k : cases) {
        Reply r = admin.Send(run.port, k.code, k.body);
        ASSERT_TRUE(r.status) << k.what;
        EXPECT_EQ(*r.status, Master(0x1012)) << k.what << ": " << r.xml;
    }
    const std::string signals = Listed("RT_SIGNAL");
    EXPECT_EQ(signals.find("&#"), std::string::npos) << signals;
    EXPECT_EQ(signals.find("RT_SIGNAL.ctl"), std::string::npos) << signals;
    // Allowed references still pass: a tab, a line feed, a letter.
    Reply ok = admin.Send(run.port, 0x2006,
                          Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                              "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.fine\" name=\"a&#9;b&#x41;\"/></list></item>"));
    EXPECT_EQ(*ok.status, Master(0)) << ok.xml;
}

// A camera whose stream address is too long is refused before it is saved:
// the same camera sent again with a good address is added, not "name
// exists".
TEST_F(AccessGuard, ACameraIsCheckedBeforeItIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Caller &admin = callers[2];
    auto camera = [](const std::string &url) {
        return Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                   "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam\" name=\"cam\"><output>IPVIDEO</output><extra>"
                   "<item><first>url</first><second>" +
                   url + "</second></item></extra></item></list></item>");
    };
    Reply bad = admin.Send(run.port, 0x2006, camera("rtsp://h/" + std::string(300, 'a')));
    ASSERT_TRUE(bad.status);
    EXPECT_NE(*bad.status, Master(0)) << bad.xml;
    EXPECT_EQ(Listed("RT_SIGNAL").find("RT_SIGNAL.cam\""), std::string::npos);
    Reply good = admin.Send(run.port, 0x2006, camera("rtsp://h/s"));
    EXPECT_EQ(*good.status, Master(0)) << good.xml;
}

// What the master writes is for its own user: files 0600, folders 0700,
// whatever umask it was started with.
TEST_F(AccessGuard, FilesTheMasterWritesAreForItsUserOnly)
{
    const mode_t before = ::umask(022);
    ASSERT_NO_FATAL_FAILURE(Start());
    // A failed request writes a user-log row.
    callers[2].Send(run.port, 0x2007, "<request version=\"1\"/>");
    ::umask(before);
    struct stat st {};
    for (const char *file : {"VResource/VResource.db", "userlog.sql"}) {
        ASSERT_EQ(::stat((run.dir.path() / file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    ASSERT_EQ(::stat((run.dir.path() / "VResource").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// An operator limited to the signals granted to him ("signal" option 1, one
// signal granted) sees the others in no request that names them: a lookup
// does not find them, the parent-group query has nothing to answer, and a
// change of one is refused; his own signal stays his to use.
TEST_F(AccessGuard, ResourceRightsHoldOnEveryRequestThatNamesAResource)
{
    ASSERT_NO_FATAL_FAILURE(Start(SeedUserSql("limited", "pw-limited", true) +
                                  "\nUPDATE RT_USER SET SIGNALOPTION = 1 WHERE OID = 'RT_USER.limited';\n"
                                  "INSERT INTO USER_OPERABLE_RES (USERID, RESOURCEID, RESOURCETYPE) VALUES "
                                  "('RT_USER.limited', 'RT_SIGNAL.mine', 'RT_SIGNAL');\n"));
    Caller &admin = callers[2];
    for (const char *id : {"mine", "theirs"})
        ASSERT_EQ(*admin
                       .Send(run.port, 0x2006,
                             Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list><item type=\"RT_SIGNAL\" "
                                 "oid=\"RT_SIGNAL." +
                                 std::string(id) + "\" name=\"" + id + "\"/></list></item>"))
                       .status,
                  Master(0));
    Caller limited{"limited", "pw-limited"};
    ASSERT_TRUE(limited.LogIn(run.port));

    Reply all = limited.Send(run.port, 0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"));
    ASSERT_NE(all.xml.find("RT_SIGNAL.mine"), std::string::npos) << all.xml;
    ASSERT_EQ(all.xml.find("RT_SIGNAL.theirs"), std::string::npos) << all.xml;

    Reply query = limited.Send(run.port, 0x2005, Req(Ref("RT_SIGNAL", "RT_SIGNAL.theirs")));
    ASSERT_TRUE(query.status);
    EXPECT_NE(*query.status, Master(0)) << query.xml;
    EXPECT_EQ(query.xml.find("theirs"), std::string::npos) << query.xml;
    Reply parents = limited.Send(run.port, 0x2018, Req(Ref("RT_SIGNAL", "RT_SIGNAL.theirs")));
    EXPECT_EQ(parents.xml.find("theirs"), std::string::npos) << parents.xml;
    struct Case {
        std::uint32_t code;
        std::string body;
    } refused[] = {
        {0x2007, Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.theirs\" "
                     "name=\"renamed\"/></list></item>")},
        {0x2008, Req(Ref("RT_SIGNAL", "RT_SIGNAL.theirs"))},
        {0x2014, Req("<item><resource>" + Ref("RT_SIGNAL", "RT_SIGNAL.theirs") + "</resource><groupid/></item>")},
        {0x2016, Req("<item><first type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.theirs\"/><second>RT_SIGNAL.ROOT.ID</second>"
                     "</item>")},
    };
    for (const auto &k : refused) {
        Reply r = limited.Send(run.port, k.code, k.body);
        ASSERT_TRUE(r.status) << std::hex << k.code;
        EXPECT_EQ(*r.status, Master(0x1012)) << std::hex << k.code << ": " << r.xml;
    }
    EXPECT_NE(Listed("RT_SIGNAL").find("RT_SIGNAL.theirs\" name=\"theirs\""), std::string::npos);

    // His own signal: found, and his to rename.
    Reply own = limited.Send(run.port, 0x2005, Req(Ref("RT_SIGNAL", "RT_SIGNAL.mine")));
    EXPECT_EQ(*own.status, Master(0)) << own.xml;
    EXPECT_NE(own.xml.find("RT_SIGNAL.mine"), std::string::npos) << own.xml;
    Reply rename = limited.Send(run.port, 0x2007,
                                Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" "
                                    "oid=\"RT_SIGNAL.mine\" name=\"mine2\"/></list></item>"));
    EXPECT_EQ(*rename.status, Master(0)) << rename.xml;
}

// Refusals at the login gate are counted, not written one row each into the
// user-operation log: a connection that never logs in cannot rotate the
// audit trail out. A logged-in caller's failure is still logged.
TEST_F(AccessGuard, RefusalsAtTheLoginGateLeaveNoUserLogRows)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    MasterClient anonymous;
    ASSERT_TRUE(anonymous.Connect(run.port));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(*anonymous.Request(0x7FFF, "<request/>").status & 0xFFFFFFFFu, 0x1005u);
        EXPECT_EQ(*anonymous.Request(0x2004, Req("")).status, Master(0x1011));
    }
    callers[2].Send(run.port, 0x2007, "<request version=\"1\"/>");
    CppSQLite3DB db;
    db.open((run.dir.path() / "userlog.sql").string().c_str());
    EXPECT_EQ(db.execScalar("select count(*) from userLogTable where UserID = 'UNKNOWN'"), 0);
    EXPECT_EQ(db.execScalar("select count(*) from userLogTable where UserID = 'RT_USER.admin'"), 1);
}

// No answer passes the packet limit (a small one here): a request whose
// answer would be larger is refused with a status that names paging with
// 0x2010, and paging answers; a request of more items than one request may
// hold is refused before anything is built.
TEST_F(AccessGuard, AnswersStayWithinThePacketLimit)
{
    ASSERT_NO_FATAL_FAILURE(Start({}, "<item oid=\"MAX_PACKET_BODY\" value=\"16384\"/>"));
    Caller &admin = callers[2];
    for (int batch = 0; batch < 8; ++batch) {
        std::string items;
        for (int i = 0; i < 5; ++i) {
            const std::string id = "s" + std::to_string(batch * 5 + i);
            items +=
                "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL." + id + "\" name=\"" + id + std::string(200, 'n') + "\"/>";
        }
        ASSERT_EQ(
            *admin
                 .Send(run.port, 0x2006,
                       Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>" + items + "</list></item>"))
                 .status,
            Master(0));
    }
    Reply all = admin.Send(run.port, 0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"));
    ASSERT_TRUE(all.status) << "no answer within the limit";
    EXPECT_EQ(*all.status, Master(0x1012)) << all.xml.substr(0, 300);
    EXPECT_NE(all.xml.find("0x2010"), std::string::npos) << all.xml.substr(0, 300);
    EXPECT_LT(all.xml.size(), 16384u);
    Reply page = admin.Send(run.port, 0x2010, Req("<item type=\"RT_SIGNAL\" count=\"5\"/>"));
    ASSERT_TRUE(page.status);
    EXPECT_EQ(*page.status, Master(0)) << page.xml.substr(0, 300);
    EXPECT_EQ(CountOf(page.xml, "type=\"RT_SIGNAL\" oid="), 5u) << page.xml.substr(0, 300);

    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "<item type=\"RT_WALL\"/>";
    Reply tooMany = admin.Send(run.port, 0x2004, Req(many));
    ASSERT_TRUE(tooMany.status);
    EXPECT_EQ(*tooMany.status, Master(0x1012)) << tooMany.xml.substr(0, 300);
    EXPECT_NE(tooMany.xml.find("too many items"), std::string::npos) << tooMany.xml.substr(0, 300);
}

// User data nested deeper than the bound is refused; within it, what is
// stored stays within a small factor of what was sent.
TEST_F(AccessGuard, NestedUserDataIsBoundedAndStoredLinear)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Caller &op = callers[0];
    auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<e>";
            close = "</e>" + close;
        }
        return GuardTable("notes", "<item oid=\"deep\"><data>" + open + "x" + close + "</data></item>");
    };
    Reply deep = op.Send(run.port, 0x9003, nested(2000));
    ASSERT_TRUE(deep.status);
    EXPECT_EQ(*deep.status, Master(0x1012)) << deep.xml.substr(0, 300);
    const std::string body = nested(40);
    Reply fine = op.Send(run.port, 0x9003, body);
    ASSERT_TRUE(fine.status);
    EXPECT_EQ(*fine.status, Master(0)) << fine.xml;
    Reply load = op.Send(run.port, 0x9004, GuardTable("notes", "<item oid=\"deep\"><data/></item>"));
    EXPECT_EQ(CountOf(load.xml, "<e>") + CountOf(load.xml, "&lt;e&gt;"), 40u) << load.xml.substr(0, 300);
    EXPECT_LT(load.xml.size(), body.size() * 30) << load.xml.size();
}

// The guards of account changes on other sessions: a changed password,
// priority or option closes the account's sessions with its reason, and a
// logged-in session that closes is announced as a logout.
TEST_F(AccessGuard, AccountChangesCloseSessionsWithTheirReason)
{
    ASSERT_NO_FATAL_FAILURE(Start(SeedUserSql("pw_user", "pw", true) + "\n" + SeedUserSql("prio_user", "pw", true) +
                                  "\n" + SeedUserSql("opt_user", "pw", true) + "\n" +
                                  SeedUserSql("leaver", "pw", true) + "\n"));
    Caller &admin = callers[2];
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    watcher.ReadUntil(0, 300);
    struct Case {
        const char *user;
        std::string change;
        const char *reason;
    } cases[] = {
        {"pw_user", "<password>new-pw</password><priority>1</priority><allowrepeat>true</allowrepeat>", "2"},
        {"prio_user", "<priority>7</priority><allowrepeat>true</allowrepeat>", "5"},
        {"opt_user", "<priority>1</priority><allowrepeat>true</allowrepeat><signaloption>1</signaloption>", "4"},
    };
    for (const auto &k : cases) {
        Caller c{k.user, "pw"};
        ASSERT_TRUE(c.LogIn(run.port)) << k.user;
        watcher.ReadUntil(0x10001, 2000);
        Reply r = admin.Send(
            run.port, 0x2007,
            Req("<item type=\"RT_USER\" detail=\"true\"><list>" + UserItem(k.user, k.change) + "</list></item>"));
        ASSERT_EQ(*r.status, Master(0)) << k.user << ": " << r.xml;
        EXPECT_TRUE(c.client->WaitClosed(5000)) << k.user;
        auto pushed = watcher.ReadUntil(0x10002, 5000);
        ASSERT_FALSE(pushed.empty()) << k.user;
        EXPECT_EQ(ElementText(pushed.back().xml, "reason"), std::optional<std::string>(k.reason))
            << k.user << ": " << pushed.back().xml;
    }
    // A logged-in session that closes is announced with reason 0.
    {
        Caller leaver{"leaver", "pw"};
        ASSERT_TRUE(leaver.LogIn(run.port));
        watcher.ReadUntil(0x10001, 2000);
    }
    auto pushed = watcher.ReadUntil(0x10002, 5000);
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back().code, 0x10002u);
    EXPECT_NE(pushed.back().xml.find("leaver"), std::string::npos) << pushed.back().xml;
    EXPECT_EQ(ElementText(pushed.back().xml, "reason"), std::optional<std::string>("0")) << pushed.back().xml;
}

// A change that renames an account reaches its open sessions as any other
// change of it: they are found by the account's id, not by the name the
// change gave it. Rights taken or a new password in the same request end
// the old login (its next request is not served, its message connection
// closes); a rename alone keeps the login under the new name, so that a
// later login under that name finds it.
TEST_F(AccessGuard, ARenameInTheSameChangeHidesNoSessionFromIt)
{
    ASSERT_NO_FATAL_FAILURE(Start(SeedUserSql("pw_user", "pw", true) + "\n" + SeedUserSql("once_user", "pw", false) +
                                  "\n"));
    Caller &admin = callers[2];
    auto renamed = [](const std::string &id, const std::string &name, const std::string &inner) {
        return "<item type=\"RT_USER\" oid=\"RT_USER." + id + "\" name=\"" + name + "\">" + inner + "</item>";
    };
    struct Case {
        const char *user, *password, *newName;
        std::string inner;
        const char *reason;
    } cases[] = {
        // "admin-users" is taken: the record sent names no permission.
        {"keeper", "pw-keeper", "keeper2", "<priority>1</priority><allowrepeat>true</allowrepeat>", "4"},
        {"pw_user", "pw", "pw_user2",
         "<password>new-pw</password><priority>1</priority><allowrepeat>true</allowrepeat>", "2"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.user);
        MessageClient own;
        ASSERT_TRUE(own.Connect(run.port + 1));
        ASSERT_EQ(*own.Login(k.user, k.password).status, Master(0));
        MasterClient session;
        ASSERT_TRUE(session.Connect(run.port));
        ASSERT_EQ(*session.Login(k.user, k.password).status, Master(0));
        ASSERT_FALSE(own.ReadUntil(0x10001, 5000).empty());

        Reply r = admin.Send(run.port, 0x2007,
                             Req("<item type=\"RT_USER\" detail=\"true\"><list>" +
                                 renamed(k.user, k.newName, k.inner) + "</list></item>"));
        ASSERT_EQ(*r.status, Master(0)) << r.xml;
        std::optional<Reply> why;
        for (const Reply &m : own.ReadUntil(0x10002, 5000))
            if (m.code == 0x10002u && m.xml.find(k.user) != std::string::npos)
                why = m;
        EXPECT_TRUE(why) << "no log-out was pushed";
        if (why) {
            EXPECT_EQ(ElementText(why->xml, "reason"), std::optional<std::string>(k.reason)) << why->xml;
        }
        // The old session's next request, an account that would hold
        // "admin-users", is not served.
        Reply add = session.Request(0x2006,
                                    Req("<item type=\"RT_USER\" detail=\"true\" groupid=\"\"><list>" +
                                        UserItem(std::string("late_") + k.user,
                                                 "<password>x</password><permission><item>admin-users</item>"
                                                 "</permission>") +
                                        "</list></item>"),
                                    5000);
        EXPECT_TRUE(!add.received || (add.status && *add.status == Master(0x1011))) << add.xml;
        EXPECT_TRUE(session.WaitClosed(5000));
        EXPECT_TRUE(own.WaitClosed(5000));
        EXPECT_EQ(Listed("RT_USER").find(std::string("late_") + k.user), std::string::npos);
    }

    // A rename alone keeps the session, under the new name: a login under it
    // of an account that may not log in twice ends the old one.
    MasterClient first;
    ASSERT_TRUE(first.Connect(run.port));
    ASSERT_EQ(*first.Login("once_user", "pw").status, Master(0));
    Reply r = admin.Send(run.port, 0x2007,
                         Req("<item type=\"RT_USER\" detail=\"true\"><list>" +
                             renamed("once_user", "twice_named", "<priority>1</priority><allowrepeat>false</allowrepeat>") +
                             "</list></item>"));
    ASSERT_EQ(*r.status, Master(0)) << r.xml;
    Reply still = first.Request(0x2004, Req("<item type=\"RT_SIGNAL\"/>"), 5000);
    ASSERT_TRUE(still.status) << "the renamed account's session was ended";
    EXPECT_EQ(*still.status, Master(0)) << still.xml;
    MasterClient second;
    ASSERT_TRUE(second.Connect(run.port));
    ASSERT_EQ(*second.Login("twice_named", "pw").status, Master(0));
    EXPECT_TRUE(first.WaitClosed(5000));
}

// The master ends an account's sessions only after it has pushed why: the
// account's own message session reads the log-out with its reason before
// that session closes (or, for a login elsewhere, keeps it open), and its
// request session is closed behind the push.
TEST_F(AccessGuard, TheAccountsOwnMessageSessionHearsWhyBeforeItsSessionsEnd)
{
    ASSERT_NO_FATAL_FAILURE(Start(SeedUserSql("gone_user", "pw", true) + "\n" + SeedUserSql("pwd_user", "pw", true) +
                                  "\n" + SeedUserSql("twice_user", "pw", false) + "\n"));
    Caller &admin = callers[2];
    struct Case {
        const char *user;
        std::function<void()> change;
        const char *reason;
        bool messageSessionCloses;
    };
    std::vector<std::unique_ptr<MasterClient>> elsewhere;
    const Case cases[] = {
        {"gone_user",
         [&] {
             Reply r = admin.Send(run.port, 0x2008, Req("<item type=\"RT_USER\" oid=\"RT_USER.gone_user\"/>"));
             ASSERT_EQ(*r.status, Master(0)) << r.xml;
         },
         "1", true},
        {"pwd_user",
         [&] {
             Reply r = admin.Send(run.port, 0x2007,
                                  Req("<item type=\"RT_USER\" detail=\"true\"><list>" +
                                      UserItem("pwd_user", "<password>new-pw</password><priority>1</priority>"
                                                           "<allowrepeat>true</allowrepeat>") +
                                      "</list></item>"));
             ASSERT_EQ(*r.status, Master(0)) << r.xml;
         },
         "2", true},
        {"twice_user",
         [&] {
             elsewhere.push_back(std::make_unique<MasterClient>());
             ASSERT_TRUE(elsewhere.back()->Connect(run.port));
             ASSERT_EQ(*elsewhere.back()->Login("twice_user", "pw").status, Master(0));
         },
         "3", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.user);
        MessageClient own;
        ASSERT_TRUE(own.Connect(run.port + 1));
        ASSERT_EQ(*own.Login(k.user, "pw").status, Master(0));
        Caller c{k.user, "pw"};
        ASSERT_TRUE(c.LogIn(run.port));
        // The account's own login reached its message session: it is served.
        ASSERT_FALSE(own.ReadUntil(0x10001, 5000).empty());
        ASSERT_NO_FATAL_FAILURE(k.change());
        EXPECT_TRUE(c.client->WaitClosed(5000));
        std::optional<Reply> why;
        for (const Reply &m : own.ReadUntil(0x10002, 5000))
            if (m.code == 0x10002u && m.xml.find(k.user) != std::string::npos)
                why = m;
        ASSERT_TRUE(why) << "the reason was lost with the session";
        EXPECT_EQ(ElementText(why->xml, "reason"), std::optional<std::string>(k.reason)) << why->xml;
        EXPECT_EQ(own.WaitClosed(k.messageSessionCloses ? 5000 : 300), k.messageSessionCloses);
    }
}

// With the trace on, no request's password reaches the service's output.
TEST_F(AccessGuard, NoPasswordInTheTrace)
{
    ASSERT_NO_FATAL_FAILURE(Start({}, "<item oid=\"DEBUG\" value=\"DEBUG_CONSOLE\"/>"));
    Caller &admin = callers[2];
    // Short bodies (the trace shows bodies of up to 128 characters).
    admin.Send(run.port, 0x2007, "<r><item><password>Secret-77</password></item></r>");
    admin.Send(run.port, 0x2007, "<r><i><first>passwd</first><second>Secret-78</second></i></r>");
    admin.Send(run.port, 0x2007, "<r pwd=\"Secret-79\"/>");
    admin.Send(run.port, 0x2006, "password Secret-80");
    ASSERT_TRUE(run.service.WaitForOutput("COMMAND_ADD_RESOURCE", 5000)) << run.service.Output();
    EXPECT_EQ(run.service.Output().find("Secret-"), std::string::npos) << run.service.Output();
}

// A client reconnecting with the account it had logs its message connection
// in before its command login: the keep-alive ticks between the two leave it
// open.
TEST_F(AccessGuard, AMessageLoginBeforeTheCommandLoginIsKept)
{
    ASSERT_TRUE(run.Start("<item oid=\"KEEPALIVE_TIMER\" value=\"200\"/><item oid=\"KEEPALIVE_MASTER\" value=\"60\"/>"))
        << run.service.Output();
    MessageClient messages;
    ASSERT_TRUE(messages.Connect(run.port + 1));
    ASSERT_EQ(*messages.Login(kAdminName, kAdminPassword).status, Master(0));
    EXPECT_FALSE(messages.WaitClosed(1500));
    MasterClient command;
    ASSERT_TRUE(command.Connect(run.port));
    ASSERT_EQ(*command.Login(kAdminName, kAdminPassword).status, Master(0));
    EXPECT_FALSE(messages.WaitClosed(1000));
}

// A logged-in message connection is kept by a logged-in command session of
// its host only: a connection from there that never logged in (or logged
// out) does not keep it.
TEST_F(AccessGuard, OnlyALoggedInCommandSessionKeepsAMessageConnection)
{
    ASSERT_TRUE(run.Start("<item oid=\"KEEPALIVE_TIMER\" value=\"200\"/><item oid=\"KEEPALIVE_MASTER\" value=\"60\"/>"))
        << run.service.Output();
    MasterClient idle; // connected, never logged in
    ASSERT_TRUE(idle.Connect(run.port));
    ASSERT_EQ(*idle.Request(0x1001).status, Master(0));
    auto command = std::make_unique<MasterClient>();
    ASSERT_TRUE(command->Connect(run.port));
    ASSERT_EQ(*command->Login(kAdminName, kAdminPassword).status, Master(0));
    MessageClient messages;
    ASSERT_TRUE(messages.Connect(run.port + 1));
    ASSERT_EQ(*messages.Login(kAdminName, kAdminPassword).status, Master(0));
    EXPECT_FALSE(messages.WaitClosed(1000));
    // The logged-in command connection goes; the idle one stays open. (A
    // message login is left alone for 10 s, as a reconnecting client may
    // log in there before its command login.)
    command.reset();
    EXPECT_TRUE(messages.WaitClosed(20000));
    EXPECT_EQ(*idle.Request(0x1001).status, Master(0));
}

// Walls and devices are the site's installation: creating, changing,
// moving and deleting them takes "admin-devices" (or the administrator),
// whatever rights on walls an account holds. Modes and plans stay an
// operator's work, on the walls the account sees. Each request of the
// table by an operator with every wall, an operator with custom rights on
// his own walls only, a holder of "admin-devices" and the administrator;
// what was refused is read back from the database file unchanged.
TEST_F(AccessGuard, WallsAndDevicesAreAdministeredOnlyWithTheRight)
{
    const char *tags[] = {"op", "cw", "dev", "adm"};
    std::string sql = SeedUserSql("walls", "pw-walls", true) +
                      "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.walls';\n" +
                      SeedUserSql("devkeeper", "pw-devkeeper", true, {"admin-devices"}) + "\n";
    for (const char *t : tags)
        for (const char *g : {"gw_", "gd_"})
            sql += "INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP." + std::string(g) + t + "', '" +
                   g + t + "', 'RT_WALL', 'RT_WALL.ROOT.ID');\n";
    for (const char *w : {"w7_", "w17_", "w8_", "ws_", "w14_", "w16_", "w9_"})
        sql += "INSERT INTO USER_WALL_RES (USERID, WALLID, START_COLUMN, START_ROW, END_COLUMN, END_ROW) VALUES "
               "('RT_USER.walls', 'RT_WALL." + std::string(w) + "cw', 0, 0, 0, 0);\n";
    ASSERT_NO_FATAL_FAILURE(Start(sql));
    Caller walls{"walls", "pw-walls", nullptr}, devkeeper{"devkeeper", "pw-devkeeper", nullptr};
    ASSERT_TRUE(walls.LogIn(run.port));
    ASSERT_TRUE(devkeeper.LogIn(run.port));
    Caller *who[] = {&callers[0], &walls, &devkeeper, &callers[2]};
    Caller &admin = callers[2];

    auto list = [](const char *type, const std::string &items, const std::string &group = {}) {
        return Req(std::string("<item type=\"") + type + "\" detail=\"true\" groupid=\"" + group + "\"><list>" +
                   items + "</list></item>");
    };
    auto wall = [](const std::string &id, const std::string &name = {}) {
        return "<item type=\"RT_WALL\" oid=\"RT_WALL." + id + "\" name=\"" + (name.empty() ? id : name) +
               "\"><row>1</row><column>1</column><unitwidth>1920</unitwidth><unitheight>1080</unitheight></item>";
    };
    auto processor = [](const std::string &id, const std::string &inner = {}) {
        return "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR." + id + "\" name=\"" + id +
               "\"><model>ORV 600T</model>" + inner + "</item>";
    };
    // The stored targets, one set per caller, and a wall no custom right names.
    ASSERT_EQ(*admin.Send(run.port, 0x2006, list("RT_WALL", wall("other"))).status, Master(0));
    ASSERT_EQ(*admin.Send(run.port, 0x2006, list("RT_SIGNAL", "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s\" name=\"s\"/>"))
                   .status,
              Master(0));
    for (const char *t : tags) {
        for (const char *w : {"w7_", "w17_", "w8_", "ws_", "w14_", "w16_", "w9_"})
            ASSERT_EQ(*admin.Send(run.port, 0x2006, list("RT_WALL", wall(w + std::string(t)))).status, Master(0))
                << w << t;
        for (const char *p : {"p7_", "p8_"})
            ASSERT_EQ(*admin.Send(run.port, 0x2006, list("RT_PROCESSOR", processor(p + std::string(t)))).status,
                      Master(0))
                << p << t;
    }

    enum Expect { Refused, Allowed, Passed, NotRun };
    struct Case {
        const char *what;
        std::uint32_t code;
        std::function<std::string(const std::string &tag)> body;
        Expect expect[4]; // operator, custom walls, devkeeper, administrator
    };
    const std::vector<Case> cases = {
        {"add a wall", 0x2006, [&](const std::string &t) { return list("RT_WALL", wall("new_" + t)); },
         {Refused, Refused, Allowed, Allowed}},
        {"rename a wall", 0x2007, [&](const std::string &t) { return list("RT_WALL", wall("w7_" + t, "renamed_" + t)); },
         {Refused, Refused, Allowed, Allowed}},
        {"replace a wall", 0x2017, [&](const std::string &t) { return list("RT_WALL", wall("w17_" + t, "replaced_" + t)); },
         {Refused, Refused, Passed, Passed}},
        {"delete a wall", 0x2008, [](const std::string &t) { return Req(Ref("RT_WALL", "RT_WALL.w8_" + t)); },
         {Refused, Refused, Allowed, Allowed}},
        {"delete a wall sent as a signal", 0x2008,
         [](const std::string &t) { return Req(Ref("RT_SIGNAL", "RT_WALL.ws_" + t)); },
         {Refused, Refused, NotRun, NotRun}},
        {"delete a wall from its group", 0x2014,
         [](const std::string &t) {
             return Req("<item><resource>" + Ref("RT_WALL", "RT_WALL.w14_" + t) +
                        "</resource><groupid>RT_WALL.ROOT.ID</groupid></item>");
         },
         {Refused, Refused, Allowed, Allowed}},
        {"delete a wall with its group", 0x2016,
         [](const std::string &t) {
             return Req("<item><first type=\"RT_WALL\" oid=\"RT_WALL.w16_" + t +
                        "\"/><second>RT_WALL.ROOT.ID</second></item>");
         },
         {Refused, Refused, Allowed, Allowed}},
        {"move a wall", 0x2009,
         [](const std::string &t) {
             return Req("<item groupid=\"RT_GROUP.gw_" + t + "\"><oid_list>" + Ref("RT_WALL", "RT_WALL.w9_" + t) +
                        "</oid_list></item>");
         },
         {Refused, Refused, Allowed, Allowed}},
        {"delete a group of walls", 0x2008, [](const std::string &t) { return Req(Ref("RT_GROUP", "RT_GROUP.gd_" + t)); },
         {Refused, Refused, Allowed, Allowed}},
        {"add a processor", 0x2006, [&](const std::string &t) { return list("RT_PROCESSOR", processor("pnew_" + t)); },
         {Refused, Refused, Allowed, Allowed}},
        {"tie a signal to a processor input", 0x2007,
         [&](const std::string &t) {
             return list("RT_PROCESSOR",
                         processor("p7_" + t, "<inport><item logicno=\"1\"><headwater><item type=\"RT_SIGNAL\" "
                                              "oid=\"RT_SIGNAL.s\"/></headwater></item></inport>"));
         },
         {Refused, Refused, Allowed, Allowed}},
        {"delete a processor", 0x2008,
         [](const std::string &t) { return Req(Ref("RT_PROCESSOR", "RT_PROCESSOR.p8_" + t)); },
         {Refused, Refused, Allowed, Allowed}},
        {"add a matrix", 0x2006,
         [&](const std::string &t) {
             return list("RT_MATRIX", "<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.m_" + t + "\" name=\"m_" + t +
                                          "\"><model>TEST MATRIX</model></item>");
         },
         {Refused, Refused, Allowed, Allowed}},
        {"a processor's further parameters", 0x1021,
         [](const std::string &t) {
             return Req("<devid>RT_PROCESSOR.p7_" + t +
                        "<item><first>url</first><second>rtsp://127.0.0.1/x</second></item></devid>");
         },
         {Refused, Refused, Passed, Passed}},
        {"a processor's online systems", 0x1009,
         [](const std::string &) { return Req("ORV 600T://127.0.0.1:9"); },
         {Refused, Refused, Passed, Passed}},
        {"devices' online states, announced to every client", 0x5009,
         [](const std::string &) {
             return Req("<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\"><status>false</status></item>");
         },
         {Refused, Refused, Passed, Passed}},
        {"a mode on a wall the custom rights leave out", 0x2006,
         [&](const std::string &t) {
             return list("RT_MODE", "<item type=\"RT_MODE\" oid=\"RT_MODE.mo_" + t + "\" name=\"mo_" + t +
                                        "\"><wallid>RT_WALL.other</wallid></item>");
         },
         {Allowed, Refused, Allowed, Allowed}},
        {"a mode on the account's own wall", 0x2006,
         [&](const std::string &t) {
             return list("RT_MODE", "<item type=\"RT_MODE\" oid=\"RT_MODE.mw_" + t + "\" name=\"mw_" + t +
                                        "\"><wallid>RT_WALL.w7_" + t + "</wallid></item>");
         },
         {Allowed, Allowed, Allowed, Allowed}},
        {"a plan", 0x2006,
         [&](const std::string &t) {
             return list("RT_PLAN", "<item type=\"RT_PLAN\" oid=\"RT_PLAN.pl_" + t + "\" name=\"pl_" + t + "\"/>");
         },
         {Allowed, Allowed, Allowed, Allowed}},
        {"a user", 0x2006,
         [](const std::string &t) {
             return Req("<item type=\"RT_USER\" detail=\"true\" groupid=\"\"><list>" +
                        UserItem("u_" + t, "<password>x</password>") + "</list></item>");
         },
         {Refused, Refused, Refused, Allowed}},
    };
    for (const auto &k : cases)
        for (int i = 0; i < 4; ++i) {
            if (k.expect[i] == NotRun)
                continue;
            Reply r = who[i]->Send(run.port, k.code, k.body(tags[i]));
            ASSERT_TRUE(r.status) << k.what << " by " << tags[i];
            if (k.expect[i] == Passed)
                EXPECT_NE(*r.status, Master(0x1012)) << k.what << " by " << tags[i] << ": " << r.xml;
            else
                EXPECT_EQ(*r.status, Master(k.expect[i] == Refused ? 0x1012 : 0))
                    << k.what << " by " << tags[i] << ": " << r.xml;
        }

    // The database file: what the operators were refused is as it was,
    // what the right allowed is done.
    CppSQLite3DB db;
    db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
    auto count = [&](const std::string &query) { return db.execScalar(query.c_str()); };
    for (const std::string t : {"op", "cw"}) {
        for (const char *w : {"w8_", "ws_", "w14_", "w16_"})
            EXPECT_EQ(count("select count(*) from RT_WALL where OID = 'RT_WALL." + std::string(w) + t + "'"), 1)
                << w << t;
        EXPECT_EQ(count("select count(*) from RT_WALL where OID = 'RT_WALL.w7_" + t + "' and NAME = 'w7_" + t + "'"),
                  1)
            << t;
        EXPECT_EQ(count("select count(*) from RT_WALL where OID = 'RT_WALL.w9_" + t + "' and GROUPID = 'RT_WALL.ROOT.ID'"),
                  1)
            << t;
        EXPECT_EQ(count("select count(*) from RT_GROUP where OID = 'RT_GROUP.gd_" + t + "'"), 1) << t;
        EXPECT_EQ(count("select count(*) from RT_WALL where OID = 'RT_WALL.new_" + t + "'"), 0) << t;
        EXPECT_EQ(count("select count(*) from RT_PROCESSOR where OID = 'RT_PROCESSOR.p8_" + t + "'"), 1) << t;
        EXPECT_EQ(count("select count(*) from RT_PROCESSOR where OID = 'RT_PROCESSOR.pnew_" + t + "'"), 0) << t;
        EXPECT_EQ(count("select count(*) from RT_MATRIX where OID = 'RT_MATRIX.m_" + t + "'"), 0) << t;
    }
    EXPECT_EQ(count("select count(*) from RT_MODE where OID = 'RT_MODE.mo_cw'"), 0);
    EXPECT_EQ(count("select count(*) from RT_MODE where OID = 'RT_MODE.mw_cw'"), 1);
    for (const std::string t : {"dev", "adm"}) {
        for (const char *w : {"w8_", "w14_", "w16_"})
            EXPECT_EQ(count("select count(*) from RT_WALL where OID = 'RT_WALL." + std::string(w) + t + "'"), 0)
                << w << t;
        EXPECT_EQ(count("select count(*) from RT_WALL where OID = 'RT_WALL.w7_" + t + "' and NAME = 'renamed_" + t + "'"), 1)
            << t;
        EXPECT_EQ(count("select count(*) from RT_WALL where OID = 'RT_WALL.w9_" + t + "' and GROUPID = 'RT_GROUP.gw_" +
                        t + "'"),
                  1)
            << t;
        EXPECT_EQ(count("select count(*) from RT_WALL where OID = 'RT_WALL.new_" + t + "'"), 1) << t;
        EXPECT_EQ(count("select count(*) from RT_PROCESSOR where OID = 'RT_PROCESSOR.p8_" + t + "'"), 0) << t;
        EXPECT_EQ(count("select count(*) from RT_MATRIX where OID = 'RT_MATRIX.m_" + t + "'"), 1) << t;
    }
}
