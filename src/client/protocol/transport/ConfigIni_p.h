// "Config.ini" beside the running program: the time-outs of the client
// connections ([TIMEOUT] "heart", "KeepAlive") and [KVM] "PrintKvmTime".
// A missing file, section or key gives the default; a value that is not a
// number gives 0, as the private-profile integer reader did.
#pragma once

#include <filesystem>
#include <string>

namespace plexa::protocol {

int ReadIniInt(const std::filesystem::path &file, const std::string &section, const std::string &key, int defaultValue);
// The program's own folder + "Config.ini" (the current folder when unknown).
std::filesystem::path ConfigIniPath();
int GetConfigIniInt(const std::string &section, const std::string &key, int defaultValue);

} // namespace plexa::protocol
