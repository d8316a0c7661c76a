// The multi-device outputs of mirror zones (see wall_mirror_mdevice.h).
#include "wall_mirror_mdevice.h"

#include "mdevice_wall.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <atomic>
#include <shared_mutex>

namespace qsv {

namespace {

// Null until SetMirrorMDeviceWall stores a wall, and null again if it is given null;
// MirrorMDeviceWall then falls back to the singleton. The pointer is not owned, so a wall set here
// must outlive its use.
std::atomic<CMDeviceWall *> g_mdev{nullptr};

} // namespace

void SetMirrorMDeviceWall(CMDeviceWall *mdev) { g_mdev = mdev; }

CMDeviceWall &MirrorMDeviceWall()
{
    CMDeviceWall *mdev = g_mdev;
    return mdev ? *mdev : CMDeviceWall::GetInstance();
}

// Builds one hop per distinct signal source, each leading straight to the device. A road with
// sources S1, S1, S2 gives two hops, S1 to device and S2 to device; a road with no signal source
// leaves the path empty.
void MakeMDeviceWndParam(const std::list<WND_SPATH_NODE> &road, int32_t mirrorId, const std::wstring &deviceId,
                         WndCreateParmInner &out)
{
    out.handle = -1;
    out.spathroad.clear();
    out.steps.clear();
    out.type = WT_MDEVICE;
    out.mirrorId = mirrorId;
    std::set<std::wstring> seen;
    for (const auto &node : road) {
        if (node.src.type != RT_SIGNAL || !seen.insert(node.src.oid).second)
            continue;
        WND_SPATH_NODE hop;
        hop.src = node.src;
        hop.dest.oid = deviceId;
        hop.dest.type = RT_MDEVICE;
        out.spathroad.push_back(std::move(hop));
    }
}

void AddMirrorMDeviceParams(const INNER_ONLINE_USER_RESOURCE &user, const MIRROR_RECT_AND_MDEVICE &zone,
                            int32_t mirrorId, const TVK_RECT &wndRect, const std::list<WND_SPATH_NODE> &road,
                            std::list<WndCreateParmInner> &out)
{
    // Only a window that fills the zone exactly is mirrored; one covering part of it adds nothing
    // to the list.
    if (!(wndRect == zone.zone))
        return;
    for (const auto &device : zone.mdevices)
        if (CMDeviceWall::MayUseOutput(user, device))
            MakeMDeviceWndParam(road, mirrorId, device, out.emplace_back());
}

void OpenMirrorMDeviceWnds(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params)
{
    if (params.empty())
        return;
    // The per-window results are discarded, so callers learn nothing of a failed open.
    std::list<WndOpResultTreePtr> dropped;
    MirrorMDeviceWall().CreateWnd(user, params, dropped);
}

void CloseMirrorMDeviceWnds(const INNER_ONLINE_USER_RESOURCE &user, const std::set<uint32_t> &mirrorIds)
{
    if (mirrorIds.empty())
        return;
    // Taken once, so the handles gathered below are closed on the wall they came from.
    CMDeviceWall &mdev = MirrorMDeviceWall();
    MDeviceCloseRequest request;
    {
        // Held for the scan only and released before CloseWnd, so a gathered window may be gone by
        // then.
        std::shared_lock lock(mdev.WndMgr().Lock());
        for (const auto &w : mdev.WndMgr().Windows())
            if (mirrorIds.count(w->mirrorId))
                request.what.ids.insert(w->handle);
    }
    if (request.what.ids.empty())
        return;
    request.quietMissing = true;
    std::list<WndOpResultTreePtr> dropped;
    mdev.CloseWnd(user, request, dropped);
}

} // namespace qsv
