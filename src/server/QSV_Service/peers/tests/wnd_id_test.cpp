// Window-id pools: ranges, wrap-around, raising, ids given back and held,
// skipping ids still held after a wrap, and uniqueness under concurrent
// callers.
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
        // Without recycling, so that the counter's own order shows.
        CWndIDPool pool(k.lower, k.upper, false);
        for (std::uint32_t expected : k.first)
            EXPECT_EQ(pool.AllocID(), expected);
        for (std::uint32_t id : k.first)
            pool.Release(id); // no longer held: the wrap may hand them out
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

// An id held from elsewhere ahead of the counter (a window a client opened
// under an id of its choice) is never handed out to another window, wrap or
// no wrap; given back, the counter may reach it again later.
TEST(WndIdPools, AnIdHeldAheadOfTheCounterIsSkipped)
{
    CWndIDPool pool(0, 0x3FFFFFFF, false);
    pool.SetCounterForTest(20);
    pool.Hold(22);
    pool.Hold(23);
    EXPECT_EQ(pool.AllocID(), 21u);
    EXPECT_EQ(pool.AllocID(), 24u);
    pool.Release(22);
    pool.Release(23);
    pool.SetCounterForTest(21);
    EXPECT_EQ(pool.AllocID(), 22u);
}

TEST(WndIdPools, AfterAWrapIdsStillHeldAreSkipped)
{
    CWndIDPool pool(9999, 10010); // ids 10000 .. 10009
    std::vector<std::uint32_t> got;
    for (int i = 0; i < 10; ++i)
        got.push_back(pool.AllocID()); // first round: handed out in order
    EXPECT_EQ(got.front(), 10000u);
    EXPECT_EQ(got.back(), 10009u);
    // Everything but 10000, 10001 and 10003 goes back without recycling
    // (so the counter's order shows), then the pool wraps.
    CWndIDPool plain(9999, 10010, false);
    for (int i = 0; i < 10; ++i)
        plain.AllocID();
    for (std::uint32_t id : {10002u, 10004u, 10005u, 10006u, 10007u, 10008u, 10009u})
        plain.Release(id);
    EXPECT_EQ(plain.AllocID(), 10002u); // wrapped: 10000 and 10001 are held
    EXPECT_EQ(plain.AllocID(), 10004u);
    // Every id held: the pool still answers instead of spinning.
    for (int i = 0; i < 5; ++i)
        plain.AllocID();
    const std::uint32_t id = plain.AllocID();
    EXPECT_GE(id, 10000u);
    EXPECT_LT(id, 10010u);
}

TEST(WndIdPools, IdsGivenBackComeAgainLowestFirst)
{
    CWndIDPool pool(9999, 0x1FFFFF);
    for (std::uint32_t expected = 10000; expected < 10005; ++expected)
        ASSERT_EQ(pool.AllocID(), expected);
    pool.Release(10003);
    pool.Release(10001);
    pool.Release(10001); // not held any more: ignored
    pool.Release(77);    // never handed out: ignored
    EXPECT_FALSE(pool.IsHeld(10001));
    EXPECT_EQ(pool.AllocID(), 10001u);
    EXPECT_EQ(pool.AllocID(), 10003u);
    EXPECT_EQ(pool.AllocID(), 10005u);
    EXPECT_EQ(pool.HeldCount(), 6u);

    // An id held twice (a successor took it before the old window left) is
    // free after both gave it back.
    pool.Hold(10002);
    pool.Release(10002);
    EXPECT_TRUE(pool.IsHeld(10002));
    EXPECT_NE(pool.AllocID(), 10002u);
    pool.Release(10002);
    EXPECT_EQ(pool.AllocID(), 10002u);

    // An id restored from elsewhere is held: not handed out again, even
    // after it went back once.
    pool.Release(10004);
    pool.Hold(10004);
    EXPECT_NE(pool.AllocID(), 10004u);
    pool.Hold(5); // outside the range
    EXPECT_FALSE(pool.IsHeld(5));

    // Window handles are not handed out again before the counter wraps.
    CWndIDPool handles(0, 0x3FFFFFFF, false);
    EXPECT_EQ(handles.AllocID(), 1u);
    handles.Release(1);
    EXPECT_FALSE(handles.IsHeld(1));
    EXPECT_EQ(handles.AllocID(), 2u);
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
