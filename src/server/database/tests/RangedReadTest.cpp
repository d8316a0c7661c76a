// A large table read whole on several connections at once: every row once,
// in natural name order, and a change committed while the readers begin
// their transactions is seen by all of them or by none.
#include "Support.h"

#include "GroupCommit_p.h"
#include "ResourceTable_p.h"

#include <thread>

namespace {

constexpr int kRows = 25000; // above the size read on one thread

class RangedReadTest : public ResDbTest {
protected:
    void SetUp() override
    {
        ResDbTest::SetUp();
        startOk();
        Sql sql(m_db);
        sql.exec("BEGIN;");
        // Names whose natural order is not their text order ("S9" before
        // "S10"), inserted out of order.
        for (int i = 0; i < kRows; ++i)
            InsertSignal(sql, (i * 7919) % kRows);
        sql.exec("COMMIT;");
    }
    // The signal "S<n>" of id "RT_SIGNAL.r<n>".
    static void InsertSignal(Sql &sql, int n)
    {
        sql.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('RT_SIGNAL.r" + std::to_string(n) + "', 'S" +
                 std::to_string(n) + "', 'RT_SIGNAL.ROOT.ID');");
    }
    // How many of the names read are the fixture's own signals.
    static long OwnRows(const std::vector<std::wstring> &got)
    {
        return std::count_if(got.begin(), got.end(), [](const std::wstring &n) { return n.rfind(L"S", 0) == 0; });
    }
    static bool InNaturalOrder(const std::vector<std::wstring> &got)
    {
        return std::is_sorted(got.begin(), got.end(), [](const std::wstring &a, const std::wstring &b) {
            return plexa::os::CompareLogical(toUtf8(a), toUtf8(b)) < 0;
        });
    }
    void TearDown() override
    {
        SetRangedReadHookForTests(nullptr);
        ResDbTest::TearDown();
    }
    std::vector<std::wstring> readAll(bool detail)
    {
        ResDBList out;
        EXPECT_EQ(DllEnumResource(nullptr, nullptr, RT_SIGNAL, detail, &out), MakeResult(kOk));
        return names(out);
    }
};

} // namespace

TEST_F(RangedReadTest, EveryRowOnceInNaturalNameOrder)
{
    int ranged = 0;
    SetRangedReadHookForTests([&] { ++ranged; });
    for (bool detail : {false, true}) {
        SCOPED_TRACE(detail ? "detailed" : "brief");
        const std::vector<std::wstring> got = readAll(detail);
        std::vector<std::wstring> own;
        for (const auto &n : got)
            if (n.rfind(L"S", 0) == 0)
                own.push_back(n);
        ASSERT_EQ(own.size(), size_t(kRows));
        for (int i = 0; i < kRows; ++i)
            ASSERT_EQ(own[size_t(i)], L"S" + std::to_wstring(i)) << i;
        EXPECT_TRUE(InNaturalOrder(got));
    }
    EXPECT_EQ(ranged, 2);
}

// A rename that moves the first row to the end is committed while the
// readers begin: with commits held it waits, so every reader sees the row
// where it was and it is read once; begun apart, the first range would hold
// it under its old name and the last under its new one.
TEST_F(RangedReadTest, ARenameWhileTheReadersBeginIsReadOnce)
{
    std::thread renamer;
    bool started = false;
    SetRangedReadHookForTests([&] {
        if (std::exchange(started, true))
            return;
        auto &gc = CGroupCommit::GetInstance();
        const long commits = gc.StateNowForTests().commits;
        renamer = std::thread([&] {
            ResDBHandle h = nullptr;
            ASSERT_EQ(DllResBeginBatchEx(&h), MakeResult(kOk));
            DllModifyValue(h, RT_SIGNAL, L"RT_SIGNAL.r0", L"NAME", L"ZZ last");
            DllResDBEndBatchEx(h);
        });
        // Until the rename waits for its turn to commit, or has committed.
        EXPECT_TRUE(gc.AwaitStateForTests([&](const auto &st) { return st.waiting > 0 || st.commits > commits; },
                                          std::chrono::seconds(60)));
    });
    const std::vector<std::wstring> got = readAll(false);
    renamer.join();
    const auto count = [&](const std::wstring &name) { return std::count(got.begin(), got.end(), name); };
    EXPECT_EQ(count(L"S0") + count(L"ZZ last"), 1);
    EXPECT_EQ(readAll(false).back(), L"ZZ last");
}

// Names equal in natural order (the key folds case): every name has a twin,
// so each range boundary falls on or next to a tie. Every row still comes
// once, ties in the order the index keeps them.
TEST_F(RangedReadTest, TiesOfTheKeyAcrossTheRangesAreReadOnceInIndexOrder)
{
    {
        Sql sql(m_db);
        sql.exec("BEGIN;");
        for (int n = 0; n < kRows; ++n)
            sql.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('RT_SIGNAL.t" + std::to_string(n) + "', 's" +
                     std::to_string(n) + "', 'RT_SIGNAL.ROOT.ID');");
        sql.exec("COMMIT;");
    }
    int ranged = 0;
    SetRangedReadHookForTests([&] { ++ranged; });
    ResDBList out;
    ASSERT_EQ(DllEnumResource(nullptr, nullptr, RT_SIGNAL, false, &out), MakeResult(kOk));
    std::vector<std::wstring> ids;
    for (const auto &r : out)
        ids.push_back(r->oid);
    // The index's order, read on one plain connection.
    std::vector<std::wstring> expected;
    sqlite3 *plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_db.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(plain, "SELECT OID FROM RT_SIGNAL ORDER BY NAME_KEY, rowid", -1, &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW)
        expected.push_back(fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    sqlite3_close(plain);
    EXPECT_EQ(ranged, 1);
    EXPECT_EQ(ids, expected);
}

// A thread inside a batch of its own reads on one thread: holding the
// commits would wait on its own batch.
TEST_F(RangedReadTest, AReadInsideTheThreadsOwnBatchIsReadOnOneThread)
{
    int ranged = 0;
    SetRangedReadHookForTests([&] { ++ranged; });
    ResDBHandle h = nullptr;
    ASSERT_EQ(DllResBeginBatchEx(&h), MakeResult(kOk));
    const std::vector<std::wstring> got = readAll(false);
    DllResDBEndBatchEx(h);
    EXPECT_EQ(ranged, 0);
    EXPECT_EQ(OwnRows(got), kRows);
}

// A table read small last time is read on one thread without a count: after
// it grows, one read still comes whole on one thread, and the next is
// ranged again; shrunk, it is counted and read on one thread.
TEST_F(RangedReadTest, ATableThatGrowsAfterASmallReadIsRangedFromTheReadAfter)
{
    int ranged = 0;
    SetRangedReadHookForTests([&] { ++ranged; });
    const auto fill = [&] {
        Sql sql(m_db);
        sql.exec("BEGIN;");
        for (int n = 100; n < kRows; ++n)
            InsertSignal(sql, n);
        sql.exec("COMMIT;");
    };
    const auto shrink = [&] {
        Sql(m_db).exec("DELETE FROM RT_SIGNAL WHERE OID LIKE 'RT_SIGNAL.r%'"
                       " AND CAST(substr(OID, 12) AS INTEGER) >= 100;");
    };
    struct Step {
        const char *what;
        std::function<void()> before;
        long rows;
        int ranged;
    };
    const Step steps[] = {
        {"as filled", [] {}, kRows, 1},
        {"shrunk", shrink, 100, 1},
        {"grown after a small read", fill, kRows, 1},
        {"read again", [] {}, kRows, 2},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.before();
        const std::vector<std::wstring> got = readAll(false);
        EXPECT_EQ(OwnRows(got), s.rows);
        EXPECT_EQ(ranged, s.ranged);
        EXPECT_TRUE(InNaturalOrder(got));
    }
}

// A table large enough for the ranged read, read in pages: every row once in
// natural name order, as the whole read gives them, and never a page above
// its size (the ranges' readers would each hold their share whole); a sink
// that answers false stops the reading.
TEST_F(RangedReadTest, ALargeTableReadInPagesIsReadInPagesInNaturalOrder)
{
    const std::vector<std::wstring> whole = readAll(true);
    ASSERT_EQ(OwnRows(whole), kRows);
    for (const bool detail : {true, false}) {
        SCOPED_TRACE(detail ? "detail" : "brief");
        std::vector<std::wstring> got;
        size_t largest = 0, pages = 0;
        const ResDBPageSink sink = [&](ResDBList &page) {
            largest = std::max(largest, page.size());
            ++pages;
            for (const auto &r : page)
                got.push_back(r->name);
            return true;
        };
        ASSERT_EQ(DllEnumResourceInPages(nullptr, nullptr, RT_SIGNAL, detail, 1000, &sink), MakeResult(kOk));
        EXPECT_EQ(got, whole);
        EXPECT_LE(largest, 1000u);
        EXPECT_GE(pages, size_t(kRows / 1000));
    }
    size_t handed = 0;
    const ResDBPageSink stop = [&](ResDBList &) { return ++handed < 3; };
    EXPECT_EQ(DllEnumResourceInPages(nullptr, nullptr, RT_SIGNAL, true, 1000, &stop), MakeResult(kOk));
    EXPECT_EQ(handed, 3u);
    EXPECT_NE(DllEnumResourceInPages(nullptr, nullptr, RT_SIGNAL, true, 1000, nullptr), MakeResult(kOk));
}
