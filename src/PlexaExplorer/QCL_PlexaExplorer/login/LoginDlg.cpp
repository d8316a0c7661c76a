// The login dialog.
#include "login/LoginDlg.h"

#include "app/ExplorerApp.h"
#include "app/Profile.h"
#include "app/Texts.h"
#include "app/Timings.h"
#include "login/SkinControls.h"
#include "login/UserNamePopup.h"

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using explorer::QText;
using plexa::protocol::ResultModule;
using plexa::protocol::ResultStatus;

namespace {

// Runs the login as a small state machine: Idle, Connecting, LoggingIn, Done. OnLogin reads the
// boxes and starts the connect on a worker; OnConnectStarted takes that call's direct answer and
// OnConnectionResult the connection event, and success leads through StartLogin to OnLoginResult,
// which saves the profile and accepts. Starting, cancelling, timing out or closing during an
// attempt takes a new number from NextAttempt, so late answers with an old number fall out. The
// state and the boxes belong to the UI thread; m_currentAttempt is the copy that the network
// thread reads.
const QString kSettings = QStringLiteral("Settings");

QString StatusText(unsigned status, unsigned module)
{
    std::wstring text;
    TVKStatus2Str(text, status, module);
    return QString::fromStdWString(text);
}

// A login that failed because the connection closed under it (not the master's refusal).
bool ConnectionWent(std::uint64_t result)
{
    using namespace plexa::protocol;
    // A status number has a meaning only within its module, so the codes below count only when the
    // protocol module reported them.
    if (ResultModule(result) != kModuleProtocol)
        return false;
    const std::uint32_t status = ResultStatus(result);
    return status == kStatusPeerClosed || status == kStatusNotConnected || status == kStatusConnectionLost ||
           status == kStatusKeepAliveFailed || status == kStatusNoSocket;
}

void Wipe(std::wstring &s)
{
    // The characters are overwritten first, because clear() only has to reset the length and may
    // leave the text in the buffer.
    std::fill(s.begin(), s.end(), L'\0');
    s.clear();
}

// Runs `work` on a worker and hands its result to the dialog on the UI
// thread, if the dialog still exists then.
template <class Work, class Done> void RunOffUiThread(CPlexaLoginDlg *dlg, Work work, Done done)
{
    // The pointer is tested in the queued call, on the UI thread where the dialog also lives, so
    // the dialog cannot vanish between the test and done().
    QPointer<CPlexaLoginDlg> guard(dlg);
    (void)QtConcurrent::run([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        // Posted to qApp and not to the dialog, which may be gone by the time the worker finishes.
        QMetaObject::invokeMethod(
            qApp, [guard, done = std::move(done), result]() mutable {
                if (guard)
                    done(guard.data(), result);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

CPlexaLoginDlg::CPlexaLoginDlg(std::wstring host, std::wstring user, std::wstring password, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_passwordText(std::move(password)),
      m_userText(std::move(user)), m_hostText(std::move(host))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A user name passed in marks a handed-over login: the profile is not read, and showEvent
    // starts the login by itself.
    m_autoLogin = !m_userText.empty();
    std::wstring title;
    GetTVKExplorerName(title);
    setWindowTitle(title.empty() ? QStringLiteral("PlexaExplorer") : QString::fromStdWString(title));
    if (!m_autoLogin)
        ReadProfile();

    m_background.load(QStringLiteral(":/PlexaExplorer/PNG/395"));
    m_editPicture.load(QStringLiteral(":/PlexaExplorer/PNG/385"));
    m_buttonPicture.load(QStringLiteral(":/PlexaExplorer/PNG/387"));
    m_recentPicture.load(QStringLiteral(":/PlexaExplorer/PNG/388"));
    m_checkPicture.load(QStringLiteral(":/PlexaExplorer/PNG/389"));
    setFixedSize(m_background.isNull() ? QSize(536, 420) : m_background.size());
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    // Needs the pictures and the texts in place: the controls keep pointers to the pixmap members
    // and take their first contents from the strings. The status line it creates is needed further
    // down for the crash notice.
    CreateControls();

    m_dotsTimer.setInterval(explorer::GetTimings().dotsIntervalMs);
    connect(&m_dotsTimer, &QTimer::timeout, this, [this] { OnDots(); });
    m_timeoutTimer.setSingleShot(true);
    connect(&m_timeoutTimer, &QTimer::timeout, this, [this] { OnTimeout(); });

    // Connection events reach the dialog as queued calls stamped with the
    // attempt the dialog waited for when the event came.
    if (CPlexaExplorerApp *app = CPlexaExplorerApp::Get()) {
        QPointer<CPlexaLoginDlg> guard(this);
        // The forwarder holds its own share of the counter, so the network thread can read it even
        // after the dialog is destroyed.
        auto current = m_currentAttempt;
        app->SetConnectionForwarder([guard, current](unsigned status, unsigned module, const std::wstring &) {
            // An event stamped 3 that is still queued when the operator cancels meets attempt 4
            // and is dropped.
            const int attempt = current->load();
            QMetaObject::invokeMethod(
                qApp, [guard, attempt, status, module] {
                    if (guard)
                        guard->OnConnectionResult(attempt, status, module);
                },
                Qt::QueuedConnection);
        });
        if (const QString notice = app->TakeCrashNotice(); !notice.isEmpty())
            m_status->SetText(notice);
    }
}

CPlexaLoginDlg::~CPlexaLoginDlg()
{
    if (CPlexaExplorerApp *app = CPlexaExplorerApp::Get())
        app->SetConnectionForwarder({});
    // The password box is a child widget that the base class deletes later, so it can still be
    // cleared here.
    WipePasswords();
    Wipe(m_handover);
}

void CPlexaLoginDlg::ReadProfile()
{
    using explorer::CExplorerProfile;
    m_hostText = CExplorerProfile::GetString(kSettings, QStringLiteral("Host"), QStringLiteral("127.0.0.1")).toStdWString();
    m_userText = CExplorerProfile::GetString(kSettings, QStringLiteral("User"), QStringLiteral("admin")).toStdWString();
    m_passwordText = CExplorerProfile::GetPassword(kSettings, QStringLiteral("Pwd"));
    const QString virtualIp = CExplorerProfile::GetString(kSettings, QStringLiteral("REKUVirtualIp"));
    // A virtual address takes the place of the stored host. It also locks the address box, unless
    // no-lock-host reads "true" in upper or lower case; an empty value therefore locks.
    if (!virtualIp.isEmpty()) {
        m_hostText = virtualIp.toStdWString();
        std::wstring noLock;
        GetOidValueFromXML(L"no-lock-host", noLock, L"Login");
        m_hostLocked = QString::fromStdWString(noLock).compare(QStringLiteral("true"), Qt::CaseInsensitive) != 0;
    }
}

void CPlexaLoginDlg::CreateControls()
{
    const QString face = QStringLiteral("Arial");
    auto makeEdit = [&](const QRect &r, int id, bool digits) {
        auto *edit = new CSkinEdit(&m_editPicture, digits, this);
        edit->setGeometry(r);
        edit->setObjectName(QString::number(id));
        edit->SetTextFont(face, 16);
        edit->SetTextColor(Qt::white);
        return edit;
    };
    // A QRect made from two points includes both corners: 174 to 361 is 188 pixels wide and 176 to
    // 209 is 34 high. The drop-down button can thus start at 362 without overlapping.
    m_user = makeEdit(QRect(QPoint(174, 176), QPoint(361, 209)), kUserId, false);
    m_user->setMaxLength(20);
    m_password = makeEdit(QRect(QPoint(174, 221), QPoint(396, 254)), kPasswordId, false);
    m_password->setMaxLength(12);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->SetNoPaste(true);
    m_host = makeEdit(QRect(QPoint(174, 267), QPoint(396, 300)), kHostId, false);

    m_recent = new CSkinButton(&m_recentPicture, 3, false, this);
    m_recent->setGeometry(QRect(QPoint(362, 176), QPoint(396, 209)));
    m_recent->SetLayout(3, {}, {});
    m_recent->setFocusPolicy(Qt::NoFocus);

    m_savePwd = new CSkinCheckButton(&m_checkPicture, 4, false, this);
    m_savePwd->setGeometry(QRect(QPoint(139, 310), QPoint(326, 339)));
    m_savePwd->SetLayout(1, {}, {});
    m_savePwd->setText(QText(L"IDC_CHECK_SAVEPWD"));
    m_savePwd->SetTextFont(face, 14);
    m_savePwd->SetTextColors(QColor(255, 255, 255, 0x80), QColor(255, 255, 255, 0x80), QColor(255, 255, 255, 0x80));

    m_login = new CSkinButton(&m_buttonPicture, 3, false, this);
    m_login->setGeometry(QRect(QPoint(138, 344), QPoint(395, 379)));
    m_login->SetLayout(0, {}, {});
    m_login->SetTextFormat(Qt::AlignCenter);
    m_login->setText(QText(L"ID_LOGIN"));
    // Opaque white: the half-transparent white of the check box's text
    // reads too faintly on the orange button.
    m_login->SetTextColors(Qt::white, Qt::white, Qt::white);

    m_status = new CSkinStatic(nullptr, 1, false, this);
    m_status->setGeometry(QRect(QPoint(8, 380), QPoint(527, 409)));
    m_status->SetTextFormat(Qt::AlignCenter);
    m_status->SetTextFont(face, 14);
    m_status->SetTextColors(QColor(0xE5, 0xE5, 0xE5), QColor(0xE5, 0xE5, 0xE5), QColor(0xE5, 0xE5, 0xE5));

    m_popup = new CPlexaLoginUserNamePopupDlg(m_recent);
    m_popup->hide();

    // Filled before textChanged is connected below, so that the first text does not run
    // OnUserChanged.
    m_user->setText(QString::fromStdWString(m_userText));
    m_password->setText(QString::fromStdWString(m_passwordText));
    m_host->setText(QString::fromStdWString(m_hostText));
    m_savePwd->SetCheck(explorer::CExplorerProfile::GetInt(kSettings, QStringLiteral("SavePwd"), 0) != 0 &&
                        !m_autoLogin);
    m_host->setReadOnly(m_hostLocked);

    connect(m_login, &QAbstractButton::clicked, this, [this] { OnLogin(); });
    // The tick is the control's own flag, not the checked state of QAbstractButton, so each click
    // has to flip it here.
    connect(m_savePwd, &QAbstractButton::clicked, this, [this] { m_savePwd->SetCheck(!m_savePwd->GetCheck()); });
    connect(m_recent, &QAbstractButton::clicked, this, [this] {
        if (m_popup->isVisible())
            m_popup->hide();
        else
            m_popup->ShowUnder(m_user->text());
    });
    connect(m_popup, &CPlexaLoginUserNamePopupDlg::nameChosen, this, [this](const QString &n) { OnNameChosen(n); });
    connect(m_user, &QLineEdit::textChanged, this, [this](const QString &t) { OnUserChanged(t); });
    // A double-click in the password box unlocks the host box.
    connect(m_password, &CSkinEdit::doubleClicked, this, [this] {
        m_hostLocked = false;
        m_host->setReadOnly(false);
    });
    SetFocusByRule();
}

void CPlexaLoginDlg::SetFocusByRule()
{
    // The first empty box gets the focus, in the order user, password, address. With all three
    // filled it goes to the login button.
    if (m_user->text().isEmpty())
        m_user->setFocus();
    else if (m_password->text().isEmpty())
        m_password->setFocus();
    else if (m_host->text().isEmpty())
        m_host->setFocus();
    else
        m_login->setFocus();
}

void CPlexaLoginDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    SetFocusByRule();
    // The zero timer lets the show event finish before the login starts. The attempt test makes
    // this happen once: after the first try m_attempt is at least 1, so hiding and showing the
    // dialog again starts nothing.
    if (m_autoLogin && m_state == State::Idle && m_attempt == 0)
        QTimer::singleShot(0, this, [this] { OnLogin(); });
}

void CPlexaLoginDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Source mode replaces the old pixels with transparent ones. Under SourceOver a transparent
    // fill changes nothing, and earlier painting would show through the clear parts of the
    // picture.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawPixmap(0, 0, m_background);
    // The title in the operator's language, on the picture's title band.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    QString title = QText(L"IDC_SOFTWARE_NAME");
    if (title.isEmpty())
        title = QStringLiteral("PlexaExplorer");
    p.drawText(QRect(0, 30, width(), 70), Qt::AlignCenter | Qt::TextSingleLine, title);
}

// ---- Dragging by the background -----------------------------------------------------------

void CPlexaLoginDlg::mousePressEvent(QMouseEvent *event)
{
    m_popup->hide();
    if (event->button() != Qt::LeftButton)
        return;
    // The window system moves the window where it can; the offset kept below serves platforms on
    // which startSystemMove fails.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void CPlexaLoginDlg::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void CPlexaLoginDlg::mouseReleaseEvent(QMouseEvent *) { m_dragging = false; }

void CPlexaLoginDlg::keyPressEvent(QKeyEvent *event)
{
    // Enter is taken here, since QDialog would pass it to a default button. OnLogin also cancels,
    // so Enter during an attempt drops it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnLogin();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- Login --------------------------------------------------------------------------------

void CPlexaLoginDlg::ParseAddress(const QString &text, QString &host, unsigned &port)
{
    const QString trimmed = text.trimmed();
    port = kDefaultPort;
    // The last colon splits the text. "master:9000" gives host "master" and port 9000; "master:",
    // "master:0" and "master:70000" also give "master" but keep port 8989.
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        host = trimmed;
        return;
    }
    host = trimmed.left(colon);
    bool ok = false;
    const uint value = trimmed.mid(colon + 1).toUInt(&ok);
    if (ok && value >= 1 && value <= 65534)
        port = value;
}

int CPlexaLoginDlg::NextAttempt()
{
    // Raising the number makes every result still under way stale. The member is compared on the
    // UI thread and the atomic is read by the forwarder, so the two must change together.
    ++m_attempt;
    m_currentAttempt->store(m_attempt);
    return m_attempt;
}

void CPlexaLoginDlg::SetBoxesEnabled(bool enabled)
{
    m_savePwd->setEnabled(enabled);
    m_user->setReadOnly(!enabled);
    m_password->setReadOnly(!enabled);
    // The address lock outlasts an attempt: enabling the boxes again leaves a locked address
    // read-only.
    m_host->setReadOnly(!enabled || m_hostLocked);
    m_recent->setEnabled(enabled);
}

void CPlexaLoginDlg::BackToIdle(const QString &status)
{
    m_dotsTimer.stop();
    m_state = State::Idle;
    m_login->setText(QText(L"ID_LOGIN"));
    m_status->SetText(status);
    SetBoxesEnabled(true);
}

void CPlexaLoginDlg::OnLogin()
{
    // After a success the password has been handed over and the dialog is closing, so a further
    // Enter or click must not begin again.
    if (m_state == State::Done)
        return;
    m_hostText = m_host->text().toStdWString();
    m_userText = m_user->text().toStdWString();
    // Wiped before the assignment, which may take a new buffer and leave the old password behind
    // in freed memory.
    Wipe(m_passwordText);
    m_passwordText = m_password->text().toStdWString();
    m_dotsTimer.stop();

    if (m_host->text().trimmed().isEmpty()) {
        CSUIMsgBox(this, explorer::Text(L"IDC_IPEMPTY").c_str(), L"", ui::MB_OK | ui::MB_ICONWARNING);
        m_host->setFocus();
        return;
    }
    // While connecting or logging in the button cancels.
    if (m_state != State::Idle) {
        m_timeoutTimer.stop();
        NextAttempt(); // late results of the dropped attempt are ignored
        // Comes after the new number, so an event set off by the disconnect is already stale.
        DisconnectServer();
        BackToIdle(QString());
        return;
    }

    QString host;
    unsigned port = kDefaultPort;
    ParseAddress(m_host->text(), host, port);
    // Numbered before the worker starts: a connection event can arrive ahead of the return of
    // Connect2Server and must already carry this attempt.
    const int attempt = NextAttempt();
    m_state = State::Connecting;
    m_login->setText(QText(L"IDC_CANCEL"));
    m_status->SetText(QText(L"IDC_CONNECTING") + QLatin1Char('.'));
    m_dots = 1;
    m_dotsTimer.start();
    m_timeoutTimer.start(explorer::GetTimings().connectTimeoutMs);
    SetBoxesEnabled(false);

    struct Started {
        unsigned status = 99;
        std::uint64_t result = 0;
    };
    RunOffUiThread(
        this,
        [address = host.toStdWString(), port] {
            Started s;
            s.result = Connect2Server(&s.status, address, port);
            return s;
        },
        [attempt](CPlexaLoginDlg *dlg, Started s) { dlg->OnConnectStarted(attempt, s.status, s.result); });
}

void CPlexaLoginDlg::OnConnectStarted(int attempt, unsigned status, std::uint64_t result)
{
    // The connection event may overtake this answer. The state is then LoggingIn or Idle again,
    // and the answer has nothing left to decide.
    if (attempt != m_attempt || m_state != State::Connecting)
        return;
    switch (status) {
    case kConnecting: break; // the outcome comes as a connection event
    case kBadAddress: BackToIdle(QText(L"IDC_HOSTIP_ERROR")); break;
    case kNoService:
        BackToIdle(QText(L"IDC_NO_CONNECTSERVICE") + QLatin1Char(',') +
                   StatusText(ResultStatus(result), ResultModule(result)));
        break;
    case kAlreadyConnected:
        m_status->SetText(QText(L"IDC_LOGINED"));
        // With a connection already there, success is reported by hand. It carries the same
        // attempt number and goes through the queue, so a cancel in between still drops it.
        QMetaObject::invokeMethod(this, [this, attempt] { OnConnectionResult(attempt, 0, 0); }, Qt::QueuedConnection);
        break;
    default: BackToIdle(QText(L"IDC_UNKOWNERROR")); break;
    }
}

void CPlexaLoginDlg::OnConnectionResult(int attempt, unsigned status, unsigned module)
{
    if (attempt != m_attempt)
        return;
    // The login's own answer is still due from the worker. Taking a new number makes it stale, so
    // it cannot replace the message set here.
    if (m_state == State::LoggingIn && status != 0) {
        // The connection went between connecting and the login's answer.
        NextAttempt();
        DisconnectServer();
        BackToIdle(QText(L"IDC_FALIED_CONNECT"));
        return;
    }
    // Drops a repeated success while the login already runs, and an event that comes after the
    // return to Idle.
    if (m_state != State::Connecting)
        return;
    // The time limit covers connecting only; the dialog sets none for the login that follows.
    m_timeoutTimer.stop();
    m_dotsTimer.stop();
    if (status != 0) {
        // The master could not be reached: say why.
        DisconnectServer();
        BackToIdle(QText(L"IDC_NO_CONNECTSERVICE") + QLatin1Char(',') + StatusText(status, module));
        return;
    }
    StartLogin();
}

void CPlexaLoginDlg::StartLogin()
{
    m_state = State::LoggingIn;
    m_status->SetText(QText(L"IDC_LOGINING"));
    m_loginInfo.productName = explorer::Text(L"IDC_SOFTWARE_NAME");
    const int attempt = m_attempt;
    // The worker gets its own copies of user and password, so the dialog's members may change or
    // be wiped meanwhile. The lambda is mutable so that it can wipe its copy of the password when
    // the call returns.
    RunOffUiThread(
        this,
        [user = m_userText, password = m_passwordText, description = explorer::ClientDescription()]() mutable {
            LOGIN_REPLY reply;
            const std::uint64_t r = Login2Server(user, password, description.c_str(), &reply);
            Wipe(password);
            return r;
        },
        [attempt](CPlexaLoginDlg *dlg, std::uint64_t r) { dlg->OnLoginResult(attempt, r); });
}

void CPlexaLoginDlg::OnLoginResult(int attempt, std::uint64_t result)
{
    if (attempt != m_attempt || m_state != State::LoggingIn)
        return;
    if (ResultStatus(result) != 0) {
        if (ConnectionWent(result)) {
            // The connection went before the master answered: the connection's failure.
            NextAttempt();
            DisconnectServer();
            BackToIdle(QText(L"IDC_FALIED_CONNECT"));
            return;
        }
        // A refusal by the master does not disconnect. The next try goes through Connect2Server
        // again, which may then answer kAlreadyConnected.
        BackToIdle(StatusText(ResultStatus(result), ResultModule(result)));
        return;
    }
    using explorer::CExplorerProfile;
    const bool save = m_savePwd->GetCheck();
    const QString user = QString::fromStdWString(m_userText);
    // One rewrite of the profile for everything the login keeps.
    std::wstring kept = save ? m_passwordText : std::wstring();
    // With saving off, an empty text is sealed and replaces a password stored earlier. If sealing
    // gives no value, the password entries are left out and the stored ones stay, while the other
    // entries are still written.
    const std::optional<QString> sealed = CExplorerProfile::SealPassword(kept);
    Wipe(kept);
    std::vector<CExplorerProfile::Entry> entries;
    // A handed-over login leaves the Settings section and the recent names alone. The password
    // pair after this block is written for both kinds of login.
    if (!m_autoLogin) {
        entries.push_back({kSettings, QStringLiteral("Host"), QString::fromStdWString(m_hostText)});
        entries.push_back({kSettings, QStringLiteral("User"), user});
        entries.push_back({kSettings, QStringLiteral("SavePwd"), save ? 1 : 0});
        if (sealed)
            entries.push_back({kSettings, QStringLiteral("Pwd"), *sealed});
        CPlexaLoginUserNamePopupDlg::PushRecentUser(user);
        if (CExplorerProfile::GetInt(kSettings, QStringLiteral("LanguageSetting"), 0) != 0)
            entries.push_back({kSettings, QStringLiteral("LanguageSetting"), 0});
    }
    if (sealed)
        entries.push_back({QStringLiteral("SavePwdPair"), user, *sealed});
    CExplorerProfile::SetValues(entries);

    // GetLoginInfo fills the whole record and may replace the product name that StartLogin put
    // there, so the name is kept and restored.
    const std::wstring software = m_loginInfo.productName;
    GetLoginInfo(&m_loginInfo);
    // The record stays readable through LoginRecord(), so it must not carry the password.
    Wipe(m_loginInfo.password);
    if (!software.empty())
        m_loginInfo.productName = software;
    // Copied before WipePasswords empties the member. From here m_handover holds the text until
    // TakePassword moves it out or the destructor wipes it.
    m_handover = m_passwordText;
    WipePasswords();
    m_state = State::Done;
    m_timeoutTimer.stop();
    m_dotsTimer.stop();
    m_status->SetText(QText(L"IDC_LOGIN_SUCCESS"));
    accept();
}

void CPlexaLoginDlg::OnDots()
{
    // OnLogin shows one dot and sets m_dots to 1, so the first tick shows 1 + 1 % 6 = 2 dots. A
    // count of 5 shows six, and 6 starts again with one.
    m_status->SetText(QText(L"IDC_CONNECTING") + QString(1 + m_dots % 6, QLatin1Char('.')));
    ++m_dots;
}

void CPlexaLoginDlg::OnTimeout()
{
    if (m_state == State::LoggingIn || m_state == State::Done)
        return;
    NextAttempt();
    DisconnectServer();
    BackToIdle(QText(L"IDC_NO_CONNECTSERVICE"));
}

void CPlexaLoginDlg::reject()
{
    m_timeoutTimer.stop();
    m_dotsTimer.stop();
    if (m_state == State::Connecting || m_state == State::LoggingIn) {
        // A worker call cannot be stopped from here, so its result is made stale before the
        // connection is dropped.
        NextAttempt();
        DisconnectServer();
        m_state = State::Idle;
    }
    QDialog::reject();
}

// ---- Boxes --------------------------------------------------------------------------------

void CPlexaLoginDlg::OnUserChanged(const QString &text)
{
    // The first real edit of the name clears the password and the tick, which belonged to the
    // earlier user. The flag makes this happen once, so a password typed afterwards survives
    // further edits of the name. Text equal to m_userText is not an edit.
    if (m_userChanged || text.toStdWString() == m_userText)
        return;
    m_userChanged = true;
    m_password->clear();
    m_savePwd->SetCheck(false);
}

void CPlexaLoginDlg::OnNameChosen(const QString &name)
{
    // The chosen name counts as remembered: the user-changed rule stays quiet.
    m_userChanged = true;
    // setText runs OnUserChanged at once through textChanged, so the flag has to be set before it
    // and the password filled in after it.
    m_user->setText(name);
    const std::wstring saved = explorer::CExplorerProfile::GetPassword(QStringLiteral("SavePwdPair"), name);
    m_password->setText(QString::fromStdWString(saved));
    m_savePwd->SetCheck(!saved.empty());
}

void CPlexaLoginDlg::WipePasswords()
{
    Wipe(m_passwordText);
    if (m_password)
        m_password->clear();
}

// The exchange leaves m_handover empty, so a second call returns an empty string.
std::wstring CPlexaLoginDlg::TakePassword() { return std::exchange(m_handover, std::wstring()); }
