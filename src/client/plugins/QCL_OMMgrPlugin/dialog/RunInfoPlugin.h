// The run-information plug-in's identity and texts: its GUID and file, its
// language texts and descriptor (loaded at the first export call; there is
// no application object). Any thread.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <string>

namespace ommgr {

inline constexpr wchar_t kModuleName[] = L"QCL_OMMgrPlugin";
inline constexpr wchar_t kPluginFile[] = L"QCL_OMMgrPlugin.so";
// {679AA4E7-D577-4384-B9D0-F13EEDEBE19F}: descriptor, listener and sender.
inline constexpr GUID kRunInfoPluginGuid = {
    0x679AA4E7, 0xD577, 0x4384, {0xB9, 0xD0, 0xF1, 0x3E, 0xED, 0xEB, 0xE1, 0x9F}};

void SetLangFolderForTest(const std::wstring &folder);
void EnsureTexts();
PLUGIN_DATA *Descriptor();
// The module's text of a key; `fallback` when the file has none.
std::wstring Text(const wchar_t *key, const wchar_t *fallback = L"");

} // namespace ommgr
