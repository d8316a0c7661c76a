// Device queries (see hardware_handlers.h). Every lookup in a manager holds
// that manager's lock only for the lookup; drivers, controllers, relays and
// pings are called with no lock of ours held, on the request's command thread.
#include "hardware_handlers.h"
#include "led_interface.h"

#include "handlers.h"

#include "device_controller_mgr.h"
#include "device_wait_gate.h"
#include "multi_wall.h"
#include "text_p.h"
#include "sys_opt_mgr.h"
#include "transports.h"
#include "wall.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_SerialPortClient/HAlvoClient.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>
#include <QSV_ServiceCodecs/SeatRecords.h>
#include <QSV_ServiceCodecs/WindowRequests.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>
#include <vector>

// ---- answer writers ----------------------------------------------------------------------
// The answers' lists are written whole by the codecs' list writers (found by
// argument-dependent lookup from the response templates).

inline void xml_write_record_value(rr::Out e, const std::list<PRO_ONLINESYS> &list)
{
    e.Tree([&](pugi::xml_node n) {
        svc::Node node(n, 1);
        svc::xml_write_pro_online_sys_list(node, list);
    });
}

namespace svc {
inline void xml_write_record_value(rr::Out e, const std::shared_ptr<std::list<WALL_CUBE_HARDWAREINFO>> &list)
{
    e.Tree([&](pugi::xml_node n) {
        Node node(n, 1);
        xml_write_cube_hardware_record(node, list);
    });
}
inline void xml_write_record_value(rr::Out e, const std::shared_ptr<std::list<WALL_PROCESSOR_HARDWAREINFO>> &list)
{
    e.Tree([&](pugi::xml_node n) {
        Node node(n, 1);
        xml_write_processor_hardware_list(node, list);
    });
}
} // namespace svc

// The option sets are the shared records' type (global namespace): their
// list writer sits there so the response template finds it.
inline void xml_write_record_value(rr::Out e, const std::list<DEVICE_OPTION_RESULT> &list)
{
    e.Tree([&](pugi::xml_node n) {
        svc::Node node(n, 1);
        svc::xml_write_device_option_value_list(node, list);
    });
}

namespace TConnection {
inline void xml_write_record_value(rr::Out e, const std::list<TS_WORKSPACE_INFO> &list)
{
    e.Tree([&](pugi::xml_node n) {
        svc::Node node(n, 1);
        svc::xml_write_workspace_info_list(node, list);
    });
}
inline void xml_write_record_value(rr::Out e, const std::list<TS_BOX_INFO> &list)
{
    e.Tree([&](pugi::xml_node n) {
        svc::Node node(n, 1);
        svc::xml_write_box_info_list(node, list);
    });
}
} // namespace TConnection

namespace qsv::handlers {

namespace {

constexpr std::uint32_t kNoDriver = 0x1001;
constexpr std::uint32_t kNoRelayClient = 0x1010;
constexpr std::uint32_t kBadRequest = 0x1012;
constexpr std::uint32_t kNoWall = 0x2011;
constexpr unsigned kRelayDefaultPort = 5962;
constexpr int kRelayConnectMs = 2000;

using CubeList = std::shared_ptr<std::list<svc::WALL_CUBE_HARDWAREINFO>>;
using ProcessorList = std::shared_ptr<std::list<svc::WALL_PROCESSOR_HARDWAREINFO>>;

// Device id -> hardware text (0x1020): one "item" with "first" and "second"
// per device.
struct HardwareTexts {
    std::map<std::wstring, std::wstring> byId;
};
void xml_write_record_value(rr::Out e, const HardwareTexts &texts)
{
    for (const auto &[id, text] : texts.byId)
        e.Record("item", [&id = id, &text = text](rr::Out item) {
            item.append_child("first").Text(std::wstring_view(id));
            item.append_child("second").Text(std::wstring_view(text));
        });
}

svc::Node RecordOf(const RequestCall &call, svc::Node &root)
{
    if (!LoadRequest(call, root))
        return {};
    return root.child(L"record");
}

std::wstring RecordText(const RequestCall &call)
{
    svc::Node root;
    svc::Node record = RecordOf(call, root);
    return record ? record.text() : std::wstring();
}

INNER_USERLOG *PlainLog(UserLogSlot &slot, TVKRESULT status)
{
    auto *log = NewUserLog<INNER_USERLOG>(slot);
    log->status = status;
    return log;
}

// The processor of the id when its driver is loaded, else null.
CProcessor *LoadedProcessor(const std::wstring &id)
{
    CProcessor *p = CProcessorMgr::GetInstance().FindProcessor(id);
    return p && p->IsLoaded() ? p : nullptr;
}

} // namespace

// ---- systems on the network (0x1009) --------------------------------------------------------

void OnEnumProOnlineSystem(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    // The query connects to the address the request names, as a probe does:
    // a device administrator's request (the processor dialog's).
    if (!MayAdminister(call.user.get(), RIGHT_ADMIN_DEVICES)) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"not allowed to query processors");
        return;
    }
    const std::wstring text = RecordText(call);
    auto *r = NewResponse<CmdResultDetail<std::list<PRO_ONLINESYS>>>(response);
    const auto colon = text.find(L':');
    std::wstring why;
    if (text.empty() || colon == std::wstring::npos) {
        r->status = MakeMasterResult(kBadRequest);
        why = L"the request names no model and address (\"model:address\")";
    } else {
        const std::wstring model = text.substr(0, colon);
        CProcessor *driver = CProcessorMgr::GetInstance().FindDriverOfModel(model);
        if (!driver || !driver->IsLoaded() || !driver->Api().EnumProOnlineSystem) {
            r->status = MakeMasterResult(kNoDriver);
            why = L"no loaded processor driver of the model \"" + model + L"\" lists the systems of a processor";
        } else {
            r->status = driver->Api().EnumProOnlineSystem(&text, &r->record);
            why = L"the driver of the model \"" + model + L"\" could not list the systems at " + text.substr(colon + 1);
        }
    }
    if (!ResultFailed(r->status)) {
        PlainLog(userLog, r->status);
        return;
    }
    // The failed row says why, as a refusal's row does.
    CMD_RESULT_NOT_SERIALIZE words(r->status);
    words.AppendErrorInfo(why);
    auto log = std::make_unique<TUSERLOG<std::shared_ptr<std::wostringstream>>>();
    log->status = r->status;
    log->record = std::make_shared<std::wostringstream>();
    *log->record << words.recordText.str();
    userLog = std::move(log);
}

// ---- serial ports (0x1008) ---------------------------------------------------------------------

namespace {

std::wstring DefaultRelay()
{
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    CSysOptMgr::GetInstance().GetSysOptValue({L"HALVO"}, values, results);
    return values.empty() || values.front().value.empty() ? L"HAlvo://127.0.0.1:5962" : values.front().value;
}

struct RelayClientDeleter {
    void operator()(CHAlvoClient *c) const { DestroyHAlvoClient(c); }
};

// A new client connects in the background; the port list can be asked only
// once it is connected. False when it did not connect in time.
bool WaitRelayConnected(CHAlvoClient &client, std::chrono::milliseconds within)
{
    auto *tcp = dynamic_cast<CHAlvoTcpClient *>(&client);
    if (!tcp)
        return true; // another kind of client answers for itself
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (tcp->State() != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

// A relay client is made for the one query and released after it: a client
// kept per named host would let any caller make the master hold connections
// to hosts of its choosing for ever.
void OnEnumComList(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::wstring host;
    unsigned port = 0;
    {
        const CCtrlString named(RecordText(call));
        named.GetHostName(host);
        port = named.GetPort(kRelayDefaultPort);
    }
    if (host.empty() || port == 0) {
        const CCtrlString relay(DefaultRelay());
        relay.GetHostName(host);
        port = relay.GetPort(kRelayDefaultPort);
    }
    auto *r = NewResponse<CmdResultDetail<std::list<std::wstring>>>(response, MakeMasterResult(kNoRelayClient));
    std::set<int> ports;
    if (!host.empty() && port > 0 && port <= 65535) {
        std::unique_ptr<CHAlvoClient, RelayClientDeleter> client(
            CreateHAlvoClient(ToUtf8(host).c_str(), int(port), nullptr, nullptr, 1));
        if (client && WaitRelayConnected(*client, std::chrono::milliseconds(kRelayConnectMs)) &&
            client->GetPorts(ports) == 0)
            r->status = MakeMasterResult(kStatusOk);
    }
    for (int p : ports)
        r->record.push_back(L"COM" + shared::DecimalText16(p));
    CDeviceControllerMgr::GetInstance().CollectSoipClients(r->record);
    // The serial ports the sending-box library reaches directly (nothing while unbound).
    CTAMSISDKDll::GetInstance().EnumLedComList(r->record);
    PlainLog(userLog, r->status);
}

// ---- hardware of cubes, processors and devices (0x1005, 0x1006, 0x1020) ---------------------------

void OnQueryCubeHardwareInfo(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::CUBE_QUERY_ENTRY> entries;
    svc::Node root;
    if (svc::Node record = RecordOf(call, root))
        svc::xml_read_cube_query_list(record, entries);
    if (RefuseTooManyItems(entries.size(), response, userLog))
        return;
    auto list = std::make_shared<std::list<svc::WALL_CUBE_HARDWAREINFO>>();
    bool missing = false;
    for (const auto &e : entries) {
        auto &info = list->emplace_back();
        info.wallid = e.oid;
        if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(e.oid)) {
            // The cubes' own data is not gathered: the wall answers for them.
            std::shared_lock lock(wall->Lock());
            info.status = MakeMasterResult(kStatusOk);
        } else {
            info.status = MakeMasterResult(kNoWall);
            missing = true;
        }
    }
    const TVKRESULT status = MakeMasterResult(missing ? 1 : kStatusOk);
    NewResponse<CmdResultDetail<CubeList>>(response, status)->record = list;
    NewUserLog<TUSERLOG<CubeList>>(userLog)->record = list;
    static_cast<INNER_USERLOG *>(userLog.get())->status = status;
}

namespace {

// The processor's ports as its driver describes them.
TVKRESULT QueryHardwareInfo(const std::wstring &id, svc::WALL_PROCESSOR_HARDWAREINFO &info)
{
    CProcessor *p = LoadedProcessor(id);
    if (!p)
        return MakeMasterResult(kNoDriver);
    // At most two requests wait on one processor; one that stopped
    // answering is refused at once (as a time-out) until it answers again.
    DeviceAbility ability;
    const TVKRESULT r = CallProcessorThroughGate(id, [&] { return p->GetDeviceChannelInfo(id, ability); });
    auto port = [](auto &out, const CARD_INFO &card) {
        out.logicno = card.slot;
        out.desc = card.name;
        for (std::uint32_t s : card.signalOutputs)
            out.support.insert(std::int32_t(s));
    };
    for (const auto &card : ability.inputs) {
        auto &in = info.inports.emplace_back();
        port(in, card);
        in.outputCount = static_cast<std::int32_t>(card.value);
    }
    for (const auto &card : ability.outputs)
        port(info.outports.emplace_back(), card);
    // The driver's two texts, in order, and its capture units' addresses.
    info.softversion = std::move(ability.version);
    info.commversion = std::move(ability.extra);
    info.collect.assign(std::make_move_iterator(ability.names.begin()), std::make_move_iterator(ability.names.end()));
    return r;
}

} // namespace

void OnQueryProHardwareInfo(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<std::wstring> ids;
    svc::Node root;
    if (svc::Node record = RecordOf(call, root))
        svc::xml_read_string_list(record, ids);
    if (RefuseTooManyItems(ids.size(), response, userLog))
        return;
    auto list = std::make_shared<std::list<svc::WALL_PROCESSOR_HARDWAREINFO>>();
    for (const auto &id : ids) {
        auto &info = list->emplace_back();
        info.oid = id;
        info.status = QueryHardwareInfo(id, info);
    }
    // Each entry carries its own status; the request as a whole succeeded.
    NewResponse<CmdResultDetail<ProcessorList>>(response)->record = list;
    NewUserLog<TUSERLOG<ProcessorList>>(userLog)->record = list;
}

// A processor's further parameters (stream addresses of its inputs among
// them) are part of its configuration.
void OnSetDevMoreParam(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (!MayAdminister(call.user.get(), RIGHT_ADMIN_DEVICES)) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"not allowed to configure devices");
        return;
    }
    std::wstring id;
    PROC_PARAM_MAP params;
    svc::Node root;
    if (svc::Node record = RecordOf(call, root)) {
        svc::Node devid = record.child(L"devid");
        id = devid.text();
        for (pugi::xml_node i = devid.element().child("item"); i; i = i.next_sibling("item")) {
            svc::Node item(i, 1);
            std::wstring key, value;
            svc::ReadText(item, L"first", key);
            svc::ReadText(item, L"second", value);
            params[key] = value;
        }
    }
    UserLogStep step(userLog, RT_PROCESSOR, id, L"set further parameters");
    NewResponse<CRespon>(response, step.Done(CProcessorMgr::GetInstance().SetMore(id, params)));
}

void OnQueryHardwareInfo(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    TVK_RESOURCE_LIST devices;
    svc::Node root;
    if (svc::Node record = RecordOf(call, root))
        xml_read_resource_list(record.element().parent(), "record", devices);
    UserLogSlot noLog; // this request leaves no user-log record
    if (RefuseTooManyItems(devices.size(), response, noLog))
        return;
    auto *r = NewResponse<CmdResultDetail<HardwareTexts>>(response);
    auto &controllers = CDeviceControllerMgr::GetInstance();
    for (const auto &d : devices) {
        if (!d)
            continue;
        std::wstring &text = r->record.byId[d->oid];
        if (ControllerPtr c = controllers.GetController(d->oid)) {
            CDeviceWaitGate::Pass pass = CDeviceWaitGate::GetInstance().Enter("device:" + ToUtf8(d->oid));
            if (!pass)
                continue; // busy with two requests already: no text this time
            devctl::DeviceRequest request;
            request.command = 0x1020;
            request.deviceId = d->oid;
            try {
                c->QueryHardwareInfo(request);
                text = request.answer;
            } catch (...) {
                text.clear();
            }
        }
    }
}

// ---- version status, online states, monitoring (0x5008, 0x5009, 0x5010) --------------------------

namespace {

// A cube or other device has no status read here, and a processor the wall
// does not hold is no processor of that wall: neither is asked, and each
// fails the answer with its own step saying why.
constexpr std::uint32_t kNoStatusRead = kStatusNotSupported; // 0x1001
constexpr std::uint32_t kNotOnWall = 0x2013;

// Each requested processor of the wall answers its whole option set, with
// the wall's system on it, inside one processor batch. Each device gets its
// own step in the detail (no step above them, which would only repeat the
// first failure without naming a device). Called with the wall lock shared.
TVKRESULT QueryVersionStatus(CWall &wall, const std::list<::DEVICE_OPTION_PARAM> &devices, const std::wstring &flag,
                             std::list<svc::DEVICE_OPTION_SET> &out, std::list<OpStatTree> &detail)
{
    auto &mgr = CProcessorMgr::GetInstance();
    CProcessorBatch batch(mgr);
    std::list<std::pair<std::wstring, OpStatTree *>> asked;
    for (const auto &d : devices) {
        std::wstring sysId;
        if (d.type != RT_PROCESSOR || !wall.GetProcessorRecord(d.oid, &sysId)) {
            OpStatTree &skipped = detail.emplace_back();
            skipped.oid = d.oid;
            skipped.type = d.type;
            skipped.status = MakeMasterResult(d.type == RT_PROCESSOR ? kNotOnWall : kNoStatusRead);
            continue;
        }
        PROC_OPTION_LIST options;
        DEVICE_OPTION_VALUE system;
        system.oid = L"systemId";
        system.value = sysId;
        options.push_back(system);
        OpStatTree &one = detail.emplace_back();
        one.status = mgr.GetDeviceAllOption(d.oid, flag, d.ip, options, one);
        asked.emplace_back(d.oid, &one);
        auto &entry = out.emplace_back();
        entry.oid = d.oid;
        entry.type = d.type;
        entry.option = std::move(options);
    }
    // A processor whose driver did not take the batch answered nothing sure.
    // A processor not read fails the answer with its driver's failure, and
    // its driver's words stay in the detail the client asks for by the
    // answer's stamp: its empty set is no read of nothing.
    const CProcessorBatchEnd ended = batch.End(0, 1);
    for (auto &[id, one] : asked) {
        KeepFirstFailure(one->status, ended.ResultOf(id));
        if (ResultFailed(one->status)) {
            one->oid = id;
            one->type = RT_PROCESSOR;
        }
    }
    // The answer is the first failure in the request's order.
    TVKRESULT status = MakeMasterResult(kStatusOk);
    for (const OpStatTree &one : detail)
        KeepFirstFailure(status, one.status);
    return status;
}

} // namespace

void OnQueryVersionStatus(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::wstring wallId, flag;
    std::list<::DEVICE_OPTION_PARAM> devices;
    svc::Node root;
    if (svc::Node record = RecordOf(call, root))
        svc::xml_read_version_status_request(record, wallId, flag, devices);
    if (RefuseTooManyItems(devices.size(), response, userLog))
        return;
    auto *log = NewUserLog<TUSERLOG<std::list<OpStatTree>>>(userLog);
    auto *r = NewResponse<CmdResultDetail<std::list<svc::DEVICE_OPTION_SET>>>(response);
    if (!devices.empty()) {
        if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(wallId)) {
            std::shared_lock lock(wall->Lock());
            r->status = QueryVersionStatus(*wall, devices, flag, r->record, log->record);
        } else {
            r->status = MakeMasterResult(kNoWall);
        }
    }
    log->status = r->status;
}

void OnSetDeviceOnlineStatus(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    // The states are stored and announced to every client as the devices'
    // own: only a device administrator (the site's probes) may say them, and
    // a request names no more states than any other list request.
    UserLogSlot noLog; // this request leaves no user-log record
    if (!MayAdminister(call.user.get(), RIGHT_ADMIN_DEVICES)) {
        AnswerStatus(response, &noLog, MakeMasterResult(kStatusNotAllowed), L"not allowed to set devices' online states");
        return;
    }
    std::list<std::shared_ptr<svc::DEVICE_ONLINE_STATUS>> states;
    svc::Node root;
    if (svc::Node record = RecordOf(call, root))
        svc::xml_read_online_status_list(record, states);
    if (RefuseTooManyItems(states.size(), response, noLog))
        return;
    auto *answer = NewResponse<CRespon>(response);
    if (states.empty())
        return;
    std::list<DEVICE_ONLINE_ITEM> items;
    auto msg = std::make_shared<MSG_DEVICE_ONLINE_STATUS>();
    for (const auto &s : states) {
        if (!s)
            continue;
        items.push_back(DEVICE_ONLINE_ITEM{s->oid, s->type, s->status});
        auto m = std::make_shared<::DEVICE_ONLINE_STATUS>();
        m->oid = s->oid;
        // Type 0 is a signal (as it is stored): the message names the type.
        m->type = s->type == 0 ? RT_SIGNAL : s->type;
        m->online = s->status;
        if (!msg->single)
            msg->single = std::move(m);
        else
            msg->list.push_back(std::move(m));
    }
    // A state that could not be stored is still announced: the watchers
    // learn of it even while a database is away; the sender learns that it
    // was not stored (the first failure: a device the database does not
    // hold answers its "not found"; the manager logs each with its id).
    answer->status = CTVKResourceMgr::GetInstance().ModifyValue(items);
    BroadcastMessage(std::move(msg));
}

void OnSetDeviceMonitoringList(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    std::list<svc::MONITORING_ENTRY> entries;
    svc::Node root;
    if (svc::Node record = RecordOf(call, root))
        svc::xml_read_monitoring_list(record, entries);
    std::size_t devices = 0;
    for (const auto &e : entries)
        devices += e.device.size();
    UserLogSlot noLog; // this request leaves no user-log record
    if (RefuseTooManyItems(std::max(entries.size(), devices), response, noLog))
        return;
    auto &rm = CTVKResourceMgr::GetInstance();
    auto msg = std::make_shared<MSG_DEVICE_MONITORING_LIST>();
    TVK_RESOURCE_LIST monitored;
    CallerView view(call.user.get());
    for (const auto &e : entries) {
        auto out = std::make_shared<DEVICE_MONITORING_ENTRY>();
        out->oid = e.oid;
        std::map<int, TVK_RESOURCE_LIST> byType;
        for (const auto &d : e.device)
            if (d && view.Sees(d->type, d->oid))
                byType[d->type].push_back(d);
        for (auto &[type, templates] : byType) {
            TYPED_RESOURCE_LIST &list = out->lists.emplace_back();
            list.type = type;
            list.detail = true;
            OPRESULT_LIST scratch;
            rm.QueryResources(call.user.get(), type, templates, scratch, list.entries, 1);
            monitored.insert(monitored.end(), list.entries.begin(), list.entries.end());
        }
        msg->list.push_back(std::move(out));
    }
    TVKRESULT status = MakeMasterResult(0);
    if (!monitored.empty()) {
        // Matrices hear of the watched devices as of added resources. Every
        // matrix is told; the first that refused is the answer (the list
        // still reaches the clients).
        TVK_RESOURCE_LIST matrices;
        // Matrices that cannot be read were told nothing: the answer says so.
        KeepFirstFailure(status, rm.EnumResource(call.user.get(), RT_MATRIX, matrices, 1));
        auto &controllers = CDeviceControllerMgr::GetInstance();
        for (const auto &m : matrices) {
            if (!m || m->oid.empty())
                continue;
            KeepFirstFailure(status, controllers.ForEachController(m->oid, [&](devctl::CDeviceController &c) {
                return c.OnResourceAdded(monitored);
            }));
        }
    }
    BroadcastMessage(std::move(msg));
    NewResponse<CRespon>(response, status);
}

// ---- online-status probes (0xA0B0, 0xA0B1) --------------------------------------------------------

void OnGetKopaOnlineStatus(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TVK_RESOURCE_LIST devices;
    svc::Node root;
    if (svc::Node record = RecordOf(call, root))
        xml_read_resource_list(record.element(), "param", devices);
    if (RefuseTooManyItems(devices.size(), response, userLog))
        return;
    auto *r = NewResponse<CmdResultDetail<std::list<DEVICE_ONLINESTATUS>>>(response);
    r->status = CTVKResourceMgr::GetInstance().GetKopaOnlineStatus(devices, r->record);
    PlainLog(userLog, r->status);
}

namespace {

bool WatchedByControllers(int type)
{
    return type == RT_SIGNAL || type == RT_MATRIX || type == RT_DVS || type == RT_PROCESSOR || type == RT_CREATOR;
}

// The last echo of each host: a host is pinged at most once per
// kProbeReuseMs however often clients ask (each request may name up to 64
// devices, and a crowd of them would otherwise flood the network).
constexpr int kProbeReuseMs = 3000;
struct ProbeMemory {
    std::mutex lock;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, int>> byHost;
};
ProbeMemory &Probes()
{
    static ProbeMemory memory;
    return memory;
}

ProbeHooks WithDefaults(ProbeHooks hooks)
{
    if (!hooks.lookup)
        hooks.lookup = [](int type, const std::wstring &id) { return CTVKResourceMgr::GetInstance().GetResource(type, id); };
    if (!hooks.controllerOnline)
        hooks.controllerOnline = [](const std::wstring &id) { return CDeviceControllerMgr::GetInstance().IsOnline(id); };
    if (!hooks.pingTimedOut)
        hooks.pingTimedOut = [](const std::string &host, int ms) { return PingTimeout(host.c_str(), ms); };
    if (!hooks.pluginOnline)
        hooks.pluginOnline = [](const TVK_RESOURCE &device) {
            std::list<DEVICE_ONLINESTATUS> items;
            const TVKRESULT r = CTVKResourceMgr::GetInstance().GetKopaOnlineStatus(
                {std::make_shared<TVK_RESOURCE>(device)}, items);
            return !ResultFailed(r) && !items.empty() && items.front().status == 1;
        };
    return hooks;
}

} // namespace

void ProbeDeviceOnlineStatus(const TVK_RESOURCE_LIST &devices, std::list<DEVICE_ONLINESTATUS> &out,
                             const ProbeHooks &given)
{
    const ProbeHooks hooks = WithDefaults(given);
    struct Ping {
        DEVICE_ONLINESTATUS *entry;
        std::string host;
    };
    std::vector<Ping> pings;
    std::set<std::pair<int, std::wstring>> seen;
    const auto now = std::chrono::steady_clock::now();
    for (const auto &d : devices) {
        // A device named twice is answered (and probed) once.
        if (!d || !seen.emplace(d->type, ToLowerAscii(d->oid)).second)
            continue;
        DEVICE_ONLINESTATUS &entry = out.emplace_back();
        static_cast<TVK_RESOURCE &>(entry) = static_cast<const TVK_RESOURCE &>(*d);
        entry.status = 0;
        if (WatchedByControllers(d->type)) {
            entry.status = hooks.controllerOnline(d->oid) ? 1 : 0;
            // The alive check has no address to ping for a matrix reached
            // through its device plug-in (a GB28181 decoder matrix, through
            // the GB28181 service): its plug-in knows its state.
            if (entry.status == 0 && d->type == RT_MATRIX)
                if (auto stored = std::dynamic_pointer_cast<BASE_DEVICE_RESOURCE>(hooks.lookup(d->type, d->oid))) {
                    std::wstring host;
                    CCtrlString(stored->ctrlstring).GetHostName(host);
                    if (host.empty())
                        entry.status = hooks.pluginOnline(*stored) ? 1 : 0;
                }
            continue;
        }
        // The stored control string names the address, never the request's:
        // a client cannot make the master ping hosts of its choosing.
        auto stored = std::dynamic_pointer_cast<BASE_DEVICE_RESOURCE>(hooks.lookup(d->type, d->oid));
        if (!stored)
            continue;
        std::wstring host;
        CCtrlString(stored->ctrlstring).GetHostName(host);
        entry.ip = host;
        if (host.empty())
            continue;
        {
            std::lock_guard guard(Probes().lock);
            auto known = Probes().byHost.find(ToUtf8(host));
            if (known != Probes().byHost.end() && now - known->second.first < std::chrono::milliseconds(kProbeReuseMs)) {
                entry.status = known->second.second;
                continue;
            }
        }
        pings.push_back(Ping{&entry, ToUtf8(host)});
    }
    // Every echo at once, all within one deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeDeadlineMs);
    std::vector<std::thread> threads;
    threads.reserve(pings.size());
    for (auto &p : pings)
        threads.emplace_back([&p, &hooks, deadline] {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const int ms = int(std::max<std::int64_t>(0, left.count()));
            p.entry->status = ms > 0 && !hooks.pingTimedOut(p.host, ms) ? 1 : 0;
        });
    for (auto &t : threads)
        t.join();
    std::lock_guard guard(Probes().lock);
    for (const auto &p : pings)
        Probes().byHost[p.host] = {now, p.entry->status};
    // Old entries go: the memory holds at most the hosts of the last few seconds.
    std::erase_if(Probes().byHost, [&](const auto &e) {
        return now - e.second.first >= std::chrono::milliseconds(kProbeReuseMs);
    });
}

void OnProbeDeviceOnlineStatus(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TVK_RESOURCE_LIST devices;
    svc::Node root;
    if (svc::Node record = RecordOf(call, root))
        for (pugi::xml_node i = record.element().child("item"); i; i = i.next_sibling("item")) {
            auto d = std::make_shared<TVK_RESOURCE>();
            xml_read_resource_base(i, *d);
            devices.push_back(std::move(d));
        }
    if (devices.size() > kMaxProbedDevices) {
        AnswerStatus(response, &userLog, MakeMasterResult(kBadRequest), L"too many devices");
        return;
    }
    // Probing sends echoes to the devices' addresses: a device
    // administrator's request.
    if (!MayAdminister(call.user.get(), RIGHT_ADMIN_DEVICES)) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"not allowed to probe devices");
        return;
    }
    auto *r = NewResponse<CmdResultDetail<std::list<DEVICE_ONLINESTATUS>>>(response);
    ProbeDeviceOnlineStatus(devices, r->record);
    PlainLog(userLog, r->status);
}

// ---- seats (0xE001 to 0xE005) -------------------------------------------------------------------

namespace {

// The checks every seat command makes before its driver is called: the
// processor id (non-empty, with a "-"), the processor, and the driver's
// function (optional in a driver: one that lacks it counts as no driver).
template <class Fn> TVKRESULT CallSeatFunction(const std::wstring &id, Fn SeatFn, auto &list)
{
    if (id.empty() || id.find(L'-') == std::wstring::npos)
        return MakeMasterResult(kBadRequest);
    CProcessor *p = LoadedProcessor(id);
    if (!p)
        return MakeMasterResult(kNoDriver);
    auto fn = p->Api().*SeatFn;
    if (!fn)
        return MakeMasterResult(kNoDriver);
    return fn(&id, &list);
}

template <class Record, class Fn>
void SeatQuery(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog, Fn SeatFn)
{
    const std::wstring id = RecordText(call);
    auto *r = NewResponse<CmdResultDetail<std::list<Record>>>(response);
    r->status = CallSeatFunction(id, SeatFn, r->record);
    PlainLog(userLog, r->status);
}

// Adding, changing and deleting seats changes the processor's set-up: the
// right of device administration.
bool RefuseSeatChange(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (MayAdminister(call.user.get(), RIGHT_ADMIN_DEVICES))
        return false;
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"not allowed to change a processor's seats");
    return true;
}

template <class Fn> void SeatChange(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog, Fn SeatFn)
{
    if (RefuseSeatChange(call, response, userLog))
        return;
    std::wstring id;
    std::list<TConnection::TS_WORKSPACE_INFO> seats;
    svc::xml_read_seat_param_request(call.body, call.length, L"record", id, seats);
    if (RefuseTooManyItems(seats.size(), response, userLog))
        return;
    auto *r = NewResponse<CmdResultDetail<std::list<TConnection::TS_WORKSPACE_INFO>>>(response);
    r->record = seats;
    r->status = CallSeatFunction(id, SeatFn, seats);
    PlainLog(userLog, r->status);
}

} // namespace

void OnQuerySeatList(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    SeatQuery<TConnection::TS_WORKSPACE_INFO>(call, response, userLog, &PROCESSOR_SDKAPI::QuerySeatList);
}

void OnGetSeatBoxInfoList(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    SeatQuery<TConnection::TS_BOX_INFO>(call, response, userLog, &PROCESSOR_SDKAPI::GetSeatBoxInfoList);
}

void OnAddSeat(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    SeatChange(call, response, userLog, &PROCESSOR_SDKAPI::AddSeat);
}

void OnSetSeat(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    SeatChange(call, response, userLog, &PROCESSOR_SDKAPI::SetSeat);
}

void OnDeleteSeat(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseSeatChange(call, response, userLog))
        return;
    std::wstring id;
    std::list<std::int32_t> ids;
    svc::Node root;
    if (svc::Node record = RecordOf(call, root)) {
        svc::ReadText(record, L"Oid", id);
        svc::xml_read_seat_id_list(record, ids);
    }
    if (RefuseTooManyItems(ids.size(), response, userLog))
        return;
    auto *r = NewResponse<CmdResultDetail<std::list<std::int32_t>>>(response);
    r->record = ids;
    r->status = CallSeatFunction(id, &PROCESSOR_SDKAPI::DeleteSeat, ids);
    PlainLog(userLog, r->status);
}

} // namespace qsv::handlers
