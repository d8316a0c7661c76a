// Readers of the window requests: the window entries inside a wall item
// (move, replace, polling, style, cube loop), the close, PTZ, processor
// switch/power and device-status records, the per-wall request lists of the
// window and mode commands, the channel and device references shared by the
// option commands, and the split-screen record.
//
// Window handles are unsigned on the wire: a negative number reads as 0 and
// a missing "handle" keeps all bits set. The window records of the shared
// library hold their handle in a signed field; its bits are the same.
#pragma once

#include <QSV_ServiceCodecs/CodecCore.h>

#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <list>
#include <memory>
#include <string>
#include <utility>

namespace svc {

// ---------------------------------------------------------------- window entries

struct INNER_SET_WND_POLLING_PARAM {
    uint32_t handle = 0xFFFFFFFFu;
    bool enablePause = false; // "enable-pause"
    bool pollingStop = false; // "polling-stop"
    std::list<WND_POLLING_INFO> pollingWndInfo;
};

struct WND_STYLE_ENTRY {
    uint32_t handle = 0xFFFFFFFFu;
    uint32_t style = 0;
    uint32_t mask = 0;
};

struct CUBELOOP {
    std::wstring oid;
    uint32_t loop = 0;
    uint32_t channel = 0;
};
using CUBELOOP_PTR = std::shared_ptr<CUBELOOP>;

PLEXA_API void xml_read_move_wnd_param(Node &item, INNER_MOVE_WND_PARAM &param);
PLEXA_API void xml_read_move_wnd_items(Node &element, std::list<INNER_MOVE_WND_PARAM> &list);
PLEXA_API void xml_read_replaced_wnd_param(Node &item, INNER_REPLACED_WND_PARAM &param);
PLEXA_API void xml_read_replaced_wnd_items(Node &element, std::list<INNER_REPLACED_WND_PARAM> &list);
PLEXA_API void xml_read_wnd_polling_items(Node &element, std::list<INNER_SET_WND_POLLING_PARAM> &list);
PLEXA_API void xml_read_wnd_style_items(Node &element, std::list<WND_STYLE_ENTRY> &list);
PLEXA_API void xml_read_cube_loop_items(Node &element, std::list<CUBELOOP_PTR> &list);

// ---------------------------------------------------------------- preview, PTZ, processors

struct PTZ_CONTROL_PARAM {
    uint32_t handle = 0xFFFFFFFFu;
    int32_t action = 0;
    int32_t speed = 0;
    int32_t index = 0;
    bool stop = false;
    std::wstring id;
    int32_t output = 0;
};

struct SWITCH_PROC_PARAM {
    std::wstring handle; // the wall
    int32_t action = 0;
    std::wstring wallMainMode;
    std::wstring wallBakMode;
};

struct PROC_POWER_PARAM {
    std::wstring oid;
    std::wstring model;
    int32_t action = 0;
};

// 0x3015 record, and each item of 0x3003 (the shared library's reader).
PLEXA_API void xml_read_close_wnd_param(Node &element, CLOSE_WND_PARAM &param);
PLEXA_API void xml_read_ptz_control_param(Node &element, PTZ_CONTROL_PARAM &param);
PLEXA_API void xml_read_switch_proc_list(Node &element, std::list<SWITCH_PROC_PARAM> &list);
PLEXA_API void xml_read_wall_status_query(Node &element, std::list<std::wstring> &walls);
PLEXA_API void xml_read_proc_power_list(Node &element, std::list<PROC_POWER_PARAM> &list);
// 0xA0B1: device-base records (header, "model", "disp-model", "ctrlstring").
PLEXA_API void xml_read_device_base_list(Node &element, std::list<std::shared_ptr<BASE_DEVICE_RESOURCE>> &list);
// 0xA0B0: headers under "record"/"param".
PLEXA_API void xml_read_online_status_query(Node &record, TVK_RESOURCE_LIST &list);

// ---------------------------------------------------------------- channel and device references

class PLEXA_API ENUM_CHANNEL_XML_PROPERTY_PARAM {
public:
    virtual ~ENUM_CHANNEL_XML_PROPERTY_PARAM();
    std::wstring oid;
    int32_t type = 0;
    uint32_t channel = 0xFFFFFFFFu;
    uint32_t handle = 0xFFFFFFFFu;
};

PLEXA_API void xml_read_channel_param(Node &element, ENUM_CHANNEL_XML_PROPERTY_PARAM &param);
// 0x4001: "record"/"device"/"item", one owned record per item.
PLEXA_API void xml_read_channel_param_list(Node &record,
                                           std::list<std::unique_ptr<ENUM_CHANNEL_XML_PROPERTY_PARAM>> &list);
// Finds or appends "device" under `record` and reads "oid", "type", "ip".
PLEXA_API void xml_read_device_ref(Node &record, std::wstring &oid, int32_t &type, std::wstring &ip);
// Finds or appends `name` and reads one unsigned number per item (no text: 0).
PLEXA_API void xml_read_uint_list(Node &parent, std::wstring_view name, std::list<uint32_t> &list);
// 0xE005: "Seat_Id_param" items as signed numbers (empty: 0).
PLEXA_API void xml_read_seat_id_list(Node &record, std::list<int32_t> &list);
// The joined system's signals: "InterSignal" found or appended, read as a typed list.
PLEXA_API void xml_read_inter_signal(Node &item, TYPED_RESOURCE_LIST &list);

// ---------------------------------------------------------------- window and mode request lists

struct WALL_MOVE_WND_ENTRY {
    std::wstring oid;
    std::shared_ptr<std::list<INNER_MOVE_WND_PARAM>> window;
};
struct WALL_REPLACE_WND_ENTRY {
    std::wstring oid;
    std::shared_ptr<std::list<INNER_REPLACED_WND_PARAM>> window;
};
struct WALL_POLLING_WND_ENTRY {
    std::wstring oid;
    std::shared_ptr<std::list<INNER_SET_WND_POLLING_PARAM>> window;
};

// 0x3005 request item and user-log item.
struct EnumWndParam {
    std::wstring oid;
    bool fullspath = false;
    uint32_t WallDesktopmode = 0;
    bool InterSignal = false;
};

struct QUERY_WINDOW_SPATHROAD_PARAM {
    std::wstring oid;
    std::list<uint32_t> window;
};

struct MODE_APPLY_ENTRY {
    std::wstring modeid;
    int32_t type = 4; // RT_MODE; a request without "type" reads 0
    std::wstring wallid;
    std::wstring newWallid; // "new-wallid"
    std::wstring groupid;
    std::wstring enableOsd; // "enable-osd"
};

using MODE_RESOURCE_PTR = std::shared_ptr<MODE_RESOURCE>;
using STRING_PAIR = std::pair<std::wstring, std::wstring>;
using MODE_TEXT_PAIR = std::pair<MODE_RESOURCE_PTR, std::wstring>;

struct MIRROR_SWITCH {
    std::wstring oid;
    std::wstring wallid;
    bool enable = false;
};

struct WALL_STYLE_ENTRY {
    std::wstring wallid;
    std::list<WND_STYLE_ENTRY> style;
};

struct INTER_CREATE_WND_PARAM {
    WALL_WND_CREATE_RECORD create;
    TYPED_RESOURCE_LIST InterSignal;
};

struct INTER_REPLACE_WND_PARAM {
    std::wstring oid;
    std::list<INNER_REPLACED_WND_PARAM> window;
    TYPED_RESOURCE_LIST InterSignal;
};

struct INTER_MODE_RESOURCE {
    MODE_RESOURCE_PTR mode;
    TYPED_RESOURCE_LIST InterSignal;
};

PLEXA_API void xml_read_move_wnd_list(Node &element, std::list<WALL_MOVE_WND_ENTRY> &list);
PLEXA_API void xml_read_replaced_wnd_list(Node &element, std::list<WALL_REPLACE_WND_ENTRY> &list);
PLEXA_API void xml_read_wnd_polling_list(Node &element, std::list<WALL_POLLING_WND_ENTRY> &list);
PLEXA_API void xml_read_close_wnd_list(Node &element, std::list<CLOSE_WND_PARAM> &list);
PLEXA_API void xml_read_enum_wnd_param(Node &item, EnumWndParam &param);
PLEXA_API void xml_read_enum_wnd_list(Node &element, std::list<EnumWndParam> &list);
PLEXA_API void xml_read_spathroad_query_list(Node &element, std::list<QUERY_WINDOW_SPATHROAD_PARAM> &list);
PLEXA_API void xml_read_apply_mode2_list(Node &element, std::list<MODE_APPLY_ENTRY> &list);
PLEXA_API MODE_RESOURCE_PTR xml_read_mode(Node &element);
PLEXA_API void xml_read_mode_list(Node &element, std::list<MODE_RESOURCE_PTR> &list);
PLEXA_API void xml_read_string_pair_list(Node &element, std::list<STRING_PAIR> &list);
PLEXA_API void xml_read_mode_pair_list(Node &element, std::list<MODE_TEXT_PAIR> &list);
PLEXA_API void xml_read_mirror_switch_list(Node &element, std::list<MIRROR_SWITCH> &list);
PLEXA_API void xml_read_wnd_style_list(Node &element, std::list<WALL_STYLE_ENTRY> &list);
PLEXA_API void xml_read_inter_create_list(Node &element, std::list<INTER_CREATE_WND_PARAM> &list);
PLEXA_API void xml_read_inter_replace_list(Node &element, std::list<INTER_REPLACE_WND_PARAM> &list);
PLEXA_API void xml_read_inter_mode_list(Node &element, std::list<INTER_MODE_RESOURCE> &list);

// ---------------------------------------------------------------- split screen

struct BASE_SPLITSCREEN_INFOR {
    std::wstring wallid;
    std::wstring splitScreenID;
    uint32_t topHeightDisable = 0;
    uint32_t leftWidthDisable = 0;
    uint32_t rightWidthDisable = 0;
    std::list<TVK_RECT> areas;
};

// Reads the rectangle children "left", "top", "width", "height"; a child
// without text keeps its field.
PLEXA_API void xml_read_rect(Node &element, TVK_RECT &rect);
PLEXA_API void xml_read_split_screen_areas(Node &list, std::list<TVK_RECT> &areas);
// Creates the record, hands it to `out` and reads it from "record".
PLEXA_API void xml_read_split_screen_info(Node &record, std::unique_ptr<BASE_SPLITSCREEN_INFOR> &out);

} // namespace svc
