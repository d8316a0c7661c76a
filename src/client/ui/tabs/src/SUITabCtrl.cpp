// The tab control (see SUITabCtrl.h): the tool-tip tools, construction, the
// managers and options, the tabs and their selection, geometry queries and the
// saved state. Its drawing is in SUITabCtrlDraw.cpp, its input in
// SUITabCtrlInput.cpp, the private part they share in SUITabCtrl_p.h.
#include "SUITabCtrl_p.h"

namespace {

constexpr std::int32_t kMaxStoredTabs = 100000; // a stored count above this is damage, not a tab list

} // namespace

// ---- Tooltip tools --------------------------------------------------------------------

void CSUITabToolTip::DelTool(int id)
{
    // Removes every tool stored under this id, so several rectangles added with one id go
    // together. An id that was never added changes nothing.
    std::erase_if(tools, [id](const Tool &t) { return t.id == id; });
}

// Nothing checks for an id that is already there: a second AddTool with the same id adds a second
// entry. To move or rename a tool, call DelTool first.
void CSUITabToolTip::AddTool(int id, const ui::CRect &rect, const QString &text)
{
    tools.push_back({id, rect, text});
}

QString CSUITabToolTip::TextAt(QPoint pt) const
{
    // Tools are tried in the order they were added, so where two rectangles overlap the older one
    // gives the text.
    for (const Tool &t : tools) {
        if (t.rect.PtInRect(pt))
            return t.text;
    }
    return {};
}

// ---- Construction ---------------------------------------------------------------------

CSUITabCtrl::CSUITabCtrl(QWidget *parent) : QWidget(parent), p(std::make_unique<Private>(this))
{
    // Without mouse tracking Qt sends move events only while a button is held, and the tab under a
    // freely moving cursor could not be followed.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

// The tool-tip manager and the listener are both called from here, so any that are set must
// outlive the control.
CSUITabCtrl::~CSUITabCtrl()
{
    // The end of the window: tooltip, tabs (each told to the listener), watchers.
    if (p->tooltipMgr && p->tooltip)
        p->tooltipMgr->DestroyToolTip(p->tooltip);
    p->tooltip = nullptr;
    DeleteAllTabs();
    // The handler reads p. Qt would cut this connection by itself only in the QObject destructor,
    // after p is gone, so a late focus change could reach freed state.
    if (p->focusWatch)
        QObject::disconnect(p->focusWatch);
    // qApp is null if the application object has already been destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

// Sets up the control as a child of parent and shows it. A null parent returns false before
// anything has been changed. Fonts and tip texts set before this call are kept; only those still
// unset get defaults.
bool CSUITabCtrl::Create(QWidget *parent, std::uint32_t, const QRect &rect, unsigned id)
{
    if (!parent)
        return false;
    p->preSelected = p->selected = p->hover = p->pushed = nullptr;
    p->scrollPos = 0;
    p->partialView = p->canLeft = p->canRight = p->dragging = p->active = false;
    setParent(parent);
    setGeometry(rect);
    ui::SetCtrlId(this, static_cast<int>(id));
    // A null pointer means that no font has been chosen. The control then points at its own copy
    // of the application font, and the raised generation number marks the font as changed.
    if (!p->fontNormal) {
        p->fontNormalOwned = QApplication::font();
        p->fontNormal = &p->fontNormalOwned;
        ++p->fontGeneration;
    }
    if (!p->fontSelect) {
        p->fontSelectOwned = QApplication::font();
        p->fontSelect = &p->fontSelectOwned;
        ++p->fontGeneration;
    }
    // Only empty texts are filled in, so a caller may set its own, for instance translated, tips
    // before Create.
    if (p->tipClose.isEmpty())
        p->tipClose = QStringLiteral("Close");
    if (p->tipMenu.isEmpty())
        p->tipMenu = QStringLiteral("Menu");
    if (p->tipLeft.isEmpty())
        p->tipLeft = QStringLiteral("Scroll Left");
    if (p->tipRight.isEmpty())
        p->tipRight = QStringLiteral("Scroll Right");
    // WatchCtrlActivity returns at once when the value does not change. Clearing the flag first
    // makes it drop the old connection and make a new one, with active starting from false.
    if (p->watch) {
        p->watch = false;
        WatchCtrlActivity(true);
    }
    // setParent leaves a widget hidden, even if it was visible before, so it has to be shown
    // again.
    show();
    return true;
}

// ---- Managers -------------------------------------------------------------------------

void CSUITabCtrl::SetDrawManager(Draw *m) { p->draw = m; }
CSUITabCtrl::Draw *CSUITabCtrl::GetDrawManager() const { return p->draw; }
// Null goes back to the private part, which implements this interface itself, so the setter cannot
// leave a null pointer behind. The behavior and ability setters follow the same rule.
void CSUITabCtrl::SetRecalcManager(IRecalc *m) { p->recalc = m ? m : p.get(); }
CSUITabCtrl::IRecalc *CSUITabCtrl::GetRecalcManager() const { return p->recalc; }
void CSUITabCtrl::SetBehaviorManager(IBehavior *m) { p->behavior = m ? m : p.get(); }
CSUITabCtrl::IBehavior *CSUITabCtrl::GetBehaviorManager() const { return p->behavior; }
void CSUITabCtrl::SetAbilityManager(Ability *m) { p->ability = m ? m : p.get(); }
CSUITabCtrl::Ability *CSUITabCtrl::GetAbilityManager() const { return p->ability; }
// Null is allowed and turns the notices off; the tab methods below test the pointer before each
// call.
void CSUITabCtrl::SetNotifyManager(Notify *m) { p->notify = m; }
CSUITabCtrl::Notify *CSUITabCtrl::GetNotifyManager() const { return p->notify; }

void CSUITabCtrl::SetToolTipManager(ToolTip *m)
{
    // Setting the same manager again keeps the current tool tip alive.
    if (m == p->tooltipMgr)
        return;
    // The tool tip has to go back to the manager it belongs to, so this happens before the pointer
    // is replaced. Afterwards the control has no tool tip, even if the new manager is not null.
    if (p->tooltipMgr && p->tooltip)
        p->tooltipMgr->DestroyToolTip(p->tooltip);
    p->tooltip = nullptr;
    p->tooltipMgr = m;
}
CSUITabCtrl::ToolTip *CSUITabCtrl::GetToolTipManager() const { return p->tooltipMgr; }

// ---- Options --------------------------------------------------------------------------

void CSUITabCtrl::SetLayout(Layout layout) { p->layout = layout == LayoutTop ? LayoutTop : LayoutBottom; }
CSUITabCtrl::Layout CSUITabCtrl::GetLayout() const { return p->layout; }
// Like the other plain option setters here, this only stores the value: it neither lays out nor
// repaints. EnsureTabVisible and the two scroll-to-end methods act only when the value is
// BehaviorScroll.
void CSUITabCtrl::SetBehavior(Behavior behavior) { p->behaviorValue = behavior; }
CSUITabCtrl::Behavior CSUITabCtrl::GetBehavior() const { return static_cast<Behavior>(p->behaviorValue); }
void CSUITabCtrl::ShowBorder(bool show) { p->border = show; }
bool CSUITabCtrl::IsBorderVisible() const { return p->border; }
void CSUITabCtrl::EqualTabsSize(bool equal) { p->equalSize = equal; }
bool CSUITabCtrl::IsEqualTabsSize() const { return p->equalSize; }
void CSUITabCtrl::EnableTabRemove(bool remove) { p->tabRemove = remove; }
bool CSUITabCtrl::IsTabRemoveEnable() const { return p->tabRemove; }
void CSUITabCtrl::HideAllTab(bool hide) { p->hideAll = hide; }
bool CSUITabCtrl::IsHideAllTab() const { return p->hideAll; }
void CSUITabCtrl::HideSingleTab(bool hide) { p->hideSingle = hide; }
bool CSUITabCtrl::IsHideSingleTab() const { return p->hideSingle; }
void CSUITabCtrl::EnableToolTip(bool enable) { p->tooltipsEnabled = enable; }
bool CSUITabCtrl::IsToolTipEnable() const { return p->tooltipsEnabled; }
void CSUITabCtrl::EnableMouseWheelTabsScroll(bool enable) { p->wheel = enable; }
bool CSUITabCtrl::IsMouseWheelTabsScrollEnable() const { return p->wheel; }
void CSUITabCtrl::ShowButtonClose(bool show) { p->btnClose = show; }
bool CSUITabCtrl::IsButtonCloseVisible() const { return p->btnClose; }
void CSUITabCtrl::ShowButtonMenu(bool show) { p->btnMenu = show; }
bool CSUITabCtrl::IsButtonMenuVisible() const { return p->btnMenu; }
void CSUITabCtrl::ShowButtonsScroll(bool show) { p->btnScroll = show; }
bool CSUITabCtrl::IsButtonsScrollVisible() const { return p->btnScroll; }
void CSUITabCtrl::SetIsCtrlFixedWidth(bool fixed) { p->fixedWidthOn = fixed; }
bool CSUITabCtrl::GetIsCtrlFixedWidth() const { return p->fixedWidthOn; }
void CSUITabCtrl::SetCtrlFixedWidth(int width) { p->fixedWidth = width; }
int CSUITabCtrl::GetCtrlFixedWidth() const { return p->fixedWidth; }
void CSUITabCtrl::SetIsCtrlFixedHeight(bool fixed) { p->fixedHeightOn = fixed; }
bool CSUITabCtrl::GetIsCtrlFixedHeight() const { return p->fixedHeightOn; }
// The value counts only while the fixed height is switched on. CalcCtrlAreaHeight then returns it
// as it stands, with no padding added.
void CSUITabCtrl::SetCtrlFixedHeiht(int height) { p->fixedHeight = height; }
int CSUITabCtrl::GetCtrlFixedHeight() const { return p->fixedHeight; }
void CSUITabCtrl::SetTabsScrollingStep(int step) { p->scrollStep = step; }
int CSUITabCtrl::GetTabsScrollingStep() const { return p->scrollStep; }
bool CSUITabCtrl::IsWatchCtrlActivity() const { return p->watch; }
bool CSUITabCtrl::IsActive() const { return p->active; }

// Follows the application's focus to keep the active flag, which tells whether the focus is on
// this control or on a widget inside it.
void CSUITabCtrl::WatchCtrlActivity(bool watch)
{
    if (watch == p->watch)
        return;
    p->watch = watch;
    // The flag starts as false in both directions. After switching on, it is first worked out at
    // the next focus change, not from the widget that has the focus now.
    p->active = false;
    if (p->focusWatch)
        QObject::disconnect(p->focusWatch);
    if (watch) {
        p->focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            // now is null when the focus leaves the application, and that counts as outside.
            // Moving the focus between two children of the control leaves the flag as it was and
            // causes no repaint.
            const bool inside = now && (now == this || isAncestorOf(now));
            if (inside != p->active) {
                p->active = inside;
                update();
            }
        });
    }
}

// ---- Tabs -----------------------------------------------------------------------------

CSUITabCtrl::HTAB CSUITabCtrl::AddTab(QWidget *wnd, const wchar_t *text, int image, bool recalc, bool redraw)
{
    // The control owns this object until DeleteTab or DeleteAllTabs deletes it. The window passed
    // in is only referred to and is not deleted with the tab.
    auto *t = new Private::Tab;
    t->wnd = wnd;
    t->image = image;
    t->text = text ? QString::fromWCharArray(text) : QString();
    // The listener hears of a new tab twice: here while the tab is not yet in the list, so there
    // is no handle to pass, and again below once the handle can be used.
    if (p->notify)
        p->notify->OnTabPreInsert(this, wnd, text, image);
    p->tabs.push_back(t);
    // live must hold the same tabs as the list; the delete methods take a tab out of both.
    p->live.insert(t);
    // Only the selected tab's window may show, so with a selection in place the new window is
    // hidden. With none, the first enabled tab is selected silently: OnTabSelected is not sent
    // from here.
    if (p->selected) {
        p->Hide(wnd);
    } else {
        p->selected = p->FirstEnabled();
    }
    if (p->notify)
        p->notify->OnTabInserted(this, Private::ToHandle(t));
    // When adding many tabs, pass false for recalc and call Update once at the end, which saves a
    // layout for each tab.
    if (recalc) {
        Update(redraw);
    }
    return Private::ToHandle(t);
}

// Works like AddTab, but the new tab takes the place of before, which moves one to the right with
// all that follow: inserting X before B in A, B gives A, X, B.
CSUITabCtrl::HTAB CSUITabCtrl::InsertTab(HTAB before, QWidget *wnd, const wchar_t *text, int image, bool recalc,
                                         bool redraw)
{
    const int at = p->IndexOf(before);
    // Buttons use the same handle type as tabs but have no place in the list, so their handles are
    // refused as well. The listener has not been told anything at this point.
    if (at < 0 || Private::IsButton(before)) {
        TabLog("InsertTab: the handle is no tab of this control");
        return nullptr;
    }
    auto *t = new Private::Tab;
    t->wnd = wnd;
    t->image = image;
    t->text = text ? QString::fromWCharArray(text) : QString();
    if (p->notify)
        p->notify->OnTabPreInsert(this, wnd, text, image);
    p->tabs.insert(p->tabs.begin() + at, t);
    p->live.insert(t);
    if (p->selected)
        p->Hide(wnd);
    else
        p->selected = p->FirstEnabled();
    if (p->notify)
        p->notify->OnTabInserted(this, Private::ToHandle(t));
    if (recalc)
        Update(redraw);
    return Private::ToHandle(t);
}

// Removes one tab and frees it; the handle is invalid afterwards. There is no Update here, so the
// caller has to lay out and repaint when it has finished deleting.
void CSUITabCtrl::DeleteTab(HTAB tab)
{
    Private::Tab *t = p->Find(tab, "DeleteTab: the handle is no tab of this control");
    if (!t)
        return;
    if (p->pushed == tab) {
        // Stops scrolling (nothing runs for a tab) and cancels the drag.
        CancelTabDragging();
    }
    if (p->hover == tab)
        p->hover = nullptr;
    const int index = p->IndexOf(tab);
    // The selection passes to the next enabled tab on the right, else to the nearest on the left,
    // else to nothing. With A, B, C all enabled, deleting B selects C and deleting C selects B.
    // This must run while the tab is still in the list, as the search starts from its index.
    if (p->selected == tab) {
        HTAB next = p->NextEnabled(index);
        if (!next)
            next = p->PrevEnabled(index);
        p->selected = next;
    }
    if (p->preSelected == tab)
        p->preSelected = nullptr;
    // A window that has since been given another parent is no longer this control's to hide.
    if (t->wnd && t->wnd->parentWidget() == this)
        t->wnd->hide();
    // The tab is still in the list and not yet freed, so the listener can read its text, data and
    // window through the handle.
    if (p->notify)
        p->notify->OnTabDeleted(this, tab);
    // A drag in progress must not bring the deleted tab back on cancel.
    std::erase(p->savedOrder, t);
    p->tabs.erase(p->tabs.begin() + index);
    p->live.erase(t);
    delete t;
    // With no tabs left, an old scroll offset would shift the first tab added later.
    if (p->tabs.empty()) {
        p->scrollPos = 0;
        p->partialView = p->canLeft = p->canRight = false;
    }
}

void CSUITabCtrl::DeleteAllTabs()
{
    // Timer ids run from 1 to 4 and the array from 0. The timers stop first so that no tick can
    // act on tabs that are going away.
    for (int id = 1; id <= 4; ++id)
        p->timers[id - 1].stop();
    // Has to come before the tabs are freed, because cancelling a drag can put back the saved tab
    // order, which refers to them.
    CancelTabDragging();
    for (Private::Tab *t : p->tabs) {
        if (p->notify)
            p->notify->OnTabDeleted(this, Private::ToHandle(t));
        if (t->wnd && t->wnd->parentWidget() == this)
            t->wnd->hide();
        delete t;
    }
    p->tabs.clear();
    p->live.clear();
    p->savedOrder.clear();
    // These handles all referred to tabs just freed or to buttons. Unlike in DeleteTab, the
    // selection does not move from tab to tab on the way.
    p->selected = p->hover = p->pushed = p->preSelected = nullptr;
    p->scrollPos = 0;
    p->partialView = p->canLeft = p->canRight = false;
}

// Moves a tab so that it stands directly before another; despite the name nothing is deleted.
// Selection, window and handle stay as they are, and no notice or Update follows.
void CSUITabCtrl::RemoveTabBefore(HTAB before, HTAB tab)
{
    if (before == tab)
        return;
    Private::Tab *b = p->Find(before, "RemoveTabBefore: the handle is no tab of this control");
    Private::Tab *t = p->Find(tab, "RemoveTabBefore: the handle is no tab of this control");
    if (!b || !t)
        return;
    const int ti = p->IndexOf(tab), bi = p->IndexOf(before);
    if (ti + 1 == bi)
        return; // already there
    p->tabs.erase(p->tabs.begin() + ti);
    // The index of before is looked up again because the erase may have shifted it. Moving A
    // before D in A, B, C, D: D drops from 3 to 2 once A is out, and inserting at 2 gives B, C, A,
    // D.
    p->tabs.insert(p->tabs.begin() + p->IndexOf(before), t);
}

void CSUITabCtrl::RemoveTabAfter(HTAB after, HTAB tab)
{
    if (after == tab)
        return;
    Private::Tab *a = p->Find(after, "RemoveTabAfter: the handle is no tab of this control");
    Private::Tab *t = p->Find(tab, "RemoveTabAfter: the handle is no tab of this control");
    if (!a || !t)
        return;
    const int ti = p->IndexOf(tab), ai = p->IndexOf(after);
    if (ai + 1 == ti)
        return;
    p->tabs.erase(p->tabs.begin() + ti);
    // Again the index is taken after the erase. Moving A after C in A, B, C, D: C is then at 1, so
    // A goes in at 2 and the result is B, C, A, D.
    p->tabs.insert(p->tabs.begin() + p->IndexOf(after) + 1, t);
}

// Copies what describes the tab, also between two controls. The window, the rectangle and the
// stored width stay with the target. A null source does nothing.
void CSUITabCtrl::CopyTabContent(HTAB dst, const CSUITabCtrl *source, HTAB src)
{
    Private::Tab *d = p->Find(dst, "CopyTabContent: the target is no tab of this control");
    Private::Tab *s = source ? source->p->Find(src, "CopyTabContent: the source is no tab of its control") : nullptr;
    if (!d || !s)
        return;
    d->text = s->text;
    d->tooltip = s->tooltip;
    d->image = s->image;
    d->data = s->data;
    d->disabled = s->disabled;
}

void CSUITabCtrl::SetTabText(HTAB tab, const wchar_t *text)
{
    if (Private::Tab *t = p->Find(tab, "SetTabText: unknown handle"))
        t->text = text ? QString::fromWCharArray(text) : QString();
}
QString CSUITabCtrl::GetTabText(HTAB tab) const
{
    const Private::Tab *t = p->Find(tab, "GetTabText: unknown handle");
    return t ? t->text : QString();
}
void CSUITabCtrl::SetTabImage(HTAB tab, int image)
{
    if (Private::Tab *t = p->Find(tab, "SetTabImage: unknown handle"))
        t->image = image;
}
int CSUITabCtrl::GetTabImage(HTAB tab) const
{
    const Private::Tab *t = p->Find(tab, "GetTabImage: unknown handle");
    return t ? t->image : -1;
}
// Only changes the reference: the old window is not hidden and the new one is neither placed nor
// shown. SelectTab does that when the tab is next selected.
void CSUITabCtrl::SetTabWindow(HTAB tab, QWidget *wnd)
{
    if (Private::Tab *t = p->Find(tab, "SetTabWindow: unknown handle"))
        t->wnd = wnd;
}
QWidget *CSUITabCtrl::GetTabWindow(HTAB tab) const
{
    const Private::Tab *t = p->Find(tab, "GetTabWindow: unknown handle");
    return t ? t->wnd.data() : nullptr;
}
void CSUITabCtrl::SetTabData(HTAB tab, qint64 data)
{
    if (Private::Tab *t = p->Find(tab, "SetTabData: unknown handle"))
        t->data = data;
}
// An unknown handle gives 0, which cannot be told apart from a stored 0; use IsTabExist when it
// matters.
qint64 CSUITabCtrl::GetTabData(HTAB tab) const
{
    const Private::Tab *t = p->Find(tab, "GetTabData: unknown handle");
    return t ? t->data : 0;
}
void CSUITabCtrl::SetTabTooltipText(HTAB tab, const wchar_t *text)
{
    if (Private::Tab *t = p->Find(tab, "SetTabTooltipText: unknown handle"))
        t->tooltip = text ? QString::fromWCharArray(text) : QString();
}
QString CSUITabCtrl::GetTabTooltipText(HTAB tab) const
{
    const Private::Tab *t = p->Find(tab, "GetTabTooltipText: unknown handle");
    return t ? t->tooltip : QString();
}
// Disabling the selected tab does not move the selection. The flag keeps SelectTab from choosing
// the tab later.
void CSUITabCtrl::DisableTab(HTAB tab, bool disable)
{
    if (Private::Tab *t = p->Find(tab, "DisableTab: unknown handle"))
        t->disabled = disable;
}
bool CSUITabCtrl::IsTabDisabled(HTAB tab) const
{
    const Private::Tab *t = p->Find(tab, "IsTabDisabled: unknown handle");
    return t && t->disabled;
}

// ---- Enumeration and selection --------------------------------------------------------

int CSUITabCtrl::GetNumberTabs() const { return static_cast<int>(p->tabs.size()); }

CSUITabCtrl::HTAB CSUITabCtrl::GetTabHandleByIndex(int index) const
{
    // An index out of range gives null instead of failing; LoadState relies on this for a stored
    // selection that no longer fits.
    if (index < 0 || index >= static_cast<int>(p->tabs.size()))
        return nullptr;
    return Private::ToHandle(p->tabs[static_cast<std::size_t>(index)]);
}

int CSUITabCtrl::GetTabIndexByHandle(HTAB tab) const { return Private::IsButton(tab) ? -1 : p->IndexOf(tab); }
bool CSUITabCtrl::IsTabExist(HTAB tab) const { return GetTabIndexByHandle(tab) >= 0; }

CSUITabCtrl::HTAB CSUITabCtrl::GetTabWithWindowID(int id) const
{
    for (Private::Tab *t : p->tabs) {
        // Tabs without a window are passed over, so id 0 does not find them. If two windows share
        // an id, the leftmost tab is returned.
        if (t->wnd && ui::GetCtrlId(t->wnd) == id)
            return Private::ToHandle(t);
    }
    return nullptr;
}

CSUITabCtrl::HTAB CSUITabCtrl::GetFirstEnableTab() const { return p->FirstEnabled(); }

CSUITabCtrl::HTAB CSUITabCtrl::GetPrevEnableTab(HTAB tab) const
{
    const int i = GetTabIndexByHandle(tab);
    return i < 0 ? nullptr : p->PrevEnabled(i);
}

CSUITabCtrl::HTAB CSUITabCtrl::GetNextEnableTab(HTAB tab) const
{
    const int i = GetTabIndexByHandle(tab);
    return i < 0 ? nullptr : p->NextEnabled(i);
}

// Negative when a stands left of b, positive when it stands right of it, 0 when they are the same.
// One pass is enough: whichever handle turns up first is the one on the left. If neither is found
// the result is -1.
int CSUITabCtrl::CompareTabsPosition(HTAB a, HTAB b) const
{
    if (a == b)
        return 0;
    for (Private::Tab *t : p->tabs) {
        if (Private::ToHandle(t) == b)
            return 1;
        if (Private::ToHandle(t) == a)
            return -1;
    }
    return -1;
}

void CSUITabCtrl::SelectTab(HTAB tab)
{
    Private::Tab *t = p->Find(tab, "SelectTab: the handle is no tab of this control");
    // Selecting the current tab again does nothing, so the listener gets no repeated
    // OnTabSelected.
    if (!t || tab == p->selected || t->disabled)
        return;
    ui::CRect target = p->wndsArea;
    const ui::CRect pad = GetWindowsAreaPadding();
    // The window fills the windows area less its padding: an area from (0, 30) to (400, 300) with
    // a padding of 2 on each side gives (2, 32) to (398, 298).
    target.DeflateRect(pad.left, pad.top, pad.right, pad.bottom);
    if (t->wnd) {
        // mapTo needs this control to be an ancestor of the window. The position is compared first
        // so that a window already in place is not resized again.
        const QRect now(t->wnd->mapTo(this, QPoint(0, 0)), t->wnd->size());
        if (now != target.toQRect())
            t->wnd->setGeometry(target.toQRect());
        t->wnd->show();
    }
    // The old window is hidden only after the new one is showing, so the area does not stand empty
    // in between.
    if (Private::Tab *old = p->Find(p->selected, nullptr))
        p->Hide(old->wnd);
    p->preSelected = p->selected;
    p->selected = tab;
    p->hover = tab;
    // Sent after the fields are set, so GetSelectedTab and GetPreSelectedTab already give the new
    // state inside the listener.
    if (p->notify)
        p->notify->OnTabSelected(this, tab);
    Update(true);
}

CSUITabCtrl::HTAB CSUITabCtrl::GetSelectedTab() const { return p->selected; }
CSUITabCtrl::HTAB CSUITabCtrl::GetPreSelectedTab() const { return p->preSelected; }
// hover and pushed can hold a button as well as a tab; these two getters report null for a button.
CSUITabCtrl::HTAB CSUITabCtrl::GetTabUnderCursor() const { return Private::IsButton(p->hover) ? nullptr : p->hover; }
CSUITabCtrl::HTAB CSUITabCtrl::GetPushedTab() const { return Private::IsButton(p->pushed) ? nullptr : p->pushed; }
CSUITabCtrl::HTAB CSUITabCtrl::HitTest(QPoint pt) const { return p->behavior->HitTest(this, p.get(), pt); }

void CSUITabCtrl::EnsureTabVisible(HTAB tab)
{
    Private::Tab *t = p->Find(tab, "EnsureTabVisible: unknown handle");
    if (!t || p->behaviorValue != BehaviorScroll)
        return;
    // Shifts the scroll offset by just the part that is cut off. With an area from 20 to 200, a
    // tab starting at -10 lowers it by 30, and one ending at 250 raises it by 50. The rectangles
    // come from the last layout, and the change shows only after the next one.
    if (t->rect.left < p->tabsArea.left)
        p->scrollPos -= p->tabsArea.left - t->rect.left;
    else if (t->rect.right > p->tabsArea.right)
        p->scrollPos += t->rect.right - p->tabsArea.right;
}

void CSUITabCtrl::ScrollTabsToBegin()
{
    if (p->behaviorValue == BehaviorScroll)
        p->scrollPos = 0;
}
void CSUITabCtrl::ScrollTabsToEnd()
{
    // maxScroll is the value from the last layout, so after adding tabs call Update before this.
    if (p->behaviorValue == BehaviorScroll)
        p->scrollPos = p->maxScroll;
}
int CSUITabCtrl::GetScrollPos() const { return p->scrollPos; }
int CSUITabCtrl::GetMaxScrollPos() const { return p->maxScroll; }
bool CSUITabCtrl::IsPartialView() const { return p->partialView; }
bool CSUITabCtrl::CanScrollLeft() const { return p->canLeft; }
bool CSUITabCtrl::CanScrollRight() const { return p->canRight; }
bool CSUITabCtrl::IsTabDragging() const { return p->dragging; }

// ---- Geometry -------------------------------------------------------------------------

ui::CRect CSUITabCtrl::GetCtrlArea() const { return p->ctrlArea; }
ui::CRect CSUITabCtrl::GetTabsArea() const { return p->tabsArea; }
ui::CRect CSUITabCtrl::GetWindowsArea() const { return p->wndsArea; }
ui::CRect CSUITabCtrl::GetButtonCloseRect() const { return p->closeRect; }
ui::CRect CSUITabCtrl::GetButtonMenuRect() const { return p->menuRect; }
ui::CRect CSUITabCtrl::GetButtonScrollLeftRect() const { return p->leftRect; }
ui::CRect CSUITabCtrl::GetButtonScrollRightRect() const { return p->rightRect; }
ui::CRect CSUITabCtrl::GetTabRect(HTAB tab) const
{
    const Private::Tab *t = p->Find(tab, "GetTabRect: unknown handle");
    return t ? t->rect : ui::CRect();
}
int CSUITabCtrl::GetTabStoredWidth(HTAB tab) const
{
    const Private::Tab *t = p->Find(tab, "GetTabStoredWidth: unknown handle");
    return t ? t->width : 0;
}

bool CSUITabCtrl::IsTabVisible(HTAB tab, bool *partially) const
{
    const Private::Tab *t = p->Find(tab, "IsTabVisible: unknown handle");
    // Set before the handle is checked, so the caller gets a defined value even for an unknown
    // tab.
    if (partially)
        *partially = false;
    if (!t)
        return false;
    // In a very narrow control the right edge may fall left of the left one; the area then counts
    // as having no width.
    const int areaLeft = p->tabsArea.left, areaRight = std::max(p->tabsArea.right, p->tabsArea.left);
    // Touching an edge is not enough. With an area from 20 to 200, a tab from 180 to 240 is
    // visible in part, and one from 200 to 260 is not visible.
    const bool visible = t->rect.right > areaLeft && t->rect.left < areaRight;
    if (partially && visible)
        *partially = t->rect.left < areaLeft || t->rect.right > areaRight;
    return visible;
}

int CSUITabCtrl::CalcCtrlAreaHeight()
{
    if (p->fixedHeightOn)
        return p->fixedHeight;
    const ui::CRect pad = GetTabPadding();
    // The tallest of both image lists and the text decides, whatever the tabs use at the moment,
    // so disabling a tab does not change the height. With images of 16, text of 13 and tab padding
    // of 3 and 3 this is 22; button images of 14 and area padding of 2 and 2 then give 26.
    const int inner =
        pad.top + std::max({p->ImageHeight(p->normalImages), p->ImageHeight(p->disabledImages), p->TextHeight()}) +
        pad.bottom;
    const ui::CRect area = GetControlAreaPadding();
    return std::max(p->ImageHeight(p->sysImages), inner) + area.top + area.bottom;
}

// ---- Button tooltips ------------------------------------------------------------------

void CSUITabCtrl::SetButtonCloseToolTipText(const wchar_t *t) { p->tipClose = t ? QString::fromWCharArray(t) : QString(); }
QString CSUITabCtrl::GetButtonCloseToolTipText() const { return p->tipClose; }
// Null clears the text, as in the other three setters. A text left empty before Create is replaced
// there by the default; cleared afterwards, it stays empty.
void CSUITabCtrl::SetButtonMenuToolTipText(const wchar_t *t) { p->tipMenu = t ? QString::fromWCharArray(t) : QString(); }
QString CSUITabCtrl::GetButtonMenuToolTipText() const { return p->tipMenu; }
void CSUITabCtrl::SetButtonScrollLeftToolTipText(const wchar_t *t) { p->tipLeft = t ? QString::fromWCharArray(t) : QString(); }
QString CSUITabCtrl::GetButtonScrollLeftToolTipText() const { return p->tipLeft; }
void CSUITabCtrl::SetButtonScrollRightToolTipText(const wchar_t *t) { p->tipRight = t ? QString::fromWCharArray(t) : QString(); }
QString CSUITabCtrl::GetButtonScrollRightToolTipText() const { return p->tipRight; }
// Null while no tool tip exists. The pointer must not be kept across SetToolTipManager, which
// destroys the object.
CSUITabToolTip *CSUITabCtrl::GetToolTip() const { return p->tooltip; }

// ---- State ----------------------------------------------------------------------------

bool CSUITabCtrl::SaveState(QDataStream *ar) const
{
    if (!ar)
        return false;
    // The byte order is fixed so that the data reads the same on every machine. The setting stays
    // on the caller's stream afterwards.
    ar->setByteOrder(QDataStream::LittleEndian);
    // The data is the tab count, then the selected index if there is more than one tab, then one
    // window id per tab, each in 4 bytes. Three tabs take 20 bytes, one takes 8, none takes 4.
    // LoadState must read in exactly this order.
    const auto count = static_cast<qint32>(p->tabs.size());
    *ar << count;
    if (count > 1)
        *ar << static_cast<qint32>(p->IndexOf(p->selected));
    for (Private::Tab *t : p->tabs)
        *ar << static_cast<qint32>(t->wnd ? ui::GetCtrlId(t->wnd) : 0);
    return ar->status() == QDataStream::Ok;
}

// Puts the existing tabs into the stored order and selects the stored one. It creates and deletes
// no tabs; they are matched by window id, so they must be added with their windows before this
// call.
bool CSUITabCtrl::LoadState(QDataStream *ar)
{
    if (!ar)
        return false;
    ar->setByteOrder(QDataStream::LittleEndian);
    qint32 count = 0;
    *ar >> count;
    if (ar->status() != QDataStream::Ok)
        return false;
    // An empty stored list is valid and leaves the tabs as they are.
    if (count < 1)
        return true;
    // Checked before the vector is made, so a damaged count cannot ask for a huge block of memory.
    if (count > kMaxStoredTabs)
        return false;
    qint32 selected = -1;
    if (count > 1)
        *ar >> selected;
    std::vector<qint32> ids(static_cast<std::size_t>(count));
    // A failed read leaves the stream in its error state, so one check after the loop covers the
    // selected index and all ids.
    for (qint32 &id : ids)
        *ar >> id;
    // A stored value shorter than its count says: damaged, the order stays.
    if (ar->status() != QDataStream::Ok)
        return false;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        HTAB tab = GetTabWithWindowID(ids[i]);
        // Tabs moved in earlier rounds keep their new places.
        if (!tab)
            return true; // stops here, no selection change
        // The last id needs no move: once the others stand in front, its tab is already behind
        // them. With ids 30, 10, 20 and a stored order of 10, 20, 30, the first round gives 10,
        // 30, 20 and the second 10, 20, 30.
        if (i + 1 < ids.size()) {
            Private::Tab *t = p->Find(tab, nullptr);
            const int from = p->IndexOf(tab);
            p->tabs.erase(p->tabs.begin() + from);
            const std::size_t to = std::min(i, p->tabs.size());
            p->tabs.insert(p->tabs.begin() + static_cast<std::ptrdiff_t>(to), t);
        }
    }
    // The stored index refers to the stored order, so it can be used only after the tabs have been
    // moved. SelectTab still ignores it if that tab is disabled.
    if (selected != -1) {
        if (HTAB tab = GetTabHandleByIndex(selected))
            SelectTab(tab);
    }
    return true;
}

bool CSUITabCtrl::SaveState(QSettings *settings, const wchar_t *section, const wchar_t *entry) const
{
    if (!settings || !section || !entry)
        return false;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    if (!SaveState(&out))
        return false;
    settings->setValue(QString::fromWCharArray(section) + QLatin1Char('/') + QString::fromWCharArray(entry), bytes);
    // Writes the value out now, so that the status below also covers a failure to write the store.
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool CSUITabCtrl::LoadState(QSettings *settings, const wchar_t *section, const wchar_t *entry)
{
    if (!settings || !section || !entry)
        return false;
    const QVariant v =
        settings->value(QString::fromWCharArray(section) + QLatin1Char('/') + QString::fromWCharArray(entry));
    // No stored value, as on a first run, returns false and leaves the tabs alone. A value that
    // holds no bytes fails later, when the count cannot be read.
    if (!v.isValid())
        return false;
    QByteArray bytes = v.toByteArray();
    QDataStream in(&bytes, QIODevice::ReadOnly);
    return LoadState(&in);
}
