// The explorer configuration file: one in-memory document behind one mutex,
// a value cache keyed by (section, oid), and whole-file saves through the
// atomic writer.
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/Startup.h>

#include "Text_p.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/AtomicFile.h>

#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace {

constexpr char kRoot[] = "PlexaExplorer";

std::string Utf8(const wchar_t *text) { return shared::UTF16ToUTF8(std::wstring(text)); }
using core_text::Wide;

// Section and list names become element names: anything that is not a plain
// XML name would write a file no reader takes back.
bool IsElementName(const wchar_t *name)
{
    if (!name || !*name)
        return false;
    for (const wchar_t *p = name; *p; ++p) {
        const wchar_t c = *p;
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c >= 0x80;
        const bool other = (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
        if (!(letter || (p != name && other)))
            return false;
    }
    return true;
}

class CTVKExplorerCfg {
public:
    static CTVKExplorerCfg &Instance()
    {
        static CTVKExplorerCfg cfg;
        return cfg;
    }

    // Runs work on the loaded document under the lock; a failure of the
    // work goes to the debug output and ends the operation.
    template <class Fn> auto Run(const char *what, Fn &&work) -> decltype(work())
    {
        std::lock_guard<std::mutex> g(lock_);
        try {
            Load();
            return work();
        } catch (const std::exception &e) {
            LogHelper::GetInstance()->Debug(L"ExplorerCfg", __LINE__, Wide(what) + L": " + Wide(e.what()));
        } catch (...) {}
        return decltype(work())();
    }

    void SetFile(const std::wstring &path)
    {
        std::lock_guard<std::mutex> g(lock_);
        override_ = path;
        loaded_ = false;
        broken_ = false;
        doc_.reset();
        cache_.clear();
        itemIndex_.clear();
    }

    // --- Items ----------------------------------------------------------------------
    pugi::xml_node Section(const std::string &section) { return doc_.child(kRoot).child(section.c_str()); }

    static pugi::xml_node FindItem(pugi::xml_node section, const std::string &oid)
    {
        for (pugi::xml_node item : section.children("item"))
            if (oid == item.attribute("oid").value())
                return item;
        return {};
    }

    pugi::xml_node EnsureSection(const std::string &section)
    {
        pugi::xml_node root = doc_.child(kRoot);
        if (!root)
            root = doc_.append_child(kRoot);
        pugi::xml_node s = root.child(section.c_str());
        return s ? s : root.append_child(section.c_str());
    }

    std::wstring &Cached(const std::string &section, const std::string &oid, const std::wstring &fallback)
    {
        auto [it, added] = cache_.try_emplace({section, oid}, fallback);
        if (added)
            if (pugi::xml_attribute a = FindItem(Section(section), oid).attribute("value"))
                it->second = Wide(a.value());
        return it->second;
    }

    void Put(const std::string &section, const std::string &oid, const std::wstring &value)
    {
        const std::string text = shared::UTF16ToUTF8(value);
        pugi::xml_node item = FindItem(Section(section), oid);
        if (pugi::xml_attribute a = item.attribute("value")) {
            a.set_value(text.c_str());
        } else {
            if (!item) {
                item = EnsureSection(section).append_child("item");
                item.append_attribute("oid") = oid.c_str();
            }
            item.append_attribute("value") = text.c_str();
        }
        cache_[{section, oid}] = value;
    }

    void Forget(const std::string &section, const std::string &oid) { cache_.erase({section, oid}); }

    // --- Lists ----------------------------------------------------------------------
    pugi::xml_node EnsureList(const std::string &section, const std::string &list)
    {
        pugi::xml_node s = EnsureSection(section);
        pugi::xml_node first = s.child("item");
        if (!first) {
            first = s.append_child("item");
            first.append_attribute("oid") = list.c_str();
        }
        pugi::xml_node l = first.child(list.c_str());
        return l ? l : first.append_child(list.c_str());
    }

    bool Index(const std::wstring &value, pugi::xml_node entry) { return itemIndex_.try_emplace(value, entry).second; }

    bool RemoveIndexed(const std::wstring &value)
    {
        for (auto it = itemIndex_.begin(); it != itemIndex_.end(); ++it)
            if (core_text::SameNoCase(it->first, value)) {
                it->second.parent().remove_child(it->second);
                itemIndex_.erase(it);
                return true;
            }
        return false;
    }

    // --- File -----------------------------------------------------------------------
    void Save()
    {
        const std::filesystem::path file = FilePath();
        if (broken_) {
            // Keep what could not be read: someone may want it back.
            std::error_code ec;
            const auto stamp =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
            std::filesystem::path aside = file;
            aside += ".bad-" + std::to_string(stamp);
            std::filesystem::rename(file, aside, ec);
            if (ec && ec != std::errc::no_such_file_or_directory) {
                LogHelper::GetInstance()->Debug(L"ExplorerCfg", __LINE__,
                                                L"cannot set the unreadable configuration aside; not saved");
                return;
            }
            broken_ = false;
        }
        std::ostringstream out;
        doc_.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
        std::string text;
        for (char c : out.str()) {
            if (c == '\n')
                text += '\r';
            text += c;
        }
        std::string error;
        if (!plexa::os::WriteFileAtomic(file, text, &error, 0600))
            LogHelper::GetInstance()->Debug(L"ExplorerCfg", __LINE__, L"save failed: " + Wide(error.c_str()));
    }

private:
    std::filesystem::path FilePath()
    {
        if (!override_.empty())
            return shared::UTF16ToUTF8(override_);
        std::wstring folder;
        GetModuleFilePath(nullptr, folder);
        return shared::UTF16ToUTF8(folder + L"PlexaExplorer.xml");
    }

    void Load()
    {
        if (loaded_)
            return;
        loaded_ = true;
        const auto content = plexa::os::ReadWholeFile(FilePath());
        if (!content)
            return;
        const pugi::xml_parse_result r = doc_.load_buffer(content->data(), content->size(), pugi::parse_full);
        if (!r) {
            doc_.reset();
            broken_ = content->find_first_not_of(" \t\r\n") != std::string::npos;
        }
    }

    std::mutex lock_;
    std::wstring override_;
    bool loaded_ = false;
    bool broken_ = false; // the file on disk did not parse and is still there
    pugi::xml_document doc_;
    std::map<std::pair<std::string, std::string>, std::wstring> cache_;
    std::map<std::wstring, pugi::xml_node> itemIndex_;
};

CTVKExplorerCfg &Cfg() { return CTVKExplorerCfg::Instance(); }

// The section's element name; empty when the name is not usable.
std::string SectionName(const wchar_t *section)
{
    if (!section)
        return "config";
    return IsElementName(section) ? Utf8(section) : std::string();
}

} // namespace

void GetOidValueFromXML(const wchar_t *oid, std::wstring &value, const wchar_t *section)
{
    const std::string s = SectionName(section);
    if (!oid || s.empty())
        return;
    Cfg().Run("GetOidValueFromXML", [&] { value = Cfg().Cached(s, Utf8(oid), value); });
}

void GetOidFromXML(OidValueMap &values, const wchar_t *section)
{
    const std::string s = SectionName(section);
    if (s.empty())
        return;
    Cfg().Run("GetOidFromXML", [&] {
        if (!values.empty()) {
            for (auto &[oid, value] : values)
                value = Cfg().Cached(s, shared::UTF16ToUTF8(oid), value);
            return;
        }
        for (pugi::xml_node child : Cfg().Section(s).children())
            if (child.type() == pugi::node_element)
                values.try_emplace(Wide(child.attribute("oid").value()), Wide(child.attribute("value").value()));
    });
}

void GetOidAllValueFromXML(const wchar_t *oid, std::wstring &text, const wchar_t *section)
{
    const std::string s = SectionName(section);
    if (!oid || s.empty())
        return;
    Cfg().Run("GetOidAllValueFromXML", [&] {
        if (pugi::xml_node item = CTVKExplorerCfg::FindItem(Cfg().Section(s), Utf8(oid))) {
            std::ostringstream out;
            item.print(out, "\t", pugi::format_indent, pugi::encoding_utf8);
            text = shared::UTF8ToUTF16(out.str());
        }
    });
}

void PushOidValue2XML(const wchar_t *oid, const wchar_t *value, const wchar_t *section)
{
    const std::string s = SectionName(section);
    if (!oid || !value || s.empty())
        return;
    Cfg().Run("PushOidValue2XML", [&] {
        Cfg().Put(s, Utf8(oid), value);
        Cfg().Save();
    });
}

void PushOid2XML(const OidValueMap &values, const wchar_t *section)
{
    const std::string s = SectionName(section);
    if (values.empty() || s.empty())
        return;
    Cfg().Run("PushOid2XML", [&] {
        for (const auto &[oid, value] : values)
            Cfg().Put(s, shared::UTF16ToUTF8(oid), value);
        Cfg().Save();
    });
}

void DeleteNodeByValue(const wchar_t *section, const wchar_t *value)
{
    if (!section || !value || !IsElementName(section))
        return;
    const std::string s = Utf8(section), v = Utf8(value);
    Cfg().Run("DeleteNodeByValue", [&] {
        pugi::xml_node sec = Cfg().Section(s);
        for (pugi::xml_node item : sec.children("item"))
            if (v == item.attribute("value").value()) {
                const std::string oid = item.attribute("oid").value();
                sec.remove_child(item);
                Cfg().Save();
                // Neither the removed item nor an item named by the value
                // may answer from the cache any longer.
                Cfg().Forget(s, oid);
                Cfg().Forget(s, v);
                return;
            }
    });
}

bool PushOidValue2XML_EX(const OidValueMap &attributes, const wchar_t *section, const wchar_t *listName)
{
    if (attributes.empty() || !IsElementName(section) || !IsElementName(listName))
        return false;
    return Cfg().Run("PushOidValue2XML_EX", [&] {
        pugi::xml_node entry = Cfg().EnsureList(Utf8(section), Utf8(listName)).append_child("item");
        for (const auto &[name, text] : attributes)
            if (IsElementName(name.c_str()))
                entry.append_attribute(shared::UTF16ToUTF8(name).c_str()) = shared::UTF16ToUTF8(text).c_str();
        const auto value = attributes.find(L"value");
        const bool added = value != attributes.end() && Cfg().Index(value->second, entry);
        Cfg().Save();
        return added;
    });
}

void GetItems(const wchar_t *section, const wchar_t *listName)
{
    if (!IsElementName(section) || !IsElementName(listName))
        return;
    Cfg().Run("GetItems", [&] {
        for (pugi::xml_node entry : Cfg().EnsureList(Utf8(section), Utf8(listName)).children("item"))
            if (pugi::xml_attribute v = entry.attribute("value"))
                Cfg().Index(Wide(v.value()), entry);
        Cfg().Save();
    });
}

bool DeleteItem(const wchar_t *value)
{
    if (!value)
        return false;
    return Cfg().Run("DeleteItem", [&] {
        const bool removed = Cfg().RemoveIndexed(value);
        Cfg().Save();
        return removed;
    });
}

void SetExplorerConfigFileForTest(const std::wstring &path) { Cfg().SetFile(path); }
