// Tests of time values: calendar conversion around midnight, month and year
// ends and leap days in UTC and in local zones (POSIX TZ rules, no tzdata
// needed), invalid dates, time_t edges, durations, and clock resolution that
// does not degrade with uptime.
#include <QCL_CommonHelper/Time.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace shared;

namespace {

// Checks time values by converting them back and forth between calendar fields, time_t and a count
// of microseconds since 1601, against known numbers. Calendar inputs come from one helper that
// leaves the day of the week unset, so expected week days are given separately. Tests of local
// time first install a zone through a scope object, because the conversions depend on the
// process-wide TZ setting. The later tests cover rounding of durations, scaling of raw counters to
// microseconds, and the live clocks.
Time::TimeStruct make(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    Time::TimeStruct ts;
    ts.year_ = y;
    ts.month_ = mo;
    ts.day_of_month_ = d;
    ts.hour_ = h;
    ts.minute_ = mi;
    ts.second_ = s;
    ts.millisecond_ = ms;
    return ts;
}

// Sets TZ for the length of a test and puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *tz)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char *old = std::getenv("TZ")) {
            had_ = true;
            old_ = old;
        }
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ; localtime_r, for one, need not reread the
        // variable by itself.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells a TZ that was unset from one that was set but empty, so the destructor restores the
    // right state.
    bool had_ = false;
    std::string old_;
};

} // namespace

TEST(TimeTest, TimeTEdges)
{
    // time_t 0 maps to the null time and back, not to the internal value of 1970, which is
    // 11644473600000000.
    EXPECT_TRUE(Time::FromTimeT(0).is_null());
    EXPECT_EQ(Time().ToTimeT(), 0);
    EXPECT_EQ(Time::FromTimeT(1).ToInternalValue(), 11644473601000000LL);
    const Time epoch(11644473600000000LL);
    EXPECT_EQ((epoch + TimeDelta::FromMicroseconds(1500000)).ToTimeT(), 1);
    // Fractions are cut toward zero on both sides of 1970: -1.5 s gives -1, not -2.
    EXPECT_EQ((epoch - TimeDelta::FromMicroseconds(1500000)).ToTimeT(), -1);
    FileTime ft = Time::FromTimeT(1709251200).ToFileTime();
    EXPECT_EQ(Time::FromFileTime(ft), Time::FromTimeT(1709251200));
}

TEST(TimeTest, UtcCalendarAroundMidnightMonthEndsAndLeapDays)
{
    // Week days count from Sunday as 0. The 1969 case shows that -1 is an ordinary time and no
    // error mark; the 1601 case lies one second after the start of the internal count, at 1000000
    // microseconds.
    struct Case {
        Time::TimeStruct ts;
        int64_t timeT;
        int dayOfWeek;
    } cases[] = {
        {make(2024, 2, 29, 23, 59, 59), 1709251199, 4},  {make(2024, 3, 1, 0, 0, 0), 1709251200, 5},
        {make(2023, 12, 31, 23, 59, 59), 1704067199, 0}, {make(2000, 2, 29, 0, 0, 0), 951782400, 2},
        {make(1999, 12, 31, 23, 59, 59), 946684799, 5},  {make(1969, 12, 31, 23, 59, 59), -1, 3},
        {make(1601, 1, 1, 0, 0, 1), -11644473599, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.timeT);
        const Time t = Time::FromTimeStruct(false, c.ts);
        EXPECT_EQ(t.ToTimeT(), c.timeT);
        const Time::TimeStruct back = t.ToTimeStruct(false);
        EXPECT_EQ(back.year(), c.ts.year());
        EXPECT_EQ(back.month(), c.ts.month());
        EXPECT_EQ(back.day_of_month(), c.ts.day_of_month());
        EXPECT_EQ(back.hour(), c.ts.hour());
        EXPECT_EQ(back.minute(), c.ts.minute());
        EXPECT_EQ(back.second(), c.ts.second());
        EXPECT_EQ(back.day_of_week(), c.dayOfWeek);
    }
    // One millisecond before midnight and the step over it.
    const Time before = Time::FromTimeStruct(false, make(2024, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ(before.ToTimeStruct(false).millisecond(), 999);
    const Time::TimeStruct after = (before + TimeDelta::FromMilliseconds(1)).ToTimeStruct(false);
    // The formatted text has no milliseconds, so their carry to 0 is checked separately.
    EXPECT_EQ(assist_tools::FormatTime(after), L"2024-03-01 00:00:00");
    EXPECT_EQ(after.millisecond(), 0);
}

TEST(TimeTest, DatesThatDoNotExistGiveTheNullTime)
{
    // Each entry breaks one rule and must be refused, not rolled over to a neighbouring date. 2100
    // is no leap year, being a century not divisible by 400, while 2000 below is one. Second 60 is
    // refused here although IsValidValues accepts it.
    const Time::TimeStruct bad[] = {
        make(2023, 2, 29, 0, 0, 0),      make(2100, 2, 29, 0, 0, 0),  make(2024, 4, 31, 0, 0, 0),
        make(2024, 13, 1, 0, 0, 0),      make(2024, 0, 1, 0, 0, 0),   make(2024, 2, 30, 0, 0, 0),
        make(2024, 1, 1, 24, 0, 0),      make(2024, 1, 1, 0, 60, 0),  make(2024, 1, 1, 0, 0, 60),
        make(2024, 1, 1, 0, 0, 0, 1000), make(1600, 12, 31, 0, 0, 0),
    };
    for (const auto &ts : bad) {
        EXPECT_TRUE(Time::FromTimeStruct(false, ts).is_null())
            << ts.year_ << "-" << ts.month_ << "-" << ts.day_of_month_;
        EXPECT_TRUE(Time::FromTimeStruct(true, ts).is_null());
    }
    EXPECT_FALSE(Time::FromTimeStruct(false, make(2000, 2, 29, 12, 0, 0)).is_null());
    // Before 1601 there is no calendar form.
    const Time::TimeStruct zero = Time(-1).ToTimeStruct(false);
    // One microsecond before 1601 gives zeroed fields, recognisable because month 0 is not valid.
    EXPECT_EQ(zero.year(), 0);
    EXPECT_EQ(zero.month(), 0);
}

TEST(TimeTest, LocalTimeInAFixedZone)
{
    // POSIX offsets count westward, so -8 means eight hours ahead of UTC. The object must exist
    // before the first conversion.
    ScopedTimeZone tz("CST-8"); // UTC+8, no daylight saving
    // Local midnight of 1 March 2024 is 16:00 UTC on the leap day.
    const Time local = Time::FromTimeStruct(true, make(2024, 3, 1, 0, 0, 0, 250));
    const Time::TimeStruct utc = local.ToTimeStruct(false);
    EXPECT_EQ(assist_tools::FormatTime(utc), L"2024-02-29 16:00:00");
    EXPECT_EQ(utc.millisecond(), 250);
    const Time::TimeStruct back = local.ToTimeStruct(true);
    EXPECT_EQ(assist_tools::FormatTime(back), L"2024-03-01 00:00:00");
    // Friday by the local date; the same instant is still Thursday in UTC.
    EXPECT_EQ(back.day_of_week(), 5);
    EXPECT_EQ(back.millisecond(), 250);
    // New year in UTC is 08:00 local.
    const Time newYear = Time::FromTimeStruct(false, make(2024, 1, 1, 0, 0, 0));
    EXPECT_EQ(assist_tools::FormatTime(newYear.ToTimeStruct(true)), L"2024-01-01 08:00:00");
    EXPECT_EQ(Time(true, 2024, 1, 1, 8, 0, 0, 0), newYear);
}

TEST(TimeTest, LocalTimeWithDaylightSaving)
{
    // Daylight saving runs from the second Sunday of March to the first Sunday of November. The
    // input has no daylight flag, so the offset must follow from the date: 23:30 plus 5 hours is
    // 04:30 in winter, plus 4 hours is 03:30 in summer.
    ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
    const Time winter = Time::FromTimeStruct(true, make(2024, 1, 31, 23, 30, 0));
    EXPECT_EQ(assist_tools::FormatTime(winter.ToTimeStruct(false)), L"2024-02-01 04:30:00");
    const Time summer = Time::FromTimeStruct(true, make(2024, 6, 30, 23, 30, 0));
    EXPECT_EQ(assist_tools::FormatTime(summer.ToTimeStruct(false)), L"2024-07-01 03:30:00");
    EXPECT_EQ(assist_tools::FormatTime(summer.ToTimeStruct(true)), L"2024-06-30 23:30:00");
}

TEST(TimeTest, ValidValuesAndFormat)
{
    // Second 60 passes as a leap second, and the year is not range-checked, as -5 shows below.
    Time::TimeStruct ts = make(2021, 3, 4, 5, 6, 60, 999);
    EXPECT_TRUE(ts.IsValidValues());
    ts.year_ = -5;
    EXPECT_TRUE(ts.IsValidValues());
    // The unary plus turns each lambda into a plain function pointer, giving the list one element
    // type.
    for (auto change : {+[](Time::TimeStruct &t) { t.month_ = 0; }, +[](Time::TimeStruct &t) { t.day_of_month_ = 32; },
                        +[](Time::TimeStruct &t) { t.hour_ = 24; }, +[](Time::TimeStruct &t) { t.day_of_week_ = 7; }}) {
        // Starts again from valid fields, so that only the changed one can cause the refusal.
        Time::TimeStruct bad = make(2021, 3, 4, 5, 6, 7);
        change(bad);
        EXPECT_FALSE(bad.IsValidValues());
    }
    EXPECT_EQ(assist_tools::FormatTime(make(2021, 3, 4, 5, 6, 7)), L"2021-03-04 05:06:07");
}

TEST(TimeDeltaTest, Conversions)
{
    // Rounds toward positive infinity: 1001 microseconds give 2 ms, but -1 gives 0.
    EXPECT_EQ(TimeDelta::FromMicroseconds(1).ToMillisecondsRoundedUp(), 1);
    EXPECT_EQ(TimeDelta::FromMicroseconds(1000).ToMillisecondsRoundedUp(), 1);
    EXPECT_EQ(TimeDelta::FromMicroseconds(1001).ToMillisecondsRoundedUp(), 2);
    EXPECT_EQ(TimeDelta::FromMicroseconds(-1).ToMillisecondsRoundedUp(), 0);
    EXPECT_EQ(TimeDelta::FromMicroseconds(86399999999LL).ToDays(), 0);
    EXPECT_EQ(TimeDelta::FromDays(1), TimeDelta::FromHours(24));
    // Whole units are cut toward zero: -1.5 minutes give -1, and 180 s / 40 s below gives 4.
    EXPECT_EQ(TimeDelta::FromSeconds(-90).ToMinutes(), -1);
    EXPECT_EQ(TimeDelta::FromMinutes(3) / TimeDelta::FromSeconds(40), 4);
    EXPECT_DOUBLE_EQ(TimeDelta::FromMilliseconds(1500).ToSecondsF(), 1.5);
    EXPECT_LT(-TimeDelta::FromSeconds(1), TimeDelta());
}

TEST(TimeTicksTest, CounterConversionKeepsResolutionAtAnyUptime)
{
    constexpr uint64_t kDays200 = 200ULL * 86400;
    // 1 MHz and 3 GHz counters after 200 days of uptime: one microsecond
    // apart is still one microsecond apart.
    for (uint64_t freq : {1000000ULL, 10000000ULL, 3000000000ULL}) {
        SCOPED_TRACE(freq);
        // At 3 GHz this is about 5.2e16 counts; multiplying by 1000000 before dividing would
        // overflow 64 bits, so the conversion cannot simply do that.
        const uint64_t counter = kDays200 * freq;
        const TimeTicks a = TimeTicks::FromCounter(counter, freq);
        // One microsecond is 1, 10 or 3000 counts at the three frequencies.
        const TimeTicks b = TimeTicks::FromCounter(counter + freq / 1000000, freq);
        EXPECT_EQ(a.ToInternalValue(), static_cast<int64_t>(kDays200 * 1000000));
        EXPECT_EQ((b - a).ToMicroseconds(), 1);
    }
    // A zero frequency gives the null value instead of a division by zero.
    EXPECT_TRUE(TimeTicks::FromCounter(5, 0).is_null());
}

TEST(TimeTicksTest, ClocksAreMonotonicAndFine)
{
    const TimeTicks first = TimeTicks::HighResNow();
    TimeTicks next = first;
    // Spin until the clock moves (bounded); a microsecond clock moves by far
    // less than a millisecond.
    for (int i = 0; i < 10000000 && next == first; ++i)
        next = TimeTicks::HighResNow();
    // Stops the test if the loop ran out without the clock moving.
    ASSERT_GT(next, first);
    EXPECT_LT((next - first).ToMicroseconds(), 1000);

    TimeTicks last = TimeTicks::Now();
    for (int i = 0; i < 1000; ++i) {
        const TimeTicks now = TimeTicks::Now();
        // Now has millisecond steps, so neighbouring readings may be equal but must not go back.
        EXPECT_GE(now, last);
        EXPECT_EQ(now.ToInternalValue() % 1000, 0);
        last = now;
    }
    const Time now = Time::Now();
    EXPECT_GT(now.ToTimeT(), 1700000000);
    // The two clocks are read one after the other, and a second may turn in between.
    EXPECT_LE(std::abs(now.ToTimeT() - static_cast<int64_t>(std::time(nullptr))), 1);
}
