// Shared plan functions (see PlanFunctions.h).
#include "common/PlanFunctions.h"
#include "common/PlanPlugin.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <algorithm>
#include <cwchar>
#include <ctime>
#include <list>

namespace planplugin {

// Turns stored plan data into what a user reads: step names, target names, delay lengths and the
// local start time. Resource steps are named through a map that CollectPlanResources fills from a
// plan's sequence, so it has to run before the target text functions can find a name. Delays need
// no map and are worded from this preset table first, then by arithmetic. The file also makes new
// resource ids and maps optics types to option keys.
const std::array<DelayPreset, 14> kDelayPresets = {{
    {L"1 sec", 1000},      {L"3 secs", 3000},       {L"5 secs", 5000},      {L"30 secs", 30000},
    {L"1 min", 60000},     {L"3 mins", 180000},     {L"5 mins", 300000},    {L"10 mins", 600000},
    {L"30 mins", 1800000}, {L"1 hour", 3600000},    {L"3 hours", 10800000}, {L"5 hours", 18000000},
    {L"10 hours", 36000000}, {L"1 day", 86400000},
}};

namespace {

SYSTEMTIME LocalNow()
{
    const std::time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return TmToSystemTime(local);
}

} // namespace

// Writes out only on success, so a caller's string keeps its old value when no UUID could be made.
bool CreateUuidString(std::wstring &out)
{
    std::wstring text = pluginkit::NewUuidText();
    if (text.empty())
        return false;
    out = std::move(text);
    return true;
}

std::wstring MakeNewResourceID(int type)
{
    std::wstring id = ResourceType2Str(type);
    id += L".";
    std::wstring uuid;
    if (CreateUuidString(uuid))
        id += uuid;
    return id;
}

std::wstring PlanStepTypeText(const PLAN_EVENT &step)
{
    switch (step.action) {
    case kStepApplyMode: return Text(L"IDS_SEQUENCE_OPERATION_APPLYMODE", L"Apply mode");
    case kStepDelay: return Text(L"IDS_SEQUENCE_PLAN_DELAY", L"Delay");
    case kStepPowerOn: return Text(L"IDS_SEQUENCE_OPEN_WALL", L"Power on");
    case kStepPowerOff: return Text(L"IDS_SEQUENCE_CLOSE_WALL", L"Power off");
    case kStepOpticsMode: return Text(L"IDS_OPTICS_MODE", L"Optics mode");
    default: return {};
    }
}

// An exact preset wins, which is why 3600000 reads "1 hour". Other values take the largest unit
// that divides them evenly: 7200000 is 7200 s, then 120 min, then "2 hours", while 90000 stays "90
// secs".
std::wstring DelayText(std::uint32_t milliseconds)
{
    for (const DelayPreset &p : kDelayPresets)
        if (p.milliseconds == milliseconds)
            return p.text;
    if (milliseconds % 1000 != 0)
        return L"0 secs";
    const std::uint32_t s = milliseconds / 1000;
    // Zero divides evenly by every unit, so without the first test a delay of 0 would read "0
    // days" instead of "0 secs".
    if (s != 0 && s % 60 == 0) {
        const std::uint32_t m = s / 60;
        if (m % 60 == 0) {
            const std::uint32_t h = m / 60;
            if (h % 24 == 0)
                return std::to_wstring(h / 24) + L" days";
            return std::to_wstring(h) + L" hours";
        }
        return std::to_wstring(m) + L" mins";
    }
    return std::to_wstring(s) + L" secs";
}

std::wstring PlanStepTargetText(const PLAN_EVENT &step, const PlanResourceMap &resources)
{
    switch (step.action) {
    case kStepApplyMode:
    case kStepPowerOn:
    case kStepPowerOff:
    case kStepOpticsMode: {
        const auto it = resources.find(step.targetId);
        return it != resources.end() && it->second ? it->second->name : std::wstring();
    }
    default: return DelayText(step.milliseconds);
    }
}

// A step whose targetId is empty stays blank; the deleted wording needs an id that yields no name.
// Delay steps return early because DelayText always gives some text.
std::wstring PlanStepTargetOrMissingText(const PLAN_EVENT &step, const PlanResourceMap &resources)
{
    std::wstring text = PlanStepTargetText(step, resources);
    if (!text.empty() || step.targetId.empty())
        return text;
    switch (step.action) {
    case kStepApplyMode: return Text(L"IDS_PLAN_DELETED_MODE", L"Deleted mode");
    case kStepPowerOn:
    case kStepPowerOff:
    case kStepOpticsMode: return Text(L"IDS_PLAN_DELETED_WALL", L"Deleted wall");
    default: return text;
    }
}

std::wstring OpticsStepOption(const std::wstring &opticsType)
{
    // With no dash, find gives npos and substr keeps the whole text, so "3" and "3-x" both yield
    // "OpticsMode.Custom3". Comparing as text rejects "03" and "11", which return empty.
    const std::wstring head = opticsType.substr(0, opticsType.find(L'-'));
    for (int i = 1; i <= 10; ++i)
        if (head == std::to_wstring(i))
            return L"OpticsMode.Custom" + head;
    return {};
}

void CollectPlanResources(const PLAN_RESOURCE &plan, PlanResourceMap &out)
{
    // These lists point at the ids inside plan.sequence, so the plan must not change until the
    // lookups below are done.
    std::list<const std::wstring *> walls, modes;
    for (const PLAN_EVENT &step : plan.sequence) {
        if (step.action == kStepPowerOn || step.action == kStepPowerOff || step.action == kStepOpticsMode)
            walls.push_back(&step.targetId);
        else if (step.action == kStepApplyMode)
            modes.push_back(&step.targetId);
    }
    // Ascending type order: modes (4) before walls (7).
    for (const auto &[type, ids] : {std::pair<int, const std::list<const std::wstring *> *>{RT_MODE, &modes},
                                    std::pair<int, const std::list<const std::wstring *> *>{RT_WALL, &walls}}) {
        if (ids->empty())
            continue;
        std::list<std::shared_ptr<TVK_RESOURCE>> found;
        FindLocalMultiResourceByID(type, *ids, found);
        for (const auto &r : found)
            if (r)
                out.emplace(r->oid, r); // an id already present keeps its record
    }
}

// Leaves out untouched for a null plan. An empty or unreadable schedule gives the current local
// time, so a caller cannot tell these cases from a real schedule by the result.
void GetPlanScheduleTime(const PLAN_RESOURCE *plan, SYSTEMTIME &out)
{
    if (!plan)
        return;
    if (plan->schedule.empty()) {
        out = LocalNow();
        return;
    }
    std::wstring text = plan->schedule;
    std::replace(text.begin(), text.end(), L'/', L'-');
    tm local{};
    local.tm_year = -1; // untouched when the text does not convert
    int h = 0, m = 0, sec = 0;
    // Only text without a date part takes this branch; slashes became dashes above, so a single
    // dash test covers both date styles.
    if (text.find(L'-') == std::wstring::npos && std::swscanf(text.c_str(), L"%d:%d:%d", &h, &m, &sec) == 3) {
        // A weekly plan's UTC time of day: today's UTC date at that time.
        const std::time_t now = std::time(nullptr);
        tm utc{};
        gmtime_r(&now, &utc);
        utc.tm_hour = h;
        utc.tm_min = m;
        utc.tm_sec = sec;
        // timegm reads the fields as UTC, and localtime_r then shifts them to local time, which
        // can cross midnight: 23:30 UTC is 07:30 the next day at UTC+8.
        const std::time_t at = timegm(&utc);
        localtime_r(&at, &local);
    } else {
        UTCStringToLocalTime(text, &local);
    }
    if (local.tm_year == -1) {
        LogHelper::GetInstance()->Warn(L"GetPlanScheduleTime", __LINE__, L"plan '{}': schedule '{}' is no time",
                                       plan->oid, plan->schedule);
        out = LocalNow();
        return;
    }
    // A negative value makes mktime work out daylight saving for that date itself.
    local.tm_isdst = -1;
    tm normal = local;
    mktime(&normal); // the day of the week of the local date
    out = TmToSystemTime(normal);
    // A repeating plan that is not manual shows today's date; the time of day and day of the week
    // still come from the converted schedule.
    if (plan->repeat && !plan->manual) {
        const SYSTEMTIME today = LocalNow();
        out.wYear = today.wYear;
        out.wMonth = today.wMonth;
        out.wDay = today.wDay;
    }
}

} // namespace planplugin
