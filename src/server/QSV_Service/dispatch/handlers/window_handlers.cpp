// Window handlers: open and close windows on walls. A request holds one
// entry per wall; each wall is asked once and fills one result tree per
// window into the user-log record, whose summaries make the response. A wall
// id that no wall has answers {0x2011, 0x10001} for that wall while the
// others go on; a failed window sets its wall's status to {1, 0x10001}, and
// any failed wall makes the whole answer {1, 0x10001}. An open that would
// show a single-window ("DIST") signal twice stops there: that entry and
// those behind it answer {0x3015, 0x10001} and open nothing.
#include "handlers.h"
#include "handler_shared_p.h"

#include "codec_bridge.h"
#include "window_change_handlers.h"
#include "mdevice_wall.h"
#include "multi_wall.h"
#include "preview_wall.h"
#include "wall_joined.h"
#include "text_p.h"
#include "wnd_checks.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>
#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ServiceCodecs/WindowRequests.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <type_traits>

namespace qsv::handlers {

namespace {

// A window the caller may not operate.
constexpr std::uint32_t kStatusNoWndRight = 0x3002;
// A signal that may be shown in one window of the system only: a window
// shows it already, or the entry asks for two.
constexpr std::uint32_t kStatusSingleWindowSignalShown = 0x3015;

using TreeEntry = svc::WALL_WND_OPRESULT<WndOpResultTreePtr>;
using WndLog = TUSERLOG<std::list<TreeEntry>>;

// The model a signal may be shown with in one window of the system only.
const std::wstring kSingleWindowSignalModel = L"DIST";

bool IsSingleWindowSignal(const std::wstring &id)
{
    auto record = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(
        CTVKResourceMgr::GetInstance().GetResource(RT_SIGNAL, id, 1, false));
    return record && record->model == kSingleWindowSignalModel;
}

bool RoadShowsSingleWindowSignal(const std::list<WND_SPATH_NODE> &road)
{
    for (const auto &n : road) {
        if (!n.src.oid.empty() && IsSingleWindowSignal(n.src.oid))
            return true;
        for (const auto &hop : n.routing)
            if (!hop.oid.empty() && IsSingleWindowSignal(hop.oid))
                return true;
    }
    return false;
}

// Whether a window of such a signal is open on any wall.
bool IsDistSignalShown()
{
    static std::mutex serial;
    std::lock_guard lock(serial);
    for (const auto &wall : CMultiWall::GetInstance().AllWalls()) {
        std::shared_lock wndLock(wall->WndMgr().Lock());
        for (const auto &w : wall->WndMgr().Windows())
            if (RoadShowsSingleWindowSignal(w->spathroad))
                return true;
    }
    return false;
}

// ---- multi-device windows -------------------------------------------------------
// A close of the multi-device and KVM windows; quiet: ids that name none of
// them answer nothing (they may be other walls' windows).
TVKRESULT CloseMDeviceWnds(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what, bool force, bool quiet,
                           std::list<WndOpResultTreePtr> &results)
{
    MDeviceCloseRequest request;
    request.what = what;
    request.includeKvm = force;
    request.quietMissing = quiet;
    return CMDeviceWall::GetInstance().CloseWnd(user, request, results);
}

// The close ids that stand for every wall (and, beyond them, the
// multi-device and preview walls).
bool IsAllWallsId(const std::wstring &id)
{
    return id == NIL_ID || id == NIL_ID_M || id == NIL_ID_P || id == NIL_ID_M_P;
}

// ---- walls of joined systems ("INTERTVK."): through the inter-system link ----------
bool RouteToJoinedSystem(const INNER_ONLINE_USER_RESOURCE &user, const WALL_WND_CREATE_RECORD &request,
                         TreeEntry &entry)
{
    if (!IsLinkedId(request.oid))
        return false;
    entry.status = SendInterCreateWnd(user, request, entry.window);
    return true;
}
bool RouteToJoinedSystem(const CLOSE_WND_PARAM &request, TreeEntry &entry)
{
    if (!IsLinkedId(request.oid))
        return false;
    entry.status = SendInterCloseWnd(request, entry.window);
    return true;
}
// ---- end of the joined-system routes -----------------------------------------------

} // namespace

void OnCreateWindow(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *r = NewResponse<CmdResultDetail<std::list<svc::WALL_WND_OPRESULT<WndOpresultIndex>>>>(response);
    auto *log = NewUserLog<WndLog>(userLog);
    WALL_WND_CREATE_LIST requests;
    ReadRecordList(call, [&](svc::Node &record) { xml_read_wall_wnd_create_list(record.element(), requests); });
    // One request opens at most as many windows as any bulk request holds.
    size_t windowCount = 0;
    for (const auto &request : requests)
        windowCount += request.windows ? request.windows->size() : 0;
    if (RefuseTooManyItems(windowCount, response, userLog))
        return;
    bool stopped = false;
    bool joinedFailed = false;
    std::size_t stopAt = 0;
    for (auto &request : requests) {
        TreeEntry entry;
        entry.oid = request.oid;
        std::list<WndCreateParmInner> empty;
        std::list<WndCreateParmInner> &windows = request.windows ? *request.windows : empty;
        if (request.oid == PREVIEW_ID) {
            // The preview wall: its own engine answers for the windows.
            entry.status = CPreviewWall::GetInstance().CreateWnd(*call.user, windows, entry.window);
            log->record.push_back(std::move(entry));
            continue;
        }
        if (request.oid == DVR_WALL_ID) {
            // The recorder wall: nothing to open.
            entry.status = MakeMasterResult(kStatusOk);
            log->record.push_back(std::move(entry));
            continue;
        }
        if (request.oid.empty()) {
            // Multi-device and KVM windows: no wall holds them. Those whose
            // output is another system's device open there, through the
            // link; a failure there fails the request whatever the rest does.
            const TVKRESULT joined = SendInterCreateWndOnLink(*call.user, windows, entry.window);
            joinedFailed |= ResultFailed(joined);
            entry.status = MakeMasterResult(ResultFailed(joined) ? kStatusAnyFailed : kStatusOk);
            if (!windows.empty())
                entry.status = CMDeviceWall::GetInstance().CreateWnd(*call.user, windows, entry.window);
            log->record.push_back(std::move(entry));
            continue;
        }
        std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(request.oid);
        if (!wall && RouteToJoinedSystem(*call.user, request, entry)) {
            log->record.push_back(std::move(entry));
            continue;
        }
        if (!wall) {
            entry.status = MakeMasterResult(kStatusNoWall);
            log->record.push_back(std::move(entry));
            continue;
        }
        // A signal that may be shown once in the whole system stops the
        // request when a window already shows one, looked at again for each
        // entry (an earlier entry may have opened one on another wall), or
        // when the entry asks for more than one.
        size_t single = 0;
        for (const auto &w : windows)
            single += RoadShowsSingleWindowSignal(w.spathroad) ? 1 : 0;
        if (single > 1 || (single > 0 && IsDistSignalShown())) {
            stopped = true;
            stopAt = log->record.size();
            break;
        }
        entry.status = wall->OpenWnd(*call.user, windows, SelectionOf(request), entry.window);
        log->record.push_back(std::move(entry));
    }
    if (stopped) {
        // Nothing is opened for the stopping entry nor for any behind it:
        // each fails with the reason, under its wall in the user log, so
        // the result window and the log say why. Entries handled before
        // keep their results.
        for (auto it = std::next(requests.begin(), static_cast<std::ptrdiff_t>(stopAt)); it != requests.end(); ++it) {
            TreeEntry entry;
            entry.oid = it->oid;
            entry.status = MakeMasterResult(kStatusSingleWindowSignalShown);
            log->record.push_back(std::move(entry));
        }
    }
    const bool ok = SummariseWalls(log->record, r->record) && !joinedFailed;
    if (stopped) {
        // The answer's entries from the stopping one on carry no wall id,
        // as clients have always read them.
        for (auto it = std::next(r->record.begin(), static_cast<std::ptrdiff_t>(stopAt)); it != r->record.end(); ++it)
            it->oid.clear();
    }
    r->status = log->status = MakeMasterResult(ok ? kStatusOk : kStatusAnyFailed);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void OnCloseWindow(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *r = NewResponse<CmdResultDetail<std::list<svc::WALL_WND_OPRESULT<WndOpResult>>>>(response);
    auto *log = NewUserLog<WndLog>(userLog);
    std::list<CLOSE_WND_PARAM> requests;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_close_wnd_list(record, requests); });
    std::set<std::wstring> groupUnion;
    std::set<std::wstring> modeUnion;
    bool lastPrefix = false;
    bool lastForce = false;
    for (const auto &request : requests) {
        TreeEntry entry;
        entry.oid = request.oid;
        groupUnion.insert(request.group.begin(), request.group.end());
        modeUnion.insert(request.mode.begin(), request.mode.end());
        lastPrefix = request.closeWndByGroupPrefix;
        lastForce = request.force;
        if (request.oid == DVR_WALL_ID) {
            entry.status = MakeMasterResult(kStatusOk); // the recorder wall: nothing to close
        } else if (request.oid.empty()) {
            entry.status = CloseMDeviceWnds(*call.user, SelectionOf(request), request.force, false, entry.window);
        } else if (request.oid == PREVIEW_ID) {
            entry.status =
                CPreviewWall::GetInstance().CloseWnd(*call.user, SelectionOf(request), request.force, entry.window);
        } else if (IsAllWallsId(request.oid)) {
            // Every wall of this master.
            entry.status = CMultiWall::GetInstance().CloseWndOnAllWalls(*call.user, SelectionOf(request),
                                                                        request.force, entry.window);
            // The multi-device windows too; their results do not make the status.
            if (request.oid == NIL_ID_M || request.oid == NIL_ID_M_P)
                CloseMDeviceWnds(*call.user, SelectionOf(request), request.force, true, entry.window);
            // And the preview wall's ("P" ids); ids the walls held are no
            // failure there.
            if (request.oid == NIL_ID_P || request.oid == NIL_ID_M_P)
                CPreviewWall::GetInstance().CloseWnd(*call.user, SelectionOf(request), request.force, entry.window,
                                                     true);
        } else {
            std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(request.oid);
            if (!wall && RouteToJoinedSystem(request, entry))
                ; // closed through the inter-system link
            else
                entry.status =
                    wall ? wall->CloseWnd(*call.user, request, entry.window) : MakeMasterResult(kStatusNoWall);
        }
        log->record.push_back(std::move(entry));
    }
    // The groups and modes the entries named close on the multi-device
    // windows as well, whichever wall the entries were for.
    if (!log->record.empty() && (!groupUnion.empty() || !modeUnion.empty())) {
        WndSelection unions;
        (lastPrefix ? unions.groupPrefixes : unions.groups) = groupUnion;
        unions.modes = modeUnion;
        TreeEntry &first = log->record.front();
        const TVKRESULT status = CloseMDeviceWnds(*call.user, unions, lastForce, false, first.window);
        if (ResultFailed(status))
            first.status = status;
    }
    const bool ok = SummariseWalls(log->record, r->record);
    r->status = log->status = MakeMasterResult(ok ? kStatusOk : kStatusAnyFailed);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

} // namespace qsv::handlers

namespace qsv::handlers {

void OnMoveWindow(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *r = NewResponse<CmdResultDetail<std::list<svc::WALL_WND_OPRESULT<WndOpResult>>>>(response);
    auto *log = NewUserLog<WndLog>(userLog);
    std::list<svc::WALL_MOVE_WND_ENTRY> requests;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_move_wnd_list(record, requests); });
    for (auto &request : requests) {
        TreeEntry entry;
        entry.oid = request.oid;
        if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(request.oid)) {
            entry.status = wall->MoveWnd(*call.user, request.window, entry.window);
        } else if (IsLinkedId(request.oid)) {
            std::list<INNER_MOVE_WND_PARAM> moves;
            if (request.window)
                moves = *request.window;
            std::list<WndOpResult> results;
            entry.status = CTVKResourceMgr::GetInstance().MoveMultiWnd(request.oid, moves, results);
            for (const auto &one : results) {
                auto tree = std::make_unique<WndOpResultTree>();
                tree->status = one.status;
                tree->handle = one.handle;
                entry.window.push_back(std::move(tree));
            }
        } else {
            entry.status = MakeMasterResult(kStatusNoWall);
        }
        log->record.push_back(std::move(entry));
    }
    const bool ok = SummariseWalls(log->record, r->record);
    r->status = log->status = MakeMasterResult(ok ? kStatusOk : kStatusAnyFailed);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

namespace {

// Whether the caller may see every signal a polling entry would cycle
// through: its first signal and the members of its signal polling.
bool SeesPolledSignals(CallerView &view, const WND_POLLING_INFO &info)
{
    if (!info.polling_preID.empty() && !view.Sees(RT_SIGNAL, info.polling_preID))
        return false;
    if (info.polingID.empty())
        return true;
    auto poll = std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(
        CTVKResourceMgr::GetInstance().GetResource(RT_SIGNALPOLL, info.polingID));
    if (!poll)
        return true; // the polling itself finds nothing to show
    for (const auto &member : poll->items)
        if (!view.Sees(RT_SIGNAL, member.signalId))
            return false;
    return true;
}

// The entries of one wall's polling request the caller may make: each names
// a window lying where the caller may operate (starting, pausing or stopping
// another user's polling elsewhere is refused as a move there is) and
// signals the caller sees. True when an entry was left out.
bool KeepPermittedPolling(const INNER_ONLINE_USER_RESOURCE &user, CallerView &view, CWall &wall,
                          std::list<svc::INNER_SET_WND_POLLING_PARAM> &entries)
{
    bool refused = false;
    std::set<uint32_t> outside; // windows lying where the caller may not operate
    {
        std::shared_lock wallLock(wall.Lock());
        std::shared_lock wndLock(wall.WndMgr().Lock());
        for (const auto &entry : entries)
            if (WndPtr w = wall.WndMgr().FindWnd(entry.handle); w && !CanOperateRect(user, wall.Id(), w->rect))
                outside.insert(entry.handle);
    }
    // The signals are looked up with no wall lock held.
    for (auto it = entries.begin(); it != entries.end();) {
        bool allowed = !outside.count(it->handle);
        for (const auto &info : it->pollingWndInfo)
            allowed = allowed && SeesPolledSignals(view, info);
        if (allowed) {
            ++it;
        } else {
            refused = true;
            it = entries.erase(it);
        }
    }
    return refused;
}

} // namespace

void OnWndPolling(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *r = NewResponse<CmdResultDetail<std::list<svc::WALL_WND_OPRESULT<WndOpResult>>>>(response);
    auto *log = NewUserLog<WndLog>(userLog);
    std::list<svc::WALL_POLLING_WND_ENTRY> requests;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_wnd_polling_list(record, requests); });
    CallerView view(call.user.get());
    for (const auto &request : requests) {
        TreeEntry entry;
        entry.oid = request.oid;
        std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(request.oid);
        if (!wall) {
            entry.status = MakeMasterResult(kStatusNoWall);
        } else if (!request.window) {
            entry.status = MakeMasterResult(kStatusOk);
        } else {
            std::list<svc::INNER_SET_WND_POLLING_PARAM> permitted = *request.window;
            const bool refused = call.user && KeepPermittedPolling(*call.user, view, *wall, permitted);
            entry.status = wall->SetWndPolling(permitted);
            if (refused)
                entry.status = MakeMasterResult(kStatusNoWndRight);
        }
        log->record.push_back(std::move(entry));
    }
    const bool ok = SummariseWalls(log->record, r->record);
    r->status = log->status = MakeMasterResult(ok ? kStatusOk : kStatusAnyFailed);
}

} // namespace qsv::handlers
