// LogHelper: the process-wide rotating-file logger of the services, drivers and
// client programs. Info and above go to "plexa_log.log", errors also to
// "plexa_error.log", both in the directory given to Initialize, each rotated at
// 10 MiB into "plexa_log.1.log" ... "plexa_log.10.log"; optionally to the
// console too. Every message ends with " [function(line:N)]".
//
// Formats use fmt's "{0}" placeholders. Wide formats and arguments are converted
// to UTF-8 and logged through the narrow API. A call without arguments logs its
// text as it stands, so text from outside (a peer, a file) passed as the
// message is never read as a format; a format that does not match its
// arguments is logged as plain text with a note instead of throwing.
//
// Calls before a successful Initialize, or after UnInitialize, do nothing.
// Initialize and UnInitialize are meant for start-up and shut-down; logging
// itself may come from any thread.
#pragma once

#include <QCL_CommonHelper/StringUtil.h>

#include <platform/export.h>

#include <fmt/format.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace spdlog {
class logger;
}

class PLEXA_API LogHelper {
public:
    enum class Level { Trace = 0, Debug, Info, Warning, Error, Critical };

    static constexpr std::size_t kDefaultMaxFileBytes = 10485760;
    static constexpr std::size_t kDefaultMaxFiles = 10;

    static LogHelper *GetInstance();

    // Creates the directory (and missing parents) when needed and opens the two
    // files for appending. On failure logging stays off.
    void Initialize(std::wstring directory, bool console);
    // As above with another rotation size and count.
    void Initialize(std::wstring directory, bool console, std::size_t maxFileBytes, std::size_t maxFiles);
    void UnInitialize();
    bool IsInitialized() const { return initialised_.load(); }

    template <typename... Args>
    void Debug(const wchar_t *function, int line, const std::wstring &format, Args &&...args)
    {
        Log(Level::Debug, function, line, format, std::forward<Args>(args)...);
    }
    template <typename... Args> void Info(const wchar_t *function, int line, const std::wstring &format, Args &&...args)
    {
        Log(Level::Info, function, line, format, std::forward<Args>(args)...);
    }
    template <typename... Args> void Warn(const wchar_t *function, int line, const std::wstring &format, Args &&...args)
    {
        Log(Level::Warning, function, line, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void Error(const wchar_t *function, int line, const std::wstring &format, Args &&...args)
    {
        Log(Level::Error, function, line, format, std::forward<Args>(args)...);
    }

    template <typename... Args>
    void Log(Level level, const wchar_t *function, int line, const std::wstring &format, Args &&...args)
    {
        if (!initialised_.load())
            return;
        std::string text;
        if constexpr (sizeof...(Args) == 0) {
            text = shared::UTF16ToUTF8(format);
        } else {
            text = FormatMessage(shared::UTF16ToUTF8(format), Narrow(std::forward<Args>(args))...);
        }
        Write(level, function, line, text);
    }

    // Writes an already composed message (UTF-8) with the suffix appended.
    void Write(Level level, const wchar_t *function, int line, std::string_view text);

private:
    LogHelper();
    ~LogHelper();
    LogHelper(const LogHelper &) = delete;
    LogHelper &operator=(const LogHelper &) = delete;

    // Looks name up in the logging library's registry; the logger built by
    // Initialize is not registered there.
    std::shared_ptr<spdlog::logger> Logger(const char *name);

    // Wide text becomes UTF-8; everything else is passed on as it is.
    template <typename T> static decltype(auto) Narrow(T &&value)
    {
        using Plain = std::remove_cvref_t<T>;
        using Decayed = std::decay_t<T>;
        if constexpr (std::is_same_v<Decayed, const wchar_t *> || std::is_same_v<Decayed, wchar_t *>) {
            const wchar_t *text = value; // an array decays here
            return text ? shared::UTF16ToUTF8(text, std::char_traits<wchar_t>::length(text)) : std::string();
        } else if constexpr (std::is_same_v<Plain, std::wstring> || std::is_same_v<Plain, std::wstring_view> ||
                             std::is_same_v<Plain, std::u16string>) {
            return shared::UTF16ToUTF8(value.data(), value.size());
        } else if constexpr (std::is_same_v<Plain, wchar_t>) {
            return shared::UTF16ToUTF8(&value, 1);
        } else {
            return std::forward<T>(value);
        }
    }

    template <typename... Args> static std::string FormatMessage(const std::string &format, Args &&...args)
    {
        try {
            return fmt::vformat(format, fmt::make_format_args(args...));
        } catch (const fmt::format_error &e) {
            return format + " (log format error: " + e.what() + ")";
        }
    }

    std::atomic<bool> initialised_{false};
    std::shared_ptr<spdlog::logger> logger_;
    mutable std::mutex loggerMutex_; // guards logger_ against a concurrent Initialize/UnInitialize
};
