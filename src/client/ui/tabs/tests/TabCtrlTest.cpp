// The tab control, its base style and the product style on real widgets
// (offscreen platform). Mouse input goes in as QMouseEvents at exact points;
// the scroll timers are driven by the test.
#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDataStream>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <string>
#include <vector>

namespace {

using HTAB = CSUITabCtrl::HTAB;

// Each callback appends one word to calls in the order it arrives, so a test can count a word or
// look at the last one. The arguments are dropped, except that cancel chooses between "dragCancel"
// and "dragStop".
struct Recorder : CSUITabCtrl::Notify {
    std::vector<std::string> calls;
    // Runs after "close" has been recorded, so the entry is there even if the callback deletes the
    // control. An empty function is skipped.
    std::function<void(CSUITabCtrl *)> onClose;
    void OnTabSelected(CSUITabCtrl *, HTAB) override { calls.push_back("selected"); }
    void OnTabLButtonDown(CSUITabCtrl *, HTAB, QPoint) override { calls.push_back("down"); }
    void OnDragStart(CSUITabCtrl *, HTAB, QPoint) override { calls.push_back("dragStart"); }
    void OnDragMove(CSUITabCtrl *, HTAB, QPoint, bool) override { calls.push_back("dragMove"); }
    void OnDragStop(CSUITabCtrl *, HTAB, bool cancel) override { calls.push_back(cancel ? "dragCancel" : "dragStop"); }
    void OnButtonCloseClick(CSUITabCtrl *c, const ui::CRect *, QPoint) override
    {
        calls.push_back("close");
        if (onClose)
            onClose(c);
    }
    void OnTabDeleted(CSUITabCtrl *, HTAB) override { calls.push_back("deleted"); }
};

// Sizes for exact layout sums: no paddings, width = the tab's data.
struct DataWidths : CSUITabCtrl::IRecalc {
    // Applied to both the left and the right of a tab, so a margin of 30 costs 60 pixels per tab.
    int margin = 0;
    int min = 0;
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 0; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetTabHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {margin, 0, margin, 0}; }
    ui::CRect GetTabPadding(const CSUITabCtrl *, IRecalc *) override { return {}; }
    int GetTabImageTextSpace(const CSUITabCtrl *, IRecalc *) override { return 0; }
    // The width is read from the tab's data. With an empty caption and every padding at 0, a tab
    // with data 100 asks for exactly 100 pixels.
    int GetTabExtraWidth(const CSUITabCtrl *c, IRecalc *, HTAB t) override { return static_cast<int>(c->GetTabData(t)); }
    int GetTabMinWidth(const CSUITabCtrl *, IRecalc *) override { return min; }
    ui::CRect GetButtonsHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetButtonCloseHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetButtonMenuHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetButtonScrollLeftHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetButtonScrollRightHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {}; }
};

// A host with a control and pages that are its children.
struct AppFirst {
    // Members are constructed in declaration order, so as the first member of Host this brings up
    // the application before top. Qt does not allow a QWidget without a QApplication.
    AppFirst() { uitest::App(); }
};

struct Host {
    AppFirst app;
    Recorder rec; // outlives the control, which tells it of every tab at its end
    // Destroyed before rec, because members go in reverse order. The control created inside it
    // goes with it and can still report its deleted tabs.
    QWidget top;
    // A plain pointer that Host never deletes. It dangles once a test has destroyed the control
    // itself.
    CSUITabCtrlComplex *ctrl;
    std::vector<QWidget *> pages;
    // Builds a control with n tabs. The notify manager is set before the first AddTab, so whatever
    // adding tabs reports is recorded too. With n = 0 the control starts without tabs and the test
    // adds its own.
    Host(int n, int width = 400, int height = 200)
    {
        uitest::App();
        top.resize(width + 20, height + 20);
        ctrl = new CSUITabCtrlComplex;
        ctrl->Create(&top, 0, QRect(10, 10, width, height), 100);
        ctrl->SetNotifyManager(&rec);
        for (int i = 0; i < n; ++i) {
            auto *page = new QWidget(ctrl);
            // Page i gets the id 500 + i, which stays with it wherever its tab moves. Order() and
            // the saved state rely on this numbering.
            ui::SetCtrlId(page, 500 + i);
            pages.push_back(page);
            ctrl->AddTab(page, (L"Tab " + std::to_wstring(i)).c_str());
        }
        top.show();
    }
    HTAB Tab(int i) const { return ctrl->GetTabHandleByIndex(i); }
    // Gives the page numbers in their present tab order by taking 500 off each id. After tab 0 is
    // moved to the end of three, the result is {1, 2, 0}.
    std::vector<int> Order() const
    {
        std::vector<int> ids;
        for (int i = 0; i < ctrl->GetNumberTabs(); ++i)
            ids.push_back(ui::GetCtrlId(ctrl->GetTabWindow(Tab(i))) - 500);
        return ids;
    }
};

// sendEvent delivers at once, so the handlers have finished when this returns and the test can
// check the result on the next line. The event is not queued and may live on the stack.
void SendMouse(QWidget *w, QEvent::Type type, QPoint pt, Qt::MouseButton button = Qt::LeftButton)
{
    // The buttons held after the event: none for a release, the given button otherwise. A move
    // therefore reports the left button as held even when the test only means to hover.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QPoint CentreOf(const ui::CRect &r) { return r.toQRect().center(); }

// Leaving out DrawWindowBackground keeps Qt from filling the background, so a pixel that is still
// magenta was painted by nobody. Visible child pages are rendered as well, which is why tests of
// the control's own painting hide them first.
QImage Grab(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A seven-cell glyph strip (black glyphs on magenta) for the system buttons.
QImage SystemStrip()
{
    QImage strip(7 * 14, 14, QImage::Format_RGB32);
    // The same magenta is passed to SetSystemImagesRef as 0xFF00FF, together with the cell width
    // 14. That value reads the same whether red or blue comes first.
    strip.fill(qRgb(255, 0, 255));
    QPainter p(&strip);
    for (int i = 0; i < 7; ++i)
        p.fillRect(i * 14 + 4, 4, 6, 6, Qt::black);
    return strip;
}

// ---- Model --------------------------------------------------------------------------

TEST(TabModel, FirstTabIsSelectedSilentlyAndLaterPagesAreHidden)
{
    Host h(3);
    EXPECT_EQ(h.ctrl->GetSelectedTab(), h.Tab(0));
    // Host set the recorder before adding tabs, so a notification for the automatic selection of
    // tab 0 would have been caught here.
    EXPECT_TRUE(h.rec.calls.empty() || std::count(h.rec.calls.begin(), h.rec.calls.end(), "selected") == 0);
    h.ctrl->Update(true);
    EXPECT_TRUE(h.pages[0]->isVisible());
    EXPECT_FALSE(h.pages[1]->isVisible());
    EXPECT_FALSE(h.pages[2]->isVisible());
}

TEST(TabModel, SelectionScenarios)
{
    Host h(4);
    h.ctrl->DisableTab(h.Tab(3), true);
    // Drops whatever the setup reported, so the check for an empty list covers just the two
    // SelectTab calls that must do nothing.
    h.rec.calls.clear();
    h.ctrl->SelectTab(h.Tab(0)); // already selected
    h.ctrl->SelectTab(h.Tab(3)); // disabled
    EXPECT_TRUE(h.rec.calls.empty());
    EXPECT_EQ(h.ctrl->GetSelectedTab(), h.Tab(0));

    h.ctrl->SelectTab(h.Tab(1));
    h.ctrl->SelectTab(h.Tab(2));
    // The selection went 0, 1, 2, so the one before the present is 1. No mouse event has been
    // sent, so here the tab under the cursor follows the selection made in code.
    EXPECT_EQ(h.ctrl->GetPreSelectedTab(), h.Tab(1));
    EXPECT_EQ(h.ctrl->GetTabUnderCursor(), h.Tab(2));
    EXPECT_EQ(std::count(h.rec.calls.begin(), h.rec.calls.end(), "selected"), 2);
    EXPECT_TRUE(h.pages[2]->isVisible());
    EXPECT_FALSE(h.pages[1]->isVisible());
}

TEST(TabModel, DeletingTheSelectedTabMovesRightThenLeftThenNowhere)
{
    Host h(4);
    h.ctrl->DisableTab(h.Tab(2), true);
    h.ctrl->SelectTab(h.Tab(1));
    // Handles are taken before anything is deleted, because indexes shift: once t1 is gone, Tab(1)
    // is the disabled tab.
    const HTAB t0 = h.Tab(0), t1 = h.Tab(1), t3 = h.Tab(3);
    h.ctrl->DeleteTab(t1); // next enabled to the right skips the disabled one
    EXPECT_EQ(h.ctrl->GetSelectedTab(), t3);
    EXPECT_EQ(h.ctrl->GetPreSelectedTab(), t0);
    h.ctrl->DeleteTab(t3); // nothing right: the nearest enabled to the left
    EXPECT_EQ(h.ctrl->GetSelectedTab(), t0);
    h.ctrl->DeleteTab(t0); // only the disabled tab is left
    EXPECT_EQ(h.ctrl->GetSelectedTab(), nullptr);
    EXPECT_EQ(h.ctrl->GetPreSelectedTab(), nullptr); // the previously selected tab was deleted: cleared
}

TEST(TabModel, DeleteHidesOnlyPagesTheControlParents)
{
    Host h(1);
    // A stack widget with a parent: declared after h, it is destroyed first and leaves top's
    // children, so top does not try to delete it as well.
    QWidget foreign(&h.top);
    foreign.show();
    const HTAB mine = h.Tab(0);
    const HTAB other = h.ctrl->AddTab(&foreign, L"foreign");
    // Shown again after AddTab, so that the visibility check further down depends on DeleteTab
    // alone.
    foreign.show();
    h.pages[0]->show();
    h.ctrl->DeleteTab(other);
    EXPECT_TRUE(foreign.isVisible());
    // The page is hidden but not destroyed, as the next line still asks it for its visibility.
    h.ctrl->DeleteTab(mine);
    EXPECT_FALSE(h.pages[0]->isVisible());
}

TEST(TabModel, MovingATabToWhereItStandsChangesNothing)
{
    Host h(3);
    const HTAB a = h.Tab(0), b = h.Tab(1), c = h.Tab(2);
    // The second argument is the tab that moves, the first is the one it is placed next to. b
    // already stands just before c, so nothing changes.
    h.ctrl->RemoveTabBefore(c, b);
    EXPECT_EQ(h.Order(), (std::vector<int>{0, 1, 2}));
    h.ctrl->RemoveTabAfter(a, b);
    EXPECT_EQ(h.Order(), (std::vector<int>{0, 1, 2}));
    // Here c is put before a, turning 0, 1, 2 into 2, 0, 1. The last call then puts a after b,
    // which gives 2, 1, 0.
    h.ctrl->RemoveTabBefore(a, c);
    EXPECT_EQ(h.Order(), (std::vector<int>{2, 0, 1}));
    h.ctrl->RemoveTabAfter(b, a);
    EXPECT_EQ(h.Order(), (std::vector<int>{2, 1, 0}));
}

TEST(TabModel, ForeignAndDeletedHandlesChangeNothing)
{
    Host h(3);
    Host other(1);
    // A live handle, but of another control. Together with the handle of a deleted tab and a
    // button handle it covers the kinds that must not be found, and the lookup answers -1 to each.
    const HTAB foreign = other.Tab(0);
    const HTAB gone = h.Tab(2);
    h.ctrl->DeleteTab(gone);
    EXPECT_EQ(h.ctrl->GetTabIndexByHandle(foreign), -1);
    EXPECT_EQ(h.ctrl->GetTabIndexByHandle(gone), -1);
    EXPECT_EQ(h.ctrl->GetTabIndexByHandle(CSUITabCtrl::ButtonHandle(1)), -1);
    // Every call must leave h alone. The bad handle is passed both as the tab to move and as the
    // one to move next to.
    for (HTAB bad : {foreign, gone}) {
        h.ctrl->SelectTab(bad);
        h.ctrl->DeleteTab(bad);
        h.ctrl->SetTabText(bad, L"x");
        h.ctrl->DisableTab(bad, true);
        h.ctrl->RemoveTabBefore(h.Tab(0), bad);
        h.ctrl->RemoveTabAfter(bad, h.Tab(0));
        EXPECT_EQ(h.ctrl->InsertTab(bad, nullptr, L"x"), nullptr);
        EXPECT_EQ(h.ctrl->GetTabText(bad), QString());
        h.ctrl->EnsureTabVisible(bad);
    }
    // Three tabs less the deleted one: none of the refused InsertTab calls has added a tab.
    EXPECT_EQ(h.ctrl->GetNumberTabs(), 2);
    EXPECT_EQ(h.ctrl->GetSelectedTab(), h.Tab(0));
    // h was asked to rename and disable this tab, and its real owner must see neither change.
    EXPECT_EQ(other.ctrl->GetTabText(foreign), QStringLiteral("Tab 0"));
    EXPECT_FALSE(other.ctrl->IsTabDisabled(foreign));
}

TEST(TabModel, StateStreamOfOneTabHasNoSelectionAndADamagedStreamIsRefused)
{
    Host one(1);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        ASSERT_TRUE(one.ctrl->SaveState(&out));
    }
    // 500 is 0x1F4, stored with its low byte first. QDataStream writes big-endian by default, so
    // this also fixes the byte order of the saved format: changing it would make states saved
    // earlier unreadable.
    EXPECT_EQ(bytes, QByteArray::fromHex("01000000" "f4010000")); // count 1, id 500
    {
        QDataStream in(&bytes, QIODevice::ReadOnly);
        EXPECT_TRUE(one.ctrl->LoadState(&in));
    }

    Host three(3);
    three.ctrl->SelectTab(three.Tab(2));
    QByteArray saved;
    {
        QDataStream out(&saved, QIODevice::WriteOnly);
        ASSERT_TRUE(three.ctrl->SaveState(&out));
    }
    // Five 32-bit values: the count, three ids and one for the selection. The one-tab stream above
    // has just two values and no selection.
    EXPECT_EQ(saved.size(), 4 * 5);
    // Moves page 2 to the front and then selects page 0, so that both order and selection differ
    // from the saved state and a successful load has something to restore.
    three.ctrl->RemoveTabBefore(three.Tab(0), three.Tab(2));
    three.ctrl->SelectTab(three.Tab(1));
    // Truncated: count 3 but two ids.
    QByteArray damaged = saved.left(16);
    {
        QDataStream in(&damaged, QIODevice::ReadOnly);
        EXPECT_FALSE(three.ctrl->LoadState(&in));
    }
    // The refused load must not have applied part of the stream: the order is still the one set by
    // the move.
    EXPECT_EQ(three.Order(), (std::vector<int>{2, 0, 1}));
    {
        QDataStream in(&saved, QIODevice::ReadOnly);
        EXPECT_TRUE(three.ctrl->LoadState(&in));
    }
    EXPECT_EQ(three.Order(), (std::vector<int>{0, 1, 2}));
    // Tab(2) is looked up after the load and is page 2 again, the one selected when the state was
    // saved.
    EXPECT_EQ(three.ctrl->GetSelectedTab(), three.Tab(2));
}

TEST(TabModel, NullManagersRestoreTheBuiltInOnesAndNoStyleDrawsNothing)
{
    Host h(2);
    CSUITabCtrl::IRecalc *builtIn = h.ctrl->GetRecalcManager();
    CSUITabCtrl::IBehavior *builtInB = h.ctrl->GetBehaviorManager();
    CSUITabCtrl::Ability *builtInA = h.ctrl->GetAbilityManager();
    DataWidths widths;
    h.ctrl->SetRecalcManager(&widths);
    // The control keeps the pointer it is given, so a manager has to stay alive for as long as it
    // is set.
    EXPECT_EQ(h.ctrl->GetRecalcManager(), &widths);
    h.ctrl->SetRecalcManager(nullptr);
    h.ctrl->SetBehaviorManager(nullptr);
    h.ctrl->SetAbilityManager(nullptr);
    EXPECT_EQ(h.ctrl->GetRecalcManager(), builtIn);
    EXPECT_EQ(h.ctrl->GetBehaviorManager(), builtInB);
    EXPECT_EQ(h.ctrl->GetAbilityManager(), builtInA);
    // Unlike the other three managers, drawing has no built-in one. Until a style is installed the
    // pointer is null and the control paints nothing.
    EXPECT_EQ(h.ctrl->GetDrawManager(), nullptr);
    h.ctrl->Update(true);
    // Pages hidden: only what the control paints would show.
    for (QWidget *p : h.pages)
        p->hide();
    const QImage image = Grab(h.ctrl);
    EXPECT_EQ(image.pixel(5, 5), QColor(Qt::magenta).rgb());
    EXPECT_EQ(image.pixel(100, 100), QColor(Qt::magenta).rgb());
}

// ---- Layout -------------------------------------------------------------------------

TEST(TabLayout, ScaleSharesTheDeficitByExcessAndTheLastFillsTheRest)
{
    // With the border off and all paddings 0, the tabs area is the full 150 pixels, so the
    // expected widths can be worked out by hand.
    Host h(3, 150, 100);
    DataWidths widths;
    h.ctrl->ShowBorder(false);
    h.ctrl->SetRecalcManager(&widths);
    const int stored[] = {100, 60, 40};
    for (int i = 0; i < 3; ++i) {
        // An empty caption adds no text width, leaving the stored number as the whole natural
        // width of the tab.
        h.ctrl->SetTabText(h.Tab(i), L"");
        h.ctrl->SetTabData(h.Tab(i), stored[i]);
    }
    h.ctrl->Update(false);
    ASSERT_EQ(h.ctrl->GetTabsArea().Width(), 150);
    // The tabs want 200 pixels and have 150, so 50 must go; an equal share is 50. The excess over
    // it is 50, 10 and 0, 60 in all. Tab 0 loses 50 * 50 / 60 = 41.7 and gets 58, tab 1 loses 50 *
    // 10 / 60 = 8.3 and gets 52, and the last takes the remaining 40.
    EXPECT_EQ(h.ctrl->GetTabRect(h.Tab(0)).Width(), 58);
    EXPECT_EQ(h.ctrl->GetTabRect(h.Tab(1)).Width(), 52);
    EXPECT_EQ(h.ctrl->GetTabRect(h.Tab(2)).Width(), 40);

    // Narrower than the margins: a share of 1, every tab at least the minimum.
    widths.margin = 30;
    widths.min = 12;
    // Three tabs with 30 on each side need 180 pixels for margins alone, more than the 100 there
    // are. Nothing is left to share out, so the minimum has to hold the widths up.
    h.ctrl->resize(100, 100);
    h.ctrl->Update(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(h.ctrl->GetTabRect(h.Tab(i)).Width(), 12) << i;
}

// A tab sized to its text has room for the whole text as the drawing
// measures it: the exact advance is rounded up, never down.
TEST(TabLayout, ATabSizedToItsTextDrawsItWhole)
{
    // Starts without tabs, as the captions come from the list below. The strip is 2000 pixels wide
    // so that no tab has to shrink and each keeps the width measured from its text.
    Host h(0, 2000, 100);
    QFont font = QApplication::font();
    font.setPixelSize(14);
    h.ctrl->SetFontNormalRef(&font);
    // The same font for normal and selected tabs, so one QFontMetrics holds for all of them,
    // including the first tab, which is selected.
    h.ctrl->SetFontSelectRef(&font);
    h.ctrl->style_DULUI_client.Install(h.ctrl, false, true);
    const wchar_t *captions[] = {L"Service status", L"Master service", L"Preview service", L"GB28181 platform",
                                 L"Settings", L"Wall", L"Layouts and plans", L"il1 WMW"};
    std::vector<QWidget *> pages;
    for (const wchar_t *c : captions) {
        pages.push_back(new QWidget(h.ctrl));
        h.ctrl->AddTab(pages.back(), c);
    }
    h.ctrl->Update(true);
    const ui::CRect pad = h.ctrl->GetTabPadding();
    const QFontMetrics metrics(font);
    for (int i = 0; i < h.ctrl->GetNumberTabs(); ++i) {
        const QString text = h.ctrl->GetTabText(h.Tab(i));
        const int room = h.ctrl->GetTabRect(h.Tab(i)).Width() - pad.left - pad.right;
        // elidedText returns its input unchanged only if it fits the room. A tab one pixel too
        // narrow would give a text ending in an ellipsis and fail here.
        EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, room).toStdString(), text.toStdString()) << "room " << room;
    }
}

TEST(TabLayout, ScrollPositionStaysInRange)
{
    Host h(8, 300, 100);
    h.ctrl->SetBehavior(CSUITabCtrl::BehaviorScroll);
    h.ctrl->style_DULUI_client.Install(h.ctrl);
    h.ctrl->Update(true);
    const int visible = h.ctrl->GetTabsArea().Width();
    // The style fixes each tab at 90 pixels, so eight take 720. The furthest scroll position is
    // what does not fit into the visible width.
    EXPECT_EQ(h.ctrl->GetMaxScrollPos(), 8 * 90 - visible);
    // std::abs drops the sign, so the steps set are 1000, 50, 100000, 3 and 0. Each round starts
    // from the far end, and the layout pass must leave the position within 0 and the maximum.
    for (int step : {-1000, 50, 100000, -3, 0}) {
        h.ctrl->ScrollTabsToEnd();
        h.ctrl->SetTabsScrollingStep(std::abs(step));
        h.ctrl->Update(false);
        EXPECT_GE(h.ctrl->GetScrollPos(), 0);
        EXPECT_LE(h.ctrl->GetScrollPos(), h.ctrl->GetMaxScrollPos());
    }
    // All 720 pixels now fit, so the maximum falls to 0. The position, still at the old end, must
    // be pulled back by the layout pass.
    h.ctrl->resize(2000, 100);
    h.ctrl->Update(false);
    EXPECT_EQ(h.ctrl->GetScrollPos(), 0);
    EXPECT_FALSE(h.ctrl->CanScrollLeft());
    EXPECT_FALSE(h.ctrl->CanScrollRight());
}

TEST(TabLayout, HideSingleRemovesStripButtonsAndTooltips)
{
    Host h(1);
    const QImage strip = SystemStrip();
    h.ctrl->SetSystemImagesRef(&strip, 14, 0xFF00FF);
    h.ctrl->style_DULUI_client.Install(h.ctrl);
    h.ctrl->SetBehavior(CSUITabCtrl::BehaviorScroll);
    h.ctrl->Update(true);
    // Strip, close button and tooltips are checked to exist first, otherwise the empty rectangles
    // after HideSingleTab would prove nothing.
    EXPECT_FALSE(h.ctrl->GetCtrlArea().IsRectEmpty());
    EXPECT_FALSE(h.ctrl->GetButtonCloseRect().IsRectEmpty());
    ASSERT_NE(h.ctrl->GetToolTip(), nullptr);
    EXPECT_GT(h.ctrl->GetToolTip()->GetToolCount(), 0);
    h.ctrl->HideSingleTab(true);
    h.ctrl->Update(true);
    EXPECT_TRUE(h.ctrl->GetCtrlArea().IsRectEmpty());
    EXPECT_TRUE(h.ctrl->GetTabsArea().IsRectEmpty());
    EXPECT_TRUE(h.ctrl->GetButtonCloseRect().IsRectEmpty());
    EXPECT_TRUE(h.ctrl->GetButtonScrollLeftRect().IsRectEmpty());
    EXPECT_EQ(h.ctrl->GetToolTip()->GetToolCount(), 0);
    // The page takes over the strip's room as well: 400 by 200 less 2 pixels on each side.
    EXPECT_EQ(h.pages[0]->geometry(), QRect(2, 2, 396, 196)); // client less border and windows padding
}

TEST(TabLayout, CutTabsShowTheirTextAndOwnTooltipsAlwaysShow)
{
    // 120 pixels for three tabs are too few for the long caption but enough for the single
    // letters, so just the first tab is cut.
    Host h(3, 120, 100);
    h.ctrl->style_base.Install(h.ctrl);
    h.ctrl->SetTabText(h.Tab(0), L"A rather long first tab caption");
    h.ctrl->SetTabText(h.Tab(1), L"B");
    h.ctrl->SetTabText(h.Tab(2), L"C");
    h.ctrl->SetTabTooltipText(h.Tab(2), L"own tip");
    h.ctrl->Update(true);
    CSUITabToolTip *tip = h.ctrl->GetToolTip();
    ASSERT_NE(tip, nullptr);
    // A cut tab offers its caption as the tooltip, an uncut one offers nothing, and a text set
    // with SetTabTooltipText appears although the caption fits.
    EXPECT_EQ(tip->TextAt(CentreOf(h.ctrl->GetTabRect(h.Tab(0)))), QStringLiteral("A rather long first tab caption"));
    EXPECT_EQ(tip->TextAt(CentreOf(h.ctrl->GetTabRect(h.Tab(1)))), QString());
    EXPECT_EQ(tip->TextAt(CentreOf(h.ctrl->GetTabRect(h.Tab(2)))), QStringLiteral("own tip"));
}

// ---- Input --------------------------------------------------------------------------

TEST(TabInput, CloseButtonHasNoHoverWithoutSelection)
{
    Host h(1);
    const QImage strip = SystemStrip();
    h.ctrl->SetSystemImagesRef(&strip, 14, 0xFF00FF);
    h.ctrl->style_base.Install(h.ctrl);
    // Disabling the only tab also takes the selection away, and the close button needs a selected
    // tab to act on.
    h.ctrl->DisableTab(h.Tab(0), true);
    h.ctrl->Update(true);
    ASSERT_EQ(h.ctrl->GetSelectedTab(), nullptr);
    // The same move, press and release lead to one "close" in the test of the destroyed control,
    // where a tab is selected. Here they must lead to none.
    SendMouse(h.ctrl, QEvent::MouseMove, CentreOf(h.ctrl->GetButtonCloseRect()));
    SendMouse(h.ctrl, QEvent::MouseButtonPress, CentreOf(h.ctrl->GetButtonCloseRect()));
    SendMouse(h.ctrl, QEvent::MouseButtonRelease, CentreOf(h.ctrl->GetButtonCloseRect()));
    EXPECT_EQ(std::count(h.rec.calls.begin(), h.rec.calls.end(), "close"), 0);
}

TEST(TabInput, ScrollLeftScrollsAtOnceThenRepeatsWhileOverTheButton)
{
    Host h(10, 300, 100);
    const QImage strip = SystemStrip();
    h.ctrl->SetSystemImagesRef(&strip, 14, 0xFF00FF);
    h.ctrl->SetBehavior(CSUITabCtrl::BehaviorScroll);
    h.ctrl->style_DULUI_client.Install(h.ctrl);
    h.ctrl->SetTabsScrollingStep(15);
    h.ctrl->Update(true);
    // Ten tabs of 90 pixels overflow the 300 wide control, so starting from the far end leaves
    // room for the three steps of 15 to the left.
    h.ctrl->ScrollTabsToEnd();
    h.ctrl->Update(true);
    const int start = h.ctrl->GetScrollPos();
    const QPoint left = CentreOf(h.ctrl->GetButtonScrollLeftRect());
    // The timer handler checks the real cursor position rather than the last mouse event, so the
    // cursor has to be put over the button as well.
    QCursor::setPos(h.ctrl->mapToGlobal(left));
    SendMouse(h.ctrl, QEvent::MouseMove, left);
    SendMouse(h.ctrl, QEvent::MouseButtonPress, left);
    EXPECT_EQ(h.ctrl->GetScrollPos(), start - 15);
    EXPECT_TRUE(h.ctrl->IsTimerRunning(CSUITabCtrl::TIMER_SCROLL_LEFT_DELAY));
    // OnTimer is called directly, with no event loop running in between, so the number of ticks is
    // exact and does not depend on time.
    h.ctrl->OnTimer(CSUITabCtrl::TIMER_SCROLL_LEFT_DELAY);
    EXPECT_FALSE(h.ctrl->IsTimerRunning(CSUITabCtrl::TIMER_SCROLL_LEFT_DELAY));
    EXPECT_TRUE(h.ctrl->IsTimerRunning(CSUITabCtrl::TIMER_SCROLL_LEFT));
    h.ctrl->OnTimer(CSUITabCtrl::TIMER_SCROLL_LEFT);
    h.ctrl->OnTimer(CSUITabCtrl::TIMER_SCROLL_LEFT);
    // Three steps of 15: one from the press and one from each repeat tick. The delay tick only
    // swaps the timers and does not scroll.
    EXPECT_EQ(h.ctrl->GetScrollPos(), start - 45);
    QCursor::setPos(h.ctrl->mapToGlobal(QPoint(5, 80))); // off the button: the ticks do nothing
    h.ctrl->OnTimer(CSUITabCtrl::TIMER_SCROLL_LEFT);
    EXPECT_EQ(h.ctrl->GetScrollPos(), start - 45);
    // The release is away from the button and must still stop the repeat timer, or the tabs would
    // go on scrolling when the cursor came back.
    SendMouse(h.ctrl, QEvent::MouseButtonRelease, QPoint(5, 80));
    EXPECT_FALSE(h.ctrl->IsTimerRunning(CSUITabCtrl::TIMER_SCROLL_LEFT));
}

TEST(TabInput, DragScenarios)
{
    Host h(3);
    QLineEdit elsewhere;
    // Counts the key presses that reach the other window, which tells a swallowed key from one
    // that was passed on.
    uitest::EventCounter keys(QEvent::KeyPress);
    elsewhere.installEventFilter(&keys);
    elsewhere.show();
    h.ctrl->EnableTabRemove(true);
    h.ctrl->style_DULUI_client.Install(h.ctrl);
    h.ctrl->Update(true);
    const QPoint a = CentreOf(h.ctrl->GetTabRect(h.Tab(0)));
    const QPoint c = CentreOf(h.ctrl->GetTabRect(h.Tab(2)));

    // Press and release inside the 3-pixel square: no drag.
    SendMouse(h.ctrl, QEvent::MouseMove, a);
    SendMouse(h.ctrl, QEvent::MouseButtonPress, a);
    // Two pixels each way stay within the tolerance, so press and release count as a plain click.
    SendMouse(h.ctrl, QEvent::MouseMove, a + QPoint(2, -2));
    SendMouse(h.ctrl, QEvent::MouseButtonRelease, a + QPoint(2, -2));
    EXPECT_EQ(std::count(h.rec.calls.begin(), h.rec.calls.end(), "dragStart"), 0);
    EXPECT_EQ(std::count(h.rec.calls.begin(), h.rec.calls.end(), "dragStop"), 0);
    EXPECT_EQ(h.Order(), (std::vector<int>{0, 1, 2}));

    // Drag tab 0 over tab 2, then Escape: order back, cancel told, key swallowed.
    h.rec.calls.clear();
    SendMouse(h.ctrl, QEvent::MouseButtonPress, a);
    SendMouse(h.ctrl, QEvent::MouseMove, c);
    EXPECT_TRUE(h.ctrl->IsTabDragging());
    // The tabs are reordered while the drag is still going on, not at the drop, so a cancel has to
    // restore the order from before.
    EXPECT_EQ(h.Order(), (std::vector<int>{1, 2, 0}));
    elsewhere.activateWindow();
    elsewhere.setFocus();
    // The key goes to another window, not to the control: during a drag, Escape has to work
    // wherever the focus is.
    QTest::keyClick(&elsewhere, Qt::Key_Escape);
    EXPECT_FALSE(h.ctrl->IsTabDragging());
    EXPECT_EQ(h.Order(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(h.rec.calls.back(), "dragCancel");
    EXPECT_EQ(keys.count, 0);
    QTest::keyClick(&elsewhere, Qt::Key_A); // after the drag keys go through again
    EXPECT_EQ(keys.count, 1);

    // A tab deleted during a drag (not the dragged one) does not come back on cancel.
    h.ctrl->Update(true); // a cancel runs no layout pass of its own
    // The points are measured afresh after the layout pass, because the earlier rectangles belong
    // to the order before the cancel.
    const QPoint a2 = CentreOf(h.ctrl->GetTabRect(h.Tab(0))), c2 = CentreOf(h.ctrl->GetTabRect(h.Tab(2)));
    const HTAB dragged = h.Tab(0);
    SendMouse(h.ctrl, QEvent::MouseMove, a2);
    SendMouse(h.ctrl, QEvent::MouseButtonPress, a2);
    SendMouse(h.ctrl, QEvent::MouseMove, c2);
    ASSERT_TRUE(h.ctrl->IsTabDragging());
    ASSERT_EQ(h.ctrl->GetPushedTab(), dragged);
    // Looked up by id, since the drag has already changed the indexes: the order is now 1, 2, 0,
    // and page 1 stands first.
    const HTAB middle = h.ctrl->GetTabWithWindowID(501);
    ASSERT_NE(middle, dragged);
    h.ctrl->DeleteTab(middle);
    EXPECT_TRUE(h.ctrl->IsTabDragging());
    h.ctrl->CancelTabDragging();
    // The delete left 2, 0, and the cancel puts 0 back in front. The remembered order must lose a
    // deleted tab too, or the cancel would bring back a dead handle.
    EXPECT_EQ(h.Order(), (std::vector<int>{0, 2}));
    EXPECT_FALSE(h.ctrl->IsTabExist(middle));
}

TEST(TabInput, AListenerDestroyingTheControlOnCloseIsSurvived)
{
    Host h(2);
    const QImage strip = SystemStrip();
    h.ctrl->SetSystemImagesRef(&strip, 14, 0xFF00FF);
    h.ctrl->style_base.Install(h.ctrl);
    h.ctrl->Update(true);
    // A QPointer turns null when its object is destroyed, so the test can ask about the control
    // after h.ctrl has become dangling.
    QPointer<CSUITabCtrl> watch(h.ctrl);
    // Deletes the control from within its own mouse release handler. After the notification
    // returns, that handler must not touch its members again.
    h.rec.onClose = [](CSUITabCtrl *c) { delete c; };
    const QPoint close = CentreOf(h.ctrl->GetButtonCloseRect());
    SendMouse(h.ctrl, QEvent::MouseMove, close);
    SendMouse(h.ctrl, QEvent::MouseButtonPress, close);
    // SendMouse does not use the widget after sendEvent, so it may disappear during this call.
    // From here on just watch and the recorder are read.
    SendMouse(h.ctrl, QEvent::MouseButtonRelease, close);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(std::count(h.rec.calls.begin(), h.rec.calls.end(), "close"), 1);
}

// ---- Base style ---------------------------------------------------------------------

TEST(TabBaseStyle, MixingAndButtonFrames)
{
    uitest::App();
    // The percentage is the weight of the first colour. The low byte is 255 in both and stays
    // 0xFF; the other two give 0 * 0.3 + 255 * 0.7 = 178.5, cut to 178, which is 0xB2.
    EXPECT_EQ(TabCtrlStyle_base::MixingColors(0x0000FF, 0xFFFFFF, 30), 0xB2B2FFu);
    Host h(1);
    TabCtrlStyle_base style;
    QImage image(20, 20, QImage::Format_RGB32);
    const ui::CRect r(0, 0, 20, 20);
    // Paints one button state on fresh magenta and returns the middle pixel, which shows the fill
    // and not the frame line.
    auto centre = [&](bool hover, bool pushed) {
        image.fill(Qt::magenta);
        QPainter p(&image);
        style.DrawButtonFrame(h.ctrl, &p, &r, hover, pushed);
        return image.pixel(10, 10);
    };
    const std::uint32_t hi = ui::SysColor(13), win = ui::SysColor(5);
    // Swaps red and blue and drops the alpha, as MixingColors and ToQColor keep red in the low
    // byte. 0xFF112233 becomes 0x332211.
    auto ref = [](std::uint32_t argb) { return ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF); };
    EXPECT_EQ(centre(false, false), QColor(Qt::magenta).rgb());
    // Hover and push together mix in 22 percent of the first colour, either of them alone 30
    // percent, and with neither nothing is painted at all.
    EXPECT_EQ(centre(true, true), TabCtrlStyle_base::ToQColor(TabCtrlStyle_base::MixingColors(ref(hi), ref(win), 22)).rgb());
    EXPECT_EQ(centre(true, false), TabCtrlStyle_base::ToQColor(TabCtrlStyle_base::MixingColors(ref(hi), ref(win), 30)).rgb());
    EXPECT_EQ(centre(false, true), centre(true, false));
}

TEST(TabBaseStyle, HotFramesAndSeparators)
{
    Host h(3);
    h.ctrl->style_base.Install(h.ctrl);
    // The first and last tabs are the two being compared, and neither may be the selected one if
    // both are to show a hot frame.
    h.ctrl->SelectTab(h.Tab(1)); // the middle one selected: the hover then moves
    h.ctrl->Update(true);
    const std::uint32_t border = h.ctrl->style_base.GetTabBorderColor(h.ctrl);
    const QRgb borderRgb = TabCtrlStyle_base::ToQColor(border).rgb();
    for (QWidget *p : h.pages)
        p->hide();
    // Returns how far the frame's right line lies from the tab's right edge: 1 is the last column,
    // as right itself is outside the tab. Without a frame it is -1.
    auto hotFrameRight = [&](int i) {
        // Hover the tab and find the right edge of its frame on the row top + 2 (above the separators).
        SendMouse(h.ctrl, QEvent::MouseMove, CentreOf(h.ctrl->GetTabRect(h.Tab(i))));
        const QImage img = Grab(h.ctrl);
        const ui::CRect r = h.ctrl->GetTabRect(h.Tab(i));
        for (int x = r.right - 1; x > r.left; --x) {
            if (img.pixel(x, r.top + 2) == borderRgb)
                return r.right - x;
        }
        return -1;
    };
    const int firstGap = hotFrameRight(0), lastGap = hotFrameRight(2);
    // The difference of one also guards against a missing frame: if neither tab had one, both
    // values would be -1 and the check would fail.
    EXPECT_EQ(lastGap, firstGap + 1); // the last tab's hot frame is one pixel narrower

    // Separators: a left one only on the first tab.
    SendMouse(h.ctrl, QEvent::MouseMove, QPoint(2, 150));
    // The cursor is now below the strip, so no hot frame is drawn that could be taken for a
    // separator.
    const QImage img = Grab(h.ctrl);
    const ui::CRect r0 = h.ctrl->GetTabRect(h.Tab(0)), r2 = h.ctrl->GetTabRect(h.Tab(2));
    // Half the tab's height, where the separators run; the hot frame was looked for near the top
    // to stay clear of them.
    const int y = (r0.top + r0.bottom) / 2;
    EXPECT_EQ(img.pixel(r0.left, y), borderRgb);
    // The line between two tabs belongs to the right edge of the left one, so a later tab draws
    // none at its own left.
    EXPECT_NE(img.pixel(r2.left, y), borderRgb);
    EXPECT_EQ(img.pixel(r2.right - 1, y), borderRgb);

    // No hot frame while a tab is pushed.
    h.ctrl->EnableTabRemove(true);
    // The hover is put on tab 2 first, and the press then lands on tab 0. The frame on tab 2 must
    // go although the mouse was never moved off it beforehand.
    SendMouse(h.ctrl, QEvent::MouseMove, CentreOf(r2));
    SendMouse(h.ctrl, QEvent::MouseButtonPress, CentreOf(r0)); // pushes tab 0 (selects it)
    // One pixel is within the drag tolerance, so tab 0 stays pushed without being dragged.
    SendMouse(h.ctrl, QEvent::MouseMove, CentreOf(r0) + QPoint(1, 0));
    ASSERT_NE(h.ctrl->GetPushedTab(), nullptr);
    const QImage pushed = Grab(h.ctrl);
    h.ctrl->CancelTabDragging();
    SendMouse(h.ctrl, QEvent::MouseMove, CentreOf(h.ctrl->GetTabRect(h.Tab(2))));
    const ui::CRect hot = h.ctrl->GetTabRect(h.Tab(2));
    EXPECT_NE(pushed.pixel(hot.left + 2, hot.top + 5), borderRgb);
}

// ---- Product style and the complex control -------------------------------------------

TEST(TabProductStyle, ComplexControlWithoutStyleShowsOnlyPagesThenNinetyByThirtyTwo)
{
    Host h(3);
    h.ctrl->Update(true);
    h.pages[0]->setAutoFillBackground(true);
    QImage before = Grab(h.ctrl);
    // The strip has its place in the layout even without a style; it is just not painted.
    const ui::CRect strip = h.ctrl->GetCtrlArea();
    EXPECT_EQ(before.pixel(strip.left + 5, strip.top + 2), QColor(Qt::magenta).rgb()); // no strip painted

    h.ctrl->style_DULUI_client.Install(h.ctrl);
    h.ctrl->Update(true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.ctrl->GetTabRect(h.Tab(i)).Width(), 90);
        EXPECT_EQ(h.ctrl->GetTabRect(h.Tab(i)).Height(), 32);
    }
    const QImage after = Grab(h.ctrl);
    // Three tabs of 90 cover 270 of the 400 pixels, so this point lies to the right of them and
    // shows that the style paints the whole strip.
    EXPECT_NE(after.pixel(h.ctrl->GetCtrlArea().right - 5, h.ctrl->GetCtrlArea().top + 5), QColor(Qt::magenta).rgb());

    // The three-argument form with (false, true): widths from the text, height 32.
    h.ctrl->style_DULUI_client.Install(h.ctrl, false, true);
    h.ctrl->SetTabText(h.Tab(0), L"W");
    h.ctrl->Update(true);
    EXPECT_LT(h.ctrl->GetTabRect(h.Tab(0)).Width(), 90);
    EXPECT_EQ(h.ctrl->GetTabRect(h.Tab(0)).Height(), 32);

    // A later style keeps the fixed sizes.
    h.ctrl->style_DULUI_client.Install(h.ctrl);
    // The product style is installed in its short form first, which brings the fixed 90 by 32 back
    // after the text widths above. The base style on top must leave both in force.
    h.ctrl->style_base.Install(h.ctrl);
    h.ctrl->Update(true);
    EXPECT_EQ(h.ctrl->GetTabRect(h.Tab(1)).Width(), 90);
    EXPECT_EQ(h.ctrl->GetCtrlArea().Height(), 32);
}

TEST(TabProductStyle, FillsBordersAndTextColours)
{
    Host h(3);
    h.ctrl->style_DULUI_client.Install(h.ctrl);
    // Gives one tab of each kind: 0 is selected, 1 is enabled but not selected, 2 is disabled.
    h.ctrl->DisableTab(h.Tab(2), true);
    h.ctrl->Update(true);
    for (QWidget *p : h.pages)
        p->hide();
    SendMouse(h.ctrl, QEvent::MouseMove, QPoint(300, 150)); // no hover
    const QImage img = Grab(h.ctrl);
    // Turns a skin key into the form that QImage::pixel returns, so the two can be compared
    // directly.
    auto skin = [](const wchar_t *key) { return TabCtrlStyle_base::ToQColor(TabCtrlStyle_base::SkinColorRef(key)).rgb(); };
    const ui::CRect sel = h.ctrl->GetTabRect(h.Tab(0)), other = h.ctrl->GetTabRect(h.Tab(1)),
                    off = h.ctrl->GetTabRect(h.Tab(2));
    // Selected: filled but one pixel at left, top and right, down to the bottom edge.
    EXPECT_EQ(img.pixel(sel.left + 1, sel.top + 1), skin(L"clr_barBtn_bk_selected"));
    // right and bottom lie just outside the tab. right - 2 is the last filled column, as one pixel
    // stays free there, while bottom - 1 is the very last row and is filled.
    EXPECT_EQ(img.pixel(sel.right - 2, sel.bottom - 1), skin(L"clr_barBtn_bk_selected"));
    EXPECT_NE(img.pixel(sel.left, sel.top + 10), skin(L"clr_barBtn_bk_selected"));
    EXPECT_NE(img.pixel(sel.left + 10, sel.top), skin(L"clr_barBtn_bk_selected"));
    EXPECT_NE(img.pixel(sel.right - 1, sel.top + 10), skin(L"clr_barBtn_bk_selected"));
    // Others: three-sided border, open at the bottom.
    EXPECT_EQ(img.pixel(other.left, other.top + 10), skin(L"clr_tabBar_border"));
    EXPECT_EQ(img.pixel(other.left + 10, other.top), skin(L"clr_tabBar_border"));
    EXPECT_EQ(img.pixel(other.right - 1, other.top + 10), skin(L"clr_tabBar_border"));
    // The row at the bottom edge must not carry the border colour, or the line would close the tab
    // off from the page below.
    EXPECT_NE(img.pixel(other.left + 10, other.bottom - 1), skin(L"clr_tabBar_border"));
    // Disabled: no background, the control area's colour shows.
    EXPECT_EQ(img.pixel(off.left + 3, off.top + 3), skin(L"clr_tabBar_bk"));
    // Text colours.
    TabCtrlStyle_DULUI_client &s = h.ctrl->style_DULUI_client;
    // The selected tab takes the first of these keys, an enabled one that is not selected takes
    // the second. The keys are looked up as strings, so their spelling has to match the skin's
    // exactly.
    EXPECT_EQ(s.GetTabTextColor(h.ctrl, h.Tab(0)), TabCtrlStyle_base::SkinColorRef(L"clr_txt_noraml"));
    EXPECT_EQ(s.GetTabTextColor(h.ctrl, h.Tab(1)), TabCtrlStyle_base::SkinColorRef(L"clr_txt_selected"));
    // A disabled tab's title is greyed, never as bright as the others.
    EXPECT_EQ(s.GetTabTextColor(h.ctrl, h.Tab(2)), TabCtrlStyle_base::SkinColorRef(L"clr_txt_disable"));
    // Looks at what was really painted and not just at the colour the style reports. The brightest
    // grey value over the whole tab must stay below 200 of 255, which white lettering would
    // exceed.
    int brightest = 0;
    for (int y = off.top; y < off.bottom; ++y)
        for (int x = off.left; x < off.right; ++x)
            brightest = std::max(brightest, qGray(img.pixel(x, y)));
    EXPECT_LT(brightest, 200) << "no white text on the disabled tab";
}

} // namespace
