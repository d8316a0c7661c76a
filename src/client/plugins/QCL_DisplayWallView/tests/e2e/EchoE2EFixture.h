// The echo end-to-end fixture: the real master with the demo wall (an "ORV
// 600T" whose input 5 is fed by the demo signal), the real preview service
// started from the master's folder with the echo-card simulator (its
// top-left quarter shows input 5), and the wall view in the test host with a
// window of the demo signal. The echo switch is raised as the signal pane
// raises it.
#pragma once

#include "CoreWallFixture.h"

#include "../../ViewWallMgr.h"
#include "../../WallMessages.h"
#include "../../wall_window/TVKWnd.h"
#include "../RaiseEvent.h"
#include "../host/WallViewTestHost.h"

#include "UiTestSupport.h"
#include "echo_card_sim.h"
#include "preview_process.h"
#include "wire_client.h"

#include <devtest/simulators.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LiveVideo/LiveVideo.h>
#include <QCL_CommonHelper/Process.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <QDialog>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <functional>
#include <memory>

namespace echoe2e {

using namespace wallview;
namespace fs = std::filesystem;


inline bool EchoSpin(const std::function<bool()> &done, int timeoutMs = 20000) { return walltest::SpinUntil(done, timeoutMs); }

inline void EchoSwitchTo(int flag) { walltest::RaiseFromOtherThread(EVENT_SIGNAL_PREVIEW_VISIBLE, &flag, sizeof flag); }

inline bool NearBgr(const QColor &c, const cv::Scalar &bgr, int tolerance = 50)
{
    return std::abs(c.red() - bgr[2]) <= tolerance && std::abs(c.green() - bgr[1]) <= tolerance &&
           std::abs(c.blue() - bgr[0]) <= tolerance;
}

class EchoE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        // The preview service listens on a port chosen free long before it
        // starts, which a test running alongside could take meanwhile: each
        // test runs in a network namespace of its own where one can be made
        // (the outer run only starts it; its body returns at OuterRun()).
        if (!devtest::IsNamespaceChild() && devtest::NamespacesAvailable()) {
            outerRun_ = true;
            devtest::RunSelfInNamespace();
            return;
        }
        if (devtest::IsNamespaceChild())
            devtest::BringLoopbackUp();
        uitest::App();
        InitTVKExplorerHelper();
        card.SetQuarters({4, 1, 6, 3});
        previewPort = qsvtest::FreePort();
        master.mgrItems = "<item oid=\"PREVIEW_PROC_MODEL\" value=\"orv.600t\"/>"
                          "<item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"x\"/>"
                          "<item oid=\"PREVIEW_SRV_PORT\" value=\"" + std::to_string(previewPort) + "\"/>"
                          "<item oid=\"PREVIEW_CARD_IP\" value=\"127.0.0.1\"/>"
                          "<item oid=\"PREVIEW_CARD_PORT\" value=\"" + std::to_string(card.Port()) + "\"/>"
                          "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                          "<item oid=\"MASTER_SRV_PASSWORD\" value=\"482957\"/>";
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        // The window opened below and the signal changes of the tests reach
        // the canvas as pushes.
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { EchoSpin(done, ms); }));
        qsvtest::ServiceProcess::CopyExecutable(master.dir, "QSV_VideoPreviewSrv");
        char pattern[] = "/tmp/wallview-echo-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The wall view reads the port from the configuration beside the
        // client program (this test program); a fixture that does not test
        // that keeps its copy in its own folder, so tests running side by
        // side never read each other's port.
        const fs::path configFolder =
            ConfigBesideProgram() ? fs::path(shared::win32::GetModuleDirectory(nullptr)) : folder;
        programConfig = configFolder / "ServiceMgrConfig.xml";
        fs::copy_file(master.dir.path() / "ServiceMgrConfig.xml", programConfig, fs::copy_options::overwrite_existing);
        LogHelper::GetInstance()->Initialize((folder / "log").wstring(), false);
        mgr().SetDataFolderForTest(folder);
        host = std::make_unique<WallViewTestHost>();
        host->resize(1000, 600);
        host->show();
        EXPLORER_HOST_INFO info;
        info.mainWnd = host.get();
        mgr().Start(&info);
        mgr().Echo().SetConfigFolder(ConfigBesideProgram() ? fs::path() : folder); // empty: beside the program
        mgr().OnMainWndCreate();
        ASSERT_TRUE(EchoSpin([&] { return canvas() && canvas()->WindowsLoaded() && canvas()->isVisible(); }));
        window = Open({0, 0, 1920, 1080});
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(EchoSpin([&] { return wnd() != nullptr; }));
    }
    void TearDown() override
    {
        if (outerRun_)
            return;
        mgr().Stop();
        host.reset();
        pvtest::StopPreviewService(preview, HasFailure());
        LogHelper::GetInstance()->UnInitialize();
        std::error_code ec;
        fs::remove(programConfig, ec);
        fs::remove_all(folder, ec);
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    // Only one test of the program may keep its settings beside the program:
    // tests run side by side, and each writes its own service's port there
    // and removes the file at its end.
    virtual bool ConfigBesideProgram() const { return true; }
    // The run that only started the namespace's run of the test.
    bool OuterRun() const { return outerRun_; }
    std::uint32_t Open(TVK_RECT rect)
    {
        const std::uint32_t handle = e2e::OpenE2eWindow(rect);
        EXPECT_NE(handle, 0u) << "the master refused the open";
        return handle;
    }
    static CViewWallMgr &mgr() { return CViewWallMgr::GetInstance(); }
    CTVKWall *canvas() { return mgr().Canvas(e2e::kE2eWall); }
    CTVKWnd *wnd() { return canvas() ? canvas()->FindWnd(window) : nullptr; }
    bool ShowsTopLeftColour()
    {
        CTVKWnd *w = wnd();
        if (!w || !w->EchoImage())
            return false;
        const QImage shown = w->grab().toImage();
        return NearBgr(shown.pixelColor(w->width() / 4, w->height() / 4), pvtest::kQuarterColours[0]);
    }
    int LogLines(const std::string &text)
    {
        std::ifstream in(folder / "log" / "plexa_log.log");
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            n += line.find(text) != std::string::npos;
        return n;
    }

    pvtest::EchoCardSimulator card;
    int previewPort = 0;
    std::unique_ptr<qsvtest::ServiceProcess> preview;
    fs::path programConfig, folder;
    std::unique_ptr<WallViewTestHost> host;
    std::uint32_t window = 0;
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    bool outerRun_ = false;
};

} // namespace echoe2e
