// The open's pass on the devices, in the order CWall::OpenWnd runs it: the
// devices paused for windows that show through them, the controllers of the
// new roads switched (what the closing windows gave back attached to their
// answers), the windows in the way closed first, the IP streams waited for,
// the hand-overs replaced, the new windows created on their processors (a
// split window whose part failed undone whole) and shown.
#include "wall_opener_p.h"
#include "wall_open_p.h"

namespace qsv {

// Devices that take the pause set stop showing changes while an open that
// displaces windows runs, when no window staying on the wall shows through
// them (and not for a mode preview). Decided once pre-emption has settled
// which windows leave. A device the set tells to close ("bClose" 1) closes
// every window it shows, so when a handed-over window (whose processor
// window stays) shows through a paused device, the devices are paused
// without the close, once the first closes that do not show through them
// are done (CloseFirst).
void WallOpener::PauseDevices()
{
    if ((!m_leaving.empty() || !m_previews.empty()) && !m_preview) {
        m_paused = m_wall.PauseDevices();
        for (const auto &w : m_wall.m_wndMgr.Windows())
            if (!m_leaving.count(w->handle) && !m_paused.empty() && m_wall.ShownThroughPauseDevice(*w, m_paused))
                m_paused.clear();
    }
    m_wall.m_pausedProcessors = m_paused;
    if (m_paused.empty())
        return;
    const bool handOverShown = std::any_of(m_handOver.begin(), m_handOver.end(), [&](const Opened &o) {
        return m_wall.RoadThroughDevices(o.wnd()->spathroad, m_paused);
    });
    m_pause = handOverShown ? CWall::PauseSet::PauseOnly : CWall::PauseSet::Pause;
    if (m_pause == CWall::PauseSet::Pause)
        m_wall.SendDevicePauseSet(m_paused, CWall::PauseSet::Pause);
}

// The roads of the windows that stay on the wall and of this request's
// windows (but `except`): a switch one of them uses stays.
CWall::RoadList WallOpener::KeptRoads(const WndPtr &except) const
{
    CWall::RoadList keep;
    for (const auto &w : m_wall.m_wndMgr.Windows())
        if (!m_leaving.count(w->handle))
            keep.push_back(&w->spathroad);
    for (const auto *list : {&m_handOver, &m_prepared, &m_opened})
        for (const auto &o : *list)
            if (o.scope && o.scope->window && o.scope->window != except)
                keep.push_back(&o.scope->window->spathroad);
    return keep;
}

// Devices switched by controllers of their own give the switches of the
// windows that close (and are taken over) back and set up the new windows'
// roads, in one controller batch; the longest switching time they ask for
// is waited once. A switch another window keeps using stays.
void WallOpener::SwitchControllers()
{
    CtrlBatch *batch = m_wall.Controllers().BeginBatch();
    const CWall::RoadList keep = KeptRoads(nullptr);
    for (const auto &w : m_wall.m_wndMgr.Windows())
        if (m_leaving.count(w->handle))
            m_wall.ReleaseRoadControllers(w->spathroad, batch, keep, ReleasedOf(w->handle));
    for (const auto &p : m_previews)
        m_wall.ReleaseRoadControllers(p->window->spathroad, batch, keep,
                                      p->result ? p->result->statustree : ReleasedOf(p->window->handle));
    uint32_t delayMs = 0;
    for (auto &o : m_handOver)
        delayMs = std::max(delayMs, m_wall.SwitchRoadControllers(o.wnd()->spathroad, batch, o.tree().statustree));
    for (auto &o : m_prepared)
        delayMs = std::max(delayMs, m_wall.SwitchRoadControllers(o.wnd()->spathroad, batch, o.tree().statustree));
    // A batched switch that never went out fails its window's record.
    m_wall.Controllers().EndBatch(batch);
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
}

// Where the release answers of a leaving window go: the window taking one
// over in place answers for it; the others wait for their close results.
std::list<OpStatTree> &WallOpener::ReleasedOf(uint32_t handle)
{
    for (auto &o : m_handOver)
        if (o.replaced && o.replaced->handle == handle)
            return o.tree().statustree;
    return m_released[handle];
}

// The closed windows' results take the answers of their releases.
void WallOpener::AttachReleases()
{
    for (auto &tree : m_closedResults)
        if (auto it = tree ? m_released.find(tree->handle) : m_released.end(); it != m_released.end())
            tree->statustree.splice(tree->statustree.end(), it->second);
    m_released.clear();
}

// A window whose creation failed gives its controllers' switches back; the
// answers join its result.
void WallOpener::ReleaseControlled(const WndPtr &wnd, std::list<OpStatTree> &records)
{
    CtrlBatch *batch = m_wall.Controllers().BeginBatch();
    m_wall.ReleaseRoadControllers(wnd->spathroad, batch, KeptRoads(wnd), records);
    m_wall.Controllers().EndBatch(batch);
}

void WallOpener::LeaveSplit(const INNER_TVK_WINDOW &w)
{
    if (auto &info = w.subWndInfo)
        info->members.erase(std::remove(info->members.begin(), info->members.end(), w.handle), info->members.end());
}

// The windows chosen to close first go now (the preview windows too when
// they were chosen); a window whose processors still show it stays. Devices
// paused without their close get the set between the windows that do not
// show through them and those that do, so these close unseen.
void WallOpener::CloseFirst()
{
    const bool pauseOnly = m_pause == CWall::PauseSet::PauseOnly;
    if (m_wall.HasParvoOutput()) {
        // Units driven through a Parvo protocol take the new windows over
        // the old ones: what would close first closes after the new windows
        // show, with the other displaced windows (CloseDisplaced).
        for (uint32_t id : m_closeFirst)
            if (m_wall.m_wndMgr.FindWnd(id))
                m_closingIds.insert(id);
        m_closeFirst.clear();
        m_previewsFirst = false;
    }
    auto close = [&](const std::set<uint32_t> &ids) {
        if (ids.empty())
            return;
        WndSelection selection;
        selection.ids = ids;
        m_wall.CloseSelected(m_user, selection, m_options.forceClose, m_closedResults, m_messages, false,
                             Roads().Ready(), &m_delayed, nullptr, true);
    };
    std::set<uint32_t> throughPaused;
    if (pauseOnly)
        for (uint32_t id : m_closeFirst)
            if (auto w = m_wall.m_wndMgr.FindWnd(id); w && m_wall.RoadThroughDevices(w->spathroad, m_paused))
                throughPaused.insert(id);
    if (!m_closeFirst.empty()) {
        std::set<uint32_t> before;
        std::set_difference(m_closeFirst.begin(), m_closeFirst.end(), throughPaused.begin(), throughPaused.end(),
                            std::inserter(before, before.end()));
        close(before);
    }
    if (pauseOnly)
        m_wall.SendDevicePauseSet(m_paused, CWall::PauseSet::PauseOnly);
    if (!m_closeFirst.empty()) {
        close(throughPaused);
        for (uint32_t id : m_closeFirst) {
            // Only a window that gave its road up can be in a new one's way.
            if (auto w = m_wall.m_wndMgr.FindWnd(id); w && CanOperateRect(m_user, m_wall.Id(), w->rect))
                m_stayed.push_back(w);
            m_closingIds.erase(id);
        }
    }
    if (m_previewsFirst)
        m_wall.CloseTakenScopes(m_previews, m_messages, m_delayed, m_stayed, &m_closedResults);
}

// A window whose close failed stays and has taken its road again: a new
// window that found its road on what that window gave up would share it
// with a window still shown, so it fails (nothing of the old window is
// lost) and gives its road back.
void WallOpener::DropWndsInTheWay()
{
    if (m_stayed.empty())
        return;
    IWallRoads &roads = Roads();
    for (auto it = m_prepared.begin(); it != m_prepared.end();) {
        const WndPtr w = it->wnd();
        const bool inTheWay = std::any_of(m_stayed.begin(), m_stayed.end(), [&](const WndPtr &old) {
            return SharesRoadEnd(old->spathroad, w->spathroad);
        });
        if (!inTheWay) {
            ++it;
            continue;
        }
        {
            std::lock_guard finderLock(roads.Lock());
            if (roads.Ready()) {
                const SPathOwner owner = it->scope->ReleaseOwner();
                roads.ReleaseFor(w->spathroad, &owner);
            }
        }
        ReleaseControlled(w, it->tree().statustree);
        LeaveSplit(*w);
        ReleaseWndIds(*w, CWndIDGenerator::GetInstance().WindowPool());
        it->scope->window.reset();
        Fail(std::move(it->scope), MakeMasterResult(kNoScope));
        it = m_prepared.erase(it);
    }
}

// A request that asks for it gives IP-video inputs time before the first
// window is created ("IPVideoOpenWndDelay").
void WallOpener::WaitForIpVideo()
{
    if (m_firstWndFlag && m_wall.m_registry) {
        const int delayMs = m_wall.m_registry->GetIPVideoOpenWndDelay();
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
}

// The handed-over application windows show in the processor windows of the
// ones they take over; a refused one leaves the old window to close after
// all. The old record leaves the wall, and its matrix switches go, but for
// those the new road uses too.
void WallOpener::ReplaceHandedOver()
{
    IWallRoads &roads = Roads();
    for (auto &o : m_handOver) {
        const WndPtr w = o.wnd();
        const TVKRESULT r = m_wall.ReplaceOnProcessors(o.prepared, o.tree());
        // Judged as a created window: one the processors refused gave its
        // road back with the refusal and has none to give again.
        o.scope->window = o.prepared.wnd;
        WndScopeList ok, failed;
        {
            std::lock_guard finderLock(roads.Lock());
            ClassifyOpenResult(std::move(o.scope), ok, failed, m_wall.OfflineOpen(), roads);
        }
        if (!failed.empty()) {
            auto scope = AsNew(failed.front());
            ReleaseControlled(w, scope->result->statustree);
            m_closingIds.insert(o.replaced->handle);
            scope->window.reset();
            const TVKRESULT status = ResultFailed(r) ? r : scope->result->status;
            Fail(std::move(scope), status);
            continue;
        }
        o.scope = AsNew(ok.front());
        MatrixSwitchMap gone = RoadMatrixSwitches(o.replaced->spathroad);
        DropKeptOutputs(gone, RoadMatrixSwitches(w->spathroad));
        ReleaseMatrix(gone, o.tree().statustree, m_wall.m_registry, MatrixRest::ToControllers);
        m_wall.m_wndMgr.RemoveWnd(o.replaced->handle);
        if (!o.replaced->pollingWndInfo.empty())
            CWallWndPolling::GetInstance().StopWndPolling(m_wall.PollingKey(o.replaced->handle));
        if (o.replaced->handle != w->handle)
            AddCloseWndMsg(*o.replaced, false, m_wall.Id(), m_messages);
        o.tree().status = r;
        o.tree().handle = w->handle;
        m_opened.push_back(std::move(o));
    }
    m_noHandOver = m_opened.empty();
}

// The new windows are created on their processors. A window its processors
// refused was undone there and its road given back: the scope lets go of
// it, so the judgement gives nothing back a second time; one judged failed
// though created leaves the processors that show it.
void WallOpener::CreateOnProcessors()
{
    IWallRoads &roads = Roads();
    // Each window's creation is a batch of its own (CWall::CreateOnProcessors),
    // ended before the next: its end is the answer for that window on every
    // driver. Some drivers end their batch at the first end of a thread and
    // answer an outer one that there is none, others send only at the
    // outermost end, so a batch around all the windows would answer for
    // none of them.
    for (auto &o : m_prepared) {
        const WndPtr w = o.wnd();
        m_wall.CreateOnProcessors(o.prepared, o.tree());
        o.scope->window = o.prepared.wnd;
        WndScopeList ok, failed;
        {
            const auto finderLock = LockRoads(roads);
            ClassifyOpenResult(std::move(o.scope), ok, failed, m_wall.OfflineOpen(), roads);
        }
        if (!failed.empty()) {
            auto scope = AsNew(failed.front());
            if (o.prepared.wnd) {
                // The judgement gave its road back.
                WndOpResultTree undo;
                m_wall.CloseOnProcessors(*w, undo);
                ReleaseMatrix(RoadMatrixSwitches(w->spathroad), undo.statustree, m_wall.m_registry, MatrixRest::ToControllers);
                LeaveSplit(*w);
                ReleaseWndIds(*w, CWndIDGenerator::GetInstance().WindowPool());
                scope->window.reset();
            }
            ReleaseControlled(w, scope->result->statustree);
            const TVKRESULT r = scope->result->status;
            Fail(std::move(scope), r);
            continue;
        }
        o.scope = AsNew(ok.front());
        o.tree().handle = w->handle;
        m_opened.push_back(std::move(o));
    }
}

// A split window opens with all its parts or none: the parts that did open
// close again where they opened and give their roads back.
void WallOpener::UndoFailedSplits()
{
    if (m_failedSplits.empty())
        return;
    IWallRoads &roads = Roads();
    std::lock_guard finderLock(roads.Lock());
    for (auto it = m_opened.begin(); it != m_opened.end();) {
        const WndPtr w = it->wnd();
        if (!w->subWndInfo || !m_failedSplits.count(w->subWndInfo.get())) {
            ++it;
            continue;
        }
        WndOpResultTree undo;
        m_wall.CloseOnProcessors(*w, undo);
        ReleaseMatrix(RoadMatrixSwitches(w->spathroad), undo.statustree, m_wall.m_registry, MatrixRest::ToControllers);
        ReleaseControlled(w, undo.statustree);
        if (roads.Ready()) {
            const SPathOwner owner = it->scope->ReleaseOwner();
            roads.ReleaseFor(w->spathroad, &owner);
        }
        LeaveSplit(*w);
        ReleaseWndIds(*w, CWndIDGenerator::GetInstance().WindowPool());
        it->scope->window.reset();
        it->scope->result->statustree.clear();
        Fail(std::move(it->scope), MakeMasterResult(kNoScope));
        it = m_opened.erase(it);
    }
}

// The opened windows show (together when several were asked for); the
// odd/even inputs of Noxa3-family processors are searched again.
void WallOpener::ShowOpened()
{
    if (m_opened.empty())
        return;
    std::list<WndPtr> shown;
    for (const auto &o : m_opened) {
        CWall::StampOpener(*o.wnd(), m_user);
        shown.push_back(o.wnd());
    }
    const auto notShown = m_wall.ShowNewWnds(shown, m_noHandOver, m_showAll, [this] {
        StoreAhead();
        DropCreateCalls();
        PrepareAnswers();
    });
    // Open on those processors but perhaps not shown: the window stays
    // listed (the processor holds it) and its answer names the processor.
    if (!notShown.empty())
        for (auto &o : m_opened)
            for (const auto &p : m_wall.RoadProcessors(o.wnd()->spathroad))
                if (auto it = notShown.find(p); it != notShown.end()) {
                    OpStatTree &end = o.tree().statustree.emplace_back();
                    end.action = L"EndBatch";
                    end.oid = p;
                    end.type = RT_PROCESSOR;
                    end.status = it->second;
                    o.tree().status = MakeMasterResult(kStatusAnyFailed);
                }
    // The list is written before the pass lets go of the wall's locks.
    if (m_storingAhead.valid())
        m_storingAhead.wait();
    // A window whose road the search changed answers and is announced as
    // it is now: what was written ahead is dropped.
    if (m_wall.ReallocOddEvenChannels(shown) && m_answersPrepared) {
        m_openMessages = PreparedMessages();
        for (auto &o : m_opened)
            o.answer.reset();
        m_answersPrepared = false;
    }
}

} // namespace qsv
