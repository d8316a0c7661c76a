// The user-operation log against a real SQLite file in a per-test folder:
// what is logged, queries by time range, user and page, deletes, the detail
// text, trimming, retention, and values that look like SQL staying data.
#include "service_files.h"
#include "test_support.h"
#include "user_log.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <sstream>

using namespace qsv;

namespace {

constexpr std::int32_t kCreateWindow = 0x3001;
constexpr std::int32_t kLogin = 0x1002;
constexpr std::uint64_t kOk = 0x0001000100000000ull;
constexpr std::uint64_t kFail = 0x0001000100002002ull;

std::unique_ptr<STRUSERLOG> Record(std::int32_t command, std::uint64_t status, const std::wstring &user,
                                   const std::wstring &start, const std::wstring &end,
                                   const std::wstring &detail = L"d")
{
    auto r = std::make_unique<STRUSERLOG>();
    r->command = command;
    r->status = status;
    r->UserID = user;
    r->UserIP = L"127.0.0.1:5000";
    r->Action = L"COMMAND_X";
    r->StartTime = std::make_shared<std::wstring>(start);
    r->EndTime = std::make_shared<std::wstring>(end);
    r->detail = detail;
    return r;
}

class UserLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.SetLimits(UserLogLimits{});
        log.SetLoggedActions({kLogin});
        ASSERT_TRUE(log.OpenAt(dir.wpath() + L"userlog.sql"));
    }
    void TearDown() override { log.Close(); }
    std::vector<std::wstring> Users(const std::wstring &start, const std::wstring &end, const std::wstring &user,
                                    int offset = 0, int limit = 0, std::uint32_t *totalOut = nullptr)
    {
        std::list<svc::USERLOG_ENTRY> rows;
        std::uint32_t total = 0;
        EXPECT_TRUE(log.Query(start, end, user, offset, limit, rows, total));
        if (totalOut)
            *totalOut = total;
        std::vector<std::wstring> out;
        for (const auto &r : rows)
            out.push_back(r.user + L"@" + r.starttime);
        return out;
    }
    qsvtest::TempDir dir;
    CUserLogManager &log = CUserLogManager::GetInstance();
};

} // namespace

TEST_F(UserLog, WhatIsLoggedAndWithWhichDetail)
{
    struct Case {
        const char *what;
        std::int32_t command;
        std::uint64_t status;
        bool logged;
        const wchar_t *detail; // stored detail when logged
    };
    const Case cases[] = {
        {"unlisted success", kCreateWindow, kOk, false, L""},
        {"unlisted failure", kCreateWindow, kFail, true, L"it's <broken>"},
        {"listed login success", kLogin, kOk, true, L"it's <broken>"},
    };
    int i = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const std::wstring end = L"2024-01-01 00:00:0" + std::to_wstring(i) + L".1";
        EXPECT_TRUE(log.Insert(Record(k.command, k.status, L"u", L"2024-01-01 00:00:00", end, L"it's <broken>")));
        std::wostringstream detail;
        log.GetDetail(end, L"", detail);
        EXPECT_EQ(detail.str(), k.logged ? std::wstring(k.detail) : std::wstring());
        ++i;
    }
    EXPECT_EQ(Users(L"", L"", L"").size(), 2u);
    EXPECT_TRUE(log.Insert(std::unique_ptr<INNER_USERLOG>())); // a missing record is no error

    // A listed success of another command is logged with its detail (what
    // it changed).
    log.SetLoggedActions({kCreateWindow});
    EXPECT_TRUE(log.Insert(Record(kCreateWindow, kOk, L"u", L"2024-01-01 00:00:05", L"e5")));
    std::wostringstream detail;
    log.GetDetail(L"e5", L"", detail);
    EXPECT_EQ(detail.str(), L"d");
    std::list<svc::USERLOG_ENTRY> rows;
    std::uint32_t total = 0;
    ASSERT_TRUE(log.Query(L"", L"", L"", 0, 1, rows, total));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().status, kOk);
    EXPECT_EQ(rows.front().where, L"127.0.0.1:5000");
    EXPECT_EQ(rows.front().action, L"COMMAND_X");
    EXPECT_EQ(rows.front().endtime, L"e5");
    EXPECT_EQ(total, 3u);
}

TEST_F(UserLog, QueriesByTimeUserAndPageWithBoundValues)
{
    const std::wstring odd = L"o'brien'; drop table userLogTable; --";
    for (int h = 0; h < 6; ++h) {
        const std::wstring t = L"2024-03-01 0" + std::to_wstring(h) + L":00:00";
        ASSERT_TRUE(
            log.Insert(Record(0x2001, kFail, h % 2 ? odd : L"RT_USER.admin", t, t + L"." + std::to_wstring(h))));
    }
    struct Case {
        const char *what;
        const wchar_t *start;
        const wchar_t *end;
        std::wstring user;
        int offset;
        int limit;
        std::vector<int> hours; // newest first
        std::uint32_t total;
    };
    const std::vector<Case> cases = {
        {"no condition: every row", L"", L"", L"", 0, 0, {5, 4, 3, 2, 1, 0}, 6},
        {"from a start", L"2024-03-01 03:00:00", L"", L"", 0, 0, {5, 4, 3}, 3},
        {"up to an end", L"", L"2024-03-01 01:00:00", L"", 0, 0, {1, 0}, 2},
        {"a range and a user with quotes", L"2024-03-01 01:00:00", L"2024-03-01 05:00:00", odd, 0, 0, {5, 3, 1}, 3},
        {"a page", L"", L"", L"", 1, 2, {4, 3}, 6},
        {"a page past the end: no row carries the count", L"", L"", L"", 10, 2, {}, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::uint32_t total = 0;
        const auto got = Users(k.start, k.end, k.user, k.offset, k.limit, &total);
        std::vector<std::wstring> expected;
        for (int h : k.hours)
            expected.push_back((h % 2 ? odd : std::wstring(L"RT_USER.admin")) + L"@2024-03-01 0" + std::to_wstring(h) +
                               L":00:00");
        EXPECT_EQ(got, expected);
        EXPECT_EQ(total, k.total);
    }
    // A total already known is left alone and no count is asked for.
    std::list<svc::USERLOG_ENTRY> rows;
    std::uint32_t total = 42;
    ASSERT_TRUE(log.Query(L"", L"", L"", 0, 0, rows, total));
    EXPECT_EQ(total, 42u);
    EXPECT_EQ(rows.size(), 6u);
}

TEST_F(UserLog, DeletesByConditionsAndWithoutAnyCoverEverything)
{
    for (int h = 0; h < 4; ++h) {
        const std::wstring t = L"2024-03-01 0" + std::to_wstring(h) + L":00:00";
        ASSERT_TRUE(log.Insert(Record(0x2001, kFail, h ? L"a" : L"b'", t, t)));
    }
    EXPECT_TRUE(log.Delete(L"2024-03-01 02:00:00", L"", L"a"));
    EXPECT_EQ(Users(L"", L"", L"").size(), 2u);
    EXPECT_TRUE(log.Delete(L"", L"", L"b'"));
    EXPECT_EQ(Users(L"", L"", L""), std::vector<std::wstring>{L"a@2024-03-01 01:00:00"});
    EXPECT_TRUE(log.Delete(L"", L"", L""));
    EXPECT_TRUE(Users(L"", L"", L"").empty());
}

TEST_F(UserLog, AnInsertThatFindsTooManyRowsTrimsToTheNewestFirst)
{
    log.SetLimits(UserLogLimits{10, 4, 314572800});
    for (int i = 0; i < 10; ++i) {
        const std::wstring t = L"2024-03-01 00:00:" + std::wstring(i < 10 ? L"0" : L"") + std::to_wstring(i);
        ASSERT_TRUE(log.Insert(Record(0x2001, kFail, L"u", t, t)));
    }
    ASSERT_TRUE(log.Insert(Record(0x2001, kFail, L"u", L"2024-03-01 00:01:00", L"x")));
    const auto rows = Users(L"", L"", L"");
    ASSERT_EQ(rows.size(), 5u); // the four newest, then the new row
    EXPECT_EQ(rows.back(), L"u@2024-03-01 00:00:06");
}

// A read of the master's records that was refused (an id that is gone, a
// page past the end) changed nothing: no row, so an export that looks such
// ids up does not fill the log it reads. Other failures stay logged.
TEST_F(UserLog, ARefusedReadOfRecordsIsNotLogged)
{
    struct Case {
        const char *what;
        std::int32_t command;
        bool logged;
    };
    const Case cases[] = {
        {"resource query by id", 0x2005, false},   {"enumeration by type", 0x2004, false},
        {"enumeration by group", 0x2003, false},   {"enumeration in pages", 0x2010, false},
        {"user-log query", 0x5004, false},         {"warning query", 0x5001, false},
        {"window open", kCreateWindow, true},      {"supported models", 0x2001, true},
    };
    int second = 0;
    for (const Case &c : cases) {
        const std::wstring t = L"2024-03-01 00:00:" + std::wstring(second < 10 ? L"0" : L"") + std::to_wstring(second);
        ++second;
        const auto before = Users(L"", L"", L"").size();
        ASSERT_TRUE(log.Insert(Record(c.command, kFail, L"u", t, t)));
        EXPECT_EQ(Users(L"", L"", L"").size(), before + (c.logged ? 1 : 0)) << c.what;
    }
}

// The dispatcher completes a record only when Keeps says the store writes
// it: Keeps answers exactly what Insert does, for listed and unlisted codes,
// successes and failures, and refused reads of records.
TEST_F(UserLog, KeepsAnswersWhetherInsertWritesARow)
{
    struct Case {
        const char *what;
        std::int32_t command;
        std::uint64_t status;
        bool kept;
    };
    const Case cases[] = {
        {"listed success", kLogin, kOk, true},
        {"unlisted success", kCreateWindow, kOk, false},
        {"unlisted failure", kCreateWindow, kFail, true},
        {"listed failure", kLogin, kFail, true},
        {"refused read of records", 0x2004, kFail, false},
        {"read of records", 0x2005, kOk, false},
    };
    int second = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(log.Keeps(c.status, c.command), c.kept);
        const std::wstring t = L"2024-04-01 00:00:0" + std::to_wstring(second++);
        const auto before = Users(L"", L"", L"").size();
        ASSERT_TRUE(log.Insert(Record(c.command, c.status, L"u", t, t)));
        EXPECT_EQ(Users(L"", L"", L"").size(), before + (c.kept ? 1 : 0));
    }
}

// An export reads the log a page at a time, newest first; the row-count trim
// would remove the older rows it has not read yet. A page short of the last
// row holds the trim back; once the hold is over the trim applies again.
TEST_F(UserLog, APagedReadHoldsTheRowTrimBackUntilTheHoldEnds)
{
    UserLogLimits limits;
    limits.trimAtRows = 10;
    limits.keepRows = 4;
    log.SetLimits(limits);
    auto stamp = [](int i) {
        return L"2024-03-01 00:" + std::wstring(i / 60 < 10 ? L"0" : L"") + std::to_wstring(i / 60) + L":" +
               std::wstring(i % 60 < 10 ? L"0" : L"") + std::to_wstring(i % 60);
    };
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(log.Insert(Record(kCreateWindow, kFail, L"u", stamp(i), stamp(i))));
    std::uint32_t total = 0;
    ASSERT_EQ(Users(L"", L"", L"", 0, 3, &total).size(), 3u); // the first page of an export
    ASSERT_EQ(total, 9u);
    for (int i = 9; i < 15; ++i) // failures logged while it reads
        ASSERT_TRUE(log.Insert(Record(kCreateWindow, kFail, L"u", stamp(i), stamp(i))));
    EXPECT_TRUE(log.TrimHeld());
    // Every row the export counted is still there for its later pages.
    const auto rows = Users(L"", L"", L"");
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows.back(), L"u@" + stamp(0));

    // No hold: the next insert trims to the newest rows.
    limits.pagedReadHoldMs = 0;
    log.SetLimits(limits);
    ASSERT_EQ(Users(L"", L"", L"", 0, 3).size(), 3u);
    EXPECT_FALSE(log.TrimHeld());
    ASSERT_TRUE(log.Insert(Record(kCreateWindow, kFail, L"u", stamp(20), stamp(20))));
    EXPECT_EQ(Users(L"", L"", L"").size(), 5u);
}

TEST_F(UserLog, RetentionDeletesRowsBeforeTodayMinusTheSpan)
{
    struct Case {
        const wchar_t *value;
        const wchar_t *modifier;
    };
    const Case cases[] = {{L"3 week", L"-21 day"}, {L"1 week", L"-7 day"},    {L"2 WEEK", L"-14 day"},
                          {L"1 year", L"-1 year"}, {L"3 month", L"-3 month"}, {L"1 day", L"-1 day"}};
    for (const auto &k : cases)
        EXPECT_EQ(RetentionModifier(k.value), k.modifier) << k.value;

    SetServiceDir(dir.wpath());
    ASSERT_EQ(log.Init(), MakeMasterResult(0)); // "UserLog" defaults to "3 month"
    ASSERT_TRUE(log.Option());
    EXPECT_EQ(log.Option()->GetValue(), L"3 month");
    ASSERT_TRUE(log.Insert(Record(0x2001, kFail, L"old", L"2000-01-01 00:00:00", L"e1")));
    ASSERT_TRUE(log.Insert(Record(0x2001, kFail, L"new", L"2999-01-01 00:00:00", L"e2")));
    EXPECT_EQ(log.Purge(), MakeMasterResult(0));
    EXPECT_EQ(Users(L"", L"", L""), std::vector<std::wstring>{L"new@2999-01-01 00:00:00"});
}

// A retention step the store could not run (its table is gone under it)
// is answered as a failure, not as done.
// A row the store refuses to write (a trigger in the test's own file): the
// insert fails, and the result window of that request still reads its
// detail by the end stamp (and only that user's); the row is in no query.
TEST_F(UserLog, ADetailTheStoreCouldNotWriteIsStillGivenToItsResultWindow)
{
    {
        CppSQLite3DB other;
        other.open(std::filesystem::path(dir.wpath() + L"userlog.sql").string().c_str());
        other.execDML("CREATE TRIGGER refuse_rows BEFORE INSERT ON userLogTable BEGIN SELECT RAISE(ABORT, 'no'); END;");
    }
    EXPECT_FALSE(log.Insert(Record(kCreateWindow, kFail, L"u", L"2024-05-01 00:00:00", L"unwritten-1", L"<why/>")));
    std::wostringstream detail, otherUser, otherStamp;
    log.GetDetail(L"unwritten-1", L"", detail);
    EXPECT_EQ(detail.str(), L"<why/>");
    log.GetDetail(L"unwritten-1", L"someone else", otherUser);
    EXPECT_EQ(otherUser.str(), L"");
    log.GetDetail(L"unwritten-2", L"", otherStamp);
    EXPECT_EQ(otherStamp.str(), L"");
    EXPECT_TRUE(Users(L"", L"", L"").empty());
}

// What the store refuses is kept for the result windows, but not without
// bound: of 65 refused rows the first's detail is given no longer, the last
// 64 still are.
TEST_F(UserLog, TheDetailsOfRefusedRowsAreKeptUpToABound)
{
    UserLogLimits limits;
    limits.refusedRowsPerUser = 1000; // none folded: each row is written (and refused)
    log.SetLimits(limits);
    {
        CppSQLite3DB other;
        other.open(std::filesystem::path(dir.wpath() + L"userlog.sql").string().c_str());
        other.execDML("CREATE TRIGGER refuse_rows BEFORE INSERT ON userLogTable BEGIN SELECT RAISE(ABORT, 'no'); END;");
    }
    constexpr int kRefused = 65;
    for (int n = 0; n < kRefused; ++n)
        EXPECT_FALSE(log.Insert(Record(kCreateWindow, kFail, L"u", L"2024-05-01 00:00:00",
                                       L"refused-" + std::to_wstring(n), L"<why n=\"" + std::to_wstring(n) + L"\"/>")));
    auto detailOf = [&](int n) {
        std::wostringstream out;
        log.GetDetail(L"refused-" + std::to_wstring(n), L"", out);
        return out.str();
    };
    EXPECT_EQ(detailOf(0), L"") << "the oldest is no longer kept";
    for (int n = 1; n < kRefused; ++n)
        EXPECT_EQ(detailOf(n), L"<why n=\"" + std::to_wstring(n) + L"\"/>") << n;
}

// A failure past its account's rows is folded into the counting row, and
// its own stamp still reads its own detail; the counting row reads the count.
TEST_F(UserLog, AFoldedFailureKeepsItsDetailForItsResultWindow)
{
    UserLogLimits limits;
    limits.refusedRowsPerUser = 2;
    limits.collapsedWriteMs = 600000;
    log.SetLimits(limits);
    for (int n = 0; n < 6; ++n)
        ASSERT_TRUE(log.Insert(Record(0x9007, kFail, L"RT_USER.flood", L"2024-05-01 00:00:00",
                                      L"2024-05-01 00:00:01." + std::to_wstring(n + 1),
                                      L"<why n=\"" + std::to_wstring(n) + L"\"/>")));
    for (int n = 0; n < 6; ++n) {
        std::wostringstream out;
        log.GetDetail(L"2024-05-01 00:00:01." + std::to_wstring(n + 1), L"RT_USER.flood", out);
        EXPECT_EQ(out.str(), L"<why n=\"" + std::to_wstring(n) + L"\"/>") << n;
    }
    std::wostringstream count;
    log.GetDetail(L"2024-05-01 00:00:01.03", L"", count);
    EXPECT_NE(count.str().find(L"count=\"4\""), std::wstring::npos);
    EXPECT_EQ(Users(L"", L"", L"RT_USER.flood").size(), 3u) << "two rows and the counting row";
}

TEST_F(UserLog, APurgeThatCouldNotRunFails)
{
    SetServiceDir(dir.wpath());
    ASSERT_EQ(log.Init(), MakeMasterResult(0));
    ASSERT_TRUE(log.Insert(Record(0x2001, kFail, L"old", L"2000-01-01 00:00:00", L"e1")));
    EXPECT_EQ(log.Purge(), MakeMasterResult(0));
    {
        CppSQLite3DB other;
        other.open(std::filesystem::path(dir.wpath() + USERLOG_DB_FILE).string().c_str());
        other.execDML("DROP TABLE userLogTable");
    }
    EXPECT_EQ(log.Purge(), MakeMasterResult(1));
}

TEST(UserLogClosed, OperationsOnAStoreThatIsNotOpenFail)
{
    auto &log = CUserLogManager::GetInstance();
    log.Close();
    log.SetLoggedActions({});
    EXPECT_TRUE(log.Insert(Record(0x3001, kOk, L"u", L"t", L"t"))); // not to be logged: fine
    EXPECT_FALSE(log.Insert(Record(0x3001, kFail, L"u", L"t", L"t")));
    std::list<svc::USERLOG_ENTRY> rows;
    std::uint32_t total = 0;
    EXPECT_FALSE(log.Query(L"", L"", L"", 0, 0, rows, total));
    EXPECT_FALSE(log.Delete(L"", L"", L""));
}

// A client's long texts (a 2 MiB User-Agent in a failed login's detail, a
// long user name) keep their first characters only, and the rows' bytes are
// bounded as well as their count: the older half goes when the bound is hit.
TEST_F(UserLog, RowsKeepCappedTextsAndTheLogIsBoundedInBytes)
{
    UserLogLimits limits;
    limits.trimAtBytes = 64 * 1024;
    limits.maxFieldChars = 16;
    limits.maxDetailChars = 1000;
    limits.refusedRowsPerUser = 1000; // the byte bound, not the bound of one user's failures
    log.SetLimits(limits);
    const std::wstring agent(2u << 20, L'a');
    ASSERT_TRUE(log.Insert(Record(kLogin, kFail, std::wstring(300, L'u'), L"2024-01-01 00:00:00", L"big", agent)));
    std::wostringstream detail;
    log.GetDetail(L"big", L"", detail);
    EXPECT_EQ(detail.str().size(), 1000u);
    EXPECT_EQ(Users(L"", L"", L"").front(), std::wstring(16, L'u') + L"@2024-01-01 00:00:00");

    for (int i = 0; i < 100; ++i) {
        const std::wstring t = L"2024-01-02 00:00:" + std::to_wstring(i);
        ASSERT_TRUE(log.Insert(Record(kLogin, kFail, L"u", t, t, std::wstring(1000, L'x'))));
    }
    // Rows of 1000 characters: fewer than the row bound, yet trimmed by size.
    EXPECT_LT(Users(L"", L"", L"").size(), 60u);
    EXPECT_GT(Users(L"", L"", L"").size(), 5u);
    // The newest row is kept.
    EXPECT_EQ(Users(L"", L"", L"", 0, 1).front(), L"u@2024-01-02 00:00:99");
}

// The detail of a row is read by whoever sees the row in a query: with a
// user named, only that user's rows answer.
TEST_F(UserLog, TheDetailOfARowIsReadOnlyForItsUser)
{
    ASSERT_TRUE(log.Insert(Record(kLogin, kFail, L"RT_USER.admin", L"2024-01-01 00:00:00", L"e1", L"secret")));
    for (const auto &[user, expect] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"", L"secret"}, {L"RT_USER.admin", L"secret"}, {L"RT_USER.operator", L""}}) {
        std::wostringstream detail;
        log.GetDetail(L"e1", user, detail);
        EXPECT_EQ(detail.str(), expect) << std::string(user.begin(), user.end());
    }
}

namespace {

// A store made before the end-time index existed gets it when opened, and
// an operation's detail is then found through it; the file, made with a
// rollback journal, is then in write-ahead-log mode (reads take no lock).
TEST(UserLogFile, AnOlderStoreGainsTheEndTimeIndexAndTheWriteAheadLogAndKeepsItsRows)
{
    qsvtest::TempDir dir;
    const std::string path = (dir.path() / "userlog.sql").string();
    {
        CppSQLite3DB db;
        db.open(path.c_str());
        db.execDML("create table userLogTable(StartTime varchar, EndTime varchar, UserID varchar, UserIP varchar, "
                   "Action varchar, status unsigned long long, detail VarChar, RecIndex INTEGER PRIMARY KEY)");
        db.execDML("insert into userLogTable(StartTime, EndTime, UserID, UserIP, Action, status, detail) values "
                   "('2024-01-01 00:00:00', 'e-old', 'RT_USER.admin', 'ip', 'COMMAND_X', 1, 'kept')");
        db.close();
    }
    CUserLogManager &log = CUserLogManager::GetInstance();
    log.SetLimits(UserLogLimits{});
    ASSERT_TRUE(log.OpenAt(dir.wpath() + L"userlog.sql"));
    std::wostringstream detail;
    log.GetDetail(L"e-old", L"", detail);
    EXPECT_EQ(detail.str(), L"kept");
    log.Close();
    CppSQLite3DB db;
    db.open(path.c_str());
    CppSQLite3Query plan =
        db.execQuery("explain query plan select detail from userLogTable where EndTime = 'x' and ('' = '' or UserID = '')");
    std::string steps;
    for (; !plan.eof(); plan.nextRow())
        steps += plan.getStringField(plan.numFields() - 1) + std::string("; ");
    EXPECT_NE(steps.find("userLogEndTime"), std::string::npos) << steps;
    EXPECT_STREQ(db.execQuery("PRAGMA journal_mode").getStringField(0), "wal");
    db.close();
}

} // namespace

namespace {

std::wstring Stamp(int i)
{
    wchar_t out[32];
    std::swprintf(out, 32, L"2024-05-01 %02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
    return out;
}

} // namespace

// One user's failures write a bounded number of rows in a window of time;
// the rest are counted in one more row of that user, whose detail says how
// many (written when a query reads the log, whatever the write interval).
// Another user's failures and the administration keep their own rows.
TEST_F(UserLog, OneUsersFailuresBeyondTheBoundAreCountedInOneRow)
{
    struct Case {
        const char *what;
        int windowMs;
        std::size_t floodRows; // rows of the flooding user after 40 failures
    };
    const Case cases[] = {
        {"within one window", 600000, 6},
        {"every failure in a window of its own", 0, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(log.OpenAt(dir.wpath() + L"userlog-" + std::to_wstring(c.windowMs) + L".sql"));
        UserLogLimits limits;
        limits.refusedRowsPerUser = 5;
        limits.refusalWindowMs = c.windowMs;
        limits.collapsedWriteMs = 600000;
        log.SetLimits(limits);
        int i = 0;
        ASSERT_TRUE(log.Insert(Record(kLogin, kOk, L"RT_USER.admin", Stamp(i), Stamp(i))));
        ++i;
        for (int n = 0; n < 40; ++n, ++i)
            ASSERT_TRUE(log.Insert(Record(0x9007, kFail, L"RT_USER.flood", Stamp(i), Stamp(i))));
        for (int n = 0; n < 3; ++n, ++i)
            ASSERT_TRUE(log.Insert(Record(0x9007, kFail, L"RT_USER.other", Stamp(i), Stamp(i))));
        EXPECT_EQ(Users(L"", L"", L"RT_USER.flood").size(), c.floodRows);
        EXPECT_EQ(Users(L"", L"", L"RT_USER.other").size(), 3u);
        EXPECT_EQ(Users(L"", L"", L"RT_USER.admin").size(), 1u);
        if (c.floodRows == 6) {
            // The sixth row stands for the 35 failures from the sixth on,
            // under a stamp of its own (the sixth failure's with ".0": these
            // stamps have no number).
            std::wostringstream detail;
            log.GetDetail(Stamp(6) + L".0", L"", detail);
            const std::wstring text = detail.str();
            EXPECT_NE(text.find(L"count=\"35\""), std::wstring::npos) << std::string(text.begin(), text.end());
            EXPECT_NE(text.find(L"last=\"" + Stamp(40) + L"\""), std::wstring::npos);
        }
    }
}

// The trims take the failures first, the oldest first, before any row of a
// request that succeeded: a flood of failures cannot push the rows of
// administration out, by count or by bytes.
TEST_F(UserLog, TheTrimsTakeFailuresBeforeAdministration)
{
    struct Case {
        const char *what;
        UserLogLimits limits;
        int failures;
        std::size_t detailChars;
    };
    UserLogLimits byCount;
    byCount.trimAtRows = 10;
    byCount.keepRows = 4;
    byCount.refusedRowsPerUser = 100000;
    UserLogLimits byBytes;
    byBytes.trimAtBytes = 64 * 1024;
    byBytes.maxDetailChars = 1000;
    byBytes.refusedRowsPerUser = 100000;
    const Case cases[] = {
        {"by count", byCount, 8, 1},
        {"by bytes", byBytes, 100, 1000},
    };
    int file = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(log.OpenAt(dir.wpath() + L"trim-" + std::to_wstring(file++) + L".sql"));
        log.SetLimits(c.limits);
        int i = 0;
        for (int n = 0; n < 3; ++n, ++i)
            ASSERT_TRUE(log.Insert(Record(kLogin, kOk, L"RT_USER.admin", Stamp(i), Stamp(i))));
        for (int n = 0; n < c.failures; ++n, ++i)
            ASSERT_TRUE(log.Insert(
                Record(0x9007, kFail, L"RT_USER.flood", Stamp(i), Stamp(i), std::wstring(c.detailChars, L'x'))));
        const std::size_t kept = Users(L"", L"", L"RT_USER.flood").size();
        EXPECT_LT(kept, static_cast<std::size_t>(c.failures)) << "the trim ran";
        EXPECT_EQ(Users(L"", L"", L"RT_USER.admin").size(), 3u);
        EXPECT_EQ(Users(L"", L"", L"RT_USER.flood", 0, 1).front(), L"RT_USER.flood@" + Stamp(i - 1))
            << "the newest failure stays";
    }
}

// When one user's window of time ends, the collapsed row keeps the count of
// every failure of that window, though the interval of its writes had not
// come round; the next failure starts a window with rows of its own.
TEST_F(UserLog, AWindowThatEndsKeepsItsCollapsedCount)
{
    UserLogLimits limits;
    limits.refusedRowsPerUser = 2;
    limits.refusalWindowMs = 300;
    limits.collapsedWriteMs = 600000;
    log.SetLimits(limits);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(log.Insert(Record(0x9007, kFail, L"RT_USER.flood", Stamp(i), Stamp(i))));
    ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300))
        << "the seven failures fell into one window";
    ASSERT_TRUE(qsvtest::WaitUntil(
        [&] { return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(400); }, 5000));
    ASSERT_TRUE(log.Insert(Record(0x9007, kFail, L"RT_USER.flood", Stamp(7), Stamp(7))));
    EXPECT_EQ(Users(L"", L"", L"RT_USER.flood").size(), 4u) << "two rows, the collapsed one, a row of the new window";
    // The counting row, under its own stamp (the first folded one's with ".0").
    std::wostringstream detail;
    log.GetDetail(Stamp(2) + L".0", L"", detail);
    const std::wstring text = detail.str();
    EXPECT_NE(text.find(L"count=\"5\""), std::wstring::npos) << std::string(text.begin(), text.end());
}

// The trims take the rows of the accounts holding most first: an account
// whose successes of many commands fill the log (each command within its own
// bound) pushes out neither the rows of administration nor another
// account's failures, by count or by bytes; the made-up names of failed
// logins are one account, whose rows go first once it holds most.
TEST_F(UserLog, TheTrimsTakeTheAccountsHoldingMostFirst)
{
    UserLogLimits byCount;
    byCount.trimAtRows = 100;
    byCount.keepRows = 50;
    UserLogLimits byBytes;
    byBytes.trimAtBytes = 64 * 1024;
    byBytes.maxDetailChars = 1000;
    struct Case {
        const char *what;
        UserLogLimits limits;
        std::size_t detailChars;
    };
    const Case cases[] = {{"by count", byCount, 1}, {"by bytes", byBytes, 1000}};
    int file = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(log.OpenAt(dir.wpath() + L"most-" + std::to_wstring(file++) + L".sql"));
        log.SetLimits(c.limits);
        int i = 0;
        for (int n = 0; n < 4; ++n, ++i)
            ASSERT_TRUE(log.Insert(Record(kLogin, kOk, L"RT_USER.admin", Stamp(i), Stamp(i))));
        for (int n = 0; n < 3; ++n, ++i)
            ASSERT_TRUE(log.Insert(Record(0x9007, kFail, L"RT_USER.other", Stamp(i), Stamp(i))));
        // Forty made-up names, counted as one account.
        for (int n = 0; n < 40; ++n, ++i) {
            auto r = Record(kLogin, kFail, L"nobody" + std::to_wstring(n), Stamp(i), Stamp(i));
            ASSERT_TRUE(log.Insert(r.get(), true));
        }
        // Successes of 150 commands, each once, logged as administration is.
        std::set<int> actions{kLogin};
        for (int n = 0; n < 150; ++n)
            actions.insert(0x7000 + n);
        log.SetLoggedActions(actions);
        for (int n = 0; n < 150; ++n, ++i)
            ASSERT_TRUE(log.Insert(
                Record(0x7000 + n, kOk, L"RT_USER.flood", Stamp(i), Stamp(i), std::wstring(c.detailChars, L'x'))));
        log.SetLoggedActions({kLogin});
        EXPECT_LT(Users(L"", L"", L"RT_USER.flood").size(), 150u) << "the trim ran";
        EXPECT_EQ(Users(L"", L"", L"RT_USER.admin").size(), 4u);
        EXPECT_EQ(Users(L"", L"", L"RT_USER.other").size(), 3u);
    }
}

// A detail over the bound is cut where it stays well-formed: what is complete
// is kept, the element the cut fell in goes when nothing of it is complete,
// the open elements are closed and a last <cut/> says how much was kept of
// how much. A whole one and a client's plain text are not marked.
TEST(UserLogCut, ADetailIsCutWellFormedAndSaysSo)
{
    const std::wstring doc = L"<response version=\"1\"><status>4294971393</status><record><item oid=\"m\" "
                             L"status=\"7\"><close><item handle=\"1\" status=\"7\"/><item handle=\"2\" "
                             L"status=\"7\"/></close></item></record></response>";
    const auto at = [&](const wchar_t *part) { return doc.find(part); };
    struct Case {
        const char *what;
        std::wstring text;
        std::size_t max;
        std::size_t whole;
        std::wstring expected;
    };
    const std::wstring mark = L"<cut kept=\"";
    const std::size_t second = at(L"<item handle=\"2\"");
    const std::size_t statusCut = at(L"4294971393") + 4;
    const Case cases[] = {
        {"whole, within the bound", doc, doc.size(), doc.size(), doc},
        {"in the second window's attributes: the first window kept", doc, second + 12, doc.size(),
         doc.substr(0, second) + L"</close></item></record>" + mark + std::to_wstring(second) + L"\" of=\"" +
             std::to_wstring(doc.size()) + L"\"/></response>"},
        {"between the windows: the first kept", doc, second, doc.size(),
         doc.substr(0, second) + L"</close></item></record>" + mark + std::to_wstring(second) + L"\" of=\"" +
             std::to_wstring(doc.size()) + L"\"/></response>"},
        {"in the status's digits: no status rather than another", doc, statusCut, doc.size(),
         L"<response version=\"1\">" + mark + L"22\" of=\"" + std::to_wstring(doc.size()) + L"\"/></response>"},
        {"an earlier version's cut row, length unknown", doc.substr(0, second + 5), second + 5, 0,
         doc.substr(0, second) + L"</close></item></record>" + mark + std::to_wstring(second) + L"\"/></response>"},
        {"not even the root's start tag", doc, 5, doc.size(), mark + L"0\" of=\"" + std::to_wstring(doc.size()) + L"\"/>"},
        {"a client's text keeps its first characters", L"PlexaExplorer 5", 7, 15, L"PlexaEx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring cut = CutDetail(c.text, c.max, c.whole);
        EXPECT_EQ(cut, c.expected);
        if (!cut.empty() && cut.front() == L'<') {
            pugi::xml_document parsed;
            const std::string bytes(cut.begin(), cut.end());
            EXPECT_TRUE(parsed.load_string(bytes.c_str())) << bytes;
        }
    }
}

// Through the store: an answer over the bound is stored cut and marked; a
// row an earlier version cut at 4,096 characters is read back well-formed and
// marked; a detail within the bound comes back as it was; a client's text is
// only capped.
TEST_F(UserLog, ADetailOverTheBoundIsStoredCutAndAnOldCutRowIsReadWellFormed)
{
    UserLogLimits limits;
    limits.maxDetailChars = 300;
    log.SetLimits(limits);
    std::wstring doc = L"<response><status>4294971393</status><record>";
    for (int i = 0; i < 20; ++i)
        doc += L"<item handle=\"" + std::to_wstring(i) + L"\" status=\"4294971393\"/>";
    doc += L"</record></response>";
    // The master's answer as a result's record writes it.
    struct Answer : INNER_USERLOG {
        std::wstring text;
        std::wostream &WriteQuoted(std::wostream &out) const override { return Quote(out, text); }
    };
    const auto answer = [](const std::wstring &end, const std::wstring &text) {
        auto r = std::make_unique<Answer>();
        r->command = kCreateWindow;
        r->status = kFail;
        r->UserID = L"u";
        r->StartTime = std::make_shared<std::wstring>(L"t");
        r->EndTime = std::make_shared<std::wstring>(end);
        r->text = text;
        return r;
    };
    ASSERT_TRUE(log.Insert(answer(L"long", doc).get()));
    ASSERT_TRUE(log.Insert(answer(L"short", L"<response/>").get()));
    // A client's text that looks like a document stays text.
    auto login = Record(kLogin, kFail, L"u", L"t", L"client", doc);
    login->Action = L"COMMAND_USER_LOGIN";
    ASSERT_TRUE(log.Insert(login.get()));
    std::wostringstream client;
    log.GetDetail(L"client", L"", client);
    EXPECT_EQ(client.str(), doc.substr(0, 300));
    std::wostringstream cut;
    log.GetDetail(L"long", L"", cut);
    const std::wstring cutText = cut.str();
    const std::string bytes(cutText.begin(), cutText.end());
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(bytes.c_str())) << bytes;
    const pugi::xml_node mark = parsed.child("response").child("cut");
    ASSERT_TRUE(mark) << bytes;
    EXPECT_EQ(mark.attribute("of").as_ullong(), doc.size());
    EXPECT_LE(mark.attribute("kept").as_ullong(), 300u);
    const auto items = parsed.child("response").child("record").children("item");
    EXPECT_GT(std::distance(items.begin(), items.end()), 3);
    std::wostringstream whole;
    log.GetDetail(L"short", L"", whole);
    EXPECT_EQ(whole.str(), L"<response/>");

    // As an earlier version stored it: the first 4,096 characters, unmarked.
    std::wstring big = L"<response><status>4294971393</status><record>";
    while (big.size() < 5000)
        big += L"<item handle=\"7\" status=\"4294971393\"/>";
    const std::string old(big.begin(), big.begin() + 4096);
    {
        CppSQLite3DB db;
        db.open((dir.path() / "userlog.sql").string().c_str());
        db.execDML(("INSERT INTO userLogTable(StartTime, EndTime, UserID, detail) VALUES('t', 'old', 'u', '" + old +
                    "')").c_str());
    }
    std::wostringstream read;
    log.GetDetail(L"old", L"", read);
    const std::wstring readText = read.str();
    const std::string back(readText.begin(), readText.end());
    pugi::xml_document oldDoc;
    ASSERT_TRUE(oldDoc.load_string(back.c_str())) << back;
    EXPECT_TRUE(oldDoc.child("response").child("cut"));
    EXPECT_FALSE(oldDoc.child("response").child("cut").attribute("of"));
}

// Past the bound of one account's rows, its log-ins are folded into one row
// that says they are successful log-ins; its administrative changes keep a
// row each, however many; its refusals are folded with a count by action.
TEST_F(UserLog, ChangesKeepTheirRowsAndTheFoldsSayWhatTheyHold)
{
    UserLogLimits limits;
    limits.refusedRowsPerUser = 5;
    limits.collapsedWriteMs = 600000;
    log.SetLimits(limits);
    constexpr std::int32_t kModify = 0x2007;
    log.SetLoggedActions({kLogin, kModify});
    int i = 0;
    for (int n = 0; n < 12; ++n, ++i) {
        auto r = Record(kModify, kOk, L"RT_USER.admin", Stamp(i), Stamp(i), L"signal " + std::to_wstring(n));
        r->Action = L"COMMAND_MODIFY_RESOURCE";
        ASSERT_TRUE(log.Insert(r.get()));
    }
    const int firstLogin = i;
    for (int n = 0; n < 9; ++n, ++i) {
        auto r = Record(kLogin, kOk, L"RT_USER.admin", Stamp(i), Stamp(i));
        r->Action = L"COMMAND_USER_LOGIN";
        ASSERT_TRUE(log.Insert(r.get()));
    }
    const int firstRefusal = i;
    for (int n = 0; n < 9; ++n, ++i) {
        auto r = Record(n % 3 ? 0x9007 : 0x2008, kFail, L"RT_USER.admin", Stamp(i), Stamp(i));
        r->Action = n % 3 ? L"COMMAND_GET_USER_DATA" : L"COMMAND_DELETE_RESOURCE";
        ASSERT_TRUE(log.Insert(r.get()));
    }
    std::vector<std::wstring> changes;
    for (int n = 0; n < 12; ++n) {
        std::wostringstream d;
        log.GetDetail(Stamp(n), L"", d);
        changes.push_back(d.str());
    }
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(changes[n], L"signal " + std::to_wstring(n)) << "each change keeps its row";
    EXPECT_EQ(Users(L"", L"", L"RT_USER.admin").size(), 12u + 6u + 6u) << "12 changes, 5 + 1 log-ins, 5 + 1 refusals";
    std::wostringstream logins, refusals;
    // The counting rows, under their own stamps (the first folded one's with ".0").
    log.GetDetail(Stamp(firstLogin + 5) + L".0", L"", logins);
    log.GetDetail(Stamp(firstRefusal + 5) + L".0", L"", refusals);
    const std::wstring loginText = logins.str(), refusalText = refusals.str();
    const std::string l(loginText.begin(), loginText.end()), f(refusalText.begin(), refusalText.end());
    EXPECT_NE(l.find("kind=\"done\""), std::string::npos) << l;
    EXPECT_NE(l.find("count=\"4\""), std::string::npos) << l;
    EXPECT_NE(l.find("<action name=\"COMMAND_USER_LOGIN\" count=\"4\"/>"), std::string::npos) << l;
    EXPECT_NE(f.find("kind=\"refused\""), std::string::npos) << f;
    EXPECT_NE(f.find("<action name=\"COMMAND_GET_USER_DATA\" count=\"3\"/>"), std::string::npos) << f;
    EXPECT_NE(f.find("<action name=\"COMMAND_DELETE_RESOURCE\" count=\"1\"/>"), std::string::npos) << f;
}
