// Configuration-item files of the master: "ServiceMgrConfig.xml" and its kin
// beside the executable. The reading and writing itself is shared with the
// side services (QSV_CommonHelper/ConfigItems.h); this header adds the forms
// that resolve a bare file name against the service directory.
#pragma once

#include <QSV_CommonHelper/ConfigItems.h>

#include <map>
#include <string>

namespace qsv {

using configitems::FindConfigItem;
using configitems::LoadConfigDocument;
using configitems::ParseServerIpItem;
using configitems::PrintItem;
using configitems::ReadConfigItemXmlAt;
using configitems::SaveConfigDocument;
using configitems::WriteConfigItemValueAt;

// Appends an empty "item" under result/config, creating both when missing.
inline pugi::xml_node EnsureConfigItem(pugi::xml_document &doc) { return configitems::AppendConfigItem(doc); }

// WriteConfigItemValueAt for a file of the service directory.
void WriteConfigItemValue(const std::wstring &fileName, const std::wstring &key, const std::wstring &text);

// ReadConfigItemXmlAt for a file of the service directory.
void ReadConfigItemXml(const std::wstring &fileName, const std::wstring &key, std::wstring &text);

// The server addresses of the key's item (default "SERVERIP") of the service
// directory's "ServiceMgrConfig.xml" (see configitems::ParseServerIpItem).
std::map<std::string, int> ReadServerIpList(const std::wstring &key, bool fillDefault);

} // namespace qsv
