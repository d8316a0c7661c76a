// The start-up steps of the login dialog and the main frame, and the exports.
#include "Wiring.h"

#include "app/ExplorerApp.h"
#include "frame/MainFrame.h"
#include "login/LoginDlg.h"

#include <QCL_SoftwareUI/Types.h>
#include <platform/export.h>

#include <QApplication>

#include <algorithm>
#include <utility>

namespace explorer {

void WireStartup(CPlexaExplorerApp &app, const std::wstring &uiRoot, const std::wstring &programDir)
{
    StartupSteps steps;
    steps.uiRoot = uiRoot;
    steps.programDir = programDir;
    steps.login = [&app](std::wstring &password) {
        // A restart's hand-over logs in by itself with the same login.
        explorer::RESTART_SNAPSHOT &handed = app.Snapshot();
        CPlexaLoginDlg dlg(handed.host, handed.user, std::exchange(handed.password, std::wstring()));
        const int result = dlg.exec();
        if (result == QDialog::Accepted)
            password = dlg.TakePassword();
        return result == QDialog::Accepted ? ui::IDOK : ui::IDCANCEL;
    };
    steps.createMainFrame = [&app](std::wstring password) -> QWidget * {
        const explorer::RESTART_SNAPSHOT &handed = app.Snapshot();
        QRect restore;
        if (handed.left || handed.top || handed.right || handed.bottom)
            restore = QRect(QPoint(handed.left, handed.top), QPoint(handed.right - 1, handed.bottom - 1));
        auto *frame = new CMainFrame(std::move(password), restore, handed.pluginSnapshots);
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

// A plug-in's restart with the current login: on the UI thread.
extern "C" PLEXA_API void RestartExplorer(const std::wstring *scene, bool close)
{
    const CPlexaExplorerApp *app = CPlexaExplorerApp::Get();
    auto *frame = app ? qobject_cast<CMainFrame *>(app->MainWnd()) : nullptr;
    if (!frame)
        return;
    const bool hasScene = scene != nullptr;
    const std::wstring copy = scene ? *scene : std::wstring();
    QMetaObject::invokeMethod(
        frame, [frame, hasScene, copy, close] { frame->RestartExplorer(hasScene ? &copy : nullptr, close); },
        Qt::QueuedConnection);
}

extern "C" PLEXA_API bool GetSceneId(std::wstring *out)
{
    const CPlexaExplorerApp *app = CPlexaExplorerApp::Get();
    return app && app->GetSceneId(out);
}
