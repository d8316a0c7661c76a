// XML-valued columns: a structured field of a record is stored as the text of
// <VResource version="1"><VData>...</VData></VResource>, written and parsed
// through the shared resource XML codec's document functions. A column text
// that does not parse, or has no VData, is logged and leaves the caller's
// value exactly as it was: a record is never half read from a broken column.
#pragma once

#include <QSV_Database/ResDBTypes.h>

#include <plexa_os/Secrets.h>
#include <pugixml.hpp>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace resdb {

using XmlWriter = std::function<void(pugi::xml_node vdata)>;
using XmlReader = std::function<void(pugi::xml_node vdata)>;

// The envelope around what `write` puts into the child (default "VData").
std::wstring WriteEnvelope(const XmlWriter &write, const char *child = "VData");
// The same text as UTF-8, as SQLite stores it (no round trip through UTF-16).
std::string WriteEnvelopeUtf8(const XmlWriter &write, const char *child = "VData");
// Parses `text`; when it holds the child under its first element, `read` is
// called on it and true returned. Empty text is no error (false, nothing logged).
bool ReadEnvelope(const std::wstring &text, const XmlReader &read, const char *child = "VData");

// The value types of the columns this part of the library reads and writes.
std::wstring Value2VResourceXml(const StringMap &value);
void VResourceXml2Value(const std::wstring &text, StringMap &value);
std::wstring Value2VResourceXml(const std::set<std::wstring> &value);
void VResourceXml2Value(const std::wstring &text, std::set<std::wstring> &value);
std::wstring Value2VResourceXml(const PARAM_CONTENT_LIST &value);
void VResourceXml2Value(const std::wstring &text, PARAM_CONTENT_LIST &value);

// Every XML-valued column of the table classes goes through these: the
// envelope above around the item forms below. Writers give the column text;
// readers leave the target as it was when the text is empty, does not parse
// or has no VData (a record is never half read from a broken column).
// String maps (extra values) keep device passwords (IsDeviceSecretKey)
// encrypted with the box installed by SetColumnSecrets: written protected,
// read back in clear. Without a box they are written as they are.
std::wstring WriteVDataStringMap(const StringMap &map);
void ReadVDataStringMap(const std::wstring &text, StringMap &map);
void SetColumnSecrets(std::shared_ptr<const plexa::os::SecretBox> box);
// True when the column text holds a device password not yet encrypted.
bool HasClearSecret(const std::wstring &text);
// True when the column text of extra values holds any device credential:
// a password value (the mask too) or a text carrying one, clear or masked.
bool HasAnyCredential(const std::wstring &text);
// A text column that may carry credentials (control strings): stored
// encrypted as a whole when it carries one in the clear (TextHoldsSecret),
// read back in clear; texts without credentials stay as they are.
std::wstring StoredSecretText(const std::wstring &text);
std::wstring ReadSecretText(const std::wstring &text);
std::wstring WriteVDataStringSet(const std::set<std::wstring> &set);
void ReadVDataStringSet(const std::wstring &text, std::set<std::wstring> &set);
std::wstring WriteVDataStringList(const std::list<std::wstring> &list);
void ReadVDataStringList(const std::wstring &text, std::list<std::wstring> &list);
std::wstring WriteVDataMapOfMaps(const std::map<std::wstring, StringMap> &map);
void ReadVDataMapOfMaps(const std::wstring &text, std::map<std::wstring, StringMap> &map);
std::wstring WriteVDataCubeDesktop(const std::list<CUBE_DESKTOP> &list);
void ReadVDataCubeDesktop(const std::wstring &text, std::list<CUBE_DESKTOP> &list);
std::wstring WriteVDataDevParam(const std::list<NERK_DEVICE_CHANNEL_PARAM> &list);
void ReadVDataDevParam(const std::wstring &text, std::list<NERK_DEVICE_CHANNEL_PARAM> &list);
std::wstring WriteVDataOptionValues(const std::list<DEVICE_OPTION_VALUE> &list);
void ReadVDataOptionValues(const std::wstring &text, std::list<DEVICE_OPTION_VALUE> &list);
std::string WriteSpathRoadUtf8(const std::list<WND_SPATH_NODE> &road);
void ReadSpathRoadText(const std::wstring &text, std::list<WND_SPATH_NODE> &road);
std::wstring WriteVDataFuncList(const std::list<DEVICE_FUNC_INFO> &list);
void ReadVDataFuncList(const std::wstring &text, std::list<DEVICE_FUNC_INFO> &list);
// The target devices of a mirror zone: the envelope with "device" in place
// of VData, one "item" text per device id.
std::wstring WriteMirrorDevices(const std::list<std::wstring> &devices);
void ReadMirrorDevices(const std::wstring &text, std::list<std::wstring> &devices);
// A processor's sub-systems: the envelope with "SubSysInfo" in place of VData.
std::wstring WriteSubSysInfo(const std::list<DISPLAY_DEVICE> &list);
void ReadSubSysInfo(const std::wstring &text, std::list<DISPLAY_DEVICE> &list);
// True when a sub-system's control string in the column text holds a
// credential not yet encrypted (a row an earlier version wrote).
bool SubSysInfoHasClearSecret(const std::wstring &text);
// A codec box's timed switch: enable, iExeType, time (signed 64-bit), week.
std::wstring WriteVDataTimedPower(const TIMED_POWER &value);
void ReadVDataTimedPower(const std::wstring &text, TIMED_POWER &value);
// A KVM box's interface list.
std::wstring WriteVDataKvmInterfaces(const std::list<KVMBOX_INTERFACE> &list);
void ReadVDataKvmInterfaces(const std::wstring &text, std::list<KVMBOX_INTERFACE> &list);
// True when an interface's extra values hold a credential not yet encrypted
// (a row an earlier version wrote).
bool KvmInterfacesHaveClearSecret(const std::wstring &text);
std::wstring WriteVDataPollingList(const std::list<SIGNALPOLL_ITEM> &list);
void ReadVDataPollingList(const std::wstring &text, std::list<SIGNALPOLL_ITEM> &list);

// The item forms inside VData.
void WriteStringMap(pugi::xml_node node, const StringMap &map);
void ReadStringMap(pugi::xml_node node, StringMap &map);
void WriteParamList(pugi::xml_node node, const PARAM_CONTENT_LIST &list);
void ReadParamList(pugi::xml_node node, PARAM_CONTENT_LIST &list);

} // namespace resdb
