// End-to-end tests of the resource handlers against the real QSV_Service
// and its resource database: enumeration by group, page and type, the
// changes (each broadcast once to a second logged-in client and written to
// the user-operation log), and user changes refused to a non-administrator.
#include "master_client.h"
#include "request_docs.h"
#include "test_support.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <devtest/LoopbackServer.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

using namespace qsvtest;

namespace {

using handlertest::Req;

const char *kLoggedActions = "<item oid=\"UserLog\"><action><item>COMMAND_ADD_RESOURCE</item>"
                             "<item>COMMAND_MODIFY_RESOURCE</item><item>COMMAND_DELETE_RESOURCE</item>"
                             "<item>COMMAND_MOVE_RESOURCE</item><item>COMMAND_DELETE_RESOURCE_BY_GROUP</item>"
                             "<item>COMMAND_COPY_RESOURCE_TO_GROUP</item></action></item>";

class ResourceHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.seedSql = SeedUserSql("operator", "pw-operator", true);
        ASSERT_TRUE(run.Start(kLoggedActions)) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        Reply in = admin.Login(kAdminName, kAdminPassword);
        ASSERT_TRUE(in.status) << in.xml;
        ASSERT_EQ(*in.status, Master(0)) << in.xml;
    }
    // The statuses of the user-log rows of one action, oldest first.
    std::vector<std::string> LoggedStatuses(const std::string &action)
    {
        std::vector<std::string> out;
        CppSQLite3DB db;
        db.open((run.dir.path() / "userlog.sql").string().c_str());
        auto q = db.execQuery(
            ("select status, detail from userLogTable where Action = '" + action + "' order by RecIndex").c_str());
        for (; !q.eof(); q.nextRow())
            out.push_back(std::string(q.getStringField(0)) + " " + q.getStringField(1));
        return out;
    }
    // SIGKILL of the master, a restart, and every signal by type (brief).
    void KillRestartAndEnumerateSignals(Reply &all)
    {
        ASSERT_TRUE(run.service.Kill(SIGKILL));
        run.service.WaitExit(10000);
        ASSERT_TRUE(run.service.Start()) << run.service.Output();
        ASSERT_TRUE(run.service.WaitForOutput("Press q or Q to exit.", 30000)) << run.service.Output();
        MasterClient again;
        ASSERT_TRUE(again.Connect(run.port));
        ASSERT_EQ(*again.Login(kAdminName, kAdminPassword).status, Master(0));
        all = again.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"false\"/>"));
        ASSERT_TRUE(all.status);
    }
    MasterRun run;
    MasterClient admin;
};

// Sends a change and checks its answer, the one message the watcher gets for
// it and the user-log row it leaves.
void ExpectChange(MasterClient &c, MessageClient &watcher, std::uint32_t code, const std::string &body,
                  std::uint32_t message, const char *what)
{
    Reply r = c.Request(code, body);
    ASSERT_TRUE(r.status) << what;
    EXPECT_EQ(*r.status, Master(0)) << what << ": " << r.xml;
    auto pushed = watcher.ReadUntil(message, 5000);
    ASSERT_FALSE(pushed.empty()) << what;
    EXPECT_EQ(pushed.back().code, message) << what << ": " << pushed.back().xml;
    // Exactly one: nothing more arrives for this change.
    auto more = watcher.ReadUntil(0, 300);
    for (const auto &m : more)
        EXPECT_NE(m.code, message) << what << " broadcast twice: " << m.xml;
}

} // namespace

TEST_F(ResourceHandlers, EnumeratesByGroupPageAndTypeWithoutDefaultEntries)
{
    // By group: the signal root, with and without its type given by the id.
    Reply root = admin.Request(0x2003, Req("<item type=\"RT_SIGNAL\" detail=\"false\"/>"));
    ASSERT_TRUE(root.status) << root.xml;
    EXPECT_EQ(*root.status, Master(0)) << root.xml;
    EXPECT_NE(root.xml.find("RT_SIGNAL.ROOT.ID"), std::string::npos) << root.xml;
    EXPECT_EQ(root.xml.find("TVK_DEFAULT"), std::string::npos) << root.xml;
    // A group below the root lists its members, default ones included.
    Reply inner = admin.Request(0x2003, Req("<item type=\"RT_SIGNAL\" groupid=\"TVK_DEFAULT.RT_SIGNAL.ROOT.ID\"/>"));
    ASSERT_TRUE(inner.status) << inner.xml;
    EXPECT_EQ(*inner.status, Master(0)) << inner.xml;
    EXPECT_NE(inner.xml.find("TVK_DEFAULT_SHUTDOWN"), std::string::npos) << inner.xml;
    // Several entries: one list each, the mode root without its default group.
    Reply mixed = admin.Request(0x2003, Req("<item type=\"RT_SIGNAL\" groupid=\"RT_GROUP.nowhere\"/>"
                                            "<item type=\"RT_MODE\"/>"));
    ASSERT_TRUE(mixed.status) << mixed.xml;
    EXPECT_EQ(*mixed.status, Master(0)) << mixed.xml;
    EXPECT_NE(mixed.xml.find("groupid=\"RT_MODE.ROOT.ID\""), std::string::npos) << mixed.xml;
    EXPECT_EQ(mixed.xml.find("TVK_DEFAULT"), std::string::npos) << mixed.xml;

    // By type: never a default entry, for any type.
    Reply all = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/><item type=\"RT_MODE\"/>"
                                          "<item type=\"RT_USER\"/>"));
    ASSERT_TRUE(all.status) << all.xml;
    EXPECT_EQ(*all.status, Master(0)) << all.xml;
    EXPECT_EQ(all.xml.find("TVK_DEFAULT"), std::string::npos) << all.xml;
    EXPECT_NE(all.xml.find("RT_USER.operator"), std::string::npos) << all.xml;
    EXPECT_EQ(all.xml.find("pbkdf2"), std::string::npos);

    // In pages: type 0 entries answer nothing, the page size bounds the rest.
    Reply page = admin.Request(0x2010, Req("<item type=\"RT_USER\" count=\"1\"/><item type=\"0\"/>"));
    ASSERT_TRUE(page.status) << page.xml;
    EXPECT_EQ(*page.status, Master(0)) << page.xml;
    EXPECT_EQ(CountOf(page.xml, "RT_USER."), 1u) << page.xml;
    // Pages go by name, after the name `begin`, or before it with `lower`
    // (clients page through a type with the last name they received).
    Reply next = admin.Request(0x2010, Req("<item type=\"RT_USER\" count=\"5\" begin=\"admin\"/>"));
    ASSERT_TRUE(next.status);
    EXPECT_EQ(next.xml.find("RT_USER.admin"), std::string::npos) << next.xml;
    EXPECT_NE(next.xml.find("RT_USER.operator"), std::string::npos) << next.xml;
    EXPECT_EQ(next.xml.find("pbkdf2"), std::string::npos);
    Reply back = admin.Request(0x2010, Req("<item type=\"RT_USER\" count=\"5\" begin=\"operator\" lower=\"true\"/>"));
    ASSERT_TRUE(back.status);
    EXPECT_NE(back.xml.find("RT_USER.admin"), std::string::npos) << back.xml;
    EXPECT_EQ(back.xml.find("RT_USER.operator"), std::string::npos) << back.xml;
}

TEST_F(ResourceHandlers, ChangesAreBroadcastOnceAndLogged)
{
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    watcher.ReadUntil(0, 300);

    ExpectChange(admin, watcher, 0x2006,
                 Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                     "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam1\" name=\"cam1\"/></list></item>"),
                 0x10101, "add a signal");
    ExpectChange(admin, watcher, 0x2006,
                 Req("<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"\"><group>"
                     "<item type=\"RT_GROUP\" oid=\"RT_GROUP.g1\" name=\"g1\"/></group></item>"),
                 0x10101, "add a group");
    ExpectChange(admin, watcher, 0x2007,
                 Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list>"
                     "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam1\" name=\"renamed\"/></list></item>"),
                 0x10102, "modify a signal");
    ExpectChange(admin, watcher, 0x2009,
                 Req("<item groupid=\"RT_GROUP.g1\"><oid_list><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam1\"/>"
                     "</oid_list></item>"),
                 0x10104, "move a signal");
    Reply inGroup = admin.Request(0x2003, Req("<item type=\"RT_SIGNAL\" groupid=\"RT_GROUP.g1\"/>"));
    ASSERT_TRUE(inGroup.status);
    EXPECT_NE(inGroup.xml.find("renamed"), std::string::npos) << inGroup.xml;
    ExpectChange(admin, watcher, 0x2008, Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam1\"/>"), 0x10103,
                 "delete a signal");
    ExpectChange(admin, watcher, 0x2008, Req("<item type=\"RT_GROUP\" oid=\"RT_GROUP.g1\"/>"), 0x10103,
                 "delete a group");
    Reply gone = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\"/>"));
    EXPECT_EQ(gone.xml.find("RT_SIGNAL.cam1"), std::string::npos) << gone.xml;

    const std::map<std::string, size_t> rows = {{"COMMAND_ADD_RESOURCE", 2},
                                                {"COMMAND_MODIFY_RESOURCE", 1},
                                                {"COMMAND_MOVE_RESOURCE", 1},
                                                {"COMMAND_DELETE_RESOURCE", 2}};
    for (const auto &[action, count] : rows) {
        auto logged = LoggedStatuses(action);
        EXPECT_EQ(logged.size(), count) << action;
        for (const auto &l : logged)
            EXPECT_EQ(l.substr(0, l.find(' ')), std::to_string(Master(0))) << action << ": " << l;
    }
}

// A wall's colour-temperature plan is kept under the wall's id: deleting the
// wall first in a delete takes the plan's rows with it; a delete that failed
// or named the wall later leaves them.
TEST_F(ResourceHandlers, DeletingWallsDeletesTheirColourPlans)
{
    auto planRows = [&](const std::string &wall) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        auto q = db.execQuery(("select count(*) from RT_SENDBOXCOLORTEMPRATURE where OID = '" + wall + "'").c_str());
        return q.eof() ? -1 : q.getIntField(0);
    };
    for (const std::string wall : {"RT_WALL.led1", "RT_WALL.led2"}) {
        Reply add = admin.Request(0x2006, Req("<item type=\"RT_WALL\" detail=\"true\" groupid=\"\"><list>"
                                              "<item type=\"RT_WALL\" oid=\"" + wall + "\" name=\"" + wall +
                                              "\"/></list></item>"));
        ASSERT_TRUE(add.status) << add.xml;
        ASSERT_EQ(*add.status, Master(0)) << add.xml;
        for (const char *box : {"box1", "box2"}) {
            Reply plan = admin.Request(
                0x6109, handlertest::ReqDoc("<record oid=\"" + wall + "\" type=\"RT_SENDBOXCOLORTEMPRATURE\"><oid>" +
                                            box + "</oid><color_r>11</color_r><color_g>22</color_g>"
                                                  "<color_b>33</color_b></record>"));
            ASSERT_TRUE(plan.status) << plan.xml;
            ASSERT_EQ(*plan.status, Master(0)) << plan.xml;
        }
        ASSERT_EQ(planRows(wall), 2) << wall;
    }

    // A delete that fails (no table holds type 0) cleans nothing up.
    Reply failed = admin.Request(0x2008, Req("<item type=\"0\" oid=\"RT_WALL.led1\"/>"));
    ASSERT_TRUE(failed.status) << failed.xml;
    ASSERT_NE(*failed.status, Master(0)) << failed.xml;
    EXPECT_EQ(planRows("RT_WALL.led1"), 2);

    // Both walls in one delete: both plans go.
    Reply del = admin.Request(0x2008, Req("<item type=\"RT_WALL\" oid=\"RT_WALL.led1\"/>"
                                          "<item type=\"RT_WALL\" oid=\"RT_WALL.led2\"/>"));
    ASSERT_TRUE(del.status) << del.xml;
    ASSERT_EQ(*del.status, Master(0)) << del.xml;
    EXPECT_EQ(planRows("RT_WALL.led1"), 0);
    EXPECT_EQ(planRows("RT_WALL.led2"), 0);
    Reply read = admin.Request(0x6108, handlertest::ReqDoc("<record oid=\"RT_WALL.led1\"/>"));
    ASSERT_TRUE(read.status) << read.xml;
    EXPECT_EQ(read.xml.find("box1"), std::string::npos) << read.xml;
}

TEST_F(ResourceHandlers, NonAdministratorIsRefusedUserChanges)
{
    MasterClient op;
    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    struct Case {
        const char *what;
        std::uint32_t code;
        std::string body;
    } cases[] = {
        {"add a user", 0x2006,
         Req("<item type=\"RT_USER\" detail=\"false\"><list><item type=\"RT_USER\" oid=\"RT_USER.intruder\" "
             "name=\"intruder\"/></list></item>")},
        {"modify the administrator", 0x2007,
         Req("<item type=\"RT_USER\" detail=\"false\"><list><item type=\"RT_USER\" oid=\"RT_USER.admin\" "
             "name=\"admin2\"/></list></item>")},
        {"delete the administrator", 0x2008, Req("<item type=\"RT_USER\" oid=\"RT_USER.admin\"/>")},
    };
    for (const auto &k : cases) {
        Reply r = op.Request(k.code, k.body);
        ASSERT_TRUE(r.status) << k.what;
        EXPECT_EQ(*r.status, Master(0x1012)) << k.what << ": " << r.xml;
    }
    Reply users = admin.Request(0x2004, Req("<item type=\"RT_USER\"/>"));
    EXPECT_EQ(users.xml.find("intruder"), std::string::npos) << users.xml;
    EXPECT_NE(users.xml.find("\"admin\""), std::string::npos) << users.xml;
    // The operator may still change what is not a user.
    Reply sig =
        op.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                               "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.opcam\" name=\"opcam\"/></list></item>"));
    ASSERT_TRUE(sig.status);
    EXPECT_EQ(*sig.status, Master(0)) << sig.xml;
}

TEST_F(ResourceHandlers, DeletingAUserClosesItsSessionAndGroupDeletesAreBroadcast)
{
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    watcher.ReadUntil(0, 300);

    MasterClient op;
    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    Reply del = admin.Request(0x2008, Req("<item type=\"RT_USER\" oid=\"RT_USER.operator\"/>"));
    ASSERT_TRUE(del.status);
    EXPECT_EQ(*del.status, Master(0)) << del.xml;
    EXPECT_TRUE(op.WaitClosed(5000));
    auto pushed = watcher.ReadUntil(0x10002, 5000);
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back().code, 0x10002u);
    EXPECT_EQ(ElementText(pushed.back().xml, "reason"), std::optional<std::string>("1")) << pushed.back().xml;

    ExpectChange(admin, watcher, 0x2006,
                 Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list>"
                     "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam2\" name=\"cam2\"/></list></item>"),
                 0x10101, "add a signal");
    // Removed from its group given empty: the root group of its type.
    ExpectChange(admin, watcher, 0x2014,
                 Req("<item><resource><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam2\"/></resource>"
                     "<groupid></groupid></item>"),
                 0x10103, "delete from the root group");
    Reply gone = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\"/>"));
    EXPECT_EQ(gone.xml.find("RT_SIGNAL.cam2"), std::string::npos) << gone.xml;
}

// An account removed by a modify's "remove" list goes as a deleted one
// does: its open session closes, and it logs in no more.
TEST_F(ResourceHandlers, AUserRemovedByAModifyLosesItsSession)
{
    MasterClient op;
    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    ASSERT_EQ(op.Request(0x2004, Req("<item type=\"RT_SIGNAL\"/>")).status.value_or(0), Master(0));
    Reply removed = admin.Request(
        0x2007, handlertest::ReqDoc("<record/><remove><item type=\"RT_USER\" oid=\"RT_USER.operator\"/></remove>"));
    ASSERT_TRUE(removed.status);
    EXPECT_EQ(*removed.status, Master(0)) << removed.xml;
    Reply after = op.Request(0x2004, Req("<item type=\"RT_SIGNAL\"/>"), 5000);
    EXPECT_TRUE(!after.received || after.status.value_or(0) == Master(0x1011))
        << "the removed account's session was served: " << after.xml;
    EXPECT_TRUE(op.WaitClosed(5000));
    MasterClient again;
    ASSERT_TRUE(again.Connect(run.port));
    EXPECT_NE(again.Login("operator", "pw-operator").status.value_or(0), Master(0));
}

TEST_F(ResourceHandlers, MalformedBodiesAndVideoPlatformGroups)
{
    // Changes refuse a body without a record; enumerations answer nothing.
    struct Case {
        std::uint32_t code;
        std::uint64_t status;
    } cases[] = {{0x2006, Master(0x1012)}, {0x2017, Master(0x1012)}, {0x2007, Master(0x1012)}, {0x2008, Master(0x1012)},
                 {0x2014, Master(0x1012)}, {0x2016, Master(0x1012)}, {0x2009, Master(0x1012)}, {0x2003, Master(0)},
                 {0x2004, Master(0)},      {0x2010, Master(0)},      {0x2005, Master(0)}};
    for (const char *body : {"<request><record><item", "", "<request version=\"1\"/>"}) {
        for (const auto &k : cases) {
            Reply r = admin.Request(k.code, body);
            ASSERT_TRUE(r.status) << std::hex << k.code << " " << body;
            EXPECT_EQ(*r.status, k.status) << std::hex << k.code << " " << body << " " << r.xml;
        }
    }
    // A group of the HTTP video platform is answered apart from the
    // database, with the platform client's status. No platform is configured
    // here (VideoPlatform.* of the device end-to-end tests have one): the
    // client reads nothing and says so, so neither group is answered as read.
    Reply platform = admin.Request(0x2003, Req("<item type=\"RT_SIGNAL\" groupid=\"VORLA.ROOT.dept####\"/>"
                                               "<item type=\"RT_SIGNAL\" groupid=\"xVORLAxx12####\"/>"));
    ASSERT_TRUE(platform.status);
    EXPECT_EQ(*platform.status, Master(1)) << platform.xml;
    EXPECT_EQ(CountOf(platform.xml, "groupid="), 0u) << platform.xml;
    Reply v = admin.Request(0x1001);
    ASSERT_TRUE(v.status);
    EXPECT_EQ(*v.status, Master(0));
}

TEST_F(ResourceHandlers, SignalsFedToAProcessorInputArePreviewable)
{
    // An IP camera taken directly by processor input 1 and one no input
    // takes; a plain signal on matrix input 2 whose number a processor input
    // records; one on matrix input 1 that no processor input takes; one on
    // matrix inputs 3 and 4, of which its first (3) counts and a processor
    // takes only 4; one on input 2 of a second matrix.
    auto add = [&](const std::string &type, const std::string &items) {
        Reply r =
            admin.Request(0x2006, Req("<item type=\"" + type + "\" detail=\"true\"><list>" + items + "</list></item>"));
        ASSERT_TRUE(r.status) << type;
        ASSERT_EQ(*r.status, Master(0)) << type << ": " << r.xml;
    };
    auto signal = [](const std::string &name, const std::string &output) {
        return "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL." + name + "\" name=\"" + name + "\"><output>" + output +
               "</output></item>";
    };
    auto fedBy = [](int logicNo, const std::string &type, const std::string &oid, int channel) {
        return "<item logicno=\"" + std::to_string(logicNo) + "\"><headwater><item type=\"" + type + "\" oid=\"" + oid +
               "\"" + (channel ? "><channel>" + std::to_string(channel) + "</channel></item>" : std::string("/>")) +
               "</headwater></item>";
    };
    add("RT_SIGNAL", signal("ipcam", "IPVIDEO") + signal("ipfree", "IPVIDEO") + signal("wired", "DVI") +
                         signal("idle", "DVI") + signal("twice", "DVI") + signal("second", "DVI"));
    add("RT_MATRIX", "<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.m\" name=\"m\"><inport>" +
                         fedBy(1, "RT_SIGNAL", "RT_SIGNAL.idle", 0) + fedBy(2, "RT_SIGNAL", "RT_SIGNAL.wired", 0) +
                         fedBy(3, "RT_SIGNAL", "RT_SIGNAL.twice", 0) + fedBy(4, "RT_SIGNAL", "RT_SIGNAL.twice", 0) +
                         "</inport></item>");
    add("RT_MATRIX", "<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.m2\" name=\"m2\"><inport>" +
                         fedBy(1, "RT_SIGNAL", "RT_SIGNAL.nowhere", 0) + fedBy(2, "RT_SIGNAL", "RT_SIGNAL.second", 0) +
                         "</inport></item>");
    add("RT_PROCESSOR", "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\" name=\"p\"><inport>" +
                            fedBy(1, "RT_SIGNAL", "RT_SIGNAL.ipcam", 0) + fedBy(2, "RT_MATRIX", "RT_MATRIX.m", 2) +
                            fedBy(3, "RT_MATRIX", "RT_MATRIX.m", 4) + "</inport></item>");
    Reply all = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"));
    ASSERT_TRUE(all.status);
    ASSERT_EQ(*all.status, Master(0)) << all.xml;
    auto previewOf = [&](const std::string &oid) {
        size_t at = all.xml.find("oid=\"" + oid + "\"");
        if (at == std::string::npos)
            return std::optional<std::string>();
        return ElementText(all.xml.substr(at), "bPreview");
    };
    const std::pair<const char *, const char *> expected[] = {
        {"RT_SIGNAL.ipcam", "true"}, {"RT_SIGNAL.ipfree", "false"}, {"RT_SIGNAL.wired", "true"},
        {"RT_SIGNAL.idle", "false"}, {"RT_SIGNAL.twice", "false"},  {"RT_SIGNAL.second", "true"}};
    for (const auto &[oid, mark] : expected)
        EXPECT_EQ(previewOf(oid), std::optional<std::string>(mark)) << oid << " in " << all.xml;
}

// A changed signal is marked from the matrices and processors as they are at
// that moment: its mark in the pushed change follows changes of their ports.
TEST_F(ResourceHandlers, AChangedSignalsPreviewMarkFollowsMatrixAndProcessorChanges)
{
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    watcher.ReadUntil(0, 300);
    auto send = [&](std::uint32_t code, const std::string &type, const std::string &items) {
        Reply r =
            admin.Request(code, Req("<item type=\"" + type + "\" detail=\"true\"><list>" + items + "</list></item>"));
        ASSERT_TRUE(r.status) << type;
        ASSERT_EQ(*r.status, Master(0)) << type << ": " << r.xml;
        watcher.ReadUntil(code == 0x2006 ? 0x10101 : 0x10102, 5000);
    };
    auto signal = [](const std::string &name, const std::string &output) {
        return "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL." + name + "\" name=\"" + name + "\"><output>" + output +
               "</output></item>";
    };
    // The mark the pushed change of a signal carries.
    auto markAfterChange = [&](const std::string &name, const std::string &output) -> std::string {
        Reply r = admin.Request(0x2007, Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list>" + signal(name, output) +
                                            "</list></item>"));
        if (!r.status || *r.status != Master(0))
            return "change refused: " + r.xml;
        auto pushed = watcher.ReadUntil(0x10102, 5000);
        if (pushed.empty() || pushed.back().code != 0x10102)
            return "no message";
        return ElementText(pushed.back().xml, "bPreview").value_or("no mark in " + pushed.back().xml);
    };
    auto processor = [](const std::string &ports) {
        return "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\" name=\"p\"><inport>" + ports + "</inport></item>";
    };
    const std::string cameraPort =
        "<item logicno=\"1\"><headwater><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.ipcam\"/></headwater></item>";
    auto matrixPort = [](int logicNo, int channel) {
        return "<item logicno=\"" + std::to_string(logicNo) +
               "\"><headwater><item type=\"RT_MATRIX\" oid=\"RT_MATRIX.m\"><channel>" + std::to_string(channel) +
               "</channel></item></headwater></item>";
    };

    send(0x2006, "RT_SIGNAL", signal("ipcam", "IPVIDEO") + signal("wired", "DVI"));
    EXPECT_EQ(markAfterChange("wired", "DVI"), "false");
    EXPECT_EQ(markAfterChange("ipcam", "IPVIDEO"), "false");

    send(0x2006, "RT_MATRIX",
         "<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.m\" name=\"m\"><inport>"
         "<item logicno=\"1\"><headwater><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.other\"/></headwater></item>"
         "<item logicno=\"2\"><headwater><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.wired\"/></headwater></item>"
         "</inport></item>");
    EXPECT_EQ(markAfterChange("wired", "DVI"), "false") << "no processor takes matrix input 2 yet";
    send(0x2006, "RT_PROCESSOR", processor(cameraPort + matrixPort(2, 2)));
    EXPECT_EQ(markAfterChange("wired", "DVI"), "true");
    EXPECT_EQ(markAfterChange("ipcam", "IPVIDEO"), "true");

    // The processor takes matrix input 1 instead of 2 and no camera.
    send(0x2007, "RT_PROCESSOR", processor(matrixPort(1, 1)));
    EXPECT_EQ(markAfterChange("wired", "DVI"), "false");
    EXPECT_EQ(markAfterChange("ipcam", "IPVIDEO"), "false");
    // The matrix moves the signal to its input 1.
    send(0x2007, "RT_MATRIX",
         "<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.m\" name=\"m\"><inport>"
         "<item logicno=\"1\"><headwater><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.wired\"/></headwater></item>"
         "</inport></item>");
    EXPECT_EQ(markAfterChange("wired", "DVI"), "true");
    // A signal that becomes an IP camera is marked by the cameras processors take.
    EXPECT_EQ(markAfterChange("wired", "IPVIDEO"), "false");
}

// A list marks its signals by the matrices and processors as the last
// change left them: each change below (a processor's inputs, a matrix's
// wiring, a delete of either) shows in the next list, and two lists with no
// change between them agree.
TEST_F(ResourceHandlers, AListMarksPreviewByTheWiringTheLastChangeLeft)
{
    auto items = [](const std::string &type, const std::string &item) {
        return Req("<item type=\"" + type + "\" detail=\"true\"><list>" + item + "</list></item>");
    };
    auto signal = [](const std::string &name, const std::string &output) {
        return "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL." + name + "\" name=\"" + name + "\"><output>" + output +
               "</output></item>";
    };
    auto matrix = [](const std::string &ports) {
        return "<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.m\" name=\"m\"><inport>" + ports + "</inport></item>";
    };
    auto processor = [](const std::string &ports) {
        return "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\" name=\"p\"><inport>" + ports + "</inport></item>";
    };
    auto signalPort = [](int logicNo, const std::string &oid) {
        return "<item logicno=\"" + std::to_string(logicNo) + "\"><headwater><item type=\"RT_SIGNAL\" oid=\"" + oid +
               "\"/></headwater></item>";
    };
    auto matrixPort = [](int logicNo, int channel) {
        return "<item logicno=\"" + std::to_string(logicNo) +
               "\"><headwater><item type=\"RT_MATRIX\" oid=\"RT_MATRIX.m\"><channel>" + std::to_string(channel) +
               "</channel></item></headwater></item>";
    };
    // The marks of the two signals in a list of every signal.
    auto marks = [&]() -> std::string {
        Reply all = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"));
        if (!all.status || *all.status != Master(0))
            return "list refused: " + all.xml;
        std::string out;
        for (const char *oid : {"RT_SIGNAL.wired", "RT_SIGNAL.ipcam"}) {
            size_t at = all.xml.find("oid=\"" + std::string(oid) + "\"");
            out += at == std::string::npos ? "missing"
                                           : ElementText(all.xml.substr(at), "bPreview").value_or("unmarked");
            out += " ";
        }
        return out;
    };
    auto send = [&](std::uint32_t code, const std::string &body) {
        Reply r = admin.Request(code, body);
        return r.status && *r.status == Master(0) ? std::string() : "refused: " + r.xml;
    };
    ASSERT_EQ(send(0x2006, items("RT_SIGNAL", signal("wired", "DVI") + signal("ipcam", "IPVIDEO"))), "");
    ASSERT_EQ(send(0x2006, items("RT_MATRIX", matrix(signalPort(1, "RT_SIGNAL.other") +
                                                     signalPort(2, "RT_SIGNAL.wired")))),
              "");
    ASSERT_EQ(send(0x2006, items("RT_PROCESSOR", processor(signalPort(1, "RT_SIGNAL.ipcam") + matrixPort(2, 2)))),
              "");
    ASSERT_EQ(marks(), "true true ");
    ASSERT_EQ(marks(), "true true ") << "no change between two lists";
    struct Step {
        const char *what;
        std::uint32_t code;
        std::string body;
        const char *marks; // wired, then the camera
    };
    const Step steps[] = {
        {"a processor takes matrix input 1, no camera", 0x2007, items("RT_PROCESSOR", processor(matrixPort(1, 1))),
         "false false "},
        {"the matrix moves the signal to its input 1", 0x2007,
         items("RT_MATRIX", matrix(signalPort(1, "RT_SIGNAL.wired"))), "true false "},
        {"the processor takes the camera instead", 0x2007,
         items("RT_PROCESSOR", processor(signalPort(1, "RT_SIGNAL.ipcam"))), "false true "},
        {"the processor takes both", 0x2007,
         items("RT_PROCESSOR", processor(signalPort(1, "RT_SIGNAL.ipcam") + matrixPort(2, 1))), "true true "},
        {"the matrix deleted", 0x2008, Req("<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.m\"/>"), "false true "},
        {"the processor deleted", 0x2008, Req("<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\"/>"),
         "false false "},
        {"a matrix added that takes the signal", 0x2006, items("RT_MATRIX", matrix(signalPort(1, "RT_SIGNAL.wired"))),
         "false false "},
        {"a processor added that takes its input", 0x2006, items("RT_PROCESSOR", processor(matrixPort(1, 1))),
         "true false "},
    };
    for (const Step &step : steps) {
        ASSERT_EQ(send(step.code, step.body), "") << step.what;
        EXPECT_EQ(marks(), step.marks) << step.what;
    }
}

// A camera's password is stored encrypted and sent back only to accounts
// holding "device-secrets": other answers (the administrator's too) and
// every pushed message carry the mask, and the database file holds no clear
// text.
TEST_F(ResourceHandlers, DevicePasswordsAreMaskedAndNotStoredInClear)
{
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    watcher.ReadUntil(0, 300);

    const std::string extra = "<extra><item><first>passwd</first><second>cam-secret-9</second></item>"
                              "<item><first>username</first><second>viewer</second></item></extra>";
    Reply add = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                          "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam9\" name=\"cam9\">" +
                                          extra + "</item></list></item>"));
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;
    auto pushed = watcher.ReadUntil(0x10101, 5000);
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back().xml.find("cam-secret-9"), std::string::npos) << pushed.back().xml;

    // An operator's enumeration carries the mask, and so does the
    // administrator's: being the administrator is not holding
    // "device-secrets".
    MasterClient op;
    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    Reply all = op.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"));
    ASSERT_TRUE(all.status);
    EXPECT_NE(all.xml.find("RT_SIGNAL.cam9"), std::string::npos) << all.xml;
    EXPECT_EQ(all.xml.find("cam-secret-9"), std::string::npos) << all.xml;
    EXPECT_NE(all.xml.find("******"), std::string::npos) << all.xml;
    Reply admins = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"));
    EXPECT_NE(admins.xml.find("RT_SIGNAL.cam9"), std::string::npos) << admins.xml;
    EXPECT_EQ(admins.xml.find("cam-secret-9"), std::string::npos) << admins.xml;
    EXPECT_NE(admins.xml.find("******"), std::string::npos) << admins.xml;

    // A change that sends the mask back keeps the password (the stored text
    // stays encrypted, never the mask itself).
    Reply mod = admin.Request(0x2007, Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list>"
                                          "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam9\" name=\"cam9b\">"
                                          "<extra><item><first>passwd</first><second>******</second></item></extra>"
                                          "</item></list></item>"));
    ASSERT_TRUE(mod.status);
    EXPECT_EQ(*mod.status, Master(0)) << mod.xml;

    CppSQLite3DB db;
    db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
    auto q = db.execQuery("select EXTRA from RT_SIGNAL where OID = 'RT_SIGNAL.cam9'");
    ASSERT_FALSE(q.eof());
    const std::string stored = q.getStringField(0);
    EXPECT_EQ(stored.find("cam-secret-9"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("******"), std::string::npos) << stored;
    EXPECT_NE(stored.find("enc1:"), std::string::npos) << stored;
}

namespace {

// Every file under the folder, as bytes, that holds the text in UTF-8 or
// UTF-16LE; empty when none does.
std::vector<std::string> FilesHolding(const std::filesystem::path &folder, const std::string &text)
{
    std::string wide;
    for (char c : text) {
        wide += c;
        wide += '\0';
    }
    std::vector<std::string> found;
    for (const auto &e : std::filesystem::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file())
            continue;
        // Read whole, not a character at a time: the folder holds the
        // runtime's executables and libraries, and a test polls it.
        const std::string bytes = qsvtest::ReadFile(e.path());
        if (bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos)
            found.push_back(e.path().string());
    }
    return found;
}

// Accounts of the device-secret tests: "operator" limited to the signal
// RT_SIGNAL.a ("signal" option 1), "svc" holding "device-secrets" (as the
// accounts the services log in with do), "devkeeper" holding
// "admin-devices" but not "device-secrets".
class DeviceSecrets : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.seedSql = SeedUserSql("operator", "pw-operator", true) +
                      "\nUPDATE RT_USER SET SIGNALOPTION = 1 WHERE OID = 'RT_USER.operator';\n"
                      "INSERT INTO USER_OPERABLE_RES (USERID, RESOURCEID, RESOURCETYPE) VALUES "
                      "('RT_USER.operator', 'RT_SIGNAL.a', 'RT_SIGNAL');\n" +
                      SeedUserSql("svc", "pw-svc", true, {"device-secrets"}) + "\n" +
                      SeedUserSql("devkeeper", "pw-devkeeper", true, {"admin-devices"});
        // The Q Series driver, which logs in where a processor's control
        // string says.
        run.prepared = [this] {
            std::ofstream(run.dir.path() / "processor.xml")
                << "<?xml version=\"1.0\" encoding=\"utf-8\"?><processorConfig><item>QSV_Q5Processor.dll</item>"
                   "</processorConfig>";
        };
        ASSERT_TRUE(run.Start(kLoggedActions)) << run.service.Output();
        for (auto &[client, name, password] :
             {std::tuple<MasterClient &, const char *, const char *>{admin, kAdminName, kAdminPassword},
              {op, "operator", "pw-operator"},
              {svc, "svc", "pw-svc"},
              {dev, "devkeeper", "pw-devkeeper"}}) {
            ASSERT_TRUE(client.Connect(run.port));
            Reply in = client.Login(name, password);
            ASSERT_TRUE(in.status) << in.xml;
            ASSERT_EQ(*in.status, Master(0)) << name << ": " << in.xml;
        }
    }
    // One column of one row, as the database file holds it.
    std::string StoredColumn(const std::string &column, const std::string &table, const std::string &oid)
    {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        auto q = db.execQuery(("select " + column + " from " + table + " where OID = '" + oid + "'").c_str());
        return q.eof() ? std::string() : std::string(q.getStringField(0));
    }
    MasterRun run;
    MasterClient admin, op, svc, dev;
};

// A listener on 127.0.0.1 that keeps whatever its connections send (a
// device address a test hands the master, to see what is presented there).
class Trap {
public:
    Trap()
        : m_server([this](devtest::LoopbackServer::Socket &socket) {
              char buffer[4096];
              for (;;) {
                  boost::system::error_code ec;
                  const size_t n = socket.read_some(boost::asio::buffer(buffer), ec);
                  if (ec || n == 0)
                      return;
                  std::lock_guard l(m_lock);
                  m_received.append(buffer, n);
              }
          })
    {}
    bool Start() { return m_server.Start(); }
    std::string Port() const { return std::to_string(m_server.Port()); }
    std::string Received()
    {
        std::lock_guard l(m_lock);
        return m_received;
    }

private:
    std::mutex m_lock;
    std::string m_received;
    devtest::LoopbackServer m_server;
};

std::string Camera(const std::string &id, const std::string &url)
{
    return "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL." + id + "\" name=\"" + id +
           "\"><extra><item><first>url</first><second>" + url + "</second></item></extra></item>";
}

} // namespace

// A processor's connection string holding a password: the database file, the
// user log, the service's output and every other file of its folder never
// hold it, nor does an operator's enumeration or the pushed add message; an
// account with "device-secrets" reads it back; a change that sends the mask
// back keeps it.
TEST_F(DeviceSecrets, AConnectionStringPasswordLeavesOnlyToDeviceSecretHolders)
{
    const std::string secret = "proc-Secret-51";
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login("svc", "pw-svc").status, Master(0));
    watcher.ReadUntil(0, 300);
    const std::string ctrl = "ORV 620T://127.0.0.1:8000/SysId=1&amp;Username=wallctl&amp;Password=" + secret;
    Reply add = admin.Request(0x2006, Req("<item type=\"RT_PROCESSOR\" detail=\"true\" groupid=\"\"><list>"
                                          "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\" name=\"p\">"
                                          "<model>ORV 620T</model><ctrlstring>" +
                                          ctrl + "</ctrlstring></item></list></item>"));
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;
    auto pushed = watcher.ReadUntil(0x10101, 5000);
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back().xml.find(secret), std::string::npos) << pushed.back().xml;
    EXPECT_NE(pushed.back().xml.find("Password=******"), std::string::npos) << pushed.back().xml;

    const std::string enumerate = Req("<item type=\"RT_PROCESSOR\" detail=\"true\"/>");
    Reply masked = op.Request(0x2004, enumerate);
    ASSERT_TRUE(masked.status);
    EXPECT_NE(masked.xml.find("RT_PROCESSOR.p"), std::string::npos) << masked.xml;
    EXPECT_EQ(masked.xml.find(secret), std::string::npos) << masked.xml;
    EXPECT_EQ(masked.xml.find("wallctl"), std::string::npos) << masked.xml;
    Reply detail = op.Request(0x2005, Req("<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\"/>"));
    EXPECT_EQ(detail.xml.find(secret), std::string::npos) << detail.xml;
    Reply clear = svc.Request(0x2004, enumerate);
    EXPECT_NE(clear.xml.find("Password=" + secret), std::string::npos) << clear.xml;

    // The mask sent back (with the stored address: another one takes the
    // credentials typed anew) keeps the stored credentials.
    Reply mod = admin.Request(0x2007, Req("<item type=\"RT_PROCESSOR\" detail=\"true\"><list>"
                                          "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\" name=\"p2\">"
                                          "<model>ORV 620T</model><ctrlstring>ORV 620T://127.0.0.1:8000/SysId=1&amp;"
                                          "Username=******&amp;Password=******</ctrlstring></item></list></item>"));
    ASSERT_TRUE(mod.status);
    EXPECT_EQ(*mod.status, Master(0)) << mod.xml;
    Reply after = svc.Request(0x2004, enumerate);
    EXPECT_NE(after.xml.find("name=\"p2\""), std::string::npos) << after.xml;
    EXPECT_NE(after.xml.find("127.0.0.1:8000/SysId=1&amp;Username=wallctl&amp;Password=" + secret), std::string::npos)
        << after.xml;

    // Nothing of the master's folder holds the password: the database, its
    // journal, the user log, the service log, snapshot.xml.
    EXPECT_EQ(FilesHolding(run.dir.path(), secret), std::vector<std::string>{});
    EXPECT_EQ(run.service.Output().find(secret), std::string::npos);
}

// The attack of a device administrator without "device-secrets": he reads a
// processor's control string masked, changes only its port to a listener of
// his own and sends it back. The master refuses it (the credential would go
// to the new address), stores nothing, and presents no login there; the
// same change with the credentials typed anew is stored and used. The
// control string gives its settings right after the port, and is stored
// encrypted and answered masked all the same.
TEST_F(DeviceSecrets, AMaskedControlStringSentWithAnotherPortIsRefused)
{
    Trap home, trap;
    ASSERT_TRUE(home.Start());
    ASSERT_TRUE(trap.Start());
    const std::string secret = "q5-Stored-61";
    auto change = [](const std::string &ctrl) {
        return Req("<item type=\"RT_PROCESSOR\" detail=\"true\" groupid=\"\"><list>"
                   "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.q\" name=\"q\"><model>Q Series</model><ctrlstring>" +
                   ctrl + "</ctrlstring></item></list></item>");
    };
    Reply add = admin.Request(
        0x2006, change("Q Series://127.0.0.1:" + home.Port() + "&amp;Username=wallctl&amp;Password=" + secret));
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;
    const std::string stored = StoredColumn("CTRLSTRING", "RT_PROCESSOR", "RT_PROCESSOR.q");
    EXPECT_EQ(stored.find(secret), std::string::npos) << stored;
    EXPECT_NE(stored.find("enc1:"), std::string::npos) << stored;

    const std::string detailOfQ = Req("<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.q\"/>");
    Reply read = dev.Request(0x2005, detailOfQ);
    ASSERT_TRUE(read.status);
    ASSERT_EQ(*read.status, Master(0)) << read.xml;
    const std::string masked = "127.0.0.1:" + home.Port() + "&amp;Username=******&amp;Password=******";
    EXPECT_NE(read.xml.find(masked), std::string::npos) << read.xml;
    EXPECT_EQ(read.xml.find(secret), std::string::npos) << read.xml;
    EXPECT_EQ(read.xml.find("wallctl"), std::string::npos) << read.xml;

    // Only the port changed: refused, with the reason; nothing stored.
    Reply moved =
        dev.Request(0x2007, change("Q Series://127.0.0.1:" + trap.Port() + "&amp;Username=******&amp;Password=******"));
    ASSERT_TRUE(moved.status);
    EXPECT_EQ(*moved.status, Master(0x1012)) << moved.xml;
    EXPECT_NE(moved.xml.find("type the credential anew"), std::string::npos) << moved.xml;
    EXPECT_EQ(StoredColumn("CTRLSTRING", "RT_PROCESSOR", "RT_PROCESSOR.q"), stored);
    Reply kept = svc.Request(0x2005, detailOfQ);
    EXPECT_NE(kept.xml.find("127.0.0.1:" + home.Port() + "&amp;Username=wallctl&amp;Password=" + secret),
              std::string::npos)
        << kept.xml;

    // The mask sent back with the stored address keeps the credentials.
    Reply same = dev.Request(0x2007, change("Q Series://" + masked));
    ASSERT_TRUE(same.status);
    EXPECT_EQ(*same.status, Master(0)) << same.xml;
    kept = svc.Request(0x2005, detailOfQ);
    EXPECT_NE(kept.xml.find("127.0.0.1:" + home.Port() + "&amp;Username=wallctl&amp;Password=" + secret),
              std::string::npos)
        << kept.xml;

    // Typed anew, the new address is stored with what was typed, and the
    // master logs in there with it: never with the stored password.
    Reply typed = dev.Request(
        0x2007, change("Q Series://127.0.0.1:" + trap.Port() + "&amp;Username=wallctl2&amp;Password=typed-62"));
    ASSERT_TRUE(typed.status);
    EXPECT_EQ(*typed.status, Master(0)) << typed.xml;
    Reply now = svc.Request(0x2005, detailOfQ);
    EXPECT_NE(now.xml.find("127.0.0.1:" + trap.Port() + "&amp;Username=wallctl2&amp;Password=typed-62"),
              std::string::npos)
        << now.xml;
    EXPECT_TRUE(WaitUntil([&] { return trap.Received().find("typed-62") != std::string::npos; }, 30000))
        << "no login at the new address: " << trap.Received();
    EXPECT_EQ(trap.Received().find(secret), std::string::npos) << trap.Received();
    EXPECT_EQ(trap.Received().find("wallctl\""), std::string::npos) << trap.Received();
}

// The same with a camera: its stream address (processors pull the stream
// with the credentials in it) and its password beside its host and port.
// An operator who sees the camera but holds no "admin-devices" may rename it
// with the masked values sent back, and may not change where the stream
// comes from or how it is opened, typed anew or not; a device administrator
// may, but only with the credentials typed anew.
TEST_F(DeviceSecrets, AMaskedCameraCredentialSentWithAnotherAddressIsRefused)
{
    Trap trap;
    ASSERT_TRUE(trap.Start());
    auto camera = [](const std::string &name, const std::string &url, const std::string &host,
                     const std::string &password) {
        return Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                   "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a\" name=\"" +
                   name +
                   "\"><output>IPVIDEO</output><extra>"
                   "<item><first>url</first><second>" +
                   url + "</second></item><item><first>HostIp</first><second>" + host +
                   "</second></item><item><first>Port</first><second>554</second></item>"
                   "<item><first>username</first><second>viewer</second></item>"
                   "<item><first>passwd</first><second>" +
                   password + "</second></item></extra></item></list></item>");
    };
    const std::string url = "rtsp://viewer:url-Stored-8@10.9.9.1:554/ch1";
    Reply add = admin.Request(0x2006, camera("a", url, "10.9.9.1", "cam-Stored-9"));
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;
    const std::string stored = StoredColumn("EXTRA", "RT_SIGNAL", "RT_SIGNAL.a");
    const std::string detailOfA = Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a\"/>");
    const std::string maskedUrl = "rtsp://******@10.9.9.1:554/ch1";
    Reply read = op.Request(0x2005, detailOfA);
    ASSERT_TRUE(read.status);
    ASSERT_EQ(*read.status, Master(0)) << read.xml;
    EXPECT_NE(read.xml.find(maskedUrl), std::string::npos) << read.xml;

    const std::string trapUrl = "rtsp://******@127.0.0.1:" + trap.Port() + "/ch1";
    struct Case {
        const char *what;
        MasterClient *by;
        std::string body;
        const char *reason;
    } const refused[] = {
        {"the operator: the URL to another host", &op, camera("a", trapUrl, "10.9.9.1", "******"),
         "not allowed to change a camera"},
        {"the operator: everything typed anew", &op,
         camera("a", "rtsp://viewer:typed@127.0.0.1:" + trap.Port() + "/ch1", "127.0.0.1", "typed-op"),
         "not allowed to change a camera"},
        {"the operator: the password typed anew", &op, camera("a", maskedUrl, "10.9.9.1", "typed-op"),
         "not allowed to change a camera"},
        {"the operator: the host beside the password", &op, camera("a", maskedUrl, "127.0.0.1", "******"),
         "not allowed to change a camera"},
        {"the device administrator: the URL to another host", &dev, camera("a", trapUrl, "10.9.9.1", "******"),
         "type the credential anew"},
        {"the device administrator: the host beside the password", &dev, camera("a", maskedUrl, "127.0.0.1", "******"),
         "type the credential anew"},
    };
    for (const Case &c : refused) {
        Reply r = c.by->Request(0x2007, c.body);
        ASSERT_TRUE(r.status) << c.what;
        EXPECT_EQ(*r.status, Master(0x1012)) << c.what << ": " << r.xml;
        EXPECT_NE(r.xml.find(c.reason), std::string::npos) << c.what << ": " << r.xml;
        EXPECT_EQ(StoredColumn("EXTRA", "RT_SIGNAL", "RT_SIGNAL.a"), stored) << c.what;
    }
    Reply clear = svc.Request(0x2005, detailOfA);
    EXPECT_NE(clear.xml.find(url), std::string::npos) << clear.xml;
    EXPECT_NE(clear.xml.find("cam-Stored-9"), std::string::npos) << clear.xml;

    // The masked values sent back with a new name keep the stored ones.
    Reply rename = op.Request(0x2007, camera("a renamed", maskedUrl, "10.9.9.1", "******"));
    ASSERT_TRUE(rename.status);
    EXPECT_EQ(*rename.status, Master(0)) << rename.xml;
    clear = svc.Request(0x2005, detailOfA);
    EXPECT_NE(clear.xml.find("a renamed"), std::string::npos) << clear.xml;
    EXPECT_NE(clear.xml.find(url), std::string::npos) << clear.xml;
    EXPECT_NE(clear.xml.find("cam-Stored-9"), std::string::npos) << clear.xml;

    // The device administrator types them anew: stored as typed.
    const std::string typedUrl = "rtsp://viewer:typed-10@127.0.0.1:" + trap.Port() + "/ch1";
    Reply typed = dev.Request(0x2007, camera("a renamed", typedUrl, "127.0.0.1", "typed-11"));
    ASSERT_TRUE(typed.status);
    EXPECT_EQ(*typed.status, Master(0)) << typed.xml;
    clear = svc.Request(0x2005, detailOfA);
    EXPECT_NE(clear.xml.find(typedUrl), std::string::npos) << clear.xml;
    EXPECT_NE(clear.xml.find("typed-11"), std::string::npos) << clear.xml;
    EXPECT_EQ(clear.xml.find("Stored"), std::string::npos) << clear.xml;
    EXPECT_EQ(trap.Received().find("Stored"), std::string::npos) << trap.Received();
}

// The inter-system link's password goes only with the user name and the
// address it was stored with: a device administrator who sends the entry
// back with the mask and another user name (or host) is refused and the
// stored login stays; the mask with nothing else changed keeps it; the
// password typed anew stores the new login.
TEST_F(DeviceSecrets, AnInterSystemLinksMaskedPasswordStaysWithItsUserNameAndAddress)
{
    auto entry = [](const std::string &name, const std::string &host, const std::string &user,
                    const std::string &password) {
        return Req("<item type=\"RT_3RDRESOURCESERVER\" detail=\"true\" groupid=\"\"><list>"
                   "<item type=\"RT_3RDRESOURCESERVER\" oid=\"INTERTVK.link\" name=\"" + name +
                   "\"><model>QSV_InterPlexa</model><extra><item><first>HostIp</first><second>" + host +
                   "</second></item><item><first>Port</first><second>8989</second></item>"
                   "<item><first>Username</first><second>" + user + "</second></item>"
                   "<item><first>Password</first><second>" + password + "</second></item></extra></item></list></item>");
    };
    Reply add = admin.Request(0x2006, entry("link", "10.9.9.2", "linker", "link-Stored-7"));
    ASSERT_EQ(add.status.value_or(0), Master(0)) << add.xml;
    const std::string detail = Req("<item type=\"RT_3RDRESOURCESERVER\" oid=\"INTERTVK.link\"/>");
    auto stored = [&] { return svc.Request(0x2005, detail).xml; };
    ASSERT_NE(stored().find("link-Stored-7"), std::string::npos) << stored();
    const struct {
        const char *what;
        std::string body;
    } refused[] = {
        {"another user name", entry("link", "10.9.9.2", "admin", "******")},
        {"the user name in other letters", entry("link", "10.9.9.2", "LINKER", "******")},
        {"another host", entry("link", "127.0.0.1", "linker", "******")},
    };
    for (const auto &c : refused) {
        Reply r = dev.Request(0x2007, c.body);
        EXPECT_EQ(r.status.value_or(0), Master(0x1012)) << c.what << ": " << r.xml;
        EXPECT_NE(r.xml.find("type the credential anew"), std::string::npos) << c.what << ": " << r.xml;
        const std::string now = stored();
        EXPECT_NE(now.find("<second>linker</second>"), std::string::npos) << c.what << ": " << now;
        EXPECT_NE(now.find("link-Stored-7"), std::string::npos) << c.what << ": " << now;
    }
    Reply rename = dev.Request(0x2007, entry("link renamed", "10.9.9.2", "linker", "******"));
    EXPECT_EQ(rename.status.value_or(0), Master(0)) << rename.xml;
    EXPECT_NE(stored().find("link-Stored-7"), std::string::npos) << stored();
    Reply typed = dev.Request(0x2007, entry("link renamed", "10.9.9.2", "admin", "typed-Anew-8"));
    EXPECT_EQ(typed.status.value_or(0), Master(0)) << typed.xml;
    const std::string now = stored();
    EXPECT_NE(now.find("<second>admin</second>"), std::string::npos) << now;
    EXPECT_NE(now.find("typed-Anew-8"), std::string::npos) << now;
    EXPECT_EQ(now.find("Stored"), std::string::npos) << now;
}

// Deleting the own system row of a processor whose systems log in: the
// next system's control string, sent back masked in the device's place by
// a device administrator, keeps that system's login, and the delete is
// stored; the same string sent to another host is refused.
TEST_F(DeviceSecrets, DeletingAProcessorsOwnSystemRowKeepsTheNextSystemsLogin)
{
    const std::string one = "ORV 620T://127.0.0.1:9/SysId=1&amp;Username=one&amp;Password=pw-One-1";
    const std::string two = "ORV 620T://127.0.0.2:9/SysId=2&amp;Username=two&amp;Password=pw-Two-2";
    auto processor = [](const std::string &sysid, const std::string &ctrl, const std::string &systems) {
        return Req("<item type=\"RT_PROCESSOR\" detail=\"true\" groupid=\"\"><list>"
                   "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.sys\" name=\"sys\"><model>ORV 620T</model>"
                   "<ctrlstring>" + ctrl + "</ctrlstring><strsysid>" + sysid + "</strsysid><lstdisplaydev>" + systems +
                   "</lstdisplaydev></item></list></item>");
    };
    auto system = [](const std::string &sysid, const std::string &ctrl) {
        return "<item><strsysid>" + sysid + "</strsysid><ctrlstring>" + ctrl + "</ctrlstring></item>";
    };
    Reply add = admin.Request(0x2006, processor("1", one, system("2", two)));
    ASSERT_EQ(add.status.value_or(0), Master(0)) << add.xml;
    const std::string detail = Req("<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.sys\"/>");
    ASSERT_NE(svc.Request(0x2005, detail).xml.find("pw-Two-2"), std::string::npos) << svc.Request(0x2005, detail).xml;
    const std::string maskedTwo = "ORV 620T://127.0.0.2:9/SysId=2&amp;Username=******&amp;Password=******";

    Reply moved = dev.Request(0x2007, processor("2", "ORV 620T://127.0.0.3:9/SysId=2&amp;Username=******&amp;"
                                                     "Password=******", ""));
    EXPECT_EQ(moved.status.value_or(0), Master(0x1012)) << moved.xml;
    EXPECT_NE(moved.xml.find("type the credential anew"), std::string::npos) << moved.xml;

    Reply deleted = dev.Request(0x2007, processor("2", maskedTwo, ""));
    EXPECT_EQ(deleted.status.value_or(0), Master(0)) << deleted.xml;
    const std::string now = svc.Request(0x2005, detail).xml;
    EXPECT_NE(now.find("<ctrlstring>" + two + "</ctrlstring>"), std::string::npos) << now;
    EXPECT_EQ(now.find("pw-One-1"), std::string::npos) << now;
}

// A KVM box's password among its extra data, and an interface's among the
// interface's: stored encrypted, answered masked to a device administrator
// without "device-secrets"; the record sent back as read keeps the stored
// passwords, sent back with another host beside a mask it is refused, and
// typed anew they are stored.
TEST_F(DeviceSecrets, AKvmBoxsMaskedPasswordStaysWithItsAddress)
{
    auto box = [](const std::string &name, const std::string &host, const std::string &password,
                  const std::string &portPassword = "******") {
        return Req("<item type=\"RT_KVMBOX\" detail=\"true\" groupid=\"\"><list>"
                   "<item type=\"RT_KVMBOX\" oid=\"RT_KVMBOX.k\" name=\"" +
                   name +
                   "\"><model>KVM</model><interface><item><interfaceType>2</interfaceType>"
                   "<interfaceIndex>1</interfaceIndex><interfacecode>c</interfacecode>"
                   "<interfaceEnable>1</interfaceEnable><extradata><item><first>passwd</first><second>" +
                   portPassword +
                   "</second></item></extradata></item></interface><extradata>"
                   "<item><first>HostIp</first><second>" +
                   host +
                   "</second></item><item><first>Port</first><second>5900</second></item>"
                   "<item><first>password</first><second>" +
                   password + "</second></item></extradata></item></list></item>");
    };
    const std::string secret = "kvm-Stored-12";
    const std::string portSecret = "port-Stored-14";
    Reply add = admin.Request(0x2006, box("k", "10.9.9.3", secret, portSecret));
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;
    const std::string stored = StoredColumn("EXTRADATA", "RT_KVMBOX", "RT_KVMBOX.k");
    EXPECT_EQ(stored.find(secret), std::string::npos) << stored;
    EXPECT_NE(stored.find("enc1:"), std::string::npos) << stored;
    const std::string storedPorts = StoredColumn("INTERFACEDATA", "RT_KVMBOX", "RT_KVMBOX.k");
    EXPECT_EQ(storedPorts.find(portSecret), std::string::npos) << storedPorts;
    EXPECT_NE(storedPorts.find("enc1:"), std::string::npos) << storedPorts;

    const std::string detailOfK = Req("<item type=\"RT_KVMBOX\" oid=\"RT_KVMBOX.k\"/>");
    Reply read = dev.Request(0x2005, detailOfK);
    ASSERT_TRUE(read.status);
    ASSERT_EQ(*read.status, Master(0)) << read.xml;
    EXPECT_EQ(read.xml.find(secret), std::string::npos) << read.xml;
    EXPECT_EQ(read.xml.find(portSecret), std::string::npos) << read.xml;
    EXPECT_NE(read.xml.find("<second>******</second>"), std::string::npos) << read.xml;
    auto clearPassword = [&](const std::string &name = "password") {
        Reply r = svc.Request(0x2005, detailOfK);
        const std::string key = "<first>" + name + "</first><second>";
        const size_t at = r.xml.find(key);
        return at == std::string::npos ? std::string("(none) ") + r.xml
                                       : r.xml.substr(at + key.size(), r.xml.find('<', at + key.size()) -
                                                                           at - key.size());
    };

    // Sent back as read (renamed): the stored password stays, encrypted.
    Reply same = dev.Request(0x2007, box("k2", "10.9.9.3", "******"));
    ASSERT_TRUE(same.status);
    EXPECT_EQ(*same.status, Master(0)) << same.xml;
    EXPECT_EQ(clearPassword(), secret);
    EXPECT_EQ(clearPassword("passwd"), portSecret);
    std::string now = StoredColumn("EXTRADATA", "RT_KVMBOX", "RT_KVMBOX.k");
    EXPECT_EQ(now.find("******"), std::string::npos) << now;
    EXPECT_NE(now.find("enc1:"), std::string::npos) << now;
    const std::string nowPorts = StoredColumn("INTERFACEDATA", "RT_KVMBOX", "RT_KVMBOX.k");
    EXPECT_EQ(nowPorts.find("******"), std::string::npos) << nowPorts;
    EXPECT_NE(nowPorts.find("enc1:"), std::string::npos) << nowPorts;

    // The mask beside another host: refused with the reason, nothing stored.
    Reply moved = dev.Request(0x2007, box("k3", "127.0.0.1", "******"));
    ASSERT_TRUE(moved.status);
    EXPECT_EQ(*moved.status, Master(0x1012)) << moved.xml;
    EXPECT_NE(moved.xml.find("type the credential anew"), std::string::npos) << moved.xml;
    EXPECT_EQ(StoredColumn("EXTRADATA", "RT_KVMBOX", "RT_KVMBOX.k"), now);
    EXPECT_EQ(clearPassword(), secret);
    // The box's password typed anew takes no interface's masked one along.
    Reply along = dev.Request(0x2007, box("k3", "127.0.0.1", "kvm-Typed-13"));
    ASSERT_TRUE(along.status);
    EXPECT_EQ(*along.status, Master(0x1012)) << along.xml;
    EXPECT_NE(along.xml.find("passwd of interface 2/1"), std::string::npos) << along.xml;
    EXPECT_EQ(StoredColumn("INTERFACEDATA", "RT_KVMBOX", "RT_KVMBOX.k"), nowPorts);

    // Typed anew with the new host: stored as typed, encrypted.
    Reply typed = dev.Request(0x2007, box("k3", "127.0.0.1", "kvm-Typed-13", "port-Typed-15"));
    ASSERT_TRUE(typed.status);
    EXPECT_EQ(*typed.status, Master(0)) << typed.xml;
    EXPECT_EQ(clearPassword(), "kvm-Typed-13");
    EXPECT_EQ(clearPassword("passwd"), "port-Typed-15");
    EXPECT_EQ(StoredColumn("INTERFACEDATA", "RT_KVMBOX", "RT_KVMBOX.k").find("port-Typed-15"), std::string::npos);
    now = StoredColumn("EXTRADATA", "RT_KVMBOX", "RT_KVMBOX.k");
    EXPECT_EQ(now.find("kvm-Typed-13"), std::string::npos) << now;
    EXPECT_NE(now.find("enc1:"), std::string::npos) << now;
    EXPECT_EQ(FilesHolding(run.dir.path(), secret), std::vector<std::string>{});
    EXPECT_EQ(FilesHolding(run.dir.path(), portSecret), std::vector<std::string>{});
}

// An account limited to its signals whose view the database cannot read
// (the signal table renamed away by another connection) is answered the
// failure with its reason, not "not found"; once the table is back it
// reads its signal again.
TEST_F(DeviceSecrets, AnUnreadableViewAnswersTheFailureNotNotFound)
{
    Reply add = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>" +
                                          Camera("a", "rtsp://10.9.9.1/ch1") + "</list></item>"));
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;
    auto exec = [&](const char *sql) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(sql);
    };
    const std::string detailOfA = Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a\"/>");
    ASSERT_NO_THROW(exec("ALTER TABLE RT_SIGNAL RENAME TO RT_SIGNAL_AWAY;"));
    Reply failed = op.Request(0x2005, detailOfA);
    ASSERT_TRUE(failed.status);
    EXPECT_EQ(*failed.status, kStatusHandlerFailed) << failed.xml;
    EXPECT_NE(failed.xml.find("could not read what the account may see"), std::string::npos) << failed.xml;
    ASSERT_NO_THROW(exec("ALTER TABLE RT_SIGNAL_AWAY RENAME TO RT_SIGNAL;"));
    Reply a = op.Request(0x2005, detailOfA);
    ASSERT_TRUE(a.status);
    EXPECT_EQ(*a.status, Master(0)) << a.xml;
    EXPECT_NE(a.xml.find("oid=\"RT_SIGNAL.a\""), std::string::npos) << a.xml;
}

// A camera's credentials leave the master only to a session entitled to
// device credentials: an operator with rights on the signal reads its detail
// and its enumeration masked, a signal without rights is not found at all,
// the administrator reads them masked too, and only an account holding
// "device-secrets" reads them.
TEST_F(DeviceSecrets, ASignalsCredentialsLeaveOnlyToDeviceSecretHolders)
{
    Reply add = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>" +
                                          Camera("a", "rtsp://viewer:secret-A@10.9.9.1/ch1") +
                                          Camera("b", "rtsp://viewer:secret-B@10.9.9.2/ch1") + "</list></item>"));
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;

    const std::string detailOfA = Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a\"/>");
    Reply a = op.Request(0x2005, detailOfA);
    ASSERT_TRUE(a.status);
    EXPECT_EQ(*a.status, Master(0)) << a.xml;
    EXPECT_NE(a.xml.find("rtsp://******@10.9.9.1/ch1"), std::string::npos) << a.xml;
    EXPECT_EQ(a.xml.find("secret-A"), std::string::npos) << a.xml;
    EXPECT_EQ(a.xml.find("viewer"), std::string::npos) << a.xml;
    Reply b = op.Request(0x2005, Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.b\"/>"));
    EXPECT_EQ(b.xml.find("secret-B"), std::string::npos) << b.xml;

    Reply all = op.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"));
    EXPECT_NE(all.xml.find("rtsp://******@10.9.9.1/ch1"), std::string::npos) << all.xml;
    EXPECT_EQ(all.xml.find("secret-A"), std::string::npos) << all.xml;

    Reply clear = svc.Request(0x2005, detailOfA);
    ASSERT_TRUE(clear.status);
    EXPECT_EQ(*clear.status, Master(0)) << clear.xml;
    EXPECT_NE(clear.xml.find("rtsp://viewer:secret-A@10.9.9.1/ch1"), std::string::npos) << clear.xml;
    Reply adminsA = admin.Request(0x2005, detailOfA);
    EXPECT_NE(adminsA.xml.find("rtsp://******@10.9.9.1/ch1"), std::string::npos) << adminsA.xml;
    EXPECT_EQ(adminsA.xml.find("secret-A"), std::string::npos) << adminsA.xml;
    Reply admins = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"));
    EXPECT_NE(admins.xml.find("rtsp://******@10.9.9.2/ch1"), std::string::npos) << admins.xml;
    EXPECT_EQ(admins.xml.find("secret-B"), std::string::npos) << "the administrator holds no device-secrets";
    EXPECT_EQ(FilesHolding(run.dir.path(), "secret-A"), std::vector<std::string>{});
    EXPECT_EQ(run.service.Output().find("secret-A"), std::string::npos);
}

// A "Reveal" of one device password: the master answers it to accounts
// holding "device-secrets", and logs who revealed which device's password
// (never the value); everyone else, the administrator too, and keys that
// name no password, are refused.
TEST_F(DeviceSecrets, ARevealAnswersThePasswordOnlyToDeviceSecretHoldersAndIsLogged)
{
    const std::string extra = "<extra><item><first>passwd</first><second>cam-Reveal-7</second></item>"
                              "<item><first>username</first><second>viewer</second></item></extra>";
    Reply add = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                          "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a\" name=\"a\">" +
                                          extra + "</item></list></item>"));
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;
    const auto reveal = [](MasterClient &client, const std::string &oid, const std::string &key) {
        return client.Request(0xA0C2, Req("<item type=\"RT_SIGNAL\" oid=\"" + oid + "\" key=\"" + key + "\"/>"));
    };
    // The operator sees the signal but holds no "device-secrets"; nor does
    // the administrator.
    for (auto *refusedTo : {&op, &admin}) {
        Reply refused = reveal(*refusedTo, "RT_SIGNAL.a", "passwd");
        ASSERT_TRUE(refused.status);
        EXPECT_EQ(*refused.status, Master(0x1020)) << refused.xml;
        EXPECT_EQ(refused.xml.find("cam-Reveal-7"), std::string::npos) << refused.xml;
    }

    Reply clear = reveal(svc, "RT_SIGNAL.a", "PassWD");
    ASSERT_TRUE(clear.status);
    EXPECT_EQ(*clear.status, Master(0)) << clear.xml;
    EXPECT_NE(clear.xml.find("<value>cam-Reveal-7</value>"), std::string::npos) << clear.xml;
    struct Case {
        const char *oid, *key;
        std::uint64_t status;
    } const cases[] = {
        {"RT_SIGNAL.a", "username", Master(0x1012)}, // no password
        {"RT_SIGNAL.a", "url", Master(0x1012)},
        {"RT_SIGNAL.none", "passwd", Master(0x2006)},
        {"", "passwd", Master(0x2006)},
    };
    for (const Case &c : cases) {
        Reply r = reveal(svc, c.oid, c.key);
        ASSERT_TRUE(r.status) << c.oid << " " << c.key;
        EXPECT_EQ(*r.status, c.status) << c.oid << " " << c.key << ": " << r.xml;
        EXPECT_EQ(r.xml.find("cam-Reveal-7"), std::string::npos) << r.xml;
        EXPECT_EQ(r.xml.find("viewer"), std::string::npos) << r.xml;
    }
    // Logged with the user and the device, never with the value.
    const std::string logged = "user svc revealed \"PassWD\" of RT_SIGNAL.a";
    EXPECT_TRUE(WaitUntil([&] { return !FilesHolding(run.dir.path(), logged).empty(); }, 30000))
        << "the master's log names the reveal";
    EXPECT_EQ(FilesHolding(run.dir.path(), "cam-Reveal-7"), std::vector<std::string>{});
    EXPECT_EQ(run.service.Output().find("cam-Reveal-7"), std::string::npos);
}

// The master killed right after acknowledged changes: after a restart every
// acknowledged change is there and the refused one is not.
TEST_F(ResourceHandlers, AcknowledgedChangesSurviveSigkill)
{
    std::string items;
    for (int i = 0; i < 10; ++i)
        items += "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.k" + std::to_string(i) + "\" name=\"kept" +
                 std::to_string(i) + "\"/>";
    Reply add = admin.Request(
        0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>" + items + "</list></item>"));
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;
    Reply rename = admin.Request(0x2007, Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list>"
                                             "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.k1\" name=\"renamed1\"/>"
                                             "</list></item>"));
    ASSERT_TRUE(rename.status);
    ASSERT_EQ(*rename.status, Master(0)) << rename.xml;
    // Refused: the id is taken.
    Reply dup = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                          "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.k2\" name=\"refused\"/>"
                                          "</list></item>"));
    ASSERT_TRUE(dup.status);
    ASSERT_NE(*dup.status, Master(0)) << dup.xml;
    Reply del = admin.Request(0x2008, Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.k3\"/>"));
    ASSERT_TRUE(del.status);
    ASSERT_EQ(*del.status, Master(0)) << del.xml;

    Reply all;
    ASSERT_NO_FATAL_FAILURE(KillRestartAndEnumerateSignals(all));
    for (int i = 0; i < 10; ++i) {
        const std::string oid = "RT_SIGNAL.k" + std::to_string(i);
        if (i == 3)
            EXPECT_EQ(all.xml.find(oid + "\""), std::string::npos) << "the acknowledged delete is lost";
        else
            EXPECT_NE(all.xml.find(oid + "\""), std::string::npos) << oid << " is lost: " << all.xml;
    }
    EXPECT_NE(all.xml.find("renamed1"), std::string::npos) << all.xml;
    EXPECT_EQ(all.xml.find("refused"), std::string::npos) << all.xml;
}

// Many sessions change their own signals at once; one change is refused by
// the database (its new name is taken). Every other change is acknowledged
// with its own result, the refused one answers its status, each accepted
// change is pushed once, and only once its commit is in the file (the
// watcher reads the file when the message arrives). Killed right after the
// acknowledgements, the restarted master holds every acknowledged change.
TEST_F(ResourceHandlers, ConcurrentChangesAreCommittedAnsweredAndPushedEachOnItsOwn)
{
    constexpr int kSessions = 12, kRounds = 4, kRefusedSession = 5, kRefusedRound = 2;
    std::string items;
    for (int s = 0; s < kSessions; ++s)
        items += "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.c" + std::to_string(s) + "\" name=\"c" + std::to_string(s) +
                 "\"/>";
    items += "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.taken\" name=\"taken name\"/>";
    Reply add = admin.Request(
        0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>" + items + "</list></item>"));
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;

    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    watcher.ReadUntil(0, 300);

    std::vector<std::unique_ptr<MasterClient>> clients;
    for (int s = 0; s < kSessions; ++s) {
        clients.push_back(std::make_unique<MasterClient>());
        ASSERT_TRUE(clients.back()->Connect(run.port));
        Reply in = clients.back()->Login(kAdminName, kAdminPassword);
        ASSERT_TRUE(in.status) << in.xml;
        ASSERT_EQ(*in.status, Master(0)) << in.xml;
    }
    auto nameOf = [](int s, int round) { return "c" + std::to_string(s) + " round " + std::to_string(round); };
    std::vector<std::vector<std::optional<std::uint64_t>>> statuses(kSessions);
    std::vector<std::thread> threads;
    for (int s = 0; s < kSessions; ++s)
        threads.emplace_back([&, s] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string name =
                    s == kRefusedSession && round == kRefusedRound ? "taken name" : nameOf(s, round);
                Reply r = clients[size_t(s)]->Request(
                    0x2007,
                    Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" "
                        "oid=\"RT_SIGNAL.c" +
                        std::to_string(s) + "\" name=\"" + name + "\"/></list></item>"),
                    30000);
                statuses[size_t(s)].push_back(r.status);
            }
        });

    // The watcher meanwhile: every "modified" message names a change whose
    // row is already committed (read through a connection of its own).
    std::map<std::string, int> pushed;
    int notYetStored = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const int expected = kSessions * kRounds - 1;
    int seen = 0;
    while (seen < expected && std::chrono::steady_clock::now() < deadline) {
        for (const auto &m : watcher.ReadUntil(0, 200)) {
            if (m.code != 0x10102)
                continue;
            ++seen;
            const auto at = m.xml.find("name=\"c");
            ASSERT_NE(at, std::string::npos) << m.xml;
            const std::string name = m.xml.substr(at + 6, m.xml.find('"', at + 6) - at - 6);
            ++pushed[name];
            CppSQLite3DB db;
            db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
            auto q = db.execQuery(("select count(*) from RT_SIGNAL where NAME = '" + name + "'").c_str());
            if (q.getIntField(0) != 1 && name.find("round " + std::to_string(kRounds - 1)) != std::string::npos)
                ++notYetStored; // a later round may already have renamed earlier ones
        }
    }
    for (auto &t : threads)
        t.join();

    for (int s = 0; s < kSessions; ++s) {
        ASSERT_EQ(statuses[size_t(s)].size(), size_t(kRounds));
        for (int round = 0; round < kRounds; ++round) {
            const auto &st = statuses[size_t(s)][size_t(round)];
            ASSERT_TRUE(st) << "session " << s << " round " << round << " got no answer";
            if (s == kRefusedSession && round == kRefusedRound)
                EXPECT_NE(*st, Master(0)) << "the duplicate name was acknowledged";
            else
                EXPECT_EQ(*st, Master(0)) << "session " << s << " round " << round;
        }
    }
    EXPECT_EQ(notYetStored, 0) << "a message went out before its change was committed";
    for (int s = 0; s < kSessions; ++s)
        for (int round = 0; round < kRounds; ++round) {
            if (s == kRefusedSession && round == kRefusedRound)
                EXPECT_EQ(pushed.count("taken name"), 0u);
            else
                EXPECT_EQ(pushed[nameOf(s, round)], 1) << nameOf(s, round) << " pushed other than once";
        }
    for (const auto &m : watcher.ReadUntil(0, 300))
        EXPECT_NE(m.code, 0x10102u) << "a change pushed twice: " << m.xml;

    Reply all;
    ASSERT_NO_FATAL_FAILURE(KillRestartAndEnumerateSignals(all));
    for (int s = 0; s < kSessions; ++s)
        EXPECT_NE(all.xml.find("name=\"" + nameOf(s, kRounds - 1) + "\""), std::string::npos)
            << nameOf(s, kRounds - 1) << " is lost";
    EXPECT_NE(all.xml.find("name=\"taken name\""), std::string::npos);
    EXPECT_EQ(CountOf(all.xml, "name=\"taken name\""), 1u) << all.xml;
}

namespace {

// Signals whose fields take every road of the enumeration answer: escapes,
// text beyond ASCII, flags, numbers, a matrix input, a map of extra values,
// columns left to their defaults.
const char *kVariedSignals =
    "INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, MODEL, EXTRA, GROUPID, ATTACHAUDIO, SOUNDCHANNELS, FULLSCREEN, "
    "ALLOWLABEL, ONLINE, PTZ, SECTION, MATRIXID, MATRIXINPORT, KVMSUPPORT, UINTID, [ORDER]) VALUES "
    "('RT_SIGNAL.a1', 'A1 <cam> & \"door\"', 'VGA', 'Model \u00e4', "
    "'<root><VData><item><first>rtsp</first><second>a&amp;b &lt;c&gt;</second></item></VData></root>', "
    "'RT_SIGNAL.ROOT.ID', 'true', 2, 'true', 'false', 'false', 'true', 'Hall \u6295\u5c4f', 'RT_MATRIX.m1', 7, "
    "'true', 901, 3), "
    "('RT_SIGNAL.a2', 'A2 plain', NULL, NULL, NULL, 'RT_SIGNAL.ROOT.ID', 'false', 0, 'false', 'true', 'true', "
    "'false', NULL, NULL, NULL, 'false', 902, -1), "
    "('RT_SIGNAL.a10', 'A10 tab\there', 'IPVIDEO', 'IPC', '', 'RT_SIGNAL.ROOT.ID', 'false', 1, 'false', "
    "'false', 'true', 'false', '', '', 0, 'false', 903, 12);";

// The answer without what differs from run to run: the request's start and
// end times.
std::string WithoutTimes(std::string xml)
{
    for (const char *tag : {"start", "end"}) {
        const std::string open = std::string("<") + tag + ">", close = std::string("</") + tag + ">";
        for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
            const size_t stop = xml.find(close, at);
            if (stop == std::string::npos)
                break;
            xml.erase(at + open.size(), stop - at - open.size());
        }
    }
    return xml;
}

class EnumerationAnswers : public ::testing::Test {
protected:
    void Start(const std::string &sql)
    {
        run.seedSql = sql;
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    }
    MasterRun run;
    MasterClient admin;
};

} // namespace

// The answers' bytes as the clients' readers take them, field by field.
TEST_F(EnumerationAnswers, CarryEveryStoredFieldAsTheClientsReadIt)
{
    ASSERT_NO_FATAL_FAILURE(Start(kVariedSignals));
    const std::string head = "<response version=\"1\"><status>281479271677952</status><start></start><end></end>"
                             "<record><item type=\"RT_SIGNAL\" detail=\"";
    const std::string a1 =
        "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a1\" name=\"A1 &lt;cam> &amp; &quot;door&quot;\" "
        "Section=\"Hall \u6295\u5c4f\" order=\"3\" kvmID=\"901\"><output>VGA</output><AttachAudo>true</AttachAudo>"
        "<SoundChannels>2</SoundChannels><full-screen>true</full-screen><allow-label>false</allow-label>"
        "<online>false</online><model>Model \u00e4</model><PTZ>true</PTZ><supportkvm>true</supportkvm>"
        "<matrixId>RT_MATRIX.m1</matrixId><matrixInport>7</matrixInport><bPreview>false</bPreview>";
    const std::string a2 =
        "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a2\" name=\"A2 plain\" Section=\"\" order=\"-1\" kvmID=\"902\">"
        "<output>UNKNOWN</output><AttachAudo>false</AttachAudo><SoundChannels>0</SoundChannels>"
        "<full-screen>false</full-screen><allow-label>true</allow-label><online>true</online><model/><PTZ>false</PTZ>"
        "<supportkvm>false</supportkvm><matrixId/><matrixInport>4294967295</matrixInport><bPreview>false</bPreview>";
    const std::string a10 =
        "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a10\" name=\"A10 tab&#09;here\" Section=\"\" order=\"12\" "
        "kvmID=\"903\"><output>IPVIDEO</output><AttachAudo>false</AttachAudo><SoundChannels>1</SoundChannels>"
        "<full-screen>false</full-screen><allow-label>false</allow-label><online>true</online><model>IPC</model>"
        "<PTZ>false</PTZ><supportkvm>false</supportkvm><matrixId/><matrixInport>0</matrixInport>"
        "<bPreview>false</bPreview>";
    const std::string a1Extra = "<extra><item><first>rtsp</first><second>a&amp;b &lt;c&gt;</second></item></extra>";
    const std::string tail = "</list><group/></item></record></response>";
    struct Case {
        std::uint32_t code;
        const char *item;
        std::string answer;
    };
    const Case cases[] = {
        {0x2004, "<item type=\"RT_SIGNAL\" detail=\"false\"/>",
         head + "false\"><list>" + a1 + "</item>" + a2 + "</item>" + a10 + "</item>" + tail},
        {0x2004, "<item type=\"RT_SIGNAL\" detail=\"true\"/>",
         head + "true\"><list>" + a1 + a1Extra + "</item>" + a2 + "<extra/></item>" + a10 + "<extra/></item>" + tail},
        // A page after a name, in natural order (A2 before A10).
        {0x2010, "<item type=\"RT_SIGNAL\" detail=\"true\" count=\"2\" begin=\"A1\"/>",
         head + "true\"><list>" + a1 + a1Extra + "</item>" + a2 + "<extra/></item>" + tail},
        {0x2010, "<item type=\"RT_SIGNAL\" detail=\"false\" count=\"1\" begin=\"A2 plain\"/>",
         head + "false\"><list>" + a10 + "</item>" + tail},
    };
    for (const Case &c : cases) {
        Reply r = admin.Request(c.code, Req(c.item));
        ASSERT_TRUE(r.status) << c.item;
        EXPECT_EQ(WithoutTimes(r.xml), c.answer) << c.item;
    }
}

// A group's whole records, listed by group and by type: each read and
// written a page at a time, they are the very records of one page of every
// record read whole, in the same order and bytes, over more than two pages
// and with text the writer escapes; the group's own groups follow them.
TEST_F(EnumerationAnswers, AGroupListedInPagesHoldsTheBytesOfTheListReadWhole)
{
    ASSERT_NO_FATAL_FAILURE(Start(
        std::string("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP.cat', 'catalogue', 'RT_SIGNAL', "
                    "'RT_SIGNAL.ROOT.ID'), ('RT_GROUP.sub', 'sub', 'RT_SIGNAL', 'RT_GROUP.cat');"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
                    "INSERT INTO RT_SIGNAL (OID, NAME, GROUPID, UINTID, MODEL, EXTRA) SELECT 'RT_SIGNAL.c' || i, "
                    "'cam <' || (i * 7919 % 2500) || '> & \"x\"', 'RT_GROUP.cat', 10000 + i, 'IPC ' || i, "
                    "'<root><VData><item><first>k' || i || '</first><second>v&amp;' || i || "
                    "'</second></item></VData></root>' FROM n;")));
    auto listOf = [](const std::string &xml) {
        const size_t from = xml.find("<list>"), to = xml.find("</list>");
        return from == std::string::npos || to == std::string::npos ? std::string() : xml.substr(from, to - from);
    };
    Reply byType = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"), 60000);
    ASSERT_TRUE(byType.status);
    Reply byGroup =
        admin.Request(0x2003, Req("<item type=\"RT_SIGNAL\" groupid=\"RT_GROUP.cat\" detail=\"true\"/>"), 60000);
    ASSERT_TRUE(byGroup.status);
    EXPECT_EQ(*byGroup.status, Master(0));
    ASSERT_EQ(CountOf(byGroup.xml, " oid=\"RT_SIGNAL.c"), 2500u);
    EXPECT_TRUE(listOf(byGroup.xml) == listOf(byType.xml)) << byGroup.xml.size() << " against " << byType.xml.size();
    // The list by type, read in pages too, against one page of every record
    // read whole (which also holds the built-in signals a list by type
    // leaves out).
    Reply whole =
        admin.Request(0x2010, Req("<item type=\"RT_SIGNAL\" detail=\"true\" count=\"5000\" begin=\"\"/>"), 60000);
    ASSERT_TRUE(whole.status);
    std::string page = listOf(whole.xml);
    for (size_t at; (at = page.find("<item type=\"RT_SIGNAL\" oid=\"TVK_DEFAULT")) != std::string::npos;) {
        size_t next = page.find("<item type=\"RT_SIGNAL\" oid=", at + 1);
        page.erase(at, next == std::string::npos ? std::string::npos : next - at);
    }
    ASSERT_EQ(CountOf(page, " oid=\"RT_SIGNAL.c"), 2500u);
    EXPECT_TRUE(page == listOf(byType.xml)) << page.size() << " against " << byType.xml.size();
    EXPECT_NE(byGroup.xml.find("<record><item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"RT_GROUP.cat\"><list>"),
              std::string::npos);
    EXPECT_NE(byGroup.xml.find("</list><group><item type=\"RT_GROUP\" oid=\"RT_GROUP.sub\" name=\"sub\""),
              std::string::npos);
}

// A brief list by type, read and written a page at a time, against the
// same records read whole: the brief list of their group (read whole) and
// one page of every record (the built-in signals taken out), in the same
// order and bytes over more than two pages, with names the writer escapes;
// and brief and detailed lists of one request, each whole in its place.
TEST_F(EnumerationAnswers, ABriefTypeListInPagesHoldsTheBytesOfTheListReadWhole)
{
    ASSERT_NO_FATAL_FAILURE(Start(
        std::string("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP.cat', 'catalogue', 'RT_SIGNAL', "
                    "'RT_SIGNAL.ROOT.ID');"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
                    "INSERT INTO RT_SIGNAL (OID, NAME, GROUPID, UINTID, SECTION, [ORDER]) SELECT 'RT_SIGNAL.c' || i, "
                    "'cam <' || (i * 7919 % 2500) || '> & \"x\" \u00e4', 'RT_GROUP.cat', 10000 + i, 'S' || (i % 7), "
                    "i % 5 FROM n;")));
    auto listOf = [](const std::string &xml) {
        const size_t from = xml.find("<list>"), to = xml.find("</list>");
        return from == std::string::npos || to == std::string::npos ? std::string() : xml.substr(from, to - from);
    };
    Reply byType = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"false\"/>"), 60000);
    ASSERT_TRUE(byType.status);
    EXPECT_EQ(*byType.status, Master(0));
    ASSERT_EQ(CountOf(byType.xml, " oid=\"RT_SIGNAL.c"), 2500u);
    EXPECT_NE(byType.xml.find("<record><item type=\"RT_SIGNAL\" detail=\"false\"><list>"), std::string::npos);
    EXPECT_TRUE(byType.xml.ends_with("</list><group/></item></record></response>"))
        << byType.xml.substr(byType.xml.size() - 200);
    EXPECT_EQ(byType.xml.find("<extra"), std::string::npos) << "a brief list carries no extra values";
    Reply byGroup =
        admin.Request(0x2003, Req("<item type=\"RT_SIGNAL\" groupid=\"RT_GROUP.cat\" detail=\"false\"/>"), 60000);
    ASSERT_TRUE(byGroup.status);
    EXPECT_EQ(*byGroup.status, Master(0));
    ASSERT_EQ(CountOf(byGroup.xml, " oid=\"RT_SIGNAL.c"), 2500u);
    EXPECT_TRUE(listOf(byGroup.xml) == listOf(byType.xml)) << byGroup.xml.size() << " against " << byType.xml.size();
    Reply whole =
        admin.Request(0x2010, Req("<item type=\"RT_SIGNAL\" detail=\"false\" count=\"5000\" begin=\"\"/>"), 60000);
    ASSERT_TRUE(whole.status);
    std::string page = listOf(whole.xml);
    for (size_t at; (at = page.find("<item type=\"RT_SIGNAL\" oid=\"TVK_DEFAULT")) != std::string::npos;) {
        size_t next = page.find("<item type=\"RT_SIGNAL\" oid=", at + 1);
        page.erase(at, next == std::string::npos ? std::string::npos : next - at);
    }
    ASSERT_EQ(CountOf(page, " oid=\"RT_SIGNAL.c"), 2500u);
    EXPECT_TRUE(page == listOf(byType.xml)) << page.size() << " against " << byType.xml.size();
    Reply both = admin.Request(0x2004,
                               Req("<item type=\"RT_SIGNAL\" detail=\"false\"/><item type=\"RT_GROUP\" "
                                   "detail=\"false\"/><item type=\"RT_SIGNAL\" detail=\"true\"/>"),
                               60000);
    ASSERT_TRUE(both.status);
    EXPECT_EQ(CountOf(both.xml, " oid=\"RT_SIGNAL.c"), 5000u);
    const size_t briefAt = both.xml.find("<item type=\"RT_SIGNAL\" detail=\"false\"><list>");
    const size_t groupsAt = both.xml.find("<item type=\"RT_GROUP\" detail=\"false\"><list>");
    const size_t detailAt = both.xml.find("<item type=\"RT_SIGNAL\" detail=\"true\"><list>");
    ASSERT_NE(briefAt, std::string::npos);
    ASSERT_NE(groupsAt, std::string::npos);
    ASSERT_NE(detailAt, std::string::npos);
    EXPECT_LT(briefAt, groupsAt);
    EXPECT_LT(groupsAt, detailAt);
    EXPECT_TRUE(listOf(both.xml.substr(briefAt)) == listOf(byType.xml));
    EXPECT_NE(both.xml.find("oid=\"RT_GROUP.cat\" name=\"catalogue\"", groupsAt), std::string::npos);
}

// A type list whose table the database cannot read (renamed away by another
// connection) answers the failure, never success with a short or empty
// list, brief or detailed. Once the table is back the same request lists it
// whole.
TEST_F(EnumerationAnswers, AnUnreadableTypeAnswersTheFailureNotAnEmptyList)
{
    ASSERT_NO_FATAL_FAILURE(Start(kVariedSignals));
    auto exec = [&](const char *sql) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(sql);
    };
    ASSERT_NO_THROW(exec("ALTER TABLE RT_SIGNAL RENAME TO RT_SIGNAL_AWAY;"));
    for (const char *detail : {"false", "true"}) {
        Reply failed =
            admin.Request(0x2004, Req(std::string("<item type=\"RT_SIGNAL\" detail=\"") + detail + "\"/>"), 60000);
        ASSERT_TRUE(failed.status) << detail;
        EXPECT_EQ(*failed.status, kStatusHandlerFailed) << detail << ": " << failed.xml;
        EXPECT_EQ(failed.xml.find("packet limit"), std::string::npos) << "not a large answer: " << failed.xml;
        EXPECT_EQ(failed.xml.find("<list>"), std::string::npos) << failed.xml;
    }
    ASSERT_NO_THROW(exec("ALTER TABLE RT_SIGNAL_AWAY RENAME TO RT_SIGNAL;"));
    Reply whole = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"), 60000);
    ASSERT_TRUE(whole.status);
    EXPECT_EQ(*whole.status, Master(0)) << whole.xml;
    EXPECT_EQ(CountOf(whole.xml, " oid=\"RT_SIGNAL.a"), 3u) << whole.xml;
}

// A group's list and a page of a type whose table the database cannot read
// (renamed away by another connection) answer the failure with its reason,
// brief or detailed, never success with a short or empty list (an empty
// page tells the client it reached the end). Once the table is back each
// request lists the records.
TEST_F(EnumerationAnswers, AnUnreadableGroupOrPageAnswersTheFailureNotAnEmptyList)
{
    ASSERT_NO_FATAL_FAILURE(Start(kVariedSignals));
    auto exec = [&](const char *sql) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(sql);
    };
    struct Case {
        std::uint32_t code;
        const char *item;
    };
    const Case cases[] = {
        {0x2003, "<item type=\"RT_SIGNAL\" groupid=\"RT_SIGNAL.ROOT.ID\" detail=\"false\"/>"},
        {0x2003, "<item type=\"RT_SIGNAL\" groupid=\"RT_SIGNAL.ROOT.ID\" detail=\"true\"/>"},
        {0x2010, "<item type=\"RT_SIGNAL\" detail=\"false\" count=\"50\" begin=\"\"/>"},
        {0x2010, "<item type=\"RT_SIGNAL\" detail=\"true\" count=\"50\" begin=\"\"/>"},
    };
    ASSERT_NO_THROW(exec("ALTER TABLE RT_SIGNAL RENAME TO RT_SIGNAL_AWAY;"));
    for (const Case &c : cases) {
        Reply failed = admin.Request(c.code, Req(c.item), 60000);
        ASSERT_TRUE(failed.status) << c.item;
        EXPECT_EQ(*failed.status, kStatusHandlerFailed) << std::hex << c.code << " " << c.item << ": " << failed.xml;
        EXPECT_EQ(failed.xml.find("<list>"), std::string::npos) << c.item << ": " << failed.xml;
        EXPECT_NE(failed.xml.find("could not"), std::string::npos) << "says why: " << failed.xml;
    }
    ASSERT_NO_THROW(exec("ALTER TABLE RT_SIGNAL_AWAY RENAME TO RT_SIGNAL;"));
    for (const Case &c : cases) {
        Reply whole = admin.Request(c.code, Req(c.item), 60000);
        ASSERT_TRUE(whole.status) << c.item;
        EXPECT_EQ(*whole.status, Master(0)) << c.item << ": " << whole.xml;
        EXPECT_EQ(CountOf(whole.xml, " oid=\"RT_SIGNAL.a"), 3u) << c.item << ": " << whole.xml;
    }
}

// A group read whose group table, or one of whose member tables (the
// group's servers), the database cannot read answers the failure with its
// reason, never an empty list as for a group nobody stored; a detail read
// of a table it cannot read answers the failure, not "not found". A group
// nobody stored still lists nothing with success, and once the tables are
// back each read lists the records.
TEST_F(EnumerationAnswers, AnUnreadableGroupTableAnswersTheFailureNotNothing)
{
    ASSERT_NO_FATAL_FAILURE(Start(kVariedSignals));
    auto exec = [&](const char *sql) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(sql);
    };
    const std::string brief = Req("<item type=\"RT_SIGNAL\" groupid=\"RT_SIGNAL.ROOT.ID\" detail=\"false\"/>");
    const std::string detailed = Req("<item type=\"RT_SIGNAL\" groupid=\"RT_SIGNAL.ROOT.ID\" detail=\"true\"/>");
    const std::string unknown = Req("<item type=\"RT_SIGNAL\" groupid=\"RT_GROUP.nobody\" detail=\"false\"/>");
    const std::string detailOfA1 = Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a1\"/>");
    Reply none = admin.Request(0x2003, unknown, 60000);
    ASSERT_TRUE(none.status);
    EXPECT_EQ(*none.status, Master(0)) << "a group nobody stored lists nothing: " << none.xml;

    struct Case {
        const char *what;
        std::uint32_t code;
        const std::string *body;
        const char *away;
        const char *back;
    };
    const Case cases[] = {
        {"group table, brief", 0x2003, &brief, "ALTER TABLE RT_GROUP RENAME TO RT_GROUP_AWAY;",
         "ALTER TABLE RT_GROUP_AWAY RENAME TO RT_GROUP;"},
        {"group table, detailed", 0x2003, &detailed, "ALTER TABLE RT_GROUP RENAME TO RT_GROUP_AWAY;",
         "ALTER TABLE RT_GROUP_AWAY RENAME TO RT_GROUP;"},
        {"the group's servers", 0x2003, &brief, "ALTER TABLE RT_3RDRESOURCESERVER RENAME TO RT_3RD_AWAY;",
         "ALTER TABLE RT_3RD_AWAY RENAME TO RT_3RDRESOURCESERVER;"},
        {"a detail of the type", 0x2005, &detailOfA1, "ALTER TABLE RT_SIGNAL RENAME TO RT_SIGNAL_AWAY;",
         "ALTER TABLE RT_SIGNAL_AWAY RENAME TO RT_SIGNAL;"},
    };
    for (const Case &c : cases) {
        ASSERT_NO_THROW(exec(c.away)) << c.what;
        Reply failed = admin.Request(c.code, *c.body, 60000);
        ASSERT_NO_THROW(exec(c.back)) << c.what;
        ASSERT_TRUE(failed.status) << c.what;
        EXPECT_EQ(*failed.status, kStatusHandlerFailed) << c.what << ": " << failed.xml;
        EXPECT_NE(failed.xml.find("could not"), std::string::npos) << c.what << ", says why: " << failed.xml;
        EXPECT_EQ(failed.xml.find("RT_SIGNAL.a"), std::string::npos) << c.what << ": " << failed.xml;
        Reply whole = admin.Request(c.code, *c.body, 60000);
        ASSERT_TRUE(whole.status) << c.what;
        EXPECT_EQ(*whole.status, Master(0)) << c.what << ": " << whole.xml;
        EXPECT_NE(whole.xml.find("oid=\"RT_SIGNAL.a1\""), std::string::npos) << c.what << ": " << whole.xml;
    }
}

// An account limited to the walls its wall right names, whose right the
// database cannot read (the right's table renamed away by another
// connection), is listed no wall: each read of walls (the group's detail
// list too, read in pages as it is written) answers the failure and names
// no wall, never every wall nor none as a success. Once the table is back it lists its
// own wall again, and only that one.
TEST_F(EnumerationAnswers, AWallRightThatCannotBeReadListsNoWall)
{
    ASSERT_NO_FATAL_FAILURE(Start(SeedUserSql("walls", "pw-walls", true) +
                                  "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.walls';\n"
                                  "INSERT INTO USER_WALL_RES (USERID, WALLID, START_COLUMN, START_ROW, END_COLUMN, "
                                  "END_ROW) VALUES ('RT_USER.walls', 'RT_WALL.mine', 0, 0, 0, 0);"));
    for (const char *id : {"mine", "other"}) {
        Reply add = admin.Request(
            0x2006, Req(std::string("<item type=\"RT_WALL\" detail=\"true\" groupid=\"\"><list><item type=\"RT_WALL\" "
                                    "oid=\"RT_WALL.") +
                        id + "\" name=\"" + id +
                        "\"><row>1</row><column>1</column><unitwidth>1920</unitwidth><unitheight>1080</unitheight>"
                        "</item></list></item>"));
        ASSERT_TRUE(add.status);
        ASSERT_EQ(*add.status, Master(0)) << add.xml;
    }
    MasterClient walls;
    ASSERT_TRUE(walls.Connect(run.port));
    ASSERT_EQ(*walls.Login("walls", "pw-walls").status, Master(0));
    const char *reads[][2] = {
        {"0x2004", "<item type=\"RT_WALL\" detail=\"false\"/>"},
        {"0x2004", "<item type=\"RT_WALL\" detail=\"true\"/>"},
        {"0x2003", "<item type=\"RT_WALL\" groupid=\"RT_WALL.ROOT.ID\" detail=\"false\"/>"},
        {"0x2003", "<item type=\"RT_WALL\" groupid=\"RT_WALL.ROOT.ID\" detail=\"true\"/>"},
        {"0x2010", "<item type=\"RT_WALL\" detail=\"false\" count=\"50\" begin=\"\"/>"},
    };
    auto code = [](const char *hex) { return static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)); };
    auto exec = [&](const char *sql) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(sql);
    };
    ASSERT_NO_THROW(exec("ALTER TABLE USER_WALL_RES RENAME TO USER_WALL_RES_AWAY;"));
    for (const auto &[hex, item] : reads) {
        Reply failed = walls.Request(code(hex), Req(item), 60000);
        ASSERT_TRUE(failed.status) << hex << " " << item;
        EXPECT_NE(*failed.status, Master(0)) << hex << " " << item << ": " << failed.xml;
        EXPECT_EQ(failed.xml.find("RT_WALL.other"), std::string::npos) << hex << " " << item << ": " << failed.xml;
    }
    ASSERT_NO_THROW(exec("ALTER TABLE USER_WALL_RES_AWAY RENAME TO USER_WALL_RES;"));
    for (const auto &[hex, item] : reads) {
        Reply whole = walls.Request(code(hex), Req(item), 60000);
        ASSERT_TRUE(whole.status) << hex << " " << item;
        EXPECT_EQ(*whole.status, Master(0)) << hex << " " << item << ": " << whole.xml;
        EXPECT_NE(whole.xml.find("RT_WALL.mine"), std::string::npos) << hex << " " << item << ": " << whole.xml;
        EXPECT_EQ(whole.xml.find("RT_WALL.other"), std::string::npos) << hex << " " << item << ": " << whole.xml;
    }
}

// A wall's power unit is found among the codec boxes: boxes that cannot be
// read answer the failure with its reason, not "the wall has no codec box".
TEST_F(EnumerationAnswers, UnreadableCodecBoxesAnswerTheFailureNotNoCodecBox)
{
    ASSERT_NO_FATAL_FAILURE(Start(kVariedSignals));
    auto exec = [&](const char *sql) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(sql);
    };
    const std::string power = "<request version=\"1\"><record oid=\"RT_WALL.w1\" "
                              "model=\"0\"><action>PROC_POWER_ON</action></record></request>";
    ASSERT_NO_THROW(exec("ALTER TABLE RT_DVS RENAME TO RT_DVS_AWAY;"));
    Reply failed = admin.Request(0x6007, power, 60000);
    ASSERT_TRUE(failed.status);
    EXPECT_EQ(*failed.status, kStatusHandlerFailed) << failed.xml;
    EXPECT_NE(failed.xml.find("could not read the codec boxes"), std::string::npos) << failed.xml;
    ASSERT_NO_THROW(exec("ALTER TABLE RT_DVS_AWAY RENAME TO RT_DVS;"));
    Reply none = admin.Request(0x6007, power, 60000);
    ASSERT_TRUE(none.status);
    EXPECT_EQ(*none.status & 0xFFFFFFFFu, 0x7001u) << "no codec box: " << none.xml;
}

// A signal list whose matrices or processors cannot be read cannot say
// which of its signals can be previewed: it answers the failure instead of
// going out marked wrong, and lists once they can be read.
TEST_F(EnumerationAnswers, ASignalListWhoseWiringCannotBeReadAnswersTheFailure)
{
    ASSERT_NO_FATAL_FAILURE(Start(kVariedSignals));
    auto exec = [&](const char *sql) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(sql);
    };
    // Neither list is read before the tables go: a list read before stays
    // shared until a change, which a table renamed behind the master is not.
    ASSERT_NO_THROW(exec("ALTER TABLE RT_MATRIX RENAME TO RT_MATRIX_AWAY;"));
    ASSERT_NO_THROW(exec("ALTER TABLE RT_PROCESSOR RENAME TO RT_PROCESSOR_AWAY;"));
    for (const char *detail : {"false", "true"}) {
        Reply failed =
            admin.Request(0x2004, Req(std::string("<item type=\"RT_SIGNAL\" detail=\"") + detail + "\"/>"), 60000);
        ASSERT_TRUE(failed.status) << detail;
        EXPECT_NE(*failed.status, Master(0)) << detail << ": " << failed.xml;
    }
    ASSERT_NO_THROW(exec("ALTER TABLE RT_MATRIX_AWAY RENAME TO RT_MATRIX;"));
    ASSERT_NO_THROW(exec("ALTER TABLE RT_PROCESSOR_AWAY RENAME TO RT_PROCESSOR;"));
    Reply whole = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"), 60000);
    ASSERT_TRUE(whole.status);
    EXPECT_EQ(*whole.status, Master(0)) << whole.xml;
    EXPECT_EQ(CountOf(whole.xml, " oid=\"RT_SIGNAL.a"), 3u) << whole.xml;
}

// A list of several pages is written a page at a time as it is read: when
// a later page cannot be read whole (its signals' matrices are gone: the IP
// cameras, first by name, need only the processors), the answer is the
// failure, never the pages written so far, brief or detailed; the same
// request lists the whole type once the table is back.
TEST_F(EnumerationAnswers, AListThatFailsAfterItsFirstPagesAnswersTheFailure)
{
    ASSERT_NO_FATAL_FAILURE(Start(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3500) "
        "INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, GROUPID, UINTID) SELECT 'RT_SIGNAL.p' || i, "
        "CASE WHEN i <= 3000 THEN 'a camera ' ELSE 'b input ' END || printf('%05d', i), "
        "CASE WHEN i <= 3000 THEN 'IPVIDEO' ELSE 'VGA' END, 'RT_SIGNAL.ROOT.ID', 30000 + i FROM n;"));
    auto exec = [&](const char *sql) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(sql);
    };
    ASSERT_NO_THROW(exec("ALTER TABLE RT_MATRIX RENAME TO RT_MATRIX_AWAY;"));
    for (const char *detail : {"false", "true"}) {
        Reply failed =
            admin.Request(0x2004, Req(std::string("<item type=\"RT_SIGNAL\" detail=\"") + detail + "\"/>"), 60000);
        ASSERT_TRUE(failed.status) << detail;
        EXPECT_NE(*failed.status, Master(0)) << detail;
        EXPECT_EQ(CountOf(failed.xml, " oid=\"RT_SIGNAL.p"), 0u) << detail;
    }
    ASSERT_NO_THROW(exec("ALTER TABLE RT_MATRIX_AWAY RENAME TO RT_MATRIX;"));
    for (const char *detail : {"false", "true"}) {
        Reply whole =
            admin.Request(0x2004, Req(std::string("<item type=\"RT_SIGNAL\" detail=\"") + detail + "\"/>"), 60000);
        ASSERT_TRUE(whole.status) << detail;
        EXPECT_EQ(*whole.status, Master(0)) << detail;
        EXPECT_EQ(CountOf(whole.xml, " oid=\"RT_SIGNAL.p"), 3500u) << detail;
        EXPECT_LT(whole.xml.find("name=\"a camera 03000\""), whole.xml.find("name=\"b input 03001\"")) << detail;
    }
}

// Watched devices are told to every matrix: a matrix list that cannot be
// read told none of them, and the answer says so instead of success.
TEST_F(EnumerationAnswers, WatchedDevicesWhoseMatricesCannotBeReadAnswerTheFailure)
{
    ASSERT_NO_FATAL_FAILURE(Start(kVariedSignals));
    const std::string watch =
        Req("<item><oid>RT_SIGNAL.a2</oid><device><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a1\"/></device></item>");
    Reply told = admin.Request(0x5010, watch, 60000);
    ASSERT_TRUE(told.status);
    EXPECT_EQ(*told.status, Master(0)) << told.xml;
    {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML("ALTER TABLE RT_MATRIX RENAME TO RT_MATRIX_AWAY;");
    }
    Reply failed = admin.Request(0x5010, watch, 60000);
    ASSERT_TRUE(failed.status);
    EXPECT_NE(*failed.status, Master(0)) << failed.xml;
}

// 0x5009: the sender of online states learns whether they were stored. Every
// state stored (a processor's, which no table keeps, is no failure) answers
// success; a state of a device the database does not hold (deleted
// meanwhile) answers the database's "not found", is logged with its id, and
// the other states of the request are stored all the same.
TEST_F(EnumerationAnswers, OnlineStatesOfDevicesNotStoredAnswerTheFailure)
{
    ASSERT_NO_FATAL_FAILURE(Start(kVariedSignals));
    auto online = [&](const char *oid) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        auto q = db.execQuery((std::string("SELECT ONLINE FROM RT_SIGNAL WHERE OID = '") + oid + "'").c_str());
        return q.eof() ? std::string("(no row)") : std::string(q.getStringField(0));
    };
    const std::uint64_t notFound = (std::uint64_t{0x40001} << 32) | 0x2006;
    const struct {
        const char *name, *items;
        std::uint64_t status;
        const char *a1, *a2;
    } cases[] = {
        {"every state stored",
         "<item oid=\"RT_SIGNAL.a1\"><status>true</status></item>"
         "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a2\"><status>false</status></item>"
         "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\"><status>false</status></item>",
         Master(0), "true", "false"},
        {"one device not stored",
         "<item oid=\"RT_SIGNAL.gone\"><status>true</status></item>"
         "<item oid=\"RT_SIGNAL.a2\"><status>true</status></item>",
         notFound, "true", "true"},
    };
    for (const auto &c : cases) {
        Reply r = admin.Request(0x5009, Req(c.items), 60000);
        ASSERT_TRUE(r.status) << c.name << r.xml;
        EXPECT_EQ(*r.status, c.status) << c.name << " " << r.xml;
        EXPECT_EQ(online("RT_SIGNAL.a1"), c.a1) << c.name;
        EXPECT_EQ(online("RT_SIGNAL.a2"), c.a2) << c.name;
    }
    EXPECT_EQ(online("RT_SIGNAL.gone"), "(no row)");
    // More states than a list request may name: refused whole, nothing stored.
    std::string many;
    for (int i = 0; i < 257; ++i)
        many += "<item oid=\"RT_SIGNAL.a1\"><status>false</status></item>";
    Reply tooMany = admin.Request(0x5009, Req(many), 60000);
    ASSERT_TRUE(tooMany.status) << tooMany.xml;
    EXPECT_EQ(*tooMany.status, Master(0x1012)) << tooMany.xml;
    EXPECT_EQ(online("RT_SIGNAL.a1"), "true");
    EXPECT_TRUE(run.service.WaitForOutput("the online state of RT_SIGNAL.gone was not stored (0x4000100002006)", 10000))
        << run.service.Output();
}

namespace {

// A line of a process's /proc status in KiB ("VmRSS", "VmHWM"); -1 when it
// cannot be read.
long StatusKiBOf(pid_t pid, const std::string &name)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    return -1;
}

} // namespace

// A registered platform's 12,000 cameras listed by type in detail: the
// answer is whole (every camera, in name order, with its fields and extra
// values), and the master writes it without holding the full records of the
// whole type beside its text: its resident peak while answering stays far
// below what the list read whole cost (about +64 MiB for such cameras).
TEST_F(EnumerationAnswers, ATypeOfTwelveThousandCamerasIsListedWithoutHoldingItWhole)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's shadow memory grows with every byte touched: no bound of the RSS holds";
#endif
    constexpr int kCameras = 12000;
    ASSERT_NO_FATAL_FAILURE(Start(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kCameras) +
        ") INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, MODEL, EXTRA, GROUPID, SECTION, UINTID, PTZ) SELECT "
        "'RT_SIGNAL.cam' || i, 'Platform camera ' || i, 'IPVIDEO', 'GB28181', '<root><VData>' || "
        "'<item><first>DeviceID</first><second>3402000000132' || printf('%07d', i) || '</second></item>' || "
        "'<item><first>ParentID</first><second>34020000002000000001</second></item>' || "
        "'<item><first>Manufacturer</first><second>Maker of cameras &amp; domes</second></item>' || "
        "'<item><first>Address</first><second>Gate ' || i || ', north side of the depot</second></item>' || "
        "'<item><first>IPAddress</first><second>10.' || (i / 65536) || '.' || (i / 256 % 256) || '.' || "
        "(i % 256) || '</second></item>' || '<item><first>Port</first><second>5060</second></item>' || "
        "'<item><first>Status</first><second>ON</second></item>' || "
        "'<item><first>Longitude</first><second>120.' || i || '</second></item>' || "
        "'<item><first>Latitude</first><second>30.' || i || '</second></item>' || "
        "'<item><first>PlatformID</first><second>34020000002000000001</second></item>' || "
        "'</VData></root>', 'RT_SIGNAL.ROOT.ID', 'Platform department ' || (i % 40), 20000 + i, 'true' FROM n;"));
    const pid_t master = run.service.Pid();
    ASSERT_GT(master, 0);
    // A brief list first: the database's pages and the session's buffers
    // are in use before the peak is taken.
    Reply brief = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"false\"/>"), 60000);
    ASSERT_TRUE(brief.status);
    ASSERT_EQ(CountOf(brief.xml, " oid=\"RT_SIGNAL.cam"), size_t(kCameras));
    brief = {};

    // A new peak starts at what is resident now (root may reset another
    // process's peak).
    std::ofstream(std::filesystem::path("/proc") / std::to_string(master) / "clear_refs") << "5";
    const long before = StatusKiBOf(master, "VmRSS");
    ASSERT_GT(before, 0);
    ASSERT_LE(StatusKiBOf(master, "VmHWM"), before + 1024) << "the peak was not reset";
    Reply all = admin.Request(0x2004, Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>"), 60000);
    const long peak = StatusKiBOf(master, "VmHWM");
    ASSERT_TRUE(all.status);
    std::printf("[ memory   ] %d cameras listed in detail: master resident %ld KiB before, peak %ld KiB (+%ld KiB), "
                "answer %zu bytes\n",
                kCameras, before, peak, peak - before, all.xml.size());
    EXPECT_EQ(*all.status, Master(0));
    EXPECT_EQ(CountOf(all.xml, " oid=\"RT_SIGNAL.cam"), size_t(kCameras));
    EXPECT_EQ(CountOf(all.xml, "<first>DeviceID</first>"), size_t(kCameras));
    // Natural name order across the pages, and a few records' fields.
    const size_t first = all.xml.find("oid=\"RT_SIGNAL.cam1\" name=\"Platform camera 1\"");
    const size_t second = all.xml.find("oid=\"RT_SIGNAL.cam2\" name=\"Platform camera 2\"");
    const size_t middle = all.xml.find("oid=\"RT_SIGNAL.cam6001\" name=\"Platform camera 6001\"");
    const size_t last = all.xml.find("oid=\"RT_SIGNAL.cam12000\" name=\"Platform camera 12000\"");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(middle, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, middle);
    EXPECT_LT(middle, last);
    EXPECT_NE(all.xml.find("<first>DeviceID</first><second>34020000001320006001</second>", middle),
              std::string::npos)
        << all.xml.substr(middle, 1500);
    EXPECT_NE(all.xml.find("<second>Gate 12000, north side of the depot</second>", last), std::string::npos);
    EXPECT_NE(all.xml.find("Section=\"Platform department 1\"", middle), std::string::npos);
    EXPECT_NE(all.xml.find("<output>IPVIDEO</output>", last), std::string::npos);
    EXPECT_NE(all.xml.find("<record><item type=\"RT_SIGNAL\" detail=\"true\"><list>"), std::string::npos);
    EXPECT_TRUE(all.xml.ends_with("</list><group/></item></record></response>")) << all.xml.substr(all.xml.size() - 200);
    // The answer's own frame is in the peak, and so are the page being
    // written and the allocator's per-thread arenas (19-24 MiB in all here,
    // of which the frame is 13.5). The records of the whole type read at
    // once would add about 60 MiB more: the bound sits between the two.
    const long frameKiB = long(all.xml.size() / 1024);
    EXPECT_LT(peak - before, frameKiB + 20 * 1024) << "KiB at the peak";
}

// A large answer the socket is still sending when the session's next
// request is answered, and the answers after it on the same session: every
// one whole and the same as on a session of its own.
TEST_F(EnumerationAnswers, StayWholeBehindALargeAnswerOnTheSameSession)
{
    // Enough signals for an answer of several MiB, more than the socket
    // takes at once.
    ASSERT_NO_FATAL_FAILURE(Start(std::string(kVariedSignals) +
                                  "\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                  "INSERT INTO RT_SIGNAL (OID, NAME, GROUPID, UINTID) SELECT 'RT_SIGNAL.f' || i, "
                                  "'filler ' || i, 'RT_SIGNAL.ROOT.ID', 10000 + i FROM n;"));
    const std::string all = Req("<item type=\"RT_SIGNAL\" detail=\"true\"/>");
    const std::string brief = Req("<item type=\"RT_SIGNAL\" detail=\"false\"/>");
    const std::string page = Req("<item type=\"RT_SIGNAL\" detail=\"true\" count=\"3\" begin=\"A1\"/>");
    MasterClient alone;
    ASSERT_TRUE(alone.Connect(run.port));
    ASSERT_EQ(*alone.Login(kAdminName, kAdminPassword).status, Master(0));
    const std::pair<std::uint32_t, const std::string *> asked[] = {{0x2004, &all}, {0x2004, &brief}, {0x2010, &page}};
    std::vector<std::string> expected;
    for (const auto &[code, body] : asked) {
        Reply r = alone.Request(code, *body, 60000);
        ASSERT_TRUE(r.status);
        expected.push_back(WithoutTimes(r.xml));
    }
    ASSERT_EQ(CountOf(expected[0], " oid=\"RT_SIGNAL."), 20003u);
    ASSERT_EQ(CountOf(expected[1], " oid=\"RT_SIGNAL."), 20003u);
    ASSERT_EQ(CountOf(expected[2], " oid=\"RT_SIGNAL."), 3u);

    // All three in one write, nothing read until every one is answered: the
    // second large answer is written while the first is still being sent
    // (a small receive buffer keeps most of it in the master's socket).
    const int small = 64 * 1024;
    ASSERT_EQ(setsockopt(admin.Wire().Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    std::string bytes;
    for (std::uint32_t i = 0; i < 3; ++i)
        bytes += WireClient::Encode(501 + i, asked[i].first, ToU16(*asked[i].second));
    ASSERT_TRUE(admin.Wire().SendRaw(bytes));
    std::map<std::uint32_t, std::string> got;
    while (got.size() < 3) {
        auto p = admin.Wire().Read(60000);
        ASSERT_TRUE(p);
        if (p->words[1] >= 501 && p->words[1] <= 503)
            got[p->words[1]] = FromU16Bytes(p->body);
    }
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(WithoutTimes(got[501 + i]) == expected[i]) << i << ": " << got[501 + i].size() << " bytes";
    // Asked one after the other: the block of the large answer is written again.
    for (int round = 0; round < 2; ++round)
        for (size_t i : {2u, 0u, 1u}) {
            Reply r = admin.Request(asked[i].first, *asked[i].second, 60000);
            EXPECT_TRUE(WithoutTimes(r.xml) == expected[i]) << round << " " << i;
        }
}

// A pad asks for modes without their window sets: the full form stops after
// the mode's extras, only when both "detail" and "isPad" are set, and only
// for the modes; the stored mode keeps its window for everyone else.
TEST_F(EnumerationAnswers, APadListsModesWithoutTheirWindowSets)
{
    ASSERT_NO_FATAL_FAILURE(Start(
        "INSERT INTO RT_MODE (OID, NAME, WALL_ID, GROUPID, EXTRA) VALUES ('RT_MODE.pad', 'pad', 'RT_WALL.w1', "
        "'RT_MODE.ROOT.ID', '<root><VData><item><first>note</first><second><item><first>k</first>"
        "<second>kept</second></item></second></item></VData></root>');"
        "INSERT INTO MODE_WINDOW (OID, GROUP_ID, WINDOW_TYPE, [LEFT], TOP, WIDTH, HEIGHT, SPATH_ROAD, SEQ) VALUES "
        "('RT_MODE.pad', 'G.pad-window', 'WT_DSP', 0, 0, 1920, 1080, '', 0);"));
    struct Case {
        const char *item;
        bool extras;  // the mode's extras are written
        bool windows; // its window set is written
    };
    const Case cases[] = {
        {"<item type=\"RT_MODE\" detail=\"true\" isPad=\"true\"/>", true, false},
        {"<item type=\"RT_MODE\" detail=\"true\" isPad=\"false\"/>", true, true},
        {"<item type=\"RT_MODE\" detail=\"true\"/>", true, true},
        {"<item type=\"RT_MODE\" detail=\"false\" isPad=\"true\"/>", false, false},
        // After a pad's answer the stored mode is whole again.
        {"<item type=\"RT_MODE\" detail=\"true\" isPad=\"false\"/>", true, true},
    };
    for (const Case &c : cases) {
        Reply r = admin.Request(0x2004, Req(c.item));
        ASSERT_TRUE(r.status) << c.item;
        EXPECT_EQ(*r.status, Master(0)) << c.item << ": " << r.xml;
        EXPECT_NE(r.xml.find("oid=\"RT_MODE.pad\""), std::string::npos) << c.item << ": " << r.xml;
        EXPECT_EQ(r.xml.find("<second>kept</second>") != std::string::npos, c.extras) << c.item << ": " << r.xml;
        EXPECT_EQ(r.xml.find("G.pad-window") != std::string::npos, c.windows) << c.item << ": " << r.xml;
        EXPECT_EQ(r.xml.find("<closedwndtype") != std::string::npos, c.windows) << c.item << ": " << r.xml;
    }
    // Another type in the same request is not cut short by the flag.
    Reply mixed = admin.Request(0x2004, Req("<item type=\"RT_MODE\" detail=\"true\" isPad=\"true\"/>"
                                            "<item type=\"RT_SIGNAL\" detail=\"true\" isPad=\"true\"/>"));
    ASSERT_TRUE(mixed.status);
    EXPECT_EQ(mixed.xml.find("G.pad-window"), std::string::npos) << mixed.xml;
    EXPECT_NE(mixed.xml.find("type=\"RT_SIGNAL\" detail=\"true\""), std::string::npos) << mixed.xml;
}

namespace {

// The LED cells are listed by type as every device kind is (the LED wall's
// dialogs and the device lists ask for them): every way of listing them
// answers an empty list, and the master's logs, read after it stopped,
// hold no SQL error.
TEST(LedCellLists, EveryListOfLedCellsIsEmptyAndLogsNoSqlError)
{
    MasterRun run;
    ASSERT_TRUE(run.Start()) << run.service.Output();
    {
        MasterClient admin;
        ASSERT_TRUE(admin.Connect(run.port));
        Reply in = admin.Login(kAdminName, kAdminPassword);
        ASSERT_TRUE(in.status) << in.xml;
        const std::pair<std::uint32_t, std::string> requests[] = {
            {0x2004, Req("<item type=\"RT_LEDCELL\" detail=\"false\"/>")},
            {0x2004, Req("<item type=\"RT_LEDCELL\" detail=\"true\"/>")},
            {0x2003, Req("<item type=\"RT_LEDCELL\" groupid=\"RT_LEDCELL.ROOT.ID\"/>")},
            {0x2010, Req("<item type=\"RT_LEDCELL\" count=\"5\"/>")},
            {0x2001, Req("<item type=\"RT_LEDCELL\"/>")},
        };
        for (const auto &[code, body] : requests) {
            Reply r = admin.Request(code, body);
            ASSERT_TRUE(r.status) << body;
            EXPECT_EQ(*r.status, Master(0)) << body << ": " << r.xml;
            EXPECT_EQ(r.xml.find("<item oid="), std::string::npos) << "no LED cell is stored: " << r.xml;
        }
    }
    ASSERT_TRUE(run.service.Type("q"));
    EXPECT_EQ(run.service.WaitExit(30000), 0) << run.service.Output();
    namespace fs = std::filesystem;
    std::vector<fs::path> files{run.dir.path() / "service.out"}; // the console
    for (const auto &e : fs::recursive_directory_iterator(run.dir.path()))
        if (e.is_regular_file() && e.path().extension() == ".log")
            files.push_back(e.path());
    ASSERT_GT(files.size(), 1u) << "no log file";
    for (const fs::path &file : files) {
        const std::string text = qsvtest::ReadFile(file);
        EXPECT_EQ(text.find("SQLITE_"), std::string::npos) << file << ":\n" << text;
    }
}

} // namespace

namespace {

// A processor record as the wall configuration stores one: by a modify of
// its whole record, whether it is stored yet or not.
std::string ProcessorChange(const std::string &oid, const std::string &name, const std::string &model, int port)
{
    return Req("<item type=\"RT_PROCESSOR\" detail=\"true\"><list><item type=\"RT_PROCESSOR\" oid=\"" + oid +
               "\" name=\"" + name + "\"><model>" + model + "</model><ctrlstring>" + model + "://127.0.0.1:" +
               std::to_string(port) + "/sysid=127.0.0.1</ctrlstring><row>1</row><column>2</column>"
               "<unitwidth>1920</unitwidth><unitheight>1080</unitheight></item></list></item>");
}

std::vector<std::string> StoredProcessors(const std::filesystem::path &dir)
{
    std::vector<std::string> out;
    CppSQLite3DB db;
    db.open((dir / "VResource" / "VResource.db").string().c_str());
    for (auto q = db.execQuery("select OID, NAME from RT_PROCESSOR order by OID"); !q.eof(); q.nextRow())
        out.push_back(std::string(q.getStringField(0)) + " " + q.getStringField(1));
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Adding a processor beside three stored ones changes that processor only;
// one whose row cannot be stored (its name is taken) leaves every row as it
// was and is answered as a failure that says why, in the answer's
// user-log detail and in the master's log.
TEST_F(ResourceHandlers, AddingAProcessorChangesThatProcessorOnly)
{
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        Reply r = admin.Request(0x2007, ProcessorChange("RT_PROCESSOR.demo" + n, "Demo " + n, "ORV 600T", 15600 + i));
        ASSERT_TRUE(r.status);
        ASSERT_EQ(*r.status, Master(0)) << r.xml;
    }
    const std::vector<std::string> three = StoredProcessors(run.dir.path());
    ASSERT_EQ(three.size(), 3u);

    Reply added = admin.Request(0x2007, ProcessorChange("orv.600t-127.0.0.1", "127.0.0.1", "ORV 600T", 15600));
    ASSERT_TRUE(added.status);
    EXPECT_EQ(*added.status, Master(0)) << added.xml;
    std::vector<std::string> four = three;
    four.push_back("orv.600t-127.0.0.1 127.0.0.1");
    std::sort(four.begin(), four.end());
    EXPECT_EQ(StoredProcessors(run.dir.path()), four);
    Reply listed = admin.Request(0x2004, Req("<item type=\"RT_PROCESSOR\" detail=\"false\"/>"));
    EXPECT_EQ(CountOf(listed.xml, "type=\"RT_PROCESSOR\" oid="), 4u) << listed.xml;

    // A second one under the same name: refused, nothing changes.
    Reply taken = admin.Request(0x2007, ProcessorChange("q5-127.0.0.1", "127.0.0.1", "Q Series", 15606));
    ASSERT_TRUE(taken.status);
    EXPECT_NE(*taken.status, Master(0)) << taken.xml;
    EXPECT_EQ(StoredProcessors(run.dir.path()), four);
    listed = admin.Request(0x2004, Req("<item type=\"RT_PROCESSOR\" detail=\"false\"/>"));
    EXPECT_EQ(CountOf(listed.xml, "type=\"RT_PROCESSOR\" oid="), 4u) << listed.xml;
    EXPECT_EQ(listed.xml.find("q5-127.0.0.1"), std::string::npos) << listed.xml;
    const std::vector<std::string> rows = LoggedStatuses("COMMAND_MODIFY_RESOURCE");
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows.back().find("q5-127.0.0.1"), std::string::npos) << rows.back();
    // The record's own status, which the client reads with the answer's
    // detail, names why: its name is another processor's (the resource
    // database's "name taken", 0x1002).
    const std::size_t status = rows.back().find("status=\"");
    ASSERT_NE(status, std::string::npos) << rows.back();
    EXPECT_EQ(std::stoull(rows.back().substr(status + 8)) & 0xFFFFFFFFu, 0x1002u) << rows.back();
}

namespace {

// One processor record of a modify, as ProcessorChange writes it.
std::string ProcessorItem(const std::string &oid, const std::string &name, int port)
{
    return "<item type=\"RT_PROCESSOR\" oid=\"" + oid + "\" name=\"" + name +
           "\"><model>ORV 600T</model><ctrlstring>ORV 600T://127.0.0.1:" + std::to_string(port) +
           "/sysid=127.0.0.1</ctrlstring><row>1</row><column>2</column><unitwidth>1920</unitwidth>"
           "<unitheight>1080</unitheight></item>";
}

std::string ProcessorList(const std::string &items)
{
    return "<item type=\"RT_PROCESSOR\" detail=\"true\"><list>" + items + "</list></item>";
}

// Every column of every row of a table, row by row, to compare a file
// before and after a change.
std::vector<std::string> TableRows(const std::filesystem::path &dir, const std::string &table)
{
    std::vector<std::string> out;
    CppSQLite3DB db;
    db.open((dir / "VResource" / "VResource.db").string().c_str());
    for (auto q = db.execQuery(("select * from \"" + table + "\"").c_str()); !q.eof(); q.nextRow()) {
        std::string row;
        for (int i = 0; i < q.numFields(); ++i)
            row += std::string(q.fieldValue(i) ? q.fieldValue(i) : "<null>") + "|";
        out.push_back(row);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every row of every table of the resource database, by table.
std::map<std::string, std::vector<std::string>> AllRows(const std::filesystem::path &dir)
{
    std::vector<std::string> tables;
    {
        CppSQLite3DB db;
        db.open((dir / "VResource" / "VResource.db").string().c_str());
        for (auto q = db.execQuery("select name from sqlite_master where type = 'table' order by name"); !q.eof();
             q.nextRow())
            tables.push_back(q.getStringField(0));
    }
    std::map<std::string, std::vector<std::string>> out;
    for (const auto &t : tables)
        out[t] = TableRows(dir, t);
    return out;
}

// The low statuses of the records of the last user-log row of an action,
// in the order the request named them, by record id.
std::map<std::string, std::uint32_t> RecordStatuses(const std::string &row)
{
    std::map<std::string, std::uint32_t> out;
    for (std::size_t at = row.find("oid=\""); at != std::string::npos; at = row.find("oid=\"", at + 1)) {
        const std::size_t end = row.find('"', at + 5);
        const std::size_t status = row.find("status=\"", at);
        if (end == std::string::npos || status == std::string::npos)
            break;
        out[row.substr(at + 5, end - at - 5)] = std::uint32_t(std::stoull(row.substr(status + 8)) & 0xFFFFFFFFu);
    }
    return out;
}

// Stores the processors "Demo 1" to "Demo 3" (RT_PROCESSOR.demo1 to 3) by
// modifies, as the wall configuration does.
void StoreThreeProcessors(MasterClient &admin)
{
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        Reply r = admin.Request(0x2007, ProcessorChange("RT_PROCESSOR.demo" + n, "Demo " + n, "ORV 600T", 15600 + i));
        ASSERT_TRUE(r.status);
        ASSERT_EQ(*r.status, Master(0)) << r.xml;
    }
}

} // namespace

// A change of several records is stored whole or not at all: when one of
// them cannot be stored (its name is another processor's), the rows of the
// others written before it are put back, the file holds every row as it
// was, the master lists what it held, and the answer is a failure whose
// record statuses name the one that failed and the others as undone with
// it. Records in one list and in two lists of one request alike.
TEST_F(ResourceHandlers, AChangeOfSeveralRecordsIsStoredWholeOrNotAtAll)
{
    StoreThreeProcessors(admin);
    if (HasFatalFailure())
        return;
    const std::vector<std::string> before = TableRows(run.dir.path(), "RT_PROCESSOR");
    ASSERT_EQ(before.size(), 3u);

    struct Case {
        const char *what;
        std::string body;
        std::string undone, refused;
    };
    const std::vector<Case> cases = {
        {"one list: a renamed processor, then a new one under a taken name",
         Req(ProcessorList(ProcessorItem("RT_PROCESSOR.demo1", "Renamed 1", 15601) +
                           ProcessorItem("RT_PROCESSOR.fresh", "Demo 2", 15610))),
         "RT_PROCESSOR.demo1", "RT_PROCESSOR.fresh"},
        {"two lists: a new processor, then a stored one renamed to a taken name",
         Req(ProcessorList(ProcessorItem("RT_PROCESSOR.fresh", "Fresh", 15610)) +
             ProcessorList(ProcessorItem("RT_PROCESSOR.demo3", "Demo 1", 15603))),
         "RT_PROCESSOR.fresh", "RT_PROCESSOR.demo3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = admin.Request(0x2007, c.body);
        ASSERT_TRUE(r.status);
        EXPECT_NE(*r.status, Master(0)) << r.xml;
        EXPECT_EQ(TableRows(run.dir.path(), "RT_PROCESSOR"), before);
        Reply listed = admin.Request(0x2004, Req("<item type=\"RT_PROCESSOR\" detail=\"false\"/>"));
        EXPECT_EQ(CountOf(listed.xml, "type=\"RT_PROCESSOR\" oid="), 3u) << listed.xml;
        EXPECT_EQ(listed.xml.find("Renamed 1"), std::string::npos) << listed.xml;
        EXPECT_EQ(listed.xml.find("RT_PROCESSOR.fresh"), std::string::npos) << listed.xml;
        const std::vector<std::string> rows = LoggedStatuses("COMMAND_MODIFY_RESOURCE");
        ASSERT_FALSE(rows.empty());
        const auto statuses = RecordStatuses(rows.back());
        ASSERT_TRUE(statuses.count(c.undone) && statuses.count(c.refused)) << rows.back();
        EXPECT_EQ(statuses.at(c.refused), 0x1002u) << rows.back(); // the resource database's "name taken"
        EXPECT_EQ(statuses.at(c.undone), 0x2019u) << rows.back();  // undone with it
    }

    // The same change without the taken name is stored whole.
    Reply stored = admin.Request(0x2007, Req(ProcessorList(ProcessorItem("RT_PROCESSOR.demo1", "Renamed 1", 15601)) +
                                             ProcessorList(ProcessorItem("RT_PROCESSOR.fresh", "Fresh", 15610))));
    ASSERT_TRUE(stored.status);
    EXPECT_EQ(*stored.status, Master(0)) << stored.xml;
    std::vector<std::string> names = StoredProcessors(run.dir.path());
    EXPECT_EQ(names, (std::vector<std::string>{"RT_PROCESSOR.demo1 Renamed 1", "RT_PROCESSOR.demo2 Demo 2",
                                               "RT_PROCESSOR.demo3 Demo 3", "RT_PROCESSOR.fresh Fresh"}));
}

// A processor modify that leaves out inputs signals are tied to would delete
// those ties unasked (a record built from a part of the stored one): it is
// refused with its own status and the file keeps every input and tie. A
// modify that keeps the tied inputs is stored, and so is one that keeps an
// input and changes what feeds it.
TEST_F(ResourceHandlers, AProcessorModifyLeavingOutTiedInputsIsRefusedAndKeepsThem)
{
    auto fedBy = [](int logicNo, const std::string &signal) {
        return "<item logicno=\"" + std::to_string(logicNo) + "\">" +
               (signal.empty() ? std::string()
                               : "<headwater><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL." + signal +
                                     "\"/></headwater>") +
               "</item>";
    };
    auto processor = [](const std::string &name, const std::string &inports) {
        return Req("<item type=\"RT_PROCESSOR\" detail=\"true\"><list><item type=\"RT_PROCESSOR\" "
                   "oid=\"RT_PROCESSOR.p\" name=\"" +
                   name + "\">" + (inports.empty() ? std::string() : "<inport>" + inports + "</inport>") +
                   "</item></list></item>");
    };
    auto inputs = [&] {
        std::vector<std::string> out;
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        for (auto q = db.execQuery("select CHANNEL, ifnull(HEADWATER_OID, '-') from INPORT where OID = "
                                   "'RT_PROCESSOR.p' order by CHANNEL, HEADWATER_OID");
             !q.eof(); q.nextRow())
            out.push_back(std::string(q.getStringField(0)) + " " + q.getStringField(1));
        return out;
    };
    Reply added = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list>"
                                            "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.a\" name=\"a\"/>"
                                            "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.b\" name=\"b\"/>"
                                            "</list></item>"));
    ASSERT_EQ(*added.status, Master(0)) << added.xml;
    added = admin.Request(0x2006, processor("p", fedBy(1, "a") + fedBy(2, "b") + fedBy(3, "")));
    ASSERT_EQ(*added.status, Master(0)) << added.xml;
    const std::vector<std::string> all{"1 RT_SIGNAL.a", "2 RT_SIGNAL.b", "3 -"};
    ASSERT_EQ(inputs(), all);

    const std::pair<const char *, std::string> refused[] = {
        {"no inputs at all", processor("renamed", "")},
        {"tied input 2 left out", processor("renamed", fedBy(1, "a") + fedBy(3, ""))},
    };
    for (const auto &[what, body] : refused) {
        SCOPED_TRACE(what);
        Reply r = admin.Request(0x2007, body);
        ASSERT_TRUE(r.status);
        EXPECT_NE(*r.status, Master(0)) << r.xml;
        EXPECT_EQ(inputs(), all);
        EXPECT_EQ(StoredProcessors(run.dir.path()), std::vector<std::string>{"RT_PROCESSOR.p p"});
        const std::vector<std::string> rows = LoggedStatuses("COMMAND_MODIFY_RESOURCE");
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(RecordStatuses(rows.back())["RT_PROCESSOR.p"], 0x1009u) << rows.back();
    }

    // Untied input 3 may go; a tied input may be fed by another signal.
    Reply kept = admin.Request(0x2007, processor("renamed", fedBy(1, "b") + fedBy(2, "b")));
    ASSERT_TRUE(kept.status);
    EXPECT_EQ(*kept.status, Master(0)) << kept.xml;
    EXPECT_EQ(inputs(), (std::vector<std::string>{"1 RT_SIGNAL.b", "2 RT_SIGNAL.b"}));
    EXPECT_EQ(StoredProcessors(run.dir.path()), std::vector<std::string>{"RT_PROCESSOR.p renamed"});
}

// Every change of several records is stored whole or not at all, as a
// modify of several is: an add of several records in one list or several,
// a delete of several, a delete from groups, a delete of pairs, a copy
// into groups and a move into groups, one of whose records is refused (a
// name another processor holds, a record of no type, a group nobody stored,
// a group of another kind), leave every row of the file as it was, answer the failure with the
// refused record's own status and the others' "undone with it", and
// announce nothing to another client.
TEST_F(ResourceHandlers, EveryChangeOfSeveralRecordsIsStoredWholeOrNotAtAll)
{
    StoreThreeProcessors(admin);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(*admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" "
                                         "oid=\"RT_SIGNAL.beacon\" name=\"beacon\"/></list></item>"))
                   .status,
              Master(0));
    ASSERT_EQ(*admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"false\"><group><item type=\"RT_GROUP\" "
                                         "oid=\"RT_GROUP.sg\" name=\"sg\"/></group></item><item type=\"RT_SIGNAL\" "
                                         "detail=\"true\"><list><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.other\" "
                                         "name=\"other\"/></list></item>"))
                   .status,
              Master(0));
    ASSERT_EQ(TableRows(run.dir.path(), "RT_PROCESSOR").size(), 3u);

    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    watcher.ReadUntil(0, 300);

    const std::string processorGroup = "<item type=\"RT_PROCESSOR\" detail=\"false\"><group><item type=\"RT_GROUP\" "
                                       "oid=\"RT_GROUP.pg\" name=\"pg\"/></group></item>";
    struct Case {
        const char *what;
        std::uint32_t code;
        std::string body;
        const char *logged; // the user-log action, when it has a name to be logged by
        std::string undone, refused;
    };
    const std::vector<Case> cases = {
        {"add: one list, a new processor, then one under a taken name", 0x2006,
         Req(ProcessorList(ProcessorItem("RT_PROCESSOR.fresh", "Fresh", 15610) +
                           ProcessorItem("RT_PROCESSOR.fresh2", "Demo 2", 15611))),
         "COMMAND_ADD_RESOURCE", "RT_PROCESSOR.fresh", "RT_PROCESSOR.fresh2"},
        {"add: two lists, a group of the processor tree, then a processor under a taken name", 0x2006,
         Req(processorGroup + ProcessorList(ProcessorItem("RT_PROCESSOR.fresh2", "Demo 3", 15611))),
         "COMMAND_ADD_RESOURCE", "RT_GROUP.pg", "RT_PROCESSOR.fresh2"},
        {"delete: a processor, then a record of no type", 0x2008,
         Req("<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.demo1\"/><item type=\"0\" oid=\"RT_PROCESSOR.demo2\"/>"),
         "COMMAND_DELETE_RESOURCE", "RT_PROCESSOR.demo1", "RT_PROCESSOR.demo2"},
        {"delete from groups: a processor from its group, then a record of no type from another entry", 0x2014,
         Req("<item><resource><item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.demo1\"/></resource><groupid></groupid>"
             "</item><item><resource><item type=\"0\" oid=\"RT_PROCESSOR.demo2\"/></resource>"
             "<groupid>RT_PROCESSOR.ROOT.ID</groupid></item>"),
         "COMMAND_DELETE_RESOURCE_BY_GROUP", "RT_PROCESSOR.demo1", "RT_PROCESSOR.demo2"},
        {"delete pairs: a processor with its group, then a record of no type", 0x2016,
         Req("<item><first type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.demo1\"/><second>RT_PROCESSOR.ROOT.ID</second>"
             "</item><item><first type=\"0\" oid=\"RT_PROCESSOR.demo2\"/><second>RT_PROCESSOR.ROOT.ID</second></item>"),
         nullptr, "RT_PROCESSOR.demo1", "RT_PROCESSOR.demo2"},
        {"copy: a signal into a group, then one into a group nobody stored", 0x2013,
         Req("<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"RT_GROUP.sg\"><list><item type=\"RT_SIGNAL\" "
             "oid=\"RT_SIGNAL.beacon\" name=\"beacon\"/></list></item><item type=\"RT_SIGNAL\" detail=\"false\" "
             "groupid=\"RT_GROUP.nowhere\"><list><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.other\" "
             "name=\"other\"/></list></item>"),
         "COMMAND_COPY_RESOURCE_TO_GROUP", "RT_SIGNAL.beacon", "RT_SIGNAL.other"},
        {"move: a signal into a group, then a processor into that group of signals", 0x2009,
         Req("<item groupid=\"RT_GROUP.sg\"><oid_list><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.beacon\"/></oid_list>"
             "</item><item groupid=\"RT_GROUP.sg\"><oid_list><item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.demo1\"/>"
             "</oid_list></item>"),
         "COMMAND_MOVE_RESOURCE", "RT_SIGNAL.beacon", "RT_PROCESSOR.demo1"},
    };
    int beacon = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = AllRows(run.dir.path());
        Reply r = admin.Request(c.code, c.body);
        ASSERT_TRUE(r.status);
        EXPECT_NE(*r.status, Master(0)) << r.xml;
        EXPECT_EQ(AllRows(run.dir.path()), before);
        // The master holds what its file holds.
        Reply listed = admin.Request(0x2004, Req("<item type=\"RT_PROCESSOR\" detail=\"false\"/>"));
        EXPECT_EQ(CountOf(listed.xml, "type=\"RT_PROCESSOR\" oid="), 3u) << listed.xml;
        EXPECT_EQ(listed.xml.find("RT_PROCESSOR.fresh"), std::string::npos) << listed.xml;
        if (c.logged) {
            const std::vector<std::string> rows = LoggedStatuses(c.logged);
            ASSERT_FALSE(rows.empty());
            const auto statuses = RecordStatuses(rows.back());
            ASSERT_TRUE(statuses.count(c.undone) && statuses.count(c.refused)) << rows.back();
            EXPECT_NE(statuses.at(c.refused), 0u) << rows.back();
            EXPECT_NE(statuses.at(c.refused), 0x2019u) << rows.back(); // its own reason
            EXPECT_EQ(statuses.at(c.undone), 0x2019u) << rows.back();  // undone with it
        }
        // Nothing of the change reaches another client: the next change's
        // message is the first it gets.
        const std::string name = "beacon " + std::to_string(++beacon);
        ASSERT_EQ(*admin.Request(0x2007, Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" "
                                             "oid=\"RT_SIGNAL.beacon\" name=\"" + name + "\"/></list></item>"))
                       .status,
                  Master(0));
        const std::vector<Reply> pushed = watcher.ReadUntil(0x10102, 5000);
        ASSERT_FALSE(pushed.empty());
        EXPECT_EQ(pushed.back().code, 0x10102u);
        EXPECT_NE(pushed.back().xml.find(name), std::string::npos) << pushed.back().xml;
        for (const Reply &m : pushed)
            EXPECT_TRUE(m.code != 0x10101u && m.code != 0x10103u && m.code != 0x10104u) << m.xml;
    }

    // The deletes without the refused record are stored, and announced.
    Reply stored = admin.Request(
        0x2014, Req("<item><resource><item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.demo1\"/></resource>"
                    "<groupid></groupid></item><item><resource><item type=\"RT_PROCESSOR\" "
                    "oid=\"RT_PROCESSOR.demo2\"/></resource><groupid>RT_PROCESSOR.ROOT.ID</groupid></item>"));
    ASSERT_TRUE(stored.status);
    EXPECT_EQ(*stored.status, Master(0)) << stored.xml;
    const std::vector<Reply> pushed = watcher.ReadUntil(0x10103, 5000);
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back().code, 0x10103u);
    EXPECT_EQ(StoredProcessors(run.dir.path()), (std::vector<std::string>{"RT_PROCESSOR.demo3 Demo 3"}));
}

// ---- change requests of many records --------------------------------------------------

namespace {

// Items naming `n` signals by id ("RT_SIGNAL.<prefix>000001" on).
std::string SignalRefs(int n, const std::string &prefix)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(n) * 56);
    char id[16];
    for (int i = 1; i <= n; ++i) {
        std::snprintf(id, sizeof id, "%06d", i);
        out += "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL." + prefix + id + "\"/>";
    }
    return out;
}

class ChangeBounds : public ::testing::Test {
protected:
    void Start(const std::string &sql = {})
    {
        run.seedSql = SeedUserSql("viewer", "pw-viewer", true) + sql;
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    }
    std::unique_ptr<MasterClient> Viewer()
    {
        auto c = std::make_unique<MasterClient>();
        if (!c->Connect(run.port) || !c->Login("viewer", "pw-viewer").status)
            return nullptr;
        return c;
    }
    int StoredSignals(const std::string &like)
    {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        return db.execScalar(("SELECT count(*) FROM RT_SIGNAL WHERE OID LIKE '" + like + "'").c_str());
    }
    MasterRun run;
    MasterClient admin;
};

} // namespace

// An account with no right sends one delete, then sixteen modifies with
// removals at once, each naming 400,000 ids that do not exist (about 40 MB
// a request): each is refused whole at its header with a text that says
// why, its body dropped as it arrives, and the master's resident peak grows
// by little (the body of one such request read into records cost it
// +927 MiB).
TEST_F(ChangeBounds, RequestsOfHundredsOfThousandsOfIdsAreRefusedAtTheirHeader)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const pid_t master = run.service.Pid();
    ASSERT_GT(master, 0);
    constexpr int kIds = 400000;
    const std::string refs = SignalRefs(kIds, "gone");
    const std::string deletion = WireClient::Encode(7, 0x2008, ToU16(Req(refs)));
    const std::string modify =
        WireClient::Encode(8, 0x2007, ToU16(handlertest::ReqDoc("<record/><remove>" + refs + "</remove>")));
    std::vector<std::unique_ptr<MasterClient>> viewers;
    for (int i = 0; i < 16; ++i) {
        viewers.push_back(Viewer());
        ASSERT_TRUE(viewers.back());
    }
    // Every session has answered once: their buffers are in use before the
    // peak is taken.
    for (auto &v : viewers)
        ASSERT_TRUE(v->Request(0x1001).status);

    const auto refused = [](const std::optional<Packet> &p) {
        const Reply r = ReplyOf(p);
        return r.status && *r.status == Master(0x1012) && r.xml.find("too many records in one change") !=
                                                                std::string::npos;
    };
    const auto peakOf = [&](const std::function<void()> &send) {
        std::ofstream(std::filesystem::path("/proc") / std::to_string(master) / "clear_refs") << "5";
        const long before = StatusKiBOf(master, "VmRSS");
        send();
        return std::pair{before, StatusKiBOf(master, "VmHWM") - before};
    };
    const auto [before1, one] = peakOf([&] {
        ASSERT_TRUE(viewers[0]->Wire().SendRaw(deletion));
        EXPECT_TRUE(refused(viewers[0]->Wire().Read(60000)));
    });
    std::atomic<int> answered{0};
    const auto [before16, sixteen] = peakOf([&] {
        std::vector<std::thread> senders;
        for (auto &v : viewers)
            senders.emplace_back([&, c = v.get()] {
                if (c->Wire().SendRaw(modify) && refused(c->Wire().Read(60000)))
                    ++answered;
            });
        for (auto &t : senders)
            t.join();
    });
    std::printf("[ memory   ] a no-right account's change requests of %d ids (%zu bytes each): master resident "
                "%ld KiB, peak +%ld KiB for one delete, +%ld KiB for sixteen modifies at once\n",
                kIds, deletion.size(), before1, one, sixteen);
    RecordProperty("peak_one_kib", static_cast<int>(one));
    RecordProperty("peak_sixteen_kib", static_cast<int>(sixteen));
    EXPECT_EQ(answered.load(), 16);
    EXPECT_LT(one, 32 * 1024);
    EXPECT_LT(sixteen, 48 * 1024);
    (void)before16;
    // The sessions go on: the stream stayed in step.
    for (auto &v : viewers)
        EXPECT_EQ(*v->Request(0x1001).status, Master(0));
}

// Under the byte bound, a change of more records than one request may name
// is refused whole by their count, before any record is made: nothing is
// stored, and the refusal says why; at the bound the request runs.
TEST_F(ChangeBounds, AChangeOfMoreRecordsThanItMayNameIsRefusedWhole)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    std::string adds;
    for (int i = 1; i <= 1025; ++i)
        adds += "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.new" + std::to_string(i) + "\" name=\"new" +
                std::to_string(i) + "\"/>";
    struct Case {
        const char *what;
        std::uint32_t code;
        std::string body;
        bool refused;
    };
    const Case cases[] = {
        {"an add of 1,025 signals", 0x2006,
         Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>" + adds + "</list></item>"), true},
        {"a delete of 1,025 ids", 0x2008, Req(SignalRefs(1025, "gone")), true},
        {"a modify removing 1,025 ids", 0x2007, handlertest::ReqDoc("<record/><remove>" + SignalRefs(1025, "gone") +
                                                                    "</remove>"), true},
        {"a move of 1,025 ids", 0x2009,
         Req("<item groupid=\"RT_SIGNAL.ROOT.ID\"><oid_list>" + SignalRefs(1025, "gone") + "</oid_list></item>"),
         true},
        {"a delete of 1,024 ids", 0x2008, Req(SignalRefs(1024, "gone")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = admin.Request(c.code, c.body, 60000);
        ASSERT_TRUE(r.status);
        EXPECT_EQ(r.xml.find("too many records in one change") != std::string::npos, c.refused) << r.xml.substr(0, 400);
        if (c.refused) {
            EXPECT_EQ(*r.status, Master(0x1012));
        }
    }
    EXPECT_EQ(StoredSignals("RT_SIGNAL.new%"), 0);
    // A no-right account's request of too many is refused by the same bound.
    auto viewer = Viewer();
    ASSERT_TRUE(viewer);
    const Reply r = viewer->Request(0x2008, Req(SignalRefs(1025, "gone")), 60000);
    EXPECT_NE(r.xml.find("too many records in one change"), std::string::npos) << r.xml.substr(0, 400);
}

// A delete of ids that name no record is answered "not found" for them, not
// success, and the records the same request named stay (whole or not at
// all); the modify's removals are answered the same way.
TEST_F(ChangeBounds, IdsThatNameNoRecordAreAnsweredNotFound)
{
    ASSERT_NO_FATAL_FAILURE(Start("INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, GROUPID) VALUES ('RT_SIGNAL.here', "
                                  "'here', 'VGA', 'RT_SIGNAL.ROOT.ID');"));
    const std::string here = "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.here\"/>";
    const std::string gone = "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.gone\"/>";
    struct Case {
        const char *what;
        std::uint32_t code;
        const char *action;
        std::string body;
        bool both;
    };
    const Case cases[] = {
        {"a delete", 0x2008, "COMMAND_DELETE_RESOURCE", Req(here + gone), true},
        {"a modify's removals", 0x2007, "COMMAND_MODIFY_RESOURCE",
         handlertest::ReqDoc("<record/><remove>" + here + gone + "</remove>"), true},
        {"a delete of the absent id alone", 0x2008, "COMMAND_DELETE_RESOURCE", Req(gone), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = admin.Request(c.code, c.body);
        ASSERT_TRUE(r.status);
        EXPECT_NE(*r.status, Master(0)) << r.xml;
        EXPECT_EQ(StoredSignals("RT_SIGNAL.here"), 1);
        // The statuses of the records are in the row of the change.
        CppSQLite3DB db;
        db.open((run.dir.path() / "userlog.sql").string().c_str());
        CppSQLite3Query q = db.execQuery(
            (std::string("select detail from userLogTable where Action = '") + c.action + "' order by RecIndex desc")
                .c_str());
        ASSERT_FALSE(q.eof());
        const auto statuses = RecordStatuses(q.getStringField(0));
        ASSERT_TRUE(statuses.count("RT_SIGNAL.gone")) << q.getStringField(0);
        EXPECT_EQ(statuses.at("RT_SIGNAL.gone"), 0x2006u) << q.getStringField(0); // not found
        if (c.both) {
            ASSERT_TRUE(statuses.count("RT_SIGNAL.here")) << q.getStringField(0);
            EXPECT_EQ(statuses.at("RT_SIGNAL.here"), 0x2019u) << q.getStringField(0); // undone with it
        }
    }
    const Reply r = admin.Request(0x2008, Req(here));
    ASSERT_TRUE(r.status);
    EXPECT_EQ(*r.status, Master(0)) << r.xml;
    EXPECT_EQ(StoredSignals("RT_SIGNAL.here"), 0);
}

// A delete of a record the store does not hold, of any type and on every
// road of deletion, answers why, not success: ids that name no record "not
// found", the snapshot's last mode (listed among the modes, kept in no
// database) "the master keeps it". The reply fails and the failed user-log
// row (where the client reads the details) carries the record's status; a
// stored record the request named beside it stays, undone with it.
TEST_F(ChangeBounds, DeletesOfRecordsTheStoreDoesNotHoldSayWhy)
{
    ASSERT_NO_FATAL_FAILURE(Start("INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, GROUPID) VALUES ('RT_SIGNAL.here', "
                                  "'here', 'VGA', 'RT_SIGNAL.ROOT.ID');"));
    const std::string last = "RT_MODE.5EDAEE97-6875-476C-B51E-47238E57D0DD.Last-.FORCE";
    const auto ref = [](const char *type, const std::string &oid) {
        return std::string("<item type=\"") + type + "\" oid=\"" + oid + "\"/>";
    };
    const auto fromGroup = [&](const char *type, const std::string &oid, const char *group) {
        return Req("<item><resource>" + ref(type, oid) + "</resource><groupid>" + group + "</groupid></item>");
    };
    const auto withGroup = [](const char *type, const std::string &oid, const char *group) {
        return Req(std::string("<item><first type=\"") + type + "\" oid=\"" + oid + "\"/><second>" + group +
                   "</second></item>");
    };
    const std::string here = ref("RT_SIGNAL", "RT_SIGNAL.here");
    constexpr std::uint32_t kNotFound = 0x2006, kLastState = 0x201E;
    struct Case {
        const char *what;
        std::uint32_t code;
        const char *action;
        std::string body;
        std::string id;
        std::uint32_t status;
        bool withHere;
    };
    const Case cases[] = {
        {"the last mode", 0x2008, "COMMAND_DELETE_RESOURCE", Req(ref("RT_MODE", last)), last, kLastState, false},
        {"the last mode beside a stored signal", 0x2008, "COMMAND_DELETE_RESOURCE",
         Req(ref("RT_MODE", last) + here), last, kLastState, true},
        {"the last mode from its group", 0x2014, "COMMAND_DELETE_RESOURCE_BY_GROUP",
         fromGroup("RT_MODE", last, "RT_MODE.ROOT.ID"), last, kLastState, false},
        {"the last mode with its group", 0x2016, "COMMAND_DELETE_RESOURCE_PAIRS",
         withGroup("RT_MODE", last, "RT_MODE.ROOT.ID"), last, kLastState, false},
        {"the last mode in a modify's removals", 0x2007, "COMMAND_MODIFY_RESOURCE",
         handlertest::ReqDoc("<record/><remove>" + ref("RT_MODE", last) + "</remove>"), last, kLastState, false},
        {"an absent mode", 0x2008, "COMMAND_DELETE_RESOURCE", Req(ref("RT_MODE", "RT_MODE.gone")), "RT_MODE.gone",
         kNotFound, false},
        {"an absent group", 0x2008, "COMMAND_DELETE_RESOURCE", Req(ref("RT_GROUP", "RT_GROUP.gone")),
         "RT_GROUP.gone", kNotFound, false},
        {"an absent user", 0x2008, "COMMAND_DELETE_RESOURCE", Req(ref("RT_USER", "RT_USER.gone")), "RT_USER.gone",
         kNotFound, false},
        {"an absent wall", 0x2008, "COMMAND_DELETE_RESOURCE", Req(ref("RT_WALL", "RT_WALL.gone")), "RT_WALL.gone",
         kNotFound, false},
        {"an absent processor", 0x2008, "COMMAND_DELETE_RESOURCE", Req(ref("RT_PROCESSOR", "RT_PROCESSOR.gone")),
         "RT_PROCESSOR.gone", kNotFound, false},
        {"an absent plan", 0x2008, "COMMAND_DELETE_RESOURCE", Req(ref("RT_PLAN", "RT_PLAN.gone")), "RT_PLAN.gone",
         kNotFound, false},
        {"an absent wall from its group", 0x2014, "COMMAND_DELETE_RESOURCE_BY_GROUP",
         fromGroup("RT_WALL", "RT_WALL.gone", "RT_WALL.ROOT.ID"), "RT_WALL.gone", kNotFound, false},
        {"an absent signal with its group", 0x2016, "COMMAND_DELETE_RESOURCE_PAIRS",
         withGroup("RT_SIGNAL", "RT_SIGNAL.gone", "RT_SIGNAL.ROOT.ID"), "RT_SIGNAL.gone", kNotFound, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = admin.Request(c.code, c.body);
        ASSERT_TRUE(r.status);
        EXPECT_NE(*r.status, Master(0)) << r.xml;
        EXPECT_EQ(StoredSignals("RT_SIGNAL.here"), 1);
        CppSQLite3DB db;
        db.open((run.dir.path() / "userlog.sql").string().c_str());
        CppSQLite3Query q = db.execQuery((std::string("select detail, status from userLogTable where Action = '") +
                                          c.action + "' order by RecIndex desc")
                                             .c_str());
        if (q.eof()) {
            ADD_FAILURE() << "no user-log row";
            continue;
        }
        const std::string detail = q.getStringField(0);
        EXPECT_STRNE(q.getStringField(1), "0") << "logged as failed: " << detail;
        auto logged = RecordStatuses(detail);
        EXPECT_TRUE(logged.count(c.id)) << detail;
        EXPECT_EQ(logged[c.id], c.status) << detail;
        if (c.withHere) {
            EXPECT_TRUE(logged.count("RT_SIGNAL.here")) << detail;
            EXPECT_EQ(logged["RT_SIGNAL.here"], 0x2019u) << detail; // undone with it
        }
    }
}

// The large bodies one account has in flight are bounded: three sessions of
// the account begin a 3.5 MiB rights request each (under the 4 MiB such a
// request may hold); the one whose header came third, past the account's
// 8 MiB, is refused at it, with a text that says why, without sending its
// body, the others are answered once their bodies came; then the refused
// one is taken.
TEST_F(ChangeBounds, AnAccountsLargeRequestsInFlightAreBounded)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    std::unique_ptr<MasterClient> sessions[3] = {Viewer(), Viewer(), Viewer()};
    ASSERT_TRUE(sessions[0] && sessions[1] && sessions[2]);
    // A rights change naming one user, padded with a comment to 3.5 MiB.
    const std::string padded = handlertest::ReqDoc("<!--" + std::string(7 << 18, 'x') +
                                                   "--><record><item type=\"RT_SIGNAL\" user=\"RT_USER.none\"/>"
                                                   "</record>");
    const std::string packet = WireClient::Encode(21, 0x1015, ToU16(padded));
    ASSERT_GT(packet.size(), std::size_t(7) << 19);
    ASSERT_LT(packet.size(), std::size_t(4) << 20);
    const std::string head = packet.substr(0, 64 * 1024), tail = packet.substr(head.size());
    for (auto &s : sessions)
        ASSERT_TRUE(s->Wire().SendRaw(head));
    // No body is complete: only the refusal can come.
    int refusedOne = -1;
    Reply busy;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (refusedOne < 0 && std::chrono::steady_clock::now() < until)
        for (int i = 0; i < 3 && refusedOne < 0; ++i)
            if (auto p = sessions[i]->Wire().Read(20)) {
                refusedOne = i;
                busy = ReplyOf(p);
            }
    ASSERT_GE(refusedOne, 0) << "none was refused";
    ASSERT_TRUE(busy.status);
    EXPECT_EQ(*busy.status, Master(0x1022)) << "send it again later, not a refusal of what it holds";
    EXPECT_NE(busy.xml.find("large requests in progress"), std::string::npos) << busy.xml;
    // The rest of the refused body is dropped as it arrives.
    for (auto &s : sessions)
        ASSERT_TRUE(s->Wire().SendRaw(tail));
    for (int i = 0; i < 3; ++i) {
        if (i == refusedOne)
            continue;
        const Reply answered = ReplyOf(sessions[i]->Wire().Read(30000));
        ASSERT_TRUE(answered.status) << i;
        EXPECT_EQ(answered.xml.find("large requests in progress"), std::string::npos) << answered.xml;
        EXPECT_NE(answered.xml.find("not allowed to change rights"), std::string::npos) << answered.xml;
    }
    const Reply again = sessions[refusedOne]->Request(0x1015, padded, 30000);
    ASSERT_TRUE(again.status);
    EXPECT_NE(again.xml.find("not allowed to change rights"), std::string::npos) << again.xml;
}

// A session that sends its large requests one after another, each as soon
// as the answer to the one before came, is never refused for its account's
// large requests in progress: the place of a large body is free again when
// its answer goes out (a lower platform's catalogue is published so, in
// parts of some MiB).
TEST_F(ChangeBounds, LargeRequestsSentOneAfterAnotherAreNeverRefusedAsInProgress)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    std::unique_ptr<MasterClient> session = Viewer();
    ASSERT_TRUE(session);
    // Past the size after which the master gives its heap back, as the
    // catalogue's parts are.
    const std::string padded = handlertest::ReqDoc("<!--" + std::string(3 << 19, 'x') +
                                                   "--><record><item type=\"RT_SIGNAL\" user=\"RT_USER.none\"/>"
                                                   "</record>");
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        const Reply r = session->Request(0x1015, padded, 30000);
        ASSERT_TRUE(r.status);
        ASSERT_EQ(r.xml.find("large requests in progress"), std::string::npos) << r.xml;
        EXPECT_NE(r.xml.find("not allowed to change rights"), std::string::npos) << r.xml;
    }
}

// Every request, not only a change, is bounded by its kind at its header: an
// account with no right sends one 40 MB query, then sixteen 40 MB rights
// changes at once from sixteen sessions; each is refused at its header with
// a text that says the bound, its body dropped as it arrives, and the
// master's resident peak grows by little (one such body alone was taken up
// to the packet bound, 64 MiB, and cost several times its size); the
// sessions go on.
TEST_F(ChangeBounds, LargeRequestsOfEveryKindAreRefusedAtTheirHeader)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const pid_t master = run.service.Pid();
    ASSERT_GT(master, 0);
    const std::string filler = "<!--" + std::string(20'000'000, 'x') + "-->";
    const std::string query = WireClient::Encode(
        7, 0x2005, ToU16(handlertest::ReqDoc(filler + "<record><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.none\"/></record>")));
    const std::string rights = WireClient::Encode(
        8, 0x1015, ToU16(handlertest::ReqDoc(filler + "<record><item type=\"RT_SIGNAL\" user=\"RT_USER.none\"/></record>")));
    ASSERT_GT(query.size(), 40'000'000u);
    std::vector<std::unique_ptr<MasterClient>> viewers;
    for (int i = 0; i < 16; ++i) {
        viewers.push_back(Viewer());
        ASSERT_TRUE(viewers.back());
    }
    for (auto &v : viewers)
        ASSERT_TRUE(v->Request(0x1001).status);

    const auto refused = [](const std::optional<Packet> &p, const char *bound) {
        const Reply r = ReplyOf(p);
        return r.status && *r.status == Master(0x1012) &&
               r.xml.find(std::string("request too large: at most ") + bound) != std::string::npos;
    };
    const auto peakOf = [&](const std::function<void()> &send) {
        std::ofstream(std::filesystem::path("/proc") / std::to_string(master) / "clear_refs") << "5";
        const long before = StatusKiBOf(master, "VmRSS");
        send();
        return std::pair{before, StatusKiBOf(master, "VmHWM") - before};
    };
    const auto [before1, one] = peakOf([&] {
        ASSERT_TRUE(viewers[0]->Wire().SendRaw(query));
        EXPECT_TRUE(refused(viewers[0]->Wire().Read(60000), "1 MiB"));
    });
    std::atomic<int> answered{0};
    const auto [before16, sixteen] = peakOf([&] {
        std::vector<std::thread> senders;
        for (auto &v : viewers)
            senders.emplace_back([&, c = v.get()] {
                if (c->Wire().SendRaw(rights) && refused(c->Wire().Read(60000), "4 MiB"))
                    ++answered;
            });
        for (auto &t : senders)
            t.join();
    });
    std::printf("[ memory   ] a no-right account's requests of %zu bytes that are no change: master resident %ld "
                "KiB, peak +%ld KiB for one query, +%ld KiB for sixteen rights changes at once\n",
                query.size(), before1, one, sixteen);
    RecordProperty("peak_one_kib", static_cast<int>(one));
    RecordProperty("peak_sixteen_kib", static_cast<int>(sixteen));
    EXPECT_EQ(answered.load(), 16);
    EXPECT_LT(one, 32 * 1024);
    EXPECT_LT(sixteen, 48 * 1024);
    (void)before16;
    for (auto &v : viewers)
        EXPECT_EQ(*v->Request(0x1001).status, Master(0)) << "the stream stayed in step";
}

// Each kind of request is taken up to its bound and refused above it: a
// query (1 MiB), the requests that carry lists (rights, user data; 4 MiB)
// and every change (4 MiB, and 1,024 records), one row per change code: a
// change taken as a plain request would refuse at 1 MiB what the client
// library sends it in parts of up to 4 MiB (a GB28181 catalogue's update).
// The largest list the client library writes, a rights grant of a site's
// signals, it sends in parts under the bound (the client's end-to-end
// tests).
TEST_F(ChangeBounds, EachKindOfRequestIsTakenUpToItsBound)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // A request of the code whose body, padded with a comment, is `bytes`
    // long (UTF-16, two bytes a character).
    const auto padded = [](std::size_t bytes, const std::string &record) {
        const std::string bare = handlertest::ReqDoc("<!----><record>" + record + "</record>");
        return handlertest::ReqDoc("<!--" + std::string(bytes / 2 - bare.size(), 'x') + "--><record>" + record +
                                   "</record>");
    };
    const std::string queryRec = "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.none\"/>";
    const std::string rightsRec = "<item type=\"RT_SIGNAL\" user=\"RT_USER.none\"/>";
    const std::string dataRec = "<table name=\"notes\" match=\"true\"><record><item oid=\"k\">v</item></record></table>";
    struct Case {
        const char *what;
        std::uint32_t code;
        std::size_t bytes;
        std::string record;
        bool refused;
    };
    constexpr std::size_t MiB = std::size_t(1) << 20;
    const Case cases[] = {
        {"a query at 1 MiB", 0x2005, MiB, queryRec, false},
        {"a query past 1 MiB", 0x2005, MiB + 2, queryRec, true},
        {"rights at 4 MiB", 0x1015, 4 * MiB, rightsRec, false},
        {"rights past 4 MiB", 0x1015, 4 * MiB + 2, rightsRec, true},
        {"user data at 4 MiB", 0x9003, 4 * MiB, "", false},
        {"user data past 4 MiB", 0x9003, 4 * MiB + 2, "", true},
        {"an add at 4 MiB", 0x2006, 4 * MiB, queryRec, false},
        {"an add past 4 MiB", 0x2006, 4 * MiB + 2, queryRec, true},
        {"a modify at 4 MiB", 0x2007, 4 * MiB, queryRec, false},
        {"a modify past 4 MiB", 0x2007, 4 * MiB + 2, queryRec, true},
        {"a delete at 4 MiB", 0x2008, 4 * MiB, queryRec, false},
        {"a delete past 4 MiB", 0x2008, 4 * MiB + 2, queryRec, true},
        {"a move at 4 MiB", 0x2009, 4 * MiB, queryRec, false},
        {"a move past 4 MiB", 0x2009, 4 * MiB + 2, queryRec, true},
        {"a copy to groups at 4 MiB", 0x2013, 4 * MiB, queryRec, false},
        {"a copy to groups past 4 MiB", 0x2013, 4 * MiB + 2, queryRec, true},
        {"a removal from a group at 4 MiB", 0x2014, 4 * MiB, queryRec, false},
        {"a removal from a group past 4 MiB", 0x2014, 4 * MiB + 2, queryRec, true},
        {"a delete of processor pairs at 4 MiB", 0x2016, 4 * MiB, queryRec, false},
        {"a delete of processor pairs past 4 MiB", 0x2016, 4 * MiB + 2, queryRec, true},
        {"an update at 4 MiB", 0x2017, 4 * MiB, queryRec, false},
        {"an update past 4 MiB", 0x2017, 4 * MiB + 2, queryRec, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = padded(c.bytes, c.record);
        if (c.code == 0x9003) // user data: its table stands outside the record
            body = handlertest::ReqDoc("<!--" + std::string(c.bytes / 2 - handlertest::ReqDoc("<!---->" + dataRec).size(), 'x') +
                                       "-->" + dataRec);
        ASSERT_EQ(ToU16(body).size() * 2, c.bytes);
        const Reply r = admin.Request(c.code, body, 60000);
        ASSERT_TRUE(r.status) << r.xml.substr(0, 400);
        const bool tooLarge = r.xml.find("request too large") != std::string::npos ||
                              r.xml.find("too many records in one change") != std::string::npos;
        EXPECT_EQ(tooLarge, c.refused) << r.xml.substr(0, 400);
        if (c.refused) {
            EXPECT_EQ(*r.status, Master(0x1012));
        }
    }
}

namespace {

// The loopback connection of `fd` as /proc/net/tcp shows its two ends: for
// each end its state (hex, 01 established, 07 closed) and its unsent and
// unread bytes, or that the end is gone. Tells a failed wait for a close
// whether the master's end read what came, closed, or never saw it.
std::string LoopbackEndsOf(int fd)
{
    sockaddr_in mine{}, peer{};
    socklen_t a = sizeof mine, b = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&mine), &a) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &b) != 0)
        return "the connection's addresses cannot be read (closed?)";
    char local[32], remote[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", ntohs(mine.sin_port));
    std::snprintf(remote, sizeof remote, "0100007F:%04X", ntohs(peer.sin_port));
    std::string client = "gone", master = "gone";
    std::ifstream in("/proc/net/tcp");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues;
        if (!(fields >> slot >> from >> to >> state >> queues))
            continue;
        const std::string end = "state " + state + ", unsent:unread " + queues;
        if (from == local && to == remote)
            client = end;
        else if (from == remote && to == local)
            master = end;
    }
    return "the test's end: " + client + "; the master's end: " + master;
}

} // namespace

// A message connection only ever takes a login and keep-alives: logged in,
// it still takes no body larger than one before a login, so an account's
// message connections cannot make the master read large bodies either; one
// that announces more is closed at its header, before any of the body has
// come (the header alone) and while the client is still writing it (the
// whole packet at once, which the close may cut off with a reset).
TEST_F(ChangeBounds, AMessageConnectionTakesNoLargeBody)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string large = WireClient::Encode(
        9, 0x2005, ToU16(handlertest::ReqDoc("<!--" + std::string(512 * 1024, 'x') + "--><record/>")));
    ASSERT_GT(large.size(), std::size_t(1) << 20);
    struct Case {
        const char *what;
        std::size_t bytes; // of the packet sent
    } const cases[] = {
        {"the header alone", 36},
        {"the whole packet at once", large.size()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MessageClient messages;
        ASSERT_TRUE(messages.Connect(run.port + 1));
        sockaddr_in mine{};
        socklen_t length = sizeof mine;
        ASSERT_EQ(::getsockname(messages.Wire().Fd(), reinterpret_cast<sockaddr *>(&mine), &length), 0);
        ASSERT_EQ(*messages.Login("viewer", "pw-viewer").status, Master(0));
        // The master may close it before the whole body is written: the
        // send then fails, as it should.
        (void)messages.Wire().SendRaw(large.substr(0, c.bytes));
        // Closed: the end of the stream or a reset, whichever came.
        const bool closed = messages.WaitClosed(20000);
        EXPECT_TRUE(closed) << LoopbackEndsOf(messages.Wire().Fd()) << "\nthe master's output:\n"
                            << run.service.Output();
        // The master's log says why ("ANON_MAX_PACKET", 64 KiB by default).
        EXPECT_TRUE(run.service.WaitForOutput("127.0.0.1:" + std::to_string(ntohs(mine.sin_port)) +
                                                  " announced request 0x0000000000002005 of " +
                                                  std::to_string(large.size() - 36) +
                                                  " bytes, over the 65536 bytes a message connection takes; closed",
                                              20000))
            << run.service.Output();
    }
    // The account's command session is not touched.
    auto viewer = Viewer();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(*viewer->Request(0x1001).status, Master(0));
}

// Requests under the large-body size, sent without waiting for their
// answers, are bounded for the account too: sixteen sessions of a no-right
// account each send sixty 240 KB queries at once (14.7 MB a session). Every
// request is answered, those beyond the account's unanswered bytes refused
// with a text that says why, unread; the master's resident peak stays
// within a few tens of MiB (+167 MiB when each session could queue its own
// 16 MiB), and the sessions go on.
TEST_F(ChangeBounds, AnAccountsUnansweredRequestsAreBounded)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's shadow memory grows with every byte touched: no bound of the RSS holds";
#endif
    ASSERT_NO_FATAL_FAILURE(Start());
    const pid_t master = run.service.Pid();
    ASSERT_GT(master, 0);
    const std::string one = WireClient::Encode(
        7, 0x2005,
        ToU16(handlertest::ReqDoc("<!--" + std::string(120 * 1024, 'x') +
                                  "--><record><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.none\"/></record>")));
    ASSERT_LT(one.size(), std::size_t(256) * 1024); // not a large body: no place among the account's
    constexpr int kPerSession = 60;
    std::string many;
    for (int i = 0; i < kPerSession; ++i)
        many += one;
    std::vector<std::unique_ptr<MasterClient>> viewers;
    for (int i = 0; i < 16; ++i) {
        viewers.push_back(Viewer());
        ASSERT_TRUE(viewers.back());
        ASSERT_TRUE(viewers.back()->Request(0x1001).status);
    }
    std::ofstream(std::filesystem::path("/proc") / std::to_string(master) / "clear_refs") << "5";
    const long before = StatusKiBOf(master, "VmRSS");
    std::atomic<int> answered{0}, refused{0};
    std::vector<std::thread> senders;
    for (auto &v : viewers)
        senders.emplace_back([&, c = v.get()] {
            if (!c->Wire().SendRaw(many))
                return;
            for (int i = 0; i < kPerSession; ++i) {
                const Reply r = ReplyOf(c->Wire().Read(60000));
                if (!r.status)
                    return;
                ++answered;
                if (r.xml.find("unanswered requests are at their bound") != std::string::npos &&
                    *r.status == Master(0x1022))
                    ++refused;
            }
        });
    for (auto &t : senders)
        t.join();
    const long peak = StatusKiBOf(master, "VmHWM") - before;
    std::printf("[ memory   ] sixteen sessions of a no-right account sending %d requests of %zu bytes each at once: "
                "peak +%ld KiB, %d of %d refused\n",
                kPerSession, one.size(), peak, refused.load(), answered.load());
    RecordProperty("peak_pipelined_kib", static_cast<int>(peak));
    EXPECT_EQ(answered.load(), 16 * kPerSession);
    EXPECT_GT(refused.load(), 0);
    EXPECT_LT(peak, 48 * 1024);
    for (auto &v : viewers)
        EXPECT_EQ(*v->Request(0x1001).status, Master(0)) << "the stream stayed in step";
}
