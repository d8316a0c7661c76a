// The echo, preview and PTZ handlers (see echo_handlers.h).
#include "echo_handlers.h"

#include "codec_bridge.h"
#include "handlers.h"

#include "device_controller_mgr.h"
#include "multi_wall.h"
#include "preview_wall.h"
#include "ptz_control_mgr.h"
#include "text_p.h"
#include "wall_joined.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_DeviceControl/PtzPlugin.h>
#include <QSV_ResourceMgr/ResDB.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <QSV_ServiceCodecs/WindowRequests.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <algorithm>
#include <set>

namespace qsv::handlers {

namespace {

// The answers' lists, written as one "item" per entry under "record".
struct EchoList {
    std::list<svc::ECHO_INFO> list;
};
struct PreviewUrlList {
    std::list<svc::PREVIEW_URL> list;
};

void xml_write_record_value(pugi::xml_node e, const EchoList &v)
{
    svc::Node n(e, 1);
    svc::xml_write_echo_info_list(n, v.list);
}
void xml_write_record_value(pugi::xml_node e, const PreviewUrlList &v)
{
    svc::Node n(e, 1);
    svc::xml_write_preview_url_list(n, v.list);
}

constexpr std::uint32_t kStatusNoSuchWindow = 0x3001;
constexpr std::uint32_t kStatusNoController = 0x3008;
constexpr int kOutputIpVideo = 3; // SO_IPVIDEO

svc::Node RecordOf(const RequestCall &call, svc::Node &root)
{
    if (!LoadRequest(call, root))
        return {};
    return root.child(L"record");
}

// A linked system's signal: its database starts the echo when it can.
TVKRESULT StartLinkedEcho(const svc::ECHO_START_ENTRY &item, OpStatTree &log, svc::ECHO_INFO &echo)
{
    CResDBPtr db = CTVKResourceMgr::GetInstance().GetResDBForID(INTER_SYSTEM_PREFIX);
    if (!db)
        return 0;
    auto fn = db->Fn<PFN_DllStartEcho>(kDllStartEcho);
    if (!fn)
        return MakeMasterResult(kStatusOk);
    try {
        return fn(item.type, &item.oid, &log, &echo);
    } catch (...) {
        return MakeMasterResult(kStatusAnyFailed);
    }
}

// Whether the caller may steer the signal: steering a camera takes the
// caller's own right on it (its signal list); seeing it in a window of a wall
// the caller uses is enough only to watch it. An id that names no signal is
// not a camera this check is about.
bool MaySteer(CallerView &view, const std::wstring &oid)
{
    if (oid.empty() || !CTVKResourceMgr::GetInstance().GetResource(RT_SIGNAL, oid))
        return true;
    return view.Sees(RT_SIGNAL, oid);
}

// The PTZ targets of a window: the source of every hop of its road, with the
// hop's routed channels as the entries tried when the source has no plug-in.
std::list<devctl::PtzTarget> PtzTargetsOf(const TVK_WINDOW &window)
{
    std::list<devctl::PtzTarget> targets;
    for (const auto &hop : window.spathroad) {
        devctl::PtzTarget t;
        t.type = hop.src.type;
        t.signalId = hop.src.oid;
        t.channel = static_cast<int>(hop.src.channel);
        for (const auto &r : hop.routing)
            t.subEntries.push_back({r.type, r.oid, static_cast<int>(r.inport), {}});
        targets.push_back(std::move(t));
    }
    return targets;
}

} // namespace

void OnStartEcho(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    std::list<svc::ECHO_START_ENTRY> items;
    if (svc::Node record = RecordOf(call, root))
        svc::xml_read_echo_start_list(record, items);
    if (RefuseTooManyItems(items.size(), response, userLog))
        return;
    auto *answer = NewResponse<CmdResultDetail<EchoList>>(response);
    auto *log = NewUserLog<TUSERLOG<std::list<OpStatTree>>>(userLog);
    answer->record.list.resize(items.size());
    log->record.resize(items.size());
    bool anyFailed = false;
    auto entry = answer->record.list.begin();
    auto logEntry = log->record.begin();
    for (const auto &item : items) {
        const TVKRESULT r = IsLinkedId(item.oid)
                                ? StartLinkedEcho(item, *logEntry, *entry)
                                : CPreviewWall::GetInstance().StartEcho(*call.user, item, *entry, *logEntry);
        anyFailed = anyFailed || ResultFailed(r);
        ++entry;
        ++logEntry;
    }
    answer->status = log->status = MakeMasterResult(anyFailed ? kStatusAnyFailed : kStatusOk);
}

void OnOpenPreview(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    std::list<svc::PREVIEW_ENTRY> items;
    if (svc::Node record = RecordOf(call, root))
        svc::xml_read_preview_list(record, items);
    auto *answer = NewResponse<CmdResultDetail<PreviewUrlList>>(response);
    std::list<WndOpResultTreePtr> scratch;
    answer->status = CPreviewWall::GetInstance().OpenPreview(*call.user, items, answer->record.list, scratch);
    // The row names each signal the request asked a preview of, with the
    // answer's status.
    auto *log = NewUserLog<TUSERLOG<std::list<OpStatTree>>>(userLog);
    for (const auto &item : items) {
        OpStatTree &step = log->record.emplace_back();
        step.type = RT_SIGNAL;
        step.oid = item.oid;
        step.action = L"open preview";
        step.status = answer->status;
    }
    log->status = answer->status;
}

void OnClosePreview(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    CLOSE_WND_PARAM what;
    if (svc::Node record = RecordOf(call, root))
        svc::xml_read_close_wnd_param(record, what);
    std::list<WndOpResultTreePtr> scratch;
    UserLogStep step(userLog, RT_WALL, what.oid, L"close preview windows");
    NewResponse<CRespon>(
        response, step.Done(CPreviewWall::GetInstance().CloseWnd(*call.user, SelectionOf(what), what.force, scratch)));
}

void OnPtzControl(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    svc::Node root;
    svc::PTZ_CONTROL_PARAM p;
    if (svc::Node record = RecordOf(call, root))
        svc::xml_read_ptz_control_param(record, p);
    const devctl::PtzCommand command{p.action, p.speed, p.index, p.stop};

    TVKRESULT result = 0;
    CallerView view(call.user.get());
    if (p.handle == 0xFFFFFFFFu && !p.id.empty() && !MaySteer(view, p.id)) {
        result = MakeMasterResult(kStatusNotAllowed);
    } else if (p.handle == 0xFFFFFFFFu && !p.id.empty()) {
        // A camera addressed directly: its device controller first, then, for
        // an IP camera, the PTZ plug-in of its model.
        devctl::DeviceRequest request{0x3016, p.id, FromUtf16(call.Body()), {}};
        auto controller = CDeviceControllerMgr::GetInstance().GetController(p.id);
        try {
            result = controller ? controller->PtzControl(request) : MakeMasterResult(kStatusNoController);
        } catch (...) {
            result = MakeMasterResult(kStatusNoController);
        }
        if (ResultFailed(result) && p.output == kOutputIpVideo)
            result = CPTZControlMgr::GetInstance().PTZControlNoChannel({command, p.id, p.output});
    } else {
        // A window addressed: the camera of its road, on a wall or else on
        // the preview wall. A window nobody holds is reported as such: a
        // success would tell the operator the camera moved.
        TVK_WINDOW window;
        if (CMultiWall::GetInstance().FindWnd(p.handle, window) ||
            CPreviewWall::GetInstance().FindWnd(p.handle, window)) {
            // Every signal of the window's road is one the caller may steer.
            const bool mayAll = std::all_of(window.spathroad.begin(), window.spathroad.end(),
                                            [&](const WND_SPATH_NODE &hop) { return MaySteer(view, hop.src.oid); });
            result = mayAll ? CPTZControlMgr::GetInstance().PTZControl(command, PtzTargetsOf(window))
                            : MakeMasterResult(kStatusNotAllowed);
        } else {
            result = MakeMasterResult(kStatusNoSuchWindow);
        }
    }
    NewResponse<CmdResultDetail<std::wstring>>(response, result);
    NewUserLog<INNER_USERLOG>(userLog)->status = result;
}

} // namespace qsv::handlers
