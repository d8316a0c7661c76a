// The move's pass on the devices: the processors' keys and places of a moved
// window, the switch-over (the new roads' devices, then the processors in
// one batch: a processor the window stays on moves it, one it leaves closes
// it, one it enters creates it), the undo of a switch-over that failed, and
// the commit (the windows' new places and roads, the old roads' releases,
// the last batch read for every window).
#include "wall_move_p.h"

namespace qsv {

namespace {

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
            delayMs = std::max(delayMs, m_wall.SwitchRoadControllers(c.newRoad, batch, c.tree()->statustree,
                                                                     &c.wnd->spathroad));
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
