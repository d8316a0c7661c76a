// The plug-ins' language-dependent files.
#include <QCL_PluginKit/LangFiles.h>

#include <pugixml.hpp>

#include <cwctype>
#include <filesystem>
#include <system_error>

namespace pluginkit {

bool SameTextNoCase(const std::wstring &a, const std::wstring &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

const wchar_t *LanguageFileCode(const std::wstring &uiLanguage)
{
    return SameTextNoCase(uiLanguage, L"chs") ? L"chs" : SameTextNoCase(uiLanguage, L"cht") ? L"cht" : L"en";
}

bool ReadLangItems(const std::wstring &path, const char *list,
                   const std::function<void(const std::wstring &oid, const std::wstring &name)> &item)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec))
        return false;
    pugi::xml_document doc;
    if (!doc.load_file(std::filesystem::path(path).c_str()))
        return false;
    const pugi::xml_node root = doc.document_element();
    (void)root.attribute("version").as_int(); // kept by the formats, not used
    for (const pugi::xml_node i : root.child(list).children("item"))
        item(pugi::as_wide(i.attribute("oid").value()), pugi::as_wide(i.attribute("name").value()));
    return true;
}

} // namespace pluginkit
