// The skinned window scroll bars: the record's setters and getters, the
// bar's geometry, press, drag, arrow and page repeat (timers driven by the
// test), and showing and hiding.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The defaulted comparison lets a test compare a whole recorded sequence with the expected one.
struct ScrollMsg {
    unsigned message;
    int code;
    int pos;
    bool operator==(const ScrollMsg &) const = default;
};

// Records the scroll messages it is sent, answering none.
template <class Base> class Recording : public Base {
public:
    std::vector<ScrollMsg> got;
    bool event(QEvent *e) override
    {
        if (e->type() == ui::WindowMessageEvent::EventType()) {
            auto *m = static_cast<ui::WindowMessageEvent *>(e);
            // Unpacks wParam as SendScroll packs it. The position comes back as an unsigned 16-bit
            // number, so a negative one would show up as a large value.
            got.push_back({m->message, static_cast<int>(m->wParam & 0xFFFF), static_cast<int>((m->wParam >> 16) & 0xFFFF)});
            // Handled as far as Qt is concerned, but no result is written into the event, so the
            // bar goes on to its own fallback and moves.
            return true;
        }
        return Base::event(e);
    }
};
// The area: its bars scroll it themselves, as nobody answers.
using RecordingArea = Recording<QAbstractScrollArea>;

// Delivers the event directly and returns after it is handled. The point is not checked against
// the widget, which lets a drag go on outside the bar.
void SbSend(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void Press(QWidget *w, QPoint p) { SbSend(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
// A move has no button of its own; the held one is in the buttons set, which is where
// mouseMoveEvent looks for it.
void Drag(QWidget *w, QPoint p) { SbSend(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
void Release(QWidget *w, QPoint p) { SbSend(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        area = std::make_unique<RecordingArea>();
        area->resize(200, 316);
        ASSERT_TRUE(SkinSB_Init(area.get(), nullptr));
        area->show();
        // The cast holds because SkinSB_Init has just replaced the area's bars with skinned ones.
        bar = static_cast<ui::SkinScrollBar *>(area->verticalScrollBar());
    }
    void SetVert(int nMin, int nMax, unsigned page, int pos)
    {
        SCROLLINFO si;
        // The range bit is needed here: the bar starts hidden, and a hidden bar ignores a request
        // without it.
        si.fMask = ui::SIF_RANGE | ui::SIF_PAGE | ui::SIF_POS;
        si.nMin = nMin;
        si.nMax = nMax;
        si.nPage = page;
        si.nPos = pos;
        SkinSB_SetScrollInfo(area.get(), ui::SB_VERT, &si, 1);
        // Showing the bar changes the area's layout, so pending events are run before a test
        // relies on the bar's size.
        QApplication::processEvents();
        bar = static_cast<ui::SkinScrollBar *>(area->verticalScrollBar());
    }
    // 8 is the middle of the 16 pixel breadth, so only the position along the bar varies.
    QPoint Along(int y) const { return QPoint(8, y); }
    std::vector<ScrollMsg> Codes() const { return area->got; }

    std::unique_ptr<RecordingArea> area;
    ui::SkinScrollBar *bar = nullptr;
};

} // namespace

TEST_F(ScrollBarTest, InitAndUninitAnswerFalseTheSecondTime)
{
    // The fixture has already skinned the area, and the record found there makes the second call
    // fail.
    EXPECT_EQ(SkinSB_Init(area.get(), nullptr), 0);
    EXPECT_TRUE(SkinSB_IsValid(area.get()));
    EXPECT_EQ(SkinSB_Uninit(area.get()), 1);
    EXPECT_EQ(SkinSB_Uninit(area.get()), 0);
    EXPECT_FALSE(SkinSB_IsValid(area.get()));
    // Not a scroll area: not skinned.
    QWidget plain;
    EXPECT_EQ(SkinSB_Init(&plain, nullptr), 0);
}

TEST_F(ScrollBarTest, BarsAreSixteenPixelsThickAndKeepQtInStep)
{
    SetVert(0, 99, 10, 30);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 16);
    // Qt's maximum is nMax - nPage + 1.
    EXPECT_EQ(bar->minimum(), 0);
    // 99 - 10 + 1 = 90, the last position at which a full page still fits.
    EXPECT_EQ(bar->maximum(), 90);
    EXPECT_EQ(bar->pageStep(), 10);
    EXPECT_EQ(bar->value(), 30);
    // A Qt change reaches the record.
    bar->setValue(40);
    // The change went through the Qt bar only, so this shows sliderChange carrying it into the
    // record.
    EXPECT_EQ(SkinSB_GetScrollPos(area.get(), ui::SB_VERT), 40);
    SCROLLINFO si;
    si.fMask = ui::SIF_ALL;
    ASSERT_TRUE(SkinSB_GetScrollInfo(area.get(), ui::SB_VERT, &si));
    EXPECT_EQ(si.nMax, 99);
    EXPECT_EQ(si.nPage, 10u);
    // A wrong size or bar reads nothing.
    si.cbSize = 12;
    // The size is checked before anything is copied, so 12 is refused although the window and bar
    // are valid.
    EXPECT_FALSE(SkinSB_GetScrollInfo(area.get(), ui::SB_VERT, &si));
    si.cbSize = 28;
    EXPECT_FALSE(SkinSB_GetScrollInfo(area.get(), ui::SB_CTL, &si));
}

TEST_F(ScrollBarTest, SetScrollPosStoresAsGivenAndSetScrollInfoClamps)
{
    SetVert(0, 99, 10, 0);
    // The answer is the position before the call, 0, while 500 is stored beyond the range.
    EXPECT_EQ(SkinSB_SetScrollPos(area.get(), ui::SB_VERT, 500, 1), 0);
    EXPECT_EQ(SkinSB_GetScrollPos(area.get(), ui::SB_VERT), 500);
    SCROLLINFO si;
    si.fMask = ui::SIF_POS;
    si.nPos = 500;
    // A shown bar that changed answers its stored (clamped) position.
    EXPECT_EQ(SkinSB_SetScrollInfo(area.get(), ui::SB_VERT, &si, 1), 90);
    EXPECT_EQ(SkinSB_GetScrollPos(area.get(), ui::SB_VERT), 90);
    si.nPos = -7;
    SkinSB_SetScrollInfo(area.get(), ui::SB_VERT, &si, 1);
    EXPECT_EQ(SkinSB_GetScrollPos(area.get(), ui::SB_VERT), 0);
}

TEST_F(ScrollBarTest, MinAndMaxZeroHideAShownBar)
{
    SetVert(0, 99, 10, 0);
    ASSERT_TRUE(bar->isVisible());
    // The hiding comes from the all-zero range itself; no call to SkinSB_ShowScrollBar is made.
    EXPECT_TRUE(SkinSB_SetScrollRange(area.get(), ui::SB_VERT, 0, 0, 1));
    QApplication::processEvents();
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    int lo = -1, hi = -1;
    EXPECT_TRUE(SkinSB_GetScrollRange(area.get(), ui::SB_VERT, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
}

TEST_F(ScrollBarTest, NothingIsDrawnForNMaxZeroAndPageZeroHasNoThumbAndSwallowsClicks)
{
    SetVert(0, 99, 0, 0);
    int start = 0, length = 0;
    // Range 0 to 99 is valid here, so the page of 0 alone takes the thumb away.
    EXPECT_FALSE(bar->ThumbRect(start, length));
    Press(bar, Along(100));
    Release(bar, Along(100));
    // Position 4 lies on the first arrow; even that press is dropped, because the page is checked
    // before the hit test.
    Press(bar, Along(4));
    Release(bar, Along(4));
    EXPECT_TRUE(Codes().empty());

    // nMax 0: not a pixel of the skin (the arrows' glyph stays away).
    SkinSB_SetScrollPos(area.get(), ui::SB_VERT, 0, 0);
    SkinSB_ShowScrollBar(area.get(), ui::SB_VERT, 1);
    SkinSB_SetScrollRange(area.get(), ui::SB_VERT, 0, 0, 0);
    // The zero range has just hidden the bar, so it is shown again to have something to grab.
    SkinSB_ShowScrollBar(area.get(), ui::SB_VERT, 1);
    QApplication::processEvents();
    const QImage drawn = bar->grab().toImage();
    const QImage skin = ui::DefaultScrollBarSkin();
    ASSERT_FALSE(drawn.isNull());
    int skinPixels = 0;
    // A pixel counts only if it matches the first arrow's cell and that cell differs there from
    // the track's colour, so plain background is not mistaken for a drawn arrow.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            skinPixels += uitest::Near(drawn.pixel(x, y), skin.pixel(x, y), 0) &&
                          !uitest::Near(skin.pixel(x, y), skin.pixel(224, 0), 0);
    EXPECT_EQ(skinPixels, 0);
}

TEST_F(ScrollBarTest, ThumbPressAndReleaseWithoutMovingSendsPositionThenEnd)
{
    SetVert(0, 99, 10, 30);
    int start = 0, length = 0;
    ASSERT_TRUE(bar->ThumbRect(start, length));
    Press(bar, Along(start + length / 2));
    EXPECT_EQ(bar->PressedPart(), ui::SBP_THUMB | ui::SBP_VERT);
    Release(bar, Along(start + length / 2));
    // The press sends nothing, and the release repeats the position stored at the press, hence 30
    // and not 0.
    const std::vector<ScrollMsg> want{{ui::WM_VSCROLL, ui::SB_THUMBPOSITION, 30}, {ui::WM_VSCROLL, ui::SB_ENDSCROLL, 0}};
    EXPECT_EQ(Codes(), want);
}

TEST_F(ScrollBarTest, DraggingTheThumbYieldsTenToHundred)
{
    // The minimum of 10 is not zero on purpose of the arithmetic: positions run from 10 to 10 +
    // (100 - 10) = 100, so a forgotten offset would show.
    SetVert(10, 109, 10, 10);
    int start = 0, length = 0;
    ASSERT_TRUE(bar->ThumbRect(start, length));
    const int grab = start + length / 2;
    Press(bar, Along(grab));
    // The drag runs 40 pixels past the end and then past the start, so both clamps are exercised.
    // The way down begins at position 10 already, and that value is first sent on the way back.
    for (int y = grab; y <= bar->height() + 40; y += 3)
        Drag(bar, Along(y));
    for (int y = bar->height() + 40; y >= -40; y -= 3)
        Drag(bar, Along(y));
    Release(bar, Along(-40));
    int lo = 1 << 30, hi = -1, tracks = 0;
    for (const ScrollMsg &m : Codes()) {
        if (m.code != ui::SB_THUMBTRACK)
            continue;
        ++tracks;
        lo = std::min(lo, m.pos);
        hi = std::max(hi, m.pos);
    }
    EXPECT_GT(tracks, 20);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 100);
    ASSERT_GE(Codes().size(), 2u);
    // The last track message is followed by exactly the pair that a release sends, in this order.
    EXPECT_EQ(Codes()[Codes().size() - 2].code, ui::SB_THUMBPOSITION);
    EXPECT_EQ(Codes().back().code, ui::SB_ENDSCROLL);
}

TEST_F(ScrollBarTest, HeldArrowRepeatsPausesOffTheArrowAndEndsOnRelease)
{
    SetVert(0, 99, 10, 0);
    // 8 pixels from the end is the middle of the second arrow.
    const QPoint arrow2 = Along(bar->height() - 8);
    Press(bar, arrow2);
    // The first line goes out with the press, before either timer has fired.
    ASSERT_EQ(Codes().size(), 1u);
    EXPECT_EQ(Codes()[0].code, ui::SB_LINEDOWN);
    EXPECT_TRUE(bar->TimerActive(ui::SB_TIMER_DELAY));
    EXPECT_FALSE(bar->TimerActive(ui::SB_TIMER_REPEAT));
    // No events are processed after the press, so the real timers cannot add messages and the
    // counts below depend on these calls alone.
    bar->FireTimer(ui::SB_TIMER_DELAY); // 400 ms: the repeat begins
    EXPECT_TRUE(bar->TimerActive(ui::SB_TIMER_REPEAT));
    EXPECT_EQ(Codes().size(), 1u);
    bar->FireTimer(ui::SB_TIMER_REPEAT);
    bar->FireTimer(ui::SB_TIMER_REPEAT);
    EXPECT_EQ(Codes().size(), 3u);
    // The cursor is now over the track, so hotPart no longer equals pressedPart; the tick is
    // skipped but the timer stays active.
    Drag(bar, Along(bar->height() / 2)); // off the arrow: the repeat waits
    bar->FireTimer(ui::SB_TIMER_REPEAT);
    EXPECT_EQ(Codes().size(), 3u);
    EXPECT_TRUE(bar->TimerActive(ui::SB_TIMER_REPEAT));
    Drag(bar, arrow2); // back: it goes on
    bar->FireTimer(ui::SB_TIMER_REPEAT);
    EXPECT_EQ(Codes().size(), 4u);
    Release(bar, arrow2);
    EXPECT_EQ(Codes().back().code, ui::SB_ENDSCROLL);
    EXPECT_FALSE(bar->TimerActive(ui::SB_TIMER_REPEAT));
    // The last entry is the end message, so the loop stops one short of it.
    for (size_t i = 0; i + 1 < Codes().size(); ++i)
        EXPECT_EQ(Codes()[i].code, ui::SB_LINEDOWN);
}

TEST_F(ScrollBarTest, PagingStopsAtTheThumb)
{
    SetVert(0, 99, 10, 0);
    // At position 0 the thumb sits at the start, so the middle of the bar is track behind it and
    // pages down.
    const int cursor = bar->height() / 2;
    Press(bar, Along(cursor));
    ASSERT_EQ(Codes().size(), 1u);
    EXPECT_EQ(Codes()[0].code, ui::SB_PAGEDOWN);
    bar->FireTimer(ui::SB_TIMER_DELAY);
    // The limit of 50 ends the loop if the repeat does not stop by itself; nine pages of 10
    // already cover the way from 0 to 90.
    for (int i = 0; i < 50 && bar->TimerActive(ui::SB_TIMER_REPEAT); ++i)
        bar->FireTimer(ui::SB_TIMER_REPEAT);
    EXPECT_FALSE(bar->TimerActive(ui::SB_TIMER_REPEAT));
    int start = 0, length = 0;
    ASSERT_TRUE(bar->ThumbRect(start, length));
    // The repeat stops as soon as the thumb's end reaches the cursor, so the thumb now covers it
    // or has just gone past.
    EXPECT_GE(start + length, cursor);
    EXPECT_LT(SkinSB_GetScrollPos(area.get(), ui::SB_VERT), 90); // it stopped before the end
    const size_t pages = Codes().size();
    EXPECT_GE(pages, 3u);
    Release(bar, Along(cursor));
    EXPECT_EQ(Codes().back().code, ui::SB_ENDSCROLL);
}

TEST_F(ScrollBarTest, DisabledArrowsAreNotHitButTheThumbIs)
{
    SetVert(0, 99, 10, 30);
    EXPECT_EQ(SkinSB_EnableScrollBar(area.get(), ui::SB_VERT, ui::ESB_DISABLE_BOTH, 0), 1);
    EXPECT_EQ(bar->HitTest(Along(4)), ui::SBP_NONE);
    int start = 0, length = 0;
    ASSERT_TRUE(bar->ThumbRect(start, length));
    // The disabled bits are applied after the thumb test, so the same bar gives SBP_NONE on the
    // arrow and the thumb here.
    EXPECT_EQ(bar->HitTest(Along(start + 1)), ui::SBP_THUMB);
    // Unchanged bits without force: nothing to redraw.
    EXPECT_EQ(SkinSB_EnableScrollBar(area.get(), ui::SB_VERT, ui::ESB_DISABLE_BOTH, 0), 0);
    EXPECT_EQ(SkinSB_EnableScrollBar(area.get(), ui::SB_VERT, ui::ESB_ENABLE_BOTH, 0), 1);
    EXPECT_EQ(bar->HitTest(Along(4)), ui::SBP_ARROW1);
    // SB_CTL is refused before force is looked at, so even a forced call answers 0.
    EXPECT_EQ(SkinSB_EnableScrollBar(area.get(), ui::SB_CTL, 0, 1), 0);
}

// ---- The stand-alone bar ----------------------------------------------------------------

#include <QCL_SoftwareUI/SUIScrollBar.h>

#include <QTest>

namespace {

using StandAloneOwner = Recording<QWidget>;

class StandAloneBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        owner.resize(300, 100);
        // The bar is 232 long with 16 pixels for each arrow, leaving 200 for the channel, which
        // the thumb test below counts on.
        ASSERT_TRUE(bar->CreateContol(&owner, true, QRect(10, 10, 232, 16), 77));
        owner.show();
    }
    // The application exists before the widgets below are made (a test run
    // alone in its process has no earlier test to make it).
    bool appMade = (uitest::App(), true);
    // Has to stay declared after appMade, since members are built in the order of declaration and
    // a widget needs the application.
    StandAloneOwner owner;
    CSUIScrollBar *bar = new CSUIScrollBar;
};

} // namespace

TEST_F(StandAloneBarTest, RangeZeroHasNoThumbAndAParentIsNeeded)
{
    // Equal ends leave nothing to scroll, whatever the value; 5 is used so that the case does not
    // rest on zero.
    bar->SetScrollRange(5, 5, true);
    EXPECT_FALSE(bar->HasThumb());
    CSUIScrollBar orphan;
    EXPECT_FALSE(orphan.CreateContol(nullptr, true, QRect(0, 0, 50, 16), 1));
}

TEST_F(StandAloneBarTest, SetScrollInfoPlacesTheThumbAndAShortArrowClickMovesByOneOnRelease)
{
    SCROLLINFO si;
    si.nMin = 0;
    si.nMax = 100;
    si.nPage = 10;
    si.nPos = 50;
    bar->SetScrollInfo(&si, true);
    // (232 - 32) / 100 * 50 is 100 pixels into the channel, and the first arrow adds 16, so the
    // thumb is expected at 116.
    EXPECT_EQ(bar->ThumbOffset(), 16 + static_cast<int>((232 - 32) / 100.0 * 50 + 0.5));
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, 8));
    // Unlike the skinned bar of a scroll area, this one neither moves nor reports on the press; a
    // short click takes effect on release.
    EXPECT_EQ(bar->GetScrollPos(), 50);
    EXPECT_TRUE(owner.got.empty());
    EXPECT_TRUE(bar->TimerActive(2));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, 8));
    EXPECT_EQ(bar->GetScrollPos(), 51);
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].code, ui::SB_LINEDOWN);
    // Held: the first delay, then a line every 50 ms.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(4, 8));
    // The first delay only starts the repeat. The two ticks that follow take the position from 51
    // to 49, so the delay itself moves nothing.
    bar->FireTimer(2);
    EXPECT_TRUE(bar->TimerActive(1));
    bar->FireTimer(1);
    bar->FireTimer(1);
    EXPECT_EQ(bar->GetScrollPos(), 49);
}

TEST_F(StandAloneBarTest, AChannelClickCentresTheThumbAndSendsOneThumbTrack)
{
    SCROLLINFO si;
    si.nMax = 100;
    si.nPage = 10;
    bar->SetScrollInfo(&si, true);
    const int x = 150;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, 8));
    // A click is a press and a release, yet one message is expected for the two together.
    ASSERT_EQ(owner.got.size(), 1u);
    EXPECT_EQ(owner.got[0].code, ui::SB_THUMBTRACK);
    EXPECT_EQ(owner.got[0].pos, bar->GetScrollPos());
    // One pixel of tolerance covers the rounding of the position to a whole number and the halved
    // thumb length.
    EXPECT_NEAR(bar->ThumbOffset() + bar->ThumbLength() / 2, x, 1);
}
