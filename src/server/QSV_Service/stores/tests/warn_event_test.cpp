// Queries, deletes, warning texts and the overflow rule of the warning and
// event stores, against real SQLite files in a per-test folder.
#include "log_stores.h"
#include "store_instances.h"
#include "msg_broadcaster.h"
#include "service_files.h"
#include "test_support.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>
#include <plexa_sqlite/CppSQLite3.h>

using namespace qsv;

namespace {

using qsvtest::EventStore;
using qsvtest::WarnStore;

// Builds one warning whose time and device name both come from the minute, so a test can tell from
// "d4" that a row is the one of 10:04:00. One zero is put before a minute below 10; the minute
// must stay within 0 to 59 to give a real time.
std::shared_ptr<STU_WARN_INFO> Warn(int minute, std::uint32_t level, int type = RT_PROCESSOR, std::uint32_t code = 7)
{
    auto w = std::make_shared<STU_WARN_INFO>();
    w->time = L"2024-02-03 10:" + std::wstring(minute < 10 ? L"0" : L"") + std::to_wstring(minute) + L":00";
    w->device = L"d" + std::to_wstring(minute);
    w->type = type;
    w->code = code;
    w->warnlevel = level;
    w->desc = L"from the device";
    return w;
}

// Reduces the rows to their device names in the order they came, so one comparison checks both
// which rows were found and how they were sorted.
std::vector<std::wstring> Devices(const std::list<std::shared_ptr<STU_WARN_INFO>> &rows)
{
    std::vector<std::wstring> out;
    for (const auto &r : rows)
        out.push_back(r->device);
    return out;
}

} // namespace

TEST(WarnStoreQueries, TimeRangeLevelPageAndTotal)
{
    // Declared before the store and so destroyed after it: the folder object outlives the store
    // whose file lies in it.
    qsvtest::TempDir dir;
    WarnStore store;
    ASSERT_TRUE(store.Open(dir.wpath() + L"warn.sql"));
    // Minutes 0 to 5: the odd ones (d1, d3, d5) get level 2, the even ones level 1.
    for (int m = 0; m < 6; ++m)
        ASSERT_TRUE(store.Add(Warn(m, m % 2 ? 2 : 1)));
    struct Case {
        const char *what;
        const wchar_t *start;
        const wchar_t *end;
        const wchar_t *level;
        int offset, limit;
        std::vector<std::wstring> devices;
        std::uint32_t total;
    };
    // Rows are expected newest first, an empty text sets no condition, and a limit of 0 means no
    // paging. The total counts all matches, not the page: from 10:01 on, level 2 matches d5, d3
    // and d1, so offset 1 with limit 1 gives d3 alone and still a total of 3. A level that is no
    // number matches nothing, yet the query succeeds.
    const Case cases[] = {
        {"no condition: every row", L"", L"", L"", 0, 0, {L"d5", L"d4", L"d3", L"d2", L"d1", L"d0"}, 6},
        {"a range", L"2024-02-03 10:02:00", L"2024-02-03 10:04:00", L"", 0, 0, {L"d4", L"d3", L"d2"}, 3},
        {"a level only: the total counts that level", L"", L"", L"2", 0, 0, {L"d5", L"d3", L"d1"}, 3},
        {"a level in a range, paged", L"2024-02-03 10:01:00", L"", L"2", 1, 1, {L"d3"}, 3},
        {"a level text that is no number", L"", L"", L"x' or 1=1 --", 0, 0, {}, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::list<std::shared_ptr<STU_WARN_INFO>> rows;
        // A total of 0 on entry asks the query to count, so it is set anew for each case.
        std::uint32_t total = 0;
        ASSERT_TRUE(store.Query(k.start, k.end, k.offset, k.limit, total, k.level, rows));
        EXPECT_EQ(Devices(rows), k.devices);
        EXPECT_EQ(total, k.total);
    }
    std::list<std::shared_ptr<STU_WARN_INFO>> rows;
    std::uint32_t total = 99;
    ASSERT_TRUE(store.Query(L"", L"", 0, 1, total, L"", rows));
    EXPECT_EQ(total, 99u); // a known total is left alone
    ASSERT_EQ(rows.size(), 1u);
    // The single row is the newest, d5, and 5 is odd, hence level 2; type and code are the
    // defaults of Warn.
    EXPECT_EQ(rows.front()->warnlevel, 2u);
    EXPECT_EQ(rows.front()->type, RT_PROCESSOR);
    EXPECT_EQ(rows.front()->code, 7u);

    // An open end: d4 and d5 go, the start itself included, and four rows remain.
    EXPECT_TRUE(store.Delete(L"2024-02-03 10:04:00", L""));
    EXPECT_EQ(store.CountRows(), 4);
    EXPECT_TRUE(store.Delete(L"", L"")); // no condition: every row
    EXPECT_EQ(store.CountRows(), 0);
}

TEST(WarnStoreTexts, TheTextComesFromTheWarningCodeFile)
{
    qsvtest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "warncode");
    qsvtest::WriteFile(dir.path() / "warncode" / "tvk_warn_code_en.xml",
                       "<WARN_CODE><RT_PROCESSOR><item code=\"7\" name=\"Fan failed\"/>"
                       "<item code=\"0x10\" name=\"Too hot\"/></RT_PROCESSOR>"
                       "<RT_DVS><item code=\"7\" name=\"Stream lost\"/></RT_DVS></WARN_CODE>");
    SetServiceDir(dir.wpath());
    WarnStore store;
    store.Prepare();
    ASSERT_TRUE(store.Open(dir.wpath() + L"warn.sql"));
    struct Case {
        int type;
        std::uint32_t code;
        const wchar_t *text;
    };
    // The text depends on type and code together: code 7 reads differently under two types, and
    // the file's "0x10" is found as 16. A type without a list or a code without an item gives an
    // empty text, not the "from the device" the record was added with.
    const Case cases[] = {{RT_PROCESSOR, 7, L"Fan failed"},
                          {RT_PROCESSOR, 16, L"Too hot"},
                          {RT_DVS, 7, L"Stream lost"},
                          {RT_SIGNAL, 7, L""},
                          {RT_PROCESSOR, 8, L""}};
    for (const auto &k : cases) {
        // The rows of all cases pile up in one store with the same time, so reading back with
        // limit 1 relies on the last added row coming first among equal times.
        ASSERT_TRUE(store.Add(Warn(1, 1, k.type, k.code)));
        std::list<std::shared_ptr<STU_WARN_INFO>> rows;
        std::uint32_t total = 0;
        ASSERT_TRUE(store.Query(L"", L"", 0, 1, total, L"", rows));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front()->desc, k.text) << k.type << " " << k.code;
    }
    CWarnCodeTable::GetInstance().Load(L"/nonexistent/file.xml"); // unreadable: lists stay
    EXPECT_EQ(CWarnCodeTable::GetInstance().Lookup(RT_PROCESSOR, 7), L"Fan failed");
}

TEST(WarnStoreOverflow, ToldOnceAMinuteWhileAboveTheMaximum)
{
    qsvtest::TempDir dir;
    SetServiceDir(dir.wpath());
    WarnStore store;
    store.Prepare(); // "MaxWarnCount" 1000
    ASSERT_TRUE(store.Open(dir.wpath() + L"warn.sql"));
    std::uint64_t now = 1'000'000;
    // The clock is captured by reference, so each later change of now is what the store reads
    // next, without any waiting.
    store.SetNowForTest([&] { return now; });
    auto &b = CTVKMsgBroadcaster::GetInstance(); // not started: records stay queued
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(store.Add(Warn(i % 60, 1)));
    // The broadcaster is one shared instance that may already hold records, so the checks compare
    // with this count and not with 0.
    const std::size_t before = b.QueuedApprox();
    store.Add(Warn(1, 1)); // 1001 rows: told
    EXPECT_EQ(b.QueuedApprox(), before + 1);
    now += 30000;
    store.Add(Warn(1, 1)); // within the minute: not again
    EXPECT_EQ(b.QueuedApprox(), before + 1);
    now += 31000;
    store.Add(Warn(1, 1)); // more than a minute later: again
    EXPECT_EQ(b.QueuedApprox(), before + 2);
    EXPECT_TRUE(store.Delete(L"", L"")); // back under: the state clears
    store.Add(Warn(1, 1));
    EXPECT_EQ(b.QueuedApprox(), before + 2);
}

TEST(EventStoreQueries, FieldsComeBackButTheDeviceId)
{
    qsvtest::TempDir dir;
    EventStore store;
    ASSERT_TRUE(store.Open(dir.wpath() + L"event.sql"));
    auto e = std::make_shared<STU_EVENT_INFO>();
    e->time = L"2024-02-03 10:00:00";
    e->device = L"wall";
    e->devid = L"RT_WALL.1";
    e->type = RT_WALL;
    e->slot = 2;
    // The largest 32-bit value must come back unsigned, not as -1.
    e->code = 0xFFFFFFFFu;
    e->id = 3;
    e->exptType = 4;
    e->desc = L"disable";
    // A quote inside the data must come back as it was given.
    e->data = L"x'y";
    ASSERT_TRUE(store.Add(e));
    std::list<std::shared_ptr<STU_EVENT_INFO>> rows;
    std::uint32_t total = 0;
    ASSERT_TRUE(store.Query(L"2024-02-03 09:00:00", L"2024-02-03 11:00:00", 0, 100, total, rows));
    ASSERT_EQ(rows.size(), 1u);
    STU_EVENT_INFO expected = *e;
    expected.devid.clear(); // not stored
    EXPECT_EQ(*rows.front(), expected);
    EXPECT_EQ(total, 1u);
    rows.clear();
    // Back to 0, or the query would leave the earlier total of 1 in place.
    total = 0;
    // One second past the event's time with an open end, so the only row falls outside.
    ASSERT_TRUE(store.Query(L"2024-02-03 10:00:01", L"", 0, 0, total, rows));
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(store.Delete(L"", L""));
    EXPECT_EQ(store.CountRows(), 0);
}

// Times as the stores keep them: the unpadded form a processor library of an
// earlier version wrote is padded; any other text stays as it was.
TEST(LogStoreTimes, TheUnpaddedFormIsPaddedAndNothingElseIsTouched)
{
    // Padding matters where times are compared as text: "2027-1-3" sorts after "2027-01-03"
    // because '1' is greater than '0'. A "T" between date and time becomes a space.
    const std::pair<const char *, const char *> cases[] = {
        {"2027-1-3 17:8:36", "2027-01-03 17:08:36"},
        {"2027-01-03 17:08:36", "2027-01-03 17:08:36"},
        {"2027-12-31 0:0:0", "2027-12-31 00:00:00"},
        {"2027-1-3T7:8:9.250", "2027-01-03 07:08:09.250"}, // the fraction kept
        {"2027-13-3 17:8:36", "2027-13-3 17:8:36"},         // no month 13
        {"2027-1-3 17:8:360", "2027-1-3 17:8:360"},         // a field too long
        {"27-1-3 17:8:36", "27-1-3 17:8:36"},               // a year of two digits
        {"yesterday", "yesterday"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(PaddedLogTime(std::string(in)), out) << in;
}

// Rows stored unpadded (as an earlier processor library wrote them) are found
// by the range of a query and of a delete beside the padded rows written now,
// come back padded, and stay in the file as they were stored.
TEST(LogStoreTimes, TheRangeReadsRowsOfEitherForm)
{
    qsvtest::TempDir dir;
    const std::wstring path = dir.wpath() + L"event.sql";
    const std::string file = (dir.path() / "event.sql").string();
    {
        // This first store creates the table the raw insert below needs, and the scope ends it
        // before the file is opened directly.
        EventStore store;
        ASSERT_TRUE(store.Open(path));
        auto e = std::make_shared<STU_EVENT_INFO>();
        e->time = L"2027-1-3 9:5:7"; // written padded
        e->device = L"new";
        ASSERT_TRUE(store.Add(e));
    }
    {
        CppSQLite3DB db;
        db.open(file.c_str());
        // Written past the store, so the times stay unpadded. The rows lie around the range
        // queried below: 'old' is inside, 'day before' is one second before its start and 'after'
        // one second past its end. Compared as plain text, all three would sort after the padded
        // end.
        db.execDML("INSERT INTO eventTable(MsgTime, DeviceName) VALUES('2027-1-3 9:6:0', 'old'), "
                   "('2027-1-2 23:59:59', 'day before'), ('2027-1-3 10:0:1', 'after')");
        CppSQLite3Query q = db.execQuery("SELECT MsgTime FROM eventTable WHERE DeviceName = 'new'");
        ASSERT_FALSE(q.eof());
        EXPECT_STREQ(q.getStringField(0), "2027-01-03 09:05:07");
    }
    EventStore store;
    ASSERT_TRUE(store.Open(path));
    std::list<std::shared_ptr<STU_EVENT_INFO>> rows;
    std::uint32_t total = 0;
    ASSERT_TRUE(store.Query(L"2027-01-03 00:00:00", L"2027-01-03 10:00:00", 0, 0, total, rows));
    std::vector<std::wstring> found;
    for (const auto &r : rows)
        found.push_back(r->device + L" " + r->time);
    EXPECT_EQ(found, (std::vector<std::wstring>{L"old 2027-01-03 09:06:00", L"new 2027-01-03 09:05:07"}));
    EXPECT_EQ(total, 2u);
    // Start and end are the same second and both are inclusive, so exactly the 'old' row goes and
    // three of the four remain.
    ASSERT_TRUE(store.Delete(L"2027-01-03 09:06:00", L"2027-01-03 09:06:00"));
    EXPECT_EQ(store.CountRows(), 3) << "the old row deleted by its range";
    store.Close();
    CppSQLite3DB db;
    db.open(file.c_str());
    CppSQLite3Query q = db.execQuery("SELECT MsgTime FROM eventTable WHERE DeviceName = 'after'");
    ASSERT_FALSE(q.eof());
    EXPECT_STREQ(q.getStringField(0), "2027-1-3 10:0:1") << "a stored row is not rewritten";
}
