// System option handlers: read, set and describe the server-wide options of
// the system-option manager. Reading an id that no option registered is
// served from the configuration files only for allow-listed items; setting
// needs the administrator or the options right.
#include "handlers.h"

#include "codec_bridge.h"
#include "sys_opt_mgr.h"

#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>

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

} // namespace qsv::handlers
