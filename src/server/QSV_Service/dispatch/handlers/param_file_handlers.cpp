// Parameter files: named sets of a signal's processor parameters kept in the
// main resource database. Saving and loading go through the wall that holds
// the window (it reads or sets the processors' parameters); deleting and
// listing ask the resource database directly. Deleting a file is a change
// like a resource change: any logged-in user may do it (the dispatcher's
// login gate is the check), as any logged-in user may save one.
#include "handlers.h"
#include "handler_shared_p.h"

#include "codec_bridge.h"
#include "multi_wall.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ServiceCodecs/OptionRecords.h>

#include <shared_mutex>

namespace qsv::handlers {

namespace {

using OpLog = TUSERLOG<std::list<::OpStatTree>>;

// The request's "file" element: the wall part as every parameter-file
// request has it, then the window's handle and the autoset flag.
void ReadFileRequest(const RequestCall &call, svc::WND_PARAM_FILE_INFO &info)
{
    svc::Node root;
    if (!LoadRequest(call, root))
        return;
    svc::Node file = root.child(L"file");
    if (!file)
        return;
    svc::xml_read_wall_param_file(file, info);
    svc::ReadChildNum(file, L"handle", info.handle);
    svc::ReadChildBool(file, L"autoset", info.autoset);
}

svc::WND_PARAM_FILE_INFO FreshFileRecord()
{
    svc::WND_PARAM_FILE_INFO info;
    info.handle = 0xFFFFFFFFu;
    info.autoset = true;
    return info;
}

} // namespace

void OnSaveParamFile(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::WND_PARAM_FILE_INFO info = FreshFileRecord();
    ReadFileRequest(call, info);
    auto *log = NewUserLog<OpLog>(userLog);
    log->status = WithWall(info.wallid, [&](CWall &wall) { return wall.SaveWndParamFile(*call.user, info, log->record); });
    NewResponse<CRespon>(response, log->status);
}

void OnLoadParamFile(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *r = NewResponse<CmdResultDetail<svc::WND_PARAM_FILE_INFO>>(response);
    r->record = FreshFileRecord();
    ReadFileRequest(call, r->record);
    auto *log = NewUserLog<OpLog>(userLog);
    log->status = WithWall(r->record.wallid, [&](CWall &wall) { return wall.LoadWndParamFile(*call.user, r->record, log->record); });
    r->status = log->status;
}

void OnDeleteParamFile(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *log = NewUserLog<TUSERLOG<svc::WALL_PARAM_FILE_INFO>>(userLog);
    svc::Node root;
    svc::Node file;
    if (LoadRequest(call, root))
        file = root.child(L"file");
    if (file)
        svc::xml_read_wall_param_file(file, log->record);
    // A request that names no file deletes nothing and says so, rather than
    // reporting the deletion of a file called "".
    if (log->record.name.empty())
        log->status = MakeMasterResult(kStatusRefusedValue);
    else
        log->status = CTVKResourceMgr::GetInstance().DeleteParamFile(log->record.name, log->record.output);
    NewResponse<CRespon>(response, log->status);
}

void OnEnumParamFile(const RequestCall &, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *r = NewResponse<CmdResultDetail<std::list<std::wstring>>>(response);
    r->status = CTVKResourceMgr::GetInstance().EnumParamFile(r->record);
    auto *log = NewUserLog<INNER_USERLOG>(userLog);
    log->status = r->status;
}

} // namespace qsv::handlers
