// Port tables, the column envelope, signal parameter files, scene membership,
// output links, KVM codes and parent groups, against a real database file.
#include "Support.h"
#include "ColumnXml_p.h"
#include "Ports_p.h"
#include "SideStores_p.h"

#include <QSV_ResourceRecords/ResourceXml.h>

#include <sstream>

namespace {

// Fixture for the store tests. Tests call the Save and Query helpers on m_conn, look at raw tables
// through a Sql of their own, and call the Dll functions, which take no connection from here.
class StoresTest : public ResDbTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then start(), then the connection: OpenExisting is asked
        // for m_db only once the start has answered kOk. A fatal assertion here makes gtest skip
        // the test body, so no test runs on a half-made fixture.
        ResDbTest::SetUp();
        ASSERT_EQ(start(), MakeResult(kOk));
        ASSERT_TRUE(m_conn.OpenExisting(m_db));
    }
    // Stays open for the whole test unless the test closes it. Tests that move the database file
    // away must close it before the rename.
    Connection m_conn;
};

// Fills just the fields that most cases need; desc and code are left for the caller to set.
// Support holds signal codes such as 5 for VGA and 7 for HDMI, and without the last argument the
// port has no headwater.
SPATH_INPUT_DYNAMIC inport(uint32_t channel, std::set<int32_t> support, std::list<SPATH_HEADWATER> hw = {})
{
    SPATH_INPUT_DYNAMIC p;
    p.logicno = channel;
    p.support = std::move(support);
    p.headwater = std::move(hw);
    return p;
}

} // namespace

TEST_F(StoresTest, PortSetTextForms)
{
    // The set iterates in ascending order, so 5 (VGA) is written before 7 (HDMI) whatever the
    // order given. Each name is followed by a slash, the last one included.
    EXPECT_EQ(SignalOutputSet2Str({7, 5}), L"VGA/HDMI/");
    EXPECT_EQ(SignalOutputSet2Str({}), L"");
    // Names match without regard to case: "hdmi" gives 7 and "VGA" gives 5. Text that names no
    // port is not dropped but leaves a 0 in the set, so a reader of the set must expect 0 as a
    // member.
    EXPECT_EQ(Str2SignalOutputSet(L"/hdmi//VGA/nonsense/"), (std::set<int32_t>{0, 5, 7}));
    // Numeric order, not text order, which would put 10 before 2.
    EXPECT_EQ(IntSet2Str({10, 1, 2}), L"1/2/10/");
    // Only leading digits count: "2abc" gives 2 and "x" gives 0. The blank in " 3" is not skipped,
    // so no 3 appears in the result.
    EXPECT_EQ(Str2IntSet(L"1/x/ 3/2abc/"), (std::set<uint32_t>{0, 1, 2}));
}

TEST_F(StoresTest, InportsRoundTripAndSummaries)
{
    const std::wstring dev = L"matrix-1";
    // The three cases of an input port: channel 3 with two headwaters, channel 4 with none, and
    // channel 5 without even a support code.
    std::vector<SPATH_INPUT_DYNAMIC> in{
        inport(3, {7}, {{L"m2", RT_MATRIX, 2}, {L"d5", RT_DISTRIBUTOR, 5}}),
        inport(4, {5}),
        inport(5, {}),
    };
    in[0].desc = L"three";
    in[0].code = L"C3";
    SaveInports(m_conn, dev, in);
    std::vector<SPATH_OUTPUT_STATIC> out(2);
    out[0].logicno = 1;
    out[0].support = {16};
    out[0].availableinput = {3, 4};
    out[1].logicno = 2;
    SaveOutports(m_conn, dev, out, L"NORMAL");
    std::vector<SPATH_OUTPUT_STATIC> sig(1);
    sig[0].logicno = 9;
    // Saved under another kind for the same device. It must not replace the two NORMAL ports: they
    // are read back as two below, while the device summary counts all three.
    SaveOutports(m_conn, dev, sig, L"Signal");

    std::vector<SPATH_INPUT_DYNAMIC> back;
    int32_t output = 0;
    QueryInports(m_conn, dev, back, output);
    // Channel 3 comes back as one port holding both its headwaters, not as one port per headwater,
    // so the count is 3 and not 4.
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].logicno, 3u);
    ASSERT_EQ(back[0].headwater.size(), 2u);
    EXPECT_EQ(back[0].support, (std::set<int32_t>{7}));
    EXPECT_EQ(back[0].desc, L"three");
    EXPECT_EQ(back[0].code, L"C3");
    EXPECT_TRUE(back[2].support.empty()) << "an empty set is stored as empty text";
    EXPECT_EQ(output, 255) << "HDMI and VGA ports make the device MIX";

    std::vector<SPATH_OUTPUT_STATIC> outBack;
    // Starts at a nonzero code on purpose, unlike the 0 handed to QueryInports: the first output
    // supports 16, yet the 7 must survive the call.
    int32_t outCode = 7;
    QueryOutports(m_conn, dev, outBack, L"NORMAL", &outCode);
    ASSERT_EQ(outBack.size(), 2u);
    EXPECT_EQ(outBack[0].availableinput, (std::set<uint32_t>{3, 4}));
    EXPECT_EQ(outCode, 7) << "a code already set stays";

    // The list-level summary counts input ports, not headwater rows.
    auto q = m_conn.prepare("SELECT 'matrix-1', 'M', 'model', '', '';");
    ASSERT_TRUE(q.step());
    TVK_DEVICE_RESOURCE summary;
    ReadDevicePortSummary(m_conn, q, summary);
    EXPECT_EQ(summary.inportcount, 3u);
    // Two NORMAL outputs plus the one stored as "Signal".
    EXPECT_EQ(summary.outportcount, 3u);
    EXPECT_EQ(summary.output, 255);
    // The statement is rewound so that the second reader gets the same row again, as the first one
    // has already used it.
    q.reset();
    ASSERT_TRUE(q.step());
    MATRIX_RESOURCE detail;
    ReadDeviceWithInports(m_conn, q, detail);
    EXPECT_EQ(detail.inportcount, 3u);

    // Only SDI on NORMAL outputs and nothing named on the inputs: 16.
    SaveInports(m_conn, L"dev2", {inport(1, {})});
    std::vector<SPATH_OUTPUT_STATIC> sdi(1);
    sdi[0].logicno = 1;
    sdi[0].support = {16};
    SaveOutports(m_conn, L"dev2", sdi, L"NORMAL");
    auto q2 = m_conn.prepare("SELECT 'dev2', 'D', '', '', '';");
    ASSERT_TRUE(q2.step());
    TVK_DEVICE_RESOURCE d2;
    ReadDevicePortSummary(m_conn, q2, d2);
    EXPECT_EQ(d2.output, 16);
}

TEST_F(StoresTest, OutputLinksFollowHeadwaterRows)
{
    // The support set has two codes so that the choice between them shows below: 5 is taken, not
    // 7.
    SaveInports(m_conn, L"D", {inport(5, {7, 5}, {{L"src", RT_MATRIX, 2}})});
    Sql s(m_db);
    // A second device fed by the same source, but with headwater channel -1. It must yield no
    // link, which is why a single entry is expected.
    s.exec("INSERT INTO INPORT (OID, CHANNEL, HEADWATER_OID, HEADWATER_TYPE, HEADWATER_CHANNEL, OUTPUT)"
           " VALUES ('E', 1, 'src', 'RT_MATRIX', -1, 'SDI/');");
    OUTPUT_LINK_MAP links;
    std::wstring src = L"src";
    EXPECT_EQ(DllEnumOutputLinkInfo(&src, &links), MakeResult(kOk));
    ASSERT_EQ(links.size(), 1u);
    // The map is keyed by the source's channel, the headwater channel 2, while the entry names the
    // device fed and its input channel 5.
    EXPECT_EQ(links[2].oid, L"D");
    EXPECT_EQ(links[2].channel, 5);
    EXPECT_EQ(links[2].output, 5) << "the lowest code: VGA";
}

TEST_F(StoresTest, ColumnEnvelopeRoundTripAndBrokenText)
{
    // Markup characters in a key and quotes in a value show that both are escaped on writing and
    // restored on reading.
    StringMap m{{L"a", L"1"}, {L"b<&>", L"\"x\""}};
    const std::wstring text = Value2VResourceXml(m);
    // rfind with position 0 tests for a prefix: it can match at the start only.
    EXPECT_EQ(text.rfind(L"<VResource version=\"1\"><VData>", 0), 0u) << toUtf8(text);
    StringMap back;
    VResourceXml2Value(text, back);
    EXPECT_EQ(back, m);
    // An empty map leaves VData empty (printed by the shared codec).
    const std::wstring empty = Value2VResourceXml(StringMap{});
    // Both spellings of an empty element are accepted, as they differ only in the blank before the
    // slash.
    EXPECT_TRUE(empty == L"<VResource version=\"1\"><VData /></VResource>" ||
                empty == L"<VResource version=\"1\"><VData/></VResource>")
        << toUtf8(empty);

    // Four ways to fail: no text, XML cut off in the middle of an item, no XML at all, and
    // well-formed XML with the wrong root element. The cut-off text already holds a readable
    // <first>, which must not reach the map.
    const std::wstring broken[] = {L"", L"<VResource version=\"1\"><VData><item><first>a</first>", L"not xml at all",
                                   L"<Other/>"};
    for (const auto &b : broken) {
        // The map is filled beforehand, so a reader that cleared its target before it had parsed
        // the text would be caught.
        StringMap kept{{L"default", L"yes"}};
        VResourceXml2Value(b, kept);
        EXPECT_EQ(kept, (StringMap{{L"default", L"yes"}})) << toUtf8(b);
    }

    PARAM_CONTENT_LIST params(2);
    // The two ids differ only in the case of the first letter. "Brightnesspct" keeps its colour
    // but loses portlink, while "brightnesspct" keeps portlink, so this match is case-sensitive.
    params.front().oid = L"Brightnesspct";
    params.front().color_r = L"10";
    params.front().portlink = L"dropped";
    params.back().oid = L"brightnesspct";
    params.back().portlink = L"p";
    PARAM_CONTENT_LIST pBack;
    VResourceXml2Value(Value2VResourceXml(params), pBack);
    ASSERT_EQ(pBack.size(), 2u);
    EXPECT_EQ(pBack.front().color_r, L"10");
    EXPECT_EQ(pBack.front().portlink, L"");
    EXPECT_EQ(pBack.back().portlink, L"p");
}

TEST_F(StoresTest, SignalParameterFiles)
{
    DEVICE_CHANNEL_KEY a;
    a.deviceid = L"p1";
    a.type = RT_PROCESSOR;
    a.channel = 3;
    a.output = 7;
    a.model = L"A";
    // The same parameter id with different values, 1 and 2, so a read shows which of the two lists
    // was stored.
    PARAM_CONTENT_LIST pa(1), pb(1);
    pa.front().oid = L"contrast";
    pa.front().value = L"1";
    pb.front().oid = L"contrast";
    pb.front().value = L"2";
    TVKRESULT r = 0;

    // An empty file name is refused. The outcome is checked through the last argument, r.
    DllUpdateSignalParam(nullptr, L"", L"s1", &a, &pa, &r);
    EXPECT_EQ(r, MakeResult(kNotDone));

    // The default file replaces only the row of the same type, output and model.
    DEVICE_CHANNEL_KEY b = a;
    // Differs from a in device and model but shares type and output. The model alone is enough for
    // it to get a row of its own beside a's.
    b.deviceid = L"p2";
    b.model = L"B";
    DllUpdateSignalParam(nullptr, L"__default__", L"s1", &a, &pa, &r);
    DllUpdateSignalParam(nullptr, L"__default__", L"s1", &b, &pb, &r);
    DEVICE_CHANNEL_KEY a2 = a;
    // Only the device differs from a, and the device is not part of what identifies a default row,
    // so this one takes the place of a's. The upper-case file name in the call must reach the same
    // default file.
    a2.deviceid = L"p3";
    DllUpdateSignalParam(nullptr, L"__DEFAULT__", L"s1", &a2, &pb, &r);
    ASSERT_EQ(r, MakeResult(kOk));
    {
        Sql s(m_db);
        // The inner query sorts by model so that the joined text has a fixed order. p1 is gone,
        // replaced by p3, and p2 still stands.
        EXPECT_EQ(s.text("SELECT group_concat(RESOURCE_ID || ':' || MODEL, ',') FROM (SELECT * FROM PARAM_TABLE "
                         "ORDER BY MODEL)"),
                  "p3:A,p2:B");
    }

    // A named file: loading with an empty name finds the signal's file.
    DllUpdateSignalParam(nullptr, L"F", L"sig", &a, &pa, &r);
    std::wstring file;
    PARAM_CONTENT_LIST got;
    // file is empty on entry, so the name is looked up by the signal "sig" and handed back
    // together with the parameters.
    EXPECT_EQ(DllLoadSignalParam(nullptr, L"sig", &a, &file, &got), MakeResult(kOk));
    EXPECT_EQ(file, L"F");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.front().value, L"1");

    // Another channel of the same device with handle 2 finds channel 3's row.
    DEVICE_CHANNEL_KEY other = a;
    // No row was stored for channel 9. The file name is given this time and the signal is left
    // empty, so only the key decides what is found.
    other.channel = 9;
    other.handle = 2;
    file = L"F";
    DllLoadSignalParam(nullptr, L"", &other, &file, &got);
    EXPECT_EQ(got.size(), 1u);
    other.handle = 0;
    // The default file does hold a row of this type, output and model, stored for p3, so a
    // fallback would have had something to find. got still has one entry from the call before, so
    // the empty result also shows that the list is cleared.
    other.fallback = true;
    DllLoadSignalParam(nullptr, L"", &other, &file, &got);
    EXPECT_TRUE(got.empty()) << "a known file name never falls back to the default file";

    std::list<std::wstring> files;
    DllEnumParamFile(nullptr, &files);
    // The default file has rows too, but it is not listed among the files.
    EXPECT_EQ(files, (std::list<std::wstring>{L"F"}));

    {
        Sql s(m_db);
        // A window that refers to the file, to show that deleting the file also clears its name
        // there.
        s.exec("INSERT INTO MODE_WINDOW (OID, PARAM_FILE, WINDOW_TYPE) VALUES ('m', 'F', 'WT_DSP');");
    }
    DllDeleteParamFile(nullptr, L"F", 7, &r);
    EXPECT_EQ(r, MakeResult(kOk));
    Sql s(m_db);
    EXPECT_EQ(s.count("SELECT count(*) FROM PARAM_TABLE WHERE PARAM_FILE = 'F'"), 0);
    EXPECT_EQ(s.count("SELECT count(*) FROM SIGNAL_PARAM_FILE WHERE PARAM_FILE = 'F'"), 0);
    EXPECT_EQ(s.text("SELECT PARAM_FILE FROM MODE_WINDOW"), "");
}

// A KVM function code answers whether it was stored: 0 when it was, the
// write's failure when the database refused the row, "not open" when no
// connection could be had. A failed store leaves the old code.
TEST_F(StoresTest, StoringAKvmCodeAnswersWhatTheWriteDid)
{
    KVM_KEY_MAP set{{L"FuncID", L"4"},
                    {L"ExternalDeviceType", L"3"},
                    {L"ExternalDeviceManufacture", L"acme"},
                    {L"ExternalDeviceSerial", L"S"},
                    {L"FuncCode", L"kept"}};
    EXPECT_EQ(DllSetKVMCodeToDB(&set), 0u);
    {
        Sql s(m_db);
        // The trigger makes just this insert fail, while the connection and the table stay usable.
        // That separates kNotDone from the kNotOpen tested further down.
        s.exec("CREATE TRIGGER refuse_codes BEFORE INSERT ON KVM_FUNCCODEINFO BEGIN SELECT RAISE(ABORT, 'no'); END;");
    }
    set[L"FuncCode"] = L"lost";
    EXPECT_EQ(DllSetKVMCodeToDB(&set), MakeResult(kNotDone));
    {
        Sql s(m_db);
        EXPECT_EQ(s.text("SELECT CODE FROM KVM_FUNCCODEINFO"), "kept");
        s.exec("DROP TRIGGER refuse_codes;");
    }

    // No connection: the file is gone while no idle connection is left.
    m_conn.close();
    // A connection left open could go on using the file after its rename, and the call would then
    // succeed instead of having to open the missing file.
    CTVKDB::GetInstance().CloseIdleConnections();
    const fs::path away = m_db.string() + ".away";
    fs::rename(m_db, away);
    EXPECT_EQ(DllSetKVMCodeToDB(&set), MakeResult(kNotOpen));
    // The file has to be back before the next call, which must open a new connection by itself.
    fs::rename(away, m_db);
    EXPECT_EQ(DllSetKVMCodeToDB(&set), 0u) << "the file back, the code is stored again";
    EXPECT_EQ(DllSetKVMCodeToDB(nullptr), MakeResult(kNotDone));
}

TEST_F(StoresTest, SceneMembershipKvmCodesAndParentGroups)
{
    {
        Sql s(m_db);
        // Two chains: G1 lies in G2, which lies in the root, while C1 and C2 name each other as
        // parent and so form a cycle.
        s.exec("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('G1', 'g1', 'RT_SIGNAL', 'G2'),"
               " ('G2', 'g2', 'RT_SIGNAL', 'RT_SIGNAL.ROOT.ID'), ('C1', 'c1', 'RT_SIGNAL', 'C2'),"
               " ('C2', 'c2', 'RT_SIGNAL', 'C1');");
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('s1', 'one', 'G1'), ('s2', 'two', 'C1');");
        s.exec("INSERT INTO RT_SCENE (OID, NAME, KING) VALUES ('scene-1', 'scene 1', 'false');");
    }
    // The group stands between the two signals, so the grouping by type in the results cannot come
    // from the order given.
    ResDBList members{std::make_shared<TVK_RESOURCE>(L"s1", RT_SIGNAL, L"", 0u),
                      std::make_shared<TVK_RESOURCE>(L"G1", RT_GROUP, L"", 0u),
                      std::make_shared<TVK_RESOURCE>(L"s2", RT_SIGNAL, L"", 0u)};
    std::wstring scene = L"scene-1";
    std::list<TYPED_RESOURCE_LIST> results;
    EXPECT_EQ(DllAddRes2Scene(nullptr, nullptr, &scene, &members, &results), MakeResult(kOk));
    // Adding the same members again succeeds and is reported again, but stores no second rows.
    // Results are appended: two typed lists per call make 4, while the table holds 3 rows and not
    // 6.
    EXPECT_EQ(DllAddRes2Scene(nullptr, nullptr, &scene, &members, &results), MakeResult(kOk));
    ASSERT_EQ(results.size(), 4u);
    // Groups come first although a signal was given first; the second list then holds both
    // signals.
    EXPECT_EQ(results.front().type, RT_GROUP);
    EXPECT_EQ(std::next(results.begin())->entries.size(), 2u);
    {
        Sql s(m_db);
        EXPECT_EQ(s.count("SELECT count(*) FROM RT_SCENE_WITH_RESOURCE"), 3);
    }
    results.clear();
    // A resource that was never in the scene: its removal is still reported, as one typed list.
    ResDBList ghost{std::make_shared<TVK_RESOURCE>(L"nope", RT_SIGNAL, L"", 0u)};
    DllRemoveResFromScene(nullptr, nullptr, &scene, &ghost, &results);
    EXPECT_EQ(results.size(), 1u);

    // Stored under " 12x" and asked for as "12" below: here the leading blank is skipped and
    // reading stops at the first character that is no digit.
    KVM_KEY_MAP set{{L"FuncID", L" 12x"},
                    {L"ExternalDeviceType", L"3"},
                    {L"ExternalDeviceManufacture", L"acme"},
                    {L"ExternalDeviceSerial", L"S"},
                    {L"FuncCode", L"old"}};
    DllSetKVMCodeToDB(&set);
    set[L"FuncCode"] = L"new";
    // The second store with the same key must replace the first, so the answer below is "new".
    DllSetKVMCodeToDB(&set);
    KVM_KEY_MAP ask{{L"SetKvmOptionOid", L"12"},
                    {L"ExternalDeviceType", L"3"},
                    {L"ExternalDeviceManufacture", L"acme"},
                    {L"ExternalDeviceSerial", L"S"}};
    KVM_KEY_MAP answer;
    EXPECT_EQ(DllGetKVMCodeFromDB(&ask, &answer), 0u);
    EXPECT_EQ(answer, (KVM_KEY_MAP{{L"FuncCode", L"new"}}));
    // Without the function id nothing can match, and the answer's old content must be cleared
    // rather than left to look like a result.
    ask.erase(L"SetKvmOptionOid");
    answer = {{L"x", L"y"}};
    DllGetKVMCodeFromDB(&ask, &answer);
    EXPECT_TRUE(answer.empty());

    // Parent groups: nearest first, without the root; a stored cycle ends.
    ResDBList list{std::make_shared<TVK_RESOURCE>(L"s1", RT_SIGNAL, L"", 0u),
                   std::make_shared<TVK_RESOURCE>(L"s2", RT_SIGNAL, L"", 0u),
                   std::make_shared<TVK_RESOURCE>(L"missing", RT_SIGNAL, L"", 0u),
                   std::make_shared<TVK_RESOURCE>(L"G1", RT_GROUP, L"", 0u)};
    std::list<PARENT_GROUP_ENTRY> entries;
    EXPECT_EQ(DllQueryResourceParentGroup(nullptr, &list, &entries), MakeResult(kOk));
    // The list is input and output at once: resources whose groups were found are taken out, and
    // those not found stay behind for the caller.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->oid, L"missing");
    ASSERT_EQ(entries.size(), 3u);
    auto ids = [](const PARENT_GROUP_ENTRY &e) {
        std::vector<std::wstring> v;
        for (auto &g : e.groups)
            v.push_back(g->oid);
        return v;
    };
    // The entries do not follow the input order: the group comes first although it was given last.
    // Its chain begins with the group itself.
    auto it = entries.begin();
    EXPECT_FALSE(it->resource) << "a group's entry holds no record";
    EXPECT_EQ(ids(*it++), (std::vector<std::wstring>{L"G1", L"G2"}));
    EXPECT_EQ(it->resource->oid, L"s1");
    EXPECT_EQ(ids(*it++), (std::vector<std::wstring>{L"G1", L"G2"}));
    EXPECT_EQ(it->resource->oid, L"s2");
    // C2 leads back to C1, and the walk stops there, so each group of the cycle is listed once.
    EXPECT_EQ(ids(*it), (std::vector<std::wstring>{L"C1", L"C2"}));
}

namespace {

// The children of an element printed raw, to compare two forms of one list.
std::string InnerXml(pugi::xml_node e)
{
    std::ostringstream out;
    // The raw format adds no indentation or line breaks, so two lists at different depths give the
    // same text if their nodes and attributes agree. The order of attributes still counts.
    for (auto c : e.children())
        c.print(out, "", pugi::format_raw);
    return out.str();
}

} // namespace

// A scene change the file refuses, and the look-ups without a connection or
// with a missing table, answer the failure: never "done" with nothing done.
TEST_F(StoresTest, SceneChangesAndLookupsAnswerWhatFailed)
{
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('s1', 'one', 'RT_SIGNAL.ROOT.ID');");
        s.exec("INSERT INTO RT_SCENE (OID, NAME, KING) VALUES ('scene-1', 'scene 1', 'false');");
        s.exec("CREATE TRIGGER refuse_scene BEFORE INSERT ON RT_SCENE_WITH_RESOURCE BEGIN SELECT RAISE(ABORT, 'no');"
               " END;");
    }
    ResDBList members{std::make_shared<TVK_RESOURCE>(L"s1", RT_SIGNAL, L"", 0u)};
    std::wstring scene = L"scene-1";
    std::list<TYPED_RESOURCE_LIST> results;
    // Members of a scene the table does not hold are refused as its "not
    // found", before the file is asked to store a row.
    std::wstring unknown = L"scene-gone";
    EXPECT_EQ(DllAddRes2Scene(nullptr, nullptr, &unknown, &members, &results), MakeResult(kNotFound));
    EXPECT_EQ(DllRemoveResFromScene(nullptr, nullptr, &unknown, &members, &results), MakeResult(kNotFound));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(DllAddRes2Scene(nullptr, nullptr, &scene, &members, &results), MakeResult(kNotDone));
    EXPECT_TRUE(results.empty()) << "no member is answered as added";
    {
        Sql s(m_db);
        EXPECT_EQ(s.count("SELECT count(*) FROM RT_SCENE_WITH_RESOURCE"), 0);
        s.exec("DROP TRIGGER refuse_scene;");
    }
    // A row must exist before the next step, because a delete trigger fires per row: with nothing
    // to delete, the removal would not be refused.
    EXPECT_EQ(DllAddRes2Scene(nullptr, nullptr, &scene, &members, &results), MakeResult(kOk));
    EXPECT_EQ(results.size(), 1u);
    {
        Sql s(m_db);
        s.exec("CREATE TRIGGER keep_scene BEFORE DELETE ON RT_SCENE_WITH_RESOURCE BEGIN SELECT RAISE(ABORT, 'no');"
               " END;");
    }
    // Cleared because calls append to it; the entry of the successful add would otherwise hide
    // whether the failed removal reported anything.
    results.clear();
    EXPECT_EQ(DllRemoveResFromScene(nullptr, nullptr, &scene, &members, &results), MakeResult(kNotDone));
    EXPECT_TRUE(results.empty());
    {
        Sql s(m_db);
        EXPECT_EQ(s.count("SELECT count(*) FROM RT_SCENE_WITH_RESOURCE"), 1);
        s.exec("DROP TRIGGER keep_scene;");
        s.exec("DROP TABLE KVM_FUNCCODEINFO;");
    }

    const KVM_KEY_MAP ask{{L"SetKvmOptionOid", L"12"}, {L"ExternalDeviceType", L"3"}};
    KVM_KEY_MAP answer{{L"x", L"y"}};
    EXPECT_EQ(DllGetKVMCodeFromDB(&ask, &answer), MakeResult(kNotDone)) << "the table is gone";
    EXPECT_TRUE(answer.empty());
    // Each null argument is tried while the database can be opened, so kNotDone here comes from
    // the argument and not from a lost connection.
    EXPECT_EQ(DllGetKVMCodeFromDB(nullptr, &answer), MakeResult(kNotDone));
    EXPECT_EQ(DllGetKVMCodeFromDB(&ask, nullptr), MakeResult(kNotDone));
    std::list<PARENT_GROUP_ENTRY> entries;
    EXPECT_EQ(DllQueryResourceParentGroup(nullptr, nullptr, &entries), MakeResult(kNotDone));
    EXPECT_EQ(DllQueryResourceParentGroup(nullptr, &members, nullptr), MakeResult(kNotDone));
    OUTPUT_LINK_MAP links;
    EXPECT_EQ(DllEnumOutputLinkInfo(nullptr, &links), MakeResult(kNotDone));
    EXPECT_EQ(DllAddRes2Scene(nullptr, nullptr, nullptr, &members, &results), MakeResult(kNotDone));
    EXPECT_EQ(DllRemoveResFromScene(nullptr, nullptr, &scene, nullptr, &results), MakeResult(kNotDone));

    // No connection: the file is gone while no idle connection is left.
    m_conn.close();
    CTVKDB::GetInstance().CloseIdleConnections();
    const fs::path away = m_db.string() + ".away";
    fs::rename(m_db, away);
    // The table is still missing, yet the answer is now kNotOpen and no longer kNotDone: the
    // failure to connect is what gets reported.
    EXPECT_EQ(DllGetKVMCodeFromDB(&ask, &answer), MakeResult(kNotOpen));
    EXPECT_EQ(DllQueryResourceParentGroup(nullptr, &members, &entries), MakeResult(kNotOpen));
    EXPECT_TRUE(entries.empty());
    const std::wstring device = L"src";
    EXPECT_EQ(DllEnumOutputLinkInfo(&device, &links), MakeResult(kNotOpen));
    results.clear();
    EXPECT_EQ(DllAddRes2Scene(nullptr, nullptr, &scene, &members, &results), MakeResult(kNotOpen));
    EXPECT_EQ(DllRemoveResFromScene(nullptr, nullptr, &scene, &members, &results), MakeResult(kNotOpen));
    EXPECT_TRUE(results.empty());
    fs::rename(away, m_db);
    EXPECT_EQ(DllQueryResourceParentGroup(nullptr, &members, &entries), MakeResult(kOk)) << "the file back";
    EXPECT_EQ(DllEnumOutputLinkInfo(&device, &links), MakeResult(kOk));
}

// The column forms of the table classes are the resource XML's own: the
// device parameters of a mode stored in DEV_PARAM are the items the master
// writes under "DevParam", attribute for attribute.
TEST_F(StoresTest, TableColumnFormsAreTheResourceXmlForms)
{
    MODE_RESOURCE m;
    NERK_DEVICE_CHANNEL_PARAM dev;
    // A letter outside ASCII, so that the comparison and the read back also cover the text
    // encoding.
    dev.deviceid = L"dev-ä";
    dev.type = RT_MATRIX;
    NERK_CHANNEL_PARAM ch;
    ch.channelDevID = L"c1";
    ch.channel = L"3";
    ch.channelType = L"in";
    ch.isInput = true;
    ch.value.resize(2);
    ch.value.front().oid = L"Brightnesspct";
    ch.value.front().color_g = L"5";
    ch.value.back().oid = L"Gain";
    ch.value.back().portlink = L"p<&>";
    dev.params = {ch};
    // The second entry is left at its defaults: an empty item must be written and read back as an
    // item, which gives the 2 expected below.
    m.DevParam = {dev, NERK_DEVICE_CHANNEL_PARAM{}};

    pugi::xml_document master;
    xml_write_resource_record(master.append_child("item"), true, RT_MODE, m);
    pugi::xml_document column;
    ASSERT_TRUE(ParseResourceDocument(column, WriteVDataDevParam(m.DevParam)));
    // The wrapping elements have different names, so only their children are compared. Two empty
    // strings would match as well; the read back that follows shows that items were really
    // written.
    EXPECT_EQ(InnerXml(column.document_element().child("VData")), InnerXml(master.first_child().child("DevParam")));

    std::list<NERK_DEVICE_CHANNEL_PARAM> back;
    ReadVDataDevParam(WriteVDataDevParam(m.DevParam), back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.front().type, RT_MATRIX);
    ASSERT_EQ(back.front().params.size(), 1u);
    EXPECT_TRUE(back.front().params.front().isInput);
    EXPECT_EQ(back.front().params.front().value.back().portlink, L"p<&>");

    // isInput counts only as "true"; functions keep their type as an attribute.
    std::list<NERK_DEVICE_CHANNEL_PARAM> one;
    // Written by hand, since the writer's own output would not carry "1" for the flag. The item
    // must still be read, with isInput left false.
    ReadVDataDevParam(L"<VResource version=\"1\"><VData><item deviceid=\"d\" type=\"RT_MATRIX\"><params>"
                      L"<item isInput=\"1\"/></params></item></VData></VResource>",
                      one);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(one.front().params.size(), 1u);
    EXPECT_FALSE(one.front().params.front().isInput);
    std::list<DEVICE_FUNC_INFO> funcs(1), fBack;
    funcs.front().funcid = L"f";
    funcs.front().type = RT_KVMBOX;
    const std::wstring text = WriteVDataFuncList(funcs);
    // The type is an attribute of the item while funcid is a child element; searching for both in
    // one piece of text fixes that layout.
    EXPECT_NE(text.find(L"<item type=\"RT_KVMBOX\"><funcid>f</funcid>"), std::wstring::npos) << toUtf8(text);
    ReadVDataFuncList(text, fBack);
    ASSERT_EQ(fBack.size(), 1u);
    EXPECT_EQ(fBack.front().type, RT_KVMBOX);

    // A broken column leaves what the caller had.
    std::list<std::wstring> kept{L"x"};
    // The text breaks off inside an item, so the list must keep its "x" and gain no empty entry.
    ReadVDataStringList(L"<VResource><VData><item>", kept);
    EXPECT_EQ(kept, (std::list<std::wstring>{L"x"}));
}
