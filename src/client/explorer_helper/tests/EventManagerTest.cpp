// The event bus: delivery order, targets, blocking, failing listeners, and the
// nested raise that must not deadlock while another thread waits to register.
#include <QCL_PlexaExplorerHelper/EventManager.h>

#include "Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr GUID kEventA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kEventB = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
constexpr GUID kListener1 = {0xAAAA0001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr GUID kListener2 = {0xAAAA0002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
constexpr GUID kNil = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Each listener appends its name (the context) to the trace in `in`.
using Trace = std::vector<std::string>;
void Record(MONITOR_EVENT *e, void *context)
{
    static_cast<Trace *>(e->in)->push_back(static_cast<const char *>(context));
}
// Several distinct functions, so several distinct callback addresses.
template <int N> void Listener(MONITOR_EVENT *e, void *context) { Record(e, context); }
void Thrower(MONITOR_EVENT *e, void *context)
{
    Record(e, context);
    throw std::runtime_error("listener failed");
}

class EventBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitEventManager();
        EnableEventManager(0);
        UnInitEventManager();
    }
    void TearDown() override
    {
        EnableEventManager(0);
        UnInitEventManager();
    }
    Trace Raise(const GUID &event, const GUID *target = nullptr)
    {
        Trace trace;
        MONITOR_EVENT e;
        e.event = &event;
        e.target = target;
        e.in = &trace;
        EXPECT_EQ(InvokeTVKEvent(&e), 0);
        return trace;
    }
};

TEST_F(EventBus, ListenersRunInCallbackAddressOrderOnce)
{
    MONITOR_CALLBACK cbs[] = {&Listener<1>, &Listener<2>, &Listener<3>};
    const char *names[] = {"one", "two", "three"};
    // Registered in reverse; delivered by address.
    for (int i = 2; i >= 0; --i)
        ASSERT_EQ(RegisterMonitorEvent(&kEventA, nullptr, cbs[i], (void *)names[i]), 0);
    // A second registration of a callback keeps the first context.
    EXPECT_EQ(RegisterMonitorEvent(&kEventA, nullptr, cbs[0], (void *)"again"), 0);
    std::vector<std::pair<std::uintptr_t, std::string>> byAddress;
    for (int i = 0; i < 3; ++i)
        byAddress.push_back({reinterpret_cast<std::uintptr_t>(cbs[i]), names[i]});
    std::sort(byAddress.begin(), byAddress.end());
    Trace expected;
    for (auto &p : byAddress)
        expected.push_back(p.second);
    EXPECT_EQ(Raise(kEventA), expected);
    EXPECT_TRUE(Raise(kEventB).empty());
}

TEST_F(EventBus, TargetsSelectListeners)
{
    ASSERT_EQ(RegisterMonitorEvent(&kEventA, &kListener1, &Listener<1>, (void *)"l1"), 0);
    ASSERT_EQ(RegisterMonitorEvent(&kEventA, &kListener2, &Listener<2>, (void *)"l2"), 0);
    ASSERT_EQ(RegisterMonitorEvent(&kEventA, nullptr, &Listener<3>, (void *)"any"), 0);
    EXPECT_EQ(Raise(kEventA, &kListener2), Trace{"l2"});
    EXPECT_EQ(Raise(kEventA, &kNil).size(), 3u);
    EXPECT_EQ(Raise(kEventA).size(), 3u);
}

TEST_F(EventBus, BlockingRemovingAndNilEvents)
{
    ASSERT_EQ(RegisterMonitorEvent(&kEventA, nullptr, &Listener<1>, (void *)"a"), 0);
    EnableEventManager(1);
    Trace t;
    MONITOR_EVENT e;
    e.event = &kEventA;
    e.in = &t;
    EXPECT_EQ(InvokeTVKEvent(&e), -1);
    EXPECT_EQ(RegisterMonitorEvent(&kEventB, nullptr, &Listener<1>, nullptr), -1);
    EXPECT_EQ(RemoveMonitorEvent(&kEventA, &Listener<1>), -1);
    EnableEventManager(256); // only the low byte counts: unblocked
    EXPECT_EQ(Raise(kEventA), Trace{"a"});

    EXPECT_EQ(RemoveMonitorEvent(&kEventA, &Listener<1>), 0);
    EXPECT_TRUE(Raise(kEventA).empty());
    EXPECT_EQ(RemoveMonitorEvent(&kEventA, &Listener<1>), 0);  // the entry stays
    EXPECT_EQ(RemoveMonitorEvent(&kEventB, &Listener<1>), -1); // never registered

    EXPECT_EQ(RegisterMonitorEvent(&kNil, nullptr, &Listener<1>, nullptr), -1);
    EXPECT_EQ(RegisterMonitorEvent(nullptr, nullptr, &Listener<1>, nullptr), -1);
    EXPECT_EQ(RegisterMonitorEvent(&kEventA, nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(Raise(kNil).empty());
    MONITOR_EVENT nullEvent;
    EXPECT_EQ(InvokeTVKEvent(&nullEvent), 0);
    EXPECT_EQ(InvokeTVKEvent(nullptr), -1);
}

TEST_F(EventBus, AThrowingListenerDoesNotStopTheOthers)
{
    ASSERT_EQ(RegisterMonitorEvent(&kEventA, nullptr, &Thrower, (void *)"thrower"), 0);
    ASSERT_EQ(RegisterMonitorEvent(&kEventA, nullptr, &Listener<1>, (void *)"a"), 0);
    ASSERT_EQ(RegisterMonitorEvent(&kEventA, nullptr, &Listener<2>, (void *)"b"), 0);
    EXPECT_EQ(Raise(kEventA).size(), 3u);
}

TEST_F(EventBus, InvokeWithInAndOut)
{
    ASSERT_EQ(RegisterMonitorEvent(
                  &kEventB, nullptr,
                  [](MONITOR_EVENT *e, void *) { *static_cast<int *>(e->out) = *static_cast<int *>(e->in) + 1; },
                  nullptr),
              0);
    int in = 41, out = 0;
    EXPECT_EQ(InvokeTVKEvent2(&kEventB, &in, &out), 0);
    EXPECT_EQ(out, 42);
}

// A listener waits for another thread that registers, then for one that
// raises, and raises itself: no lock of the bus is held across a listener,
// so each step ends at once (a bus that held its lock through the delivery
// left the registering thread waiting for the listener that waits for it).
std::atomic<int> g_nestedCalls{0};
std::atomic<bool> g_registered{false}, g_raisedElsewhere{false};
std::atomic<int> g_innerRegister{-2}, g_innerRemove{-2};
void Nested(MONITOR_EVENT *, void *) { ++g_nestedCalls; }
void Nested2(MONITOR_EVENT *, void *) { ++g_nestedCalls; }

using core_test::EndsWithin3s;

void Outer(MONITOR_EVENT *, void *)
{
    g_registered = EndsWithin3s([] { RegisterMonitorEvent(&kEventB, nullptr, &Nested2, nullptr); });
    g_raisedElsewhere = EndsWithin3s([] { InvokeTVKEvent2(&kEventB, nullptr, nullptr); });
    InvokeTVKEvent2(&kEventB, nullptr, nullptr);
    g_innerRegister = RegisterMonitorEvent(&kEventA, nullptr, &Listener<9>, nullptr);
    g_innerRemove = RemoveMonitorEvent(&kEventA, &Listener<9>);
}

TEST_F(EventBus, AListenerThatWaitsForOtherThreadsOfTheBusDoesNotDeadlock)
{
    g_nestedCalls = 0;
    g_registered = g_raisedElsewhere = false;
    g_innerRegister = g_innerRemove = -2;
    ASSERT_EQ(RegisterMonitorEvent(&kEventA, nullptr, &Outer, nullptr), 0);
    ASSERT_EQ(RegisterMonitorEvent(&kEventB, nullptr, &Nested, nullptr), 0);
    ASSERT_TRUE(EndsWithin3s([] { InvokeTVKEvent2(&kEventA, nullptr, nullptr); }));
    EXPECT_TRUE(g_registered);
    EXPECT_TRUE(g_raisedElsewhere);
    EXPECT_EQ(g_nestedCalls, 4) << "two raises of B, each to Nested and Nested2";
    EXPECT_EQ(g_innerRegister, 0);
    EXPECT_EQ(g_innerRemove, 0);
}

// A listener removes itself from inside its callback: the removal does not
// wait for the call it runs in, and the listener is not called again.
std::atomic<int> g_selfCalls{0};
void RemovesItself(MONITOR_EVENT *, void *)
{
    ++g_selfCalls;
    RemoveMonitorEvent(&kEventA, &RemovesItself);
}

TEST_F(EventBus, AListenerRemovesItselfFromItsCallback)
{
    g_selfCalls = 0;
    ASSERT_EQ(RegisterMonitorEvent(&kEventA, nullptr, &RemovesItself, nullptr), 0);
    ASSERT_TRUE(EndsWithin3s([] { InvokeTVKEvent2(&kEventA, nullptr, nullptr); }));
    ASSERT_TRUE(EndsWithin3s([] { InvokeTVKEvent2(&kEventA, nullptr, nullptr); }));
    EXPECT_EQ(g_selfCalls, 1);
}

// Once RemoveMonitorEvent has returned, the removed listener is never called,
// even by a delivery that was running on another thread.
std::atomic<bool> g_removed{false};
std::atomic<bool> g_calledAfterRemove{false};
std::atomic<bool> g_inside{false};
void Slow(MONITOR_EVENT *, void *)
{
    g_inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (g_removed)
        g_calledAfterRemove = true;
}

TEST_F(EventBus, RemoveWaitsForDeliveriesInProgress)
{
    g_removed = false;
    g_calledAfterRemove = false;
    g_inside = false;
    ASSERT_EQ(RegisterMonitorEvent(&kEventA, nullptr, &Slow, nullptr), 0);
    std::atomic<bool> stop{false};
    std::thread raiser([&] {
        while (!stop)
            InvokeTVKEvent2(&kEventA, nullptr, nullptr);
    });
    while (!g_inside)
        std::this_thread::yield();
    EXPECT_EQ(RemoveMonitorEvent(&kEventA, &Slow), 0);
    g_removed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    raiser.join();
    EXPECT_FALSE(g_calledAfterRemove);
}

} // namespace
