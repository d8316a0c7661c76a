// The start-up steps of the login dialog and the main frame, and the exports.
#include "Wiring.h"

#include "app/ExplorerApp.h"
#include "frame/MainFrame.h"
#include "login/LoginDlg.h"

#include <QCL_SoftwareUI/Types.h>
#include <platform/export.h>

#include <QApplication>

#include <algorithm>

namespace explorer {

void WireStartup(CPlexaExplorerApp &app, const std::wstring &uiRoot, const std::wstring &programDir)
{
    StartupSteps steps;
    steps.uiRoot = uiRoot;
    steps.programDir = programDir;
    steps.login = [](std::wstring &password) {
        CPlexaLoginDlg dlg(L"", L"", L"");
        const int result = dlg.exec();
        if (result == QDialog::Accepted)
            password = dlg.TakePassword();
        return result == QDialog::Accepted ? ui::IDOK : ui::IDCANCEL;
    };
    steps.createMainFrame = [&app](std::wstring password) -> QWidget * {
        auto *frame = new CMainFrame(std::move(password));
        if (!frame->Create(app.ProgramDir())) {
            delete frame;
            return nullptr;
        }
        frame->show();
        return frame;
    };
    app.SetStartupSteps(std::move(steps));
}

int RunPlexaExplorer(const QStringList &arguments, const std::wstring &uiRoot, const std::wstring &programDir)
{
    QApplication::setQuitOnLastWindowClosed(false);
    CPlexaExplorerApp app;
    WireStartup(app, uiRoot, programDir);
    return app.Run(arguments);
}

} // namespace explorer

// ---- Exports: found on the executable by name ------------------------------------------------

extern "C" PLEXA_API bool IsStelk()
{
    const CPlexaExplorerApp *app = CPlexaExplorerApp::Get();
    return app && app->IsStelk();
}

extern "C" PLEXA_API bool GetSceneId(std::wstring *out)
{
    const CPlexaExplorerApp *app = CPlexaExplorerApp::Get();
    return app && app->GetSceneId(out);
}
