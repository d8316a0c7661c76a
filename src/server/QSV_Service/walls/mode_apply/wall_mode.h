// Applying a mode (a saved wall layout) on a wall, and what goes with it:
// the order in which mode windows open, the conversion of a mode window into
// a window creation, the closing rules a mode names (window types, clear
// areas, replaced windows), the built-in modes ("TVK_DEFAULT_POWERON",
// "TVK_DEFAULT_POWEROFF", "TVK_DEFAULT_CLEARWALL") and the conversion of a
// mode to a wall of another size. CWall::ApplyMode and ApplyModeInner
// (declared in wall.h) are defined in wall_mode.cpp.
#pragma once

#include "wall.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>

namespace qsv {

// The functions over every wall of the registry take it as the units below
// it see it (wall_registry.h); the few defined above it (modes/) take it whole.
class CMultiWall;
class IWallRegistry;

using MODE_RESULT = MODE_WND_OPRESULT<WndOpResultTreePtr>;

// True when the text begins with "TVK_DEFAULT", letter case ignored: the
// built-in modes and the wall id that names every wall.
bool IsTVKDefault(const std::wstring &text);
// True when the text holds "Last-" (letter case ignored): the modes a client
// saves of the last layout, which take no snapshot.
bool IsLastMode(const std::wstring &text);

// Sorts a mode's windows in place, stably, into the order they open in: a
// window with cube 1 and a loop after every other one; of two others, with
// both loops 0 the lower z-order first, else the larger loop first.
void SortModeWindows(std::list<MODE_WINDOW> &windows);

// The closing scope of a mode on a wall: 2 (every layer) when the set asks
// to close the desktop windows or the mode's close type differs from its
// desktop mode, else the desktop mode (0 or 1).
uint32_t ModeCloseScope(const MODE_RESOURCE &mode, const MODE_WINDOW_SET &set);

// The closing rules of a window set over a wall's windows (caller holds the
// window manager's lock). Windows a mode preview put on the wall are always
// selected; in a non-preview apply, the in-scope windows whose type is in
// `closedwndtype` (WT_LNP counted as WT_LSP) and those that lie in (or, with
// the area's flag, overlap) a clear area.
void SelectModeClosings(const CWallWndMgr &windows, const MODE_WINDOW_SET &set, uint32_t scope, bool preview,
                        std::set<uint32_t> &out);

class CMDeviceWall;
// The multi-device windows a mode closes when it is applied (not for a
// replacing mode): the preview windows, and without `preview` every
// window carrying sound when the set's "ModeMDeviceAudioClose" holds -1
// and every other window not on a preview device when
// "ModeMDeviceVideoClose" does. Closed for the user (their results
// appended to `closed`); 1 when a close left something unhandled.
// mdevices: null for the process's multi-device windows.
TVKRESULT CloseModeMDeviceWnds(const INNER_ONLINE_USER_RESOURCE &user, const MODE_WINDOW_SET &set, bool preview,
                               std::list<WndOpResultTreePtr> &closed, CMDeviceWall *mdevices = nullptr);
// The ids of those windows, without closing them (an apply hands them to
// its open, whose windows may take their outputs over).
std::set<uint32_t> SelectModeMDeviceWnds(const MODE_WINDOW_SET &set, bool preview, CMDeviceWall *mdevices = nullptr);

// A mode window as a window creation: its parameter file, group (the
// override when not empty), type, rectangle, road and the shared OSD;
// `modeId` becomes the window's opening mode. A window naming a signal
// polling gets its polling entry. Appended to `out` and filled there; the
// new entry is returned.
WndCreateParmInner &ModeWndToCreateParam(std::list<WndCreateParmInner> &out, const MODE_WINDOW &window,
                                         const std::wstring &groupOverride, const std::wstring &modeId,
                                         const std::shared_ptr<TVK_WND_OSD> &osd, CTVKResourceMgr &resources);

// Appends the creation parameter of a mode window (nothing, with inputOnly,
// for windows other than WT_DSP and WT_DNP): the mode window's fields, the
// group id (when given), the mode (user text), the OSD and the polling entry;
// the parameter is marked as coming from a mode (flagByte 1). The fields
// are ModeWndToCreateParam's, the one conversion of a mode window.
void MakeCreateParamFromModeWnd(const MODE_WINDOW &w, const std::wstring &userText, const std::wstring &groupId,
                                const std::shared_ptr<TVK_WND_OSD> &osd, std::list<WndCreateParmInner> &out,
                                bool inputOnly, CTVKResourceMgr &resources);

// The OSD every window of one application shares: "enable" (any case)
// becomes "enable default osd".
std::shared_ptr<TVK_WND_OSD> ModeOsd(const std::wstring &osdText);

// Whether every entry of a mode result succeeded (opened and closed windows,
// device results, and the slave-mode entries the same way). Each entry is
// judged as the engine accepts a result: a failing entry passes only as a
// processor's off-line answer while `offlineOpen` ("EnableOfflineOpenWnd")
// is on; a successful one fails by its first child that is neither 0 nor 1
// (an off-line child passes the same way), whose code a window result then
// takes. The one-argument form reads the option of the service's registry.
bool ModeResultSucceeded(const MODE_RESULT &result, bool offlineOpen);
bool ModeResultSucceeded(const MODE_RESULT &result);

// ---- built-in modes -----------------------------------------------------------
// What a built-in power mode does to one wall's devices: the master sets the
// option on the wall's processors (the display units are reached through
// them); tests may replace it. The devices switched off are added to
// `poweredOff`.
using WallDeviceOptionFn = std::function<TVKRESULT(CWall &wall, const std::list<DEVICE_OPTION_VALUE> &options,
                                                   std::list<OpStatTree> &results, std::set<std::wstring> &poweredOff)>;
void SetWallDeviceOptionFn(WallDeviceOptionFn fn);
// The option set on every wall a wall id names: one wall (exact id), or
// every wall for an id beginning with "TVK_DEFAULT". Windows on devices that
// went off close on every wall.
void SetWallsDeviceOption(IWallRegistry &registry, const std::wstring &wallId,
                          const std::list<DEVICE_OPTION_VALUE> &options, std::list<OpStatTree> &results);
// Closes, on every wall, the windows whose road passes one of the devices,
// as the service (or as the user whose action switched them off).
void CloseWndOnDevices(IWallRegistry &registry, const std::set<std::wstring> &devices);
void CloseWndOnDevices(IWallRegistry &registry, const std::set<std::wstring> &devices,
                       const INNER_ONLINE_USER_RESOURCE &user);
// Disables or enables the wall of that id; false when there is none.
bool SetWallEnable(IWallRegistry &registry, const std::wstring &wallId, bool enable);
// Enables or disables the first wall (id order) whose name is `name`,
// letter case ignored; its id goes to `wallId`. No wall of that name: nothing
// happens and `wallId` keeps its value. The disabled wall's processor ids go
// to `processors` when given.
void EnableWallByName(CMultiWall &registry, const std::wstring &name, std::wstring &wallId);
void DisableWallByName(CMultiWall &registry, const std::wstring &name, std::wstring &wallId,
                       std::set<std::wstring> *processors = nullptr);
// Clears the wall the id names (every wall for an id beginning with
// "TVK_DEFAULT"): CWall::ClearWnd, the processors dropping the wall's
// windows at once.
void ClearWalls(IWallRegistry &registry, const std::wstring &wallId);
// Carries out a built-in mode by its id (letter case ignored): power on,
// power off, clear wall; any other id does nothing.
void RunDefaultMode(IWallRegistry &registry, const MODE_RESOURCE &mode, std::list<OpStatTree> &results);
// The same for a client's user: it acts only where the user may operate.
// Power goes to the walls the user may operate whole (the windows it takes
// off close as the user); a clear empties those walls and, on a wall the
// user may operate in part, closes the user's windows in those parts (as a
// close by the user). {0x1012, 0x10001} when the user may operate none of
// the walls the mode names: then nothing is done.
TVKRESULT RunDefaultMode(IWallRegistry &registry, const INNER_ONLINE_USER_RESOURCE &user, const MODE_RESOURCE &mode,
                         std::list<OpStatTree> &results);

// ---- modes of other walls -------------------------------------------------------
// A copy of the mode for the wall `toWall`: every rectangle scaled from the
// size of the wall `fromWall` (the mode's own wall when empty) to the size
// of `toWall`, its slave modes dropped. Null when either wall is unknown;
// a source wall of zero size copies nothing (logged).
std::shared_ptr<MODE_RESOURCE> ConvertModeToWall(IWallRegistry &registry, const MODE_RESOURCE &mode,
                                                 const std::wstring &toWall, const std::wstring &fromWall = {});

// ---- split screens ------------------------------------------------------------------
// The id of the mode that shows a layout on a wall: "RT_MODE@<first>@<second>"
// (a split screen's id and the wall id).
std::wstring MakeSplitScreenModeId(const std::wstring &first, const std::wstring &second);
// A new mode of that id for the wall built from a split screen (no wall
// named: the split screen's own): on the split screen's own wall its windows; on another wall the
// split screen's per-wall set for that wall (else its own set) without
// windows and cube desktops. An empty "closedwndtype" becomes every
// processor and cube window type.
std::shared_ptr<MODE_RESOURCE> SplitScreenToMode(const MODE_RESOURCE &splitScreen, const std::wstring &modeId,
                                                 const std::wstring &wallId);

// ---- the default mode at start-up --------------------------------------------------
// Applies the mode of that name on its wall as the service itself, after the
// delay (decimal milliseconds read like _wtoi: leading digits, "abc" is 0;
// empty: 3000 ms). An empty name, or a mode or wall that does not exist,
// does nothing; nothing is reported. `wait` sleeps (tests replace it).
void ApplyDefaultMode(IWallRegistry &registry, const std::wstring &name, const std::wstring &delay,
                      const std::function<void(std::chrono::milliseconds)> &wait = {});
int DefaultModeDelayMs(const std::wstring &delay);

// ---- temporary windows and wall parameters (wall_mode_temp.cpp) ----------------------
// What a window keeps in its temporary-window record beyond its base part:
// the mode window's text holds the window id in decimal and then, each
// after a ';' with '%' and ';' escaped, the user, the address and the user
// agent; z-order holds the style, loop the priority, cube the processors'
// id of the window (the open takes it from a pool of its own, so it is kept,
// not derived from the window id). The processors' system ids come from the
// wall's layout again, as for any open.
struct SavedWndInfo {
    uint32_t handle = 0;
    uint32_t style = 0;
    std::wstring user;
    std::wstring ip;
    std::wstring userAgent;
    uint32_t priority = 0;
    int32_t deviceWndId = -1;
};
MODE_WINDOW SaveWndToModeWnd(const INNER_TVK_WINDOW &wnd);
// Whether a wall's stored list keeps the window: copies on mirror walls,
// previews and windows whose source could not be resolved are not the
// wall's own content.
bool IsStoredWnd(const INNER_TVK_WINDOW &wnd);
// Reads the fields back and clears their slots in `saved` (text empty,
// style 0, priority 1, cube 0). A record without the processors' id gives
// the window id + 9999. A window id that is not a number gives 0.
SavedWndInfo TakeSavedWndInfo(MODE_WINDOW &saved);
// The leading decimal integer of a text (blanks, then an optional sign, then
// digits; none gives 0), as the stored numbers are read.
int32_t LeadingInt(const std::wstring &text);
// A stored data item changed: a key holding "#OSD" (letter case ignored)
// makes the walls concerned reload their default OSD parameters from the
// value. "<wall id>#OSD" names that wall (id compared ignoring case); a key
// beginning with "#OSD" names every wall, except those whose parameters have
// a "Global" entry that is not "true". Never throws.
void UpdateWallParam(CMultiWall &registry, const std::wstring &key, const std::wstring &value);

// ---- snapshots of every wall -----------------------------------------------------
// The windows of one wall as a mode's window set (cube and processor window
// types listed for closing, so that applying the set replaces what is there).
void FillModeWndSet(CWall &wall, MODE_WINDOW_SET &set);
// All walls into one mode: the first wall (id order) as the mode's own wall
// and window set, every further wall as a per-wall set. No wall: the mode
// stays as it was.
void SaveWallsToMode(IWallRegistry &registry, MODE_RESOURCE &mode);
// Applies each window set of such a mode on its wall (the registry's first
// wall stands in for one that is gone), as the service itself.
void ApplySnapshotMode(IWallRegistry &registry, const MODE_RESOURCE &mode);

} // namespace qsv
