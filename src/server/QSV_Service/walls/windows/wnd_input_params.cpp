// The input keys of a window's processor inputs (see wnd_input_params.h).
#include "wnd_input_params.h"
#include "wall_codes_p.h"

#include "text_p.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <cwchar>
#include <tuple>

namespace qsv {

namespace {

std::wstring OutputName(int32_t output)
{
    const wchar_t *name = SignalOutput2Str(output);
    return name ? name : L"";
}

void WriteType(ParamMap &map, int32_t output)
{
    map[L"type"] = OutputName(output);
    map[L"CollectType"] = map[L"type"];
}

bool IsStreamOutput(int32_t output) { return output == kOutIpVideo || output == kOutIpVideo4K; }

// Port numbers, each followed by a comma.
std::wstring PortList(const std::set<uint32_t> &ports)
{
    std::wstring text;
    for (uint32_t p : ports)
        text += shared::DecimalText16(p) + L",";
    return text;
}

const std::set<uint32_t> &FirstGroupPorts(const ProcInputRecord &input)
{
    static const std::set<uint32_t> none;
    return input.outputGroups.empty() ? none : input.outputGroups.front().ports;
}

bool HasCollectChannel(const ProcInputRecord &input)
{
    return !input.notCollected && !input.collectChannels.empty() && input.collectChannels.front() != -1;
}

// The other BILX inputs of the input's terminal, as the driver finds their
// return ports: "collect=p,p,;" per input on a Noxa5000, "collect=p;" per
// port on other families.
std::wstring TerminalText(const ProcInputRecord &input, const std::vector<const ProcInputRecord *> &windowInputs)
{
    const bool noxa5000 = IsNoxa5000(input.model.c_str());
    std::wstring text;
    for (const ProcInputRecord *other : windowInputs) {
        if (!other || other == &input || other->collect == input.collect || other->terminal != input.terminal ||
            other->signalOutput != kOutBilx)
            continue;
        const std::set<uint32_t> &ports = FirstGroupPorts(*other);
        if (noxa5000) {
            text += other->collect + L"=" + PortList(ports) + L";";
            continue;
        }
        for (uint32_t p : ports)
            text += other->collect + L"=" + shared::DecimalText16(p) + L";";
    }
    return text;
}

} // namespace

bool IsNoxa5000AboveV311(const std::wstring &model, const std::wstring &version)
{
    if (!IsNoxa5000(model.c_str()))
        return false;
    int major = 0, minor = 0, patch = 0;
    if (std::swscanf(version.c_str(), L"%d.%d.%d", &major, &minor, &patch) != 3)
        return false;
    return std::tie(major, minor, patch) > std::make_tuple(3, 1, 1);
}

bool IsSubChannelInput(const std::wstring &model, const std::wstring &version)
{
    return IsDYRK3000(model.c_str()) || IsNoxa5000AboveV311(model, version);
}

int32_t AppendInputDescriptors(const std::vector<ProcInputRecord::Source> &sources, const std::wstring &targetModel,
                               ParamMap &map, InputParamEnv &env, uint32_t firstHandle)
{
    if (sources.empty() || !env.describe)
        return 0;
    uint32_t handle = firstHandle;
    int32_t written = 0;
    ParamMap web;
    std::wstring &text = map[L"signal"];
    for (const auto &source : sources) {
        switch (env.describe(source, handle, targetModel, text, web)) {
        case DescriptorResult::Written:
            ++handle;
            ++written;
            break;
        case DescriptorResult::Refused:
            env.refused = true;
            break;
        default:
            break;
        }
    }
    if (map[L"signal"].empty())
        map.erase(L"signal");
    // A web application's values replace the descriptor text.
    if (!web.empty()) {
        map.erase(L"signal");
        for (auto &[k, v] : web)
            map[k] = v;
    }
    return written;
}

int32_t BuildInputParams(const ProcInputRecord &input, const std::vector<const ProcInputRecord *> &windowInputs,
                         ParamMap &map, InputParamEnv &env)
{
    ParamMap old;
    old.swap(map);
    const bool capable = IsSubChannelInput(input.model, input.version);

    // A BILX input takes over the parameters its window last opened a
    // sub-channel input of the same model with.
    const ProcInputRecord *shared = nullptr;
    if (input.signalOutput == kOutBilx)
        for (const ProcInputRecord *other : windowInputs) {
            if (!other || other->model != input.model)
                continue;
            if (IsSubChannelInput(other->model, other->version))
                shared = other;
            break;
        }

    int32_t count = 0;
    if (shared && shared->kept.count(L"type")) {
        map = shared->kept;
        map.erase(L"signal");
        count = 1;
    } else {
        count = AppendInputDescriptors(input.sources, input.model, map, env);
        const bool collected = input.signalOutput != kOutApp && input.signalOutput != kOutputAppWeb &&
                               !input.collectChannels.empty() && input.collectChannels.front() != -1;
        const bool bilxOut = !capable && input.outSideOutput == kOutBilx;
        if (collected) {
            map[L"collect"] = input.collect;
            map[L"CollectType"] = OutputName(input.signalOutput);
            if (capable)
                map[L"InportCount"] = shared::DecimalText16(input.collectChannels.size());
            std::set<uint32_t> channels;
            for (int32_t c : input.collectChannels)
                channels.insert(static_cast<uint32_t>(c));
            map[L"CollectChannel"] = PackCollectChannels(channels);
            if (!input.sourceSignalId.empty() && env.findSignal)
                if (auto signal = env.findSignal(input.sourceSignalId)) {
                    if (env.adjustsSignalParams && env.adjustsSignalParams(input.model, input.signalOutput)) {
                        if (!env.sourceNames.empty())
                            env.sourceNames += L"/";
                        env.sourceNames += signal->name;
                    }
                    if (env.wantSourceModel) {
                        env.sourceModel = signal->model;
                        map[L"AudioSignal"] = signal->AttachAudo ? L"1" : L"0";
                    }
                }
            if (bilxOut && !input.outputGroups.empty()) {
                if (IsNoxa5000(input.model.c_str()))
                    map[L"output-count"] = shared::DecimalText16(input.outputGroups.front().count);
                map[L"outport"] = PortList(input.outputGroups.front().ports);
            }
        }
        if (bilxOut)
            if (std::wstring terminal = TerminalText(input, windowInputs); !terminal.empty())
                map[L"terminal"] = terminal;
        map[L"type"] = OutputName(input.signalOutput);
        if (input.outSideOutput != 0)
            map[L"outport-type"] = OutputName(input.outSideOutput);
    }

    // The sub-channel the input was opened on stays its own.
    if (auto it = old.find(L"subChannel"); it != old.end()) {
        map[L"subChannel"] = it->second;
        if (auto rc = old.find(L"subRowCol"); rc != old.end())
            map[L"subRowCol"] = rc->second;
    } else if (shared) {
        for (const wchar_t *key : {L"subRowCol", L"subChannel"})
            if (auto it = shared->kept.find(key); it != shared->kept.end())
                map[key] = it->second;
    }
    return count;
}

void AddSubChannelParam(ParamMap &map, const std::wstring &model, uint32_t code)
{
    if (!IsDYRK3000(model.c_str()) && !IsNoxa5000(model.c_str()))
        return;
    if (((code >> 24) & 0xFu) == 0xFu && ((code >> 16) & 0xFFu) == 0)
        map[L"subChannel"] = shared::DecimalText16(code & 0xFFu);
}

bool BuildSplitInputParams(const std::list<WND_SPATH_NODE> &road, const ProcInputRecord &input, int32_t index,
                           const ProcInputRecord::Source &source, int32_t count, ParamMap &map, InputParamEnv &env)
{
    const int32_t nodes = static_cast<int32_t>(road.size());
    if (index <= 0 || index > nodes || count <= 0)
        return false;
    const int32_t pictures = input.splitCount > 0 ? count / input.splitCount : count;
    if (pictures <= 0)
        return false;
    int rows = 1, columns = 1;
    GetSquareRowCol(pictures, &rows, &columns);
    ProcInputRecord::Source bare = source;
    bare.channel = -1;
    AppendInputDescriptors({bare}, std::wstring(), map, env, static_cast<uint32_t>((index - 1) % pictures + 1));
    // The decoder of the picture's node names the channel it collects.
    const int64_t node = int64_t(index - 1) * (nodes / count);
    if (node < nodes) {
        auto it = road.begin();
        std::advance(it, node);
        for (const auto &hop : it->routing)
            if (hop.type == RT_PROCNDECOLLATOR && hop.model == L"UJ81") {
                map[L"CollectChannel"] = shared::DecimalText16(hop.inport);
                break;
            }
    }
    map[L"row-screen"] = shared::DecimalText16(rows);
    map[L"column-screen"] = shared::DecimalText16(columns);
    map[L"signal-count"] = L"1";
    return true;
}

int32_t BuildWindowInputParams(const std::list<WND_SPATH_NODE> &road, const ProcInputRecord &input,
                               const std::vector<const ProcInputRecord *> &windowInputs,
                               const ProcInputRecord::Source &source, uint32_t handle, int32_t index, int32_t count,
                               ParamMap &map, InputParamEnv &env, bool &splitOut)
{
    int32_t written = 0;
    const bool split = input.split && input.splitCount != 0 && IsStreamOutput(input.signalOutput);
    if (split) {
        written = BuildSplitInputParams(road, input, index, source, count, map, env) ? 1 : 0;
        splitOut = true;
    } else {
        bool own = false;
        for (const auto &s : input.sources)
            own = own || (s.type == source.type && EqualsNoCase(s.id, source.id));
        written = own ? AppendInputDescriptors({source}, input.model, map, env, handle)
                      : BuildInputParams(input, windowInputs, map, env);
    }
    WriteType(map, input.signalOutput);
    if (HasCollectChannel(input)) {
        map[L"collect"] = input.collect;
        if (!split)
            map[L"CollectChannel"] = shared::DecimalText16(input.collectChannels.front());
    }
    return written;
}

bool BuildChannelParams(const std::wstring &sourceId, const std::list<WND_SPATH_NODE> &road, int32_t channel,
                        ParamMap &map, InputParamEnv &env)
{
    bool found = false;
    uint32_t port = 0xFFFFFFFFu;
    int32_t output = 0;
    ProcInputRecord::Source described;
    for (const auto &n : road) {
        const WND_SPATH_ROUTE *before = nullptr;
        for (const auto &hop : n.routing) {
            if (hop.oid == sourceId &&
                (channel == -1 || (hop.inport & 0xFFFFu) == (static_cast<uint32_t>(channel) & 0xFFFFu))) {
                found = true;
                port = hop.inport;
                output = hop.inportoutput;
                if (output == kOutIpVideo) {
                    // A stream is described by the end that feeds it.
                    if (before)
                        described = {before->oid, before->type, static_cast<int32_t>(before->inport), 0};
                    else
                        described = {n.src.oid, n.src.type, static_cast<int32_t>(n.src.channel), 0};
                } else {
                    described = {hop.oid, hop.type, static_cast<int32_t>(hop.inport), 0};
                    AddSubChannelParam(map, hop.model, hop.inport);
                }
                break;
            }
            before = &hop;
        }
        if (!found && n.dest.oid == sourceId) {
            found = true;
            port = n.dest.channel;
            output = n.dest.channeloutput;
            if (output == kOutIpVideo) {
                if (!n.routing.empty())
                    described = {n.routing.back().oid, n.routing.back().type,
                                 static_cast<int32_t>(n.routing.back().inport), 0};
                else
                    described = {n.src.oid, n.src.type, static_cast<int32_t>(n.src.channel), 0};
            } else {
                described = {n.dest.oid, n.dest.type, static_cast<int32_t>(n.dest.channel), 0};
                AddSubChannelParam(map, n.dest.model, n.dest.channel);
            }
        }
        if (found)
            break;
    }
    if (!found)
        return false;
    WriteType(map, output);
    if (output == kOutIpVideo || output == kOutBrelo || output == kOutApp || output == kOutputAppWeb) {
        if (!env.describe)
            return false;
        std::wstring text;
        ParamMap web;
        const DescriptorResult d = env.describe(described, 0, std::wstring(), text, web);
        if (d == DescriptorResult::Refused)
            env.refused = true;
        if (d != DescriptorResult::Written && d != DescriptorResult::WebParams)
            return false;
        if (d == DescriptorResult::Written)
            map[L"signal"] += text;
        for (auto &[k, v] : web)
            map[k] = v;
        if (output == kOutApp || output == kOutputAppWeb)
            return true;
    }
    if (port != 0xFFFFFFFFu)
        map[L"CollectChannel"] = shared::DecimalText16(port);
    return true;
}

void AddRoadInputTypeParams(const std::list<WND_SPATH_NODE> &road, std::wstring &processorId, ParamMap &map,
                            std::set<std::wstring> &destinations)
{
    auto isEntry = [](int32_t type) { return type == RT_PROCESSOR || type == RT_CUBEINTERFACE; };
    bool matched = false;
    int32_t kind = 0;
    std::wstring lastCandidate;
    for (const auto &n : road) {
        if (matched && kind != 0)
            break;
        destinations.insert(n.dest.oid);
        if (!matched) {
            const std::wstring *candidate = nullptr;
            if (n.dest.type == RT_PROCESSOR)
                candidate = &n.dest.oid;
            else
                for (auto it = n.routing.rbegin(); it != n.routing.rend(); ++it)
                    if (isEntry(it->type)) {
                        candidate = &it->oid;
                        break;
                    }
            if (candidate) {
                lastCandidate = *candidate;
                matched = *candidate == processorId;
            }
        }
        if (kind == 0) {
            if (n.dest.type == RT_PROCESSOR)
                kind = n.dest.channeloutput;
            else
                for (const auto &hop : n.routing)
                    if (isEntry(hop.type)) {
                        kind = hop.inportoutput;
                        break;
                    }
        }
    }
    WriteType(map, kind);
    if (!matched && !lastCandidate.empty())
        processorId = lastCandidate;
}

} // namespace qsv
