// The central-control plug-in's identity and what every folder of it
// shares: its GUID and file, its language texts and descriptor (loaded at
// the first export call; there is no application object). Any thread.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <string>

class QWidget;

namespace centralctl {

inline constexpr wchar_t kModuleName[] = L"QCL_CentralControlSystemPlugin";
inline constexpr wchar_t kPluginFile[] = L"QCL_CentralControlSystemPlugin.so";
// {A3936ACD-C7BA-4BAD-8236-DD75850BC9DA}: descriptor, sender and listener.
inline constexpr GUID kCentralPluginGuid = {
    0xA3936ACD, 0xC7BA, 0x4BAD, {0x82, 0x36, 0xDD, 0x75, 0x85, 0x0B, 0xC9, 0xDA}};

std::wstring LangFolder();
void SetLangFolderForTest(const std::wstring &folder);
void EnsureTexts();
PLUGIN_DATA *Descriptor();
// The module's text of a key; `fallback` when the file has none.
std::wstring Text(const wchar_t *key, const wchar_t *fallback = L"");

// Gives a control its id, also as its object name (tests find "1303").
void SetControlId(QWidget *control, int id);
template <class W> W *Named(W *control, int id)
{
    SetControlId(control, id);
    return control;
}

} // namespace centralctl
