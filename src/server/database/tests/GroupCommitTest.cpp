// Batches committed together: concurrent batches share commits, a batch's
// failed call or failed release undoes that batch alone, and a failed commit
// fails every batch of its group, whose rows are then absent. Each batch's
// result always says whether its row is in the file.
#include "Support.h"

#include "GroupCommit_p.h"

#include <QSV_Database/ResDBExports.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace resdb;

namespace {

// Runs `threads` × `perThread` batches, each inserting the row `id(t, i)`;
// `fail` marks the batches whose call is a duplicate name. The results by id.
std::map<std::string, bool> RunBatches(int threads, int perThread, const std::function<bool(int, int)> &duplicate)
{
    std::mutex lock;
    std::map<std::string, bool> results;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const std::string id = "g" + std::to_string(t) + "-" + std::to_string(i);
                ResDBHandle h = nullptr;
                if (DllResBeginBatchEx(&h) != MakeResult(kOk)) {
                    std::lock_guard g(lock);
                    results[id] = false;
                    continue;
                }
                auto *db = static_cast<Connection *>(h);
                const std::string name = duplicate(t, i) ? "taken" : id;
                const TVKRESULT call = RunAtomically(*db, [&] {
                    db->execDML("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('" + id + "', '" + name +
                                "', 'g');");
                    return MakeResult(kOk);
                });
                const bool ended = DllResDBEndBatchEx(h) == MakeResult(kOk);
                std::lock_guard g(lock);
                results[id] = ended && call == MakeResult(kOk);
            }
        });
    for (auto &th : pool)
        th.join();
    return results;
}

// Waits for the group commit's state to reach `ready`, woken by each change
// of it; the bound only ends a test whose step never comes.
bool Await(const std::function<bool(const CGroupCommit::StateForTests &)> &ready)
{
    return CGroupCommit::GetInstance().AwaitStateForTests(ready, std::chrono::seconds(60));
}

// A signal row named after its id, written in the batch `h`.
void InsertRow(ResDBHandle h, const std::string &id)
{
    auto *db = static_cast<Connection *>(h);
    db->execDML("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('" + id + "', '" + id + "', 'g');");
}

// The group commit's timing, set by a test and put back at its end.
struct TimingForTest {
    TimingForTest(int holdUs, int maxGroupMs) { CGroupCommit::GetInstance().SetTimingForTests(holdUs, maxGroupMs); }
    ~TimingForTest() { CGroupCommit::GetInstance().SetTimingForTests(CGroupCommit::kHoldUs, CGroupCommit::kMaxGroupMs); }
};

// Two batches committed as one group (rows `<name>1`, `<name>2`): the next
// lone batch finds a larger group before it.
void CommitAGroupOfTwo(bool sync, const std::string &name)
{
    auto begin = [sync](ResDBHandle *h) { return sync ? DllResBeginBatchEx(h) : DllResBeginBatchNoSync(h); };
    ResDBHandle first = nullptr;
    ASSERT_EQ(begin(&first), MakeResult(kOk));
    InsertRow(first, name + "1");
    std::thread second([&] {
        ResDBHandle h = nullptr;
        ASSERT_EQ(begin(&h), MakeResult(kOk));
        InsertRow(h, name + "2");
        EXPECT_EQ(DllResDBEndBatchEx(h), MakeResult(kOk));
    });
    ASSERT_TRUE(Await([](const auto &st) { return st.waiting == 1; }));
    EXPECT_EQ(DllResDBEndBatchEx(first), MakeResult(kOk));
    second.join();
}

} // namespace

TEST_F(ResDbTest, ConcurrentBatchesShareCommitsAndEachKeepsItsOwnResult)
{
    startOk();
    {
        Sql s(m_db);
        s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('t', 'taken', 'g')");
    }
    const long before = CGroupCommit::GetInstance().Commits();
    auto results = RunBatches(8, 30, [](int t, int i) { return t == 3 && i == 7; });
    const long commits = CGroupCommit::GetInstance().Commits() - before;
    Sql s(m_db);
    int stored = 0;
    for (const auto &[id, ok] : results) {
        const bool present = s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = '" + id + "'") == 1;
        EXPECT_EQ(ok, present) << id;
        stored += present;
    }
    EXPECT_FALSE(results["g3-7"]) << "the duplicate name was stored";
    EXPECT_EQ(stored, 8 * 30 - 1);
    EXPECT_LT(commits, 8 * 30) << "every batch committed on its own";
}

TEST_F(ResDbTest, FailedCommitFailsEveryBatchOfItsGroupAndNoOther)
{
    startOk();
    // Some commits fail while batches keep coming.
    std::atomic<bool> stop{false};
    std::thread faults([&] {
        for (int k = 0; k < 5 && !stop; ++k) {
            CGroupCommit::GetInstance().FailNextCommits(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    auto results = RunBatches(6, 25, [](int, int) { return false; });
    stop = true;
    faults.join();
    CGroupCommit::GetInstance().FailNextCommits(0);
    Sql s(m_db);
    int failed = 0;
    for (const auto &[id, ok] : results) {
        const bool present = s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = '" + id + "'") == 1;
        EXPECT_EQ(ok, present) << id << (ok ? " acknowledged but not stored" : " stored but reported failed");
        failed += !ok;
    }
    EXPECT_GT(failed, 0);
}

TEST_F(ResDbTest, BatchInsideABatchOfTheSameThreadIsRefusedAtOnce)
{
    startOk();
    ResDBHandle outer = nullptr, inner = nullptr;
    ASSERT_EQ(DllResBeginBatchEx(&outer), MakeResult(kOk));
    EXPECT_NE(DllResBeginBatchEx(&inner), MakeResult(kOk));
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(DllResDBEndBatchEx(outer), MakeResult(kOk));
    // A handle ended twice is refused, not committed twice.
    EXPECT_NE(DllResDBEndBatchEx(outer), MakeResult(kOk));
}

// After a group of several batches, a batch that arrives alone keeps its
// group open only a moment for others: it still commits with nobody else
// coming, and the lone batch after it commits at once. Each is stored and
// answered as stored.
TEST_F(ResDbTest, ALoneBatchAfterALargerGroupStillCommits)
{
    startOk();
    auto results = RunBatches(6, 4, [](int, int) { return false; });
    for (const auto &[id, ok] : results)
        EXPECT_TRUE(ok) << id;
    Sql(m_db).exec("DELETE FROM RT_SIGNAL WHERE OID = 'g0-0'"); // the lone batches' row
    for (int i = 0; i < 3; ++i) {
        const long before = CGroupCommit::GetInstance().Commits();
        auto lone = RunBatches(1, 1, [](int, int) { return false; });
        ASSERT_EQ(lone.size(), 1u);
        EXPECT_TRUE(lone.begin()->second);
        EXPECT_EQ(CGroupCommit::GetInstance().Commits() - before, 1);
        Sql s(m_db);
        EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = '" + lone.begin()->first + "'"), 1);
        // RunBatches names its rows by thread and index: gone for the next round.
        s.exec("DELETE FROM RT_SIGNAL WHERE OID = '" + lone.begin()->first + "'");
    }
}

// A batch holding its small group open for late-comers times out and queues
// for the token behind a batch that is about to open the next group, while
// the batch that joined its group finds the group full and commits it. The
// next group's only batch then hands the token to the waiting one as if it
// would go on in that group: the waiting batch must commit it, or the next
// group's batch waits for its commit for ever.
TEST_F(ResDbTest, AHeldGroupsBatchThatFindsANewerGroupCommitsIt)
{
    startOk();
    auto &gc = CGroupCommit::GetInstance();
    // Held for up to 0.4 s, full after 0.4 s: wide windows, steps in order.
    TimingForTest timing(5'000'000, 400);

    // A group of two makes the next lone batch hold its group open.
    CommitAGroupOfTwo(true, "p");
    if (HasFatalFailure())
        return;

    // A: a lone batch, its group held open with the token free.
    std::thread a([&] {
        ResDBHandle h = nullptr;
        ASSERT_EQ(DllResBeginBatchEx(&h), MakeResult(kOk));
        InsertRow(h, "a");
        EXPECT_EQ(DllResDBEndBatchEx(h), MakeResult(kOk));
    });
    ASSERT_TRUE(Await([](const auto &st) { return st.openBatches == 1 && !st.tokenHeld; }));
    // B joins A's group and keeps the token.
    ResDBHandle b = nullptr;
    ASSERT_EQ(DllResBeginBatchEx(&b), MakeResult(kOk));
    InsertRow(b, "b");
    ASSERT_EQ(gc.StateNowForTests().openBatches, 2);
    // C queues for the token, then A, whose hold runs out, queues behind C.
    std::promise<void> cDone;
    std::thread c([&] {
        ResDBHandle h = nullptr;
        ASSERT_EQ(DllResBeginBatchEx(&h), MakeResult(kOk));
        InsertRow(h, "c");
        EXPECT_EQ(DllResDBEndBatchEx(h), MakeResult(kOk));
        cDone.set_value();
    });
    ASSERT_TRUE(Await([](const auto &st) { return st.waiting == 1; }));
    ASSERT_TRUE(Await([](const auto &st) { return st.waiting == 2; }));
    // B finds the group full, commits A's and B's rows and hands on to C.
    EXPECT_EQ(DllResDBEndBatchEx(b), MakeResult(kOk));
    a.join();
    const bool finished = cDone.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(finished) << "the newer group's batch waits for a commit that never comes";
    if (!finished)
        gc.Flush(); // lets C go, so the test ends
    c.join();
    Sql s(m_db);
    for (const char *id : {"p1", "p2", "a", "b", "c"})
        EXPECT_EQ(s.count(std::string("SELECT count(*) FROM RT_SIGNAL WHERE OID = '") + id + "'"), 1) << id;
}

// Batches waiting for the token get it in the order they came: five threads
// line up one after another behind a held batch, and the rows' order in the
// file is their arrival order.
TEST_F(ResDbTest, BatchesWaitingForTheTokenGetItInTheOrderTheyCame)
{
    startOk();
    ResDBHandle held = nullptr;
    ASSERT_EQ(DllResBeginBatchEx(&held), MakeResult(kOk));
    InsertRow(held, "w0");
    constexpr int kWaiters = 5;
    std::vector<std::thread> waiters;
    for (int i = 1; i <= kWaiters; ++i) {
        waiters.emplace_back([i] {
            ResDBHandle h = nullptr;
            ASSERT_EQ(DllResBeginBatchEx(&h), MakeResult(kOk));
            InsertRow(h, "w" + std::to_string(i));
            EXPECT_EQ(DllResDBEndBatchEx(h), MakeResult(kOk));
        });
        ASSERT_TRUE(Await([i](const auto &st) { return st.waiting == i; })) << "waiter " << i;
    }
    EXPECT_EQ(DllResDBEndBatchEx(held), MakeResult(kOk));
    for (auto &t : waiters)
        t.join();
    Sql s(m_db);
    for (int i = 0; i <= kWaiters; ++i)
        EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = 'w" + std::to_string(i) +
                          "' AND rowid = (SELECT min(rowid) FROM RT_SIGNAL WHERE OID LIKE 'w%') + " +
                          std::to_string(i)),
                  1)
            << "w" << i << " is not row " << i << " of those written";
}

// A lone batch after a larger group holds its group open for late-comers
// only when the commit syncs: a group that does not sync is committed as
// its last batch ends, since sharing its commit saves no sync.
TEST_F(ResDbTest, AGroupThatDoesNotSyncIsNotHeldOpen)
{
    startOk();
    auto &gc = CGroupCommit::GetInstance();
    // A hold far longer than the wait below.
    TimingForTest timing(120'000'000, 120'000);
    CommitAGroupOfTwo(false, "q");
    if (HasFatalFailure())
        return;

    const long commits = gc.Commits();
    auto lone = std::async(std::launch::async, [] {
        ResDBHandle h = nullptr;
        if (DllResBeginBatchNoSync(&h) != MakeResult(kOk))
            return false;
        InsertRow(h, "q3");
        return DllResDBEndBatchEx(h) == MakeResult(kOk);
    });
    const bool ended = lone.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the lone batch's group was held open";
    if (!ended)
        gc.Flush();
    EXPECT_TRUE(lone.get());
    EXPECT_EQ(gc.Commits() - commits, 1);
    Sql s(m_db);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID = 'q3'"), 1);
}

// A batch begun without a sync commits without one; a batch that needs the
// disk never joins such a group: the group is committed first and the batch
// begins one that syncs. No-sync batches joining a syncing group sync with
// it. Every batch is stored and answered as stored.
TEST_F(ResDbTest, ABatchThatNeedsTheDiskNeverJoinsAGroupThatDoesNotSync)
{
    startOk();
    auto &gc = CGroupCommit::GetInstance();
    // The first batch in the group, the second waits in line for the token
    // and goes on in the first one's group unless the rule above keeps it out.
    auto pair = [&](bool firstSyncs, bool secondSyncs, const std::string &name) {
        auto begin = [](bool sync, ResDBHandle *h) { return sync ? DllResBeginBatchEx(h) : DllResBeginBatchNoSync(h); };
        ResDBHandle first = nullptr;
        EXPECT_EQ(begin(firstSyncs, &first), MakeResult(kOk));
        InsertRow(first, name + "1");
        std::thread second([&] {
            ResDBHandle h = nullptr;
            ASSERT_EQ(begin(secondSyncs, &h), MakeResult(kOk));
            InsertRow(h, name + "2");
            EXPECT_EQ(DllResDBEndBatchEx(h), MakeResult(kOk));
        });
        EXPECT_TRUE(Await([](const auto &st) { return st.waiting == 1; }));
        EXPECT_EQ(DllResDBEndBatchEx(first), MakeResult(kOk));
        second.join();
    };
    struct Case {
        const char *name;
        bool firstSyncs, secondSyncs;
        long commits, synced;
    };
    const Case cases[] = {
        {"nosync", false, false, 1, 0},
        {"nosyncthensync", false, true, 2, 1},
        {"syncthennosync", true, false, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const long commits = gc.Commits(), synced = gc.SyncedCommits();
        pair(c.firstSyncs, c.secondSyncs, c.name);
        EXPECT_EQ(gc.Commits() - commits, c.commits);
        EXPECT_EQ(gc.SyncedCommits() - synced, c.synced);
        Sql s(m_db);
        EXPECT_EQ(s.count(std::string("SELECT count(*) FROM RT_SIGNAL WHERE OID LIKE '") + c.name + "_'"), 2);
    }
    // The writer's level follows the group it begins.
    ResDBHandle h = nullptr;
    ASSERT_EQ(DllResBeginBatchNoSync(&h), MakeResult(kOk));
    {
        auto level = static_cast<Connection *>(h)->prepare("PRAGMA synchronous;");
        ASSERT_TRUE(level.step());
        EXPECT_EQ(level.getIntField(0), 1) << "NORMAL";
    }
    EXPECT_EQ(DllResDBEndBatchEx(h), MakeResult(kOk));
    ASSERT_EQ(DllResBeginBatchEx(&h), MakeResult(kOk));
    {
        auto level = static_cast<Connection *>(h)->prepare("PRAGMA synchronous;");
        ASSERT_TRUE(level.step());
        EXPECT_EQ(level.getIntField(0), 2) << "FULL";
    }
    EXPECT_EQ(DllResDBEndBatchEx(h), MakeResult(kOk));
}

// A cancelled batch leaves none of its rows, written before or after one of
// its calls failed, and the batches before and after it keep theirs.
TEST_F(ResDbTest, ACancelledBatchLeavesNoneOfItsRowsAndTheOthersKeepTheirs)
{
    startOk();
    const auto batch = [](const std::vector<std::string> &ids, bool keep) {
        ResDBHandle h = nullptr;
        if (DllResBeginBatchEx(&h) != MakeResult(kOk))
            return false;
        for (const auto &id : ids)
            InsertRow(h, id);
        return (keep ? DllResDBEndBatchEx(h) : DllResDBCancelBatchEx(h)) == MakeResult(kOk);
    };
    ASSERT_TRUE(batch({"c1"}, true));
    ASSERT_TRUE(batch({"c2", "c3"}, false));
    ASSERT_TRUE(batch({"c4"}, true));
    Sql s(m_db);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID IN ('c1', 'c4')"), 2);
    EXPECT_EQ(s.count("SELECT count(*) FROM RT_SIGNAL WHERE OID IN ('c2', 'c3')"), 0);
    EXPECT_EQ(DllResDBCancelBatchEx(nullptr), MakeResult(kWriteNotOpen));
}
