// Batches committed together. Every batch of the host (one change request,
// one database) runs on one shared write connection inside a transaction
// that stays open while batches keep coming: each batch is a savepoint of
// its own, and the transaction is committed when the last batch of a burst
// ends (no batch waiting to begin), or when the group holds kMaxBatches
// batches or is kMaxGroupMs old. A burst of small changes so costs a few
// commits (a few syncs of the file) instead of one per change, and a batch
// waiting for its turn waits on a condition variable, not by polling the
// file lock.
//
// A batch that ends with nobody waiting for the token, in a group smaller
// than the last one, keeps the group open up to kHoldUs for the batches of
// the threads the last commit woke (they are on their way back with their
// next change): without it a burst alternates a group of one with a group of
// the rest, two commits where one does. A lone client's groups are of one
// and are never held, nor is a group that does not sync: its commit costs
// no sync, and sharing it would save less than the hold costs its batches.
//
// End waits until the commit that holds its batch is done and returns that
// commit's result: nothing is acknowledged before it is stored (on the disk,
// unless every batch of the group was begun without a sync), and a failed
// COMMIT fails every batch of its group (the host then fails each of their
// requests and sends no message). A batch whose release fails is rolled back
// alone and fails alone.
//
// Threads: any. One batch at a time holds the write connection (the token)
// from Begin to End; a thread that begins a second batch while it holds one
// is refused at once instead of waiting on itself. Threads waiting for the
// token queue in arrival order and the token is handed to the first of them
// directly (at most the one granted and the one after it woken per hand-off,
// not every waiter on each), so under a steady crowd every batch waits about
// as long as any other; threads waiting for their group's commit wait on
// that group alone. The one after is woken to wait awake for up to kAwakeUs:
// a batch is shorter than a wake-up, and a line that only slept would pay a
// wake-up for every batch of a group while the token stands idle.
#pragma once

#include "Db_p.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace resdb {

class CGroupCommit {
public:
    static constexpr int kMaxBatches = 256;
    static constexpr int kMaxGroupMs = 50;
    static constexpr int kHoldUs = 2000;

    static CGroupCommit &GetInstance();

    // Closes the write connection (after a commit of what is open) and binds
    // the file that later batches open.
    void Reset(const std::filesystem::path &file);

    // The write connection with a savepoint begun for this batch; null when
    // the file cannot be opened or written. Without `sync`, the batch may
    // join or begin a group whose commit does not wait for the disk: it is in
    // the file (a crash of the process keeps it) and reaches the disk with
    // the next commit that syncs. A batch with `sync` never joins such a
    // group: the group is committed first. Only with a write-ahead log, where
    // commits are appended whole and in order; in a rollback journal every
    // commit syncs.
    Connection *Begin(bool sync = true);
    // Releases the batch's savepoint and waits for the commit of its group;
    // true when that commit stored it. Without `keep` the batch is undone
    // instead (every row it wrote is as before it began) and the group goes
    // on without it; false then, as nothing of it is stored.
    //
    // `stored` runs only once the commit holding the batch succeeded, never
    // for a batch undone or a commit that failed. The `stored` of all batches
    // run in commit order: those of one group in the order the batches
    // wrote, each group's before any of the next group's (they run on the
    // committing thread, with the token held, so no later commit can pass
    // them). It must not begin a batch, and should be short.
    bool End(Connection *batch, bool keep = true, std::function<void()> stored = {});

    // Commits what is open (shutdown, tests) and brings to the disk the
    // commits that did not sync; true when nothing failed.
    bool Flush();

    // Runs `fn` with the token held, so that no group is committed while it
    // runs: read transactions that `fn` begins on several connections all
    // see one stored state. A group left open with nobody in line is
    // committed afterwards, as a batch that gives the token back would. False,
    // and `fn` not run, on a thread that holds the token itself (inside a
    // batch it would wait on itself).
    bool WithCommitsHeld(const std::function<void()> &fn);

    // Commits run so far, and those of them that synced the file (tests and
    // benchmarks).
    long Commits() const { return m_commits.load(); }
    long SyncedCommits() const { return m_syncedCommits.load(); }
    // Tests: the next `count` commits are rolled back and reported failed,
    // as a COMMIT that the file refuses.
    void FailNextCommits(int count) { m_failCommits.store(count); }
    // Tests: the next `count` releases of a batch's savepoint fail, as one
    // the file refuses; the batch is then undone alone.
    void FailNextReleases(int count) { m_failReleases.store(count); }
    // Tests: how long a small group is held open and how old a group may
    // grow, so an interleaving of batches can be laid out step by step.
    void SetTimingForTests(int holdUs, int maxGroupMs)
    {
        std::lock_guard lock(m_lock);
        m_holdUs = holdUs;
        m_maxGroupMs = maxGroupMs;
    }
    // Tests: threads waiting for the token, whether it is held, batches of
    // the open group and commits run, as one look under the lock.
    struct StateForTests {
        int waiting = 0;
        bool tokenHeld = false;
        int openBatches = 0;
        long commits = 0;
    };
    StateForTests StateNowForTests()
    {
        std::lock_guard lock(m_lock);
        return StateLocked();
    }
    // Tests: waits until `ready` holds of the state, woken by each change of
    // it, for at most `bound`; false when the bound passed first.
    bool AwaitStateForTests(const std::function<bool(const StateForTests &)> &ready, std::chrono::milliseconds bound)
    {
        std::unique_lock lock(m_lock);
        return m_stateChanged.wait_for(lock, bound, [&] { return ready(StateLocked()); });
    }

private:
    struct Group {
        bool done = false;
        bool stored = false;
        bool sync = true; // the group's commit syncs
        int batches = 0;
        std::chrono::steady_clock::time_point opened;
        std::condition_variable committed; // under m_lock, with `done`
        // 1 once `done`, `stored` set before: the group's batches wait on it
        // without m_lock (see End).
        std::atomic<int> settled{0};
        // The kept batches' `stored`, in the order they ended (with the
        // token held: only the token's holder touches it).
        std::vector<std::function<void()>> onStored;
    };
    // A thread waiting for the token. The first in line waits awake for a
    // short while (`awake`, told by the hand-off before it): batches hold
    // the token for far less time than a sleeping thread takes to be woken,
    // so a line of sleepers would spend most of a group on wake-ups.
    struct Waiter {
        std::condition_variable turn;
        std::atomic<bool> granted{false};
        bool awake = false; // under m_lock: first in line, to wait awake
    };
    static constexpr int kAwakeUs = 100;

    // Under m_lock: waits in line for the token and takes it.
    void TakeToken(std::unique_lock<std::mutex> &lock);
    // Under m_lock with the token held: hands it to the first in line, or
    // frees it when nobody waits, and tells the one after to wait awake.
    void PassToken();
    // Under m_lock: what the tests look at, and the wake of those that wait
    // for it to change.
    StateForTests StateLocked() const
    {
        return {static_cast<int>(m_line.size()), m_tokenHeld, m_group ? m_group->batches : 0, m_commits.load()};
    }
    void StateChanged() { m_stateChanged.notify_all(); }
    // Under m_lock with the token held, outside any batch: commits a group
    // that nobody is in line to go on with, then passes the token.
    void GiveTokenBack(std::unique_lock<std::mutex> &lock);
    // Under m_lock with the token held: commits the open transaction; the
    // token stays held.
    void CommitLocked(std::unique_lock<std::mutex> &lock);
    // With the token held: a newly opened write connection, whose commits
    // sync in full.
    void ConfigureWriter(Connection &writer);
    // With the token held, outside a transaction: whether the writer's next
    // commits sync (always with a rollback journal). False when a sync asked
    // for cannot be set.
    bool SetWriterSyncs(Connection &writer, bool sync);

    std::mutex m_lock;
    std::filesystem::path m_file;
    std::unique_ptr<Connection> m_writer;
    bool m_tokenHeld = false;
    std::thread::id m_holder;
    std::deque<Waiter *> m_line; // waiting for the token, first come first
    std::condition_variable m_stateChanged; // under m_lock: line, token, group or commits changed
    std::shared_ptr<Group> m_group; // the open transaction's group
    int m_lastGroupBatches = 0;     // batches of the last group committed
    bool m_wal = false;        // the writer's file has a write-ahead log
    bool m_writerSyncs = true; // the writer's commits sync (with the token)
    bool m_unsynced = false;   // a commit since the last one that synced did not (with the token)
    std::atomic<long> m_commits{0};
    std::atomic<long> m_syncedCommits{0};
    std::atomic<int> m_failCommits{0};
    std::atomic<int> m_failReleases{0};
    int m_holdUs = kHoldUs;
    int m_maxGroupMs = kMaxGroupMs;
};

} // namespace resdb
