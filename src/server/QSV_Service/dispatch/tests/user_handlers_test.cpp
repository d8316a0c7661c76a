// End-to-end tests of the user-right, user-data and parent-group handlers
// against the real QSV_Service and its resource database: who may read and
// store rights, the sessions a rights change closes, user data answering the
// result of every item, and the groups that hold a resource.
#include "master_client.h"
#include "request_docs.h"

#include <devtest/simulators.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <pugixml.hpp>

using namespace qsvtest;

namespace {

using handlertest::Req;

std::string Table(const std::string &name, const std::string &items, const std::string &attrs = {})
{
    return "<request version=\"1\"><table name=\"" + name + "\"" + attrs + "><record>" + items +
           "</record></table></request>";
}
std::string Data(const std::string &key, const std::string &text)
{
    return "<item oid=\"" + key + "\"><data>" + text + "</data></item>";
}

// A wall right for the operator: cells 1..2 of row 0 of wall w1.
const std::string kGrantWall =
    Req("<item type=\"RT_WALL\" user=\"RT_USER.operator\"><add><item type=\"RT_WALL\"><list>"
        "<item wallid=\"RT_WALL.w1\"><startrow>0</startrow><startcol>1</startcol><endrow>0</endrow>"
        "<endcol>2</endcol></item></list></item></add><del/></item>");

class UserHandlers : public ::testing::Test {
protected:
    void Start(const std::string &extraSql = {})
    {
        run.seedSql = SeedUserSql("operator", "pw-operator", true) + "\n" + extraSql;
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
        ASSERT_TRUE(op.Connect(run.port));
        ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    }
    std::uint64_t Status(MasterClient &c, std::uint32_t code, const std::string &body)
    {
        Reply r = c.Request(code, body);
        EXPECT_TRUE(r.status) << std::hex << code << " " << body;
        return r.status.value_or(0);
    }
    MasterRun run;
    MasterClient admin, op;
};

} // namespace

TEST_F(UserHandlers, RightsAreReadByTheirOwnerAndStoredByTheAdministrator)
{
    Start();
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    watcher.ReadUntil(0, 300);

    // What a non-administrator may not do, and requests that cannot be served.
    struct Case {
        MasterClient *who;
        std::uint32_t code;
        std::string body;
        std::uint32_t status;
    } cases[] = {
        {&op, 0x1015, kGrantWall, 0x1012},
        {&op, 0x1014, Req("<item type=\"RT_WALL\"><user>RT_USER.admin</user></item>"), 0x1012},
        {&op, 0x1014, Req("<item type=\"RT_WALL\"><user>RT_USER.operator</user></item>"), 0},
        {&op, 0x1014, Req("<item type=\"RT_WALL\"/>"), 0},
        {&admin, 0x1015, "not xml", 0x1012},
        {&admin, 0x1015, Req("<item type=\"RT_WALL\" user=\"RT_USER.nobody\"><add/><del/></item>"), 0x2000},
        {&admin, 0x1015, Req("<item user=\"RT_USER.operator\"/>"), 0x1012},
    };
    for (auto &k : cases)
        EXPECT_EQ(Status(*k.who, k.code, k.body), Master(k.status)) << std::hex << k.code << " " << k.body;
    Reply before = op.Request(0x1014, Req("<item type=\"RT_WALL\"/>"));
    EXPECT_EQ(before.xml.find("RT_WALL.w1"), std::string::npos) << before.xml;

    // Stored: the operator's session closes (reason 4), the administrator's stays.
    EXPECT_EQ(Status(admin, 0x1015, kGrantWall), Master(0));
    EXPECT_TRUE(op.WaitClosed(5000));
    auto pushed = watcher.ReadUntil(0x10002, 5000);
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back().code, 0x10002u);
    EXPECT_EQ(ElementText(pushed.back().xml, "reason"), std::optional<std::string>("4")) << pushed.back().xml;

    Reply read = admin.Request(0x1014, Req("<item type=\"RT_WALL\"><user>RT_USER.operator</user></item>"));
    ASSERT_TRUE(read.status);
    EXPECT_EQ(*read.status, Master(0)) << read.xml;
    EXPECT_NE(read.xml.find("RT_WALL.w1"), std::string::npos) << read.xml;
    EXPECT_EQ(ElementText(read.xml, "startcol"), std::optional<std::string>("1")) << read.xml;
    EXPECT_EQ(ElementText(read.xml, "endcol"), std::optional<std::string>("2")) << read.xml;

    // The operator logs in again and reads his own new right.
    MasterClient again;
    ASSERT_TRUE(again.Connect(run.port));
    ASSERT_EQ(*again.Login("operator", "pw-operator").status, Master(0));
    Reply own = again.Request(0x1014, Req("<item type=\"RT_WALL\"/>"));
    EXPECT_NE(own.xml.find("RT_WALL.w1"), std::string::npos) << own.xml;

    // A wall right given again replaces the areas stored before.
    std::string replace = kGrantWall;
    replace.replace(replace.find("RT_WALL.w1"), 10, "RT_WALL.w2");
    EXPECT_EQ(Status(admin, 0x1015, replace), Master(0));
    Reply replaced = admin.Request(0x1014, Req("<item type=\"RT_WALL\"><user>RT_USER.operator</user></item>"));
    EXPECT_EQ(replaced.xml.find("RT_WALL.w1"), std::string::npos) << replaced.xml;
    EXPECT_NE(replaced.xml.find("RT_WALL.w2"), std::string::npos) << replaced.xml;
}

// The database refuses the key "bad" and deleting the key "keep": a request
// of several items answers a failure when any of them failed, wherever it
// stands in the request.
TEST_F(UserHandlers, UserDataAnswersTheResultOfEveryItem)
{
    Start("CREATE TRIGGER refuse_bad BEFORE INSERT ON CUSTOM_DATA WHEN NEW.OID = 'bad' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END;\n"
          "INSERT INTO CUSTOM_DATA (OID, DATA) VALUES ('keep', 'kept');\n"
          "CREATE TRIGGER refuse_keep BEFORE DELETE ON CUSTOM_DATA WHEN OLD.OID = 'keep' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    EXPECT_EQ(Status(op, 0x9003, Table("notes", Data("k1", "one") + Data("k2", "two"))), Master(0));
    Reply load = op.Request(0x9004, Table("notes", Data("k1", "") + Data("k2", "")));
    ASSERT_TRUE(load.status);
    EXPECT_EQ(*load.status, Master(0)) << load.xml;
    EXPECT_NE(load.xml.find("one"), std::string::npos) << load.xml;
    EXPECT_NE(load.xml.find("two"), std::string::npos) << load.xml;

    struct Case {
        MasterClient *who;
        std::uint32_t code;
        std::string body;
        bool ok;
        std::uint32_t status; // checked when not 0
    } cases[] = {
        {&op, 0x9003, Table("notes", Data("bad", "x") + Data("k3", "y")), false, 0},
        {&op, 0x9003, Table("notes", Data("k4", "y") + Data("bad", "x")), false, 0},
        {&op, 0x9005, Table("notes", "<item>keep</item><item>k1</item>"), false, 0},
        {&op, 0x9005, Table("notes", "<item>k2</item><item>keep</item>"), false, 0},
        {&op, 0x9003, Table("notes", ""), false, 0x1012},
        {&op, 0x9005, Table("notes", ""), true, 0},
        {&op, 0x9003, "<request", false, 0x1012},
        // Scripts and model descriptions change what devices run: administrator only.
        {&op, 0x9003, Table("my_SCRIPT_MATRIX_copy", Data("M1", "script")), false, 0x1012},
        {&op, 0x9005, Table("XML_UI.RT_MATRIX", "<item>M1</item>"), false, 0x1012},
        {&admin, 0x9003, Table("XML_UI.NOTATYPE", Data("M1", "<ui/>")), false, 0x1012},
        {&admin, 0x9003, Table("my_SCRIPT_MATRIX_copy", Data("M1", "script-1")), true, 0},
        {&admin, 0x9003, Table("xml_ui.RT_MATRIX", Data("M1", "<ui a=\"1\"/>")), true, 0},
    };
    for (auto &k : cases) {
        std::uint64_t s = Status(*k.who, k.code, k.body);
        if (k.ok)
            EXPECT_EQ(s, Master(0)) << std::hex << k.code << " " << k.body;
        else if (k.status)
            EXPECT_EQ(s, Master(k.status)) << std::hex << k.code << " " << k.body;
        else
            EXPECT_NE(s & 0xFFFFFFFFu, 0u) << std::hex << k.code << " " << k.body;
    }
    Reply script = op.Request(0x9004, Table("SCRIPT_MATRIX", Data("M1", "")));
    EXPECT_NE(script.xml.find("script-1"), std::string::npos) << script.xml;
    Reply ui = op.Request(0x9004, Table("XML_UI.RT_MATRIX", Data("M1", "")));
    EXPECT_NE(ui.xml.find("a=\"1\""), std::string::npos) << ui.xml;
    // The refused delete kept its row.
    Reply kept = op.Request(0x9004, Table("notes", Data("keep", "")));
    EXPECT_NE(kept.xml.find("kept"), std::string::npos) << kept.xml;
}

TEST_F(UserHandlers, ParentGroupsOfAResource)
{
    Start();
    ASSERT_EQ(Status(admin, 0x2006,
                     Req("<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"\"><group>"
                         "<item type=\"RT_GROUP\" oid=\"RT_GROUP.outer\" name=\"outer\"/></group></item>")),
              Master(0));
    ASSERT_EQ(Status(admin, 0x2006,
                     Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"RT_GROUP.outer\"><list>"
                         "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam7\" name=\"cam7\"/></list></item>")),
              Master(0));
    Reply r = op.Request(0x2018, Req("<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam7\"/>"));
    ASSERT_TRUE(r.status);
    EXPECT_EQ(*r.status, Master(0)) << r.xml;
    EXPECT_NE(r.xml.find("RT_GROUP.outer"), std::string::npos) << r.xml;
    EXPECT_NE(r.xml.find("RT_SIGNAL.cam7"), std::string::npos) << r.xml;

    // Nothing asked, or a body that does not parse: an empty answer.
    for (const std::string &body : {Req(""), std::string("<<<")}) {
        Reply empty = op.Request(0x2018, body);
        ASSERT_TRUE(empty.status) << body;
        EXPECT_EQ(*empty.status, Master(0)) << body;
        EXPECT_EQ(empty.xml.find("RT_GROUP."), std::string::npos) << empty.xml;
    }
}

// One account keeps at most 64 MiB and 4,096 keys of custom data: past
// either, a save is refused with a reason and nothing of it stored, while a
// rewrite of a key it holds, and another account's data, still go in.
TEST_F(UserHandlers, WhatOneAccountKeepsAsUserDataIsBounded)
{
    Start();
    // 1.9 million characters a value: each save is within the change bound,
    // 35 of them fit in 64 MiB and the 36th does not.
    const std::string value(1900000, 'v');
    for (int i = 0; i < 35; ++i)
        ASSERT_EQ(Status(op, 0x9003, Table("mine", Data("big" + std::to_string(i), value))), Master(0)) << i;
    Reply refused = op.Request(0x9003, Table("mine", Data("big35", value)), 30000);
    ASSERT_TRUE(refused.status);
    EXPECT_EQ(*refused.status & 0xFFFFFFFFu, 0x201Bu) << refused.xml;
    EXPECT_NE(refused.xml.find("at its bound"), std::string::npos) << refused.xml;
    Reply absent = op.Request(0x9004, Table("mine", Data("big35", "")));
    EXPECT_EQ(absent.xml.find("vvvv"), std::string::npos) << "the refused value was stored";
    // Rewriting a key it holds replaces what it counted.
    EXPECT_EQ(Status(op, 0x9003, Table("mine", Data("big0", value))), Master(0));
    // Deleting makes room again.
    EXPECT_EQ(Status(op, 0x9005, Table("mine", "<item>big1</item>")), Master(0));
    EXPECT_EQ(Status(op, 0x9003, Table("mine", Data("big35", value))), Master(0));
    // Another account is not held by the operator's bound.
    EXPECT_EQ(Status(admin, 0x9003, Table("theirs", Data("a0", value))), Master(0));

    // Keys: with "a0", 4,096 of them, then one more is refused.
    for (int part = 0; part < 4; ++part) {
        std::string items;
        for (int k = 0; k < (part == 3 ? 1023 : 1024); ++k)
            items += Data("key" + std::to_string(part * 1024 + k), "x");
        ASSERT_EQ(Status(admin, 0x9003, Table("many", items)), Master(0)) << part;
    }
    Reply tooMany = admin.Request(0x9003, Table("many", Data("key-more", "x")));
    ASSERT_TRUE(tooMany.status);
    EXPECT_EQ(*tooMany.status & 0xFFFFFFFFu, 0x201Bu) << tooMany.xml;
}

// On a drive nearly full (the database on a tmpfs of 64 MiB, inside the
// test's own mount namespace) no account's value is written: the save is
// refused with its reason, and what was stored before is still read.
TEST_F(UserHandlers, NoAccountsUserDataIsWrittenOnANearlyFullDrive)
{
    RUN_IN_MOUNTNS();
    bool mounted = false;
    devtest::SmallTmpfs drive; // taken off before the fixture removes its folder
    run.prepared = [&] {
        namespace fs = std::filesystem;
        const fs::path state = fs::is_directory(run.dir.path() / "var") ? run.dir.path() / "var" : run.dir.path();
        std::error_code ec;
        fs::create_directories(state / "VResource", ec);
        mounted = drive.Mount((state / "VResource").c_str(), 64);
    };
    Start("INSERT INTO CUSTOM_DATA (OID, DATA) VALUES ('before', 'kept');");
    ASSERT_TRUE(mounted);
    Reply refused = op.Request(0x9003, Table("mine", Data("k", "small")));
    ASSERT_TRUE(refused.status);
    EXPECT_EQ(*refused.status & 0xFFFFFFFFu, 0x201Cu) << refused.xml;
    EXPECT_NE(refused.xml.find("nearly full"), std::string::npos) << refused.xml;
    Reply absent = op.Request(0x9004, Table("mine", Data("k", "")));
    EXPECT_EQ(absent.xml.find("small"), std::string::npos) << "the refused value was stored";
    Reply kept = op.Request(0x9004, Table("mine", Data("before", "")));
    EXPECT_NE(kept.xml.find("kept"), std::string::npos) << kept.xml;
}

namespace {

// A 1 x 2 wall the wall settings name.
const std::string kSettingsWallSql =
    "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
    "VALUES ('RT_WALL.uw', 'uw', 1, 2, 1920, 1080, 'RT_WALL.ROOT.ID', 3840, 1080, 82001);";

// An account that may never lay out a wall (walloption 2), with the rights given.
std::string NoWallUserSql(const std::string &name, const std::vector<std::string> &rights = {})
{
    return SeedUserSql(name, "pw-" + name, true, rights) + "\nUPDATE RT_USER SET WALLOPTION = 2 WHERE OID = 'RT_USER." +
           name + "';";
}

std::string Names(const std::string &table, const std::string &key)
{
    return "<request version=\"1\"><table name=\"" + table + "\"><record><item>" + key +
           "</item></record></table></request>";
}

class UserDataRights : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.seedSql = kSettingsWallSql + "\n" + NoWallUserSql("plain") + "\n" +
                      NoWallUserSql("devadmin", {"admin-devices"}) + "\n" +
                      NoWallUserSql("optadmin", {"admin-options"}) + "\n" + SeedUserSql("layout", "pw-layout", true);
        ASSERT_TRUE(run.Start()) << run.service.Output();
        for (const char *name : {"admin", "plain", "devadmin", "optadmin", "layout"}) {
            auto &c = clients[name];
            ASSERT_TRUE(c.Connect(run.port));
            const std::string password = std::string(name) == "admin" ? kAdminPassword : "pw-" + std::string(name);
            ASSERT_EQ(*c.Login(name, password).status, Master(0)) << name;
        }
    }
    std::uint64_t Save(const std::string &who, const std::string &key, const std::string &value)
    {
        Reply r = clients[who].Request(0x9003, Table("CUSTOM_DATA", Data(key, value)));
        EXPECT_TRUE(r.status) << who << " " << key;
        return r.status.value_or(0);
    }
    std::uint64_t Delete(const std::string &who, const std::string &key)
    {
        Reply r = clients[who].Request(0x9005, Names("CUSTOM_DATA", key));
        EXPECT_TRUE(r.status) << who << " " << key;
        return r.status.value_or(0);
    }
    // The stored value of the key (exact), or nothing.
    std::optional<std::string> Stored(const std::string &key)
    {
        Reply r = clients["admin"].Request(0x9004, Table("CUSTOM_DATA", Data(key, "")));
        pugi::xml_document doc;
        doc.load_string(r.xml.c_str());
        for (pugi::xpath_node n : doc.select_nodes("//item"))
            if (key == n.node().attribute("oid").value())
                return std::string(n.node().child("data").text().get());
        return std::nullopt;
    }
    MasterRun run;
    std::map<std::string, MasterClient> clients;
};

} // namespace

// Every key the product reads as a device's or a wall's setting, with who may
// change it (the table of docs/admin-guide.md, "User data"): an account
// without the road's right can neither replace nor delete it; the right's
// holder can. An account's own value is changed and deleted by that account
// or the administrator only.
TEST_F(UserDataRights, ASettingKeptAsUserDataTakesTheRightOfItsRoad)
{
    struct Case {
        std::string key;
        std::string first;   // who stores it first
        std::string refused; // an account without the right
        std::string holder;  // an account with it
        std::uint32_t refusal = 0x1012;
    } cases[] = {
        {"LED-CFG-ZAD-SENDERLIST-INFO", "admin", "plain", "devadmin"},
        {"led-cfg-zad-senderlist-info", "admin", "layout", "devadmin"},
        {"LED-CFG-RT_WALL.uw", "admin", "plain", "devadmin"},
        {"LED-USB-CFG-RT_WALL.uw", "admin", "plain", "layout"},
        {"SPLIT-SCREEN-RT_WALL.uw", "admin", "devadmin", "layout"},
        {"RT_WALL.uw#OSD", "admin", "optadmin", "layout"},
        {"#OSD", "admin", "layout", "optadmin"},
        {"x#OSDy", "admin", "layout", "optadmin"},
        // A wall setting of a wall that is not stored: its writer's own.
        {"SPLIT-SCREEN-RT_WALL.nowhere", "layout", "plain", "layout"},
        {"SPLIT-SCREEN-RT_WALL.nowhere2", "layout", "devadmin", "layout"},
        {"LED-PART-14:RT_USER.layoutRT_WALL.uw", "admin", "plain", "layout"},
        // Another account's own value.
        {"notes-of-layout", "layout", "plain", "layout", 0x201D},
        {"notes-of-plain", "plain", "devadmin", "plain", 0x201D},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        if (!c.first.empty()) {
            ASSERT_EQ(Save(c.first, c.key, "orig"), Master(0));
        }
        const std::optional<std::string> before = Stored(c.key);
        EXPECT_EQ(Save(c.refused, c.key, "evil"), Master(c.refusal)) << c.refused;
        EXPECT_EQ(Stored(c.key), before) << "replaced by " << c.refused;
        EXPECT_EQ(Delete(c.refused, c.key), Master(c.refusal)) << c.refused;
        EXPECT_EQ(Stored(c.key), before) << "deleted by " << c.refused;
        EXPECT_EQ(Save(c.holder, c.key, "good"), Master(0)) << c.holder;
        EXPECT_EQ(Stored(c.key), std::optional<std::string>("good"));
        EXPECT_EQ(Delete(c.holder, c.key), Master(0)) << c.holder;
        EXPECT_EQ(Stored(c.key), std::nullopt);
    }
    // The administrator changes and deletes another account's value.
    ASSERT_EQ(Save("layout", "kept-by-layout", "orig"), Master(0));
    EXPECT_EQ(Save("admin", "kept-by-layout", "by-admin"), Master(0));
    EXPECT_EQ(Stored("kept-by-layout"), std::optional<std::string>("by-admin"));
    EXPECT_EQ(Delete("admin", "kept-by-layout"), Master(0));
    EXPECT_EQ(Stored("kept-by-layout"), std::nullopt);
    // A refusal names the right it needs.
    Reply why = clients["plain"].Request(0x9003, Table("CUSTOM_DATA", Data("LED-CFG-ZAD-SENDERLIST-INFO", "v")));
    EXPECT_NE(why.xml.find("admin-devices"), std::string::npos) << why.xml;
}

// A key is bounded on its own: 4,096 saves of 4 KiB keys are each refused at
// the bound with nothing stored, so the account's store does not grow with
// its keys (the bound of values alone let 40 saves of 1.9 million-character
// keys add 312 MB).
TEST_F(UserDataRights, LongKeysAreRefusedAtTheBoundAndStoreNothing)
{
    namespace fs = std::filesystem;
    auto storeBytes = [&] {
        std::uintmax_t total = 0;
        for (const auto &e : fs::recursive_directory_iterator(run.dir.path()))
            if (e.is_regular_file() && e.path().filename().string().rfind("VResource.db", 0) == 0)
                total += e.file_size();
        return total;
    };
    const std::uintmax_t before = storeBytes();
    for (int part = 0; part < 16; ++part) {
        std::string items;
        for (int k = 0; k < 256; ++k) {
            std::string key = "long" + std::to_string(part * 256 + k) + "-";
            key.resize(4096, 'k');
            items += Data(key, "x");
        }
        Reply r = clients["plain"].Request(0x9003, Table("mine", items), 30000);
        ASSERT_TRUE(r.status) << part;
        EXPECT_EQ(*r.status & 0xFFFFFFFFu, 0x201Bu) << part << " " << r.xml.substr(0, 300);
    }
    Reply none = clients["plain"].Request(0x9004, Table("mine", Data("long", "")) + "", 30000);
    EXPECT_EQ(none.xml.find("kkkk"), std::string::npos) << "a long key was stored";
    EXPECT_LT(storeBytes(), before + (std::uintmax_t(2) << 20)) << "the store grew with refused keys";
    // A key at the bound is stored.
    std::string atBound = "bound-";
    atBound.resize(1024, 'b');
    EXPECT_EQ(Save("plain", atBound, "x"), Master(0));
}

// An account's delete takes its own values with it: a new account of the
// same name starts with none, and finds its bound whole. Settings it stored
// are the system's and stay.
TEST_F(UserDataRights, ADeletedAccountsValuesAreGone)
{
    ASSERT_EQ(Save("layout", "layout-note", "mine"), Master(0));
    ASSERT_EQ(Save("layout", "SPLIT-SCREEN-RT_WALL.uw", "a setting"), Master(0));
    Reply del = clients["admin"].Request(0x2008, Req("<item type=\"RT_USER\" oid=\"RT_USER.layout\"/>"));
    ASSERT_TRUE(del.status);
    ASSERT_EQ(*del.status, Master(0)) << del.xml;
    EXPECT_EQ(Stored("layout-note"), std::nullopt);
    EXPECT_EQ(Stored("SPLIT-SCREEN-RT_WALL.uw"), std::optional<std::string>("a setting"));
    // A new account of the same name may store the same key.
    Reply add = clients["admin"].Request(
        0x2006, Req("<item type=\"RT_USER\" detail=\"true\"><list><item type=\"RT_USER\" oid=\"RT_USER.layout\" "
                    "name=\"layout\"><priority>1</priority><allowrepeat>true</allowrepeat><password>pw-again</password>"
                    "</item></list></item>"));
    ASSERT_TRUE(add.status);
    ASSERT_EQ(*add.status, Master(0)) << add.xml;
    MasterClient again;
    ASSERT_TRUE(again.Connect(run.port));
    ASSERT_EQ(*again.Login("layout", "pw-again").status, Master(0));
    Reply saved = again.Request(0x9003, Table("CUSTOM_DATA", Data("layout-note", "new")));
    ASSERT_TRUE(saved.status);
    EXPECT_EQ(*saved.status, Master(0)) << saved.xml;
}

namespace {

// A field of the master's /proc status in MiB ("VmRSS:", "VmHWM:").
double MasterMiB(pid_t pid, const char *field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return -1;
}
// Starts the peak resident set again from the resident set now.
bool ResetMasterPeak(pid_t pid)
{
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

} // namespace

// What one load costs the master is bounded by the stored sizes of the rows
// it would read: a load of an account's whole 55 MiB is refused before any
// value is read, by eight sessions at once too, and costs the master a few
// MiB; a load of one value within the bound is answered.
TEST_F(UserDataRights, ALoadOfAWholeAccountsUserDataCostsTheMasterABoundedAmount)
{
    const std::string value(1900000, 'v');
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(Save("plain", "big" + std::to_string(i), value), Master(0)) << i;
    const pid_t pid = run.service.Pid();
    ASSERT_TRUE(ResetMasterPeak(pid));
    const double rss0 = MasterMiB(pid, "VmRSS:");
    Reply whole = clients["plain"].Request(0x9004, Table("CUSTOM_DATA", Data("big", ""), " match=\"false\""), 60000);
    ASSERT_TRUE(whole.status);
    EXPECT_EQ(*whole.status & 0xFFFFFFFFu, 0x100Bu) << whole.xml.substr(0, 300);
    EXPECT_NE(whole.xml.find("ask for fewer keys"), std::string::npos) << whole.xml.substr(0, 300);
    const double oneLoad = MasterMiB(pid, "VmHWM:") - rss0;
    EXPECT_LT(oneLoad, 32.0) << "MiB the master's peak rose for one load of the whole";

    // Eight sessions of the account ask for the whole twice each at once.
    std::vector<std::unique_ptr<MasterClient>> many;
    for (int i = 0; i < 8; ++i) {
        many.push_back(std::make_unique<MasterClient>());
        ASSERT_TRUE(many.back()->Connect(run.port));
        ASSERT_EQ(*many.back()->Login("plain", "pw-plain").status, Master(0));
    }
    ASSERT_TRUE(ResetMasterPeak(pid));
    const double rss1 = MasterMiB(pid, "VmRSS:");
    const std::string load = Table("CUSTOM_DATA", Data("big", ""), " match=\"false\"");
    for (auto &c : many)
        for (std::uint32_t id : {101u, 102u})
            ASSERT_TRUE(c->Wire().SendRaw(WireClient::Encode(id, 0x9004, ToU16(load))));
    for (auto &c : many)
        for (int k = 0; k < 2; ++k) {
            auto p = c->Wire().Read(60000);
            ASSERT_TRUE(p) << "answer " << k;
        }
    const double eightLoads = MasterMiB(pid, "VmHWM:") - rss1;
    EXPECT_LT(eightLoads, 48.0) << "MiB the master's peak rose for sixteen loads of the whole";

    // One value is answered, at a cost of a few times its size.
    ASSERT_TRUE(ResetMasterPeak(pid));
    const double rss2 = MasterMiB(pid, "VmRSS:");
    Reply one = clients["plain"].Request(0x9004, Table("CUSTOM_DATA", Data("big7", "")), 60000);
    ASSERT_TRUE(one.status);
    EXPECT_EQ(*one.status, Master(0));
    EXPECT_NE(one.xml.find(value.substr(0, 1000)), std::string::npos);
    const double oneValue = MasterMiB(pid, "VmHWM:") - rss2;
    std::printf("master's peak: +%.1f MiB for a refused load of 55 MiB, +%.1f MiB for sixteen at once, "
                "+%.1f MiB for a load of one 1.8 MiB value\n",
                oneLoad, eightLoads, oneValue);
}
