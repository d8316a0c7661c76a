// The search per target group: device targets are sorted into cube parts,
// processors (with their display parts) and everything else, and each group
// is searched the way that fits it; input-port targets are searched one
// (device, input) pair at a time. Groups are ordered by device id, never by
// address, so the first-success search gives the same roads on every run.
//
// Every layer appends whole roads to the caller's list and answers one
// result code; a failure empties the list. The held hops of every target
// stay in the query's list until the query ends, so a later target cannot
// take what an earlier one uses.
#include "groups_p.h"

#include <algorithm>

namespace seekpath {

namespace {

bool Ok(SPATHRESULT r) { return SPathStatus(r) == kSPathOk; }

bool IsCubePart(int type) { return type == RT_CUBELOOP || type == RT_CUBEINTERFACE || type == RT_CUBEWND; }
bool IsProcessorPart(int type) { return type == RT_PROCESSOR || type == RT_PROCDISPLAY; }

// The processor entry of a road: the hop where the signal enters a
// processor (the first, or with last=true the last, processor hop that does
// not leave as IP video), else the first hop entered over BILX.
struct Entry {
    std::shared_ptr<CSPathDevice> node;
    int inport = -1;
    int hop = -1; // index into the road's hops; -1: no entry hop
};

Entry FindProcessorEntry(const WND_SPATH_NODE &road, bool last, bool &retry)
{
    Entry e;
    e.inport = static_cast<int>(road.dest.channel);
    const int out = road.dest.channeloutput;
    if (out == SO_BRELO || out == SO_APP || out == SO_APPWEB)
        retry = true;
    int index = 0;
    for (const SPATH_ROUTING &h : road.routing) {
        if (h.type == RT_PROCESSOR && h.outportoutput != SO_IPVIDEO) {
            e.hop = index;
            if (!last)
                break;
        } else if (e.hop < 0 && h.inportoutput == SO_BILX && h.outportoutput != SO_IPVIDEO) {
            e.hop = index;
            break;
        }
        ++index;
    }
    const std::wstring &id = e.hop >= 0 ? std::next(road.routing.begin(), e.hop)->oid : road.dest.oid;
    if (e.hop >= 0)
        e.inport = static_cast<int>(std::next(road.routing.begin(), e.hop)->inport);
    e.node = CSPathVistor::Instance().Find(id);
    return e;
}

// A road x found from a processor input, continued from road c: c's source
// end and hops up to (not including) its entry hop, then x's hops.
WND_SPATH_NODE JoinAtEntry(const WND_SPATH_NODE &x, const WND_SPATH_NODE &c, int entryHop)
{
    WND_SPATH_NODE j;
    j.src = c.src;
    j.dest = x.dest;
    auto entry = std::next(c.routing.begin(), entryHop);
    j.routing.assign(c.routing.begin(), entry);
    auto first = j.routing.insert(j.routing.end(), x.routing.begin(), x.routing.end());
    if (first != j.routing.end())
        first->inportoutput = entry->inportoutput;
    return j;
}

// Runs a search from one input port of a node: the road end becomes that
// input's virtual source for the duration, with fresh used-port, tried-input
// and on-road sets (the failure sets of the outer search are about roads
// from the query's source).
class PortStart {
public:
    PortStart(SearchContext &ctx, const std::shared_ptr<CSPathDevice> &node, int port,
              const std::map<const CSPathDevice *, unsigned> *floor)
        : ctx_(ctx), source_(node, port)
    {
        saved_.source = ctx.source;
        saved_.source_node = ctx.source_node;
        saved_.end_node = ctx.end_node;
        saved_.end_port = ctx.end_port;
        saved_.bilx_floor = ctx.bilx_floor;
        saved_.used.swap(ctx.used);
        saved_.tried.swap(ctx.tried);
        saved_.on_road.swap(ctx.on_road);
        ctx.source = nullptr;
        ctx.source_node.reset();
        ctx.end_node = source_.virtual_node.get();
        ctx.end_port = -1;
        ctx.bilx_floor = floor;
    }
    ~PortStart()
    {
        ctx_.source = saved_.source;
        ctx_.source_node = saved_.source_node;
        ctx_.end_node = saved_.end_node;
        ctx_.end_port = saved_.end_port;
        ctx_.bilx_floor = saved_.bilx_floor;
        ctx_.used.swap(saved_.used);
        ctx_.tried.swap(saved_.tried);
        ctx_.on_road.swap(saved_.on_road);
    }
    PortStart(const PortStart &) = delete;
    PortStart &operator=(const PortStart &) = delete;
    int FirstOutput() const { return source_.first_output; }

private:
    SearchContext &ctx_;
    SPATH_INPORT_SOURCE source_;
    SearchContext saved_;
};

void ClearSource(WND_SPATH_PORT &src)
{
    src.oid.clear();
    src.type = 0;
    src.channel = static_cast<uint32_t>(-1);
    src.channeloutput = 0;
}

// The roads from (node, inport) to each target, grouped by the targets'
// processor keys (exact comparison); the dead devices are forgotten after
// each key group. The roads' source ends are left empty: the caller joins
// them to the road that reaches the input.
SPATHRESULT FindRoadsFromProcessorPort(SearchContext &ctx, const std::shared_ptr<CSPathDevice> &node, int inport,
                                       const TargetGroup &targets, std::list<WND_SPATH_NODE> &out, HeldHops &held,
                                       const std::map<const CSPathDevice *, unsigned> *floor)
{
    std::map<std::wstring, std::vector<std::shared_ptr<CSPathDevice>>> byKey;
    for (const auto &[id, t] : targets)
        byKey[t->key].push_back(t);
    SPATHRESULT status = kNoRoad;
    std::list<WND_SPATH_NODE> all;
    for (const auto &[key, group] : byKey) {
        for (const auto &t : group) {
            std::list<WND_SPATH_NODE> found, extra;
            {
                PortStart start(ctx, node, inport, floor);
                status = ExpandDevice(ctx, t, -1, found, held, nullptr, 0, &extra);
            }
            if (!Ok(status)) {
                out.clear();
                return status;
            }
            for (WND_SPATH_NODE &r : found)
                ClearSource(r.src);
            for (WND_SPATH_NODE &r : extra) {
                ClearSource(r.src);
                r.src.model.clear();
            }
            all.splice(all.end(), found);
            all.splice(all.end(), extra);
        }
        ctx.dead.clear();
    }
    if (Ok(status))
        out.splice(out.end(), all);
    return status;
}

// The joint search's state for one call.
struct Joint {
    SearchContext &ctx;
    std::list<WND_SPATH_NODE> &roads;
    HeldHops &held;
    bool retry = false;

    // Serves every target of T from the processor entries of the roads R;
    // copies of the new roads go to O when given. A road without a processor
    // entry hop has nothing to cut at and is passed over; when every road is
    // passed over, T is not served and the group is searched target by
    // target instead.
    // sameProcessor: T are parts of the processor the roads enter first,
    // served from that entry without BILX floors.
    SPATHRESULT Spread(const std::list<WND_SPATH_NODE> &R, const TargetGroup &T, std::list<WND_SPATH_NODE> *O,
                       bool sameProcessor = false)
    {
        std::map<const CSPathDevice *, unsigned> floor;
        bool served = T.empty();
        for (const WND_SPATH_NODE &r : R) {
            ctx.dead.clear();
            Entry e = FindProcessorEntry(r, !sameProcessor, retry);
            if (e.hop < 0 || !e.node)
                continue;
            ctx.reached.insert(e.node.get());
            ctx.upstream.insert(e.node.get());
            std::list<WND_SPATH_NODE> out;
            SPATHRESULT st =
                FindRoadsFromProcessorPort(ctx, e.node, e.inport, T, out, held, sameProcessor ? nullptr : &floor);
            if (!Ok(st)) {
                roads.clear();
                return st;
            }
            served = true;
            for (const WND_SPATH_NODE &x : out) {
                WND_SPATH_NODE j = JoinAtEntry(x, r, e.hop);
                if (R.size() > 1 && !sameProcessor) {
                    for (const SPATH_ROUTING &h : j.routing) {
                        if (h.type != RT_PROCESSOR || h.inportoutput != SO_BILX)
                            continue;
                        if (auto n = CSPathVistor::Instance().Find(h.oid))
                            floor[n.get()] = h.inport;
                    }
                }
                if (O)
                    O->push_back(j);
                roads.push_back(std::move(j));
            }
        }
        if (!served) {
            retry = true;
            roads.clear();
            return kNoRoad;
        }
        return kOk;
    }
};

} // namespace

bool GroupTargets(const std::set<SPATH_DEVICE_KEY> &targets, TargetGroup &cube, TargetGroup &processors,
                  TargetGroup &other, std::set<std::wstring> &cubeKeys, std::set<std::wstring> &processorKeys)
{
    CSPathVistor &f = CSPathVistor::Instance();
    for (const SPATH_DEVICE_KEY &key : targets) {
        std::shared_ptr<CSPathDevice> node = key.id ? f.Find(*key.id) : nullptr;
        if (!node || node->deleted) {
            cube.clear();
            processors.clear();
            other.clear();
            return false;
        }
        if (IsCubePart(node->type)) {
            cube[node->id] = node;
            cubeKeys.insert(node->key);
        } else if (IsProcessorPart(node->type)) {
            processors[node->id] = node;
            processorKeys.insert(node->key);
        } else {
            other[node->id] = node;
        }
    }
    return true;
}

int GetCubePortSignalCount(const std::wstring &id, int port)
{
    std::shared_ptr<CSPathDevice> node = CSPathVistor::Instance().Find(id);
    if (!node || node->type != RT_CUBEINTERFACE)
        return 1;
    return node->port_signal_count ? node->port_signal_count(node->id, static_cast<unsigned>(port)) : 1;
}

SPATHRESULT SeekFurtherRoads(SearchContext &outer, const std::wstring &upId, int upPort, int count,
                             const std::shared_ptr<CSPathDevice> &down, std::list<WND_SPATH_NODE> &roads,
                             HeldHops &held, std::set<int> filter)
{
    std::shared_ptr<CSPathDevice> up = CSPathVistor::Instance().Find(upId);
    if (!up)
        return count > 0 ? kNoRoad : kOk;
    // Fresh failure sets: these roads end at U's port, not at the query's
    // source. The bounds are the outer search's. Dead devices and used
    // ports hold for every run; the inputs a rule refused and the inputs
    // chosen at paired-input devices are asked afresh by each run, since the
    // runs before it changed what is captured.
    SearchContext ctx;
    ctx.end_node = up.get();
    ctx.end_port = upPort;
    ctx.depth_limit = outer.depth_limit;
    ctx.step_budget = outer.step_budget - outer.steps;
    HeldHops accumulated;
    std::list<WND_SPATH_NODE> found;
    SPATHRESULT status = kOk;
    while (count > 0) {
        HeldHops run;
        std::list<WND_SPATH_NODE> one;
        ctx.tried.clear();
        ctx.paired.clear();
        status = ExpandDevice(ctx, down, -1, one, run, &filter);
        if (!Ok(status))
            break;
        --count;
        // Each further road enters the target by an input of its own.
        for (const WND_SPATH_NODE &r : one)
            filter.insert(static_cast<int>(r.dest.channel));
        accumulated.splice(accumulated.end(), run);
        found.splice(found.end(), one);
        ctx.on_road.clear();
    }
    outer.steps += ctx.steps;
    outer.exhausted = outer.exhausted || ctx.exhausted;
    if (count > 0) {
        roads.clear();
        return kNoRoad;
    }
    held.splice(held.end(), accumulated);
    roads.splice(roads.end(), found);
    return kOk;
}

SPATHRESULT FindCubePartRoads(SearchContext &ctx, const TargetGroup &group, const std::set<std::wstring> &keys,
                              std::list<WND_SPATH_NODE> &roads, HeldHops &held)
{
    std::set<const CSPathDevice *> visited;
    ctx.upstream.clear();
    for (const auto &[id, t] : group)
        t->CollectUpstream(keys, visited, ctx.upstream);
    std::list<WND_SPATH_NODE> extra;
    SPATHRESULT status = kNoRoad;
    for (const auto &[id, t] : group) {
        std::list<WND_SPATH_NODE> found;
        status = ExpandDevice(ctx, t, -1, found, held, nullptr, 0, &extra);
        if (!Ok(status)) {
            roads.clear();
            return status;
        }
        if (t->type == RT_CUBEWND) {
            for (const WND_SPATH_NODE &r : found) {
                auto first = std::find_if(r.routing.begin(), r.routing.end(),
                                          [](const SPATH_ROUTING &h) { return h.type == RT_CUBEINTERFACE; });
                if (first == r.routing.end())
                    continue;
                const int n = GetCubePortSignalCount(first->oid, static_cast<int>(first->inport));
                if (n == 0)
                    break;
                if (n == 1)
                    continue;
                auto last = std::find_if(r.routing.rbegin(), r.routing.rend(),
                                         [](const SPATH_ROUTING &h) { return h.type == RT_CUBEINTERFACE; });
                std::list<WND_SPATH_NODE> further;
                status = SeekFurtherRoads(ctx, last->oid, static_cast<int>(last->outport), n - 1, t, further, held,
                                          {static_cast<int>(r.dest.channel)});
                if (!Ok(status)) {
                    roads.clear();
                    return status;
                }
                // Every further road takes the found road's hops up to and
                // including the last cube interface: the place where they part.
                const auto cut = last.base();
                for (const WND_SPATH_NODE &s : further) {
                    WND_SPATH_NODE j;
                    j.src = r.src;
                    j.dest = s.dest;
                    j.routing.assign(r.routing.begin(), cut);
                    j.routing.insert(j.routing.end(), s.routing.begin(), s.routing.end());
                    roads.push_back(std::move(j));
                }
            }
        }
        roads.splice(roads.end(), found);
    }
    roads.splice(roads.end(), extra);
    return status;
}

SPATHRESULT FindRoadsForEachTarget(SearchContext &ctx, const TargetGroup &group, std::list<WND_SPATH_NODE> &roads,
                                   HeldHops &held)
{
    std::list<WND_SPATH_NODE> gathered;
    SPATHRESULT status = kNoRoad;
    for (const auto &[id, t] : group) {
        std::list<WND_SPATH_NODE> found, extra;
        status = ExpandDevice(ctx, t, -1, found, held, nullptr, 0, &extra);
        if (!Ok(status)) {
            roads.clear();
            return status;
        }
        // The first target's further roads come before what the list held.
        gathered.splice(gathered.end(), extra);
        gathered.splice(gathered.end(), roads);
        gathered.splice(gathered.end(), found);
    }
    if (Ok(status))
        roads.splice(roads.end(), gathered);
    return status;
}

SPATHRESULT FindProcessorTargetRoads(SearchContext &ctx, TargetGroup rest, std::list<WND_SPATH_NODE> &roads,
                                     HeldHops &outerHeld, bool &retry)
{
    // The group's captures are handed to the query only when the group
    // succeeds, so a search target by target after a failure starts free.
    HeldHops held;
    // Phase 1: a full road to the first target that can be reached.
    std::list<WND_SPATH_NODE> found;
    SPATHRESULT status = kNoRoad;
    for (auto it = rest.begin(); it != rest.end(); ++it) {
        std::list<WND_SPATH_NODE> extra;
        found.clear();
        status = ExpandDevice(ctx, it->second, -1, found, held, nullptr, 0, &extra);
        if (Ok(status)) {
            found.splice(found.end(), extra);
            rest.erase(it);
            break;
        }
    }
    if (!Ok(status))
        return kNoRoad;
    if (rest.empty()) {
        roads.splice(roads.end(), found);
        outerHeld.splice(outerHeld.end(), held);
        retry = false;
        return kOk;
    }

    // Phase 2: the other targets are served from the processors the found
    // roads enter.
    Joint joint{ctx, roads, held};
    for (const CSPathDevice *n : ctx.reached)
        ctx.upstream.erase(n);
    bool bilx = false;
    std::shared_ptr<CSPathDevice> entered;
    for (const WND_SPATH_NODE &r : found) {
        Entry e = FindProcessorEntry(r, false, joint.retry);
        entered = e.node;
        roads.push_back(r);
        for (const SPATH_ROUTING &h : r.routing)
            bilx = bilx || (h.inportoutput == SO_BILX && h.outportoutput != SO_IPVIDEO);
    }
    TargetGroup same;
    if (entered) {
        for (auto it = rest.begin(); it != rest.end();) {
            if (EqualNoCase(it->second->key, entered->key)) {
                same.insert(*it);
                it = rest.erase(it);
            } else {
                ++it;
            }
        }
    }
    status = kOk;
    if (!rest.empty()) {
        std::list<WND_SPATH_NODE> copies;
        const std::list<WND_SPATH_NODE> *from = &found;
        if (!bilx) {
            TargetGroup first{*rest.begin()};
            status = joint.Spread(found, first, &copies);
            if (Ok(status)) {
                rest.erase(rest.begin());
                from = &copies;
            }
        }
        if (Ok(status) && !rest.empty())
            status = joint.Spread(*from, rest, nullptr);
    }
    if (Ok(status) && !same.empty())
        status = joint.Spread(found, same, nullptr, true);
    retry = joint.retry;
    if (!Ok(status)) {
        // Targets that no processor entry of the first road reaches (parts
        // of processors fed side by side, not in cascade) still have roads
        // of their own: the group is searched target by target.
        if (SPathStatus(status) == kSPathNoRoad)
            retry = true;
        roads.clear();
        return status;
    }
    outerHeld.splice(outerHeld.end(), held);
    return status;
}

SPATHRESULT FindRoadsToDevices(SearchContext &ctx, const std::set<SPATH_DEVICE_KEY> &targets,
                               std::list<WND_SPATH_NODE> &roads, HeldHops &held)
{
    TargetGroup cube, processors, other;
    std::set<std::wstring> cubeKeys, processorKeys;
    GroupTargets(targets, cube, processors, other, cubeKeys, processorKeys);
    SPATHRESULT status = MakeSPathResult(kSPathNoTarget);
    const bool noFurther = ctx.no_further;
    if (!cube.empty()) {
        ctx.reached.clear();
        ctx.no_further = false;
        status = FindCubePartRoads(ctx, cube, cubeKeys, roads, held);
        if (!Ok(status)) {
            roads.clear();
            return status;
        }
    }
    if (!processors.empty()) {
        std::set<const CSPathDevice *> visited;
        ctx.upstream.clear();
        ctx.reached.clear();
        ctx.no_further = false;
        for (const auto &[id, t] : processors)
            t->CollectUpstream(processorKeys, visited, ctx.upstream);
        // The group's roads are kept apart until it succeeds: a failed joint
        // search must not take the cube parts' roads with it.
        std::list<WND_SPATH_NODE> own;
        bool retry = false;
        status = FindProcessorTargetRoads(ctx, processors, own, held, retry);
        if (!Ok(status)) {
            ctx.dead.clear();
            own.clear();
            if (retry && !ctx.exhausted)
                status = FindRoadsForEachTarget(ctx, processors, own, held);
        }
        if (!Ok(status)) {
            roads.clear();
            return status;
        }
        roads.splice(roads.end(), own);
    }
    if (!other.empty()) {
        ctx.reached.clear();
        ctx.upstream.clear();
        ctx.no_further = noFurther;
        status = FindRoadsForEachTarget(ctx, other, roads, held);
        if (!Ok(status))
            roads.clear();
    }
    ctx.no_further = noFurther;
    return status;
}

SPATHRESULT FindRoadsToInports(SearchContext &ctx, const std::set<SPATH_PORT_KEY> &targets,
                               std::list<WND_SPATH_NODE> &roads, HeldHops &held, FailedTargets *failed)
{
    CSPathVistor &f = CSPathVistor::Instance();
    SPATHRESULT status = MakeSPathResult(kSPathNoTarget);
    ctx.upstream.clear();
    for (const SPATH_PORT_KEY &key : targets) {
        std::shared_ptr<CSPathDevice> node = key.id ? f.Find(*key.id) : nullptr;
        if (!node || node->deleted) {
            roads.clear();
            return MakeSPathResult(kSPathNoTarget);
        }
        std::list<WND_SPATH_NODE> found, extra;
        status = ExpandDevice(ctx, node, key.port, found, held, nullptr, 0, &extra);
        if (!Ok(status)) {
            if (failed)
                failed->insert({node.get(), key.port});
            roads.clear();
            return status;
        }
        roads.splice(roads.end(), found);
        roads.splice(roads.end(), extra);
    }
    return status;
}

SPATHRESULT FindRoadsFromPorts(SearchContext &ctx, const std::set<SPATH_PORT_KEY> &targets,
                               std::list<WND_SPATH_NODE> &roads, HeldHops &held, FailedTargets &failed)
{
    if (targets.empty())
        return kNoRoad;
    CSPathVistor &f = CSPathVistor::Instance();
    // Dropped, and so released, unless every target is served.
    HeldHops taken;
    std::list<WND_SPATH_NODE> gathered;
    for (const SPATH_PORT_KEY &key : targets) {
        std::shared_ptr<CSPathDevice> node = key.id ? f.Find(*key.id) : nullptr;
        if (!node || node->deleted || failed.count({node.get(), key.port})) {
            roads.clear();
            return MakeSPathResult(kSPathNoTarget);
        }
        std::list<WND_SPATH_NODE> found;
        SPATHRESULT status = EnterRoad(ctx, node, key.port, found, taken);
        if (!Ok(status)) {
            failed.insert({node.get(), key.port});
            roads.clear();
            return status;
        }
        gathered.splice(gathered.end(), found);
    }
    held.splice(held.end(), taken);
    roads.splice(roads.end(), gathered);
    return kOk;
}

} // namespace seekpath
