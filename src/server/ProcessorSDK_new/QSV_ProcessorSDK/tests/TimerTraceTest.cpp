// Timer queue and protocol trace.
#include "IocpInterface/PS_IocpBase.h"
#include "PS_ProcessorSDKInstance.h"
#include "PS_SDKTimer.h"
#include "PS_Trace.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace psdk;
using namespace psdk::test;

TEST(SDKTimer, ATrueCallbackRunsAgainAndAFalseOneStopsAndIsPurged)
{
    CSDKTimer timer;
    ASSERT_TRUE(timer.Start(CIocpBase::Instance().Runtime(), 50));
    std::atomic<int> repeating{0}, once{0};
    ASSERT_TRUE(timer.StartTimer(
        10, [&](void *, bool) { return ++repeating < 1000; }, nullptr));
    ASSERT_TRUE(timer.StartTimer(
        10,
        [&](void *, bool) {
            ++once;
            return false;
        },
        nullptr));
    EXPECT_TRUE(WaitFor([&] { return repeating >= 5; }));
    EXPECT_TRUE(WaitFor([&] { return timer.RunningCount() == 1; }));
    // The purge thread frees the stopped one's record.
    EXPECT_TRUE(WaitFor([&] { return timer.DeletionCount() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(once.load(), 1);
    timer.Stop();
}

TEST(SDKTimer, StopEndsRunningTimersAndNothingRearmsAfterIt)
{
    CSDKTimer timer;
    ASSERT_TRUE(timer.Start(CIocpBase::Instance().Runtime(), 3000));
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(timer.StartTimer(
            5,
            [&](void *, bool) {
                inside = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++calls;
                inside = false;
                return true;
            },
            nullptr));
    ASSERT_TRUE(WaitFor([&] { return calls >= 6; }));
    timer.Stop(); // waits for running callbacks and frees every record
    EXPECT_EQ(timer.RunningCount(), 0u);
    EXPECT_EQ(timer.DeletionCount(), 0u);
    const int after = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(calls.load(), after);
    EXPECT_FALSE(inside.load());
    EXPECT_FALSE(timer.StartTimer(
        5, [](void *, bool) { return true; }, nullptr));
}

TEST(SDKTimer, UserDataReachesTheCallback)
{
    CSDKTimer timer;
    ASSERT_TRUE(timer.Start(nullptr));
    int marker = 0;
    std::atomic<void *> seen{nullptr};
    ASSERT_TRUE(timer.StartTimer(
        5,
        [&](void *user, bool fired) {
            if (fired)
                seen = user;
            return false;
        },
        &marker));
    EXPECT_TRUE(WaitFor([&] { return seen.load() == &marker; }));
    timer.Stop();
}

TEST(Trace, RecordLayout)
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 17;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    std::vector<std::uint8_t> twenty(20);
    for (int i = 0; i < 20; ++i)
        twenty[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(FormatTraceRecord(L"-->1.2.3.4:5", twenty.data(), 20, t, 7),
              "[2026/12/17 03:04:05:007]-->1.2.3.4:5\r\n"
              "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \r\n"
              "10 11 12 13 \r\n\r\n");
    EXPECT_EQ(FormatTraceRecord(L"t", twenty.data(), 16, t, 0),
              "[2026/12/17 03:04:05:000]t\r\n00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \r\n\r\n\r\n");
    EXPECT_EQ(FormatTraceRecord(L"t", nullptr, 0, t, 999), "[2026/12/17 03:04:05:999]t\r\n\r\n\r\n");
}

TEST(DriverStop, AStopThatOverrunsItsBoundIsLeftToEndOnItsOwn)
{
    auto timer = std::make_shared<CSDKTimer>();
    ASSERT_TRUE(timer->Start(CIocpBase::Instance().Runtime()));
    auto callbackDone = std::make_shared<std::atomic<bool>>(false);
    auto stopDone = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(timer->StartTimer(
        1,
        [started, callbackDone](void *, bool) {
            started->store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            callbackDone->store(true);
            return false;
        },
        nullptr));
    ASSERT_TRUE(test::WaitFor([&] { return started->load(); }));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(StopWithin(std::chrono::milliseconds(300), [timer, stopDone] {
        timer->Stop();
        stopDone->store(true);
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1200));
    EXPECT_FALSE(callbackDone->load());
    // The stop ends once the callback has returned.
    EXPECT_TRUE(test::WaitFor([&] { return stopDone->load(); }));
    EXPECT_TRUE(callbackDone->load());

    EXPECT_TRUE(StopWithin(std::chrono::milliseconds(2000), [] {}));
}
