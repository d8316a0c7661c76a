// Window polling groups step through their signals on their timers (with a
// shortened second) and drop windows that have nothing left to alternate.
#include <QSV_ResourceRecords/PollingGroup.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

struct Fixture {
    std::map<std::wstring, std::shared_ptr<BASE_SIGNAL_RESOURCE>> signals;
    std::map<std::wstring, std::shared_ptr<SIGNALPOLL_RESOURCE>> polls;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::wstring> shown; // signal oid of every replace, in order
    bool finished = false;

    Fixture()
    {
        for (const wchar_t *id : {L"S", L"T", L"U"}) {
            auto s = std::make_shared<BASE_SIGNAL_RESOURCE>();
            s->oid = id;
            s->type = RT_SIGNAL;
            signals[id] = s;
        }
        auto poll = std::make_shared<SIGNALPOLL_RESOURCE>();
        poll->items = {{L"s", L"", 1}, {L"T", L"", 1}, {L"S", L"", 1}};
        polls[L"P"] = poll;
    }

    PollingHooks Hooks()
    {
        PollingHooks h;
        h.findSignal = [this](const std::wstring &id) { return signals.count(id) ? signals[id] : nullptr; };
        h.findSignalPoll = [this](const std::wstring &id) { return polls.count(id) ? polls[id] : nullptr; };
        h.registryHas = [](const std::wstring &key) { return key == L"W-99"; };
        h.replace = [this](const std::wstring &, const std::list<INNER_REPLACED_WND_PARAM> &params) {
            std::lock_guard<std::mutex> g(m);
            for (const auto &p : params)
                shown.push_back(p.spathroad.front().src.oid);
            cv.notify_all();
        };
        h.finished = [this] {
            std::lock_guard<std::mutex> g(m);
            finished = true;
            cv.notify_all();
        };
        return h;
    }
};

TVK_WINDOW PollingWindow(uint32_t handle, std::list<WND_POLLING_INFO> info)
{
    TVK_WINDOW w;
    w.handle = handle;
    w.type = WT_DSP;
    w.pollingWndInfo = std::move(info);
    return w;
}

} // namespace

TEST(PollingGroup, StepsThroughSignalsOnItsTimer)
{
    CPollingResProcess::MillisecondsPerSecond = 5;
    Fixture f;
    CPollingResProcess group(L"W", f.Hooks());
    // Pre-signal S for 1 "second", then the list S, T, S whose first S is skipped.
    TVK_WINDOW w = PollingWindow(1, {{L"S", L"1", L"P"}});
    ASSERT_EQ(group.AddPollingWindow(&w), 1);
    ASSERT_EQ(group.TaskCount(), 1u);
    group.Start(false);
    EXPECT_EQ(group.Period(), 1u);

    std::unique_lock<std::mutex> lock(f.m);
    ASSERT_TRUE(f.cv.wait_for(lock, std::chrono::seconds(10), [&] { return f.shown.size() >= 6; }));
    // Entries S (pre), T, S in turn, wrapping round.
    std::vector<std::wstring> first(f.shown.begin(), f.shown.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::wstring>{L"S", L"T", L"S", L"S", L"T", L"S"}));
    lock.unlock();
    group.StopPolling();
    CPollingResProcess::MillisecondsPerSecond = 1000;
}

TEST(PollingGroup, AddingFollowsTheRegistryAndResourceRules)
{
    Fixture f;
    CPollingResProcess group(L"W", f.Hooks());
    EXPECT_EQ(group.AddPollingWindow(nullptr), 0);
    TVK_WINDOW known = PollingWindow(99, {{L"S", L"1", L""}});
    EXPECT_EQ(group.AddPollingWindow(&known), 0); // key already polled
    TVK_WINDOW missing = PollingWindow(2, {{L"NOPE", L"1", L""}});
    EXPECT_EQ(group.AddPollingWindow(&missing), 1);
    TVK_WINDOW noList = PollingWindow(3, {{L"", L"", L"NOLIST"}});
    EXPECT_EQ(group.AddPollingWindow(&noList), 1);
    EXPECT_EQ(group.TaskCount(), 0u);
}

TEST(PollingGroup, SingleEntryTaskIsDroppedAndGroupFinishes)
{
    CPollingResProcess::MillisecondsPerSecond = 5;
    Fixture f;
    auto group = std::make_unique<CPollingResProcess>(L"W", f.Hooks());
    TVK_WINDOW w = PollingWindow(4, {{L"S", L"1", L""}});
    ASSERT_EQ(group->AddPollingWindow(&w), 1);
    group->Start(false);
    std::unique_lock<std::mutex> lock(f.m);
    ASSERT_TRUE(f.cv.wait_for(lock, std::chrono::seconds(10), [&] { return f.finished; }));
    EXPECT_TRUE(f.shown.empty());
    lock.unlock();
    EXPECT_EQ(group->TaskCount(), 0u);
    group.reset();
    CPollingResProcess::MillisecondsPerSecond = 1000;
}

TEST(PollingGroup, NonNumericTimeLeavesNoTimer)
{
    Fixture f;
    CPollingResProcess group(L"W", f.Hooks());
    TVK_WINDOW w = PollingWindow(5, {{L"S", L"x", L""}, {L"T", L"0", L""}});
    ASSERT_EQ(group.AddPollingWindow(&w), 1);
    group.Start(false);
    EXPECT_EQ(group.Period(), 0u);
}
