// Tests of the resource database core against a real SQLite file in a
// per-test temporary folder: first start and seed rows, restart, root group
// repair, generic writes, paging in natural order, long id lists, rights and
// scene filters, per-call atomicity in a batch and a process killed mid-batch.
#include "Support.h"

#include <QSV_Database/ResDBExports.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <typeinfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace resdb;
namespace fs = std::filesystem;

namespace {

std::string dump(Sql& s)
{
    // Every row of every table, in a stable order, to compare two states.
    std::string out;
    sqlite3* dummy = nullptr;
    (void)dummy;
    for (const char* t : {"RT_USER", "RT_GROUP", "RT_SIGNAL", "RT_MODE", "XML_UI", "MATRIX_SCRIPT"})
        out += std::string(t) + ":" + s.text(std::string("SELECT group_concat(x, '|') FROM (SELECT quote(OID) || '/' || "
                                                          "quote(NAME) AS x FROM ") + t + " ORDER BY 1)") + "\n";
    return out;
}

} // namespace

TEST_F(ResDbTest, FirstStartHoldsExactlyTheSeedRows)
{
    startOk();
    Sql s(m_db);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_USER"), 1);
    EXPECT_EQ(s.text("SELECT OID || '/' || NAME || '/' || UINTID FROM RT_USER"), "RT_USER.admin/admin/65537");
    // The password is a salted hash of the setting's default, never the clear text.
    std::string pw = s.text("SELECT PASSWORD FROM RT_USER");
    EXPECT_TRUE(IsPasswordHash(pw)) << pw;
    EXPECT_TRUE(VerifyPassword("482957", pw));
    EXPECT_FALSE(VerifyPassword("482958", pw));

    // 25 rows of the script plus the root group start-up writes for every other type.
    std::set<int> codes;
    EnumResourceType(codes);
    std::set<std::wstring> roots;
    for (int c : codes)
        if (c != 0 && c != RT_GROUP && std::wstring(GetRootGroupID(c)) != L"RT_NOTSUPPORTED")
            roots.insert(GetRootGroupID(c));
    const char* scriptRoots[] = {"RT_USER", "RT_SIGNAL", "RT_MODE", "RT_PLAN", "RT_SIGNALPOLL", "RT_WALL",
                                 "RT_WALLMIRROR", "RT_MATRIX", "RT_MDEVICE", "RT_DVS", "RT_DISTRIBUTOR",
                                 "RT_PROCESSOR", "RT_PREVIEW", "RT_LEDCELL", "RT_MARK_BOX", "RT_MDEVICE_LAYOUT",
                                 "RT_3RDRESOURCESERVER", "RT_PROCDISTRIBUTOR", "RT_PROCDISPLAY", "RT_TEXT_STYLE",
                                 "RT_TEMP_WINDOWS", "RT_SENDBOX", "RT_SENDBOXCOLORTEMPRATURE"};
    for (const char* r : scriptRoots)
        roots.insert(fromUtf8(std::string(r) + ".ROOT.ID"));
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_GROUP"), long(roots.size() + 2));
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_GROUP WHERE OID LIKE 'TVK_DEFAULT.%'"), 2);
    EXPECT_EQ(s.text("SELECT group_concat(OID, ',') FROM (SELECT OID FROM RT_SIGNAL ORDER BY OID)"),
              "TVK_DEFAULT_RESTART,TVK_DEFAULT_SHUTDOWN");
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE GROUPID = 'TVK_DEFAULT.RT_SIGNAL.ROOT.ID' AND OUTPUT = 'APP'"), 2);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_MODE WHERE GROUPID = 'TVK_DEFAULT.RT_MODE.ROOT.ID'"), 3);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_MODE"), 3);
    EXPECT_EQ(s.count("SELECT count(*) FROM XML_UI"), 38);
    EXPECT_EQ(s.count("SELECT count(*) FROM MATRIX_SCRIPT"), 82);
    for (const char* t : {"RT_PLAN", "RT_WALL", "RT_MATRIX", "INPORT", "OUTPORT", "USER_OPERABLE_RES",
                          "RT_SCENE_WITH_RESOURCE", "RT_CUBE", "RT_KVMBOX", "CUSTOM_DATA", "PARAM_TABLE"})
        EXPECT_EQ(s.count(std::string("SELECT count(*) FROM ") + t), t == std::string("RT_KVMBOX") ? 0 : 0) << t;
    // Seeded descriptions carry no default login of a device.
    EXPECT_EQ(s.count("SELECT count(*) FROM XML_UI WHERE XML LIKE '%ui=\"password\"%' AND XML NOT LIKE "
                      "'%value=\"\" ui=\"password\"%'"), 0);
    // Model descriptions are found in any letter case.
    EXPECT_EQ(s.count("SELECT count(*) FROM XML_UI WHERE TYPE = 'rt_signal' AND MODEL = '@drgb'"), 1);
}

TEST_F(ResDbTest, SecondStartChangesNothingAndRestoresRenamedRootGroup)
{
    startOk();
    std::string before;
    {
        Sql s(m_db);
        before = dump(s);
    }
    startOk();
    {
        Sql s(m_db);
        EXPECT_EQ(dump(s), before);
        s.exec("UPDATE RT_GROUP SET NAME = 'Renamed', LEAF = 'RT_MODE', GROUPID = 'x' WHERE OID = 'RT_SIGNAL.ROOT.ID'");
    }
    startOk();
    Sql s(m_db);
    EXPECT_EQ(s.text("SELECT NAME || '/' || LEAF || '/' || GROUPID FROM RT_GROUP WHERE OID = 'RT_SIGNAL.ROOT.ID'"),
              "RT_SIGNAL/RT_SIGNAL/");
    EXPECT_EQ(dump(s), before);
}

TEST_F(ResDbTest, AdminPasswordComesFromTheSetting)
{
    // The setting lives beside the executable; here the default applies, and a
    // script that carried a clear password gets it hashed.
    std::ifstream builtin(PLEXA_RUNTIME_DIR "/QSV_Database.sql", std::ios::binary);
    ASSERT_TRUE(builtin);
    std::string script((std::istreambuf_iterator<char>(builtin)), std::istreambuf_iterator<char>());
    script += "\r\nUPDATE RT_USER SET PASSWORD = 'secret1' WHERE OID = 'RT_USER.admin';\r\n";
    std::ofstream(m_dir / "scripts" / "QSV_Database.sql", std::ios::binary) << script;
    startOk();
    Sql s(m_db);
    std::string pw = s.text("SELECT PASSWORD FROM RT_USER");
    EXPECT_TRUE(VerifyPassword("secret1", pw));
    EXPECT_EQ(pw.find("secret1"), std::string::npos);
}

TEST_F(ResDbTest, BrokenOrEmptyScriptFailsTheStart)
{
    for (const char* script : {"", "CREATE TABLE RT_USER (OID VARCHAR); THIS IS NOT SQL;",
                               "CREATE TABLE ONLY_ONE (A INTEGER);"}) {
        std::ofstream(m_dir / "scripts" / "QSV_Database.sql", std::ios::binary | std::ios::trunc) << script;
        EXPECT_EQ(start(), MakeResult(kNotOpen)) << script;
        EXPECT_FALSE(fs::exists(m_db)) << script;
    }
}

TEST_F(ResDbTest, NextUintIdTable)
{
    startOk();
    struct Case { std::vector<long> rows; uint32_t expect; };
    const Case cases[] = {{{}, 65537}, {{100}, 65537}, {{70000}, 70001}, {{65537, 65538}, 65539},
                          {{4294967295L}, 65537}, {{65537, 4294967295L}, 65538}};
    Connection db;
    ASSERT_TRUE(db.OpenExisting(m_db));
    CTVKResourceTable walls(RT_WALL);
    for (const auto& c : cases) {
        db.execDML("DELETE FROM RT_WALL;");
        int i = 0;
        for (long v : c.rows) {
            const std::string id = "w" + std::to_string(i++);
            db.execDML("INSERT INTO RT_WALL (OID, NAME, UINTID) VALUES ('" + id + "', '" + id + "', " +
                       std::to_string(v) + ");");
        }
        EXPECT_EQ(walls.NextUintId(db), c.expect);
    }
}

TEST_F(ResDbTest, MapConstraintErrorTable)
{
    struct Case { const char* msg; uint32_t status; };
    const Case cases[] = {{"UNIQUE constraint failed: RT_SIGNAL.NAME, RT_SIGNAL.GROUPID", kNameUnique},
                          {"NOT NULL constraint failed: RT_GROUP.NAME", kNameConstraint},
                          {"UNIQUE constraint failed: RT_WALL.OID", kOidUnique},
                          {"NOT NULL constraint failed: RT_SIGNAL.OID", kOidConstraint},
                          {"database is locked", kFailed}};
    for (const auto& c : cases)
        EXPECT_EQ(CTVKResourceTable::MapConstraintError(c.msg), MakeResult(c.status)) << c.msg;
}

TEST_F(ResDbTest, ModifyValueUsesTheTypesTableAndRefusesUnknownColumns)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_MATRIX (OID, NAME, GROUPID) VALUES ('m1', 'Matrix', 'RT_MATRIX.ROOT.ID')");
    }
    EXPECT_EQ(DllModifyValue(nullptr, 4097, L"m1", L"CTRLSTRING", L"tcp://x"), MakeResult(kOk));
    EXPECT_EQ(DllModifyValue(nullptr, RT_SIGNAL, L"TVK_DEFAULT_SHUTDOWN", L"ONLINE", L"false"), MakeResult(kOk));
    // A column outside the allow-list never reaches a statement.
    EXPECT_EQ(DllModifyValue(nullptr, RT_SIGNAL, L"TVK_DEFAULT_SHUTDOWN", L"ONLINE='x'; DROP TABLE RT_USER; --", L"x"),
              MakeResult(kNotDone));
    Sql s(m_db);
    EXPECT_EQ(s.text("SELECT CTRLSTRING FROM RT_MATRIX WHERE OID = 'm1'"), "tcp://x");
    EXPECT_EQ(s.text("SELECT ONLINE FROM RT_SIGNAL WHERE OID = 'TVK_DEFAULT_SHUTDOWN'"), "false");
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_USER"), 1);
}

TEST_F(ResDbTest, DeleteAndMove)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_GROUP VALUES ('g1', 'G1', 'RT_SIGNAL', 'RT_SIGNAL.ROOT.ID')");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('s1', 'Same', 'g1'), ('s2', 'Same', 'RT_SIGNAL.ROOT.ID')");
        s.exec("INSERT INTO RESOURCE_COPY (OID, GROUPID) VALUES ('s1', 'g2')");
    }
    auto s1 = std::make_shared<TVK_RESOURCE>(L"s1", RT_SIGNAL, L"Same", 0u);
    std::wstring user = L"RT_USER.admin", group = L"g2";
    ResDBResult r = 0;
    // Deleting through another group removes only the copy there.
    DllDelResource(nullptr, &user, &s1, &r, &group, nullptr);
    EXPECT_EQ(r, MakeResult(kOk));
    EXPECT_EQ(group, L"g1");
    {
        Sql s(m_db);
        EXPECT_EQ(s.count("SELECT count(*) FROM RESOURCE_COPY"), 0);
        EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = 's1'"), 1);
    }
    std::wstring target = L"RT_SIGNAL.ROOT.ID", old;
    // Moving into a group that holds the same name violates the unique key.
    DllMoveResource(nullptr, &target, &s1, &r, &old);
    EXPECT_EQ(r, MakeResult(kNameUnique));
    EXPECT_EQ(old, L"g1");
    auto ghost = std::make_shared<TVK_RESOURCE>(L"nope", RT_SIGNAL, L"x", 0u);
    DllMoveResource(nullptr, &target, &ghost, &r, &old);
    EXPECT_EQ(r, MakeResult(kNotDone));
    EXPECT_EQ(old, L"RT_SIGNAL.ROOT.ID");
    group.clear();
    DllDelResource(nullptr, &user, &s1, &r, &group, nullptr);
    EXPECT_EQ(r, MakeResult(kOk));
    // Built-in resources cannot be deleted.
    auto builtin = std::make_shared<TVK_RESOURCE>(L"TVK_DEFAULT_SHUTDOWN", RT_SIGNAL, L"TVK_DEFAULT_SHUTDOWN", 0u);
    DllDelResource(nullptr, &user, &builtin, &r, &group, nullptr);
    EXPECT_EQ(r, MakeResult(kDefaultResource));
    Sql s(m_db);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL"), 3);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = 's2'"), 1);
}

TEST_F(ResDbTest, PagingInNaturalOrderBothWays)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("DELETE FROM RT_SIGNAL");
        for (const char* n : {"a10", "A3", "a2", "b1", "a1", "a20", "B10", "b2"})
            s.exec(std::string("INSERT INTO RT_SIGNAL (OID, NAME) VALUES ('id_") + n + "', '" + n + "')");
    }
    auto page = [&](const std::wstring& anchor, bool backward, int limit) {
        ResDBList out;
        EXPECT_EQ(DllEnumResourceByBatch(nullptr, nullptr, RT_SIGNAL, &anchor, backward, limit, false, &out),
                  MakeResult(kOk));
        return names(out);
    };
    using V = std::vector<std::wstring>;
    EXPECT_EQ(page(L"", false, 3), (V{L"a1", L"a2", L"A3"}));
    EXPECT_EQ(page(L"A3", false, 3), (V{L"a10", L"a20", L"b1"}));
    EXPECT_EQ(page(L"b1", false, 3), (V{L"b2", L"B10"}));
    EXPECT_EQ(page(L"B10", false, 3), V{});
    // Backward pages hold the rows nearest the boundary, still in ascending order.
    EXPECT_EQ(page(L"b1", true, 3), (V{L"A3", L"a10", L"a20"}));
    EXPECT_EQ(page(L"A3", true, 3), (V{L"a1", L"a2"}));
    EXPECT_EQ(page(L"a1", true, 3), V{});
    ResDBList all;
    DllEnumResource(nullptr, nullptr, RT_SIGNAL, false, &all);
    EXPECT_EQ(names(all), (V{L"a1", L"a2", L"A3", L"a10", L"a20", L"b1", L"b2", L"B10"}));
}

TEST_F(ResDbTest, IdListsLongerThanTheVariableLimit)
{
    startOk();
    const int n = 2600;
    {
        Sql s(m_db);
        s.exec("BEGIN");
        for (int i = 0; i < n; ++i)
            s.exec("INSERT INTO RT_SIGNAL (OID, NAME, UINTID) VALUES ('sig" + std::to_string(i) + "', 'n" +
                   std::to_string(i) + "', " + std::to_string(70000 + i) + ")");
        s.exec("COMMIT");
    }
    ResDBList ids, out;
    for (int i = 0; i < n; ++i)
        ids.push_back(std::make_shared<TVK_RESOURCE>(L"sig" + std::to_wstring(i), RT_SIGNAL, L"", 0u));
    ids.push_back(std::make_shared<TVK_RESOURCE>(L"missing", RT_SIGNAL, L"", 0u));
    EXPECT_EQ(DllQueryResourceByID(nullptr, nullptr, RT_SIGNAL, false, &ids, &out), MakeResult(kOk));
    EXPECT_EQ(out.size(), size_t(n));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids.front()->oid, L"missing");
}

TEST_F(ResDbTest, RightsAndSceneFilters)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_USER (OID, NAME, SIGNALOPTION, UINTID) VALUES ('RT_USER.op', 'op', 1, 65538)");
        s.exec("INSERT INTO RT_USER (OID, NAME, SIGNALOPTION, UINTID) VALUES ('RT_USER.free', 'free', 0, 65539)");
        for (const char* n : {"s1", "s2", "s3", "s4"})
            s.exec(std::string("INSERT INTO RT_SIGNAL (OID, NAME) VALUES ('") + n + "', '" + n + "')");
        s.exec("INSERT INTO USER_OPERABLE_RES VALUES ('RT_USER.op', 's2', 'RT_SIGNAL'), ('RT_USER.op', 's4', 'RT_SIGNAL')");
        s.exec("INSERT INTO RT_SCENE_WITH_RESOURCE VALUES ('scene1', 's1', 'RT_SIGNAL'), ('scene1', 's2', 'RT_SIGNAL')");
    }
    using V = std::vector<std::wstring>;
    struct Case { const wchar_t* user; std::set<std::wstring> scenes; V expect; };
    const Case cases[] = {
        {L"RT_USER.admin", {}, {L"s1", L"s2", L"s3", L"s4", L"TVK_DEFAULT_RESTART", L"TVK_DEFAULT_SHUTDOWN"}},
        {L"RT_USER.op", {}, {L"s2", L"s4"}},
        {L"RT_USER.unknown", {}, {}},
        {L"RT_USER.free", {L"scene1"}, {L"s1", L"s2", L"TVK_DEFAULT_RESTART", L"TVK_DEFAULT_SHUTDOWN"}},
        {L"RT_USER.op", {L"scene1"}, {L"s2"}},
        {L"RT_USER.free", {L"emptyScene"}, {L"TVK_DEFAULT_RESTART", L"TVK_DEFAULT_SHUTDOWN"}},
    };
    for (const auto& c : cases) {
        INNER_ONLINE_USER_RESOURCE user;
        user.oid = c.user;
        user.scenes = c.scenes;
        ResDBList out;
        EXPECT_EQ(DllEnumResource(nullptr, &user, RT_SIGNAL, false, &out), MakeResult(kOk));
        EXPECT_EQ(names(out), c.expect) << toUtf8(c.user);
    }
    // Paging for a user inside a scene without signals: an empty page.
    INNER_ONLINE_USER_RESOURCE lonely;
    lonely.oid = L"RT_USER.free";
    lonely.scenes = {L"emptyScene"};
    ResDBList out;
    std::wstring anchor;
    EXPECT_EQ(DllEnumResourceByBatch(nullptr, &lonely, RT_SIGNAL, &anchor, false, 10, false, &out), MakeResult(kOk));
    EXPECT_TRUE(out.empty());
}

TEST_F(ResDbTest, EnumResourceByGroup)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_GROUP VALUES ('g1', 'G1', 'RT_SIGNAL', 'RT_SIGNAL.ROOT.ID')");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('s1', 'x1', 'RT_SIGNAL.ROOT.ID'), "
               "('s2', 'x2', ''), ('s3', 'x3', 'g1')");
        s.exec("INSERT INTO RT_SCENE_WITH_RESOURCE VALUES ('scene1', 's3', 'RT_SIGNAL'), ('scene1', 'g1', 'RT_GROUP')");
    }
    std::wstring root = L"RT_SIGNAL.ROOT.ID";
    int type = 0;
    ResDBList res, groups;
    EXPECT_EQ(DllEnumResourceByGroup(nullptr, nullptr, &root, false, &type, &res, &groups), MakeResult(kOk));
    EXPECT_EQ(type, RT_SIGNAL);
    EXPECT_EQ(names(res), (std::vector<std::wstring>{L"x1", L"x2"}));
    std::vector<std::wstring> gn = names(groups);
    EXPECT_NE(std::find(gn.begin(), gn.end(), L"G1"), gn.end());

    std::wstring unknown = L"no-such-group";
    type = 77;
    res.clear();
    groups.clear();
    EXPECT_EQ(DllEnumResourceByGroup(nullptr, nullptr, &unknown, false, &type, &res, &groups), MakeResult(kFailed));
    EXPECT_EQ(type, 77);

    INNER_ONLINE_USER_RESOURCE user;
    user.oid = L"RT_USER.admin";
    user.scenes = {L"scene1"};
    type = 0;
    res.clear();
    groups.clear();
    EXPECT_EQ(DllEnumResourceByGroup(nullptr, &user, &root, false, &type, &res, &groups), MakeResult(kOk));
    EXPECT_EQ(names(res), std::vector<std::wstring>{L"x3"});
    EXPECT_EQ(names(groups), std::vector<std::wstring>{L"G1"});
}

TEST_F(ResDbTest, FailedCallInBatchLeavesNoRowsAndOthersCommit)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('a', 'A', 'g'), ('b', 'B', 'g')");
    }
    ResDBHandle batch = DllResBeginBatch();
    ASSERT_NE(batch, nullptr);
    auto* db = static_cast<Connection*>(batch);
    // A call that writes one row and then fails is undone entirely.
    TVKRESULT failed = RunAtomically(*db, [&] {
        db->execDML("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('c', 'C', 'g');");
        db->execDML("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('d', 'A', 'g');"); // duplicate name
        return MakeResult(kOk);
    });
    EXPECT_EQ(failed, MakeResult(kFailed));
    EXPECT_EQ(DllModifyValue(batch, RT_SIGNAL, L"a", L"ONLINE", L"false"), MakeResult(kOk));
    std::wstring g = L"g2", old;
    auto b = std::make_shared<TVK_RESOURCE>(L"b", RT_SIGNAL, L"B", 0u);
    ResDBResult r = 0;
    DllMoveResource(batch, &g, &b, &r, &old);
    EXPECT_EQ(r, MakeResult(kOk));
    DllResDBEndBatch(batch);
    Sql s(m_db);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID IN ('c', 'd')"), 0);
    EXPECT_EQ(s.text("SELECT ONLINE FROM RT_SIGNAL WHERE OID = 'a'"), "false");
    EXPECT_EQ(s.text("SELECT GROUPID FROM RT_SIGNAL WHERE OID = 'b'"), "g2");
}

TEST_F(ResDbTest, KilledProcessMidBatchLeavesTheLastCommit)
{
    startOk();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ResDBHandle first = DllResBeginBatch();
        for (int i = 0; i < 50; ++i)
            static_cast<Connection*>(first)->execDML("INSERT INTO RT_SIGNAL (OID, NAME) VALUES ('c" +
                                                       std::to_string(i) + "', 'c" + std::to_string(i) + "');");
        DllResDBEndBatch(first);
        ResDBHandle second = DllResBeginBatch();
        for (int i = 0; i < 500; ++i) {
            static_cast<Connection*>(second)->execDML("INSERT INTO RT_SIGNAL (OID, NAME) VALUES ('u" +
                                                        std::to_string(i) + "', 'u" + std::to_string(i) + "');");
            DllModifyValue(second, RT_SIGNAL, L"c0", L"ONLINE", L"false");
        }
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    EXPECT_TRUE(WIFSIGNALED(status));

    startOk();
    Sql s(m_db);
    EXPECT_EQ(s.text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID LIKE 'c%'"), 50);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID LIKE 'u%'"), 0);
    EXPECT_EQ(s.text("SELECT ONLINE FROM RT_SIGNAL WHERE OID = 'c0'"), "true");
}

// The engine's table objects are the typed classes wherever one exists, so
// every export reaches the SQL of its type; a write through the exports
// stores the type's own columns and reads back as the type's own record.
TEST_F(ResDbTest, ExportsReachTheTypedTables)
{
    startOk();
    for (int type : {RT_GROUP, RT_USER, RT_SIGNAL, RT_MODE, RT_PLAN, RT_WALL}) {
        CTVKResourceTable* t = CTVKDB::GetInstance().GetTable(type);
        EXPECT_NE(typeid(*t), typeid(CTVKResourceTable)) << type;
        EXPECT_EQ(t->typeCode(), type);
    }
    auto sig = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(CreateResourceRecord(RT_SIGNAL, true));
    ASSERT_TRUE(sig);
    sig->oid = L"sig-1";
    sig->name = L"Kamera Süd";
    sig->model = L"GB28181";
    std::shared_ptr<TVK_RESOURCE> res = sig;
    std::wstring user = L"RT_USER.admin", group = L"RT_SIGNAL.ROOT.ID";
    ResDBResult r = 0;
    DllAddResource(nullptr, &user, &group, &res, &r);
    ASSERT_EQ(r, MakeResult(kOk));
    ResDBList ids{std::make_shared<TVK_RESOURCE>(L"sig-1", RT_SIGNAL, L"", 0u)}, out;
    ASSERT_EQ(DllQueryResourceByID(nullptr, nullptr, RT_SIGNAL, true, &ids, &out), MakeResult(kOk));
    ASSERT_EQ(out.size(), 1u);
    auto back = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(out.front());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, L"Kamera Süd");
    EXPECT_EQ(back->model, L"GB28181");
}

// Paging walks the NAME index in the collation's order: neither the forward
// nor the backward page scans the table or sorts it before the limit.
TEST_F(ResDbTest, PagingUsesTheNameIndex)
{
    startOk();
    Connection db;
    ASSERT_TRUE(db.OpenExisting(m_db));
    struct Case { const char* table; bool backward; };
    const Case cases[] = {{"RT_SIGNAL", false}, {"RT_SIGNAL", true}, {"RT_GROUP", false}, {"RT_MODE", true},
                          {"RT_PLAN", false}, {"RT_USER", false}};
    for (const Case& c : cases) {
        const std::string sql = PageSql(std::string("SELECT * FROM ") + c.table + " WHERE", c.backward);
        auto q = db.prepare("EXPLAIN QUERY PLAN " + sql);
        std::string plan;
        while (q.step())
            plan += toUtf8(q.getStringField(3)) + "\n";
        SCOPED_TRACE(std::string(c.table) + (c.backward ? " backward\n" : " forward\n") + plan);
        EXPECT_NE(plan.find(std::string("USING INDEX idx_") + c.table + "_NAME"), std::string::npos);
        EXPECT_EQ(plan.find("SCAN " + std::string(c.table) + "\n"), std::string::npos);
        // Only the backward page re-sorts its own few rows into ascending order.
        const size_t sorts = [&] {
            size_t n = 0;
            for (size_t p = plan.find("TEMP B-TREE"); p != std::string::npos; p = plan.find("TEMP B-TREE", p + 1))
                ++n;
            return n;
        }();
        EXPECT_EQ(sorts, c.backward ? 1u : 0u);
    }
}
