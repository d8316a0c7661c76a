// Pushed-message records: TVKMSG and its classes, one per kind of change the
// master announces on the message connections.
//
// The master builds them (and libraries loaded into it, through its broadcast
// export), the broadcaster writes them as XML bodies (MessageXml.h) and the
// client protocol library reads the same bodies back into the same classes.
// That is why they live here, in the one library both sides link. Each class
// sets its message code in its constructor; a body reader overwrites it from
// the body's "action" attribute. References to other records are shared.
#pragma once

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>

// --- Message codes ------------------------------------------------------------------
// The codes that have a record class or a body of their own; names as the
// vocabulary's message table spells them (TVKMessage2Str).
enum TVK_MESSAGE_CODE : int32_t {
    MESSAGE_USER_LOGIN = 0x10001,
    MESSAGE_USER_LOGOUT = 0x10002,
    MESSAGE_ADD_RESOURCE = 0x10101,
    MESSAGE_MODIFY_RESOURCE = 0x10102,
    MESSAGE_DELETE_RESOURCE = 0x10103,
    MESSAGE_MOVE_RESOURCE = 0x10104,
    MESSAGE_REFRESH_GROUP_RESOURCE = 0x10105,
    MESSAGE_MULTI_ADD_RESOURCE = 0x10106,
    MESSAGE_UPDATE_RESOURCE = 0x10107,
    MESSAGE_UPDATE_SCENE = 0x10108,
    MESSAGE_NERK_AIR_SCREEN = 0x10109,
    MESSAGE_CENTRAL_CONTRAL = 0x1010A,
    MESSAGE_OPEN_WINDOW = 0x10201,
    MESSAGE_MOVE_WINDOW = 0x10202,
    MESSAGE_CLOSE_WINDOW = 0x10203,
    MESSAGE_CHANGE_WINDOW_STYLE = 0x10204,
    MESSAGE_REPLACED_WINDOW = 0x10206,
    MESSAGE_CLEAR_WINDOW = 0x10207,
    MESSAGE_UPDATE_WND_PARAM_FILE = 0x10302,
    MESSAGE_AUDIOVOLUME_CHANGED = 0x10304,
    MESSAGE_WALL_MODEPREVIEW = 0x10305,
    MESSAGE_SIGNAL_ONLINE_STATUS = 0x10503,
    MESSAGE_DEVICE_MONITORING_LIST = 0x10504,
    MESSAGE_DEVICE_CHANNEL_PARAM = 0x10505,
    MESSAGE_KVM = 0x10601,
    MESSAGE_DEVICE_WARN = 0x10901,
    MESSAGE_DEVICE_EVENT = 0x10902,
    MESSAGE_DISKFREEBYTES_NOTENOUGH = 0x10903,
    MESSAGE_DISPLAY_DEVICE_OFFLINE = 0x10904,
    MESSAGE_DISPLAY_DEVICE_ONLINE = 0x10905,
    MESSAGE_WARNCOUNT_OVERFLOW = 0x10906,
    MESSAGE_AUTOPLAN_EXECUTE = 0x10907,
    MESSAGE_3RD_GB28181_PLATFORM_ON_OFFLINE = 0x10908,
    MESSAGE_PDX_POWER_ALL_ON = 0x10909,
    MESSAGE_PDX_POWER_ALL_OFF = 0x10910,
    LED_MSG_DEVICE_SEARCH = 0x20000,
    LED_MSG_DISCONNECT_SENDER = 0x20001,
    LED_MSG_CREATEWALL = 0x20002,
    LED_MSG_DELETEWALL = 0x20003,
    MSG_BROADCAST_ADD_SPILTESCREEN = 0x20005,
    MESSAGE_CREATE_SESSION = 0x30001,
    MESSAGE_DESTROY_SESSION = 0x30002,
    MESSAGE_KVMBOX_INTERFACE_SESSION = 0x40001,
};

// --- Shared payload records ---------------------------------------------------

// A warning as the warning store keeps it and the warning message carries it.
struct STU_WARN_INFO {
    int32_t type = 0; // resource type of the device
    std::wstring device;
    std::wstring time; // UTC "YYYY-MM-DD HH:MM:SS"
    uint32_t warnlevel = 0;
    uint32_t code = 0;
    std::wstring desc;
    bool operator==(const STU_WARN_INFO &) const = default;
};

// An event; a new one has empty texts and all numbers 0.
struct STU_EVENT_INFO {
    std::wstring device;
    std::wstring devid;
    int32_t type = 0;
    uint32_t slot = 0;
    uint32_t code = 0;
    uint32_t id = 0;
    uint32_t exptType = 0; // kept by the store, not carried in the message
    std::wstring desc;
    std::wstring time;
    std::wstring data;
    bool operator==(const STU_EVENT_INFO &) const = default;
};

struct NERK_AIR_SCREEN_MODE {
    std::wstring sceneId;
    std::wstring mode;
    std::wstring wallid;
    std::wstring name;
    TVK_RECT wndrect;
    bool operator==(const NERK_AIR_SCREEN_MODE &) const = default;
};

struct DEVICE_ONLINE_STATUS {
    std::wstring oid;
    int32_t type = 0;
    bool online = false;
    bool operator==(const DEVICE_ONLINE_STATUS &) const = default;
};

struct DEVICE_MONITORING_ENTRY {
    std::wstring oid;
    std::list<TYPED_RESOURCE_LIST> lists;
};

// One mouse or keyboard action on a KVM window.
struct KVM_ITEM {
    std::wstring wallid;
    std::wstring signal;
    std::wstring flag;
    uint32_t handle = 0;
    uint32_t mouseType = 0;
    uint32_t mouseFlag = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t mouseWheel = 0;
    uint32_t keyType = 0;
    uint32_t keyCodeType = 0;
    uint32_t keyVirtualCode = 0;
    uint32_t keyScanCode = 0;
    uint32_t norCo = 0;
    bool operator==(const KVM_ITEM &) const = default;
};

// Split-screen description (COMMAND_BROAD_ADD_SPITESCEERN).
struct SPLIT_SCREEN_DESC {
    std::wstring wallid;
    std::wstring splitScreenID;
    uint32_t topHeightDisable = 0;
    uint32_t leftWidthDisable = 0;
    uint32_t rightWidthDisable = 0;
    std::list<TVK_RECT> areas;
    uint32_t count = 0; // not carried in the message
    bool operator==(const SPLIT_SCREEN_DESC &) const = default;
};

// LED sending boxes and walls.
struct LED_SEARCH_DEVICE {
    int32_t type = 0;
    std::wstring senderId;
    uint64_t recvcardId = 0;
    std::wstring mfcardId;
    std::wstring mac;
    std::wstring ip;
    std::wstring mask;
    std::wstring gateway;
    bool operator==(const LED_SEARCH_DEVICE &) const = default;
};

struct LED_SENDER_LINK {
    std::wstring senderId;
    std::wstring ip;
    uint32_t commChannel = 0;
    bool operator==(const LED_SENDER_LINK &) const = default;
};

struct LED_RECVCARD {
    uint64_t recvcardId = 0;
    uint16_t row = 0;
    uint16_t col = 0;
    LED_SENDER_LINK mainSender;
    LED_SENDER_LINK backupSender;
    bool operator==(const LED_RECVCARD &) const = default;
};

struct LED_WALL_DESC {
    uint32_t number = 0;
    std::wstring name;
    std::wstring mfcardId;
    std::wstring mfcardIp;
    uint16_t rows = 0;
    uint16_t cols = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::list<LED_RECVCARD> recvcards;
    bool operator==(const LED_WALL_DESC &) const = default;
};

struct NERK_REMOTE_INFO {
    std::wstring remoteSigOID;
    std::wstring remoteSigName;
    std::wstring remoteSigSection;
    uint32_t twoDimensionCodeLen = 0;
    std::wstring twoDimensionCodeData;
    bool operator==(const NERK_REMOTE_INFO &) const = default;
};

struct NERK_KVM_INFO {
    uint64_t deviceID = 0;
    uint32_t comCount = 0;
    uint32_t infrareCount = 0;
    uint32_t IOCount = 0;
    bool operator==(const NERK_KVM_INFO &) const = default;
};

struct SCENE_UPDATE_ENTRY {
    std::wstring oid;
    std::list<TYPED_RESOURCE_LIST> lists;
};

// --- Messages ---------------------------------------------------------------------

class PLEXA_API TVKMSG {
public:
    TVKMSG() = default;
    explicit TVKMSG(int32_t messageCode) : code(messageCode) {}
    virtual ~TVKMSG();

    int32_t code = 0;
    bool detail = false;
    uint32_t MsgSendLevel = 0;
};

class PLEXA_API MSG_USER_LOGIN : public TVKMSG {
public:
    MSG_USER_LOGIN();
    ~MSG_USER_LOGIN() override;
    std::shared_ptr<ONLINE_USER_RESOURCE> user;

protected:
    explicit MSG_USER_LOGIN(int32_t messageCode) : TVKMSG(messageCode) {}
};

class PLEXA_API MSG_USER_LOGOUT : public MSG_USER_LOGIN {
public:
    explicit MSG_USER_LOGOUT(int32_t reason = 0); // timelogout: now, UTC
    ~MSG_USER_LOGOUT() override;
    std::wstring timelogout;
    int32_t reason = 0;
};

// 0x10101 added, 0x10102 modified, 0x10107 updated, 0x1010A central control.
class PLEXA_API MSG_RESOURCE : public TVKMSG {
public:
    explicit MSG_RESOURCE(int32_t messageCode);
    ~MSG_RESOURCE() override;
    TVK_RESOURCE_PTR resource;
    std::wstring groupid;
    std::wstring user;
};

class PLEXA_API MSG_RESOURCE_DELETE : public MSG_RESOURCE {
public:
    MSG_RESOURCE_DELETE();
    ~MSG_RESOURCE_DELETE() override;
};

class PLEXA_API MSG_RESOURCE_MOVE : public MSG_RESOURCE {
public:
    MSG_RESOURCE_MOVE();
    ~MSG_RESOURCE_MOVE() override;
    std::wstring newgroupid;
};

class PLEXA_API MSG_REFRESH_GROUP_RESOURCE : public TVKMSG {
public:
    MSG_REFRESH_GROUP_RESOURCE();
    ~MSG_REFRESH_GROUP_RESOURCE() override;
    int32_t type = 0;
    std::wstring groupid;
};

class PLEXA_API MSG_RESOURCE_MULTI_ADD : public TVKMSG {
public:
    MSG_RESOURCE_MULTI_ADD();
    ~MSG_RESOURCE_MULTI_ADD() override;
    TYPED_RESOURCE_LIST_WITH_GROUP list; // its groupid is the message's
    std::wstring user;
};

class PLEXA_API MSG_UPDATE_SCENE : public TVKMSG {
public:
    MSG_UPDATE_SCENE();
    ~MSG_UPDATE_SCENE() override;
    std::wstring user; // the id of the user who changed the scenes
    bool isAdd = true;
    std::list<SCENE_UPDATE_ENTRY> scenes;
};

class PLEXA_API MSG_NERK_AIR_SCREEN : public TVKMSG {
public:
    MSG_NERK_AIR_SCREEN();
    ~MSG_NERK_AIR_SCREEN() override;
    std::shared_ptr<NERK_AIR_SCREEN_MODE> param;
};

class PLEXA_API MSG_WND : public TVKMSG {
public:
    ~MSG_WND() override;
    std::wstring oid; // the wall
    uint32_t handle = 0;

protected:
    explicit MSG_WND(int32_t messageCode) : TVKMSG(messageCode) {}
};

class PLEXA_API MSG_MOVE_WND : public MSG_WND {
public:
    MSG_MOVE_WND();
    ~MSG_MOVE_WND() override;
    TVK_RECT wndrect;
    std::list<WND_SPATH_NODE> spathroad;
};

class PLEXA_API MSG_CLOSE_WND : public MSG_WND {
public:
    MSG_CLOSE_WND();
    ~MSG_CLOSE_WND() override;
    std::wstring groupid;
    int32_t type = 0; // window type of the closed window
};

class PLEXA_API MSG_CHANGE_WND_STYLE : public MSG_WND {
public:
    MSG_CHANGE_WND_STYLE();
    ~MSG_CHANGE_WND_STYLE() override;
    uint32_t style = 0;
    uint32_t mask = 0;
};

class PLEXA_API MSG_UPDATE_WND_PARAM_FILE : public MSG_WND {
public:
    MSG_UPDATE_WND_PARAM_FILE();
    ~MSG_UPDATE_WND_PARAM_FILE() override;
    std::wstring paramfile;
};

class PLEXA_API MSG_AUDIO_VOLUME_CHANGED : public MSG_WND {
public:
    MSG_AUDIO_VOLUME_CHANGED();
    ~MSG_AUDIO_VOLUME_CHANGED() override;
    uint16_t AudioOutVolume = 0;
};

class PLEXA_API MSG_OPEN_WND : public TVKMSG {
public:
    MSG_OPEN_WND();
    ~MSG_OPEN_WND() override;
    std::wstring oid; // the wall
    std::shared_ptr<TVK_WINDOW> window;

protected:
    explicit MSG_OPEN_WND(int32_t messageCode) : TVKMSG(messageCode) {}
};

class PLEXA_API MSG_REPLACED_WND : public MSG_OPEN_WND {
public:
    MSG_REPLACED_WND();
    ~MSG_REPLACED_WND() override;
    std::wstring replacedid;
};

class PLEXA_API MSG_CLEAR_WND : public TVKMSG {
public:
    MSG_CLEAR_WND();
    ~MSG_CLEAR_WND() override;
    std::wstring oid;
    std::set<int32_t> types; // window types
};

class PLEXA_API MSG_WALL_MODE_PREVIEW : public TVKMSG {
public:
    MSG_WALL_MODE_PREVIEW();
    ~MSG_WALL_MODE_PREVIEW() override;
    std::wstring wallid;
    bool flag = false;
};

class PLEXA_API MSG_DEVICE_ONLINE_STATUS : public TVKMSG {
public:
    MSG_DEVICE_ONLINE_STATUS();
    ~MSG_DEVICE_ONLINE_STATUS() override;
    std::shared_ptr<DEVICE_ONLINE_STATUS> single; // may be null
    std::list<std::shared_ptr<DEVICE_ONLINE_STATUS>> list;
};

class PLEXA_API MSG_DEVICE_MONITORING_LIST : public TVKMSG {
public:
    MSG_DEVICE_MONITORING_LIST();
    ~MSG_DEVICE_MONITORING_LIST() override;
    std::list<std::shared_ptr<DEVICE_MONITORING_ENTRY>> list;
};

class PLEXA_API MSG_NERK_CHANNEL_PARAM : public TVKMSG {
public:
    MSG_NERK_CHANNEL_PARAM();
    ~MSG_NERK_CHANNEL_PARAM() override;
    std::shared_ptr<NERK_DEVICE_CHANNEL_PARAM> param;
};

class PLEXA_API MSG_KVM : public TVKMSG {
public:
    MSG_KVM();
    ~MSG_KVM() override;
    std::list<std::shared_ptr<KVM_ITEM>> list;
};

class PLEXA_API MSG_WARN_INFO : public TVKMSG {
public:
    MSG_WARN_INFO();
    ~MSG_WARN_INFO() override;
    std::shared_ptr<STU_WARN_INFO> info;
};

class PLEXA_API MSG_EVENT_INFO : public TVKMSG {
public:
    MSG_EVENT_INFO();
    ~MSG_EVENT_INFO() override;
    std::shared_ptr<STU_EVENT_INFO> info;
};

class PLEXA_API MSG_DISKFREEBYTES_NOTENOUGH : public TVKMSG {
public:
    MSG_DISKFREEBYTES_NOTENOUGH();
    ~MSG_DISKFREEBYTES_NOTENOUGH() override;
};

// 0x10904 offline, 0x10905 online; body: common attributes only.
class PLEXA_API DISPLAY_DEVICE_ON_OFFLINE_MSG : public TVKMSG {
public:
    explicit DISPLAY_DEVICE_ON_OFFLINE_MSG(bool online);
    ~DISPLAY_DEVICE_ON_OFFLINE_MSG() override;
    std::wstring device;
    std::wstring text;
    std::list<std::wstring> entries;
};

class PLEXA_API MSG_WARNCOUNTOVERFLOW : public TVKMSG {
public:
    MSG_WARNCOUNTOVERFLOW();
    ~MSG_WARNCOUNTOVERFLOW() override;
    int32_t count = 0;
};

class PLEXA_API MSG_AUTOPLAN_SERVEREXCUTE : public TVKMSG {
public:
    MSG_AUTOPLAN_SERVEREXCUTE();
    ~MSG_AUTOPLAN_SERVEREXCUTE() override;
    std::wstring name;
    std::wstring starttime;
};

class PLEXA_API GB28181_PLATFORM_ON_OFFLINE_MSG : public TVKMSG {
public:
    GB28181_PLATFORM_ON_OFFLINE_MSG();
    ~GB28181_PLATFORM_ON_OFFLINE_MSG() override;
    std::wstring ResID;
    bool bOnline = false;
    std::wstring Time;
};

// 0x10909 when switchState is 1, else 0x10910; body: common attributes only.
class PLEXA_API MSG_PDX_POWER_ALL_SWITCH : public TVKMSG {
public:
    explicit MSG_PDX_POWER_ALL_SWITCH(int32_t switchState);
    ~MSG_PDX_POWER_ALL_SWITCH() override;
    std::wstring device;
    std::wstring time; // UTC of the switch
};

// LED messages: the value type picks the code.
template <class T> class PLEXA_API TVKLED_MSG : public TVKMSG {
public:
    explicit TVKLED_MSG(int32_t messageCode) : TVKMSG(messageCode) {}
    T value{};
};
using LED_DEVICE_SEARCH_MSG = TVKLED_MSG<LED_SEARCH_DEVICE>; // 0x20000
using LED_DISCONNECT_SENDER_MSG = TVKLED_MSG<std::wstring>;  // 0x20001
using LED_CREATEWALL_MSG = TVKLED_MSG<LED_WALL_DESC>;        // 0x20002
using LED_DELETEWALL_MSG = TVKLED_MSG<uint32_t>;             // 0x20003

class PLEXA_API MSG_ADD_SPLITSCEEN : public TVKMSG {
public:
    MSG_ADD_SPLITSCEEN();
    ~MSG_ADD_SPLITSCEEN() override;
    std::shared_ptr<SPLIT_SCREEN_DESC> desc;
};

class PLEXA_API MSG_NERK_CREATE_SESSION : public TVKMSG {
public:
    MSG_NERK_CREATE_SESSION();
    ~MSG_NERK_CREATE_SESSION() override;
    uint16_t errorCode = 0;
    std::wstring sessionId;
    uint16_t remoteNum = 0;
    std::list<NERK_REMOTE_INFO> remoteInfo;
};

class PLEXA_API MSG_NERK_DESTROY_SESSION : public TVKMSG {
public:
    MSG_NERK_DESTROY_SESSION();
    ~MSG_NERK_DESTROY_SESSION() override;
    uint16_t errorCode = 0;
    std::wstring sessionId;
};

class PLEXA_API MSG_NERK_KVMCTRLINTERFACE : public TVKMSG {
public:
    MSG_NERK_KVMCTRLINTERFACE();
    ~MSG_NERK_KVMCTRLINTERFACE() override;
    std::wstring deviceid;
    std::list<NERK_KVM_INFO> kvmInfo;
};

using TVKMSG_PTR = std::unique_ptr<TVKMSG>;

// An empty record of the class that carries `code`. A code of the message
// table without a class of its own gives a plain TVKMSG with that code; a
// code outside the table gives a plain TVKMSG with code 0, as a client's
// default record starts (its code comes from the body, if anywhere). Never
// null.
PLEXA_API TVKMSG_PTR CreateMessageRecord(int32_t code);
