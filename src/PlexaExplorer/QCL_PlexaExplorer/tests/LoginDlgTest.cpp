// The login dialog without a master: the address rule, the empty address,
// an unusable address and its time-out, a master that is not running, and
// the boxes' edge cases (focus, the user-changed rule, the recent-user
// drop-down, the host lock, pasting into the password box); the login
// request's client description against a fake master.
#include "ExplorerTestSupport.h"
#include "FakeMaster.h"

#include "app/ExplorerApp.h"
#include "app/Profile.h"
#include "app/Timings.h"
#include "login/LoginDlg.h"
#include "login/SkinControls.h"
#include "login/UserNamePopup.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <devtest/TestPorts.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QSignalSpy>

namespace {

using explorer::CExplorerProfile;
using explorer::QText;
using explorertest::App;
using explorertest::IsolatedDirs;
using explorertest::MessageBoxAnswer;

const QString kSettings = QStringLiteral("Settings");

// The application object (for the connection forwarder) and the client core's connection.
struct Connection {
    // As a member it is built before the constructor body opens the connection and destroyed after
    // the destructor body has closed it, so the event entry has an application object for as long
    // as the connection exists.
    CPlexaExplorerApp app;
    Connection() { InitConnection(&CPlexaExplorerApp::ConnectionEventEntry, 0); }
    ~Connection() { UnitConnection(); }
};

TEST(LoginDlg, AddressRule)
{
    const struct {
        const char *text;
        const char *host;
        unsigned port;
    } cases[] = {
        {"127.0.0.1:7000", "127.0.0.1", 7000}, {"127.0.0.1", "127.0.0.1", 8989}, {"127.0.0.1:0", "127.0.0.1", 8989},
        {"127.0.0.1:70000", "127.0.0.1", 8989}, {"127.0.0.1:65534", "127.0.0.1", 65534},
        {"127.0.0.1:65535", "127.0.0.1", 8989}, {"master:abc", "master", 8989},
    };
    for (const auto &c : cases) {
        QString host;
        unsigned port = 0;
        CPlexaLoginDlg::ParseAddress(QString::fromLatin1(c.text), host, port);
        EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(LoginDlg, FirstStartShowsAdminAndTheLoopbackHost)
{
    App();
    // Declared before the dialog, whose constructor already reads the profile; settings left by
    // another run would otherwise replace the defaults checked here. It is also destroyed after
    // the dialog.
    IsolatedDirs dirs;
    CPlexaLoginDlg dlg(L"", L"", L"");
    EXPECT_EQ(dlg.UserEdit()->text(), QStringLiteral("admin"));
    EXPECT_EQ(dlg.HostEdit()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dlg.PasswordEdit()->text(), QString());
    EXPECT_EQ(dlg.PasswordEdit()->maxLength(), 12);
    EXPECT_EQ(dlg.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.LoginButton()->text(), QText(L"ID_LOGIN"));
    // focusWidget() gives the child that would receive the focus, so this holds although the
    // dialog is never shown or activated.
    EXPECT_EQ(dlg.focusWidget(), dlg.PasswordEdit());
}

TEST(LoginDlg, AnEmptyAddressAsksForOneAndFocusesTheAddressBox)
{
    App();
    IsolatedDirs dirs;
    Connection c;
    CPlexaLoginDlg dlg(L"", L"", L"");
    dlg.show();
    explorertest::TypeInto(dlg.HostEdit(), QString());
    // Must exist before the click: the box is opened and answered within it, as the checks
    // directly after the click rely on.
    MessageBoxAnswer answer(CMsgBoxDlg::kOk);
    QTest::mouseClick(dlg.LoginButton(), Qt::LeftButton);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Text(), QText(L"IDC_IPEMPTY"));
    EXPECT_EQ(dlg.focusWidget(), dlg.HostEdit());
    EXPECT_EQ(dlg.CurrentState(), CPlexaLoginDlg::State::Idle);
}

TEST(LoginDlg, AnUnusableAddressSaysSoAndTheTimeOutThenSaysNoService)
{
    App();
    IsolatedDirs dirs;
    Connection c;
    // Set before the click that starts the attempt. It has to be short for a quick test, yet long
    // enough for the polling below to see the first message before the time-out replaces it.
    explorer::GetTimings().connectTimeoutMs = 400;
    CPlexaLoginDlg dlg(L"", L"", L"");
    dlg.show();
    explorertest::TypeInto(dlg.HostEdit(), QStringLiteral("127.0.0"));
    QTest::mouseClick(dlg.LoginButton(), Qt::LeftButton);
    // Two messages follow one click: first the address error, with the button already back to its
    // login text, then the time-out's message. Waiting for them in this order proves that the
    // second really replaces the first.
    QTRY_COMPARE_WITH_TIMEOUT(dlg.StatusLine()->Text(), QText(L"IDC_HOSTIP_ERROR"), 10000);
    EXPECT_EQ(dlg.LoginButton()->text(), QText(L"ID_LOGIN"));
    QTRY_COMPARE_WITH_TIMEOUT(dlg.StatusLine()->Text(), QText(L"IDC_NO_CONNECTSERVICE"), 10000);
    EXPECT_EQ(dlg.CurrentState(), CPlexaLoginDlg::State::Idle);
    // The timings are shared by the whole process, so the tests that run later need the long
    // time-out back.
    explorer::GetTimings().connectTimeoutMs = 12000;
}

TEST(LoginDlg, AMasterThatIsNotRunningShowsNoServiceWithTheReason)
{
    App();
    IsolatedDirs dirs;
    Connection c;
    CPlexaLoginDlg dlg(L"", L"", L"");
    dlg.show();
    // Held for the test: nobody listens there, and no master of a test
    // running alongside can open it meanwhile.
    const devtest::HeldTcpPort held;
    const int port = held.Port();
    // A port of 0 would not be used as typed: the address rule turns it into 8989, and the dialog
    // would call a port this test does not hold.
    ASSERT_GT(port, 0);
    explorertest::TypeInto(dlg.HostEdit(), QStringLiteral("127.0.0.1:%1").arg(port));
    explorertest::TypeInto(dlg.PasswordEdit(), QStringLiteral("x"));
    QTest::mouseClick(dlg.LoginButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.LoginButton()->text(), QText(L"IDC_CANCEL"));
    // The comma tells this message from the bare text that the time-out shows. The size check
    // further down then makes sure that something follows the comma.
    const QString prefix = QText(L"IDC_NO_CONNECTSERVICE") + QLatin1Char(',');
    QTRY_VERIFY_WITH_TIMEOUT(dlg.StatusLine()->Text().startsWith(prefix), 20000);
    EXPECT_GT(dlg.StatusLine()->Text().size(), prefix.size()) << "the reason follows";
    EXPECT_EQ(dlg.CurrentState(), CPlexaLoginDlg::State::Idle);
    EXPECT_EQ(dlg.LoginButton()->text(), QText(L"ID_LOGIN"));
    EXPECT_FALSE(dlg.UserEdit()->isReadOnly());
}

// The client description as it leaves in the login request, read off the
// wire by a fake master that accepts the login.
TEST(LoginDlg, TheLoginRequestCarriesTheProgramsDescription)
{
    App();
    IsolatedDirs dirs;
    Connection c;
    // Answers every request with status 0, so nothing the client sends holds up the login. Only
    // the login request, 0x1002, also gets a body, the record with the user's oid.
    fake::FakeMaster master(
        [](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x1002)
                return fake::Reply(0, L"<record><oid>RT_USER.admin</oid></record>");
            return fake::Reply(0);
        },
        true);
    CPlexaLoginDlg dlg(L"", L"", L"");
    dlg.show();
    explorertest::TypeInto(dlg.HostEdit(), QStringLiteral("127.0.0.1:%1").arg(master.Port()));
    explorertest::TypeInto(dlg.UserEdit(), QStringLiteral("admin"));
    explorertest::TypeInto(dlg.PasswordEdit(), QStringLiteral("pw"));
    QTest::mouseClick(dlg.LoginButton(), Qt::LeftButton);
    // The requests are read only after the dialog has accepted, when the login has surely reached
    // the fake master.
    QTRY_VERIFY_WITH_TIMEOUT(dlg.result() == QDialog::Accepted, 20000);
    std::vector<std::wstring> logins;
    for (const fake::Received &r : master.Requests())
        if (r.header.code == 0x1002)
            logins.push_back(r.body);
    // Guards the index below and also shows that one click sends one login, not two.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_NE(logins[0].find(L"<User-Agent>PlexaExplorer, Version " PLEXA_TEST_PROJECT_VERSION_W L"</User-Agent>"),
              std::wstring::npos)
        << QString::fromStdWString(logins[0]).toStdString();
    (void)dlg.TakePassword();
    // Logs out while the fake master is still there; at the end of the test it is destroyed before
    // the connection is closed.
    LogoutServer(L"");
}

TEST(LoginDlg, WithAnEmptyUserTheUserBoxHasTheFocus)
{
    App();
    IsolatedDirs dirs;
    // A stored empty user is not the same as no stored user: without the entry the box shows
    // "admin", as on a first start.
    CExplorerProfile::SetString(kSettings, QStringLiteral("User"), QString());
    CPlexaLoginDlg dlg(L"", L"", L"");
    EXPECT_EQ(dlg.focusWidget(), dlg.UserEdit());
}

// Only the first change of the user name drops the password that was loaded with it. The later
// ones must not, or they would wipe what the operator has typed since.
TEST(LoginDlg, ChangingTheUserClearsPasswordAndCheckBoxOnce)
{
    App();
    IsolatedDirs dirs;
    CExplorerProfile::SetInt(kSettings, QStringLiteral("SavePwd"), 1);
    CExplorerProfile::SetPassword(kSettings, QStringLiteral("Pwd"), L"kept");
    CPlexaLoginDlg dlg(L"", L"", L"");
    dlg.show();
    EXPECT_EQ(dlg.PasswordEdit()->text(), QStringLiteral("kept"));
    EXPECT_TRUE(dlg.SavePasswordCheck()->GetCheck());
    dlg.UserEdit()->setFocus();
    QTest::keyClicks(dlg.UserEdit(), QStringLiteral("x"));
    EXPECT_EQ(dlg.PasswordEdit()->text(), QString());
    EXPECT_FALSE(dlg.SavePasswordCheck()->GetCheck());
    // Stands for a password entered after the clearing; the "y" typed next changes the user again
    // and must leave it alone.
    dlg.PasswordEdit()->setText(QStringLiteral("again"));
    QTest::keyClicks(dlg.UserEdit(), QStringLiteral("y"));
    EXPECT_EQ(dlg.PasswordEdit()->text(), QStringLiteral("again"));
}

TEST(LoginDlg, RecentUserDropDown)
{
    App();
    IsolatedDirs dirs;
    // The number in the key is the row: user0 is row 0, user1 row 1. Only admin gets a saved
    // password, so the two rows cover both outcomes of a pick.
    PushOid2XML({{L"user0", L"admin"}, {L"user1", L"op1"}}, L"RecentUser");
    CExplorerProfile::SetPassword(QStringLiteral("SavePwdPair"), QStringLiteral("admin"), L"adminpw");
    CPlexaLoginDlg dlg(L"", L"", L"");
    dlg.show();
    QTest::mouseClick(dlg.RecentButton(), Qt::LeftButton);
    CPlexaLoginUserNamePopupDlg *popup = dlg.Popup();
    ASSERT_TRUE(popup->isVisible());
    // 260 wide, 28 per name, right edge on the button's, under it.
    EXPECT_EQ(popup->width(), 260);
    EXPECT_EQ(popup->height(), 2 * 28);
    // One pixel beyond the button in both directions, while QRect::right() is the last pixel
    // inside, hence the + 1 below. For a button whose point is (420, 70), the popup covers x 160
    // to 419 and starts at y 70.
    const QPoint buttonBottomRight = dlg.RecentButton()->mapToGlobal(
        QPoint(dlg.RecentButton()->width(), dlg.RecentButton()->height()));
    EXPECT_EQ(popup->geometry().right() + 1, buttonBottomRight.x());
    EXPECT_EQ(popup->geometry().top(), buttonBottomRight.y());
    EXPECT_EQ(popup->HotItem(), 0) << "the current user is marked";

    // A slow press and release is no click.
    const QPoint onOp1 = popup->ItemRect(1).center() - QPoint(40, 0);
    QTest::mousePress(popup, Qt::LeftButton, {}, onOp1);
    // Held longer than the popup's own limit, with 100 ms to spare; taken from the constant so
    // that the test follows a change of it.
    QTest::qWait(CPlexaLoginUserNamePopupDlg::kClickMs + 100);
    QTest::mouseRelease(popup, Qt::LeftButton, {}, onOp1);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(dlg.UserEdit()->text(), QStringLiteral("admin"));
    // A name without saved password: both boxes empty.
    QTest::mouseClick(popup, Qt::LeftButton, {}, onOp1);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(dlg.UserEdit()->text(), QStringLiteral("op1"));
    EXPECT_EQ(dlg.PasswordEdit()->text(), QString());
    EXPECT_FALSE(dlg.SavePasswordCheck()->GetCheck());
    // A name with one: filled and ticked.
    QTest::mouseClick(dlg.RecentButton(), Qt::LeftButton);
    // The popup fetched at the start is the same object after reopening, and admin is still in row
    // 0: picking op1 did not reorder the list.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->ItemRect(0).center() - QPoint(40, 0));
    EXPECT_EQ(dlg.PasswordEdit()->text(), QStringLiteral("adminpw"));
    EXPECT_TRUE(dlg.SavePasswordCheck()->GetCheck());
    // Deleting both names leaves a popup of height 0.
    QTest::mouseClick(dlg.RecentButton(), Qt::LeftButton);
    // The lower row goes first, so that admin keeps row 0 for the second deletion.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->DeleteRect(1).center());
    EXPECT_EQ(popup->Names(), QStringList{QStringLiteral("admin")});
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->DeleteRect(0).center());
    EXPECT_TRUE(popup->Names().isEmpty());
    EXPECT_EQ(popup->height(), 0);
}

TEST(LoginDlg, RecentUsersKeepTheFirstAndPushTheOldestOut)
{
    App();
    IsolatedDirs dirs;
    // Reads the stored list afresh on each call. It asks for five entries although three are
    // expected, so that a name left behind in user3 or user4 would show up. Empty entries count as
    // absent.
    const auto names = [] {
        OidValueMap items;
        GetOidFromXML(items, L"RecentUser");
        std::vector<std::wstring> out;
        for (int i = 0; i < 5; ++i)
            if (auto it = items.find(L"user" + std::to_wstring(i)); it != items.end() && !it->second.empty())
                out.push_back(it->second);
        return out;
    };
    // The newest name goes to the front and three are kept: a, then b a, then c b a, then d c b,
    // where a drops out.
    for (const char *n : {"a", "b", "c", "d"})
        CPlexaLoginUserNamePopupDlg::PushRecentUser(QString::fromLatin1(n));
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"d", L"c", L"b"}));
    QFile file(dirs.ConfigFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed because QFile refuses to open a file that is already open, and it is read again after
    // the next push.
    file.close();
    CPlexaLoginUserNamePopupDlg::PushRecentUser(QStringLiteral("d"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "a name already first leaves the list untouched";
    file.close();
    // A name already in the list moves to the front instead of appearing twice: d c b becomes b d
    // c, and nobody is pushed out.
    CPlexaLoginUserNamePopupDlg::PushRecentUser(QStringLiteral("b"));
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"b", L"d", L"c"}));
}

TEST(LoginDlg, AVirtualAddressLocksTheHostBoxUntilADoubleClickInThePasswordBox)
{
    App();
    const struct {
        // The text stored as no-lock-host. Of the three values tried only "TRUE" leaves the box
        // open; an unknown word locks it just as "false" does.
        const wchar_t *noLock;
        bool locked;
    } cases[] = {{L"false", true}, {L"TRUE", false}, {L"other", true}};
    for (const auto &c : cases) {
        // Fresh directories for each case, so that no value stored by one reaches the next.
        IsolatedDirs dirs;
        CExplorerProfile::SetString(kSettings, QStringLiteral("REKUVirtualIp"), QStringLiteral("127.0.0.9"));
        PushOidValue2XML(L"no-lock-host", c.noLock, L"Login");
        CPlexaLoginDlg dlg(L"", L"", L"");
        EXPECT_EQ(dlg.HostEdit()->text(), QStringLiteral("127.0.0.9"));
        EXPECT_EQ(dlg.IsHostLocked(), c.locked);
        EXPECT_EQ(dlg.HostEdit()->isReadOnly(), c.locked);
        if (c.locked) {
            dlg.show();
            // The double click has to lift both the dialog's lock and the box's read-only state;
            // with just one of them changed, the operator still could not type or the two would
            // disagree.
            QTest::mouseDClick(dlg.PasswordEdit(), Qt::LeftButton, {}, QPoint(5, 5));
            EXPECT_FALSE(dlg.IsHostLocked());
            EXPECT_FALSE(dlg.HostEdit()->isReadOnly());
        }
    }
}

TEST(LoginDlg, NothingIsPastedIntoThePasswordBox)
{
    App();
    IsolatedDirs dirs;
    CPlexaLoginDlg dlg(L"", L"", L"");
    dlg.show();
    dlg.PasswordEdit()->setFocus();
    // Without text on the clipboard the box would stay empty even if pasting worked. The two key
    // combinations and the middle button are tried one after the other, and a single check at the
    // end covers all three.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(dlg.PasswordEdit(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(dlg.PasswordEdit(), Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(dlg.PasswordEdit(), Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_EQ(dlg.PasswordEdit()->text(), QString());
}

} // namespace
