// log4cplus configuration with a use count (see TvkLoggerMgr.h).
#include <QSV_Logger/TvkLoggerMgr.h>

#include <plexa_os/Paths.h>

#include <log4cplus/configurator.h>
#include <log4cplus/consoleappender.h>
#include <log4cplus/fileappender.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/loggingmacros.h>

#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace tvk_logger {
namespace {

// Init and InitDefault take the same mutex, raise a shared use count and, when it was zero, attach
// appenders to the root logger, from a properties file or from the built-in default. GetLog
// attaches nothing itself: under the default, a module's lines reach the root's appenders by
// inheritance. UnInit lowers the count and resets log4cplus when it reaches zero.
constexpr const char *kPattern = "%D{%Y-%m-%d %H:%M:%S.%q} [%t] %-5p %c - %m%n";

std::mutex g_mutex;
int g_users = 0;

void EnsureLibrary()
{
    // log4cplus wants one initialisation per process before first use.
    static std::once_flag once;
    // GetLog arrives here without g_mutex, so the once flag alone keeps concurrent first calls
    // apart.
    std::call_once(once, [] { log4cplus::initialize(); });
}

void AddAppender(log4cplus::Logger &root, log4cplus::SharedAppenderPtr appender, const char *name)
{
    appender->setName(name);
    appender->setLayout(std::make_unique<log4cplus::PatternLayout>(kPattern));
    root.addAppender(appender);
}

// Expects g_mutex to be held. Init calls this rather than InitDefault, which would lock the
// non-recursive mutex a second time.
void ConfigureDefault(const fs::path &logFile, bool console, long maxFileBytes = CTvkLoggerMgr::kMaxFileBytes)
{
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    AddAppender(root,
                log4cplus::SharedAppenderPtr(new log4cplus::RollingFileAppender(logFile.string(), maxFileBytes,
                                                                                CTvkLoggerMgr::kKeptFiles, true, true)),
                "file");
    if (console)
        AddAppender(root, log4cplus::SharedAppenderPtr(new log4cplus::ConsoleAppender()), "console");
}

fs::path DefaultLogFile()
{
    fs::path exe = plexa::os::ExecutablePath();
    std::string program = exe.filename().string();
    if (program.empty())
        program = "plexa";
    return exe.parent_path() / (program + ".log");
}

} // namespace

bool CTvkLoggerMgr::Init(const std::string &configFile)
{
    std::lock_guard lock(g_mutex);
    EnsureLibrary();
    // A second caller takes the count from 1 to 2: its arguments are ignored, yet it still owes an
    // UnInit.
    if (g_users++ > 0)
        return true;
    if (!configFile.empty()) {
        fs::path path(configFile);
        if (path.is_relative())
            path = plexa::os::ExecutableDir() / path;
        // With the error code, a failed look-up gives false and leads to the default instead of
        // throwing.
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) {
            log4cplus::PropertyConfigurator::doConfigure(path.string());
            return true;
        }
        // Must precede the warning, which needs an appender to be written anywhere.
        ConfigureDefault(DefaultLogFile(), true);
        LOG4CPLUS_WARN(log4cplus::Logger::getRoot(),
                       "log configuration " << path.string() << " not found; using the default");
        return true;
    }
    ConfigureDefault(DefaultLogFile(), true);
    return true;
}

bool CTvkLoggerMgr::InitDefault(const fs::path &logFile, bool console, long maxFileBytes)
{
    std::lock_guard lock(g_mutex);
    EnsureLibrary();
    if (g_users++ > 0)
        return true;
    ConfigureDefault(logFile, console, maxFileBytes);
    return true;
}

void CTvkLoggerMgr::UnInit()
{
    std::lock_guard lock(g_mutex);
    // Testing for zero first keeps a surplus call from driving the count to -1, after which the
    // next two Inits would both configure and attach the appenders twice.
    if (g_users == 0 || --g_users > 0)
        return;
    // Closes and removes every appender and resets the levels, so a later
    // Init starts from scratch.
    log4cplus::Logger::getDefaultHierarchy().resetConfiguration();
}

log4cplus::Logger CTvkLoggerMgr::GetLog(const std::string &module)
{
    EnsureLibrary();
    return log4cplus::Logger::getInstance(module);
}

} // namespace tvk_logger
