// The tab control: model, layout, painting and input.
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>


#include <QApplication>
#include <QDataStream>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

constexpr std::uint32_t kClrNone = 0xFFFFFFFF;
constexpr std::int32_t kMaxStoredTabs = 100000; // a stored count above this is damage, not a tab list

QRgb TabColorRefToRgb(std::uint32_t c)
{
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

void TabLog(const char *what)
{
    qWarning("CSUITabCtrl: %s", what);
}

} // namespace

// ---- Tooltip tools --------------------------------------------------------------------

void CSUITabToolTip::DelTool(int id)
{
    std::erase_if(tools, [id](const Tool &t) { return t.id == id; });
}

void CSUITabToolTip::AddTool(int id, const ui::CRect &rect, const QString &text)
{
    tools.push_back({id, rect, text});
}

QString CSUITabToolTip::TextAt(QPoint pt) const
{
    for (const Tool &t : tools) {
        if (t.rect.PtInRect(pt))
            return t.text;
    }
    return {};
}

// ---- Private part ---------------------------------------------------------------------

struct CSUITabCtrl::Private : public CSUITabCtrl::IRecalc, public CSUITabCtrl::IBehavior, public CSUITabCtrl::Ability {
    struct Tab {
        QPointer<QWidget> wnd;
        int image = -1;
        QString text;
        QString tooltip;
        bool disabled = false;
        qint64 data = 0;
        ui::CRect rect;
        int width = 0;
        // The text's measured width and what it was measured for (text, fonts).
        QString measuredText;
        int measuredFonts = -1;
        int textWidth = 0;
    };

    explicit Private(CSUITabCtrl *o) : owner(o)
    {
        for (int i = 0; i < 4; ++i) {
            timers[i].setSingleShot(false);
            QObject::connect(&timers[i], &QTimer::timeout, o, [o, i] { o->OnTimer(i + 1); });
        }
    }
    ~Private() override
    {
        for (Tab *t : tabs)
            delete t;
    }

    CSUITabCtrl *owner;
    Draw *draw = nullptr;
    IRecalc *recalc = this;
    IBehavior *behavior = this;
    ToolTip *tooltipMgr = nullptr;
    Ability *ability = this;
    Notify *notify = nullptr;
    Layout layout = LayoutTop;
    int behaviorValue = BehaviorScale;

    QImage sysOwned, normalOwned, disabledOwned;
    const QImage *sysImages = nullptr, *normalImages = nullptr, *disabledImages = nullptr;
    int sysWidth = 0, imagesWidth = 0;
    std::uint32_t sysTransp = kClrNone, imagesTransp = kClrNone;

    QCursor cursorOwned;
    const QCursor *cursor = nullptr;
    QFont fontNormalOwned, fontSelectOwned;
    int fontGeneration = 0; // changes with either font: cached text widths are measured again
    const QFont *fontNormal = nullptr, *fontSelect = nullptr;
    QString tipClose, tipMenu, tipLeft, tipRight;
    int scrollStep = 15;

    bool border = true, equalSize = false, tabRemove = false, hideAll = false, hideSingle = false,
         tooltipsEnabled = true, wheel = true, btnClose = true, btnMenu = true, btnScroll = true, watch = false;
    bool fixedWidthOn = false, fixedHeightOn = false;
    int fixedWidth = 90, fixedHeight = 32;

    std::vector<Tab *> tabs;
    std::unordered_set<const Tab *> live; // the records in tabs: handles are checked against it
    std::vector<Tab *> savedOrder;

    HTAB preSelected = nullptr, selected = nullptr, hover = nullptr, pushed = nullptr;
    int scrollPos = 0, maxScroll = 0;
    bool partialView = false, canLeft = false, canRight = false, dragging = false;
    QPoint pressPoint;
    bool active = false;

    ui::CRect ctrlArea, tabsArea, wndsArea, closeRect, menuRect, leftRect, rightRect;
    CSUITabToolTip *tooltip = nullptr;
    QTimer timers[4];
    QMetaObject::Connection focusWatch;

    // ---- built-in recalc ----
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 1; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *, IRecalc *) override
    {
        return layout == LayoutTop ? ui::CRect(3, 1, 3, 2) : ui::CRect(3, 2, 3, 1);
    }
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetTabHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetTabPadding(const CSUITabCtrl *, IRecalc *) override { return {5, 3, 5, 3}; }
    int GetTabImageTextSpace(const CSUITabCtrl *, IRecalc *) override { return 3; }
    int GetTabExtraWidth(const CSUITabCtrl *, IRecalc *, HTAB) override { return 0; }
    int GetTabMinWidth(const CSUITabCtrl *ctrl, IRecalc *) override
    {
        const ui::CRect pad = recalc->GetTabPadding(ctrl, this);
        const int normal = normalImages ? imagesWidth : 0, disabledW = disabledImages ? imagesWidth : 0;
        return std::max(normal, disabledW) + pad.left + pad.right;
    }
    ui::CRect GetButtonsHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {9, 0, 2, 0}; }
    ui::CRect GetButtonCloseHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetButtonMenuHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {0, 0, 2, 0}; }
    ui::CRect GetButtonScrollLeftHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetButtonScrollRightHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {0, 0, 8, 0}; }

    // ---- built-in behavior ----
    HTAB HitTest(const CSUITabCtrl *, IBehavior *, QPoint pt) override
    {
        if (!tabsArea.PtInRect(pt))
            return nullptr;
        for (Tab *t : tabs) {
            if (t->rect.PtInRect(pt))
                return ToHandle(t);
        }
        return nullptr;
    }
    bool SetCursor(const CSUITabCtrl *ctrl, IBehavior *) override
    {
        if (!cursor)
            return false;
        const QPoint pt = owner->mapFromGlobal(QCursor::pos());
        if (behavior->HitTest(ctrl, this, pt)) {
            owner->setCursor(*cursor);
            return true;
        }
        return false;
    }

    // ---- built-in ability ----
    bool CanShowButtonClose(const CSUITabCtrl *) override { return true; }
    bool CanShowButtonMenu(const CSUITabCtrl *) override { return true; }
    bool CanShowButtonScroll(const CSUITabCtrl *) override { return true; }

    // ---- helpers ----
    static HTAB ToHandle(Tab *t) { return reinterpret_cast<HTAB>(t); }
    static bool IsButton(HTAB h)
    {
        const auto v = reinterpret_cast<std::uintptr_t>(h);
        return v >= 1 && v <= 4;
    }
    // The record of a handle of this control; null (and logged) otherwise.
    Tab *Find(HTAB h, const char *what) const
    {
        if (h && !IsButton(h)) {
            auto *t = reinterpret_cast<const Tab *>(h);
            if (live.count(t))
                return const_cast<Tab *>(t);
        }
        if (what)
            TabLog(what);
        return nullptr;
    }
    int IndexOf(HTAB h) const
    {
        if (!h || IsButton(h) || !live.count(reinterpret_cast<const Tab *>(h)))
            return -1;
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (ToHandle(tabs[i]) == h)
                return static_cast<int>(i);
        }
        return -1;
    }
    HTAB NextEnabled(int from) const
    {
        for (std::size_t i = static_cast<std::size_t>(from + 1); i < tabs.size(); ++i) {
            if (!tabs[i]->disabled)
                return ToHandle(tabs[i]);
        }
        return nullptr;
    }
    HTAB PrevEnabled(int from) const
    {
        for (int i = from - 1; i >= 0; --i) {
            if (!tabs[static_cast<std::size_t>(i)]->disabled)
                return ToHandle(tabs[static_cast<std::size_t>(i)]);
        }
        return nullptr;
    }
    HTAB FirstEnabled() const { return NextEnabled(-1); }
    void Hide(QWidget *w) const
    {
        if (w)
            w->hide();
    }
    // The larger width in the normal and the selected font, kept with the
    // tab until its text or a font changes (metrics made once per layout pass).
    // Rounded up from the exact advance: a width rounded down is narrower
    // than the text, which the drawing then cuts to an ellipsis.
    int TextWidth(const QFontMetricsF &normal, const QFontMetricsF &select, bool sameFonts, Tab *t) const
    {
        if (t->measuredFonts != fontGeneration || t->measuredText != t->text) {
            const int n = static_cast<int>(std::ceil(normal.horizontalAdvance(t->text)));
            t->textWidth =
                sameFonts ? n : std::max(n, static_cast<int>(std::ceil(select.horizontalAdvance(t->text))));
            t->measuredText = t->text;
            t->measuredFonts = fontGeneration;
        }
        return t->textWidth;
    }
    int TextHeight() const
    {
        const QFont fn = fontNormal ? *fontNormal : owner->font();
        const QFont fs = fontSelect ? *fontSelect : owner->font();
        return std::max(QFontMetrics(fn).height(), QFontMetrics(fs).height());
    }
    int ImageHeight(const QImage *strip) const { return strip ? strip->height() : 0; }
};

// ---- Construction ---------------------------------------------------------------------

CSUITabCtrl::CSUITabCtrl(QWidget *parent) : QWidget(parent), p(std::make_unique<Private>(this))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

CSUITabCtrl::~CSUITabCtrl()
{
    // The end of the window: tooltip, tabs (each told to the listener), watchers.
    if (p->tooltipMgr && p->tooltip)
        p->tooltipMgr->DestroyToolTip(p->tooltip);
    p->tooltip = nullptr;
    DeleteAllTabs();
    if (p->focusWatch)
        QObject::disconnect(p->focusWatch);
    if (qApp)
        qApp->removeEventFilter(this);
}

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
    if (p->tipClose.isEmpty())
        p->tipClose = QStringLiteral("Close");
    if (p->tipMenu.isEmpty())
        p->tipMenu = QStringLiteral("Menu");
    if (p->tipLeft.isEmpty())
        p->tipLeft = QStringLiteral("Scroll Left");
    if (p->tipRight.isEmpty())
        p->tipRight = QStringLiteral("Scroll Right");
    if (p->watch) {
        p->watch = false;
        WatchCtrlActivity(true);
    }
    show();
    return true;
}

// ---- Managers -------------------------------------------------------------------------

void CSUITabCtrl::SetDrawManager(Draw *m) { p->draw = m; }
CSUITabCtrl::Draw *CSUITabCtrl::GetDrawManager() const { return p->draw; }
void CSUITabCtrl::SetRecalcManager(IRecalc *m) { p->recalc = m ? m : p.get(); }
CSUITabCtrl::IRecalc *CSUITabCtrl::GetRecalcManager() const { return p->recalc; }
void CSUITabCtrl::SetBehaviorManager(IBehavior *m) { p->behavior = m ? m : p.get(); }
CSUITabCtrl::IBehavior *CSUITabCtrl::GetBehaviorManager() const { return p->behavior; }
void CSUITabCtrl::SetAbilityManager(Ability *m) { p->ability = m ? m : p.get(); }
CSUITabCtrl::Ability *CSUITabCtrl::GetAbilityManager() const { return p->ability; }
void CSUITabCtrl::SetNotifyManager(Notify *m) { p->notify = m; }
CSUITabCtrl::Notify *CSUITabCtrl::GetNotifyManager() const { return p->notify; }

void CSUITabCtrl::SetToolTipManager(ToolTip *m)
{
    if (m == p->tooltipMgr)
        return;
    if (p->tooltipMgr && p->tooltip)
        p->tooltipMgr->DestroyToolTip(p->tooltip);
    p->tooltip = nullptr;
    p->tooltipMgr = m;
}
CSUITabCtrl::ToolTip *CSUITabCtrl::GetToolTipManager() const { return p->tooltipMgr; }

// ---- Options --------------------------------------------------------------------------

void CSUITabCtrl::SetLayout(Layout layout) { p->layout = layout == LayoutTop ? LayoutTop : LayoutBottom; }
CSUITabCtrl::Layout CSUITabCtrl::GetLayout() const { return p->layout; }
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
void CSUITabCtrl::SetCtrlFixedHeiht(int height) { p->fixedHeight = height; }
int CSUITabCtrl::GetCtrlFixedHeight() const { return p->fixedHeight; }
void CSUITabCtrl::SetTabsScrollingStep(int step) { p->scrollStep = step; }
int CSUITabCtrl::GetTabsScrollingStep() const { return p->scrollStep; }
bool CSUITabCtrl::IsWatchCtrlActivity() const { return p->watch; }
bool CSUITabCtrl::IsActive() const { return p->active; }

void CSUITabCtrl::WatchCtrlActivity(bool watch)
{
    if (watch == p->watch)
        return;
    p->watch = watch;
    p->active = false;
    if (p->focusWatch)
        QObject::disconnect(p->focusWatch);
    if (watch) {
        p->focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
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
    auto *t = new Private::Tab;
    t->wnd = wnd;
    t->image = image;
    t->text = text ? QString::fromWCharArray(text) : QString();
    if (p->notify)
        p->notify->OnTabPreInsert(this, wnd, text, image);
    p->tabs.push_back(t);
    p->live.insert(t);
    if (p->selected) {
        p->Hide(wnd);
    } else {
        p->selected = p->FirstEnabled();
    }
    if (p->notify)
        p->notify->OnTabInserted(this, Private::ToHandle(t));
    if (recalc) {
        Update(redraw);
    }
    return Private::ToHandle(t);
}

CSUITabCtrl::HTAB CSUITabCtrl::InsertTab(HTAB before, QWidget *wnd, const wchar_t *text, int image, bool recalc,
                                         bool redraw)
{
    const int at = p->IndexOf(before);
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
    if (p->selected == tab) {
        HTAB next = p->NextEnabled(index);
        if (!next)
            next = p->PrevEnabled(index);
        p->selected = next;
    }
    if (p->preSelected == tab)
        p->preSelected = nullptr;
    if (t->wnd && t->wnd->parentWidget() == this)
        t->wnd->hide();
    if (p->notify)
        p->notify->OnTabDeleted(this, tab);
    // A drag in progress must not bring the deleted tab back on cancel.
    std::erase(p->savedOrder, t);
    p->tabs.erase(p->tabs.begin() + index);
    p->live.erase(t);
    delete t;
    if (p->tabs.empty()) {
        p->scrollPos = 0;
        p->partialView = p->canLeft = p->canRight = false;
    }
}

void CSUITabCtrl::DeleteAllTabs()
{
    for (int id = 1; id <= 4; ++id)
        p->timers[id - 1].stop();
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
    p->selected = p->hover = p->pushed = p->preSelected = nullptr;
    p->scrollPos = 0;
    p->partialView = p->canLeft = p->canRight = false;
}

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
    p->tabs.insert(p->tabs.begin() + p->IndexOf(after) + 1, t);
}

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
    if (index < 0 || index >= static_cast<int>(p->tabs.size()))
        return nullptr;
    return Private::ToHandle(p->tabs[static_cast<std::size_t>(index)]);
}

int CSUITabCtrl::GetTabIndexByHandle(HTAB tab) const { return Private::IsButton(tab) ? -1 : p->IndexOf(tab); }
bool CSUITabCtrl::IsTabExist(HTAB tab) const { return GetTabIndexByHandle(tab) >= 0; }

CSUITabCtrl::HTAB CSUITabCtrl::GetTabWithWindowID(int id) const
{
    for (Private::Tab *t : p->tabs) {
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
    if (!t || tab == p->selected || t->disabled)
        return;
    ui::CRect target = p->wndsArea;
    const ui::CRect pad = GetWindowsAreaPadding();
    target.DeflateRect(pad.left, pad.top, pad.right, pad.bottom);
    if (t->wnd) {
        const QRect now(t->wnd->mapTo(this, QPoint(0, 0)), t->wnd->size());
        if (now != target.toQRect())
            t->wnd->setGeometry(target.toQRect());
        t->wnd->show();
    }
    if (Private::Tab *old = p->Find(p->selected, nullptr))
        p->Hide(old->wnd);
    p->preSelected = p->selected;
    p->selected = tab;
    p->hover = tab;
    if (p->notify)
        p->notify->OnTabSelected(this, tab);
    Update(true);
}

CSUITabCtrl::HTAB CSUITabCtrl::GetSelectedTab() const { return p->selected; }
CSUITabCtrl::HTAB CSUITabCtrl::GetPreSelectedTab() const { return p->preSelected; }
CSUITabCtrl::HTAB CSUITabCtrl::GetTabUnderCursor() const { return Private::IsButton(p->hover) ? nullptr : p->hover; }
CSUITabCtrl::HTAB CSUITabCtrl::GetPushedTab() const { return Private::IsButton(p->pushed) ? nullptr : p->pushed; }
CSUITabCtrl::HTAB CSUITabCtrl::HitTest(QPoint pt) const { return p->behavior->HitTest(this, p.get(), pt); }

void CSUITabCtrl::EnsureTabVisible(HTAB tab)
{
    Private::Tab *t = p->Find(tab, "EnsureTabVisible: unknown handle");
    if (!t || p->behaviorValue != BehaviorScroll)
        return;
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
    if (partially)
        *partially = false;
    if (!t)
        return false;
    const int areaLeft = p->tabsArea.left, areaRight = std::max(p->tabsArea.right, p->tabsArea.left);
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
    const int inner =
        pad.top + std::max({p->ImageHeight(p->normalImages), p->ImageHeight(p->disabledImages), p->TextHeight()}) +
        pad.bottom;
    const ui::CRect area = GetControlAreaPadding();
    return std::max(p->ImageHeight(p->sysImages), inner) + area.top + area.bottom;
}

// ---- Metrics --------------------------------------------------------------------------

int CSUITabCtrl::GetBorderWidth() const { return p->recalc->GetBorderWidth(this, p.get()); }
ui::CRect CSUITabCtrl::GetControlAreaPadding() const { return p->recalc->GetControlAreaPadding(this, p.get()); }
ui::CRect CSUITabCtrl::GetWindowsAreaPadding() const { return p->recalc->GetWindowsAreaPadding(this, p.get()); }
ui::CRect CSUITabCtrl::GetTabHorzMargin() const { return p->recalc->GetTabHorzMargin(this, p.get()); }
ui::CRect CSUITabCtrl::GetTabPadding() const { return p->recalc->GetTabPadding(this, p.get()); }
int CSUITabCtrl::GetTabImageTextSpace() const { return p->recalc->GetTabImageTextSpace(this, p.get()); }
int CSUITabCtrl::GetTabExtraWidth(HTAB tab) const { return p->recalc->GetTabExtraWidth(this, p.get(), tab); }
int CSUITabCtrl::GetTabMinWidth() const { return p->recalc->GetTabMinWidth(this, p.get()); }
ui::CRect CSUITabCtrl::GetButtonsHorzMargin() const { return p->recalc->GetButtonsHorzMargin(this, p.get()); }
ui::CRect CSUITabCtrl::GetButtonCloseHorzMargin() const { return p->recalc->GetButtonCloseHorzMargin(this, p.get()); }
ui::CRect CSUITabCtrl::GetButtonMenuHorzMargin() const { return p->recalc->GetButtonMenuHorzMargin(this, p.get()); }
ui::CRect CSUITabCtrl::GetButtonScrollLeftHorzMargin() const
{
    return p->recalc->GetButtonScrollLeftHorzMargin(this, p.get());
}
ui::CRect CSUITabCtrl::GetButtonScrollRightHorzMargin() const
{
    return p->recalc->GetButtonScrollRightHorzMargin(this, p.get());
}

// ---- Button tooltips ------------------------------------------------------------------

void CSUITabCtrl::SetButtonCloseToolTipText(const wchar_t *t) { p->tipClose = t ? QString::fromWCharArray(t) : QString(); }
QString CSUITabCtrl::GetButtonCloseToolTipText() const { return p->tipClose; }
void CSUITabCtrl::SetButtonMenuToolTipText(const wchar_t *t) { p->tipMenu = t ? QString::fromWCharArray(t) : QString(); }
QString CSUITabCtrl::GetButtonMenuToolTipText() const { return p->tipMenu; }
void CSUITabCtrl::SetButtonScrollLeftToolTipText(const wchar_t *t) { p->tipLeft = t ? QString::fromWCharArray(t) : QString(); }
QString CSUITabCtrl::GetButtonScrollLeftToolTipText() const { return p->tipLeft; }
void CSUITabCtrl::SetButtonScrollRightToolTipText(const wchar_t *t) { p->tipRight = t ? QString::fromWCharArray(t) : QString(); }
QString CSUITabCtrl::GetButtonScrollRightToolTipText() const { return p->tipRight; }
CSUITabToolTip *CSUITabCtrl::GetToolTip() const { return p->tooltip; }

// ---- Fonts ----------------------------------------------------------------------------

bool CSUITabCtrl::SetFontNormal(const QFont &font)
{
    p->fontNormalOwned = font;
    p->fontNormal = &p->fontNormalOwned;
    ++p->fontGeneration;
    return true;
}
void CSUITabCtrl::SetFontNormalRef(const QFont *font)
{
    p->fontNormal = font;
    ++p->fontGeneration;
}
const QFont *CSUITabCtrl::GetFontNormal() const { return p->fontNormal; }
bool CSUITabCtrl::SetFontSelect(const QFont &font)
{
    p->fontSelectOwned = font;
    p->fontSelect = &p->fontSelectOwned;
    ++p->fontGeneration;
    return true;
}
void CSUITabCtrl::SetFontSelectRef(const QFont *font)
{
    p->fontSelect = font;
    ++p->fontGeneration;
}
const QFont *CSUITabCtrl::GetFontSelect() const { return p->fontSelect; }

// ---- Images ---------------------------------------------------------------------------

namespace {
bool LoadTabStrip(unsigned id, bool png, QImage *out)
{
    return CSUIImageTool::LoadImageFromResource(out, png ? L"PNG" : L"BMP", id) && !out->isNull();
}

// Cells of a strip as pixmaps: transparent pixels keyed, half-transparent ones blended over back.
bool BuildTabImageList(const QImage *strip, int cellWidth, std::uint32_t transp, std::uint32_t back,
                       QList<QPixmap> *list)
{
    if (!list)
        return true;
    list->clear();
    if (!strip || strip->isNull() || cellWidth <= 0)
        return false;
    QImage img = strip->convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transp == kClrNone ? 0 : TabColorRefToRgb(transp);
    const QRgb backRgb = TabColorRefToRgb(back);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            if (a == 0) {
                line[x] = transp == kClrNone ? 0 : (key & 0x00FFFFFF);
            } else if (a < 255) {
                if (back != kClrNone) {
                    auto mix = [a](int c, int b) { return (c * a + b * (255 - a)) / 255; };
                    line[x] = qRgb(mix(qRed(px), qRed(backRgb)), mix(qGreen(px), qGreen(backRgb)),
                                   mix(qBlue(px), qBlue(backRgb)));
                }
            } else if (transp != kClrNone && (px & 0x00FFFFFF) == (key & 0x00FFFFFF)) {
                line[x] = key & 0x00FFFFFF;
            }
        }
    }
    for (int x = 0; x + cellWidth <= img.width(); x += cellWidth)
        list->push_back(QPixmap::fromImage(img.copy(x, 0, cellWidth, img.height())));
    return true;
}
} // namespace

bool CSUITabCtrl::CreateSystemImages(unsigned id, bool png, int imageWidth, std::uint32_t transparent)
{
    p->sysOwned = QImage();
    p->sysImages = nullptr;
    bool ok = true;
    if (id != 0) {
        ok = LoadTabStrip(id, png, &p->sysOwned);
        if (ok)
            p->sysImages = &p->sysOwned;
    }
    p->sysWidth = p->sysImages ? imageWidth : 0;
    p->sysTransp = transparent;
    return ok;
}

void CSUITabCtrl::SetSystemImagesRef(const QImage *strip, int imageWidth, std::uint32_t transparent)
{
    p->sysOwned = QImage();
    p->sysImages = strip;
    p->sysWidth = strip ? imageWidth : 0;
    p->sysTransp = transparent;
}

bool CSUITabCtrl::CreateImages(unsigned normalId, unsigned disabledId, bool png, int imageWidth,
                               std::uint32_t transparent)
{
    p->normalOwned = p->disabledOwned = QImage();
    p->normalImages = p->disabledImages = nullptr;
    bool ok = true;
    if (normalId != 0) {
        if (LoadTabStrip(normalId, png, &p->normalOwned))
            p->normalImages = &p->normalOwned;
        else
            ok = false;
    }
    if (disabledId != 0) {
        if (LoadTabStrip(disabledId, png, &p->disabledOwned))
            p->disabledImages = &p->disabledOwned;
        else
            ok = false;
    }
    p->imagesWidth = imageWidth;
    p->imagesTransp = transparent;
    return ok;
}

void CSUITabCtrl::SetImagesRef(const QImage *normal, const QImage *disabled, int imageWidth, std::uint32_t transparent)
{
    p->normalOwned = p->disabledOwned = QImage();
    p->normalImages = normal;
    p->disabledImages = disabled;
    p->imagesWidth = imageWidth;
    p->imagesTransp = transparent;
}

const QImage *CSUITabCtrl::GetSystemImages() const { return p->sysImages; }
void CSUITabCtrl::GetImages(const QImage **normal, const QImage **disabled) const
{
    if (normal)
        *normal = p->normalImages;
    if (disabled)
        *disabled = p->disabledImages;
}
QSize CSUITabCtrl::GetSystemImageSize() const
{
    return p->sysImages ? QSize(p->sysWidth, p->sysImages->height()) : QSize(0, 0);
}
void CSUITabCtrl::GetImageSize(QSize *normal, QSize *disabled) const
{
    if (normal)
        *normal = p->normalImages ? QSize(p->imagesWidth, p->normalImages->height()) : QSize(0, 0);
    if (disabled)
        *disabled = p->disabledImages ? QSize(p->imagesWidth, p->disabledImages->height()) : QSize(0, 0);
}
std::uint32_t CSUITabCtrl::GetSystemImagesTranspColor() const { return p->sysTransp; }
std::uint32_t CSUITabCtrl::GetImagesTranspColor() const { return p->imagesTransp; }

bool CSUITabCtrl::GetSystemImageList(std::uint32_t back, QList<QPixmap> *list) const
{
    return BuildTabImageList(p->sysImages, p->sysWidth, p->sysTransp, back, list);
}

bool CSUITabCtrl::GetImageList(std::uint32_t back, QList<QPixmap> *normal, QList<QPixmap> *disabled) const
{
    const bool a = !normal || BuildTabImageList(p->normalImages, p->imagesWidth, p->imagesTransp, back, normal);
    const bool b = !disabled || BuildTabImageList(p->disabledImages, p->imagesWidth, p->imagesTransp, back, disabled);
    return a && b;
}

// ---- Cursor ---------------------------------------------------------------------------

bool CSUITabCtrl::SetCursor(const QCursor *cursor)
{
    if (!cursor) {
        p->cursor = nullptr;
        return true;
    }
    p->cursorOwned = *cursor;
    p->cursor = &p->cursorOwned;
    return true;
}
void CSUITabCtrl::SetCursorRef(const QCursor *cursor) { p->cursor = cursor; }
const QCursor *CSUITabCtrl::GetCursor() const { return p->cursor; }

// ---- State ----------------------------------------------------------------------------

bool CSUITabCtrl::SaveState(QDataStream *ar) const
{
    if (!ar)
        return false;
    ar->setByteOrder(QDataStream::LittleEndian);
    const auto count = static_cast<qint32>(p->tabs.size());
    *ar << count;
    if (count > 1)
        *ar << static_cast<qint32>(p->IndexOf(p->selected));
    for (Private::Tab *t : p->tabs)
        *ar << static_cast<qint32>(t->wnd ? ui::GetCtrlId(t->wnd) : 0);
    return ar->status() == QDataStream::Ok;
}

bool CSUITabCtrl::LoadState(QDataStream *ar)
{
    if (!ar)
        return false;
    ar->setByteOrder(QDataStream::LittleEndian);
    qint32 count = 0;
    *ar >> count;
    if (ar->status() != QDataStream::Ok)
        return false;
    if (count < 1)
        return true;
    if (count > kMaxStoredTabs)
        return false;
    qint32 selected = -1;
    if (count > 1)
        *ar >> selected;
    std::vector<qint32> ids(static_cast<std::size_t>(count));
    for (qint32 &id : ids)
        *ar >> id;
    // A stored value shorter than its count says: damaged, the order stays.
    if (ar->status() != QDataStream::Ok)
        return false;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        HTAB tab = GetTabWithWindowID(ids[i]);
        if (!tab)
            return true; // stops here, no selection change
        if (i + 1 < ids.size()) {
            Private::Tab *t = p->Find(tab, nullptr);
            const int from = p->IndexOf(tab);
            p->tabs.erase(p->tabs.begin() + from);
            const std::size_t to = std::min(i, p->tabs.size());
            p->tabs.insert(p->tabs.begin() + static_cast<std::ptrdiff_t>(to), t);
        }
    }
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
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool CSUITabCtrl::LoadState(QSettings *settings, const wchar_t *section, const wchar_t *entry)
{
    if (!settings || !section || !entry)
        return false;
    const QVariant v =
        settings->value(QString::fromWCharArray(section) + QLatin1Char('/') + QString::fromWCharArray(entry));
    if (!v.isValid())
        return false;
    QByteArray bytes = v.toByteArray();
    QDataStream in(&bytes, QIODevice::ReadOnly);
    return LoadState(&in);
}

// ---- Layout ---------------------------------------------------------------------------

void CSUITabCtrl::Update(bool redraw)
{
    Private &d = *p;
    // 1. Windows area.
    d.wndsArea = ui::CRect(0, 0, width(), height());
    if (d.border) {
        const int b = GetBorderWidth();
        d.wndsArea.DeflateRect(b);
    }
    auto clearAreas = [&d] {
        d.ctrlArea = d.tabsArea = d.closeRect = d.menuRect = d.leftRect = d.rightRect = ui::CRect();
    };
    auto updateToolTips = [this, &d] {
        if (!d.tooltipMgr)
            return;
        if (!d.tooltip)
            d.tooltip = d.tooltipMgr->CreateToolTip(this);
        if (!d.tooltip)
            return;
        d.tooltip->tools.clear(); // every tool, ids count down to 1
        int id = 1;
        const std::pair<const ui::CRect *, const QString *> buttons[] = {
            {&d.closeRect, &d.tipClose}, {&d.menuRect, &d.tipMenu}, {&d.leftRect, &d.tipLeft}, {&d.rightRect, &d.tipRight}};
        for (const auto &[r, text] : buttons) {
            if (!r->IsRectEmpty() && !text->isEmpty())
                d.tooltip->AddTool(id++, *r, *text);
        }
        for (Private::Tab *t : d.tabs) {
            ui::CRect r = t->rect;
            r.left = std::max(r.left, d.tabsArea.left);
            r.right = std::min(r.right, d.tabsArea.right);
            if (r.IsRectEmpty())
                continue;
            QString text = t->tooltip;
            if (text.isEmpty() && r.Width() < t->width)
                text = t->text;
            d.tooltip->AddTool(id++, r, text);
        }
    };
    auto placeSelected = [this, &d, redraw](HTAB sel) {
        Private::Tab *t = d.Find(sel, nullptr);
        if (!t || !t->wnd)
            return;
        ui::CRect target = d.wndsArea;
        const ui::CRect pad = GetWindowsAreaPadding();
        target.DeflateRect(pad.left, pad.top, pad.right, pad.bottom);
        const QRect now(t->wnd->mapTo(this, QPoint(0, 0)), t->wnd->size());
        if (now != target.toQRect())
            t->wnd->setGeometry(target.toQRect());
        if (!t->wnd->isVisible())
            t->wnd->show();
        (void)redraw;
    };

    // 2. No tabs.
    if (d.tabs.empty()) {
        clearAreas();
        updateToolTips();
        if (redraw)
            update();
        return;
    }
    // 3. Hidden strip.
    const bool single = d.tabs.size() == 1;
    if (d.hideAll || (single && d.hideSingle)) {
        d.tabs.front()->rect = ui::CRect();
        d.tabs.front()->width = 0;
        if (single && d.hideSingle) {
            HTAB only = Private::ToHandle(d.tabs.front());
            if (d.selected && d.selected != only) {
                if (Private::Tab *old = d.Find(d.selected, nullptr))
                    d.Hide(old->wnd);
            }
            d.selected = d.tabs.front()->disabled ? nullptr : only;
        }
        if (d.selected)
            placeSelected(d.selected);
        else
            d.Hide(d.tabs.front()->wnd);
        clearAreas();
        updateToolTips();
        if (redraw)
            update();
        return;
    }
    // 4. Control area.
    const int stripHeight = CalcCtrlAreaHeight();
    d.ctrlArea = d.wndsArea;
    if (d.layout == LayoutTop) {
        d.ctrlArea.bottom = d.ctrlArea.top + stripHeight;
        d.wndsArea.top = d.ctrlArea.bottom;
        d.wndsArea.bottom = std::max(d.wndsArea.bottom, d.ctrlArea.bottom);
    } else {
        d.ctrlArea.top = d.ctrlArea.bottom - stripHeight;
        d.wndsArea.bottom = d.ctrlArea.top;
        d.wndsArea.top = std::min(d.wndsArea.top, d.ctrlArea.top);
    }
    // 5, 6. Selection.
    if (d.selected && d.IndexOf(d.selected) < 0)
        d.selected = nullptr;
    const HTAB old = d.selected;
    if (d.selected) {
        const int i = d.IndexOf(d.selected);
        if (d.tabs[static_cast<std::size_t>(i)]->disabled) {
            HTAB next = d.NextEnabled(i);
            d.selected = next ? next : d.PrevEnabled(i);
        }
    } else {
        d.selected = d.FirstEnabled();
    }
    // 7. The selected page.
    if (d.selected)
        placeSelected(d.selected);
    if (old && old != d.selected) {
        if (Private::Tab *o = d.Find(old, nullptr))
            d.Hide(o->wnd);
    }
    // 8. Tabs area and widths.
    d.tabsArea = d.ctrlArea;
    const ui::CRect cap = GetControlAreaPadding();
    d.tabsArea.DeflateRect(cap.left, cap.top, cap.right, cap.bottom);
    const int minWidth = GetTabMinWidth();
    const ui::CRect pad = GetTabPadding();
    int widest = 0;
    const QFont &normalFont = d.fontNormal ? *d.fontNormal : font();
    const QFont &selectFont = d.fontSelect ? *d.fontSelect : font();
    const QFontMetricsF normalMetrics(normalFont), selectMetrics(selectFont);
    const bool sameFonts = normalFont == selectFont;
    for (Private::Tab *t : d.tabs) {
        int w = 0;
        if (d.fixedWidthOn) {
            w = d.fixedWidth;
        } else {
            int image = 0;
            const QImage *strip = t->disabled ? d.disabledImages : d.normalImages;
            if (t->image != -1 && strip)
                image = d.imagesWidth + GetTabImageTextSpace();
            w = GetTabExtraWidth(Private::ToHandle(t)) + d.TextWidth(normalMetrics, selectMetrics, sameFonts, t) + pad.left + pad.right + image;
        }
        t->width = w;
        widest = std::max(widest, w);
    }
    for (Private::Tab *t : d.tabs)
        t->width = d.equalSize ? std::max(minWidth, widest) : std::max(t->width, minWidth);
    const ui::CRect margin = GetTabHorzMargin();
    int full = 0;
    for (Private::Tab *t : d.tabs)
        full += t->width;
    full += (margin.left + margin.right) * static_cast<int>(d.tabs.size());

    // 9. Buttons.
    const bool strip = d.sysImages && !d.sysImages->isNull();
    const bool showClose = d.btnClose && strip && d.ability->CanShowButtonClose(this);
    const bool showMenu = d.btnMenu && strip && d.ability->CanShowButtonMenu(this);
    const bool showScroll =
        d.behaviorValue == BehaviorScroll && d.btnScroll && strip && d.ability->CanShowButtonScroll(this);
    // 10, 11.
    const QSize sys = GetSystemImageSize();
    const int y = (d.tabsArea.top + d.tabsArea.bottom - sys.height()) / 2;
    const int w = sys.width();
    const ui::CRect M = GetButtonsHorzMargin();
    const bool any = showClose || showMenu || showScroll;
    d.closeRect = d.menuRect = d.leftRect = d.rightRect = ui::CRect();
    if (any)
        d.tabsArea.right -= M.right;
    if (showClose) {
        d.closeRect = ui::CRect(d.tabsArea.right - w, y, d.tabsArea.right, y + sys.height());
        d.tabsArea.right = d.closeRect.left - GetButtonCloseHorzMargin().left;
    }
    if (showMenu) {
        const ui::CRect mm = GetButtonMenuHorzMargin();
        const int right = d.tabsArea.right - (showClose ? mm.right : 0);
        d.menuRect = ui::CRect(right - w, y, right, y + sys.height());
        d.tabsArea.right = d.menuRect.left - mm.left;
    }
    if (showScroll) {
        const ui::CRect L = GetButtonScrollLeftHorzMargin(), R = GetButtonScrollRightHorzMargin();
        const int rr = d.tabsArea.right - ((showClose || showMenu) ? R.right : 0);
        d.rightRect = ui::CRect(rr - w, y, rr, y + sys.height());
        const int lr = d.rightRect.left - L.right - R.left;
        d.leftRect = ui::CRect(lr - w, y, lr, y + sys.height());
        d.tabsArea.right = d.leftRect.left - L.left;
    }
    if (any)
        d.tabsArea.right -= M.left;

    // 12. Scroll state.
    const int visible = std::max(0, d.tabsArea.Width());
    d.maxScroll = std::max(0, full - visible);
    d.scrollPos = std::clamp(d.scrollPos, 0, d.maxScroll);
    d.partialView = d.maxScroll > 0;
    d.canLeft = d.partialView && d.scrollPos > 0;
    d.canRight = d.partialView && d.scrollPos < d.maxScroll;

    // 13. Tab rectangles.
    auto place = [&d, &margin](Private::Tab *t, int &x, int width) {
        t->rect = ui::CRect(x + margin.left, d.tabsArea.top, x + margin.left + width, d.tabsArea.bottom);
        x += width + margin.left + margin.right;
    };
    if (d.behaviorValue == BehaviorScale) {
        int x = d.tabsArea.left;
        if (visible >= full) {
            for (Private::Tab *t : d.tabs)
                place(t, x, t->width);
        } else {
            const int n = static_cast<int>(d.tabs.size());
            const int s = std::max(1, (visible - (margin.left + margin.right) * n) / n);
            if (d.equalSize) {
                for (Private::Tab *t : d.tabs)
                    place(t, x, std::max(s, minWidth));
            } else {
                double excess = 0;
                for (Private::Tab *t : d.tabs) {
                    if (t->width > s)
                        excess += t->width - s;
                }
                const double deficit = full - visible;
                for (int i = 0; i < n; ++i) {
                    Private::Tab *t = d.tabs[static_cast<std::size_t>(i)];
                    if (i == n - 1) {
                        place(t, x, std::max(minWidth, d.tabsArea.right - margin.right - margin.left - x));
                    } else if (t->width <= s) {
                        place(t, x, t->width);
                    } else {
                        const int cut = static_cast<int>(std::floor((t->width - s) / excess * deficit + 0.5));
                        place(t, x, std::max(t->width - cut, minWidth));
                    }
                }
            }
        }
    } else {
        int x = d.tabsArea.left - d.scrollPos;
        for (Private::Tab *t : d.tabs)
            place(t, x, t->width);
    }
    // 14.
    updateToolTips();
    if (redraw)
        update();
}

void CSUITabCtrl::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Update(true);
}

// ---- Painting -------------------------------------------------------------------------

void CSUITabCtrl::paintEvent(QPaintEvent *)
{
    Private &d = *p;
    if (!d.draw)
        return;
    QPainter dc(this);
    const ui::CRect client(0, 0, width(), height());
    d.draw->DrawBegin(this, &dc);
    if (!d.tabs.empty()) {
        d.draw->DrawControlAreaBack(this, &dc, &d.ctrlArea);
        dc.save();
        dc.setFont(d.fontNormal ? *d.fontNormal : font());
        ui::CRect clipRect = d.tabsArea;
        clipRect.right = std::max(clipRect.right, clipRect.left);
        QRegion clip(clipRect.toQRect());
        dc.setClipRegion(clip);
        Private::Tab *sel = d.Find(d.selected, nullptr);
        std::vector<Private::Tab *> order = d.tabs;
        if (!d.draw->IsDrawTabsStraightOrder(this))
            std::reverse(order.begin(), order.end());
        for (Private::Tab *t : order) {
            // A tab wholly outside the tabs area draws nothing through the clip: skipped.
            if (t != sel && t->rect.Intersects(clipRect))
                d.draw->DrawTab(this, &dc, Private::ToHandle(t), &clip);
        }
        if (sel) {
            if (!(d.watch && !d.active))
                dc.setFont(d.fontSelect ? *d.fontSelect : font());
            d.draw->DrawTab(this, &dc, Private::ToHandle(sel), &clip);
        }
        dc.restore();
        auto hoverOf = [&d](int which) {
            const HTAB h = CSUITabCtrl::ButtonHandle(which);
            return d.hover == h && (!d.pushed || d.pushed == h);
        };
        auto pushedOf = [&d](int which) { return d.pushed == CSUITabCtrl::ButtonHandle(which); };
        if (!d.leftRect.IsRectEmpty()) {
            d.draw->DrawButtonScrollLeft(this, &dc, &d.leftRect, hoverOf(HANDLE_BUT_SCROLLLEFT),
                                         pushedOf(HANDLE_BUT_SCROLLLEFT), d.canLeft);
            d.draw->DrawButtonScrollRight(this, &dc, &d.rightRect, hoverOf(HANDLE_BUT_SCROLLRIGHT),
                                          pushedOf(HANDLE_BUT_SCROLLRIGHT), d.canRight);
        }
        if (!d.menuRect.IsRectEmpty())
            d.draw->DrawButtonMenu(this, &dc, &d.menuRect, hoverOf(HANDLE_BUT_MENU), pushedOf(HANDLE_BUT_MENU),
                                   d.partialView);
        if (!d.closeRect.IsRectEmpty())
            d.draw->DrawButtonClose(this, &dc, &d.closeRect, hoverOf(HANDLE_BUT_CLOSE), pushedOf(HANDLE_BUT_CLOSE));
    }
    const ui::CRect wp = GetWindowsAreaPadding();
    if (d.tabs.empty() || !d.selected || wp.left || wp.top || wp.right || wp.bottom)
        d.draw->DrawWindowsAreaBack(this, &dc, &d.wndsArea);
    if (d.border && GetBorderWidth() > 0)
        d.draw->DrawBorder(this, &dc, &client);
    d.draw->DrawEnd(this, &dc);
}

// ---- Input ----------------------------------------------------------------------------

namespace {
QPoint TabEventPos(const QMouseEvent *e) { return e->position().toPoint(); }
} // namespace

void CSUITabCtrl::mouseMoveEvent(QMouseEvent *e)
{
    Private &d = *p;
    QWidget::mouseMoveEvent(e);
    const QPoint pt = TabEventPos(e);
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
    if (!d.tabRemove || !pushedTab)
        return;
    const QPoint screen = mapToGlobal(pt);
    if (!d.dragging) {
        const ui::CRect square(d.pressPoint.x() - 3, d.pressPoint.y() - 3, d.pressPoint.x() + 3,
                               d.pressPoint.y() + 3);
        if (square.PtInRect(pt))
            return;
        d.dragging = true;
        qApp->installEventFilter(this);
        d.savedOrder = d.tabs;
        if (d.notify)
            d.notify->OnDragStart(this, d.pushed, screen);
        if (!d.Find(d.pushed, nullptr))
            return;
    }
    if (d.ctrlArea.PtInRect(pt)) {
        Private::Tab *hoverTab = d.Find(d.hover, nullptr);
        if (hoverTab && hoverTab != pushedTab) {
            const int hi = d.IndexOf(d.hover), pi = d.IndexOf(d.pushed);
            bool moved = false;
            if (hi < pi) {
                ui::CRect test = hoverTab->rect;
                test.right = test.left + pushedTab->rect.Width();
                if (test.PtInRect(pt)) {
                    RemoveTabBefore(d.hover, d.pushed);
                    moved = true;
                }
            } else {
                ui::CRect test = hoverTab->rect;
                test.left = test.right - pushedTab->rect.Width();
                if (test.PtInRect(pt)) {
                    RemoveTabAfter(d.hover, d.pushed);
                    moved = true;
                }
            }
            if (moved) {
                Update(true);
                d.hover = d.behavior->HitTest(this, p.get(), pt);
                update();
            }
        }
        if (d.notify)
            d.notify->OnDragMove(this, d.pushed, screen, false);
    } else if (d.notify) {
        d.notify->OnDragMove(this, d.pushed, screen, true);
    }
}

void CSUITabCtrl::mousePressEvent(QMouseEvent *e)
{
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
            d.timers[0].start(300);
            Update(true);
        } else if (d.hover == ButtonHandle(HANDLE_BUT_SCROLLRIGHT)) {
            pressButton(HANDLE_BUT_SCROLLRIGHT);
            d.scrollPos += d.scrollStep;
            d.timers[2].start(300);
            Update(true);
        } else if (HTAB tab = d.behavior->HitTest(this, p.get(), pt); tab && d.Find(tab, nullptr)) {
            if (d.tabRemove) {
                d.pressPoint = pt;
                d.pushed = tab;
                grabMouse();
            }
            const bool select = !d.Find(tab, nullptr)->disabled && tab != d.selected;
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
        if (!Private::IsButton(d.hover) && d.notify)
            d.notify->OnTabRButtonDown(this, d.hover, mapToGlobal(pt));
    }
    if (Private::Tab *sel = d.Find(d.selected, nullptr); sel && sel->wnd && !sel->wnd->hasFocus())
        sel->wnd->setFocus();
}

void CSUITabCtrl::mouseDoubleClickEvent(QMouseEvent *e)
{
    mousePressEvent(e);
    if (e->button() == Qt::LeftButton && p->notify && p->Find(p->hover, nullptr))
        p->notify->OnTabLButtonDblClk(this, p->hover, mapToGlobal(TabEventPos(e)));
}

namespace {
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
    const bool closeClick = d.pushed == ButtonHandle(HANDLE_BUT_CLOSE) && d.closeRect.PtInRect(pt);
    const bool menuClick = d.pushed == ButtonHandle(HANDLE_BUT_MENU) && d.menuRect.PtInRect(pt);
    StopTabScrolling(d.timers, d.pushed, this);
    update();
    // A listener may destroy the control: nothing is touched after that.
    QPointer<CSUITabCtrl> alive(this);
    if (Private::Tab *t = d.Find(d.pushed, nullptr)) {
        (void)t;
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
        d.scrollPos += e->angleDelta().y() <= 0 ? d.scrollStep : -d.scrollStep;
        Update(true);
        e->accept();
        return;
    }
    QWidget::wheelEvent(e);
}

void CSUITabCtrl::leaveEvent(QEvent *e)
{
    if (p->hover) {
        p->hover = nullptr;
        update();
    }
    QWidget::leaveEvent(e);
}

void CSUITabCtrl::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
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
        if (e->type() == QEvent::KeyPress)
            CancelTabDragging();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}
