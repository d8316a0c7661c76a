// The shared plan functions: delay texts, step texts, the referenced walls
// and modes, the scheduled local time and new ids.
#include "PlanTestSupport.h"

#include "common/PlanFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace plantest;
using namespace planplugin;

namespace {

// PlanFixture supplies the mode and wall stores for the test that resolves ids. The delay, time
// and id tests need no store and use plain TEST.
class PlanFunctions : public PlanFixture {};


TEST(PlanDelayText, TheTable)
{
    // A delay reads in the largest unit that divides it without a remainder. 120000 ms is 2 whole
    // minutes, but 90000 ms is one and a half, so it falls back to 90 secs, and 5400000 ms reads
    // 90 mins rather than hours. 1500 ms is no whole number of seconds and reads 0 secs.
    const std::vector<std::pair<std::uint32_t, std::wstring>> cases = {
        {1000, L"1 sec"},        {2000, L"2 secs"},     {120000, L"2 mins"},    {7200000, L"2 hours"},
        {2 * 86400000u, L"2 days"}, {90000, L"90 secs"}, {1500, L"0 secs"},      {0, L"0 secs"},
        {3600000, L"1 hour"},    {86400000, L"1 day"},  {5400000, L"90 mins"},  {5000, L"5 secs"},
    };
    for (const auto &[ms, text] : cases) {
        PLAN_EVENT step;
        step.action = kStepDelay;
        step.milliseconds = ms;
        // The empty map is enough here, since a delay's text comes from its milliseconds and not
        // from a resource.
        EXPECT_EQ(PlanStepTargetText(step, {}), text) << ms;
        EXPECT_EQ(DelayText(ms), text) << ms;
    }
    EXPECT_EQ(kDelayPresets.size(), 14u);
    EXPECT_EQ(std::wstring(kDelayPresets.front().text), L"1 sec");
    EXPECT_EQ(kDelayPresets.back().milliseconds, 86400000u);
}

TEST_F(PlanFunctions, StepTextsAndTheReferencedResources)
{
    {
        // The guard's block ends before CollectPlanResources runs. std::mutex is not recursive, so
        // the test must not hold it while code that may take the same lock reads the store.
        std::lock_guard<std::mutex> g(modes->lock);
        auto m = std::make_shared<MODE_RESOURCE>();
        m->oid = L"RT_MODE.M";
        m->type = RT_MODE;
        m->name = L"M";
        modes->records.push_back(m);
    }
    {
        std::lock_guard<std::mutex> g(walls->lock);
        auto w = std::make_shared<WALL_RESOURCE>();
        w->oid = L"RT_WALL.1";
        w->type = RT_WALL;
        w->name = L"Demo wall";
        walls->records.push_back(w);
    }
    PLAN_RESOURCE plan;
    // The mode is named twice, the delay names nothing and one wall is missing from the store, so
    // five steps leave two map entries: one for each distinct id that was found.
    plan.sequence = {{kStepApplyMode, 0, L"RT_MODE.M", L""},
                     {kStepDelay, 5000, L"", L""},
                     {kStepPowerOn, 0, L"RT_WALL.1", L""},
                     {kStepPowerOff, 0, L"RT_WALL.gone", L""},
                     {kStepApplyMode, 0, L"RT_MODE.M", L""}};
    PlanResourceMap map;
    CollectPlanResources(plan, map);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(L"RT_MODE.M")->name, L"M");
    EXPECT_EQ(map.at(L"RT_WALL.1")->name, L"Demo wall");
    // Each step is checked by a pair of lines: the target text reads the iterator, then the type
    // text moves it on. Swapping the two would compare the target with the next step.
    auto it = plan.sequence.begin();
    EXPECT_EQ(PlanStepTargetText(*it, map), L"M");
    EXPECT_EQ(PlanStepTypeText(*it++), L"Apply mode");
    EXPECT_EQ(PlanStepTargetText(*it, map), L"5 secs");
    EXPECT_EQ(PlanStepTypeText(*it++), L"Delay");
    EXPECT_EQ(PlanStepTargetText(*it, map), L"Demo wall");
    EXPECT_EQ(PlanStepTypeText(*it++), L"Power on");
    EXPECT_EQ(PlanStepTargetText(*it, map), L"") << "a target not in the store has no text";
    EXPECT_EQ(PlanStepTypeText(*it++), L"Power off");
    // A step left as constructed has no known action, and its type text is empty rather than an
    // error.
    PLAN_EVENT none;
    EXPECT_EQ(PlanStepTypeText(none), L"");
    PLAN_EVENT optics;
    optics.action = kStepOpticsMode;
    EXPECT_EQ(PlanStepTypeText(optics), L"Optics mode");
}

TEST(PlanScheduleTime, TheTable)
{
    // In a POSIX zone string the offset counts westward, hence the minus. The zone is set before
    // today is computed, so the expected date and the plan's date are taken in the same zone.
    ScopedZone zone("UTC-8"); // eight hours ahead of UTC
    const std::time_t now = std::time(nullptr);
    tm today{};
    localtime_r(&now, &today);
    struct Case {
        const char *what;
        std::wstring schedule;
        bool manual, repeat;
        int year, month, day, hour, minute; // -1: today / now
    };
    // Stored times are UTC: 23:30 on 4 March plus eight hours is 07:30 on 5 March. A repeating
    // plan keeps just the time of day and takes today's date, so 23:00 gives 07:00 today. The
    // manual row also sets repeat, yet keeps its full date: manual wins.
    const std::vector<Case> cases = {
        {"one-shot", L"2026-03-04 23:30:00", false, false, 2026, 3, 5, 7, 30},
        {"manual", L"2026-03-04 23:30:00", true, true, 2026, 3, 5, 7, 30},
        {"slashes", L"2026/03/04 01:02:00", false, false, 2026, 3, 4, 9, 2},
        {"weekly", L"2026-03-04 23:00:00", false, true, -1, -1, -1, 7, 0},
        {"weekly time of day", L"23:00:00", false, true, -1, -1, -1, 7, 0},
        {"empty", L"", false, false, -1, -1, -1, -1, -1},
        {"no time", L"tomorrow", false, false, -1, -1, -1, -1, -1},
    };
    for (const Case &c : cases) {
        PLAN_RESOURCE plan;
        plan.schedule = c.schedule;
        plan.manual = c.manual;
        plan.repeat = c.repeat;
        SYSTEMTIME out;
        GetPlanScheduleTime(&plan, out);
        // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the plain year and
        // months from 1.
        EXPECT_EQ(out.wYear, c.year < 0 ? today.tm_year + 1900 : c.year) << c.what;
        EXPECT_EQ(out.wMonth, c.month < 0 ? today.tm_mon + 1 : c.month) << c.what;
        EXPECT_EQ(out.wDay, c.day < 0 ? today.tm_mday : c.day) << c.what;
        if (c.hour >= 0) {
            EXPECT_EQ(out.wHour, c.hour) << c.what;
            EXPECT_EQ(out.wMinute, c.minute) << c.what;
        } else {
            // The clock may move on a minute between the two readings, so a difference of 1
            // passes. Across midnight 23:59 is 1439 and 00:00 is 0, which gives 1439, the second
            // limit.
            const int minutes = out.wHour * 60 + out.wMinute, nowMinutes = today.tm_hour * 60 + today.tm_min;
            const int d = std::abs(minutes - nowMinutes);
            EXPECT_TRUE(d <= 1 || d >= 24 * 60 - 1) << c.what << ": now";
        }
    }
    SYSTEMTIME untouched;
    untouched.wYear = 1999;
    GetPlanScheduleTime(nullptr, untouched);
    EXPECT_EQ(untouched.wYear, 1999) << "a null plan leaves the time as it was";
}

TEST(PlanIds, NewIdsAreTheTypeAndAUuid)
{
    const std::wstring id = MakeNewResourceID(RT_PLAN);
    // With a start position of 0, rfind can match at the very beginning alone, so this is a prefix
    // check. The prefix has 8 characters, which is where substr picks up the UUID.
    ASSERT_EQ(id.rfind(L"RT_PLAN.", 0), 0u);
    const std::wstring uuid = id.substr(8);
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(std::count(uuid.begin(), uuid.end(), L'-'), 4);
    EXPECT_EQ(QString::fromStdWString(uuid).toLower().toStdWString(), uuid) << "lower case";
    EXPECT_NE(MakeNewResourceID(RT_PLAN), id);
    EXPECT_EQ(MakeNewResourceID(RT_GROUP).rfind(L"RT_GROUP.", 0), 0u);
    // The string starts with 4 characters, so a length of 36 shows that the UUID replaced them;
    // appending would give 40.
    std::wstring text = L"kept";
    ASSERT_TRUE(CreateUuidString(text));
    EXPECT_EQ(text.size(), 36u);
}

} // namespace
