// Road services of the wall engine (see wnd_road_hops.h).
#include "wnd_road_hops.h"
#include "wall_codes_p.h"

#include "text_p.h"
#include "wall.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

namespace qsv {

std::list<WallRoadSource> RoadSources(const std::list<WND_SPATH_NODE> &nodes)
{
    std::list<WallRoadSource> out;
    for (const auto &n : nodes) {
        if (n.src.oid.empty())
            continue;
        WallRoadSource s;
        s.id = n.src.oid;
        s.port = n.src.channel == 0xFFFFFFFFu ? -1 : static_cast<int>(n.src.channel);
        out.push_back(std::move(s));
    }
    return out;
}

// ---- the check of a road's sources ------------------------------------------------

namespace {

// The node's source: its last routing entry with a type and a port, else
// its "src"; false when it has none.
bool NodeSource(const WND_SPATH_NODE &node, WallRoadSource &source)
{
    for (auto it = node.routing.rbegin(); it != node.routing.rend(); ++it) {
        if (it->type == 0 || (it->outport == kNoPort && it->inport == kNoPort))
            continue;
        source.id = it->oid;
        source.inport = it->outport == kNoPort;
        source.port = static_cast<int>(source.inport ? it->inport : it->outport);
        source.type = it->type;
        return true;
    }
    if (node.src.oid.empty())
        return false;
    source.id = node.src.oid;
    source.port = node.src.channel == kNoPort ? -1 : static_cast<int>(node.src.channel);
    source.inport = false;
    source.type = node.src.type;
    return true;
}

TVK_RESOURCE_PTR Cached(RoadSourceCheck &check, int32_t type, const std::wstring &id, CTVKResourceMgr &resources)
{
    auto it = check.cache.find(id);
    if (it != check.cache.end())
        return it->second;
    // Processor distributors are parts of a processor, not resources.
    if (type == RT_PROCDISTRIBUTOR)
        return {};
    TVK_RESOURCE_PTR r = resources.GetResource(type, id);
    if (r)
        check.cache[id] = r;
    return r;
}

} // namespace

TVKRESULT CheckRoadSources(RoadSourceCheck &check, const std::list<WND_SPATH_NODE> &road,
                           std::list<WallRoadSource> &sources, CTVKResourceMgr &resources)
{
    for (const auto &node : road) {
        WallRoadSource source;
        if (NodeSource(node, source)) {
            TVK_RESOURCE_PTR r = Cached(check, source.type, source.id, resources);
            if (!r && source.type != RT_PROCDISTRIBUTOR) {
                sources.clear();
                return MakeMasterResult(0x2006);
            }
            if (auto signal = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(r)) {
                if (signal->output == kOutIpVideo || signal->output == kOutIpVideo4K)
                    check.ipVideo = true;
                check.audio = check.audio || signal->AttachAudo || signal->output == kOutAudio;
            }
            if (r)
                check.resources[source.id] = r;
            sources.push_back(std::move(source));
        }
        if (node.dest.type != 0 && !node.dest.oid.empty()) {
            if (TVK_RESOURCE_PTR d = Cached(check, node.dest.type, node.dest.oid, resources))
                check.resources[node.dest.oid] = d;
            if (node.dest.channel != kNoPort && check.destPorts)
                check.destPorts->insert({node.dest.oid, node.dest.channel});
            else
                check.destIds.insert(node.dest.oid);
        }
    }
    if (sources.empty())
        return MakeMasterResult(0x3003);
    return MakeMasterResult(kStatusOk);
}

// ---- windows on changed ports ----------------------------------------------------

namespace {

// Whether a window's node at the same output device counts as changed,
// by the changed device's family.
bool DestMatches(const WND_SPATH_PORT &changed, const WND_SPATH_PORT &mine)
{
    const bool zylo = ModelContains(changed.model, L"Moravik ZYlo");
    if (ModelContains(changed.model, L"Moravik PYrn") && !zylo)
        return true; // a Pyrn device re-lays all of its outputs
    if (zylo)
        return false;
    const bool ipVideo = mine.channeloutput == kOutIpVideo || mine.channeloutput == kOutIpVideo4K;
    if (mine.type == kPreviewType || !ipVideo)
        return changed.channel == mine.channel;
    return !ModelContains(changed.model, L"Moravik DOVA") && changed.channel == mine.channel;
}

} // namespace

void CollectWndsOnChangedNodes(const std::list<WND_SPATH_NODE> &changed, WndList &candidates, WndList &affected,
                               const HeldRoadEnds &held)
{
    // The ends each window holds, asked once per window in this call.
    std::map<uint32_t, std::set<std::pair<std::wstring, uint32_t>>> heldCache;
    auto passes = [&](const INNER_TVK_WINDOW &w, const WND_SPATH_NODE &node) {
        if (!held)
            return true;
        auto it = heldCache.find(w.handle);
        if (it == heldCache.end())
            it = heldCache.emplace(w.handle, held(w)).first;
        return !it->second.count({node.dest.oid, node.dest.channel});
    };
    auto take = [&](const std::function<bool(const INNER_TVK_WINDOW &)> &hit) {
        for (auto it = candidates.begin(); it != candidates.end();) {
            if (*it && hit(**it)) {
                affected.push_back(*it);
                it = candidates.erase(it);
            } else {
                ++it;
            }
        }
    };
    for (const auto &c : changed) {
        if (candidates.empty())
            break;
        take([&](const INNER_TVK_WINDOW &w) {
            for (const auto &node : w.spathroad)
                if (node.dest.oid == c.dest.oid && passes(w, node) && DestMatches(c.dest, node.dest))
                    return true;
            return false;
        });
        for (const auto &entry : c.routing)
            take([&](const INNER_TVK_WINDOW &w) {
                for (const auto &node : w.spathroad) {
                    if (!passes(w, node))
                        continue;
                    for (const auto &r : node.routing)
                        if (r.oid == entry.oid && r.outport == entry.outport && r.inport != entry.inport)
                            return true;
                }
                return false;
            });
    }
}

} // namespace qsv
