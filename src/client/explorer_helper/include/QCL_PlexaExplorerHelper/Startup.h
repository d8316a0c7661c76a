// The client core's life in a client process and its module names.
//
// The host calls InitTVKExplorerHelper once at start-up, before login, and
// UninitTVKExplorerHelper once at exit, both on its main thread while no
// plug-in is loaded. Init loads the result and warning-code texts for the UI
// language and subscribes the local resource store's listeners on the event
// bus, and creates the resource image cache; Uninit removes the listeners,
// empties the store and destroys the cache. A second Init reloads the texts,
// keeps the subscriptions and replaces the cache.
#pragma once

#include <QSV_CommonHelper/MD5Maker.h> // GUID

#include <platform/export.h>

#include <string>

// The listener GUID under which the client core subscribes its own listeners.
inline constexpr GUID CORE_LISTENER_GUID = {
    0xE4F6A165, 0x9F3B, 0x40B6, {0xB4, 0x3C, 0xF5, 0xF2, 0x0F, 0x50, 0xF4, 0x04}};

PLEXA_EXTERN_C void InitTVKExplorerHelper();
PLEXA_EXTERN_C void UninitTVKExplorerHelper();

// The module's file name without its folder and last extension (a name
// without an extension is kept whole); module null: the program. out stays
// unchanged when the module's path cannot be read.
PLEXA_EXTERN_C void GetModuleName(void *module, std::wstring &out);
// The module's folder with its trailing separator; out unchanged on failure.
PLEXA_EXTERN_C void GetModuleFilePath(void *module, std::wstring &out);

// The module name of the running program, under which its language texts
// are filed.
PLEXA_API const std::wstring &ProgramModuleName();
// The resource type's name (ResourceType2Str) in the program's language
// texts; without a text the name itself, "Unknown" for type 0.
PLEXA_API std::wstring DeviceType2LocalStr(const int &type);

// What the host program exports for the client core, looked up by name on
// the program. GetSceneId: copies the scene the program runs in when out is
// given; true when it runs inside a scene.
using GetSceneIdFn = bool (*)(std::wstring *out);
