// Handlers of the wall-wide hardware requests: the wall's side (main or
// backup processors) and its switch, and the KVM functions of the Noxa5000
// processors that drive a wall; the channels of outside video platforms'
// matrices. See devctl_handlers.cpp.
#pragma once

#include "req_dispatcher.h"

#include <cstdint>

namespace qsv::handlers {

void OnSwitchProc(const RequestCall &, ResponseSlot &, UserLogSlot &);      // 0x3019
void OnQueryWallStatus(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x3020
// 0xC001 to 0xC005, 0xC007 to 0xC00B.
void OnKvmSeatC001(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnKvmSeatC002(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnKvmSeatC003(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnKvmSeatC004(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnKvmSeatC005(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnKvmSeatC007(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnKvmSeatC008(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnKvmSeatC009(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnKvmSeatC00A(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnKvmSeatC00B(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnUpdatePlatformChannels(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x5013

} // namespace qsv::handlers
