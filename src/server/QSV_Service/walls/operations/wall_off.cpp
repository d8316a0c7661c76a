// CWall: the one way a window leaves a wall. Every path that takes a window
// off (a close, a clear, a replace's close, a deleted processor, a disabled
// wall, a mode's and a mirror's closes, a processor's report that it closed a
// window, a switch to the backup processors) ends here, so each window gives
// back everything it held, in one order: the processors' close (unless they
// dropped the window themselves), the road to the path finder, the matrix
// outputs, the switches of devices with controllers of their own, its
// polling, its mirror copies, its ids, and its message.
//
// Locks: the caller holds the wall lock and the window manager's lock
// exclusively; the finder's lock is taken here unless the pass says the
// caller holds it. Nothing here takes the registry lock.
#include "wall.h"

#include "device_controller_mgr.h"
#include "mdevice_wall.h"
#include "multi_wall.h"
#include "wall_matrix.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "wall_wnd_polling.h"
#include "wnd_checks.h"
#include "wnd_id.h"
#include "wnd_messages.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_SeekPath/SeekPath.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <mutex>

namespace qsv {

namespace {

// The finder's lock unless the caller holds it already.
class FinderLock {
public:
    FinderLock(IWallRoads &roads, bool held) : m_lock(roads.Lock(), std::defer_lock)
    {
        if (!held)
            m_lock.lock();
    }

private:
    std::unique_lock<std::mutex> m_lock;
};

} // namespace

void ReleaseWndIds(const INNER_TVK_WINDOW &wnd, CWndIDPool &handles)
{
    if (wnd.deviceWndId > 0)
        CWndIDGenerator::GetInstance().DeviceWindowPool().Release(static_cast<uint32_t>(wnd.deviceWndId));
    handles.Release(wnd.handle);
}

bool CWall::CloseOnProcessors(const INNER_TVK_WINDOW &wnd, WndOpResultTree &tree, const std::set<std::wstring> &skip)
{
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    bool ok = true;
    std::set<std::wstring> done = skip;
    for (const auto &processor : RoadProcessors(wnd.spathroad)) {
        if (!done.insert(processor).second)
            continue;
        if (ResultFailed(CloseOneOnProcessor(processors, processor, wnd.deviceWndId, tree)))
            ok = false;
    }
    return ok;
}

TVKRESULT CWall::CloseOneOnProcessor(CProcessorMgr &processors, const std::wstring &processor, int32_t handle,
                                     WndOpResultTree &tree) const
{
    OpStatTree &detail = tree.statustree.emplace_back();
    detail.oid = processor;
    detail.type = RT_PROCESSOR;
    // A processor shared by several walls numbers windows per system:
    // the close names the system of this wall, as the creation did.
    PROC_PARAM_MAP map;
    std::wstring sysId;
    if (ProcessorSystem(processor, sysId) && !sysId.empty())
        map[L"systemId"] = sysId;
    detail.status = processors.CloseProcessorWnd(processor, static_cast<uint32_t>(handle), detail, map);
    return detail.status;
}

bool CWall::CloseOffWallOnProcessors(WndScopedInner &scope, const OffWallStep &step)
{
    const WndPtr w = scope.window;
    if (!w || !step.closeOnProcessors)
        return true;
    // Processor windows also give back the channels some families hold
    // for them; other kinds keep the plain close of every processor on
    // their road, so nothing a processor shows is left behind.
    ProcessorReleaseSets ownSets;
    ProcessorReleaseSets &sets = step.release ? *step.release : ownSets;
    return IsProWndType(w->type) ? ReleaseWndOnProcessors(*w, *scope.result, sets, true, false, step.skip)
                                 : CloseOnProcessors(*w, *scope.result, step.skip);
}

bool CWall::TakeOffWall(OffWallPass &pass, WndScopedInner &scope, const OffWallStep &step)
{
    return FinishOffWall(pass, scope, step, CloseOffWallOnProcessors(scope, step));
}

bool CWall::FinishOffWall(OffWallPass &pass, WndScopedInner &scope, const OffWallStep &step, bool closed)
{
    const WndPtr w = scope.window;
    if (!w)
        return true;
    WndOpResultTree &tree = *scope.result;
    IWallRoads &roads = WallRoads();
    if (step.closeOnProcessors) {
        tree.status = MakeMasterResult(kStatusOk);
        if (!closed && !IsWndOpSuccess(tree, true, OfflineOpen())) {
            // The processor still shows it: the window stays where it is and
            // keeps its road (taken again, it frees nothing).
            if (step.roadReleased) {
                FinderLock lock(roads, pass.finderHeld);
                if (roads.Ready()) {
                    const SPathOwner owner = scope.CaptureOwner();
                    roads.CaptureFor(w->spathroad, &owner);
                }
            }
            scope.DropCommonUse();
            return false;
        }
    }
    if (m_wndMgr.FindWnd(w->handle) == w)
        m_wndMgr.RemoveWnd(w->handle);
    if (!step.roadReleased) {
        FinderLock lock(roads, pass.finderHeld);
        if (roads.Ready()) {
            const SPathOwner owner = scope.ReleaseOwner();
            roads.ReleaseFor(w->spathroad, &owner);
        }
    }
    MatrixSwitchMap switches = RoadMatrixSwitches(w->spathroad);
    if (step.keepMatrix)
        DropKeptOutputs(switches, *step.keepMatrix);
    ReleaseMatrix(switches, tree.statustree, m_registry, MatrixRest::ToControllers);
    // A device that kept its switch (the release was sent and failed) is a
    // failed entry of the close; the window has left the processors all the
    // same.
    bool released = true;
    if (!pass.controllersDone) {
        if (!pass.batch)
            pass.batch = Controllers().BeginBatch();
        RoadList keep;
        if (pass.keep)
            keep = *pass.keep;
        else
            for (const auto &other : m_wndMgr.Windows())
                keep.push_back(&other->spathroad);
        released = !ResultFailed(ReleaseRoadControllers(w->spathroad, pass.batch, keep, tree.statustree));
    }
    if (!w->pollingWndInfo.empty()) {
        CWallWndPolling::GetInstance().StopWndPolling(PollingKey(w->handle));
        w->pollingWndInfo.clear();
    }
    if (!step.keepMirrors && IsMasterMirrorId(w->mirrorId)) {
        if (pass.mirrorClosed)
            pass.mirrorClosed->push_back(MirrorItemOf(*w));
        else if (mirrorClosedSink)
            mirrorClosedSink->push_back(MirrorItemOf(*w));
    }
    ReleaseWndIds(*w, CWndIDGenerator::GetInstance().WindowPool());
    if (pass.closedIds)
        pass.closedIds->insert(w->handle);
    scope.quiet = scope.quiet || pass.quiet;
    if (pass.delayed) {
        CMultiWall &registry = m_registry ? *m_registry : CMultiWall::GetInstance();
        AddCloseWndMsg(scope, Id(), pass.messages, pass.delayed, CMDeviceWall::GetInstance(), registry);
    } else
        AddCloseWndMsg(*w, scope.quiet, Id(), pass.messages);
    tree.status = MakeMasterResult(released ? kStatusOk : kStatusAnyFailed);
    return true;
}

void CWall::EndOffWall(OffWallPass &pass)
{
    if (pass.batch)
        Controllers().EndBatch(pass.batch);
    pass.batch = nullptr;
}

bool CWall::TakeOffWall(OffWallPass &pass, const WndPtr &wnd, const OffWallStep &step)
{
    auto scope = NewWndScopedInner(wnd, false);
    return TakeOffWall(pass, *scope, step);
}

} // namespace qsv
