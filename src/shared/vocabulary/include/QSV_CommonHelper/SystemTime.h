// The Windows time records the callers were written against, as the common
// utility library's own small structs under their familiar names, with
// explicit conversions to and from the C library's broken-down time.
//
// SYSTEMTIME: year, month (1-12), day of week (0 = Sunday), day, hour,
// minute, second, milliseconds, each 16 bits. FILETIME: 100 ns units since
// 1601-01-01 UTC in two 32-bit halves (shared::Time converts it).
// No zone is involved in these conversions; zone changes are the business of
// SysTimeToUTCTm and UTCTmToSysTime (TVKHelper.h).
#pragma once

#include <platform/export.h>

#include <QCL_CommonHelper/Time.h>

#include <ctime>

using SYSTEMTIME = shared::SystemTime;
using FILETIME = shared::FileTime;

// Field by field (tm_year + 1900, tm_mon + 1, tm_wday); milliseconds as given.
// Values that do not fit 16 bits are cut, as the original record would.
PLEXA_API SYSTEMTIME TmToSystemTime(const tm &time, int milliseconds = 0);
// Field by field; tm_yday is left 0 and tm_isdst -1 (unknown).
PLEXA_API tm SystemTimeToTm(const SYSTEMTIME &time);
// True when the fields name a real instant between the years 1601 and 30827
// (day of week and milliseconds up to 999 are not checked against the date).
PLEXA_API bool IsValidSystemTime(const SYSTEMTIME &time);
