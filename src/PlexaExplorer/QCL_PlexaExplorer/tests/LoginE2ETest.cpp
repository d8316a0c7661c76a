// The login against the real master on free loopback ports, through the
// dialog's own controls: the administrator logs in and the main frame shows
// host and user; the profile keeps host, user and the password only
// encrypted; a refused password and a second try; a master killed between
// connection and login; Cancel while connecting; closing logs out.
#include "MasterFixture.h"

#include "ExplorerTestSupport.h"

#include "app/ExplorerApp.h"
#include "app/Profile.h"
#include "app/Timings.h"
#include "chrome/StatusBar.h"
#include "frame/MainFrame.h"
#include "login/LoginDlg.h"
#include "login/SkinControls.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <plexa_os/Secrets.h>

#include <gtest/gtest.h>

#include <QSettings>

#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <iostream>

using namespace e2e;

namespace {

using explorer::CExplorerProfile;
using explorer::QText;
using explorertest::App;
using explorertest::IsolatedDirs;
using explorertest::MessageBoxAnswer;

class LoginE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        std::signal(SIGPIPE, SIG_IGN);
        explorer::GetTimings().splashPauseMs = 0;
        ASSERT_TRUE(master.Start("")) << (master.service ? master.service->Output() : "");
        InitTVKExplorerHelper();
        InitConnection(&CPlexaExplorerApp::ConnectionEventEntry, 0);
        InitEventManager();
        InitPluginManager();
        dlg = std::make_unique<CPlexaLoginDlg>(L"", L"", L"");
        dlg->show();
    }
    void TearDown() override
    {
        dlg.reset();
        app.FreeAllResourceBeforeExit();
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(master.port); }
    void LogInWith(const QString &password, bool save)
    {
        explorertest::TypeInto(dlg->HostEdit(), Address());
        explorertest::TypeInto(dlg->UserEdit(), QStringLiteral("admin"));
        explorertest::TypeInto(dlg->PasswordEdit(), password);
        if (save != dlg->SavePasswordCheck()->GetCheck())
            QTest::mouseClick(dlg->SavePasswordCheck(), Qt::LeftButton, {}, QPoint(5, 10));
        QTest::mouseClick(dlg->LoginButton(), Qt::LeftButton);
    }
    bool WaitIdleOrDone(int ms = 30000)
    {
        return QTest::qWaitFor(
            [this] {
                return dlg->CurrentState() == CPlexaLoginDlg::State::Idle ||
                       dlg->CurrentState() == CPlexaLoginDlg::State::Done;
            },
            ms);
    }

    IsolatedDirs dirs;
    CPlexaExplorerApp app;
    MasterProcess master;
    std::unique_ptr<CPlexaLoginDlg> dlg;
};

TEST_F(LoginE2E, AdminLogsInAndTheFrameShowsHostAndUser)
{
    // A second administrator session reads what the master records of the
    // program's session (the administrator may log in twice).
    qsvtest::MasterClient watcher;
    ASSERT_TRUE(watcher.Connect(master.port));
    ASSERT_EQ(watcher.Login(qsvtest::kAdminName, qsvtest::kAdminPassword, "watcher").status,
              std::optional<std::uint64_t>(qsvtest::Master(0)));
    const std::string agentItem = "<User-Agent>PlexaExplorer, Version " PLEXA_TEST_PROJECT_VERSION "</User-Agent>";
    auto onlineSessions = [&watcher](const std::string &item) {
        const qsvtest::Reply users = watcher.Request(0x1004);
        EXPECT_EQ(users.status, std::optional<std::uint64_t>(qsvtest::Master(0))) << users.xml;
        return qsvtest::CountOf(users.xml, item);
    };
    ASSERT_EQ(onlineSessions("<User-Agent>watcher</User-Agent>"), 1u);

    const QString password = QString::fromLatin1(qsvtest::kAdminPassword);
    LogInWith(password, true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dlg->result() == QDialog::Accepted; }, 30000))
        << dlg->StatusLine()->Text().toStdString();
    EXPECT_EQ(dlg->StatusLine()->Text(), QText(L"IDC_LOGIN_SUCCESS"));
    EXPECT_EQ(dlg->PasswordEdit()->text(), QString()) << "the dialog keeps no copy";

    // The profile: host, user, the box, the password only encrypted.
    EXPECT_EQ(CExplorerProfile::GetString(QStringLiteral("Settings"), QStringLiteral("Host")), Address());
    EXPECT_EQ(CExplorerProfile::GetString(QStringLiteral("Settings"), QStringLiteral("User")), QStringLiteral("admin"));
    EXPECT_EQ(CExplorerProfile::GetInt(QStringLiteral("Settings"), QStringLiteral("SavePwd")), 1);
    const auto box = plexa::os::SecretBox::Open(CExplorerProfile::KeyFile());
    ASSERT_TRUE(box.has_value());
    // The file itself, once the profile's writer has written it.
    CExplorerProfile::Flush();
    for (const char *key : {"Settings/Pwd", "SavePwdPair/admin"}) {
        QSettings raw(CExplorerProfile::FilePath(), QSettings::IniFormat);
        const std::string stored = raw.value(QString::fromLatin1(key)).toString().toStdString();
        EXPECT_EQ(stored.rfind("enc1:", 0), 0u) << key;
        EXPECT_EQ(box->Unprotect(stored).value_or(""), qsvtest::kAdminPassword) << key;
        const std::string clear = qsvtest::kAdminPassword;
        for (std::size_t i = 0; i + 4 <= clear.size(); ++i)
            EXPECT_EQ(stored.find(clear.substr(i, 4)), std::string::npos) << key;
    }
    QFile file(CExplorerProfile::FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(qsvtest::kAdminPassword));
    // The key file and the profile are the user's own.
    for (const std::filesystem::path &own :
         {CExplorerProfile::KeyFile(), std::filesystem::path(CExplorerProfile::FilePath().toStdString())})
        EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << own;
    std::wstring recent;
    GetOidValueFromXML(L"user0", recent, L"RecentUser");
    EXPECT_EQ(recent, L"admin");
    // The client description as the master received it with the login.
    EXPECT_EQ(onlineSessions(agentItem), 1u);

    // The frame: panes 124 and 131.
    std::wstring handed = dlg->TakePassword();
    EXPECT_EQ(QString::fromStdWString(handed), password);
    CMainFrame frame(std::move(handed));
    ASSERT_TRUE(frame.Create(dirs.ProgramDir().toStdWString()));
    frame.show();
    CTVKStatusBar *bar = frame.StatusBar();
    EXPECT_EQ(bar->GetPaneText(bar->CommandToIndex(CMainFrame::kPaneHost)),
              QText(L"ID_INDICATOR_HOST") + QStringLiteral(" : 127.0.0.1:%1").arg(master.port));
    EXPECT_EQ(bar->GetPaneText(bar->CommandToIndex(CMainFrame::kPaneUser)),
              QText(L"ID_INDICATOR_USERINFO") + QStringLiteral(" : admin"));
    // The server role's pane exists exactly when the master has a role.
    const wchar_t *role = GetREKUServerRoleLocalStr();
    if (role && *role) {
        EXPECT_EQ(bar->PaneCount(), 4);
        EXPECT_EQ(bar->GetPaneText(bar->CommandToIndex(CMainFrame::kPaneRole)), QString::fromWCharArray(role));
    } else {
        EXPECT_EQ(bar->PaneCount(), 3);
    }
    std::cout << "server role: " << QString::fromWCharArray(role ? role : L"").toStdString() << "\n";

    // Closing: OK logs out (the texts go with the final clean-up).
    const QString question = QText(L"NOXA_TO_LOGOUT");
    MessageBoxAnswer answer(CMsgBoxDlg::kOk);
    EXPECT_TRUE(frame.close());
    EXPECT_EQ(answer.Text(), question);
    LOGIN_INFO info;
    GetLoginInfo(&info);
    EXPECT_TRUE(info.userName.empty()) << "logged out";
    EXPECT_TRUE(info.password.empty());
    // The master no longer lists the program's session; the watcher's stays.
    EXPECT_EQ(onlineSessions(agentItem), 0u);
    EXPECT_EQ(onlineSessions("<User-Agent>watcher</User-Agent>"), 1u);
}

TEST_F(LoginE2E, ARefusedPasswordShowsTheMastersReasonAndASecondTrySucceeds)
{
    LogInWith(QStringLiteral("wrong1"), false);
    ASSERT_TRUE(WaitIdleOrDone());
    ASSERT_EQ(dlg->CurrentState(), CPlexaLoginDlg::State::Idle);
    // The master's refusal, as the client core words it.
    std::wstring refusal;
    std::uint64_t r = 0;
    {
        LOGIN_REPLY reply;
        r = Login2Server(L"admin", L"wrong1", L"e2e", &reply);
        TVKStatus2Str(refusal, plexa::protocol::ResultStatus(r), plexa::protocol::ResultModule(r));
    }
    EXPECT_EQ(dlg->StatusLine()->Text(), QString::fromStdWString(refusal))
        << dlg->StatusLine()->Text().toStdString() << " / " << QString::fromStdWString(refusal).toStdString() << " / "
        << std::hex << r;
    EXPECT_FALSE(refusal.empty());
    EXPECT_EQ(dlg->LoginButton()->text(), QText(L"ID_LOGIN"));
    LOGIN_INFO info;
    GetLoginInfo(&info);
    EXPECT_TRUE(info.password.empty()) << "no password kept after a refused login";

    explorertest::TypeInto(dlg->PasswordEdit(), QString::fromLatin1(qsvtest::kAdminPassword));
    QTest::mouseClick(dlg->LoginButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dlg->result() == QDialog::Accepted; }, 30000))
        << dlg->StatusLine()->Text().toStdString();
    EXPECT_FALSE(CExplorerProfile::GetString(QStringLiteral("Settings"), QStringLiteral("Pwd")).size())
        << "not saved when the box is not ticked";
}

TEST_F(LoginE2E, AMasterKilledBeforeTheLoginAnswersLeavesTheDialogUsable)
{
    ASSERT_TRUE(master.Stop()); // the connection may open; the login gets no answer
    LogInWith(QString::fromLatin1(qsvtest::kAdminPassword), false);
    QTest::qWait(300);
    master.Kill();
    ASSERT_TRUE(WaitIdleOrDone(40000));
    EXPECT_EQ(dlg->CurrentState(), CPlexaLoginDlg::State::Idle);
    const QString status = dlg->StatusLine()->Text();
    // Connected when the master stopped (the kernel accepts for it): the connection's failure.
    EXPECT_EQ(status, QText(L"IDC_FALIED_CONNECT")) << status.toStdString();
    EXPECT_FALSE(dlg->UserEdit()->isReadOnly());
    EXPECT_FALSE(dlg->PasswordEdit()->isReadOnly());
    EXPECT_EQ(dlg->LoginButton()->text(), QText(L"ID_LOGIN"));
}

TEST_F(LoginE2E, CancelWhileConnectingDropsTheAttemptAndNoLoginFollows)
{
    ASSERT_TRUE(master.Stop());
    LogInWith(QString::fromLatin1(qsvtest::kAdminPassword), false);
    EXPECT_EQ(dlg->LoginButton()->text(), QText(L"IDC_CANCEL"));
    QTest::mouseClick(dlg->LoginButton(), Qt::LeftButton); // Cancel
    EXPECT_EQ(dlg->CurrentState(), CPlexaLoginDlg::State::Idle);
    EXPECT_EQ(dlg->LoginButton()->text(), QText(L"ID_LOGIN"));
    master.Signal(SIGCONT);
    // Whatever arrives late belongs to the dropped attempt.
    QTest::qWait(1500);
    EXPECT_EQ(dlg->CurrentState(), CPlexaLoginDlg::State::Idle);
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    LOGIN_INFO info;
    GetLoginInfo(&info);
    EXPECT_TRUE(info.userName.empty());
}

} // namespace
