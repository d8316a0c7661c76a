// Ordered delivery on one worker thread with merging of adjacent KVM bursts.
#include "OrderedDispatcher_p.h"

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
    for (int i = 0; i < 1000; ++i)
        d->Push(0x10101, u"x");
    d.reset(); // joins the worker; queued packets are discarded
    SUCCEED();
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
