// The plug-in's life: in process (a second main-window event adds the
// button but no pane; after the stop no listener or notifier of the
// plug-in remains), and as the client loads it: the plug-in manager loads
// the built library from a runtime copy's "plugins/" into the wall-view
// test host, which docks the pane hidden at the bottom and keeps button
// 5000 with the skin's picture; the plug-in's own GUID text shows and
// hides the pane.
#include "DvsTestSupport.h"
#include "WallViewTestHost.h"

#include "pane/CodecBoxDlg.h"
#include "pane/DvsModule.h"

#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <plexa_os/AtomicFile.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace dvstest;
using namespace dvsplugin;
namespace fs = std::filesystem;

namespace {

void RaiseMainWndCreated()
{
    MONITOR_EVENT e;
    e.event = &EVENT_MAIN_WND_CREATED;
    InvokeTVKEvent(&e);
}

void RaiseButton(const GUID &event, const std::wstring &pluginId)
{
    TOOLBAR_BUTTON_INFO info;
    info.pluginId = pluginId;
    MONITOR_EVENT e;
    e.event = &event;
    e.in = &info;
    e.inSize = sizeof(info);
    InvokeTVKEvent(&e);
}

class DvsModuleInProcess : public DvsFixture {};

TEST_F(DvsModuleInProcess, OnePaneTheButtonEachTimeAndTheStopLeavesNothing)
{
    CDvsModule &module = CDvsModule::Instance();
    ASSERT_EQ(module.Start(nullptr), 1);
    const int buttons = module.ButtonsAdded(), panes = module.PanesAdded();
    RaiseMainWndCreated();
    ASSERT_NE(module.Pane(), nullptr);
    RaiseMainWndCreated();
    EXPECT_EQ(module.ButtonsAdded(), buttons + 2) << "the button each time";
    EXPECT_EQ(module.PanesAdded(), panes + 1) << "one pane";
    ASSERT_NE(DvsMgr().Notifier(), nullptr);

    module.Stop();
    EXPECT_EQ(module.Pane(), nullptr);
    EXPECT_EQ(DvsMgr().Notifier(), nullptr) << "the notifier is unregistered and gone";
    RaiseMainWndCreated();
    std::wstring mine;
    ConvertUuidToTString(kDvsPluginGuid, mine);
    RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, mine);
    QCoreApplication::processEvents();
    EXPECT_EQ(module.ButtonsAdded(), buttons + 2) << "no listener left behind";
    EXPECT_EQ(module.Pane(), nullptr);
}

class DvsPluginLoaded : public DvsFixture {
protected:
    void SetUp() override
    {
        DvsFixture::SetUp();
        SetBoxes({Box(L"RT_DVS.box1", L"Box 1")});
        char pattern[] = "/tmp/dvs-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "plugins");
        fs::copy_file(DVS_PLUGIN_FILE, dir / "plugins" / "QCL_DVSPlugin.so");
        fs::permissions(dir / "plugins" / "QCL_DVSPlugin.so", fs::perms(0755));
        ASSERT_TRUE(plexa::os::WriteFileAtomic(
            dir / "plugin_load.xml",
            R"(<root><Plugin><item dll="QCL_DVSPlugin.so" rights="user" enable="true" value="true"/></Plugin></root>)"));
        host = std::make_unique<WallViewTestHost>();
        ASSERT_EQ(host->LoadPlugins(dir.wstring() + L"/"), 1);
        ASSERT_TRUE(SpinUntil([&] { return host->Docks().size() == 1; }));
        pane = host->Docks().front();
        for (std::size_t i = 0; i < host->ToolbarButtons().size(); ++i)
            if (host->ToolbarButtons()[i].module == L"QCL_DVSPlugin.so")
                button = static_cast<int>(i);
        ASSERT_GE(button, 0);
    }
    void TearDown() override
    {
        host.reset();
        ResetPluginManagerForTest();
        fs::remove_all(dir);
        DvsFixture::TearDown();
    }
    fs::path dir;
    std::unique_ptr<WallViewTestHost> host;
    QPointer<QWidget> pane;
    int button = -1;
};

TEST_F(DvsPluginLoaded, ThePaneDocksHiddenAtTheBottomAndTheOwnButtonShowsAndHidesIt)
{
    EXPECT_EQ(host->DockAreaOf(pane), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(host->PaneShown(pane)) << "handed over hidden";
    const TestToolbarButton &b = host->ToolbarButtons()[button];
    EXPECT_EQ(b.userData, kDvsToolbarCommand);
    EXPECT_FALSE(b.icon.isNull()) << "the skin maker's dvs.png";
    std::wstring mine;
    ConvertUuidToTString(kDvsPluginGuid, mine);
    RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, L"00000000-0000-0000-0000-000000000001");
    QCoreApplication::processEvents();
    EXPECT_FALSE(host->PaneShown(pane)) << "another plug-in's button";
    RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, mine);
    ASSERT_TRUE(SpinUntil([&] { return host->PaneShown(pane); }));
    RaiseButton(EVENT_TOOLBAR_BUTTON_UP, mine);
    ASSERT_TRUE(SpinUntil([&] { return !host->PaneShown(pane); }));
    host->UnloadPlugins();
    EXPECT_FALSE(pane) << "the pane went with the plug-in";
    RaiseMainWndCreated();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->ToolbarButtons().empty());
}

} // namespace
