// Redundancy-role options (see reku_options.h).
#include "reku_options.h"

#include "service_files.h"
#include "text_p.h"

#include <plexa_os/Ini.h>

namespace qsv {

namespace {
std::wstring Read(const std::wstring &ini, const char *key, const char *def = "")
{
    std::string v = plexa::os::IniReadString(ToUtf8(ini), "REKUSERVER", key, def);
    // The cut counts bytes of the raw text, before the conversion to wide characters.
    if (v.size() > 63)
        v.resize(63);
    return FromUtf8(v);
}
// Matches the all-zero address only; an empty text does not match.
bool IsUnset(const std::wstring &ip) { return EqualsNoCase(ip, L"0.0.0.0"); }
} // namespace

std::wstring RekuIniPath() { return SettingsDir() + L"REKUServer.INI"; }

std::wstring RekuServerRole(const std::wstring &iniPath)
{
    // A non-empty "enable" decides alone: "TRUE" switches on, any other text such as "1" switches
    // off. Without it, none of the three addresses may be the all-zero one.
    bool enabled = false;
    const std::wstring enable = Read(iniPath, "enable");
    if (!enable.empty())
        enabled = EqualsNoCase(enable, L"true");
    else
        enabled = !IsUnset(Read(iniPath, "localip")) && !IsUnset(Read(iniPath, "virtualip")) &&
                  !IsUnset(Read(iniPath, "peerip"));
    if (!enabled)
        return {};
    const std::wstring primer = Read(iniPath, "primer", "1");
    // Only a leading number 1 makes this the primary: "1" gives "REKU_PRIMARY", "2" gives
    // "REKU_STANDBY".
    return LeadingInt(primer) == 1 ? L"REKU_PRIMARY" : L"REKU_STANDBY";
}

// Unlike the role, this looks at "virtualip" alone when "enable" is empty; the local and peer
// addresses play no part.
std::wstring RekuVirtualIp(const std::wstring &iniPath)
{
    const std::wstring enable = Read(iniPath, "enable");
    if (!enable.empty() && !EqualsNoCase(enable, L"true"))
        return {};
    const std::wstring ip = Read(iniPath, "virtualip");
    return IsUnset(ip) ? std::wstring() : ip;
}

} // namespace qsv
