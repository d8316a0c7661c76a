// The master's regular log lines: through the shared logger (a rotating file
// in the per-user data folder and the console) once the entry point started
// it, else "<time> <LEVEL> [function] text" on standard output.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qsv {

enum class LogLevel { Debug, Info, Warn, Error };
// Sends the lines to the process's log4cplus set-up (file and console)
// instead of standard output; the entry point turns it on once the logger runs.
void UseServiceLogger(bool on);
void ServiceLog(LogLevel level, const char *function, const std::string &text);
std::string FormatHex(unsigned long long value);

// Folds repeats of one line: a peer that is simply absent is retried every
// few seconds, and each failed attempt would otherwise write the same line.
// Admit answers true when `line` was not admitted within `window` before
// `now` (*heldBack then gets how many copies were held back since it last
// was); false for a repeat inside the window. At most `maxLines` distinct
// lines are remembered (the oldest half forgotten beyond that). Any thread.
class CRepeatedLineFilter {
public:
    explicit CRepeatedLineFilter(std::chrono::seconds window, std::size_t maxLines = 256);
    bool Admit(const std::string &line, std::chrono::steady_clock::time_point now, unsigned *heldBack);

private:
    struct Seen {
        std::chrono::steady_clock::time_point written;
        unsigned heldBack = 0;
    };
    const std::chrono::seconds m_window;
    const std::size_t m_maxLines;
    std::mutex m_lock;
    std::unordered_map<std::string, Seen> m_seen;
};

// The network layer's own lines (failed connects, accept errors) into the
// master's log, repeats folded for a minute each; installed by the entry point.
void LogNetworkLayerLine(int level, const char *message);

} // namespace qsv
