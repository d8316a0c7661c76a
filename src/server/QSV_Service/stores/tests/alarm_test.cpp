// Alarm and event reporting through the report slots, with real stores in a
// per-test folder, and the worker-thread base.
#include "alarm_event.h"
#include "my_thread.h"
#include "service_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qsv;

namespace {
// Polls for a result that another thread produces at an unknown moment. The timeout becomes a
// number of 10 ms sleeps: 5000 gives 500 rounds, a value below 10 gives none. Time spent inside
// cond comes on top.
bool WaitFor(const std::function<bool()> &cond, int timeoutMs = 5000)
{
    for (int i = 0; i < timeoutMs / 10; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A condition that came true during the last sleep still counts.
    return cond();
}
} // namespace

TEST(AlarmEventReport, ReportsGoThroughTheSlotsIntoTheStores)
{
    qsvtest::TempDir dir;
    // Has to come before Init, which creates both database files in this directory.
    SetServiceDir(dir.wpath());
    EXPECT_EQ(CAlarmEventReport::GetInstance().Init(), MakeMasterResult(0));
    ASSERT_NE(WarnReportSlot().load(), nullptr);
    ASSERT_NE(EventReportSlot().load(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "warn.sql"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "event.sql"));

    const std::wstring source = L"driver";
    EXPECT_EQ(WarnReportSlot().load()(&source, nullptr), 0); // empty record: nothing
    auto warn = std::make_shared<STU_WARN_INFO>();
    warn->time = L"2024-01-01 00:00:00";
    warn->device = L"proc";
    WarnReportSlot().load()(&source, warn);
    auto skipped = std::make_shared<STU_EVENT_INFO>();
    skipped->id = 26; // neither broadcast, sent nor stored
    skipped->time = L"2024-01-01 00:00:00";
    EventReportSlot().load()(&source, skipped);
    auto event = std::make_shared<STU_EVENT_INFO>();
    event->id = 3;
    event->time = L"2024-01-01 00:00:01";
    EventReportSlot().load()(&source, event);

    EXPECT_TRUE(WaitFor([] { return CWarnManager::GetInstance().CountRows() == 1; }));
    // Two events were reported, but id 26 leaves no row, so the count to wait for is 1.
    EXPECT_TRUE(WaitFor([] { return CEventManager::GetInstance().CountRows() == 1; }));

    CAlarmEventReport::GetInstance().Uninit();
    EventReportSlot().load()(&source, event); // after Uninit: not stored
    // Nothing signals a dropped record, so a wrongly stored one gets 100 ms to show up before the
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CEventManager::GetInstance().CountRows(), 1);
    CWarnManager::GetInstance().Close();
    CEventManager::GetInstance().Close();
}

TEST(MyThread, WakesTimesOutAndRestarts)
{
    struct Worker : CMyThread {
        std::atomic<int> wakes{0};
        std::atomic<int> timeouts{0};
        // Stops the thread while the counters and overrides of Worker still exist; in the base
        // destructor they would already be gone. It also covers an early return from a failed
        // ASSERT.
        ~Worker() override { Stop(); }
        void OnWake() override { ++wakes; }
        void OnTimeout(int) override { ++timeouts; }
    } w;
    w.SetPeriod(10);
    ASSERT_TRUE(w.StartThread());
    w.Wake();
    EXPECT_TRUE(WaitFor([&] { return w.wakes >= 1; }));
    EXPECT_TRUE(WaitFor([&] { return w.timeouts >= 2; }));
    w.Stop();
    EXPECT_FALSE(w.HasThreads());
    // Read after Stop, so no running thread can still raise it.
    const int before = w.wakes;
    // Sent while no thread runs: it must not be lost, because the last check relies on it without
    // another Wake.
    w.Wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(w.wakes.load(), before);                      // stopped: nobody runs OnWake
    ASSERT_TRUE(w.StartThread());                           // and it can start again
    EXPECT_TRUE(WaitFor([&] { return w.wakes > before; })); // the pending wake runs
}
