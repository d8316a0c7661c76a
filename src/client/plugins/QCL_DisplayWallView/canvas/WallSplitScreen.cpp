// The wall canvas: split-screen regions with their masked bands, and the
// partitions a wall can be viewed by (see SplitScreen.h and TVKWall.h).
//
// The canvas keeps a copy of the wall's split-screen record: a drop changes
// it at once and sends it to the master, whose push of the stored record
// replaces it on every client. Partition mode is not saved; it ends with the
// canvas.
#include "TVKWall.h"

#include "../WallMessages.h"
#include "../wall_window/TVKWnd.h"
#include "CanvasPrompts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QPainter>

#include <cmath>

namespace wallview {

// ---- Arithmetic -----------------------------------------------------------------------------------

bool SplitBandsFit(const SplitScreenData &d, std::uint32_t wallWidth, std::uint32_t wallHeight)
{
    // Equality is refused as well: a top band of 1080 on a wall 1080 high would leave no row of
    // pixels free. DropSplitLayout and BuildMaskBands subtract these sizes from the wall as
    // unsigned numbers, so a band that failed this test would make the result wrap round.
    return d.topHeight < wallHeight && d.leftWidth < wallWidth && d.rightWidth < wallWidth;
}

// Maps windows drawn on a layout of layoutWidth x layoutHeight into `target`, in proportion. On a
// layout 1920 wide, with a target 960 wide that starts at 100, a window at 480 with width 960
// lands at 480 * 960 / 1920 + 100 = 340 with width 480. A layout without a size gives an empty
// list, which also keeps the divisions below from dividing by zero.
std::list<TVK_RECT> ScaleSplitLayout(const TVK_RECT &target, std::uint32_t layoutWidth, std::uint32_t layoutHeight,
                                     const std::list<TVK_RECT> &windows)
{
    std::list<TVK_RECT> out;
    if (layoutWidth == 0 || layoutHeight == 0)
        return out;
    // 64-bit products: a large layout on a large wall overflows 32 bits.
    const std::uint64_t W0 = target.width, H0 = target.height, LW = layoutWidth, LH = layoutHeight;
    for (const TVK_RECT &w : windows) {
        const std::uint64_t x = static_cast<std::uint32_t>(w.left), y = static_cast<std::uint32_t>(w.top);
        TVK_RECT r;
        // The product is taken before the division, as 480 / 1920 alone would already be 0. What
        // is left over is cut off: on a layout 3 wide and a target 100 wide, the window at 1
        // starts at 33.
        r.left = static_cast<std::int32_t>(x * W0 / LW + static_cast<std::uint32_t>(target.left));
        r.top = static_cast<std::int32_t>(y * H0 / LH + static_cast<std::uint32_t>(target.top));
        r.width = static_cast<std::uint32_t>(w.width * W0 / LW);
        r.height = static_cast<std::uint32_t>(w.height * H0 / LH);
        out.push_back(r);
    }
    return out;
}

// Replaces the region under the point by the scaled windows of the layout, so repeated drops
// subdivide the wall further. When no region holds the point, the layout fills the space between
// the side bands and below the top band, and the regions already there stay. False means that `d`
// was not changed.
bool DropSplitLayout(SplitScreenData &d, std::uint32_t wallWidth, std::uint32_t wallHeight, int px, int py,
                     std::uint32_t layoutWidth, std::uint32_t layoutHeight, const std::list<TVK_RECT> &windows)
{
    if (layoutWidth == 0 || layoutHeight == 0)
        return false;
    TVK_RECT target;
    bool inRegion = false;
    for (auto it = d.regions.begin(); it != d.regions.end(); ++it) {
        const long long x = it->left, y = it->top;
        // The right and bottom edges are left out, so a point on the line shared by two neighbours
        // belongs to the right or lower one and matches one region.
        if (x <= px && px < x + it->width && y <= py && py < y + it->height) {
            // The rectangle is copied before the erase, which destroys the element and makes `it`
            // invalid. The loop has to be left right after it for the same reason.
            target = *it;
            d.regions.erase(it);
            inRegion = true;
            break;
        }
    }
    if (!inRegion) {
        target.left = static_cast<std::int32_t>(d.leftWidth);
        target.top = static_cast<std::int32_t>(d.topHeight);
        // On a wall 1920 wide with bands of 100 on the left and 200 on the right, the target
        // starts at 100 and is 1620 wide.
        target.width = wallWidth - d.rightWidth - d.leftWidth;
        target.height = wallHeight - d.topHeight;
    }
    d.regions.splice(d.regions.end(), ScaleSplitLayout(target, layoutWidth, layoutHeight, windows));
    return true;
}

// Returns the place in the list, counted from 0, of the first window that lies partly in and
// partly out of the partition, or -1 when none does. With units of 100 pixels and columns 1 to 2,
// the partition spans 100 to 300: a window from 0 to 100 only touches it and passes, one from 250
// to 350 is cut.
int FirstWindowCutByPartition(const WALL_PARTITION_INFO &p, int unitWidth, int unitHeight,
                              const std::list<TVK_RECT> &windows)
{
    const long long left = static_cast<long long>(unitWidth) * p.firstColumn;
    const long long top = static_cast<long long>(unitHeight) * p.firstRow;
    const long long right = static_cast<long long>(unitWidth) * (p.firstColumn + p.columns);
    const long long bottom = static_cast<long long>(unitHeight) * (p.firstRow + p.rows);
    int index = 0;
    for (const TVK_RECT &w : windows) {
        const long long x = w.left, y = w.top, r = x + w.width, b = y + w.height;
        const bool overlaps = x < right && r > left && y < bottom && b > top;
        const bool inside = left <= x && r <= right && top <= y && b <= bottom;
        if (overlaps && !inside)
            return index;
        ++index;
    }
    return -1;
}

// ---- Split screen on the canvas ---------------------------------------------------------------------

void CTVKWall::LoadSplitScreen()
{
    const std::wstring wallId = m_wallId;
    // Without a wall there is nothing to fetch, and the canvas counts as loaded at once.
    if (wallId.empty()) {
        m_splitScreenLoaded = true;
        return;
    }
    // The canvas may be destroyed while the request is under way. The job therefore takes a copy
    // of the wall id and leaves the canvas alone, and the completion tests this guarded pointer
    // before it touches a member.
    QPointer<CTVKWall> self(this);
    struct Loaded {
        bool ok = false;
        SplitScreenData data;
    };
    m_worker->Post<Loaded>(
        [wallId] {
            Loaded l;
            BASE_SPLITSCREEN_INFOR record;
            std::wstring end;
            // Success is judged by the low 32 bits of the status; the upper half is ignored.
            l.ok = (LoadSplitScreenWallCustomData(wallId, &record, true, 3000, &end) & 0xFFFFFFFFu) == 0;
            l.data.topHeight = record.topHeightDisable;
            l.data.leftWidth = record.leftWidthDisable;
            l.data.rightWidth = record.rightWidthDisable;
            l.data.regions = record.areas;
            return l;
        },
        [self](Loaded l) {
            if (!self)
                return;
            // Set after a failed read too, so whoever looks at the flag is not kept waiting. In
            // that case m_split keeps what it had.
            self->m_splitScreenLoaded = true;
            if (l.ok)
                self->ApplySplitScreenCustomData(l.data);
        });
}

// Turns the band sizes of m_split from wall pixels into rectangles of the canvas grid. They hold
// no grid origin, which the drawing code adds, and they depend on the cell size, so they go stale
// when that changes. The bands are emptied first, so an early return leaves none from an older
// record.
void CTVKWall::BuildMaskBands()
{
    m_maskTop = m_maskLeft = m_maskRight = QRect();
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall || m_unitWidth == 0 || m_unitHeight == 0 || m_cellWidth == 0 || m_cellHeight == 0)
        return;
    const auto canvasRect = [this](std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
        TVK_RECT r{x, y, w, h};
        MapWallRect(r, false);
        return QRect(r.left, r.top, static_cast<int>(r.width), static_cast<int>(r.height));
    };
    if (m_split.topHeight)
        m_maskTop = canvasRect(0, 0, wall->wallwidth, m_split.topHeight);
    if (m_split.leftWidth)
        m_maskLeft = canvasRect(0, 0, m_split.leftWidth, wall->wallheight);
    if (m_split.rightWidth)
        m_maskRight = canvasRect(static_cast<std::int32_t>(wall->wallwidth - m_split.rightWidth), 0,
                                 m_split.rightWidth, wall->wallheight);
}

void CTVKWall::ApplySplitScreenCustomData(const SplitScreenData &data)
{
    const bool any = !data.regions.empty() || data.topHeight || data.leftWidth || data.rightWidth;
    // An empty record takes away the split screen and is accepted without looking at the wall. A
    // record with content needs the wall for the size check and is dropped when there is none.
    if (any) {
        std::shared_ptr<TVK_RESOURCE> hold;
        BASE_WALL_RESOURCE *wall = GetWall(hold);
        if (!wall)
            return;
        // A band as wide or as high as the wall would mask all of it: the
        // record is refused whole, so sizes, bands and regions stay one set.
        if (!SplitBandsFit(data, wall->wallwidth, wall->wallheight)) {
            LogHelper::GetInstance()->Warn(L"CTVKWall::ApplySplitScreenCustomData", __LINE__,
                                           L"wall {}: split-screen bands {}/{}/{} leave no room on {} x {}; ignored",
                                           m_wallId, data.topHeight, data.leftWidth, data.rightWidth,
                                           wall->wallwidth, wall->wallheight);
            return;
        }
    }
    // The first load and every push carry the whole record: an unchanged
    // one repaints nothing.
    const SplitScreenData now = any ? data : SplitScreenData{};
    if (now == m_split)
        return;
    // The record has to be stored before the bands are built, since BuildMaskBands reads m_split
    // and not `data`.
    m_split = now;
    BuildMaskBands();
    update();
}

void CTVKWall::OnApplySplitScreenAtPoint(const std::vector<std::shared_ptr<TVK_RESOURCE>> &dropped, QPoint point)
{
    if (dropped.empty() || !dropped.front())
        return;
    std::shared_ptr<TVK_RESOURCE> found;
    if (!FindLocalResourceDetailByID(RT_SPLIT_SCREEN, dropped.front()->oid, found))
        return;
    auto *layout = dynamic_cast<SPLIT_SCREEN_RESOURCE *>(found.get());
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!layout || !wall)
        return;
    // Multiplied in 64 bits, then held against the 32-bit limit because DropSplitLayout takes
    // 32-bit sizes. A layout of 4 columns of 1920 is 7680 wide.
    const std::uint64_t lw = std::uint64_t(layout->unitwidth) * layout->column;
    const std::uint64_t lh = std::uint64_t(layout->unitheight) * layout->row;
    if (lw == 0 || lh == 0 || lw > 0xFFFFFFFFu || lh > 0xFFFFFFFFu)
        return;
    // The point goes through two steps: the grid origin is taken off, then MapWallRect turns
    // canvas pixels into the wall pixels in which the regions are kept. The rectangle has no size,
    // as just its corner is needed.
    const QPoint o = GetGridOrigin(2);
    TVK_RECT at{point.x() - o.x(), point.y() - o.y(), 0, 0};
    MapWallRect(at, true);
    std::list<TVK_RECT> windows;
    for (const auto &w : layout->windows.window)
        windows.push_back(w.rect);
    if (!DropSplitLayout(m_split, wall->wallwidth, wall->wallheight, at.left, at.top, static_cast<std::uint32_t>(lw),
                         static_cast<std::uint32_t>(lh), windows))
        return;
    // The worker gets a record of its own, complete with bands and earlier regions, so it does not
    // read m_split while the canvas may be changing it.
    auto record = std::make_shared<BASE_SPLITSCREEN_INFOR>();
    record->wallid = m_wallId;
    record->splitScreenID = layout->oid;
    record->topHeightDisable = m_split.topHeight;
    record->leftWidthDisable = m_split.leftWidth;
    record->rightWidthDisable = m_split.rightWidth;
    record->areas = m_split.regions;
    // The master's push of the stored record repaints every client.
    m_worker->Post<std::uint64_t>(
        [record] {
            std::wstring end;
            return ApplySplitScreenResourceSTL(record.get(), end, 3000);
        },
        [](std::uint64_t) {});
}

void CTVKWall::DrawSplitRegions(QPainter &p, QPoint origin, const QColor &unit, const QColor &border,
                                const QColor &masked)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall || wall->wallwidth == 0 || wall->wallheight == 0)
        return;
    if (m_maskTop.height() > 0)
        p.fillRect(m_maskTop.translated(origin), masked);
    const double W = wall->wallwidth, H = wall->wallheight;
    const double gw = m_wallRect.width(), gh = m_wallRect.height();
    for (const TVK_RECT &r : m_split.regions) {
        // Both edges are rounded from their wall coordinate, instead of rounding a width, so
        // neighbours meet without a gap or an overlap. With a wall 1000 wide drawn on 333 pixels,
        // regions 0 to 500 and 500 to 1000 share the edge 167; two rounded widths of 167 would add
        // up to 334.
        const int left = m_wallRect.left() + static_cast<int>(r.left / W * gw + 0.5);
        const int right = m_wallRect.left() + static_cast<int>((double(r.left) + r.width) / W * gw + 0.5);
        const int top = m_wallRect.top() + static_cast<int>(r.top / H * gh + 0.5);
        const int bottom = m_wallRect.top() + static_cast<int>((double(r.top) + r.height) / H * gh + 0.5);
        // A QRect made from two points includes both corners, hence the - 1 on the right and the
        // bottom.
        const QRect cell = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).translated(origin);
        p.fillRect(cell, unit);
        FillFrame(p, cell, border);
    }
}

// ---- Partitions ----------------------------------------------------------------------------------------

void CTVKWall::EnterPartition(const WALL_PARTITION_INFO &partition)
{
    std::list<TVK_RECT> rects;
    for (CTVKWnd *w : m_windows)
        rects.push_back(w->Record().rect);
    const int cut = FirstWindowCutByPartition(partition, m_unitWidth, m_unitHeight, rects);
    if (cut != -1) {
        // The previous partition stays.
        const std::wstring info =
            QString::fromStdWString(TextOr(L"IDS_STR_PARTITIONINFO", L"Partition %s: rows %d-%d, columns %d-%d"))
                .replace(QStringLiteral("%s"), QString::fromStdWString(partition.name))
                .toStdWString();
        std::wstring detail = info;
        // The numbers are put in one after another, each in the first "%d" still left, so a
        // translated text has to name rows before columns. First row 2 with 2 rows reads as 2-3,
        // counted from 0. A text with fewer places just ends the loop; it is not used as a printf
        // format.
        const int numbers[] = {partition.firstRow, partition.firstRow + partition.rows - 1, partition.firstColumn,
                               partition.firstColumn + partition.columns - 1};
        for (int n : numbers) {
            const std::size_t at = detail.find(L"%d");
            if (at == std::wstring::npos)
                break;
            detail.replace(at, 2, std::to_wstring(n));
        }
        MsgBox(TextOr(L"IDS_STR_CHANGEPARTITIONFAILED", L"The partition cannot be changed.") + L"\n" + detail + L"\n" +
                   TextOr(L"IDS_STR_ANYPARTITIONWNDINTRACT", L"Some windows cross the edge of the partition.") + L"\n" +
                   TextOr(L"IDS_STR_MOVEWINDOIW", L"Move those windows") + L"\n" +
                   TextOr(L"IDS_STR_CLOSEWINDOW", L"or close them."),
               TextOr(L"IDS_STR_INFORMATION", L"Information"), ui::MB_ICONWARNING);
        return;
    }
    m_partition = partition;
    m_partitionMode = true;
    RefitGrid();
}

// Follows a change of the partition being viewed, which is found by its name. The same rows and
// columns lead to no refit, and a list without that name leaves the view as it is.
void CTVKWall::UpdatePartition(const WALL_PARTITION_LIST &list)
{
    if (!m_partitionMode)
        return;
    for (const auto &p : list.partitions) {
        if (p.name != m_partition.name)
            continue;
        if (p.firstRow == m_partition.firstRow && p.firstColumn == m_partition.firstColumn &&
            p.rows == m_partition.rows && p.columns == m_partition.columns)
            return;
        m_partition.firstRow = p.firstRow;
        m_partition.firstColumn = p.firstColumn;
        m_partition.rows = p.rows;
        m_partition.columns = p.columns;
        RefitGrid();
        return;
    }
}

void CTVKWall::LeavePartition()
{
    m_partitionMode = false;
    RefitGrid();
}

void CTVKWall::DrawPartition(QPainter &p, const QRect &area)
{
    p.fillRect(area, FromColorRef(m_clrBackground));
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall || m_partition.rows <= 0 || m_partition.columns <= 0 || wall->unitwidth == 0 || wall->unitheight == 0)
        return;
    const GridPaint gp = ReadGridPaint(p);
    const QPoint origin = GetGridOrigin(0);
    const int dx = origin.x(), dy = origin.y();
    for (int r = 0; r < m_partition.rows; ++r)
        for (int c = 0; c < m_partition.columns; ++c) {
            QRect cell(m_wallRect.left() + c * m_cellWidth + dx, m_wallRect.top() + r * m_cellHeight + dy, m_cellWidth,
                       m_cellHeight);
            // The lowest bit of r ^ c is 1 when one of the two is odd and the other even, which
            // gives a chequered pattern: row 1, column 2 takes unit2, row 1, column 1 takes unit1.
            p.fillRect(cell, ((r ^ c) & 1) ? gp.unit2 : gp.unit1);
            // Rights and texts are the wall's units at their own row and
            // column; the labels count from the partition's corner.
            const int wr = r + m_partition.firstRow, wc = c + m_partition.firstColumn;
            if (!IsUnitOperable(wr, wc))
                p.fillRect(cell, gp.masked);
            if (gp.borders)
                FrameSharedEdges(p, cell, r, c, gp.border);
            p.setPen(Qt::white);
            p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, QString::asprintf("%d-%d", r, c));
            DrawUnitText(p, cell, wr, wc);
        }
}

} // namespace wallview
