// Hardware records of processors and cubes (COMMAND_QUERY_PROHARDWAREINFO,
// COMMAND_QUERY_CUBEHARDWAREINFO) and the list levels of the status,
// hardware, search, preview, echo, online-system, wall-loop, box and
// workspace answers.
#pragma once


#include <QSV_ServiceCodecs/CodecCore.h>
#include <QSV_ServiceCodecs/SeatRecords.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QSV_DriverInterface/PowerControl.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

struct LED_SEARCH_DEVICE;

namespace svc {

// ---------------------------------------------------------------- hardware

class PLEXA_API HARDWAREINFO {
public:
    virtual ~HARDWAREINFO();
    uint64_t status = 0;
    std::vector<SPATH_INPUT_DYNAMIC> inports;
    std::vector<SPATH_OUTPUT_STATIC> outports;
};

class PLEXA_API PROCESSOR_HARDWAREINFO : public HARDWAREINFO {
public:
    uint32_t unitwidth = 0;
    uint32_t unitheight = 0;
    std::wstring softversion;
    std::wstring commversion;
    std::list<DISPLAY_OUTPUT> displays;
    std::list<std::wstring> collect; // capture addresses
};

class PLEXA_API WALL_PROCESSOR_HARDWAREINFO : public PROCESSOR_HARDWAREINFO {
public:
    std::wstring oid;
};

class PLEXA_API CUBE_HARDWAREINFO : public HARDWAREINFO {
public:
    uint32_t x = 0;
    uint32_t y = 0;
    std::wstring engine;
    std::wstring mcu;
    std::wstring fpga;
    std::wstring flash;
    std::vector<SPATH_OUTPUT_STATIC> signalchannel;
    std::vector<SPATH_OUTPUT_STATIC> wndchannel;
};

struct WALL_CUBE_HARDWAREINFO {
    uint64_t status = 0;
    std::wstring wallid;
    std::list<CUBE_HARDWAREINFO> lsp;
};

// The port part: "status" when asked, "inport", "outport".
PLEXA_API void xml_write_hardware_ports(Node &item, const HARDWAREINFO &info, bool withStatus);
// Everything after the list level's "oid" and "status" attributes.
PLEXA_API void xml_write_processor_hardware(Node &item, const WALL_PROCESSOR_HARDWAREINFO &info);
PLEXA_API void xml_write_cube_hardware(Node &item, const CUBE_HARDWAREINFO &cube);
// One item per wall appended to `list`.
PLEXA_API void xml_write_cube_hardware_list(Node &list, const std::list<WALL_CUBE_HARDWAREINFO> &walls);
// 0x1005 request: "x" and "y" attributes of each "lsp" item (missing: 0).
PLEXA_API void xml_read_cube_position_list(Node &lsp, std::list<TVK_POINT> &positions);

// ---------------------------------------------------------------- status lists

// The power-control plug-ins' record (QSV_DriverInterface/PowerControl.h).
using PROC_STATE = ::PROC_STATE;

struct QUERY_WALL_INFO {
    bool bMainWall = false;
    bool enable = false;
};

struct SWITCHPRO_INFO {
    int32_t walldiscolor = 0;
};

struct PREVIEW_URL {
    std::wstring oid;
    std::wstring groupid;
    uint32_t handle = 0;
    std::wstring rtspUrl; // "rtsp-url"
};

// One LED sending box found by a search: the records library's search
// record, which the LED library fills (receiving-card id written in decimal).
using SCP_SEARCHDEVICE_RESULT = ::LED_SEARCH_DEVICE; // QSV_ResourceRecords/MessageRecords.h

PLEXA_API void xml_write_proc_state_list(Node &record, const std::list<PROC_STATE> &list);
PLEXA_API void xml_write_wall_info_list(Node &record, const std::list<QUERY_WALL_INFO> &list);
PLEXA_API void xml_write_switch_pro_list(Node &record, const std::list<SWITCHPRO_INFO> &list);
PLEXA_API void xml_write_search_device_result(Node &item, const SCP_SEARCHDEVICE_RESULT &result);
PLEXA_API void xml_write_search_device_list(Node &record, const std::list<SCP_SEARCHDEVICE_RESULT> &list);
PLEXA_API void xml_write_preview_url_list(Node &record, const std::list<PREVIEW_URL> &list);
PLEXA_API void xml_write_echo_info_list(Node &record, const std::list<ECHO_INFO> &list);
PLEXA_API void xml_write_pro_online_sys_list(Node &record, const std::list<PRO_ONLINESYS> &list);
// "oid" on "record" itself, then "cube" with the loop items.
PLEXA_API void xml_write_wall_loop(Node &record, const WALLLOOP &loop);
PLEXA_API void xml_write_box_info_list(Node &record, const std::list<TConnection::TS_BOX_INFO> &boxes);
PLEXA_API void xml_write_workspace_info_list(Node &record, const std::list<TConnection::TS_WORKSPACE_INFO> &spaces);
PLEXA_API void xml_write_processor_hardware_list(Node &record,
                                                 const std::shared_ptr<std::list<WALL_PROCESSOR_HARDWAREINFO>> &list);
PLEXA_API void xml_write_cube_hardware_record(Node &record,
                                              const std::shared_ptr<std::list<WALL_CUBE_HARDWAREINFO>> &list);

} // namespace svc
