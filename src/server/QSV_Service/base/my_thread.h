// The master's name for the worker-thread base, which lives in the common
// utilities so the GB28181 platform service and its plug-ins share it.
#pragma once

#include <QCL_CommonHelper/MyThread.h>

namespace qsv {
using shared::CMyThread;
} // namespace qsv
