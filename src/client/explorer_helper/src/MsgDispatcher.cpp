// The handlers of the pushed messages: check the record's class, build the
// event's input, raise the event once. Inputs live only during the raise, so
// listeners copy what they keep.
#include "MsgDispatcher_p.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>

namespace {

void Raise(const GUID &event, void *in, std::int32_t inSize)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.sender = &CORE_SENDER_GUID;
    e.in = in;
    e.inSize = inSize;
    InvokeTVKEvent(&e); // a blocked bus drops the event; nothing retries
}

// The message as a one-element list.
template <class Record, const GUID &Event> void AsList(CMsgDispacher &, const std::shared_ptr<TVKMSG> &m)
{
    if (!dynamic_cast<const Record *>(m.get()))
        return;
    TVKMSG_LIST list{m};
    Raise(Event, &list, std::int32_t(sizeof list));
    list.clear();
}

// The record itself.
template <class Record, const GUID &Event> void AsRecord(CMsgDispacher &, const std::shared_ptr<TVKMSG> &m)
{
    auto *r = dynamic_cast<Record *>(m.get());
    if (!r)
        return;
    const std::shared_ptr<TVKMSG> hold = m;
    Raise(Event, r, std::int32_t(sizeof(Record)));
}

template <class Record, const GUID &Event> void AsUser(CMsgDispacher &, const std::shared_ptr<TVKMSG> &m)
{
    auto *r = dynamic_cast<Record *>(m.get());
    if (!r)
        return;
    USER_EVENT_DATA data;
    data.user = r->user;
    if constexpr (std::is_same_v<Record, MSG_USER_LOGOUT>)
        data.reason = MapLogoutReason(r->reason);
    Raise(Event, &data, std::int32_t(sizeof data));
}

// The message's shared pointer to its info record; nothing without one.
template <class Record, const GUID &Event> void AsInfo(CMsgDispacher &, const std::shared_ptr<TVKMSG> &m)
{
    auto *r = dynamic_cast<Record *>(m.get());
    if (!r || !r->info)
        return;
    const std::shared_ptr<TVKMSG> hold = m;
    Raise(Event, &r->info, std::int32_t(sizeof r->info));
}

void DiskSpaceLow(CMsgDispacher &, const std::shared_ptr<TVKMSG> &) { Raise(EVENT_DISK_SPACE_LOW, nullptr, 0); }

// The master sends the display-unit status message as its header alone: the
// event says that a unit's status changed and carries no input.
constexpr std::int32_t kCubeStatusMessage = 0x10501;
void CubeStatus(CMsgDispacher &, const std::shared_ptr<TVKMSG> &) { Raise(EVENT_DEVICE_STATUS, nullptr, 0); }

void WarnCountOverflow(CMsgDispacher &, const std::shared_ptr<TVKMSG> &m)
{
    auto *r = dynamic_cast<MSG_WARNCOUNTOVERFLOW *>(m.get());
    if (!r)
        return;
    // The count travels in the input pointer itself.
    Raise(EVENT_WARN_COUNT_OVERFLOW, reinterpret_cast<void *>(std::intptr_t(r->count)), 0);
}

// The plan's name and start time: two wide strings, name first.
void AutoplanExecuted(CMsgDispacher &, const std::shared_ptr<TVKMSG> &m)
{
    auto *r = dynamic_cast<MSG_AUTOPLAN_SERVEREXCUTE *>(m.get());
    if (!r)
        return;
    const std::shared_ptr<TVKMSG> hold = m;
    Raise(EVENT_AUTOPLAN_EXECUTED, &r->name, std::int32_t(2 * sizeof(std::wstring)));
}

// Sessions are decoded but raise nothing.
void Ignore(CMsgDispacher &, const std::shared_ptr<TVKMSG> &) {}

} // namespace

std::int32_t MapLogoutReason(std::int32_t serverReason)
{
    switch (serverReason) {
    case 1: return 1;
    case 2: return 4;
    case 3: return 5;
    case 4: return 6;
    case 5: return 7;
    default: return 0;
    }
}

void CMsgDispacher::RegisterHandlers()
{
    handlers_[MESSAGE_USER_LOGIN] = &AsUser<MSG_USER_LOGIN, EVENT_USER_LOGIN>;
    handlers_[MESSAGE_USER_LOGOUT] = &AsUser<MSG_USER_LOGOUT, EVENT_USER_LOGOUT>;
    handlers_[MESSAGE_ADD_RESOURCE] = &AsList<MSG_RESOURCE, EVENT_RESOURCE_ADDED>;
    handlers_[MESSAGE_UPDATE_RESOURCE] = &AsList<MSG_RESOURCE, EVENT_RESOURCE_UPDATED>;
    handlers_[MESSAGE_MODIFY_RESOURCE] = &AsList<MSG_RESOURCE, EVENT_RESOURCE_MODIFIED>;
    handlers_[MESSAGE_DELETE_RESOURCE] = &AsList<MSG_RESOURCE_DELETE, EVENT_RESOURCE_DELETED>;
    handlers_[MESSAGE_MOVE_RESOURCE] = &AsList<MSG_RESOURCE_MOVE, EVENT_RESOURCE_MOVED>;
    handlers_[MESSAGE_OPEN_WINDOW] = &AsList<MSG_OPEN_WND, EVENT_WND_OPENED>;
    handlers_[MESSAGE_MOVE_WINDOW] = &AsList<MSG_MOVE_WND, EVENT_WND_MOVED>;
    handlers_[MESSAGE_CLOSE_WINDOW] = &AsList<MSG_CLOSE_WND, EVENT_WND_CLOSED>;
    handlers_[MESSAGE_REPLACED_WINDOW] = &AsList<MSG_REPLACED_WND, EVENT_WND_REPLACED>;
    handlers_[MESSAGE_CLEAR_WINDOW] = &AsList<MSG_CLEAR_WND, EVENT_WALL_CLEARED>;
    handlers_[MESSAGE_DEVICE_WARN] = &AsInfo<MSG_WARN_INFO, EVENT_DEVICE_WARN>;
    handlers_[MESSAGE_DEVICE_EVENT] = &AsInfo<MSG_EVENT_INFO, EVENT_DEVICE_EVENT>;
    handlers_[MESSAGE_DISKFREEBYTES_NOTENOUGH] = &DiskSpaceLow;
    handlers_[kCubeStatusMessage] = &CubeStatus;
    handlers_[MESSAGE_WARNCOUNT_OVERFLOW] = &WarnCountOverflow;
    handlers_[MESSAGE_CHANGE_WINDOW_STYLE] = &AsList<MSG_CHANGE_WND_STYLE, EVENT_WND_STYLE_CHANGED>;
    handlers_[MESSAGE_UPDATE_WND_PARAM_FILE] = &AsList<MSG_UPDATE_WND_PARAM_FILE, EVENT_WND_PARAM_FILE_UPDATED>;
    handlers_[MESSAGE_SIGNAL_ONLINE_STATUS] = &AsRecord<MSG_DEVICE_ONLINE_STATUS, EVENT_DEVICE_ONLINE_STATUS>;
    handlers_[MESSAGE_AUTOPLAN_EXECUTE] = &AutoplanExecuted;
    handlers_[MESSAGE_AUDIOVOLUME_CHANGED] = &AsList<MSG_AUDIO_VOLUME_CHANGED, EVENT_AUDIO_VOLUME_CHANGED>;
    handlers_[MESSAGE_3RD_GB28181_PLATFORM_ON_OFFLINE] =
        &AsRecord<GB28181_PLATFORM_ON_OFFLINE_MSG, EVENT_GB28181_PLATFORM_STATE>;
    handlers_[MSG_BROADCAST_ADD_SPILTESCREEN] = &AsRecord<MSG_ADD_SPLITSCEEN, EVENT_SPLIT_SCREEN_ADDED>;
    handlers_[MESSAGE_WALL_MODEPREVIEW] = &AsRecord<MSG_WALL_MODE_PREVIEW, EVENT_WALL_MODE_PREVIEW>;
    handlers_[MESSAGE_UPDATE_SCENE] = &AsList<MSG_UPDATE_SCENE, EVENT_SCENE_UPDATED>;
    handlers_[MESSAGE_CREATE_SESSION] = &Ignore;
    handlers_[MESSAGE_DESTROY_SESSION] = &Ignore;
    handlers_[MESSAGE_KVMBOX_INTERFACE_SESSION] = &AsRecord<MSG_NERK_KVMCTRLINTERFACE, EVENT_KVMBOX_SESSION>;
    handlers_[MESSAGE_CENTRAL_CONTRAL] = &AsList<MSG_RESOURCE, EVENT_CENTRAL_CONTROL>;
    handlers_[LED_MSG_DEVICE_SEARCH] = &AsRecord<LED_DEVICE_SEARCH_MSG, EVENT_LED_DEVICE_SEARCH_RESULT>;
    handlers_[LED_MSG_DISCONNECT_SENDER] = &AsRecord<LED_DISCONNECT_SENDER_MSG, EVENT_LED_SENDER_DISCONNECTED>;
    handlers_[LED_MSG_CREATEWALL] = &AsRecord<LED_CREATEWALL_MSG, EVENT_LED_WALL_CREATED>;
    handlers_[LED_MSG_DELETEWALL] = &AsRecord<LED_DELETEWALL_MSG, EVENT_LED_WALL_DELETED>;
}

void CMsgDispacher::Dispatch(std::shared_ptr<TVKMSG> *message)
{
    if (!message || !*message)
        return;
    auto it = handlers_.find((*message)->code);
    if (it == handlers_.end())
        return;
    it->second(*this, *message);
}
