// The matrix plug-in's identity and what every folder of it shares: its
// GUID and file, its language texts and descriptor (loaded at the first
// export call; there is no application object). Any thread.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <QString>

#include <string>

namespace matrixplugin {

inline constexpr wchar_t kModuleName[] = L"QCL_MatrixPlugin";
inline constexpr wchar_t kPluginFile[] = L"QCL_MatrixPlugin.so";
// {2B5239DF-88AE-4DA4-9ECB-040B09110EDC}: descriptor, sender and listener.
inline constexpr GUID kMatrixPluginGuid = {
    0x2B5239DF, 0x88AE, 0x4DA4, {0x9E, 0xCB, 0x04, 0x0B, 0x09, 0x11, 0x0E, 0xDC}};

void SetLangFolderForTest(const std::wstring &folder);
void EnsureTexts();
PLUGIN_DATA *Descriptor();
// The module's text of a key; `fallback` when the file has none.
std::wstring Text(const wchar_t *key, const wchar_t *fallback = L"");
inline QString QText(const wchar_t *key, const wchar_t *fallback) { return QString::fromStdWString(Text(key, fallback)); }
// The language of the result windows.
const std::wstring &ResultLanguage();

} // namespace matrixplugin
