// Handlers of the device-side requests: matrix switching, PDX
// and processor power, central control, conference sessions and the device
// interface request. Each goes through one device manager (devices/) or the
// processor manager; see device_handlers.cpp.
#pragma once

#include "req_dispatcher.h"

#include <QSV_ServiceCodecs/DeviceRequests.h>

#include <list>
#include <map>
#include <set>
#include <string>

namespace qsv::handlers {

void OnSwitchMatrix(const RequestCall &, ResponseSlot &, UserLogSlot &);           // 0x1012
void OnPdxPowerState(const RequestCall &, ResponseSlot &, UserLogSlot &);          // 0x6008
void OnPdxPowerControl(const RequestCall &, ResponseSlot &, UserLogSlot &);        // 0x6007
void OnQueryProcStatus(const RequestCall &, ResponseSlot &, UserLogSlot &);        // 0x3025
void OnControlProcPower(const RequestCall &, ResponseSlot &, UserLogSlot &);       // 0x3026
void OnCentralControlState(const RequestCall &, ResponseSlot &, UserLogSlot &);    // 0x8100
void OnCreateSession(const RequestCall &, ResponseSlot &, UserLogSlot &);          // 0xD001
void OnDestroySession(const RequestCall &, ResponseSlot &, UserLogSlot &);         // 0xD002
void OnSetVideoId(const RequestCall &, ResponseSlot &, UserLogSlot &);             // 0xD003
void OnGetCenterCtrlInterface(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0xB009
void OnKvmBoxUpdateProperty(const RequestCall &, ResponseSlot &, UserLogSlot &);   // 0x8001
void OnKvmBoxQueryInterface(const RequestCall &, ResponseSlot &, UserLogSlot &);   // 0x8002
void OnKvmBoxSetOption(const RequestCall &, ResponseSlot &, UserLogSlot &);        // 0x8003
void OnKvmBoxGetOption(const RequestCall &, ResponseSlot &, UserLogSlot &);        // 0x8004
void OnGetColorTempPlan(const RequestCall &, ResponseSlot &, UserLogSlot &);       // 0x6108
void OnSetColorTempPlan(const RequestCall &, ResponseSlot &, UserLogSlot &);       // 0x6109

// The code a "GetCode" answer of a KVM box carries: the text after its first
// "@", the whole text without one.
std::wstring KvmCodeOfAnswer(const std::wstring &answer);

// The switch plan of COMMAND_SWITCH_MATRIX: entries of one matrix and input
// merge, duplicate outputs collapse.
std::map<std::wstring, std::map<std::uint32_t, std::set<std::uint32_t>>>
BuildSwitchPlan(const std::list<svc::MATRIX_SWITCH_ENTRY> &entries);

} // namespace qsv::handlers
