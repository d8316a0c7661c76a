// CWall: window placement on the wall's devices: rectangle normalising and
// clipping, the covered cells, the table check of each window type, the
// conversion of a window rectangle into a processor's pixels, and a window's
// division over the ports of a processor distributor (with the helpers of
// wall_matrix.h).
#include "wall.h"
#include "wall_rules.h"
#include "wnd_checks.h"

#include "multi_wall.h"
#include "option_store.h"
#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace qsv {

namespace {

// Fail turns these codes into master results: kNotPlaceable for a window type PlaceWnd has no case
// for, kUnitTooSmall when the first display unit cannot hold the rectangle, kNoCells when no grid
// cell is covered, kNoDevice when a covered cell is empty, kPlaceRefused when a covered device
// fails the test set by the first one.
constexpr uint32_t kNotPlaceable = 0x3004;
constexpr uint32_t kUnitTooSmall = 0x3006;
constexpr uint32_t kNoCells = 0x3010;
constexpr uint32_t kNoDevice = 0x3011;
constexpr uint32_t kPlaceRefused = 0x1016;

TVKRESULT Fail(uint32_t status) { return MakeMasterResult(status); }

} // namespace

// ---- device geometry --------------------------------------------------------------------

WallRect WallDisplayDev::ToDevice(const WallRect &r) const
{
    // With a size of 0 on either side there is no ratio, so the value passes unscaled. Otherwise
    // the result is cut toward zero: on a device at origin 1920 with width 1920 and realWidth
    // 3840, x 2880 gives (2880 - 1920) * 3840 / 1920 = 1920.
    auto scale = [](int64_t v, uint32_t real, int32_t size) -> int32_t {
        if (real == 0 || size == 0)
            return static_cast<int32_t>(v);
        return static_cast<int32_t>(std::trunc(double(v) * double(real) / double(size)));
    };
    return {scale(int64_t(r.x) - originX, realWidth, width), scale(int64_t(r.y) - originY, realHeight, height),
            scale(r.width, realWidth, width), scale(r.height, realHeight, height)};
}

bool WallDisplayDev::Fits(const WallRect &r) const
{
    // The device's own area starts at its point (0, 0).
    const WallRect d = ToDevice(r);
    // The sign tests have to come before the unsigned sums: x -10 with width 100 would wrap round
    // to 90 and pass for a place inside the device.
    return d.x >= 0 && d.y >= 0 && uint32_t(d.x) + uint32_t(d.width) <= uint32_t(width) &&
           uint32_t(d.y) + uint32_t(d.height) <= uint32_t(height);
}

// ---- rectangles ---------------------------------------------------------------------------

TVKRESULT CWallGrid::GetRectCells(const WallRect &rect, int32_t &first, int32_t &last) const
{
    // Indexes run row by row: `first` is the top left covered cell, `last` the bottom right one.
    // On failure both keep the caller's values. Success also proves a record with at least one
    // column, which callers need because they divide by the column count.
    if (!GridUsable() || rect.width <= 0 || rect.height <= 0)
        return Fail(kNoCells);
    const int64_t x = std::max<int32_t>(rect.x, 0), y = std::max<int32_t>(rect.y, 0);
    const int64_t cols = m_record->column, rows = m_record->row;
    const int64_t c0 = x / m_record->unitwidth, r0 = y / m_record->unitheight;
    if (c0 >= cols || r0 >= rows)
        return Fail(kNoCells);
    // The minus 1 keeps a rectangle that ends on a cell border out of the next cell: with units
    // 1920 wide, x 0 and width 1920 give 1919 / 1920 = column 0, while x 1000 and width 2000 give
    // 2999 / 1920 = column 1. An end beyond the grid is held at the last column.
    const int64_t c1 = std::min<int64_t>((int64_t(rect.x) + rect.width - 1) / m_record->unitwidth, cols - 1);
    const int64_t r1 = std::min<int64_t>((int64_t(rect.y) + rect.height - 1) / m_record->unitheight, rows - 1);
    first = static_cast<int32_t>(r0 * cols + c0);
    last = static_cast<int32_t>(std::max(r1, r0) * cols + std::max(c1, c0));
    return MakeMasterResult(kStatusOk);
}

// True when each covered display cell has a device whose id belongs to one of `devices`. An empty
// set, a rectangle off the grid or a cell without a device gives false.
bool CWallGrid::WndLiesOnDevices(const TVK_BASE_WINDOW &wnd, const std::set<std::wstring> &devices) const
{
    int32_t first = 0, last = 0;
    if (devices.empty() || ResultFailed(GetRectCells(ToWallRect(wnd.rect), first, last)))
        return false;
    // The two indexes are taken apart into row and column ranges, because the cells between them
    // are not consecutive: with 4 columns, first 1 and last 6 mean rows 0 to 1 and columns 1 to 2,
    // that is cells 1, 2, 5 and 6.
    const int32_t cols = static_cast<int32_t>(m_record->column);
    for (int32_t row = first / cols; row <= last / cols; ++row)
        for (int32_t col = first % cols; col <= last % cols; ++col) {
            WallDevPtr c = CellDev(lspCells, row * cols + col);
            if (!c || !c->device)
                return false;
            if (std::none_of(devices.begin(), devices.end(),
                             [&](const std::wstring &d) { return IsDeviceIdOf(c->device->oid, d); }))
                return false;
        }
    return true;
}

void CWallGrid::ClipToWallSize(WallRect &rect) const
{
    if (!m_record || !m_record->column || !m_record->row)
        return;
    const auto &w = *m_record;
    // Cutting applies where the wall is smaller than its grid. With 3 columns of 1920 and a wall
    // 5000 wide, 5000 / 3 = 1666 is below 1920, so a window at x 3840 and width 1920 keeps 1160. A
    // start at or past the wall's edge leaves a size of 0 or less, which GetRectCells refuses.
    if (w.wallwidth / w.column < w.unitwidth && int64_t(rect.x) + rect.width > w.wallwidth)
        rect.width = static_cast<int32_t>(int64_t(w.wallwidth) - rect.x);
    if (w.wallheight / w.row < w.unitheight && int64_t(rect.y) + rect.height > w.wallheight)
        rect.height = static_cast<int32_t>(int64_t(w.wallheight) - rect.y);
}

void CWallGrid::ClampWndRect(WallRect &rect) const
{
    if (!m_record)
        return;
    const auto &w = *m_record;
    // An LED wall is bounded by its own size, other walls by the full grid of units. The products
    // are taken in 64 bits so that a large grid does not overflow.
    const int64_t bw = IsLedWall() ? int64_t(w.wallwidth) : int64_t(w.unitwidth) * w.column;
    const int64_t bh = IsLedWall() ? int64_t(w.wallheight) : int64_t(w.unitheight) * w.row;
    // A negative start is moved to 0 with the size kept, so the window shifts instead of losing
    // its left part: x -100 and width 500 become 0 and 500. What then passes the right or bottom
    // edge is cut off.
    rect.x = std::max(rect.x, 0);
    rect.y = std::max(rect.y, 0);
    if (rect.x > bw)
        rect.x = static_cast<int32_t>(bw - 1);
    if (rect.y > bh)
        rect.y = static_cast<int32_t>(bh - 1);
    if (int64_t(rect.x) + rect.width > bw)
        rect.width = static_cast<int32_t>(bw - rect.x);
    if (int64_t(rect.y) + rect.height > bh)
        rect.height = static_cast<int32_t>(bh - rect.y);
}

// Enlarges a window to the whole wall or to one processor's area. This needs `fill` and a start
// exactly on a cell corner; without them the rectangle is merely clamped. The zero tests on the
// unit sizes must precede the remainders, which divide by them.
void CWallGrid::FitWndRect(WallRect &rect, bool fill, bool areaChoice, bool wallChoice) const
{
    if (!m_record || !m_record->unitwidth || !m_record->unitheight || !fill || rect.x % m_record->unitwidth != 0 ||
        rect.y % m_record->unitheight != 0) {
        ClampWndRect(rect);
        return;
    }
    const auto &w = *m_record;
    if (!areaChoice || wallChoice) {
        rect = {0, 0, static_cast<int32_t>(int64_t(w.unitwidth) * w.column),
                static_cast<int32_t>(int64_t(w.unitheight) * w.row)};
        if (w.wallwidth && w.wallheight && int64_t(w.wallwidth) < rect.width && int64_t(w.wallheight) < rect.height) {
            rect.width = static_cast<int32_t>(w.wallwidth);
            rect.height = static_cast<int32_t>(w.wallheight);
        }
        return;
    }
    int32_t first = 0, last = 0;
    if (ResultFailed(GetRectCells(rect, first, last))) {
        ClampWndRect(rect);
        return;
    }
    // The area is that of the application processor under the window's first cell, looked up in
    // the wall's record by id. A cell without a device, or a device the record does not list,
    // falls back to clamping.
    WallDevPtr dev = CellDev(dapCells, first);
    const WALL_PROCESSOR *entry = nullptr;
    if (dev && dev->device)
        for (const auto &p : w.pro)
            if (p.oid == dev->device->oid) {
                entry = &p;
                break;
            }
    if (!entry) {
        ClampWndRect(rect);
        return;
    }
    rect.x = static_cast<int32_t>(int64_t(entry->beginindex.x) * w.unitwidth);
    rect.y = static_cast<int32_t>(int64_t(entry->beginindex.y) * w.unitheight);
    // Begin and end indexes both belong to the area, hence the plus 1: columns 2 to 3 with units
    // of 1920 give x 3840 and width (3 - 2 + 1) * 1920 = 3840.
    rect.width = static_cast<int32_t>((int64_t(entry->endindex.x) - entry->beginindex.x + 1) * w.unitwidth);
    rect.height = static_cast<int32_t>((int64_t(entry->endindex.y) - entry->beginindex.y + 1) * w.unitheight);
    // A wall smaller than its grid: the area is cut to the wall.
    if (w.wallwidth && int64_t(w.wallwidth) < int64_t(rect.x) + rect.width)
        rect.width = std::max(0, static_cast<int32_t>(int64_t(w.wallwidth) - rect.x));
    if (w.wallheight && int64_t(w.wallheight) < int64_t(rect.y) + rect.height)
        rect.height = std::max(0, static_cast<int32_t>(int64_t(w.wallheight) - rect.y));
}

// Converts `wnd` for the processor `id` and may also change `wnd` itself, so callers see the
// adjusted window. For an unknown id or a grid without a record nothing is written to the three
// outputs.
void CWallGrid::WallToDevice(const std::wstring &id, WallRect &wnd, WallRect &device, std::wstring *sysId) const
{
    auto it = processorDevices.find(id);
    if (it == processorDevices.end() || !m_record)
        return;
    const WallDisplayDev &p = *it->second;
    const auto &w = *m_record;
    if (IsLedWall()) {
        // On an LED wall a window that ends exactly at the grid's edge is made to end at the
        // wall's edge: with 4 units of 500 and a wall 1900 wide, x 1000 and width 1000 become
        // width 900. This must happen before the conversion below reads `wnd`.
        if (int64_t(wnd.x) + wnd.width == int64_t(w.unitwidth) * w.column)
            wnd.width = static_cast<int32_t>(int64_t(w.wallwidth) - wnd.x);
        if (int64_t(wnd.y) + wnd.height == int64_t(w.unitheight) * w.row)
            wnd.height = static_cast<int32_t>(int64_t(w.wallheight) - wnd.y);
    }
    if (ModelContains(ModelOf(p.device), MORAVIK_ZYLO_MODEL) && w.unitwidth && w.unitheight) {
        const int zyloRows = GetServerConfigInt(L"ZYLO-ROW", 0);
        const int zyloCols = GetServerConfigInt(L"ZYLO-COL", 0);
        // Counts the cells a span touches and reports the first of them. With unit 1920, position
        // 960 and size 1920 end in cell 1 with a remainder, giving 1 - 0 + 1 = 2 cells; position 0
        // and size 1920 leave no remainder and give 1.
        auto touched = [](int64_t pos, int64_t size, int64_t unit, int64_t &firstIdx) {
            firstIdx = pos / unit;
            const int64_t end = (pos + size) / unit;
            if (end == firstIdx)
                return int64_t(1);
            return end - firstIdx + ((pos + size) % unit != 0 ? 1 : 0);
        };
        int64_t firstCol = 0, firstRow = 0;
        const int64_t cols = touched(wnd.x, wnd.width, w.unitwidth, firstCol);
        const int64_t rows = touched(wnd.y, wnd.height, w.unitheight, firstRow);
        // A window touching at least the configured number of columns is widened to whole cells:
        // with ZYLO-COL 2, x 960 and width 1920 become x 0 and width 3840. A setting of 0 turns
        // the step off, and rows are treated separately below.
        if (zyloCols != 0 && cols >= zyloCols) {
            wnd.x = static_cast<int32_t>(firstCol * w.unitwidth);
            wnd.width = static_cast<int32_t>(cols * w.unitwidth);
        }
        if (zyloRows != 0 && rows >= zyloRows) {
            wnd.y = static_cast<int32_t>(firstRow * w.unitheight);
            wnd.height = static_cast<int32_t>(rows * w.unitheight);
        }
    }
    // A processor whose master role differs from this grid's gets an empty size, and `sysId` stays
    // unset. The wall's offset is added in either case, so on this path it goes onto the x and y
    // the caller passed in.
    if ((p.master != 0) == masterProcessor) {
        device = p.ToDevice(wnd);
        if (sysId)
            *sysId = p.strsysid;
    } else {
        device.width = 0;
        device.height = 0;
    }
    device.x = static_cast<int32_t>(int64_t(device.x) + w.offset_x);
    device.y = static_cast<int32_t>(int64_t(device.y) + w.offset_y);
}

// ---- placement -------------------------------------------------------------------------

TVKRESULT CWallGrid::CollectCells(const WallCellTable &table, int32_t first, int32_t last, WallDevIdSet &devices,
                              const std::function<bool(const WallDisplayDev &)> &accepts) const
{
    // CheckTable and CheckUnits both end here, and they must have called GetRectCells first, since
    // the record is not tested again. `accepts` runs after the device test, so it may read the
    // cell's device. A refusal empties `devices`, so no partial set gets out, and a device
    // covering several cells is listed once.
    const int32_t cols = static_cast<int32_t>(m_record->column);
    for (int32_t row = first / cols; row <= last / cols; ++row)
        for (int32_t col = first % cols; col <= last % cols; ++col) {
            WallDevPtr c = CellDev(table, row * cols + col);
            if (!c || !c->device) {
                devices.clear();
                return Fail(kNoDevice);
            }
            if (!accepts(*c)) {
                devices.clear();
                return Fail(kPlaceRefused);
            }
            devices.insert(c->key);
        }
    return MakeMasterResult(kStatusOk);
}

// The first covered cell sets the terms for the rest of the rectangle. Its model decides whether
// further devices may join (sameModel) or the window has to stay on that one device, and whether
// the window is reported as per output.
TVKRESULT CWallGrid::CheckTable(const WallCellTable &table, int32_t type, const WallRect &rect, bool span,
                            WallDevIdSet &devices, bool *perOutput) const
{
    devices.clear();
    int32_t first = 0, last = 0;
    if (TVKRESULT r = GetRectCells(rect, first, last); ResultFailed(r))
        return r;
    WallDevPtr d = CellDev(table, first);
    if (!d || !d->device || d->key.empty())
        return Fail(kNoDevice);
    const std::wstring &model = d->device->model;
    const wchar_t *m = model.c_str();
    // This permission comes from an option and covers WT_DVP windows; it is separate from `span`,
    // which counts below for WT_DAP windows on one model. The model tests run in order and the
    // first match decides, so moving a branch can change the outcome for a name that fits two of
    // them.
    const bool spanAllowed = AllowBreloUseManyProc() && type == WT_DVP;
    bool sameModel = false, setPerOutput = false;
    if (ModelContains(model, MORAVIK_DOVA_MODEL) || EqualsNoCase(model, MORAVIK_MODEL)) {
        sameModel = spanAllowed;
    } else if (ModelContains(model, MORAVIK_NOXA1_MODEL)) {
        sameModel = spanAllowed;
        setPerOutput = type != WT_DVP;
    } else if (ModelContains(model, MORAVIK_BARVO_MODEL)) {
        sameModel = type == WT_DVP || (span && type == WT_DAP);
    } else if (ModelContains(model, MORAVIK_PYRN_MODEL) || ModelContains(model, MORAVIK_ZYLO_MODEL) ||
               ModelContains(model, MORAVIK_TESSIK_MODEL)) {
        sameModel = false;
    } else if (IsDYRK3000(m) || IsNoxa5000(m)) {
        sameModel = true;
        setPerOutput = true;
    } else if (ModelContains(model, MORAVIK_NOXA3_MODEL)) {
        sameModel = !EqualsNoCase(model, MORAVIK_NOXA300I_MODEL);
        setPerOutput = true;
    } else if (ModelContains(model, MORAVIK_VASK3000_MODEL)) {
        setPerOutput = true;
    }
    // Written before the cells are examined, so it can be set even though the call then fails; the
    // earlier returns leave it alone.
    if (perOutput)
        *perOutput = setPerOutput;

    // With sameModel a window may cross from one device to another of equal cell size and model;
    // otherwise each covered cell must belong to the very device of the first cell.
    return CollectCells(table, first, last, devices, [&](const WallDisplayDev &c) {
        return sameModel ? c.width == d->width && c.height == d->height && EqualsNoCase(c.device->model, model)
                         : c.device == d->device;
    });
}

// Display units are stricter than the tables: each covered unit has to hold the whole rectangle by
// itself and match the first unit in size and model. The first unit failing gives kUnitTooSmall, a
// later one kPlaceRefused.
TVKRESULT CWallGrid::CheckUnits(const WallRect &rect, WallDevIdSet &devices) const
{
    devices.clear();
    int32_t first = 0, last = 0;
    if (TVKRESULT r = GetRectCells(rect, first, last); ResultFailed(r))
        return r;
    WallDevPtr u = CellDev(lspCells, first);
    if (!u || !u->device)
        return Fail(kNoDevice);
    if (!u->Fits(rect))
        return Fail(kUnitTooSmall);
    return CollectCells(lspCells, first, last, devices, [&](const WallDisplayDev &c) {
        return c.Fits(rect) && c.width == u->width && c.height == u->height &&
               EqualsNoCase(c.device->model, u->device->model);
    });
}

TVKRESULT CWallGrid::PlaceWnd(bool span, int32_t &type, WallRect &rect, WallDevIdSet &devices, bool *perOutput,
                          bool autoChoice) const
{
    // Start and width are made even. With units of 1920, x 101 becomes 102, but 1919 becomes 1918,
    // because 1920 would lie in the next cell; an x beyond the first cell, such as 2001, also goes
    // down. Width 641 becomes 640, and 1 becomes 2 so that the window does not vanish.
    if (m_record && rect.x % 2 != 0)
        rect.x = int64_t(rect.x) + 1 < int64_t(m_record->unitwidth) ? rect.x + 1 : rect.x - 1;
    if (rect.width % 2 != 0)
        rect.width = rect.width == 1 ? 2 : rect.width - 1;
    ClipToWallSize(rect);
    devices.clear();

    TVKRESULT last = 0;
    // Checks one table; on success the window takes `newType`.
    auto tryTable = [&](const WallCellTable &table, int32_t newType) {
        // CheckTable empties `devices` on entry, so a failed table leaves nothing behind for the
        // next one. The new type is passed in because the model rules depend on it.
        last = CheckTable(table, newType, rect, span, devices, perOutput);
        if (ResultFailed(last))
            return false;
        type = newType;
        return true;
    };
    switch (type) {
    case WT_LSP:
        // With automatic choice a display unit window prefers the two network tables and changes
        // its type when one accepts it. Otherwise it stays WT_LSP and is checked against the
        // units.
        if (autoChoice && (tryTable(lnpCells, WT_LNP) || tryTable(dnpCells, WT_DNP)))
            return last;
        return CheckUnits(rect, devices);
    case WT_DSP:
        if (!masterProcessor)
            return CheckTable(backupDspCells, WT_DSP, rect, span, devices, perOutput);
        if (tryTable(dspCells, WT_DSP))
            return last;
        // When the fallbacks fail too, `last` holds the status of the table tried last, not that
        // of the window's own table, and `type` is unchanged.
        if (autoChoice && (tryTable(dnpCells, WT_DNP) || tryTable(lnpCells, WT_LNP)))
            return last;
        return last;
    case WT_DNP: {
        if (tryTable(dnpCells, WT_DNP))
            return last;
        const bool dspEmpty = std::all_of(dspCells.begin(), dspCells.end(), [](const WallDevPtr &d) { return !d; });
        // The window stays WT_DNP even when it lands on these cells, since that is the type handed
        // to tryTable.
        if (!dspEmpty && tryTable(masterProcessor ? dspCells : backupDspCells, WT_DNP))
            return last;
        if (autoChoice && tryTable(lnpCells, WT_LNP))
            return last;
        return last;
    }
    case WT_DAP: return CheckTable(autoChoice ? dapCells : desktopCells, WT_DAP, rect, span, devices, perOutput);
    case WT_DVP: return CheckTable(dvpCells, WT_DVP, rect, span, devices, perOutput);
    case WT_LNP:
        if (tryTable(lnpCells, WT_LNP))
            return last;
        if (autoChoice && tryTable(dnpCells, WT_DNP))
            return last;
        return last;
    default: return Fail(kNotPlaceable);
    }
}

TVKRESULT CWallGrid::PlaceNewWnd(bool span, CREATE_WND_PARAM &param, WallDevIdSet &devices, bool autoChoice) const
{
    WallRect rect = ToWallRect(param.rect);
    int32_t type = param.type;
    // A single linked-signal URL shows best as a linked application: a
    // signal window tries the linked-application cells first.
    std::shared_ptr<SIGNAL_RESOURCE> brelo;
    const bool breloUrl = (type == WT_DSP || type == WT_DNP || type == WT_DVP) &&
                          IsBreloUrlSignal(param.spathroad, Resources(), &brelo);
    TVKRESULT r = MakeMasterResult(kStatusOk);
    bool placed = false;
    const bool dvpEmpty = std::all_of(dvpCells.begin(), dvpCells.end(), [](const WallDevPtr &d) { return !d; });
    if (breloUrl && autoChoice && !dvpEmpty && ((type == WT_DSP && masterProcessor) || type == WT_DNP)) {
        // The attempt works on copies, so a refusal leaves `type` and `rect` as requested for the
        // normal placement below. Automatic choice is off in it, as the type is already decided.
        WallRect tried = rect;
        int32_t linked = WT_DVP;
        r = PlaceWnd(span, linked, tried, devices, nullptr, false);
        placed = !ResultFailed(r);
        if (placed) {
            type = linked;
            rect = tried;
        }
    }
    if (!placed)
        r = PlaceWnd(span, type, rect, devices, nullptr, autoChoice);
    // Type and rectangle are written back on failure as well, so a refused request still carries
    // the evened and clipped rectangle.
    param.type = type;
    param.rect = ToTvkRect(rect);
    // `brelo` is filled when breloUrl is true, so that test has to guard the dereference. A window
    // requested as WT_DVP is converted here too, not just one switched above.
    if (!ResultFailed(r) && breloUrl && type == WT_DVP)
        MakeBreloUrlSignal(param, *brelo);
    return r;
}

TVKRESULT CWall::PlaceRequestWnd(WndCreateParmInner &param, WallDevIdSet &devices) const
{
    // An application signal's window goes on the cells of the processors
    // that show applications (automatic choice); a WT_DAP window of any
    // other signal shows a desktop and goes on desktop cells.
    bool application = false;
    if (param.type == WT_DAP && !param.spathroad.empty()) {
        bool multiApp = false, fullScreen = false;
        application = Resources().IsAppSignal(param.spathroad.front().src.oid, &multiApp, nullptr, &fullScreen);
        if (application) {
            // A window the request names keeps its place among the
            // processors: the multi-application fit applies to new ones.
            WallRect rect = ToWallRect(param.rect);
            FitWndRect(rect, fullScreen, multiApp && param.handle < 0, false);
            param.rect = ToTvkRect(rect);
        }
    }
    return PlaceNewWnd(false, param, devices, application);
}

// ---- processor distributors and NW20 outputs -------------------------------------

bool CWallGrid::GetOutputRect(const WND_SPATH_PORT &output, WallRect &rect) const
{
    if (!m_record)
        return false;
    // A processor output's port is its slot and channel (EncodeDSPChannel).
    const uint32_t code = output.channel & 0xFFFFu;
    for (const auto &proc : m_record->pro) {
        if (proc.oid != output.oid)
            continue;
        // The slot and channel of each display are encoded and compared with the low 16 bits of
        // the port. The match's cube is a cell position, so cube (2, 1) with units of 1920 by 1080
        // gives x 3840 and y 1080. `rect` stays untouched when nothing matches.
        for (const auto &item : proc.display)
            if (static_cast<uint32_t>(EncodeDSPChannel(static_cast<int>(item.slot), static_cast<int>(item.channel))) ==
                code) {
                rect.x = static_cast<int32_t>(item.cube.x * m_record->unitwidth);
                rect.y = static_cast<int32_t>(item.cube.y * m_record->unitheight);
                rect.width = static_cast<int32_t>(m_record->unitwidth);
                rect.height = static_cast<int32_t>(m_record->unitheight);
                return true;
            }
    }
    return false;
}

namespace {

// Ends of the distributor table in the order of the wall's outputs.
struct PortLess {
    bool operator()(const WND_SPATH_PORT &a, const WND_SPATH_PORT &b) const
    {
        // Roads whose ends agree in these three fields share one table entry; other differences
        // between the ports are ignored.
        return std::tie(a.oid, a.channel, a.type) < std::tie(b.oid, b.channel, b.type);
    }
};

// The node's processor hops from its output end backwards, up to the first
// that is neither a processor nor a processor display (a BILX display
// output counts as the end of the processor part).
std::list<WND_SPATH_ROUTE> TrailingProcessorHops(const WND_SPATH_NODE &node)
{
    std::list<WND_SPATH_ROUTE> hops;
    for (auto it = node.routing.rbegin(); it != node.routing.rend(); ++it) {
        const bool processor = it->type == RT_PROCESSOR;
        const bool display = it->type == RT_PROCDISPLAY && it->outportoutput != 21;
        if (!processor && !display)
            break;
        hops.push_back(*it);
    }
    return hops;
}

} // namespace

// Works out which part of the window each distributor port carries and reports roads whose port
// has no part on their output. `roads` itself is not changed; the surplus ones are listed in
// `unneeded` for the caller.
void CWallGrid::SplitWindowOnDistributors(const WallRect &rect, std::list<WND_SPATH_NODE> &roads,
                                      std::list<UnneededRoad> &unneeded, ExtraChannelCounts &counts) const
{
    if (roads.empty())
        return;
    std::map<WND_SPATH_PORT, std::list<std::pair<uint32_t, WND_SPATH_NODE *>>, PortLess> table;
    std::set<uint32_t> ports;
    std::set<uint32_t> counted;
    bool lastThroughDistributor = false;
    for (auto &node : roads) {
        auto hop = std::find_if(node.routing.begin(), node.routing.end(),
                                [](const WND_SPATH_ROUTE &r) { return r.type == RT_PROCDISTRIBUTOR; });
        lastThroughDistributor = hop != node.routing.end();
        if (lastThroughDistributor) {
            // The table points into `roads`, which stays valid because the list is not altered
            // here. Roads without a distributor are counted at once against the whole window, as
            // no division concerns them.
            table[node.dest].push_back({hop->outport, &node});
            ports.insert(hop->outport);
            continue;
        }
        WallRect output;
        if (GetOutputRect(node.dest, output))
            CountNw20ExtraChannel(node.routing, rect, output, counts, counted);
    }
    if (!lastThroughDistributor || table.size() < 2)
        return;

    std::list<RectPart> parts;
    // The division needs the ports of all roads together, so it runs after the loop has collected
    // them. From here on `ports` is reused as the result set of one output, and the loop clears it
    // each time.
    SplitRectByPorts(rect, ports, parts);
    for (auto &[end, nodes] : table) {
        WallRect output;
        if (!GetOutputRect(end, output))
            continue;
        ports.clear();
        CollectOverlappingPorts(parts, output, ports);
        for (auto &[port, node] : nodes) {
            // If two ports divide a window over outputs A and B, and only port 1's part overlaps
            // A, a road reaching A through port 2 shows nothing there and is reported.
            if (!ports.count(port)) {
                unneeded.push_back({*node, node->dest, TrailingProcessorHops(*node)});
                continue;
            }
            // The dereference below relies on CollectOverlappingPorts naming ports that `parts`
            // holds. The capture is written as an initialiser because a structured binding cannot
            // be captured directly before C++20.
            auto part = std::find_if(parts.begin(), parts.end(), [&port = port](const RectPart &p) { return p.second == port; });
            CountNw20ExtraChannel(node->routing, part->first, output, counts, counted);
        }
    }
}

} // namespace qsv
