// The seat binding page's window-free rules (see SeatLayout.h).
#include "seats/SeatLayout.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/Format.h>
#include <QString>

#include <algorithm>
#include <set>

namespace wallmgr::seats {

std::wstring ScreenDisplayName(const TConnection::TS_SEAT_SCREEN_INFO &screen, const std::wstring &format)
{
    // The stored name is UTF-8. It wins over the format, which gives "Screen 3" for an unnamed
    // screen with id 3.
    if (!screen.name.empty())
        return QString::fromStdString(screen.name).toStdWString();
    return ui::FormatLangText(format, {static_cast<long long>(screen.id)});
}

// The list may come in any order. Gaps are filled first: 40001 and 40003 stored gives 40002, and
// an empty list gives 40001.
int32_t NewSeatId(const std::list<TConnection::TS_WORKSPACE_INFO> &stored)
{
    std::set<int32_t> ids;
    for (const auto &s : stored)
        ids.insert(s.id);
    int32_t id = kFirstSeatId;
    while (ids.count(id))
        ++id;
    return id;
}

// Duplicates in the input do no harm, as they fall together in the set: 1, 2, 2 and 4 give 3.
int32_t NewScreenId(const std::vector<int32_t> &used)
{
    const std::set<int32_t> ids(used.begin(), used.end());
    int32_t id = 1;
    while (ids.count(id))
        ++id;
    return id;
}

// The two sizes are written only when the result is true; after a refusal they still hold what the
// caller passed in.
bool CheckGrid(const std::vector<GridCell> &cells, int32_t &hnum, int32_t &vnum)
{
    if (cells.empty())
        return false;
    // Handled apart because a lone screen has no neighbour and would fail the touching test below.
    if (cells.size() == 1) {
        hnum = vnum = 1;
        return true;
    }
    int minRow = cells[0].row, maxRow = cells[0].row, minCol = cells[0].column, maxCol = cells[0].column;
    for (const GridCell &c : cells) {
        minRow = std::min(minRow, c.row);
        maxRow = std::max(maxRow, c.row);
        minCol = std::min(minCol, c.column);
        maxCol = std::max(maxCol, c.column);
    }
    const long long w = maxCol - minCol + 1, h = maxRow - minRow + 1, n = static_cast<long long>(cells.size());
    // Two screens on one cell (a seat too large for the grid) give a
    // negative count of empty cells: as an unsigned number it is huge, so
    // such a layout is refused as well.
    const unsigned long long empty = static_cast<unsigned long long>(w * h - n);
    // Three screens in an L fill a 2 x 2 rectangle with 1 empty cell, less than 2, and pass. Two
    // screens corner to corner leave 2 empty and are refused.
    if (empty >= static_cast<unsigned long long>(std::max(w, h)))
        return false;
    // One pair side by side is enough. The test is still needed after the count: screens in
    // columns 0 and 2 of one row leave 1 empty cell out of 3, but do not touch.
    bool touching = false;
    for (std::size_t i = 0; i < cells.size() && !touching; ++i)
        for (std::size_t j = i + 1; j < cells.size() && !touching; ++j) {
            const GridCell &a = cells[i], &b = cells[j];
            touching = (a.row == b.row && std::abs(a.column - b.column) == 1) ||
                       (a.column == b.column && std::abs(a.row - b.row) == 1);
        }
    if (!touching)
        return false;
    hnum = static_cast<int32_t>(w);
    vnum = static_cast<int32_t>(h);
    return true;
}

std::vector<std::size_t> SaveOrder(const std::vector<GridCell> &cells)
{
    std::vector<std::size_t> order(cells.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts by row, then by column. Screens on the same cell keep the order they were given in.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return cells[a].row != cells[b].row ? cells[a].row < cells[b].row : cells[a].column < cells[b].column;
    });
    return order;
}

// The reference points into the box, so it is valid only as long as the box is.
const TConnection::TS_SCREEN_DISPLAY_INFO &BoxDisplay(const TConnection::TS_BOX_INFO &box)
{
    return box.device_type == 4 || box.device_type == 5 ? box.nyx.display : box.ktx.display;
}

// Each function holds its own copy of the time-out, so the returned set can be copied to a worker
// and outlive this call.
SeatRequests SeatRequests::Library(unsigned timeoutMs)
{
    SeatRequests r;
    r.querySeats = [timeoutMs](const std::wstring &id, std::list<TConnection::TS_WORKSPACE_INFO> &seats) {
        // The library call fills in a string that is not passed on; callers get the result code
        // alone.
        std::wstring end;
        return QuerySeatList(id, &seats, timeoutMs, &end);
    };
    r.queryBoxes = [timeoutMs](const std::wstring &id, std::list<TConnection::TS_BOX_INFO> &boxes) {
        std::wstring end;
        return GetSeatBoxInfoList(id, &boxes, timeoutMs, &end);
    };
    r.addSeat = [timeoutMs](const std::wstring &id, const TConnection::TS_WORKSPACE_INFO &seat) {
        std::wstring end;
        return AddSeat(id, &seat, timeoutMs, &end);
    };
    r.setSeat = [timeoutMs](const std::wstring &id, const TConnection::TS_WORKSPACE_INFO &seat) {
        std::wstring end;
        return SetSeat(id, &seat, timeoutMs, &end);
    };
    r.deleteSeat = [timeoutMs](const std::wstring &id, int32_t seatId) {
        std::wstring end;
        // The library deletes a list of seats; here it has the one id.
        const std::list<int32_t> ids{seatId};
        return DeleteSeat(id, &ids, timeoutMs, &end);
    };
    return r;
}

} // namespace wallmgr::seats
