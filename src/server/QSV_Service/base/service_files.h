// File names, version texts and fixed messages of the master service, and the
// service directory that start-up computes from the executable's path. The
// configuration file names become full paths once SetServiceDir has run.
#pragma once

#include <string>

namespace qsv {

// Database files in the service directory.
inline constexpr const wchar_t *WARN_DB_FILE = L"warn.sql";
inline constexpr const wchar_t *EVENT_DB_FILE = L"event.sql";
inline constexpr const wchar_t *USERLOG_DB_FILE = L"userlog.sql";

// Configuration files, bare names.
inline constexpr const wchar_t *SERVER_CONFIG_NAME = L"SERVERCONFIG.xml";
inline constexpr const wchar_t *KVMBOX_CONFIG_NAME = L"kvmboxcfg.xml";
inline constexpr const wchar_t *DRUX_CONFIG_NAME = L"DRUXPro.xml";
inline constexpr const wchar_t *SERVICE_MGR_CONFIG_NAME = L"ServiceMgrConfig.xml";
inline constexpr const wchar_t *SNAPSHOT_FILE_NAME = L"snapshot.xml";
// The folder of the redundancy interface's per-wall window files.
inline constexpr const wchar_t *REDUND_WALL_DIR_NAME = L"RedundWalls";
inline constexpr const wchar_t *SNMP_LIBRARY_NAME = L"QSV_SNMPDLL.so";

// Items of the configuration files read or written by the host.
inline constexpr const wchar_t *ITEM_MASTER_INIT_STATUS = L"MASTER_SRV_INIT_STATUS";
inline constexpr const wchar_t *ITEM_LAST_RUN_STATUS = L"LastRunStatus";
inline constexpr const wchar_t *ITEM_SERVERIP = L"SERVERIP";
inline constexpr const wchar_t *ITEM_SNAPSHOT = L"Snapshot";
inline constexpr const wchar_t *ITEM_KEEPALIVE_TIMER = L"KEEPALIVE_TIMER";
inline constexpr const wchar_t *ITEM_KEEPALIVE_MASTER = L"KEEPALIVE_MASTER";
// Upper bound of a received packet body, in bytes (default 64 MiB).
inline constexpr const wchar_t *ITEM_MAX_PACKET_BODY = L"MAX_PACKET_BODY";
// Bounds of connections that have not logged in yet: open connections per
// address and in all, seconds until the first login, largest packet body.
inline constexpr const wchar_t *ITEM_ANON_MAX_PER_IP = L"ANON_MAX_PER_IP";
inline constexpr const wchar_t *ITEM_ANON_MAX_TOTAL = L"ANON_MAX_TOTAL";
inline constexpr const wchar_t *ITEM_ANON_LOGIN_WITHIN = L"ANON_LOGIN_WITHIN";
inline constexpr const wchar_t *ITEM_ANON_MAX_PACKET = L"ANON_MAX_PACKET";
// Logins in their password check, per address and in all.
inline constexpr const wchar_t *ITEM_LOGIN_MAX_PER_IP = L"LOGIN_MAX_PER_IP";
inline constexpr const wchar_t *ITEM_LOGIN_MAX_TOTAL = L"LOGIN_MAX_TOTAL";

// The build's version (the project version CMake was given), e.g. "6.0.0":
// the version reply's "version" and the program's file version.
const wchar_t *ServiceVersion();

// Version texts: the defaults of the version reply. Start-up replaces some.
struct ServiceTexts {
    std::wstring version = ServiceVersion();
    std::wstring ecn = L"RevA";
    std::wstring softVersion = L"2.0";
    std::wstring productName = L"PLEXA";
    std::wstring productVersion = L"2.0";
    std::wstring lastRunStatus;
};
ServiceTexts &ServiceVersionTexts();

inline constexpr const wchar_t *SERVICE_NAME = L"QSV_Service";
inline constexpr const wchar_t *SERVICE_DISPLAY_NAME = L"TVK Plexa Master Service";
inline constexpr const wchar_t *SERVICE_DESCRIPTION = L"TVK Plexa Visualization Control Master Service System";
inline constexpr const wchar_t *SERVICE_COMPANY = L"Plexa project";
inline constexpr const wchar_t *SERVICE_COPYRIGHT = L"Copyright the Plexa project authors";
inline constexpr const wchar_t *SOFT_VERSION_SUFFIX = L".20200628";

// Central-control error texts.
inline constexpr const wchar_t *CREATOR_ERR_NOT_FOUND = L"403 CreatorCtrl, resource not found";
inline constexpr const wchar_t *CREATOR_ERR_NOT_CENTRAL = L"403 CreatorCtrl, resource not CENTRAL_RESOURCE";
inline constexpr const wchar_t *CREATOR_ERR_UDP = L"501 CreatorCtrl, udp error,can't connet to central device";
inline constexpr const wchar_t *CREATOR_ERR_OTHER = L"502 CreatorCtrl, unknown error";
inline constexpr const wchar_t *CREATOR_ERR_NO_RESPONSE = L"503 CreatorCtrl, cmd no respon";

inline constexpr const char *PROTOCOL_PARSE_FAILED = "protocol_parse failed";
inline constexpr const wchar_t *PROXY_SERVER_TYPE = L"proxyserver";
inline constexpr const wchar_t *DEFAULT_OSD_TEXT = L"enable default osd";

bool IsProxyServerType(const std::wstring &type);
// "enable" (any case) becomes the default-OSD sentinel; other texts stay.
std::wstring NormalizeOsdText(const std::wstring &osd);

// The service directory, with a trailing '/': the program's folder, where
// its plug-ins, libraries and the files it only reads lie. Empty until
// SetServiceDir runs.
const std::wstring &ServiceDir();
// The folder of what the master writes, with a trailing '/': the settings it
// rewrites, its lock, the stores and the database (plexa::os::StateDir: an
// installation's own "var/", else the service directory).
const std::wstring &SettingsDir();
// Sets both from an executable path: the service directory is everything up
// to and including the last separator ("./" when the path has none), the
// settings folder that directory's state folder.
void SetServiceDirFromExePath(const std::wstring &exePath);
// Sets both to one folder (tests point the service at a temporary folder).
void SetServiceDir(const std::wstring &dir);

// Full paths of the settings files (valid after SetServiceDir*).
std::wstring ServerConfigFile();
std::wstring KvmboxConfigFile();
std::wstring DruxConfigFile();
std::wstring ServiceMgrConfigFile();

} // namespace qsv
