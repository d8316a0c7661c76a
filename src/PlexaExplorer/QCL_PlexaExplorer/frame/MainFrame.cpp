// The main frame of the client program.
#include "frame/MainFrame.h"

#include "app/ExplorerApp.h"
#include "app/Profile.h"
#include "app/RestartSnapshot.h"
#include "app/Texts.h"
#include "app/Timings.h"
#include "chrome/CaptionBar.h"
#include "chrome/StatusBar.h"
#include "chrome/Tips.h"
#include "chrome/ToolBar.h"
#include "chrome/VisualManager.h"
#include "dialogs/DlgExitEventTracking.h"
#include "frame/EventDispatcher.h"
#include "frame/KeyboardFilter.h"
#include "frame/PluginPanes.h"
#include "frame/SessionListeners.h"
#include "options/OptionPages.h"
#include "options/SystemOptDlg.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIAutoProgress.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <plexa_os/Paths.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Keeps a splash text on screen at least `ms` while the UI thread goes on
// handling its events.
void SplashPause(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::function<void(const std::wstring &)> g_splashObserver;

} // namespace

// ---- Frame ----------------------------------------------------------------------------------

namespace {
std::uint32_t FrameStyle()
{
    // The caption bar is the window's one caption: the skinned frame paints
    // no caption strip of its own above it (a second title and second set of
    // window buttons), only its border.
    std::uint32_t style = CSUIFrameWnd::kDefaultStyle & ~ui::WS_DLGFRAME;
    if (const CPlexaExplorerApp *app = CPlexaExplorerApp::Get(); (app && app->IsStelk()) || ui::IsStelkMode())
        style &= ~(ui::WS_MAXIMIZEBOX | ui::WS_THICKFRAME);
    return style;
}
} // namespace

CMainFrame::CMainFrame(std::wstring password, const QRect &restore, std::map<std::wstring, std::wstring> snapshots)
    : CSUIFrameWnd(nullptr, FrameStyle()), m_password(std::move(password)), m_restore(restore),
      m_snapshots(std::move(snapshots))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CMainFrame::~CMainFrame()
{
    if (!m_destroyed)
        OnDestroy();
    explorer::CExplorerProfile::SetString(QStringLiteral("ToolBar"), QStringLiteral("CheckState"),
                                          QString::number(m_toolBarVisible));
    std::fill(m_password.begin(), m_password.end(), L'\0');
}

bool CMainFrame::Create(const std::wstring &programDir)
{
    m_programDir = programDir;
    if (!m_programDir.empty() && m_programDir.back() != L'/')
        m_programDir += L'/';

    // The system options wait for the master: they are read on a worker
    // while the window is built and the splash shows, and the plug-ins load
    // only after their completion arrived here.
    m_optionsWatcher = new QFutureWatcher<void>(this);
    connect(m_optionsWatcher, &QFutureWatcher<void>::finished, this, [this] {
        m_optionsReady = true;
        const wchar_t *role = GetREKUServerRoleLocalStr();
        if (role && *role && m_statusBar)
            SetUpStatusPanes(QString::fromWCharArray(role));
        m_optionsWatcher->deleteLater();
        m_optionsWatcher = nullptr;
    });
    m_optionsWatcher->setFuture(QtConcurrent::run([] { InitTVKSysOption(); }));

    // The program's visual style on the frame (its children find it there).
    m_visualManager = new CTVKVisualManager;
    m_visualManager->setParent(this);
    setStyle(m_visualManager);
    setPalette(m_visualManager->standardPalette());

    m_captionBar = new CTVKCaptionBar(this);
    setMenuWidget(m_captionBar);
    // With the caption bar as the window's one caption, its lock button is
    // the layout lock (the skinned frame's own caption is not shown).
    connect(m_captionBar, &CTVKCaptionBar::lockButtonClicked, this, [this] { SetLayoutLocked(!m_layoutLocked); });
    m_toolBar = new CTVKToolBar(this);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    SetUpMainMenu();
    m_view = new CChildView(this);
    setCentralWidget(m_view);
    m_statusBar = new CTVKStatusBar(this);
    setStatusBar(m_statusBar);
    setMinimumSize(kMinWidth, kMinHeight);

    // The login texts of the status bar.
    GetLoginInfo(&m_loginInfo);
    std::fill(m_loginInfo.password.begin(), m_loginInfo.password.end(), L'\0');
    m_loginInfo.password.clear();
    setWindowTitle(explorer::QText(L"IDC_SOFTWARE_NAME"));
    m_captionBar->SetTitle(windowTitle());
    m_hostText = HostPaneText(m_loginInfo);
    m_userText = QStringLiteral("%1 : %2").arg(explorer::QText(L"ID_INDICATOR_USERINFO"),
                                               QString::fromStdWString(m_loginInfo.userName));
    SetUpStatusPanes(QString());
    connect(m_statusBar, &CTVKStatusBar::paneDoubleClicked, this, [this](unsigned id, Qt::MouseButton button) {
        if (id != kPaneStatus)
            return;
        const QString &text = button == Qt::RightButton ? m_detailText : m_shownText;
        CopyStrToClipboard(this, text.toStdWString());
    });

    // The plug-ins' requests reach the frame from here on; those raised
    // while the plug-ins load wait for the replay after OnMainWndCreate.
    m_warnCountText = explorer::Text(L"IDP_WARNCOUNTOVERFLOW");
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    if (const CPlexaExplorerApp *app = CPlexaExplorerApp::Get())
        m_layoutLocked = !app->LayoutUnlocked();
    RegisterEvents();
    explorer::SetHostFrame(this);
    RegisterOptionPages();
    RestoreLayout();
    // The tool bar as the operator left it (a saved layout restores the
    // bar too: the kept choice comes after it).
    // The tool bar starts as it was left ("0": hidden) and the menu's item 2
    // says so.
    ShowToolBar(explorer::CExplorerProfile::GetString(QStringLiteral("ToolBar"), QStringLiteral("CheckState"),
                                                      QStringLiteral("1")) != QStringLiteral("0"));

    m_knownButtons.clear();
    m_buttonStates.clear();
    GetPluginDefaultVisibleStatus(m_programDir.c_str(), m_defaultVisible);
    LoadPluginsBehindSplash();
    // The buttons the plug-ins announced while loading go on the bar; those
    // the operator had unticked stay off it.
    m_toolBar->RebuildButtons();
    m_toolBar->LoadState();

    m_keyboard = new explorer::CKeyboardFilter(this);
    if (!m_snapshots.empty())
        RestorePluginSnapshots();
    explorer::CSessionListeners::Instance().Start(this, m_loginInfo.userName);
    SetUpPowerEvents();

    if (!m_restore.isEmpty())
        setGeometry(m_restore);
    else
        RestorePlacement();
    // The panes the plug-ins made while loading, as the operator left them.
    ApplySavedLayout();
    m_created = true;
    return true;
}

QRect CMainFrame::HostWindowRect() const { return frameGeometry(); }

void CMainFrame::HostRestart(const std::wstring *scene, bool close)
{
    // A plug-in's restart runs after its call has returned.
    const bool hasScene = scene != nullptr;
    const std::wstring copy = scene ? *scene : std::wstring();
    QPointer<CMainFrame> self(this);
    QMetaObject::invokeMethod(
        this, [self, hasScene, copy, close] {
            if (self)
                self->RestartExplorer(hasScene ? &copy : nullptr, close);
        },
        Qt::QueuedConnection);
}

void CMainFrame::RegisterOptionPages()
{
    // One instance of each for the process; the server page for the
    // administrator only (a later log-in of another user drops it).
    explorer::CSysOptPageManager &pages = explorer::CSysOptPageManager::GetInstance();
    if (IsAdmin())
        pages.AddPage(&explorer::ServerOptionPage());
    else
        pages.RemovePage(&explorer::ServerOptionPage());
    pages.AddPage(&explorer::CaptionOptionPage());
}

QString CMainFrame::HostPaneText(const LOGIN_INFO &login)
{
    QString text = QStringLiteral("%1 : %2:%3")
                       .arg(explorer::QText(L"ID_INDICATOR_HOST"), QString::fromStdWString(login.host))
                       .arg(login.port);
    if (login.loginNumber >= 1)
        text += QStringLiteral("/%1").arg(login.loginNumber);
    return text;
}

void CMainFrame::SetUpStatusPanes(const QString &role)
{
    std::vector<CTVKStatusBar::Pane> panes = {{kPaneStatus, 300, true}, {kPaneHost, 235, false}, {kPaneUser, 140, false}};
    if (!role.isEmpty())
        panes.push_back({kPaneRole, 140, false});
    m_statusBar->SetIndicators(panes);
    m_statusBar->SetPaneText(m_statusBar->CommandToIndex(kPaneStatus), m_shownText.isEmpty() ? QStringLiteral(" ")
                                                                                              : m_shownText);
    m_statusBar->SetPaneText(m_statusBar->CommandToIndex(kPaneHost), m_hostText);
    m_statusBar->SetPaneText(m_statusBar->CommandToIndex(kPaneUser), m_userText);
    if (!role.isEmpty())
        m_statusBar->SetPaneText(m_statusBar->CommandToIndex(kPaneRole), role);
}

void CMainFrame::SetStatusText(const QString &text)
{
    m_shownText = text;
    m_statusBar->SetPaneText(m_statusBar->CommandToIndex(kPaneStatus), text.isEmpty() ? QStringLiteral(" ") : text);
}

void CMainFrame::SetSplashObserver(std::function<void(const std::wstring &)> observer)
{
    g_splashObserver = std::move(observer);
}

void CMainFrame::ShowSplashText(const std::wstring &text)
{
    if (m_splash) {
        // The plug-ins load on the UI thread, whose timers the loading strip
        // shares: every step of progress moves the strip on by one frame, so
        // that it keeps moving while the thread is busy loading.
        if (auto *wnd = qobject_cast<CSUIAutoProgressWnd *>(m_splash->GetWnd()))
            wnd->StepStrip();
        m_splash->UpdateText(m_splashZone, text.c_str());
    }
    if (g_splashObserver)
        g_splashObserver(text);
}

void CMainFrame::OnPluginProgress(const wchar_t *text, void *context)
{
    if (auto *frame = static_cast<CMainFrame *>(context); frame && text)
        frame->ShowSplashText(text);
}

void CMainFrame::LoadPluginsBehindSplash()
{
    LogHelper::GetInstance()->Debug(L"CMainFrame::LoadPluginsBehindSplash", __LINE__, L"Start loading plugins!");

    QPixmap picture;
    const QString custom = QString::fromStdWString(m_programDir) + QStringLiteral("skin/startup/startup.png");
    if (QFileInfo::exists(custom))
        picture.load(custom);
    if (picture.isNull())
        picture.load(QStringLiteral(":/PlexaExplorer/PNG/361"));
    QRect at;
    if (!m_restore.isEmpty()) {
        at = QRect(QPoint(0, 0), picture.size());
        at.moveCenter(m_restore.center());
        if (at.right() > m_restore.right())
            at.moveRight(m_restore.right());
        if (at.left() < m_restore.left())
            at.moveLeft(m_restore.left());
        if (at.bottom() > m_restore.bottom())
            at.moveBottom(m_restore.bottom());
        if (at.top() < m_restore.top())
            at.moveTop(m_restore.top());
    }
    m_splash = std::make_unique<CSUIAutoProgress>();
    m_splash->Init(picture, at);
    m_splashZone = 0;
    m_splash->AddTextZone(m_splashZone, QRect(0, picture.height() - 36, picture.width(), 36), L"");
    ShowSplashText(explorer::Text(L"IDP_STARTUP"));
    const int pause = explorer::GetTimings().splashPauseMs;
    SplashPause(pause);
    if (!m_optionsReady) {
        QEventLoop loop;
        connect(m_optionsWatcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        if (!m_optionsReady)
            loop.exec();
    }

    EXPLORER_HOST_INFO host;
    host.hostInstance = nullptr;
    host.mainWnd = this;
    host.number1 = 6;
    host.number2 = 0;
    host.uiLanguage = explorer::UserUILanguage();
    LoadExplorerPlugins_Ex(m_programDir.c_str(), &host, &CMainFrame::OnPluginProgress, this, 1);
    OnMainWndCreate(this, &CMainFrame::OnPluginProgress, this);
    ReplayPending();
    m_pluginsLoaded = true;
    OnLoadPluginFinish();

    ShowSplashText(explorer::Text(L"IDP_COMPLETE"));
    m_splash->EndProgress();
    SplashPause(pause);
    m_splash->Prepare2Close();
    m_splash->UnInit();
    m_splash.reset();
    LogHelper::GetInstance()->Debug(L"CMainFrame::LoadPluginsBehindSplash", __LINE__, L"Finish loading plugins!");
}

void CMainFrame::CloseWhatAPluginLeft(const void *addressInLibrary, const wchar_t *path)
{
    const void *library = plexa::os::ModuleBase(addressInLibrary);
    if (!library)
        return;
    // A widget's class table (its first word) lies in the library that
    // defines its most derived class: a window of a class of the stopped
    // plug-in, were it left, would be reached through unloaded code by the
    // next event (the skinned dialogs filter every event of the program).
    QSet<QWidget *> ofLibrary;
    for (QWidget *w : QApplication::allWidgets())
        if (plexa::os::ModuleBase(*reinterpret_cast<const void *const *>(w)) == library)
            ofLibrary.insert(w);
    std::vector<QPointer<QWidget>> left;
    QStringList names;
    for (QWidget *w : std::as_const(ofLibrary)) {
        bool insideAnother = false;
        for (QWidget *p = w->parentWidget(); p && !insideAnother; p = p->parentWidget())
            insideAnother = ofLibrary.contains(p);
        if (insideAnother)
            continue; // goes with its parent
        left.emplace_back(w);
        names << QString::fromLatin1(w->metaObject()->className());
    }
    if (left.empty())
        return;
    names.sort();
    LogHelper::GetInstance()->Warn(L"CMainFrame::OnDestroy", __LINE__,
                                   L"the plug-in {0} left {1} window(s) after its stop ({2}): closed before it is unloaded",
                                   std::wstring(path ? path : L""), std::to_wstring(left.size()),
                                   names.join(QStringLiteral(", ")).toStdWString());
    for (const QPointer<QWidget> &w : left)
        delete w.data();
}

// ---- Messages -------------------------------------------------------------------------------

bool CMainFrame::event(QEvent *event)
{
    // Status tips would write into the status bar: no text reaches a pane
    // but the frame's own.
    if (event->type() == QEvent::StatusTip)
        return true;
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        OnWindowMessage(static_cast<ui::WindowMessageEvent *>(event));
        return true;
    }
    return CSUIFrameWnd::event(event);
}

void CMainFrame::OnWindowMessage(ui::WindowMessageEvent *message)
{
    switch (message->message) {
    case explorer_msg::WM_USER_QUIT:
        message->result = OnUserQuitMsg(message->wParam, static_cast<long>(message->lParam));
        break;
    case explorer_msg::WM_MENU_COMMAND:
        if (message->lParam > 0)
            OnMenuCommand(static_cast<std::uint32_t>(message->lParam));
        break;
    case explorer_msg::WM_SHOW_MAIN_MENU: ShowCursorMenu(QCursor::pos()); break;
    case explorer_msg::WM_PANE_IS_VISIBLE: {
        const explorer::CDockPluginPane *pane = DockPaneOf(reinterpret_cast<QWidget *>(message->lParam));
        message->result = pane && pane->isVisible() ? 1 : 0;
        break;
    }
    case explorer_msg::WM_TOOLBAR_BUTTON_STATE:
        OnToolbarButtonState(reinterpret_cast<const TOOLBAR_BUTTON_INFO *>(message->wParam), message->lParam == 1);
        message->result = 0;
        break;
    case explorer_msg::WM_PANE_SHOW:
        if (explorer::CDockPluginPane *pane = DockPaneOf(reinterpret_cast<QWidget *>(message->lParam))) {
            pane->setVisible(message->wParam != 0);
            if (message->wParam)
                pane->raise();
        }
        break;
    default: break;
    }
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    CSUIFrameWnd::resizeEvent(event);
    if (m_captionBar)
        m_captionBar->UpdateMaximizeButton(IsOwnMaximized());
    ScheduleLayoutSave();
}

void CMainFrame::moveEvent(QMoveEvent *event)
{
    CSUIFrameWnd::moveEvent(event);
    ScheduleLayoutSave();
}

void CMainFrame::paintEvent(QPaintEvent *event)
{
    CSUIFrameWnd::paintEvent(event);
    if (m_visualManager) {
        QPainter p(this);
        m_visualManager->PaintPaneDividers(&p, this);
    }
}

void CMainFrame::mousePressEvent(QMouseEvent *event)
{
    // In Stelk mode a press on the caption does not move the window.
    if (ui::IsStelkMode() && OnNcHitTest(event->globalPosition().toPoint()) == ui::HTCAPTION)
        return;
    CSUIFrameWnd::mousePressEvent(event);
}

// ---- Closing --------------------------------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    CPlexaExplorerApp *app = CPlexaExplorerApp::Get();
    if (app && !app->LayoutUnlocked())
        app->SetLayoutUnlocked(true);
    const bool quit = m_quit || property("plexaQuitFlag").toBool();
    const bool stelk = (app && app->IsStelk()) || ui::IsStelkMode();
    if (!quit) {
        std::wstring reason;
        if (!stelk) {
            if (IsExitEventTracking()) {
                // Why the program is left becomes the log-out's description.
                CDlgExitEventTracking dlg(this);
                if (dlg.exec() != QDialog::Accepted) {
                    event->ignore();
                    return;
                }
                reason = dlg.GetText();
            } else if (CSUIMsgBox(this, explorer::Text(L"NOXA_TO_LOGOUT").c_str(), L"",
                                  ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK) {
                event->ignore();
                return;
            }
        }
        // The window goes at once; the log-out waits at most its request's time-out.
        hide();
        EnableServerMsg(0);
        LogoutServer(reason.c_str());
    }
    m_closing = true;
    if (m_helpWindow)
        m_helpWindow->close();
    CPlexaExplorerApp::SetExiting();
    EnableServerMsg(0);
    EnableEventManager(0);
    delete m_keyboard;
    m_keyboard = nullptr;
    event->accept();
    OnDestroy();
}

void CMainFrame::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (explorer::HostFrame() == this)
        explorer::SetHostFrame(nullptr);
    DestroyAudioPanel();
    explorer::CSessionListeners::Instance().Stop();
    // The options dialog shows plug-in pages: it goes before the plug-ins.
    if (CSystemOptDlg *options = explorer::CSysOptPageManager::GetInstance().OpenDialog())
        options->reject();
    delete m_externTools.data();
    // The docking layout and pane ids are kept; every plug-in window is
    // handed back (parent and flags) before the plug-ins are told and go.
    explorer::CVEventDispatcher::Instance().SetFrame(nullptr);
    SaveLayoutAndHandBack();
    OnMainWndDestroy();
    SetPluginStoppedHook(&CMainFrame::CloseWhatAPluginLeft);
    UnLoadExplorerPlugins();
    SetPluginStoppedHook(nullptr);
    if (CPlexaExplorerApp *app = CPlexaExplorerApp::Get())
        app->OnMainWindowClosed();
}
