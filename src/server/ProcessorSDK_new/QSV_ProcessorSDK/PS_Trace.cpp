// Protocol trace: see PS_Trace.h.
#include "PS_Trace.h"

#include <plexa_os/Paths.h>
#include <QCL_CommonHelper/CodePage.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace psdk {

using namespace shared; // the text conversions

namespace {

std::mutex g_mu;
std::filesystem::path g_folder; // empty: beside the executable
std::filesystem::path g_file;
std::FILE *g_out = nullptr;

// With the host's other records, in its state folder.
std::filesystem::path DefaultFolder()
{
    const std::filesystem::path state = plexa::os::StateDir();
    std::error_code ec;
    return (state.empty() ? std::filesystem::current_path(ec) : state) / "ProcessorCode";
}

} // namespace

std::string FormatTraceRecord(const std::wstring &title, const std::uint8_t *bytes, std::size_t length,
                              const std::tm &local, int milliseconds)
{
    char head[64];
    std::snprintf(head, sizeof head, "[%04d/%02d/%02d %02d:%02d:%02d:%03d]", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
    std::string out = head;
    out += UTF16ToAnsi(title);
    out += "\r\n";
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
        out += ' ';
        if ((i + 1) % 16 == 0)
            out += "\r\n";
    }
    out += "\r\n\r\n";
    return out;
}

int TraceWrite(const std::wstring &title, const std::uint8_t *bytes, std::size_t length)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const int ms =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    const std::string record = FormatTraceRecord(title, bytes, length, local, ms);

    std::lock_guard lk(g_mu);
    if (!g_out) {
        const auto folder = g_folder.empty() ? DefaultFolder() : g_folder;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
        char name[64];
        std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        g_file = folder / name;
        g_out = std::fopen(g_file.c_str(), "ab+");
        if (!g_out)
            return 0;
        // Packet dumps may hold device data: readable by the service only.
        std::filesystem::permissions(g_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     ec);
    }
    std::fwrite(record.data(), 1, record.size(), g_out);
    std::fflush(g_out);
    return 0;
}

void SetTraceFolder(const std::filesystem::path &folder)
{
    std::lock_guard lk(g_mu);
    if (g_out)
        std::fclose(g_out);
    g_out = nullptr;
    g_file.clear();
    g_folder = folder;
}

std::filesystem::path CurrentTraceFile()
{
    std::lock_guard lk(g_mu);
    return g_file;
}

} // namespace psdk
