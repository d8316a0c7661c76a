// CWall: what a window's road means to the processors it enters (their
// inputs, the driver's create keys) and the creation of a prepared window
// on those processors, undone where it opened when one refuses it.
#include "wall.h"
#include "wall_codes_p.h"
#include "wnd_id.h"
#include "wall_create_p.h"

#include "device_controller_mgr.h"
#include "multi_wall.h"
#include "wall_matrix.h"
#include "wall_roads.h"
#include "wnd_checks.h"
#include "wnd_descriptor.h"
#include "wnd_input_params.h"
#include "wnd_options.h"
#include "service_log.h"
#include "text_p.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <mutex>
#include <optional>
#include <tuple>

namespace qsv {

namespace {

// A driver's answer for a window it already shows.
constexpr uint32_t kDriverWndExists = 0x80000003u;

bool AnyFailed(const std::list<OpStatTree> &trees)
{
    for (const auto &t : trees)
        if (ResultFailed(t.status))
            return true;
    return false;
}

} // namespace

// ---- processor inputs of a road ------------------------------------------------------

namespace {

constexpr int32_t kOutputAudio = 19;
constexpr int32_t kOutputEp = 21;

// A hop's channel text as the drivers take it: a whole number, channel 1
// for anything else (empty, "0", not a number).
std::wstring NormaliseChannelText(const std::wstring &text) { return NormalizeCountText(text); }

bool IsIpVideoOutput(int32_t output) { return output == 3 || output == 129; }

constexpr int32_t kOutputProcessorNWnd = 33;
constexpr int32_t kOutputBrelo = 17;
constexpr int32_t kOutputApp = 18;
constexpr int32_t kOutputIpVideoPreview = 25;
const std::wstring kUj81Model = L"UJ81";
const std::wstring kRask41Model = L"Moravik RASK-41";

// The sub-channel a packed port names on a DYRK3000 or Noxa5000 input: the
// whole port for an IP-video input of another channel than 1 that the road
// passes on, the low 8 bits of a coded sub-channel (bits 24-27 set, 16-23
// clear); -1 when it names none.
int64_t PortSubChannel(uint32_t p, int32_t output, bool roadEnds, const std::wstring &channelText)
{
    const bool topSet = ((p >> 24) & 0xFu) == 0xFu;
    const bool middleClear = ((p >> 16) & 0xFFu) == 0;
    if ((!topSet || !middleClear) && IsIpVideoOutput(output) && !roadEnds && channelText != L"1")
        return p;
    if (topSet && middleClear)
        return p & 0xFFu;
    return -1;
}

bool IsSubChannelModel(const std::wstring &model) { return IsDYRK3000(model.c_str()) || IsNoxa5000(model.c_str()); }

void AddCollected(WndProcInput &e, WndProcInput::CollectedInput c)
{
    for (const auto &have : e.collected)
        if (have.port == c.port)
            return;
    e.collected.push_back(std::move(c));
}

// The inputs a multi-window output shows, one group each, and the grid
// they fill ("Noxa5000_NWnd_Channel", "signal-count", "row-screen",
// "column-screen"). The channel texts are whole numbers (normalised), so
// none can split the groups.
void AddMultiWindowInputs(const WndProcInput &in, PROC_PARAM_MAP &map)
{
    std::wstring text;
    int count = 0;
    for (const auto &c : in.collected) {
        const wchar_t *kind = SignalOutput2Str(c.signalOutput);
        text += L"{BX20InportType=" + std::wstring(kind ? kind : L"") +
                L",BX20InportChannel=" + shared::DecimalText16(c.port & 0xFFFFu) + L",BX20InportSubRowCol=" + c.channelText +
                L",BX20InportSubChannel=" + shared::DecimalText16(c.subChannel) + L",};";
        ++count;
    }
    int rows = 1, columns = 1;
    GetSquareRowCol(count, &rows, &columns);
    map[L"Noxa5000_NWnd_Channel"] = text;
    map[L"signal-count"] = shared::DecimalText16(count);
    map[L"row-screen"] = shared::DecimalText16(rows);
    map[L"column-screen"] = shared::DecimalText16(columns);
}

// The audio card of an id "...Audio|<card>": the text behind its last bar.
std::wstring AudioCardOf(const std::wstring &id)
{
    if (id.find(L"Audio|") == std::wstring::npos)
        return {};
    return id.substr(id.rfind(L'|') + 1);
}

WndProcInput &EntryOf(std::list<WndProcInput> &out, const std::wstring &processor)
{
    for (auto &e : out)
        if (e.processorId == processor)
            return e;
    out.emplace_back();
    out.back().processorId = processor;
    out.back().deviceType = RT_PROCESSOR;
    return out.back();
}

void AddSource(WndProcInput &e, WndProcInput::Source s)
{
    if (e.sourceSet.insert(s).second)
        e.sources.push_back(std::move(s));
}

// The end feeding a hop: the routing entry before it, or the node's source.
WndProcInput::Source FeedOf(const WND_SPATH_NODE &n, const WND_SPATH_ROUTE *before)
{
    if (before)
        return {before->oid, before->type, before->inport, before->outport};
    return {n.src.oid, n.src.type, 0xFFFFFFFFu, n.src.channel};
}

} // namespace

void CWallGrid::FillModelParams(WndProcInput &e, uint32_t p, bool videoHop) const
{
    if (processorDevices.count(e.processorId))
        e.wallId = Id();
    else
        e.notOnWall = true;
    const wchar_t *m = e.model.c_str();
    if (!IsDYRK3000(m) && !IsNoxa5000(m))
        return;
    // The keys describe the input the creation names first; a port-less hop
    // names none, and counts only while the entry has no input number.
    const bool firstInput = p == 0xFFFFFFFFu ? e.inputNumbers.empty()
                                             : !e.inputNumbers.empty() && (p & 0xFFFFu) == *e.inputNumbers.begin();
    if (!videoHop || !firstInput)
        return;
    if (e.signalOutput != kOutputEp)
        e.params[L"subChannel"] = L"0";
    if (const int64_t sub = PortSubChannel(p, e.signalOutput, e.roadEnds, e.channelText); sub >= 0)
        e.params[L"subChannel"] = shared::DecimalText16(sub);
    e.params[L"subRowCol"] = e.channelText;
}

void CWallGrid::ResolveWndRoad(const std::list<WND_SPATH_NODE> &road, std::list<WndProcInput> &out,
                           std::set<std::wstring> *processorIds, bool loadParams) const
{
    out.clear();
    auto modelOf = [&](const std::wstring &id, const std::wstring &hopModel) {
        auto it = processorDevices.find(id);
        const std::wstring &m = it != processorDevices.end() ? ModelOf(it->second->device) : hopModel;
        return m.empty() ? hopModel : m;
    };
    size_t nodeIndex = 0;
    for (const auto &n : road) {
        const size_t node = nodeIndex++;
        bool decoder = false;
        const WND_SPATH_ROUTE *before = nullptr, *beforeThat = nullptr;
        for (const auto &hop : n.routing) {
            if (hop.type == RT_PROCNDECOLLATOR)
                decoder = true;
            if (hop.type == RT_PROCESSOR) {
                WndProcInput &e = EntryOf(out, hop.oid);
                e.model = modelOf(hop.oid, hop.model);
                if (hop.inportoutput == kOutputAudio) {
                    if (hop.inport != 0xFFFFFFFFu)
                        e.audioInputs.insert(hop.inport & 0xFFFFu);
                    if (e.audioSourceKey.empty())
                        e.audioSourceKey = n.src.oid;
                } else {
                    if (hop.inport != 0xFFFFFFFFu) {
                        e.inputPorts.insert(hop.inport);
                        e.inputNumbers.insert(hop.inport & 0xFFFFu);
                    }
                    e.signalOutput = hop.inportoutput;
                    e.outSideOutput = hop.outportoutput;
                    e.channelText = NormaliseChannelText(hop.label);
                    if (e.feederId.empty())
                        e.feederId = before ? before->oid : n.src.oid;
                }
                // Behind an output distributor the signal is that of the
                // hop feeding the distributor.
                if (before && before->type == RT_PROCDISTRIBUTOR) {
                    e.signalOutput = beforeThat ? beforeThat->outportoutput : n.src.channeloutput;
                    e.channelText = NormaliseChannelText(beforeThat ? beforeThat->label : std::wstring());
                }
                e.passesDecoder = e.passesDecoder || decoder;
                CollectInputs(e, n, node, hop, before, beforeThat);
                if (IsIpVideoOutput(e.signalOutput)) {
                    // A "BX20Matrix" passes the stream on: its feed is the source.
                    const bool bx20 = before && before->type == RT_MATRIX && before->model == L"BX20Matrix";
                    AddSource(e, FeedOf(n, bx20 ? beforeThat : before));
                    if (hop.inport != 0xFFFFFFFFu && hop.inportoutput != kOutputAudio)
                        e.portSources.emplace(hop.inport & 0xFFFFu, FeedOf(n, bx20 ? beforeThat : before));
                }
                if (e.sourceKey.empty())
                    e.sourceKey = !n.src.oid.empty() ? n.src.oid
                                  : n.routing.empty()
                                      ? std::wstring()
                                      : n.routing.front().oid + L"_i" + shared::DecimalText16(n.routing.front().inport) +
                                            L"_o" + shared::DecimalText16(n.routing.front().outport);
                FillModelParams(e, hop.inport, hop.inportoutput != kOutputAudio);
            }
            beforeThat = before;
            before = &hop;
        }
        // A node that ends on a processor enters it at its own output port.
        if (n.dest.type == RT_PROCESSOR && !n.dest.oid.empty()) {
            WndProcInput &e = EntryOf(out, n.dest.oid);
            e.model = modelOf(n.dest.oid, n.dest.model);
            if (n.dest.channel != 0xFFFFFFFFu) {
                e.inputPorts.insert(n.dest.channel);
                e.inputNumbers.insert(n.dest.channel & 0xFFFFu);
            }
            e.signalOutput = n.dest.channeloutput;
            e.roadEnds = true;
            if (e.sourceKey.empty())
                e.sourceKey = n.src.oid;
            if (IsIpVideoOutput(e.signalOutput)) {
                AddSource(e, FeedOf(n, before));
                if (n.dest.channel != 0xFFFFFFFFu)
                    e.portSources.emplace(n.dest.channel & 0xFFFFu, FeedOf(n, before));
            }
            FillModelParams(e, n.dest.channel);
        }
    }
    if (processorIds)
        for (const auto &e : out)
            processorIds->insert(e.processorId);
    if (loadParams)
        for (auto &e : out)
            LoadInputParams(e);
}

void CWallGrid::CollectInputs(WndProcInput &e, const WND_SPATH_NODE &n, size_t node, const WND_SPATH_ROUTE &hop,
                          const WND_SPATH_ROUTE *before, const WND_SPATH_ROUTE *beforeThat) const
{
    // Streams a "UJ81" decoder takes apart for the processor.
    if (before && before->type == RT_PROCNDECOLLATOR && before->model == kUj81Model &&
        IsIpVideoOutput(before->inportoutput) && before->inport != 0xFFFFFFFFu)
        AddCollected(e, {node, before->inport, before->inportoutput, NormaliseChannelText(before->label), 0});
    // A multi-window output collects the input two hops before it; an EP
    // input there is named by the node's first hop.
    if (e.signalOutput == kOutputProcessorNWnd && beforeThat && beforeThat->inport != 0xFFFFFFFFu) {
        const std::wstring &label =
            beforeThat->inportoutput == kOutputEp && !n.routing.empty() ? n.routing.front().label : beforeThat->label;
        WndProcInput::CollectedInput c{node, beforeThat->inport, beforeThat->inportoutput,
                                       NormaliseChannelText(label), 0};
        if (IsSubChannelModel(e.model))
            if (const int64_t sub = PortSubChannel(c.port, c.signalOutput, false, c.channelText); sub >= 0)
                c.subChannel = static_cast<uint32_t>(sub);
        AddCollected(e, std::move(c));
    }
    // The device feeding an IP-video, EP or RASK-41 audio input: an audio
    // card by its own name, else the device before the processor.
    const int32_t kind = hop.inportoutput;
    const bool named = (kind == kOutputAudio && hop.model == kRask41Model) || IsIpVideoOutput(kind) ||
                       kind == kOutputEp;
    if (named && kind != kOutputIpVideoPreview && hop.inport != 0xFFFFFFFFu) {
        const std::wstring &feeder = before ? before->oid : n.src.oid;
        std::wstring name = AudioCardOf(feeder);
        if (name.empty()) {
            const int32_t type = before ? before->type : n.src.type;
            TVK_RESOURCE_PTR device = feeder.empty() ? nullptr : Resources().GetResource(type, feeder);
            name = device && !device->name.empty() ? device->name : feeder;
        }
        e.inputDevices[hop.inport & 0xFFFFu] = name;
    }
}

void CWallGrid::LoadInputParams(WndProcInput &e) const
{
    auto load = [&](const std::wstring &source, int32_t channel, int32_t output, std::list<DEVICE_OPTION_VALUE> &to) {
        if (source.empty())
            return;
        DEVICE_CHANNEL_KEY key = SignalParamRowKey(e, false);
        key.channel = channel;
        key.output = output;
        // A signal never tuned takes the defaults stored for the device type.
        key.fallback = true;
        std::wstring file;
        Resources().LoadSignalParam(source, key, file, to);
    };
    if (!e.inputNumbers.empty() && !e.videoParamsLoaded) {
        load(e.sourceKey, static_cast<int32_t>(*e.inputNumbers.begin()), e.signalOutput, e.videoParams);
        e.videoParamsLoaded = true;
    }
    if (!e.audioInputs.empty() && !e.audioParamsLoaded) {
        load(e.audioSourceKey, static_cast<int32_t>(*e.audioInputs.begin()), kOutputAudio, e.audioParams);
        e.audioParamsLoaded = true;
    }
}

DEVICE_CHANNEL_KEY SignalParamRowKey(const WndProcInput &part, bool windowRow)
{
    DEVICE_CHANNEL_KEY key;
    key.deviceid = part.processorId;
    key.type = RT_PROCESSOR;
    key.channel = part.inputNumbers.empty() ? -1 : static_cast<int32_t>(*part.inputNumbers.begin());
    key.output = part.signalOutput;
    key.handle = windowRow ? 2 : 1;
    key.model = windowRow ? part.model + kWndParamRowSuffix : part.model;
    return key;
}

uint32_t DefaultWndStyle(uint32_t style)
{
    if (!(style & 0x80000000u))
        return style;
    return 0x21u | (style & 0xC00u);
}

uint32_t CreateStyleBits(uint32_t style, bool show) { return (style & ~1u) | (show ? 1u : 0u); }

int32_t WndTypeOfSignalOutput(int32_t output, int32_t type)
{
    switch (output) {
    case 3:
    case 129:
        return type == WT_LNP ? WT_LNP : WT_DNP;
    case kOutputBrelo:
        return WT_DVP;
    case kOutputApp:
    case kOutputAppWeb:
        return WT_DAP;
    default:
        return WT_DSP;
    }
}

int32_t WndTypeOfInputs(const std::list<WndProcInput> &inputs, const std::list<std::wstring> &order, int32_t type)
{
    if (type != WT_DSP && type != WT_DNP && type != WT_DAP && type != WT_DVP && type != WT_LNP)
        return type;
    // A WT_LNP window asked for stays one wherever it shows IP video,
    // whatever an input before decided.
    const int32_t requested = type;
    const std::set<std::wstring> wanted(order.begin(), order.end());
    const WndProcInput *first = nullptr;
    for (const auto &in : inputs) {
        if (!wanted.count(in.processorId))
            continue;
        if (!first)
            first = &in;
        type = WndTypeOfSignalOutput(in.signalOutput, requested);
    }
    if (first && IsIpVideoOutput(first->signalOutput))
        type = requested == WT_LNP ? WT_LNP : WT_DNP;
    return type;
}

namespace {

// Keys a window's own parameters use: the engine's create keys and the
// window keys the driver layer adds beside them (which it does not
// overwrite). A signal's stored values never set them.
bool IsWindowOwnKey(const std::wstring &key)
{
    static const wchar_t *const kOwn[] = {
        // the engine's
        L"type", L"CollectType", L"CollectChannel", L"collect", L"signal", L"def_trans", L"oldstyle", L"systemId",
        L"row-screen", L"column-screen", L"signal-count", L"IgnoreIPVideoParam", L"openwithparam",
        L"Noxa5000_NWnd_Channel", L"IgnoreResponse", L"subChannel", L"subRowCol", L"model", L"InportCount",
        L"AudioSignal", L"output-count", L"outport", L"terminal", L"outport-type", L"ingnoreWndParam",
        L"IgnoreTopWnd",
        // the window's on-screen text
        L"OSDString", L"Visibility", L"OffsetX", L"OffsetY", L"FontHeight", L"DOVAWND.FontColor", L"Font.Red",
        L"Font.Green", L"Font.Blue", L"DOVAWND.FontBackgroundColor", L"Background.Red", L"Background.Green",
        L"Background.Blue", L"ShowHollowFont", L"Transparent", L"IgnoreOSDParam",
        // the driver layer's
        L"Title", L"WinX", L"WinY", L"WinW", L"WinH", L"WinID", L"WinType", L"SysId", L"bShow", L"bCaption",
        L"bFrame", L"bTopMost", L"bBottomMost", L"bPlay", L"bLocked", L"bTop", L"bBottom"};
    for (const wchar_t *own : kOwn)
        if (EqualsNoCase(key, own))
            return true;
    return false;
}

} // namespace

bool CopySignalExtraValues(const std::wstring &signalId, const std::map<std::wstring, std::wstring> &extra,
                           PROC_PARAM_MAP &map)
{
    bool carried = false;
    for (const auto &[k, v] : extra) {
        if (EqualsNoCase(k, L"data_define"))
            continue;
        if (IsWindowOwnKey(k)) {
            ServiceLog(LogLevel::Warn, __func__,
                       "stored value " + ToUtf8(k) + " of signal " + ToUtf8(signalId) +
                           " left out: the window sets it itself");
            continue;
        }
        if (HoldsDescriptorSyntax(k) || HoldsDescriptorSyntax(v)) {
            // A driver that reads the keys as text would split it into
            // further parameters. Name the key only: the value may be a secret.
            ServiceLog(LogLevel::Warn, __func__,
                       "stored value of signal " + ToUtf8(signalId) + " left out: it holds a separator (key " +
                           (HoldsDescriptorSyntax(k) ? std::string("?") : ToUtf8(k)) + ")");
            continue;
        }
        map.emplace(k, v); // a key written already keeps its value
        carried = true;
    }
    if (carried)
        map[L"openwithparam"] = L"1";
    return carried;
}

void AddSignalExtraValues(const std::list<WndProcInput> &inputs, const std::list<std::wstring> &order,
                          CTVKResourceMgr &resources, std::map<std::wstring, PROC_PARAM_MAP> &maps)
{
    const std::set<std::wstring> wanted(order.begin(), order.end());
    for (const auto &in : inputs) {
        if (!wanted.count(in.processorId) || in.sourceKey.empty())
            continue;
        if (auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(resources.GetResource(RT_SIGNAL, in.sourceKey)))
            CopySignalExtraValues(signal->oid, signal->extra, maps[in.processorId]);
    }
}

void AddWndOsdParams(const std::list<WND_SPATH_NODE> &road, const TVK_WND_OSD *osd,
                     const std::map<std::wstring, std::wstring> &wallDefaults, const std::wstring &paramFile,
                     CTVKResourceMgr &resources, std::map<std::wstring, PROC_PARAM_MAP> &maps)
{
    if (road.empty() || maps.empty())
        return;
    const WND_SPATH_PORT &src = road.front().src;
    std::wstring model, name = src.oid;
    int32_t output = src.channeloutput;
    if (auto signal = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(resources.GetResource(RT_SIGNAL, src.oid))) {
        model = signal->model;
        output = signal->output;
        if (!signal->name.empty())
            name = signal->name;
    }
    WndOptionList list;
    SetWndOsdOptions(output, model, osd, wallDefaults, list, paramFile, name);
    for (auto &[processor, map] : maps)
        for (const auto &entry : list)
            map[entry.oid] = entry.value;
}

std::vector<std::wstring> CWallGrid::RoadProcessors(const std::list<WND_SPATH_NODE> &road) const
{
    std::list<WndProcInput> inputs;
    ResolveWndRoad(road, inputs);
    std::vector<std::wstring> ids;
    for (const auto &e : inputs)
        ids.push_back(e.processorId);
    return ids;
}

void CWallGrid::MarkUntunedStreamInputs(std::list<WndProcInput> &inputs, const std::list<std::wstring> &order,
                                    std::map<std::wstring, PROC_PARAM_MAP> &maps) const
{
    const std::set<std::wstring> wanted(order.begin(), order.end());
    for (auto &in : inputs) {
        if (!wanted.count(in.processorId) || in.sourceKey.empty() ||
            !std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(Resources().GetResource(RT_SIGNAL, in.sourceKey)))
            continue;
        LoadInputParams(in);
        if (in.videoParams.empty())
            maps[in.processorId][L"IgnoreIPVideoParam"] = L"true";
    }
}

ProcInputRecord CWallGrid::InputRecordOf(const WndProcInput &in, uint32_t number) const
{
    ProcInputRecord rec;
    rec.processorId = in.processorId;
    rec.model = in.model;
    rec.signalOutput = in.signalOutput;
    rec.outSideOutput = in.outSideOutput;
    rec.terminal = in.feederId;
    rec.sourceSignalId = in.sourceKey;
    if (number != 0xFFFFFFFFu)
        rec.collectChannels.push_back(static_cast<int32_t>(number));
    else
        for (uint32_t n : in.inputNumbers)
            rec.collectChannels.push_back(static_cast<int32_t>(n));
    for (const auto &s : in.sources)
        rec.sources.push_back({s.id, s.type, s.outport == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(s.outport), 0});
    auto record = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(Resources().FindResource(RT_PROCESSOR, in.processorId));
    if (number == 0xFFFFFFFFu && !in.inputNumbers.empty())
        number = *in.inputNumbers.begin();
    // The processor names its input by the code stored with it, else by its
    // number.
    if (number != 0xFFFFFFFFu)
        rec.collect = shared::DecimalText16(number);
    if (!record)
        return rec;
    rec.version = record->softversion;
    const SPATH_INPUT_DYNAMIC *port = nullptr;
    for (const auto &p : record->inport)
        if (p.logicno == number)
            port = &p;
    if (port && !port->code.empty())
        rec.collect = port->code;
    // A BILX input's return ports: the processor's BILX outputs that take it,
    // as many as the input's stored output count says.
    if (in.outSideOutput == kOutBilx && port) {
        ProcInputRecord::PortGroup group;
        group.count = port->outputCount;
        for (const auto &out : record->outport)
            if (out.support.count(kOutBilx) && out.availableinput.count(number))
                group.ports.insert(out.logicno);
        rec.outputGroups.push_back(std::move(group));
    }
    return rec;
}

InputParamEnv CWallGrid::InputEnvOf(const std::list<WND_SPATH_NODE> &road)
{
    InputParamEnv env;
    DescriptorTarget target;
    if (auto share = m_registry ? m_registry->DovaShareProtocol() : nullptr) {
        target.shareOption = true;
        target.kopa = share->IsKopa();
    }
    env.describe = [this, &road, target](const ProcInputRecord::Source &src, uint32_t handle,
                                         const std::wstring &model, std::wstring &text, ParamMap &web) {
        TVK_RESOURCE_PTR source = src.id.empty() ? nullptr : Resources().GetResource(src.type, src.id);
        std::vector<uint32_t> ports;
        if (src.channel != -1)
            ports.push_back(static_cast<uint32_t>(src.channel));
        DescriptorTarget t = target;
        t.model = model;
        t.inter = src.inter;
        return AppendSignalDescriptor(road, handle, source, ports, text, web, &Resources(), &t);
    };
    env.findSignal = [this](const std::wstring &id) -> std::shared_ptr<const BASE_SIGNAL_RESOURCE> {
        return std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(Resources().GetResource(RT_SIGNAL, id));
    };
    env.adjustsSignalParams = [this](const std::wstring &model, int32_t output) {
        return m_signalAdjust && !MatchesNoParamAdjust(model.c_str(), output, *m_signalAdjust);
    };
    env.wantSourceModel = true;
    return env;
}

DescriptorResult CWallGrid::BuildCreateMaps(const std::list<WND_SPATH_NODE> &road, const std::list<std::wstring> &order,
                                        std::map<std::wstring, PROC_PARAM_MAP> &maps)
{
    std::list<WndProcInput> inputs;
    ResolveWndRoad(road, inputs);
    const std::set<std::wstring> wanted(order.begin(), order.end());
    std::list<ProcInputRecord> records;
    std::vector<const ProcInputRecord *> window;
    for (const auto &in : inputs)
        if (wanted.count(in.processorId)) {
            records.push_back(InputRecordOf(in));
            window.push_back(&records.back());
        }

    InputParamEnv env = InputEnvOf(road);

    auto rec = records.begin();
    for (const auto &in : inputs) {
        if (!wanted.count(in.processorId))
            continue;
        ProcInputRecord &input = *rec++;
        PROC_PARAM_MAP &map = maps[in.processorId];
        // What the road says of the input's sub-channel counts as its
        // earlier parameters.
        for (const auto &[k, v] : in.params)
            map[k] = v;
        BuildInputParams(input, window, map, env);
        if (env.refused)
            return DescriptorResult::Refused;
        for (const auto &[k, v] : in.params)
            map.emplace(k, v);
        map.emplace(L"CollectType", map[L"type"]);
        // The drivers of this system take an application input's port as
        // its collect channel.
        if ((in.signalOutput == kOutputApp || in.signalOutput == kOutputAppWeb) && !in.inputNumbers.empty())
            map[L"CollectChannel"] = PackCollectChannels(in.inputNumbers);
        if (in.signalOutput == kOutputProcessorNWnd && !in.collected.empty())
            AddMultiWindowInputs(in, map);
        // A later BILX input of the window may take these over.
        input.kept = map;
    }
    return DescriptorResult::Written;
}

namespace {

// The driver parameters of a new window on one of its processors, and its
// rectangle in that processor's pixels.
PROC_PARAM_MAP &ProcessorCallParams(const CWall &wall, PreparedWnd &prepared, const std::wstring &processor,
                                    uint32_t style, WallRect &device)
{
    const WndPtr &wnd = prepared.wnd;
    PROC_PARAM_MAP &map = prepared.maps[processor];
    map[L"def_trans"] = L"0";
    map[L"oldstyle"] = shared::DecimalText16(style | 0x80);
    std::wstring sysId;
    WallRect wallRect = ToWallRect(wnd->rect);
    wall.WallToDevice(prepared.processorKeys[processor], wallRect, device, &sysId);
    if (!sysId.empty())
        map[L"systemId"] = sysId;
    return map;
}

// One driver call per processor of the window, in road order, each answer
// recorded in the tree.
template <class Call>
void CallEachProcessor(const CWall &wall, CMultiWall *registry, PreparedWnd &prepared, WndOpResultTree &tree,
                       uint32_t style, Call call)
{
    for (const auto &processor : prepared.order) {
        WallRect device;
        PROC_PARAM_MAP &map = ProcessorCallParams(wall, prepared, processor, style, device);
        if (registry)
            registry->SetIgnoreResponseParam(map);
        OpStatTree detail;
        detail.oid = processor;
        detail.type = RT_PROCESSOR;
        detail.status = call(processor, device, map, detail);
        tree.statustree.push_back(std::move(detail));
    }
}

// A window its processors refused gives its road back; the tree's result.
TVKRESULT GiveBackRefusedRoad(WndPtr &wnd, const WndOpResultTree &tree)
{
    {
        std::lock_guard finderLock(WallRoads().Lock());
        WallRoads().Release(wnd->spathroad);
    }
    ReleaseWndIds(*wnd, CWndIDGenerator::GetInstance().WindowPool());
    const TVKRESULT failed = tree.status;
    wnd.reset();
    return ResultFailed(failed) ? failed : MakeMasterResult(kStatusAnyFailed);
}

} // namespace

TVKRESULT CWall::ReplaceOnProcessors(PreparedWnd &prepared, WndOpResultTree &tree)
{
    WndPtr &wnd = prepared.wnd;
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    CProcessorBatch batch(processors);
    const MatrixSwitchMap switches = RoadMatrixSwitches(wnd->spathroad);
    SwitchMatrix(switches, tree.statustree, m_registry, MatrixRest::ToControllers);
    CallEachProcessor(*this, m_registry, prepared, tree, wnd->style,
                      [&](const std::wstring &processor, const WallRect &device, PROC_PARAM_MAP &map,
                          OpStatTree &detail) {
                          return processors.ReplaceProcessorWnd(processor, device.x, device.y, device.width,
                                                                device.height, wnd->style,
                                                                static_cast<uint32_t>(wnd->deviceWndId), wnd->type,
                                                                map, detail);
                      });
    // A processor whose driver lost the batch does not show the new input.
    batch.End(0, 0).FoldInto(tree.statustree);
    tree.status = MakeMasterResult(kStatusOk);
    if (AnyFailed(tree.statustree) && !IsWndOpSuccess(tree, true, OfflineOpen())) {
        WndOpResultTree undo;
        ReleaseMatrix(switches, undo.statustree, m_registry, MatrixRest::ToControllers);
        return GiveBackRefusedRoad(wnd, tree);
    }
    return MakeMasterResult(kStatusOk);
}

TVKRESULT CWall::CreateOnProcessors(PreparedWnd &prepared, WndOpResultTree &tree)
{
    // The open shows what it creates as the record says.
    return CreateOnProcessors(prepared, tree, prepared.wnd && (prepared.wnd->style & 1u));
}

TVKRESULT CWall::CreateOnProcessors(PreparedWnd &prepared, WndOpResultTree &tree, bool show)
{
    WndPtr &wnd = prepared.wnd;
    const uint32_t style = CreateStyleBits(wnd->style, show);
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    CDeviceControllerMgr::GetInstance().BeginBatch();
    CProcessorBatch batch(processors);
    // Matrices on the road connect the window's input first.
    const MatrixSwitchMap switches = RoadMatrixSwitches(wnd->spathroad);
    SwitchMatrix(switches, tree.statustree, m_registry, MatrixRest::ToControllers);
    std::list<WndProcInput> inputs;
    ResolveWndRoad(wnd->spathroad, inputs);
    CallEachProcessor(*this, m_registry, prepared, tree, style,
                      [&](const std::wstring &processor, const WallRect &device, PROC_PARAM_MAP &map,
                          OpStatTree &detail) {
                          // The pictures of a multi-picture window get their inputs first.
                          for (const auto &in : inputs)
                              if (in.processorId == processor) {
                                  BindCollectedInputs(*wnd, in, map, tree);
                                  BindExtraInputs(*wnd, in, map, tree);
                              }
                          return processors.CreateProcessorWnd(processor, 0, device.x, device.y, device.width,
                                                               device.height, style, wnd->deviceWndId,
                                                               wnd->type, map, detail);
                      });
    // A driver that queues the creation until the batch ends refuses the
    // window there: the batch's answer counts for each of its processors
    // (judged with the tree below).
    batch.End(CreateWaitMs(wnd->spathroad, prepared.order), 0).FoldInto(tree.statustree);
    CDeviceControllerMgr::GetInstance().EndBatch();
    return JudgeCreated(prepared, tree);
}

TVKRESULT CWall::JudgeCreated(PreparedWnd &prepared, WndOpResultTree &tree)
{
    WndPtr &wnd = prepared.wnd;
    if (!wnd)
        return ResultFailed(tree.status) ? tree.status : MakeMasterResult(kStatusAnyFailed);
    tree.status = MakeMasterResult(kStatusOk);
    // A processor that holds the window already has it open.
    for (auto &detail : tree.statustree)
        if (detail.status == MakeDriverResult(kDriverWndExists))
            detail.status = MakeMasterResult(kStatusOk);
    if (AnyFailed(tree.statustree) && !IsWndOpSuccess(tree, true, OfflineOpen())) {
        // Undo what did open so nothing of the refused window stays.
        WndOpResultTree undo;
        CloseOnProcessors(*wnd, undo);
        ReleaseMatrix(RoadMatrixSwitches(wnd->spathroad), undo.statustree, m_registry, MatrixRest::ToControllers);
        if (auto &info = wnd->subWndInfo)
            info->members.erase(std::remove(info->members.begin(), info->members.end(), wnd->handle),
                                info->members.end());
        return GiveBackRefusedRoad(wnd, tree);
    }
    return MakeMasterResult(kStatusOk);
}

bool CWall::BindInputStream(const INNER_TVK_WINDOW &wnd, const ProcInputRecord &input,
                            const ProcInputRecord::Source &source, int32_t index, const ParamMap &map,
                            WndOpResultTree &tree, const ParamMap &extraKeys)
{
    PROC_PARAM_MAP bind;
    InputParamEnv env = InputEnvOf(wnd.spathroad);
    bool split = false;
    BuildWindowInputParams(wnd.spathroad, input, {&input}, source, 0, index,
                           static_cast<int32_t>(wnd.spathroad.size()), bind, env, split);
    if (!bind.count(L"signal"))
        return false; // nothing to tell (a refusal is logged where it is made)
    for (const auto &[k, v] : extraKeys)
        bind.emplace(k, v);
    if (auto sys = map.find(L"systemId"); sys != map.end())
        bind[L"systemId"] = sys->second;
    if (m_registry)
        m_registry->SetIgnoreResponseParam(bind);
    OpStatTree record;
    record.oid = input.processorId;
    record.type = RT_PROCESSOR;
    record.status = MakeMasterResult(kStatusOk);
    // The driver's answer is in the record; the manager's only when it
    // could not ask the driver.
    if (const TVKRESULT r = CProcessorMgr::GetInstance().BindInport(input.processorId, bind, record); ResultFailed(r))
        record.status = r;
    tree.statustree.push_back(std::move(record));
    return true;
}

namespace {

ProcInputRecord::Source SourceOf(const std::wstring &id, int32_t type, uint32_t channel)
{
    return {id, type, channel == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(channel), 0};
}

bool DecodedByUj81(const WND_SPATH_NODE &n)
{
    return std::any_of(n.routing.begin(), n.routing.end(), [](const WND_SPATH_ROUTE &hop) {
        return hop.type == RT_PROCNDECOLLATOR && hop.model == kUj81Model;
    });
}

} // namespace

size_t CWall::BindCollectedInputs(const INNER_TVK_WINDOW &wnd, const WndProcInput &in, const PROC_PARAM_MAP &map,
                                  WndOpResultTree &tree)
{
    // Most windows have no collected inputs: they read no processor record
    // here (each lookup hands out a copy of the whole record).
    if (in.collected.empty())
        return 0;
    size_t bound = 0;
    std::vector<const WND_SPATH_NODE *> nodes;
    for (const auto &n : wnd.spathroad)
        nodes.push_back(&n);
    std::optional<ProcInputRecord> whole; // read for the first split picture
    for (const auto &c : in.collected) {
        // Only a stream the processor decodes itself needs its own
        // description; an input it takes at a port is told by the creation.
        if (!IsIpVideoOutput(c.signalOutput) || c.node >= nodes.size())
            continue;
        const WND_SPATH_NODE &node = *nodes[c.node];
        const ProcInputRecord::Source source = SourceOf(node.src.oid, node.src.type, node.src.channel);
        ProcInputRecord picture;
        if (DecodedByUj81(node)) {
            // A picture of a split input: the decoder of its node names
            // the channel, its place among the road's nodes the handle.
            if (!whole)
                whole = InputRecordOf(in);
            picture = *whole;
            picture.split = true;
            picture.splitCount = 1;
        } else {
            picture = InputRecordOf(in, c.port & 0xFFFFu);
            picture.sources = {source};
        }
        picture.signalOutput = c.signalOutput;
        if (BindInputStream(wnd, picture, source, static_cast<int32_t>(c.node + 1), map, tree, {}))
            ++bound;
    }
    return bound;
}

size_t CWall::BindExtraInputs(const INNER_TVK_WINDOW &wnd, const WndProcInput &in, const PROC_PARAM_MAP &map,
                              WndOpResultTree &tree)
{
    // A processor told how many collect channels the window uses takes the
    // stream of each channel after the first by its own bind; the first is
    // the creation's. Streams a decoder takes apart are bound as collected
    // inputs.
    auto count = map.find(L"InportCount");
    if (count == map.end() || in.passesDecoder || in.inputNumbers.size() < 2)
        return 0;
    size_t bound = 0;
    for (auto it = std::next(in.inputNumbers.begin()); it != in.inputNumbers.end(); ++it) {
        auto feed = in.portSources.find(*it);
        if (feed == in.portSources.end())
            continue; // a plain input: the creation's packed channels name it
        // The extra input alone, its stream one of its own sources.
        ProcInputRecord extra = InputRecordOf(in, *it);
        const ProcInputRecord::Source source = SourceOf(feed->second.id, feed->second.type, feed->second.outport);
        extra.sources = {source};
        if (BindInputStream(wnd, extra, source, 0, map, tree, {{L"InportCount", count->second}}))
            ++bound;
    }
    return bound;
}

int CWallGrid::CreateWaitMs(const std::list<WND_SPATH_NODE> &road, const std::list<std::wstring> &order) const
{
    if (!m_registry)
        return 0;
    std::list<WndProcInput> inputs;
    ResolveWndRoad(road, inputs);
    const std::set<std::wstring> wanted(order.begin(), order.end());
    int64_t waitMs = 0;
    for (const auto &in : inputs) {
        if (!wanted.count(in.processorId))
            continue;
        if (IsIpVideoOutput(in.signalOutput))
            waitMs += m_registry->IpVideoDefTimeout();
        else if (in.signalOutput == kOutputBrelo)
            waitMs += m_registry->BreloDefTimeout();
        else if (in.signalOutput == kOutputApp || in.signalOutput == kOutputAppWeb)
            waitMs += m_registry->AppDefTimeout();
    }
    return static_cast<int>(std::clamp<int64_t>(waitMs, 0, INT32_MAX));
}

void CWall::SendInputParams(const INNER_TVK_WINDOW &wnd, WndProcInput &in, std::set<std::wstring> *sentInputs)
{
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    const std::wstring &processor = in.processorId;
    LoadInputParams(in); // this processor's only: the others are asked in their turn
    for (auto *params : {&in.videoParams, &in.audioParams}) {
        if (params->empty())
            continue;
        // An input that several new windows share is set up once.
        const bool video = params == &in.videoParams;
        const std::set<uint32_t> &numbers = video ? in.inputNumbers : in.audioInputs;
        const std::wstring input = processor + (video ? L"#v" : L"#a") +
                                   (numbers.empty() ? std::wstring() : shared::DecimalText16(*numbers.begin()));
        if (sentInputs && !sentInputs->insert(input).second)
            continue;
        PROC_PARAM_MAP map = ParamFileKeys(wnd, processor, params->size());
        PROC_OPTION_LIST values(params->begin(), params->end());
        OpStatTree detail;
        // The window is open already: a driver refusing its input's
        // stored parameters leaves it as it is.
        processors.SetSignalProperty(processor, map, values, detail);
    }
}

} // namespace qsv
