// Table-driven tests of the scene, text-style, signal-polling and outside
// resource server tables, and the wall-mirror table:
// add, brief and detailed read, modify (optional fields unset), move, delete,
// non-ASCII names, and the failures (duplicate, missing id, wrong class).
#include "TablesFixture.h"

#include "SceneTable_p.h"
#include "SignalPollTable_p.h"
#include "TextStyleTable_p.h"
#include "ResourceServerTable_p.h"
#include "WallMirrorTable_p.h"
#include "TempWindowsTable_p.h"
#include "ColorTemperaturePlanTable_p.h"
#include "MDeviceLayoutTable_p.h"
#include "CubeTable_p.h"
#include "ProcessorTable_p.h"
#include "DeviceTables_p.h"
#include "KvmTables_p.h"
#include "CentralTable_p.h"
#include "NerkTable_p.h"

#include <QSV_ResourceRecords/ResourceXml.h>

#include <cstring>
#include <functional>

namespace resdb::test {

namespace {

// The full and the bare scene share one id so that one can replace the other in a modify, and
// their names differ so that the stored form can be recognised.
std::shared_ptr<SCENE_RESOURCE> Scene(bool full)
{
    auto s = std::make_shared<SCENE_RESOURCE>();
    s->oid = L"RT_SCENE.1";
    s->name = full ? L"Lagezentrum Süd" : L"场景";
    if (full) {
        s->image = L"bild.png";
        s->king = true;
        // sig1 is listed twice on purpose; the comparison in kCases expects sig1 and grp1 once
        // each.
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
        // Angle brackets and a non-ASCII key check that the pairs come back unchanged from their
        // stored text form.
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
        // Covers an item without replacement or interval, and an interval of 4000000000, which
        // does not fit a signed 32-bit number.
        p->items = {{L"s1", L"r1", 5}, {L"s2", L"", 0}, {L"s3", L"r3", 4000000000u}};
    }
    return p;
}

std::shared_ptr<V3RD_RESOURCE_SERVER> Server(bool full)
{
    auto s = std::make_shared<V3RD_RESOURCE_SERVER>();
    s->oid = L"RT_3RDRESOURCESERVER.1";
    s->name = full ? L"Plattform Nord" : L"平台";
    if (full) {
        s->model = L"GB28181";
        // The value made only of markup characters would be damaged if it were written without
        // escaping.
        s->extra = {{L"ip", L"127.0.0.1"}, {L"ünï", L"<&>"}};
    }
    return s;
}

// Two rows and three columns with two devices placed by a first and a last cell. The first
// coordinate runs up to 2 and the second up to 1, so the column comes first: one device covers
// cells 0 and 1 of the top row, the other both cells of the last column.
std::shared_ptr<MDEVICE_LAYOUT_RESOURCE> Layout(bool full)
{
    auto l = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    l->oid = L"RT_MDEVICE_LAYOUT.1";
    l->name = full ? L"Raster «3×2»" : L"布局";
    if (full) {
        l->row = 2;
        l->column = 3;
        l->device = {{L"md-1", {0, 0}, {1, 0}}, {L"md-ü", {2, 0}, {2, 1}}};
    }
    return l;
}

// Also used for display units: ModifyStoresANewDisplayUnitInTheRootGroup takes this record and
// replaces its id. The bare form has no ports, which a modify must turn into no port rows.
std::shared_ptr<CUBE_RESOURCE> Box(bool full)
{
    auto c = std::make_shared<CUBE_RESOURCE>();
    c->oid = L"RT_SENDBOX.1";
    c->name = full ? L"Sendekarte Ä" : L"发送盒";
    if (full) {
        c->model = L"LED-S";
        c->dispModel = L"disp";
        c->ctrlstring = L"127.0.0.1:5200";
        c->row = 2;
        c->column = 4;
        c->unitwidth = 512;
        c->unitheight = 256;
        c->index = {1, 3};
        c->engine = L"e";
        c->mcu = L"m";
        c->fpga = L"f";
        c->flash = L"fl";
        c->extra = {{L"k", L"v"}};
        SPATH_INPUT_DYNAMIC in;
        in.logicno = 1;
        in.support = {7};
        // One entry goes into each of three port lists, while the signal channels stay empty. The
        // comparison can so notice a port that comes back in the wrong list.
        c->inport = {in};
        SPATH_OUTPUT_STATIC out;
        out.logicno = 2;
        out.support = {7};
        out.availableinput = {1};
        c->outport = {out};
        c->wndchannel = {out};
    }
    return c;
}

// One row describes one table to LifeCycle and Failures, which see records through base pointers
// only. The few places where tables differ in behaviour are handled by type code in Failures, not
// here.
struct Case {
    const char *name;
    std::function<std::unique_ptr<CTVKResourceTable>()> table;
    // Both forms must carry the same id, because LifeCycle modifies the full record with the bare
    // one.
    std::function<TVK_RESOURCE_PTR(bool full)> make;
    // Compares the detailed record read back with the one written.
    std::function<void(const TVK_RESOURCE_PTR &got, const TVK_RESOURCE_PTR &want)> same;
    // Checks a brief record: its class and the fields it carries.
    std::function<void(const TVK_RESOURCE_PTR &brief, const TVK_RESOURCE_PTR &want)> brief;
    const wchar_t *root;
    // Scenes and polls report the name, while text styles, resource servers, layouts and sending
    // boxes report the id.
    TVKRESULT duplicate;  // adding the same record again
    // The one bound value is the resource id. Where two tables are summed, the numbered
    // placeholder ?1 uses that value in both places.
    const char *sideRows; // rows that go with the resource, counted by OID
};

const Case kCases[] = {
    {"Scene", [] { return std::make_unique<CSceneResourceTable>(); }, [](bool f) { return Scene(f); },
     [](const TVK_RESOURCE_PTR &g, const TVK_RESOURCE_PTR &w) {
         auto a = std::dynamic_pointer_cast<SCENE_RESOURCE>(g);
         auto b = std::dynamic_pointer_cast<SCENE_RESOURCE>(w);
         // A missing record and one of the wrong class both cast to null and stop the comparison
         // here.
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->image, b->image);
         EXPECT_EQ(a->king, b->king);
         // A member named twice is stored and read back once.
         std::vector<std::wstring> members, expected;
         for (auto &m : a->resources)
             members.push_back(m->oid + L":" + std::to_wstring(m->type));
         // The set keeps the first entry of each id, so sig1, grp1, sig1 gives sig1, grp1.
         // Comparing vectors also fixes the order.
         std::set<std::wstring> seen;
         for (auto &m : b->resources)
             if (seen.insert(m->oid).second)
                 expected.push_back(m->oid + L":" + std::to_wstring(m->type));
         EXPECT_EQ(members, expected);
     },
     [](const TVK_RESOURCE_PTR &r, const TVK_RESOURCE_PTR &w) {
         auto a = std::dynamic_pointer_cast<BASE_SCENE_RESOURCE>(r);
         ASSERT_TRUE(a);
         EXPECT_FALSE(std::dynamic_pointer_cast<SCENE_RESOURCE>(r));
         EXPECT_EQ(a->image, std::dynamic_pointer_cast<SCENE_RESOURCE>(w)->image);
     },
     L"RT_SCENE.ROOT.ID", MakeResult(kNameUnique), "SELECT count(*) FROM RT_SCENE_WITH_RESOURCE WHERE OID = ?"},
    {"TextStyle", [] { return std::make_unique<CSceneTextStyleTable>(); }, [](bool f) { return Style(f); },
     [](const TVK_RESOURCE_PTR &g, const TVK_RESOURCE_PTR &w) {
         auto a = std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(g);
         auto b = std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(w);
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->style, b->style);
         EXPECT_EQ(a->extra, b->extra);
     },
     [](const TVK_RESOURCE_PTR &r, const TVK_RESOURCE_PTR &w) {
         auto a = std::dynamic_pointer_cast<BASE_TEXT_STYLE_RESOURCE>(r);
         ASSERT_TRUE(a);
         EXPECT_FALSE(std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(r));
         EXPECT_EQ(a->style, std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(w)->style);
     },
     L"RT_TEXT_STYLE.ROOT.ID", MakeResult(kOidUnique), "SELECT count(*) FROM RESOURCE_COPY WHERE OID = ?"},
    {"SignalPoll", [] { return std::make_unique<CSignalPoolResourceTable>(); }, [](bool f) { return Poll(f); },
     [](const TVK_RESOURCE_PTR &g, const TVK_RESOURCE_PTR &w) {
         auto a = std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(g);
         auto b = std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(w);
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->interval, b->interval);
         // The label is not set by Poll and must not be filled by the read.
         EXPECT_TRUE(a->label.empty());
         ASSERT_EQ(a->items.size(), b->items.size());
         auto i = b->items.begin();
         for (auto &item : a->items) {
             EXPECT_EQ(item.signalId, i->signalId);
             EXPECT_EQ(item.replaceId, i->replaceId);
             EXPECT_EQ(item.interval, i->interval);
             ++i;
         }
     },
     [](const TVK_RESOURCE_PTR &r, const TVK_RESOURCE_PTR &) {
         ASSERT_TRUE(r);
         EXPECT_FALSE(std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(r));
     },
     L"RT_SIGNALPOLL.ROOT.ID", MakeResult(kNameUnique), "SELECT count(*) FROM SIGNALPOOL WHERE OID = ?"},
    {"ResourceServer", [] { return std::make_unique<C3RdResourceServerTable>(); }, [](bool f) { return Server(f); },
     [](const TVK_RESOURCE_PTR &g, const TVK_RESOURCE_PTR &w) {
         auto a = std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(g);
         auto b = std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(w);
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->model, b->model);
         EXPECT_EQ(a->extra, b->extra);
     },
     [](const TVK_RESOURCE_PTR &r, const TVK_RESOURCE_PTR &w) {
         auto a = std::dynamic_pointer_cast<BASE_3RD_RESOURCE_SERVER>(r);
         ASSERT_TRUE(a);
         // A record can be cast to its base whatever its class, so only this second cast shows
         // that the read gave the brief form.
         EXPECT_FALSE(std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(r));
         EXPECT_EQ(a->model, std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(w)->model);
     },
     L"RT_3RDRESOURCESERVER.ROOT.ID", MakeResult(kOidUnique),
     "SELECT count(*) FROM RT_3RDRESOURCESERVER WHERE OID = ?"},
    {"MDeviceLayout", [] { return std::make_unique<CMDeviceLayoutTable>(); }, [](bool f) { return Layout(f); },
     [](const TVK_RESOURCE_PTR &g, const TVK_RESOURCE_PTR &w) {
         auto a = std::dynamic_pointer_cast<MDEVICE_LAYOUT_RESOURCE>(g);
         auto b = std::dynamic_pointer_cast<MDEVICE_LAYOUT_RESOURCE>(w);
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->row, b->row);
         EXPECT_EQ(a->column, b->column);
         // Checked before the walk, because the iterator over the written devices has no end test
         // of its own.
         ASSERT_EQ(a->device.size(), b->device.size());
         auto i = b->device.begin();
         for (auto &c : a->device) {
             EXPECT_EQ(c.oid, i->oid);
             EXPECT_EQ(c.beginindex, i->beginindex);
             EXPECT_EQ(c.endindex, i->endindex);
             ++i;
         }
     },
     [](const TVK_RESOURCE_PTR &r, const TVK_RESOURCE_PTR &) {
         // The brief form of a layout is the whole layout.
         EXPECT_TRUE(std::dynamic_pointer_cast<MDEVICE_LAYOUT_RESOURCE>(r));
     },
     L"RT_MDEVICE_LAYOUT.ROOT.ID", MakeResult(kOidUnique), "SELECT count(*) FROM MDEVICE_POSITION WHERE OID = ?"},
    {"SendBox", [] { return std::make_unique<CSendBoxResourceTable>(); }, [](bool f) { return Box(f); },
     [](const TVK_RESOURCE_PTR &g, const TVK_RESOURCE_PTR &w) {
         auto a = std::dynamic_pointer_cast<CUBE_RESOURCE>(g);
         auto b = std::dynamic_pointer_cast<CUBE_RESOURCE>(w);
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->model, b->model);
         EXPECT_EQ(a->dispModel, b->dispModel);
         EXPECT_EQ(a->ctrlstring, b->ctrlstring);
         EXPECT_EQ(a->row, b->row);
         EXPECT_EQ(a->unitheight, b->unitheight);
         EXPECT_EQ(a->index, b->index);
         EXPECT_EQ(a->flash, b->flash);
         EXPECT_EQ(a->extra, b->extra);
         // The lists are compared by length only. The empty signal channel list matters as well: a
         // port stored under the wrong kind would raise one count and lower another.
         EXPECT_EQ(a->inport.size(), b->inport.size());
         EXPECT_EQ(a->outport.size(), b->outport.size());
         EXPECT_EQ(a->signalchannel.size(), b->signalchannel.size());
         EXPECT_EQ(a->wndchannel.size(), b->wndchannel.size());
     },
     [](const TVK_RESOURCE_PTR &r, const TVK_RESOURCE_PTR &w) {
         auto a = std::dynamic_pointer_cast<BASE_CUBE_RESOURCE>(r);
         ASSERT_TRUE(a);
         EXPECT_FALSE(std::dynamic_pointer_cast<CUBE_RESOURCE>(r));
         EXPECT_EQ(a->engine, std::dynamic_pointer_cast<CUBE_RESOURCE>(w)->engine);
     },
     L"RT_SENDBOX.ROOT.ID", MakeResult(kOidUnique),
     "SELECT (SELECT count(*) FROM INPORT WHERE OID = ?1) + (SELECT count(*) FROM OUTPORT WHERE OID = ?1)"},
};

// Lets googletest print the name of a case; a struct without an output operator would otherwise
// appear as bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Joins the database fixture with the case parameter, so the tests have both its helpers and
// GetParam.
class SmallTableTest : public TablesTest, public ::testing::WithParamInterface<Case> {};

} // namespace

// One record is added, replaced by its bare form, moved and deleted. Each step relies on the state
// left by the one before, so the ASSERTs stop the run where later checks would have no meaning.
TEST_P(SmallTableTest, LifeCycle)
{
    const Case &c = GetParam();
    auto t = c.table();
    const auto typed = CreateTypedTable(t->typeCode());
    // The factory's table is held in a variable and looked at through plain pointers, so typeid
    // sees the dynamic class of a living object. A null result turns into an empty name and fails
    // the comparison instead of being dereferenced.
    const CTVKResourceTable *typedTable = typed.get(), *table = t.get();
    EXPECT_EQ(typedTable ? typeid(*typedTable).name() : "", std::string(typeid(*table).name()));
    auto full = c.make(true);
    // A group other than the root, so that the move to the root further down is a real change.
    const std::wstring group = L"grp-Ä";
    ASSERT_EQ(Add(*t, full, group), Res(kOk));
    c.same(Read(*t, full->oid, true), full);
    c.brief(Read(*t, full->oid, false), full);
    auto inGroup = ReadGroup(*t, group, false);
    ASSERT_EQ(inGroup.size(), 1u);
    EXPECT_EQ(inGroup.front()->name, full->name);

    // The same record again fails and leaves the stored one.
    EXPECT_EQ(Add(*t, c.make(true), group), c.duplicate);
    // Compared with the first record, not with the copy that was refused, to show that the stored
    // row and its side rows are intact.
    c.same(Read(*t, full->oid, true), full);

    // Modify with every optional field unset; the group stays.
    auto bare = c.make(false);
    std::wstring where;
    // The modify takes no group and reports the stored one through its last argument.
    ASSERT_EQ(Modify(*t, bare, &where), Res(kOk));
    c.same(Read(*t, bare->oid, true), bare);
    EXPECT_EQ(
        Count("SELECT count(*) FROM " + toUtf8(t->tableName()) + " WHERE OID = ? AND GROUPID = 'grp-Ä'", bare->oid), 1);

    // Move, then delete with the deleted record handed back.
    std::wstring from;
    ASSERT_EQ(Move(*t, bare, c.root, &from), Res(kOk));
    // The move reports the group the record came from.
    EXPECT_EQ(from, group);
    EXPECT_EQ(ReadGroup(*t, c.root, false).size(), 1u);
    // By now the bare poll has lost its items, so the delete needs a fresh row to clear. In the
    // other cases no record has this id.
    Exec(std::string("INSERT INTO SIGNALPOOL VALUES ('RT_SIGNALPOLL.1', 's1');"));
    TVK_RESOURCE_LIST deleted;
    ASSERT_EQ(Delete(*t, bare, L"RT_USER.admin", {}, &deleted), Res(kOk));
    EXPECT_FALSE(Read(*t, bare->oid, true));
    EXPECT_EQ(Count(c.sideRows, bare->oid), 0);
    ASSERT_EQ(deleted.size(), 1u);
    // The name is the bare one, so the deleted record was taken from the row as it stood just
    // before the delete.
    EXPECT_EQ(deleted.front()->name, bare->name);
}

TEST_P(SmallTableTest, Failures)
{
    const Case &c = GetParam();
    auto t = c.table();
    // Wrong class: 0x1001, nothing stored.
    auto other = std::make_shared<TVK_RESOURCE>(L"x", t->typeCode(), L"x", 0u);
    // The type code is right and the class too general, which isolates the check on the class.
    EXPECT_EQ(Add(*t, other, c.root), Res(kNotDone));
    EXPECT_EQ(Modify(*t, other), Res(kNotDone));
    // A modify of a missing id fails and stores nothing; a sending box (the
    // display units' table) is added to the root group instead.
    if (t->typeCode() == RT_SENDBOX) {
        // For sending boxes a modify doubles as an add, and the reported group is the root one.
        std::wstring where;
        EXPECT_EQ(Modify(*t, c.make(true), &where), Res(kOk));
        EXPECT_EQ(where, c.root);
        ASSERT_TRUE(Read(*t, c.make(true)->oid, true));
        // The box is removed again, because the add of the same id further down would otherwise be
        // refused.
        ASSERT_EQ(Delete(*t, c.make(true)), Res(kOk));
    } else {
        EXPECT_EQ(Modify(*t, c.make(true)), Res(kNotDone));
        EXPECT_FALSE(Read(*t, c.make(true)->oid, true));
    }
    // Another record of the same name where names are unique.
    auto first = c.make(true);
    ASSERT_EQ(Add(*t, first, c.root), Res(kOk));
    auto second = c.make(true);
    // The second record differs in its id alone, so an equal name is all that can stop it.
    second->oid += L".2";
    const TVKRESULT r = Add(*t, second, c.root);
    // Both of these tables accept equal names. The remaining ones must refuse the second record
    // and store nothing of it.
    if (t->typeCode() == RT_TEXT_STYLE || t->typeCode() == RT_SENDBOX) {
        EXPECT_EQ(r, Res(kOk)); // style and box names need not be unique
    } else {
        EXPECT_EQ(r, Res(kNameUnique));
        EXPECT_FALSE(Read(*t, second->oid, true));
    }
    // Deleting one id leaves the other.
    ASSERT_EQ(Delete(*t, first), Res(kOk));
    // The expectation follows the earlier result: where the second record was accepted it must
    // outlive the first, and where it was refused it must still be missing.
    EXPECT_EQ(Read(*t, second->oid, true) != nullptr, r == Res(kOk));
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SmallTableTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// Wall mirrors: zones with their target devices, the wall set of the brief
// record, a brief modify that keeps the zones, a failing zone rolled back.
// The wall configuration stores a display unit the operator entered with a
// modify: one not stored yet goes into the root group with its ports; a
// stored one keeps its group.
TEST_F(TablesTest, ModifyStoresANewDisplayUnitInTheRootGroup)
{
    // This table class is told its type code when it is made, and the root group reported below
    // follows from RT_CUBE.
    CCubeResourceTable t(RT_CUBE);
    auto unit = Box(true);
    // The id and the control string are replaced by long forms with colons, slashes and commas,
    // which must come back unchanged.
    unit->oid = L"halvo.127.0.0.1.COM3.0x0.HAlvo-DLP";
    unit->ctrlstring = L"HAlvo://127.0.0.1:5962/COM=3&setting=9600,n,8,1";
    std::wstring where;
    ASSERT_EQ(Modify(t, unit, &where), Res(kOk));
    EXPECT_EQ(where, L"RT_CUBE.ROOT.ID");
    auto back = std::dynamic_pointer_cast<CUBE_RESOURCE>(Read(t, unit->oid, true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ctrlstring, unit->ctrlstring);
    // Box gives one input and one window channel, so one of each shows that the ports were stored
    // along with the new row.
    EXPECT_EQ(back->inport.size(), 1u);
    EXPECT_EQ(back->wndchannel.size(), 1u);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_CUBE WHERE OID = ? AND GROUPID = 'RT_CUBE.ROOT.ID'", unit->oid), 1);

    // Moves the unit out of the root group directly in the database. Otherwise the next modify
    // could not show whether it kept the stored group or fell back to the root.
    Exec("UPDATE RT_CUBE SET GROUPID = 'grp-1';");
    auto bare = Box(false);
    bare->oid = unit->oid;
    ASSERT_EQ(Modify(t, bare, &where), Res(kOk));
    EXPECT_EQ(where, L"grp-1");
    EXPECT_EQ(Count("SELECT count(*) FROM RT_CUBE WHERE OID = ? AND GROUPID = 'grp-1'", unit->oid), 1);
    back = std::dynamic_pointer_cast<CUBE_RESOURCE>(Read(t, unit->oid, true));
    ASSERT_TRUE(back);
    // The bare unit has no ports, so the modify has to remove the stored ones and not merely add
    // to them.
    EXPECT_TRUE(back->inport.empty()) << "the modify rewrites the ports";
}

TEST_F(TablesTest, WallMirrorZones)
{
    CWallMirrorResourceTable t;
    auto m = std::make_shared<WALL_MIRROR_RESOURCE>();
    m->oid = L"RT_WALLMIRROR.1";
    m->name = L"Spiegel «A»";
    m->enable = true;
    m->UseWallMirror = true;
    MIRROR_TARGET z1, z2;
    // The first zone has two target devices and the second none, on the same wall. This checks
    // that a zone without devices is still stored and that devices stay with their own zone.
    z1.MirrorZone = {L"RT_WALL.1", 0, 1, 2, 3};
    z1.device = {L"md-1", L"md-ü"};
    z2.MirrorZone = {L"RT_WALL.1", 4, 4, 5, 5};
    m->targets = {z1, z2};
    ASSERT_EQ(Add(t, m, L"ignored"), Res(kOk));
    auto back = std::dynamic_pointer_cast<WALL_MIRROR_RESOURCE>(Read(t, m->oid, true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, m->name);
    EXPECT_TRUE(back->enable);
    EXPECT_TRUE(back->UseWallMirror);
    ASSERT_EQ(back->targets.size(), 2u);
    EXPECT_EQ(back->targets.front().MirrorZone, z1.MirrorZone);
    EXPECT_EQ(back->targets.front().device, z1.device);
    EXPECT_TRUE(back->targets.back().device.empty());
    // The written record does not set the walls; they are gathered from the zones. Two zones on
    // RT_WALL.1 give one entry, because the result is a set.
    EXPECT_EQ(back->walls, (std::set<std::wstring>{L"RT_WALL.1"}));
    auto brief = std::dynamic_pointer_cast<BASE_WALL_MIRROR_RESOURCE>(Read(t, m->oid, false));
    ASSERT_TRUE(brief);
    EXPECT_FALSE(std::dynamic_pointer_cast<WALL_MIRROR_RESOURCE>(brief));
    EXPECT_EQ(brief->walls, back->walls);

    // A brief record renames and keeps the zones; a full one with no zones clears them.
    auto rename = std::make_shared<BASE_WALL_MIRROR_RESOURCE>();
    // The base class has no zones to offer, so the modify cannot mistake it for a request to clear
    // them.
    rename->oid = m->oid;
    rename->name = L"镜像";
    ASSERT_EQ(Modify(t, rename), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM WALL_MIRROR_ZONE WHERE OID = ?", m->oid), 2);
    EXPECT_EQ(Read(t, m->oid, false)->name, L"镜像");
    // The full class with an empty target list means something else than the brief record: here
    // the zones are to go.
    auto cleared = std::make_shared<WALL_MIRROR_RESOURCE>();
    cleared->oid = m->oid;
    cleared->name = L"leer";
    ASSERT_EQ(Modify(t, cleared), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM WALL_MIRROR_ZONE WHERE OID = ?", m->oid), 0);

    // Failures: missing id, duplicate name, wrong class; a failing zone write
    // leaves the mirror as it was.
    auto ghost = std::make_shared<WALL_MIRROR_RESOURCE>();
    ghost->oid = L"ghost";
    ghost->name = L"ghost";
    EXPECT_EQ(Modify(t, ghost), Res(kNotDone));
    auto dup = std::make_shared<WALL_MIRROR_RESOURCE>();
    dup->oid = L"RT_WALLMIRROR.2";
    // The first mirror was renamed to this just above, so the name is taken while the id is free.
    // The one zone would show up in the count if the refused add had written it.
    dup->name = L"leer";
    dup->targets = {z1};
    EXPECT_EQ(Add(t, dup, {}), Res(kNameUnique));
    EXPECT_EQ(Count("SELECT count(*) FROM WALL_MIRROR_ZONE WHERE OID = ?", dup->oid), 0);
    EXPECT_EQ(Add(t, std::make_shared<TVK_RESOURCE>(L"x", RT_WALLMIRROR, L"x", 0u), {}), Res(kNotDone));
    // SQLite runs this trigger for each zone insert and RAISE(ABORT) makes the statement fail,
    // which stands in for a write error in the middle of a modify.
    Exec("CREATE TRIGGER no_zone BEFORE INSERT ON WALL_MIRROR_ZONE BEGIN SELECT RAISE(ABORT, 'zone refused'); END;");
    // Copies the id and both zones of the first record, so the modify reaches the zone insert that
    // the trigger refuses.
    auto failing = std::make_shared<WALL_MIRROR_RESOURCE>(*m);
    failing->name = L"neu";
    EXPECT_EQ(Modify(t, failing), Res(kFailed));
    // The old name proves that the change of the main row is undone together with the failed zone
    // write.
    EXPECT_EQ(Read(t, m->oid, false)->name, L"leer");
    // The trigger has to go before the next modify, which stores zones again.
    Exec("DROP TRIGGER no_zone;");

    // A delete that fails keeps every row and hands back no deleted record
    // (a change message must not name what is still there).
    ASSERT_EQ(Modify(t, m), Res(kOk));
    // The mirror has just been given its two zones back, so the failing delete has rows that it
    // must keep.
    TVK_RESOURCE_LIST deleted;
    // The refusal sits on the mirror's main row. Zone rows that the delete may already have
    // removed must therefore come back when it fails.
    Exec("CREATE TRIGGER keep_mirror BEFORE DELETE ON RT_WALLMIRROR BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    EXPECT_EQ(Delete(t, m, L"RT_USER.admin", {}, &deleted), Res(kFailed));
    EXPECT_TRUE(deleted.empty());
    EXPECT_TRUE(Read(t, m->oid, true));
    EXPECT_GT(Count("SELECT count(*) FROM WALL_MIRROR_ZONE WHERE OID = ?", m->oid), 0);
    Exec("DROP TRIGGER keep_mirror;");

    // Delete by id takes the zones along.
    ASSERT_EQ(Delete(t, m, L"RT_USER.admin", {}, &deleted), Res(kOk));
    // The list was still empty after the failed attempt, so the single entry belongs to this
    // delete.
    EXPECT_EQ(deleted.size(), 1u);
    EXPECT_FALSE(Read(t, m->oid, true));
    EXPECT_EQ(Count("SELECT count(*) FROM WALL_MIRROR_ZONE WHERE OID = ?", m->oid), 0);
}

namespace {

// Builds a window in which only type, left edge and parameter text vary; two calls with equal
// arguments give equal windows, which the set test needs.
MODE_WINDOW TempWindow(int type, int left, const std::wstring &param)
{
    MODE_WINDOW w;
    w.type = type;
    w.rect = {left, 10, 640, 480};
    w.paramfile = param;
    w.zOrder = 2;
    w.subWindowType = L"sub";
    w.Transparent = 30;
    return w;
}

} // namespace

// Temporary window sets: one record per set in every listing, windows in
// their order (equal windows both kept), a rewrite replaces the set whole,
// a failing window keeps the old set, and the delete succeeds.
TEST_F(TablesTest, TemporaryWindowSets)
{
    CTempWindowsResourceTable t;
    auto m = std::make_shared<MODE_RESOURCE>();
    m->oid = L"tmp-1";
    m->wallid = L"RT_WALL.1";
    // The first two windows are equal in each field. A store that treated them as one would return
    // two windows where three are expected.
    m->windows.window = {TempWindow(1, 0, L"Fenster-ä"), TempWindow(1, 0, L"Fenster-ä"), TempWindow(2, 5, L"b")};
    ASSERT_EQ(Add(t, m, {}), Res(kOk));
    auto other = std::make_shared<MODE_RESOURCE>();
    other->oid = L"tmp-2";
    other->windows.window = {TempWindow(3, 1, L"x")};
    ASSERT_EQ(Add(t, other, {}), Res(kOk));

    auto brief = std::dynamic_pointer_cast<BASE_MODE_RESOURCE>(Read(t, m->oid, false));
    ASSERT_TRUE(brief);
    // The set was given no name; the brief record shows the parameter text of its first window in
    // that place.
    EXPECT_EQ(brief->name, L"Fenster-ä");
    EXPECT_EQ(brief->wallid, L"RT_WALL.1");
    auto full = std::dynamic_pointer_cast<MODE_RESOURCE>(Read(t, m->oid, true));
    ASSERT_TRUE(full);
    ASSERT_EQ(full->windows.window.size(), 3u);
    // The only window of type 2 was written last, so its place at the end shows that the order was
    // kept.
    EXPECT_EQ(full->windows.window.back().type, 2);
    EXPECT_EQ(full->windows.window.front().subWindowType, L"sub");
    EXPECT_EQ(full->windows.window.front().Transparent, 30);
    // The two sets hold three and one windows, four rows together, yet each listing must give two
    // records, one for each set.
    for (bool detail : {false, true}) {
        TVK_RESOURCE_LIST all;
        t.EnumResource(db, nullptr, detail, {}, all);
        EXPECT_EQ(all.size(), 2u) << detail;
    }

    // A rewrite replaces the set; a failing window leaves the stored one.
    m->windows.window = {TempWindow(4, 9, L"neu")};
    // An add with a known id is not refused here as in other tables but replaces the set: three
    // rows become one.
    ASSERT_EQ(Add(t, m, {}), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_TEMP_WINDOWS WHERE OID = ?", m->oid), 1);
    // Only the window with this parameter text is refused, so a set can fail after some of its
    // windows were written.
    Exec("CREATE TRIGGER no_win BEFORE INSERT ON RT_TEMP_WINDOWS WHEN NEW.PARAM_FILE = 'bad' BEGIN "
         "SELECT RAISE(ABORT, 'refused'); END;");
    auto bad = std::make_shared<MODE_RESOURCE>(*m);
    // The good window comes first, so the refusal may strike when old rows are gone and a new one
    // is in place. The stored set must still be the earlier one.
    bad->windows.window = {TempWindow(1, 0, L"ok"), TempWindow(1, 0, L"bad")};
    EXPECT_EQ(Add(t, bad, {}), Res(kFailed));
    // The name comes from the first window, so this reads the stored set: the earlier text, not
    // the one from the failed add.
    EXPECT_EQ(Read(t, m->oid, false)->name, L"neu");
    EXPECT_EQ(Add(t, std::make_shared<BASE_MODE_RESOURCE>(), {}), Res(kNotDone));

    TVK_RESOURCE_LIST deleted;
    ASSERT_EQ(Delete(t, m, L"RT_USER.admin", {}, &deleted), Res(kOk));
    EXPECT_EQ(deleted.size(), 1u);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_TEMP_WINDOWS WHERE OID = ?", m->oid), 0);
    // The other set shares the table, so its survival shows that the delete is limited to one id.
    EXPECT_TRUE(Read(t, other->oid, true));
}

// Colour-temperature plans: one row per sending box, a second add of a box
// rewrites its row, a plan read by id gives every box, a delete takes all.
TEST_F(TablesTest, ColourTemperaturePlans)
{
    CSendBoxColorTempraturePlanTable t;
    // Makes the row for one box of a plan. The three colour values are r, r + 1 and r + 2, so they
    // differ from one another.
    auto box = [](const wchar_t *plan, const wchar_t *sendbox, uint32_t r) {
        auto p = std::make_shared<LED_COLORTEMPERATUE_PLAN>();
        p->oid = plan;
        p->targetOid = sendbox;
        p->color_r = r;
        p->color_g = r + 1;
        p->color_b = r + 2;
        return p;
    };
    ASSERT_EQ(Add(t, box(L"plan-1", L"box-Ä", 10), {}), Res(kOk));
    ASSERT_EQ(Add(t, box(L"plan-1", L"box-2", 20), {}), Res(kOk));
    ASSERT_EQ(Add(t, box(L"plan-1", L"box-Ä", 30), {}), Res(kOk));
    // Of the four adds, three go to plan-1, and two of those name the same box. That leaves two
    // rows for plan-1 and one for plan-2, so a row is identified by plan and box together.
    ASSERT_EQ(Add(t, box(L"plan-2", L"box-Ä", 40), {}), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SENDBOXCOLORTEMPRATURE WHERE OID = ?", L"plan-1"), 2);
    TVK_RESOURCE_LIST rows;
    t.EnumDetailResourceByOid(db, L"plan-1", 0, rows);
    ASSERT_EQ(rows.size(), 2u);
    // Collected by box, so the check does not depend on the order in which the rows arrive.
    std::map<std::wstring, uint32_t> red;
    for (auto &r : rows) {
        auto p = std::dynamic_pointer_cast<LED_COLORTEMPERATUE_PLAN>(r);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->oid, L"plan-1");
        red[p->targetOid] = p->color_r;
    }
    // Red 30 for the box that was added twice shows that the later row replaced the one with 10.
    EXPECT_EQ(red, (std::map<std::wstring, uint32_t>{{L"box-2", 20}, {L"box-Ä", 30}}));
    // A modify naming a box the plan does not have yet adds a row, taking the count from two to
    // three.
    ASSERT_EQ(Modify(t, box(L"plan-1", L"box-3", 50)), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SENDBOXCOLORTEMPRATURE WHERE OID = ?", L"plan-1"), 3);
    EXPECT_EQ(Add(t, std::make_shared<TVK_RESOURCE>(L"plan-1", RT_SENDBOXCOLORTEMPRATURE, L"", 0u), {}), Res(kNotDone));
    TVK_RESOURCE_LIST deleted;
    // The box is left empty: the delete goes by the plan id alone and hands back one record for
    // each of the three rows.
    ASSERT_EQ(Delete(t, box(L"plan-1", L"", 0), L"RT_USER.admin", {}, &deleted), Res(kOk));
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SENDBOXCOLORTEMPRATURE WHERE OID = ?", L"plan-1"), 0);
    // The other plan also has a row for a box of the same name, which must stay.
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SENDBOXCOLORTEMPRATURE WHERE OID = ?", L"plan-2"), 1);
}

// A processor with two sub-systems: each sub-system's boards are kept under
// its own system id (equal boards of two systems both stay), the processor's
// own boards read back without the sub-systems', and the whole processor is
// rewritten or removed in one piece.
// A port row the file refuses fails the whole write of its device: the
// processor (or matrix) is not stored without its ports, and a modify leaves
// the stored row and ports as they were.
TEST_F(TablesTest, ARefusedPortRowFailsTheWholeDeviceWrite)
{
    CProcessorResourceTable t;
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = L"RT_PROCESSOR.ports";
    p->name = L"ports";
    SPATH_INPUT_DYNAMIC in;
    in.logicno = 1;
    p->inport = {in};
    SPATH_OUTPUT_STATIC out;
    out.logicno = 1;
    p->outport = {out};
    // The triggers refuse channel 9 only. The first add uses channel 1 and passes, and later
    // writes fail on the one port added for that purpose.
    Exec("CREATE TRIGGER refuse_in BEFORE INSERT ON INPORT WHEN NEW.CHANNEL = 9 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    Exec("CREATE TRIGGER refuse_out BEFORE INSERT ON OUTPORT WHEN NEW.CHANNEL = 9 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ASSERT_EQ(Add(t, p, L"RT_PROCESSOR.ROOT.ID"), Res(kOk));
    // Input and output rows are refused in turn, so a failure in either port table is shown to
    // undo the whole write.
    for (const bool inputs : {true, false}) {
        SCOPED_TRACE(inputs ? "an input row" : "an output row");
        // Starts from a copy of the good record, which keeps p unchanged for the second round. The
        // copy holds a valid port and then gains the refused one.
        auto refused = std::make_shared<PROCESSOR_RESOURCE>(*p);
        refused->name = L"renamed";
        (inputs ? refused->inport.emplace_back().logicno : refused->outport.emplace_back().logicno) = 9;
        EXPECT_NE(Modify(t, refused), Res(kOk));
        // The name is still the old one, so the rename in the same modify was undone. One row in
        // each port table means that the old ports were neither lost nor joined by new ones.
        EXPECT_EQ(Count("SELECT count(*) FROM RT_PROCESSOR WHERE OID = ? AND NAME = 'ports'", p->oid), 1);
        EXPECT_EQ(Count("SELECT count(*) FROM INPORT WHERE OID = ?", p->oid), 1);
        EXPECT_EQ(Count("SELECT count(*) FROM OUTPORT WHERE OID = ?", p->oid), 1);
        // The same ports under a free id and name turn the attempt into an add, where the port is
        // again the only reason to fail.
        refused->oid = L"RT_PROCESSOR.new";
        refused->name = L"new";
        EXPECT_NE(Add(t, refused, L"RT_PROCESSOR.ROOT.ID"), Res(kOk));
        EXPECT_EQ(Count("SELECT count(*) FROM RT_PROCESSOR WHERE OID = ?", refused->oid), 0);
        // The copy also carries a valid input, so a count of zero shows that rows written before
        // the failure are gone too.
        EXPECT_EQ(Count("SELECT count(*) FROM INPORT WHERE OID = ?", refused->oid), 0);
    }
}

TEST_F(TablesTest, ProcessorWithTwoSubSystems)
{
    CProcessorResourceTable t;
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = L"RT_PROCESSOR.1";
    p->name = L"Prozessor Süd";
    p->model = L"VP-1";
    p->ctrlstring = L"127.0.0.1:4000";
    p->commversion = L"1.2";
    p->row = 2;
    p->column = 4;
    p->unitwidth = 1920;
    p->unitheight = 1080;
    p->beginindex = {0, 0};
    p->endindex = {3, 1};
    p->strsysid = L"main";
    p->extra = {{L"a", L"b"}};
    // This one board is used for the main system and for both sub-systems, so the three uses
    // differ in nothing but their system id.
    const DISPLAY_OUTPUT board{L"10.0.0.1", {1, 1}, 3, 0};
    p->display = {board, {L"10.0.0.1", {2, 1}, 3, 1}};
    // A backup board and the collect addresses are kept apart from the normal boards and must
    // return in their own lists.
    p->displaybackup = {{L"10.0.0.9", {0, 0}, 1, 0}};
    p->collect = {L"10.0.0.50", L"10.0.0.51"};
    DISPLAY_DEVICE a, b;
    a.strsysid = L"sys-A";
    a.row = 1;
    a.column = 2;
    a.display = {board};
    a.ctrlstring = L"ctl-a";
    b.strsysid = L"sys-B";
    b.display = {board};
    // The second sub-system has only an id and a board. It still has to come back as an entry of
    // its own, after the first.
    p->lstdisplaydev = {a, b};
    SPATH_INPUT_DYNAMIC in;
    in.logicno = 1;
    in.support = {7};
    p->inport = {in};
    ASSERT_EQ(Add(t, p, L"RT_PROCESSOR.ROOT.ID"), Res(kOk));

    // The same board under the main system and both sub-systems: three rows.
    EXPECT_EQ(Count("SELECT count(*) FROM PROCESSOR_BORADS WHERE OID = ? AND BORAD_TYPE = 'NORMAL' AND IP = '10.0.0.1'"
                    " AND SLOT = 3 AND CHANNEL = 0",
                    p->oid),
              3);
    auto back = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(Read(t, p->oid, true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, p->name);
    EXPECT_EQ(back->commversion, L"1.2");
    EXPECT_EQ(back->endindex, p->endindex);
    EXPECT_EQ(back->extra, p->extra);
    // Four normal boards are stored for this processor: two of the main system and one for each
    // sub-system. The main list must contain its own two and not the others.
    EXPECT_EQ(back->display.size(), 2u);
    EXPECT_EQ(back->displaybackup.size(), 1u);
    EXPECT_EQ(back->collect, p->collect);
    EXPECT_EQ(back->inport.size(), 1u);
    ASSERT_EQ(back->lstdisplaydev.size(), 2u);
    EXPECT_EQ(back->lstdisplaydev.front().strsysid, L"sys-A");
    EXPECT_EQ(back->lstdisplaydev.front().ctrlstring, L"ctl-a");
    EXPECT_EQ(back->lstdisplaydev.front().column, 2u);
    ASSERT_EQ(back->lstdisplaydev.front().display.size(), 1u);
    EXPECT_EQ(back->lstdisplaydev.front().display.front().cube, board.cube);
    std::list<DISPLAY_OUTPUT> subB;
    // Reads the boards of one sub-system directly; the system id and the board kind together
    // select the single row.
    CProcessorResourceTable::ReadBoards(db, p->oid, L"sys-B", subB, L"NORMAL");
    EXPECT_EQ(subB.size(), 1u);

    // Modify keeps the group and rewrites the boards; failures write nothing.
    p->lstdisplaydev.pop_back();
    // The last sub-system, sys-B, has just been taken off the record, and the modify must remove
    // its boards as well.
    p->name = L"处理器";
    std::wstring group;
    ASSERT_EQ(Modify(t, p, &group), Res(kOk));
    EXPECT_EQ(group, L"RT_PROCESSOR.ROOT.ID");
    EXPECT_EQ(Count("SELECT count(*) FROM PROCESSOR_BORADS WHERE OID = ? AND SYSID = 'sys-B'", p->oid), 0);
    // A modify of a processor not stored adds it in the root group (unless
    // the add itself is refused: here by the name another one holds).
    auto ghost = std::make_shared<PROCESSOR_RESOURCE>(*p);
    // The copy keeps the current name of the stored processor. The modify turns into an add for
    // the unknown id and then fails on that name.
    ghost->oid = L"ghost";
    EXPECT_EQ(Modify(t, ghost), Res(kNameUnique));
    EXPECT_EQ(Count("SELECT count(*) FROM PROCESSOR_BORADS WHERE OID = 'ghost'"), 0);
    {
        auto found = std::make_shared<PROCESSOR_RESOURCE>(*p);
        found->oid = L"orv.600t-10.0.0.7";
        // With a name of its own the same kind of modify succeeds and stores the processor.
        found->name = L"10.0.0.7";
        std::wstring foundGroup;
        ASSERT_EQ(Modify(t, found, &foundGroup), Res(kOk));
        EXPECT_EQ(foundGroup, L"RT_PROCESSOR.ROOT.ID");
        EXPECT_EQ(Count("SELECT count(*) FROM RT_PROCESSOR WHERE OID = ? AND GROUPID = 'RT_PROCESSOR.ROOT.ID'",
                        found->oid),
                  1);
        auto read = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(Read(t, found->oid, true));
        ASSERT_TRUE(read);
        // The copied boards were written too, so the path that adds through a modify stores the
        // whole processor and not just its main row.
        EXPECT_EQ(read->display.size(), 2u);
        // Removed again so that the rest of the test deals with the first processor only.
        ASSERT_EQ(Delete(t, found), Res(kOk));
    }
    EXPECT_EQ(Add(t, ghost, L"RT_PROCESSOR.ROOT.ID"), Res(kNameUnique));
    EXPECT_EQ(Count("SELECT count(*) FROM PROCESSOR_BORADS WHERE OID = 'ghost'"), 0);
    EXPECT_EQ(Add(t, std::make_shared<BASE_PROCESSOR_RESOURCE>(), L"RT_PROCESSOR.ROOT.ID"), Res(kNotDone));

    ASSERT_EQ(Delete(t, p), Res(kOk));
    // The placeholder ?1 uses the one bound id in all three counts, and a sum of zero means that
    // each of them is zero.
    EXPECT_EQ(Count("SELECT (SELECT count(*) FROM PROCESSOR_BORADS WHERE OID = ?1) + (SELECT count(*) FROM INPORT "
                    "WHERE OID = ?1) + (SELECT count(*) FROM RT_PROCESSOR WHERE OID = ?1)",
                    p->oid),
              0);
}

// The multi-port device family: each type stores and reads back its own
// record class with ports; a codec box keeps its timed switches (64-bit time)
// through add, update and modify; a multi-device keeps its number on update.
TEST_F(TablesTest, MultiPortDevices)
{
    struct Case {
        int type;
        const char *table;
    };
    // Each entry pairs a type code with its table name, which also serves as the start of the
    // record id and in the count queries.
    const Case cases[] = {{RT_MDEVICE, "RT_MDEVICE"},         {RT_PREVIEW, "RT_PREVIEW"},   {RT_MATRIX, "RT_MATRIX"},
                          {RT_DISTRIBUTOR, "RT_DISTRIBUTOR"}, {RT_MARK_BOX, "RT_MARK_BOX"}, {RT_DVS, "RT_DVS"},
                          {RT_NDECOLLATOR, "RT_NDECOLLATOR"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        auto t = CreateTypedTable(c.type);
        ASSERT_TRUE(t);
        // The record comes from the factory, so each type is written with its own class. The cast
        // requires that class to be an MDEVICE_RESOURCE or derived from it.
        auto rec = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(CreateResourceRecord(c.type, true));
        ASSERT_TRUE(rec);
        // Widens the table name one character at a time, which is enough for plain ASCII, giving
        // ids such as RT_DVS.1.
        rec->oid = std::wstring(c.table, c.table + std::strlen(c.table)) + L".1";
        rec->name = L"Gerät Ü";
        rec->model = L"M-1";
        rec->ctrlstring = L"127.0.0.1:1";
        rec->extra = {{L"x", L"y"}};
        SPATH_INPUT_DYNAMIC in;
        in.logicno = 1;
        in.support = {7};
        rec->inport = {in};
        // The cast is null for types without outputs, so the same loop serves the whole family and
        // adds the extra parts only where the class has them.
        auto matrix = std::dynamic_pointer_cast<MATRIX_RESOURCE>(rec);
        if (matrix) {
            SPATH_OUTPUT_STATIC out;
            out.logicno = 3;
            out.support = {7};
            // Two copies of one port, the second then renumbered from 3 to 4, so that they are
            // different ports.
            matrix->outport = {out, out};
            matrix->outport.back().logicno = 4;
        }
        auto dvs = std::dynamic_pointer_cast<DVS_RESOURCE>(rec);
        if (dvs) {
            // 5000000000 is above 4294967296, so it would be cut if stored in 32 bits. The other
            // switch takes a negative time to check that the sign is kept.
            dvs->timedOn = {true, 2, 5000000000LL, 62};
            dvs->timeOff = {false, 1, -7, 1};
        }
        auto decoder = std::dynamic_pointer_cast<NDECOLLATOR_RESOURCE>(rec);
        if (decoder) {
            DECODER_OUTPUT o;
            o.row = 0;
            o.column = 1;
            o.outport = 2;
            DECODER_WINDOW w;
            w.inport = 1;
            w.wndrect = {0, 0, 960, 540};
            // Two windows on one output that differ only in their input, 1 and 3, so they must be
            // stored as separate rows and in order.
            o.window = {w, w};
            o.window.back().inport = 3;
            decoder->decollator = {o};
        }
        ASSERT_EQ(Add(*t, rec, L"grp"), Res(kOk));
        // The same device again fails (on its name, id or number) and keeps the row.
        EXPECT_NE(Add(*t, rec, L"grp"), Res(kOk));
        // The repeated add must neither create a second row nor remove the first.
        EXPECT_EQ(Count("SELECT count(*) FROM " + std::string(c.table) + " WHERE OID = ?", rec->oid), 1);
        auto back = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(Read(*t, rec->oid, true));
        ASSERT_TRUE(back);
        // Base references give typeid a polymorphic operand, so the dynamic classes are compared.
        // Equal classes mean that the read rebuilt the exact record type and not just a common
        // base.
        const TVK_RESOURCE &backRecord = *back, &written = *rec;
        EXPECT_EQ(typeid(backRecord), typeid(written));
        EXPECT_EQ(back->name, rec->name);
        EXPECT_EQ(back->extra, rec->extra);
        EXPECT_EQ(back->inport.size(), 1u);
        if (matrix) {
            EXPECT_EQ(std::dynamic_pointer_cast<MATRIX_RESOURCE>(back)->outport.size(), 2u);
        }
        if (dvs) {
            auto v = std::dynamic_pointer_cast<DVS_RESOURCE>(back);
            EXPECT_EQ(v->timedOn.time, 5000000000LL);
            EXPECT_TRUE(v->timedOn.enable);
            EXPECT_EQ(v->timedOn.week, 62);
            EXPECT_EQ(v->timeOff.time, -7);
        }
        if (decoder) {
            auto d = std::dynamic_pointer_cast<NDECOLLATOR_RESOURCE>(back);
            ASSERT_EQ(d->decollator.size(), 1u);
            EXPECT_EQ(d->decollator.front().outport, 2u);
            ASSERT_EQ(d->decollator.front().window.size(), 2u);
            EXPECT_EQ(d->decollator.front().window.back().inport, 3u);
            EXPECT_EQ(d->decollator.front().window.front().wndrect.width, 960u);
        }
        // Remembered so that the updates below can be checked against it.
        const uint32_t number = back->kvmID;
        if (c.type == RT_MDEVICE || c.type == RT_NDECOLLATOR) {
            EXPECT_GE(number, 65537u);
        }

        // Update twice: the row keeps its number and the timed switches stay.
        rec->kvmID = 0;
        // The number was set to 0 just before, so an update that copied it from the record would
        // be noticed.
        rec->name = L"设备";
        ASSERT_EQ(Update(*t, rec, L"grp"), Res(kOk));
        // A second run finds the row left by the first, which would reveal a loss that only shows
        // when an updated row is updated again.
        ASSERT_EQ(Update(*t, rec, L"grp"), Res(kOk));
        back = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(Read(*t, rec->oid, true));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name, L"设备");
        EXPECT_EQ(back->kvmID, number);
        if (dvs) {
            EXPECT_EQ(std::dynamic_pointer_cast<DVS_RESOURCE>(back)->timedOn.time, 5000000000LL);
        }

        // Modify: missing id fails; the group stays; a duplicate name fails.
        auto ghost = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(CreateResourceRecord(c.type, true));
        ghost->oid = L"ghost";
        ghost->name = L"ghost";
        EXPECT_EQ(Modify(*t, ghost), Res(kNotDone));
        std::wstring group;
        ASSERT_EQ(Modify(*t, rec, &group), Res(kOk));
        EXPECT_EQ(group, L"grp");
        // The stored device got this name in the updates, so the add of the ghost must now fail on
        // the name, although its id is free.
        ghost->name = L"设备";
        EXPECT_EQ(Add(*t, ghost, L"grp"), Res(kNameUnique));
        EXPECT_EQ(Add(*t, std::make_shared<TVK_DEVICE_RESOURCE>(), L"grp"), Res(kNotDone));

        ASSERT_EQ(Delete(*t, rec), Res(kOk));
        // The count includes the decoder tables for each type. They hold no rows of this id where
        // the type has no decoder, so one query fits the whole loop.
        EXPECT_EQ(Count("SELECT (SELECT count(*) FROM INPORT WHERE OID = ?1) + (SELECT count(*) FROM OUTPORT WHERE "
                        "OID = ?1) + (SELECT count(*) FROM NDECOLLATOR WHERE OID = ?1) + (SELECT count(*) FROM "
                        "NDECOLLATOR_WINDOW WHERE OID = ?1)",
                        rec->oid),
                  0);
        EXPECT_FALSE(Read(*t, rec->oid, false));
    }
}

// Video recorders: a full device record round-trips with its inputs; the
// header-only record a request decodes for a recorder is stored too, and a
// modify or update through it renames the recorder and keeps the stored
// columns and inputs; records without an id or a name are refused.
TEST_F(TablesTest, VideoRecorders)
{
    auto t = CreateTypedTable(RT_DVR);
    ASSERT_TRUE(dynamic_cast<CDVRResourceTable *>(t.get()));
    ASSERT_EQ(t->tableName(), L"RT_DVR");

    auto rec = std::make_shared<MDEVICE_RESOURCE>();
    // The record class is shared with other devices and not special to recorders, so the type is
    // set by hand.
    rec->type = RT_DVR;
    rec->oid = L"RT_DVR.1";
    rec->name = L"Aufzeichnung Süd";
    rec->model = L"REC-8";
    rec->ctrlstring = L"127.0.0.1:8000";
    rec->extra = {{L"channels", L"8"}};
    SPATH_INPUT_DYNAMIC in;
    in.logicno = 2;
    in.support = {7};
    rec->inport = {in};
    ASSERT_EQ(Add(*t, rec, L"grp"), Res(kOk));
    auto sameId = std::make_shared<MDEVICE_RESOURCE>(*rec);
    // With a new name, the id is all that can clash, which makes the expected result certain.
    sameId->name = L"another name";
    EXPECT_EQ(Add(*t, sameId, L"grp"), Res(kOidUnique)) << "an add never replaces a recorder";
    EXPECT_EQ(Count("SELECT count(*) FROM RT_DVR WHERE OID = ? AND GROUPID = 'grp'", rec->oid), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM INPORT WHERE OID = ?", rec->oid), 1);

    // Reads the recorder afresh and checks that everything except the name is as first added. It
    // is called after each rename and after the refused writes. A failed ASSERT leaves only this
    // lambda, not the test.
    auto expectStored = [&](const std::wstring &name) {
        auto back = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(Read(*t, rec->oid, true));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type, RT_DVR);
        EXPECT_EQ(back->name, name);
        EXPECT_EQ(back->model, L"REC-8");
        EXPECT_EQ(back->ctrlstring, L"127.0.0.1:8000");
        EXPECT_EQ(back->extra, rec->extra);
        ASSERT_EQ(back->inport.size(), 1u);
        EXPECT_EQ(back->inport.front().logicno, 2u);
        auto brief = std::dynamic_pointer_cast<TVK_DEVICE_RESOURCE>(Read(*t, rec->oid, false));
        ASSERT_TRUE(brief);
        // The brief form gives the number of ports in place of the ports themselves.
        EXPECT_EQ(brief->inportcount, 1u);
        EXPECT_EQ(brief->outportcount, 0u);
    };
    expectStored(L"Aufzeichnung Süd");

    // The header-only form: modify and update rename and keep the rest.
    auto header = CreateResourceRecord(RT_DVR, true);
    // For other types the factory gives a full device record, but for recorders a plain header.
    // Such a record has no model, address or inputs, so a write through it must not treat them as
    // emptied.
    ASSERT_FALSE(std::dynamic_pointer_cast<MDEVICE_RESOURCE>(header)) << "requests carry a recorder's header alone";
    header->type = RT_DVR;
    header->oid = rec->oid;
    header->name = L"录像机";
    std::wstring group;
    ASSERT_EQ(Modify(*t, header, &group), Res(kOk));
    EXPECT_EQ(group, L"grp");
    expectStored(L"录像机");
    header->name = L"Recorder";
    ASSERT_EQ(Update(*t, header, L"grp"), Res(kOk));
    expectStored(L"Recorder");

    // A new recorder from its header alone.
    auto second = std::make_shared<TVK_RESOURCE>(L"RT_DVR.2", RT_DVR, L"Zweiter", 0u);
    // A header is enough to create a recorder; what it cannot carry reads back empty.
    ASSERT_EQ(Add(*t, second, L"grp"), Res(kOk));
    auto secondBack = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(Read(*t, L"RT_DVR.2", true));
    ASSERT_TRUE(secondBack);
    EXPECT_EQ(secondBack->name, L"Zweiter");
    EXPECT_TRUE(secondBack->model.empty());
    EXPECT_TRUE(secondBack->inport.empty());
    EXPECT_EQ(ReadGroup(*t, L"grp", false).size(), 2u);
    auto clash = std::make_shared<TVK_RESOURCE>(L"RT_DVR.3", RT_DVR, L"Zweiter", 0u);
    // Here the id is free and the name belongs to the second recorder.
    EXPECT_EQ(Add(*t, clash, L"grp"), Res(kNameUnique));

    // Refused input: nothing written, the stored recorders untouched.
    struct Bad {
        const char *what;
        TVK_RESOURCE_PTR record;
    };
    // The nameless record uses the id of the stored recorder, so an accepted write would blank its
    // name and be caught by the check after the loop. The record without an id does have a name,
    // which must not be enough.
    const Bad bad[] = {
        {"no record", nullptr},
        {"empty id", std::make_shared<TVK_RESOURCE>(L"", RT_DVR, L"nameless id", 0u)},
        {"empty name", std::make_shared<TVK_RESOURCE>(L"RT_DVR.1", RT_DVR, L"", 0u)},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(Add(*t, b.record, L"grp"), Res(kNotDone));
        EXPECT_EQ(Update(*t, b.record, L"grp"), Res(kNotDone));
        EXPECT_EQ(Modify(*t, b.record), Res(kNotDone));
    }
    // Two recorders were stored before the loop, so the nine refused calls added none and removed
    // none.
    EXPECT_EQ(Count("SELECT count(*) FROM RT_DVR"), 2);
    expectStored(L"Recorder");
    auto ghost = std::make_shared<TVK_RESOURCE>(L"RT_DVR.ghost", RT_DVR, L"ghost", 0u);
    EXPECT_EQ(Modify(*t, ghost), Res(kNotDone)) << "a modify adds no recorder";
    EXPECT_EQ(Count("SELECT count(*) FROM RT_DVR WHERE OID = 'RT_DVR.ghost'"), 0);

    // Delete takes the row and its inputs.
    ASSERT_EQ(Delete(*t, std::make_shared<TVK_RESOURCE>(rec->oid, RT_DVR, L"", 0u)), Res(kOk));
    // The delete was given a record with an id and an empty name, so the id alone decides what
    // goes.
    EXPECT_FALSE(Read(*t, rec->oid, true));
    EXPECT_EQ(Count("SELECT count(*) FROM INPORT WHERE OID = ?", rec->oid), 0);
    EXPECT_TRUE(Read(*t, L"RT_DVR.2", false));
}

// Devices behind the processor's KVM outputs (35, 38) are left out of reads
// made for a client that is not a KVM client: from the port summaries of the
// whole family and from the multi-device's detail; the matrix family's detail
// and reads made for no user keep them.
TEST_F(TablesTest, KvmFilterOfMultiPortDevices)
{
    // Three readers that differ in id and user agent. The filter applies to the first; both others
    // are treated as KVM clients.
    INNER_ONLINE_USER_RESOURCE operatorUser(1), kvmClient(2), stelk(3);
    operatorUser.SetUserAgent(L"PlexaExplorer");
    kvmClient.SetUserAgent(L"KVMServer/2.1");
    stelk.SetUserAgent(L"stelk");
    struct Case {
        int type;
        const char *table;
        int support;
        // Whether a reader who is not a KVM client misses the device in the brief and in the
        // detailed listing. For a matrix with 38 that is missing in the brief one and present in
        // the detailed one; a multi-device with 7 is present in both.
        bool hiddenBase, hiddenDetail;
    };
    const Case cases[] = {
        {RT_MDEVICE, "RT_MDEVICE", 35, true, true},   {RT_MDEVICE, "RT_MDEVICE", 38, true, true},
        {RT_MDEVICE, "RT_MDEVICE", 7, false, false},  {RT_PREVIEW, "RT_PREVIEW", 35, true, false},
        {RT_MATRIX, "RT_MATRIX", 38, true, false},    {RT_DVS, "RT_DVS", 35, true, false},
        {RT_NDECOLLATOR, "RT_NDECOLLATOR", 35, true, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.support));
        auto t = CreateTypedTable(c.type);
        ASSERT_TRUE(t);
        auto rec = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(CreateResourceRecord(c.type, true));
        ASSERT_TRUE(rec);
        // Each case gets a group of its own. The multi-device table is used three times, and a
        // shared group would mix the counts.
        const std::wstring group = L"kvm-grp-" + std::to_wstring(++n);
        rec->oid = group + L".dev";
        rec->name = group;
        SPATH_INPUT_DYNAMIC in;
        in.logicno = 1;
        in.support = {c.support};
        rec->inport = {in};
        ASSERT_EQ(Add(*t, rec, group), Res(kOk));
        for (bool detail : {false, true}) {
            SCOPED_TRACE(detail ? "detail" : "base");
            const bool hidden = detail ? c.hiddenDetail : c.hiddenBase;
            // Reads the group as the given user and returns only the number of records, which is 1
            // or 0 because the group holds one device.
            auto read = [&](const INNER_ONLINE_USER_RESOURCE *user) {
                TVK_RESOURCE_LIST out;
                t->EnumResourceByGroup(db, user, group, detail, {}, out);
                return out.size();
            };
            EXPECT_EQ(read(&operatorUser), hidden ? 0u : 1u);
            EXPECT_EQ(read(&kvmClient), 1u);
            EXPECT_EQ(read(&stelk), 1u);
            // Without a user nothing is filtered, so internal reads see each device.
            EXPECT_EQ(read(nullptr), 1u);
        }
    }
}

// KVM boxes and their external devices: interface and function lists read
// back exactly; an external device without an id is numbered and keeps that
// UINTID through a second update; a write never takes another row's name.
TEST_F(TablesTest, KvmBoxesAndExternalDevices)
{
    CKVMBoxDeviceTable boxes;
    auto b = std::make_shared<KVMBOX_DEVICE>();
    b->oid = L"RT_KVMBOX.1";
    b->name = L"KVM-Box Ä";
    b->kvmID = 7;
    b->model = L"KB-2";
    KVMBOX_INTERFACE i1, i2;
    i1.interfaceType = 2;
    i1.interfaceIndex = 1;
    i1.interfacecode = L"hdmi-1";
    i1.extradata = {{L"k", L"v"}};
    // The second interface differs from the defaults only by being switched off, which shows that
    // a stored 0 is not replaced by the default of 1.
    i2.interfaceEnable = 0;
    b->interfaces = {i1, i2};
    b->extradata = {{L"a", L"b"}};
    ASSERT_EQ(Add(boxes, b, L"RT_KVMBOX.ROOT.ID"), Res(kOk));
    auto back = std::dynamic_pointer_cast<KVMBOX_DEVICE>(Read(boxes, b->oid, true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kvmID, 7u);
    ASSERT_EQ(back->interfaces.size(), 2u);
    EXPECT_EQ(back->interfaces.front().interfacecode, L"hdmi-1");
    EXPECT_EQ(back->interfaces.front().extradata, i1.extradata);
    EXPECT_EQ(back->interfaces.back().interfaceEnable, 0);
    EXPECT_EQ(back->extradata, b->extradata);
    std::list<KVMBOX_INTERFACE> odd;
    // Reads a text with one item that has a single field. The index 300 does not fit the 8-bit
    // range and comes back as 300 - 256 = 44, and the missing enable flag gets its default of 1.
    ReadVDataKvmInterfaces(L"<VResource version=\"1\"><VData><item><interfaceIndex>300</interfaceIndex></item>"
                           L"</VData></VResource>",
                           odd);
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd.front().interfaceIndex, 44);
    EXPECT_EQ(odd.front().interfaceEnable, 1);

    // Update rewrites the own row; another box of the same name is refused.
    b->model = L"KB-3";
    // Unlike a modify, the update takes a group, so the row changes from the root group to grp
    // together with its new model.
    ASSERT_EQ(Update(boxes, b, L"grp"), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_KVMBOX WHERE OID = ? AND GROUPID = 'grp' AND MODEL = 'KB-3'", b->oid), 1);
    auto twin = std::make_shared<KVMBOX_DEVICE>(*b);
    twin->oid = L"RT_KVMBOX.2";
    // Id and number are both changed, so the copied name is the only clash left.
    twin->kvmID = 8;
    EXPECT_EQ(Add(boxes, twin, L"grp"), Res(kNameUnique));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_KVMBOX WHERE OID = ?", b->oid), 1);
    // The twin was not stored, so a modify finds no row for its id and reports that, not the name.
    EXPECT_EQ(Modify(boxes, twin), Res(kNotDone));
    EXPECT_EQ(Add(boxes, std::make_shared<TVK_RESOURCE>(L"x", RT_KVMBOX, L"x", 0u), {}), Res(kNotDone));

    CKVMBoxExternalDeviceTable devices;
    auto d = std::make_shared<KVMBOX_EXTERNAL_DEVICE>();
    d->oid = L"ext-1";
    d->name = L"Kamera «1»";
    d->outport = 3;
    d->devType = 5;
    d->devDesc = L"desc";
    d->kvmResIdBind = b->oid;
    d->devIdBind = 4;
    d->interfaceIndexBind = 2;
    d->ptzSignalId = 9;
    d->extra = {{L"x", L"y"}};
    DEVICE_FUNC_INFO f;
    f.funcid = L"f1";
    f.funcname = L"Zoom";
    f.type = RT_SIGNAL;
    f.jsonvalue = L"{\"a\":1}";
    d->funcInfo = {f};
    ASSERT_EQ(Add(devices, d, L"grp"), Res(kOk));
    // The device had no number, so the add assigned one and wrote it into the caller's record.
    ASSERT_GE(d->deviceid, 65537);
    const long number = Count("SELECT UINTID FROM RT_KVMBOX_EXTERNALDEVICE WHERE OID = ?", d->oid);
    EXPECT_EQ(number, d->deviceid);
    ASSERT_EQ(Update(devices, d, L"grp"), Res(kOk));
    // The update passes the number received from the add and must leave the column as it is.
    EXPECT_EQ(Count("SELECT UINTID FROM RT_KVMBOX_EXTERNALDEVICE WHERE OID = ?", d->oid), number);
    auto dBack = std::dynamic_pointer_cast<KVMBOX_EXTERNAL_DEVICE>(Read(devices, d->oid, true));
    ASSERT_TRUE(dBack);
    EXPECT_EQ(dBack->deviceid, d->deviceid);
    EXPECT_EQ(dBack->outport, 3);
    EXPECT_EQ(dBack->groupid, L"grp");
    EXPECT_EQ(dBack->devIdBind, 4);
    // This binding was never set on the record and comes back as -1, which differs from a binding
    // to 0.
    EXPECT_EQ(dBack->interfaceBind, -1);
    EXPECT_EQ(dBack->ptzSignalId, 9);
    EXPECT_EQ(dBack->extra, d->extra);
    ASSERT_EQ(dBack->funcInfo.size(), 1u);
    EXPECT_EQ(dBack->funcInfo.front().type, RT_SIGNAL);
    EXPECT_EQ(dBack->funcInfo.front().jsonvalue, f.jsonvalue);
    // Modify keeps GROUPID and UINTID; a missing id fails.
    d->devDesc = L"neu";
    // Only the description has changed, so the group and the number checked below must come from
    // the stored row.
    std::wstring group;
    ASSERT_EQ(Modify(devices, d, &group), Res(kOk));
    EXPECT_EQ(group, L"grp");
    EXPECT_EQ(Count("SELECT UINTID FROM RT_KVMBOX_EXTERNALDEVICE WHERE OID = ?", d->oid), number);
    auto ghost = std::make_shared<KVMBOX_EXTERNAL_DEVICE>(*d);
    ghost->oid = L"ghost";
    EXPECT_EQ(Modify(devices, ghost), Res(kNotDone));
    ASSERT_EQ(Delete(devices, d), Res(kOk));
    EXPECT_FALSE(Read(devices, d->oid, true));
    // The device was bound to this box by id; removing the device must not touch the box.
    EXPECT_TRUE(Read(boxes, b->oid, true));
}

// Central-control hosts: every equipment kind read back in its list; a write
// whose equipment clashes with another host's fails whole and takes nothing
// of the other host; a delete removes the equipment rows.
TEST_F(TablesTest, CentralControlHosts)
{
    CCentralResourceTable t;
    // Builds a host with one item of each equipment kind. The prefix goes into the name and into
    // each equipment id and name, so two hosts with different prefixes have nothing in common that
    // could clash.
    auto host = [](const wchar_t *oid, const wchar_t *prefix) {
        auto c = std::make_shared<CENTRAL_RESOURCE>();
        c->oid = oid;
        c->name = std::wstring(L"Steuerung ") + prefix;
        c->model = L"CC-1";
        c->ctrlstring = L"127.0.0.1:9000";
        c->extra = {{L"k", L"ü"}};
        CENTRAL_LIGHIT_INFO l;
        l.oid = std::wstring(prefix) + L"-light";
        l.name = std::wstring(prefix) + L" Licht";
        l.channel = 2;
        l.open = true;
        l.value = 80;
        c->light = {l};
        CENTRAL_CURTAIN_INFO cu;
        cu.oid = std::wstring(prefix) + L"-curtain";
        cu.name = std::wstring(prefix) + L" Vorhang";
        c->curtain = {cu};
        CENTRAL_AC_INFO ac;
        ac.oid = std::wstring(prefix) + L"-ac";
        ac.name = std::wstring(prefix) + L" Klima";
        ac.tmode = 2;
        ac.min = 16;
        ac.max = 30;
        // Heating has its own limit next to the general range, so 30 and 25 must not be mixed up
        // on the way back.
        ac.heatEnable = true;
        ac.maxHeat = 25;
        c->AC = {ac};
        CENTRAL_VOLUME_INFO v;
        v.oid = std::wstring(prefix) + L"-vol";
        v.name = std::wstring(prefix) + L" Ton";
        v.value = 40;
        c->volume = {v};
        CENTRAL_SCREEN_INFO sc;
        sc.oid = std::wstring(prefix) + L"-screen";
        sc.name = std::wstring(prefix) + L" Leinwand";
        c->screen = {sc};
        return c;
    };
    auto a = host(L"RT_CREATOR.1", L"A");
    ASSERT_EQ(Add(t, a, {}), Res(kOk));
    auto back = std::dynamic_pointer_cast<CENTRAL_RESOURCE>(Read(t, a->oid, true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->extra, a->extra);
    ASSERT_EQ(back->light.size(), 1u);
    EXPECT_TRUE(back->light.front().open);
    EXPECT_EQ(back->light.front().value, 80);
    EXPECT_EQ(back->light.front().channel, 2);
    ASSERT_EQ(back->AC.size(), 1u);
    EXPECT_EQ(back->AC.front().max, 30);
    EXPECT_EQ(back->AC.front().maxHeat, 25);
    // The test does not set the kind; it has to come from the list or table the item belongs to.
    EXPECT_EQ(back->AC.front().kind, CENTRAL_KIND_AC);
    EXPECT_EQ(back->curtain.size(), 1u);
    EXPECT_EQ(back->volume.front().value, 40);
    EXPECT_EQ(back->screen.size(), 1u);
    auto brief = Read(t, a->oid, false);
    ASSERT_TRUE(brief);
    EXPECT_FALSE(std::dynamic_pointer_cast<CENTRAL_RESOURCE>(brief));

    // A second host reusing A's light id fails whole; A keeps its light.
    auto b = host(L"RT_CREATOR.2", L"B");
    // Only this id is shared with the first host, so the refusal comes from the light alone.
    b->light.front().oid = L"A-light";
    EXPECT_NE(Add(t, b, {}), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_CREATOR WHERE OID = 'RT_CREATOR.2'"), 0);
    // The first host's light must not have changed owner. Counting by host id would show 0 if the
    // failed add had taken the row over.
    EXPECT_EQ(Count("SELECT count(*) FROM RT_CREATOR_LIGHT WHERE OID = 'RT_CREATOR.1'"), 1);

    // Modify rewrites the equipment; a missing host fails.
    a->light.clear();
    // The light list was emptied before this call, so the modify has to remove the stored light
    // and not just write what the record holds.
    ASSERT_EQ(Modify(t, a), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_CREATOR_LIGHT WHERE OID = 'RT_CREATOR.1'"), 0);
    EXPECT_EQ(Modify(t, host(L"ghost", L"G")), Res(kNotDone));
    EXPECT_EQ(Add(t, std::make_shared<BASE_DEVICE_RESOURCE>(), {}), Res(kNotDone));

    TVK_RESOURCE_LIST deleted;
    ASSERT_EQ(Delete(t, a, L"RT_USER.admin", {}, &deleted), Res(kOk));
    EXPECT_EQ(deleted.size(), 1u);
    // Whole tables are counted, which works because the first host is the only one that was
    // stored. The light table is left out, since it was checked after the modify.
    EXPECT_EQ(Count("SELECT (SELECT count(*) FROM RT_CREATOR_AC) + (SELECT count(*) FROM RT_CREATOR_CURTAIN) + "
                    "(SELECT count(*) FROM RT_CREATOR_VOLUM) + (SELECT count(*) FROM RT_CREATOR_SCREEN) + "
                    "(SELECT count(*) FROM RT_CREATOR)"),
              0);
}

// NERK systems: channels with their functions in both directions; a reader
// inside scenes sees only the channels of its scenes; rewrites and deletes
// take the channel and function rows along.
TEST_F(TablesTest, NerkSystems)
{
    CNERKResourceTable t;
    auto n = std::make_shared<NERK_RESOURCE>();
    n->oid = L"RT_NERK.1";
    n->name = L"Leitstand Ω";
    n->model = L"NK";
    n->ctrlstring = L"127.0.0.1:7000";
    n->extraData = {{L"a", L"b"}};
    NERK_DEVICE_INFO c1, c2;
    c1.deviceid = L"dev1";
    c1.channel = L"1";
    c1.type = L"in";
    c1.name = L"Kanal 1";
    c1.sceneId = L"scene-a";
    DEVICE_FUNC_INFO f;
    f.funcid = L"on";
    f.funcname = L"Ein";
    f.type = RT_SIGNAL;
    f.jsonvalue = L"{}";
    // The same function twice, with the second then renamed to off, gives two functions whose
    // order can be checked.
    c1.func = {f, f};
    c1.func.back().funcid = L"off";
    // The second channel starts as a copy and differs in channel, scene and functions. The device
    // id stays the same, so a channel is told apart by its number as well.
    c2 = c1;
    c2.channel = L"2";
    c2.sceneId = L"scene-b";
    c2.func.clear();
    n->input = {c1, c2};
    // The second channel is used as input and as output, so the two directions must be kept apart
    // in storage.
    n->output = {c2};
    ASSERT_EQ(Add(t, n, L"RT_NERK.ROOT.ID"), Res(kOk));
    auto back = std::dynamic_pointer_cast<NERK_RESOURCE>(Read(t, n->oid, true));
    ASSERT_TRUE(back);
    // The written record sets only the model, and the read fills the display model from it.
    EXPECT_EQ(back->dispModel, L"NK");
    EXPECT_EQ(back->extraData, n->extraData);
    ASSERT_EQ(back->input.size(), 2u);
    ASSERT_EQ(back->input.front().func.size(), 2u);
    EXPECT_EQ(back->input.front().func.back().funcid, L"off");
    EXPECT_EQ(back->input.front().func.front().type, RT_SIGNAL);
    EXPECT_EQ(back->output.size(), 1u);

    INNER_ONLINE_USER_RESOURCE user(1);
    // The reader has entered scene-b only, so of the two inputs just the second one may remain.
    EnteredScenes(user) = {L"scene-b"};
    // The read helper takes no user, so the reader is passed through this shared pointer. It is
    // reset right after the read, both because the later reads and writes should be unfiltered and
    // because the user lives only in this test.
    db.callingUser = &user;
    back = std::dynamic_pointer_cast<NERK_RESOURCE>(Read(t, n->oid, true));
    db.callingUser = nullptr;
    ASSERT_TRUE(back);
    ASSERT_EQ(back->input.size(), 1u);
    EXPECT_EQ(back->input.front().channel, L"2");

    // The remaining channel has no functions, so the function rows of the dropped channel must all
    // be gone after the modify.
    n->input = {c2};
    ASSERT_EQ(Modify(t, n), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_NERK_IN_CHANNEL_FUNC_INFO WHERE OID = ?", n->oid), 0);
    auto ghost = std::make_shared<NERK_RESOURCE>(*n);
    // The copy keeps the stored name. The modify fails because the id is unknown, while the add
    // fails on the name and must leave no channel rows behind.
    ghost->oid = L"ghost";
    EXPECT_EQ(Modify(t, ghost), Res(kNotDone));
    EXPECT_EQ(Add(t, ghost, L"RT_NERK.ROOT.ID"), Res(kNameUnique));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_NERK_IN_CHANNEL_INFO WHERE OID = 'ghost'"), 0);
    ASSERT_EQ(Delete(t, n), Res(kOk));
    EXPECT_EQ(Count("SELECT (SELECT count(*) FROM RT_NERK_IN_CHANNEL_INFO) + (SELECT count(*) FROM "
                    "RT_NERK_OUT_CHANNEL_INFO) + (SELECT count(*) FROM RT_NERK)"),
              0);
}

} // namespace resdb::test
