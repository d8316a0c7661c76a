// The rectangle tracker: handle hits, the drag loop's answers, the minimum
// size and the companion frames. Each drag is scripted by posting the mouse
// and key events before VTrack runs its loop, so nothing waits for time.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/SUIRectTracker.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh view that is both the tracker's window and the receiver of the scripted
// events. The points passed to the Post helpers are in the view's coordinates. A test posts its
// whole drag first and then calls VTrack, so a script has to end in a release or a cancel, or the
// loop would go on waiting.
class RectTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        view = std::make_unique<QWidget>();
        view->resize(400, 300);
        view->show();
        // Qt lets only visible widgets grab the mouse, and a drag depends on that grab. A failure
        // here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        // The mouse grabber is shared by the whole process. One left behind by a failed test would
        // make later drags answer 0.
        if (QWidget::mouseGrabber())
            QWidget::mouseGrabber()->releaseMouse();
    }

    void PostMouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt reports a move with no causing button and the held ones in buttons(); a release no
        // longer lists the button let go.
        const Qt::MouseButtons held = type == QEvent::MouseMove ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
        // postEvent takes ownership of the event, so it must come from new. Events of equal
        // priority are delivered in the order they were posted, which makes the script's order the
        // drag's order.
        QCoreApplication::postEvent(view.get(), new QMouseEvent(type, QPointF(at), QPointF(view->mapToGlobal(at)),
                                                           type == QEvent::MouseMove ? Qt::NoButton : button, held,
                                                           Qt::NoModifier));
    }
    void PostMove(QPoint at) { PostMouse(QEvent::MouseMove, at); }
    void PostUp(QPoint at) { PostMouse(QEvent::MouseButtonRelease, at); }
    void PostKey(int key) { QCoreApplication::postEvent(view.get(), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier)); }

    std::unique_ptr<QWidget> view; // made in SetUp, after the application
};

CSUIRectTracker Tracker(ui::CRect r)
{
    return CSUIRectTracker(r, CSUIRectTracker::solidLine | CSUIRectTracker::resizeInside);
}

} // namespace

TEST_F(RectTrackerTest, APressOutsideEveryHandleAnswersZeroWithoutTakingTheMouse)
{
    CSUIRectTracker t = Tracker({100, 100, 200, 180});
    EXPECT_EQ(t.HitTestHandles(QPoint(20, 20)), CSUIRectTracker::hitNothing);
    // No events are posted here, so the call must return at once and not enter its loop.
    EXPECT_EQ(t.VTrack(view.get(), QPoint(20, 20)), 0);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(RectTrackerTest, HandlesAreFoundAtCornersEdgesAndInside)
{
    CSUIRectTracker t = Tracker({100, 100, 200, 180});
    // The middle handles are probed at the centres of the edges: x = (100 + 200) / 2 = 150 and y =
    // (100 + 180) / 2 = 140.
    const struct {
        QPoint at;
        int hit;
    } cases[] = {
        {{100, 100}, CSUIRectTracker::hitTopLeft}, {{198, 101}, CSUIRectTracker::hitTopRight},
        {{198, 178}, CSUIRectTracker::hitBottomRight}, {{101, 178}, CSUIRectTracker::hitBottomLeft},
        {{150, 100}, CSUIRectTracker::hitTop}, {{198, 140}, CSUIRectTracker::hitRight},
        {{150, 179}, CSUIRectTracker::hitBottom}, {{100, 140}, CSUIRectTracker::hitLeft},
        {{150, 140}, CSUIRectTracker::hitMiddle}, {{250, 140}, CSUIRectTracker::hitNothing},
    };
    for (const auto &c : cases)
        EXPECT_EQ(t.HitTestHandles(c.at), c.hit) << c.at.x() << "," << c.at.y();
}

// With edge bands, every point of a band along an edge is that edge's
// handle (a point between the handles too), the bands' corners the corners';
// without them that point moves the rectangle.
TEST_F(RectTrackerTest, EdgeBandsMakeEveryPointAlongAnEdgeResizeIt)
{
    CSUIRectTracker banded = Tracker({100, 100, 200, 180});
    banded.m_nStyle |= CSUIRectTracker::resizeEdges;
    // Points 4 to 6 pixels in from two edges still hit a corner. (120, 101) lies between the
    // corner and the middle handle and counts as the top edge, while (120, 115), 15 below the top,
    // is already inside.
    const struct {
        QPoint at;
        int hit;
    } cases[] = {
        {{120, 101}, CSUIRectTracker::hitTop},        {{120, 178}, CSUIRectTracker::hitBottom},
        {{101, 120}, CSUIRectTracker::hitLeft},       {{198, 165}, CSUIRectTracker::hitRight},
        {{105, 105}, CSUIRectTracker::hitTopLeft},    {{194, 175}, CSUIRectTracker::hitBottomRight},
        {{194, 104}, CSUIRectTracker::hitTopRight},   {{104, 175}, CSUIRectTracker::hitBottomLeft},
        {{150, 140}, CSUIRectTracker::hitMiddle},     {{120, 115}, CSUIRectTracker::hitMiddle},
        {{250, 140}, CSUIRectTracker::hitNothing},
    };
    for (const auto &c : cases)
        EXPECT_EQ(banded.HitTestHandles(c.at), c.hit) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(Tracker({100, 100, 200, 180}).HitTestHandles(QPoint(120, 101)), CSUIRectTracker::hitMiddle);
}

TEST_F(RectTrackerTest, EscapeOrARightClickRestoresTheRectangleAndAnswersZero)
{
    // The first round cancels by the right button, the second by Escape.
    for (int cancelByKey = 0; cancelByKey < 2; ++cancelByKey) {
        CSUIRectTracker t = Tracker({100, 100, 200, 180});
        PostMove({160, 150});
        PostMove({190, 170});
        if (cancelByKey)
            PostKey(Qt::Key_Escape);
        else
            PostMouse(QEvent::MouseButtonPress, {190, 170}, Qt::RightButton);
        EXPECT_EQ(t.VTrack(view.get(), QPoint(150, 140)), 0);
        // The moves had gone 40 right and 30 down from the press, so a kept drag would have left
        // 140, 130, 240, 210.
        EXPECT_EQ(t.m_rect, ui::CRect(100, 100, 200, 180));
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    }
}

TEST_F(RectTrackerTest, AMoveAnswersOneOnlyBeyondTheThresholds)
{
    // With margins of 2 a move has to go further than 2: 3 and -3 answer 1, exactly 2 answers 0.
    const struct {
        int dx;
        int answer;
    } cases[] = {{3, 1}, {2, 0}, {-3, 1}, {0, 0}};
    for (const auto &c : cases) {
        CSUIRectTracker t = Tracker({100, 100, 200, 180});
        PostMove({150 + c.dx, 140});
        PostUp({150 + c.dx, 140});
        EXPECT_EQ(t.VTrack(view.get(), QPoint(150, 140), 0, nullptr, 0, QMargins(2, 2, 2, 2)), c.answer) << c.dx;
        // An answer of 0 for a small move does not undo it: with dx = 2 the rectangle stays at 102
        // to 202. Only a cancelled drag puts the old one back.
        if (c.dx != 0) {
            EXPECT_EQ(t.m_rect, ui::CRect(100 + c.dx, 100, 200 + c.dx, 180)) << c.dx;
        }
    }
}

TEST_F(RectTrackerTest, TheMinimumWidthStopsTheLeftHandleWithTheRightEdgeFixed)
{
    CSUIRectTracker t = Tracker({100, 100, 200, 180});
    // A minimum width of 50, and 0 for the height.
    t.SetMinWH(50, 0);
    PostMove({180, 140});
    PostMove({260, 140}); // past the right edge
    PostUp({260, 140});
    EXPECT_EQ(t.VTrack(view.get(), QPoint(100, 140)), 1);
    // The first move would leave a width of 20 and the second would cross the right edge; both
    // stop the left edge at 200 - 50 = 150, and the rectangle does not flip over.
    EXPECT_EQ(t.m_rect, ui::CRect(150, 100, 200, 180));
}

TEST_F(RectTrackerTest, CompanionsKeepTheirEdgeOffsets)
{
    CSUIRectTracker t(ui::CRect(), CSUIRectTracker::solidLine);
    t.SetDrawRect({100, 100, 200, 180}, {{10, 10, 60, 40}, {250, 20, 300, 90}});
    // The press is at x = 198 on the right handle, so the two moves carry the right edge from 200
    // to 220 and then to 230.
    PostMove({218, 140});
    PostMove({228, 140});
    int seen = 0;
    // Look at the frames while the drag runs: the last move is followed by a
    // message the test reads before letting go.
    QObject probe;
    // Queued between the last move and the release, so it runs inside VTrack's loop while the
    // frames are still drawn.
    QMetaObject::invokeMethod(&probe, [&] {
        const auto frames = t.DrawnFrames();
        // A failed assertion leaves only this lambda; seen then stays 0, which the check after the
        // drag reports.
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0].rect, ui::CRect(100, 100, 230, 180));
        // A companion's right edge moves by the same 30 (60 to 90, 300 to 330) and its other edges
        // stay.
        EXPECT_EQ(frames[1].rect, ui::CRect(10, 10, 90, 40));
        EXPECT_EQ(frames[2].rect, ui::CRect(250, 20, 330, 90));
        EXPECT_EQ(frames[1].size, QSize(1, 1));
        ++seen;
    }, Qt::QueuedConnection);
    PostUp({228, 140});
    EXPECT_EQ(t.VTrack(view.get(), QPoint(198, 140)), 1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(t.m_rect, ui::CRect(100, 100, 230, 180));
    // The button-up erased every frame.
    for (const auto &f : t.DrawnFrames())
        EXPECT_TRUE(f.size.isEmpty());
}

TEST_F(RectTrackerTest, SetDrawRectTwiceKeepsTheCompanionsOfBothCalls)
{
    CSUIRectTracker t;
    t.SetDrawRect({0, 0, 10, 10}, {{1, 1, 2, 2}});
    // The second call replaces the main rectangle but appends its companions: 1 + 2 = 3, with
    // those of the first call in front.
    t.SetDrawRect({5, 5, 20, 20}, {{3, 3, 4, 4}, {6, 6, 7, 7}});
    ASSERT_EQ(t.CompanionCount(), 3);
    EXPECT_EQ(t.CompanionRect(0), ui::CRect(1, 1, 2, 2));
    EXPECT_EQ(t.CompanionRect(2), ui::CRect(6, 6, 7, 7));
    EXPECT_EQ(t.m_rect, ui::CRect(5, 5, 20, 20));
    CSUIRectTracker copy = t;
    EXPECT_EQ(copy.CompanionCount(), 3);
}

TEST_F(RectTrackerTest, WhileAnotherWidgetHoldsTheMouseTheTrackerAnswersZero)
{
    QWidget other(view.get());
    other.setGeometry(0, 0, 10, 10);
    other.show();
    other.grabMouse();
    CSUIRectTracker t = Tracker({100, 100, 200, 180});
    EXPECT_EQ(t.VTrack(view.get(), QPoint(150, 140)), 0);
    EXPECT_EQ(QWidget::mouseGrabber(), &other);
    // Released while the widget still exists, so TearDown finds no grabber.
    other.releaseMouse();
}

TEST_F(RectTrackerTest, TheForgetMessageErasesTheFramesAndIsStillDelivered)
{
    constexpr unsigned kForget = 0x0400 + 77;
    uitest::MessageOwner owner;
    CSUIRectTracker t = Tracker({100, 100, 200, 180});
    PostMove({160, 150});
    // Addressed to another object than the view: the tracker has to notice the message as its loop
    // handles it, and the owner still has to receive it.
    QCoreApplication::postEvent(&owner, new ui::WindowMessageEvent(kForget, 0, 0));
    QObject probe;
    bool erased = false;
    // Runs after the forget message. It posts the button-up itself, so the frames are read before
    // the drag can end.
    QMetaObject::invokeMethod(&probe, [&] {
        erased = t.DrawnFrames()[0].size.isEmpty();
        PostUp({160, 150});
    }, Qt::QueuedConnection);
    // The drag went 10 right and 10 down, yet the answer is 0, because no move redrew the frames
    // after they were erased.
    EXPECT_EQ(t.VTrack(view.get(), QPoint(150, 140), 0, nullptr, kForget), 0);
    EXPECT_TRUE(erased);
    EXPECT_EQ(owner.Count(kForget), 1);
    // Nothing counted as drawn at the end: the rectangle is restored.
    EXPECT_EQ(t.m_rect, ui::CRect(100, 100, 200, 180));
}

namespace {

// Collects the areas the tracker's overlay repaints.
class PaintWatch : public QObject {
public:
    // The union of all areas painted since it was last cleared.
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(e)->region();
            ++paints;
        }
        // Passes the event on, so the overlay still paints itself.
        return false;
    }
};

} // namespace

// A group drag of many companions repaints the overlay once per move; the
// repaint covers every companion's new frame, and the picture shows them.
TEST_F(RectTrackerTest, EachMoveRepaintsTheOverlayOverEveryCompanionsFrame)
{
    CSUIRectTracker t = Tracker({100, 100, 140, 130});
    std::vector<ui::CRect> companions;
    // Eight squares of 20 by 20, 30 apart, from x = 10 to 240: all within the view, also after the
    // move.
    for (int i = 0; i < 8; ++i)
        companions.push_back(ui::CRect(10 + i * 30, 200, 30 + i * 30, 220));
    t.SetDrawRect({100, 100, 140, 130}, companions);
    // The children from before the drag; the overlay is then found as the one that was not among
    // them.
    const QList<QWidget *> before = view->findChildren<QWidget *>();
    // BeginTrack returns without running a loop, so the test drives the drag itself with TrackTo
    // and EndTrack.
    ASSERT_TRUE(t.BeginTrack(view.get(), QPoint(120, 115), 1, view.get()));
    QWidget *overlay = nullptr;
    for (QWidget *w : view->findChildren<QWidget *>())
        if (!before.contains(w))
            overlay = w;
    ASSERT_NE(overlay, nullptr) << "the drag draws on an overlay";
    PaintWatch watch;
    overlay->installEventFilter(&watch);
    ASSERT_TRUE(uitest::SpinUntil([&] { return watch.paints > 0; })) << "the new overlay is painted";
    // Drops the area of the first paint, which could otherwise hide that a move repainted too
    // little.
    watch.painted = QRegion();
    const int paintsBefore = watch.paints;
    t.TrackTo(QPoint(130, 105)); // 10 right, 10 up
    ASSERT_TRUE(uitest::SpinUntil([&] { return watch.paints > paintsBefore; })) << "the move repaints the overlay";
    const QImage shot = view->grab().toImage();
    for (const ui::CRect &c : companions) {
        // A QRect made from two points includes both, so the area checked reaches the frame's
        // right and bottom coordinates: 20, 190 to 40, 210 for the first companion.
        const QRect moved = QRect(QPoint(c.left + 10, c.top - 10), QPoint(c.right + 10, c.bottom - 10));
        EXPECT_TRUE(watch.painted.contains(moved)) << "companion at " << c.left;
        EXPECT_EQ(shot.pixelColor(moved.left() + 5, moved.top()), QColor(Qt::black)) << "companion at " << c.left;
    }
    EXPECT_EQ(t.EndTrack(QPoint(130, 105)), 1);
}
