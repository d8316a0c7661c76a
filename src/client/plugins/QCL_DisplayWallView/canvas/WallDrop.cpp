// The wall canvas: drops of dragged resources, the press of the left button
// on the canvas, rubber bands and the request that opens a window in a
// drawn rectangle (see TVKWall.h).
//
// No nested loops and no pointer grab: a band follows the canvas's own mouse
// events and is clamped to its clip rectangle. Drop handlers, messages and
// requests run after the event that caused them has returned (queued calls
// that own copies of what they read; requests on the wall's worker).
#include "TVKWall.h"

#include "../DropHandlers.h"
#include "../WallMessages.h"
#include "../WallViewConstants.h"
#include "../wall_window/TVKWnd.h"
#include "CanvasPrompts.h"
#include "LayoutPanels.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QCL_CommonHelper/LogHelper.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRubberBand>
#include <QTabWidget>

#include <algorithm>

namespace wallview {

namespace {
// Turns presses and drops on the canvas into selections, messages and window requests. A drop goes
// from dropEvent to DropData, which checks the point, works out the rectangle and window type and
// queues the handler. A press goes to OnLButtonDown, which starts a Band or hands the press to a
// window; moves stretch the band until FinishBand selects windows or calls OpenWndInRect. Two
// positions recur: GetGridOrigin(1) goes with the partial view, GetGridOrigin(0) with the whole
// wall, and MapGridPoint with true leads from the first to the second.
constexpr GUID kSignalPluginGuid = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};

// A copy of dropped data that outlives the drag: our payload shares its
// list; other data is copied format by format.
std::shared_ptr<QMimeData> CopyMime(const QMimeData *data)
{
    // Our payload is rebuilt as its own class, because a copy made with setData would be a plain
    // QMimeData without the resource list.
    if (const auto *payload = CResourceDragData::FromMime(data))
        return std::make_shared<CResourceDragData>(payload->Format(), payload->ResourceType(), payload->Resources());
    auto copy = std::make_shared<QMimeData>();
    for (const QString &f : data->formats())
        copy->setData(f, data->data(f));
    return copy;
}

bool KeyHeld(int vk) { return IsKeyDown(vk); }

std::uint32_t LayoutDragFormat() { return GetDragDropFormatFromHelper(DRAG_KIND_MDEVICE_LAYOUT); }
std::uint32_t SplitDragFormat() { return GetDragDropFormatFromHelper(DRAG_KIND_SPLIT_SCREEN); }

// Posts a copy of a drop's list with its point to the canvas; false for an
// empty list (nothing posted).
bool PostDropped(QObject *canvas, unsigned message, const CResourceDragData *payload, QPoint point)
{
    if (!payload || !payload->Resources() || payload->Resources()->empty())
        return false;
    auto d = std::make_unique<DroppedResources>();
    d->point = point;
    // Copies the list and not the resources: its entries are shared pointers to the same objects.
    d->list = *payload->Resources();
    return PostOwned(canvas, message, std::move(d));
}
} // namespace

// The band of one press: what it opens or selects and where it may go.
struct CTVKWall::Band {
    // Chosen at the press from the key binding and kept until the release.
    enum Kind { Open, Select } kind = Select;
    QPoint origin;
    QRect clip;
    // The binding as it was at the press, so letting go of the key before the button does not
    // change the type of the window.
    std::wstring binding;
    QRubberBand *band = nullptr; // child of the canvas
};

std::uint32_t CTVKWall::SignalDragFormat() { return GetDragDropFormatFromHelper(kSignalPluginGuid); }

// ---- Drag and drop ---------------------------------------------------------------------

void CTVKWall::dragEnterEvent(QDragEnterEvent *e)
{
    // 0 stands for no accepted format. A disabled wall gives it too, so both cases refuse the drag
    // here.
    m_dragFormat = m_wallEnabled ? CDropHandlerRegistry::Instance().AcceptedFormat(e->mimeData()) : 0;
    if (m_dragFormat == 0) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void CTVKWall::dragMoveEvent(QDragMoveEvent *e)
{
    // Asked again on each move, because a handler can leave the registry while the drag is under
    // way.
    if (CDropHandlerRegistry::Instance().AcceptedFormat(e->mimeData()) == 0) {
        e->ignore();
        return;
    }
    // The test for 0 keeps a drag without a format from passing as a layout drag should the helper
    // return 0.
    if (m_dragFormat != 0 && m_dragFormat == LayoutDragFormat() && m_layoutPanels) {
        // Every side a drop target while a layout is over the canvas.
        m_layoutPanels->Arrange(rect(), false, QRect());
        m_layoutPanels->ShowAll();
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void CTVKWall::dragLeaveEvent(QDragLeaveEvent *e)
{
    m_dragFormat = 0;
    if (m_layoutPanels)
        m_layoutPanels->HideUnbound();
    e->accept();
}

void CTVKWall::dropEvent(QDropEvent *e)
{
    // The format taken at enter, unless its handler went meanwhile.
    std::uint32_t format = m_dragFormat;
    if (format == 0 || !CDropHandlerRegistry::Instance().Find(format))
        format = CDropHandlerRegistry::Instance().AcceptedFormat(e->mimeData());
    m_dragFormat = 0;
    const bool taken = DropData(e->mimeData(), format, e->position().toPoint());
    // A docked layout hides the other targets when its message runs.
    if (m_layoutPanels && (!taken || format != LayoutDragFormat()))
        m_layoutPanels->HideUnbound();
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

CTVKWnd *CTVKWall::WndAtPoint(QPoint p) const
{
    // The top-most visible window: the stacking order of the children.
    const QObjectList &kids = children();
    // The walk starts at the last child, which Qt draws on top; the cast skips children that are
    // not windows, such as the rubber band and the audio controls.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (auto *w = qobject_cast<CTVKWnd *>(*it); w && w->isVisible() && w->geometry().contains(p))
            return w;
    return nullptr;
}

int CTVKWall::GetWndTypeAt(int wanted, QPoint p)
{
    if (m_isLedWall)
        return WT_DSP;
    int row = -1, column = -1;
    UnitAtPoint(p, row, column, true);
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *wall = GetWallDetail(hold);
    // A type the unit does not offer is swapped for the other one: WT_LSP needs an entry in
    // wall->lsp at this column and row, WT_DSP one in a display list of wall->pro. Without wall
    // details neither is found, so WT_LSP turns into WT_DSP and WT_DSP into WT_LSP.
    if (wanted == WT_LSP) {
        const bool unit = wall && std::any_of(wall->lsp.begin(), wall->lsp.end(), [&](const WALL_CELL_ENTRY &u) {
                              return static_cast<int>(u.index.x) == column && static_cast<int>(u.index.y) == row;
                          });
        return unit ? WT_LSP : WT_DSP;
    }
    if (wanted == WT_DSP) {
        bool listed = false;
        if (wall)
            for (const auto &pro : wall->pro)
                for (const auto &d : pro.display)
                    listed = listed || (static_cast<int>(d.cube.x) == column && static_cast<int>(d.cube.y) == row);
        return listed ? WT_DSP : WT_LSP;
    }
    return wanted;
}

bool CTVKWall::DropData(const QMimeData *data, std::uint32_t format, QPoint p)
{
    if (!data)
        return false;
    // Leaves before the tests for an enabled wall, protection and the grid, so none of them
    // applies to a multi-device canvas.
    if (m_mdevice)
        // Signals on the multi-device's channels.
        return PostDropped(this, WM_DROP_ON_MDEVICE, CResourceDragData::FromMime(data, format), p);
    if (!m_wallEnabled)
        return false;
    // From here on there are two points: canvasPoint stays in canvas pixels for windows and layout
    // panels, while p becomes a whole-wall position for the unit tests and the cell sums. In the
    // global view they are equal.
    const QPoint canvasPoint = p;
    // The windows lie where the active layout draws them.
    CTVKWnd *under = WndAtPoint(p);
    if (!IsGlobalView())
        p = MapGridPoint(p - GetGridOrigin(1), true) + GetGridOrigin(0);
    QPointer<CTVKWall> self(this);
    auto tell = [self](std::wstring text) {
        // Shown after the drop has returned.
        PostOwned(self.data(), WM_SHOW_TEXT, std::make_unique<std::wstring>(std::move(text)), true);
    };
    std::wstring tip;
    if (GetHotProtectTipAt(p, tip)) {
        tell(tip);
        return false;
    }
    std::wstring reason;
    if (!IsUnitOperableAt(p, &reason)) {
        if (!reason.empty())
            tell(reason);
        return false;
    }
    const auto *payload = CResourceDragData::FromMime(data, format);
    // The layout message carries the canvas point, the split-screen message the whole-wall point;
    // their receivers have to read them as such.
    if (format != 0 && format == LayoutDragFormat()) {
        PostDropped(this, WM_DROP_LAYOUT, payload, canvasPoint);
        return true;
    }
    if (format != 0 && format == SplitDragFormat()) {
        PostDropped(this, WM_SPLIT_SCREEN_AT, payload, p);
        return true;
    }
    const QPoint o = GetGridOrigin(0);
    if (!m_wallRect.translated(o).contains(p)) {
        // Beside the grid: a docked layout panel, or nothing.
        m_dropLayoutId.clear();
        m_dropMDeviceId.clear();
        if (!HitTestLayoutPanel(canvasPoint))
            return false;
        return PostDropped(this, WM_DROP_ON_PANEL, payload, canvasPoint);
    }
    const WALL_DROP_HANDLER handler = CDropHandlerRegistry::Instance().Find(format);
    if (!handler || !payload || payload->Resources()->empty())
        return false;

    // The type is settled in steps: the default option, then the family of the window under the
    // drop, then the answer of GetWndTypeByKeys, which replaces both, and last what the unit at
    // the point offers.
    int type = Options().GetWndType(L"WndType_Default");
    if (under) {
        if (IsProWndType(under->Record().type))
            type = WT_DSP;
        else if (IsCubeWndType(under->Record().type))
            type = WT_LSP;
    }
    std::wstring binding;
    const wchar_t *typeName = WindowType2Str(type);
    Options().GetWndTypeByKeys(binding, typeName ? typeName : L"");
    type = binding.empty() ? 0 : Str2WindowType(binding.c_str());
    type = GetWndTypeAt(type, p);

    std::shared_ptr<TVK_RESOURCE> wallHold;
    GetWallDetail(wallHold);
    auto info = std::make_shared<DISPALYWALLDROPINFO>();
    auto windowCopy = under ? std::make_shared<TVK_WINDOW>(under->Record()) : nullptr;
    // info holds plain pointers into wallHold and windowCopy. The queued call captures both to
    // keep them alive until the handler has run; without either capture info would point at freed
    // memory.
    info->wall = dynamic_cast<WALL_RESOURCE *>(wallHold.get());
    info->window = windowCopy.get();
    info->windowType = type;
    if (under)
        info->subWindowId = SubWindowIdAt(*under, under->mapFrom(this, canvasPoint));
    // The divisions below need a cell size other than 0.
    if (m_cellWidth == 0 || m_cellHeight == 0)
        return false;
    const QPoint q = p - o;
    TVK_RECT r{0, 0, 0, 0};
    if (!m_split.regions.empty()) {
        // A split-screen wall: the region under the point, or nothing.
        TVK_RECT at{q.x(), q.y(), 0, 0};
        // The point travels as an empty rectangle so that MapWallRect can bring it to the scale of
        // the regions.
        MapWallRect(at, true);
        // The far edges are exclusive, so a point on a shared border belongs to the region that
        // starts there. The sums are made in long long because left is signed and width is not.
        // Without a match r stays 0 by 0 and the drop is refused below.
        for (const TVK_RECT &region : m_split.regions)
            if (region.left <= at.left && at.left < region.left + static_cast<long long>(region.width) &&
                region.top <= at.top && at.top < region.top + static_cast<long long>(region.height)) {
                r = region;
                break;
            }
    } else {
        // The drop fills one whole cell. With cells of 200 by 150 and a wall rectangle starting at
        // 0, the point (450, 100) gives column 2 and row 0, so r starts at (400, 0) with the size
        // of a cell before it is mapped.
        info->column = (q.x() - m_wallRect.left()) / m_cellWidth;
        info->row = (q.y() - m_wallRect.top()) / m_cellHeight;
        r = {m_wallRect.left() + info->column * m_cellWidth, m_wallRect.top() + info->row * m_cellHeight,
             static_cast<std::uint32_t>(m_cellWidth), static_cast<std::uint32_t>(m_cellHeight)};
        MapWallRect(r, true);
    }
    if (!CutTopBand(r) || r.width == 0 || r.height == 0)
        return false;
    info->rect = r;
    std::shared_ptr<QMimeData> copy = CopyMime(data);
    // The handler only asks for a window (its request runs on a worker):
    // nothing drawn has changed, so the canvas is not repainted. The window
    // paints itself when the master reports it open; a full repaint here
    // held the GUI thread (and, through the painter's thread pool, every
    // core) while the request was on its way.
    QMetaObject::invokeMethod(
        this,
        [handler, format, copy, info, wallHold, windowCopy, wallId = m_wallId] {
            // Runs from the event queue with the canvas as context, so Qt discards the call if the
            // canvas is destroyed first. It works on captured copies, as the window under the drop
            // may have closed by then.
            if (windowCopy) {
                // Whoever follows drops on windows hears of it first.
                WALL_WND_DROP_INFO dropped;
                dropped.wallId = wallId;
                dropped.windowId = static_cast<std::int32_t>(windowCopy->handle);
                RaiseWallViewEvent(EVENT_WALL_WND_DROP, &dropped, static_cast<std::int32_t>(sizeof dropped));
            }
            handler(format, copy.get(), info.get());
        },
        Qt::QueuedConnection);
    return true;
}

std::wstring CTVKWall::SubWindowIdAt(const CTVKWnd &wnd, QPoint wndPoint)
{
    const TVK_WINDOW &r = wnd.Record();
    const int rows = std::max(1, r.rowScreen), columns = std::max(1, r.columnScreen);
    // A window with a single cell has no parts to tell apart, so the id is empty.
    if (rows * columns < 2 || wnd.width() <= 0 || wnd.height() <= 0)
        return {};
    if (wndPoint.y() < wnd.TitleHeight() && wndPoint.y() >= 0)
        return {}; // the caption band
    // Whole-number division: a window of 400 by 300 with 2 rows and 2 columns has cells of 200 by
    // 150, and the point (250, 100) lies in column 1, row 0. Pixels left over at the right and
    // bottom belong to no cell and give an empty id.
    const int w = wnd.width() / columns, h = wnd.height() / rows;
    if (w <= 0 || h <= 0)
        return {};
    for (const WndCell &cell : wnd.Cells()) {
        const QRect at(cell.column * w, cell.row * h, w, h);
        if (at.contains(wndPoint))
            return cell.resource ? cell.resource->oid : std::wstring();
    }
    return {};
}

// ---- Opening a window in a rectangle ------------------------------------------------------

int CTVKWall::OpenWndInRect(int signalType, QRect rect, int windowType)
{
    // rect counts from the grid origin of the current view, not from the canvas corner. A result
    // of 0 means that the request was posted; whether a window opened is known when requestDone is
    // emitted.
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return -1;
    if (!IsGlobalView()) {
        // Both corners are mapped and the size is their difference, so it scales with the view.
        // left() + width() is used because Qt's right() lies one pixel short of the edge.
        const QPoint a = MapGridPoint(rect.topLeft(), true);
        const QPoint b = MapGridPoint(QPoint(rect.left() + rect.width(), rect.top() + rect.height()), true);
        rect = QRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
    }
    TVK_RECT r{rect.left(), rect.top(), static_cast<std::uint32_t>(std::max(0, rect.width())),
               static_cast<std::uint32_t>(std::max(0, rect.height()))};
    MapWallRect(r, true);
    const long long uw = m_unitWidth, uh = m_unitHeight;
    if (KeyHeld('F') && uw > 0 && uh > 0) {
        // Whole units: every unit the rectangle touches.
        const long long x = r.left, y = r.top, w = r.width, h = r.height;
        // With uw 1920, x 1000 and w 1500 the rectangle touches units 0 and 1, so left becomes 0
        // and width 3840. The - 1 keeps a rectangle that ends on a border out of the next unit: x
        // 0 and w 1920 stay one unit wide.
        r.left = static_cast<std::int32_t>(uw * (x / uw));
        r.width = static_cast<std::uint32_t>(((x + w - 1) / uw - x / uw + 1) * uw);
        r.top = static_cast<std::int32_t>(uh * (y / uh));
        r.height = static_cast<std::uint32_t>(((y + h - 1) / uh - y / uh + 1) * uh);
    }
    // Comes after the rounding, which can move the top back up into the masked band.
    if (!CutTopBand(r))
        return -1;
    const std::wstring wallId = m_wallId;
    const unsigned desktop = m_desktopMode ? 1u : 0u;
    // On an owner wall a window wholly left of the last column gets its
    // miniature copy there; the pair is kept when both opened.
    TVK_RECT copyRect{};
    const bool withCopy = OwnerCopyRect(r, copyRect);
    // Filled by the request and read by the answer after it. An id still 0 means that window did
    // not open, and then no pair is recorded.
    auto pair = std::make_shared<std::pair<unsigned, unsigned>>(0u, 0u);
    auto openedId = [](const std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results) {
        for (const auto &w : results)
            for (const auto &o : w.open)
                if ((o.status & 0xFFFFFFFFu) == 0)
                    return o.handle;
        return 0u;
    };
    PostWndRequest([signalType, wallId, r, windowType, desktop, withCopy, copyRect, pair, openedId](std::wstring &end) {
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> results;
        const std::uint64_t code = CreateMultiWallWndFromHelper(static_cast<TVK_RES_TYPE>(signalType), wallId, r,
                                                                windowType, 0x80000000u, desktop, results, end);
        // The copy is asked for after the first window has succeeded. Its own failure is logged
        // and does not change the code that is returned.
        if ((code & 0xFFFFFFFFu) != 0 || !withCopy)
            return code;
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> copyResults;
        std::wstring copyEnd;
        const std::uint64_t c = CreateMultiWallWndFromHelper(static_cast<TVK_RES_TYPE>(signalType), wallId, copyRect,
                                                             windowType, 0x80000000u, desktop, copyResults, copyEnd);
        if ((c & 0xFFFFFFFFu) != 0)
            LogHelper::GetInstance()->Info(L"CTVKWall::OpenWndInRect", __LINE__,
                                           L"the owner-wall copy on {} did not open: {:x}", wallId, c);
        else
            *pair = {openedId(results), openedId(copyResults)};
        return code;
    }, true, [self = QPointer<CTVKWall>(this), pair](std::uint64_t) {
        if (self && pair->first != 0 && pair->second != 0)
            self->m_ownerWndCopies[pair->first] = pair->second;
    });
    return 0;
}

bool CTVKWall::CutTopBand(TVK_RECT &r) const
{
    // With a band of 100, a rectangle with top 40 and height 200 becomes top 100 and height 140:
    // the bottom edge stays at 240. One that ends at or above 100 gives false, and callers then
    // open nothing.
    const long long band = m_split.topHeight;
    if (band <= 0 || r.top >= band)
        return true;
    // The masked top band takes no window.
    const long long bottom = r.top + static_cast<long long>(r.height);
    if (bottom <= band)
        return false;
    r.height = static_cast<std::uint32_t>(bottom - band);
    r.top = static_cast<std::int32_t>(band);
    return true;
}

void CTVKWall::PostWndRequest(std::function<std::uint64_t(std::wstring &end)> request, bool reportTimeout,
                              std::function<void(std::uint64_t)> done)
{
    struct Answer {
        std::uint64_t code = 0;
        std::list<WND_ERROR_INFO> items;
    };
    QPointer<CTVKWall> self(this);
    m_worker->Post<Answer>(
        [request = std::move(request), reportTimeout] {
            Answer a;
            std::wstring end;
            a.code = request(end);
            // A nonzero low half of the code is a failure; 4100 there with 0x50001 in the high
            // half counts as a timeout. The answer below repeats this test and has to agree with
            // it, or the prompt could come up without the details fetched here.
            const bool timeout = (a.code & 0xFFFFFFFFu) == 4100 && (a.code >> 32) == 0x50001;
            if ((a.code & 0xFFFFFFFFu) != 0 && (reportTimeout || !timeout) && !end.empty())
                GetWndErrorInfoSTL(end, a.items, 3000, nullptr);
            return a;
        },
        [self, reportTimeout, done = std::move(done)](Answer a) {
            // When the canvas has gone, neither done nor requestDone follows.
            if (!self)
                return;
            const bool timeout = (a.code & 0xFFFFFFFFu) == 4100 && (a.code >> 32) == 0x50001;
            if ((a.code & 0xFFFFFFFFu) != 0) {
                if (reportTimeout || !timeout)
                    CanvasPrompts::Instance().ShowWndErrors(a.code, a.items);
                else
                    // The master may still carry the move out: its push decides.
                    LogHelper::GetInstance()->Info(L"CTVKWall::MoveWindows", __LINE__,
                                                   L"move of wall {} timed out", self->m_wallId);
            }
            // Called after failures too, so done has to judge by the code or by its own data, as
            // OpenWndInRect does with its pair of ids.
            if (done)
                done(a.code);
            emit self->requestDone(a.code);
        });
}

int CTVKWall::PendingRequests() const { return static_cast<int>(m_worker->Pending()); }

// ---- Units selected with Alt ---------------------------------------------------------------

void CTVKWall::SelectUnitsInRect(QRect r)
{
    if (!IsEnableCubeMultiSelected())
        return;
    const QPoint o = GetGridOrigin(IsGlobalView() ? 0 : 1);
    r.translate(-o);
    if (m_cellWidth <= 0 || m_cellHeight <= 0 || r.left() < 0 || r.top() < 0)
        return;
    // With cells 100 wide, a band from 150 to 350 covers columns 1 to 3. The casts to unsigned
    // rely on the test above, which turns negative starts away. Units are added to those already
    // selected.
    const unsigned W = static_cast<unsigned>(m_cellWidth), H = static_cast<unsigned>(m_cellHeight);
    const unsigned c0 = static_cast<unsigned>(r.left()) / W, c1 = static_cast<unsigned>(r.left() + r.width()) / W;
    const unsigned r0 = static_cast<unsigned>(r.top()) / H, r1 = static_cast<unsigned>(r.top() + r.height()) / H;
    for (unsigned row = r0; row <= r1; ++row)
        for (unsigned column = c0; column <= c1; ++column)
            m_selectedUnits.insert({static_cast<int>(row), static_cast<int>(column)});
}

// ---- The left button on the canvas -----------------------------------------------------------

QRect CTVKWall::OperableClientRect()
{
    // Rectangle and origin go together: m_wallRect counts from origin 0, m_operableRect from
    // origin 1.
    const bool global = IsGlobalView();
    return (global ? m_wallRect : m_operableRect).translated(GetGridOrigin(global ? 0 : 1));
}

QRect CTVKWall::GridClientRect()
{
    QRect r = OperableClientRect();
    // No window is dragged into the masked top band of a split-screen wall:
    // the area starts below it (placed as it is painted), and is empty when
    // the band reaches the area's bottom.
    if (m_maskTop.width() > 0 && m_maskTop.height() > 0) {
        const QRect band = m_maskTop.translated(GetGridOrigin(0));
        if (band.bottom() >= r.top()) {
            if (band.bottom() >= r.bottom())
                return QRect();
            // bottom() is the last row inside the band, hence the + 1: a band ending at row 99
            // lets the area start at row 100.
            r.setTop(band.bottom() + 1);
        }
    }
    return r;
}

void CTVKWall::SelectWndsInRect(const QRect &r)
{
    const std::uint32_t layer = m_desktopMode ? 1u : 0u;
    for (CTVKWnd *w : m_windows) {
        // Windows of both layers (2) belong to neither mode's band.
        if (!w->isVisible() || w->Record().WallDesktopmode != layer)
            continue;
        if (!m_isAdmin && !IsWndInView(w->Record()))
            continue;
        // Touching the band is enough; a window need not lie inside it. Earlier selections are not
        // cleared here, as OnLButtonDown did that at the press.
        if (w->geometry().normalized().intersects(r))
            SelectWnd(w, true, false);
    }
}

QRect CTVKWall::ToWholeWallRect(QRect r)
{
    if (IsGlobalView())
        return r;
    const QPoint o1 = GetGridOrigin(1), o0 = GetGridOrigin(0);
    // The view's origin is taken off before the mapping and the whole wall's added after it, since
    // MapGridPoint works on positions within the grid.
    const QPoint a = MapGridPoint(r.topLeft() - o1, true) + o0;
    const QPoint b = MapGridPoint(QPoint(r.left() + r.width(), r.top() + r.height()) - o1, true) + o0;
    return QRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
}

void CTVKWall::OnLButtonDown(QPoint p)
{
    // wallPoint serves the unit lookups, while p stays in canvas pixels for the windows and the
    // band.
    QPoint wallPoint = p;
    if (!IsGlobalView())
        wallPoint = MapGridPoint(p - GetGridOrigin(1), true) + GetGridOrigin(0);
    int row = -1, column = -1;
    UnitAtPoint(wallPoint, row, column, true);
    if (IsUnitHotProtected(row, column))
        return;
    if (KeyHeld('D')) {
        OpenUnitDesktopSetting(wallPoint);
        return;
    }
    CTVKWnd *wnd = WndAtPoint(p);
    if (!wnd) {
        // The notice goes out before SetActiveWnd, while ActiveWnd still gives the window that
        // loses the selection.
        if (ActiveWnd())
            NotifySelection(ActiveWnd(), false);
        SetActiveWnd(nullptr);
        for (CTVKWnd *w : m_windows)
            if (w->Selected()) {
                w->SetSelected(false);
                w->update();
            }
    }
    std::wstring binding;
    Options().GetWndTypeByKeys(binding, L"");
    // Keys bound to a window type make the band open a window; no binding, or MULTI_SELECT, makes
    // it select.
    const bool typeBinding = !binding.empty() && binding != L"MULTI_SELECT";
    if (!wnd) {
        m_band = std::make_unique<Band>();
        m_band->kind = typeBinding ? Band::Open : Band::Select;
        m_band->origin = p;
        m_band->binding = binding;
        // An opening band is held to the operable area, a selecting one may cover the whole
        // canvas.
        m_band->clip = typeBinding ? OperableClientRect() : rect();
        m_band->band = new QRubberBand(QRubberBand::Rectangle, this);
        m_band->band->setGeometry(QRect(p, QSize()));
        m_band->band->show();
        return;
    }
    if (KeyHeld(VK_MENU)) {
        // The window's signal dragged out of the wall under the signal
        // plug-in's format.
        if (auto signal = wnd->Signal()) {
            auto r = std::make_shared<TVK_RESOURCE>();
            r->oid = signal->oid;
            r->name = signal->name;
            r->type = RT_SIGNAL;
            auto list = std::make_shared<CResourceDragData::List>(CResourceDragData::List{r});
            auto *drag = new QDrag(this);
            // QDrag takes ownership of the mime data, and Qt deletes the drag itself, so neither
            // is freed here.
            drag->setMimeData(new CResourceDragData(SignalDragFormat(), RT_SIGNAL, list));
            drag->exec(Qt::CopyAction | Qt::MoveAction);
        }
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (!m_isAdmin) {
        const std::wstring user = GetCurUerID();
        // Both parts have to hold: the window is operable or the user's own, and the user's
        // priority allows it. Owning the window is not enough by itself.
        const bool mayTouch = (IsWndOperable(wnd->Record()) || wnd->Record().user == user) &&
                              CheckWndOperableByUserPriority(user, &wnd->Record());
        if (!mayTouch) {
            MsgBox(WndRefusalText(), TextOr(L"IDS_STR_INFORMATION", L"Information"), ui::MB_ICONWARNING);
            return;
        }
    }
    if (KeyHeld('Z')) {
        // The window just below in the canvas's order.
        auto it = std::find(m_windows.begin(), m_windows.end(), wnd);
        // The first window has none below it, so the press ends here. With windows A, B and C in
        // the list, a press on C goes to B.
        if (it == m_windows.begin() || it == m_windows.end())
            return;
        wnd = *std::prev(it);
    }
    NotifySelection(wnd, true);
    // The window can be destroyed while the press is handled or while the audio read is under way;
    // the QPointer then turns null and both tests below fail.
    QPointer<CTVKWnd> pressed(wnd);
    OnWndLButtonDown(wnd, wnd->mapFrom(this, p), binding);
    // Once the strip has been asked for, it follows the pressed window that
    // has sound.
    if (pressed && m_audioApplied && (pressed->Record().style & WS_AUDIO_AVAILABLE)) {
        RefreshWndAudio(pressed, [this, pressed](bool ok) {
            if (ok && pressed)
                ApplyWndAudio(pressed, true);
        });
    }
}

QWidget *CTVKWall::TabControl() const
{
    // Takes the nearest tab widget above the canvas. Without one the result is null and
    // NotifySelection sends nothing.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            return tabs;
    return nullptr;
}

void CTVKWall::NotifySelection(CTVKWnd *wnd, bool selected)
{
    QWidget *tabs = TabControl();
    if (!tabs)
        return;
    auto record = std::make_unique<WALL_SELECTION_NOTICE>();
    std::shared_ptr<TVK_RESOURCE> hold;
    if (GetWallDetail(hold))
        record->wall = std::dynamic_pointer_cast<WALL_RESOURCE>(hold);
    if (wnd) {
        record->window = std::make_shared<TVK_WINDOW>(wnd->Record());
        record->signal = wnd->Signal();
    }
    record->selected = selected;
    // The pointer travels as a number in the message. sendEvent delivers before it returns, so its
    // result can decide who owns the record from then on.
    ui::WindowMessageEvent e(explorer_msg::WM_WALL_DRAG_OUT, reinterpret_cast<std::uintptr_t>(record.get()), 0);
    // The tab control frees what it takes; a host without one leaves it here.
    if (QCoreApplication::sendEvent(tabs, &e))
        record.release();
}

void CTVKWall::FinishBand(QPoint at, bool cancelled)
{
    // Moved out first, so m_band is already empty while the rest runs, the message box included,
    // and a second call finds nothing to finish.
    std::unique_ptr<Band> band = std::move(m_band);
    if (!band)
        return;
    // Band holds a plain pointer, so without this the rubber band would stay on the canvas until
    // its parent goes.
    delete band->band;
    if (cancelled)
        return;
    // The same limits as in CanvasMouseMove, so the result matches the band as it was drawn.
    at.setX(std::clamp(at.x(), band->clip.left(), band->clip.left() + band->clip.width()));
    at.setY(std::clamp(at.y(), band->clip.top(), band->clip.top() + band->clip.height()));
    // From (10, 10) to (110, 60) the QRect counts both end points and is 101 by 51; one is taken
    // off here and put back in drawn. A click without movement gives 1 by 1, which the opening
    // branch takes as nothing drawn.
    const QRect r = QRect(band->origin, at).normalized().adjusted(0, 0, -1, -1);
    const QRect drawn(r.topLeft(), QSize(r.width() + 1, r.height() + 1)); // exclusive right and bottom
    if (band->kind == Band::Select) {
        SelectWndsInRect(drawn);
        // Alt is read at the release. With it the covered units join the selection; without it the
        // earlier ones are dropped, even by a plain click that selects nothing.
        if (KeyHeld(VK_MENU))
            SelectUnitsInRect(drawn);
        else
            m_selectedUnits.clear();
        update();
        return;
    }
    QRect open = drawn;
    if (open.width() <= 1 && open.height() <= 1)
        return;
    const QRect whole = ToWholeWallRect(open);
    // An administrator is bound by the edges of the wall, other users by IsRectOperable. A refusal
    // here ends the band without a message.
    const bool allowed =
        m_isAdmin ? m_wallRect.translated(GetGridOrigin(0)).contains(whole) : IsRectOperable(whole, true);
    if (!allowed)
        return;
    const TVK_RES_TYPE signalType = GetWallWndSignalType();
    if (signalType == 0) {
        MsgBox(TextOr(L"IDS_ERROR_SELECTSIGNALFIRST", L"Please select a signal first."),
               TextOr(L"IDS_STR_INFORMATION", L"Information"), ui::MB_ICONWARNING);
        return;
    }
    // A binding that gives 0 falls back to the default option. GetWndTypeAt then adapts the type
    // to the unit where the band began, not where it ended.
    int type = Str2WindowType(band->binding.c_str());
    if (type == 0)
        type = Options().GetWndType(L"WndType_Default");
    type = GetWndTypeAt(type, band->origin);
    // Passes the rectangle in the view's own pixels and not whole, because OpenWndInRect maps a
    // partial view itself and would otherwise map it twice.
    OpenWndInRect(static_cast<int>(signalType), open.translated(-GetGridOrigin(IsGlobalView() ? 0 : 1)), type);
}

void CTVKWall::CanvasMousePress(QPoint p, Qt::MouseButton button)
{
    if (button == Qt::RightButton) {
        // The right button cancels a band or a drag in progress.
        if (m_band)
            FinishBand(p, true);
        if (m_wndDrag)
            FinishWndDrag(p, true);
        return;
    }
    // A left press during a gesture is ignored, so m_band is not replaced while its rubber band
    // still exists.
    if (button != Qt::LeftButton || m_band || m_wndDrag)
        return;
    OnLButtonDown(p);
}

void CTVKWall::CanvasMouseMove(QPoint p)
{
    if (m_band) {
        QPoint at(std::clamp(p.x(), m_band->clip.left(), m_band->clip.left() + m_band->clip.width()),
                  std::clamp(p.y(), m_band->clip.top(), m_band->clip.top() + m_band->clip.height()));
        // Normalized because the pointer may be left of or above the origin.
        m_band->band->setGeometry(QRect(m_band->origin, at).normalized());
        return;
    }
    if (m_wndDrag)
        TrackWndDrag(p);
}

void CTVKWall::CanvasMouseRelease(QPoint p, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    // After a cancel by the right button both members are empty, so the release of the left button
    // that follows does nothing.
    if (m_band)
        FinishBand(p, false);
    else if (m_wndDrag)
        FinishWndDrag(p, false);
}

void CTVKWall::CancelGesture()
{
    // The point has no effect on a band, as FinishBand returns on cancelled before reading it.
    if (m_band)
        FinishBand(QPoint(), true);
    if (m_wndDrag)
        FinishWndDrag(QPoint(), true);
}

void CTVKWall::mousePressEvent(QMouseEvent *e) { CanvasMousePress(e->position().toPoint(), e->button()); }
void CTVKWall::mouseMoveEvent(QMouseEvent *e) { CanvasMouseMove(e->position().toPoint()); }
void CTVKWall::mouseReleaseEvent(QMouseEvent *e) { CanvasMouseRelease(e->position().toPoint(), e->button()); }

} // namespace wallview
