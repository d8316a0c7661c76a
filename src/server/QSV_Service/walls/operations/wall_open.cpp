// CWall: opening and closing windows. A window is checked against the wall
// (type, rectangle, the user's wall areas), placed on its devices, gets a
// road from its source to those devices (captured while the window is
// open), its ids, and is created on every processor its road enters. A
// window that a processor refused is closed again where it did open and its
// road is given back, so nothing of it stays behind.
#include "wall.h"
#include "wall_codes_p.h"
#include "wall_create_p.h"
#include "wall_open_p.h"

#include "device_controller_mgr.h"
#include "mdevice_wall.h"
#include "multi_wall.h"
#include "wall_matrix.h"
#include "wall_mode.h"
#include "sys_options.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "model_lists.h"
#include "wall_wnd_polling.h"
#include "wnd_checks.h"
#include "wnd_descriptor.h"
#include "wnd_id.h"
#include "service_log.h"
#include "text_p.h"
#include "wnd_messages.h"
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <thread>

namespace qsv {

namespace {

// The window type a road's signal asks for: the output of the first hop
// naming a device, else the first node's own (at its end).
int32_t WndTypeOfRoad(const std::list<WND_SPATH_NODE> &road, int32_t type)
{
    if (road.empty())
        return type;
    int32_t output = road.front().dest.channeloutput;
    for (const auto &hop : road.front().routing)
        if (!hop.oid.empty()) {
            output = hop.outportoutput;
            break;
        }
    return WndTypeOfSignalOutput(output, type);
}

} // namespace

// ---- the open's pass ------------------------------------------------------------
// One open request's pass over the wall: what its steps hand on to each
// other, and the steps, in the order CWall::OpenWnd runs them. The steps
// between SelectClosingWnds and ResumeDevices run under the wall lock
// (shared) and the window manager's lock (exclusive), which OpenWnd holds;
// each takes the finder's lock itself where it changes roads.
class WallOpener {
public:
    WallOpener(CWall &wall, const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params,
               const WndSelection &closing, std::list<WndOpResultTreePtr> &results, const OpenWndOptions &options)
        : m_wall(wall), m_user(user), m_params(params), m_closing(closing), m_results(results), m_options(options),
          m_closedResults(options.closedResults ? *options.closedResults : m_droppedClosed)
    {
    }

    void ReadRequest();
    void StartModePreview();
    void FindTakenIds();
    void SelectClosingWnds();
    void ReuseClosingWnds();
    void TakePreviewWnds();
    void ReleaseClosingRoads();
    void PrepareWnds();
    void PreemptSameSource();
    void HandOverAppWnds();
    void ChooseCloseFirst();
    void PauseDevices();
    void SwitchControllers();
    void CloseFirst();
    void DropWndsInTheWay();
    void WaitForIpVideo();
    void ReplaceHandedOver();
    void CreateOnProcessors();
    void UndoFailedSplits();
    void ShowOpened();
    void StoreAhead();
    void DropCreateCalls();
    void PrepareAnswers();
    void AnswerWnds();
    void CloseDisplaced();
    void AttachReleases();
    void ResumeDevices();
    TVKRESULT Finish();

    // The master windows the open closes, for the mirrors (the wall's
    // mirror sink writes them while OpenWnd holds the locks).
    std::list<MirrorItem> mirrorClosed;

private:
    // Each new window is one scope: it owns the window and its result, and
    // its road is captured and given back under the scope's owners.
    struct Opened {
        PreparedWnd prepared;
        std::unique_ptr<WndScopedNew> scope;
        WndPtr replaced; // the closing window it takes over in place
        // Its answer's copy of the record, made while the show waits
        // (PrepareAnswers); none when made after the show.
        std::shared_ptr<TVK_WINDOW> answer;
        const WndPtr &wnd() const { return scope->window; }
        WndOpResultTree &tree() { return *scope->result; }
        WndCreateParmInner &param() { return *scope->param; }
    };
    // A window without a road may still get one by pre-emption: its failure
    // is written once that is settled (the first one stands).
    struct Unprepared {
        WndCreateParmInner *param = nullptr;
        TVKRESULT status = 0;
        std::unique_ptr<WndScopedNew> scope;
    };

    static std::unique_ptr<WndScopedNew> AsNew(std::unique_ptr<WndScopedInner> &s)
    {
        return std::unique_ptr<WndScopedNew>(static_cast<WndScopedNew *>(s.release()));
    }
    IWallRoads &Roads()
    {
        if (!m_roads)
            m_roads = &WallRoads();
        return *m_roads;
    }
    void Fail(std::unique_ptr<WndScopedNew> scope, TVKRESULT r);
    TVKRESULT PrepareOne(WndCreateParmInner &param, Opened &o);
    CWall::RoadList KeptRoads(const WndPtr &except) const;
    std::list<OpStatTree> &ReleasedOf(uint32_t handle);
    void ReleaseControlled(const WndPtr &wnd, std::list<OpStatTree> &records);
    static void LeaveSplit(const INNER_TVK_WINDOW &w);

    CWall &m_wall;
    const INNER_ONLINE_USER_RESOURCE &m_user;
    std::list<WndCreateParmInner> &m_params;
    const WndSelection &m_closing;
    std::list<WndOpResultTreePtr> &m_results;
    const OpenWndOptions &m_options;
    // The results of the windows the open closes: the caller's, else dropped.
    std::list<WndOpResultTreePtr> m_droppedClosed;
    std::list<WndOpResultTreePtr> &m_closedResults;
    IWallRoads *m_roads = nullptr;

    bool m_firstWndFlag = false;
    bool m_showAll = false;
    bool m_preview = false;
    std::set<uint32_t> m_takenIds;
    TVKMSG_LIST m_messages;
    bool m_anyFailed = false;
    std::shared_ptr<std::list<WndCreateParmInner>> m_mirrorOpened = std::make_shared<std::list<WndCreateParmInner>>();
    // Link side effects of the windows the open closes (a linked
    // multi-device window closes too): run after every lock.
    DelayedActions m_delayed;

    std::set<uint32_t> m_closingIds;
    std::set<uint32_t> m_kept;
    WndScopeList m_previews;
    std::set<const SubWndInfo *> m_failedSplits;
    WndScopeList m_failedScopes;
    std::list<Opened> m_prepared;
    std::set<uint32_t> m_pendingIds;
    std::list<Unprepared> m_unprepared;
    std::set<uint32_t> m_takenOver;
    std::list<Opened> m_handOver;
    std::set<uint32_t> m_closeFirst;
    bool m_previewsFirst = false;
    std::set<uint32_t> m_leaving;
    // What the controllers answered to the releases of the windows that
    // close, until their close results are made (by window id).
    std::map<uint32_t, std::list<OpStatTree>> m_released;
    std::set<std::wstring> m_paused;
    // How the paused devices pause: nothing is sent without one (the open
    // then waits the close delay before its late closes itself).
    std::optional<CWall::PauseSet> m_pause;
    std::list<Opened> m_opened;
    std::list<WndPtr> m_stayed; // closing windows their processors still show
    bool m_noHandOver = true;
    bool m_appOpened = false;
    std::future<void> m_storingAhead;
    // The open messages of the opened windows, written while the show
    // waits (PrepareAnswers); the messages before and after them in the
    // pass's announcement.
    PreparedMessages m_openMessages;
    bool m_answersPrepared = false;
    TVKMSG_LIST m_messagesBeforeOpens;
};

// Read before reuse may take windows out of the request: the first window's
// flag, and whether the windows show together (several do; the caller may
// ask it for one).
void WallOpener::ReadRequest()
{
    m_firstWndFlag = !m_params.empty() && m_params.front().firstWndFlag;
    m_showAll = m_params.size() >= 2 || m_options.showAll;
    m_preview = std::any_of(m_params.begin(), m_params.end(),
                            [](const WndCreateParmInner &p) { return p.flags[3] != 0; });
}

// A mode preview's windows open on processors showing the preview: the
// processors taking part in previews start it first (without the wall's
// locks, which the preview table's update takes itself).
void WallOpener::StartModePreview()
{
    if (!m_preview)
        return;
    std::list<OpStatTree> previewRecords;
    m_wall.SetModePreviewAll(previewRecords, true);
}

// A requested id that a window on any wall holds fails its window; the
// registry's lookup takes window-manager locks, so it runs before ours.
void WallOpener::FindTakenIds()
{
    for (const auto &p : m_params) {
        TVK_WINDOW found;
        if (p.handle >= 0 && m_wall.m_registry && m_wall.m_registry->FindWnd(static_cast<uint32_t>(p.handle), found))
            m_takenIds.insert(static_cast<uint32_t>(p.handle));
    }
}

// The windows the request closes (and a mode preview's windows).
void WallOpener::SelectClosingWnds()
{
    for (const auto &w : m_wall.m_wndMgr.Windows())
        if (Selected(*w, m_closing) || w->ModePreviewWinType)
            m_closingIds.insert(w->handle);
}

// Closing windows that already show a window of the request, in its place,
// stay open for it instead of closing and opening again.
void WallOpener::ReuseClosingWnds()
{
    if (!m_closingIds.empty() && m_wall.ReuseEnabled())
        for (auto it = m_params.begin(); it != m_params.end();)
            it = m_wall.ReuseClosingWnd(m_user, *it, m_closingIds, m_kept, m_results) ? m_params.erase(it)
                                                                                      : std::next(it);
    for (uint32_t id : m_kept)
        m_closingIds.erase(id);
}

// The windows a mode preview left on the wall (a kept one is no preview
// window any more) leave the list as close scopes; those the user may not
// close stay, and the close refuses them.
void WallOpener::TakePreviewWnds()
{
    TakeModePreviewWnds(m_wall.m_wndMgr, m_previews, [&](const INNER_TVK_WINDOW &w) {
        return CanOperateRect(m_user, m_wall.Id(), w.rect);
    });
    for (const auto &p : m_previews)
        m_closingIds.erase(p->window->handle);
}

// The windows to close give their roads back first, so the new windows can
// take the inputs they free (a window whose close fails captures its road
// again). Those the user may not close keep theirs.
void WallOpener::ReleaseClosingRoads()
{
    IWallRoads &roads = Roads();
    const auto finderLock = LockRoads(roads);
    ReleaseScopeRoads(roads, m_previews);
    if (roads.Ready()) {
        for (const auto &w : m_wall.m_wndMgr.Windows())
            if (m_closingIds.count(w->handle) && CanOperateRect(m_user, m_wall.Id(), w->rect))
                roads.Release(w->spathroad);
    }
}

// A window that failed answers through its scope; a failed part of a split
// window fails the whole split window.
void WallOpener::Fail(std::unique_ptr<WndScopedNew> scope, TVKRESULT r)
{
    m_anyFailed = true;
    if (scope->param->subWndInfo)
        m_failedSplits.insert(scope->param->subWndInfo.get());
    SetScopeStatus(std::move(scope), r, m_failedScopes);
}

// One window's road and ids; a requested id another window holds (or one
// this request already gave) fails it.
TVKRESULT WallOpener::PrepareOne(WndCreateParmInner &param, Opened &o)
{
    auto tree = std::make_unique<WndOpResultTree>();
    tree->index = param.index;
    o.scope = std::make_unique<WndScopedNew>(nullptr, std::move(tree));
    o.scope->param = &param;
    TVKRESULT r;
    const uint32_t requested = static_cast<uint32_t>(param.handle);
    if (param.handle >= 0 &&
        (m_takenIds.count(requested) || m_pendingIds.count(requested) || m_wall.m_wndMgr.FindWnd(requested)))
        r = MakeMasterResult(kIdInUse);
    else
        r = m_wall.OpenOne(m_user, param, o.prepared, o.scope.get());
    if (ResultFailed(r) || !o.prepared.wnd)
        return ResultFailed(r) ? r : MakeMasterResult(kNoScope);
    o.scope->window = o.prepared.wnd;
    m_wall.AssignMirrorId(param, *o.scope->window);
    m_pendingIds.insert(o.scope->window->handle);
    return r;
}

// Each window gets its road and its ids first; those without one wait for
// the pre-emption.
void WallOpener::PrepareWnds()
{
    for (auto &param : m_params) {
        Opened o;
        const TVKRESULT r = PrepareOne(param, o);
        if (!ResultFailed(r)) {
            m_prepared.push_back(std::move(o));
            continue;
        }
        m_unprepared.push_back({&param, r, std::move(o.scope)});
    }
}

// With "PREEMPTIVE" on, windows showing a source a window found no road
// for leave the wall to give it one; a window still without a road fails.
void WallOpener::PreemptSameSource()
{
    if (!m_unprepared.empty() && m_wall.PreemptEnabled()) {
        std::set<std::wstring> sources;
        for (const auto &u : m_unprepared)
            for (const auto &n : u.param->spathroad)
                if (!n.src.oid.empty())
                    sources.insert(n.src.oid);
        std::set<uint32_t> leaveOut = m_closingIds;
        leaveOut.insert(m_kept.begin(), m_kept.end());
        m_takenOver = m_wall.PreemptSameSourceWnds(m_user, sources, leaveOut, [&](std::list<WndPtr> &made) {
            for (auto it = m_unprepared.begin(); it != m_unprepared.end();) {
                Opened o;
                if (ResultFailed(PrepareOne(*it->param, o))) {
                    ++it;
                    continue;
                }
                made.push_back(o.wnd());
                m_prepared.push_back(std::move(o));
                it = m_unprepared.erase(it);
            }
            return !m_unprepared.empty();
        });
    }
    for (auto &u : m_unprepared)
        Fail(std::move(u.scope), u.status);
}

// New application windows take over closing ones in their very place where
// the processor can show another application in a window it shows: no
// close, no create, the same processor window.
void WallOpener::HandOverAppWnds()
{
    for (auto it = m_prepared.begin(); it != m_prepared.end();) {
        WndPtr old = m_wall.FindAppWndToReplace(*it->wnd(), m_closingIds);
        if (!old) {
            ++it;
            continue;
        }
        const WndPtr &wnd = it->wnd();
        // The new window takes the old one's ids; those it was given go back.
        auto &ids = CWndIDGenerator::GetInstance();
        if (it->param().handle < 0) {
            if (wnd->subWndInfo)
                std::replace(wnd->subWndInfo->members.begin(), wnd->subWndInfo->members.end(), wnd->handle,
                             old->handle);
            m_pendingIds.erase(wnd->handle);
            ids.WindowPool().Release(wnd->handle);
            wnd->handle = old->handle;
        }
        ids.DeviceWindowPool().Release(static_cast<uint32_t>(wnd->deviceWndId));
        wnd->deviceWndId = old->deviceWndId;
        wnd->type = WndTypeOfRoad(wnd->spathroad, wnd->type);
        m_closingIds.erase(old->handle);
        it->replaced = old;
        m_handOver.splice(m_handOver.end(), m_prepared, it++);
    }
}

// Displaced windows that must make room close before the new ones are
// created; the others after them. The preview windows close with the first
// ones or after all; pre-empted windows make room for the windows that took
// their roads. Then the windows that leave the wall: those it closes (and
// may), those taken over by pre-emption or in place.
void WallOpener::ChooseCloseFirst()
{
    std::list<const INNER_TVK_WINDOW *> closingWnds;
    for (const auto &w : m_wall.m_wndMgr.Windows())
        if (m_closingIds.count(w->handle))
            closingWnds.push_back(w.get());
    for (const auto &p : m_previews)
        closingWnds.push_back(p->window.get());
    // A selection the caller chose names no window the way a requester does.
    const WndSelection none;
    m_closeFirst = m_wall.ChooseCloseFirstOf(m_options.closingChosen ? none : m_closing, closingWnds, m_prepared.size(),
                                             [&](const std::function<void(const INNER_TVK_WINDOW &)> &each) {
                                                 for (const auto &o : m_prepared)
                                                     each(*o.wnd());
                                             });
    for (const auto &p : m_previews)
        m_previewsFirst = m_closeFirst.erase(p->window->handle) > 0 || m_previewsFirst;
    m_closeFirst.insert(m_takenOver.begin(), m_takenOver.end());
    for (const auto &w : m_wall.m_wndMgr.Windows())
        if ((m_closingIds.count(w->handle) || m_takenOver.count(w->handle)) &&
            CanOperateRect(m_user, m_wall.Id(), w->rect))
            m_leaving.insert(w->handle);
    for (const auto &o : m_handOver)
        m_leaving.insert(o.replaced->handle);
}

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

// While the processors wait to show the windows, the wall's list as it will
// be once this pass ends (the windows that stay, then the new ones, as they
// join the list) is written on a thread of its own, so that a database busy
// with another writer never holds the show back, and the store after the
// request finds it written. Where the pass ends otherwise (a close that
// fails, a road searched again), that store writes the list as it is.
void WallOpener::StoreAhead()
{
    CMultiWall *registry = m_wall.m_registry;
    if (!registry)
        return;
    std::set<uint32_t> leaving = m_closingIds;
    for (const auto &o : m_opened)
        leaving.erase(o.wnd()->handle);
    auto windows = std::make_shared<std::list<MODE_WINDOW>>();
    for (const auto &w : m_wall.m_wndMgr.Windows())
        if (!leaving.count(w->handle) && IsStoredWnd(*w))
            windows->push_back(SaveWndToModeWnd(*w));
    for (const auto &o : m_opened)
        if (IsStoredWnd(*o.wnd()))
            windows->push_back(SaveWndToModeWnd(*o.wnd()));
    CWall *wall = &m_wall;
    auto write = [registry, wall, windows] { registry->StoreAhead(*wall, std::move(*windows)); };
    try {
        m_storingAhead = std::async(std::launch::async, write);
    } catch (const std::system_error &) {
        write(); // no thread to be had: written here, the show after it
    }
}

// The driver parameters the creations were made of are not used again: they
// are freed while the processors wait to show the windows, not on the way
// to the answer. A mode's windows free many small blocks, each through the
// heaps that every command thread shares (the master keeps two), whose
// locks the profile of 8 concurrent mode applies showed them queue on.
void WallOpener::DropCreateCalls()
{
    for (auto &o : m_opened) {
        o.prepared.maps.clear();
        o.prepared.order.clear();
        o.prepared.processorKeys.clear();
    }
}

// While the show waits, the answer's copy of each opened window and its
// open message are made and the message's text written, so that after the
// show they are only handed on: the windows stay as they are until their
// answers (but for a road the odd/even search changes, see ShowOpened).
// The pass announces its messages in their order all the same.
void WallOpener::PrepareAnswers()
{
    TVKMSG_LIST opens;
    for (auto &o : m_opened) {
        const INNER_TVK_WINDOW &w = *o.wnd();
        if (CWall::AnnouncedOpen(w))
            opens.push_back(NewOpenWndMsg(w, m_wall.Id()));
        o.answer = MakeSharedWndCopy(w);
    }
    m_openMessages = PrepareMessages(opens);
    m_answersPrepared = true;
}

// Each opened window joins the wall (its message queued, its mirror copy
// noted) and answers with its record; each failed one answers with its
// status.
void WallOpener::AnswerWnds()
{
    if (m_answersPrepared)
        m_messagesBeforeOpens.swap(m_messages);
    for (auto &o : m_opened) {
        const WndPtr w = o.wnd();
        if (m_answersPrepared)
            m_wall.m_wndMgr.AddWnd(w);
        else
            m_wall.FinishOpenWnd(w, m_messages);
        if (IsMasterMirrorId(w->mirrorId))
            m_mirrorOpened->emplace_back(o.param()).block = o.param().block;
        o.tree().window = o.answer ? std::move(o.answer) : MakeSharedWndCopy(*w);
        m_appOpened = m_appOpened || w->type == WT_DAP;
        m_closingIds.erase(w->handle);
        m_results.push_back(std::move(o.scope->result));
    }
    for (auto &s : m_failedScopes) {
        const auto &scope = static_cast<const WndScopedNew &>(*s);
        std::list<WndOpResultTreePtr> failed;
        MakeCreateWndOpResult(*scope.param, s->result->status, failed);
        for (auto &f : failed) {
            f->statustree = std::move(s->result->statustree);
            m_results.push_back(std::move(f));
        }
    }
}

// The windows the request closes go once the new ones are open, after the
// close delay; their results are not the request's. Paused devices wait
// once, before they resume.
void WallOpener::CloseDisplaced()
{
    WndSelection closes;
    closes.ids = m_closingIds;
    if (closes.Empty() && m_previews.empty())
        return;
    if (!m_opened.empty() && !m_pause)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_wall.CloseDelayMs(m_appOpened)));
    if (!closes.Empty())
        m_wall.CloseSelected(m_user, closes, m_options.forceClose, m_closedResults, m_messages, false,
                             Roads().Ready(), &m_delayed, nullptr, true);
    std::list<WndPtr> stayedAfter;
    m_wall.CloseTakenScopes(m_previews, m_messages, m_delayed, stayedAfter, &m_closedResults);
}

void WallOpener::ResumeDevices()
{
    if (m_pause) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_wall.CloseDelayMs(m_appOpened)));
        m_wall.SendDevicePauseSet(m_paused, CWall::PauseSet::Resume);
    }
    m_wall.m_pausedProcessors.clear();
}

// After the locks: the messages go out, the mirrors follow, the echo of a
// wall the first window shows starts, and the split-screen copy of the
// current mode follows (not for a request opening its first windows).
TVKRESULT WallOpener::Finish()
{
    if (m_answersPrepared)
        m_wall.Announce(m_messagesBeforeOpens, m_openMessages, m_messages);
    else
        m_wall.Announce(m_messages);
    m_wall.FlushResourceNotices();
    m_wall.PostMirrorOpen(m_user, std::move(m_mirrorOpened), std::move(mirrorClosed), m_options.forceClose);
    if (!m_anyFailed && !m_params.empty())
        m_wall.StartShownWallEcho(m_user, m_params);
    if (!m_firstWndFlag)
        m_wall.UpdateSplitScreenMode(m_results);
    return MakeMasterResult(m_anyFailed ? kStatusAnyFailed : kStatusOk);
}

TVKRESULT CWall::OpenWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params,
                         const WndSelection &closing, std::list<WndOpResultTreePtr> &results)
{
    return OpenWnd(user, params, closing, results, OpenWndOptions{});
}

TVKRESULT CWall::OpenWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params,
                         const WndSelection &closing, std::list<WndOpResultTreePtr> &results,
                         const OpenWndOptions &options)
{
    if (const TVKRESULT r = CheckModePreview())
        return r;
    if (!enabled)
        return MakeMasterResult(kStatusOk);
    WallOpener pass(*this, user, params, closing, results, options);
    pass.ReadRequest();
    pass.StartModePreview();
    SplitKvmWnds(params); // a KVM seat window over two input channels opens as two halves
    // Multi-device and KVM windows lie on no wall: the multi-device manager
    // opens them after the wall's part, when the wall's locks are given back
    // (it waits for walls with a pending clear).
    std::list<WndCreateParmInner> noWall;
    for (auto it = params.begin(); it != params.end();)
        if (it->type == WT_MDEVICE || it->type == WT_KVM)
            noWall.splice(noWall.end(), params, it++);
        else
            ++it;
    pass.FindTakenIds();
    {
        std::shared_lock wallLock(m_lock);
        std::unique_lock wndLock(m_wndMgr.Lock());
        MirrorSink mirrorSink(*this, pass.mirrorClosed);
        ReadWallProcessorsAhead();
        std::vector<const std::list<WND_SPATH_NODE> *> roads;
        for (const auto &param : params)
            roads.push_back(&param.spathroad);
        ReadRoadRecordsAhead(roads, true);
        // What closes: the named windows, less those reused in place, and
        // the mode preview's windows, whose roads go back at once.
        pass.SelectClosingWnds();
        pass.ReuseClosingWnds();
        pass.TakePreviewWnds();
        pass.ReleaseClosingRoads();
        // What opens: roads and ids, pre-emption, application hand-over.
        pass.PrepareWnds();
        pass.PreemptSameSource();
        pass.HandOverAppWnds();
        // Making room: the first closes, paused devices, controller switches.
        pass.ChooseCloseFirst();
        pass.PauseDevices();
        pass.SwitchControllers();
        pass.CloseFirst();
        pass.DropWndsInTheWay();
        // The processors: hand-over, creation, split windows all or none.
        pass.WaitForIpVideo();
        pass.ReplaceHandedOver();
        pass.CreateOnProcessors();
        pass.UndoFailedSplits();
        pass.ShowOpened();
        pass.AnswerWnds();
        // The displaced windows close after the new ones show.
        pass.CloseDisplaced();
        pass.AttachReleases();
        pass.ResumeDevices();
    }
    TVKRESULT status = pass.Finish();
    if (!noWall.empty() || !options.mdeviceClosing.empty()) {
        CMDeviceWall &devices = m_mdevices ? *m_mdevices : CMDeviceWall::GetInstance();
        // A multi-device window that failed fails the request like a wall
        // window: its own result says why. The closing multi-device windows
        // the openings did not take over close afterwards.
        MDeviceCreateContext context;
        context.replaceable = options.mdeviceClosing;
        context.closedResults = options.closedResults;
        if (!noWall.empty() && devices.CreateWnd(user, noWall, results, context) != MakeMasterResult(kStatusOk))
            status = MakeMasterResult(kStatusAnyFailed);
        if (!context.replaceable.empty()) {
            MDeviceCloseRequest rest;
            rest.what.ids = std::move(context.replaceable);
            rest.quietMissing = true;
            std::list<WndOpResultTreePtr> dropped;
            if (ResultFailed(devices.CloseWnd(user, rest, options.closedResults ? *options.closedResults : dropped)))
                status = MakeMasterResult(kStatusAnyFailed);
        }
    }
    return status;
}

} // namespace qsv
