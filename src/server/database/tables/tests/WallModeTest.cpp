// Wall and mode tables: every child list written, read back and rewritten,
// failing child rows rolled back, a mode on three walls.
#include "TablesFixture.h"
#include "ModeTable_p.h"
#include "WallTable_p.h"
#include "SplitScreenTable_p.h"

namespace resdb::test {

namespace {

std::shared_ptr<WALL_RESOURCE> MakeWall(const std::wstring &oid, const std::wstring &name, bool full)
{
    auto w = std::make_shared<WALL_RESOURCE>();
    w->oid = oid;
    w->name = name;
    w->row = 2;
    w->column = 3;
    w->unitwidth = 1920;
    w->unitheight = 1080;
    w->wallwidth = 5760;
    w->wallheight = 2160;
    if (full) {
        w->offset_x = 10;
        w->offset_y = 20;
        w->syncStartIndex = {1, 1};
        w->wallMainMode = L"RT_MODE.main";
        w->wallBakMode = L"RT_MODE.bak";
        w->supportDoublePro = true;
        w->lsp = {{L"RT_CUBE.c1", {0, 0}}, {L"RT_CUBE.c2", {1, 0}}};
        WALL_PROCESSOR p;
        p.oid = L"RT_PROCESSOR.p";
        p.beginindex = {0, 0};
        p.endindex = {2, 1};
        p.master = true;
        p.strsysid = L"sys-1";
        p.display = {{L"192.168.0.2", {0, 0}, 1, 2}, {L"192.168.0.3", {1, 0}, 2, 3}};
        w->pro = {p};
        w->sendbox = {{L"RT_SENDBOX.b", {0, 1}}};
        w->WallAudio = {{L"audio-1", L"音量=5"}};
        w->mdevicelayout = {{L"RT_MDEVICE_LAYOUT.l", 7}};
    }
    return w;
}

} // namespace

class WallTableTest : public TablesTest, public ::testing::WithParamInterface<std::tuple<std::wstring, bool>> {
protected:
    void SetUp() override
    {
        TablesTest::SetUp();
        Exec("INSERT INTO RT_CUBE (OID, NAME) VALUES ('RT_CUBE.c1','c1'), ('RT_CUBE.c2','c2');"
             "INSERT INTO RT_PROCESSOR (OID, NAME) VALUES ('RT_PROCESSOR.p','p');"
             "INSERT INTO RT_MDEVICE_LAYOUT (OID, NAME) VALUES ('RT_MDEVICE_LAYOUT.l','l');");
    }
};

TEST_P(WallTableTest, LifeCycle)
{
    CWallResourceTable t;
    const auto [name, full] = GetParam();
    auto w = MakeWall(L"RT_WALL.w", name, full);
    ASSERT_EQ(Add(t, w, L"RT_WALL.ROOT.ID"), Res(kOk));
    EXPECT_NE(w->kvmID, 0u);
    auto r = std::dynamic_pointer_cast<WALL_RESOURCE>(Read(t, w->oid, true));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, name);
    EXPECT_EQ(r->kvmID, w->kvmID);
    EXPECT_EQ(r->wallwidth, w->wallwidth);
    EXPECT_EQ(r->offset_x, w->offset_x);
    EXPECT_EQ(r->syncStartIndex, w->syncStartIndex);
    EXPECT_EQ(r->wallMainMode, w->wallMainMode);
    EXPECT_EQ(r->supportDoublePro, w->supportDoublePro);
    ASSERT_EQ(r->lsp.size(), w->lsp.size());
    ASSERT_EQ(r->pro.size(), w->pro.size());
    if (full) {
        EXPECT_EQ(r->pro.front().display.size(), 2u);
        EXPECT_EQ(r->pro.front().display.back().ip, L"192.168.0.3");
        EXPECT_EQ(r->pro.front().display.back().cube, (TVK_POINT{1, 0}));
        EXPECT_EQ(r->pro.front().strsysid, L"sys-1");
        EXPECT_EQ(r->pro.front().endindex, (TVK_POINT{2, 1}));
        EXPECT_EQ(r->sendbox.front().oid, L"RT_SENDBOX.b");
        EXPECT_EQ(r->WallAudio.front().extra, L"音量=5");
        EXPECT_EQ(r->mdevicelayout.front().position, 7);
    }
    auto brief = Read(t, w->oid, false);
    ASSERT_TRUE(std::dynamic_pointer_cast<BASE_WALL_RESOURCE>(brief));
    EXPECT_FALSE(std::dynamic_pointer_cast<WALL_RESOURCE>(brief));

    // Modify with the other field set: lists rewritten, number and group kept.
    auto m = MakeWall(w->oid, name + L"'", !full);
    std::wstring group;
    ASSERT_EQ(Modify(t, m, &group), Res(kOk));
    EXPECT_EQ(group, L"RT_WALL.ROOT.ID");
    r = std::dynamic_pointer_cast<WALL_RESOURCE>(Read(t, w->oid, true));
    EXPECT_EQ(r->kvmID, w->kvmID);
    EXPECT_EQ(r->lsp.size(), m->lsp.size());
    EXPECT_EQ(r->WallAudio.size(), m->WallAudio.size());

    ASSERT_EQ(Move(t, w, L"RT_GROUP.other"), Res(kOk));
    ASSERT_EQ(Delete(t, w), Res(kOk));
    EXPECT_FALSE(Read(t, w->oid, false));
    EXPECT_EQ(Count("SELECT (SELECT count(*) FROM WALL_CUBE_INFO) + (SELECT count(*) FROM WALL_PROC_INFO) + "
                    "(SELECT count(*) FROM WALL_BORADS) + (SELECT count(*) FROM WALL_AUDIO_INFO) + (SELECT "
                    "count(*) FROM WALL_SENDBOX_INFO) + (SELECT count(*) FROM WALL_MDEVICELAYOUT_INFO);"),
              0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WallTableTest,
                         ::testing::Values(std::make_tuple(std::wstring(L"Wall A"), true),
                                           std::make_tuple(std::wstring(L"Wall A"), false),
                                           std::make_tuple(std::wstring(L"大屏 Ø"), true),
                                           std::make_tuple(std::wstring(L"大屏 Ø"), false)),
                         NameAndFormCase);

TEST_F(TablesTest, WallFailingChildRowRollsBack)
{
    CWallResourceTable t;
    auto w = MakeWall(L"RT_WALL.a", L"a", true);
    ASSERT_EQ(Add(t, w, L"RT_WALL.ROOT.ID"), Res(kOk));
    // AUDIOID is unique across walls: the second wall's audio row fails.
    auto b = MakeWall(L"RT_WALL.b", L"b", true);
    EXPECT_NE(Add(t, b, L"RT_WALL.ROOT.ID"), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_WALL WHERE OID='RT_WALL.b';"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM WALL_CUBE_INFO WHERE OID='RT_WALL.b';"), 0);
    // The same failure in a modify leaves the stored wall as it was.
    auto a2 = MakeWall(L"RT_WALL.a", L"a2", false);
    a2->WallAudio = {{L"x", L""}, {L"x", L""}};
    EXPECT_NE(Modify(t, a2), Res(kOk));
    EXPECT_EQ(Read(t, L"RT_WALL.a", false)->name, L"a");
    EXPECT_EQ(Count("SELECT count(*) FROM WALL_BORADS WHERE WALL_ID='RT_WALL.a';"), 2);
    // Duplicate name, missing id, wrong class.
    EXPECT_EQ(Add(t, MakeWall(L"RT_WALL.c", L"a", false), L"RT_WALL.ROOT.ID"), Res(kNameUnique));
    EXPECT_EQ(Modify(t, MakeWall(L"RT_WALL.none", L"n", false)), Res(kNotDone));
    EXPECT_EQ(Add(t, std::make_shared<BASE_WALL_RESOURCE>(), L"RT_WALL.ROOT.ID"), Res(kNotDone));
}

TEST_F(TablesTest, WallNullSyncReadsMinusOne)
{
    CWallResourceTable t;
    Exec("INSERT INTO RT_WALL (OID, NAME, SYNC_X, SYNC_Y) VALUES ('RT_WALL.n', 'n', NULL, NULL);");
    auto w = std::dynamic_pointer_cast<WALL_RESOURCE>(Read(t, L"RT_WALL.n", true));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->syncStartIndex.x, 0xFFFFFFFFu);
    EXPECT_EQ(w->syncStartIndex.y, 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------

namespace {

MODE_WINDOW Window(int type, int left, uint32_t z, const std::wstring &param = {})
{
    MODE_WINDOW w;
    w.type = type;
    w.rect = {left, 10, 640, 480};
    w.zOrder = z;
    w.paramfile = param;
    w.groupid = L"RT_GROUP.g";
    w.loop = 1;
    w.cube = 2;
    w.polingID = L"RT_SIGNALPOLL.p";
    w.subWindowType = L"sub";
    w.Transparent = 50;
    w.WallDesktopmode = 1;
    WND_SPATH_NODE hop;
    hop.src.oid = L"RT_SIGNAL.s";
    hop.src.type = RT_SIGNAL;
    hop.dest.oid = L"RT_PROCESSOR.p";
    hop.dest.type = RT_PROCESSOR;
    hop.dest.channel = 3;
    w.spathroad.push_back(hop);
    return w;
}

std::shared_ptr<MODE_RESOURCE> ThreeWallMode()
{
    auto m = std::make_shared<MODE_RESOURCE>();
    m->oid = L"RT_MODE.three";
    m->name = L"Modus «drei»";
    m->wallid = L""; // the multi-device walls: a main set without a wall id
    m->desktopmode = true;
    m->closeDesktopType = 3;
    m->Section = L"S";
    m->order = 4;
    m->windows.window = {Window(1, 0, 1), Window(2, 100, 2, L"p.xml")};
    m->windows.closedwndtype = {1, 2};
    m->windows.cleararea = {{{0, 0, 1920, 1080}, true}, {{5, 6, 7, 8}, false}};
    m->windows.closeDesktopWnd = true;
    m->windows.CubeDesktop = {{{1, 2}, 3}};
    m->windows.ModeMDeviceVideoClose = {3, 17};
    m->windows.ModeMDeviceAudioClose = {4};
    for (const wchar_t *wall : {L"RT_WALL.two", L"RT_WALL.three"}) {
        SLAVE_MODE s;
        s.wallid = wall;
        s.windows.window = {Window(1, 7, 1), Window(1, 8, 2), Window(3, 9, 3)};
        s.windows.closedwndtype = {3};
        s.windows.cleararea = {{{1, 2, 3, 4}, false}};
        s.windows.closeDesktopWnd = true;
        s.windows.CubeDesktop = {{{0, 1}, 2}};
        s.windows.ModeMDeviceVideoClose = {9};
        s.windows.ModeMDeviceAudioClose = {10, 11};
        m->slaveModes.push_back(s);
    }
    m->slaveModes.back().windows.window.pop_back();
    m->extra = {{L"k", {{L"a", L"b"}}}};
    m->ReplaceModeId = {L"RT_MODE.other"};
    NERK_DEVICE_CHANNEL_PARAM dp;
    dp.deviceid = L"RT_NERK.n";
    dp.type = RT_NERK;
    NERK_CHANNEL_PARAM cp;
    cp.channel = L"1";
    cp.isInput = true;
    cp.value = {{L"Brightnesspct", L"50", L"1", L"2", L"3", L""}};
    dp.params = {cp};
    m->DevParam = {dp};
    return m;
}

void ExpectSameWindows(const std::list<MODE_WINDOW> &a, const std::list<MODE_WINDOW> &b)
{
    ASSERT_EQ(a.size(), b.size());
    auto ib = b.begin();
    for (const auto &w : a) {
        EXPECT_EQ(w.type, ib->type);
        EXPECT_EQ(w.rect, ib->rect);
        EXPECT_EQ(w.zOrder, ib->zOrder);
        EXPECT_EQ(w.paramfile, ib->paramfile);
        EXPECT_EQ(w.groupid, ib->groupid);
        EXPECT_EQ(w.loop, ib->loop);
        EXPECT_EQ(w.cube, ib->cube);
        EXPECT_EQ(w.polingID, ib->polingID);
        EXPECT_EQ(w.subWindowType, ib->subWindowType);
        EXPECT_EQ(w.Transparent, ib->Transparent);
        EXPECT_EQ(w.WallDesktopmode, ib->WallDesktopmode);
        EXPECT_EQ(w.spathroad, ib->spathroad);
        ++ib;
    }
}

void ExpectSameSet(const MODE_WINDOW_SET &a, const MODE_WINDOW_SET &b)
{
    ExpectSameWindows(a.window, b.window);
    EXPECT_EQ(a.closedwndtype, b.closedwndtype);
    ASSERT_EQ(a.cleararea.size(), b.cleararea.size());
    EXPECT_EQ(a.cleararea.back().rect, b.cleararea.back().rect);
    EXPECT_EQ(a.cleararea.back().closeCrossingWnd, b.cleararea.back().closeCrossingWnd);
    EXPECT_EQ(a.closeDesktopWnd, b.closeDesktopWnd);
    ASSERT_EQ(a.CubeDesktop.size(), b.CubeDesktop.size());
    EXPECT_EQ(a.CubeDesktop.front().cell, b.CubeDesktop.front().cell);
    EXPECT_EQ(a.CubeDesktop.front().desktop, b.CubeDesktop.front().desktop);
    EXPECT_EQ(a.ModeMDeviceVideoClose, b.ModeMDeviceVideoClose);
    EXPECT_EQ(a.ModeMDeviceAudioClose, b.ModeMDeviceAudioClose);
}

void ExpectSameMode(const MODE_RESOURCE &a, const MODE_RESOURCE &b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.wallid, b.wallid);
    EXPECT_EQ(a.desktopmode, b.desktopmode);
    EXPECT_EQ(a.closeDesktopType, b.closeDesktopType);
    EXPECT_EQ(a.Section, b.Section);
    EXPECT_EQ(a.order, b.order);
    EXPECT_EQ(a.extra, b.extra);
    EXPECT_EQ(a.ReplaceModeId, b.ReplaceModeId);
    EXPECT_EQ(a.ReplaceMode, !b.ReplaceModeId.empty());
    ASSERT_EQ(a.DevParam.size(), b.DevParam.size());
    if (!a.DevParam.empty()) {
        EXPECT_EQ(a.DevParam.front().type, b.DevParam.front().type);
        EXPECT_EQ(a.DevParam.front().params.front().value.front().color_b,
                  b.DevParam.front().params.front().value.front().color_b);
    }
    ExpectSameSet(a.windows, b.windows);
    ASSERT_EQ(a.slaveModes.size(), b.slaveModes.size());
    auto ib = b.slaveModes.begin();
    for (const auto &s : a.slaveModes) {
        EXPECT_EQ(s.wallid, ib->wallid);
        ExpectSameSet(s.windows, ib->windows);
        ++ib;
    }
}

} // namespace

TEST_F(TablesTest, ModeOnThreeWalls)
{
    CModeResourceTable t;
    auto m = ThreeWallMode();
    ASSERT_EQ(Add(t, m, L"RT_MODE.ROOT.ID", L"RT_USER.op"), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_RES WHERE USERID='RT_USER.op' AND RESOURCEID='RT_MODE.three' "
                    "AND RESOURCETYPE='RT_MODE';"),
              1);
    auto r = std::dynamic_pointer_cast<MODE_RESOURCE>(Read(t, m->oid, true));
    ASSERT_TRUE(r);
    ExpectSameMode(*r, *m);
    auto brief = std::dynamic_pointer_cast<BASE_MODE_RESOURCE>(Read(t, m->oid, false));
    ASSERT_TRUE(brief);
    EXPECT_FALSE(std::dynamic_pointer_cast<MODE_RESOURCE>(brief));
    EXPECT_TRUE(brief->ReplaceMode);
    EXPECT_EQ(brief->closeDesktopType, 3u);

    // Modify: main wall named, one further wall, every field changed.
    auto m2 = std::make_shared<MODE_RESOURCE>(*m);
    m2->name = L"zwei";
    m2->wallid = L"RT_WALL.one";
    m2->closeDesktopType = 7;
    m2->slaveModes.pop_back();
    m2->windows.window.pop_back();
    m2->ReplaceModeId.clear();
    m2->DevParam.clear();
    m2->extra.clear();
    std::wstring group;
    ASSERT_EQ(Modify(t, m2, &group), Res(kOk));
    EXPECT_EQ(group, L"RT_MODE.ROOT.ID");
    r = std::dynamic_pointer_cast<MODE_RESOURCE>(Read(t, m->oid, true));
    ASSERT_TRUE(r);
    ExpectSameMode(*r, *m2);

    ASSERT_EQ(Delete(t, m, L"RT_USER.op"), Res(kOk));
    EXPECT_EQ(Count("SELECT (SELECT count(*) FROM MODE_WINDOW WHERE OID='RT_MODE.three') + (SELECT count(*) FROM "
                    "RT_MODE_SLAVE WHERE OID='RT_MODE.three') + (SELECT count(*) FROM USER_OPERABLE_RES WHERE "
                    "RESOURCEID='RT_MODE.three');"),
              0);
}

TEST_F(TablesTest, ModeFailures)
{
    CModeResourceTable t;
    auto m = ThreeWallMode();
    ASSERT_EQ(Add(t, m, L"RT_MODE.ROOT.ID"), Res(kOk));
    const long windows = Count("SELECT count(*) FROM MODE_WINDOW;");

    // Same name: refused, and nothing of the second mode is written.
    auto dup = ThreeWallMode();
    dup->oid = L"RT_MODE.dup";
    EXPECT_EQ(Add(t, dup, L"RT_MODE.ROOT.ID"), Res(kNameUnique));
    EXPECT_EQ(Count("SELECT count(*) FROM MODE_WINDOW;"), windows);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_MODE_SLAVE WHERE OID='RT_MODE.dup';"), 0);

    // Two windows alike in every column are two windows: both are stored and
    // read back, on the main wall and on a further wall.
    auto twin = ThreeWallMode();
    twin->oid = L"RT_MODE.twin";
    twin->name = L"twin";
    twin->windows.window = {Window(1, 0, 1), Window(1, 0, 1)};
    twin->slaveModes.front().windows.window = {Window(2, 5, 6), Window(2, 5, 6)};
    twin->slaveModes.front().windows.ModeMDeviceVideoClose = {7, 4294967295u};
    twin->slaveModes.front().windows.ModeMDeviceAudioClose = {1};
    ASSERT_EQ(Add(t, twin, L"RT_MODE.ROOT.ID"), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM MODE_WINDOW WHERE OID='RT_MODE.twin';"), 2 + 2 + 2);
    auto back = std::dynamic_pointer_cast<MODE_RESOURCE>(Read(t, L"RT_MODE.twin", true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->windows.window.size(), 2u);
    ASSERT_FALSE(back->slaveModes.empty());
    EXPECT_EQ(back->slaveModes.front().windows.window.size(), 2u);
    // The further walls' multi-device close sets live in their own columns.
    EXPECT_EQ(
        Count("SELECT count(*) FROM RT_MODE_SLAVE WHERE OID='RT_MODE.twin' AND MDEVICE_VIDEO_CLOSE='7/4294967295/'"
              " AND MDEVICE_AUDIO_CLOSE='1/';"),
        1);
    EXPECT_EQ(back->slaveModes.front().windows.ModeMDeviceVideoClose, (std::set<uint32_t>{7, 4294967295u}));
    EXPECT_EQ(back->slaveModes.front().windows.ModeMDeviceAudioClose, (std::set<uint32_t>{1}));
    ExpectSameSet(twin->slaveModes.front().windows, back->slaveModes.front().windows);

    // A modify of a missing id fails and writes no rows for it.
    auto ghost = ThreeWallMode();
    ghost->oid = L"RT_MODE.ghost";
    ghost->name = L"ghost";
    EXPECT_EQ(Modify(t, ghost), Res(kNotDone));
    EXPECT_EQ(Count("SELECT count(*) FROM MODE_WINDOW WHERE OID='RT_MODE.ghost';"), 0);

    // Wrong class; update is not offered.
    EXPECT_EQ(Add(t, std::make_shared<BASE_MODE_RESOURCE>(), L"RT_MODE.ROOT.ID"), Res(kNotDone));
    EXPECT_EQ(Update(t, m, L"RT_MODE.ROOT.ID"), Res(kNotOpen));
}

TEST_F(TablesTest, ModeColumnTextForms)
{
    struct Case {
        const wchar_t *text;
        size_t entries;
        bool lastFlag;
    };
    const Case cases[] = {{L"10,20,300,200/", 1, true},
                          {L"10,20,0,200,false,/", 0, false},
                          {L"1,2,3,4,false,/5,6,7,8/", 2, true},
                          {L"garbage", 0, false},
                          {L"", 0, false}};
    for (const auto &c : cases) {
        auto areas = ReadClearAreaText(c.text);
        ASSERT_EQ(areas.size(), c.entries) << std::string(c.text, c.text + wcslen(c.text));
        if (!areas.empty()) {
            EXPECT_EQ(areas.back().closeCrossingWnd, c.lastFlag);
        }
    }
    EXPECT_EQ(ClearAreaText({{{0, 0, 1920, 1080}, true}}), L"0,0,1920,1080,true,/");
    EXPECT_EQ(tables::NumberListText({17, 3}), L"3/17/");
    EXPECT_EQ(tables::ReadNumberList(L"3//x/17/"), (std::set<uint32_t>{3, 17}));
    StringMap map;
    ReadVDataStringMap(L"not xml <", map);
    EXPECT_TRUE(map.empty());
}

TEST_F(TablesTest, ModeWindowRowsLandInTheirWall)
{
    CModeResourceTable t;
    Exec("INSERT INTO RT_MODE (OID, NAME, WALL_ID) VALUES ('RT_MODE.m', 'm', 'RT_WALL.main');"
         "INSERT INTO RT_MODE_SLAVE (OID, WALL_ID) VALUES ('RT_MODE.m', 'RT_WALL.s');"
         "INSERT INTO MODE_WINDOW (OID, WINDOW_TYPE, [LEFT], SPATH_ROAD, WALL_ID) VALUES "
         "('RT_MODE.m', 'x', 1, '', NULL), ('RT_MODE.m', 'x', 2, '', ''), ('RT_MODE.m', 'x', 3, '', 'RT_WALL.s'),"
         "('RT_MODE.m', 'x', 4, '', 'RT_WALL.other'), ('RT_MODE.m', 'x', 5, NULL, 'RT_WALL.main');");
    auto m = std::dynamic_pointer_cast<MODE_RESOURCE>(Read(t, L"RT_MODE.m", true));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->windows.window.size(), 2u);
    ASSERT_EQ(m->slaveModes.size(), 1u);
    EXPECT_EQ(m->slaveModes.front().windows.window.size(), 1u);
    EXPECT_EQ(m->order, -1);
}

} // namespace resdb::test

namespace resdb::test {

// Split screens: the mode's columns, windows and further walls plus the grid;
// the acting user's right; a modify that drops a further wall; failures.
TEST_F(TablesTest, SplitScreenOnThreeWalls)
{
    CSplitScreenResourceTable t;
    auto s = std::make_shared<SPLIT_SCREEN_RESOURCE>();
    static_cast<MODE_RESOURCE &>(*s) = *ThreeWallMode();
    s->type = RT_SPLIT_SCREEN;
    s->oid = L"RT_SPLIT_SCREEN.1";
    s->DevParam.clear();
    s->ReplaceModeId.clear();
    s->order = -1;
    s->row = 2;
    s->column = 3;
    s->unitwidth = 3840;
    s->unitheight = 2160;
    ASSERT_EQ(Add(t, s, L"RT_SPLIT_SCREEN.ROOT.ID", L"RT_USER.op"), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_RES WHERE USERID='RT_USER.op' AND RESOURCETYPE="
                    "'RT_SPLIT_SCREEN';"),
              1);
    auto back = std::dynamic_pointer_cast<SPLIT_SCREEN_RESOURCE>(Read(t, s->oid, true));
    ASSERT_TRUE(back);
    ExpectSameMode(*back, *s);
    EXPECT_EQ(back->row, 2u);
    EXPECT_EQ(back->column, 3u);
    EXPECT_EQ(back->unitwidth, 3840u);
    EXPECT_EQ(back->unitheight, 2160u);
    auto brief = std::dynamic_pointer_cast<BASE_MODE_RESOURCE>(Read(t, s->oid, false));
    ASSERT_TRUE(brief);
    EXPECT_FALSE(std::dynamic_pointer_cast<MODE_RESOURCE>(brief));
    EXPECT_EQ(brief->closeDesktopType, s->closeDesktopType);

    // Dropping a further wall removes its rows; the grid columns NULL read as defaults.
    s->slaveModes.pop_back();
    s->name = L"分屏";
    std::wstring group;
    ASSERT_EQ(Modify(t, s, &group), Res(kOk));
    EXPECT_EQ(group, L"RT_SPLIT_SCREEN.ROOT.ID");
    EXPECT_EQ(Count("SELECT count(*) FROM RT_MODE_SLAVE WHERE OID='RT_SPLIT_SCREEN.1';"), 1);
    Exec("UPDATE RT_SPLIT_SCREEN SET [ROW] = NULL, [COLUMN] = NULL, WIDTH = NULL, HEIGHT = NULL;");
    back = std::dynamic_pointer_cast<SPLIT_SCREEN_RESOURCE>(Read(t, s->oid, true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, L"分屏");
    EXPECT_EQ(back->slaveModes.size(), 1u);
    EXPECT_EQ(back->row, 1u);
    EXPECT_EQ(back->unitheight, 1080u);

    // Failures: a plain mode record, a missing id, a duplicate name.
    EXPECT_EQ(Add(t, ThreeWallMode(), L"RT_SPLIT_SCREEN.ROOT.ID"), Res(kNotDone));
    auto ghost = std::make_shared<SPLIT_SCREEN_RESOURCE>(*s);
    ghost->oid = L"ghost";
    EXPECT_EQ(Modify(t, ghost), Res(kNotDone));
    EXPECT_EQ(Count("SELECT count(*) FROM MODE_WINDOW WHERE OID='ghost';"), 0);
    EXPECT_EQ(Add(t, ghost, L"RT_SPLIT_SCREEN.ROOT.ID"), Res(kNameUnique));
    EXPECT_EQ(Count("SELECT count(*) FROM MODE_WINDOW WHERE OID='ghost';"), 0);

    ASSERT_EQ(Delete(t, s), Res(kOk));
    EXPECT_EQ(Count("SELECT (SELECT count(*) FROM MODE_WINDOW WHERE OID='RT_SPLIT_SCREEN.1') + (SELECT count(*) FROM "
                    "RT_MODE_SLAVE WHERE OID='RT_SPLIT_SCREEN.1') + (SELECT count(*) FROM USER_OPERABLE_RES WHERE "
                    "RESOURCEID='RT_SPLIT_SCREEN.1');"),
              0);
}

} // namespace resdb::test
