// The option store: the master's own settings in "SERVERCONFIG.xml" of the
// service directory, with "kvmboxcfg.xml" and then "DRUXPro.xml" as read
// fall-backs (the second only when the first cannot be loaded). Nothing is
// kept in memory: every call loads the file, so hand edits show at the next
// read. Only "SERVERCONFIG.xml" is ever written, and a missing file is never
// created. Readers report nothing and leave their output alone; writers
// answer whether the file was written.
#pragma once

#include <ostream>
#include <string>

namespace qsv {

// Reads the attribute (default "value") of the key's item into text.
void GetServerConfigString(const std::wstring &key, std::wstring &text, const std::wstring &attribute = L"value");
void GetServerConfigString(const std::wstring &key, const std::wstring &attribute, std::wstring &text);
// Reads a number from "SERVERCONFIG.xml" only; decimal or 0x hexadecimal,
// clamped to 32 bits, a text without digits gives 0.
int GetServerConfigInt(const std::wstring &key, const std::wstring &attribute, int defaultValue);
inline int GetServerConfigInt(const std::wstring &key, int defaultValue)
{
    return GetServerConfigInt(key, L"value", defaultValue);
}
// Writes the key's "value" and saves; an item without "value" gets one.
// False when the file was not written (missing, unreadable, not writable):
// the value then does not outlive the process.
[[nodiscard]] bool SetServerConfigString(const std::wstring &key, const std::wstring &text);
// Prints the key's whole item (tab-indented, no declaration), with fall-backs.
void WriteServerConfigItemXml(const std::wstring &key, std::wostream &os);
std::wstring GetServerConfigItemXml(const std::wstring &key);
// Copies the child nodes of the root element of xml into the key's item,
// each element replacing the item's first same-named child, and saves.
// False when nothing was written (a missing or broken file, an empty or
// malformed xml, a failed save).
[[nodiscard]] bool SetServerConfigItemXml(const std::wstring &key, const std::wstring &xml);

} // namespace qsv
