// The road search: from each target device upstream, depth first, one device
// per level, to the search's source. While a road is explored every output on
// it is captured with the input tried (a held hop), so deeper levels and the
// rules see the road as taken; a failed branch destroys its held hops and so
// gives its captures back. Failures are remembered for the whole search
// (dead devices, used ports, tried inputs) so no branch is explored twice.
// The first complete road the rules approve wins; roads are not ranked.
//
// Every search carries a depth limit and a step budget: a graph with cycles
// or an enormous fan-in ends with status 0x1003 and a debug-log line instead
// of running without end.
#include "search_p.h"

using namespace seekpath;

namespace {

bool IsIpVideo(int s) { return s == SO_IPVIDEO || s == SO_IPVIDEO_4K; }

// A processor output that carries IP video is never fed by an APP, BRELO
// or IP-video join (APPWEB only feeds a preview road).
bool RefusedByIpVideoOutput(const CSPathDevice &d, int out, int s, int previewMode)
{
    if (d.type != RT_PROCESSOR)
        return false;
    if (!IsIpVideo(out) && out != SO_IPVIDEO_PREVIEW && out != SO_IPVIDEO_ECHO)
        return false;
    return s == SO_APP || (s == SO_APPWEB && previewMode == 0) || s == SO_BRELO || IsIpVideo(s);
}

// In an ordinary road an IP-video join from a dyrk-family device is not
// taken from its preview channels.
bool IsDyrkPreviewJoin(const link_device &u, const CSPathDevice *e, int s, int previewMode, const SPathSource *source)
{
    if (!IsIpVideo(s) || previewMode != 0 || !e || !e->dyrk_family)
        return false;
    return (u.port & 0x0FE00000) == 0x0FE00000 || u.GetSignalOutput(source) == SO_IPVIDEO_PREVIEW;
}

void SetInput(SPATH_ROAD_PIECE &held, int input, const std::wstring &linkName = {})
{
    if (held.captured)
        held.join->ReleaseOutLink(static_cast<int>(held.hop->inport));
    held.hop->inport = static_cast<uint32_t>(input);
    held.hop->label = linkName;
    held.join->CaptureOutLink(input);
    held.captured = true;
}

SPathHopInfo InfoOfRoadEnd(const WND_SPATH_NODE &road, IGenSPathHeadwater *gen)
{
    if (!road.routing.empty()) {
        const SPATH_ROUTING &h = road.routing.back();
        return {&h.oid,         &h.model,        h.type, static_cast<int>(h.outport), static_cast<int>(h.inport),
                h.inportoutput, h.outportoutput, gen};
    }
    return {&road.src.oid,
            &road.src.model,
            road.src.type,
            static_cast<int>(road.src.channel),
            -1,
            road.src.channeloutput,
            road.src.channeloutput,
            gen};
}

int SignalOfRoad(const WND_SPATH_NODE &road)
{
    return road.routing.empty() ? road.src.channeloutput : road.routing.back().outportoutput;
}

} // namespace

namespace seekpath {

void SearchContext::Log(const wchar_t *what) const
{
    auto &log = CSPathVistor::Instance().debug_log;
    if (log && log->IsEnable())
        log->LogTextW(what);
}

bool SearchContext::Spend(int depth)
{
    if (exhausted)
        return false;
    if (++steps > step_budget || depth > depth_limit) {
        exhausted = true;
        Log(L"path finder: search stopped, its depth limit or step budget ran out");
        return false;
    }
    return true;
}

const CSPathDevice *SearchContext::EndDevice() const
{
    if (end_node)
        return end_node;
    return end_kind == End::Source ? source_node.get() : nullptr;
}

bool SearchContext::MarkBoxesAllowed() const
{
    if (end_node)
        return false;
    if (end_kind == End::SourceBox)
        return true;
    return end_kind == End::Source && source && source_flag;
}

bool SearchContext::IsEnd(const link_device &p, const CSPathDevice *d, int &input, int &inputSignal) const
{
    input = -1;
    if (end_kind != End::Source && !end_node) {
        if (!d || end_excluded.count({d, p.port}))
            return false;
        if (end_kind == End::SourceBox)
            return d->type == RT_MARK_BOX || d->switch_flag;
        unsigned port = static_cast<unsigned>(-1);
        if (!d->FindMultiScreenInport(windows, window_texts, used_inputs, port, inputSignal))
            return false;
        if (port == static_cast<unsigned>(-1))
            return true;
        if (!p.IsUsableInput(port))
            return false;
        input = static_cast<int>(port);
        return true;
    }
    if (end_node)
        return d == end_node && p.port == end_port;
    if (!source)
        return false;
    const bool device = source_node && d == source_node.get();
    return (device || p.MatchSource(*source)) && p.port == source->port;
}

// One level upstream: P is an output port (or a signal) of device D; which
// input of D shall feed it.
SPATHRESULT SeekFurtherChannels(SearchContext &ctx, const link_device &p, const std::shared_ptr<CSPathDevice> &u,
                                int input, int count, std::list<WND_SPATH_NODE> &further, HeldHops &held, int depth);

SPATHRESULT SeekRoadUpstream(SearchContext &ctx, const link_device &p, std::list<WND_SPATH_NODE> &roads,
                             std::list<WND_SPATH_NODE> &extra, HeldHops &held, int depth)
{
    if (!ctx.Spend(depth))
        return kNoRoad;
    CSPathVistor &f = CSPathVistor::Instance();
    std::shared_ptr<CSPathDevice> d = p.LockDevice();
    if (d && ctx.on_road.count(d.get()))
        return kNoRoad;

    const bool signal = p.GetDeviceType() == RT_SIGNAL;
    int endInput = -1, endSignal = 0;
    if (ctx.IsEnd(p, d.get(), endInput, endSignal)) {
        roads.clear();
        roads.emplace_back();
        WND_SPATH_PORT &src = roads.back().src;
        src.model = p.GetModel();
        src.channeloutput = p.GetSignalOutput(ctx.source);
        if (signal) {
            if (p.kind != link_device::FixedOutput && src.channeloutput == 0) {
                int output = 0;
                std::wstring model;
                bool known = ctx.source ? f.SignalOfSource(*ctx.source, output, model, nullptr, nullptr)
                                        : f.SignalOutputAndModel(p.GetId(), output, model);
                if (!known)
                    return MakeSPathResult(kSPathBadSource);
                src.channeloutput = output;
                src.model = model;
            }
            const bool placeholder = p.kind != link_device::DevicePort && p.kind != link_device::FixedOutput;
            src.oid = placeholder && ctx.source && ctx.source->id ? *ctx.source->id : p.GetId();
            src.type = RT_SIGNAL;
            src.channel = static_cast<uint32_t>(p.kind == link_device::MatrixInput ? p.found_input : p.port);
        } else if (d && d->host_device) {
            src.oid = d->id;
            src.type = d->type;
            src.channel = static_cast<uint32_t>(p.port);
        }
        if (endInput >= 0 && d) {
            // The road starts inside the decoder: its input is captured.
            SPATH_ROUTING hop;
            hop.oid = d->id;
            hop.type = d->type;
            hop.model = d->model;
            hop.inport = static_cast<uint32_t>(endInput);
            hop.inportoutput = endSignal;
            hop.outport = static_cast<uint32_t>(p.port);
            hop.outportoutput = p.GetSignalOutput(ctx.source);
            roads.back().routing.push_back(hop);
            auto piece = std::make_unique<SPATH_ROAD_PIECE>(p);
            SetInput(*piece, endInput);
            held.push_back(std::move(piece));
        }
        return MakeSPathResult(kSPathOk);
    }
    if (signal || !d)
        return kNoRoad;
    if (d->rule && !d->rule->IsEnable()) {
        ctx.dead.insert(d.get());
        return kNoRoad;
    }

    ctx.on_road.insert(d.get());
    // D's rule names the models it supports; the IP-video switch node
    // collects with the sets of the level below instead.
    std::set<std::wstring> models, secondModels;
    if (d->rule)
        d->rule->GetSupportModel(models, &secondModels, ctx.source_flag);
    const bool switchNode = d == f.ipvideo_node;
    link_device::CandidateContext cc;
    cc.allow_special_ip = ctx.relax || ctx.port_flag;
    cc.source = ctx.source;
    cc.blocked = &ctx.dead;
    cc.collected = &ctx.reached;
    cc.supported_models = switchNode ? ctx.models : &models;
    cc.second_models = switchNode ? ctx.second_models : &secondModels;
    std::list<link_device::Candidate> candidates;
    p.GetUpstreamSteps(cc, candidates, ctx.Restrict(), &ctx.upstream, ctx.preview_mode, ctx.channels_served,
                       ctx.EndDevice());
    // The levels above learn whether P is a special IP channel.
    const std::shared_ptr<dynamic_outport_link> &outLink = p.GetOutLink();
    const bool portFlagAbove = outLink && outLink->special_ip;

    auto h = std::make_unique<SPATH_ROAD_PIECE>(p);
    HeldHops upstream;
    std::list<WND_SPATH_NODE> upstreamExtra;
    SPATHRESULT status = kNoRoad;
    // A paired-input device takes both inputs of a pair or neither: once
    // the path chose one, only its partner's pair stays open.
    auto pairedAt = ctx.paired.find(d.get());
    const int pairedBefore = pairedAt != ctx.paired.end() ? pairedAt->second : -1;
    const int allowedPair = d->dwez310x && pairedBefore >= 0 ? (pairedBefore - 1) / 2 : -1;
    const int outSignal = p.GetSignalOutput(ctx.source);
    if (d->type == RT_DVS)
        ctx.dvs_on_road.insert(d.get());
    // A road passes at most one mark box: above one, no other is taken.
    const bool markBefore = ctx.mark_box_passed;
    if (d->type == RT_MARK_BOX)
        ctx.mark_box_passed = true;
    const bool markBoxes = ctx.MarkBoxesAllowed() && !ctx.mark_box_passed;
    for (const link_device::Candidate &c : candidates) {
        if (ctx.exhausted)
            break;
        const link_device &u = *c.step;
        std::shared_ptr<CSPathDevice> e = u.LockDevice();
        const int i = c.input;
        const int s = u.GetSignalOutput(ctx.source);
        if (e && e->type == RT_MARK_BOX && !markBoxes)
            continue;
        if (ctx.bilx_floor && s == SO_BILX) {
            auto floor = ctx.bilx_floor->find(d.get());
            if (floor != ctx.bilx_floor->end() && static_cast<unsigned>(i) < floor->second)
                continue;
        }
        if (e && ctx.excluded.count(e.get()))
            continue;
        if (e && ctx.used.count({e.get(), u.port}))
            continue;
        if (IsDyrkPreviewJoin(u, e.get(), s, ctx.preview_mode, ctx.source) ||
            RefusedByIpVideoOutput(*d, outSignal, s, ctx.preview_mode))
            continue;
        if (allowedPair >= 0 && (i - 1) / 2 != allowedPair)
            continue;
        if (e && ctx.dead.count(e.get()))
            continue;
        if (ctx.tried.count({d.get(), i}))
            continue;
        if (IsIpVideo(s) && e) {
            std::list<const CSPathDevice *> path(ctx.on_road.begin(), ctx.on_road.end());
            if (e->SharesGroupWith(path)) {
                ctx.used.insert({e.get(), u.port});
                continue;
            }
        }

        upstream.clear();
        upstreamExtra.clear();
        roads.clear();
        SetInput(*h, i, c.text);
        // The levels above see the input chosen here; the private dead set of
        // a paired device is given back when the candidate ends.
        std::set<const CSPathDevice *> deadBefore;
        const bool pairs = d->dwez310x;
        if (pairs) {
            deadBefore = ctx.dead;
            ctx.paired[d.get()] = i;
        }
        const bool portFlag = ctx.port_flag;
        const std::set<std::wstring> *modelsBelow = ctx.models, *secondBelow = ctx.second_models;
        ctx.port_flag = portFlagAbove;
        ctx.models = &models;
        ctx.second_models = &secondModels;
        status = SeekRoadUpstream(ctx, u, roads, upstreamExtra, upstream, depth + 1);
        ctx.port_flag = portFlag;
        ctx.models = modelsBelow;
        ctx.second_models = secondBelow;
        if (pairs) {
            ctx.dead.swap(deadBefore);
            if (pairedBefore < 0)
                ctx.paired.erase(d.get());
            else
                ctx.paired[d.get()] = pairedBefore;
        }
        if (SPathStatus(status) != kSPathOk) {
            if (e && e->bx20_matrix && SPathStatus(status) == kSPathEncoderModel) {
                ctx.dead.insert(e.get());
                break;
            }
            continue;
        }
        const int n = d->GetPortSignalCount(i);
        if (n <= 0) {
            // No output of D carries this input: nothing to hand up.
            status = kNoRoad;
            continue;
        }
        if (n >= 2 && ctx.first_device && !ctx.no_further) {
            // Input i occupies n outputs of D: the other n - 1 must each
            // reach the first step's device too, or this candidate fails.
            ctx.reached.insert(d.get());
            std::list<WND_SPATH_NODE> further;
            status = SeekFurtherChannels(ctx, p, d, i, n - 1, further, upstream, depth + 1);
            ctx.channels_served = SPathStatus(status) == kSPathOk;
            if (!ctx.channels_served) {
                // The DVS devices of this path cannot serve the channels.
                ctx.excluded.insert(ctx.dvs_on_road.begin(), ctx.dvs_on_road.end());
                upstream.clear();
                continue;
            }
            for (const WND_SPATH_NODE &r : roads) {
                for (const WND_SPATH_NODE &f : further) {
                    WND_SPATH_NODE joined = f;
                    joined.src = r.src;
                    joined.routing = r.routing;
                    if (d->host_device) {
                        SPATH_ROUTING hop;
                        hop.oid = d->id;
                        hop.type = d->type;
                        hop.model = d->model;
                        hop.inport = static_cast<uint32_t>(i);
                        hop.label = c.text;
                        hop.inportoutput = SignalOfRoad(r);
                        hop.outport = f.src.channel;
                        hop.outportoutput = f.src.channeloutput;
                        joined.routing.push_back(hop);
                    }
                    joined.routing.insert(joined.routing.end(), f.routing.begin(), f.routing.end());
                    upstreamExtra.push_back(std::move(joined));
                }
            }
        }

        h->hop->outportoutput = p.GetSignalOutput(ctx.source);
        ctx.reached.insert(d.get());
        if (d->host_device) {
            CGenSPathHeadwater1 gen(&roads, ctx.source);
            for (WND_SPATH_NODE &r : roads) {
                if (r.dest.type != 0)
                    continue;
                const int sig = SignalOfRoad(r);
                r.dest.channeloutput = sig;
                h->hop->inportoutput = sig;
                SPathHopInfo up = InfoOfRoadEnd(r, &gen);
                std::shared_ptr<CSPathDevice> blocker;
                status = d->CheckLinkAt(i, sig, p.port, h->hop->outportoutput, *up.id, up.type, up, &blocker);
                if (SPathStatus(status) != kSPathOk) {
                    if (blocker && !blocker->vethi_ipvideo_out && up.inport != -1 && up.outport != -1 &&
                        SPathStatus(status) == kSPathOutputUsed)
                        ctx.used.insert({blocker.get(), up.outport});
                    upstream.clear();
                    upstreamExtra.clear();
                    roads.clear();
                    break;
                }
                r.routing.push_back(*h->hop);
            }
        }
        const uint32_t st = SPathStatus(status);
        if (st == kSPathOk) {
            upstream.push_back(std::move(h));
            held.splice(held.end(), upstream);
            extra.splice(extra.end(), upstreamExtra);
            break;
        }
        if (st == kSPathOutputUsed)
            ctx.used.insert({d.get(), p.port});
        else if (st == kSPathInputBusy || st == kSPathNoIpVideo)
            ctx.tried.insert({d.get(), i});
        else if (st == kSPathEncoderModel && d->bx20_matrix) {
            ctx.dead.insert(d.get());
            break;
        }
    }

    ctx.on_road.erase(d.get());
    ctx.dvs_on_road.erase(d.get());
    ctx.mark_box_passed = markBefore;
    if (SPathStatus(status) != kSPathOk) {
        roads.clear();
        ctx.channels_served = false;
        // Give P's provisional capture back first: the dead-end test asks
        // whether a road other than this search's uses P, and the level's own
        // capture would make every device tried once look in use, so that no
        // branch is ever pruned and a meshed graph is searched exponentially.
        h.reset();
        upstream.clear();
        if (d.get() != ctx.EndDevice() && !p.IsOutputConstrained() &&
            !ctx.reached.count(d.get()) && d != f.ipvideo_node)
            ctx.dead.insert(d.get());
        if (ctx.exhausted)
            status = kNoRoad;
    }
    return status;
}

// The other outputs of U that input `input` feeds, each reached from the
// first step's device by a search of its own; all of them or none.
SPATHRESULT SeekFurtherChannels(SearchContext &ctx, const link_device &p, const std::shared_ptr<CSPathDevice> &u,
                                int input, int count, std::list<WND_SPATH_NODE> &further, HeldHops &held, int depth)
{
    if (count <= 0)
        return MakeSPathResult(kSPathOk);
    std::list<std::pair<int, std::shared_ptr<dynamic_outport_link>>> candidates;
    u->ListOutportsFor(input, candidates, p.port);

    const std::shared_ptr<CSPathDevice> first = ctx.first_device;
    const int firstInport = ctx.first_inport;
    std::set<int> excluded;
    int expand = -1;
    if (!ctx.from_entry && ctx.first_signal != SO_IPVIDEO && ctx.first_signal != SO_IPVIDEO_4K) {
        auto in = first->inports.find(static_cast<unsigned>(firstInport));
        const bool encoder =
            in != first->inports.end() && !in->second.headwaters.empty() &&
            in->second.headwaters.begin()->IsEncoderVideoOutput(in->second.headwaters.begin()->GetOutLink());
        if (encoder)
            expand = firstInport;
        else
            excluded.insert(firstInport);
    }

    HeldHops won;
    std::list<WND_SPATH_NODE> found;
    // The nested searches end at U's candidate output; they get an on-road
    // set of their own (the outer path holds U and the first device, which
    // the further road must reach), and share the outer search's failure
    // sets, depth and step budget, so nesting cannot run without end.
    const CSPathDevice *outerEnd = ctx.end_node;
    const int outerEndPort = ctx.end_port;
    std::set<const CSPathDevice *> outerOnRoad;
    outerOnRoad.swap(ctx.on_road);
    for (const auto &[port, link] : candidates) {
        if (count == 0 || ctx.exhausted)
            break;
        ctx.end_node = u.get();
        ctx.end_port = port;
        std::list<WND_SPATH_NODE> roads;
        HeldHops step;
        // A search begun at a port continues from that port again; one
        // begun at a target enters it by the inputs the rule above leaves.
        SPATHRESULT r = ctx.from_entry ? EnterRoad(ctx, first, firstInport, roads, step, depth)
                                       : ExpandDevice(ctx, first, expand, roads, step, &excluded, depth);
        ctx.on_road.clear();
        if (SPathStatus(r) != kSPathOk)
            continue;
        --count;
        won.splice(won.end(), step);
        auto hop = std::make_unique<SPATH_ROAD_PIECE>(u, port, link);
        SetInput(*hop, input);
        won.push_back(std::move(hop));
        if (!ctx.from_entry)
            for (const WND_SPATH_NODE &road : roads)
                excluded.insert(static_cast<int>(road.dest.channel));
        found.splice(found.end(), roads);
    }
    ctx.on_road.swap(outerOnRoad);
    ctx.end_node = outerEnd;
    ctx.end_port = outerEndPort;
    if (count != 0)
        return kNoRoad;
    held.splice(held.end(), won);
    further.splice(further.end(), found);
    return MakeSPathResult(kSPathOk);
}

namespace {

// The preferring passes take an output of the upstream device only when it
// is numbered like the input by which the reached source enters that device
// (which needs the source's record); a signal upstream always passes. The
// test needs nothing the search below finds, so it is made before searching.
bool SamePortAsSource(const SearchContext &ctx, const link_device &u, const CSPathDevice *e)
{
    if (!e || e->type == RT_SIGNAL)
        return true;
    const SPathSource *end = ctx.ReportedEnd();
    if (!end || !end->resource)
        return false;
    int q = -1;
    for (const auto &[port, ch] : e->inports)
        if (!ch.headwaters.empty() && ch.headwaters.begin()->GetId() == end->resource->oid)
            q = static_cast<int>(port);
    return q >= 0 && u.port == q;
}

// What the first step keeps across its passes: the target's model sets and
// the dead devices it was given (each pass searches on a copy; only a device
// the target's rule blames is added to them).
struct StepSets {
    std::set<std::wstring> models, second_models;
    std::set<const CSPathDevice *> dead;
};

// One pass of the first step: the roads into one input (or any input) of a
// target, with the collection the context's pass flags give.
SPATHRESULT ExpandPass(SearchContext &ctx, const std::shared_ptr<CSPathDevice> &t, int inport, StepSets &step,
                       std::list<WND_SPATH_NODE> &roads, HeldHops &held, const std::set<int> *excluded, int depth,
                       std::list<WND_SPATH_NODE> *extraOut)
{
    link_device::CandidateContext cc;
    cc.allow_special_ip = ctx.relax;
    // A search that expands no further channels collects encoder outputs of
    // any class at its target.
    cc.collect_option = ctx.no_further;
    cc.source = ctx.source;
    cc.blocked = &ctx.dead;
    cc.collected = &ctx.reached;
    cc.preferred = ctx.Restrict() ? &ctx.upstream : nullptr;
    cc.supported_models = &step.models;
    cc.second_models = &step.second_models;
    CSPathDevice::Buckets buckets;
    if (inport >= 0) {
        t->CollectInportCandidates(inport, ctx.preview_mode, cc, buckets);
    } else {
        std::vector<unsigned> ports;
        for (const auto &[port, ch] : t->inports)
            ports.push_back(port);
        for (unsigned port : ports)
            t->CollectInportCandidates(static_cast<int>(port), ctx.preview_mode, cc, buckets);
    }
    std::list<link_device::Candidate> candidates;
    t->OrderCandidates(buckets, candidates, ctx.preview_mode, nullptr, -1);

    ctx.on_road.insert(t.get());
    ctx.channels_served = false;
    // The level above the target sees a port flag of 0 and the target's
    // model sets (the step gives the caller's values back).
    ctx.port_flag = false;
    ctx.models = &step.models;
    ctx.second_models = &step.second_models;
    const auto outerFirst = ctx.first_device;
    const int outerInport = ctx.first_inport, outerSignal = ctx.first_signal;
    SPATHRESULT status = kNoRoad;
    std::list<WND_SPATH_NODE> extra;
    for (const link_device::Candidate &c : candidates) {
        if (ctx.exhausted)
            break;
        const int p = c.input;
        std::shared_ptr<CSPathDevice> e = c.step->LockDevice();
        // A port filter lists the inputs the step may not take; for joins
        // from a RASK-01 it lists the only inputs they may take.
        if (excluded && e && EqualNoCase(c.step->GetModel(), L"Moravik RASK-01")) {
            if (!excluded->empty() && !excluded->count(p))
                continue;
        } else if (excluded && excluded->count(p)) {
            continue;
        }
        if (ctx.tried.count({t.get(), p}) || (e && ctx.used.count({e.get(), c.step->port})))
            continue;
        if (ctx.prefer_same_port && !SamePortAsSource(ctx, *c.step, e.get()))
            continue;
        HeldHops found;
        roads.clear();
        extra.clear();
        ctx.first_device = t;
        ctx.first_inport = p;
        ctx.first_signal = c.step->GetSignalOutput(ctx.source);
        {
            // Each candidate's search starts with no excluded devices and no
            // DVS on its path (those of a search around this step are given
            // back after it).
            std::set<const CSPathDevice *> outerExcluded, outerDvs;
            outerExcluded.swap(ctx.excluded);
            outerDvs.swap(ctx.dvs_on_road);
            status = SeekRoadUpstream(ctx, *c.step, roads, extra, found, depth + 1);
            ctx.excluded.swap(outerExcluded);
            ctx.dvs_on_road.swap(outerDvs);
        }
        if (SPathStatus(status) != kSPathOk) {
            roads.clear();
            continue;
        }
        CGenSPathHeadwater1 gen(&roads, ctx.source);
        for (WND_SPATH_NODE &r : roads) {
            r.dest.type = t->type;
            if (!t->host_device) {
                r.dest.channel = static_cast<uint32_t>(p);
                if (!r.routing.empty()) {
                    SPATH_ROUTING last = r.routing.back();
                    r.routing.pop_back();
                    r.dest.type = last.type;
                    r.dest.oid = last.oid;
                    r.dest.channel = last.inport;
                    r.dest.channeloutput = last.inportoutput;
                    r.dest.model = last.model;
                } else {
                    r.dest.oid = r.src.oid;
                    r.dest.channeloutput = r.src.channeloutput;
                    r.dest.model = r.src.model;
                }
                continue;
            }
            r.dest.oid = t->id;
            r.dest.channel = static_cast<uint32_t>(p);
            r.dest.model = t->model;
            r.dest.channeloutput = SignalOfRoad(r);
            SPathHopInfo up = InfoOfRoadEnd(r, &gen);
            std::shared_ptr<CSPathDevice> blamed;
            status = t->CheckLinkAt(p, r.dest.channeloutput, -1, 0, *up.id, up.type, up, &blamed);
            if (SPathStatus(status) != kSPathOk) {
                if (blamed && up.inport != -1 && up.outport != -1) {
                    const uint32_t st = SPathStatus(status);
                    if (st == kSPathOutputUsed)
                        ctx.used.insert({blamed.get(), up.outport});
                    else if (st == kSPathEncoderModel || st == kSPathLinkBudget) {
                        ctx.dead.insert(blamed.get());
                        step.dead.insert(blamed.get());
                    }
                    else
                        ctx.tried.insert({blamed.get(), up.inport});
                }
                break;
            }
        }
        if (SPathStatus(status) != kSPathOk) {
            found.clear();
            roads.clear();
            continue;
        }
        held.splice(held.end(), found);
        // The further roads were completed by the searches that found them.
        (extraOut ? *extraOut : roads).splice((extraOut ? *extraOut : roads).end(), extra);
        break;
    }
    ctx.first_device = outerFirst;
    ctx.first_inport = outerInport;
    ctx.first_signal = outerSignal;
    ctx.on_road.erase(t.get());
    return status;
}

// How the running step collects, given back when a nested step ends.
class StepState {
public:
    explicit StepState(SearchContext &ctx)
        : ctx_(ctx), mode_(ctx.preview_mode), relax_(ctx.relax), prefer_(ctx.prefer_same_port), entry_(ctx.from_entry),
          mark_(ctx.mark_box_passed), noFurther_(ctx.no_further), served_(ctx.channels_served),
          portFlag_(ctx.port_flag), first_(ctx.first_device), inport_(ctx.first_inport), signal_(ctx.first_signal),
          models_(ctx.models), secondModels_(ctx.second_models)
    {}
    ~StepState()
    {
        ctx_.preview_mode = mode_;
        ctx_.relax = relax_;
        ctx_.prefer_same_port = prefer_;
        ctx_.from_entry = entry_;
        ctx_.mark_box_passed = mark_;
        ctx_.no_further = noFurther_;
        ctx_.channels_served = served_;
        ctx_.port_flag = portFlag_;
        ctx_.models = models_;
        ctx_.second_models = secondModels_;
        ctx_.first_device = first_;
        ctx_.first_inport = inport_;
        ctx_.first_signal = signal_;
    }
    StepState(const StepState &) = delete;
    StepState &operator=(const StepState &) = delete;

private:
    SearchContext &ctx_;
    int mode_;
    bool relax_, prefer_, entry_, mark_, noFurther_, served_, portFlag_;
    std::shared_ptr<CSPathDevice> first_;
    int inport_, signal_;
    const std::set<std::wstring> *models_, *secondModels_;
};

} // namespace

// The first step, in passes: first only outputs numbered like the source's
// input without and then with relaxed candidates, then any output relaxed.
// A preview node is searched relaxed from the start. Each pass searches on a
// copy of the dead devices the step was given, so what a pass learns is
// dropped with it, and a step nested in a further-channel search adds
// nothing to the dead devices of the search around it; only the devices
// the target's rule blames are kept.
SPATHRESULT ExpandDevice(SearchContext &ctx, const std::shared_ptr<CSPathDevice> &t, int inport,
                         std::list<WND_SPATH_NODE> &roads, HeldHops &held, const std::set<int> *excluded, int depth,
                         std::list<WND_SPATH_NODE> *extraOut)
{
    struct Pass {
        bool relax;
        bool prefer;
    };
    static constexpr Pass kOrdinary[] = {{false, true}, {true, true}, {true, false}};
    static constexpr Pass kPreview[] = {{true, true}, {true, false}};
    const bool preview = t->type == RT_PREVIEW;
    const Pass *first = preview ? std::begin(kPreview) : std::begin(kOrdinary);
    const Pass *last = preview ? std::end(kPreview) : std::end(kOrdinary);

    const StepState outer(ctx);
    ctx.preview_mode = preview ? (ctx.preview_second ? 2 : 1) : 0;
    ctx.from_entry = false;
    ctx.mark_box_passed = false;
    StepSets step;
    if (t->rule)
        t->rule->GetSupportModel(step.models, &step.second_models, false);
    step.dead = ctx.dead;
    SPATHRESULT status = kNoRoad;
    for (const Pass *pass = first; pass != last && !ctx.exhausted; ++pass) {
        if (pass != first)
            ctx.dead = step.dead;
        ctx.relax = pass->relax;
        ctx.prefer_same_port = pass->prefer;
        status = ExpandPass(ctx, t, inport, step, roads, held, excluded, depth, extraOut);
        if (SPathStatus(status) == kSPathOk)
            break;
    }
    ctx.dead.swap(step.dead);
    if (ctx.exhausted && SPathStatus(status) != kSPathOk)
        status = kNoRoad;
    return status;
}

SPATHRESULT EnterRoad(SearchContext &ctx, const std::shared_ptr<CSPathDevice> &start, int port,
                      std::list<WND_SPATH_NODE> &roads, HeldHops &held, int depth)
{
    const bool preview = start->type == RT_PREVIEW;
    const StepState outer(ctx);
    // Each try works on a copy of the dead devices and a path of its own.
    const std::set<const CSPathDevice *> dead = ctx.dead;
    std::set<const CSPathDevice *> outerOnRoad, outerDvs;
    outerOnRoad.swap(ctx.on_road);
    outerDvs.swap(ctx.dvs_on_road);

    ctx.preview_mode = preview ? 1 : 0;
    ctx.prefer_same_port = false;
    ctx.from_entry = true;
    ctx.mark_box_passed = false;
    ctx.no_further = false;
    ctx.port_flag = false;
    ctx.models = nullptr;
    ctx.second_models = nullptr;
    const link_device step(start, port, start->FindOutport(port));
    SPATHRESULT status = kNoRoad;
    for (int attempt = preview ? 1 : 0; attempt < 2 && !ctx.exhausted; ++attempt) {
        ctx.relax = attempt == 1;
        ctx.channels_served = false;
        ctx.dead = dead;
        ctx.on_road.clear();
        ctx.dvs_on_road.clear();
        ctx.first_device = start;
        ctx.first_inport = port;
        ctx.first_signal = step.GetSignalOutput(ctx.source);
        std::list<WND_SPATH_NODE> found, extra;
        HeldHops hops;
        status = SeekRoadUpstream(ctx, step, found, extra, hops, depth + 1);
        if (SPathStatus(status) == kSPathOk) {
            roads.splice(roads.end(), found);
            roads.splice(roads.end(), extra);
            held.splice(held.end(), hops);
            break;
        }
    }
    ctx.dead = dead;
    ctx.on_road.swap(outerOnRoad);
    ctx.dvs_on_road.swap(outerDvs);
    if (ctx.exhausted && SPathStatus(status) != kSPathOk)
        status = kNoRoad;
    return status;
}

} // namespace seekpath
