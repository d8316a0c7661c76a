// The records the window operations of a wall pass between their steps
// (CWall, wall.h): what the windows leaving a wall in one pass share and how
// each leaves, the processor sets of one window change, the parameter-adjust
// lists, the selections of a close, the options of an open, a window
// option's audio work, and the hooks to the multi-device windows linked to
// a wall's windows.
#pragma once

#include "wall_matrix.h"
#include "wall_mirror_items.h"
#include "wall_wnd_mgr.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/Response.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

// A window left the master: its device-window id goes back to its pool and
// its handle to `handles` (the window pool, or the multi-device pool).
void ReleaseWndIds(const INNER_TVK_WINDOW &wnd, CWndIDPool &handles);

// What the windows leaving a wall in one pass share (CWall::TakeOffWall).
struct OffWallPass {
    explicit OffWallPass(TVKMSG_LIST &out) : messages(out) {}
    TVKMSG_LIST &messages;
    // The link side effects (a linked multi-device window closes) run from
    // here after the caller's locks; without it only the message is added.
    std::list<std::unique_ptr<CPLEXADelayHelper>> *delayed = nullptr;
    // A clear message stands for the windows: no close message each.
    bool quiet = false;
    // The caller holds the finder's lock.
    bool finderHeld = false;
    // The caller gave the controller switches back itself (the open pass).
    bool controllersDone = false;
    // Switches these roads use stay; without, those of the windows still on
    // the wall.
    const std::list<const std::list<WND_SPATH_NODE> *> *keep = nullptr;
    // The master copies of mirrors closed go here (else to the wall's sink).
    std::list<MirrorItem> *mirrorClosed = nullptr;
    // The handles of the windows that left.
    std::set<uint32_t> *closedIds = nullptr;
    // The controller batch of the pass, opened at its first release and
    // ended by CWall::EndOffWall.
    CtrlBatch *batch = nullptr;
};

// What the processor calls of one window change share (CWall::
// BuildProcessorRelease): the processors that close the window by its id,
// and the processors whose window is cut into channels, each with the
// channels still cut (a cut-channel release takes its channel out).
struct ProcessorReleaseSets {
    std::set<std::wstring> closeByWnd;
    std::map<std::wstring, std::set<uint32_t>> cutChannels;
};

// Flag bits of a channel release (DllReleaseChannel's input word).
constexpr uint32_t kReleaseWndIdOption = 0x1; // "WinID" names the window
constexpr uint32_t kReleaseCutChannel = 0x2;
constexpr uint32_t kReleaseKvmType = 0x4; // "type" is "PROCESSOR-KVM"

// How one window leaves.
struct OffWallStep {
    // False: the processors dropped the window themselves.
    bool closeOnProcessors = true;
    // Processors that closed it already (a close of all their windows).
    std::set<std::wstring> skip;
    // The caller gave the road back already, under the scope's owner.
    bool roadReleased = false;
    // Matrix outputs a successor switched for itself stay switched.
    const MatrixSwitchMap *keepMatrix = nullptr;
    // The window's mirror copies follow it elsewhere (a replace): not closed.
    bool keepMirrors = false;
    // The change's processor sets (its cut channels); without, empty ones.
    ProcessorReleaseSets *release = nullptr;
};

// One entry of the "Signal-Param-Adjust" and "Wnd-Param-Adjust" lists: the
// device models (keys of the map) and signal outputs (empty: any) it covers.
struct SignalParamAdjust {
    std::map<std::wstring, std::wstring> models;
    std::set<int> outputs;
};
using ParamAdjustList = std::vector<SignalParamAdjust>;

// Whether no entry of the list names the model for the signal output (no
// model text: true). Entries whose output set is not empty and lacks the
// output are passed over; a model key found in the text (ignoring case) gives
// false.
bool MatchesNoParamAdjust(const wchar_t *model, int signalOutput, const ParamAdjustList &list);

// Windows a close (or an open's close part) names.
struct WndSelection {
    std::set<uint32_t> ids;
    std::set<std::wstring> groups{};
    std::set<std::wstring> groupPrefixes{};
    std::set<std::wstring> modes{};
    std::set<std::wstring> signals{};
    // Locked windows close too (the wall leaves service).
    bool lockedToo = false;
    bool Empty() const
    {
        return ids.empty() && groups.empty() && groupPrefixes.empty() && modes.empty() && signals.empty();
    }
};
// What an open that carries out another operation's choice of windows (a
// mode's application) asks beyond a client's request. The defaults are a
// client's open.
struct OpenWndOptions {
    // The closing selection is the caller's choice, not windows a requester
    // named: the windows it displaces are sorted as for an open naming none
    // ("Proc-Open-Close" decides which close before the new ones open).
    bool closingChosen = false;
    // The open's closes ask the processors to close by force
    // ("bForceCloseWnd" 1) and so do the mirror walls' closes.
    bool forceClose = false;
    // The new windows show together even when only one opens (two or more
    // always do).
    bool showAll = false;
    // Receives one result per window the open closed (null: dropped).
    std::list<WndOpResultTreePtr> *closedResults = nullptr;
    // Multi-device and KVM windows that close with the open: a window the
    // open shows on the output one of them holds takes it over; the others
    // close after the openings.
    std::set<uint32_t> mdeviceClosing{};
};
// The windows a close request's entry names.
WndSelection SelectionOf(const CLOSE_WND_PARAM &what);
// The windows an open request's entry closes.
WndSelection SelectionOf(const WALL_WND_CREATE_RECORD &create);
// ---- closing windows (wall_close.cpp) ----
// Whether the selection names the window (a locked one only by its id,
// unless `lockedToo`: a close answers it as locked).
bool Selected(const INNER_TVK_WINDOW &w, const WndSelection &what, bool lockedToo = false);
// A change queued while an operation holds its locks (wall_scope.h).
class CPLEXADelayHelper;
// The record an open keeps per window it opens or closes (wall_scope.h).
class WndScopedInner;
// A new engine window takes the creation parameter's fields.
void InitWndFromCreateParam(const WndCreateParmInner &param, INNER_TVK_WINDOW &wnd);

// The service itself as the user of the window operations it starts (built-in
// modes, snapshots, disabling a wall): it may operate every part of every wall.
const INNER_ONLINE_USER_RESOURCE &ServiceUser();
// Writes a user-log record of an operation the system made on its own, as
// the request dispatcher writes a request's: the built-in user's id, the
// client text "127.0.0.1[1]" that tells such rows from the clients' own,
// the command's code and name, and the start and end times (wall.cpp).
void WriteSystemUserLog(INNER_USERLOG &record, uint32_t code, const std::wstring &startTime);

// An audio key of a window option on a window that can play sound
// (CWall::PlanAudioOption, wall_wnd_option.cpp): the window, its source (the
// road's first signal end), the wall's audio output and the window's result.
struct WndAudioOption {
    uint32_t wndId = 0;
    WND_SPATH_PORT source;
    std::wstring outputId;
    uint32_t outputPort = 0;
    TVK_RECT rect;
    ::OpStatTree *tree = nullptr;
};

// What a wall asks of the multi-device windows linked to its windows (the
// audio a wall window plays through a multi-device output). The wall sits
// below the multi-device manager and never includes it: the manager's unit
// installs these for the process's manager as it loads (mdevice_wall.cpp).
// Without them a wall sees no linked window.
struct LinkedMDeviceWndHooks {
    // Adds the multi-device windows linked to a window of the wall (exact id).
    void (*collect)(const std::wstring &wallId, std::set<uint32_t> &out) = nullptr;
    // Closes multi-device windows as the service itself (CWall::CloseWndsAsSystem).
    void (*closeAsSystem)(const std::set<uint32_t> &ids) = nullptr;
};
void InstallLinkedMDeviceWndHooks(const LinkedMDeviceWndHooks &hooks);

} // namespace qsv
