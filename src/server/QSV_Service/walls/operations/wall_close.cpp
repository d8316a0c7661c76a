// CWall: closing windows. A close selects the wall's windows (ids, groups
// or group prefixes, modes, signals; a locked window only by its id), leaves
// out those outside the user's wall areas, gives their roads back and closes
// them on their processors: all windows of a processor at once where its
// model can and nothing else needs it, else one close per window. A window a
// processor still shows stays on the wall with its road.
#include "wall.h"
#include "wall_codes_p.h"

#include "device_controller_mgr.h"
#include "mdevice_wall.h"
#include "multi_wall.h"
#include "model_lists.h"
#include "wall_matrix.h"
#include "wall_mode.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "wall_wnd_polling.h"
#include "wnd_checks.h"
#include "wnd_messages.h"
#include "service_log.h"
#include "text_p.h"
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <map>
#include <mutex>
#include <shared_mutex>

namespace qsv {

bool Selected(const INNER_TVK_WINDOW &w, const WndSelection &what, bool lockedToo)
{
    if (what.ids.count(w.handle))
        return true;
    if (lockedToo || !IsProtectedWnd(w)) {
        if (!w.groupid.empty() && what.groups.count(w.groupid))
            return true;
        for (const auto &prefix : what.groupPrefixes)
            if (!prefix.empty() && w.groupid.rfind(prefix, 0) == 0)
                return true;
        if (!w.mode.empty() && what.modes.count(w.mode))
            return true;
    }
    for (const auto &n : w.spathroad)
        if (!n.src.oid.empty() && what.signals.count(n.src.oid))
            return true;
    return false;
}

namespace {

// Processors whose model closes every window of a system in one call.
bool ClosesAllAtOnce(const std::wstring &model)
{
    return EqualsNoCase(model, MORAVIK_VASK3000_MODEL) || IsGROB01(model.c_str()) ||
           model.find(MORAVIK_NOXA3_MODEL) != std::wstring::npos || IsDYRK3000(model.c_str()) ||
           IsNoxa5000(model.c_str()) || model.find(MORAVIK_ZYLO_MODEL) != std::wstring::npos ||
           model == MORAVIK_PYRN_MODEL;
}

} // namespace

// ---- CloseSelected's steps ------------------------------------------------------------
// CloseSelected's steps, in order: the windows it closes (a named id not
// held, a window outside the user's areas or locked are answered into
// `results`, the last two clearing `ok`); the processors that take one close
// for all their windows (finder's lock held); those closes, by processor,
// the refused ones left out; each window's own closes in the batch, judged
// once it ends, its result appended (false when one failed).
class WallCloser {
public:
    explicit WallCloser(CWall &wall) : m_wall(wall) {}

    std::list<WndPtr> ChooseWndsToClose(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what,
                                        bool previewToo, std::list<WndOpResultTreePtr> &results,
                                        std::set<uint32_t> *closedIds, bool &ok);
    std::set<std::wstring> ProcessorsClosingWhole(const std::list<WndPtr> &chosen,
                                                  const std::set<const INNER_TVK_WINDOW *> &closing, IWallRoads &roads);
    std::map<std::wstring, OpStatTree> CloseWholeProcessors(const std::set<std::wstring> &wholeClose, bool force);
    bool CloseChosenOffWall(const std::list<WndPtr> &chosen,
                            std::map<const INNER_TVK_WINDOW *, std::unique_ptr<WndScopedInner>> &scopes,
                            const std::map<std::wstring, OpStatTree> &wholeResults, CProcessorBatch &batch,
                            OffWallPass &pass, std::list<WndOpResultTreePtr> &results);

private:
    CWall &m_wall;
};

std::list<WndPtr> WallCloser::ChooseWndsToClose(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what,
                                                bool previewToo, std::list<WndOpResultTreePtr> &results,
                                                std::set<uint32_t> *closedIds, bool &ok)
{
    std::list<WndPtr> chosen;
    for (const auto &w : m_wall.m_wndMgr.Windows())
        if (Selected(*w, what, true) || (previewToo && w->ModePreviewWinType))
            chosen.push_back(w);
    // A missing id is answered here; the caller judges the count of ids. A
    // window out of the list while a restore reopens it on its processor,
    // which is back, closes when the restore ends (the restore sends the
    // close), so its close is done, as a window opened while its processor
    // was off line waits for the processor too.
    for (uint32_t id : what.ids) {
        if (m_wall.m_wndMgr.FindWnd(id))
            continue;
        auto restoring = m_wall.m_restoring.find(id);
        if (restoring == m_wall.m_restoring.end()) {
            AddResultTree(id, MakeMasterResult(kNoSuchWnd), results);
            continue;
        }
        const INNER_TVK_WINDOW &w = *restoring->second;
        if (!CanOperateRect(user, m_wall.Id(), w.rect)) {
            AddWndResult(results, MakeMasterResult(kNoRight), w);
            ok = false;
        } else if (!what.lockedToo && IsProtectedWnd(w)) {
            AddWndResult(results, MakeMasterResult(kWndLocked), w);
            ok = false;
        } else {
            m_wall.m_closeWhenRestored.insert(id);
            AddResultTree(id, MakeMasterResult(kStatusOk), results);
            if (closedIds)
                closedIds->insert(id);
        }
    }
    for (auto it = chosen.begin(); it != chosen.end();) {
        if (!CanOperateRect(user, m_wall.Id(), (*it)->rect)) {
            AddWndResult(results, MakeMasterResult(kNoRight), **it);
            ok = false;
            it = chosen.erase(it);
        } else if (!what.lockedToo && IsProtectedWnd(**it)) {
            // Locked: answered and left open, whatever selected it; nothing
            // reaches its processors.
            AddWndResult(results, MakeMasterResult(kWndLocked), **it);
            ok = false;
            it = chosen.erase(it);
        } else
            ++it;
    }
    return chosen;
}

std::set<std::wstring> WallCloser::ProcessorsClosingWhole(const std::list<WndPtr> &chosen,
                                                          const std::set<const INNER_TVK_WINDOW *> &closing,
                                                          IWallRoads &roads)
{
    // A processor takes one close for all its windows when its model can, no
    // other road uses it any more and no other window of this wall is on it.
    std::set<std::wstring> processors;
    for (const auto &w : chosen)
        for (const auto &p : m_wall.RoadProcessors(w->spathroad))
            processors.insert(p);
    std::set<std::wstring> wholeClose;
    // The last cube windows of a wall of Parvo-driven units close one by
    // one, and so does every window closing with them.
    const bool oneByOne = m_wall.CubeClosesOneByOne(closing);
    for (const auto &p : processors) {
        if (oneByOne)
            break;
        // The stored record (no wall lock: this one is held already).
        auto record = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(m_wall.Resources().FindResource(RT_PROCESSOR, p));
        if (!record || !ClosesAllAtOnce(record->model) || roads.DeviceRefCount(p) > 0 ||
            m_wall.m_pausedProcessors.count(p))
            continue;
        bool others = false;
        for (const auto &w : m_wall.m_wndMgr.Windows()) {
            if (closing.count(w.get()) || w->rect.width == 0 || w->rect.height == 0)
                continue;
            for (const auto &other : m_wall.RoadProcessors(w->spathroad))
                if (other == p)
                    others = true;
        }
        if (!others)
            wholeClose.insert(p);
    }
    return wholeClose;
}

std::map<std::wstring, OpStatTree> WallCloser::CloseWholeProcessors(const std::set<std::wstring> &wholeClose,
                                                                    bool force)
{
    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    std::map<std::wstring, OpStatTree> wholeResults;
    for (const auto &p : wholeClose) {
        OpStatTree detail;
        detail.oid = p;
        detail.type = RT_PROCESSOR;
        PROC_PARAM_MAP map;
        std::wstring sysId;
        if (auto dev = m_wall.GetProcessorRecord(p, &sysId); dev && !sysId.empty())
            map[L"systemId"] = sysId;
        map[L"bForceCloseWnd"] = force ? L"1" : L"0";
        detail.status = mgr.CloseAllProcessorWnd(p, detail, map);
        // A refusal leaves the processor's windows to their own closes.
        if (!ResultFailed(detail.status))
            wholeResults[p] = std::move(detail);
    }
    return wholeResults;
}

bool WallCloser::CloseChosenOffWall(const std::list<WndPtr> &chosen,
                                    std::map<const INNER_TVK_WINDOW *, std::unique_ptr<WndScopedInner>> &scopes,
                                    const std::map<std::wstring, OpStatTree> &wholeResults, CProcessorBatch &batch,
                                    OffWallPass &pass, std::list<WndOpResultTreePtr> &results)
{
    bool ok = true;
    // The processors' closes go in the batch first; its end tells which
    // processor lost them with its link, and only then is each window judged:
    // one a processor still shows stays on the wall, as for a refused close.
    std::vector<std::pair<WndScopedInner *, OffWallStep>> steps;
    steps.reserve(chosen.size());
    std::vector<char> closedOnProcessors;
    closedOnProcessors.reserve(chosen.size());
    for (const auto &w : chosen) {
        WndScopedInner &scope = *scopes[w.get()];
        OffWallStep &step = steps.emplace_back(&scope, OffWallStep{}).second;
        step.roadReleased = true;
        for (const auto &p : m_wall.RoadProcessors(w->spathroad))
            if (auto it = wholeResults.find(p); it != wholeResults.end()) {
                step.skip.insert(p);
                scope.result->statustree.push_back(it->second);
            }
        closedOnProcessors.push_back(m_wall.CloseOffWallOnProcessors(scope, step));
    }
    const CProcessorBatchEnd ended = batch.End(0, 0);
    for (size_t i = 0; i < steps.size(); ++i) {
        auto &[scope, step] = steps[i];
        const bool closed = closedOnProcessors[i] && ended.FoldInto(scope->result->statustree) == 0;
        // Off the wall with a device that kept its switch fails too.
        if (!m_wall.FinishOffWall(pass, *scope, step, closed) || ResultFailed(scope->result->status))
            ok = false;
        // Every closed window is named in its result (type, place, road), as
        // a refused open is and as a multi-device window's close is: a window
        // that stays, and one that closed with a device's word to tell (a
        // matrix that keeps its switch for want of a release command), shows
        // a line in the result window, which names its signal from the road
        // (through the matrix input it enters by).
        if (scope->window && !scope->result->window)
            scope->result->window = MakeSharedWndCopy(*scope->window);
        results.push_back(std::move(scope->result));
    }
    return ok;
}

// ---- CloseSelected ----------------------------------------------------------------------

bool CWall::CloseSelected(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what, bool force,
                          std::list<WndOpResultTreePtr> &results, TVKMSG_LIST &messages, bool previewToo,
                          bool roadsReleased, DelayedActions *delayed, std::set<uint32_t> *closedIds,
                          bool controllersDone)
{
    bool ok = true;
    WallCloser steps(*this);
    std::list<WndPtr> chosen = steps.ChooseWndsToClose(user, what, previewToo, results, closedIds, ok);
    if (chosen.empty())
        return ok;
    // The windows about to close stop polling first, also one whose
    // processor then keeps it (its list is emptied); a window the user may
    // not close polls on.
    for (const auto &w : chosen)
        if (!w->pollingWndInfo.empty()) {
            CWallWndPolling::GetInstance().StopWndPolling(PollingKey(w->handle));
            w->pollingWndInfo.clear();
        }

    IWallRoads &roads = WallRoads();
    // The finder's lock is every wall's: it is held while the roads go back
    // and a processor's close of all its windows is chosen and sent. The
    // windows' own closes on their processors follow without it (a failed
    // one takes its road again under it), unless a road also passes another
    // device (a matrix, a processor on the way, a device with a controller
    // of its own), whose switches and channels another wall's road could
    // take over before they are given back.
    std::unique_lock finderLock(roads.Lock());
    std::set<const INNER_TVK_WINDOW *> closing;
    // One close scope per window: what the finder frees for it (and takes
    // again when the close fails) is reported into the scope.
    std::map<const INNER_TVK_WINDOW *, std::unique_ptr<WndScopedInner>> scopes;
    for (const auto &w : chosen) {
        closing.insert(w.get());
        WndScopedInner &scope = *(scopes[w.get()] = NewWndScopedInner(w, false));
        if (roads.Ready() && !roadsReleased) {
            const SPathOwner owner = scope.ReleaseOwner();
            roads.ReleaseFor(w->spathroad, &owner);
        }
    }
    const std::set<std::wstring> wholeClose = steps.ProcessorsClosingWhole(chosen, closing, roads);

    CDeviceControllerMgr::GetInstance().BeginBatch();
    CProcessorBatch batch(CProcessorMgr::GetInstance());
    const std::map<std::wstring, OpStatTree> wholeResults = steps.CloseWholeProcessors(wholeClose, force);
    // A road with no routing hops (every matrix, processor on the way and
    // controlled device is one) gives nothing back on a device another road
    // may take.
    auto direct = [](const WndPtr &w) {
        return std::all_of(w->spathroad.begin(), w->spathroad.end(),
                           [](const WND_SPATH_NODE &node) { return node.routing.empty(); });
    };
    if (wholeResults.empty() && std::all_of(chosen.begin(), chosen.end(), direct))
        finderLock.unlock();
    OffWallPass pass(messages);
    pass.delayed = delayed;
    pass.finderHeld = finderLock.owns_lock();
    pass.closedIds = closedIds;
    pass.controllersDone = controllersDone;
    if (!steps.CloseChosenOffWall(chosen, scopes, wholeResults, batch, pass, results))
        ok = false;
    EndOffWall(pass);
    CDeviceControllerMgr::GetInstance().EndBatch();
    return ok;
}

WndSelection CWall::WithSplitParts(const WndSelection &what) const
{
    // Clients know a split window by its first part's id; the parts open
    // together and close together.
    WndSelection out = what;
    for (uint32_t id : what.ids)
        if (auto w = m_wndMgr.FindWnd(id); w && w->subWndInfo)
            out.ids.insert(w->subWndInfo->members.begin(), w->subWndInfo->members.end());
    return out;
}

WndSelection SelectionOf(const CLOSE_WND_PARAM &what)
{
    WndSelection s;
    s.ids = what.window;
    (what.closeWndByGroupPrefix ? s.groupPrefixes : s.groups) = what.group;
    s.modes = what.mode;
    s.signals = what.signal;
    return s;
}

WndSelection SelectionOf(const WALL_WND_CREATE_RECORD &create)
{
    WndSelection s;
    s.ids = create.closedHandles;
    s.groups = create.closedGroupIds;
    s.modes = create.closedModeIds;
    s.groupPrefixes = create.closeByGroupPrefixes;
    return s;
}

TVKRESULT CWall::CloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const CLOSE_WND_PARAM &what,
                          std::list<WndOpResultTreePtr> &results)
{
    return CloseWnd(user, SelectionOf(what), what.force, results);
}

TVKRESULT CWall::CloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what, bool force,
                          std::list<WndOpResultTreePtr> &results)
{
    if (!enabled)
        return MakeMasterResult(kStatusOk);
    if (const TVKRESULT r = CheckModePreview())
        return r;
    TVKMSG_LIST messages;
    bool ok = true;
    std::list<MirrorItem> mirrorClosed;
    // Run when the call returns, after every lock below is given back.
    DelayedActions delayed;
    {
        std::shared_lock wallLock(m_lock);
        std::unique_lock wndLock(m_wndMgr.Lock());
        MirrorSink mirrorSink(*this, mirrorClosed);
        if (what.Empty()) {
            ClearLeftovers(force, messages);
        } else {
            const WndSelection expanded = WithSplitParts(what);
            std::set<uint32_t> closedIds;
            // The windows CloseSelected picks (previews too).
            std::vector<const std::list<WND_SPATH_NODE> *> roads;
            for (const auto &w : m_wndMgr.Windows())
                if (Selected(*w, expanded, true) || w->ModePreviewWinType)
                    roads.push_back(&w->spathroad);
            ReadRoadRecordsAhead(roads);
            ok = CloseSelected(user, expanded, force, results, messages, true, false, &delayed, &closedIds);
            // Every id named (a split window's id standing for all its
            // parts) must have closed; windows other selectors closed as
            // well do not count against them.
            size_t namedClosed = 0;
            for (uint32_t id : expanded.ids)
                namedClosed += closedIds.count(id);
            if (namedClosed != expanded.ids.size())
                ok = false;
        }
    }
    Announce(messages);
    PostMirrorClose(user, std::move(mirrorClosed), force);
    return MakeMasterResult(ok ? kStatusOk : kStatusAnyFailed);
}

// ---- clearing a wall ----------------------------------------------------------------

std::set<int32_t> CWall::CubeWndTypes()
{
    std::set<int> types;
    EunmCubeWndType(types);
    return {types.begin(), types.end()};
}

std::set<int32_t> CWall::ProWndTypes()
{
    std::set<int> types;
    EunmProWndType(types);
    return {types.begin(), types.end()};
}

bool CWall::CubeClosesOneByOne(const std::set<const INNER_TVK_WINDOW *> &closing) const
{
    const std::set<int32_t> cube = CubeWndTypes();
    bool cubeClosing = false;
    for (const INNER_TVK_WINDOW *w : closing)
        cubeClosing = cubeClosing || cube.count(w->type) != 0;
    if (!cubeClosing)
        return false;
    for (const auto &w : m_wndMgr.Windows())
        if (!closing.count(w.get()) && cube.count(w->type))
            return false;
    const CMultiWall &registry = m_registry ? *m_registry : CMultiWall::GetInstance();
    if (registry.IsClearCubeDisabled(Id()) || !m_record || m_record->lsp.empty())
        return false;
    return IsParvoModel(ModelOf(GetDisplayDev(m_record->lsp.front().oid)));
}

void CWall::ClearProcessorWnds(const std::set<std::wstring> *only, bool force, std::list<::OpStatTree> *results)
{
    if (!m_record)
        return;
    std::vector<const WALL_PROCESSOR *> entries;
    for (const auto &entry : m_record->pro)
        if (!only || only->count(entry.oid))
            entries.push_back(&entry);
    if (entries.empty())
        return;
    // A processor showing a mode preview would clear the preview, not the
    // wall: it leaves the preview (dropping it) and takes it up again after.
    std::vector<const WALL_PROCESSOR *> previewing;
    for (const WALL_PROCESSOR *entry : entries) {
        bool known = false;
        if (!GetModePreviewState(entry->oid, known, entry->strsysid) || !known)
            continue;
        OpStatTree end;
        if (!ResultFailed(SendModePreview(entry->oid, entry->strsysid, end, false, false))) {
            SetModePreviewState(entry->oid, false, entry->strsysid);
            previewing.push_back(entry);
        }
    }
    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    CProcessorBatch batch(mgr);
    for (const WALL_PROCESSOR *entry : entries) {
        OpStatTree detail;
        detail.oid = entry->oid;
        detail.type = RT_PROCESSOR;
        PROC_PARAM_MAP params{{L"bForceCloseWnd", force ? L"1" : L"0"}, {L"systemId", entry->strsysid}};
        detail.status = mgr.CloseAllProcessorWnd(entry->oid, detail, params);
        if (results)
            results->push_back(std::move(detail));
    }
    const CProcessorBatchEnd ended = batch.End(0, 1);
    // No window of the wall is on these processors any more: a lost clear
    // leaves only what the master does not list, so it is told and logged.
    if (results)
        ended.FoldInto(*results);
    else if (ended.AnyRefused())
        ServiceLog(LogLevel::Warn, __func__, "a processor did not take the clear of its windows: " + ToUtf8(Id()));
    for (const WALL_PROCESSOR *entry : previewing) {
        OpStatTree again;
        if (!ResultFailed(SendModePreview(entry->oid, entry->strsysid, again, true, false)))
            SetModePreviewState(entry->oid, true, entry->strsysid);
    }
}

void CWall::ClearLeftovers(bool force, TVKMSG_LIST &messages)
{
    auto clear = std::make_unique<MSG_CLEAR_WND>();
    clear->oid = Id();
    const std::set<int32_t> cube = CubeWndTypes(), pro = ProWndTypes();
    const CMultiWall &registry = m_registry ? *m_registry : CMultiWall::GetInstance();
    if (m_wndMgr.CountWndsOfTypes(cube) == 0 && !registry.IsClearCubeDisabled(Id()))
        clear->types.insert(cube.begin(), cube.end());
    if (m_wndMgr.CountWndsOfTypes(pro) == 0) {
        // Only processors no road holds any more: another wall's windows
        // may still show on a shared one.
        std::set<std::wstring> free;
        if (m_record) {
            IWallRoads &roads = WallRoads();
            std::lock_guard finderLock(roads.Lock());
            for (const auto &entry : m_record->pro)
                if (!roads.Ready() || roads.DeviceRefCount(entry.oid) <= 0)
                    free.insert(entry.oid);
        }
        ClearProcessorWnds(&free, force);
        clear->types.insert(pro.begin(), pro.end());
    }
    for (const auto &w : m_wndMgr.Windows())
        if (!w->pollingWndInfo.empty()) {
            CWallWndPolling::GetInstance().StopWndPolling(PollingKey(w->handle));
            w->pollingWndInfo.clear();
        }
    if (!clear->types.empty())
        messages.push_back(std::move(clear));
}

TVKRESULT CWall::ClearWnd(std::list<WndOpResultTreePtr> &results)
{
    // The service is still starting: nothing may reach the processors yet.
    if (CDeviceControllerMgr::GetInstance().Starting()) {
        clearPending = true;
        return MakeMasterResult(kStatusOk);
    }
    TVKMSG_LIST messages;
    std::list<MirrorItem> mirrorClosed;
    DelayedActions delayed; // linked multi-device windows close after the locks
    {
        std::shared_lock wallLock(m_lock);
        std::unique_lock wndLock(m_wndMgr.Lock());
        ClearProcessorWnds(nullptr, false);
        clearPending = false;

        std::set<int32_t> kinds = CubeWndTypes();
        const std::set<int32_t> pro = ProWndTypes();
        kinds.insert(pro.begin(), pro.end());
        auto clear = std::make_unique<MSG_CLEAR_WND>();
        clear->oid = Id();
        clear->types = kinds;
        messages.push_back(std::move(clear));

        WndList gone;
        m_wndMgr.RemoveWndsOfTypes(kinds, [&](WndPtr w) { gone.push_back(std::move(w)); });
        if (gone.empty()) {
            wndLock.unlock();
            wallLock.unlock();
            Announce(messages);
            return MakeMasterResult(kStatusOk);
        }
        // The processors dropped them already: each closed window only gives
        // back what it held, under a close scope of its own; the clear
        // message stands for every window.
        OffWallPass pass(messages);
        pass.delayed = &delayed;
        pass.quiet = true;
        pass.mirrorClosed = &mirrorClosed;
        OffWallStep step;
        step.closeOnProcessors = false;
        for (const auto &w : gone) {
            auto scope = NewWndScopedInner(w, true);
            TakeOffWall(pass, *scope, step);
            results.push_back(std::move(scope->result));
        }
        EndOffWall(pass);
    }
    Announce(messages);
    PostMirrorClose(ServiceUser(), std::move(mirrorClosed), false);
    return MakeMasterResult(kStatusOk);
}

} // namespace qsv
