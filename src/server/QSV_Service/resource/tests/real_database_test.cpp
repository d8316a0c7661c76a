// The manager bound to the real QSV_Database plug-in, copied into a
// per-test runtime folder with its schema script; its database file lives
// in that folder too.
#include "fault_vfs.h"
#include "test_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>
#include <sqlite3.h>

using namespace qsv;
using namespace resmgrtest;

namespace {

class RealDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const fs::path bin = PLEXA_RUNTIME_DIR;
        fs::copy_file(bin / "ResDB" / "QSV_Database.so", dir.path() / "ResDB" / "QSV_Database.so");
        fs::permissions(dir.path() / "ResDB" / "QSV_Database.so",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read);
        if (fs::exists(bin / "QSV_Database.sql"))
            fs::copy_file(bin / "QSV_Database.sql", dir.path() / "QSV_Database.sql");
        dbPath = (dir.path() / "VResource" / "VResource.db").string();
        ASSERT_EQ(mgr.Init(dir.path(), dbPath.c_str()), kOk);
        ASSERT_TRUE(mgr.MainResDB());
    }
    RuntimeDir dir;
    std::string dbPath;
    CTVKResourceMgr mgr;
};

TEST_F(RealDatabase, EachRecordAtomicOthersKeepTheirResults)
{
    const std::wstring root = GetRootGroupID(RT_SIGNAL);
    TVK_RESOURCE_LIST seeded; // the built-in signals the first start writes
    mgr.EnumResource(nullptr, RT_SIGNAL, seeded, 1);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    const TVKRESULT first =
        mgr.AddResource(L"RT_USER.admin", root, {Signal(L"RT_SIGNAL.s1", L"first")}, results, messages);
    if (first != kOk) {
        // A plug-in whose signal table cannot store yet: its own code comes
        // back unchanged and nothing is announced.
        EXPECT_EQ(first >> 32, 0x40001u);
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, L"RT_SIGNAL.s1"));
        GTEST_SKIP() << "this build's database plug-in stores no signals (" << std::hex << first << ")";
    }
    ASSERT_EQ(messages.size(), 1u);

    results.clear();
    messages.clear();
    // The second record repeats a stored id: it fails alone, the others are stored.
    TVKRESULT r = mgr.AddResource(
        L"RT_USER.admin", root,
        {Signal(L"RT_SIGNAL.s2", L"second"), Signal(L"RT_SIGNAL.s1", L"again"), Signal(L"RT_SIGNAL.s3", L"third")},
        results, messages);
    EXPECT_EQ(r, ResCode(kResSomeFailed));
    ASSERT_EQ(results.size(), 3u);
    auto it = results.begin();
    EXPECT_EQ((*it++)->status, 0u);
    EXPECT_NE((*it++)->status, 0u);
    EXPECT_EQ((*it)->status, 0u);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(mgr.FindResource(RT_SIGNAL, L"RT_SIGNAL.s1")->name, L"first") << "the failed write left nothing behind";
    EXPECT_TRUE(mgr.FindResource(RT_SIGNAL, L"RT_SIGNAL.s3"));

    TVK_RESOURCE_LIST all;
    mgr.EnumResource(nullptr, RT_SIGNAL, all, 1);
    EXPECT_EQ(all.size(), seeded.size() + 3u);

    results.clear();
    messages.clear();
    EXPECT_EQ(mgr.DeleteResource(L"RT_USER.admin", {Signal(L"RT_SIGNAL.s2", L"")}, results, messages), kOk);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(dynamic_cast<MSG_RESOURCE &>(*messages.front()).groupid, root) << "group reported by the database";
    EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, L"RT_SIGNAL.s2"));
}

// Rows of RT_SIGNAL with the id, read from the file the way any tool would.
static int SignalRows(const std::string &dbPath, const char *oid)
{
    sqlite3 *db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM RT_SIGNAL WHERE OID = ?", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, oid, -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// The walls' window records are written again after every window change so
// that a restart after a kill reopens the windows: their commit does not wait
// for the disk, while every other record's still does.
TEST_F(RealDatabase, WindowRecordsCommitWithoutWaitingForTheDiskOtherRecordsStillDo)
{
    SetSqliteFault(SqliteFault::None); // the counting layer is under the writer from its first batch
    const std::wstring id = L"RT_TEMP_WINDOWS.w1";
    auto windows = [&](int count) {
        auto temp = std::make_shared<MODE_RESOURCE>();
        temp->type = RT_TEMP_WINDOWS;
        temp->oid = id;
        temp->wallid = L"RT_WALL.w1";
        for (int i = 0; i < count; ++i) {
            MODE_WINDOW w;
            w.type = WT_DSP;
            w.rect = {0, 0, 100, 100};
            w.zOrder = static_cast<uint32_t>(i); // a row of its own
            temp->windows.window.push_back(w);
        }
        return TVK_RESOURCE_LIST{temp};
    };
    auto store = [&](const TVK_RESOURCE_LIST &records, const std::wstring &group) {
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        return mgr.AddResource(L"RT_USER.admin", group, records, results, messages, true);
    };
    auto stored = [&] {
        auto temp = std::dynamic_pointer_cast<MODE_RESOURCE>(mgr.FindResource(RT_TEMP_WINDOWS, id, 1));
        return temp ? static_cast<int>(temp->windows.window.size()) : -1;
    };
    // A signal waits for the disk. (It also starts the write-ahead log: the
    // log's first commit syncs its header, whatever the commit asks.)
    const long first = SqliteSyncs();
    EXPECT_EQ(store({Signal(L"RT_SIGNAL.d1", L"first durable")}, GetRootGroupID(RT_SIGNAL)), kOk);
    EXPECT_GT(SqliteSyncs(), first) << "a signal was acknowledged before it reached the disk";
    {
        // A disk that refuses every flush does not stop the windows.
        SqliteFaultScope fault(SqliteFault::Sync);
        EXPECT_EQ(store(windows(1), L"RT_TEMP_WINDOWS.ROOT.ID"), kOk);
    }
    EXPECT_EQ(stored(), 1);
    const long before = SqliteSyncs();
    EXPECT_EQ(store(windows(2), L"RT_TEMP_WINDOWS.ROOT.ID"), kOk);
    EXPECT_EQ(stored(), 2);
    EXPECT_EQ(SqliteSyncs(), before) << "a window record waited for the disk";

    // A signal after them waits for the disk, and the windows after it again do not.
    EXPECT_EQ(store({Signal(L"RT_SIGNAL.d2", L"second durable")}, GetRootGroupID(RT_SIGNAL)), kOk);
    const long afterSignal = SqliteSyncs();
    EXPECT_GT(afterSignal, before) << "a signal was acknowledged before it reached the disk";
    EXPECT_EQ(store(windows(3), L"RT_TEMP_WINDOWS.ROOT.ID"), kOk);
    EXPECT_EQ(stored(), 3);
    EXPECT_EQ(SqliteSyncs(), afterSignal);
    // The database's stop brings them to the disk, before any connection
    // closes (the last one to close would too).
    auto unInit = mgr.MainResDB()->Fn<PFN_DllUnInitResDB>(kDllUnInitResDB);
    ASSERT_TRUE(unInit);
    {
        // A disk that refuses it fails the stop, and they stay to be brought down.
        SqliteFaultScope fault(SqliteFault::Sync);
        EXPECT_NE(unInit() & 0xFFFFFFFFu, 0u);
    }
    EXPECT_EQ(unInit() & 0xFFFFFFFFu, 0u);
    EXPECT_GT(SqliteSyncs(), afterSignal) << "the stop left the window records off the disk";
}

// A batch that cannot begin, or whose commit fails, acknowledges nothing:
// every request of it fails with the database's status, no change message
// goes out and the file holds none of its rows.
TEST_F(RealDatabase, FailedBeginOrCommitFailsTheWholeBatch)
{
    const std::wstring root = GetRootGroupID(RT_SIGNAL);
    struct Case {
        const char *name;
        SqliteFault fault;
        uint32_t status;
    };
    const Case cases[] = {{"begin", SqliteFault::WriteLock, 0x1006}, {"commit", SqliteFault::Sync, 0x1001}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring a = L"RT_SIGNAL.f" + std::to_wstring(++n), b = L"RT_SIGNAL.g" + std::to_wstring(n);
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        TVKRESULT r = 0;
        {
            SqliteFaultScope fault(c.fault);
            r = mgr.AddResource(L"RT_USER.admin", root, {Signal(a, L"a" + a), Signal(b, L"b" + b)}, results, messages);
        }
        EXPECT_NE(r & 0xFFFFFFFFu, 0u);
        ASSERT_EQ(results.size(), 2u);
        for (auto &res : results) {
            EXPECT_EQ(res->module, 0x40001u);
            EXPECT_EQ(res->status, c.status);
        }
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, a));
        const std::string narrow(a.begin(), a.end());
        EXPECT_EQ(SignalRows(dbPath, narrow.c_str()), 0);

        // The same change without the fault is stored and announced.
        results.clear();
        EXPECT_EQ(mgr.AddResource(L"RT_USER.admin", root, {Signal(a, L"a" + a)}, results, messages), kOk);
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(SignalRows(dbPath, narrow.c_str()), 1);

        // A delete whose commit fails keeps the row and announces nothing.
        results.clear();
        messages.clear();
        {
            SqliteFaultScope fault(c.fault);
            mgr.DeleteResource(L"RT_USER.admin", {Signal(a, L"")}, results, messages);
        }
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, c.status);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(SignalRows(dbPath, narrow.c_str()), 1);
    }
}

// Online values and scene members that the database could not store are
// answered as failures and announce nothing; stored, they succeed.
TEST_F(RealDatabase, OnlineValuesAndScenesReportAFailedStore)
{
    // The signal is stored (written on the file, so that no connection of the
    // manager is opened before the fault layer): a state of a device the
    // table does not hold fails of its own (OnlineStatesOfDevicesNotStoredAnswerNotFound).
    {
        CppSQLite3DB db;
        db.open(dbPath.c_str());
        db.execDML("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('RT_SIGNAL.on', 'on', 'RT_SIGNAL.ROOT.ID');");
        db.execDML("INSERT INTO RT_SCENE (OID, NAME, KING) VALUES ('RT_SCENE.s1', 's1', 'false');");
    }
    std::vector<std::shared_ptr<TVKMSG>> sent;
    mgr.SetMessageSink([&](std::shared_ptr<TVKMSG> m) { sent.push_back(std::move(m)); });
    const std::list<DEVICE_ONLINE_ITEM> online{DEVICE_ONLINE_ITEM{L"RT_SIGNAL.on", 0, true}};
    const std::list<SCENE_ITEM> scene{SCENE_ITEM{L"RT_SCENE.s1", {Signal(L"RT_SIGNAL.on", L"on")}}};
    {
        SqliteFaultScope fault(SqliteFault::WriteLock);
        EXPECT_NE(mgr.ModifyValue(online) & 0xFFFFFFFFu, 0u);
        EXPECT_NE(mgr.AddResToScene(L"RT_USER.admin", scene) & 0xFFFFFFFFu, 0u);
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(mgr.ModifyValue(online), kOk);
    EXPECT_EQ(mgr.AddResToScene(L"RT_USER.admin", scene), kOk);
    EXPECT_EQ(sent.size(), 1u);
    mgr.SetMessageSink({});
}

// An online state is stored for a device the table holds; one for a device
// it does not hold (deleted meanwhile) makes the whole answer the store's
// "not found", while the other states of the list are stored. A type whose
// table keeps no online column (a processor) is not a failure.
TEST_F(RealDatabase, OnlineStatesOfDevicesNotStoredAnswerNotFound)
{
    {
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        ASSERT_EQ(mgr.AddResource(L"RT_USER.admin", GetRootGroupID(RT_SIGNAL), {Signal(L"RT_SIGNAL.here", L"here")},
                                  results, messages),
                  kOk);
    }
    auto online = [&] {
        CppSQLite3DB db;
        db.open(dbPath.c_str());
        auto q = db.execQuery("SELECT ONLINE FROM RT_SIGNAL WHERE OID = 'RT_SIGNAL.here'");
        return q.eof() ? std::string("(no row)") : std::string(q.getStringField(0));
    };
    constexpr TVKRESULT kNotStored = (TVKRESULT(0x40001) << 32) | 0x2006;
    const struct {
        const char *name;
        std::list<DEVICE_ONLINE_ITEM> items;
        TVKRESULT answer;
        const char *stored;
    } cases[] = {
        {"every item stored", {{L"RT_SIGNAL.here", 0, false}, {L"RT_PROCESSOR.p", RT_PROCESSOR, false}}, kOk, "false"},
        {"one device gone", {{L"RT_SIGNAL.gone", 0, false}, {L"RT_SIGNAL.here", 0, true}}, kNotStored, "true"},
        {"only a device gone", {{L"RT_SIGNAL.gone", RT_SIGNAL, true}}, kNotStored, "true"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mgr.ModifyValue(c.items), c.answer) << c.name;
        EXPECT_EQ(online(), c.stored) << c.name;
        EXPECT_EQ(SignalRows(dbPath, "RT_SIGNAL.gone"), 0) << c.name;
    }
}

// A scene change the file refuses for one scene, or one naming a scene the
// file does not hold, changes none of them and announces nothing; a KVM code
// read from a missing table answers the failure.
TEST_F(RealDatabase, ARefusedSceneMemberAndAFailedCodeReadAnswerTheirFailure)
{
    std::vector<std::shared_ptr<TVKMSG>> sent;
    mgr.SetMessageSink([&](std::shared_ptr<TVKMSG> m) { sent.push_back(std::move(m)); });
    auto exec = [&](const char *sql) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    auto rows = [&] {
        sqlite3 *db = nullptr;
        sqlite3_stmt *st = nullptr;
        int n = -1;
        if (sqlite3_open(dbPath.c_str(), &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT count(*) FROM RT_SCENE_WITH_RESOURCE", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    };
    {
        // Through the database's own connection, whose name key the scene
        // table's triggers call.
        CppSQLite3DB db;
        db.open(dbPath.c_str());
        db.execDML("INSERT INTO RT_SCENE (OID, NAME, KING) VALUES ('RT_SCENE.s1', 's1', 'false'), "
                   "('RT_SCENE.s2', 's2', 'false');");
    }
    // A change naming a scene the table does not hold stores no member of
    // it, nor of the scenes before it, and is answered as the scene's
    // "not found".
    constexpr TVKRESULT kSceneNotFound = (TVKRESULT(0x40001) << 32) | 0x2006;
    for (const bool add : {true, false}) {
        const std::list<SCENE_ITEM> unknown{SCENE_ITEM{L"RT_SCENE.s1", {Signal(L"RT_SIGNAL.a", L"a")}},
                                            SCENE_ITEM{L"RT_SCENE.gone", {Signal(L"RT_SIGNAL.b", L"b")}}};
        EXPECT_EQ(add ? mgr.AddResToScene(L"RT_USER.admin", unknown) : mgr.RemoveResFromScene(L"RT_USER.admin", unknown),
                  kSceneNotFound)
            << (add ? "add" : "remove");
        EXPECT_EQ(rows(), 0) << "no member of a scene the table does not hold";
        EXPECT_TRUE(sent.empty());
    }
    exec("CREATE TRIGGER refuse_s2 BEFORE INSERT ON RT_SCENE_WITH_RESOURCE WHEN NEW.OID = 'RT_SCENE.s2' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const std::list<SCENE_ITEM> scenes{SCENE_ITEM{L"RT_SCENE.s1", {Signal(L"RT_SIGNAL.a", L"a")}},
                                       SCENE_ITEM{L"RT_SCENE.s2", {Signal(L"RT_SIGNAL.b", L"b")}}};
    EXPECT_NE(mgr.AddResToScene(L"RT_USER.admin", scenes) & 0xFFFFFFFFu, 0u);
    EXPECT_EQ(rows(), 0) << "the first scene's member is undone with the refused one";
    EXPECT_TRUE(sent.empty());
    exec("DROP TRIGGER refuse_s2;");
    EXPECT_EQ(mgr.AddResToScene(L"RT_USER.admin", scenes), kOk);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(sent.size(), 1u);
    mgr.SetMessageSink({});

    exec("DROP TABLE KVM_FUNCCODEINFO;");
    std::map<std::wstring, std::wstring> answer{{L"x", L"y"}};
    EXPECT_NE(mgr.GetKVMCodeFromDB({{L"SetKvmOptionOid", L"7"}}, answer) & 0xFFFFFFFFu, 0u);
    EXPECT_TRUE(answer.empty());
}

// Deleting what the database does not hold: the answer stays as the
// database gives it (success for users, signals and modes, 0x1001 for a
// group), and no delete message announces something that never existed.
TEST_F(RealDatabase, DeleteOfMissingIdAnnouncesNothing)
{
    struct Case {
        int type;
        const wchar_t *id;
        uint32_t status;
    };
    const Case cases[] = {{RT_USER, L"RT_USER.never", 0},
                          {RT_SIGNAL, L"RT_SIGNAL.never", 0},
                          {RT_MODE, L"RT_MODE.never", 0},
                          {RT_GROUP, L"RT_GROUP.never", 0x1001}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        mgr.DeleteResource(L"RT_USER.admin", {std::make_shared<TVK_RESOURCE>(c.id, c.type, L"", 0)}, results, messages);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, c.status);
        EXPECT_TRUE(messages.empty());
    }
    // What exists is still announced.
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.AddResource(L"RT_USER.admin", GetRootGroupID(RT_SIGNAL), {Signal(L"RT_SIGNAL.here", L"here")},
                              results, messages),
              kOk);
    messages.clear();
    mgr.DeleteResource(L"RT_USER.admin", {std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.here", RT_SIGNAL, L"", 0)},
                       results, messages);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(RealDatabase, AdministratorHashStaysInside)
{
    auto admin = std::dynamic_pointer_cast<USER_RESOURCE>(mgr.FindResource(RT_USER, L"RT_USER.admin"));
    if (!admin)
        GTEST_SKIP() << "this build's database plug-in answers no user records";
    EXPECT_TRUE(admin->password.empty());
    std::wstring hash;
    ASSERT_TRUE(mgr.GetUserPasswordHash(L"admin", hash));
    EXPECT_FALSE(hash.empty());
}

TEST_F(RealDatabase, KeyedDataRoundTrip)
{
    EXPECT_EQ(mgr.UpdateDataInResDB(L"client.layout", {{L"k1", L"v1"}, {L"k2", L"v2"}}) & 0xFFFFFFFFu, 0u);
    TEXT_PAIR_LIST pairs{{L"k2", L""}};
    mgr.GetDataFromResDB(L"client.layout", pairs, true);
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs.front().second, L"v2");
    // The plug-in answers user rights itself, with its own module code.
    std::shared_ptr<USER_RIGHT> right;
    const TVKRESULT r = mgr.GetUserRight(L"RT_USER.admin", 7, L"x", right);
    EXPECT_EQ(r >> 32, 0x40001u);
    EXPECT_EQ(r & 0xFFFFFFFFu, 0u);
}

// The database plug-in lacks the inter-system window functions: every
// pass-through takes its missing-function answer, "not supported" (nothing
// reached another system); a listing that leaves other systems out asks
// nobody and answers 0.
TEST_F(RealDatabase, InterSystemPassThroughsTakeTheMissingAnswers)
{
    ASSERT_TRUE(mgr.FurtherResDBs().empty());
    TVK_WINDOW_LIST windows;
    EXPECT_EQ(mgr.EnumAllWindow(L"", true, windows, 0, true), ResCode(kResNotSupported));
    EXPECT_EQ(mgr.EnumAllWindow(L"", true, windows, 0, false), 0u);
    EXPECT_TRUE(windows.empty());
    EXPECT_FALSE(mgr.ResDBIsBelongTo(L"INTERTVK.a", RT_SIGNAL, L"INTERTVK.b", RT_SIGNAL));
    INTER_MODE_MAP applications;
    INTER_MODE_RESULTS results;
    EXPECT_EQ(mgr.ResDBApplyMode(applications, results, 0), ResCode(kResNotSupported));
}

TEST_F(RealDatabase, MultiDeviceStoredAndIndexed)
{
    auto md = std::make_shared<MDEVICE_RESOURCE>();
    md->oid = L"RT_MDEVICE.md1";
    md->name = L"wall feed";
    md->type = RT_MDEVICE;
    SPATH_INPUT_DYNAMIC port;
    port.headwater.push_back({L"RT_MATRIX.m1", RT_MATRIX, 0});
    md->inport.push_back(port);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    const TVKRESULT added = mgr.AddResource(L"RT_USER.admin", GetRootGroupID(RT_MDEVICE), {md}, results, messages);
    if (added != kOk) {
        EXPECT_TRUE(messages.empty());
        GTEST_SKIP() << "this build's database plug-in stores no multi-devices (" << std::hex << added << ")";
    }
    std::list<DEVICE_ONLINESTATUS> items;
    EXPECT_EQ(mgr.GetKopaOnlineStatus({std::make_shared<TVK_RESOURCE>(L"", RT_MDEVICE, L"wall feed", 0)}, items), kOk);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().oid, L"RT_MDEVICE.md1");
    EXPECT_EQ(items.front().status, 1) << "its matrix is not stored: nothing to ask";
    EXPECT_EQ(mgr.MDeviceMembers(L"RT_MDEVICE.md1"), (CTVKResourceMgr::MDEVICE_ENTRY{{RT_MATRIX, {L"RT_MATRIX.m1"}}}));
}

// A video recorder arrives as its header alone (the resource XML has no
// body for the type): the plug-in stores it in a group of recorders, lists
// it, renames it and deletes it, and every write is announced once.
TEST_F(RealDatabase, VideoRecorderStoredFromItsHeader)
{
    // The schema seeds no root group for recorders: they live in groups made for them.
    const std::wstring group = L"RT_GROUP.recorders";
    auto recorders = std::make_shared<GROUP_RESOURCE>();
    recorders->oid = group;
    recorders->type = RT_GROUP;
    recorders->name = L"recorders";
    recorders->leaf = RT_DVR;
    {
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        ASSERT_EQ(mgr.AddResource(L"RT_USER.admin", L"", {recorders}, results, messages), kOk);
    }
    auto header = [](const std::wstring &name) {
        return std::make_shared<TVK_RESOURCE>(L"RT_DVR.rec1", RT_DVR, name, 0u);
    };
    auto listed = [&]() {
        TVK_RESOURCE_LIST all;
        mgr.EnumResource(nullptr, RT_DVR, all, 1);
        return all;
    };
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.AddResource(L"RT_USER.admin", group, {header(L"hall recorder")}, results, messages), kOk);
    EXPECT_EQ(messages.size(), 1u);
    auto all = listed();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front()->oid, L"RT_DVR.rec1");
    EXPECT_EQ(all.front()->name, L"hall recorder");
    EXPECT_EQ(all.front()->type, RT_DVR);

    results.clear();
    messages.clear();
    ASSERT_EQ(mgr.ModifyResource(RT_DVR, {header(L"gate recorder")}, results, messages), kOk);
    EXPECT_EQ(messages.size(), 1u);
    all = listed();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front()->name, L"gate recorder");

    results.clear();
    messages.clear();
    EXPECT_NE(mgr.AddResource(L"RT_USER.admin", group, {std::make_shared<TVK_RESOURCE>(L"", RT_DVR, L"x", 0u)},
                              results, messages),
              kOk)
        << "a recorder without an id is refused";
    EXPECT_TRUE(messages.empty());

    results.clear();
    messages.clear();
    ASSERT_EQ(mgr.DeleteResource(L"RT_USER.admin", {header(L"")}, results, messages), kOk);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(listed().empty());
}

} // namespace

// The lookup cache of a device switch: a record found once is served from
// the cache for the rest of the switch (even when the database changed
// meanwhile), missing ids are not cached, and a list lookup mixes cached and
// fetched records.
TEST_F(RealDatabase, LookupCacheServesWhatItFoundOnce)
{
    const std::wstring root = GetRootGroupID(RT_SIGNAL);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.AddResource(L"RT_USER.admin", root, {Signal(L"RT_SIGNAL.c1", L"c1"), Signal(L"RT_SIGNAL.c2", L"c2")},
                              results, messages),
              kOk);
    CResCacheImpl cache(nullptr, &mgr);
    TVK_RESOURCE_PTR found;
    ASSERT_TRUE(cache.GetResource(L"RT_SIGNAL.c1", RT_SIGNAL, found));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, L"c1");
    ASSERT_TRUE(cache.SharedMap());
    EXPECT_EQ(cache.SharedMap()->count(L"RT_SIGNAL.c1"), 1u);
    TVK_RESOURCE_PTR none;
    EXPECT_FALSE(cache.GetResource(L"RT_SIGNAL.none", RT_SIGNAL, none));
    EXPECT_EQ(cache.SharedMap()->count(L"RT_SIGNAL.none"), 0u);

    results.clear();
    mgr.DeleteResource(L"RT_USER.admin", {Signal(L"RT_SIGNAL.c1", L"")}, results, messages);
    TVK_RESOURCE_PTR again;
    EXPECT_TRUE(cache.GetResource(L"RT_SIGNAL.c1", RT_SIGNAL, again)) << "served from the cache";
    EXPECT_EQ(again, found);

    std::map<std::wstring, TVK_RESOURCE_PTR> many;
    cache.GetResources({L"RT_SIGNAL.c1", L"RT_SIGNAL.c2", L"RT_SIGNAL.none"}, RT_SIGNAL, many);
    EXPECT_EQ(many.size(), 2u);
    EXPECT_EQ(many.count(L"RT_SIGNAL.c1"), 1u);
    EXPECT_EQ(many.count(L"RT_SIGNAL.c2"), 1u);
}

// A key the database refuses to delete answers its failure.
TEST_F(RealDatabase, RefusedKeyedDataDeleteAnswersItsFailure)
{
    ASSERT_EQ(mgr.UpdateDataInResDB(L"notes", {{L"keep", L"kept"}}) & 0xFFFFFFFFu, 0u);
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER refuse_keep BEFORE DELETE ON CUSTOM_DATA WHEN OLD.OID = 'keep' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    std::list<std::wstring> names{L"keep"};
    EXPECT_NE(mgr.DeleteDataInResDB(L"notes", names) & 0xFFFFFFFFu, 0u);

    // Several keys: the refused one answers, whatever the keys after it did.
    ASSERT_EQ(mgr.UpdateDataInResDB(L"notes", {{L"other", L"gone"}, {L"last", L"gone"}}) & 0xFFFFFFFFu, 0u);
    names = {L"other", L"keep", L"last"};
    EXPECT_NE(mgr.DeleteDataInResDB(L"notes", names) & 0xFFFFFFFFu, 0u);
    std::vector<std::string> keys;
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT OID FROM CUSTOM_DATA ORDER BY OID", -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            keys.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    EXPECT_EQ(keys, std::vector<std::string>{"keep"}) << "the other keys were deleted";
}

// A processor whose app descriptions (from its "signalxml") the database
// refuses is not written, by an add or a modify, and answers the refusal;
// with its descriptions stored, the record is stored too.
TEST_F(RealDatabase, AProcessorWhoseDescriptionsAreRefusedIsNotStored)
{
    auto processor = [](const std::wstring &name) {
        auto p = std::make_shared<PROCESSOR_RESOURCE>();
        p->type = RT_PROCESSOR;
        p->oid = L"RT_PROCESSOR.apps";
        p->name = name;
        p->model = MORAVIK_TIRVO_MODEL;
        p->extra[L"signalxml"] = L"<a><b><c><app id=\"one\"/><app id=\"two\"/></c></b></a>";
        return p;
    };
    auto rows = [&](const char *sql) {
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        std::vector<std::string> out;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    };
    auto exec = [&](const char *sql) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    };
    exec("CREATE TRIGGER refuse_two BEFORE INSERT ON XML_UI WHEN NEW.MODEL = '@APPWEB@two' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const std::wstring root = GetRootGroupID(RT_PROCESSOR);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    EXPECT_NE(mgr.AddResource(L"RT_USER.admin", root, {processor(L"first")}, results, messages), kOk);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results.front()->status, 0u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(rows("SELECT NAME FROM RT_PROCESSOR WHERE OID = 'RT_PROCESSOR.apps'").empty());

    exec("DROP TRIGGER refuse_two;");
    results.clear();
    ASSERT_EQ(mgr.AddResource(L"RT_USER.admin", root, {processor(L"first")}, results, messages), kOk);
    EXPECT_EQ(rows("SELECT MODEL FROM XML_UI WHERE MODEL LIKE '@APPWEB@%' ORDER BY MODEL"),
              (std::vector<std::string>{"@APPWEB@one", "@APPWEB@two"}));

    exec("CREATE TRIGGER refuse_two BEFORE INSERT ON XML_UI WHEN NEW.MODEL = '@APPWEB@two' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    results.clear();
    messages.clear();
    EXPECT_NE(mgr.ModifyResource(RT_PROCESSOR, {processor(L"renamed")}, results, messages), kOk);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results.front()->status, 0u);
    EXPECT_EQ(rows("SELECT NAME FROM RT_PROCESSOR WHERE OID = 'RT_PROCESSOR.apps'"),
              std::vector<std::string>{"first"});
}

// The device handlers' accessors: a KVM function code stored by its keys is
// found by the same keys only; a manager without a database finds nothing.
TEST_F(RealDatabase, KvmFunctionCodesAndPlansByOid)
{
    std::map<std::wstring, std::wstring> keys{{L"ExternalDeviceType", L"3"},
                                              {L"ExternalDeviceManufacture", L"Acme"},
                                              {L"ExternalDeviceSerial", L"S9"},
                                              {L"FuncID", L"7"},
                                              {L"FuncCode", L"1@ABCD"}};
    EXPECT_EQ(mgr.SetKVMCodeToDB(keys) & 0xFFFFFFFFu, 0u);
    keys.erase(L"FuncID");
    keys.erase(L"FuncCode");
    keys[L"SetKvmOptionOid"] = L"7";
    std::map<std::wstring, std::wstring> answer;
    mgr.GetKVMCodeFromDB(keys, answer);
    EXPECT_EQ(answer[L"FuncCode"], L"1@ABCD");
    keys[L"ExternalDeviceSerial"] = L"other";
    mgr.GetKVMCodeFromDB(keys, answer);
    EXPECT_TRUE(answer.empty());

    auto plan = std::make_shared<LED_COLORTEMPERATUE_PLAN>();
    plan->type = RT_SENDBOXCOLORTEMPRATURE;
    plan->oid = L"RT_WALL.w1";
    plan->targetOid = L"box1";
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    mgr.ModifyResource(RT_SENDBOXCOLORTEMPRATURE, {plan}, results, messages, false);
    ResDBList plans;
    mgr.EnumDetailResourceByOid(RT_SENDBOXCOLORTEMPRATURE, L"RT_WALL.w1", plans);
    ASSERT_EQ(plans.size(), 1u);
    plans.clear();
    mgr.EnumDetailResourceByOid(RT_SENDBOXCOLORTEMPRATURE, L"RT_WALL.w2", plans);
    EXPECT_TRUE(plans.empty());

    CTVKResourceMgr empty;
    answer[L"x"] = L"y";
    EXPECT_EQ(empty.GetKVMCodeFromDB(keys, answer), ResCode(kResNotSupported)) << "no database: nothing read";
    EXPECT_TRUE(answer.empty());
    EXPECT_EQ(empty.SetKVMCodeToDB(keys), ResCode(kResNotSupported)) << "no database: nothing stored";
    empty.EnumDetailResourceByOid(RT_SENDBOXCOLORTEMPRATURE, L"RT_WALL.w1", plans);
    EXPECT_TRUE(plans.empty());
}

// The database restricts a read to the requester the manager hands it: the
// user's own grants for a user with a signal limit, the members of the
// scenes the user entered, everything without a requester.
TEST_F(RealDatabase, ReadsAreRestrictedToTheRequester)
{
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        RegisterPlexaSqlFunctions(db); // the name-key triggers call it
        const char *sql =
            "INSERT INTO RT_USER (OID, NAME, SIGNALOPTION, UINTID) VALUES ('RT_USER.op', 'op', 1, 65538),"
            " ('RT_USER.free', 'free', 0, 65539);"
            "INSERT INTO RT_SIGNAL (OID, NAME) VALUES ('s1', 's1'), ('s2', 's2'), ('s3', 's3');"
            "INSERT INTO USER_OPERABLE_RES VALUES ('RT_USER.op', 's2', 'RT_SIGNAL');"
            "INSERT INTO RT_SCENE_WITH_RESOURCE VALUES ('scene1', 's3', 'RT_SIGNAL');";
        char *message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }
    auto ours = [](const TVK_RESOURCE_LIST &list) {
        std::vector<std::wstring> ids;
        for (const auto &r : list)
            if (r && r->oid.size() == 2)
                ids.push_back(r->oid);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    INNER_ONLINE_USER_RESOURCE op(1), inScene(2);
    op.oid = L"RT_USER.op";
    inScene.oid = L"RT_USER.free";
    inScene.idSet2 = {L"scene1"};
    struct Case {
        const INNER_ONLINE_USER_RESOURCE *requester;
        std::vector<std::wstring> expect;
    };
    const Case cases[] = {{nullptr, {L"s1", L"s2", L"s3"}}, {&op, {L"s2"}}, {&inScene, {L"s3"}}};
    for (const auto &c : cases) {
        TVK_RESOURCE_LIST all;
        EXPECT_EQ(mgr.EnumResource(c.requester, RT_SIGNAL, all, 0), kOk);
        EXPECT_EQ(ours(all), c.expect) << (c.requester ? std::string(c.requester->oid.begin(), c.requester->oid.end())
                                                       : std::string("no requester"));
    }
    // The shared lists of the same requesters, asked one after the other
    // with no change between: each its own.
    for (const auto &c : cases)
        EXPECT_EQ(ours(*mgr.EnumResourceShared(c.requester, RT_SIGNAL)), c.expect)
            << (c.requester ? std::string(c.requester->oid.begin(), c.requester->oid.end())
                            : std::string("no requester"));
}

// A group read in pages: the records of the list read whole, in its order,
// with its groups and type; what fails in the page function fails the call
// instead of cutting the list short as if it were whole.
TEST_F(RealDatabase, AGroupReadInPagesIsTheListReadWholeAndAFailedPageFailsIt)
{
    const std::wstring root = GetRootGroupID(RT_SIGNAL);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    std::list<TVK_RESOURCE_PTR> added;
    for (int i = 0; i < 7; ++i)
        added.push_back(Signal(L"RT_SIGNAL.p" + std::to_wstring(i), L"paged " + std::to_wstring(6 - i)));
    if (mgr.AddResource(L"RT_USER.admin", root, added, results, messages) != kOk)
        GTEST_SKIP() << "this build's database plug-in stores no signals";
    TVK_RESOURCE_LIST whole, wholeGroups;
    int wholeType = 0;
    ASSERT_EQ(mgr.EnumResourceByGroup(nullptr, root, whole, wholeType, wholeGroups, true), kOk);
    auto oids = [](const TVK_RESOURCE_LIST &l) {
        std::vector<std::wstring> out;
        for (const auto &r : l)
            out.push_back(r ? r->oid : L"(null)");
        return out;
    };
    TVK_RESOURCE_LIST all, groups;
    int type = 0;
    std::vector<size_t> sizes;
    ASSERT_EQ(mgr.EnumResourceByGroupInPages(nullptr, root, type, groups, true, 2,
                                             [&](TVK_RESOURCE_LIST &page, int leafType) {
                                                 EXPECT_EQ(leafType, RT_SIGNAL);
                                                 sizes.push_back(page.size());
                                                 all.splice(all.end(), page);
                                             }),
              kOk);
    EXPECT_EQ(type, wholeType);
    EXPECT_EQ(oids(all), oids(whole));
    EXPECT_EQ(oids(groups), oids(wholeGroups));
    ASSERT_GE(sizes.size(), 4u);
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), 2u);

    int pages = 0;
    type = 0;
    groups.clear();
    EXPECT_THROW(mgr.EnumResourceByGroupInPages(nullptr, root, type, groups, true, 2,
                                                [&](TVK_RESOURCE_LIST &, int) {
                                                    if (++pages == 2)
                                                        throw std::runtime_error("the answer could not take it");
                                                }),
                 std::runtime_error);
    EXPECT_EQ(pages, 2);
}

// A type read in pages: the records of the list read whole, in its order,
// no page above its size; what fails in the page function fails the call
// and reads no further page, instead of cutting the list short as if it
// were whole.
TEST_F(RealDatabase, ATypeReadInPagesIsTheListReadWholeAndAFailedPageFailsIt)
{
    const std::wstring root = GetRootGroupID(RT_SIGNAL);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    std::list<TVK_RESOURCE_PTR> added;
    for (int i = 0; i < 9; ++i)
        added.push_back(Signal(L"RT_SIGNAL.t" + std::to_wstring(i), L"typed " + std::to_wstring(8 - i)));
    if (mgr.AddResource(L"RT_USER.admin", root, added, results, messages) != kOk)
        GTEST_SKIP() << "this build's database plug-in stores no signals";
    auto oids = [](const TVK_RESOURCE_LIST &l) {
        std::vector<std::wstring> out;
        for (const auto &r : l)
            out.push_back(r ? r->oid : L"(null)");
        return out;
    };
    for (const bool detail : {true, false}) {
        SCOPED_TRACE(detail ? "detail" : "brief");
        TVK_RESOURCE_LIST whole;
        ASSERT_EQ(mgr.EnumResource(nullptr, RT_SIGNAL, whole, detail ? 1 : 0), kOk);
        ASSERT_GE(whole.size(), 9u);
        TVK_RESOURCE_LIST all;
        std::vector<size_t> sizes;
        ASSERT_EQ(mgr.EnumResourceInPages(nullptr, RT_SIGNAL, detail, 2,
                                          [&](TVK_RESOURCE_LIST &page) {
                                              sizes.push_back(page.size());
                                              all.splice(all.end(), page);
                                          }),
                  kOk);
        EXPECT_EQ(oids(all), oids(whole));
        ASSERT_GE(sizes.size(), 5u);
        EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), 2u);
        if (detail) {
            auto firstWhole = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(whole.front());
            auto firstPaged = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(all.front());
            ASSERT_TRUE(firstWhole && firstPaged) << "a detail page carries full records";
        }
    }

    for (const bool detail : {true, false}) {
        SCOPED_TRACE(detail ? "detail" : "brief");
        int pages = 0;
        EXPECT_THROW(mgr.EnumResourceInPages(nullptr, RT_SIGNAL, detail, 2,
                                             [&](TVK_RESOURCE_LIST &) {
                                                 if (++pages == 2)
                                                     throw std::runtime_error("the answer could not take it");
                                             }),
                     std::runtime_error);
        EXPECT_EQ(pages, 2);
    }
}

namespace {

// A matrix whose input 1 takes `signal`.
std::shared_ptr<MATRIX_RESOURCE> MatrixFeeding(const std::wstring &id, const std::wstring &signal)
{
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->oid = id;
    m->name = id.substr(id.find('.') + 1);
    m->type = RT_MATRIX;
    SPATH_INPUT_DYNAMIC port;
    port.headwater.push_back({signal, RT_SIGNAL, -1});
    m->inport.push_back(port);
    return m;
}

// What the first input of each matrix of a list takes, by matrix id.
std::map<std::wstring, std::wstring> FirstInputs(const TVK_RESOURCE_LIST &list)
{
    std::map<std::wstring, std::wstring> out;
    for (const auto &r : list)
        if (auto m = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(r); m && m->oid.starts_with(L"RT_MATRIX.t"))
            out[m->oid] = m->inport.empty() || m->inport.front().headwater.empty()
                              ? std::wstring()
                              : m->inport.front().headwater.front().oid;
    return out;
}

} // namespace

// Between two changes, every list of a type for the same requester is the
// one read: the databases are asked once.
TEST_F(RealDatabase, ASharedListIsReadOnceUntilAChange)
{
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.AddResource(L"RT_USER.admin", GetRootGroupID(RT_MATRIX),
                              {MatrixFeeding(L"RT_MATRIX.t1", L"RT_SIGNAL.a")}, results, messages),
              kOk);
    const std::uint64_t reads = mgr.SharedEnumReads();
    auto first = mgr.EnumResourceShared(nullptr, RT_MATRIX);
    auto second = mgr.EnumResourceShared(nullptr, RT_MATRIX);
    EXPECT_EQ(mgr.SharedEnumReads(), reads + 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(FirstInputs(*second), (std::map<std::wstring, std::wstring>{{L"RT_MATRIX.t1", L"RT_SIGNAL.a"}}));
    // Another requester, or the same one in a scene, has a list of its own.
    INNER_ONLINE_USER_RESOURCE other(7);
    other.oid = L"RT_USER.other";
    auto others = mgr.EnumResourceShared(&other, RT_MATRIX);
    EXPECT_EQ(mgr.SharedEnumReads(), reads + 2);
    other.idSet2 = {L"RT_SCENE.s"};
    auto inScene = mgr.EnumResourceShared(&other, RT_MATRIX);
    EXPECT_EQ(mgr.SharedEnumReads(), reads + 3);
    EXPECT_TRUE(FirstInputs(*inScene).empty()) << "the scene holds no matrix";
    EXPECT_EQ(mgr.EnumResourceShared(&other, RT_MATRIX), inScene);
    EXPECT_EQ(mgr.SharedEnumReads(), reads + 3);
    // Walls are filtered by the requester's wall areas too, which no key
    // holds: they are read each time.
    mgr.EnumResourceShared(nullptr, RT_WALL);
    mgr.EnumResourceShared(nullptr, RT_WALL);
    EXPECT_EQ(mgr.SharedEnumReads(), reads + 5);
}

// A type the database cannot read (its table renamed away by another
// connection, which the manager hears nothing of) fails every list of it
// with the database's failure, none short or empty as if whole; the shared
// list keeps no failed read and is read again once the table is back.
TEST_F(RealDatabase, AnUnreadableTypeFailsItsListsAndNoFailedReadIsKept)
{
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    ASSERT_EQ(mgr.AddResource(L"RT_USER.admin", GetRootGroupID(RT_MATRIX),
                              {MatrixFeeding(L"RT_MATRIX.f1", L"RT_SIGNAL.a")}, results, messages),
              kOk);
    auto exec = [&](const char *sql) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    };
    ASSERT_NO_FATAL_FAILURE(exec("ALTER TABLE RT_MATRIX RENAME TO RT_MATRIX_AWAY;"));
    for (const int flags : {0, 1}) {
        TVK_RESOURCE_LIST whole{Signal(L"RT_SIGNAL.kept", L"the caller's own")};
        EXPECT_NE(mgr.EnumResource(nullptr, RT_MATRIX, whole, flags) & 0xFFFFFFFFu, 0u) << flags;
        ASSERT_EQ(whole.size(), 1u) << "nothing read is left behind: " << flags;
        EXPECT_EQ(whole.front()->oid, L"RT_SIGNAL.kept");
        int pages = 0;
        EXPECT_NE(mgr.EnumResourceInPages(nullptr, RT_MATRIX, flags != 0, 2, [&](TVK_RESOURCE_LIST &) { ++pages; }) &
                      0xFFFFFFFFu,
                  0u)
            << flags;
    }
    const std::uint64_t reads = mgr.SharedEnumReads();
    TVKRESULT r = kOk;
    auto failed = mgr.EnumResourceShared(nullptr, RT_MATRIX, &r);
    EXPECT_NE(r & 0xFFFFFFFFu, 0u);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->empty());
    r = kOk;
    mgr.EnumResourceShared(nullptr, RT_MATRIX, &r);
    EXPECT_NE(r & 0xFFFFFFFFu, 0u) << "a failed read is not answered again as the list";
    EXPECT_EQ(mgr.SharedEnumReads(), reads + 2);

    ASSERT_NO_FATAL_FAILURE(exec("ALTER TABLE RT_MATRIX_AWAY RENAME TO RT_MATRIX;"));
    r = 1;
    auto back = mgr.EnumResourceShared(nullptr, RT_MATRIX, &r);
    EXPECT_EQ(r, kOk);
    EXPECT_EQ(mgr.SharedEnumReads(), reads + 3) << "read again once the failure cleared";
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ(back->front()->oid, L"RT_MATRIX.f1");
    TVK_RESOURCE_LIST whole;
    EXPECT_EQ(mgr.EnumResource(nullptr, RT_MATRIX, whole, 1), kOk);
    EXPECT_EQ(whole.size(), 1u);
}

// A type the database cannot read fails a group's list (whole and in
// pages), a page of the type and its detail list alike, with the
// database's failure and nothing of what was read left behind; once the
// table is back each lists the record.
TEST_F(RealDatabase, AnUnreadableTypeFailsItsGroupPageAndDetailLists)
{
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    const std::wstring root = GetRootGroupID(RT_MATRIX);
    ASSERT_EQ(
        mgr.AddResource(L"RT_USER.admin", root, {MatrixFeeding(L"RT_MATRIX.g1", L"RT_SIGNAL.a")}, results, messages),
        kOk);
    auto exec = [&](const char *sql) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    };
    struct Read {
        const char *what;
        std::function<TVKRESULT(TVK_RESOURCE_LIST &)> read;
    };
    const std::vector<Read> reads = {
        {"a group's list",
         [&](TVK_RESOURCE_LIST &out) {
             int leaf = 0;
             TVK_RESOURCE_LIST groups;
             return mgr.EnumResourceByGroup(nullptr, root, out, leaf, groups, true);
         }},
        {"a group's list in pages",
         [&](TVK_RESOURCE_LIST &out) {
             int leaf = 0;
             TVK_RESOURCE_LIST groups;
             return mgr.EnumResourceByGroupInPages(nullptr, root, leaf, groups, true, 2,
                                                   [&](TVK_RESOURCE_LIST &page, int) { out.splice(out.end(), page); });
         }},
        {"a page of the type",
         [&](TVK_RESOURCE_LIST &out) {
             return mgr.EnumResourceByBatch(nullptr, RT_MATRIX, L"", false, 50, true, false, out);
         }},
        {"the detail list", [&](TVK_RESOURCE_LIST &out) { return mgr.EnumDetailResource(RT_MATRIX, out); }},
    };
    ASSERT_NO_FATAL_FAILURE(exec("ALTER TABLE RT_MATRIX RENAME TO RT_MATRIX_AWAY;"));
    for (const Read &r : reads) {
        TVK_RESOURCE_LIST out{Signal(L"RT_SIGNAL.kept", L"the caller's own")};
        EXPECT_NE(r.read(out) & 0xFFFFFFFFu, 0u) << r.what;
        ASSERT_EQ(out.size(), 1u) << "nothing read is left behind: " << r.what;
        EXPECT_EQ(out.front()->oid, L"RT_SIGNAL.kept") << r.what;
    }
    ASSERT_NO_FATAL_FAILURE(exec("ALTER TABLE RT_MATRIX_AWAY RENAME TO RT_MATRIX;"));
    for (const Read &r : reads) {
        TVK_RESOURCE_LIST out;
        EXPECT_EQ(r.read(out), kOk) << r.what;
        ASSERT_EQ(out.size(), 1u) << r.what;
        EXPECT_EQ(out.front()->oid, L"RT_MATRIX.g1") << r.what;
    }
}

// Every road a change of a matrix takes: the next shared list is read again
// and shows it.
TEST_F(RealDatabase, ASharedListShowsTheChangeOfEveryRoad)
{
    const std::wstring root = GetRootGroupID(RT_MATRIX);
    const std::wstring user = L"RT_USER.admin";
    auto feeding = [](const std::wstring &signal) { return MatrixFeeding(L"RT_MATRIX.t1", signal); };
    using Inputs = std::map<std::wstring, std::wstring>;
    {
        CppSQLite3DB db; // the database's own connection: its triggers call its name key
        db.open(dbPath.c_str());
        db.execDML("INSERT INTO RT_SCENE (OID, NAME, KING) VALUES ('RT_SCENE.t', 't', 'false');");
    }
    INNER_ONLINE_USER_RESOURCE inScene(9);
    inScene.oid = L"RT_USER.admin";
    inScene.idSet2 = {L"RT_SCENE.t"};
    struct Road {
        const char *name;
        std::function<TVKRESULT(OPRESULT_LIST &, TVKMSG_LIST &)> change;
        const INNER_ONLINE_USER_RESOURCE *requester;
        Inputs expect;
    };
    const Road roads[] = {
        {"add", [&](auto &r, auto &m) { return mgr.AddResource(user, root, {feeding(L"RT_SIGNAL.a")}, r, m); },
         nullptr, {{L"RT_MATRIX.t1", L"RT_SIGNAL.a"}}},
        {"modify", [&](auto &r, auto &m) { return mgr.ModifyResource(RT_MATRIX, {feeding(L"RT_SIGNAL.b")}, r, m); },
         nullptr, {{L"RT_MATRIX.t1", L"RT_SIGNAL.b"}}},
        {"modify one", [&](auto &, auto &) { return mgr.ModifySingleResource(feeding(L"RT_SIGNAL.c")); }, nullptr,
         {{L"RT_MATRIX.t1", L"RT_SIGNAL.c"}}},
        {"update", [&](auto &r, auto &m) { return mgr.UpdateResource(user, root, {feeding(L"RT_SIGNAL.d")}, r, m); },
         nullptr, {{L"RT_MATRIX.t1", L"RT_SIGNAL.d"}}},
        {"add of groups",
         [&](auto &r, auto &m) {
             return mgr.AddResource(user, {{root, {MatrixFeeding(L"RT_MATRIX.t2", L"RT_SIGNAL.e")}}}, r, m, true,
                                    false);
         },
         nullptr, {{L"RT_MATRIX.t1", L"RT_SIGNAL.d"}, {L"RT_MATRIX.t2", L"RT_SIGNAL.e"}}},
        {"modify and delete",
         [&](auto &r, auto &m) {
             return mgr.ModifyAndDeleteResource(user, {feeding(L"RT_SIGNAL.f")},
                                                {MatrixFeeding(L"RT_MATRIX.t2", L"")}, r, m);
         },
         nullptr, {{L"RT_MATRIX.t1", L"RT_SIGNAL.f"}}},
        {"scene entered",
         [&](auto &, auto &) {
             return mgr.AddResToScene(user, {SCENE_ITEM{L"RT_SCENE.t", {feeding(L"RT_SIGNAL.f")}}});
         },
         &inScene, {{L"RT_MATRIX.t1", L"RT_SIGNAL.f"}}},
        {"scene left",
         [&](auto &, auto &) {
             return mgr.RemoveResFromScene(user, {SCENE_ITEM{L"RT_SCENE.t", {feeding(L"RT_SIGNAL.f")}}});
         },
         &inScene, {}},
        {"delete", [&](auto &r, auto &m) { return mgr.DeleteResource(user, {feeding(L"")}, r, m); }, nullptr, {}},
        {"add again", [&](auto &r, auto &m) { return mgr.AddResource(user, root, {feeding(L"RT_SIGNAL.g")}, r, m); },
         nullptr, {{L"RT_MATRIX.t1", L"RT_SIGNAL.g"}}},
        {"delete with group",
         [&](auto &r, auto &m) { return mgr.DeleteResourceWithGroup(user, {{feeding(L""), root}}, r, m); }, nullptr,
         {}},
        {"add once more",
         [&](auto &r, auto &m) { return mgr.AddResource(user, root, {feeding(L"RT_SIGNAL.h")}, r, m); }, nullptr,
         {{L"RT_MATRIX.t1", L"RT_SIGNAL.h"}}},
        {"delete from groups",
         [&](auto &r, auto &m) { return mgr.DeleteResourceFromGroups(user, {{feeding(L""), root}}, r, m, false); },
         nullptr, {}},
    };
    for (const Road &road : roads) {
        auto before = mgr.EnumResourceShared(road.requester, RT_MATRIX);
        ASSERT_EQ(mgr.EnumResourceShared(road.requester, RT_MATRIX), before) << road.name << ": read once";
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        ASSERT_EQ(road.change(results, messages), kOk) << road.name;
        auto after = mgr.EnumResourceShared(road.requester, RT_MATRIX);
        EXPECT_EQ(FirstInputs(*after), road.expect) << road.name;
    }
}
