// Wide-string keys shared by the code of the master service: resource
// parameter keys, the prefix of other master systems' ids, preview connection
// keys, window position keys, video-platform keys and display vocabularies.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qsv {

inline const std::wstring KEY_REFS = L"refs";
inline const std::wstring KEY_WALLID = L"wallID";
inline const std::wstring INTER_SYSTEM_ID_PREFIX = L"INTERTVK.";

inline const std::wstring KEY_M_IPADDR = L"M.IPAddr";
inline const std::wstring KEY_M_NETPORT = L"M.NetPort";
inline const std::wstring KEY_M_CTRLMODE = L"M.CtrlMode";
inline const std::wstring CTRLMODE_UDP = L"M.UDPCtrl";
inline const std::wstring KEY_NORMALIZE = L"Normalize";

inline const std::wstring KEY_WND_POS_X = L"WND.POS.X";
inline const std::wstring KEY_WND_POS_Y = L"WND.POS.Y";
inline const std::wstring KEY_WND_POS_W = L"WND.POS.W";
inline const std::wstring KEY_WND_POS_H = L"WND.POS.H";

inline const std::wstring PLATFORM_KEY_HOSTIP = L"HostIp";
inline const std::wstring PLATFORM_KEY_PORT = L"Port";
inline const std::wstring PLATFORM_KEY_USERNAME = L"Username";
inline const std::wstring PLATFORM_KEY_PASSWORD = L"Password";
inline const std::wstring PLATFORM_KEY_BEGINTIME = L"BeginTime";
inline const std::wstring PLATFORM_KEY_ENDTIME = L"EndTime";
inline const std::wstring PLATFORM_KEY_CURRENTTIME = L"CurrentTime";
inline const std::wstring PLATFORM_KEY_STREAMID = L"StreamID";
inline const std::wstring PLATFORM_KEY_PROXYSERVER = L"ProxyServer";
inline const std::wstring PLATFORM_SEP_TILDE = L"~";
inline const std::wstring PLATFORM_ID_PREFIX = L"ZORQ.";
inline const std::wstring PLATFORM_SEP_HASHES = L"####";
inline const std::wstring PLATFORM_SEP_PROPORTION = L"\u2237";
inline const std::vector<std::wstring> PLATFORM_CHANNEL_MODELS = {L"ZORQ-PREVIEW", L"ZORQ-PLAYBACK"};
inline const std::wstring PLATFORM_MODEL_CCU = L"CCU";
inline const std::wstring RASK_MODEL_TOKEN = L"Moravik RASK";
inline const std::wstring TVKSERVER_CONFIG_NAME = L"TVKSERVER.CONFIG";

inline const std::vector<std::wstring> KXL_DESKTOP_KEYS = {
    L"KXL.Desktop.DRGB",
    L"KXL.Desktop.ARGB",
    L"KXL.Desktop.CIRCLE",
    L"KXL.Desktop.CHECKER",
    L"KXL.Desktop.256GRAYSCALE",
    L"KXL.Desktop.BARS",
    L"KXL.Desktop.BLACK",
    L"KXL.Desktop.WHITE",
    L"KXL.Desktop.RED",
    L"KXL.Desktop.GREEN",
    L"KXL.Desktop.BLUE",
    L"KXL.Desktop.CYAN",
    L"KXL.Desktop.MAGENTA",
    L"KXL.Desktop.YELLOW",
    L"KXL.Desktop.8CLASS-GRAYSCALE(VERTICAL)",
    L"KXL.Desktop.8CLASS-GRAYSCALE(CROSSWISE)",
    L"KXL.Desktop.DRGB.back",
    L"KXL.Desktop.13TESTPIC",
    L"KXL.Desktop.CIRCLE2",
};
inline const std::vector<std::wstring> KXL_PATTERN_KEYS = {
    L"KXL.Desktop.BLACK",  L"KXL.Desktop.WHITE", L"KXL.Desktop.RED",     L"KXL.Desktop.GREEN", L"KXL.Desktop.BLUE",
    L"KXL.Desktop.YELLOW", L"KXL.Desktop.CYAN",  L"KXL.Desktop.MAGENTA", L"KXL.Desktop.BARS",  L"KXL.Desktop.CHECKER",
};
inline const std::vector<std::wstring> LCDPANEL_COLORTEMP_MODES = {
    L"LCDPANEL_COLORTEMP_MODE_6500",
    L"LCDPANEL_COLORTEMP_MODE_7200",
    L"LCDPANEL_COLORTEMP_MODE_9300",
    L"LCDPANEL_COLORTEMP_MODE_CUSTOM",
};
inline const std::vector<std::wstring> LCDSIGNAL_COLORTEMP_MODES = {
    L"LCDSIGNAL_COLORTEMP_MODE_6500",
    L"LCDSIGNAL_COLORTEMP_MODE_7200",
    L"LCDSIGNAL_COLORTEMP_MODE_9300",
    L"LCDSIGNAL_COLORTEMP_MODE_CUSTOM",
};
inline const std::map<std::wstring, std::wstring> LANGUAGE_NAMES = {{L"zh_CN", L""}, {L"en_US", L""}, {L"zh_TW", L""}};

// An id of another master system: the prefix, ignoring case, over nine characters.
bool IsInterSystemId(const std::wstring &id);
// A matrix or N-decollator model of the RASK family (case-sensitive substring).
bool IsRaskModel(const std::wstring &model);

struct PreviewConnection {
    std::wstring address;
    int port = 0;
    bool notUdp = true;
    int normalize = 0;
};
// Reads a preview device's connection from its parameter map; false when the
// address is empty or "127.0.0.1", or the port is above 65535.
bool ReadPreviewConnection(const std::map<std::wstring, std::wstring> &params, PreviewConnection &out);

} // namespace qsv
