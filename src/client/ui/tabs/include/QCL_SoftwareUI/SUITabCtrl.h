// CSUITabCtrl: the library's tab control. Each tab stands for one page
// widget of the caller; the control draws a strip of tabs along its top or
// bottom edge (the control area), shows the selected tab's page in the rest
// (the windows area) and hides the other pages. Four system buttons may sit
// at the strip's end: close, menu, scroll left and scroll right.
//
// The control holds the model, the layout and the input handling; all it
// draws comes from a drawing style (the Draw interface, TabCtrlStyle_*),
// its sizes from a recalc manager, its hit testing from a behavior manager,
// and everything it reports goes to one listener (Notify). Tabs are named by
// opaque handles (HTAB, the address of the tab's record); every operation
// given a handle that is not a tab of this control does nothing (logged),
// so a page that keeps the handle of a deleted tab cannot reach freed memory.
//
// Qt mapping: pages are QWidget* (shown, hidden and moved by the control),
// the device context a QPainter*, clip regions QRegion*, image strips
// QImage, the scroll timers 1 to 4 QTimers, the tooltip "control" a list of
// tool rectangles answered on QEvent::ToolTip, the drag's Escape watcher an
// application event filter installed while a drag runs, the focus watcher
// QApplication::focusChanged. SaveState/LoadState keep the stream of
// little-endian 32-bit integers; the profile forms store it in QSettings.
// Rectangles are ui::CRect (exclusive right and bottom edges), in client
// coordinates unless stated; inset values ("paddings", "margins") are
// ui::CRect carrying left, top, right and bottom amounts. UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <vector>

class QDataStream;
class QSettings;
class QPainter;
class QRegion;

// The tooltip "control" of a tab control: tools (id, rectangle, text).
class PLEXA_API CSUITabToolTip {
public:
    struct Tool {
        int id = 0;
        ui::CRect rect;
        QString text;
    };
    int GetToolCount() const { return static_cast<int>(tools.size()); }
    void DelTool(int id);
    void AddTool(int id, const ui::CRect &rect, const QString &text);
    // The text of the first tool holding the point; empty when none.
    QString TextAt(QPoint pt) const;
    std::vector<Tool> tools;
};

class PLEXA_API CSUITabCtrl : public QWidget {
    Q_OBJECT
public:
    struct HTAB__ {};
    using HTAB = const HTAB__ *;

    enum Layout { LayoutTop = 0, LayoutBottom = 1 };
    enum Behavior { BehaviorScale = 0, BehaviorScroll = 1 };

    class Draw {
    public:
        virtual ~Draw() = default;
        virtual bool IsDrawTabsStraightOrder(const CSUITabCtrl *ctrl) = 0;
        virtual void DrawBegin(const CSUITabCtrl *ctrl, QPainter *dc) = 0;
        virtual void DrawBorder(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) = 0;
        virtual void DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) = 0;
        virtual void DrawTab(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, QRegion *rgn) = 0;
        virtual void DrawButtonClose(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover,
                                     bool pushed) = 0;
        virtual void DrawButtonMenu(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover,
                                    bool pushed, bool partialView) = 0;
        virtual void DrawButtonScrollLeft(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover,
                                          bool pushed, bool canScroll) = 0;
        virtual void DrawButtonScrollRight(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover,
                                           bool pushed, bool canScroll) = 0;
        virtual void DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect) = 0;
        virtual void DrawEnd(const CSUITabCtrl *ctrl, QPainter *dc) = 0;
    };

    class IRecalc {
    public:
        virtual ~IRecalc() = default;
        virtual int GetBorderWidth(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
        virtual ui::CRect GetControlAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
        virtual ui::CRect GetWindowsAreaPadding(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
        virtual ui::CRect GetTabHorzMargin(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
        virtual ui::CRect GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
        virtual int GetTabImageTextSpace(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
        virtual int GetTabExtraWidth(const CSUITabCtrl *ctrl, IRecalc *base, HTAB tab) = 0;
        virtual int GetTabMinWidth(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
        virtual ui::CRect GetButtonsHorzMargin(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
        virtual ui::CRect GetButtonCloseHorzMargin(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
        virtual ui::CRect GetButtonMenuHorzMargin(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
        virtual ui::CRect GetButtonScrollLeftHorzMargin(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
        virtual ui::CRect GetButtonScrollRightHorzMargin(const CSUITabCtrl *ctrl, IRecalc *base) = 0;
    };

    class IBehavior {
    public:
        virtual ~IBehavior() = default;
        virtual HTAB HitTest(const CSUITabCtrl *ctrl, IBehavior *base, QPoint pt) = 0;
        virtual bool SetCursor(const CSUITabCtrl *ctrl, IBehavior *base) = 0;
    };

    class ToolTip {
    public:
        virtual ~ToolTip() = default;
        virtual CSUITabToolTip *CreateToolTip(CSUITabCtrl *ctrl) = 0;
        virtual void DestroyToolTip(CSUITabToolTip *tip) = 0;
    };

    class Ability {
    public:
        virtual ~Ability() = default;
        virtual bool CanShowButtonClose(const CSUITabCtrl *ctrl) = 0;
        virtual bool CanShowButtonMenu(const CSUITabCtrl *ctrl) = 0;
        virtual bool CanShowButtonScroll(const CSUITabCtrl *ctrl) = 0;
    };

    // The listener; every default does nothing. Points are in screen coordinates.
    class Notify {
    public:
        virtual ~Notify() = default;
        virtual void OnTabPreInsert(CSUITabCtrl *, QWidget *, const wchar_t *, int) {}
        virtual void OnTabInserted(CSUITabCtrl *, HTAB) {}
        virtual void OnTabDeleted(CSUITabCtrl *, HTAB) {}
        virtual void OnButtonCloseClick(CSUITabCtrl *, const ui::CRect *, QPoint) {}
        virtual void OnButtonMenuClick(CSUITabCtrl *, const ui::CRect *, QPoint) {}
        virtual void OnTabSelected(CSUITabCtrl *, HTAB) {}
        virtual void OnTabLButtonDown(CSUITabCtrl *, HTAB, QPoint) {}
        virtual void OnTabLButtonDblClk(CSUITabCtrl *, HTAB, QPoint) {}
        virtual void OnTabRButtonDown(CSUITabCtrl *, HTAB, QPoint) {}
        virtual void OnTabRButtonUp(CSUITabCtrl *, HTAB, QPoint) {}
        virtual void OnDragStart(CSUITabCtrl *, HTAB, QPoint) {}
        virtual void OnDragMove(CSUITabCtrl *, HTAB, QPoint, bool) {}
        virtual void OnDragStop(CSUITabCtrl *, HTAB, bool) {}
    };

    // Reserved handles of the system buttons (never returned as tabs).
    static HTAB ButtonHandle(int which) { return reinterpret_cast<HTAB>(static_cast<std::uintptr_t>(which)); }
    enum { HANDLE_BUT_CLOSE = 1, HANDLE_BUT_MENU = 2, HANDLE_BUT_SCROLLLEFT = 3, HANDLE_BUT_SCROLLRIGHT = 4 };
    // Scroll timers.
    enum { TIMER_SCROLL_LEFT_DELAY = 1, TIMER_SCROLL_LEFT = 2, TIMER_SCROLL_RIGHT_DELAY = 3, TIMER_SCROLL_RIGHT = 4 };

    explicit CSUITabCtrl(QWidget *parent = nullptr);
    ~CSUITabCtrl() override;

    // Resets the interaction state, fills fonts and button tooltips, places
    // the control. False when parent is null.
    bool Create(QWidget *parent, std::uint32_t style, const QRect &rect, unsigned id);

    // ---- Managers ----
    void SetDrawManager(Draw *p);
    Draw *GetDrawManager() const;
    void SetRecalcManager(IRecalc *p);
    IRecalc *GetRecalcManager() const;
    void SetBehaviorManager(IBehavior *p);
    IBehavior *GetBehaviorManager() const;
    void SetToolTipManager(ToolTip *p);
    ToolTip *GetToolTipManager() const;
    void SetAbilityManager(Ability *p);
    Ability *GetAbilityManager() const;
    void SetNotifyManager(Notify *p);
    Notify *GetNotifyManager() const;

    // ---- Options ----
    void SetLayout(Layout layout);
    Layout GetLayout() const;
    void SetBehavior(Behavior behavior);
    Behavior GetBehavior() const;
    void ShowBorder(bool show);
    bool IsBorderVisible() const;
    void EqualTabsSize(bool equal);
    bool IsEqualTabsSize() const;
    void EnableTabRemove(bool remove);
    bool IsTabRemoveEnable() const;
    void HideAllTab(bool hide);
    bool IsHideAllTab() const;
    void HideSingleTab(bool hide);
    bool IsHideSingleTab() const;
    void EnableToolTip(bool enable);
    bool IsToolTipEnable() const;
    void EnableMouseWheelTabsScroll(bool enable);
    bool IsMouseWheelTabsScrollEnable() const;
    void ShowButtonClose(bool show);
    bool IsButtonCloseVisible() const;
    void ShowButtonMenu(bool show);
    bool IsButtonMenuVisible() const;
    void ShowButtonsScroll(bool show);
    bool IsButtonsScrollVisible() const;
    void SetIsCtrlFixedWidth(bool fixed);
    bool GetIsCtrlFixedWidth() const;
    void SetCtrlFixedWidth(int width);
    int GetCtrlFixedWidth() const;
    void SetIsCtrlFixedHeight(bool fixed);
    bool GetIsCtrlFixedHeight() const;
    void SetCtrlFixedHeiht(int height);
    int GetCtrlFixedHeight() const;
    void SetTabsScrollingStep(int step);
    int GetTabsScrollingStep() const;
    void WatchCtrlActivity(bool watch);
    bool IsWatchCtrlActivity() const;
    bool IsActive() const;

    // ---- Tabs ----
    HTAB AddTab(QWidget *wnd, const wchar_t *text, int image = -1, bool recalc = false, bool redraw = false);
    HTAB InsertTab(HTAB before, QWidget *wnd, const wchar_t *text, int image = -1, bool recalc = false,
                   bool redraw = false);
    void DeleteTab(HTAB tab);
    void DeleteAllTabs();
    void RemoveTabBefore(HTAB before, HTAB tab);
    void RemoveTabAfter(HTAB after, HTAB tab);
    void CopyTabContent(HTAB dst, const CSUITabCtrl *source, HTAB src);
    void SetTabText(HTAB tab, const wchar_t *text);
    QString GetTabText(HTAB tab) const;
    void SetTabImage(HTAB tab, int image);
    int GetTabImage(HTAB tab) const;
    void SetTabWindow(HTAB tab, QWidget *wnd);
    QWidget *GetTabWindow(HTAB tab) const;
    void SetTabData(HTAB tab, qint64 data);
    qint64 GetTabData(HTAB tab) const;
    void SetTabTooltipText(HTAB tab, const wchar_t *text);
    QString GetTabTooltipText(HTAB tab) const;
    void DisableTab(HTAB tab, bool disable);
    bool IsTabDisabled(HTAB tab) const;
    void Update(bool redraw = true);

    // ---- Enumeration and selection ----
    int GetNumberTabs() const;
    HTAB GetTabHandleByIndex(int index) const; // null for an index out of range
    int GetTabIndexByHandle(HTAB tab) const;
    bool IsTabExist(HTAB tab) const;
    HTAB GetTabWithWindowID(int id) const;
    HTAB GetFirstEnableTab() const;
    HTAB GetPrevEnableTab(HTAB tab) const;
    HTAB GetNextEnableTab(HTAB tab) const;
    int CompareTabsPosition(HTAB a, HTAB b) const;
    void SelectTab(HTAB tab);
    HTAB GetSelectedTab() const;
    HTAB GetPreSelectedTab() const;
    HTAB GetTabUnderCursor() const;
    HTAB GetPushedTab() const;
    HTAB HitTest(QPoint pt) const;
    void EnsureTabVisible(HTAB tab);
    void ScrollTabsToBegin();
    void ScrollTabsToEnd();
    int GetScrollPos() const;
    int GetMaxScrollPos() const;
    bool IsPartialView() const;
    bool CanScrollLeft() const;
    bool CanScrollRight() const;
    bool IsTabDragging() const;
    void CancelTabDragging();

    // ---- Geometry of the last layout pass ----
    ui::CRect GetCtrlArea() const;
    ui::CRect GetTabsArea() const;
    ui::CRect GetWindowsArea() const;
    ui::CRect GetButtonCloseRect() const;
    ui::CRect GetButtonMenuRect() const;
    ui::CRect GetButtonScrollLeftRect() const;
    ui::CRect GetButtonScrollRightRect() const;
    ui::CRect GetTabRect(HTAB tab) const;
    int GetTabStoredWidth(HTAB tab) const;
    bool IsTabVisible(HTAB tab, bool *partially) const;
    int CalcCtrlAreaHeight();

    // ---- Metrics through the recalc manager ----
    int GetBorderWidth() const;
    ui::CRect GetControlAreaPadding() const;
    ui::CRect GetWindowsAreaPadding() const;
    ui::CRect GetTabHorzMargin() const;
    ui::CRect GetTabPadding() const;
    int GetTabImageTextSpace() const;
    int GetTabExtraWidth(HTAB tab) const;
    int GetTabMinWidth() const;
    ui::CRect GetButtonsHorzMargin() const;
    ui::CRect GetButtonCloseHorzMargin() const;
    ui::CRect GetButtonMenuHorzMargin() const;
    ui::CRect GetButtonScrollLeftHorzMargin() const;
    ui::CRect GetButtonScrollRightHorzMargin() const;

    // ---- Button tooltips ----
    void SetButtonCloseToolTipText(const wchar_t *text);
    QString GetButtonCloseToolTipText() const;
    void SetButtonMenuToolTipText(const wchar_t *text);
    QString GetButtonMenuToolTipText() const;
    void SetButtonScrollLeftToolTipText(const wchar_t *text);
    QString GetButtonScrollLeftToolTipText() const;
    void SetButtonScrollRightToolTipText(const wchar_t *text);
    QString GetButtonScrollRightToolTipText() const;
    CSUITabToolTip *GetToolTip() const;

    // ---- Fonts ----
    bool SetFontNormal(const QFont &font);
    void SetFontNormalRef(const QFont *font);
    const QFont *GetFontNormal() const;
    bool SetFontSelect(const QFont &font);
    void SetFontSelectRef(const QFont *font);
    const QFont *GetFontSelect() const;

    // ---- Images: strips of cells of the given width (the strip's height) ----
    // From the library's resources (":/QCL_SoftwareUI/PNG|BMP/<id>"); id 0 clears.
    bool CreateSystemImages(unsigned id, bool png, int imageWidth, std::uint32_t transparent);
    void SetSystemImagesRef(const QImage *strip, int imageWidth, std::uint32_t transparent);
    bool CreateImages(unsigned normalId, unsigned disabledId, bool png, int imageWidth, std::uint32_t transparent);
    void SetImagesRef(const QImage *normal, const QImage *disabled, int imageWidth, std::uint32_t transparent);
    const QImage *GetSystemImages() const;
    void GetImages(const QImage **normal, const QImage **disabled) const;
    QSize GetSystemImageSize() const;
    void GetImageSize(QSize *normal, QSize *disabled) const;
    std::uint32_t GetSystemImagesTranspColor() const;
    std::uint32_t GetImagesTranspColor() const;
    // Each cell as a pixmap, blended over back (CLR_NONE 0xFFFFFFFF: no
    // blending) with the transparent colour keyed out.
    bool GetSystemImageList(std::uint32_t back, QList<QPixmap> *list) const;
    bool GetImageList(std::uint32_t back, QList<QPixmap> *normal, QList<QPixmap> *disabled) const;

    // ---- Cursor over tabs ----
    bool SetCursor(const QCursor *cursor);
    void SetCursorRef(const QCursor *cursor);
    const QCursor *GetCursor() const;

    // ---- State ----
    bool SaveState(QDataStream *ar) const;
    bool LoadState(QDataStream *ar);
    bool SaveState(QSettings *settings, const wchar_t *section, const wchar_t *entry) const;
    bool LoadState(QSettings *settings, const wchar_t *section, const wchar_t *entry);

    // ---- Input (the event handlers call these; tests drive timers directly) ----
    void OnTimer(int id);
    bool IsTimerRunning(int id) const;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Private;
    std::unique_ptr<Private> p;
};
