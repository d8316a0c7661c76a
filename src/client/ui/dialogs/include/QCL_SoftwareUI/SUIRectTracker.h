// CSUIRectTracker: moves or resizes one rectangle with the mouse while a set
// of companion rectangles follows it edge by edge (a window frame dragged on
// a wall view with the frames that belong to it).
//
// It carries the rules of a classic rectangle tracker itself: a style, the
// rectangle (exclusive right and bottom edges), a minimum size, a handle size,
// nine handles (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 top,
// 5 right, 6 bottom, 7 left, 8 middle), the handle hit test and the modify
// pointers. VTrack runs the drag as a local event loop with the mouse grabbed
// by the tracked widget; the drag frames are painted by a transparent overlay
// above the clip widget (Qt offers no XOR drawing everywhere), erased and
// redrawn exactly when an inverted frame would have been.
//
// UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QMargins>
#include <QPoint>
#include <QSize>

#include <memory>
#include <vector>

class QWidget;

class PLEXA_API CSUIRectTracker {
public:
    enum StyleFlags {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
        // With resizeInside: the whole band along each edge (twice the
        // handle size deep) resizes that edge, the band's corners both edges;
        // only the inside between the bands moves the rectangle.
        resizeEdges = 64,
    };
    enum TrackerHit {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    // One drawn frame: a rectangle in the clip widget's coordinates and the
    // thickness of its border; a zero size is no frame.
    struct Frame {
        ui::CRect rect;
        QSize size;
    };

    CSUIRectTracker();
    CSUIRectTracker(const ui::CRect &rect, unsigned style);
    CSUIRectTracker(const CSUIRectTracker &other);
    CSUIRectTracker &operator=(const CSUIRectTracker &other);
    virtual ~CSUIRectTracker();

    // ---- The tracker's own members ----
    unsigned m_nStyle = 0;
    ui::CRect m_rect;
    QSize m_sizeMin;
    int m_nHandleSize = 4;

    // ---- Companions and minimum size ----
    void SetMinWH(int width, int height);
    // The reference and tracked rectangle become rect; others are appended to
    // the companions (companions of earlier calls stay).
    void SetDrawRect(const ui::CRect &rect, const std::vector<ui::CRect> &others);
    // The companions only move with the tracked rectangle and are never read
    // back by a caller, so nothing is handed out.
    void GetDrawRect(std::vector<ui::CRect> &) {}

    // Tracks from point (in wnd's coordinates). Answers 0 when point hits no
    // handle, when another widget holds the mouse, or when the drag was
    // cancelled or moved no edge further than its threshold (left, top, right,
    // bottom of thresholds); else 1. A WindowMessageEvent with forgetMessage
    // arriving during the drag erases the frames and is then delivered.
    int VTrack(QWidget *wnd, QPoint point, int allowInvert = 0, QWidget *clipTo = nullptr,
               unsigned forgetMessage = 0, QMargins thresholds = QMargins());

    // ---- Tracking fed by the caller's own mouse events ----
    // The same drag as VTrack without a loop or a pointer grab of its own:
    // the caller hands over the press, every move and the release (or a
    // cancel) from its event handlers. BeginTrack answers false (and tracks
    // nothing) when point hits no handle; EndTrack answers as VTrack does.
    bool BeginTrack(QWidget *wnd, QPoint point, int allowInvert = 0, QWidget *clipTo = nullptr);
    void TrackTo(QPoint point);
    int EndTrack(QPoint point, QMargins thresholds = QMargins());
    // Escape or the right button: the outline goes, the rectangle is restored.
    void CancelTrack();
    // A pushed change arrived during the drag: the outline goes and the drag
    // so far counts as no change.
    void ForgetTrack();
    bool Tracking() const { return m_step != nullptr; }

    // ---- The classic tracker's operations ----
    int HitTestHandles(QPoint point) const;
    virtual void DrawTrackerRect(const ui::CRect &rect, QWidget *clipTo, QWidget *wnd);
    virtual void AdjustRect(int handle, ui::CRect *rect);
    virtual void OnChangedRect(const ui::CRect &rectOld);
    virtual unsigned GetHandleMask() const;
    virtual int GetHandleSize(const ui::CRect *rect = nullptr) const;

    ui::CRect GetTrueRect() const;
    ui::CRect GetHandleRect(int handle) const;
    // The edges a handle moves (null where it moves none) and the mouse's
    // offsets from them.
    void GetModifyPointers(int handle, int **px, int **py, int *xOffset, int *yOffset, QPoint point);

    // What is drawn now: the tracked frame first, then one per companion.
    std::vector<Frame> DrawnFrames() const;
    int CompanionCount() const { return static_cast<int>(m_companions.size()); }
    ui::CRect CompanionRect(int i) const { return m_companions[static_cast<size_t>(i)].rect; }

private:
    struct Companion {
        ui::CRect rect;
        ui::CRect last;
        QSize lastSize;
    };
    // Replaces one drawn frame by another (the drag-rectangle drawing).
    void DrawDragRect(const ui::CRect &rect, QSize size, ui::CRect &last, QSize &lastSize);
    bool TrackHandle(int handle, QWidget *wnd, QPoint point, QWidget *clipTo, unsigned forgetMessage);
    // One drag's state, shared by VTrack's loop and the caller-fed drag.
    struct Step;
    void StartStep(int handle, QWidget *wnd, QPoint point, QWidget *clipTo);
    // A move or the release; true when the release ended the drag.
    bool StepMove(QPoint at, bool release);
    void StepCancel();
    void StepForget();
    // Ends the drag: overlay gone, an undrawn drag restores the rectangle.
    void FinishStep();

    int m_minWidth = 0;
    int m_minHeight = 0;
    std::vector<Companion> m_companions;
    ui::CRect m_refRect;
    bool m_bAllowInvert = false;
    ui::CRect m_rectLast;
    QSize m_sizeLast;
    bool m_bErase = false;
    bool m_bFinalErase = false;
    QWidget *m_overlay = nullptr; // only during a drag
    std::unique_ptr<Step> m_step;  // only during a drag
    ui::CRect m_trackStart;        // the rectangle when the caller-fed drag began
};
