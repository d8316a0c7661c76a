// plexa_bench_svcmgr_poll: one polling pass of the services manager over
// three running services (three unit states from a stand-in systemd over
// D-Bus and three init-status reads of the settings file) against three
// bare org.freedesktop.DBus.Properties.Get calls to the same stand-in, in the
// same run; and the CPU one core spends on 10 passes a second.
//
// It starts a private dbus-daemon and the stand-in systemd of the tests
// (`svcmgr_fake_systemd`, path given as argv[1]), writes three units whose
// ExecStart is "/bin/sleep", starts them and polls. Targets: a pass at most
// 3 times the bare calls; 10 passes a second under 2 % of one core. Both are
// the medians of BENCH_ROUNDS rounds (5, at least 5), each of the bare calls,
// the passes and the ten passes a second in turn, printed with the lowest
// and highest round. BENCH_SECONDS: seconds of a round's bare and pass rows
// (default 1; the ten passes a second run twice as long).
#include "BenchTargets.h"
#include "control/Controller.h"
#include "control/SystemSources.h"
#include "settings/Settings.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/AtomicFile.h>
#include <plexa_os/Service.h>

#include <devtest/children.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace svcmgr;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: plexa_bench_svcmgr_poll <svcmgr_fake_systemd>\n");
        return 2;
    }
    const QString fake = QString::fromLocal8Bit(argv[1]);
    const double seconds = std::getenv("BENCH_SECONDS") ? std::atof(std::getenv("BENCH_SECONDS")) : 1.0;
    const int rounds = std::max(5, std::getenv("BENCH_ROUNDS") ? std::atoi(std::getenv("BENCH_ROUNDS")) : 5);
    QTemporaryDir tmp;
    const QString units = tmp.filePath("units");
    QDir().mkpath(units);
    const QString address = "unix:path=" + tmp.filePath("bus");
    // Both in process groups the run owns (the stand-in's units in its
    // group): ended with the run, however it ends.
    QProcess daemon;
    const pid_t daemonPid = devtest::StartOwned(
        daemon, 5000, QStringLiteral("dbus-daemon"),
        QStringList{"--session", "--nofork", "--address=" + address, "--print-address"});
    if (daemonPid <= 0 || !daemon.waitForReadyRead(5000)) {
        std::fprintf(stderr, "no dbus-daemon\n");
        return 1;
    }
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8().constData(), 1);
    plexa::os::SetServiceSystemForTest({units.toStdString(), {}, {}});
    QProcess systemd;
    const pid_t systemdPid = devtest::StartOwned(systemd, 5000, fake, QStringList{"serve", units});
    if (systemdPid <= 0 || !systemd.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the stand-in systemd did not start\n");
        return 1;
    }
    std::string config = "<?xml version=\"1.0\"?>\n<result><config>";
    for (Service s : kAllServices) {
        const QString name = QString::fromStdWString(Info(s).program) + ".service";
        std::ofstream(units.toStdString() + "/" + name.toStdString())
            << "[Service]\nWorkingDirectory=/\nExecStart=\"/bin/sleep\" \"1000\"\n";
        QProcess::execute(fake, {"start", name});
        config += "<item oid=\"" + shared::UTF16ToUTF8(Info(s).initKey) + "\" value=\"1\"/>";
    }
    // A settings file of the size the program ships, the init statuses last.
    for (int i = 0; i < 20; ++i)
        config += "<item oid=\"FILLER_" + std::to_string(i) + "\" value=\"some value\"/>";
    config += "</config></result>\n";
    plexa::os::WriteFileAtomic(tmp.filePath("ServiceMgrConfig.xml").toStdString(), config);
    settings::SetFolder(tmp.path().toStdWString() + L"/");

    SystemdStateSource source(address);
    SettingsInitStatus init;
    SharedStates states;
    StatePoller poller(source, init, states, nullptr);
    // Wait (bounded) until the three are seen running and initialised.
    for (int i = 0; i < 200; ++i) {
        poller.PollOnce();
        const States s = states.Snapshot();
        if (s[0] == 8 && s[1] == 8 && s[2] == 8)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const States s = states.Snapshot();
    if (!(s[0] == 8 && s[1] == 8 && s[2] == 8)) {
        std::fprintf(stderr, "the services did not come up: %d %d %d\n", s[0], s[1], s[2]);
        return 1;
    }

    QDBusConnection bus = QDBusConnection::connectToBus(address, "bench-bare");
    QString paths[kServiceCount];
    for (Service sv : kAllServices) {
        QDBusMessage load = QDBusMessage::createMethodCall("org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                                           "org.freedesktop.systemd1.Manager", "LoadUnit");
        load << QString::fromStdWString(Info(sv).program) + ".service";
        paths[Index(sv)] = qvariant_cast<QDBusObjectPath>(bus.call(load).arguments().value(0)).path();
    }
    auto bare = [&] {
        for (const QString &p : paths) {
            QDBusMessage get = QDBusMessage::createMethodCall("org.freedesktop.systemd1", p,
                                                              "org.freedesktop.DBus.Properties", "Get");
            get << QString("org.freedesktop.systemd1.Unit") << QString("ActiveState");
            bus.call(get);
        }
    };
    auto measure = [&](const auto &fn) {
        long n = 0;
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        const auto begin = Clock::now();
        while (Clock::now() < end) {
            fn();
            ++n;
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / n;
    };
    // Ten passes a second for a while: CPU time of this process per wall second.
    auto tenPerSecond = [&] {
        const double cpu0 = CpuSeconds();
        const auto wall0 = Clock::now();
        const int passes = std::max(1, static_cast<int>(seconds * 20));
        for (int i = 0; i < passes; ++i) {
            poller.PollOnce();
            std::this_thread::sleep_until(wall0 + std::chrono::milliseconds(100 * (i + 1)));
        }
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        return 100.0 * (CpuSeconds() - cpu0) / wall;
    };
    std::vector<double> bares, passesUs, ratios, loads;
    for (int r = 0; r < rounds; ++r) {
        bares.push_back(measure(bare));
        passesUs.push_back(measure([&] { poller.PollOnce(); }));
        ratios.push_back(passesUs.back() / bares.back());
        loads.push_back(tenPerSecond());
    }
    const bench::Spread ratio = bench::SpreadOf(ratios), load = bench::SpreadOf(loads);

    std::printf("services manager polling (3 running services), %d rounds, medians\n", rounds);
    std::printf("  three bare Properties.Get calls   %9.1f us\n", bench::SpreadOf(bares).median);
    std::printf("  one polling pass                  %9.1f us\n", bench::SpreadOf(passesUs).median);
    std::printf("  one pass / the bare calls per round: %s\n", bench::SpreadText(ratio).c_str());
    std::printf("  10 passes a second, %% of one core per round: %s\n", bench::SpreadText(load).c_str());
    bench::CheckAtMost("one pass / the bare calls (median of " + std::to_string(rounds) + " rounds)", ratio.median, 3);
    bench::CheckAtMost("10 passes a second, % of one core (median of " + std::to_string(rounds) + " rounds)",
                       load.median, 2);
    systemd.closeWriteChannel();
    systemd.waitForFinished(10000);
    devtest::EndGroup(systemdPid);
    daemon.terminate();
    daemon.waitForFinished(5000);
    devtest::EndGroup(daemonPid);
    // Both figures measured: a missed target is a result, not a failed run.
    return bench::Summary(0);
}
