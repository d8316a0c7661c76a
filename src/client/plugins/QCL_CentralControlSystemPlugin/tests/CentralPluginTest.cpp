// The plug-in's life: in process (pushed states before the pane exists are
// dropped, a second main-window event adds the button but no pane, after
// the stop no listener or notifier of the plug-in remains), and as the
// client loads it: the plug-in manager loads the built library from a
// runtime copy's "plugins/" into the wall-view test host, which docks the
// pane hidden at the bottom and keeps button 6000; only this plug-in's
// exact GUID text shows or hides the pane.
#include "CentralTestSupport.h"
#include "PluginLoadedInHost.h"

#include "pane/CentralControlSystemDlg.h"
#include "pane/CentralModule.h"

#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PluginKit/ResourceNotifier.h>

#include <gtest/gtest.h>


using namespace centraltest;
using namespace centralctl;

namespace {

void RaiseCentralState(const std::wstring &hostId)
{
    auto m = std::make_shared<MSG_RESOURCE>(0x1010A);
    m->resource = Host(hostId, L"pushed");
    TVKMSG_LIST list{m};
    MONITOR_EVENT e;
    e.event = &EVENT_CENTRAL_CONTROL;
    e.in = &list;
    e.inSize = static_cast<std::int32_t>(sizeof list);
    InvokeTVKEvent(&e);
}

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

class CentralModuleInProcess : public CentralFixture {};

TEST_F(CentralModuleInProcess, StatesBeforeThePaneAreDroppedAndTheStopLeavesNothing)
{
    CCentralModule &module = CCentralModule::Instance();
    ASSERT_EQ(module.Start(nullptr), 1);
    const int posted = module.StatesPosted();
    RaiseCentralState(L"RT_CREATOR.a");
    EXPECT_EQ(module.StatesPosted(), posted) << "no pane: dropped";

    const int buttons = module.ButtonsAdded(), panes = module.PanesAdded();
    RaiseMainWndCreated();
    ASSERT_NE(module.Pane(), nullptr);
    RaiseMainWndCreated();
    EXPECT_EQ(module.ButtonsAdded(), buttons + 2) << "the button each time";
    EXPECT_EQ(module.PanesAdded(), panes + 1) << "one pane";
    ASSERT_NE(CentralMgr().Notifier(), nullptr);

    RaiseCentralState(L"RT_CREATOR.a");
    EXPECT_EQ(module.StatesPosted(), posted + 1);

    module.Stop();
    EXPECT_EQ(module.Pane(), nullptr);
    EXPECT_EQ(CentralMgr().Notifier(), nullptr) << "the notifier is unregistered and gone";
    // A listener left behind would count these.
    RaiseCentralState(L"RT_CREATOR.a");
    RaiseMainWndCreated();
    std::wstring mine;
    ConvertUuidToTString(kCentralPluginGuid, mine);
    RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, mine);
    QCoreApplication::processEvents();
    EXPECT_EQ(module.StatesPosted(), posted + 1);
    EXPECT_EQ(module.ButtonsAdded(), buttons + 2);
    EXPECT_EQ(module.Pane(), nullptr);
}

class CentralPluginLoaded : public PluginLoadedInHost<CentralFixture> {
protected:
    void SetUp() override
    {
        CentralFixture::SetUp();
        SetHosts({Host(L"RT_CREATOR.room1", L"Room 1")});
        ASSERT_NO_FATAL_FAILURE(LoadIntoHost(CENTRAL_PLUGIN_FILE, "QCL_CentralControlSystemPlugin.so"));
    }
};

TEST_F(CentralPluginLoaded, ThePaneDocksHiddenAtTheBottomOnceAndTheButtonComesAgain)
{
    EXPECT_EQ(host->DockAreaOf(pane), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(host->PaneShown(pane)) << "handed over hidden";
    const TestToolbarButton &b = host->ToolbarButtons()[button];
    EXPECT_EQ(b.userData, kCentralToolbarCommand);
    EXPECT_FALSE(b.icon.isNull()) << "the skin maker's centralcontrol.png";
    EXPECT_EQ(b.announcements, 1);
    OnMainWndCreate(host.get(), nullptr, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->Docks().size(), 1u) << "no second pane";
    EXPECT_EQ(host->ToolbarButtons()[button].announcements, 2) << "the button again";
}

TEST_F(CentralPluginLoaded, OnlyThisPluginsExactGuidTextShowsAndHidesThePane)
{
    std::wstring mine;
    ConvertUuidToTString(kCentralPluginGuid, mine);
    const std::wstring lower = QString::fromStdWString(mine).toLower().toStdWString();
    const int shows = host->PaneShows();
    for (const std::wstring &other : {lower, L"{" + mine + L"}", std::wstring(L"00000000-0000-0000-0000-000000000001")}) {
        RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, other);
        QCoreApplication::processEvents();
        EXPECT_EQ(host->PaneShows(), shows) << QString::fromStdWString(other).toStdString();
        EXPECT_FALSE(host->PaneShown(pane));
    }
    RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, mine);
    ASSERT_TRUE(SpinUntil([&] { return host->PaneShown(pane); }));
    EXPECT_EQ(host->ToolbarButtons()[button].announcements, 2) << "a press announces the button again";
    RaiseButton(EVENT_TOOLBAR_BUTTON_UP, mine);
    ASSERT_TRUE(SpinUntil([&] { return !host->PaneShown(pane); }));
}

TEST_F(CentralPluginLoaded, AfterUnloadNothingOfThePluginIsCalled)
{
    host->UnloadPlugins();
    EXPECT_FALSE(pane) << "the pane went with the plug-in";
    // A listener left behind would call into the unloaded library here.
    RaiseCentralState(L"RT_CREATOR.room1");
    OnMainWndCreate(host.get(), nullptr, nullptr);
    std::wstring mine;
    ConvertUuidToTString(kCentralPluginGuid, mine);
    RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, mine);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->ToolbarButtons().empty());
}

} // namespace
