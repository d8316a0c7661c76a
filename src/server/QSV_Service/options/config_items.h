// Configuration-item files: XML documents "result/config/item" where each item
// has the key in "oid" and, for a plain setting, its text in "value". The
// services keep their settings beside their executables in this format; the
// master reads and writes "ServiceMgrConfig.xml" through the two operations
// below and its own settings through the option store (option_store.h).
//
// Keys are compared as data (never turned into an XPath), case-sensitively;
// the first item of a key counts.
#pragma once

#include <pugixml.hpp>

#include <map>
#include <string>

namespace qsv {

// Appends an empty "item" under result/config, creating both when missing.
pugi::xml_node EnsureConfigItem(pugi::xml_document &doc);

// The first item of the key under result/config, or an empty handle.
pugi::xml_node FindConfigItem(const pugi::xml_node &doc, const std::wstring &key);

// Sets the "value" of the key's item and saves the file (temporary file and
// rename, so readers never see a torn file). A missing or broken file is left
// alone: nothing is created. An item of the key without "value" gets one.
// Returns false when nothing was written.
bool WriteConfigItemValueAt(const std::wstring &path, const std::wstring &key, const std::wstring &text);

// The same for a file of the service directory.
void WriteConfigItemValue(const std::wstring &fileName, const std::wstring &key, const std::wstring &text);

// The whole item of a key as XML text (tab-indented, no declaration); text is
// changed only when the file loads and the item is found.
void ReadConfigItemXmlAt(const std::wstring &path, const std::wstring &key, std::wstring &text);
void ReadConfigItemXml(const std::wstring &fileName, const std::wstring &key, std::wstring &text);

// Loading and saving shared with the option store.
bool LoadConfigDocument(const std::wstring &path, pugi::xml_document &doc, bool full);
bool SaveConfigDocument(const pugi::xml_document &doc, const std::wstring &path);
std::wstring PrintItem(const pugi::xml_node &item);

// Server addresses of a "SERVERIP"-style item of "ServiceMgrConfig.xml": an
// ordered map from host to command port. The item may hold its entries as the
// texts of "item" children of a "serverip" element, or in its "value"
// attribute separated by ';' (both forms give the same addresses). An entry
// is a control string "[scheme://]host[:port]"; port 8989 when it has none.
// A "0.0.0.0" entry replaces all specific ones. With fillDefault and no entry
// the list is ("0.0.0.0", 8989).
std::map<std::string, int> ReadServerIpList(const std::wstring &key, bool fillDefault);
std::map<std::string, int> ParseServerIpItem(const pugi::xml_node &item, bool fillDefault);

} // namespace qsv
