// UI text tables of the client programs (see LanguageHelper.h). The tables
// are a process-wide map module -> (key -> text); a module's English fallback
// lives in the table "<module>_en".
#include <QCL_LanguageHelper/LanguageHelper.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

using Table = std::map<std::wstring, std::wstring>;

std::map<std::wstring, Table> g_tables;
const std::wstring g_empty;

std::wstring g_configured; // the configured value, once non-empty
std::wstring g_systemLang; // derived once from the system
std::wstring g_configPathOverride;
std::wstring g_localeOverride;
bool g_localeOverridden = false;

const UILANG_ITEM g_languages[] = {
    {L"chs", L"Simplified Chinese / \u7b80\u4f53\u4e2d\u6587", 0},
    {L"cht", L"Traditional Chinese / \u7e41\u9ad4\u4e2d\u6587", 0},
    {L"en", L"United States / English", 1},
    {nullptr, nullptr, 0},
};

wchar_t lowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

bool equalsNoCase(const std::wstring &a, const std::wstring &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

std::filesystem::path executableDir()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(".") : exe.parent_path();
}

std::filesystem::path toPath(const std::wstring &w) { return std::filesystem::path(pugi::as_utf8(w.c_str())); }

std::wstring configuredValue()
{
    const std::filesystem::path file =
        g_configPathOverride.empty() ? executableDir() / "PlexaExplorer.xml" : toPath(g_configPathOverride);
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str(), pugi::parse_full))
        return {};
    // The item is found by comparing its "oid" as data.
    for (pugi::xml_node item : doc.child("PlexaExplorer").child("Lang").children("item"))
        if (std::string_view(item.attribute("oid").value()) == "language")
            return pugi::as_wide(item.attribute("value").value());
    return {};
}

std::wstring systemLocale()
{
    if (g_localeOverridden)
        return g_localeOverride;
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = std::getenv(var);
        if (v != nullptr && *v != 0)
            return pugi::as_wide(v);
    }
    return {};
}

// Chinese as used in the People's Republic gives "chs", every other Chinese
// "cht", anything else "en".
std::wstring languageOfLocale(const std::wstring &locale)
{
    if (locale.size() < 2 || lowerAscii(locale[0]) != L'z' || lowerAscii(locale[1]) != L'h')
        return L"en";
    if (locale.size() > 2 && locale[2] != L'_' && locale[2] != L'-' && locale[2] != L'.')
        return L"en";
    const std::wstring rest = locale.substr(std::min<std::size_t>(3, locale.size()));
    const std::wstring region = rest.substr(0, rest.find_first_of(L".@"));
    if (equalsNoCase(region, L"CN") || equalsNoCase(region, L"Hans") || equalsNoCase(region, L"Hans_CN"))
        return L"chs";
    return L"cht";
}

bool safeModuleName(const std::wstring &module)
{
    return !module.empty() && module.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos &&
           module.find(L"..") == std::wstring::npos;
}

void loadInto(const std::wstring &file, const std::wstring &tableName)
{
    Table &table = g_tables[tableName]; // exists, empty, even when the file cannot be read
    pugi::xml_document doc;
    if (!doc.load_file(toPath(file).c_str()))
        return;
    pugi::xml_node first = doc.document_element().child("Lang").child("item");
    for (pugi::xml_node n = first; n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        table[pugi::as_wide(n.attribute("oid").value())] = pugi::as_wide(n.attribute("name").value());
    }
}

} // namespace

const wchar_t *getUIlang()
{
    if (g_configured.empty())
        g_configured = configuredValue();
    if (!g_configured.empty() && !equalsNoCase(g_configured, L"auto"))
        return g_configured.c_str();
    if (g_systemLang.empty())
        g_systemLang = languageOfLocale(systemLocale());
    return g_systemLang.c_str();
}

const UILANG_ITEM *enumUIlang() { return g_languages; }

std::wstring getLangPath()
{
    std::wstring dir = pugi::as_wide(executableDir().string().c_str());
    return dir + L"/lang/";
}

void LoadLangDesc(const std::wstring &langFolder, const std::wstring &module)
{
    if (!safeModuleName(module))
        return;
    const std::wstring code = getUIlang();
    if (code.find_first_of(std::wstring(L"/\\\0", 3)) != std::wstring::npos || code.find(L"..") != std::wstring::npos)
        return; // a configured code never leads outside the language folder
    const bool known = equalsNoCase(code, L"chs") || equalsNoCase(code, L"cht") || equalsNoCase(code, L"en");
    const std::wstring file = langFolder + module + L"_" + code + L".xml";
    const std::wstring english = langFolder + module + L"_en.xml";
    std::error_code ec;
    if (!std::filesystem::exists(toPath(file), ec)) {
        loadInto(english, module);
        return;
    }
    loadInto(file, module);
    if (!known)
        loadInto(english, module + L"_en");
}

const std::wstring &getLangDesc(const std::wstring &module, const std::wstring &key)
{
    auto table = g_tables.find(module);
    if (table == g_tables.end())
        return g_empty;
    auto it = table->second.find(key);
    if (it != table->second.end())
        return it->second;
    // The fallback table's name is built in a buffer each thread keeps: a
    // key missing from a module's table is the common case (option
    // descriptions ask for every oid), and a new string each time would cost
    // an allocation per look-up.
    thread_local std::wstring englishName;
    englishName.assign(module).append(L"_en");
    auto english = g_tables.find(englishName);
    if (english != g_tables.end()) {
        auto e = english->second.find(key);
        if (e != english->second.end())
            return e->second;
    }
    return g_empty;
}

const std::wstring &getLangDescFromId(const std::wstring &module, int id)
{
    return getLangDesc(module, std::to_wstring(id));
}

void UnloadLangDesc() { g_tables.clear(); }

const std::wstring &ResultWindowLanguage()
{
    static const std::wstring language = L"CHS";
    return language;
}

void SetLangConfigFileForTest(const std::wstring &path) { g_configPathOverride = path; }

void OverrideSystemLocale(const std::wstring &locale)
{
    g_localeOverride = locale;
    g_localeOverridden = true;
}

void ResetUIlangForTest()
{
    g_configured.clear();
    g_systemLang.clear();
}
