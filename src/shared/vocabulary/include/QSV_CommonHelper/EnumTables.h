// Code <-> text conversions of the system's enumerations: resource types and
// their root groups, signal outputs, window types, command and message codes,
// plan events, week days, Booleans, PTZ, processor switch/power and central
// control actions.
//
// Numbers travel in records and packet headers, the text forms in XML,
// configuration and logs. Text is read ignoring ASCII case, whole names only;
// a value outside a table gives the table's default, never an error. Returned
// strings are literals of the library, valid while it is loaded. Name
// arguments must be valid zero-terminated strings. All tables are read-only
// after load: every function may be called from any thread.
#pragma once

#include <platform/export.h>

#include <map>
#include <set>
#include <string>

// Resource type codes.
enum : int {
    RT_NOTSUPPORTED = 0,
    RT_GROUP = 0x1,
    RT_USER = 0x2,
    RT_SIGNAL = 0x3,
    RT_MODE = 0x4,
    RT_PLAN = 0x5,
    RT_SIGNALPOLL = 0x6,
    RT_WALL = 0x7,
    RT_WALLMIRROR = 0x8,
    RT_SCENE = 0x9,
    RT_TEXT_STYLE = 0x10,
    RT_MATRIX = 0x1001,
    RT_MDEVICE = 0x1002,
    RT_DVS = 0x1003,
    RT_NDECOLLATOR = 0x1004,
    RT_DISTRIBUTOR = 0x1005,
    RT_PROCESSOR = 0x1006,
    RT_CUBE = 0x1007,
    RT_PREVIEW = 0x1008,
    RT_LEDCELL = 0x1009,
    RT_DVR = 0x100A,
    RT_MARK_BOX = 0x100B,
    RT_MDEVICE_LAYOUT = 0x100C,
    RT_NERK = 0x100D,
    RT_SPLIT_SCREEN = 0x100E,
    RT_KVMBOX_EXTERNALDEVICE = 0x100F,
    RT_KVMBOX = 0x1010,
    RT_TEMP_WINDOWS = 0x1011,
    RT_SENDBOX = 0x1012,
    RT_SENDBOXCOLORTEMPRATURE = 0x1013,
    RT_CREATOR = 0x1014,
    RT_CUBELOOP = 0xF001,
    RT_CUBEINTERFACE = 0xF002,
    RT_CUBEWND = 0xF003,
    RT_PROCDISTRIBUTOR = 0xF004,
    RT_PROCDISPLAY = 0xF005,
    RT_CUBENDECOLLATOR = 0xF006,
    RT_PROCNDECOLLATOR = 0xF007,
    RT_3RDRESOURCESERVER = 0x9001,
};

// Window types.
enum : int {
    WT_NONE = 0,
    WT_LSP = 1,
    WT_DSP = 2,
    WT_DNP = 3,
    WT_DAP = 4,
    WT_MDEVICE = 5,
    WT_DVP = 6,
    WT_PREVIEW = 7,
    WT_LNP = 8,
    WT_KVM = 9,
};

// The command codes named most often in code; the full table is TVKCmd2Str.
enum : int {
    COMMAND_UNKNOWN = 0,
    COMMAND_KEEP_LIFE = 1,
    COMMAND_GET_TVK_VERSION = 0x1001,
    COMMAND_USER_LOGIN = 0x1002,
    COMMAND_USER_LOGOUT = 0x1003,
    COMMAND_CREATE_WINDOW = 0x3001,
    COMMAND_KVM = 0x3081,
    COMMAND_GET_SYSOPTION = 0x9001,
    COMMAND_SET_SYSOPTION = 0x9002,
    COMMAND_GET_SYSOPTION_XML_UI = 0x9006,
};

// --- Resource types and root groups ---------------------------------------
PLEXA_API const wchar_t *ResourceType2Str(int type);
PLEXA_API int Str2ResourceType(const wchar_t *name);
// Inserts every code (39, 0 among them); what the set held stays.
PLEXA_API void EnumResourceType(std::set<int> &types);
// Inserts (code, name) for every row; a key already present keeps its value.
PLEXA_API void EnumResourceTypeEx(std::map<int, const wchar_t *> &types);
// The type an identifier names: the first row (in table order) whose name it
// contains ignoring case; an id containing "RT_NOTSUPPORTED" or none gives 0,
// unless it begins with MORAVIK_MODEL, which names a processor.
PLEXA_API int Id2ResourceType(const std::wstring &id);
// "<type name>.ROOT.ID"; RT_DVR, RT_PROCNDECOLLATOR and unknown codes give
// "RT_NOTSUPPORTED".
PLEXA_API const wchar_t *GetRootGroupID(int type);
// True when id is a root-group id (ignoring case); *type then gets its type.
// Otherwise *type is left as it was. type may be null.
PLEXA_API bool IsResRootGroupID(const std::wstring &id, int *type);

// --- Signal outputs and window types ------------------------------------------
PLEXA_API const wchar_t *SignalOutput2Str(int output);
PLEXA_API int Str2SignalOutput(const wchar_t *name);
// The selectable outputs: every code but 25, 32 and 33 (0 included).
PLEXA_API void EnumSignalOutput(std::set<int> &outputs);
PLEXA_API void EnumSignalOutputEx(std::map<int, const wchar_t *> &outputs);
PLEXA_API const wchar_t *WindowType2Str(int type);
PLEXA_API int Str2WindowType(const wchar_t *name);

// --- Command and message codes -------------------------------------------------
PLEXA_API const wchar_t *TVKCmd2Str(int code);
PLEXA_API int Str2TVKCmd(const wchar_t *name);
PLEXA_API const wchar_t *TVKMessage2Str(int code);
PLEXA_API int Str2TVKMessage(const wchar_t *name);

// --- Plans, PTZ, processors and central control -------------------------------
PLEXA_API const wchar_t *PlanEventType2Str(int type);
PLEXA_API int Str2PlanEventType(const wchar_t *name);
// Single days only: a set of several days gives the empty text.
PLEXA_API const wchar_t *Week2Str(int day);
PLEXA_API int Str2Week(const wchar_t *name);
PLEXA_API const wchar_t *Bool2Str(bool value);
// "true"/"false" ignoring case; anything else reads as false.
PLEXA_API bool Str2Bool(const wchar_t *name);
PLEXA_API const wchar_t *PTZControlAction2Str(int action);
PLEXA_API int Str2PTZControlAction(const wchar_t *name);
PLEXA_API const wchar_t *SwitchProAction2Str(int action);
PLEXA_API int Str2SwitchProAction(const wchar_t *name);
PLEXA_API const wchar_t *ControlProcPowerAction2str(int action);
PLEXA_API int str2ControlProcPowerAction(const wchar_t *name);
PLEXA_API const wchar_t *CentralControlLightCommAction2Str(int action);
PLEXA_API int Str2CentralControlLightCommAction(const wchar_t *name);
PLEXA_API const wchar_t *CentralControlCurtainAction2Str(int action);
PLEXA_API int Str2CentralControlCurtainAction(const wchar_t *name);
PLEXA_API const wchar_t *CentralControlVolumeAction2Str(int action);
PLEXA_API int Str2CentralControlVolumeAction(const wchar_t *name);
PLEXA_API const wchar_t *CentralControlAcAction2Str(int action);
PLEXA_API int Str2CentralControlAcAction(const wchar_t *name);
