// Signal table against a real database: a table of signals (every optional
// field set and unset, non-ASCII names) through add, brief and detailed read,
// modify, move and delete; numbering, uniqueness and copies.
#include "TablesFixture.h"
#include "SignalTable_p.h"

namespace resdb::test {

namespace {

// The bare form leaves the optional fields at the record's defaults. The number kvmID is set in
// neither form, so a test that needs a fixed one assigns it afterwards.
std::shared_ptr<SIGNAL_RESOURCE> MakeSignal(const std::wstring &oid, const std::wstring &name, bool full)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->type = RT_SIGNAL;
    s->oid = oid;
    s->name = name;
    if (full) {
        s->output = Str2SignalOutput(L"HDMI");
        s->model = L"Modèle-Ω";
        s->AttachAudo = true;
        s->fullScreen = true;
        s->allowLabel = true;
        s->PTZ = true;
        s->supportkvm = true;
        s->SoundChannels = 6;
        s->Section = L"区域A";
        s->matrixId = L"RT_MATRIX.m1";
        s->matrixInport = 12;
        s->order = 3;
        s->extra = {{L"ip", L"10.0.0.1"}, {L"键", L"值 <&>"}};
    }
    return s;
}

// Takes base references so that brief and detailed records can both be compared. The extra pairs
// are not part of the base comparison, so callers check them separately on detailed records. The
// number is compared as well, which means the expected record must already hold the stored one.
void ExpectSameSignal(const BASE_SIGNAL_RESOURCE &a, const BASE_SIGNAL_RESOURCE &b)
{
    EXPECT_EQ(a.oid, b.oid);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.model, b.model);
    EXPECT_EQ(a.AttachAudo, b.AttachAudo);
    EXPECT_EQ(a.fullScreen, b.fullScreen);
    EXPECT_EQ(a.allowLabel, b.allowLabel);
    EXPECT_EQ(a.PTZ, b.PTZ);
    EXPECT_EQ(a.supportkvm, b.supportkvm);
    EXPECT_EQ(a.SoundChannels, b.SoundChannels);
    EXPECT_EQ(a.Section, b.Section);
    EXPECT_EQ(a.matrixId, b.matrixId);
    EXPECT_EQ(a.matrixInport, b.matrixInport);
    EXPECT_EQ(a.order, b.order);
    EXPECT_EQ(a.kvmID, b.kvmID);
}

} // namespace

class SignalTableTest : public TablesTest, public ::testing::WithParamInterface<std::tuple<std::wstring, bool>> {};

TEST_P(SignalTableTest, LifeCycle)
{
    CSignalResourceTable t;
    const auto [name, full] = GetParam();
    // The target group of the later move is created first, as a group for signals below the signal
    // root.
    Exec("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP.g2', 'g2', 'RT_SIGNAL', "
         "'RT_SIGNAL.ROOT.ID');");
    auto s = MakeSignal(L"RT_SIGNAL.s1", name, full);
    ASSERT_EQ(Add(t, s, L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    EXPECT_GE(s->kvmID, 65537u); // numbered and handed back

    auto detail = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Read(t, s->oid, true));
    ASSERT_TRUE(detail);
    ExpectSameSignal(*detail, *s);
    EXPECT_EQ(detail->extra, s->extra);
    // MakeSignal does not set this flag, so the value is supplied on the way in or by the read.
    EXPECT_TRUE(detail->online);
    auto brief = Read(t, s->oid, false);
    ASSERT_TRUE(brief);
    EXPECT_TRUE(std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(brief));
    EXPECT_FALSE(std::dynamic_pointer_cast<SIGNAL_RESOURCE>(brief));
    // A reference cast throws std::bad_cast on a wrong class, which ends the test even though the
    // class check above is only an EXPECT.
    ExpectSameSignal(dynamic_cast<BASE_SIGNAL_RESOURCE &>(*brief), *s);

    // Modify flips every optional field; group and number stay.
    auto changed = MakeSignal(s->oid, name + L" 2", !full);
    // A deliberately wrong number, to show that the stored one wins. It is replaced by the number
    // from the add before the comparison.
    changed->kvmID = 1; // ignored by a modify
    std::wstring group;
    ASSERT_EQ(Modify(t, changed, &group), Res(kOk));
    EXPECT_EQ(group, L"RT_SIGNAL.ROOT.ID");
    auto after = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Read(t, s->oid, true));
    ASSERT_TRUE(after);
    changed->kvmID = s->kvmID;
    ExpectSameSignal(*after, *changed);
    EXPECT_EQ(after->extra, changed->extra);

    std::wstring from;
    ASSERT_EQ(Move(t, s, L"RT_GROUP.g2", &from), Res(kOk));
    EXPECT_EQ(from, L"RT_SIGNAL.ROOT.ID");
    ASSERT_EQ(ReadGroup(t, L"RT_GROUP.g2", false).size(), 1u);

    ASSERT_EQ(Delete(t, s), Res(kOk));
    EXPECT_FALSE(Read(t, s->oid, true));
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalTableTest,
                         ::testing::Values(std::make_tuple(std::wstring(L"Camera 1"), true),
                                           std::make_tuple(std::wstring(L"Camera 1"), false),
                                           std::make_tuple(std::wstring(L"摄像机 Ü 🎥"), true),
                                           std::make_tuple(std::wstring(L"摄像机 Ü 🎥"), false)),
                         NameAndFormCase);

TEST_F(TablesTest, SignalFailures)
{
    CSignalResourceTable t;
    auto a = MakeSignal(L"RT_SIGNAL.a", L"same", true);
    // A number set by the caller is kept as it is; only a signal without one is given a number, as
    // LifeCycle shows.
    a->kvmID = 42;
    ASSERT_EQ(Add(t, a, L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    EXPECT_EQ(a->kvmID, 42u);

    // An update of an id that exists rewrites that row, so the id case is
    // for adds only.
    struct Case {
        // The label printed with a failure, since one loop runs all three attempts.
        const char *what;
        std::shared_ptr<SIGNAL_RESOURCE> rec;
        TVKRESULT expect;
        // Whether the record is also sent through Update, which must then fail with the same
        // result as the add.
        bool update;
    };
    auto sameName = MakeSignal(L"RT_SIGNAL.b", L"same", false);
    auto sameOid = MakeSignal(L"rt_signal.A", L"other", false); // ids match without regard to case
    auto sameNumber = MakeSignal(L"RT_SIGNAL.c", L"third", false);
    // Id and name are new here, so the number 42, already held by the first signal, is the only
    // clash. It gives the general failure code, not one of the uniqueness codes.
    sameNumber->kvmID = 42;
    const Case cases[] = {{"duplicate name", sameName, Res(kNameUnique), true},
                          {"duplicate id", sameOid, Res(kOidUnique), false},
                          {"duplicate number", sameNumber, Res(kFailed), true}};
    for (const auto &c : cases) {
        EXPECT_EQ(Add(t, c.rec, L"RT_SIGNAL.ROOT.ID"), c.expect) << c.what;
        if (c.update) {
            EXPECT_EQ(Update(t, c.rec, L"RT_SIGNAL.ROOT.ID"), c.expect) << c.what << " (update)";
        }
    }
    // The first signal survived every attempt unchanged.
    auto kept = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Read(t, L"RT_SIGNAL.a", true));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name, L"same");
    // Rows whose id starts with TVK_DEFAULT are left out, so the count covers the signals of this
    // test only. One row means no refused record slipped in.
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SIGNAL WHERE OID NOT LIKE 'TVK_DEFAULT%';"), 1);

    // Wrong record class, missing id.
    auto wrong = std::make_shared<BASE_SIGNAL_RESOURCE>();
    // The id is new and the name unset, so nothing but the record class stands in the way.
    wrong->oid = L"RT_SIGNAL.x";
    EXPECT_EQ(Add(t, wrong, L"RT_SIGNAL.ROOT.ID"), Res(kNotDone));
    EXPECT_EQ(Modify(t, MakeSignal(L"RT_SIGNAL.missing", L"m", true)), Res(kNotDone));
    // An update of an existing id changes that row only.
    auto upd = MakeSignal(L"RT_SIGNAL.a", L"renamed", false);
    ASSERT_EQ(Update(t, upd, L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    EXPECT_EQ(Read(t, L"RT_SIGNAL.a", true)->name, L"renamed");
    // The record passed to the update had no number of its own, and the stored 42 stays.
    EXPECT_EQ(Read(t, L"RT_SIGNAL.a", true)->kvmID, 42u);
}

TEST_F(TablesTest, SignalCopyAndDelete)
{
    CSignalResourceTable t;
    Exec("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP.g', 'g', 'RT_SIGNAL', "
         "'RT_SIGNAL.ROOT.ID');");
    auto s = MakeSignal(L"RT_SIGNAL.s", L"s", true);
    ASSERT_EQ(Add(t, s, L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    auto other = MakeSignal(L"RT_SIGNAL.o", L"o", true);
    ASSERT_EQ(Add(t, other, L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    TVKRESULT r = 0;
    TVK_RESOURCE_PTR p = s;
    // The copy is a row in RESOURCE_COPY that makes the signal show up in the second group. The
    // signal keeps its own row, which is why the group listing below finds one entry.
    t.CopyResource(db, L"", L"RT_GROUP.g", p, r);
    ASSERT_EQ(r, Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RESOURCE_COPY WHERE OID = 'RT_SIGNAL.s' AND TYPE = 'RT_SIGNAL';"), 1);
    ASSERT_EQ(ReadGroup(t, L"RT_GROUP.g", false).size(), 1u);

    // Deleting the copy from its group leaves the signal.
    ASSERT_EQ(Delete(t, s, L"RT_USER.admin", L"RT_GROUP.g"), Res(kOk));
    // Naming the copy's group limits the delete to the copy. Without a group, as further down, the
    // signal itself goes.
    EXPECT_TRUE(Read(t, L"RT_SIGNAL.s", false));
    EXPECT_EQ(Count("SELECT count(*) FROM RESOURCE_COPY;"), 0);

    // Deleting the signal takes its copies and ports, and only that id.
    t.CopyResource(db, L"", L"RT_GROUP.g", p, r);
    // MakeSignal has no ports, so the port rows are put in by hand to give the delete something to
    // clear.
    Exec("INSERT INTO INPORT (OID, CHANNEL) VALUES ('RT_SIGNAL.s', 1); INSERT INTO OUTPORT (OID, CHANNEL) VALUES "
         "('RT_SIGNAL.s', 1);");
    ASSERT_EQ(Delete(t, s), Res(kOk));
    EXPECT_FALSE(Read(t, L"RT_SIGNAL.s", false));
    // The second signal has the same optional values, so its survival shows that the delete goes
    // by id.
    EXPECT_TRUE(Read(t, L"RT_SIGNAL.o", false));
    EXPECT_EQ(Count("SELECT count(*) FROM RESOURCE_COPY;"), 0);
    EXPECT_EQ(Count("SELECT (SELECT count(*) FROM INPORT) + (SELECT count(*) FROM OUTPORT);"), 0);

    // A delete without an id is refused rather than matching by name.
    auto byName = std::make_shared<SIGNAL_RESOURCE>();
    // The name matches a stored signal, so a delete that fell back to names would remove it.
    byName->name = L"o";
    EXPECT_NE(Delete(t, byName), Res(kOk));
    EXPECT_TRUE(Read(t, L"RT_SIGNAL.o", false));
}

TEST_F(TablesTest, SignalNullColumnsReadDefaults)
{
    CSignalResourceTable t;
    Exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID, SOUNDCHANNELS, MATRIXINPORT, ATTACHAUDIO) VALUES ('RT_SIGNAL.n', "
         "'n', 'RT_SIGNAL.ROOT.ID', NULL, NULL, 'yes');");
    auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Read(t, L"RT_SIGNAL.n", true));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->SoundChannels, 0u);
    // A missing matrix input reads as the largest 32-bit value, not as 0, so it stays distinct
    // from input number 0.
    EXPECT_EQ(s->matrixInport, 0xFFFFFFFFu);
    EXPECT_FALSE(s->AttachAudo); // any text but "true" reads false
    EXPECT_TRUE(s->extra.empty());
    EXPECT_EQ(s->order, -1);
}

} // namespace resdb::test

namespace resdb::test {

TEST_F(TablesTest, SignalIdInAnotherGroupIsRefused)
{
    CSignalResourceTable t;
    auto a = std::make_shared<SIGNAL_RESOURCE>();
    a->oid = L"RT_SIGNAL.a";
    a->name = L"a";
    ASSERT_EQ(Add(t, a, L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    // The copy takes over the id and also the number the add handed back. Name and number are then
    // changed so that the id is the only thing left to clash; otherwise the refusal could come
    // from either of those.
    auto b = std::make_shared<SIGNAL_RESOURCE>(*a);
    b->name = L"b";
    b->kvmID = 0;
    EXPECT_EQ(Add(t, b, L"RT_GROUP.other"), Res(kOidUnique));
    // The stored row must be neither doubled nor moved to the other group's listing as a second
    // entry.
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SIGNAL WHERE OID = 'RT_SIGNAL.a';"), 1);
}

} // namespace resdb::test
