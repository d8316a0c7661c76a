// Device-control plug-ins, least form (see device_controller_mgr.h).
#include "device_controller_mgr.h"

namespace qsv {

CDeviceControllerMgr &CDeviceControllerMgr::GetInstance()
{
    static CDeviceControllerMgr instance;
    return instance;
}

void CDeviceControllerMgr::EnumDeviceModel(int, std::list<std::wstring> &) {}

} // namespace qsv
