// Protocol trace: hexadecimal dumps of packets sent to processors, one file
// per run ("ProcessorCode/YYYYMMDD_HHMMSS.log" beside the executable, named
// after the first record). Off unless a link turns it on; login requests are
// never traced. Records are written whole under a lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace psdk {

// Appends one record; always 0 (a file that cannot be opened loses it).
int TraceWrite(const std::wstring &title, const std::uint8_t *bytes, std::size_t length);
// The record text for a local time with milliseconds.
std::string FormatTraceRecord(const std::wstring &title, const std::uint8_t *bytes, std::size_t length,
                              const std::tm &local, int milliseconds);
// Where trace files go (default: "ProcessorCode" beside the executable);
// closes an open trace file so the next record starts a new one.
void SetTraceFolder(const std::filesystem::path &folder);
std::filesystem::path CurrentTraceFile();

} // namespace psdk
