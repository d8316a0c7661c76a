// Signals leaving the pane and arriving on groups and walls (see SignalDragDrop.h).
#include "SignalDragDrop.h"

#include "module/SignalModule.h"
#include "pane/SignalDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SignalCommon/SignalDrag.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <algorithm>
#include <cwctype>
#include <map>

namespace signalplugin {

// ---- Drag out -------------------------------------------------------------------------

bool BeginSignalDrag(QWidget *source, ResourceVector dragged, const QPixmap &image)
{
    // One group (type 1) among the dragged items refuses the whole drag: three signals and a group
    // give false, and no drag starts. Null entries don't block it.
    if (dragged.empty() ||
        std::any_of(dragged.begin(), dragged.end(), [](const auto &r) { return r && r->type == 1; }))
        return false;
    // The vector is moved into the drag data, so every check on `dragged` has to come before this.
    // The true returned afterwards says that a drag was run, not that a target accepted it.
    signalcommon::RunSignalDrag(source, signalcommon::MakeSignalDragData(DragFormat(), 3, std::move(dragged)), image);
    return true;
}

// ---- Group searches ---------------------------------------------------------------------

namespace {

// Depth-first search that writes `out` only on a hit, so the caller's string is untouched when
// false is returned. `visited` is shared by the whole recursion: groups that contain each other
// end the walk instead of looping, and a group reachable by two paths is listed once.
// kMaxGroupDepth bounds the recursion as well.
bool FindParentGroupIn(std::wstring &out, const pluginkit::CVPluginResourceMgrBase &manager, const std::wstring &start,
                       const std::wstring &id, std::set<std::wstring> &visited, int depth = 0)
{
    if (depth >= kMaxGroupDepth || !visited.insert(start).second)
        return false;
    std::list<std::shared_ptr<TVK_RESOURCE>> children;
    manager.EnumResourcesOfGroup(start, children, false);
    for (const auto &child : children) {
        if (!child)
            continue;
        // The id is compared before descending, so a group can be found as well as a plain
        // resource. The start group itself is not compared, only what is listed below it.
        if (child->oid == id) {
            out = start;
            return true;
        }
        if ((child->type == 1 || child->type == 0x9001) &&
            FindParentGroupIn(out, manager, child->oid, id, visited, depth + 1))
            return true;
    }
    return false;
}

// Appends the entries of `dragged` that lie anywhere below `group`, pushing the caller's own
// pointers rather than the ones the manager lists. Unlike the parent search, it descends into type
// 1 only, not into 0x9001.
void CollectIn(const pluginkit::CVPluginResourceMgrBase &manager, const std::wstring &group, int type,
               const ResourceVector &dragged, ResourceVector &out, std::set<std::wstring> &visited, int depth = 0)
{
    if (depth >= kMaxGroupDepth || !visited.insert(group).second)
        return;
    std::list<std::shared_ptr<TVK_RESOURCE>> children;
    manager.EnumResourcesOfGroup(group, children, false);
    for (const auto &child : children) {
        if (!child)
            continue;
        // With `type` 1 a matching group is collected here and still descended into below, so
        // nested dragged groups are collected too.
        if (child->type == type)
            for (const auto &d : dragged)
                if (d && d->oid == child->oid)
                    out.push_back(d);
        if (child->type == 1)
            CollectIn(manager, child->oid, type, dragged, out, visited, depth + 1);
    }
}

} // namespace

bool FindParentGroupOf(std::wstring &out, const pluginkit::CVPluginResourceMgrBase &manager, const std::wstring &start,
                       const std::wstring &id)
{
    std::set<std::wstring> visited;
    return FindParentGroupIn(out, manager, start, id, visited);
}

// `out` is not cleared, which lets a caller gather several types or subtrees into one vector by
// calling this repeatedly.
void CollectDraggedUnder(const pluginkit::CVPluginResourceMgrBase &manager, const std::wstring &group, int type,
                         const ResourceVector &dragged, ResourceVector &out)
{
    std::set<std::wstring> visited;
    CollectIn(manager, group, type, dragged, out, visited);
}

// ---- Move into a group ---------------------------------------------------------------------

MoveOutcome MoveResourcesIntoGroup(const ResourceVector &dragged, const std::shared_ptr<TVK_RESOURCE> &target,
                                   const pluginkit::CVPluginResourceMgrBase &manager)
{
    // The checks run from the target to the group size before the first request, so a refused
    // outcome means nothing was sent.
    MoveOutcome outcome;
    if (!target) {
        outcome.refused = true;
        outcome.message = Text(L"IDS_ERROR_INVALIDTARGETOBJECT");
        return outcome;
    }
    if (target->type != 1 && target->type != 0x9001) {
        outcome.refused = true;
        outcome.message = Text(L"IDS_ERROR_TARGETISNOTGROUP");
        return outcome;
    }
    ResourceVector movable;
    // For a target without the outside prefix, dragged resources that carry the prefix are
    // silently left out unless their type is 0x9001; the rest still move.
    if (!BeginsWith(target->oid, kOutsidePrefix)) {
        for (const auto &r : dragged)
            if (r && (r->type == 0x9001 || !BeginsWith(r->oid, kOutsidePrefix)))
                movable.push_back(r);
    } else {
        std::wstring host;
        bool found = false;
        // A target with the host prefix is its own host. For other outside targets the host is the
        // group directly containing the target, searched from the root group, or from L" " when
        // there is no factory or no root id.
        if (BeginsWith(target->oid, kOutsideHostPrefix)) {
            host = target->oid;
            found = true;
        } else {
            const int type = manager.Factory() ? manager.Factory()->GetResourceType() : 0;
            const wchar_t *root = manager.Factory() ? GetRootGroupID(type) : nullptr;
            found = FindParentGroupOf(host, manager, root ? root : L" ", target->oid);
        }
        if (found) {
            // The two types have different reach: type 3 may come from anywhere under the host,
            // while groups must already lie under the target. If no host was found, nothing is
            // collected and the drop ends as nothingMovable.
            CollectDraggedUnder(manager, host, 3, dragged, movable);
            CollectDraggedUnder(manager, target->oid, 1, dragged, movable);
        }
    }
    if (movable.empty()) {
        outcome.nothingMovable = true;
        return outcome;
    }
    std::list<std::shared_ptr<TVK_RESOURCE>> cached;
    std::wstring groupId = target->oid;
    EnumLocalResourceByGroup(3, groupId, cached);
    // A total of exactly kMaxGroupMembers still passes; one more refuses the whole drop, not just
    // the surplus.
    if (cached.size() + movable.size() > static_cast<std::size_t>(kMaxGroupMembers)) {
        outcome.refused = true;
        outcome.message = Text(L"IDS_ERROR_GROUPSIZEOVERFLOW");
        return outcome;
    }
    // Each request carries one resource type. The map sorts its keys, so type 1 goes out before 3,
    // and 3 before 0x9001. A target dropped on itself is skipped here.
    std::map<std::int32_t, TVK_RESOURCE_LIST> byType;
    for (const auto &r : movable)
        if (r->oid != target->oid)
            byType[r->type].push_back(r);
    for (const auto &[type, list] : byType) {
        std::wstring end;
        // Recorded before the call, so after a failure the last entry is the type that failed.
        outcome.sentTypes.push_back(type);
        const std::uint64_t result = MoveResourceSTLEx(target->oid, list, end, 3000);
        // Only the low 32 bits decide success, but the full 64-bit value is kept for the error
        // list. Stopping here leaves later types unsent, and types already moved stay moved.
        if (static_cast<std::uint32_t>(result) != 0) {
            outcome.failure = result;
            outcome.errors.Add(result, end);
            break;
        }
    }
    return outcome;
}

// ---- Walls ---------------------------------------------------------------------------------

void SignalWallDropCallback(std::uint32_t format, const QMimeData *data, DISPALYWALLDROPINFO *info)
{
    CSignalDlg *pane = Pane();
    const CResourceDragData *payload = CResourceDragData::FromMime(data, format);
    if (!pane || !info || !payload || !payload->Resources())
        return;
    auto record = signalcommon::WALL_DROP_RECORD::FromDropInfo(info);
    if (!record)
        return;
    pane->PostWallDrop(ResourceVector(payload->Resources()->begin(), payload->Resources()->end()), std::move(record));
}

WindowRequestResult OpenSignalWindows(const signalcommon::WALL_DROP_RECORD &record, const TVK_RECT &rect,
                                      const ResourceVector &dropped, std::int32_t windowType)
{
    return signalcommon::OpenWindowsThroughAgent(ViewMgr().Agent(), record, rect, dropped, windowType);
}

// Gives either an empty list or exactly one entry for the window in the record.
std::list<REPLACED_WND_PARAM> BuildReplaceParams(const signalcommon::WALL_DROP_RECORD &record,
                                                 const ResourceVector &dropped)
{
    std::list<REPLACED_WND_PARAM> params;
    if (dropped.empty())
        return params;
    REPLACED_WND_PARAM p;
    p.handle = static_cast<std::int32_t>(record.window.handle);
    p.type = record.windowType;
    p.replacedid = record.zone;
    // Without a zone all dropped resources go into the window's path in drop order; with one, only
    // the first is used. Three dropped signals thus give three nodes or one.
    const std::size_t used = record.zone.empty() ? dropped.size() : 1;
    for (std::size_t i = 0; i < used; ++i) {
        // A null first resource cancels a zone replacement, since no other may take its place;
        // without a zone, nulls are just skipped.
        if (!dropped[i]) {
            if (!record.zone.empty())
                return {};
            continue;
        }
        WND_SPATH_NODE node;
        node.src.oid = dropped[i]->oid;
        node.src.type = dropped[i]->type;
        p.spathroad.push_back(node);
    }
    params.push_back(std::move(p));
    return params;
}

WindowRequestResult ReplaceWindowSignals(const signalcommon::WALL_DROP_RECORD &record, const ResourceVector &dropped)
{
    WindowRequestResult out;
    auto params = BuildReplaceParams(record, dropped);
    // Returning before the call leaves `sent` as constructed, so the caller can tell "nothing to
    // replace" from an answered request.
    if (params.empty())
        return out;
    std::list<WndOpResult> results;
    out.result = ViewMgr().Agent().ReplaceMultiWallWnd(record.wall.oid, params, results, out.errorId);
    out.sent = true;
    if (out.Failed())
        out.errors = signalcommon::FetchWndRequestErrors(out.errorId);
    return out;
}

// Compares only the part after the last "@", minus one leading "$", ignoring case: "@APPWEB@$Dist"
// becomes "$Dist", "Dist", then "DIST" and matches. A name without "@" is compared whole, and
// "$$Dist" fails because one "$" remains.
bool IsDistModel(const std::wstring &model)
{
    std::wstring m = model;
    if (auto at = m.rfind(L'@'); at != std::wstring::npos)
        m = m.substr(at + 1);
    if (!m.empty() && m.front() == L'$')
        m.erase(0, 1);
    std::transform(m.begin(), m.end(), m.begin(), [](wchar_t c) { return std::towupper(c); });
    return m == L"DIST";
}

} // namespace signalplugin
