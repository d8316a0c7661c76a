// CWall: opening and closing windows. A window is checked against the wall
// (type, rectangle, the user's wall areas), placed on its devices, gets a
// road from its source to those devices (captured while the window is
// open), its ids, and is created on every processor its road enters. A
// window that a processor refused is closed again where it did open and its
// road is given back, so nothing of it stays behind.
// The pass's work on the devices is in wall_open_devices.cpp.
#include "wall_opener_p.h"
#include "wall_open_p.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace qsv {

namespace {

// Threads that stay for the opens' early stores. A thread begun and ended
// per open takes one of the process's heaps when it starts and gives it
// back when it ends, both under the heaps' shared lock, on which 8 clients'
// concurrent mode applies queued. A store is handed to an idle standing
// thread, or to a new one when none is idle (never queued behind another
// store); the threads are joined when the process ends.
class StandingThreads {
public:
    ~StandingThreads()
    {
        {
            std::lock_guard lock(m_mu);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (auto &t : m_threads)
            t.join();
    }

    // Throws std::system_error when no thread can be started (nothing is
    // then kept of the work).
    void Run(std::function<void()> work)
    {
        std::unique_lock lock(m_mu);
        m_work.push_back(std::move(work));
        if (m_idle > 0) {
            --m_idle;
            lock.unlock();
            m_wake.notify_one();
            return;
        }
        try {
            m_threads.emplace_back([this] { Serve(); });
        } catch (...) {
            m_work.pop_back();
            throw;
        }
    }

private:
    void Serve()
    {
        std::unique_lock lock(m_mu);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_work.empty() || m_stopping; });
            if (m_work.empty())
                return;
            std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            lock.unlock();
            work();
            work = nullptr;
            lock.lock();
            ++m_idle;
        }
    }

    std::mutex m_mu;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    bool m_stopping = false;
};

StandingThreads &StoreThreads()
{
    static StandingThreads threads;
    return threads;
}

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
        auto task = std::make_shared<std::packaged_task<void()>>(write);
        std::future<void> done = task->get_future();
        StoreThreads().Run([task] { (*task)(); });
        m_storingAhead = std::move(done);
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
