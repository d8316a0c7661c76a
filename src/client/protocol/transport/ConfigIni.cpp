// Integer keys of "Config.ini" through the platform's INI reader.
#include "ConfigIni_p.h"

#include <plexa_os/Ini.h>
#include <plexa_os/Paths.h>

#include <cstdlib>

namespace plexa::protocol {

int ReadIniInt(const std::filesystem::path &file, const std::string &section, const std::string &key, int defaultValue)
{
    plexa::os::IniFile ini;
    if (!ini.Load(file) || !ini.HasKey(section, key))
        return defaultValue;
    // A key that is present but holds no leading number reads 0 (not the
    // default), as the private-profile integer reader this file was made for did.
    const std::string value = ini.GetString(section, key);
    return int(std::strtol(value.c_str(), nullptr, 10));
}

std::filesystem::path ConfigIniPath()
{
    const auto dir = plexa::os::ExecutableDir();
    return (dir.empty() ? std::filesystem::path(".") : dir) / "Config.ini";
}

int GetConfigIniInt(const std::string &section, const std::string &key, int defaultValue)
{
    return ReadIniInt(ConfigIniPath(), section, key, defaultValue);
}

} // namespace plexa::protocol
