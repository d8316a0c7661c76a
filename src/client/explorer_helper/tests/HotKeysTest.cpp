// Hot-key registries and pane events.
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::string> g_calls;

template <int Id> void Handler(std::uint32_t modifier, std::uint32_t key)
{
    g_calls.push_back(std::to_string(Id) + ":" + std::to_string(modifier) + "+" + std::to_string(key));
}

TEST(HotKeys, FirstRegistrationOfAModifierAnswers)
{
    g_calls.clear();
    COMMON_HOTKEY left{VK_CONTROL, 0x25, &Handler<1>}, again{VK_CONTROL, 0x25, &Handler<2>};
    RegisterSupportHotKey_Common(&left);
    RegisterSupportHotKey_Common(&again);
    RegisterSupportHotKey_Common(nullptr);
    FindCallBackByHotKey_Commom(VK_CONTROL, 0x25);
    FindCallBackByHotKey_Commom(VK_SHIFT, 0x25);

    PLUGIN_HOTKEYS first, second;
    first.modifier = second.modifier = VK_CONTROL;
    first.callback = &Handler<3>;
    second.callback = &Handler<4>;
    first.keys.emplace_back().key = 0x70;  // F1
    second.keys.emplace_back().key = 0x71; // F2, never reached with Ctrl
    RegisterPluginSupportHotKey(&first);
    RegisterPluginSupportHotKey(&second);
    FindCallBackByHotKey(VK_CONTROL, 0x70);
    FindCallBackByHotKey(VK_CONTROL, 0x71);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"1:17+37", "3:17+112"}));
}

TEST(HotKeys, AWithdrawnTableIsCalledNoMore)
{
    ResetHotKeysForTest();
    g_calls.clear();
    const GUID mine{0x11, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}}, other{0x22, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    PLUGIN_HOTKEYS a, b;
    a.plugin = mine;
    b.plugin = other;
    a.modifier = VK_CONTROL;
    b.modifier = VK_SHIFT;
    a.callback = &Handler<5>;
    b.callback = &Handler<6>;
    a.keys.emplace_back().key = 0x74; // F5
    b.keys.emplace_back().key = 0x74;
    RegisterPluginSupportHotKey(&a);
    RegisterPluginSupportHotKey(&b);
    FindCallBackByHotKey(VK_CONTROL, 0x74);
    UnRegisterPluginSupportHotKey(mine);
    FindCallBackByHotKey(VK_CONTROL, 0x74); // nothing: the table went
    FindCallBackByHotKey(VK_SHIFT, 0x74);   // the other plug-in's stays
    UnRegisterPluginSupportHotKey(mine);    // twice: harmless
    EXPECT_EQ(g_calls, (std::vector<std::string>{"5:17+116", "6:16+116"}));
    ResetHotKeysForTest();
}

PANE_PAYLOAD g_seen;

TEST(Panes, EventsCarryThePayload)
{
    InitEventManager();
    const GUID host{0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_FALSE(IsPanePluginVisible(5)); // nobody answers
    auto onShow = [](MONITOR_EVENT *e, void *) { g_seen = *static_cast<PANE_PAYLOAD *>(e->in); };
    auto onVisible = [](MONITOR_EVENT *e, void *) {
        auto *p = static_cast<PANE_PAYLOAD *>(e->out);
        p->value = p->paneId == 5 ? 1 : 0;
    };
    ASSERT_EQ(RegisterMonitorEvent(&EVENT_PANE_SHOW, &host, onShow, nullptr), 0);
    ASSERT_EQ(RegisterMonitorEvent(&EVENT_PANE_IS_VISIBLE, &host, onVisible, nullptr), 0);
    ShowPanePlugin(9, 2);
    EXPECT_EQ(g_seen.paneId, 9u);
    EXPECT_EQ(g_seen.value, 1u);
    EXPECT_TRUE(IsPanePluginVisible(5));
    EXPECT_FALSE(IsPanePluginVisible(6));
    UnInitEventManager();
}

} // namespace
