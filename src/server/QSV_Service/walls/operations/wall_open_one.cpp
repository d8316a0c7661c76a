// CWall: one window of an open: its checks (kind, place, rights, sources),
// its road fitted to the window, and its record made from the request.
#include "wall.h"
#include "wall_codes_p.h"
#include "wall_create_p.h"
#include "wall_open_p.h"

#include "device_controller_mgr.h"
#include "mdevice_wall.h"
#include "multi_wall.h"
#include "wall_matrix.h"
#include "wall_mode.h"
#include "sys_options.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "model_lists.h"
#include "wall_wnd_polling.h"
#include "wnd_checks.h"
#include "wnd_descriptor.h"
#include "wnd_id.h"
#include "service_log.h"
#include "text_p.h"
#include "wnd_messages.h"
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <thread>

namespace qsv {

namespace {

bool IsProcessorWndType(int32_t type)
{
    return type == WT_DSP || type == WT_DNP || type == WT_DAP || type == WT_DVP || type == WT_LNP ||
           type == WT_LSP;
}

// The same road node: its end and every hop's device and ports.
bool SameNode(const WND_SPATH_NODE &a, const WND_SPATH_NODE &b)
{
    if (a.dest.oid != b.dest.oid || a.dest.channel != b.dest.channel || a.routing.size() != b.routing.size())
        return false;
    return std::equal(a.routing.begin(), a.routing.end(), b.routing.begin(),
                      [](const WND_SPATH_ROUTE &x, const WND_SPATH_ROUTE &y) {
                          return x.oid == y.oid && x.type == y.type && x.inport == y.inport && x.outport == y.outport;
                      });
}

} // namespace

void InitWndFromCreateParam(const WndCreateParmInner &param, INNER_TVK_WINDOW &wnd)
{
    wnd.type = param.type;
    wnd.rect = param.rect;
    wnd.style = param.style;
    wnd.groupid = param.groupid;
    wnd.paramfile = param.paramfile;
    wnd.mode = param.modeId;
    wnd.WallDesktopmode = param.WallDesktopmode;
    wnd.ModePreviewWinType = param.flags[3] != 0;
    wnd.Transparent = param.transparent;
    wnd.mirrorId = static_cast<uint32_t>(param.mirrorId);
    wnd.pollingWndInfo = param.pollingWndInfo;
    wnd.createFlags = {param.flags[0], param.flags[1]};
    wnd.createBlock = param.block;
    wnd.textPairs = param.textPairs;
    wnd.enableMark = param.enableMark;
    wnd.monopolize = param.monopolize;
}

TVKRESULT CWall::OpenOne(const INNER_ONLINE_USER_RESOURCE &user, WndCreateParmInner &param, PreparedWnd &prepared)
{
    return OpenOne(user, param, prepared, nullptr);
}

namespace {

// The window's result names the signals no road was found for, so the
// operator reads which source cannot reach the wall and why (a client that
// does not read the tree still gets the status).
void NameUnreachedSources(const WndCreateParmInner &param, TVKRESULT r, WndScopedInner *scope)
{
    if (!scope || !scope->result)
        return;
    for (const auto &node : param.spathroad) {
        if (node.src.oid.empty())
            continue;
        OpStatTree step;
        step.action = L"FindSignalPath";
        step.status = r;
        step.oid = node.src.oid;
        step.type = node.src.type;
        scope->result->statustree.push_back(std::move(step));
    }
}

} // namespace

// The checks of a window before its road is searched: its kind, its place
// on the wall, the user's rights, its sources; `devices` gets the wall's
// devices under it.
TVKRESULT CWall::CheckOpenWnd(const INNER_ONLINE_USER_RESOURCE &user, WndCreateParmInner &param,
                              std::list<WallRoadSource> &sources, WallDevIdSet &devices)
{
    if (!IsProcessorWndType(param.type))
        return MakeMasterResult(kTypeNotSupported);
    // Every pixel of the window must lie on the wall, to the left and above
    // as well as to the right and below.
    if (!RectOnWall(param.rect))
        return MakeMasterResult(kOffWall);
    if (!CanOperateRect(user, Id(), param.rect))
        return MakeMasterResult(kNoRight);
    sources = RoadSources(param.spathroad);
    if (sources.empty())
        return MakeMasterResult(kNoSource);
    TVKRESULT r = PlaceRequestWnd(param, devices);
    if (ResultFailed(r))
        return r;
    // Every source the road names must be stored: a road from a signal that
    // does not exist is refused before anything is captured or sent.
    RoadSourceCheck check;
    std::list<WallRoadSource> checked;
    return CheckRoadSources(check, param.spathroad, checked, Resources());
}

// A wide window on an NW20 output takes one more window channel there; a
// device left with more channels in use than inputs cannot show it.
// Releasing the road (its hops are marked) gives the channels back. Spread
// over a distributor's outputs, the window needs only the roads whose
// port's part of it falls on their output: the others are given back and
// leave its road. The finder's lock is held.
TVKRESULT CWall::FitRoadToWnd(const TVK_RECT &rect, std::list<WND_SPATH_NODE> &road, std::list<WndProcInput> &inputs,
                              const std::function<void(std::list<WND_SPATH_NODE> &)> &release)
{
    IWallRoads &roads = WallRoads();
    std::list<UnneededRoad> unneeded;
    ExtraChannelCounts extra;
    SplitWindowOnDistributors(ToWallRect(rect), road, unneeded, extra);
    bool exhausted = false;
    for (const auto &[device, count] : extra)
        exhausted = roads.AddExtraWndChannel(device, count) || exhausted;
    if (exhausted) {
        release(road);
        return MakeMasterResult(kNoScope);
    }
    for (const auto &u : unneeded) {
        auto it = std::find_if(road.begin(), road.end(), [&](const WND_SPATH_NODE &n) { return SameNode(n, u.node); });
        if (it == road.end())
            continue;
        std::list<WND_SPATH_NODE> one;
        one.splice(one.end(), road, it);
        release(one);
    }
    if (!unneeded.empty())
        ResolveWndRoad(road, inputs);
    return MakeMasterResult(kStatusOk);
}

// The window the prepared open makes: its ids, style and kind, on `road`.
void CWall::MakeOpenedWnd(const WndCreateParmInner &param, const std::list<WND_SPATH_NODE> &road,
                          std::list<WndProcInput> &inputs, PreparedWnd &prepared)
{
    WndPtr &wnd = prepared.wnd;
    wnd = std::make_shared<INNER_TVK_WINDOW>();
    InitWndFromCreateParam(param, *wnd);
    wnd->spathroad = road;
    if (param.handle >= 0) {
        // An id the request names (a replace's or a move's reopening under the
        // old id, a client's choice) is held once more while this window has it.
        wnd->handle = static_cast<uint32_t>(param.handle);
        CWndIDGenerator::GetInstance().WindowPool().Hold(wnd->handle);
    } else
        wnd->handle = CWndIDGenerator::GetInstance().WindowPool().AllocID();
    wnd->deviceWndId = static_cast<int32_t>(CWndIDGenerator::GetInstance().DeviceWindowPool().AllocID());
    wnd->style = DefaultWndStyle(wnd->style);
    // A processor window is of the kind its inputs show.
    wnd->type = WndTypeOfInputs(inputs, prepared.order, wnd->type);
    // A stream window whose signal was never tuned on the input keeps the
    // processor's own stream settings: nothing stored will follow it.
    if (wnd->type == WT_DNP)
        MarkUntunedStreamInputs(inputs, prepared.order, prepared.maps);
    // The parts of a split window share its record, which lists their ids.
    wnd->subWndInfo = param.subWndInfo;
    if (wnd->subWndInfo)
        wnd->subWndInfo->members.push_back(wnd->handle);
}

TVKRESULT CWall::OpenOne(const INNER_ONLINE_USER_RESOURCE &user, WndCreateParmInner &param, PreparedWnd &prepared,
                         WndScopedInner *scope)
{
    std::list<WallRoadSource> sources;
    WallDevIdSet devices;
    TVKRESULT r = CheckOpenWnd(user, param, sources, devices);
    if (ResultFailed(r))
        return r;

    // The processors the window may use, by record id.
    std::map<std::wstring, std::wstring> &processorKeys = prepared.processorKeys;
    for (const auto &key : devices)
        if (auto p = GetProcessorRecord(key))
            processorKeys[p->oid] = key;

    IWallRoads &roads = WallRoads();
    // The finder's lock is every wall's: it is held while the road is found
    // and taken, and not while the window's commands are prepared.
    std::unique_lock finderLock = LockRoads(roads);
    if (!roads.Ready())
        return MakeMasterResult(kNoFinder);
    // What the road takes and frees is reported into the window's scope.
    auto capture = [&](const std::list<WND_SPATH_NODE> &r) {
        if (!scope)
            return roads.Capture(r);
        const SPathOwner owner = scope->CaptureOwner();
        return roads.CaptureFor(r, &owner);
    };
    auto release = [&](std::list<WND_SPATH_NODE> &r) {
        if (!scope)
            return roads.Release(r);
        const SPathOwner owner = scope->ReleaseOwner();
        return roads.ReleaseFor(r, &owner);
    };
    std::set<std::wstring> targets;
    for (const auto &[id, key] : processorKeys)
        targets.insert(id);
    if (targets.empty())
        targets.insert(devices.begin(), devices.end());
    std::list<WND_SPATH_NODE> road;
    r = roads.Find(sources, targets, road);
    if (ResultFailed(r)) {
        NameUnreachedSources(param, r, scope);
        return r;
    }
    std::list<WndProcInput> inputs;
    ResolveWndRoad(road, inputs);
    bool onWall = inputs.empty();
    for (const auto &in : inputs)
        if (processorKeys.count(in.processorId))
            onWall = true;
    if (!onWall)
        return static_cast<TVKRESULT>(kNoFinder); // a road through processors the wall does not use
    r = capture(road);
    if (ResultFailed(r))
        return r;
    r = FitRoadToWnd(param.rect, road, inputs, [&](std::list<WND_SPATH_NODE> &part) { release(part); });
    if (ResultFailed(r))
        return r;
    finderLock.unlock();

    // One window per processor, fed from every input of it the road uses.
    std::list<std::wstring> &order = prepared.order;
    for (const auto &in : inputs)
        if (processorKeys.count(in.processorId))
            order.push_back(in.processorId);
    if (BuildCreateMaps(road, order, prepared.maps) == DescriptorResult::Refused) {
        finderLock.lock();
        release(road);
        return MakeMasterResult(kNoScope);
    }
    // The signal's stored values travel with the window.
    AddSignalExtraValues(inputs, order, Resources(), prepared.maps);
    AddWndOsdParams(road, param.osd.get(), osdParams, param.paramfile, Resources(), prepared.maps);
    MakeOpenedWnd(param, road, inputs, prepared);
    return MakeMasterResult(kStatusOk);
}

TVKRESULT CWall::OpenOne(const INNER_ONLINE_USER_RESOURCE &user, WndCreateParmInner &param, WndPtr &wnd,
                         WndOpResultTree &tree)
{
    PreparedWnd prepared;
    TVKRESULT r = OpenOne(user, param, prepared);
    if (!ResultFailed(r) && prepared.wnd)
        r = CreateOnProcessors(prepared, tree);
    wnd = prepared.wnd;
    return r;
}

WndPtr CWall::FindAppWndToReplace(const INNER_TVK_WINDOW &wnd, const std::set<uint32_t> &closingIds) const
{
    if (wnd.type != WT_DAP)
        return nullptr;
    for (const auto &w : m_wndMgr.Windows()) {
        if (!closingIds.count(w->handle) || w->type != wnd.type || !SameRect(w->rect, wnd.rect) ||
            w->spathroad.empty())
            continue;
        const auto first = RoadProcessors({w->spathroad.front()});
        if (!first.empty() && CProcessorMgr::GetInstance().HasWindowOption(first.front(), L"ReplaceAppWnd"))
            return w;
    }
    return nullptr;
}

} // namespace qsv
