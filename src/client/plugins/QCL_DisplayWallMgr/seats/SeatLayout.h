// The rules of the seat binding page that do not need a window: a screen's
// display name, the ids a new seat and a new screen take, the grid check of
// a layout before it is saved, the order the saved screens take, and the
// seat requests (replaceable, so the page runs against a scripted processor
// in tests). Pure functions, any thread; the requests block up to their
// time-out and run on the page's request worker.
#pragma once

#include <Connection/SeatRecords.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace wallmgr::seats {

// Ids of stored seats start here; a seat added in the page has id 0 until
// its first save gives it the smallest free one.
inline constexpr int32_t kFirstSeatId = 40001;
inline constexpr int kGridRows = 4, kGridColumns = 4;

// The screen's name, or `format` ("Screen %d") filled with its id when the
// name is empty (the language's checked formatter).
std::wstring ScreenDisplayName(const TConnection::TS_SEAT_SCREEN_INFO &screen, const std::wstring &format);

// The smallest id from 40001 up that no stored seat has.
int32_t NewSeatId(const std::list<TConnection::TS_WORKSPACE_INFO> &stored);
// The smallest id from 1 up that none of `used` is.
int32_t NewScreenId(const std::vector<int32_t> &used);

struct GridCell {
    int row = 0;
    int column = 0;
};
// Whether screens on `cells` may be saved, and the seat's grid then: one
// screen is 1 x 1; several must touch side by side somewhere and leave
// fewer empty cells in their bounding rectangle than its longer side.
bool CheckGrid(const std::vector<GridCell> &cells, int32_t &hnum, int32_t &vnum);
// The order the screens are saved in: row by row within the occupied
// rectangle, so the reload (which lays a seat's screens out row by row from
// the top-left cell) puts each back on the cell where it was placed
// whenever the empty cells lie after the last screen. Indexes into `cells`.
std::vector<std::size_t> SaveOrder(const std::vector<GridCell> &cells);

// The box's timing a new screen takes: the network decoder's block for
// device types 4 and 5, the transmitter's otherwise.
const TConnection::TS_SCREEN_DISPLAY_INFO &BoxDisplay(const TConnection::TS_BOX_INFO &box);

// A seat request's result: the low 32 bits are the status (0 success); the
// high half names the module that answered, also on success.
inline bool SeatRequestFailed(std::uint64_t code) { return static_cast<std::uint32_t>(code) != 0; }

// The seat requests of one processor, by default the client library's.
struct SeatRequests {
    std::function<std::uint64_t(const std::wstring &, std::list<TConnection::TS_WORKSPACE_INFO> &)> querySeats;
    std::function<std::uint64_t(const std::wstring &, std::list<TConnection::TS_BOX_INFO> &)> queryBoxes;
    std::function<std::uint64_t(const std::wstring &, const TConnection::TS_WORKSPACE_INFO &)> addSeat;
    std::function<std::uint64_t(const std::wstring &, const TConnection::TS_WORKSPACE_INFO &)> setSeat;
    std::function<std::uint64_t(const std::wstring &, int32_t)> deleteSeat;
    static SeatRequests Library(unsigned timeoutMs = 3000);
};

} // namespace wallmgr::seats
