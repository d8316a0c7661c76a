// Tests of the resource database core against a real SQLite file in a
// per-test temporary folder: first start and seed rows, restart, root group
// repair, generic writes, paging in natural order, long id lists, rights and
// scene filters, per-call atomicity in a batch and a process killed mid-batch.
#include "Support.h"

#include <atomic>
#include <thread>

#include <QSV_Database/ResDBExports.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <typeinfo>

#include <devtest/children.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace resdb;
namespace fs = std::filesystem;

namespace {

std::string dump(Sql &s)
{
    // Every row of every table, in a stable order, to compare two states.
    std::string out;
    sqlite3 *dummy = nullptr;
    (void)dummy;
    for (const char *t : {"RT_USER", "RT_GROUP", "RT_SIGNAL", "RT_MODE", "XML_UI", "MATRIX_SCRIPT"})
        out += std::string(t) + ":" +
               s.text(std::string("SELECT group_concat(x, '|') FROM (SELECT quote(OID) || '/' || "
                                  "quote(NAME) AS x FROM ") +
                      t + " ORDER BY 1)") +
               "\n";
    return out;
}

// Adds the record under `group` as the administrator and reads it back in
// detail by its id; null (and a failure recorded) when either step fails.
TVK_RESOURCE_PTR AddedAndReadBack(TVK_RESOURCE_PTR res, const std::wstring &group)
{
    const std::wstring user = L"RT_USER.admin";
    const std::wstring oid = res->oid;
    const int type = res->type;
    ResDBResult r = 0;
    DllAddResource(nullptr, &user, &group, &res, &r);
    EXPECT_EQ(r, MakeResult(kOk));
    ResDBList ids{std::make_shared<TVK_RESOURCE>(oid, type, L"", 0u)}, out;
    EXPECT_EQ(DllQueryResourceByID(nullptr, nullptr, type, true, &ids, &out), MakeResult(kOk));
    EXPECT_EQ(out.size(), 1u);
    return out.size() == 1 ? out.front() : nullptr;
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
    const char *scriptRoots[] = {"RT_USER",
                                 "RT_SIGNAL",
                                 "RT_MODE",
                                 "RT_PLAN",
                                 "RT_SIGNALPOLL",
                                 "RT_WALL",
                                 "RT_WALLMIRROR",
                                 "RT_MATRIX",
                                 "RT_MDEVICE",
                                 "RT_DVS",
                                 "RT_DISTRIBUTOR",
                                 "RT_PROCESSOR",
                                 "RT_PREVIEW",
                                 "RT_LEDCELL",
                                 "RT_MARK_BOX",
                                 "RT_MDEVICE_LAYOUT",
                                 "RT_3RDRESOURCESERVER",
                                 "RT_PROCDISTRIBUTOR",
                                 "RT_PROCDISPLAY",
                                 "RT_TEXT_STYLE",
                                 "RT_TEMP_WINDOWS",
                                 "RT_SENDBOX",
                                 "RT_SENDBOXCOLORTEMPRATURE"};
    for (const char *r : scriptRoots)
        roots.insert(fromUtf8(std::string(r) + ".ROOT.ID"));
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_GROUP"), long(roots.size() + 2));
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_GROUP WHERE OID LIKE 'TVK_DEFAULT.%'"), 2);
    EXPECT_EQ(s.text("SELECT group_concat(OID, ',') FROM (SELECT OID FROM RT_SIGNAL ORDER BY OID)"),
              "TVK_DEFAULT_RESTART,TVK_DEFAULT_SHUTDOWN");
    EXPECT_EQ(
        s.count("SELECT count(*) FROM RT_SIGNAL WHERE GROUPID = 'TVK_DEFAULT.RT_SIGNAL.ROOT.ID' AND OUTPUT = 'APP'"),
        2);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_MODE WHERE GROUPID = 'TVK_DEFAULT.RT_MODE.ROOT.ID'"), 3);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_MODE"), 3);
    EXPECT_EQ(s.count("SELECT count(*) FROM XML_UI"), 38);
    EXPECT_EQ(s.count("SELECT count(*) FROM MATRIX_SCRIPT"), 82);
    for (const char *t : {"RT_PLAN", "RT_WALL", "RT_MATRIX", "INPORT", "OUTPORT", "USER_OPERABLE_RES",
                          "RT_SCENE_WITH_RESOURCE", "RT_CUBE", "RT_KVMBOX", "CUSTOM_DATA", "PARAM_TABLE"})
        EXPECT_EQ(s.count(std::string("SELECT count(*) FROM ") + t), t == std::string("RT_KVMBOX") ? 0 : 0) << t;
    // Seeded descriptions carry no default login of a device.
    EXPECT_EQ(s.count("SELECT count(*) FROM XML_UI WHERE XML LIKE '%ui=\"password\"%' AND XML NOT LIKE "
                      "'%value=\"\" ui=\"password\"%'"),
              0);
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
    for (const char *script :
         {"", "CREATE TABLE RT_USER (OID VARCHAR); THIS IS NOT SQL;", "CREATE TABLE ONLY_ONE (A INTEGER);"}) {
        std::ofstream(m_dir / "scripts" / "QSV_Database.sql", std::ios::binary | std::ios::trunc) << script;
        EXPECT_EQ(start(), MakeResult(kNotOpen)) << script;
        EXPECT_FALSE(fs::exists(m_db)) << script;
    }
}

TEST_F(ResDbTest, NextUintIdTable)
{
    startOk();
    struct Case {
        std::vector<long> rows;
        uint32_t expect;
    };
    const Case cases[] = {{{}, 65537},
                          {{100}, 65537},
                          {{70000}, 70001},
                          {{65537, 65538}, 65539},
                          {{4294967295L}, 65537},
                          {{65537, 4294967295L}, 65538}};
    Connection db;
    ASSERT_TRUE(db.OpenExisting(m_db));
    CTVKResourceTable walls(RT_WALL);
    for (const auto &c : cases) {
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
    struct Case {
        const char *msg;
        uint32_t status;
    };
    const Case cases[] = {{"UNIQUE constraint failed: RT_SIGNAL.NAME, RT_SIGNAL.GROUPID", kNameUnique},
                          {"NOT NULL constraint failed: RT_GROUP.NAME", kNameConstraint},
                          {"UNIQUE constraint failed: RT_WALL.OID", kOidUnique},
                          {"NOT NULL constraint failed: RT_SIGNAL.OID", kOidConstraint},
                          {"database is locked", kFailed}};
    for (const auto &c : cases)
        EXPECT_EQ(CTVKResourceTable::MapConstraintError(c.msg), MakeResult(c.status)) << c.msg;
}

// Ids and table names compare case-blind in ASCII letters only, and whole:
// a prefix of the other text is not equal.
TEST(ResDbText, CaseBlindComparisonTable)
{
    struct Case {
        std::wstring_view a, b;
        bool equal;
    };
    const Case cases[] = {{L"RT_USER.admin", L"rt_user.ADMIN", true},
                          {L"RT_SIGNAL", L"RT_SIGNAL", true},
                          {L"", L"", true},
                          {L"RT_SIGNAL", L"RT_SIGNALS", false},
                          {L"RT_SIGNALS", L"RT_SIGNAL", false},
                          {L"", L"RT_MODE", false},
                          {L"RT_MODE", L"RT_PLAN", false},
                          {L"\u00c9T\u00c9", L"\u00e9t\u00e9", false}, // no folding beyond ASCII
                          {L"[a]", L"{A}", false}};                       // nor of the signs beside the letters
    for (const auto &c : cases) {
        EXPECT_EQ(iequals(c.a, c.b), c.equal) << std::string(c.a.begin(), c.a.end());
        EXPECT_EQ(iequals(c.b, c.a), c.equal);
    }
}

// A single-column change answers for the row it changed: a record the table
// does not hold is "not found" and writes nothing (the master tells the
// sender of a device's state that it was not stored), a column outside the
// allow-list or one the table does not keep is "not done". Inside a batch
// each answers at once and the batch's other writes stay.
TEST_F(ResDbTest, ModifyValueAnswersNotFoundForARecordTheTableDoesNotHold)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID, ONLINE) VALUES ('RT_SIGNAL.here', 'Here', "
               "'RT_SIGNAL.ROOT.ID', 'true')");
        s.exec("INSERT INTO RT_PROCESSOR (OID, NAME, GROUPID) VALUES ('RT_PROCESSOR.p', 'P', 'RT_PROCESSOR.ROOT.ID')");
    }
    const long rows = Sql(m_db).count("SELECT count(*) FROM RT_SIGNAL");
    const struct {
        const char *name;
        int type;
        const wchar_t *oid, *column, *value;
        uint32_t status;
        const char *online; // RT_SIGNAL.here's ONLINE after the call
    } cases[] = {
        {"stored record", RT_SIGNAL, L"RT_SIGNAL.here", L"ONLINE", L"false", kOk, "false"},
        {"same value again still a stored record", RT_SIGNAL, L"RT_SIGNAL.here", L"ONLINE", L"false", kOk, "false"},
        {"record not held", RT_SIGNAL, L"RT_SIGNAL.gone", L"ONLINE", L"true", kNotFound, "false"},
        {"empty id", RT_SIGNAL, L"", L"ONLINE", L"true", kNotFound, "false"},
        {"column outside the allow-list", RT_SIGNAL, L"RT_SIGNAL.here", L"UINTID", L"7", kNotDone, "false"},
        {"column the table does not keep", RT_PROCESSOR, L"RT_PROCESSOR.p", L"ONLINE", L"true", kNotDone, "false"},
        {"lower-case column name", RT_SIGNAL, L"RT_SIGNAL.here", L"online", L"true", kOk, "true"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DllModifyValue(nullptr, c.type, c.oid, c.column, c.value), MakeResult(c.status)) << c.name;
        Sql s(m_db);
        EXPECT_EQ(s.text("SELECT ONLINE FROM RT_SIGNAL WHERE OID = 'RT_SIGNAL.here'"), c.online) << c.name;
    }
    Sql s(m_db);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = 'RT_SIGNAL.gone' OR OID = ''"), 0);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL"), rows);
    EXPECT_EQ(s.text("SELECT UINTID FROM RT_SIGNAL WHERE OID = 'RT_SIGNAL.here'"), "");

    ResDBHandle batch = DllResBeginBatch();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(DllModifyValue(batch, RT_SIGNAL, L"RT_SIGNAL.gone", L"ONLINE", L"false"), MakeResult(kNotFound));
    EXPECT_EQ(DllModifyValue(batch, RT_SIGNAL, L"RT_SIGNAL.here", L"ONLINE", L"false"), MakeResult(kOk));
    DllResDBEndBatch(batch);
    EXPECT_EQ(s.text("SELECT ONLINE FROM RT_SIGNAL WHERE OID = 'RT_SIGNAL.here'"), "false");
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
        s.exec("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('g1', 'G1', 'RT_SIGNAL', 'RT_SIGNAL.ROOT.ID')");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('s1', 'Same', 'g1'), ('s2', 'Same', "
               "'RT_SIGNAL.ROOT.ID')");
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
        for (const char *n : {"a10", "A3", "a2", "b1", "a1", "a20", "B10", "b2"})
            s.exec(std::string("INSERT INTO RT_SIGNAL (OID, NAME) VALUES ('id_") + n + "', '" + n + "')");
    }
    auto page = [&](const std::wstring &anchor, bool backward, int limit) {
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
        for (const char *n : {"s1", "s2", "s3", "s4"})
            s.exec(std::string("INSERT INTO RT_SIGNAL (OID, NAME) VALUES ('") + n + "', '" + n + "')");
        s.exec("INSERT INTO USER_OPERABLE_RES VALUES ('RT_USER.op', 's2', 'RT_SIGNAL'), ('RT_USER.op', 's4', "
               "'RT_SIGNAL')");
        s.exec(
            "INSERT INTO RT_SCENE_WITH_RESOURCE VALUES ('scene1', 's1', 'RT_SIGNAL'), ('scene1', 's2', 'RT_SIGNAL')");
    }
    using V = std::vector<std::wstring>;
    struct Case {
        const wchar_t *user;
        std::set<std::wstring> scenes;
        V expect;
    };
    const Case cases[] = {
        {L"RT_USER.admin", {}, {L"s1", L"s2", L"s3", L"s4", L"TVK_DEFAULT_RESTART", L"TVK_DEFAULT_SHUTDOWN"}},
        {L"RT_USER.op", {}, {L"s2", L"s4"}},
        {L"RT_USER.unknown", {}, {}},
        {L"RT_USER.free", {L"scene1"}, {L"s1", L"s2", L"TVK_DEFAULT_RESTART", L"TVK_DEFAULT_SHUTDOWN"}},
        {L"RT_USER.op", {L"scene1"}, {L"s2"}},
        {L"RT_USER.free", {L"emptyScene"}, {L"TVK_DEFAULT_RESTART", L"TVK_DEFAULT_SHUTDOWN"}},
    };
    for (const auto &c : cases) {
        INNER_ONLINE_USER_RESOURCE user(1);
        user.oid = c.user;
        EnteredScenes(user) = c.scenes;
        ResDBList out;
        EXPECT_EQ(DllEnumResource(nullptr, &user, RT_SIGNAL, false, &out), MakeResult(kOk));
        EXPECT_EQ(names(out), c.expect) << toUtf8(c.user);
    }
    // Paging for a user inside a scene without signals: an empty page.
    INNER_ONLINE_USER_RESOURCE lonely(2);
    lonely.oid = L"RT_USER.free";
    EnteredScenes(lonely) = {L"emptyScene"};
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
        s.exec("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('g1', 'G1', 'RT_SIGNAL', 'RT_SIGNAL.ROOT.ID')");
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

    INNER_ONLINE_USER_RESOURCE user(1);
    user.oid = L"RT_USER.admin";
    EnteredScenes(user) = {L"scene1"};
    type = 0;
    res.clear();
    groups.clear();
    EXPECT_EQ(DllEnumResourceByGroup(nullptr, &user, &root, false, &type, &res, &groups), MakeResult(kOk));
    EXPECT_EQ(names(res), std::vector<std::wstring>{L"x3"});
    EXPECT_EQ(names(groups), std::vector<std::wstring>{L"G1"});
}

// A deletion whose scene-member clean-up the store cannot run (the member
// table renamed away by another connection) fails whole and rolls back,
// instead of committing the record gone and the clean-up skipped. With the
// table back the same deletion succeeds.
TEST_F(ResDbTest, ADeletionWhoseSceneCleanUpFailsIsNotCommitted)
{
    startOk();
    // A wall: its own table's delete does not touch the member table.
    Sql(m_db).exec("INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID) "
                   "VALUES ('w9', 'w9', 1, 1, 1920, 1080, 'RT_WALL.ROOT.ID')");
    auto wall = std::make_shared<TVK_RESOURCE>(L"w9", RT_WALL, L"w9", 0u);
    std::wstring user = L"RT_USER.admin", group;
    ResDBResult r = 0;
    Sql(m_db).exec("ALTER TABLE RT_SCENE_WITH_RESOURCE RENAME TO RT_SCENE_WITH_RESOURCE_AWAY;");
    DllDelResource(nullptr, &user, &wall, &r, &group, nullptr);
    EXPECT_NE(StatusOf(r), StatusOf(MakeResult(kOk)));
    EXPECT_EQ(Sql(m_db).count("SELECT count(*) FROM RT_WALL WHERE OID = 'w9'"), 1);
    Sql(m_db).exec("ALTER TABLE RT_SCENE_WITH_RESOURCE_AWAY RENAME TO RT_SCENE_WITH_RESOURCE;");
    group.clear();
    DllDelResource(nullptr, &user, &wall, &r, &group, nullptr);
    EXPECT_EQ(r, MakeResult(kOk));
    EXPECT_EQ(Sql(m_db).count("SELECT count(*) FROM RT_WALL WHERE OID = 'w9'"), 0);
}

// A user inside a scene whose members cannot be read (the member table
// renamed away by another connection) gets the read's failure from every
// list, never the default records alone answered as the whole list; the
// scene's own record fails too rather than answering a scene without
// members. With the table back, the same calls answer the scene's members.
TEST_F(ResDbTest, AListOfAUserInASceneThatCannotBeReadFails)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_USER (OID, NAME, SIGNALOPTION, UINTID) VALUES ('RT_USER.free', 'free', 0, 65539)");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('s1', 's1', 'RT_SIGNAL.ROOT.ID'), "
               "('s2', 's2', 'RT_SIGNAL.ROOT.ID')");
        s.exec("INSERT INTO RT_SCENE (OID, NAME) VALUES ('scene1', 'Scene 1')");
        s.exec("INSERT INTO RT_SCENE_WITH_RESOURCE VALUES ('scene1', 's1', 'RT_SIGNAL')");
    }
    INNER_ONLINE_USER_RESOURCE user(1);
    user.oid = L"RT_USER.free";
    EnteredScenes(user) = {L"scene1"};
    struct Read {
        const char *what;
        std::function<ResDBResult(ResDBList &)> call;
    };
    const ResDBPageSink keep = [](ResDBList &) { return true; };
    const Read reads[] = {
        {"whole list", [&](ResDBList &out) { return DllEnumResource(nullptr, &user, RT_SIGNAL, false, &out); }},
        {"list in pages",
         [&](ResDBList &) { return DllEnumResourceInPages(nullptr, &user, RT_SIGNAL, true, 10, &keep); }},
        {"batch",
         [&](ResDBList &out) {
             const std::wstring anchor;
             return DllEnumResourceByBatch(nullptr, &user, RT_SIGNAL, &anchor, false, 10, false, &out);
         }},
        {"root group",
         [&](ResDBList &out) {
             std::wstring root = L"RT_SIGNAL.ROOT.ID";
             int type = 0;
             ResDBList groups;
             return DllEnumResourceByGroup(nullptr, &user, &root, false, &type, &out, &groups);
         }},
        {"root group in pages",
         [&](ResDBList &) {
             std::wstring root = L"RT_SIGNAL.ROOT.ID";
             int type = 0;
             ResDBList groups;
             return DllEnumResourceByGroupInPages(nullptr, &user, &root, true, &type, 10, &keep, &groups);
         }},
        {"scene record",
         [&](ResDBList &out) {
             ResDBList ids{std::make_shared<TVK_RESOURCE>(L"scene1", RT_SCENE, L"", 0u)};
             return DllQueryResourceByID(nullptr, nullptr, RT_SCENE, true, &ids, &out);
         }},
    };
    Sql(m_db).exec("ALTER TABLE RT_SCENE_WITH_RESOURCE RENAME TO RT_SCENE_WITH_RESOURCE_AWAY;");
    for (const auto &r : reads) {
        ResDBList out;
        EXPECT_EQ(r.call(out), MakeResult(kFailed)) << r.what;
    }
    Sql(m_db).exec("ALTER TABLE RT_SCENE_WITH_RESOURCE_AWAY RENAME TO RT_SCENE_WITH_RESOURCE;");
    for (const auto &r : reads) {
        ResDBList out;
        EXPECT_EQ(r.call(out), MakeResult(kOk)) << r.what;
    }
    ResDBList out;
    ASSERT_EQ(reads[0].call(out), MakeResult(kOk));
    EXPECT_EQ(names(out), (std::vector<std::wstring>{L"s1", L"TVK_DEFAULT_RESTART", L"TVK_DEFAULT_SHUTDOWN"}));
    out.clear();
    ASSERT_EQ(reads[5].call(out), MakeResult(kOk));
    ASSERT_EQ(out.size(), 1u);
    auto scene = std::dynamic_pointer_cast<SCENE_RESOURCE>(out.front());
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->resources.size(), 1u);
}

// The same members as the whole enumeration, in its order, handed on in
// pages of at most the size asked for (every page full but the last) while
// they are read; a sink that answers false stops the reading; a group that
// is not there hands on nothing.
TEST_F(ResDbTest, EnumResourceByGroupInPagesHandsOnTheWholeListInPages)
{
    startOk();
    constexpr int kSignals = 23;
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('g1', 'G1', 'RT_SIGNAL', 'RT_SIGNAL.ROOT.ID'), "
               "('g2', 'G2', 'RT_SIGNAL', 'g1')");
        for (int i = 0; i < kSignals; ++i)
            s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('s" + std::to_string(i) + "', 'cam " +
                   std::to_string((i * 7) % kSignals) + "', 'g1')");
    }
    std::wstring group = L"g1";
    int wholeType = 0;
    ResDBList whole, wholeGroups;
    ASSERT_EQ(DllEnumResourceByGroup(nullptr, nullptr, &group, true, &wholeType, &whole, &wholeGroups), MakeResult(kOk));
    ASSERT_EQ(whole.size(), size_t(kSignals));
    for (const std::size_t perPage : {std::size_t(1), std::size_t(4), std::size_t(kSignals), std::size_t(100)}) {
        SCOPED_TRACE(testing::Message() << perPage << " a page");
        std::vector<std::size_t> sizes;
        ResDBList all, groups;
        int type = 0;
        const ResDBPageSink sink = [&](ResDBList &page) {
            EXPECT_EQ(type, RT_SIGNAL) << "the type is known before the first page";
            sizes.push_back(page.size());
            all.splice(all.end(), page);
            return true;
        };
        ASSERT_EQ(DllEnumResourceByGroupInPages(nullptr, nullptr, &group, true, &type, perPage, &sink, &groups),
                  MakeResult(kOk));
        EXPECT_EQ(type, RT_SIGNAL);
        EXPECT_EQ(names(all), names(whole));
        EXPECT_EQ(names(groups), names(wholeGroups));
        ASSERT_EQ(sizes.size(), (kSignals + perPage - 1) / perPage);
        for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
            EXPECT_EQ(sizes[i], perPage);
        EXPECT_LE(sizes.back(), perPage);
        EXPECT_TRUE(dynamic_cast<const SIGNAL_RESOURCE *>(all.front().get())) << "full records";
    }

    int pagesTaken = 0;
    int type = 0;
    ResDBList groups;
    const ResDBPageSink stop = [&](ResDBList &) { return ++pagesTaken < 2; };
    EXPECT_EQ(DllEnumResourceByGroupInPages(nullptr, nullptr, &group, true, &type, 5, &stop, &groups), MakeResult(kOk));
    EXPECT_EQ(pagesTaken, 2);

    std::wstring unknown = L"no-such-group";
    pagesTaken = 0;
    const ResDBPageSink count = [&](ResDBList &) { return ++pagesTaken > 0; };
    type = 77;
    EXPECT_EQ(DllEnumResourceByGroupInPages(nullptr, nullptr, &unknown, true, &type, 5, &count, &groups),
              MakeResult(kFailed));
    EXPECT_EQ(type, 77);
    EXPECT_EQ(pagesTaken, 0);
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
    auto *db = static_cast<Connection *>(batch);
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

// Batches of several threads that read before they write (as every change
// does: it looks its record up first) all commit: none is refused because
// another wrote in between.
TEST_F(ResDbTest, ConcurrentBatchesThatReadThenWriteAllCommit)
{
    startOk();
    constexpr int kThreads = 4, kBatches = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBatches; ++i) {
                ResDBHandle batch = DllResBeginBatch();
                if (!batch) {
                    ++failures;
                    continue;
                }
                auto *db = static_cast<Connection *>(batch);
                const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
                try {
                    db->execScalar("SELECT count(*) FROM RT_SIGNAL;");
                    std::this_thread::yield(); // let another batch write in between
                    db->execDML("INSERT INTO RT_SIGNAL (OID, NAME) VALUES ('" + id + "', '" + id + "');");
                } catch (...) {
                    ++failures;
                }
                DllResDBEndBatch(batch);
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    Sql s(m_db);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID LIKE 't%-%'"), kThreads * kBatches);
}

TEST_F(ResDbTest, KilledProcessMidBatchLeavesTheLastCommit)
{
    startOk();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        devtest::InChild(); // it waits until killed: with the test at the latest
        ::close(ready[0]);
        ResDBHandle first = DllResBeginBatch();
        for (int i = 0; i < 50; ++i)
            static_cast<Connection *>(first)->execDML("INSERT INTO RT_SIGNAL (OID, NAME) VALUES ('c" +
                                                      std::to_string(i) + "', 'c" + std::to_string(i) + "');");
        DllResDBEndBatch(first);
        ResDBHandle second = DllResBeginBatch();
        for (int i = 0; i < 500; ++i) {
            static_cast<Connection *>(second)->execDML("INSERT INTO RT_SIGNAL (OID, NAME) VALUES ('u" +
                                                       std::to_string(i) + "', 'u" + std::to_string(i) + "');");
            DllModifyValue(second, RT_SIGNAL, L"c0", L"ONLINE", L"false");
        }
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    devtest::Own(child);
    char byte = 0;
    const bool wrote = ::read(ready[0], &byte, 1) == 1;
    devtest::EndGroup(child);
    ASSERT_TRUE(wrote);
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
        CTVKResourceTable *t = CTVKDB::GetInstance().GetTable(type);
        EXPECT_NE(typeid(*t), typeid(CTVKResourceTable)) << type;
        EXPECT_EQ(t->typeCode(), type);
    }
    auto sig = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(CreateResourceRecord(RT_SIGNAL, true));
    ASSERT_TRUE(sig);
    sig->oid = L"sig-1";
    sig->name = L"Kamera Süd";
    sig->model = L"GB28181";
    auto back = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(AddedAndReadBack(sig, L"RT_SIGNAL.ROOT.ID"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, L"Kamera Süd");
    EXPECT_EQ(back->model, L"GB28181");
}

// A wall's window set and a mode keep each window's own road: one equal to
// the road before it is written once, a different one after it is not taken
// for it.
TEST_F(ResDbTest, AWindowSetKeepsEachWindowsRoad)
{
    startOk();
    auto road = [](const wchar_t *signal, uint32_t channel) {
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        n.dest.oid = L"P1";
        n.dest.type = RT_PROCESSOR;
        n.dest.channel = channel;
        return std::list<WND_SPATH_NODE>{n};
    };
    const std::list<WND_SPATH_NODE> roads[] = {road(L"S1", 5), road(L"S1", 5), road(L"S2", 6), road(L"S1", 5),
                                               road(L"S1", 7)};
    struct Case {
        int type;
        const wchar_t *oid;
        const wchar_t *group;
    };
    for (const Case &c : {Case{RT_TEMP_WINDOWS, L"W.TEMP", L"RT_TEMP_WINDOWS.ROOT.ID"},
                          Case{RT_MODE, L"RT_MODE.roads", L"TVK_DEFAULT.RT_MODE.ROOT.ID"}}) {
        SCOPED_TRACE(c.type);
        auto set = std::make_shared<MODE_RESOURCE>();
        set->type = c.type;
        set->oid = c.oid;
        set->name = L"roads";
        set->wallid = L"W";
        for (const auto &r : roads) {
            MODE_WINDOW w;
            w.type = WT_DSP;
            w.spathroad = r;
            set->windows.window.push_back(w);
        }
        auto back = std::dynamic_pointer_cast<MODE_RESOURCE>(AddedAndReadBack(set, c.group));
        ASSERT_TRUE(back);
        ASSERT_EQ(back->windows.window.size(), std::size(roads));
        size_t i = 0;
        for (const auto &w : back->windows.window) {
            SCOPED_TRACE(i);
            ASSERT_EQ(w.spathroad.size(), 1u);
            EXPECT_EQ(w.spathroad.front().src.oid, roads[i].front().src.oid);
            EXPECT_EQ(w.spathroad.front().dest.channel, roads[i].front().dest.channel);
            ++i;
        }
    }
}

// Paging walks the NAME index in the collation's order: neither the forward
// nor the backward page scans the table or sorts it before the limit.
TEST_F(ResDbTest, PagingUsesTheNameIndex)
{
    startOk();
    Connection db;
    ASSERT_TRUE(db.OpenExisting(m_db));
    struct Case {
        const char *table;
        bool backward;
    };
    const Case cases[] = {{"RT_SIGNAL", false}, {"RT_SIGNAL", true}, {"RT_GROUP", false},
                          {"RT_MODE", true},    {"RT_PLAN", false},  {"RT_USER", false}};
    for (const Case &c : cases) {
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

// One group's members are searched among that group's rows, already in name
// order: the read neither scans the table (or its name index) nor sorts, so
// it costs what the group holds, not what the table does. A database made
// before the group index gets it at start.
TEST_F(ResDbTest, GroupMembersAreReadFromTheGroupIndex)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "a database made without the group index" : "a new database");
        startOk();
        if (earlier) {
            {
                Sql s(m_db);
                for (const char *t : kNameKeyTables)
                    s.exec(std::string("DROP INDEX idx_") + t + "_GROUP_KEY");
            }
            startOk();
        }
        Connection db;
        ASSERT_TRUE(db.OpenExisting(m_db));
        for (const char *t : kNameKeyTables) {
            const std::string table = t;
            auto q = db.prepare("EXPLAIN QUERY PLAN " +
                                GroupMembersSql("SELECT * FROM " + table, table, false, "", " ORDER BY NAME_KEY;"));
            std::string plan;
            while (q.step())
                plan += toUtf8(q.getStringField(3)) + "\n";
            SCOPED_TRACE(table + "\n" + plan);
            EXPECT_NE(plan.find("SEARCH " + table + " USING INDEX idx_" + table + "_GROUP_KEY (GROUPID=?)"),
                      std::string::npos);
            EXPECT_EQ(plan.find("SCAN"), std::string::npos);
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos);
        }
    }
}

namespace {

std::list<std::wstring> g_reportedModels;
TVKRESULT ReportModels(std::list<std::wstring> *models)
{
    *models = g_reportedModels;
    return 0;
}

std::set<std::wstring> Oids(const ResDBList &l)
{
    std::set<std::wstring> out;
    for (const auto &r : l)
        out.insert(r->oid);
    return out;
}

} // namespace

// The detail enumeration with the signal output flags, the host's models
// bound as data; flag 0x08 with no model reported adds nothing.
TEST_F(ResDbTest, DetailEnumerationFlags)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("DELETE FROM RT_SIGNAL");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, MODEL, PTZ) VALUES ('app', 'a', 'APP', '', 'false'),"
               " ('brelo', 'b', 'BRELO', '', 'false'), ('ptz', 'c', 'HDMI', '', 'true'),"
               " ('ip', 'd', 'IPVIDEO', '', 'false'), ('m1', 'e', 'HDMI', 'Mod''1', 'false'),"
               " ('plain', 'f', 'HDMI', 'other', 'false')");
    }
    auto &engine = CTVKDB::GetInstance();
    struct Case {
        int flags;
        std::list<std::wstring> models;
        bool host;
        std::set<std::wstring> expected;
    };
    const Case cases[] = {
        {0, {}, false, {L"app", L"brelo", L"ptz", L"ip", L"m1", L"plain"}},
        {0x01, {}, false, {L"app"}},
        {0x02 | 0x10, {}, false, {L"brelo", L"ptz"}},
        {0x04, {}, false, {L"ip"}},
        {0x08, {}, false, {}},
        {0x08, {}, true, {}},
        {0x08, {L"Mod'1"}, true, {L"m1"}},
        {0x01 | 0x08, {L"Mod'1", L"x') OR 1=1 --"}, true, {L"app", L"m1"}},
        {0x1A, {}, true, {L"brelo", L"ptz"}},
    };
    for (const Case &c : cases) {
        g_reportedModels = c.models;
        engine.enumNeedInitModel = c.host ? &ReportModels : nullptr;
        ResDBList out;
        ASSERT_EQ(DllEnumDetailResource(nullptr, RT_SIGNAL, c.flags, &out), MakeResult(kOk));
        EXPECT_EQ(Oids(out), c.expected) << "flags " << c.flags;
        for (auto &r : out)
            EXPECT_TRUE(std::dynamic_pointer_cast<SIGNAL_RESOURCE>(r));
    }
    engine.enumNeedInitModel = nullptr;
    // Flags do not filter other tables; by id gives the detail record.
    ResDBList users, one;
    ASSERT_EQ(DllEnumDetailResource(nullptr, RT_USER, 0x01, &users), MakeResult(kOk));
    EXPECT_EQ(Oids(users), (std::set<std::wstring>{L"RT_USER.admin"}));
    ASSERT_EQ(DllEnumDetailResourceByOid(nullptr, RT_SIGNAL, L"m1", 0, &one), MakeResult(kOk));
    ASSERT_EQ(one.size(), 1u);
    auto sig = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(one.front());
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->model, L"Mod'1");
    one.clear();
    DllEnumDetailResourceByOid(nullptr, RT_SIGNAL, L"", 0, &one);
    EXPECT_TRUE(one.empty());
}

// The start's two reads of the signals (those the device layer follows, and
// those whose extra values may hold a password in clear) search partial
// indexes instead of scanning the table, in a new database and in one made
// before those indexes; what they find is what the scan found: an output
// in any case, PTZ, a reported model, a password stored in clear.
TEST_F(ResDbTest, StartReadsOfSignalsSearchTheirIndexes)
{
    // The statements as the engine makes them (flags 0x1A: BRELO, PTZ, models).
    const std::string followed = "SELECT * FROM RT_SIGNAL" + SignalFlagsWhere(0x1A, true) + kOrderByKeyScanned;
    const std::string clear = ClearRowsSql("RT_SIGNAL", "EXTRA", ExtraSecretFilter("EXTRA"));
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "a database made without the indexes" : "a new database");
        startOk();
        {
            Sql s(m_db);
            s.exec("DELETE FROM RT_SIGNAL");
            s.exec("INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, MODEL, PTZ, EXTRA) VALUES"
                   " ('brelo', 'a', 'BRELO', NULL, 'false', NULL), ('lower', 'b', 'brelo', NULL, 'false', NULL),"
                   " ('ptz', 'c', 'HDMI', NULL, 'true', NULL), ('m1', 'd', 'HDMI', 'Mod1', 'false', NULL),"
                   " ('m2', 'e', 'HDMI', 'other', 'false', NULL), ('plain', 'f', 'HDMI', NULL, 'TRUE', NULL),"
                   " ('cam', 'g', 'HDMI', NULL, 'false', '<VResource version=\"1\"><VData><item><first>passwd"
                   "</first><second>sig-clear</second></item></VData></VResource>')");
            if (earlier)
                for (const char *i : {"BRELO", "PTZ", "MODEL", "EXTRA"})
                    s.exec(std::string("DROP INDEX idx_RT_SIGNAL_") + i);
        }
        startOk();
        Connection db;
        ASSERT_TRUE(db.OpenExisting(m_db));
        for (const std::string &sql : {followed, clear}) {
            auto q = db.prepare("EXPLAIN QUERY PLAN " + sql);
            std::string plan;
            while (q.step())
                plan += toUtf8(q.getStringField(3)) + "\n";
            SCOPED_TRACE(sql + "\n" + plan);
            EXPECT_EQ(plan.find("SCAN RT_SIGNAL\n"), std::string::npos);
            EXPECT_NE(plan.find("USING INDEX idx_RT_SIGNAL_"), std::string::npos);
        }
        {
            Sql s(m_db);
            const std::string stored = s.text("SELECT EXTRA FROM RT_SIGNAL WHERE OID = 'cam'");
            EXPECT_EQ(stored.find("sig-clear"), std::string::npos) << stored;
            EXPECT_NE(stored.find("enc1:"), std::string::npos) << stored;
        }
        g_reportedModels = {L"Mod1"};
        auto &engine = CTVKDB::GetInstance();
        engine.enumNeedInitModel = &ReportModels;
        ResDBList out;
        EXPECT_EQ(DllEnumDetailResource(nullptr, RT_SIGNAL, 0x1A, &out), MakeResult(kOk));
        engine.enumNeedInitModel = nullptr;
        EXPECT_EQ(Oids(out), (std::set<std::wstring>{L"brelo", L"lower", L"ptz", L"m1"}));
    }
}

// A filtered detail enumeration answers in the order of the unfiltered one:
// natural name order, equal names (in two groups) in the order they were
// stored, whatever order the rows were stored in.
TEST_F(ResDbTest, FilteredDetailEnumerationKeepsTheNameOrder)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("DELETE FROM RT_SIGNAL");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID, OUTPUT, PTZ) VALUES"
               " ('s10', 'cam 10', 'RT_SIGNAL.ROOT.ID', 'BRELO', 'false'),"
               " ('s2b', 'cam 2', 'g2', 'HDMI', 'true'),"
               " ('plain', 'cam 1', 'RT_SIGNAL.ROOT.ID', 'HDMI', 'false'),"
               " ('s9', 'Cam 9', 'RT_SIGNAL.ROOT.ID', 'BRELO', 'false'),"
               " ('s2a', 'cam 2', 'RT_SIGNAL.ROOT.ID', 'BRELO', 'false'),"
               " ('s1', 'cam 01', 'g2', 'HDMI', 'true')");
    }
    auto ordered = [](int flags) {
        ResDBList out;
        EXPECT_EQ(DllEnumDetailResource(nullptr, RT_SIGNAL, flags, &out), MakeResult(kOk));
        std::vector<std::wstring> oids;
        for (const auto &r : out)
            oids.push_back(r->oid);
        return oids;
    };
    const std::vector<std::wstring> all = ordered(0);
    ASSERT_EQ(all, (std::vector<std::wstring>{L"s1", L"plain", L"s2b", L"s2a", L"s9", L"s10"}));
    std::vector<std::wstring> matching;
    for (const auto &oid : all)
        if (oid != L"plain")
            matching.push_back(oid);
    EXPECT_EQ(ordered(0x02 | 0x10), matching);
    EXPECT_EQ(ordered(0x02), (std::vector<std::wstring>{L"s2a", L"s9", L"s10"}));
}

// Copies, the first-match scan and the name searches with their kinds and
// rights modes; a user's text is taken literally where the kind adds wildcards.
TEST_F(ResDbTest, CopiesAndSearches)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("DELETE FROM RT_SIGNAL");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID, MODEL) VALUES ('s1', 'Cam 10', 'g1', 'x'),"
               " ('s2', 'cam 2', 'g2', 'y'), ('s3', '50% Rabatt', 'g1', 'z'), ('s4', 'Halle_Süd', 'g1', 'y')");
        s.exec("INSERT INTO RESOURCE_COPY (OID, GROUPID, TYPE) VALUES ('s1', 'gA', 'RT_SIGNAL'), ('s2', 'gB', "
               "'RT_SIGNAL'),"
               " ('s1', 'gC', 'RT_SIGNAL'), ('s9', 'gD', 'other')");
        s.exec("INSERT INTO RT_USER (OID, NAME, SIGNALOPTION) VALUES ('u1', 'op', 1)");
        s.exec("INSERT INTO USER_OPERABLE_RES (USERID, RESOURCEID, RESOURCETYPE) VALUES ('u1', 's2', 'RT_SIGNAL')");
    }
    const int type = RT_SIGNAL;
    ResDBList records{std::make_shared<TVK_RESOURCE>(L"s2", RT_SIGNAL, L"", 0u),
                      std::make_shared<TVK_RESOURCE>(L"s1", RT_SIGNAL, L"", 0u)};
    std::list<RESOURCE_COPY_ENTRY> copies{RESOURCE_COPY_ENTRY{}};
    DllGetCopyResource(nullptr, nullptr, nullptr, &type, &records, &copies);
    std::vector<std::wstring> got;
    for (auto &c : copies)
        got.push_back(c.oid + L"@" + c.groupid);
    EXPECT_EQ(got, (std::vector<std::wstring>{L"s2@gB", L"s1@gA", L"s1@gC"}));

    std::shared_ptr<TVK_RESOURCE> found;
    const std::wstring wanted = L"y";
    auto byModel = [](const std::shared_ptr<TVK_RESOURCE> &r, const void *key) {
        auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(r);
        return s && s->model == *static_cast<const std::wstring *>(key);
    };
    EXPECT_TRUE(DllSearchResource(byModel, &wanted, RT_SIGNAL, &found));
    ASSERT_TRUE(found);
    EXPECT_EQ(std::dynamic_pointer_cast<SIGNAL_RESOURCE>(found)->model, L"y");
    const std::wstring none = L"nothing";
    EXPECT_FALSE(DllSearchResource(byModel, &none, RT_SIGNAL, &found));
    EXPECT_FALSE(found);

    INNER_ONLINE_USER_RESOURCE op(3);
    op.oid = L"u1";
    struct Case {
        int mode;
        int kind;
        std::list<std::wstring> texts;
        const INNER_ONLINE_USER_RESOURCE *user;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {0, 2, {L"CAM"}, nullptr, {L"cam 2", L"Cam 10"}},
        {0, 3, {L"%"}, nullptr, {L"50% Rabatt"}},
        {0, 3, {L"e_S"}, nullptr, {L"Halle_Süd"}},
        {0, 4, {L"10", L"2"}, nullptr, {L"cam 2", L"Cam 10"}},
        {0, 1, {L"c_m%"}, nullptr, {L"cam 2", L"Cam 10"}},
        {1, 2, {L"cam"}, &op, {L"cam 2"}},
        {2, 2, {L"cam"}, nullptr, {}},
    };
    for (const Case &c : cases) {
        ResDBList out;
        DllSearchResourceByName(nullptr, c.user, c.mode, RT_SIGNAL, c.kind, false, &c.texts, &out);
        EXPECT_EQ(names(out), c.expected) << c.mode << "/" << c.kind << " " << toUtf8(c.texts.front());
    }
    std::list<SEARCH_RESOURCE> hits;
    std::list<std::wstring> texts{L"cam"};
    DllSearchResourceByNameEx(nullptr, nullptr, 0, RT_SIGNAL, 2, true, &texts, &hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits.front().group, L"g2");
    EXPECT_TRUE(hits.front().detail);
    EXPECT_TRUE(std::dynamic_pointer_cast<SIGNAL_RESOURCE>(hits.front().resource));
}

// The rights exports go through the user-right table and read back exactly.
TEST_F(ResDbTest, UserRightExports)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_USER (OID, NAME) VALUES ('u1', 'op')");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('s1', 'one', 'RT_SIGNAL.ROOT.ID'),"
               " ('s2', 'two', 'RT_SIGNAL.ROOT.ID')");
    }
    const std::wstring user = L"u1";
    auto grant = std::make_shared<RESOURCE_RIGHT>();
    grant->type = RT_SIGNAL;
    grant->oids = {L"s1", L"s2"};
    std::list<std::shared_ptr<USER_RIGHT>> add{grant}, del;
    ASSERT_EQ(StatusOf(DllSetUserRight(nullptr, &user, &add, &del)), kOk);
    auto revoke = std::make_shared<RESOURCE_RIGHT>();
    revoke->type = RT_SIGNAL;
    revoke->oids = {L"s1"};
    add.clear();
    del = {revoke};
    ASSERT_EQ(StatusOf(DllSetUserRight(nullptr, &user, &add, &del)), kOk);
    std::shared_ptr<USER_RIGHT> right;
    const std::wstring noGroup;
    ASSERT_EQ(StatusOf(DllGetUserRight(nullptr, &user, RT_SIGNAL, &noGroup, &right)), kOk);
    auto res = std::dynamic_pointer_cast<RESOURCE_RIGHT>(right);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->oids, (std::set<std::wstring>{L"s2"}));

    auto wall = std::make_shared<WALL_RIGHT>();
    wall->type = RT_WALL;
    WALL_AREA area;
    area.wallid = L"w1";
    area.startrow = 1;
    area.startcol = 2;
    area.endrow = 3;
    area.endcol = 4;
    wall->areas = {area};
    add = {wall};
    del.clear();
    ASSERT_EQ(StatusOf(DllSetUserRight(nullptr, &user, &add, &del)), kOk);
    ASSERT_EQ(StatusOf(DllGetUserRight(nullptr, &user, RT_WALL, &noGroup, &right)), kOk);
    auto walls = std::dynamic_pointer_cast<WALL_RIGHT>(right);
    ASSERT_TRUE(walls);
    ASSERT_EQ(walls->areas.size(), 1u);
    EXPECT_EQ(walls->areas.front().wallid, L"w1");
    EXPECT_EQ(walls->areas.front().endcol, 4u);
}

// A database made by an earlier script gets the window sequence columns, the
// further walls' close columns, the NAME indexes and the LED cell table at
// the next start.
TEST_F(ResDbTest, StartUpgradesAnOlderSchema)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("DROP TABLE MODE_WINDOW;");
        s.exec("CREATE TABLE MODE_WINDOW ( OID VARCHAR COLLATE 'NOCASE', PARAM_FILE VARCHAR, GROUP_ID VARCHAR, "
               "WINDOW_TYPE VARCHAR, [LEFT] INTEGER, TOP INTEGER, WIDTH INTEGER, HEIGHT INTEGER, DESKTOP_TYPE INTEGER, "
               "Z_ORDER INTEGER, LOOP INTEGER, CUBE INTEGER, SPATH_ROAD VARCHAR, POLLING_ID VARCHAR, WALL_ID VARCHAR, "
               "SUBWINDOWTYPE VARCHAR, TRANSPARENT INTEGER DEFAULT ( 0 ) );");
        s.exec("DROP TABLE RT_MODE_SLAVE;");
        s.exec("CREATE TABLE RT_MODE_SLAVE ( OID VARCHAR COLLATE 'NOCASE', WALL_ID VARCHAR, CLOSED_WND_TYPE VARCHAR, "
               "CLEAR_AREA VARCHAR, CUBE_DESKTOP_MODE VARCHAR, CLOSE_TVK_DESKTOP VARCHAR );");
        s.exec("DROP INDEX idx_RT_SIGNAL_NAME_KEY;");
        s.exec("DROP TABLE RT_LEDCELL;");
    }
    startOk();
    ResDBList cells;
    EXPECT_EQ(DllEnumResource(nullptr, nullptr, RT_LEDCELL, true, &cells), MakeResult(kOk));
    EXPECT_TRUE(cells.empty());
    Sql s(m_db);
    EXPECT_EQ(s.count("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'RT_LEDCELL'"), 1);
    EXPECT_EQ(s.count("SELECT count(*) FROM pragma_table_info('MODE_WINDOW') WHERE name = 'SEQ'"), 1);
    EXPECT_EQ(s.count("SELECT count(*) FROM pragma_table_info('RT_MODE_SLAVE') WHERE name LIKE 'MDEVICE_%_CLOSE'"), 2);
    EXPECT_EQ(s.count("SELECT count(*) FROM sqlite_master WHERE name = 'idx_RT_SIGNAL_NAME_KEY'"), 1);
}

// While the administrator keeps the initial password every start warns of it
// (in the host's log, here stderr); once it is changed the warning is gone.
TEST_F(ResDbTest, StartWarnsWhileTheAdministratorHasTheInitialPassword)
{
    testing::internal::CaptureStderr();
    startOk();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("still has the initial password"), std::string::npos) << log;

    testing::internal::CaptureStderr();
    startOk();
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("still has the initial password"), std::string::npos) << "every start, not only the first";

    {
        Sql s(m_db);
        s.exec("UPDATE RT_USER SET PASSWORD = '" + HashPassword("changed") + "' WHERE OID = 'RT_USER.admin'");
    }
    testing::internal::CaptureStderr();
    startOk();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("initial password"), std::string::npos) << log;
}

// A refused schema script is written to the log, not left to a debug switch.
TEST_F(ResDbTest, RefusedSchemaIsLogged)
{
    std::ofstream(m_dir / "scripts" / "QSV_Database.sql") << "CREATE TABLE ONLY_THIS ( A );";
    testing::internal::CaptureStderr();
    EXPECT_NE(start(), MakeResult(kOk));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("schema script lacks table RT_USER"), std::string::npos) << log;
}

namespace {

// Runs SQL on the file as a tool without this program's functions and
// collations would: the first column of every row, or the error.
std::string StockQuery(const fs::path &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        out = "error: cannot open";
    } else {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            out = std::string("error: ") + sqlite3_errmsg(db);
        } else {
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const unsigned char *t = sqlite3_column_text(st, 0);
                out += (t ? reinterpret_cast<const char *>(t) : "") + std::string("\n");
            }
            if (rc != SQLITE_DONE)
                out += std::string("error: ") + sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

} // namespace

// A database made with the indexes over the program's own collation (as
// earlier versions made it) is moved over at start: afterwards a tool
// without that collation checks and reads every table, and paging keeps the
// natural order.
TEST_F(ResDbTest, DatabaseIsReadableByAnySqliteToolAfterTheMoveOver)
{
    startOk();
    {
        Sql s(m_db);
        // Back to the earlier form: no sort keys, the collation indexes.
        for (const char *t : kNameKeyTables) {
            s.exec(std::string("DROP TRIGGER IF EXISTS trg_") + t + "_NAME_KEY_INSERT");
            s.exec(std::string("DROP TRIGGER IF EXISTS trg_") + t + "_NAME_KEY_UPDATE");
            s.exec(std::string("DROP INDEX IF EXISTS idx_") + t + "_NAME_KEY");
            s.exec(std::string("DROP INDEX IF EXISTS idx_") + t + "_GROUP_KEY");
            s.exec(std::string("ALTER TABLE ") + t + " DROP COLUMN NAME_KEY");
            s.exec(std::string("CREATE INDEX idx_") + t + "_NAME ON " + t + " ( NAME COLLATE StrCmpLogical )");
        }
        s.exec("DELETE FROM RT_SIGNAL");
        for (const char *n : {"a10", "A3", "a2", "b1", "a1", "a20", "B10", "b2", "a02"})
            s.exec(std::string("INSERT INTO RT_SIGNAL (OID, NAME) VALUES ('id_") + n + "', '" + n + "')");
    }
    EXPECT_NE(StockQuery(m_db, "SELECT COUNT(*) FROM RT_GROUP").find("StrCmpLogical"), std::string::npos)
        << "the earlier form is what a stock tool cannot read";

    startOk();
    EXPECT_EQ(StockQuery(m_db, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(StockQuery(m_db, "SELECT COUNT(*) FROM RT_SIGNAL"), "9\n");
    EXPECT_EQ(StockQuery(m_db, "SELECT NAME FROM RT_SIGNAL ORDER BY NAME").find("error"), std::string::npos);
    EXPECT_EQ(StockQuery(m_db, "SELECT COUNT(*) FROM RT_GROUP").find("error"), std::string::npos);
    EXPECT_EQ(StockQuery(m_db, "SELECT name FROM sqlite_master WHERE sql LIKE '%StrCmpLogical%'"), "");
    for (const char *t : kNameKeyTables)
        EXPECT_EQ(
            StockQuery(m_db, std::string("SELECT COUNT(*) FROM ") + t + " WHERE NAME IS NOT NULL AND NAME_KEY IS NULL"),
            "0\n")
            << t;

    using V = std::vector<std::wstring>;
    auto page = [&](const std::wstring &anchor, bool backward, int limit) {
        ResDBList out;
        EXPECT_EQ(DllEnumResourceByBatch(nullptr, nullptr, RT_SIGNAL, &anchor, backward, limit, false, &out),
                  MakeResult(kOk));
        return names(out);
    };
    EXPECT_EQ(page(L"", false, 4), (V{L"a1", L"a02", L"a2", L"A3"}));
    EXPECT_EQ(page(L"A3", false, 10), (V{L"a10", L"a20", L"b1", L"b2", L"B10"}));
    EXPECT_EQ(page(L"b1", true, 3), (V{L"A3", L"a10", L"a20"}));

    // A rename moves the row to its new place.
    {
        Sql s(m_db);
        s.exec("UPDATE RT_SIGNAL SET NAME = 'a15' WHERE OID = 'id_b2'");
    }
    EXPECT_EQ(page(L"a10", false, 2), (V{L"a15", L"a20"}));

    // The stock shell, where it is installed, agrees.
    if (std::system("command -v sqlite3 >/dev/null 2>&1") == 0) {
        const std::string cmd = "sqlite3 '" + m_db.string() +
                                "' 'PRAGMA integrity_check; SELECT COUNT(*) FROM RT_GROUP; "
                                "SELECT NAME FROM RT_SIGNAL ORDER BY NAME;' > '" +
                                (m_dir / "shell.txt").string() + "' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(m_dir / "shell.txt");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.rfind("ok\n", 0), 0u) << text;
        EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    }
}

// A change of a signal writes the name's key with its name, and the update
// trigger acts only where a key was left stale: every writer's rows end with
// the key of their name, an earlier file's trigger without that condition is
// made again at start, and a key written wrong with the name is put right.
TEST_F(ResDbTest, NameKeyMatchesTheNameWhoeverWritesIt)
{
    startOk();
    const std::string trigger = "SELECT sql FROM sqlite_master WHERE name = 'trg_RT_SIGNAL_NAME_KEY_UPDATE'";
    {
        // Back to the earlier trigger, as a file of an earlier version has it.
        Sql s(m_db);
        s.exec("DROP TRIGGER trg_RT_SIGNAL_NAME_KEY_UPDATE");
        s.exec("CREATE TRIGGER trg_RT_SIGNAL_NAME_KEY_UPDATE AFTER UPDATE OF NAME ON RT_SIGNAL BEGIN UPDATE "
               "RT_SIGNAL SET NAME_KEY = plexa_name_key(NEW.NAME) WHERE rowid = NEW.rowid; END;");
        ASSERT_EQ(s.text(trigger).find("WHEN"), std::string::npos);
    }
    startOk();
    {
        Sql s(m_db);
        EXPECT_NE(s.text(trigger).find("WHEN NEW.NAME_KEY IS OLD.NAME_KEY"), std::string::npos) << s.text(trigger);
    }
    startOk(); // a start that finds the trigger as it should be leaves it
    {
        Sql s(m_db);
        EXPECT_EQ(s.count("SELECT count(*) FROM sqlite_master WHERE name = 'trg_RT_SIGNAL_NAME_KEY_UPDATE'"), 1);
    }

    auto sig = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(CreateResourceRecord(RT_SIGNAL, true));
    ASSERT_TRUE(sig);
    sig->oid = L"key-1";
    sig->name = L"Sig 9";
    std::shared_ptr<TVK_RESOURCE> res = sig;
    std::wstring user = L"RT_USER.admin", group = L"RT_SIGNAL.ROOT.ID";
    ResDBResult r = 0;
    DllAddResource(nullptr, &user, &group, &res, &r);
    ASSERT_EQ(r, MakeResult(kOk));

    // The stored key against the one the name gives, and the key's bytes.
    const std::string matches = "SELECT count(*) FROM RT_SIGNAL WHERE OID = 'key-1' AND NAME_KEY IS "
                                "plexa_name_key(NAME) AND NAME_KEY IS NOT NULL";
    const std::string keyOf = "SELECT hex(NAME_KEY) FROM RT_SIGNAL WHERE OID = 'key-1'";
    struct Case {
        const char *what;
        std::wstring name;      // through the signal table's change, when not empty
        const char *plainWrite; // else a plain statement of another writer
    };
    const Case cases[] = {
        {"a change", L"Sig 10", nullptr},
        {"a change of the name's case", L"sig 10", nullptr},
        {"a plain rename", L"", "UPDATE RT_SIGNAL SET NAME = 'Sig 200' WHERE OID = 'key-1'"},
        {"a rename with a wrong key", L"",
         "UPDATE RT_SIGNAL SET NAME = 'Sig 3', NAME_KEY = x'00' WHERE OID = 'key-1'"},
        {"a rename to an empty name", L"", "UPDATE RT_SIGNAL SET NAME = '' WHERE OID = 'key-1'"},
        {"a change after it", L"Sig 11", nullptr},
    };
    for (const Case &c : cases) {
        if (c.plainWrite) {
            Sql s(m_db);
            s.exec(c.plainWrite);
        } else {
            sig->name = c.name;
            std::wstring g;
            DllModifyResource(nullptr, &res, &r, &g);
            ASSERT_EQ(r, MakeResult(kOk)) << c.what;
        }
        Sql s(m_db);
        EXPECT_EQ(s.count(matches), 1) << c.what << ": " << s.text(keyOf);
    }
    // The key the change wrote is the one the trigger writes for that name.
    std::string byChange, byTrigger;
    {
        Sql s(m_db);
        byChange = s.text(keyOf);
        s.exec("UPDATE RT_SIGNAL SET NAME = 'other' WHERE OID = 'key-1'");
        s.exec("UPDATE RT_SIGNAL SET NAME = 'Sig 11' WHERE OID = 'key-1'");
        byTrigger = s.text(keyOf);
    }
    EXPECT_FALSE(byChange.empty());
    EXPECT_EQ(byChange, byTrigger);
}

// A change of a signal writes every row its id is filed under (a file of an
// earlier version may hold an id in two groups), each with its name's key,
// and a change of an id that is filed nowhere fails and writes nothing.
TEST_F(ResDbTest, ASignalsChangeReachesEveryRowOfItsId)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('grp-2', 'second', 'RT_SIGNAL', "
               "'RT_SIGNAL.ROOT.ID')");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('twice', 'Old 1', 'RT_SIGNAL.ROOT.ID')");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('twice', 'Old 2', 'grp-2')");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('other', 'Other', 'RT_SIGNAL.ROOT.ID')");
    }
    auto sig = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(CreateResourceRecord(RT_SIGNAL, true));
    ASSERT_TRUE(sig);
    sig->oid = L"twice";
    sig->name = L"New 7";
    sig->model = L"M-1";
    std::shared_ptr<TVK_RESOURCE> res = sig;
    ResDBResult r = 0;
    std::wstring group;
    DllModifyResource(nullptr, &res, &r, &group);
    ASSERT_EQ(r, MakeResult(kOk));
    {
        Sql s(m_db);
        EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = 'twice' AND NAME = 'New 7' AND MODEL = 'M-1' "
                          "AND NAME_KEY IS plexa_name_key('New 7')"),
                  2);
        EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = 'other' AND NAME = 'Other'"), 1);
    }

    // The insert-or-rewrite: a filed id has its row rewritten (and moved to
    // the group it is put in), an id filed nowhere gets a row of its own.
    std::wstring user = L"RT_USER.admin", into = L"grp-2";
    for (const wchar_t *oid : {L"other", L"fresh"}) {
        sig->oid = oid;
        sig->name = std::wstring(L"Put ") + oid;
        r = 0;
        DllUpdateResource(nullptr, &user, &into, &res, &r);
        ASSERT_EQ(r, MakeResult(kOk));
        Sql s(m_db);
        const std::string id(sig->oid.begin(), sig->oid.end());
        EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = '" + id + "'"), 1) << id;
        EXPECT_EQ(s.text("SELECT NAME FROM RT_SIGNAL WHERE OID = '" + id + "'"), "Put " + id) << id;
        EXPECT_EQ(s.text("SELECT GROUPID FROM RT_SIGNAL WHERE OID = '" + id + "'"), "grp-2") << id;
    }
    // A rewrite's KVM number is written when it gives one, kept when it
    // gives none.
    sig->oid = L"other";
    sig->name = L"Put other";
    for (const auto &[given, stored] : {std::pair{70001u, "70001"}, std::pair{0u, "70001"}}) {
        sig->kvmID = given;
        r = 0;
        DllUpdateResource(nullptr, &user, &into, &res, &r);
        ASSERT_EQ(r, MakeResult(kOk));
        EXPECT_EQ(Sql(m_db).text("SELECT UINTID FROM RT_SIGNAL WHERE OID = 'other'"), stored) << given;
    }
    sig->kvmID = 0;

    sig->oid = L"nowhere";
    sig->name = L"Ghost";
    r = 0;
    DllModifyResource(nullptr, &res, &r, &group);
    EXPECT_NE(r, MakeResult(kOk));
    Sql s(m_db);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE NAME = 'Ghost'"), 0);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = 'nowhere'"), 0);
}

// Device passwords are encrypted at rest under a key file (0600) beside the
// database, read back in clear for the master, kept when a change carries
// the mask, and rows stored in clear by an earlier version are encrypted at
// the next start.
TEST_F(ResDbTest, DevicePasswordsAreEncryptedAtRest)
{
    startOk();
    auto sig = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(CreateResourceRecord(RT_SIGNAL, true));
    ASSERT_TRUE(sig);
    sig->oid = L"cam-1";
    sig->name = L"Kamera 1";
    sig->extra = {{L"passwd", L"cam-secret"}, {L"username", L"viewer"}};
    std::shared_ptr<TVK_RESOURCE> res = sig;
    std::wstring user = L"RT_USER.admin", group = L"RT_SIGNAL.ROOT.ID";
    ResDBResult r = 0;
    DllAddResource(nullptr, &user, &group, &res, &r);
    ASSERT_EQ(r, MakeResult(kOk));

    const fs::path key = m_db.parent_path() / "secret.key";
    ASSERT_TRUE(fs::exists(key));
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    auto storedExtra = [&] {
        Sql s(m_db);
        return s.text("SELECT EXTRA FROM RT_SIGNAL WHERE OID = 'cam-1'");
    };
    EXPECT_EQ(storedExtra().find("cam-secret"), std::string::npos) << storedExtra();
    EXPECT_NE(storedExtra().find("enc1:"), std::string::npos) << storedExtra();
    EXPECT_NE(storedExtra().find("viewer"), std::string::npos) << "only the password is encrypted";

    auto readBack = [&] {
        ResDBList ids{std::make_shared<TVK_RESOURCE>(L"cam-1", RT_SIGNAL, L"", 0u)}, out;
        EXPECT_EQ(DllQueryResourceByID(nullptr, nullptr, RT_SIGNAL, true, &ids, &out), MakeResult(kOk));
        auto back = out.empty() ? nullptr : std::dynamic_pointer_cast<SIGNAL_RESOURCE>(out.front());
        return back ? back->extra : StringMap{};
    };
    EXPECT_EQ(readBack()[L"passwd"], L"cam-secret");

    // A change carrying the mask keeps the stored password; a new one replaces it.
    sig->name = L"Kamera 1a";
    sig->extra = {{L"passwd", L"******"}, {L"username", L"viewer"}};
    std::wstring g;
    DllModifyResource(nullptr, &res, &r, &g);
    ASSERT_EQ(r, MakeResult(kOk));
    EXPECT_EQ(readBack()[L"passwd"], L"cam-secret");
    sig->extra = {{L"passwd", L"new-secret"}};
    DllModifyResource(nullptr, &res, &r, &g);
    ASSERT_EQ(r, MakeResult(kOk));
    EXPECT_EQ(readBack()[L"passwd"], L"new-secret");

    // A row an earlier version stored in clear is encrypted by the next start.
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_PROCESSOR (OID, NAME, EXTRA) VALUES ('proc-1', 'P1', "
               "'<VResource version=\"1\"><VData><item><first>Password</first><second>proc-clear</second></item>"
               "</VData></VResource>')");
    }
    startOk();
    Sql s(m_db);
    const std::string proc = s.text("SELECT EXTRA FROM RT_PROCESSOR WHERE OID = 'proc-1'");
    EXPECT_EQ(proc.find("proc-clear"), std::string::npos) << proc;
    EXPECT_NE(proc.find("enc1:"), std::string::npos) << proc;
    ResDBList ids{std::make_shared<TVK_RESOURCE>(L"proc-1", RT_PROCESSOR, L"", 0u)}, out;
    ASSERT_EQ(DllQueryResourceByID(nullptr, nullptr, RT_PROCESSOR, true, &ids, &out), MakeResult(kOk));
    ASSERT_EQ(out.size(), 1u);
    const StringMap *extra = ExtraValuesOf(*out.front());
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->at(L"Password"), L"proc-clear");
}

// The single-column change writes a column as it comes: a credential in a
// control string or in extra values, masked or in the clear, is refused
// there (it would store the mask over the stored one, or the credential
// unencrypted) and the row stays as stored; values without one pass.
TEST_F(ResDbTest, ASingleColumnChangeTakesNoCredential)
{
    startOk();
    std::wstring user = L"RT_USER.admin", root = GetRootGroupID(RT_PROCESSOR);
    auto proc = std::make_shared<PROCESSOR_RESOURCE>();
    proc->oid = L"proc-v";
    proc->name = L"PV";
    proc->type = RT_PROCESSOR;
    proc->ctrlstring = L"Q Series://127.0.0.1:80&Username=wallctl&Password=col-Stored-3";
    proc->extra = {{L"HostIp", L"127.0.0.1"}, {L"Password", L"col-Stored-4"}};
    std::shared_ptr<TVK_RESOURCE> res = proc;
    ResDBResult r = 0;
    DllAddResource(nullptr, &user, &root, &res, &r);
    ASSERT_EQ(r, MakeResult(kOk));
    const std::string ctrlRow = Sql(m_db).text("SELECT CTRLSTRING FROM RT_PROCESSOR WHERE OID = 'proc-v'");
    const std::string extraRow = Sql(m_db).text("SELECT EXTRA FROM RT_PROCESSOR WHERE OID = 'proc-v'");
    ASSERT_NE(ctrlRow.find("enc1:"), std::string::npos) << ctrlRow;
    auto map = [](const wchar_t *key, const wchar_t *value) {
        return std::wstring(L"<VResource version=\"1\"><VData><item><first>HostIp</first><second>127.0.0.1</second>"
                            L"</item><item><first>") +
               key + L"</first><second>" + value + L"</second></item></VData></VResource>";
    };
    const struct {
        const char *what;
        const wchar_t *column;
        std::wstring value;
    } refused[] = {
        {"a masked control string", L"CTRLSTRING", L"Q Series://127.0.0.1:80&Username=******&Password=******"},
        {"a control string in the clear", L"CTRLSTRING", L"Q Series://127.0.0.1:80&Username=u&Password=col-Clear-5"},
        {"a URL's user information, lower-case column", L"ctrlstring", L"rtsp://viewer:col-Clear-6@127.0.0.1/ch1"},
        {"a masked password value", L"EXTRA", map(L"Password", L"******")},
        {"a password value in the clear", L"EXTRA", map(L"passwd", L"col-Clear-7")},
        {"a URL with credentials", L"EXTRA", map(L"url", L"rtsp://viewer:col-Clear-8@127.0.0.1/ch1")},
        {"a masked URL", L"EXTRA", map(L"url", L"rtsp://******@127.0.0.1/ch1")},
    };
    for (const auto &c : refused) {
        EXPECT_EQ(DllModifyValue(nullptr, RT_PROCESSOR, L"proc-v", c.column, c.value.c_str()),
                  MakeResult(kCredentialColumn))
            << c.what;
        EXPECT_EQ(Sql(m_db).text("SELECT CTRLSTRING FROM RT_PROCESSOR WHERE OID = 'proc-v'"), ctrlRow) << c.what;
        EXPECT_EQ(Sql(m_db).text("SELECT EXTRA FROM RT_PROCESSOR WHERE OID = 'proc-v'"), extraRow) << c.what;
    }
    // Without a credential the column is written as it comes.
    EXPECT_EQ(DllModifyValue(nullptr, RT_PROCESSOR, L"proc-v", L"CTRLSTRING", L"Q Series://127.0.0.1:81"),
              MakeResult(kOk));
    EXPECT_EQ(Sql(m_db).text("SELECT CTRLSTRING FROM RT_PROCESSOR WHERE OID = 'proc-v'"), "Q Series://127.0.0.1:81");
    EXPECT_EQ(DllModifyValue(nullptr, RT_PROCESSOR, L"proc-v", L"EXTRA", map(L"Port", L"81").c_str()),
              MakeResult(kOk));
    EXPECT_NE(Sql(m_db).text("SELECT EXTRA FROM RT_PROCESSOR WHERE OID = 'proc-v'").find("<first>Port</first>"),
              std::string::npos);
}

// A KVM box's interface passwords that an earlier version stored in clear
// are encrypted by the next start and read back in clear; the box's own
// extra values as well.
TEST_F(ResDbTest, KvmBoxInterfacePasswordsAreEncryptedAtRest)
{
    startOk();
    Sql(m_db).exec("INSERT INTO RT_KVMBOX (OID, NAME, KVMID, INTERFACEDATA, EXTRADATA) VALUES ('kvm-1', 'K1', 7, "
                   "'<VResource version=\"1\"><VData><item><interfaceType>2</interfaceType><interfaceIndex>1"
                   "</interfaceIndex><extradata><item><first>passwd</first><second>port-clear-1</second></item>"
                   "</extradata></item></VData></VResource>', '<VResource version=\"1\"><VData><item><first>"
                   "password</first><second>box-clear-2</second></item></VData></VResource>')");
    startOk();
    Sql s(m_db);
    for (const char *column : {"INTERFACEDATA", "EXTRADATA"}) {
        const std::string row = s.text(std::string("SELECT ") + column + " FROM RT_KVMBOX WHERE OID = 'kvm-1'");
        EXPECT_EQ(row.find("-clear-"), std::string::npos) << row;
        EXPECT_NE(row.find("enc1:"), std::string::npos) << row;
    }
    ResDBList ids{std::make_shared<TVK_RESOURCE>(L"kvm-1", RT_KVMBOX, L"", 0u)}, out;
    ASSERT_EQ(DllQueryResourceByID(nullptr, nullptr, RT_KVMBOX, true, &ids, &out), MakeResult(kOk));
    ASSERT_EQ(out.size(), 1u);
    auto box = std::dynamic_pointer_cast<KVMBOX_DEVICE>(out.front());
    ASSERT_TRUE(box);
    ASSERT_EQ(box->interfaces.size(), 1u);
    EXPECT_EQ(box->interfaces.front().extradata[L"passwd"], L"port-clear-1");
    EXPECT_EQ(box->extradata[L"password"], L"box-clear-2");
}

// A control string that gives its settings right after the port holds
// credentials as the other forms do: a row an earlier version stored in
// clear is encrypted by the next start and read back in clear.
TEST_F(ResDbTest, AControlStringWithSettingsAfterThePortIsEncryptedAtRest)
{
    startOk();
    const std::string ctrl = "Q Series://127.0.0.1:80&Username=wallctl&Password=q-clear-5";
    Sql(m_db).exec("INSERT INTO RT_PROCESSOR (OID, NAME, CTRLSTRING) VALUES ('proc-q', 'PQ', '" + ctrl + "')");
    startOk();
    const std::string stored = Sql(m_db).text("SELECT CTRLSTRING FROM RT_PROCESSOR WHERE OID = 'proc-q'");
    EXPECT_EQ(stored.find("q-clear-5"), std::string::npos) << stored;
    EXPECT_NE(stored.find("enc1:"), std::string::npos) << stored;
    ResDBList ids{std::make_shared<TVK_RESOURCE>(L"proc-q", RT_PROCESSOR, L"", 0u)}, out;
    ASSERT_EQ(DllQueryResourceByID(nullptr, nullptr, RT_PROCESSOR, true, &ids, &out), MakeResult(kOk));
    ASSERT_EQ(out.size(), 1u);
    auto processor = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(out.front());
    ASSERT_TRUE(processor);
    EXPECT_EQ(processor->ctrlstring, std::wstring(ctrl.begin(), ctrl.end()));
}

// A masked credential is kept only for the address it was stored with: a
// modify, an add-or-replace or a copy that sends it with another host, port
// or control string is refused as a whole and leaves the stored record as it
// was; the same change with the credential typed anew is stored.
TEST_F(ResDbTest, AMaskedCredentialDoesNotFollowANewAddress)
{
    startOk();
    auto proc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(CreateResourceRecord(RT_PROCESSOR, true));
    ASSERT_TRUE(proc);
    proc->oid = L"proc-m";
    proc->name = L"P";
    proc->ctrlstring = L"ORV 620T://127.0.0.1:8000/SysId=1&Username=wallctl&Password=proc-pw";
    auto cam = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(CreateResourceRecord(RT_SIGNAL, true));
    ASSERT_TRUE(cam);
    cam->oid = L"cam-m";
    cam->name = L"C";
    cam->extra = {{L"url", L"rtsp://cam:url-pw@10.0.0.5:554/ch1"},
                  {L"HostIp", L"10.0.0.5"},
                  {L"Port", L"554"},
                  {L"passwd", L"cam-pw"}};
    std::wstring user = L"RT_USER.admin", group;
    for (std::shared_ptr<TVK_RESOURCE> res :
         {std::shared_ptr<TVK_RESOURCE>(proc), std::shared_ptr<TVK_RESOURCE>(cam)}) {
        std::wstring root = GetRootGroupID(res->type);
        ResDBResult r = 0;
        DllAddResource(nullptr, &user, &root, &res, &r);
        ASSERT_EQ(r, MakeResult(kOk));
    }
    auto read = [&](int type, const wchar_t *oid) {
        ResDBList ids{std::make_shared<TVK_RESOURCE>(oid, type, L"", 0u)}, out;
        EXPECT_EQ(DllQueryResourceByID(nullptr, nullptr, type, true, &ids, &out), MakeResult(kOk));
        return out.empty() ? nullptr : out.front();
    };
    const std::string procRow = Sql(m_db).text("SELECT CTRLSTRING FROM RT_PROCESSOR WHERE OID = 'proc-m'");
    const std::string camRow = Sql(m_db).text("SELECT EXTRA FROM RT_SIGNAL WHERE OID = 'cam-m'");

    using Change = std::function<std::shared_ptr<TVK_RESOURCE>()>;
    auto processor = [&](const wchar_t *ctrl) {
        auto p = std::make_shared<PROCESSOR_RESOURCE>(*proc);
        p->ctrlstring = ctrl;
        return p;
    };
    auto camera = [&](StringMap changed) {
        auto c = std::make_shared<SIGNAL_RESOURCE>(*cam);
        c->extra = {{L"url", L"rtsp://******@10.0.0.5:554/ch1"},
                    {L"HostIp", L"10.0.0.5"},
                    {L"Port", L"554"},
                    {L"passwd", L"******"}};
        for (auto &[k, v] : changed)
            c->extra[k] = v;
        return c;
    };
    const struct {
        const char *what;
        Change change;
    } refused[] = {
        {"the control string's port",
         [&] { return processor(L"ORV 620T://127.0.0.1:8001/SysId=1&Username=******&Password=******"); }},
        {"the control string's host",
         [&] { return processor(L"ORV 620T://127.0.0.9:8000/SysId=1&Username=******&Password=typed"); }},
        {"the URL's host",
         [&] {
             return camera({{L"url", L"rtsp://******@127.0.0.1:554/ch1"}, {L"passwd", L"x"}});
         }},
        {"the camera's host beside its password",
         [&] {
             return camera({{L"HostIp", L"127.0.0.1"}, {L"url", L""}});
         }},
        {"the camera's port beside its password",
         [&] {
             return camera({{L"Port", L"5554"}, {L"url", L""}});
         }},
    };
    for (const auto &c : refused)
        for (int how = 0; how < 3; ++how) {
            std::shared_ptr<TVK_RESOURCE> res = c.change();
            std::wstring root = GetRootGroupID(res->type), g;
            ResDBResult r = 0;
            if (how == 0)
                DllModifyResource(nullptr, &res, &r, &g);
            else if (how == 1)
                DllUpdateResource(nullptr, &user, &root, &res, &r);
            else
                DllCopyResource(nullptr, &user, &root, &res, &r);
            EXPECT_EQ(r, MakeResult(kSecretElsewhere)) << c.what << " (" << how << ")";
        }
    EXPECT_EQ(Sql(m_db).text("SELECT CTRLSTRING FROM RT_PROCESSOR WHERE OID = 'proc-m'"), procRow);
    EXPECT_EQ(Sql(m_db).text("SELECT EXTRA FROM RT_SIGNAL WHERE OID = 'cam-m'"), camRow);
    EXPECT_EQ(Sql(m_db).text("SELECT COUNT(*) FROM RT_PROCESSOR"), "1");
    auto storedProc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(read(RT_PROCESSOR, L"proc-m"));
    ASSERT_TRUE(storedProc);
    EXPECT_EQ(storedProc->ctrlstring, proc->ctrlstring);

    // The mask sent back with the address as stored keeps the credentials;
    // a new address with the credentials typed anew is stored as typed.
    std::wstring g;
    ResDBResult r = 0;
    std::shared_ptr<TVK_RESOURCE> same = camera({});
    same->name = L"C renamed";
    DllModifyResource(nullptr, &same, &r, &g);
    ASSERT_EQ(r, MakeResult(kOk));
    auto kept = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(read(RT_SIGNAL, L"cam-m"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->extra[L"url"], L"rtsp://cam:url-pw@10.0.0.5:554/ch1");
    EXPECT_EQ(kept->extra[L"passwd"], L"cam-pw");
    std::shared_ptr<TVK_RESOURCE> typed = processor(L"ORV 620T://127.0.0.1:8001/SysId=1&Username=w2&Password=new-pw");
    DllModifyResource(nullptr, &typed, &r, &g);
    ASSERT_EQ(r, MakeResult(kOk));
    storedProc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(read(RT_PROCESSOR, L"proc-m"));
    ASSERT_TRUE(storedProc);
    EXPECT_EQ(storedProc->ctrlstring, L"ORV 620T://127.0.0.1:8001/SysId=1&Username=w2&Password=new-pw");
}

// A masked credential needs its stored record: a change whose stored record
// cannot be read (its table renamed away by another connection) answers the
// read's failure and stores nothing, and the record back in place keeps its
// credential.
TEST_F(ResDbTest, AMaskedCredentialWhoseStoredRecordCannotBeReadFailsTheChange)
{
    startOk();
    auto cam = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(CreateResourceRecord(RT_SIGNAL, true));
    ASSERT_TRUE(cam);
    cam->oid = L"cam-u";
    cam->name = L"C";
    cam->extra = {{L"HostIp", L"10.0.0.5"}, {L"passwd", L"cam-pw"}};
    std::wstring user = L"RT_USER.admin", root = GetRootGroupID(RT_SIGNAL), g;
    std::shared_ptr<TVK_RESOURCE> res = cam;
    ResDBResult r = 0;
    DllAddResource(nullptr, &user, &root, &res, &r);
    ASSERT_EQ(r, MakeResult(kOk));
    const std::string row = Sql(m_db).text("SELECT EXTRA FROM RT_SIGNAL WHERE OID = 'cam-u'");
    // The record read looks for its id among the numeric ids too (once it
    // has seen the table has them: the read below), which the change's
    // update does not touch: with that column renamed away by a second
    // connection the read fails while the update alone would succeed.
    ResDBList ids{std::make_shared<TVK_RESOURCE>(L"cam-u", RT_SIGNAL, L"", 0u)}, out;
    ASSERT_EQ(DllQueryResourceByID(nullptr, nullptr, RT_SIGNAL, true, &ids, &out), MakeResult(kOk));
    Sql(m_db).exec("ALTER TABLE RT_SIGNAL RENAME COLUMN UINTID TO UINTID_AWAY;");
    auto masked = std::make_shared<SIGNAL_RESOURCE>(*cam);
    masked->name = L"C renamed";
    masked->extra[L"passwd"] = L"******";
    std::shared_ptr<TVK_RESOURCE> change = masked;
    DllModifyResource(nullptr, &change, &r, &g);
    EXPECT_EQ(r, MakeResult(kFailed)) << "the stored record's read fails the change";
    Sql(m_db).exec("ALTER TABLE RT_SIGNAL RENAME COLUMN UINTID_AWAY TO UINTID;");
    EXPECT_EQ(Sql(m_db).text("SELECT EXTRA FROM RT_SIGNAL WHERE OID = 'cam-u'"), row);
    EXPECT_EQ(Sql(m_db).text("SELECT NAME FROM RT_SIGNAL WHERE OID = 'cam-u'"), "C");
}

// The control strings of a processor's display sub-systems carry device
// logins too: written encrypted, read back in clear, and a row an earlier
// version wrote in clear is encrypted by the next start.
TEST_F(ResDbTest, SubSystemControlStringsAreEncryptedAtRest)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_PROCESSOR (OID, NAME, SUBSYSINFO) VALUES ('proc-2', 'P2', "
               "'<VResource version=\"1\"><SubSysInfo><item><strsysid>2</strsysid>"
               "<ctrlstring>ORV 620T://127.0.0.1:8000/SysId=2&amp;Username=op&amp;Password=sub-clear</ctrlstring>"
               "</item><item><strsysid>3</strsysid><ctrlstring>ORV 620T://127.0.0.1:8000/SysId=3</ctrlstring></item>"
               "</SubSysInfo></VResource>')");
    }
    startOk();
    std::string stored;
    {
        Sql s(m_db);
        stored = s.text("SELECT SUBSYSINFO FROM RT_PROCESSOR WHERE OID = 'proc-2'");
    }
    EXPECT_EQ(stored.find("sub-clear"), std::string::npos) << stored;
    EXPECT_NE(stored.find("enc1:"), std::string::npos) << stored;
    EXPECT_NE(stored.find("<strsysid>3</strsysid>"), std::string::npos) << stored;
    ResDBList ids{std::make_shared<TVK_RESOURCE>(L"proc-2", RT_PROCESSOR, L"", 0u)}, out;
    ASSERT_EQ(DllQueryResourceByID(nullptr, nullptr, RT_PROCESSOR, true, &ids, &out), MakeResult(kOk));
    ASSERT_EQ(out.size(), 1u);
    auto processor = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(out.front());
    ASSERT_TRUE(processor);
    ASSERT_EQ(processor->lstdisplaydev.size(), 2u);
    EXPECT_EQ(processor->lstdisplaydev.front().ctrlstring,
              L"ORV 620T://127.0.0.1:8000/SysId=2&Username=op&Password=sub-clear");
    EXPECT_EQ(processor->lstdisplaydev.back().ctrlstring, L"ORV 620T://127.0.0.1:8000/SysId=3");

    // A further start leaves the encrypted row as it is.
    startOk();
    Sql s(m_db);
    EXPECT_EQ(s.text("SELECT SUBSYSINFO FROM RT_PROCESSOR WHERE OID = 'proc-2'"), stored);
}

// The result-returning batch forms answer for their handle (the failures
// themselves are injected in the resource manager's tests).
TEST_F(ResDbTest, BatchBeginAndCommitReportTheirResults)
{
    startOk();
    ResDBHandle h = nullptr;
    ASSERT_EQ(DllResBeginBatchEx(&h), MakeResult(kOk));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DllResDBEndBatchEx(h), MakeResult(kOk));
    EXPECT_NE(DllResDBEndBatchEx(nullptr), MakeResult(kOk));
    EXPECT_NE(DllResBeginBatchEx(nullptr), MakeResult(kOk));
}

// A user limited on every type sees, of the groups, those granted to it as
// operable groups (and as resources), not the others.
TEST_F(ResDbTest, LimitedUserSeesItsOperableGroups)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_USER (OID, NAME, SIGNALOPTION, MODEOPTION, PLANOPTION, MDEVICEOPTION, UINTID) "
               "VALUES ('RT_USER.lim', 'lim', 1, 1, 1, 1, 65540)");
        for (const char *g : {"g1", "g2", "g3"})
            s.exec(std::string("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP.") + g + "', '" + g +
                   "', 'RT_SIGNAL', 'RT_SIGNAL.ROOT.ID')");
        s.exec("INSERT INTO USER_OPERABLE_GROUP VALUES ('RT_USER.lim', 'RT_GROUP.g2')");
    }
    INNER_ONLINE_USER_RESOURCE user(3);
    user.oid = L"RT_USER.lim";
    ResDBList out;
    EXPECT_EQ(DllEnumResource(nullptr, &user, RT_GROUP, false, &out), MakeResult(kOk));
    EXPECT_EQ(names(out), (std::vector<std::wstring>{L"g2"}));
    out.clear();
    std::wstring anchor;
    EXPECT_EQ(DllEnumResourceByBatch(nullptr, &user, RT_GROUP, &anchor, false, 10, false, &out), MakeResult(kOk));
    EXPECT_EQ(names(out), (std::vector<std::wstring>{L"g2"}));
}

// A read whose rows cannot all be read (here a table replaced by a view whose
// rows fail as they are stepped) answers the failure: never a short list
// answered as the whole one.
TEST_F(ResDbTest, AReadCutShortAnswersTheFailure)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("DROP TABLE RT_LEDCELL;");
        s.exec("CREATE VIEW RT_LEDCELL AS SELECT 'cell-1' AS OID, json('not json') AS NAME;");
    }
    ResDBList out;
    EXPECT_EQ(DllEnumResource(nullptr, nullptr, RT_LEDCELL, true, &out), MakeResult(kFailed));
    EXPECT_EQ(DllEnumResource(nullptr, nullptr, RT_LEDCELL, false, &out), MakeResult(kFailed));
    ResDBList ids{std::make_shared<TVK_RESOURCE>(L"cell-1", RT_LEDCELL, L"", 0u)};
    EXPECT_EQ(DllQueryResourceByID(nullptr, nullptr, RT_LEDCELL, true, &ids, &out), MakeResult(kFailed));
    EXPECT_EQ(ids.size(), 1u) << "the id asked for is still unanswered";
    const std::wstring boundary;
    EXPECT_EQ(DllEnumResourceByBatch(nullptr, nullptr, RT_LEDCELL, &boundary, false, 10, true, &out),
              MakeResult(kFailed));
}
