// The mode-application handlers against the real QSV_Service and its
// database: one result per mode (a request of ids is a set), a missing mode
// fails its own result and the request, a built-in mode is one item among
// the others, the snapshot follows each application; and with "Snapshot"
// "enable" a saved layout keeps the command port closed until it is back.
#include "master_client.h"
#include "request_docs.h"

#include "handlers/codec_bridge.h"

#include <QSV_ResourceRecords/Response.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

using namespace qsvtest;
namespace fs = std::filesystem;

namespace {

using handlertest::Req;

const char *kLoggedActions = "<item oid=\"UserLog\"><action><item>COMMAND_APPLY_MODE</item>"
                             "<item>COMMAND_APPLY_MODE2</item></action></item>";

// A 1 x 4 wall without devices and two modes of it.
const std::string kSeed =
    "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
    "VALUES ('RT_WALL.w1', 'w1', 1, 4, 1920, 1080, 'RT_WALL.ROOT.ID', 7680, 1080, 81001);\n"
    "INSERT INTO RT_MODE (OID, NAME, WALL_ID, GROUPID) VALUES ('RT_MODE.a', 'a', 'RT_WALL.w1', 'RT_MODE.ROOT.ID');\n"
    "INSERT INTO RT_MODE (OID, NAME, WALL_ID, GROUPID) VALUES ('RT_MODE.b', 'b', 'RT_WALL.w1', 'RT_MODE.ROOT.ID');\n";

class ModeHandlers : public ::testing::Test {
protected:
    void Start(const std::string &serverItems = {})
    {
        run.seedSql = kSeed;
        ASSERT_TRUE(run.Start(std::string(kLoggedActions) + serverItems)) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    }
    // The details of the user-log rows of one action, oldest first.
    std::vector<std::string> LoggedDetails(const std::string &action)
    {
        std::vector<std::string> out;
        CppSQLite3DB db;
        db.open((run.dir.path() / "userlog.sql").string().c_str());
        auto q =
            db.execQuery(("select detail from userLogTable where Action = '" + action + "' order by RecIndex").c_str());
        for (; !q.eof(); q.nextRow())
            out.push_back(q.getStringField(0));
        return out;
    }
    fs::path Snapshot() const { return run.dir.path() / "snapshot.xml"; }

    MasterRun run;
    MasterClient admin;
};

TEST_F(ModeHandlers, IdsAreASetAndAMissingModeFailsItsOwnResult)
{
    Start("<item oid=\"Snapshot\" value=\"enable\"/>");
    // "RT_MODE.z" is missing; it sorts after "RT_MODE.a" and is asked twice.
    Reply r = admin.Request(0x3009, Req("<item>RT_MODE.z</item><item>RT_MODE.a</item><item>RT_MODE.z</item>"));
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_EQ(*r.status, Master(1)) << r.xml;
    EXPECT_EQ(r.xml.find("<record"), std::string::npos) << "a plain response: " << r.xml;
    auto details = LoggedDetails("COMMAND_APPLY_MODE");
    ASSERT_EQ(details.size(), 1u);
    const std::string &d = details.front();
    EXPECT_EQ(CountOf(d, "<item oid="), 2u) << d;
    const size_t a = d.find("oid=\"RT_MODE.a\""), missing = d.find(std::to_string(Master(0x2006)));
    EXPECT_NE(a, std::string::npos) << d;
    EXPECT_NE(missing, std::string::npos) << d;
    EXPECT_LT(a, missing) << "ascending ids: the found mode first";
    EXPECT_FALSE(fs::exists(Snapshot())) << "the last mode was not found: no snapshot";

    // Found: success, and the layout is saved.
    Reply ok = admin.Request(0x3009, Req("<item>RT_MODE.b</item><item>RT_MODE.a</item>"));
    ASSERT_TRUE(ok.status);
    EXPECT_EQ(*ok.status, Master(0)) << ok.xml;
    EXPECT_TRUE(fs::exists(Snapshot()));
}

// With "Snapshot" "enable" the layout saved after an application is the
// mode root group's "last mode" row: in the brief list (which the client's
// resource store reads) as in the detailed one.
TEST_F(ModeHandlers, TheModeRootGroupListsTheLastModeBriefAndDetailed)
{
    Start("<item oid=\"Snapshot\" value=\"enable\"/>");
    ASSERT_EQ(*admin.Request(0x3009, Req("<item>RT_MODE.a</item>")).status, Master(0));
    ASSERT_TRUE(fs::exists(Snapshot()));
    for (const char *detail : {"false", "true"}) {
        Reply list = admin.Request(0x2003, Req(std::string("<item type=\"RT_MODE\" groupid=\"RT_MODE.ROOT.ID\" "
                                                           "detail=\"") + detail + "\"/>"));
        ASSERT_TRUE(list.status) << detail;
        EXPECT_EQ(*list.status, Master(0)) << detail << ": " << list.xml;
        EXPECT_NE(list.xml.find("Last-.FORCE"), std::string::npos) << "detail " << detail << ": " << list.xml;
        EXPECT_NE(list.xml.find("Last-Mode"), std::string::npos) << "detail " << detail << ": " << list.xml;
        EXPECT_NE(list.xml.find("RT_MODE.a"), std::string::npos) << "detail " << detail << ": " << list.xml;
    }
}

// A mode outside an operator's view (his account limits modes and grants
// none) is not found for him, as in his enumerations.
// A mode whose window rows cannot be read (their table renamed away by
// another connection, as a damaged store would refuse them) fails its read
// and its application: it is not answered as a mode without windows, nor
// applied as done having opened nothing. With the table back it is read.
TEST_F(ModeHandlers, AModeWhoseWindowRowsCannotBeReadFailsItsReadAndItsApplication)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string detail = Req("<item type=\"RT_MODE\" oid=\"RT_MODE.a\"/>");
    auto rename = [&](const char *from, const char *to) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(("ALTER TABLE " + std::string(from) + " RENAME TO " + to + ";").c_str());
    };
    rename("MODE_WINDOW", "MODE_WINDOW_AWAY");
    const Reply applied = admin.Request(0x3009, Req("<item>RT_MODE.a</item>"));
    ASSERT_TRUE(applied.status) << applied.xml;
    EXPECT_NE(static_cast<std::uint32_t>(*applied.status), 0u) << applied.xml;
    const Reply read = admin.Request(0x2005, detail);
    ASSERT_TRUE(read.status) << read.xml;
    EXPECT_NE(static_cast<std::uint32_t>(*read.status), 0u) << read.xml;
    EXPECT_EQ(read.xml.find("RT_MODE.a\""), std::string::npos) << "no mode without its windows: " << read.xml;
    rename("MODE_WINDOW_AWAY", "MODE_WINDOW");
    EXPECT_EQ(*admin.Request(0x2005, detail).status, Master(0));
}

// A mode whose read failed is not remembered as missing: its application
// answers that it could not be read (the store's own status, not "not
// found"), and the next request, once the store is back, reads it again.
TEST_F(ModeHandlers, AModeWhoseReadFailedIsNotFoundMissingAndIsReadAgainOnceTheStoreIsBack)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    auto rename = [&](const char *from, const char *to) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(("ALTER TABLE " + std::string(from) + " RENAME TO " + to + ";").c_str());
    };
    rename("MODE_WINDOW", "MODE_WINDOW_AWAY");
    for (int i = 0; i < 2; ++i) {
        const Reply applied = admin.Request(0x3009, Req("<item>RT_MODE.a</item>"));
        ASSERT_TRUE(applied.status) << applied.xml;
        EXPECT_EQ(*applied.status, Master(1)) << applied.xml;
    }
    // The rows are written by the log store's own thread: read once both are there.
    std::vector<std::string> details = LoggedDetails("COMMAND_APPLY_MODE");
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         details.size() < 2 && std::chrono::steady_clock::now() < until;
         details = LoggedDetails("COMMAND_APPLY_MODE"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(details.size(), 2u);
    for (const std::string &d : details) {
        EXPECT_EQ(d.find(std::to_string(Master(0x2006))), std::string::npos) << "not \"mode not found\": " << d;
        // The resource database's own failure (module 0x40001), whose text
        // says that it could not carry out the read.
        const size_t at = d.find("oid=\"RT_MODE.a\" status=\"");
        ASSERT_NE(at, std::string::npos) << d;
        const std::uint64_t status = std::stoull(d.substr(at + std::strlen("oid=\"RT_MODE.a\" status=\"")));
        EXPECT_EQ(status >> 32, 0x40001u) << d;
        EXPECT_NE(status & 0xFFFFFFFFu, 0u) << d;
    }
    rename("MODE_WINDOW_AWAY", "MODE_WINDOW");
    const Reply again = admin.Request(0x3009, Req("<item>RT_MODE.a</item>"));
    ASSERT_TRUE(again.status) << again.xml;
    EXPECT_EQ(*again.status, Master(0)) << "read again, not answered from the failed read: " << again.xml;
}

TEST_F(ModeHandlers, AModeTheCallerMayNotSeeIsNotFound)
{
    run.seedSql = kSeed + SeedUserSql("operator", "pw-operator", true) +
                  "\nUPDATE RT_USER SET MODEOPTION = 1 WHERE OID = 'RT_USER.operator';\n";
    ASSERT_TRUE(run.Start(kLoggedActions)) << run.service.Output();
    MasterClient op;
    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    Reply r = op.Request(0x3009, Req("<item>RT_MODE.a</item>"));
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_EQ(*r.status, Master(1)) << r.xml;
    auto details = LoggedDetails("COMMAND_APPLY_MODE");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_NE(details.front().find(std::to_string(Master(0x2006))), std::string::npos) << details.front();

    // The administrator sees every mode.
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    EXPECT_EQ(*admin.Request(0x3009, Req("<item>RT_MODE.a</item>")).status, Master(0));
}

TEST_F(ModeHandlers, ABuiltInModeIsOneItemAmongTheOthers)
{
    Start();
    // Three items: a mode, the built-in clear of every wall, a missing mode.
    Reply r = admin.Request(0x3022, Req("<item modeid=\"RT_MODE.a\" type=\"RT_MODE\"/>"
                                        "<item modeid=\"TVK_DEFAULT_CLEARWALL\" type=\"RT_MODE\"/>"
                                        "<item modeid=\"RT_MODE.none\" type=\"RT_MODE\"/>"));
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_EQ(*r.status, Master(1)) << "the third item was handled: " << r.xml;
    auto details = LoggedDetails("COMMAND_APPLY_MODE2");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(CountOf(details.front(), "<item oid="), 3u) << details.front();
    EXPECT_NE(details.front().find("oid=\"TVK_DEFAULT_CLEARWALL\""), std::string::npos) << details.front();

    // Built-in modes alone succeed.
    Reply on = admin.Request(0x3022, Req("<item modeid=\"TVK_DEFAULT_POWERON\" type=\"RT_MODE\"/>"));
    ASSERT_TRUE(on.status);
    EXPECT_EQ(*on.status, Master(0)) << on.xml;
}

// A saved layout whose window names a processor: with "Snapshot" "enable"
// the command listener opens only when the layout was restored (here at
// "Snapshot-Max", since no processor reports).
TEST_F(ModeHandlers, ASavedLayoutKeepsTheCommandPortClosedUntilItIsRestored)
{
    MODE_RESOURCE layout;
    layout.type = RT_MODE;
    layout.oid = L"RT_MODE.Last-snapshot";
    layout.wallid = L"RT_WALL.w1";
    MODE_WINDOW w;
    w.type = 2; // WT_DSP
    w.rect = {0, 0, 1920, 1080};
    WND_SPATH_NODE hop;
    hop.src.oid = L"RT_SIGNAL.s";
    hop.src.type = RT_SIGNAL;
    hop.dest.oid = L"RT_PROCESSOR.p";
    hop.dest.type = RT_PROCESSOR;
    w.spathroad.push_back(hop);
    layout.windows.window.push_back(w);
    pugi::xml_document doc;
    auto root = doc.append_child("response");
    root.append_attribute("version") = 1;
    xml_write_resource_record(root.append_child("record"), true, RT_MODE, layout);
    std::ostringstream text;
    doc.save(text, "", pugi::format_raw | pugi::format_no_declaration);
    fs::create_directories(run.dir.path());
    std::ofstream(run.dir.path() / "snapshot.xml") << "<?xml version=\"1.0\"?>" << text.str();

    run.seedSql = kSeed;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.Start("<item oid=\"Snapshot\" value=\"enable\"/><item oid=\"Snapshot-Cube\" value=\"1\"/>"
                          "<item oid=\"Snapshot-Max\" value=\"3\"/>"))
        << run.service.Output();
    // The message port is open at once; the command port only after the restore.
    MessageClient messages;
    EXPECT_TRUE(messages.Connect(run.port + 1));
    MasterClient early;
    const bool openAtOnce = early.Connect(run.port);
    if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(2500)) {
        EXPECT_FALSE(openAtOnce) << "the command port opened before the layout was restored";
    }
    bool open = false;
    for (int i = 0; i < 100 && !open; ++i) {
        MasterClient c;
        open = c.Connect(run.port);
        if (!open)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(open) << run.service.Output();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
}

} // namespace

// ---- the documents of this batch's answers and log records ---------------------------

namespace {

std::wstring Written(const CRespon &r)
{
    std::wostringstream out;
    r.WriteXml(out);
    return out.str();
}

TEST(ModeAndResourceDocuments, AnswersAndLogRecordsAreWrittenAsExpected)
{
    const std::wstring ok = L"<status>281479271677952</status>";

    // A text answer (0xA0A0): escaped, readable back.
    CmdResultDetail<std::wstring> text(Master(0));
    text.record = L"a<b&c";
    EXPECT_EQ(Written(text), L"<response version=\"1\">" + ok + L"<record>a&lt;b&amp;c</record></response>");

    // The search answer: one item per type with its two lists.
    CmdResultDetail<std::list<std::unique_ptr<svc::SEARCH_RESULT_LIST>>> search(Master(0));
    auto list = std::make_unique<svc::SEARCH_RESULT_LIST>();
    list->type = RT_SIGNAL;
    search.record.push_back(std::move(list));
    EXPECT_EQ(Written(search), L"<response version=\"1\">" + ok +
                                   L"<record><item type=\"RT_SIGNAL\" detail=\"false\"><list/><group/></item>"
                                   L"</record></response>");

    // The adjustable parameters (0x4014): one item per window.
    CmdResultDetail<std::list<svc::AdjustableWndParamXMLUI>> adjustable(Master(0));
    adjustable.record.emplace_back().handle = 3;
    EXPECT_EQ(Written(adjustable),
              L"<response version=\"1\">" + ok + L"<record><item handle=\"3\"><list/></item></record></response>");

    // An empty list answer keeps one empty "record".
    CmdResultDetail<std::list<svc::PARAM_CONTENT>> empty(Master(0));
    EXPECT_EQ(Written(empty), L"<response version=\"1\">" + ok + L"<record/></response>");

    // A mode application's log record: one item per mode, quoted for SQL
    // with its single quotes doubled.
    TUSERLOG<std::list<MODE_WND_OPRESULT<std::unique_ptr<WndOpResultTree>>>> log;
    log.status = Master(1);
    auto &r = log.record.emplace_back();
    r.oid = L"RT_MODE.it's";
    r.status = Master(0x2006);
    std::wostringstream quoted;
    log.WriteQuoted(quoted);
    EXPECT_EQ(quoted.str(), L"'<response version=\"1\"><status>281479271677953</status><record><item "
                            L"oid=\"RT_MODE.it''s\" status=\"281479271686150\" wallid=\"\"><open/><close/>"
                            L"<statustree/><SubMode/></item></record></response>'");
}

} // namespace

namespace {

// A lower master's lock of a wall (sent by a configured sub-centre peer,
// without a login) takes the wall out of service and its unlock puts it
// back: clients hear both as device events of the wall.
TEST(WallLocks, ALowerMastersLockDisablesTheWallAndItsUnlockEnablesIt)
{
    MasterRun run;
    run.seedSql = kSeed;
    run.mgrItems = "<item oid=\"Sub-Center\" value=\"tcp://127.0.0.1:8989\"/>";
    ASSERT_TRUE(run.Start()) << run.service.Output();
    MessageClient messages;
    ASSERT_TRUE(messages.Connect(run.port + 1));
    ASSERT_EQ(*messages.Login(kAdminName, kAdminPassword).status, Master(0));
    auto event = [&](const std::string &desc) {
        for (const auto &m : messages.ReadUntil(0, 3000))
            if (m.code == 0x10902 && m.xml.find("RT_WALL.w1") != std::string::npos &&
                m.xml.find(desc) != std::string::npos)
                return true;
        return false;
    };
    MasterClient peer;
    ASSERT_TRUE(peer.Connect(run.port));
    Reply locked = peer.Request(0x9010FFFF, "<request version=\"1\"><record><item type=\"RT_WALL\"><name>W1</name>"
                                            "</item></record></request>");
    ASSERT_TRUE(locked.status) << locked.xml;
    EXPECT_EQ(*locked.status, Master(0)) << locked.xml;
    EXPECT_TRUE(event("disable")) << "the wall named (case ignored) is disabled";
    Reply unlocked = peer.Request(0x9011FFFF, "");
    ASSERT_TRUE(unlocked.status) << unlocked.xml;
    EXPECT_TRUE(event("enable"));
}

} // namespace
