// Mode applications (see mode_handlers.h). The handlers read their request
// lists with the codecs' readers and hand ApplyModes the modes they name;
// the walls do the work (CWall::ApplyMode, walls/mode_apply/wall_mode.cpp).
//
// A mode whose wall is gone is applied where its slave modes' walls are, or
// (its device windows only) on the registry's first wall; the built-in modes
// power or clear walls. The parts of a mode on joined systems' walls
// ("INTERTVK.") are handed to the inter-system link before the rest is
// applied here; a preview shows only the local part and fails the mode
// ({0x4005}), since another system's walls cannot show it.
#include "mode_handlers.h"
#include "handler_shared_p.h"

#include "codec_bridge.h"
#include "joined_handlers.h"
#include "multi_wall.h"
#include "service_log.h"
#include "text_p.h"
#include "wall_mode.h"
#include "wall_mirror_mgr.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace qsv::handlers {

namespace {

using ModeLog = TUSERLOG<std::list<MODE_RESULT>>;

constexpr std::uint32_t kModeNotFound = 0x2006;
constexpr std::uint32_t kJoinedPartNotPreviewed = 0x4005;

// A mode a client sends whole (0x3013, 0x3018) may not pass for a built-in
// one: those act on every wall and are applied by their id only.
bool NamesBuiltInMode(const MODE_RESOURCE &mode) { return IsTVKDefault(mode.oid) || IsTVKDefault(mode.wallid); }

// The answer of every mode request: 1 when any item failed, else 0, in the
// response and in the user-log record.
void AnswerModes(ModeLog *log, bool failed, ResponseSlot &response)
{
    log->status = MakeMasterResult(failed ? kStatusAnyFailed : kStatusOk);
    NewResponse<CRespon>(response, log->status);
}

// The request's "record" as a codec node, or a null node.
svc::Node RecordNode(const RequestCall &call)
{
    svc::Node root;
    if (!LoadRequest(call, root))
        return {};
    return svc::Node(root.element().child("record"), 1);
}

// A mode the resource manager holds and the caller may see (a mode outside
// the caller's view is not found, as in its enumerations): a copy, since
// applying sorts its windows and the stored record is shared.
// `readFailure` (when given) takes the store's failure of a read that failed.
std::shared_ptr<MODE_RESOURCE> GetModeById(CallerView &view, int type, const std::wstring &id,
                                           TVKRESULT *readFailure = nullptr)
{
    if (readFailure)
        *readFailure = 0;
    if (!view.Sees(type, id))
        return nullptr;
    auto found = std::dynamic_pointer_cast<MODE_RESOURCE>(
        CTVKResourceMgr::GetInstance().GetResource(type, id, 1, false, true, false, false, readFailure));
    return found ? std::make_shared<MODE_RESOURCE>(*found) : nullptr;
}

// The requested item of a mode looked up by id: the mode, or the id and the
// store's failure when its read failed.
ModeRequestItem ModeItemById(CallerView &view, const std::wstring &id, std::wstring groupId = {})
{
    ModeRequestItem item{nullptr, std::move(groupId), {}, id, 0};
    item.mode = GetModeById(view, RT_MODE, id, &item.readFailure);
    return item;
}

bool IsWallFreeWindow(const MODE_WINDOW &w) { return w.type == WT_MDEVICE || w.type == WT_KVM; }

// The stand-in for a mode whose own wall is gone: the header and extra
// values of the mode, its multi-device closes and desktop list moved over,
// and its device and KVM windows (which need no wall).
std::shared_ptr<MODE_RESOURCE> DerivedMode(MODE_RESOURCE &mode)
{
    auto d = std::make_shared<MODE_RESOURCE>();
    static_cast<TVK_RESOURCE &>(*d) = static_cast<const TVK_RESOURCE &>(mode);
    d->windows.ModeMDeviceVideoClose = std::move(mode.windows.ModeMDeviceVideoClose);
    d->windows.ModeMDeviceAudioClose = std::move(mode.windows.ModeMDeviceAudioClose);
    d->windows.CubeDesktop = std::move(mode.windows.CubeDesktop);
    mode.windows.ModeMDeviceVideoClose.clear();
    mode.windows.ModeMDeviceAudioClose.clear();
    mode.windows.CubeDesktop.clear();
    d->extra = mode.extra;
    return d;
}

void AppendWallFreeWindows(const MODE_RESOURCE &from, MODE_RESOURCE &to)
{
    for (const auto &w : from.windows.window)
        if (IsWallFreeWindow(w))
            to.windows.window.push_back(w);
}

// Applies one mode; the result's status and whether it counts as failed.
bool ApplyOne(const INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls, ModeRequestItem &item, MODE_RESULT &result,
              bool preview)
{
    MODE_RESOURCE &mode = *item.mode;
    result.oid = mode.oid;
    result.wallid = mode.wallid;

    std::shared_ptr<MODE_RESOURCE> applied = item.mode;
    std::shared_ptr<CWall> wall = walls.FindWall(mode.wallid);
    bool failed = false;
    if (!wall) {
        // The first slave mode whose wall exists takes the mode's place.
        auto slave = mode.slaveModes.begin();
        for (; slave != mode.slaveModes.end(); ++slave)
            if ((wall = walls.FindWall(slave->wallid)))
                break;
        if (wall) {
            auto d = DerivedMode(mode);
            const auto desktops = std::move(d->windows.CubeDesktop);
            const auto video = std::move(d->windows.ModeMDeviceVideoClose);
            const auto audio = std::move(d->windows.ModeMDeviceAudioClose);
            d->windows = slave->windows;
            d->windows.CubeDesktop = desktops;
            d->windows.ModeMDeviceVideoClose = video;
            d->windows.ModeMDeviceAudioClose = audio;
            d->wallid = slave->wallid;
            AppendWallFreeWindows(mode, *d);
            d->slaveModes.assign(std::next(slave), mode.slaveModes.end());
            applied = d;
        } else {
            std::vector<std::shared_ptr<CWall>> all = walls.AllWalls();
            if (!all.empty()) {
                auto d = DerivedMode(mode);
                auto record = all.front()->Record();
                d->wallid = record ? record->oid : std::wstring();
                AppendWallFreeWindows(mode, *d);
                d->slaveModes = std::move(mode.slaveModes);
                mode.slaveModes.clear();
                applied = d;
                wall = all.front();
                if (d->windows.window.empty() && d->slaveModes.empty() && d->windows.ModeMDeviceAudioClose.empty() &&
                    !IsLastMode(mode.oid)) {
                    result.status = MakeMasterResult(kNoWall);
                    failed = true;
                    wall.reset();
                }
            } else if (!IsLastMode(mode.oid)) {
                result.status = MakeMasterResult(kNoWall);
                failed = true;
            }
        }
    }

    if (wall)
        result.status = wall->ApplyMode(user, *applied, item.groupId, item.osdText, applied->windows, result, preview);

    // A preview shows the mode on its own wall only.
    if (preview)
        return failed || ResultFailed(result.status);
    for (auto &slave : applied->slaveModes) {
        std::shared_ptr<CWall> on = slave.wallid.empty() ? wall : walls.FindWall(slave.wallid);
        if (!on)
            continue; // a slave mode whose wall is gone leaves no trace
        WALL_WND_OPRESULT<WndOpResultTreePtr> sub;
        sub.wallid = slave.wallid;
        sub.status = on->ApplyModeInner(user, *applied, item.groupId, item.osdText, slave.windows, sub.open, sub.close,
                                        sub.statustree, preview);
        result.SubMode.push_back(std::move(sub));
    }
    return failed || ResultFailed(result.status);
}

} // namespace

void ApplyModes(const INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls, std::vector<ModeRequestItem> &items,
                ResponseSlot &response, UserLogSlot &userLog, bool preview, bool localOnly)
{
    auto *log = NewUserLog<ModeLog>(userLog);
    log->record.resize(items.size());
    bool failed = false;
    bool snapshot = false;
    auto result = log->record.begin();
    for (auto &item : items) {
        MODE_RESULT &r = *result++;
        snapshot = false;
        if (!item.mode) {
            // A mode whose read failed was not found missing: its result is
            // the store's failure, which says why.
            r.oid = item.askedId;
            r.status = ResultFailed(item.readFailure) ? item.readFailure : MakeMasterResult(kModeNotFound);
            failed = true;
            continue;
        }
        snapshot = !IsLastMode(item.mode->oid);
        if (IsTVKDefault(item.mode->wallid) || IsTVKDefault(item.mode->oid)) {
            // A built-in mode is one item like the others: it powers or
            // clears the walls it names that the user may operate, and the
            // request goes on. A preview of one shows nothing and does
            // nothing: it would clear or power the walls for real.
            r.oid = item.mode->oid;
            r.wallid = item.mode->wallid;
            r.status = preview ? MakeMasterResult(kStatusNotAllowed)
                               : RunDefaultMode(walls, user, *item.mode, r.statustree);
            if (ResultFailed(r.status))
                failed = true;
            continue;
        }
        if (!preview && !localOnly && HandOverJoinedParts(user, *item.mode, r, failed))
            continue; // nothing of the mode is left for this system
        const bool joinedPreview = preview && !localOnly && DropJoinedParts(*item.mode);
        if (ApplyOne(user, walls, item, r, preview))
            failed = true;
        if (joinedPreview) {
            r.status = MakeMasterResult(kJoinedPartNotPreviewed);
            failed = true;
        }
    }
    AnswerModes(log, failed, response);
    if (snapshot)
        CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void PreviewModes(const INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls, std::vector<ModeRequestItem> &items,
                  ResponseSlot &response, UserLogSlot &userLog)
{
    ApplyModes(user, walls, items, response, userLog, true);
}

void PreviewModesOnWalls(const INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls,
                         const std::list<svc::PARAM_CONTENT> &items, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *log = NewUserLog<ModeLog>(userLog);
    log->record.resize(items.size());
    CallerView view(&user);
    bool failed = false;
    bool snapshot = false;
    auto result = log->record.begin();
    for (const auto &item : items) {
        MODE_RESULT &r = *result++;
        auto mode = GetModeById(view, RT_MODE, item.oid);
        snapshot = mode && !IsLastMode(mode->oid);
        if (!mode) {
            r.status = MakeMasterResult(kModeNotFound);
            failed = true;
            continue;
        }
        r.oid = mode->oid;
        r.wallid = mode->wallid;
        std::vector<std::wstring> wallIds;
        stringtovector(wallIds, item.value, L',');
        for (const auto &wallId : wallIds) {
            if (EqualsNoCase(wallId, mode->wallid)) {
                if (auto wall = walls.FindWall(mode->wallid))
                    r.status = wall->ApplyMode(user, *mode, {}, {}, mode->windows, r, true);
                else {
                    r.status = MakeMasterResult(kModeNotFound);
                    failed = true;
                }
                continue;
            }
            WALL_WND_OPRESULT<WndOpResultTreePtr> &sub = r.SubMode.emplace_back();
            sub.wallid = wallId;
            auto wall = walls.FindWall(wallId);
            auto slave = std::find_if(mode->slaveModes.begin(), mode->slaveModes.end(),
                                      [&](const SLAVE_MODE &s) { return EqualsNoCase(s.wallid, wallId); });
            if (!wall || slave == mode->slaveModes.end()) {
                sub.status = MakeMasterResult(kModeNotFound);
                failed = true;
                continue;
            }
            sub.status = wall->ApplyModeInner(user, *mode, {}, {}, slave->windows, sub.open, sub.close,
                                              sub.statustree, true);
        }
        if (ResultFailed(r.status))
            failed = true;
    }
    AnswerModes(log, failed, response);
    if (snapshot)
        CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

namespace {

// Ends the preview on one wall; the item fails only by a failing entry of
// its result (a processor that refused the end).
bool EndPreviewOn(CMultiWall &walls, const std::wstring &wallId, bool apply, MODE_RESULT &r)
{
    if (auto wall = walls.FindWall(wallId))
        r.status = wall->EndModePreview(r.statustree, apply);
    else
        r.status = MakeMasterResult(kNoWall);
    return !ModeResultSucceeded(r);
}

void AnswerEndPreviews(ModeLog *log, bool failed, ResponseSlot &response)
{
    AnswerModes(log, failed, response);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

} // namespace

void EndModePreviews(const INNER_ONLINE_USER_RESOURCE &user, CMultiWall &walls,
                     const std::list<svc::PARAM_CONTENT> &items, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *log = NewUserLog<ModeLog>(userLog);
    log->record.resize(items.size());
    CallerView view(&user);
    bool failed = false;
    auto result = log->record.begin();
    for (const auto &item : items) {
        MODE_RESULT &r = *result++;
        auto mode = GetModeById(view, RT_MODE, item.oid);
        if (!mode) {
            r.status = MakeMasterResult(kModeNotFound);
            continue;
        }
        r.wallid = mode->wallid;
        r.oid = item.oid;
        if (EndPreviewOn(walls, mode->wallid, EqualsNoCase(item.value, L"1"), r))
            failed = true;
    }
    AnswerEndPreviews(log, failed, response);
}

void EndWallModePreviews(CMultiWall &walls, const std::list<svc::PARAM_CONTENT> &items, ResponseSlot &response,
                         UserLogSlot &userLog)
{
    auto *log = NewUserLog<ModeLog>(userLog);
    log->record.resize(items.size());
    bool failed = false;
    auto result = log->record.begin();
    for (const auto &item : items) {
        MODE_RESULT &r = *result++;
        r.wallid = item.oid;
        if (EndPreviewOn(walls, item.oid, EqualsNoCase(item.value, L"1"), r))
            failed = true;
    }
    AnswerEndPreviews(log, failed, response);
}

// ---- handlers ------------------------------------------------------------------------

namespace {

bool RefuseUnknownUser(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (call.user)
        return false;
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"no user");
    return true;
}

void Run(const RequestCall &call, std::vector<ModeRequestItem> &items, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseTooManyItems(items.size(), response, userLog))
        return;
    ApplyModes(*call.user, CMultiWall::GetInstance(), items, response, userLog);
}

} // namespace

void OnApplyMode(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseUnknownUser(call, response, userLog))
        return;
    // A set: ascending ids, each once.
    std::set<std::wstring> ids;
    svc::Node root;
    if (LoadRequest(call, root))
        xml_read_string_set(root.element(), "record", ids);
    CallerView view(call.user.get());
    std::vector<ModeRequestItem> items;
    for (const auto &id : ids)
        items.push_back(ModeItemById(view, id));
    Run(call, items, response, userLog);
}

void OnApplyModeEx(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseUnknownUser(call, response, userLog))
        return;
    std::list<svc::MODE_RESOURCE_PTR> modes;
    if (svc::Node record = RecordNode(call))
        svc::xml_read_mode_list(record, modes);
    std::vector<ModeRequestItem> items;
    for (auto &m : modes)
        if (m)
            items.push_back({NamesBuiltInMode(*m) ? nullptr : m, {}, {}});
    Run(call, items, response, userLog);
}

void OnApplyModeWithGroupId(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseUnknownUser(call, response, userLog))
        return;
    std::list<svc::STRING_PAIR> pairs;
    if (svc::Node record = RecordNode(call))
        svc::xml_read_string_pair_list(record, pairs);
    CallerView view(call.user.get());
    std::vector<ModeRequestItem> items;
    for (const auto &[modeId, groupId] : pairs)
        items.push_back(ModeItemById(view, modeId, groupId));
    Run(call, items, response, userLog);
}

void OnApplyModeWithGroupIdEx(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseUnknownUser(call, response, userLog))
        return;
    std::list<svc::MODE_TEXT_PAIR> pairs;
    if (svc::Node record = RecordNode(call))
        svc::xml_read_mode_pair_list(record, pairs);
    std::vector<ModeRequestItem> items;
    for (auto &[mode, groupId] : pairs)
        if (mode)
            items.push_back({NamesBuiltInMode(*mode) ? nullptr : mode, groupId, {}});
    Run(call, items, response, userLog);
}

namespace {

// The mode that shows a split screen on a wall; made from the split screen
// and stored (clients hear of it) the first time it is asked for. The split
// screen decides who may apply it: its mode is not looked up in the view.
std::shared_ptr<MODE_RESOURCE> SplitScreenMode(const RequestCall &call, CallerView &view, const std::wstring &id,
                                               const std::wstring &wallId)
{
    auto split = GetModeById(view, RT_SPLIT_SCREEN, id);
    if (!split)
        return nullptr;
    const std::wstring modeId = MakeSplitScreenModeId(split->oid, wallId);
    CTVKResourceMgr &resources = CTVKResourceMgr::GetInstance();
    if (auto found = std::dynamic_pointer_cast<MODE_RESOURCE>(resources.GetResource(RT_MODE, modeId)))
        return std::make_shared<MODE_RESOURCE>(*found);
    auto mode = SplitScreenToMode(*split, modeId, wallId);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    const TVKRESULT stored = resources.AddResource(call.user->oid, GetRootGroupID(RT_MODE),
                                                   {std::make_shared<MODE_RESOURCE>(*mode)}, results, messages);
    // Applied all the same when the store failed: the next request makes it again.
    if (ResultFailed(stored))
        ServiceLog(LogLevel::Warn, "OnApplyMode2", "the mode of split screen " + ToUtf8(split->oid) + " was not stored");
    BroadcastMessages(messages);
    return mode;
}

} // namespace

void OnApplyMode2(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseUnknownUser(call, response, userLog))
        return;
    std::list<svc::MODE_APPLY_ENTRY> entries;
    if (svc::Node record = RecordNode(call))
        svc::xml_read_apply_mode2_list(record, entries);
    CMultiWall &walls = CMultiWall::GetInstance();
    CallerView view(call.user.get());
    std::vector<ModeRequestItem> items;
    for (const auto &e : entries) {
        ModeRequestItem item = e.type == RT_SPLIT_SCREEN
                                   ? ModeRequestItem{SplitScreenMode(call, view, e.modeid, e.newWallid), {}, {}, e.modeid}
                                   : ModeItemById(view, e.modeid);
        item.groupId = e.groupid;
        item.osdText = e.enableOsd;
        if (item.mode && !e.newWallid.empty()) {
            if (!EqualsNoCase(e.newWallid, item.mode->wallid)) {
                // The mode on a wall of another size: its windows scaled.
                if (auto converted = ConvertModeToWall(walls, *item.mode, e.newWallid, e.wallid))
                    item.mode = converted;
            } else {
                item.mode->slaveModes.clear();
            }
        }
        items.push_back(std::move(item));
    }
    Run(call, items, response, userLog);
}

// Each switch applies or removes its mirror; the answer is the first switch
// whose flag the store refused, else success (as for an id that names no
// mirror).
void OnEnableWallMirror(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::MIRROR_SWITCH> switches;
    if (svc::Node record = RecordNode(call))
        svc::xml_read_mirror_switch_list(record, switches);
    TVKRESULT status = MakeMasterResult(kStatusOk);
    for (const auto &s : switches)
        if (const TVKRESULT r = CWallMirrorMgr::GetInstance().EnableWallMirror(s.oid, s.enable);
            ResultFailed(r) && !ResultFailed(status))
            status = r;
    NewResponse<CRespon>(response, status);
    NewUserLog<INNER_USERLOG>(userLog)->status = status;
}

} // namespace qsv::handlers
