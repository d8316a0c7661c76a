// QSV_Logger: the process's log4cplus set-up, shared by the services and the
// libraries they load.
//
// `Init` configures log4cplus once per process; every later `Init` only counts,
// and the matching number of `UnInit` calls takes the configuration down again,
// so a library that brackets its own life with Init/UnInit never ends the
// host's logging. `GetLog` hands out the logger of a module (category) name.
//
// Without a configuration file the default writes to a rotating file beside
// the executable ("<program>.log", 10 MiB, 5 old files kept) and to the console.
// All functions are thread-safe.
#pragma once

#include <platform/export.h>

#include <log4cplus/logger.h>

#include <filesystem>
#include <string>

namespace tvk_logger {

class PLEXA_API CTvkLoggerMgr {
public:
    static constexpr long kMaxFileBytes = 10L * 1024 * 1024;
    static constexpr int kKeptFiles = 5;

    // `configFile`: a log4cplus properties file, relative paths taken beside
    // the executable; empty (or missing, which is logged) gives the default.
    static bool Init(const std::string &configFile = {});
    // The default configuration with an explicit log file (used by Init).
    // log4cplus rolls no file smaller than 200 KiB, whatever `maxFileBytes` says.
    static bool InitDefault(const std::filesystem::path &logFile, bool console = true,
                            long maxFileBytes = kMaxFileBytes);
    static void UnInit();
    static log4cplus::Logger GetLog(const std::string &module);
};

} // namespace tvk_logger
