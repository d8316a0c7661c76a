// The operator's session end to end: the real program started as a process
// on the offscreen platform, logged in the one way a process starts logged
// in (a restart hand-over the test writes, the password under the test's
// key file), against the real master, which the tests kill and start again
// on the same ports. The probe plug-in inside the program is the test's hand
// (see plugins/ProbePlugin.cpp): it writes what it sees into a file, answers
// the program's message boxes as the environment says and posts the frame's
// messages the test hands it in a command file. Every wait waits for a line
// of a log, a file or a process's end, bounded.
#include "MasterFixture.h"

#include "ExplorerTestSupport.h"

#include "app/Profile.h"
#include "app/RestartSnapshot.h"
#include "app/Texts.h"

#include <QCL_PlexaExplorerHelper/HostMessages.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using explorer::QText;
using explorertest::App;
using explorertest::IsolatedDirs;

constexpr int kWaitMs = 30000;

// A line of the probe's file: the process that wrote it and the entry.
struct ProbeLine {
    qint64 pid = 0;
    QString entry;
};

class SessionE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        std::signal(SIGPIPE, SIG_IGN);
        master.seedSql = SeedSql();
        ASSERT_TRUE(master.Start("")) << (master.service ? master.service->Output() : "");
        ASSERT_NO_FATAL_FAILURE(PrepareProgram());
    }
    void TearDown() override
    {
        // Every instance this test caused, found by the ids its probe wrote.
        for (const ProbeLine &line : ProbeLines())
            if (line.pid > 0 && fs::exists("/proc/" + std::to_string(line.pid)))
                ::kill(pid_t(line.pid), SIGKILL);
        if (first && first->state() != QProcess::NotRunning) {
            first->kill();
            first->waitForFinished(10000);
        }
    }
    virtual std::string SeedSql() const { return {}; }

    // The program copied into the test's own folder with the runtime's
    // texts and skin beside it, the probe plug-in under plugins/ (with the
    // build's modes: the plug-in manager refuses writable libraries) and the
    // short keep-alive periods of the test programs.
    void PrepareProgram()
    {
        const fs::path program = dirs.ProgramDir().toStdString();
        const fs::path runtime = PLEXA_RUNTIME_DIR;
        exe = QString::fromStdString((program / "PlexaExplorer").string());
        fs::copy_file(PLEXA_EXPLORER_EXE, exe.toStdString(), fs::copy_options::overwrite_existing);
        fs::permissions(exe.toStdString(), fs::perms::owner_all);
        for (const char *entry : {"lang", "themes", "tvkchs.html", "tvkcht.html", "tvken.html"})
            if (fs::exists(runtime / entry))
                fs::create_symlink(runtime / entry, program / entry);
        fs::copy_file(fs::path(PLEXA_E2E_BIN_DIR) / "Config.ini", program / "Config.ini",
                      fs::copy_options::overwrite_existing);
        const fs::path library = program / "plugins" / "probe_plugin.so";
        fs::copy_file(PROBE_PLUGIN_FILE, library, fs::copy_options::overwrite_existing);
        struct stat built {};
        ASSERT_EQ(stat(PROBE_PLUGIN_FILE, &built), 0);
        ASSERT_EQ(built.st_mode & (S_IWGRP | S_IWOTH), 0u) << "the build's library is group- or world-writable";
        QFile list(dirs.ProgramDir() + QStringLiteral("plugin_load.xml"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write("<PlexaExplorer><Plugin><item dll=\"probe_plugin.so\" enable=\"true\" rights=\"user\" "
                   "value=\"true\"/></Plugin></PlexaExplorer>");
        probeLog = dirs.root.filePath(QStringLiteral("probe.log"));
        commands = dirs.root.filePath(QStringLiteral("probe.commands"));
    }

    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(master.port); }

    // Writes the hand-over of a restart as an old instance does and starts
    // the program with it; true once its frame is up.
    bool StartLoggedIn(const std::wstring &user, const std::wstring &password, const QString &answers = {},
                       explorer::RESTART_SNAPSHOT snapshot = {})
    {
        snapshot.host = Address().toStdWString();
        snapshot.user = user;
        snapshot.password = password;
        handOver = std::make_unique<explorer::CHandOverWriter>();
        std::error_code ec;
        handOver->Write(snapshot, explorer::SystemTickCount(), explorer::CExplorerProfile::KeyFile(),
                        fs::temp_directory_path(ec));
        if (!handOver->WrittenToSection())
            return false;
        first = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(PLEXA_RUNTIME_DIR));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dirs.ConfigHome());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dirs.DataHome());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dirs.root.filePath(QStringLiteral("xdg_runtime_dir")));
        env.insert(QStringLiteral("PLEXA_SPLASH_PAUSE_MS"), QStringLiteral("0"));
        env.insert(QStringLiteral("PLEXA_PROBE_LOG"), probeLog);
        env.insert(QStringLiteral("PLEXA_PROBE_COMMANDS"), commands);
        env.insert(QStringLiteral("PLEXA_PROBE_ANSWERS"), answers);
        for (const auto &[name, value] : extraEnv)
            env.insert(name, value);
        first->setProcessEnvironment(env);
        first->setProcessChannelMode(QProcess::ForwardedChannels);
        first->start(exe, {QStringLiteral("/restart:") + QString::fromStdWString(handOver->Parameter())});
        if (!first->waitForStarted(10000))
            return false;
        return WaitProbe(first->processId(), QStringLiteral("create "));
    }

    std::vector<ProbeLine> ProbeLines() const
    {
        std::vector<ProbeLine> out;
        QFile file(probeLog);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            if (space > 0)
                out.push_back({line.left(space).toLongLong(), line.mid(space + 1)});
        }
        return out;
    }
    // The entries of one process (0: any) that start with `prefix`.
    QStringList Probe(qint64 pid, const QString &prefix) const
    {
        QStringList out;
        for (const ProbeLine &line : ProbeLines())
            if ((pid == 0 || line.pid == pid) && line.entry.startsWith(prefix))
                out << line.entry;
        return out;
    }
    bool WaitProbe(qint64 pid, const QString &prefix, int count = 1, int ms = kWaitMs) const
    {
        return QTest::qWaitFor([&] { return Probe(pid, prefix).size() >= count; }, ms);
    }
    // The program's log files (every instance of the test writes there).
    QString Logs() const
    {
        QString all;
        QDirIterator it(dirs.DataHome(), {QStringLiteral("plexa_log*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    bool WaitLog(const QString &text, int count = 1, int ms = kWaitMs) const
    {
        return QTest::qWaitFor([&] { return Logs().count(text) >= count; }, ms);
    }
    // Hands the probe its commands (whole: written aside and renamed in).
    void Command(const QString &text)
    {
        QSaveFile file(commands);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8() + "\n");
        ASSERT_TRUE(file.commit());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(commands); }, kWaitMs)) << "the probe took no commands";
    }
    void Post(unsigned message, std::uintptr_t wParam, long lParam)
    {
        Command(QStringLiteral("post %1 %2 %3").arg(message).arg(wParam).arg(lParam));
    }
    // The administrator's view of the master: the sessions of this program.
    std::size_t ProgramSessions()
    {
        qsvtest::MasterClient watcher;
        if (!watcher.Connect(master.port) ||
            watcher.Login(qsvtest::kAdminName, qsvtest::kAdminPassword, "watcher").status !=
                std::optional<std::uint64_t>(qsvtest::Master(0)))
            return 0;
        const qsvtest::Reply users = watcher.Request(0x1004);
        return qsvtest::CountOf(users.xml, "<User-Agent>PlexaExplorer, Version");
    }
    bool WaitExit(QProcess &process, int ms = kWaitMs) { return process.waitForFinished(ms); }

    IsolatedDirs dirs;
    e2e::MasterProcess master;
    QString exe, probeLog, commands;
    std::unique_ptr<explorer::CHandOverWriter> handOver;
    std::unique_ptr<QProcess> first;
    std::vector<std::pair<QString, QString>> extraEnv;
};

const std::wstring kAdmin = L"admin";
const std::wstring kAdminPwd = L"482957";

// ---- Started logged in --------------------------------------------------------------------

TEST_F(SessionE2E, TheHandOverLogsTheProgramInWithoutTheDialog)
{
    // The hand-over's text holds the password only protected.
    explorer::RESTART_SNAPSHOT snapshot;
    snapshot.password = kAdminPwd;
    const std::u16string xml = explorer::SnapshotToXml(snapshot, explorer::CExplorerProfile::KeyFile());
    EXPECT_NE(xml.find(u"enc1:"), std::u16string::npos);
    EXPECT_EQ(xml.find(u"482957"), std::u16string::npos);

    ASSERT_TRUE(StartLoggedIn(kAdmin, kAdminPwd)) << Logs().toStdString();
    const qint64 pid = first->processId();
    EXPECT_EQ(Probe(pid, QStringLiteral("login ")),
              QStringList{QStringLiteral("login 127.0.0.1 admin %1").arg(master.port)});
    EXPECT_TRUE(Logs().contains(QStringLiteral("restart hand-over ")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProgramSessions() == 1; }, kWaitMs));
    EXPECT_TRUE(Probe(pid, QStringLiteral("msgbox ")).isEmpty()) << "no dialog asked anything";
}

// ---- The master goes away -------------------------------------------------------------------

TEST_F(SessionE2E, AKilledMasterIsTriedOnceAndTheProgramEndsAfterTheOfflineText)
{
    ASSERT_TRUE(StartLoggedIn(kAdmin, kAdminPwd, QStringLiteral("ok")));
    const qint64 pid = first->processId();
    QElapsedTimer sinceKill;
    sinceKill.start();
    master.Kill();
    // A second loss report during the attempt starts no second attempt.
    Post(explorer_msg::WM_USER_QUIT, 0, explorer_msg::kQuitConnectionLost);
    ASSERT_TRUE(WaitLog(QStringLiteral("Reconnected to server."))) << Logs().toStdString();
    EXPECT_GE(sinceKill.elapsed(), 2000) << "the attempt waits 2000 ms after the loss";
    ASSERT_TRUE(WaitLog(QStringLiteral("ReLogin failed."))) << Logs().toStdString();
    ASSERT_TRUE(WaitProbe(pid, QStringLiteral("msgbox ")));
    const QString before = QDateTime::currentDateTime().addSecs(-60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    // The box: the offline text, "\r\t" and the local time.
    const QString shown = Probe(pid, QStringLiteral("msgbox ")).value(0).mid(7);
    const QString prefix = QText(L"UQR_SERVER_OFFLINE") + QStringLiteral("\\r\\t");
    ASSERT_FALSE(QText(L"UQR_SERVER_OFFLINE").isEmpty());
    ASSERT_TRUE(shown.startsWith(prefix)) << shown.toStdString();
    const QString time = shown.mid(prefix.size());
    const QDateTime when = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(when.isValid()) << time.toStdString();
    EXPECT_GE(time, before);
    EXPECT_LE(when, QDateTime::currentDateTime().addSecs(1));

    // OK ends the program with exit code 0.
    ASSERT_TRUE(WaitExit(*first));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(Probe(pid, QStringLiteral("answer ")), QStringList{QStringLiteral("answer ok")});
    EXPECT_EQ(Logs().count(QStringLiteral("Reconnected to server.")), 1) << "one attempt";
    EXPECT_EQ(Probe(pid, QStringLiteral("msgbox ")).size(), 1);
}

TEST_F(SessionE2E, AMasterBackWithinTheDelayIsLoggedInAgainAndTheUIThreadKeepsServing)
{
    ASSERT_TRUE(StartLoggedIn(kAdmin, kAdminPwd));
    const qint64 pid = first->processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProgramSessions() == 1; }, kWaitMs));
    Command(QStringLiteral("gap"));
    ASSERT_TRUE(WaitProbe(pid, QStringLiteral("gap ")));

    QElapsedTimer sinceKill;
    sinceKill.start();
    master.Kill();
    ASSERT_TRUE(master.Launch()) << (master.service ? master.service->Output() : "");
    ASSERT_LT(sinceKill.elapsed(), 2000) << "the master was not back within the delay on this machine";
    ASSERT_TRUE(WaitLog(QStringLiteral("ReLogin successfully."))) << Logs().toStdString();
    const QString logs = Logs();
    for (const char *line : {"Reconnected to server.", "Reconnected successfully.",
                             "Successfully received server information."})
        EXPECT_EQ(logs.count(QString::fromLatin1(line)), 1) << line;
    EXPECT_FALSE(logs.contains(QStringLiteral("ReLogin failed.")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProgramSessions() == 1; }, kWaitMs)) << "logged in again";

    // The frame keeps running and its UI-thread timer never stopped for the attempt.
    Command(QStringLiteral("gap"));
    ASSERT_TRUE(WaitProbe(pid, QStringLiteral("gap "), 2));
    const int gapMs = Probe(pid, QStringLiteral("gap ")).value(1).mid(4).toInt();
    EXPECT_LT(gapMs, 1500) << "the UI thread stood still during the attempt";
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(Probe(pid, QStringLiteral("msgbox ")).isEmpty());
}

} // namespace
