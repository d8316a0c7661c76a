// The signal plug-in's exports: each binds one entry point to the module
// and lets no exception cross.
#include "module/SignalModule.h"

#include <QCL_PluginKit/Guarded.h>

#include <platform/export.h>

// The texts are made ready before the descriptor is handed out. If either step throws, the host
// receives a null pointer.
PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData()
{
    return pluginkit::Guarded(
        L"dllGetPluginData",
        [] {
            signalplugin::EnsureTexts();
            return signalplugin::Descriptor();
        },
        static_cast<PLUGIN_DATA *>(nullptr));
}

// The host pointer is captured by value and handed on to Start; the wrapper supplies the result
// code.
PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *host)
{
    return pluginkit::GuardStart(L"dllStartPlugin", [host] { signalplugin::Start(host); });
}

// Returns Stop's own result, or 0 after an exception.
PLEXA_EXTERN_C std::int32_t dllStopPlugin()
{
    return pluginkit::Guarded(L"dllStopPlugin", [] { return signalplugin::Stop(); }, std::int32_t(0));
}

// The window argument is not used.
PLEXA_EXTERN_C std::int32_t dllOnMainWndCreate(QWidget *)
{
    return pluginkit::Guarded(L"dllOnMainWndCreate", [] { return signalplugin::OnMainWndCreate(); }, std::int32_t(0));
}

PLEXA_EXTERN_C std::int32_t dllOnMainWndDestroy()
{
    return pluginkit::Guarded(L"dllOnMainWndDestroy", [] { return signalplugin::OnMainWndDestroy(); }, std::int32_t(0));
}
