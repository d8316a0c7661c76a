// The log plug-in's exports: each binds one entry point to the module and
// lets no exception cross. The wiring of the tiles to the windows lives here,
// so the module knows no window.
#include "module/WarnLogModule.h"
#include "user_log/UserLogDlg.h"
#include "warn_log/WarnLogDlg.h"

#include <QCL_PluginKit/Guarded.h>

#include <platform/export.h>

#include <QPointer>

namespace {

using pluginkit::Guarded;

QPointer<QWidget> g_mainWnd;

// Each click makes a fresh window, runs it modally and drops it.
template <class Dialog> void RunModal()
{
    Dialog dialog(g_mainWnd.data());
    dialog.exec();
}

} // namespace

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData()
{
    return Guarded(L"dllGetPluginData", [] { return warnlog::CWarnLogModule::Descriptor(); },
                   static_cast<PLUGIN_DATA *>(nullptr));
}

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *host)
{
    return Guarded(L"dllStartPlugin", [host] {
        g_mainWnd = host ? host->mainWnd : nullptr;
        warnlog::CWarnLogModule &module = warnlog::CWarnLogModule::GetInstance();
        module.SetOpeners(&RunModal<warnlog::CWarnLogDlg>, &RunModal<warnlog::CUserLogDlg>);
        return module.Start(host);
    }, 1);
}

PLEXA_EXTERN_C void dllStopPlugin()
{
    Guarded(L"dllStopPlugin", [] {
        warnlog::CWarnLogModule::GetInstance().Stop();
        return 0;
    }, 0);
}
