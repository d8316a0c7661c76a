// Handlers of channel parameters, window parameters and device options.
//
// Processors and cubes are reached through the wall that holds the window a
// request names (the wall's read lock held for the call); other devices
// through their device controllers. The channel handlers answer only
// success or {1, 0x10001}, the detailed results living in the user-log
// record; the window-parameter and device-option handlers answer the wall's
// or the driver's result.
#pragma once

#include "handlers.h"

namespace qsv::handlers {

// ---- channel parameters -----------------------------------------------------------
void OnGetChannelParam(const RequestCall &, ResponseSlot &, UserLogSlot &);      // 0x4013
void OnGetChannelParamXmlUi(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x4001
void OnSetChannelParam(const RequestCall &, ResponseSlot &, UserLogSlot &);      // 0x4002

// ---- window parameters -------------------------------------------------------------
void OnGetWndParam(const RequestCall &, ResponseSlot &, UserLogSlot &);      // 0x3012
void OnGetWndParamXmlUi(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x3007
void OnSetWndParam(const RequestCall &, ResponseSlot &, UserLogSlot &);      // 0x3008

// ---- device options ----------------------------------------------------------------
void OnEnumDeviceOption(const RequestCall &, ResponseSlot &, UserLogSlot &);     // 0x4009
void OnGetDeviceOption(const RequestCall &, ResponseSlot &, UserLogSlot &);      // 0x4010
void OnGetDeviceOptionXmlUi(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x4012
void OnSetMultiDeviceOption(const RequestCall &, ResponseSlot &, UserLogSlot &); // 0x4015

} // namespace qsv::handlers
