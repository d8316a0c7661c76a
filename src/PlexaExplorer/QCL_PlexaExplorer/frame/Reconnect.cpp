// The reconnection after a lost connection to the master: a state machine on
// the UI thread, driven by timers, by the connection listener and by the
// connect and login requests, which run on the Qt thread pool. The frame
// stays usable and repaints while it runs; one attempt at a time.
//
//   lost --(reconnectDelayMs)--> connect --started--> await information
//     --(arrives within reconnectInfoWaitMs)--> login --ok--> running again
// Any failure: "ReLogin failed.", the offline text with the time, the program closes.
// The log says what happened when it happened: "Reconnecting to server." as
// the attempt starts, "Reconnected to server." once the connection is made
// (the master's information arrived: a started connect is not a made one),
// "Reconnected successfully." only once the login went through too.
#include "frame/MainFrame.h"

#include "app/ExplorerApp.h"
#include "app/Texts.h"
#include "app/Timings.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr wchar_t kSource[] = L"CMainFrame::OnUserQuitMsg";
constexpr unsigned kMasterPort = 8989;
enum Phase { kIdle = 0, kWaiting = 1, kPhaseConnecting = 2, kAwaitingInfo = 3, kLoggingIn = 4 };

template <class Work, class Done> void RunOnPool(CMainFrame *frame, Work work, Done done)
{
    using Result = decltype(work());
    auto *watcher = new QFutureWatcher<Result>(frame);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, frame, [watcher, done]() mutable {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}
} // namespace

void CMainFrame::StartReconnection(const QString &offlineText)
{
    // A second loss report during the attempt starts no second attempt.
    if (m_reconnecting)
        return;
    m_reconnecting = true;
    m_reconnectText = offlineText;
    m_reconnectPhase = kWaiting;
    if (!m_reconnectTimer) {
        m_reconnectTimer = new QTimer(this);
        m_reconnectTimer->setSingleShot(true);
        connect(m_reconnectTimer, &QTimer::timeout, this, [this] {
            if (m_reconnectPhase == kWaiting)
                ReconnectConnect();
            else if (m_reconnectPhase == kAwaitingInfo)
                ReconnectFailed();
        });
    }
    m_reconnectTimer->start(explorer::GetTimings().reconnectDelayMs);
}

void CMainFrame::ReconnectConnect()
{
    ++m_reconnectAttempts;
    m_reconnectPhase = kPhaseConnecting;
    m_reconnectInfoEarly = false;
    // For the attempt, the connection events tell the attempt that the
    // master's information has arrived.
    if (CPlexaExplorerApp *app = CPlexaExplorerApp::Get()) {
        QPointer<CMainFrame> self(this);
        app->SetConnectionForwarder([self](unsigned status, unsigned, const std::wstring &) {
            if (status == 0)
                QMetaObject::invokeMethod(self, [self] { if (self) self->ReconnectInfoArrived(); }, Qt::QueuedConnection);
        });
    }
    LogHelper::GetInstance()->Info(kSource, __LINE__, L"Reconnecting to server.");
    RunOnPool(
        this,
        [host = m_loginInfo.host, port = m_loginInfo.port] {
            unsigned status = 99;
            // The login record keeps the address without its port: the
            // session's own port, so a master on another port is found again.
            Connect2Server(&status, host, port ? port : kMasterPort);
            return status;
        },
        [this](unsigned status) { ReconnectConnected(status); });
}

void CMainFrame::ReconnectConnected(unsigned status)
{
    if (m_reconnectPhase != kPhaseConnecting)
        return;
    if (status != ::kConnecting && status != kAlreadyConnected) {
        ReconnectFailed();
        return;
    }
    m_reconnectPhase = kAwaitingInfo;
    // The information may have come before the connect's own answer (both
    // reach the UI thread as queued calls, in either order).
    if (status == kAlreadyConnected || m_reconnectInfoEarly) {
        ReconnectInfoArrived();
        return;
    }
    m_reconnectTimer->start(explorer::GetTimings().reconnectInfoWaitMs);
}

void CMainFrame::ReconnectInfoArrived()
{
    // Only the attempt takes the event: kept while its connect has not
    // answered yet, ignored when late.
    if (m_reconnectPhase == kPhaseConnecting) {
        m_reconnectInfoEarly = true;
        return;
    }
    if (m_reconnectPhase != kAwaitingInfo)
        return;
    m_reconnectTimer->stop();
    m_reconnectPhase = kLoggingIn;
    LogHelper::GetInstance()->Info(kSource, __LINE__, L"Reconnected to server.");
    LogHelper::GetInstance()->Info(kSource, __LINE__, L"Successfully received server information.");
    RunOnPool(
        this,
        [user = m_loginInfo.userName, password = m_password, description = explorer::ClientDescription()]() mutable {
            LOGIN_REPLY reply;
            const std::uint64_t r = Login2Server(user, password, description.c_str(), &reply);
            std::fill(password.begin(), password.end(), L'\0');
            return r;
        },
        [this](std::uint64_t result) { ReconnectLoggedIn(result); });
}

void CMainFrame::ReconnectLoggedIn(std::uint64_t result)
{
    if (m_reconnectPhase != kLoggingIn)
        return;
    if (plexa::protocol::ResultStatus(result) != 0) {
        ReconnectFailed();
        return;
    }
    LogHelper::GetInstance()->Info(kSource, __LINE__, L"ReLogin successfully.");
    LogHelper::GetInstance()->Info(kSource, __LINE__, L"Reconnected successfully.");
    EndReconnection();
}

void CMainFrame::ReconnectFailed()
{
    LogHelper::GetInstance()->Info(kSource, __LINE__, L"ReLogin failed.");
    m_reconnectPhase = kIdle;
    // The attempt lasts until the operator has read why the program closes:
    // a loss reported meanwhile starts nothing.
    CSUIMsgBox(this, m_reconnectText.toStdWString().c_str(), L"", ui::MB_OK | ui::MB_ICONWARNING);
    EndReconnection();
    m_quit = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMainFrame::EndReconnection()
{
    m_reconnectPhase = kIdle;
    m_reconnecting = false;
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
    if (CPlexaExplorerApp *app = CPlexaExplorerApp::Get())
        app->InstallSessionForwarder();
}
