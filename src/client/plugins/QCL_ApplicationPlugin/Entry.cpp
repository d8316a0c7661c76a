// The application plug-in's exports: each binds one entry point to the
// module and lets no exception cross. The main window's creation reaches the
// plug-in as an event: there are no optional exports.
#include "core/ApplicationPlugin.h"

#include <QCL_PluginKit/Guarded.h>

#include <platform/export.h>

using pluginkit::Guarded;

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData()
{
    return Guarded(L"dllGetPluginData", [] {
        appplugin::EnsureTexts();
        return appplugin::Descriptor();
    }, static_cast<PLUGIN_DATA *>(nullptr));
}

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *)
{
    // The module keeps nothing of the host.
    return Guarded(L"dllStartPlugin", [] { return appplugin::CApplicationModule::Instance().Start(); }, 1);
}

// The host binds the stop as a function without result.
PLEXA_EXTERN_C void dllStopPlugin()
{
    Guarded(L"dllStopPlugin", [] {
        appplugin::CApplicationModule::Instance().Stop();
        return 0;
    }, 0);
}
