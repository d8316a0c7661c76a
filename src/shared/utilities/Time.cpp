// Time conversions: UTC through exact calendar arithmetic, local time through
// the C library (mktime/localtime_r with TZ), clocks through CLOCK_REALTIME and
// CLOCK_MONOTONIC.
#include <QCL_CommonHelper/Time.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <ctime>

namespace shared {
namespace {

// Converts between a microsecond count that starts at 1601-01-01 UTC and time_t, file times, split
// date fields and the system clocks. Field input passes through FromTimeStruct, which checks it
// first and gives a default Time when a field is out of range or mktime fails. UTC fields are
// computed here with day-number arithmetic, while local ones depend on the C library's time zone.
// Shifting by this constant moves a count of seconds between the 1970 and 1601 starting points.
constexpr int64_t kOffsetSeconds = 11644473600LL; // 1601-01-01 to 1970-01-01

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int64_t y, int m)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day falls at the end and needs no special case;
    // January and February belong to the year before. 1970-01-01 becomes year 1969, era 4, yoe
    // 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days so that dividing by 365 gives the year of the era. The last term
    // matters on the era's final day: for doe 146096 it gives 145999 / 365 = 399, where 146000
    // would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Rounds down instead of toward zero, so a second before 1970 lands on the previous day: -1 by
// 86400 gives -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The date and time a SYSTEMTIME may hold.
bool isConvertible(const Time::TimeStruct &ts)
{
    // The month test must come before daysInMonth, which indexes its table with month - 1. The day
    // of the week is not examined.
    return ts.year_ >= 1601 && ts.year_ <= 30827 && ts.month_ >= 1 && ts.month_ <= 12 && ts.day_of_month_ >= 1 &&
           ts.day_of_month_ <= daysInMonth(ts.year_, ts.month_) && ts.hour_ >= 0 && ts.hour_ <= 23 && ts.minute_ >= 0 &&
           ts.minute_ <= 59 && ts.second_ >= 0 && ts.second_ <= 59 && ts.millisecond_ >= 0 && ts.millisecond_ <= 999;
}

} // namespace

bool Time::TimeStruct::IsValidValues() const
{
    // Looser than isConvertible: the year is not checked, 31 February passes and second 60 is
    // accepted, so a true result does not mean FromTimeStruct will convert the value.
    return month_ >= 1 && month_ <= 12 && day_of_week_ >= 0 && day_of_week_ <= 6 && day_of_month_ >= 1 &&
           day_of_month_ <= 31 && hour_ >= 0 && hour_ <= 23 && minute_ >= 0 && minute_ <= 59 && second_ >= 0 &&
           second_ <= 60 && millisecond_ >= 0 && millisecond_ <= 999;
}

Time::Time(bool is_local, int year, int month, int day_of_month, int hour, int minute, int second, int millisecond)
{
    TimeStruct ts;
    ts.year_ = year;
    ts.month_ = month;
    ts.day_of_month_ = day_of_month;
    ts.hour_ = hour;
    ts.minute_ = minute;
    ts.second_ = second;
    ts.millisecond_ = millisecond;
    us_ = FromTimeStruct(is_local, ts).us_;
}

Time Time::Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Time((static_cast<int64_t>(now.tv_sec) + kOffsetSeconds) * kMicrosecondsPerSecond + now.tv_nsec / 1000);
}

Time Time::FromTimeT(int64_t t)
{
    // Zero maps to the default Time rather than to 1970-01-01, matching ToTimeT, which returns 0
    // for a null Time.
    if (t == 0)
        return Time();
    return Time(t * kMicrosecondsPerSecond + kTimeTToMicrosecondsOffset);
}

int64_t Time::ToTimeT() const
{
    if (is_null())
        return 0;
    return (us_ - kTimeTToMicrosecondsOffset) / kMicrosecondsPerSecond;
}

Time Time::FromFileTime(FileTime ft)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const int64_t value = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    // File times count 100 ns units, so ten make a microsecond and the remainder is dropped: 19
    // units give 1 here and come back from ToFileTime as 10.
    return Time(value / 10);
}

FileTime Time::ToFileTime() const
{
    const uint64_t value = static_cast<uint64_t>(us_ * 10);
    FileTime ft;
    ft.dwLowDateTime = static_cast<uint32_t>(value & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<uint32_t>(value >> 32);
    return ft;
}

Time Time::FromTimeStruct(bool is_local, const TimeStruct &ts)
{
    if (!isConvertible(ts))
        return Time();
    int64_t seconds = 0;
    if (is_local) {
        std::tm tm{};
        tm.tm_year = ts.year_ - 1900;
        tm.tm_mon = ts.month_ - 1;
        tm.tm_mday = ts.day_of_month_;
        tm.tm_hour = ts.hour_;
        tm.tm_min = ts.minute_;
        tm.tm_sec = ts.second_;
        tm.tm_isdst = -1; // let the zone rules decide
        tm.tm_wday = -1;  // mktime sets it on success; -1 is also a valid time_t
        const time_t t = std::mktime(&tm);
        if (tm.tm_wday < 0)
            return Time();
        seconds = static_cast<int64_t>(t);
    } else {
        seconds =
            daysFromCivil(ts.year_, static_cast<unsigned>(ts.month_), static_cast<unsigned>(ts.day_of_month_)) * 86400 +
            ts.hour_ * 3600 + ts.minute_ * 60 + ts.second_;
    }
    return Time((seconds + kOffsetSeconds) * kMicrosecondsPerSecond +
                static_cast<int64_t>(ts.millisecond_) * kMicrosecondsPerMillisecond);
}

Time::TimeStruct Time::ToTimeStruct(bool is_local) const
{
    TimeStruct ts;
    if (us_ < 0)
        return ts;
    const int64_t seconds = floorDiv(us_, kMicrosecondsPerSecond) - kOffsetSeconds;
    // The check for negative us_ above keeps this remainder at zero or more. Microseconds below a
    // whole millisecond are cut off, so 1999 gives 1.
    const int millisecond = static_cast<int>((us_ % kMicrosecondsPerSecond) / kMicrosecondsPerMillisecond);
    if (is_local) {
        const time_t t = static_cast<time_t>(seconds);
        std::tm tm{};
        if (!localtime_r(&t, &tm))
            return TimeStruct();
        ts.year_ = tm.tm_year + 1900;
        ts.month_ = tm.tm_mon + 1;
        ts.day_of_week_ = tm.tm_wday;
        ts.day_of_month_ = tm.tm_mday;
        ts.hour_ = tm.tm_hour;
        ts.minute_ = tm.tm_min;
        ts.second_ = tm.tm_sec;
    } else {
        const int64_t days = floorDiv(seconds, 86400);
        const int64_t rest = seconds - days * 86400;
        int64_t y = 0;
        unsigned m = 0, d = 0;
        civilFromDays(days, y, m, d);
        ts.year_ = static_cast<int>(y);
        ts.month_ = static_cast<int>(m);
        ts.day_of_month_ = static_cast<int>(d);
        // Adding 7 keeps the sum positive for days before 1970. Day -1 gives (-1 + 7 + 4) % 7 = 3,
        // a Wednesday, with Sunday as 0.
        ts.day_of_week_ = static_cast<int>(((days % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
        ts.hour_ = static_cast<int>(rest / 3600);
        ts.minute_ = static_cast<int>(rest % 3600 / 60);
        ts.second_ = static_cast<int>(rest % 60);
    }
    ts.millisecond_ = millisecond;
    return ts;
}

Time::TimeStruct Time::SysTimeToTimeStruct(const SystemTime &st)
{
    TimeStruct ts;
    ts.year_ = st.wYear;
    ts.month_ = st.wMonth;
    ts.day_of_week_ = st.wDayOfWeek;
    ts.day_of_month_ = st.wDay;
    ts.hour_ = st.wHour;
    ts.minute_ = st.wMinute;
    ts.second_ = st.wSecond;
    ts.millisecond_ = st.wMilliseconds;
    return ts;
}

SystemTime Time::TimeStructToSysTime(const TimeStruct &ts)
{
    // Nothing is range-checked: each field is cut to 16 bits, so -1 would become 65535.
    SystemTime st;
    st.wYear = static_cast<uint16_t>(ts.year_);
    st.wMonth = static_cast<uint16_t>(ts.month_);
    st.wDayOfWeek = static_cast<uint16_t>(ts.day_of_week_);
    st.wDay = static_cast<uint16_t>(ts.day_of_month_);
    st.wHour = static_cast<uint16_t>(ts.hour_);
    st.wMinute = static_cast<uint16_t>(ts.minute_);
    st.wSecond = static_cast<uint16_t>(ts.second_);
    st.wMilliseconds = static_cast<uint16_t>(ts.millisecond_);
    return st;
}

TimeTicks TimeTicks::Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Cuts to whole milliseconds before scaling back to microseconds, so the result moves in steps
    // of 1000; HighResNow passes on the full nanosecond reading.
    const int64_t ms = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return TimeTicks(ms * 1000);
}

TimeTicks TimeTicks::HighResNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return FromCounter(static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec),
                       1000000000ULL);
}

namespace assist_tools {

std::wstring FormatTime(Time::TimeStruct ts)
{
    // Milliseconds and the weekday are left out. The widths are minimums, so a year above 9999
    // makes the text longer.
    return StringPrintf(L"%04d-%02d-%02d %02d:%02d:%02d", ts.year_, ts.month_, ts.day_of_month_, ts.hour_, ts.minute_,
                        ts.second_);
}

} // namespace assist_tools
} // namespace shared
