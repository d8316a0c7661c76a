// A window drag as the operator sees it, on a real X server (xvfb-run): a
// wall of 2 x 2 units with two selected windows, the first being dragged
// half a unit to the right with the button still down. The drag's outline
// and its companion's follow the pointer while the windows stay where the
// master has them. The PNG is kept in build/artifacts/wall_view/ and
// checked by regions: each outline's black border and white edge at the
// moved place, the windows' bodies unmoved.
#include "WallTestSupport.h"
#include "ShotView.h"
#include "host/WallViewTestHost.h"

#include "../ViewWallMgr.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMouseEvent>
#include <QSlider>

#include <filesystem>

using namespace walltest;
using namespace wallview;
namespace fs = std::filesystem;

namespace {

class DragShot : public WallFixture {
protected:
    // The wall view started in `host` (1000 x 620); the wall's canvas once
    // its `count` windows show (null when it did not come).
    CTVKWall *StartWallView(WallViewTestHost &host, const std::wstring &wallId, std::size_t count)
    {
        return view.Start(host, QSize(1000, 620), wallId, count);
    }
    void StopWallView() { view.Stop(); }
    ShotView view;
};

void Mouse(QWidget *w, QEvent::Type type, QPoint p)
{
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(DragShot, TwoSelectedWindowsDraggedHalfAUnitShowTheirOutlines)
{
    auto wall = MakeWall(L"RT_WALL.drag", L"Control room", 2, 2);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.cam", L"Camera 12");
    AddSignal(L"RT_SIGNAL.pc", L"Desk PC 3");
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.cam"),
                                 MakeWindow(2, WT_DSP, 0, 1080, 960, 540, L"RT_SIGNAL.pc")};
    WallViewTestHost host;
    CTVKWall *canvas = StartWallView(host, wall->oid, 2);
    ASSERT_NE(canvas, nullptr);
    CTVKWnd *first = canvas->FindWnd(1), *second = canvas->FindWnd(2);
    canvas->SelectWnd(first, true, false);
    canvas->SelectWnd(second, true, false);
    const int dx = canvas->CellWidth() / 2;
    const QPoint mid(first->width() / 2, first->height() / 2);
    Mouse(first, QEvent::MouseButtonPress, mid);
    Mouse(first, QEvent::MouseMove, mid + QPoint(dx / 2, 0));
    Mouse(first, QEvent::MouseMove, mid + QPoint(dx, 0));
    ASSERT_TRUE(canvas->WndTracking());
    QCoreApplication::processEvents();

    const QImage shot = host.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/wall_view_drag.png"));

    auto at = [&](CTVKWnd *w) { return QRect(w->mapTo(&host, QPoint(0, 0)), w->size()); };
    for (CTVKWnd *w : {first, second}) {
        const QRect g = at(w);
        const QRect moved = g.translated(dx, 0);
        // The outline's black border along the moved top edge, the white line just outside it.
        const QPoint top(moved.center().x(), moved.top());
        EXPECT_EQ(shot.pixelColor(top).lightness(), 0) << w->Id();
        EXPECT_GT(shot.pixelColor(top - QPoint(0, 1)).lightness(), 230) << w->Id();
        // The window itself has not moved: its body colour in its left quarter
        // (the corners carry the selection handles).
        EXPECT_EQ(shot.pixelColor(g.left() + g.width() / 4, g.bottom() - 10), QColor(255, 128, 0)) << w->Id();
    }
    Mouse(first, QEvent::MouseButtonRelease, mid + QPoint(dx, 0));
    StopWallView();
}

// The audio strip as the operator sees it once he asked for a window's
// sound: the on/off button and the volume control across the top of the
// canvas, the grid below it. Kept as wall_view_audio.png.
TEST_F(DragShot, TheAudioStripShowsAboveTheGrid)
{
    auto wall = MakeWall(L"RT_WALL.audio", L"Control room", 2, 2);
    AddWall(wall);
    AddSignal(L"RT_SIGNAL.cam", L"Camera 12");
    auto w = MakeWindow(7, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.cam");
    w->style |= 0x600; // sound available and playing
    windows.byWall[wall->oid] = {w};
    WallViewTestHost host;
    CTVKWall *canvas = StartWallView(host, wall->oid, 1);
    ASSERT_NE(canvas, nullptr);
    AudioMaster audio;
    audio.wallId = wall->oid;
    audio.style = 1536;
    audio.volume = 60;
    audio.Install(*master);
    const int gridTop = canvas->GetGridOrigin(0).y();
    ASSERT_TRUE(LoadAudio(*canvas, 7));
    canvas->ApplyWndAudio(canvas->FindWnd(7), true);
    ASSERT_TRUE(canvas->AudioStripShown());
    QCoreApplication::processEvents();

    const QImage shot = host.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/wall_view_audio.png"));
    // The grid starts below the strip; the strip spans the canvas's width.
    EXPECT_GE(canvas->GetGridOrigin(0).y(), 26);
    EXPECT_GT(canvas->GetGridOrigin(0).y(), gridTop);
    const QRect ctrl = canvas->AudioStripCtrlGeometry();
    EXPECT_EQ(ctrl.top(), 0);
    EXPECT_EQ(ctrl.right(), canvas->width() - 2);
    EXPECT_EQ(canvas->AudioSlider()->value(), 60);
    // The window sits on its unit below the strip.
    EXPECT_EQ(canvas->FindWnd(7)->geometry().topLeft(), canvas->GetGridOrigin(0));
    StopWallView();
}

} // namespace
