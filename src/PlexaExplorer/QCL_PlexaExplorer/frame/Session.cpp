// The end of a session: the reasons of WM_USER_QUIT (log-out, account
// changed at the master, restart) and the restart at the login dialog.
#include "frame/MainFrame.h"

#include "app/ExplorerApp.h"
#include "app/Profile.h"
#include "app/Texts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <plexa_os/Paths.h>
#include <plexa_os/SysCalls.h>

#include <QDateTime>

using namespace explorer;

namespace {

std::function<bool(const QStringList &)> g_restartStarter;

// Starts the program's own executable with an argument list (no shell).
bool StartProgram(const QStringList &arguments)
{
    if (g_restartStarter)
        return g_restartStarter(arguments);
    const std::string program = plexa::os::ExecutablePath().string();
    std::vector<std::string> args{program};
    for (const QString &a : arguments)
        args.push_back(a.toStdString());
    const int stdio[3] = {-1, -1, -1};
    const long pid = plexa::os::SpawnProcess(program, false, args, stdio);
    if (pid <= 0)
        return false;
    plexa::os::ReapProcessLater(pid);
    return true;
}

} // namespace

void CMainFrame::SetRestartStarterForTest(std::function<bool(const QStringList &)> starter)
{
    g_restartStarter = std::move(starter);
}

QString CMainFrame::QuitReasonText(long reason)
{
    switch (reason) {
    case explorer_msg::kQuitUserDeleted: return QText(L"UQR_USER_DELETE");
    case explorer_msg::kQuitConnectionLost: return QText(L"UQR_SERVER_OFFLINE");
    case explorer_msg::kQuitAboutToLogout: return QText(L"UQR_ABOUT_TO_LOGOUT");
    case explorer_msg::kQuitPasswordChanged: return QText(L"UQR_USER_PWD_MODIFY");
    case explorer_msg::kQuitLoginElsewhere: return QText(L"UQR_USER_LOGIN_ELSEWHERE");
    case explorer_msg::kQuitRightsChanged: return QText(L"UQR_USER_MODIFY_RIGHT");
    case explorer_msg::kQuitPriorityChanged: return QText(L"UQR_USER_PRIORITY_MODIFY");
    case explorer_msg::kQuitUnknown: return QText(L"UQR_UNKNOW");
    default: return {};
    }
}

long CMainFrame::OnUserQuitMsg(std::uintptr_t restartKind, long reason)
{
    using namespace explorer_msg;
    const bool restartReason = reason == kQuitAboutToLogout || reason == kQuitRestart ||
                               reason == kQuitRestartForLanguage || reason == kQuitRestartOther;
    const bool known = restartReason || reason == kQuitUnknown || (reason >= kQuitUserDeleted && reason <= kQuitPriorityChanged);
    if (!known)
        return 0;
    QString text = QuitReasonText(reason);
    const QString user = QString::fromStdWString(m_loginInfo.userName);
    if (reason == kQuitUserDeleted || reason == kQuitPasswordChanged) {
        // The saved login no longer works: forget it, and the password the
        // login pop-up would offer for this user too.
        if (reason == kQuitUserDeleted)
            CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("User"), QString());
        CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("Pwd"), QString());
        if (!user.isEmpty() && CExplorerProfile::Contains(QStringLiteral("SavePwdPair"), user))
            CExplorerProfile::SetString(QStringLiteral("SavePwdPair"), user, QString());
    }
    if (reason == kQuitConnectionLost)
        text += QDateTime::currentDateTime().toString(QStringLiteral("'\r\t'yyyy-MM-dd HH:mm:ss"));

    if (restartReason) {
        if (text.isEmpty() || CSUIMsgBox(this, text.toStdWString().c_str(), L"", ui::MB_YESNO | ui::MB_ICONQUESTION) ==
                                  ui::IDYES)
            RestartAtLogin(restartKind == 1);
        return 0;
    }
    if (m_hiddenForSuspend)
        return 0;
    if (reason == kQuitConnectionLost) {
        StartReconnection(text);
        return 0;
    }
    // The frame keeps running; the operator is told why.
    ShowNotice(text);
    return 0;
}

void CMainFrame::RestartAtLogin(bool layoutReset)
{
    m_quit = true;
    hide();
    if (CPlexaExplorerApp *app = CPlexaExplorerApp::Get())
        app->ReleaseInstanceGuard();
    QStringList arguments;
    if (layoutReset)
        arguments << QStringLiteral("layoutR");
    LogHelper::GetInstance()->Info(L"CMainFrame::OnUserQuitMsg", __LINE__, L"Restart PlexaExplorer,parameter is {0}",
                                   arguments.join(QLatin1Char(' ')).toStdWString());
    if (!StartProgram(arguments))
        LogHelper::GetInstance()->Warn(L"CMainFrame::OnUserQuitMsg", __LINE__, L"the new instance did not start");
    // The old instance ends whether the new one started or not.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
