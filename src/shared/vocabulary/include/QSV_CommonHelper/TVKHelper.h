// Plain helpers every deliverable links: library start and stop, a 64-bit
// millisecond clock, the executable's directory, UTC time texts, text
// conversions, natural-order compares, list splitting, Base64 and readers of
// configuration-item files.
//
// Time texts have the form "YYYY-MM-DD HH:MM:SS" and are parsed strictly in
// that form whatever the locale. Wide strings hold code points (wchar_t is
// UTF-32 here); "OEM" and "ANSI" are the one code-page setting of the common
// utility library. Unless stated, an output string is replaced. Nothing here
// throws on bad input; all functions may be called from any thread.
#pragma once

#include <platform/export.h>

#include <QSV_CommonHelper/SystemTime.h>

#include <ctime>
#include <list>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// --- Start and stop ------------------------------------------------------------
// Resets the clock probe and computes the executable directory. May be called again.
PLEXA_API void DllInitTVKHelper();
// Frees the clock probe and empties the description-file cache.
PLEXA_API void DllUninitTVKHelper();

// --- Clock and paths --------------------------------------------------------------
// Monotonic milliseconds; no lock after the first call.
PLEXA_API unsigned long long GetSysTickCount64();
// The running program's directory with a trailing "/"; the same address on every call.
PLEXA_API const std::wstring *GetModulePath();
PLEXA_API const std::wstring *GetWorkPath();
// Appends directory + name of every entry of directory matching pattern ("*"
// and "?" wildcards, ASCII case ignored), sorted by name. directory must end in "/".
PLEXA_API void GetFileList(const std::wstring &directory, const wchar_t *pattern, std::list<std::wstring> &out);

// --- Time texts -------------------------------------------------------------------
PLEXA_API std::wostream &GetCurrentUTCSStream(std::wostream &stream);
PLEXA_API void GetCurrentUTCString(std::wstring &out);
// UTC date-time, UTC week day (0 = Sunday), UTC time of day "HH:MM:SS".
PLEXA_API void GetCurrentUTCWeekAndTime(std::wstring &dateTime, short *weekDay, std::wstring &time);
// As above, but the week day is that of the local clock.
PLEXA_API void GetCurrentUTCWeekAndTime2(std::wstring &dateTime, short *weekDay, std::wstring &time);
// The text form of the fields, with no zone change.
PLEXA_API void UTCTimeToString(const tm &time, std::wstring &out);
// Parses a UTC text into local time (year, month, day, hour, minute, second
// only). Null out, empty or unparsable text: nothing changes.
PLEXA_API void UTCStringToLocalTime(const std::wstring &utcText, tm *out);
PLEXA_API void TimeStringToTM(const std::wstring &utcText, tm *out);
// Parses a local text into UTC (the six fields and the week day).
PLEXA_API void LocalTimeToUTCString(const std::wstring &localText, tm *out);
// Cuts utcText to 19 characters, converts to local time text; unparsable text
// gives "1900-01-00 00:00:00".
PLEXA_API void UTCStringToLocalString(std::wstring &utcText, std::wstring &out);
// Local text to UTC text; unparsable text gives "1900-01-00 00:00:00".
PLEXA_API void LocalTimeToUTCTmString(const std::wstring &localText, std::wstring &out);
// Local time to UTC: sets the six date and time fields and tm_wday. Null out
// or a time that does not exist (month 13, 30 February ...): nothing changes.
PLEXA_API void SysTimeToUTCTm(const SYSTEMTIME &localTime, tm *out);
// UTC to local time, milliseconds 0. The result's day of week is that of the
// local date (the input's tm_wday is not trusted: the zone may change the
// day). False, with out unchanged, for null out or fields out of range.
PLEXA_API bool UTCTmToSysTime(const tm &utcTime, SYSTEMTIME *out);

// --- Text conversion ------------------------------------------------------------
// A count of -1 means up to and including the terminating zero, which then
// becomes part of the output (not for utf8Tow). A count of 0 returns 0 and
// leaves the output unchanged.
PLEXA_API int w2s(const wchar_t *text, int chars, std::string &out);
PLEXA_API int s2w(const char *text, int bytes, std::wstring &out);
PLEXA_API void w2sstream(const wchar_t *text, int chars, std::ostream &out);
PLEXA_API void s2wstream(const char *text, int bytes, std::wostream &out);
PLEXA_API int w2utf8(const wchar_t *text, int chars, std::string &out);
PLEXA_API int s2utf8(const char *text, int bytes, std::string &out);
// out gets the converted text up to its first zero character.
PLEXA_API int utf8Tow(const char *text, int bytes, std::wstring &out);

// --- Strings ------------------------------------------------------------------------
PLEXA_API const char *__StrIStrA(const char *text, const char *sought);
PLEXA_API const wchar_t *__StrIStrW(const wchar_t *text, const wchar_t *sought);
PLEXA_API int __StrCmpLogicalW(const wchar_t *a, const wchar_t *b);
PLEXA_API int __StrCmpLogicalA(const char *a, const char *b);
// Equal texts when compared character by character without case (ids,
// option values such as "TRUE"); texts of different lengths never are.
PLEXA_API bool IsSameTextNoCase(std::wstring_view a, std::wstring_view b);
// Natural-order less-than, for containers of names.
PLEXA_API bool __tstricmp(const std::wstring &a, const std::wstring &b);
PLEXA_API bool __ctstricmp(const std::wstring &a, const std::wstring &b);
// Split at every separator, dropping empty pieces; out is cleared first.
PLEXA_API void stringtovector(std::vector<std::wstring> &out, const std::wstring &text, wchar_t separator);
PLEXA_API void StringtoSet(const std::wstring &text, std::set<std::wstring> &out, wchar_t separator);

// --- Base64 (RFC 4648 alphabet, "=" padding, no line breaks) ------------------------
// The _a functions append to out; decoding stops at the first character
// outside the alphabet (or "=").
PLEXA_API const char *base64_encode_a(const char *data, int length, std::string &out);
PLEXA_API const char *base64_decode_a(const char *text, int length, std::string &out);
PLEXA_API const wchar_t *base64_encode_w(const char *data, int length, std::wstring &out);
PLEXA_API const char *base64_decode_w(const wchar_t *text, int chars, std::string &out);

// --- Configuration-item files ("result"/"config"/"item" with "oid" and "value") -----
// The item is the first whose "oid" equals itemId, compared as data. A
// missing file, item or attribute leaves out unchanged. attribute null: "value".
PLEXA_API void GetValueFromXmlEx(const wchar_t *file, const wchar_t *itemId, const wchar_t *attribute,
                                 std::wstring &out);
PLEXA_API void GetValueFromXml(const wchar_t *file, const wchar_t *itemId, std::wstring &out);
// The whole item element printed as XML text.
PLEXA_API void GetAllValueFromXml(const wchar_t *file, const wchar_t *itemId, std::wstring &out);
