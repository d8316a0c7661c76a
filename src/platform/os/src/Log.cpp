// The OS layer's log sink: one replaceable function behind a mutex.
#include <plexa_os/Log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace plexa::os {
namespace {

std::mutex &SinkMutex()
{
    static std::mutex m;
    return m;
}

LogSink &Sink()
{
    static LogSink sink;
    return sink;
}

const char *LevelText(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "?";
}

// Debug lines are for a developer who asks for them (PLEXA_LOG_DEBUG=1):
// a program without a sink of its own keeps its console for what matters.
bool DebugWanted()
{
    static const bool wanted = [] {
        const char *v = std::getenv("PLEXA_LOG_DEBUG");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return wanted;
}

} // namespace

void SetLogSink(LogSink sink)
{
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(sink);
}

void Log(LogLevel level, std::string_view line)
{
    // Copy the sink under the lock and call it outside, so a sink that logs
    // (or replaces itself) cannot deadlock.
    LogSink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    if (sink) {
        sink(level, line);
        return;
    }
    if (level == LogLevel::Debug && !DebugWanted())
        return;
    std::string text = "[";
    text += LevelText(level);
    text += "] ";
    text += line;
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace plexa::os
