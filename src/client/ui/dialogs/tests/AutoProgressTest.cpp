// The start-up splash and the wait box (offscreen platform).
#include <QCL_SoftwareUI/SUIAutoProgress.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <future>
#include <thread>

namespace {

// Checks the splash window's text zones, place, mask and closing, and the modal box that waits on
// a shared future. A splash test drives its own CSUIAutoProgress and looks at the window behind it
// through GetWnd(). The wait-box tests hand TrackSUIProgressWnd futures that are ready, failed,
// empty or still pending and compare the int it returns. Each test calls uitest::App() before it
// makes a splash or a box.
QPixmap SplashPicture()
{
    QPixmap p(528, 336);
    p.fill(QColor(30, 40, 60));
    return p;
}

TEST(Splash, ZonesTakeTheLowestFreeIdUpToTen)
{
    uitest::App();
    CSUIAutoProgress splash;
    for (unsigned i = 0; i < 10; ++i) {
        // 99 lies outside the ids 0 to 9, so an id the call leaves unwritten fails the comparison.
        unsigned id = 99;
        splash.AddTextZone(id, QRect(), L"step");
        EXPECT_EQ(id, i);
    }
    // With 0 to 9 taken, the call must leave the caller's variable alone, so 77 survives.
    unsigned eleventh = 77;
    splash.AddTextZone(eleventh, QRect(), L"one too many");
    EXPECT_EQ(eleventh, 77u);
    splash.DelTextZone(3);
    unsigned again = 0;
    splash.AddTextZone(again, QRect(), L"again");
    EXPECT_EQ(again, 3u);
    // An id outside the ten never becomes free.
    splash.DelTextZone(50);
    unsigned none = 88;
    splash.AddTextZone(none, QRect(), L"none");
    EXPECT_EQ(none, 88u);
}

TEST(Splash, ShowsCentredAtItsPictureWithCutCornersAndItsTexts)
{
    uitest::App();
    CSUIAutoProgress splash;
    {
        // The texts come from the current resource module's table: here the library's.
        CSUIAutoChangeInstance library;
        splash.Init(SplashPicture());
    }
    auto *wnd = qobject_cast<CSUIAutoProgressWnd *>(splash.GetWnd());
    ASSERT_NE(wnd, nullptr);
    EXPECT_TRUE(wnd->isVisible());
    EXPECT_EQ(wnd->size(), QSize(528, 336));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The halves are whole numbers: an available area of 800 by 600 at the origin puts the corner
    // at (136, 132).
    EXPECT_EQ(wnd->geometry().center(), QRect(screen.x() + (screen.width() - 528) / 2,
                                              screen.y() + (screen.height() - 336) / 2, 528, 336).center());
    // Just the corner pixel is cut: (0, 0) is outside the mask while its neighbour (1, 0) is
    // inside. (527, 335) is the last pixel of a 528 by 336 window.
    EXPECT_FALSE(wnd->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(wnd->mask().contains(QPoint(1, 0)));
    EXPECT_FALSE(wnd->mask().contains(QPoint(527, 335)));
    EXPECT_TRUE(wnd->mask().contains(QPoint(264, 168)));
    EXPECT_FALSE(wnd->Title().isEmpty());
    EXPECT_GT(wnd->StripFrameCount(), 1);
    EXPECT_TRUE(wnd->IsStripRunning());

    // The zones get ids 0 and 1, so id 9 used below names no zone.
    unsigned id = 0, other = 0;
    splash.AddTextZone(id, QRect(), L"");
    splash.AddTextZone(other, QRect(), L"");
    splash.UpdateText(id, L"Loading resources...");
    EXPECT_EQ(wnd->ProgressLine(), QStringLiteral("Loading resources..."));
    splash.UpdateText(9, L"ignored"); // no such zone: the line empties
    EXPECT_EQ(wnd->ProgressLine(), QString());
    splash.EndProgress();
    EXPECT_EQ(wnd->StripFrame(), wnd->StripFrameCount() - 1);
    EXPECT_FALSE(wnd->IsStripRunning());
}

TEST(Splash, AfterPrepare2CloseRequestsDoNothing)
{
    uitest::App();
    CSUIAutoProgress splash;
    splash.Init(SplashPicture(), QRect(10, 10, 528, 336));
    // A QPointer turns null when its widget is deleted, so the deletion can be tested without
    // touching a dead pointer.
    QPointer<QWidget> wnd = splash.GetWnd();
    ASSERT_TRUE(wnd);
    EXPECT_EQ(wnd->geometry(), QRect(10, 10, 528, 336));
    EXPECT_TRUE(splash.Prepare2Close());
    // A deferred delete takes effect when its event is delivered. No event loop runs here, so the
    // event is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wnd.isNull());
    EXPECT_EQ(splash.GetWnd(), nullptr);
    // The zones outlive the window: text set after the close can still be read back, and a second
    // Prepare2Close() returns false.
    unsigned id = 0;
    splash.AddTextZone(id, QRect(), L"zone");
    splash.UpdateText(id, L"text");
    splash.EndProgress();
    EXPECT_FALSE(splash.Prepare2Close());
    EXPECT_EQ(splash.ZoneText(id), L"text");
}

void PressEscapeInTheBoxSoon()
{
    // Must be called before the box opens, because that call blocks; the timer then fires inside
    // the box's own event loop.
    QTimer::singleShot(100, [] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &esc);
    });
}

TEST(WaitBox, AFinishedWorkerClosesTheBoxAtTheNextPollWithItsValue)
{
    uitest::App();
    std::promise<int> done;
    done.set_value(42);
    EXPECT_EQ(TrackSUIProgressWnd(done.get_future().share(), L"Working...", nullptr), 42);

    std::promise<int> failed;
    // The worker's exception does not reach the caller: it comes back as -1, as does a future that
    // has no shared state.
    failed.set_exception(std::make_exception_ptr(std::runtime_error("worker failed")));
    EXPECT_EQ(TrackSUIProgressWnd(failed.get_future().share(), L"Working...", nullptr), -1);
    EXPECT_EQ(TrackSUIProgressWnd(std::shared_future<int>(), L"Working...", nullptr), -1);
}

TEST(WaitBox, ItWaitsForAWorkerThreadAndEscapeEndsItEarly)
{
    uitest::App();
    std::promise<int> result;
    std::shared_future<int> future = result.get_future().share();
    std::thread worker([&result] {
        // The delay keeps the future pending when the box opens, so 5 can come back only by
        // waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        result.set_value(5);
    });
    EXPECT_EQ(TrackSUIProgressWnd(future, L"Connecting...", nullptr), 5);
    worker.join();

    // The value 1 is set only after release, so the future is still pending when Escape arrives
    // and the box must answer STILL_ACTIVE.
    std::promise<int> slow;
    std::promise<void> release;
    std::thread waiting([&slow, r = release.get_future()]() mutable {
        r.wait();
        slow.set_value(1);
    });
    PressEscapeInTheBoxSoon();
    EXPECT_EQ(TrackSUIProgressWnd(slow.get_future().share(), L"Connecting...", nullptr), ui::STILL_ACTIVE);
    release.set_value(); // the worker finishes after the box is gone
    waiting.join();
}

} // namespace
