// The start-up steps of the login dialog and the main frame.
#include "Wiring.h"

#include "app/ExplorerApp.h"
#include "frame/MainFrame.h"
#include "login/LoginDlg.h"

#include <QCL_SoftwareUI/Types.h>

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
