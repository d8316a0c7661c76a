// The writer-preferring lock over pthread_rwlock.
#include <plexa_os/RwLock.h>

#include <pthread.h>

#include <cstdlib>
#include <new>

namespace plexa::os {

namespace {
static_assert(sizeof(pthread_rwlock_t) <= 64, "storage too small");
pthread_rwlock_t *Get(unsigned char *s) { return std::launder(reinterpret_cast<pthread_rwlock_t *>(s)); }
std::uintptr_t Self() { return static_cast<std::uintptr_t>(pthread_self()); }
} // namespace

WriterPreferringLock::WriterPreferringLock()
{
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    auto *l = new (storage_) pthread_rwlock_t;
    if (pthread_rwlock_init(l, &attr) != 0)
        std::abort(); // only out of resources at start-up
    pthread_rwlockattr_destroy(&attr);
}

WriterPreferringLock::~WriterPreferringLock() { pthread_rwlock_destroy(Get(storage_)); }

void WriterPreferringLock::lock()
{
    pthread_rwlock_wrlock(Get(storage_));
    writer_.store(Self(), std::memory_order_relaxed);
}

bool WriterPreferringLock::try_lock()
{
    if (pthread_rwlock_trywrlock(Get(storage_)) != 0)
        return false;
    writer_.store(Self(), std::memory_order_relaxed);
    return true;
}

void WriterPreferringLock::unlock()
{
    writer_.store(0, std::memory_order_relaxed);
    pthread_rwlock_unlock(Get(storage_));
}

bool WriterPreferringLock::HeldExclusivelyByThisThread() const
{
    // Only the holder itself can see its own id here: another thread reads
    // either 0 or a different id, never this one.
    return writer_.load(std::memory_order_relaxed) == Self();
}
void WriterPreferringLock::lock_shared() { pthread_rwlock_rdlock(Get(storage_)); }
bool WriterPreferringLock::try_lock_shared() { return pthread_rwlock_tryrdlock(Get(storage_)) == 0; }
void WriterPreferringLock::unlock_shared() { pthread_rwlock_unlock(Get(storage_)); }

} // namespace plexa::os
