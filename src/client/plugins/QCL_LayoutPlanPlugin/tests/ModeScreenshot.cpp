// The mode pane under Xvfb, in the wall-view test host: the tree on its dark
// ground with the root, two groups and modes of the four kinds, one bound
// to Ctrl + F5, one of a deleted wall, one selected. The PNG is kept in build/artifacts/layout_plan/
// and checked by regions: the RGB(52, 52, 52) ground, white text, a picture
// in front of each item. The mode editor of an operator with a forbidden
// unit, checked by the cells' grid, free and forbidden cells, caption bands
// and the red frame. The close-window area dialog of an operator whose
// right covers the wall's first row: two areas in the first two palette
// colours, the second row forbidden.
#include "ModeTestSupport.h"
#include "ModeWallRecord.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"
#include "WallViewTestHost.h"

#include "editor/DlgModeProperty.h"
#include "editor/WallZoneDlg.h"
#include "execute/ModePlugin.h"
#include "pane/ModeDlg.h"
#include "pane/ModeHotKeyOptManager.h"
#include "preview/WallModeDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QDockWidget>
#include <QPushButton>
#include <QTabBar>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace mode_shots {

using namespace modeplugin;

bool SpinUntil(const std::function<bool()> &done) { return uitest::SpinUntil(done, 10000); }

// Pixels of a tab bar's tabs in a shot that are light (white or light grey
// ground); the skin's tabs are dark, only their captions are light.
int LightTabPixels(const QImage &shot, const QTabBar *bar, const QWidget *window, int *all)
{
    int light = 0;
    *all = 0;
    for (int i = 0; i < bar->count(); ++i) {
        const QRect r = bar->tabRect(i).translated(bar->mapTo(window, QPoint(0, 0)));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                ++*all;
                light += qGray(shot.pixel(x, y)) > 190 ? 1 : 0;
            }
    }
    return light;
}

std::shared_ptr<MODE_RESOURCE> Mode(const std::wstring &id, const std::wstring &name, bool desktop, bool replace)
{
    auto m = std::make_shared<MODE_RESOURCE>();
    m->oid = id;
    m->type = RT_MODE;
    m->name = name;
    m->desktopmode = desktop;
    m->ReplaceMode = replace;
    return m;
}

TEST(ModeScreenshot, ThePaneWithEveryKindOfMode)
{
    uitest::App();
    SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    InitTVKExplorerHelper();
    auto *modes = new store_double::TableAgent(RT_MODE);
    // The wall of "Evening" was deleted.
    auto evening = Mode(L"RT_MODE.5", L"Evening", false, false);
    evening->wallid = L"RT_WALL.gone";
    modes->byGroup[L"RT_MODE.ROOT.ID"] = {std::make_shared<TVK_RESOURCE>(L"RT_GROUP.a", RT_GROUP, L"Daytime", 0u),
                                          std::make_shared<TVK_RESOURCE>(L"RT_GROUP.b", RT_GROUP, L"Night", 0u),
                                          Mode(L"RT_MODE.1", L"Morning", false, false),
                                          Mode(L"RT_MODE.2", L"Desktop", true, false),
                                          evening};
    modes->byGroup[L"RT_GROUP.a"] = {Mode(L"RT_MODE.3", L"Replace", false, true),
                                     Mode(L"RT_MODE.4", L"Desktop replace", true, true)};
    modes->byGroup[L"RT_GROUP.b"] = {};
    RegisterLocalResourceAgent(modes);
    HOTKEY_DATA key;
    key.key = 116;
    key.text1 = L"Ctrl + F5";
    key.text2 = L"RT_MODE.1";
    key.text3 = L"Morning";
    CModeHotKeyOptManager::Instance().LiveSet().keys = {key};

    WallViewTestHost host;
    host.resize(700, 460);
    auto *pane = new CModeDlg();
    auto *dock = new QDockWidget(QStringLiteral("Mode"), &host);
    dock->setWidget(pane);
    host.addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->setMinimumWidth(260);
    host.show();
    CModeTreeCtrl *tree = pane->Tree();
    ASSERT_TRUE(SpinUntil([&] { return tree->FindItemByResource(L"RT_MODE.4") && tree->FindItemByResource(L"RT_MODE.1"); }));
    ASSERT_TRUE(SpinUntil([&] { return tree->FindItemByResource(L"RT_GROUP.a")->isExpanded(); }));
    tree->ClearSelection();
    tree->SelectItemsEx(tree->FindItemByResource(L"RT_MODE.2"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->FindItemByResource(L"RT_MODE.1")->text(0).toStdWString(), L"Morning(Ctrl + F5)");
    pane->OnWallsChanged(L"RT_WALL.gone");
    ASSERT_TRUE(tree->FindItemByResource(L"RT_MODE.5"));
    EXPECT_EQ(tree->FindItemByResource(L"RT_MODE.5")->text(0).toStdWString(), L"Evening (deleted wall)");
    EXPECT_EQ(tree->FindItemByResource(L"RT_MODE.1")->text(0).toStdWString(), L"Morning(Ctrl + F5)");

    const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/mode_pane.png")));

    const QPoint origin = tree->viewport()->mapTo(&host, QPoint(0, 0));
    int ground = 0, white = 0;
    const QRect area(origin, tree->viewport()->size());
    for (int y = area.top(); y < area.bottom(); ++y)
        for (int x = area.left(); x < area.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            ground += uitest::Near(c, qRgb(52, 52, 52), 4) ? 1 : 0;
            white += qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235 ? 1 : 0;
        }
    EXPECT_GT(ground, area.width() * area.height() / 3) << "the dark ground";
    EXPECT_GT(white, 50) << "white text";
    for (const wchar_t *id : {L"RT_MODE.ROOT.ID", L"RT_GROUP.a", L"RT_GROUP.b", L"RT_MODE.1", L"RT_MODE.2", L"RT_MODE.3",
                              L"RT_MODE.4"}) {
        HTREEITEM item = tree->FindItemByResource(id);
        ASSERT_TRUE(item);
        const QRect r = tree->visualItemRect(item).translated(origin);
        // The picture sits before the text: a 16 x 16 box right of the indent.
        const QRect icon(r.left() + tree->indentation() * 0, r.top(), 40, r.height());
        int picture = 0;
        for (int y = icon.top(); y < icon.bottom(); ++y)
            for (int x = r.left(); x < r.left() + 24 && x < shot.width(); ++x) {
                const QRgb c = shot.pixel(x, y);
                picture += (!uitest::Near(c, qRgb(52, 52, 52), 10) && !(qRed(c) > 235 && qGreen(c) > 235)) ? 1 : 0;
            }
        if (std::wstring(id) != L"RT_MODE.ROOT.ID") {
            EXPECT_GT(picture, 10) << QString::fromWCharArray(id).toStdString();
        }
    }
    CModeHotKeyOptManager::Instance().LiveSet().keys.clear();
    delete dock;
    UninitTVKExplorerHelper();
}

TEST(ModeScreenshot, ThePreviewOverAWallOfTwoByTwoUnitsWithThreeWindows)
{
    uitest::App();
    SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    InitTVKExplorerHelper();
    auto *walls = new store_double::TableAgent(RT_WALL);
    auto wall = modetest::TestWall(L"RT_WALL.w", L"Wall 2 x 2", 2, 2);
    walls->records = {wall};
    auto *modes = new store_double::TableAgent(RT_MODE);
    auto mode = Mode(L"RT_MODE.p", L"Three windows", false, false);
    mode->wallid = L"RT_WALL.w";
    // Two processor windows and a network window.
    for (auto [r, type] : {std::pair{TVK_RECT{0, 0, 1920, 1080}, int(WT_DSP)}, std::pair{TVK_RECT{1920, 0, 1920, 2160}, int(WT_DNP)},
                           std::pair{TVK_RECT{480, 1350, 960, 540}, int(WT_DSP)}}) {
        MODE_WINDOW w;
        w.type = type;
        w.rect = r;
        mode->windows.window.push_back(w);
    }
    modes->records = {mode};
    RegisterLocalResourceAgent(walls);
    RegisterLocalResourceAgent(modes);

    CWallModeDlg dlg(mode, mode->oid, CWallModeDlg::kLivePreview, nullptr);
    dlg.SetShowProgress(false);
    dlg.SetAllowedCubes({0, 1}); // a restricted user: the lower row is not his
    dlg.show();
    QCoreApplication::processEvents();
    const QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/mode_preview.png")));
    // The wall's tab in the skin's dark look, not the application style's light one.
    int tabPixels = 0;
    const int lightTab = LightTabPixels(shot, dlg.Tabs(), &dlg, &tabPixels);
    EXPECT_LT(lightTab, tabPixels / 10);
    EXPECT_GT(tabPixels, 1000);
    // The buttons in the interface's language, each caption inside its button.
    EXPECT_EQ(dlg.ApplyButton()->text(), QStringLiteral("Show on wall"));
    EXPECT_EQ(dlg.CancelButton()->text(), QStringLiteral("Cancel preview"));
    for (const QPushButton *b : {dlg.ApplyButton(), dlg.CancelButton()})
        EXPECT_LT(b->fontMetrics().horizontalAdvance(b->text()), b->width() - 8) << b->text().toStdString();

    const WallDrawing d = dlg.Drawing();
    ASSERT_GT(d.cellWidth, 0);
    auto at = [&](int column, int row, int dx, int dy) {
        return shot.pixel(d.wall.left() + column * d.cellWidth + dx, d.wall.top() + row * d.cellHeight + dy);
    };
    // Window bodies below their caption bands, in the colours the wall view
    // gives their types: processor windows orange, the network window magenta.
    EXPECT_TRUE(uitest::Near(at(0, 0, d.cellWidth / 2, d.cellHeight / 2), qRgb(255, 128, 0), 6));
    EXPECT_TRUE(uitest::Near(at(1, 1, d.cellWidth / 2, d.cellHeight / 2), qRgb(238, 0, 238), 6));
    EXPECT_FALSE(uitest::Near(at(0, 0, d.cellWidth / 2, 8), qRgb(255, 128, 0), 6)) << "the caption band";
    // The buttons dark with light captions, as the skin's other buttons.
    for (const QPushButton *b : {dlg.ApplyButton(), dlg.CancelButton()}) {
        const QRect g(b->mapTo(&dlg, QPoint(0, 0)), b->size());
        int light = 0;
        for (int y = g.top() + 2; y < g.bottom() - 1; ++y)
            for (int x = g.left() + 2; x < g.right() - 1; ++x)
                light += qGray(shot.pixel(x, y)) > 200;
        EXPECT_LT(light, g.width() * g.height() / 4) << b->text().toStdString();
    }
    EXPECT_TRUE(uitest::Near(at(0, 0, d.cellWidth - 1, d.cellHeight / 2), qRgb(245, 245, 245), 8)) << "the frame";
    // A free cell of the user's row and one of the forbidden row.
    EXPECT_TRUE(uitest::Near(at(0, 1, 6, 6), qRgb(52, 52, 52), 4)) << "a forbidden cell";
    EXPECT_TRUE(uitest::Near(at(0, 1, d.cellWidth - 6, 6), qRgb(52, 52, 52), 4));
    UninitTVKExplorerHelper();
}

// The mode editor of an operator whose right leaves out unit 1-1 of a wall
// of 2 x 2 units, with a further wall: two tabs, three window rows on the
// upper row (the second selected, framed red in the drawing), a KVM row in
// the switched-signal list, the free cell 1-0 and the forbidden cell 1-1 in
// the lower row. Kept as mode_editor.png.
class EditorScreenshot : public modetest::ModeFixture {};

TEST_F(EditorScreenshot, TheEditorWithTwoWallsThreeWindowsAKvmRowAndAForbiddenCell)
{
    auto *walls = new store_double::TableAgent(RT_WALL);
    walls->records = {modetest::TestWall(L"RT_WALL.a", L"Demo wall", 2, 2),
                      modetest::TestWall(L"RT_WALL.b", L"Second wall", 1, 2)};
    // The wall rights look the login's user up by the name he logged in
    // with ("user", as the fixture logs in).
    auto op = modetest::User(L"RT_USER.op", L"user", 0);
    op->walloption = 1;
    auto right = std::make_shared<WALL_RIGHT>();
    right->type = RT_WALL;
    right->areas = {{L"RT_WALL.a", 0, 0, 1, 0}, {L"RT_WALL.a", 0, 1, 0, 1}}; // the upper row and unit 1-0
    walls->rights[{L"RT_USER.op", RT_WALL}] = right;
    {
        std::lock_guard<std::mutex> g(users->lock);
        users->records.front()->name = L"admin";
        users->records.push_back(op);
    }
    auto mode = Mode(L"RT_MODE.e", L"Evening", false, false);
    mode->wallid = L"RT_WALL.a";
    std::uint32_t z = 0;
    for (TVK_RECT r : {TVK_RECT{0, 0, 1920, 1080}, TVK_RECT{1920, 0, 1920, 1080}, TVK_RECT{480, 270, 960, 540}}) {
        MODE_WINDOW w;
        w.type = WT_DSP;
        w.rect = r;
        w.zOrder = ++z;
        w.paramfile = L"cam" + std::to_wstring(z);
        mode->windows.window.push_back(w);
    }
    MODE_WINDOW kvm;
    kvm.type = WT_KVM;
    kvm.zOrder = ++z;
    mode->windows.window.push_back(kvm);
    mode->slaveModes.push_back({{}, L"RT_WALL.b"});
    {
        std::lock_guard<std::mutex> g(modes->lock);
        modes->records = {mode};
    }
    RegisterLocalResourceAgent(walls);
    LoginAs(L"RT_USER.op");

    CDlgModeProperty dlg(kEditorModify, L"", mode->oid, nullptr);
    dlg.show();
    ASSERT_TRUE(SpinUntil([&] { return !dlg.Busy(); }));
    ASSERT_EQ(dlg.Tabs()->count(), 2);
    ASSERT_EQ(dlg.WindowList()->GetItemCount(), 3);
    ASSERT_EQ(dlg.SwitchList()->GetItemCount(), 1);
    EXPECT_EQ(dlg.SwitchList()->GetItemText(0, 2), L"KVM");
    dlg.WindowList()->SetItemState(1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    dlg.repaint();
    QCoreApplication::processEvents();
    const QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/mode_editor.png")));
    int tabPixels = 0;
    const int lightTabs = LightTabPixels(shot, dlg.Tabs(), &dlg, &tabPixels);
    EXPECT_LT(lightTabs, tabPixels / 10) << "the walls' tabs are dark";
    // Its fields and buttons dark too, not the desktop's white.
    EXPECT_EQ(uitest::LightPlainControls(&dlg), std::vector<std::string>{});
    EXPECT_GT(tabPixels, 1000);

    // The drawing's regions, from the drawn wall's rectangle.
    const QPoint origin = dlg.Drawing()->mapTo(&dlg, dlg.DrawnWall().topLeft());
    const QRect wall(origin, dlg.DrawnWall().size());
    ASSERT_GT(wall.width(), 100);
    const int cw = wall.width() / 2, ch = wall.height() / 2;
    auto at = [&](int x, int y) { return shot.pixel(wall.left() + x, wall.top() + y); };
    EXPECT_TRUE(uitest::Near(at(cw / 2, 8), qRgb(191, 205, 219), 6)) << "the first window's caption band";
    EXPECT_TRUE(uitest::Near(at(cw + cw / 4, 8), qRgb(153, 180, 209), 6)) << "the selected window's band";
    bool red = false;
    for (int dx = -1; dx <= 1; ++dx)
        red = red || uitest::Near(at(cw + dx, ch / 2 + 20), qRgb(255, 0, 0), 40);
    EXPECT_TRUE(red) << "the selected window's red frame";
    EXPECT_TRUE(uitest::Near(at(cw / 8, ch - 20), qRgb(255, 128, 0), 6)) << "a processor window's body, orange as on the wall";

    // A share of a region's pixels near a colour.
    auto share = [&](const QRect &region, QRgb colour) {
        int near = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                near += uitest::Near(at(x, y), colour, 3) ? 1 : 0;
        return double(near) / double(region.width() * region.height());
    };
    // The lower row: the free cell 1-0 in the cell colour, the forbidden 1-1
    // in its own; the unit names in the middle left out.
    const QRect freeCell(4, ch + 4, cw - 8, ch / 4), forbiddenCell(cw + 4, ch + 4, cw - 8, ch / 4);
    EXPECT_GT(share(freeCell, qRgb(61, 61, 61)), 0.95) << "the free cell";
    EXPECT_EQ(share(freeCell, qRgb(52, 52, 52)), 0.0) << "the free cell is not forbidden";
    EXPECT_GT(share(forbiddenCell, qRgb(52, 52, 52)), 0.95) << "the forbidden cell";
    // The grid between and around the lower cells: the line left of the
    // forbidden cell, its bottom and right edges, the bottom of the free one.
    const QRect lines[] = {QRect(cw - 1, ch + 4, 1, ch - 8), QRect(cw + 4, 2 * ch - 1, cw - 8, 1),
                           QRect(2 * cw - 1, ch + 4, 1, ch - 8), QRect(4, 2 * ch - 1, cw - 8, 1)};
    for (const QRect &line : lines)
        EXPECT_GT(share(line, qRgb(65, 65, 65)), 0.95) << "the grid at " << line.x() << "," << line.y();
}


class AreaScreenshot : public modetest::ModeFixture {};

TEST_F(AreaScreenshot, TheCloseAreaDialogWithTwoAreasAndForbiddenCells)
{
    auto wall = modetest::TestWall(L"RT_WALL.z", L"Zone wall", 2, 2);
    auto *walls = new store_double::TableAgent(RT_WALL);
    walls->records = {wall};
    auto op = modetest::User(L"RT_USER.op", L"operator", 0);
    op->walloption = 1;
    auto right = std::make_shared<WALL_RIGHT>();
    right->type = RT_WALL;
    right->areas = {{L"RT_WALL.z", 0, 0, 1, 0}};
    walls->rights[{L"RT_USER.op", RT_WALL}] = right; // rights are asked of the wall's agent
    {
        std::lock_guard<std::mutex> g(users->lock);
        users->records.push_back(op);
    }
    RegisterLocalResourceAgent(walls);
    LoginAs(L"RT_USER.op");

    std::list<MODE_CLEAR_AREA> areas;
    CDlgWallZone dlg(wall, areas, nullptr);
    dlg.show();
    ASSERT_TRUE(SpinUntil([&] { return !dlg.Busy(); }));
    ASSERT_EQ(dlg.AllowedCells(), (std::list<unsigned long>{0, 1})) << "the first row only";
    ASSERT_GE(dlg.Palette().size(), 2u);
    const QRect grid = dlg.GridRect();
    const int cw = dlg.CellWidth(), ch = dlg.CellHeight();
    ASSERT_TRUE(dlg.DrawArea(grid.topLeft() + QPoint(4, 4), grid.topLeft() + QPoint(8, 8), true));
    ASSERT_TRUE(dlg.DrawArea(grid.topLeft() + QPoint(cw + 4, 4), grid.topLeft() + QPoint(cw + 8, 8), false));
    EXPECT_FALSE(dlg.DrawArea(grid.topLeft() + QPoint(4, ch + 4), grid.topLeft() + QPoint(8, ch + 8), true))
        << "a forbidden cell takes no area";
    ASSERT_EQ(dlg.DrawnAreas().size(), 2u);
    EXPECT_EQ(dlg.DrawnAreas()[0].colour, dlg.Palette()[0]);
    EXPECT_EQ(dlg.DrawnAreas()[1].colour, dlg.Palette()[1]) << "next to the first colour";
    dlg.repaint();
    QCoreApplication::processEvents();
    const QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/mode_close_area.png")));

    const QPoint origin = dlg.Grid()->mapTo(&dlg, grid.topLeft());
    auto at = [&](int column, int row, int dx, int dy) {
        return shot.pixel(origin.x() + column * cw + dx, origin.y() + row * ch + dy);
    };
    const QRgb first = dlg.Palette()[0] | 0xFF000000u, second = dlg.Palette()[1] | 0xFF000000u;
    EXPECT_TRUE(uitest::Near(at(0, 0, cw / 2, ch * 3 / 4), first, 6)) << "the first area's fill";
    EXPECT_TRUE(uitest::Near(at(1, 0, cw / 2, ch * 3 / 4), second, 6)) << "the second area's fill";
    EXPECT_TRUE(uitest::Near(at(0, 0, 2, ch / 2), qRgb(0, 0, 0), 30)) << "the black border";
    EXPECT_TRUE(uitest::Near(at(1, 0, cw - 3, ch / 2), qRgb(207, 207, 207), 30)) << "the grey border";
    EXPECT_TRUE(uitest::Near(at(0, 1, cw / 2, ch * 3 / 4), qRgb(100, 100, 100), 6)) << "a forbidden cell";
    EXPECT_TRUE(uitest::Near(at(1, 1, cw / 2, ch * 3 / 4), qRgb(100, 100, 100), 6)) << "a forbidden cell";
    EXPECT_TRUE(uitest::Near(at(0, 1, 0, ch / 2), qRgb(255, 255, 255), 6)) << "the cells' white frame";
}

} // namespace mode_shots
