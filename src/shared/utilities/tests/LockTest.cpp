// Tests of the lock, semaphore, shared memory and descriptor owner, with
// concurrent callers: the counter test loses updates without the lock.
#include <QCL_CommonHelper/Lock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace shared;

namespace {
std::string uniqueName(const char *what)
{
    static std::atomic<int> counter{0};
    return std::string("plexa_test_") + what + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}
std::wstring wideName(const std::string &s) { return std::wstring(s.begin(), s.end()); }
bool fdOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }
} // namespace

TEST(NLockTest, GuardsReadModifyWriteAcrossThreads)
{
    NLock lock;
    long counter = 0; // deliberately not atomic
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                NAutoLock guard(&lock);
                const long seen = counter;
                std::this_thread::yield(); // widen the window a missing lock would expose
                counter = seen + 1;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

TEST(NLockTest, TryIsRecursiveForOwnerAndFailsForOthers)
{
    NLock lock;
    lock.Lock();
    EXPECT_TRUE(lock.Try()); // recursive for the owner
    lock.Unlock();
    EXPECT_FALSE(std::async(std::launch::async, [&] { return lock.Try(); }).get());
    {
        NAutoUnlock released(&lock);
        auto other = std::async(std::launch::async, [&] {
            const bool got = lock.Try();
            if (got)
                lock.Unlock();
            return got;
        });
        EXPECT_TRUE(other.get());
    }
    // Held again after the unlock scope.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return lock.Try(); }).get());
    lock.Unlock();
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    const bool got = lock.Try();
                    if (got)
                        lock.Unlock();
                    return got;
                }).get());
}

TEST(SemaphoreTest, CountsAndLimits)
{
    Semaphore none;
    EXPECT_FALSE(none.PostSemaphore(1));
    EXPECT_FALSE(none.WaitSemaphore(0));

    Semaphore bad;
    EXPECT_FALSE(bad.CreateSemaphoreW(nullptr, 3, 2));
    EXPECT_FALSE(bad.PostSemaphore(1));

    Semaphore s;
    ASSERT_TRUE(s.CreateSemaphoreW(nullptr, 0, 1));
    EXPECT_FALSE(s.WaitSemaphore(0));
    EXPECT_TRUE(s.PostSemaphore(1));
    EXPECT_FALSE(s.PostSemaphore(1)); // would pass the maximum
    EXPECT_TRUE(s.WaitSemaphore(0));
    EXPECT_FALSE(s.WaitSemaphore(10));
}

TEST(SemaphoreTest, ConcurrentProducersAndConsumersLoseNothing)
{
    Semaphore s;
    ASSERT_TRUE(s.CreateSemaphoreW(nullptr, 0, 4));
    constexpr int kItems = 2000;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < 4; ++c) {
        threads.emplace_back([&] {
            for (int i = 0; i < kItems / 4; ++i)
                if (s.WaitSemaphore(10000))
                    ++taken;
        });
    }
    for (int p = 0; p < 4; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < kItems / 4; ++i)
                while (!s.PostSemaphore(1)) // full: let a consumer catch up
                    std::this_thread::yield();
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(taken.load(), kItems);
    EXPECT_FALSE(s.WaitSemaphore(0));
}

TEST(SemaphoreTest, NamedSemaphoreIsSharedByName)
{
    const std::string name = uniqueName("sem");
    Semaphore a, b;
    ASSERT_TRUE(a.CreateSemaphoreW(name.c_str(), 0, 2));
    ASSERT_TRUE(b.CreateSemaphoreW(name.c_str(), 0, 2)); // opens the existing one
    EXPECT_FALSE(b.WaitSemaphore(0));
    EXPECT_TRUE(a.PostSemaphore(2));
    EXPECT_FALSE(a.PostSemaphore(1));
    EXPECT_TRUE(b.WaitSemaphore(1000));
    EXPECT_TRUE(b.WaitSemaphore());
    EXPECT_FALSE(b.WaitSemaphore(20));
}

TEST(SemaphoreTest, NamedSemaphoreStartsWithItsInitialCount)
{
    const std::string name = uniqueName("sem");
    Semaphore a;
    ASSERT_TRUE(a.CreateSemaphoreW(name.c_str(), 2, 3));
    EXPECT_EQ(a.initial_count(), 2u);
    EXPECT_FALSE(a.PostSemaphore(2)); // 2 held, 3 at the most
    EXPECT_TRUE(a.WaitSemaphore(0));
    EXPECT_TRUE(a.WaitSemaphore(0));
    EXPECT_FALSE(a.WaitSemaphore(0));
}

TEST(SharedMemoryTest, CreatedPrivateAndSharedByName)
{
    const std::wstring name = wideName(uniqueName("shm"));
    win32::SharedMemory reader;
    EXPECT_FALSE(reader.Open(name.c_str()));

    win32::SharedMemory writer;
    ASSERT_TRUE(writer.Create(name.c_str(), 4096));
    struct stat info {};
    ASSERT_EQ(fstat(writer.Handle(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 4096);

    ASSERT_TRUE(reader.Open(name.c_str()));
    win32::SharedMemory again;
    EXPECT_TRUE(again.Create(name.c_str(), 4096)); // name in use: opened

    char *w = static_cast<char *>(writer.MapView(4096));
    const char *r = static_cast<const char *>(reader.MapView(4096));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(r, nullptr);
    std::strcpy(w, "hello");
    EXPECT_STREQ(r, "hello");
    win32::SharedMemory::UnmapView(w, 4096);
    win32::SharedMemory::UnmapView(const_cast<char *>(r), 4096);

    writer.Close();
    win32::SharedMemory late;
    EXPECT_FALSE(late.Open(name.c_str())); // the creator removed the name
    EXPECT_FALSE(writer.Create(L"x", 0));
}

TEST(ScopedWinHandleTest, OwnsAndReleases)
{
    {
        win32::ScopedWinHandle empty;
        EXPECT_FALSE(empty.Valid());
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        win32::ScopedWinHandle owner(fds[0]);
        EXPECT_TRUE(owner.Valid());
        owner.Reset(fds[1]);
        EXPECT_FALSE(fdOpen(fds[0]));
        const int released = owner.Release();
        EXPECT_EQ(released, fds[1]);
        EXPECT_FALSE(owner.Valid());
    }
    EXPECT_TRUE(fdOpen(fds[1]));
    {
        win32::ScopedWinHandle owner;
        *&owner = fds[1];
        EXPECT_TRUE(owner.Valid());
    }
    EXPECT_FALSE(fdOpen(fds[1]));
}
