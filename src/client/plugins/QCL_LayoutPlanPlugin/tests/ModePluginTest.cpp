// The plug-in as the client loads it: the plug-in manager loads the built
// library from a runtime copy's "plugins/" into the test host, which docks
// the "Mode" pane at the left and keeps the "Mode" tile; the tile's events,
// its state callback, a second main-window event, and nothing of the
// plug-in called after it stopped.
#include "ModeTestSupport.h"
#include "WallViewTestHost.h"

#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <plexa_os/AtomicFile.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace modetest;
namespace fs = std::filesystem;

namespace {

// Gives each test a runtime folder of its own and a host in which the plug-in is already loaded,
// its pane docked and its tile found. SetUp's steps build on each other: the folder must be filled
// before LoadPlugins, and the pane and the tile's index can be taken only once the dock has
// appeared.
class ModePlugin : public ModeFixture {
protected:
    void SetUp() override
    {
        ModeFixture::SetUp();
        FillModes();
        // Hot keys are held outside the fixture, so they are cleared before and after each test to
        // keep one test's keys out of the next.
        ResetHotKeysForTest();
        // mkdtemp replaces the six X in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/layoutplan-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "plugins");
        // The copy's file name has to match the dll attribute written to plugin_load.xml below;
        // the first test also expects it as the tile's module name.
        fs::copy_file(LAYOUTPLAN_PLUGIN_FILE, dir / "plugins" / "QCL_LayoutPlanPlugin.so");
        fs::permissions(dir / "plugins" / "QCL_LayoutPlanPlugin.so", fs::perms(0755));
        ASSERT_TRUE(plexa::os::WriteFileAtomic(
            dir / "plugin_load.xml",
            R"(<root><Plugin><item dll="QCL_LayoutPlanPlugin.so" rights="user" enable="true" value="true"/></Plugin></root>)"));
        host = std::make_unique<WallViewTestHost>();
        ASSERT_EQ(host->LoadPlugins(dir.wstring() + L"/"), 1);
        // The dock may appear only while events are processed, so front() is read after the wait
        // has seen exactly one dock.
        ASSERT_TRUE(SpinUntil([&] { return host->Docks().size() == 1; }));
        pane = host->Docks().front();
        tile = host->ToolbarButtonIndex(L"Mode");
        ASSERT_GE(tile, 0);
    }
    void TearDown() override
    {
        // The host goes first, while the plug-in manager's state and the copied library are still
        // there. GoogleTest runs TearDown after a failed SetUp too, so host may still be null
        // here, which reset() accepts.
        host.reset();
        ResetPluginManagerForTest();
        ResetHotKeysForTest();
        fs::remove_all(dir);
        ModeFixture::TearDown();
    }
    // The event carries pointers to the local info and to the caller's GUID, valid only until this
    // call returns.
    void RaiseTile(const GUID &event, const std::wstring &pluginId)
    {
        TOOLBAR_BUTTON_INFO info;
        info.pluginId = pluginId;
        info.text = L"Mode";
        MONITOR_EVENT e;
        e.event = &event;
        e.in = &info;
        e.inSize = sizeof(info);
        InvokeTVKEvent(&e);
    }
    // Waits for an exact running count that rises on hiding as well as on showing: from n, a
    // release gives n + 1 and the next press n + 2.
    bool Settle(int shows)
    {
        return SpinUntil([&] { return host->PaneShows() == shows; });
    }
    fs::path dir;
    std::unique_ptr<WallViewTestHost> host;
    // Turns null when the widget is destroyed, which lets the last test check the pane's end
    // without touching freed memory.
    QPointer<QWidget> pane;
    // The tests index ToolbarButtons() with this unchecked, so SetUp fails on a negative value.
    int tile = -1;
};

TEST_F(ModePlugin, ThePaneDocksAtTheLeftOnceAndTheTileIsAnnouncedAgain)
{
    EXPECT_EQ(host->DockAreaOf(pane), Qt::LeftDockWidgetArea);
    EXPECT_EQ(host->ToolbarButtons()[tile].module, L"QCL_LayoutPlanPlugin.so");
    EXPECT_FALSE(host->ToolbarButtons()[tile].icon.isNull());
    EXPECT_EQ(host->ToolbarButtons()[tile].announcements, 1);
    EXPECT_TRUE(host->OptionPages().size() == 1);
    // Repeats the main-window event for the same host; queued work is then run, so that a late
    // second dock would be counted.
    OnMainWndCreate(host.get(), nullptr, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->Docks().size(), 1u) << "no second pane";
    EXPECT_EQ(host->ToolbarButtons()[tile].announcements, 2) << "the tile again";
}

TEST_F(ModePlugin, TileEventsOfThisPluginOnlyShowAndHideThePane)
{
    std::wstring mine;
    ConvertUuidToTString(modeplugin::kModePluginGuid, mine);
    const std::wstring lower = QString::fromStdWString(mine).toLower().toStdWString();
    int shows = host->PaneShows();
    // The id is compared as exact text: the plug-in's own GUID in lower case or in braces counts
    // as foreign, just like another GUID. No change is expected, so the events are run once
    // instead of waiting for a count.
    for (const std::wstring &other : {lower, L"{" + mine + L"}", std::wstring(L"00000000-0000-0000-0000-000000000001")}) {
        RaiseTile(EVENT_TOOLBAR_BUTTON_UP, other);
        QCoreApplication::processEvents();
        EXPECT_EQ(host->PaneShows(), shows) << QString::fromStdWString(other).toStdString();
        EXPECT_TRUE(host->PaneShown(pane));
    }
    RaiseTile(EVENT_TOOLBAR_BUTTON_UP, mine);
    ASSERT_TRUE(Settle(++shows));
    EXPECT_FALSE(host->PaneShown(pane)) << "release hides";
    RaiseTile(EVENT_TOOLBAR_BUTTON_DOWN, mine);
    ASSERT_TRUE(Settle(++shows));
    EXPECT_TRUE(host->PaneShown(pane)) << "press shows";
    EXPECT_TRUE(pane) << "the pane stays alive";
}

TEST_F(ModePlugin, TheStateCallbackSetsBitTwoOnlyForAVisiblePane)
{
    TestToolbarButton b = host->ToolbarButtons()[tile];
    ASSERT_TRUE(b.getState);
    // The callback edits the host's bits in place: 0x9 goes in and must come back as 0x9 plus the
    // checked bit.
    std::int32_t state = 0x1 | 0x8;
    b.getState(b.userData, &state); // the id the host hands back: the plug-in's own
    EXPECT_EQ(state, 0x1 | 0x8 | kToolbarStateChecked);
    // Hidden through Qt and not by a tile event, so the callback has to follow the dock's real
    // visibility.
    host->DockOf(pane)->hide();
    state = 0x1 | kToolbarStateChecked;
    b.getState(b.userData, &state);
    EXPECT_EQ(state, 0x1) << "cleared, the other bits left";
    // The click toggles.
    const int shows = host->PaneShows();
    host->ClickToolbarButton(tile);
    // The press shows, the click toggles the hidden pane (shown), the release hides.
    ASSERT_TRUE(Settle(shows + 3));
    EXPECT_FALSE(host->PaneShown(pane));
}

TEST_F(ModePlugin, AfterStopNothingOfThePluginIsCalled)
{
    host->UnloadPlugins();
    EXPECT_FALSE(pane) << "the pane went with the plug-in";
    // A registration left behind would call into the unloaded library here.
    FindCallBackByHotKey(17, 116);
    // The host outlives the plug-in and is offered again; the empty lists checked at the end show
    // that nothing registered itself anew.
    OnMainWndCreate(host.get(), nullptr, nullptr);
    std::wstring mine;
    ConvertUuidToTString(modeplugin::kModePluginGuid, mine);
    RaiseTile(EVENT_TOOLBAR_BUTTON_DOWN, mine);
    SAVE_MODE_REQUEST request;
    request.groupId = L"RT_MODE.ROOT.ID";
    InvokeTVKEvent2(&EVENT_SAVE_MODE_REQUEST, &request, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->ToolbarButtons().empty());
    EXPECT_TRUE(host->OptionPages().empty());
}

} // namespace
