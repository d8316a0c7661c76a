// What clients see of window changes: the condensed client view of a
// window's road, the window copies that travel in messages and results, and
// the builders of the window change messages.
//
// Messages of an operation pass are appended to a list and broadcast once
// the pass is done (BroadcastMessages); style and audio-volume changes go out
// at once. Builders run under the wall's locks as the calling pass holds
// them and take none themselves.
#pragma once

#include "wall_wnd_mgr.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <list>
#include <memory>
#include <string>

namespace qsv {

// Appends the client view of `in` to `out`: one node per processor input
// feeding the window, with the hops an operator cares about. Windows of
// other than processor, multi-device, preview and KVM types keep their road.
void MakeClientRoad(int32_t type, const std::list<WND_SPATH_NODE> &in, std::list<WND_SPATH_NODE> &out);
// The multi-device and KVM corrections of a view already in a window copy.
void FixClientRoadForType(TVK_BASE_WINDOW &wnd);

// A copy of the window for clients: base fields, the client road with its
// type corrections, the TVK_WINDOW fields (never "mirror-id"); a window of a
// sub-window group carries the group's rectangle.
std::shared_ptr<TVK_WINDOW> MakeSharedWndCopy(const INNER_TVK_WINDOW &wnd);

std::unique_ptr<MSG_OPEN_WND> NewOpenWndMsg(const INNER_TVK_WINDOW &wnd, const std::wstring &wallId);
void AddReplacedWndMsg(const INNER_TVK_WINDOW &wnd, const std::wstring &wallId, TVKMSG_LIST &messages);
// Nothing for a sub-window group member other than the first.
void AddMoveWndMsg(const INNER_TVK_WINDOW &wnd, const std::wstring &wallId, TVKMSG_LIST &messages);
// Nothing when suppressed.
void AddCloseWndMsg(const INNER_TVK_WINDOW &wnd, bool suppress, const std::wstring &wallId, TVKMSG_LIST &messages);
void BroadcastWndStyle(const std::wstring &wallId, uint32_t handle, uint32_t style, uint32_t mask);
void BroadcastAudioVolume(uint32_t handle, uint32_t volume, const std::wstring &wallId);

// Result records: {status, category} for a window, with (AddWndResult) or
// without (AddResultTree) a copy of its base part.
void AddWndResult(std::list<WndOpResultTreePtr> &results, uint64_t code, const INNER_TVK_WINDOW &wnd);
void AddResultTree(uint32_t handle, uint64_t code, std::list<WndOpResultTreePtr> &results);

// Window-parameter lists hold (key, value) entries; when "AudioOutVolume"
// (ignoring case) is there more than once, the default entry {"AudioOutVolume",
// "0"} that requests put in is dropped (its first occurrence).
void RemoveDuplicateAudioVolume(std::list<std::pair<std::wstring, std::wstring>> &params);
// The text, "-", then the number in decimal.
std::wstring MakeDashKey(const std::wstring &text, int64_t number);

} // namespace qsv
