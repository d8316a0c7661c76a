// Ordered delivery on one worker thread with merging of adjacent KVM bursts.
#include "OrderedDispatcher_p.h"

#include <devtest/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>
#include <mutex>
#include <vector>

using namespace plexa::protocol;
using namespace std::chrono_literals;

namespace {

struct FakeMsg {
    std::uint32_t code = 0;
    std::vector<std::u16string> entries;
};

constexpr std::uint32_t kKvm = 0x10601;

OrderedDispatcher<FakeMsg> *MakeDispatcher(std::size_t maxBytes = OrderedDispatcher<FakeMsg>::kDefaultMaxQueuedBytes)
{
    return new OrderedDispatcher<FakeMsg>(
        [](std::uint32_t code, const std::u16string &body) {
            auto m = std::make_shared<FakeMsg>();
            m->code = code;
            m->entries.push_back(body);
            return m;
        },
        [](const FakeMsg &m) { return m.code == kKvm; },
        [](FakeMsg &into, FakeMsg &from) {
            for (auto &e : from.entries)
                into.entries.push_back(std::move(e));
        },
        maxBytes);
}

} // namespace

TEST(OrderedDispatcher, BurstWhileReceiverIsBusyIsMergedAndOrderIsKept)
{
    std::unique_ptr<OrderedDispatcher<FakeMsg>> d(MakeDispatcher());
    std::mutex m;
    std::condition_variable cv;
    bool release = false, busy = false;
    std::vector<FakeMsg> got;
    const auto caller = std::this_thread::get_id();
    std::thread::id deliveryThread;
    d->SetDeliver([&](std::shared_ptr<FakeMsg> msg) {
        std::unique_lock<std::mutex> g(m);
        deliveryThread = std::this_thread::get_id();
        got.push_back(*msg);
        busy = true;
        cv.notify_all();
        if (got.size() == 1)
            cv.wait(g, [&] { return release; }); // the first call is slow
    });
    d->Push(kKvm, u"k0");
    {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, 10s, [&] { return busy; }));
    }
    // While the receiver is busy: three KVM actions, a window message, two more KVM.
    d->Push(kKvm, u"k1");
    d->Push(kKvm, u"k2");
    d->Push(kKvm, u"k3");
    d->Push(0x10201, u"open");
    d->Push(kKvm, u"k4");
    d->Push(kKvm, u"k5");
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    std::unique_lock<std::mutex> g(m);
    ASSERT_TRUE(cv.wait_for(g, 10s, [&] { return got.size() == 4; }));
    EXPECT_EQ(got[0].entries, (std::vector<std::u16string>{u"k0"}));
    EXPECT_EQ(got[1].entries, (std::vector<std::u16string>{u"k1", u"k2", u"k3"}));
    EXPECT_EQ(got[2].code, 0x10201u);
    EXPECT_EQ(got[3].entries, (std::vector<std::u16string>{u"k4", u"k5"}));
    EXPECT_NE(deliveryThread, caller);
}

TEST(OrderedDispatcher, NoReceiverDropsAndDestructionStopsPromptly)
{
    std::unique_ptr<OrderedDispatcher<FakeMsg>> d(MakeDispatcher());
    // No receiver yet: every packet is queued and then taken and dropped.
    int accepted = 0;
    for (int i = 0; i < 1000; ++i)
        accepted += d->Push(0x10101, u"dropped") ? 1 : 0;
    EXPECT_EQ(accepted, 1000);
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::u16string> got;
    bool hold = true;
    // The worker tells no one that it dropped them: its queue is watched.
    ASSERT_TRUE(devtest::WaitUntil([&] { return d->QueuedBytes() == 0; }, 10s))
        << "the worker never took the packets pushed without a receiver";
    // A receiver set now gets only what comes after it; the first delivery
    // holds the worker while more packets pile up behind it.
    d->SetDeliver([&](std::shared_ptr<FakeMsg> msg) {
        std::unique_lock<std::mutex> g(m);
        got.push_back(msg->entries.at(0));
        cv.notify_all();
        cv.wait(g, [&] { return !hold; });
    });
    ASSERT_TRUE(d->Push(0x10101, u"first"));
    {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, 10s, [&] { return !got.empty(); }));
    }
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(d->Push(0x10101, u"queued"));
    // Stopping while the receiver is busy and 1000 packets wait: the worker
    // ends after the call in hand instead of delivering the queue, and a
    // push after the stop is refused.
    std::thread stopper([&] { d->Stop(); });
    // Push returns false once Stop has begun; before that it queues one more.
    EXPECT_TRUE(devtest::WaitUntil([&] { return !d->Push(0x10101, u"late"); }, 10s))
        << "Push still queued packets after Stop began";
    {
        std::lock_guard<std::mutex> g(m);
        hold = false;
    }
    cv.notify_all();
    stopper.join();
    d.reset();
    std::lock_guard<std::mutex> g(m);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), u"first") << "a packet pushed before the receiver was set reached it";
    // At most the packet merged behind the one in hand when the stop came.
    EXPECT_LE(got.size(), 2u) << "the worker went on delivering the queue after the stop";
    EXPECT_EQ(std::count(got.begin(), got.end(), u"dropped"), 0);
}

// With a slow receiver the queue holds at most its bound: the pushing (network)
// thread waits, so it stops reading, and goes on once the receiver drains the
// queue; an interrupt (disconnect) ends the wait without queuing.
TEST(OrderedDispatcher, QueueIsBoundedInBytesAndPushWaitsWhenFull)
{
    const std::u16string body(1000, u'x'); // about 2 KB per packet
    std::unique_ptr<OrderedDispatcher<FakeMsg>> d(MakeDispatcher(20000));
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> delivered{0};
    d->SetDeliver([&](std::shared_ptr<FakeMsg>) {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return release; });
        ++delivered;
    });
    std::atomic<int> pushed{0};
    std::size_t peak = 0;
    std::thread network([&] {
        for (int i = 0; i < 100; ++i) {
            if (!d->Push(0x10101, body))
                break;
            ++pushed;
            peak = std::max(peak, d->QueuedBytes());
        }
    });
    std::this_thread::sleep_for(300ms);
    const int whileBlocked = pushed.load();
    EXPECT_LT(whileBlocked, 20) << "the network thread went on reading past the bound";
    EXPECT_LE(d->QueuedBytes(), 20000u);
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    network.join();
    EXPECT_EQ(pushed.load(), 100);
    EXPECT_LE(peak, 20000u);

    // A full queue and a disconnect: the waiting push gives up, nothing queued.
    std::unique_ptr<OrderedDispatcher<FakeMsg>> full(MakeDispatcher(5000));
    std::mutex m2;
    bool hold = true;
    std::condition_variable cv2;
    full->SetDeliver([&](std::shared_ptr<FakeMsg>) {
        std::unique_lock<std::mutex> g(m2);
        cv2.wait(g, [&] { return !hold; });
    });
    std::atomic<bool> gaveUp{false};
    std::thread blocked([&] {
        for (int i = 0; i < 10; ++i)
            if (!full->Push(0x10101, body)) {
                gaveUp = true;
                return;
            }
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(gaveUp.load());
    full->Interrupt();
    blocked.join();
    EXPECT_TRUE(gaveUp.load());
    {
        std::lock_guard<std::mutex> g(m2);
        hold = false;
    }
    cv2.notify_all();
}
