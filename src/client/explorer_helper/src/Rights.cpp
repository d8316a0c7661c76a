// User rights and operable wall areas, answered from the local store.
#include <QCL_PlexaExplorerHelper/Rights.h>

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include "Text_p.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QPainter>

#include <algorithm>

namespace {

// Answers which units and pixel areas of a wall a user may operate, whether he may operate a given
// window, and draws a wall grid accordingly. User, wall and right records come from the local
// store. Results keep two cases apart: true with empty lists means the user has no unit, false
// means the answer could not be read, with the reason in the failure code. Units are passed around
// as single numbers made by UnitId, which the drawing code uses again to find a cell.
constexpr unsigned kSameLevelOptionTimeoutMs = 3000;
// The user the store does not hold: his rights cannot be read.
constexpr std::uint64_t kUserNotHeld = (std::uint64_t(0x10001) << 32) | 0x2006;

bool IsAdminId(const std::wstring &userId) { return core_text::SameNoCase(userId, L"RT_USER.admin"); }

// Row 2, column 3 gives 515. Numbers are unique as long as the column stays below 256.
unsigned long UnitId(std::uint32_t row, std::uint32_t column) { return (unsigned long)row * 256 + column; }

std::shared_ptr<BASE_WALL_RESOURCE> StoredWall(const std::wstring &wallId)
{
    std::shared_ptr<TVK_RESOURCE> r;
    FindLocalResourceByID(RT_WALL, wallId, r);
    return std::dynamic_pointer_cast<BASE_WALL_RESOURCE>(r);
}

// Every unit of the wall's grid and the whole wall.
void WholeWall(const BASE_WALL_RESOURCE &wall, std::list<unsigned long> &units, std::list<QRect> &areas)
{
    for (std::uint32_t r = 0; r < wall.row; ++r)
        for (std::uint32_t c = 0; c < wall.column; ++c)
            units.push_back(UnitId(r, c));
    // The area uses the wall's own size and is added even when the grid has no rows or columns.
    areas.push_back(QRect(0, 0, int(wall.wallwidth), int(wall.wallheight)));
}

std::uint32_t Clamp(std::uint32_t bound, std::uint32_t count)
{
    // With a count of 4, bound 7 becomes 3 and bound 3 stays. The count must not be 0, since count
    // - 1 would wrap around; the caller skips such walls first.
    return bound != 0 && bound >= count ? count - 1 : bound;
}

} // namespace

bool GetSameLevelWndOperationOpt(bool *out)
{
    std::list<DEVICE_OPTION_VALUE> options;
    std::wstring end;
    const std::uint64_t r = GetSysOption({L"AllowOperSameLevelWnd"}, options, end, kSameLevelOptionTimeoutMs);
    // An error counts only when no option came with it; a value that did arrive is used.
    if (std::uint32_t(r) != 0 && options.empty())
        return false;
    const std::wstring value = options.empty() ? std::wstring() : options.front().value;
    // A missing or empty value means allowed.
    if (out)
        *out = value.empty() || core_text::SameNoCase(value, L"true");
    return true;
}

bool CheckWndOperableByUserPriority(const std::wstring &userId, const TVK_WINDOW *window)
{
    if (!window)
        return false;
    // The checks run from cheap to costly: owner by id, owner by name, priority, and last the
    // system option, which takes a request. The owner may operate his window whatever the
    // priorities, even if the store does not hold him.
    if (core_text::SameNoCase(window->user, userId))
        return true;
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceByID(RT_USER, userId, found);
    const auto user = std::dynamic_pointer_cast<BASE_USER_RESOURCE>(found);
    if (!user)
        return false;
    // The master records the opener of a window by login name, so the owner is
    // recognised by name as well as by id.
    if (!user->name.empty() && window->user == user->name)
        return true;
    const std::uint32_t windowPriority = window->priority;
    // The larger number wins: a user with 5 may operate a window with 3, not the other way round.
    // Equal numbers leave it to the option below.
    if (user->priority != windowPriority)
        return user->priority > windowPriority;
    bool allowed = true;
    // If the option cannot be read, the answer is no, although allowed starts as true.
    return GetSameLevelWndOperationOpt(&allowed) && allowed;
}

bool CheckUserOperWndEnableEx(const std::wstring &userId, const std::shared_ptr<TVK_WINDOW> &window)
{
    return window && CheckWndOperableByUserPriority(userId, window.get());
}

bool GetUnitListByUserPriority(const std::wstring &userId, std::map<std::wstring, std::list<unsigned long>> &units,
                               std::map<std::wstring, std::list<QRect>> &areas, std::uint64_t *failure)
{
    units.clear();
    areas.clear();
    if (failure)
        *failure = 0;
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceDetailByID(RT_USER, userId, found);
    const auto user = std::dynamic_pointer_cast<BASE_USER_RESOURCE>(found);
    if (!user) {
        if (failure)
            *failure = kUserNotHeld;
        return false;
    }
    // Option 1 takes the units from the user's wall right, option 0 gives him the stored walls
    // whole. With another value the result is true and both maps stay empty.
    if (user->walloption == 1) {
        std::shared_ptr<USER_RIGHT> right;
        // A right the master could not read is no answer, never "no unit".
        std::uint64_t read = 0;
        if (LookUpLocalUserRightByID(userId, RT_WALL, L"", right, &read) == LocalLookup::kNotRead) {
            if (failure)
                *failure = read;
            return false;
        }
        const auto wallRight = std::dynamic_pointer_cast<WALL_RIGHT>(right);
        // The lookup itself worked, so having no wall right is a real answer: no units.
        if (!wallRight)
            return true;
        for (const WALL_AREA &a : wallRight->areas) {
            const auto wall = StoredWall(a.wallid);
            // A wall without rows or columns has to be skipped before Clamp, which cannot handle a
            // count of 0.
            if (!wall || wall->row == 0 || wall->column == 0)
                continue;
            const std::uint32_t startcol = Clamp(a.startcol, wall->column), endcol = Clamp(a.endcol, wall->column);
            const std::uint32_t startrow = Clamp(a.startrow, wall->row), endrow = Clamp(a.endrow, wall->row);
            std::list<unsigned long> &wallUnits = units[a.wallid];
            // Both bounds are inclusive, and reversed ones add no unit. The search keeps a unit
            // that lies in two overlapping areas from being listed twice.
            for (std::uint32_t r = startrow; r <= endrow; ++r)
                for (std::uint32_t c = startcol; c <= endcol; ++c)
                    if (std::find(wallUnits.begin(), wallUnits.end(), UnitId(r, c)) == wallUnits.end())
                        wallUnits.push_back(UnitId(r, c));
            // Unit bounds are inclusive: the rectangle covers the last row
            // and column too, as the whole-grid case covers the whole wall.
            QRect rect;
            if (endrow >= startrow && endcol >= startcol) {
                // The full grid takes the wall's stated size, which need not be the unit size
                // times the count. Otherwise columns 1 to 2 with units 1920 wide give a left edge
                // of 1920 and a width of 3840.
                if (endrow - startrow + 1 == wall->row && endcol - startcol + 1 == wall->column)
                    rect = QRect(0, 0, int(wall->wallwidth), int(wall->wallheight));
                else
                    rect = QRect(int(startcol * wall->unitwidth), int(startrow * wall->unitheight),
                                 int((endcol - startcol + 1) * wall->unitwidth),
                                 int((endrow - startrow + 1) * wall->unitheight));
            }
            // One rectangle is added per area, so overlapping areas stay separate here; reversed
            // bounds add an empty one.
            areas[a.wallid].push_back(rect);
        }
    } else if (user->walloption == 0) {
        std::list<std::shared_ptr<TVK_RESOURCE>> walls;
        // Walls that could not be read are no answer, never "no unit".
        if (const std::uint64_t read = EnumLocalResourceByType(RT_WALL, walls); (read & 0xFFFFFFFFu) != 0) {
            units.clear();
            areas.clear();
            if (failure)
                *failure = read;
            return false;
        }
        for (const auto &r : walls)
            if (const auto wall = std::dynamic_pointer_cast<BASE_WALL_RESOURCE>(r))
                WholeWall(*wall, units[wall->oid], areas[wall->oid]);
    }
    return true;
}

bool GetUnitListByUserPriorityEx(const std::wstring &userId, const std::wstring &wallId,
                                 std::list<unsigned long> &units, std::list<QRect> &areas, std::uint64_t *failure)
{
    units.clear();
    areas.clear();
    std::map<std::wstring, std::list<unsigned long>> allUnits;
    std::map<std::wstring, std::list<QRect>> allAreas;
    if (!GetUnitListByUserPriority(userId, allUnits, allAreas, failure))
        return false;
    // A wall missing from the maps leaves the lists empty and the result true: the user has no
    // unit on it.
    if (auto it = allUnits.find(wallId); it != allUnits.end())
        units = it->second;
    if (auto it = allAreas.find(wallId); it != allAreas.end())
        areas = it->second;
    return true;
}

bool GetWallOperableDeviceIDAndArea(const std::wstring &wallId, std::list<unsigned long> &units,
                                    std::list<QRect> &areas, std::uint64_t *failure)
{
    units.clear();
    areas.clear();
    if (failure)
        *failure = 0;
    // 0 stands for the whole wall, so an administrator gets it without his user record being
    // looked up.
    int walloption = 0;
    if (!IsAdminId(GetCurUerID())) {
        std::shared_ptr<TVK_RESOURCE> found;
        const auto user = GetCurrentLoginUser(found) ? std::dynamic_pointer_cast<BASE_USER_RESOURCE>(found) : nullptr;
        if (!user) {
            if (failure)
                *failure = kUserNotHeld;
            return false;
        }
        walloption = user->walloption;
        if (walloption == 1)
            return GetUnitListByUserPriorityEx(user->oid, wallId, units, areas, failure);
    }
    // A wall the store does not hold gives empty lists, and still true.
    if (walloption == 0)
        if (const auto wall = StoredWall(wallId))
            WholeWall(*wall, units, areas);
    return true;
}

void DrawWallForUser(const std::wstring &userId, const std::wstring &, QPainter *painter, int rows, int columns,
                     int cellWidth, int cellHeight, const std::list<unsigned long> &operable,
                     const std::shared_ptr<WallRestrictedArea> &restricted, QRect origin, QColor frame, bool drawFrames,
                     QColor odd, QColor even, QColor forbidden, QColor)
{
    if (!painter)
        return;
    const bool admin = userId == L"RT_USER.admin";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QRect cell(origin.left() + c * cellWidth, origin.top() + r * cellHeight, cellWidth, cellHeight);
            // Row and column of different parity take the odd colour: cell 0-1 is odd, cell 1-1
            // even.
            painter->fillRect(cell, ((r ^ c) & 1) ? odd : even);
            // An administrator passes without being in the operable list, but the restricted areas
            // below apply to him as well.
            const bool usable = admin || std::find(operable.begin(), operable.end(),
                                                   UnitId(std::uint32_t(r), std::uint32_t(c))) != operable.end();
            if (!usable) {
                painter->fillRect(cell, forbidden);
            } else if (restricted) {
                for (const RESTRICTED_RECT &rect : restricted->area)
                    if (rect.Contains(std::uint32_t(r), std::uint32_t(c))) {
                        painter->fillRect(cell, forbidden);
                        // One hit is enough; filling again for an overlapping rectangle would
                        // darken a translucent colour.
                        break;
                    }
            }
            if (drawFrames) {
                // Cells after the first reach one pixel to the left, and below the first row one
                // pixel up, so that neighbours share a frame line instead of showing a double one.
                if (c > 0)
                    cell.setLeft(cell.left() - 1);
                if (r > 0)
                    cell.setTop(cell.top() - 1);
                painter->setPen(frame);
                painter->setBrush(Qt::NoBrush);
                // A one-pixel pen draws a rectangle one pixel wider and higher than its size,
                // hence the -1.
                painter->drawRect(cell.adjusted(0, 0, -1, -1));
            }
            // Narrow cells get no label. It shows row and column counted from 0, so "1-2" is the
            // second row, third column.
            if (cell.width() > 30) {
                painter->setPen(QColor(0xFF, 0xFF, 0xFF));
                painter->drawText(QPoint(cell.left() + cell.width() / 2 - 10, cell.top() + cell.height() / 2 - 2),
                                  QString("%1-%2").arg(r).arg(c));
            }
        }
    }
}

void GetWallRestrictedArea(const std::wstring &wallId, std::shared_ptr<WallRestrictedArea> &out)
{
    for (const auto &area : GetWallRestrictedAreas()) {
        if (!area)
            continue;
        // An area with the wall's name ends the search. One without a name is kept as a fallback,
        // the last of them winning; if neither exists, out is not changed.
        if (core_text::SameNoCase(area->name, wallId)) {
            out = area;
            return;
        }
        if (area->name.empty())
            out = area;
    }
}

bool GetCurrentLoginUser(std::shared_ptr<TVK_RESOURCE> &out)
{
    LOGIN_INFO login;
    GetLoginInfo(&login);
    // The user is found by login name, not by id, so the result depends on the store holding a
    // user of that name.
    return FindLocalResourceByName(RT_USER, login.userName, out);
}
