// Model descriptions, matrix scripts, custom data and the change records the
// writes send, against a real database file in a per-test folder.
#include "Support.h"
#include "Replication_p.h"
#include "SideStores_p.h"

#include <QSV_ResourceRecords/ResourceXml.h>

#include <functional>
#include <set>

namespace {

// Runs the store calls against the database file m_db and checks them from three sides: the answer
// code, the rows read back through Sql, and the change records caught in SentRecords::texts. SetUp
// starts the database before the capture goes in, and TearDown takes them down in reverse. A test
// writes, then calls record(i) to parse one caught text and compares its command and child names.
// Each record() call parses into the shared m_doc, so a node must be used before the next call
// replaces the tree it points into.
class SideStoreTest : public ResDbTest {
protected:
    void SetUp() override
    {
        ResDbTest::SetUp();
        // A failed ASSERT here leaves SetUp early and skips the test body, but gtest still runs
        // TearDown, so remove() can be reached without install().
        ASSERT_EQ(start(), MakeResult(kOk));
        SentRecords::install();
    }
    void TearDown() override
    {
        // The capture goes before the base class ends the database, the reverse of SetUp.
        SentRecords::remove();
        ResDbTest::TearDown();
    }
    // The parsed change record number i.
    pugi::xml_node record(size_t i)
    {
        EXPECT_LT(i, SentRecords::texts.size());
        // EXPECT_LT reports a bad index but does not return, and ASSERT cannot be used in a
        // function that returns a value. This check stops the read past the end; the caller gets
        // an empty node, whose names and values read as empty strings, so its comparisons fail
        // instead of crashing.
        if (i >= SentRecords::texts.size())
            return {};
        std::string err;
        EXPECT_TRUE(ParseResourceDocument(m_doc, SentRecords::texts[i], &err)) << err;
        return m_doc.child("request");
    }
    // A missing "command" reads as an empty string, so a malformed record shows up as a mismatch.
    static std::wstring cmd(pugi::xml_node r) { return fromUtf8(r.child_value("command")); }
    // Names of the root's children after "command", in order.
    static std::vector<std::string> children(pugi::xml_node r)
    {
        // Repeated names are kept and the order is the document's, so comparing with a vector
        // checks count, order and names at once.
        std::vector<std::string> out;
        for (auto c : r.children())
            if (std::string(c.name()) != "command")
                out.push_back(c.name());
        return out;
    }
    pugi::xml_document m_doc;
};

} // namespace

TEST_F(SideStoreTest, ModelDescriptionsCompareWithoutCaseAndListBothTables)
{
    TVKRESULT r = 0;
    DllUpdateXmlUI(nullptr, RT_MATRIX, L"MX-1", L"<ui a='1'/>", &r);
    ASSERT_EQ(r, MakeResult(kOk));
    // The quote in the model would end a string literal if the name were pasted into SQL
    // unescaped; the reads below must find this row again.
    DllUpdateXmlUI(nullptr, RT_MATRIX, L"o'brien", L"<ui/>", &r);
    DllUpdateMatrixScript(nullptr, L"MX-1", L"script", &r);
    ASSERT_EQ(r, MakeResult(kOk));
    {
        Sql s(m_db);
        // Written straight into the table because its type name is meant to match no known type.
        // The listing must pass over it without failing, and the key "zz" asked for below under
        // RT_MATRIX must not find it.
        s.exec("INSERT INTO XML_UI (TYPE, MODEL, XML) VALUES ('RT_NOSUCHTYPE', 'zz', '<x/>');");
    }

    std::map<int, std::list<std::wstring>> models;
    // Only the types in this set are listed, and the result is keyed by type, hence one map entry
    // below.
    std::set<int> types{RT_MATRIX};
    EXPECT_EQ(DllEnumTVKModel(nullptr, &types, &models), MakeResult(kOk));
    ASSERT_EQ(models.size(), 1u);
    // The script's model first, then every description model: MX-1 twice.
    EXPECT_EQ(std::count(models[RT_MATRIX].begin(), models[RT_MATRIX].end(), L"MX-1"), 2);
    EXPECT_EQ(std::count(models[RT_MATRIX].begin(), models[RT_MATRIX].end(), L"o'brien"), 1);

    // An empty set means no types, not all of them: the call succeeds and adds nothing.
    std::set<int> none;
    models.clear();
    EXPECT_EQ(DllEnumTVKModel(nullptr, &none, &models), MakeResult(kOk));
    EXPECT_TRUE(models.empty());

    // Three keys, two hits: "mx-1" finds "MX-1" despite its case, "o'brien" finds itself, and "zz"
    // has a row only under the other type name.
    std::list<std::pair<int, std::wstring>> keys{{RT_MATRIX, L"mx-1"}, {RT_MATRIX, L"o'brien"}, {RT_MATRIX, L"zz"}};
    std::map<int, TEXT_PAIR_LIST> ui;
    EXPECT_EQ(DllGetXmlUI(nullptr, &keys, &ui), MakeResult(kOk));
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_EQ(ui[RT_MATRIX].size(), 2u);

    // The delete ignores case as the read does, so the same three keys now find one row,
    // "o'brien".
    DllDeleteXmlUI(nullptr, RT_MATRIX, L"mx-1", &r);
    EXPECT_EQ(r, MakeResult(kOk));
    ui.clear();
    DllGetXmlUI(nullptr, &keys, &ui);
    EXPECT_EQ(ui[RT_MATRIX].size(), 1u);
}

TEST_F(SideStoreTest, MatrixScriptsReplaceByModelInAnyCase)
{
    TVKRESULT r = 0;
    DllUpdateMatrixScript(nullptr, L"Model-A", L"one", &r);
    // The same model in other case must overwrite "one" rather than add a second row; the read in
    // a third spelling then gives a single entry holding "two".
    DllUpdateMatrixScript(nullptr, L"MODEL-a", L"two", &r);
    // The list is both question and answer: the models go in as the first of each pair, and the
    // call fills in the texts.
    TEXT_PAIR_LIST list{{L"model-A", L""}};
    EXPECT_EQ(DllGetMatrixScript(nullptr, &list), MakeResult(kOk));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().second, L"two");

    // Asking for nothing is an error here, unlike asking for a model that has no script, which
    // succeeds with an emptied list as shown below.
    TEXT_PAIR_LIST empty;
    EXPECT_EQ(DllGetMatrixScript(nullptr, &empty), MakeResult(kFailed));

    DllDeleteMatrixScript(nullptr, L"model-a", &r);
    // The text "kept" is there to show that an entry without a stored script is dropped from the
    // list, not handed back with the caller's own text.
    list = {{L"model-A", L"kept"}};
    EXPECT_EQ(DllGetMatrixScript(nullptr, &list), MakeResult(kOk));
    EXPECT_TRUE(list.empty());
}

TEST_F(SideStoreTest, CustomDataMatchesAndDeletesAsText)
{
    TVKRESULT r = 0;
    // The keys differ just where a LIKE pattern would confuse them: '_' would also accept the X of
    // "wallX1", and '%' would let "100%" match "1000". Each value names its key, so a value paired
    // with the wrong key is noticed below.
    for (const wchar_t *key : {L"wall_1", L"wall_1.layout", L"wallX1.layout", L"my.wall_1", L"100%", L"1000"})
        DllUpdateCustomData(nullptr, key, (std::wstring(L"data of ") + key).c_str(), &r);

    // With exact set, a key must equal the stored one; without it, a key matches anywhere inside,
    // in any case. Several keys give the union of their matches, and no match is success with an
    // empty list.
    struct Case {
        std::vector<std::wstring> keys;
        bool exact;
        std::set<std::wstring> expect;
    };
    const Case cases[] = {
        {{L"wall_1"}, true, {L"wall_1"}},
        // '_' is matched as itself, not as any character: wallX1 stays out.
        {{L"wall_1"}, false, {L"wall_1", L"wall_1.layout", L"my.wall_1"}},
        {{L"WALL_1.LAYOUT", L"my."}, false, {L"wall_1.layout", L"my.wall_1"}},
        {{L"100%"}, false, {L"100%"}},
        {{L"nothing"}, false, {}},
    };
    for (const auto &c : cases) {
        TEXT_PAIR_LIST list;
        for (auto &k : c.keys)
            list.emplace_back(k, L"");
        EXPECT_EQ(DllGetCustomData(nullptr, &list, c.exact), MakeResult(kOk));
        std::set<std::wstring> got;
        for (auto &[k, v] : list) {
            EXPECT_EQ(v, L"data of " + k);
            // A set swallows duplicates, so comparing its size with the list's reveals a row
            // returned twice, which the comparison with c.expect alone would miss.
            got.insert(k);
        }
        EXPECT_EQ(got, c.expect) << toUtf8(c.keys.front());
        EXPECT_EQ(got.size(), list.size()) << "each row once";
    }

    // Prefix deletion: the key itself and keys that begin with it; not keys
    // that hold it further in, not keys that match only as a pattern.
    DeleteCustomData(nullptr, L"wall_1", r, true);
    EXPECT_EQ(r, MakeResult(kOk));
    Sql s(m_db);
    // Of six rows, "wall_1" and "wall_1.layout" are gone. The inner query fixes the order the
    // names are joined in; '%' sorts before '0', so "100%" precedes "1000".
    EXPECT_EQ(s.text("SELECT group_concat(OID, ',') FROM (SELECT OID FROM CUSTOM_DATA ORDER BY OID)"),
              "100%,1000,my.wall_1,wallX1.layout");
}

TEST_F(SideStoreTest, ChangeRecordsOfTheSideStores)
{
    TVKRESULT r = 0;
    DllUpdateXmlUI(nullptr, RT_MATRIX, L"M", L"<ui/>", &r);
    DllDeleteXmlUI(nullptr, RT_MATRIX, L"no-such-model", &r); // sent even when no row matched
    DllUpdateMatrixScript(nullptr, L"M", L"s", &r);
    DllDeleteMatrixScript(nullptr, L"M", &r);
    DllUpdateCustomData(nullptr, L"k", L"d", &r);
    DllDeleteCustomData(nullptr, L"k", &r);
    // One record per call, in call order; the loop below pairs them with the table by index, so a
    // wrong count must stop the test here.
    ASSERT_EQ(SentRecords::texts.size(), 6u);

    struct Expect {
        const wchar_t *command;
        std::vector<std::string> children;
    };
    // Command names are compared letter for letter, so the spelling here is exactly what a record
    // must carry. The deletes send the key fields only, without the text.
    const Expect expect[] = {
        {L"UpdateXmlUI", {"type", "model", "xml"}}, {L"DelXmlUI", {"type", "model"}},
        {L"UpdateMatrixScript", {"model", "xml"}},  {L"DelMaxtrixScript", {"model"}},
        {L"UpdateCustomData", {"oid", "data"}},     {L"DelCustomData", {"oid"}},
    };
    for (size_t i = 0; i < 6; ++i) {
        auto rec = record(i);
        EXPECT_EQ(std::string(rec.attribute("version").value()), "1");
        EXPECT_EQ(cmd(rec), expect[i].command);
        EXPECT_EQ(children(rec), expect[i].children) << i;
    }
    // Parsed again because m_doc now holds the sixth record, the last one the loop read.
    auto first = record(0);
    // The type travels by name in an attribute, not as a number or as the element's text.
    EXPECT_EQ(std::string(first.child("type").attribute("type").value()), "RT_MATRIX");
    // The description comes back as the text of "xml", not as child elements, so its markup is
    // carried as character data.
    EXPECT_EQ(std::string(first.child_value("xml")), "<ui/>");

    // Closed gate: the write happens, nothing is sent.
    SentRecords::texts.clear();
    SentRecords::normal = false;
    DllUpdateCustomData(nullptr, L"k2", L"d", &r);
    EXPECT_EQ(r, MakeResult(kOk));
    EXPECT_TRUE(SentRecords::texts.empty());
}

TEST_F(SideStoreTest, FailedWritesSendNothingAndReportTheFailure)
{
    {
        Sql s(m_db);
        // Without its table, both the write and the read on this store must fail at their
        // statement.
        s.exec("DROP TABLE CUSTOM_DATA;");
    }
    TVKRESULT r = 0;
    DllUpdateCustomData(nullptr, L"k", L"d", &r);
    EXPECT_EQ(r, MakeResult(kFailed));
    TEXT_PAIR_LIST list{{L"k", L"unchanged"}};
    EXPECT_EQ(DllGetCustomData(nullptr, &list, true), MakeResult(kFailed));
    // A successful read rewrites the list, so a failed one must leave the caller's entry, text
    // included, as it was.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().second, L"unchanged");
    EXPECT_TRUE(SentRecords::texts.empty());
}

TEST_F(SideStoreTest, ResourceWritesSendTheirRecords)
{
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('s1', 'one', 'RT_SIGNAL.ROOT.ID'),"
               " ('s2', 'two', 'RT_SIGNAL.ROOT.ID');");
        s.exec("INSERT INTO RT_WALL (OID, NAME, UINTID) VALUES ('w1', 'wall', 65537);");
        s.exec("INSERT INTO CUSTOM_DATA (OID, DATA) VALUES ('w1', 'a'), ('w1.cells', 'b'), ('w10', 'c');");
    }
    TVKRESULT r = 0;
    // ModValue: no user child; type, oid, name, value.
    r = DllModifyValue(nullptr, RT_SIGNAL, L"s1", L"ONLINE", L"true");
    ASSERT_EQ(r, MakeResult(kOk));
    // MovRes: no user; group id and the record header.
    auto s1 = std::make_shared<TVK_RESOURCE>(L"s1", RT_SIGNAL, L"one", 0u);
    // The new group goes in through target; old is the output for the group left behind.
    std::wstring target = L"g2", old;
    DllMoveResource(nullptr, &target, &s1, &r, &old);
    ASSERT_EQ(r, MakeResult(kOk));
    // DelSignalOfGroup of the plain table is "not supported": no record.
    std::wstring user = L"RT_USER.admin", group;
    DllDelSignalOfGroup(nullptr, &user, &s1, &r, &group, nullptr);
    EXPECT_EQ(r, MakeResult(kNotOpen));
    // DelRes of a wall: its custom data goes first, with its own record.
    auto w1 = std::make_shared<TVK_RESOURCE>(L"w1", RT_WALL, L"wall", 0u);
    group.clear();
    DllDelResource(nullptr, &user, &w1, &r, &group, nullptr);
    ASSERT_EQ(r, MakeResult(kOk));

    // Four records from four calls: ModValue, MovRes, none for the refused DelSignalOfGroup, then
    // DelCustomData and DelRes both from the one wall delete.
    ASSERT_EQ(SentRecords::texts.size(), 4u);
    auto mod = record(0);
    EXPECT_EQ(cmd(mod), L"ModValue");
    EXPECT_EQ(children(mod), (std::vector<std::string>{"type", "oid", "name", "value"}));
    auto mov = record(1);
    EXPECT_EQ(cmd(mov), L"MovRes");
    EXPECT_EQ(children(mov), (std::vector<std::string>{"record"}));
    std::list<GROUP_OID_ITEM> moved;
    xml_read_group_oid_list(mov, "record", moved);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved.front().groupid, L"g2");
    ASSERT_EQ(moved.front().oids.size(), 1u);
    EXPECT_EQ(moved.front().oids.front()->oid, L"s1");

    auto delData = record(2);
    EXPECT_EQ(cmd(delData), L"DelCustomData");
    EXPECT_EQ(fromUtf8(delData.child_value("oid")), L"w1");
    auto del = record(3);
    EXPECT_EQ(cmd(del), L"DelRes");
    // The delete was given a user, so its record has a "user" child; the move was given nullptr
    // and has none.
    EXPECT_EQ(children(del), (std::vector<std::string>{"user", "record"}));
    std::list<RESOURCE_GROUP_ITEM> items;
    xml_read_group_resources_list(del, "record", items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().resources.front()->oid, L"w1");

    Sql s(m_db);
    // Prefix deletion of the wall's keys: "w10" is another wall's key... it
    // begins with "w1" too, and goes with it, as the prefix rule says.
    EXPECT_EQ(s.count("SELECT count(*) FROM CUSTOM_DATA"), 0);
}

// A batch's change records leave when the batch is kept, in the order it
// wrote them, and never when it is cancelled: the peer never applies a
// change that was undone.
TEST_F(SideStoreTest, ABatchSendsItsRecordsWhenKeptAndNoneWhenCancelled)
{
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('s1', 'one', 'RT_SIGNAL.ROOT.ID');");
    }
    // The cancelled pass runs first because it must leave the row as it was, so the kept pass
    // starts from the same state.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "cancelled");
        SentRecords::texts.clear();
        ResDBHandle h = nullptr;
        ASSERT_EQ(DllResBeginBatchEx(&h), MakeResult(kOk));
        // Passing h ties the write to the batch, and its record waits there; with nullptr, as at
        // the end of this test, it goes out immediately.
        ASSERT_EQ(DllModifyValue(h, RT_SIGNAL, L"s1", L"ONLINE", keep ? L"true" : L"false"), MakeResult(kOk));
        auto s1 = std::make_shared<TVK_RESOURCE>(L"s1", RT_SIGNAL, L"one", 0u);
        std::wstring target = L"g2", old;
        TVKRESULT r = 0;
        DllMoveResource(h, &target, &s1, &r, &old);
        ASSERT_EQ(r, MakeResult(kOk));
        EXPECT_TRUE(SentRecords::texts.empty()) << "held until the batch ends";
        EXPECT_EQ(keep ? DllResDBEndBatchEx(h) : DllResDBCancelBatchEx(h), MakeResult(kOk));
        // Two writes make two records or none at all; ASSERT keeps record(1) from being reached
        // with fewer.
        ASSERT_EQ(SentRecords::texts.size(), keep ? 2u : 0u);
        if (keep) {
            EXPECT_EQ(cmd(record(0)), L"ModValue");
            EXPECT_EQ(cmd(record(1)), L"MovRes");
        }
    }
    // Outside a batch a write's record leaves at once.
    SentRecords::texts.clear();
    ASSERT_EQ(DllModifyValue(nullptr, RT_SIGNAL, L"s1", L"ONLINE", L"false"), MakeResult(kOk));
    EXPECT_EQ(SentRecords::texts.size(), 1u);
}

TEST_F(SideStoreTest, TypedListRecordsCarryDetailFlagAndStoredPasswordHash)
{
    {
        Sql s(m_db);
        s.exec(
            "INSERT INTO RT_USER (OID, NAME, PASSWORD, UINTID) VALUES ('u1', 'bob', 'pbkdf2-sha256$1$00$00', 65538);");
    }
    auto user = std::make_shared<USER_RESOURCE>();
    user->oid = L"u1";
    user->type = RT_USER;
    user->name = L"bob";
    // This value differs from the stored one on purpose: the records must never contain it, while
    // the detailed one must carry the PASSWORD column of row u1 instead.
    user->password = L"sent-in-clear";
    TVK_RESOURCE_PTR res = user;
    Connection db;
    ASSERT_TRUE(db.OpenExisting(m_db));
    const std::wstring actor = L"RT_USER.admin";
    ReplicateTypedList(db, MakeResult(kOk), L"AddRes", &actor, res, L"RT_USER.ROOT.ID", true);
    ReplicateTypedList(db, MakeResult(kOk), L"CopyRes", &actor, res, L"RT_USER.ROOT.ID", false);
    // A result other than kOk sends nothing, so three calls leave two records: AddRes with the
    // detail flag at index 0 and CopyRes without it at index 1.
    ReplicateTypedList(db, MakeResult(kNotDone), L"AddRes", &actor, res, L"RT_USER.ROOT.ID", true);
    ASSERT_EQ(SentRecords::texts.size(), 2u);
    for (const auto &t : SentRecords::texts)
        EXPECT_EQ(t.find(L"sent-in-clear"), std::wstring::npos);
    // The password is swapped for sending only; the object shared with the caller must keep its
    // own value.
    EXPECT_EQ(user->password, L"sent-in-clear") << "the caller's record is not changed";

    for (size_t i = 0; i < 2; ++i) {
        auto rec = record(i);
        EXPECT_EQ(children(rec), (std::vector<std::string>{"user", "record"}));
        TYPED_LIST_WITH_GROUP_LIST lists;
        xml_read_tresource_group_list(rec, "record", lists);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists.front().detail, i == 0);
        EXPECT_EQ(lists.front().groupid, L"RT_USER.ROOT.ID");
        ASSERT_EQ(lists.front().entries.size(), 1u);
        if (i == 0) {
            // The cast succeeds only if the reader rebuilt the entry as a USER_RESOURCE; a plain
            // TVK_RESOURCE would give null and stop the test before the password is read.
            auto *back = dynamic_cast<USER_RESOURCE *>(lists.front().entries.front().get());
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->password, L"pbkdf2-sha256$1$00$00");
        }
    }
}

// A read whose statement fails answers the failure, not success with what it
// had read: each read with the table it needs gone, then with it back.
TEST_F(SideStoreTest, AReadCutShortAnswersItsFailure)
{
    // The table is the one whose absence must make read fail. Each read declares fresh outputs
    // inside its lambda, so nothing carries over between the three times it runs.
    struct Case {
        const char *what;
        const char *table;
        std::function<ResDBResult()> read;
    };
    const std::vector<Case> cases = {
        {"the detail list", "RT_PROCESSOR",
         [] {
             ResDBList out;
             return DllEnumDetailResource(nullptr, RT_PROCESSOR, 0, &out);
         }},
        {"the detail read by id", "RT_PROCESSOR",
         [] {
             ResDBList out;
             return DllEnumDetailResourceByOid(nullptr, RT_PROCESSOR, L"RT_PROCESSOR.x", 0, &out);
         }},
        {"the matrix models", "MATRIX_SCRIPT",
         [] {
             // RT_MATRIX brings in the script table; the next case asks for RT_SIGNAL, so that the
             // failure comes from XML_UI.
             const std::set<int> types{RT_MATRIX};
             std::map<int, std::list<std::wstring>> models;
             return DllEnumTVKModel(nullptr, &types, &models);
         }},
        {"the described models", "XML_UI",
         [] {
             const std::set<int> types{RT_SIGNAL};
             std::map<int, std::list<std::wstring>> models;
             return DllEnumTVKModel(nullptr, &types, &models);
         }},
        {"the descriptions", "XML_UI",
         [] {
             const std::list<std::pair<int, std::wstring>> keys{{RT_SIGNAL, L"m"}};
             std::map<int, TEXT_PAIR_LIST> out;
             return DllGetXmlUI(nullptr, &keys, &out);
         }},
        {"the parameter files", "PARAM_TABLE",
         [] {
             std::list<std::wstring> files;
             return DllEnumParamFile(nullptr, &files);
         }},
        {"a signal's parameter file", "SIGNAL_PARAM_FILE",
         [] {
             DEVICE_CHANNEL_KEY key;
             std::wstring file;
             PARAM_CONTENT_LIST params;
             return DllLoadSignalParam(nullptr, L"RT_SIGNAL.s1", &key, &file, &params);
         }},
        {"the default parameters", "PARAM_TABLE",
         [] {
             DEVICE_CHANNEL_KEY key;
             // With no signal named, this flag asks for the default parameters, which come from
             // PARAM_TABLE rather than SIGNAL_PARAM_FILE.
             key.fallback = true;
             std::wstring file;
             PARAM_CONTENT_LIST params;
             return DllLoadSignalParam(nullptr, L"", &key, &file, &params);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Success before and after the rename shows that the missing table alone causes the
        // failure between them. Renaming rather than dropping keeps the table's definition, so the
        // last read can work again and later cases find the schema whole.
        EXPECT_EQ(c.read(), MakeResult(kOk));
        Sql(m_db).exec(std::string("ALTER TABLE ") + c.table + " RENAME TO GONE;");
        EXPECT_NE(c.read(), MakeResult(kOk));
        Sql(m_db).exec(std::string("ALTER TABLE GONE RENAME TO ") + c.table + ";");
        EXPECT_EQ(c.read(), MakeResult(kOk));
    }
}

// The signals' detail list with the models to initialise (flag 0x08) asks
// the host for them: a host that fails there fails the list.
TEST_F(SideStoreTest, ADetailListWhoseModelQueryFailsAnswersTheFailure)
{
    // The hook sits in a singleton that outlives the test, so the destructor clears it on every
    // way out. The function throws instead of returning a code, so the list call must turn an
    // exception into a failing answer.
    struct HostFails {
        static TVKRESULT models(std::list<std::wstring> *) { throw std::runtime_error("host query failed"); }
        ~HostFails() { CTVKDB::GetInstance().enumNeedInitModel = nullptr; }
    } host;
    ResDBList out;
    // The same call with the same flag succeeds before the hook is set, so the failure after it
    // can only come from the host's query.
    EXPECT_EQ(DllEnumDetailResource(nullptr, RT_SIGNAL, 0x08, &out), MakeResult(kOk));
    CTVKDB::GetInstance().enumNeedInitModel = &HostFails::models;
    EXPECT_NE(DllEnumDetailResource(nullptr, RT_SIGNAL, 0x08, &out), MakeResult(kOk));
}

// A row counts what it holds, its key with its value; a read is refused from
// the stored sizes when its rows hold more than one answer may, and a read
// within the bound answers; an owner's delete takes its rows alone.
TEST_F(SideStoreTest, CustomDataCountsKeysAndBoundsAReadByItsStoredSizes)
{
    TVKRESULT r = 0;
    // 1000 one-byte characters of key and 10 of value make 1010 bytes; counting the value alone
    // would give 10.
    const std::wstring key(1000, L'k');
    UpdateCustomData(nullptr, key, L"0123456789", r, L"RT_USER.a");
    ASSERT_EQ(r, MakeResult(kOk));
    std::uint64_t keys = 0, bytes = 0, held = 0, freeBytes = 0;
    std::wstring owner;
    bool stored = false;
    ASSERT_EQ(CustomDataUsage(nullptr, L"RT_USER.a", key, keys, bytes, held, freeBytes, owner, stored),
              MakeResult(kOk));
    EXPECT_EQ(keys, 1u);
    EXPECT_EQ(bytes, 1010u) << "the key's bytes count";
    EXPECT_EQ(held, 1010u);
    EXPECT_TRUE(stored);
    EXPECT_EQ(owner, L"RT_USER.a");
    // Asked by another owner: stored, not held by it, and whose it is.
    ASSERT_EQ(CustomDataUsage(nullptr, L"RT_USER.b", key, keys, bytes, held, freeBytes, owner, stored),
              MakeResult(kOk));
    // All bits set marks a key the asker does not hold, which a plain 0 could not tell apart from
    // a row of no size.
    EXPECT_EQ(held, ~std::uint64_t{0});
    EXPECT_TRUE(stored);
    EXPECT_EQ(owner, L"RT_USER.a");

    // Two values of 3 MiB: each read alone, both at once refused unread.
    const std::wstring big(3u << 20, L'v');
    UpdateCustomData(nullptr, L"big1", big, r, L"RT_USER.b");
    UpdateCustomData(nullptr, L"big2", big, r, L"RT_USER.b");
    TEXT_PAIR_LIST one{{L"big1", L""}};
    EXPECT_EQ(DllGetCustomData(nullptr, &one, true), MakeResult(kOk));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.front().second.size(), big.size());
    // Matched as a part of the key, "big" finds both rows, so one short question can exceed the
    // bound.
    TEXT_PAIR_LIST both{{L"big", L"asked"}};
    EXPECT_EQ(DllGetCustomData(nullptr, &both, false), MakeResult(kAnswerTooLarge));
    ASSERT_EQ(both.size(), 1u) << "a refused read leaves the list as it was";
    EXPECT_EQ(both.front().second, L"asked");
    // The bound covers the whole answer, not each key: two exact keys that each pass alone are
    // refused together.
    TEXT_PAIR_LIST exact{{L"big1", L""}, {L"big2", L""}};
    EXPECT_EQ(DllGetCustomData(nullptr, &exact, true), MakeResult(kAnswerTooLarge));

    Sql s(m_db);
    DeleteCustomDataOf(*CallConnection(nullptr).get(), L"RT_USER.b");
    // A single owner name also proves a single row: big1 and big2 went with RT_USER.b, and the
    // long key of RT_USER.a stayed.
    EXPECT_EQ(s.text("SELECT group_concat(OWNER, ',') FROM CUSTOM_DATA"), "RT_USER.a");
}
