// The wall manager plug-in's exports: each binds one entry point to the
// module and lets no exception cross.
#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"
#include "mode_edit/ModePreEditDlg.h"
#include "wall_config/WallConfigDlg.h"
#include "signal_paths/SPathSheet.h"

#include <QCL_PluginKit/Guarded.h>

#include <platform/export.h>

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData()
{
    return pluginkit::Guarded(L"dllGetPluginData", [] { return wallmgr::Descriptor(); },
                              static_cast<PLUGIN_DATA *>(nullptr));
}

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *host)
{
    return pluginkit::GuardStart(L"dllStartPlugin", [host] {
        wallmgr::Start(host);
        // The wall configuration dialog behind the manager's add, change and open commands.
        if (wallmgr::CWallResourceMgr *mgr = wallmgr::CWallResourceMgr::Instance()) {
            mgr->Hooks().wallConfig = &wallmgr::OpenWallConfigDialog;
            // The mode pre-edit dialog behind "openModePreEdit".
            mgr->Hooks().modePreEdit = &wallmgr::OpenModePreEditDialog;
            // The signal-path sheet behind the main menu's signal-path item.
            mgr->Hooks().signalPathSheet = &wallmgr::spath::RunSignalPathSheet;
        }
    });
}

PLEXA_EXTERN_C void dllStopPlugin()
{
    pluginkit::Guarded(L"dllStopPlugin", [] {
        wallmgr::Stop();
        return 0;
    }, 0);
}
