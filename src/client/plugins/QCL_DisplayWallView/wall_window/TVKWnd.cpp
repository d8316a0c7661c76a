// The wall window (see TVKWnd.h).
#include "TVKWnd.h"

#include <QCL_SoftwareUI/SUIButton.h>

#include "../options/WndPropertyDlg.h"

#include <QHideEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTimerEvent>

#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include "../canvas/TVKWall.h"
#include "WndSPathTip.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResImageCache.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIRectTracker.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cwctype>

namespace wallview {

// The low byte is red, then green, then blue; higher bits are ignored. 0xD1B499 becomes red 153,
// green 180, blue 209.
QColor FromColorRef(std::uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

void FillFrame(QPainter &p, const QRect &a, const QColor &colour)
{
    // A single pixel is the empty rectangle to the stroker: nothing.
    if (a.isEmpty() || (a.width() == 1 && a.height() == 1))
        return;
    // Four one-pixel strips, all inside the rectangle, because right() and bottom() name its last
    // pixels. Neighbouring cells therefore do not paint over each other's frames.
    p.fillRect(QRect(a.left(), a.top(), a.width(), 1), colour);
    p.fillRect(QRect(a.left(), a.bottom(), a.width(), 1), colour);
    p.fillRect(QRect(a.left(), a.top(), 1, a.height()), colour);
    p.fillRect(QRect(a.right(), a.top(), 1, a.height()), colour);
}

namespace {
constexpr std::uint32_t kActiveCaption = 0xD1B499;
constexpr std::uint32_t kCaption = 0xDBCDBF;
// These constants are in FromColorRef's byte order, so this one is a red of 210.
constexpr std::uint32_t kWarnText = 0x0000D2;
constexpr int kStatePlateAlpha = 170;

std::wstring Lower(std::wstring s)
{
    for (auto &c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

bool IsDecollatorType(int type) { return type == RT_NDECOLLATOR || type == 0xF006 || type == RT_PROCNDECOLLATOR; }
} // namespace

CTVKWnd::CTVKWnd(CTVKWall *wall, const TVK_WINDOW &record, int userPriority)
    : QWidget(wall), m_recordRect(record.rect), m_wall(wall), m_wallAlive(wall ? wall->AliveToken() : nullptr),
      m_window(record), m_userPriority(userPriority)
{
    // Without tracking, moves arrive only while a button is held, and the resize cursor would not
    // follow a hovering mouse.
    setMouseTracking(true);
    // Fills the signal, the cells and the unit codes from the record, so they are there before the
    // first paint.
    RefreshSignal();
}

CTVKWnd::~CTVKWnd()
{
    // The property dialog may be waiting for a request: it goes afterwards.
    if (m_propertyDlg)
        m_propertyDlg->Detach();
}

void CTVKWnd::RefreshSignal(const std::list<WND_SPATH_NODE> *channels)
{
    // Taken before the channels and the signal change, so the check further down can tell whether
    // the window still shows the same signal.
    const std::wstring shownSignal = EchoSignalId();
    // A null list means: look everything up again for the channels the window already has.
    if (channels && *channels != m_window.spathroad)
        m_window.spathroad = *channels;
    // Everything derived from the channels is reset. Clearing m_infoTipReady makes the next tool
    // tip build its text again, and clearing m_closeAsked lets an unknown signal ask for one more
    // close.
    m_unitCodesSet = false;
    m_infoTipReady = false;
    m_signal.reset();
    m_signalUnknown = false;
    m_closeAsked = false;
    bool firstLookedUp = false;
    if (!m_window.spathroad.empty()) {
        const WND_SPATH_NODE &first = m_window.spathroad.front();
        if (!first.src.oid.empty()) {
            std::shared_ptr<TVK_RESOURCE> found;
            if (FindLocalResourceByID(first.src.type, first.src.oid, found))
                m_signal = found;
            // Unknown means that the channel names a source and the store does not hold it. A
            // window whose first source has no id does not count as unknown and is not closed for
            // it.
            m_signalUnknown = !m_signal;
            firstLookedUp = true;
        }
        int code = first.src.channeloutput;
        if (code == 0)
            if (auto *s = dynamic_cast<BASE_SIGNAL_RESOURCE *>(m_signal.get()))
                code = s->output;
        // The window type wins over the code found above, and the channel's own output wins over
        // that of the signal. With a channel output of 0 and a signal output of 5, a WT_DAP window
        // gets 18 and a window of a type not listed gets 5.
        switch (m_window.type) {
        case WT_DNP: m_signalOutput = 3; break;
        case WT_DAP: m_signalOutput = 18; break;
        case WT_DVP: m_signalOutput = 17; break;
        default: m_signalOutput = code; break;
        }
    }
    // A picture belongs to the signal it was taken of: a window that shows
    // another signal now waits for that one's (a signal without echo keeps
    // the window plain).
    if (m_echoImage && EchoSignalId() != shownSignal)
        m_echoImage.reset();
    m_cells.clear();
    BuildCells(firstLookedUp ? &m_signal : nullptr);
    const int uw = m_wall ? m_wall->UnitWidth() : 0, uh = m_wall ? m_wall->UnitHeight() : 0;
    if (uw > 0 && uh > 0) {
        const auto x = static_cast<std::uint32_t>(m_window.rect.left), y = static_cast<std::uint32_t>(m_window.rect.top);
        const std::uint32_t w = m_window.rect.width, h = m_window.rect.height;
        const auto cut = [](std::uint32_t v) { return static_cast<int>(v & 0xFF); };
        // A unit code is row * 100 + column, counted from 0. With units of 1920 x 1080, a window
        // at (1920, 1080) of 3840 x 1080 gets 101 and 102. The - 1 in the second line keeps a
        // window that ends on a unit's border out of the next unit: 5759 / 1920 is 2, where 5760 /
        // 1920 would be 3.
        m_firstUnitCode = cut(y / uh) * 100 + cut(x / uw);
        m_lastUnitCode = cut((y + h - 1) / uh) * 100 + cut((x + w - 1) / uw);
        m_unitCodesSet = true;
    }
    PlaceLiveVideo();
    update();
}

// Appends to m_cells, so callers clear it first. A null firstSource means the first source was not
// looked up yet; a pointer to an empty result means it was looked up and not found.
void CTVKWnd::BuildCells(const std::shared_ptr<TVK_RESOURCE> *firstSource)
{
    const int rows = std::max(m_window.rowScreen, 0), columns = std::max(m_window.columnScreen, 0);
    const int cells = rows * columns;
    if (cells <= 0)
        return;
    std::set<std::uint32_t> numbers;
    bool decollatorHop = false, matrixHop = false;
    if (cells >= 2) {
        // Collects the port of the first decollator hop of each channel; the set sorts the ports
        // and drops repeats. Matrix hops are looked for along the whole road.
        for (const auto &channel : m_window.spathroad) {
            for (const auto &hop : channel.routing)
                if (IsDecollatorType(hop.type)) {
                    numbers.insert(hop.outport);
                    decollatorHop = true;
                    break;
                }
            for (const auto &hop : channel.routing)
                matrixHop = matrixHop || hop.type == RT_MATRIX;
        }
    }
    // Cells follow port numbers only when there are at least two different ones, the window is not
    // WT_DNP, and the roads do not pass both a decollator and a matrix. Otherwise the cells are
    // filled row by row.
    const bool numberedSet = numbers.size() > 1 && m_window.type != WT_DNP && !(decollatorHop && matrixHop);
    std::set<std::pair<std::wstring, std::uint32_t>> seen;
    int row = 0, column = 0;
    long previous = -1;
    for (const auto &channel : m_window.spathroad) {
        // Channels beyond the grid's cell count get no cell.
        if (static_cast<int>(m_cells.size()) >= cells)
            break;
        const bool first = &channel == &m_window.spathroad.front();
        std::wstring id;
        int type = 0;
        std::uint32_t number = 0;
        // A channel is identified by its source, or by its first hop when the source has no type.
        // One with neither is skipped and uses up no cell.
        if (channel.src.type != 0) {
            id = channel.src.oid;
            type = channel.src.type;
            number = channel.src.channel;
        } else if (!channel.routing.empty()) {
            id = channel.routing.front().oid;
            type = channel.routing.front().type;
            number = channel.routing.front().outport;
        } else {
            continue;
        }
        // A window of one channel has nothing to repeat: its id is not
        // lowered and kept.
        if (m_window.spathroad.size() > 1 && !seen.insert({Lower(id), number}).second)
            continue;
        WndCell cell;
        if (numberedSet && !channel.routing.empty()) {
            long n;
            if (!numbers.empty()) {
                // Channels take the collected ports from the smallest upwards, in the order of the
                // channel list. When the ports run out, the count goes on from the last one used.
                n = static_cast<long>(*numbers.begin());
                numbers.erase(numbers.begin());
            } else {
                n = previous + 1;
            }
            previous = n;
            // Ports count from 1 and wrap at the grid size. In a 2 x 2 window ports 5, 6, 7 and 8
            // give the indexes 0, 1, 2 and 3, so port 7 lands in row 1, column 0.
            const unsigned index = (static_cast<unsigned>(n == 0 ? 0 : n - 1) & 0xFF) % static_cast<unsigned>(cells) & 0xFF;
            cell.row = static_cast<int>(index) / columns;
            cell.column = static_cast<int>(index) % columns;
        } else {
            cell.row = row;
            cell.column = column;
            // Left to right, then the next row, and back to the top row after the last one.
            if (++column >= columns) {
                column = 0;
                if (++row >= rows)
                    row = 0;
            }
        }
        std::shared_ptr<TVK_RESOURCE> found;
        // The first channel's source was just looked up with the same key.
        const bool known = first && firstSource && channel.src.type != 0;
        // A known miss goes straight to the placeholder without asking the store a second time.
        if (known ? bool(found = *firstSource) : FindLocalResourceByID(type, id, found)) {
            cell.resource = found;
        } else {
            // Not in the store: a placeholder under the window's caption,
            // which carries the name of the signal it was opened with.
            auto placeholder = std::make_shared<SIGNAL_RESOURCE>();
            // The placeholder keeps the id it was looked up with, so ShowsAnyResource still finds
            // this window by it. It exists in the cell alone and is not added to the store.
            placeholder->type = RT_SIGNAL;
            placeholder->oid = id;
            placeholder->name = m_window.caption;
            placeholder->output = m_window.type == WT_DAP ? 18 : m_window.type == WT_DVP ? 17 : 0;
            cell.resource = placeholder;
        }
        m_cells.push_back(std::move(cell));
    }
}

bool CTVKWnd::ShowsAnyResource(const std::set<std::wstring> &ids) const
{
    // Ids are compared exactly, case included, unlike the repeat check in BuildCells. Placeholders
    // match too.
    for (const auto &c : m_cells)
        if (c.resource && ids.count(c.resource->oid))
            return true;
    return false;
}

QString CTVKWnd::GetStateText() const
{
    QString text;
    // The host's text for the key is used when there is one, the fallback otherwise. Each line
    // ends in a line break; DrawWindow cuts off the last.
    auto add = [&](const wchar_t *key, const wchar_t *fallback) {
        std::wstring t = m_wall && m_wall->Host() ? m_wall->Host()->Text(key) : std::wstring();
        text += QString::fromStdWString(t.empty() ? fallback : t) + QLatin1Char('\n');
    };
    const std::uint32_t s = m_window.style;
    // Locked and audio are reported when their bit is set, hidden and static when theirs is clear.
    // A style of 0 therefore gives the two lines for hidden and static.
    if (s & WS_LOCKED)
        add(L"IDS_STR_WNDLOCKED", L"locked");
    if (!(s & WS_SHOW))
        add(L"IDS_STR_WNDHIDE", L"Hide");
    if (m_window.Transparent == 1)
        add(L"IDS_STR_WNDTRANSPARENT", L"Transparent");
    if (!(s & WS_PLAY))
        add(L"IDS_STR_WNDSTATIC", L"Static");
    if (s & WS_AUDIO_PLAYING)
        add(L"IDS_STR_WNDENABLEAUDIO", L"PlayAudio");
    return text;
}

QString CTVKWnd::CellText(const WndCell &cell) const
{
    // Falls back from the resource's name to the window's caption, then the host's text, then a
    // fixed word, so the result is not empty.
    std::wstring text = cell.resource ? cell.resource->name : std::wstring();
    if (text.empty())
        text = m_window.caption;
    if (text.empty() && m_wall && m_wall->Host())
        text = m_wall->Host()->NoSignalText();
    if (text.empty())
        text = L"NoSignal";
    return QString::fromStdWString(text);
}

bool CTVKWnd::CaptionWarns() const
{
    // An equal priority does not warn; the window's must be higher than the user's.
    return m_window.priority > static_cast<std::uint32_t>(m_userPriority);
}

void CTVKWnd::SetSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    if (!selected)
        unsetCursor(); // no handles any more
    update();
}

void CTVKWnd::UpdateResizeCursor(QPoint p)
{
    // A window that is not selected keeps hitNothing and so ends at the default below, which
    // removes any resize cursor.
    int handle = CSUIRectTracker::hitNothing;
    if (m_selected) {
        // The canvas's drag tracker has this style; its handles are where a
        // press resizes.
        const CSUIRectTracker tracker(ui::CRect(rect()), CSUIRectTracker::solidLine | CSUIRectTracker::resizeInside |
                                                             CSUIRectTracker::resizeEdges);
        handle = tracker.HitTestHandles(p);
    }
    switch (handle) {
    case CSUIRectTracker::hitTopLeft:
    case CSUIRectTracker::hitBottomRight: setCursor(Qt::SizeFDiagCursor); break;
    case CSUIRectTracker::hitTopRight:
    case CSUIRectTracker::hitBottomLeft: setCursor(Qt::SizeBDiagCursor); break;
    case CSUIRectTracker::hitTop:
    case CSUIRectTracker::hitBottom: setCursor(Qt::SizeVerCursor); break;
    case CSUIRectTracker::hitLeft:
    case CSUIRectTracker::hitRight: setCursor(Qt::SizeHorCursor); break;
    default: unsetCursor(); break;
    }
}

void CTVKWnd::CloseIfSignalUnknown()
{
    // The token is tested before m_wall is used, because m_wall is a bare pointer and does not
    // tell whether the wall still exists.
    if (!m_signalUnknown || m_closeAsked || !m_wall || !m_wallAlive || !*m_wallAlive)
        return;
    // Set before the call: closing can hide this window, and hideEvent comes back here.
    m_closeAsked = true;
    m_wall->CloseWindow(m_window, false);
}

void CTVKWnd::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    CloseIfSignalUnknown();
}

void CTVKWnd::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // Qt also sends hide events when a parent is hidden; isHidden() is true only when this widget
    // itself was hidden, so covering the whole wall view does not close windows.
    if (isHidden())
        CloseIfSignalUnknown();
}

std::uint32_t CTVKWnd::CaptionColour() const
{
    return m_wall && m_wall->ActiveWnd() == this ? kActiveCaption : kCaption;
}

std::uint32_t CTVKWnd::BodyColour() const
{
    if (!m_wall)
        return 0;
    const wchar_t *name = WindowType2Str(m_window.type);
    // The option's key is the prefix plus the name of the window type. A type without a name asks
    // for the bare prefix.
    return static_cast<std::uint32_t>(m_wall->Options().GetInt(std::wstring(L"WndColor_") + (name ? name : L"")));
}

void CTVKWnd::paintEvent(QPaintEvent *)
{
    // The live-video switch's plate follows the caption (active or not).
    if (m_liveVideoButton)
        m_liveVideoButton->SetCheckBoxColours(kCaptionTextColour, CaptionColour());
    QPainter p(this);
    DrawWindow(p, rect());
}

void CTVKWnd::DrawWindow(QPainter &p, const QRect &client)
{
    const QColor caption = FromColorRef(CaptionColour());
    // The strip of m_titleHeight above the body is left for the captions, which are painted cell
    // by cell.
    const QRect body(client.left(), client.top() + m_titleHeight, client.width(), client.height() - m_titleHeight);
    // An echo picture covers the whole window; the captions, frames and
    // handles go over it only while the window is selected.
    const bool picture = DrawEchoBody(p, client);
    // With a picture and no selection nothing goes on top, not even the state lines. A selected
    // window goes on without the body fill, which would cover the picture.
    if (picture && !m_selected)
        return;
    if (!picture)
        p.fillRect(body, FromColorRef(BodyColour()));
    if (const QFont *f = ui::GlobalManager::GetDefaultFont())
        p.setFont(*f);
    const int columns = std::max(m_window.columnScreen, 1);
    // Whole-number division: a width of 100 in 3 columns gives cells of 33, and the last pixel
    // stays outside the grid.
    const int cellWidth = client.width() / columns;
    int cellHeight = client.height();
    if (m_window.rowScreen > 0) {
        cellHeight = client.height() / m_window.rowScreen;
        for (int r = 0; r < m_window.rowScreen; ++r)
            for (int c = 0; c < columns; ++c) {
                const QRect cell(client.left() + c * cellWidth, client.top() + r * cellHeight, cellWidth, cellHeight);
                FillFrame(p, cell, caption);
                p.fillRect(QRect(cell.left(), cell.top(), cell.width(), m_titleHeight), caption);
            }
    }
    for (const WndCell &cell : m_cells) {
        int left = cell.column * cellWidth, top = cell.row * cellHeight;
        // The last pixel of the cell. It is taken before the shift below, which moves the left and
        // top edges but not this one.
        const int right = (cell.column + 1) * cellWidth - 1;
        if (m_window.WallDesktopmode == 1) {
            left -= 3;
            top -= 2;
        }
        // Centres an icon 16 pixels high in the caption: a title height of 20 puts it 2 pixels
        // down, and one below 16 puts it at the top.
        if (cell.resource)
            DrawResImage(&p, left, top + std::max((m_titleHeight - 16) / 2, 0), cell.resource, nullptr);
        // The text starts one title height to the right, leaving a square for the icon. In a very
        // narrow cell the width goes below zero, hence the max in the eliding below.
        const QRect textRect(left + m_titleHeight, top, right - left - m_titleHeight, m_titleHeight);
        p.setPen(FromColorRef(CaptionWarns() ? kWarnText : kCaptionTextColour));
        const QString text = p.fontMetrics().elidedText(CellText(cell), Qt::ElideRight, std::max(textRect.width(), 0));
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    }
    QString state = GetStateText();
    // A trailing line break would make the plate one empty line too high.
    if (state.endsWith(QLatin1Char('\n')))
        state.chop(1);
    if (!state.isEmpty()) {
        // White alone is hard to read on the light window colours (the
        // orange, the green): the lines sit on a dark plate, as the client's
        // dark look draws its labels.
        const QRect area = body.adjusted(2, 2, -2, -2);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        // Measured with the same area, flags and font as the drawText below; if they differed, the
        // plate would not fit the text. The cut to the body keeps it off the caption.
        const QRect used = p.fontMetrics().boundingRect(area, flags, state);
        p.fillRect(used.adjusted(-2, -1, 2, 1).intersected(body), QColor(0, 0, 0, kStatePlateAlpha));
        p.setPen(Qt::white);
        p.drawText(area, flags, state);
    }
    if (m_selected) {
        // The selection frame with its resize handles.
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle, so it
        // is made one smaller to keep them inside the widget.
        p.drawRect(client.adjusted(0, 0, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const int h = 6;
        // topRight() and its like name the last pixel inside, so the offset is h - 1: in a client
        // 100 wide the right handles cover the pixels 94 to 99.
        for (const QPoint &c : {client.topLeft(), client.topRight() - QPoint(h - 1, 0),
                                client.bottomLeft() - QPoint(0, h - 1), client.bottomRight() - QPoint(h - 1, h - 1)})
            p.drawRect(QRect(c, QSize(h, h)));
    }
}

void CTVKWnd::PrepareInfoTip()
{
    // The text is kept until RefreshSignal clears the flag, so hovering again does not search the
    // store again.
    if (m_infoTipReady)
        return;
    // Rebuilt without a first source, so each cell is looked up afresh and the tip can name
    // resources that reached the store after the last refresh. The next paint uses these cells
    // too.
    m_cells.clear();
    BuildCells();
    QStringList lines;
    lines << QString::fromStdWString(m_window.caption.empty() ? std::wstring(L"-") : m_window.caption);
    for (const WndCell &c : m_cells)
        lines << CellText(c);
    // Where the picture comes from: the devices and ports of its roads.
    WND_SPATH_TIP road;
    road.SetWindow(m_window, m_wall ? m_wall->WallId() : std::wstring());
    if (const std::wstring &path = road.Text(); !path.empty())
        lines << QString::fromStdWString(path).trimmed();
    m_tipText = lines.join(QLatin1Char('\n'));
    m_infoTipReady = true;
}

bool CTVKWnd::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        PrepareInfoTip();
        auto *help = static_cast<QHelpEvent *>(e);
        if (m_tipText.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), m_tipText, this);
        // Handled here; passing it on would let QWidget treat it with its own tool-tip text.
        return true;
    }
    if (e->type() == QEvent::Leave)
        QToolTip::hideText();
    return QWidget::event(e);
}

// ---- Mouse: handed to the canvas -------------------------------------------------------

void CTVKWnd::mousePressEvent(QMouseEvent *e)
{
    // The canvas works in the wall's coordinates, so the point is mapped first. QWidget's own
    // handler is not called: it would ignore the event, and Qt would then send the same press to
    // the wall as well.
    if (m_wall)
        m_wall->CanvasMousePress(mapTo(m_wall, e->position().toPoint()), e->button());
}

void CTVKWnd::mouseMoveEvent(QMouseEvent *e)
{
    UpdateResizeCursor(e->position().toPoint());
    if (m_wall)
        m_wall->CanvasMouseMove(mapTo(m_wall, e->position().toPoint()));
}

void CTVKWnd::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_wall)
        m_wall->CanvasMouseRelease(mapTo(m_wall, e->position().toPoint()), e->button());
}

void CTVKWnd::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Qt sends this in place of the second press. Double-clicks of other buttons end here.
    if (m_wall && e->button() == Qt::LeftButton)
        m_wall->CanvasDoubleClick(mapTo(m_wall, e->position().toPoint()));
}

// ---- Random-move test -------------------------------------------------------------------

void CTVKWnd::StartRandomMoveTest(unsigned periodMs)
{
    // A restart replaces the running timer. Without this the old one would go on ticking with its
    // id lost, and timerEvent would no longer recognise it.
    if (m_randomTimer != 0)
        killTimer(m_randomTimer);
    // Seeded with the window's handle, so the same window runs through the same sequence each time
    // the test starts.
    Random().seed(m_window.handle);
    m_randomTimer = startTimer(static_cast<int>(std::max(1u, periodMs)));
}

std::mt19937 &CTVKWnd::Random()
{
    // Made on first use, so a window that is not tested does not carry a generator's state.
    if (!m_random)
        m_random = std::make_unique<std::mt19937>();
    return *m_random;
}

TVK_RECT CTVKWnd::NextRandomRect()
{
    TVK_RECT r = m_window.rect;
    // Keeps the wall's record alive while the bare pointer below is in use.
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *wall = m_wall ? m_wall->GetWallDetail(hold) : nullptr;
    if (!wall)
        return r;
    // Multiplied in 64 bits, so a large wall does not overflow.
    const unsigned long long W = static_cast<unsigned long long>(wall->unitwidth) * wall->column;
    const unsigned long long H = static_cast<unsigned long long>(wall->unitheight) * wall->row;
    // The room left for moving. A wall 7680 wide and a window 1920 wide leave 5760, so left runs
    // from 0 to 5759. A window as large as the wall or larger gets 0, which the next lines test
    // before dividing by it.
    const unsigned long long mx = W > r.width ? W - r.width : 0, my = H > r.height ? H - r.height : 0;
    r.left = mx ? static_cast<std::int32_t>(Random()() % mx) : 0;
    r.top = my ? static_cast<std::int32_t>(Random()() % my) : 0;
    // The clamp has the last word, so the result may differ from the position drawn above.
    m_wall->ClampWallRect(r);
    return r;
}

void CTVKWnd::timerEvent(QTimerEvent *e)
{
    // Timers other than the random-move one belong to the base class; so does this one when there
    // is no wall.
    if (e->timerId() != m_randomTimer || !m_wall) {
        QWidget::timerEvent(e);
        return;
    }
    const TVK_RECT r = NextRandomRect();
    MOVE_WND_PARAM item;
    item.handle = static_cast<std::int32_t>(m_window.handle);
    item.rect = r;
    item.spathroad = m_window.spathroad;
    // Goes through the wall as a move request for this handle, with the channels unchanged.
    // m_window keeps its old rectangle here, and the size stays what the record says.
    m_wall->MoveWindows({item});
}

} // namespace wallview
