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

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_SoftwareUI/SUIFrameWnd.h>
#include <QCL_SoftwareUI/Types.h>

#include <QPointer>
#include <QRect>

#include <functional>
#include <map>
#include <memory>
#include <string>

class CTVKCaptionBar;
class CTVKStatusBar;
class CTVKVisualManager;
class CSUIAutoProgress;

namespace explorer {
class CKeyboardFilter;
}

// The client area: filled with RGB(52, 52, 52); later issues put the tabs here.
class CChildView : public QWidget {
    Q_OBJECT
public:
    explicit CChildView(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class CMainFrame : public CSUIFrameWnd {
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

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void SetUpStatusPanes(const QString &role);
    void LoadPluginsBehindSplash();
    void OnWindowMessage(ui::WindowMessageEvent *message);
    void OnDestroy();
    static void OnPluginProgress(const wchar_t *text, void *context);
    void ShowSplashText(const std::wstring &text);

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
};
