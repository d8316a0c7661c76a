// The wall menu and the window menu on the real canvas and windows under
// the offscreen platform: capability keys, model tests, split regions, the
// item rules seen in the pop-up, commands sent to the fake master, and the
// unusable-band height dialog.
#include "WallTestSupport.h"

#include "../WallViewConstants.h"
#include "../canvas/CanvasPrompts.h"
#include "../canvas/WallMenu.h"
#include "../dialogs/SetDisableAreaHeightDlg.h"
#include "../menus/WallMenuManager.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_SoftwareUI/SUIMenu.h>

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>

#include <future>
#include <QTimer>

using namespace walltest;
using namespace wallview;

namespace {

// ---- Pure rules, one table each ---------------------------------------------------------------------

bool Has(const std::vector<std::wstring> &keys, const wchar_t *k)
{
    return std::find(keys.begin(), keys.end(), std::wstring(k)) != keys.end();
}

// Each row feeds its facts to BuildWallMenuKeys and checks two lists: keys that must be there and
// keys that must not. A key named in neither list is not checked, so a new key passes unnoticed
// until a row names it.
TEST(WallMenuKeys, CapabilityKeysFollowWhatLiesUnderTheClick)
{
    struct Case {
        const char *name;
        WallMenuFacts facts;
        std::vector<const wchar_t *> present, absent;
    };
    WallMenuFacts empty; // no unit: reached through nobody, so "KANDOR"
    WallMenuFacts led;
    led.led = true;
    led.unitIsDevice = led.unitIsCube = true;
    // The send box fact is set here, yet the LED row expects "SupportSendBox" to be absent: on an
    // LED wall this fact alone does not bring the key.
    led.sendBox = true;
    WallMenuFacts partial;
    partial.partialUser = true;
    WallMenuFacts preview;
    preview.modePreviewKey = true;
    WallMenuFacts unit;
    unit.unitIsDevice = unit.unitIsCube = true;
    unit.networkService = false;
    // The unit reports "DesktopMode" itself, but its row expects the key to be absent. The copy
    // below differs just in desktopModes and expects it present, so the pair shows that the unit's
    // own key counts when that fact is set.
    unit.unitKeys = {L"CubePower", L"DeskTopType", L"DesktopMode"};
    WallMenuFacts modes = unit;
    modes.desktopModes = true;
    WallMenuFacts proc;
    proc.processorFeeds = true;
    WallMenuFacts otherSystem = proc;
    // A copy of the processor facts with one flag more; that flag alone takes away both "DSP" and
    // "LSPorDSP".
    otherSystem.otherSystem = true;
    const Case cases[] = {
        {"an empty place on a wall whose units are no devices", empty, {L"KANDOR", L"LCDOrDLP", L"NotIDB"},
         {L"HALVO", L"LSP", L"VIEWCHANGE", L"SupportModePreviewed"}},
        {"an LED wall", led, {L"CubePower", L"SupportCustomScale", L"LSP"}, {L"SupportSendBox", L"LCDOrDLP"}},
        {"a partial user", partial, {L"VIEWCHANGE"}, {}},
        {"M held with mode preview on", preview, {L"SupportModePreviewed"}, {}},
        {"a unit without desktop modes", unit, {L"LSP", L"HALVO", L"CubePower", L"LSPorDSP", L"OTHER"},
         {L"KANDOR", L"DesktopMode"}},
        {"a unit with desktop modes", modes, {L"DesktopMode"}, {}},
        {"a processor output", proc, {L"DSP", L"LSPorDSP"}, {}},
        {"a processor of another system", otherSystem, {}, {L"DSP", L"LSPorDSP"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::wstring> keys = BuildWallMenuKeys(c.facts);
        // The loop goes on after a failed key, since EXPECT does not leave the test; the trace
        // above names the row and the streamed text names the key.
        for (const wchar_t *k : c.present)
            EXPECT_TRUE(Has(keys, k)) << QString::fromWCharArray(k).toStdString();
        for (const wchar_t *k : c.absent)
            EXPECT_FALSE(Has(keys, k)) << QString::fromWCharArray(k).toStdString();
    }
}

TEST(WallMenuKeys, UnitModelTests)
{
    // The two passing models show that the board name may stand inside a longer text, as in "xx
    // L-ZR4602 yy".
    EXPECT_TRUE(IsKxlBoardModel(L"KXL-X2DL+II(21)"));
    EXPECT_TRUE(IsKxlBoardModel(L"xx L-ZR4602 yy"));
    EXPECT_FALSE(IsKxlBoardModel(L"kxl-x2"));
    // An empty first unit id passes the four PARVO and L-MT tests.
    EXPECT_TRUE(IsParvo740Unit(L"") && IsParvo345Unit(L"") && IsParvo3ProtocolUnit(L"") && IsParvo2ProtocolUnit(L""));
    // The same id passes in this spelling and fails in lower case on the next line: the protocol
    // tests compare case-sensitively.
    EXPECT_TRUE(IsParvo740Unit(L"RT_CUBE.PARVO740-Protocol.1"));
    EXPECT_FALSE(IsParvo740Unit(L"RT_CUBE.parvo740-protocol.1"));
    // An L-MT5528 unit counts for the 2-protocol test and not for the 3-protocol one, so the two
    // tests must not be merged.
    EXPECT_TRUE(IsParvo2ProtocolUnit(L"RT_CUBE.L-MT5528.3"));
    EXPECT_FALSE(IsParvo3ProtocolUnit(L"RT_CUBE.L-MT5528.3"));
}

TEST(WallMenuKeys, SplitRegions)
{
    struct Case {
        int w, h, x, y, rows, columns;
        std::vector<std::array<int, 4>> regions;
    };
    // An odd size is not cut evenly, and the last region takes the rest so that the sum stays
    // exact: 1921 gives 960 + 961, 1919 gives 960 + 959, 101 gives 50 + 51. The halves 960.5,
    // 959.5 and 50.5 become 960, 960 and 50, which is rounding to the even neighbour; plain
    // truncation would give 959 for the second. Zero rows give no region.
    const Case cases[] = {
        {1921, 100, 0, 0, 1, 2, {{0, 0, 960, 100}, {960, 0, 961, 100}}},
        {1919, 100, 0, 0, 1, 2, {{0, 0, 960, 100}, {960, 0, 959, 100}}},
        {100, 101, 0, 0, 2, 1, {{0, 0, 100, 50}, {0, 50, 100, 51}}},
        {100, 100, 0, 0, 0, 2, {}},
    };
    for (const Case &c : cases) {
        std::list<TVK_RECT> out;
        BuildSplitRegions(c.w, c.h, c.x, c.y, c.rows, c.columns, out);
        // The sizes must match before the loop below, which moves the list iterator once per
        // expected region and would otherwise read past the end.
        ASSERT_EQ(out.size(), c.regions.size());
        auto it = out.begin();
        for (const auto &r : c.regions) {
            EXPECT_EQ(it->left, r[0]);
            EXPECT_EQ(it->top, r[1]);
            EXPECT_EQ(static_cast<int>(it->width), r[2]);
            EXPECT_EQ(static_cast<int>(it->height), r[3]);
            ++it;
        }
    }
    // 3840 x 2160 is cut into thirds of 1280 x 720. The order matters as much as the sizes: the
    // left column from top to bottom, then the big region of 2 x 2 thirds at (1280, 0), then the
    // rest of the bottom row.
    const std::list<TVK_RECT> six = FiveSmallOneBig(3840, 2160, 0, 0);
    const std::vector<std::array<int, 4>> expected = {{0, 0, 1280, 720},        {0, 720, 1280, 720},
                                                      {0, 1440, 1280, 720},     {1280, 0, 2560, 1440},
                                                      {1280, 1440, 1280, 720}, {2560, 1440, 1280, 720}};
    ASSERT_EQ(six.size(), 6u);
    auto it = six.begin();
    for (const auto &r : expected) {
        EXPECT_EQ(it->left, r[0]);
        EXPECT_EQ(it->top, r[1]);
        EXPECT_EQ(static_cast<int>(it->width), r[2]);
        EXPECT_EQ(static_cast<int>(it->height), r[3]);
        ++it;
    }
    // The value 0xFFFF is written as hexadecimal text and 12 as decimal. The close entry of the
    // desktop modes is sent in the first form, as the desktop mode test further down checks in the
    // request.
    EXPECT_EQ(DesktopModeValueText(0xFFFF), L"0xffff");
    EXPECT_EQ(DesktopModeValueText(12), L"12");
}

// ---- The height dialog --------------------------------------------------------------------------------

TEST(WallMenuDialogs, HeightDialogTakesUpToTheWallHeight)
{
    // This test has no fixture, and Qt widgets need an application object before the first one is
    // built.
    uitest::App();
    std::vector<std::wstring> messages;
    // The hook stands in for the real box, which would wait for a click. It holds a reference to
    // the local vector, so it is taken out again at the end of the test.
    CanvasPrompts::Instance().SetMessageBox([&](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
        messages.push_back(text);
        return ui::IDOK;
    });
    struct Case {
        const char *typed;
        bool accepted;
        int height;
    };
    // The limit itself is still accepted: 2160 passes and 2161 does not. An empty field is
    // accepted too and reads as height 0.
    const Case cases[] = {{"2160", true, 2160}, {"", true, 0}, {"2161", false, 0}, {"12", true, 12}};
    for (const Case &c : cases) {
        messages.clear();
        // The first argument is the largest height allowed, the second the height the dialog
        // starts with. The start value 5 differs from each typed value, so a height taken over by
        // mistake would show.
        CSetDisableAreaHeightDlg dlg(2160, 5);
        dlg.show();
        dlg.Field()->setText(QString::fromUtf8(c.typed));
        dlg.OnConfirm();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(dlg.Height(), c.height);
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_TRUE(dlg.isVisible());
            // A refused entry leaves the dialog open and the start height untouched; the one
            // message names the limit, so the operator learns what would fit.
            EXPECT_EQ(dlg.Height(), 5);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(L"2160"), std::wstring::npos);
        }
    }
    CanvasPrompts::Instance().SetMessageBox({});
}

// ---- The wall menu on the real canvas -------------------------------------------------------------------

// The next pop-ups: `look` sees the menu's tree as they show it, the entry
// of id `choose` is picked (0: none), `shown` is set.
void HookPopup(std::uint32_t menuId, std::uint32_t choose, std::function<void(const MenuNode &)> look, bool &shown)
{
    // The menu id, the choice and `look` are copied into the hook, but `shown` is held by
    // reference: the caller's flag must still exist whenever a pop-up runs this hook.
    xmlmenu::SetTrackHook([menuId, choose, look, &shown](CSUIMenu &, const std::vector<MenuPopupEntry> &entries) {
        shown = true;
        MenuNode root;
        // The tree is copied while the pop-up is being tracked, after the item rules have been
        // applied, so `look` sees the states of this very opening.
        CWallMenuManager::GetInstance().GetMenuManager()->CopyMenu(menuId, &root);
        if (look)
            look(root);
        // The hook answers with a one-based position: the third entry gives 3. When the id is not
        // among the entries, for example because its item is hidden, the loop ends and 0 means
        // nothing was chosen.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].id == choose)
                return static_cast<int>(i + 1);
        return 0;
    });
}

class WallMenuCanvas : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
        // The process id keeps test processes that run side by side out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("wallmenus_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        CWallMenuManager::GetInstance().Init(folder.wstring() + L"/");
    }
    void TearDown() override
    {
        // The hooks go first, because they can refer to locals of the test that has just ended.
        // The menu manager is shut down before its folder is deleted, and the base fixture comes
        // last, in the reverse order of SetUp.
        xmlmenu::SetTrackHook({});
        SetKeyStateProvider({});
        CWallMenuManager::GetInstance().Uninit();
        std::filesystem::remove_all(folder);
        WallFixture::TearDown();
    }
    // Opens the wall menu at a canvas point; `choose` picks an entry by id
    // (0: none) after `look` saw the tree as the pop-up shows it.
    void OpenMenu(CTVKWall &canvas, QPoint at, std::uint32_t choose, const std::function<void(const MenuNode &)> &look)
    {
        bool shown = false;
        HookPopup(kWallMenuId, choose, look, shown);
        canvas.OpenContextMenu(at, canvas.mapToGlobal(at));
        // The pop-up comes after a preparation that runs behind the canvas's worker, so the event
        // loop must turn until the hook has run. A failed ASSERT here leaves just this helper; the
        // test that called it goes on, marked as failed.
        ASSERT_TRUE(SpinUntil([&] { return shown; }));
    }
    std::filesystem::path folder;
};

// Searches depth first, each child before its own children, and returns the first hit or null. The
// root itself is not compared. The result points into the given tree, so it is valid no longer
// than that tree, which in these tests is the time `look` runs.
const MenuNode *Node(const MenuNode &n, std::uint32_t id)
{
    for (const MenuNode &c : n.children) {
        if (c.id == id)
            return &c;
        if (const MenuNode *hit = Node(c, id))
            return hit;
    }
    return nullptr;
}

// Items hidden, shown, disabled and enabled in a menu's tree as it shows.
void ExpectItems(const MenuNode &root, const std::vector<std::uint32_t> &hidden, const std::vector<std::uint32_t> &shown,
                 const std::vector<std::uint32_t> &disabled, const std::vector<std::uint32_t> &enabled)
{
    // An item that is not in the tree at all also counts as hidden, whereas the `shown` list needs
    // it both present and visible.
    for (std::uint32_t id : hidden)
        EXPECT_FALSE(Node(root, id) && Node(root, id)->visible) << id;
    for (std::uint32_t id : shown)
        EXPECT_TRUE(Node(root, id) && Node(root, id)->visible) << id;
    // Bit 0 of the state means enabled. A missing item passes as disabled, so a mistyped id in
    // this list goes unnoticed; in the `enabled` list it fails.
    for (std::uint32_t id : disabled)
        EXPECT_FALSE(Node(root, id) && (Node(root, id)->state & 1u)) << id;
    for (std::uint32_t id : enabled)
        EXPECT_TRUE(Node(root, id) && (Node(root, id)->state & 1u)) << id;
}

TEST_F(WallMenuCanvas, ItemRulesOnTheRealPopup)
{
    auto wall = MakeWall(L"RT_WALL.menus", L"Menus", 2, 2);
    AddWall(wall);
    struct Case {
        const char *name;
        bool admin, ctrl, hot, outside;
        std::vector<std::uint32_t> hidden, shown, disabled, enabled;
    };
    const Case cases[] = {
        {"administrator, nothing held", true, false, false, false, {54, 21}, {2, 73}, {}, {2, 3, 101}},
        {"Ctrl held shows the default caption item", true, true, false, false, {21}, {54}, {}, {}},
        {"heat protection, also for the administrator", true, false, true, false, {}, {}, {8, 9, 13, 15, 16, 20, 23}, {2}},
        {"a user: the wall's desktop mode is the administrator's", false, false, false, false, {}, {}, {101}, {}},
        {"a user outside his area", false, false, false, true, {}, {}, {2, 2100, 3, 8, 9, 15, 20, 23, 101}, {}},
    };
    // Each row gets a new canvas on the same wall, so rights, heat protection and operable units
    // set for one row do not reach the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = MakeCanvas(wall, c.outside ? QSize(800, 200) : QSize(800, 450));
        canvas->OverrideAdministrator(c.admin);
        // The user's one unit fills a wide canvas's middle: the click left of
        // it stands for the wall's first unit, which he may not operate.
        if (c.outside)
            canvas->ApplyOperableUnits({1 * 256 + 1});
        // The protected unit is the one in the wall's first place, which the click at (5, 5) hits
        // in the rows that fill the canvas with the whole wall.
        if (c.hot)
            canvas->SetHotProtection(L"RT_CUBE.u0_0", true);
        // Key 0x11 is the Windows code of Ctrl, and the high bit 0x8000 means held down, as in the
        // Windows key state calls. The provider refers to the current row and is replaced in each
        // pass; TearDown removes the last one.
        SetKeyStateProvider([&](int key) -> short { return key == 0x11 && c.ctrl ? short(0x8000) : short(0); });
        OpenMenu(*canvas, QPoint(5, 5), 0, [&](const MenuNode &root) {
            ExpectItems(root, c.hidden, c.shown, c.disabled, c.enabled);
        });
    }
}

// A wall without display units (the processor wall of the demo): the unit
// status item is offered nowhere on it (its first unit is none, which passes
// the models' tests that bring the item back), and should the command come
// with no unit under the click the operator is told why, in the canvas he
// acted in, instead of nothing opening.
TEST_F(WallMenuCanvas, AWallWithoutDisplayUnitsOffersNoUnitStatusAndSaysWhyIfAsked)
{
    auto wall = MakeWall(L"RT_WALL.nounits", L"Processor wall", 1, 2);
    // The units are removed before the wall is added and the canvas is made, so neither ever sees
    // a wall that had some.
    wall->lsp.clear();
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    for (const QPoint at : {QPoint(5, 5), QPoint(600, 100)}) {
        SCOPED_TRACE(at.x());
        OpenMenu(*canvas, at, 0, [&](const MenuNode &root) { ExpectItems(root, {5}, {2}, {}, {}); });
    }
    std::vector<std::pair<QWidget *, std::wstring>> said;
    CanvasPrompts::Instance().SetMessageBox([&](QWidget *owner, const std::wstring &text, const std::wstring &, unsigned) {
        said.emplace_back(owner, text);
        return ui::IDOK;
    });
    // The item is hidden in the pop-up and cannot be picked there, so the command is run directly.
    // The default context carries no unit, just as if the click had hit none.
    canvas->ExecuteWallMenuCommand(5, L"", WallMenuContext{});
    // The hook is removed before the checks: a failing ASSERT leaves the test at once, and the
    // hook would keep references to locals that are gone.
    CanvasPrompts::Instance().SetMessageBox({});
    ASSERT_EQ(said.size(), 1u) << "told, not silent";
    EXPECT_EQ(said[0].first, canvas.get());
    EXPECT_NE(said[0].second.find(L"no display unit of this wall lies under the click"), std::wstring::npos)
        << QString::fromStdWString(said[0].second).toStdString();
}

TEST_F(WallMenuCanvas, CloseAllWindowsGoesToTheMaster)
{
    auto wall = MakeWall(L"RT_WALL.menus2", L"Menus", 2, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    const std::size_t before = master->Requests().size();
    // Nothing is open on this wall, so the choice goes through without the question that the next
    // but one test expects for a wall with windows.
    OpenMenu(*canvas, QPoint(5, 5), 2, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return master->Requests().size() > before; }));
}

// Declared here because the next test needs a window on the wall; the body stands with the window
// menu tests further down.
void PushWindow(CTVKWall &canvas, const std::shared_ptr<TVK_WINDOW> &w);

// With windows on the wall the operator is asked first; No closes nothing
// (that Yes closes them on the processor: MenusE2E.CloseAllWindowsFromTheWallMenu).
TEST_F(WallMenuCanvas, CloseAllWindowsAsksFirstWhenTheWallHasWindows)
{
    auto wall = MakeWall(L"RT_WALL.menus3", L"Menus", 2, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    PushWindow(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540));
    ASSERT_FALSE(canvas->Windows().empty());
    std::vector<std::wstring> asked;
    CanvasPrompts::Instance().SetMessageBox([&](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
        asked.push_back(text);
        return ui::IDNO;
    });
    const std::size_t before = master->Requests().size();
    // The return value does not tell a "No" from a close that worked, as 0 comes back here too;
    // the question and the request count do.
    EXPECT_EQ(canvas->CloseAllWindows(), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], L"Close every window of this wall?");
    // Posted events are run before the count is compared, so a request queued on this thread would
    // have had its chance to go out.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(master->Requests().size(), before) << "No closes nothing";
    CanvasPrompts::Instance().SetMessageBox({});
}

// ---- Requests of the wall menu's commands against the fake master --------------------------------

std::shared_ptr<TVK_RESOURCE> Cube(const std::wstring &id, int row, int column)
{
    auto c = std::make_shared<CUBE_RESOURCE>();
    c->oid = id;
    c->type = RT_CUBE;
    // The index holds the column in x and the row in y, while the parameters come row first;
    // swapping them would put the unit in the mirrored place.
    c->index.x = static_cast<std::uint32_t>(column);
    c->index.y = static_cast<std::uint32_t>(row);
    return c;
}

TEST_F(WallMenuCanvas, PowerAndAddressRequestsAsSent)
{
    auto wall = MakeWall(L"RT_WALL.power", L"Power", 2, 2);
    AddWall(wall);
    struct Case {
        const char *name;
        int command;
        bool admin;
        std::list<std::wstring> held;
        bool selectAll, askOff;
        std::uint32_t code;
        std::vector<std::vector<std::wstring>> bodies; // per request, the parts it holds
        int questions;
    };
    // The columns hold the command, the rights, the units a partial user holds, whether units are
    // selected, whether the question is switched off, the request code, then the text parts
    // expected in each request, in sending order, and the number of questions. Commands 13 and 17
    // address the whole wall with an empty device id; for a partial user 13 becomes one request
    // per held unit, two in that row.
    const Case cases[] = {
        {"this unit on", 9, true, {}, false, false, 0x4011,
         {{L"device oid=\"RT_CUBE.u0_0\"", L"oid=\"CubePower\" value=\"ON\""}}, 1},
        {"the whole wall off: an empty device id", 13, true, {}, false, false, 0x4011,
         {{L"device oid=\"\"", L"value=\"OFF\""}}, 1},
        {"a partial user's whole wall: one request per held unit", 13, false, {L"RT_CUBE.u0_0", L"RT_CUBE.u1_1"},
         false, false, 0x4011, {{L"device oid=\"RT_CUBE.u0_0\""}, {L"device oid=\"RT_CUBE.u1_1\""}}, 1},
        {"several selected units: one multi request", 12, true, {}, true, false, 0x4015,
         {{L"oid=\"RT_CUBE.u0_0\"", L"oid=\"RT_CUBE.u1_1\"", L"value=\"OFF\""}}, 1},
        {"no question with the option off", 9, true, {}, false, true, 0x4011, {{L"value=\"ON\""}}, 0},
        {"unit addresses shown for the whole wall", 17, true, {}, false, false, 0x4011,
         {{L"device oid=\"\"", L"oid=\"ShowHideCubeIP\" value=\"ON\""}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = MakeCanvas(wall);
        canvas->OverrideAdministrator(c.admin);
        if (!c.held.empty())
            canvas->OverrideUserUnitIds(c.held);
        // Selecting over the canvas's whole area marks the units, which turns single requests with
        // code 0x4011 into one 0x4015 request naming them together.
        if (c.selectAll)
            canvas->SelectUnitsInRect(canvas->rect());
        // The option is stored as text and outlives the canvas, so it is written in each pass and
        // put back to "true" after the loop.
        host.options.SetValue(L"WALLBool_CubePower", c.askOff ? L"false" : L"true");
        int questions = 0;
        CanvasPrompts::Instance().SetMessageBox([&](QWidget *, const std::wstring &, const std::wstring &, unsigned) {
            ++questions;
            return ui::IDYES;
        });
        // A new recorder per row starts with no requests, so the exact count below covers this row
        // alone.
        auto recp = std::make_shared<Recorder>();
        Recorder &rec = *recp;
        rec.Install(*master);
        WallMenuContext ctx;
        // The same unit lies under the click in each row. The whole-wall rows still expect an
        // empty device id, which shows that the command and not the clicked unit decides the
        // target.
        ctx.unit = Cube(L"RT_CUBE.u0_0", 0, 0);
        ctx.row = ctx.column = 0;
        canvas->ExecuteWallMenuCommand(c.command, L"", ctx);
        // Waiting for the expected number alone would stop too early to notice a surplus request;
        // with nothing pending any more, the exact comparison after it is meaningful.
        ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && rec.Bodies(c.code).size() >= c.bodies.size(); }));
        const std::vector<std::wstring> bodies = rec.Bodies(c.code);
        ASSERT_EQ(bodies.size(), c.bodies.size());
        for (std::size_t i = 0; i < bodies.size(); ++i)
            for (const std::wstring &part : c.bodies[i])
                EXPECT_TRUE(Holds(bodies[i], part)) << QString::fromStdWString(bodies[i]).toStdString();
        EXPECT_EQ(questions, c.questions);
        CanvasPrompts::Instance().SetMessageBox({});
    }
    host.options.SetValue(L"WALLBool_CubePower", L"true");
}

TEST_F(WallMenuCanvas, RefusalsShowInTheirResultWindows)
{
    auto wall = MakeWall(L"RT_WALL.refused", L"Refused", 2, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    auto recp = std::make_shared<Recorder>();
    Recorder &rec = *recp;
    // The answers are looked up by request code: the device request is refused with 0x2013 and the
    // mode request with 0x3000, so each of the two result windows can be told by its own code.
    rec.answers[0x4011] = fake::Reply(0x2013);
    rec.answers[0x3028] = fake::Reply(0x3000);
    rec.Install(*master);
    std::vector<std::uint64_t> device, mode;
    CanvasPrompts::Instance().SetDeviceErrors(
        [&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { device.push_back(code); });
    CanvasPrompts::Instance().SetModeErrors(
        [&](std::uint64_t code, const std::list<MODE_ERROR_INFO> &) { mode.push_back(code); });
    CanvasPrompts::Instance().SetMessageBox([](QWidget *, const std::wstring &, const std::wstring &, unsigned) {
        return ui::IDYES;
    });
    WallMenuContext ctx;
    ctx.unit = Cube(L"RT_CUBE.u0_0", 0, 0);
    canvas->ExecuteWallMenuCommand(13, L"", ctx);
    ASSERT_TRUE(SpinUntil([&] { return device.size() == 1; }));
    // The reported code has 64 bits and the low 32 hold the master's answer; the upper half is
    // masked out and not compared.
    EXPECT_EQ(device[0] & 0xFFFFFFFFu, 0x2013u);
    // Nothing else went out: no unit-by-unit retry.
    EXPECT_EQ(rec.Bodies(0x4011).size(), 1u);
    // This command's refusal arrives at the mode window's hook, not at the device one. Each hook
    // collects into its own list, so a refusal sent to the wrong window would let the wait fail.
    canvas->ExecuteWallMenuCommand(102, L"", ctx);
    ASSERT_TRUE(SpinUntil([&] { return mode.size() == 1; }));
    EXPECT_EQ(mode[0] & 0xFFFFFFFFu, 0x3000u);
    ASSERT_EQ(rec.Bodies(0x3028).size(), 1u);
    CanvasPrompts::Instance().SetDeviceErrors({});
    CanvasPrompts::Instance().SetModeErrors({});
    CanvasPrompts::Instance().SetMessageBox({});
}

TEST_F(WallMenuCanvas, MainBackupSwitchFollowsOnlyASuccess)
{
    auto wall = MakeWall(L"RT_WALL.switch", L"Switch", 1, 2);
    // These two names return word for word in the request body checked below, together with the
    // wall's id.
    wall->wallMainMode = L"M1";
    wall->wallBakMode = L"B1";
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    std::vector<std::uint64_t> shown;
    CanvasPrompts::Instance().SetDeviceErrors(
        [&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { shown.push_back(code); });
    auto recp = std::make_shared<Recorder>();
    Recorder &rec = *recp;
    rec.answers[0x3019] = fake::Reply(0x3000);
    rec.Install(*master);
    ASSERT_TRUE(canvas->ShowMainProcessors());
    const QString title = canvas->windowTitle();
    // The master refuses this switch. The canvas must keep both its state and its title, so it may
    // change them after the answer and not when the command is sent.
    canvas->ExecuteWallMenuCommand(61, L"", {});
    ASSERT_TRUE(SpinUntil([&] { return shown.size() == 1; }));
    EXPECT_TRUE(canvas->ShowMainProcessors());
    EXPECT_EQ(canvas->windowTitle(), title);
    ASSERT_EQ(rec.Bodies(0x3019).size(), 1u);
    EXPECT_TRUE(Holds(rec.Bodies(0x3019)[0], L"<handle>RT_WALL.switch</handle><wallMainMode>M1</wallMainMode>"
                                            L"<wallBakMode>B1</wallBakMode><action>SWITCH_MAIN_TO_BAK</action>"));

    {
        // The fake master's handler works on the same recorder, so its answers are changed under
        // the recorder's lock.
        std::lock_guard<std::mutex> g(rec.lock);
        rec.answers[0x3019] = fake::Reply(0, L"<record><item><walldiscolor>1</walldiscolor></item></record>");
    }
    bool done = false;
    // Connected before the command runs, so the end of the request cannot be missed. The slot
    // writes to a local flag and is disconnected as soon as the wait is over.
    auto c = QObject::connect(canvas.get(), &CTVKWall::requestDone, [&](std::uint64_t) { done = true; });
    canvas->ExecuteWallMenuCommand(61, L"", {});
    ASSERT_TRUE(SpinUntil([&] { return done; }));
    QObject::disconnect(c);
    EXPECT_FALSE(canvas->ShowMainProcessors());
    // Still the one error from the refused attempt: the successful switch reports nothing.
    EXPECT_EQ(shown.size(), 1u);

    // Back to the main processors: done on 0; 1 says the windows could not
    // be reopened there, and the canvas stays on the backup side.
    struct Back {
        const wchar_t *value;
        bool main;
    };
    // The order of the two rows matters. The value 1 leaves the canvas on the backup side, so the
    // second row can start from there as well; with 0 first, the canvas would already be back on
    // the main side and the row with 1 would test nothing.
    for (const Back &b : {Back{L"1", false}, Back{L"0", true}}) {
        {
            std::lock_guard<std::mutex> g(rec.lock);
            rec.answers[0x3019] =
                fake::Reply(0, std::wstring(L"<record><item><walldiscolor>") + b.value + L"</walldiscolor></item></record>");
        }
        done = false;
        c = QObject::connect(canvas.get(), &CTVKWall::requestDone, [&](std::uint64_t) { done = true; });
        canvas->ExecuteWallMenuCommand(62, L"", {});
        ASSERT_TRUE(SpinUntil([&] { return done; }));
        QObject::disconnect(c);
        EXPECT_EQ(canvas->ShowMainProcessors(), b.main);
    }
    CanvasPrompts::Instance().SetDeviceErrors({});
}

TEST_F(WallMenuCanvas, AWallKnownOnlyAsABaseRecordSwitchesWithAnEmptyIdAndAnyMode)
{
    auto base = std::make_shared<BASE_WALL_RESOURCE>();
    base->oid = L"RT_WALL.base";
    base->type = RT_WALL;
    base->row = 1;
    base->column = 1;
    base->unitwidth = 1920;
    base->unitheight = 1080;
    // The canvas is built directly on the base record and the wall is not added to the store, so
    // the full record with its id and mode names cannot be found.
    auto canvas = std::make_unique<CTVKWall>(base, &host);
    auto recp = std::make_shared<Recorder>();
    Recorder &rec = *recp;
    rec.Install(*master);
    canvas->SwitchWallProcessors(2);
    ASSERT_TRUE(SpinUntil([&] { return !rec.Bodies(0x3019).empty(); }));
    // What the base record lacks is filled in: the handle stays empty although the record has an
    // id, and both modes become "AnyMode". The argument 2 gives the direction from backup to main.
    EXPECT_TRUE(Holds(rec.Bodies(0x3019)[0], L"<handle></handle><wallMainMode>AnyMode</wallMainMode>"
                                            L"<wallBakMode>AnyMode</wallBakMode><action>SWITCH_BAK_TO_MAIN</action>"));
}

TEST_F(WallMenuCanvas, SplitScreenSendsOneRecordWithTheRegions)
{
    auto wall = MakeWall(L"RT_WALL.split", L"Split", 2, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    auto recp = std::make_shared<Recorder>();
    Recorder &rec = *recp;
    rec.Install(*master);
    canvas->ExecuteWallMenuCommand(2102, L"", {});
    ASSERT_TRUE(SpinUntil([&] { return !rec.Bodies(0x9009).empty(); }));
    const std::wstring body = rec.Bodies(0x9009)[0];
    EXPECT_TRUE(Holds(body, L"RT_WALL.split"));
    std::size_t count = 0;
    // One width tag stands for one region, so the count gives the number of regions in the single
    // request: four here. Searching on from at + 1 keeps the loop from finding the same tag again.
    for (std::size_t at = body.find(L"<width>"); at != std::wstring::npos; at = body.find(L"<width>", at + 1))
        ++count;
    EXPECT_EQ(count, 4u) << QString::fromStdWString(body).toStdString();
}

// ---- The window menu on the real windows ---------------------------------------------------------------

void PushWindow(CTVKWall &canvas, const std::shared_ptr<TVK_WINDOW> &w)
{
    auto m = std::make_shared<MSG_OPEN_WND>();
    m->oid = canvas.WallId();
    m->window = w;
    // The count is taken before posting, and the wait ends when the canvas has handled exactly one
    // delivery more; after that FindWnd can find the window. The ASSERT leaves just this helper,
    // so a caller that must not go on without the window wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    const int before = canvas.Deliveries(WM_WNDS_OPENED);
    PostOwned(&canvas, WM_WNDS_OPENED, std::make_unique<TVKMSG_LIST>(TVKMSG_LIST{m}));
    ASSERT_TRUE(SpinUntil([&] { return canvas.Deliveries(WM_WNDS_OPENED) == before + 1; }));
}

// Opens window `id`'s menu; `look` sees menu 200 as the pop-up shows it,
// `choose` picks an entry (0: none). False when no pop-up came.
bool OpenWndMenu(CTVKWall &canvas, std::uint32_t id, std::uint32_t choose,
                 const std::function<void(const MenuNode &)> &look)
{
    bool shown = false;
    HookPopup(kWndMenuId, choose, look, shown);
    bool prepared = false;
    auto c = QObject::connect(&canvas, &CTVKWall::menuPrepared, [&](unsigned) { prepared = true; });
    // The window must already be on the canvas: the result is used without a null check, so
    // PushWindow has to come first.
    CTVKWnd *wnd = canvas.FindWnd(id);
    // The geometry is relative to the canvas, which is what OpenContextMenu expects; the canvas
    // finds the window under this point by itself.
    const QPoint at = wnd->geometry().center();
    canvas.OpenContextMenu(at, canvas.mapToGlobal(at));
    // The preparation's answer, or a refusal, ends it.
    SpinUntil([&] { return prepared || canvas.PendingRequests() == 0; });
    // The pending count can be zero before the signal has arrived, so the first wait may end early
    // and this one gives the signal its time. If no menu comes, it ends without it and the flag
    // `shown` stays false.
    SpinUntil([&] { return prepared; });
    QObject::disconnect(c);
    return shown;
}

TEST_F(WallMenuCanvas, WindowMenuRules)
{
    auto wall = MakeWall(L"RT_WALL.wnd", L"Windows", 2, 2);
    AddWall(wall);
    struct Case {
        const char *name;
        std::uint32_t style;
        int splitRows, splitColumns;
        bool autoTest, ctrl, polling;
        std::vector<std::uint32_t> hidden, shown, disabled, enabled;
    };
    // Plain is 0x23 and locked is 0x63: bit 0x40 is the lock. The locked row expects closing and
    // other changes to be disabled, while 206 and 213 stay enabled, so that a locked window can
    // still be unlocked.
    const std::uint32_t plain = 0x1 | 0x2 | 0x20, locked = plain | 0x40;
    const Case cases[] = {
        {"a plain window", plain, 1, 1, false, false, false, {223, 221, 226, 227}, {201, 206, 213}, {},
         {201, 204, 219, 206, 207, 217}},
        {"a locked window", locked, 1, 1, false, false, false, {}, {206, 213}, {201, 204, 219, 207, 212, 214},
         {206, 213}},
        {"a 2 x 2 window", plain, 2, 2, false, false, false, {}, {}, {217}, {}},
        {"the move test with Ctrl", plain, 1, 1, true, true, false, {}, {223}, {}, {}},
        {"the move test without Ctrl", plain, 1, 1, true, false, false, {223}, {}, {}, {}},
        {"a polled window the master does not list", plain, 1, 1, false, false, true, {226}, {227}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = MakeCanvas(wall);
        auto w = MakeWindow(11, WT_DSP, 0, 0, 1920, 1080);
        w->style = c.style;
        w->rowScreen = c.splitRows;
        w->columnScreen = c.splitColumns;
        if (c.polling)
            w->pollingWndInfo.push_back({L"", L"5", L"RT_SIGNAL.a"});
        PushWindow(*canvas, w);
        // Written in each pass, because the setting lives outside the canvas and would carry over
        // from the row before; after the loop it is put back to "false" for the tests that follow.
        PushOidValue2XML(L"EnableAutoTestMoveWnd", c.autoTest ? L"true" : L"false", L"DisplayWallView");
        SetKeyStateProvider([&](int key) -> short { return key == 0x11 && c.ctrl ? short(0x8000) : short(0); });
        ASSERT_TRUE(OpenWndMenu(*canvas, 11, 0, [&](const MenuNode &root) {
            ExpectItems(root, c.hidden, c.shown, c.disabled, c.enabled);
        }));
    }
    PushOidValue2XML(L"EnableAutoTestMoveWnd", L"false", L"DisplayWallView");
}

TEST_F(WallMenuCanvas, AnUnselectedWindowBecomesTheOnlySelectedOne)
{
    auto wall = MakeWall(L"RT_WALL.sel", L"Select", 2, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    PushWindow(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540));
    PushWindow(*canvas, MakeWindow(2, WT_DSP, 1920, 0, 960, 540));
    PushWindow(*canvas, MakeWindow(3, WT_DSP, 0, 1080, 960, 540));
    // This call adds to the selection and does not replace it: windows 1 and 2 are both selected
    // before the menu opens on window 3.
    canvas->SelectWnd(canvas->FindWnd(1), true, false);
    canvas->SelectWnd(canvas->FindWnd(2), true, false);
    ASSERT_TRUE(OpenWndMenu(*canvas, 3, 0, nullptr));
    const auto selected = canvas->CollectSelectedWnds();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->Id(), 3u);
    // On a selected window the selection stays.
    canvas->SelectWnd(canvas->FindWnd(1), true, false);
    // Windows 3 and 1 are selected now. Opening the menu on window 1, which is one of them, keeps
    // both, so a command can work on the group.
    ASSERT_TRUE(OpenWndMenu(*canvas, 1, 0, nullptr));
    EXPECT_EQ(canvas->CollectSelectedWnds().size(), 2u);
}

TEST_F(WallMenuCanvas, ARefusedUserGetsTheRefusalAndNoMenu)
{
    auto wall = MakeWall(L"RT_WALL.refuse", L"Refuse", 2, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    canvas->OverrideAdministrator(false);
    // The value 1 * 256 + 1 = 257 packs the two indexes of a unit into one number. The window
    // pushed below starts at (0, 0) in the wall's first unit, outside this user's area, and
    // belongs to another user.
    canvas->ApplyOperableUnits({1 * 256 + 1});
    auto w = MakeWindow(5, WT_DSP, 0, 0, 960, 540);
    w->user = L"RT_USER.other";
    PushWindow(*canvas, w);
    canvas->ApplyOperableUnits({1 * 256 + 1});
    std::vector<std::wstring> shown;
    CanvasPrompts::Instance().SetMessageBox([&](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
        shown.push_back(text);
        return ui::IDOK;
    });
    bool popup = true;
    xmlmenu::SetTrackHook([&](CSUIMenu &, const std::vector<MenuPopupEntry> &) {
        popup = true;
        return 0;
    });
    popup = false;
    CTVKWnd *wnd = canvas->FindWnd(5);
    ASSERT_NE(wnd, nullptr);
    // The request is made on the window itself, in its own coordinates, without going through the
    // canvas's search for the window under the click.
    wnd->TrackContextMenu(wnd->mapToGlobal(QPoint(3, 3)));
    ASSERT_TRUE(SpinUntil([&] { return !shown.empty(); }));
    // Checked after the refusal has been shown, the moment at which the preparation has given its
    // answer.
    EXPECT_FALSE(popup);
    EXPECT_EQ(shown.front(), canvas->WndRefusalText());
    CanvasPrompts::Instance().SetMessageBox({});
}

// The window agent of the test's signals, recording style options and closes.
class RecordingAgent : public WindowsAgent {
public:
    std::uint64_t SetWndStyleOption(const std::wstring &, const TVK_WINDOW &w, const std::wstring &keyword) override
    {
        // The canvas can call the agent from its worker while the test thread polls the results,
        // so writing and reading both take the lock.
        std::lock_guard<std::mutex> g(lock);
        styles.emplace_back(w.handle, keyword);
        // Zero means success, so the canvas carries on as if the wall had obeyed; the agent itself
        // changes no window.
        return 0;
    }
    std::uint64_t CloseMultiWallWnd(const std::wstring &, const std::set<unsigned> &ids, unsigned,
                                    std::map<unsigned, unsigned long long> &, std::wstring &, bool) override
    {
        std::lock_guard<std::mutex> g(lock);
        // The ids of one call are added together under one lock, so a reader sees the whole
        // request or none of it.
        closed.insert(closed.end(), ids.begin(), ids.end());
        return 0;
    }
    std::uint64_t TopWallWnd(const std::wstring &, unsigned handle, unsigned, std::wstring &) override
    {
        std::lock_guard<std::mutex> g(lock);
        tops.push_back(handle);
        return 0;
    }
    bool Topped(unsigned id)
    {
        std::lock_guard<std::mutex> g(lock);
        return std::find(tops.begin(), tops.end(), id) != tops.end();
    }
    // Guarded by the lock, like the other two lists; tests ask through the member functions, which
    // take it, and do not read the lists directly.
    std::vector<unsigned> tops;
    bool Styled(std::uint32_t id, const wchar_t *keyword)
    {
        std::lock_guard<std::mutex> g(lock);
        return std::any_of(styles.begin(), styles.end(),
                           [&](const auto &s) { return s.first == id && s.second == keyword; });
    }
    bool Closed(unsigned id)
    {
        std::lock_guard<std::mutex> g(lock);
        return std::find(closed.begin(), closed.end(), id) != closed.end();
    }
    std::vector<std::pair<std::uint32_t, std::wstring>> styles;
    std::vector<unsigned> closed;
};

TEST_F(WallMenuCanvas, WindowCommandsReachTheWindowAgent)
{
    // A signal the store holds: a window of an unknown one asks to be closed itself.
    AddSignal(L"RT_SIGNAL.a", L"Signal A");
    auto wall = MakeWall(L"RT_WALL.cmds", L"Commands", 2, 2);
    AddWall(wall);
    RecordingAgent agent;
    // The fixture's own agent is taken out first so that the calls reach the recording one; at the
    // end the two are exchanged back for the next test.
    UnRegisterITVKWndAgent(&windows);
    RegisterITVKWndAgent(&agent);
    {
        // The inner block ends the canvas before the agent is unregistered, so no canvas is left
        // that could still call the local agent.
        auto canvas = MakeCanvas(wall);
        PushWindow(*canvas, MakeWindow(7, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
        PushWindow(*canvas, MakeWindow(8, WT_DSP, 1920, 0, 960, 540, L"RT_SIGNAL.a"));
        CTVKWnd *wnd = canvas->FindWnd(7);
        // 207 shows only with the device's window options: run as chosen.
        wnd->ExecuteWndMenuCommand(207, {wnd->Record()});
        EXPECT_TRUE(SpinUntil([&] { return agent.Styled(7, L"WinImageHide"); }));
        // 213 from the real pop-up (LOCKED shows while the window is shown).
        ASSERT_TRUE(OpenWndMenu(*canvas, 7, 213, nullptr));
        EXPECT_TRUE(SpinUntil([&] { return agent.Styled(7, L"WinLock"); }));
        // Off the desktop layer a right click brings the window to the front.
        EXPECT_TRUE(agent.Topped(7));
        EXPECT_EQ(canvas->ActiveWnd(), canvas->FindWnd(7));
        // 202 on window 8 closes the others, 201 on 8 closes 8.
        ASSERT_TRUE(OpenWndMenu(*canvas, 8, 202, nullptr));
        EXPECT_TRUE(SpinUntil([&] { return agent.Closed(7); }));
        // If 202 had put window 8 into the same request, its id would have been recorded together
        // with 7 and would show here.
        EXPECT_FALSE(agent.Closed(8));
        ASSERT_TRUE(OpenWndMenu(*canvas, 8, 201, nullptr));
        EXPECT_TRUE(SpinUntil([&] { return agent.Closed(8); }));
    }
    UnRegisterITVKWndAgent(&agent);
    RegisterITVKWndAgent(&windows);
}

TEST_F(WallMenuCanvas, TheWindowOptionsOfTheDeviceOnTheRoadGiveTheStyleKeys)
{
    auto wall = MakeWall(L"RT_WALL.opts", L"Options", 2, 2);
    AddWall(wall);
    RecordingAgent agent;
    UnRegisterITVKWndAgent(&windows);
    RegisterITVKWndAgent(&agent);
    // The device end of a road: the processor that draws the window.
    auto road = [](const std::wstring &deviceId, TVK_RES_TYPE type) {
        WND_SPATH_NODE n;
        n.src.oid = L"RT_SIGNAL.a";
        n.src.type = RT_SIGNAL;
        n.dest.oid = deviceId;
        n.dest.type = type;
        n.dest.channel = 5;
        return n;
    };
    struct Case {
        const char *name;
        std::list<WND_SPATH_NODE> roads;
        const wchar_t *asked; // the device id the request names (null: no request)
        bool showsHide;
    };
    const Case cases[] = {
        {"the processor of the only road", {road(L"RT_PROCESSOR.p1", RT_PROCESSOR)}, L"RT_PROCESSOR.p1", true},
        {"the first road naming a device", {road(L"", 0), road(L"RT_PROCESSOR.p2", RT_PROCESSOR),
                                            road(L"RT_PROCESSOR.p1", RT_PROCESSOR)}, L"RT_PROCESSOR.p2", false},
        {"a road without a device end", {road(L"", 0)}, nullptr, false},
    };
    {
        auto canvas = MakeCanvas(wall);
        // Raised before use, so the rows get windows 21, 22 and 23. The agent's record covers all
        // rows, and a new handle keeps a style call of an earlier row from satisfying a later
        // check.
        std::uint32_t handle = 20;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Recorded; only p1 offers showing and hiding.
            auto recp = std::make_shared<Recorder>();
            // The handler holds the recorder by shared pointer, so the recorder lives as long as
            // the master can still call it, even after the row has ended.
            master->SetHandler([recp](const fake::Received &r) -> std::optional<std::wstring> {
                std::lock_guard<std::mutex> g(recp->lock);
                recp->got.push_back(r);
                if (r.header.code != 0x4009)
                    return fake::Reply(0);
                return fake::Reply(0, Holds(r.body, L"RT_PROCESSOR.p1")
                                          ? L"<record><item>WinImageHide</item><item>optionsup1</item></record>"
                                          : L"<record><item>optionsup1</item></record>");
            });
            auto w = MakeWindow(++handle, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a");
            w->spathroad = c.roads;
            ASSERT_NO_FATAL_FAILURE(PushWindow(*canvas, w));
            bool hideShown = false;
            // 207 is asked for in each row. Where it is hidden, it is not among the pop-up's
            // entries, the hook answers 0 and nothing runs.
            ASSERT_TRUE(OpenWndMenu(*canvas, handle, 207, [&](const MenuNode &root) {
                hideShown = Node(root, 207) && Node(root, 207)->visible;
            }));
            const auto asked = recp->Bodies(0x4009);
            if (c.asked) {
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_TRUE(Holds(asked[0], std::wstring(L"oid=\"") + c.asked + L"\""))
                    << QString::fromStdWString(asked[0]).toStdString();
                EXPECT_TRUE(Holds(asked[0], L"flag=\"Window\""));
                EXPECT_TRUE(Holds(asked[0], L"RT_WALL.opts"));
            } else {
                // Without a device end there is nobody to ask: no request goes out and the item
                // stays hidden.
                EXPECT_TRUE(asked.empty());
            }
            EXPECT_EQ(hideShown, c.showsHide);
            // Chosen from the pop-up, 207 hides the window.
            if (c.showsHide) {
                EXPECT_TRUE(SpinUntil([&] { return agent.Styled(handle, L"WinImageHide"); }));
            }
            // Hiding must not be taken for its opposite: no row may record the keyword that shows
            // the image.
            EXPECT_FALSE(agent.Styled(handle, L"WinImageShow"));
        }
    }
    UnRegisterITVKWndAgent(&agent);
    RegisterITVKWndAgent(&windows);
}

TEST_F(WallMenuCanvas, TheAudioItemsShowForAWindowWhoseSoundCanPlay)
{
    auto wall = MakeWall(L"RT_WALL.audio", L"Audio", 2, 2);
    AddWall(wall);
    // Window 31 has sound the master lets play; 32 has sound without the
    // play option; 33 has none.
    auto recp = std::make_shared<Recorder>();
    // Set by the test between the rows and read by the master's handler, which may run on another
    // thread, hence atomic; shared so that the handler can outlive the test's locals.
    auto playable = std::make_shared<std::atomic<bool>>(false);
    master->SetHandler([recp, playable](const fake::Received &r) -> std::optional<std::wstring> {
        {
            std::lock_guard<std::mutex> g(recp->lock);
            recp->got.push_back(r);
        }
        // The style 1024 is 0x400, the sound bit that also stands in the window's own style in the
        // rows below. The master lists 31 and 32 and leaves out 33.
        if (r.header.code == 0x3005)
            return fake::Reply(0, L"<record><item oid=\"RT_WALL.audio\"><window>"
                                  L"<item handle=\"31\"><style>1024</style></item>"
                                  L"<item handle=\"32\"><style>1024</style></item></window></item></record>");
        if (r.header.code == 0x4009 && Holds(r.body, L"flag=\"Audio\""))
            return fake::Reply(0, *playable ? L"<record><item>AudioPlay</item></record>" : L"<record></record>");
        return fake::Reply(0);
    });
    struct Case {
        const char *name;
        std::uint32_t id, style;
        bool items;
    };
    const std::uint32_t plain = 0x1 | 0x2 | 0x20;
    const Case cases[] = {
        {"sound that can play", 31, plain | 0x400, true},
        {"sound without the play option", 32, plain | 0x400, false},
        {"no sound", 33, plain, false},
    };
    auto canvas = MakeCanvas(wall);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        *playable = c.items;
        auto w = MakeWindow(c.id, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a");
        w->style = c.style;
        WND_SPATH_NODE n;
        n.src.oid = L"RT_SIGNAL.a";
        n.src.type = RT_SIGNAL;
        // Each window gets a processor of its own, p31 to p33, so an answer given for one device
        // cannot stand for the next window's.
        n.dest.oid = L"RT_PROCESSOR.p" + std::to_wstring(c.id);
        n.dest.type = RT_PROCESSOR;
        w->spathroad = {n};
        ASSERT_NO_FATAL_FAILURE(PushWindow(*canvas, w));
        // Taken after the push and before the menu opens, so the comparison below sees just what
        // the menu's preparation asked.
        const std::size_t asked = recp->Bodies(0x3005).size();
        bool separator = false, item = false;
        ASSERT_TRUE(OpenWndMenu(*canvas, c.id, c.items ? 225 : 0, [&](const MenuNode &root) {
            separator = Node(root, 224) && Node(root, 224)->visible;
            item = Node(root, 225) && Node(root, 225)->visible;
        }));
        EXPECT_EQ(separator, c.items);
        EXPECT_EQ(item, c.items);
        // A window the master does not mark as having sound is not asked.
        EXPECT_EQ(recp->Bodies(0x3005).size() > asked, (c.style & 0x400) != 0);
        // Chosen, 225 shows the window's sound in the strip.
        if (c.items)
            EXPECT_TRUE(SpinUntil([&] { return canvas->AudioStripShown() && canvas->AudioWnd() == canvas->FindWnd(c.id); }));
        else
            EXPECT_NE(canvas->AudioWnd(), canvas->FindWnd(c.id));
    }
}

TEST_F(WallMenuCanvas, EscapeOrASecondRightClickDropsAPendingPreparation)
{
    auto wall = MakeWall(L"RT_WALL.pending", L"Pending", 2, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    int shown = 0;
    xmlmenu::SetTrackHook([&](CSUIMenu &, const std::vector<MenuPopupEntry> &) {
        ++shown;
        return 0;
    });
    // The worker is busy: the preparation waits behind it.
    std::promise<void> gate;
    // A shared future can be copied into the posted job, while a plain one can only be moved.
    std::shared_future<void> open = gate.get_future().share();
    canvas->Worker()->Post([open] { open.wait(); });
    canvas->OpenContextMenu(QPoint(5, 5), canvas->mapToGlobal(QPoint(5, 5)));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Delivered at once, while the worker is still held, so the key meets a preparation that is
    // certainly still pending. The gate opens after it.
    QCoreApplication::sendEvent(canvas.get(), &escape);
    gate.set_value();
    // The dropped preparation still runs through the worker. Only when nothing is pending any more
    // does a count of zero prove that its answer opened no menu.
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && !canvas->MenuState().pending; }));
    EXPECT_EQ(shown, 0);

    std::promise<void> second;
    std::shared_future<void> again = second.get_future().share();
    canvas->Worker()->Post([again] { again.wait(); });
    canvas->OpenContextMenu(QPoint(5, 5), canvas->mapToGlobal(QPoint(5, 5)));
    // The second click replaces the first: when the worker is free again, both preparations come
    // back and one pop-up opens, for the later click.
    canvas->OpenContextMenu(QPoint(6, 6), canvas->mapToGlobal(QPoint(6, 6)));
    second.set_value();
    ASSERT_TRUE(SpinUntil([&] { return shown == 1 && canvas->PendingRequests() == 0; }));
    EXPECT_EQ(shown, 1);
}

TEST_F(WallMenuCanvas, AChosenDesktopModeGoesToEveryProcessorAs0xffffForTheCloseEntry)
{
    auto wall = MakeWall(L"RT_WALL.modes", L"Modes", 1, 2);
    for (const wchar_t *id : {L"RT_PROCESSOR.a", L"RT_PROCESSOR.b"}) {
        WALL_PROCESSOR p;
        p.oid = id;
        wall->pro.push_back(p);
    }
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    auto recp = std::make_shared<Recorder>();
    recp->Install(*master);
    // The table is filled by hand, since no menu is opened here that would prepare it; the command
    // looks up the chosen name in it.
    canvas->MenuState().desktopModeProcessors = {{L"Close", 0xFFFF}, {L"Mode 3", 3}};
    WallMenuContext ctx;
    auto proc = std::make_shared<PROCESSOR_RESOURCE>();
    proc->oid = L"RT_PROCESSOR.a";
    proc->type = RT_PROCESSOR;
    ctx.processor = proc;
    // The chosen text "close" finds the entry "Close", as case does not count. The context names
    // processor a alone, yet b gets the request as well: the mode belongs to the whole wall.
    canvas->ExecuteWallMenuCommand(static_cast<int>(kDesktopModeItem), L"close", ctx);
    ASSERT_TRUE(SpinUntil([&] { return recp->Bodies(0x4011).size() == 2; }));
    const auto bodies = recp->Bodies(0x4011);
    EXPECT_TRUE(Holds(bodies[0], L"device oid=\"RT_PROCESSOR.a\" type=\"RT_PROCESSOR\""));
    EXPECT_TRUE(Holds(bodies[1], L"device oid=\"RT_PROCESSOR.b\""));
    for (const auto &b : bodies)
        EXPECT_TRUE(Holds(b, L"oid=\"DesktopMode\" value=\"0xffff\"")) << QString::fromStdWString(b).toStdString();
    // A name no mode has sends nothing.
    canvas->ExecuteWallMenuCommand(static_cast<int>(kDesktopModeItem), L"Mode 9", ctx);
    canvas->ExecuteWallMenuCommand(static_cast<int>(kDesktopModeItem), L"MODE 3", ctx);
    // Two requests more than before, both from "MODE 3". Had "Mode 9" sent something, it would
    // have come first and taken the place at index 2, whose value is checked next.
    ASSERT_TRUE(SpinUntil([&] { return recp->Bodies(0x4011).size() == 4; }));
    EXPECT_TRUE(Holds(recp->Bodies(0x4011)[2], L"value=\"3\""));
}

TEST_F(WallMenuCanvas, APartialUsersFailedUnitsAreReportedTogether)
{
    auto wall = MakeWall(L"RT_WALL.partial", L"Partial", 2, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    canvas->OverrideAdministrator(false);
    canvas->OverrideUserUnitIds({L"RT_CUBE.u0_0", L"RT_CUBE.u0_1", L"RT_CUBE.u1_0"});
    auto recp = std::make_shared<Recorder>();
    // The first unit succeeds, the other two are refused.
    master->SetHandler([recp](const fake::Received &r) -> std::optional<std::wstring> {
        std::lock_guard<std::mutex> g(recp->lock);
        recp->got.push_back(r);
        // The refusal is given by the absence of the first unit's id in the body, so it hits the
        // other two held units.
        if (r.header.code == 0x4011 && r.body.find(L"RT_CUBE.u0_0") == std::wstring::npos)
            return fake::Reply(0x2013, L"", L"");
        return fake::Reply(0);
    });
    std::vector<std::list<OPERATION_ERROR_INFO>> shown;
    CanvasPrompts::Instance().SetDeviceErrors(
        [&](std::uint64_t, const std::list<OPERATION_ERROR_INFO> &items) { shown.push_back(items); });
    CanvasPrompts::Instance().SetMessageBox([](QWidget *, const std::wstring &, const std::wstring &, unsigned) {
        return ui::IDYES;
    });
    WallMenuContext ctx;
    ctx.unit = Cube(L"RT_CUBE.u0_0", 0, 0);
    canvas->ExecuteWallMenuCommand(10, L"", ctx);
    ASSERT_TRUE(SpinUntil([&] { return shown.size() == 1; }));
    // The refusal of the second unit does not stop the third from being asked.
    EXPECT_EQ(recp->Bodies(0x4011).size(), 3u);
    ASSERT_EQ(shown[0].size(), 2u);
    // The refusing reply carries empty texts and no unit id, so the ids in the report come from
    // the canvas, which knows which unit each request was for; they stand in sending order.
    EXPECT_EQ(shown[0].front().oid, L"RT_CUBE.u0_1");
    EXPECT_EQ(shown[0].back().oid, L"RT_CUBE.u1_0");
    CanvasPrompts::Instance().SetDeviceErrors({});
    CanvasPrompts::Instance().SetMessageBox({});
}

TEST_F(WallMenuCanvas, ProcessorPowerItemsShowForAPowerCapableModel)
{
    auto wall = MakeWall(L"RT_WALL.procpower", L"ProcPower", 1, 2);
    WALL_PROCESSOR pro;
    pro.oid = L"RT_PROCESSOR.pp";
    for (int c = 0; c < 2; ++c) {
        DISPLAY_OUTPUT o;
        // Outputs at columns 0 and 1 cover both units of the 1 x 2 wall, so the unit under the
        // click is fed by this processor.
        o.cube.x = static_cast<std::uint32_t>(c);
        pro.display.push_back(o);
    }
    wall->pro.push_back(pro);
    AddWall(wall);
    auto *processors = new ListAgent(RT_PROCESSOR); // owned by the store
    RegisterLocalResourceAgent(processors);
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = L"RT_PROCESSOR.pp";
    p->type = RT_PROCESSOR;
    p->model = L"Power Model";
    {
        std::lock_guard<std::mutex> g(processors->lock);
        processors->records.push_back(p);
    }
    auto canvas = MakeCanvas(wall);
    struct Case {
        std::list<std::wstring> capable;
        bool shown;
    };
    // The capable list says "power model" and the processor "Power Model": the comparison ignores
    // case. The second row lists another model and expects the item hidden.
    for (const Case &c : {Case{{L"power model"}, true}, Case{{L"Other"}, false}}) {
        canvas->MenuState().powerCtrlProcTypes = c.capable;
        // Both rows use the same canvas, so the result left by the first row is cleared here; the
        // second would otherwise start with the power support already found.
        canvas->MenuState().supportProcPower = false;
        // Measured from the grid's origin and not from the canvas corner, so the click lies inside
        // the first unit even if the grid leaves a margin.
        OpenMenu(*canvas, canvas->GetGridOrigin(0) + QPoint(5, 5), 0, [&](const MenuNode &root) {
            // The node must exist before it is read on the next line; this ASSERT leaves just the
            // callback, and the pop-up then closes as usual.
            ASSERT_NE(Node(root, 63), nullptr);
            EXPECT_EQ(Node(root, 63)->visible != 0, c.shown);
            if (c.shown) {
                // The state is not known: the "on" item shows disabled and checked.
                EXPECT_TRUE(Node(root, 64)->visible);
                // State 2 is the checked bit without bit 0, the enabled one, so the item is ticked
                // but cannot be chosen.
                EXPECT_EQ(Node(root, 64)->state, 2u);
                EXPECT_FALSE(Node(root, 65)->visible);
            }
        });
    }
}

} // namespace
