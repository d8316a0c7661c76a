// Configuration-item files (see ConfigItems.h).
#include <QSV_CommonHelper/ConfigItems.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/AtomicFile.h>
#include <plexa_os/Secrets.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

namespace configitems {

namespace {

std::string Utf8(const std::wstring &w) { return shared::UTF16ToUTF8(w); }

// "[scheme://]host[:port][/...]" into host and port.
bool ParseHostPort(std::string entry, std::string &host, int &port)
{
    const char *ws = " \t\r\n";
    entry.erase(0, entry.find_first_not_of(ws));
    const auto e = entry.find_last_not_of(ws);
    entry.erase(e == std::string::npos ? 0 : e + 1);
    if (entry.empty())
        return false;
    if (auto scheme = entry.find("://"); scheme != std::string::npos)
        entry = entry.substr(scheme + 3);
    if (auto slash = entry.find_first_of("/?"); slash != std::string::npos)
        entry = entry.substr(0, slash);
    port = 8989;
    if (auto colon = entry.find(':'); colon != std::string::npos) {
        const std::string p = entry.substr(colon + 1);
        entry = entry.substr(0, colon);
        if (!p.empty()) {
            char *end = nullptr;
            const long v = std::strtol(p.c_str(), &end, 10);
            if (end == p.c_str() || v < 0 || v > 65535)
                return false;
            port = static_cast<int>(v);
        }
    }
    host = entry;
    return !host.empty();
}

void SplitInto(const std::string &all, std::set<std::string> &texts)
{
    size_t start = 0;
    while (start <= all.size()) {
        const auto sep = all.find_first_of(";,", start);
        std::string piece = all.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (!piece.empty())
            texts.insert(piece);
        if (sep == std::string::npos)
            break;
        start = sep + 1;
    }
}

} // namespace

pugi::xml_node AppendConfigItem(pugi::xml_document &doc, const char *root)
{
    pugi::xml_node r = doc.child(root);
    if (!r)
        r = doc.append_child(root);
    pugi::xml_node config = r.child("config");
    if (!config)
        config = r.append_child("config");
    return config.append_child("item");
}

pugi::xml_node FindConfigItem(const pugi::xml_node &doc, const std::wstring &key, const char *root)
{
    if (key.empty())
        return {};
    const std::string k = Utf8(key);
    for (pugi::xml_node item : doc.child(root).child("config").children("item")) {
        pugi::xml_attribute oid = item.attribute("oid");
        if (oid && k == oid.value())
            return item;
    }
    return {};
}

void ReadConfigItemAt(const std::wstring &path, const std::wstring &key, const std::wstring &attribute,
                      std::wstring &value, const char *root)
{
    if (key.empty())
        return;
    pugi::xml_document doc;
    if (!LoadConfigDocument(path, doc, false))
        return;
    const pugi::xml_node item = FindConfigItem(doc, key, root);
    if (!item)
        return;
    const std::string name = attribute.empty() ? std::string("value") : Utf8(attribute);
    if (pugi::xml_attribute a = item.attribute(name.c_str()))
        value = shared::UTF8ToUTF16(std::string(a.value()));
}

bool LoadConfigDocument(const std::wstring &path, pugi::xml_document &doc, bool full)
{
    const unsigned opts = full ? pugi::parse_full : pugi::parse_default;
    const pugi::xml_parse_result r = doc.load_file(Utf8(path).c_str(), opts);
    // A document without a root element (only a declaration or comments) is
    // well-formed enough to receive its first item.
    return r.status == pugi::status_ok || r.status == pugi::status_no_document_element;
}

namespace {
std::string SaveToString(const pugi::xml_document &doc)
{
    std::ostringstream os;
    doc.save(os, "   ", pugi::format_indent, pugi::encoding_utf8);
    return os.str();
}
} // namespace

bool SaveConfigDocument(const pugi::xml_document &doc, const std::wstring &path)
{
    return plexa::os::WriteFileAtomic(Utf8(path), SaveToString(doc), nullptr, 0600);
}

std::wstring PrintItem(const pugi::xml_node &item)
{
    std::ostringstream os;
    item.print(os, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return shared::UTF8ToUTF16(os.str());
}

bool WriteConfigItemValueAt(const std::wstring &path, const std::wstring &key, const std::wstring &text)
{
    if (key.empty())
        return false;
    bool written = false;
    std::error_code ec;
    if (!std::filesystem::exists(Utf8(path), ec))
        return false; // a missing file is never created
    // Read, change and write under the file's lock: the master and the side
    // services write the same shared file.
    const bool ok = plexa::os::UpdateFileAtomic(Utf8(path), [&](const std::string &old) -> std::optional<std::string> {
        pugi::xml_document doc;
        const pugi::xml_parse_result r = doc.load_buffer(old.data(), old.size(), pugi::parse_full);
        if (r.status != pugi::status_ok && r.status != pugi::status_no_document_element)
            return std::nullopt;
        // Another root would get a second top-level element, which no program
        // could read any more: such a file is left as it is.
        if (pugi::xml_node top = doc.document_element(); top && std::string(top.name()) != kDefaultRoot)
            return std::nullopt;
        pugi::xml_node item = FindConfigItem(doc, key);
        if (!item) {
            item = AppendConfigItem(doc);
            item.append_attribute("oid").set_value(Utf8(key).c_str());
        }
        pugi::xml_attribute value = item.attribute("value");
        if (!value)
            value = item.append_attribute("value");
        value.set_value(Utf8(text).c_str());
        written = true;
        return SaveToString(doc);
    }, nullptr, 0600);
    return ok && written;
}

bool WriteConfigItemXmlAt(const std::wstring &path, const std::wstring &key, const std::wstring &fragment)
{
    if (key.empty() || fragment.empty())
        return false;
    pugi::xml_document part;
    const std::string text = Utf8(fragment);
    if (!part.load_buffer(text.data(), text.size(), pugi::parse_default))
        return false;
    const pugi::xml_node source = part.document_element();
    std::error_code ec;
    if (!std::filesystem::exists(Utf8(path), ec))
        return false;
    bool written = false;
    const bool ok = plexa::os::UpdateFileAtomic(Utf8(path), [&](const std::string &old) -> std::optional<std::string> {
        pugi::xml_document doc;
        const pugi::xml_parse_result r = doc.load_buffer(old.data(), old.size(), pugi::parse_full);
        if (r.status != pugi::status_ok && r.status != pugi::status_no_document_element)
            return std::nullopt;
        if (pugi::xml_node top = doc.document_element(); top && std::string(top.name()) != kDefaultRoot)
            return std::nullopt;
        pugi::xml_node item = FindConfigItem(doc, key);
        if (!item) {
            item = AppendConfigItem(doc);
            item.append_attribute("oid").set_value(Utf8(key).c_str());
        }
        for (pugi::xml_node child : source.children()) {
            if (child.type() == pugi::node_element)
                if (pugi::xml_node same = item.child(child.name()))
                    item.remove_child(same);
            item.append_copy(child);
        }
        written = true;
        return SaveToString(doc);
    }, nullptr, 0600);
    return ok && written;
}

void ReadConfigItemXmlAt(const std::wstring &path, const std::wstring &key, std::wstring &text)
{
    if (key.empty())
        return;
    pugi::xml_document doc;
    if (!LoadConfigDocument(path, doc, false))
        return;
    if (pugi::xml_node item = FindConfigItem(doc, key))
        text = PrintItem(item);
}

std::map<std::string, int> ParseServerIpItem(const pugi::xml_node &item, bool fillDefault)
{
    std::set<std::string> texts;
    if (item) {
        if (pugi::xml_attribute v = item.attribute("value"))
            SplitInto(v.value(), texts);
        for (pugi::xml_node n = item.child("serverip").child("item"); n; n = n.next_sibling()) {
            if (std::string t = n.text().get(); !t.empty())
                texts.insert(t);
            if (pugi::xml_attribute v = n.attribute("value"))
                SplitInto(v.value(), texts);
        }
        // The item's own text, when it carries the address directly.
        if (std::string own = item.text().get(); !own.empty())
            texts.insert(own);
    }
    std::map<std::string, int> out;
    std::map<std::string, int> wildcard;
    for (const auto &t : texts) {
        std::string host;
        int port = 0;
        if (!ParseHostPort(t, host, port))
            continue;
        if (host == "0.0.0.0")
            wildcard[host] = port;
        else
            out.emplace(host, port);
    }
    if (!wildcard.empty())
        out = wildcard;
    if (out.empty() && fillDefault)
        out.emplace("0.0.0.0", 8989);
    return out;
}

std::map<std::string, int> ReadServerIpListAt(const std::wstring &path, const std::wstring &key, bool fillDefault)
{
    pugi::xml_document doc;
    pugi::xml_node item;
    if (LoadConfigDocument(path, doc, false))
        item = FindConfigItem(doc, key.empty() ? std::wstring(L"SERVERIP") : key);
    return ParseServerIpItem(item, fillDefault);
}

SecretItem ReadSecretText(const std::string &stored, const std::wstring &keyFile, std::string &value,
                          std::string *error)
{
    value.clear();
    if (stored.empty())
        return SecretItem::Missing;
    if (!plexa::os::SecretBox::IsProtected(stored)) {
        value = stored;
        return SecretItem::Plain;
    }
    auto box = plexa::os::SecretBox::Open(std::filesystem::path(shared::UTF16ToUTF8(keyFile)), error);
    if (!box)
        return SecretItem::Failed;
    auto plain = box->Unprotect(stored);
    if (!plain) {
        if (error)
            *error = "the value cannot be decrypted with this key";
        return SecretItem::Failed;
    }
    value = std::move(*plain);
    return SecretItem::Decrypted;
}

SecretItem ReadSecretItemAt(const std::wstring &path, const std::wstring &key, const std::wstring &keyFile,
                            std::string &value, std::string *error)
{
    std::wstring stored;
    ReadConfigItemAt(path, key, L"", stored);
    return ReadSecretText(shared::UTF16ToUTF8(stored), keyFile, value, error);
}

} // namespace configitems
