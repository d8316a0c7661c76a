// Hot keys and panes: plug-ins register the key combinations they handle and
// the host's keyboard filter asks the client core to call the handler; a
// plug-in asks the host to add, show, hide or remove its panes through pane
// events on the event bus (the host listens for them).
//
// Any thread may register or look up; callbacks run on the looking-up thread
// outside the registries' lock, so a callback may register further keys.
#pragma once

#include <QSV_CommonHelper/MD5Maker.h> // GUID

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <string>

using HOTKEY_CALLBACK = void (*)(std::uint32_t modifier, std::uint32_t key);

struct COMMON_HOTKEY {
    std::uint32_t modifier = 0; // VK_CONTROL or VK_SHIFT
    std::uint32_t key = 0;
    HOTKEY_CALLBACK callback = nullptr;
};

// One key of a plug-in's table; the texts belong to the plug-in.
class PLEXA_API HOTKEY_DATA {
public:
    virtual ~HOTKEY_DATA();
    std::uint32_t key = 0;
    std::wstring text1;
    std::wstring text2;
    std::wstring text3;
};

struct PLUGIN_HOTKEYS {
    GUID plugin{};
    std::uint32_t modifier = 0;
    std::wstring text;
    std::list<HOTKEY_DATA> keys;
    HOTKEY_CALLBACK callback = nullptr;
};

// The pane events' payload.
struct PANE_PAYLOAD {
    std::uint32_t paneId = 0;
    std::uint32_t value = 0;
};

PLEXA_API void RegisterSupportHotKey_Common(const COMMON_HOTKEY *hotKey);
// Removes every common entry with this callback: a plug-in withdraws its
// keys before it is unloaded, so no entry points into a library that is gone.
PLEXA_API void RemoveSupportHotKeys_Common(HOTKEY_CALLBACK callback);
// Calls the first common entry of this modifier and key.
PLEXA_EXTERN_C void FindCallBackByHotKey_Commom(std::uint32_t modifier, std::uint32_t key);
PLEXA_API void RegisterPluginSupportHotKey(const PLUGIN_HOTKEYS *hotKeys);
// Removes every table registered for this plug-in: a plug-in withdraws its
// keys when it stops, so no key press reaches a library that is gone. Once
// it returns, the plug-in's callback is not called any more by a look-up
// that starts later (one already past the lock may still be running it).
PLEXA_API void UnRegisterPluginSupportHotKey(const GUID &plugin);
// Empties both registries (tests: the registrations otherwise last as long
// as the process, and the first entry of a key wins).
PLEXA_API void ResetHotKeysForTest();
// Only the first registration of the modifier is searched for the key.
PLEXA_EXTERN_C void FindCallBackByHotKey(std::uint32_t modifier, std::uint32_t key);

PLEXA_EXTERN_C void AddPanePlugin(std::uint32_t paneId, std::uint32_t value, GUID plugin);
PLEXA_EXTERN_C void DeletePanePlugin(std::uint32_t paneId, GUID plugin);
PLEXA_EXTERN_C void ShowPanePlugin(std::uint32_t paneId, std::uint32_t show);
// True when the host answered that the pane is visible.
PLEXA_EXTERN_C bool IsPanePluginVisible(std::uint32_t paneId);
