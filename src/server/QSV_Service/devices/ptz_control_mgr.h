// PTZ control: the least form until its subsystem lands (see least_manager.h).
#pragma once

#include "least_manager.h"

namespace qsv {

QSV_LEAST_MANAGER(CPTZControlMgr, 18);

} // namespace qsv
