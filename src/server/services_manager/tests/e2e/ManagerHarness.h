// The manager's main window (offscreen) driving service programs of a
// runtime folder of the test through their units in a unit folder of the
// test, started and stopped by the stand-in systemd on a private bus of the
// test. The machine's systemd and bus are never touched: the bus address,
// the unit folder and the systemctl program reach the service programs
// through the environment the harness sets (and the dialog's commands and
// the stand-in systemd inherit).
#pragma once

#include "../PrivateBus.h"
#include "../UiTestMain.h"

#include "app/MainDialog.h"
#include "control/SystemSources.h"
#include "pages/StatusPage.h"
#include "settings/Settings.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/Types.h>

#include <devtest/children.h>
#include <plexa_os/Service.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace svcmgr::test {

inline const char *kServicePrograms[] = {"QSV_Service", "QSV_VideoPreviewSrv", "QSV_GB28181PlatformSrv"};

inline bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// The steady clock and real sleeps, which the test can move ahead: the
// start-all and stop-all limits are reached without waiting for them while
// the services run in real time. Counts the pauses taken on the GUI thread.
class JumpClock : public IClock {
public:
    std::int64_t NowMs() override { return real_.NowMs() + ahead_.load(); }
    void SleepMs(int ms) override
    {
        if (OnGuiThread())
            ++pausesOnGui;
        real_.SleepMs(ms);
    }
    void Jump(std::int64_t ms) { ahead_ += ms; }
    std::atomic<int> pausesOnGui{0};

private:
    SteadyClock real_;
    std::atomic<std::int64_t> ahead_{0};
};

// The program runner, counting the commands started on the GUI thread.
class GuiCountingRunner : public ICommandRunner {
public:
    explicit GuiCountingRunner(std::wstring folder) : real_(std::move(folder)) {}
    bool Run(Service service, Command command) override
    {
        if (OnGuiThread())
            ++commandsOnGui;
        return real_.Run(service, command);
    }
    std::atomic<int> commandsOnGui{0};

private:
    ProgramRunner real_;
};

class ManagerHarness {
public:
    ManagerHarness() = default;
    ManagerHarness(const ManagerHarness &) = delete;
    ManagerHarness &operator=(const ManagerHarness &) = delete;
    ~ManagerHarness() { StopManager(); }

    // Starts the bus (its socket in root), the stand-in systemd over units
    // and the dialog whose commands run from bin. Fatal failures end the
    // caller's test; a machine without dbus-daemon skips it.
    void StartManager(const std::filesystem::path &root, const std::filesystem::path &bin,
                      const std::filesystem::path &units)
    {
        bin_ = bin;
        units_ = units;
        const QString address = QStringLiteral("unix:path=") + QString::fromStdString((root / "bus").string());
        // Both lead process groups of their own (the stand-in's units are in
        // its group), ended with the test whatever becomes of it.
        daemonPid_ = svcmgrtest::StartPrivateBus(daemon_, QString::fromStdString(root.string()), address);
        if (daemonPid_ <= 0 || !daemon_.waitForReadyRead(5000))
            GTEST_SKIP() << "no dbus-daemon";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8().constData(), 1);
        // The dialog in this process, and the services it starts (stand-ins
        // take them from their environment), act on the test's units.
        plexa::os::SetServiceSystemForTest({units_, PLEXA_FAKE_SYSTEMD, {}});
        ::setenv("PLEXA_TEST_UNIT_DIR", units_.c_str(), 1);
        ::setenv("PLEXA_TEST_SYSTEMCTL", PLEXA_FAKE_SYSTEMD, 1);
#ifdef PLEXA_SERVICE_TEST_SETTINGS
        // The real service programs take them through the test-only library.
        ::setenv("LD_PRELOAD", PLEXA_SERVICE_TEST_SETTINGS, 1);
#endif
        // What the services print reaches the stand-in's output, which is
        // read all along (a full pipe would stop a service that logs).
        systemd_.setProcessChannelMode(QProcess::MergedChannels);
        systemdPid_ = devtest::StartOwned(systemd_, 5000, QStringLiteral(PLEXA_FAKE_SYSTEMD),
                                          QStringList{QStringLiteral("serve"), QString::fromStdString(units_)});
        ASSERT_GT(systemdPid_, 0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (!systemd_.canReadLine())
                    systemd_.waitForReadyRead(100);
                while (systemd_.canReadLine())
                    if (systemd_.readLine().trimmed() == "ready")
                        return true;
                return false;
            },
            10000));
        QObject::connect(&systemd_, &QProcess::readyReadStandardOutput,
                         [this] { output_ += systemd_.readAllStandardOutput().toStdString(); });
        output_ += systemd_.readAllStandardOutput().toStdString();

        settings::SetFolder(QString::fromStdString(bin_.string() + "/").toStdWString());
        source_ = std::make_unique<SystemdStateSource>(address);
        runner_ = std::make_unique<GuiCountingRunner>(QString::fromStdString(bin_.string() + "/").toStdWString());
        dlg_ = std::make_unique<CQSVServiceMgrDlg>(ControlDeps{*source_, init_, *runner_, clock_});
        dlg_->SetMessageBox([this](const std::wstring &text, const std::wstring &, unsigned type) {
            boxes_.push_back(text);
            boxTypes_.push_back(type);
            return ui::IDOK;
        });
        dlg_->SetOnQuit([this] { quit_ = true; });
        dlg_->show();
    }

    void StopManager()
    {
        // No command and no pause ran on the GUI thread, whatever the test did.
        if (runner_) {
            EXPECT_EQ(runner_->commandsOnGui.load(), 0);
            EXPECT_EQ(clock_.pausesOnGui.load(), 0);
        }
        dlg_.reset(); // stops the poller and the worker
        source_.reset();
        runner_.reset();
        if (systemd_.state() != QProcess::NotRunning) {
            systemd_.closeWriteChannel(); // it stops what it runs and ends
            systemd_.waitForFinished(30000);
        }
        // Whatever is left of the stand-in and its units.
        devtest::EndGroup(systemdPid_);
        systemd_.waitForFinished(10000);
        systemdPid_ = -1;
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            daemon_.waitForFinished(10000);
        }
        devtest::EndGroup(daemonPid_);
        daemon_.waitForFinished(10000);
        daemonPid_ = -1;
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        ::unsetenv("PLEXA_TEST_UNIT_DIR");
        ::unsetenv("PLEXA_TEST_SYSTEMCTL");
#ifdef PLEXA_SERVICE_TEST_SETTINGS
        ::unsetenv("LD_PRELOAD");
#endif
        plexa::os::SetServiceSystemForTest({});
        settings::SetFolder(L"");
    }

    bool RowsAre(int a, int b, int c)
    {
        CManagerSrvPage *p = dlg_->StatusPage();
        return p->State(Service::Master) == a && p->State(Service::Preview) == b && p->State(Service::GB28181) == c;
    }
    bool Idle() { return dlg_->Controller().BusyState() == Busy::Idle && dlg_->StartAllButton()->isEnabled(); }
    bool WaitFor(const std::function<bool()> &pred, int timeoutMs = 60000) { return QTest::qWaitFor(pred, timeoutMs); }
    int UnitFiles()
    {
        int n = 0;
        for (const char *p : kServicePrograms)
            n += std::filesystem::exists(units_ / (std::string(p) + ".service")) ? 1 : 0;
        return n;
    }
    // What the services the stand-in systemd ran have printed so far.
    const std::string &ServicesOutput()
    {
        output_ += systemd_.readAllStandardOutput().toStdString();
        return output_;
    }

    // Open to the tests.
    std::filesystem::path bin_, units_;
    QProcess daemon_, systemd_;
    pid_t daemonPid_ = -1, systemdPid_ = -1;
    std::unique_ptr<SystemdStateSource> source_;
    SettingsInitStatus init_;
    std::unique_ptr<GuiCountingRunner> runner_;
    JumpClock clock_;
    std::unique_ptr<CQSVServiceMgrDlg> dlg_;
    std::vector<std::wstring> boxes_;
    std::vector<unsigned> boxTypes_;
    bool quit_ = false;
    std::string output_;
};

} // namespace svcmgr::test
