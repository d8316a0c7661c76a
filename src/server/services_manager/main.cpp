// QSV_ServiceMgr: the services manager's entry. One instance runs; it needs
// root (it installs system services); then the UI library and the skin
// start, the language texts load, and the main window runs until its exit
// has removed the services.
#include "app/MainDialog.h"
#include "control/SystemSources.h"
#include "settings/Settings.h"
#include "settings/Texts.h"

#include <QCL_CommonHelper/Process.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <plexa_os/FileLock.h>
#include <plexa_os/Paths.h>

#include <QApplication>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // the window hides to the tray

    plexa::os::SingleInstance instance;
    if (!instance.Acquire(plexa::os::RuntimeDir() / "AFAF1920-17AB-4118-84DE-9F4D8632FB02.lock")) {
        CSUIMsgBox(L"QSV_ServiceMgr is already an instance running.");
        return 0;
    }

    int reserved = 1;
    StartupQCLSoftwareUI(&reserved);
    // Skins, themes and the service programs lie in the program's folder.
    std::wstring appDir = shared::UTF8ToUTF16(plexa::os::ExecutableDir().string());
    if (appDir.empty() || appDir.back() != L'/')
        appDir += L'/';
    ui::GlobalManager::SetSkinPath(appDir);
    ui::GlobalManager::Startup(appDir, false, L"themes", L"lang/zh_CN");
    std::wstring module;
    GetModuleName(nullptr, module);
    if (!module.empty())
        svcmgr::SetModuleName(module);
    std::wstring langFolder;
    GetLangFilePath(langFolder);
    svcmgr::LoadTexts(langFolder);

    int code = 0;
    if (!shared::win32::IsUserAdmin()) {
        CSUIMsgBox(svcmgr::Text(L"IDS_STR_NEED_ROOT").c_str(), svcmgr::Text(L"IDS_STR_INFORMATION").c_str(),
                   ui::MB_OK | ui::MB_ICONWARNING);
        code = 1;
    } else {
        svcmgr::SystemdStateSource states;
        svcmgr::SettingsInitStatus init;
        svcmgr::ProgramRunner runner(appDir);
        svcmgr::SteadyClock clock;
        auto dialog = std::make_unique<svcmgr::CQSVServiceMgrDlg>(svcmgr::ControlDeps{states, init, runner, clock});
        if (QScreen *screen = QGuiApplication::primaryScreen())
            dialog->move(screen->availableGeometry().center() - dialog->rect().center());
        dialog->show();
        code = app.exec();
        dialog.reset();
    }
    ShutdownQCLSoftwareUI();
    ui::GlobalManager::Shutdown();
    return code;
}
