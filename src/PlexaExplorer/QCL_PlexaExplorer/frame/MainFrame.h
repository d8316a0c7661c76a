// CMainFrame: the operator's main window. The UI library's skinned frame
// with, from top to bottom, the caption bar, the main view (CChildView) and
// the status bar, drawn in the program's visual style. Create() builds it in
// this order: chrome, status panes with host and user, the client
// core's system options (on a worker), the plug-ins loaded behind the
// start-up splash, the keyboard filter.
//
// Closing asks "NOXA_TO_LOGOUT" (not in Stelk mode, not with the quit flag),
// logs out, turns event delivery off, hands the plug-ins' windows back,
// unloads the plug-ins, runs the application's final clean-up and ends the
// event loop with 0. Window messages of plug-ins (explorer_msg numbers)
// arrive as ui::WindowMessageEvent. UI thread only.
#pragma once

#include "app/HostExports.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QSV_CommonHelper/MD5Maker.h> // GUID
#include <QCL_SoftwareUI/SUIFrameWnd.h>
#include <QCL_SoftwareUI/Types.h>

#include <QDialog>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

template <typename T> class QFutureWatcher;
class QTimer;
class CChildView;
class CTVKCaptionBar;
class CTVKStatusBar;
class CTVKToolBar;
class CBubbleTipsDlg;
class ISysOptTabBasePage;
class CTVKVisualManager;
class CSUIAutoProgress;
class CAdjustAudioPropDlg;

namespace explorer {
class CHandOverWriter;
class CKeyboardFilter;
class CDockPluginPane;
struct CEventBlock;
using EventBlockPtr = std::shared_ptr<CEventBlock>;
} // namespace explorer

class CMainFrame : public CSUIFrameWnd, public explorer::IHostFrame {
    Q_OBJECT
public:
    // Status pane ids.
    static constexpr unsigned kPaneStatus = 102, kPaneHost = 124, kPaneUser = 131, kPaneRole = 125;
    static constexpr int kMinWidth = 1440, kMinHeight = 900;

    // password: the logged-in user's; restore: where to open (empty: nowhere
    // in particular); snapshots: plug-in GUID -> snapshot of a restart.
    CMainFrame(std::wstring password, const QRect &restore = {},
               std::map<std::wstring, std::wstring> snapshots = {});
    ~CMainFrame() override;

    // Builds the window and loads the plug-ins; false when a part cannot be
    // made (the frame is then unusable).
    bool Create(const std::wstring &programDir);

    CTVKCaptionBar *CaptionBar() const { return m_captionBar; }
    CTVKStatusBar *StatusBar() const { return m_statusBar; }
    CChildView *View() const { return m_view; }
    CTVKVisualManager *VisualManager() const { return m_visualManager; }
    const QString &HostText() const { return m_hostText; }
    const QString &ShownText() const { return m_shownText; }
    bool IsCreated() const { return m_created; }
    bool ArePluginsLoaded() const { return m_pluginsLoaded; }
    void SetQuitFlag(bool quit) { m_quit = quit; }
    // The logged-in user's password (the host's GetUserPassword, the restart).
    const std::wstring &UserPassword() const { return m_password; }
    // The splash while it is up (tests watch it).
    CSUIAutoProgress *Splash() const { return m_splash.get(); }
    // Sees every text the splash shows (tests).
    static void SetSplashObserver(std::function<void(const std::wstring &)> observer);
    // Pane 124's text: "<host label> : host:port", with "/N" when the login
    // record carries a login number N of 1 or more.
    static QString HostPaneText(const LOGIN_INFO &login);
    // Sets pane 102's text (" " when cleared).
    void SetStatusText(const QString &text);

    // ---- Plug-in panes and events ----
    // Runs one event of the event bus on the UI thread (the dispatcher's
    // second stage): 0 handled, -1 not.
    int HandleExplorerEvent(explorer::CEventBlock &block);
    // Any thread: keeps a posted event until the plug-ins have loaded; false
    // when the caller posts it (loaded, or the queue is busy).
    bool OfferPending(explorer::EventBlockPtr block);
    const std::vector<explorer::CDockPluginPane *> &DockPanes() const { return m_dockPanes; }
    explorer::CDockPluginPane *DockPaneOf(const QWidget *window) const;
    explorer::CDockPluginPane *DockPaneById(int id) const;
    // Locks or unlocks the docking layout and keeps the choice ("LockLayout"
    // of section "Lock"); nothing in Stelk mode.
    void SetLayoutLocked(bool locked);
    bool IsLayoutLocked() const { return m_layoutLocked; }
    // Gives the tab rows of tabbed docks the tab control's look.
    void StyleDockTabRows();
    // Once the plug-ins' panes are in (the end of Create): the layout the
    // operator left applied again as a whole. Each pane put back alone as
    // it came takes its place, but the sizes shared with the panes that
    // came after it drift a little at every log-in.
    void ApplySavedLayout();
    // The last notice shown (disk space, plans run, too many warnings) and
    // the pop-up that shows them (made with the first notice).
    QString LastNotice() const { return m_lastNotice; }
    CBubbleTipsDlg *BubbleTips() const { return m_bubble.get(); }

    // ---- Tool bar ----
    CTVKToolBar *ToolBar() const { return m_toolBar; }
    // Shows or hides the tool bar and ticks the main menu's item 2 to match
    // (the menu's command); the choice is kept ("ToolBar", "CheckState")
    // when the frame goes.
    void ShowToolBar(bool show);
    bool IsToolBarShown() const { return m_toolBarVisible != 0; }
    // The command ids handed out in this run, one per plug-in and caption.
    const std::vector<TOOLBAR_BUTTON_INFO> &KnownToolBarButtons() const { return m_knownButtons; }
    // The pages of the system options (the program's and the plug-ins'), in page order.
    std::vector<ISysOptTabBasePage *> OptionPages() const;

    // ---- Main menu and its commands (frame/MainMenuCommands.cpp) ----
    // Runs the command of a host main-menu item (WM_MENU_COMMAND's lParam).
    void OnMenuCommand(std::uint32_t id);
    // The main button's menu: the whole main menu at the button's lower left.
    void ShowMainMenu();
    // WM_SHOW_MAIN_MENU: the short menu (wall tool, language) at a screen point.
    void ShowCursorMenu(const QPoint &at);
    // The external tools of id 9 while they are open.
    QDialog *ExternToolsDialog() const { return m_externTools; }
    // The help window of id 14 while it is open.
    QWidget *HelpWindow() const;
    // The help page for a language value ("chs", "cht", "auto", ...) beside the program.
    // uiLanguage: the user's UI language id for "auto" (0x0804 simplified
    // Chinese, another Chinese one traditional, anything else English).
    static QString HelpFileName(const QString &language, unsigned short uiLanguage);
    // "http://" + address + "/index.htm" when the address reads as host[:port]; empty otherwise.
    static QString WebControlUrl(const QString &address);
    // Opens the web control page of a master's web address (host[:port]) in
    // the desktop's browser; tells the operator when the address is not one,
    // when no web server answers there (no program of this system serves the
    // page: the site's web server does) or when no browser opens it. The
    // server is asked without waiting on the UI thread; the box follows.
    void OpenWebControlAt(const std::wstring &address);

    // ---- Host services for the exports ----
    QRect HostWindowRect() const override;
    std::wstring HostUserPassword() const override { return m_password; }
    void HostRestart(const std::wstring *scene, bool close) override;
    int HostDefaultCaption(const wchar_t *target) override;
    void HostSetAudioValue(const std::wstring &wallId, unsigned windowId, const std::wstring &caption, bool show,
                           int current, int minimum, int maximum, int defaultValue, int mute, bool playing) override;
    void HostSetAudioMuteVisible(bool visible) override;
    bool HostAudioBarVisible() const override;
    void HostPlaybackTime(const std::wstring &resourceId, const std::wstring &stream, std::int64_t *begin,
                          std::int64_t *end) override;
    // The audio bar once made (null before the first audio request).
    CAdjustAudioPropDlg *AudioPanel() const { return m_audioPanel; }

    // ---- Session: log-out, quit reasons, restart (frame/Session.cpp) ----
    // WM_USER_QUIT: restartKind 1 restarts with the layout reset; returns 0.
    long OnUserQuitMsg(std::uintptr_t restartKind, long reason);
    // The text a reason shows (empty for the restart reasons and unknown ones).
    static QString QuitReasonText(long reason);
    // Starts this program again at the login dialog ("layoutR" first resets
    // the docking layout) and closes this one without asking.
    void RestartAtLogin(bool layoutReset);
    // True while a reconnection attempt runs.
    bool IsReconnecting() const { return m_reconnecting; }
    // How many reconnection attempts reached the connect step (tests).
    int ReconnectAttempts() const { return m_reconnectAttempts; }
    // Set while the PC sleeps: lost connections and account notices are ignored.
    bool IsHiddenForSuspend() const { return m_hiddenForSuspend; }
    // Hands the current login to a new instance (the restart snapshot) and,
    // with close, ends this one once the new one has read it (at most
    // 6000 ms; 30000 ms without a semaphore; at once for the file).
    void RestartExplorer(const std::wstring *scene, bool close);
    // The power events: sleep hides the frame and ignores lost connections;
    // wake restarts with the snapshot.
    void OnPowerSuspend();
    void OnPowerResume();
    // True while the plug-ins' snapshots are being given back (the waiting tip shows).
    bool IsRestoringSnapshots() const { return m_restoringSnapshots; }
    // True once the close went through (tests).
    bool IsClosedForTest() const { return m_closing; }
    // Restart test hook: gets the new process's arguments instead of a start.
    static void ReplaceRestartStarter(std::function<bool(const QStringList &arguments)> starter);

protected:
    void OnClickLockBtn(QPoint pt, bool unlocked) override;
    void OnClickSetBtn(QPoint pt) override;
    void OnClickSHToolBtn(QPoint pt, bool hidden) override;
    void OnClickAppLogo(QPoint pt) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Paints the pane dividers over the frame's own painting.
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void SetUpStatusPanes(const QString &role);
    // The wall set-up tool ("DEDurive" beside the program) and its menu item,
    // shown only where the tool is installed.
    bool WallToolPresent() const;
    void UpdateWallToolItem();
    void LoadPluginsBehindSplash();
    void OnWindowMessage(ui::WindowMessageEvent *message);
    void OnDestroy();
    static void OnPluginProgress(const wchar_t *text, void *context);
    // After a plug-in's stop, before its library goes: closes the windows of
    // classes of that library still alive, with one log line naming them.
    static void CloseWhatAPluginLeft(const void *addressInLibrary, const wchar_t *path);
    void ShowSplashText(const std::wstring &text);
    void RegisterEvents();
    void RegisterOptionPages();
    void ReplayPending();
    void RestoreLayout();
    void SaveLayoutAndHandBack();
    // The docking layout and the frame's placement into the profile, as
    // they stand; ScheduleLayoutSave does it once the changes settle.
    void SaveLayout();
    void ScheduleLayoutSave();
    // Without a rectangle handed over: the place and the maximised state the
    // frame had when it last closed (kept with the docking layout).
    void RestorePlacement();
    void ApplyLayoutLock(bool locked);
    int OnPaneAdd(const GUID &sender, void *in, std::int32_t inSize);
    int OnPaneDelete(void *in, std::int32_t inSize);
    int OnPaneShow(void *in, std::int32_t inSize);
    int OnPaneIsVisible(void *out, std::int32_t outSize);
    int OnStatusText(void *in, std::int32_t inSize);
    void RemoveDockPane(explorer::CDockPluginPane *pane, bool handBack);
    void ShowNotice(const QString &text);
    int OnToolbarAddButton(const GUID &sender, void *in, std::int32_t inSize);
    void OnToolbarButtonState(const TOOLBAR_BUTTON_INFO *record, bool shown);
    int OnOptionPage(bool add, void *in);
    // EVENT_WND_STYLE_CHANGED / EVENT_WND_CLOSED for the audio bar.
    void OnAudioWindowsEvent(bool closed, void *in);
    void DestroyAudioPanel();
    void TellDockAlignment(const explorer::CDockPluginPane *pane, Qt::DockWidgetArea area);
    void SetUpMainMenu();
    void RestorePluginSnapshots();
    void SetUpPowerEvents();
    void StartReconnection(const QString &offlineText);
    void ReconnectConnect();
    void ReconnectConnected(unsigned status);
    void ReconnectInfoArrived();
    void ReconnectLoggedIn(std::uint64_t result);
    void ReconnectFailed();
    void EndReconnection();
    void ShowHelp();
    void OpenWebControl();
    void OpenWebControlPage(const QString &url);
    void StartWallTool();
    void ShowExternTools();
    void RunPopupChoice(const std::wstring &key, std::uint32_t id);

    std::wstring m_password;
    QRect m_restore;
    std::map<std::wstring, std::wstring> m_snapshots;
    std::wstring m_programDir;
    CTVKVisualManager *m_visualManager = nullptr;
    CTVKCaptionBar *m_captionBar = nullptr;
    CTVKStatusBar *m_statusBar = nullptr;
    CChildView *m_view = nullptr;
    explorer::CKeyboardFilter *m_keyboard = nullptr;
    std::unique_ptr<CSUIAutoProgress> m_splash;
    unsigned m_splashZone = 0;
    std::map<std::wstring, bool> m_defaultVisible;
    LOGIN_INFO m_loginInfo;
    QString m_hostText, m_userText, m_shownText, m_detailText;
    bool m_quit = false;
    bool m_created = false;
    bool m_pluginsLoaded = false;
    bool m_closing = false;
    bool m_destroyed = false;
    int m_toolBarVisible = 1;
    QByteArray m_savedLayout; // the docking layout read at the start, empty when none
    QTimer *m_layoutSave = nullptr; // single shot: the layout's save after its changes
    std::vector<explorer::CDockPluginPane *> m_dockPanes; // in adding order
    std::recursive_mutex m_pendingLock;
    std::vector<explorer::EventBlockPtr> m_pending;
    bool m_eventsLive = false; // under m_pendingLock
    bool m_layoutLocked = false;
    bool m_paneIdFormLogged = false;
    std::wstring m_warnCountText;
    QString m_lastNotice;
    std::unique_ptr<CBubbleTipsDlg> m_bubble;
    CTVKToolBar *m_toolBar = nullptr;
    std::vector<TOOLBAR_BUTTON_INFO> m_knownButtons;
    std::map<std::wstring, std::vector<TOOLBAR_BUTTON_INFO>> m_buttonStates; // by plug-in GUID text
    int m_toolBarGroup = 0;
    int m_userShown = 0; // the operator showed a button from the bar's menu
    // The signal plug-in's windows told their docking band: (window, pane title).
    std::vector<std::pair<QPointer<QWidget>, QString>> m_alignmentWindows;
    QFutureWatcher<void> *m_optionsWatcher = nullptr;
    QPointer<QWidget> m_helpWindow;
    bool m_hiddenForSuspend = false;
    // The master ended this session because the account logged in
    // elsewhere: the loss that follows is not reconnected (logging in again
    // would log the other session out, and the two would take turns).
    bool m_loggedInElsewhere = false;
    // The master tells of this user's deletion twice (the deleted record and
    // the log-out with its reason): the operator is told once.
    bool m_userDeletedTold = false;
    bool m_restoringSnapshots = false;
    std::shared_ptr<explorer::CHandOverWriter> m_handOver;
    // The reconnection: its text for the failure, its phase, its timer.
    bool m_reconnecting = false;
    int m_reconnectPhase = 0;
    bool m_reconnectInfoEarly = false; // the master's information came before the connect's answer
    int m_reconnectAttempts = 0; // 0 idle, 1 waiting, 2 connecting, 3 awaiting the master's information, 4 logging in
    QString m_reconnectText;
    QTimer *m_reconnectTimer = nullptr;
    bool m_optionsReady = false;
    CAdjustAudioPropDlg *m_audioPanel = nullptr; // no owner: deleted with the frame
    QPointer<QDialog> m_externTools;             // the external tools while open
};
