// The LED sending-box and wall-partition handlers (0x6003 to 0x6006, 0x1017,
// 0x1018): each decodes its request and calls the LED wall interface
// (processors/led_interface.h). While no LED library is bound, the box
// requests answer {0x1018, 0x10001}; partitions are kept per user and wall.
#pragma once

#include "handlers.h"

namespace qsv::handlers {

void OnLedDeviceSearch(const RequestCall &, ResponseSlot &, UserLogSlot &);     // 0x6003
void OnLedConnectDevice(const RequestCall &, ResponseSlot &, UserLogSlot &);    // 0x6004
void OnLedDisconnectDevice(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x6005
void OnLedSetWallOption(const RequestCall &, ResponseSlot &, UserLogSlot &);    // 0x6006
// The partition texts belong to the calling user: the "user" of the request
// is taken only from the administrator, anyone else acts on his own.
void OnSetWallPartition(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x1017
void OnGetWallPartition(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x1018

} // namespace qsv::handlers
