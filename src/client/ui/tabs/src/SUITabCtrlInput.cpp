// The tab control's behaviour (see SUITabCtrl.h): the mouse (hover, push,
// tab dragging, the buttons' auto-repeat), the wheel, focus and activity.
#include "SUITabCtrl_p.h"

// ---- Input ----------------------------------------------------------------------------

namespace {
QPoint TabEventPos(const QMouseEvent *e) { return e->position().toPoint(); }
} // namespace

// Works in three stages: it finds what lies under the pointer, sets the cursor, then starts or
// continues a tab drag. The result is kept in hover, which mousePressEvent later reads to tell
// which button was hit.
void CSUITabCtrl::mouseMoveEvent(QMouseEvent *e)
{
    Private &d = *p;
    QWidget::mouseMoveEvent(e);
    const QPoint pt = TabEventPos(e);
    // A handle is either a tab record's address or a small button number. The button rectangles
    // are tested before the tabs, so a button wins where they overlap; the close button counts
    // only while a tab is selected.
    HTAB now = nullptr;
    if (d.selected && d.closeRect.PtInRect(pt))
        now = ButtonHandle(HANDLE_BUT_CLOSE);
    else if (d.menuRect.PtInRect(pt))
        now = ButtonHandle(HANDLE_BUT_MENU);
    else if (d.leftRect.PtInRect(pt))
        now = ButtonHandle(HANDLE_BUT_SCROLLLEFT);
    else if (d.rightRect.PtInRect(pt))
        now = ButtonHandle(HANDLE_BUT_SCROLLRIGHT);
    else
        now = d.behavior->HitTest(this, p.get(), pt);
    if (now != d.hover) {
        d.hover = now;
        repaint();
    }
    if (d.behavior->SetCursor(this, p.get()) == false)
        unsetCursor();

    // Dragging.
    Private::Tab *pushedTab = d.Find(d.pushed, nullptr);
    // A pushed button gives no record here, so holding a scroll button cannot turn into a drag.
    if (!d.tabRemove || !pushedTab)
        return;
    const QPoint screen = mapToGlobal(pt);
    if (!d.dragging) {
        // Small movements during a click must not start a drag. A press at (50, 10) gives a square
        // from 47 to 53 and from 7 to 13, so a move to (60, 10) starts the drag.
        const ui::CRect square(d.pressPoint.x() - 3, d.pressPoint.y() - 3, d.pressPoint.x() + 3,
                               d.pressPoint.y() + 3);
        if (square.PtInRect(pt))
            return;
        d.dragging = true;
        // The filter sits on the application, since the key press for Escape goes to whichever
        // widget has the focus.
        qApp->installEventFilter(this);
        // CancelTabDragging puts this order back, so it has to be copied before the first move.
        d.savedOrder = d.tabs;
        if (d.notify)
            d.notify->OnDragStart(this, d.pushed, screen);
        // The listener may have deleted the tab in OnDragStart; pushedTab would then point to a
        // freed record.
        if (!d.Find(d.pushed, nullptr))
            return;
    }
    if (d.ctrlArea.PtInRect(pt)) {
        Private::Tab *hoverTab = d.Find(d.hover, nullptr);
        if (hoverTab && hoverTab != pushedTab) {
            const int hi = d.IndexOf(d.hover), pi = d.IndexOf(d.pushed);
            bool moved = false;
            if (hi < pi) {
                // The move is made only if the pointer will still be over the dragged tab
                // afterwards. With the hovered tab at 0 to 100 and a dragged tab 40 wide, a
                // pointer at 70 does nothing and one at 30 moves it. Without this test a narrow
                // tab and a wide one would swap back and forth on each mouse move.
                ui::CRect test = hoverTab->rect;
                test.right = test.left + pushedTab->rect.Width();
                if (test.PtInRect(pt)) {
                    RemoveTabBefore(d.hover, d.pushed);
                    moved = true;
                }
            } else {
                // The mirror case, measured from the right edge: a hovered tab at 40 to 140 and a
                // dragged tab 40 wide leave 100 to 140 as the range that triggers the move.
                ui::CRect test = hoverTab->rect;
                test.left = test.right - pushedTab->rect.Width();
                if (test.PtInRect(pt)) {
                    RemoveTabAfter(d.hover, d.pushed);
                    moved = true;
                }
            }
            if (moved) {
                Update(true);
                // The layout has just changed under a pointer that stayed put, so the old hover
                // handle may name the wrong tab.
                d.hover = d.behavior->HitTest(this, p.get(), pt);
                update();
            }
        }
        if (d.notify)
            d.notify->OnDragMove(this, d.pushed, screen, false);
    } else if (d.notify) {
        // The last argument tells the listener that the pointer is outside the control's strip; no
        // reordering happens there.
        d.notify->OnDragMove(this, d.pushed, screen, true);
    }
}

void CSUITabCtrl::mousePressEvent(QMouseEvent *e)
{
    // Buttons are recognised by the hover handle left by the last mouse move, tabs by a fresh hit
    // test at the press point.
    Private &d = *p;
    const QPoint pt = TabEventPos(e);
    if (e->button() == Qt::LeftButton) {
        auto pressButton = [this, &d](int which) {
            d.pushed = ButtonHandle(which);
            grabMouse();
        };
        if (d.hover == ButtonHandle(HANDLE_BUT_CLOSE) || d.hover == ButtonHandle(HANDLE_BUT_MENU)) {
            pressButton(static_cast<int>(reinterpret_cast<std::uintptr_t>(d.hover)));
        } else if (d.hover == ButtonHandle(HANDLE_BUT_SCROLLLEFT)) {
            pressButton(HANDLE_BUT_SCROLLLEFT);
            d.scrollPos -= d.scrollStep;
            // The press itself scrolls one step; the repeat begins only after this delay (see
            // OnTimer).
            d.timers[0].start(300);
            Update(true);
        } else if (d.hover == ButtonHandle(HANDLE_BUT_SCROLLRIGHT)) {
            pressButton(HANDLE_BUT_SCROLLRIGHT);
            d.scrollPos += d.scrollStep;
            d.timers[2].start(300);
            Update(true);
        } else if (HTAB tab = d.behavior->HitTest(this, p.get(), pt); tab && d.Find(tab, nullptr)) {
            // Only a control with tabRemove remembers the pushed tab. Otherwise pushed stays null,
            // no drag can start, and the release handler returns early.
            if (d.tabRemove) {
                d.pressPoint = pt;
                d.pushed = tab;
                grabMouse();
            }
            // Worked out before the listener is called, while the record is known to exist.
            const bool select = !d.Find(tab, nullptr)->disabled && tab != d.selected;
            // The listener may destroy the control, and d with it; the guarded pointer turns null
            // in that case.
            QPointer<CSUITabCtrl> alive(this);
            if (d.notify)
                d.notify->OnTabLButtonDown(this, tab, mapToGlobal(pt));
            if (!alive)
                return;
            if (select)
                SelectTab(tab);
        }
        update();
    } else if (e->button() == Qt::RightButton) {
        // With no tab under the pointer the listener still gets the call, with a null handle.
        if (!Private::IsButton(d.hover) && d.notify)
            d.notify->OnTabRButtonDown(this, d.hover, mapToGlobal(pt));
    }
    if (Private::Tab *sel = d.Find(d.selected, nullptr); sel && sel->wnd && !sel->wnd->hasFocus())
        sel->wnd->setFocus();
}

void CSUITabCtrl::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Qt delivers the second press of a double click as this event instead of a press, so the
    // press handling has to be run from here, or fast clicks on a scroll button would lose every
    // other step.
    mousePressEvent(e);
    if (e->button() == Qt::LeftButton && p->notify && p->Find(p->hover, nullptr))
        p->notify->OnTabLButtonDblClk(this, p->hover, mapToGlobal(TabEventPos(e)));
}

namespace {
// Ends a button press: stops the timers of the side that was held, clears pushed and gives the
// mouse back. A tab handle in pushed is left alone, as mouseReleaseEvent still has to look it up.
void StopTabScrolling(QTimer *timers, CSUITabCtrl::HTAB &pushed, QWidget *w)
{
    const auto v = reinterpret_cast<std::uintptr_t>(pushed);
    if (v == CSUITabCtrl::HANDLE_BUT_SCROLLLEFT) {
        timers[0].stop();
        timers[1].stop();
    } else if (v == CSUITabCtrl::HANDLE_BUT_SCROLLRIGHT) {
        timers[2].stop();
        timers[3].stop();
    }
    if (v >= 1 && v <= 4) {
        pushed = nullptr;
        if (QWidget::mouseGrabber() == w)
            w->releaseMouse();
    }
}
} // namespace

void CSUITabCtrl::mouseReleaseEvent(QMouseEvent *e)
{
    Private &d = *p;
    QWidget::mouseReleaseEvent(e);
    const QPoint pt = TabEventPos(e);
    if (e->button() == Qt::RightButton) {
        if (!Private::IsButton(d.hover) && d.notify)
            d.notify->OnTabRButtonUp(this, d.hover, mapToGlobal(pt));
        return;
    }
    if (e->button() != Qt::LeftButton || !d.pushed)
        return;
    // Taken here: the release goes to no parent, so nothing reads this
    // widget after a listener destroyed it.
    e->accept();
    // Both answers depend on pushed, which StopTabScrolling clears, so they are taken first. A
    // release outside the button's rectangle is no click.
    const bool closeClick = d.pushed == ButtonHandle(HANDLE_BUT_CLOSE) && d.closeRect.PtInRect(pt);
    const bool menuClick = d.pushed == ButtonHandle(HANDLE_BUT_MENU) && d.menuRect.PtInRect(pt);
    StopTabScrolling(d.timers, d.pushed, this);
    update();
    // A listener may destroy the control: nothing is touched after that.
    QPointer<CSUITabCtrl> alive(this);
    if (Private::Tab *t = d.Find(d.pushed, nullptr)) {
        (void)t;
        // The push, the grab and the drag state are all ended before OnDragStop, so a listener
        // that re-enters the control finds it idle.
        d.pushed = nullptr;
        if (mouseGrabber() == this)
            releaseMouse();
        if (d.dragging) {
            d.dragging = false;
            qApp->removeEventFilter(this);
            HTAB tab = Private::ToHandle(t);
            if (d.notify)
                d.notify->OnDragStop(this, tab, false);
        }
    }
    if (!alive)
        return;
    const QPoint screen = mapToGlobal(pt);
    if (d.notify && closeClick) {
        // The listener gets the address of a local copy, which stays valid if the control is laid
        // out again or destroyed during the call.
        const ui::CRect r = d.closeRect;
        d.pushed = ButtonHandle(HANDLE_BUT_CLOSE);
        d.notify->OnButtonCloseClick(this, &r, screen);
        if (!alive)
            return;
        d.pushed = nullptr;
        update();
    } else if (d.notify && menuClick) {
        const ui::CRect r = d.menuRect;
        d.pushed = ButtonHandle(HANDLE_BUT_MENU);
        d.notify->OnButtonMenuClick(this, &r, screen);
        if (!alive)
            return;
        d.pushed = nullptr;
        update();
    }
}

// Ends a tab press without a drop. A mere press is just released; a running drag also gets its
// order back and is reported with true as the last argument, where a drop passes false.
void CSUITabCtrl::CancelTabDragging()
{
    Private &d = *p;
    Private::Tab *t = d.Find(d.pushed, nullptr);
    if (!t)
        return;
    d.pushed = nullptr;
    if (mouseGrabber() == this)
        releaseMouse();
    if (!d.dragging)
        return;
    d.dragging = false;
    if (qApp)
        qApp->removeEventFilter(this);
    if (!d.savedOrder.empty()) {
        // Tabs deleted during the drag were already taken out of the saved order.
        d.tabs = d.savedOrder;
    }
    d.savedOrder.clear();
    if (d.notify)
        d.notify->OnDragStop(this, Private::ToHandle(t), true);
}

// Timer i of the array arrives here as id i + 1. The delay timers repeat by setting, so they are
// stopped by hand on their first tick and hand over to a 20 ms timer. With the default step of 15
// that is at most 750 units a second.
void CSUITabCtrl::OnTimer(int id)
{
    Private &d = *p;
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    switch (id) {
    case TIMER_SCROLL_LEFT_DELAY:
        d.timers[0].stop();
        if (d.pushed == ButtonHandle(HANDLE_BUT_SCROLLLEFT))
            d.timers[1].start(20);
        break;
    case TIMER_SCROLL_RIGHT_DELAY:
        d.timers[2].stop();
        if (d.pushed == ButtonHandle(HANDLE_BUT_SCROLLRIGHT))
            d.timers[3].start(20);
        break;
    case TIMER_SCROLL_LEFT:
        // Off the button the scrolling pauses but the timer runs on, so it resumes when the
        // pointer comes back.
        if (d.leftRect.PtInRect(cursor)) {
            d.scrollPos -= d.scrollStep;
            Update(true);
        }
        break;
    case TIMER_SCROLL_RIGHT:
        if (d.rightRect.PtInRect(cursor)) {
            d.scrollPos += d.scrollStep;
            Update(true);
        }
        break;
    default: break;
    }
}

bool CSUITabCtrl::IsTimerRunning(int id) const
{
    return id >= 1 && id <= 4 && p->timers[id - 1].isActive();
}

void CSUITabCtrl::wheelEvent(QWheelEvent *e)
{
    Private &d = *p;
    const QPoint pt = e->position().toPoint();
    if (d.wheel && d.behaviorValue == BehaviorScroll && d.tabsArea.PtInRect(pt)) {
        // Each event moves one step, whatever its size: deltas of -120 and -240 both add
        // scrollStep. A vertical delta of zero counts as forward.
        d.scrollPos += e->angleDelta().y() <= 0 ? d.scrollStep : -d.scrollStep;
        Update(true);
        e->accept();
        return;
    }
    QWidget::wheelEvent(e);
}

void CSUITabCtrl::leaveEvent(QEvent *e)
{
    // Only hover is dropped; pushed stays, so a held button or a drag survives the pointer
    // leaving.
    if (p->hover) {
        p->hover = nullptr;
        update();
    }
    QWidget::leaveEvent(e);
}

void CSUITabCtrl::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    // The control passes the focus on to the selected tab's window, if there is one.
    if (Private::Tab *sel = p->Find(p->selected, nullptr); sel && sel->wnd && !sel->wnd->hasFocus())
        sel->wnd->setFocus();
}

void CSUITabCtrl::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    if (p->hover) {
        p->hover = nullptr;
        update();
    }
}

bool CSUITabCtrl::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const QString text = p->tooltipsEnabled && p->tooltip ? p->tooltip->TextAt(help->pos()) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

bool CSUITabCtrl::eventFilter(QObject *watched, QEvent *e)
{
    // While a drag runs: Escape cancels it and reaches no other widget.
    if (p->dragging && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
        // One stroke can bring a ShortcutOverride and then a KeyPress; both are swallowed, but
        // only the second cancels.
        if (e->type() == QEvent::KeyPress)
            CancelTabDragging();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}
