// What the canvas and its wall windows put on the screen, read from the
// pixels under the offscreen platform: the grid origin with and without
// docked panels, the warning colour of caption texts, the window-count
// badge for administrators and other users, and the unit shown again where
// a closed window was. Fed in process; the client core logs in to the fake
// master on 127.0.0.1.
#include "../echo/EchoStaleness.h"
#include "WallTestSupport.h"

#include "../echo/EchoWorker.h"

#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_SoftwareUI/GlobalManager.h>

#include <QChildEvent>
#include <QCursor>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <climits>
#include <map>

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QRegion>

using namespace walltest;
using namespace wallview;

namespace {

// ---- The grid origin -----------------------------------------------------------------------

struct OriginCase {
    QSize client;
    CTVKWall::PanelSizes panels;
    QSize grid;
    QPoint origin;
};

TEST(GridOrigin, CentredInTheAreaLeftByThePanelsAfterTheLeftAndTopOnes)
{
    const OriginCase cases[] = {
        // No panels: centred in the client area.
        {{800, 450}, {}, {800, 225}, {0, 112}},
        {{1000, 450}, {}, {800, 450}, {100, 0}},
        // A left panel: the area starts after it.
        {{800, 450}, {100, 0, 0, 0}, {600, 300}, {150, 75}},
        // A right panel narrows the area only.
        {{800, 450}, {0, 0, 100, 0}, {600, 300}, {50, 75}},
        // Top and bottom panels: the area between them.
        {{800, 450}, {0, 50, 0, 30}, {800, 300}, {0, 85}},
        // Panels on every side.
        {{1000, 600}, {100, 40, 60, 20}, {640, 360}, {200, 130}},
        // A grid larger than the area: a negative offset, rounded down.
        {{400, 300}, {50, 0, 0, 0}, {500, 300}, {-25, 0}},
        {{400, 300}, {}, {551, 300}, {-76, 0}},
    };
    for (const OriginCase &c : cases) {
        const QPoint o = CTVKWall::GridOriginIn(QRect(QPoint(0, 0), c.client), c.panels, QRect(QPoint(0, 0), c.grid));
        EXPECT_EQ(o, c.origin) << c.client.width() << "x" << c.client.height() << " panels " << c.panels.left << ","
                               << c.panels.top << "," << c.panels.right << "," << c.panels.bottom;
    }
}

class CanvasPixels : public WallFixture {
protected:
    // A wall of 1 x 2 units with window 1 on its first unit.
    std::shared_ptr<WALL_RESOURCE> OneWindowWall(const std::wstring &id, const std::wstring &name)
    {
        auto wall = MakeWall(id, name, 1, 2);
        AddWall(wall);
        windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080)};
        return wall;
    }
    // The canvas shown and the pointer resting on the centre of window `id`;
    // the window once it is under the mouse, else null.
    static CTVKWnd *PointAtWindow(CTVKWall &canvas, std::uint32_t id)
    {
        CTVKWnd *wnd = canvas.FindWnd(id);
        if (!QTest::qWaitForWindowExposed(&canvas) || !wnd)
            return nullptr;
        const QPoint inside = wnd->geometry().center();
        QCursor::setPos(canvas.mapToGlobal(inside));
        QTest::mouseMove(&canvas, inside);
        return SpinUntil([&] { return wnd->underMouse(); }) ? wnd : nullptr;
    }
};

TEST_F(CanvasPixels, WithoutDockedPanelsEveryKindOfOriginIsCentredInTheCanvas)
{
    auto wall = MakeWall(L"RT_WALL.origin", L"Origin", 1, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {800, 450});
    const CTVKWall::PanelSizes panels = canvas->GetPanelSizes();
    EXPECT_EQ(panels.left + panels.top + panels.right + panels.bottom, 0);
    EXPECT_EQ(canvas->GetGridOrigin(0), QPoint(0, 112));
    EXPECT_EQ(canvas->GetGridOrigin(2), QPoint(0, 112)); // the whole wall is the current layout
    // A user with unit "0-1" only: that unit fills the canvas.
    canvas->OverrideAdministrator(false);
    canvas->ApplyOperableUnits({1});
    ASSERT_FALSE(canvas->IsGlobalView());
    EXPECT_EQ(canvas->GetGridOrigin(1), QPoint(0, 0));
    EXPECT_EQ(canvas->GetGridOrigin(2), QPoint(0, 0));
    EXPECT_EQ(canvas->GetGridOrigin(0), QPoint(0, 112));
}

// ---- The caption text's colour -------------------------------------------------------------

// The pixels of the caption strip that text covers, with the colour the text
// was drawn in, worked out from how far each pixel moved from the strip's
// colour (antialiased glyphs blend the two).
struct CaptionInk {
    int dark = 0;    // pixels at least half covered by text
    int reddish = 0; // of those, pixels whose text colour is a strong red
    QColor strongest;
    double strongestCover = 0;
};

CaptionInk InkOf(const QImage &shot, int titleHeight, const QColor &strip)
{
    CaptionInk ink;
    for (int y = 1; y < titleHeight - 1; ++y)
        for (int x = titleHeight; x < shot.width() - 2; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Green and blue of the warning colour are 0, and black's too:
            // the drop of the green channel is the text's coverage.
            const double cover = 1.0 - static_cast<double>(c.green()) / strip.green();
            if (cover < 0.5)
                continue;
            ++ink.dark;
            const double red = (c.red() - strip.red() * (1.0 - cover)) / cover;
            if (red > 150 && c.red() > c.green() + 60)
                ++ink.reddish;
            if (cover > ink.strongestCover) {
                ink.strongestCover = cover;
                const double blue = (c.blue() - strip.blue() * (1.0 - cover)) / cover;
                ink.strongest = QColor(std::clamp(static_cast<int>(red + 0.5), 0, 255), 0,
                                       std::clamp(static_cast<int>(blue + 0.5), 0, 255));
            }
        }
    return ink;
}

TEST_F(CanvasPixels, ACaptionTextIsDrawnInTheWarningRedOnlyAboveTheUsersPriority)
{
    auto wall = MakeWall(L"RT_WALL.ink", L"Ink", 1, 1);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.ink", L"HIMH lilt HIMH");
    auto canvas = MakeCanvas(wall);
    struct {
        std::uint32_t priority;
        int user; // the canvas's user priority; -1: an administrator
        bool red;
    } cases[] = {{5, 3, true}, {3, 3, false}, {2, 3, false}, {0xFFFFFFFEu, -1, false}, {7, -1, false}, {1, 0, true}};
    for (const auto &c : cases) {
        TVK_WINDOW r = *MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.ink");
        r.priority = c.priority;
        CTVKWnd w(canvas.get(), r, c.user);
        w.setGeometry(0, 0, 400, 200);
        w.show();
        const QImage shot = w.grab().toImage();
        const CaptionInk ink = InkOf(shot, w.TitleHeight(), FromColorRef(w.CaptionColour()));
        ASSERT_GT(ink.dark, 20) << "no caption text drawn for priority " << c.priority;
        if (c.red) {
            // Most of the text's pixels, and the most covered one in the
            // colour 0x0000D2 (red 210).
            EXPECT_GT(ink.reddish * 2, ink.dark) << c.priority << " vs " << c.user;
            EXPECT_TRUE(NearColour(ink.strongest, QColor(210, 0, 0), 30))
                << ink.strongest.name().toStdString() << " at cover " << ink.strongestCover;
        } else {
            EXPECT_EQ(ink.reddish, 0) << c.priority << " vs " << c.user;
            EXPECT_TRUE(NearColour(ink.strongest, QColor(0, 0, 0), 30)) << ink.strongest.name().toStdString();
        }
    }
}

// ---- The window-count badge ----------------------------------------------------------------

// A wall of 1 x 2 units in a canvas of 800 x 450: the grid ends at y 337,
// so the badge's icon goes below its bottom-right corner and its text to the
// icon's left.
constexpr QRect kBadgeIcon(784, 337, 16, 16);
constexpr QRect kBadgeText(685, 337, 98, 16);
const QColor kBackground(0x34, 0x34, 0x34);
const QColor kPreviewFill = FromColorRef(0x6F3CCE);

int CountPixels(const QImage &shot, const QRect &area, const std::function<bool(const QColor &)> &pick)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += pick(shot.pixelColor(x, y)) ? 1 : 0;
    return n;
}
bool WhitePixel(const QColor &c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }

class Badge : public WallFixture {
protected:
    void TearDown() override
    {
        ResetSysOptionsForTest();
        WallFixture::TearDown();
    }
};

TEST_F(Badge, AnAdministratorSeesTheCountsOnEveryWall)
{
    auto wall = MakeWall(L"RT_WALL.admin", L"Admin", 1, 2);
    AddWall(wall);
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080), MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080)};
    auto canvas = MakeCanvas(wall, {800, 450});
    ASSERT_TRUE(canvas->IsAdminUser());
    ASSERT_FALSE(canvas->SupportModePreview());
    const QImage shot = canvas->grab().toImage();
    EXPECT_EQ(canvas->BadgeText(), QStringLiteral("0/2/0"));
    EXPECT_GT(CountPixels(shot, kBadgeText, WhitePixel), 5);
    EXPECT_GT(CountPixels(shot, kBadgeIcon, [](const QColor &c) { return !NearColour(c, kBackground, 4); }), 0);
}

// The counts on screen follow each single open and close at once, not one
// step late: the badge's area is repainted with the change.
TEST_F(Badge, TheCountsFollowEachSingleOpenAndClose)
{
    auto wall = MakeWall(L"RT_WALL.count", L"Count", 1, 2);
    AddWall(wall);
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080)};
    auto canvas = MakeCanvas(wall, {800, 450});
    ASSERT_TRUE(SpinUntil([&] { return canvas->BadgeText() == QStringLiteral("0/1/0"); }));
    // What the canvas repaints (a paint of a child's area alone leaves the
    // badge's pixels as they were).
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                region += static_cast<QPaintEvent *>(e)->region();
            return false;
        }
    } painted;
    canvas->installEventFilter(&painted);
    const auto repaintsBadge = [&] { return painted.region.intersects(kBadgeText); };
    Push(*canvas, WM_WNDS_OPENED, {Opened(canvas->WallId(), MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080))});
    EXPECT_TRUE(SpinUntil([&] { return repaintsBadge() && canvas->BadgeText() == QStringLiteral("0/2/0"); }))
        << canvas->BadgeText().toStdString();
    painted.region = QRegion();
    auto closed = std::make_shared<MSG_CLOSE_WND>();
    closed->oid = canvas->WallId();
    closed->handle = 1;
    closed->type = WT_DSP;
    Push(*canvas, WM_WNDS_CLOSED, {closed});
    EXPECT_TRUE(SpinUntil([&] { return repaintsBadge() && canvas->BadgeText() == QStringLiteral("0/1/0"); }))
        << canvas->BadgeText().toStdString();
    canvas->removeEventFilter(&painted);
}

// A grid that fills its canvas has the counts inside its bottom-right
// corner: a window on the corner cell does not hide them.
TEST_F(Badge, InsideAFullGridTheCountsStayAboveAWindowOnTheCornerCell)
{
    auto wall = MakeWall(L"RT_WALL.full", L"Full", 1, 2);
    AddWall(wall);
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 1920, 0, 1920, 1080)};
    auto canvas = MakeCanvas(wall, {800, 225});
    ASSERT_TRUE(SpinUntil([&] { return canvas->BadgeText() == QStringLiteral("0/1/0"); }));
    const QPoint o = canvas->GetGridOrigin(0);
    const int right = o.x() + canvas->CellWidth() * 2, bottom = o.y() + canvas->CellHeight();
    ASSERT_GT(bottom + 16, canvas->height()) << "the grid fills the canvas: no room below it";
    const QRect text(right - 16 - 99, bottom - 16, 98, 16);
    ASSERT_FALSE(canvas->Windows().empty());
    ASSERT_TRUE(canvas->Windows().front()->geometry().intersects(text)) << "the window covers the corner";
    QCoreApplication::processEvents();
    const QImage shot = canvas->grab().toImage();
    EXPECT_GT(CountPixels(shot, text, WhitePixel), 5) << "the counts above the window";
}

TEST_F(Badge, AnotherUserSeesNoBadgeOnAWallWithoutModePreview)
{
    auto wall = MakeWall(L"RT_WALL.user", L"User", 1, 2);
    AddWall(wall);
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080)};
    auto canvas = MakeCanvas(wall, {800, 450});
    canvas->OverrideAdministrator(false);
    ASSERT_FALSE(canvas->SupportModePreview());
    const QImage shot = canvas->grab().toImage();
    const QRect both = kBadgeText.united(kBadgeIcon);
    EXPECT_EQ(CountPixels(shot, both, [](const QColor &c) { return !NearColour(c, kBackground, 2); }), 0);
}

TEST_F(Badge, AnotherUserSeesTheIconOfAModePreviewWallAndItsTextOnlyWhileAWindowIsPreviewed)
{
    auto wall = AddModePreviewWall(L"RT_WALL.badge", 1, 2);
    AnswerModePreview(wall->oid, L"TRUE");
    auto plain = MakeWindow(1, WT_DSP, 0, 0, 1920, 1080);
    windows.byWall[wall->oid] = {plain};
    auto canvas = MakeCanvas(wall, {800, 450});
    ASSERT_TRUE(SpinUntil([&] { return canvas->SupportModePreview(); }));
    ASSERT_TRUE(canvas->ModePreviewOn());
    canvas->OverrideAdministrator(false);

    // No window previewed: the icon and the text area's mode-preview fill,
    // no text.
    QImage shot = canvas->grab().toImage();
    EXPECT_GT(CountPixels(shot, kBadgeIcon, [](const QColor &c) { return !NearColour(c, kBackground, 4); }), 0);
    EXPECT_EQ(CountPixels(shot, kBadgeText, WhitePixel), 0);
    EXPECT_GT(CountPixels(shot, kBadgeText, [](const QColor &c) { return NearColour(c, kPreviewFill, 4); }),
              kBadgeText.width() * kBadgeText.height() * 9 / 10);

    // One window previewed: its counts in white.
    auto previewed = MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080);
    previewed->ModePreviewWinType = true;
    Push(*canvas, WM_WNDS_OPENED, {Opened(wall->oid, previewed)});
    shot = canvas->grab().toImage();
    EXPECT_EQ(canvas->BadgeText(), QStringLiteral("0/1/1"));
    EXPECT_GT(CountPixels(shot, kBadgeText, WhitePixel), 5);

    // Mode preview switched off: no window counts as previewed, the text goes.
    PushModePreview(*canvas, false);
    shot = canvas->grab().toImage();
    EXPECT_EQ(CountPixels(shot, kBadgeText, WhitePixel), 0);
    EXPECT_GT(CountPixels(shot, kBadgeIcon, [](const QColor &c) { return !NearColour(c, kBackground, 4); }), 0);
}

// ---- The area of a closed window -----------------------------------------------------------

// What the canvas's window shows on the screen: the platform's copy of what
// was painted and flushed (not a fresh rendering, as grab() would give).
QImage OnScreen(QWidget &top)
{
    return top.screen()->grabWindow(top.winId()).toImage();
}

TEST_F(CanvasPixels, TheUnitShowsAgainWhereAClosedWindowWas)
{
    auto wall = MakeWall(L"RT_WALL.gone", L"Gone", 1, 2);
    AddWall(wall);
    host.options.SetValue(L"WallColor_Unit1", L"255");   // red: unit "0-0"
    host.options.SetValue(L"WallColor_Unit2", L"65280"); // green: unit "0-1"
    // Window 1 over unit "0-0", window 2 over its right half and half of "0-1".
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080), MakeWindow(2, WT_LSP, 960, 0, 1920, 1080)};
    auto canvas = MakeCanvas(wall, {800, 450});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    CTVKWnd *one = canvas->FindWnd(1), *two = canvas->FindWnd(2);
    ASSERT_TRUE(one && two);
    const QColor body1 = FromColorRef(one->BodyColour()), body2 = FromColorRef(two->BodyColour());
    ASSERT_FALSE(NearColour(body1, body2, 20));
    // Sampled in the bodies' lower halves, away from captions and state lines.
    const QPoint onlyOne(100, 112 + 180), underTwo(300, 112 + 180);
    ASSERT_TRUE(SpinUntil([&] {
        const QImage s = OnScreen(*canvas);
        return NearColour(s.pixelColor(onlyOne), body1) && NearColour(s.pixelColor(underTwo), body2);
    }));

    auto close = std::make_shared<MSG_CLOSE_WND>();
    close->oid = wall->oid;
    close->handle = 1;
    close->type = WT_DSP;
    Push(*canvas, WM_WNDS_CLOSED, {close});
    ASSERT_EQ(canvas->FindWnd(1), nullptr);
    // The uncovered part shows the unit's colour again; window 2 stays.
    EXPECT_TRUE(SpinUntil([&] { return NearColour(OnScreen(*canvas).pixelColor(onlyOne), QColor(255, 0, 0)); }))
        << OnScreen(*canvas).pixelColor(onlyOne).name().toStdString();
    EXPECT_TRUE(NearColour(OnScreen(*canvas).pixelColor(underTwo), body2));
}


// ---- Echo pictures ---------------------------------------------------------------------------

// A batch of echo pictures for a few windows repaints each of them; for
// many the canvas is repainted whole instead. Either way the screen shows
// every changed window's new picture, the others keep theirs.
TEST_F(CanvasPixels, AnEchoBatchPutsEachChangedWindowsNewPictureOnTheScreen)
{
    constexpr int kColumns = 6, kRows = 4, kWindows = kColumns * kRows;
    auto wall = MakeWall(L"RT_WALL.echopix", L"Echo", 2, 2);
    AddWall(wall);
    auto signal = [](int i) { return L"RT_SIGNAL.echopix" + std::to_wstring(i); };
    for (int i = 0; i < kWindows; ++i) {
        AddSignal(signal(i), L"Echo " + std::to_wstring(i));
        windows.byWall[wall->oid].push_back(MakeWindow(static_cast<std::uint32_t>(i + 1), WT_DSP, (i % kColumns) * 640,
                                                       (i / kColumns) * 540, 560, 480, signal(i)));
    }
    auto canvas = MakeCanvas(wall, {800, 450});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    ASSERT_EQ(canvas->Windows().size(), static_cast<std::size_t>(kWindows));
    // The centre of window i's body on the canvas.
    auto centre = [&](int i) {
        CTVKWnd *w = canvas->FindWnd(static_cast<std::uint32_t>(i + 1));
        const QRect body = w->geometry().adjusted(0, w->TitleHeight(), 0, 0);
        return body.center();
    };
    const struct {
        const char *name;
        int changed; // windows 0 .. changed - 1 get the colour
        QColor colour;
    } cases[] = {
        {"all in red", kWindows, QColor(255, 0, 0)},
        {"three in green", 3, QColor(0, 255, 0)},
        {"twenty in blue", 20, QColor(0, 0, 255)},
    };
    std::vector<QColor> expected(kWindows);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto batch = std::make_shared<EchoPictures>();
        for (int i = 0; i < c.changed; ++i) {
            (*batch)[signal(i)] = std::make_shared<cv::Mat>(
                90, 160, CV_8UC3, cv::Scalar(c.colour.blue(), c.colour.green(), c.colour.red()));
            expected[static_cast<std::size_t>(i)] = c.colour;
        }
        const int before = canvas->Deliveries(WM_ECHO_IMAGE);
        PostOwned(canvas.get(), WM_ECHO_IMAGE, std::make_unique<EchoBatch>(batch));
        ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_ECHO_IMAGE) == before + 1; }));
        QImage shown;
        const bool all = SpinUntil([&] {
            shown = OnScreen(*canvas);
            for (int i = 0; i < kWindows; ++i)
                if (!NearColour(shown.pixelColor(centre(i)), expected[static_cast<std::size_t>(i)], 30))
                    return false;
            return true;
        });
        for (int i = 0; !all && i < kWindows; ++i)
            EXPECT_TRUE(NearColour(shown.pixelColor(centre(i)), expected[static_cast<std::size_t>(i)], 30))
                << "window " << i << ": " << shown.pixelColor(centre(i)).name().toStdString();
        EXPECT_TRUE(all);
    }
}

// A window's echo picture is live only while pictures come: one older than
// the bound (a stalled preview service) is dropped, and the window shows its
// signal's name again; the canvas's check stops once no window holds one.
TEST_F(CanvasPixels, AnEchoPictureOlderThanTheBoundIsDropped)
{
    auto wall = MakeWall(L"RT_WALL.stale", L"Stale", 2, 2);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.stale", L"Stale signal");
    windows.byWall[wall->oid].push_back(MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.stale"));
    auto canvas = MakeCanvas(wall, {800, 450});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    CTVKWnd *w = canvas->FindWnd(1);
    ASSERT_NE(w, nullptr);
    auto batch = std::make_shared<EchoPictures>();
    (*batch)[L"RT_SIGNAL.stale"] = std::make_shared<cv::Mat>(90, 160, CV_8UC3, cv::Scalar(0, 0, 255));
    const int before = canvas->Deliveries(WM_ECHO_IMAGE);
    const auto delivered = std::chrono::steady_clock::now();
    PostOwned(canvas.get(), WM_ECHO_IMAGE, std::make_unique<EchoBatch>(batch));
    ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_ECHO_IMAGE) == before + 1; }));
    ASSERT_TRUE(w->EchoImage());
    EXPECT_TRUE(canvas->EchoStaleTimerRunning());
    const QPoint centre = w->geometry().adjusted(0, w->TitleHeight(), 0, 0).center();
    ASSERT_TRUE(SpinUntil([&] { return NearColour(OnScreen(*canvas).pixelColor(centre), QColor(255, 0, 0), 30); }));

    // Within the bound: kept.
    EXPECT_EQ(canvas->DropStaleEchoPictures(delivered + kEchoPictureStaleAfter - std::chrono::seconds(1)), 0);
    EXPECT_TRUE(w->EchoImage());
    // Past it: dropped, and the red is gone from the screen.
    EXPECT_EQ(canvas->DropStaleEchoPictures(std::chrono::steady_clock::now() + kEchoPictureStaleAfter +
                                            std::chrono::seconds(1)),
              1);
    EXPECT_FALSE(w->EchoImage());
    EXPECT_FALSE(canvas->EchoStaleTimerRunning());
    EXPECT_TRUE(SpinUntil([&] { return !NearColour(OnScreen(*canvas).pixelColor(centre), QColor(255, 0, 0), 30); }));
}

// ---- Batches of pushes ---------------------------------------------------------------------

// A batch of several windows is applied with the canvas's updates held and
// repainted once: after each kind of batch the screen shows exactly what the
// canvas draws afresh, with nothing left over from before the batch.
TEST_F(CanvasPixels, AfterEachKindOfBatchTheScreenShowsWhatTheCanvasDraws)
{
    auto wall = MakeWall(L"RT_WALL.batch", L"Batch", 2, 2);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.batch", L"Batch signal");
    auto canvas = MakeCanvas(wall, {800, 450});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    // `count` messages for the windows first, first + 1, ...
    const auto series = [](std::uint32_t first, int count, auto make) {
        TVKMSG_LIST l;
        for (int i = 0; i < count; ++i)
            l.push_back(make(i, first + static_cast<std::uint32_t>(i)));
        return l;
    };
    auto opens = [&](std::uint32_t first, int count) {
        return series(first, count, [&](int i, std::uint32_t handle) {
            auto m = std::make_shared<MSG_OPEN_WND>();
            m->oid = wall->oid;
            m->window = MakeWindow(handle, WT_DSP, (i % 4) * 700, (i / 4) * 400, 960, 540, L"RT_SIGNAL.batch");
            return m;
        });
    };
    auto moves = [&](std::uint32_t first, int count) {
        return series(first, count, [&](int i, std::uint32_t handle) {
            auto m = std::make_shared<MSG_MOVE_WND>();
            m->oid = wall->oid;
            m->handle = handle;
            m->wndrect = {1920 + (i % 3) * 300, 1080 - (i / 3) * 200, 1200, 700};
            return m;
        });
    };
    auto closes = [&](std::uint32_t first, int count) {
        return series(first, count, [&](int, std::uint32_t handle) {
            auto m = std::make_shared<MSG_CLOSE_WND>();
            m->oid = wall->oid;
            m->handle = handle;
            m->type = WT_DSP;
            return m;
        });
    };
    const struct {
        const char *name;
        unsigned message;
        TVKMSG_LIST items;
        std::size_t windows;
    } cases[] = {
        {"open of 8", WM_WNDS_OPENED, opens(1, 8), 8},
        {"open of 1 more", WM_WNDS_OPENED, opens(9, 1), 9},
        {"move of 6", WM_WNDS_MOVED, moves(1, 6), 9},
        {"close of 5", WM_WNDS_CLOSED, closes(2, 5), 4},
        {"close of the rest", WM_WNDS_CLOSED, [&] {
             TVKMSG_LIST l = closes(1, 1);
             l.splice(l.end(), closes(7, 3));
             return l;
         }(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Push(*canvas, c.message, c.items);
        ASSERT_EQ(canvas->Windows().size(), c.windows);
        QImage drawn, shown;
        const bool same = SpinUntil([&] {
            drawn = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
            shown = OnScreen(*canvas).convertToFormat(QImage::Format_RGB32);
            return drawn == shown;
        });
        EXPECT_TRUE(same) << drawn.size().width() << "x" << drawn.size().height() << " vs " << shown.size().width()
                          << "x" << shown.size().height();
    }
}

// The pointer resting on a window: a batch opening windows elsewhere on the
// canvas sends that window no leave (which would hide its tip) and no enter.
TEST_F(CanvasPixels, ABatchLeavesTheWindowUnderThePointerWithoutLeaveOrEnter)
{
    auto wall = OneWindowWall(L"RT_WALL.hover", L"Hover");
    auto canvas = MakeCanvas(wall, {800, 450});
    CTVKWnd *hovered = PointAtWindow(*canvas, 1);
    ASSERT_NE(hovered, nullptr);

    struct Crossings : QObject {
        int enters = 0, leaves = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            enters += e->type() == QEvent::Enter ? 1 : 0;
            leaves += e->type() == QEvent::Leave ? 1 : 0;
            return false;
        }
    } crossings;
    hovered->installEventFilter(&crossings);
    TVKMSG_LIST l;
    for (std::uint32_t id = 2; id <= 4; ++id) {
        auto m = std::make_shared<MSG_OPEN_WND>();
        m->oid = wall->oid;
        m->window = MakeWindow(id, WT_DSP, 1920, 0, 1920, 1080);
        l.push_back(m);
    }
    Push(*canvas, WM_WNDS_OPENED, l);
    ASSERT_EQ(canvas->Windows().size(), 4u);
    // The opens' own repaint and posted events are through.
    ASSERT_TRUE(SpinUntil([&] {
        return OnScreen(*canvas).convertToFormat(QImage::Format_RGB32) ==
               canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }));
    hovered->removeEventFilter(&crossings);
    EXPECT_EQ(crossings.leaves, 0);
    EXPECT_EQ(crossings.enters, 0);
    EXPECT_TRUE(hovered->underMouse());
}

// The pointer resting on a window that a batch covers with new windows: the
// top one of them gets the enter (and is under the mouse), the covered one
// its leave, as when each window's own show sent them.
TEST_F(CanvasPixels, ABatchCoveringTheWindowUnderThePointerHandsItTheTopNewWindow)
{
    auto wall = OneWindowWall(L"RT_WALL.cover", L"Cover");
    auto canvas = MakeCanvas(wall, {800, 450});
    CTVKWnd *hovered = PointAtWindow(*canvas, 1);
    ASSERT_NE(hovered, nullptr);
    const QPoint inside = hovered->geometry().center();

    struct Crossings : QObject {
        std::map<QObject *, std::pair<int, int>> seen; // enters, leaves
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Enter)
                ++seen[o].first;
            if (e->type() == QEvent::Leave)
                ++seen[o].second;
            return false;
        }
    } crossings;
    hovered->installEventFilter(&crossings);
    // Two new windows over the hovered one and one elsewhere; the last
    // over it is the top one there.
    TVKMSG_LIST l;
    const std::pair<std::uint32_t, int> opens[] = {{2, 0}, {3, 1920}, {4, 0}};
    for (const auto &[id, left] : opens) {
        auto m = std::make_shared<MSG_OPEN_WND>();
        m->oid = wall->oid;
        m->window = MakeWindow(id, WT_DSP, left, 0, 1920, 1080);
        l.push_back(m);
    }
    // The windows' filters go on as they are made, before their shows.
    struct Watch : QObject {
        Crossings *crossings;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::ChildAdded)
                static_cast<QChildEvent *>(e)->child()->installEventFilter(crossings);
            return false;
        }
    } watch;
    watch.crossings = &crossings;
    canvas->installEventFilter(&watch);
    Push(*canvas, WM_WNDS_OPENED, l);
    canvas->removeEventFilter(&watch);
    ASSERT_EQ(canvas->Windows().size(), 4u);
    CTVKWnd *top = canvas->FindWnd(4), *under = canvas->FindWnd(2), *aside = canvas->FindWnd(3);
    ASSERT_TRUE(top && under && aside);
    EXPECT_TRUE(SpinUntil([&] { return top->underMouse(); }));
    EXPECT_FALSE(hovered->underMouse());
    EXPECT_FALSE(under->underMouse());
    EXPECT_FALSE(aside->underMouse());
    EXPECT_EQ(canvas->childAt(inside), top);
    EXPECT_EQ(crossings.seen[hovered].second, 1);
    EXPECT_EQ(crossings.seen[top].first, 1);
    EXPECT_EQ(crossings.seen[aside].first, 0);
    for (QObject *o : {static_cast<QObject *>(hovered), static_cast<QObject *>(top), static_cast<QObject *>(under),
                       static_cast<QObject *>(aside)})
        o->removeEventFilter(&crossings);
}

} // namespace

// A canvas the wall's grid fills (or leaves too narrow a margin beside):
// the counts and their icon are drawn whole inside the canvas, the icon
// right beside its text, never at the canvas's edge with the text beyond.
TEST_F(Badge, TheIconStaysBesideItsTextWhereTheGridFillsTheCanvas)
{
    struct Case {
        QSize canvas;
        const char *what;
    };
    const Case cases[] = {{{800, 450}, "the grid fills the canvas"},
                          {{860, 450}, "30 pixels beside the grid"},
                          {{900, 600}, "room below the grid (as before)"},
                          {{1200, 450}, "room beside the grid (as before)"}};
    int n = 0;
    for (const Case &c : cases) {
        auto wall = MakeWall(L"RT_WALL.fill" + std::to_wstring(n++), L"Site wall", 1, 1);
        AddWall(wall);
        windows.byWall[wall->oid] = {};
        auto canvas = MakeCanvas(wall, c.canvas);
        ASSERT_TRUE(canvas->IsAdminUser());
        const QImage shot = canvas->grab().toImage();
        ASSERT_EQ(shot.size(), c.canvas);
        // The icon (the blue monitor) and the text (white) in the bottom rows.
        int iconLeft = INT_MAX, iconRight = -1, textLeft = INT_MAX, textRight = -1;
        const int firstRow = std::max(0, shot.height() - 40);
        for (int y = firstRow; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (const QColor p = shot.pixelColor(x, y); p.blue() > 120 && p.blue() > p.red() + 40) {
                    iconLeft = std::min(iconLeft, x);
                    iconRight = std::max(iconRight, x);
                }
        // The text's white, outside the icon's light frame.
        for (int y = firstRow; y < shot.height(); ++y)
            for (int x = shot.width() / 2; x < shot.width(); ++x)
                if ((x < iconLeft - 4 || x > iconRight + 4) && WhitePixel(shot.pixelColor(x, y))) {
                    textLeft = std::min(textLeft, x);
                    textRight = std::max(textRight, x);
                }
        ASSERT_GE(iconRight, 0) << c.what << ": no icon in the canvas";
        ASSERT_GE(textRight, 0) << c.what << ": no counts in the canvas";
        const bool textFirst = textRight < iconLeft;
        const int gap = textFirst ? iconLeft - textRight : textLeft - iconRight;
        EXPECT_GT(gap, 0) << c.what << ": the icon " << iconLeft << "-" << iconRight << ", the text " << textLeft << "-"
                          << textRight;
        EXPECT_LE(gap, 8) << c.what << ": the icon " << iconLeft << "-" << iconRight << ", the text " << textLeft << "-"
                          << textRight;
        // The whole text "0/0/0": as wide as the font draws it.
        const int drawn = textRight - textLeft + 1;
        const QFont *font = ui::GlobalManager::GetDefaultFont();
        const int wanted = QFontMetrics(font ? *font : canvas->font()).horizontalAdvance(canvas->BadgeText());
        EXPECT_GE(drawn, wanted - 4) << c.what << ": the text is cut";
    }
}
