// CWall: the wall engine's object for one wall resource. It knows, for every
// cell of the wall's grid, which display unit sits there and which processor
// output can put a window there for each window type (the cell tables, built
// by Init from the wall record), keeps the wall's windows (CWallWndMgr) and
// places window rectangles on its devices.
//
// The records its operations pass between their steps are in wall_passes.h;
// the grid it stands on (the cell tables, the devices, placement and the
// processor inputs of a road) is its base CWallGrid, wall_grid.h; its window
// list, locks and change counts are its base CWallWindows, wall_windows.h.
//
// Locks: Lock() is the wall lock, taken by callers (shared to read the
// tables and windows, exclusive to rebuild them); the window manager has its
// own lock, taken after the wall lock. Init takes the window manager's lock
// itself for the window clear only. No operation here takes the registry
// lock.
#pragma once

#include "wall_display.h"
#include "wall_grid.h"
#include "wall_mirror_items.h"
#include "wall_passes.h"
#include "wall_matrix.h"
#include "wall_roads.h"
#include "wall_windows.h"
#include "wall_wnd_mgr.h"
#include "wnd_descriptor.h"
#include "wnd_input_params.h"

#include "result_codes.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/Redundancy.h>

#include <plexa_os/RwLock.h>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct OpStatTree;
class CProSdkMsg;
class CProEventMsg;
class CProOpenWndMsg;
class CProOpenDSPWndMsg;
class CProChangeStyleMsg;
class CProAduioVolumeChangeMsg;
struct DEVICE_OPTION_RESULT;
namespace svc {
struct KVM;
struct WND_PARAM_FILE_INFO;
struct INNER_SET_WND_POLLING_PARAM;
struct AdjustableParamXMLUI;
using DEVICE_OPTION_SET = ::DEVICE_OPTION_RESULT;
}

namespace qsv {

class CMultiWall;
class IWallRegistry;
class CTVKResourceMgr;
class CProcessorMgr;
class CMDeviceWall;
struct PreparedWnd;
class CDeviceControllerMgr;
struct CtrlBatch;
class CWndIDPool;
class WndScopedInner;
class CPLEXADelayHelper;

class CWall : public CWallGrid, public CWallWindows {
public:
    // registry: the options and the resource manager the wall uses; null
    // (tests) means the process's resource manager and the options' fallbacks.
    // The wall's own unit reads it as IWallRegistry (WallRegistry()); the
    // window operations, which sit above the registry, use the whole of it.
    CWall(std::shared_ptr<const ParamAdjustList> signalAdjust, std::shared_ptr<const ParamAdjustList> wndAdjust,
          CMultiWall *registry = nullptr);
    ~CWall();
    CWall(const CWall &) = delete;
    CWall &operator=(const CWall &) = delete;


    // ---- initialisation (caller: a new wall, or the wall lock exclusive) -------
    // Rebuilds every table from the record. When the geometry changed (or on
    // the first call) the wall's windows are cleared. Nothing is reported: a
    // device that cannot be found or laid out is logged and left out.
    void Init(std::shared_ptr<WALL_RESOURCE> record);

    // ---- windows ----------------------------------------------------------------
    // Changes a window's style (found by its processor window id) to value
    // OR (old AND NOT mask); a value with 0x80 also puts it on top. The change
    // is broadcast at once. Caller holds the window manager's lock exclusive.
    bool ChangeWndStyle(int32_t procWndId, uint32_t value, uint32_t mask);
    // Closes every window of the wall: they leave the list and their close
    // is announced (one MSG_CLEAR_WND naming the cube and processor kinds).
    // Nothing is sent to the devices; their roads are given back to the
    // finder and their polling stops. Caller holds the window manager's
    // lock exclusive, not the finder's.
    void ClearWnd();
    // The wall resource was deleted (wall lock exclusive): its windows go.
    void Release(int flag);
    // Processors were deleted (wall lock shared): windows whose road passes
    // one of them leave the wall, each announced with MSG_CLOSE_WND.
    void OnProcessorsDeleted(const TVK_RESOURCE_LIST &processors,
                             std::list<std::unique_ptr<CPLEXADelayHelper>> &delayed);
    // Whether a window's road passes the device (node or hop, ignoring case
    // on the device part of the id).
    bool AnyWndUsesDevice(const std::wstring &deviceId);

    // ---- window operations (take the wall lock shared, then the window
    // manager's lock exclusive, then the finder's lock) -----------------------
    // Opens the windows of a request: one result per window in request
    // order (a refused window never stops the others); the opened windows
    // join the list and MSG_OPEN_WND goes out once per window. {0x4006,
    // 0x10001} while a processor of the wall shows a mode preview; a disabled
    // wall opens nothing and answers {0, 0x10001}.
    // `closing` names windows the request closes as it opens (the
    // "closed-handle", "closed-groupid", "closed-modeid" and
    // "close_wnd_by_group_prefix" of the request); windows a mode preview
    // put on the wall close with any open.
    // WT_MDEVICE and WT_KVM windows of the request lie on no wall: they
    // leave the list and open through the multi-device manager once the
    // wall's locks are given back, their results joining `results`; one
    // that fails makes the answer 1 like a failed wall window.
    TVKRESULT OpenWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params,
                      const WndSelection &closing, std::list<WndOpResultTreePtr> &results);
    // The same with the options of an open that carries out a choice of its
    // caller (a mode's application hands its close set here, so that a
    // closing window showing a new one in place is reused).
    TVKRESULT OpenWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params,
                      const WndSelection &closing, std::list<WndOpResultTreePtr> &results,
                      const OpenWndOptions &options);
    // The open's steps, one pass per request (wall_opener_p.h).
    friend class WallOpener;
    // The manager the open hands multi-device and KVM windows to (null: the
    // process's). Set before any open runs.
    void SetMDeviceWall(CMDeviceWall *devices) { m_mdevices = devices; }
    // Closes the windows the selection names (ids, groups, modes, signals),
    // one result per window; a window the user may not operate is refused
    // with {0x3002, 0x10001}; an id the wall does not hold answers {0x3001,
    // 0x10001}. A window whose close a processor refused stays open. The
    // answer is 1 when a window was refused or stayed, or when not every id
    // named (a split window's id standing for all its parts) was closed.
    // The selected windows the user may close stop polling first.
    // An empty selection clears what the window list no longer knows (see
    // ClearLeftovers).
    TVKRESULT CloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const CLOSE_WND_PARAM &what,
                       std::list<WndOpResultTreePtr> &results);
    TVKRESULT CloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what, bool force,
                       std::list<WndOpResultTreePtr> &results);
    // Whether one of the wall's processors shows a mode preview.
    bool InModePreview();

    // ---- clearing a wall (wall_close.cpp) ----------------------------------------
    // The clear-wall action: every processor of the wall drops the wall's
    // windows in one CloseAllProcessorWnd ("systemId" of the wall on it,
    // "bForceCloseWnd" "0"), then the cube and processor windows leave the
    // list (other kinds stay), give their roads, matrix outputs and
    // controller switches back and stop polling; one result {0, 0x10001}
    // per window, one MSG_CLEAR_WND naming the cleared kinds and no
    // MSG_CLOSE_WND. While the service starts, the wall is only marked
    // clearPending and nothing else happens. Always {0, 0x10001}. Takes the
    // wall lock shared, then the window manager's exclusive.
    TVKRESULT ClearWnd(std::list<WndOpResultTreePtr> &results);
    // The window kinds a wall clear names: cube windows, processor windows.
    static std::set<int32_t> CubeWndTypes();
    static std::set<int32_t> ProWndTypes();
    // Clears the wall's windows on each of its processors (only those in
    // `only` when given): a processor showing a mode preview leaves it
    // first and takes it up again afterwards; one CloseAllProcessorWnd per
    // processor entry in one processor batch, with the wall's "systemId"
    // on it and "bForceCloseWnd" "1" or "0". The drivers' answers go to
    // `results` when given. Caller holds the wall lock.
    void ClearProcessorWnds(const std::set<std::wstring> *only, bool force, std::list<::OpStatTree> *results = nullptr);
    // A close without any selector, with the window manager's lock held
    // exclusive: the cube kinds are cleared when no cube window is left and
    // the registry's "DisableClearCubeWall" does not list the wall; when no
    // processor window is left the processors no road uses any more are
    // cleared (ClearProcessorWnds) and the processor kinds join them.
    // MSG_CLEAR_WND is queued only for cleared kinds. Every polled window
    // stops polling.
    void ClearLeftovers(bool force, TVKMSG_LIST &messages);
    // Whether the closing windows must close one by one on their processors:
    // one is a cube window, none is left on the wall, the wall may clear its
    // cubes and its first display unit is of a Parvo-driven model.
    bool CubeClosesOneByOne(const std::set<const INNER_TVK_WINDOW *> &closing) const;

    // ---- open: show-all, switching devices on window roads (wall_open.cpp) ----
    // Tells the processor's driver to show all its windows ("ShowAllWin"
    // with the wall's "systemId" on it, through DllSetMore); nothing for a
    // processor without a loaded driver. Window manager's lock held.
    void ShowAllWindows(const std::wstring &processorId);
    // The devices of a window's road that switch through controllers of
    // their own (not processors, matrices or display parts): set up for a
    // new window, given back for a closing one, in the caller's controller
    // batch; a switch one of the `keep` roads uses too is not given back.
    // Each device's answer joins `records` (the window's result entries; a
    // switch's record takes the batch's outcome, so it lives until the
    // batch ends). Switching answers the longest delay the devices asked
    // (ms); giving back answers the first failed release (a device without
    // a release command fails nothing).
    using RoadList = std::list<const std::list<WND_SPATH_NODE> *>;
    // `made` (a moved window's old road): what it already switches with the
    // same source is not switched again, so a decoder matrix keeps playing
    // on an output the window keeps (a second play would end its call and
    // place a new one).
    uint32_t SwitchRoadControllers(const std::list<WND_SPATH_NODE> &road, CtrlBatch *batch,
                                   std::list<OpStatTree> &records, const std::list<WND_SPATH_NODE> *made = nullptr);
    TVKRESULT ReleaseRoadControllers(const std::list<WND_SPATH_NODE> &road, CtrlBatch *batch, const RoadList &keep,
                                     std::list<OpStatTree> &records);
    // A replaced window's devices with controllers of their own, in one
    // controller batch: the old road's switches are given back first (but
    // those a `keep` road uses too; null: the window's way off the wall gave
    // them back already), as a new road may take the very output the old
    // one used; then the new roads' devices are switched as an open switches
    // them (a decoder matrix plays the new source), and the longest delay
    // they asked for is waited once. Every device's answer joins `records`.
    // A new road's switch that fails (as an open judges it) fails the
    // replace: the new roads' switches are given back, the old road's
    // devices switched again, and the failed record's status answered.
    [[nodiscard]] TVKRESULT SwitchReplacedRoadControllers(const std::list<WND_SPATH_NODE> *oldRoad,
                                                          const RoadList &keep, const RoadList &newRoads,
                                                          std::list<OpStatTree> &records);
    // Takes a replace's switches back: the new roads' given back (but what
    // a `keep` road uses), the old road's devices (null: none) switched
    // again. The answers are logged, not returned: the replace failed already.
    void TakeBackRoadControllers(const std::list<WND_SPATH_NODE> *oldRoad, const RoadList &keep,
                                 const RoadList &newRoads);
    // Tests: the controller manager the wall's roads switch through (null:
    // the process's).
    void SetDeviceControllers(CDeviceControllerMgr *controllers) { m_controllers = controllers; }
    // How a move waits for the devices of its new roads to switch (ms):
    // sleeps by default, with the move's locks held, as the processors may
    // only show the window once its signal has arrived. Tests record the
    // waits instead. Set before any operation runs; null: the default.
    void SetSwitchWait(std::function<void(uint32_t delayMs)> wait) { m_switchWait = std::move(wait); }
    void WaitForSwitch(uint32_t delayMs) const;

    // ---- mode application (wall_mode.cpp; the caller holds no wall lock) ----
    // Applies a window set of the mode on this wall: the present windows the
    // set's closing rules name and the mode's windows (in the order
    // SortModeWindows gives) go to one open, which closes by force, may keep
    // a closing window for a mode window it already shows in place, and
    // shows the windows together as "ShowAllWndWhenApplyMode" says; the
    // multi-device and KVM windows the set closes go to that open too, so a
    // mode window shown again on one's output takes it over; then the
    // Noxa5000 processors get the set's desktop mode. ApplyMode answers {0x4006, 0x10001} while a mode
    // preview shows, {0x4005, 0x10001} for a preview on a wall none of whose
    // processors takes part in previews, else 0 or 1 by the result entries.
    TVKRESULT ApplyMode(const INNER_ONLINE_USER_RESOURCE &user, const MODE_RESOURCE &mode, const std::wstring &groupId,
                        const std::wstring &osdText, MODE_WINDOW_SET &windows,
                        MODE_WND_OPRESULT<WndOpResultTreePtr> &result, bool preview);
    TVKRESULT ApplyModeInner(const INNER_ONLINE_USER_RESOURCE &user, const MODE_RESOURCE &mode,
                             const std::wstring &groupId, const std::wstring &osdText, MODE_WINDOW_SET &windows,
                             std::list<WndOpResultTreePtr> &opened, std::list<WndOpResultTreePtr> &closed,
                             std::list<OpStatTree> &devices, bool preview);
    // ApplyModeInner's steps, one pass per application (wall_mode.cpp).
    friend class WallModeApplier;
    // Takes the wall out of service (its windows close) or puts it back;
    // clients hear of it as a device event, the path finder stops or
    // resumes using the wall's processors, whose ids go to `processors`
    // when given. The caller holds no wall lock (wall_mode_enable.cpp).
    void SetEnable(bool enable, std::set<std::wstring> *processors = nullptr);
    // Every window leaves the wall, locked ones too; one a processor keeps
    // showing leaves all the same (the disabled wall no longer has it).
    void CloseAllWnds();
    std::atomic<bool> enabled{true};
    // Adds the id of every processor a display table of the wall (dsp,
    // backup dsp, dnp, dvp, dap) uses; output channels give their processor.
    // Caller holds the wall lock.
    void CollectProcessorIds(std::set<std::wstring> &ids) const;
    // Reopens the windows of a temporary-window record (the stop's save) on
    // the processors that still show them: old ids, owners, priorities and
    // roads, no request and no message (wall_mode_temp.cpp). Null reopens
    // nothing. Takes the wall lock shared, the window manager's exclusive.
    // The devices with controllers of their own on the roads of windows
    // restored at the start switched as an open switches them (a decoder
    // matrix plays the window's camera again: the master that asked for the
    // play is gone); a device that refuses is logged with the window, and
    // each window with such a device is answered, for the registry to try
    // it again (CMultiWall::RestoreTempWindows).
    struct RefusedRoadSwitch {
        uint32_t handle = 0;
        std::list<WND_SPATH_NODE> road;
        std::set<std::wstring> refused; // the devices whose switch failed
    };
    std::list<RefusedRoadSwitch>
    SwitchRestoredRoads(const std::list<std::pair<uint32_t, std::list<WND_SPATH_NODE>>> &roads);
    std::list<RefusedRoadSwitch> RestoreSavedWnds(const MODE_RESOURCE *saved);
    // Switches again, on the devices of `refused` only, the road of a
    // restored window: the devices that took it leave `refused`, the
    // answers of those that refused again go to `refusals`. Gone (nothing
    // switched) when the wall holds no window `handle` on that road any
    // more (closed, replaced, moved onto another road). Takes the wall lock
    // and the window list's lock shared for the switch, so no close or move
    // of the window runs beside it.
    enum class RoadRetry { Gone, Taken, Refused };
    RoadRetry RetryRestoredRoad(uint32_t handle, const std::list<WND_SPATH_NODE> &road,
                                std::set<std::wstring> &refused, std::list<OpStatTree> &refusals);
    // Window changes announced since the wall's windows were last stored:
    // each announcement counts one; a store remembers the count it covered
    // (wall_mode_temp.cpp). Any thread.
    void NoteWndsChanged() const;

    // ---- mode preview: the processors' states and the end of a preview (wall_mode_preview.cpp) ----
    // A processor's report of its preview state for one system id of the
    // wall: stored and told to clients (MSG_WALL_MODE_PREVIEW); a processor
    // or system id the wall's table does not hold changes nothing.
    void SetModePreviewState(const std::wstring &processorId, bool value, const std::wstring &systemId);
    // Ends the preview on every processor of the wall that shows one: the
    // processor keeps the previewed layout (apply) or returns to the wall's
    // windows; the windows that lost their place close, with apply the
    // preview windows become the wall's own. One result per processor taking
    // part in previews; the last failing processor's code, else success. A
    // processor whose end failed stays in preview.
    TVKRESULT EndModePreview(std::list<OpStatTree> &results, bool apply);

    // ---- mode-preview states of the wall's processors (wall_mode_preview.cpp), multi-device windows of the wall (wall_scope.cpp) ----
    // The stored state of the processor for the system id (empty: the
    // system the wall's entry of the processor names); `known` tells
    // whether the processor takes part in previews. A missing system entry
    // of a known processor is created, not in preview. With an empty system
    // id the caller holds the wall lock.
    bool GetModePreviewState(const std::wstring &processorId, bool &known, const std::wstring &systemId = {});
    // {0x4006, 0x10001} while a processor of the wall shows a preview, else 0.
    TVKRESULT CheckModePreview();
    // Starts (on) or ends without keeping the preview on every processor of
    // the wall whose state differs; one result per command; a processor
    // that answered keeps the new state (and clients hear of it). Takes the
    // wall lock shared for the record only; commands go out without it.
    void SetModePreviewAll(std::list<OpStatTree> &results, bool on);
    // The same for the wall's entries of one processor.
    void SetModePreviewOfProcessor(const std::wstring &processorId, bool on, std::list<OpStatTree> &results);
    // The same over the given record (the wall's own, the caller holding the
    // wall lock: a second shared lock of the writer-preferring wall lock
    // would wait behind a waiting writer); an empty processor id: all of them.
    void SwitchModePreview(const WALL_RESOURCE &record, const std::wstring &processorId, bool on,
                           std::list<OpStatTree> &results);
    // Sends the preview command to one processor: start (enter), or end
    // keeping (apply) or dropping the previewed layout. `out` gets the
    // processor, its system and the answer, which is returned.
    TVKRESULT SendModePreview(const std::wstring &processorId, const std::wstring &systemId, OpStatTree &out,
                              bool enter, bool apply);
    // The wall's windows on a processor system: a window shows on it when
    // its road passes the processor and the wall's entry of the processor
    // names that system (a wall has one system per processor). Caller holds
    // the wall lock and the window manager's lock (exclusive to take).
    WndPtr FindWndOnDevice(const std::wstring &processorId, const std::wstring &systemId,
                           const std::set<uint32_t> *channels = nullptr) const;
    void TakeWndsOnDevice(const std::wstring &processorId, const std::wstring &systemId, WndList &out, bool preview);
    // Whether an input or decoder window with that preview mark runs over a
    // processor that shows windows in sub-windows (RASK-41 at a node's end,
    // or a DYRK3000, Noxa5000 or RASK-41 processor hop not excluded) (wall_rules.cpp).
    static bool IsSubWndRoad(const INNER_TVK_WINDOW &wnd, bool preview, const std::set<std::wstring> &excluded);
    // Closes multi-device windows as the service itself (ids that name no
    // window are passed over; results are dropped).
    static void CloseWndsAsSystem(const std::set<uint32_t> &ids);
    // A processor's report of its preview states (system id -> state).
    void OnProModePreviewMsg(const std::wstring &processorId, const std::map<std::wstring, bool> &states);
    // The open's last road step, with "EnableOddEven" and
    // "EnableReAllocWndChannel" both on: every input of a Noxa3-family
    // processor (not Noxa3300BILX, not Noxa300I) that a new window's road
    // ends on is searched again, from the hop before the road's last
    // processor hop (else from the node's source) to that very input; a
    // found road with as many hops takes the place of that part of the
    // road and of its end (wall_rules.cpp). Takes the finder's lock; the
    // caller holds the window manager's lock exclusive (roads change).
    // True when it searched any window's road again (the road may differ).
    bool ReallocOddEvenChannels(const std::list<WndPtr> &wnds);
    // ---- stream proxies and the end of a preview on one processor (wall_rules.cpp, wall_mode_preview.cpp) ----
    // Registers again, with the path finder, the proxy server through which
    // the window's IP-video decoder input takes its signal: the first road
    // node ending on a processor or decollator input of IPVIDEO (3) or
    // IPVIDEO-4K (129) output whose source signal has that output; its
    // "proxyserver" (empty when none). False without such a node or when the
    // finder refuses.
    bool SetIpVideoProxy(const INNER_TVK_WINDOW &wnd);
    // The wall's preview windows on the processor system become ordinary
    // windows (their proxies registered again) and are appended to `out`.
    // Caller holds the wall lock and the window manager's lock exclusive.
    void EndPreviewOnDevice(const std::wstring &processorId, const std::wstring &systemId, WndList &out);

    // ---- the wall's layout as mode windows (wall_mode.cpp; caller holds the wall lock) ----
    // Appends a mode window per window the layout can bring back: not a
    // preview window, not a mirror wall's copy, a sub-window group once (by
    // its first member, with the group's rectangle), and an application or
    // video window only with a source and wholly on the wall. Each road is
    // kept in its simple form (the distinct sources). Takes the window
    // manager's lock shared. A wall without a record appends nothing.
    void CollectWndsForMode(std::list<MODE_WINDOW> &out);

    // ---- the inputs of a road a window collects, and their stored parameters (wall_create.cpp) ----
    // Sends the stored video and audio parameters of the window's input on
    // `in`'s processor (`in`: that processor's entry of the window's road,
    // ResolveWndRoad; its parameters are loaded into it). Answers are not
    // results. Caller holds the wall lock. With `sentInputs`, an input named
    // there had its parameters sent already (by another window of the same
    // step) and is left out; the inputs sent are added to it.
    void SendInputParams(const INNER_TVK_WINDOW &wnd, WndProcInput &in, std::set<std::wstring> *sentInputs = nullptr);
    // ---- moving and resizing windows (wall_move.cpp, wall_move_devices.cpp) ----
    // Moves the windows the request names (by id, else by group id) to their
    // target rectangles, one result per window. A split window's entry
    // becomes one entry per sub-window (the request is edited in place).
    // 1: no request, or nothing could be planned; 0 for a disabled wall
    // (nothing done, no result); {0x4006} while in mode preview; {0x3009}
    // when a road could not be found or a processor refused, every window
    // then back in its old place with its old road; else 0.
    TVKRESULT MoveWnd(const INNER_ONLINE_USER_RESOURCE &user,
                      const std::shared_ptr<std::list<INNER_MOVE_WND_PARAM>> &request,
                      std::list<WndOpResultTreePtr> &results, bool noMirror = false);

    // ---- window options (wall_wnd_option.cpp) ---------------------------------
    // Sends the option to the processors of each window (a split window's
    // first member brings the others along), one result per window in
    // `results`: {0x3001} for an unknown id, {0x3002} outside the user's
    // wall areas, else the first processor failure or 0. A key of the
    // window-style table then changes the style of every window that
    // succeeded (and announces it). The answer is the result of the last
    // window handled on its processors ({0} when none was).
    // "AudioPlay" and "AudioOutSilence" go to no processor: on a window
    // with a source, an audio-capable processor ("SupportAudio") on its
    // road and a wall with an audio output, "AudioPlay" "1" opens a
    // multi-device window from the source to that output, linked to the
    // window (style 0x200; its mute 0x800 and volume announced), any other
    // value closes it (volume 0 announced); "AudioOutSilence" goes to that
    // window's audio. A failed open or close is the window's result.
    TVKRESULT SetWndOption(const INNER_ONLINE_USER_RESOURCE &user, const std::list<uint32_t> &ids,
                           const DEVICE_OPTION_VALUE &option, std::list<::OpStatTree> &results);
    // Switches the echo of the wall's processors (each told on its own;
    // the drivers' answers land in `op`). Takes the wall lock shared.
    TVKRESULT SetEcho(bool hd, ::OpStatTree &op);
    friend class WallMover;

    // ---- replacing the signal of windows (wall_replace.cpp) ------------------
    // Puts each entry's signal into the window it names (by id, else by
    // group id, else by its exact rectangle, searched from the top); the
    // window keeps its id, place, style and group, and is closed and opened
    // again with the new road. An entry that names no window but has a
    // rectangle opens a new window there. An entry with `flag` set is for a
    // window of a running mode preview: a request whose first entry has it
    // is taken while the wall previews a mode (any other is answered
    // {0x4006}), opens no window where none is, is not mirrored and writes
    // no mode back; the window stays a preview window. Per entry: {0x3001}
    // no window, {0x4005} a window of the other kind (preview or not) than
    // the entry's, {0x3002} outside the user's wall areas, {0x3000} locked,
    // {0x3013} image hidden (both only outside a preview), or the open's
    // failure (the window then shows its old signal again). Each entry is
    // judged by itself. 1 when an entry was refused and the others
    // succeeded.
    TVKRESULT ReplaceWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<INNER_REPLACED_WND_PARAM> &request,
                         std::list<WndOpResultTreePtr> &results, bool noMirror = false);
    // The replace's steps, one pass per request (wall_replacer_p.h).
    friend class WallReplacer;

    // ---- window polling (wall_set_polling.cpp) ---------------------------------
    // Starts, pauses, resumes or stops the polling of windows: a stop ends
    // it (and with a new list starts it again), a pause holds the window on
    // its signal, a window already polling resumes, any other starts with
    // the entry's list. Ids of no window are skipped; always {0, 0x10001}.
    TVKRESULT SetWndPolling(const std::list<svc::INNER_SET_WND_POLLING_PARAM> &request);
    // The key the polling service files a window of this wall under.
    std::wstring PollingKey(uint32_t handle) const;

    // ---- device options of the wall (wall_device_option.cpp) -------------------
    // Sets options on a display device of the wall. "Brightnesspct" (exact
    // key) goes to every processor of the wall, each with its own
    // "systemId"; other options to the addressed device (a processor gets
    // its "systemId"; an empty cube id of an LED wall names its first unit).
    // {0x1016} for a disabled wall, {0x2013} for a device the wall lacks,
    // {0x1012} for a device kind without an option path. A cube's
    // "KXL3_SynchronizeMode" ("%02d-%02d", empty: none) is stored in the wall
    // record. `poweredOff` receives the devices "CubePower" = "OFF" switched
    // off. Takes the wall lock shared.
    TVKRESULT SetDeviceOption(const ::DEVICE_OPTION_PARAM &device, const std::list<DEVICE_OPTION_VALUE> &options,
                              std::list<::OpStatTree> &results, std::set<std::wstring> *poweredOff = nullptr);

    // ---- window parameter files (wall_params.cpp; caller holds the wall lock shared) ----
    // Saves the channel and window parameters of the window's processors
    // under info.name, then the window names the file (announced). {0x3001}
    // no window, {0x3002} outside the user's wall areas, {0x3004} not
    // adjustable, {0x4004} neither cube nor processor window, {0x1012} no
    // file name; else 1 when a processor or the store failed, else 0.
    TVKRESULT SaveWndParamFile(const INNER_ONLINE_USER_RESOURCE &user, svc::WND_PARAM_FILE_INFO &info,
                               std::list<::OpStatTree> &results);
    // With info.autoset the file's parameters are set on the processors
    // (checked against the user's wall areas), else those of the window's
    // first processor are copied into info.params. Same statuses.
    TVKRESULT LoadWndParamFile(const INNER_ONLINE_USER_RESOURCE &user, svc::WND_PARAM_FILE_INFO &info,
                               std::list<::OpStatTree> &results);

    // ---- window and channel parameters (wall_params.cpp; caller holds the wall lock shared) ----
    // Each fills op (command, device, result) and answers its result:
    // {0x3001} no window; 0 and nothing done for a window being built or
    // torn down; {0x2008} a channel of a device that is not a processor;
    // {0x2013} the window's road does not reach the processor; {0x3004}
    // (reads) or {0x4004} (writes) parameters that cannot be adjusted;
    // {0x3002} a write outside the user's wall areas; else the driver's.
    TVKRESULT GetDeviceChannelOption(int32_t deviceType, const std::wstring &processorId, uint32_t channel,
                                     uint32_t handle, const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &out,
                                     ::OpStatTree &op);
    TVKRESULT SetDeviceChannelParam(const INNER_ONLINE_USER_RESOURCE &user, int32_t deviceType,
                                    const std::wstring &processorId, uint32_t channel, uint32_t handle,
                                    const std::list<DEVICE_OPTION_VALUE> &params, ::OpStatTree &op);
    // The xml_ui description of the processor's channel that shows the window.
    TVKRESULT GetDeviceChannelParamStr(int32_t deviceType, const std::wstring &processorId, uint32_t channel,
                                       uint32_t handle, std::wstring &xml, ::OpStatTree &op);
    // An empty processor id names the first processor of the window's road.
    TVKRESULT GetWndParam(const std::wstring &processorId, uint32_t handle, const std::list<std::wstring> &keys,
                          std::list<DEVICE_OPTION_VALUE> &out, ::OpStatTree &op);
    TVKRESULT GetWndParamStr(const std::wstring &processorId, uint32_t handle, std::wstring &xml, ::OpStatTree &op);
    // Window id 0: the wall's Noxa5000 processors (the wall's own picture).
    TVKRESULT SetWndParam(const INNER_ONLINE_USER_RESOURCE &user, uint32_t handle,
                          const std::list<DEVICE_OPTION_VALUE> &params, ::OpStatTree &op);
    // The xml_ui descriptions of the devices on the window's road, each
    // (device, port) once; false when the wall has no such window.
    bool GetAdjustableWndParamXmlUI(uint32_t handle, std::list<std::shared_ptr<svc::AdjustableParamXMLUI>> &out);

    // ---- device options, reading (wall_device_option.cpp; takes the wall lock shared) ----
    // Type RT_WALL: one entry "ModePreview" = "true"/"false". "Brightnesspct"
    // (exact key) is read from the wall's first processor. Else the addressed
    // display device: a processor through its driver; {0x1012} for other
    // devices and for a device the wall lacks.
    TVKRESULT GetDeviceOption(const ::DEVICE_OPTION_PARAM &device, const std::list<std::wstring> &keys,
                              std::list<svc::DEVICE_OPTION_SET> &out, std::list<::OpStatTree> &results);
    // Options for several sending boxes of the wall: there is no option path
    // to them here, so nothing is set, none is switched off (poweredOff is
    // emptied) and the answer is {0x1012}.
    TVKRESULT SetSendBoxOption(std::set<std::wstring> *poweredOff = nullptr);

    // ---- wall mirrors (wall_mirror_ops.cpp) --------------------------------------
    // Engine side: a cube window opened in a mirror zone gets its mirror id
    // and zone; after an operation has released its locks, the changes of
    // master windows are posted to the mirror manager. Copies (mirror ids
    // without the master bit) never post, so a repeat never repeats again.
    // `forceClose`: the mirror walls close their copies of `closed` by force.
    void AssignMirrorId(WndCreateParmInner &param, INNER_TVK_WINDOW &wnd);
    void PostMirrorOpen(const INNER_ONLINE_USER_RESOURCE &user, std::shared_ptr<std::list<WndCreateParmInner>> masters,
                        std::list<MirrorItem> closed, bool forceClose = false);
    void PostMirrorClose(const INNER_ONLINE_USER_RESOURCE &user, std::list<MirrorItem> closed, bool force);
    void PostMirrorMoves(const INNER_ONLINE_USER_RESOURCE &user, const std::list<INNER_MOVE_WND_PARAM> &request);
    void PostMirrorReplaces(const INNER_ONLINE_USER_RESOURCE &user, std::list<MirrorReplaceRecord> records);
    void PostMirrorOption(const INNER_ONLINE_USER_RESOURCE &user, const std::list<uint32_t> &ids,
                          const DEVICE_OPTION_VALUE &option);
    // ---- the audio keys of a window option (wall_wnd_option.cpp) --------------
    using AudioOption = WndAudioOption;
    // Nothing when the key changes nothing on the window: no source, no
    // audio-capable processor on its road, no audio output on the wall.
    // Wall lock and window manager's lock (either way) held.
    std::optional<AudioOption> PlanAudioOption(const INNER_TVK_WINDOW &w) const;
    // Carries it out with no lock of the wall held; the window's result.
    TVKRESULT ApplyAudioOption(const INNER_ONLINE_USER_RESOURCE &user, const DEVICE_OPTION_VALUE &option,
                               const AudioOption &work);
    // The item of a window (its zone and mirror id).
    static MirrorItem MirrorItemOf(const INNER_TVK_WINDOW &wnd);
    // The record of a master window for the replace task (nothing for others).
    static void AddMirrorReplace(const INNER_TVK_WINDOW &wnd, const std::list<WND_SPATH_NODE> &road,
                                 std::list<MirrorReplaceRecord> &out);
    // Target side: the mirror tasks act on the copies, found by mirror id
    // (and zone) instead of window id. Each takes the locks of the operation
    // it calls; the caller holds none of this wall's locks.
    void OpenMirrorCopies(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params,
                          const std::set<uint32_t> &replacedMirrorIds);
    void CloseMirrorCopies(const INNER_ONLINE_USER_RESOURCE &user, const std::set<uint32_t> &mirrorIds, bool force);
    void CloseMirrorCopiesIn(const INNER_ONLINE_USER_RESOURCE &user, const std::list<TVK_RECT> &zones, bool force);
    void MoveMirrorCopies(const INNER_ONLINE_USER_RESOURCE &user, const std::list<MirrorMoveRecord> &records);
    void ReplaceMirrorCopies(const INNER_ONLINE_USER_RESOURCE &user, const std::list<MirrorReplaceRecord> &records);
    void SetMirrorCopiesOption(const INNER_ONLINE_USER_RESOURCE &user, const std::set<uint32_t> &mirrorIds,
                               const DEVICE_OPTION_VALUE &option);

    // ---- main and backup processors, processor KVM functions (wall_switch_proc.cpp, wall_kvm_devices.cpp) ----
    // Switches the wall's processor windows to the backup processors (action
    // 1) or back to the main ones (2; any other action keeps the side): every
    // processor window leaves the wall (one MSG_CLEAR_WND for the processor
    // window types) and gives its road back, the new side's processors are
    // cleared, the windows of neither named mode open again on the new side
    // and the side's mode is applied; back on main, the backup mode's windows
    // then close by force. `switched`: to backup, the mode applied; to main,
    // the reopen failed. Always {0, 0x10001}. The caller holds no wall lock.
    TVKRESULT SwitchMainBackup(const INNER_ONLINE_USER_RESOURCE &user, int32_t action, const std::wstring &mainMode,
                               const std::wstring &backupMode, bool &switched, std::list<WndOpResultTreePtr> &results);
    // The mode of the current side on its own wall; {0, 0x10001} also when the
    // mode or its wall is missing. The caller holds no wall lock.
    TVKRESULT ApplySideMode(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &mainMode,
                            const std::wstring &backupMode);
    // Closes every window on each processor of the current side (one
    // processor batch); the drivers' answers go to `results`. Takes the wall
    // lock shared.
    void CloseSideProcessorWnds(std::list<::OpStatTree> &results);
    // The wall's Noxa5000-family processors with the system id each gives
    // the wall, in the order of the wall record. Takes the wall lock shared.
    std::vector<std::pair<std::wstring, std::wstring>> Noxa5000Processors();

    // ---- KVM windows and KVM event routing (wall_kvm.cpp; the KVM marks of
    // the windows are CWallWindows') ----
    // Sends one keyboard or mouse event to the KVM receiver under the cursor
    // (the window's signal, else a processor with its own KVM input).
    TVKRESULT RouteKvmEvent(const svc::KVM &event);

    // ---- KVM seat windows split over a processor's two input channels (wall_kvm.cpp; wall lock held) ----
    // A window showing a 4K processor-KVM signal (output 38) whose
    // "channelDesc" names exactly two channels becomes two halves side by
    // side, each fed by one input channel of the signal's "ownProcResID";
    // `out` receives them and the answer is true. Anything else: false and
    // nothing appended. The signal may be named by its number; the road
    // then takes its id. withWall clips the rectangle to the wall.
    bool SplitKvmWnd(std::map<std::wstring, TVK_RESOURCE_PTR> &cache, WndCreateParmInner &param,
                     std::list<WndCreateParmInner> &out, bool withWall);
    // How a replacement of the window treats a 4K processor-KVM signal: 1
    // (or 3 for a window outside any sub-window group) when an input of a
    // wall processor of that output lists the signal, else 0 (2). Caller
    // holds the window manager's lock.
    int KvmReplaceKind(std::map<std::wstring, TVK_RESOURCE_PTR> &cache, INNER_REPLACED_WND_PARAM &param);
    // The open's preparation: every window of the request that SplitKvmWnd
    // splits gives way to its halves, in its place. One source cache serves
    // the request. Takes the wall lock shared: the caller holds no wall lock.
    void SplitKvmWnds(std::list<WndCreateParmInner> &params);

public:
    // ---- echo addresses of the wall's processors (wall_echo.cpp) -------------
    // Finds the wall's echo chains (processors feeding each other's echo
    // inputs) and lone echo processors, has their drivers compute the echo
    // address and stores it as each processor's "echo-url". The drivers'
    // answers land in `op`. The caller holds the wall lock shared.
    void UpdateEchoUrls(int32_t echoParam, ::OpStatTree &op);
    // The order in which an echo passes the processors: `feeds` maps the
    // first device on an echo input to the processor owning that input.
    static std::list<std::wstring> EchoChain(std::map<std::wstring, std::wstring> feeds);
    // ---- the echo of a wall shown by an opened window (wall_echo.cpp) --------
    // After an open succeeded: when the first window shows a wall echo
    // signal, the preview wall is asked for that wall's echo (its refusal is
    // logged). The caller holds no lock of this wall.
    void StartShownWallEcho(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params);

    // ---- the current mode and its split-screen copy (wall_split_screen.cpp) ----
    // The mode the wall shows (null: none); set when a mode is applied.
    void SetCurrentMode(std::shared_ptr<const MODE_RESOURCE> mode);
    std::shared_ptr<const MODE_RESOURCE> CurrentMode() const;
    // After a window change: with a current mode and "isAutoUpdateSplitScreenMode"
    // not off, the changed windows (the pass's successful results with a
    // window form) that sit exactly on a window of the current mode (or of its
    // copy) are written into the copy "RT_MODE@<mode>@<wall>", stored in the
    // group "RT_GROUP@<mode>"; the stores' messages are broadcast. The caller
    // holds no lock of this wall.
    void UpdateSplitScreenMode(const std::list<WndOpResultTreePtr> &changed);

private:
    mutable std::mutex m_currentModeLock;
    std::shared_ptr<const MODE_RESOURCE> m_currentMode;

private:
    // The window of a parameter-file request (wnd lock held shared), else
    // the answer: no file name, no window, outside the user's wall areas
    // (when checked), or success for a window being built or torn down.
    TVKRESULT ParamFileWnd(const INNER_ONLINE_USER_RESOURCE &user, const svc::WND_PARAM_FILE_INFO &info,
                           bool checkArea, WndPtr &wnd) const;
    // Driver keys of a parameter-file call on one processor of the window.
    ParamMap ParamFileKeys(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId, size_t entries) const;
    // The window of a parameter call (wnd lock held shared), else the
    // answer: no window, outside the user's wall areas (user given), or
    // success for a window being built or torn down.
    TVKRESULT ParamWnd(const INNER_ONLINE_USER_RESOURCE *user, uint32_t handle, WndPtr &wnd) const;
    // The keys of the processor's input that carries the window's signal;
    // false when the window's road does not enter the processor.
    bool ProcessorChannelKeys(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId, ParamMap &keys);
    // The checks of a channel call: device type, window, keys.
    TVKRESULT ChannelWnd(const INNER_ONLINE_USER_RESOURCE *user, int32_t deviceType, const std::wstring &processorId,
                         uint32_t channel, uint32_t handle, WndPtr &wnd, ParamMap &keys);
    // The window, processor and keys of a window-parameter read; else its
    // answer. A processor the road does not name (an empty id too) becomes
    // the last one the road enters before its input kind is settled.
    TVKRESULT WndParamRead(const std::wstring &processorId, uint32_t handle, WndPtr &wnd, std::wstring &id,
                           ParamMap &keys, ::OpStatTree &op);
    // The processors SetWndParam reaches and each one's keys; {0x4004} when
    // the road has a part that no processor of the window can adjust.
    TVKRESULT SetWndParamTargets(const INNER_TVK_WINDOW &wnd, std::map<std::wstring, ParamMap> &targets) const;
    void AddUnit(const WALL_CELL_ENTRY &entry, int resType, const std::wstring &lookupId);
    void LayoutProcessor(const WALL_PROCESSOR &entry);
    void LoadAudioOutputs(std::set<uint32_t> &closeWnds, bool &changed);
    void LoadOsdDefaults();
    void Announce(TVKMSG_LIST &messages) const;
    // The same for messages of which some were written ahead: `before`,
    // `prepared` and `after` go out in that order, at once.
    void Announce(TVKMSG_LIST &before, PreparedMessages &prepared, TVKMSG_LIST &after) const;
    // Checks and places one window, captures its road and gives its ids.
    TVKRESULT OpenOne(const INNER_ONLINE_USER_RESOURCE &user, WndCreateParmInner &param, PreparedWnd &prepared);
    // Both steps for one window (the replace's reopen): wnd is null when it
    // could not be placed or a processor refused it.
    TVKRESULT OpenOne(const INNER_ONLINE_USER_RESOURCE &user, WndCreateParmInner &param, WndPtr &wnd,
                      WndOpResultTree &tree);
    // Creates it on its processors; a refused window is undone (closed where
    // it opened, road given back) and prepared.wnd reset.
    TVKRESULT CreateOnProcessors(PreparedWnd &prepared, WndOpResultTree &tree);
    // The same, telling the processors the window is shown (bit 0 of the
    // style bits they get) as `show` says; "oldstyle" carries those bits.
    TVKRESULT CreateOnProcessors(PreparedWnd &prepared, WndOpResultTree &tree, bool show);
    // The judgement of a creation on its result, its batch's end folded in
    // (CreateOnProcessors ends with it): a window its processors refused is
    // undone there, gives its road back and is reset. Nothing for a window
    // reset already.
    TVKRESULT JudgeCreated(PreparedWnd &prepared, WndOpResultTree &tree);
    // Binds each IP-video stream the window collects on the processor (the
    // pictures of a multi-picture window) with its own description under
    // "signal": one record per bind in the tree. The number bound.
    size_t BindCollectedInputs(const INNER_TVK_WINDOW &wnd, const WndProcInput &in, const ParamMap &map,
                               WndOpResultTree &tree);
    // The extra inputs of a processor the creation told "InportCount": the
    // stream of each collect channel after the first is bound with its own
    // description (plain inputs need no bind). The number bound.
    size_t BindExtraInputs(const INNER_TVK_WINDOW &wnd, const WndProcInput &in, const ParamMap &map,
                           WndOpResultTree &tree);
    // One BindInport of the stream `source` into the input `input` names,
    // its keys from the open's input builder (the split form for a picture
    // `index` of a split input, else the single-source form), recorded in
    // the tree; false (nothing sent) when the stream has no description.
    bool BindInputStream(const INNER_TVK_WINDOW &wnd, const ProcInputRecord &input,
                         const ProcInputRecord::Source &source, int32_t index, const ParamMap &map,
                         WndOpResultTree &tree, const ParamMap &extraKeys);
    // The windows of closingIds that close before the new windows are created.
    std::set<uint32_t> ChooseCloseFirst(
        const WndSelection &named, const std::set<uint32_t> &closingIds, size_t newCount,
        const std::function<void(const std::function<void(const INNER_TVK_WINDOW &)> &)> &newWnds) const;
    // Closes the window on every processor of its road (each with this
    // wall's "systemId" on it); false (and the processors that did close are
    // named in the tree) when one refused (wall_off.cpp).
    bool CloseOnProcessors(const INNER_TVK_WINDOW &wnd, WndOpResultTree &tree,
                           const std::set<std::wstring> &skip = {});
    // One CloseProcessorWnd of the window's processor handle, recorded in
    // the tree; the driver's answer.
    TVKRESULT CloseOneOnProcessor(CProcessorMgr &processors, const std::wstring &processor, int32_t handle,
                                  WndOpResultTree &tree) const;
public:
    // ---- a window's release on its processors (wall_release.cpp) ----------------
    // A window leaving the wall, inside the caller's processor batch; every
    // processor call adds one record to the tree. Processor kinds
    // (IsProWndType): with `close`, BuildProcessorRelease. Cube kinds: one
    // empty record when `cube`, nothing sent. Other kinds: one record
    // {0x3004, 0x10001}. False when a processor refused the close.
    bool ReleaseWndOnProcessors(const INNER_TVK_WINDOW &wnd, WndOpResultTree &tree, ProcessorReleaseSets &sets,
                                bool close, bool cube, const std::set<std::wstring> &skip = {});
    // The processor part, for the road's processors not in `skip`: a node
    // ending on a processor closes the window by its internal id (the
    // processor joins sets.closeByWnd when the window has a size); a
    // processor hop closes it by the second handle (`engineIndex2`) while
    // the window has one and no mark box or marked hop (this one included)
    // came on the road, else by the internal id when the window overlaps
    // the processor's outputs on this wall (any processor hop while the
    // wall has no record). Hops release channels (DllReleaseChannel, one call per
    // processor, input = the flag bits above, outputs = the channels):
    // a RASK-41 audio input with "WinID"; a DYRK3000 / Noxa5000 input cut
    // into channels (outport bits 0xE0) of a processor in sets.cutChannels;
    // a DYRK3000 / Noxa5000 KVM input of a multi-device or KVM window with
    // "type" = "PROCESSOR-KVM" and the KVM number of the node's device.
    // Closes (only for a window of non-zero size, with `close`) come before
    // the releases. False when a processor refused the close.
    bool BuildProcessorRelease(bool close, const INNER_TVK_WINDOW &wnd, WndOpResultTree &tree,
                               ProcessorReleaseSets &sets, const std::set<std::wstring> &skip);
    // CloseProcessorWnd on every processor of `first` with the window's
    // internal id and of `second` with its second handle, each with this
    // wall's "systemId" on it. False when one refused.
    bool CloseWndOnProcessors(const INNER_TVK_WINDOW &wnd, WndOpResultTree &tree,
                              const std::set<std::wstring> &first, const std::set<std::wstring> &second);

    // Cached records of a linked system that no window uses and their
    // system no longer holds are dropped, one MSG_RESOURCE_DELETE each. Every
    // window operation ends with it, after its locks: the walls' and the
    // multi-device windows'.
    static void ReleaseLinkResources(CTVKResourceMgr &resources);
    // The one way off the wall (wall_off.cpp). The window of the scope
    // leaves the processors (as `step` says), then the window list, and
    // gives back, in this order: its road, its matrix outputs, its
    // controllers' switches, its polling, its mirror copies, its ids; its
    // close message goes to the pass. False, and nothing changes but that
    // a released road is taken again, when a processor still shows it.
    // Window manager's lock held exclusively; the finder's as the pass says.
    bool TakeOffWall(OffWallPass &pass, WndScopedInner &scope, const OffWallStep &step);
    bool TakeOffWall(OffWallPass &pass, const WndPtr &wnd, const OffWallStep &step);
    // TakeOffWall in two halves, for a caller whose processor batch ends
    // between them: the processors' close (recorded into the scope's result;
    // false when one refused), then the rest, judged on the result as it is
    // then (`closed` false: a processor refused the close already).
    bool CloseOffWallOnProcessors(WndScopedInner &scope, const OffWallStep &step);
    bool FinishOffWall(OffWallPass &pass, WndScopedInner &scope, const OffWallStep &step, bool closed);
    // Ends the pass's controller batch.
    void EndOffWall(OffWallPass &pass);
private:
    // The close itself, with the window manager's lock (exclusive) held and
    // the finder's lock not (it takes that itself, for as long as it must);
    // messages are appended, not sent. previewToo adds
    // every window a mode preview put on the wall; roadsReleased tells that
    // the selected windows' roads were given back already (an open frees
    // them for its new windows first). Each window closes in a scope of its
    // own: the finder's release (and a failed close's capture again) report
    // into it. `delayed` gets the link side effects of the closed windows
    // (a linked multi-device window closes, wall_scope.h), which must run
    // after the caller's locks; without it they are left out. The ids of
    // the windows closed go to `closedIds` when given. A named id the wall
    // does not hold is answered but does not make the answer false.
    bool CloseSelected(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what, bool force,
                       std::list<WndOpResultTreePtr> &results, TVKMSG_LIST &messages, bool previewToo = true,
                       bool roadsReleased = false,
                       std::list<std::unique_ptr<CPLEXADelayHelper>> *delayed = nullptr,
                       std::set<uint32_t> *closedIds = nullptr, bool controllersDone = false);
    // CloseSelected's steps (wall_close.cpp).
    friend class WallCloser;
    // The selection with every part of each split window it names by id
    // (window manager's lock held).
    WndSelection WithSplitParts(const WndSelection &what) const;
    bool OfflineOpen() const;

    // ---- open: placement of a request's window, pre-emption (wall_place.cpp, wall_open.cpp) ----
    // Places a window of an open request: a WT_DAP window showing an
    // application signal is placed with automatic choice (the processors'
    // application cells), other WT_DAP windows on desktop cells; a
    // full-screen application is fitted to the wall (a multi-application
    // one without a requested id to its processor's area) first.
    TVKRESULT PlaceRequestWnd(WndCreateParmInner &param, WallDevIdSet &devices) const;
    // With "PREEMPTIVE" on: the windows showing one of the sources (and not
    // in leaveOut, and inside the user's wall areas) give their roads up
    // one at a time while `retry` (which prepares the windows still without
    // a road, adding each it made to its list) answers that some remain.
    // The given-up windows whose roads meet a new window's are returned
    // (they close for it); the others capture their roads again. Window
    // manager's lock held, finder's lock not.
    std::set<uint32_t> PreemptSameSourceWnds(const INNER_ONLINE_USER_RESOURCE &user,
                                             const std::set<std::wstring> &sources, const std::set<uint32_t> &leaveOut,
                                             const std::function<bool(std::list<WndPtr> &made)> &retry);
    // The pre-emption of opens and moves: the candidates give their roads
    // up one at a time (each into a close scope) while `retry`, which
    // searches the roads still missing and lists in `found` the new roads
    // it has, answers that some remain. The given-up windows a found road
    // meets are returned with their roads released; the others capture
    // their roads again. Window manager's lock held; the finder's as
    // `finderHeld` says (retry is called with it in the same state).
    std::list<std::unique_ptr<WndScopedInner>>
    PreemptRoads(const std::list<WndPtr> &candidates, bool finderHeld, const std::function<bool(RoadList &found)> &retry);
    bool PreemptEnabled() const;
    CDeviceControllerMgr &Controllers() const;
    CDeviceControllerMgr *m_controllers = nullptr;
    std::function<void(uint32_t delayMs)> m_switchWait;

    // ---- open steps: reuse of closing windows, close delay, split windows --------
    // Shows newly created windows on their processors once "ShowWndDelay"
    // has passed (window properties; answers are not results); with showAll
    // the processors shown on show them together (ShowWndsTogether).
    // `duringDelay` runs as the delay starts, its time taken from the delay.
    // The processors whose driver did not take the show's batch, with its
    // answer: their windows are open there but may not show.
    [[nodiscard]] std::map<std::wstring, TVKRESULT> ShowNewWnds(const std::list<WndPtr> &wnds, bool noHandOver, bool showAll = false,
                     const std::function<void()> &duringDelay = {});
    // The show-all step of windows opened together, on the processors the
    // show reached: a driver that shows all windows at once ("ShowAllWin")
    // gets each window's image brought to the top, then one ShowAllWindows;
    // another gets each image started (SetWndImagePlay). `inputsOf` holds
    // each window's processor inputs (ResolveWndRoad), in the order of wnds.
    void ShowWndsTogether(const std::list<WndPtr> &wnds, const std::vector<std::list<WndProcInput>> &inputsOf,
                          const std::set<std::wstring> &shownOn);
    // The end of an open, after every lock: ReleaseLinkResources on the
    // wall's resource manager.
    void FlushResourceNotices();
    // The opening user's stamp on a new window (owner, address, priority,
    // session, KVM seat), before it is shown.
    static void StampOpener(INNER_TVK_WINDOW &wnd, const INNER_ONLINE_USER_RESOURCE &user);
    // Completes one opened window: its open message (a split window's first
    // part only) and its place on top of the list.
    void FinishOpenWnd(const WndPtr &wnd, TVKMSG_LIST &messages);
    // Whether an opened window is announced (a split window is, by its
    // first part only).
    static bool AnnouncedOpen(const INNER_TVK_WINDOW &wnd);
    bool ReuseEnabled() const;
    // "ShowAllWndWhenApplyMode": a mode's windows show together, even one
    // alone (on when the registry has no such option).
    bool ShowAllOnApplyMode() const;
    // Whether the user may close or take over the window as his direct
    // operations may: his own, or one of a user he outranks (of the same
    // priority only with "AllowOperSameLevelWnd"); -1, the system's own
    // and the administrator's, outranks everyone.
    bool MayTouchWnd(const INNER_ONLINE_USER_RESOURCE &user, const INNER_TVK_WINDOW &wnd) const;
    // The wait before an open closes the windows it displaces (ms).
    int CloseDelayMs(bool appOpened) const;
    // Keeps the first closing window (candidates, not yet kept) that shows
    // the parameter's sources in its very rectangle: relabelled for the
    // request, its result written; true when one was kept.
    bool ReuseClosingWnd(const INNER_ONLINE_USER_RESOURCE &user, WndCreateParmInner &param,
                         const std::set<uint32_t> &candidates, std::set<uint32_t> &kept,
                         std::list<WndOpResultTreePtr> &results);

    // Processor reports (wall_reports.cpp): run on the registry's report
    // worker with this wall's lock held shared.
public:
    void OnProReport(const std::wstring &processorId, const CProSdkMsg &msg);
    // Re-creates windows taken out of the list on their processors, in list
    // order with their ids; "unknown" windows and those that fail are
    // announced closed. The window manager's lock is not held by the caller.
    void RestoreWnds(std::list<WndPtr> windows, const std::wstring &processorId);
    // The off-line sources a window has noted (tests).
    std::set<std::wstring> OfflineSources(uint32_t handle);

private:
    // The steps of RestoreWnds over one restore's windows: each window made
    // again on its processors, what did not come back taken off the wall,
    // the properties of what did set again.
    struct RestorePass;
    void ReopenOnProcessors(RestorePass &pass, const WndPtr &w, bool closeFirst);
    void CloseUnrestored(const RestorePass &pass, TVKMSG_LIST &messages,
                         std::list<std::unique_ptr<CPLEXADelayHelper>> &delayed, std::list<MirrorItem> &mirrorClosed);
    void SetRestoredProperties(const RestorePass &pass);

    void OnBoardEvent(const std::wstring &processorId, const CProEventMsg &event);
    void OnProWndOpened(const std::wstring &processorId, const CProOpenWndMsg &msg);
    void OnProWndChanged(const std::wstring &processorId, const CProOpenWndMsg &msg);
    void OnProWndStyle(const CProChangeStyleMsg &msg);
    void OnProWndClosed(const std::wstring &processorId, int32_t procWndId);
    void OnProAudioVolume(const CProAduioVolumeChangeMsg &msg);
    void ImportProWnd(const std::wstring &processorId, const CProOpenWndMsg &msg);
    void BuildProWndRoad(const std::wstring &processorId, const CProOpenWndMsg &msg, INNER_TVK_WINDOW &wnd);
    // Kind 2: the processor inputs the window shows, with what feeds them
    // and, where the window covers devices beyond the processor, the road
    // searched on from each input to them (captured); without it the plain
    // inputs and the "unknown" flag.
    void BuildInputWndRoad(const std::wstring &processorId, const CProOpenDSPWndMsg &msg, INNER_TVK_WINDOW &wnd);
    // Kind 3: the stream matched to a codec box (its hop and the road
    // feeding its input), else to a signal, by its address and channel;
    // else the processor node alone and the "unknown" flag.
    void BuildDecoderWndRoad(const std::wstring &processorId, const CProOpenWndMsg &msg, INNER_TVK_WINDOW &wnd);
    // Kinds 4 and 6: the application's signal, by its program text.
    void BuildAppWndRoad(const std::wstring &processorId, const CProOpenWndMsg &msg, INNER_TVK_WINDOW &wnd);
    void MoveProWnd(const std::wstring &processorId, const WallRect &deviceRect, const WndPtr &wnd);
    // Off-line notes, kept by the window manager (keys "P|processor", "B|board
    // device", "I|processor|board").
    void MarkOffline(const std::function<bool(const INNER_TVK_WINDOW &)> &uses, const std::wstring &key);
    WndList TakeWndsToRestore(const std::function<bool(const INNER_TVK_WINDOW &)> &uses, const std::wstring &key);

    // ---- the device pause set of an open, and its matrix switches (wall_open.cpp) ----
    // The three option sets an open sends to the devices it pauses:
    //   Pause      "bPause" 1, "bClose" 1, "bNoOperate" 0 (the device closes its windows itself)
    //   PauseOnly  "bPause" 1, "bClose" 0, "bNoOperate" 0 (it keeps them: a window handed over stays)
    //   Resume     "bPause" 0, "bClose" 0, "bNoOperate" 1
    enum class PauseSet { Pause = 1, PauseOnly, Resume };
    // Sends the set to each device as window properties of window -1 (with
    // the device's own "systemId"), in one processor batch; a device whose
    // driver did not take the batch is logged (the open goes on).
    void SendDevicePauseSet(const std::set<std::wstring> &devices, PauseSet set);
    // Processors an open has paused: their windows close one by one, never
    // all at once (set and read under the window manager's lock).
    std::set<std::wstring> m_pausedProcessors;
    // The closing application window (of closingIds) that the new one takes
    // over in place: same type, both WT_DAP, same rectangle, and the driver
    // of the processor of its first road node lists "ReplaceAppWnd".
    WndPtr FindAppWndToReplace(const INNER_TVK_WINDOW &wnd, const std::set<uint32_t> &closingIds) const;
    // Shows the new window in the processor windows of the one it takes
    // over (ReplaceProcessorWnd on each processor, the same internal id); a
    // refusal releases its road (the old window then closes as planned).
    TVKRESULT ReplaceOnProcessors(PreparedWnd &prepared, WndOpResultTree &tree);

    // ---- the open on window scopes (wall_open.cpp) ----
    // OpenOne for the window's scope: the road is captured (and given back
    // on a refusal) under the scope's owners, so the finder reports into it.
    TVKRESULT OpenOne(const INNER_ONLINE_USER_RESOURCE &user, WndCreateParmInner &param, PreparedWnd &prepared,
                      WndScopedInner *scope);
    // Its steps: the checks before the road is searched, the road fitted to
    // the window (extra window channels, a distributor's unneeded outputs
    // given back through `release`), the window made on its road.
    TVKRESULT CheckOpenWnd(const INNER_ONLINE_USER_RESOURCE &user, WndCreateParmInner &param,
                           std::list<WallRoadSource> &sources, WallDevIdSet &devices);
    TVKRESULT FitRoadToWnd(const TVK_RECT &rect, std::list<WND_SPATH_NODE> &road, std::list<WndProcInput> &inputs,
                           const std::function<void(std::list<WND_SPATH_NODE> &)> &release);
    void MakeOpenedWnd(const WndCreateParmInner &param, const std::list<WND_SPATH_NODE> &road,
                       std::list<WndProcInput> &inputs, PreparedWnd &prepared);
    // ChooseCloseFirst over the closing windows themselves (those still in
    // the list and those taken out of it as scopes).
    std::set<uint32_t> ChooseCloseFirstOf(
        const WndSelection &named, const std::list<const INNER_TVK_WINDOW *> &closing, size_t newCount,
        const std::function<void(const std::function<void(const INNER_TVK_WINDOW &)> &)> &newWnds) const;
    // Closes windows taken out of the list as close scopes (their roads
    // given back already) on their processors, in one processor batch: a
    // closed one is announced (link side effects on `delayed`), one a
    // processor still shows takes its road again under its scope and goes
    // back on the wall (listed in `stayed`). Each scope's result goes to
    // `results` when given. Window manager's lock held exclusive, finder's
    // lock not.
    void CloseTakenScopes(std::list<std::unique_ptr<WndScopedInner>> &scopes, TVKMSG_LIST &messages,
                          std::list<std::unique_ptr<CPLEXADelayHelper>> &delayed, std::list<WndPtr> &stayed,
                          std::list<WndOpResultTreePtr> *results = nullptr);

    CMDeviceWall *m_mdevices = nullptr;
    friend class CMultiWall;
};

} // namespace qsv
