// Hot-key registries and pane events.
#include <QCL_PlexaExplorerHelper/HotKeys.h>

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include <mutex>

namespace {

std::mutex g_lock; // both registries
std::list<COMMON_HOTKEY> g_common;
std::list<PLUGIN_HOTKEYS> g_plugins;

void RaisePane(const GUID &event, const GUID *sender, PANE_PAYLOAD *in, PANE_PAYLOAD *out)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.sender = sender;
    e.in = in;
    e.inSize = in ? 4 : 0;
    e.out = out;
    e.outSize = out ? 4 : 0;
    InvokeTVKEvent(&e);
}

} // namespace

HOTKEY_DATA::~HOTKEY_DATA() = default;

void RegisterSupportHotKey_Common(const COMMON_HOTKEY *hotKey)
{
    if (!hotKey)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    g_common.push_back(*hotKey);
}

void RemoveSupportHotKeys_Common(HOTKEY_CALLBACK callback)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_common.remove_if([callback](const COMMON_HOTKEY &k) { return k.callback == callback; });
}

void ResetHotKeysForTest()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_common.clear();
    g_plugins.clear();
}

void FindCallBackByHotKey_Commom(std::uint32_t modifier, std::uint32_t key)
{
    HOTKEY_CALLBACK callback = nullptr;
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (const COMMON_HOTKEY &h : g_common)
            if (h.modifier == modifier && h.key == key) {
                callback = h.callback;
                break;
            }
    }
    if (callback)
        callback(modifier, key);
}

void RegisterPluginSupportHotKey(const PLUGIN_HOTKEYS *hotKeys)
{
    if (!hotKeys)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    g_plugins.push_back(*hotKeys);
}

void UnRegisterPluginSupportHotKey(const GUID &plugin)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_plugins.remove_if([&plugin](const PLUGIN_HOTKEYS &p) { return IsEqualGUID(p.plugin, plugin); });
}

void FindCallBackByHotKey(std::uint32_t modifier, std::uint32_t key)
{
    HOTKEY_CALLBACK callback = nullptr;
    {
        std::lock_guard<std::mutex> g(g_lock);
        for (const PLUGIN_HOTKEYS &p : g_plugins) {
            if (p.modifier != modifier)
                continue;
            for (const HOTKEY_DATA &d : p.keys)
                if (d.key == key) {
                    callback = p.callback;
                    break;
                }
            break; // only the first registration of the modifier
        }
    }
    if (callback)
        callback(modifier, key);
}

void AddPanePlugin(std::uint32_t paneId, std::uint32_t value, GUID plugin)
{
    PANE_PAYLOAD payload{paneId, value};
    RaisePane(EVENT_PANE_ADD, &plugin, &payload, nullptr);
}

void DeletePanePlugin(std::uint32_t paneId, GUID plugin)
{
    PANE_PAYLOAD payload{paneId, 0};
    RaisePane(EVENT_PANE_DELETE, &plugin, &payload, nullptr);
}

void ShowPanePlugin(std::uint32_t paneId, std::uint32_t show)
{
    PANE_PAYLOAD payload{paneId, show ? 1u : 0u};
    RaisePane(EVENT_PANE_SHOW, nullptr, &payload, nullptr);
}

bool IsPanePluginVisible(std::uint32_t paneId)
{
    PANE_PAYLOAD payload{paneId, 0};
    RaisePane(EVENT_PANE_IS_VISIBLE, nullptr, nullptr, &payload);
    return payload.value != 0;
}
