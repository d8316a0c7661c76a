// One entry of a KVM system's cross switch on the multi-device windows: a
// connect opens a window from the first resource to the second (a KVM window
// when the route runs from a device back to a signal, else a multi-device
// window); a disconnect closes the windows of that type that route the one
// to the other.
#pragma once

#include "mdevice_wall.h"

#include <cstdint>
#include <string>

namespace qsv {

struct MDeviceCrossRoute {
    bool connect = false;
    bool kvmRoute = false;
    uint32_t kvmId = 0;
    std::wstring first, second; // resource ids, in route order
    int firstType = 0, secondType = 0;
};

// {0} when the route was made or removed; the manager's status (or the
// first failed window's) otherwise.
TVKRESULT RouteMDeviceCross(CMDeviceWall &mgr, const INNER_ONLINE_USER_RESOURCE &user, const MDeviceCrossRoute &route);

} // namespace qsv
