// Join records: one end of a join (a port of a node, or a placeholder that
// stands for a signal of a kind), how it finds its node and output state
// again, and the counting of provisional captures a search holds.
#include "finder_p.h"

using namespace seekpath;

link_device::link_device(int k, int signalOutput, const std::wstring *matrixId, int wantedInput)
    : kind(k), device_type(RT_SIGNAL), signal_output(signalOutput), wanted_input(wantedInput)
{
    if (matrixId)
        matrix_id = *matrixId;
}

// Holds the id alone: LockDevice looks the node up when it is first needed, so a join can name a
// device that is not in the graph yet.
link_device::link_device(const std::wstring &i, int p, int deviceType)
    : kind(DevicePort), device_type(deviceType), id(i), port(p)
{}

link_device::link_device(int p, int k, const std::shared_ptr<CSPathDevice> &dev) : kind(k), device(dev), port(p)
{
    if (dev) {
        id = dev->id;
        // A signal has one output, filed under port -1, so the port passed in is dropped.
        if (dev->type == RT_SIGNAL) {
            port = -1;
            device_type = RT_SIGNAL;
        }
    }
}

link_device::link_device(const std::shared_ptr<CSPathDevice> &dev, int p, std::shared_ptr<dynamic_outport_link> link)
    : kind(DevicePort), device(dev), port(p), out_link(std::move(link))
{
    if (dev) {
        id = dev->id;
        if (dev->type == RT_SIGNAL) {
            port = -1;
            device_type = RT_SIGNAL;
        }
    }
}

// Joins live in ordered sets, so two with equal id, port and kind count as one there. Placeholders
// of one input share an empty id and are told apart by kind.
bool link_device::operator<(const link_device &o) const
{
    if (int c = id.compare(o.id))
        return c < 0;
    if (port != o.port)
        return port < o.port;
    return kind < o.kind;
}

std::shared_ptr<CSPathDevice> link_device::LockDevice() const
{
    std::shared_ptr<CSPathDevice> node = device.lock();
    // The reference is weak: when the node is gone, its id finds whichever node now bears it, and
    // the join follows that one.
    if (!node && !id.empty()) {
        node = CSPathVistor::Instance().Find(id);
        device = node;
    }
    if (node && node->type == RT_SIGNAL)
        port = -1;
    return node;
}

CSPathDevice *link_device::GetDevice() const { return LockDevice().get(); }

int link_device::GetDeviceType() const
{
    if (device_type == 0)
        if (auto node = LockDevice())
            device_type = node->type;
    return device_type;
}

// A signal answers from the join itself, as it may have no node; a device without a node gives an
// empty id even though the join still knows one.
std::wstring link_device::GetId() const
{
    if (device_type == RT_SIGNAL)
        return id;
    auto node = LockDevice();
    return node ? node->id : std::wstring();
}

std::wstring link_device::GetModel() const
{
    if (device_type == RT_SIGNAL)
        return model;
    auto node = LockDevice();
    return node ? node->model : std::wstring();
}

int link_device::GetChannel(bool matched) const { return matched && kind == MatrixInput ? found_input : port; }

int link_device::GetSignalOutput(const SPathSource *source) const
{
    if (device_type != RT_SIGNAL) {
        auto &link = GetOutLink();
        return link ? FirstOutput(link->outputs) : 0;
    }
    // A fixed output is final even when it is 0; otherwise 0 means not known and the search goes
    // on through the source's record, the host, and last the node.
    if (kind == FixedOutput || signal_output != 0)
        return signal_output;
    const CSPathVistor &f = CSPathVistor::Instance();
    if (source && source->id && EqualNoCase(*source->id, id)) {
        int output = 0;
        std::wstring m;
        if (f.SignalOfSource(*source, output, m, nullptr, nullptr)) {
            signal_output = output;
            model = m;
            return signal_output;
        }
    }
    int output = 0;
    std::wstring m;
    if (f.SignalOutputAndModel(id, output, m)) {
        signal_output = output;
        model = m;
        return signal_output;
    }
    // A signal of the graph that the host does not know keeps the output its
    // record gave the node.
    if (auto node = LockDevice())
        if (auto link = node->FindOutport(-1))
            signal_output = FirstOutput(link->outputs);
    return signal_output;
}

std::shared_ptr<dynamic_outport_link> &link_device::GetOutLink() const
{
    // A node marks a link stale when its port disappears. Dropping it here stops the join from
    // counting uses on a link the node no longer has. The returned reference is to the member, so
    // a later call may replace what it refers to.
    if (!out_link || out_link->stale) {
        out_link.reset();
        auto node = LockDevice();
        if (node && !node->deleted)
            out_link = node->FindOutport(port);
    }
    return out_link;
}

bool link_device::IsOutputConstrained() const
{
    auto &link = GetOutLink();
    // A missing output counts as constrained; only an unused one that accepts every input is free.
    return !link || link->use_count > 0 || !link->available_inputs.empty();
}

bool link_device::IsEncoderVideoOutput(const std::shared_ptr<dynamic_outport_link> &link) const
{
    if (!link)
        return false;
    auto node = LockDevice();
    // The mask passes ports whose low byte is 0x80 to 0x9F: 0x85 gives 0x80 and passes, 0xA5 gives
    // 0xA0 and fails.
    return node && node->dyrk_family && EqualNoCase(link->desc, L"Encoder") && !link->outputs.count(SO_AUDIO) &&
           (port & 0xE0) == 0x80;
}

namespace {
// Provisional captures count only on outputs of the host's own devices.
bool Counts(const CSPathDevice *node)
{
    return node && node->host_device && node->type != RT_DVS && node->type != RT_PREVIEW;
}
} // namespace

void link_device::CaptureOutLink(int input) const
{
    auto node = LockDevice();
    auto &link = GetOutLink();
    if (!Counts(node.get()) || !link)
        return;
    ++link->use_count;
    // An input of -1 adds a use but leaves the selected input as it was.
    if (input != -1)
        link->selected_input = input;
    if (IsDecoderType(node->type))
        ++link->input_uses[static_cast<unsigned>(input)];
}

void link_device::ReleaseOutLink(int input) const
{
    auto node = LockDevice();
    auto &link = GetOutLink();
    if (!Counts(node.get()) || !link)
        return;
    link->use_count = std::max(0, link->use_count - 1);
    if (IsDecoderType(node->type)) {
        auto it = link->input_uses.find(static_cast<unsigned>(input));
        if (it != link->input_uses.end() && --it->second <= 0)
            link->input_uses.erase(it);
    }
    if (link->use_count == 0) {
        link->selected_input = -1;
        link->input_uses.clear();
    }
}

// A placeholder keeps its own id when it matches: it is an element of its
// node's ordered join set, and the id takes part in that order. The road
// end takes the source's id instead (see the road search).
bool link_device::MatchSource(const SPathSource &source) const
{
    const CSPathVistor &f = CSPathVistor::Instance();
    switch (kind) {
    case AnyBrelo:
    case AnyApp:
    case AnyIpVideo:
    case AnyAppWeb: {
        // Reset first, so a failed lookup does not leave the output of an earlier source behind.
        // The output and model are stored even when the kind then turns out not to match.
        signal_output = 0;
        int output = 0;
        std::wstring m;
        if (!f.SignalOfSource(source, output, m, nullptr, nullptr))
            return false;
        signal_output = output;
        model = m;
        // Each placeholder stands for any signal of its kind, an IP-video
        // stream included: such a signal needs no node of its own.
        const int wanted = kind == AnyBrelo     ? SO_BRELO
                           : kind == AnyApp     ? SO_APP
                           : kind == AnyIpVideo ? SO_IPVIDEO
                                                : SO_APPWEB;
        if (output != wanted)
            return false;
        return true;
    }
    case IpVideoNever: signal_output = SO_IPVIDEO; return false;
    case MatrixInput: {
        if (matrix_id.empty())
            return false;
        signal_output = 0;
        found_input = -1;
        int output = 0;
        std::wstring m, matrix;
        int input = -1;
        if (!f.SignalOfSource(source, output, m, &matrix, &input))
            return false;
        signal_output = output;
        model = m;
        found_input = input;
        // A wanted input of -1 accepts any input of the matrix. With 4 wanted and 6 found the
        // match fails, yet found_input keeps 6.
        if ((wanted_input != -1 && wanted_input != found_input) || matrix != matrix_id)
            return false;
        return true;
    }
    default: return source.id && EqualNoCase(*source.id, id);
    }
}

// ---- held hops and input-port starts --------------------------------------------------------

SPATH_ROAD_PIECE::SPATH_ROAD_PIECE(const link_device &j)
    : join(std::make_unique<link_device>(j)), hop(std::make_shared<SPATH_ROUTING>())
{
    auto node = join->LockDevice();
    hop->oid = join->GetId();
    hop->type = join->GetDeviceType();
    hop->model = node ? node->model : join->model;
    hop->outport = static_cast<uint32_t>(join->port);
    hop->outportoutput = join->GetSignalOutput(nullptr);
}

SPATH_ROAD_PIECE::SPATH_ROAD_PIECE(const std::shared_ptr<CSPathDevice> &node, int port,
                                   const std::shared_ptr<dynamic_outport_link> &outLink)
    : join(std::make_unique<link_device>(node, port, outLink)), hop(std::make_shared<SPATH_ROUTING>())
{
    if (node) {
        hop->oid = node->id;
        hop->type = node->type;
        hop->model = node->model;
    }
    // Read from the join and not from the parameter, because the join turns a signal's port into
    // -1.
    hop->outport = static_cast<uint32_t>(join->port);
    hop->outportoutput = join->GetSignalOutput(nullptr);
}

SPATH_ROAD_PIECE::~SPATH_ROAD_PIECE()
{
    // hop->inport must still be the input used for the capture, or on a decoder the use count of
    // another input is lowered.
    if (captured && join)
        join->ReleaseOutLink(static_cast<int>(hop->inport));
}

// Puts a virtual signal in place of whatever feeds the input, so a search upstream from there ends
// at that signal. A port the node does not have is left alone.
SPATH_INPORT_SOURCE::SPATH_INPORT_SOURCE(const std::shared_ptr<CSPathDevice> &real, int p)
    : port(p), joins(std::make_unique<std::set<link_device>>()), real_node(real), real_port(p)
{
    CSPathVistor &f = CSPathVistor::Instance();
    // The virtual signal's id: the real node's own serial (ids of the host
    // never start with '#') and the port.
    static unsigned long long serial = 0;
    // The counter is shared by all objects of this class, so two starts at one port get different
    // ids: the third start made, at port 5, is #3#5.
    std::wstring vid = L"#" + std::to_wstring(++serial) + L"#" + std::to_wstring(p);
    virtual_node = f.MakeNode(vid, RT_SIGNAL, L"", false);
    SPathSignal record(vid, RT_SIGNAL, L"");
    virtual_node->Update(record);
    join = std::make_unique<link_device>(-1, link_device::FixedOutput, virtual_node);
    joins->insert(*join);
    // A swap: afterwards `joins` holds the real feeds of the input until the destructor puts them
    // back.
    if (real_node)
        real_node->ExchangeHeadwaters(port, *joins, &first_output);
}

SPATH_INPORT_SOURCE::~SPATH_INPORT_SOURCE()
{
    // Swaps again. Two objects on one input must therefore end in the reverse order of their
    // making, or a virtual join stays in the node.
    if (real_node)
        real_node->ExchangeHeadwaters(port, *joins, nullptr);
}
