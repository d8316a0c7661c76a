// What the wall-mode preview draws, as functions of plain inputs: the
// devices the windows' signal paths pass through (looked up in the local
// store, one request per resource type), the wall's cells in a drawing area
// (4 : 3 cells, the wall centred), a window's rectangle in the drawing, and
// the cubes a user may operate. GUI thread (the look-ups read the store).
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QRect>

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace modeplugin {

using DeviceMap = std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>>;

// The first device of every hop of every window; an entry already in the
// map keeps its record.
void CollectWindowDevices(const std::list<TVK_WINDOW> &windows, DeviceMap &out);
// The same for mode windows; multi-device (5) and KVM (9) windows add each
// hop's second device too.
void CollectModeWindowDevices(const std::list<std::shared_ptr<MODE_WINDOW>> &windows, DeviceMap &out);

struct WallDrawing {
    QRect wall; // in the area's coordinates
    int cellWidth = 0;
    int cellHeight = 0;
};
// The wall of rows x columns in an area: cells of 4 : 3, the wall centred.
// An empty drawing for 0 rows or columns.
WallDrawing ComputeWallDrawing(const QRect &area, int rows, int columns);
// A window's rectangle (wall pixels) in the drawing, relative to the wall's
// corner; none when the wall's unit size is 0 or the result is empty.
std::optional<QRect> WindowDrawRect(const TVK_RECT &rect, const WallDrawing &drawing, std::uint32_t unitWidth,
                                    std::uint32_t unitHeight);

// The cubes (row * 256 + column) a user may operate on a wall: all for the
// administrator or wall option 0; with option 1 the areas of the user's
// wall right on that wall, each bound beyond the wall clamped to its last
// row or column; none otherwise.
std::list<unsigned long> AllowedCubes(const BASE_WALL_RESOURCE &wall, bool admin, int wallOption,
                                      const WALL_RIGHT *right);
// The same for the logged-in user, from the local store. A wall right the
// master could not read allows none, `unread` (when given) then taking the
// read's status (else 0) for the caller to say why.
std::list<unsigned long> AllowedCubesOfCurrentUser(const std::wstring &wallId, std::uint64_t *unread = nullptr);

} // namespace modeplugin
