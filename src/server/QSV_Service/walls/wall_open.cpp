// CWall: opening and closing windows. A window is checked against the wall
// (type, rectangle, the user's wall areas), placed on its devices, gets a
// road from its source to those devices (captured while the window is
// open), its ids, and is created on every processor its road enters. A
// window that a processor refused is closed again where it did open and its
// road is given back, so nothing of it stays behind.
#include "wall.h"

#include "device_controller_mgr.h"
#include "multi_wall.h"
#include "wall_roads.h"
#include "wall_wnd_polling.h"
#include "wnd_checks.h"
#include "wnd_descriptor.h"
#include "wnd_id.h"
#include "text_p.h"
#include "wnd_messages.h"
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr uint32_t kNoFinder = 0x1003;
constexpr uint32_t kNoSource = 0x3003;
constexpr uint32_t kTypeNotSupported = 0x3004;
constexpr uint32_t kOffWall = 0x3010;
constexpr uint32_t kNoRight = 0x3002;
constexpr uint32_t kNoSuchWnd = 0x3001;
constexpr uint32_t kInPreview = 0x4006;
constexpr uint32_t kNoScope = 0x3007;
// A requested window id that an open window already holds.
constexpr uint32_t kIdInUse = 0x3009;

// Gate for OpenOne: a parameter of another type is refused with kTypeNotSupported before a device,
// road or id is touched.
bool IsProcessorWndType(int32_t type)
{
    return type == WT_DSP || type == WT_DNP || type == WT_DAP || type == WT_DVP || type == WT_LNP ||
           type == WT_LSP;
}

// One failing entry is enough for true, and an empty list gives false. OpenOne therefore treats a
// window that needed no processor call as opened.
bool AnyFailed(const std::list<OpStatTree> &trees)
{
    for (const auto &t : trees)
        if (ResultFailed(t.status))
            return true;
    return false;
}

} // namespace

// Finds the column and row of the window's last pixel and compares them with the wall's size. With
// units 1920 wide and two columns, left 1920 and width 1920 ends at pixel 3839, column 1, and
// fits. Width 1921 ends at 3840, column 2, and is refused.
bool CWall::RectOnWall(const TVK_RECT &rect) const
{
    // The zero units would divide by zero below, and a zero width at left 0 would make the "- 1"
    // wrap round to a huge number.
    if (!m_record || m_record->unitwidth == 0 || m_record->unitheight == 0 || rect.width == 0 || rect.height == 0)
        return false;
    // This has to come before the unsigned sums: left -10 with width 20 would wrap round to last
    // pixel 9 and pass as column 0.
    if (rect.left < 0 || rect.top < 0)
        return false;
    // The sum is made in 64 bits, so a large left plus a large width cannot overflow before the
    // division.
    const uint64_t lastColumn = (uint64_t(rect.left) + rect.width - 1) / m_record->unitwidth;
    const uint64_t lastRow = (uint64_t(rect.top) + rect.height - 1) / m_record->unitheight;
    return lastColumn < m_record->column && lastRow < m_record->row;
}

bool CWall::OfflineOpen() const { return m_registry && m_registry->IsOfflineOpenWnd(); }

// Takes m_systemsLock itself and gives it back on return. OpenWnd and CloseWnd ask before they
// take the wall and window locks, so the answer is the state at the start of the operation.
bool CWall::InModePreview()
{
    std::lock_guard lock(m_systemsLock);
    for (const auto &[processor, systems] : processorSystems)
        for (const auto &[system, on] : systems)
            if (on)
                return true;
    return false;
}

// Opens the windows one after the other under a single hold of the window lock, then closes what
// the request names. A window that fails gets its own result and does not stop the others; the
// returned status just tells whether one of them failed.
TVKRESULT CWall::OpenWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params,
                         const WndSelection &closing, std::list<WndOpResultTreePtr> &results)
{
    if (InModePreview())
        return MakeMasterResult(kInPreview);
    // A disabled wall answers OK and leaves the results empty, so OK alone does not mean that a
    // window was opened.
    if (!enabled)
        return MakeMasterResult(kStatusOk);

    // A requested id that a window on any wall holds fails its window; the
    // registry's lookup takes window-manager locks, so it runs before ours.
    std::set<uint32_t> takenIds;
    // A negative handle asks for no particular id and skips the lookup.
    for (const auto &p : params) {
        TVK_WINDOW found;
        if (p.handle >= 0 && m_registry && m_registry->FindWnd(static_cast<uint32_t>(p.handle), found))
            takenIds.insert(static_cast<uint32_t>(p.handle));
    }

    TVKMSG_LIST messages;
    bool anyFailed = false;
    std::set<uint32_t> opened;
    {
        std::shared_lock wallLock(m_lock);
        // Exclusive, because AddWnd and CloseSelected change the window list. The order is wall
        // lock, window lock, then the road finder's lock, which OpenOne and the close part below
        // take inside these two.
        std::unique_lock wndLock(m_wndMgr.Lock());
        for (auto &param : params) {
            auto tree = std::make_unique<WndOpResultTree>();
            tree->index = param.index;
            WndPtr wnd;
            TVKRESULT r;
            // The second lookup covers what takenIds cannot know: windows opened on this wall
            // since it was filled, including earlier ones of this request. If two parameters both
            // ask for id 7, the first opens and the second gets kIdInUse.
            if (param.handle >= 0 &&
                (takenIds.count(static_cast<uint32_t>(param.handle)) ||
                 m_wndMgr.FindWnd(static_cast<uint32_t>(param.handle))))
                r = MakeMasterResult(kIdInUse);
            else
                r = OpenOne(user, param, wnd, *tree);
            // The processor details gathered so far move into the failure result, so the caller
            // still sees which processor refused.
            if (ResultFailed(r) || !wnd) {
                anyFailed = true;
                auto failed = std::list<WndOpResultTreePtr>{};
                MakeCreateWndOpResult(param, r, failed);
                for (auto &f : failed) {
                    f->statustree = std::move(tree->statustree);
                    results.push_back(std::move(f));
                }
                continue;
            }
            // Added before the next parameter is looked at, so that its id check already finds
            // this window.
            m_wndMgr.AddWnd(wnd);
            messages.push_back(NewOpenWndMsg(*wnd, Id()));
            tree->status = r;
            tree->handle = wnd->handle;
            tree->window = MakeSharedWndCopy(*wnd);
            results.push_back(std::move(tree));
            opened.insert(wnd->handle);
        }
        // The windows the request closes (and a mode preview's windows) go
        // once the new ones are open; their results are not the request's.
        WndSelection closes = closing;
        // An id that was free when the request came may now belong to a window just opened;
        // without this the request would close its own new window.
        for (uint32_t id : opened)
            closes.ids.erase(id);
        bool anyPreview = false;
        for (const auto &w : m_wndMgr.Windows())
            if (w->ModePreviewWinType && !opened.count(w->handle))
                anyPreview = true;
        if (!closes.Empty() || anyPreview) {
            std::list<WndOpResultTreePtr> closed;
            // OpenOne has given the finder's lock back by now, and CloseSelected expects its
            // caller to hold it because it releases and captures roads.
            std::lock_guard finderLock(WallRoads().Lock());
            CloseSelected(user, closes, false, closed, messages);
        }
    }
    // The block above has ended, so both locks are free when the messages go out.
    Announce(messages);
    return MakeMasterResult(anyFailed ? kStatusAnyFailed : kStatusOk);
}

// Expects the window lock to be held and takes the finder's lock itself. The checks come first,
// then the road, then the processors. Once the road is captured, each way out that fails must
// release it. On failure wnd is left empty, which OpenWnd tests along with the status.
TVKRESULT CWall::OpenOne(const INNER_ONLINE_USER_RESOURCE &user, WndCreateParmInner &param, WndPtr &wnd,
                         WndOpResultTree &tree)
{
    if (!IsProcessorWndType(param.type))
        return MakeMasterResult(kTypeNotSupported);
    // Every pixel of the window must lie on the wall, to the left and above
    // as well as to the right and below.
    if (!RectOnWall(param.rect))
        return MakeMasterResult(kOffWall);
    TVKRESULT r;
    if (!CanOperateRect(user, Id(), param.rect))
        return MakeMasterResult(kNoRight);
    std::list<WallRoadSource> sources = RoadSources(param.spathroad);
    if (sources.empty())
        return MakeMasterResult(kNoSource);
    WallDevIdSet devices;
    r = PlaceNewWnd(false, param, devices, false);
    if (ResultFailed(r))
        return r;

    // The processors the window may use, by record id.
    std::map<std::wstring, std::wstring> processorKeys; // record id -> device key
    // Device keys without a processor record are passed over. If several keys lead to the same
    // record, the last one in the set's order stays and is the one later used to place the window
    // on that processor.
    for (const auto &key : devices)
        if (auto p = GetProcessorRecord(key))
            processorKeys[p->oid] = key;

    IWallRoads &roads = WallRoads();
    // Held until the function returns, so finding the road and capturing it are one step for
    // others who take this lock, and the undo at the end is covered too.
    std::lock_guard finderLock(roads.Lock());
    if (!roads.Ready())
        return MakeMasterResult(kNoFinder);
    std::set<std::wstring> targets;
    for (const auto &[id, key] : processorKeys)
        targets.insert(id);
    // When none of the devices has a processor record, the device keys themselves become the
    // places the road may end at.
    if (targets.empty())
        targets.insert(devices.begin(), devices.end());
    std::list<WND_SPATH_NODE> road;
    r = roads.Find(sources, targets, road);
    if (ResultFailed(r))
        return r;
    const std::list<ProcHop> hops = ProcessorHops(road);
    // A road without processor hops is accepted as it is. Otherwise one hop on a processor of the
    // window is enough: for a window on A and B, a road through C and A passes, a road through C
    // alone does not.
    bool onWall = hops.empty();
    for (const auto &h : hops)
        if (processorKeys.count(h.processor))
            onWall = true;
    if (!onWall)
        return static_cast<TVKRESULT>(kNoFinder); // a road through processors the wall does not use
    r = roads.Capture(road);
    if (ResultFailed(r))
        return r;

    // One window per processor, fed from every input of it the road uses.
    std::list<std::wstring> order;
    // Keeps the order in which the road meets the processors. Those on the road that hold none of
    // the window's devices get no create call.
    for (const auto &p : RoadProcessors(road))
        if (processorKeys.count(p))
            order.push_back(p);
    std::map<std::wstring, PROC_PARAM_MAP> maps;
    // The road is already captured here, so a refusal has to give it back before leaving.
    if (BuildCreateMaps(road, hops, order, maps, Resources()) == DescriptorResult::Refused) {
        roads.Release(road);
        return MakeMasterResult(kNoScope);
    }

    wnd = std::make_shared<INNER_TVK_WINDOW>();
    wnd->type = param.type;
    wnd->rect = param.rect;
    wnd->groupid = param.groupid;
    wnd->paramfile = param.paramfile;
    wnd->mode = param.modeId;
    wnd->style = param.style;
    wnd->WallDesktopmode = param.WallDesktopmode;
    wnd->ModePreviewWinType = param.flags[3] != 0;
    wnd->user = user.name;
    wnd->ip = user.client;
    wnd->priority = static_cast<uint32_t>(user.priority);
    wnd->mirrorId = static_cast<uint32_t>(param.mirrorId);
    wnd->spathroad = road;
    // A requested id is used as it stands, since OpenWnd has checked that it is free; otherwise
    // the pool gives one. The device-window id below comes from another pool and is the one the
    // processors know the window by, both here and in CloseOnProcessors.
    wnd->handle = param.handle >= 0 ? static_cast<uint32_t>(param.handle)
                                    : CWndIDGenerator::GetInstance().WindowPool().AllocID();
    wnd->deviceWndId = static_cast<int32_t>(CWndIDGenerator::GetInstance().DeviceWindowPool().AllocID());
    // The top bit marks a style that was not given, and 0x21 takes its place. This must precede
    // the loop, which sends the style to the processors.
    if (wnd->style & 0x80000000u)
        wnd->style = 0x21;

    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    // The controller batch encloses the processor batch: opened first and ended last, as in
    // CloseSelected.
    CDeviceControllerMgr::GetInstance().BeginBatch();
    processors.BeginBatch();
    for (const auto &processor : order) {
        PROC_PARAM_MAP &map = maps[processor];
        map[L"def_trans"] = L"0";
        // Sent as decimal text with bit 0x80 added: style 0x21 becomes 0xA1 and goes out as "161".
        map[L"oldstyle"] = std::to_wstring(wnd->style | 0x80);
        std::wstring sysId;
        WallRect device;
        WallRect wallRect = ToWallRect(wnd->rect);
        // Turns the wall rectangle into the processor's own coordinates, and also yields the
        // system id, which is passed on when there is one.
        WallToDevice(processorKeys[processor], wallRect, device, &sysId);
        if (!sysId.empty())
            map[L"systemId"] = sysId;
        OpStatTree detail;
        detail.oid = processor;
        detail.type = RT_PROCESSOR;
        // A refusal is recorded and the loop goes on, so the result holds an entry for each
        // processor in the order list.
        detail.status = processors.CreateProcessorWnd(processor, 0, device.x, device.y, device.width, device.height,
                                                      wnd->style, wnd->deviceWndId, wnd->type, map, detail);
        tree.statustree.push_back(std::move(detail));
    }
    processors.EndBatch(0, 0);
    CDeviceControllerMgr::GetInstance().EndBatch();

    tree.status = MakeMasterResult(kStatusOk);
    // A failed processor does not by itself refuse the window: IsWndOpSuccess may still accept the
    // outcome, with the offline-open setting taken into account.
    if (AnyFailed(tree.statustree) && !IsWndOpSuccess(tree, true, OfflineOpen())) {
        // Undo what did open so nothing of the refused window stays.
        WndOpResultTree undo;
        // The results of the undo go to a tree of their own, which is dropped, so the caller sees
        // the refusals that caused it and not the closes after them.
        CloseOnProcessors(*wnd, undo);
        roads.Release(wnd->spathroad);
        const TVKRESULT failed = tree.status;
        wnd.reset();
        return ResultFailed(failed) ? failed : MakeMasterResult(kStatusAnyFailed);
    }
    return MakeMasterResult(kStatusOk);
}

// Sends one close per processor however often the road passes it. For hops A, B, A and skip {B}
// there is a single call, to A. A refusal does not stop the rest; it turns the return value to
// false.
bool CWall::CloseOnProcessors(const INNER_TVK_WINDOW &wnd, WndOpResultTree &tree, const std::set<std::wstring> &skip)
{
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    bool ok = true;
    std::set<std::wstring> done = skip;
    for (const auto &h : ProcessorHops(wnd.spathroad)) {
        if (!done.insert(h.processor).second)
            continue;
        OpStatTree detail;
        detail.oid = h.processor;
        detail.type = RT_PROCESSOR;
        PROC_PARAM_MAP map;
        detail.status =
            processors.CloseProcessorWnd(h.processor, static_cast<uint32_t>(wnd.deviceWndId), detail, map);
        if (ResultFailed(detail.status))
            ok = false;
        tree.statustree.push_back(std::move(detail));
    }
    return ok;
}

namespace {

bool Selected(const INNER_TVK_WINDOW &w, const WndSelection &what)
{
    if (what.ids.count(w.handle))
        return true;
    // A locked window is closed only by its id (preview windows excepted).
    const bool locked = (w.style & 0x80000000u) == 0 && (w.style & 0x40u) != 0 && !w.ModePreviewWinType;
    // Bit 0x40 means locked unless the top bit is set as well: style 0x40 is locked, 0x80000040 is
    // not.
    if (!locked) {
        if (!w.groupid.empty() && what.groups.count(w.groupid))
            return true;
        // rfind with position 0 tests whether the group id starts with the prefix. An empty prefix
        // would match every group, so it is left out.
        for (const auto &prefix : what.groupPrefixes)
            if (!prefix.empty() && w.groupid.rfind(prefix, 0) == 0)
                return true;
        if (!w.mode.empty() && what.modes.count(w.mode))
            return true;
    }
    // Compares the source end of every hop, not just the first, so a signal in the middle of the
    // road selects the window too.
    for (const auto &n : w.spathroad)
        if (!n.src.oid.empty() && what.signals.count(n.src.oid))
            return true;
    return false;
}

// Processors whose model closes every window of a system in one call.
bool ClosesAllAtOnce(const std::wstring &model)
{
    return EqualsNoCase(model, MORAVIK_VASK3000_MODEL) || IsGROB01(model.c_str()) ||
           model.find(MORAVIK_NOXA3_MODEL) != std::wstring::npos || IsDYRK3000(model.c_str()) ||
           IsNoxa5000(model.c_str()) || model.find(MORAVIK_ZYLO_MODEL) != std::wstring::npos ||
           model == MORAVIK_PYRN_MODEL;
}

} // namespace

// Expects the window lock and the finder's lock to be held. Messages are only collected here; the
// caller announces them after its locks are gone. False means that an id was unknown, a window lay
// outside the user's areas, or a window had to stay.
bool CWall::CloseSelected(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what, bool force,
                          std::list<WndOpResultTreePtr> &results, TVKMSG_LIST &messages)
{
    bool ok = true;
    std::list<WndPtr> chosen;
    // Preview windows are taken whatever the selection says, even when it is empty.
    for (const auto &w : m_wndMgr.Windows())
        if (Selected(*w, what) || w->ModePreviewWinType)
            chosen.push_back(w);
    for (uint32_t id : what.ids)
        if (!m_wndMgr.FindWnd(id)) {
            AddResultTree(id, MakeMasterResult(kNoSuchWnd), results);
            ok = false;
        }
    // A window the user may not operate is reported and dropped from the list while the others go
    // on. It then counts as a remaining window in the whole-close test below.
    for (auto it = chosen.begin(); it != chosen.end();) {
        if (!CanOperateRect(user, Id(), (*it)->rect)) {
            AddWndResult(results, MakeMasterResult(kNoRight), **it);
            ok = false;
            it = chosen.erase(it);
        } else
            ++it;
    }
    if (chosen.empty())
        return ok;

    IWallRoads &roads = WallRoads();
    std::set<const INNER_TVK_WINDOW *> closing;
    // All roads are released before a processor is judged, because the chosen windows' own roads
    // would otherwise still count in DeviceRefCount and rule out the single close.
    for (const auto &w : chosen) {
        closing.insert(w.get());
        if (roads.Ready())
            roads.Release(w->spathroad);
    }
    // A processor takes one close for all its windows when its model can, no
    // other road uses it any more and no other window of this wall is on it.
    std::set<std::wstring> processors;
    for (const auto &w : chosen)
        for (const auto &h : ProcessorHops(w->spathroad))
            processors.insert(h.processor);
    std::set<std::wstring> wholeClose;
    for (const auto &p : processors) {
        // The stored record (no wall lock: this one is held already).
        auto record = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(Resources().FindResource(RT_PROCESSOR, p));
        if (!record || !ClosesAllAtOnce(record->model) || roads.DeviceRefCount(p) > 0)
            continue;
        bool others = false;
        for (const auto &w : m_wndMgr.Windows()) {
            // Windows that are leaving or have no area do not hold a processor back.
            if (closing.count(w.get()) || w->rect.width == 0 || w->rect.height == 0)
                continue;
            for (const auto &h : ProcessorHops(w->spathroad))
                if (h.processor == p)
                    others = true;
        }
        if (!others)
            wholeClose.insert(p);
    }

    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    CDeviceControllerMgr::GetInstance().BeginBatch();
    mgr.BeginBatch();
    std::map<std::wstring, OpStatTree> wholeResults;
    for (const auto &p : wholeClose) {
        OpStatTree detail;
        detail.oid = p;
        detail.type = RT_PROCESSOR;
        PROC_PARAM_MAP map;
        std::wstring sysId;
        if (auto dev = GetProcessorRecord(p, &sysId); dev && !sysId.empty())
            map[L"systemId"] = sysId;
        map[L"bForceCloseWnd"] = force ? L"1" : L"0";
        detail.status = mgr.CloseAllProcessorWnd(p, detail, map);
        // A refusal leaves the processor's windows to their own closes.
        if (!ResultFailed(detail.status))
            wholeResults[p] = std::move(detail);
    }
    for (const auto &w : chosen) {
        auto tree = std::make_unique<WndOpResultTree>();
        tree->handle = w->handle;
        std::set<std::wstring> skip;
        // The one result of a whole close is copied into each window that was on that processor,
        // and the processor is skipped in the window's own close.
        for (const auto &h : ProcessorHops(w->spathroad))
            if (auto it = wholeResults.find(h.processor); it != wholeResults.end()) {
                skip.insert(h.processor);
                tree->statustree.push_back(it->second);
            }
        const bool closed = CloseOnProcessors(*w, *tree, skip);
        tree->status = MakeMasterResult(kStatusOk);
        // A refused close that IsWndOpSuccess accepts still removes the window; otherwise the road
        // released above is captured again.
        if (!closed && !IsWndOpSuccess(*tree, true, OfflineOpen())) {
            // The processor still shows it: the window stays on the wall, in
            // its place, and keeps its road.
            if (roads.Ready())
                roads.Capture(w->spathroad);
            ok = false;
        } else {
            // The list `chosen` still holds the window, so its polling data and its close message
            // can be read after the removal.
            m_wndMgr.RemoveWnd(w->handle);
            if (!w->pollingWndInfo.empty())
                CWallWndPolling::GetInstance().StopWndPolling(PollingKey(w->handle));
            AddCloseWndMsg(*w, false, Id(), messages);
            tree->status = MakeMasterResult(kStatusOk);
        }
        results.push_back(std::move(tree));
    }
    mgr.EndBatch(0, 0);
    CDeviceControllerMgr::GetInstance().EndBatch();
    return ok;
}

// Turns the request into a selection. The prefix flag decides where the group names go: with it
// "show" also selects group "show-2", without it only "show" itself.
TVKRESULT CWall::CloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const CLOSE_WND_PARAM &what,
                          std::list<WndOpResultTreePtr> &results)
{
    WndSelection selection;
    selection.ids = what.window;
    (what.closeWndByGroupPrefix ? selection.groupPrefixes : selection.groups) = what.group;
    selection.modes = what.mode;
    selection.signals = what.signal;
    return CloseWnd(user, selection, what.force, results);
}

TVKRESULT CWall::CloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what, bool force,
                          std::list<WndOpResultTreePtr> &results)
{
    if (!enabled)
        return MakeMasterResult(kStatusOk);
    if (InModePreview())
        return MakeMasterResult(kInPreview);
    TVKMSG_LIST messages;
    bool ok = true;
    {
        std::shared_lock wallLock(m_lock);
        std::unique_lock wndLock(m_wndMgr.Lock());
        // An empty selection must not reach CloseSelected, which would close the preview windows
        // all the same.
        if (!what.Empty()) {
            std::lock_guard finderLock(WallRoads().Lock());
            ok = CloseSelected(user, what, force, results, messages);
        }
    }
    Announce(messages);
    return MakeMasterResult(ok ? kStatusOk : kStatusAnyFailed);
}

} // namespace qsv
