// Small decisions the window passes take again and again: whether a device
// operation succeeded (offline answers counted only while
// "EnableOfflineOpenWnd" is on), which window type a signal asks for, and a
// few road, device-id and model-family tests.
#pragma once

#include "wall_wnd_mgr.h"

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace qsv {

// Whether a window operation's result tree counts as success. A failing
// tree succeeds only as an offline answer ({0x1005, driver category}) while
// the option is on; otherwise the first child that is neither 0 nor 1 makes
// it fail and its code is copied into the tree. With allowOffline, an
// offline child counts as success while the option is on. `offlineOpen` is
// the option's value.
bool IsWndOpSuccess(WndOpResultTree &tree, bool allowOffline, bool offlineOpen);
// The same as the registry's "EnableOfflineOpenWnd" sees it.
bool IsWndOpSuccess(WndOpResultTree &tree, bool allowOffline);
// Where the form above reads "EnableOfflineOpenWnd". The checks sit below
// the wall registry and never include it: the registry installs its reader
// as its unit loads (multi_wall.cpp). Without a reader the option is off.
using OfflineOpenReader = bool (*)();
void InstallOfflineOpenReader(OfflineOpenReader reader);
// "EnableOfflineOpenWnd" as the installed reader sees it.
bool IsOfflineOpenOn();
// A result of the wall engine's own passes: offline children always allowed.
inline bool IsResultAccepted(WndOpResultTree &tree) { return IsWndOpSuccess(tree, true); }

// A window locked through the window option "WinLock" (style bit 0x40):
// closes, replaces and moves leave it alone and answer {0x3000, 0x10001}.
// A mode-preview window is never protected.
constexpr uint32_t kWndLockedStyle = 0x40u;
constexpr uint32_t kWndLocked = 0x3000;
inline bool IsProtectedWnd(const INNER_TVK_WINDOW &w)
{
    return !w.ModePreviewWinType && (w.style & kWndLockedStyle) != 0;
}

// Resource records a window check has read, by id.
using ResourceCache = std::map<std::wstring, TVK_RESOURCE_PTR>;

// The text after the last '|' of the id equals the device id, ignoring case.
bool IsDeviceIdOf(const std::wstring &id, const std::wstring &deviceId);
// Models that address windows per output: Noxa1, Vask, Noxa3, DYRK3000, Noxa5000.
bool IsNoxaVaskFamily(const std::wstring &model);
// The road's first node carries DP or dual-link into a processor.
bool RoadCarriesDpIntoProcessor(const std::list<WND_SPATH_NODE> &road);
// A road node's "dest" or one of its hops is the device (by device part).
bool WndRoadUsesDevice(const TVK_BASE_WINDOW &wnd, const std::wstring &deviceId);
// The multi-device has an AUDIO (19) or M-AUDIO (37) port (the whole
// device, or the given port).
bool IsAudioMDevice(ResourceCache &cache, const std::wstring &deviceId);
bool IsAudioMDevicePort(ResourceCache &cache, const std::wstring &deviceId, uint32_t port);
// Takes out of the wall's list every window whose road has a node "dest" of
// the device (device part, ignoring case) or a cube-interface or processor
// hop of `hopDeviceId`; each is handed to `taken` first. Caller holds the
// window manager's lock exclusive.
void TakeWndsOfDevice(CWallWndMgr &windows, const std::wstring &deviceId, const std::wstring &hopDeviceId,
                      const std::function<void(const WndPtr &)> &taken);
// Whether the user may operate the rectangle on the wall: walloption 2
// never, walloption 1 only inside one of the wall areas the login loaded
// (no area loaded at all: everywhere; areas of other walls only: nowhere on
// this one; the wall listed without a rectangle: everywhere), any other
// walloption everywhere. An empty wall id is always allowed.
bool CanOperateRect(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId, const TVK_RECT &rect);
// The part of the wall a device covers: a processor's cells (its entry's
// first to last index), a cube's cell, the whole wall for any other device
// and for an empty id. What a whole-device action (power, a test picture)
// touches, for the rights check of such actions.
TVK_RECT DeviceAreaOnWall(const WALL_RESOURCE &wall, const std::wstring &deviceId);
// Whether the user may act on the whole of that part (CanOperateRect).
bool CanOperateDevice(const INNER_ONLINE_USER_RESOURCE &user, const WALL_RESOURCE &wall,
                      const std::wstring &deviceId);
// "1" for an empty, "0" or non-numeric text, else the text.
std::wstring NormalizeCountText(const std::wstring &text);

} // namespace qsv
