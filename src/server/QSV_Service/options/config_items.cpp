// Configuration-item files (see config_items.h).
#include "config_items.h"

#include "service_files.h"
#include "text_p.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace qsv {

namespace {
// Saves of one process never interleave; the rename keeps readers of other
// processes from seeing half a file.
std::mutex g_saveLock;
} // namespace

pugi::xml_node EnsureConfigItem(pugi::xml_document &doc)
{
    pugi::xml_node result = doc.child("result");
    if (!result)
        result = doc.append_child("result");
    pugi::xml_node config = result.child("config");
    if (!config)
        config = result.append_child("config");
    return config.append_child("item");
}

pugi::xml_node FindConfigItem(const pugi::xml_node &doc, const std::wstring &key)
{
    const std::string k = ToUtf8(key);
    for (pugi::xml_node item : doc.child("result").child("config").children("item")) {
        pugi::xml_attribute oid = item.attribute("oid");
        if (oid && k == oid.value())
            return item;
    }
    return {};
}

bool LoadConfigDocument(const std::wstring &path, pugi::xml_document &doc, bool full)
{
    const unsigned opts = full ? pugi::parse_full : pugi::parse_default;
    pugi::xml_parse_result r = doc.load_file(ToUtf8(path).c_str(), opts);
    // A document without a root element (only a declaration or comments) is
    // well-formed enough to receive its first item.
    return r.status == pugi::status_ok || r.status == pugi::status_no_document_element;
}

bool SaveConfigDocument(const pugi::xml_document &doc, const std::wstring &path)
{
    std::lock_guard lock(g_saveLock);
    const std::string target = ToUtf8(path);
    const std::string tmp = target + ".tmp" + std::to_string(::getpid());
    if (!doc.save_file(tmp.c_str(), "   ", pugi::format_indent, pugi::encoding_utf8)) {
        std::remove(tmp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::wstring PrintItem(const pugi::xml_node &item)
{
    std::ostringstream os;
    item.print(os, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return FromUtf8(os.str());
}

bool WriteConfigItemValueAt(const std::wstring &path, const std::wstring &key, const std::wstring &text)
{
    pugi::xml_document doc;
    if (!LoadConfigDocument(path, doc, true))
        return false;
    pugi::xml_node item = FindConfigItem(doc, key);
    if (!item) {
        item = EnsureConfigItem(doc);
        item.append_attribute("oid").set_value(ToUtf8(key).c_str());
    }
    // An existing item without "value" gets one: a second item of the same
    // key would never be seen by readers, which take the first.
    pugi::xml_attribute value = item.attribute("value");
    if (!value)
        value = item.append_attribute("value");
    value.set_value(ToUtf8(text).c_str());
    return SaveConfigDocument(doc, path);
}

void WriteConfigItemValue(const std::wstring &fileName, const std::wstring &key, const std::wstring &text)
{
    WriteConfigItemValueAt(ServiceDir() + fileName, key, text);
}

void ReadConfigItemXmlAt(const std::wstring &path, const std::wstring &key, std::wstring &text)
{
    if (key.empty())
        return;
    pugi::xml_document doc;
    if (!LoadConfigDocument(path, doc, false))
        return;
    pugi::xml_node item = FindConfigItem(doc, key);
    if (item)
        text = PrintItem(item);
}

void ReadConfigItemXml(const std::wstring &fileName, const std::wstring &key, std::wstring &text)
{
    ReadConfigItemXmlAt(ServiceDir() + fileName, key, text);
}

namespace {

// "[scheme://]host[:port][/...]" into host and port.
bool ParseHostPort(std::string entry, std::string &host, int &port)
{
    auto trim = [](std::string &s) {
        const char *ws = " \t\r\n";
        s.erase(0, s.find_first_not_of(ws));
        auto e = s.find_last_not_of(ws);
        s.erase(e == std::string::npos ? 0 : e + 1);
    };
    trim(entry);
    if (entry.empty())
        return false;
    auto scheme = entry.find("://");
    if (scheme != std::string::npos)
        entry = entry.substr(scheme + 3);
    auto slash = entry.find_first_of("/?");
    if (slash != std::string::npos)
        entry = entry.substr(0, slash);
    port = 8989;
    auto colon = entry.find(':');
    if (colon != std::string::npos) {
        std::string p = entry.substr(colon + 1);
        entry = entry.substr(0, colon);
        if (!p.empty()) {
            char *end = nullptr;
            long v = std::strtol(p.c_str(), &end, 10);
            if (end == p.c_str() || v < 0 || v > 65535)
                return false;
            port = static_cast<int>(v);
        }
    }
    host = entry;
    return !host.empty();
}

} // namespace

std::map<std::string, int> ParseServerIpItem(const pugi::xml_node &item, bool fillDefault)
{
    std::set<std::string> texts;
    if (item) {
        if (pugi::xml_attribute v = item.attribute("value")) {
            std::string all = v.value();
            size_t start = 0;
            while (start <= all.size()) {
                auto sep = all.find_first_of(";,", start);
                std::string piece = all.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
                if (!piece.empty())
                    texts.insert(piece);
                if (sep == std::string::npos)
                    break;
                start = sep + 1;
            }
        }
        pugi::xml_node list = item.child("serverip");
        for (pugi::xml_node n = list.child("item"); n; n = n.next_sibling()) {
            std::string t = n.text().get();
            if (!t.empty())
                texts.insert(t);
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

std::map<std::string, int> ReadServerIpList(const std::wstring &key, bool fillDefault)
{
    pugi::xml_document doc;
    pugi::xml_node item;
    if (LoadConfigDocument(ServiceMgrConfigFile(), doc, false))
        item = FindConfigItem(doc, key.empty() ? std::wstring(ITEM_SERVERIP) : key);
    return ParseServerIpItem(item, fillDefault);
}

} // namespace qsv
