// The user plug-in's exports: each binds one entry point to the module and
// lets no exception cross. The tile is wired to the account manager here,
// so the module knows no window.
#include "dialog/UserMgrDlg.h"
#include "module/UserMgrModule.h"

#include <QCL_PluginKit/Guarded.h>

#include <platform/export.h>

#include <QPointer>

namespace {

using pluginkit::Guarded;

QPointer<QWidget> g_mainWnd;

// Each click makes a fresh dialog, runs it modally and drops it.
void RunAccountManager()
{
    usermgr::CUserMgrDlg dialog(g_mainWnd.data());
    dialog.exec();
}

// The library's stop closes an open dialog: its exec returns and the
// dialog, its worker and its notifier go before the library does.
void CloseAccountManager()
{
    if (auto *dialog = qobject_cast<usermgr::CUserMgrDlg *>(usermgr::CUserMgrModule::GetInstance().OpenDialog()))
        dialog->reject();
}

} // namespace

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData()
{
    return Guarded(L"dllGetPluginData", [] {
        usermgr::EnsureTexts();
        return usermgr::CUserMgrModule::Descriptor();
    }, static_cast<PLUGIN_DATA *>(nullptr));
}

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *host)
{
    return Guarded(L"dllStartPlugin", [host] {
        g_mainWnd = host ? host->mainWnd : nullptr;
        usermgr::CUserMgrModule &module = usermgr::CUserMgrModule::GetInstance();
        module.SetOpener(&RunAccountManager);
        module.SetCloser(&CloseAccountManager);
        return module.Start(host);
    }, 1);
}

PLEXA_EXTERN_C std::int32_t dllStopPlugin()
{
    return Guarded(L"dllStopPlugin", [] {
        usermgr::CUserMgrModule::GetInstance().Stop();
        return std::int32_t(1);
    }, std::int32_t(1));
}
