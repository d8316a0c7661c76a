// A plug-in's texts and descriptor (see PluginTexts.h).
#include <QCL_PluginKit/PluginTexts.h>

#include <QCL_LanguageHelper/LanguageHelper.h>

namespace pluginkit {

CPluginTexts::CPluginTexts(const GUID &guid, const wchar_t *module, const wchar_t *nameKey,
                           const wchar_t *descriptionKey, std::wstring defaultName, std::wstring defaultDescription)
    : m_module(module), m_nameKey(nameKey), m_descriptionKey(descriptionKey), m_name(std::move(defaultName)),
      m_description(std::move(defaultDescription)), m_descriptor{guid, nullptr, nullptr, 1, 0}
{
    m_descriptor.name = m_name.c_str();
    m_descriptor.description = m_description.c_str();
}

std::wstring CPluginTexts::LangFolder() const { return m_folder.empty() ? getLangPath() : m_folder; }

void CPluginTexts::Ensure()
{
    std::call_once(m_once, [this] {
        LoadLangDesc(LangFolder(), m_module);
        if (const std::wstring &name = getLangDesc(m_module, m_nameKey); !name.empty())
            m_name = name;
        if (const std::wstring &description = getLangDesc(m_module, m_descriptionKey); !description.empty())
            m_description = description;
        m_descriptor.name = m_name.c_str();
        m_descriptor.description = m_description.c_str();
    });
}

PLUGIN_DATA *CPluginTexts::Descriptor()
{
    Ensure();
    return &m_descriptor;
}

const std::wstring &CPluginTexts::Text(const wchar_t *key) const { return getLangDesc(m_module, key); }

std::wstring CPluginTexts::TextOr(const wchar_t *key, const wchar_t *fallback)
{
    Ensure();
    const std::wstring &text = Text(key);
    return text.empty() ? std::wstring(fallback ? fallback : L"") : text;
}

} // namespace pluginkit
