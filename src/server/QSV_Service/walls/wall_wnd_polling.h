// Polling of the walls' windows: the least form until the wall engine lands
// (see least_manager.h).
#pragma once

#include "least_manager.h"

namespace qsv {

class CWallWndPolling : public CPeriodicManager {
public:
    static CWallWndPolling &GetInstance();
};

} // namespace qsv
