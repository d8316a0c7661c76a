// The wall view plug-in in the client program's own frame, against the real
// master with the demo wall on the text-protocol simulator (127.0.0.1): the
// frame loads the built plug-in from its runtime copy's "plugins/" as the
// program does, and the demo wall shows as a tab of the frame's main view
// holding the wall's canvas, with the windows the master holds and pushes.
#include "CoreWallFixture.h"
#include "master_client.h"

#include "ExplorerTestSupport.h"

#include "app/ExplorerApp.h"
#include "app/Timings.h"
#include "chrome/TabCtrl.h"
#include "frame/MainFrame.h"
#include "frame/PluginPanes.h"

#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using explorertest::App;
using explorertest::IsolatedDirs;


// In the program the signal plug-in registers the window agent of signals;
// here the client core's default agent stands in for it, which asks the
// master.
class SignalAgent : public CITVKWndDefaultAgent {
public:
    SignalAgent() : CITVKWndDefaultAgent(RT_SIGNAL) {}
    void GetWndTypeOfResource(const TVK_RESOURCE *, WINDOW_TYPE *, SIGNAL_OUTPUT *) override {}
    void GetSelectedResources(std::list<std::shared_ptr<TVK_RESOURCE>> &) override {}
};

bool IsA(const QObject *o, const char *className) { return std::strcmp(o->metaObject()->className(), className) == 0; }

class WallViewFrameE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        App();
        explorer::GetTimings().splashPauseMs = 0;
        InitTVKExplorerHelper();
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        InitEventManager();
        ResetPluginManagerForTest();
        InitPluginManager();
        ASSERT_NO_FATAL_FAILURE(ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { (void)QTest::qWaitFor(done, ms); }));
        RegisterITVKWndAgent(&agent);

        // The runtime copy: the built library under plugins/, with the
        // build's modes (the plug-in manager refuses group- or
        // world-writable libraries), named in plugin_load.xml.
        const fs::path program = dirs.ProgramDir().toStdString();
        const fs::path library = program / "plugins" / "QCL_DisplayWallView.so";
        fs::copy_file(WALLVIEW_PLUGIN_FILE, library, fs::copy_options::overwrite_existing);
        for (const fs::path &needed :
             {fs::path(WALLVIEW_PLUGIN_LIBS), fs::path(WALLVIEW_PLUGIN_LIBS2), fs::path(WALLVIEW_PLUGIN_LIBS3)})
            fs::copy_file(needed, program / needed.filename(), fs::copy_options::overwrite_existing);
        struct stat built {}, copied {};
        ASSERT_EQ(stat(WALLVIEW_PLUGIN_FILE, &built), 0);
        ASSERT_EQ(stat(library.c_str(), &copied), 0);
        ASSERT_EQ(copied.st_mode & 07777, built.st_mode & 07777);
        ASSERT_EQ(built.st_mode & (S_IWGRP | S_IWOTH), 0u) << "the build's library is group- or world-writable";
        QFile list(dirs.ProgramDir() + QStringLiteral("plugin_load.xml"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write("<PlexaExplorer><Plugin><item dll=\"QCL_DisplayWallView.so\" enable=\"true\" rights=\"user\" "
                   "value=\"true\"/></Plugin></PlexaExplorer>");
    }
    void TearDown() override
    {
        frame.reset();
        UnRegisterITVKWndAgent(&agent);
        ResetPluginManagerForTest();
        probes.clear();
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    void CreateFrame()
    {
        frame = std::make_unique<CMainFrame>(L"secret");
        ASSERT_TRUE(frame->Create(dirs.ProgramDir().toStdWString()));
        frame->resize(1440, 900);
        frame->show();
    }
    static std::uint32_t Open(TVK_RECT rect)
    {
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        CREATE_WALL_WND_PARAM p;
        p.oid = e2e::kE2eWall;
        p.window = {e2e::E2eWindow(rect)};
        std::wstring end;
        EXPECT_EQ(CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs), e2e::Master(0));
        return out.empty() || out.front().open.empty() ? 0 : out.front().open.front().handle;
    }
    static bool Connected()
    {
        std::lock_guard<std::mutex> g(ConnectLock());
        return ConnectStatus() == 0;
    }
    // The main view's tab titled `title`, -1 without one.
    int TabIndex(const QString &title) const
    {
        CTVKTabCtrl *tabs = frame->View()->Tabs();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == title)
                return i;
        return -1;
    }
    // The wall canvases the plug-in put into the frame's main view.
    std::vector<QWidget *> CanvasesInView() const
    {
        std::vector<QWidget *> found;
        for (QWidget *w : frame->findChildren<QWidget *>())
            if (IsA(w, "wallview::CTVKWall") && frame->View()->PaneOf(w) != nullptr)
                found.push_back(w);
        return found;
    }
    static std::vector<QWidget *> WindowsOf(QWidget *canvas)
    {
        std::vector<QWidget *> found;
        for (QObject *c : canvas->children())
            if (IsA(c, "wallview::CTVKWnd"))
                found.push_back(static_cast<QWidget *>(c));
        return found;
    }

    IsolatedDirs dirs;
    CPlexaExplorerApp app;
    std::unique_ptr<CMainFrame> frame;
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    SignalAgent agent;
};

TEST_F(WallViewFrameE2E, TheDemoWallIsATabOfTheMainViewWithItsWindows)
{
    // Open on the master before the client's frame exists.
    const std::uint32_t before = Open({1920, 0, 1920, 1080});
    ASSERT_NE(before, 0u);
    ASSERT_NO_FATAL_FAILURE(CreateFrame());

    ASSERT_TRUE(QTest::qWaitFor([&] { return TabIndex("Demo wall") >= 0; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CanvasesInView().size() == 1; }, 15000));
    QWidget *canvas = CanvasesInView().front();
    EXPECT_EQ(canvas->windowTitle(), QStringLiteral("Demo wall"));
    // The tab shows the canvas, fitted into the view.
    CTVKTabCtrl *tabs = frame->View()->Tabs();
    tabs->setCurrentIndex(TabIndex("Demo wall"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->isVisible() && canvas->width() > 0; }, 5000));
    EXPECT_TRUE(frame->View()->isAncestorOf(canvas));

    // The window the master held is loaded with the canvas, over the
    // right-hand unit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowsOf(canvas).size() == 1; }, 15000));
    QWidget *held = WindowsOf(canvas).front();
    EXPECT_GE(held->geometry().center().x(), canvas->width() / 2);

    // One that a second client opens on the left-hand unit arrives pushed.
    const std::uint32_t pushed = Open({0, 0, 1920, 1080});
    ASSERT_NE(pushed, 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowsOf(canvas).size() == 2; }, 15000));
    int left = 0;
    for (QWidget *w : WindowsOf(canvas))
        left += w->geometry().center().x() < canvas->width() / 2 ? 1 : 0;
    EXPECT_EQ(left, 1);
}

} // namespace

namespace {

// The master killed and launched again on its ports: once the client core has
// connected and logged in again, the wall's tab is still there and pushes
// reach its canvas again, which shows what the master holds.
TEST_F(WallViewFrameE2E, AfterTheMasterIsKilledAndLaunchedAgainTheCanvasShowsWhatTheMasterHolds)
{
    const std::uint32_t before = Open({1920, 0, 1920, 1080});
    ASSERT_NE(before, 0u);
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    ASSERT_TRUE(QTest::qWaitFor([&] { return CanvasesInView().size() == 1; }, 15000));
    QWidget *canvas = CanvasesInView().front();
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowsOf(canvas).size() == 1; }, 15000));

    {
        std::lock_guard<std::mutex> g(ConnectLock());
        ConnectStatus() = -1;
    }
    master.Kill();
    probes.clear();
    ASSERT_TRUE(master.Launch()) << master.service->Output();
    // The loss reaches the client core on a network thread: connect again
    // until it no longer answers "already connected".
    const std::wstring address = L"127.0.0.1:" + std::to_wstring(master.port);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            unsigned status = 99;
            Connect2Server(&status, address, 8989);
            return status != unsigned(kAlreadyConnected) || Connected();
        },
        15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Connected(); }, 20000)) << "never connected again";
    MASTER_SYSTEM_INFO reply;
    ASSERT_EQ(Login2Server(e2e::kAdmin, e2e::kAdminPwd, L"e2e", &reply), e2e::Master(0));
    ASSERT_NO_FATAL_FAILURE(ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { (void)QTest::qWaitFor(done, ms); }));

    // The tab and its canvas stayed; a window opened now arrives pushed.
    ASSERT_EQ(CanvasesInView().size(), 1u);
    EXPECT_EQ(CanvasesInView().front(), canvas);
    const std::uint32_t after = Open({0, 0, 1920, 1080});
    ASSERT_NE(after, 0u);
    std::list<TVK_WINDOW> held;
    ASSERT_EQ(EnumWallWndSTL(e2e::kE2eWall, held, -1, e2e::kE2eWaitMs), e2e::Master(0));
    // Each window the master holds shows over its unit, and no other.
    auto halves = [&](const std::vector<QWidget *> &windows) {
        std::multiset<bool> left;
        for (QWidget *w : windows)
            left.insert(w->geometry().center().x() < canvas->width() / 2);
        return left;
    };
    std::multiset<bool> expected;
    bool pushedHeld = false;
    for (const TVK_WINDOW &w : held) {
        expected.insert(w.rect.left < 1920);
        pushedHeld = pushedHeld || w.handle == after;
    }
    ASSERT_TRUE(pushedHeld) << "the master does not hold the window it opened";
    ASSERT_TRUE(QTest::qWaitFor([&] { return halves(WindowsOf(canvas)) == expected; }, 15000))
        << "the master holds " << held.size() << " windows, the canvas shows " << WindowsOf(canvas).size();
}

} // namespace
