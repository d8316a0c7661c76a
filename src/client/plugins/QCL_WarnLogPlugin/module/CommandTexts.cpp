// The command-text table.
#include "CommandTexts.h"
#include "WarnLogModule.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PluginKit/LangFiles.h>

#include <pugixml.hpp>

#include <cwctype>
#include <filesystem>
#include <mutex>

namespace warnlog {


// Turns action names into display texts through a map that the first lookup fills from the file
// matching the UI language; the read is made once per process, so whatever it leaves, even an
// empty map, stays in use.
std::wstring CommandTextFileName(const std::wstring &uiLanguage)
{
    return std::wstring(L"PlexaCommand_") + pluginkit::LanguageFileCode(uiLanguage) + L".xml";
}

bool ReadCommandTexts(const std::wstring &path, CommandTextTable &table)
{
    table.clear();
    return pluginkit::ReadLangItems(path, "Lang", [&table](const std::wstring &oid, const std::wstring &name) {
        table[oid] = name; // a later item replaces an earlier text
    });
}

const CommandTextTable &GetCommandTextTable()
{
    static CommandTextTable table;
    static std::once_flag once;
    // Callers arriving during the first read wait here until it ends; nothing writes to the map
    // afterwards, so readers need no lock.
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
