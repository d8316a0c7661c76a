// The application object's start-up routine in the test process with each
// case's arguments: the two guards, the restart name, the layout reset and
// lock, the log lines, the clean-up run once, the run function's exit code;
// the About and language dialogs.
#include "ExplorerTestSupport.h"

#include "app/AppDialogs.h"
#include "app/ExplorerApp.h"
#include "app/Profile.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <plexa_os/FileLock.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>

namespace {

using explorer::CExplorerProfile;
using explorertest::App;
using explorertest::IsolatedDirs;
using explorertest::MessageBoxAnswer;

// An application object whose login answers `loginResult` and whose main
// frame is a plain widget; records what ran.
struct TestApp {
    CPlexaExplorerApp app;
    int logins = 0;
    QPointer<QWidget> frame; // owned by the application object, as the program's frame is
    TestApp(const IsolatedDirs &dirs, int loginResult)
    {
        explorer::StartupSteps steps;
        steps.uiRoot = explorertest::RuntimeDir();
        steps.programDir = dirs.ProgramDir().toStdWString();
        steps.login = [this, loginResult](std::wstring &password) {
            ++logins;
            password = L"secret";
            return loginResult;
        };
        steps.createMainFrame = [this](std::wstring) {
            frame = new QWidget;
            return frame.data();
        };
        app.SetStartupSteps(std::move(steps));
    }
};

QString ReadLogs(const QString &dataHome)
{
    QString all;
    QDirIterator it(dataHome, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

TEST(Startup, WithTheInstanceLockHeldTheMessageShowsAndNoWindowOpens)
{
    App();
    IsolatedDirs dirs;
    plexa::os::FileLock holder;
    ASSERT_TRUE(holder.Lock(plexa::os::SingleInstance::DefaultLockFile(explorer::kInstanceLockName), false));
    TestApp t(dirs, ui::IDOK);
    MessageBoxAnswer answer(CMsgBoxDlg::kOk);
    EXPECT_TRUE(t.app.InitInstance({QStringLiteral("PlexaExplorer")}));
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Text(), QString::fromWCharArray(explorer::kAlreadyRunningText));
    EXPECT_EQ(t.app.MainWnd(), nullptr);
    EXPECT_EQ(t.logins, 0);
    EXPECT_TRUE(holder.IsLocked());
    t.app.ExitInstance();
}

TEST(Startup, WithTheForeignLockHeldStartUpEndsSilently)
{
    App();
    IsolatedDirs dirs;
    plexa::os::FileLock holder;
    ASSERT_TRUE(holder.Lock(plexa::os::SingleInstance::DefaultLockFile(explorer::kForeignLockName), false));
    TestApp t(dirs, ui::IDOK);
    MessageBoxAnswer answer(CMsgBoxDlg::kOk);
    EXPECT_FALSE(t.app.InitInstance({QStringLiteral("PlexaExplorer")}));
    QTest::qWait(50);
    EXPECT_FALSE(answer.Answered());
    EXPECT_EQ(t.app.MainWnd(), nullptr);
    EXPECT_EQ(t.logins, 0);
    t.app.ExitInstance();
}

TEST(Startup, RestartNameIsTheLastOneGivenAndEmptyWithoutAName)
{
    App();
    const struct {
        QStringList args;
        std::wstring name;
    } cases[] = {
        {{"PlexaExplorer", "/restart:first", "/RESTART:second"}, L"second"},
        {{"PlexaExplorer", "/restart:"}, L""},
        {{"PlexaExplorer"}, L""},
    };
    for (const auto &c : cases) {
        IsolatedDirs dirs;
        TestApp t(dirs, ui::IDCANCEL);
        EXPECT_FALSE(t.app.InitInstance(c.args));
        EXPECT_EQ(t.app.RestartName(), c.name) << c.args.join(' ').toStdString();
        t.app.ExitInstance();
    }
}

TEST(Startup, LayoutResetOnlyForTheWholeArgumentLayoutR)
{
    App();
    const struct {
        const char *arg;
        bool reset;
    } cases[] = {{"layoutR", true}, {"layoutr", false}, {"/layoutR", false}, {"xlayoutR", false}};
    for (const auto &c : cases) {
        IsolatedDirs dirs;
        CExplorerProfile::SetString(QStringLiteral("Workspace"), QStringLiteral("Pane"), QStringLiteral("1"));
        TestApp t(dirs, ui::IDCANCEL);
        t.app.InitInstance({QStringLiteral("PlexaExplorer"), QString::fromLatin1(c.arg)});
        EXPECT_EQ(!CExplorerProfile::Contains(QStringLiteral("Workspace"), QStringLiteral("Pane")), c.reset) << c.arg;
        t.app.ExitInstance();
    }
}

TEST(Profile, SeveralValuesInOneRewriteReadBackAsWrittenOneByOne)
{
    App();
    IsolatedDirs dirs;
    // Nothing to write makes no file.
    CExplorerProfile::SetValues({});
    EXPECT_FALSE(QFileInfo::exists(CExplorerProfile::FilePath()));

    CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("Host"), QStringLiteral("old"));
    const std::optional<QString> sealed = CExplorerProfile::SealPassword(L"pw-1");
    ASSERT_TRUE(sealed.has_value());
    EXPECT_TRUE(sealed->startsWith(QStringLiteral("enc1:")));
    EXPECT_EQ(CExplorerProfile::SealPassword(L""), QString());
    CExplorerProfile::SetValues({{QStringLiteral("Settings"), QStringLiteral("Host"), QStringLiteral("10.0.0.1:8001")},
                                 {QStringLiteral("Settings"), QStringLiteral("SavePwd"), 1},
                                 {QStringLiteral("Settings"), QStringLiteral("Pwd"), *sealed},
                                 {QStringLiteral("SavePwdPair"), QStringLiteral("op"), QString()}});
    EXPECT_EQ(CExplorerProfile::GetString(QStringLiteral("Settings"), QStringLiteral("Host")),
              QStringLiteral("10.0.0.1:8001"));
    EXPECT_EQ(CExplorerProfile::GetInt(QStringLiteral("Settings"), QStringLiteral("SavePwd")), 1);
    EXPECT_EQ(CExplorerProfile::GetPassword(QStringLiteral("Settings"), QStringLiteral("Pwd")), L"pw-1");
    EXPECT_TRUE(CExplorerProfile::Contains(QStringLiteral("SavePwdPair"), QStringLiteral("op")));
    EXPECT_EQ(CExplorerProfile::GetPassword(QStringLiteral("SavePwdPair"), QStringLiteral("op")), L"");
    CExplorerProfile::Flush();
    const QFileDevice::Permissions mode = QFile::permissions(CExplorerProfile::FilePath());
    EXPECT_TRUE(mode.testFlag(QFileDevice::ReadOwner) && mode.testFlag(QFileDevice::WriteOwner));
    EXPECT_EQ(mode & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

namespace {

// The file's contents as bytes, read past Qt's settings (whose lock a
// write holds while it waits).
QByteArray ProfileBytes()
{
    QFile file(CExplorerProfile::FilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Profile, AChangeDoesNotWaitForTheFileAndIsReadBackAndKeptOnceWritten)
{
    App();
    IsolatedDirs dirs;
    CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("LastStart"), QStringLiteral("111"));
    CExplorerProfile::Flush();
    ASSERT_TRUE(ProfileBytes().contains("LastStart=111"));

    // The writer's lock is held, as by a rewrite that waits for a busy disk:
    // the changes return at once and are read back before they are written.
    plexa::os::FileLock held;
    ASSERT_TRUE(held.Lock((CExplorerProfile::FilePath() + QStringLiteral(".writer")).toStdString(), false));
    auto changed = std::async(std::launch::async, [] {
        CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("LastStart"), QStringLiteral("222"));
        CExplorerProfile::SetValues({{QStringLiteral("Settings"), QStringLiteral("User"), QStringLiteral("op")},
                                     {QStringLiteral("SavePwdPair"), QStringLiteral("op"), QString()}});
        CExplorerProfile::RemoveSection(QStringLiteral("Workspace"));
    });
    const bool returned = changed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a change waited for the file";
    if (returned) {
        EXPECT_EQ(CExplorerProfile::GetString(QStringLiteral("Settings"), QStringLiteral("LastStart")),
                  QStringLiteral("222"));
        EXPECT_EQ(CExplorerProfile::GetString(QStringLiteral("Settings"), QStringLiteral("User")),
                  QStringLiteral("op"));
        EXPECT_TRUE(CExplorerProfile::Contains(QStringLiteral("SavePwdPair"), QStringLiteral("op")));
        EXPECT_TRUE(ProfileBytes().contains("LastStart=111")) << "written while the file was locked";
    }
    held.Unlock();
    changed.wait();

    // Flushed, the file holds them (a restart's new instance reads it), and
    // the profile is read from the file again.
    CExplorerProfile::Flush();
    const QByteArray bytes = ProfileBytes();
    EXPECT_TRUE(bytes.contains("LastStart=222")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("User=op")) << bytes.toStdString();
    EXPECT_EQ(CExplorerProfile::GetString(QStringLiteral("Settings"), QStringLiteral("LastStart")),
              QStringLiteral("222"));
    EXPECT_TRUE(CExplorerProfile::Contains(QStringLiteral("SavePwdPair"), QStringLiteral("op")));
}

// A writer killed after it made Qt's lock file beside the profile and before
// it wrote its owner into it leaves the file empty, which Qt's settings take
// as held for 30 s: the next rewrite neither waits for it nor leaves it.
TEST(Profile, AnEmptyLockFileLeftByAKilledWriterDoesNotHoldTheNextRewrite)
{
    App();
    IsolatedDirs dirs;
    CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("LastStart"), QStringLiteral("111"));
    CExplorerProfile::Flush();
    QFile left(CExplorerProfile::FilePath() + QStringLiteral(".lock"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("LastStart"), QStringLiteral("222"));
    auto flushed = std::async(std::launch::async, [] { CExplorerProfile::Flush(); });
    ASSERT_EQ(flushed.wait_for(std::chrono::seconds(15)), std::future_status::ready)
        << "the rewrite waited for the lock file left empty";
    EXPECT_TRUE(ProfileBytes().contains("LastStart=222")) << ProfileBytes().toStdString();
    EXPECT_FALSE(left.exists());
}

// A lock file another writer of the profile has only just made (a plug-in
// writes it through settings of its own, outside the profile's writer) is
// that writer's: the rewrite waits for it rather than taking it away.
TEST(Profile, ALockFileALiveWriterHasJustMadeIsNotTakenAway)
{
    App();
    IsolatedDirs dirs;
    CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("LastStart"), QStringLiteral("111"));
    CExplorerProfile::Flush();
    const QString lockPath = CExplorerProfile::FilePath() + QStringLiteral(".lock");
    QFile held(lockPath);
    ASSERT_TRUE(held.open(QIODevice::WriteOnly)); // made, its owner not yet written
    held.close();
    CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("LastStart"), QStringLiteral("222"));
    auto flushed = std::async(std::launch::async, [] { CExplorerProfile::Flush(); });
    EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_TRUE(QFileInfo::exists(lockPath)) << "the other writer's lock file was taken away";
    QFile::remove(lockPath); // the other writer is done
    ASSERT_EQ(flushed.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    EXPECT_TRUE(ProfileBytes().contains("LastStart=222")) << ProfileBytes().toStdString();
}

TEST(Profile, ReadsSeeTheChangesInTheOrderTheyWereMade)
{
    App();
    IsolatedDirs dirs;
    const QString ws = QStringLiteral("Workspace");
    // Every step read back at once, and again from the file once flushed.
    struct Step {
        std::function<void()> change;
        QString paneValue; // empty: none
        bool hasLayout;
    };
    const Step steps[] = {
        {[&] { CExplorerProfile::SetString(ws, QStringLiteral("Pane"), QStringLiteral("1")); }, QStringLiteral("1"),
         false},
        {[&] { CExplorerProfile::SetValue(ws, QStringLiteral("Layout"), QByteArray("abc")); }, QStringLiteral("1"),
         true},
        {[&] { CExplorerProfile::RemoveSection(ws); }, QString(), false},
        {[&] { CExplorerProfile::SetInt(ws, QStringLiteral("Pane"), 2); }, QStringLiteral("2"), false},
    };
    for (const Step &step : steps) {
        step.change();
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "as changed" : "from the file");
            EXPECT_EQ(CExplorerProfile::GetString(ws, QStringLiteral("Pane")), step.paneValue);
            EXPECT_EQ(CExplorerProfile::Contains(ws, QStringLiteral("Pane")), !step.paneValue.isEmpty());
            EXPECT_EQ(CExplorerProfile::Contains(ws, QStringLiteral("Layout")), step.hasLayout);
            CExplorerProfile::Flush();
        }
    }
    EXPECT_EQ(CExplorerProfile::GetInt(ws, QStringLiteral("Pane")), 2);
    EXPECT_EQ(CExplorerProfile::GetValue(QStringLiteral("Settings"), QStringLiteral("Missing")), QVariant());
}

TEST(Startup, LockLayoutTrueInAnyCaseLocksAndAnythingElseLeavesItUnlocked)
{
    App();
    const struct {
        const wchar_t *value; // null: no item
        bool unlocked;
    } cases[] = {{L"TRUE", false}, {L"true", false}, {L"yes", true}, {nullptr, true}};
    for (const auto &c : cases) {
        IsolatedDirs dirs;
        if (c.value)
            PushOidValue2XML(L"LockLayout", c.value, L"Lock");
        else
            DeleteNodeByValue(L"Lock", L"false");
        TestApp t(dirs, ui::IDOK);
        ASSERT_TRUE(t.app.InitInstance({QStringLiteral("PlexaExplorer")}));
        EXPECT_NE(t.app.MainWnd(), nullptr);
        EXPECT_EQ(t.app.LayoutUnlocked(), c.unlocked) << (c.value ? QString::fromWCharArray(c.value).toStdString() : "none");
        t.app.ExitInstance();
        EXPECT_TRUE(t.frame.isNull()) << "the exit closes and deletes the main window";
    }
}

TEST(Startup, TheLogHoldsTheStartLineAndOneExitLineAndTheCleanUpRunsOnce)
{
    App();
    IsolatedDirs dirs;
    LogHelper::GetInstance()->UnInitialize(); // this case's own log folder
    TestApp t(dirs, ui::IDCANCEL);
    EXPECT_FALSE(t.app.InitInstance({QStringLiteral("PlexaExplorer")}));
    t.app.FreeAllResourceBeforeExit();
    t.app.FreeAllResourceBeforeExit();
    EXPECT_EQ(t.app.CleanupRuns(), 1);
    const QString logs = ReadLogs(dirs.DataHome());
    EXPECT_TRUE(logs.contains(QStringLiteral("QCL_PlexaExplorer started at:"))) << logs.toStdString();
    EXPECT_EQ(logs.count(QStringLiteral("plexa_client exited at:")), 1) << logs.toStdString();
}

TEST(Startup, RunReturnsZeroAfterTheMainWindowEndsTheLoop)
{
    App();
    IsolatedDirs dirs;
    LogHelper::GetInstance()->UnInitialize(); // this case's own log folder
    TestApp t(dirs, ui::IDOK);
    // The main window's end of the loop, once the loop runs (as a log-out
    // ends it, before the exit cleans up again).
    QTimer quitter;
    quitter.setInterval(10);
    QObject::connect(&quitter, &QTimer::timeout, [&t] {
        if (t.app.MainWnd())
            t.app.OnMainWindowClosed();
    });
    quitter.start();
    EXPECT_EQ(t.app.Run({QStringLiteral("PlexaExplorer")}), 0);
    EXPECT_EQ(t.app.CleanupRuns(), 1);
    const QString logs = ReadLogs(dirs.DataHome());
    EXPECT_EQ(logs.count(QStringLiteral("plexa_client exited at:")), 1) << logs.toStdString();
    // Outside Run's loop the close ends no loop: a later modal loop still runs.
    t.app.OnMainWindowClosed();
    bool ran = false;
    QTimer::singleShot(0, [&ran] {
        ran = true;
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(ran);
}

TEST(AboutDlg, ShowsTheBuildVersion)
{
    App();
    CAboutDlg about;
    EXPECT_EQ(about.VersionText(), QStringLiteral(PLEXA_TEST_PROJECT_VERSION));
    EXPECT_EQ(explorer::FileVersion(), QStringLiteral(PLEXA_TEST_PROJECT_VERSION));
    EXPECT_EQ(explorer::ClientDescription(), L"PlexaExplorer, Version " PLEXA_TEST_PROJECT_VERSION_W);
    QTimer::singleShot(0, &about, [&about] { QTest::mouseClick(about.OkButton(), Qt::LeftButton); });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
}

std::string ReadFile(const QString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SelectLanguageDlg, WritesOnlyAChangeOfLanguageAndOnlyWhenTheItemExists)
{
    App();
    struct Case {
        const char *name;
        bool itemExists;
        bool chooseCurrent;
        bool written;
    } cases[] = {
        {"current language", true, true, false},
        {"another language", true, false, true},
        {"no item", false, false, false},
    };
    for (const Case &c : cases) {
        IsolatedDirs dirs;
        if (!c.itemExists)
            DeleteNodeByValue(L"Lang", L"auto");
        const std::string before = ReadFile(dirs.ConfigFile());
        CSelectLanguageDlg dlg;
        int asked = 0;
        dlg.SetAskRestart([&asked](const std::wstring &) {
            ++asked;
            return ui::IDNO;
        });
        dlg.show();
        const QString current = QString::fromWCharArray(getUIlang());
        int pick = -1;
        for (int i = 0; i < dlg.Combo()->count(); ++i)
            if ((dlg.Combo()->itemData(i).toString() == current) == c.chooseCurrent)
                pick = i;
        ASSERT_GE(pick, 0) << c.name;
        dlg.Combo()->setCurrentIndex(pick);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.name;
        EXPECT_EQ(ReadFile(dirs.ConfigFile()) != before, c.written) << c.name;
        EXPECT_EQ(asked, c.written ? 1 : 0) << c.name;
        EXPECT_EQ(CExplorerProfile::GetInt(QStringLiteral("Settings"), QStringLiteral("LanguageSetting"), 0),
                  c.written ? 1 : 0)
            << c.name;
        if (c.written) {
            std::wstring value;
            GetOidValueFromXML(L"language", value, L"Lang");
            EXPECT_EQ(QString::fromStdWString(value), dlg.Combo()->itemData(pick).toString()) << c.name;
        }
    }
}

} // namespace
