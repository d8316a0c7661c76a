// Result-code and warning-code texts.
#include <QCL_PlexaExplorerHelper/ResultTexts.h>

#include <QCL_CommonHelper/Process.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QSV_CommonHelper/WarnCodeTable.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <iterator>
#include <list>
#include <mutex>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The code of a customcode's first item in the shipped files: its text for
// any status the file does not list.
constexpr std::uint32_t kAnyStatus = 0xFFFFFFFEu;

struct Entry {
    std::uint32_t customcode = 0;
    std::wstring customdesc;
    std::uint32_t code = 0;
    std::wstring desc;
};
struct Module {
    std::uint32_t id = 0;
    std::wstring file;
    std::wstring desc;
    std::list<Entry> entries;
};

std::wstring Lower(std::wstring s)
{
    for (auto &c : s)
        c = wchar_t(std::towlower(wint_t(c)));
    return s;
}

// Decimal, or hexadecimal with "0x"; 0 when missing.
std::uint32_t Number(pugi::xml_node n, const char *name)
{
    const char *t = n.attribute(name).value();
    return std::uint32_t(std::strtoul(t, nullptr, (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) ? 16 : 10));
}

std::wstring Text(pugi::xml_node n, const char *name) { return shared::UTF8ToUTF16(n.attribute(name).value()); }

// A file name taken from a file or a language: no separator, no "..".
bool PlainName(const std::wstring &name)
{
    return !name.empty() && name.find_first_of(L"/\\") == std::wstring::npos &&
           name.find(L"..") == std::wstring::npos && name.find(L'\0') == std::wstring::npos;
}

class CodeTexts {
public:
    static CodeTexts &Instance()
    {
        static CodeTexts texts;
        return texts;
    }

    void Load(const fs::path &errorcodeDir, const fs::path &warncodeDir, const std::wstring &language)
    {
        const std::wstring lang = Lower(language);
        std::list<Module> modules;
        std::wstring unknownModule, unlistedCode;
        pugi::xml_document list;
        if (PlainName(lang) && list.load_file((errorcodeDir / (L"status_module_" + lang + L".xml")).c_str())) {
            unknownModule = Text(list.child("module"), "unknown");
            unlistedCode = Text(list.child("module"), "unlisted");
            for (pugi::xml_node item : list.child("module").children("item")) {
                Module m;
                m.id = Number(item, "id");
                m.file = Text(item, "file");
                m.desc = Text(item, "desc");
                pugi::xml_document file;
                if (PlainName(m.file) && file.load_file((errorcodeDir / m.file).c_str()))
                    for (pugi::xml_node e : file.child("Status").children("item"))
                        m.entries.push_back(
                            {Number(e, "customcode"), Text(e, "customdesc"), Number(e, "code"), Text(e, "desc")});
                modules.push_back(std::move(m));
            }
        }
        {
            std::lock_guard<std::mutex> g(lock_);
            modules_ = std::move(modules);
            unknownModule_ = std::move(unknownModule);
            unlistedCode_ = std::move(unlistedCode);
            loaded_ = true;
        }
        CWarnCodeTable::GetInstance().LoadLanguage(warncodeDir.wstring() + L"/", lang);
    }

    std::wstring Describe(std::uint32_t status, std::uint32_t category, bool longForm)
    {
        LoadDefaultOnce();
        std::lock_guard<std::mutex> g(lock_);
        const std::uint32_t moduleId = category >> 16, customcode = category & 0xFFFF;
        const Module *module = nullptr;
        for (const auto &m : modules_)
            if (m.id == moduleId) {
                module = &m;
                break;
            }
        if (!module)
            return UnknownModule((std::uint64_t(category) << 32) | status);
        std::wstring text;
        if (longForm)
            text = module->desc +
                   shared::StringPrintf(L"(0x%llx)", (unsigned long long)((std::uint64_t(category) << 32) | status)) +
                   L"-->";
        const Entry *generic = nullptr;
        for (const auto &e : module->entries) {
            if (e.customcode != customcode)
                continue;
            if (!generic)
                generic = &e;
            if (e.code == status) {
                if (longForm && !e.customdesc.empty())
                    text += e.customdesc + L"-->";
                return text + e.desc;
            }
        }
        if (!generic) {
            // A customcode the file does not list (a device's own error class
            // under the processor driver's module): the module's own words
            // for a failure (or its success), with the code, never a bare
            // "not found" while the module has texts.
            // Only from a customcode written the shipped way, whose first
            // item (code 0xFFFFFFFE) is its text for any failure.
            const Entry *fallback = nullptr;
            bool marked = false;
            for (auto e = module->entries.begin(); e != module->entries.end() && !fallback; ++e) {
                if (e == module->entries.begin() || e->customcode != std::prev(e)->customcode) {
                    marked = e->code == kAnyStatus;
                    if (marked && status != 0)
                        fallback = &*e;
                } else if (marked && status == 0 && e->code == 0) {
                    fallback = &*e;
                }
            }
            if (!fallback)
                return text + UnlistedCode(module->desc, (std::uint64_t(category) << 32) | status);
            if (status == 0)
                return text + fallback->desc;
            return text + fallback->desc + shared::StringPrintf(L" (0x%04x, 0x%x)", customcode, status);
        }
        const std::wstring kind = Lower(generic->customdesc);
        if (kind == L"windows" || kind == L"system") {
            // The status is the operating system's error number: its text is
            // the system's, after the item's own words where it has any.
            if (longForm && kind == L"windows")
                text += L"Window-->";
            const std::string system = std::system_category().message(int(status));
            const std::wstring said = system.empty() ? std::wstring(L"unknown error") : shared::UTF8ToUTF16(system);
            return text + (kind == L"system" && !generic->desc.empty() ? generic->desc + L": " + said : said);
        }
        if (longForm && !generic->customdesc.empty())
            text += generic->customdesc + L"-->";
        return text + generic->desc;
    }

    // Without an explicit load: the UI language, "errorcode" beside this
    // library, "warncode" beside the program.
    void LoadDefaultOnce()
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (loaded_)
                return;
        }
        LoadDefault();
    }

    void LoadDefault()
    {
        // A function of this library: always in a file-backed page of it,
        // where a zeroed variable may lie past the last one.
        const fs::path core = shared::win32::GetModuleDirectory(
            shared::win32::GetModuleHandleFromAddress(reinterpret_cast<const void *>(&TVKStatus2Str)));
        const fs::path program = shared::win32::GetModuleDirectory(nullptr);
        const wchar_t *lang = getUIlang();
        Load(core / L"errorcode", program, lang ? lang : L"en");
    }

private:
    // A result of a part this client has no texts for: the language file's
    // sentence, its "{code}" replaced by the whole code in hexadecimal (what
    // support reads). The sentence is put in, never used as a format, so a
    // file cannot change what is formatted; without one, English.
    std::wstring UnknownModule(std::uint64_t code) const
    {
        return Fill(unknownModule_.empty()
                        ? std::wstring(L"The master answered with status {code} of a part this client has no texts for.")
                        : unknownModule_,
                    L"", code);
    }

    // A status of a known part that its file does not list: the language
    // file's sentence naming the part and the whole code, so the operator
    // reads his language and support reads the code.
    std::wstring UnlistedCode(const std::wstring &part, std::uint64_t code) const
    {
        return Fill(unlistedCode_.empty() ? std::wstring(L"{part} answered with status {code}, which this client has "
                                                         L"no text for.")
                                          : unlistedCode_,
                    part, code);
    }

    // "{part}" and "{code}" are replaced once each, as words.
    static std::wstring Fill(std::wstring text, const std::wstring &part, std::uint64_t code)
    {
        if (const auto at = text.find(L"{part}"); at != std::wstring::npos)
            text.replace(at, 6, part);
        const std::wstring hex = shared::StringPrintf(L"0x%llx", (unsigned long long)code);
        const std::wstring::size_type at = text.find(L"{code}");
        if (at == std::wstring::npos)
            return text + L" (" + hex + L")";
        return text.replace(at, 6, hex);
    }

    std::mutex lock_;
    bool loaded_ = false;
    std::list<Module> modules_;
    std::wstring unknownModule_;
    std::wstring unlistedCode_;
};

} // namespace

void LoadCodeTexts(const std::wstring &errorcodeDir, const std::wstring &warncodeDir, const std::wstring &language)
{
    try {
        CodeTexts::Instance().Load(errorcodeDir, warncodeDir, language);
    } catch (...) {}
}

void LoadCodeTextsForUILanguage()
{
    try {
        CodeTexts::Instance().LoadDefault();
    } catch (...) {}
}

void TVKStatus2Str(std::wstring &text, unsigned status, unsigned category)
{
    try {
        text = CodeTexts::Instance().Describe(status, category, true);
    } catch (...) {
        text = L"unknown error";
    }
}

const wchar_t *TVKStatus2StrEx(unsigned status, unsigned category, std::wstring &text)
{
    try {
        text = CodeTexts::Instance().Describe(status, category, false);
    } catch (...) {
        text = L"unknown error";
    }
    return text.c_str();
}

std::wstring ReadFailureText(const std::wstring &pattern, std::uint64_t status)
{
    std::wstring reason;
    TVKStatus2StrEx(static_cast<unsigned>(status & 0xFFFFFFFFu), static_cast<unsigned>(status >> 32), reason);
    const auto isSpace = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
    reason.erase(reason.begin(), std::find_if_not(reason.begin(), reason.end(), isSpace));
    reason.erase(std::find_if_not(reason.rbegin(), reason.rend(), isSpace).base(), reason.end());
    if (reason.empty()) {
        wchar_t hex[24] = {};
        std::swprintf(hex, sizeof hex / sizeof hex[0], L"0x%llx", static_cast<unsigned long long>(status));
        reason = hex;
    }
    std::wstring text = pattern;
    for (std::size_t at = text.find(L"%s"); at != std::wstring::npos; at = text.find(L"%s", at + reason.size()))
        text.replace(at, 2, reason);
    return text;
}

const wchar_t *TVKWarnCodeToStr(int deviceKind, std::uint32_t code)
{
    return CWarnCodeTable::GetInstance().LookupText(deviceKind, code);
}
