// Start/stop, clock, paths, time texts, text conversions, string helpers,
// Base64 and configuration-item readers (see TVKHelper.h).
#include <QSV_CommonHelper/TVKHelper.h>

#include <cwctype>
#include <QSV_CommonHelper/ConfigItems.h>

#include "DescCache_p.h"
#include "TextUtil_p.h"

#include <QCL_CommonHelper/CodePage.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/NaturalCompare.h>
#include <plexa_os/Paths.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <iomanip>
#include <sstream>

namespace {

// ---- Time helpers -----------------------------------------------------------------

bool readDigits(const std::wstring &s, std::size_t pos, std::size_t count, int &value)
{
    // The caller must ensure pos + count lies inside s, because no bounds check is made here;
    // parseTimeText does so by testing for 19 characters first. After a false return, value may
    // hold the digits read so far.
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const wchar_t c = s[pos + i];
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
    }
    return true;
}

// A real date and time of day (month 1-12, 30 February refused).
bool validFields(int y, int mo, int d, int h, int mi, int se)
{
    // February is given 29 days here so that one table serves all years; the leap test below then
    // refuses the 29th in common years. 2000 passes through the division by 400, while 1900 fails.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be tested before kDays is indexed, as mo - 1 would otherwise reach outside
    // the table. A second of 60 is refused, so leap seconds do not pass.
    if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(mo == 2 && d == 29 && !leap);
}

// Strictly "YYYY-MM-DD HH:MM:SS" (nothing before or after).
bool parseTimeText(const std::wstring &s, tm &out)
{
    // The exact length is checked first, which makes the fixed indexes here and in the readDigits
    // calls valid.
    if (s.size() != 19 || s[4] != L'-' || s[7] != L'-' || s[10] != L' ' || s[13] != L':' || s[16] != L':')
        return false;
    int y, mo, d, h, mi, se;
    if (!readDigits(s, 0, 4, y) || !readDigits(s, 5, 2, mo) || !readDigits(s, 8, 2, d) || !readDigits(s, 11, 2, h) ||
        !readDigits(s, 14, 2, mi) || !readDigits(s, 17, 2, se))
        return false;
    if (!validFields(y, mo, d, h, mi, se))
        return false;
    // Written only after every check has passed, so a refused text leaves the caller's tm as it
    // was. The weekday stays 0 and is not worked out from the date.
    out = tm{};
    out.tm_year = y - 1900;
    out.tm_mon = mo - 1;
    out.tm_mday = d;
    out.tm_hour = h;
    out.tm_min = mi;
    out.tm_sec = se;
    return true;
}

// Weekday, day of the year and the daylight-saving flag in the target keep their old values;
// callers that want the weekday set it separately.
void copySixFields(const tm &from, tm &to)
{
    to.tm_year = from.tm_year;
    to.tm_mon = from.tm_mon;
    to.tm_mday = from.tm_mday;
    to.tm_hour = from.tm_hour;
    to.tm_min = from.tm_min;
    to.tm_sec = from.tm_sec;
}

bool utcToLocal(const tm &utc, tm &local)
{
    // timegm normalises the tm it is given, so it works on a copy and the caller's value stays
    // unchanged.
    tm copy = utc;
    const time_t t = timegm(&copy);
    return localtime_r(&t, &local) != nullptr;
}

bool localToUtc(const tm &local, tm &utc)
{
    tm copy = local;
    // With -1 mktime decides itself whether daylight saving applies on that date; a leftover 0
    // from a cleared tm would force standard time and shift summer times.
    copy.tm_isdst = -1;
    const time_t t = mktime(&copy);
    // mktime returns -1 both for failure and for the second before the epoch. The result is
    // therefore accepted if the tm holds 31 December 1969, a real local date for that second.
    if (t == static_cast<time_t>(-1) && !(copy.tm_year == 69 && copy.tm_mon == 11 && copy.tm_mday == 31))
        return false;
    return gmtime_r(&t, &utc) != nullptr;
}

// Undoes the tm offsets (years from 1900, months from 0) without checking ranges. A zeroed tm
// therefore gives "1900-01-00 00:00:00", which parseTimeText would refuse.
std::wstring formatTm(const tm &t)
{
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

tm nowUtc()
{
    const time_t t = std::time(nullptr);
    tm out{};
    gmtime_r(&t, &out);
    return out;
}

// ---- Wildcards ----------------------------------------------------------------------

bool wildcardMatch(const wchar_t *p, const wchar_t *s)
{
    // The end of the pattern matches only the end of the text, so the whole name has to fit and
    // not just its beginning.
    if (*p == 0)
        return *s == 0;
    if (*p == L'*') {
        // Tries the rest of the pattern at each tail of the text, including the empty one. For
        // "a*c" against "abc" the star first takes nothing, fails on "b", then takes "b" and
        // matches "c". Each further star nests another such search.
        for (const wchar_t *t = s;; ++t) {
            if (wildcardMatch(p + 1, t))
                return true;
            if (*t == 0)
                return false;
        }
    }
    // A "?" needs a real character, so the end of the text is handled before it; trailing stars
    // were already dealt with above.
    if (*s == 0)
        return false;
    if (*p == L'?' || qsv_detail::lowerAscii(*p) == qsv_detail::lowerAscii(*s))
        return wildcardMatch(p + 1, s + 1);
    return false;
}

// ---- Base64 -------------------------------------------------------------------------

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet: gives the position 0 to 63, or -1 for any other character, including the
// "=" padding.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// ---- Configuration items ---------------------------------------------------------------

pugi::xml_node findConfigItem(pugi::xml_document &doc, const wchar_t *file, const wchar_t *itemId)
{
    // The returned node is a handle into doc, so the caller owns the document and must keep it
    // alive while using the node. An empty node stands for null arguments, a failed load or an
    // unknown item.
    if (file == nullptr || itemId == nullptr)
        return {};
    if (!configitems::LoadConfigDocument(std::wstring(file), doc, false))
        return {};
    return configitems::FindConfigItem(doc, std::wstring(itemId));
}

// A negative count means zero-terminated text, and the terminator is counted too: L"abc" with -1
// gives 4. Any other count is taken as it is, without looking for a terminator.
std::size_t countFor(const wchar_t *text, int chars)
{
    return chars < 0 ? std::wcslen(text) + 1 : static_cast<std::size_t>(chars);
}

std::size_t countFor(const char *text, int bytes)
{
    return bytes < 0 ? std::strlen(text) + 1 : static_cast<std::size_t>(bytes);
}

} // namespace

// ---- Start and stop, clock, paths ------------------------------------------------------

void DllInitTVKHelper()
{
    // The call to GetModulePath makes its static string at start-up, so later callers just receive
    // the stored address.
    GetSysTickCount64();
    GetModulePath();
}

void DllUninitTVKHelper() { qsv_detail::ClearDescriptionCache(); }

unsigned long long GetSysTickCount64()
{
    using namespace std::chrono;
    // A steady clock does not jump when the system time is changed. Its starting point is
    // unspecified, so only differences between two results have a meaning.
    return static_cast<unsigned long long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const std::wstring *GetModulePath()
{
    // Computed once, thread-safely; the address stays the same for the process.
    static const std::wstring dir = [] {
        const std::filesystem::path p = plexa::os::ExecutableDir();
        if (p.empty())
            return std::wstring(L"./");
        // The trailing slash is part of the result, so a file name can be appended directly.
        // Testing for empty first keeps back() from being called on an empty string.
        std::wstring w = shared::UTF8ToUTF16(p.string());
        if (w.empty() || w.back() != L'/')
            w += L'/';
        return w;
    }();
    return &dir;
}

// Shares the very same string object as GetModulePath, so both pointers compare equal.
const std::wstring *GetWorkPath() { return GetModulePath(); }

// Appends to out without clearing it. Names are joined to directory as given, so directory must
// already end with a separator. Entries are not filtered by type, so matching subdirectories are
// listed as well.
void GetFileList(const std::wstring &directory, const wchar_t *pattern, std::list<std::wstring> &out)
{
    if (pattern == nullptr)
        return;
    std::wstring pat = pattern;
    if (pat == L"*.*")
        pat = L"*"; // the design's "every file", extension or not
    std::vector<std::wstring> names;
    std::error_code ec;
    // With the error code, a directory that cannot be opened gives an empty loop instead of an
    // exception, and out stays unchanged.
    for (const auto &entry : std::filesystem::directory_iterator(shared::UTF16ToUTF8(directory), ec)) {
        const std::wstring name = shared::UTF8ToUTF16(entry.path().filename().string());
        if (!name.empty() && wildcardMatch(pat.c_str(), name.c_str()))
            names.push_back(name);
    }
    // Directory iteration has no defined order; sorting by character code makes the result
    // repeatable. Only the new names are sorted, not what out already held.
    std::sort(names.begin(), names.end());
    for (const auto &n : names)
        out.push_back(directory + n);
}

// ---- Time texts --------------------------------------------------------------------------

std::wostream &GetCurrentUTCSStream(std::wostream &stream)
{
    const tm t = nowUtc();
    // The fill character stays set on the stream after the return, whereas setw holds for one
    // output only and so is repeated before each number.
    stream.fill(L'0');
    stream << std::setw(4) << t.tm_year + 1900 << L'-' << std::setw(2) << t.tm_mon + 1 << L'-' << std::setw(2)
           << t.tm_mday << L' ' << std::setw(2) << t.tm_hour << L':' << std::setw(2) << t.tm_min << L':' << std::setw(2)
           << t.tm_sec;
    return stream;
}

void GetCurrentUTCString(std::wstring &out) { out = formatTm(nowUtc()); }

void GetCurrentUTCWeekAndTime(std::wstring &dateTime, short *weekDay, std::wstring &time)
{
    // The clock is read once, so that date, weekday and time all describe the same second.
    const tm t = nowUtc();
    dateTime = formatTm(t);
    if (weekDay != nullptr)
        *weekDay = static_cast<short>(t.tm_wday);
    // The date takes 10 characters and the space one more: "2024-03-05 07:08:09" gives "07:08:09".
    time = dateTime.substr(11);
}

// Both texts are UTC but the weekday is the local one, so near midnight they can name different
// days: at 23:30 UTC on a Monday, a zone one hour ahead reports Tuesday. Both tms come from one
// clock reading.
void GetCurrentUTCWeekAndTime2(std::wstring &dateTime, short *weekDay, std::wstring &time)
{
    const time_t now = std::time(nullptr);
    tm utc{};
    tm local{};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    dateTime = formatTm(utc);
    if (weekDay != nullptr)
        *weekDay = static_cast<short>(local.tm_wday);
    time = dateTime.substr(11);
}

void UTCTimeToString(const tm &time, std::wstring &out) { out = formatTm(time); }

void UTCStringToLocalTime(const std::wstring &utcText, tm *out)
{
    tm utc{};
    tm local{};
    // On a null target, a malformed text or a failed conversion, out is left untouched and nothing
    // is reported, so callers should set it beforehand.
    if (out == nullptr || !parseTimeText(utcText, utc) || !utcToLocal(utc, local))
        return;
    copySixFields(local, *out);
}

void TimeStringToTM(const std::wstring &utcText, tm *out) { UTCStringToLocalTime(utcText, out); }

// Delivers a tm, not a text; LocalTimeToUTCTmString builds the text from it. A refused input
// leaves out unchanged.
void LocalTimeToUTCString(const std::wstring &localText, tm *out)
{
    tm local{};
    tm utc{};
    if (out == nullptr || !parseTimeText(localText, local) || !localToUtc(local, utc))
        return;
    copySixFields(utc, *out);
    // Taken from the converted time, so it is the UTC weekday, which can differ from the local
    // one.
    out->tm_wday = utc.tm_wday;
}

void UTCStringToLocalString(std::wstring &utcText, std::wstring &out)
{
    // The strict parser wants exactly 19 characters, so a longer text, such as one with fractions
    // of a second, is cut first. This shortens the caller's own string.
    if (utcText.size() > 19)
        utcText.resize(19);
    tm local{};
    UTCStringToLocalTime(utcText, &local);
    out = formatTm(local);
}

void LocalTimeToUTCTmString(const std::wstring &localText, std::wstring &out)
{
    // Starts zeroed because a refused text leaves it unchanged; out then becomes "1900-01-00
    // 00:00:00".
    tm utc{};
    LocalTimeToUTCString(localText, &utc);
    UTCTimeToString(utc, out);
}

// ---- SYSTEMTIME ---------------------------------------------------------------------

SYSTEMTIME TmToSystemTime(const tm &time, int milliseconds)
{
    SYSTEMTIME st;
    // The casts keep only the low 16 bits and nothing is checked here, so callers with unverified
    // fields must check them on the tm, as UTCTmToSysTime does.
    st.wYear = static_cast<std::uint16_t>(time.tm_year + 1900);
    st.wMonth = static_cast<std::uint16_t>(time.tm_mon + 1);
    st.wDayOfWeek = static_cast<std::uint16_t>(time.tm_wday);
    st.wDay = static_cast<std::uint16_t>(time.tm_mday);
    st.wHour = static_cast<std::uint16_t>(time.tm_hour);
    st.wMinute = static_cast<std::uint16_t>(time.tm_min);
    st.wSecond = static_cast<std::uint16_t>(time.tm_sec);
    st.wMilliseconds = static_cast<std::uint16_t>(milliseconds);
    return st;
}

tm SystemTimeToTm(const SYSTEMTIME &time)
{
    // Milliseconds have no place in a tm and are dropped.
    tm t{};
    t.tm_year = time.wYear - 1900;
    t.tm_mon = time.wMonth - 1;
    t.tm_wday = time.wDayOfWeek;
    t.tm_mday = time.wDay;
    t.tm_hour = time.wHour;
    t.tm_min = time.wMinute;
    t.tm_sec = time.wSecond;
    t.tm_isdst = -1;
    return t;
}

// The weekday is not looked at, so a wrong wDayOfWeek does not make a time invalid.
bool IsValidSystemTime(const SYSTEMTIME &time)
{
    return time.wYear >= 1601 && time.wYear <= 30827 && time.wMilliseconds <= 999 &&
           validFields(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
}

void SysTimeToUTCTm(const SYSTEMTIME &localTime, tm *out)
{
    tm utc{};
    // Validity is tested before the conversion because mktime would quietly turn 30 February into
    // a day in March.
    if (out == nullptr || !IsValidSystemTime(localTime) || !localToUtc(SystemTimeToTm(localTime), utc))
        return;
    copySixFields(utc, *out);
    out->tm_wday = utc.tm_wday;
}

bool UTCTmToSysTime(const tm &utcTime, SYSTEMTIME *out)
{
    if (out == nullptr)
        return false;
    const SYSTEMTIME in = TmToSystemTime(utcTime);
    // Checked on the tm's own values: a field that 16 bits would cut must not
    // turn into another valid date.
    if (utcTime.tm_year < 1601 - 1900 || utcTime.tm_year > 30827 - 1900 ||
        !validFields(utcTime.tm_year + 1900, utcTime.tm_mon + 1, utcTime.tm_mday, utcTime.tm_hour, utcTime.tm_min,
                     utcTime.tm_sec))
        return false;
    tm local{};
    if (!utcToLocal(SystemTimeToTm(in), local))
        return false;
    *out = TmToSystemTime(local);
    return true;
}

// ---- Text conversion ------------------------------------------------------------------------

int w2s(const wchar_t *text, int chars, std::string &out)
{
    if (text == nullptr || chars == 0)
        return 0;
    std::string converted = shared::UTF16ToAnsi(text, countFor(text, chars));
    if (converted.empty())
        return 0;
    out = std::move(converted);
    return static_cast<int>(out.size());
}

int s2w(const char *text, int bytes, std::wstring &out)
{
    if (text == nullptr || bytes == 0)
        return 0;
    std::wstring converted = shared::AnsiToUTF16(text, countFor(text, bytes));
    if (converted.empty())
        return 0;
    out = std::move(converted);
    return static_cast<int>(out.size());
}

void w2sstream(const wchar_t *text, int chars, std::ostream &out)
{
    std::string s;
    if (w2s(text, chars, s) > 0)
        out << s;
}

void s2wstream(const char *text, int bytes, std::wostream &out)
{
    std::wstring w;
    if (s2w(text, bytes, w) > 0)
        out << w;
}

int w2utf8(const wchar_t *text, int chars, std::string &out)
{
    if (text == nullptr || chars == 0)
        return 0;
    std::string converted = shared::UTF16ToUTF8(text, countFor(text, chars));
    if (converted.empty())
        return 0;
    out = std::move(converted);
    return static_cast<int>(out.size());
}

int s2utf8(const char *text, int bytes, std::string &out)
{
    std::wstring wide;
    const int n = s2w(text, bytes, wide);
    // Goes through wide text, as there is no direct step. The exact length n is passed on, so the
    // second conversion does not depend on a terminator.
    if (n == 0)
        return 0;
    return w2utf8(wide.data(), n, out);
}

int utf8Tow(const char *text, int bytes, std::wstring &out)
{
    if (text == nullptr || bytes == 0)
        return 0;
    const std::wstring converted = shared::UTF8ToUTF16(text, countFor(text, bytes));
    if (converted.empty())
        return 0;
    // Cuts at the first zero character, which a negative byte count can bring in with the
    // terminator. The returned count is that of the whole conversion and can therefore exceed
    // out.size().
    out = converted.substr(0, converted.find(L'\0'));
    return static_cast<int>(converted.size());
}

// ---- Strings ----------------------------------------------------------------------------------

const char *__StrIStrA(const char *text, const char *sought)
{
    if (text == nullptr || sought == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(sought);
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (const char *p = text; *p; ++p) {
        std::size_t i = 0;
        // Testing p[i] stops the comparison at the end of the text, so a longer sought string
        // cannot read beyond it. Only ASCII letters are folded; other bytes must be equal.
        while (i < n && p[i] && lower(p[i]) == lower(sought[i]))
            ++i;
        if (i == n)
            return p;
    }
    // An empty sought string matches at the first character in the loop; this line covers the case
    // where text is empty too.
    return n == 0 ? text : nullptr;
}

const wchar_t *__StrIStrW(const wchar_t *text, const wchar_t *sought) { return qsv_detail::findNoCase(text, sought); }

int __StrCmpLogicalW(const wchar_t *a, const wchar_t *b) { return plexa::os::StrCmpLogicalW(a, b); }

int __StrCmpLogicalA(const char *a, const char *b)
{
    // A null pointer is compared as an empty text.
    const std::wstring wa = a ? shared::AnsiToUTF16(std::string(a)) : std::wstring();
    const std::wstring wb = b ? shared::AnsiToUTF16(std::string(b)) : std::wstring();
    return plexa::os::StrCmpLogicalW(wa.c_str(), wb.c_str());
}

bool IsSameTextNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    // Unlike the ASCII folding used for wildcards, towlower follows the current C locale, so the
    // result for accented letters can depend on it.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

// Returns "a sorts before b", not a three-way result: equal texts give false. That makes it fit as
// an ordering predicate for sorting.
bool __tstricmp(const std::wstring &a, const std::wstring &b) { return plexa::os::CompareLogical(a, b) < 0; }
bool __ctstricmp(const std::wstring &a, const std::wstring &b) { return __tstricmp(a, b); }

namespace {
template <typename Add> void splitPieces(const std::wstring &text, wchar_t separator, Add add)
{
    std::size_t start = 0;
    // Empty pieces are skipped: "a,,b," yields "a" and "b". After the last piece start becomes
    // size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            add(text.substr(start, end - start));
        start = end + 1;
    }
}
} // namespace

void stringtovector(std::vector<std::wstring> &out, const std::wstring &text, wchar_t separator)
{
    // Cleared before text is read, so text must not be an element of out.
    out.clear();
    splitPieces(text, separator, [&](std::wstring p) { out.push_back(std::move(p)); });
}

void StringtoSet(const std::wstring &text, std::set<std::wstring> &out, wchar_t separator)
{
    out.clear();
    splitPieces(text, separator, [&](std::wstring p) { out.insert(std::move(p)); });
}

// ---- Base64 -----------------------------------------------------------------------------------

const char *base64_encode_a(const char *data, int length, std::string &out)
{
    // Unsigned bytes are needed because a negative char would spread its sign bits over the
    // neighbouring bytes of the group.
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (int i = 0; data != nullptr && i < length; i += 3) {
        const int left = length - i;
        const unsigned v =
            (unsigned(p[i]) << 16) | (left > 1 ? unsigned(p[i + 1]) << 8 : 0u) | (left > 2 ? unsigned(p[i + 2]) : 0u);
        // Three bytes become four 6-bit indexes, appended to whatever out holds. "Ma" gives 19,
        // 22, 4 and thus "TWE=", the missing third byte becoming padding. The returned pointer
        // belongs to out and lasts until out changes.
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[v & 63] : '=';
    }
    return out.c_str();
}

const char *base64_decode_a(const char *text, int length, std::string &out)
{
    unsigned acc = 0;
    int have = 0;
    for (int i = 0; text != nullptr && i < length; ++i) {
        const int v = base64Value(text[i]);
        if (v < 0)
            break; // "=" or any character outside the alphabet ends the input
        acc = (acc << 6) | unsigned(v);
        if (++have == 4) {
            out += char((acc >> 16) & 0xFF);
            out += char((acc >> 8) & 0xFF);
            out += char(acc & 0xFF);
            acc = 0;
            have = 0;
        }
    }
    // Leftover characters carry 6 bits each: two hold one byte plus 4 spare bits, three hold two
    // bytes plus 2. "TWE=" leaves 19, 22, 4, and shifting by 10 and 2 gives "Ma". A single
    // leftover is less than a byte and adds nothing.
    if (have == 2) {
        out += char((acc >> 4) & 0xFF);
    } else if (have == 3) {
        out += char((acc >> 10) & 0xFF);
        out += char((acc >> 2) & 0xFF);
    }
    return out.c_str();
}

const wchar_t *base64_encode_w(const char *data, int length, std::wstring &out)
{
    std::string encoded;
    base64_encode_a(data, length, encoded);
    // Replaces out, whereas base64_encode_a appends to its target.
    out = shared::UTF8ToUTF16(encoded); // the alphabet is ASCII
    return out.c_str();
}

const char *base64_decode_w(const wchar_t *text, int chars, std::string &out)
{
    std::string bytes;
    // If nothing can be converted, bytes stays empty and out gains nothing. A terminator included
    // by a negative count does no harm, since decoding stops at it.
    w2s(text, chars, bytes);
    return base64_decode_a(bytes.data(), static_cast<int>(bytes.size()), out);
}

// ---- Configuration items ---------------------------------------------------------------------

void GetValueFromXmlEx(const wchar_t *file, const wchar_t *itemId, const wchar_t *attribute, std::wstring &out)
{
    if (file == nullptr || itemId == nullptr)
        return;
    configitems::ReadConfigItemAt(file, itemId, attribute ? std::wstring(attribute) : std::wstring(), out);
}

void GetValueFromXml(const wchar_t *file, const wchar_t *itemId, std::wstring &out)
{
    GetValueFromXmlEx(file, itemId, nullptr, out);
}

void GetAllValueFromXml(const wchar_t *file, const wchar_t *itemId, std::wstring &out)
{
    // Declared in this scope because item points into it and must still be valid when printed.
    pugi::xml_document doc;
    const pugi::xml_node item = findConfigItem(doc, file, itemId);
    if (!item)
        return;
    std::ostringstream text;
    // Writes the whole element with its own tags and children, without added indentation or line
    // breaks, as UTF-8. If the item is not found, out keeps its old value.
    item.print(text, "", pugi::format_raw);
    out = shared::UTF8ToUTF16(text.str());
}
