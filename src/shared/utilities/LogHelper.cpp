// LogHelper over spdlog: two thread-safe rotating file sinks (general log at
// info, error log at error) and an optional colour console sink, one pattern,
// flush after every message of level debug or above.
#include <QCL_CommonHelper/LogHelper.h>

#include <QCL_CommonHelper/FileUtil.h>

#include <spdlog/details/registry.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <exception>
#include <iostream>
#include <vector>

namespace {

spdlog::level::level_enum toSpdlog(LogHelper::Level level)
{
    switch (level) {
    case LogHelper::Level::Trace: return spdlog::level::trace;
    case LogHelper::Level::Debug: return spdlog::level::debug;
    case LogHelper::Level::Info: return spdlog::level::info;
    case LogHelper::Level::Warning: return spdlog::level::warn;
    case LogHelper::Level::Error: return spdlog::level::err;
    case LogHelper::Level::Critical: return spdlog::level::critical;
    }
    return spdlog::level::info;
}

} // namespace

LogHelper::LogHelper() = default;
LogHelper::~LogHelper() = default;

LogHelper *LogHelper::GetInstance()
{
    static LogHelper type_instance;
    return &type_instance;
}

void LogHelper::Initialize(std::wstring directory, bool console)
{
    Initialize(std::move(directory), console, kDefaultMaxFileBytes, kDefaultMaxFiles);
}

void LogHelper::Initialize(std::wstring directory, bool console, std::size_t maxFileBytes, std::size_t maxFiles)
{
    directory = shared::NormalizePathSeparators(directory);
    if (directory.empty())
        return;
    if (!shared::FilePathIsExist(directory, true) && !shared::CreateDirectoryW(directory))
        return;
    if (!shared::IsFilePathSeparator(directory.back()))
        directory.push_back(L'/');

    try {
        const std::string dir = shared::UTF16ToUTF8(directory);
        auto general = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(dir + "plexa_log.log", maxFileBytes,
                                                                              maxFiles, false);
        general->set_level(spdlog::level::info);
        auto errors = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(dir + "plexa_error.log", maxFileBytes,
                                                                             maxFiles, false);
        errors->set_level(spdlog::level::err);
        std::vector<spdlog::sink_ptr> sinks{general, errors};
        if (console) {
            auto out = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
            out->set_level(spdlog::level::info);
            sinks.push_back(out);
        }
        auto logger = std::make_shared<spdlog::logger>("logger", sinks.begin(), sinks.end());
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::debug);
        logger->set_formatter(std::make_unique<spdlog::pattern_formatter>("[%Y-%m-%d %H:%M:%S] [thread %t] [%^%l%$] %v",
                                                                          spdlog::pattern_time_type::local, "\r\n"));
        {
            std::lock_guard<std::mutex> lock(loggerMutex_);
            logger_ = std::move(logger);
        }
        initialised_.store(true);
    } catch (const std::exception &e) {
        std::cout << e.what() << std::endl;
    } catch (...) {
        std::cout << "other error" << std::endl;
    }
}

void LogHelper::UnInitialize()
{
    if (!initialised_.exchange(false))
        return;
    std::shared_ptr<spdlog::logger> old;
    {
        std::lock_guard<std::mutex> lock(loggerMutex_);
        old.swap(logger_);
    }
    if (old)
        old->flush();
}

std::shared_ptr<spdlog::logger> LogHelper::Logger(const char *name)
{
    return name ? spdlog::details::registry::instance().get(name) : nullptr;
}

void LogHelper::Write(Level level, const wchar_t *function, int line, std::string_view text)
{
    if (!initialised_.load())
        return;
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard<std::mutex> lock(loggerMutex_);
        logger = logger_;
    }
    if (!logger)
        return;
    std::string message(text);
    message += " [";
    if (function)
        message += shared::UTF16ToUTF8(function, std::char_traits<wchar_t>::length(function));
    message += "(line:";
    message += std::to_string(line);
    message += ")]";
    // The composed text is the message itself, never a format.
    logger->log(toSpdlog(level), spdlog::string_view_t(message));
}
