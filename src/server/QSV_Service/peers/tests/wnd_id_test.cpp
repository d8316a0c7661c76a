// Window-id pools: ranges, wrap-around, raising, skipping ids still held
// after a wrap, and uniqueness under concurrent callers.
#include "wnd_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

using namespace qsv;

TEST(WndIdPools, RangesWrapAroundAndRaise)
{
    struct Case {
        const char *pool;
        std::uint32_t lower, upper;
        std::vector<std::uint32_t> first; // first three of a fresh pool
        std::uint32_t last;               // the last id before the wrap
        std::uint32_t afterWrap;
    };
    const Case cases[] = {
        {"window", 0, 0x3FFFFFFF, {1, 2, 3}, 0x3FFFFFFE, 1},
        {"device window", 9999, 0x1FFFFF, {10000, 10001, 10002}, 0x1FFFFE, 10000},
        {"multi-device", 0xE00000, 0xEFFFFF, {0xE00001, 0xE00002, 0xE00003}, 0xEFFFFE, 0xE00001},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.pool);
        CWndIDPool pool(k.lower, k.upper);
        for (std::uint32_t expected : k.first)
            EXPECT_EQ(pool.AllocID(), expected);
        pool.SetCounterForTest(k.last - 1);
        EXPECT_EQ(pool.AllocID(), k.last);
        EXPECT_EQ(pool.AllocID(), k.afterWrap); // the upper bound itself is never returned
    }
    CWndIDPool pool(0, 0x3FFFFFFF);
    pool.SetCounterForTest(20);
    pool.RaiseTo(5); // lower: no change
    EXPECT_EQ(pool.AllocID(), 21u);
    pool.RaiseTo(500);
    EXPECT_EQ(pool.AllocID(), 501u);
}

TEST(WndIdPools, AfterAWrapIdsStillHeldAreSkipped)
{
    CWndIDPool pool(9999, 10010); // ids 10000 .. 10009
    std::set<std::uint32_t> held{10000, 10001, 10003};
    pool.SetInUseCheck([&](std::uint32_t id) { return held.count(id) != 0; });
    std::vector<std::uint32_t> got;
    for (int i = 0; i < 10; ++i)
        got.push_back(pool.AllocID()); // first round: handed out in order, no check
    EXPECT_EQ(got.front(), 10000u);
    EXPECT_EQ(got.back(), 10009u);
    EXPECT_EQ(pool.AllocID(), 10002u); // wrapped: 10000 and 10001 are held
    EXPECT_EQ(pool.AllocID(), 10004u);
    // Every id held: the pool still answers instead of spinning.
    for (std::uint32_t id = 10000; id < 10010; ++id)
        held.insert(id);
    const std::uint32_t id = pool.AllocID();
    EXPECT_GE(id, 10000u);
    EXPECT_LT(id, 10010u);
}

TEST(WndIdPools, ConcurrentCallersGetDistinctIds)
{
    auto &pool = CWndIDGenerator::GetInstance().MultiDevicePool();
    constexpr int kThreads = 8, kEach = 2000;
    std::vector<std::vector<std::uint32_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                got[t].push_back(pool.AllocID());
        });
    for (auto &t : threads)
        t.join();
    std::set<std::uint32_t> all;
    for (const auto &v : got) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())); // one caller's ids rise
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_GE(*all.begin(), 0xE00001u);
    EXPECT_LE(*all.rbegin(), 0xEFFFFEu);
}
