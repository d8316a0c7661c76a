// Records of the device-side requests of the client protocol library:
// hardware information of devices, processors and cubes, processor systems
// found online, cube loops, KVM input, online and wall status, power and
// main/backup switching, wall mirrors, PTZ and central control, previews and
// echo streams, matrix switching, parameter files and wall partitions.
//
// Every field starts at zero or empty unless its comment says otherwise.
// Records the master shares with the client (resources, rights, LED plans,
// close-window parameters, signal-path ports, device online states,
// processor systems found online, echo records) come
// from QSV_ResourceRecords.
#pragma once

#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// --- Hardware information ----------------------------------------------------
class PLEXA_API HARDWAREINFO {
public:
    virtual ~HARDWAREINFO();
    uint64_t status = 0;
    std::vector<SPATH_INPUT_DYNAMIC> inport; // with each port's "output-count"
    std::vector<SPATH_OUTPUT_STATIC> outport;
};

class PLEXA_API PROCESSOR_HARDWAREINFO : public HARDWAREINFO {
public:
    uint32_t unitwidth = 0;
    uint32_t unitheight = 0;
    std::wstring softversion;
    std::wstring commversion;
    std::list<DISPLAY_OUTPUT> display;
    std::list<std::wstring> collect; // capture units' addresses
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

// Further parameters handed to the driver of one device.
struct DEVICE_MORE_PARAM {
    std::wstring devid;
    std::map<std::wstring, std::wstring> params;
};

// --- Processor systems, cube loops, KVM ------------------------------------------
// PRO_DISPLAY_CHANNEL and PRO_ONLINESYS are the records library's (WindowRecords.h).

struct CUBELOOP {
    std::wstring oid;
    int32_t loop = 0;
    int32_t channel = 0;
};

struct WALLLOOP {
    std::wstring oid;
    std::list<std::shared_ptr<CUBELOOP>> cubes;
};

// One mouse or keyboard event for the KVM device behind a window's signal.
struct KVM {
    std::wstring wallid;
    std::wstring signal;
    std::wstring flag; // "begin", "end", "mark" ...
    uint32_t handle = 0xFFFFFFFFu;
    uint32_t mouseType = 512;
    uint32_t mouseFlag = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t mouseWheel = 0;
    uint32_t keyType = 0;
    uint32_t keyCodeType = 0;
    uint32_t keyVirtualCode = 0;
    uint32_t keyScanCode = 0;
    uint32_t norCo = 0; // extent of the x/y range
};

// --- Online status and wall status ---------------------------------------------------
// The online state of one device is the records library's DEVICE_ONLINESTATUS
// (ParamRecords.h): the device's header, its address and the master's verdict
// (status 1 online, 0 offline; 1 before an answer fills it).

struct WALL_STATUS {
    bool bMainWall = true;
    bool enable = true;
};

// --- Power and main/backup switching ---------------------------------------------------
enum { PROC_POWER_NONE = 0, PROC_POWER_ON = 1, PROC_POWER_OFF = 2 };
enum { SWITCH_NONE = 0, SWITCH_MAIN_TO_BAK = 1, SWITCH_BAK_TO_MAIN = 2 };

struct PROC_POWER_PARAM {
    std::wstring oid;
    std::wstring model;
    int32_t action = PROC_POWER_NONE;
};

struct SWITCH_PROC_PARAM {
    std::wstring handle; // the wall
    int32_t action = SWITCH_NONE;
    std::wstring wallMainMode;
    std::wstring wallBakMode;
};

// --- Wall mirrors, PTZ, central control ----------------------------------------------------
struct WALL_MIRROR_SWITCH {
    std::wstring oid;
    std::wstring wallid; // empty when switching off
    bool enable = false;
};

struct PTZ_CONTROL_PARAM {
    int32_t handle = -1; // -1: the camera is named by its signal id
    int32_t action = 0;
    int32_t speed = 0;
    int32_t index = 0;
    bool stop = false;
    std::wstring id;
    int32_t output = 0;
};

struct CENTRAL_CONTROL_CMD {
    std::wstring oid;
    uint32_t channel = 0;
    std::wstring name;
    int32_t action = 0;
    int32_t value = 0;
};

struct CENTRAL_CONTROL_STATE {
    std::wstring oid;
    std::vector<CENTRAL_CONTROL_CMD> screen; // light action table
    std::vector<CENTRAL_CONTROL_CMD> light;
    std::vector<CENTRAL_CONTROL_CMD> volume;
    std::vector<CENTRAL_CONTROL_CMD> AC;
    std::vector<CENTRAL_CONTROL_CMD> curtain;
};

// --- Previews and echo streams -----------------------------------------------------------------
struct PREVIEW_OPEN_PARAM {
    std::wstring oid;
    std::wstring groupid;
    bool highResolution = false;
    bool monopolize = false;
};

struct PREVIEW_OPEN_RESULT {
    std::wstring oid;
    std::wstring groupid;
    uint32_t handle = 0;
    std::wstring rtspUrl;
};

// ECHO_INFO is the records library's (WindowRecords.h); a cut of the echo
// keeps its name here.
using ECHO_AREA = ECHO_STREAM;

// --- Matrix switching ------------------------------------------------------------------------------
struct MATRIX_SWITCH_PARAM {
    std::wstring oid;
    int32_t inport = 0;
    std::list<int32_t> outport;
};

// --- Parameter files --------------------------------------------------------------------------------
class PLEXA_API WALL_PARAM_FILE_INFO {
public:
    WALL_PARAM_FILE_INFO(std::wstring name, std::wstring wallid, int32_t output);
    virtual ~WALL_PARAM_FILE_INFO();
    std::wstring name;
    std::wstring wallid;
    int32_t type = 0;
    int32_t output = 0;
    std::list<DEVICE_OPTION_VALUE> params;
};

class PLEXA_API WND_PARAM_FILE_INFO : public WALL_PARAM_FILE_INFO {
public:
    using WALL_PARAM_FILE_INFO::WALL_PARAM_FILE_INFO;
    uint32_t handle = 0;
    bool autoset = false;
};
