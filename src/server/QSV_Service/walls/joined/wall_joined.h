// Windows of linked (joined) master systems, the wall side: the prefix test,
// the linked form of a local signal, the translation of window requests for
// the link and the calls into the inter-system database that carries them
// to the other system. These run on the command worker of the request and
// take no lock of their own: the resource manager, the multi-device walls
// and the inter-system plug-in guard their own state.
#pragma once

#include "result_codes.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <list>
#include <set>
#include <string>
#include <string_view>

namespace qsv {

class CMDeviceWall;

// IsLinkedId (ResourceMgr.h) tells an id of another master system.

// A window of the request that could not be translated for the link.
inline constexpr std::uint32_t kStatusLinkUntranslated = 0x1003;
inline constexpr std::uint32_t kLinkModule = 0x80001;
// A local signal that has no linked form (the preview platform that would
// stream it to the link is not part of this system).
inline constexpr std::uint32_t kStatusNoLinkedForm = 0x3007;

// The form of a local signal that a linked system can open. When the link
// knows the signal ("INTERTVK." + id, type `type`) the id is rewritten to
// that and its record appended to `resources`: {0, 0x10001}. Otherwise the
// signal is opened on an automatically chosen preview output of the
// multi-device walls (`mdevices`, null: the process's): a failure of that
// open is returned unchanged; an open that succeeded is closed again (no
// stream reaches the link from it) and the answer is {0x3007, 0x10001}.
TVKRESULT GetSignalForLink(const INNER_ONLINE_USER_RESOURCE &user, std::wstring &id, int type,
                           TVK_RESOURCE_LIST &resources, CMDeviceWall *mdevices = nullptr);

// Translates a create request for the linked wall `wallId`: every road node
// of every window names a signal the link can open (a linked id the link
// claims with the wall or the resource manager knows, else the linked form
// of a local signal). Windows that pass go to `out` (with the resources the
// link needs in `resources`); a window that fails is dropped with a result
// {0x1003, 0x80001}. {1, 0x10001} when any window failed, else {0, 0x10001}.
TVKRESULT PrepareInterCreateWnds(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId,
                                 std::list<WndCreateParmInner> &windows, std::list<WndCreateParmInner> &out,
                                 TVK_RESOURCE_LIST &resources, std::list<WndOpResultTreePtr> &results);
// Splits the multi-device windows of linked systems off a request that names
// no wall: a window whose first hop leads to a linked output device leaves
// `windows` for `out` with its first signal translated (claimed with the
// device, else as above), or fails alone with {0x1003, 0x80001}; every other
// window stays for this master's multi-device walls. Results as above.
TVKRESULT PrepareInterCreateWndsOnLink(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                                       std::list<WndCreateParmInner> &out, TVK_RESOURCE_LIST &resources,
                                       std::list<WndOpResultTreePtr> &results);
// Opens on the linked systems the multi-device windows that
// PrepareInterCreateWndsOnLink takes out of `windows` (under the empty wall
// id: the link finds each window's system by its output device), one result
// per answered window; the rest stay in `windows`. {0, 0x10001} when no
// window was for the link; {1, 0x10001} when one could not be translated,
// the link answered a failure or left a window unanswered.
TVKRESULT SendInterCreateWndOnLink(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                                   std::list<WndOpResultTreePtr> &results);

// Opens windows on a linked system's wall: translated, then handed to the
// inter-system database (CTVKResourceMgr::CreateMultiWnd), whose answers
// become one result per window. The database's result ({0, 0} without an
// inter-system database, {0, 0x10001} when it lacks the function), or {1,
// 0x10001} when a window could not be translated.
TVKRESULT SendInterCreateWnd(const INNER_ONLINE_USER_RESOURCE &user, const WALL_WND_CREATE_RECORD &request,
                             std::list<WndOpResultTreePtr> &results);
// Replaces the signals of windows on a linked system's wall: translated,
// then handed to the inter-system database; one result per answered
// window. {1, 0x10001} when a window could not be translated or the
// database answered a failure, else {0, 0x10001}.
TVKRESULT SendInterReplaceWnd(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId,
                              std::list<INNER_REPLACED_WND_PARAM> &windows, std::list<WndOpResultTreePtr> &results);
// Closes windows on a linked system's wall through the inter-system
// database: the close request's window ids, groups, modes and desktop mode
// go there as they are; one result per answered window.
TVKRESULT SendInterCloseWnd(const CLOSE_WND_PARAM &request, std::list<WndOpResultTreePtr> &results);

// ---- modes across linked systems (wall_joined_mode.cpp) ---------------------------
// Takes out of `mode` what linked systems must apply, into `linked` by wall
// id: everything of a mode whose own wall is linked (with its close
// settings; the mode keeps an empty wall id), the windows of a local mode on
// a linked wall, multi-device windows whose first hop is a linked device
// (under the empty wall id), and slave modes of linked walls. Each part
// carries the records of this master's signals the other system needs.
// Windows whose signals cannot be given to the link are dropped with a
// result {0x1003, 0x80001}; a linked signal that neither the link nor this
// master knows is taken as this master's own (the prefix removed). {1,
// 0x10001} when a window was dropped, else {0, 0x10001}.
TVKRESULT SplitInterMode(const INNER_ONLINE_USER_RESOURCE &user, MODE_RESOURCE &mode, INTER_MODE_MAP &linked,
                         std::list<WndOpResultTreePtr> &results);

} // namespace qsv
