// Readers of the device-side requests: scenes and air screens, KVM events,
// operators' user data, sub-centre resource lists, the device list of the
// version-status query, device/echo/preview lists (cube queries, echo
// switches, online states, monitoring, cube loops, matrix switching, echo
// starts, previews), device sessions and central-control states.
#pragma once

#include <QSV_ServiceCodecs/CodecCore.h>
#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <QSV_ResourceRecords/ResourceBase.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace svc {

// ---------------------------------------------------------------- scenes, KVM, user data

struct SCENE_RESOURCE_PARAM {
    std::wstring oid;
    TVK_RESOURCE_LIST resource; // headers
};

struct NERK_AIR_SCREEN_MODE {
    std::wstring sceneId;
    std::wstring mode;
    std::wstring wallid;
    std::wstring name;
    TVK_RECT wndrect;
};

struct KVM {
    std::wstring wallid;
    std::wstring signal;
    std::wstring flag;
    uint32_t handle = 0xFFFFFFFFu;
    uint32_t mouseType = 512; // the mouse-move message
    uint32_t mouseFlag = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t mouseWheel = 0;
    uint32_t keyType = 0;
    uint32_t keyCodeType = 0;
    uint32_t keyVirtualCode = 0;
    uint32_t keyScanCode = 0;
    uint32_t norCo = 0;
};

struct SUBCENTER_RESOURCE {
    std::wstring name;
    int32_t type = 0;
};

// 0x1019: the "oid" attribute of each item.
PLEXA_API void xml_read_scene_id_list(Node &element, std::list<std::wstring> &ids);
PLEXA_API void xml_read_scene_resource_list(Node &element, std::list<SCENE_RESOURCE_PARAM> &list);
PLEXA_API void xml_read_air_screen_list(Node &element, std::list<std::shared_ptr<NERK_AIR_SCREEN_MODE>> &list);
PLEXA_API void xml_read_kvm_list(Node &element, std::list<std::shared_ptr<KVM>> &list);
// 0x9003, 0x9004 items: "oid" and "data" (nested XML printed, or text).
PLEXA_API void xml_read_user_data_list(Node &element, std::list<USER_CUSTOM_DATA> &list);
// 0x9005 items: each text, separately allocated.
PLEXA_API void xml_read_user_data_names(Node &element, std::list<std::unique_ptr<std::wstring>> &names);
// The request root's "table" (attributes "name", "match") and its "record"
// child: a node on that "record" for the list readers above.
PLEXA_API Node xml_read_user_data_table(Node &root, std::wstring &table, bool &match);
PLEXA_API void xml_read_subcenter_list(Node &element, std::list<SUBCENTER_RESOURCE> &list);
// 0x5008: "wallid", "flag" and the "device" items of "record".
PLEXA_API void xml_read_version_status_request(Node &record, std::wstring &wallid, std::wstring &flag,
                                               std::list<DEVICE_OPTION_PARAM> &devices);

// ---------------------------------------------------------------- device, echo, preview lists

struct CUBE_QUERY_ENTRY {
    std::wstring oid;
    std::list<TVK_POINT> lsp;
};

struct ECHO_SWITCH_ENTRY {
    std::wstring wallid;
    bool Hd = false;
};

struct DEVICE_ONLINE_STATUS {
    std::wstring oid;
    int32_t type = 3; // RT_SIGNAL; a request item without "type" reads 0
    bool status = true;
};

struct MONITORING_ENTRY {
    std::wstring oid;
    TVK_RESOURCE_LIST device;
};

struct WALL_CUBELOOP_ENTRY {
    std::wstring oid;
    std::list<CUBELOOP_PTR> cube;
};

struct MATRIX_SWITCH_ENTRY {
    std::wstring oid;
    uint32_t inport = 0;
    std::list<uint32_t> outport;
};

struct ECHO_START_ENTRY {
    int32_t type = 0;
    std::wstring oid;
    bool highResolution = false;
};

struct PREVIEW_ENTRY {
    std::wstring oid;
    std::wstring groupid;
    bool highResolution = false;
    bool monopolize = false;
};

PLEXA_API void xml_read_cube_query_list(Node &element, std::list<CUBE_QUERY_ENTRY> &list);
PLEXA_API void xml_read_echo_switch_list(Node &element, std::list<ECHO_SWITCH_ENTRY> &list);
PLEXA_API void xml_read_online_status_list(Node &element, std::list<std::shared_ptr<DEVICE_ONLINE_STATUS>> &list);
PLEXA_API void xml_read_monitoring_list(Node &element, std::list<MONITORING_ENTRY> &list);
PLEXA_API void xml_read_cube_loop_list(Node &element, std::list<WALL_CUBELOOP_ENTRY> &list);
PLEXA_API void xml_read_matrix_switch_list(Node &element, std::list<MATRIX_SWITCH_ENTRY> &list);
PLEXA_API void xml_read_echo_start_list(Node &element, std::list<ECHO_START_ENTRY> &list);
PLEXA_API void xml_read_preview_list(Node &element, std::list<PREVIEW_ENTRY> &list);

// ---------------------------------------------------------------- sessions, central control

struct SESSION_PARAM {
    std::wstring devId;
    int32_t type = 0;
    uint16_t remoteNum = 0;
    std::wstring sessionID;
    std::wstring audioSignalID;
};

struct SIGNAL_PAIR {
    std::wstring remoteSigOID;
    std::wstring tvkSigOID;
};

struct SESSION_VIDEO_PARAM {
    std::wstring devId;
    int32_t type = 0;
    std::wstring sessionID;
    uint16_t remoteNum = 0;
    std::list<SIGNAL_PAIR> params;
};

struct CENTRAL_CTRL_ITEM {
    std::wstring oid;
    uint32_t channel = 0xFFFFFFFFu;
    std::wstring name;
    int32_t action = 0;
    int32_t value = 0;
};

struct CENTRAL_CTRL_STATE {
    std::wstring oid;
    std::vector<CENTRAL_CTRL_ITEM> screen;
    std::vector<CENTRAL_CTRL_ITEM> light;
    std::vector<CENTRAL_CTRL_ITEM> volume;
    std::vector<CENTRAL_CTRL_ITEM> AC;
    std::vector<CENTRAL_CTRL_ITEM> curtain;
};

PLEXA_API void xml_read_session_param(Node &record, SESSION_PARAM &param);
PLEXA_API void xml_read_session_video_param(Node &record, SESSION_VIDEO_PARAM &param);
PLEXA_API void xml_read_central_ctrl_state(Node &record, CENTRAL_CTRL_STATE &state);

} // namespace svc
