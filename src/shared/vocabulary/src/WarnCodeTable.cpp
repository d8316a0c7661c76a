// The warning-code names shared by the master and the client core.
#include <QSV_CommonHelper/WarnCodeTable.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <pugixml.hpp>

#include <cwctype>

namespace {

// Holds warning-code names in four lists, one per resource type, filled from an XML file and
// searched by type and code. ListOf turns a type into the list index, and its numbers must keep
// the order of the element names in Load. The single instance guards its lists with one mutex,
// both while filling and while searching.
int ListOf(int type)
{
    switch (type) {
    case RT_PROCESSOR: return 0;
    case RT_MATRIX: return 1;
    case RT_DVS: return 2;
    case RT_CREATOR: return 3;
    default: return -1;
    }
}

} // namespace

CWarnCodeTable &CWarnCodeTable::GetInstance()
{
    static CWarnCodeTable instance;
    return instance;
}

void CWarnCodeTable::Load(const std::wstring &path)
{
    // Parsed before the lock is taken, so lookups don't wait for the file; if loading fails, the
    // old lists stay.
    pugi::xml_document doc;
    if (!doc.load_file(shared::UTF16ToUTF8(path).c_str()))
        return;
    pugi::xml_node root = doc.child("WARN_CODE");
    const char *types[4] = {"RT_PROCESSOR", "RT_MATRIX", "RT_DVS", "RT_CREATOR"};
    std::lock_guard lock(m_lock);
    for (int i = 0; i < 4; ++i) {
        m_lists[i].clear();
        for (pugi::xml_node item : root.child(types[i]).children("item"))
            m_lists[i].emplace_back(item.attribute("code").as_uint(0),
                                    shared::UTF8ToUTF16(item.attribute("name").as_string("")));
    }
}

void CWarnCodeTable::LoadLanguage(const std::wstring &directory, const std::wstring &language)
{
    // The language becomes part of a file name, so separators, ".." and NUL are refused.
    if (language.empty() || language.size() > 255 || language.find_first_of(L"/\\") != std::wstring::npos ||
        language.find(L"..") != std::wstring::npos || language.find(L'\0') != std::wstring::npos)
        return;
    std::wstring lower = language;
    for (auto &c : lower)
        c = wchar_t(std::towlower(wint_t(c)));
    // The directory must end with a separator: "zh_CN" gives "warncode/tvk_warn_code_zh_cn.xml"
    // right behind it.
    Load(directory + L"warncode/tvk_warn_code_" + lower + L".xml");
}

std::wstring CWarnCodeTable::Lookup(int type, std::uint32_t code) { return LookupText(type, code); }

const wchar_t *CWarnCodeTable::LookupText(int type, std::uint32_t code)
{
    const int list = ListOf(type);
    if (list < 0)
        return L"";
    std::lock_guard lock(m_lock);
    // Linear search: of duplicate codes the first in the file wins.
    for (const auto &[c, name] : m_lists[list])
        if (c == code)
            return name.c_str();
    return L"";
}
