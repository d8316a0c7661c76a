// The fixture of the wall configuration's end-to-end tests: the client core
// logged in to the real master with the demo configuration, the wall manager
// plug-in started on a plain main window (its menus in a test menu host) and
// told the main window exists; the dialog under test in `dlg`.
#pragma once

#include "CoreWallFixture.h"
#include "MenuHost.h"
#include "SecondClient.h"

#include "UiTestSupport.h"

#include "core/WallMgrModule.h"
#include "wall_config/WallConfigDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace wallcfg_e2e {

inline bool Spin(const std::function<bool()> &done, int timeoutMs = 15000) { return uitest::SpinUntil(done, timeoutMs); }

class WallConfigE2EBase : public e2e::CoreWallE2E {
protected:
    using e2e::CoreWallE2E::CoreWallE2E;

    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        wallmgr::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(BeforePluginStarts());
        menu = std::make_unique<wallmgr_test::MenuHost>();
        mainWnd = std::make_unique<QWidget>();
        EXPLORER_HOST_INFO host;
        host.mainWnd = mainWnd.get();
        ASSERT_EQ(wallmgr::Start(&host), 1);
        MONITOR_EVENT e;
        e.event = &EVENT_MAIN_WND_CREATED;
        e.sender = &CORE_SENDER_GUID;
        InvokeTVKEvent(&e);
    }
    void TearDown() override
    {
        master.Signal(SIGCONT);
        dlg.reset();
        wallmgr::Stop();
        menu.reset();
        mainWnd.reset();
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    // What a fixture sets up on the logged-in master before the plug-in.
    virtual void BeforePluginStarts() {}

    std::unique_ptr<wallmgr_test::MenuHost> menu;
    std::unique_ptr<QWidget> mainWnd;
    std::unique_ptr<wallmgr::CWallConfigDlg> dlg;
};

} // namespace wallcfg_e2e
