// Handlers of device options: the wall decides how its devices are reached.
#pragma once

#include "handlers.h"

namespace qsv::handlers {

void OnSetDeviceOption(const RequestCall &, ResponseSlot &, UserLogSlot &);

} // namespace qsv::handlers
