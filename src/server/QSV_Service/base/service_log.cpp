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
#include <algorithm>
#include <utility>
#include <vector>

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

// ---- repeated lines ------------------------------------------------------------

CRepeatedLineFilter::CRepeatedLineFilter(std::chrono::seconds window, std::size_t maxLines)
    : m_window(window), m_maxLines(maxLines ? maxLines : 1)
{
}

bool CRepeatedLineFilter::Admit(const std::string &line, std::chrono::steady_clock::time_point now, unsigned *heldBack)
{
    std::lock_guard guard(m_lock);
    if (heldBack)
        *heldBack = 0;
    auto it = m_seen.find(line);
    if (it != m_seen.end() && now - it->second.written < m_window) {
        ++it->second.heldBack;
        return false;
    }
    if (it == m_seen.end()) {
        if (m_seen.size() >= m_maxLines) {
            // Forget the lines written longest ago; their next copy is
            // simply written again.
            std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> byAge;
            byAge.reserve(m_seen.size());
            for (const auto &[text, seen] : m_seen)
                byAge.emplace_back(seen.written, text);
            std::sort(byAge.begin(), byAge.end());
            for (std::size_t i = 0; i < byAge.size() / 2 + 1; ++i)
                m_seen.erase(byAge[i].second);
        }
        it = m_seen.emplace(line, Seen{}).first;
    } else if (heldBack) {
        *heldBack = it->second.heldBack;
    }
    it->second.written = now;
    it->second.heldBack = 0;
    return true;
}

void LogNetworkLayerLine(int level, const char *message)
{
    static CRepeatedLineFilter filter(std::chrono::seconds(60));
    const std::string line = message ? message : "";
    unsigned heldBack = 0;
    if (!filter.Admit(line, std::chrono::steady_clock::now(), &heldBack))
        return;
    const LogLevel mapped = level <= 0 ? LogLevel::Debug : level == 1 ? LogLevel::Info : level == 2 ? LogLevel::Warn
                                                                                                    : LogLevel::Error;
    ServiceLog(mapped, "network",
               heldBack ? line + " (" + std::to_string(heldBack) + " more times in the last minute)" : line);
}

} // namespace qsv
