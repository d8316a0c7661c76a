// Start-up of the client program to a usable main window, against its floor.
//
// The master runs in a temporary runtime copy (database as created, then with
// 100,000 signals more, BENCH_SIGNALS). Each start (BENCH_STARTS pairs of
// starts, default 5, at least 5) runs the program's start-up routine in
// this process on the offscreen platform, logging in through the login
// dialog's own controls, until the main frame is shown with its plug-ins
// loaded (splash pauses 0). The floor: a bare program on the same libraries
// that initialises the client core, connects, logs in through the same
// exports and shows an empty QMainWindow. One uncounted start of each comes
// first; the two then take turns at going first. Prints min / median / max;
// the target (1.5) holds the median of the pairs' ratios, printed with the
// lowest and highest pair. A third row, with the database as created, runs
// beside a disk writer: 64 MiB files written and synced one after another
// in the folder of the user's profile, as a build beside the client does
// (the program rewrites the profile during its start, the floor does not).
#include "BenchSupport.h"

#include "Wiring.h"
#include "app/ExplorerApp.h"
#include "app/Timings.h"
#include "login/LoginDlg.h"
#include "login/SkinControls.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

int g_port = 0;
// Phases of the last program start (ms from its first line): the login
// dialog shown, the login accepted (the rest is the main window).
double g_dialogShownMs = -1, g_loggedInMs = -1;
std::vector<double> g_shownPhase, g_loginPhase;

// One start of the program's routine; milliseconds to the usable main window, or -1.
double ProgramStart(const QString &programDir)
{
    CPlexaExplorerApp app;
    explorer::WireStartup(app, PLEXA_RUNTIME_DIR L"/", programDir.toStdWString());
    QTimer driver;
    driver.setInterval(1);
    QString lastStatus;
    QTimer watcher;
    watcher.setInterval(2);
    const auto t0 = Clock::now();
    // The acceptance is timed by the dialog's own signal: the dialog goes
    // with its acceptance, so a poll would catch it in only some starts.
    QDialog *timedDialog = nullptr;
    QObject::connect(&watcher, &QTimer::timeout, [&lastStatus, &timedDialog, t0] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dlg = qobject_cast<CPlexaLoginDlg *>(w)) {
                lastStatus = dlg->StatusLine()->Text();
                const double at = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (dlg->isVisible() && g_dialogShownMs < 0)
                    g_dialogShownMs = at;
                if (timedDialog != dlg) {
                    timedDialog = dlg;
                    QObject::connect(dlg, &QDialog::accepted, dlg, [t0] {
                        if (g_loggedInMs < 0)
                            g_loggedInMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                    });
                }
            }
    });
    watcher.start();
    QObject::connect(&driver, &QTimer::timeout, [&driver] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dlg = qobject_cast<CPlexaLoginDlg *>(w);
            if (!dlg || !dlg->isVisible())
                continue;
            driver.stop();
            dlg->HostEdit()->setText(QStringLiteral("127.0.0.1:%1").arg(g_port));
            dlg->UserEdit()->setText(QStringLiteral("admin"));
            dlg->PasswordEdit()->setFocus();
            QTest::keyClicks(dlg->PasswordEdit(), QString::fromLatin1(qsvtest::kAdminPassword));
            QTest::mouseClick(dlg->LoginButton(), Qt::LeftButton);
            return;
        }
    });
    driver.start();
    g_dialogShownMs = g_loggedInMs = -1;
    const bool up = app.InitInstance({QStringLiteral("PlexaExplorer")}) && app.MainWnd() && app.MainWnd()->isVisible();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (QWidget *frame = app.MainWnd())
        frame->setProperty("plexaQuitFlag", true);
    app.ExitInstance();
    LogoutServer(L"");
    if (!up)
        std::fprintf(stderr, "the program did not come up; the login said: %s\n", qPrintable(lastStatus));
    if (up && g_dialogShownMs >= 0 && g_loggedInMs >= 0) {
        g_shownPhase.push_back(g_dialogShownMs);
        g_loginPhase.push_back(g_loggedInMs);
    }
    return up ? ms : -1;
}

// Other writes on the disk of the user's profile: 64 MiB files written and
// synced one after another (as `dd bs=1M count=64 conv=fdatasync` in a
// loop), for as long as it lives.
class DiskWriter {
public:
    explicit DiskWriter(const QString &dir) : m_path((dir + QStringLiteral("/disk-writer.bin")).toStdString()) {}
    ~DiskWriter()
    {
        m_stop = true;
        m_thread.join();
        std::remove(m_path.c_str());
    }
    DiskWriter(const DiskWriter &) = delete;
    DiskWriter &operator=(const DiskWriter &) = delete;
    std::uint64_t Files() const { return m_files; }

private:
    void Run()
    {
        const std::vector<char> block(std::size_t(1) << 20, 'x');
        while (!m_stop) {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            bool written = true;
            for (int i = 0; i < 64 && written && !m_stop; ++i)
                written = ::write(fd, block.data(), block.size()) == ssize_t(block.size());
            if (written && ::fdatasync(fd) == 0)
                ++m_files;
            ::close(fd);
        }
    }

    const std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_files{0};
    std::thread m_thread{[this] { Run(); }};
};

std::atomic<int> g_connected{-1};
void OnConnect(unsigned status, unsigned, const wchar_t *, std::uintptr_t) { g_connected = int(status); }

// The floor: the same exports, no dialog, no frame of our own.
double FloorStart()
{
    const auto t0 = Clock::now();
    int reserved = 1;
    StartupQCLSoftwareUI(&reserved);
    InitTVKExplorerHelper();
    g_connected = -1;
    InitConnection(&OnConnect, 0);
    unsigned status = 99;
    Connect2Server(&status, L"127.0.0.1", unsigned(g_port));
    while (g_connected.load() < 0 && Clock::now() - t0 < std::chrono::seconds(30))
        QTest::qWait(1);
    LOGIN_REPLY reply;
    const std::uint64_t r =
        Login2Server(L"admin", QString::fromLatin1(qsvtest::kAdminPassword).toStdWString(), L"bench", &reply);
    QMainWindow window;
    window.resize(1440, 900);
    window.show();
    QCoreApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    LogoutServer(L"");
    UnitConnection();
    UninitTVKExplorerHelper();
    ShutdownQCLSoftwareUI();
    return (status == kConnecting && g_connected.load() == 0 && (r & 0xFFFFFFFFu) == 0) ? ms : -1;
}

void Row(const char *what, std::vector<double> v)
{
    if (v.empty())
        return;
    std::printf("%-44s | %9.1f %9.1f %9.1f\n", what, *std::min_element(v.begin(), v.end()),
                bench::Percentile(v, 0.5), *std::max_element(v.begin(), v.end()));
}

bool Measure(int starts, const QString &programDir, const std::string &label)
{
    std::vector<double> program, floor, ratios;
    // One start of each first, not counted: the first start of the process
    // pays one-off costs (fonts, skins, libraries' first use) that either
    // side would otherwise carry alone.
    if (FloorStart() < 0 || ProgramStart(programDir) < 0) {
        std::fprintf(stderr, "warm-up start failed\n");
        return false;
    }
    g_shownPhase.clear();
    g_loginPhase.clear();
    for (int i = 0; i < starts; ++i) {
        // The two take turns at going first, so that neither always starts
        // while the master is still closing the other's session.
        double f = -1, p = -1;
        if (i % 2 == 0) {
            f = FloorStart();
            p = ProgramStart(programDir);
        } else {
            p = ProgramStart(programDir);
            f = FloorStart();
        }
        if (f < 0 || p < 0) {
            std::fprintf(stderr, "start %d failed (floor %.0f, program %.0f)\n", i, f, p);
            return false;
        }
        floor.push_back(f);
        program.push_back(p);
        ratios.push_back(p / f);
    }
    Row(("program to main window, " + label).c_str(), program);
    Row("  of which: login dialog shown", g_shownPhase);
    Row("  of which: login accepted", g_loginPhase);
    g_shownPhase.clear();
    g_loginPhase.clear();
    Row(("floor, " + label).c_str(), floor);
    const bench::Spread x = bench::SpreadOf(ratios);
    std::printf("  program / floor per pair, %s: %s\n", label.c_str(), bench::SpreadText(x).c_str());
    bench::CheckAtMost("program / floor, " + label + " (median of " + std::to_string(ratios.size()) + " pairs)",
                       x.median, 1.5);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(var));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(var, dir.toLocal8Bit());
    }
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ui::GlobalManager::SetSkinPath(PLEXA_RUNTIME_DIR L"/");
    explorer::GetTimings().splashPauseMs = 0;
    const QString programDir = home.filePath(QStringLiteral("program")) + QLatin1Char('/');
    QDir().mkpath(programDir + QStringLiteral("plugins"));

    const int starts = std::max(5, int(bench::EnvNumber("BENCH_STARTS", 5)));
    const int signalCount = std::max(0, int(bench::EnvNumber("BENCH_SIGNALS", 100000)));
    bench::MasterRuntime rt;
    std::string error;
    if (!rt.Prepare() || !rt.CreateDatabase(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    g_port = rt.port;
    std::printf("Client program start-up, %d starts per row, %s\n\n", starts, bench::LoadLine().c_str());
    std::printf("%-44s | %9s %9s %9s\n", "time to a usable main window (ms)", "min", "median", "max");
    std::printf("%s\n", std::string(78, '-').c_str());
    bool ok = true;
    {
        rt.Rewrite();
        qsvtest::ServiceProcess master(rt.dir, "empty");
        ok = bench::StartAndWait(master) && Measure(starts, programDir, "database as created");
        if (ok) {
            DiskWriter writer(home.filePath(QStringLiteral("XDG_CONFIG_HOME")));
            ok = Measure(starts, programDir, "database as created, beside a disk writer");
            std::printf("  (the disk writer wrote and synced %llu files of 64 MiB meanwhile)\n",
                        static_cast<unsigned long long>(writer.Files()));
        }
        bench::Stop(master);
    }
    if (ok && !bench::SeedSignals(rt.DbPath(), signalCount, error)) {
        std::fprintf(stderr, "seeding failed: %s\n", error.c_str());
        return 1;
    }
    if (ok) {
        rt.Rewrite();
        qsvtest::ServiceProcess master(rt.dir, "full");
        // Appended: GCC 12 warns falsely (-Wrestrict) on "+" + a temporary string.
        std::string label(1, '+');
        label.append(std::to_string(signalCount)).append(" signals");
        ok = bench::StartAndWait(master) && Measure(starts, programDir, label);
        bench::Stop(master);
    }
    std::printf("\n(%s)\n", bench::LoadLine().c_str());
    return bench::Summary(ok ? 0 : 1);
}
