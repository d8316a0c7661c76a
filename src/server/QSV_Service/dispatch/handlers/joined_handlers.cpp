// Requests of joined master systems (see joined_handlers.h). Each create,
// replace and mode entry first takes the prefix off the ids the sender
// prefixed for this master's own resources, then caches and announces the
// sender's signals, then runs the same wall operations as a client's own
// request.
#include "joined_handlers.h"
#include "handler_shared_p.h"

#include "codec_bridge.h"
#include "mdevice_wall.h"
#include "mode_handlers.h"
#include "multi_wall.h"
#include "preview_wall.h"
#include "service_log.h"
#include "text_p.h"
#include "wall_joined.h"
#include "window_change_handlers.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ServiceCodecs/WindowRequests.h>
#include <QSV_ServiceCodecs/WindowResults.h>

namespace qsv::handlers {

namespace {

using TreeEntry = svc::WALL_WND_OPRESULT<WndOpResultTreePtr>;
using WndLog = TUSERLOG<std::list<TreeEntry>>;
using ListAnswer = CmdResultDetail<std::list<std::unique_ptr<TYPED_RESOURCE_LIST>>>;

// Refuses (and answers) a caller that is not the link's account.
bool RefuseCaller(const RequestCall &call, ResponseSlot &response, UserLogSlot *userLog)
{
    // True tells the handler that the refusal is already answered and logged, so it returns at
    // once. The joined-system handlers test this first, before a record of the request is read or
    // cached.
    if (MayServeJoinedSystem(call.user.get()))
        return false;
    AnswerStatus(response, userLog, MakeMasterResult(kStatusNotAllowed), L"not the joined system's account");
    return true;
}

// The resource headers of the request's "record" list.
TVK_RESOURCE_LIST RequestResources(const RequestCall &call)
{
    // A request that does not load, or has no "record" element, gives an empty list. The callers
    // then run no step for it and still answer.
    TVK_RESOURCE_LIST list;
    svc::Node root;
    // The list reader takes the parent and the child name, so the first "record" serves just to
    // prove that there is one and to reach its parent.
    if (LoadRequest(call, root))
        if (pugi::xml_node record = root.element().child("record"))
            xml_read_resource_list(record.parent(), "record", list);
    return list;
}

// A template because the windows of create, replace and mode requests are different types that
// share just the field spathroad.
template <class Windows> void StripWindows(const TVK_RESOURCE_LIST &interSignals, Windows &windows)
{
    for (auto &w : windows)
        StripInterPrefix(interSignals, w.spathroad);
}

// A linear scan that ignores case and skips null entries. A match means that the prefixed id is
// the sender's signal and has to keep its prefix.
bool NamesInterSignal(const TVK_RESOURCE_LIST &interSignals, const std::wstring &id)
{
    for (const auto &r : interSignals)
        if (r && EqualsNoCase(r->oid, id))
            return true;
    return false;
}

// With the prefix "INTERTVK." (9 characters), "INTERTVK.12" becomes "12", this master's own id,
// unless the sender listed "INTERTVK.12" among its signals; then it stays. An id without the
// prefix is left as it is.
void StripId(const TVK_RESOURCE_LIST &interSignals, std::wstring &id)
{
    if (IsLinkedId(id) && !NamesInterSignal(interSignals, id))
        id.erase(0, std::wstring_view(INTER_SYSTEM_PREFIX).size());
}

} // namespace

bool MayServeJoinedSystem(const INNER_ONLINE_USER_RESOURCE *user)
{
    // Passes for the administrator as well as for an account that holds the link right.
    return MayAdminister(user, RIGHT_INTER_SYSTEM_LINK);
}

void StripInterPrefix(const TVK_RESOURCE_LIST &interSignals, std::list<WND_SPATH_NODE> &road)
{
    // Source, destination and routing hops are handled alike, since the sender may have prefixed
    // this master's id at each of these places. A prefix left on would make a local device look
    // like a linked one.
    for (auto &node : road) {
        StripId(interSignals, node.src.oid);
        StripId(interSignals, node.dest.oid);
        for (auto &hop : node.routing)
            StripId(interSignals, hop.oid);
    }
}

// Works in three steps whose order matters: drop the records that may not enter, cache the rest,
// then announce what the cache took as new. The caller's list is changed on the way, so whoever
// needs the full signal list must use it before this call.
void PublishInterResources(TVK_RESOURCE_LIST &records)
{
    // Only another system's records may enter the cache this way: a record
    // under one of this master's ids would stand in for the stored one.
    records.remove_if([](const TVK_RESOURCE_PTR &r) {
        // Null entries fail this test as well and are removed, so no message below goes out
        // without a resource.
        if (r && IsLinkedId(r->oid))
            return false;
        ServiceLog(LogLevel::Warn, "PublishInterResources",
                   "a joined system's signal without the inter-system prefix was dropped: " +
                       (r ? ToUtf8(r->oid) : std::string("(none)")));
        return true;
    });
    // The call also takes the records that were cached before out of the list, so the loop below
    // announces just the new ones and clients do not get a second message for a known signal.
    CTVKResourceMgr::GetInstance().CacheResources(records, false);
    for (const auto &r : records) {
        auto msg = std::make_shared<MSG_RESOURCE>(MESSAGE_ADD_RESOURCE);
        msg->resource = r;
        BroadcastMessage(std::move(msg));
    }
}

bool HandOverJoinedParts(const INNER_ONLINE_USER_RESOURCE &user, MODE_RESOURCE &mode, MODE_RESULT &result, bool &failed)
{
    // Keyed by linked wall id; the answers of the inter-system database are matched by the same
    // key further down.
    INTER_MODE_MAP linked;
    std::list<WndOpResultTreePtr> dropped;
    // Moves the linked parts out of `mode` into `linked`; results of windows that the link cannot
    // take land in `dropped`. `untranslated` is kept apart from `failed` because the item's own
    // status below depends on this step alone.
    const bool untranslated = ResultFailed(SplitInterMode(user, mode, linked, dropped));
    failed |= untranslated;
    // Read after the split, so the result names the wall that is left for this system.
    result.oid = mode.oid;
    result.wallid = mode.wallid;
    result.open.splice(result.open.end(), dropped);
    if (!linked.empty()) {
        INTER_MODE_RESULTS answers;
        // The linked walls are sent in one call. Its overall result also serves as the status of a
        // wall for which no answer came back.
        const TVKRESULT sent = CTVKResourceMgr::GetInstance().ResDBApplyMode(linked, answers, 0);
        failed |= ResultFailed(sent);
        for (const auto &[wallId, part] : linked) {
            auto &sub = result.SubMode.emplace_back();
            sub.wallid = wallId;
            auto answer = answers.find(wallId);
            sub.status = answer != answers.end() ? answer->second : sent;
        }
    }
    // The test on `linked` keeps a mode that was empty from the start from counting as handed
    // over; it still goes the local way.
    const bool nothingLeft =
        !linked.empty() && mode.wallid.empty() && mode.windows.window.empty() && mode.slaveModes.empty();
    // The status is set here just when no local part follows; otherwise it is left for the step
    // that applies the rest. A refusal by a linked wall shows in its sub-result and in `failed`,
    // not in this status.
    if (nothingLeft)
        result.status = MakeMasterResult(untranslated ? kStatusAnyFailed : kStatusOk);
    return nothingLeft;
}

// Works on the mode in place. For a mode on a linked wall with two ordinary windows and one
// multi-device window to a local device, the wall id, the desktop fields and the two windows go,
// and the multi-device window stays.
bool DropJoinedParts(MODE_RESOURCE &mode)
{
    bool dropped = false;
    // Kept in a variable because the wall id is cleared next, while the window filter still has to
    // know what it was.
    const bool linkedWall = IsLinkedId(mode.wallid);
    if (linkedWall) {
        mode.wallid.clear();
        mode.windows.closedwndtype = {};
        mode.windows.cleararea = {};
        mode.windows.CubeDesktop = {};
        dropped = true;
    }
    const auto before = mode.windows.window.size();
    mode.windows.window.remove_if([&](const MODE_WINDOW &w) {
        // A multi-device window belongs to the device of its first hop, not to the mode's wall, so
        // the wall's being linked does not decide here. One with an empty road is kept.
        if (w.type == WT_MDEVICE)
            return !w.spathroad.empty() && IsLinkedId(w.spathroad.front().dest.oid);
        return linkedWall;
    });
    const auto slaves = mode.slaveModes.size();
    // A slave mode goes whole with its wall; the windows of the slave modes that stay are not
    // looked at.
    mode.slaveModes.remove_if([](const SLAVE_MODE &slave) { return IsLinkedId(slave.wallid); });
    return dropped || before != mode.windows.window.size() || slaves != mode.slaveModes.size();
}

void OnInterGetResBySPath(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseCaller(call, response, &userLog))
        return;
    TVK_RESOURCE_LIST items = RequestResources(call);
    if (RefuseTooManyItems(items.size(), response, userLog))
        return;
    auto *r = NewResponse<ListAnswer>(response);
    bool failed = false;
    for (const auto &item : items) {
        // A list is added for a null or failed item too, so the answer's n-th list belongs to the
        // request's n-th item.
        auto list = std::make_unique<TYPED_RESOURCE_LIST>();
        list->type = RT_SIGNAL;
        list->detail = true;
        if (item) {
            std::wstring id = item->oid;
            // A failure marks the whole answer as partly failed, but the items after it are still
            // fetched.
            if (ResultFailed(GetSignalForLink(*call.user, id, item->type, list->entries))) {
                ServiceLog(LogLevel::Debug, __func__, "error InterTVKGetResByIDAndSPATH");
                failed = true;
            }
        }
        r->record.push_back(std::move(list));
    }
    r->status = MakeMasterResult(failed ? kStatusAnyFailed : kStatusOk);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void OnInterReleaseResBySPath(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseCaller(call, response, &userLog))
        return;
    auto &mgr = CTVKResourceMgr::GetInstance();
    for (const auto &item : RequestResources(call)) {
        // Null items have no type or id to look up.
        if (!item)
            continue;
        ServiceLog(LogLevel::Debug, __func__, "InterTVKReleaseRoadBySPATH");
        // One use given back; at none, another system's record leaves the cache.
        mgr.FindResource(item->type, item->oid, 1, true, false);
    }
    // The answer is 0 whether or not the ids were found; the sender does not learn which uses were
    // given back.
    NewResponse<CRespon>(response, 0);
}

void OnInterCreateWindow(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseCaller(call, response, &userLog))
        return;
    std::list<svc::INTER_CREATE_WND_PARAM> requests;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_inter_create_list(record, requests); });
    if (RefuseTooManyItems(requests.size(), response, userLog))
        return;
    // A pass of its own over the requests, before a window is opened: a window can then show a
    // signal that came with a later request of the same call.
    for (auto &request : requests) {
        // Has to run before PublishInterResources, which takes already cached records out of the
        // list. Afterwards a known signal of the sender would be missing there, and its ids would
        // wrongly lose their prefix.
        if (request.create.windows)
            StripWindows(request.InterSignal.entries, *request.create.windows);
        PublishInterResources(request.InterSignal.entries);
    }
    auto *r = NewResponse<CmdResultDetail<std::list<svc::WALL_WND_OPRESULT<WndOpresultIndex>>>>(response);
    auto *log = NewUserLog<WndLog>(userLog);
    for (auto &request : requests) {
        WALL_WND_CREATE_RECORD &create = request.create;
        TreeEntry entry;
        entry.oid = create.oid;
        // Stands in for a missing window list, so the branches below can pass a list by reference
        // without testing for null.
        std::list<WndCreateParmInner> none;
        std::list<WndCreateParmInner> &windows = create.windows ? *create.windows : none;
        if (create.oid == PREVIEW_ID) {
            entry.status = CPreviewWall::GetInstance().CreateWnd(*call.user, windows, entry.window);
        } else if (create.oid == DVR_WALL_ID) {
            // Nothing is opened for this wall id; the entry reports success with no windows.
            entry.status = MakeMasterResult(kStatusOk);
        } else if (create.oid.empty()) {
            // An empty wall id means multi-device windows, which belong to no wall. With no
            // windows to open, the entry succeeds without a call to the engine.
            entry.status = windows.empty() ? MakeMasterResult(kStatusOk)
                                           : CMDeviceWall::GetInstance().CreateWnd(*call.user, windows, entry.window);
        } else if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(create.oid)) {
            entry.status = wall->OpenWnd(*call.user, windows, SelectionOf(create), entry.window);
        } else {
            // An unknown wall fails just its own entry; the requests after it still run.
            entry.status = MakeMasterResult(kStatusNoWall);
        }
        log->record.push_back(std::move(entry));
    }
    // The log keeps the full result trees, and the response gets the short form with the windows'
    // indexes made from them. False when an entry failed.
    const bool ok = SummariseWalls(log->record, r->record);
    r->status = log->status = MakeMasterResult(ok ? kStatusOk : kStatusAnyFailed);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void OnInterReplaceWindow(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseCaller(call, response, &userLog))
        return;
    std::list<svc::INTER_REPLACE_WND_PARAM> requests;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_inter_replace_list(record, requests); });
    if (RefuseTooManyItems(requests.size(), response, userLog))
        return;
    for (auto &request : requests) {
        // Same order as for create: strip while the signal list is still complete, then publish,
        // which shortens it.
        StripWindows(request.InterSignal.entries, request.window);
        PublishInterResources(request.InterSignal.entries);
    }
    auto *r = NewResponse<CmdResultDetail<std::list<svc::WALL_WND_OPRESULT<WndOpResult>>>>(response);
    auto *log = NewUserLog<WndLog>(userLog);
    for (auto &request : requests) {
        TreeEntry entry;
        entry.oid = request.oid;
        // The choice differs from create: an id that is neither the preview nor a known wall goes
        // to the multi-device wall, so there is no answer for a missing wall here.
        if (request.oid == PREVIEW_ID)
            entry.status = CPreviewWall::GetInstance().ReplaceWnd(*call.user, request.window, entry.window);
        else if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(request.oid))
            entry.status = wall->ReplaceWnd(*call.user, request.window, entry.window);
        else
            entry.status = CMDeviceWall::GetInstance().ReplaceWnd(*call.user, request.window, entry.window);
        log->record.push_back(std::move(entry));
    }
    const bool ok = SummariseWalls(log->record, r->record);
    r->status = log->status = MakeMasterResult(ok ? kStatusOk : kStatusAnyFailed);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void OnInterApplyMode(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseCaller(call, response, &userLog))
        return;
    std::list<svc::INTER_MODE_RESOURCE> requests;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_inter_mode_list(record, requests); });
    if (RefuseTooManyItems(requests.size(), response, userLog))
        return;
    std::vector<ModeRequestItem> items;
    for (auto &request : requests) {
        // Slave modes carry windows of their own, so their roads are stripped too. This has to
        // precede publishing, as the signal list shrinks there.
        if (request.mode) {
            StripWindows(request.InterSignal.entries, request.mode->windows.window);
            for (auto &slave : request.mode->slaveModes)
                StripWindows(request.InterSignal.entries, slave.windows.window);
        }
        PublishInterResources(request.InterSignal.entries);
        // Added for a request without a mode as well, so the items keep the order of the requests.
        items.push_back({request.mode, {}, {}});
    }
    // The modes apply on this system only: what the sender's link split off
    // for other systems is not in them.
    ApplyModes(*call.user, CMultiWall::GetInstance(), items, response, userLog, false, true);
}

} // namespace qsv::handlers
