// CWall: moving and resizing open windows. A move is planned for the whole
// request first (every window found, unlocked, the user allowed on the old
// and the new place, the new place on the wall's devices); then each window
// gets a road from its sources to the processors of its new place; then the
// processors follow: a processor the window stays on moves it, one it
// leaves closes it (with the id it had there), one it enters creates it.
// When a road cannot be found or a processor refuses, every window of the
// request goes back to its old place, old road and old processors, and no
// move is announced.
// The devices' side of the move is in wall_move_devices.cpp.
#include "wall_move_p.h"

namespace qsv {

bool CWallGrid::HasParvoOutput() const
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
        // with the others. Each answer holds the window as it stays, as
        // for a refused switch-over: the result line names its signal.
        WndScopeList answered;
        for (auto &c : m_changes) {
            if (c.scope && c.tree())
                c.tree()->window = MakeSharedWndCopy(*c.wnd);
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
            // The window as it stays (its old place and road): the result
            // window names its signal on the line above the device that
            // refused.
            c.tree()->window = MakeSharedWndCopy(*c.wnd);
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

bool CWallGrid::ClampRectToDevice(const std::wstring &deviceId, WallRect &rect) const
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

std::map<std::wstring, std::wstring> CWallGrid::WndProcessorKeys(int32_t type, WallRect &rect, TVKRESULT &r) const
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

std::map<std::wstring, std::wstring> CWallGrid::SystemIdMap(const std::wstring &deviceKey) const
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

} // namespace qsv
