// The plug-in's exports: each binds one entry point to the wall view
// manager and lets no exception cross; a start that threw answers failure.
#include "ViewWallMgr.h"

#include <QCL_PluginKit/Guarded.h>

#include <platform/export.h>

namespace {
using pluginkit::Guarded;
} // namespace

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData()
{
    return wallview::CViewWallMgr::Descriptor();
}

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *host)
{
    return pluginkit::GuardStart(L"dllStartPlugin", [host] { wallview::CViewWallMgr::GetInstance().Start(host); });
}

PLEXA_EXTERN_C void dllStopPlugin()
{
    Guarded(L"dllStopPlugin", [] {
        wallview::CViewWallMgr::GetInstance().Stop();
        return 0;
    }, 0);
}

PLEXA_EXTERN_C void dllOnMainWndCreate(QWidget *)
{
    Guarded(L"dllOnMainWndCreate", [] {
        wallview::CViewWallMgr::GetInstance().OnMainWndCreate();
        wallview::CViewWallMgr::RegisterHotKeys();
        return 0;
    }, 0);
}

PLEXA_EXTERN_C void dllOnMainWndDestroy() {}
