// Tooltip description lines, the paste-at-end edit, the loading strip's
// steps and the serial-port chooser's address and worker.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIToolkitExtras.h>

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Tests the tooltip, the mask edit, the animated strip and the serial-port chooser, each through
// its public calls. The chooser gets its ports either from the exported GetSeriPort, which records
// each address in g_hostAsked, or from a source installed with SetPortSource. The question runs on
// a worker thread, so this mutex guards the list, and the tests wait for PortsArrived while the
// event loop keeps running. TearDown removes the installed source after each test.
std::mutex g_hostLock;
std::vector<std::wstring> g_hostAsked;

} // namespace

// The client program's export as the chooser finds it on the program.
extern "C" __attribute__((visibility("default"))) void GetSeriPort(std::shared_ptr<std::list<std::wstring>> *out,
                                                                    const std::wstring &address)
{
    std::lock_guard lock(g_hostLock);
    // The answer is the same two ports for every address, so this list is the only trace of what
    // was asked.
    g_hostAsked.push_back(address);
    *out = std::make_shared<std::list<std::wstring>>(std::list<std::wstring>{L"COM1", L"COM7"});
}

namespace {

class ToolkitExtrasTest : public ::testing::Test {
protected:
    // The source is static and would outlive the test that set it, while the lambda of the worker
    // test refers to that test's locals.
    void TearDown() override { CPropComListCtrl::SetPortSource(nullptr); }
    bool appReady = (uitest::App(), true);
};

// Waits (processing events) until done() holds, at most 10 s.
bool WaitFor(const std::function<bool()> &done)
{
    // qWait keeps the event loop running, which a plain sleep would not, so signals queued by a
    // worker can arrive.
    for (int i = 0; i < 1000 && !done(); ++i)
        QTest::qWait(10);
    // Asked once more, since the last wait may have brought the result.
    return done();
}

} // namespace

TEST_F(ToolkitExtrasTest, ADescriptionIsDrawnLineByLine)
{
    CSUIToolTipCtrl tip;
    tip.SetDescription(L"first\n\nsecond");
    QImage canvas(300, 200, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    const QFontMetrics fm(tip.font());
    const QSize measured = tip.OnDrawDescription(&p, QRect(0, 10, 300, 190), true);
    // The height counts from the top of the canvas, so the rectangle's top of 10 is part of it.
    EXPECT_EQ(measured.height(), 10 + 3 * fm.height()); // first, an empty line, second
    EXPECT_EQ(measured.width(), std::max(fm.horizontalAdvance("first"), fm.horizontalAdvance("second")));
    const QSize drawn = tip.OnDrawDescription(&p, QRect(0, 10, 300, 190), false);
    p.end();
    EXPECT_EQ(drawn, measured);
    // Ink in the first and third line, none in the empty second one.
    auto inked = [&](int top) {
        // One line is fm.height() high, and one pixel that is not white within the first 100
        // columns counts as ink.
        for (int y = top; y < top + fm.height(); ++y)
            for (int x = 0; x < 100; ++x)
                if (canvas.pixel(x, y) != QColor(Qt::white).rgb())
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(10));
    EXPECT_FALSE(inked(10 + fm.height()));
    EXPECT_TRUE(inked(10 + 2 * fm.height()));

    CSUIToolTipCtrl::Params off;
    off.drawDescription = false;
    tip.SetParams(off);
    QPainter again(&canvas);
    // The description is still set, but with drawing switched off it takes up no room.
    EXPECT_EQ(tip.OnDrawDescription(&again, QRect(0, 0, 10, 10), true), QSize(0, 0));
}

TEST_F(ToolkitExtrasTest, AToolShowsItsTextOverItsWidget)
{
    QWidget host;
    host.resize(200, 100);
    host.show();
    CSUIToolTipCtrl tip;
    // The rectangle is in the widget's coordinates, while PopAt takes a global position, hence the
    // mapToGlobal calls.
    tip.AddTool(&host, L"Hello", QRect(0, 0, 50, 50));
    EXPECT_TRUE(tip.PopAt(host.mapToGlobal(QPoint(10, 10))));
    EXPECT_EQ(tip.ShownText(), L"Hello");
    EXPECT_TRUE(tip.isVisible());
    EXPECT_FALSE(tip.PopAt(host.mapToGlobal(QPoint(100, 10)))); // outside the tool's rectangle
    EXPECT_FALSE(tip.isVisible());
    // The same point that popped the tip up above gives false once the control is inactive.
    tip.Activate(false);
    EXPECT_FALSE(tip.PopAt(host.mapToGlobal(QPoint(10, 10))));
}

TEST_F(ToolkitExtrasTest, APasteReplacesTheSelectionAndAppendsOnlyValidCharacters)
{
    struct Case {
        const char *what;
        std::wstring valid;
        QString clip;
        QString result;
    } cases[] = {
        {"digits into digits", L"0123456789", "123", "4123"},
        {"letters are dropped", L"0123456789.", "1a2.b", "412."},
        {"any character without a valid set", L"", "x y", "4x y"},
        {"an empty clipboard changes nothing but the selection", L"0123456789", "", "45"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CSUIMaskEdit2 edit;
        // A null set means no filter, which is how the case with the empty set lets the space and
        // letters through.
        edit.SetValidChars(c.valid.empty() ? nullptr : c.valid.c_str());
        edit.SetWindowTextW(L"45");
        edit.setSelection(1, 1); // the 5
        QApplication::clipboard()->setText(c.clip);
        // With the 5 selected, 1a2.b loses its letters and 12. follows the remaining 4, which
        // gives 412.
        QTest::keySequence(&edit, QKeySequence::Paste);
        EXPECT_EQ(edit.text(), c.result);
    }
}

TEST_F(ToolkitExtrasTest, TheStripStepsAtItsFrameDelays)
{
    CSUIImage2 library;
    EXPECT_TRUE(library.IsLoaded()); // the skin maker's strip

    QWidget owner;
    CSUIImage2 strip;
    std::vector<QImage> frames;
    for (int i = 0; i < 5; ++i) {
        QImage f(10, 4, QImage::Format_ARGB32);
        f.fill(QColor(i * 50, 0, 0));
        frames.push_back(f);
    }
    // Each delay of 10 becomes a timer interval of 100 ms, so delays count in hundredths of a
    // second.
    strip.SetFrames(frames, std::vector<int>(5, 10));
    strip.SetOwner(&owner);
    EXPECT_TRUE(strip.IsHeld());
    strip.Step(); // held: nothing moves
    EXPECT_EQ(strip.ActiveFrame(), 0);
    strip.Resume();
    EXPECT_TRUE(strip.Timer().isActive());
    EXPECT_EQ(strip.Timer().interval(), 100);
    std::vector<int> seen;
    for (int i = 0; i < 7; ++i) {
        strip.Timer().stop(); // the test drives the timer
        strip.Step();
        seen.push_back(strip.ActiveFrame());
        EXPECT_EQ(strip.Timer().interval(), 100);
    }
    // The first step after Resume lands on frame 0, not on 1, and the step after 4 wraps round.
    // Seven steps therefore end on frame 1, which the pause below must keep.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
    QImage canvas(20, 10, QImage::Format_ARGB32);
    QPainter p(&canvas);
    EXPECT_EQ(strip.DrawAnimFrame(&p), 1);
    strip.Pause();
    // A paused strip neither moves on nor starts its timer again.
    strip.Step();
    EXPECT_EQ(strip.ActiveFrame(), 1);
    EXPECT_FALSE(strip.Timer().isActive());
    strip.Stop();
    // 0 is the result after Stop, and below for a strip that has frames but no owner.
    EXPECT_EQ(strip.DrawAnimFrame(&p), 0);
    CSUIImage2 ownerless;
    ownerless.SetFrames(frames, std::vector<int>(5, 10));
    EXPECT_EQ(ownerless.DrawAnimFrame(&p), 0);
}

TEST_F(ToolkitExtrasTest, ThePortsOfTheGridsAddressComeFromTheHost)
{
    {
        std::lock_guard lock(g_hostLock);
        // The list is global, so addresses left by an earlier chooser would spoil the exact
        // comparison at the end.
        g_hostAsked.clear();
    }
    QWidget host;
    for (const std::map<std::wstring, std::wstring> &values :
         {std::map<std::wstring, std::wstring>{}, {{L"M.IPAddr", L""}}, {{L"M.IPAddr", L"10.1.2.3"}}}) {
        auto *chooser = new CPropComListCtrl(&host);
        // COM7 is the second of the two ports, so finding it selected shows that the initial value
        // was used and not simply the first entry.
        chooser->initialValue = L"COM7";
        chooser->collectValues = [values] { return values; };
        // Connected before Create, so the answer cannot arrive unseen.
        QSignalSpy arrived(chooser, &CPropComListCtrl::PortsArrived);
        chooser->Create(QRect(0, 0, 200, 28), &host, 3);
        // Waiting for each chooser before the next is made also fixes the order of the recorded
        // addresses. A missing address and an empty one both ask the loopback address.
        ASSERT_TRUE(WaitFor([&] { return arrived.count() == 1; }));
        EXPECT_EQ(chooser->Combo()->count(), 2);
        EXPECT_EQ(chooser->CurrentText(), L"COM7");
        delete chooser;
    }
    std::lock_guard lock(g_hostLock);
    EXPECT_EQ(g_hostAsked, (std::vector<std::wstring>{L"127.0.0.1", L"127.0.0.1", L"10.1.2.3"}));
}

// The host may wait seconds on the master: the chooser stays usable, Refresh
// is off until the answer comes, and an answer after the editor closed is
// dropped.
TEST_F(ToolkitExtrasTest, ThePortQuestionRunsOnAWorker)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> asked{0};
    // Holds the worker inside the source until release is set. The lambda refers to the test's
    // locals, so no worker may still be in it when the test returns. asked is atomic because it is
    // raised outside the lock.
    CPropComListCtrl::SetPortSource([&](const std::wstring &) {
        ++asked;
        std::unique_lock lock(m);
        // The condition covers spurious wake-ups and a release that was set before the wait began.
        cv.wait(lock, [&] { return release; });
        return std::list<std::wstring>{L"COM3", L"COM4"};
    });
    QWidget host;
    auto *chooser = new CPropComListCtrl(&host);
    int updates = 0;
    chooser->ownerUpdate = [&] { ++updates; };
    QSignalSpy arrived(chooser, &CPropComListCtrl::PortsArrived);
    chooser->Create(QRect(0, 0, 200, 28), &host, 3); // returns while the host waits
    ASSERT_TRUE(WaitFor([&] { return asked == 1; }));
    EXPECT_TRUE(chooser->IsWaiting());
    EXPECT_FALSE(chooser->RefreshButton()->isEnabled());
    chooser->Refresh(); // nothing more asked while waiting
    // Gives a second question, if one was wrongly started, time to show up in asked.
    QTest::qWait(20);
    EXPECT_EQ(asked, 1);
    {
        std::lock_guard lock(m);
        // Changed under the lock, or the worker could miss the notification between testing the
        // condition and going to sleep.
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(WaitFor([&] { return arrived.count() == 1; }));
    EXPECT_FALSE(chooser->IsWaiting());
    EXPECT_TRUE(chooser->RefreshButton()->isEnabled());
    EXPECT_EQ(chooser->Combo()->count(), 2);
    EXPECT_EQ(updates, 0); // the first fill takes no choice
    // release is still true, so this second question is answered without blocking, and unlike the
    // first fill it updates the owner.
    QTest::mouseClick(chooser->RefreshButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return arrived.count() == 2; }));
    EXPECT_EQ(updates, 1);

    // Closed before the answer: the answer goes nowhere.
    {
        std::lock_guard lock(m);
        // Closes the gate again so that the third question is held.
        release = false;
    }
    auto *closing = new CPropComListCtrl(&host);
    closing->Create(QRect(0, 0, 200, 28), &host, 3);
    // Waits until the worker is really inside the source, so the chooser is deleted with its
    // question open.
    ASSERT_TRUE(WaitFor([&] { return asked == 3; }));
    delete closing;
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // Afterwards no worker uses m, cv or release, which end with this function.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(20); // the queued answer is delivered and dropped
    // There is no value to compare: the test passes when the late answer does no harm to the
    // deleted chooser.
    SUCCEED();
}
