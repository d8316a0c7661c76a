// Settings of the GB28181 platform service (see GBPS_Config.h).
#include "GBPS_Config.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/CrashDump.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Logger/TvkLoggerMgr.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <log4cplus/loggingmacros.h>
#include <pugixml.hpp>

#include <cwctype>
#include <mutex>

namespace gbsrv {

namespace {

std::mutex g_folderLock;
std::wstring g_folder = L"./";

std::wstring PathOf(const std::wstring &fileName) { return AppFolder() + fileName; }

log4cplus::Logger ConfigLog() { return tvk_logger::CTvkLoggerMgr::GetLog("GB28181"); }

} // namespace

std::wstring AppFolder()
{
    std::lock_guard g(g_folderLock);
    return g_folder;
}

void SetAppFolder(const std::wstring &folder)
{
    std::lock_guard g(g_folderLock);
    g_folder = folder.empty() ? L"./" : folder;
    if (g_folder.back() != L'/')
        g_folder += L'/';
}

std::wstring ServiceVersionText(const std::wstring &fileVersion)
{
    std::wstring text = SERVICE_NAME;
    if (!fileVersion.empty())
        text += L", Version " + fileVersion;
    return text;
}

void GetServiceVersionText(std::wstring &out) { out = ServiceVersionText(GetModuleFileVersion()); }

std::wstring GetConfigValue(const std::wstring &key, const std::wstring &attribute)
{
    std::wstring value;
    configitems::ReadConfigItemAt(PathOf(SERVICE_MGR_CONFIG), key, attribute, value);
    return value;
}

std::wstring GetConfigItemXml(const std::wstring &key)
{
    std::wstring text;
    configitems::ReadConfigItemXmlAt(PathOf(SERVICE_MGR_CONFIG), key, text);
    return text;
}

bool SetConfigValue(const std::wstring &key, const std::wstring &value)
{
    const bool ok = configitems::WriteConfigItemValueAt(PathOf(SERVICE_MGR_CONFIG), key, value);
    if (!ok)
        LOG4CPLUS_WARN(ConfigLog(), shared::UTF16ToUTF8(key) << " was not written: ServiceMgrConfig.xml is missing, "
                                                               "broken or has another root than result");
    return ok;
}

std::string ReadPasswordSetting(const std::wstring &key)
{
    std::string plain, error;
    switch (configitems::ReadSecretItemAt(PathOf(SERVICE_MGR_CONFIG), key, PathOf(SECRET_KEY_FILE), plain, &error)) {
    case configitems::SecretItem::Missing: return {};
    case configitems::SecretItem::Plain:
        LOG4CPLUS_WARN(ConfigLog(), shared::UTF16ToUTF8(key)
                                        << " is stored in clear text; the services manager stores it encrypted");
        break;
    case configitems::SecretItem::Decrypted: break;
    case configitems::SecretItem::Failed:
        LOG4CPLUS_ERROR(ConfigLog(), shared::UTF16ToUTF8(key) << " cannot be decrypted: " << error);
        return {};
    }
    return plain;
}

int ReadPortSetting(const std::wstring &key)
{
    const std::wstring text = GetConfigValue(key);
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    long long v = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        digits = true;
        v = v * 10 + (text[i] - L'0');
        if (v > 65535)
            return 0;
    }
    return digits ? static_cast<int>(v) : 0;
}

std::vector<std::string> ReadCommandPeers(bool &configured)
{
    pugi::xml_document doc;
    pugi::xml_node item;
    if (configitems::LoadConfigDocument(PathOf(SERVICE_MGR_CONFIG), doc, false))
        item = configitems::FindConfigItem(doc, ITEM_SRV_PEERS);
    configured = static_cast<bool>(item);
    std::vector<std::string> peers;
    for (const auto &[host, port] : configitems::ParseServerIpItem(item, false))
        peers.push_back(host);
    return peers;
}

void ReadMasterAddress(std::string &host, int &port)
{
    const auto servers = configitems::ReadServerIpListAt(PathOf(SERVICE_MGR_CONFIG), ITEM_SERVERIP, false);
    host = "127.0.0.1";
    port = 0;
    if (servers.empty())
        return;
    host = servers.begin()->first;
    port = servers.begin()->second;
    // A wildcard or a local name means the master of this machine.
    if (host.empty() || host == "0.0.0.0" || host == "localhost")
        host = "127.0.0.1";
}

std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> ReadPlatformDeviceFile()
{
    std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> out;
    pugi::xml_document doc;
    if (!configitems::LoadConfigDocument(PathOf(PLATFORM_DEVICE_FILE), doc, false))
        return out;
    const pugi::xml_node list = doc.document_element().child("GB28181PlatformDevice");
    bool plainWarned = false;
    for (pugi::xml_node item = list.child("item"); item; item = item.next_sibling("item")) {
        auto record = std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(
            xml_read_resource_record(item, true, RT_3RDRESOURCESERVER));
        if (!record)
            continue;
        auto password = record->extra.find(L"Password");
        if (password != record->extra.end()) {
            std::string plain, error;
            switch (configitems::ReadSecretText(shared::UTF16ToUTF8(password->second), PathOf(SECRET_KEY_FILE), plain,
                                                &error)) {
            case configitems::SecretItem::Missing: break;
            case configitems::SecretItem::Plain:
                if (!plainWarned)
                    LOG4CPLUS_WARN(ConfigLog(), "GB28181PlatformDevice.xml holds a platform password in clear text; "
                                                "the services manager stores it encrypted when it saves the file");
                plainWarned = true;
                break;
            case configitems::SecretItem::Decrypted: password->second = shared::UTF8ToUTF16(plain); break;
            case configitems::SecretItem::Failed:
                // Kept as stored: it opens no registration.
                LOG4CPLUS_ERROR(ConfigLog(), "the password of platform " << shared::UTF16ToUTF8(record->oid)
                                                                         << " cannot be decrypted: " << error);
                break;
            }
        }
        out.push_back(std::move(record));
    }
    return out;
}

} // namespace gbsrv
