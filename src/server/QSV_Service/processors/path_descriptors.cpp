// Graph descriptors of switching devices and processors (see
// path_descriptors.h).
#include "path_descriptors.h"

#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <algorithm>

namespace qsv {

namespace {

bool Carries(const SPATH_BASE_CHANNEL &port, int output) { return port.support.count(output) != 0; }

bool ContainsNoCase(const std::wstring &text, const std::wstring &part)
{
    return ToLowerAscii(text).find(ToLowerAscii(part)) != std::wstring::npos;
}

template <class Record, class Node>
void BuildSwitch(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out)
{
    auto *r = dynamic_cast<const Record *>(record.get());
    if (!r)
        return;
    auto node = std::make_unique<MySPathDevice<Node>>(r->oid, r->type, r->model);
    node->in = r->inport;
    if constexpr (requires { r->outport; })
        node->out = r->outport;
    node->rule = rules.FindRule(r->oid);
    out.push_back(std::move(node));
}

} // namespace

void BuildSignalNode(const TVK_RESOURCE_PTR &record, const IRuleSource &, DescriptorList &out)
{
    auto *r = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(record.get());
    if (!r)
        return;
    auto node = std::make_unique<SPathSignal>(r->oid, r->type, r->model);
    node->signal_output = r->output;
    out.push_back(std::move(node));
}

void BuildMatrixNode(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out)
{
    BuildSwitch<MATRIX_RESOURCE, SPathMatrix>(record, rules, out);
}

void BuildDistributorNode(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out)
{
    BuildSwitch<DISTRIBUTOR_RESOURCE, SPathDistributor>(record, rules, out);
}

void BuildMDeviceNode(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out)
{
    BuildSwitch<MDEVICE_RESOURCE, SPathSwitchDevice>(record, rules, out);
}

void BuildDvsNode(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out)
{
    BuildSwitch<DVS_RESOURCE, SPathDVS>(record, rules, out);
}

void BuildMarkBoxNode(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out)
{
    BuildSwitch<MARK_BOX_RESOURCE, SPathSwitchDevice>(record, rules, out);
}

const std::vector<DeviceBuilderRow> &SPathDeviceBuilders()
{
    static const std::vector<DeviceBuilderRow> table = {
        {RT_MDEVICE, BuildMDeviceNode},         {RT_DVS, BuildDvsNode},          {RT_MATRIX, BuildMatrixNode},
        {RT_DISTRIBUTOR, BuildDistributorNode}, {RT_MARK_BOX, BuildMarkBoxNode}, {RT_SIGNAL, BuildSignalNode},
        {RT_PROCESSOR, BuildProcessorNodes},
    };
    return table;
}

DeviceBuilderFn FindDeviceBuilder(int type)
{
    for (const auto &row : SPathDeviceBuilders())
        if (row.type == type)
            return row.build;
    return nullptr;
}

std::set<int> GetBuilderTypes()
{
    std::set<int> types;
    for (const auto &row : SPathDeviceBuilders())
        types.insert(row.type);
    return types;
}

// ---- processor ids ----------------------------------------------------------------

std::wstring FormatProcChannelId(const std::wstring &source, uint32_t channel)
{
    return std::to_wstring(channel >> 8) + L"-" + std::to_wstring(channel & 0xFF) + L"|" + source;
}

std::wstring FormatDisplayId(const std::wstring &processorId, const DISPLAY_OUTPUT &item)
{
    return item.ip + L":" + std::to_wstring(item.slot) + L"-" + std::to_wstring(item.channel) + L"|" + processorId;
}

std::wstring ProcAudioCardId(const std::wstring &processorId) { return L"Audio|" + processorId; }

// ---- processor descriptors --------------------------------------------------------

namespace {

using ProcessorNode = MySPathDevice<SPathProcessor>;

// An input that fans out into several logical inputs: the node's input is
// the physical port, its outputs feed the processor's logical inputs.
void AddFanOutInput(const std::wstring &model, const SPATH_INPUT_DYNAMIC &p, const std::wstring &source,
                    ProcessorNode &proc, DescriptorList &out)
{
    auto node = std::make_unique<MySPathDevice<SPathDistributor>>(FormatProcChannelId(source, p.logicno),
                                                                  kRtProcDistributor, model);
    node->in.push_back(p);
    const uint32_t count = p.outputCount > 1 ? static_cast<uint32_t>(p.outputCount) : 1;
    for (uint32_t i = 1; i <= count; ++i) {
        const uint32_t channel = p.logicno | (i << 24);
        SPATH_OUTPUT_STATIC o;
        o.logicno = channel;
        o.support = p.support;
        o.desc = p.desc;
        node->out.push_back(o);
        SPATH_INPUT_DYNAMIC logical;
        logical.logicno = channel;
        logical.support = p.support;
        logical.desc = p.desc;
        logical.outputCount = 1;
        logical.headwater.push_back({node->id, node->type, static_cast<int32_t>(channel)});
        proc.in.push_back(std::move(logical));
    }
    out.push_back(std::move(node));
}

// A screen hanging directly on the processor: the processor gets one output
// per channel, the screen one input per channel and its own outputs.
void AddScreen(ProcessorNode &proc, const DISPLAY_OUTPUT &item, uint32_t capacity, DescriptorList &out)
{
    auto screen =
        std::make_unique<MySPathDevice<SPathProcDisplay>>(FormatDisplayId(proc.id, item), kRtProcDisplay, proc.model);
    for (uint32_t i = 1; i <= capacity; ++i) {
        const uint32_t code = (item.slot << 16) | (item.channel << 8) | i | kIgnoreChannel;
        SPATH_OUTPUT_STATIC o;
        o.logicno = code;
        o.support = {SO_DRGB};
        proc.out.push_back(o);
        SPATH_INPUT_DYNAMIC in;
        in.logicno = code;
        in.support = {SO_DRGB};
        in.headwater.push_back({proc.id, proc.type, static_cast<int32_t>(code)});
        screen->in.push_back(std::move(in));
    }
    for (uint32_t i = 1; i <= capacity; ++i) {
        SPATH_OUTPUT_STATIC o;
        o.logicno = kScreenOutputBase + i;
        o.support = {SO_DRGB};
        screen->out.push_back(o);
    }
    out.push_back(std::move(screen));
}

enum class ProcessorFamily { Orv, Vask, Default };

ProcessorFamily FamilyOf(const std::wstring &model)
{
    for (const std::wstring *m :
         {&MORAVIK_ORV600_MODEL, &MORAVIK_ORV300_MODEL, &MORAVIK_ORV300N_MODEL, &MORAVIK_ORV620T_MODEL})
        if (ContainsNoCase(model, *m))
            return ProcessorFamily::Orv;
    if (ContainsNoCase(model, MORAVIK_VASK3000_MODEL))
        return ProcessorFamily::Vask;
    return ProcessorFamily::Default;
}

} // namespace

void BuildProcessorNodes(const TVK_RESOURCE_PTR &record, const IRuleSource &rules, DescriptorList &out)
{
    auto *r = dynamic_cast<const PROCESSOR_RESOURCE *>(record.get());
    if (!r)
        return;
    const ProcessorFamily family = FamilyOf(r->model);

    // The builder never changes the record: ports it adds go to copies.
    std::vector<SPATH_INPUT_DYNAMIC> inputs = r->inport;
    std::vector<SPATH_OUTPUT_STATIC> outputs = r->outport;
    std::set<int> virtualInputs;
    uint32_t screenCapacity = 0;
    switch (family) {
    case ProcessorFamily::Orv:
        if (inputs.empty())
            outputs.resize(1);
        break;
    case ProcessorFamily::Vask: screenCapacity = 4; break;
    case ProcessorFamily::Default:
        if (inputs.empty()) {
            SPATH_INPUT_DYNAMIC p;
            p.logicno = 1;
            p.support = {SO_IPVIDEO};
            inputs.push_back(p);
            outputs.resize(1);
            outputs.front().logicno = 1;
            outputs.front().support.insert(SO_IPVIDEO);
        }
        virtualInputs = {SO_BRELO};
        break;
    }

    auto proc = std::make_unique<ProcessorNode>(r->oid, RT_PROCESSOR, r->model);
    proc->rule = rules.FindRule(r->oid);
    proc->out = outputs;
    bool hasAudio = false;
    for (const auto &p : inputs) {
        if (p.outputCount > 1)
            AddFanOutInput(r->model, p, r->oid, *proc, out);
        else if (Carries(p, SO_DUAL_LINK))
            AddFanOutInput(r->model, p, PREFIX_DUAL_LINK_ID + r->oid, *proc, out);
        else if (Carries(p, SO_DP))
            AddFanOutInput(r->model, p, PREFIX_DP_ID + r->oid, *proc, out);
        else
            proc->in.push_back(p);
        hasAudio = hasAudio || Carries(p, SO_AUDIO);
    }
    if (hasAudio) {
        // The audio card switches the processor's audio inputs among themselves.
        auto card = std::make_unique<MySPathDevice<SPathMatrix>>(ProcAudioCardId(r->oid), RT_MATRIX, r->model);
        for (const auto &p : inputs)
            if (Carries(p, SO_AUDIO)) {
                SPATH_INPUT_DYNAMIC in = p;
                in.headwater.clear();
                card->in.push_back(in);
            }
        out.push_back(std::move(card));
    }
    uint32_t virtualChannel = 0xF0000001u;
    for (int k : virtualInputs) {
        SPATH_INPUT_DYNAMIC v;
        v.logicno = virtualChannel++;
        v.support = {k};
        v.outputCount = 1;
        proc->in.push_back(std::move(v));
    }
    if (screenCapacity)
        for (const auto &item : r->display)
            AddScreen(*proc, item, screenCapacity, out);
    auto wall = r->extra.find(L"wallID");
    if (wall != r->extra.end()) {
        std::wstring::size_type start = 0;
        while (start <= wall->second.size()) {
            auto end = wall->second.find(L'?', start);
            if (end == std::wstring::npos)
                end = wall->second.size();
            if (end > start)
                proc->wall_info.insert(wall->second.substr(start, end - start));
            start = end + 1;
        }
    }
    out.push_back(std::move(proc));
}

// ---- connection string ------------------------------------------------------------

namespace {

std::wstring WithoutLineFeeds(std::wstring value)
{
    value.erase(std::remove(value.begin(), value.end(), L'\n'), value.end());
    return value;
}

} // namespace

std::wstring MakeProcessorConnectString(const PROCESSOR_RESOURCE &r)
{
    auto num = [](uint32_t v) { return std::to_wstring(v); };
    std::wstring s = r.ctrlstring;
    s += L"&l=" + num(r.unitwidth * r.beginindex.x);
    s += L"&t=" + num(r.unitheight * r.beginindex.y);
    s += L"&mw=" + num((r.endindex.x - r.beginindex.x + 1u) * r.unitwidth);
    s += L"&mh=" + num((r.endindex.y - r.beginindex.y + 1u) * r.unitheight);
    s += L"&ww=" + num(r.column * r.unitwidth);
    s += L"&wh=" + num(r.row * r.unitheight);
    s += L"&ProtocolVersion=" + r.commversion;
    struct Param {
        const std::wstring &key;
        bool dropLineFeeds;
    };
    for (const Param &p : {Param{PROC_SLAVEIP, false}, Param{PROC_USERNAME, true}, Param{PROC_PASSWORD, true}}) {
        auto it = r.extra.find(p.key);
        if (it == r.extra.end() || it->second.empty())
            continue;
        s += L"&" + p.key + L"=" + (p.dropLineFeeds ? WithoutLineFeeds(it->second) : it->second);
    }
    return s;
}

std::optional<std::wstring> RefusedCredential(const PROCESSOR_RESOURCE &r)
{
    for (const std::wstring *key : {&PROC_USERNAME, &PROC_PASSWORD}) {
        auto it = r.extra.find(*key);
        if (it != r.extra.end() && it->second.find_first_of(L"&=/") != std::wstring::npos)
            return *key;
    }
    return std::nullopt;
}

} // namespace qsv
