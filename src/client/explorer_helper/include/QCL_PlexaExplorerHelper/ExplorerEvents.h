// Events and records that the client program and its plug-ins share: the
// requests a plug-in raises on the event bus to put its windows into the
// main frame (panes, main-view tabs), to write the status line, and the
// notices the client core re-raises for the frame. Host and plug-ins include
// this one header, so both read the same records; a plug-in issue adds its
// shared events here, never in a second header.
//
// Payload sizes: a typed record travels with inSize/outSize = its sizeof, so
// the host tells it apart from the 4-byte PANE_PAYLOAD of HotKeys.h (the
// pane-id form of AddPanePlugin and friends) and never reads a shorter
// payload as a longer one.
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>

#include <QPixmap>

#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>

class QWidget;

inline bool IsEqualGUID(const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsNilGUID(const GUID &g) { return IsEqualGUID(g, GUID{}); }

// A pane of the main frame that hosts a plug-in's window, docked or as a
// main-view tab. The tab control notifies the tab that loses the active
// state with 0 and the one that gains it with 1; the pane passes it on to
// its window as WM_PANE_NOTIFY (0x2B12, wParam 0, lParam the value).
class CITVKTabPane {
public:
    virtual ~CITVKTabPane() = default;
    virtual void NotifyHostedWnd(int value) = 0;
};

// ---- Event GUIDs (the pane events, EVENT_WND_* and the notices are EventManager.h's) ----

// in: PANE_INFO of a window hosted in a main-view tab: its label follows the window's title.
inline constexpr GUID EVENT_MAIN_TAB_ADD = {
    0xEEBF56C4, 0xB83E, 0x480B, {0xA3, 0x63, 0x05, 0xEF, 0x6F, 0x66, 0x11, 0xE1}};
// in: a resource record (TVK_RESOURCE*); for a wall, the tab labelled with its name becomes active.
inline constexpr GUID EVENT_MAIN_TAB_REMOVE = {
    0x5EA284ED, 0xE30B, 0x436D, {0x84, 0x07, 0x76, 0xFD, 0x7D, 0x96, 0x94, 0xD1}};
// in: an MDEVICE_LAYOUT_RESOURCE holding one device position that was placed
// in a layout window but never stored, as that window releases it. Raised
// synchronously on the GUI thread.
inline constexpr GUID EVENT_RELEASE_DEVICE = {
    0x20856D69, 0x8B3A, 0x48F1, {0xA9, 0xE3, 0x90, 0xA3, 0xE0, 0xF0, 0x38, 0xE6}};
// in: STATUS_TEXT_INFO, or null to clear the status line.
inline constexpr GUID EVENT_STATUS_TEXT = {
    0x47BD0908, 0x3D4C, 0x4665, {0xBC, 0x7B, 0x14, 0x95, 0x89, 0x6E, 0x95, 0xB1}};
// Tool-bar requests and button events.
inline constexpr GUID EVENT_TOOLBAR_ADD_BUTTON = {
    0x8B7750EF, 0x525F, 0x4F8C, {0x9E, 0x7D, 0xAD, 0xFC, 0xA9, 0xA5, 0x39, 0x9F}};
inline constexpr GUID EVENT_TOOLBAR_BUTTON_UP = {
    0x4F0D110F, 0x89F1, 0x44D1, {0x89, 0xBE, 0x19, 0xE1, 0xCA, 0x17, 0x32, 0x3F}};
inline constexpr GUID EVENT_TOOLBAR_BUTTON_DOWN = {
    0xC369D86B, 0x169E, 0x4D7D, {0x91, 0x58, 0xA0, 0x84, 0xA0, 0xAC, 0xB2, 0xE5}};
// Main-menu requests (handled on the raising thread by the menu manager).
inline constexpr GUID EVENT_MAIN_MENU_ADD_ITEMS = {
    0xCE7111B2, 0xCB39, 0x422B, {0x9B, 0x3C, 0xD7, 0x61, 0xCC, 0x8B, 0x43, 0x8F}};
inline constexpr GUID EVENT_MAIN_MENU_MODIFY_ITEMS = {
    0x7294CAA8, 0x8849, 0x4AA4, {0xA2, 0x71, 0x82, 0xED, 0x05, 0xEB, 0xD3, 0xE6}};
inline constexpr GUID EVENT_MAIN_MENU_REMOVE_ITEMS = {
    0x7FA1B15C, 0x4173, 0x4DA4, {0x87, 0xEA, 0xDE, 0xFE, 0x8D, 0xF6, 0x17, 0xD8}};

// in: std::map<std::wstring, std::wstring> with "dst" (the addressed plug-in's
// file, e.g. "QCL_DisplayWallMgr.so") and "cmd"; the plug-in answers under "out".
inline constexpr GUID EVENT_PLUGIN_COMMAND = {
    0xCFD0D4CC, 0x1352, 0x46E5, {0xBF, 0x2C, 0xC6, 0x24, 0x01, 0x59, 0xD5, 0x30}};
// Raised by the signal plug-in when the operator selects in its signal tree
// or list, and by the signal-polling plug-in when the selection of its
// signal-polling lists changes; in: RESOURCE_SELECTION (inSize its sizeof).
inline constexpr GUID EVENT_SIGNAL_SELECTION = {
    0x2957CFE8, 0xACDF, 0x4D63, {0x8A, 0x31, 0x72, 0x71, 0x0E, 0x82, 0x5C, 0xAD}};
inline constexpr GUID EVENT_SIGNALPOLL_SELECTION = {
    0xADEF1B7F, 0x67CF, 0x48F7, {0x98, 0xFE, 0x3D, 0xFD, 0x54, 0x65, 0xD8, 0x79}};
// The same two events under the names the signal plug-ins use.
inline constexpr const GUID &EVENT_SIGNAL_SELECTION_CHANGED = EVENT_SIGNAL_SELECTION;
inline constexpr const GUID &EVENT_SIGNALPOLL_SELECTION_CHANGED = EVENT_SIGNALPOLL_SELECTION;
// Never raised: the sender under which the signal pane's preview button is
// added to the tool bar, so the owner key the tool bar reports for it.
inline constexpr GUID EVENT_SIGNAL_ECHO_BUTTON = {
    0x5D995D81, 0xE239, 0x46B8, {0x82, 0x33, 0x32, 0x3B, 0x43, 0x3D, 0xFE, 0x12}};

// Raised by the tab control for a wall view's drag-out (0x2B18) and drop (0x2B19)
// notices; in: the record the plug-in window handed over (EXPLORER_HEAP_RECORD).
inline constexpr GUID EVENT_WALL_DRAG_OUT = {
    0x9FA80007, 0xAF37, 0x4E3C, {0xB7, 0xAA, 0x4A, 0x89, 0x54, 0x69, 0xB4, 0x25}};
inline constexpr GUID EVENT_WALL_DROP_FORWARD = {
    0x97D76FF7, 0x081E, 0x406A, {0x94, 0xF8, 0x28, 0x87, 0xB3, 0x5F, 0x2C, 0x6A}};

// ---- The wall view's events (raised or answered by the wall-view plug-in) ----------------

// Raised by a plug-in that drags resources; in: DEVICE_KEYINFO (DragPayload.h,
// inSize its sizeof), its clipboard format and drop handler, kept by the wall
// view; a null handler withdraws the format.
inline constexpr GUID EVENT_DEVICE_KEYINFO = {
    0xABEFBDF0, 0xAB56, 0x4985, {0xBA, 0x23, 0xE1, 0xAB, 0x11, 0xC8, 0xCC, 0xC6}};

// Raised by the wall view on the GUI thread when a drop lands on one of a
// wall's windows, just before the drop's handler runs; in:
// WALL_WND_DROP_INFO (inSize its sizeof), valid during the call.
struct WALL_WND_DROP_INFO {
    std::wstring wallId;
    std::int32_t windowId = 0;
};
inline constexpr GUID EVENT_WALL_WND_DROP = {
    0x4B972D85, 0x1A7E, 0x4574, {0x8A, 0xEF, 0x14, 0x24, 0xB4, 0x94, 0xF4, 0xD1}};

// Raised by the wall view when another wall becomes current; in: the new
// wall id as a const wchar_t*, inSize its length in characters.
inline constexpr GUID EVENT_CURRENT_WALL_CHANGED = {
    0x9C117CAF, 0xA135, 0x4863, {0xBB, 0xEB, 0x57, 0x30, 0xA2, 0x5D, 0x18, 0x4D}};
// Answered by the wall view: out std::wstring*, the current wall id (empty:
// none yet; without a listener the output stays empty).
inline constexpr GUID EVENT_GET_CURRENT_WALL = {
    0xD9DBC6F8, 0x9A74, 0x436F, {0xA1, 0xE3, 0xF8, 0xA3, 0xD5, 0x50, 0x00, 0x4E}};
// Answered by the wall view: in std::wstring* wall id; out std::int32_t*,
// the wall's state flag (0 when the wall is not open).
inline constexpr GUID EVENT_QUERY_WALL_STATE = {
    0xFE144661, 0xD27B, 0x44B8, {0xB8, 0x97, 0x1C, 0x90, 0x66, 0xDD, 0x8C, 0xD4}};
// Answered by the wall view: in DEVICE_WALL_QUERY*; out
// std::list<std::wstring>*, the open walls showing the device (the current
// wall first).
inline constexpr GUID EVENT_QUERY_WALLS_OF_DEVICE = {
    0xDFE71B97, 0x45E2, 0x4D32, {0xB4, 0xB0, 0xD5, 0x1D, 0xD1, 0xBE, 0x86, 0x4B}};

// Items of other plug-ins in the wall view's menus (wall menu 1, window menu
// 200): in MENU_ITEMS_PARAM* (QCL_XmlMenu), read only during the call; the
// event's sender GUID owns the items. A plug-in removes its items with
// EVENT_WALL_MENU_SET_SUBITEMS before it is unloaded (they hold callbacks
// into it).
inline constexpr GUID EVENT_WALL_MENU_ADD_ITEMS = {
    0xA22C6D9F, 0x408C, 0x4586, {0x87, 0x7A, 0x03, 0x0E, 0x0B, 0x9F, 0xAE, 0x77}};
inline constexpr GUID EVENT_WALL_MENU_MODIFY_ITEMS = {
    0x8C981AF2, 0x652D, 0x4F39, {0x9B, 0xD1, 0xC1, 0x75, 0xC4, 0xA2, 0x5F, 0xA0}};
inline constexpr GUID EVENT_WALL_MENU_SET_SUBITEMS = {
    0xD9F4D7F7, 0x2153, 0x4664, {0x97, 0x50, 0xFF, 0xF3, 0xE7, 0x41, 0xD5, 0x96}};
// Raised by the wall view before the wall menu shows: in WALL_UNIT_MENU_INFO
// (the wall record, the unit's column and row); no listener in this system.
inline constexpr GUID EVENT_WALL_UNIT_MENU = {
    0x3D0F6A21, 0x7B4C, 0x4E55, {0x9A, 0x1E, 0x62, 0x8B, 0x14, 0xC7, 0x0D, 0x39}};
// Raised by the wall view before a window's menu shows: in WALL_WND_MENU_INFO;
// no listener in this system.
inline constexpr GUID EVENT_WALL_WND_MENU = {
    0x05BB00EB, 0x92AB, 0x4811, {0xAF, 0x93, 0x55, 0x66, 0x79, 0x3C, 0x28, 0xB2}};
// Raised by the wall view when a wall's desktop flag toggled; no input.
inline constexpr GUID EVENT_WALL_STATE_TOGGLED = {
    0x6E2B9C40, 0x1F7A, 0x4D83, {0xB5, 0x2C, 0x90, 0x4E, 0x37, 0xA1, 0x68, 0xD2}};

// EVENT_QUERY_WALLS_OF_DEVICE's input: a processor (RT_PROCESSOR) or display
// unit (RT_CUBE) by id; for processors a model text matched as a substring.
struct DEVICE_WALL_QUERY {
    std::int32_t type = 0;
    std::wstring deviceId;
    std::wstring model;
};

// ---- Records ---------------------------------------------------------------------------

// Where EVENT_PANE_ADD puts a window (the low byte of PANE_INFO::placement;
// any bit above it makes the pane start hidden).
enum : std::int32_t {
    kPaneLeft = 1,
    kPaneTop = 2,
    kPaneRight = 4,
    kPaneBottom = 8,
    kPaneBottomBesideLast = 12, // bottom, to the right of the last pane added
    kPaneMainTab = 16,          // a tab of the main view, no docking pane
};

// The size the client core's pane requests (AddPanePlugin and friends of
// HotKeys.h) give their PANE_PAYLOAD: the pane-id form.
inline constexpr std::int32_t kPanePayloadSize = 4;

// The pane requests' record (EVENT_PANE_ADD, EVENT_PANE_SHOW,
// EVENT_PANE_DELETE, EVENT_PANE_IS_VISIBLE, EVENT_MAIN_TAB_ADD).
//   ADD:        widget, placement, paneKey, options ("NewWall": "true").
//   SHOW:       widget, placement bit 0 = show.
//   DELETE:     widget.
//   IS_VISIBLE: out record; the host writes placement 1 (visible) or 0.
// The posted events travel as deep copies: the raiser's record may go as
// soon as the raise returns.
struct PANE_INFO {
    QWidget *widget = nullptr;
    std::int32_t placement = 0;
    std::int32_t paneKey = 0;
    std::map<std::wstring, std::wstring> options;
};

// EVENT_STATUS_TEXT's record: the text shown in the status line, the longer
// text a right double-click copies, and the text colour (0x00BBGGRR).
struct STATUS_TEXT_INFO {
    std::wstring shown;
    std::wstring detail;
    std::uint32_t colour = 0x00FFFFFF;
};

// A record a plug-in window hands to the host on the heap with a window
// message (0x2B18, 0x2B19: wParam is the record): the receiver owns it and
// frees it exactly once. The plug-ins' records derive from it.
struct EXPLORER_HEAP_RECORD {
    virtual ~EXPLORER_HEAP_RECORD() = default;
};

class TVK_RESOURCE;
class TVK_WINDOW;
class WALL_RESOURCE;

// The wall view's 0x2B18 record (EVENT_WALL_DRAG_OUT): a wall window was
// selected, or the selection left the windows (window and signal null).
// The record owns its copies.
struct WALL_SELECTION_NOTICE : EXPLORER_HEAP_RECORD {
    std::shared_ptr<WALL_RESOURCE> wall;
    std::shared_ptr<TVK_WINDOW> window;
    std::shared_ptr<TVK_RESOURCE> signal;
    bool selected = false;
};

// The selection events' record: what was selected, as the raiser's records.
struct RESOURCE_SELECTION {
    std::int32_t kind = 0;
    std::wstring text;
    std::list<std::shared_ptr<TVK_RESOURCE>> resources;
};
using SELECTED_RESOURCES_EVENT_DATA = RESOURCE_SELECTION;

// EVENT_AUTOPLAN_EXECUTED's input, as the client core raises it: two
// consecutive wide strings, the plan's name and its start time, with inSize
// 2 * sizeof(std::wstring). EVENT_WARN_COUNT_OVERFLOW's input pointer value
// is the count itself; EVENT_DISK_SPACE_LOW has no input.

// Another plug-in asks for the current wall contents to be saved as a mode
// (in: SAVE_MODE_REQUEST, inSize its sizeof): the mode plug-in opens its
// editor in add mode for the group, owned by the requesting window.
inline constexpr GUID EVENT_SAVE_MODE_REQUEST = {
    0x5C6A7104, 0xE85F, 0x45B1, {0x82, 0x56, 0x9B, 0x4B, 0xFF, 0xE6, 0x4A, 0xDA}};
struct SAVE_MODE_REQUEST {
    QWidget *requester = nullptr; // owner of the editor; null: the mode pane
    std::wstring groupId;         // the group the new mode goes to; empty: no request
    std::list<std::shared_ptr<TVK_RESOURCE>> resources;
};

// ---- Tool-bar records -----------------------------------------------------------------------

// A plug-in's tool-bar button (EVENT_TOOLBAR_ADD_BUTTON). The host copies
// what it keeps during the call: the caption and file name may live on the
// raiser's stack. Both callbacks are the plug-in's code and run on the UI
// thread; they get the button's command id (the plug-in's own "user data").
using TOOLBAR_CLICK_CALLBACK = std::int32_t (*)(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);
using TOOLBAR_STATE_CALLBACK = std::int32_t (*)(std::int32_t commandId, std::int32_t *state);
inline constexpr std::int32_t kToolbarStateChecked = 2; // bit of `state`: drawn pressed in

struct TOOLBAR_BUTTON_DESC {
    std::int32_t reserved0 = 0;
    std::int32_t state = 0;               // kToolbarStateChecked while the plug-in's pane shows
    std::int32_t commandId = 0;           // handed back to both callbacks
    const wchar_t *text = nullptr;        // caption
    QPixmap icon;                         // drawn 32 x 32
    std::int32_t iconAlpha = 1;           // 1: the icon has per-pixel alpha
    std::int32_t reserved1 = 0;
    TOOLBAR_CLICK_CALLBACK click = nullptr;
    TOOLBAR_STATE_CALLBACK getState = nullptr;
    std::int32_t reserved2[3] = {0, 0, 0};
    std::int32_t group = 0;               // the tool-bar group the button belongs to
    const wchar_t *module = nullptr;      // the plug-in library's file name, without folder
    std::int32_t clickParam = 0;          // the click callback's third argument
};

// EVENT_TOOLBAR_ADD_BUTTON's input (sent: the host answers during the raise).
// kind 2 adds the button, or updates the one of the same plug-in and caption;
// kind 3 is accepted and does nothing; others are refused (-1).
inline constexpr std::int32_t kToolbarAddButton = 2, kToolbarAcceptOnly = 3;
struct TOOLBAR_BUTTON_ADD {
    std::int32_t reserved0 = 0;
    std::int32_t kind = kToolbarAddButton;
    std::int32_t reserved1 = 0;
    std::int32_t position = 0;
    std::int32_t reserved2 = 1;
    const TOOLBAR_BUTTON_DESC *desc = nullptr;
};

// The tool bar's record of one plug-in button. EVENT_TOOLBAR_BUTTON_DOWN and
// EVENT_TOOLBAR_BUTTON_UP carry a copy of it (inSize = its sizeof): plug-ins
// read the first member, the owner's GUID as ConvertUuidToTString writes it
// (upper case, no braces), and the caption.
struct TOOLBAR_BUTTON_INFO {
    std::wstring pluginId;
    std::wstring text;
    std::int32_t visible = 1;
    std::int32_t position = 0;
    std::int32_t commandId = 0;
    std::int32_t ordinal = 0; // how many buttons of the same plug-in came before
    std::int32_t group = 0;
};

// ---- The host's window audio bar ----

// Raised by the host's audio bar when the operator changes a window's volume
// or its mute button (in: AUDIO_CONTROL_CHANGE, inSize its sizeof; no sender,
// no target); the wall view sets the window's audio from it.
inline constexpr GUID EVENT_AUDIO_CONTROL_CHANGED = {
    0xCFD0D4BA, 0x1351, 0x46E6, {0xBF, 0x2C, 0xC6, 0x24, 0x01, 0x59, 0xD5, 0x29}};

struct AUDIO_CONTROL_CHANGE {
    enum : std::int32_t { kVolume = 0, kMuteButton = 1 };
    std::wstring wallId;
    std::int32_t windowId = 0;
    std::int32_t kind = kVolume;
    std::int32_t value = 0; // the new volume, or the mute button's new text index
};

// ---- Signal echo and preview ----

// The signal plug-in's echo switch (in: pointer to an int flag, non-zero =
// on). Showing or hiding the signal pane's preview panel raises the same
// event under its other name: one GUID, one payload, one handler (the wall
// view's echo switch).
inline constexpr GUID EVENT_ECHO_MODE_SWITCH = {
    0x058800EB, 0x92AB, 0x4811, {0xAD, 0x93, 0x55, 0x66, 0x79, 0x3C, 0x28, 0xB2}};
inline constexpr const GUID &EVENT_SIGNAL_PREVIEW_VISIBLE = EVENT_ECHO_MODE_SWITCH;

// Windows play streams rather than echo pictures (in: SIGNAL_PREVIEW_INFO
// whose params hold "m_bUsePlayer" = "true" or anything else).
inline constexpr GUID EVENT_USE_PLAYER = {
    0x069981EB, 0x418C, 0x4586, {0x88, 0x7A, 0x03, 0x0E, 0x0B, 0x9F, 0xAE, 0x78}};

// A window that wants a signal's live picture (in: SIGNAL_PREVIEW_INFO with
// "oid", the signal, or "url", a stream address; out: for "url", a pointer
// to a std::shared_ptr of the player that is to play it). An "oid" of
// "NULL" matches no signal and so ends the window's echo.
inline constexpr GUID EVENT_SIGNAL_PREVIEW_WINDOW = {
    0x069980EB, 0x408C, 0x4586, {0x88, 0x7A, 0x03, 0x0E, 0x0B, 0x9F, 0xAE, 0x77}};
inline constexpr const GUID &EVENT_SIGNAL_PREVIEW = EVENT_SIGNAL_PREVIEW_WINDOW;

// The record of EVENT_USE_PLAYER and EVENT_SIGNAL_PREVIEW_WINDOW (the shape
// of PANE_INFO: the window, two integers not read, the parameters).
struct SIGNAL_PREVIEW_INFO {
    QWidget *widget = nullptr;
    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
    std::map<std::wstring, std::wstring> params;
};

// ---- Wall partitions: a named block of units a wall is viewed by ----------------------------

// One partition of a wall: its block of rows x columns from (firstRow,
// firstColumn), counted in units.
struct WALL_PARTITION_INFO {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t firstRow = 0;
    std::int32_t firstColumn = 0;
    std::wstring name;
    std::wstring wallId;
};
// The partitions of the current wall after a change of the list.
struct WALL_PARTITION_LIST {
    std::list<WALL_PARTITION_INFO> partitions;
};
// in: WALL_PARTITION_INFO: the named wall's canvas shows that partition alone.
inline constexpr GUID EVENT_WALL_REGION_SET = {
    0xD1592E7E, 0x5A21, 0x4758, {0x85, 0x33, 0x44, 0x52, 0xE8, 0xF3, 0xAC, 0x7B}};
// in: WALL_PARTITION_LIST: the current wall follows a change of its partition.
inline constexpr GUID EVENT_WALL_REGION_SELECT = {
    0xC0E32692, 0x73B3, 0x4C16, {0x92, 0xAF, 0xEF, 0x69, 0xAC, 0xD1, 0x28, 0xE0}};
// in: none: the current wall shows the whole wall again.
inline constexpr GUID EVENT_WALL_REGION_CLEAR = {
    0xA6FE34E7, 0x5B49, 0x43BD, {0xA0, 0x80, 0xC2, 0x8E, 0xF0, 0xFF, 0xB5, 0x39}};
// in: none: the current wall, in desktop mode, enters its own partition again.
inline constexpr GUID EVENT_WALL_REGION_REFRESH = {
    0x2283C48A, 0x6965, 0x40AE, {0xB0, 0xF2, 0x69, 0xC8, 0x5A, 0xCA, 0x9C, 0x65}};

// ---- Drag kinds the wall view takes from other plug-ins ---------------------------------------
// Their formats are GetDragDropFormatFromHelper of these (Pictures.h); the
// data is a CResourceDragData (DragPayload.h) of the dragged records.
// A multi-device layout (an MDEVICE_LAYOUT_RESOURCE, or the moved form that
// carries a layout window's unstored positions).
inline constexpr GUID DRAG_KIND_MDEVICE_LAYOUT = {
    0x1556CC6B, 0xE772, 0x2C52, {0x81, 0x4B, 0x68, 0x0C, 0x5A, 0xA3, 0xBA, 0xCA}};
// A split-screen layout (SPLIT_SCREEN_RESOURCE).
inline constexpr GUID DRAG_KIND_SPLIT_SCREEN = {
    0xE417728F, 0x40E0, 0xF8E9, {0xD1, 0xF0, 0xF5, 0x04, 0x94, 0x05, 0xCC, 0xDA}};

// ---- Multi-device layouts changed elsewhere, for the windows that show them -----------------------
// in: MDEVICE_LAYOUT_RESOURCE (inSize its sizeof), valid during the call.
// The layout's panels are emptied (every wall view canvas).
inline constexpr GUID EVENT_MDEVICE_LAYOUT_RESET = {
    0xA7D500AE, 0xFAA1, 0x467F, {0x80, 0x40, 0xB8, 0xFB, 0xBF, 0x99, 0xAD, 0xCF}};
// The layout's record changed: its windows take it.
inline constexpr GUID EVENT_MDEVICE_LAYOUT_MODIFIED = {
    0x54FCB4CE, 0x7C84, 0x4480, {0xA7, 0x07, 0xF6, 0xD3, 0x68, 0xD3, 0xDE, 0x3A}};
// Devices left the layout (the record lists them).
inline constexpr GUID EVENT_MDEVICE_REMOVED_FROM_LAYOUT = {
    0x63D12088, 0x4DD2, 0x4355, {0x85, 0xEC, 0x9B, 0x19, 0xD4, 0xAE, 0x65, 0x11}};
// A device joined the layout (the record's first position).
inline constexpr GUID EVENT_MDEVICE_ADDED_TO_LAYOUT = {
    0x05905ABF, 0xBDBF, 0x460D, {0x99, 0x21, 0x8B, 0x07, 0x81, 0xC8, 0xF1, 0x27}};
