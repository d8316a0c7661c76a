// Settings of the GB28181 platform service: the shared settings file
// "ServiceMgrConfig.xml" beside the executable (command port, SIP port,
// command peers, digest and master passwords, master address, init status)
// and the platform device file "GB28181PlatformDevice.xml", read and written
// through the shared configuration-item code (QSV_CommonHelper/ConfigItems.h).
// Nothing is cached: each read loads its file again.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class V3RD_RESOURCE_SERVER;

namespace gbsrv {

inline constexpr const wchar_t *SERVICE_MGR_CONFIG = L"ServiceMgrConfig.xml";
inline constexpr const wchar_t *PLATFORM_DEVICE_FILE = L"GB28181PlatformDevice.xml";
// What the master refused of each platform's catalogue in this run, written
// by the service for the services manager's GB28181 page: result/
// GB28181PlatformState/item with "SubID", "refused" (resources refused alone
// and dropped), "unconfirmed" (resources of parts the master answered "some
// failed", none taken as stored), "stored" (resources the master answered as
// stored) and "last" (the last refusal's log line).
inline constexpr const wchar_t *PLATFORM_STATE_FILE = L"GB28181PlatformState.xml";
inline constexpr const wchar_t *SECRET_KEY_FILE = L"ServiceMgrConfig.key";

inline constexpr const wchar_t *ITEM_INIT_STATUS = L"GB28181_SRV_INIT_STATUS";
inline constexpr const wchar_t *ITEM_SRV_PORT = L"GB28181_SRV_PORT";
inline constexpr const wchar_t *ITEM_SIP_PORT = L"GB28181_SIP_PORT";
inline constexpr const wchar_t *ITEM_SRV_PEERS = L"GB28181_SRV_PEERS";
// Seconds a command connection may stay without presenting its credential.
inline constexpr const wchar_t *ITEM_CREDENTIAL_WAIT = L"GB28181_CREDENTIAL_WAIT";
inline constexpr const wchar_t *ITEM_SIP_PASSWORD = L"GB28181_SIP_PASSWORD";
inline constexpr const wchar_t *ITEM_SIP_RECV_BUFFER = L"GB28181_SIP_RECV_BUFFER";
inline constexpr const wchar_t *ITEM_MASTER_USER = L"MASTER_SRV_USERNAME";
inline constexpr const wchar_t *ITEM_MASTER_PASSWORD = L"MASTER_SRV_PASSWORD";
inline constexpr const wchar_t *ITEM_SERVERIP = L"SERVERIP";

// The application folder (with a trailing '/'): where the service's settings,
// key and lock lie, the executable's state folder (plexa::os::StateDir), set
// at start-up; tests point it at a folder of their own.
std::wstring AppFolder();
void SetAppFolder(const std::wstring &folder);

// The program's name, and the client identity text the service logs in to
// the master with: the name, then ", Version " and the file version when
// there is one (GetServiceVersionText takes the program's own file version,
// the one its "-version" shows).
inline constexpr const wchar_t *SERVICE_NAME = L"QSV_GB28181PlatformSrv";
std::wstring ServiceVersionText(const std::wstring &fileVersion);
void GetServiceVersionText(std::wstring &out);

// One attribute ("value" when empty) of a key of ServiceMgrConfig.xml; empty
// when the file, item or attribute is missing.
std::wstring GetConfigValue(const std::wstring &key, const std::wstring &attribute = L"");
// The whole item of a key as XML text; empty when missing.
std::wstring GetConfigItemXml(const std::wstring &key);
// Sets a key's value (appending the item, and "config", when missing) and
// saves the file; a missing or unparsable file, or one whose root is not
// "result", is left alone (logged) and false returned.
bool SetConfigValue(const std::wstring &key, const std::wstring &value);

// A password setting ready for use: "enc1:" values are decrypted with the
// machine key beside the file; a plain value is taken with one warning
// naming the key. Empty when missing or undecryptable. Never logged.
std::string ReadPasswordSetting(const std::wstring &key);

// A port setting: its leading decimal digits; 0 when missing, empty,
// non-numeric or out of range.
int ReadPortSetting(const std::wstring &key);

// The peers allowed on the command port (GB28181_SRV_PEERS, hosts as item
// texts or a ';'-separated value); empty when the setting is absent.
std::vector<std::string> ReadCommandPeers(bool &configured);

// The master's address: the first SERVERIP entry (host, port); a wildcard,
// empty or "localhost" host means 127.0.0.1. Port 0 when there is none.
void ReadMasterAddress(std::string &host, int &port);

// The platform records of the platform device file (its root's
// "GB28181PlatformDevice" element's items); empty when missing or broken.
// A password ("Password") in secret-box form is decrypted with the machine
// key beside the file; one in clear is taken with one warning; one that does
// not decrypt is logged and kept as stored, so it opens no registration.
std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> ReadPlatformDeviceFile();

} // namespace gbsrv
