// The plan plug-in's exports: each binds one entry point to the module and
// lets no exception cross.
#include "common/PlanPlugin.h"
#include "pane/PlanModule.h"

#include <QCL_PluginKit/Guarded.h>

#include <platform/export.h>

using pluginkit::Guarded;

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData()
{
    return Guarded(L"dllGetPluginData", [] {
        planplugin::EnsureTexts();
        return planplugin::Descriptor();
    }, static_cast<PLUGIN_DATA *>(nullptr));
}

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *host)
{
    return Guarded(L"dllStartPlugin", [host] { return planplugin::CPlanModule::Instance().Start(host); }, 1);
}

PLEXA_EXTERN_C void dllStopPlugin()
{
    Guarded(L"dllStopPlugin", [] {
        planplugin::CPlanModule::Instance().Stop();
        return 0;
    }, 0);
}
