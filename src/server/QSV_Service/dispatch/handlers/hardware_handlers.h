// Handlers of the requests about the devices around the walls: systems a
// processor driver finds on the network, serial ports of relays, hardware of
// cubes, processors and other devices, driver parameters, version status,
// online states and monitoring lists, the online-status probes, and the seat
// commands passed to the processor drivers. See hardware_handlers.cpp.
#pragma once

#include "req_dispatcher.h"

#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <chrono>
#include <functional>
#include <list>
#include <string>

namespace qsv::handlers {

void OnEnumProOnlineSystem(const RequestCall &, ResponseSlot &, UserLogSlot &);  // 0x1009
void OnEnumComList(const RequestCall &, ResponseSlot &, UserLogSlot &);          // 0x1008
void OnQueryCubeHardwareInfo(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x1005
void OnQueryProHardwareInfo(const RequestCall &, ResponseSlot &, UserLogSlot &);  // 0x1006
void OnSetDevMoreParam(const RequestCall &, ResponseSlot &, UserLogSlot &);       // 0x1021
void OnQueryHardwareInfo(const RequestCall &, ResponseSlot &, UserLogSlot &);     // 0x1020
void OnQueryVersionStatus(const RequestCall &, ResponseSlot &, UserLogSlot &);    // 0x5008
void OnSetDeviceOnlineStatus(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x5009
void OnSetDeviceMonitoringList(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x5010
void OnGetKopaOnlineStatus(const RequestCall &, ResponseSlot &, UserLogSlot &);   // 0xA0B0
void OnProbeDeviceOnlineStatus(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0xA0B1

// ---- seats (0xE001 to 0xE005): passed to the processor's driver ----------------------
void OnQuerySeatList(const RequestCall &, ResponseSlot &, UserLogSlot &);     // 0xE001
void OnGetSeatBoxInfoList(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0xE002
void OnAddSeat(const RequestCall &, ResponseSlot &, UserLogSlot &);           // 0xE003
void OnSetSeat(const RequestCall &, ResponseSlot &, UserLogSlot &);           // 0xE004
void OnDeleteSeat(const RequestCall &, ResponseSlot &, UserLogSlot &);        // 0xE005

// ---- online-status probe (0xA0B1) -------------------------------------------------------
// The devices one probe request may name; a larger request is refused whole.
inline constexpr std::size_t kMaxProbedDevices = 64;
// How long every ICMP echo of one request may take together: the echoes run
// at once and share this deadline.
inline constexpr int kProbeDeadlineMs = 2000;

struct ProbeHooks {
    // The stored record of a device (default: the resource manager).
    std::function<TVK_RESOURCE_PTR(int type, const std::wstring &id)> lookup;
    // The device controllers' online flag (default: the controller manager).
    std::function<bool(const std::wstring &id)> controllerOnline;
    // True when no echo reply came in time (default: PingTimeout).
    std::function<bool(const std::string &host, int timeoutMs)> pingTimedOut;
    // Whether a matrix's device-control plug-in reports it on line (default:
    // the resource manager's online query, the Matrix pane's source).
    std::function<bool(const TVK_RESOURCE &device)> pluginOnline;
};

// One entry per device, in order: the devices the controllers watch answer
// from their online flag (a matrix whose stored control string names no
// host, reached through its plug-in, as its plug-in reports it); any other device is looked up by its id and type
// and pinged at the host of its stored control string (a device that is not
// stored, or has no host, answers 0). The pings run concurrently within one
// deadline of kProbeDeadlineMs. The entries carry the host, never the whole
// control string (it may hold a login).
void ProbeDeviceOnlineStatus(const TVK_RESOURCE_LIST &devices, std::list<DEVICE_ONLINESTATUS> &out,
                             const ProbeHooks &hooks = {});

} // namespace qsv::handlers
