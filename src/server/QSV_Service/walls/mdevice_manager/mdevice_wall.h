// CMDeviceWall: the windows that lie on no wall. Windows of type WT_MDEVICE
// switch a signal through matrices, distributors and decoders to an output
// of a multi-port device; WT_KVM windows are KVM seats. The request handlers
// let the walls take their windows first and hand the rest (the entries
// with an empty wall id) to this manager. It keeps the windows in one window
// list of the walls' kind, a set of devices a sub-centre outage disabled,
// and the links between a multi-device window and the wall window opened
// with it; it closes the windows of devices that are deleted or disabled.
//
// Locks, always in this order: the finder's lock (WallRoads().Lock(), every
// search, capture and release), the window list's lock (exclusive to add,
// remove or change windows, shared to read them), this manager's own lock
// (disabled set and link table, held around one look-up or update only,
// never across a device call). A wall's lock is only ever taken before all
// of them (an open waits for walls with a pending clear before it takes
// the finder's lock), so an open on a wall, which holds its wall lock and
// then takes the finder's, never waits on a multi-device operation that
// waits for that wall. Messages go out after the locks are released.
#pragma once

#include "device_controller_mgr.h"
#include "least_manager.h"
#include "wall.h"
#include "wall_matrix.h"
#include "wall_scope.h"
#include "wall_wnd_mgr.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <plexa_os/RwLock.h>

#include <functional>
#include <optional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace qsv {

class CBoolOption;

// The wall window a multi-device window was opened together with.
struct MDeviceLink {
    uint32_t wndId = 0xFFFFFFFFu;
    std::wstring wallId; // empty: no link
};

// One window an operation closes (or reopens): the window, taken out of the
// list, and its result.
struct MDeviceChange {
    WndPtr wnd;
    WndOpResultTreePtr tree;
    bool skipProcessorClose = false;
};

// What a close names (the close request's selections).
struct MDeviceCloseRequest {
    WndSelection what;
    bool groupPrefix = false;  // what.groups are prefixes (or already in groupPrefixes)
    bool includeKvm = false;   // a close of "all windows" takes KVM windows too
    bool quietMissing = false; // requested ids that name no window get no result
    // With nothing named: the windows of these mirror ids (the master bit
    // 0x40000000 left out of the comparison) instead of every window.
    std::optional<std::set<uint32_t>> mirrorIds;
    bool pathLock = true;      // the device work runs under the finder's lock
    // A closed window's linked wall window loses its audio bit (0x200) once
    // the close is over. Off when the caller holds a wall's or the
    // registry's lock (the wall's own initialisation), which that change takes.
    bool wallStyles = true;
};

// What a caller that chooses windows to close itself (the wall engine's
// mode application) brings to an open of multi-device windows.
struct MDeviceCreateContext {
    // Windows the caller closes anyway: a new window that takes its output
    // from one of them takes it over (the old one closes after the opening),
    // and one displaced by a window that then finds no road closes instead
    // of coming back. The ids the open closed leave the set; the caller
    // closes the rest. Empty: an open as a client asks for it.
    std::set<uint32_t> replaceable;
    // The results of the windows the open closed (null: with the openings').
    std::list<WndOpResultTreePtr> *closedResults = nullptr;
    // The new windows also take an M-AUDIO output from the windows on it.
    bool replacing = false;
};

// What a window's road drives besides the processor that shows it
// (mdevice_wall_devices.cpp).
struct MDeviceRoadDevices {
    // Devices with a controller of their own: input -> outputs per device.
    std::list<DeviceSwitchItem> controlled;
    // Matrices (RT_MATRIX entries), switched through their controllers.
    MatrixSwitchPlan matrices;
    // Processors passed on the way, working as matrices.
    MatrixSwitchMap processorMatrix;
    // Controlled entries that are a processor's audio input (the input end
    // AUDIO): switched when a plug-in serves them, else the processor's own
    // open binds them, so no controller there fails nothing.
    std::set<std::wstring> processorParts;
    // The window's source (the road's first signal end): the parameters of
    // the controllers' switches and of their release; null without one.
    std::optional<devctl::SwitchParams> source;
    const devctl::SwitchParams *Source() const { return source ? &*source : nullptr; }
};
MDeviceRoadDevices CollectRoadDevices(const std::list<WND_SPATH_NODE> &road);

// Switches the road's controlled devices (one controller batch item each)
// and answers the longest switching time they ask for. The result of each
// device is appended ("SwitchDevice"), kNoController of a device no plug-in
// serves too: a switch that failed fails the window like a refusing matrix.
// The records must live until the batch ends (they take its outcome).
uint32_t SwitchRoadDevices(CDeviceControllerMgr &controllers, const MDeviceRoadDevices &devices,
                           const void *params, CtrlBatch *batch, std::list<OpStatTree> &records);
// Switches the road's matrices through their controllers with the window's
// source, one "SwitchMatrix" record each. `driverSwitched` (a wall's roads):
// a matrix no controller serves is the processor drivers' and gets no record.
void SwitchRoadMatrices(CDeviceControllerMgr &controllers, const MDeviceRoadDevices &devices, CtrlBatch *batch,
                        std::list<OpStatTree> &records, bool driverSwitched);
// Gives back what the controlled devices and the matrices switched (value
// 0); the matrices get the window's source, the controlled devices too when
// `controlledGetSource`. With `records`, one "ReleaseDevice" record per
// device with its controller's answer (`driverSwitched` as above): a release
// that failed is a failed entry, one the device has no command for
// (kNoReleaseCommand) is recorded as such. Answers the first failed release
// (kNoReleaseCommand fails nothing), success when every device let go.
TVKRESULT GiveBackRoadDevices(CDeviceControllerMgr &controllers, const MDeviceRoadDevices &devices,
                              bool controlledGetSource, CtrlBatch *batch, std::list<OpStatTree> *records,
                              bool driverSwitched);

// The sound a window's road carries: the first routing entry, hop by hop and
// in each hop from the last entry to the first, whose input (inputEnd) or
// output is AUDIO; its device (after the last '|'), that end's port and its
// model.
struct MDeviceAudioEntry {
    std::wstring deviceId;
    uint32_t channel = 0;
    std::wstring model;
};
std::optional<MDeviceAudioEntry> FindRoadAudioEntry(const std::list<WND_SPATH_NODE> &road, bool inputEnd);

class CMDeviceWall {
public:
    static CMDeviceWall &GetInstance();
    // resources: the manager whose delegates it follows; registry: the walls
    // it waits for (null: the process's).
    // controllers: the device controllers its windows' roads switch (null:
    // the process's).
    explicit CMDeviceWall(CTVKResourceMgr *resources = nullptr, CMultiWall *registry = nullptr,
                          CDeviceControllerMgr *controllers = nullptr);
    ~CMDeviceWall();
    CMDeviceWall(const CMDeviceWall &) = delete;
    CMDeviceWall &operator=(const CMDeviceWall &) = delete;

    // Start-routine step: the tests' injected failure, else Init.
    TVKRESULT Start();
    void Stop();
    // Registers the deletion delegates (RT_MDEVICE, RT_CUBE, RT_PROCESSOR,
    // once), the yes/no system option "Recording2Zorq" (default "false"; no
    // operation reads it yet) and, for the process's manager, the resource
    // manager's window probe. Always {0, 0x10001}.
    TVKRESULT Init();
    // The option Init registered; null before.
    const std::shared_ptr<CBoolOption> &RecordingOption() const { return m_recording; }

    CWallWndMgr &WndMgr() { return m_wndMgr; }
    // How an open waits for its devices to switch (ms); default: sleeps
    // (with the locks held, as every window operation must wait for it).
    // Tests record the waits instead. Set before any operation runs.
    void SetSwitchWait(std::function<void(uint32_t delayMs)> wait) { m_switchWait = std::move(wait); }
    // The wall id of every message and result of these windows: empty.
    static const std::wstring &WallId();

    // Whether the user may show windows on the multi-device output: every
    // output, none, or those of his multi-device rights (his option 0, 2, 1).
    static bool MayUseOutput(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &deviceId);

    // ---- opening (mdevice_wall_open.cpp) ----------------------------------------
    // Opens the windows, one result per window (and one per window an opened
    // one displaced). Per window: {0x3004} neither WT_MDEVICE nor WT_KVM,
    // {0x3005} no hops, {0x1020} no right on the output, {0x3008} a named
    // device is disabled, {0x1003} the finder is off, {0x3002} the output is
    // held by a window of a user who outranks this one (the windows after it
    // are left over: {0x3007}), {0x3007} sound of a multi-device (an audio
    // multi-device or audio port as source) on a road that carries none, the
    // search's failure, or the processors'. A window of a group that finds
    // no road takes back the members of its group opened before it (they
    // answer {0x3007}: a group opens whole or not at all). A parameter from a
    // saved mode (flagByte set) whose road ends on a processor's KVM output
    // closes the windows its KVM seat feeds; an M-AUDIO output has no holder.
    // 1 when any window failed, else 0. Takes the finder's lock, then the
    // list's lock exclusive.
    TVKRESULT CreateWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                        std::list<WndOpResultTreePtr> &results, const MDeviceLink &link = {});
    // The same for a caller that brings the windows it closes anyway
    // (MDeviceCreateContext) and has split KVM seat windows itself. Beyond
    // CreateWnd: when windows are still left once every window was tried,
    // the caller's windows the user may close (rights on their output, not
    // locked) close first, giving their roads back, and the windows left
    // are tried once more; a window that still finds no road answers the
    // search's code.
    TVKRESULT CreateWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                        std::list<WndOpResultTreePtr> &results, MDeviceCreateContext &context,
                        const MDeviceLink &link = {});
    // Puts each entry's new road into the window it names (by id): that
    // window gives its road back and closes before the new one opens, which
    // takes its id, group, place and style (a window the user does not
    // outrank stays and the entry is refused); a new road that cannot be
    // found or captured leaves the old window as it was. The entries it handles
    // leave the request; an entry for a window this manager does not hold
    // whose first hop leads to a linked device stays, for the inter-system
    // link. An empty list answers 1.
    TVKRESULT ReplaceWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<INNER_REPLACED_WND_PARAM> &request,
                         std::list<WndOpResultTreePtr> &results);

    // ---- closing and listing (mdevice_wall.cpp) --------------------------------------
    // Closes what the request names (SelectWndsForClose, wnd_close_select.h:
    // ids, groups, modes and sources; else the mirror ids; else every window
    // but mode-preview ones, KVM windows and marked preview windows only
    // with includeKvm); a window of a group brings its whole group. Rights:
    // the user's multi-device rights on the window's output. {0x3000} for a
    // protected window (style 0x40), {0x3001} for an id that names no window
    // (unless quietMissing). 1 when an id, a group or a mode was left
    // unhandled, else 0 (also when nothing was taken).
    TVKRESULT CloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const MDeviceCloseRequest &request,
                       std::list<WndOpResultTreePtr> &results);
    // Closes the windows of the type whose first hop runs from `firstHopDevice`
    // to `lastEndpoint` (both ignoring case); {0x3001} when there is none.
    TVKRESULT CloseWndByEndpoints(const INNER_ONLINE_USER_RESOURCE &user, int32_t type,
                                  const std::wstring &firstHopDevice, const std::wstring &lastEndpoint,
                                  std::list<WndOpResultTreePtr> &results);
    // Runs prepared closes: the processors' closes in one batch, then roads
    // released, devices driven, close messages broadcast. The windows are
    // out of the list already; with keepShown a window its processor still
    // shows (close refused or lost with the batch) goes back into the list
    // with its road and devices, its answer the processor's failure. Takes
    // the finder's lock when pathLock; the caller holds no lock of this
    // manager. The links of the closed windows go; with wallStyles the wall
    // windows they linked to lose their audio bit after every lock here is
    // given back.
    void ExecWndOps(bool pathLock, std::list<MDeviceChange> &changes, std::list<WndOpResultTreePtr> *results,
                    std::set<std::wstring> *groups = nullptr, std::set<std::wstring> *modes = nullptr,
                    bool wallStyles = true, bool keepShown = false);
    // Copies of the windows of the desktop mode (2: all) the user may see:
    // a group once (its first member); KVM windows, and windows on a
    // processor's KVM output, only for KVM clients (or no user) unless they
    // hold no road. Roads in the client's view unless fullRoad.
    void EnumWnd(const INNER_ONLINE_USER_RESOURCE *user, uint32_t desktopMode, std::list<TVK_WINDOW> &out,
                 bool fullRoad = false);

    // ---- the saved layout (the snapshot sent over the redundancy channel) --------
    // Appends the windows (neither WT_DAP nor WT_DVP, no temporary window of a
    // processor) as a per-wall set with the empty wall id.
    void AddToSnapshot(MODE_RESOURCE &mode);
    // Takes that set out of a saved layout, so that the walls never see it.
    static std::optional<MODE_WINDOW_SET> TakeSnapshotSet(MODE_RESOURCE &mode);
    // Opens the set's windows again as the service (as windows recalled from
    // a mode); the result of CreateWnd.
    TVKRESULT RestoreSnapshot(const MODE_WINDOW_SET &set);

    // ---- devices ------------------------------------------------------------------
    // The resource manager's deletion delegate: every window whose road
    // passes one of the records (device part of the id, ignoring case)
    // closes.
    void OnDevicesDeleted(const TVK_RESOURCE_LIST &records);
    // The same for device ids (a sub-centre outage's close).
    void CloseWndsUsing(const std::set<std::wstring> &deviceIds);
    // A sub-centre outage: the devices take no new windows until enabled
    // (MESSAGE_DEVICE_EVENT "disable" / "enable" per device). Neither closes
    // nor reopens windows, so both may run under the sub-centre's lock; the
    // windows close through CloseWndsUsing afterwards.
    void DisableDevices(const std::set<std::wstring> &deviceIds) { SetDevicesEnabled(deviceIds, false); }
    void EnableDevices(const std::set<std::wstring> &deviceIds) { SetDevicesEnabled(deviceIds, true); }
    void SetDevicesEnabled(const std::set<std::wstring> &deviceIds, bool enabled);
    bool IsDisabled(const std::wstring &deviceId) const;
    // Whether a window's road passes the device (the resource manager's probe).
    bool HasWndOnDevice(const std::wstring &deviceId);

    // ---- links to wall windows ------------------------------------------------------
    void SetLink(uint32_t wndId, const std::wstring &deviceId, const MDeviceLink &link);
    std::optional<MDeviceLink> LookupWindowEntry(uint32_t wndId) const;
    // Drops the window's link (and its off-line marks) and answers the link.
    std::optional<MDeviceLink> TakeLink(uint32_t wndId);
    // Whether a board the window's road lies on is marked off line.
    bool HasOfflineBoard(uint32_t wndId) const;

    // ---- processor events (mdevice_wall_restore.cpp; called by the report
    // handling on a master worker, never on a driver's callback thread) ----
    // A board went off line: windows whose road lies on it note it.
    void OnBoardOffline(const std::wstring &processorId, int32_t slot);
    // A board came back: its windows reopen. Slot 10 stands for the whole
    // processor of the "0x2001" event.
    void OnBoardOnline(const std::wstring &processorId, int32_t slot);
    // The processor went off line: every window whose road passes it notes
    // the processor as an off-line source ("P|" + id, the window list's
    // OfflineSources); the windows stay open and no client is told.
    void OnProcessorOffline(const std::wstring &processorId);
    // The processor came back: every window whose road passes it reopens,
    // its off-line note of the processor gone.
    void OnProcessorOnline(const std::wstring &processorId);
    // Reopens the windows (taken out of the list) on their devices, in list
    // order; those that fail close for good and are announced closed, as are
    // temporary ("unknown") windows, which are not reopened.
    void RestoreWnds(std::list<WndPtr> windows);
    // Sets a reopened window's options again on the processor that shows it:
    // its flag word (unset: 0x21) with 0x80 when `top`, 0x20 when `focus`
    // and the window's `focusByte`, and the audio-signal bit 0x400 when its
    // source carries sound ("AudioSignal"), which the window keeps too. A
    // window shown in sub-windows (unless `subWnds`) only takes the audio
    // bit. With `keepShowState` (the processor still had the window) the
    // call's options also carry "ingnoreShowHide" "1", so the processor
    // leaves the window shown or hidden as it is. One OpStatTree per call.
    void ReapplyWndOptions(INNER_TVK_WINDOW &w, bool top, bool focus, bool focusByte, bool subWnds,
                           bool keepShowState, std::list<OpStatTree> &details);

    // ---- window parameters (mdevice_wall_params.cpp) -------------------------------
    // Reads (get) or writes the audio parameters of a window: "InputChannel",
    // "type", "AudioOutSilence", "AudioOutVolume". {0x3001} for no such
    // window or no audio on its road.
    TVKRESULT WndParam(uint32_t wndId, const std::list<std::wstring> &names,
                       std::list<std::pair<std::wstring, std::wstring>> &params, std::list<OpStatTree> &results,
                       bool get, bool keepLinked);

private:
    struct Pass;
    // CreateCore's walk over the request's windows, and ExecutePass's steps
    // (mdevice_wall_open.cpp).
    class Opener;
    class PassRun;
    CTVKResourceMgr &Resources() const;
    // Both CreateWnd forms: the finder's lock, the KVM split (`split`), the
    // core, the messages and the link records given back.
    TVKRESULT CreateWnds(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                         std::list<WndOpResultTreePtr> &results, const MDeviceLink &link, MDeviceCreateContext &context,
                         bool split);
    // The creation core: finder's lock and the list's lock exclusive held.
    TVKRESULT CreateCore(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                         std::list<WndOpResultTreePtr> &results, const MDeviceLink &link, MDeviceCreateContext &context,
                         TVKMSG_LIST &messages, std::list<std::unique_ptr<CPLEXADelayHelper>> &delayed);
    // The device side of the opened and displaced windows (same locks);
    // `delayed` runs after them (the displaced windows' link side effects).
    // The displaced windows' results go to `closedResults` when given.
    void ExecutePass(const INNER_ONLINE_USER_RESOURCE *user, Pass &pass, std::list<WndOpResultTreePtr> &results,
                     const MDeviceLink &link, TVKMSG_LIST &messages,
                     std::list<std::unique_ptr<CPLEXADelayHelper>> &delayed,
                     std::list<WndOpResultTreePtr> *closedResults = nullptr);
    // The registry the manager's walls are in, whole and as the units below
    // it see it (both defined in mdevice/mdevice_wall_processors.cpp, above
    // the registry).
    CMultiWall &Registry() const;
    IWallRegistry &WallRegistry() const;
    // The window's source when it is a signal carrying sound (audio
    // attached, or an AUDIO output); null otherwise.
    std::shared_ptr<BASE_SIGNAL_RESOURCE> AudioSourceSignal(const INNER_TVK_WINDOW &w) const;
    // Waits for the walls with a pending clear (their lock, shared, taken
    // and given back) before any lock of this manager is taken.
    void WaitForClearingWalls();
    // The wall engine's road rules for windows on no wall: a wall without a
    // record, whose processors are nobody's (made on first use).
    CWall &NoWall();
    // ---- opening on the processors (mdevice_wall_processors.cpp; inside the
    // caller's processor and controller batches) ----
    // Opens the window on the processors of its road: the audio input bound,
    // the sub-screen layout of each processor input, the window created on
    // its own processor and, for a sub-screen window, the inputs of the
    // processors behind it bound. Each driver answer joins the tree; a
    // processor input whose descriptors cannot be written sets {0x3007}.
    void OpenOnProcessors(INNER_TVK_WINDOW &w, WndOpResultTree &tree, const MDeviceLink &link);
    // Gives back the inputs the open bound on the processors behind the mark
    // of a sub-screen window (CProcessorMgr::ReleaseInports); nothing for
    // any other window. The drivers' answers never fail the close.
    void ReleaseBoundInports(INNER_TVK_WINDOW &w);
    // Whether the window shows in a sub-screen of a processor output (its
    // road crosses a marking box behind a processor).
    bool ShowsInSubScreen(const INNER_TVK_WINDOW &w) const;
    // ---- road devices (mdevice_wall_devices.cpp) ----
    CDeviceControllerMgr &Controllers() const;
    // Switches the controlled devices; the longest switching time they
    // report (ms).
    uint32_t SwitchControlledDevices(const MDeviceRoadDevices &devices, CtrlBatch *batch,
                                     std::list<OpStatTree> &records);
    // Switches the matrices and the matrix processors; one record each.
    void SwitchMatrices(const MDeviceRoadDevices &devices, std::list<OpStatTree> &records, CtrlBatch *batch);
    // Gives back what the road's devices switched for the window.
    void ReleaseRoadDevices(const MDeviceRoadDevices &devices, std::list<OpStatTree> &records, CtrlBatch *batch);
    bool MayCloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const INNER_TVK_WINDOW &wnd) const;

    CTVKResourceMgr *m_resources = nullptr;
    CMultiWall *m_registry = nullptr;
    CDeviceControllerMgr *m_controllers = nullptr;
    std::function<void(uint32_t)> m_switchWait;
    CWallWndMgr m_wndMgr;
    mutable plexa::os::WriterPreferringLock m_lock;
    std::set<std::wstring> m_disabled;
    // (window id, device id of its road's first destination) -> wall window.
    std::map<std::pair<uint32_t, std::wstring>, MDeviceLink> m_links;
    // Boards a window's road lies on that went off line (window id -> keys).
    std::map<uint32_t, std::set<std::wstring>> m_offlineBoards;
    bool m_delegatesRegistered = false;
    std::shared_ptr<CBoolOption> m_recording;
    std::once_flag m_noWallOnce;
    std::unique_ptr<CWall> m_noWall;
};

// Whether a close or an open of a window may skip its processor close: a
// hop's last routing entry is a DYRK3000 or Noxa5000 processor whose output
// port has one of the bits 0xE0 set.
bool SkipsProcessorClose(const INNER_TVK_WINDOW &wnd);
// The processor (id after the last '|') a multi-device window opens on: the
// last processor entry of the first hop's routing; empty when none.
std::wstring MDeviceWndProcessor(const std::list<WND_SPATH_NODE> &road);
// A close change of a window taken out of the list: result {0, 0x10001}
// with the window's copy.
MDeviceChange MakeCloseChange(const WndPtr &wnd, bool skipProcessorClose = false);
// Closes the window on the processor it was opened on (none when it has no
// processor or no size); the answer joins the tree when one is given.
void CloseMDeviceWndOnProcessor(const INNER_TVK_WINDOW &wnd, WndOpResultTree *tree);
// Sets a reopened window's properties on the processor again, inside the
// caller's processor batch: its style word (unset, 0x80000000, becomes
// 0x21; `top` adds 0x80) with "ingnoreWndParam" "1". A window shown in
// sub-windows (CWall::IsSubWndRoad, not a preview's) gets no call unless
// `subWnds`. True when the processor was called; its answer is in `detail`
// and never fails the window.
bool ReapplyWndProperties(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId, bool top, bool subWnds,
                          OpStatTree &detail);

// ---- links between multi-device windows and wall windows -------------------------

// The style bit of a wall window whose linked multi-device window plays its
// audio; cleared when that window closes.
constexpr uint32_t kLinkedAudioStyle = 0x200u;

// On destruction: closes the multi-device window linked to a wall window
// (CloseLinkedMDeviceWnd), once the wall's locks are given back.
class CTVKDelayCloseLinked : public CPLEXADelayHelper {
public:
    CTVKDelayCloseLinked(CMDeviceWall &devices, uint32_t wallWnd) : m_devices(devices), m_wallWnd(wallWnd) {}
    ~CTVKDelayCloseLinked() override;

private:
    CMDeviceWall &m_devices;
    uint32_t m_wallWnd;
};

// The close message of a scope (unless quiet) and the link side effects of
// its window: a wall window with a linked multi-device window has that
// window closed (queued on `delayed`, else at once); a multi-device window
// loses its link, and with `delayed` the wall window it was linked to loses
// its audio bit afterwards. A caller without `delayed` must hold neither the
// finder's lock nor the multi-device list's lock.
void AddCloseWndMsg(WndScopedInner &scope, const std::wstring &wallId, TVKMSG_LIST &messages, DelayedActions *delayed,
                    CMDeviceWall &devices, IWallRegistry &registry);

// The multi-device window closed: its link goes, and the wall window it
// linked to loses its audio bit when `delayed` runs (after the caller's
// locks). Without `delayed` only the link goes.
void DropMDeviceLink(CMDeviceWall &devices, IWallRegistry &registry, uint32_t handle, DelayedActions *delayed);

// Closes the multi-device window linked to the wall window, as `user`; 0
// when none is linked, else the multi-device close's answer. Holds no lock
// of a wall; the caller must hold neither the finder's lock nor the
// multi-device list's lock.
TVKRESULT CloseLinkedMDeviceWnd(CMDeviceWall &devices, const INNER_ONLINE_USER_RESOURCE &user, uint32_t wallWnd,
                                std::list<WndOpResultTreePtr> *results = nullptr);
// The multi-device window linked to the wall window (0xFFFFFFFF: none).
uint32_t FindLinkedMDeviceWnd(CMDeviceWall &devices, uint32_t wallWnd);
// Adds the multi-device windows linked to a window of the wall (exact id).
void CollectLinkedMDeviceWnds(CMDeviceWall &devices, const std::wstring &wallId, std::set<uint32_t> &out);

} // namespace qsv
