// Skinned window scroll bars: the per-window record, the skinned bar of a
// scroll area (drawing, hit testing, press, drag and repeat) and the
// exported SkinSB_ functions that read and write the record.
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

// The platform's MulDiv: a * b / c rounded half away from zero; -1 for c 0.
int SbMulDiv(long long a, long long b, long long c)
{
    // ThumbRect divides by range minus page, which is zero when the page covers the whole range;
    // this -1 then reaches its clamp and becomes 0.
    if (c == 0)
        return -1;
    // The 64-bit product keeps a position times a pixel length from overflowing, which int could
    // not hold for large ranges.
    long long p = a * b;
    // The sign is set aside so that the rounding works on magnitudes: 5 * 1 / 2 gives (5 + 1) / 2
    // = 3, and -5 * 1 / 2 gives -3, not -2.
    const bool negative = (p < 0) != (c < 0);
    p = std::llabs(p);
    const long long d = std::llabs(c);
    const long long q = (p + d / 2) / d;
    return static_cast<int>(negative ? -q : q);
}

// The record is found again by this object name, so the constructor and SkinSBStateOf have to use
// the same string.
const char *kStateName = "PROP_SkinSB";

// Whether the area shows the bar as its policy and range say.
bool SbShownByArea(QAbstractScrollArea *area, Qt::Orientation o)
{
    // A fixed policy decides alone; the as-needed policy falls through to the range, where an
    // empty one (maximum equal to minimum) means hidden.
    const Qt::ScrollBarPolicy policy =
        o == Qt::Vertical ? area->verticalScrollBarPolicy() : area->horizontalScrollBarPolicy();
    if (policy == Qt::ScrollBarAlwaysOn)
        return true;
    if (policy == Qt::ScrollBarAlwaysOff)
        return false;
    const QScrollBar *b = o == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    return b && b->maximum() > b->minimum();
}

// Qt's maximum is the highest position, while the record's nMax is the last unit of the content,
// so a page less one is added: maximum 90 with page 10 gives nMax 99. SyncFromRecord does the
// reverse. A page of 0 adds nothing. The bar must not be null.
void SbReadQtBar(const QScrollBar *b, SCROLLINFO &si)
{
    si.cbSize = 28;
    si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.nMin = b->minimum();
    si.nPage = static_cast<unsigned>(std::max(b->pageStep(), 0));
    si.nMax = b->maximum() + (si.nPage > 0 ? static_cast<int>(si.nPage) - 1 : 0);
    si.nPos = b->value();
    si.nTrackPos = b->value();
}

// The size box in the corner between the two bars.
class SkinSizeBox : public QWidget {
public:
    SkinSizeBox(SkinSBState *state, QWidget *parent) : QWidget(parent), m_state(state) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The picture is a 16 by 16 cell at y 32, stretched over the whole box; the second cell,
        // at x 16, serves windows whose vertical bar is on the left.
        p.drawImage(QRect(0, 0, width(), height()), m_state->skin,
                    QRect(m_state->leftScrollBar ? 16 : 0, 32, 16, 16));
    }

private:
    // Borrowed: the record belongs to the scroll area, not to this box.
    SkinSBState *m_state;
};

} // namespace

// ---- Record ----------------------------------------------------------------------------

SkinSBState::SkinSBState(QAbstractScrollArea *area) : QObject(area), window(area)
{
    // The area is the QObject parent and so owns the record. The name set here is what
    // SkinSBStateOf searches for; without it the window would count as not skinned.
    setObjectName(QLatin1String(kStateName));
}

// Answers whether the flag changed. A call that changes nothing leaves the area's policy alone, so
// an as-needed bar that is already shown keeps following its range. After a real change the policy
// is fixed on or off, and sliderChange no longer derives the flag from the range.
bool SkinSBState::SetShown(int bar, bool on)
{
    // Index 1 is the vertical bar and 0 the horizontal one in shown, info and bars alike; a value
    // other than SB_VERT counts as horizontal here.
    const int b = bar == SB_VERT ? 1 : 0;
    if (shown[b] == on)
        return false;
    shown[b] = on;
    // The frame recalculation of the design: the area lays its bars out anew.
    const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (b == 1)
        window->setVerticalScrollBarPolicy(policy);
    else
        window->setHorizontalScrollBarPolicy(policy);
    return true;
}

SkinSBState *SkinSBStateOf(const QWidget *wnd)
{
    if (!wnd)
        return nullptr;
    // Only direct children are searched, so a skinned area nested inside this window does not lend
    // it its record.
    return wnd->findChild<SkinSBState *>(QLatin1String(kStateName), Qt::FindDirectChildrenOnly);
}

// If the resource cannot be loaded the image is null, and SkinSB_Init then refuses to skin the
// window. Later calls return the same image without loading again.
const QImage &DefaultScrollBarSkin()
{
    // Loaded once and shared by every skinned window of the process.
    static const QImage skin = QImage(QStringLiteral(":/QCL_SoftwareUI/BMP/7080")).convertToFormat(QImage::Format_RGB32);
    return skin;
}

// ---- The skinned bar -------------------------------------------------------------------

SkinScrollBar::SkinScrollBar(Qt::Orientation o, SkinSBState *state, QWidget *parent)
    : QScrollBar(o, parent), m_state(state)
{
    // Without tracking, Qt sends moves only while a button is down, and the hot part could not
    // follow a hovering cursor.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Two timers make up the auto-repeat: a press starts this single 400 ms wait, whose end starts
    // the 50 ms repeat. Both go through FireTimer, so a caller can also drive them by hand.
    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    m_delay->setInterval(400);
    connect(m_delay, &QTimer::timeout, this, [this] { FireTimer(SB_TIMER_DELAY); });
    m_repeat = new QTimer(this);
    m_repeat->setInterval(50);
    connect(m_repeat, &QTimer::timeout, this, [this] { FireTimer(SB_TIMER_REPEAT); });
}

SkinScrollBar::~SkinScrollBar() = default;

QSize SkinScrollBar::sizeHint() const
{
    // Only the breadth is fixed; the length along the bar stays what Qt proposes.
    const QSize base = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(kSkinBarThickness, base.height())
                                         : QSize(base.width(), kSkinBarThickness);
}

// The second arrow takes the last thickness of the bar. For a bar shorter than two thicknesses the
// lower bound keeps the end from falling inside the first arrow or below zero.
int SkinScrollBar::TrackEnd() const { return std::max(Length() - kSkinBarThickness, kSkinBarThickness); }

bool SkinScrollBar::Disabled() const
{
    // One word holds both bars: bits 0 and 1 are the horizontal arrows, bits 2 and 3 the vertical
    // ones. A value of 0xC therefore disables the vertical bar alone. Either of its two bits is
    // enough to count the bar as disabled.
    const unsigned bits = Bar() == SB_VERT ? (m_state->arrowDisable >> 2) & 3 : m_state->arrowDisable & 3;
    return bits != 0;
}

// Works out the thumb from the record, not from Qt's values, and is shared by drawing, hit
// testing, dragging and the repeat, so these agree on where it is. On false the two outputs are
// left unwritten.
bool SkinScrollBar::ThumbRect(int &start, int &length) const
{
    const SCROLLINFO &si = m_state->Info(Bar());
    const int track = TrackEnd() - TrackStart();
    if (si.nPage == 0 || si.nMin >= si.nMax || track <= 0)
        return false;
    const long long range = static_cast<long long>(si.nMax) - si.nMin + 1;
    // The length is the page's share of the track, at least 10 pixels. With range 0 to 99, page 10
    // and a track of 284 it is 28, and position 30 puts the offset at 30 * 256 / 90 = 85.
    length = std::max(10, SbMulDiv(si.nPage, track, range));
    int offset = SbMulDiv(static_cast<long long>(si.nPos) - si.nMin, track - length, range - si.nPage);
    // The record may hold a position beyond the range, as SkinSB_SetScrollPos does not clamp, so
    // the thumb is held within the track. The inner max covers a track shorter than the 10 pixel
    // minimum, where std::clamp would otherwise get an upper bound below its lower one.
    offset = std::clamp(offset, 0, std::max(track - length, 0));
    start = TrackStart() + offset;
    return true;
}

// Returns the part without the SBP_VERT mark; callers add it before comparing with hotPart or
// pressedPart in the record.
int SkinScrollBar::HitTest(QPoint p) const
{
    if (!rect().contains(p))
        return SBP_NONE;
    const int c = Along(p);
    int part = SBP_NONE;
    int thumbStart = 0, thumbLength = 0;
    const bool thumb = ThumbRect(thumbStart, thumbLength);
    // The order matters: the thumb is tested before the disabled check at the end, and the last
    // branch takes whatever remains. Without a thumb the stretch between the arrows therefore
    // counts as SBP_TRACK2.
    if (c < TrackStart()) {
        part = SBP_ARROW1;
    } else if (thumb && c > TrackStart() && c < thumbStart) {
        part = SBP_TRACK1;
    } else if (thumb && c >= thumbStart && c < thumbStart + thumbLength) {
        return SBP_THUMB; // the thumb works on a disabled bar too
    } else if (thumb && c == TrackStart() && thumbStart > TrackStart()) {
        // The first track pixel belongs to no part when the thumb has moved away from it.
        part = SBP_NONE;
    } else {
        part = c < TrackEnd() ? SBP_TRACK2 : SBP_ARROW2;
    }
    return Disabled() ? SBP_NONE : part;
}

int SkinScrollBar::HotPart() const { return m_state->hotPart; }
int SkinScrollBar::PressedPart() const { return m_state->pressedPart; }

bool SkinScrollBar::TimerActive(int id) const
{
    return id == SB_TIMER_DELAY ? m_delay->isActive() : id == SB_TIMER_REPEAT ? m_repeat->isActive() : false;
}

// Yields the column offset into the skin: 0 normal, 1 hot, 2 pressed, 3 disabled.
int SkinScrollBar::PartState(int part) const
{
    if (Disabled())
        return 3;
    // Both bars share one hotPart, and the mark keeps a hot arrow of the vertical bar from
    // lighting the same arrow of the horizontal one.
    const int mark = Bar() == SB_VERT ? SBP_VERT : 0;
    if (m_state->hotPart == (part | mark) && part != SBP_NONE)
        return m_state->pressed ? 2 : 1;
    return 0;
}

// Offers the scroll to the window first and moves the bar only if the answer is 0. A window that
// answers otherwise has to set the new position itself, since nothing is changed here.
void SkinScrollBar::SendScroll(int code, int pos)
{
    const unsigned message = Bar() == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    // The code goes in the low word and the position in the high word, so the message carries 16
    // bits of it: 70000 arrives as 4464. The fallback below uses the full value.
    const std::uintptr_t wParam = (static_cast<std::uintptr_t>(code) & 0xFFFF) |
                                  ((static_cast<std::uintptr_t>(static_cast<unsigned>(pos)) & 0xFFFF) << 16);
    if (SendMessage(m_state->window, message, wParam, 0) != 0)
        return;
    // Nobody answered: the bar scrolls its area as a plain Qt bar would.
    switch (code) {
    case SB_LINEUP: setValue(value() - singleStep()); break;
    case SB_LINEDOWN: setValue(value() + singleStep()); break;
    // A page step of 0 would leave the bar standing still, so at least one unit is moved.
    case SB_PAGEUP: setValue(value() - std::max(pageStep(), 1)); break;
    case SB_PAGEDOWN: setValue(value() + std::max(pageStep(), 1)); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: setValue(pos); break;
    default: break;
    }
}

// The pressed argument only forces the repaint when the hot part is unchanged, as when a press
// lands on an already hot arrow; the record's own pressed flag is written by the mouse handlers.
void SkinScrollBar::SetHot(int part, bool pressed)
{
    const int mark = Bar() == SB_VERT ? SBP_VERT : 0;
    const int code = part == SBP_NONE ? 0 : (part | mark);
    if (code != m_state->hotPart || pressed) {
        m_state->hotPart = code;
        update();
    }
}

void SkinScrollBar::StopRepeat()
{
    m_delay->stop();
    m_repeat->stop();
}

void SkinScrollBar::FireTimer(int id)
{
    if (id == SB_TIMER_DELAY) {
        // Stopped explicitly because FireTimer can be called directly, while the single-shot timer
        // is still running.
        m_delay->stop();
        m_repeat->start();
        return;
    }
    if (id != SB_TIMER_REPEAT)
        return;
    // The button is no longer held, so a late tick ends the repeat instead of scrolling.
    if (m_state->pressedPart == 0) {
        m_repeat->stop();
        return;
    }
    if (m_state->pressedPart != m_state->hotPart)
        return; // the cursor is off the part: the repeat waits
    // The low four bits are the part itself; the vertical mark lies above them.
    const int part = m_state->pressedPart & 0x0F;
    int thumbStart = 0, thumbLength = 0;
    const bool thumb = ThumbRect(thumbStart, thumbLength);
    // Paging ends once the thumb has reached the cursor; otherwise it would run past it to the end
    // of the range. An arrow has no such stop and repeats until release.
    if (part == SBP_TRACK2 && (!thumb || thumbStart + thumbLength >= m_cursorAlong)) {
        m_repeat->stop();
        return;
    }
    if (part == SBP_TRACK1 && (!thumb || thumbStart <= m_cursorAlong)) {
        m_repeat->stop();
        return;
    }
    // The high word of repeatCommand is the scroll code stored at the press, the low word the
    // message.
    SendScroll(static_cast<int>(m_state->repeatCommand >> 16), 0);
}

void SkinScrollBar::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const SCROLLINFO &si = m_state->Info(Bar());
    const QPoint p = event->position().toPoint();
    // Kept as a member because the repeat timer compares the thumb with the cursor and has no
    // mouse event of its own.
    m_cursorAlong = Along(p);
    // A bar without a thumb swallows clicks.
    if (si.nPage == 0 || si.nMax <= si.nMin)
        return;
    const int part = HitTest(p);
    if (part == SBP_NONE)
        return;
    const unsigned message = Bar() == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    if (part == SBP_THUMB) {
        SCROLLINFO &info = m_state->Info(Bar());
        // A thumb press sends nothing yet. dragPos starts at the current position so that a
        // release without a move still reports a valid one.
        info.nTrackPos = info.nPos;
        m_state->dragPos = info.nPos;
        int thumbStart = 0, thumbLength = 0;
        ThumbRect(thumbStart, thumbLength);
        // The grab point within the thumb is remembered, so the thumb does not jump to put its
        // start under the cursor on the first move.
        m_state->dragOffset = m_cursorAlong - thumbStart;
    } else {
        const int code = part == SBP_ARROW1 ? SB_LINEUP
                         : part == SBP_ARROW2 ? SB_LINEDOWN
                         : part == SBP_TRACK1 ? SB_PAGEUP
                                              : SB_PAGEDOWN;
        m_state->repeatCommand = message | (static_cast<unsigned>(code) << 16);
        // The first step goes out on the press itself; the timer only adds the following ones.
        SendScroll(code, 0);
        m_delay->start();
    }
    m_state->pressedPart = part | (Bar() == SB_VERT ? SBP_VERT : 0);
    m_state->pressed = true;
    SetHot(part, true);
}

void SkinScrollBar::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint p = event->position().toPoint();
    m_cursorAlong = Along(p);
    const SCROLLINFO &si = m_state->Info(Bar());
    // Without a held left button this is plain hovering, which changes the highlight and sends
    // nothing.
    if (!m_state->pressed || !(event->buttons() & Qt::LeftButton)) {
        const int part = HitTest(p);
        if (si.nPage == 0 || si.nMax <= si.nMin || part == SBP_NONE)
            return;
        SetHot(part, false);
        return;
    }
    if ((m_state->pressedPart & 0x0F) == SBP_THUMB) {
        int thumbStart = 0, thumbLength = 0;
        if (!ThumbRect(thumbStart, thumbLength))
            return;
        // Undoes ThumbRect: the thumb's offset in pixels is turned back into a position. With
        // range 10 to 109 and page 10, an offset of 0 gives 10 and the full free length gives 10 +
        // 90 = 100. Both ends are clamped, so dragging outside the bar holds the limit.
        const int c = std::max(m_cursorAlong - m_state->dragOffset - TrackStart(), 0);
        const int freeLength = TrackEnd() - TrackStart() - thumbLength;
        const long long range = static_cast<long long>(si.nMax) - si.nMin + 1;
        // A thumb that fills the track leaves no free length to divide by, and the position stays
        // at the minimum.
        const int position = (range <= 0 || freeLength <= 0)
                                 ? si.nMin
                                 : si.nMin + SbMulDiv(std::min(c, freeLength), range - si.nPage, freeLength);
        // Several pixels can map to one position, so a move that does not leave the current one
        // sends nothing.
        if (position != si.nPos) {
            m_state->Info(Bar()).nTrackPos = position;
            // The release sends this value as its final position.
            m_state->dragPos = position;
            SendScroll(m_state->richEdit ? SB_THUMBPOSITION : SB_THUMBTRACK, position);
        }
        return;
    }
    const int part = HitTest(p);
    const int mark = Bar() == SB_VERT ? SBP_VERT : 0;
    // The part lights only while the cursor is over the one first pressed. Anywhere else hotPart
    // becomes 0, which also makes FireTimer skip its ticks until the cursor returns.
    if (part != SBP_NONE && (part | mark) == m_state->pressedPart)
        SetHot(part, true);
    else
        SetHot(SBP_NONE, false);
}

void SkinScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A press that hit no part, or was swallowed, left pressedPart at 0, so its release sends no
    // end message either.
    if (event->button() != Qt::LeftButton || m_state->pressedPart == 0)
        return;
    const int part = m_state->pressedPart & 0x0F;
    if (part == SBP_THUMB) {
        // The final position goes before the end message, and both go out before the drag fields
        // are cleared below, as dragPos is still needed here.
        SendScroll(SB_THUMBPOSITION, m_state->dragPos);
        SendScroll(SB_ENDSCROLL, 0);
        m_state->hotPart = 0;
        SetHot(HitTest(event->position().toPoint()), false);
    } else {
        StopRepeat();
        SendScroll(SB_ENDSCROLL, 0);
    }
    m_state->dragOffset = 0;
    m_state->repeatCommand = 0;
    m_state->pressedPart = 0;
    m_state->pressed = false;
    m_state->dragPos = 0;
    update();
}

// Qt sends the second press of a double click here instead of to mousePressEvent. It is swallowed,
// and the release after it finds pressedPart 0 and sends nothing.
void SkinScrollBar::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

void SkinScrollBar::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }

void SkinScrollBar::leaveEvent(QEvent *event)
{
    // During a press the hot part is left alone, since mouseMoveEvent decides it from the pressed
    // part.
    if (!m_state->pressed && m_state->hotPart != 0) {
        m_state->hotPart = 0;
        update();
    }
    QScrollBar::leaveEvent(event);
}

void SkinScrollBar::sliderChange(SliderChange change)
{
    QScrollBar::sliderChange(change);
    // SyncFromRecord is writing the Qt bar from the record; copying back midway would replace the
    // record's position with one Qt has clamped. A stored 500 on a bar ending at 90 stays 500 for
    // this reason.
    if (m_syncing || !m_state)
        return;
    // The area changed the Qt bar: the record follows.
    SCROLLINFO &si = m_state->Info(Bar());
    if (change == SliderValueChange) {
        si.nPos = value();
    } else {
        // SbReadQtBar sets the track position to the value as well, so the old one is put back
        // after it.
        const int keptTrack = si.nTrackPos;
        SbReadQtBar(this, si);
        si.nTrackPos = keptTrack;
        // Only an as-needed bar appears and disappears with its range; under a fixed policy the
        // flag set by SetShown stands.
        if ((Bar() == SB_VERT ? m_state->window->verticalScrollBarPolicy()
                              : m_state->window->horizontalScrollBarPolicy()) == Qt::ScrollBarAsNeeded)
            m_state->shown[Bar() == SB_VERT ? 1 : 0] = maximum() > minimum();
    }
    update();
}

// Pushes the record into the Qt bar. Qt's signals still go out, so the area scrolls along, while
// the flag keeps sliderChange from writing the values back.
void SkinScrollBar::SyncFromRecord()
{
    const SCROLLINFO &si = m_state->Info(Bar());
    m_syncing = true;
    const int page = static_cast<int>(std::min<unsigned>(si.nPage, 0x7FFFFFFF));
    // The top position is nMax - page + 1, so 99 with page 10 gives 90; a page of 0 counts as 1
    // and leaves nMax. The range has to be set before the value, which Qt clamps to the range in
    // force.
    setRange(si.nMin, std::max(si.nMin, si.nMax - std::max(page, 1) + 1));
    setPageStep(page);
    setValue(si.nPos);
    m_syncing = false;
    update();
}

// ---- Drawing ---------------------------------------------------------------------------

void SkinScrollBar::paintEvent(QPaintEvent *)
{
    if (!m_state)
        return;
    const SCROLLINFO &si = m_state->Info(Bar());
    if (si.nMax == 0)
        return; // nothing at all
    const QImage &skin = m_state->skin;
    const bool vertical = Bar() == SB_VERT;
    // The skin is a grid of 16 pixel cells, with the vertical bar on row 0 and the horizontal one
    // on row 16. By x: first arrow from 0, second arrow from 64, thumb body from 128, grip from
    // 176, one cell per state, and the track at 224.
    const int row = vertical ? 0 : 16;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    auto along = [vertical, this](int start, int length) {
        return vertical ? QRect(0, start, width(), length) : QRect(start, 0, length, height());
    };
    const QRect trackCell(224, row, 16, 16);
    const int trackStart = TrackStart(), trackEnd = TrackEnd();
    int thumbStart = 0, thumbLength = 0;
    const bool thumb = ThumbRect(thumbStart, thumbLength);
    const int state = PartState(SBP_THUMB);
    // A disabled bar, or one too short for its thumb, gets a plain track instead, although HitTest
    // still finds the thumb.
    if (thumb && thumbLength <= trackEnd - trackStart && state != 3) {
        p.drawImage(along(trackStart, thumbStart - trackStart), skin, trackCell);
        p.drawImage(along(thumbStart + thumbLength, trackEnd - thumbStart - thumbLength), skin, trackCell);
        // The thumb: 4 pixels of the body's start, 8-pixel middle slices,
        // 4 pixels of its end, and the grip centred when there is room.
        QImage composed(vertical ? QSize(16, thumbLength) : QSize(thumbLength, 16), QImage::Format_RGB32);
        composed.fill(Qt::white);
        QPainter t(&composed);
        const int bodyX = 128 + 16 * std::min(state, 2);
        auto cell = [vertical, row](int x, int from, int length) {
            return vertical ? QRect(x, row + from, 16, length) : QRect(x + from, row, length, 16);
        };
        auto dest = [vertical](int from, int length) {
            return vertical ? QRect(0, from, 16, length) : QRect(from, 0, length, 16);
        };
        // The last slice is cut short so that the end cap keeps its 4 pixels: a thumb of 30 gets
        // slices of 8, 8 and 6 from offset 4 to 26.
        for (int offset = 4; offset < thumbLength - 4; offset += 8)
            t.drawImage(dest(offset, std::min(8, thumbLength - 4 - offset)), skin,
                        cell(bodyX, 4, std::min(8, thumbLength - 4 - offset)));
        t.drawImage(dest(0, 4), skin, cell(bodyX, 0, 4));
        t.drawImage(dest(thumbLength - 4, 4), skin, cell(bodyX, 12, 4));
        if (thumbLength > 24)
            t.drawImage(dest((thumbLength - 16) / 2, 16), skin, cell(176 + 16 * std::min(state, 2), 0, 16));
        // The painter has to finish before its image is drawn from.
        t.end();
        p.drawImage(along(thumbStart, thumbLength), composed);
    } else {
        p.drawImage(along(trackStart, trackEnd - trackStart), skin, trackCell);
    }
    p.drawImage(along(0, 16), skin, QRect(16 * PartState(SBP_ARROW1), row, 16, 16));
    p.drawImage(along(Length() - 16, 16), skin, QRect(16 * (PartState(SBP_ARROW2) + 4), row, 16, 16));
}

} // namespace ui

// ---- Exported functions ----------------------------------------------------------------

using ui::SkinSBState;

namespace {

// Requests that concern one bar stop here for SB_CTL and SB_BOTH, which name no single record
// entry.
SkinSBState *SbStateOfBar(QWidget *wnd, int bar)
{
    if (bar != ui::SB_HORZ && bar != ui::SB_VERT)
        return nullptr;
    return ui::SkinSBStateOf(wnd);
}

// The pointer is null while SkinSB_Uninit is taking the bars away.
void SbSync(SkinSBState *st, int bar)
{
    if (auto *b = st->bars[bar == ui::SB_VERT ? 1 : 0])
        b->SyncFromRecord();
}

} // namespace

// Returns 0 for a null window, for one that is not a scroll area, for one already skinned and for
// a missing picture, with nothing changed in these cases.
int SkinSB_Init(QWidget *wnd, const QImage *skin)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(wnd);
    if (!area || ui::SkinSBStateOf(area))
        return 0;
    const QImage &picture = (skin && !skin->isNull()) ? *skin : ui::DefaultScrollBarSkin();
    if (picture.isNull())
        return 0;
    auto *st = new SkinSBState(area);
    st->skin = picture;
    st->richEdit = qobject_cast<QTextEdit *>(area) != nullptr;
    st->leftScrollBar = area->layoutDirection() == Qt::RightToLeft;
    // The old bars have to be read now, because the area deletes each one when its replacement is
    // set below.
    ui::SbReadQtBar(area->horizontalScrollBar(), st->info[0]);
    ui::SbReadQtBar(area->verticalScrollBar(), st->info[1]);
    st->shown[0] = ui::SbShownByArea(area, Qt::Horizontal);
    st->shown[1] = ui::SbShownByArea(area, Qt::Vertical);
    // The area copies range, page and value from the bar it replaces.
    st->bars[0] = new ui::SkinScrollBar(Qt::Horizontal, st);
    area->setHorizontalScrollBar(st->bars[0]);
    st->bars[1] = new ui::SkinScrollBar(Qt::Vertical, st);
    area->setVerticalScrollBar(st->bars[1]);
    area->setCornerWidget(new ui::SkinSizeBox(st, area));
    return 1;
}

int SkinSB_Uninit(QWidget *wnd)
{
    SkinSBState *st = ui::SkinSBStateOf(wnd);
    if (!st)
        return 0;
    auto *area = st->window;
    // Values are copied out before the bars are exchanged, and the record is deleted last, as the
    // skinned bars point to it until the area deletes them.
    const SCROLLINFO h = st->info[0], v = st->info[1];
    const unsigned bits = st->arrowDisable;
    st->bars[0] = st->bars[1] = nullptr;
    // The system bars take the record's values back.
    auto give = [](QScrollBar *b, const SCROLLINFO &si, unsigned disable) {
        const int page = static_cast<int>(std::min<unsigned>(si.nPage, 0x7FFFFFFF));
        b->setRange(si.nMin, std::max(si.nMin, si.nMax - std::max(page, 1) + 1));
        b->setPageStep(page);
        b->setValue(si.nPos);
        // A system bar has one enabled state, so a single disabled arrow disables the whole bar.
        b->setEnabled(disable == 0);
    };
    auto *vbar = new QScrollBar(Qt::Vertical);
    auto *hbar = new QScrollBar(Qt::Horizontal);
    area->setVerticalScrollBar(vbar);
    area->setHorizontalScrollBar(hbar);
    give(vbar, v, (bits >> 2) & 3);
    give(hbar, h, bits & 3);
    area->setCornerWidget(nullptr);
    delete st;
    return 1;
}

int SkinSB_IsValid(QWidget *wnd) { return ui::SkinSBStateOf(wnd) ? 1 : 0; }

void SkinSB_RedrawScrollBar(QWidget *wnd)
{
    SkinSBState *st = ui::SkinSBStateOf(wnd);
    if (!st)
        return;
    for (int b = 0; b < 2; ++b)
        if (st->shown[b] && st->bars[b])
            st->bars[b]->update();
    if (QWidget *corner = st->window->cornerWidget())
        corner->update();
}

// Copies only the fields asked for in fMask, and only into a structure whose cbSize is 28. A mask
// naming none of them answers 0.
int SkinSB_GetScrollInfo(QWidget *wnd, int bar, SCROLLINFO *info)
{
    if (!info || info->cbSize != 28)
        return 0;
    SkinSBState *st = SbStateOfBar(wnd, bar);
    if (!st)
        return 0;
    const SCROLLINFO &si = st->Info(bar);
    bool any = false;
    if (info->fMask & ui::SIF_PAGE) {
        info->nPage = si.nPage;
        any = true;
    }
    if (info->fMask & ui::SIF_POS) {
        info->nPos = si.nPos;
        any = true;
    }
    if (info->fMask & ui::SIF_TRACKPOS) {
        info->nTrackPos = si.nTrackPos;
        any = true;
    }
    if (info->fMask & ui::SIF_RANGE) {
        info->nMin = si.nMin;
        info->nMax = si.nMax;
        any = true;
    }
    return any ? 1 : 0;
}

// Stores the masked fields, clamps page and position, then shows, hides, enables or repaints the
// bar. Once the bar was updated in place the answer is the stored position; the early returns give
// the position before the call if SIF_POS was set.
int SkinSB_SetScrollInfo(QWidget *wnd, int bar, const SCROLLINFO *info, int redrawArg)
{
    SkinSBState *st = SbStateOfBar(wnd, bar);
    if (!st || !info)
        return 0;
    const int b = bar == ui::SB_VERT ? 1 : 0;
    const bool redraw = redrawArg && st->window->isVisible();
    const bool shown = st->shown[b];
    const unsigned mask = info->fMask;
    // A hidden bar takes new values only together with a range; other requests are dropped without
    // being stored.
    if (!(mask & ui::SIF_RANGE) && !shown)
        return 0;
    SCROLLINFO &cur = st->info[b];
    bool changed = false;
    bool pageGiven = mask & ui::SIF_PAGE, posGiven = mask & ui::SIF_POS;
    unsigned page = info->nPage;
    int pos = info->nPos;
    int result = 0;
    if (mask & ui::SIF_POS)
        result = cur.nPos;
    if (mask & ui::SIF_RANGE) {
        const int maximum = std::max(info->nMax, info->nMin);
        if (info->nMin != cur.nMin || maximum != cur.nMax) {
            cur.nMin = info->nMin;
            cur.nMax = maximum;
            changed = true;
            // A new range can invalidate the old page and position, so both are run through the
            // clamps below even if not given. Going from 0..99 to 0..49 with page 10 pulls
            // position 80 down to 40.
            if (!pageGiven) {
                pageGiven = true;
                page = cur.nPage;
            }
            if (!posGiven) {
                posGiven = true;
                pos = cur.nPos;
            }
        }
    }
    if (pageGiven) {
        const unsigned limit = static_cast<unsigned>(std::llabs(static_cast<long long>(cur.nMax) - cur.nMin) + 1);
        const unsigned p = std::min(page, limit);
        if (p != cur.nPage) {
            cur.nPage = p;
            changed = true;
            if (!posGiven) {
                posGiven = true;
                pos = cur.nPos;
            }
        }
    }
    if (posGiven) {
        // The last page must end at nMax, so for 0..99 and page 10 the highest position is 99 - 9
        // = 90.
        const int top = cur.nPage == 0 ? cur.nMax : cur.nMax - (static_cast<int>(cur.nPage) - 1);
        const int np = pos < cur.nMin ? cur.nMin : std::min(pos, top);
        if (np != cur.nPos) {
            cur.nPos = np;
            changed = true;
        }
    }
    if (mask & ui::SIF_TRACKPOS)
        cur.nTrackPos = info->nTrackPos;
    if (!(mask & ui::SIF_POS))
        result = cur.nPos;
    const long long span = static_cast<long long>(cur.nMax) - cur.nMin;
    bool show = shown;
    // The bar is needed only if the page leaves something to scroll: on 0..99 a page of 99 shows
    // it, and one of 100 hides it.
    if (mask & ui::SIF_RANGE)
        show = cur.nMin == cur.nMax ? false : static_cast<long long>(cur.nPage) <= span;
    else if (pageGiven)
        show = static_cast<long long>(cur.nPage) <= span;
    if (changed)
        SbSync(st, bar);

    bool drawThumb = false;
    if (!changed && !(mask & ui::SIF_DISABLENOSCROLL)) {
        if (!(shown && redraw))
            return result;
        drawThumb = true;
    }
    if (!drawThumb) {
        bool outcome = show;
        st->SetShown(bar, show);
        if (mask & ui::SIF_DISABLENOSCROLL) {
            // With this flag a visible bar is not hidden when everything fits; it stays and is
            // disabled instead, and is enabled again once there is something to scroll.
            if (shown) {
                st->SetShown(bar, true);
                const bool fits = static_cast<long long>(cur.nPage) <= span;
                SkinSB_EnableScrollBar(wnd, bar, fits ? ui::ESB_ENABLE_BOTH : ui::ESB_DISABLE_BOTH, 0);
                outcome = fits;
            }
        } else if (show != shown) {
            return result;
        }
        if (!outcome || !redraw)
            return cur.nPos;
    }
    if (st->shown[b]) {
        if (st->bars[b])
            st->bars[b]->update();
        return cur.nPos;
    }
    if (info->nPage > 0 && info->nMax > info->nMin)
        st->window->updateGeometry();
    return cur.nPos;
}

int SkinSB_GetScrollPos(QWidget *wnd, int bar)
{
    SkinSBState *st = SbStateOfBar(wnd, bar);
    return st ? st->Info(bar).nPos : 0;
}

// Returns the earlier position, or 0 if there is no record. The Qt bar clamps its own copy, so the
// two can differ until the next change.
int SkinSB_SetScrollPos(QWidget *wnd, int bar, int pos, int redraw)
{
    SkinSBState *st = SbStateOfBar(wnd, bar);
    if (!st)
        return 0;
    const int previous = st->Info(bar).nPos;
    st->Info(bar).nPos = pos; // as given: no clamping
    SbSync(st, bar);
    if (redraw && st->bars[bar == ui::SB_VERT ? 1 : 0])
        st->bars[bar == ui::SB_VERT ? 1 : 0]->update();
    return previous;
}

int SkinSB_GetScrollRange(QWidget *wnd, int bar, int *minPos, int *maxPos)
{
    if (!minPos || !maxPos)
        return 0;
    SkinSBState *st = SbStateOfBar(wnd, bar);
    if (!st)
        return 0;
    *minPos = st->Info(bar).nMin;
    *maxPos = st->Info(bar).nMax;
    return 1;
}

int SkinSB_SetScrollRange(QWidget *wnd, int bar, int minPos, int maxPos, int redraw)
{
    SkinSBState *st = SbStateOfBar(wnd, bar);
    if (!st)
        return 0;
    st->Info(bar).nMin = minPos;
    st->Info(bar).nMax = maxPos;
    // An all-zero range hides the bar. The reverse does not happen here: a later range does not
    // show it again.
    if (minPos == 0 && maxPos == 0 && st->shown[bar == ui::SB_VERT ? 1 : 0])
        st->SetShown(bar, false);
    SbSync(st, bar);
    if (redraw && st->bars[bar == ui::SB_VERT ? 1 : 0])
        st->bars[bar == ui::SB_VERT ? 1 : 0]->update();
    return 1;
}

int SkinSB_ShowScrollBar(QWidget *wnd, int bar, int show)
{
    if (!wnd)
        return 1;
    // For SB_CTL the window is itself the control, so no record is needed and the whole widget is
    // shown or hidden.
    if (bar == ui::SB_CTL) {
        wnd->setVisible(show != 0);
        return 1;
    }
    SkinSBState *st = ui::SkinSBStateOf(wnd);
    if (!st)
        return 1;
    if (bar == ui::SB_HORZ || bar == ui::SB_BOTH)
        st->SetShown(ui::SB_HORZ, show != 0);
    if (bar == ui::SB_VERT || bar == ui::SB_BOTH)
        st->SetShown(ui::SB_VERT, show != 0);
    return 1;
}

// Answers 1 if a bit of the chosen bar changed or force is set.
int SkinSB_EnableScrollBar(QWidget *wnd, int bar, unsigned arrows, int force)
{
    if (bar == ui::SB_CTL)
        return 0;
    SkinSBState *st = ui::SkinSBStateOf(wnd);
    if (!st)
        return 0;
    int result = 0;
    const unsigned before = st->arrowDisable;
    if (bar == ui::SB_HORZ || bar == ui::SB_BOTH) {
        // Non-zero arrows only add disabled bits, so disabling one arrow and then the other leaves
        // both disabled; only 0 clears them, and it clears both.
        if (arrows)
            st->arrowDisable |= arrows & 3;
        else
            st->arrowDisable &= ~3u;
        if (force || (st->arrowDisable & 3) != (before & 3)) {
            if (st->shown[0] && st->bars[0])
                st->bars[0]->update();
            result = 1;
        }
    }
    if (bar == ui::SB_VERT || bar == ui::SB_BOTH) {
        if (arrows)
            st->arrowDisable |= (arrows & 3) << 2;
        else
            st->arrowDisable &= ~0xCu;
        if (force || (st->arrowDisable & 0xC) != (before & 0xC)) {
            if (st->shown[1] && st->bars[1])
                st->bars[1]->update();
            result = 1;
        }
    }
    return result;
}

// ---- Redirection object ------------------------------------------------------------------

CSUIScrollBarImpl CSUIScrollBarImpl::m_instance;

CSUIScrollBarImpl::~CSUIScrollBarImpl() = default;
CSUIScrollBarImpl *CSUIScrollBarImpl::GetInstance() { return &m_instance; }
// Attaching and detaching have no effect here; a window gets its skinned bars from SkinSB_Init.
void CSUIScrollBarImpl::DetourAttachScollBar() {}
void CSUIScrollBarImpl::DetourDetachScollBar() {}
