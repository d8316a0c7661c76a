// The master's regular log lines: "<time> <LEVEL> [function] text" on standard
// output (the console shows them; under systemd the journal keeps them).
#pragma once

#include <string>

namespace qsv {

enum class LogLevel { Debug, Info, Warn, Error };
void ServiceLog(LogLevel level, const char *function, const std::string &text);
std::string FormatHex(unsigned long long value);

} // namespace qsv
