// Configuration-item files of the service directory (see config_items.h).
#include "config_items.h"

#include "service_files.h"

namespace qsv {

void WriteConfigItemValue(const std::wstring &fileName, const std::wstring &key, const std::wstring &text)
{
    WriteConfigItemValueAt(SettingsDir() + fileName, key, text);
}

void ReadConfigItemXml(const std::wstring &fileName, const std::wstring &key, std::wstring &text)
{
    ReadConfigItemXmlAt(SettingsDir() + fileName, key, text);
}

std::map<std::string, int> ReadServerIpList(const std::wstring &key, bool fillDefault)
{
    return configitems::ReadServerIpListAt(ServiceMgrConfigFile(), key.empty() ? std::wstring(ITEM_SERVERIP) : key,
                                           fillDefault);
}

} // namespace qsv
