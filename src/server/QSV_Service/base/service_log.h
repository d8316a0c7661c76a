// The master's regular log lines: through the shared logger (a rotating file
// in the per-user data folder and the console) once the entry point started
// it, else "<time> <LEVEL> [function] text" on standard output.
#pragma once

#include <string>

namespace qsv {

enum class LogLevel { Debug, Info, Warn, Error };
// Sends the lines to the process's log4cplus set-up (file and console)
// instead of standard output; the entry point turns it on once the logger runs.
void UseServiceLogger(bool on);
void ServiceLog(LogLevel level, const char *function, const std::string &text);
std::string FormatHex(unsigned long long value);

} // namespace qsv
