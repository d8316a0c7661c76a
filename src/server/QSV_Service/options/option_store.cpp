// The option store over "SERVERCONFIG.xml" (see option_store.h).
#include "option_store.h"

#include "config_items.h"
#include "service_files.h"
#include "text_p.h"

#include <climits>
#include <mutex>
#include <sstream>

namespace qsv {

namespace {

// Writes load, change and save the whole file; one lock keeps two writers of
// this process from losing each other's change.
std::mutex g_writeLock;

// Loads "kvmboxcfg.xml", or "DRUXPro.xml" when that cannot be loaded.
bool LoadFallback(pugi::xml_document &doc)
{
    if (LoadConfigDocument(KvmboxConfigFile(), doc, false))
        return true;
    return LoadConfigDocument(DruxConfigFile(), doc, false);
}

} // namespace

void GetServerConfigString(const std::wstring &key, std::wstring &text, const std::wstring &attribute)
{
    pugi::xml_document doc;
    if (!LoadConfigDocument(ServerConfigFile(), doc, false))
        return;
    const std::string attr = ToUtf8(attribute.empty() ? std::wstring(L"value") : attribute);
    if (pugi::xml_attribute a = FindConfigItem(doc, key).attribute(attr.c_str())) {
        text = FromUtf8(a.value());
        return;
    }
    pugi::xml_document fb;
    if (!LoadFallback(fb))
        return;
    if (pugi::xml_attribute a = FindConfigItem(fb, key).attribute(attr.c_str()))
        text = FromUtf8(a.value());
}

void GetServerConfigString(const std::wstring &key, const std::wstring &attribute, std::wstring &text)
{
    GetServerConfigString(key, text, attribute);
}

int GetServerConfigInt(const std::wstring &key, const std::wstring &attribute, int defaultValue)
{
    pugi::xml_document doc;
    if (!LoadConfigDocument(ServerConfigFile(), doc, false))
        return defaultValue;
    const std::string attr = ToUtf8(attribute.empty() ? std::wstring(L"value") : attribute);
    pugi::xml_attribute a = FindConfigItem(doc, key).attribute(attr.c_str());
    if (!a)
        return defaultValue;
    // pugixml's own conversion: white space, sign, decimal or 0x hex, clamped.
    return a.as_int(0);
}

bool SetServerConfigString(const std::wstring &key, const std::wstring &text)
{
    std::lock_guard lock(g_writeLock);
    return WriteConfigItemValueAt(ServerConfigFile(), key, text);
}

void WriteServerConfigItemXml(const std::wstring &key, std::wostream &os)
{
    pugi::xml_document doc;
    if (!LoadConfigDocument(ServerConfigFile(), doc, false))
        return;
    if (pugi::xml_node item = FindConfigItem(doc, key)) {
        os << PrintItem(item);
        return;
    }
    pugi::xml_document fb;
    if (!LoadFallback(fb))
        return;
    if (pugi::xml_node item = FindConfigItem(fb, key))
        os << PrintItem(item);
}

std::wstring GetServerConfigItemXml(const std::wstring &key)
{
    std::wostringstream os;
    WriteServerConfigItemXml(key, os);
    return os.str();
}

bool SetServerConfigItemXml(const std::wstring &key, const std::wstring &xml)
{
    // The shared writer: read, change and rename under the file's lock, and a
    // file of another root is left as it is.
    std::lock_guard lock(g_writeLock);
    return configitems::WriteConfigItemXmlAt(ServerConfigFile(), key, xml);
}

} // namespace qsv
