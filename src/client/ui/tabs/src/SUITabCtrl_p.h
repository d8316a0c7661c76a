// The tab control's private part (see SUITabCtrl.h): the tab records, the
// areas and state, and the default recalculation, behaviour and ability
// managers; shared by SUITabCtrl.cpp (the model), SUITabCtrlDraw.cpp (layout
// and painting) and SUITabCtrlInput.cpp (mouse, keys and timers).
#pragma once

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

// Stands for "no transparent colour". A colour reference built from three bytes leaves the top
// byte zero and so cannot equal it.
constexpr std::uint32_t kClrNone = 0xFFFFFFFF;

inline void TabLog(const char *what)
{
    qWarning("CSUITabCtrl: %s", what);
}

} // namespace

// The control's state, which is also its own default recalculation, behaviour and ability manager.
// Calls go through the recalc, behavior and ability pointers, which start at this object and can
// be pointed at a style instead. Built-in methods that need another manager method also go through
// those pointers, so that a replacement is respected. Drawing and tooltips have no default here.
struct CSUITabCtrl::Private : public CSUITabCtrl::IRecalc, public CSUITabCtrl::IBehavior, public CSUITabCtrl::Ability {
    // The address of a record serves as its tab's public handle. Records are therefore allocated
    // one by one and held by pointer: reordering the vector changes no handle.
    struct Tab {
        // Turns null by itself when the page widget is destroyed, so users test it before each
        // use.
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
        // No font generation is -1, so the first TextWidth call measures even an empty text.
        int measuredFonts = -1;
        int textWidth = 0;
    };

    explicit Private(CSUITabCtrl *o) : owner(o)
    {
        for (int i = 0; i < 4; ++i) {
            timers[i].setSingleShot(false);
            // Ids start at 1, so OnTimer and IsTimerRunning have to shift by one from the array
            // index.
            QObject::connect(&timers[i], &QTimer::timeout, o, [o, i] { o->OnTimer(i + 1); });
        }
    }
    ~Private() override
    {
        // The records are owned here; the page widgets they point to are not deleted.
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
    // Null means that the control's own font is used, as in TextHeight.
    const QFont *fontNormal = nullptr, *fontSelect = nullptr;
    QString tipClose, tipMenu, tipLeft, tipRight;
    int scrollStep = 15;

    bool border = true, equalSize = false, tabRemove = false, hideAll = false, hideSingle = false,
         tooltipsEnabled = true, wheel = true, btnClose = true, btnMenu = true, btnScroll = true, watch = false;
    bool fixedWidthOn = false, fixedHeightOn = false;
    int fixedWidth = 90, fixedHeight = 32;

    // Owns the records. A change to this list must be matched in live, or valid handles are
    // refused and dead ones accepted.
    std::vector<Tab *> tabs;
    std::unordered_set<const Tab *> live; // the records in tabs: handles are checked against it
    // Order at the start of a drag, without ownership. It is left filled after a drop and
    // overwritten by the next drag.
    std::vector<Tab *> savedOrder;

    // Hover and pushed may also hold a button number from 1 to 4, so check them with Find or
    // IsButton before treating them as a tab.
    HTAB preSelected = nullptr, selected = nullptr, hover = nullptr, pushed = nullptr;
    int scrollPos = 0, maxScroll = 0;
    bool partialView = false, canLeft = false, canRight = false, dragging = false;
    QPoint pressPoint;
    bool active = false;

    ui::CRect ctrlArea, tabsArea, wndsArea, closeRect, menuRect, leftRect, rightRect;
    CSUITabToolTip *tooltip = nullptr;
    // The first two serve the left scroll button, as delay and repeat; the last two serve the
    // right one.
    QTimer timers[4];
    QMetaObject::Connection focusWatch;

    // ---- built-in recalc ----
    int GetBorderWidth(const CSUITabCtrl *, IRecalc *) override { return 1; }
    ui::CRect GetControlAreaPadding(const CSUITabCtrl *, IRecalc *) override
    {
        // The side with 2 faces the windows area, so the values swap top and bottom with the
        // layout.
        return layout == LayoutTop ? ui::CRect(3, 1, 3, 2) : ui::CRect(3, 2, 3, 1);
    }
    ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetTabHorzMargin(const CSUITabCtrl *, IRecalc *) override { return {}; }
    ui::CRect GetTabPadding(const CSUITabCtrl *, IRecalc *) override { return {5, 3, 5, 3}; }
    int GetTabImageTextSpace(const CSUITabCtrl *, IRecalc *) override { return 3; }
    int GetTabExtraWidth(const CSUITabCtrl *, IRecalc *, HTAB) override { return 0; }
    int GetTabMinWidth(const CSUITabCtrl *ctrl, IRecalc *) override
    {
        // Asks the installed manager for the padding, not this object. With the built-in padding
        // and images 16 wide the result is 16 + 5 + 5 = 26; without images it is 10.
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
        // Tabs scrolled partly out of view keep rectangles that reach beyond the area; the hidden
        // part must not react to the mouse.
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
        // False makes mouseMoveEvent reset the cursor to the default.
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
    // Handle values 1 to 4 are reserved for the buttons, and no tab record lies at such an
    // address.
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
            // The handle is only compared as an address here. Nothing is read through it until it
            // is known to be a live record, so a handle of a deleted tab gives null rather than a
            // read of freed memory.
            if (live.count(t))
                return const_cast<Tab *>(t);
        }
        // Pass null as the text where a missing tab is normal, as the mouse code does; nothing is
        // logged then.
        if (what)
            TabLog(what);
        return nullptr;
    }
    // Gives -1 for null, for a button and for a tab that no longer exists.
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
        // Starts after the given position, so -1 searches from the first tab and the last index
        // finds nothing.
        for (std::size_t i = static_cast<std::size_t>(from + 1); i < tabs.size(); ++i) {
            if (!tabs[i]->disabled)
                return ToHandle(tabs[i]);
        }
        return nullptr;
    }
    HTAB PrevEnabled(int from) const
    {
        // The index is signed so that the loop can end below zero; from 0 the result is null at
        // once.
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
        // Measuring text is slow, so the width is kept until the text or the font generation
        // differs.
        if (t->measuredFonts != fontGeneration || t->measuredText != t->text) {
            // An advance of 40.2 becomes 41.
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
        // Taking the taller font keeps the height the same whichever tab is selected.
        return std::max(QFontMetrics(fn).height(), QFontMetrics(fs).height());
    }
    int ImageHeight(const QImage *strip) const { return strip ? strip->height() : 0; }
};
