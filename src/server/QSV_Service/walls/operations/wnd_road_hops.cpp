// Road services of the wall engine (see wnd_road_hops.h).
#include "wnd_road_hops.h"
#include "wall_codes_p.h"

#include "text_p.h"
#include "wall.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

namespace qsv {

// Reads window roads node by node and derives what a road search or a splice needs. The move and
// replace services work in pairs. CollectMoveSources records sources and kept hops, the caller
// fills in the routes found for each source, and RebuildMovedRoad joins them by node position.
// CollectReplacePoints records kept tails, which SpliceReplacedRoad attaches to freshly found
// nodes. Nothing is remembered between calls: all state travels in the structs the caller passes,
// so both halves of a pair need the same struct and an unchanged old road.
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
        // Such a hop gives no end to search from, so the walk goes on to the hop before it. With
        // hop A (type set, outport 2) followed by hop B (type set, no ports), the source is A at
        // output port 2.
        if (it->type == 0 || (it->outport == kNoPort && it->inport == kNoPort))
            continue;
        source.id = it->oid;
        // The flag tells which side the port number belongs to. Outport 4 with inport 1 gives port
        // 4 and false; no outport with inport 1 gives port 1 and true.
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

// The cache is keyed by id alone and is asked before the type is looked at. A failed read is not
// stored, so the next node naming the same id asks the resource manager again.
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

// Stops at the first source that cannot be read, whereas an unreadable destination is merely left
// out of check.resources. The flags and sets are filled along the way, so after a failure they
// hold what the earlier nodes added. They are not reset here either: a check used for several
// roads accumulates.
TVKRESULT CheckRoadSources(RoadSourceCheck &check, const std::list<WND_SPATH_NODE> &road,
                           std::list<WallRoadSource> &sources, CTVKResourceMgr &resources)
{
    for (const auto &node : road) {
        WallRoadSource source;
        if (NodeSource(node, source)) {
            TVK_RESOURCE_PTR r = Cached(check, source.type, source.id, resources);
            // A distributor yields no record by design, so it passes here and is still listed as a
            // source.
            if (!r && source.type != RT_PROCDISTRIBUTOR) {
                sources.clear();
                return MakeMasterResult(0x2006);
            }
            // With an empty record the cast gives null, so distributors and resources that are not
            // signals leave both flags alone.
            if (auto signal = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(r)) {
                if (signal->output == kOutIpVideo || signal->output == kOutIpVideo4K)
                    check.ipVideo = true;
                check.audio = check.audio || signal->AttachAudo || signal->output == kOutAudio;
            }
            if (r)
                check.resources[source.id] = r;
            // The move comes last because the id is still needed as a key just above.
            sources.push_back(std::move(source));
        }
        if (node.dest.type != 0 && !node.dest.oid.empty()) {
            if (TVK_RESOURCE_PTR d = Cached(check, node.dest.type, node.dest.oid, resources))
                check.resources[node.dest.oid] = d;
            // The id alone is recorded both for an end without a port and for any end when the
            // caller gave no port set. This does not depend on the record having been found.
            if (node.dest.channel != kNoPort && check.destPorts)
                check.destPorts->insert({node.dest.oid, node.dest.channel});
            else
                check.destIds.insert(node.dest.oid);
        }
    }
    // Reached for an empty road and for one whose nodes name only destinations.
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
    // ZYlo takes precedence: a model matching both names ends at the false below instead of
    // counting as a Pyrn device.
    const bool zylo = ModelContains(changed.model, L"Moravik ZYlo");
    if (ModelContains(changed.model, L"Moravik PYrn") && !zylo)
        return true; // a Pyrn device re-lays all of its outputs
    if (zylo)
        return false;
    const bool ipVideo = mine.channeloutput == kOutIpVideo || mine.channeloutput == kOutIpVideo4K;
    // Preview ends and ends without IP video compare the channel only, whatever the other models.
    // If channel 3 of a DOVA device changes, a preview end on channel 3 matches, but a non-preview
    // IP-video end on channel 3 does not.
    if (mine.type == kPreviewType || !ipVideo)
        return changed.channel == mine.channel;
    return !ModelContains(changed.model, L"Moravik DOVA") && changed.channel == mine.channel;
}

} // namespace

// Each changed node scans the remaining candidates, first by destination end, then once per
// routing entry. A window that is hit leaves the candidates at once, so a later scan cannot add
// the same entry again, and the loop ends early when none are left.
void CollectWndsOnChangedNodes(const std::list<WND_SPATH_NODE> &changed, WndList &candidates, WndList &affected,
                               const HeldRoadEnds &held)
{
    // The ends each window holds, asked once per window in this call.
    std::map<uint32_t, std::set<std::pair<std::wstring, uint32_t>>> heldCache;
    auto passes = [&](const INNER_TVK_WINDOW &w, const WND_SPATH_NODE &node) {
        if (!held)
            return true;
        // Keyed by handle: two candidates with one handle would share the ends asked for the
        // first.
        auto it = heldCache.find(w.handle);
        if (it == heldCache.end())
            it = heldCache.emplace(w.handle, held(w)).first;
        // The exact pair counts, so holding (D, 1) does not exempt a node ending on (D, 2). The
        // routing scan below applies the same test to the node's end, not to the hop.
        return !it->second.count({node.dest.oid, node.dest.channel});
    };
    auto take = [&](const std::function<bool(const INNER_TVK_WINDOW &)> &hit) {
        for (auto it = candidates.begin(); it != candidates.end();) {
            // Null entries are never hit and stay among the candidates.
            if (*it && hit(**it)) {
                affected.push_back(*it);
                // The entry has to be copied before the erase, which invalidates this iterator and
                // returns the next one.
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
                    // For a changed entry of device D with output 2 and input 5, a window hop D
                    // with output 2 and input 3 is a hit. One already fed from input 5 is not.
                    for (const auto &r : node.routing)
                        if (r.oid == entry.oid && r.outport == entry.outport && r.inport != entry.inport)
                            return true;
                }
                return false;
            });
    }
}

// ---- roads of moved windows ------------------------------------------------------------

namespace {

constexpr int32_t kOutProcessorNWnd = 33;

bool IsNWndHop(const WND_SPATH_ROUTE &hop)
{
    return hop.inportoutput == kOutProcessorNWnd || hop.outportoutput == kOutProcessorNWnd;
}

} // namespace

bool MoveRoadSources::Key::operator<(const Key &o) const
{
    // Comparing the length first puts "9" before "10", which plain text order would reverse.
    if (id.size() != o.id.size())
        return id.size() < o.id.size();
    if (id != o.id)
        return id < o.id;
    if (port != o.port)
        return port < o.port; // unsigned: no port (0xFFFFFFFF) last
    return inport < o.inport;
}

TVKRESULT CollectMoveSources(const INNER_TVK_WINDOW &wnd, const SourceFamilyHop &isSource, MoveRoadSources &out,
                             bool capturedOnly)
{
    // Clears leftovers of an earlier call. Both error returns leave `collected` false, so
    // RebuildMovedRoad refuses the result.
    out = MoveRoadSources{};
    if (capturedOnly && !RoadCaptured(wnd))
        return MakeMasterResult(0x3012);
    for (const auto &node : wnd.spathroad) {
        // An entry is made even for a node that gets no source, because RebuildMovedRoad pairs
        // entries and nodes by position. The reference holds for this pass, as the vector grows
        // only at the start of the next.
        MoveRoadSources::Node &entry = out.nodes.emplace_back();
        bool ep = false, nwnd = false;
        for (const auto &hop : node.routing) {
            ep = ep || hop.outportoutput == kOutBilx;
            nwnd = nwnd || IsNWndHop(hop);
        }
        // A processor showing several windows of one EP stream: only its
        // PROCESSOR-NWnd hop can take the window in.
        const bool multiWindow = ep && nwnd;
        // With the index at -1 there is no part to skip and the first hop may already be a source.
        bool keeping = wnd.engineIndex3 != -1;
        bool outputSource = false;
        std::list<WND_SPATH_ROUTE> walked;
        auto add = [&](MoveRoadSources::Key key, int32_t type, std::list<WND_SPATH_ROUTE> kept) {
            // Nodes passing the same processor port share one source and its routes, while each
            // node notes its own kept hops.
            auto [it, added] = out.sources.try_emplace(key);
            if (added) {
                it->second.at.id = key.id;
                it->second.at.port = key.port == kNoPort ? -1 : static_cast<int>(key.port);
                it->second.at.inport = key.inport;
                it->second.at.type = type;
            }
            entry.uses.push_back({std::move(key), std::move(kept)});
        };
        for (const auto &hop : node.routing) {
            if (keeping) {
                // The part before the window's own road: kept as it is up to
                // the hop that ends it.
                if (hop.type == RT_MARK_BOX || hop.enableMark)
                    keeping = false;
                // The hop that ends the kept part is itself only kept: in A, mark box, P, the
                // first possible source is P.
                walked.push_back(hop);
                continue;
            }
            // Without a predicate no hop qualifies, and the call ends in 0x3003.
            if (hop.type == RT_PROCESSOR && (!multiWindow || IsNWndHop(hop)) && isSource && isSource(hop)) {
                add({hop.oid, hop.inport, true}, hop.type, walked);
                // For H1 followed by P (input 1, EP output 4), the uses are P's input 1 keeping
                // [H1], then P's output 4 keeping [H1, P]. The input comes first and is therefore
                // preferred when the road is rebuilt.
                if (hop.outportoutput == kOutBilx && !outputSource) {
                    std::list<WND_SPATH_ROUTE> withHop = walked;
                    withHop.push_back(hop);
                    add({hop.oid, hop.outport, false}, hop.type, std::move(withHop));
                    outputSource = true;
                }
            }
            walked.push_back(hop);
        }
    }
    if (out.sources.empty())
        return MakeMasterResult(0x3003);
    out.collected = true;
    return MakeMasterResult(kStatusOk);
}

// Expects the caller to have filled in the routes of each source since the collection. The result
// is built aside and handed over at the end, so `road` is unchanged on false and may be the same
// list as `old`.
bool RebuildMovedRoad(const std::list<WND_SPATH_NODE> &old, const MoveRoadSources &sources,
                      std::list<WND_SPATH_NODE> &road)
{
    if (!sources.collected || sources.nodes.size() != old.size())
        return false;
    std::list<WND_SPATH_NODE> built;
    auto entry = sources.nodes.begin();
    for (const auto &node : old) {
        const MoveRoadSources::Node &uses = *entry++;
        if (uses.uses.empty()) {
            built.push_back(node);
            continue;
        }
        const MoveRoadSources::Use *serving = nullptr;
        const MoveRoadSources::Source *from = nullptr;
        for (const auto &use : uses.uses) {
            auto it = sources.sources.find(use.key);
            if (it != sources.sources.end() && !it->second.routes.empty()) {
                serving = &use;
                from = &it->second;
                break;
            }
        }
        // A node that cannot reach the new place from where it is taken in
        // would stay on the old one: the move has no partial road.
        if (!serving)
            return false;
        for (const auto &route : from->routes) {
            WND_SPATH_NODE moved = node;
            moved.dest = route.dest;
            // Kept hops [H1] and route hops [P, W] give [H1, P, W]; the old hops after H1 are
            // dropped.
            moved.routing = serving->kept;
            moved.routing.insert(moved.routing.end(), route.routing.begin(), route.routing.end());
            // Without hops of its own the route ends on the source device:
            // the signal output entering it stays the old hop's.
            if (route.routing.empty() && route.dest.channeloutput == 0 && serving->key.inport)
                for (const auto &hop : node.routing)
                    if (hop.oid == serving->key.id && hop.inport == serving->key.port) {
                        moved.dest.channeloutput = hop.inportoutput;
                        break;
                    }
            built.push_back(std::move(moved));
        }
    }
    road = std::move(built);
    return true;
}

// ---- roads of replaced windows -----------------------------------------------------------

ReplaceContext CollectReplacePoints(const std::list<WND_SPATH_NODE> &road, bool dvsReplaced,
                                    const ReplacesStream &replaces)
{
    // The points store addresses of nodes in `road`, so that list must outlive the context and
    // keep its nodes until SpliceReplacedRoad has run.
    ReplaceContext context;
    for (const auto &node : road) {
        bool found = false;
        for (auto hop = node.routing.begin(); hop != node.routing.end(); ++hop) {
            const bool point = hop->type == RT_CUBEINTERFACE || hop->type == RT_PROCDISTRIBUTOR ||
                               (dvsReplaced && hop->type == RT_DVS) ||
                               (hop->type == RT_PROCESSOR && replaces && replaces(hop->oid));
            if (!point)
                continue;
            ReplacePoint &p = context.points.emplace_back();
            p.id = hop->oid;
            p.port = hop->inport;
            p.type = hop->type;
            p.output = hop->inportoutput;
            p.model = hop->model;
            p.node = &node;
            // The tail includes the point itself: in A, cube interface, B the kept hops are the
            // cube interface and B.
            p.kept.assign(hop, node.routing.end());
            found = true;
            break;
        }
        if (found)
            continue;
        const bool ipVideo = node.dest.channeloutput == kOutIpVideo || node.dest.channeloutput == kOutIpVideo4K;
        // Recording the end below makes ipVideoOutput nonzero, so a second end of this kind counts
        // as unreached.
        if (context.ipVideoOutput == 0 && node.dest.type == RT_PROCESSOR && ipVideo && replaces &&
            replaces(node.dest.oid)) {
            ReplacePoint &p = context.points.emplace_back();
            p.id = node.dest.oid;
            p.port = node.dest.channel;
            p.type = node.dest.type;
            p.output = node.dest.channeloutput;
            p.model = node.dest.model;
            p.node = &node;
            context.ipVideoOutput = node.dest.channeloutput;
            continue;
        }
        ++context.unreached;
    }
    return context;
}

// Old nodes may share a point, so one fresh node can yield several joined ones. The result follows
// the order of `fresh`, then that of the points.
std::list<WND_SPATH_NODE> SpliceReplacedRoad(const ReplaceContext &context, const std::list<WND_SPATH_NODE> &fresh)
{
    std::list<WND_SPATH_NODE> road;
    for (const auto &n : fresh)
        for (const auto &p : context.points) {
            // Ids are compared without regard to case, ports exactly.
            if (!p.node || !EqualsNoCase(n.dest.oid, p.id) || n.dest.channel != p.port)
                continue;
            WND_SPATH_NODE joined;
            joined.src = n.src;
            joined.dest = p.node->dest;
            joined.routing = n.routing;
            // For a point at the node's end nothing is kept, so the fresh hops lead straight to
            // the old destination.
            joined.routing.insert(joined.routing.end(), p.kept.begin(), p.kept.end());
            road.push_back(std::move(joined));
        }
    return road;
}

} // namespace qsv
