// A plug-in's language texts and its descriptor: the texts of the module's
// language file, loaded once at the first use (the first export call, as
// there is no application object), and the descriptor the host reads, whose
// name and description are two of those texts (the built-in defaults when
// the file lacks them). The folder is the program's "lang/" unless a test
// set another before the first use. Any thread.
#pragma once

#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <mutex>
#include <string>

namespace pluginkit {

class CPluginTexts {
public:
    CPluginTexts(const GUID &guid, const wchar_t *module, const wchar_t *nameKey, const wchar_t *descriptionKey,
                 std::wstring defaultName, std::wstring defaultDescription);
    CPluginTexts(const CPluginTexts &) = delete;
    CPluginTexts &operator=(const CPluginTexts &) = delete;

    std::wstring LangFolder() const;
    void SetLangFolderForTest(const std::wstring &folder) { m_folder = folder; }
    // Loads the texts and fills the descriptor, once.
    void Ensure();
    PLUGIN_DATA *Descriptor();
    // A text of the module's language file (empty when it has none).
    const std::wstring &Text(const wchar_t *key) const;
    // The text after loading the file; `fallback` when the file has none.
    std::wstring TextOr(const wchar_t *key, const wchar_t *fallback);

private:
    const wchar_t *m_module;
    const wchar_t *m_nameKey;
    const wchar_t *m_descriptionKey;
    std::wstring m_name, m_description, m_folder;
    PLUGIN_DATA m_descriptor;
    std::once_flag m_once;
};

} // namespace pluginkit
