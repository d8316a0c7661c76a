// The signal-polling plug-in's exports: each binds one entry point to the
// module and lets no exception cross. The main window's creation reaches the
// plug-in as an event: there are no optional exports.
#include "PollingPlugin.h"
#include "pane/PollingModule.h"

#include <QCL_PluginKit/Guarded.h>

#include <platform/export.h>

using pluginkit::Guarded;

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData()
{
    return Guarded(L"dllGetPluginData", [] {
        pollplugin::EnsureTexts();
        return pollplugin::Descriptor();
    }, static_cast<PLUGIN_DATA *>(nullptr));
}

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *host)
{
    return Guarded(L"dllStartPlugin", [host] { return pollplugin::CSignalPollingModule::Instance().Start(host); }, 0);
}

PLEXA_EXTERN_C std::int32_t dllStopPlugin()
{
    return Guarded(L"dllStopPlugin", [] {
        pollplugin::CSignalPollingModule::Instance().Stop();
        return 1;
    }, 0);
}
