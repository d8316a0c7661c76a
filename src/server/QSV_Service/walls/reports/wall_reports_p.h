// What the processor reports' files share (wall_reports.cpp, the reports of
// windows; wall_restore.cpp, boards and processors off and on line).
#pragma once

#include <cstdint>

namespace qsv {

namespace {

constexpr uint32_t kNoStyle = 0x80000000u;

} // namespace

} // namespace qsv
