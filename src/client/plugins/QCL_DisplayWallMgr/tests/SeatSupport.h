// What the seat tests share: a scripted processor (its seats and boxes kept
// in memory, each request counted and recorded, faults switchable) with the
// seat requests that reach it, and box and screen records.
#pragma once

#include "seats/SeatBindPage.h"
#include "seats/SeatLayout.h"

#include <QCL_SoftwareUI/SUIButton.h>

#include <QMimeData>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace seat_test {

using TConnection::TS_BOX_INFO;
using TConnection::TS_SEAT_SCREEN_INFO;
using TConnection::TS_WORKSPACE_INFO;
using wallmgr::seats::SeatRequests;

// Success as the master answers it: status 0 in the low half, the
// answering module in the high half.
constexpr std::uint64_t kOk = std::uint64_t(0x20001) << 32;

// The requests run under the lock, since the page may issue them away from the test's thread. The
// tests read the fields without it, so a test has to wait out a running request before it looks at
// them.
struct FakeProcessor {
    std::mutex lock;
    std::list<TS_WORKSPACE_INFO> seats;
    std::list<TS_BOX_INFO> boxes;
    // A box query is not counted; queries stands for seat queries alone.
    int queries = 0, adds = 0, sets = 0, deletes = 0;
    bool failBoxes = false, failSet = false;
    // A number of refusals still to give, not a switch: with 1 the first add is refused and the
    // second goes through. failBoxes and failSet hold until they are turned off.
    int failAdds = 0;
    // The seats of adds and sets in call order, refused ones included, so back() is the latest
    // attempt.
    std::vector<TS_WORKSPACE_INFO> sent;
    std::vector<int32_t> deleted;

    // The closures work through self, not this, and each holds a copy of it. The fake therefore
    // lives as long as any request does, and self has to own this very object. The first argument
    // of the requests is ignored, so one fake answers for whatever processor is named.
    SeatRequests Requests(const std::shared_ptr<FakeProcessor> &self)
    {
        SeatRequests r;
        r.querySeats = [self](const std::wstring &, std::list<TS_WORKSPACE_INFO> &out) -> std::uint64_t {
            std::lock_guard<std::mutex> g(self->lock);
            ++self->queries;
            out = self->seats;
            return kOk;
        };
        r.queryBoxes = [self](const std::wstring &, std::list<TS_BOX_INFO> &out) -> std::uint64_t {
            std::lock_guard<std::mutex> g(self->lock);
            // A refusal has a status other than 0 in its low half and leaves the caller's list
            // unfilled.
            if (self->failBoxes)
                return 0x10001;
            out = self->boxes;
            return kOk;
        };
        r.addSeat = [self](const std::wstring &, const TS_WORKSPACE_INFO &seat) -> std::uint64_t {
            std::lock_guard<std::mutex> g(self->lock);
            ++self->adds;
            // Recorded before the fault is looked at: a refused add counts and shows in sent, but
            // does not reach seats.
            self->sent.push_back(seat);
            if (self->failAdds > 0) {
                --self->failAdds;
                return 0x10001;
            }
            self->seats.push_back(seat);
            return kOk;
        };
        r.setSeat = [self](const std::wstring &, const TS_WORKSPACE_INFO &seat) -> std::uint64_t {
            std::lock_guard<std::mutex> g(self->lock);
            ++self->sets;
            self->sent.push_back(seat);
            if (self->failSet)
                return 0x10001;
            // An id that is not stored changes nothing and is still answered with success.
            for (auto &s : self->seats)
                if (s.id == seat.id)
                    s = seat;
            return kOk;
        };
        r.deleteSeat = [self](const std::wstring &, int32_t id) -> std::uint64_t {
            std::lock_guard<std::mutex> g(self->lock);
            ++self->deletes;
            self->deleted.push_back(id);
            // Removing an unknown id succeeds as well; deleted holds what was asked for, not what
            // was found.
            self->seats.remove_if([id](const TS_WORKSPACE_INFO &s) { return s.id == id; });
            return kOk;
        };
        return r;
    }
};

// The id is one letter followed by a number, which goes into both name and ip: "b4" gives "Out4".
// An empty id would make substr throw.
inline TS_BOX_INFO Box(const std::string &id, int moduleType)
{
    TS_BOX_INFO b;
    b.id = id;
    b.ip = "10.1.0." + id.substr(1);
    b.name = "Out" + id.substr(1);
    b.module_type = moduleType;
    // For this device type BoxDisplay reads the nyx timing, which is why that one is filled below.
    b.device_type = 4;
    b.nyx.display.act_hsize = 1920;
    b.nyx.display.act_vsize = 1080;
    b.nyx.display.rate = 60;
    return b;
}

// device_id ties the screen to a Box of the same id. Without a name, the shown name is built from
// the screen's id.
inline TS_SEAT_SCREEN_INFO Screen(int id, const std::string &box, const std::string &name = "")
{
    TS_SEAT_SCREEN_INFO s;
    s.id = id;
    s.device_id = box;
    s.name = name;
    s.display.act_hsize = 1920;
    s.display.act_vsize = 1080;
    s.display.rate = 60;
    return s;
}

// ---- What the page shows ----------------------------------------------------------

inline std::vector<std::wstring> SeatTexts(const wallmgr::seats::CSeatBindPage &page)
{
    std::vector<std::wstring> out;
    for (const auto &e : page.Seats())
        out.push_back(e.button->text().toStdWString());
    return out;
}
// The texts of the outputs shown (free ones).
inline std::vector<std::wstring> ShownOutputs(const wallmgr::seats::CSeatBindPage &page)
{
    std::vector<std::wstring> out;
    // isHidden asks for the button's own state; isVisible would also depend on its parents being
    // shown.
    for (const auto &e : page.Outputs())
        if (e.free && !e.button->isHidden())
            out.push_back(e.button->text().toStdWString());
    return out;
}
// The output checked alone and its drag data dropped on a cell's centre.
inline void DropOutput(wallmgr::seats::CSeatBindPage &page, const std::string &boxId, int row, int column)
{
    // Goes over all buttons, so an earlier check is cleared along with setting the new one.
    for (const auto &e : page.Outputs())
        e.button->SetCheck(e.box->id == boxId);
    QMimeData data;
    QByteArray bytes = QByteArray::fromStdString(boxId);
    // The drop data has the form the page's own drag produces: the box id with a closing NUL.
    bytes.append('\0');
    data.setData(wallmgr::seats::SeatOutputMimeType(), bytes);
    page.DropAt(&data, wallmgr::seats::CSeatBindPage::CellRect(page.LayoutArea(), row, column).center());
}
// Each screen's box and cell, in entry order.
inline std::vector<std::pair<std::string, std::pair<int, int>>> Placed(const wallmgr::seats::CSeatBindPage &page)
{
    std::vector<std::pair<std::string, std::pair<int, int>>> out;
    for (const auto &s : page.Screens())
        out.push_back({s.box->id, {s.row, s.column}});
    return out;
}

} // namespace seat_test
