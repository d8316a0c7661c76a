// The wall canvas: which units, rectangles and windows the user may operate,
// the wall's restricted area, and thermal protection of units (see
// TVKWall.h). These checks decide what the canvas offers and sends; the
// master checks rights on every request itself.
#include "TVKWall.h"

#include "../wall_window/TVKWnd.h"
#include "CanvasPrompts.h"
#include "../options/DesktopDialogs.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <algorithm>
#include <atomic>

namespace wallview {

namespace {
std::atomic<unsigned long long> g_hotExpiryMs{180000};
constexpr wchar_t kNoRightText[] = L"Sorry, you have no right to operate this unit!";
constexpr wchar_t kHotProtectText[] = L"Under thermal protection...";
constexpr int kHotTimerPeriodMs = 3000;

// First and last unit (both included) covered by [pos, pos + size) of units
// of `unit` pixels: an exact end does not count the next unit.
std::pair<long long, long long> CoveredUnits(long long pos, long long size, long long unit)
{
    // With units of 100 pixels, position 150 and size 150 end exactly at 300: last starts as 3, is
    // taken back to 2, and the units covered are 1 and 2. A size of 151 ends at 301 and keeps unit
    // 3.
    const long long first = pos / unit;
    long long last = (pos + size) / unit;
    if ((pos + size) % unit == 0)
        --last;
    return {first, last};
}
} // namespace

// The fallback is used both when there is no host and when the host has an empty text for the key,
// so a missing translation still gives a readable sentence. The result is a copy and does not
// depend on the host's string staying alive.
std::wstring CTVKWall::TextOr(const wchar_t *key, const wchar_t *fallback) const
{
    if (m_host) {
        const std::wstring &t = m_host->Text(key);
        if (!t.empty())
            return t;
    }
    return fallback;
}

std::wstring CTVKWall::WndRefusalText() const
{
    return TextOr(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON", L"Operate some windows failed, possible reasons as below:") +
           L"\n" +
           TextOr(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_POS", L"(1)Window beyond controlable wall area granted to user.") +
           L"\n" +
           TextOr(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_PRIORITY", L"(2)User priority is not allowed to operate window.");
}

// Unread rights are not a refusal, so callers report them here and give up the whole request. The
// log line is written in either case; the error is shown when `tell` is set, which keeps a
// non-interactive call silent.
void CTVKWall::ReportRightsUnread(const wchar_t *where, std::uint64_t status, bool tell)
{
    LogHelper::GetInstance()->Warn(where, __LINE__, L"the rights of {} on {} could not be read ({:x}): nothing done",
                                   GetCurUerID(), m_wallId, status);
    if (tell)
        CanvasPrompts::Instance().ShowError(status);
}

int CTVKWall::MsgBox(const std::wstring &text, const std::wstring &caption, unsigned type)
{
    return CanvasPrompts::Instance().MessageBox(this, text, caption, type);
}

// The user's own rights are tested first, then the wall's restricted area. An administrator skips
// the first part but not the second, so restricted units are closed to administrators too. A LED
// wall goes by pixel areas, another wall by a list of units. `reason` may be null, and it stays
// untouched when the LED checks refuse.
bool CTVKWall::IsUnitOperable(int row, int column, std::wstring *reason) const
{
    if (!m_isAdmin) {
        if (m_isLedWall) {
            if (m_operableAreas.empty() || m_cellWidth == 0 || m_cellHeight == 0)
                return false;
            // The cell is built in the pixels of the canvas grid, and MapWallRect with true turns
            // it into wall pixels, the scale of m_operableAreas. One area must hold the whole
            // cell: a cell lying half in each of two adjoining areas is refused.
            TVK_RECT cell{column * m_cellWidth, row * m_cellHeight, static_cast<std::uint32_t>(m_cellWidth),
                          static_cast<std::uint32_t>(m_cellHeight)};
            MapWallRect(cell, true);
            const long long l = cell.left, t = cell.top, r = l + cell.width, b = t + cell.height;
            const bool inside = std::any_of(m_operableAreas.begin(), m_operableAreas.end(), [&](const QRect &a) {
                // Areas are (left, top, right, bottom) in wall pixels.
                return a.left() <= l && a.top() <= t && r <= a.left() + a.width() && b <= a.top() + a.height();
            });
            if (!inside)
                return false;
        } else {
            // Units are listed as row * 256 + column, so row 2, column 3 is 515. The sign tests
            // come first because a negative number cast to unsigned long would turn into a huge
            // key.
            const bool listed = row >= 0 && column >= 0 &&
                                std::find(m_operableUnits.begin(), m_operableUnits.end(),
                                          static_cast<unsigned long>(row) * 256 + static_cast<unsigned long>(column)) !=
                                    m_operableUnits.end();
            if (!listed) {
                if (reason)
                    *reason = TextOr(L"IDS_STR_NORIGHTTOOPERUNIT", kNoRightText);
                return false;
            }
        }
    }
    // A restricted area without the desktop flag counts in wall mode and is ignored in desktop
    // mode; one with the flag counts in both. IntersectsRestrictedArea applies the same condition,
    // and the two must stay alike.
    if (!m_restrictedArea || (m_desktopMode && !m_restrictedArea->desktop))
        return true;
    for (const auto &region : m_restrictedArea->area)
        if (row >= 0 && column >= 0 && region.Contains(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column))) {
            if (reason)
                *reason = TextOr(L"IDS_STR_NORIGHTTOOPERUNIT", kNoRightText);
            return false;
        }
    return true;
}

bool CTVKWall::IsUnitOperableAt(QPoint p, std::wstring *reason)
{
    int row = -1, column = -1;
    UnitAtPoint(p, row, column, true);
    return IsUnitOperable(row, column, reason);
}

// Two rectangles overlap when their centres are closer than half the sum of their sizes on both
// axes. With 100-pixel units and column 3 restricted, the region is centred on 350; a window at
// 200 with width 100 is centred on 250. The distance 100 is not below (100 + 100) / 2, so a window
// that just touches the region does not intersect it.
bool CTVKWall::IntersectsRestrictedArea(int x, int y, int w, int h) const
{
    const auto *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(m_wall.get());
    if (!m_restrictedArea || !wall || (m_desktopMode && !m_restrictedArea->desktop))
        return false;
    const long long U = wall->unitwidth, V = wall->unitheight;
    for (const auto &region : m_restrictedArea->area) {
        const long long rx = region.begin_x * U, ry = region.begin_y * V;
        // The end column and row belong to the region, hence the + 1: columns 3 to 3 are one unit
        // wide, not zero.
        const long long rw = (static_cast<long long>(region.end_x) - region.begin_x + 1) * U;
        const long long rh = (static_cast<long long>(region.end_y) - region.begin_y + 1) * V;
        const long long dx = std::llabs(((2LL * x + w) >> 1) - ((2 * rx + rw) >> 1));
        const long long dy = std::llabs(((2LL * y + h) >> 1) - ((2 * ry + rh) >> 1));
        if (dx < ((w + rw) >> 1) && dy < ((h + rh) >> 1))
            return true;
    }
    return false;
}

// Works in canvas pixels and therefore counts units by the cell size; IsWndOperable does the same
// for window records with the wall's own unit size. A rectangle given relative to the client has
// the grid origin taken off first, so that cell 0 starts at pixel 0.
bool CTVKWall::IsRectOperable(QRect r, bool relativeToClient)
{
    if (m_cellWidth == 0 || m_cellHeight == 0)
        return false;
    if (relativeToClient)
        r.translate(-GetGridOrigin(0));
    const auto [c0, c1] = CoveredUnits(r.left(), r.width(), m_cellWidth);
    const auto [r0, r1] = CoveredUnits(r.top(), r.height(), m_cellHeight);
    for (long long row = r0; row <= r1; ++row)
        for (long long column = c0; column <= c1; ++column)
            if (!IsUnitOperable(static_cast<int>(row), static_cast<int>(column)))
                return false;
    return true;
}

bool CTVKWall::IsWndOperable(const TVK_WINDOW &w) const
{
    if (!dynamic_cast<const BASE_WALL_RESOURCE *>(m_wall.get()))
        return false;
    const long long x = w.rect.left, y = w.rect.top, width = w.rect.width, height = w.rect.height;
    if (m_isLedWall) {
        // One area must hold the whole window. A window spread over two granted areas is refused,
        // even if they touch.
        return std::any_of(m_operableAreas.begin(), m_operableAreas.end(), [&](const QRect &a) {
            return a.left() <= x && a.top() <= y && x + width <= a.left() + a.width() &&
                   y + height <= a.top() + a.height();
        });
    }
    if (m_unitWidth <= 0 || m_unitHeight <= 0)
        return false;
    const auto [c0, c1] = CoveredUnits(x, width, m_unitWidth);
    const auto [r0, r1] = CoveredUnits(y, height, m_unitHeight);
    for (long long row = r0; row <= r1; ++row)
        for (long long column = c0; column <= c1; ++column)
            if (!IsUnitOperable(static_cast<int>(row), static_cast<int>(column)))
                return false;
    return true;
}

// Asks for the user's rights anew instead of using the lists IsUnitOperable works from. False
// therefore has two meanings, and `unread` tells them apart: it is zeroed at the start and becomes
// the failure status when the rights could not be read. Callers that act on a refusal must look at
// it first.
bool CTVKWall::IsWndInUserArea(const TVK_RECT &rect, const CTVKWnd *wnd, std::uint64_t *unread) const
{
    if (unread)
        *unread = 0;
    if (!wnd)
        return false;
    std::list<unsigned long> units;
    std::list<QRect> areas;
    std::uint64_t failure = 0;
    if (!GetUnitListByUserPriorityEx(GetCurUerID(), m_wallId, units, areas, &failure)) {
        if (unread)
            *unread = failure;
        return false;
    }
    const long long x = rect.left, y = rect.top, w = rect.width, h = rect.height;
    // On a LED wall `rect` inside one granted area is enough. A miss is not yet a refusal: the
    // code goes on to the unit list, where the window's own record is measured rather than `rect`.
    if (m_isLedWall)
        for (const QRect &a : areas)
            if (a.left() <= x && a.top() <= y && x + w <= a.left() + a.width() && y + h <= a.top() + a.height())
                return true;
    if (m_unitWidth <= 0 || m_unitHeight <= 0)
        return false;
    const TVK_RECT &own = wnd->Record().rect;
    const auto [c0, c1] = CoveredUnits(own.left, own.width, m_unitWidth);
    const auto [r0, r1] = CoveredUnits(own.top, own.height, m_unitHeight);
    for (long long row = r0; row <= r1; ++row)
        for (long long column = c0; column <= c1; ++column)
            if (std::find(units.begin(), units.end(), static_cast<unsigned long>(row * 256 + column)) == units.end())
                return false;
    return true;
}

// `out` is cleared before the lookup, so a false result, for a wall that is not found or is of
// another type, leaves it empty. `keys` has the row * 256 + column form, with index.y as the row.
bool CTVKWall::CollectUserUnitIds(const std::wstring &wallId, const std::list<unsigned long> &keys,
                                  std::list<std::wstring> &out)
{
    out.clear();
    std::shared_ptr<TVK_RESOURCE> found;
    if (!FindLocalResourceDetailByID(RT_WALL, wallId, found))
        return false;
    auto *wall = dynamic_cast<WALL_RESOURCE *>(found.get());
    if (!wall)
        return false;
    for (const auto &unit : wall->lsp) {
        const unsigned long key = static_cast<unsigned long>(unit.index.y) * 256 + unit.index.x;
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            out.push_back(unit.oid);
    }
    m_allUnitsOperable = out.size() <= static_cast<std::size_t>(wall->row) * wall->column;
    return true;
}

std::wstring CTVKWall::GetUnitIdAt(int row, int column) const
{
    // This map is keyed by row * 100 + column, so row 2, column 3 is 203. It is not the row * 256
    // + column key of the rights lists, and the two must not be mixed. Columns have to stay below
    // 100 for a key to mean one unit.
    const auto it = m_unitIdByPosition.find(row * 100 + column);
    return it == m_unitIdByPosition.end() ? std::wstring() : it->second;
}

bool CTVKWall::IsUnitHotProtected(int row, int column) const
{
    const std::wstring id = GetUnitIdAt(row, column);
    return !id.empty() && m_hotProtection.IsProtected(id);
}

bool CTVKWall::GetHotProtectTip(int row, int column, std::wstring &out) const
{
    out.clear();
    if (!IsUnitHotProtected(row, column))
        return false;
    out = TextOr(L"IDS_STR_HOTPROTECTSTATUS", kHotProtectText);
    return true;
}

bool CTVKWall::GetHotProtectTipAt(QPoint p, std::wstring &out)
{
    int row = -1, column = -1;
    UnitAtPoint(p, row, column, true);
    return GetHotProtectTip(row, column, out);
}

QString CTVKWall::UnitText(const std::wstring &unitId) const
{
    const auto it = m_unitTexts.find(unitId);
    return it == m_unitTexts.end() ? QString() : it->second;
}

// The limit is shared by the canvases of the process. A timer that is already running keeps the
// period it was started with; the new limit still counts at the next ExpireHotProtection.
void CTVKWall::SetHotProtectExpiryForTest(unsigned long long ms) { g_hotExpiryMs = ms; }

// A null pointer lifts the restriction, since both restricted-area checks test the pointer first.
// The object is shared with the caller, not copied.
void CTVKWall::OverrideRestrictedArea(std::shared_ptr<WallRestrictedArea> area) { m_restrictedArea = std::move(area); }

void CTVKWall::SetHotProtection(const std::wstring &unitId, bool on)
{
    if (unitId.empty())
        return;
    m_hotProtection.SetState(unitId, on ? 1 : 0);
    if (on) {
        m_unitTexts[unitId] = QString::fromWCharArray(kHotProtectText);
        // Switching protection on again stores a new time, so the limit is counted from the latest
        // event and not from the first.
        m_hotProtectTimes[unitId] = GetSysTickCount64();
        // One timer serves the protected units together. Its period is half the limit, kept
        // between 10 and 3000 ms: a limit of 180000 gives 3000, a limit of 100 gives 50, and a
        // limit of 4 gives 10.
        if (m_hotTimer == 0)
            m_hotTimer = startTimer(std::min<unsigned long long>(kHotTimerPeriodMs, std::max<unsigned long long>(g_hotExpiryMs / 2, 10)));
    } else {
        m_unitTexts[unitId].clear();
        m_hotProtectTimes.erase(unitId);
        if (m_hotProtectTimes.empty() && m_hotTimer != 0) {
            killTimer(m_hotTimer);
            m_hotTimer = 0;
        }
    }
    update();
}

void CTVKWall::ExpireHotProtection()
{
    const unsigned long long now = GetSysTickCount64();
    // The ids are collected first because SetHotProtection erases from m_hotProtectTimes, which
    // would invalidate the iterator of a loop still running over that map.
    std::vector<std::wstring> expired;
    for (const auto &[id, at] : m_hotProtectTimes)
        if (now - at > g_hotExpiryMs)
            expired.push_back(id);
    for (const auto &id : expired)
        SetHotProtection(id, false);
    if (m_hotProtectTimes.empty() && m_hotTimer != 0) {
        killTimer(m_hotTimer);
        m_hotTimer = 0;
    }
    update();
}

void CTVKWall::OnDeviceEvent(const STU_EVENT_INFO &r)
{
    if (r.type == RT_WALL) {
        if (IsSameTextNoCase(m_wallId, r.devid)) {
            m_wallEnabled = r.code != 0xFFFFFFFFu;
            update();
        }
        return;
    }
    if (r.devid.empty())
        return;
    // Only this wall's units: the manager posts every device event to
    // every canvas.
    std::wstring unitId;
    // The id is kept in the map's own spelling and not in the event's. The comparison ignores
    // case, but the texts and times are stored under exact strings, so protection set as "ab"
    // could not be cleared as "AB".
    for (const auto &[key, id] : m_unitIdByPosition)
        if (IsSameTextNoCase(id, r.devid))
            unitId = id;
    if (unitId.empty())
        return;
    if (r.code == 49 || r.code == 50)
        // The unit switched its desktop by itself, to its main DRGB input
        // (49) or to the backup one (50): the desktop pane follows.
        NotifyDesktopDialog(unitId, r.code == 49 ? CDlgDesktopPorM::kPrimary : CDlgDesktopPorM::kBackup,
                            CDlgDesktopPorM::kAuto);
    else if (r.code == 136)
        SetHotProtection(unitId, false);
    else if (r.code == 137)
        SetHotProtection(unitId, true);
    repaint();
}

} // namespace wallview
