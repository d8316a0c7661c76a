// The multi-device outputs of mirror zones: a window that fills its zone
// exactly is also opened on each multi-device output listed with the zone
// (those the user may use), and closing a master window closes the
// multi-device windows that carry its copies' mirror id.
#pragma once

#include "wall_mirror_mgr.h"

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <list>
#include <set>
#include <string>

namespace qsv {

class CMDeviceWall;

// The multi-device manager the mirror tasks use (null: the process's).
void SetMirrorMDeviceWall(CMDeviceWall *mdev);
CMDeviceWall &MirrorMDeviceWall();

// The parameter of one multi-device output: type WT_MDEVICE, the copies'
// mirror id, and one hop per distinct signal of the road (first seen
// first), from that signal to the output. Nothing else of the source.
void MakeMDeviceWndParam(const std::list<WND_SPATH_NODE> &road, int32_t mirrorId, const std::wstring &deviceId,
                         WndCreateParmInner &out);
// When the window fills its zone (all four values): one parameter per
// output of the zone the user may use (rights mode 1: his outputs only;
// 2: none), appended to `out`.
void AddMirrorMDeviceParams(const INNER_ONLINE_USER_RESOURCE &user, const MIRROR_RECT_AND_MDEVICE &zone,
                            int32_t mirrorId, const TVK_RECT &wndRect, const std::list<WND_SPATH_NODE> &road,
                            std::list<WndCreateParmInner> &out);
// Opens the parameters on the multi-device outputs (nothing for none);
// results are dropped.
void OpenMirrorMDeviceWnds(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params);
// Closes the multi-device windows that carry one of the mirror ids.
void CloseMirrorMDeviceWnds(const INNER_ONLINE_USER_RESOURCE &user, const std::set<uint32_t> &mirrorIds);

} // namespace qsv
