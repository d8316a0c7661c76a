// Private helpers of the signal-path sheet, shared by SPathSheet.cpp,
// SPathPage.cpp and SPathProcessorPage.cpp.
#pragma once

#include <QString>

#include <string>

namespace wallmgr::spath {
namespace {

inline QString Q(const std::wstring &s) { return QString::fromStdWString(s); }

} // namespace
} // namespace wallmgr::spath
