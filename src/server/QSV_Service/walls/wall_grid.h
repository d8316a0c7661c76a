// CWallGrid: what a wall's grid is made of, the part of CWall (wall.h) that
// reads the wall record and the devices and not the window list: for every
// cell of the grid, which display unit sits there and which processor output
// can put a window there for each window type (the cell tables, which
// CWall's Init builds from the record), the wall's devices by id, where a
// window rectangle lands on them, the processor inputs a window's road
// enters, and what the operations ask about the wall's devices and systems.
// CWall derives from it; callers name all of it through CWall.
//
// Locks: as CWall's. The tables and devices are read under the wall lock
// (CWall::Lock()); processorSystems under SystemsLock().
#pragma once

#include "wall_display.h"
#include "wall_helpers.h"
#include "wall_matrix.h"
#include "wall_passes.h"
#include "wall_roads.h"
#include "wnd_descriptor.h"
#include "wnd_input_params.h"

#include "result_codes.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ParamRecords.h>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qsv {

class CMultiWall;
class IWallRegistry;
class CTVKResourceMgr;

class CWallGrid {
public:
    CWallGrid(const CWallGrid &) = delete;
    CWallGrid &operator=(const CWallGrid &) = delete;

    std::shared_ptr<WALL_RESOURCE> Record() const { return m_record; }
    std::wstring Id() const;

    // ---- tables (read under the wall lock) --------------------------------------
    WallCellTable lspCells, dspCells, backupDspCells, dnpCells, dvpCells, dapCells, desktopCells, lnpCells;
    std::vector<std::wstring> channelIds;
    bool masterProcessor = true;
    WallDevMap unitDevices;
    WallDevMap processorDevices;
    std::map<std::wstring, uint32_t> audioOutputs;
    // Set by a clear-wall action while the service starts (read unlocked
    // by the multi-device walls).
    std::atomic<bool> clearPending{false};
    std::map<std::wstring, std::wstring> osdParams;

    // The systems of processors whose model has mode preview on (processor id
    // -> system id -> state); guarded by SystemsLock().
    std::mutex &SystemsLock() { return m_systemsLock; }
    std::map<std::wstring, std::map<std::wstring, bool>> processorSystems;

    const std::shared_ptr<const ParamAdjustList> &SignalAdjust() const { return m_signalAdjust; }
    const std::shared_ptr<const ParamAdjustList> &WndAdjust() const { return m_wndAdjust; }

    // ---- display-device lookups (wall lock held) --------------------------------
    // The display unit under the id, else the processor (or channel) record.
    std::shared_ptr<BASE_DEVICE_RESOURCE> GetDisplayDev(const std::wstring &id, std::wstring *sysId = nullptr) const;
    std::shared_ptr<PROCESSOR_RESOURCE> GetProcessorRecord(const std::wstring &id, std::wstring *sysId = nullptr) const;
    bool HasDisplayDev(const std::wstring &id) const;
    bool GetDeviceName(std::wstring &name, const std::wstring &id) const;
    // True when the wall knows the processor; `channelFamily` then tells
    // whether its model addresses windows per output.
    bool IsChannelFamilyProcessor(const std::wstring &id, bool &channelFamily) const;
    bool IsPyrnOrZyloProcessor(const std::wstring &id) const;
    bool AnyPyrnOrZyloProcessor(const std::list<std::wstring> &ids) const;
    bool AnyZyloProcessor(const std::list<std::wstring> &ids) const;

    // ---- placement (wall lock held) ---------------------------------------------
    // Places a window rectangle: normalises it, finds the covered cells, checks
    // the table of the type and fills the device set. {0, 0x10001} or the
    // failure status; with autoChoice the type may change. perOutput (when
    // given) tells whether the window lies on per-output channel devices.
    TVKRESULT PlaceWnd(bool span, int32_t &type, WallRect &rect, WallDevIdSet &devices, bool *perOutput,
                       bool autoChoice) const;
    // The same for a window being created: its type and rectangle are the
    // parameter's, and change there.
    TVKRESULT PlaceNewWnd(bool span, CREATE_WND_PARAM &param, WallDevIdSet &devices, bool autoChoice) const;
    // First and last covered cell (index y * column + x); {0x3010, 0x10001}
    // without a usable record or with an empty rectangle.
    TVKRESULT GetRectCells(const WallRect &rect, int32_t &first, int32_t &last) const;
    // Every cell under the window is a display unit of the set (by device
    // part of the id): the window shows on nothing else, so it goes with
    // them when they are switched off. A window reaching one cell that is
    // not in the set (or no unit) stays.
    bool WndLiesOnDevices(const TVK_BASE_WINDOW &wnd, const std::set<std::wstring> &devices) const;
    void ClipToWallSize(WallRect &rect) const;
    void ClampWndRect(WallRect &rect) const;
    void FitWndRect(WallRect &rect, bool fill, bool areaChoice, bool wallChoice) const;
    // The window rectangle in a processor's (or channel's) pixels; the wall
    // rectangle may be widened (LED walls, Zylo whole columns). A device that
    // is not on the side of the master-processor flag gets an empty size.
    void WallToDevice(const std::wstring &id, WallRect &wnd, WallRect &device, std::wstring *sysId = nullptr) const;

    // ---- processor inputs of a road ----------------------------------------------
    // One entry per processor the road enters, in road order. processorIds
    // (when given) receives their ids.
    // With loadParams, each entry's stored video and audio signal
    // parameters are read from the resource database as well.
    void ResolveWndRoad(const std::list<WND_SPATH_NODE> &road, std::list<WndProcInput> &out,
                        std::set<std::wstring> *processorIds = nullptr, bool loadParams = false) const;
    // The processors the road enters, in road order.
    std::vector<std::wstring> RoadProcessors(const std::list<WND_SPATH_NODE> &road) const;
    // Inside a window operation's lookup memo: reads the records its work
    // under the finder's lock looks up for this road (the processors it
    // enters, its source signal), so that work is answered from the memo
    // and the lock, which every wall shares, is not held over database
    // reads. `searched`: a road is searched from that source as well (the
    // finder's search asks for the signal's brief record). Without a memo
    // it reads nothing.
    void ReadRoadRecordsAhead(const std::list<WND_SPATH_NODE> &road, bool searched = false) const;
    // The same for several roads, each record once.
    void ReadRoadRecordsAhead(const std::vector<const std::list<WND_SPATH_NODE> *> &roads,
                              bool searched = false) const;
    // The same for an open, whose roads are found under the lock: the
    // records of the wall's processors, when it has only a few (reading
    // more than the open needs would cost more than it saves). Under the
    // wall lock.
    void ReadWallProcessorsAhead() const;
    // The create keys of a window on each processor of `order` the road
    // enters: "type", "CollectType", "CollectChannel", the descriptors of the
    // streams the processor decodes itself (web application values merged
    // in) and the model keys of its input. Refused when a descriptor would
    // carry a character of its syntax. The open and the move share it, so a
    // window moved onto another processor is created there as an open would.
    DescriptorResult BuildCreateMaps(const std::list<WND_SPATH_NODE> &road, const std::list<std::wstring> &order,
                                     std::map<std::wstring, ParamMap> &maps);
    // The entry's wall and, for the sub-channel families, its "subChannel"
    // and "subRowCol", which only a video hop into the entry's first input
    // (the creation's first collect channel) sets: a later input of the
    // window or its sound input leaves them as the first input has them.
    void FillModelParams(WndProcInput &entry, uint32_t packedPort, bool videoHop = true) const;
    // The input keys' view of a resolved input: its collect text (the code
    // stored with the processor's input, else its number), terminal (the
    // device feeding it), firmware version and, for a BILX output side, the
    // processor's BILX outputs that take it. With `number` the record names
    // that input of the entry alone (its collect text and channel).
    ProcInputRecord InputRecordOf(const WndProcInput &in, uint32_t number = 0xFFFFFFFFu) const;
    // What the input builders ask of the resources for a window on `road`
    // (descriptors, stored signals, the signal-parameter adjustment list);
    // the road must outlive the answer.
    InputParamEnv InputEnvOf(const std::list<WND_SPATH_NODE> &road);
    // "IgnoreIPVideoParam" for the inputs of a stream window whose signal
    // has no stored parameters there.
    void MarkUntunedStreamInputs(std::list<WndProcInput> &inputs, const std::list<std::wstring> &order,
                                 std::map<std::wstring, ParamMap> &maps) const;
    // ---- the inputs of a road a window collects, and their stored parameters (wall_create.cpp) ----
    void CollectInputs(WndProcInput &entry, const WND_SPATH_NODE &node, size_t nodeIndex, const WND_SPATH_ROUTE &hop,
                       const WND_SPATH_ROUTE *before, const WND_SPATH_ROUTE *beforeThat) const;
    void LoadInputParams(WndProcInput &entry) const;
    // How long the creation batch of a window waits for its processors: the
    // configured time-out of each IP-video, BRELO or application input.
    int CreateWaitMs(const std::list<WND_SPATH_NODE> &road, const std::list<std::wstring> &order) const;

    // ---- window parts on processor distributors and NW20 outputs (wall_matrix.cpp; wall lock held) ----
    // Which road nodes of a window spread over a distributor's outputs the
    // window does not need (the window is divided among the distributor's
    // ports), and the extra window channels of NW20 outputs showing more
    // than 1920 x 2160 pixels of it (their hops are marked). Nothing for an
    // empty road.
    void SplitWindowOnDistributors(const WallRect &rect, std::list<WND_SPATH_NODE> &roads,
                                   std::list<UnneededRoad> &unneeded, ExtraChannelCounts &counts) const;
    // The wall rectangle of a processor output (a road node's end): its
    // cell times the unit size; false without a record or for an output the
    // wall's processor entries do not place.
    bool GetOutputRect(const WND_SPATH_PORT &output, WallRect &rect) const;

    // ---- the wall's devices and systems as its operations ask after them
    // (each defined beside the operation that asks) ----
    // Files a processor's system in the table without telling anyone (the
    // wall's initialisation).
    void AddModePreviewState(const std::wstring &processorId, bool value, const std::wstring &systemId);
    // The system the wall's entry of the processor names; false when the
    // wall has no entry of it. Caller holds the wall lock.
    bool ProcessorSystem(const std::wstring &processorId, std::wstring &systemId) const;
    // Fits a rectangle into the cells of one display device of the wall (a
    // processor's range or a cube's cell; id ignoring case): no larger than
    // the device, shifted inside it. LED devices over every column (row)
    // span the wall's whole width (height). False for a device the wall
    // does not place, or for an empty rectangle. Application and desktop
    // windows move so.
    bool ClampRectToDevice(const std::wstring &deviceId, WallRect &rect) const;
    // The first display unit of the wall is of a Parvo model (no moves there;
    // an open closes nothing before it creates).
    bool HasParvoOutput() const;
    // A display unit of the wall is of a KXL-family model (IsKXLModel).
    bool HasListOneOutput() const;
    // The processors (record id -> the wall's device key) a window of the
    // type shows the rectangle on (placed, so the rectangle may change);
    // empty with the placement's failure in `r` when it cannot be placed.
    std::map<std::wstring, std::wstring> WndProcessorKeys(int32_t type, WallRect &rect, TVKRESULT &r) const;
    // {"systemId": the system of the device key} (empty without one).
    std::map<std::wstring, std::wstring> SystemIdMap(const std::wstring &deviceKey) const;
    // Whether the wall's display device of that id is a processor of the
    // Noxa5000 family. Wall lock held.
    bool IsNoxa5000Processor(const std::wstring &id) const;
    // Whether the window's rectangle overlaps the outputs of the processor on
    // this wall by a non-zero width and height.
    bool WndOverlapsProcessor(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId) const;
    // The wall screens (column, row) fed by the processor output board, in
    // the order of the wall record, with their rectangles on the wall.
    void GetBoardScreens(uint32_t board, std::list<std::pair<uint32_t, uint32_t>> &screens,
                         std::list<TVK_RECT> *rects = nullptr) const;

protected:
    CWallGrid(std::shared_ptr<const ParamAdjustList> signalAdjust, std::shared_ptr<const ParamAdjustList> wndAdjust,
              CMultiWall *registry)
        : m_signalAdjust(std::move(signalAdjust)), m_wndAdjust(std::move(wndAdjust)), m_registry(registry)
    {}
    ~CWallGrid() = default;

    CTVKResourceMgr &Resources() const;
    // The registry as the units below it see it (null without one); defined
    // with the registry (multi_wall.cpp), the one unit that knows it is one.
    IWallRegistry *WallRegistry() const;
    bool AllowBreloUseManyProc() const;
    bool GridUsable() const;
    bool IsLedWall() const;
    WallDevPtr CellDev(const WallCellTable &table, int32_t index) const;
    bool CellUsed(uint32_t x, uint32_t y, bool withBackup) const;
    void PutCell(WallCellTable &table, uint32_t x, uint32_t y, const WallDevPtr &dev, bool withBackup = false);
    TVKRESULT CheckTable(const WallCellTable &table, int32_t type, const WallRect &rect, bool span,
                         WallDevIdSet &devices, bool *perOutput) const;
    TVKRESULT CheckUnits(const WallRect &rect, WallDevIdSet &devices) const;
    // Every covered cell, row by row: a cell without a device fails with
    // 0x3011, one the test refuses with 0x1016; the ids fill the set.
    TVKRESULT CollectCells(const WallCellTable &table, int32_t first, int32_t last, WallDevIdSet &devices,
                           const std::function<bool(const WallDisplayDev &)> &accepts) const;

    // ---- the same, for the wall's own operations ----
    // The window's system on the processor ("" without one).
    std::wstring WndSystemId(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId) const;
    // Every pixel of the rectangle lies on a cell of the wall.
    bool RectOnWall(const TVK_RECT &rect) const;
    std::wstring ProcessorModelOf(const std::wstring &processorId) const;
    bool DeviceToWall(const std::wstring &processorId, const WallRect &device, WallRect &wall) const;
    // The wall's processors whose drivers take the pause set (window
    // option "bPause").
    std::set<std::wstring> PauseDevices() const;
    // Whether the window (WT_DSP or WT_DNP, not a mode preview's) shows
    // through one of the devices.
    bool ShownThroughPauseDevice(const INNER_TVK_WINDOW &w, const std::set<std::wstring> &devices) const;
    // Whether a processor of the road is one of the devices (any window type).
    bool RoadThroughDevices(const std::list<WND_SPATH_NODE> &road, const std::set<std::wstring> &devices) const;

    std::shared_ptr<WALL_RESOURCE> m_record;
    std::mutex m_systemsLock;
    std::shared_ptr<const ParamAdjustList> m_signalAdjust;
    std::shared_ptr<const ParamAdjustList> m_wndAdjust;
    CMultiWall *m_registry = nullptr;
};

} // namespace qsv
