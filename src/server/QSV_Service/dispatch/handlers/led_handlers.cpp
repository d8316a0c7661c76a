// The LED sending-box and wall-partition handlers (see led_handlers.h).
#include "led_handlers.h"

#include "codec_bridge.h"
#include "led_interface.h"
#include "text_p.h"

#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <QSV_ServiceCodecs/OptionRecords.h>

// One sending box of a search answer inside "record". The search record is
// the records library's (global) type, so its writer sits beside it where
// the response template finds it.
inline void xml_write_record_value(pugi::xml_node e, const LED_SEARCH_DEVICE &v)
{
    svc::Node n(e, 1);
    svc::xml_write_search_device_result(n, v);
}

namespace qsv::handlers {

namespace {

using OpLog = TUSERLOG<std::list<::OpStatTree>>;

svc::Node Record(const RequestCall &call)
{
    svc::Node root;
    if (!LoadRequest(call, root))
        return {};
    return root.child(L"record");
}

void ConnectDevice(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog, bool connect)
{
    svc::Node record = Record(call);
    std::uint32_t number = 0;
    std::wstring text;
    if (record) {
        number = record.element().child("Value1").text().as_uint(0);
        text = FromUtf8(record.element().child("Value2").text().get());
    }
    const TVKRESULT r = CTAMSISDKDll::GetInstance().ConnectDevice(number, text, connect);
    NewResponse<CmdResultDetail<std::uint32_t>>(response, r);
    NewUserLog<INNER_USERLOG>(userLog)->status = r;
}

// The partition owner: the caller, or for the administrator the user the
// request names.
std::wstring PartitionUser(const RequestCall &call, const std::wstring &requested)
{
    if (IsAdministrator(call.user.get()) && !requested.empty())
        return requested;
    return call.user ? call.user->oid : std::wstring();
}

// An option of a read request names its key in "oid", or (as clients send
// it) in "value".
std::list<DEVICE_OPTION_VALUE> ReadKeys(svc::Node list)
{
    std::list<DEVICE_OPTION_VALUE> options;
    if (list)
        svc::xml_read_param_content_list(list, options);
    for (auto &o : options)
        if (o.oid.empty())
            std::swap(o.oid, o.value);
    return options;
}

struct PartitionRequest {
    std::wstring user, wall;
    std::list<DEVICE_OPTION_VALUE> options;
};

// "user" and "wallid" of the record and its option list (the element named).
PartitionRequest ReadPartitionRequest(const RequestCall &call, const wchar_t *list)
{
    PartitionRequest out;
    if (svc::Node record = Record(call)) {
        out.user = FromUtf8(record.element().attribute("user").value());
        out.wall = FromUtf8(record.element().attribute("wallid").value());
        out.options = ReadKeys(record.child(list));
    }
    return out;
}

} // namespace

void OnLedDeviceSearch(const RequestCall &, ResponseSlot &response, UserLogSlot &userLog)
{
    auto *r = NewResponse<CmdResultDetail<std::list<svc::SCP_SEARCHDEVICE_RESULT>>>(response);
    r->status = CTAMSISDKDll::GetInstance().SearchDevice(r->record);
    NewUserLog<INNER_USERLOG>(userLog)->status = r->status;
}

void OnLedConnectDevice(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    ConnectDevice(call, response, userLog, true);
}

void OnLedDisconnectDevice(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    ConnectDevice(call, response, userLog, false);
}

void OnLedSetWallOption(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<DEVICE_OPTION_VALUE> options;
    if (svc::Node record = Record(call))
        svc::xml_read_param_content_list(record, options);
    auto *log = NewUserLog<OpLog>(userLog);
    log->status = CTAMSISDKDll::GetInstance().SetWallOption(options, log->record);
    NewResponse<CmdResultDetail<std::list<svc::PARAM_CONTENT>>>(response, log->status);
}

void OnSetWallPartition(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    PartitionRequest request = ReadPartitionRequest(call, L"value");
    auto *log = NewUserLog<OpLog>(userLog);
    log->status = CTAMSISDKDll::GetInstance().SetPartition(PartitionUser(call, request.user), request.wall,
                                                           request.options, log->record);
    NewResponse<CRespon>(response, log->status);
}

void OnGetWallPartition(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    PartitionRequest request = ReadPartitionRequest(call, L"option");
    auto *r = NewResponse<CmdResultDetail<std::list<svc::PARAM_CONTENT>>>(response);
    r->status = CTAMSISDKDll::GetInstance().GetPartition(PartitionUser(call, request.user), request.wall,
                                                         request.options, r->record);
    NewUserLog<OpLog>(userLog)->status = r->status;
}

} // namespace qsv::handlers
