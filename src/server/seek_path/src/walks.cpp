// Upstream steps (which inputs of a step's device can feed its output now,
// and the candidate steps behind them) and the capture and release walks
// over one road.
#include "finder_p.h"

using namespace seekpath;

// ---- usable inputs ----------------------------------------------------------------------

namespace {

// Adds the four members of the quarter group that x belongs to and the group's own number, so one
// selected input stands for five. Both forms of x give the same set: 0x0F000106 has hh 0 and low
// byte 6, so base is 4 and g is 2; 0x0F020102 has g 2 directly. Each adds 0x0F000105 to 0x0F000108
// and 0x0F020102.
void AddQuarterPicture(unsigned x, std::set<unsigned> &inputs)
{
    const unsigned hh = (x >> 16) & 0xFF;
    const unsigned mm = (x >> 8) & 0xFF;
    unsigned g = 0, base = 0;
    if (hh == 0) {
        base = (((x & 0xFF) - 1) & ~3u);
        g = base / 4 + 1;
    } else {
        g = hh;
        base = 4 * g - 4;
    }
    for (unsigned i = 0; i < 4; ++i)
        inputs.insert(0x0F000000u | mm << 8 | (base + 1 + i));
    inputs.insert(0x0F000000u | g << 16 | mm << 8 | g);
}

} // namespace

// Narrows the inputs to those the output's present use leaves open. Adding nothing does not mean
// that no input will do: IsUsableInput and GetUpstreamSteps then fall back to available_inputs.
void link_device::GetUsableInputs(const std::shared_ptr<dynamic_outport_link> &link, std::set<unsigned> &inputs,
                                  bool restrict) const
{
    auto d = LockDevice();
    if (!d || !link)
        return;
    if (!d->dyrk_family) {
        if (link->outputs.count(SO_IPVIDEO) || link->use_count <= 0)
            return;
        // Without counts per input the output follows its one selected input. With such counts, an
        // audio card offers the inputs already in use, and any other device adds nothing.
        if (link->input_uses.empty()) {
            if (link->selected_input != -1)
                inputs.insert(static_cast<unsigned>(link->selected_input));
        } else if (d->audio_card) {
            for (const auto &[input, count] : link->input_uses)
                inputs.insert(input);
        }
        return;
    }
    if (HasAny(link->outputs, {SO_IPVIDEO, SO_IPVIDEO_4K, SO_IPVIDEO_PREVIEW})) {
        // Tests bits 21 to 27 of the port, the same range Walk takes for a preview. Port -1 has
        // all bits set and so matches too.
        if ((static_cast<unsigned>(port) & 0x0FE00000u) == 0x0FE00000u)
            return;
        // In a restricted search a single use does not tie an encoder output to its selected
        // input; from the second use on it does.
        if (IsEncoderVideoOutput(link) && link->use_count < 2 &&restrict)
            return;
        if (link->use_count <= 0 || link->selected_input == -1)
            return;
        inputs.insert(static_cast<unsigned>(link->selected_input));
        return;
    }
    if (link->use_count > 0 && link->input_uses.empty()) {
        const unsigned x = static_cast<unsigned>(link->selected_input);
        // The test against -1 must stay: as unsigned it is 0xFFFFFFFF, which would pass the
        // 0x0F000000 mask as well.
        if (link->selected_input != -1 && (x & 0x0F000000u) == 0x0F000000u) {
            AddQuarterPicture(x, inputs);
            return;
        }
        if (IsEncoderVideoOutput(link) && link->use_count < 2 &&restrict)
            return;
        if (link->selected_input != -1)
            inputs.insert(x);
        return;
    }
    if (!restrict)
        return;
    // A restricted search drops inputs that take IP video, unless their first headwater is a
    // RT_PROCDISTRIBUTOR. An available input without a port record is passed over.
    for (unsigned k : link->available_inputs) {
        auto in = d->inports.find(k);
        if (in == d->inports.end())
            continue;
        const auto &ch = in->second;
        if (!HasAny(ch.outputs, {SO_IPVIDEO, SO_IPVIDEO_4K}) ||
            (!ch.headwaters.empty() && ch.headwaters.begin()->GetDeviceType() == RT_PROCDISTRIBUTOR))
            inputs.insert(k);
    }
}

// Asks without restriction. When neither the present use nor available_inputs names an input, any
// input is accepted.
bool link_device::IsUsableInput(unsigned input) const
{
    auto &link = GetOutLink();
    if (!link)
        return false;
    std::set<unsigned> usable;
    GetUsableInputs(link, usable, false);
    const std::set<unsigned> &chosen = usable.empty() ? link->available_inputs : usable;
    return chosen.empty() || chosen.count(input) != 0;
}

// Once available_inputs names inputs, these alone decide; the device's other inputs are looked at
// only when that set is empty.
bool link_device::HasLoopInput(const CandidateContext &ctx) const
{
    auto d = LockDevice();
    if (!d || d->type != RT_CUBEINTERFACE)
        return false;
    auto &link = GetOutLink();
    if (!link)
        return false;
    if (!link->available_inputs.empty()) {
        for (unsigned k : link->available_inputs)
            if (d->InportLoopCandidates(k, ctx))
                return true;
        return false;
    }
    for (const auto &[port, ch] : d->inports)
        if (d->InportLoopCandidates(port, ctx))
            return true;
    return false;
}

void link_device::GetUpstreamSteps(const CandidateContext &ctx, std::list<Candidate> &out, bool restrict,
                                   const std::set<const CSPathDevice *> *restrictSet, int mode, bool collectFlag,
                                   const CSPathDevice *preferred) const
{
    // Cleared before the first early return, so a caller never sees the steps of an earlier call.
    out.clear();
    auto &link = GetOutLink();
    if (!link)
        return;
    // A second owner of the output record: link is a reference to a pointer held elsewhere, while
    // held keeps the record alive through the collecting below.
    std::shared_ptr<dynamic_outport_link> held = link;
    auto d = LockDevice();
    // A matrix without inputs still gets one step, built from the selected input. The candidate
    // holds a bare pointer into sub_link, so it is valid only until the next such call on this
    // object replaces sub_link.
    if (d && d->type == RT_MATRIX && d->inports.empty()) {
        const std::wstring matrix = id;
        sub_link = std::make_shared<link_device>(MatrixInput, 0, &matrix, held->selected_input);
        Candidate c;
        c.step = sub_link.get();
        out.push_back(c);
        return;
    }
    if (!d)
        return;
    std::set<unsigned> usable;
    GetUsableInputs(held, usable, restrict);
    const std::set<unsigned> &walk = usable.empty() ? held->available_inputs : usable;

    // Works on a copy, so the options set for this device do not reach the caller's context or its
    // other steps.
    CandidateContext inner = ctx;
    inner.bilx_option = !CSPathVistor::Instance().sp_as_bilx && d->type == RT_PROCESSOR && held->outputs.count(SO_BILX);
    inner.collect_option = ctx.collect_option || collectFlag;
    // A restricted search prefers the caller's devices; any other prefers none.
    inner.preferred = restrict ? restrictSet : nullptr;

    // One set of buckets for all inputs: the ordering at the end ranks candidates across the
    // inputs, not input by input.
    CSPathDevice::Buckets buckets;
    if (walk.empty()) {
        // The port numbers are copied first, so the collecting loop does not depend on iterators
        // into d->inports.
        std::vector<unsigned> ports;
        for (const auto &[p, ch] : d->inports)
            ports.push_back(p);
        for (unsigned p : ports)
            d->CollectInportCandidates(static_cast<int>(p), mode, inner, buckets);
    } else {
        for (unsigned p : walk)
            d->CollectInportCandidates(static_cast<int>(p), mode, inner, buckets);
    }
    d->OrderCandidates(buckets, out, mode, preferred, port);
}

// ---- road walks ------------------------------------------------------------------------------

WND_SPATH_NODE_REF RefOf(WND_SPATH_NODE &road)
{
    // The reference owns nothing. The road must outlive it, and a hop added to the road later is
    // not part of it.
    WND_SPATH_NODE_REF ref;
    ref.src = &road.src;
    ref.dest = &road.dest;
    // h must be a reference, or the stored address would be that of a loop variable.
    for (auto &h : road.routing)
        ref.routing.push_back(&h);
    return ref;
}

namespace {

// Holds pointers to the hop's id and model, so the hop must outlive the result.
SPathHopInfo InfoOfHop(const SPATH_ROUTING &h, IGenSPathHeadwater *gen)
{
    return {&h.oid,         &h.model,        h.type, static_cast<int>(h.outport), static_cast<int>(h.inport),
            h.inportoutput, h.outportoutput, gen};
}

// One walk for capture and release: the target first, then every hop from
// the source side. Elements whose id is not in the graph are skipped and
// still stand upstream of the next hop; nothing stops the walk early.
void Walk(bool capture, const WND_SPATH_NODE_REF &road, const SPathOwner &owner, IGenSPathHeadwater &gen, bool *preview)
{
    // Static, because sourceInfo keeps pointers to its id and model; a road without a source is
    // walked with these empty values.
    static const WND_SPATH_PORT kNoSource;
    CSPathVistor &f = CSPathVistor::Instance();
    const WND_SPATH_PORT &src = road.src ? *road.src : kNoSource;
    const SPathHopInfo sourceInfo{&src.oid, &src.model,        src.type,          static_cast<int>(src.channel),
                                  -1,       src.channeloutput, src.channeloutput, &gen};

    if (road.dest) {
        if (auto n = f.Find(road.dest->oid)) {
            const int port = static_cast<int>(road.dest->channel);
            const int output = road.dest->channeloutput;
            // The target's upstream neighbour is the last hop, or the source when there is no hop
            // or the last pointer is null.
            SPathHopInfo up =
                road.routing.empty() || !road.routing.back() ? sourceInfo : InfoOfHop(*road.routing.back(), &gen);
            if (capture)
                n->CaptureRuleLink(port, output, -1, 0, up);
            else
                n->ReleaseRuleLink(port, output, -1, 0, up);
            // An IP video target is counted a second time, through the node itself with output -1.
            // Signal kinds and generator are blanked for that call, and release must blank them in
            // the same way to mirror the capture.
            if (output == SO_IPVIDEO) {
                SPathHopInfo bare = up;
                bare.input_output = bare.output_output = 0;
                bare.generator = nullptr;
                if (capture)
                    n->CaptureThrough(port, -1, owner, bare);
                else
                    n->ReleaseThrough(port, -1, owner, bare);
            }
        }
    }

    SPathHopInfo prev = sourceInfo;
    for (SPATH_ROUTING *h : road.routing) {
        if (!h)
            continue;
        if (auto m = f.Find(h->oid)) {
            const int inport = static_cast<int>(h->inport);
            const int outport = static_cast<int>(h->outport);
            if (capture) {
                m->CaptureThrough(inport, outport, owner, prev);
                // The flag is only ever raised, so one variable can collect over several roads;
                // the caller sets its start value.
                if (preview && !*preview &&
                    (m->wirt3000 || (m->dyrk_family && ((h->outport & 0x0FE00000u) == 0x0FE00000u ||
                                                        h->outportoutput == SO_IPVIDEO_PREVIEW))))
                    *preview = true;
            } else {
                m->ReleaseThrough(inport, outport, owner, prev);
                // Gives back the extra window channels the hop carries and zeroes them in the
                // caller's road, so releasing the same road again subtracts nothing. The
                // comparison keeps the unsigned count from wrapping below 0.
                if (h->last != 0) {
                    const unsigned extra = static_cast<unsigned>(h->last);
                    if (m->extra_window_channels >= extra)
                        m->extra_window_channels -= extra;
                    h->last = 0;
                }
            }
        }
        // Runs for hops without a node too, so the next device still sees its true neighbour.
        prev = InfoOfHop(*h, &gen);
    }
}

} // namespace

void CaptureRoad(const WND_SPATH_NODE_REF &road, const SPathOwner &owner, IGenSPathHeadwater &gen, bool *preview)
{
    Walk(true, road, owner, gen, preview);
}

// Not a pure read of the road: hops whose device is found lose their `last` value.
void ReleaseRoad(const WND_SPATH_NODE_REF &road, const SPathOwner &owner, IGenSPathHeadwater &gen)
{
    Walk(false, road, owner, gen, nullptr);
}
