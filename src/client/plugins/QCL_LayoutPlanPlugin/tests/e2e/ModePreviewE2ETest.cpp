// The wall-mode preview against the real master loading the recording fake
// processor driver, whose model the master's setting
// "EnableProcessorModePreview" names: a wall of two units on that processor
// and a mode of two windows on it. The client core is logged in as the
// administrator; the fake driver writes its calls to a file the test reads.
#include "ConnectWatch.h"

#include "MasterFixture.h"
#include "e2e_demo_wall.h"

#include "DemoDevices.h"
#include "UiTestSupport.h"

#include "execute/ModePlugin.h"
#include "preview/WallModeDlg.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mode_e2e {
// The event loop run until done() holds (ModePaneE2ETest.cpp).
bool Spin(const std::function<bool()> &done, int timeoutMs);
} // namespace mode_e2e

namespace preview_e2e {

bool Spin(const std::function<bool()> &done, int timeoutMs = 15000) { return mode_e2e::Spin(done, timeoutMs); }

using namespace modeplugin;
namespace fs = std::filesystem;

const wchar_t *kProc = L"RT_PROCESSOR.fake-1";
const wchar_t *kWall = L"RT_WALL.fake";
const wchar_t *kSignal = L"RT_SIGNAL.fake-in";
const wchar_t *kMode = L"RT_MODE.fake-m";

class ModePreviewE2E : public ::testing::Test, protected e2e::ConnectWatch {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        uitest::App();
        InitTVKExplorerHelper();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        callLog = master.dir.path() / "driver_calls.txt";
        ::setenv("FAKE_DRIVER_CALL_LOG", callLog.c_str(), 1);
        e2e::WriteProcessorXml(master.dir.path(), "QSV_Fake.dll");
        fs::copy_file(fs::path(FAKE_DRIVERS) / "fake_driver_full.so", master.dir.path() / "QSV_Fake.so",
                      fs::copy_options::overwrite_existing);
        ASSERT_TRUE(master.Start("<item oid=\"ShowWndDelay\" value=\"100\"/>"
                                 "<item oid=\"EnableProcessorModePreview\"><device>"
                                 "<item oid=\"FAKE MODEL\" value=\"true\"/></device></item>"))
            << (master.service ? master.service->Output() : "");
        ResetConnectStatus();
        InitConnection(&ConnectWatch::OnConnect, 0);
        unsigned status = 99;
        ASSERT_EQ(plexa::protocol::ResultStatus(Connect2Server(&status, L"127.0.0.1:" + std::to_wstring(master.port), 8989)),
                  0u);
        ASSERT_TRUE(WaitConnectCallback(20000));
        MASTER_SYSTEM_INFO reply;
        ASSERT_EQ(Login2Server(e2e::kAdmin, e2e::kAdminPwd, L"e2e", &reply), e2e::Master(0));
        // As the client program does once its main window exists.
        InitTVKSysOption();
        auto processor = demo::ProcessorRecord(kProc, kSignal, 1);
        processor->model = L"FAKE MODEL";
        processor->ctrlstring = L"tcp://127.0.0.1:1";
        ASSERT_EQ(e2e::AddWallDevices(demo::SignalRecord(kSignal), processor, demo::WallRecord(kWall, kProc)),
                  e2e::Master(0));
        const TVK_RES_TYPE type = RT_MODE;
        std::wstring end;
        ASSERT_EQ(AddResourceSTL_s(&type, L"", {demo::ModeRecord(kMode, kWall, kSignal, L"Previewed")}, end,
                                   e2e::kE2eWaitMs),
                  e2e::Master(0));
    }
    void TearDown() override
    {
        if (HasFailure() && master.service)
            std::printf("master output:\n%s\n", master.service->Output().c_str());
        ::unsetenv("FAKE_DRIVER_CALL_LOG");
        UnitConnection();
        UninitTVKExplorerHelper();
    }
    std::vector<std::string> Calls(const std::string &prefix) const
    {
        std::vector<std::string> out;
        std::ifstream in(callLog);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    std::shared_ptr<TVK_RESOURCE> StoredMode()
    {
        std::shared_ptr<TVK_RESOURCE> found;
        FindLocalResourceDetailByID(RT_MODE, kMode, found);
        return found;
    }
    e2e::MasterProcess master;
    fs::path callLog;
};

TEST_F(ModePreviewE2E, ThePreviewStartsOnTheDriverAndIsAppliedOrCancelled)
{
    ASSERT_TRUE(Spin([&] { return StoredMode() != nullptr; }));
    ASSERT_TRUE(IsSupportModePreview(kWall)) << "the master answers the preview models";
    {
        CWallModeDlg dlg(StoredMode(), kMode, CWallModeDlg::kLivePreview, nullptr);
        dlg.SetShowProgress(false);
        dlg.show();
        ASSERT_TRUE(Spin([&] { return dlg.TabCount() == 1 && !dlg.Busy() && dlg.PreviewRunning(); }));
        EXPECT_TRUE(dlg.ApplyButton()->isEnabled());
        ASSERT_TRUE(Spin([&] { return !Calls("ModePreview").empty(); }));
        EXPECT_NE(Calls("ModePreview").back().find("winOperType=1"), std::string::npos) << Calls("ModePreview").back();
        const std::size_t before = Calls("ModePreview").size();
        dlg.ApplyPreview();
        ASSERT_TRUE(Spin([&] { return !dlg.Busy() && Calls("ModePreview").size() > before; }));
        EXPECT_NE(Calls("ModePreview").back().find("bApply=1"), std::string::npos) << Calls("ModePreview").back();
    }
    {
        CWallModeDlg dlg(StoredMode(), kMode, CWallModeDlg::kLivePreview, nullptr);
        dlg.SetShowProgress(false);
        dlg.show();
        ASSERT_TRUE(Spin([&] { return !dlg.Busy() && dlg.PreviewRunning(); }));
        const std::size_t before = Calls("ModePreview").size();
        dlg.CancelPreviewAndClose();
        ASSERT_TRUE(Spin([&] { return !dlg.Busy() && Calls("ModePreview").size() > before; }));
        EXPECT_NE(Calls("ModePreview").back().find("bApply=0"), std::string::npos) << Calls("ModePreview").back();
    }
}

} // namespace preview_e2e
