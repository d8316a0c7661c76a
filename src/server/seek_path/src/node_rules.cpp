// Model-specific rules of a node: which upstream joins are candidates for a
// road and in which order (IP-video, decoder-mode, encoder-class, odd/even
// and loop rules), the window-count fit, the multi-screen inport and the
// shared-group test of processors of one model.
#include "finder_p.h"

using namespace seekpath;

// What the search's source says of itself: its signal output, its model
// without leading '$' and, for a video-platform signal, its proxy address.
struct SPathSourceFacts {
    int output = 0;
    std::wstring model;
    // Stays empty unless the source's model is a video-platform one and its full signal could be
    // found; an empty proxy switches off the decoder-mode test in AcceptCandidate.
    std::wstring proxy;
};

namespace {

// The values index Buckets, and OrderCandidates walks them upwards, so renumbering changes the
// order in which joins are tried.
enum Bucket : int {
    kSignalIpVideo = 0,
    kLoopInput = 1,
    kCollectedBoth = 2,
    kCollected = 3,
    kPreferred = 4,
    kOther = 5,
    kBilxProcessor = 6,
    kLoopPort = 7,
    kIpVideoModel = 8,
    kMarkBox = 9, // joins from a mark box that no earlier bucket took: tried after every other device join
    kIpVideoSwitch = 10,
};
// Second index of Buckets: within one bucket the kDirect joins come before the kOtherList ones.
enum List : int { kDirect = 0, kOtherList = 1 };

// A null set or a null node counts as not contained, so callers can pass optional context sets and
// the result of a failed lock unchecked.
bool Has(const std::set<const CSPathDevice *> *set, const CSPathDevice *node)
{
    return set && node && set->count(node);
}

using SourceFacts = SPathSourceFacts;

// Without a source the defaults stand: output 0 and two empty strings.
SourceFacts FactsOf(const CSPathVistor &f, const SPathSource *source)
{
    SourceFacts facts;
    if (!source)
        return facts;
    std::wstring model;
    f.SignalOfSource(*source, facts.output, model, nullptr, nullptr);
    // Strips all leading '$', so "$$AB" gives "AB" and a model made only of '$' gives an empty
    // string. The platform test below still gets the unstripped model.
    size_t skip = model.find_first_not_of(L'$');
    facts.model = skip == std::wstring::npos ? std::wstring() : model.substr(skip);
    if (IsVideoPlatformModel(model)) {
        // Keeps a looked-up signal alive for as long as full points into it; declared inside the
        // if below, it would release the object too early.
        std::shared_ptr<TVK_RESOURCE> held;
        const SIGNAL_RESOURCE *full = dynamic_cast<const SIGNAL_RESOURCE *>(source->resource);
        if (!full && source->id) {
            held = f.LookupSignal(*source->id, 1);
            full = dynamic_cast<const SIGNAL_RESOURCE *>(held.get());
        }
        if (full)
            CSPathVistor::ProxyOf(*full, facts.proxy);
    }
    return facts;
}

// Signal joins have no device to lock and so never count as gone. Other joins are gone once their
// device no longer locks or is marked deleted.
bool Gone(const link_device &h)
{
    if (h.device_type == RT_SIGNAL)
        return false;
    auto node = h.LockDevice();
    return !node || node->deleted;
}

} // namespace

// ---- candidate collection ------------------------------------------------------------

void CSPathDevice::CollectInportCandidates(int inport, int mode, const link_device::CandidateContext &ctx,
                                           Buckets &buckets)
{
    auto found = inports.find(static_cast<unsigned>(inport));
    if (found == inports.end())
        return;
    inport_link_channel &ch = found->second;
    const SourceFacts facts = FactsOf(*finder, ctx.source);

    // An inport marked special_ip gives candidates only when the context allows it, unless it also
    // carries the loop output.
    if (!ch.outputs.count(SO_LOOP) && ch.special_ip && !ctx.allow_special_ip)
        return;
    // Joins whose device is gone are passed over, not erased: candidates
    // point into the join set, and a device added later is found again by id.
    if (type == RT_CUBEWND || type == RT_PROCDISPLAY) {
        // For these two display types a single join, the last live one in set order, decides for
        // the whole inport: if it has no out link, or one already in use, nothing is offered.
        const link_device *last = nullptr;
        for (const link_device &h : ch.headwaters)
            if (!Gone(h))
                last = &h;
        if (!last)
            return;
        auto &link = last->GetOutLink();
        if (!link || link->use_count != 0)
            return;
    }
    if (!finder->sp_as_bilx && ctx.bilx_option && ch.outputs.count(SO_BILX))
        return;
    const bool ipvideoInport = HasAny(ch.outputs, {SO_IPVIDEO, SO_IPVIDEO_4K});
    const bool loopPort = HasAny(ch.outputs, {SO_LOOP, SO_BILX, SO_PROCESSOR_NWND});

    for (const link_device &join : ch.headwaters) {
        bool decoderFit = false;
        if (Gone(join))
            continue;
        // Refused joins never reach a bucket. For accepted ones decoderFit only influences the
        // list chosen below; it is not a reason for refusal.
        if (!AcceptCandidate(inport, ch, join, mode, ctx, facts, decoderFit))
            continue;
        auto up = join.LockDevice();
        const bool signal = join.GetDeviceType() == RT_SIGNAL;
        // True for the very signal being searched for, matched by id without regard to case.
        const bool wanted = signal && ctx.source && ctx.source->id && EqualNoCase(join.GetId(), *ctx.source->id);
        link_device::Candidate c;
        c.input = inport;
        c.step = const_cast<link_device *>(&join); // set elements are ordered by fields a search never changes
        // The link name: what the inport's description says of the picture
        // layout it shows; roads carry it in the hop's note.
        c.text = ch.desc;
        int bucket = kOther;
        int list = kDirect;
        // The first matching branch wins, so the order of the tests is part of the ranking: a join
        // with a loop input whose device is also collected lands in kLoopInput, not kCollected.
        if (signal && ipvideoInport) {
            bucket = kSignalIpVideo;
            list = wanted || decoderFit ? kDirect : kOtherList;
        } else if (join.HasLoopInput(ctx)) {
            bucket = kLoopInput;
        } else if (Has(ctx.collected, up.get()) && Has(ctx.preferred, up.get())) {
            bucket = kCollectedBoth;
        } else if (Has(ctx.collected, up.get())) {
            bucket = kCollected;
        } else if (Has(ctx.preferred, up.get())) {
            bucket = kPreferred;
        } else if (has_bilx_inport && up && up->type == RT_PROCESSOR) {
            bucket = kBilxProcessor;
        } else if (loopPort) {
            bucket = kLoopPort;
        } else if (ipvideoInport && up && up == finder->ipvideo_node) {
            bucket = kIpVideoSwitch;
        } else if (ipvideoInport && !(ctx.supported_models && ctx.supported_models->count(join.GetModel()))) {
            bucket = kIpVideoModel;
        } else if (signal) {
            bucket = kOther;
            list = wanted ? kDirect : kOtherList;
        } else if (join.GetDeviceType() == RT_MARK_BOX) {
            bucket = kMarkBox;
        }
        buckets[bucket][list].push_back(std::move(c));
    }
}

// Decides whether one join may feed the inport at all. It changes nothing but decoderFit, which
// holds a meaningful value only when the result is true.
bool CSPathDevice::AcceptCandidate(int inport, const inport_link_channel &ch, const link_device &join, int mode,
                                   const link_device::CandidateContext &ctx, const SPathSourceFacts &facts,
                                   bool &decoderFit) const
{
    auto up = join.LockDevice();
    if (Has(ctx.blocked, up.get()))
        return false;
    // Outside mode 0 the finder's IP-video node is usable as an upstream only for a node with
    // preview_switch set.
    if (up && up == finder->ipvideo_node && mode != 0 && !preview_switch)
        return false;
    if (up && mode == 1 && up->type == RT_MARK_BOX)
        return false;
    if (up && mode == 2 && up->wirt3000)
        return false;
    if (up && mode != 0 && !up->is_device_usable(up->id, up->type))
        return false;

    const int output = join.GetSignalOutput(ctx.source);
    if (mode == 0 && output == SO_IPVIDEO_PREVIEW)
        return false;
    // Between two devices of this family a preview join is refused if the upstream has an IP-video
    // outport, and any other join is refused if it has a preview outport.
    if (mode != 0 && dyrk_family && up && up->dyrk_family) {
        if (output == SO_IPVIDEO_PREVIEW ? up->has_ipvideo_outport : up->has_preview_outport)
            return false;
    }

    decoderFit = false;
    if (rule && !facts.proxy.empty()) {
        unsigned d = rule->GetChannelDecoder(static_cast<unsigned>(inport), true);
        // Bit 2 of the decoder value must be set for a proxy that Names265Only accepts and clear
        // for any other. With d = 5 the bit is set, so only the first kind fits; d = 0 leaves
        // decoderFit false.
        if (d != 0)
            decoderFit = Names265Only(facts.proxy) ? (d & 4u) != 0 : (d & 4u) == 0;
    }

    // Signals get no link, so their count comes from the rule and the encoder-class test further
    // down does not apply to them.
    std::shared_ptr<dynamic_outport_link> link = join.GetDeviceType() == RT_SIGNAL ? nullptr : join.GetOutLink();
    // A link in use brings its real use count; an idle one takes the rule's signal count, or 0
    // without a rule. A negative count refuses the join, and a max_ref_count of 0 or less means no
    // limit: with a limit of 4, a count of 9 is refused and 4 passes.
    int n = link && link->use_count >= 1 ? link->use_count
                                         : (rule ? rule->GetSignalCount(static_cast<unsigned>(inport), false) : 0);
    if (n < 0 || (ch.max_ref_count > 0 && ch.max_ref_count < n))
        return false;

    if (up && up->dyrk_family && !ch.outputs.count(SO_AUDIO) && link && EqualNoCase(link->desc, L"Encoder")) {
        // The encoder class sits in bits 5 to 7 of the join's port: port 0x40 gives class 2. Class
        // 0 skips the test, and classes other than 1, 2 and 4 are refused for every output.
        const int cls = (join.port >> 5) & 7;
        // Only an idle encoder is checked against the source's output; one already in use passes
        // here, as do the two excluded node types and searches with collect_option set.
        if (cls != 0 && link->use_count < 1 && type != RT_CUBEINTERFACE && type != RT_CUBELOOP && !ctx.collect_option) {
            const int k = facts.output;
            bool ok = false;
            if (cls == 1)
                ok = k == 1 || k == 2 || k == 4;
            else if (cls == 2)
                ok = k != 8 && k != 9 && k != 128 && k != SO_IPVIDEO_4K;
            else if (cls == 4)
                ok = true;
            if (!ok)
                return false;
        }
    }
    return true;
}

// ---- ordering ---------------------------------------------------------------------------

bool CSPathDevice::IsOddEvenPartnerBusy(int port, const std::set<unsigned> &busy)
{
    if (port == -1 || busy.empty())
        return false;
    // Only the low byte counts, and inputs pair up as 1-2, 3-4 and so on: port 0x0103 gives p = 3
    // and partner 4, while p = 4 gives partner 3.
    const unsigned p = static_cast<unsigned>(port) & 0xFF;
    const unsigned partner = (p & 1) ? p + 1 : p - 1;
    return busy.count(partner) != 0;
}

void CSPathDevice::CollectBusyOddEvenPorts(int port, std::set<unsigned> &busy) const
{
    // The second byte of a port is its group. Outports in the group of the given port are skipped,
    // so only inputs used by other groups count as busy.
    const unsigned group = (static_cast<unsigned>(port) >> 8) & 0xFF;
    for (const auto &[p, link] : outports) {
        if (link->use_count <= 0 || ((p >> 8) & 0xFF) == group)
            continue;
        // -1 means that no input is selected and must not be stored as a port number.
        if (link->selected_input != -1)
            busy.insert(static_cast<unsigned>(link->selected_input) & 0xFF);
        for (const auto &[input, count] : link->input_uses)
            busy.insert(input);
    }
}

// Flattens the buckets into the order in which joins are tried and appends it to result.
// Candidates whose odd/even partner is busy are left out in every mode.
void CSPathDevice::OrderCandidates(Buckets &buckets, std::list<link_device::Candidate> &result, int mode,
                                   const CSPathDevice *preferred, int busyPort) const
{
    std::set<unsigned> busy;
    // When this condition fails, busy stays empty and IsOddEvenPartnerBusy then drops nothing.
    if (finder->odd_even_enabled && odd_even_display && busyPort != -1)
        CollectBusyOddEvenPorts(busyPort, busy);
    auto dropped = [&](const link_device::Candidate &c) { return IsOddEvenPartnerBusy(c.input, busy); };

    if (mode == 0) {
        std::list<link_device::Candidate> all, fromPreferred;
        for (auto &bucket : buckets)
            for (auto &list : bucket)
                for (auto &c : list) {
                    if (dropped(c))
                        continue;
                    if (preferred && c.step && c.step->IsDevice(preferred))
                        fromPreferred.push_back(c);
                    all.push_back(c);
                }
        // In mode 0 joins from the preferred device replace all the others; the full list is used
        // only if there are none.
        result.splice(result.end(), fromPreferred.empty() ? all : fromPreferred);
        return;
    }

    // Deferred joins, split by the list they came from, so that they can be placed behind the
    // ordinary ones.
    std::list<link_device::Candidate> groupD, groupO;
    for (auto &bucket : buckets) {
        for (int list = kDirect; list <= kOtherList; ++list) {
            for (auto &c : bucket[list]) {
                if (dropped(c))
                    continue;
                bool defer = false;
                if (c.step) {
                    auto up = c.step->LockDevice();
                    // Deferred are preview outputs, joins from wirt3000 devices, and joins from
                    // dyrk_family devices whose port has all of bits 21 to 27 set.
                    defer = c.step->GetSignalOutput(nullptr) == SO_IPVIDEO_PREVIEW || (up && up->wirt3000) ||
                            (up && up->dyrk_family && (c.step->port & 0x0FE00000) == 0x0FE00000);
                }
                if (defer)
                    (list == kDirect ? groupD : groupO).push_back(c);
                else
                    result.push_back(c);
            }
        }
    }
    // Mode 1 puts the deferred joins right after the last signal instead of at the end. With
    // result S1, A, S2, B, groupD holding P and groupO holding Q, the outcome is S1, A, S2, Q, P,
    // B, since both splices insert before B.
    if (mode == 1) {
        auto pos = result.begin();
        for (auto it = result.begin(); it != result.end(); ++it)
            if (it->step && it->step->GetDeviceType() == RT_SIGNAL)
                pos = std::next(it);
        // If a signal is the last entry, or result is empty, pos is the end and the common tail
        // below appends groupD, then groupO.
        if (pos != result.end()) {
            result.splice(pos, groupO);
            result.splice(pos, groupD);
            return;
        }
    }
    result.splice(result.end(), groupD);
    result.splice(result.end(), groupO);
}

// True only for an existing inport that carries the loop output and is marked special_ip; an
// unknown port gives false.
bool CSPathDevice::InportLoopCandidates(unsigned port, const link_device::CandidateContext &) const
{
    auto it = inports.find(port);
    if (it == inports.end() || !it->second.outputs.count(SO_LOOP))
        return false;
    return it->second.special_ip;
}

// ---- processor parts a group of targets shares ---------------------------------------------

void CSPathDevice::CollectUpstream(const std::set<std::wstring> &keys, std::set<const CSPathDevice *> &visited,
                                   std::set<const CSPathDevice *> &collected) const
{
    // Each node is entered once per visited set, which also ends the recursion when devices are
    // joined in a ring.
    if (!visited.insert(this).second)
        return;
    if (!has_bilx_inport) {
        // The range test relies on the numeric order of the RT_ values from RT_CUBELOOP to
        // RT_PROCDISPLAY.
        const bool part = type == RT_PROCESSOR || (type >= RT_CUBELOOP && type <= RT_PROCDISPLAY);
        // Nodes without a BILX inport must be processor parts with a key in keys; otherwise the
        // walk stops here and nothing upstream of them is visited through this node.
        if (!part || !keys.count(key))
            return;
        // The two display types are walked through but not collected themselves.
        if (type != RT_CUBEWND && type != RT_PROCDISPLAY)
            collected.insert(this);
    } else {
        collected.insert(this);
    }
    // Taken after this node was added, so an unchanged size at the end means the walk upstream
    // added nothing; a node with a BILX inport is then taken out again.
    const size_t before = collected.size();
    for (const auto &[port, ch] : inports)
        for (const link_device &h : ch.headwaters)
            if (auto up = h.LockDevice())
                up->CollectUpstream(keys, visited, collected);
    if (has_bilx_inport && collected.size() == before)
        collected.erase(this);
}

// ---- window-count fit ----------------------------------------------------------------------

void CSPathDevice::ClassifyWindowFit(unsigned wanted, SPathWindowFit &fit) const
{
    // Sorts this node, or single ports of it, into the sets of fit according to how they suit the
    // wanted window count. A node or port that suits is recorded nowhere.
    if (IsDecoderType(type)) {
        if (has_ipvideo_inport) {
            if (inports.empty())
                return;
            const unsigned b = static_cast<unsigned>(inports.size());
            const int e = rule ? rule->GetMaxScreen(inports.begin()->first, inports.begin()->second.outputs) : 0;
            // Fits if the inport count equals wanted, or if it does so multiplied by the screens
            // of the first inport: 4 inports of 4 screens each fit 4 or 16 windows. Without a rule
            // only the plain count can match, unless wanted is 0.
            if (b != wanted && static_cast<long long>(b) * e != static_cast<long long>(wanted))
                fit.misfit_nodes.insert(this);
            return;
        }
        if (outports.empty())
            return;
        bool allMisfit = true;
        std::list<unsigned> misfits;
        for (const auto &[port, link] : outports) {
            bool misfit = false;
            // An outport in use must already carry exactly the wanted number of inputs. An idle
            // one only needs enough of them, counted from its own available inputs or, if it lists
            // none, from all inports of the node.
            if (link->use_count > 0)
                misfit = link->input_uses.size() != wanted;
            else if (!link->available_inputs.empty())
                misfit = link->available_inputs.size() < wanted;
            else
                misfit = inports.size() < wanted;
            // An idle outport on such a device with four outports rules out the whole node for 10
            // to 15 windows, whatever the input counts say.
            if (link->use_count <= 0 && bx20_decollator && outports.size() == 4 && wanted >= 10 && wanted <= 15)
                fit.misfit_nodes.insert(this);
            if (misfit)
                misfits.push_back(port);
            else
                allMisfit = false;
        }
        // If no outport fits, the node itself is recorded; if at least one does, only the
        // unsuitable ports are, and the node stays usable through the rest.
        if (allMisfit)
            fit.misfit_nodes.insert(this);
        else
            for (unsigned port : misfits)
                fit.misfit_ports.insert({this, port});
        return;
    }
    if (!multi_screen || !rule)
        return;
    for (const auto &[port, ch] : inports) {
        if (!rule->IsEnableInport(port, FirstOutput(ch.outputs)))
            continue;
        const int f = rule->GetMaxScreen(port, ch.outputs);
        if (f > 1 && static_cast<unsigned>(f) < wanted) {
            // The description is read as a decimal number holding two factors, n / 16 and n % 16.
            // "36" gives 2 and 4, so 8 screens; with f = 4 the port fits 32 windows. Empty text,
            // or text std::stol throws on, counts as 0 screens.
            long n = 0;
            try {
                n = ch.desc.empty() ? 0 : std::stol(ch.desc);
            } catch (...) {
                n = 0;
            }
            const long screens = n == 0 ? 0 : (n / 16) * (n % 16);
            if (static_cast<long>(f) * screens != static_cast<long>(wanted))
                fit.misfit_ports.insert({this, port});
        } else if (f >= 0 && static_cast<unsigned>(f) >= wanted) {
            const int h = rule->GetSignalCount(port, false);
            if (h > 0 && static_cast<unsigned>(h) != wanted) {
                if (!bx20_matrix)
                    fit.signal_count_misfits.insert({this, port});
                else if (wanted < static_cast<unsigned>(h))
                    fit.bx20_below.insert({this, port});
            }
        } else if (f <= 1 && wanted != 1 && !bx20_matrix) {
            // Bits 24 to 27 all set and a non-zero third byte, as in 0x0F010000; 0x0F000000 does
            // not qualify.
            const bool group = (port & 0x0F000000u) == 0x0F000000u && ((port >> 16) & 0xFF) != 0;
            bool exempt = group || HasAny(ch.outputs, {SO_PROCESSOR_NWND, SO_BILX});
            for (const link_device &h : ch.headwaters) {
                if (exempt)
                    break;
                if (fit.caller_devices)
                    for (const auto &d : *fit.caller_devices)
                        if (EqualNoCase(d, h.id)) {
                            exempt = true;
                            break;
                        }
                if (auto up = h.LockDevice(); up && IsDecoderType(up->type))
                    exempt = true;
            }
            if (!exempt)
                fit.single_screen.insert({this, port});
        }
    }
}

bool CSPathDevice::FindMultiScreenInport(unsigned windows, const std::set<std::wstring> &windowTexts,
                                         const std::set<std::pair<const CSPathDevice *, unsigned>> &used,
                                         unsigned &port, int &output) const
{
    // A decoder succeeds without choosing an inport: port and output keep the caller's values,
    // just as they do when the result is false.
    if (IsDecoderType(type))
        return true;
    if (!multi_screen || !rule)
        return false;
    for (const auto &[p, ch] : inports) {
        if (used.count({this, p}))
            continue;
        const int screens = rule->GetMaxScreen(p, ch.outputs);
        if (screens <= 1 || ch.outputs.empty())
            continue;
        // In this family an inport with a description must match the window count exactly, so 16
        // screens are passed over for 9 windows; one without a description goes on to the
        // decollator check.
        if (dyrk_family && !ch.desc.empty() && static_cast<unsigned>(screens) != windows)
            continue;
        if (rule->CheckNDecollatorDecoder(windowTexts, p)) {
            port = p;
            output = FirstOutput(ch.outputs);
            return true;
        }
    }
    return false;
}

bool CSPathDevice::SharesGroupWith(const std::list<const CSPathDevice *> &nodes) const
{
    if (!dyrk_family)
        return false;
    // The first node of the same family and model settles the answer: one common wall_info entry
    // gives true, none gives false. Null entries and other models are passed over.
    for (const CSPathDevice *other : nodes) {
        if (!other || !other->dyrk_family || !EqualNoCase(other->model, model))
            continue;
        for (const auto &wall : other->wall_info)
            if (wall_info.count(wall))
                return true;
        return false;
    }
    return false;
}
