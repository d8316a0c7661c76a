// Handlers of channel parameters, window parameters and device options (see
// param_handlers.h).
#include "param_handlers.h"
#include "handler_shared_p.h"

#include "codec_bridge.h"
#include "device_controller_mgr.h"
#include "mdevice_wall.h"
#include "multi_wall.h"
#include "wnd_checks.h"
#include "text_p.h"
#include "window_change_handlers.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <pugixml.hpp>

#include <shared_mutex>

namespace qsv::handlers {

namespace {

constexpr std::uint32_t kSomeFailed = 1;
constexpr std::uint32_t kNotHandled = 0x1012;
constexpr std::uint32_t kNoSuchDevice = 0x2013;
constexpr std::uint32_t kNotProcessor = 0x2015;

using OpLog = TUSERLOG<std::list<::OpStatTree>>;

bool IsWallRouted(std::int32_t type) { return type == RT_PROCESSOR || type == RT_CUBE; }

// Runs op on the wall that holds the window, under the wall's read lock;
// false (op not run) when no wall holds it.
template <class Op> bool WithWallOfWnd(std::uint32_t handle, Op op)
{
    std::shared_ptr<CWall> wall;
    if (!CMultiWall::GetInstance().FindWallOfWnd(handle, wall) || !wall)
        return false;
    std::shared_lock lock(wall->Lock());
    op(*wall);
    return true;
}

TVKRESULT Outcome(bool failed) { return MakeMasterResult(failed ? kSomeFailed : kStatusOk); }

// A controller call: a plug-in's exception is its failure.
template <class Call> TVKRESULT CallController(const std::wstring &oid, std::int32_t type, Call call)
{
    ControllerPtr controller = CDeviceControllerMgr::GetInstance().GetOrCreateController(oid, type);
    if (!controller)
        return MakeMasterResult(kSomeFailed);
    try {
        return call(*controller);
    } catch (...) {
        return MakeMasterResult(kSomeFailed);
    }
}

// Controllers speak text: the options go as an "option" list of items, and
// the items of an answer (attributes "oid" and "value") are read back.
std::wstring OptionsText(const std::list<DEVICE_OPTION_VALUE> &options)
{
    pugi::xml_document doc;
    pugi::xml_node list = doc.append_child("option");
    for (const auto &o : options) {
        pugi::xml_node item = list.append_child("item");
        item.append_attribute("oid") = ToUtf8(o.oid).c_str();
        item.append_attribute("value") = ToUtf8(o.value).c_str();
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return FromUtf8(out.str());
}

void ReadOptionsText(const std::wstring &text, std::list<DEVICE_OPTION_VALUE> &options)
{
    pugi::xml_document doc;
    const std::string utf8 = ToUtf8(text);
    if (text.empty() || !doc.load_buffer(utf8.data(), utf8.size()))
        return;
    for (pugi::xpath_node found : doc.select_nodes("//item[@oid]")) {
        DEVICE_OPTION_VALUE &o = options.emplace_back();
        o.oid = FromUtf8(found.node().attribute("oid").value());
        o.value = FromUtf8(found.node().attribute("value").value());
    }
}

struct ChannelRequest {
    svc::ENUM_CHANNEL_XML_PROPERTY_PARAM where;
    std::list<std::wstring> names;
    std::list<DEVICE_OPTION_VALUE> values;
};

// 0x4013 and 0x4002: the channel on the record, "option" the names or values.
ChannelRequest ReadChannelRequest(const RequestCall &call, bool values)
{
    ChannelRequest r;
    ReadRecordList(call, [&](svc::Node &record) {
        svc::xml_read_channel_param(record, r.where);
        svc::Node option = record.child(L"option");
        if (values)
            svc::xml_read_param_content_list(option, r.values);
        else
            svc::xml_read_string_list(option, r.names);
    });
    return r;
}

} // namespace

// ---- channel parameters -----------------------------------------------------------

void OnGetChannelParam(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    ChannelRequest req = ReadChannelRequest(call, false);
    auto *log = NewUserLog<OpLog>(userLog);
    auto *r = NewResponse<CmdResultDetail<std::list<svc::DEVICE_OPTION_SET>>>(response);
    svc::DEVICE_OPTION_SET &answer = r->record.emplace_back();
    answer.oid = req.where.oid;
    answer.type = req.where.type;
    bool failed = false;
    if (IsWallRouted(req.where.type)) {
        const bool found = WithWallOfWnd(req.where.handle, [&](CWall &wall) {
            ::OpStatTree &op = log->record.emplace_back();
            const TVKRESULT status = wall.GetDeviceChannelOption(req.where.type, req.where.oid, req.where.channel,
                                                                 req.where.handle, req.names, answer.option, op);
            failed = ResultFailed(status);
        });
        failed = failed || !found;
    } else {
        failed = ResultFailed(CallController(req.where.oid, req.where.type, [&](devctl::CDeviceController &c) {
            std::wstring text;
            const TVKRESULT status = c.GetChannelParam(req.where.oid, static_cast<int>(req.where.channel), text);
            ReadOptionsText(text, answer.option);
            return status;
        }));
    }
    r->status = log->status = Outcome(failed);
}

void OnGetChannelParamXmlUi(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<std::unique_ptr<svc::ENUM_CHANNEL_XML_PROPERTY_PARAM>> items;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_channel_param_list(record, items); });
    if (RefuseTooManyItems(items.size(), response, userLog))
        return;
    auto *log = NewUserLog<OpLog>(userLog);
    auto *r = NewResponse<CmdResultDetail<std::list<std::unique_ptr<svc::GET_CHANNEL_XML_PROPERTY_PARAM>>>>(response);
    bool failed = false;
    for (const auto &item : items) {
        auto entry = std::make_unique<svc::GET_CHANNEL_XML_PROPERTY_PARAM>();
        static_cast<svc::ENUM_CHANNEL_XML_PROPERTY_PARAM &>(*entry) = *item;
        if (IsWallRouted(item->type)) {
            const bool found = WithWallOfWnd(item->handle, [&](CWall &wall) {
                ::OpStatTree &op = log->record.emplace_back();
                const TVKRESULT status = wall.GetDeviceChannelParamStr(item->type, item->oid, item->channel,
                                                                       item->handle, entry->xml_ui, op);
                failed = failed || ResultFailed(status);
            });
            failed = failed || !found;
        } else {
            failed = ResultFailed(CallController(item->oid, item->type, [&](devctl::CDeviceController &c) {
                         return c.GetChannelParamXmlUi(item->oid, static_cast<int>(item->channel), {}, entry->xml_ui);
                     })) ||
                     failed;
        }
        r->record.push_back(std::move(entry));
    }
    r->status = log->status = Outcome(failed);
}

void OnSetChannelParam(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    ChannelRequest req = ReadChannelRequest(call, true);
    auto *log = NewUserLog<OpLog>(userLog);
    bool failed = false;
    if (IsWallRouted(req.where.type)) {
        const bool found = WithWallOfWnd(req.where.handle, [&](CWall &wall) {
            ::OpStatTree &op = log->record.emplace_back();
            failed = ResultFailed(wall.SetDeviceChannelParam(*call.user, req.where.type, req.where.oid,
                                                             req.where.channel, req.where.handle, req.values, op));
        });
        failed = failed || !found;
    } else {
        failed = ResultFailed(CallController(req.where.oid, req.where.type, [&](devctl::CDeviceController &c) {
            return c.SetChannelParam(req.where.oid, OptionsText(req.values));
        }));
    }
    log->status = Outcome(failed);
    NewResponse<CRespon>(response, log->status);
}

// ---- window parameters -------------------------------------------------------------

void OnGetWndParam(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    ::REQ_WND_PARAM req;
    ReadRecordList(call, [&](svc::Node &record) {
        ::xml_read_wnd_xml_param(record.element(), req);
        svc::Node names = record.child(L"param");
        svc::xml_read_string_list(names, req.names);
    });
    auto *log = NewUserLog<OpLog>(userLog);
    ::OpStatTree &op = log->record.emplace_back();
    auto *r = NewResponse<CmdResultDetail<::GET_WND_PARAM>>(response);
    static_cast<::WND_XML_PARAM &>(r->record) = req;
    if (!req.wallid.empty())
        r->status = WithWall(req.wallid, [&](CWall &wall) {
            return wall.GetWndParam(req.device, req.handle, req.names, r->record.param, op);
        });
    else {
        // Windows of no single wall are the multi-device manager's.
        std::list<std::pair<std::wstring, std::wstring>> params;
        std::list<::OpStatTree> results;
        r->status = CMDeviceWall::GetInstance().WndParam(req.handle, req.names, params, results, true, false);
        for (const auto &[key, value] : params)
            r->record.param.push_back(OptionValue(key, value));
        if (!results.empty())
            op = std::move(results.front());
        op.status = r->status;
    }
    log->status = r->status;
}

void OnGetWndParamXmlUi(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    ::WND_XML_PARAM req;
    ReadRecordList(call, [&](svc::Node &record) { ::xml_read_wnd_xml_param(record.element(), req); });
    auto *log = NewUserLog<OpLog>(userLog);
    ::OpStatTree &op = log->record.emplace_back();
    auto *r = NewResponse<CmdResultDetail<::GET_WND_XML_PARAM>>(response);
    static_cast<::WND_XML_PARAM &>(r->record) = req;
    r->status = WithWall(req.wallid,
                         [&](CWall &wall) { return wall.GetWndParamStr(req.device, req.handle, r->record.xml, op); });
    log->status = r->status;
}

void OnSetWndParam(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    ::SET_WND_XML_PARAM req;
    ReadRecordList(call, [&](svc::Node &record) { ::xml_read_set_wnd_param(record.element(), req); });
    auto *log = NewUserLog<OpLog>(userLog);
    if (!req.wallid.empty()) {
        log->status = WithWall(req.wallid, [&](CWall &wall) {
            ::OpStatTree &op = log->record.emplace_back();
            return wall.SetWndParam(*call.user, req.handle, req.param, op);
        });
    } else {
        // Windows of no single wall are the multi-device manager's.
        std::list<std::pair<std::wstring, std::wstring>> params;
        for (const auto &p : req.param)
            params.emplace_back(p.oid, p.value);
        log->status = CMDeviceWall::GetInstance().WndParam(req.handle, {}, params, log->record, false, false);
        if (log->record.empty())
            log->record.emplace_back().status = log->status;
    }
    NewResponse<CRespon>(response, log->status);
}

// ---- device options ----------------------------------------------------------------

namespace {

struct DeviceOptionRequest {
    std::wstring wallId;
    ::DEVICE_OPTION_PARAM device;
    std::list<std::wstring> names;
};

DeviceOptionRequest ReadDeviceOptionRequest(const RequestCall &call)
{
    DeviceOptionRequest r;
    ReadRecordList(call, [&](svc::Node &record) {
        svc::ReadText(record, L"wallid", r.wallId);
        svc::xml_read_device_ref(record, r.device.oid, r.device.type, r.device.ip);
        r.device.flag = svc::AttrText(record.child(L"device"), L"flag");
        svc::Node names = record.child(L"option");
        svc::xml_read_string_list(names, r.names);
    });
    return r;
}

} // namespace

void OnEnumDeviceOption(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    DeviceOptionRequest req = ReadDeviceOptionRequest(call);
    auto *r = NewResponse<CmdResultDetail<std::list<std::wstring>>>(response);
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    // A device controller answers its options as text, which names none
    // this master could list: the answer stays empty.
    auto fromController = [&](const std::wstring &oid, std::int32_t type) {
        std::wstring text;
        return CDeviceControllerMgr::GetInstance().EnumDeviceOptions(oid, type, text);
    };
    if (!req.wallId.empty()) {
        r->status = WithWall(req.wallId, [&](CWall &wall) {
            std::shared_ptr<BASE_DEVICE_RESOURCE> device = wall.GetDisplayDev(req.device.oid);
            if (!device)
                return fromController(req.device.oid, req.device.type);
            if (std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(device))
                return processors.GetOptionSupported(device->oid, req.device.flag, r->record);
            if (std::dynamic_pointer_cast<CUBE_RESOURCE>(device))
                return MakeMasterResult(kStatusOk);
            return MakeMasterResult(kNotHandled);
        });
    } else {
        TVK_RESOURCE_PTR resource = CTVKResourceMgr::GetInstance().GetResource(req.device.type, req.device.oid);
        if (!resource)
            r->status = MakeMasterResult(kNoSuchDevice);
        else if (resource->type == RT_PROCESSOR)
            r->status = processors.GetOptionSupported(resource->oid, req.device.flag, r->record);
        else
            r->status = fromController(resource->oid, resource->type);
    }
    NewUserLog<INNER_USERLOG>(userLog)->status = r->status;
}

void OnGetDeviceOption(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    DeviceOptionRequest req = ReadDeviceOptionRequest(call);
    auto *log = NewUserLog<OpLog>(userLog);
    auto *r = NewResponse<CmdResultDetail<std::list<svc::DEVICE_OPTION_SET>>>(response);
    if (!req.names.empty() && !req.wallId.empty())
        r->status = WithWall(req.wallId, [&](CWall &wall) {
            auto record = wall.Record();
            if (!call.user || !record || !CanOperateDevice(*call.user, *record, req.device.oid))
                return MakeMasterResult(kStatusNotAllowed);
            return wall.GetDeviceOption(req.device, req.names, r->record, log->record);
        });
    log->status = r->status;
}

void OnGetDeviceOptionXmlUi(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    ::DEVICE_OPTION_PARAM req;
    ReadRecordList(call, [&](svc::Node &record) { ::xml_read_device_option_param(record.element(), req); });
    auto *r = NewResponse<CmdResultDetail<::GET_DEVICE_OPTION_PARAM>>(response);
    r->record.type = req.type;
    r->record.oid = req.oid;
    r->record.ip = req.ip;
    r->record.flag = req.flag;
    PROC_OPTION_LIST options{OptionValue(L"systemId", req.sysid)};
    if (req.type != RT_PROCESSOR) {
        r->status = MakeMasterResult(kNotProcessor);
    } else {
        ::OpStatTree op;
        r->status = CProcessorMgr::GetInstance().GetDeviceOptionXml(req.oid, req.ip, options, r->record.param, op);
    }
    NewUserLog<INNER_USERLOG>(userLog)->status = r->status;
}

void OnSetMultiDeviceOption(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::wstring wallId;
    ReadRecordList(call, [&](svc::Node &record) { svc::ReadText(record, L"wallid", wallId); });
    auto *log = NewUserLog<OpLog>(userLog);
    // The several devices of a wall are its sending boxes, which have no
    // option path here (and so no window closes for a device switched off).
    log->status = WithWall(wallId, [&](CWall &wall) {
        auto record = wall.Record();
        if (!call.user || !record || !CanOperateDevice(*call.user, *record, {}))
            return MakeMasterResult(kStatusNotAllowed);
        return wall.SetSendBoxOption();
    });
    NewResponse<CRespon>(response, log->status);
}

} // namespace qsv::handlers
