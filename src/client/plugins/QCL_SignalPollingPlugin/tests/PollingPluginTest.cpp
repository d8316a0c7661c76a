// The plug-in as the client loads it: the plug-in manager loads the built
// library from a runtime copy's "plugins/" into the wall-view test host,
// which docks the pane hidden at the bottom and keeps button 5003 (the skin
// maker's picture), announced checked exactly while the pane shows; after
// the unload no listener, agent or drop handler of the library is left.
#include "PollingTestSupport.h"
#include "PluginLoadedInHost.h"

#include "pane/PollingModule.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>

#include <shared_mutex>

using namespace polltest;

namespace {

class PollingPluginLoaded : public PluginLoadedInHost<PollingFixture> {
protected:
    void SetUp() override
    {
        PollingFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadIntoHost(POLLING_PLUGIN_FILE, "QCL_SignalPollingPlugin.so", true));
    }
};

TEST_F(PollingPluginLoaded, DockedHiddenAtTheBottomWithItsButtonCheckedWhileShown)
{
    EXPECT_EQ(host->DockAreaOf(pane), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(host->PaneShown(pane)) << "handed over hidden";
    const TestToolbarButton &b = host->ToolbarButtons()[button];
    EXPECT_EQ(b.userData, pollplugin::kPollingToolbarCommand);
    EXPECT_EQ(b.position, pollplugin::kPollingToolbarPosition);
    EXPECT_FALSE(b.icon.isNull()) << "the skin maker's signalpoll.png";
    EXPECT_EQ(host->ToolbarButtonState(button) & 2, 0);
    host->RaiseToolbarEvent(button, EVENT_TOOLBAR_BUTTON_DOWN);
    ASSERT_TRUE(SpinUntil([&] { return host->PaneShown(pane); }));
    EXPECT_EQ(host->ToolbarButtonState(button) & 2, 2) << "checked while the pane shows";
    // Announced again while shown: the record says checked.
    OnMainWndCreate(host.get(), nullptr, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->Docks().size(), 1u) << "no second pane";
    EXPECT_EQ(host->ToolbarButtons()[button].state & 2, 2);
    host->RaiseToolbarEvent(button, EVENT_TOOLBAR_BUTTON_UP);
    ASSERT_TRUE(SpinUntil([&] { return !host->PaneShown(pane); }));
    EXPECT_EQ(host->ToolbarButtonState(button) & 2, 0);
}

TEST_F(PollingPluginLoaded, AfterTheUnloadNothingOfThePluginIsLeft)
{
    host->UnloadPlugins();
    EXPECT_FALSE(pane) << "the pane went with the plug-in";
    auto storage = GetWndAgentStorage(RT_SIGNALPOLL);
    {
        std::shared_lock<std::shared_mutex> g(storage->agentLock);
        EXPECT_EQ(storage->agent, nullptr) << "the window agent is unregistered";
    }
    // A listener left behind would call into the unloaded library here.
    OnMainWndCreate(host.get(), nullptr, nullptr);
    TOOLBAR_BUTTON_INFO info;
    ConvertUuidToTString(pollplugin::kPollingPluginGuid, info.pluginId);
    MONITOR_EVENT e;
    e.event = &EVENT_TOOLBAR_BUTTON_DOWN;
    e.in = &info;
    e.inSize = sizeof(info);
    InvokeTVKEvent(&e);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->ToolbarButtons().empty());
}

} // namespace
