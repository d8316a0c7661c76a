// The wall-mode preview's drawing helpers (see PreviewDrawing.h).
#include "preview/PreviewDrawing.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <set>

namespace modeplugin {

namespace {

// Turns window, wall and right records into what the preview needs for drawing. Collector gathers
// device ids from the windows' signal paths without repeats, then fetches them with one look-up
// per resource type. ComputeWallDrawing fixes the cell size, which WindowDrawRect then uses to
// scale each window. AllowedCubesOfCurrentUser reads the wall, user and right from the store and
// leaves the decision to AllowedCubes, which works on its arguments alone.
struct Collector {
    std::set<std::wstring> seen;
    std::map<int, std::list<std::wstring>> byType;
    void Add(const WND_SPATH_PORT &port)
    {
        if (port.oid.empty() || !seen.insert(port.oid).second)
            return;
        byType[port.type].push_back(port.oid);
    }
    // The pointers refer to the strings held in byType, which must stay unchanged until the
    // look-up returns. emplace leaves a device already in the map as it is.
    void LookUp(DeviceMap &out)
    {
        for (const auto &[type, ids] : byType) {
            std::list<const std::wstring *> pointers;
            for (const auto &id : ids)
                pointers.push_back(&id);
            std::list<std::shared_ptr<TVK_RESOURCE>> found;
            FindLocalMultiResourceByID(type, pointers, found);
            for (const auto &r : found)
                if (r)
                    out.emplace(r->oid, r);
        }
    }
};

} // namespace

void CollectWindowDevices(const std::list<TVK_WINDOW> &windows, DeviceMap &out)
{
    Collector c;
    for (const auto &w : windows)
        for (const auto &hop : w.spathroad)
            c.Add(hop.src);
    c.LookUp(out);
}

void CollectModeWindowDevices(const std::list<std::shared_ptr<MODE_WINDOW>> &windows, DeviceMap &out)
{
    Collector c;
    for (const auto &w : windows) {
        if (!w)
            continue;
        for (const auto &hop : w->spathroad) {
            c.Add(hop.src);
            if (w->type == WT_MDEVICE || w->type == 9 /* WT_KVM */)
                c.Add(hop.dest);
        }
    }
    c.LookUp(out);
}

WallDrawing ComputeWallDrawing(const QRect &area, int rows, int columns)
{
    WallDrawing d;
    if (rows <= 0 || columns <= 0)
        return d;
    const int w = area.width(), h = area.height();
    // Chooses the side that limits the cell. An 800 x 600 area with 2 rows and 4 columns compares
    // 1200 > 600, so width limits: cells are 200 x 150, the wall is 800 x 300 and starts 150 below
    // the area's top.
    if (4 * h / rows > 3 * w / columns) {
        d.cellWidth = w / columns;
        d.cellHeight = 3 * d.cellWidth / 4;
    } else {
        d.cellHeight = h / rows;
        d.cellWidth = 4 * d.cellHeight / 3;
    }
    const int wallWidth = d.cellWidth * columns, wallHeight = d.cellHeight * rows;
    d.wall = QRect(area.left() + (w - wallWidth) / 2, area.top() + (h - wallHeight) / 2, wallWidth, wallHeight);
    return d;
}

std::optional<QRect> WindowDrawRect(const TVK_RECT &rect, const WallDrawing &drawing, std::uint32_t unitWidth,
                                    std::uint32_t unitHeight)
{
    if (unitWidth == 0 || unitHeight == 0)
        return std::nullopt; // a wall record without unit sizes: no division by zero
    const long long cw = drawing.cellWidth, ch = drawing.cellHeight;
    // With a 200 pixel cell and a unit width of 1920, left 960 becomes 100 and width 1920 adds
    // 200, so right is 300. The products are formed in long long, as they can exceed int before
    // the division.
    const int left = static_cast<int>(cw * rect.left / unitWidth);
    const int right = left + static_cast<int>(static_cast<long long>(rect.width) * cw / unitWidth);
    const int top = static_cast<int>(ch * rect.top / unitHeight);
    const int bottom = top + static_cast<int>(static_cast<long long>(rect.height) * ch / unitHeight);
    // A window that scales to less than one pixel in either direction is not drawn.
    if (right <= left || bottom <= top)
        return std::nullopt;
    // QRect's corner constructor includes the bottom-right point, hence the - 1: 100 to 300 gives
    // a width of 200.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

std::list<unsigned long> AllowedCubes(const BASE_WALL_RESOURCE &wall, bool admin, int wallOption,
                                      const WALL_RIGHT *right)
{
    std::list<unsigned long> out;
    const unsigned rows = wall.row, columns = wall.column;
    if (admin || wallOption == 0) {
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < columns; ++c)
                out.push_back(r * 256ul + c);
        return out;
    }
    if (wallOption != 1 || !right || rows == 0 || columns == 0)
        return out;
    std::set<unsigned long> seen;
    // On 4 columns, an end column of 6 becomes 3. Callers need a count above 0, which the early
    // return ensures, since count - 1 would wrap.
    auto clamp = [](std::uint32_t v, unsigned count) { return v != 0 && v >= count ? count - 1 : v; };
    for (const WALL_AREA &a : right->areas) {
        if (a.wallid != wall.oid)
            continue;
        const unsigned c0 = clamp(a.startcol, columns), c1 = clamp(a.endcol, columns);
        const unsigned r0 = clamp(a.startrow, rows), r1 = clamp(a.endrow, rows);
        // An area whose start lies after its end adds nothing. Areas may overlap, so `seen` lets
        // each cube in once; row 1, column 2 is cube 258.
        for (unsigned r = r0; r <= r1; ++r)
            for (unsigned c = c0; c <= c1; ++c)
                if (seen.insert(r * 256ul + c).second)
                    out.push_back(r * 256ul + c);
    }
    return out;
}

std::list<unsigned long> AllowedCubesOfCurrentUser(const std::wstring &wallId, std::uint64_t *unread)
{
    // Reset up front, so an empty result with 0 here means something other than an unread right,
    // such as a wall or user not found.
    if (unread)
        *unread = 0;
    std::shared_ptr<TVK_RESOURCE> found;
    if (!FindLocalResourceByID(RT_WALL, wallId, found))
        return {};
    const auto *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(found.get());
    if (!wall)
        return {};
    // The administrator is answered before the user record is needed.
    if (IsAdmin())
        return AllowedCubes(*wall, true, 0, nullptr);
    const std::wstring userId = GetCurUerID();
    std::shared_ptr<TVK_RESOURCE> user;
    if (!FindLocalResourceByID(RT_USER, userId, user))
        return {};
    const auto *u = dynamic_cast<const BASE_USER_RESOURCE *>(user.get());
    if (!u)
        return {};
    std::shared_ptr<USER_RIGHT> right;
    // Only option 1 depends on the right. For other options it stays null, and with option 1 a
    // right that was not found also stays null and allows no cube.
    if (u->walloption == 1) {
        // Not read: no cube is his on a guess, and the caller says why.
        std::uint64_t read = 0;
        if (LookUpLocalUserRightByID(userId, RT_WALL, wallId, right, &read) == LocalLookup::kNotRead) {
            if (unread)
                *unread = read;
            return {};
        }
    }
    return AllowedCubes(*wall, false, u->walloption, dynamic_cast<const WALL_RIGHT *>(right.get()));
}

} // namespace modeplugin
