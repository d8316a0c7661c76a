// Regular log lines of the master (see service_log.h).
#include "service_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace qsv {

// Writes one timestamped line per call to standard output, holding a process-wide lock so that
// lines from several threads do not mix, and formats numbers as fixed-width hex.
void ServiceLog(LogLevel level, const char *function, const std::string &text)
{
    static std::mutex lock;
    static const char *names[] = {"DEBUG", "INFO", "WARN", "ERROR"};
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::lock_guard guard(lock);
    // The level indexes `names`, so both must keep the same order.
    std::fprintf(stdout, "%s %s [%s] %s\n", stamp, names[static_cast<int>(level)], function ? function : "", text.c_str());
    std::fflush(stdout);
}

std::string FormatHex(unsigned long long value)
{
    char buf[32];
    // 255 becomes 0x00000000000000ff.
    std::snprintf(buf, sizeof buf, "0x%016llx", value);
    return buf;
}

} // namespace qsv
