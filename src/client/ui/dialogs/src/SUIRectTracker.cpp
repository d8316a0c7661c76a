// The rectangle tracker: handle geometry, the drag loop and the companion
// frames (see SUIRectTracker.h).
#include <QCL_SoftwareUI/SUIRectTracker.h>

#include <QCL_CommonHelper/LogHelper.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// ---- Overlay -----------------------------------------------------------------------

// Paints the tracker's drawn frames above the clip widget; mouse events pass
// through it.
class TrackerOverlay : public QWidget {
public:
    TrackerOverlay(QWidget *parent, const CSUIRectTracker *tracker) : QWidget(parent), m_tracker(tracker)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(parent->rect());
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (const CSUIRectTracker::Frame &f : m_tracker->DrawnFrames()) {
            if (f.size.isEmpty())
                continue;
            const QRect r = f.rect.toQRect();
            // The border's inner part in black, its outer line in white, so a
            // frame stays visible over dark and light views alike.
            p.fillRect(QRect(r.left(), r.top(), r.width(), f.size.height()), Qt::black);
            p.fillRect(QRect(r.left(), r.bottom() + 1 - f.size.height(), r.width(), f.size.height()), Qt::black);
            p.fillRect(QRect(r.left(), r.top(), f.size.width(), r.height()), Qt::black);
            p.fillRect(QRect(r.right() + 1 - f.size.width(), r.top(), f.size.width(), r.height()), Qt::black);
            p.setPen(Qt::white);
            p.drawRect(r.adjusted(-1, -1, 0, 0));
        }
    }

private:
    const CSUIRectTracker *m_tracker;
};

ui::CRect NormalizedRect(ui::CRect r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

ui::CRect InflatedRect(ui::CRect r, int dx, int dy)
{
    r.left -= dx;
    r.top -= dy;
    r.right += dx;
    r.bottom += dy;
    return r;
}

// Filters the application's events while a drag runs and tells the loop what
// happened, as the message loop of the drag would see it.
class DragFilter : public QObject {
public:
    enum class Kind { Lost, Move, Up, Cancel, Forget };
    DragFilter(QWidget *wnd, unsigned forgetMessage, std::function<void(Kind, QPoint)> onEvent)
        : m_wnd(wnd), m_forget(forgetMessage), m_onEvent(std::move(onEvent))
    {
    }

protected:
    bool eventFilter(QObject *target, QEvent *e) override
    {
        // The drag ends as soon as the widget loses the mouse (hidden,
        // destroyed, or another widget took the grab).
        if (QWidget::mouseGrabber() != m_wnd) {
            m_onEvent(Kind::Lost, QPoint());
            return false;
        }
        switch (e->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *me = static_cast<QMouseEvent *>(e);
            const QPoint at = m_wnd->mapFromGlobal(me->globalPosition()).toPoint();
            if (e->type() == QEvent::MouseMove)
                m_onEvent(Kind::Move, at);
            else if (e->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton)
                m_onEvent(Kind::Up, at);
            else if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::RightButton)
                m_onEvent(Kind::Cancel, at);
            return true; // the drag owns the mouse
        }
        case QEvent::KeyPress: {
            if (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
                m_onEvent(Kind::Cancel, QPoint());
            return true; // other keys are swallowed
        }
        case QEvent::KeyRelease:
            return true;
        default:
            if (m_forget != 0 && e->type() == ui::WindowMessageEvent::EventType() &&
                static_cast<ui::WindowMessageEvent *>(e)->message == m_forget) {
                m_onEvent(Kind::Forget, QPoint());
                return false; // then delivered as usual
            }
            (void)target;
            return false;
        }
    }

private:
    QWidget *m_wnd;
    unsigned m_forget;
    std::function<void(Kind, QPoint)> m_onEvent;
};

} // namespace

// ---- Construction ------------------------------------------------------------------

struct CSUIRectTracker::Step {
    int handle = hitNothing;
    QWidget *wnd = nullptr;
    QWidget *clipTo = nullptr;
    int width = 0, height = 0;
    ui::CRect rectSave;
    int *px = nullptr, *py = nullptr;
    int xDiff = 0, yDiff = 0;
    bool moved = false;
    QPointer<QWidget> overlay;
};


CSUIRectTracker::CSUIRectTracker()
{
    m_sizeMin = QSize(m_nHandleSize * 2, m_nHandleSize * 2);
}

CSUIRectTracker::CSUIRectTracker(const ui::CRect &rect, unsigned style) : CSUIRectTracker()
{
    m_rect = rect;
    m_nStyle = style;
}

CSUIRectTracker::CSUIRectTracker(const CSUIRectTracker &other) { *this = other; }

CSUIRectTracker &CSUIRectTracker::operator=(const CSUIRectTracker &other)
{
    if (this == &other)
        return *this;
    m_nStyle = other.m_nStyle;
    m_rect = other.m_rect;
    m_sizeMin = other.m_sizeMin;
    m_nHandleSize = other.m_nHandleSize;
    m_minWidth = other.m_minWidth;
    m_minHeight = other.m_minHeight;
    m_companions = other.m_companions;
    m_refRect = other.m_refRect;
    m_bAllowInvert = other.m_bAllowInvert;
    m_rectLast = other.m_rectLast;
    m_sizeLast = other.m_sizeLast;
    m_bErase = other.m_bErase;
    m_bFinalErase = other.m_bFinalErase;
    m_overlay = nullptr; // an overlay belongs to the drag that made it
    m_step.reset();
    return *this;
}

CSUIRectTracker::~CSUIRectTracker() { FinishStep(); }

void CSUIRectTracker::SetMinWH(int width, int height)
{
    m_minWidth = width;
    m_minHeight = height;
}

void CSUIRectTracker::SetDrawRect(const ui::CRect &rect, const std::vector<ui::CRect> &others)
{
    m_refRect = rect;
    m_rect = rect;
    for (const ui::CRect &o : others)
        m_companions.push_back(Companion{o, ui::CRect(), QSize(0, 0)});
}

// ---- Handles -----------------------------------------------------------------------

int CSUIRectTracker::GetHandleSize(const ui::CRect *rect) const
{
    const ui::CRect r = rect ? *rect : m_rect;
    int size = m_nHandleSize;
    if ((m_nStyle & resizeOutside) == 0) {
        // Inside handles never cover more than half of the rectangle.
        const int sizeMax = std::min(std::abs(r.Width()), std::abs(r.Height()));
        if (size * 2 > sizeMax)
            size = sizeMax / 2;
    }
    return size;
}

unsigned CSUIRectTracker::GetHandleMask() const
{
    unsigned mask = 0x0F; // the four corners always
    const int size = m_nHandleSize * 3;
    if (std::abs(m_rect.Width()) - size > 4)
        mask |= 0x50; // top and bottom
    if (std::abs(m_rect.Height()) - size > 4)
        mask |= 0xA0; // right and left
    return mask;
}

ui::CRect CSUIRectTracker::GetTrueRect() const
{
    int inflate = 0;
    if (m_nStyle & (resizeOutside | hatchedBorder))
        inflate += GetHandleSize() - 1;
    if (m_nStyle & (solidLine | dottedLine))
        ++inflate;
    return InflatedRect(NormalizedRect(m_rect), inflate, inflate);
}

ui::CRect CSUIRectTracker::GetHandleRect(int handle) const
{
    ui::CRect r = NormalizedRect(m_rect);
    if (m_nStyle & (solidLine | dottedLine))
        r = InflatedRect(r, 1, 1);
    const int size = GetHandleSize();
    const bool outside = (m_nStyle & resizeOutside) != 0;
    // Column and row of the handle: 0 left/top edge, 1 centre, 2 right/bottom edge.
    static const int kCol[8] = {0, 2, 2, 0, 1, 2, 1, 0};
    static const int kRow[8] = {0, 0, 2, 2, 0, 1, 2, 1};
    auto place = [&](int where, int lo, int hi) {
        if (where == 1)
            return lo + (hi - lo - size) / 2;
        if (where == 0)
            return outside ? lo - size : lo;
        return outside ? hi : hi - size;
    };
    const int x = place(kCol[handle], r.left, r.right);
    const int y = place(kRow[handle], r.top, r.bottom);
    return ui::CRect(x, y, x + size, y + size);
}

int CSUIRectTracker::HitTestHandles(QPoint point) const
{
    if (!GetTrueRect().PtInRect(point))
        return hitNothing;
    if ((m_nStyle & resizeEdges) && (m_nStyle & resizeOutside) == 0) {
        ui::CRect r = NormalizedRect(m_rect);
        if (m_nStyle & (dottedLine | solidLine))
            r = InflatedRect(r, 1, 1);
        if (!r.PtInRect(point))
            return hitNothing;
        // The bands never take more than a quarter of a side: a small
        // rectangle keeps an inside to move it by.
        const int bandX = std::max(1, std::min(m_nHandleSize * 2, std::abs(r.Width()) / 4));
        const int bandY = std::max(1, std::min(m_nHandleSize * 2, std::abs(r.Height()) / 4));
        const bool left = point.x() < r.left + bandX, right = point.x() >= r.right - bandX;
        const bool top = point.y() < r.top + bandY, bottom = point.y() >= r.bottom - bandY;
        if (top && left)
            return hitTopLeft;
        if (top && right)
            return hitTopRight;
        if (bottom && right)
            return hitBottomRight;
        if (bottom && left)
            return hitBottomLeft;
        if (top)
            return hitTop;
        if (right)
            return hitRight;
        if (bottom)
            return hitBottom;
        if (left)
            return hitLeft;
        return hitMiddle;
    }
    const unsigned mask = GetHandleMask();
    for (int i = 0; i < 8; ++i) {
        if ((mask & (1u << i)) && GetHandleRect(i).PtInRect(point))
            return i;
    }
    // Between the handles of a border outside the rectangle nothing is hit.
    if ((m_nStyle & hatchedBorder) == 0) {
        ui::CRect r = NormalizedRect(m_rect);
        if (m_nStyle & (dottedLine | solidLine))
            r = InflatedRect(r, 1, 1);
        if (!r.PtInRect(point))
            return hitNothing;
    }
    return hitMiddle;
}

void CSUIRectTracker::GetModifyPointers(int handle, int **px, int **py, int *xOffset, int *yOffset, QPoint point)
{
    if (handle == hitMiddle)
        handle = hitTopLeft;
    *px = nullptr;
    *py = nullptr;
    switch (handle) {
    case hitTopLeft: *px = &m_rect.left; *py = &m_rect.top; break;
    case hitTopRight: *px = &m_rect.right; *py = &m_rect.top; break;
    case hitBottomRight: *px = &m_rect.right; *py = &m_rect.bottom; break;
    case hitBottomLeft: *px = &m_rect.left; *py = &m_rect.bottom; break;
    case hitTop: *py = &m_rect.top; break;
    case hitRight: *px = &m_rect.right; break;
    case hitBottom: *py = &m_rect.bottom; break;
    case hitLeft: *px = &m_rect.left; break;
    default: break;
    }
    if (xOffset)
        *xOffset = *px ? point.x() - **px : 0;
    if (yOffset)
        *yOffset = *py ? point.y() - **py : 0;
}

// ---- Size rules --------------------------------------------------------------------

void CSUIRectTracker::AdjustRect(int handle, ui::CRect *)
{
    // Our own minimum first: the edge the handle moves gives way.
    if (m_minWidth > 0 && m_rect.Width() < m_minWidth) {
        if (handle == hitTopRight || handle == hitBottomRight || handle == hitRight)
            m_rect.right = m_rect.left + m_minWidth;
        else
            m_rect.left = m_rect.right - m_minWidth;
    }
    if (m_minHeight > 0 && m_rect.Height() < m_minHeight) {
        if (handle == hitBottomRight || handle == hitBottomLeft || handle == hitBottom)
            m_rect.bottom = m_rect.top + m_minHeight;
        else
            m_rect.top = m_rect.bottom - m_minHeight;
    }

    // Then the tracker's minimum size and inversion rule: a moved edge never
    // comes closer than the minimum to the fixed one; when inversion is allowed
    // the rectangle may turn over and keeps the minimum on the other side.
    if (handle == hitMiddle)
        return;
    int *px = nullptr, *py = nullptr;
    GetModifyPointers(handle, &px, &py, nullptr, nullptr, QPoint());
    if (px) {
        const bool movesLeft = px == &m_rect.left;
        int width = m_rect.Width();
        const int absWidth = m_bAllowInvert ? std::abs(width) : width;
        if (absWidth < m_sizeMin.width()) {
            const int sign = absWidth != 0 ? width / absWidth : 1;
            if (movesLeft)
                m_rect.left = m_rect.right - sign * m_sizeMin.width();
            else
                m_rect.right = m_rect.left + sign * m_sizeMin.width();
        }
    }
    if (py) {
        const bool movesTop = py == &m_rect.top;
        int height = m_rect.Height();
        const int absHeight = m_bAllowInvert ? std::abs(height) : height;
        if (absHeight < m_sizeMin.height()) {
            const int sign = absHeight != 0 ? height / absHeight : 1;
            if (movesTop)
                m_rect.top = m_rect.bottom - sign * m_sizeMin.height();
            else
                m_rect.bottom = m_rect.top + sign * m_sizeMin.height();
        }
    }
}

void CSUIRectTracker::OnChangedRect(const ui::CRect &) {}

// ---- Drawing -----------------------------------------------------------------------

void CSUIRectTracker::DrawDragRect(const ui::CRect &rect, QSize size, ui::CRect &last, QSize &lastSize)
{
    // The overlay is repainted once per drawing of the frames, by
    // DrawTrackerRect: a group of hundreds of companions would otherwise
    // mark the whole overlay dirty once per frame.
    last = rect;
    lastSize = size;
}

std::vector<CSUIRectTracker::Frame> CSUIRectTracker::DrawnFrames() const
{
    std::vector<Frame> frames;
    frames.push_back(Frame{m_rectLast, m_sizeLast});
    for (const Companion &c : m_companions)
        frames.push_back(Frame{c.last, c.lastSize});
    return frames;
}

void CSUIRectTracker::DrawTrackerRect(const ui::CRect &rectIn, QWidget *clipTo, QWidget *wnd)
{
    // The tracked frame.
    ui::CRect rect = NormalizedRect(rectIn);
    if (clipTo && wnd && clipTo != wnd) {
        const QPoint shift = clipTo->mapFromGlobal(wnd->mapToGlobal(QPoint(0, 0)));
        rect.OffsetRect(shift.x(), shift.y());
    }
    QSize size(0, 0);
    if (!m_bFinalErase) {
        if (m_nStyle & hatchedBorder) {
            const int s = std::max(1, GetHandleSize(&rect) - 1);
            size = QSize(s, s);
            rect = InflatedRect(rect, s, s);
        } else {
            size = QSize(1, 1);
        }
    }
    if (m_bFinalErase || !m_bErase) {
        DrawDragRect(rect, size, m_rectLast, m_sizeLast);
        if (m_overlay)
            m_overlay->update(); // the companions drawn below are painted with it
    }
    m_rectLast = rect;
    m_sizeLast = size;

    // The companions, moved by the drawn frame's edge offsets from the
    // reference rectangle.
    const int dl = m_rectLast.left - m_refRect.left;
    const int dt = m_rectLast.top - m_refRect.top;
    const int dr = m_rectLast.right - m_refRect.right;
    const int db = m_rectLast.bottom - m_refRect.bottom;
    QSize companionSize(0, 0);
    if (!m_bFinalErase) {
        if (m_nStyle & hatchedBorder) {
            const int s = std::max(1, GetHandleSize(&m_rectLast) - 1);
            companionSize = QSize(s, s);
        } else {
            companionSize = QSize(1, 1);
        }
    }
    if (m_bErase && !m_bFinalErase)
        return;
    for (Companion &c : m_companions) {
        ui::CRect moved(c.rect.left + dl, c.rect.top + dt, c.rect.right + dr, c.rect.bottom + db);
        DrawDragRect(NormalizedRect(moved), companionSize, c.last, c.lastSize);
    }
}

// ---- Tracking ----------------------------------------------------------------------

int CSUIRectTracker::VTrack(QWidget *wnd, QPoint point, int allowInvert, QWidget *clipTo, unsigned forgetMessage,
                           QMargins thresholds)
{
    const int handle = HitTestHandles(point);
    if (handle < 0 || !wnd)
        return 0;
    m_bAllowInvert = allowInvert != 0;
    const ui::CRect start = m_rect;
    if (!TrackHandle(handle, wnd, point, clipTo, forgetMessage))
        return 0;
    const bool moved = std::abs(m_rect.left - start.left) > thresholds.left() ||
                       std::abs(m_rect.top - start.top) > thresholds.top() ||
                       std::abs(m_rect.right - start.right) > thresholds.right() ||
                       std::abs(m_rect.bottom - start.bottom) > thresholds.bottom();
    return moved ? 1 : 0;
}


void CSUIRectTracker::StartStep(int handle, QWidget *wnd, QPoint point, QWidget *clipTo)
{
    m_step = std::make_unique<Step>();
    Step &s = *m_step;
    s.handle = handle;
    s.wnd = wnd;
    s.clipTo = clipTo;
    s.width = m_rect.Width();
    s.height = m_rect.Height();
    s.rectSave = m_rect;
    wnd->update();
    if (clipTo)
        clipTo->update();
    // Offsets into m_rect survive the copies the drag makes of the rectangle.
    GetModifyPointers(handle, &s.px, &s.py, &s.xDiff, &s.yDiff, point);
    QWidget *drawOn = clipTo ? clipTo : wnd;
    s.overlay = new TrackerOverlay(drawOn, this);
    m_overlay = s.overlay;
}

bool CSUIRectTracker::StepMove(QPoint at, bool release)
{
    Step &s = *m_step;
    const ui::CRect rectOld = m_rect;
    if (s.px)
        *s.px = at.x() - s.xDiff;
    if (s.py)
        *s.py = at.y() - s.yDiff;
    if (s.handle == hitMiddle) {
        m_rect.right = m_rect.left + s.width;
        m_rect.bottom = m_rect.top + s.height;
    }
    AdjustRect(s.handle, &m_rect);
    m_bFinalErase = release;
    if (!(rectOld == m_rect) || m_bFinalErase) {
        if (s.moved) {
            m_bErase = true;
            DrawTrackerRect(rectOld, s.clipTo, s.wnd);
        }
        OnChangedRect(rectOld);
        if (!release)
            s.moved = true;
    }
    if (m_bFinalErase)
        return true;
    if (!(rectOld == m_rect)) {
        m_bErase = false;
        DrawTrackerRect(m_rect, s.clipTo, s.wnd);
    }
    return false;
}

void CSUIRectTracker::StepCancel()
{
    Step &s = *m_step;
    if (s.moved) {
        m_bErase = m_bFinalErase = true;
        DrawTrackerRect(m_rect, s.clipTo, s.wnd);
    }
    m_rect = s.rectSave;
    s.moved = false;
}

void CSUIRectTracker::StepForget()
{
    Step &s = *m_step;
    if (s.moved) {
        m_bErase = m_bFinalErase = true;
        DrawTrackerRect(m_rect, s.clipTo, s.wnd);
    }
    s.moved = false;
}

void CSUIRectTracker::FinishStep()
{
    if (!m_step)
        return;
    m_overlay = nullptr;
    delete m_step->overlay.data();
    // A drag that drew nothing leaves the rectangle as it was.
    if (!m_step->moved)
        m_rect = m_step->rectSave;
    m_bErase = m_bFinalErase = false;
    m_step.reset();
}

bool CSUIRectTracker::BeginTrack(QWidget *wnd, QPoint point, int allowInvert, QWidget *clipTo)
{
    FinishStep();
    const int handle = HitTestHandles(point);
    if (handle < 0 || !wnd)
        return false;
    m_bAllowInvert = allowInvert != 0;
    m_trackStart = m_rect;
    StartStep(handle, wnd, point, clipTo);
    return true;
}

void CSUIRectTracker::TrackTo(QPoint point)
{
    if (m_step)
        StepMove(point, false);
}

int CSUIRectTracker::EndTrack(QPoint point, QMargins thresholds)
{
    if (!m_step)
        return 0;
    StepMove(point, true);
    const bool drawn = m_step->moved;
    FinishStep();
    if (!drawn)
        return 0;
    const bool moved = std::abs(m_rect.left - m_trackStart.left) > thresholds.left() ||
                       std::abs(m_rect.top - m_trackStart.top) > thresholds.top() ||
                       std::abs(m_rect.right - m_trackStart.right) > thresholds.right() ||
                       std::abs(m_rect.bottom - m_trackStart.bottom) > thresholds.bottom();
    return moved ? 1 : 0;
}

void CSUIRectTracker::CancelTrack()
{
    if (!m_step)
        return;
    StepCancel();
    FinishStep();
}

void CSUIRectTracker::ForgetTrack()
{
    if (m_step)
        StepForget();
}

bool CSUIRectTracker::TrackHandle(int handle, QWidget *wnd, QPoint point, QWidget *clipTo, unsigned forgetMessage)
{
    if (QWidget::mouseGrabber() != nullptr)
        return false;

    QPointer<QWidget> guardWnd(wnd);
    wnd->grabMouse();
    StartStep(handle, wnd, point, clipTo);

    QEventLoop loop;
    auto onEvent = [&](DragFilter::Kind kind, QPoint at) {
        if (kind == DragFilter::Kind::Move || kind == DragFilter::Kind::Up) {
            if (StepMove(at, kind == DragFilter::Kind::Up))
                loop.quit();
        } else if (kind == DragFilter::Kind::Cancel) {
            StepCancel();
            loop.quit();
        } else if (kind == DragFilter::Kind::Lost) {
            loop.quit();
        } else if (kind == DragFilter::Kind::Forget) {
            StepForget();
        }
    };
    DragFilter filter(wnd, forgetMessage, onEvent);
    qApp->installEventFilter(&filter);
    QObject watcher;
    QObject::connect(wnd, &QObject::destroyed, &watcher, [&] { loop.quit(); });
    if (guardWnd && QWidget::mouseGrabber() == guardWnd)
        loop.exec();
    qApp->removeEventFilter(&filter);

    if (guardWnd && QWidget::mouseGrabber() == guardWnd)
        guardWnd->releaseMouse();
    FinishStep();
    LogHelper::GetInstance()->Debug(L"CSUIRectTracker::TrackHandle", __LINE__, L"end process  message");
    return true;
}
