// SQLite's per-thread kept memory: sizes and alignment of every class, the
// reuse and its bound, growth that keeps the bytes, frees on other threads
// and at a thread's end, and the wrapper handing it to SQLite before the
// first connection. Only this program's tests run in its process, and none
// starts SQLite except through the wrapper.
#include "../src/ThreadMemory_p.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace mem = plexa::sqlite_memory;

namespace {

TEST(ThreadMemory, EveryRequestGetsAtLeastItsBytesAlignedAndWritable)
{
    const int sizes[] = {0, 1, 8, 31, 32, 33, 100, 1023, 1024, 1025, 4095, 4096, 6000, 8191, 8192, 8193, 100000};
    for (const int n : sizes) {
        void *p = mem::Alloc(n);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << n;
        EXPECT_GE(mem::Size(p), n) << n;
        EXPECT_EQ(mem::Size(p), mem::Roundup(n)) << n;
        std::memset(p, 0xA5, std::size_t(mem::Size(p)));
        mem::Free(p);
    }
    mem::Free(nullptr);
    EXPECT_EQ(mem::Size(nullptr), 0);
}

TEST(ThreadMemory, AFreedBlockIsTakenAgainAndTheKeptBytesAreBounded)
{
    mem::ReleaseKept();
    void *p = mem::Alloc(200);
    mem::Free(p);
    EXPECT_EQ(mem::KeptBlocks(), 1u);
    void *again = mem::Alloc(250); // the same class: the kept block
    EXPECT_EQ(again, p);
    EXPECT_EQ(mem::KeptBlocks(), 0u);
    mem::Free(again);

    // Far more blocks of one class than the bound: the rest go to the heap.
    mem::ReleaseKept();
    std::vector<void *> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back(mem::Alloc(1000));
    for (void *q : many)
        mem::Free(q);
    EXPECT_EQ(mem::KeptBlocks(), mem::kKeepBytes / std::size_t(mem::Roundup(1000)));
    // Blocks above the largest class are never kept.
    mem::ReleaseKept();
    mem::Free(mem::Alloc(mem::kLargestClass + 1));
    EXPECT_EQ(mem::KeptBlocks(), 0u);
}

TEST(ThreadMemory, GrowthKeepsTheBytesAndAShrinkKeepsTheBlock)
{
    auto *p = static_cast<unsigned char *>(mem::Alloc(40));
    for (int i = 0; i < 40; ++i)
        p[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(mem::Realloc(p, 30), p);
    auto *q = static_cast<unsigned char *>(mem::Realloc(p, 20000));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(q[i], i);
    auto *r = static_cast<unsigned char *>(mem::Realloc(q, 100));
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(r[i], i);
    mem::Free(r);
    void *fresh = mem::Realloc(nullptr, 64);
    EXPECT_GE(mem::Size(fresh), 64);
    mem::Free(fresh);
}

// A thread-local whose end frees blocks after the cache has ended: those
// blocks go to the heap, and the cache is not brought back.
struct FreesAtExit {
    std::vector<void *> blocks;
    std::size_t *keptAfter = nullptr;
    ~FreesAtExit()
    {
        for (void *p : blocks)
            mem::Free(p);
        if (keptAfter)
            *keptAfter = mem::KeptBlocks();
    }
};
thread_local FreesAtExit t_late;

TEST(ThreadMemory, BlocksFreedOnOtherThreadsAndAtAThreadsEndAreSafe)
{
    std::vector<void *> fromHere;
    for (int i = 0; i < 50; ++i)
        fromHere.push_back(mem::Alloc(64 + i * 64));
    std::size_t keptThere = 0, keptAfterEnd = 99;
    std::thread other([&] {
        t_late.keptAfter = &keptAfterEnd; // constructed before the cache: ends after it
        for (void *p : fromHere)
            mem::Free(p);
        keptThere = mem::KeptBlocks();
        for (int i = 0; i < 20; ++i)
            t_late.blocks.push_back(mem::Alloc(100));
    });
    other.join();
    EXPECT_GT(keptThere, 0u);
    EXPECT_EQ(keptAfterEnd, 0u);
}

// The wrapper gives SQLite this memory before its first connection: a block
// from SQLite's own allocator has the size of its class.
TEST(ThreadMemory, SqliteTakesItsMemoryFromTheThreadsKeptBlocks)
{
    std::string pattern = (fs::temp_directory_path() / "plexa_sqlite_mem_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    {
        CppSQLite3DB db;
        db.open((dir / "m.db").string().c_str());
        db.execDML("CREATE TABLE t (a TEXT);");
        db.execDML("INSERT INTO t VALUES ('x');");
        EXPECT_EQ(db.execScalar("SELECT count(*) FROM t;"), 1);
        for (const int n : {33, 200, 1500, 5000}) {
            void *p = sqlite3_malloc(n);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(sqlite3_msize(p), sqlite3_uint64(mem::Roundup(n))) << n;
            sqlite3_free(p);
        }
    }
    fs::remove_all(dir);
}

} // namespace
