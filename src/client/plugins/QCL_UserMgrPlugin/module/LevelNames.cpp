// The account level names.
#include "LevelNames.h"
#include "UserMgrModule.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PluginKit/LangFiles.h>

#include <climits>
#include <cwchar>

namespace usermgr {

// The code part comes from LanguageFileCode, so a language without a file of its own still gets a
// complete file name.
std::wstring LevelFileName(const std::wstring &uiLanguage)
{
    return std::wstring(L"UserLevel_") + pluginkit::LanguageFileCode(uiLanguage) + L".xml";
}

bool ReadLevelNames(const std::wstring &path, LevelNameTable &out)
{
    out.clear();
    // An oid without leading digits parses as 0, and 3000000000 is clamped to 2147483647, where a
    // second oversized oid would meet an existing key and be dropped.
    return pluginkit::ReadLangItems(path, "lang", [&out](const std::wstring &oid, const std::wstring &name) {
        wchar_t *end = nullptr;
        const long long raw = std::wcstoll(oid.c_str(), &end, 10);
        const auto level = static_cast<std::int32_t>(raw > INT_MAX ? INT_MAX : raw < INT_MIN ? INT_MIN : raw);
        out.emplace(level, name); // of several items of one level the first stays
    });
}

// The static is filled once, so a later change of language or folder has no effect, and a failed
// read leaves the table empty until the process ends.
const LevelNameTable &LevelNames()
{
    static const LevelNameTable table = [] {
        LevelNameTable t;
        const wchar_t *language = getUIlang();
        ReadLevelNames(LangFolder() + LevelFileName(language ? language : L""), t);
        return t;
    }();
    return table;
}

std::wstring LevelName(std::int32_t level)
{
    const LevelNameTable &t = LevelNames();
    auto it = t.find(level);
    return it == t.end() ? std::wstring() : it->second;
}

} // namespace usermgr
