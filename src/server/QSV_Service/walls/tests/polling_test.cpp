// Window polling driven by a hand-advanced clock: the dwell times of a
// group, a dwell of 0, stopping windows and groups, moving a key to another
// group, and that every switch runs on the polling worker, never on the
// thread whose timer expired.
#include "manual_clock.h"
#include "wall_wnd_polling.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>
#include <vector>

using namespace qsv;
using walltest::ManualClock;

namespace {

struct Switch {
    std::thread::id thread;
    std::list<INNER_REPLACED_WND_PARAM> params;
};

class Polling : public ::testing::Test {
protected:
    void SetUp() override
    {
        polling.SetClock(&clock);
        polling.StartWorker();
    }
    void TearDown() override
    {
        polling.StopAllWndPolling();
        polling.Stop();
    }
    PollingHooks Hooks()
    {
        PollingHooks h;
        h.findSignal = [](const std::wstring &oid) {
            auto s = std::make_shared<BASE_SIGNAL_RESOURCE>();
            s->oid = oid;
            return s;
        };
        h.findSignalPoll = [this](const std::wstring &oid) -> std::shared_ptr<SIGNALPOLL_RESOURCE> {
            auto it = polls.find(oid);
            return it == polls.end() ? nullptr : it->second;
        };
        h.replace = [this](const std::wstring &, const std::list<INNER_REPLACED_WND_PARAM> &params) {
            std::lock_guard lock(m_lock);
            switches.push_back({std::this_thread::get_id(), params});
            m_cv.notify_all();
        };
        return h;
    }
    void Poll(const std::wstring &id, std::list<SIGNALPOLL_ITEM> items)
    {
        auto p = std::make_shared<SIGNALPOLL_RESOURCE>();
        p->oid = id;
        p->items = std::move(items);
        polls[id] = p;
    }
    static TVK_WINDOW Wnd(uint32_t handle, const std::wstring &poll)
    {
        TVK_WINDOW w;
        w.handle = handle;
        w.type = WT_DSP;
        WND_POLLING_INFO info;
        info.polingID = poll;
        w.pollingWndInfo.push_back(info);
        return w;
    }
    std::shared_ptr<CPollingResProcess> Group(std::vector<TVK_WINDOW> windows)
    {
        auto g = polling.NewGroup(L"W", Hooks());
        for (auto &w : windows)
            EXPECT_EQ(g->AddPollingWindow(&w), 1);
        return g;
    }
    // Waits until `n` switches happened (or a second passed).
    size_t WaitSwitches(size_t n)
    {
        std::unique_lock lock(m_lock);
        m_cv.wait_for(lock, std::chrono::seconds(2), [&] { return switches.size() >= n; });
        return switches.size();
    }
    // The signals of the last switch, by window.
    std::map<int32_t, std::wstring> LastSignals()
    {
        std::lock_guard lock(m_lock);
        std::map<int32_t, std::wstring> out;
        for (const auto &p : switches.back().params)
            out[p.handle] = p.spathroad.front().src.oid;
        return out;
    }
    // Lets the worker finish what it was woken for.
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

    CWallWndPolling polling;
    ManualClock clock;
    std::map<std::wstring, std::shared_ptr<SIGNALPOLL_RESOURCE>> polls;
    std::vector<Switch> switches;

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
};

TEST_F(Polling, EachSignalStaysItsOwnTimeOnTheWorkerThread)
{
    Poll(L"P", {{L"A", L"", 3}, {L"B", L"", 5}, {L"C", L"", 7}});
    auto g = Group({Wnd(1, L"P")});
    polling.StartWndPolling(g, false);
    // The first item is next: the window shows the last, for its time.
    EXPECT_EQ(clock.NextIn(), 7000);
    clock.Advance(6999);
    Settle();
    EXPECT_EQ(switches.size(), 0u);
    clock.Advance(1);
    ASSERT_EQ(WaitSwitches(1), 1u);
    EXPECT_EQ(LastSignals(), (std::map<int32_t, std::wstring>{{1, L"A"}}));
    EXPECT_NE(switches.back().thread, std::this_thread::get_id());
    EXPECT_EQ(clock.WaitNextIn(3000), 3000); // armed by the worker after the switch
    clock.Advance(3000);
    ASSERT_EQ(WaitSwitches(2), 2u);
    EXPECT_EQ(LastSignals(), (std::map<int32_t, std::wstring>{{1, L"B"}}));
    EXPECT_EQ(clock.WaitNextIn(5000), 5000);
    // Skipping the first: the first item's time, then the second item.
    auto skipping = Group({Wnd(2, L"P")});
    polling.StartWndPolling(skipping, true);
    EXPECT_EQ(skipping->Period(), 3u);
}

TEST_F(Polling, ADwellOfZeroLeavesTheWindowOnItsSignal)
{
    Poll(L"P", {{L"A", L"", 4}, {L"B", L"", 0}});
    auto g = Group({Wnd(1, L"P")});
    polling.StartWndPolling(g, false);
    EXPECT_EQ(clock.NextIn(), -1);
    clock.Advance(100000);
    Settle();
    EXPECT_TRUE(switches.empty());
}

TEST_F(Polling, StoppingOneWindowOfTwoLeavesTheOtherPolling)
{
    Poll(L"P", {{L"A", L"", 2}, {L"B", L"", 2}});
    auto g = Group({Wnd(1, L"P"), Wnd(2, L"P")});
    polling.StartWndPolling(g, false);
    EXPECT_EQ(polling.RegisteredKeys(), 2u);
    polling.StopWndPolling(L"W-1");
    std::shared_ptr<CPollingResProcess> found;
    EXPECT_FALSE(polling.FindWndPolling(L"W-1", found));
    ASSERT_TRUE(polling.FindWndPolling(L"W-2", found));
    EXPECT_EQ(found, g);
    clock.Advance(2000);
    ASSERT_EQ(WaitSwitches(1), 1u);
    EXPECT_EQ(LastSignals(), (std::map<int32_t, std::wstring>{{2, L"A"}}));
    // The last window stops: the group is dropped and switches no more.
    polling.StopWndPolling(L"W-2");
    EXPECT_EQ(polling.RegisteredKeys(), 0u);
    clock.Advance(2000);
    Settle();
    EXPECT_EQ(switches.size(), 1u);
}

TEST_F(Polling, AKeyStartedInAnotherGroupMovesThere)
{
    Poll(L"P", {{L"A", L"", 2}, {L"B", L"", 2}});
    Poll(L"Q", {{L"X", L"", 9}, {L"Y", L"", 9}});
    auto first = Group({Wnd(1, L"P")});
    polling.StartWndPolling(first, false);
    auto second = Group({Wnd(1, L"Q")});
    polling.StartWndPolling(second, false);
    std::shared_ptr<CPollingResProcess> found;
    ASSERT_TRUE(polling.FindWndPolling(L"W-1", found));
    EXPECT_EQ(found, second);
    EXPECT_EQ(first->TaskCount(), 0u);
    clock.Advance(2000); // the first group's timer: it has no window left
    Settle();
    EXPECT_TRUE(switches.empty());
    clock.Advance(7000);
    ASSERT_EQ(WaitSwitches(1), 1u);
    EXPECT_EQ(LastSignals(), (std::map<int32_t, std::wstring>{{1, L"X"}}));
}

TEST_F(Polling, StopAllStopsAGroupOfThreeWindowsOnce)
{
    Poll(L"P", {{L"A", L"", 2}, {L"B", L"", 2}});
    auto g = Group({Wnd(1, L"P"), Wnd(2, L"P"), Wnd(3, L"P")});
    polling.StartWndPolling(g, false);
    EXPECT_EQ(polling.RegisteredKeys(), 3u);
    polling.StopAllWndPolling();
    EXPECT_EQ(polling.RegisteredKeys(), 0u);
    EXPECT_EQ(g->TaskCount(), 0u);
    EXPECT_EQ(clock.NextIn(), -1);
    clock.Advance(10000);
    Settle();
    EXPECT_TRUE(switches.empty());
}

TEST_F(Polling, AnExpiryOfAGroupFreedMeanwhileIsDropped)
{
    Poll(L"P", {{L"A", L"", 2}, {L"B", L"", 2}});
    auto g = Group({Wnd(1, L"P")});
    std::weak_ptr<CPollingResProcess> weak = g;
    polling.StartWndPolling(g, false);
    polling.StopAllWndPolling();
    g.reset();
    EXPECT_TRUE(weak.expired());
    polling.OnGroupTimer(weak); // a late expiry: nothing to step
    Settle();
    EXPECT_TRUE(switches.empty());
}

} // namespace
