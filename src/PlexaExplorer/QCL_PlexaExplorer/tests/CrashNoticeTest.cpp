// The crash notice: the real program, started as a process on the offscreen
// platform and sent SIGSEGV while it shows the login dialog, leaves its trace
// in "dmp/"; the next start notices it once, the start after that does not.
// In the test process: the notice reaches the login dialog's status line
// once, and a fault while closing leaves no notice.
#include "ExplorerTestSupport.h"

#include "app/ExplorerApp.h"
#include "login/LoginDlg.h"
#include "login/SkinControls.h"

#include <plexa_os/FileLock.h>
#include <plexa_os/Paths.h>

#include <devtest/children.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QDateTime>
#include <QDirIterator>
#include <QProcess>
#include <QSettings>

#include <chrono>
#include <csignal>
#include <atomic>
#include <thread>

namespace {

using explorertest::App;
using explorertest::IsolatedDirs;

QString Logs(const IsolatedDirs &dirs) { return explorertest::ProgramLogs(dirs); }

// The program copied into the test's own folder, so "dmp/" is the test's.
QString CopyProgram(const IsolatedDirs &dirs)
{
    const QString exe = dirs.ProgramDir() + QStringLiteral("PlexaExplorer");
    QFile::copy(QStringLiteral(PLEXA_EXPLORER_EXE), exe);
    QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return exe;
}

// Starts the program and waits until its log says it started `starts` times.
std::unique_ptr<QProcess> StartProgram(const QString &exe, const IsolatedDirs &dirs, int starts)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(explorertest::ProgramEnvironment(dirs));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Owned by the test (its group ended with it), whatever the test's end.
    if (devtest::StartOwned(*process, 10000, exe, QStringList{}) <= 0)
        return nullptr;
    const bool up = QTest::qWaitFor(
        [&] { return Logs(dirs).count(QStringLiteral("QCL_PlexaExplorer started at:")) >= starts; }, 30000);
    if (!up)
        return nullptr;
    // The login dialog follows the start line; give the program a moment to show it.
    QTest::qWait(500);
    return process;
}

void Stop(QProcess &process, int sig)
{
    ::kill(static_cast<pid_t>(process.processId()), sig);
    process.waitForFinished(20000);
}

int Dumps(const IsolatedDirs &dirs)
{
    return static_cast<int>(QDir(dirs.ProgramDir() + QStringLiteral("dmp"))
                                .entryList({QStringLiteral("PlexaExplorer_*.dmp")}, QDir::Files)
                                .size());
}

TEST(CrashNotice, TheRealProgramLeavesATraceThatTheNextStartNoticesOnce)
{
    App();
    IsolatedDirs dirs;
    const QString exe = CopyProgram(dirs);
    const QString notice = QStringLiteral("the last run ended in a fault");

    auto first = StartProgram(exe, dirs, 1);
    ASSERT_TRUE(first);
    Stop(*first, SIGSEGV);
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(Dumps(dirs), 1);
    EXPECT_FALSE(Logs(dirs).contains(notice));
    // The faulting process itself says so in the client's logs, as one line
    // of their form, where the trace is.
    const QRegularExpression line(QStringLiteral(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \[thread \d+\] \[error\] the program ended in a fault; its stack trace is in \S*dmp )"));
    EXPECT_EQ(Logs(dirs).count(line), 1) << Logs(dirs).toStdString();

    auto second = StartProgram(exe, dirs, 2);
    ASSERT_TRUE(second);
    // On a loaded machine the dialog can come later than the moment given:
    // wait for the notice itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Logs(dirs).contains(notice); }, 30000));
    Stop(*second, SIGTERM);
    EXPECT_EQ(Logs(dirs).count(notice), 1);

    auto third = StartProgram(exe, dirs, 3);
    ASSERT_TRUE(third);
    Stop(*third, SIGTERM);
    EXPECT_EQ(Logs(dirs).count(notice), 1) << "one notice per fault";
}

// The profile's start time ("Settings/LastStart") as its file holds it: 0
// when it holds none. Read past this process's copy of the profile.
qint64 FileStartTime()
{
    QSettings raw(explorer::CExplorerProfile::FilePath(), QSettings::IniFormat);
    return raw.value(QStringLiteral("Settings/LastStart")).toLongLong();
}

// Holds the profile's writer's lock, as a writer of another instance on a
// busy disk does: the program's own writer waits for it.
bool HoldProfileWriter(plexa::os::FileLock &held)
{
    QDir().mkpath(QFileInfo(explorer::CExplorerProfile::FilePath()).absolutePath());
    return held.Lock((explorer::CExplorerProfile::FilePath() + QStringLiteral(".writer")).toStdString(), false);
}

// A fault, or a request to end, while the profile's writer still waits with
// the start time: the process ends once the start time is in the file (the
// next start's notice compares the traces with it).
TEST(CrashNotice, AFaultOrAnEndRequestEndsTheProgramOnceItsStartTimeIsInTheFile)
{
    struct Case {
        const char *name;
        int sig;
    };
    for (const Case &c : {Case{"fault", SIGSEGV}, Case{"end request", SIGTERM}}) {
        SCOPED_TRACE(c.name);
        App();
        IsolatedDirs dirs;
        const QString exe = CopyProgram(dirs);
        plexa::os::FileLock held;
        ASSERT_TRUE(HoldProfileWriter(held));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        auto program = StartProgram(exe, dirs, 1);
        ASSERT_TRUE(program);
        // The fault handler is installed once the start time was handed on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(dirs.ProgramDir() + QStringLiteral("dmp")).exists(); }, 30000));
        ::kill(static_cast<pid_t>(program->processId()), c.sig);
        if (c.sig == SIGSEGV) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return Logs(dirs).contains(QStringLiteral("ended in a fault")); },
                                        30000));
        }
        // Still there, waiting for its writer (a process that ended already
        // is not waited for).
        const auto ended = [&](int ms) {
            return program->state() == QProcess::NotRunning || program->waitForFinished(ms);
        };
        EXPECT_FALSE(ended(500)) << "ended before its start time was in the file";
        EXPECT_EQ(FileStartTime(), 0);
        held.Unlock();
        ASSERT_TRUE(ended(30000));
        EXPECT_EQ(program->exitStatus(), QProcess::CrashExit);
        EXPECT_GE(FileStartTime(), before) << "the start time was lost";
    }
}

// A start that ends (the login cancelled) while the profile's writer waits
// ends once the file holds the start time.
TEST(CrashNotice, AStartThatEndsLeavesItsStartTimeInTheFile)
{
    App();
    IsolatedDirs dirs;
    plexa::os::FileLock held;
    ASSERT_TRUE(HoldProfileWriter(held));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // The writer is let go once the program's end has begun: the end, not
    // an earlier rewrite, has to wait for the start time.
    std::atomic<bool> ending{false};
    std::thread release([&held, &ending] {
        while (!ending.load())
            std::this_thread::yield();
        held.Unlock();
    });
    CPlexaExplorerApp app;
    explorer::StartupSteps steps;
    steps.uiRoot = explorertest::RuntimeDir();
    steps.programDir = dirs.ProgramDir().toStdWString();
    steps.login = [](std::wstring &) { return ui::IDCANCEL; };
    app.SetStartupSteps(std::move(steps));
    EXPECT_FALSE(app.InitInstance({QStringLiteral("PlexaExplorer")}));
    EXPECT_EQ(FileStartTime(), 0) << "written while the writer was held";
    ending = true;
    app.ExitInstance();
    const qint64 written = FileStartTime();
    release.join();
    EXPECT_GE(written, before) << "the start ended before its start time was in the file";
}

// A trace of this (test) program written now, as the crash handler names it.
void WriteTrace(const IsolatedDirs &dirs)
{
    QDir().mkpath(dirs.ProgramDir() + QStringLiteral("dmp"));
    const QString program = QString::fromStdString(plexa::os::ExecutablePath().filename().string());
    QFile trace(dirs.ProgramDir() + QStringLiteral("dmp/") + program + QStringLiteral("_2026_1_1_0_0_0_P1_T1.dmp"));
    ASSERT_TRUE(trace.open(QIODevice::WriteOnly));
    trace.write("trace");
}

// Runs a start-up whose login step records the dialog's status line.
QString StatusLineAtStart(const IsolatedDirs &dirs)
{
    QString status;
    CPlexaExplorerApp app;
    explorer::StartupSteps steps;
    steps.uiRoot = explorertest::RuntimeDir();
    steps.programDir = dirs.ProgramDir().toStdWString();
    steps.login = [&status](std::wstring &) {
        CPlexaLoginDlg dlg(L"", L"", L"");
        status = dlg.StatusLine()->Text();
        return ui::IDCANCEL;
    };
    app.SetStartupSteps(std::move(steps));
    app.InitInstance({QStringLiteral("PlexaExplorer")});
    app.ExitInstance();
    return status;
}

TEST(CrashNotice, TheLoginStatusLineShowsItOnceAndAFaultWhileClosingShowsNothing)
{
    App();
    IsolatedDirs dirs;
    const QString crashText = explorer::QText(L"IDC_TVKEXPLORER_CRASH"); // the clean-up unloads the texts
    ASSERT_FALSE(crashText.isEmpty());
    EXPECT_EQ(StatusLineAtStart(dirs), QString()) << "a first start";
    QTest::qWait(20);
    WriteTrace(dirs);
    EXPECT_EQ(StatusLineAtStart(dirs), crashText);
    EXPECT_EQ(StatusLineAtStart(dirs), QString()) << "shown once";

    // A fault while closing leaves its marker beside the trace: no notice.
    QTest::qWait(20);
    WriteTrace(dirs);
    const QString program = QString::fromStdString(plexa::os::ExecutablePath().filename().string());
    QFile marker(dirs.ProgramDir() + QStringLiteral("dmp/") + program + QStringLiteral(".closing-crash"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_EQ(StatusLineAtStart(dirs), QString());
    EXPECT_FALSE(marker.exists());
}

} // namespace
