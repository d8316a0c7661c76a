// The wall manager plug-in's exports: each binds one entry point to the
// module and lets no exception cross.
#include "core/WallMgrModule.h"

#include <QCL_PluginKit/Guarded.h>

#include <platform/export.h>

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData()
{
    return pluginkit::Guarded(L"dllGetPluginData", [] { return wallmgr::Descriptor(); },
                              static_cast<PLUGIN_DATA *>(nullptr));
}

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *host)
{
    return pluginkit::GuardStart(L"dllStartPlugin", [host] { wallmgr::Start(host); });
}

PLEXA_EXTERN_C void dllStopPlugin()
{
    pluginkit::Guarded(L"dllStopPlugin", [] {
        wallmgr::Stop();
        return 0;
    }, 0);
}
