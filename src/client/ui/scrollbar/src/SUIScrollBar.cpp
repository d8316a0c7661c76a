// The stand-alone skinned scroll-bar control.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

// These are indexes into m_colors. Their order must match the key list in the constructor, or
// parts are painted in each other's colours.
enum { kThumbNormal, kThumbHot, kArrowNormal, kArrowHot, kBoxNormal1, kBoxNormal2, kBoxHot1, kBoxHot2, kChannel };

// fromRgba keeps the alpha byte, which QColor's own QRgb constructor would drop.
QColor BarArgb(std::uint32_t c) { return QColor::fromRgba(c); }

// Adding 0.5 and cutting off the fraction rounds halves up for values from 0: 2.5 gives 3.
int BarRound(double v) { return static_cast<int>(v + 0.5); }

} // namespace

CSUIScrollBar::CSUIScrollBar(QWidget *parent) : QWidget(parent), m_owner(parent)
{
    // Without tracking, Qt sends move events only while a button is down, and the arrows and thumb
    // could not light up under a passing cursor.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    const wchar_t *keys[9] = {L"clr_scrollbar_thumb_normal",   L"clr_scrollbar_thumb_hot",
                              L"clr_scrollbar_arrow_normal",   L"clr_scrollbar_arrow_hot",
                              L"clr_scrollbar_arrowbox_normal1", L"clr_scrollbar_arrowbox_normal2",
                              L"clr_scrollbar_arrowbox_hot1",  L"clr_scrollbar_arrowbox_hot2",
                              L"clr_scrollbar_channel"};
    // The colours are read once, here. A later change of the skin's scroll-bar colours does not
    // reach an existing bar.
    for (int i = 0; i < 9; ++i)
        m_colors[i] = ui::GlobalManager::GetTextColor(keys[i]);
    const int ids[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        // Timer id n sits at index n - 1. The timers are children of the bar and are deleted with
        // it. They are not single-shot, so each runs until FireTimer or a mouse handler stops it.
        m_timers[i] = new QTimer(this);
        const int id = ids[i];
        connect(m_timers[i], &QTimer::timeout, this, [this, id] { FireTimer(id); });
    }
}

CSUIScrollBar::~CSUIScrollBar() = default;

bool CSUIScrollBar::CreateContol(QWidget *parent, bool horizontal, QRect rect, unsigned id)
{
    if (!parent)
        return false;
    return CreateFromRect(horizontal ? 0 : SBS_VERT, parent, rect, id);
}

bool CSUIScrollBar::CreateFromRect(std::uint32_t style, QWidget *parent, QRect rect, unsigned id)
{
    if (!parent)
        return false;
    // Each side is raised to at least 16 pixels, the size of one arrow box.
    rect.setWidth(std::max(rect.width(), kArrow));
    rect.setHeight(std::max(rect.height(), kArrow));
    m_owner = parent;
    // The direction must be set before the pictures are built and the thumb is placed, since both
    // depend on it.
    m_horizontal = !(style & SBS_VERT);
    setParent(parent);
    setGeometry(rect);
    ui::SetCtrlId(this, static_cast<int>(id));
    BuildPictures();
    UpdateThumbPosition();
    // setParent hides a widget, so it has to be shown again explicitly.
    show();
    return true;
}

void CSUIScrollBar::BuildPictures()
{
    m_channel = QImage(kArrow, kArrow, QImage::Format_ARGB32);
    m_channel.fill(BarArgb(m_colors[kChannel]));
    // [first, second][normal, hot]: the gradient runs along the bar,
    // reversed for the second arrow; a triangle in the arrow colour.
    for (int which = 0; which < 2; ++which) {
        for (int hot = 0; hot < 2; ++hot) {
            QImage image(kArrow, kArrow, QImage::Format_ARGB32);
            QPainter p(&image);
            const QColor a = BarArgb(m_colors[hot ? kBoxHot1 : kBoxNormal1]);
            const QColor b = BarArgb(m_colors[hot ? kBoxHot2 : kBoxNormal2]);
            QLinearGradient g(0, 0, m_horizontal ? kArrow : 0, m_horizontal ? 0 : kArrow);
            // The stops are swapped for the second arrow, so both boxes have the first colour at
            // the outer end of the bar and the second colour next to the channel.
            g.setColorAt(0, which == 0 ? a : b);
            g.setColorAt(1, which == 0 ? b : a);
            p.fillRect(image.rect(), g);
            QPolygon triangle;
            if (m_horizontal)
                triangle = which == 0 ? QPolygon({QPoint(10, 13), QPoint(5, 8), QPoint(10, 3)})
                                      : QPolygon({QPoint(7, 3), QPoint(12, 8), QPoint(7, 13)});
            else
                triangle = which == 0 ? QPolygon({QPoint(8, 5), QPoint(3, 10), QPoint(13, 10)})
                                      : QPolygon({QPoint(4, 8), QPoint(13, 8), QPoint(8, 13)});
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(BarArgb(m_colors[hot ? kArrowHot : kArrowNormal]));
            p.drawPolygon(triangle);
            // Painting is finished before the image is stored, so the stored copy can share its
            // pixels.
            p.end();
            m_arrows[which][hot] = image;
        }
    }
}

QImage CSUIScrollBar::Thumb(bool hot) const
{
    // The length is kept at 1 or more because a QImage with a zero side is null and cannot be
    // filled.
    QImage image(m_horizontal ? QSize(std::max(m_thumbLength, 1), kArrow) : QSize(kArrow, std::max(m_thumbLength, 1)),
                 QImage::Format_ARGB32);
    image.fill(BarArgb(m_colors[hot ? kThumbHot : kThumbNormal]));
    return image;
}

QRect CSUIScrollBar::FirstArrow() const
{
    return m_horizontal ? QRect(0, 0, kArrow, height()) : QRect(0, 0, width(), kArrow);
}

QRect CSUIScrollBar::SecondArrow() const
{
    return m_horizontal ? QRect(width() - kArrow, 0, kArrow, height()) : QRect(0, height() - kArrow, width(), kArrow);
}

void CSUIScrollBar::SetScrollRange(int minPos, int maxPos, bool redraw)
{
    m_min = minPos;
    m_max = maxPos;
    // Only the width of the range counts for positions: 10 to 60 gives 50, and scrolling with the
    // mouse then moves between 0 and 50.
    m_range = std::abs(maxPos - minPos);
    if (redraw)
        update();
}

bool CSUIScrollBar::SetScrollInfo(const SCROLLINFO *info, bool redraw)
{
    if (!info)
        return false;
    // fMask is not looked at: limits, position and page are all taken over, so the caller must
    // fill all of them.
    m_min = info->nMin;
    m_max = info->nMax;
    m_pos = info->nPos;
    m_page = info->nPage;
    m_range = std::abs(m_max - m_min);
    UpdateThumbPosition();
    if (redraw)
        update();
    return true;
}

int CSUIScrollBar::SetScrollPos(int pos, bool redraw)
{
    const int previous = m_pos;
    // The position is stored as given, without a clamp; only the drawn thumb is kept between the
    // arrows.
    m_pos = pos;
    UpdateThumbPosition();
    if (redraw)
        update();
    return previous;
}

void CSUIScrollBar::SetEnable(bool enable)
{
    m_enabled = enable;
    setEnabled(enable);
    update();
}

// Turns position and page into pixels. On a 232 pixel bar with range 100, the track is 232 - 32 =
// 200 and one unit is 2 pixels, so page 10 gives length 20 and position 50 gives offset 16 + 100 =
// 116. With range 0 the old offset and length stay, and no thumb is painted.
void CSUIScrollBar::UpdateThumbPosition()
{
    m_thumbAtMinimum = false;
    const int s = kArrow, extent = Extent();
    if (m_range != 0 && extent > 0) {
        const double unit = static_cast<double>(extent - 2 * s) / m_range;
        m_thumbOffset = s + BarRound(unit * m_pos);
        m_thumbLength = BarRound(static_cast<double>(m_page) * unit);
        if (m_thumbLength < s) {
            m_thumbAtMinimum = true;
            m_thumbLength = s;
            // A thumb raised to 16 pixels takes more room than its page accounts for, so positions
            // are spread over the track less the thumb. With page 5 on that 232 pixel bar,
            // position 100 gives 16 + 184 = 200, and the thumb ends at 216, where the second arrow
            // begins.
            m_thumbOffset = s + BarRound(static_cast<double>(extent - 3 * s) / m_range * m_pos);
        }
    }
    LimitThumbPosition();
    update();
}

void CSUIScrollBar::LimitThumbPosition()
{
    const int s = kArrow;
    m_thumbOffset = std::min(m_thumbOffset, Extent() - s - m_thumbLength);
    // The lower limit is applied last, so on a bar too short for arrows and thumb the thumb still
    // starts after the first arrow.
    m_thumbOffset = std::max(m_thumbOffset, s);
}

// The inverse of UpdateThumbPosition; it must use the same track length, hence the flag for a
// thumb at its minimum. With 232 pixels, range 100 and page 10, offset 116 gives 100 * 0.5 = 50.
// The largest offset, 196, gives 90, which is the range less the page.
void CSUIScrollBar::SetPositionFromThumb()
{
    LimitThumbPosition();
    const int s = kArrow;
    double track = Extent() - 2 * s;
    if (m_thumbAtMinimum)
        track -= m_thumbLength;
    // This avoids dividing by zero or by a negative track when the bar has no room beyond its
    // arrows.
    if (track <= 0) {
        m_pos = 0;
        return;
    }
    m_pos = static_cast<int>((m_thumbOffset - s) * (m_range / track) + 0.5);
    m_pos = std::clamp(m_pos, 0, m_range);
}

void CSUIScrollBar::Send(int code, int pos)
{
    // m_owner turns null by itself when the owner is destroyed, and it is null for a bar built
    // without a parent; then nobody is told.
    if (!m_owner)
        return;
    // The code fills the low 16 bits and the position the next 16, so larger positions are cut:
    // 70000 arrives as 4464. The line codes are sent with position 0. GetScrollPos() on the
    // control passed in lParam gives the full value.
    const std::uintptr_t wParam = (static_cast<std::uintptr_t>(code) & 0xFFFF) |
                                  ((static_cast<std::uintptr_t>(static_cast<unsigned>(pos)) & 0xFFFF) << 16);
    ui::SendMessage(m_owner, m_horizontal ? ui::WM_HSCROLL : ui::WM_VSCROLL, wParam,
                    reinterpret_cast<std::intptr_t>(this));
}

bool CSUIScrollBar::TimerActive(int id) const { return id >= 1 && id <= 4 && m_timers[id - 1]->isActive(); }

void CSUIScrollBar::FireTimer(int id)
{
    // The timers ask for the real cursor position because no move event arrives once the cursor
    // has left the bar; this is how the hot colours go out again.
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    switch (id) {
    case 4: {
        m_hover[0] = FirstArrow().contains(cursor);
        m_hover[1] = SecondArrow().contains(cursor);
        if (!m_hover[0] && !m_hover[1]) {
            m_timers[3]->stop();
            update();
        }
        break;
    }
    case 2:
        m_timers[1]->stop();
        // The arrow may have lost its held state during the delay, through a loss of focus for
        // example; then the repeat never starts.
        if (m_held[0] || m_held[1]) {
            m_timers[0]->start(50);
            update();
        }
        break;
    case 1:
        for (int which = 0; which < 2; ++which) {
            if (!m_held[which])
                continue;
            // The position changes before the owner is told, so GetScrollPos() already gives the
            // new value. The thumb is placed after the message, from whatever position the owner
            // may have set while handling it.
            m_pos = std::clamp(m_pos + (which == 0 ? -1 : 1), 0, m_range);
            Send(which == 0 ? ui::SB_LINEUP : ui::SB_LINEDOWN, 0);
            UpdateThumbPosition();
        }
        if (!m_held[0] && !m_held[1]) {
            m_timers[0]->stop();
            update();
        }
        break;
    case 3:
        if (!QRect(m_horizontal ? QPoint(m_thumbOffset, 0) : QPoint(0, m_thumbOffset),
                   m_horizontal ? QSize(m_thumbLength, height()) : QSize(width(), m_thumbLength))
                 .contains(cursor)) {
            m_thumbHot = false;
            m_timers[2]->stop();
            update();
        }
        break;
    default: break;
    }
}

void CSUIScrollBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A delay or repeat left from an earlier press must not run on into this one.
    m_timers[0]->stop();
    m_timers[1]->stop();
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    const int c = Along(p);
    m_held[0] = m_held[1] = false;
    const int delay = m_horizontal ? 200 : 150;
    // The thumb is tested first and only when there is a range, as no thumb is painted without
    // one. Pressing an arrow only notes it and starts the delay; the single step comes on release.
    if (m_range != 0 && c >= m_thumbOffset && c < m_thumbOffset + m_thumbLength) {
        m_thumbPressed = true;
    } else if (SecondArrow().contains(p)) {
        m_held[1] = true;
        m_timers[1]->start(delay);
    } else if (FirstArrow().contains(p)) {
        m_held[0] = true;
        m_timers[1]->start(delay);
    } else {
        // A channel click centres the thumb on the cursor.
        m_thumbOffset = c - m_thumbLength / 2;
        // With 232 pixels, range 100 and page 10, a click at 116 puts the thumb at 106, and 90 *
        // 0.5 + 0.5 cut to a whole number gives position 45.
        SetPositionFromThumb();
        Send(ui::SB_THUMBTRACK, m_pos);
    }
    update();
}

void CSUIScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // During a drag the thumb follows the cursor pixel by pixel; this moves it to the exact place
    // of the position it ended on.
    UpdateThumbPosition();
    m_timers[0]->stop();
    m_timers[1]->stop();
    const bool first = m_held[0], second = m_held[1];
    m_held[0] = m_held[1] = false;
    const QPoint p = event->position().toPoint();
    // The click counts only if the button comes up over the arrow it went down on; dragging off
    // the arrow first cancels the step.
    if (first && FirstArrow().contains(p)) {
        m_pos = std::max(m_pos - 1, 0);
        Send(ui::SB_LINEUP, 0);
        UpdateThumbPosition();
    } else if (second && SecondArrow().contains(p)) {
        m_pos = std::min(m_pos + 1, m_range);
        Send(ui::SB_LINEDOWN, 0);
        UpdateThumbPosition();
    } else {
        const int c = Along(p);
        if (c >= m_thumbOffset && c < m_thumbOffset + kArrow) {
            m_thumbHot = true;
            m_timers[2]->start(50);
        }
    }
    m_thumbPressed = m_dragging = false;
    update();
}

void CSUIScrollBar::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const int c = Along(p);
    const bool hot = m_range != 0 && c >= m_thumbOffset && c < m_thumbOffset + m_thumbLength;
    // A press on the thumb becomes a drag with the first move, so a click without movement sends
    // nothing.
    m_dragging = m_thumbPressed;
    const bool h0 = FirstArrow().contains(p), h1 = SecondArrow().contains(p);
    if (h0 || h1)
        m_timers[3]->start(80);
    if (h0 != m_hover[0] || h1 != m_hover[1]) {
        m_hover[0] = h0;
        m_hover[1] = h1;
        update();
    }
    if (m_dragging) {
        m_thumbOffset = c - kArrow / 2;
        SetPositionFromThumb();
        Send(ui::SB_THUMBTRACK, m_pos);
        update();
    }
    if (hot != m_thumbHot) {
        m_thumbHot = hot;
        update();
        m_timers[2]->start(50);
    }
}

void CSUIScrollBar::focusOutEvent(QFocusEvent *event)
{
    m_hover[1] = false;
    // Clearing these is enough to end a running repeat: at its next tick, FireTimer finds no held
    // arrow and stops the timer.
    m_held[0] = m_held[1] = false;
    m_thumbPressed = m_dragging = false;
    QWidget::focusOutEvent(event);
}

void CSUIScrollBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UpdateThumbPosition();
}

void CSUIScrollBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A colour value of 0 counts as missing, and a dark grey is used instead.
    p.fillRect(rect(), ui::GlobalManager::GetTextColor(L"clr_bk_main") ? BarArgb(ui::GlobalManager::GetTextColor(L"clr_bk_main"))
                                                                       : QColor(40, 40, 40));
    // A bar that was only constructed, without one of the create calls, gets its pictures at its
    // first paint.
    if (m_channel.isNull())
        BuildPictures();
    const int s = kArrow;
    const QRect first = FirstArrow().translated(m_held[0] ? QPoint(1, 1) : QPoint());
    const QRect second = SecondArrow().translated(m_held[1] ? QPoint(1, 1) : QPoint());
    p.drawImage(first, m_arrows[0][m_hover[0] ? 1 : 0]);
    if (m_horizontal) {
        // The channel is painted in two pieces that meet 8 pixels into the thumb, and the thumb
        // goes on top last. QRect's corner points are inclusive, hence the - 1: at offset 20 the
        // pieces cover 16 to 27 and from 28 on, with no gap even when no thumb is painted.
        p.drawImage(QRect(QPoint(m_thumbOffset + s / 2, 0), QPoint(width() - s - 1, height() - 1)), m_channel);
        p.drawImage(QRect(QPoint(s, 0), QPoint(m_thumbOffset + s / 2 - 1, height() - 1)), m_channel);
    } else {
        p.drawImage(QRect(QPoint(0, m_thumbOffset + s / 2), QPoint(width() - 1, height() - s - 1)), m_channel);
        p.drawImage(QRect(QPoint(0, s), QPoint(width() - 1, m_thumbOffset + s / 2 - 1)), m_channel);
    }
    p.drawImage(second, m_arrows[1][m_hover[1] ? 1 : 0]);
    if (m_range != 0) {
        const QRect thumb = m_horizontal ? QRect(m_thumbOffset, 0, m_thumbLength, height())
                                         : QRect(0, m_thumbOffset, width(), m_thumbLength);
        p.drawImage(thumb, Thumb(m_thumbHot));
    }
}
