// The automatic plan scheduler with an injected clock: weekly plans start on
// their local day and second once, one-shot plans at their times and leave
// once their last time is gone, each event of a run in order with its log
// entry, and a modified or deleted plan's run stops before its next event.
#include "auto_plan_manager.h"
#include "manual_clock.h"
#include "wall_env.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

using namespace qsv;
using namespace walltest;
using namespace std::chrono_literals;

namespace {

using TimePoint = std::chrono::system_clock::time_point;

// 2026-12-13 was a Sunday.
TimePoint Utc(int day, int h, int m, int s)
{
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

PLAN_EVENT Event(int action, const std::wstring &target = {}, uint32_t ms = 0)
{
    PLAN_EVENT e;
    e.action = action;
    e.targetId = target;
    e.milliseconds = ms;
    return e;
}

std::shared_ptr<PLAN_RESOURCE> Plan(const std::wstring &id, bool repeat, const std::wstring &schedule)
{
    auto p = std::make_shared<PLAN_RESOURCE>();
    p->type = RT_PLAN;
    p->oid = id;
    p->name = id;
    p->manual = false;
    p->repeat = repeat;
    p->schedule = schedule;
    p->sequence = {Event(3, {}, 300)}; // running long enough to be seen running
    return p;
}

class Plans : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        plans = std::make_unique<CAutoPlanManager>(walls.get(), res.get());
        plans->SetClock([this] { return now; });
        plans->SetTimerClock(&timers);
        plans->SetLogSink([this](std::unique_ptr<INNER_USERLOG> e) {
            std::lock_guard l(logLock);
            log.push_back(e->Action + L" " + e->UserIP);
        });
        ASSERT_EQ(plans->Start(false), MakeMasterResult(0));
    }
    void TearDown() override { plans->Stop(); }
    // A check at the time; a run started by it is waited for.
    void CheckAt(TimePoint t)
    {
        now = t;
        plans->Check();
    }
    // The runs' waits pass on the hand-moved clock, a second at a time.
    void WaitRunsEnd(const std::wstring &id)
    {
        for (int i = 0; i < 200 && plans->IsRunning(id); ++i) {
            timers.Advance(1000);
            std::this_thread::sleep_for(10ms);
        }
    }
    // Waits until the log has n entries (the worker runs the events).
    bool WaitLog(size_t n)
    {
        for (int i = 0; i < 300 && Log().size() < n; ++i)
            std::this_thread::sleep_for(10ms);
        return Log().size() == n;
    }
    std::vector<std::wstring> Log()
    {
        std::lock_guard l(logLock);
        return log;
    }
    // How many times the plan started over the checks of one second each.
    int StartsOver(const std::wstring &id, TimePoint from, int seconds)
    {
        int starts = 0;
        for (int i = 0; i < seconds; ++i) {
            const bool before = plans->IsRunning(id);
            CheckAt(from + std::chrono::seconds(i));
            if (!before && plans->IsRunning(id))
                ++starts;
            WaitRunsEnd(id);
        }
        return starts;
    }

    ManualClock timers; // outlives the scheduler
    std::unique_ptr<CAutoPlanManager> plans;
    TimePoint now = Utc(13, 8, 0, 0);
    std::mutex logLock;
    std::vector<std::wstring> log;
};

// Sets the process's time zone while it lives (TZ, then tzset).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *tz)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST_F(Plans, AWeeklyPlanStartsOnItsUtcDayAndSecondOnce)
{
    ScopedTimeZone utc("UTC0");
    auto p = Plan(L"RT_PLAN.w", true, L"10:00:00");
    p->week = {1, 64}; // Sunday and Saturday
    plans->OnPlanAdded({p});
    EXPECT_EQ(StartsOver(L"RT_PLAN.w", Utc(13, 9, 59, 58), 4), 1) << "Sunday 10:00:00, once";
    EXPECT_EQ(StartsOver(L"RT_PLAN.w", Utc(14, 9, 59, 58), 4), 0) << "not on Monday";
    EXPECT_EQ(StartsOver(L"RT_PLAN.w", Utc(19, 9, 59, 58), 4), 1) << "Saturday";

    // A check that comes late still starts a time it skipped over, once.
    CheckAt(Utc(20, 9, 59, 59));
    CheckAt(Utc(20, 10, 0, 2));
    EXPECT_TRUE(plans->IsRunning(L"RT_PLAN.w"));
    WaitRunsEnd(L"RT_PLAN.w");
    CheckAt(Utc(20, 10, 0, 2));
    EXPECT_FALSE(plans->IsRunning(L"RT_PLAN.w"));
}

// A weekly plan holds the operator's local weekdays with the UTC time of
// day of his local time (as the client stores it): "Monday 00:30" local runs
// when the local clock shows Monday 00:30, whatever day UTC has reached, and
// not when it shows the stored text as a local time.
TEST_F(Plans, AWeeklyPlanRunsOnItsLocalWeekdayInEveryTimeZone)
{
    // Mondays 2026-12-14, 21 and 28, one per zone so that the checks go
    // forward in time. POSIX TZ offsets are west-positive: "XST-9" is nine
    // hours east of UTC.
    const struct {
        const char *tz;
        const wchar_t *stored; // the UTC time of day of local 00:30
        TimePoint local;       // local Monday 00:30 as a UTC instant
        TimePoint textAsLocal; // local Monday at the stored text
    } zones[] = {
        {"XST-9", L"15:30:00", Utc(13, 15, 30, 0), Utc(14, 6, 30, 0)}, // east: still Sunday in UTC
        {"UTC0", L"00:30:00", Utc(21, 0, 30, 0), Utc(21, 0, 30, 0)},
        {"YST5", L"05:30:00", Utc(28, 5, 30, 0), Utc(28, 10, 30, 0)}, // west: Monday morning in UTC
    };
    for (const auto &z : zones) {
        ScopedTimeZone zone(z.tz);
        const std::wstring id = L"RT_PLAN.tz-" + std::wstring(z.tz, z.tz + std::strlen(z.tz));
        auto p = Plan(id, true, z.stored);
        p->week = {2}; // Monday only
        plans->OnPlanAdded({p});
        EXPECT_EQ(StartsOver(id, z.local - 2s, 4), 1) << z.tz << ": at local Monday 00:30";
        if (z.textAsLocal != z.local) {
            EXPECT_EQ(StartsOver(id, z.textAsLocal - 2s, 4), 0) << z.tz << ": not at the stored text read locally";
        }
        // The same UTC time of day on the next UTC day is local Tuesday.
        EXPECT_EQ(StartsOver(id, z.local + 24h - 2s, 4), 0) << z.tz << ": not on Tuesday";
        plans->OnPlanDeleted({p});
    }
}

// A time of day that is no time never starts the plan.
TEST_F(Plans, AWeeklyPlanWithABadTimeOfDayNeverStarts)
{
    ScopedTimeZone utc("UTC0");
    for (const wchar_t *text : {L"24:00:00", L"10:60:00", L"-1:00:00", L"ten"}) {
        auto p = Plan(L"RT_PLAN.bad", true, text);
        p->week = {1, 2, 4, 8, 16, 32, 64};
        plans->OnPlanAdded({p});
        EXPECT_EQ(StartsOver(L"RT_PLAN.bad", Utc(13, 23, 59, 58), 4), 0) << std::string(text, text + std::wcslen(text));
        plans->OnPlanDeleted({p});
    }
}

TEST_F(Plans, AOneShotPlanRunsAtItsTimesAndLeavesAfterTheLast)
{
    auto p = Plan(L"RT_PLAN.o", false, L"2026-12-13 09:00:00");
    p->list = {L"2026-12-13 09:00:05"};
    plans->OnPlanAdded({p});
    EXPECT_EQ(StartsOver(L"RT_PLAN.o", Utc(13, 8, 59, 58), 4), 1);
    EXPECT_TRUE(plans->IsCached(L"RT_PLAN.o")) << "a time is left";
    EXPECT_EQ(StartsOver(L"RT_PLAN.o", Utc(13, 9, 0, 2), 5), 1);
    EXPECT_FALSE(plans->IsCached(L"RT_PLAN.o")) << "no time left";

    // Times that passed before the scheduler saw them are dropped unrun.
    auto late = Plan(L"RT_PLAN.late", false, L"2026-12-13 07:00:00");
    plans->OnPlanAdded({late});
    EXPECT_EQ(StartsOver(L"RT_PLAN.late", Utc(13, 9, 30, 0), 2), 0);
    EXPECT_FALSE(plans->IsCached(L"RT_PLAN.late"));

    // The delegate's record is not changed by the scheduler.
    EXPECT_TRUE(late->list.empty());
    // Manual plans and plans without events are never cached.
    auto manual = Plan(L"RT_PLAN.m", false, L"2026-12-13 10:00:00");
    manual->manual = true;
    auto empty = Plan(L"RT_PLAN.e", false, L"2026-12-13 10:00:00");
    empty->sequence.clear();
    plans->OnPlanAdded({manual, empty});
    EXPECT_FALSE(plans->IsCached(L"RT_PLAN.m"));
    EXPECT_FALSE(plans->IsCached(L"RT_PLAN.e"));
}

TEST_F(Plans, EventsRunInOrderEachWithItsLogEntry)
{
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->type = RT_MODE;
    mode->oid = L"RT_MODE.p";
    mode->name = L"p";
    mode->wallid = L"W";
    auto w = Wall(L"W", 1, 1);
    Add({w, mode});

    auto p = Plan(L"RT_PLAN.run", false, L"2026-12-13 08:00:00");
    p->sequence = {Event(1, L"W"), Event(3, {}, 20), Event(4, L"RT_MODE.p"), Event(5, L"W"), Event(2, L"W")};
    plans->OnPlanAdded({p});
    CheckAt(Utc(13, 8, 0, 0));
    // The events before the wait run; the rest waits for the wait's time.
    ASSERT_TRUE(WaitLog(1));
    // The run arms its wait after the first event's log entry: the clock
    // moves only once the wait is on it.
    ASSERT_EQ(timers.WaitNextIn(20), 20) << "the run waits on the clock";
    timers.Advance(19);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Log().size(), 1u) << "the wait has 1 ms to go";
    EXPECT_TRUE(plans->IsRunning(L"RT_PLAN.run"));
    timers.Advance(1);
    ASSERT_TRUE(WaitLog(4));
    WaitRunsEnd(L"RT_PLAN.run");
    EXPECT_FALSE(plans->IsRunning(L"RT_PLAN.run"));
    EXPECT_EQ(Log(), (std::vector<std::wstring>{
                         L"COMMAND_SET_DEVICE_OPTION 127.0.0.1[2]", L"COMMAND_APPLY_MODE 127.0.0.1[2]",
                         L"COMMAND_SET_DEVICE_OPTION 127.0.0.1[2]", L"COMMAND_SET_DEVICE_OPTION 127.0.0.1[2]"}));
    EXPECT_EQ(CPlanTimer::OpticsTypeToOption(L"3-night"), L"OpticsMode.Custom3");
    EXPECT_EQ(CPlanTimer::OpticsTypeToOption(L"11"), L"");
}

TEST_F(Plans, AModifiedOrDeletedPlanStopsBeforeItsNextEvent)
{
    auto p = Plan(L"RT_PLAN.long", true, L"08:00:00");
    p->week = {1};
    p->sequence = {Event(3, {}, 60000), Event(1, L"W")};
    plans->OnPlanAdded({p});
    CheckAt(Utc(13, 8, 0, 0));
    ASSERT_TRUE(plans->IsRunning(L"RT_PLAN.long"));
    ASSERT_EQ(timers.WaitNextIn(60000), 60000) << "the run waits on the clock";
    plans->OnPlanModified({p});
    EXPECT_EQ(timers.NextIn(), -1) << "the wait is cancelled";
    WaitRunsEnd(L"RT_PLAN.long");
    EXPECT_FALSE(plans->IsRunning(L"RT_PLAN.long")) << "the wait ends and the next event does not run";
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(plans->IsCached(L"RT_PLAN.long"));

    CheckAt(Utc(20, 8, 0, 0)); // the next Sunday
    ASSERT_TRUE(plans->IsRunning(L"RT_PLAN.long"));
    plans->OnPlanDeleted({p});
    WaitRunsEnd(L"RT_PLAN.long");
    EXPECT_FALSE(plans->IsRunning(L"RT_PLAN.long"));
    EXPECT_FALSE(plans->IsCached(L"RT_PLAN.long"));
    EXPECT_TRUE(Log().empty());
}

} // namespace
