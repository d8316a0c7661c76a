// Mode-preview, air-screen and split-screen handlers (see link_handlers.h).
#include "link_handlers.h"

#include "codec_bridge.h"
#include "device_controller_mgr.h"
#include "mode_handlers.h"
#include "multi_wall.h"
#include "text_p.h"
#include "window_change_handlers.h"
#include "wnd_checks.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <sstream>

namespace qsv::handlers {

namespace {

// The option items of the request's "record".
std::list<svc::PARAM_CONTENT> OptionItems(const RequestCall &call)
{
    std::list<svc::PARAM_CONTENT> items;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_param_content_list(record, items); });
    return items;
}

// The split-screen state as it is stored: "response/wallSplitStatus".
std::wstring SplitScreenStatusText(const SPLIT_SCREEN_DESC &desc)
{
    pugi::xml_document doc;
    pugi::xml_node s = doc.append_child("response").append_child("wallSplitStatus");
    auto text = [&s](const char *name, const std::wstring &value) {
        s.append_child(name).text() = ToUtf8(value).c_str();
    };
    text("wallid", desc.wallid);
    text("splitScreenID", desc.splitScreenID);
    s.append_child("topHeightDisable").text() = desc.topHeightDisable;
    s.append_child("leftWidthDisable").text() = desc.leftWidthDisable;
    s.append_child("rightWidthDisable").text() = desc.rightWidthDisable;
    pugi::xml_node list = s.append_child("list");
    for (const TVK_RECT &r : desc.areas) {
        pugi::xml_node area = list.append_child("item").append_child("splitScreenArea");
        area.append_child("left").text() = r.left;
        area.append_child("top").text() = r.top;
        area.append_child("width").text() = r.width;
        area.append_child("height").text() = r.height;
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return FromUtf8(out.str());
}

// The device entries of the request's "record" (its "item" children).
std::list<NERK_DEVICE_CHANNEL_PARAM> DeviceChannelItems(const RequestCall &call)
{
    std::list<NERK_DEVICE_CHANNEL_PARAM> devices;
    ReadRecordList(call, [&](svc::Node &record) {
        for (pugi::xml_node item = record.element().child("item"); item; item = item.next_sibling("item"))
            xml_read_device_channel_param(item, devices.emplace_back());
    });
    return devices;
}

} // namespace

void OnSetDeviceChannelParams(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    if (!MayAdminister(call.user.get(), RIGHT_ADMIN_DEVICES)) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed),
                     L"not allowed to set devices' channel parameters");
        return;
    }
    const std::list<NERK_DEVICE_CHANNEL_PARAM> devices = DeviceChannelItems(call);
    if (RefuseTooManyItems(devices.size(), response, userLog))
        return;
    const TVKRESULT status = CDeviceControllerMgr::GetInstance().SetDeviceChannelParams(devices);
    // The row names each device the request set, with the answer's status.
    auto *log = NewUserLog<TUSERLOG<std::list<OpStatTree>>>(userLog);
    for (const auto &device : devices) {
        OpStatTree &step = log->record.emplace_back();
        step.type = device.type;
        step.oid = device.deviceid;
        step.action = L"set channel parameters";
        step.status = status;
    }
    log->status = status;
    NewResponse<CRespon>(response, status);
}

void OnGetDeviceChannelParams(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<NERK_DEVICE_CHANNEL_PARAM> devices = DeviceChannelItems(call);
    if (RefuseTooManyItems(devices.size(), response, userLog))
        return;
    auto &controllers = CDeviceControllerMgr::GetInstance();
    for (auto &device : devices) {
        // A device without a controller answers its channels with no items.
        ControllerPtr controller = controllers.GetOrCreateController(device.deviceid, device.type);
        for (auto &channel : device.params) {
            std::list<std::wstring> names;
            for (const auto &item : channel.value)
                names.push_back(item.oid);
            channel.value.clear();
            if (!controller)
                continue;
            try {
                if (channel.isInput)
                    controller->GetInputParam(channel.channel, channel.channelType, names, channel.value);
                else
                    controller->GetOutputParam(channel.channel, channel.channelType, names, channel.value);
            } catch (...) {
                channel.value.clear(); // a failing plug-in leaves the channel empty
            }
        }
    }
    auto *r = NewResponse<CmdResultDetail<std::list<NERK_DEVICE_CHANNEL_PARAM>>>(response);
    r->record = std::move(devices);
    r->status = MakeMasterResult(kStatusOk);
}

void OnModePreviewStart(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::set<std::wstring> ids;
    svc::Node root;
    if (LoadRequest(call, root))
        xml_read_string_set(root.element(), "record", ids);
    // A mode outside the caller's view is not found, as in its enumerations;
    // applying sorts the windows, so each mode is a copy.
    CallerView view(call.user.get());
    std::vector<ModeRequestItem> items;
    for (const auto &id : ids) {
        std::shared_ptr<MODE_RESOURCE> mode;
        if (view.Sees(RT_MODE, id))
            if (auto found =
                    std::dynamic_pointer_cast<MODE_RESOURCE>(CTVKResourceMgr::GetInstance().GetResource(RT_MODE, id)))
                mode = std::make_shared<MODE_RESOURCE>(*found);
        items.push_back({mode, {}, {}});
    }
    PreviewModes(*call.user, CMultiWall::GetInstance(), items, response, userLog);
}

void OnModePreviewStart2(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    PreviewModesOnWalls(*call.user, CMultiWall::GetInstance(), OptionItems(call), response, userLog);
}

void OnModePreviewApply(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    EndModePreviews(*call.user, CMultiWall::GetInstance(), OptionItems(call), response, userLog);
}

void OnModePreviewApply2(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    EndWallModePreviews(CMultiWall::GetInstance(), OptionItems(call), response, userLog);
}

bool MayLayOutWall(const INNER_ONLINE_USER_RESOURCE *user, const std::wstring &wallId)
{
    if (!user || user->walloption == 2)
        return false;
    if (auto wall = CMultiWall::GetInstance().FindWall(wallId))
        if (auto record = wall->Record())
            return CanOperateDevice(*user, *record, {});
    return user->walloption != 1 || user->wallAreas.empty() || user->wallAreas.count(wallId) != 0;
}

// Each item becomes the message clients show it by, all of one request
// handed to the broadcaster at once; items on walls the caller may not lay
// out are left out.
void OnChangeAirScreenMode(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<std::shared_ptr<svc::NERK_AIR_SCREEN_MODE>> records;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_air_screen_list(record, records); });
    if (RefuseTooManyItems(records.size(), response, userLog))
        return;
    TVKMSG_LIST messages;
    bool refused = false;
    for (const auto &r : records) {
        if (!r)
            continue;
        if (!MayLayOutWall(call.user.get(), r->wallid)) {
            refused = true;
            continue;
        }
        auto param = std::make_shared<NERK_AIR_SCREEN_MODE>();
        param->sceneId = r->sceneId;
        // An air screen without a scene belongs to the first scene the
        // caller entered.
        if (param->sceneId.empty() && call.user && !call.user->idSet2.empty())
            param->sceneId = *call.user->idSet2.begin();
        param->mode = r->mode;
        param->wallid = r->wallid;
        param->name = r->name;
        param->wndrect = r->wndrect;
        auto msg = std::make_unique<MSG_NERK_AIR_SCREEN>();
        msg->param = std::move(param);
        messages.push_back(std::move(msg));
    }
    BroadcastMessages(messages);
    if (refused)
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"no rights on the wall");
}

void OnBroadcastSplitScreen(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::unique_ptr<svc::BASE_SPLITSCREEN_INFOR> info;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_split_screen_info(record, info); });
    if (!info)
        return;
    if (RefuseTooManyItems(info->areas.size(), response, userLog))
        return;
    if (!MayLayOutWall(call.user.get(), info->wallid)) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"no rights on the wall");
        return;
    }
    auto desc = std::make_shared<SPLIT_SCREEN_DESC>();
    desc->wallid = info->wallid;
    desc->splitScreenID = info->splitScreenID;
    desc->topHeightDisable = info->topHeightDisable;
    desc->leftWidthDisable = info->leftWidthDisable;
    desc->rightWidthDisable = info->rightWidthDisable;
    desc->areas = info->areas;
    // The state is kept for the clients that load it later; a failed store
    // does not hold the broadcast back.
    CTVKResourceMgr::GetInstance().UpdateDataInResDB(L"CUSTOM_DATA",
                                                     {{L"SPLIT-SCREEN-" + desc->wallid, SplitScreenStatusText(*desc)}});
    auto msg = std::make_shared<MSG_ADD_SPLITSCEEN>();
    msg->desc = std::move(desc);
    BroadcastMessage(std::move(msg));
}

} // namespace qsv::handlers
