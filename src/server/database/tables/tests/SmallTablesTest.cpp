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

#include <QSV_ResourceRecords/ResourceXml.h>

#include <cstring>
#include <functional>

namespace resdb::test {

namespace {

std::shared_ptr<SCENE_RESOURCE> Scene(bool full)
{
    auto s = std::make_shared<SCENE_RESOURCE>();
    s->oid = L"RT_SCENE.1";
    s->name = full ? L"Lagezentrum Süd" : L"场景";
    if (full) {
        s->image = L"bild.png";
        s->king = true;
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
        s->extra = {{L"ip", L"127.0.0.1"}, {L"ünï", L"<&>"}};
    }
    return s;
}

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

struct Case {
    const char* name;
    std::function<std::unique_ptr<CTVKResourceTable>()> table;
    std::function<TVK_RESOURCE_PTR(bool full)> make;
    // Compares the detailed record read back with the one written.
    std::function<void(const TVK_RESOURCE_PTR& got, const TVK_RESOURCE_PTR& want)> same;
    // Checks a brief record: its class and the fields it carries.
    std::function<void(const TVK_RESOURCE_PTR& brief, const TVK_RESOURCE_PTR& want)> brief;
    const wchar_t* root;
    TVKRESULT duplicate; // adding the same record again
    const char* sideRows; // rows that go with the resource, counted by OID
};

const Case kCases[] = {
    {"Scene", [] { return std::make_unique<CSceneResourceTable>(); }, [](bool f) { return Scene(f); },
     [](const TVK_RESOURCE_PTR& g, const TVK_RESOURCE_PTR& w) {
         auto a = std::dynamic_pointer_cast<SCENE_RESOURCE>(g);
         auto b = std::dynamic_pointer_cast<SCENE_RESOURCE>(w);
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->image, b->image);
         EXPECT_EQ(a->king, b->king);
         // A member named twice is stored and read back once.
         std::vector<std::wstring> members, expected;
         for (auto& m : a->resources)
             members.push_back(m->oid + L":" + std::to_wstring(m->type));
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
    {"ResourceServer", [] { return std::make_unique<C3RdResourceServerTable>(); }, [](bool f) { return Server(f); },
     [](const TVK_RESOURCE_PTR& g, const TVK_RESOURCE_PTR& w) {
         auto a = std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(g);
         auto b = std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(w);
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->model, b->model);
         EXPECT_EQ(a->extra, b->extra);
     },
     [](const TVK_RESOURCE_PTR& r, const TVK_RESOURCE_PTR& w) {
         auto a = std::dynamic_pointer_cast<BASE_3RD_RESOURCE_SERVER>(r);
         ASSERT_TRUE(a);
         EXPECT_FALSE(std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(r));
         EXPECT_EQ(a->model, std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(w)->model);
     },
     L"RT_3RDRESOURCESERVER.ROOT.ID", MakeResult(kOidUnique),
     "SELECT count(*) FROM RT_3RDRESOURCESERVER WHERE OID = ?"},
    {"MDeviceLayout", [] { return std::make_unique<CMDeviceLayoutTable>(); }, [](bool f) { return Layout(f); },
     [](const TVK_RESOURCE_PTR& g, const TVK_RESOURCE_PTR& w) {
         auto a = std::dynamic_pointer_cast<MDEVICE_LAYOUT_RESOURCE>(g);
         auto b = std::dynamic_pointer_cast<MDEVICE_LAYOUT_RESOURCE>(w);
         ASSERT_TRUE(a);
         EXPECT_EQ(a->name, b->name);
         EXPECT_EQ(a->row, b->row);
         EXPECT_EQ(a->column, b->column);
         ASSERT_EQ(a->device.size(), b->device.size());
         auto i = b->device.begin();
         for (auto& c : a->device) {
             EXPECT_EQ(c.oid, i->oid);
             EXPECT_EQ(c.beginindex, i->beginindex);
             EXPECT_EQ(c.endindex, i->endindex);
             ++i;
         }
     },
     [](const TVK_RESOURCE_PTR& r, const TVK_RESOURCE_PTR&) {
         // The brief form of a layout is the whole layout.
         EXPECT_TRUE(std::dynamic_pointer_cast<MDEVICE_LAYOUT_RESOURCE>(r));
     },
     L"RT_MDEVICE_LAYOUT.ROOT.ID", MakeResult(kOidUnique), "SELECT count(*) FROM MDEVICE_POSITION WHERE OID = ?"},
    {"SendBox", [] { return std::make_unique<CSendBoxResourceTable>(); }, [](bool f) { return Box(f); },
     [](const TVK_RESOURCE_PTR& g, const TVK_RESOURCE_PTR& w) {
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
         EXPECT_EQ(a->inport.size(), b->inport.size());
         EXPECT_EQ(a->outport.size(), b->outport.size());
         EXPECT_EQ(a->signalchannel.size(), b->signalchannel.size());
         EXPECT_EQ(a->wndchannel.size(), b->wndchannel.size());
     },
     [](const TVK_RESOURCE_PTR& r, const TVK_RESOURCE_PTR& w) {
         auto a = std::dynamic_pointer_cast<BASE_CUBE_RESOURCE>(r);
         ASSERT_TRUE(a);
         EXPECT_FALSE(std::dynamic_pointer_cast<CUBE_RESOURCE>(r));
         EXPECT_EQ(a->engine, std::dynamic_pointer_cast<CUBE_RESOURCE>(w)->engine);
     },
     L"RT_SENDBOX.ROOT.ID", MakeResult(kOidUnique),
     "SELECT (SELECT count(*) FROM INPORT WHERE OID = ?1) + (SELECT count(*) FROM OUTPORT WHERE OID = ?1)"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SmallTableTest : public TablesTest, public ::testing::WithParamInterface<Case> {};

} // namespace

TEST_P(SmallTableTest, LifeCycle)
{
    const Case& c = GetParam();
    auto t = c.table();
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
    c.same(Read(*t, full->oid, true), full);

    // Modify with every optional field unset; the group stays.
    auto bare = c.make(false);
    std::wstring where;
    ASSERT_EQ(Modify(*t, bare, &where), Res(kOk));
    c.same(Read(*t, bare->oid, true), bare);
    EXPECT_EQ(Count("SELECT count(*) FROM " + toUtf8(t->tableName()) + " WHERE OID = ? AND GROUPID = 'grp-Ä'",
                    bare->oid),
              1);

    // Move, then delete with the deleted record handed back.
    std::wstring from;
    ASSERT_EQ(Move(*t, bare, c.root, &from), Res(kOk));
    EXPECT_EQ(from, group);
    EXPECT_EQ(ReadGroup(*t, c.root, false).size(), 1u);
    Exec(std::string("INSERT INTO SIGNALPOOL VALUES ('RT_SIGNALPOLL.1', 's1');"));
    TVK_RESOURCE_LIST deleted;
    ASSERT_EQ(Delete(*t, bare, L"RT_USER.admin", {}, &deleted), Res(kOk));
    EXPECT_FALSE(Read(*t, bare->oid, true));
    EXPECT_EQ(Count(c.sideRows, bare->oid), 0);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted.front()->name, bare->name);
}

TEST_P(SmallTableTest, Failures)
{
    const Case& c = GetParam();
    auto t = c.table();
    // Wrong class: 0x1001, nothing stored.
    auto other = std::make_shared<TVK_RESOURCE>(L"x", t->typeCode(), L"x", 0u);
    EXPECT_EQ(Add(*t, other, c.root), Res(kNotDone));
    EXPECT_EQ(Modify(*t, other), Res(kNotDone));
    // A modify of a missing id fails and stores nothing.
    EXPECT_EQ(Modify(*t, c.make(true)), Res(kNotDone));
    EXPECT_FALSE(Read(*t, c.make(true)->oid, true));
    // Another record of the same name where names are unique.
    auto first = c.make(true);
    ASSERT_EQ(Add(*t, first, c.root), Res(kOk));
    auto second = c.make(true);
    second->oid += L".2";
    const TVKRESULT r = Add(*t, second, c.root);
    if (t->typeCode() == RT_TEXT_STYLE || t->typeCode() == RT_SENDBOX) {
        EXPECT_EQ(r, Res(kOk)); // style and box names need not be unique
    } else {
        EXPECT_EQ(r, Res(kNameUnique));
        EXPECT_FALSE(Read(*t, second->oid, true));
    }
    // Deleting one id leaves the other.
    ASSERT_EQ(Delete(*t, first), Res(kOk));
    EXPECT_EQ(Read(*t, second->oid, true) != nullptr, r == Res(kOk));
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallTableTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Wall mirrors: zones with their target devices, the wall set of the brief
// record, a brief modify that keeps the zones, a failing zone rolled back.
TEST_F(TablesTest, WallMirrorZones)
{
    CWallMirrorResourceTable t;
    auto m = std::make_shared<WALL_MIRROR_RESOURCE>();
    m->oid = L"RT_WALLMIRROR.1";
    m->name = L"Spiegel «A»";
    m->enable = true;
    m->UseWallMirror = true;
    MIRROR_TARGET z1, z2;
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
    EXPECT_EQ(back->walls, (std::set<std::wstring>{L"RT_WALL.1"}));
    auto brief = std::dynamic_pointer_cast<BASE_WALL_MIRROR_RESOURCE>(Read(t, m->oid, false));
    ASSERT_TRUE(brief);
    EXPECT_FALSE(std::dynamic_pointer_cast<WALL_MIRROR_RESOURCE>(brief));
    EXPECT_EQ(brief->walls, back->walls);

    // A brief record renames and keeps the zones; a full one with no zones clears them.
    auto rename = std::make_shared<BASE_WALL_MIRROR_RESOURCE>();
    rename->oid = m->oid;
    rename->name = L"镜像";
    ASSERT_EQ(Modify(t, rename), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM WALL_MIRROR_ZONE WHERE OID = ?", m->oid), 2);
    EXPECT_EQ(Read(t, m->oid, false)->name, L"镜像");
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
    dup->name = L"leer";
    dup->targets = {z1};
    EXPECT_EQ(Add(t, dup, {}), Res(kNameUnique));
    EXPECT_EQ(Count("SELECT count(*) FROM WALL_MIRROR_ZONE WHERE OID = ?", dup->oid), 0);
    EXPECT_EQ(Add(t, std::make_shared<TVK_RESOURCE>(L"x", RT_WALLMIRROR, L"x", 0u), {}), Res(kNotDone));
    Exec("CREATE TRIGGER no_zone BEFORE INSERT ON WALL_MIRROR_ZONE BEGIN SELECT RAISE(ABORT, 'zone refused'); END;");
    auto failing = std::make_shared<WALL_MIRROR_RESOURCE>(*m);
    failing->name = L"neu";
    EXPECT_EQ(Modify(t, failing), Res(kFailed));
    EXPECT_EQ(Read(t, m->oid, false)->name, L"leer");
    Exec("DROP TRIGGER no_zone;");

    // Delete by id takes the zones along.
    ASSERT_EQ(Modify(t, m), Res(kOk));
    TVK_RESOURCE_LIST deleted;
    ASSERT_EQ(Delete(t, m, L"RT_USER.admin", {}, &deleted), Res(kOk));
    EXPECT_EQ(deleted.size(), 1u);
    EXPECT_FALSE(Read(t, m->oid, true));
    EXPECT_EQ(Count("SELECT count(*) FROM WALL_MIRROR_ZONE WHERE OID = ?", m->oid), 0);
}

namespace {

MODE_WINDOW TempWindow(int type, int left, const std::wstring& param)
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
    m->windows.window = {TempWindow(1, 0, L"Fenster-ä"), TempWindow(1, 0, L"Fenster-ä"), TempWindow(2, 5, L"b")};
    ASSERT_EQ(Add(t, m, {}), Res(kOk));
    auto other = std::make_shared<MODE_RESOURCE>();
    other->oid = L"tmp-2";
    other->windows.window = {TempWindow(3, 1, L"x")};
    ASSERT_EQ(Add(t, other, {}), Res(kOk));

    auto brief = std::dynamic_pointer_cast<BASE_MODE_RESOURCE>(Read(t, m->oid, false));
    ASSERT_TRUE(brief);
    EXPECT_EQ(brief->name, L"Fenster-ä");
    EXPECT_EQ(brief->wallid, L"RT_WALL.1");
    auto full = std::dynamic_pointer_cast<MODE_RESOURCE>(Read(t, m->oid, true));
    ASSERT_TRUE(full);
    ASSERT_EQ(full->windows.window.size(), 3u);
    EXPECT_EQ(full->windows.window.back().type, 2);
    EXPECT_EQ(full->windows.window.front().subWindowType, L"sub");
    EXPECT_EQ(full->windows.window.front().Transparent, 30);
    for (bool detail : {false, true}) {
        TVK_RESOURCE_LIST all;
        t.EnumResource(db, nullptr, detail, {}, all);
        EXPECT_EQ(all.size(), 2u) << detail;
    }

    // A rewrite replaces the set; a failing window leaves the stored one.
    m->windows.window = {TempWindow(4, 9, L"neu")};
    ASSERT_EQ(Add(t, m, {}), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_TEMP_WINDOWS WHERE OID = ?", m->oid), 1);
    Exec("CREATE TRIGGER no_win BEFORE INSERT ON RT_TEMP_WINDOWS WHEN NEW.PARAM_FILE = 'bad' BEGIN "
         "SELECT RAISE(ABORT, 'refused'); END;");
    auto bad = std::make_shared<MODE_RESOURCE>(*m);
    bad->windows.window = {TempWindow(1, 0, L"ok"), TempWindow(1, 0, L"bad")};
    EXPECT_EQ(Add(t, bad, {}), Res(kFailed));
    EXPECT_EQ(Read(t, m->oid, false)->name, L"neu");
    EXPECT_EQ(Add(t, std::make_shared<BASE_MODE_RESOURCE>(), {}), Res(kNotDone));

    TVK_RESOURCE_LIST deleted;
    ASSERT_EQ(Delete(t, m, L"RT_USER.admin", {}, &deleted), Res(kOk));
    EXPECT_EQ(deleted.size(), 1u);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_TEMP_WINDOWS WHERE OID = ?", m->oid), 0);
    EXPECT_TRUE(Read(t, other->oid, true));
}

// Colour-temperature plans: one row per sending box, a second add of a box
// rewrites its row, a plan read by id gives every box, a delete takes all.
TEST_F(TablesTest, ColourTemperaturePlans)
{
    CSendBoxColorTempraturePlanTable t;
    auto box = [](const wchar_t* plan, const wchar_t* sendbox, uint32_t r) {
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
    ASSERT_EQ(Add(t, box(L"plan-2", L"box-Ä", 40), {}), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SENDBOXCOLORTEMPRATURE WHERE OID = ?", L"plan-1"), 2);
    TVK_RESOURCE_LIST rows;
    t.EnumDetailResourceByOid(db, L"plan-1", 0, rows);
    ASSERT_EQ(rows.size(), 2u);
    std::map<std::wstring, uint32_t> red;
    for (auto& r : rows) {
        auto p = std::dynamic_pointer_cast<LED_COLORTEMPERATUE_PLAN>(r);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->oid, L"plan-1");
        red[p->targetOid] = p->color_r;
    }
    EXPECT_EQ(red, (std::map<std::wstring, uint32_t>{{L"box-2", 20}, {L"box-Ä", 30}}));
    ASSERT_EQ(Modify(t, box(L"plan-1", L"box-3", 50)), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SENDBOXCOLORTEMPRATURE WHERE OID = ?", L"plan-1"), 3);
    EXPECT_EQ(Add(t, std::make_shared<TVK_RESOURCE>(L"plan-1", RT_SENDBOXCOLORTEMPRATURE, L"", 0u), {}),
              Res(kNotDone));
    TVK_RESOURCE_LIST deleted;
    ASSERT_EQ(Delete(t, box(L"plan-1", L"", 0), L"RT_USER.admin", {}, &deleted), Res(kOk));
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SENDBOXCOLORTEMPRATURE WHERE OID = ?", L"plan-1"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SENDBOXCOLORTEMPRATURE WHERE OID = ?", L"plan-2"), 1);
}

// A processor with two sub-systems: each sub-system's boards are kept under
// its own system id (equal boards of two systems both stay), the processor's
// own boards read back without the sub-systems', and the whole processor is
// rewritten or removed in one piece.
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
    const DISPLAY_OUTPUT board{L"10.0.0.1", {1, 1}, 3, 0};
    p->display = {board, {L"10.0.0.1", {2, 1}, 3, 1}};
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
    CProcessorResourceTable::ReadBoards(db, p->oid, L"sys-B", subB, L"NORMAL");
    EXPECT_EQ(subB.size(), 1u);

    // Modify keeps the group and rewrites the boards; failures write nothing.
    p->lstdisplaydev.pop_back();
    p->name = L"处理器";
    std::wstring group;
    ASSERT_EQ(Modify(t, p, &group), Res(kOk));
    EXPECT_EQ(group, L"RT_PROCESSOR.ROOT.ID");
    EXPECT_EQ(Count("SELECT count(*) FROM PROCESSOR_BORADS WHERE OID = ? AND SYSID = 'sys-B'", p->oid), 0);
    auto ghost = std::make_shared<PROCESSOR_RESOURCE>(*p);
    ghost->oid = L"ghost";
    EXPECT_EQ(Modify(t, ghost), Res(kNotDone));
    EXPECT_EQ(Count("SELECT count(*) FROM PROCESSOR_BORADS WHERE OID = 'ghost'"), 0);
    EXPECT_EQ(Add(t, ghost, L"RT_PROCESSOR.ROOT.ID"), Res(kNameUnique));
    EXPECT_EQ(Count("SELECT count(*) FROM PROCESSOR_BORADS WHERE OID = 'ghost'"), 0);
    EXPECT_EQ(Add(t, std::make_shared<BASE_PROCESSOR_RESOURCE>(), L"RT_PROCESSOR.ROOT.ID"), Res(kNotDone));

    ASSERT_EQ(Delete(t, p), Res(kOk));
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
    struct Case { int type; const char* table; };
    const Case cases[] = {{RT_MDEVICE, "RT_MDEVICE"}, {RT_PREVIEW, "RT_PREVIEW"}, {RT_MATRIX, "RT_MATRIX"},
                          {RT_DISTRIBUTOR, "RT_DISTRIBUTOR"}, {RT_MARK_BOX, "RT_MARK_BOX"}, {RT_DVS, "RT_DVS"},
                          {RT_NDECOLLATOR, "RT_NDECOLLATOR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto t = CreateTypedTable(c.type);
        ASSERT_TRUE(t);
        auto rec = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(CreateResourceRecord(c.type, true));
        ASSERT_TRUE(rec);
        rec->oid = std::wstring(c.table, c.table + std::strlen(c.table)) + L".1";
        rec->name = L"Gerät Ü";
        rec->model = L"M-1";
        rec->ctrlstring = L"127.0.0.1:1";
        rec->extra = {{L"x", L"y"}};
        SPATH_INPUT_DYNAMIC in;
        in.logicno = 1;
        in.support = {7};
        rec->inport = {in};
        auto matrix = std::dynamic_pointer_cast<MATRIX_RESOURCE>(rec);
        if (matrix) {
            SPATH_OUTPUT_STATIC out;
            out.logicno = 3;
            out.support = {7};
            matrix->outport = {out, out};
            matrix->outport.back().logicno = 4;
        }
        auto dvs = std::dynamic_pointer_cast<DVS_RESOURCE>(rec);
        if (dvs) {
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
            o.window = {w, w};
            o.window.back().inport = 3;
            decoder->decollator = {o};
        }
        ASSERT_EQ(Add(*t, rec, L"grp"), Res(kOk));
        // The same device again fails (on its name, id or number) and keeps the row.
        EXPECT_NE(Add(*t, rec, L"grp"), Res(kOk));
        EXPECT_EQ(Count("SELECT count(*) FROM " + std::string(c.table) + " WHERE OID = ?", rec->oid), 1);
        auto back = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(Read(*t, rec->oid, true));
        ASSERT_TRUE(back);
        EXPECT_EQ(typeid(*back), typeid(*rec));
        EXPECT_EQ(back->name, rec->name);
        EXPECT_EQ(back->extra, rec->extra);
        EXPECT_EQ(back->inport.size(), 1u);
        if (matrix)
            EXPECT_EQ(std::dynamic_pointer_cast<MATRIX_RESOURCE>(back)->outport.size(), 2u);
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
        const uint32_t number = back->kvmID;
        if (c.type == RT_MDEVICE || c.type == RT_NDECOLLATOR)
            EXPECT_GE(number, 65537u);

        // Update twice: the row keeps its number and the timed switches stay.
        rec->kvmID = 0;
        rec->name = L"设备";
        ASSERT_EQ(Update(*t, rec, L"grp"), Res(kOk));
        ASSERT_EQ(Update(*t, rec, L"grp"), Res(kOk));
        back = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(Read(*t, rec->oid, true));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name, L"设备");
        EXPECT_EQ(back->kvmID, number);
        if (dvs)
            EXPECT_EQ(std::dynamic_pointer_cast<DVS_RESOURCE>(back)->timedOn.time, 5000000000LL);

        // Modify: missing id fails; the group stays; a duplicate name fails.
        auto ghost = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(CreateResourceRecord(c.type, true));
        ghost->oid = L"ghost";
        ghost->name = L"ghost";
        EXPECT_EQ(Modify(*t, ghost), Res(kNotDone));
        std::wstring group;
        ASSERT_EQ(Modify(*t, rec, &group), Res(kOk));
        EXPECT_EQ(group, L"grp");
        ghost->name = L"设备";
        EXPECT_EQ(Add(*t, ghost, L"grp"), Res(kNameUnique));
        EXPECT_EQ(Add(*t, std::make_shared<TVK_DEVICE_RESOURCE>(), L"grp"), Res(kNotDone));

        ASSERT_EQ(Delete(*t, rec), Res(kOk));
        EXPECT_EQ(Count("SELECT (SELECT count(*) FROM INPORT WHERE OID = ?1) + (SELECT count(*) FROM OUTPORT WHERE "
                        "OID = ?1) + (SELECT count(*) FROM NDECOLLATOR WHERE OID = ?1) + (SELECT count(*) FROM "
                        "NDECOLLATOR_WINDOW WHERE OID = ?1)",
                        rec->oid),
                  0);
        EXPECT_FALSE(Read(*t, rec->oid, false));
    }
}

} // namespace resdb::test
