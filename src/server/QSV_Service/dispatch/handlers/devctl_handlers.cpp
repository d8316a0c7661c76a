// Wall-wide hardware handlers (see devctl_handlers.h).
//
// 0x3019 and 0x3020 use the first item of their request only. The KVM
// functions (0xC0xx) are not interpreted here: each item goes, with a device
// command code, to the controller of every Noxa5000-family processor of the
// wall it names, carrying that processor's own id of the wall. The
// controller reads the item as the request record of its code
// (QSV_ServiceCodecs/KvmSeatRecords.h: svc::KVMSEAT_C001 and so on; for
// 0xC401 one svc::KVMSEAT_WALL_AREA). The last processor's result answers.
// They take "admin-devices", and reach only the walls the caller sees.
#include "devctl_handlers.h"
#include "handler_shared_p.h"

#include "handlers.h"

#include "device_controller_mgr.h"
#include "multi_wall.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_HttpClientSDK/HttpClientSDK.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <QSV_ServiceCodecs/KvmSeatRecords.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <pugixml.hpp>

#include <cwchar>
#include <set>
#include <shared_mutex>

namespace qsv::handlers {

namespace {

constexpr std::uint32_t kNoNoxa5000Processor = 0x2015;

struct WallInfoAnswer {
    std::list<svc::QUERY_WALL_INFO> items;
};
void xml_write_record_value(pugi::xml_node e, const WallInfoAnswer &v)
{
    svc::Node n(e, 1);
    svc::xml_write_wall_info_list(n, v.items);
}

struct SwitchAnswer {
    std::list<svc::SWITCHPRO_INFO> items;
};
void xml_write_record_value(pugi::xml_node e, const SwitchAnswer &v)
{
    svc::Node n(e, 1);
    svc::xml_write_switch_pro_list(n, v.items);
}

// The command on every Noxa5000 processor of the wall; `wallId` is the
// item's field that names the wall and receives each processor's id of it.
// A wall the caller does not see is not found, as an unknown one. Nothing
// taken: `status` stays as it was.
void RunOnWallProcessors(CallerView &view, std::wstring &wallId, std::uint16_t code, void *item, TVKRESULT &status)
{
    if (!view.Sees(RT_WALL, wallId))
        return;
    std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(wallId);
    if (!wall)
        return;
    for (const auto &[processor, sysId] : wall->Noxa5000Processors()) {
        wallId = sysId;
        ControllerPtr controller = CDeviceControllerMgr::GetInstance().GetOrCreateController(processor, RT_PROCESSOR);
        if (!controller) {
            status = devctl::kNoController;
            continue;
        }
        devctl::KVM_DEVICE_COMMAND command;
        command.code = code;
        command.data = item;
        try {
            status = controller->KvmCommand(command);
        } catch (...) {
            status = devctl::kNoController;
        }
    }
}

void Answer(TVKRESULT status, ResponseSlot &response, UserLogSlot &userLog)
{
    NewUserLog<TUSERLOG<std::list<OpStatTree>>>(userLog)->status = status;
    NewResponse<CRespon>(response, status);
}

// The KVM functions set up the processors' own KVM seats on a wall (their
// areas, mouse relations and rates, area types, window order and focus as
// the KVM system keeps them), not windows of the master: device work, which
// takes the right of device administration, as the seat changes do.
bool RefuseKvmFunction(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (MayAdminister(call.user.get(), RIGHT_ADMIN_DEVICES))
        return false;
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"not allowed to set up KVM seats");
    return true;
}

template <class Item>
void RunKvmSeat(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog, std::uint16_t code)
{
    if (RefuseKvmFunction(call, response, userLog))
        return;
    std::list<Item> items;
    svc::Node root;
    if (svc::Node record = Record(call, root))
        svc::xml_read_kvmseat_list(record, items);
    if (RefuseTooManyItems(items.size(), response, userLog))
        return;
    CallerView view(call.user.get());
    TVKRESULT status = MakeMasterResult(kNoNoxa5000Processor);
    for (auto &item : items)
        RunOnWallProcessors(view, item.wallId, code, &item, status);
    Answer(status, response, userLog);
}

} // namespace

// ---- the wall's side ------------------------------------------------------------------

void OnSwitchProc(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::SWITCH_PROC_PARAM> items;
    svc::Node root;
    if (svc::Node record = Record(call, root))
        svc::xml_read_switch_proc_list(record, items);
    auto *answer = NewResponse<CmdResultDetail<SwitchAnswer>>(response, 0);
    // A switch of no wall, or of one the master does not hold, switched
    // nothing: it is not answered as done, and its row says which.
    const std::wstring wallId = items.empty() ? std::wstring() : items.front().handle;
    UserLogStep step(userLog, RT_WALL, wallId, L"switch to the main or backup processor");
    if (items.empty() || !call.user) {
        answer->status = step.Done(MakeMasterResult(kStatusNotAllowed));
        return;
    }
    const svc::SWITCH_PROC_PARAM &item = items.front();
    std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(item.handle);
    if (!wall) {
        answer->status = step.Done(MakeMasterResult(kNoWall));
        return;
    }
    bool switched = false;
    std::list<WndOpResultTreePtr> results;
    answer->status = step.Done(
        wall->SwitchMainBackup(*call.user, item.action, item.wallMainMode, item.wallBakMode, switched, results));
    answer->record.items.push_back(svc::SWITCHPRO_INFO{switched ? 1 : 0});
}

void OnQueryWallStatus(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    std::list<std::wstring> walls;
    svc::Node root;
    if (svc::Node record = Record(call, root))
        svc::xml_read_wall_status_query(record, walls);
    auto *answer = NewResponse<CmdResultDetail<WallInfoAnswer>>(response);
    if (walls.empty())
        return;
    if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(walls.front())) {
        std::shared_lock wallLock(wall->Lock());
        answer->record.items.push_back(svc::QUERY_WALL_INFO{wall->masterProcessor, wall->enabled.load()});
    }
}

// ---- KVM functions of the Noxa5000 processors -------------------------------------------

void OnKvmSeatC001(const RequestCall &c, ResponseSlot &r, UserLogSlot &l)
{
    RunKvmSeat<svc::KVMSEAT_C001>(c, r, l, 0xC403);
}
void OnKvmSeatC002(const RequestCall &c, ResponseSlot &r, UserLogSlot &l)
{
    RunKvmSeat<svc::KVMSEAT_C002>(c, r, l, 0xC404);
}
void OnKvmSeatC003(const RequestCall &c, ResponseSlot &r, UserLogSlot &l)
{
    RunKvmSeat<svc::KVMSEAT_C003>(c, r, l, 0xC406);
}
void OnKvmSeatC004(const RequestCall &c, ResponseSlot &r, UserLogSlot &l)
{
    RunKvmSeat<svc::KVMSEAT_C004>(c, r, l, 0xC408);
}
void OnKvmSeatC007(const RequestCall &c, ResponseSlot &r, UserLogSlot &l)
{
    RunKvmSeat<svc::KVMSEAT_C007>(c, r, l, 0xC40A);
}
void OnKvmSeatC008(const RequestCall &c, ResponseSlot &r, UserLogSlot &l)
{
    RunKvmSeat<svc::KVMSEAT_C008>(c, r, l, 0xC40B);
}
void OnKvmSeatC009(const RequestCall &c, ResponseSlot &r, UserLogSlot &l)
{
    RunKvmSeat<svc::KVMSEAT_C009>(c, r, l, 0xC40C);
}
void OnKvmSeatC00A(const RequestCall &c, ResponseSlot &r, UserLogSlot &l)
{
    RunKvmSeat<svc::KVMSEAT_C00A>(c, r, l, 0xC40E);
}
void OnKvmSeatC00B(const RequestCall &c, ResponseSlot &r, UserLogSlot &l)
{
    RunKvmSeat<svc::KVMSEAT_C00B>(c, r, l, 0xC410);
}

// 0xC005 names its walls per sub-item: each sub-item goes on its own.
void OnKvmSeatC005(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (RefuseKvmFunction(call, response, userLog))
        return;
    std::list<svc::KVMSEAT_C005> items;
    svc::Node root;
    if (svc::Node record = Record(call, root))
        svc::xml_read_kvmseat_list(record, items);
    std::size_t count = 0;
    for (const auto &item : items)
        count += item.areas.size();
    if (RefuseTooManyItems(count, response, userLog))
        return;
    CallerView view(call.user.get());
    TVKRESULT status = MakeMasterResult(kNoNoxa5000Processor);
    for (auto &item : items)
        for (auto &area : item.areas)
            RunOnWallProcessors(view, area.wallId, 0xC401, &area, status);
    Answer(status, response, userLog);
}

// ---- channels of outside video platforms ---------------------------------------------

// Each listed matrix with control parameters, output channels and a
// "HostIp" has its outputs read again from the video platform the platform
// client is configured with ("VORLAROOT" of config.ini; the matrix's own
// "Port" is its switching link's). One read runs at a time; the answer is
// the platform client's first refusal (a read still running, one that could
// not start), else that every read was taken.
void OnUpdatePlatformChannels(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TVK_RESOURCE_LIST headers;
    svc::Node root;
    if (LoadRequest(call, root))
        xml_read_resource_list(root.element(), "record", headers);
    if (RefuseTooManyItems(headers.size(), response, userLog))
        return;
    // The read changes the stored matrix: a device administrator's request.
    if (!MayAdminister(call.user.get(), RIGHT_ADMIN_DEVICES)) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"not allowed to change matrices");
        return;
    }
    TVKRESULT status = MakeMasterResult(0);
    // The row names each matrix read again, with its result.
    auto *log = NewUserLog<TUSERLOG<std::list<OpStatTree>>>(userLog);
    for (const auto &header : headers) {
        if (!header)
            continue;
        auto matrix = std::dynamic_pointer_cast<MATRIX_RESOURCE>(
            CTVKResourceMgr::GetInstance().FindResource(header->type, header->oid));
        if (!matrix || matrix->extra.empty() || matrix->outport.empty())
            continue;
        auto host = matrix->extra.find(L"HostIp");
        if (host == matrix->extra.end())
            continue;
        // New channels take the signal kinds of all the current ones.
        std::set<int32_t> kinds;
        for (const auto &channel : matrix->outport)
            kinds.insert(channel.support.begin(), channel.support.end());
        const int type = matrix->type;
        OpStatTree &step = log->record.emplace_back();
        step.type = type;
        step.oid = matrix->oid;
        step.action = L"read the platform's channels";
        step.status = UpdateDeviceChannel(&host->second, &type, &matrix->oid, &kinds);
        KeepFirstFailure(status, step.status);
    }
    log->status = status;
    NewResponse<CRespon>(response, status);
}

} // namespace qsv::handlers
