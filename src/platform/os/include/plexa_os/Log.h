// Where the OS layer's own log lines go.
//
// src/platform includes nothing of ours above it, so the layer cannot call the
// service's logger directly. Instead it writes through one process-wide sink;
// the program installs its logger here at start-up. Until then lines go to
// stderr. Tests install a capturing sink.
#pragma once

#include <platform/export.h>

#include <functional>
#include <string_view>

namespace plexa::os {

enum class LogLevel { Debug = 1, Info, Warning, Error };

using LogSink = std::function<void(LogLevel level, std::string_view line)>;

// Replaces the sink (an empty function restores stderr, where debug lines
// appear only when the environment sets PLEXA_LOG_DEBUG=1). Thread-safe.
PLEXA_API void SetLogSink(LogSink sink);

// Writes one line through the current sink. Thread-safe.
PLEXA_API void Log(LogLevel level, std::string_view line);

} // namespace plexa::os
