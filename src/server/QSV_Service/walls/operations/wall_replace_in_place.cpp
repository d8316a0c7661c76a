// CWall: the replaces that keep the window where it is and only change what
// feeds it. A multi-picture decoder window exchanges the stream of one
// picture; a cube window takes roads from the new signal to the very
// display-unit inputs it holds; a road through replace points (a codec box,
// a decoder matrix) is searched again only from those points, the part
// before them kept; and a window whose processors are all fed an IP stream,
// and whose drivers can exchange it, keeps its processor windows while the
// processors exchange the stream. Each answers false and leaves the window's
// road as it was when it cannot; the replace's pass (wall_replace.cpp) then
// tries its other ways.
#include "wall_replacer_p.h"
#include "wall_codes_p.h"

#include "multi_wall.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "wnd_road_hops.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

namespace qsv {

bool WallReplacer::ReplaceIpVideoPicture(INNER_TVK_WINDOW &w, const INNER_REPLACED_WND_PARAM &entry)
{
    if (w.type != WT_DNP || int64_t(w.rowScreen) * w.columnScreen <= 1 || entry.spathroad.empty() ||
        entry.replacedid.empty())
        return false;
    // The picture showing the signal the entry replaces.
    auto node = std::find_if(w.spathroad.begin(), w.spathroad.end(),
                             [&](const WND_SPATH_NODE &n) { return n.src.oid == entry.replacedid; });
    if (node == w.spathroad.end())
        return false;
    const std::wstring &signalId = entry.spathroad.front().src.oid;
    auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(m_wall.Resources().GetResource(RT_SIGNAL, signalId));
    if (!signal || (signal->output != kOutIpVideo && signal->output != kOutIpVideo4K))
        return false;
    auto value = [&](const wchar_t *key) {
        auto it = signal->extra.find(key);
        return it == signal->extra.end() ? std::wstring() : it->second;
    };
    const std::wstring picture = shared::DecimalText16(std::distance(w.spathroad.begin(), node));
    IWallRoads &roads = WallRoads();
    std::lock_guard finderLock(roads.Lock());
    if (!roads.Ready() ||
        ResultFailed(roads.ReplaceIpVideoPicture(value(L"url"), picture, node->dest.channel, value(L"proxyserver"))))
        return false;
    // Every entry of the road that named the old signal names the new one.
    for (auto &n : w.spathroad)
        if (n.src.oid == entry.replacedid) {
            n.src.oid = signal->oid;
            n.src.model = signal->model;
        }
    return true;
}

bool WallReplacer::ReplaceCubeInPlace(const WndPtr &wnd, const std::list<WND_SPATH_NODE> &request)
{
    INNER_TVK_WINDOW &w = *wnd;
    // The display-unit inputs the window holds.
    std::set<std::pair<std::wstring, uint32_t>> inputs;
    for (const auto &n : w.spathroad)
        if (m_wall.unitDevices.count(n.dest.oid))
            inputs.insert({n.dest.oid, n.dest.channel});
    const std::list<WallRoadSource> sources = RoadSources(request);
    if (inputs.empty() || sources.empty())
        return false;
    IWallRoads &roads = WallRoads();
    std::lock_guard finderLock(roads.Lock());
    if (!roads.Ready())
        return false;
    auto scope = NewWndScopedInner(wnd, true);
    SPathOwner releasing = scope->ReleaseOwner(), capturing = scope->CaptureOwner();
    std::list<WND_SPATH_NODE> old = w.spathroad;
    roads.ReleaseFor(old, &releasing);
    // One road from the new signal to each input.
    std::list<WND_SPATH_NODE> road;
    bool found = true;
    for (const auto &[unit, port] : inputs) {
        std::list<WND_SPATH_NODE> part;
        found = found && !ResultFailed(roads.FindToInport(sources.front(), unit, port, part)) && !part.empty();
        road.splice(road.end(), part);
    }
    if (!found || ResultFailed(roads.CaptureFor(road, &capturing))) {
        roads.CaptureFor(w.spathroad, &capturing);
        return false;
    }
    w.spathroad = std::move(road);
    return true;
}

WallReplacer::InPlace WallReplacer::ReplaceAtPoints(INNER_TVK_WINDOW &w, const std::list<WND_SPATH_NODE> &request,
                                                    WndOpResultTree &tree)
{
    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    // A missing option counts as on.
    auto dvs = m_wall.m_registry ? std::dynamic_pointer_cast<CBoolOption>(m_wall.m_registry->Option(L"DVS_REPLACED"))
                                 : nullptr;
    const bool dvsReplaced = !dvs || dvs->IsEnabled();
    const ReplaceContext context = CollectReplacePoints(
        w.spathroad, dvsReplaced, [&](const std::wstring &id) { return mgr.SupportsReplaceIpVideoWnd(id); });
    // The processor-end case (an IP stream exchanged by the processor) is
    // the caller's; a node reaching no point would keep the old signal.
    if (context.points.empty() || context.unreached != 0 || context.ipVideoOutput != 0)
        return InPlace::NotThisWay;
    const std::list<WallRoadSource> sources = RoadSources(request);
    if (sources.empty())
        return InPlace::NotThisWay;
    IWallRoads &roads = WallRoads();
    std::lock_guard finderLock(roads.Lock());
    if (!roads.Ready())
        return InPlace::NotThisWay;
    std::list<WND_SPATH_NODE> old = w.spathroad;
    roads.Release(old);
    // One search per point input, however many nodes pass it.
    std::list<WND_SPATH_NODE> fresh;
    std::set<std::pair<std::wstring, uint32_t>> asked;
    bool found = true;
    for (const auto &p : context.points) {
        if (!found || !asked.insert({p.id, p.port}).second)
            continue;
        std::list<WND_SPATH_NODE> part;
        found = !ResultFailed(roads.FindToInport(sources.front(), p.id, p.port, part)) && !part.empty();
        fresh.splice(fresh.end(), part);
    }
    std::list<WND_SPATH_NODE> road;
    if (found)
        road = SpliceReplacedRoad(context, fresh);
    if (road.empty() || ResultFailed(roads.Capture(road))) {
        roads.Capture(w.spathroad);
        return InPlace::NotThisWay;
    }
    // The new part switches; what only the old part used is given back.
    CWall::RoadList keep;
    MatrixSwitchMap used = RoadMatrixSwitches(road);
    for (const auto &other : m_wall.m_wndMgr.Windows())
        if (other.get() != &w) {
            keep.push_back(&other->spathroad);
            for (auto &[device, ports] : RoadMatrixSwitches(other->spathroad))
                for (auto &[port, outputs] : ports)
                    used[device][port].insert(outputs.begin(), outputs.end());
        }
    keep.push_back(&road);
    // The devices with controllers of their own first, as an open switches
    // them before its windows are made: one that refuses (a decoder's play)
    // leaves the window on its old road.
    if (const TVKRESULT switched = m_wall.SwitchReplacedRoadControllers(&w.spathroad, keep, {&road}, tree.statustree);
        ResultFailed(switched)) {
        roads.Release(road);
        roads.Capture(w.spathroad);
        tree.status = switched;
        return InPlace::Refused;
    }
    SwitchMatrix(MissingSwitches(RoadMatrixSwitches(road), RoadMatrixSwitches(w.spathroad)), tree.statustree,
                 m_wall.m_registry, MatrixRest::ToControllers);
    MatrixSwitchMap gone = MissingSwitches(RoadMatrixSwitches(w.spathroad), RoadMatrixSwitches(road));
    DropKeptOutputs(gone, used);
    ReleaseMatrix(gone, tree.statustree, m_wall.m_registry, MatrixRest::ToControllers);
    w.spathroad = std::move(road);
    return InPlace::Replaced;
}

WallReplacer::InPlace WallReplacer::ReplaceInPlace(INNER_TVK_WINDOW &w, const std::list<WND_SPATH_NODE> &request,
                                                   WndOpResultTree &tree)
{
    if (w.type == WT_DAP || w.type == WT_DVP || !IsProWndType(w.type) || w.subWndInfo || request.empty())
        return InPlace::NotThisWay;
    if (const InPlace atPoints = ReplaceAtPoints(w, request, tree); atPoints != InPlace::NotThisWay)
        return atPoints;
    // Only processors fed an IP stream exchange the stream of a window in
    // place, and only those whose driver says it can.
    std::set<std::pair<std::wstring, uint32_t>> oldInputs;
    for (const auto &n : w.spathroad)
        if (n.dest.type == RT_PROCESSOR) {
            if (n.dest.channeloutput != kOutIpVideo && n.dest.channeloutput != kOutIpVideo4K)
                return InPlace::NotThisWay;
            oldInputs.insert({n.dest.oid, n.dest.channel});
        }
    const std::vector<std::wstring> processors = m_wall.RoadProcessors(w.spathroad);
    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    if (processors.empty() || oldInputs.empty())
        return InPlace::NotThisWay;
    for (const auto &p : processors)
        if (!mgr.SupportsReplaceIpVideoWnd(p))
            return InPlace::NotThisWay;

    IWallRoads &roads = WallRoads();
    std::lock_guard finderLock(roads.Lock());
    if (!roads.Ready())
        return InPlace::NotThisWay;
    // The new signal must reach the very inputs the window shows.
    std::list<WND_SPATH_NODE> road;
    std::list<WND_SPATH_NODE> old = w.spathroad;
    roads.Release(old);
    TVKRESULT r = roads.Find(RoadSources(request), {processors.begin(), processors.end()}, road);
    std::set<std::pair<std::wstring, uint32_t>> newInputs;
    for (const auto &n : road)
        if (n.dest.type == RT_PROCESSOR)
            newInputs.insert({n.dest.oid, n.dest.channel});
    if (ResultFailed(r) || newInputs != oldInputs || ResultFailed(roads.Capture(road))) {
        roads.Capture(w.spathroad);
        return InPlace::NotThisWay;
    }
    auto giveBack = [&] {
        roads.Release(road);
        roads.Capture(w.spathroad);
    };
    // The devices with controllers of their own on the roads change over
    // first, as in a close and reopen (a decoder matrix feeding the stream
    // plays the new source): one that refuses leaves the processors showing
    // the old stream.
    CWall::RoadList keep;
    for (const auto &other : m_wall.m_wndMgr.Windows())
        if (other.get() != &w)
            keep.push_back(&other->spathroad);
    keep.push_back(&road);
    if (const TVKRESULT switched = m_wall.SwitchReplacedRoadControllers(&w.spathroad, keep, {&road}, tree.statustree);
        ResultFailed(switched)) {
        giveBack();
        tree.status = switched;
        return InPlace::Refused;
    }
    // The processors' refusal after that takes the switches back too.
    auto takeBack = [&] {
        CWall::RoadList kept(keep.begin(), std::prev(keep.end()));
        kept.push_back(&w.spathroad);
        m_wall.TakeBackRoadControllers(&w.spathroad, kept, {&road});
        giveBack();
    };
    std::map<std::wstring, PROC_PARAM_MAP> maps;
    if (m_wall.BuildCreateMaps(road, {processors.begin(), processors.end()}, maps) == DescriptorResult::Refused) {
        takeBack();
        return InPlace::NotThisWay;
    }
    WallRect place = ToWallRect(w.rect);
    TVKRESULT placed = MakeMasterResult(kStatusOk);
    std::map<std::wstring, std::wstring> keys = m_wall.WndProcessorKeys(w.type, place, placed);
    bool ok = true;
    CProcessorBatch batch(mgr);
    for (const auto &p : processors) {
        PROC_PARAM_MAP &map = maps[p];
        std::wstring sysId;
        WallRect device;
        WallRect wallRect = ToWallRect(w.rect);
        m_wall.WallToDevice(keys.count(p) ? keys[p] : p, wallRect, device, &sysId);
        if (!sysId.empty())
            map[L"systemId"] = sysId;
        OpStatTree detail;
        detail.oid = p;
        detail.type = RT_PROCESSOR;
        detail.status = mgr.ReplaceProcessorWnd(p, device.x, device.y, device.width, device.height, w.style,
                                                static_cast<uint32_t>(w.deviceWndId), w.type, map, detail);
        ok = ok && !ResultFailed(detail.status);
        tree.statustree.push_back(std::move(detail));
    }
    // A processor that lost the exchange still shows the old stream.
    if (batch.End(0, 0).FoldInto(tree.statustree) > 0)
        ok = false;
    if (!ok) {
        // The close and reopen that follows puts every processor right.
        takeBack();
        tree.statustree.clear();
        return InPlace::NotThisWay;
    }
    w.spathroad = std::move(road);
    return InPlace::Replaced;
}

} // namespace qsv
