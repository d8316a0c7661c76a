// The plan editor's schedule and delay rules (see PlanSchedule.h).
#include "editor/PlanSchedule.h"
#include "common/PlanFunctions.h"

#include <QSV_CommonHelper/TVKHelper.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace planplugin {

// Turns picked local times and typed delays into the values a plan stores, and reads stored times
// back. Picked times pass through StoredScheduleText, which converts with LocalToUtc and then
// formats; AddRunTime and RemoveRunTime compare such texts character by character, so both depend
// on the one zero-padded form. Delays take a separate path through ParseDelayText. The functions
// keep no state, and failures come back as false, nullopt, an empty text or an error key.
const std::array<WeekdayBit, 7> kWeekdays = {{
    {L"IDC_CHECK_MONDAY", L"Monday", 2},
    {L"IDC_CHECK_TUESDAY", L"Tuesday", 4},
    {L"IDC_CHECK_WEDNESDAY", L"Wednesday", 8},
    {L"IDC_CHECK_TURSDAY", L"Thursday", 16},
    {L"IDC_CHECK_FRIDAY", L"Friday", 32},
    {L"IDC_CHECK_SATURDAY", L"Saturday", 64},
    {L"IDC_CHECK_SUNDAY", L"Sunday", 1},
}};

bool ParseTimeText(const std::wstring &text, SYSTEMTIME &out)
{
    int v[6] = {};
    // The time of day is optional: "2024-05-06" gives n = 3 and leaves the last three numbers 0,
    // which is midnight. With '/' the first scan stops after the year, so the numbers are cleared
    // and scanned again.
    int n = std::swscanf(text.c_str(), L"%d-%d-%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    if (n < 3 || v[1] == 0 || v[2] == 0) {
        std::fill(std::begin(v), std::end(v), 0);
        n = std::swscanf(text.c_str(), L"%d/%d/%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    }
    if (n < 3 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31)
        return false;
    out.wYear = static_cast<std::uint16_t>(v[0]);
    out.wMonth = static_cast<std::uint16_t>(v[1]);
    out.wDay = static_cast<std::uint16_t>(v[2]);
    out.wHour = static_cast<std::uint16_t>(v[3]);
    out.wMinute = static_cast<std::uint16_t>(v[4]);
    out.wSecond = static_cast<std::uint16_t>(v[5]);
    return true;
}

std::wstring FormatDateTime(const SYSTEMTIME &t)
{
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return buf;
}

namespace {

std::wstring FormatTimeOfDay(const SYSTEMTIME &t)
{
    wchar_t buf[16];
    std::swprintf(buf, 16, L"%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
    return buf;
}

} // namespace

std::optional<SYSTEMTIME> LocalToUtc(const SYSTEMTIME &local)
{
    tm utc{};
    // Marks the result as unset, since tm_year counts from 1900 and -1 would be 1899. If it is
    // still -1 after the call, the conversion counts as failed.
    utc.tm_year = -1;
    SysTimeToUTCTm(local, &utc);
    if (utc.tm_year == -1)
        return std::nullopt;
    return TmToSystemTime(utc);
}

std::optional<SYSTEMTIME> UtcToLocal(const SYSTEMTIME &utc)
{
    SYSTEMTIME local;
    if (!UTCTmToSysTime(SystemTimeToTm(utc), &local))
        return std::nullopt;
    return local;
}

std::wstring StoredScheduleText(const SYSTEMTIME &date, const SYSTEMTIME &time, bool timeOfDayOnly)
{
    // The date is needed even when the time of day alone is returned, because the zone's offset
    // can depend on it. At UTC+8, 2024-05-06 07:30:00 becomes 2024-05-05 23:30:00.
    SYSTEMTIME local;
    local.wYear = date.wYear;
    local.wMonth = date.wMonth;
    local.wDay = date.wDay;
    local.wHour = time.wHour;
    local.wMinute = time.wMinute;
    local.wSecond = time.wSecond;
    const std::optional<SYSTEMTIME> utc = LocalToUtc(local);
    if (!utc)
        return {};
    return timeOfDayOnly ? FormatTimeOfDay(*utc) : FormatDateTime(*utc);
}

bool AddRunTime(std::list<std::wstring> &times, const std::wstring &utcText)
{
    // An empty text is what StoredScheduleText returns for a failed conversion, so it is refused
    // here and does not enter the list.
    if (utcText.empty() || std::find(times.begin(), times.end(), utcText) != times.end())
        return false;
    times.push_back(utcText);
    times.sort(); // zero-padded: text order is time order
    return true;
}

bool RemoveRunTime(std::list<std::wstring> &times, const std::wstring &utcText)
{
    const auto it = std::find(times.begin(), times.end(), utcText);
    if (it == times.end())
        return false;
    times.erase(it);
    return true;
}

DelayParse ParseDelayText(const std::wstring &text)
{
    DelayParse r;
    const QString typed = QString::fromStdWString(text).trimmed();
    for (const DelayPreset &p : kDelayPresets)
        if (typed.compare(QString::fromWCharArray(p.text), Qt::CaseInsensitive) == 0) {
            r.ok = true;
            r.milliseconds = p.milliseconds;
            return r;
        }
    // A number and a unit word of any length (the word is read whole).
    const std::wstring trimmed = typed.toStdWString();
    double number = 0;
    int used = 0;
    // %n is not counted in the result, so 1 means a number was read and used holds its length. "2
    // hours" gives 2 and 1, and the unit is then cut from " hours".
    if (std::swscanf(trimmed.c_str(), L"%lf%n", &number, &used) < 1)
        number = 0, used = 0;
    const QString unit = QString::fromStdWString(trimmed.substr(static_cast<std::size_t>(used))).trimmed()
                             .section(QLatin1Char(' '), 0, 0).toLower();
    const double whole = std::floor(number);
    // Written as !(number > 0) so that NaN is refused too. The upper bound is tested before the
    // cast, as converting a larger double to 32 bits is undefined. "1.5" fails on its fraction.
    if (!(number > 0) || std::fabs(number - whole) > 0.000001 || whole > 4294967295.0 ||
        static_cast<std::uint32_t>(whole) < 0.000001) {
        r.errorKey = L"IDC_PLAN_ERROR";
        return r;
    }
    std::uint32_t factor = 1000, limit = 60;
    if (unit == QLatin1String("mins") || unit == QLatin1String("min"))
        factor = 60000, limit = 60;
    else if (unit == QLatin1String("hours") || unit == QLatin1String("hour"))
        factor = 3600000, limit = 24;
    else if (unit == QLatin1String("days") || unit == QLatin1String("day"))
        factor = 86400000, limit = 30;
    const auto count = static_cast<std::uint32_t>(whole);
    if (count > limit) {
        r.errorKey = L"IDC_PLAN_DELAY_TIME_OVERSIZE";
        return r;
    }
    r.ok = true;
    // Cannot overflow: the largest product is 30 days, 30 * 86400000 = 2592000000, which fits 32
    // unsigned bits but not a signed int.
    r.milliseconds = count * factor;
    return r;
}

} // namespace planplugin
