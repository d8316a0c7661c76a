// Skinned window scroll bars: the SkinSB_ functions give a scroll area
// (lists, trees, multi-line edits, combo drop-downs) dark 16-pixel bars cut
// from one skin picture (256 x 48, cells of 16 x 16: row 0 the vertical bar,
// row 1 the horizontal bar, each arrow 1 in states 0-3, arrow 2 in states
// 0-3, thumb body 0-2, thumb grip 0-2, track; row 2 the size boxes).
//
// SkinSB_Init replaces the area's two bars with SkinScrollBar, which keeps
// the window's state record (arrow-disable bits, the two SCROLLINFOs, hot
// and pressed parts, drag offset, repeat command), hit-tests parts 1 to 5,
// repeats arrows and pages (first after 400 ms, then every 50 ms; pages stop
// at the thumb) and sends WM_HSCROLL / WM_VSCROLL to the area as window
// messages (ui::WindowMessageEvent; wParam = code | position << 16). A
// message nobody answers (result 0) is carried out on the Qt bar itself, so
// a plain Qt view scrolls as usual. The record and the Qt bar are kept in
// step: Qt's maximum is nMax - nPage + 1.
//
// A Qt scroll area talks only to its own bars, so nothing of the platform
// is redirected: CSUIScrollBarImpl keeps its exported members, which do
// nothing. UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QImage>
#include <QPointer>
#include <QScrollBar>

#include <cstdint>
#include <memory>

class QAbstractScrollArea;
class QTimer;

struct SCROLLINFO {
    unsigned cbSize = 28;
    unsigned fMask = 0;
    int nMin = 0;
    int nMax = 0;
    unsigned nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

namespace ui {
inline constexpr unsigned SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8,
                          SIF_TRACKPOS = 0x10, SIF_ALL = 0x17;
inline constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
inline constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
                     SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;
inline constexpr unsigned WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115;
inline constexpr unsigned ESB_ENABLE_BOTH = 0, ESB_DISABLE_LTUP = 1, ESB_DISABLE_RTDN = 2, ESB_DISABLE_BOTH = 3;
// Bar parts (hit test, hot and pressed part); 0x10 marks the vertical bar.
inline constexpr int SBP_NONE = 0, SBP_ARROW1 = 1, SBP_ARROW2 = 2, SBP_THUMB = 3, SBP_TRACK1 = 4, SBP_TRACK2 = 5,
                     SBP_VERT = 0x10;
// The bar's repeat timers.
inline constexpr int SB_TIMER_DELAY = 60000, SB_TIMER_REPEAT = 60001;
inline constexpr int kSkinBarThickness = 16;

class SkinScrollBar;

// The per-window record: one lives as a child object of each skinned area.
class PLEXA_API SkinSBState : public QObject {
    Q_OBJECT
public:
    explicit SkinSBState(QAbstractScrollArea *area);

    QAbstractScrollArea *window = nullptr;
    unsigned arrowDisable = 0; // bits 0-1 horizontal, 2-3 vertical
    SCROLLINFO info[2];        // SB_HORZ, SB_VERT
    bool shown[2] = {false, false};
    bool leftScrollBar = false;
    bool pressed = false;
    bool richEdit = false;
    int pressedPart = 0;
    int dragPos = 0;
    int dragOffset = 0;
    unsigned repeatCommand = 0; // message in the low word, code in the high word
    int hotPart = 0;
    QImage skin;
    SkinScrollBar *bars[2] = {nullptr, nullptr};

    SCROLLINFO &Info(int bar) { return info[bar == SB_VERT ? 1 : 0]; }
    // Shows or hides a bar (the style bit of the design); true when it changed.
    bool SetShown(int bar, bool on);
};

// One skinned bar of a skinned window. Geometry is along the bar in the
// bar's own coordinates: arrow 1 the first 16 pixels, arrow 2 the last 16.
class PLEXA_API SkinScrollBar : public QScrollBar {
    Q_OBJECT
public:
    SkinScrollBar(Qt::Orientation orientation, SkinSBState *state, QWidget *parent = nullptr);
    ~SkinScrollBar() override;

    int Bar() const { return orientation() == Qt::Vertical ? SB_VERT : SB_HORZ; }
    // Thumb start and length along the bar (from the bar's start); false
    // when the bar has no thumb.
    bool ThumbRect(int &start, int &length) const;
    int TrackStart() const { return kSkinBarThickness; }
    int TrackEnd() const;
    // Part under a point of the bar (0 when none), without the 0x10 mark.
    int HitTest(QPoint p) const;
    // The repeat timers, for tests that drive them instead of waiting.
    bool TimerActive(int id) const;
    void FireTimer(int id);
    int HotPart() const;
    int PressedPart() const;

    QSize sizeHint() const override;

    // Record -> Qt bar (range, page, value), without feeding back.
    void SyncFromRecord();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void sliderChange(SliderChange change) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int Along(QPoint p) const { return orientation() == Qt::Vertical ? p.y() : p.x(); }
    int Length() const { return orientation() == Qt::Vertical ? height() : width(); }
    bool Disabled() const;
    int PartState(int part) const;
    void SendScroll(int code, int pos);
    void SetHot(int part, bool pressed);
    void StopRepeat();

    // The record dies with its area, possibly before the bar.
    QPointer<SkinSBState> m_state;
    QTimer *m_delay = nullptr;
    QTimer *m_repeat = nullptr;
    int m_cursorAlong = 0;
    bool m_syncing = false;
};

// The state record of a skinned window, or null.
PLEXA_API SkinSBState *SkinSBStateOf(const QWidget *wnd);
// The shared default skin picture (loaded once per process).
PLEXA_API const QImage &DefaultScrollBarSkin();

} // namespace ui

// ---- The exported functions (window first; bar SB_HORZ, SB_VERT, SB_CTL, SB_BOTH) ----
// wnd must be a QAbstractScrollArea; skin null (or a null image) selects the default picture.
PLEXA_EXTERN_C int SkinSB_Init(QWidget *wnd, const QImage *skin);
PLEXA_EXTERN_C int SkinSB_Uninit(QWidget *wnd);
PLEXA_EXTERN_C int SkinSB_IsValid(QWidget *wnd);
PLEXA_EXTERN_C void SkinSB_RedrawScrollBar(QWidget *wnd);
PLEXA_EXTERN_C int SkinSB_GetScrollInfo(QWidget *wnd, int bar, SCROLLINFO *info);
PLEXA_EXTERN_C int SkinSB_SetScrollInfo(QWidget *wnd, int bar, const SCROLLINFO *info, int redraw);
PLEXA_EXTERN_C int SkinSB_GetScrollPos(QWidget *wnd, int bar);
PLEXA_EXTERN_C int SkinSB_SetScrollPos(QWidget *wnd, int bar, int pos, int redraw);
PLEXA_EXTERN_C int SkinSB_GetScrollRange(QWidget *wnd, int bar, int *minPos, int *maxPos);
PLEXA_EXTERN_C int SkinSB_SetScrollRange(QWidget *wnd, int bar, int minPos, int maxPos, int redraw);
PLEXA_EXTERN_C int SkinSB_ShowScrollBar(QWidget *wnd, int bar, int show);
PLEXA_EXTERN_C int SkinSB_EnableScrollBar(QWidget *wnd, int bar, unsigned arrows, int force);

// Kept for callers written against the redirection object: a Qt scroll area
// talks only to its own bars, so attaching and detaching change nothing.
class PLEXA_API CSUIScrollBarImpl {
public:
    virtual ~CSUIScrollBarImpl();
    static CSUIScrollBarImpl *GetInstance();
    void DetourAttachScollBar();
    void DetourDetachScollBar();

private:
    static CSUIScrollBarImpl m_instance;
};
