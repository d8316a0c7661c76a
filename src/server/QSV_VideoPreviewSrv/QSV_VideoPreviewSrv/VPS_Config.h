// Settings of the preview service: the shared settings file
// "ServiceMgrConfig.xml" (model, command port, master login, echo card) and
// the service's own "PreviewConfig.xml" (frame count, plug-in module
// numbers), both beside the executable, read and written through the shared
// configuration-item code (QSV_CommonHelper/ConfigItems.h). Nothing is
// cached: each read loads its file again.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vps {

inline constexpr const wchar_t *SERVICE_MGR_CONFIG = L"ServiceMgrConfig.xml";
inline constexpr const wchar_t *PREVIEW_CONFIG = L"PreviewConfig.xml";

inline constexpr const wchar_t *ITEM_PROC_MODEL = L"PREVIEW_PROC_MODEL";
inline constexpr const wchar_t *ITEM_INIT_STATUS = L"PREVIEW_SRV_INIT_STATUS";
inline constexpr const wchar_t *ITEM_SRV_PORT = L"PREVIEW_SRV_PORT";
inline constexpr const wchar_t *ITEM_CARD_IP = L"PREVIEW_CARD_IP";
inline constexpr const wchar_t *ITEM_CARD_PORT = L"PREVIEW_CARD_PORT";
inline constexpr const wchar_t *ITEM_MASTER_USER = L"MASTER_SRV_USERNAME";
inline constexpr const wchar_t *ITEM_MASTER_PASSWORD = L"MASTER_SRV_PASSWORD";
inline constexpr const wchar_t *ITEM_SERVERIP = L"SERVERIP";
inline constexpr const wchar_t *ITEM_IMG_COMPRESS = L"WALLECHOORV600TIMGCOMPRESS";

// The application folder (with a trailing '/'): the executable's, set at
// start-up, where the plug-ins lie; tests point it at a folder of their own.
// SetAppFolder sets the settings folder to the same folder.
std::wstring AppFolder();
void SetAppFolder(const std::wstring &folder);
// The folder of the files the service reads and writes (its settings, the
// key, its lock; with a trailing '/'): the executable's state folder
// (plexa::os::StateDir), set at start-up after SetAppFolder.
std::wstring SettingsFolder();
void SetSettingsFolder(const std::wstring &folder);

// One attribute ("value" when attribute is empty) of the key's item of a
// configuration-item file of the application folder; value holds the default
// and keeps it when the file, item or attribute is missing, or key is empty.
void ReadConfigItem(const std::wstring &key, const std::wstring &attribute, const std::wstring &fileName,
                    std::wstring &value);
// The whole item of the key as XML text; empty when missing.
std::wstring ReadConfigItemXml(const std::wstring &fileName, const std::wstring &key);
// Sets the key's "value" and saves the file; a missing file is not created.
bool WriteConfigItem(const std::wstring &fileName, const std::wstring &key, const std::wstring &value);
// The value of a key of ServiceMgrConfig.xml, empty when missing.
std::wstring GetConfigValue(const std::wstring &key);

// "frames" of the item `key` of PreviewConfig.xml (root "preview"); frames
// keeps its default when the file, item or attribute is missing or does not
// begin with a digit.
void ReadPreviewFrames(const std::wstring &key, std::uint32_t &frames);
// The same for any attribute of an item of PreviewConfig.xml.
void ReadPreviewNumber(const std::wstring &key, const std::wstring &attribute, std::uint32_t &number);

// Items of PreviewConfig.xml beyond the frame count: the window stream
// server's port ("value", default 9062) and its key-frame send value
// ("frames", default 200); the seconds a connection of either port may stay
// without presenting its session ticket ("value", default 30).
inline constexpr const wchar_t *ITEM_KOPA_PORT = L"KopaPort";
inline constexpr std::uint32_t kDefaultKopaPort = 9062;
inline constexpr std::uint32_t kDefaultKopaKeyFrameValue = 200;
inline constexpr const wchar_t *ITEM_TICKET_WAIT = L"TicketWaitSeconds";
inline constexpr std::uint32_t kDefaultTicketWaitSeconds = 30;
// The module-number table from the children of the element at the path
// ("/preview/moduleNo"): file name to value text; children lacking "oid" or
// "value" are skipped, a later one of the same "oid" wins.
void ReadModuleNumbers(const std::string &elementPath, std::map<std::wstring, std::wstring> &table);
// A module number: "0x" anywhere (any case) makes the digits after the first
// one hexadecimal, else decimal; leading blanks skipped, stops at the first
// other character; no digits give 0. An empty text leaves number unchanged.
void ParseModuleNumber(const std::wstring &text, std::uint32_t &number);

// Whether a configured processor model selects the 600-series echo server
// (it contains "orv.600t", case-sensitive).
bool IsOrv600Model(const std::wstring &model);

// A password item of ServiceMgrConfig.xml ready for use: "enc1:..." is
// decrypted with the machine key "ServiceMgrConfig.key" beside the file; any
// other text is taken as it stands, with one warning naming the key (never
// the value). Empty when it cannot be decrypted (logged, without the value).
std::wstring ReadPasswordItem(const std::wstring &key);

// The leading-digits number of a text ("12ab" 12, "" or "x" 0), as a port.
int LeadingNumber(const std::wstring &text);

} // namespace vps
