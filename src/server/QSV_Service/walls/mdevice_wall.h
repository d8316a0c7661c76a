// The device walls: the least form until its subsystem lands (see least_manager.h).
#pragma once

#include "least_manager.h"

namespace qsv {

QSV_LEAST_MANAGER(CMDeviceWall, 6);

} // namespace qsv
