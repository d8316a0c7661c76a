// A KVM system's cross switch on the multi-device windows (see
// mdevice_kvm_route.h).
#include "mdevice_kvm_route.h"

#include <QSV_CommonHelper/EnumTables.h>

namespace qsv {

namespace {

// The first failed window's status, else the operation's.
TVKRESULT Outcome(TVKRESULT overall, const std::list<WndOpResultTreePtr> &results)
{
    for (const auto &t : results)
        if (t && ResultFailed(t->status))
            return t->status;
    return overall;
}

} // namespace

TVKRESULT RouteMDeviceCross(CMDeviceWall &mgr, const INNER_ONLINE_USER_RESOURCE &user, const MDeviceCrossRoute &route)
{
    const int32_t type = route.kvmRoute ? WT_KVM : WT_MDEVICE;
    std::list<WndOpResultTreePtr> results;
    if (!route.connect)
        return Outcome(mgr.CloseWndByEndpoints(user, type, route.first, route.second, results), results);
    // The KVM system's number goes with the windows it opens.
    INNER_ONLINE_USER_RESOURCE kvmUser = user;
    kvmUser.kvmID = route.kvmId;
    std::list<WndCreateParmInner> windows(1);
    WndCreateParmInner &p = windows.front();
    p.type = type;
    p.enableMark = route.kvmRoute;
    WND_SPATH_NODE n;
    n.src.oid = route.first;
    n.src.type = route.firstType;
    if (route.kvmRoute)
        n.src.channel = 1;
    n.dest.oid = route.second;
    n.dest.type = route.secondType;
    n.dest.channel = 1;
    p.spathroad.push_back(n);
    return Outcome(mgr.CreateWnd(kvmUser, windows, results), results);
}

} // namespace qsv
