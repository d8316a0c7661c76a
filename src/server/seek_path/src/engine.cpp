// The finder's engine: the device and decoder maps, the rule map, its own
// IP-video switch and automatic-preview nodes, and the signal lookups in the
// host (GetTVKResouceEx, bound by name on the executable).
#include "finder_p.h"

#include <plexa_os/Library.h>

using namespace seekpath;

CSPathVistor &CSPathVistor::Instance()
{
    static CSPathVistor engine;
    return engine;
}

CSPathVistor::~CSPathVistor() = default;

std::shared_ptr<CSPathDevice> CSPathVistor::Find(const std::wstring &id) const
{
    auto it = devices.find(id);
    return it == devices.end() ? nullptr : it->second;
}

std::shared_ptr<CSPathDevice> CSPathVistor::MakeNode(const std::wstring &id, int type, const std::wstring &model,
                                                     bool hostDevice)
{
    return std::make_shared<CSPathDevice>(id, type, model, this, hostDevice);
}

void CSPathVistor::Register(const std::shared_ptr<CSPathDevice> &node)
{
    devices[node->id] = node;
    if (IsDecoderType(node->type))
        decoders[node->id] = node;
}

CSPathDeviceRule *CSPathVistor::FindRule(const std::wstring *model) const
{
    if (!model)
        return nullptr;
    auto it = rules.find(*model);
    return it == rules.end() ? nullptr : it->second.get();
}

void CSPathVistor::Initialise()
{
    host_lookup = reinterpret_cast<GetTVKResouceExFn>(plexa::os::FindHostSymbol("GetTVKResouceEx"));

    if (!preview_node) {
        preview_node = MakeNode(*GetSpathPreviewID(), RT_PREVIEW, L"", false);
        Register(preview_node);
        std::vector<SPATH_INPUT_DYNAMIC> in(1);
        in[0].logicno = 1;
        in[0].support = {SO_IPVIDEO};
        SPathSwitchDevice record(preview_node->id, RT_PREVIEW, L"");
        record.inputs = &in;
        preview_node->Update(record);
    } else if (!devices.count(preview_node->id)) {
        // After DllSPathUnInit the node is still held but no longer in the graph.
        Register(preview_node);
    }

    ipvideo_node = MakeNode(ipvideo_id, RT_MATRIX, L"", false);
    Register(ipvideo_node);
    std::vector<SPATH_INPUT_DYNAMIC> in(1);
    in[0].logicno = 1;
    in[0].support = {SO_IPVIDEO};
    std::vector<SPATH_OUTPUT_STATIC> out(2);
    out[0].logicno = 1;
    out[0].support = {SO_IPVIDEO};
    out[1].logicno = 2;
    out[1].support = {SO_IPVIDEO};
    SPathMatrix record(ipvideo_id, RT_MATRIX, L"");
    record.inputs = &in;
    record.outputs = &out;
    ipvideo_node->Update(record);
}

void CSPathVistor::UnInitialise()
{
    devices.clear();
    decoders.clear();
    ipvideo_node.reset();
    debug_log.reset();
}

void CSPathVistor::ApplyRecords(const std::list<SPathDevice *> &records, bool create)
{
    if (create) {
        for (const SPathDevice *r : records)
            if (r && !devices.count(r->id))
                Register(MakeNode(r->id, r->type, r->model, true));
    }
    for (const SPathDevice *r : records) {
        if (!r)
            continue;
        std::shared_ptr<CSPathDevice> node = Find(r->id);
        if (!node) {
            node = MakeNode(r->id, r->type, r->model, true);
            Register(node);
        }
        if (ipvideo_node)
            ipvideo_node->ForgetDevice(r->id);
        node->Update(*r);
    }
}

void CSPathVistor::DeleteDevice(const std::wstring &id)
{
    if (ipvideo_node)
        ipvideo_node->ForgetDevice(id);
    auto it = devices.find(id);
    if (it == devices.end())
        return;
    std::shared_ptr<CSPathDevice> node = it->second;
    if (node) {
        node->deleted = true;
        // Holders of its output records re-resolve them and find none.
        for (auto &[port, link] : node->outports)
            if (link)
                link->stale = true;
        if (IsDecoderType(node->type))
            decoders.erase(id);
    }
    devices.erase(it);
}

// ---- signal lookups ------------------------------------------------------------------

std::shared_ptr<TVK_RESOURCE> CSPathVistor::LookupSignal(const std::wstring &id, int detail) const
{
    if (!host_lookup)
        return nullptr;
    std::shared_ptr<TVK_RESOURCE> out;
    try {
        host_lookup(RT_SIGNAL, id, detail, out);
    } catch (...) {
        return nullptr;
    }
    if (!dynamic_cast<BASE_SIGNAL_RESOURCE *>(out.get()))
        return nullptr;
    return out;
}

bool CSPathVistor::SignalOfSource(const SPathSource &source, int &output, std::wstring &model, std::wstring *matrixId,
                                  int *matrixInput) const
{
    std::shared_ptr<TVK_RESOURCE> held;
    const BASE_SIGNAL_RESOURCE *signal = nullptr;
    if (source.resource) {
        signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(source.resource);
    } else if (source.id) {
        held = LookupSignal(*source.id, 0);
        signal = static_cast<const BASE_SIGNAL_RESOURCE *>(held.get());
    }
    if (!signal)
        return false;
    output = signal->output;
    model = signal->model;
    if (matrixId)
        *matrixId = signal->matrixId;
    if (matrixInput)
        *matrixInput = static_cast<int>(signal->matrixInport);
    return true;
}

bool CSPathVistor::SignalOutputAndModel(const std::wstring &id, int &output, std::wstring &model) const
{
    std::shared_ptr<TVK_RESOURCE> held = LookupSignal(id, 0);
    if (!held)
        return false;
    auto *signal = static_cast<const BASE_SIGNAL_RESOURCE *>(held.get());
    output = signal->output;
    model = signal->model;
    return true;
}

bool CSPathVistor::ProxyOf(const SIGNAL_RESOURCE &signal, std::wstring &proxy)
{
    auto it = signal.extra.find(L"proxyserver");
    if (it == signal.extra.end() || EqualNoCase(it->second, L"0.0.0.0"))
        return false;
    proxy = it->second;
    return true;
}

namespace {
// The address a signal record answers: the proxy of a video-platform
// signal, else its model.
bool AddressOfRecord(const BASE_SIGNAL_RESOURCE &signal, std::wstring &address)
{
    if (IsVideoPlatformModel(signal.model)) {
        auto *full = dynamic_cast<const SIGNAL_RESOURCE *>(&signal);
        return full && CSPathVistor::ProxyOf(*full, address);
    }
    address = signal.model;
    return true;
}
} // namespace

bool CSPathVistor::AddressOf(const std::wstring &id, std::wstring &address) const
{
    std::shared_ptr<TVK_RESOURCE> held = LookupSignal(id, 1);
    return held && AddressOfRecord(static_cast<const BASE_SIGNAL_RESOURCE &>(*held), address);
}

bool CSPathVistor::AddressOfSource(const SPathSource &source, std::wstring &address) const
{
    if (auto *full = dynamic_cast<const SIGNAL_RESOURCE *>(source.resource)) {
        if (IsVideoPlatformModel(full->model) && ProxyOf(*full, address))
            return true;
    }
    int output = 0;
    std::wstring model;
    if (!SignalOfSource(source, output, model, nullptr, nullptr))
        return false;
    address = model;
    return true;
}

bool CSPathVistor::IsNoxaAudioProcessor(const std::wstring &id) const
{
    if (!host_lookup)
        return false;
    std::shared_ptr<TVK_RESOURCE> out;
    try {
        host_lookup(RT_PROCESSOR, id, 1, out);
    } catch (...) {
        return false;
    }
    auto *proc = dynamic_cast<const PROCESSOR_RESOURCE *>(out.get());
    if (!proc || !(EqualNoCase(proc->model, L"Moravik Noxa3000") || EqualNoCase(proc->model, L"Moravik Noxa3400")))
        return false;
    for (const auto &p : proc->inport)
        if (p.support.count(SO_AUDIO))
            return true;
    for (const auto &p : proc->outport)
        if (p.support.count(SO_AUDIO))
            return true;
    return false;
}

bool CSPathVistor::AllOutputsFree() const
{
    for (const auto &[id, node] : devices)
        for (const auto &[port, link] : node->outports)
            if (link->use_count != 0 || link->selected_input != -1 || !link->input_uses.empty())
                return false;
    return true;
}
