// The manager end to end: its main window (offscreen) drives service
// programs in a runtime folder of the test (stand-ins under the three
// services' names, with the real command options) through their units in a
// unit folder of the test, started and stopped by a stand-in systemd on a
// private bus of the test. The machine's systemd and bus are never touched.
#include "ManagerHarness.h"

#include "control/Sequences.h"

#include <QCL_SoftwareUI/SUIStatic.h>

#include <plexa_os/AtomicFile.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace svcmgr;
using svcmgr::test::kServicePrograms;

namespace {

struct Event {
    std::string program, what;
    long long at;
};

class ServicesE2E : public ::testing::Test, protected svcmgr::test::ManagerHarness {
protected:
    void SetUp() override
    {
        test::StartUi();
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString();
        const fs::path bin = root_ / "bin", units = root_ / "units";
        fs::create_directories(bin);
        fs::create_directories(units);
        for (const char *p : kServicePrograms)
            fs::copy_file(PLEXA_STANDIN_SERVICE, bin / p);
        ASSERT_TRUE(plexa::os::WriteFileAtomic(
            bin / "ServiceMgrConfig.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<result><config>"
            "<item oid=\"MASTER_SRV_INIT_STATUS\" value=\"0\"/><item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"\"/>"
            "<item oid=\"GB28181_SRV_INIT_STATUS\" value=\"\"/></config></result>\n"));
        bin_ = bin;
        // Start-up takes a moment, so the order is visible.
        SetDelay("QSV_Service", ".initdelay", 600);
        StartManager(root_, bin, units);
    }

    void TearDown() override { StopManager(); }

    void SetDelay(const char *program, const char *suffix, int ms)
    {
        std::ofstream(bin_ / (std::string(program) + suffix)) << ms;
    }
    std::vector<Event> Events()
    {
        std::vector<Event> out;
        std::ifstream in(bin_ / "events.log");
        Event e;
        while (in >> e.program >> e.what >> e.at)
            out.push_back(e);
        return out;
    }
    long long At(const std::string &program, const std::string &what, int nth = 0)
    {
        for (const Event &e : Events())
            if (e.program == program && e.what == what && nth-- == 0)
                return e.at;
        return -1;
    }
    std::vector<std::string> Commands(const std::string &command)
    {
        std::vector<std::string> out;
        for (const Event &e : Events())
            if (e.what == command)
                out.push_back(e.program);
        return out;
    }

    QTemporaryDir tmp_;
    fs::path root_;
};

} // namespace

TEST_F(ServicesE2E, InstallStartAllStopAllAndExitWithTheServicesRunning)
{
    // At start the three units are written and the rows leave "not installed".
    ASSERT_TRUE(WaitFor([&] { return UnitFiles() == 3 && RowsAre(1, 1, 1); }));

    dlg_->OnStartAll();
    ASSERT_TRUE(WaitFor([&] { return RowsAre(8, 8, 8) && Idle(); }));
    EXPECT_TRUE(boxes_.empty());
    const long long masterStart = At("QSV_Service", "start"), masterInit = At("QSV_Service", "inited");
    ASSERT_GT(masterStart, 0);
    ASSERT_GT(masterInit, 0);
    for (const char *dependant : {"QSV_VideoPreviewSrv", "QSV_GB28181PlatformSrv"}) {
        EXPECT_GE(At(dependant, "start"), masterInit) << dependant; // only after the master's init status read 1
    }
    for (Service s : kAllServices)
        EXPECT_EQ(dlg_->StripImageText(s), CQSVServiceMgrDlg::kImageRunning);

    dlg_->OnStopAll();
    ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 1, 1) && Idle(); }));
    EXPECT_TRUE(boxes_.empty());
    const long long masterStopping = At("QSV_Service", "stopping");
    EXPECT_GE(masterStopping, At("QSV_VideoPreviewSrv", "stopped"));
    EXPECT_GE(masterStopping, At("QSV_GB28181PlatformSrv", "stopped"));

    // Exit with the services running: one question, they stop, the window
    // hides, the units go (GB28181, preview, master) and the program quits.
    dlg_->OnStartAll();
    ASSERT_TRUE(WaitFor([&] { return RowsAre(8, 8, 8) && Idle(); }));
    dlg_->OnClose();
    EXPECT_EQ(boxes_.size(), 1u);
    dlg_->OnClose(); // during the stop: ignored
    EXPECT_EQ(boxes_.size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return quit_; }));
    EXPECT_FALSE(dlg_->isVisible());
    EXPECT_EQ(Commands("command-delete"),
              (std::vector<std::string>{"QSV_GB28181PlatformSrv", "QSV_VideoPreviewSrv", "QSV_Service"}));
    ASSERT_TRUE(WaitFor([&] { return UnitFiles() == 0; }));
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(ServicesE2E, ADependantDoesNotStartWhileTheMasterIsStillStartingUp)
{
    SetDelay("QSV_Service", ".initdelay", -1); // never reports its start-up done
    ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 1, 1); }));
    ui::SendMessage(dlg_.get(), WM_SRVMGR_START_MASTER, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return RowsAre(4, 1, 1); }));
    ui::SendMessage(dlg_.get(), WM_SRVMGR_START_PREVIEW, 0, 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], Text(L"IDS_STR_MASTER_NOT_RUN"));
    // The master's stop button stops it (its dependants are stopped already).
    ui::SendMessage(dlg_.get(), WM_SRVMGR_STOP_MASTER, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 1, 1); }));
    EXPECT_TRUE(Commands("command-start") == std::vector<std::string>{"QSV_Service"});
}

TEST_F(ServicesE2E, StartAllWithAUnitRemoved)
{
    ASSERT_TRUE(WaitFor([&] { return UnitFiles() == 3 && RowsAre(1, 1, 1); }));
    // The preview's unit gone: asked with OK and Cancel naming the preview;
    // on OK the other two start and the start runs into its 40 s limit
    // (the clock moved ahead once they run) naming the preview.
    fs::remove(units_ / "QSV_VideoPreviewSrv.service");
    ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 9, 1); }));
    dlg_->OnStartAll();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], Text(L"IDD_PREVIEW_SRV_PAGE") + Text(L"IDS_STR_UNINSTALL_RESTART"));
    EXPECT_EQ(boxTypes_[0], ui::MB_OKCANCEL | ui::MB_ICONWARNING);
    ASSERT_TRUE(WaitFor([&] { return RowsAre(8, 9, 8); }));
    EXPECT_EQ(boxes_.size(), 1u);
    clock_.Jump(kStartAllLimitMs);
    ASSERT_TRUE(WaitFor([&] { return boxes_.size() == 2 && Idle(); }, 20000));
    EXPECT_EQ(boxes_[1], Text(L"IDD_PREVIEW_SRV_PAGE") + Text(L"IDC_STR_START_TIMEOUT"));
    EXPECT_EQ(boxTypes_[1], ui::MB_OK | ui::MB_ICONWARNING);

    // The master's unit gone as well: OK only, and nothing starts.
    dlg_->OnStopAll();
    ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 9, 1) && Idle(); }));
    const std::size_t starts = Commands("command-start").size();
    fs::remove(units_ / "QSV_Service.service");
    ASSERT_TRUE(WaitFor([&] { return RowsAre(9, 9, 1); }));
    boxes_.clear();
    boxTypes_.clear();
    dlg_->OnStartAll();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], Text(L"IDD_MASTER_SRV_PAGE") + Text(L"IDS_STR_UNINSTALL_RESTART"));
    EXPECT_EQ(boxTypes_[0], ui::MB_OK | ui::MB_ICONWARNING);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Commands("command-start").size(), starts);
}

TEST_F(ServicesE2E, AServiceThatNeverReportsItsStartUpTimesTheStartOut)
{
    SetDelay("QSV_GB28181PlatformSrv", ".initdelay", -1);
    ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 1, 1); }));
    dlg_->OnStartAll();
    ASSERT_TRUE(WaitFor([&] { return RowsAre(8, 8, 4); }));
    EXPECT_EQ(dlg_->StatusPage()->StateText(Service::GB28181)->GetText(), Text(L"IDS_STR_RUN_INITING"));
    EXPECT_TRUE(boxes_.empty());
    clock_.Jump(kStartAllLimitMs);
    ASSERT_TRUE(WaitFor([&] { return boxes_.size() == 1 && Idle(); }, 20000));
    EXPECT_EQ(boxes_[0], Text(L"IDD_GB28181PLATFORM_SRV_PAGE") + Text(L"IDC_STR_START_TIMEOUT"));
    EXPECT_TRUE(RowsAre(8, 8, 4));
}

TEST_F(ServicesE2E, AStopLongerThanTheLimitTimesTheStopOut)
{
    ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 1, 1); }));
    dlg_->OnStartAll();
    ASSERT_TRUE(WaitFor([&] { return RowsAre(8, 8, 8) && Idle(); }));
    SetDelay("QSV_GB28181PlatformSrv", ".stopdelay", 600000);
    dlg_->OnStopAll();
    // The preview has stopped, the GB28181 service is still stopping.
    ASSERT_TRUE(WaitFor([&] { return RowsAre(8, 1, 3); }));
    EXPECT_TRUE(boxes_.empty());
    clock_.Jump(kStopAllLimitMs);
    ASSERT_TRUE(WaitFor([&] { return boxes_.size() == 1 && Idle(); }, 20000));
    // The first service still up is named: the master, which the stop never
    // reached while its dependant ran.
    EXPECT_EQ(boxes_[0], Text(L"IDD_MASTER_SRV_PAGE") + Text(L"IDC_STR_STOP_TIMEOUT"));
    EXPECT_EQ(At("QSV_Service", "command-stop"), -1);
    EXPECT_TRUE(RowsAre(8, 1, 3));
    fs::remove(bin_ / "QSV_GB28181PlatformSrv.stopdelay"); // its stop ends now
    ASSERT_TRUE(WaitFor([&] { return RowsAre(8, 1, 1); }));
}

TEST_F(ServicesE2E, StopAllWithEverythingStoppedStillStopsTheMasterOnce)
{
    ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 1, 1); }));
    dlg_->OnStopAll();
    ASSERT_TRUE(WaitFor([&] { return Commands("command-stop").size() == 1 && Idle(); }));
    EXPECT_EQ(Commands("command-stop"), std::vector<std::string>{"QSV_Service"});
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(RowsAre(1, 1, 1));
}

TEST_F(ServicesE2E, TheMastersStopButtonStopsTheDependantsAndThenTheMasterWithoutWaiting)
{
    ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 1, 1); }));
    dlg_->OnStartAll();
    ASSERT_TRUE(WaitFor([&] { return RowsAre(8, 8, 8) && Idle(); }));
    SetDelay("QSV_VideoPreviewSrv", ".stopdelay", 600000); // ends when the test removes it
    ui::SendMessage(dlg_.get(), WM_SRVMGR_STOP_MASTER, 0, 0);
    // The master's stop follows the dependants' at once, while the preview
    // is still stopping.
    ASSERT_TRUE(WaitFor([&] { return At("QSV_Service", "command-stop") > 0; }));
    EXPECT_EQ(At("QSV_VideoPreviewSrv", "stopped"), -1);
    EXPECT_EQ(Commands("command-stop"),
              (std::vector<std::string>{"QSV_VideoPreviewSrv", "QSV_GB28181PlatformSrv", "QSV_Service"}));
    fs::remove(bin_ / "QSV_VideoPreviewSrv.stopdelay");
    ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 1, 1); }));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ServicesE2E, StartAllWithTheMasterRunningAsksAndRestartsAllThree)
{
    ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 1, 1); }));
    dlg_->OnStartAll();
    ASSERT_TRUE(WaitFor([&] { return RowsAre(8, 8, 8) && Idle(); }));
    ASSERT_TRUE(boxes_.empty());
    dlg_->OnStartAll();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], Text(L"IDD_MASTER_SRV_PAGE") + Text(L"IDC_STR_SATUS_NOT_STOPED"));
    EXPECT_EQ(boxTypes_[0], ui::MB_OKCANCEL | ui::MB_ICONWARNING);
    ASSERT_TRUE(WaitFor([&] { return At("QSV_Service", "inited", 1) > 0 && RowsAre(8, 8, 8) && Idle(); }));
    EXPECT_EQ(boxes_.size(), 1u);
    // All three stopped (the master last) and started again (the master first).
    const long long masterStopped = At("QSV_Service", "stopped"), masterAgain = At("QSV_Service", "start", 1);
    ASSERT_GT(masterStopped, 0);
    for (const char *dependant : {"QSV_VideoPreviewSrv", "QSV_GB28181PlatformSrv"}) {
        EXPECT_LE(At(dependant, "stopped"), At("QSV_Service", "stopping")) << dependant;
        EXPECT_GE(At(dependant, "start", 1), At("QSV_Service", "inited", 1)) << dependant;
    }
    EXPECT_GE(masterAgain, masterStopped);
}
