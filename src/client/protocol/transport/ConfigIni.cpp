// A small reader of integer keys of an INI file.
#include "ConfigIni_p.h"

#include <cstdlib>
#include <fstream>
#include <strings.h>

namespace plexa::protocol {

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

int ReadIniInt(const std::filesystem::path& file, const std::string& section, const std::string& key, int defaultValue) {
  std::ifstream in(file);
  if (!in) return defaultValue;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      inSection = close != std::string::npos && strcasecmp(Trim(line.substr(1, close - 1)).c_str(), section.c_str()) == 0;
      continue;
    }
    if (!inSection) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (strcasecmp(Trim(line.substr(0, eq)).c_str(), key.c_str()) != 0) continue;
    const std::string value = Trim(line.substr(eq + 1));
    // Leading digits with an optional sign; anything else reads 0.
    return int(std::strtol(value.c_str(), nullptr, 10));
  }
  return defaultValue;
}

std::filesystem::path ConfigIniPath() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::filesystem::path(".") / "Config.ini";
  return exe.parent_path() / "Config.ini";
}

int GetConfigIniInt(const std::string& section, const std::string& key, int defaultValue) {
  return ReadIniInt(ConfigIniPath(), section, key, defaultValue);
}

}  // namespace plexa::protocol
