// The wall view's end-to-end fixture: the real master with the demo wall on
// the text-protocol simulator (127.0.0.1), the client core logged in as the
// administrator with its pushed messages flowing, the wall view manager
// started in the test host; a second client (the probe whose login reached
// the client core) for changes made by another operator, and the users a
// test seeds into the master's database. Every wall-view end-to-end test
// file derives from WallViewE2E.
#pragma once

#include "CoreWallFixture.h"
#include "master_client.h"

#include "../../ViewWallMgr.h"
#include "../../WallMessages.h"
#include "../../wall_window/TVKWnd.h"
#include "../RaiseEvent.h"
#include "../host/WallViewTestHost.h"

#include "UiTestSupport.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include "DemoDevices.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTimer>

#include <csignal>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace wallview_e2e {

using namespace wallview;
namespace fs = std::filesystem;

inline bool Spin(const std::function<bool()> &done, int timeoutMs = 15000) { return walltest::SpinUntil(done, timeoutMs); }

// The client's interface in Chinese while it lives (its texts and the
// result window's code texts), then the tests' language again.
class ChineseChosen {
public:
    ChineseChosen()
    {
        m_config = fs::temp_directory_path() / ("wallview-e2e-lang-" + std::to_string(::getpid()) + ".xml");
        std::ofstream(m_config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"chs\"/></Lang></PlexaExplorer>";
        SetLangConfigFileForTest(m_config.wstring());
        ResetUIlangForTest();
        LoadCodeTextsForUILanguage();
    }
    ~ChineseChosen()
    {
        SetLangConfigFileForTest({});
        ResetUIlangForTest();
        LoadCodeTextsForUILanguage();
        std::error_code ignored;
        fs::remove(m_config, ignored);
    }

private:
    fs::path m_config;
};



// A drag as the platform delivers it to the canvas: enter, one move, drop.
inline void SendDragAndDrop(QWidget *canvas, const QMimeData *data, QPoint p)
{
    QDragEnterEvent enter(p, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &enter);
    QDragMoveEvent move(p, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QDropEvent drop(QPointF(p), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &drop);
}

// The signal plug-in's window agent as far as the wall view needs it: the
// client core's default agent, which asks the master.
class SignalAgent : public CITVKWndDefaultAgent {
public:
    SignalAgent() : CITVKWndDefaultAgent(RT_SIGNAL) {}
    void GetWndTypeOfResource(const TVK_RESOURCE *, WINDOW_TYPE *, SIGNAL_OUTPUT *) override {}
    void GetSelectedResources(std::list<std::shared_ptr<TVK_RESOURCE>> &) override {}
};

class WallViewE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        master.seedSql += SeedSql();
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        char pattern[] = "/tmp/wallview-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        mgr().SetDataFolderForTest(folder);
        host = std::make_unique<WallViewTestHost>();
        host->show();
        EXPLORER_HOST_INFO info;
        info.mainWnd = host.get();
        RegisterITVKWndAgent(&agent);
        mgr().Start(&info);
    }
    // Users and records the master's database holds from its first start.
    virtual std::string SeedSql() const { return {}; }
    // The client's main window exists: the walls open.
    void StartView() { mgr().OnMainWndCreate(); }
    // The second client: the probe whose login reached this client, logged
    // in as the administrator on a connection of its own.
    qsvtest::MasterClient &Second() { return *probes.back(); }
    // The demo wall's tab and its canvas with the windows of its first load.
    CTVKWall *StartDemoWall()
    {
        StartView();
        if (!Spin([&] { return host->TabCount() == 1; }))
            return nullptr;
        CTVKWall *canvas = mgr().Canvas(e2e::kE2eWall);
        if (!canvas || !Spin([&] { return canvas->WindowsLoaded() && canvas->isVisible() && canvas->CellWidth() > 0; }))
            return nullptr;
        return canvas;
    }
    // The unit under the middle of the window, as "row-column" ("" for none).
    static std::string UnitUnder(CTVKWall &canvas, const CTVKWnd &w)
    {
        int row = -1, column = -1;
        if (!canvas.UnitAtPoint(w.geometry().center(), row, column, canvas.IsGlobalView()) || row < 0)
            return {};
        return std::to_string(row) + "-" + std::to_string(column);
    }
    // A second wall on the demo's processor, added through the master (null
    // when it was refused).
    static std::shared_ptr<WALL_RESOURCE> AddSecondWall()
    {
        auto second = demo::WallRecord(L"RT_WALL.e2e-second", e2e::kE2eProcessor, L"Second wall");
        std::wstring end;
        const TVK_RES_TYPE wallType = RT_WALL;
        const std::uint64_t r = AddResourceSTL_s(&wallType, L"", {second}, end, e2e::kE2eWaitMs);
        EXPECT_EQ(r, qsvtest::Master(0));
        return r == qsvtest::Master(0) ? second : nullptr;
    }
    // The wall view started with the demo wall's tab, then the second wall
    // added and its tab there.
    void StartWithSecondWall(std::shared_ptr<WALL_RESOURCE> &second)
    {
        StartView();
        ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
        second = AddSecondWall();
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(Spin([&] { return host->TabCount() == 2; }));
    }
    std::uint32_t Open(TVK_RECT rect, const std::wstring &wall = e2e::kE2eWall)
    {
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        CREATE_WALL_WND_PARAM p;
        p.oid = wall;
        p.window = {e2e::E2eWindow(rect)};
        std::wstring end;
        EXPECT_EQ(CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        return out.empty() || out.front().open.empty() ? 0 : out.front().open.front().handle;
    }
    void TearDown() override
    {
        mgr().Stop();
        UnRegisterITVKWndAgent(&agent);
        host.reset();
        fs::remove_all(folder);
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    static CViewWallMgr &mgr() { return CViewWallMgr::GetInstance(); }
    bool SimGot(const std::string &prefix)
    {
        return Spin([&] {
            for (const auto &c : sim.Commands())
                if (c.rfind(prefix, 0) == 0)
                    return true;
            return false;
        });
    }

    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    fs::path folder;
    std::unique_ptr<WallViewTestHost> host;
    SignalAgent agent;
};

} // namespace wallview_e2e
