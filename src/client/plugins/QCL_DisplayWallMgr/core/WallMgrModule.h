// The wall manager plug-in's module: its identity and texts, what it makes
// at its first start (clipboard formats, the default wall record, the
// custom-resolution display-unit models), the start and stop of the plug-in
// (event subscriptions, the wall notifier, the manager) and the one event
// callback. Texts and the descriptor are loaded at the first export call;
// there is no application object. GUI thread only, except Descriptor.
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WALL_RESOURCE;

namespace wallmgr {

inline constexpr wchar_t kModuleName[] = L"QCL_DisplayWallMgr";
// The names the plug-in answers to in a plug-in command's "dst": its file as
// it lies in plugins/, and the name plug-ins of the design's form send.
inline constexpr wchar_t kPluginFile[] = L"QCL_DisplayWallMgr.so";
inline constexpr wchar_t kPluginFileDesign[] = L"QCL_DisplayWallMgr.dll";
// {368C3E5D-B5B4-4B49-9EB9-75BBC57B00D0}: the descriptor's, the listener's
// and the sender's of every event the plug-in raises.
inline constexpr GUID kWallMgrPluginGuid = {
    0x368C3E5D, 0xB5B4, 0x4B49, {0x9E, 0xB9, 0x75, 0xBB, 0xC5, 0x7B, 0x00, 0xD0}};

// The folder of the language files, with its trailing separator: the
// program's "lang/" unless a test set another before the first text.
std::wstring LangFolder();
void SetLangFolderForTest(const std::wstring &folder);
// Loads the module's texts and fills the descriptor, once per process.
void EnsureTexts();
// A text of the module's language file (empty when it has none).
const std::wstring &Text(const wchar_t *key);
// The text of the key, or `fallback` when the language file has none.
std::wstring TextOr(const wchar_t *key, const wchar_t *fallback);

PLUGIN_DATA *Descriptor();
// 1 once started.
std::int32_t Start(const EXPLORER_HOST_INFO *host);
// Withdraws every subscription and the notifier (no plug-in code runs for
// them afterwards), then destroys the manager and its windows.
void Stop();
bool Started();

// The drag formats other plug-ins offer resources in (registered at the
// first start; 0 before).
std::uint16_t DragFormat1();
std::uint16_t DragFormat2();
// The record a new wall's configuration starts from.
const std::shared_ptr<WALL_RESOURCE> &DefaultWall();
// The display-unit models whose unit resolution the operator sets.
const std::vector<std::wstring> &CustomResolutionModels();

// The event callback (public for the tests' counts: see CallbackCount).
void OnPluginEvent(MONITOR_EVENT *event, void *context);
int CallbackCount();

} // namespace wallmgr
