// The test host's plug-in side as the plug-in kit reaches it: panes docked
// by their placement, shown and hidden by widget, their visibility answered;
// tool-bar buttons recorded and pressed as the tool bar does.
#include "WallTestSupport.h"
#include "host/WallViewTestHost.h"

#include <QCL_PluginKit/PaneRequests.h>

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include <gtest/gtest.h>

using namespace walltest;

namespace {

// Plays both sides of the event bus by hand: events built on the stack go through InvokeTVKEvent,
// and the tests compare what the host did with what the kit answers. Pane results are polled with
// SpinUntil on the host's own counters before visibility is asked, since a request need not have
// been carried out when the call returns. The tool-bar callbacks all append to g_trace, so that
// one vector holds the order across the button events, the click and the state query. It is
// global, and the tool-bar test clears it before use; g_checked is the state the button will
// report.
const GUID kPlugin = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

std::vector<std::string> g_trace;
int g_checked = 0;

std::int32_t Click(std::int32_t, std::int32_t *, std::int32_t param)
{
    g_trace.push_back("click " + std::to_string(param));
    return 0;
}

std::int32_t State(std::int32_t, std::int32_t *state)
{
    g_trace.push_back("state");
    *state = g_checked;
    return 0;
}

// Serves both button events. The event's GUID picks the prefix, and whatever is not the down event
// is written as "up ".
void OnButton(MONITOR_EVENT *e, void *)
{
    const auto *info = static_cast<const TOOLBAR_BUTTON_INFO *>(e->in);
    g_trace.push_back(std::string(IsEqualGUID(*e->event, EVENT_TOOLBAR_BUTTON_DOWN) ? "down " : "up ") +
                      QString::fromStdWString(info->pluginId).toStdString());
}

// Both panes of the test carry the same paneKey, so it is the widget pointer that tells them apart
// in the checks.
void AddPane(QWidget *w, std::int32_t placement)
{
    PANE_INFO info;
    info.widget = w;
    info.placement = placement;
    info.paneKey = 2000;
    MONITOR_EVENT e;
    e.event = &EVENT_PANE_ADD;
    e.sender = &kPlugin;
    e.in = &info;
    e.inSize = sizeof(info);
    InvokeTVKEvent(&e);
}

class TestHost : public WallFixture {};

TEST_F(TestHost, DocksByPlacementAndShowsAndAnswersByWidget)
{
    WallViewTestHost host;
    QWidget left, hidden;
    left.setWindowTitle(QStringLiteral("Mode"));
    EXPECT_FALSE(pluginkit::IsPluginPaneVisible(&left)) << "not docked yet";
    AddPane(&left, kPaneLeft);
    AddPane(&hidden, kPaneRight | 0x100);
    ASSERT_TRUE(SpinUntil([&] { return host.DockOf(&left) && host.DockOf(&hidden); }));
    EXPECT_EQ(host.DockAreaOf(&left), Qt::LeftDockWidgetArea);
    EXPECT_EQ(host.DockAreaOf(&hidden), Qt::RightDockWidgetArea);
    EXPECT_TRUE(pluginkit::IsPluginPaneVisible(&left));
    EXPECT_FALSE(pluginkit::IsPluginPaneVisible(&hidden)) << "a bit above the low byte: starts hidden";
    EXPECT_FALSE(pluginkit::IsPluginPaneVisible(nullptr));

    pluginkit::ShowPluginPane(&left, false);
    // PaneShows counts requests to hide as well as to show, hence 1 here and 2 after the pane is
    // shown again.
    ASSERT_TRUE(SpinUntil([&] { return host.PaneShows() == 1; }));
    EXPECT_FALSE(pluginkit::IsPluginPaneVisible(&left));
    pluginkit::ShowPluginPane(&left, true);
    ASSERT_TRUE(SpinUntil([&] { return host.PaneShows() == 2; }));
    EXPECT_TRUE(pluginkit::IsPluginPaneVisible(&left));
    // A second addition of the same widget makes no second dock.
    AddPane(&left, kPaneLeft);
    // Three additions are counted (left, hidden, left again) while the docks stay at two.
    ASSERT_TRUE(SpinUntil([&] { return host.PaneAdds() == 3; }));
    EXPECT_EQ(host.Docks().size(), 2u);

    PANE_INFO gone;
    gone.widget = &left;
    MONITOR_EVENT e;
    e.event = &EVENT_PANE_DELETE;
    e.in = &gone;
    e.inSize = sizeof(gone);
    InvokeTVKEvent(&e);
    ASSERT_TRUE(SpinUntil([&] { return host.PaneDeletes() == 1; }));
    EXPECT_EQ(host.DockOf(&left), nullptr);
    EXPECT_FALSE(pluginkit::IsPluginPaneVisible(&left));
    EXPECT_EQ(left.parent(), &host) << "handed back, not deleted";
    // left is a local of this test, so it is taken from the host again and this scope alone ends
    // its life.
    left.setParent(nullptr);
}

TEST_F(TestHost, RecordsButtonsAndPressesThemAsTheToolBarDoes)
{
    WallViewTestHost host;
    g_trace.clear();
    ASSERT_EQ(RegisterMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &kPlugin, &OnButton, nullptr), 0);
    ASSERT_EQ(RegisterMonitorEvent(&EVENT_TOOLBAR_BUTTON_UP, &kPlugin, &OnButton, nullptr), 0);
    TOOLBAR_BUTTON_DESC desc;
    desc.text = L"Mode";
    desc.module = L"QCL_LayoutPlanPlugin.so";
    desc.click = &Click;
    desc.getState = &State;
    desc.clickParam = 7;
    TOOLBAR_BUTTON_ADD add;
    add.desc = &desc;
    MONITOR_EVENT e;
    e.event = &EVENT_TOOLBAR_ADD_BUTTON;
    e.sender = &kPlugin;
    e.in = &add;
    e.inSize = sizeof(add);
    InvokeTVKEvent(&e);
    InvokeTVKEvent(&e); // announced again: the same record
    // The accept-only kind leaves the record as it was: three events end in one button with two
    // announcements.
    add.kind = kToolbarAcceptOnly;
    InvokeTVKEvent(&e);
    ASSERT_EQ(host.ToolbarButtons().size(), 1u);
    const TestToolbarButton &b = host.ToolbarButtons().front();
    // The last eight GUID bytes, 1 to 8, are split two and six, giving 0102-030405060708.
    EXPECT_EQ(b.pluginId, L"12345678-1234-5678-0102-030405060708");
    EXPECT_EQ(b.module, L"QCL_LayoutPlanPlugin.so");
    EXPECT_EQ(b.announcements, 2);
    ASSERT_EQ(host.ToolbarButtonIndex(L"Mode"), 0);
    // Set before the press because the state is asked last; the click returns that answer.
    g_checked = kToolbarStateChecked;
    EXPECT_EQ(host.ClickToolbarButton(0), kToolbarStateChecked);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"down 12345678-1234-5678-0102-030405060708", "click 7",
                                                 "up 12345678-1234-5678-0102-030405060708", "state"}));
    // OnButton writes to a global, so it is unregistered to keep later presses out of the trace.
    RemoveMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &OnButton);
    RemoveMonitorEvent(&EVENT_TOOLBAR_BUTTON_UP, &OnButton);
}

} // namespace
