// Exported request functions of the client protocol library. Each builds a
// request document, sends it on the request connection and waits for the
// reply with the same request id (see Transport.h for DllInit, ConnectToTVK,
// RequestXML and CancelTVKRequest).
//
// Results are 64-bit: module in the high half, status in the low half.
// (0x10001, 0x1000) before DllInit, (0x50001, 0x1006) when not connected,
// (0x50001, 0x1004) on a time-out, (0x50001, 0x1008) when the connection went
// while waiting, (0x50001, 0xFFFFFFFF) when cancelled or when a non-empty
// reply carries no readable status, (0x50001, 0x1002) on a fault inside the
// library; otherwise the reply's "status". A status whose low half is 0 or 1
// carries records: the outputs are cleared and filled from the reply. An empty
// reply is success without records. A time-out of 0 sends without waiting
// unless an export says it replaces 0.
#pragma once

#include <QCL_PlexaProtocolHelper/ConnectionSeatRecords.h>
#include <QCL_PlexaProtocolHelper/DeviceRecords.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <platform/export.h>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

// --- Master session -------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t GetTVKVersion(MASTER_SYSTEM_INFO &info);
// Logs in on both connections. The password is held only inside the library
// (for the message connection's log-in after a reconnect), never logged, and
// wiped by QSV_Logout, a failed login and DllUninit. clientPath may be null.
PLEXA_EXTERN_C std::uint64_t QSV_Login(const wchar_t *user, const wchar_t *password, const wchar_t *clientPath,
                                       MASTER_SYSTEM_INFO &info);
// A null user sends an empty "LogoutDesc" without waiting.
PLEXA_EXTERN_C std::uint64_t QSV_Logout(const wchar_t *user);
// The session ticket of the current login (what a client presents first on
// the port of a service beside the master): false, and `ticket` emptied,
// when there is none (no login yet, a failed login, after QSV_Logout, or a
// master that issues none). The master ends it with the session.
PLEXA_EXTERN_C bool QSV_GetSessionTicket(std::wstring &ticket);
PLEXA_EXTERN_C std::uint64_t EnumKXLOnlineSystem(const wchar_t *address, std::vector<ONLINE_SYSTEM> &systems,
                                                 unsigned timeoutMs, std::wstring &end);
// RequestXML over a string.
PLEXA_EXTERN_C std::uint64_t Request(int code, const std::wstring &body, int timeoutMs, std::wstring *reply);

// --- Operation results and error details ------------------------------------------
PLEXA_EXTERN_C std::uint64_t GetErrorXmlStringSTL(const std::wstring &stamp, std::wstring &detail, unsigned timeoutMs);
// GetErrorXmlStringSTL for several stamps from the calling thread, up to
// `inFlight` requests waiting at once and sent together: `each(i, result,
// detail)` hears stamps[i]'s answer in the order of the stamps (detail
// empty unless its low status half is 0 or 1); returning false stops, no
// more requests going out and those waiting dropped.
using ErrorXmlFn = std::function<bool(std::size_t index, std::uint64_t result, std::wstring &detail)>;
PLEXA_EXTERN_C void GetErrorXmlStringsSTL(const std::vector<std::wstring> &stamps, unsigned timeoutMs,
                                          unsigned inFlight, const ErrorXmlFn &each);
PLEXA_EXTERN_C std::uint64_t GetErrorInfoSTL(const std::wstring &stamp, std::list<OPERATION_ERROR_INFO> &list,
                                             unsigned timeoutMs, std::wstring *detailCopy);
PLEXA_EXTERN_C std::uint64_t GetModeErrorInfoSTL(const std::wstring &stamp, std::list<MODE_ERROR_INFO> &list,
                                                 unsigned timeoutMs, std::wstring *detailCopy);
PLEXA_EXTERN_C std::uint64_t GetWndErrorInfoSTL(const std::wstring &stamp, std::list<WND_ERROR_INFO> &list,
                                                unsigned timeoutMs, std::wstring *detailCopy);
PLEXA_EXTERN_C std::uint64_t GetResourceErrorInfoSTL(const std::wstring &stamp, std::list<RESOURCE_ERROR_INFO> &list,
                                                     unsigned timeoutMs, std::wstring *detailCopy);
PLEXA_EXTERN_C void toErrorInfoSTL(const std::wstring &detail, std::list<OPERATION_ERROR_INFO> &list);
PLEXA_EXTERN_C void toModeErrorInfoSTL(const std::wstring &detail, std::list<MODE_ERROR_INFO> &list);
PLEXA_EXTERN_C void toWndErrorInfoSTL(const std::wstring &detail, std::list<WND_ERROR_INFO> &list);
PLEXA_EXTERN_C void toResourceErrorInfoSTL(const std::wstring &detail, std::list<RESOURCE_ERROR_INFO> &list);

// --- System options, SDK configuration, LED walls ----------------------------------
PLEXA_EXTERN_C std::uint64_t GetSysOptionXmlUI(std::wstring &xmlUi, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetSysOption(const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end,
                                          unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetSysOption(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &options,
                                          std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetSDKConfiguration(const std::wstring &type, const std::wstring &param,
                                                 unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetSDKConfiguration(const std::wstring &type, std::wstring &configuration,
                                                 unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t LedSetWallOption(const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end,
                                              unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t LedSearchDevice(unsigned &port, std::list<LED_DEVICE_INFO> &devices, unsigned timeoutMs);
// The device models that carry audio, from the last "SupportAudio" option read.
PLEXA_API std::set<std::wstring> GetAudioDeviceModels();

// --- Device options and device queries ----------------------------------------------
PLEXA_EXTERN_C std::uint64_t SetDeviceOption(const std::wstring &wallId, const std::wstring &deviceId,
                                             TVK_RES_TYPE type, const std::wstring &ip,
                                             const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end,
                                             unsigned timeoutMs, unsigned *requestId);
PLEXA_EXTERN_C std::uint64_t GetDeviceOption(const std::wstring &wallId, const std::wstring &deviceId,
                                             TVK_RES_TYPE type, const std::wstring &ip,
                                             const std::list<std::wstring> &keys,
                                             std::list<DEVICE_OPTION_ITEM> &devices, std::wstring &end,
                                             unsigned timeoutMs, unsigned *requestId);
PLEXA_EXTERN_C std::uint64_t EnumDeviceOption(const std::wstring &wallId, const std::wstring &deviceId,
                                              TVK_RES_TYPE type, const std::wstring &ip, const std::wstring &flag,
                                              std::set<std::wstring> &names, unsigned timeoutMs, std::wstring &end,
                                              unsigned *requestId);
PLEXA_EXTERN_C std::uint64_t Multi_SetDeviceOption(const std::wstring &wallId, TVK_RES_TYPE type,
                                                   const std::list<DEVICE_OPTION_VALUE> &devices,
                                                   const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end,
                                                   unsigned timeoutMs, unsigned *requestId);
PLEXA_EXTERN_C std::uint64_t GetDeviceOptionXmlUI(TVK_RES_TYPE type, const std::wstring &oid, const std::wstring &flag,
                                                  std::wstring &xmlUi, std::wstring ip, unsigned timeoutMs,
                                                  const std::wstring &sysid, unsigned *requestId);
PLEXA_EXTERN_C std::uint64_t SetKvmDeviceOption(TVK_RES_TYPE type, const std::wstring &deviceId, const std::wstring &ip,
                                                const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end,
                                                unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetKvmDeviceOption(TVK_RES_TYPE type, const std::wstring &deviceId, const std::wstring &ip,
                                                std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end,
                                                unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t UpdateKvmboxProperty(const TVK_RES_TYPE &type, const std::wstring &oid,
                                                  const std::wstring &ip, std::list<TVK_RESOURCE_PTR> &resources,
                                                  std::wstring &end, unsigned timeoutMs, unsigned *requestId);
PLEXA_EXTERN_C std::uint64_t SetWallEcho(const std::wstring &wallId, bool hd, std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t QueryDeviceStatusSTL(const std::wstring &wallId, const std::wstring &deviceId,
                                                  TVK_RES_TYPE type, const std::wstring &ip,
                                                  std::list<DEVICE_OPTION_ITEM> &devices, std::wstring &end,
                                                  std::wstring flag, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t QueryDeviceVersionSTL(const std::wstring &wallId, const std::wstring &deviceId,
                                                   TVK_RES_TYPE type, const std::wstring &ip,
                                                   std::list<DEVICE_OPTION_ITEM> &devices, std::wstring &end,
                                                   std::wstring flag, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t Multi_QueryDeviceStatusSTL(const std::wstring &wallId,
                                                        const std::list<DEVICE_OPTION_VALUE> &devices,
                                                        TVK_RES_TYPE type, std::list<DEVICE_OPTION_ITEM> &result,
                                                        std::wstring &end, std::wstring flag, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t Multi_QueryDeviceVersionSTL(const std::wstring &wallId,
                                                         const std::list<DEVICE_OPTION_VALUE> &devices,
                                                         TVK_RES_TYPE type, std::list<DEVICE_OPTION_ITEM> &result,
                                                         std::wstring &end, std::wstring flag, unsigned timeoutMs);

// --- Window options and parameters ------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t SetWindowOptionSTL(const std::wstring &wallId, int handle,
                                                const DEVICE_OPTION_VALUE &option, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetWindowOptionSTLEx(const std::wstring &wallId, const std::list<int> &handles,
                                                  const DEVICE_OPTION_VALUE &option, std::wstring &end,
                                                  unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetWndParam(const std::wstring &wallId, const std::wstring &device, int handle,
                                         const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &params,
                                         unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetWndParam(const std::wstring &wallId, const std::wstring &device, int handle,
                                         const std::list<DEVICE_OPTION_VALUE> &params, unsigned timeoutMs);
// The same, with the reply's end (the key of the rows of each processor the
// write reached, for the result window).
PLEXA_EXTERN_C std::uint64_t SetWndParamEx(const std::wstring &wallId, const std::wstring &device, int handle,
                                           const std::list<DEVICE_OPTION_VALUE> &params, std::wstring &end,
                                           unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetWndParamXmlUI(const std::wstring &wallId, const std::wstring &device, int handle,
                                              std::wstring &xmlUi, unsigned timeoutMs, std::wstring &end);

// --- Device channel parameters -------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t SetDevChannelParam(const std::wstring &oid, const TVK_RES_TYPE &type, int channel,
                                                int handle, const std::list<DEVICE_OPTION_VALUE> &params,
                                                std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetDevChannelParam(const std::wstring &oid, const TVK_RES_TYPE &type, int channel,
                                                int handle, const std::list<std::wstring> &keys,
                                                std::list<DEVICE_OPTION_VALUE> &params, std::wstring &end,
                                                unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetDevChannelParamXmlUI(const std::wstring &oid, const TVK_RES_TYPE &type, int channel,
                                                     int handle, std::wstring &xmlUi, std::wstring &end,
                                                     unsigned timeoutMs);

// --- Optical mode names ----------------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t SwitchWallOpticalModeName(const std::wstring &wallId, const std::uint8_t &index,
                                                       std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetWallOpticalModeName(const std::wstring &wallId, const std::uint8_t &index,
                                                    const std::wstring &name, std::wstring &end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetWallOpticalModeName(const std::wstring &wallId, const std::wstring &deviceId,
                                                    const std::uint8_t &index, std::list<std::wstring> &names,
                                                    std::wstring &end, unsigned timeoutMs);

// --- Adjustable parameters -----------------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t GetMultiAdjustableParamXmlUISTL(const std::set<unsigned> &handles,
                                                             std::list<ADJUSTABLE_WINDOW_PARAM> &windows,
                                                             unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetAdjustableParamXmlUISTL(unsigned handle,
                                                        std::list<std::shared_ptr<ADJUSTABLE_DEVICE_PARAM>> &devices,
                                                        unsigned timeoutMs);

// --- User logs, events and warnings -------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t QueryUserlogSTL(const QUERY_USERLOG_PARAM &param, QUERYUSERLOGRESULT *result,
                                             unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t QueryUserlogXmlSTL(const QUERY_USERLOG_PARAM &param, std::wstring *reply,
                                                unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t DeleteUserlogSTL(const QUERY_USERLOG_PARAM &param, unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t DeleteUserlogXmlSTL(const QUERY_USERLOG_PARAM &param, std::wstring *reply,
                                                 unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t QueryEventRec(const QUERY_EVENT_PARAM &param, QUERYEVENTRESULT *result, unsigned timeoutMs,
                                           std::wstring *end);
PLEXA_EXTERN_C std::uint64_t QueryEventRecXml(const QUERY_EVENT_PARAM &param, std::wstring *reply, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t QueryWarnRec(const QUERY_EVENT_PARAM &param, QUERYWARNRESULT *result, unsigned timeoutMs,
                                          std::wstring *end);
PLEXA_EXTERN_C std::uint64_t QueryWarnRecXml(const QUERY_EVENT_PARAM &param, std::wstring *reply, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t DeleteEventRec(const QUERY_EVENT_PARAM &param, unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t DeleteWarnRec(const QUERY_EVENT_PARAM &param, unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t DeleteEventRecXml(const QUERY_EVENT_PARAM &param, std::wstring *reply, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t DeleteWarnRecXml(const QUERY_EVENT_PARAM &param, std::wstring *reply, unsigned timeoutMs);

// --- Custom user data ------------------------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t SaveCustomData(const std::wstring &table, const std::list<USER_CUSTOM_DATA> &items,
                                            unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t LoadCustomData(const std::wstring &table, const std::list<std::wstring> &ids,
                                            std::list<USER_CUSTOM_DATA> *items, bool match, unsigned timeoutMs,
                                            std::wstring *end);
PLEXA_EXTERN_C std::uint64_t RemoveCustomData(const std::wstring &table, const std::list<std::wstring> &ids);
PLEXA_EXTERN_C std::uint64_t LoadSplitScreenWallCustomData(const std::wstring &wallId, BASE_SPLITSCREEN_INFOR *status,
                                                           bool match, unsigned timeoutMs, std::wstring *end);

// --- Device, processor and cube information -------------------------------------------------------
// The time-out is per device: it is multiplied by the number of devices.
PLEXA_EXTERN_C std::uint64_t GetDeviceInfoSTL(const std::wstring &deviceId, const int &type, std::wstring *info,
                                              unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t GetDeviceInfoSTLEx(const TVK_RESOURCE_PTR &device, std::wstring *info, unsigned timeoutMs,
                                                std::wstring *end);
PLEXA_EXTERN_C std::uint64_t GetMultiDeviceInfoSTL(const std::list<TVK_RESOURCE_PTR> *devices,
                                                   std::map<std::wstring, std::wstring> *infos, unsigned timeoutMs,
                                                   std::wstring *end);
// unitwidth and unitheight stay the caller's.
PLEXA_EXTERN_C std::uint64_t GetProcessorInfoSTL(const wchar_t *processorId, PROCESSOR_HARDWAREINFO *info,
                                                 unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t GetCubeInfoSTL(const std::wstring &wallId, const TVK_POINT *position,
                                            CUBE_HARDWAREINFO *info, unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t SetDevMoreParmSTL(const DEVICE_MORE_PARAM &params, unsigned timeoutMs, std::wstring *end);

// --- Serial ports, processor systems, cube loops, KVM, platform channels -----------------------------
PLEXA_EXTERN_C std::uint64_t EnumComPortList(std::list<std::wstring> *ports, const std::wstring &relayCtrlString,
                                             unsigned timeoutMs, std::wstring *end);
// The control string carries the processor's login: it is never logged, and
// a user name or password that would add or split keys ('&', '=', '/', ':')
// is refused with (0x10001, 0x1012) before anything is sent.
PLEXA_EXTERN_C std::uint64_t EnumProOnlineSystem(const std::wstring &processorCtrlString,
                                                 std::list<PRO_ONLINESYS> *systems, unsigned timeoutMs,
                                                 std::wstring *end);
// Builds "scheme://host:port&Username=user&Password=password"; false (and
// nothing written) when the user name or password holds '&', '=', '/' or ':'.
PLEXA_API bool MakeProcessorLoginString(const std::wstring &scheme, const std::wstring &host, unsigned port,
                                        const std::wstring &user, const std::wstring &password, std::wstring &out);
PLEXA_EXTERN_C std::uint64_t AutoGetKXLCubeType(const wchar_t *address, int number, std::wstring *result,
                                                unsigned timeoutMs, std::wstring *end);
// Document form: the reply is handed over unread.
PLEXA_EXTERN_C std::uint64_t SetLoopXmlSTL(const WALLLOOP &loop, std::wstring *reply, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t EnumKvmBoxDevice(const int &type, const std::wstring &boxId,
                                              std::list<TVK_RESOURCE_PTR> *resources, std::wstring *end,
                                              unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SendKVMCommand(const std::list<KVM> &commands, std::wstring *end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t UpdateThirdPartyDeviceChannel(const std::list<TVK_RESOURCE_PTR> &devices,
                                                           std::wstring *end, unsigned timeoutMs);

// --- Device credentials ---------------------------------------------------------------------------
// One device password in the clear (0xA0C2): the extra value `key` of the
// resource, for the administrator's "Reveal" of a masked field. The master
// answers it only to accounts holding "device-secrets" (0x1020 otherwise)
// and logs each reveal.
PLEXA_EXTERN_C std::uint64_t RevealDeviceSecretSTL(TVK_RES_TYPE type, const std::wstring &oid, const std::wstring &key,
                                                   std::wstring &value, unsigned timeoutMs);

// --- Online status and wall status ------------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t GetDeviceOnlineStatus(const std::list<TVK_RESOURCE> *resources,
                                                   std::list<DEVICE_ONLINESTATUS> *result, std::wstring *end,
                                                   unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetDeviceOnlineStatusEx(const std::list<BASE_DEVICE_RESOURCE> *devices,
                                                     std::list<DEVICE_ONLINESTATUS> *result, std::wstring *end,
                                                     unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t QueryWallStatus(const std::list<std::wstring> *wallIds, std::list<WALL_STATUS> *result,
                                             unsigned timeoutMs, std::wstring *end);

// --- Processor power, main/backup switching, power distribution units -----------------------------
PLEXA_EXTERN_C std::uint64_t GetProcPowerStateSTL(const std::wstring &wallId, const std::wstring &oid,
                                                  const TVK_RES_TYPE &type, const std::wstring &model,
                                                  std::list<int32_t> &states, std::wstring *end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t ProcPowerControl(const std::list<PROC_POWER_PARAM> *items, std::list<int32_t> *states,
                                              unsigned timeoutMs, std::wstring *end);
// The states list is emptied first, whatever the outcome.
PLEXA_EXTERN_C std::uint64_t GetPDXPowerState(const PROC_POWER_PARAM *unit, std::list<int32_t> *states,
                                              std::wstring *end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t PDXPowerControl(const PROC_POWER_PARAM *unit, unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t SwitchProc(const std::list<SWITCH_PROC_PARAM> *items, std::list<int32_t> *results,
                                        unsigned timeoutMs, std::wstring *end);

// --- Wall mirrors, PTZ, central control ----------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t EnableWallMirror(const std::list<WALL_MIRROR_SWITCH> *mirrors, std::wstring *end,
                                              unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t OpenWallMirror(const std::wstring &mirrorId, const std::wstring &wallId, std::wstring *end,
                                            unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t CloseWallMirror(const std::wstring &mirrorId, std::wstring *end, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t PTZControl(const PTZ_CONTROL_PARAM *command, unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t SetCentralControlState(const CENTRAL_CONTROL_STATE *state, unsigned timeoutMs,
                                                    std::wstring *end);

// --- Previews and echo streams ---------------------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t OpenMultiPreviewSTL(const std::list<PREVIEW_OPEN_PARAM> *previews,
                                                 std::list<PREVIEW_OPEN_RESULT> *results, unsigned timeoutMs,
                                                 std::wstring *end);
PLEXA_EXTERN_C std::uint64_t CloseMultiPreviewSTL(const std::set<std::uint32_t> *handles,
                                                  const std::set<std::wstring> *groups, unsigned timeoutMs,
                                                  std::wstring *end);
// With an information record and a non-zero time-out the first echo of the
// reply is copied into it.
PLEXA_EXTERN_C std::uint64_t StartEchoEx(TVK_RES_TYPE type, const std::wstring &oid, bool highResolution,
                                         std::wstring *end, unsigned timeoutMs, ECHO_INFO *information);
PLEXA_EXTERN_C std::uint64_t StartEcho(TVK_RES_TYPE type, const std::wstring &oid, std::wstring *end,
                                       unsigned timeoutMs, ECHO_INFO *information);
PLEXA_EXTERN_C std::uint64_t StartEchoSignal();
// The close-windows parameter as it travels on a request's "record".
PLEXA_API void xml_write_close_wnd_param(pugi::xml_node record, const CLOSE_WND_PARAM &param);

// --- User rights -------------------------------------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t SetUserRight(const std::wstring *userId, TVK_RES_TYPE type,
                                          const std::list<USER_RIGHT_PTR> *add, const std::list<USER_RIGHT_PTR> *del,
                                          unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetUserRight(const std::wstring &userId, TVK_RES_TYPE type, const std::wstring &groupId,
                                          USER_RIGHT_PTR *right, unsigned timeoutMs);

// --- Seats --------------------------------------------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t QuerySeatList(const std::wstring &processorId,
                                           std::list<TConnection::TS_WORKSPACE_INFO> *seats, unsigned timeoutMs,
                                           std::wstring *end);
PLEXA_EXTERN_C std::uint64_t GetSeatBoxInfoList(const std::wstring &processorId,
                                                std::list<TConnection::TS_BOX_INFO> *boxes, unsigned timeoutMs,
                                                std::wstring *end);
PLEXA_EXTERN_C std::uint64_t AddSeat(const std::wstring &processorId, const TConnection::TS_WORKSPACE_INFO *seat,
                                     unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t SetSeat(const std::wstring &processorId, const TConnection::TS_WORKSPACE_INFO *seat,
                                     unsigned timeoutMs, std::wstring *end);
PLEXA_EXTERN_C std::uint64_t DeleteSeat(const std::wstring &processorId, const std::list<int32_t> *seatIds,
                                        unsigned timeoutMs, std::wstring *end);

// --- Matrix switching and LED colour-temperature plans ----------------------------------------------------
PLEXA_EXTERN_C std::uint64_t SwitchMatrix(const std::list<MATRIX_SWITCH_PARAM> *switches, std::wstring *end,
                                          unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t GetLedColorTempraturePlan(std::wstring id, std::list<LED_COLORTEMPERATUE_PLAN> *plans,
                                                       std::wstring *end, unsigned timeoutMs);
// The plan takes the id, the plan type and the name before it is sent.
PLEXA_EXTERN_C std::uint64_t SetLedColorTempraturePlan(std::wstring id, std::wstring name,
                                                       LED_COLORTEMPERATUE_PLAN *plan, std::wstring *end,
                                                       unsigned timeoutMs);

// --- Parameter files ------------------------------------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t EnumParamFile(const std::wstring &wallId, std::list<std::wstring> &names,
                                           unsigned timeoutMs, std::wstring &end);
PLEXA_EXTERN_C std::uint64_t DeleteParamFile(const std::wstring &wallId, const std::wstring &name, int output,
                                             unsigned timeoutMs, std::wstring &end);
PLEXA_EXTERN_C std::uint64_t SaveParamFileEx(const std::wstring &wallId, const std::wstring &name, unsigned handle,
                                             const std::list<DEVICE_OPTION_VALUE> &params, std::wstring &end,
                                             unsigned timeoutMs);
// The type is not sent: a saved file carries type 0, as SaveParamFileEx's.
PLEXA_API std::uint64_t SaveParamFile(const std::wstring &wallId, const std::wstring &name, unsigned handle,
                                      std::wstring &end, TVK_RES_TYPE type, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t LoadParamFileEx(const std::wstring &wallId, const std::wstring &name, unsigned handle,
                                             std::wstring &end, int type, unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t LoadParamFile(const std::wstring &wallId, const std::wstring &name, unsigned handle,
                                           std::wstring &end, unsigned timeoutMs);

// --- Wall partition options -------------------------------------------------------------------------------------
PLEXA_EXTERN_C std::uint64_t GetWallPartitionOption(const std::wstring &user, const std::wstring &wallId,
                                                    const std::list<std::wstring> &keys,
                                                    std::list<DEVICE_OPTION_VALUE> &values, std::wstring &end,
                                                    unsigned timeoutMs);
PLEXA_EXTERN_C std::uint64_t SetWallPartitionOption(const std::wstring &user, const std::wstring &wallId,
                                                    const std::list<DEVICE_OPTION_VALUE> &options, std::wstring &end,
                                                    unsigned timeoutMs);
