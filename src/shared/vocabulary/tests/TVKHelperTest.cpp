// Time texts, conversions, splitting, Base64, file lists and configuration
// items. Zone-dependent cases run in a fixed zone (8 hours east, no daylight
// time) set for the test.
#include <QSV_CommonHelper/TVKHelper.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs its tests 8 hours ahead of UTC and puts the earlier zone back afterwards; TZ belongs to the
// whole process and would otherwise affect later tests. POSIX counts westward, hence "XST-8" for
// east.
class FixedZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *old = std::getenv("TZ");
        hadTz = old != nullptr;
        // The text is copied before setenv runs, because that call may invalidate the pointer
        // getenv returned.
        if (hadTz)
            oldTz = old;
        ::setenv("TZ", "XST-8", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (hadTz)
            ::setenv("TZ", oldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    bool hadTz = false;
    std::string oldTz;
};

// The process id keeps test processes running at the same time apart. The caller deletes the
// folder when it is done with it.
fs::path tempDir(const char *name)
{
    fs::path d = fs::temp_directory_path() / ("qsv-helper-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

} // namespace

TEST_F(FixedZone, UtcTextsConvertToLocalAndBack)
{
    tm t{};
    t.tm_wday = 6;
    UTCStringToLocalTime(L"2024-03-05 07:08:09", &t);
    EXPECT_EQ(t.tm_year, 124);
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_mday, 5);
    EXPECT_EQ(t.tm_hour, 15);
    EXPECT_EQ(t.tm_min, 8);
    EXPECT_EQ(t.tm_sec, 9);
    EXPECT_EQ(t.tm_wday, 6); // untouched

    std::wstring text;
    // Formats the fields as they stand and applies no zone: t already holds local time, so hour 15
    // comes out as 15.
    UTCTimeToString(t, text);
    EXPECT_EQ(text, L"2024-03-05 15:08:09");

    tm back{};
    // 03:00 less 8 hours is 19:00 on 4 March, a Monday. This direction does fill tm_wday, unlike
    // UTCStringToLocalTime.
    LocalTimeToUTCString(L"2024-03-05 03:00:00", &back);
    EXPECT_EQ(back.tm_mday, 4); // previous day in UTC
    EXPECT_EQ(back.tm_hour, 19);
    EXPECT_EQ(back.tm_wday, 1);

    std::wstring utc = L"2024-12-31 20:00:00.123";
    std::wstring local;
    UTCStringToLocalString(utc, local);
    EXPECT_EQ(utc, L"2024-12-31 20:00:00"); // the caller's text is cut to 19 characters
    EXPECT_EQ(local, L"2025-01-01 04:00:00");

    LocalTimeToUTCTmString(L"2025-01-01 04:00:00", text);
    EXPECT_EQ(text, L"2024-12-31 20:00:00");
}

TEST_F(FixedZone, UnparsableTextsChangeNothing)
{
    // Each text breaks the form or names a date or time that does not exist: 2023 is no leap year,
    // and hour 24 is out of range.
    const wchar_t *bad[] = {L"",
                            L"not a date",
                            L"2024-13-01 00:00:00",
                            L"2024-02-30 00:00:00",
                            L"2023-02-29 10:00:00",
                            L"2024/03/05 07:08:09",
                            L"2024-03-05T07:08:09",
                            L"2024-03-05 24:00:00",
                            L" 2024-03-05 07:08:09",
                            L"05.03.2024 07:08:09"};
    for (const wchar_t *text : bad) {
        tm t{};
        // Year 42 would be 1942, which none of the texts names, so finding it again shows that
        // neither call wrote to the structure.
        t.tm_year = 42;
        t.tm_hour = 7;
        UTCStringToLocalTime(text, &t);
        LocalTimeToUTCString(text, &t);
        EXPECT_EQ(t.tm_year, 42);
        EXPECT_EQ(t.tm_hour, 7);
        std::wstring in = text;
        std::wstring out;
        UTCStringToLocalString(in, out);
        // This is a zeroed tm printed as text: year 0 + 1900, month 0 + 1, day 0. The string forms
        // do write their output on failure, so callers have to recognise this text.
        EXPECT_EQ(out, L"1900-01-00 00:00:00");
        LocalTimeToUTCTmString(text, out);
        EXPECT_EQ(out, L"1900-01-00 00:00:00");
    }
    UTCStringToLocalTime(L"2024-03-05 07:08:09", nullptr);
    tm t{};
    UTCStringToLocalTime(L"2024-03-05 07:08:09x", &t); // only the string form cuts to 19 characters
    EXPECT_EQ(t.tm_year, 0);
}

TEST(TimeTexts, CurrentUtcHasTheFixedShape)
{
    std::wstring now;
    GetCurrentUTCString(now);
    ASSERT_EQ(now.size(), 19u);
    tm parsed{};
    parsed.tm_year = -1;
    LocalTimeToUTCString(now, &parsed); // parses, so the shape is right
    EXPECT_NE(parsed.tm_year, -1);
    std::wstring dt, time;
    short wday = -1;
    GetCurrentUTCWeekAndTime(dt, &wday, time);
    EXPECT_EQ(time.size(), 8u);
    EXPECT_GE(wday, 0);
    EXPECT_LE(wday, 6);
    std::wostringstream s;
    GetCurrentUTCSStream(s);
    EXPECT_EQ(s.str().size(), 19u);
    // The '0' fill character stays set on the stream after the call, so padded output written
    // later is filled with zeros too.
    EXPECT_EQ(s.fill(), L'0');
}

TEST(TextConversion, CountsAndTerminatingZero)
{
    std::string out = "keep";
    // A length of 0 converts nothing and keeps the old output. A length of -1 reads up to the
    // terminating zero and counts it in the result, here 2 + 1 + 1 = 4.
    EXPECT_EQ(w2utf8(L"abc", 0, out), 0);
    EXPECT_EQ(out, "keep");
    EXPECT_EQ(w2utf8(L"\u00e9x", -1, out), 4); // two UTF-8 bytes, one ASCII, the zero
    EXPECT_EQ(out, std::string("\xc3\xa9x\0", 4));

    std::wstring w = L"keep";
    EXPECT_EQ(utf8Tow("abc", 0, w), 0);
    EXPECT_EQ(w, L"keep");
    // The literal is split because "\xadb" would be read as one hex escape. The returned 3 counts
    // the zero after the two characters, yet w holds only those two.
    EXPECT_EQ(utf8Tow("\xe4\xb8\xad"
                      "b",
                      -1, w),
              3);
    EXPECT_EQ(w, L"\u4e2db");                // no zero in the output
    EXPECT_EQ(utf8Tow("\xff\xfe", 2, w), 0); // malformed: nothing converted
    EXPECT_EQ(w, L"\u4e2db");

    // The code page defaults to GBK: U+4E2D is D6 D0.
    EXPECT_EQ(w2s(L"\u4e2d", 1, out), 2);
    EXPECT_EQ(out, "\xd6\xd0");
    EXPECT_EQ(s2w("\xd6\xd0", 2, w), 1);
    EXPECT_EQ(w, L"\u4e2d");
    EXPECT_EQ(s2utf8("\xd6\xd0", 2, out), 3);
    EXPECT_EQ(out, "\xe4\xb8\xad");
    std::ostringstream os;
    w2sstream(L"ab", 0, os);
    w2sstream(L"ab", 2, os);
    EXPECT_EQ(os.str(), "ab");
}

TEST(Strings, SplitAndSearch)
{
    std::vector<std::wstring> v{L"old"};
    // The old contents are dropped, and empty pieces before, between and after the separators are
    // left out.
    stringtovector(v, L";a;;b;", L';');
    EXPECT_EQ(v, (std::vector<std::wstring>{L"a", L"b"}));
    stringtovector(v, L"", L';');
    EXPECT_TRUE(v.empty());
    std::set<std::wstring> s{L"old"};
    // Takes the text first and the target second, the reverse of stringtovector. The repeated b is
    // held once.
    StringtoSet(L"b,a,,b", s, L',');
    EXPECT_EQ(s, (std::set<std::wstring>{L"a", L"b"}));

    EXPECT_STREQ(__StrIStrW(L"Hello World", L"WORLD"), L"World");
    EXPECT_EQ(__StrIStrW(L"Hello", L"x"), nullptr);
    EXPECT_STREQ(__StrIStrA("Hello World", "o w"), "o World");
    // Runs of digits compare as numbers: 2 comes before 10, where a plain character comparison
    // would put "item10" first.
    EXPECT_LT(__StrCmpLogicalW(L"item2", L"item10"), 0);
    EXPECT_LT(__StrCmpLogicalA("a9", "A10"), 0);
    EXPECT_TRUE(__tstricmp(L"x2", L"x10"));
    EXPECT_FALSE(__ctstricmp(L"x10", L"x2"));
}

TEST(Base64, RoundTripsAndStops)
{
    // Lengths 0 to 6 cover every remainder modulo 3 and so both padding forms. The last entry
    // holds a zero byte and depends on the length being passed along: 00 FF 10 splits into the
    // 6-bit values 0, 15, 60 and 16, giving "AP8Q".
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {std::string("\0\xff\x10", 3), "AP8Q"}};
    for (const auto &c : cases) {
        std::string enc = "pre:";
        base64_encode_a(c.bytes.data(), int(c.bytes.size()), enc);
        EXPECT_EQ(enc, "pre:" + c.text); // appended
        std::string dec = ">";
        base64_decode_a(c.text.data(), int(c.text.size()), dec);
        EXPECT_EQ(dec, ">" + c.bytes);
        std::wstring wenc = L"replaced";
        base64_encode_w(c.bytes.data(), int(c.bytes.size()), wenc);
        EXPECT_EQ(wenc, std::wstring(c.text.begin(), c.text.end()));
        std::string wdec;
        base64_decode_w(wenc.c_str(), int(wenc.size()), wdec);
        EXPECT_EQ(wdec, c.bytes);
    }
    std::string out;
    base64_decode_a("Zm9v YmFy", 9, out);
    EXPECT_EQ(out, "foo"); // stops at the blank
    out.clear();
    base64_decode_a("Zm9vY", 5, out);
    EXPECT_EQ(out, "foo"); // a single leftover character adds nothing
}

TEST(Paths, ModulePathAndFileList)
{
    const std::wstring *a = GetModulePath();
    // These compare pointers, not texts: repeated calls and both functions hand out one shared
    // string, which a caller must not delete.
    EXPECT_EQ(a, GetModulePath());
    EXPECT_EQ(a, GetWorkPath());
    ASSERT_FALSE(a->empty());
    EXPECT_EQ(a->back(), L'/');

    const fs::path dir = tempDir("list");
    for (const char *n : {"b.xml", "a.XML", "c.txt", "a10.xml", "a9.xml"})
        std::ofstream(dir / n) << "x";
    const std::wstring d = dir.wstring() + L"/";
    std::list<std::wstring> out{L"kept"};
    GetFileList(d, L"*.xml", out);
    // New paths go behind the existing entry, the pattern ignores case, and the order is by
    // character: "a10.xml" comes before "a9.xml", unlike in __StrCmpLogicalW.
    EXPECT_EQ(out, (std::list<std::wstring>{L"kept", d + L"a.XML", d + L"a10.xml", d + L"a9.xml", d + L"b.xml"}));
    out.clear();
    GetFileList(d, L"?.txt", out);
    EXPECT_EQ(out.size(), 1u);
    GetFileList(d + L"missing/", L"*", out);
    EXPECT_EQ(out.size(), 1u);
    fs::remove_all(dir);
}

TEST(ConfigItems, KeysAreComparedAsData)
{
    const fs::path dir = tempDir("config");
    const fs::path file = dir / "cfg.xml";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. "plain" appears twice, and the first item is the one expected.
    std::ofstream(file) << R"(<?xml version="1.0" encoding="utf-8"?>
<result><config>
  <item oid="plain" value="1" other="o"/>
  <item oid="a'b" value="quote"/>
  <item oid="x&quot;]|//item[@oid='plain" value="injected"/>
  <item oid="[1]" value="bracket"/>
  <item oid="plain" value="second"/>
  <item oid="中文" value="值"/>
</config></result>)";
    const std::wstring f = file.wstring();
    // A null attribute means "value". Quotes and brackets in a key must match literally:
    // x"]|//item[@oid='plain finds the item with that very oid and not "plain", while ' or '1'='1
    // finds nothing.
    const struct {
        const wchar_t *key;
        const wchar_t *attribute;
        const wchar_t *expected;
    } cases[] = {
        {L"plain", nullptr, L"1"},
        {L"plain", L"other", L"o"},
        {L"plain", L"none", L"<unchanged>"},
        {L"a'b", nullptr, L"quote"},
        {L"x\"]|//item[@oid='plain", nullptr, L"injected"},
        {L"[1]", nullptr, L"bracket"},
        {L"' or '1'='1", nullptr, L"<unchanged>"},
        {L"plain' or @oid='a'b", nullptr, L"<unchanged>"},
        {L"中文", nullptr, L"值"},
        {L"", nullptr, L"<unchanged>"},
    };
    for (const auto &c : cases) {
        std::wstring out = L"<unchanged>";
        GetValueFromXmlEx(f.c_str(), c.key, c.attribute, out);
        EXPECT_EQ(out, c.expected);
    }
    std::wstring out = L"<unchanged>";
    GetValueFromXml((dir / "missing.xml").wstring().c_str(), L"plain", out);
    GetValueFromXml(f.c_str(), nullptr, out);
    EXPECT_EQ(out, L"<unchanged>");
    GetAllValueFromXml(f.c_str(), L"a'b", out);
    EXPECT_EQ(out, L"<item oid=\"a'b\" value=\"quote\"/>");
    // The wanted oid and value are both present, but the document ends inside the tag, so nothing
    // may be taken from it.
    std::ofstream(dir / "broken.xml") << "<result><config><item oid=\"plain\" value=\"1\"";
    out = L"<unchanged>";
    GetValueFromXml((dir / "broken.xml").wstring().c_str(), L"plain", out);
    EXPECT_EQ(out, L"<unchanged>");
    fs::remove_all(dir);
}

// ---- SYSTEMTIME conversions ------------------------------------------------------------

namespace {

// The week day follows the time in this parameter list. It is stored as given and not worked out
// from the date.
SYSTEMTIME sysTime(int y, int mo, int d, int h, int mi, int s, int wday = 0, int ms = 0)
{
    SYSTEMTIME st;
    st.wYear = static_cast<std::uint16_t>(y);
    st.wMonth = static_cast<std::uint16_t>(mo);
    st.wDayOfWeek = static_cast<std::uint16_t>(wday);
    st.wDay = static_cast<std::uint16_t>(d);
    st.wHour = static_cast<std::uint16_t>(h);
    st.wMinute = static_cast<std::uint16_t>(mi);
    st.wSecond = static_cast<std::uint16_t>(s);
    st.wMilliseconds = static_cast<std::uint16_t>(ms);
    return st;
}

std::wstring text(const tm &t)
{
    std::wstring out;
    UTCTimeToString(t, out);
    return out;
}

} // namespace

TEST_F(FixedZone, SystemTimeLocalToUtcAndBack)
{
    // West is positive in TZ: "XST+5" turns 22:30 into 03:30 of the next day, a Wednesday. Central
    // European time is 2 hours ahead in July and 1 in January, so noon becomes 10:00 and 11:00.
    struct Case {
        const char *zone;
        SYSTEMTIME local;
        const wchar_t *utc;
        int utcWday;
    } cases[] = {
        {"XST-8", sysTime(2024, 3, 5, 3, 0, 0), L"2024-03-04 19:00:00", 1},
        {"XST-8", sysTime(2025, 1, 1, 4, 0, 0), L"2024-12-31 20:00:00", 2},
        {"XST-8", sysTime(2024, 2, 29, 23, 59, 59), L"2024-02-29 15:59:59", 4},
        // A zone with summer time: the offset follows the date.
        {"CET-1CEST,M3.5.0,M10.5.0/3", sysTime(2024, 7, 1, 12, 0, 0), L"2024-07-01 10:00:00", 1},
        {"CET-1CEST,M3.5.0,M10.5.0/3", sysTime(2024, 1, 15, 12, 0, 0), L"2024-01-15 11:00:00", 1},
        {"XST+5", sysTime(2024, 12, 31, 22, 30, 0), L"2025-01-01 03:30:00", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        tm utc{};
        utc.tm_yday = 77;
        SysTimeToUTCTm(c.local, &utc);
        EXPECT_EQ(text(utc), c.utc);
        EXPECT_EQ(utc.tm_wday, c.utcWday);
        EXPECT_EQ(utc.tm_yday, 77); // only the six fields and the week day are set

        // Back to local: the same fields, the local week day, no milliseconds.
        SYSTEMTIME back = sysTime(1, 1, 1, 1, 1, 1, 1, 500);
        ASSERT_TRUE(UTCTmToSysTime(utc, &back));
        EXPECT_EQ(text(SystemTimeToTm(back)), text(SystemTimeToTm(c.local)));
        // c.local carries no real week day, so it is worked out here. timegm applies no zone: 5
        // March 2024 gives 2, although the UTC instant is still on Monday.
        tm localTm = SystemTimeToTm(c.local);
        ::timegm(&localTm); // normalises tm_wday of the local date
        EXPECT_EQ(back.wDayOfWeek, localTm.tm_wday);
        EXPECT_EQ(back.wMilliseconds, 0);
    }
}

TEST_F(FixedZone, SystemTimeOutOfRangeChangesNothing)
{
    // The 1600 entry is a real date but lies before 1601, where FILETIME counting begins. The
    // others have a field out of range or name a day their month does not have.
    const SYSTEMTIME bad[] = {
        sysTime(2024, 13, 1, 0, 0, 0), sysTime(2024, 2, 30, 0, 0, 0),  sysTime(2023, 2, 29, 0, 0, 0),
        sysTime(2024, 1, 1, 24, 0, 0), sysTime(2024, 1, 1, 0, 60, 0),  sysTime(2024, 0, 1, 0, 0, 0),
        sysTime(2024, 1, 0, 0, 0, 0),  sysTime(1600, 12, 31, 0, 0, 0), sysTime(2024, 1, 1, 0, 0, 0, 0, 1000)};
    for (const SYSTEMTIME &st : bad) {
        tm t{};
        t.tm_year = 42;
        t.tm_wday = 5;
        SysTimeToUTCTm(st, &t);
        EXPECT_EQ(t.tm_year, 42);
        EXPECT_EQ(t.tm_wday, 5);
        EXPECT_FALSE(IsValidSystemTime(st));
    }
    SysTimeToUTCTm(sysTime(2024, 1, 1, 0, 0, 0), nullptr);

    tm t{};
    t.tm_year = 124;
    t.tm_mon = 1;
    t.tm_mday = 30; // 30 February
    SYSTEMTIME out = sysTime(2000, 1, 1, 0, 0, 0);
    EXPECT_FALSE(UTCTmToSysTime(t, &out));
    EXPECT_EQ(out.wYear, 2000);
    t.tm_mday = 1;
    // 70000 + 1900 is 71900, and 71900 - 65536 leaves 6364, so the range has to be checked before
    // the year is narrowed to wYear.
    t.tm_year = 70000; // cut to 16 bits it would look like a valid year
    EXPECT_FALSE(UTCTmToSysTime(t, &out));
    EXPECT_FALSE(UTCTmToSysTime(t, nullptr));
}

TEST(SystemTimeRecord, FieldsMapOneToOne)
{
    tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    t.tm_wday = 2;
    // A plain field copy with no zone: 124 + 1900 and 2 + 1. The milliseconds are a separate
    // argument because tm has no field for them.
    const SYSTEMTIME st = TmToSystemTime(t, 250);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 5);
    EXPECT_EQ(st.wDayOfWeek, 2);
    EXPECT_EQ(st.wMilliseconds, 250);
    const tm back = SystemTimeToTm(st);
    EXPECT_EQ(text(back), L"2024-03-05 07:08:09");
    EXPECT_EQ(back.tm_wday, 2);
    EXPECT_EQ(sizeof(SYSTEMTIME), 16u);
    EXPECT_EQ(sizeof(FILETIME), 8u);
}

TEST(TVKHelperStrings, SameTextNoCase)
{
    EXPECT_TRUE(IsSameTextNoCase(L"PREVIEW_ID", L"preview_id"));
    EXPECT_TRUE(IsSameTextNoCase(L"True", L"TRUE"));
    EXPECT_TRUE(IsSameTextNoCase(L"", L""));
    EXPECT_FALSE(IsSameTextNoCase(L"true", L"true "));
    EXPECT_FALSE(IsSameTextNoCase(L"tru", L"true"));
    EXPECT_FALSE(IsSameTextNoCase(L"wall1", L"wall2"));
}
