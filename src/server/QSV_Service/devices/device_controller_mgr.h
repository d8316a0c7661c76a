// Device-control plug-ins: the least form until device control lands (see
// least_manager.h). None are loaded yet, so no type has models.
#pragma once

#include "least_manager.h"

#include <list>
#include <string>

namespace qsv {

class CDeviceControllerMgr {
public:
    static CDeviceControllerMgr &GetInstance();
    TVKRESULT Start() { return InjectedStartResult(4); }
    void Stop() {}
    // Appends the models the device-control plug-ins serve for the type.
    void EnumDeviceModel(int type, std::list<std::wstring> &models);
    // The switching-device calls of one phase of a window operation go
    // between these; EndBatch answers the longest switching delay a
    // controller reported (ms). Without controllers there is nothing to
    // switch: no delay.
    void BeginBatch() {}
    int EndBatch() { return 0; }
};

} // namespace qsv
