// The wall view as a user sees it, on a real X server (xvfb-run): the test
// host with a wall of 2 x 2 units and windows of three types, one active.
// The PNG is kept in build/artifacts/wall_view/ and checked by regions, with
// a tolerance: the chequered units, each window's body, the active caption,
// white labels in every cell.
#include "WallTestSupport.h"
#include "ShotView.h"
#include "host/WallViewTestHost.h"

#include "../ViewWallMgr.h"
#include "../canvas/WallMenu.h"
#include "../wall_window/TVKWnd.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QFontMetrics>

#include <filesystem>

using namespace walltest;
using namespace wallview;
namespace fs = std::filesystem;

namespace {

class WallShot : public WallFixture {
protected:
    ShotView view;
};

bool Close(const QColor &a, const QColor &b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST_F(WallShot, AWallOfFourUnitsWithThreeWindows)
{
    auto wall = MakeWall(L"RT_WALL.shot", L"Control room", 2, 2);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.cam", L"Camera 12");
    AddSignal(L"RT_SIGNAL.pc", L"Desk PC 3");
    AddSignal(L"RT_SIGNAL.ip", L"IP stream 7");
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 800, 440, L"RT_SIGNAL.cam"),
                                 MakeWindow(2, WT_LSP, 3840 - 800, 0, 800, 440, L"RT_SIGNAL.pc"),
                                 MakeWindow(3, WT_DNP, 0, 2160 - 440, 800, 440, L"RT_SIGNAL.ip")};
    WallViewTestHost host;
    CTVKWall *canvas = view.Start(host, QSize(1000, 620), wall->oid, 3);
    ASSERT_NE(canvas, nullptr);
    // Two unit colours apart, so the chequer shows.
    CViewWallMgr::GetInstance().MutableOptions().SetValue(L"WallColor_Unit2", L"5263440"); // RGB(80, 80, 80)
    canvas->SetActiveWnd(canvas->FindWnd(1));
    QCoreApplication::processEvents();

    const QImage shot = host.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/wall_view.png"));

    const QPoint at = canvas->mapTo(&host, QPoint(0, 0));
    const QPoint o = canvas->GetGridOrigin(0) + at;
    const int cw = canvas->CellWidth(), ch = canvas->CellHeight();
    auto cellPoint = [&](int r, int c, int dx, int dy) { return o + QPoint(c * cw + dx, r * ch + dy); };
    // Unit colours below the label, where no window lies.
    const QColor unit1(61, 61, 61), unit2(80, 80, 80);
    EXPECT_TRUE(Close(shot.pixelColor(cellPoint(0, 0, cw / 2, ch * 3 / 4)), unit1));
    EXPECT_TRUE(Close(shot.pixelColor(cellPoint(0, 1, cw / 2, ch * 3 / 4)), unit2));
    EXPECT_TRUE(Close(shot.pixelColor(cellPoint(1, 0, cw / 2, ch / 4)), unit2));
    EXPECT_TRUE(Close(shot.pixelColor(cellPoint(1, 1, cw / 2, ch / 4)), unit1));
    // Each window's body in its type's colour; the active caption.
    struct {
        std::uint32_t id;
        QColor body;
    } bodies[] = {{1, QColor(255, 128, 0)}, {2, QColor(68, 231, 50)}, {3, QColor(238, 0, 238)}};
    for (const auto &b : bodies) {
        CTVKWnd *w = canvas->FindWnd(b.id);
        ASSERT_NE(w, nullptr);
        const QRect g = QRect(w->mapTo(&host, QPoint(0, 0)), w->size());
        EXPECT_TRUE(Close(shot.pixelColor(g.center().x(), g.bottom() - 4), b.body)) << b.id;
    }
    CTVKWnd *active = canvas->FindWnd(1);
    const QPoint caption = active->mapTo(&host, QPoint(active->width() - 6, 10));
    EXPECT_TRUE(Close(shot.pixelColor(caption), FromColorRef(0xD1B499)));
    CTVKWnd *plain = canvas->FindWnd(2);
    EXPECT_TRUE(Close(shot.pixelColor(plain->mapTo(&host, QPoint(plain->width() - 6, 10))), FromColorRef(0xDBCDBF)));
    // White label text in every cell's middle.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            bool white = false;
            const QPoint mid = cellPoint(r, c, cw / 2, ch / 2);
            for (int y = mid.y() - 8; y <= mid.y() + 8 && !white; ++y)
                for (int x = mid.x() - 20; x <= mid.x() + 20 && !white; ++x)
                    white = shot.pixelColor(x, y).lightness() > 200 && shot.pixelColor(x, y).saturation() < 40;
            EXPECT_TRUE(white) << r << "-" << c;
        }
    view.Stop();
}

// A wall of two units that fills its canvas, a window on the bottom-right
// cell: the window counts stay visible above the window, inside the grid's
// corner. Kept as wall_view_counts_over_a_window.png.
TEST_F(WallShot, TheCountsInsideAFullGridStayAboveAWindowOnTheCornerCell)
{
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
    auto wall = MakeWall(L"RT_WALL.corner", L"Corner wall", 1, 2);
    AddWall(wall);
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 1920, 0, 1920, 1080)};
    WallViewTestHost host;
    CTVKWall *canvas = view.Start(host, QSize(800, 260), wall->oid, 1);
    ASSERT_NE(canvas, nullptr);
    QCoreApplication::processEvents();
    const QImage shot = host.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/wall_view_counts_over_a_window.png"));
    EXPECT_EQ(canvas->BadgeText(), QStringLiteral("0/1/0"));
    view.Stop();
}

// A wall of one unit that its canvas nearly fills ("Site wall"), windows of
// three types showing IP cameras: each window's "Original" switch in dark
// text on its caption's colour, and the window counts with their icon
// inside the canvas, the icon beside its text. Kept as
// wall_view_original_and_counts.png.
TEST_F(WallShot, TheOriginalSwitchOnEachWindowTypeAndTheCountsBesideTheirIcon)
{
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
    auto wall = MakeWall(L"RT_WALL.site", L"Site wall", 1, 1);
    AddWall(wall);
    const wchar_t *ids[] = {L"RT_SIGNAL.c1", L"RT_SIGNAL.c2", L"RT_SIGNAL.c3"};
    const wchar_t *names[] = {L"Camera 1", L"Network camera 2", L"Camera 3"};
    for (int i = 0; i < 3; ++i) {
        auto s = MakeSignal(ids[i], names[i]);
        s->output = 3;
        s->extra[L"url"] = L"rtsp://127.0.0.1:1/none";
        std::lock_guard<std::mutex> g(signalAgent->lock);
        signalAgent->records.push_back(s);
    }
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 40, 40, 860, 460, ids[0]),
                                 MakeWindow(2, WT_DNP, 1000, 40, 860, 460, ids[1]),
                                 MakeWindow(3, WT_DVP, 40, 560, 860, 460, ids[2])};
    WallViewTestHost host;
    CTVKWall *canvas = view.Start(host, QSize(1000, 620), wall->oid, 3);
    ASSERT_NE(canvas, nullptr);
    canvas->SetActiveWnd(canvas->FindWnd(2));
    QCoreApplication::processEvents();
    const QImage shot = host.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/wall_view_original_and_counts.png"));
    for (std::uint32_t id : {1u, 2u, 3u}) {
        CTVKWnd *w = canvas->FindWnd(id);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->LiveVideoButton(), nullptr) << id;
        EXPECT_EQ(w->LiveVideoButton()->LastPaint().textColorRef, kCaptionTextColour) << id;
    }
    EXPECT_EQ(canvas->BadgeText(), QStringLiteral("0/3/0"));
    // A wider view: the grid fills the canvas's height with a narrow margin
    // beside it; the counts go inside its corner. Kept as
    // wall_view_counts_grid_fills.png.
    host.resize(1080, 620);
    QCoreApplication::processEvents();
    ASSERT_TRUE(host.grab().toImage().save(dir + "/wall_view_counts_grid_fills.png"));
    // The maximise question, captioned "Confirm"; No leaves the window.
    // Kept as wall_view_question.png.
    QString caption;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = dynamic_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        caption = box->windowTitle();
        EXPECT_TRUE(box->grab().toImage().save(dir + "/wall_view_question.png"));
        QTest::mouseClick(box->Button(CMsgBoxDlg::kNo), Qt::LeftButton);
    });
    poll.start();
    EXPECT_EQ(canvas->MaximizeWindow(1), -1);
    EXPECT_EQ(caption, QStringLiteral("Confirm"));
    view.Stop();
}

// The state lines of a window ("locked", "Static", and "Hidden" on a window
// whose picture the wall hides) on the orange and the green window colours:
// white on a dark plate. Kept as wall_view_states.png and
// wall_view_hidden_window.png.
TEST_F(WallShot, TheStateLinesReadOnEveryWindowColour)
{
    auto wall = MakeWall(L"RT_WALL.states", L"Control room", 1, 2);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.cam", L"Camera 12");
    auto locked = MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.cam");
    locked->style = WS_SHOW | WS_LOCKED; // locked and static
    auto green = MakeWindow(2, WT_LSP, 1920, 0, 1920, 1080, L"RT_SIGNAL.cam");
    green->style = WS_SHOW | WS_LOCKED;
    windows.byWall[wall->oid] = {locked, green};
    WallViewTestHost host;
    CTVKWall *canvas = view.Start(host, QSize(1000, 420), wall->oid, 2);
    ASSERT_NE(canvas, nullptr);
    QCoreApplication::processEvents();
    const QImage shot = host.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/wall_view_states.png"));
    // A hidden window as the canvas draws it (the wall shows it only to
    // bring it back): three lines, the hidden one among them.
    {
        TVK_WINDOW hiddenRecord = *locked;
        hiddenRecord.style = WS_LOCKED;
        CTVKWnd hidden(canvas, hiddenRecord, -1); // gone before the canvas
        hidden.resize(320, 180);
        EXPECT_EQ(hidden.GetStateText().count(QLatin1Char('\n')), 3) << "locked, hidden, static";
        const QImage hiddenShot = hidden.grab().toImage();
        EXPECT_TRUE(hiddenShot.save(dir + "/wall_view_hidden_window.png"));
    }
    for (CTVKWnd *w : {canvas->FindWnd(1), canvas->FindWnd(2)}) {
        ASSERT_NE(w, nullptr);
        const QPoint origin = w->mapTo(&host, QPoint(0, 0));
        // The plate under the first line: dark, with white glyphs on it.
        int dark = 0, white = 0;
        for (int y = w->TitleHeight() + 2; y < w->TitleHeight() + 14; ++y)
            for (int x = 2; x < 40; ++x) {
                const QColor c = shot.pixelColor(origin + QPoint(x, y));
                dark += c.lightness() < 90 ? 1 : 0;
                white += c.lightness() > 200 ? 1 : 0;
            }
        EXPECT_GT(dark, 150) << w->Id();
        EXPECT_GT(white, 20) << w->Id();
    }
    view.Stop();
}

// "Desktop mode of the wall": the ground in the desktop colour and the
// desktop layer's window instead of the wall layer's. Kept as
// wall_view_desktop_mode.png.
TEST_F(WallShot, DesktopModeShowsTheDesktopLayer)
{
    auto wall = MakeWall(L"RT_WALL.desktop", L"Control room", 1, 2);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.cam", L"Camera 12");
    AddSignal(L"RT_SIGNAL.pc", L"Desk PC 3");
    auto desktop = MakeWindow(2, WT_LSP, 1920, 0, 1920, 1080, L"RT_SIGNAL.pc");
    desktop->WallDesktopmode = 1;
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.cam"), desktop};
    WallViewTestHost host;
    CTVKWall *canvas = view.Start(host, QSize(1000, 420), wall->oid, 2);
    ASSERT_NE(canvas, nullptr);
    EXPECT_FALSE(canvas->FindWnd(2)->isVisible()) << "outside desktop mode";
    canvas->ExecuteWallMenuCommand(101, L"", {});
    QCoreApplication::processEvents();
    const QImage shot = host.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/wall_view_desktop_mode.png"));
    const QPoint corner = canvas->mapTo(&host, QPoint(3, 3));
    EXPECT_TRUE(Close(shot.pixelColor(corner), CTVKWall::DesktopModeColour()));
    EXPECT_FALSE(canvas->FindWnd(1)->isVisible());
    EXPECT_TRUE(canvas->FindWnd(2)->isVisible());
    view.Stop();
}

// A window whose signal the local store does not hold: its cell shows a
// placeholder under the window's caption (here beside a window of a known
// signal). Kept as wall_view_placeholder.png.
TEST_F(WallShot, AWindowOfASignalTheStoreLacksShowsItsCaption)
{
    auto wall = MakeWall(L"RT_WALL.placeholder", L"Control room", 1, 2);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.cam", L"Camera 12");
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.cam", L"Camera caption"),
                                 MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080, L"RT_SIGNAL.gone", L"Lobby entrance")};
    WallViewTestHost host;
    CTVKWall *canvas = view.Start(host, QSize(1000, 420), wall->oid, 2);
    ASSERT_NE(canvas, nullptr);
    CTVKWnd *known = canvas->FindWnd(1);
    CTVKWnd *missing = canvas->FindWnd(2);
    ASSERT_TRUE(known && missing);
    ASSERT_EQ(missing->Signal(), nullptr);
    ASSERT_EQ(missing->Cells().size(), 1u);
    EXPECT_EQ(missing->CellText(missing->Cells().front()), QStringLiteral("Lobby entrance"));
    EXPECT_EQ(known->CellText(known->Cells().front()), QStringLiteral("Camera 12"));
    QCoreApplication::processEvents();

    const QImage shot = host.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/wall_view_placeholder.png"));

    // Both caption strips in the caption colour at their right end, with
    // dark text left of it, as long as the caption runs.
    for (CTVKWnd *w : {known, missing}) {
        const QPoint origin = w->mapTo(&host, QPoint(0, 0));
        EXPECT_TRUE(Close(shot.pixelColor(origin + QPoint(w->width() - 6, 10)), FromColorRef(0xDBCDBF), 20)) << w->Id();
        const QString text = w->CellText(w->Cells().front());
        const int textWidth = QFontMetrics(w->font()).horizontalAdvance(text);
        int dark = 0;
        for (int y = 2; y < w->TitleHeight() - 2; ++y)
            for (int x = w->TitleHeight(); x < w->TitleHeight() + std::min(textWidth, w->width() - 40); ++x)
                dark += shot.pixelColor(origin + QPoint(x, y)).lightness() < 100 ? 1 : 0;
        EXPECT_GT(dark, 20) << w->Id();
    }
    view.Stop();
}

} // namespace
