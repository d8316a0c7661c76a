// Window input keys and signal source descriptors (see wnd_descriptor.h).
#include "wnd_descriptor.h"
#include "wall_codes_p.h"

#include "service_log.h"
#include "text_p.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/MD5Maker.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <cstring>
#include <map>
#include <mutex>
#include <cwchar>

namespace qsv {

namespace {

const std::wstring kVethiModel = L"VETHI3000(ipvideo-out)";
const std::wstring kZandModel = L"Moravik ZAND-01";
const std::wstring kSpollModel = L"Moravik Spoll";
constexpr uint32_t kLastEchoChannelNo = 10000;

bool IsProxyServerKey(const std::wstring &key) { return EqualsNoCase(key, L"proxyserver"); }

bool HoldsSyntax(const std::wstring &text) { return HoldsDescriptorSyntax(text); }

CTVKResourceMgr &Res(CTVKResourceMgr *resources) { return resources ? *resources : CTVKResourceMgr::GetInstance(); }

bool Contains(const std::wstring &model, const std::wstring &part)
{
    return __StrIStrW(model.c_str(), part.c_str()) != nullptr;
}

std::wstring Value(const std::map<std::wstring, std::wstring> &map, const wchar_t *key, const std::wstring &otherwise)
{
    auto it = map.find(key);
    return it != map.end() ? it->second : otherwise;
}

// What the source processor's driver tells of it ("HostIp", ports, channel).
PROC_PARAM_MAP ExtraInfo(const std::wstring &processor, const std::wstring &inter)
{
    PROC_OPTION_LIST request;
    DEVICE_OPTION_VALUE v;
    v.oid = L"Inter";
    v.value = inter;
    request.push_back(std::move(v));
    PROC_PARAM_MAP answer;
    CProcessorMgr::GetInstance().GetProcessorExtraInfo(processor, request, answer);
    return answer;
}

const std::wstring kDovaModel = L"Moravik DOVA";

// The fixed keys of a ZAND stream's descriptor.
void AddZandKeys(ParamMap &map)
{
    map[L"decoder"] = L"7";
    map[L"signal_type"] = L"15";
    map[L"proxyserver"] = L"0.0.0.0";
    map[L"StreamID"] = L"0";
    map[L"OSD"] = L"";
    map[L"SigName"] = kZandModel;
}

// Another processor's output as the window's source: a DOVA share between
// DOVA processors, else a ZAND stream from the source processor.
void DescribeProcessor(const std::list<WND_SPATH_NODE> &road, const PROCESSOR_RESOURCE &proc,
                       const DescriptorTarget &target, std::wstring &model, ParamMap &map, int64_t &channel)
{
    std::wstring ctrlHost;
    CCtrlString(proc.ctrlstring).GetHostName(ctrlHost);
    const bool sourceDova = Contains(proc.model, kDovaModel);
    if (Contains(target.model, kDovaModel) && (!target.shareOption || (sourceDova && !target.kopa))) {
        const PROC_PARAM_MAP extra = ExtraInfo(proc.oid, L"");
        map[L"HostIp"] = Value(extra, L"HostIp", ctrlHost);
        map[L"Port"] = Value(extra, L"DovaSharePort", Value(proc.extra, L"DovaSharePort", L"7001"));
        map[L"decoder"] = L"20";
        const wchar_t *kind = SignalOutput2Str(GetRoadSignalOutput(road, proc.oid));
        map[L"SignalType"] = kind ? kind : L"";
        map[L"signal_type"] = L"20";
        model = L"ZENTA-DOVA";
        return;
    }
    std::wstring host = L"0.0.0.0";
    std::wstring port = L"5002";
    const wchar_t *m = proc.model.c_str();
    if (sourceDova || IsDYRK3000(m) || IsNoxa5000(m)) {
        const PROC_PARAM_MAP extra = ExtraInfo(proc.oid, sourceDova ? std::wstring() : shared::DecimalText16(target.inter));
        host = Value(extra, L"HostIp", sourceDova ? ctrlHost : host);
        port = Value(extra, L"KopaPort", Value(proc.extra, L"KopaPort", L"5002"));
        if (!sourceDova) {
            auto it = extra.find(L"channel");
            channel = -1;
            if (it != extra.end()) {
                wchar_t *end = nullptr;
                const long n = std::wcstol(it->second.c_str(), &end, 10);
                if (end != it->second.c_str())
                    channel = n;
            }
        }
    }
    map[L"HostIp"] = host;
    map[L"Port"] = port;
    AddZandKeys(map);
    if (sourceDova) {
        int output = GetRoadSignalOutput(road, proc.oid);
        TVK2DOVASignalOut(output); // the DOVA's own numbering; unknown codes stay
        channel = (channel & 0xFF) | (int64_t(output) << 16);
    }
    model = kZandModel;
}

} // namespace

uint32_t GetWallEchoChannelNo(const std::wstring &wallId)
{
    static std::mutex lock;
    static std::map<std::wstring, uint32_t> numbers;
    static uint32_t last = 0;
    std::lock_guard l(lock);
    auto [it, added] = numbers.try_emplace(wallId, 0);
    if (added) {
        last = last >= kLastEchoChannelNo ? 1 : last + 1;
        it->second = last;
    }
    return it->second;
}

bool HoldsDescriptorSyntax(const std::wstring &text) { return text.find_first_of(L",={};") != std::wstring::npos; }

int32_t GetRoadSignalOutput(const std::list<WND_SPATH_NODE> &road, const std::wstring &id)
{
    for (const auto &node : road) {
        if (EqualsNoCase(node.dest.oid, id))
            return node.dest.channeloutput;
        for (const auto &hop : node.routing)
            if (EqualsNoCase(hop.oid, id)) {
                if (hop.inportoutput != 0)
                    return hop.inportoutput;
                break;
            }
    }
    return 0;
}

std::wstring PackCollectChannels(const std::set<uint32_t> &channels)
{
    uint32_t packed = 0;
    unsigned index = 0;
    for (uint32_t c : channels)
        packed |= c << ((16u * index++) % 32u);
    return shared::DecimalText16(packed);
}

std::wstring SumDigestWords(const std::array<unsigned char, 16> &digest)
{
    uint32_t sum = 0;
    for (int w = 0; w < 4; ++w) {
        uint32_t word = 0;
        for (int b = 3; b >= 0; --b)
            word = (word << 8) | digest[size_t(w * 4 + b)];
        sum += word;
    }
    return shared::DecimalText16(sum & 0xFFFFu);
}

std::wstring MakeVethiChannelId(const std::list<WND_SPATH_NODE> &road, std::array<unsigned char, 16> &digest,
                                ParamMap &proxy, CTVKResourceMgr *resources)
{
    if (road.empty())
        return {};
    const WND_SPATH_NODE &node = road.front();
    auto box = node.routing.end();
    for (auto it = node.routing.begin(); it != node.routing.end(); ++it)
        if (it->type == RT_MATRIX && EqualsNoCase(it->model, kVethiModel)) {
            box = it;
            break;
        }
    if (box == node.routing.end())
        return {};
    std::wstring text;
    if (box == node.routing.begin()) {
        if (node.src.type == RT_SIGNAL && !node.src.oid.empty()) {
            text = node.src.oid;
            auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Res(resources).GetResource(RT_SIGNAL, text));
            if (signal)
                for (const auto &[k, v] : signal->extra)
                    if (IsProxyServerKey(k)) {
                        proxy[k] = v;
                        break;
                    }
        }
    } else {
        const WND_SPATH_ROUTE &feeder = *std::prev(box);
        if (Res(resources).GetResource(feeder.type, feeder.oid))
            text = feeder.oid + L":" + shared::DecimalText16(feeder.inport);
    }
    GUID guid{};
    GetZORQChannelID(&guid, text);
    std::memcpy(digest.data(), &guid, digest.size());
    std::wstring id;
    GetZORQChannel(guid, id);
    return id;
}

DescriptorResult AppendSignalDescriptor(const std::list<WND_SPATH_NODE> &road, uint32_t handle,
                                        const TVK_RESOURCE_PTR &source, const std::vector<uint32_t> &channels,
                                        std::wstring &text, ParamMap &webParams, CTVKResourceMgr *resources,
                                        const DescriptorTarget *target)
{
    if (!source)
        return DescriptorResult::Unsupported;
    int64_t channel = channels.empty() ? 0 : channels.front();
    std::wstring model;
    ParamMap map;
    if (source->type == RT_SIGNAL) {
        auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(source);
        if (!signal)
            return DescriptorResult::Unsupported;
        if (signal->output == kOutputAppWeb) {
            const auto at = signal->model.rfind(L'@');
            webParams[L"model"] = at == std::wstring::npos ? signal->model : signal->model.substr(at + 1);
            for (const auto &[k, v] : signal->extra)
                if (!EqualsNoCase(k, L"data_define"))
                    webParams[k] = v;
            return DescriptorResult::WebParams;
        }
        model = signal->model;
        map.insert(signal->extra.begin(), signal->extra.end());
        // A wall's echo: its "channel" is the echo channel of the wall named.
        if (signal->model == kSpollModel) {
            auto wallName = map.find(L"wallname");
            auto echo = map.find(L"channel");
            if (wallName != map.end() && echo != map.end())
                if (TVK_RESOURCE_PTR wall = Res(resources).FindResourceByName(RT_WALL, wallName->second))
                    echo->second = shared::DecimalText16(GetWallEchoChannelNo(wall->oid));
        }
    } else if (source->type == RT_PROCESSOR) {
        auto proc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(source);
        if (!proc)
            return DescriptorResult::Unsupported;
        DescribeProcessor(road, *proc, target ? *target : DescriptorTarget{}, model, map, channel);
    } else if (auto device = std::dynamic_pointer_cast<TVK_DEVICE_RESOURCE>(source)) {
        if (source->type == RT_DVS && EqualsNoCase(device->model, L"NOXA-DWEZ310x")) {
            if (auto it = device->extra.find(L"HostIp"); it != device->extra.end()) {
                map[L"HostIp"] = it->second;
                if (auto port = device->extra.find(L"Port"); port != device->extra.end())
                    map[L"Port"] = port->second;
            }
            AddZandKeys(map);
            model = kZandModel;
            uint32_t bits = 0;
            for (uint32_t c : channels)
                bits |= 1u << ((c - 1) & 31u);
            channel = bits;
        } else if (EqualsNoCase(device->model, kVethiModel)) {
            map.insert(device->extra.begin(), device->extra.end());
            std::array<unsigned char, 16> digest{};
            ParamMap proxy;
            const std::wstring id = MakeVethiChannelId(road, digest, proxy, resources);
            map[L"channel"] = SumDigestWords(digest);
            map[L"ChannelID"] = id;
            if (!proxy.empty())
                for (auto &[k, v] : map)
                    if (IsProxyServerKey(k)) {
                        v = proxy.begin()->second;
                        break;
                    }
            model = L"ZORQ-PREVIEW";
            channel = -1;
        } else {
            model = device->model;
            map.insert(device->extra.begin(), device->extra.end());
        }
    } else {
        return DescriptorResult::Unsupported;
    }

    std::wstring out = L"{signal_handle=" + shared::DecimalText16(handle) + L",model=" + model;
    if (HoldsSyntax(model)) {
        ServiceLog(LogLevel::Error, __func__,
                   "signal descriptor refused: the model of " + ToUtf8(source->oid) + " holds a separator");
        return DescriptorResult::Refused;
    }
    for (const auto &[k, v] : map) {
        if (EqualsNoCase(k, L"data_define"))
            continue;
        if (HoldsSyntax(k) || HoldsSyntax(v)) {
            // Name the source and the key only: the value may be a secret.
            ServiceLog(LogLevel::Error, __func__,
                       "signal descriptor refused: a key or value of " + ToUtf8(source->oid) +
                           " holds a separator (key " + (HoldsSyntax(k) ? std::string("?") : ToUtf8(k)) + ")");
            return DescriptorResult::Refused;
        }
        out += L"," + k + L"=" + v;
    }
    if (channel != -1)
        out += L",channel=" + shared::DecimalText16(channel);
    out += L",};";
    text += out;
    return DescriptorResult::Written;
}

} // namespace qsv
