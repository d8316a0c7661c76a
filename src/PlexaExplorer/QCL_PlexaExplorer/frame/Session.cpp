// The end of a session: the reasons of WM_USER_QUIT (log-out, account
// changed at the master, restart) and the restart at the login dialog.
#include "frame/MainFrame.h"

#include "app/ExplorerApp.h"
#include "app/Profile.h"
#include "app/RestartSnapshot.h"
#include "app/Texts.h"
#include "chrome/Tips.h"
#include "frame/PowerEvents.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <plexa_os/Paths.h>
#include <plexa_os/SysCalls.h>

#include <QDateTime>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>

using namespace explorer;

namespace {

std::function<bool(const QStringList &)> g_restartStarter;

// Starts the program's own executable with an argument list (no shell).
// The new instance reads the profile: every change made so far is in the
// file first.
bool StartProgram(const QStringList &arguments)
{
    CExplorerProfile::Flush();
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

void CMainFrame::ReplaceRestartStarter(std::function<bool(const QStringList &)> starter)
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
    if (reason == kQuitUserDeleted) {
        if (m_userDeletedTold)
            return 0;
        m_userDeletedTold = true;
    }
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
    if (reason == kQuitLoginElsewhere)
        m_loggedInElsewhere = true;
    if (reason == kQuitConnectionLost && m_loggedInElsewhere && !m_reconnecting) {
        LogHelper::GetInstance()->Info(L"CMainFrame::OnUserQuitMsg", __LINE__,
                                       L"the account logged in elsewhere: no reconnection");
        m_reconnecting = true; // a later loss report starts nothing either
        CSUIMsgBox(this, QuitReasonText(kQuitLoginElsewhere).toStdWString().c_str(), L"",
                   ui::MB_OK | ui::MB_ICONWARNING);
        m_quit = true;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return 0;
    }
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
    if (layoutReset)
        LogHelper::GetInstance()->Info(L"CMainFrame::RestartAtLogin", __LINE__,
                                       L"starting PlexaExplorer again at its login window with the parameter {0}: "
                                       L"the panes' layout is reset",
                                       arguments.join(QLatin1Char(' ')).toStdWString());
    else
        LogHelper::GetInstance()->Info(L"CMainFrame::RestartAtLogin", __LINE__,
                                       L"starting PlexaExplorer again at its login window");
    if (!StartProgram(arguments))
        LogHelper::GetInstance()->Warn(L"CMainFrame::RestartAtLogin", __LINE__, L"the new instance did not start");
    // The old instance ends whether the new one started or not.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// ---- Restart with the snapshot ------------------------------------------------------------

namespace {
constexpr int kHandOverWaitMs = 6000;
constexpr int kNoEventCloseMs = 30000; // timer 10011
constexpr int kSnapshotRestoreDelayMs = 200; // timer 10012
constexpr unsigned kDefaultMasterPort = 8989;
} // namespace

void CMainFrame::RestartExplorer(const std::wstring *scene, bool close)
{
    RESTART_SNAPSHOT snapshot;
    if (scene)
        snapshot.scene = *scene;
    LOGIN_INFO login;
    GetLoginInfo(&login);
    std::fill(login.password.begin(), login.password.end(), L'\0');
    // The login record keeps the address without its port: a master on
    // another port than the default is handed over as "address:port", as
    // the login dialog takes it.
    snapshot.host = login.host;
    if (login.port && login.port != kDefaultMasterPort)
        snapshot.host += L":" + std::to_wstring(login.port);
    snapshot.user = login.userName;
    snapshot.password = m_password;
    const QRect g = geometry();
    snapshot.left = g.left();
    snapshot.top = g.top();
    snapshot.right = g.left() + g.width();
    snapshot.bottom = g.top() + g.height();
    GetPluginSnapshot(snapshot.pluginSnapshots);
    auto handOver = std::make_shared<CHandOverWriter>();
    std::error_code ec;
    handOver->Write(snapshot, SystemTickCount(), CExplorerProfile::KeyFile(), std::filesystem::temp_directory_path(ec));
    snapshot.Wipe();
    // The frame keeps the section until its window goes.
    m_handOver = handOver;

    if (CPlexaExplorerApp *app = CPlexaExplorerApp::Get())
        app->ReleaseInstanceGuard();
    const QString parameter = QStringLiteral("/restart:") + QString::fromStdWString(handOver->Parameter());
    LogHelper::GetInstance()->Info(L"CMainFrame::RestartExplorer", __LINE__,
                                   L"starting PlexaExplorer again with the parameter {0}: the new instance takes the "
                                   L"session over",
                                   parameter.toStdWString());
    if (!StartProgram({parameter}))
        LogHelper::GetInstance()->Warn(L"CMainFrame::RestartExplorer", __LINE__, L"the new instance did not start");
    if (!close) {
        handOver->CloseEvent();
        return;
    }
    hide();
    auto closeNow = [this] {
        m_quit = true;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    };
    if (!handOver->WrittenToSection()) {
        closeNow();
        return;
    }
    if (!handOver->Event()) {
        QTimer::singleShot(kNoEventCloseMs, this, closeNow);
        return;
    }
    // The wait runs off the UI thread; the writer (and its semaphore) lives
    // until it ends.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [watcher, handOver, closeNow] {
        LogHelper::GetInstance()->Info(L"CMainFrame::RestartExplorer", __LINE__, L"the new instance {0}",
                                       std::wstring(watcher->result() ? L"has read the snapshot" : L"did not answer"));
        handOver->CloseEvent();
        watcher->deleteLater();
        closeNow();
    });
    watcher->setFuture(QtConcurrent::run([handOver] { return plexa::os::NamedSemaphoreWait(handOver->Event(), kHandOverWaitMs); }));
}

void CMainFrame::RestorePluginSnapshots()
{
    // The waiting tip stays while the plug-ins take their state back; the
    // frame takes no input meanwhile.
    m_restoringSnapshots = true;
    setEnabled(false);
    auto *tip = new CWaitingTipsDlg(this);
    tip->ShowCentred();
    QTimer::singleShot(kSnapshotRestoreDelayMs, this, [this, tip] {
        RevertPluginSnapshot(m_snapshots);
        m_snapshots.clear();
        tip->Done();
        tip->deleteLater();
        m_restoringSnapshots = false;
        setEnabled(true);
    });
}

void CMainFrame::SetUpPowerEvents()
{
    auto *power = new explorer::CPowerEvents(this);
    connect(power, &explorer::CPowerEvents::suspending, this, &CMainFrame::OnPowerSuspend);
    connect(power, &explorer::CPowerEvents::resumed, this, &CMainFrame::OnPowerResume);
}

void CMainFrame::OnPowerSuspend()
{
    m_hiddenForSuspend = true;
    hide();
}

void CMainFrame::OnPowerResume()
{
    // A wake without a sleep before it (a stray signal) restarts nothing.
    if (!m_hiddenForSuspend)
        return;
    RestartExplorer(nullptr, true);
}
