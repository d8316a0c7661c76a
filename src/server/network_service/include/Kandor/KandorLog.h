// The network service's day log and error texts, used by every part of it.
//
// Lines go to "<folder>/Kandor--YYYY-MM/YYYY-MM-DD---Kandor.log" (local
// time), each "YYYY-MM-DD  hh:mm:ss:mmm  text\r\n", UTF-8. Formats are
// constants of the program: outside text (addresses, client text) is only
// ever an argument. A formatted text is cut to 1023 bytes and every piece of
// a line to 255, at a character boundary.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace kandor {

using LogClock = std::function<std::chrono::system_clock::time_point()>;

// Where the log lives (default: the state folder, plexa::os::StateDir) and the clock it reads
// (default: the system clock). Tests point both elsewhere.
void SetLogFolder(const std::filesystem::path &folder);
void SetLogClock(LogClock clock);
// Mirror of every line to standard error (the foreground run).
void SetLogEcho(bool on);

void WriteLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
// As WriteLog, with the peer address of a connection before the text
// ("peer address unknown" when it is not known: pass an empty string).
void WriteSocketLog(const std::string &peer, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The system's text for an error number; "unknown error number" when it has none.
std::string ErrorText(int error);

// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string CutUtf8(const std::string &text, std::size_t maxBytes);

} // namespace kandor
