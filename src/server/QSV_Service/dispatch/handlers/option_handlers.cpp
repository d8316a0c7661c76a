// System option handlers: read, set and describe the server-wide options of
// the system-option manager. Reading an id that no option registered is
// served from the configuration files only for allow-listed items; setting
// needs the administrator or the options right.
#include "handlers.h"

#include "device_option_handlers.h"
#include "multi_wall.h"
#include "wall_mode.h"
#include "wnd_checks.h"
#include "text_p.h"
#include "window_change_handlers.h"

#include "codec_bridge.h"
#include "sys_opt_mgr.h"

#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <QSV_CommonHelper/EnumTables.h>

namespace qsv::handlers {

void OnGetSysOption(const RequestCall &call, ResponseSlot &response, UserLogSlot &)
{
    std::list<std::wstring> ids;
    svc::Node root;
    if (LoadRequest(call, root)) {
        svc::Node record = root.child(L"record");
        svc::xml_read_string_list(record, ids);
    }
    std::list<qsv::DEVICE_OPTION_VALUE> values;
    std::list<qsv::OpStatTree> results;
    TVKRESULT status = CSysOptMgr::GetInstance().GetSysOptValueForClient(ids, values, results);
    auto *r = NewResponse<CmdResultDetail<std::list<svc::PARAM_CONTENT>>>(response, status);
    r->record = std::move(values);
    // Reading options writes no user-log entry.
}

void OnSetSysOption(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *log = NewUserLog<TUSERLOG<std::list<::OpStatTree>>>(userLog);
    if (!MayAdminister(call.user.get(), RIGHT_ADMIN_OPTIONS)) {
        log->status = MakeMasterResult(kStatusNotAllowed);
        NewResponse<CRespon>(response, log->status);
        return;
    }
    std::list<svc::PARAM_CONTENT> items;
    svc::Node root;
    if (LoadRequest(call, root)) {
        svc::Node record = root.child(L"record");
        svc::xml_read_param_content_list(record, items);
    }
    TVKRESULT status = MakeMasterResult(kStatusOk);
    std::list<qsv::OpStatTree> results;
    {
        auto &mgr = CSysOptMgr::GetInstance();
        auto lock = mgr.SharedLock();
        for (const auto &item : items) {
            if (ResultFailed(mgr.SetSysOptValue(item, results)))
                status = MakeMasterResult(kStatusAnyFailed);
        }
    }
    log->record = std::move(results);
    log->status = status;
    NewResponse<CRespon>(response, status);
}

void OnGetSysOptionXmlUi(const RequestCall &, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *r = NewResponse<CMD_RESULT_NOT_SERIALIZE>(response);
    CSysOptMgr::GetInstance().WriteXmlUI(r->recordText);
    NewUserLog<INNER_USERLOG>(userLog);
}

void OnSetDeviceOption(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    constexpr std::uint32_t kNotHandled = 0x1012;
    constexpr std::uint32_t kNoWall = 0x2011;
    auto *log = NewUserLog<TUSERLOG<std::list<::OpStatTree>>>(userLog);
    log->status = 0;
    std::wstring wallId;
    ::DEVICE_OPTION_PARAM device;
    std::list<DEVICE_OPTION_VALUE> options;
    ReadRecordList(call, [&](svc::Node &record) {
        svc::ReadText(record, L"wallid", wallId);
        svc::xml_read_device_ref(record, device.oid, device.type, device.ip);
        svc::Node list = record.child(L"option");
        svc::xml_read_param_content_list(list, options);
    });
    if (!options.empty()) {
        if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(wallId)) {
            auto record = wall->Record();
            const bool ledWall = record && !record->lsp.empty() && record->lsp.front().oid.size() >= 3 &&
                                 EqualsNoCase(record->lsp.front().oid.substr(0, 3), L"LED");
            const INNER_ONLINE_USER_RESOURCE &user = *call.user;
            if (!record || !CanOperateDevice(user, *record, device.oid)) {
                // A device option acts on the whole device (a test picture,
                // its power): the caller needs rights on all it covers.
                log->status = MakeMasterResult(kNotHandled);
            } else if (user.walloption == 1 && user.wallAreas.count(wall->Id()) && device.oid.empty() &&
                       device.type == RT_CUBE && !ledWall) {
                // A whole-wall cube option for a user limited to areas of
                // the wall: the sending boxes have no option path here.
                log->status = wall->SetSendBoxOption();
            } else {
                // Everybody else, a user with wall option 1 who holds no
                // area at all (so nothing limits him) included, is answered
                // by the wall: a whole-wall cube option on a wall that is not
                // an LED wall reaches no device and is refused there, never
                // answered as done.
                std::set<std::wstring> poweredOff;
                log->status = wall->SetDeviceOption(device, options, log->record, &poweredOff);
                // The windows on devices switched off close as the caller's.
                CloseWndOnDevices(CMultiWall::GetInstance(), poweredOff, user);
            }
        } else if (device.type == RT_MATRIX) {
            // The device-controller interface has no option operation, so
            // no matrix can be sent an option: refused, never answered as set.
            log->status = MakeMasterResult(kNotHandled);
        } else {
            log->status = MakeMasterResult(kNoWall);
        }
    }
    NewResponse<CRespon>(response, log->status);
}

} // namespace qsv::handlers
