// The wall canvas and its wall windows under the offscreen platform, fed in
// process: walls, signals and windows come from test agents, pushed changes
// arrive as the wall view posts them. No master but the fake one the client
// core logs in to on 127.0.0.1.
#include "WallTestSupport.h"

#include "../WallMessages.h"
#include "../canvas/WallMenu.h"

#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/GlobalManager.h>

#include <QPainter>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <future>

#include <pugixml.hpp>

#include <gtest/gtest.h>

using namespace walltest;
using namespace wallview;

namespace {

// Adds nothing to the fixture but a suite name. The tests put the wall, and any windows meant to
// be open from the beginning, into the test agents before the canvas is made, because the canvas
// asks for its window list at its start.
class Canvas : public WallFixture {};

QColor At(const QImage &image, QPoint p) { return image.pixelColor(p); }


// ---- Fitting the whole wall ------------------------------------------------------------------

struct FitCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // letters, digits and underscores.
    const char *name;
    // The canvas size and the caption height are in canvas pixels; the caption is handed to
    // SetCaptionHeight before the fit.
    int rows, columns, width, height, caption;
    int cellWidth, cellHeight;
    // Where the grid's first cell begins on the canvas, after centring and the caption margin.
    QPoint origin;
};

class WholeWallFit : public WallFixture, public ::testing::WithParamInterface<FitCase> {};

TEST_P(WholeWallFit, CellSizesAspectCentringAndCaptionMargin)
{
    const FitCase c = GetParam();
    // The expected cells have the 16:9 shape of the wall's default units: 400 x 225, and 364 x 205
    // after rounding down.
    auto wall = MakeWall(L"RT_WALL.fit", L"Fit", c.rows, c.columns);
    AddWall(wall);
    CTVKWall canvas(wall, &host);
    canvas.SetCaptionHeight(c.caption);
    canvas.resize(c.width, c.height);
    // The fit is called directly on a canvas that was neither shown nor started, so the result
    // depends on the given rectangle and the wall alone.
    canvas.FitWallGrid(canvas.rect(), 0, 0);
    EXPECT_EQ(canvas.CellWidth(), c.cellWidth);
    EXPECT_EQ(canvas.CellHeight(), c.cellHeight);
    // The wall rectangle starts at 0,0 whatever the margins are, and its size is a whole number of
    // cells. With cells 364 wide, two columns give 728, not the canvas's 800; the offset is
    // reported by GetGridOrigin.
    EXPECT_EQ(canvas.WallRect(), QRect(0, 0, c.columns * c.cellWidth, c.rows * c.cellHeight));
    EXPECT_EQ(canvas.GetGridOrigin(0), c.origin);
}

// The caption case traced: 450 - 2 * 20 leaves 410 for two rows, so a cell is 205 high and 205 *
// 16 / 9 = 364 wide. Two columns take 728 of 800, which leaves 36 on the left, and the grid starts
// at 20, below the caption margin. In the first case the odd 225 pixels left over are halved to
// 112.
INSTANTIATE_TEST_SUITE_P(
    Table, WholeWallFit,
    ::testing::Values(
        // Wider than the wall: the width decides; centred vertically.
        FitCase{"wider_than_the_wall", 1, 2, 800, 450, 0, 400, 225, {0, 112}},
        // Exactly the wall's aspect: the height decides, no margin.
        FitCase{"the_walls_aspect", 2, 2, 800, 450, 0, 400, 225, {0, 0}},
        // Wider area: centred horizontally with equal margins.
        FitCase{"wider_area", 2, 2, 1000, 450, 0, 400, 225, {100, 0}},
        // The caption margin is kept above and below.
        FitCase{"caption_margin", 2, 2, 800, 450, 20, 364, 205, {36, 20}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Canvas, AWallWithoutRowsGivesAnEmptyGridAndKeepsTheCellSizes)
{
    // Zero rows with two columns: there is no cell height to work out, so the fit has to give up
    // before it stores a size.
    auto wall = MakeWall(L"RT_WALL.zero", L"Zero", 0, 2);
    AddWall(wall);
    CTVKWall canvas(wall, &host);
    canvas.resize(800, 450);
    EXPECT_TRUE(canvas.FitWallGrid(canvas.rect(), 0, 0).isEmpty());
    // No earlier fit gave this canvas a cell size, so the kept value is the initial 0.
    EXPECT_EQ(canvas.CellWidth(), 0);
}

// ---- Mapping and hit tests -------------------------------------------------------------------

TEST_F(Canvas, CanvasRectanglesMapToEvenWallPixels)
{
    auto wall = MakeWall(L"RT_WALL.map", L"Map", 1, 2);
    AddWall(wall);
    // The odd canvas size makes the scale uneven: 803 pixels over two columns give cells of 401,
    // each covering 1920 wall pixels. Together with the odd input coordinates this means that even
    // results have to come from rounding in the mapping.
    auto canvas = MakeCanvas(wall, {803, 451});
    for (TVK_RECT r : {TVK_RECT{1, 3, 101, 57}, TVK_RECT{17, 9, 333, 211}, TVK_RECT{0, 0, 401, 225}}) {
        // The rectangle is converted in place; r is a copy of the list's entry, so each round
        // starts from fresh canvas coordinates.
        canvas->MapWallRect(r, true);
        EXPECT_EQ(r.left % 2, 0);
        EXPECT_EQ(r.top % 2, 0);
        EXPECT_EQ(r.width % 2, 0u);
        EXPECT_EQ(r.height % 2, 0u);
    }
}

TEST_F(Canvas, UnitAtPointRightOfTheGridIsTheLastColumnAndBelowItNoUnit)
{
    auto wall = MakeWall(L"RT_WALL.hit", L"Hit", 1, 2);
    AddWall(wall);
    // The column is the distance from the grid's left edge divided by the cell width. For x = 600
    // that is (600 - 145) / 355, column 1; for x = 980 it is (980 - 145) / 355, which would be
    // column 2 and is held at the last one, 1. Rows are not held that way: y = 342 lies past the
    // grid's end at 112 + 225 = 337 and gives row -1.
    struct {
        QSize canvas;
        QPoint p;
        int row, column;
    } cases[] = {
        {{1000, 200}, {150, 10}, 0, 0},  // grid 710 x 200 at (145, 0)
        {{1000, 200}, {600, 10}, 0, 1},
        {{1000, 200}, {980, 100}, 0, 1}, // right of the grid: the last column
        {{800, 450}, {100, 120}, 0, 0},  // grid 800 x 225 at (0, 112)
        {{800, 450}, {100, 342}, -1, 0}, // below the grid: no unit
    };
    for (const auto &c : cases) {
        auto canvas = MakeCanvas(wall, c.canvas);
        // Start values that no case expects, so an output the call leaves unwritten fails the
        // test.
        int row = 99, column = 99;
        // The call returns true even for the point below the grid. A caller learns that there is
        // no unit from row -1, not from the return value.
        ASSERT_TRUE(canvas->UnitAtPoint(c.p, row, column, true));
        EXPECT_EQ(row, c.row) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(column, c.column) << c.p.x() << "," << c.p.y();
    }
}

TEST_F(Canvas, AWindowEndingAtTheWallsRightEdgeIsInViewOfItsLastColumn)
{
    auto wall = MakeWall(L"RT_WALL.view", L"View", 1, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    // The administrator role is switched off before operable units are applied, here and in the
    // other tests that restrict the units; the restriction is meant for ordinary users.
    canvas->OverrideAdministrator(false);
    TVK_WINDOW w;
    // The window spans 1920 to 3840, and 3840 is also the wall's width. Dividing that right edge
    // by the unit width gives column 2, one past the last, so the edge has to be counted to column
    // 1 or the window would drop out of view.
    w.rect = {1920, 0, 1920, 1080};
    canvas->ApplyOperableUnits({0, 1});
    EXPECT_TRUE(canvas->IsWndInView(w));
    // The case that depends on the edge rule: column 1 is the one operable unit and the window
    // lies wholly in it.
    canvas->ApplyOperableUnits({1});
    EXPECT_TRUE(canvas->IsWndInView(w));
    canvas->ApplyOperableUnits({0});
    EXPECT_FALSE(canvas->IsWndInView(w));
}

struct MaxRectCase {
    const char *name;
    // Unit codes are row * 256 + column: 2 is the third unit of the top row, 256 the first of the
    // second row, 258 the last of this 2 x 3 wall.
    std::list<unsigned long> operable;
    QRect cell; // canvas rectangle the search starts from (unit cells of 100 x 100)
    // When false, the expected rectangle is not looked at and may stay empty.
    bool found;
    // In wall pixels. Units and cells are both 100 x 100 here, so wall and canvas coordinates have
    // the same numbers.
    TVK_RECT expected;
};

class MaxWndRect : public WallFixture, public ::testing::WithParamInterface<MaxRectCase> {};

// The search starts from the units under the given cell and must return one full rectangle of
// operable units, not an outline with gaps.
TEST_P(MaxWndRect, LargestBlockOfOperableUnitsAroundTheStart)
{
    const MaxRectCase c = GetParam();
    auto wall = MakeWall(L"RT_WALL.max", L"Max", 2, 3, 100, 100);
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {300, 200}); // cells of 100 x 100 at the origin
    canvas->OverrideAdministrator(false);
    canvas->ApplyOperableUnits(c.operable);
    TVK_RECT out;
    EXPECT_EQ(canvas->CalcMaxWndRect(c.cell, out, false), c.found);
    if (c.found) {
        EXPECT_EQ(out, c.expected);
    }
}

// In the second case unit 2 (row 0, column 2) is refused. Unit 258 below it is allowed, but a
// block with three columns would take in the refused unit, so the result stops at 200 x 200. In
// the third case the start is the middle column and the block grows to both sides. In the last one
// the start cell is row 1, column 0, code 256, which is not in the list.
INSTANTIATE_TEST_SUITE_P(
    Table, MaxWndRect,
    ::testing::Values(
        // Every unit allowed: the whole wall.
        MaxRectCase{"every_unit", {0, 1, 2, 256, 257, 258}, {0, 0, 100, 100}, true, {0, 0, 300, 200}},
        // A refused unit to the right stops the block a column before it.
        MaxRectCase{"refused_unit_to_the_right", {0, 1, 256, 257, 258}, {0, 0, 100, 100}, true, {0, 0, 200, 200}},
        // Only the top row: one row high.
        MaxRectCase{"top_row_only", {0, 1, 2}, {100, 0, 100, 100}, true, {0, 0, 300, 100}},
        // The start cell itself refused: nothing.
        MaxRectCase{"start_cell_refused", {1, 2}, {0, 100, 100, 100}, false, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// SnapToGrid is static and changes the point in place, so the test needs no wall and no fixture.
// An offset of one pixel is pulled to the edge: 99 and 101 both become 100. Offsets of 2 and 3, as
// in 102 and 197, leave the point alone.
TEST(SnapToGrid, PointsWithinOnePixelOfAnEdgeLandOnIt)
{
    struct {
        QPoint in, out;
    } cases[] = {{{99, 201}, {100, 200}}, {{101, 199}, {100, 200}}, {{102, 197}, {102, 197}}, {{1, 0}, {0, 0}}};
    for (const auto &c : cases) {
        QPoint p = c.in;
        CTVKWall::SnapToGrid(p, 4, 4, 100, 100);
        EXPECT_EQ(p, c.out);
    }
}

// ---- Painting ---------------------------------------------------------------------------------

TEST_F(Canvas, CellsAreChequeredLabelledAndInoperableOrDisabledCellsMasked)
{
    auto wall = MakeWall(L"RT_WALL.paint", L"Paint", 2, 2);
    AddWall(wall);
    // The options hold colours as decimal text with red in the lowest byte: 255 is red, 65280 is
    // 0x00FF00, green, and 16711680 is 0xFF0000, blue.
    host.options.SetValue(L"WallColor_Unit1", L"255");      // red
    host.options.SetValue(L"WallColor_Unit2", L"65280");    // green
    host.options.SetValue(L"WallColor_UnctrlArea", L"16711680"); // blue
    auto canvas = MakeCanvas(wall, {800, 450});
    const QImage shot = canvas->grab().toImage();
    // Despite its name the point is 60 pixels below the cell's top, not in its middle. The label
    // stands around y = 112 of the 225 pixel cell, and a probe there could hit a white glyph
    // instead of the ground.
    auto centre = [](int r, int c) { return QPoint(c * 400 + 200, r * 225 + 60); };
    EXPECT_TRUE(NearColour(At(shot, centre(0, 0)), QColor(255, 0, 0)));
    EXPECT_TRUE(NearColour(At(shot, centre(0, 1)), QColor(0, 255, 0)));
    EXPECT_TRUE(NearColour(At(shot, centre(1, 0)), QColor(0, 255, 0)));
    EXPECT_TRUE(NearColour(At(shot, centre(1, 1)), QColor(255, 0, 0)));
    // The "r-c" label: white text in the cell's middle.
    auto hasWhite = [&](const QImage &img, int r, int c) {
        // Looks at a 40 x 25 patch around the cell's middle. Pure red, green and blue have a
        // lightness near 127 and full saturation, so a bright pixel of low saturation can come
        // from the text alone.
        for (int y = r * 225 + 100; y < r * 225 + 125; ++y)
            for (int x = c * 400 + 180; x < c * 400 + 220; ++x)
                if (img.pixelColor(x, y).lightness() > 200 && img.pixelColor(x, y).saturation() < 40)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasWhite(shot, 0, 0));
    EXPECT_TRUE(hasWhite(shot, 1, 1));

    // A user with the diagonal only: the other two cells masked.
    canvas->OverrideAdministrator(false);
    // 0 is the unit at row 0, column 0, and 257 = 256 + 1 the one at row 1, column 1.
    canvas->ApplyOperableUnits({0, 257});
    const QImage partial = canvas->grab().toImage();
    EXPECT_TRUE(NearColour(At(partial, centre(0, 0)), QColor(255, 0, 0)));
    EXPECT_TRUE(NearColour(At(partial, centre(0, 1)), QColor(0, 0, 255)));
    EXPECT_TRUE(NearColour(At(partial, centre(1, 0)), QColor(0, 0, 255)));

    // A disabled wall: every cell masked, the labels stay.
    canvas->OverrideAdministrator(true);
    canvas->OverrideWallEnabled(false);
    const QImage disabled = canvas->grab().toImage();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(NearColour(At(disabled, centre(r, c)), QColor(0, 0, 255)));
    // The label is looked for on a masked cell, which shows that labels are drawn over the mask
    // and not under it.
    EXPECT_TRUE(hasWhite(disabled, 0, 1));
}

// Goes from narrow to wide and back on one canvas. A cut label kept from the old width would show
// in the wide picture, and a full one kept from the wide state would show in the last picture.
TEST_F(Canvas, UnitLabelsAreElidedAnewWhenTheCellsChangeWidth)
{
    auto wall = MakeWall(L"RT_WALL.labels", L"Labels", 1, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {30, 450}); // cells of 15 pixels: the labels are cut
    const QImage narrow = canvas->grab().toImage();
    canvas->resize(800, 450);
    // The new cell width is waited for while events run, because the picture must not be taken
    // before the grid has been fitted again.
    ASSERT_TRUE(SpinUntil([&] { return canvas->CellWidth() == 400; }));
    const QImage wide = canvas->grab().toImage();
    auto freshWide = MakeCanvas(wall, {800, 450});
    // Whole pictures are compared, so the resized canvas must be equal in every pixel to one that
    // was made at this size.
    EXPECT_EQ(wide, freshWide->grab().toImage());
    canvas->resize(30, 450);
    ASSERT_TRUE(SpinUntil([&] { return canvas->CellWidth() == 15; }));
    EXPECT_EQ(canvas->grab().toImage(), narrow);
}

TEST_F(Canvas, ANewWindowOpensAboveTheWindowsItOverlaps)
{
    auto wall = MakeWall(L"RT_WALL.stack", L"Stack", 1, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {800, 450});
    // Two windows come in one batch and the third in a batch of its own, so the stacking is
    // checked both within a batch and across batches.
    Push(*canvas, WM_WNDS_OPENED,
         {Opened(wall->oid, MakeWindow(1, WT_DSP, 0, 0, 960, 540)),
          Opened(wall->oid, MakeWindow(2, WT_DSP, 480, 270, 960, 540))});
    Push(*canvas, WM_WNDS_OPENED, {Opened(wall->oid, MakeWindow(3, WT_DSP, 960, 0, 960, 540))});
    CTVKWnd *one = canvas->FindWnd(1), *two = canvas->FindWnd(2), *three = canvas->FindWnd(3);
    ASSERT_TRUE(one && two && three);
    // The canvas shows 3840 wall pixels on 800, so window 1 lies near x 0 to 200, window 2 near
    // 100 to 300 and window 3 near 200 to 400. Window 2 overlaps both others, while 1 and 3 merely
    // touch.
    const QRect oneTwo = one->geometry() & two->geometry(), twoThree = two->geometry() & three->geometry();
    ASSERT_FALSE(oneTwo.isEmpty());
    ASSERT_FALSE(twoThree.isEmpty());
    ASSERT_FALSE(oneTwo.intersects(three->geometry()));
    // childAt returns the topmost visible child at the point, so it reads the real stacking order
    // and not the order of the canvas's list.
    EXPECT_EQ(canvas->childAt(oneTwo.center()), two);
    EXPECT_EQ(canvas->childAt(twoThree.center()), three);
    EXPECT_EQ(canvas->childAt(one->geometry().topLeft() + QPoint(2, 2)), one);
}

TEST_F(Canvas, TheOperableAreaLayoutShowsTheUsersUnitsAlone)
{
    auto wall = MakeWall(L"RT_WALL.area", L"Area", 1, 2);
    AddWall(wall);
    windows.byWall[wall->oid] = {MakeWindow(7, WT_DSP, 1920, 0, 1920, 1080), MakeWindow(8, WT_DSP, 0, 0, 1920, 1080)};
    auto canvas = MakeCanvas(wall, {800, 450});
    canvas->OverrideAdministrator(false);
    canvas->ApplyOperableUnits({1}); // unit "0-1" only
    EXPECT_FALSE(canvas->IsGlobalView());
    // One unit fills the canvas as far as its aspect allows.
    EXPECT_EQ(canvas->OperableRect().size(), QSize(800, 450));
    // Geometry and visibility are two separate steps: the windows are placed for the new layout,
    // then the loop brings each one's visibility up to date.
    canvas->PlaceWindows();
    for (CTVKWnd *w : canvas->Windows())
        canvas->UpdateWndVisibility(w);
    CTVKWnd *seen = canvas->FindWnd(7), *unseen = canvas->FindWnd(8);
    ASSERT_TRUE(seen && unseen);
    EXPECT_TRUE(seen->isVisible());
    EXPECT_FALSE(unseen->isVisible());
    // Window 7 starts at 1920 on the wall, which is the left edge of the operable unit. In this
    // layout that edge is the canvas's left edge, so the window starts at 0.
    EXPECT_EQ(seen->geometry(), QRect(0, 0, 800, 450));
}

// The whole-wall layout: every unit operable, or the configured switch on
// with only some of them.
TEST_F(Canvas, TheWholeWallLayoutFollowsTheOperableUnitsAndTheConfiguredSwitch)
{
    // Declared first, so it is destroyed after the canvas and the other locals of the test.
    const ScopedExplorerConfig config;
    auto wall = MakeWall(L"RT_WALL.whole", L"Whole", 1, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {800, 450});
    canvas->OverrideAdministrator(false);
    // With unit 1 alone the switch decides, and its text counts in any of the letter cases listed.
    // Units 0 and 1 are the whole 1 x 2 wall, so the switch makes no difference there. No units
    // and an empty switch do not give the whole wall.
    const struct {
        const wchar_t *forced;
        std::list<unsigned long> units;
        bool whole;
    } cases[] = {
        {L"false", {1}, false},   {L"true", {1}, true},    {L"TRUE", {1}, true},
        {L"false", {0, 1}, true}, {L"true", {0, 1}, true}, {L"", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "forced \"" << QString::fromWCharArray(c.forced).toStdString() << "\", "
                                          << c.units.size() << " units");
        // The switch is written before the units are applied, and the layout is read after both.
        // All cases run on the same canvas, so each one must also replace the result of the case
        // before it.
        PushOidValue2XML(L"ForceGlobalView", c.forced, L"DisplayWallView");
        canvas->ApplyOperableUnits(c.units);
        EXPECT_EQ(canvas->IsGlobalView(), c.whole);
    }
}

TEST_F(Canvas, TheBadgeCountsTheWindowsForAnAdministrator)
{
    auto wall = MakeWall(L"RT_WALL.badge", L"Badge", 1, 2);
    AddWall(wall);
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080), MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080)};
    auto canvas = MakeCanvas(wall);
    // Painting the canvas once before the badge text is read.
    canvas->grab();
    // The middle number is the window count, here the two windows from the list.
    EXPECT_EQ(canvas->BadgeText(), QStringLiteral("0/2/0"));
}

// "Desktop mode of the wall" shows: the wall's ground takes the desktop
// colour, the windows of the desktop layer come and those of the wall layer
// go (windows of both layers stay); a second toggle brings the wall back.
TEST_F(Canvas, DesktopModeShowsTheDesktopLayersWindowsOnTheDesktopColour)
{
    auto wall = MakeWall(L"RT_WALL.desk", L"Desk", 1, 2);
    AddWall(wall);
    auto wallLayer = MakeWindow(1, WT_DSP, 0, 0, 960, 540);
    auto desktopLayer = MakeWindow(2, WT_DSP, 1920, 0, 960, 540);
    // 1 puts a window on the desktop layer alone and 2 on both layers; the first window keeps the
    // record's default and belongs to the wall layer.
    desktopLayer->WallDesktopmode = 1;
    auto both = MakeWindow(3, WT_DSP, 960, 540, 960, 540);
    both->WallDesktopmode = 2;
    windows.byWall[wall->oid] = {wallLayer, desktopLayer, both};
    auto canvas = MakeCanvas(wall);
    // At 800 x 400 the grid is 800 x 225, which leaves about 87 free pixels above it. The ground
    // probe at 2,2 falls into that margin and meets neither a cell nor a window.
    canvas->resize(800, 400);
    // isVisibleTo asks whether the window would show if the canvas did, so the answer does not
    // depend on the canvas itself being on screen.
    auto shown = [&](std::uint32_t id) { return canvas->FindWnd(id) && canvas->FindWnd(id)->isVisibleTo(canvas.get()); };
    auto ground = [&] { return canvas->grab().toImage().pixelColor(2, 2); };
    const QColor wallGround = ground();
    EXPECT_TRUE(shown(1));
    EXPECT_FALSE(shown(2));
    EXPECT_TRUE(shown(3));
    // The two grounds have to differ beforehand, otherwise the later comparison with the desktop
    // colour would prove nothing.
    EXPECT_FALSE(NearColour(wallGround, CTVKWall::DesktopModeColour(), 6));

    // The same command is sent twice in this test: the first one turns desktop mode on, the second
    // turns it off again.
    canvas->ExecuteWallMenuCommand(101, L"", {});
    EXPECT_TRUE(canvas->DesktopMode());
    EXPECT_FALSE(shown(1));
    EXPECT_TRUE(shown(2));
    EXPECT_TRUE(shown(3));
    EXPECT_TRUE(NearColour(ground(), CTVKWall::DesktopModeColour(), 6));

    canvas->ExecuteWallMenuCommand(101, L"", {});
    EXPECT_FALSE(canvas->DesktopMode());
    EXPECT_TRUE(shown(1));
    EXPECT_FALSE(shown(2));
    EXPECT_TRUE(NearColour(ground(), wallGround, 6));
}

// ---- Wall windows ------------------------------------------------------------------------------

TEST_F(Canvas, AWindowIsDrawnInItsTypesColourWithTheActiveOrPlainCaption)
{
    auto wall = MakeWall(L"RT_WALL.wnd", L"Wnd", 1, 2);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.s1", L"Camera 1");
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.s1"),
                                 MakeWindow(2, WT_LSP, 1920, 0, 1920, 1080, L"RT_SIGNAL.s1")};
    auto canvas = MakeCanvas(wall);
    CTVKWnd *dsp = canvas->FindWnd(1), *lsp = canvas->FindWnd(2);
    ASSERT_TRUE(dsp && lsp);
    // Makes the first window the active one, so that the two windows show both caption colours:
    // the active colour on the first, the plain one on the second.
    canvas->SetActiveWnd(dsp);
    // Colour numbers carry red in the lowest byte: 0xD1B499 is red 0x99, green 0xB4, blue 0xD1.
    // The body's 33023 is 0x0080FF, that is 255, 128, 0, the orange looked for in the picture
    // below.
    EXPECT_EQ(dsp->CaptionColour(), 0xD1B499u);
    EXPECT_EQ(lsp->CaptionColour(), 0xDBCDBFu);
    EXPECT_EQ(dsp->BodyColour(), 33023u);
    const QImage body = dsp->grab().toImage();
    // The body is probed 10 pixels above the lower edge and the caption 5 pixels from the right
    // edge, both away from where text begins.
    EXPECT_TRUE(NearColour(body.pixelColor(body.width() / 2, body.height() - 10), QColor(255, 128, 0)));
    EXPECT_TRUE(NearColour(body.pixelColor(body.width() - 5, 10), FromColorRef(0xD1B499)));
    EXPECT_EQ(dsp->CellText(dsp->Cells().front()), QStringLiteral("Camera 1"));
}

TEST_F(Canvas, StateLinesComeInTheirOrder)
{
    auto wall = MakeWall(L"RT_WALL.state", L"State", 1, 1);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    TVK_WINDOW r = *MakeWindow(1, WT_DSP, 0, 0, 100, 100);
    // Two of the lines report a missing bit: "Hide" appears without WS_SHOW and "Static" without
    // WS_PLAY. The first case has both bits and nothing else, so its text is empty. In the second
    // both are missing, and the lines come as locked, Hide, Transparent, Static, PlayAudio, each
    // ending with a newline.
    struct {
        std::uint32_t style;
        int transparent;
        const char *text;
    } cases[] = {
        {WS_SHOW | WS_PLAY, 0, ""},
        {WS_LOCKED | WS_AUDIO_PLAYING, 1, "locked\nHide\nTransparent\nStatic\nPlayAudio\n"},
        {WS_SHOW | WS_LOCKED, 0, "locked\nStatic\n"},
    };
    for (const auto &c : cases) {
        r.style = c.style;
        r.Transparent = c.transparent;
        // The window is a local with the canvas as its parent. It is destroyed at the end of the
        // round and leaves the parent then, so the canvas does not delete it a second time.
        CTVKWnd w(canvas.get(), r, -1);
        EXPECT_EQ(w.GetStateText(), QString::fromLatin1(c.text));
    }
}

// The state lines ("Hidden", "locked", ...) are white on a dark plate, so
// they read on every window colour, the orange one too: no pixel of the
// lines' box keeps the body's colour, and the white glyphs are there.
TEST_F(Canvas, TheStateLinesReadOnADarkPlateOnTheWindowsColour)
{
    auto wall = MakeWall(L"RT_WALL.plate", L"Plate", 1, 1);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    for (int type : {WT_DSP, WT_LSP}) {
        SCOPED_TRACE(type);
        TVK_WINDOW r = *MakeWindow(1, type, 0, 0, 1920, 1080);
        r.style = WS_LOCKED; // locked, hidden, static
        CTVKWnd w(canvas.get(), r, -1);
        w.resize(300, 200);
        const QColor body = FromColorRef(w.BodyColour());
        const QImage shot = w.grab().toImage();
        // The lines' box: from below the caption, as high as three lines.
        const QFontMetrics fm(ui::GlobalManager::GetDefaultFont() ? *ui::GlobalManager::GetDefaultFont() : w.font());
        // The state text ends with a newline; without it the measured box covers the three lines
        // of text and no empty fourth one.
        const QString lines = w.GetStateText().trimmed();
        const QRect box = fm.boundingRect(QRect(2, w.TitleHeight() + 2, 296, 150), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines);
        // Makes sure that the box really spans more than two lines, since a box too small would
        // let the pixel counts pass without looking at all the text.
        ASSERT_GT(box.height(), fm.height() * 2);
        int bodyColoured = 0, white = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // One pixel close to the body's colour inside the box is enough to fail, so the
                // plate must cover the whole box and not merely the ground behind the glyphs.
                bodyColoured += NearColour(c, body, 12) ? 1 : 0;
                white += c.lightness() > 200 ? 1 : 0;
            }
        EXPECT_EQ(bodyColoured, 0) << "the lines' ground is the body's colour";
        EXPECT_GT(white, 20);
        // Below the lines the body keeps its colour.
        EXPECT_TRUE(NearColour(shot.pixelColor(150, 190), body, 12));
    }
}

TEST_F(Canvas, ACaptionWarnsWhenTheWindowsPriorityExceedsTheUsersButNeverForAnAdministrator)
{
    auto wall = MakeWall(L"RT_WALL.prio", L"Prio", 1, 1);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    TVK_WINDOW r = *MakeWindow(1, WT_DSP, 0, 0, 100, 100);
    // The warning needs a strictly higher priority: 5 against 3 warns, 3 against 3 does not. The
    // last case sets a nearly maximal unsigned priority against -1, the administrator's value, and
    // still expects no warning.
    struct {
        std::uint32_t priority;
        int user;
        bool warns;
    } cases[] = {{5, 3, true}, {3, 3, false}, {2, 3, false}, {0xFFFFFFFEu, -1, false}};
    for (const auto &c : cases) {
        r.priority = c.priority;
        CTVKWnd w(canvas.get(), r, c.user);
        EXPECT_EQ(w.CaptionWarns(), c.warns) << c.priority << " vs " << c.user;
    }
}

// Builds one channel of a window in one of two forms. With hopType 0 the id names a signal as the
// source, and number is its channel. Otherwise the source keeps its defaults, the id becomes a
// single routing hop with hopPort as its output, and number is not used.
WND_SPATH_NODE Channel(const std::wstring &id, std::uint32_t number = 0xFFFFFFFFu, int hopType = 0,
                       std::uint32_t hopPort = 0)
{
    WND_SPATH_NODE n;
    if (hopType == 0) {
        n.src.oid = id;
        n.src.type = RT_SIGNAL;
        n.src.channel = number;
    } else {
        WND_SPATH_ROUTE hop;
        hop.oid = id;
        hop.type = hopType;
        hop.outport = hopPort;
        n.routing.push_back(hop);
    }
    return n;
}

TEST_F(Canvas, CellsOfSplitWindows)
{
    auto wall = MakeWall(L"RT_WALL.cells", L"Cells", 1, 1);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    // Takes the record by value, builds a short-lived window from it and returns the row and
    // column of its cells in the window's own order.
    auto positions = [&](TVK_WINDOW r) {
        CTVKWnd w(canvas.get(), r, -1);
        std::vector<std::pair<int, int>> out;
        for (const auto &c : w.Cells())
            out.emplace_back(c.row, c.column);
        return out;
    };
    // 2 x 3, sequential: row 0 then row 1.
    TVK_WINDOW seq = *MakeWindow(1, WT_DSP, 0, 0, 100, 100);
    seq.rowScreen = 2;
    seq.columnScreen = 3;
    // Six signal channels without a hop fill the cells in list order: channel i goes to row i / 3,
    // column i % 3, so channel 4 lands at row 1, column 1.
    for (int i = 0; i < 6; ++i)
        seq.spathroad.push_back(Channel(L"RT_SIGNAL.c" + std::to_wstring(i)));
    EXPECT_EQ(positions(seq), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
    // Decollator numbers {3, 1} on 2 x 2: indexes 0 and 2.
    TVK_WINDOW numbered = *MakeWindow(2, WT_DSP, 0, 0, 100, 100);
    numbered.rowScreen = numbered.columnScreen = 2;
    // The hop's output number places the cell, not the position in the list: output 1 goes to
    // index 0 and output 3 to index 2. With two columns, index 2 is row 1, column 0.
    numbered.spathroad = {Channel(L"RT_NDECOLLATOR.d", 0, RT_NDECOLLATOR, 3),
                          Channel(L"RT_NDECOLLATOR.e", 0, RT_NDECOLLATOR, 1)};
    EXPECT_EQ(positions(numbered), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    // One decollator output reached twice, in two letter cases: one cell.
    TVK_WINDOW twice = *MakeWindow(3, WT_DSP, 0, 0, 100, 100);
    twice.rowScreen = twice.columnScreen = 2;
    // Resource ids are compared without regard to letter case. Both entries name the same device
    // and the same output 3, so they share one cell.
    twice.spathroad = {Channel(L"RT_NDECOLLATOR.d", 0, RT_NDECOLLATOR, 3),
                       Channel(L"rt_ndecollator.D", 0, RT_NDECOLLATOR, 3)};
    EXPECT_EQ(positions(twice).size(), 1u);
}

TEST_F(Canvas, UnitCodesOfAWindowOverTwoUnits)
{
    auto wall = MakeWall(L"RT_WALL.codes", L"Codes", 1, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    // The window covers the whole wall and ends exactly at 3840. As with the view test, that edge
    // belongs to column 1, so the last code is 1 and not 2.
    CTVKWnd w(canvas.get(), *MakeWindow(1, WT_DSP, 0, 0, 3840, 1080), -1);
    ASSERT_TRUE(w.UnitCodesSet());
    EXPECT_EQ(w.FirstUnitCode(), 0);
    EXPECT_EQ(w.LastUnitCode(), 1);
}

TEST_F(Canvas, APlainRecordIsReplacedByTheStoresWallOnce)
{
    auto wall = MakeWall(L"RT_WALL.plain", L"Plain", 1, 2);
    AddWall(wall);
    // A bare resource record with the wall's id, type and name but no grid. The canvas has to
    // fetch the full wall from the store by that id.
    auto header = std::make_shared<TVK_RESOURCE>(wall->oid, RT_WALL, wall->name, 0);
    CTVKWall canvas(header, &host);
    std::shared_ptr<TVK_RESOURCE> first, second;
    ASSERT_NE(canvas.GetWallDetail(first), nullptr);
    EXPECT_EQ(first.get(), wall.get());
    {
        // The records are cleared under the store's lock, since the store may be read from another
        // thread.
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.clear(); // a second lookup would find nothing now
    }
    // The second call must succeed on an empty store, which it can do only if the canvas kept the
    // wall it found the first time. The pointer comparison shows that it is the same object and
    // not a copy.
    ASSERT_NE(canvas.GetWallDetail(second), nullptr);
    EXPECT_EQ(second.get(), wall.get());
}

// ---- Pushed changes -----------------------------------------------------------------------------

TEST_F(Canvas, PushedOpenMoveAndCloseChangeTheWindows)
{
    auto wall = MakeWall(L"RT_WALL.push", L"Push", 1, 2);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.in5", L"Input 5");
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 1920, 0, 1920, 1080, L"RT_SIGNAL.in5")};
    auto canvas = MakeCanvas(wall, {800, 450});
    ASSERT_EQ(canvas->Windows().size(), 1u); // the window open before the canvas

    Push(*canvas, WM_WNDS_OPENED, {Opened(wall->oid, MakeWindow(2, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.in5"))});
    CTVKWnd *opened = canvas->FindWnd(2);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->geometry(), QRect(0, 112, 400, 225));
    EXPECT_EQ(opened->CellText(opened->Cells().front()), QStringLiteral("Input 5"));

    // An open item for a window already there updates it and makes it active.
    auto again = MakeWindow(2, WT_LSP, 0, 0, 1920, 1080, L"RT_SIGNAL.in5");
    Push(*canvas, WM_WNDS_OPENED, {Opened(wall->oid, again)});
    EXPECT_EQ(canvas->Windows().size(), 2u);
    EXPECT_EQ(canvas->FindWnd(2), opened);
    EXPECT_EQ(opened->Record().type, WT_LSP);
    EXPECT_EQ(canvas->ActiveWnd(), opened);

    // Changes are matched by handle. The rectangle is in wall pixels: left 1920 becomes 400 on a
    // canvas with 400 pixel cells, while the top stays at the grid's offset of 112.
    auto move = std::make_shared<MSG_MOVE_WND>();
    move->oid = wall->oid;
    move->handle = 2;
    move->wndrect = {1920, 0, 1920, 1080};
    Push(*canvas, WM_WNDS_MOVED, {move});
    EXPECT_EQ(opened->geometry(), QRect(400, 112, 400, 225));

    // A move for a window the canvas does not know changes nothing.
    auto stray = std::make_shared<MSG_MOVE_WND>();
    stray->oid = wall->oid;
    stray->handle = 99;
    stray->wndrect = {0, 0, 100, 100};
    Push(*canvas, WM_WNDS_MOVED, {stray});
    EXPECT_EQ(canvas->Windows().size(), 2u);

    auto close = std::make_shared<MSG_CLOSE_WND>();
    close->oid = wall->oid;
    close->handle = 2;
    // The close carries the type the window has had since its second open item.
    close->type = WT_LSP;
    Push(*canvas, WM_WNDS_CLOSED, {close});
    EXPECT_EQ(canvas->FindWnd(2), nullptr);
    EXPECT_EQ(canvas->ActiveWnd(), nullptr); // the active window went first
    EXPECT_EQ(canvas->Windows().size(), 1u);
}

// The window ids in the canvas's list order, where the window changed last stands at the end.
std::vector<std::uint32_t> Order(const CTVKWall &canvas)
{
    std::vector<std::uint32_t> ids;
    for (const CTVKWnd *w : canvas.Windows())
        ids.push_back(w->Id());
    return ids;
}

TEST_F(Canvas, BatchesOfPushesKeepTheWindowsFoundAndInOrderOfLastChange)
{
    auto wall = MakeWall(L"RT_WALL.batch", L"Batch", 1, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {800, 450});
    // Checked beforehand, so that the same check after the batch shows a restored state.
    ASSERT_TRUE(canvas->updatesEnabled());
    Push(*canvas, WM_WNDS_OPENED,
         {Opened(wall->oid, MakeWindow(1, WT_DSP, 0, 0, 960, 540)),
          Opened(wall->oid, MakeWindow(2, WT_DSP, 960, 0, 960, 540)),
          Opened(wall->oid, MakeWindow(3, WT_DSP, 1920, 0, 960, 540))});
    EXPECT_EQ(Order(*canvas), (std::vector<std::uint32_t>{1, 2, 3}));
    // A batch leaves the canvas painting again, with every window on it.
    EXPECT_TRUE(canvas->updatesEnabled());
    const QImage shown = canvas->grab().toImage();
    const QColor body(255, 128, 0); // the display window's default colour
    for (std::uint32_t id : {1u, 2u, 3u}) {
        CTVKWnd *w = canvas->FindWnd(id);
        ASSERT_NE(w, nullptr) << id;
        // Probes just inside the lower left corner, where the body is and not the caption. QRect's
        // bottomLeft is the last pixel inside, so 3 to the right and 3 up stays in the window.
        EXPECT_TRUE(NearColour(At(shown, w->geometry().bottomLeft() + QPoint(3, -3)), body)) << id;
    }

    auto move = [&](std::uint32_t id, int left) {
        auto m = std::make_shared<MSG_MOVE_WND>();
        m->oid = wall->oid;
        m->handle = id;
        m->wndrect = {left, 540, 960, 540};
        return m;
    };
    auto close = [&](std::uint32_t id) {
        auto m = std::make_shared<MSG_CLOSE_WND>();
        m->oid = wall->oid;
        m->handle = id;
        m->type = WT_DSP;
        return m;
    };
    // From 1, 2, 3 the first move puts 1 at the end, giving 2, 3, 1, and the second puts 2 there,
    // giving 3, 1, 2. The items of a batch take effect in their order.
    Push(*canvas, WM_WNDS_MOVED, {move(1, 0), move(2, 960)});
    EXPECT_EQ(Order(*canvas), (std::vector<std::uint32_t>{3, 1, 2}));
    // The unknown handle 99 in the same batch must not keep the valid close from being carried
    // out.
    Push(*canvas, WM_WNDS_CLOSED, {close(1), close(99)});
    EXPECT_EQ(canvas->FindWnd(1), nullptr);
    EXPECT_EQ(Order(*canvas), (std::vector<std::uint32_t>{3, 2}));
    // The id of a closed window opens anew at the end; the others are still found.
    Push(*canvas, WM_WNDS_OPENED,
         {Opened(wall->oid, MakeWindow(1, WT_DSP, 0, 0, 960, 540)),
          Opened(wall->oid, MakeWindow(3, WT_DSP, 1920, 540, 960, 540))});
    // The new window 1 goes to the end, giving 3, 2, 1. The open item for 3 meets an existing
    // window, which counts as a change and moves it behind, giving 2, 1, 3.
    EXPECT_EQ(Order(*canvas), (std::vector<std::uint32_t>{2, 1, 3}));
    for (std::uint32_t id : {1u, 2u, 3u}) {
        CTVKWnd *w = canvas->FindWnd(id);
        ASSERT_NE(w, nullptr) << id;
        // After so many reorderings a lookup could point at a neighbour; the id shows that it
        // finds the right window.
        EXPECT_EQ(w->Id(), id);
    }
    Push(*canvas, WM_WNDS_CLOSED, {close(2), close(3), close(1)});
    EXPECT_TRUE(canvas->Windows().empty());
    for (std::uint32_t id : {1u, 2u, 3u})
        EXPECT_EQ(canvas->FindWnd(id), nullptr) << id;
}

TEST_F(Canvas, ABatchLeavesTheUpdatesOfACanvasThatHeldThemHeld)
{
    auto wall = MakeWall(L"RT_WALL.held", L"Held", 1, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {800, 450});
    // Stands for an owner that is holding back painting. The batch has to restore the state it
    // found and not simply switch updates on at its end.
    canvas->setUpdatesEnabled(false);
    Push(*canvas, WM_WNDS_OPENED,
         {Opened(wall->oid, MakeWindow(1, WT_DSP, 0, 0, 960, 540)),
          Opened(wall->oid, MakeWindow(2, WT_DSP, 960, 0, 960, 540))});
    EXPECT_EQ(canvas->Windows().size(), 2u);
    EXPECT_FALSE(canvas->updatesEnabled());
}

// The regions the canvas is asked to paint.
class PaintRegions : public QObject {
public:
    // Returns false, so the paint event still reaches the canvas and the watching changes nothing.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent *>(e)->region());
        return false;
    }
    std::vector<QRegion> regions;
};

TEST_F(Canvas, OneMovedWindowRepaintsItsOwnPlacesAndNotTheWholeCanvas)
{
    auto wall = MakeWall(L"RT_WALL.one", L"One", 1, 2);
    AddWall(wall);
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 960, 540), MakeWindow(2, WT_DSP, 1920, 0, 960, 540)};
    auto canvas = MakeCanvas(wall, {800, 450});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    // The start's other answers (wall status, split screen) repaint the whole
    // canvas when they arrive, and the first paint may still be pending: both
    // are over before the move is pushed.
    ASSERT_TRUE(SpinUntil([&] { return !canvas->Worker()->Busy(); }, 30000));
    // repaint paints at once and takes any pending update with it, so nothing left from the start
    // is recorded once the filter is installed.
    canvas->repaint();
    PaintRegions seen;
    canvas->installEventFilter(&seen);
    auto move = std::make_shared<MSG_MOVE_WND>();
    move->oid = wall->oid;
    move->handle = 1;
    // The window goes from the wall's upper left to 960,540. Its old and new places together reach
    // to about x 400 on the canvas, half of its width, so even one region around both is smaller
    // than the canvas.
    move->wndrect = {960, 540, 960, 540};
    Push(*canvas, WM_WNDS_MOVED, {move});
    // The paint comes later through the event loop. Waiting for the first region also keeps the
    // loop below from passing on an empty list.
    ASSERT_TRUE(SpinUntil([&] { return !seen.regions.empty(); }));
    canvas->removeEventFilter(&seen);
    for (const QRegion &r : seen.regions)
        EXPECT_NE(r.boundingRect(), canvas->rect());
}

// Paint events per widget, for every widget of the application.
class PaintCounts : public QObject {
public:
    // A filter on the application object sees the events of all its widgets, including windows
    // that are created after this point.
    PaintCounts() { qApp->installEventFilter(this); }
    ~PaintCounts() override { qApp->removeEventFilter(this); }
    // Counts by object address; the addresses are used as keys and not followed, so a widget that
    // is gone does no harm.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++counts[o];
        return false;
    }
    std::map<QObject *, int> counts;
};

TEST_F(Canvas, ABatchPaintsTheCanvasAndEachOfItsWindowsOnce)
{
    auto wall = MakeWall(L"RT_WALL.once", L"Once", 1, 2);
    AddWall(wall);
    // Declared before the canvas so that it is destroyed after it. The canvas is its child by
    // then, and a frame that went first would delete the canvas, which its own pointer would then
    // delete again.
    QWidget frame; // the main frame's tab, as the canvas lives in the client
    frame.resize(800, 450);
    auto canvas = MakeCanvas(wall, {800, 450});
    // setParent hides a widget, so the canvas needs its geometry and show once more.
    canvas->setParent(&frame);
    canvas->setGeometry(0, 0, 800, 450);
    canvas->show();
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    PaintCounts painted;
    // Forces one paint and waits for it before the counts are cleared, so that no paint from
    // showing the frame is counted for the batch.
    canvas->update();
    ASSERT_TRUE(SpinUntil([&] { return painted.counts[canvas.get()] > 0; }));
    painted.counts.clear();

    Push(*canvas, WM_WNDS_OPENED,
         {Opened(wall->oid, MakeWindow(1, WT_DSP, 0, 0, 960, 540)),
          Opened(wall->oid, MakeWindow(2, WT_DSP, 480, 270, 960, 540)),
          Opened(wall->oid, MakeWindow(3, WT_DSP, 1920, 0, 960, 540))});
    ASSERT_TRUE(SpinUntil([&] { return painted.counts[canvas.get()] > 0; }));
    // Whatever the repaint posted is delivered before counting.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Window 2 overlaps window 1, so a repaint after each opened window, instead of one after the
    // batch, would push these counts above 1.
    EXPECT_EQ(painted.counts[canvas.get()], 1);
    ASSERT_EQ(canvas->Windows().size(), 3u);
    for (CTVKWnd *w : canvas->Windows())
        EXPECT_EQ(painted.counts[w], 1) << w->Id();
}

TEST(FillFrame, PaintsTheSamePixelsAsAOnePixelStrokedRectangle)
{
    // The sizes cover the corners of the rule: a single pixel, frames of width or height 1 and 2
    // with no inside left, and a width of 0, which must paint nothing.
    for (const QRect &area : {QRect(3, 4, 40, 20), QRect(0, 0, 1, 1), QRect(5, 5, 2, 9), QRect(10, 2, 30, 1),
                              QRect(7, 7, 0, 5), QRect(20, 3, 1, 9), QRect(2, 20, 12, 2)}) {
        // The second image is a copy that shares its data until it is written to; both are filled
        // with black before they are drawn on.
        QImage stroked(64, 32, QImage::Format_ARGB32_Premultiplied), filled(stroked);
        stroked.fill(Qt::black);
        filled.fill(Qt::black);
        {
            // The painter lives in its own block, so painting on the image has ended before the
            // pictures are compared.
            QPainter p(&stroked);
            p.setPen(Qt::white);
            p.setBrush(Qt::NoBrush);
            // A one pixel pen draws a rectangle one pixel wider and higher than its size, hence
            // the -1 below. An empty area would become a rectangle of negative width there, so it
            // is left out.
            if (!area.isEmpty())
                p.drawRect(area.adjusted(0, 0, -1, -1));
        }
        {
            QPainter p(&filled);
            FillFrame(p, area, Qt::white);
        }
        EXPECT_EQ(filled, stroked) << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    }
}

TEST_F(Canvas, AWindowClosedByAPushWhileTheFirstListIsOnItsWayStaysClosed)
{
    auto wall = MakeWall(L"RT_WALL.race", L"Race", 1, 2);
    AddWall(wall);
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080), MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080)};
    std::promise<void> release;
    // The window agent holds its answer back until the promise is fulfilled, which makes the order
    // certain: the close comes first, the list second.
    windows.gate = release.get_future().share();
    CTVKWall canvas(wall, &host);
    canvas.resize(800, 450);
    canvas.show();
    canvas.Start(); // the list is asked for on the wall's worker and held back
    auto close = std::make_shared<MSG_CLOSE_WND>();
    close->oid = wall->oid;
    close->handle = 1;
    close->type = WT_DSP;
    // The canvas has no window 1 yet, so it must remember the close. The list that arrives
    // afterwards still contains window 1 and would otherwise bring it back.
    Push(canvas, WM_WNDS_CLOSED, {close});
    release.set_value();
    // The checks wait for the list to be taken in; before that, window 1 would be absent in any
    // case.
    ASSERT_TRUE(SpinUntil([&] { return canvas.WindowsLoaded(); }));
    EXPECT_EQ(canvas.FindWnd(1), nullptr);
    EXPECT_NE(canvas.FindWnd(2), nullptr);
    windows.gate = {};
}

TEST_F(Canvas, AStyleWithoutShowHidesTheWindowButKeepsIt)
{
    auto wall = MakeWall(L"RT_WALL.style", L"Style", 1, 2);
    AddWall(wall);
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080)};
    auto canvas = MakeCanvas(wall);
    CTVKWnd *w = canvas->FindWnd(1);
    ASSERT_TRUE(w && w->isVisible());
    auto style = std::make_shared<MSG_CHANGE_WND_STYLE>();
    style->oid = wall->oid;
    style->handle = 1;
    // The mask names the bits the message is about. WS_SHOW is in the mask and missing from the
    // style, so the show bit is cleared.
    style->mask = WS_SHOW;
    style->style = WS_PLAY;
    Push(*canvas, WM_WNDS_STYLE_CHANGED, {style});
    // The same object is still found: hiding a window neither removes nor rebuilds it.
    EXPECT_EQ(canvas->FindWnd(1), w);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Canvas, AWindowOfASignalTheStoreLacksStaysWithAPlaceholderAndResolvesLater)
{
    auto wall = MakeWall(L"RT_WALL.miss", L"Miss", 1, 1);
    AddWall(wall);
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.late", L"Late caption")};
    auto canvas = MakeCanvas(wall);
    CTVKWnd *w = canvas->FindWnd(1);
    ASSERT_NE(w, nullptr);
    // No signal object is attached yet, so the cell shows the window's own caption in place of the
    // signal's name.
    EXPECT_EQ(w->Signal(), nullptr);
    EXPECT_EQ(w->CellText(w->Cells().front()), QStringLiteral("Late caption"));
    // The signal is put into the store before the batch is posted, so that it can be found by the
    // time the canvas handles the message.
    AddSignal(L"RT_SIGNAL.late", L"Late signal");
    auto batch = std::make_shared<const std::vector<TVK_RESOURCE_PTR>>(
        std::vector<TVK_RESOURCE_PTR>{MakeSignal(L"RT_SIGNAL.late", L"Late signal")});
    // The number of earlier deliveries is read before posting, so the wait ends on this very
    // message and not on one from the start.
    const int before = canvas->Deliveries(WM_SIGNALS_MODIFIED);
    // The posted message owns its batch object; the batch holds the signal list through a shared
    // pointer.
    PostOwned(canvas.get(), WM_SIGNALS_MODIFIED, std::make_unique<SignalBatch>(batch));
    ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_SIGNALS_MODIFIED) == before + 1; }));
    EXPECT_EQ(canvas->FindWnd(1), w); // the canvas removes no window itself: only the master's push does
    ASSERT_NE(w->Signal(), nullptr);
    EXPECT_EQ(w->CellText(w->Cells().front()), QStringLiteral("Late signal"));
}

TEST_F(Canvas, AModePreviewMessageRepaintsOnlyOnAChange)
{
    auto wall = MakeWall(L"RT_WALL.mp", L"Mp", 1, 1);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    auto post = [&](bool flag) { PushModePreview(*canvas, flag); };
    // True is posted twice, so that a message which repeats the current state is seen to leave the
    // flag as it is, before false clears it.
    post(true);
    EXPECT_TRUE(canvas->ModePreviewOn());
    post(true);
    EXPECT_TRUE(canvas->ModePreviewOn());
    post(false);
    EXPECT_FALSE(canvas->ModePreviewOn());
}

} // namespace

namespace {

// Gives the host an empty temporary folder per test, since the canvas reads and writes its zoom
// region there.
class ZoomRegion : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/wallview-zoom-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Set before a test builds a canvas, because the canvas loads its zoom region from this
        // folder while it is constructed.
        host.folder = pattern;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(host.folder);
        WallFixture::TearDown();
    }
};

TEST_F(ZoomRegion, KeptPerWallInItsOwnFile)
{
    auto wall = MakeWall(L"RT_WALL.zoom", L"Zoom", 1, 2);
    AddWall(wall);
    {
        // This canvas lives in a block of its own and is gone before the second one is made, so
        // the region can reach the second one through the file alone.
        CTVKWall canvas(wall, &host);
        EXPECT_EQ(canvas.ZoomRect(), (TVK_RECT{0, 0, 0, 0})); // no file: the zero region
        canvas.SetZoomRect({-10, 20, 1920, 1080});
        ASSERT_TRUE(canvas.SaveZoomRect());
    }
    // The file is named after the wall's id, which is why the id has to be usable as a plain file
    // name.
    const auto file = host.folder / "RT_WALL.zoom.xml";
    std::ifstream in(file);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    // The exact text is compared, so the element name, the order of the attributes and the
    // negative number are part of the file format that has to stay readable.
    EXPECT_NE(saved.find(R"(<VResource version="1"><wallzoomin left="-10" top="20" width="1920" height="1080"/></VResource>)"),
              std::string::npos)
        << saved;
    CTVKWall again(wall, &host); // loaded with the wall's settings
    EXPECT_EQ(again.ZoomRect(), (TVK_RECT{-10, 20, 1920, 1080}));
}

TEST_F(ZoomRegion, AnOlderFileIsRewrittenWithTheRegionOnlyAndABrokenOneChangesNothing)
{
    auto wall = MakeWall(L"RT_WALL.old", L"Old", 1, 1);
    AddWall(wall);
    std::filesystem::create_directories(host.folder);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the canvas reads it.
    std::ofstream(host.folder / "RT_WALL.old.xml") << R"(<VResource version="1"><other/><wallzoomin left="4"/></VResource>)";
    CTVKWall canvas(wall, &host);
    EXPECT_EQ(canvas.ZoomRect(), (TVK_RECT{4, 0, 0, 0})); // missing attributes read as 0
    ASSERT_TRUE(canvas.SaveZoomRect());
    std::ifstream in(host.folder / "RT_WALL.old.xml");
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    // Saving writes the document anew and does not edit the old one, so the foreign element is
    // gone.
    EXPECT_EQ(saved.find("<other"), std::string::npos);
    // Opening the file for writing empties it, and the text breaks off inside a tag so that it
    // cannot be parsed.
    std::ofstream(host.folder / "RT_WALL.old.xml") << "<VResource><wallzoomin";
    // Differs from everything that was in the file, so the last check can tell a kept region from
    // one that was read or reset to zero.
    canvas.SetZoomRect({1, 2, 3, 4});
    canvas.LoadZoomRect();
    EXPECT_EQ(canvas.ZoomRect(), (TVK_RECT{1, 2, 3, 4}));
}

TEST_F(ZoomRegion, AWallIdThatIsNoPlainFileNameWritesNothing)
{
    // One id climbs to the parent folder, one names a subfolder and one is absolute. Joining a
    // path with an absolute one drops the left side, so the last would leave the host's folder
    // altogether.
    for (const wchar_t *id : {L"../escape", L"a/b", L"/abs"}) {
        auto wall = MakeWall(id, L"Bad", 1, 1);
        AddWall(wall);
        CTVKWall canvas(wall, &host);
        canvas.SetZoomRect({1, 1, 2, 2});
        EXPECT_FALSE(canvas.SaveZoomRect()) << pugi::as_utf8(id);
    }
    // This is where "../escape" would have ended up.
    EXPECT_FALSE(std::filesystem::exists(host.folder.parent_path() / "escape.xml"));
    EXPECT_TRUE(!std::filesystem::exists(host.folder) || std::filesystem::is_empty(host.folder));
}

} // namespace

namespace {

// ---- The wall's mode-preview flag as the master answers it ----------------------------------------

struct ModePreviewCase {
    const wchar_t *answer; // the "ModePreview" value; null: the option is missing from the answer
    bool on;
};

class ModePreviewAnswer : public WallFixture, public ::testing::WithParamInterface<ModePreviewCase> {
protected:
    // The options are reset between the cases, so the answer of one case is not still there for
    // the next.
    void TearDown() override
    {
        ResetSysOptionsForTest();
        WallFixture::TearDown();
    }
};

TEST_P(ModePreviewAnswer, OnlyTheTextTrueSetsTheFlag)
{
    // The wall's processor is of a model the master lists for mode preview.
    auto wall = AddModePreviewWall(L"RT_WALL.mp", 1, 2);
    // Without this support the answer would have no meaning for the wall, so it is checked before
    // the canvas is made.
    ASSERT_TRUE(IsSupportModePreview(wall->oid));

    // The device-option request for "ModePreview" is answered with the case's
    // value; every other request with success.
    AnswerModePreview(wall->oid, GetParam().answer ? std::optional<std::wstring>(GetParam().answer) : std::nullopt);
    // Remembers how many requests came before the canvas, so that the search below looks at those
    // sent afterwards.
    const auto before = master->Requests().size();
    auto canvas = MakeCanvas(wall);
    // The start answers arrive together; the support flag shows they did.
    ASSERT_TRUE(SpinUntil([&] { return canvas->SupportModePreview(); }));
    bool asked = false;
    // A copy, so requests that still arrive during the loop do not change what is being searched.
    const auto requests = master->Requests();
    for (std::size_t i = before; i < requests.size(); ++i)
        asked = asked || requests[i].body.find(L"ModePreview") != std::wstring::npos;
    EXPECT_TRUE(asked) << "the canvas never asked the master for the wall's mode preview";
    // The text is compared without letter case but as a whole word: "1" and the empty text leave
    // the flag off, as does a missing option.
    EXPECT_EQ(canvas->ModePreviewOn(), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Values, ModePreviewAnswer,
                         ::testing::Values(ModePreviewCase{L"TRUE", true}, ModePreviewCase{L"true", true},
                                           ModePreviewCase{L"1", false}, ModePreviewCase{L"", false},
                                           ModePreviewCase{nullptr, false}),
                         [](const ::testing::TestParamInfo<ModePreviewCase> &info) {
                             const wchar_t *a = info.param.answer;
                             // Null is tested before the text is looked at. Both this case and the
                             // empty text need a name of their own, because a test name may not be
                             // empty.
                             if (!a)
                                 return std::string("Missing");
                             if (!*a)
                                 return std::string("Empty");
                             std::string name;
                             for (const wchar_t *c = a; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? static_cast<char>(*c) : '_';
                             // "TRUE" and "true" would differ in letter case alone; the suffix
                             // turns the second into "trueLower".
                             return name + (std::wstring(a) == L"true" ? "Lower" : "");
                         });

} // namespace
