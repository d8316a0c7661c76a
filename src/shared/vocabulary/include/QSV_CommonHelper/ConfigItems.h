// Configuration-item files of the services: XML documents "<root>/config/item"
// where each item carries its key in "oid" and, for a plain setting, its text
// in "value". The shared settings file "ServiceMgrConfig.xml" has the root
// "result"; a service's own file may have another (the preview service's
// "PreviewConfig.xml" has "preview"). The master and the side services read
// and write these files through the functions below.
//
// Keys are compared as data (never turned into an XPath), case-sensitively;
// the first item of a key counts. Writes go to a temporary file renamed over
// the old one under the file's lock, since several programs write the same
// file; a reader never sees a torn file.
#pragma once

#include <platform/export.h>

#include <pugixml.hpp>

#include <map>
#include <string>

namespace configitems {

inline constexpr const char *kDefaultRoot = "result";

// Appends an empty "item" under <root>/config, creating both when missing.
PLEXA_API pugi::xml_node AppendConfigItem(pugi::xml_document &doc, const char *root = kDefaultRoot);

// The first item of the key under <root>/config, or an empty handle. An empty
// key finds nothing.
PLEXA_API pugi::xml_node FindConfigItem(const pugi::xml_node &doc, const std::wstring &key,
                                        const char *root = kDefaultRoot);

// Reads one attribute ("value" when attribute is empty) of the key's item into
// value. A missing file, item or attribute, or an empty key, leaves value as
// the caller filled it (its default). Never creates the file.
PLEXA_API void ReadConfigItemAt(const std::wstring &path, const std::wstring &key, const std::wstring &attribute,
                                std::wstring &value, const char *root = kDefaultRoot);

// Sets the "value" of the key's item and saves the file. A missing or broken
// file, or one whose root element is not "result", is left alone: nothing is
// created and false is returned. An item of the key without "value" gets one
// (no second item of the key: readers would never see it).
PLEXA_API bool WriteConfigItemValueAt(const std::wstring &path, const std::wstring &key, const std::wstring &text);

// The whole item of a key as XML text (tab-indented, no declaration); text is
// changed only when the file loads and the item is found.
PLEXA_API void ReadConfigItemXmlAt(const std::wstring &path, const std::wstring &key, std::wstring &text);

// Replaces children of the key's item by the children of the fragment's root
// element, one by one in the fragment's order: each removes the item's first
// child of its name at that moment (so two fragment children of one name
// leave only the copy of the second) and is appended as the item's last
// child; the item's other children stay. The item is appended when missing.
// An empty or malformed fragment, a missing or broken file, or a root other
// than "result" writes nothing and returns false.
PLEXA_API bool WriteConfigItemXmlAt(const std::wstring &path, const std::wstring &key, const std::wstring &fragment);

// Loading and saving shared with the master's option store. Save writes a
// temporary file and renames it, under "<file>.lock".
PLEXA_API bool LoadConfigDocument(const std::wstring &path, pugi::xml_document &doc, bool full);
PLEXA_API bool SaveConfigDocument(const pugi::xml_document &doc, const std::wstring &path);
PLEXA_API std::wstring PrintItem(const pugi::xml_node &item);

// Server addresses of a "SERVERIP"-style item: an ordered map from host to
// command port. The item may hold its entries as the texts of "item" children
// of a "serverip" element, as the "value" attribute of those children (the
// form the services manager writes), or in its own "value" attribute
// separated by ';' (all forms give the same addresses). An entry is a control
// string "[scheme://]host[:port]"; port 8989 when it has none. A "0.0.0.0"
// entry replaces all specific ones. With fillDefault and no entry the list is
// ("0.0.0.0", 8989).
PLEXA_API std::map<std::string, int> ParseServerIpItem(const pugi::xml_node &item, bool fillDefault);
PLEXA_API std::map<std::string, int> ReadServerIpListAt(const std::wstring &path, const std::wstring &key,
                                                        bool fillDefault);

// A secret setting (a password) of a configuration-item file: the "value"
// of the key's item, decrypted when it is in secret-box form ("enc1:...")
// with the key file named. The result says how it was read; the value is
// empty unless Plain or Decrypted, and error names the reason of Failed
// (never the value).
enum class SecretItem { Missing, Plain, Decrypted, Failed };
PLEXA_API SecretItem ReadSecretItemAt(const std::wstring &path, const std::wstring &key, const std::wstring &keyFile,
                                      std::string &value, std::string *error = nullptr);
// The same for a stored text read elsewhere (an attribute of a record):
// Missing when empty, Plain when not in secret-box form.
PLEXA_API SecretItem ReadSecretText(const std::string &stored, const std::wstring &keyFile, std::string &value,
                                    std::string *error = nullptr);

} // namespace configitems
