// Device-side handlers (see device_handlers.h). Devices no controller serves
// answer {0x3008, 0x10001}: a request that reached nothing is not a success.
#include "device_handlers.h"
#include "handler_shared_p.h"

#include "codec_bridge.h"
#include "handlers.h"

#include "auto_pdx.h"
#include "creator_mgr.h"
#include "device_address.h"
#include "device_controller_mgr.h"
#include "multi_wall.h"
#include "service_log.h"
#include "text_p.h"
#include "wnd_checks.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ServiceCodecs/OptionRecords.h>

#include <optional>
#include <set>
#include <shared_mutex>
#include <stdexcept>

// The processor and PDX power answers: one "item" per state.
inline void xml_write_record_value(pugi::xml_node e, const PROC_STATE &s)
{
    e.append_attribute("ProcState") = s.ProcState;
}

// A colour-temperature plan is answered whole, not by its header alone.
inline void xml_write_record_value(rr::Out e, const LED_COLORTEMPERATUE_PLAN &p)
{
    xml_write_resource_record(e, true, RT_SENDBOXCOLORTEMPRATURE, p);
}

namespace qsv::handlers {

namespace {

constexpr TVKRESULT Plain(std::uint32_t status) { return status; } // module 0
// A plug-in call that threw.
constexpr std::uint32_t kPluginFailed = 0xFFFFFFFFu;
constexpr std::uint32_t kNoCodecBox = 0x7001;
constexpr std::uint32_t kNoDeviceController = 0x3008;
// A power unit's failures, as the client's texts name them.
constexpr std::uint32_t kNotSupportedByDevice = 0x1001; // no command for the output
constexpr std::uint32_t kDeviceOffline = 0x1005;
constexpr std::uint32_t kDeviceDidNotAnswer = 0x1006;
constexpr std::int32_t kMsgCentralControl = 0x1010A;

using OpLog = TUSERLOG<std::list<OpStatTree>>;
using StateAnswer = CmdResultDetail<std::list<PROC_STATE>>;

// The power record of 0x6007 and 0x6008 (and the processor status query):
// attributes "oid" and "model", child "action" by name.
struct PowerRecord {
    std::wstring oid;
    std::wstring model;
    std::wstring wallid;
    int action = 0;
};

PowerRecord ReadPowerRecord(svc::Node record)
{
    PowerRecord p;
    if (!record)
        return p;
    p.oid = svc::AttrText(record, L"oid");
    p.model = svc::AttrText(record, L"model");
    p.wallid = svc::AttrText(record, L"wallid");
    std::wstring action;
    svc::ReadText(record, L"action", action);
    p.action = str2ControlProcPowerAction(action.c_str());
    return p;
}

// The PDX channel of a power request: the record's model names the output,
// "0" (all outputs) when it is empty.
PDX_POWER_REQUEST PdxRequest(const PowerRecord &p)
{
    PDX_POWER_REQUEST r;
    r.address = p.oid;
    r.channel = p.model.empty() ? L"0" : p.model;
    r.switchState = p.action;
    return r;
}

} // namespace

std::map<std::wstring, std::map<std::uint32_t, std::set<std::uint32_t>>>
BuildSwitchPlan(const std::list<svc::MATRIX_SWITCH_ENTRY> &entries)
{
    std::map<std::wstring, std::map<std::uint32_t, std::set<std::uint32_t>>> plan;
    for (const auto &e : entries) {
        auto &outputs = plan[e.oid][e.inport];
        outputs.insert(e.outport.begin(), e.outport.end());
    }
    return plan;
}

// ---- matrices ----------------------------------------------------------

void OnSwitchMatrix(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    std::list<svc::MATRIX_SWITCH_ENTRY> entries;
    if (svc::Node record = Record(call, root))
        svc::xml_read_matrix_switch_list(record, entries);
    if (RefuseTooManyItems(entries.size(), response, userLog))
        return;
    auto *log = NewUserLog<OpLog>(userLog);
    const TVKRESULT r =
        CDeviceControllerMgr::GetInstance().SwitchMatrix(BuildSwitchPlan(entries), log->record, nullptr);
    log->status = r;
    NewResponse<CRespon>(response, r);
}

// ---- power ----------------------------------------------------------------------------

namespace {

// The address of the power distribution unit a request names: the control
// string of the stored codec box of that id, or (for a wall id) of the
// first codec box bound to the wall. The master connects only to a stored
// unit's address, never to one a client writes: a client naming
// "host:port" would make it open connections anywhere. 0 with the address,
// else the refusal's status.
std::uint32_t StoredPdxAddress(const INNER_ONLINE_USER_RESOURCE *user, const std::wstring &id, std::wstring &address)
{
    if (!MayAdminister(user, RIGHT_POWER_CONTROL))
        return kStatusNotAllowed;
    auto &resources = CTVKResourceMgr::GetInstance();
    std::shared_ptr<const DVS_RESOURCE> box;
    if (id.find(L"RT_WALL") != std::wstring::npos) {
        // Powering a wall's unit switches the whole wall.
        auto wall = CMultiWall::GetInstance().FindWall(id);
        auto record = wall ? wall->Record() : nullptr;
        if (record && !CanOperateDevice(*user, *record, {}))
            return kStatusNotAllowed;
        TVK_RESOURCE_LIST boxes;
        // Codec boxes that cannot be read are not "no codec box".
        if (ResultFailed(resources.EnumResource(nullptr, RT_DVS, boxes, 1)))
            throw std::runtime_error("the database could not read the codec boxes");
        for (const auto &r : boxes) {
            auto candidate = std::dynamic_pointer_cast<const DVS_RESOURCE>(r);
            if (!candidate)
                continue;
            for (const auto &[key, value] : candidate->extra)
                if (key.find(id) != std::wstring::npos) {
                    box = candidate;
                    break;
                }
            if (box)
                break;
        }
        if (!box || box->ctrlstring.empty())
            return kNoCodecBox;
    } else {
        box = std::dynamic_pointer_cast<const DVS_RESOURCE>(resources.GetResource(RT_DVS, id));
        if (!box)
            return kResNotFound;
    }
    std::wstring host;
    int port = 0;
    if (!SplitHostPort(box->ctrlstring, host, port))
        return kResNotFound;
    address = box->ctrlstring;
    return 0;
}

// The answer of a unit's failed switch or state read: why, in the words the
// operator reads (off line, no answer, no command for the output), rather
// than a bare failure that names no reason.
TVKRESULT PdxFailure(CPDX::Failure why)
{
    switch (why) {
    case CPDX::Failure::Unreachable: return MakeMasterResult(kDeviceOffline);
    case CPDX::Failure::NoCommand: return MakeMasterResult(kNotSupportedByDevice);
    case CPDX::Failure::CannotPing: return MakeMasterResult(kStatusCannotPing);
    case CPDX::Failure::NoAnswer:
    case CPDX::Failure::None: break;
    }
    return MakeMasterResult(kDeviceDidNotAnswer);
}

// What a power unit's request names: the unit, or the wall whose unit it is.
int PdxType(const std::wstring &oid) { return oid.find(L"RT_WALL") != std::wstring::npos ? RT_WALL : RT_DVS; }

} // namespace

void OnPdxPowerState(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    const PowerRecord p = ReadPowerRecord(Record(call, root));
    UserLogStep step(userLog, PdxType(p.oid), p.oid, L"power state");
    std::wstring address;
    if (const std::uint32_t refused = StoredPdxAddress(call.user.get(), p.oid, address)) {
        NewResponse<StateAnswer>(response, step.Done(MakeMasterResult(refused)));
        return;
    }
    std::list<bool> states;
    CPDX::Failure why = CPDX::Failure::None;
    const int read = CPDX::GetInstance().GetPowerState(address, states, &why);
    auto *answer = NewResponse<StateAnswer>(response, step.Done(read != 0 ? Plain(0) : PdxFailure(why)));
    for (bool on : states)
        answer->record.push_back(PROC_STATE{on ? 1 : 0});
}

void OnPdxPowerControl(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    PowerRecord p = ReadPowerRecord(Record(call, root));
    UserLogStep step(userLog, PdxType(p.oid), p.oid, L"power");
    if (p.action == 0) {
        NewResponse<StateAnswer>(response, step.Done(MakeMasterResult(1)));
        return;
    }
    std::wstring address;
    if (const std::uint32_t refused = StoredPdxAddress(call.user.get(), p.oid, address)) {
        // The designed answer of a wall without a codec box keeps module 0.
        NewResponse<StateAnswer>(response,
                                 step.Done(refused == kNoCodecBox ? Plain(kNoCodecBox) : MakeMasterResult(refused)));
        return;
    }
    p.oid = address;
    CPDX::Failure why = CPDX::Failure::None;
    const bool ok = CPDX::GetInstance().PowerControl(PdxRequest(p), &why);
    NewResponse<StateAnswer>(response, step.Done(ok ? MakeMasterResult(0) : PdxFailure(why)));
}

void OnQueryProcStatus(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    // As the switch: the right of the power road, a processor the master
    // stores, the plug-in of its stored model (what the request writes as
    // the model chooses nothing), handed the processor it reads.
    svc::Node root;
    const PowerRecord p = ReadPowerRecord(Record(call, root));
    UserLogStep step(userLog, RT_PROCESSOR, p.oid, L"power state");
    if (!MayAdminister(call.user.get(), RIGHT_POWER_CONTROL)) {
        NewResponse<StateAnswer>(response, step.Done(MakeMasterResult(kStatusNotAllowed)));
        return;
    }
    const auto processor = std::dynamic_pointer_cast<const BASE_PROCESSOR_RESOURCE>(
        CTVKResourceMgr::GetInstance().FindResource(RT_PROCESSOR, p.oid));
    if (!processor) {
        NewResponse<StateAnswer>(response, step.Done(MakeMasterResult(kResNotFound)));
        return;
    }
    const auto plugin = CProcessorMgr::GetInstance().FindPowerControl(processor->model);
    if (!plugin || !plugin->getPowerState) {
        NewResponse<StateAnswer>(response, step.Done(MakeMasterResult(kStatusNotSupported)));
        return;
    }
    auto *answer = NewResponse<StateAnswer>(response, step.Done(Plain(0)));
    const PROC_POWER_TARGET target{processor->oid, processor->ctrlstring};
    std::int32_t read = 0;
    try {
        read = plugin->getPowerState(&target, &answer->record);
    } catch (...) {
        read = -1;
    }
    // A plug-in that broke off or answered a failure read no state: not an
    // empty answer of success.
    if (read != 0) {
        ServiceLog(LogLevel::Error, __func__,
                   "power state of " + ToUtf8(processor->oid) + " (" + ToUtf8(processor->model) +
                       "): the plug-in answered " + std::to_string(read));
        answer->record.clear();
        answer->status = step.Done(MakeMasterResult(kPluginFailed));
    }
}

namespace {

// Switches one stored processor through the plug-in of its stored model
// (what the request writes as the model chooses nothing: a client could
// route a processor to another model's plug-in); the plug-in is told which
// processor. The states it reports are kept only when it answers success.
TVKRESULT SwitchOneProcessor(const BASE_PROCESSOR_RESOURCE &processor, std::int32_t action,
                             std::list<PROC_STATE> &states)
{
    auto plugin = CProcessorMgr::GetInstance().FindPowerControl(processor.model);
    if (!plugin || !plugin->controlPower)
        return MakeMasterResult(kStatusNotSupported);
    const PROC_POWER_TARGET target{processor.oid, processor.ctrlstring};
    std::list<PROC_STATE> mine;
    std::int32_t r = 0;
    try {
        r = plugin->controlPower(&target, action, &mine);
    } catch (...) {
        r = -1; // the plug-in broke off: nothing is known to be switched
    }
    if (r != 0) {
        ServiceLog(LogLevel::Error, "OnControlProcPower",
                   "power switch of " + ToUtf8(processor.oid) + " (" + ToUtf8(processor.model) +
                       "): the plug-in answered " + std::to_string(r));
        return MakeMasterResult(kPluginFailed);
    }
    states.splice(states.end(), mine);
    return MakeMasterResult(kStatusOk);
}

} // namespace

void OnControlProcPower(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    // Switching a processor's power takes the right that the power
    // distribution units take.
    if (!MayAdminister(call.user.get(), RIGHT_POWER_CONTROL)) {
        NewResponse<StateAnswer>(response,
                                 UserLogStep(userLog, 0, {}, L"power").Done(MakeMasterResult(kStatusNotAllowed)));
        return;
    }
    svc::Node root;
    std::list<svc::PROC_POWER_PARAM> items;
    if (svc::Node record = Record(call, root))
        svc::xml_read_proc_power_list(record, items);
    // A switch that nothing can carry out (no processor named) is not
    // answered as done: the operator is told.
    if (items.empty()) {
        NewResponse<StateAnswer>(response,
                                 UserLogStep(userLog, 0, {}, L"power").Done(MakeMasterResult(kStatusNotAllowed)));
        return;
    }
    if (RefuseTooManyItems(items.size(), response, userLog))
        return;
    // Every processor named is switched; an item that names no stored
    // processor (an unknown id, a signal's) is answered not found. The
    // answer is the first failure and the log names each item with its own
    // result.
    auto *answer = NewResponse<StateAnswer>(response, Plain(0));
    auto *log = NewUserLog<OpLog>(userLog);
    TVKRESULT first = MakeMasterResult(kStatusOk);
    // A processor named twice is switched once, by its first item: a
    // request of one id repeated is no way to call a plug-in hundreds of
    // times.
    std::set<std::wstring> switched;
    for (const auto &item : items) {
        auto processor = std::dynamic_pointer_cast<const BASE_PROCESSOR_RESOURCE>(
            CTVKResourceMgr::GetInstance().FindResource(RT_PROCESSOR, item.oid));
        if (processor && !switched.insert(ToLowerAscii(processor->oid)).second)
            continue;
        const TVKRESULT r =
            processor ? SwitchOneProcessor(*processor, item.action, answer->record) : MakeMasterResult(kResNotFound);
        OpStatTree &entry = log->record.emplace_back();
        entry.type = RT_PROCESSOR;
        entry.action = L"power";
        entry.oid = item.oid;
        entry.status = r;
        KeepFirstFailure(first, r);
    }
    if (ResultFailed(first))
        answer->status = first;
    log->status = answer->status;
}

// ---- central control ------------------------------------------------------------------

void OnCentralControlState(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    // No row of its own: the switching view reads a failure's detail as
    // resource errors, which a row of device steps is not.
    svc::Node root;
    svc::CENTRAL_CTRL_STATE state;
    if (svc::Node record = Record(call, root))
        svc::xml_read_central_ctrl_state(record, state);
    // Switching a room's lights, screens and curtains is device work: it
    // needs the right of device administration.
    if (!MayAdminister(call.user.get(), RIGHT_ADMIN_DEVICES)) {
        NewResponse<CmdResultDetail<std::wstring>>(response, MakeMasterResult(kStatusNotAllowed));
        return;
    }
    std::shared_ptr<CENTRAL_RESOURCE> out;
    std::wstring error;
    const TVKRESULT r = CCreatorMgr::GetInstance().Control(state, out, error);
    // The answer's record is its text: the error, or "SUCCESS".
    if (ResultFailed(r) || !out) {
        NewResponse<CmdResultDetail<std::wstring>>(response, MakeMasterResult(1))->record = error;
        return;
    }
    NewResponse<CmdResultDetail<std::wstring>>(response, MakeMasterResult(kStatusOk))->record =
        L"SUCCESS";
    auto msg = std::make_shared<MSG_RESOURCE>(kMsgCentralControl);
    msg->resource = out;
    msg->groupid = GetRootGroupID(RT_CREATOR);
    BroadcastMessage(msg);
}

// ---- conference sessions and device interfaces -----------------------------------------

namespace {

// The controller of a device, made when needed; empty when the request
// names none.
ControllerPtr ControllerOf(const std::wstring &id, int type)
{
    return id.empty() ? nullptr : CDeviceControllerMgr::GetInstance().GetOrCreateController(id, type);
}

// Answers the controller's result, and records it in the request's step:
// an operation the controller does not serve answers kNoController, never
// success.
void AnswerCall(ResponseSlot &response, UserLogStep &step, const ControllerPtr &c,
                const std::function<devctl::Result(devctl::CDeviceController &)> &fn)
{
    if (!c) {
        NewResponse<CRespon>(response, step.Done(MakeMasterResult(kNoDeviceController)));
        return;
    }
    TVKRESULT r = MakeMasterResult(kNoDeviceController);
    try {
        r = fn(*c);
    } catch (...) {
        r = MakeMasterResult(kNoDeviceController);
    }
    NewResponse<CRespon>(response, step.Done(r));
}

} // namespace

void OnCreateSession(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    svc::SESSION_PARAM p;
    if (svc::Node record = Record(call, root))
        svc::xml_read_session_param(record, p);
    const std::wstring device = CDeviceControllerMgr::GetInstance().ConferenceDeviceId();
    UserLogStep step(userLog, RT_MATRIX, device, L"create session " + p.sessionID);
    AnswerCall(response, step, ControllerOf(device, RT_MATRIX), [&](devctl::CDeviceController &c) {
        return c.CreateSession(devctl::SessionRecord{p.remoteNum, p.sessionID, p.audioSignalID});
    });
}

void OnDestroySession(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    devctl::SessionEndRecord end;
    if (svc::Node record = Record(call, root)) {
        end.sessionId = svc::AttrText(record, L"sessionID");
        end.remoteSigOid = svc::AttrText(record, L"remoteSigOID");
    }
    const std::wstring device = CDeviceControllerMgr::GetInstance().ConferenceDeviceId();
    UserLogStep step(userLog, RT_MATRIX, device, L"end session " + end.sessionId);
    AnswerCall(response, step, ControllerOf(device, RT_MATRIX),
               [&](devctl::CDeviceController &c) { return c.DestroySession(end); });
}

void OnSetVideoId(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    svc::SESSION_VIDEO_PARAM p;
    if (svc::Node record = Record(call, root))
        svc::xml_read_session_video_param(record, p);
    devctl::VideoIdRecord video;
    video.sessionId = p.sessionID;
    video.remoteNum = p.remoteNum;
    for (const auto &pair : p.params)
        video.signals[pair.remoteSigOID] = pair.tvkSigOID; // a later key replaces an earlier one
    const std::wstring device = CDeviceControllerMgr::GetInstance().ConferenceDeviceId();
    UserLogStep step(userLog, RT_MATRIX, device, L"set the videos of session " + p.sessionID);
    AnswerCall(response, step, ControllerOf(device, RT_MATRIX),
               [&](devctl::CDeviceController &c) { return c.SetVideoId(video); });
}

namespace {

// The device of an interface request: "deviceid" and "type" (RT_NERK when
// missing).
void ReadInterfaceRequest(const RequestCall &call, std::wstring &deviceId, int &type)
{
    svc::Node root;
    type = RT_NERK;
    if (svc::Node record = Record(call, root)) {
        deviceId = svc::AttrText(record, L"deviceid");
        const std::wstring typeName = svc::AttrText(record, L"type");
        if (!typeName.empty())
            type = Str2ResourceType(typeName.c_str());
    }
}

} // namespace

void OnGetCenterCtrlInterface(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::wstring deviceId;
    int type = RT_NERK;
    ReadInterfaceRequest(call, deviceId, type);
    UserLogStep step(userLog, type, deviceId, L"central control interface");
    AnswerCall(response, step, ControllerOf(deviceId, type), [&](devctl::CDeviceController &ctl) {
        return ctl.RequestCenterCtrlInterface(deviceId);
    });
}

// ---- KVM boxes --------------------------------------------------------------------------

namespace {

constexpr std::uint16_t kKvmUpdateBox = 0xD000;
constexpr std::uint16_t kKvmQueryInterfaces = 0xD001;
constexpr std::uint16_t kKvmSaveConfiguration = 0xD002;
constexpr std::uint16_t kKvmStudyInfrared = 0xD003;
constexpr std::uint16_t kKvmGetCode = 0xD004;
constexpr std::uint16_t kKvmSetOptionOid = 0xD005;
constexpr std::uint16_t kKvmGetVersion = 0xD006;
constexpr std::uint32_t kNoKvmCode = 0x6001;
// Options naming no operation, or a device that is neither a KVM box nor an
// external device behind one: refused before any device is asked, since
// there is no command to send.
constexpr std::uint32_t kUnknownKvmOperation = 0x1012;

using BoxListAnswer = CmdResultDetail<std::list<std::shared_ptr<TVK_RESOURCE>>>;
using OptionAnswer = CmdResultDetail<std::list<DEVICE_OPTION_VALUE>>;
using KeyMap = std::map<std::wstring, std::wstring>;

DEVICE_OPTION_VALUE OptionItem(const std::wstring &name, const std::wstring &value)
{
    DEVICE_OPTION_VALUE v;
    v.oid = name;
    v.value = value;
    return v;
}

const std::wstring *FindOption(const std::list<DEVICE_OPTION_VALUE> &options, const wchar_t *name)
{
    for (const auto &o : options)
        if (o.oid == name)
            return &o.value;
    return nullptr;
}

// The request of 0x8003 and 0x8004: the device (oid, type, ip) and its
// option list.
struct KvmOptionRequest {
    std::wstring wallId;
    ::DEVICE_OPTION_PARAM device;
    std::list<DEVICE_OPTION_VALUE> options;
};

KvmOptionRequest ReadKvmOptionRequest(const RequestCall &call)
{
    KvmOptionRequest r;
    svc::Node root;
    if (svc::Node record = Record(call, root)) {
        svc::ReadText(record, L"wallid", r.wallId);
        svc::xml_read_device_ref(record, r.device.oid, r.device.type, r.device.ip);
        svc::Node list = record.child(L"option");
        svc::xml_read_param_content_list(list, r.options);
    }
    return r;
}

std::shared_ptr<const KVMBOX_DEVICE> FindBox(const std::wstring &oid)
{
    if (oid.empty())
        return nullptr;
    return std::dynamic_pointer_cast<const KVMBOX_DEVICE>(CTVKResourceMgr::GetInstance().GetResource(RT_KVMBOX, oid));
}

// The controller of the device that hosts a KVM box ("KVMParentType",
// "KVMParentID" of its parameter map); empty when none.
ControllerPtr HostOf(const KVMBOX_DEVICE &box, std::wstring &hostId, int &hostType)
{
    auto id = box.extradata.find(L"KVMParentID");
    auto type = box.extradata.find(L"KVMParentType");
    if (id == box.extradata.end() || id->second.empty() || type == box.extradata.end())
        return nullptr;
    hostId = id->second;
    hostType = Str2ResourceType(type->second.c_str());
    return CDeviceControllerMgr::GetInstance().GetOrCreateController(hostId, hostType);
}

// Runs ExecCommand on the box's host with `code` in and out; {0x3008} when
// no controller hosts it.
TVKRESULT ExecOnHost(const KVMBOX_DEVICE &box, std::uint16_t code, void *in, void *out)
{
    std::wstring hostId;
    int hostType = 0;
    ControllerPtr c = HostOf(box, hostId, hostType);
    if (!c)
        return MakeMasterResult(kNoDeviceController);
    devctl::KVM_DEVICE_COMMAND cin{code, in};
    devctl::KVM_DEVICE_COMMAND cout{code, out};
    try {
        return c->ExecCommand(hostId, hostType, cin, cout);
    } catch (...) {
        return MakeMasterResult(kNoDeviceController);
    }
}

// Stores the boxes under their root group for the caller and broadcasts the
// change messages. A box the store did not keep fails the request with the
// store's reason (the first box's that failed): the client must not count
// boxes it will never find.
TVKRESULT StoreBoxes(const RequestCall &call, const TVK_RESOURCE_LIST &boxes)
{
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    const TVKRESULT stored = CTVKResourceMgr::GetInstance().UpdateResource(
        call.user ? call.user->oid : std::wstring(), GetRootGroupID(RT_KVMBOX), boxes, results, messages);
    BroadcastMessages(messages);
    for (const auto &r : results)
        if (r && r->status != 0)
            return r->Code();
    return stored;
}

// An external device's target: its KVM box, with "KvmID", "KvmInterfaceType"
// and "KvmDevPort" appended to the options and the device's three keys in
// `keys`. False when the oid names no external device.
bool ResolveExternalDevice(const std::wstring &oid, std::list<DEVICE_OPTION_VALUE> &options, std::wstring &boxOid,
                           KeyMap &keys)
{
    if (oid.empty())
        return false;
    auto dev = std::dynamic_pointer_cast<const KVMBOX_EXTERNAL_DEVICE>(
        CTVKResourceMgr::GetInstance().GetResource(RT_KVMBOX_EXTERNALDEVICE, oid));
    if (!dev)
        return false;
    boxOid = dev->kvmResIdBind;
    options.push_back(OptionItem(L"KvmID", shared::DecimalText16(dev->devIdBind)));
    options.push_back(OptionItem(L"KvmInterfaceType", shared::DecimalText16(dev->interfaceBind)));
    options.push_back(OptionItem(L"KvmDevPort", shared::DecimalText16(static_cast<unsigned>(dev->interfaceIndexBind))));
    keys[KVMBOXEXTERNALDEVICE_PROP_TYPE] = shared::DecimalText16(dev->devType);
    keys[KVMBOXEXTERNALDEVICE_PROP_MANUFACTURE] = dev->manufacture;
    keys[KVMBOXEXTERNALDEVICE_PROP_SERIAL] = dev->serial;
    return true;
}

} // namespace

std::wstring KvmCodeOfAnswer(const std::wstring &answer)
{
    const auto at = answer.find(L'@');
    return at == std::wstring::npos ? answer : answer.substr(at + 1);
}

namespace {

// A KVM box command reaches the box: it takes the right the other device
// commands take ("admin-devices"), answered with the reason for others.
bool RefuseKvmBoxCommand(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (MayAdminister(call.user.get(), RIGHT_ADMIN_DEVICES))
        return false;
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"not allowed to command KVM boxes");
    return true;
}

} // namespace

void OnKvmBoxUpdateProperty(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseKvmBoxCommand(call, response, userLog))
        return;
    svc::Node root;
    ::DEVICE_OPTION_PARAM p;
    if (svc::Node record = Record(call, root))
        ::xml_read_device_option_param(record.element(), p);
    auto *log = NewUserLog<OpLog>(userLog);
    auto *answer = NewResponse<BoxListAnswer>(response);
    if (p.type == RT_KVMBOX) {
        if (TVK_RESOURCE_PTR found = CTVKResourceMgr::GetInstance().GetResource(RT_KVMBOX, p.oid)) {
            // The host fills a copy: cached records are shared read-only.
            if (auto *cached = dynamic_cast<const KVMBOX_DEVICE *>(found.get())) {
                auto box = std::make_shared<KVMBOX_DEVICE>(*cached);
                answer->record.push_back(box);
                answer->status = ExecOnHost(*box, kKvmUpdateBox, box.get(), box.get());
                if (!ResultFailed(answer->status)) // a box its host did not refresh is not stored again
                    if (const TVKRESULT stored = StoreBoxes(call, {box}); ResultFailed(stored))
                        answer->status = stored;
            } else {
                answer->record.push_back(found);
            }
        }
    }
    log->status = answer->status;
}

void OnKvmBoxQueryInterface(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseKvmBoxCommand(call, response, userLog))
        return;
    std::wstring deviceId;
    int type = RT_NERK;
    ReadInterfaceRequest(call, deviceId, type);
    auto *log = NewUserLog<OpLog>(userLog);
    auto *answer = NewResponse<BoxListAnswer>(response);
    ControllerPtr c =
        deviceId.empty() ? nullptr : CDeviceControllerMgr::GetInstance().GetOrCreateController(deviceId, type);
    if (!c) {
        answer->status = log->status = MakeMasterResult(kNoDeviceController);
        return;
    }
    try {
        devctl::KVM_DEVICE_COMMAND in{kKvmQueryInterfaces, nullptr};
        devctl::KVM_DEVICE_COMMAND out{kKvmQueryInterfaces, &answer->record};
        answer->status = c->ExecCommand(deviceId, type, in, out);
        if (!ResultFailed(answer->status) && !answer->record.empty()) {
            for (auto &r : answer->record) {
                if (auto *box = dynamic_cast<KVMBOX_DEVICE *>(r.get())) {
                    devctl::KVM_DEVICE_COMMAND bin{kKvmUpdateBox, box};
                    devctl::KVM_DEVICE_COMMAND bout{kKvmUpdateBox, box};
                    answer->status = c->ExecCommand(deviceId, type, bin, bout);
                }
            }
            if (const TVKRESULT stored = StoreBoxes(call, answer->record); ResultFailed(stored))
                answer->status = stored;
        }
    } catch (...) {
        answer->status = MakeMasterResult(kNoDeviceController);
    }
    log->status = answer->status;
}

void OnKvmBoxSetOption(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseKvmBoxCommand(call, response, userLog))
        return;
    KvmOptionRequest req = ReadKvmOptionRequest(call);
    auto *log = NewUserLog<OpLog>(userLog);
    auto finish = [&](TVKRESULT status) {
        log->status = status;
        NewResponse<CRespon>(response, status);
    };
    if (req.options.empty())
        return finish(MakeMasterResult(kUnknownKvmOperation));
    // The operation the options name.
    std::uint16_t code = 0;
    bool chosen = false;
    const std::wstring *funcId = nullptr;
    const std::wstring *funcCode = nullptr;
    const std::wstring *optionOid = nullptr;
    if (const std::wstring *name = FindOption(req.options, L"SetOptionName")) {
        chosen = true;
        if (*name == L"SaveConfiguration")
            code = kKvmSaveConfiguration;
        else if (*name == L"StudyInfrared")
            code = kKvmStudyInfrared;
        else if (*name == L"SaveCode") {
            funcId = FindOption(req.options, L"FuncID");
            funcCode = FindOption(req.options, L"FuncCode");
        }
    } else if ((optionOid = FindOption(req.options, L"SetKvmOptionOid"))) {
        chosen = true;
        code = kKvmSetOptionOid;
    }
    std::wstring boxOid = req.device.oid;
    if (req.device.type == RT_KVMBOX_EXTERNALDEVICE) {
        // Copies: the option list grows below.
        const std::optional<std::wstring> oidValue = optionOid ? std::optional(*optionOid) : std::nullopt;
        const std::optional<std::wstring> idValue = funcId ? std::optional(*funcId) : std::nullopt;
        const std::wstring codeValue = funcCode ? *funcCode : std::wstring();
        KeyMap keys;
        if (!ResolveExternalDevice(req.device.oid, req.options, boxOid, keys))
            return finish(MakeMasterResult(kNoDeviceController));
        auto &mgr = CTVKResourceMgr::GetInstance();
        if (oidValue) {
            keys[L"SetKvmOptionOid"] = *oidValue;
            KeyMap found;
            if (const TVKRESULT read = mgr.GetKVMCodeFromDB(keys, found); read != ResCode(kResOk))
                return finish(read);
            auto it = found.find(L"FuncCode");
            if (it == found.end() || it->second.empty())
                return finish(MakeMasterResult(kNoKvmCode));
            req.options.push_back(OptionItem(L"SetCode", it->second));
        } else if (idValue) {
            keys[L"FuncID"] = *idValue;
            keys[L"FuncCode"] = codeValue;
            return finish(mgr.SetKVMCodeToDB(keys));
        }
    } else if (req.device.type != RT_KVMBOX) {
        return finish(MakeMasterResult(kUnknownKvmOperation));
    }
    if (!chosen)
        return finish(MakeMasterResult(kUnknownKvmOperation));
    if (code == 0)
        return finish(MakeMasterResult(kUnknownKvmOperation));
    auto box = FindBox(boxOid);
    if (!box)
        return finish(MakeMasterResult(kNoDeviceController));
    std::wstring hostId;
    int hostType = 0;
    ControllerPtr c = HostOf(*box, hostId, hostType);
    if (!c)
        return finish(MakeMasterResult(kNoDeviceController));
    TVKRESULT status = MakeMasterResult(kNoDeviceController);
    try {
        devctl::KVM_DEVICE_COMMAND command{code, &req.options};
        status = c->KvmCommand(command);
    } catch (...) {}
    finish(status);
}

void OnKvmBoxGetOption(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    // A version or a code is read from the box itself: a command to it.
    if (RefuseKvmBoxCommand(call, response, userLog))
        return;
    KvmOptionRequest req = ReadKvmOptionRequest(call);
    auto *log = NewUserLog<OpLog>(userLog);
    auto *answer = NewResponse<OptionAnswer>(response);
    auto finish = [&](TVKRESULT status) { answer->status = log->status = status; };
    std::wstring boxOid = req.device.oid;
    KeyMap keys;
    if (req.device.type == RT_KVMBOX_EXTERNALDEVICE) {
        if (!ResolveExternalDevice(req.device.oid, req.options, boxOid, keys))
            return finish(MakeMasterResult(kNoDeviceController));
    } else if (req.device.type != RT_KVMBOX) {
        return finish(MakeMasterResult(kUnknownKvmOperation));
    }
    const std::wstring *name = FindOption(req.options, L"SetOptionName");
    if (!name)
        return finish(MakeMasterResult(kUnknownKvmOperation));
    const std::wstring option = *name;
    std::uint16_t code = 0;
    if (option == L"GetKvmboxVersion")
        code = kKvmGetVersion;
    else if (option == L"GetCode")
        code = kKvmGetCode;
    else
        return finish(MakeMasterResult(kUnknownKvmOperation));
    const std::wstring *funcIdOption = FindOption(req.options, L"FuncID");
    const std::wstring funcId = funcIdOption ? *funcIdOption : std::wstring();
    auto box = FindBox(boxOid);
    if (!box)
        return finish(MakeMasterResult(kNoDeviceController));
    std::wstring text;
    const TVKRESULT status = ExecOnHost(*box, code, &req.options, &text);
    finish(status);
    if (ResultFailed(status))
        return;
    if (code == kKvmGetVersion) {
        answer->record.push_back(OptionItem(option, text));
        return;
    }
    if (text.empty()) {
        answer->record.push_back(OptionItem(option, text));
        return;
    }
    const std::wstring functionCode = KvmCodeOfAnswer(text);
    answer->record.push_back(OptionItem(L"GetCode", functionCode));
    keys[L"FuncID"] = funcId;
    keys[L"FuncCode"] = L"1@" + functionCode;
    finish(CTVKResourceMgr::GetInstance().SetKVMCodeToDB(keys));
}

// ---- LED colour-temperature plans ------------------------------------------------------

void OnGetColorTempPlan(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    svc::Node root;
    std::wstring wallId;
    if (svc::Node record = Record(call, root)) {
        TVK_RESOURCE header;
        xml_read_resource_base(record.element(), header);
        wallId = header.oid;
    }
    auto *answer = NewResponse<CmdResultDetail<std::list<std::shared_ptr<LED_COLORTEMPERATUE_PLAN>>>>(response);
    if (wallId.empty())
        return;
    ResDBList plans;
    CTVKResourceMgr::GetInstance().EnumDetailResourceByOid(RT_SENDBOXCOLORTEMPRATURE, wallId, plans);
    for (auto &r : plans)
        if (auto plan = std::dynamic_pointer_cast<LED_COLORTEMPERATUE_PLAN>(r))
            answer->record.push_back(std::move(plan));
}

void OnSetColorTempPlan(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    TVK_RESOURCE_PTR plan;
    if (svc::Node record = Record(call, root))
        plan = xml_read_resource_record(record.element(), true, RT_SENDBOXCOLORTEMPRATURE);
    if (plan)
        plan->type = RT_SENDBOXCOLORTEMPRATURE; // the request's "type" cannot make it another record
    if (!MayAdminister(call.user.get(), RIGHT_ADMIN_DEVICES)) {
        NewResponse<CRespon>(response, UserLogStep(userLog, RT_SENDBOXCOLORTEMPRATURE, plan ? plan->oid : L"",
                                                   L"modify")
                                           .Done(MakeMasterResult(kStatusNotAllowed)));
        return;
    }
    auto *log = NewUserLog<TUSERLOG<std::list<std::unique_ptr<RESOURCE_SHARED_PTR_OPRESULT>>>>(userLog);
    // The plan's status is answered too: a plan that was not stored is not
    // reported as stored.
    if (!plan || plan->oid.empty()) {
        log->status = MakeMasterResult(kStatusAnyFailed);
    } else {
        TVKMSG_LIST messages; // the plan's change is not announced by this request
        log->status = CTVKResourceMgr::GetInstance().ModifyResource(RT_SENDBOXCOLORTEMPRATURE, {plan}, log->record,
                                                                    messages, true);
    }
    NewResponse<CRespon>(response, log->status);
}

} // namespace qsv::handlers
