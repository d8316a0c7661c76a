// The distribution-box plug-in's identity and what every folder of it
// shares: its GUID and file, its language texts and descriptor (loaded at
// the first export call; there is no application object). Any thread.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <QString>

#include <string>

class QWidget;

namespace dvsplugin {

inline constexpr wchar_t kModuleName[] = L"QCL_DVSPlugin";
inline constexpr wchar_t kPluginFile[] = L"QCL_DVSPlugin.so";
// {63D34914-F623-4452-8F9A-65DB52ACCCF7}: descriptor, sender and listener.
inline constexpr GUID kDvsPluginGuid = {
    0x63D34914, 0xF623, 0x4452, {0x8F, 0x9A, 0x65, 0xDB, 0x52, 0xAC, 0xCC, 0xF7}};

std::wstring LangFolder();
void SetLangFolderForTest(const std::wstring &folder);
void EnsureTexts();
PLUGIN_DATA *Descriptor();
// The module's text of a key; `fallback` when the file has none.
std::wstring Text(const wchar_t *key, const wchar_t *fallback = L"");
inline QString QText(const wchar_t *key, const wchar_t *fallback) { return QString::fromStdWString(Text(key, fallback)); }
// The language of the result windows.
inline const std::wstring &ResultLanguage()
{
    static const std::wstring language = L"CHS";
    return language;
}

// Gives a control its id, also as its object name (tests find "1303").
void SetControlId(QWidget *control, int id);
template <class W> W *Named(W *control, int id)
{
    SetControlId(control, id);
    return control;
}

} // namespace dvsplugin
