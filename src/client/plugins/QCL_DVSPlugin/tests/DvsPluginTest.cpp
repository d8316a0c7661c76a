// The plug-in's life: in process (a second main-window event adds the
// button but no pane; after the stop no listener or notifier of the
// plug-in remains), and as the client loads it: the plug-in manager loads
// the built library from a runtime copy's "plugins/" into the wall-view
// test host, which docks the pane hidden at the bottom and keeps button
// 5000 with the skin's picture; the plug-in's own GUID text shows and
// hides the pane.
#include "DvsTestSupport.h"
#include "PluginLoadedInHost.h"

#include "pane/CodecBoxDlg.h"
#include "pane/DvsModule.h"

#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PluginKit/ResourceNotifier.h>

#include <gtest/gtest.h>


using namespace dvstest;
using namespace dvsplugin;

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

class DvsPluginLoaded : public PluginLoadedInHost<DvsFixture> {
protected:
    void SetUp() override
    {
        DvsFixture::SetUp();
        SetBoxes({Box(L"RT_DVS.box1", L"Box 1")});
        ASSERT_NO_FATAL_FAILURE(LoadIntoHost(DVS_PLUGIN_FILE, "QCL_DVSPlugin.so"));
    }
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
