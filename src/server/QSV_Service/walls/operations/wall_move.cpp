// CWall: moving and resizing open windows. A move is planned for the whole
// request first (every window found, unlocked, the user allowed on the old
// and the new place, the new place on the wall's devices); then each window
// gets a road from its sources to the processors of its new place; then the
// processors follow: a processor the window stays on moves it, one it
// leaves closes it (with the id it had there), one it enters creates it.
// When a road cannot be found or a processor refuses, every window of the
// request goes back to its old place, old road and old processors, and no
// move is announced.
#include "wall.h"
#include "wall_codes_p.h"

#include "device_controller_mgr.h"
#include "multi_wall.h"
#include "service_log.h"
#include "text_p.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "wnd_checks.h"
#include "wnd_messages.h"
#include "wnd_road_hops.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace qsv {

namespace {

constexpr uint32_t kNoRoad = 0x3005;
constexpr uint32_t kRefused = 0x3009;
constexpr uint32_t kParvo = 0x1043;
constexpr uint32_t kRoadNotCaptured = 0x3012;

// Processor record id -> the wall's device key of that processor.
using ProcessorKeys = std::map<std::wstring, std::wstring>;

// The matrix release records of a batch (`count` of them from `first`):
// each of a device whose driver refused the batch's end, and that had not
// failed already, takes the driver's answer and a child record "EndBatch"
// with it. The number failed so.
size_t FoldReleases(const CProcessorBatchEnd &ended, std::list<OpStatTree> &records, size_t first, size_t count)
{
    if (first >= records.size())
        return 0;
    size_t failed = 0;
    auto it = std::next(records.begin(), static_cast<std::ptrdiff_t>(first));
    for (size_t i = 0; i < count && it != records.end(); ++i, ++it) {
        if (ResultFailed(it->status))
            continue;
        const TVKRESULT r = ended.ResultOf(it->oid);
        if (!ResultFailed(r))
            continue;
        it->status = r;
        OpStatTree &end = it->subroutine.emplace_back();
        end.action = L"EndBatch";
        end.oid = it->oid;
        end.status = r;
        ++failed;
    }
    return failed;
}

} // namespace

class WallMover {
public:
    WallMover(CWall &wall, const INNER_ONLINE_USER_RESOURCE &user, std::list<WndOpResultTreePtr> &results)
        : m_wall(wall), m_user(user), m_results(results)
    {
    }

    TVKRESULT Run(std::list<INNER_MOVE_WND_PARAM> &request);

private:
    // One window being moved.
    struct MoveChange {
        WndPtr wnd;
        TVK_RECT newRect;
        WallRect oldPlace;
        std::list<WND_SPATH_NODE> newRoad;
        ProcessorKeys oldKeys;
        ProcessorKeys newKeys;
        // A cube window uses no processor: its road ends on the display
        // units of its new place.
        std::set<std::wstring> newUnits;
        bool roadPlaced = false;
        // The sources of the old road the new search starts from, collected
        // when the move is planned.
        MoveRoadSources sources;
        // Application and desktop windows stay on their device and keep
        // their road: no search.
        bool keepRoad = false;
        // The processors that did their part, to be undone on a failure.
        std::list<std::pair<std::wstring, char>> done; // 'm' moved, 'c' closed, 'n' created
        // The matrix connections the new road made that the old one lacked.
        MatrixSwitchMap switched;
        // Whether the new road's controller switches were set up.
        bool controllersSwitched = false;
        // The move's scope: the request entry, the window's place before
        // the move, the result, and the finder's reports of its roads.
        std::unique_ptr<WndScopedMove> scope;
        WndOpResultTreePtr &tree() { return scope->result; }
    };

    void ExpandSplitWnds(std::list<INNER_MOVE_WND_PARAM> &request);
    bool Plan(std::list<INNER_MOVE_WND_PARAM> &request);
    // Puts the planned moves into their execution order.
    void OrderMoves();
    // A move of the plan for the window to the rectangle.
    MoveChange &AddChange(const WndPtr &w, INNER_MOVE_WND_PARAM *entry, const TVK_RECT &newRect);
    // Finds the roads of the moves that have none yet; false at the first
    // that finds none.
    bool FindRoads(IWallRoads &roads);
    // The window's road to the targets: where a processor of the source
    // family takes the signal in, what leads to it stays and only the road
    // on from its input is searched; else (or when that finds nothing) a
    // whole road from the window's sources.
    TVKRESULT FindMovedRoad(IWallRoads &roads, const MoveChange &c, const std::set<std::wstring> &targets,
                            std::list<WND_SPATH_NODE> &road);
    bool IsSourceFamilyHop(const WND_SPATH_ROUTE &hop) const;
    // With "PREEMPTIVE": the windows the user may operate give their roads
    // up one at a time until every move has one; those the new roads meet
    // close in the switch-over (m_displaced), the others keep their roads.
    // False when some move still has none.
    bool CaptureMoveRoads(IWallRoads &roads);
    // The windows the moves displaced leave the processors and the wall,
    // before the moved windows arrive there.
    void CloseDisplaced();
    void GiveBackRoads(IWallRoads &roads);
    // Whether every moved window's old and new road is free of routing hops.
    bool DirectRoads() const;
    bool SwitchOver();
    void Undo(MoveChange &c);
    void ShowSplitWnd(MoveChange &c, bool show);
    void Commit();
    void Refuse(const INNER_TVK_WINDOW &wnd, uint32_t status) { AddWndResult(m_results, MakeMasterResult(status), wnd); }
    void PutBack(std::list<MoveChange> &changes)
    {
        for (auto &c : changes)
            m_wall.m_wndMgr.AddWnd(c.wnd);
    }
    PROC_PARAM_MAP SystemMap(const ProcessorKeys &keys, const std::wstring &processor) const;
    // The keys of a move on a processor the window stays on: its input's
    // keys with the processor's system.
    PROC_PARAM_MAP MoveMap(const PROC_PARAM_MAP &input, const ProcessorKeys &keys,
                           const std::wstring &processor) const;
    WallRect DeviceRect(const ProcessorKeys &keys, const std::wstring &processor, const TVK_RECT &rect) const;
    // Creates the window on a processor it enters (or comes back to).
    TVKRESULT CreateOn(const INNER_TVK_WINDOW &w, const std::wstring &processor, const ProcessorKeys &keys,
                       const WallRect &device, PROC_PARAM_MAP &map, OpStatTree &detail);

    CWall &m_wall;
    const INNER_ONLINE_USER_RESOURCE &m_user;
    std::list<WndOpResultTreePtr> &m_results;
    std::list<MoveChange> m_changes;
    // Close scopes of the windows the moves' new roads displaced, and their
    // close messages (sent after the moves').
    WndScopeList m_displaced;
    TVKMSG_LIST m_displacedMessages;

public:
    // The windows a mode preview put on the wall, out of the list while
    // the move runs (close scopes).
    WndScopeList previews;
    TVKMSG_LIST messages;
};

bool CWall::HasParvoOutput() const
{
    if (!m_record || m_record->lsp.empty())
        return false;
    const std::wstring &model = ModelOf(GetDisplayDev(m_record->lsp.front().oid));
    return ModelContains(model, PARVO_345) || ModelContains(model, PARVO_740);
}

TVKRESULT CWall::MoveWnd(const INNER_ONLINE_USER_RESOURCE &user,
                         const std::shared_ptr<std::list<INNER_MOVE_WND_PARAM>> &request,
                         std::list<WndOpResultTreePtr> &results, bool noMirror)
{
    if (!request)
        return MakeMasterResult(kStatusAnyFailed);
    if (!enabled)
        return MakeMasterResult(kStatusOk);
    if (const TVKRESULT r = CheckModePreview())
        return r;
    // The switch-over shows the moved windows with no processor in mode
    // preview: one that started a preview since the check ends it. Done
    // before the move takes the wall lock, which this call takes itself
    // (the lock is not re-entrant, and a writer waiting between the two
    // acquisitions would stop the move for good).
    {
        std::list<OpStatTree> previewEnds;
        SetModePreviewAll(previewEnds, false);
    }

    TVKRESULT r;
    TVKMSG_LIST messages;
    {
        std::shared_lock wallLock(m_lock);
        std::unique_lock wndLock(m_wndMgr.Lock());
        WallMover mover(*this, user, results);
        r = mover.Run(*request);
        messages = std::move(mover.messages);
    }
    Announce(messages);
    if (!noMirror && !ResultFailed(r))
        PostMirrorMoves(user, *request);
    UpdateSplitScreenMode(results);

    // A window stretched over the whole wall leaves no room for others; a
    // move that failed stretched nothing.
    if (request->empty() || ResultFailed(r))
        return r;
    const auto &first = request->front();
    if (m_registry && m_registry->IsWholeWallCloseExtraWnd() && m_record &&
        first.rect.width == m_record->wallwidth && first.rect.height == m_record->wallheight) {
        WndSelection others;
        {
            std::shared_lock wndLock(m_wndMgr.Lock());
            for (const auto &w : m_wndMgr.Windows())
                if (first.handle < 0 || w->handle != static_cast<uint32_t>(first.handle))
                    others.ids.insert(w->handle);
        }
        if (!others.Empty())
            CloseWnd(user, others, true, results);
    }
    return r;
}

TVKRESULT WallMover::Run(std::list<INNER_MOVE_WND_PARAM> &request)
{
    CWallWndMgr &mgr = m_wall.m_wndMgr;
    ExpandSplitWnds(request);
    std::vector<const std::list<WND_SPATH_NODE> *> movedRoads;
    for (const auto &entry : request)
        if (auto w = mgr.FindWnd(static_cast<uint32_t>(entry.handle)))
            movedRoads.push_back(&w->spathroad);
    m_wall.ReadRoadRecordsAhead(movedRoads, true);

    // Windows a mode preview put on the wall end with the move; until the
    // move succeeds they only give their roads back.
    IWallRoads &roads = WallRoads();
    std::unique_lock finderLock(roads.Lock());
    TakeModePreviewWnds(mgr, previews);
    ReleaseScopeRoads(roads, previews);
    auto restorePreviews = [&] {
        for (auto &p : previews) {
            if (roads.Ready()) {
                SPathOwner owner = p->CaptureOwner();
                roads.CaptureFor(p->window->spathroad, &owner);
            }
            mgr.AddWnd(p->window);
        }
        previews.clear();
    };

    if (!Plan(request) || m_changes.empty()) {
        restorePreviews();
        return MakeMasterResult(kStatusAnyFailed);
    }
    OrderMoves();
    if (!FindRoads(roads) && !CaptureMoveRoads(roads)) {
        // The moves that found no road are unplaced; those that did go back
        // with the others.
        WndScopeList answered;
        for (auto &c : m_changes) {
            if (c.roadPlaced)
                c.tree()->status = MakeMasterResult(kRefused);
            else
                SetScopeStatus(std::move(c.scope), MakeMasterResult(kNotPlaced), answered);
        }
        GiveBackRoads(roads);
        for (auto &c : m_changes)
            if (c.scope)
                m_results.push_back(std::move(c.tree()));
        for (auto &scope : answered)
            m_results.push_back(std::move(scope->result));
        PutBack(m_changes);
        restorePreviews();
        return MakeMasterResult(kRefused);
    }
    // As for a close (CWall::CloseWnd): roads with no routing hops (every
    // matrix, processor on the way and controlled device is one) hold
    // nothing another wall's road may take, so the processors' commands go
    // without the finder's lock, every wall's; a refused switch-over takes
    // the old roads again under it. Displaced and preview windows give
    // their roads back under it as before.
    if (previews.empty() && m_displaced.empty() && DirectRoads())
        finderLock.unlock();
    if (!SwitchOver()) {
        if (!finderLock.owns_lock())
            finderLock.lock();
        GiveBackRoads(roads);
        for (auto &c : m_changes) {
            c.tree()->status = MakeMasterResult(kRefused);
            m_results.push_back(std::move(c.tree()));
        }
        PutBack(m_changes);
        restorePreviews();
        return MakeMasterResult(kRefused);
    }
    Commit();
    messages.splice(messages.end(), m_displacedMessages);
    // The preview windows leave the processors and the wall for good.
    CProcessorBatch closing(CProcessorMgr::GetInstance());
    {
        OffWallPass pass(messages);
        pass.finderHeld = true;
        OffWallStep step;
        step.roadReleased = true;
        for (auto &p : previews)
            if (!m_wall.TakeOffWall(pass, *p, step)) {
                // Its processor refused the close: it has left the wall for
                // the moved windows all the same.
                // (Its road was taken again by the refusal: given back now.)
                OffWallStep again;
                again.closeOnProcessors = false;
                m_wall.TakeOffWall(pass, *p, again);
            }
        m_wall.EndOffWall(pass);
    }
    // They are the operator's look at a mode, not windows of the answer: a
    // close one lost is logged.
    std::list<OpStatTree> closes;
    for (auto &p : previews)
        closes.insert(closes.end(), p->result->statustree.begin(), p->result->statustree.end());
    if (closing.End(0, 1).FoldInto(closes) > 0)
        ServiceLog(LogLevel::Warn, __func__,
                   "a processor did not take the close of a preview window of wall " + ToUtf8(m_wall.Id()));
    previews.clear();
    return MakeMasterResult(kStatusOk);
}

WallMover::MoveChange &WallMover::AddChange(const WndPtr &w, INNER_MOVE_WND_PARAM *entry, const TVK_RECT &newRect)
{
    MoveChange &c = m_changes.emplace_back();
    c.wnd = w;
    c.newRect = newRect;
    c.oldPlace = ToWallRect(w->rect);
    auto tree = std::make_unique<WndOpResultTree>();
    tree->handle = w->handle;
    c.scope = std::make_unique<WndScopedMove>(entry, w, std::move(tree));
    return c;
}

void WallMover::OrderMoves()
{
    // A window is not moved onto one that has not moved away yet; then the
    // parts of split windows go last, those with the shortest roads first.
    std::list<WndScopedMove *> order;
    for (auto &c : m_changes)
        order.push_back(c.scope.get());
    OrderMoveScopes(order);
    std::map<size_t, std::list<WndScopedMove *>> splitByKey;
    for (auto it = order.begin(); it != order.end();) {
        const WndPtr &w = (*it)->window;
        if (w && w->subWndInfo && w->subWndInfo->kind != 0) {
            splitByKey[w->spathroad.size()].push_back(*it);
            it = order.erase(it);
        } else {
            ++it;
        }
    }
    for (auto &[key, moves] : splitByKey)
        order.splice(order.end(), moves);
    std::list<MoveChange> ordered;
    for (WndScopedMove *m : order)
        for (auto it = m_changes.begin(); it != m_changes.end(); ++it)
            if (it->scope.get() == m) {
                ordered.splice(ordered.end(), m_changes, it);
                break;
            }
    ordered.splice(ordered.end(), m_changes);
    m_changes = std::move(ordered);
}

void WallMover::ExpandSplitWnds(std::list<INNER_MOVE_WND_PARAM> &request)
{
    for (auto it = request.begin(); it != request.end();) {
        WndPtr w = it->handle >= 0 ? m_wall.m_wndMgr.FindWnd(static_cast<uint32_t>(it->handle)) : nullptr;
        if (!w || !w->subWndInfo || w->subWndInfo->kind == 0) {
            ++it;
            continue;
        }
        SubWndInfo &split = *w->subWndInfo;
        split.applied = it->rect;
        if (split.kind == 2) {
            const uint32_t half = it->rect.width / 2;
            uint32_t i = 0;
            for (uint32_t member : split.members) {
                INNER_MOVE_WND_PARAM part = *it;
                part.handle = static_cast<int32_t>(member);
                part.rect.left = static_cast<int32_t>(it->rect.left + int64_t(half) * i);
                part.rect.width = half;
                request.insert(it, std::move(part));
                ++i;
            }
        }
        it = request.erase(it);
    }
}

bool CWall::ClampRectToDevice(const std::wstring &deviceId, WallRect &rect) const
{
    if (!m_record || !m_record->unitwidth || !m_record->unitheight || rect.width <= 0 || rect.height <= 0)
        return false;
    TVK_POINT first{}, last{};
    bool found = false;
    for (const auto &p : m_record->pro)
        if (EqualsNoCase(p.oid, deviceId)) {
            first = p.beginindex;
            last = p.endindex;
            found = true;
            break;
        }
    for (auto it = m_record->lsp.begin(); !found && it != m_record->lsp.end(); ++it)
        if (EqualsNoCase(it->oid, deviceId)) {
            first = last = it->index;
            found = true;
        }
    // A device without cells has no room for a window.
    if (!found || last.x < first.x || last.y < first.y)
        return false;
    const int64_t uw = m_record->unitwidth, uh = m_record->unitheight;
    int64_t left = first.x * uw, top = first.y * uh;
    int64_t width = (int64_t(last.x) - first.x + 1) * uw, height = (int64_t(last.y) - first.y + 1) * uh;
    if (IsLedWall()) {
        // An LED device over all columns (rows) spans the wall's whole
        // pixel width (height), which need not be a multiple of a cell.
        if (first.x == 0 && last.x + 1 == m_record->column && m_record->wallwidth)
            width = m_record->wallwidth;
        if (first.y == 0 && last.y + 1 == m_record->row && m_record->wallheight)
            height = m_record->wallheight;
    }
    int64_t w = std::min<int64_t>(rect.width, width), h = std::min<int64_t>(rect.height, height);
    int64_t x = std::clamp<int64_t>(rect.x, left, left + width - w);
    int64_t y = std::clamp<int64_t>(rect.y, top, top + height - h);
    rect = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return true;
}

std::map<std::wstring, std::wstring> CWall::WndProcessorKeys(int32_t type, WallRect &rect, TVKRESULT &r) const
{
    WallDevIdSet devices;
    r = PlaceWnd(false, type, rect, devices, nullptr, false);
    std::map<std::wstring, std::wstring> keys;
    if (ResultFailed(r))
        return keys;
    for (const auto &key : devices)
        if (auto p = GetProcessorRecord(key))
            keys[p->oid] = key;
    return keys;
}

std::map<std::wstring, std::wstring> CWall::SystemIdMap(const std::wstring &deviceKey) const
{
    std::map<std::wstring, std::wstring> map;
    std::wstring sysId;
    if (GetProcessorRecord(deviceKey, &sysId) && !sysId.empty())
        map[L"systemId"] = sysId;
    return map;
}

namespace {

// The entries of a move request by the key that names their window: the
// window id, else the mirror relation, else the name. The first entry of a
// key wins.
struct MoveEntryIndex {
    std::map<uint32_t, INNER_MOVE_WND_PARAM *> byId;
    std::map<uint32_t, INNER_MOVE_WND_PARAM *> byInternalId;
    std::map<std::wstring, INNER_MOVE_WND_PARAM *> byName;

    explicit MoveEntryIndex(std::list<INNER_MOVE_WND_PARAM> &request)
    {
        for (auto &e : request) {
            if (e.handle >= 0)
                byId.emplace(static_cast<uint32_t>(e.handle), &e);
            else if (e.internalId >= 0)
                byInternalId.emplace(static_cast<uint32_t>(e.internalId), &e);
            else if (!e.groupid.empty())
                byName.emplace(e.groupid, &e);
        }
    }
    static uint32_t Relation(uint32_t mirrorId) { return mirrorId & ~static_cast<uint32_t>(MASTER_MIRROR_ID); }
    // The entry that names the window, null when none does.
    INNER_MOVE_WND_PARAM *EntryFor(const INNER_TVK_WINDOW &w) const
    {
        if (auto it = byId.find(w.handle); it != byId.end())
            return it->second;
        if (w.mirrorId != 0xFFFFFFFFu)
            if (auto it = byInternalId.find(Relation(w.mirrorId)); it != byInternalId.end())
                return it->second;
        if (auto it = byName.find(w.groupid); it != byName.end())
            return it->second;
        return nullptr;
    }
};

} // namespace

bool WallMover::Plan(std::list<INNER_MOVE_WND_PARAM> &request)
{
    CWallWndMgr &mgr = m_wall.m_wndMgr;
    const MoveEntryIndex index(request);
    // The windows the request names, each once, in the wall's order.
    std::list<std::pair<WndPtr, INNER_MOVE_WND_PARAM *>> named;
    std::set<const INNER_MOVE_WND_PARAM *> matched;
    bool refused = false;
    for (const auto &w : mgr.Windows()) {
        INNER_MOVE_WND_PARAM *entry = index.EntryFor(*w);
        if (!entry)
            continue;
        matched.insert(entry);
        if (IsProtectedWnd(*w)) {
            Refuse(*w, kLocked);
            refused = true;
            continue;
        }
        named.emplace_back(w, entry);
    }
    // An id or a name that matches no window refuses the request (an id is
    // answered by itself); a mirror relation without a window here does not:
    // the copy may have gone with its zone.
    for (const auto &[id, entry] : index.byId)
        if (!matched.count(entry)) {
            AddResultTree(id, MakeMasterResult(kNoSuchWnd), m_results);
            refused = true;
        }
    for (const auto &[name, entry] : index.byName)
        if (!matched.count(entry))
            refused = true;
    // One window that cannot move refuses the whole request.
    if (refused) {
        for (auto &[w, entry] : named)
            Refuse(*w, kRefused);
        return false;
    }

    for (auto &[w, entry] : named) {
        if (w->spathroad.empty()) {
            Refuse(*w, kNoRoad);
            continue;
        }
        if (m_wall.HasParvoOutput()) {
            Refuse(*w, kParvo);
            continue;
        }
        entry->value0 = static_cast<int32_t>(w->mirrorId);
        entry->values = {w->rect.left, w->rect.top, static_cast<int32_t>(w->rect.width),
                         static_cast<int32_t>(w->rect.height)};
        if (!CanOperateRect(m_user, m_wall.Id(), w->rect) || !CanOperateRect(m_user, m_wall.Id(), entry->rect)) {
            Refuse(*w, kNoRight);
            continue;
        }
        if (w->type == WT_DAP || w->type == WT_DVP) {
            // The window is the device's own: it moves inside the device.
            const std::wstring device = GetTavekDevID(w->spathroad.front().dest.oid);
            WallRect place = ToWallRect(entry->rect);
            if (!m_wall.GetProcessorRecord(device) || !m_wall.ClampRectToDevice(device, place)) {
                Refuse(*w, kOffWall);
                continue;
            }
            if (!CanOperateRect(m_user, m_wall.Id(), ToTvkRect(place))) {
                Refuse(*w, kNoRight);
                continue;
            }
            MoveChange &c = AddChange(w, entry, ToTvkRect(place));
            c.keepRoad = true;
            c.newKeys = c.oldKeys = {{device, device}};
            continue;
        }
        if (!m_wall.RectOnWall(entry->rect)) {
            Refuse(*w, kOffWall);
            continue;
        }
        // Its road is searched again from the sources it keeps; a window
        // whose road the wall does not hold has nothing to keep.
        MoveRoadSources sources;
        const SourceFamilyHop isSource = [this](const WND_SPATH_ROUTE &hop) { return IsSourceFamilyHop(hop); };
        if (CollectMoveSources(*w, isSource, sources, true) == MakeMasterResult(kRoadNotCaptured)) {
            Refuse(*w, kRoadNotCaptured);
            continue;
        }
        TVKRESULT r;
        WallRect place = ToWallRect(entry->rect);
        ProcessorKeys newKeys = m_wall.WndProcessorKeys(w->type, place, r);
        if (ResultFailed(r)) {
            AddWndResult(m_results, r, *w);
            continue;
        }
        MoveChange &c = AddChange(w, entry, ToTvkRect(place));
        c.newKeys = std::move(newKeys);
        c.sources = std::move(sources);
        if (c.newKeys.empty() && IsCubeWndType(w->type)) {
            int32_t type = w->type;
            WallRect units = ToWallRect(entry->rect);
            WallDevIdSet devices;
            if (!ResultFailed(m_wall.PlaceWnd(false, type, units, devices, nullptr, false)))
                c.newUnits.insert(devices.begin(), devices.end());
        }
        WallRect old = c.oldPlace;
        c.oldKeys = m_wall.WndProcessorKeys(w->type, old, r);
    }
    for (auto &c : m_changes)
        mgr.RemoveWnd(c.wnd->handle);
    return true;
}

bool WallMover::FindRoads(IWallRoads &roads)
{
    if (!roads.Ready())
        return false;
    for (auto &c : m_changes) {
        if (c.roadPlaced)
            continue;
        if (c.keepRoad) {
            c.newRoad = c.wnd->spathroad;
            continue;
        }
        // The finder reports to the scope what the old road frees and the
        // new one takes.
        SPathOwner releasing = c.scope->ReleaseOwner(), capturing = c.scope->CaptureOwner();
        std::list<WND_SPATH_NODE> old = c.wnd->spathroad;
        roads.ReleaseFor(old, &releasing);
        std::set<std::wstring> targets;
        for (const auto &[id, key] : c.newKeys)
            targets.insert(id);
        if (targets.empty())
            targets = c.newUnits;
        TVKRESULT r = targets.empty() ? MakeMasterResult(kNoFinder) : FindMovedRoad(roads, c, targets, c.newRoad);
        if (!ResultFailed(r))
            r = roads.CaptureFor(c.newRoad, &capturing);
        if (ResultFailed(r)) {
            roads.CaptureFor(c.wnd->spathroad, &capturing);
            c.scope->ClearCaptureUse();
            c.scope->ClearReleaseUse();
            c.newRoad.clear();
            return false;
        }
        c.roadPlaced = true;
        // A window moved within the same device ports changes no port.
        c.scope->DropCommonUse();
    }
    return true;
}

bool WallMover::IsSourceFamilyHop(const WND_SPATH_ROUTE &hop) const
{
    if (IsNoxaVaskFamily(hop.model))
        return true;
    if (auto p = m_wall.GetProcessorRecord(hop.oid))
        return IsNoxaVaskFamily(p->model);
    auto p = std::dynamic_pointer_cast<BASE_PROCESSOR_RESOURCE>(m_wall.Resources().GetResource(RT_PROCESSOR, hop.oid));
    return p && IsNoxaVaskFamily(p->model);
}

TVKRESULT WallMover::FindMovedRoad(IWallRoads &roads, const MoveChange &c, const std::set<std::wstring> &targets,
                                   std::list<WND_SPATH_NODE> &road)
{
    const INNER_TVK_WINDOW &w = *c.wnd;
    // A copy: a search after a pre-emption starts without the routes of
    // the one before.
    MoveRoadSources partial = c.sources;
    if (partial.collected) {
        for (auto &[key, source] : partial.sources)
            if (ResultFailed(roads.Find({source.at}, targets, source.routes)))
                source.routes.clear();
        if (RebuildMovedRoad(w.spathroad, partial, road))
            return MakeMasterResult(kStatusOk);
        road.clear();
    }
    return roads.Find(RoadSources(w.spathroad), targets, road);
}

bool WallMover::CaptureMoveRoads(IWallRoads &roads)
{
    if (!m_wall.PreemptEnabled())
        return false;
    // The moved windows are out of the list already; a window the user may
    // not operate is never given up for him.
    // A device's own windows (applications, desktops) are not closed for a
    // move: they are not given up either, or the two would share a road.
    std::list<WndPtr> candidates;
    for (const auto &w : m_wall.m_wndMgr.Windows())
        if (!w->spathroad.empty() && w->type != WT_DAP && w->type != WT_DVP &&
            CanOperateRect(m_user, m_wall.Id(), w->rect))
            candidates.push_back(w);
    auto retry = [&](CWall::RoadList &found) {
        const bool placed = FindRoads(roads);
        // Only a plan that is placed as a whole displaces anybody.
        found.clear();
        if (placed)
            for (const auto &c : m_changes)
                if (!c.keepRoad)
                    found.push_back(&c.newRoad);
        return !placed;
    };
    m_displaced = m_wall.PreemptRoads(candidates, true, retry);
    return std::all_of(m_changes.begin(), m_changes.end(), [](const MoveChange &c) { return c.roadPlaced || c.keepRoad; });
}

void WallMover::CloseDisplaced()
{
    if (m_displaced.empty())
        return;
    // Their roads went with the pre-emption; what they switched stays where
    // a moved window's new road uses it too.
    OffWallPass pass(m_displacedMessages);
    pass.finderHeld = true;
    CWall::RoadList keep;
    MatrixSwitchMap moved;
    std::set<const INNER_TVK_WINDOW *> leaving;
    for (const auto &scope : m_displaced)
        leaving.insert(scope->window.get());
    for (const auto &w : m_wall.m_wndMgr.Windows())
        if (!leaving.count(w.get()))
            keep.push_back(&w->spathroad);
    for (const auto &c : m_changes) {
        keep.push_back(c.keepRoad ? &c.wnd->spathroad : &c.newRoad);
        for (auto &[device, ports] : RoadMatrixSwitches(c.newRoad))
            for (auto &[port, outputs] : ports)
                moved[device][port].insert(outputs.begin(), outputs.end());
    }
    pass.keep = &keep;
    OffWallStep step;
    step.roadReleased = true;
    step.keepMatrix = &moved;
    for (auto &scope : m_displaced) {
        // One its processor still shows stays on the wall with its road
        // taken again; it does not fail the move.
        m_wall.TakeOffWall(pass, *scope, step);
        m_results.push_back(std::move(scope->result));
    }
    m_wall.EndOffWall(pass);
    m_displaced.clear();
}

void WallMover::GiveBackRoads(IWallRoads &roads)
{
    if (!roads.Ready())
        return;
    for (auto &c : m_changes)
        if (c.roadPlaced) {
            SPathOwner releasing = c.scope->ReleaseOwner(), capturing = c.scope->CaptureOwner();
            roads.ReleaseFor(c.newRoad, &releasing);
            roads.CaptureFor(c.wnd->spathroad, &capturing);
            c.roadPlaced = false;
        }
}

bool WallMover::DirectRoads() const
{
    auto direct = [](const std::list<WND_SPATH_NODE> &road) {
        return std::all_of(road.begin(), road.end(), [](const WND_SPATH_NODE &node) { return node.routing.empty(); });
    };
    return std::all_of(m_changes.begin(), m_changes.end(),
                       [&](const MoveChange &c) { return direct(c.wnd->spathroad) && direct(c.newRoad); });
}

PROC_PARAM_MAP WallMover::MoveMap(const PROC_PARAM_MAP &input, const ProcessorKeys &keys,
                                  const std::wstring &processor) const
{
    PROC_PARAM_MAP map = input;
    for (const auto &[key, value] : SystemMap(keys, processor))
        map[key] = value;
    return map;
}

PROC_PARAM_MAP WallMover::SystemMap(const ProcessorKeys &keys, const std::wstring &processor) const
{
    auto it = keys.find(processor);
    return it == keys.end() ? PROC_PARAM_MAP{} : m_wall.SystemIdMap(it->second);
}

WallRect WallMover::DeviceRect(const ProcessorKeys &keys, const std::wstring &processor, const TVK_RECT &rect) const
{
    WallRect device;
    auto it = keys.find(processor);
    if (it == keys.end())
        return device;
    WallRect wallRect = ToWallRect(rect);
    m_wall.WallToDevice(it->second, wallRect, device);
    return device;
}

TVKRESULT WallMover::CreateOn(const INNER_TVK_WINDOW &w, const std::wstring &processor, const ProcessorKeys &keys,
                              const WallRect &device, PROC_PARAM_MAP &map, OpStatTree &detail)
{
    const PROC_PARAM_MAP system = SystemMap(keys, processor);
    map.insert(system.begin(), system.end());
    map[L"def_trans"] = L"0";
    map[L"oldstyle"] = shared::DecimalText16(w.style | 0x80);
    return CProcessorMgr::GetInstance().CreateProcessorWnd(processor, 0, device.x, device.y, device.width,
                                                           device.height, w.style,
                                                           static_cast<uint32_t>(w.deviceWndId), w.type, map, detail);
}

void WallMover::ShowSplitWnd(MoveChange &c, bool show)
{
    // Only a split window hides its old image while its parts move.
    if (!c.wnd->subWndInfo || c.wnd->subWndInfo->kind == 0)
        return;
    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    DEVICE_OPTION_VALUE option;
    option.oid = show ? L"WinImageShow" : L"WinImageHide";
    if (show)
        option.value = shared::DecimalText16(c.wnd->style | 1u);
    const auto &road = show ? c.newRoad : c.wnd->spathroad;
    const auto &keys = show ? c.newKeys : c.oldKeys;
    for (const auto &processor : m_wall.RoadProcessors(road)) {
        PROC_PARAM_MAP map = SystemMap(keys, processor);
        map[L"enable-batch"] = L"1";
        OpStatTree ignored; // a processor that refuses the image option is not reported
        mgr.SetWindowOption(processor, static_cast<uint32_t>(c.wnd->deviceWndId), option, ignored, map);
    }
}

void CWall::WaitForSwitch(uint32_t delayMs) const
{
    if (delayMs == 0)
        return;
    if (m_switchWait)
        m_switchWait(delayMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
}

bool WallMover::SwitchOver()
{
    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    // The devices with controllers of their own on the new roads switch
    // first, in one batch; the processors move the windows only once the
    // slowest of them has its signal through (the longest delay they
    // asked for), or the new place would show a black or torn picture.
    CtrlBatch *batch = m_wall.Controllers().BeginBatch();
    uint32_t delayMs = 0;
    for (auto &c : m_changes)
        if (!c.keepRoad) {
            delayMs = std::max(delayMs, m_wall.SwitchRoadControllers(c.newRoad, batch, c.tree()->statustree));
            c.controllersSwitched = true;
        }
    m_wall.Controllers().EndBatch(batch);
    m_wall.WaitForSwitch(delayMs);

    {
        // A split window's old images hide before it moves; a processor that
        // did not take it is on the window's result (its move follows).
        CProcessorBatch hide(mgr);
        for (auto &c : m_changes)
            ShowSplitWnd(c, false);
        const CProcessorBatchEnd hidden = hide.End(0, 1);
        for (auto &c : m_changes)
            if (c.wnd->subWndInfo && c.wnd->subWndInfo->kind != 0)
                hidden.RecordRefused(m_wall.RoadProcessors(c.wnd->spathroad), c.tree()->statustree);
    }

    bool ok = true;
    // The matrices a new road switches otherwise than the old road connect
    // before the processors show the window.
    CProcessorBatch moves(mgr);
    CloseDisplaced();
    for (auto &c : m_changes) {
        INNER_TVK_WINDOW &w = *c.wnd;
        if (!c.keepRoad) {
            c.switched = MissingSwitches(RoadMatrixSwitches(c.newRoad), RoadMatrixSwitches(w.spathroad));
            SwitchMatrix(c.switched, c.tree()->statustree, m_wall.m_registry, MatrixRest::ToControllers);
        }
        const std::vector<std::wstring> before = m_wall.RoadProcessors(w.spathroad);
        std::list<std::wstring> after;
        for (const auto &p : m_wall.RoadProcessors(c.newRoad))
            if (c.newKeys.count(p))
                after.push_back(p);
        const std::set<std::wstring> beforeSet(before.begin(), before.end());
        const std::set<std::wstring> afterSet(after.begin(), after.end());
        auto record = [&](OpStatTree &&detail, const std::wstring &processor, char what) {
            if (!ResultFailed(detail.status))
                c.done.emplace_back(processor, what);
            c.tree()->statustree.push_back(std::move(detail));
        };
        // Processors the window leaves close it with the id it had there.
        for (const auto &p : before) {
            if (afterSet.count(p))
                continue;
            OpStatTree detail;
            detail.oid = p;
            detail.type = RT_PROCESSOR;
            PROC_PARAM_MAP map = SystemMap(c.oldKeys, p);
            detail.status = mgr.CloseProcessorWnd(p, static_cast<uint32_t>(w.deviceWndId), detail, map);
            record(std::move(detail), p, 'c');
        }
        // Every processor the window is on afterwards gets the keys of its
        // input: one it enters creates the window from them, and one it
        // stays on needs the input ("CollectChannel") to move it.
        std::map<std::wstring, PROC_PARAM_MAP> createMaps;
        if (!after.empty() && m_wall.BuildCreateMaps(c.newRoad, after, createMaps) == DescriptorResult::Refused) {
            c.tree()->status = MakeMasterResult(kNotPlaced);
            ok = false;
            continue;
        }
        for (const auto &p : after) {
            OpStatTree detail;
            detail.oid = p;
            detail.type = RT_PROCESSOR;
            const WallRect device = DeviceRect(c.newKeys, p, c.newRect);
            if (beforeSet.count(p)) {
                PROC_PARAM_MAP map = MoveMap(createMaps[p], c.newKeys, p);
                detail.status = mgr.MoveProcessorWnd(p, static_cast<uint32_t>(w.deviceWndId), device.x, device.y,
                                                     device.width, device.height, w.style, w.type, map, detail);
                record(std::move(detail), p, 'm');
            } else {
                detail.status = CreateOn(w, p, c.newKeys, device, createMaps[p], detail);
                record(std::move(detail), p, 'n');
            }
        }
        c.tree()->status = MakeMasterResult(kStatusOk);
    }
    // A processor whose driver lost the batch did not move the window: it is
    // judged as one that refused its command, and has nothing to undo.
    const CProcessorBatchEnd ended = moves.End(0, 1);
    for (auto &c : m_changes) {
        if (ended.FoldInto(c.tree()->statustree) > 0)
            std::erase_if(c.done, [&](const auto &d) { return ResultFailed(ended.ResultOf(d.first)); });
        if (ResultFailed(c.tree()->status) || !IsWndOpSuccess(*c.tree(), true, m_wall.OfflineOpen()))
            ok = false;
    }
    if (ok)
        return true;

    // Every window of the request goes back to where it was, and the new
    // roads' connections are undone but for what the old roads still use.
    CProcessorBatch undo(mgr);
    bool undoing = false;
    for (auto &c : m_changes) {
        undoing = undoing || !c.done.empty();
        Undo(c);
    }
    // The request is refused already; a processor that loses its undo too
    // shows the window where the move put it, which the master cannot know.
    if (undo.End(0, 1).AnyRefused() && undoing)
        ServiceLog(LogLevel::Error, __func__,
                   "a processor did not take the undo of a refused move on wall " + ToUtf8(m_wall.Id()));
    CWall::RoadList keep;
    for (const auto &w : m_wall.m_wndMgr.Windows())
        keep.push_back(&w->spathroad);
    for (const auto &c : m_changes)
        keep.push_back(&c.wnd->spathroad);
    batch = m_wall.Controllers().BeginBatch();
    for (auto &c : m_changes) {
        WndOpResultTree undo;
        ReleaseMatrix(c.switched, undo.statustree, m_wall.m_registry, MatrixRest::ToControllers);
        c.switched.clear();
        if (c.controllersSwitched)
            m_wall.ReleaseRoadControllers(c.newRoad, batch, keep, undo.statustree);
        c.controllersSwitched = false;
    }
    m_wall.Controllers().EndBatch(batch);
    return false;
}

void WallMover::Undo(MoveChange &c)
{
    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    INNER_TVK_WINDOW &w = *c.wnd;
    std::map<std::wstring, PROC_PARAM_MAP> createMaps;
    std::list<std::wstring> back; // processors that closed or moved the window
    for (const auto &[p, what] : c.done)
        if (what == 'c' || what == 'm')
            back.push_back(p);
    m_wall.BuildCreateMaps(w.spathroad, back, createMaps);
    for (const auto &[p, what] : c.done) {
        OpStatTree detail;
        const WallRect device = DeviceRect(what == 'n' ? c.newKeys : c.oldKeys, p, w.rect);
        if (what == 'n') {
            PROC_PARAM_MAP map = SystemMap(c.newKeys, p);
            mgr.CloseProcessorWnd(p, static_cast<uint32_t>(w.deviceWndId), detail, map);
        } else if (what == 'm') {
            PROC_PARAM_MAP map = MoveMap(createMaps[p], c.oldKeys, p);
            mgr.MoveProcessorWnd(p, static_cast<uint32_t>(w.deviceWndId), device.x, device.y, device.width,
                                 device.height, w.style, w.type, map, detail);
        } else {
            CreateOn(w, p, c.oldKeys, device, createMaps[p], detail);
        }
    }
    c.done.clear();
    if (w.subWndInfo)
        w.subWndInfo->applied = w.subWndInfo->rect;
}

void WallMover::Commit()
{
    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    CProcessorBatch shows(mgr);
    std::list<std::pair<std::list<WND_SPATH_NODE>, WndOpResultTree *>> oldRoads;
    for (auto &c : m_changes) {
        INNER_TVK_WINDOW &w = *c.wnd;
        w.rect = c.newRect;
        if (w.subWndInfo && w.subWndInfo->kind != 0)
            w.subWndInfo->rect = w.subWndInfo->applied;
        ShowSplitWnd(c, true);
        if (!c.keepRoad)
            oldRoads.emplace_back(w.spathroad, c.tree().get());
        w.spathroad = std::move(c.newRoad);
        c.newRoad.clear();
        AddMoveWndMsg(w, m_wall.Id(), messages);
        m_wall.m_wndMgr.AddWnd(c.wnd);
        c.tree()->status = MakeMasterResult(kStatusOk);
        c.tree()->window = MakeSharedWndCopy(w);
    }
    // The old roads' connections go, but for what a window of the wall
    // (the moved ones on their new roads among them) still uses.
    CWall::RoadList keep;
    MatrixSwitchMap used;
    for (const auto &w : m_wall.m_wndMgr.Windows()) {
        keep.push_back(&w->spathroad);
        for (auto &[device, ports] : RoadMatrixSwitches(w->spathroad))
            for (auto &[port, outputs] : ports)
                used[device][port].insert(outputs.begin(), outputs.end());
    }
    // Each window's matrix releases of this batch: where they begin in its
    // records, and how many.
    std::map<WndOpResultTree *, std::pair<size_t, size_t>> releases;
    CtrlBatch *batch = m_wall.Controllers().BeginBatch();
    for (auto &[road, tree] : oldRoads) {
        MatrixSwitchMap gone = RoadMatrixSwitches(road);
        DropKeptOutputs(gone, used);
        const size_t before = tree->statustree.size();
        ReleaseMatrix(gone, tree->statustree, m_wall.m_registry, MatrixRest::ToControllers);
        releases[tree] = {before, tree->statustree.size() - before};
        m_wall.ReleaseRoadControllers(road, batch, keep, tree->statustree);
    }
    m_wall.Controllers().EndBatch(batch);
    // The windows are where the processors took them; what this batch
    // carries is the split windows' images shown again and the old roads'
    // matrix releases: a processor that did not take it is on the result of
    // every window it served, split or not.
    const CProcessorBatchEnd ended = shows.End(0, 1);
    for (auto &c : m_changes) {
        WndOpResultTree &tree = *c.tree();
        size_t refused = 0;
        if (auto r = releases.find(&tree); r != releases.end())
            refused += FoldReleases(ended, tree.statustree, r->second.first, r->second.second);
        if (c.wnd->subWndInfo && c.wnd->subWndInfo->kind != 0)
            refused += ended.RecordRefused(m_wall.RoadProcessors(c.wnd->spathroad), tree.statustree);
        if (refused > 0)
            tree.status = MakeMasterResult(kStatusAnyFailed);
        m_results.push_back(std::move(c.tree()));
    }
}

} // namespace qsv
