// The command-text table.
#include "CommandTexts.h"
#include "WarnLogModule.h"

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <pugixml.hpp>

#include <cwctype>
#include <filesystem>
#include <mutex>

namespace warnlog {

namespace {

bool SameNoCase(const std::wstring &a, const wchar_t *b)
{
    const std::wstring other(b);
    if (a.size() != other.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(other[i])))
            return false;
    return true;
}

} // namespace

std::wstring CommandTextFileName(const std::wstring &uiLanguage)
{
    const wchar_t *code = SameNoCase(uiLanguage, L"chs") ? L"chs" : SameNoCase(uiLanguage, L"cht") ? L"cht" : L"en";
    return std::wstring(L"PlexaCommand_") + code + L".xml";
}

bool ReadCommandTexts(const std::wstring &path, CommandTextTable &table)
{
    table.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec))
        return false;
    pugi::xml_document doc;
    if (!doc.load_file(std::filesystem::path(path).c_str()))
        return false;
    const pugi::xml_node root = doc.document_element();
    (void)root.attribute("version").as_int(); // kept by the format, not used
    for (const pugi::xml_node item : root.child("Lang").children("item"))
        table[pugi::as_wide(item.attribute("oid").value())] = pugi::as_wide(item.attribute("name").value());
    return true;
}

const CommandTextTable &GetCommandTextTable()
{
    static CommandTextTable table;
    static std::once_flag once;
    std::call_once(once, [] {
        const wchar_t *language = getUIlang();
        ReadCommandTexts(LangFolder() + CommandTextFileName(language ? language : L""), table);
    });
    return table;
}

std::wstring LookupCommandText(const std::wstring &action)
{
    const CommandTextTable &table = GetCommandTextTable();
    const auto it = table.find(action);
    return it == table.end() ? std::wstring() : it->second;
}

} // namespace warnlog
