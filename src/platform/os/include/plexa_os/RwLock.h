// A reader/writer lock on which a waiting writer goes before new readers
// (std::shared_mutex lets new readers pass a waiting writer on this system).
// Meets the standard SharedMutex requirements, so std::shared_lock and
// std::unique_lock work with it. Not re-entrant in either mode.
#pragma once

#include <platform/export.h>

#include <atomic>
#include <cstdint>

namespace plexa::os {

class PLEXA_API WriterPreferringLock {
public:
    WriterPreferringLock();
    ~WriterPreferringLock();
    WriterPreferringLock(const WriterPreferringLock &) = delete;
    WriterPreferringLock &operator=(const WriterPreferringLock &) = delete;

    void lock();
    bool try_lock();
    void unlock();
    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();
    // Whether the calling thread holds the lock exclusively: code that may
    // run under a lock its own caller took (a check called back from deep
    // inside a locked operation) reads without locking again, since a
    // second acquisition by the writer would not wait but fail.
    bool HeldExclusivelyByThisThread() const;

private:
    alignas(16) unsigned char storage_[64]; // the pthread_rwlock_t
    std::atomic<std::uintptr_t> writer_{0}; // the exclusive holder's thread, 0 when none
};

} // namespace plexa::os
