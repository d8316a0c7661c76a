// The writer-preferring lock: a waiting writer keeps new readers out.
#include <plexa_os/RwLock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

TEST(WriterPreferringLock, AWaitingWriterGoesBeforeNewReaders)
{
    plexa::os::WriterPreferringLock lock;
    lock.lock_shared();
    std::atomic<bool> written{false};
    std::thread writer([&] {
        std::unique_lock<plexa::os::WriterPreferringLock> w(lock);
        written = true;
    });
    // Once the writer waits, a new shared hold is refused.
    bool refused = false;
    for (int i = 0; i < 200 && !refused; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (lock.try_lock_shared())
            lock.unlock_shared();
        else
            refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(written);
    lock.unlock_shared();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(lock.try_lock_shared());
    lock.unlock_shared();
}
