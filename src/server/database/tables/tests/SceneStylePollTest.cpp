// Table-driven tests of the scene, text-style and signal-polling tables:
// add, brief and detailed read, modify (optional fields unset), move, delete,
// non-ASCII names, and the failures (duplicate, missing id, wrong class).
#include "TablesFixture.h"

#include "SceneTable_p.h"
#include "SignalPollTable_p.h"
#include "TextStyleTable_p.h"

#include <functional>

namespace resdb::test {

namespace {

// Both forms share one id, so the bare scene can modify the stored full one. The name differs
// between them, which lets a later read tell which of the two is stored.
std::shared_ptr<SCENE_RESOURCE> Scene(bool full)
{
    auto s = std::make_shared<SCENE_RESOURCE>();
    s->oid = L"RT_SCENE.1";
    s->name = full ? L"Lagezentrum Süd" : L"场景";
    if (full) {
        s->image = L"bild.png";
        s->king = true;
        // The same signal is named twice to exercise the removal of repeats: three entries
        // written, two expected back.
        s->resources = {std::make_shared<TVK_RESOURCE>(L"sig1", RT_SIGNAL, L"", 0u),
                        std::make_shared<TVK_RESOURCE>(L"grp1", RT_GROUP, L"", 0u),
                        std::make_shared<TVK_RESOURCE>(L"sig1", RT_SIGNAL, L"", 0u)};
    }
    return s;
}

std::shared_ptr<TEXT_STYLE_RESOURCE> Style(bool full)
{
    auto s = std::make_shared<TEXT_STYLE_RESOURCE>();
    s->oid = L"RT_TEXT_STYLE.1";
    s->name = full ? L"Überschrift" : L"标题";
    if (full) {
        s->style = L"img";
        // Markup characters and a non-ASCII key check that the extra pairs survive being stored as
        // text.
        s->extra = {{L"font", L"Sans <b>"}, {L"größe", L"12"}};
    }
    return s;
}

std::shared_ptr<SIGNALPOLL_RESOURCE> Poll(bool full)
{
    auto p = std::make_shared<SIGNALPOLL_RESOURCE>();
    p->oid = L"RT_SIGNALPOLL.1";
    p->name = full ? L"Rundgang Ost" : L"轮询";
    if (full) {
        p->interval = 15;
        // The middle item has no replacement and a zero interval, and the last interval,
        // 4000000000, is above the signed 32-bit maximum of 2147483647, so it comes back intact
        // only if handled as unsigned or wider.
        p->items = {{L"s1", L"r1", 5}, {L"s2", L"", 0}, {L"s3", L"r3", 4000000000u}};
    }
    return p;
}

// One row describes one table to the shared tests below. The functions hide the concrete record
// class, so the tests work on base pointers alone; a new table is covered by adding a row to
// kCases.
struct Case {
    const char* name;
    std::function<std::unique_ptr<CTVKResourceTable>()> table;
    std::function<TVK_RESOURCE_PTR(bool full)> make;
    // Compares the detailed record read back with the one written.
    std::function<void(const TVK_RESOURCE_PTR& got, const TVK_RESOURCE_PTR& want)> same;
    // Checks a brief record: its class and the fields it carries.
    std::function<void(const TVK_RESOURCE_PTR& brief, const TVK_RESOURCE_PTR& want)> brief;
    const wchar_t* root;
    // The code depends on which rule the table reports for an identical record: scenes and polls
    // give the name clash, while text styles, whose names may repeat, give the id clash.
    TVKRESULT duplicate; // adding the same record again
    // The single placeholder is bound to the resource id.
    const char* sideRows; // rows that go with the resource, counted by OID
};

const Case kCases[] = {
    {"Scene", [] { return std::make_unique<CSceneResourceTable>(); }, [](bool f) { return Scene(f); },
     [](const TVK_RESOURCE_PTR& g, const TVK_RESOURCE_PTR& w) {
         auto a = std::dynamic_pointer_cast<SCENE_RESOURCE>(g);
         auto b = std::dynamic_pointer_cast<SCENE_RESOURCE>(w);
         // The cast gives null both for a missing record and for one of another class, so this
         // check covers the two and protects the reads below.
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->image, b->image);
         EXPECT_EQ(a->king, b->king);
         // A member named twice is stored and read back once.
         std::vector<std::wstring> members, expected;
         for (auto& m : a->resources)
             members.push_back(m->oid + L":" + std::to_wstring(m->type));
         // Builds the expected list by keeping the first entry of each id: sig1, grp1, sig1
         // becomes sig1, grp1. The order is compared too, so the table must return members in the
         // order of their first mention.
         std::set<std::wstring> seen;
         for (auto& m : b->resources)
             if (seen.insert(m->oid).second)
                 expected.push_back(m->oid + L":" + std::to_wstring(m->type));
         EXPECT_EQ(members, expected);
     },
     [](const TVK_RESOURCE_PTR& r, const TVK_RESOURCE_PTR& w) {
         auto a = std::dynamic_pointer_cast<BASE_SCENE_RESOURCE>(r);
         ASSERT_TRUE(a);
         EXPECT_FALSE(std::dynamic_pointer_cast<SCENE_RESOURCE>(r));
         EXPECT_EQ(a->image, std::dynamic_pointer_cast<SCENE_RESOURCE>(w)->image);
     },
     L"RT_SCENE.ROOT.ID", MakeResult(kNameUnique), "SELECT count(*) FROM RT_SCENE_WITH_RESOURCE WHERE OID = ?"},
    {"TextStyle", [] { return std::make_unique<CSceneTextStyleTable>(); }, [](bool f) { return Style(f); },
     [](const TVK_RESOURCE_PTR& g, const TVK_RESOURCE_PTR& w) {
         auto a = std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(g);
         auto b = std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(w);
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->style, b->style);
         EXPECT_EQ(a->extra, b->extra);
     },
     [](const TVK_RESOURCE_PTR& r, const TVK_RESOURCE_PTR& w) {
         auto a = std::dynamic_pointer_cast<BASE_TEXT_STYLE_RESOURCE>(r);
         ASSERT_TRUE(a);
         EXPECT_FALSE(std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(r));
         EXPECT_EQ(a->style, std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(w)->style);
     },
     L"RT_TEXT_STYLE.ROOT.ID", MakeResult(kOidUnique), "SELECT count(*) FROM RESOURCE_COPY WHERE OID = ?"},
    {"SignalPoll", [] { return std::make_unique<CSignalPoolResourceTable>(); }, [](bool f) { return Poll(f); },
     [](const TVK_RESOURCE_PTR& g, const TVK_RESOURCE_PTR& w) {
         auto a = std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(g);
         auto b = std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(w);
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->interval, b->interval);
         // Poll never sets a label, so the one read back must be empty.
         EXPECT_TRUE(a->label.empty());
         ASSERT_EQ(a->items.size(), b->items.size());
         auto i = b->items.begin();
         for (auto& item : a->items) {
             EXPECT_EQ(item.signalId, i->signalId);
             EXPECT_EQ(item.replaceId, i->replaceId);
             EXPECT_EQ(item.interval, i->interval);
             ++i;
         }
     },
     [](const TVK_RESOURCE_PTR& r, const TVK_RESOURCE_PTR&) {
         ASSERT_TRUE(r);
         EXPECT_FALSE(std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(r));
     },
     L"RT_SIGNALPOLL.ROOT.ID", MakeResult(kNameUnique), "SELECT count(*) FROM SIGNALPOOL WHERE OID = ?"},
};

// googletest finds this by argument lookup and prints the case name in failure messages; without
// it a struct with no output operator is dumped as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SmallTableTest : public TablesTest, public ::testing::WithParamInterface<Case> {};

} // namespace

// Runs one record through its whole life. The steps build on each other: the bare record replaces
// the full one under the same id, and the later move and delete act on that bare record.
TEST_P(SmallTableTest, LifeCycle)
{
    const Case& c = GetParam();
    auto t = c.table();
    // typeid on a dereferenced polymorphic object gives its dynamic class, so this proves that the
    // type code leads back to the same table class that the case created.
    EXPECT_EQ(CreateTypedTable(t->typeCode()) ? typeid(*CreateTypedTable(t->typeCode())).name() : "",
              std::string(typeid(*t).name()));
    auto full = c.make(true);
    const std::wstring group = L"grp-Ä";
    ASSERT_EQ(Add(*t, full, group), Res(kOk));
    c.same(Read(*t, full->oid, true), full);
    c.brief(Read(*t, full->oid, false), full);
    auto inGroup = ReadGroup(*t, group, false);
    ASSERT_EQ(inGroup.size(), 1u);
    EXPECT_EQ(inGroup.front()->name, full->name);

    // The same record again fails and leaves the stored one.
    EXPECT_EQ(Add(*t, c.make(true), group), c.duplicate);
    // The second add used a freshly made record, so this comparison still runs against the one
    // that was stored first.
    c.same(Read(*t, full->oid, true), full);

    // Modify with every optional field unset; the group stays.
    auto bare = c.make(false);
    std::wstring where;
    ASSERT_EQ(Modify(*t, bare, &where), Res(kOk));
    c.same(Read(*t, bare->oid, true), bare);
    // The literal repeats the group given to the add, because the modify takes no group and must
    // leave the column alone.
    EXPECT_EQ(Count("SELECT count(*) FROM " + toUtf8(t->tableName()) + " WHERE OID = ? AND GROUPID = 'grp-Ä'",
                    bare->oid),
              1);

    // Move, then delete with the deleted record handed back.
    std::wstring from;
    ASSERT_EQ(Move(*t, bare, c.root, &from), Res(kOk));
    EXPECT_EQ(from, group);
    EXPECT_EQ(ReadGroup(*t, c.root, false).size(), 1u);
    // The bare poll has no items left by now, so this row gives its delete something to remove.
    // For the other cases the id belongs to no record of theirs and the row changes nothing.
    Exec(std::string("INSERT INTO SIGNALPOOL VALUES ('RT_SIGNALPOLL.1', 's1');"));
    TVK_RESOURCE_LIST deleted;
    ASSERT_EQ(Delete(*t, bare, L"RT_USER.admin", {}, &deleted), Res(kOk));
    EXPECT_FALSE(Read(*t, bare->oid, true));
    EXPECT_EQ(Count(c.sideRows, bare->oid), 0);
    ASSERT_EQ(deleted.size(), 1u);
    // The record handed back carries the bare name, so it reflects the row as last modified, not
    // as first added.
    EXPECT_EQ(deleted.front()->name, bare->name);
}

TEST_P(SmallTableTest, Failures)
{
    const Case& c = GetParam();
    auto t = c.table();
    // Wrong class: 0x1001, nothing stored.
    auto other = std::make_shared<TVK_RESOURCE>(L"x", t->typeCode(), L"x", 0u);
    // The record has the right type code but the general base class, so the refusal rests on the
    // class alone.
    EXPECT_EQ(Add(*t, other, c.root), Res(kNotDone));
    EXPECT_EQ(Modify(*t, other), Res(kNotDone));
    // A modify of a missing id fails and stores nothing.
    EXPECT_EQ(Modify(*t, c.make(true)), Res(kNotDone));
    // The table is still empty here, so a record found now could only come from the refused
    // modify.
    EXPECT_FALSE(Read(*t, c.make(true)->oid, true));
    // Another record of the same name where names are unique.
    auto first = c.make(true);
    ASSERT_EQ(Add(*t, first, c.root), Res(kOk));
    auto second = c.make(true);
    // Only the id changes, for example to RT_SCENE.1.2, which leaves the equal name as the one
    // possible clash.
    second->oid += L".2";
    const TVKRESULT r = Add(*t, second, c.root);
    if (t->typeCode() == RT_TEXT_STYLE) {
        EXPECT_EQ(r, Res(kOk)); // style names need not be unique
    } else {
        EXPECT_EQ(r, Res(kNameUnique));
        EXPECT_FALSE(Read(*t, second->oid, true));
    }
    // Deleting one id leaves the other.
    ASSERT_EQ(Delete(*t, first), Res(kOk));
    // Ties the read to the earlier result: the second text style was stored and must survive,
    // while the second scene or poll was refused and must still be absent.
    EXPECT_EQ(Read(*t, second->oid, true) != nullptr, r == Res(kOk));
}

// googletest allows only letters, digits and underscores in these names and wants them unique,
// which the case names satisfy.
INSTANTIATE_TEST_SUITE_P(Cases, SmallTableTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace resdb::test
