// Regular log lines of the master (see service_log.h).
#include "service_log.h"

#include <QSV_Logger/TvkLoggerMgr.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <iostream>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace qsv {

namespace {
std::atomic<bool> g_useLogger{false};
} // namespace

void UseServiceLogger(bool on) { g_useLogger = on; }

void ServiceLog(LogLevel level, const char *function, const std::string &text)
{
    if (g_useLogger) {
        log4cplus::Logger logger = tvk_logger::CTvkLoggerMgr::GetLog("QSV_Service");
        const std::string line = std::string("[") + (function ? function : "") + "] " + text;
        switch (level) {
        case LogLevel::Debug: LOG4CPLUS_DEBUG(logger, line); break;
        case LogLevel::Info: LOG4CPLUS_INFO(logger, line); break;
        case LogLevel::Warn: LOG4CPLUS_WARN(logger, line); break;
        case LogLevel::Error: LOG4CPLUS_ERROR(logger, line); break;
        }
        // The console appender does not flush; whoever watches the console
        // (an operator, the services manager reading a pipe) sees each line now.
        std::cout.flush();
        return;
    }
    static std::mutex lock;
    static const char *names[] = {"DEBUG", "INFO", "WARN", "ERROR"};
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::lock_guard guard(lock);
    std::fprintf(stdout, "%s %s [%s] %s\n", stamp, names[static_cast<int>(level)], function ? function : "",
                 text.c_str());
    std::fflush(stdout);
}

std::string FormatHex(unsigned long long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%016llx", value);
    return buf;
}

} // namespace qsv
