// Device-side handlers (see device_handlers.h). Devices no controller serves
// answer {0x3008, 0x10001}: a request that reached nothing is not a success.
#include "device_handlers.h"

#include "handlers.h"

#include "auto_pdx.h"
#include "creator_mgr.h"
#include "device_controller_mgr.h"
#include "multi_wall.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <shared_mutex>

// The processor and PDX power answers: one "item" per state.
inline void xml_write_record_value(pugi::xml_node e, const PROC_STATE &s)
{
    e.append_attribute("ProcState") = s.ProcState;
}

namespace qsv::handlers {

namespace {

constexpr TVKRESULT Plain(std::uint32_t status) { return status; } // module 0
constexpr std::uint32_t kNoCodecBox = 0x7001;
constexpr std::uint32_t kNoDeviceController = 0x3008;
constexpr std::int32_t kMsgCentralControl = 0x1010A;

using OpLog = TUSERLOG<std::list<OpStatTree>>;
using StateAnswer = CmdResultDetail<std::list<PROC_STATE>>;

svc::Node Record(const RequestCall &call, svc::Node &root)
{
    if (!LoadRequest(call, root))
        return {};
    return root.child(L"record");
}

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

// ---- cube loops and matrices ----------------------------------------------------------

void OnCubeLoop(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    std::list<svc::WALL_CUBELOOP_ENTRY> entries;
    if (svc::Node record = Record(call, root))
        svc::xml_read_cube_loop_list(record, entries);
    auto *log = NewUserLog<OpLog>(userLog);
    if (!entries.empty()) {
        if (auto wall = CMultiWall::GetInstance().FindWall(entries.front().oid)) {
            std::shared_lock guard(wall->Lock());
            log->record.emplace_back();
        }
    }
    NewResponse<CRespon>(response);
}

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

void OnPdxPowerState(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    svc::Node root;
    const PowerRecord p = ReadPowerRecord(Record(call, root));
    std::list<bool> states;
    const int read = CPDX::GetInstance().GetPowerState(p.oid, states);
    auto *answer = NewResponse<StateAnswer>(response, Plain(read != 0 ? 0 : 1));
    for (bool on : states)
        answer->record.push_back(PROC_STATE{on ? 1 : 0});
}

void OnPdxPowerControl(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    svc::Node root;
    PowerRecord p = ReadPowerRecord(Record(call, root));
    if (p.action == 0) {
        NewResponse<StateAnswer>(response, MakeMasterResult(1));
        return;
    }
    if (p.oid.find(L"RT_WALL") != std::wstring::npos) {
        // A wall: the unit of the first codec box that names the wall.
        TVK_RESOURCE_LIST boxes;
        CTVKResourceMgr::GetInstance().EnumResource(nullptr, RT_DVS, boxes, 1);
        std::wstring address;
        bool found = false;
        for (const auto &r : boxes) {
            auto *box = dynamic_cast<const DVS_RESOURCE *>(r.get());
            if (!box)
                continue;
            for (const auto &[key, value] : box->extra) {
                if (key.find(p.oid) != std::wstring::npos) {
                    found = true;
                    address = box->ctrlstring;
                    break;
                }
            }
            if (found)
                break;
        }
        if (!found || address.empty()) {
            NewResponse<StateAnswer>(response, Plain(kNoCodecBox));
            return;
        }
        p.oid = address;
    }
    const bool ok = CPDX::GetInstance().PowerControl(PdxRequest(p));
    NewResponse<StateAnswer>(response, MakeMasterResult(ok ? 0 : 1));
}

void OnQueryProcStatus(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    svc::Node root;
    const PowerRecord p = ReadPowerRecord(Record(call, root));
    auto *answer = NewResponse<StateAnswer>(response, Plain(0));
    if (auto plugin = CProcessorMgr::GetInstance().FindPowerControl(p.model); plugin && plugin->getPowerState) {
        try {
            plugin->getPowerState(&answer->record);
        } catch (...) {}
    }
}

void OnControlProcPower(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    svc::Node root;
    std::list<svc::PROC_POWER_PARAM> items;
    if (svc::Node record = Record(call, root))
        svc::xml_read_proc_power_list(record, items);
    auto *answer = NewResponse<StateAnswer>(response, Plain(0));
    if (items.empty())
        return;
    if (auto plugin = CProcessorMgr::GetInstance().FindPowerControl(items.front().model);
        plugin && plugin->controlPower) {
        try {
            plugin->controlPower(items.front().action, &answer->record);
        } catch (...) {}
    }
}

// ---- central control ------------------------------------------------------------------

void OnCentralControlState(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    svc::Node root;
    svc::CENTRAL_CTRL_STATE state;
    if (svc::Node record = Record(call, root))
        svc::xml_read_central_ctrl_state(record, state);
    std::shared_ptr<CENTRAL_RESOURCE> out;
    std::wstring error;
    const TVKRESULT r = CCreatorMgr::GetInstance().Control(state, out, error);
    // The answer's record is its text: the error, or "SUCCESS".
    if (ResultFailed(r) || !out) {
        NewResponse<CmdResultDetail<std::wstring>>(response, MakeMasterResult(1))->record = error;
        return;
    }
    NewResponse<CmdResultDetail<std::wstring>>(response)->record = L"SUCCESS";
    auto msg = std::make_shared<MSG_RESOURCE>(kMsgCentralControl);
    msg->resource = out;
    msg->groupid = GetRootGroupID(RT_CREATOR);
    BroadcastMessage(msg);
}

// ---- conference sessions and device interfaces -----------------------------------------

namespace {

// The conference device's controller, made when needed; empty when none.
ControllerPtr ConferenceController()
{
    auto &mgr = CDeviceControllerMgr::GetInstance();
    const std::wstring id = mgr.ConferenceDeviceId();
    return id.empty() ? nullptr : mgr.GetOrCreateController(id, RT_MATRIX);
}

void AnswerCall(ResponseSlot &response, const ControllerPtr &c,
                const std::function<void(devctl::CDeviceController &)> &fn)
{
    if (!c) {
        NewResponse<CRespon>(response, MakeMasterResult(kNoDeviceController));
        return;
    }
    try {
        fn(*c);
    } catch (...) {}
    NewResponse<CRespon>(response);
}

} // namespace

void OnCreateSession(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    svc::Node root;
    svc::SESSION_PARAM p;
    if (svc::Node record = Record(call, root))
        svc::xml_read_session_param(record, p);
    AnswerCall(response, ConferenceController(), [&](devctl::CDeviceController &c) {
        c.CreateSession(devctl::SessionRecord{p.remoteNum, p.sessionID, p.audioSignalID});
    });
}

void OnDestroySession(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    svc::Node root;
    devctl::SessionEndRecord end;
    if (svc::Node record = Record(call, root)) {
        end.sessionId = svc::AttrText(record, L"sessionID");
        end.remoteSigOid = svc::AttrText(record, L"remoteSigOID");
    }
    AnswerCall(response, ConferenceController(), [&](devctl::CDeviceController &c) { c.DestroySession(end); });
}

void OnSetVideoId(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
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
    AnswerCall(response, ConferenceController(), [&](devctl::CDeviceController &c) { c.SetVideoId(video); });
}

void OnGetCenterCtrlInterface(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    svc::Node root;
    std::wstring deviceId;
    int type = RT_NERK;
    if (svc::Node record = Record(call, root)) {
        deviceId = svc::AttrText(record, L"deviceid");
        const std::wstring typeName = svc::AttrText(record, L"type");
        if (!typeName.empty())
            type = Str2ResourceType(typeName.c_str());
    }
    ControllerPtr c =
        deviceId.empty() ? nullptr : CDeviceControllerMgr::GetInstance().GetOrCreateController(deviceId, type);
    AnswerCall(response, c, [&](devctl::CDeviceController &ctl) { ctl.RequestCenterCtrlInterface(deviceId); });
}

} // namespace qsv::handlers
