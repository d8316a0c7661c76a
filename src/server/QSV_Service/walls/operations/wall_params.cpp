// CWall: window and channel parameters and parameter files of windows.
//
// A window's picture parameters live on the processors that show it, its
// input channel's parameters on each processor its signal enters; both are
// read and written here through the processor drivers, each call recorded in
// an OpStatTree. Writes are checked against the user's wall areas.
//
// A parameter file keeps, under its name,
// the channel parameters and the window parameters of every processor a
// window's signal passes; saving reads them from the processors and stores
// them in the main resource database, loading reads them back and sets them
// on the processors (or only hands them to the caller).
//
// One row per processor and port holds the channel parameters; the window
// parameters of that processor and port are kept in a row of their own
// whose model carries "#window" (SignalParamRowKey), so both live in the one table and a
// load can tell them apart.
#include "wall.h"
#include "wall_codes_p.h"
#include "wall_create_p.h"

#include "text_p.h"
#include "wall_roads.h"
#include "wnd_checks.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ServiceCodecs/OptionRecords.h>

#include <QSV_CommonHelper/ModelPredicates.h>

#include <algorithm>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr uint32_t kNotAdjustable = 0x3004;
constexpr uint32_t kTypeNotSupported = 0x4004;
constexpr uint32_t kSomeFailed = 1;
constexpr uint32_t kNotProcessor = 0x2008;
constexpr uint32_t kNotOnRoad = 0x2013;
// Signal types whose hops carry no adjustable device of their own.
constexpr int32_t kSignalEp = 21;
constexpr int32_t kSignalMix = 255;
constexpr int32_t kSignalApp = 18;
constexpr int32_t kSignalBrelo = 17;
constexpr int32_t kSignalAppWeb = 36;
constexpr int32_t kSignalQuarterPic = 22;
// Device types of a road that describe no parameters (0xF002 an empty
// entry, 0xF003 to 0xF005 none).
constexpr int32_t kEmptyEntryDevice = 0xF002;
constexpr int32_t kFirstSilentDevice = 0xF003;
constexpr int32_t kLastSilentDevice = 0xF005;
// No style value: the call changes parameters only.
constexpr uint32_t kNoStyleValue = 0x80000000u;
// ParamFileWnd's "go on".
constexpr TVKRESULT kNotRefused = ~TVKRESULT{0};

bool ContainsNoCase(const std::wstring &text, const std::wstring &part)
{
    return ToLowerAscii(text).find(ToLowerAscii(part)) != std::wstring::npos;
}

bool AllProcessorsOf(const std::list<WndProcInput> &parts, const std::wstring &model)
{
    return std::all_of(parts.begin(), parts.end(),
                       [&](const WndProcInput &p) { return ContainsNoCase(p.model, model); });
}

// Whether the window's parameters may be read or saved (the load has its
// own rule).
bool SaveAdjustable(int32_t type, const std::list<WndProcInput> &parts)
{
    return (type == WT_DVP && AllProcessorsOf(parts, MORAVIK_PYRN_MODEL)) || AllowAdjustParam(type);
}

bool LoadAdjustable(int32_t type, const std::list<WndProcInput> &parts)
{
    if (type == WT_DVP)
        return AllProcessorsOf(parts, MORAVIK_PYRN_MODEL);
    if (type == WT_DAP)
        return AllProcessorsOf(parts, MORAVIK_TIRVO_MODEL);
    return AllowAdjustParam(type);
}

uint64_t ChildrenStatus(const std::list<::OpStatTree> &results)
{
    for (const auto &r : results)
        if (ResultFailed(r.status))
            return MakeMasterResult(kSomeFailed);
    return MakeMasterResult(kStatusOk);
}

TVKRESULT Finish(::OpStatTree &op, TVKRESULT r)
{
    op.status = r;
    return r;
}

// The entry a driver fills under the wall's own (a driver names its entry
// after its own entry point).
::OpStatTree &DriverDetail(::OpStatTree &op) { return op.subroutine.emplace_back(); }

void Name(::OpStatTree &op, const wchar_t *action, const std::wstring &device, int32_t type)
{
    op.action = action;
    op.oid = device;
    op.type = type;
}

bool Contains(const std::list<std::wstring> &keys, const std::wstring &key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

PROC_OPTION_LIST Asked(const std::list<std::wstring> &keys)
{
    PROC_OPTION_LIST out;
    for (const auto &k : keys)
        out.push_back(OptionValue(k));
    return out;
}

// The items of the text style a load names (the request's type is
// RT_TEXT_STYLE and its name a stored style's): they go to the processors
// beside the file's parameters. The text itself and the style's own
// "tvk_" entries stay behind.
std::list<DEVICE_OPTION_VALUE> TextStyleItems(CTVKResourceMgr &resources, const svc::WND_PARAM_FILE_INFO &info)
{
    std::list<DEVICE_OPTION_VALUE> items;
    if (info.type != RT_TEXT_STYLE || info.name.empty())
        return items;
    TVK_RESOURCE_PTR found = resources.FindResourceByName(RT_TEXT_STYLE, info.name);
    auto style = std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(found);
    if (!style && found)
        style = std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(resources.FindResource(RT_TEXT_STYLE, found->oid));
    if (!style)
        return items;
    for (const auto &[key, value] : style->extra) {
        if (key == L"Tirvo_StrText" || key.rfind(L"tvk_", 0) == 0)
            continue;
        DEVICE_OPTION_VALUE item;
        item.oid = key;
        item.value = value;
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

DEVICE_OPTION_VALUE OptionValue(const std::wstring &key, const std::wstring &value)
{
    DEVICE_OPTION_VALUE v;
    v.oid = key;
    v.value = value;
    return v;
}

// ---- keys of the window's processors --------------------------------------------

std::wstring CWallGrid::WndSystemId(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId) const
{
    WallRect place = ToWallRect(wnd.rect);
    TVKRESULT placed;
    const auto keys = WndProcessorKeys(wnd.type, place, placed);
    if (auto key = keys.find(processorId); key != keys.end()) {
        const ParamMap system = SystemIdMap(key->second);
        if (auto id = system.find(L"systemId"); id != system.end())
            return id->second;
    }
    return {};
}

bool CWall::ProcessorChannelKeys(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId, ParamMap &keys)
{
    std::set<std::wstring> entered;
    std::list<WndProcInput> parts;
    ResolveWndRoad(wnd.spathroad, parts, &entered);
    if (processorId.empty() || !entered.count(processorId))
        return false;
    std::map<std::wstring, ParamMap> maps;
    if (BuildCreateMaps(wnd.spathroad, {processorId}, maps) == DescriptorResult::Refused)
        return false;
    keys = std::move(maps[processorId]);
    return true;
}

TVKRESULT CWall::ChannelWnd(const INNER_ONLINE_USER_RESOURCE *user, int32_t deviceType, const std::wstring &processorId,
                            uint32_t channel, uint32_t handle, WndPtr &w, ParamMap &keys)
{
    if (deviceType != RT_PROCESSOR)
        return MakeMasterResult(kNotProcessor);
    if (TVKRESULT refused = ParamWnd(user, handle, w); refused != kNotRefused)
        return refused;
    // The keys of the processor's channel that carries the window (any
    // channel of it for -1), as the channel-parameter form describes it.
    InputParamEnv env = InputEnvOf(w->spathroad);
    if (processorId.empty() ||
        !BuildChannelParams(processorId, w->spathroad, static_cast<int32_t>(channel), keys, env))
        return MakeMasterResult(kNotOnRoad);
    return kNotRefused;
}

// ---- channel parameters ---------------------------------------------------------------

TVKRESULT CWall::GetDeviceChannelOption(int32_t deviceType, const std::wstring &processorId, uint32_t channel,
                                        uint32_t handle, const std::list<std::wstring> &keys,
                                        std::list<DEVICE_OPTION_VALUE> &out, ::OpStatTree &op)
{
    Name(op, L"GetDeviceChannelOption", processorId, deviceType);
    std::shared_lock wndLock(m_wndMgr.Lock());
    WndPtr w;
    ParamMap map;
    if (TVKRESULT r = ChannelWnd(nullptr, deviceType, processorId, channel, handle, w, map); r != kNotRefused)
        return Finish(op, r);
    PROC_OPTION_LIST asked = Asked(keys);
    const TVKRESULT r = CProcessorMgr::GetInstance().GetSignalProperty(processorId, map, asked, DriverDetail(op));
    out.splice(out.end(), asked);
    return Finish(op, r);
}

TVKRESULT CWall::SetDeviceChannelParam(const INNER_ONLINE_USER_RESOURCE &user, int32_t deviceType,
                                       const std::wstring &processorId, uint32_t channel, uint32_t handle,
                                       const std::list<DEVICE_OPTION_VALUE> &params, ::OpStatTree &op)
{
    Name(op, L"SetDeviceChannelParam", processorId, deviceType);
    std::shared_lock wndLock(m_wndMgr.Lock());
    WndPtr w;
    ParamMap map;
    if (TVKRESULT r = ChannelWnd(&user, deviceType, processorId, channel, handle, w, map); r != kNotRefused)
        return Finish(op, r);
    map[L"row-screen"] = shared::DecimalText16(w->rowScreen);
    map[L"column-screen"] = shared::DecimalText16(w->columnScreen);
    PROC_OPTION_LIST values(params.begin(), params.end());
    return Finish(op, CProcessorMgr::GetInstance().SetSignalProperty(processorId, map, values, DriverDetail(op)));
}

TVKRESULT CWall::GetDeviceChannelParamStr(int32_t deviceType, const std::wstring &processorId, uint32_t channel,
                                          uint32_t handle, std::wstring &xml, ::OpStatTree &op)
{
    Name(op, L"GetDeviceChannelParamStr", processorId, deviceType);
    std::shared_lock wndLock(m_wndMgr.Lock());
    WndPtr w;
    ParamMap map;
    if (TVKRESULT r = ChannelWnd(nullptr, deviceType, processorId, channel, handle, w, map); r != kNotRefused)
        return Finish(op, r);
    return Finish(op, CProcessorMgr::GetInstance().GetSignalPropertyXml(processorId, map, xml, DriverDetail(op)));
}

// ---- window parameters ------------------------------------------------------------------

TVKRESULT CWall::WndParamRead(const std::wstring &processorId, uint32_t handle, WndPtr &w, std::wstring &id,
                              ParamMap &map, ::OpStatTree &op)
{
    if (TVKRESULT r = ParamWnd(nullptr, handle, w); r != kNotRefused)
        return r;
    std::list<WndProcInput> parts;
    ResolveWndRoad(w->spathroad, parts);
    // The query starts from the road: the kind of its processor input, and
    // a processor the road does not name (none named, or another one)
    // corrected to the last one it enters on the way to that input.
    id = processorId;
    ParamMap start;
    std::set<std::wstring> destinations;
    AddRoadInputTypeParams(w->spathroad, id, start, destinations);
    op.oid = id;
    if (!ProcessorChannelKeys(*w, id, map))
        return MakeMasterResult(kNotOnRoad);
    for (const auto &[key, value] : start)
        map.emplace(key, value);
    if (!SaveAdjustable(w->type, parts))
        return MakeMasterResult(kNotAdjustable);
    return kNotRefused;
}

TVKRESULT CWall::GetWndParam(const std::wstring &processorId, uint32_t handle, const std::list<std::wstring> &keys,
                             std::list<DEVICE_OPTION_VALUE> &out, ::OpStatTree &op)
{
    Name(op, L"GetWndParam", processorId, RT_PROCESSOR);
    std::shared_lock wndLock(m_wndMgr.Lock());
    WndPtr w;
    std::wstring id;
    ParamMap map;
    if (TVKRESULT r = WndParamRead(processorId, handle, w, id, map, op); r != kNotRefused)
        return Finish(op, r);
    // The audio of a window belongs to the multi-device wall, which keeps no
    // audio windows here: the driver is asked without the road's keys.
    if (Contains(keys, L"AUDIO"))
        map.clear();
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    CProcessorBatch batch(processors);
    PROC_OPTION_LIST values;
    TVKRESULT r = processors.GetWndProperty(id, static_cast<uint32_t>(w->deviceWndId), w->type, map, keys, values,
                                            DriverDetail(op));
    KeepFirstFailure(r, batch.End(0, 1).ResultOf(id));
    out.splice(out.end(), values);
    return Finish(op, r);
}

TVKRESULT CWall::GetWndParamStr(const std::wstring &processorId, uint32_t handle, std::wstring &xml, ::OpStatTree &op)
{
    Name(op, L"GetWndParamStr", processorId, RT_PROCESSOR);
    std::shared_lock wndLock(m_wndMgr.Lock());
    WndPtr w;
    std::wstring id;
    ParamMap map;
    if (TVKRESULT r = WndParamRead(processorId, handle, w, id, map, op); r != kNotRefused)
        return Finish(op, r);
    if (std::wstring sysId = WndSystemId(*w, id); !sysId.empty())
        map[L"systemId"] = sysId;
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    CProcessorBatch batch(processors);
    TVKRESULT r =
        processors.GetWndPropertyXml(id, static_cast<uint32_t>(w->deviceWndId), w->type, map, xml, DriverDetail(op));
    KeepFirstFailure(r, batch.End(0, 1).ResultOf(id));
    return Finish(op, r);
}

TVKRESULT CWall::SetWndParamTargets(const INNER_TVK_WINDOW &wnd, std::map<std::wstring, ParamMap> &targets) const
{
    const TVKRESULT refused = MakeMasterResult(kTypeNotSupported);
    auto typeText = [](int32_t output) {
        const wchar_t *text = SignalOutput2Str(output);
        return std::wstring(text ? text : L"");
    };
    for (const auto &n : wnd.spathroad) {
        if (n.dest.type == RT_PROCESSOR && !n.dest.oid.empty()) {
            if (wnd.type == WT_DVP && !IsPyrnOrZyloProcessor(n.dest.oid))
                return refused;
            ParamMap &map = targets[n.dest.oid];
            map[L"type"] = typeText(n.dest.channeloutput);
            if (std::wstring sysId = WndSystemId(wnd, n.dest.oid); !sysId.empty())
                map[L"systemId"] = sysId;
            continue;
        }
        // Otherwise the processor nearest to the node's end takes the
        // window; its signal type is that of the first hop before it that
        // is not an EP link.
        auto hop = std::find_if(n.routing.rbegin(), n.routing.rend(),
                                [](const WND_SPATH_ROUTE &h) { return h.type == RT_PROCESSOR; });
        if (hop == n.routing.rend())
            return refused;
        auto typed = std::find_if(hop, n.routing.rend(),
                                  [](const WND_SPATH_ROUTE &h) { return h.inportoutput != kSignalEp; });
        ParamMap &map = targets[hop->oid];
        map[L"type"] = typeText(typed != n.routing.rend() ? typed->inportoutput : hop->inportoutput);
        if (std::wstring sysId = WndSystemId(wnd, hop->oid); !sysId.empty())
            map[L"systemId"] = sysId;
    }
    return kNotRefused;
}

TVKRESULT CWall::SetWndParam(const INNER_ONLINE_USER_RESOURCE &user, uint32_t handle,
                             const std::list<DEVICE_OPTION_VALUE> &params, ::OpStatTree &op)
{
    Name(op, L"SetWndParam", {}, RT_PROCESSOR);
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    if (handle == 0) {
        // The wall's own picture: it changes the whole wall.
        if (m_record) {
            const TVK_RECT whole{0, 0, m_record->wallwidth, m_record->wallheight};
            if (!CanOperateRect(user, Id(), whole))
                return Finish(op, MakeMasterResult(kNoRight));
        }
        TVKRESULT result = MakeMasterResult(kStatusOk);
        for (const auto &entry : m_record ? m_record->pro : std::list<WALL_PROCESSOR>{}) {
            if (!IsNoxa5000Processor(entry.oid))
                continue;
            ::OpStatTree &child = op.subroutine.emplace_back();
            PROC_PARAM_MAP map;
            map[L"systemId"] = entry.strsysid;
            PROC_OPTION_LIST values(params.begin(), params.end());
            uint32_t style = kNoStyleValue;
            result = Finish(child, processors.SetWndProperty(entry.oid, 0, &style, 0, map, values, child, false));
            Name(child, L"SetWndParam", entry.oid, RT_PROCESSOR);
        }
        return Finish(op, result);
    }

    std::shared_lock wndLock(m_wndMgr.Lock());
    WndPtr w;
    if (TVKRESULT r = ParamWnd(&user, handle, w); r != kNotRefused)
        return Finish(op, r);
    if (w->type != WT_DVP && !AllowAdjustParam(w->type))
        return Finish(op, MakeMasterResult(kTypeNotSupported));
    std::map<std::wstring, ParamMap> targets;
    if (TVKRESULT r = SetWndParamTargets(*w, targets); r != kNotRefused)
        return Finish(op, r);
    {
        CProcessorBatch batch(processors);
        for (auto &[id, map] : targets) {
            ::OpStatTree &child = op.subroutine.emplace_back();
            PROC_OPTION_LIST values(params.begin(), params.end());
            uint32_t style = kNoStyleValue;
            Finish(child, processors.SetWndProperty(id, static_cast<uint32_t>(w->deviceWndId), &style, w->type, map,
                                                    values, child, false));
            Name(child, L"SetWndParam", id, RT_PROCESSOR);
        }
        batch.End(0, 1).FoldInto(op.subroutine);
    }
    for (const auto &child : op.subroutine)
        if (ResultFailed(child.status))
            return Finish(op, child.status);
    return Finish(op, MakeMasterResult(kStatusOk));
}

// ---- adjustable parameters of a window ----------------------------------------------------

bool CWall::GetAdjustableWndParamXmlUI(uint32_t handle, std::list<std::shared_ptr<svc::AdjustableParamXMLUI>> &out)
{
    std::shared_lock wndLock(m_wndMgr.Lock());
    WndPtr w = m_wndMgr.FindWnd(handle);
    if (!w)
        return false;
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    std::set<std::pair<std::wstring, uint32_t>> seen;
    auto entry = [&](const std::wstring &id, int32_t type, uint32_t port, int32_t output) {
        auto e = std::make_shared<svc::AdjustableParamXMLUI>();
        e->devid = id;
        e->type = type;
        e->inport = port;
        e->output = output;
        out.push_back(e);
        return e;
    };
    auto processor = [&](const std::wstring &id, uint32_t port, int32_t output) {
        if (!seen.insert({id, port}).second)
            return;
        auto record = GetProcessorRecord(id);
        const std::wstring model = record ? record->model : std::wstring();
        if (ModelContains(model, MORAVIK_ZYLO_MODEL) || ModelContains(model, MORAVIK_BARVO_MODEL))
            return;
        auto e = entry(id, RT_PROCESSOR, port, output);
        ParamMap map;
        if (ProcessorChannelKeys(*w, id, map)) {
            ::OpStatTree op;
            processors.GetSignalPropertyXml(id, map, e->xml_ui, op);
        }
    };
    for (const auto &n : w->spathroad) {
        for (const auto &hop : n.routing) {
            switch (hop.inportoutput) {
            case kSignalEp:
            case kSignalMix:
            case kSignalApp:
            case kSignalBrelo:
            case kSignalAppWeb:
            case kSignalQuarterPic:
                continue;
            default:
                break;
            }
            if (hop.type == RT_PROCESSOR)
                processor(hop.oid, hop.inport, hop.inportoutput);
            else if (hop.type == kEmptyEntryDevice)
                out.push_back(std::make_shared<svc::AdjustableParamXMLUI>());
            else if (hop.type >= kFirstSilentDevice && hop.type <= kLastSilentDevice)
                continue;
            // Other devices describe their parameters through their device
            // rules, which hold no descriptions here: an entry without one.
            else if (seen.insert({hop.oid, hop.inport}).second)
                entry(hop.oid, hop.type, hop.inport, hop.inportoutput);
        }
        if (n.dest.type == RT_PROCESSOR && !n.dest.oid.empty())
            processor(n.dest.oid, n.dest.channel, n.dest.channeloutput);
        if (!n.src.oid.empty())
            entry(n.src.oid, n.src.type, 0xFFFFFFFFu, n.src.channeloutput);
    }
    return true;
}

// ---- parameter files ----------------------------------------------------------------

ParamMap CWall::ParamFileKeys(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId,
                                    size_t entries) const
{
    ParamMap map;
    if (std::wstring sysId = WndSystemId(wnd, processorId); !sysId.empty())
        map[L"systemId"] = sysId;
    const int64_t cells = static_cast<int64_t>(wnd.rowScreen) * wnd.columnScreen;
    map[L"row-screen"] = shared::DecimalText16(wnd.rowScreen);
    map[L"column-screen"] = shared::DecimalText16(wnd.columnScreen);
    map[L"signal-count"] = shared::DecimalText16(std::min<int64_t>(cells, static_cast<int64_t>(entries)));
    return map;
}

TVKRESULT CWall::ParamFileWnd(const INNER_ONLINE_USER_RESOURCE &user, const svc::WND_PARAM_FILE_INFO &info,
                              bool checkArea, WndPtr &w) const
{
    if (info.name.empty())
        return MakeMasterResult(kStatusRefusedValue);
    return ParamWnd(checkArea ? &user : nullptr, info.handle, w);
}

TVKRESULT CWall::ParamWnd(const INNER_ONLINE_USER_RESOURCE *user, uint32_t handle, WndPtr &w) const
{
    w = m_wndMgr.FindWnd(handle);
    if (!w)
        return MakeMasterResult(kNoSuchWnd);
    if (user && !CanOperateRect(*user, Id(), w->rect))
        return MakeMasterResult(kNoRight);
    // A window being built or torn down is left alone.
    if (w->unknown)
        return MakeMasterResult(kStatusOk);
    return kNotRefused;
}

TVKRESULT CWall::SaveWndParamFile(const INNER_ONLINE_USER_RESOURCE &user, svc::WND_PARAM_FILE_INFO &info,
                                  std::list<::OpStatTree> &results)
{
    std::shared_lock wndLock(m_wndMgr.Lock());
    WndPtr w;
    if (TVKRESULT refused = ParamFileWnd(user, info, true, w); refused != kNotRefused)
        return refused;
    TVKRESULT status;
    if (IsCubeWndType(w->type)) {
        // A cube keeps no parameters of its own: nothing to read.
        status = ChildrenStatus(results);
    } else if (IsProWndType(w->type)) {
        std::list<WndProcInput> parts;
        ResolveWndRoad(w->spathroad, parts);
        if (!SaveAdjustable(w->type, parts))
            return MakeMasterResult(kNotAdjustable);
        struct Read {
            PROC_OPTION_LIST channel;
            PROC_OPTION_LIST window;
            bool channelRead = false;
            bool windowRead = false;
        };
        std::list<Read> read;
        CProcessorMgr &processors = CProcessorMgr::GetInstance();
        CProcessorBatch readBatch(processors);
        const size_t entries = static_cast<size_t>(w->rowScreen) * static_cast<size_t>(w->columnScreen);
        // The request's keys are the parameters asked for; none asks the
        // processor for all it has.
        std::list<std::wstring> names;
        for (const auto &p : info.params)
            names.push_back(p.oid);
        const PROC_OPTION_LIST asked = Asked(names);
        for (const auto &part : parts) {
            Read &r = read.emplace_back(Read{asked, {}, false, false});
            PROC_PARAM_MAP map = ParamFileKeys(*w, part.processorId, entries);
            ::OpStatTree &channel = results.emplace_back();
            channel.action = L"GetDeviceChannelOption";
            channel.oid = part.processorId;
            channel.type = RT_PROCESSOR;
            channel.status = processors.GetSignalProperty(part.processorId, map, r.channel, DriverDetail(channel));
            r.channelRead = !ResultFailed(channel.status);
            ::OpStatTree &window = results.emplace_back();
            window.action = L"GetWndParam";
            window.oid = part.processorId;
            window.type = RT_PROCESSOR;
            window.status = processors.GetWndProperty(part.processorId, static_cast<uint32_t>(w->deviceWndId),
                                                      w->type, map, names, r.window, DriverDetail(window));
            r.windowRead = !ResultFailed(window.status);
        }
        // What a processor answered inside a batch it did not take is not stored.
        const CProcessorBatchEnd readEnd = readBatch.End(0, 1);
        if (readEnd.FoldInto(results) > 0) {
            auto rr = read.begin();
            for (const auto &part : parts) {
                if (ResultFailed(readEnd.ResultOf(part.processorId)))
                    rr->channelRead = rr->windowRead = false;
                ++rr;
            }
        }

        CTVKResourceMgr &resources = Resources();
        CResDBPtr db = resources.MainResDB();
        ResDBHandle batch = db ? db->BeginBatch() : nullptr;
        // Only what a processor answered is stored: a read that failed
        // leaves the file's earlier row as it was rather than emptying it.
        auto r = read.begin();
        for (const auto &part : parts) {
            ::OpStatTree &store = results.emplace_back();
            store.action = L"UpdateSignalParam";
            store.oid = part.processorId;
            store.type = RT_PROCESSOR;
            store.status = MakeMasterResult(kStatusOk);
            if (r->channelRead)
                store.status =
                    resources.UpdateSignalParam(batch, info.name, part.sourceKey, SignalParamRowKey(part, false), r->channel);
            if (r->windowRead && !ResultFailed(store.status))
                store.status =
                    resources.UpdateSignalParam(batch, info.name, part.sourceKey, SignalParamRowKey(part, true), r->window);
            ++r;
        }
        if (db) {
            TVKRESULT ended = db->EndBatch(batch);
            if (ResultFailed(ended)) {
                ::OpStatTree &store = results.emplace_back();
                store.action = L"UpdateSignalParam";
                store.status = ended;
            }
        }
        status = ChildrenStatus(results);
    } else {
        return MakeMasterResult(kTypeNotSupported);
    }
    wndLock.unlock();
    // Only a file that was saved is named on the window: a refused save
    // leaves the window's file, in memory, stored and announced, as it was.
    if (ResultFailed(status))
        return status;
    {
        std::unique_lock writeLock(m_wndMgr.Lock());
        if (WndPtr again = m_wndMgr.FindWnd(info.handle))
            again->paramfile = info.name;
    }
    auto msg = std::make_shared<MSG_UPDATE_WND_PARAM_FILE>();
    msg->oid = Id();
    msg->handle = info.handle;
    msg->paramfile = info.name;
    BroadcastMessage(std::move(msg));
    return status;
}

TVKRESULT CWall::LoadWndParamFile(const INNER_ONLINE_USER_RESOURCE &user, svc::WND_PARAM_FILE_INFO &info,
                                  std::list<::OpStatTree> &results)
{
    std::shared_lock wndLock(m_wndMgr.Lock());
    WndPtr w;
    // Applying the file changes what the window shows; only reading it
    // changes nothing.
    if (TVKRESULT refused = ParamFileWnd(user, info, info.autoset, w); refused != kNotRefused)
        return refused;
    if (IsCubeWndType(w->type))
        return MakeMasterResult(kStatusOk);
    if (!IsProWndType(w->type))
        return MakeMasterResult(kTypeNotSupported);
    std::list<WndProcInput> parts;
    ResolveWndRoad(w->spathroad, parts);
    if (!LoadAdjustable(w->type, parts))
        return MakeMasterResult(kNotAdjustable);
    CTVKResourceMgr &resources = Resources();

    if (!info.autoset) {
        info.params.clear();
        if (!parts.empty()) {
            std::wstring file = info.name;
            PARAM_CONTENT_LIST channel;
            PARAM_CONTENT_LIST window;
            TVKRESULT r = resources.LoadSignalParam(parts.front().sourceKey, SignalParamRowKey(parts.front(), false), file, channel);
            if (!ResultFailed(r))
                r = resources.LoadSignalParam(parts.front().sourceKey, SignalParamRowKey(parts.front(), true), file, window);
            if (ResultFailed(r))
                return r;
            info.params = std::move(channel);
            info.params.splice(info.params.end(), window);
        }
        return MakeMasterResult(kStatusOk);
    }

    std::set<std::wstring> wallProcessors;
    if (m_record)
        for (const auto &entry : m_record->pro)
            wallProcessors.insert(entry.oid);
    const std::list<DEVICE_OPTION_VALUE> style = TextStyleItems(resources, info);
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    CProcessorBatch batch(processors);
    for (const auto &part : parts) {
        std::wstring file = info.name;
        PARAM_CONTENT_LIST channel;
        PARAM_CONTENT_LIST window;
        ::OpStatTree &read = results.emplace_back();
        read.action = L"LoadSignalParam";
        read.oid = part.processorId;
        read.type = RT_PROCESSOR;
        read.status = resources.LoadSignalParam(part.sourceKey, SignalParamRowKey(part, false), file, channel);
        if (!ResultFailed(read.status))
            read.status = resources.LoadSignalParam(part.sourceKey, SignalParamRowKey(part, true), file, window);
        if (ResultFailed(read.status))
            continue;
        PROC_PARAM_MAP map = ParamFileKeys(*w, part.processorId, std::max(channel.size(), window.size()));
        for (const auto &item : style) {
            channel.push_back(item);
            window.push_back(item);
            map[item.oid] = item.value;
        }
        if (!channel.empty()) {
            ::OpStatTree &set = results.emplace_back();
            set.action = L"SetDeviceChannelParam";
            set.oid = part.processorId;
            set.type = RT_PROCESSOR;
            set.status = processors.SetSignalProperty(part.processorId, map, channel, DriverDetail(set));
        }
        if (!window.empty() && wallProcessors.count(part.processorId)) {
            ::OpStatTree &set = results.emplace_back();
            set.action = L"SetWndParam";
            set.oid = part.processorId;
            set.type = RT_PROCESSOR;
            uint32_t style = kNoStyleValue;
            set.status = processors.SetWndProperty(part.processorId, static_cast<uint32_t>(w->deviceWndId), &style,
                                                   w->type, map, window, DriverDetail(set), false);
        }
    }
    batch.End(0, 1).FoldInto(results);
    return ChildrenStatus(results);
}

} // namespace qsv
