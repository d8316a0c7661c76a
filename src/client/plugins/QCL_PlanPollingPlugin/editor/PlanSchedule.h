// The plan editor's schedule and delay rules, apart from its widgets:
// execution types, the weekday bits, the stored time texts (UTC, "%04d-%02d-
// %02d %02d:%02d:%02d" for dates and times, "%02d:%02d:%02d" for the time of
// day of a weekly plan) and their local forms, the further run times of an
// automatic plan (sorted, each once), and a delay typed as a number and a
// unit ("2 hours"; whole numbers only; at most 60 seconds or minutes, 24
// hours, 30 days; an unknown or missing unit means seconds).
// Any thread; the zone is the C library's (TZ).
#pragma once

#include <QSV_CommonHelper/SystemTime.h>

#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <string>

namespace planplugin {

enum ExecuteType : int { kExecuteManual = 0, kExecuteAutomatic = 1, kExecuteWeekly = 2 };

struct WeekdayBit {
    const wchar_t *key; // the check box's text key
    const wchar_t *fallback;
    std::uint32_t bit;
};
// Monday to Sunday as the boxes stand; Sunday is bit 1, Monday 2 ... Saturday 64.
extern const std::array<WeekdayBit, 7> kWeekdays;

// "YYYY-MM-DD HH:MM:SS", or the same with '/' between the date's numbers.
bool ParseTimeText(const std::wstring &text, SYSTEMTIME &out);
std::wstring FormatDateTime(const SYSTEMTIME &time);
// Zone conversions; nullopt for a time that does not exist.
std::optional<SYSTEMTIME> LocalToUtc(const SYSTEMTIME &local);
std::optional<SYSTEMTIME> UtcToLocal(const SYSTEMTIME &utc);
// The local date of `date` with the time of day of `time`, as stored UTC
// text (weekly: the time of day only); empty when it does not convert.
std::wstring StoredScheduleText(const SYSTEMTIME &date, const SYSTEMTIME &time, bool timeOfDayOnly);

// Adds a UTC text to the further run times: false (nothing added) when it
// is there already; the list stays sorted.
bool AddRunTime(std::list<std::wstring> &times, const std::wstring &utcText);
// Removes the first entry equal to the text; false when none is.
bool RemoveRunTime(std::list<std::wstring> &times, const std::wstring &utcText);

struct DelayParse {
    bool ok = false;
    std::uint32_t milliseconds = 0;
    const wchar_t *errorKey = L""; // "IDC_PLAN_ERROR" or "IDC_PLAN_DELAY_TIME_OVERSIZE"
};
DelayParse ParseDelayText(const std::wstring &text);

} // namespace planplugin
