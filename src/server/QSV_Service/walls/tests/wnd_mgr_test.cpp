// The window list of a wall: stacking order, the lookups, the style change
// that raises a window and consistency under concurrent readers and a
// writer.
#include "wall_env.h"
#include "wnd_id.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qsv;
using namespace walltest;

namespace {

// An empty hopId leaves the routing list empty, so the node reaches its destination without a
// device in between.
WND_SPATH_NODE Node(const std::wstring &destId, uint32_t port, const std::wstring &hopId = L"")
{
    WND_SPATH_NODE n;
    n.dest.oid = destId;
    n.dest.channel = port;
    if (!hopId.empty()) {
        WND_SPATH_ROUTE hop;
        hop.oid = hopId;
        n.routing.push_back(hop);
    }
    return n;
}

// Handles from the bottom of the stacking order to the top: the last entry is the window in front.
std::vector<uint32_t> Order(const CWallWndMgr &m)
{
    std::vector<uint32_t> out;
    for (const auto &w : m.Windows())
        out.push_back(w->handle);
    return out;
}

// Window a is reached through a matrix hop and b directly, so the lookups can tell a road's
// destination from a device it only passes.
TEST(WallWndMgr, WindowsGoOnTopAndAreFoundByEveryKey)
{
    CWallWndMgr m;
    std::unique_lock lock(m.Lock());
    EXPECT_EQ(m.FindWnd(1), nullptr);
    EXPECT_EQ(m.RemoveWnd(1), nullptr);
    auto a = Window(1, WT_DSP, {0, 0, 100, 100});
    a->deviceWndId = 10001;
    a->spathroad = {Node(L"P1", 3, L"MATRIX|M1")};
    auto b = Window(2, WT_DNP, {500, 500, 100, 100});
    b->deviceWndId = 10002;
    b->spathroad = {Node(L"P2", 4)};
    m.AddWnd(a);
    // The null entry is dropped, not stored: the order below holds just 1 and 2.
    m.AddWnds({b, nullptr});
    EXPECT_EQ(Order(m), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(m.FindWnd(2), b);
    EXPECT_EQ(m.FindWndByProcWndId(10001), a);
    EXPECT_EQ(m.FindWndByEndpoint(L"P1", 3, WT_DSP), a);
    // Port -1 matches whatever port the window uses; a given port must be equal, and the type must
    // match as well.
    EXPECT_EQ(m.FindWndByEndpoint(L"P1", -1, WT_DSP), a);
    EXPECT_EQ(m.FindWndByEndpoint(L"P1", 4, WT_DSP), nullptr);
    EXPECT_EQ(m.FindWndByEndpoint(L"P1", 3, WT_DNP), nullptr);
    // MATRIX|M1 appears only as a routing hop of a, so this lookup has to search the hops too.
    EXPECT_EQ(m.FindWndByDevice(L"MATRIX|M1", WT_DSP), a);
    std::set<uint32_t> inRegion;
    // The region spans 400 to 700 on both axes. It meets b at 500 to 600 but not a, which ends at
    // 100.
    m.SelectWndsOverlapping({TVK_RECT{400, 400, 300, 300}}, false, 2, inRegion);
    EXPECT_EQ(inRegion, (std::set<uint32_t>{2}));
    EXPECT_EQ(m.CountWndsOfTypes({WT_DSP, WT_LNP}), 1u);
    EXPECT_EQ(m.RemoveWndByProcWndId(10001), a);
    EXPECT_EQ(Order(m), (std::vector<uint32_t>{2}));
    EXPECT_EQ(m.RemoveWnd(77), nullptr);
    EXPECT_EQ(m.Count(), 1u);
}

TEST(WallWndMgr, AGroupIsListedOnceWithItsRectangle)
{
    CWallWndMgr m;
    auto group = std::make_shared<SubWndInfo>();
    // The group's rectangle encloses its members: 8 + 502 = 510 is where the second begins, and
    // 510 + 502 = 1012 = 8 + 1004.
    group->rect = {8, 0, 1004, 100};
    group->members = {5, 6};
    auto a = Window(5, WT_DSP, {8, 0, 502, 100});
    auto b = Window(6, WT_DSP, {510, 0, 502, 100});
    a->subWndInfo = b->subWndInfo = group;
    m.AddWnds({a, b});
    std::list<TVK_WINDOW> listed;
    m.ListWnds(listed, 2, true);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().handle, 5u);
    EXPECT_EQ(listed.front().rect, group->rect);
    // The list still holds the entry of the first call. Two entries, not three, show that a call
    // replaces the old content.
    m.ListWnds(listed, 2, false);
    EXPECT_EQ(listed.size(), 2u);
}

TEST(WallWndMgr, StyleWithOnTopBitRaisesTheWindowAndIsBroadcastAtOnce)
{
    MessageCapture capture;
    CWall wall(nullptr, nullptr);
    wall.Init(Wall(L"W", 1, 1));
    auto a = Window(1, WT_DSP, {0, 0, 10, 10});
    a->deviceWndId = 10001;
    a->style = 0x21;
    auto b = Window(2, WT_DSP, {0, 0, 10, 10});
    // This lock is held to the end of the test, so the messages taken below were sent without
    // waiting for its release.
    std::unique_lock lock(wall.WndMgr().Lock());
    wall.WndMgr().AddWnds({a, b});
    // The window is named by its device id, while the message carries handle 1. Only bits in the
    // mask change: 0x21 with 0x80 set gives 0xA1, and clearing 0x20 next gives 0x81.
    EXPECT_TRUE(wall.ChangeWndStyle(10001, 0x80, 0x80));
    EXPECT_EQ(Order(wall.WndMgr()), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(a->style, 0xA1u);
    EXPECT_TRUE(wall.ChangeWndStyle(10001, 0, 0x20)); // no 0x80: stays where it is
    EXPECT_EQ(a->style, 0x81u);
    // An unknown device id fails and sends nothing, which is why just two messages are counted.
    EXPECT_FALSE(wall.ChangeWndStyle(4242, 0x80, 0x80));
    auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 2u);
    auto *style = dynamic_cast<MSG_CHANGE_WND_STYLE *>(msgs[0].get());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->oid, L"W");
    EXPECT_EQ(style->handle, 1u);
    EXPECT_EQ(style->style, 0xA1u);
    EXPECT_EQ(style->mask, 0x80u);
}

TEST(WallWndMgr, SelectionsForModesAndUsers)
{
    CWallWndMgr m;
    auto lnp = Window(1, WT_LNP, {0, 0, 1000, 1000});
    lnp->mode = L"M1";
    auto dsp = Window(2, WT_DSP, {0, 0, 500, 500});
    dsp->user = L"me";
    auto preview = Window(3, WT_DVP, {0, 0, 10, 10});
    preview->ModePreviewWinType = true;
    auto marked = Window(4, WT_DSP, {});
    marked->createFlags[1] = 1;
    auto desk = Window(5, WT_DNP, {0, 0, 2000, 2000});
    desk->WallDesktopmode = 1;
    desk->mode = L"M1";
    m.AddWnds({lnp, dsp, preview, marked, desk});

    std::set<uint32_t> out;
    // The desktop window 5 is left out here although its type is not excluded.
    m.SelectWndsNotOfTypes({WT_LSP}, 0, out, false); // WT_LNP counts as WT_LSP
    EXPECT_EQ(out, (std::set<uint32_t>{2, 3, 4}));
    out.clear();
    m.SelectWndsNotOfTypes({}, 2, out, true);
    EXPECT_EQ(out, (std::set<uint32_t>{3}));

    out.clear();
    // Window 2 covers the rectangle but lacks mode M1, so it stays out; preview 3 is taken
    // although it does not cover it. The returned window is the topmost one taken: 5 here, 3 in
    // the next call.
    EXPECT_EQ(m.SelectWndsAroundRect({L"M1"}, {10, 10, 100, 100}, 2, out, false), desk);
    EXPECT_EQ(out, (std::set<uint32_t>{1, 3, 5}));
    out.clear();
    EXPECT_EQ(m.SelectWndsAroundRect({L"M1"}, {10, 10, 100, 100}, 0, out, false), preview);
    EXPECT_EQ(out, (std::set<uint32_t>{1, 3}));

    std::list<WndPtr> listed;
    const std::set<uint32_t> excluded{5};
    // The user's own window 2 comes last. Window 4, with its create flag set, is missing although
    // only 5 is excluded.
    m.ListWndsUserLast(L"me", listed, &excluded);
    std::vector<uint32_t> order;
    for (auto &w : listed)
        order.push_back(w->handle);
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 1, 2}));
}

TEST(WallWndMgr, ReadersSeeAConsistentListWhileAWriterChangesIt)
{
    CWallWndMgr m;
    for (uint32_t i = 0; i < 50; ++i)
        m.AddWnd(Window(i, WT_DSP, {}));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                // One shared lock spans the walk and the count, so both describe the same state of
                // the list.
                std::shared_lock lock(m.Lock());
                // The writer always moves one window to the top: the count
                // never changes and every id is present exactly once.
                std::set<uint32_t> ids;
                for (const auto &w : m.Windows())
                    ids.insert(w->handle);
                // The set merges duplicates, so 50 ids together with a count of 50 mean that no
                // window is missing or doubled.
                if (ids.size() != 50 || m.Count() != 50)
                    ++bad;
            }
        });
    // The lock is taken anew for each move, which lets readers in between; 5000 moves raise each
    // of the 50 windows 100 times.
    for (int i = 0; i < 5000; ++i) {
        std::unique_lock lock(m.Lock());
        m.BringToTop(static_cast<uint32_t>(i % 50));
    }
    // Readers loop until this is set, so it must come before the joins or they would never return.
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}


} // namespace
