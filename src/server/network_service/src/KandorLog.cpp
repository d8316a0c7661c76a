// The day log: see KandorLog.h.
#include <Kandor/KandorLog.h>

#include <plexa_os/Paths.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace kandor {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTextBytes = 1023;
constexpr std::size_t kPieceBytes = 255;

class CLogFile {
public:
    static CLogFile &Instance()
    {
        static CLogFile log;
        return log;
    }

    void SetFolder(const fs::path &folder)
    {
        std::lock_guard lk(mu_);
        folder_ = folder;
        CloseFile();
    }
    void SetClock(LogClock clock)
    {
        std::lock_guard lk(mu_);
        clock_ = std::move(clock);
    }
    void SetEcho(bool on)
    {
        std::lock_guard lk(mu_);
        echo_ = on;
    }

    void Write(const std::string *peer, const char *format, va_list args)
    {
        char text[kTextBytes + 1];
        std::vsnprintf(text, sizeof text, format, args);
        std::lock_guard lk(mu_);
        const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
        const std::time_t secs = std::chrono::system_clock::to_time_t(now);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm tm{};
        ::localtime_r(&secs, &tm);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%4d-%02d-%02d  %02d:%02d:%02d:%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
        std::string line = CutUtf8(stamp, kPieceBytes);
        line += "  ";
        if (peer) {
            line += CutUtf8(peer->empty() ? std::string("peer address unknown") : *peer, kPieceBytes);
            line += " ";
        }
        line += CutUtf8(CutUtf8(text, kTextBytes), kPieceBytes);
        line += "\r\n";
        if (echo_)
            std::fwrite(line.data(), 1, line.size(), stderr);
        if (!OpenFor(tm))
            return; // dropped; the next line tries again
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }

private:
    bool OpenFor(const std::tm &tm)
    {
        const int y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
        if (file_ && y == year_ && m == month_ && d == day_)
            return true;
        fs::path folder = folder_.empty() ? plexa::os::StateDir() : folder_;
        char month[32];
        std::snprintf(month, sizeof month, "Kandor--%4d-%02d", y, m);
        const fs::path monthDir = folder / month;
        std::error_code ec;
        fs::create_directory(monthDir, ec);
        char name[48];
        std::snprintf(name, sizeof name, "%4d-%02d-%02d---Kandor.log", y, m, d);
        CloseFile();
        file_ = std::fopen((monthDir / name).c_str(), "ab");
        if (!file_) {
            std::fprintf(stderr, "CreateFile fail: %s: %s\n", (monthDir / name).c_str(), std::strerror(errno));
            return false;
        }
        year_ = y, month_ = m, day_ = d;
        return true;
    }
    void CloseFile()
    {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
    }

    std::mutex mu_;
    fs::path folder_;
    LogClock clock_;
    bool echo_ = false;
    std::FILE *file_ = nullptr;
    int year_ = 0, month_ = 0, day_ = 0;
};

} // namespace

std::string CutUtf8(const std::string &text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void SetLogFolder(const fs::path &folder) { CLogFile::Instance().SetFolder(folder); }
void SetLogClock(LogClock clock) { CLogFile::Instance().SetClock(std::move(clock)); }
void SetLogEcho(bool on) { CLogFile::Instance().SetEcho(on); }

void WriteLog(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    CLogFile::Instance().Write(nullptr, format, args);
    va_end(args);
}

void WriteSocketLog(const std::string &peer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    CLogFile::Instance().Write(&peer, format, args);
    va_end(args);
}

std::string ErrorText(int error)
{
    const std::string text = std::system_category().message(error);
    if (text.empty() || text.rfind("Unknown error", 0) == 0)
        return "unknown error number";
    return text;
}

} // namespace kandor
