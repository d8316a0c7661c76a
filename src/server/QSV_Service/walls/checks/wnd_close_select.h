// The close selection over one window list of the walls' kind (the
// multi-device manager's, the preview wall's): which windows a close
// request names and the requesting user may act on. Protected windows are
// reported and stay; the others leave the list and are handed to the
// caller, who closes them on their devices.
//
// Every function here expects the list's lock held exclusive by the caller.
#pragma once

#include "wall_wnd_mgr.h"

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <list>
#include <optional>
#include <set>
#include <string>

namespace qsv {

// What a close request names. `ids` is read and written: the ids a window
// answered for leave it, the rest are the request's unknown ids.
struct CloseSelection {
    std::set<uint32_t> ids;
    // Group ids, whole and as prefixes (a request's group set with its
    // prefix flag set goes to the prefixes).
    std::set<std::wstring> groups;
    std::set<std::wstring> groupPrefixes;
    std::set<std::wstring> modes;
    // Source ids: a window whose road has a node "src" among them.
    std::set<std::wstring> sources;
    // Unknown ids get no {0x3001} result.
    bool quietMissing = false;
    // Mirror ids (compared without the master bit 0x40000000).
    std::optional<std::set<uint32_t>> mirrorIds;
    // Rectangles: the windows of the desktop mode whose centres lie closer
    // to one of them than half the summed sizes on both axes.
    std::optional<std::list<TVK_RECT>> area;
    // The desktop mode ("WallDesktopmode") of the all-windows and the area
    // selections; 2: any.
    uint32_t desktopMode = 2;
    // The all-windows selection takes KVM windows (and multi-device windows
    // on a processor's KVM output) and preview windows marked by their
    // second creation option byte only with this.
    bool include = false;
    // Sub-window types, '/'-separated, that neither the id selection nor the
    // all-windows selection takes.
    std::wstring subWndTypes;
    // Whose rights decide: empty, the user's multi-device rights on the
    // window's output; PREVIEW_ID, everything is allowed; another wall id,
    // the user's rights on the window's rectangle of that wall.
    std::wstring wallId;
};

// A KVM window, or a multi-device window on a processor's KVM output
// (PROCESSOR-KVM, PROCESSOR-KVM-4K).
bool IsKvmLikeWnd(const INNER_TVK_WINDOW &w);
// Whether the user may show windows on (or close them from) the
// multi-device output: every output, none, or those of his multi-device
// rights (his option 0, 2, 1).
bool MayUseMDeviceOutput(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &deviceId);
// The rights check of a close selection (CloseSelection::wallId).
bool MayCloseWndOn(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId, const INNER_TVK_WINDOW &w);

// Runs the request's selections: ids, groups, modes and sources when any
// of them is named; else the mirror ids (then the area, when given); else
// the area; else every window of the desktop mode. Taken windows leave the
// list and are appended to `out` in the order taken; a protected window
// (style 0x40, no mode preview) answers {0x3000, 0x10001} and stays; unless
// quietMissing every id left answers {0x3001, 0x10001}. True when `out`
// holds a window.
bool SelectWndsForClose(CWallWndMgr &windows, const INNER_ONLINE_USER_RESOURCE &user, CloseSelection &what,
                        WndList &out, std::list<WndOpResultTreePtr> &results);

} // namespace qsv
