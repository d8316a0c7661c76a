// The processor-driver interface: the 42 functions a driver library exports
// by name, the two callbacks the master hands to DllProcessorSDKInit, and the
// records that cross the boundary. The master and every driver compile
// against this header and link this library, so containers and records are
// passed by pointer as ordinary C++ types (one compiler, one runtime).
//
// Arguments common to most entries: `key` names one processor (the master's
// processor id, the key of DllConnectDevice); `detail` is the operation's
// result record, into which the driver writes its command name, device type
// 4102 and its result; `params` is the request's parameter map. A `const
// wchar_t*` device address may be null. Every entry returns a 64-bit result
// (status in the low half, module 0x20001 for a driver) except
// DllIsProcOnline; no exception crosses an entry.
#pragma once

#include <QSV_DriverInterface/DeviceAbility.h>
#include <QSV_DriverInterface/ProSdkMsg.h>

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <Connection/SeatRecords.h>

#include <cstddef>
#include <iterator>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

// ---- shared types -------------------------------------------------------------

using PROC_RESULT = uint64_t;
using PROC_PARAM_MAP = std::map<std::wstring, std::wstring>;
// One option or property value: six texts, the first the key, the second the value.
using PARAM_CONTENT = ::DEVICE_OPTION_VALUE;
using PROC_OPTION_LIST = std::list<::DEVICE_OPTION_VALUE>;
// The seat records of the Connection layer (the kit's workspaces and boxes).
using WorkspaceInfo = TConnection::TS_WORKSPACE_INFO;
using DeviceNodeInfo = TConnection::TS_BOX_INFO;

// A window rectangle on the driver side.
struct PROC_RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// ---- result codes -------------------------------------------------------------

inline constexpr uint32_t kDriverModule = 0x20001;

constexpr PROC_RESULT MakeProcResult(uint32_t status, uint32_t module)
{
    return (static_cast<PROC_RESULT>(module) << 32) | status;
}
constexpr PROC_RESULT MakeDriverResult(uint32_t status) { return MakeProcResult(status, kDriverModule); }
constexpr uint32_t ProcResultStatus(PROC_RESULT r) { return static_cast<uint32_t>(r & 0xFFFFFFFFu); }
constexpr uint32_t ProcResultModule(PROC_RESULT r) { return static_cast<uint32_t>(r >> 32); }

// Statuses of the drivers (module 0x20001).
inline constexpr uint32_t kProcStatusOk = 0;
inline constexpr uint32_t kProcStatusTimeout = 0x1002;
inline constexpr uint32_t kProcStatusNoProcessor = 0x1003; // no processor under the key
inline constexpr uint32_t kProcStatusBadConnString = 0x1004;
inline constexpr uint32_t kProcStatusNotConnected = 0x1005;
inline constexpr uint32_t kProcStatusLoginRefused = 0x1006; // the processor refused the user name or password
inline constexpr uint32_t kProcStatusNotSupported = 0x80000000u;

// ---- the two callbacks of the master --------------------------------------------

// A new master window id for a window the master did not open.
using AllocDriverWndID = uint32_t (*)();
// Every report of a processor; the message stays the driver's.
using OnProcessorSdkMsg = void (*)(const std::wstring *processorId, CProSdkMsg *msg);

// ---- the 42 entries, in table order -----------------------------------------------

using DllProcessorSDKInitFn = PROC_RESULT (*)(AllocDriverWndID allocWndId, OnProcessorSdkMsg onMessage);
using DllProcessorSDKUninitFn = PROC_RESULT (*)();
using BeginBatchFn = PROC_RESULT (*)();
using EndBatchFn = PROC_RESULT (*)(int32_t first, int32_t second);
using EnumProcessorModelFn = PROC_RESULT (*)(std::list<std::wstring> *models);
using EnumProOnlineSystemFn = PROC_RESULT (*)(const std::wstring *connection, std::list<PRO_ONLINESYS> *systems);
using DllConnectDeviceFn = PROC_RESULT (*)(const std::wstring *key, const std::wstring *connection);
using DllDisconnectDeviceFn = PROC_RESULT (*)(const std::wstring *key);
using GetDeviceChannelInfoFn = PROC_RESULT (*)(const std::wstring *key, DeviceAbility *ability);
using DllSetMoreFn = PROC_RESULT (*)(const std::wstring *key, PROC_PARAM_MAP *params);
using GetOptionSupportedFn = PROC_RESULT (*)(const std::wstring *key, const std::wstring *kind,
                                             std::list<std::wstring> *names);
using GetDeviceOptionXmlFn = PROC_RESULT (*)(const std::wstring *key, const wchar_t *address, PROC_OPTION_LIST *options,
                                             std::wstring *xml, OpStatTree *detail);
using GetDeviceOptionFn = PROC_RESULT (*)(const std::wstring *key, const wchar_t *address, PROC_OPTION_LIST *options,
                                          OpStatTree *detail);
using SetDeviceOptionFn = PROC_RESULT (*)(const std::wstring *key, const wchar_t *address, PROC_OPTION_LIST *options,
                                          OpStatTree *detail);
// (key, title, rectangle, style flags, window type, window id, params, detail)
using CreateProcessorWndFn = PROC_RESULT (*)(const std::wstring *key, const wchar_t *title, const PROC_RECT *rect,
                                             uint32_t flags, int32_t wndType, uint32_t wndId, PROC_PARAM_MAP *params,
                                             OpStatTree *detail);
using RestoreProcessorWndFn = CreateProcessorWndFn;
using ReplaceProcessorWndFn = CreateProcessorWndFn;
using MoveProcessorWndFn = PROC_RESULT (*)(const std::wstring *key, uint32_t wndId, const PROC_RECT *rect,
                                           uint32_t flags, int32_t wndType, PROC_PARAM_MAP *params, OpStatTree *detail);
using CloseProcessorWndFn = PROC_RESULT (*)(const std::wstring *key, uint32_t wndId, OpStatTree *detail,
                                            PROC_PARAM_MAP *params);
using CloseAllProcessorWndFn = PROC_RESULT (*)(const std::wstring *key, PROC_PARAM_MAP *params);
// (key, input channel, output channels, detail, option list)
using DllSwitchChannelFn = PROC_RESULT (*)(const std::wstring *key, uint32_t input, const std::set<uint32_t> *outputs,
                                           OpStatTree *detail, PROC_OPTION_LIST *options);
using DllReleaseChannelFn = DllSwitchChannelFn;
// `flags` is read and may be written back.
using DllSetWndPropertyFn = PROC_RESULT (*)(const std::wstring *key, uint32_t wndId, uint32_t *flags, int32_t wndType,
                                            PROC_PARAM_MAP *params, PROC_OPTION_LIST *properties, OpStatTree *detail);
using DllGetWndPropertyFn = PROC_RESULT (*)(const std::wstring *key, uint32_t wndId, int32_t wndType,
                                            PROC_PARAM_MAP *params, PROC_OPTION_LIST *properties, OpStatTree *detail);
using DllGetWndPropertyXmlFn = PROC_RESULT (*)(const std::wstring *key, uint32_t wndId, int32_t wndType,
                                               PROC_PARAM_MAP *params, std::wstring *xml, OpStatTree *detail);
using DllSetSignalPropertyFn = PROC_RESULT (*)(const std::wstring *key, PROC_PARAM_MAP *params,
                                               PROC_OPTION_LIST *properties, OpStatTree *detail);
using DllGetSignalPropertyFn = DllSetSignalPropertyFn;
using DllGetSignalPropertyXmlFn = PROC_RESULT (*)(const std::wstring *key, PROC_PARAM_MAP *params, std::wstring *xml,
                                                  OpStatTree *detail);
// Drivers read the option's first two texts (name and value).
using SetWindowOptionFn = PROC_RESULT (*)(const std::wstring *key, uint32_t wndId, const DEVICE_OPTION_VALUE *option,
                                          OpStatTree *detail, PROC_PARAM_MAP *params);
using GetDeviceAllOptionFn = PROC_RESULT (*)(const std::wstring *key, const std::wstring *kind, const wchar_t *address,
                                             PROC_OPTION_LIST *options, OpStatTree *detail);
using ReleaseInportFn = PROC_RESULT (*)(const std::wstring *key, uint32_t input, uint32_t signalType,
                                        OpStatTree *detail, PROC_OPTION_LIST *options);
using BindInportFn = PROC_RESULT (*)(const std::wstring *key, PROC_PARAM_MAP *params, OpStatTree *detail);
using BindAudioInportFn = BindInportFn;
using GetProcessorExtraInfoFn = PROC_RESULT (*)(const std::wstring *key, const PROC_OPTION_LIST *request,
                                                PROC_PARAM_MAP *answer);
using ModePreviewFn = PROC_RESULT (*)(const std::wstring *key, PROC_PARAM_MAP *params, OpStatTree *detail);
// (key, echo parameter, processor ids of the echo chain, echo text out, detail)
using SetEchoPosInfoFn = PROC_RESULT (*)(const std::wstring *key, int32_t echoParam,
                                         const std::list<std::wstring> *processorIds, std::wstring *echo,
                                         OpStatTree *detail);
using DllIsProcOnlineFn = bool (*)(const std::wstring *key);
using QuerySeatListFn = PROC_RESULT (*)(const std::wstring *key, std::list<WorkspaceInfo> *seats);
using GetSeatBoxInfoListFn = PROC_RESULT (*)(const std::wstring *key, std::list<DeviceNodeInfo> *boxes);
using AddSeatFn = PROC_RESULT (*)(const std::wstring *key, std::list<WorkspaceInfo> *seats);
using SetSeatFn = AddSeatFn;
using DeleteSeatFn = PROC_RESULT (*)(const std::wstring *key, std::list<int32_t> *seatIds);

// The function table: one entry per export, in this order.
struct PROCESSOR_SDKAPI {
    DllProcessorSDKInitFn DllProcessorSDKInit = nullptr;
    DllProcessorSDKUninitFn DllProcessorSDKUninit = nullptr;
    BeginBatchFn BeginBatch = nullptr;
    EndBatchFn EndBatch = nullptr;
    EnumProcessorModelFn EnumProcessorModel = nullptr;
    EnumProOnlineSystemFn EnumProOnlineSystem = nullptr;
    DllConnectDeviceFn DllConnectDevice = nullptr;
    DllDisconnectDeviceFn DllDisconnectDevice = nullptr;
    GetDeviceChannelInfoFn GetDeviceChannelInfo = nullptr;
    DllSetMoreFn DllSetMore = nullptr;
    GetOptionSupportedFn GetOptionSupported = nullptr;
    GetDeviceOptionXmlFn GetDeviceOptionXml = nullptr;
    GetDeviceOptionFn GetDeviceOption = nullptr;
    SetDeviceOptionFn SetDeviceOption = nullptr;
    CreateProcessorWndFn CreateProcessorWnd = nullptr;
    RestoreProcessorWndFn RestoreProcessorWnd = nullptr;
    ReplaceProcessorWndFn ReplaceProcessorWnd = nullptr; // optional
    MoveProcessorWndFn MoveProcessorWnd = nullptr;
    CloseProcessorWndFn CloseProcessorWnd = nullptr;
    CloseAllProcessorWndFn CloseAllProcessorWnd = nullptr;
    DllSwitchChannelFn DllSwitchChannel = nullptr;
    DllReleaseChannelFn DllReleaseChannel = nullptr;
    DllSetWndPropertyFn DllSetWndProperty = nullptr;
    DllGetWndPropertyFn DllGetWndProperty = nullptr;
    DllGetWndPropertyXmlFn DllGetWndPropertyXml = nullptr;
    DllSetSignalPropertyFn DllSetSignalProperty = nullptr;
    DllGetSignalPropertyFn DllGetSignalProperty = nullptr;
    DllGetSignalPropertyXmlFn DllGetSignalPropertyXml = nullptr;
    SetWindowOptionFn SetWindowOption = nullptr;
    GetDeviceAllOptionFn GetDeviceAllOption = nullptr;
    ReleaseInportFn ReleaseInport = nullptr;                 // optional
    BindInportFn BindInport = nullptr;                       // optional
    BindAudioInportFn BindAudioInport = nullptr;             // optional
    GetProcessorExtraInfoFn GetProcessorExtraInfo = nullptr; // optional
    ModePreviewFn ModePreview = nullptr;                     // optional
    SetEchoPosInfoFn SetEchoPosInfo = nullptr;               // optional
    DllIsProcOnlineFn DllIsProcOnline = nullptr;
    QuerySeatListFn QuerySeatList = nullptr;
    GetSeatBoxInfoListFn GetSeatBoxInfoList = nullptr;
    AddSeatFn AddSeat = nullptr;
    SetSeatFn SetSeat = nullptr;
    DeleteSeatFn DeleteSeat = nullptr;
};
static_assert(sizeof(PROCESSOR_SDKAPI) == 42 * sizeof(void *));

// The 35 required exports in the order the master binds them: the first one
// missing is the one a refusal names.
inline constexpr const char *kRequiredDriverExports[] = {
    "DllProcessorSDKInit",
    "DllProcessorSDKUninit",
    "BeginBatch",
    "EndBatch",
    "EnumProcessorModel",
    "EnumProOnlineSystem",
    "DllConnectDevice",
    "DllDisconnectDevice",
    "GetDeviceChannelInfo",
    "DllSetMore",
    "GetOptionSupported",
    "GetDeviceOption",
    "SetDeviceOption",
    "GetDeviceOptionXml",
    "CreateProcessorWnd",
    "RestoreProcessorWnd",
    "MoveProcessorWnd",
    "CloseProcessorWnd",
    "CloseAllProcessorWnd",
    "DllSwitchChannel",
    "DllReleaseChannel",
    "DllSetWndProperty",
    "DllGetWndProperty",
    "DllGetWndPropertyXml",
    "DllSetSignalProperty",
    "DllGetSignalProperty",
    "DllGetSignalPropertyXml",
    "SetWindowOption",
    "GetDeviceAllOption",
    "DllIsProcOnline",
    "QuerySeatList",
    "GetSeatBoxInfoList",
    "AddSeat",
    "SetSeat",
    "DeleteSeat",
};
static_assert(std::size(kRequiredDriverExports) == 35);

// The seven optional exports, looked up after the first 29 required ones.
inline constexpr const char *kOptionalDriverExports[] = {
    "ReleaseInport",         "BindInport",  "BindAudioInport", "ReplaceProcessorWnd",
    "GetProcessorExtraInfo", "ModePreview", "SetEchoPosInfo",
};
static_assert(std::size(kOptionalDriverExports) == 7);
