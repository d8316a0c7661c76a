// CPlexaLoginDlg: the first window an operator sees. A frameless,
// translucent dialog painted from its background picture, with the user,
// password and address boxes, the recent-users drop-down, "save password",
// the login button (Cancel while connecting) and a status line. It connects
// and logs in through the client core; exec() answers IDOK after a
// successful login and leaves the login record, the chosen values and the
// password (handed to the main frame) behind.
//
// The look-up and connection (Connect2Server) and the login (Login2Server)
// run on worker threads; their results and the core's connection events come
// back as queued calls carrying the attempt's number, and a result of another
// attempt (cancelled, timed out, replaced) is ignored. UI thread only.
#pragma once

#include <QCL_PlexaExplorerHelper/Connection.h>

#include <QDialog>
#include <QPixmap>
#include <QTimer>

#include <atomic>
#include <memory>
#include <string>

class CSkinButton;
class CSkinCheckButton;
class CSkinEdit;
class CSkinStatic;
class CPlexaLoginUserNamePopupDlg;

class CPlexaLoginDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        kUserId = 1002, kRecentId = 1095, kPasswordId = 1004, kHostId = 1078, kSavePwdId = 1006, kLoginId = 1020,
        kStatusId = 1096,
    };
    enum class State { Idle, Connecting, LoggingIn, Done };
    static constexpr unsigned kDefaultPort = 8989;

    // host, user and password as a restart hand-over gives them: a user
    // makes the dialog log in by itself; otherwise the profile fills the boxes.
    CPlexaLoginDlg(std::wstring host, std::wstring user, std::wstring password, QWidget *parent = nullptr);
    ~CPlexaLoginDlg() override;

    // "host" or "host:port" (a port from 1 to 65534 wins over 8989).
    static void ParseAddress(const QString &text, QString &host, unsigned &port);

    CSkinEdit *UserEdit() const { return m_user; }
    CSkinEdit *PasswordEdit() const { return m_password; }
    CSkinEdit *HostEdit() const { return m_host; }
    CSkinButton *LoginButton() const { return m_login; }
    CSkinButton *RecentButton() const { return m_recent; }
    CSkinCheckButton *SavePasswordCheck() const { return m_savePwd; }
    CSkinStatic *StatusLine() const { return m_status; }
    CPlexaLoginUserNamePopupDlg *Popup() const { return m_popup; }
    State CurrentState() const { return m_state; }
    bool IsHostLocked() const { return m_hostLocked; }
    const LOGIN_INFO &LoginRecord() const { return m_loginInfo; }
    // The logged-in user's password for the main frame; the dialog keeps no copy.
    std::wstring TakePassword();

    // The login handler (button 1020, Enter).
    void OnLogin();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void CreateControls();
    void ReadProfile();
    void SetFocusByRule();
    void SetBoxesEnabled(bool enabled);
    void BackToIdle(const QString &status);
    void StartLogin();
    void OnConnectStarted(int attempt, unsigned status, std::uint64_t result);
    void OnConnectionResult(int attempt, unsigned status, unsigned module);
    void OnLoginResult(int attempt, std::uint64_t result);
    void OnDots();
    void OnTimeout();
    void OnUserChanged(const QString &text);
    void OnNameChosen(const QString &name);
    void WipePasswords();
    int NextAttempt();

    QPixmap m_background, m_editPicture, m_buttonPicture, m_recentPicture, m_checkPicture;
    CSkinEdit *m_user = nullptr, *m_password = nullptr, *m_host = nullptr;
    CSkinButton *m_recent = nullptr, *m_login = nullptr;
    CSkinCheckButton *m_savePwd = nullptr;
    CSkinStatic *m_status = nullptr;
    CPlexaLoginUserNamePopupDlg *m_popup = nullptr;

    bool m_hostLocked = false;
    bool m_userChanged = false;
    bool m_autoLogin = false;
    State m_state = State::Idle;
    int m_dots = 0;
    std::wstring m_passwordText, m_userText, m_hostText;
    LOGIN_INFO m_loginInfo;
    std::wstring m_handover;
    QTimer m_dotsTimer, m_timeoutTimer;
    // The attempt the dialog waits for; the connection forwarder stamps
    // events with it (read on the network thread).
    std::shared_ptr<std::atomic<int>> m_currentAttempt = std::make_shared<std::atomic<int>>(0);
    int m_attempt = 0;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
