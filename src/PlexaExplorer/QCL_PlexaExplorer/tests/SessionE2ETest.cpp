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

#include <devtest/children.h>

#include "app/ExplorerApp.h"
#include "app/Profile.h"
#include "app/RestartSnapshot.h"
#include "app/Texts.h"

#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaProtocolHelper/ClientCodec.h>
#include <plexa_os/FileLock.h>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include <csignal>
#include <filesystem>
#include <sstream>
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

// The instances of the test's program copy, by their executable.
std::vector<qint64> ProgramPids(const QString &exe)
{
    std::vector<qint64> out;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ec2;
        if (fs::read_symlink(e.path() / "exe", ec2).string() == exe.toStdString())
            out.push_back(std::stoll(name));
    }
    return out;
}

// True once no copy of the program runs and none still holds the
// single-instance lock. A killed process's /proc entry loses its program
// before its other threads have closed its files (the lock among them), so
// the lock, not the entry, says the next copy can start.
bool ProgramsGone(const QString &exe)
{
    if (!ProgramPids(exe).empty())
        return false;
    plexa::os::FileLock probe;
    return probe.Lock(plexa::os::SingleInstance::DefaultLockFile(explorer::kInstanceLockName), false);
}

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
        // And those that never reached a frame (a login dialog waiting).
        for (qint64 pid : ProgramPids(exe))
            ::kill(pid_t(pid), SIGKILL);
        devtest::EndGroup(firstPid);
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
        // The hand-over's name comes from the tick count: a test of another
        // process writing its own in the same millisecond takes the name, so
        // the next count is tried.
        const std::uint64_t tick = explorer::SystemTickCount();
        handOver.reset();
        for (std::uint64_t attempt = 0; attempt < 50 && !(handOver && handOver->WrittenToSection()); ++attempt) {
            handOver = std::make_unique<explorer::CHandOverWriter>();
            handOver->Write(snapshot, tick + attempt, explorer::CExplorerProfile::KeyFile(), dirs.root.path().toStdString());
        }
        if (!handOver->WrittenToSection())
            return false;
        // The program reads the profile the test wrote.
        explorer::CExplorerProfile::Flush();
        first = std::make_unique<QProcess>();
        QProcessEnvironment env = explorertest::ProgramEnvironment(dirs);
        env.insert(QStringLiteral("PLEXA_SPLASH_PAUSE_MS"), QStringLiteral("0"));
        if (preloadTimings)
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PLEXA_TEST_TIMINGS_LIB));
        env.insert(QStringLiteral("PLEXA_PROBE_LOG"), probeLog);
        env.insert(QStringLiteral("PLEXA_PROBE_COMMANDS"), commands);
        env.insert(QStringLiteral("PLEXA_PROBE_ANSWERS"), answers);
        for (const auto &[name, value] : extraEnv)
            env.insert(name, value);
        first->setProcessEnvironment(env);
        first->setProcessChannelMode(QProcess::ForwardedChannels);
        // Its group holds the instances it starts again (they start as its
        // children): the test ends them all, however it ends.
        firstPid = devtest::StartOwned(*first, 10000, exe,
                                       QStringList{QStringLiteral("/restart:") + QString::fromStdWString(handOver->Parameter())});
        if (firstPid <= 0)
            return false;
        // Start-up and log-in of a program beside other programs and masters
        // on a loaded machine: a bound well above what it takes. The probe
        // writes "login " right after "create " on the UI thread; waiting for
        // the later line keeps a test that reads it from racing the gap
        // (a worker's log line can come first on a loaded machine).
        return WaitProbe(first->processId(), QStringLiteral("login "), 1, 2 * kWaitMs);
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
    // The probe's file as it is, for failure messages.
    std::string ProbeText() const
    {
        QFile file(probeLog);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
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
    QString Logs() const { return explorertest::ProgramLogs(dirs); }
    // The lines of one instance's UI thread (its id is the process's).
    QString LogsOf(qint64 pid) const
    {
        QString out;
        const QString tag = QStringLiteral("[thread %1]").arg(pid);
        for (const QString &line : Logs().split(QLatin1Char('\n')))
            if (line.contains(tag))
                out += line + QLatin1Char('\n');
        return out;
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
    // (An end already seen while a wait ran the event loop counts.)
    bool WaitExit(QProcess &process, int ms = kWaitMs)
    {
        return process.state() == QProcess::NotRunning || process.waitForFinished(ms) ||
               process.state() == QProcess::NotRunning;
    }
    // Pushed messages reach the program only once its message session has
    // logged in: administrator logins until one has reached its probe.
    void WaitPushesReachTheProgram(qint64 pid)
    {
        for (int attempt = 0; attempt < 40 && Probe(pid, QStringLiteral("pushed-login")).isEmpty(); ++attempt) {
            probes.push_back(std::make_unique<qsvtest::MasterClient>());
            ASSERT_TRUE(probes.back()->Connect(master.port));
            probes.back()->Login(qsvtest::kAdminName, qsvtest::kAdminPassword, "probe");
            (void)WaitProbe(pid, QStringLiteral("pushed-login"), 1, 500);
        }
        ASSERT_FALSE(Probe(pid, QStringLiteral("pushed-login")).isEmpty()) << "no pushed login reached the program";
    }
    // The administrator's request with a resource list as its record.
    qsvtest::Reply AdminResourceRequest(std::uint32_t code, TVK_RESOURCE_LIST list)
    {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("request");
        root.append_attribute("version") = "1";
        client_codec::write_resource_list(root, "record", &list);
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        qsvtest::MasterClient admin;
        if (!admin.Connect(master.port) ||
            admin.Login(qsvtest::kAdminName, qsvtest::kAdminPassword, "admin-tool").status !=
                std::optional<std::uint64_t>(qsvtest::Master(0)))
            return {};
        return admin.Request(code, out.str());
    }

    IsolatedDirs dirs;
    e2e::MasterProcess master;
    QString exe, probeLog, commands;
    std::unique_ptr<explorer::CHandOverWriter> handOver;
    std::unique_ptr<QProcess> first;
    pid_t firstPid = -1;
    std::vector<std::pair<QString, QString>> extraEnv;
    // The test's waiting times through the preloaded library (the program
    // reads none from its environment).
    bool preloadTimings = true;
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
};

const std::wstring kAdmin = L"admin";
const std::wstring kAdminPwd = L"482957";

// ---- Started logged in --------------------------------------------------------------------

TEST_F(SessionE2E, TheProgramKeepsItsOwnWaitingTimesWhateverItsEnvironmentSays)
{
    // The tests' variables set, but not the library that reads them: the
    // program waits its own times (the splash texts 1000 ms each, the
    // reconnection 2000 ms and 2000 ms).
    preloadTimings = false;
    extraEnv.emplace_back(QStringLiteral("PLEXA_RECONNECT_DELAY_MS"), QStringLiteral("10"));
    extraEnv.emplace_back(QStringLiteral("PLEXA_RECONNECT_INFO_WAIT_MS"), QStringLiteral("20"));
    ASSERT_TRUE(StartLoggedIn(kAdmin, kAdminPwd)) << Logs().toStdString();
    EXPECT_EQ(Probe(first->processId(), QStringLiteral("timings ")), QStringList{QStringLiteral("timings 1000 2000 2000")});
}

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

// A scene the restart handed over is entered again; the master refuses a
// scene it does not hold, and the frame opens whatever the answer (the
// request is made off the UI thread, its answer only logged).
class SceneE2E : public SessionE2E {
protected:
    std::string SeedSql() const override
    {
        return "INSERT INTO RT_SCENE (OID, NAME, KING) VALUES ('RT_SCENE.e2e', 'e2e scene', 'false');";
    }
};

TEST_F(SceneE2E, AHandedOverSceneIsEnteredAgainAndARefusedEntryStillOpensTheFrame)
{
    struct Case {
        const wchar_t *scene;
        std::uint32_t status;
    };
    const Case cases[] = {{L"RT_SCENE.e2e", 0}, {L"RT_SCENE.no-such-scene", 0x2006}};
    for (const Case &c : cases) {
        const QString scene = QString::fromWCharArray(c.scene);
        SCOPED_TRACE(scene.toStdString());
        explorer::RESTART_SNAPSHOT snapshot;
        snapshot.scene = c.scene;
        ASSERT_TRUE(StartLoggedIn(kAdmin, kAdminPwd, {}, snapshot)) << Logs().toStdString();
        const qint64 pid = first->processId();
        const QString entered = QStringLiteral("scene %1 entered again: result ").arg(scene);
        // Logged by the worker (not the UI thread), once per scene.
        ASSERT_TRUE(WaitLog(entered)) << Logs().toStdString();
        const QRegularExpression result(QRegularExpression::escape(entered) + QStringLiteral("(\\d+)"));
        const QRegularExpressionMatch m = result.match(Logs());
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1).toULongLong(), qsvtest::Master(c.status)) << "the master's answer";
        EXPECT_EQ(first->state(), QProcess::Running);
        EXPECT_EQ(Probe(pid, QStringLiteral("login ")).size(), 1);
        EXPECT_TRUE(Probe(pid, QStringLiteral("msgbox ")).isEmpty()) << "nothing asked";
        first->kill();
        ASSERT_TRUE(WaitExit(*first));
    }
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
    ASSERT_TRUE(WaitLog(QStringLiteral("Reconnecting to server."))) << Logs().toStdString();
    // The frame's timer is a coarse one (it may fire up to 5 % early).
    EXPECT_GE(sinceKill.elapsed(), 1900) << "the attempt waits 2000 ms after the loss";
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
    EXPECT_EQ(Logs().count(QStringLiteral("Reconnecting to server.")), 1) << "one attempt";
    // No line reports a connection or a login that never came back.
    for (const char *line : {"Reconnected to server.", "Reconnected successfully.",
                             "Successfully received server information.", "ReLogin successfully."})
        EXPECT_FALSE(Logs().contains(QString::fromLatin1(line))) << line;
    EXPECT_EQ(Probe(pid, QStringLiteral("msgbox ")).size(), 1);
}

TEST_F(SessionE2E, AMasterBackWithinTheDelayIsLoggedInAgainAndTheUIThreadKeepsServing)
{
    // A master relaunched on a loaded machine may need more than the designed
    // 2000 ms to listen again and to send its information; those times are
    // not what this test is about, so both are lengthened here.
    constexpr int kDelayMs = 10000;
    extraEnv.emplace_back(QStringLiteral("PLEXA_RECONNECT_DELAY_MS"), QString::number(kDelayMs));
    extraEnv.emplace_back(QStringLiteral("PLEXA_RECONNECT_INFO_WAIT_MS"), QStringLiteral("20000"));
    ASSERT_TRUE(StartLoggedIn(kAdmin, kAdminPwd));
    const qint64 pid = first->processId();
    ASSERT_EQ(Probe(pid, QStringLiteral("timings ")),
              QStringList{QStringLiteral("timings 0 %1 20000").arg(kDelayMs)}) << "the test's times through its library";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProgramSessions() == 1; }, kWaitMs));
    Command(QStringLiteral("gap"));
    ASSERT_TRUE(WaitProbe(pid, QStringLiteral("gap ")));

    QElapsedTimer sinceKill;
    sinceKill.start();
    master.Kill();
    ASSERT_TRUE(master.Launch()) << (master.service ? master.service->Output() : "");
    ASSERT_LT(sinceKill.elapsed(), kDelayMs) << "the master was not back within the delay on this machine";
    ASSERT_TRUE(WaitLog(QStringLiteral("ReLogin successfully."))) << Logs().toStdString();
    const QString logs = Logs();
    for (const char *line : {"Reconnecting to server.", "Reconnected to server.", "Reconnected successfully.",
                             "Successfully received server information."})
        EXPECT_EQ(logs.count(QString::fromLatin1(line)), 1) << line;
    EXPECT_LT(logs.indexOf(QStringLiteral("Successfully received server information.")),
              logs.indexOf(QStringLiteral("Reconnected successfully.")))
        << "the reconnection is reported once the login went through";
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

// ---- The master changes the account -------------------------------------------------------

class AccountE2E : public SessionE2E {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("op_del", "pw-del", false) + "\n" + qsvtest::SeedUserSql("op_pwd", "pw-pwd", false) +
               "\n" + qsvtest::SeedUserSql("op_else", "pw-else", false) + "\n" +
               qsvtest::SeedUserSql("op_other", "pw-other", false);
    }
};

TEST_F(AccountE2E, TheMastersChangesOfTheLoggedInUserForgetTheSavedLoginAndTellWhy)
{
    using explorer::CExplorerProfile;
    const QString settings = QStringLiteral("Settings"), pairs = QStringLiteral("SavePwdPair");
    struct Case {
        const char *user, *password;
        std::function<void()> act;
        bool userKept, pwdKept;
        const wchar_t *notice;
        // The session was taken over: the program tells why and ends
        // without logging in again (which would throw the other one out).
        bool endsWithoutReconnecting = false;
    };
    const Case cases[] = {
        {"op_del", "pw-del",
         [this] {
             TVK_RESOURCE_LIST headers{std::make_shared<TVK_RESOURCE>(L"RT_USER.op_del", RT_USER, L"op_del", 0)};
             const qsvtest::Reply r = AdminResourceRequest(0x2008, headers);
             EXPECT_EQ(r.status, std::optional<std::uint64_t>(qsvtest::Master(0))) << r.xml;
         },
         false, false, L"UQR_USER_DELETE"},
        {"op_pwd", "pw-pwd",
         [this] {
             // The administrator's change through the client library, as a
             // configuration client sends it.
             ASSERT_EQ(plexa::protocol::ResultStatus(DllInit()), 0u);
             ASSERT_EQ(plexa::protocol::ResultStatus(ConnectToTVK("127.0.0.1", master.port, 5000)), 0u);
             MASTER_SYSTEM_INFO info;
             ASSERT_EQ(QSV_Login(L"admin", L"482957", L"admin-tool", info), qsvtest::Master(0));
             auto user = std::make_shared<USER_RESOURCE>();
             user->type = RT_USER;
             user->oid = L"RT_USER.op_pwd";
             user->name = L"op_pwd";
             user->password = L"pw-changed";
             user->priority = 1;
             const TVK_RES_TYPE type = RT_USER;
             std::wstring end;
             EXPECT_EQ(ModifyResourceSTLEx(&type, {user}, end, 10000), qsvtest::Master(0));
             DllUninit();
         },
         true, false, L"UQR_USER_PWD_MODIFY"},
        // The same user logging in elsewhere: the master logs this session out with its reason.
        {"op_else", "pw-else",
         [this] {
             probes.push_back(std::make_unique<qsvtest::MasterClient>());
             ASSERT_TRUE(probes.back()->Connect(master.port));
             EXPECT_EQ(probes.back()->Login("op_else", "pw-else", "elsewhere").status,
                       std::optional<std::uint64_t>(qsvtest::Master(0)));
         },
         true, true, L"UQR_USER_LOGIN_ELSEWHERE", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        const QString user = QString::fromLatin1(c.user);
        CExplorerProfile::SetString(settings, QStringLiteral("Host"), Address());
        CExplorerProfile::SetString(settings, QStringLiteral("User"), user);
        ASSERT_TRUE(CExplorerProfile::SetPassword(settings, QStringLiteral("Pwd"), pugi::as_wide(c.password)));
        ASSERT_TRUE(StartLoggedIn(pugi::as_wide(c.user), pugi::as_wide(c.password),
                                  c.endsWithoutReconnecting ? QStringLiteral("ok") : QString()))
            << Logs().toStdString();
        const qint64 pid = first->processId();
        // The pairs after the login: an automatic login forgets the user's
        // pair itself, through the program's profile writer; once the
        // forgotten pair is in the file, the login has written all it keeps.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                CExplorerProfile::Flush();
                return CExplorerProfile::Contains(pairs, user);
            },
            kWaitMs))
            << "the login's profile changes never reached the file";
        ASSERT_TRUE(CExplorerProfile::SetPassword(pairs, user, pugi::as_wide(c.password)));
        ASSERT_TRUE(CExplorerProfile::SetPassword(pairs, QStringLiteral("op_other"), L"pw-other"));
        // In the file before the program changes it (and read from the file after).
        CExplorerProfile::Flush();
        ASSERT_NO_FATAL_FAILURE(WaitPushesReachTheProgram(pid));

        // Another user's log-in and log-out changes nothing.
        {
            qsvtest::MasterClient other;
            ASSERT_TRUE(other.Connect(master.port));
            EXPECT_EQ(other.Login("op_other", "pw-other", "other").status,
                      std::optional<std::uint64_t>(qsvtest::Master(0)));
            other.Request(0x1003);
        }
        ASSERT_TRUE(WaitProbe(pid, QStringLiteral("pushed-login"), 2)) << "the other user's log-in was pushed";

        const int noticesBefore = LogsOf(pid).count(QStringLiteral("CMainFrame::ShowNotice"));
        c.act();
        const QString notice = QText(c.notice);
        ASSERT_FALSE(notice.isEmpty());
        // The master pushes the reason before it ends the account's sessions,
        // and the client library delivers it before the loss: the notice
        // comes, not the reconnection's first attempt.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return LogsOf(pid).contains(notice) || LogsOf(pid).contains(QStringLiteral("Reconnecting to server."));
        }, kWaitMs)) << Logs().toStdString() << ProbeText();
        ASSERT_TRUE(LogsOf(pid).contains(notice)) << "the reason was lost: " << LogsOf(pid).toStdString();
        EXPECT_EQ(LogsOf(pid).count(QStringLiteral("CMainFrame::ShowNotice")), noticesBefore + 1) << "one notice: " << LogsOf(pid).toStdString();
        // The program's profile writer puts what it forgets in the file
        // beside the notice: read the file again until it holds it (the
        // checks below say what it does not hold).
        static_cast<void>(QTest::qWaitFor(
            [&] {
                CExplorerProfile::Flush();
                return CExplorerProfile::GetString(settings, QStringLiteral("User")).isEmpty() == !c.userKept &&
                       CExplorerProfile::GetPassword(settings, QStringLiteral("Pwd")).empty() == !c.pwdKept &&
                       CExplorerProfile::GetPassword(pairs, user).empty() == !c.pwdKept;
            },
            kWaitMs));
        EXPECT_EQ(CExplorerProfile::GetString(settings, QStringLiteral("User")).isEmpty(), !c.userKept);
        EXPECT_EQ(CExplorerProfile::GetPassword(settings, QStringLiteral("Pwd")).empty(), !c.pwdKept);
        EXPECT_EQ(CExplorerProfile::GetPassword(pairs, user).empty(), !c.pwdKept);
        EXPECT_EQ(CExplorerProfile::GetPassword(pairs, QStringLiteral("op_other")), L"pw-other");
        EXPECT_EQ(CExplorerProfile::GetString(settings, QStringLiteral("Host")), Address());
        if (c.endsWithoutReconnecting) {
            ASSERT_TRUE(WaitExit(*first)) << Logs().toStdString();
            EXPECT_EQ(first->exitCode(), 0);
            EXPECT_EQ(Probe(pid, QStringLiteral("msgbox ")), QStringList{QStringLiteral("msgbox ") + notice});
            EXPECT_FALSE(LogsOf(pid).contains(QStringLiteral("Reconnecting to server.")));
            // The session that took the account over is still logged in.
            const qsvtest::Reply r = probes.back()->Request(
                0x2003, "<request version=\"1\"><record><item type=\"RT_USER\" detail=\"false\"/></record></request>");
            EXPECT_EQ(r.status, std::optional<std::uint64_t>(qsvtest::Master(0))) << r.xml;
        }

        first->kill();
        ASSERT_TRUE(WaitExit(*first));
        probes.clear();
    }
}

// ---- Log-out and restart ------------------------------------------------------------------

// A process's arguments after the program's name, from its /proc entry.
QStringList ArgumentsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<gone>")};
    QStringList args = QString::fromUtf8(file.readAll()).split(QChar(0));
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

TEST_F(SessionE2E, LogOutAndTheRestartReasonsStartANewProcessAtTheLoginDialog)
{
    struct Case {
        const char *name;
        unsigned message;
        std::uintptr_t wParam;
        long lParam;
        const char *answers;
        bool restarts;
        QStringList arguments;
        bool asks;
    };
    const QStringList none, layout{QStringLiteral("layoutR")};
    const Case cases[] = {
        {"menu 17, No", explorer_msg::WM_MENU_COMMAND, 0, 17, "no", false, none, true},
        {"menu 17, Yes", explorer_msg::WM_MENU_COMMAND, 0, 17, "yes", true, none, true},
        {"reason 8", explorer_msg::WM_USER_QUIT, 0, 8, "", true, none, false},
        {"reason 8, wParam 1", explorer_msg::WM_USER_QUIT, 1, 8, "", true, layout, false},
        {"reason 9", explorer_msg::WM_USER_QUIT, 0, 9, "", true, none, false},
        {"reason 9, wParam 1", explorer_msg::WM_USER_QUIT, 1, 9, "", true, layout, false},
        {"reason 10", explorer_msg::WM_USER_QUIT, 0, 10, "", true, none, false},
        {"reason 10, wParam 1", explorer_msg::WM_USER_QUIT, 1, 10, "", true, layout, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StartLoggedIn(kAdmin, kAdminPwd, QString::fromLatin1(c.answers))) << Logs().toStdString();
        const qint64 pid = first->processId();
        const int startsBefore = Logs().count(QStringLiteral("QCL_PlexaExplorer started at:"));
        Post(c.message, c.wParam, c.lParam);
        if (c.asks) {
            ASSERT_TRUE(WaitProbe(pid, QStringLiteral("answer ")));
            EXPECT_EQ(Probe(pid, QStringLiteral("msgbox ")),
                      QStringList{QStringLiteral("msgbox ") + QText(L"UQR_ABOUT_TO_LOGOUT")});
        }
        if (!c.restarts) {
            // Still logged in: the probe's own request of the login answers.
            Command(QStringLiteral("login"));
            ASSERT_TRUE(WaitProbe(pid, QStringLiteral("login "), 2));
            EXPECT_EQ(first->state(), QProcess::Running);
            EXPECT_TRUE(QTest::qWaitFor([&] { return ProgramSessions() == 1; }, kWaitMs));
            EXPECT_EQ(Logs().count(QStringLiteral("QCL_PlexaExplorer started at:")), startsBefore);
        } else {
            ASSERT_TRUE(WaitExit(*first)) << "the old process ends";
            EXPECT_EQ(first->exitCode(), 0);
            ASSERT_TRUE(WaitLog(QStringLiteral("QCL_PlexaExplorer started at:"), startsBefore + 1));
            std::vector<qint64> others;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !(others = ProgramPids(exe)).empty(); }, kWaitMs));
            ASSERT_EQ(others.size(), 1u);
            EXPECT_EQ(ArgumentsOf(others[0]), c.arguments) << "no hand-over";
            if (!c.asks) {
                EXPECT_TRUE(Probe(pid, QStringLiteral("msgbox ")).isEmpty()) << "no question";
            }
            // At the login dialog: no frame, so no probe and no session.
            EXPECT_TRUE(Probe(others[0], QStringLiteral("create")).isEmpty());
            ::kill(pid_t(others[0]), SIGKILL);
            ASSERT_TRUE(QTest::qWaitFor([&] { return ProgramsGone(exe); }, kWaitMs));
        }
        if (first->state() != QProcess::NotRunning) {
            first->kill();
            ASSERT_TRUE(WaitExit(*first));
        }
    }
}

#ifdef WALLMGR_PLUGIN_FILE
// The program with the plug-ins it ships (the wall manager among them) loaded
// before the probe, as the operator's client runs them, and a wall for the
// wall view and the wall manager to show.
class PluginsSessionE2E : public SessionE2E {
protected:
    std::string SeedSql() const override
    {
        return "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT) "
               "VALUES ('RT_WALL.e2e', 'e2e wall', 1, 2, 1920, 1080);";
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SessionE2E::SetUp());
        const fs::path program = dirs.ProgramDir().toStdString();
        const fs::path built = fs::path(WALLMGR_PLUGIN_FILE).parent_path();
        QFile shipped(QString::fromStdString((fs::path(PLEXA_RUNTIME_DIR) / "plugin_load.xml").string()));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        QByteArray items;
        const QRegularExpression item(QStringLiteral(R"re(<item dll="([^"]+)"[^>]*/>)re"));
        for (auto it = item.globalMatch(QString::fromUtf8(shipped.readAll())); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const fs::path file = built / m.captured(1).toStdString();
            if (!fs::exists(file))
                continue;
            fs::copy_file(file, program / "plugins" / file.filename(), fs::copy_options::overwrite_existing);
            items += m.captured(0).toUtf8();
        }
        ASSERT_TRUE(items.contains("QCL_DisplayWallMgr.so"));
        QFile list(dirs.ProgramDir() + QStringLiteral("plugin_load.xml"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write("<PlexaExplorer><Plugin>" + items +
                   "<item dll=\"probe_plugin.so\" enable=\"true\" rights=\"user\" value=\"true\"/>"
                   "</Plugin></PlexaExplorer>");
    }
    int Dumps() const
    {
        return static_cast<int>(QDir(dirs.ProgramDir() + QStringLiteral("dmp"))
                                    .entryList({QStringLiteral("*.dmp")}, QDir::Files)
                                    .size());
    }
};

// Twice in a row, as an operator logs out and in again: each old process
// stops its plug-ins and ends on its own, without a fault's trace or line.
TEST_F(PluginsSessionE2E, ALogOutWithTheShippedPluginsLoadedEndsTheOldProcessWithoutAFault)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(StartLoggedIn(kAdmin, kAdminPwd, QStringLiteral("yes"))) << Logs().toStdString();
        const qint64 pid = first->processId();
        Post(explorer_msg::WM_MENU_COMMAND, 0, 17);
        ASSERT_TRUE(WaitExit(*first)) << "the old process ends";
        EXPECT_EQ(first->exitStatus(), QProcess::NormalExit) << LogsOf(pid).toStdString();
        EXPECT_EQ(first->exitCode(), 0);
        EXPECT_EQ(Dumps(), 0) << Logs().toStdString();
        EXPECT_FALSE(Logs().contains(QStringLiteral("ended in a fault"))) << Logs().toStdString();
        std::vector<qint64> others;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(others = ProgramPids(exe)).empty(); }, kWaitMs));
        for (qint64 other : others)
            ::kill(pid_t(other), SIGKILL);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ProgramsGone(exe); }, kWaitMs));
    }
}
#endif

// ---- Sleep and wake ---------------------------------------------------------------------

// A private bus the test starts, on which the test's own connection owns
// logind's name and sends its sleep signal; the program reaches it as its
// system bus.
class SleepE2E : public SessionE2E {
protected:
    void SetUp() override
    {
        App();
        const QString address = QStringLiteral("unix:path=") + busDir.filePath(QStringLiteral("bus"));
        daemonPid = devtest::StartOwned(daemon, 5000, QStringLiteral("dbus-daemon"),
                                        QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--address=") + address,
                                                    QStringLiteral("--print-address")});
        if (daemonPid <= 0 || !daemon.waitForReadyRead(5000))
            GTEST_SKIP() << "no dbus-daemon";
        QDBusConnection logind = QDBusConnection::connectToBus(address, kLogind);
        ASSERT_TRUE(logind.isConnected());
        ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        extraEnv.emplace_back(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        SessionE2E::SetUp();
    }
    void TearDown() override
    {
        SessionE2E::TearDown();
        QDBusConnection::disconnectFromBus(kLogind);
        devtest::EndGroup(daemonPid);
        daemon.waitForFinished(5000);
    }
    void Sleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        ASSERT_TRUE(QDBusConnection(kLogind).send(signal));
    }
    // The bus subscription of a program just started is made in its own
    // time: the sleep signal is sent again until the frame has hidden
    // (a second "true" changes nothing).
    bool SleepUntilHidden(qint64 pid)
    {
        for (int attempt = 0; attempt < 30; ++attempt) {
            Sleep(true);
            if (QTest::qWaitFor([&] { return State(pid).endsWith(QStringLiteral("visible=0")); }, 1000))
                return true;
        }
        return false;
    }
    // The main window's state as the probe of that process reads it.
    QString State(qint64 pid)
    {
        const int before = int(Probe(pid, QStringLiteral("state ")).size());
        Command(QStringLiteral("state"));
        if (!WaitProbe(pid, QStringLiteral("state "), before + 1))
            return {};
        return Probe(pid, QStringLiteral("state ")).value(before).mid(6);
    }
    // The one instance but `old` that has its frame up.
    qint64 NewInstance(qint64 old)
    {
        qint64 found = 0;
        (void)QTest::qWaitFor([&] {
            for (const ProbeLine &line : ProbeLines())
                if (line.pid != old && line.entry.startsWith(QStringLiteral("create ")))
                    found = line.pid;
            return found != 0;
        }, kWaitMs);
        return found;
    }

    static inline const QString kLogind = QStringLiteral("session-e2e-logind");
    QTemporaryDir busDir;
    QProcess daemon;
    pid_t daemonPid = -1;
};

TEST_F(SleepE2E, AfterTheWakeTheNewProcessLogsInByItselfWhereTheOldOneWas)
{
    explorer::RESTART_SNAPSHOT where;
    // Above the frame's smallest size (1440 x 900).
    where.left = 60;
    where.top = 40;
    where.right = 1560;
    where.bottom = 960;
    ASSERT_TRUE(StartLoggedIn(kAdmin, kAdminPwd, {}, where)) << Logs().toStdString();
    const qint64 pid = first->processId();
    EXPECT_FALSE(LogsOf(pid).contains(QStringLiteral("no system bus")));
    const QString before = State(pid);
    ASSERT_TRUE(before.startsWith(QStringLiteral("60 40 1500 920 enabled=1 visible=1"))) << before.toStdString();

    ASSERT_TRUE(SleepUntilHidden(pid));
    // Hidden for sleep, a loss report starts no reconnection.
    Post(explorer_msg::WM_USER_QUIT, 0, explorer_msg::kQuitConnectionLost);

    Sleep(false);
    const qint64 next = NewInstance(pid);
    ASSERT_NE(next, 0) << Logs().toStdString() << ProbeText();
    ASSERT_TRUE(WaitExit(*first)) << "the old process ends once the new one has read the snapshot";
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(LogsOf(pid).contains(QStringLiteral("the new instance has read the snapshot"))) << Logs().toStdString();
    EXPECT_FALSE(LogsOf(pid).contains(QStringLiteral("Reconnecting to server.")));

    // The same login, without a dialog.
    EXPECT_EQ(Probe(next, QStringLiteral("login ")),
              QStringList{QStringLiteral("login 127.0.0.1 admin %1").arg(master.port)});
    EXPECT_TRUE(Probe(next, QStringLiteral("msgbox ")).isEmpty());
    const QStringList args = ArgumentsOf(next);
    ASSERT_EQ(args.size(), 1);
    EXPECT_TRUE(args[0].startsWith(QStringLiteral("/restart:"))) << args[0].toStdString();
    // The plug-in's state back while the frame waits behind the tip, then the frame enabled.
    const QStringList snapshot = Probe(pid, QStringLiteral("get-snapshot "));
    ASSERT_EQ(snapshot.size(), 1);
    const QString text = snapshot[0].mid(13);
    ASSERT_TRUE(WaitProbe(next, QStringLiteral("revert-snapshot ")));
    const QString reverted = Probe(next, QStringLiteral("revert-snapshot ")).value(0);
    EXPECT_TRUE(reverted.startsWith(QStringLiteral("revert-snapshot ") + text + QStringLiteral(" "))) << reverted.toStdString();
    EXPECT_TRUE(reverted.contains(QStringLiteral("enabled=0"))) << "the frame waits while the plug-ins take their state";
    EXPECT_TRUE(reverted.endsWith(QStringLiteral(" tip=") + QText(L"IDS_STR_WAITINGTIPS")))
        << "the waiting tip shows its text meanwhile: " << reverted.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return State(next) == before; }, kWaitMs))
        << "at the old rectangle, enabled: " << State(next).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProgramSessions() == 1; }, kWaitMs));
    ::kill(pid_t(next), SIGKILL);
}

TEST_F(SleepE2E, WhenNoNewInstanceSignalsTheOldOneEndsAfterItsWait)
{
    ASSERT_TRUE(StartLoggedIn(kAdmin, kAdminPwd)) << Logs().toStdString();
    const qint64 pid = first->processId();
    // The program's file gone: the new instance cannot start, so nothing
    // ever signals the hand-over's event.
    ASSERT_TRUE(QFile::remove(exe));

    ASSERT_TRUE(SleepUntilHidden(pid));
    QElapsedTimer waited;
    waited.start();
    Sleep(false);
    // It ends on its own after the 6 s wait: the exit bound, not a timing
    // bound, says it does not wait for anything else (a loaded machine may
    // add seconds to the 6).
    ASSERT_TRUE(WaitExit(*first, 20000));
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_GE(waited.elapsed(), 5900) << "the old instance waits for the event";
    EXPECT_TRUE(LogsOf(pid).contains(QStringLiteral("the new instance did not start"))) << Logs().toStdString();
    EXPECT_TRUE(LogsOf(pid).contains(QStringLiteral("the new instance did not answer"))) << Logs().toStdString();
}

} // namespace
