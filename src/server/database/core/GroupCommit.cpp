// Batches committed together (see GroupCommit_p.h).
#include "GroupCommit_p.h"

#include "Engine_p.h"

#include <climits>
#include <exception>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace resdb {

namespace {

constexpr const char *kBegin = "begin immediate transaction";
constexpr const char *kSavepoint = "savepoint plexa_batch";
constexpr const char *kRelease = "release plexa_batch";
constexpr const char *kRollbackTo = "rollback to plexa_batch";

// A group's batches wait for its commit asleep on the kernel's wait queue at
// once: the library's atomic wait first spins and yields the processor a few
// times, and with a group's worth of threads doing so while the commit syncs
// they took the processors from the threads with work to do.
void WaitSettled(std::atomic<int> &settled)
{
    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);
    while (settled.load(std::memory_order_acquire) == 0)
        syscall(SYS_futex, reinterpret_cast<int *>(&settled), FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

void WakeSettled(std::atomic<int> &settled)
{
    syscall(SYS_futex, reinterpret_cast<int *>(&settled), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace

CGroupCommit &CGroupCommit::GetInstance()
{
    static CGroupCommit instance;
    return instance;
}

void CGroupCommit::TakeToken(std::unique_lock<std::mutex> &lock)
{
    if (m_tokenHeld || !m_line.empty()) {
        Waiter me;
        me.awake = m_line.empty();
        m_line.push_back(&me);
        StateChanged();
        bool spun = false;
        while (!me.granted.load()) {
            if (me.awake && !spun) {
                // Next to go: polled without the lock for a bounded time,
                // then asleep as the others (a commit holds the token longer).
                spun = true;
                lock.unlock();
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kAwakeUs);
                while (!me.granted.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                lock.lock();
                continue;
            }
            me.turn.wait(lock, [&] { return me.granted.load() || (me.awake && !spun); });
        }
        // PassToken took `me` out of the line and kept the token held.
    } else {
        m_tokenHeld = true;
        StateChanged();
    }
    m_holder = std::this_thread::get_id();
}

void CGroupCommit::PassToken()
{
    m_holder = std::thread::id();
    StateChanged();
    if (m_line.empty()) {
        m_tokenHeld = false;
        return;
    }
    Waiter *next = m_line.front();
    m_line.pop_front();
    if (!m_line.empty() && !m_line.front()->awake) {
        m_line.front()->awake = true;
        m_line.front()->turn.notify_one();
    }
    // A sleeping `next` wakes to the lock still held here; one waiting
    // awake sees `granted` and then takes the lock too, so its Waiter lives
    // until this caller lets go.
    next->turn.notify_one();
    next->granted.store(true, std::memory_order_release);
}

void CGroupCommit::GiveTokenBack(std::unique_lock<std::mutex> &lock)
{
    // A group left open with nobody to end it is committed here.
    if (m_group && m_line.empty())
        CommitLocked(lock);
    PassToken();
}

void CGroupCommit::Reset(const std::filesystem::path &file)
{
    std::unique_lock lock(m_lock);
    TakeToken(lock);
    if (m_group)
        CommitLocked(lock);
    m_writer.reset();
    m_file = file;
    PassToken();
}

bool CGroupCommit::Flush()
{
    std::unique_lock lock(m_lock);
    TakeToken(lock);
    bool stored = true;
    if (m_group) {
        auto group = m_group;
        CommitLocked(lock);
        stored = group->stored;
    }
    if (m_unsynced && m_writer) {
        // A checkpoint syncs the log before it copies from it: what the
        // window records committed without a sync reaches the disk before a
        // stop.
        Connection *writer = m_writer.get();
        lock.unlock();
        std::string message;
        const bool synced = writer->ExecScript("PRAGMA wal_checkpoint(PASSIVE);", &message) == 0;
        lock.lock();
        if (synced)
            m_unsynced = false;
        else
            DebugOutput("the log's commits could not be brought to the disk: " + message);
        stored = stored && synced;
    }
    PassToken();
    return stored;
}

bool CGroupCommit::WithCommitsHeld(const std::function<void()> &fn)
{
    std::unique_lock lock(m_lock);
    if (m_tokenHeld && m_holder == std::this_thread::get_id())
        return false;
    TakeToken(lock);
    lock.unlock();
    std::exception_ptr failed;
    try {
        fn();
    } catch (...) {
        failed = std::current_exception();
    }
    lock.lock();
    GiveTokenBack(lock);
    lock.unlock();
    if (failed)
        std::rethrow_exception(failed);
    return true;
}

void CGroupCommit::ConfigureWriter(Connection &writer)
{
    m_wal = false;
    try {
        auto mode = writer.prepare("PRAGMA journal_mode;");
        m_wal = mode.step() && mode.getStringField(0) == L"wal";
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
    // Commits sync in full until a batch asks otherwise; where that level
    // cannot be set, the writer keeps its own and is never changed.
    m_writerSyncs = true;
    if (writer.ExecScript("PRAGMA synchronous=FULL;") != 0)
        m_wal = false;
}

bool CGroupCommit::SetWriterSyncs(Connection &writer, bool sync)
{
    // A rollback journal is never left unsynced: a commit cut short by the
    // machine could corrupt the file. A write-ahead log appends commits
    // whole: one not synced can be lost to the machine, never corrupt it.
    sync = sync || !m_wal;
    if (sync == m_writerSyncs)
        return true;
    if (writer.ExecScript(sync ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=NORMAL;") != 0)
        return !sync; // still syncing: slower, never less safe
    m_writerSyncs = sync;
    return true;
}

Connection *CGroupCommit::Begin(bool sync)
{
    std::unique_lock lock(m_lock);
    if (m_tokenHeld && m_holder == std::this_thread::get_id())
        return nullptr; // a batch inside a batch of the same thread would wait on itself
    TakeToken(lock);

    if (!m_writer) {
        auto db = std::make_unique<Connection>();
        if (m_file.empty() || !db->OpenExisting(m_file)) {
            GiveTokenBack(lock);
            return nullptr;
        }
        ConfigureWriter(*db);
        m_writer = std::move(db);
    }
    // A batch that needs the disk does not join a group that does not sync:
    // that group is committed first, and the batch begins one that does.
    if (m_group && sync && !m_group->sync)
        CommitLocked(lock);
    const bool open = static_cast<bool>(m_group);
    Connection *writer = m_writer.get();
    lock.unlock();
    // The token keeps every other batch out; the lock is not held while
    // SQLite waits for the file.
    std::string message;
    bool ok = open || (SetWriterSyncs(*writer, sync) && writer->ExecScript(kBegin, &message) == 0);
    if (ok && writer->ExecScript(kSavepoint, &message) != 0) {
        ok = false;
        if (!open)
            writer->ExecScript("rollback transaction");
    }
    lock.lock();
    if (!ok) {
        GiveTokenBack(lock);
        return nullptr;
    }
    if (!m_group) {
        m_group = std::make_shared<Group>();
        m_group->opened = std::chrono::steady_clock::now();
        m_group->sync = m_writerSyncs;
    }
    ++m_group->batches;
    StateChanged();
    return writer;
}

bool CGroupCommit::End(Connection *batch, bool keep, std::function<void()> stored)
{
    std::unique_lock lock(m_lock);
    if (!batch || !m_tokenHeld || m_holder != std::this_thread::get_id() || batch != m_writer.get() || !m_group)
        return false;
    lock.unlock();
    bool released = keep;
    if (released && m_failReleases.load() > 0) {
        --m_failReleases;
        released = false;
        DebugOutput("release of a batch failed: refused by a test");
    } else if (released) {
        released = batch->ExecScript(kRelease) == 0;
    }
    if (!released) {
        // This batch alone is undone; the group goes on.
        batch->ExecScript(kRollbackTo);
        batch->ExecScript(kRelease);
    }
    lock.lock();
    auto group = m_group;
    if (released && stored)
        group->onStored.push_back(std::move(stored));
    const auto now = std::chrono::steady_clock::now();
    const auto last = group->opened + std::chrono::milliseconds(m_maxGroupMs);
    const bool full = group->batches >= kMaxBatches || now >= last;
    if (!m_line.empty() && !full) {
        PassToken(); // the next in line goes on in this group
    } else if (full || group->batches >= m_lastGroupBatches || !group->sync) {
        // A group that does not sync is cheap to commit: nothing is held
        // back to share it.
        CommitLocked(lock);
        PassToken();
    } else {
        // Nobody waits for the token, but the last group had more batches
        // than this one: the threads its commit woke are on their way with
        // their next batches. The group stays open for them a moment, the
        // token free; the first to end with the group as large as the last
        // one commits it, else this thread does when the moment is over.
        PassToken();
        const auto until = std::min(now + std::chrono::microseconds(m_holdUs), last);
        group->committed.wait_until(lock, until, [&] { return group->done; });
        if (!group->done) {
            TakeToken(lock); // behind a batch that joined and still runs
            // Our group may have been committed meanwhile by a batch that
            // found it full, and a newer group opened by the batch that was
            // in line before us; its last batch handed the token on to us
            // as if we would go on in it. With nobody after us, nobody else
            // would ever commit it.
            if (m_group == group || (m_group && m_line.empty()))
                CommitLocked(lock);
            PassToken();
        }
    }
    // A commit wakes every batch of its group at once: each retaking the
    // lock only to see `done` would queue them all on it, in front of the
    // next group's batches that need it to begin and end.
    lock.unlock();
    WaitSettled(group->settled);
    return released && group->stored;
}

void CGroupCommit::CommitLocked(std::unique_lock<std::mutex> &lock)
{
    auto group = m_group;
    Connection *writer = m_writer.get();
    lock.unlock();
    bool stored = false;
    if (writer) {
        std::string message;
        ++m_commits;
        if (m_failCommits.load() > 0) {
            --m_failCommits;
            message = "refused by a test";
        } else {
            stored = writer->ExecScript("commit transaction", &message) == 0;
        }
        // What follows a commit runs before the token can reach the next
        // group's batches, so it keeps the commits' order.
        if (stored && group)
            for (auto &fn : group->onStored) {
                try {
                    fn();
                } catch (const std::exception &e) {
                    DebugOutput(std::string("after a commit: ") + e.what());
                } catch (...) {
                    DebugOutput("after a commit: unknown failure");
                }
            }
        if (!stored) {
            DebugOutput("commit of a batch group failed: " + message);
            // A commit refused while the transaction stays open (busy) is
            // rolled back here: none of the group's batches is stored.
            writer->ExecScript("rollback transaction");
        } else if (group && group->sync) {
            ++m_syncedCommits;
            m_unsynced = false; // the log's sync takes every earlier commit along
        } else {
            m_unsynced = true;
        }
    }
    lock.lock();
    if (group) {
        group->stored = stored;
        group->done = true;
        group->settled.store(1, std::memory_order_release);
        WakeSettled(group->settled);
        group->committed.notify_all();
        m_lastGroupBatches = group->batches;
    }
    m_group.reset();
    StateChanged();
}

} // namespace resdb
