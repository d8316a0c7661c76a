// The wall canvas's geometry (see TVKWall.h): the grids fitted to the canvas,
// the mapping between wall and canvas coordinates, hit tests of units and
// windows, and the windows' canvas rectangles.
#include "TVKWall.h"
#include "TVKWall_p.h"
#include "LayoutPanels.h"
#include "WallMenu.h"

#include "../WallMessages.h"
#include "../WallViewConstants.h"
#include "../wall_window/TVKWnd.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Wire/XmlProtocolNode.h>
#include <plexa_os/Paths.h>

#include <pugixml.hpp>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimerEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cwctype>

namespace wallview {

// ---- Geometry ----------------------------------------------------------------------------

bool CTVKWall::IsGlobalView()
{
    // The partition and multi-device views lay out on the whole-wall grid.
    // The configured switch is read last: every window placed asks, and the
    // reading converts and looks up its key each time.
    if (m_globalView || m_partitionMode || m_mdevice)
        return true;
    std::shared_ptr<TVK_RESOURCE> hold;
    // When every unit is operable, the operable grid would cover the same cells as the whole wall,
    // so the whole-wall grid serves. A wall of 3 rows and 4 columns with 12 operable units counts
    // as global, with 11 it does not.
    if (BASE_WALL_RESOURCE *wall = GetWall(hold);
        wall && static_cast<std::size_t>(wall->row) * wall->column == m_operableUnits.size())
        return true;
    std::wstring force;
    GetOidValueFromXML(L"ForceGlobalView", force, L"DisplayWallView");
    // Whatever the case of its letters, "true" forces the whole-wall grid; other texts leave the
    // operable grid in use.
    return SameTextNoCase(force, L"true");
}

// Centres the grid in what the panels leave of the client area. With a client 1000 wide, a left
// panel of 100, no right one and a grid of 800, the area is 900 wide and the origin's x is 100 +
// (900 - 800) / 2 = 150. The result counts from the client's own corner.
QPoint CTVKWall::GridOriginIn(const QRect &client, const PanelSizes &panels, const QRect &grid)
{
    const QRect area = client.adjusted(panels.left, panels.top, -panels.right, -panels.bottom);
    return QPoint(panels.left + ((area.width() - grid.width()) >> 1),
                  panels.top + ((area.height() - grid.height()) >> 1));
}

QPoint CTVKWall::GetGridOrigin(int kind)
{
    // Kind 0 is the whole-wall grid and 1 the operable grid; other values take the one the canvas
    // lays its windows out on now.
    const QRect grid = kind == 0 ? m_wallRect : kind == 1 ? m_operableRect : (IsGlobalView() ? m_wallRect : m_operableRect);
    return GridOriginIn(rect(), GetPanelSizes(), grid);
}

namespace {
// One cell keeps a unit's aspect ratio; the side that is relatively shorter
// decides. False when any size is 0.
bool FitCells(int w, int h, int rows, int columns, int unitWidth, int unitHeight, int &cellWidth, int &cellHeight)
{
    if (rows <= 0 || columns <= 0 || unitWidth <= 0 || unitHeight <= 0 || w <= 0 || h <= 0)
        return false;
    // Compares the cell width and height in proportion to the unit's, multiplied out so no
    // division rounds. An area of 800 x 600 with 2 x 2 units of 1920 x 1080 gives 1728000 <
    // 2304000: the width decides, and cells are 400 x 225. The 64-bit products keep large walls
    // from overflowing.
    if (static_cast<long long>(w) * unitHeight * rows < static_cast<long long>(h) * unitWidth * columns) {
        cellWidth = w / columns;
        cellHeight = static_cast<int>(static_cast<double>(cellWidth) * unitHeight / unitWidth);
    } else {
        cellHeight = h / rows;
        cellWidth = static_cast<int>(static_cast<double>(cellHeight) * unitWidth / unitHeight);
    }
    // True does not mean the cells have a size: an area with fewer pixels than columns or rows
    // divides down to 0. The mapping and hit-test methods therefore check the cell sizes for 0
    // themselves.
    return true;
}
} // namespace

// Sets the whole-wall cell size and m_wallRect, which MapWallRect and the hit tests read. A row or
// column count of 0 means the wall's own. When nothing can be fitted, an empty rectangle is
// returned and the earlier cell size and m_wallRect stay as they were.
QRect CTVKWall::FitWallGrid(const QRect &area, int rows, int columns)
{
    // The partition view shares m_cellWidth, m_cellHeight and m_wallRect with the whole wall, and
    // the counts passed in do not apply to it.
    if (m_partitionMode)
        return FitPartitionGrid(area, 0, 0);
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return {};
    if (rows == 0)
        rows = static_cast<int>(wall->row);
    if (columns == 0)
        columns = static_cast<int>(wall->column);
    int uw = static_cast<int>(wall->unitwidth), uh = static_cast<int>(wall->unitheight);
    // An LED wall's grid can be set to other counts, so a cell's size is the wall's divided by the
    // counts asked for, not the recorded unit size. A wall 3840 wide with 8 columns gives units
    // 480 wide.
    if (m_isLedWall && rows > 0 && columns > 0) {
        uw = Even(static_cast<int>(wall->wallwidth) / columns);
        uh = Even(static_cast<int>(wall->wallheight) / rows);
    }
    int cw = 0, ch = 0;
    // Two caption heights are kept out of the fit, so the grid never fills the area's full height.
    if (!FitCells(area.width(), area.height() - 2 * m_captionHeight, rows, columns, uw, uh, cw, ch))
        return {};
    m_cellWidth = cw;
    m_cellHeight = ch;
    // The rectangle starts at 0, 0; its place on the canvas comes from GetGridOrigin when needed.
    // It is built from whole cells, so it can be a few pixels smaller than the area, and the lines
    // between cells fall exactly on multiples of the cell size.
    m_wallRect = QRect(0, 0, columns * cw, rows * ch);
    BuildMaskBands();
    return m_wallRect;
}

// Same fit for the partition's own rows and columns, with no room kept for captions. The cell size
// then refers to the partition's units, so MapWallRect has to take the partition's first row and
// column into account.
QRect CTVKWall::FitPartitionGrid(const QRect &area, int rows, int columns)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return {};
    if (rows == 0)
        rows = m_partition.rows;
    if (columns == 0)
        columns = m_partition.columns;
    int cw = 0, ch = 0;
    if (!FitCells(area.width(), area.height(), rows, columns, static_cast<int>(wall->unitwidth),
                  static_cast<int>(wall->unitheight), cw, ch))
        return {};
    m_cellWidth = cw;
    m_cellHeight = ch;
    m_wallRect = QRect(0, 0, columns * cw, rows * ch);
    // Counts only fits that succeeded; the early returns above leave it alone.
    ++m_partitionRefits;
    return m_wallRect;
}

QRect CTVKWall::FitMDeviceGrid(const QRect &area)
{
    // One channel keeps the aspect of the primary screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Only the ratio of this size matters to the fit; without a screen 16:9 is assumed.
    const QSize size = screen ? screen->size() : QSize(1920, 1080);
    int cw = 0, ch = 0;
    if (!FitCells(area.width(), area.height(), m_mdeviceRows, m_mdeviceColumns, size.width(), size.height(), cw, ch))
        return {};
    m_cellWidth = cw;
    m_cellHeight = ch;
    m_wallRect = QRect(0, 0, m_mdeviceColumns * cw, m_mdeviceRows * ch);
    return m_wallRect;
}

// Fits the operable units alone into the area, with cells of their own beside the whole-wall ones.
// MapGridPoint needs both sets, so the two fits go together in RefitGrid. Unlike the whole-wall
// fit, a failure clears the grid's rectangle.
QRect CTVKWall::FitOperableGrid(const QRect &area, int rows, int columns)
{
    if (rows == 0)
        rows = m_operableRows;
    if (columns == 0)
        columns = m_operableColumns;
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall || rows == 0 || columns == 0) {
        m_operableRect = QRect();
        return {};
    }
    int uw = static_cast<int>(wall->unitwidth), uh = static_cast<int>(wall->unitheight);
    // The division here uses the wall's recorded counts, not the rows and columns of the operable
    // grid, which cover just a part of the wall.
    if (m_isLedWall && wall->row && wall->column) {
        uw = Even(static_cast<int>(wall->wallwidth / wall->column));
        uh = Even(static_cast<int>(wall->wallheight / wall->row));
    }
    int cw = 0, ch = 0;
    if (!FitCells(area.width(), area.height(), rows, columns, uw, uh, cw, ch)) {
        m_operableRect = QRect();
        return {};
    }
    m_operableCellWidth = cw;
    m_operableCellHeight = ch;
    m_operableRect = QRect(0, 0, columns * cw, rows * ch);
    return m_operableRect;
}

// Converts the rectangle in place between wall pixels and whole-wall grid pixels, to the wall when
// toWall is set. While a unit or cell size is still 0 the rectangle is left unconverted, which
// also avoids a division by 0. The grid's origin on the canvas is not included.
void CTVKWall::MapWallRect(TVK_RECT &rect, bool toWall) const
{
    if (m_unitWidth == 0 || m_unitHeight == 0 || m_cellWidth == 0 || m_cellHeight == 0)
        return;
    if (m_partitionMode) {
        MapTVKRectByPatition(m_partition.firstColumn, m_partition.firstRow, &rect,
                             static_cast<std::uint32_t>(m_unitWidth), static_cast<std::uint32_t>(m_unitHeight),
                             static_cast<std::uint32_t>(m_cellWidth), static_cast<std::uint32_t>(m_cellHeight), toWall);
        return;
    }
    MapTVKRect(&rect, static_cast<std::uint32_t>(m_unitWidth), static_cast<std::uint32_t>(m_unitHeight),
               static_cast<std::uint32_t>(m_cellWidth), static_cast<std::uint32_t>(m_cellHeight), toWall);
}

// Pulls a point that lies within one pixel of a grid line onto it, making up for the pixel that
// truncation in MapGridPoint can lose. With cells 100 wide, an x of 299 becomes 300 and 298 stays.
void CTVKWall::SnapToGrid(QPoint &p, int columns, int rows, int cellWidth, int cellHeight)
{
    for (int k = 0; k <= rows; ++k)
        if (std::abs(k * cellHeight - p.y()) <= 1)
            p.setY(k * cellHeight);
    for (int k = 0; k <= columns; ++k)
        if (std::abs(k * cellWidth - p.x()) <= 1)
            p.setX(k * cellWidth);
}

// Converts between the operable grid and the whole-wall grid, both counted from their own corner.
// With wall cells 100 wide, operable cells 200 wide and the first operable unit in column 2, an
// operable x of 150 becomes 200 + 75 = 275 on the wall grid, and 275 maps back to 150. Without
// both grids the point is returned unchanged.
QPoint CTVKWall::MapGridPoint(QPoint p, bool toWall)
{
    if (m_operablePositions.empty() || m_cellWidth == 0 || m_cellHeight == 0 || m_operableCellWidth == 0 ||
        m_operableCellHeight == 0)
        return p;
    // Positions are pairs of row and column, and the first is taken as the operable grid's upper
    // left unit.
    const auto first = m_operablePositions.front();
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (toWall) {
        QPoint q(m_cellWidth * first.second +
                     static_cast<int>(static_cast<double>(m_cellWidth) / m_operableCellWidth * p.x()),
                 m_cellHeight * first.first +
                     static_cast<int>(static_cast<double>(m_cellHeight) / m_operableCellHeight * p.y()));
        if (wall)
            SnapToGrid(q, static_cast<int>(wall->column), static_cast<int>(wall->row), m_cellWidth, m_cellHeight);
        return q;
    }
    QPoint q(static_cast<int>(static_cast<double>(m_operableCellWidth) / m_cellWidth *
                              (p.x() - m_cellWidth * first.second)),
             static_cast<int>(static_cast<double>(p.y() - m_cellHeight * first.first) * m_operableCellHeight /
                              m_cellHeight));
    SnapToGrid(q, m_operableColumns, m_operableRows, m_operableCellWidth, m_operableCellHeight);
    return q;
}

// Finds the wall row and column under a canvas point. The result tells whether there is a grid to
// ask, not whether the point hit a unit: row is -1 below the grid, and points left of or above it
// are not refused, so callers must check the range. On false, row and column are not written.
bool CTVKWall::UnitAtPoint(QPoint p, int &row, int &column, bool wholeWall)
{
    if (wholeWall) {
        if (m_cellWidth == 0 || m_cellHeight == 0)
            return false;
        const QPoint o = GetGridOrigin(0);
        const int right = m_wallRect.left() + m_wallRect.width(), bottom = m_wallRect.top() + m_wallRect.height();
        // Points right of the grid count as its last column: with 4 columns of 100, an x of 400 or
        // more is taken as 399, which is column 3.
        column = (std::min(p.x() - o.x(), right - 1) - m_wallRect.left()) / m_cellWidth;
        const int y = p.y() - o.y();
        // Below the grid lies no unit (not one row past the last).
        row = y >= bottom ? -1 : (y - m_wallRect.top()) / m_cellHeight;
        return true;
    }
    if (m_operableCellWidth == 0 || m_operableCellHeight == 0 || m_operablePositions.empty())
        return false;
    const auto first = m_operablePositions.front();
    const QPoint o = GetGridOrigin(1);
    const int right = m_operableRect.left() + m_operableRect.width();
    const int bottom = m_operableRect.top() + m_operableRect.height();
    // Adding the first operable unit's column turns the grid's column into the wall's, so both
    // branches answer in wall units.
    column = (std::min(p.x() - o.x(), right - 1) - m_operableRect.left()) / m_operableCellWidth + first.second;
    const int y = p.y() - o.y();
    row = y >= bottom ? -1 : (y - m_operableRect.top()) / m_operableCellHeight + first.first;
    return true;
}

// Tells whether the window lies wholly between the first and last operable unit. Only these two
// corners are compared, and without operable units no window is in view.
bool CTVKWall::IsWndInView(const TVK_WINDOW &window) const
{
    if (m_unitWidth <= 0 || m_unitHeight <= 0 || m_operablePositions.empty())
        return false;
    const BASE_WALL_RESOURCE *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(m_wall.get());
    const long long x = window.rect.left, y = window.rect.top, w = window.rect.width, h = window.rect.height;
    const long long firstColumn = x / m_unitWidth, firstRow = y / m_unitHeight;
    long long lastColumn = (x + w) / m_unitWidth, lastRow = (y + h) / m_unitHeight;
    // An edge that ends exactly on a unit boundary belongs to the unit before it. A window from 0
    // to 1920 on units 1920 wide gives 1920 / 1920 = 1, taken back to column 0. The wall's own
    // edge is treated alike, as it need not be a multiple of the unit size.
    if ((x + w) % m_unitWidth == 0 || (wall && x + w == wall->wallwidth))
        --lastColumn;
    if ((y + h) % m_unitHeight == 0 || (wall && y + h == wall->wallheight))
        --lastRow;
    const auto first = m_operablePositions.front(), last = m_operablePositions.back();
    return firstColumn >= first.second && firstRow >= first.first && lastColumn <= last.second &&
           lastRow <= last.first;
}

void CTVKWall::UpdateWndVisibility(CTVKWnd *wnd)
{
    if (!wnd)
        return;
    const TVK_WINDOW &r = wnd->Record();
    bool show = (r.style & WS_SHOW) && r.Transparent == 0 && !r.ModePreviewWinType;
    // In desktop mode the desktop layer (1) and both layers (2) show,
    // outside it the wall layer (0) and both layers.
    show = show && (r.WallDesktopmode == 2 || r.WallDesktopmode == (m_desktopMode ? 1 : 0));
    // Users who are not administrators see only windows that lie wholly within their operable
    // units.
    if (!m_isAdmin)
        show = show && IsWndInView(r);
    // The multi-device view shows no wall window; a partition only its own.
    if (m_mdevice)
        show = false;
    if (m_partitionMode && show)
        show = InPartition(r.rect);
    wnd->setVisible(show);
}

// Finds how far a window can grow over operable units in each direction, and stores the result in
// wall pixels. Left and right are each searched twice: a first limit bounds the columns for the
// search up or down, and the rows found then give the final limit. On false, out is unchanged.
bool CTVKWall::CalcMaxWndRect(const QRect &client, TVK_RECT &out, bool fromWindow)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return false;
    const int R = static_cast<int>(wall->row), K = static_cast<int>(wall->column);
    if (R <= 0 || K <= 0)
        return false;
    const bool whole = IsGlobalView() || !fromWindow;
    auto corner = [&](QPoint p, int &r, int &c) {
        // These starting values survive when UnitAtPoint finds no grid; the clamps then turn them
        // into the last row and column, as they do with the -1 of a point below the grid.
        r = R;
        c = K;
        UnitAtPoint(p, r, c, whole);
        r = std::clamp(r < 0 ? R - 1 : r, 0, R - 1);
        c = std::clamp(c, 0, K - 1);
    };
    int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    corner(client.topLeft(), r0, c0);
    // The last pixel inside the rectangle is used, so a window ending on a unit boundary does not
    // reach into the next unit.
    corner(QPoint(client.left() + client.width() - 1, client.top() + client.height() - 1), r1, c1);
    auto ok = [&](int r, int c) { return IsUnitOperable(r, c); };
    // First left limit, from the window's top row up to row 0: in each row the nearest blocked
    // unit left of the window counts. A window starting in column 3 with column 1 blocked gives 2.
    int L0 = 0;
    for (int r = r0; r >= 0; --r)
        for (int c = c0 - 1; c >= 0; --c)
            if (!ok(r, c)) {
                L0 = std::max(L0, c + 1);
                break;
            }
    int T = 0;
    for (int c = L0; c <= c1; ++c)
        for (int r = r0 - 1; r >= 0; --r)
            if (!ok(r, c)) {
                T = std::max(T, r + 1);
                break;
            }
    // The final left limit looks only at the rows from T to the window's bottom, so a blocked unit
    // above T no longer narrows the result.
    int L = 0;
    for (int r = r1; r >= T; --r)
        for (int c = c0; c >= 0; --c)
            if (!ok(r, c)) {
                L = std::max(L, c + 1);
                break;
            }
    // Last column reachable from the window's right edge without a blocked unit. The scan starts
    // beyond c1, so the result is never less than c1.
    auto rightRun = [&](int r) {
        int c = c1 + 1;
        while (c < K && ok(r, c))
            ++c;
        return c - 1;
    };
    // Cautious first right limit over all rows from the window's top to the wall's bottom; it sets
    // which columns the search down has to test.
    int Rt0 = K;
    for (int r = r0; r < R; ++r)
        Rt0 = std::min(Rt0, rightRun(r));
    int Bt = R;
    for (int c = L; c <= Rt0; ++c) {
        int r = T;
        while (r < R && ok(r, c))
            ++r;
        Bt = std::min(Bt, r - 1);
    }
    // With the bottom known, rows below it no longer hold back the right side. Should Bt lie above
    // T, this loop does not run and StoreWallRect refuses the height of 0 or less.
    int Rt = K;
    for (int r = T; r <= Bt; ++r)
        Rt = std::min(Rt, rightRun(r));
    const long long uw = wall->unitwidth, uh = wall->unitheight;
    // Both limits are inclusive, hence the + 1. Columns 1 to 2 and rows 0 to 1 with units of 1920
    // x 1080 give x 1920, y 0, width 3840 and height 2160.
    return StoreWallRect(L * uw, T * uh, (Rt - L + 1) * uw, (Bt - T + 1) * uh, out);
}

bool CTVKWall::StoreWallRect(long long x, long long y, long long w, long long h, TVK_RECT &out)
{
    // Checked before anything is written: a negative width or height would turn into a huge value
    // in the unsigned fields.
    if (x < 0 || y < 0 || w <= 0 || h <= 0)
        return false;
    out.left = static_cast<std::int32_t>(x);
    out.top = static_cast<std::int32_t>(y);
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
    return true;
}

bool CTVKWall::InPartition(const TVK_RECT &r) const
{
    // The sums are made in 64 bits because the rectangle's width and height are unsigned, and a
    // negative left or top would otherwise wrap around. A window may touch the partition's edges
    // but not cross them.
    const long long left = static_cast<long long>(m_unitWidth) * m_partition.firstColumn;
    const long long top = static_cast<long long>(m_unitHeight) * m_partition.firstRow;
    return r.left >= left && r.top >= top &&
           r.left + static_cast<long long>(r.width) <= left + static_cast<long long>(m_unitWidth) * m_partition.columns &&
           r.top + static_cast<long long>(r.height) <= top + static_cast<long long>(m_unitHeight) * m_partition.rows;
}

// Takes a wall rectangle to canvas pixels, first onto the whole-wall grid and, unless that is the
// one shown, on to the operable grid. The fits must have run before, as their cell sizes are used.
QRect CTVKWall::WndCanvasRect(const TVK_RECT &wallRect)
{
    TVK_RECT r = wallRect;
    MapWallRect(r, false);
    if (IsGlobalView()) {
        const QPoint o = GetGridOrigin(0);
        return QRect(r.left + o.x(), r.top + o.y(), static_cast<int>(r.width), static_cast<int>(r.height));
    }
    // Both corners are mapped, instead of one corner and a scaled size, so each is snapped to the
    // grid lines and windows that meet on a line still meet on the canvas.
    const QPoint a = MapGridPoint(QPoint(r.left, r.top), false);
    const QPoint b = MapGridPoint(QPoint(r.left + static_cast<int>(r.width), r.top + static_cast<int>(r.height)), false);
    const QPoint o = GetGridOrigin(1);
    // QRect takes its lower right corner as the last pixel inside, so 1 is taken off. Corners at x
    // 100 and 300 give a width of 200.
    return QRect(a + o, b + o - QPoint(1, 1));
}

void CTVKWall::PlaceWindows()
{
    // Works from the wall rectangle kept in the window, not its present geometry, so repeated
    // refits add no rounding errors.
    for (CTVKWnd *w : m_windows)
        w->setGeometry(WndCanvasRect(w->m_recordRect));
}

// The panels are arranged first because RefitGrid gives the grids what the panels leave.
void CTVKWall::Relayout()
{
    if (m_layoutPanels)
        m_layoutPanels->Arrange(rect(), true, QRect());
    RefitGrid();
}

// Refits the grids with the panels where they are. The available area comes first, then the cell
// sizes, and only then the windows, whose canvas rectangles are computed from those cells.
void CTVKWall::RefitGrid()
{
    m_availRect = m_layoutPanels ? m_layoutPanels->ShrinkByPanels(rect()) : rect();
    if (AudioStripShown())
        m_availRect.setTop(m_availRect.top() + m_audioBarHeight);
    if (m_mdevice) {
        FitMDeviceGrid(m_availRect);
    } else {
        FitWallGrid(m_availRect, m_customRows, m_customColumns);
        FitOperableGrid(m_availRect, 0, 0);
    }
    PlaceWindows();
    // Run after the fit for every window, since the view mode, the partition and the operable
    // units all decide what shows.
    for (CTVKWnd *w : m_windows)
        UpdateWndVisibility(w);
    update();
}

void CTVKWall::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Relayout();
    PlaceAudioStrip();
}

// Rows of the grid in use: the wall's in the global view, 0 when there is no wall, otherwise those
// of the operable grid.
int CTVKWall::GridRows()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    return IsGlobalView() ? (wall ? static_cast<int>(wall->row) : 0) : m_operableRows;
}

int CTVKWall::GridColumns()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    return IsGlobalView() ? (wall ? static_cast<int>(wall->column) : 0) : m_operableColumns;
}

} // namespace wallview
