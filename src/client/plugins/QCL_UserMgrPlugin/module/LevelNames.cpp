// The account level names.
#include "LevelNames.h"
#include "UserMgrModule.h"

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <pugixml.hpp>

#include <climits>
#include <cwctype>
#include <filesystem>

namespace usermgr {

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

std::wstring LevelFileName(const std::wstring &uiLanguage)
{
    const wchar_t *code = SameNoCase(uiLanguage, L"chs") ? L"chs" : SameNoCase(uiLanguage, L"cht") ? L"cht" : L"en";
    return std::wstring(L"UserLevel_") + code + L".xml";
}

bool ReadLevelNames(const std::wstring &path, LevelNameTable &out)
{
    out.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec))
        return false;
    pugi::xml_document doc;
    if (!doc.load_file(std::filesystem::path(path).c_str()))
        return false;
    for (pugi::xml_node item : doc.document_element().child("lang").children("item")) {
        const long long raw = item.attribute("oid").as_llong(0);
        const auto level = static_cast<std::int32_t>(raw > INT_MAX ? INT_MAX : raw < INT_MIN ? INT_MIN : raw);
        out.emplace(level, pugi::as_wide(item.attribute("name").value()));
    }
    return true;
}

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
