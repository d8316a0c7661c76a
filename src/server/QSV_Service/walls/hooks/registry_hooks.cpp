// The hooks the wall registry installs in the layers below it, which know
// no wall by name: the resource manager's wall-parameter sink and the
// sub-centre link's wall and multi-device window calls (see multi_wall.h).
// They live apart from the registry because they reach the mode
// application and the multi-device window manager, which sit between the
// wall and the registry.
#include "multi_wall.h"

#include "mdevice_wall.h"
#include "sub_center.h"
#include "wall_mode.h"

#include <QSV_ResourceMgr/ResourceMgr.h>

namespace qsv {

void CMultiWall::InstallWallParamSink()
{
    Resources().SetWallParamSink([this](const std::wstring &k, const std::wstring &v) { UpdateWallParam(*this, k, v); });
}

void CMultiWall::InstallSubCenterHooks()
{
    SubCenterWallHooks wallHooks;
    wallHooks.hasWall = [this](const std::wstring &id) { return HasWall(id); };
    wallHooks.wallDevices = [this](const std::wstring &id) { return WallDisplayDevices(id); };
    wallHooks.setWallEnable = [this](const std::wstring &id, bool on) { SetWallEnable(*this, id, on); };
    wallHooks.closeWindowsUsing = [this](const std::set<std::wstring> &ids) { CloseWndOnDevices(*this, ids); };
    // Multi-device windows of a sub-centre outage.
    wallHooks.setMDevicesEnable = [](const std::set<std::wstring> &ids, bool on) {
        on ? CMDeviceWall::GetInstance().EnableDevices(ids) : CMDeviceWall::GetInstance().DisableDevices(ids);
    };
    wallHooks.closeMDeviceWindowsUsing = [](const std::set<std::wstring> &ids) {
        CMDeviceWall::GetInstance().CloseWndsUsing(ids);
    };
    SetSubCenterWallHooks(std::move(wallHooks));
}

} // namespace qsv
