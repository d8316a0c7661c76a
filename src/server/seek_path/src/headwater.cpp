// Headwaters (the upstream end of a join as a rule sees it) and the
// generators that make them from the road being captured, released or
// searched, so a rule can walk upstream headwater by headwater.
#include "finder_p.h"

using namespace seekpath;

// ---- CInportHeadwater -------------------------------------------------------------

CInportHeadwater::CInportHeadwater(const std::wstring *id, int type, int outport, int inport, int outputSignal,
                                   int inputSignal, IGenSPathHeadwater *generator)
    : id_(id), type_(type), outport_(outport), inport_(inport), output_signal_(outputSignal),
      input_signal_(inputSignal), generator_(generator)
{}

// The lookup runs once per headwater and its answer is kept, a null one included, so a node that
// joins the graph later is not noticed here.
std::shared_ptr<CSPathDevice> CInportHeadwater::Node() const
{
    if (!node_looked_) {
        node_looked_ = true;
        if (id_)
            node_ = CSPathVistor::Instance().Find(*id_);
    }
    return node_;
}

// Fills the model and address of a signal: from the search source's own
// record when it is this signal, else from the host.
void CInportHeadwater::LookupSignal() const
{
    if (model_looked_)
        return;
    model_looked_ = true;
    if (!id_)
        return;
    const CSPathVistor &f = CSPathVistor::Instance();
    const SPathSource *source = generator_ ? generator_->source : nullptr;
    const BASE_SIGNAL_RESOURCE *signal = nullptr;
    // A record borrowed from the search source needs no owner. One fetched from the host lives in
    // `held` until the return, which is why its texts are copied into members below.
    std::shared_ptr<TVK_RESOURCE> held;
    if (source && source->resource && source->id && EqualNoCase(*source->id, *id_))
        signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(source->resource);
    if (!signal) {
        held = f.LookupSignal(*id_, 1);
        signal = static_cast<const BASE_SIGNAL_RESOURCE *>(held.get());
    }
    if (!signal)
        return;
    model_text_ = signal->model;
    // The address equals the model unless the model belongs to a video platform and the record is
    // a full SIGNAL_RESOURCE; ProxyOf may then rewrite it.
    address_text_ = signal->model;
    if (IsVideoPlatformModel(signal->model))
        if (auto *full = dynamic_cast<const SIGNAL_RESOURCE *>(signal))
            CSPathVistor::ProxyOf(*full, address_text_);
    if (output_signal_ == 0)
        output_signal_ = signal->output;
}

// The pointer is cached, not the text. For a signal it points at model_text_, so a failed lookup
// gives an empty string and not null; for a device it points into the node, which node_ keeps
// alive. Null is left for a device without a node.
const std::wstring *CInportHeadwater::GetModel() const
{
    if (model_)
        return model_;
    if (type_ == RT_SIGNAL) {
        LookupSignal();
        model_ = &model_text_;
    } else if (auto node = Node()) {
        model_ = &node->model;
    }
    return model_;
}

const std::wstring *CInportHeadwater::GetAddressModel() const
{
    if (address_)
        return address_;
    if (type_ == RT_SIGNAL) {
        LookupSignal();
        address_ = &address_text_;
    } else if (auto node = Node()) {
        address_ = &node->model;
    }
    return address_;
}

int CInportHeadwater::GetInputSignalOutput() const
{
    return type_ == RT_SIGNAL ? GetOutputSignalOutput() : input_signal_;
}

// Zero stays in output_signal_ when nothing is found, so for a device the next call looks at the
// output port again.
int CInportHeadwater::GetOutputSignalOutput() const
{
    if (output_signal_ != 0)
        return output_signal_;
    if (type_ == RT_SIGNAL) {
        LookupSignal();
        return output_signal_;
    }
    if (auto node = Node())
        if (auto link = node->FindOutport(outport_))
            output_signal_ = FirstOutput(link->outputs);
    return output_signal_;
}

// The result belongs to the generator and is replaced by its next answer. Stepping on from the
// returned headwater therefore destroys that headwater, so take what you need from it first.
ISPathHeadwater *CInportHeadwater::GetPrevHeadwater() const
{
    if (type_ == RT_SIGNAL || !generator_)
        return nullptr;
    return generator_->GetHeadwater(id_, inport_);
}

bool CInportHeadwater::GetFlag() const
{
    if (type_ == RT_SIGNAL)
        return false;
    auto node = Node();
    return node && node->vethi_ipvideo_out;
}

// ---- CIpVideoMatrixInportHeadwater ---------------------------------------------------

namespace {
bool IsIpVideo(int output) { return output == SO_IPVIDEO || output == SO_IPVIDEO_4K; }
} // namespace

// The address is copied as text because the headwater may be gone after the generator's next
// answer; the id stays a pointer to a string the headwater itself only borrows. has_address keeps
// a null address apart from an empty one.
CIpVideoMatrixInportHeadwater::End CIpVideoMatrixInportHeadwater::Copy(const ISPathHeadwater &h)
{
    End e;
    e.id = h.GetId();
    if (const std::wstring *a = h.GetAddressModel()) {
        e.address = *a;
        e.has_address = true;
    }
    e.outport = h.GetOutport();
    e.inport = h.GetInport();
    e.input_output = h.GetInputSignalOutput();
    e.output_output = h.GetOutputSignalOutput();
    return e;
}

// A matrix that takes IP video in and gives IP video out is passed over: the effective end becomes
// whatever feeds it. A matrix with SO_IPVIDEO in and SO_IPVIDEO_4K out is skipped, one with
// SO_BILX in is kept. One matrix is skipped at most, and `inner` must outlive this object because
// later steps read it again.
CIpVideoMatrixInportHeadwater::CIpVideoMatrixInportHeadwater(const ISPathHeadwater *inner) : inner_(inner)
{
    effective_ = Copy(*inner);
    if (IsIpVideo(inner->GetInputSignalOutput()) && IsIpVideo(inner->GetOutputSignalOutput()) &&
        inner->GetType() == RT_MATRIX) {
        if (ISPathHeadwater *prev = inner->GetPrevHeadwater())
            effective_ = Copy(*prev);
    }
}

ISPathHeadwater *CIpVideoMatrixInportHeadwater::GetPrevHeadwater() const
{
    // inner_ does not move, so this asks for its feeder again; at the end of the road effective_
    // keeps its last value.
    ISPathHeadwater *prev = inner_->GetPrevHeadwater();
    if (prev)
        effective_ = Copy(*prev);
    return prev;
}

// ---- generators ---------------------------------------------------------------------

IGenSPathHeadwater::~IGenSPathHeadwater() = default;

CInportHeadwater *IGenSPathHeadwater::Keep(std::unique_ptr<CInportHeadwater> made)
{
    // Assigning destroys the headwater handed out before, so a caller's older pointer dies here.
    last = std::move(made);
    return last.get();
}

std::unique_ptr<CInportHeadwater> IGenSPathHeadwater::FromHop(const SPATH_ROUTING &hop, IGenSPathHeadwater *gen)
{
    return std::make_unique<CInportHeadwater>(&hop.oid, hop.type, static_cast<int>(hop.outport),
                                              static_cast<int>(hop.inport), hop.outportoutput, hop.inportoutput, gen);
}

std::unique_ptr<CInportHeadwater> IGenSPathHeadwater::FromSource(const WND_SPATH_PORT &src, IGenSPathHeadwater *gen)
{
    // A source has no input, hence -1, and its one output kind serves for both sides.
    return std::make_unique<CInportHeadwater>(&src.oid, src.type, static_cast<int>(src.channel), -1, src.channeloutput,
                                              src.channeloutput, gen);
}

namespace {

// The element feeding input `inport` of `id` on one road, walking the road
// through its reference view: the last hop (or the source) for the target,
// the hop before (or the source) for a hop. Null: not on this road.
template <class Hops>
std::unique_ptr<CInportHeadwater> Upstream(const WND_SPATH_PORT *src, const WND_SPATH_PORT *dest, const Hops &hops,
                                           const std::wstring *id, int inport, IGenSPathHeadwater *gen, bool *matched)
{
    *matched = false;
    auto fromSource = [&]() -> std::unique_ptr<CInportHeadwater> {
        return src ? std::make_unique<CInportHeadwater>(&src->oid, src->type, static_cast<int>(src->channel), -1,
                                                        src->channeloutput, src->channeloutput, gen)
                   : nullptr;
    };
    auto fromHop = [&](const SPATH_ROUTING &h) {
        return std::make_unique<CInportHeadwater>(&h.oid, h.type, static_cast<int>(h.outport),
                                                  static_cast<int>(h.inport), h.outportoutput, h.inportoutput, gen);
    };
    // Ids are compared exactly here, case included, and the input number must match too, so a
    // device passed twice on a road is told apart by its input.
    if (dest && dest->oid == *id && static_cast<int>(dest->channel) == inport) {
        *matched = true;
        if (hops.empty())
            return fromSource();
        return fromHop(*hops.back());
    }
    // For a road S, A by input 3, B by input 1, target T: asking for (B, 1) gives A, and (A, 3)
    // gives S because no hop came before it.
    const SPATH_ROUTING *before = nullptr;
    for (const SPATH_ROUTING *h : hops) {
        if (h->oid == *id && static_cast<int>(h->inport) == inport) {
            *matched = true;
            // The match can still come with a null result, when the first hop matched and the road
            // has no source.
            return before ? fromHop(*before) : fromSource();
        }
        before = h;
    }
    return nullptr;
}

// The pointers go into the road's own list, so the road must not change while they are used.
std::vector<const SPATH_ROUTING *> HopsOf(const WND_SPATH_NODE &road)
{
    std::vector<const SPATH_ROUTING *> hops;
    for (const auto &h : road.routing)
        hops.push_back(&h);
    return hops;
}

} // namespace

CGenSPathHeadwater1::CGenSPathHeadwater1(const std::list<WND_SPATH_NODE> *r, const SPathSource *src) : roads(r)
{
    source = src;
}

CInportHeadwater *CGenSPathHeadwater1::GetHeadwater(const std::wstring *id, int inport)
{
    // Without a road list the last kept headwater is answered unchanged.
    if (!roads)
        return last.get();
    if (!id)
        return Keep(nullptr);
    for (const WND_SPATH_NODE &road : *roads) {
        bool matched = false;
        auto made = Upstream(&road.src, &road.dest, HopsOf(road), id, inport, this, &matched);
        // The first road holding this input decides; later roads with the same input are not
        // looked at.
        if (matched)
            return Keep(std::move(made));
    }
    return Keep(nullptr);
}

CGenSPathHeadwater2::CGenSPathHeadwater2(const std::list<WND_SPATH_NODE_REF> *r) : roads(r) {}

CInportHeadwater *CGenSPathHeadwater2::GetHeadwater(const std::wstring *id, int inport)
{
    if (!roads)
        return last.get();
    if (!id)
        return Keep(nullptr);
    for (const WND_SPATH_NODE_REF &road : *roads) {
        std::vector<const SPATH_ROUTING *> hops(road.routing.begin(), road.routing.end());
        bool matched = false;
        auto made = Upstream(road.src, road.dest, hops, id, inport, this, &matched);
        // A road without a source gives no headwater for its source end:
        // the next road is asked.
        if (matched && made)
            return Keep(std::move(made));
    }
    return Keep(nullptr);
}

CGenSPathHeadwater3::CGenSPathHeadwater3(const std::list<WND_SPATH_NODE *> *r) : roads(r) {}

CInportHeadwater *CGenSPathHeadwater3::GetHeadwater(const std::wstring *id, int inport)
{
    if (!roads)
        return last.get();
    if (!id)
        return Keep(nullptr);
    for (const WND_SPATH_NODE *road : *roads) {
        if (!road)
            continue;
        bool matched = false;
        auto made = Upstream(&road->src, &road->dest, HopsOf(*road), id, inport, this, &matched);
        if (matched)
            return Keep(std::move(made));
    }
    return Keep(nullptr);
}
