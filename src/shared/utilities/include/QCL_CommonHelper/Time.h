// Wall-clock time (shared::Time: microseconds since 1601-01-01 UTC, the epoch of
// the Windows file time the records use), durations (TimeDelta, microseconds),
// monotonic readings (TimeTicks, microseconds since an unspecified start), the
// broken-down calendar form and the log/display text form.
//
// Time zones come from the C library (TZ); conversions it refuses give the null
// time or the all-zero structure. Arithmetic wraps silently on overflow.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <string>

namespace shared {

// The Windows time records, as our own small structs.
struct SystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

struct FileTime {
    uint32_t dwLowDateTime = 0;  // 100 ns units since 1601-01-01 UTC, low half
    uint32_t dwHighDateTime = 0; // high half
};

class TimeDelta {
public:
    constexpr TimeDelta() = default;

    static constexpr TimeDelta FromDays(int64_t n) { return TimeDelta(n * 86400000000LL); }
    static constexpr TimeDelta FromHours(int64_t n) { return TimeDelta(n * 3600000000LL); }
    static constexpr TimeDelta FromMinutes(int64_t n) { return TimeDelta(n * 60000000LL); }
    static constexpr TimeDelta FromSeconds(int64_t n) { return TimeDelta(n * 1000000LL); }
    static constexpr TimeDelta FromMilliseconds(int64_t n) { return TimeDelta(n * 1000LL); }
    static constexpr TimeDelta FromMicroseconds(int64_t n) { return TimeDelta(n); }

    constexpr int ToDays() const { return static_cast<int>(delta_ / 86400000000LL); }
    constexpr int ToHours() const { return static_cast<int>(delta_ / 3600000000LL); }
    constexpr int ToMinutes() const { return static_cast<int>(delta_ / 60000000LL); }
    constexpr int64_t ToSeconds() const { return delta_ / 1000000LL; }
    constexpr int64_t ToMilliseconds() const { return delta_ / 1000LL; }
    constexpr int64_t ToMillisecondsRoundedUp() const { return (delta_ + 999) / 1000; }
    constexpr int64_t ToMicroseconds() const { return delta_; }
    constexpr int64_t ToInternalValue() const { return delta_; }
    constexpr double ToSecondsF() const { return static_cast<double>(delta_) / 1000000.0; }
    constexpr double ToMillisecondsF() const { return static_cast<double>(delta_) / 1000.0; }

    constexpr TimeDelta operator+(TimeDelta o) const { return TimeDelta(delta_ + o.delta_); }
    constexpr TimeDelta operator-(TimeDelta o) const { return TimeDelta(delta_ - o.delta_); }
    constexpr TimeDelta operator-() const { return TimeDelta(-delta_); }
    constexpr TimeDelta operator*(int64_t a) const { return TimeDelta(delta_ * a); }
    constexpr TimeDelta operator/(int64_t a) const { return TimeDelta(delta_ / a); }
    constexpr int64_t operator/(TimeDelta o) const { return delta_ / o.delta_; }
    TimeDelta &operator+=(TimeDelta o)
    {
        delta_ += o.delta_;
        return *this;
    }
    TimeDelta &operator-=(TimeDelta o)
    {
        delta_ -= o.delta_;
        return *this;
    }
    TimeDelta &operator*=(int64_t a)
    {
        delta_ *= a;
        return *this;
    }
    TimeDelta &operator/=(int64_t a)
    {
        delta_ /= a;
        return *this;
    }
    constexpr auto operator<=>(const TimeDelta &) const = default;

private:
    friend class Time;
    friend class TimeTicks;
    constexpr explicit TimeDelta(int64_t us) : delta_(us) {}
    int64_t delta_ = 0;
};

class PLEXA_API Time {
public:
    static constexpr int64_t kMillisecondsPerSecond = 1000;
    static constexpr int64_t kMicrosecondsPerMillisecond = 1000;
    static constexpr int64_t kMicrosecondsPerSecond = 1000000;
    static constexpr int64_t kMicrosecondsPerMinute = 60000000;
    static constexpr int64_t kMicrosecondsPerHour = 3600000000LL;
    static constexpr int64_t kMicrosecondsPerDay = 86400000000LL;
    static constexpr int64_t kMicrosecondsPerWeek = 604800000000LL;
    static constexpr int64_t kNanosecondsPerMicrosecond = 1000;
    static constexpr int64_t kNanosecondsPerSecond = 1000000000;

    struct PLEXA_API TimeStruct {
        int year_ = 0;
        int month_ = 0;        // 1-12
        int day_of_week_ = 0;  // 0 = Sunday
        int day_of_month_ = 0; // 1-31
        int hour_ = 0;
        int minute_ = 0;
        int second_ = 0; // 0-60 (a leap second passes IsValidValues)
        int millisecond_ = 0;

        int year() const { return year_; }
        int month() const { return month_; }
        int day_of_week() const { return day_of_week_; }
        int day_of_month() const { return day_of_month_; }
        int hour() const { return hour_; }
        int minute() const { return minute_; }
        int second() const { return second_; }
        int millisecond() const { return millisecond_; }

        // Field ranges only (any year; day 31 in any month).
        bool IsValidValues() const;
    };

    constexpr Time() = default;
    constexpr explicit Time(int64_t us) : us_(us) {}
    Time(bool is_local, const TimeStruct &ts) : us_(FromTimeStruct(is_local, ts).us_) {}
    Time(bool is_local, int year, int month, int day_of_month, int hour, int minute, int second, int millisecond);

    static Time Now();
    // 0 and the null time map to each other.
    static Time FromTimeT(int64_t t);
    int64_t ToTimeT() const;
    static Time FromFileTime(FileTime ft);
    FileTime ToFileTime() const;
    // The null time for a date that does not exist (month 13, 30 February,
    // hour 24, second 60 ...) or lies outside 1601-30827. day_of_week is ignored.
    static Time FromTimeStruct(bool is_local, const TimeStruct &ts);
    // The all-zero structure for a time before 1601 or one the C library refuses.
    TimeStruct ToTimeStruct(bool is_local) const;
    static TimeStruct SysTimeToTimeStruct(const SystemTime &st);
    static SystemTime TimeStructToSysTime(const TimeStruct &ts);

    constexpr bool is_null() const { return us_ == 0; }
    constexpr int64_t ToInternalValue() const { return us_; }

    constexpr TimeDelta operator-(Time o) const { return TimeDelta(us_ - o.us_); }
    constexpr Time operator+(TimeDelta d) const { return Time(us_ + d.delta_); }
    constexpr Time operator-(TimeDelta d) const { return Time(us_ - d.delta_); }
    Time &operator+=(TimeDelta d)
    {
        us_ += d.delta_;
        return *this;
    }
    Time &operator-=(TimeDelta d)
    {
        us_ -= d.delta_;
        return *this;
    }
    constexpr auto operator<=>(const Time &) const = default;

private:
    // Microseconds from 1601-01-01 to 1970-01-01.
    static constexpr int64_t kTimeTToMicrosecondsOffset = 11644473600000000LL;
    int64_t us_ = 0;
};

class PLEXA_API TimeTicks {
public:
    constexpr TimeTicks() = default;
    constexpr explicit TimeTicks(int64_t us) : ticks_(us) {}

    // Monotonic clock with millisecond resolution (never wraps).
    static TimeTicks Now();
    // Monotonic clock with microsecond resolution, exact at any uptime.
    static TimeTicks HighResNow();
    // A counter reading at the given frequency (ticks per second) in whole
    // microseconds, computed in integers so the resolution does not degrade as
    // the counter grows.
    static constexpr TimeTicks FromCounter(uint64_t counter, uint64_t ticksPerSecond)
    {
        if (ticksPerSecond == 0)
            return TimeTicks();
        return TimeTicks(static_cast<int64_t>((counter / ticksPerSecond) * 1000000ULL +
                                              (counter % ticksPerSecond) * 1000000ULL / ticksPerSecond));
    }

    constexpr bool is_null() const { return ticks_ == 0; }
    constexpr int64_t ToInternalValue() const { return ticks_; }

    constexpr TimeDelta operator-(TimeTicks o) const { return TimeDelta(ticks_ - o.ticks_); }
    constexpr TimeTicks operator+(TimeDelta d) const { return TimeTicks(ticks_ + d.delta_); }
    constexpr TimeTicks operator-(TimeDelta d) const { return TimeTicks(ticks_ - d.delta_); }
    TimeTicks &operator+=(TimeDelta d)
    {
        ticks_ += d.delta_;
        return *this;
    }
    TimeTicks &operator-=(TimeDelta d)
    {
        ticks_ -= d.delta_;
        return *this;
    }
    constexpr auto operator<=>(const TimeTicks &) const = default;

private:
    int64_t ticks_ = 0;
};

namespace assist_tools {
// "YYYY-MM-DD HH:MM:SS" (four-digit year, two-digit fields).
PLEXA_API std::wstring FormatTime(Time::TimeStruct ts);
} // namespace assist_tools

} // namespace shared
