// Handlers of requests that read or change open windows (see
// window_change_handlers.h).
#include "window_change_handlers.h"
#include "handler_shared_p.h"

#include "codec_bridge.h"
#include "mdevice_wall.h"
#include "multi_wall.h"
#include "preview_wall.h"
#include "wall_joined.h"
#include "text_p.h"
#include "wnd_messages.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/WindowRequests.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <shared_mutex>

namespace svc {

// The answers and user-log records of the window listing and road query:
// one "item" per wall inside "record".
struct EnumWndAnswer {
    std::list<std::unique_ptr<ENUM_WND_LIST>> walls;
};
struct EnumWndLogRecord {
    std::list<EnumWndParam> entries;
};
struct SpathRoadAnswer {
    std::list<WALL_WINDOW_SPATHROAD> walls;
};
struct SpathRoadLogRecord {
    std::list<QUERY_WINDOW_SPATHROAD_PARAM> entries;
};

// The answer of a replace: one "item" per wall with its windows' results.
struct ReplaceAnswer {
    std::list<WALL_WND_OPRESULT<WndOpResult>> walls;
};
inline void xml_write_record_value(pugi::xml_node e, const ReplaceAnswer &v)
{
    Node n(e, 1);
    xml_write_wall_opresult_list(n, v.walls);
}

inline void xml_write_record_value(pugi::xml_node e, const EnumWndAnswer &v)
{
    Node n(e, 1);
    xml_write_enum_wnd_list(n, v.walls);
}
inline void xml_write_record_value(pugi::xml_node e, const EnumWndLogRecord &v)
{
    Node n(e, 1);
    xml_write_enum_wnd_param_list(n, v.entries);
}
inline void xml_write_record_value(pugi::xml_node e, const SpathRoadAnswer &v)
{
    Node n(e, 1);
    xml_write_wall_window_spathroad_list(n, v.walls);
}
inline void xml_write_record_value(pugi::xml_node e, const SpathRoadLogRecord &v)
{
    Node n(e, 1);
    xml_write_spathroad_query_list(n, v.entries);
}

} // namespace svc

namespace qsv::handlers {

namespace {

constexpr std::uint32_t kStatusNoSuchWnd = 0x3001;

// The windows of a window list as clients list them: a split window once,
// by its first member, with the group's rectangle; the client view of the
// road unless the whole road is asked for. Takes the list's lock shared.
void ListWnds(CWallWndMgr &wnds, bool fullRoad, uint32_t desktopMode, std::list<TVK_WINDOW> &out)
{
    std::shared_lock wndLock(wnds.Lock());
    wnds.ListWnds(out, desktopMode, true);
    if (fullRoad)
        return;
    for (auto &w : out) {
        std::list<WND_SPATH_NODE> road;
        MakeClientRoad(w.type, w.spathroad, road);
        w.spathroad = std::move(road);
    }
}

void ListWallWnds(CWall &wall, bool fullRoad, uint32_t desktopMode, std::list<TVK_WINDOW> &out)
{
    std::shared_lock wallLock(wall.Lock());
    ListWnds(wall.WndMgr(), fullRoad, desktopMode, out);
}

// Takes out of a replace on no wall the entries of other systems' windows:
// no multi-device window here has the entry's id, and its road's first hop
// leads to a linked device.
std::list<INNER_REPLACED_WND_PARAM> TakeJoinedSystemsWnds(std::list<INNER_REPLACED_WND_PARAM> &request)
{
    std::list<INNER_REPLACED_WND_PARAM> joined;
    CWallWndMgr &here = CMDeviceWall::GetInstance().WndMgr();
    std::shared_lock wndLock(here.Lock());
    for (auto it = request.begin(); it != request.end();) {
        const auto next = std::next(it);
        const bool ours = it->handle >= 0 && here.FindWnd(static_cast<uint32_t>(it->handle));
        if (!ours && !it->spathroad.empty() && IsLinkedId(it->spathroad.front().dest.oid))
            joined.splice(joined.end(), request, it);
        it = next;
    }
    return joined;
}

} // namespace

void OnEnumAllWindow(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *log = NewUserLog<TUSERLOG<svc::EnumWndLogRecord>>(userLog);
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_enum_wnd_list(record, log->record.entries); });
    auto *r = NewResponse<CmdResultDetail<svc::EnumWndAnswer>>(response);
    for (const auto &entry : log->record.entries) {
        auto listed = std::make_unique<svc::ENUM_WND_LIST>();
        listed->oid = entry.oid;
        // The preview wall is in no registry: its own list, never the
        // multi-device windows.
        if (entry.oid == PREVIEW_ID) {
            ListWnds(CPreviewWall::GetInstance().WndMgr(), entry.fullspath, entry.WallDesktopmode, listed->window);
            r->record.walls.push_back(std::move(listed));
            continue;
        }
        if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(entry.oid)) {
            ListWallWnds(*wall, entry.fullspath, entry.WallDesktopmode, listed->window);
            r->record.walls.push_back(std::move(listed));
            continue;
        }
        // The multi-device and KVM windows (an id no wall has), then other
        // systems' windows, asked for only when the request wants them.
        if (!IsLinkedId(entry.oid)) {
            CMDeviceWall::GetInstance().EnumWnd(call.user.get(), entry.WallDesktopmode, listed->window,
                                                entry.fullspath);
        }
        TVK_WINDOW_LIST others;
        TVKRESULT status = MakeMasterResult(kStatusOk);
        if (entry.InterSignal)
            status = CTVKResourceMgr::GetInstance().EnumAllWindow(entry.oid, entry.fullspath, others,
                                                                  static_cast<int>(entry.WallDesktopmode), true);
        // Other systems that cannot be listed (no link) leave this master's
        // own windows in the answer; a joined system's wall is left out.
        if (ResultFailed(status) && IsLinkedId(entry.oid))
            continue;
        for (const auto &w : others)
            if (w)
                listed->window.push_back(*w);
        r->record.walls.push_back(std::move(listed));
    }
    // A wall whose listing failed is only missing from the answer.
    r->status = log->status = MakeMasterResult(kStatusOk);
}

void OnGetSpathRoad(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *log = NewUserLog<TUSERLOG<svc::SpathRoadLogRecord>>(userLog);
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_spathroad_query_list(record, log->record.entries); });
    auto *r = NewResponse<CmdResultDetail<svc::SpathRoadAnswer>>(response);
    bool allFound = true;
    for (const auto &entry : log->record.entries) {
        svc::WALL_WINDOW_SPATHROAD &out = r->record.walls.emplace_back();
        out.oid = entry.oid;
        // The empty id names the windows on no wall; an id no wall has, the
        // preview wall's. The wall's lock goes before its list's.
        std::shared_ptr<CWall> wall = entry.oid.empty() ? nullptr : CMultiWall::GetInstance().FindWall(entry.oid);
        std::shared_lock<plexa::os::WriterPreferringLock> wallLock;
        if (wall)
            wallLock = std::shared_lock(wall->Lock());
        CWallWndMgr &wnds = wall                ? wall->WndMgr()
                            : entry.oid.empty() ? CMDeviceWall::GetInstance().WndMgr()
                                                : CPreviewWall::GetInstance().WndMgr();
        std::shared_lock wndLock(wnds.Lock());
        bool found = true;
        for (uint32_t handle : entry.window) {
            svc::WINDOW_SPATHROAD &one = out.window.emplace_back();
            one.handle = handle;
            WndPtr w = wnds.FindWnd(handle);
            if (!w) {
                one.status = MakeMasterResult(kStatusNoSuchWnd);
                found = false;
                continue;
            }
            MakeClientRoad(w->type, w->spathroad, one.spathroad);
            one.status = MakeMasterResult(kStatusOk);
        }
        out.status = MakeMasterResult(found ? kStatusOk : kStatusAnyFailed);
        allFound &= found;
    }
    r->status = log->status = MakeMasterResult(allFound ? kStatusOk : kStatusAnyFailed);
}

void OnReplaceWindow(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    // The log keeps each window's whole result (the device steps, the
    // signals no road was found for), as an open's does: the details a
    // client shows for a refused replace are read from it. The answer
    // carries each window's status.
    auto *log = NewUserLog<TUSERLOG<std::list<svc::WALL_WND_OPRESULT<WndOpResultTreePtr>>>>(userLog);
    std::list<svc::WALL_REPLACE_WND_ENTRY> requests;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_replaced_wnd_list(record, requests); });
    for (auto &request : requests) {
        auto &wallResult = log->record.emplace_back();
        wallResult.oid = request.oid;
        std::list<WndOpResultTreePtr> &trees = wallResult.window;
        std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(request.oid);
        if (request.oid == PREVIEW_ID) {
            wallResult.status = CPreviewWall::GetInstance().ReplaceWnd(
                *call.user, request.window ? *request.window : std::list<INNER_REPLACED_WND_PARAM>{}, trees);
        } else if (!wall && !IsLinkedId(request.oid) && request.window) {
            // Multi-device and KVM windows: no wall holds them. Those of
            // other systems' devices go through the inter-system link first,
            // as in an open (the replace here gives back the linked records
            // the link taught, which their translation needs); the rest are
            // this master's. A failure of either part fails the entry.
            std::list<INNER_REPLACED_WND_PARAM> joined = TakeJoinedSystemsWnds(*request.window);
            const bool anyJoined = !joined.empty();
            TVKRESULT linked = MakeMasterResult(kStatusOk);
            if (anyJoined)
                linked = SendInterReplaceWnd(*call.user, request.oid, joined, trees);
            wallResult.status = linked;
            // (An entry with no window at all is the multi-device walls' to answer.)
            if (!request.window->empty() || !anyJoined) {
                const TVKRESULT here = CMDeviceWall::GetInstance().ReplaceWnd(*call.user, *request.window, trees);
                wallResult.status = ResultFailed(linked) ? linked : here;
            }
        } else if (!wall && request.window) // a joined system's wall: through the inter-system link
            wallResult.status = SendInterReplaceWnd(*call.user, request.oid, *request.window, trees);
        else if (!wall)
            wallResult.status = MakeMasterResult(kStatusNoWall);
        else if (request.window)
            wallResult.status = wall->ReplaceWnd(*call.user, *request.window, trees);
        else
            wallResult.status = MakeMasterResult(kStatusOk);
    }
    auto *r = NewResponse<CmdResultDetail<svc::ReplaceAnswer>>(response);
    // A wall with a failed window fails, and the request with it.
    const bool ok = SummariseWalls(log->record, r->record.walls);
    r->status = log->status = MakeMasterResult(ok ? kStatusOk : kStatusAnyFailed);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void OnSetWindowOption(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    ::WINDOW_OPTION request;
    ReadRecordList(call, [&](svc::Node &record) { xml_read_window_option(record.element(), request); });
    std::list<uint32_t> ids = request.list;
    if (request.handle != 0xFFFFFFFFu)
        ids.push_back(request.handle);
    auto *log = NewUserLog<TUSERLOG<std::list<::OpStatTree>>>(userLog);
    auto *r = NewResponse<CmdResultDetail<::WINDOW_OPTION>>(response);
    TVKRESULT status = MakeMasterResult(kStatusOk);
    if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(request.wallid))
        status = wall->SetWndOption(*call.user, ids, request.option, log->record);
    else if (IsLinkedId(request.wallid))
        status = CTVKResourceMgr::GetInstance().SetWndOption(request, log->record);
    r->status = log->status = status;
}

void OnSetWindowStyle(const RequestCall &, ResponseSlot &response, UserLogSlot &userLog)
{
    // Styles change through window options (0x3011): this request changes
    // no window, so it is refused rather than answered as done.
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed),
                 L"window styles are set through window options (0x3011); this request changes nothing");
}

TVKRESULT SetWallEchoes(CMultiWall &walls, const std::list<svc::ECHO_SWITCH_ENTRY> &entries,
                        std::list<::OpStatTree> &steps)
{
    bool allDone = true;
    for (const auto &entry : entries) {
        std::shared_ptr<CWall> wall = walls.FindWall(entry.wallid);
        ::OpStatTree &op = steps.emplace_back();
        op.type = RT_WALL;
        op.oid = entry.wallid;
        op.action = L"echo";
        if (!wall) {
            // The row names the wall that was not switched.
            op.status = MakeMasterResult(kNoWall);
            allDone = false;
            continue;
        }
        if (ResultFailed(wall->SetEcho(entry.Hd, op)))
            allDone = false;
    }
    return MakeMasterResult(allDone ? kStatusOk : kStatusAnyFailed);
}

void OnSetWallEcho(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::ECHO_SWITCH_ENTRY> entries;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_echo_switch_list(record, entries); });
    auto *log = NewUserLog<TUSERLOG<std::list<::OpStatTree>>>(userLog);
    log->status = SetWallEchoes(CMultiWall::GetInstance(), entries, log->record);
    NewResponse<CRespon>(response, log->status);
}

} // namespace qsv::handlers
