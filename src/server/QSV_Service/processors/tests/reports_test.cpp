// Driver reports: messages made inside a driver reach the handler of their
// code through the master's callback; warnings and events become alarm
// records; device-state follow-ups depend on the slot and "JobResumed";
// 0x2005 reaches the snapshot wait; unknown codes and wrong classes do nothing.
#include "driver_env.h"

#include <QSV_Processors/ProcessorReports.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace qsv;
using namespace proctest;

namespace {

// Holds what the hooks saw. The calls are kept in the order they came, so a test compares the
// sequence as well as the set, and the shared pointers keep the last record alive after the report
// has returned.
struct Seen {
    std::vector<std::string> calls;
    std::shared_ptr<STU_WARN_INFO> warn;
    std::shared_ptr<STU_EVENT_INFO> event;
};

// A table whose every hook records its name.
CProReportTable::Hooks Recording(Seen &seen)
{
    // The hooks hold a reference to the caller's Seen, which must therefore outlive the table they
    // are set in; the fixture declares it before its table, so it is destroyed later. jobResumed
    // stays unset, and the restore step still runs then.
    CProReportTable::Hooks h;
    h.forwardToWalls = [&](const std::wstring &, CProSdkMsg &) { seen.calls.push_back("walls"); };
    h.boardOnline = [&](const std::wstring &, CProSdkMsg &) { seen.calls.push_back("boardOnline"); };
    h.boardOffline = [&](const std::wstring &, CProSdkMsg &) { seen.calls.push_back("boardOffline"); };
    h.restoreWindows = [&](const std::wstring &) { seen.calls.push_back("restore"); };
    h.markOffline = [&](const std::wstring &) { seen.calls.push_back("markOffline"); };
    h.warn = [&](const std::wstring &, std::shared_ptr<STU_WARN_INFO> w) {
        seen.calls.push_back("warn");
        seen.warn = w;
    };
    h.event = [&](const std::wstring &, std::shared_ptr<STU_EVENT_INFO> e) {
        seen.calls.push_back("event");
        seen.event = e;
    };
    h.processorReported = [&](const std::wstring &) { seen.calls.push_back("snapshot"); };
    return h;
}

struct ReportFixture : ::testing::Test {
    StartedDriver d;
    Seen seen;
    CProReportTable table;
    FakeDriverReportFn report = nullptr;
    void SetUp() override
    {
        table.Fill();
        table.SetHooks(Recording(seen));
        // Only a pointer to the fixture's member is installed, so from here on the driver's
        // messages depend on this table staying alive.
        InstallProReportTable(&table);
        report = d.runtime.Reporter("QSV_Fake");
        ASSERT_NE(report, nullptr);
    }
    // The installed pointer must go before the table does, otherwise a later report would reach a
    // destroyed object.
    void TearDown() override { InstallProReportTable(nullptr); }
    void Send(uint32_t code, int32_t slot, int kind)
    {
        // The driver gets the address of a local string, valid only during the call. The tests
        // look at the result straight after Send without waiting, so they rely on the report being
        // handled before it returns.
        const std::wstring id = L"p1";
        report(&id, code, slot, kind);
    }
};

TEST_F(ReportFixture, MessageMadeInTheDriverIsRecognisedByItsClass)
{
    Send(PRO_MSG_WARN, 0, FAKE_REPORT_WARN);
    // An ASSERT, because the lines below dereference seen.warn, which is still null if the hook
    // did not run.
    ASSERT_EQ(seen.calls, std::vector<std::string>{"warn"});
    EXPECT_EQ(seen.warn->code, 77u);
    EXPECT_EQ(seen.warn->warnlevel, 2u);
    EXPECT_EQ(seen.warn->type, 4102);
    EXPECT_EQ(seen.warn->desc, L"fake warning");
    seen.calls.clear();
    Send(PRO_MSG_EVENT, 4, FAKE_REPORT_EVENT);
    ASSERT_EQ(seen.calls, std::vector<std::string>{"event"});
    EXPECT_EQ(seen.event->slot, 4u);
    EXPECT_EQ(seen.event->device, L"10.0.0.9");
}

TEST_F(ReportFixture, ScreenBoardOfflineReachesMultiDeviceWallsOnlyForSlotTen)
{
    // Slot 3 and slot 10 send the same code: the walls hook and the event come both times, but
    // boardOffline joins in only for 10. The online code further down has no such limit and
    // reaches boardOnline from slot 3.
    Send(PRO_MSG_SCREEN_BOARD_OFFLINE, 3, FAKE_REPORT_EVENT);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"walls", "event"}));
    seen.calls.clear();
    Send(PRO_MSG_SCREEN_BOARD_OFFLINE, 10, FAKE_REPORT_EVENT);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"walls", "boardOffline", "event"}));
    seen.calls.clear();
    Send(PRO_MSG_INPUT_BOARD_ONLINE, 3, FAKE_REPORT_EVENT);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"walls", "boardOnline", "event"}));
}

TEST_F(ReportFixture, JobResumedOffLeavesOnlyTheEvent)
{
    // Changes one hook in a copy of the current set, so the recording hooks stay in place when the
    // set is written back.
    auto hooks = table.GetHooks();
    hooks.jobResumed = [] { return false; };
    table.SetHooks(hooks);
    // With resuming off, neither the walls nor the markOffline hook runs for this code; the event
    // is still recorded.
    Send(PRO_MSG_PROCESSOR_OFFLINE, 0, FAKE_REPORT_EVENT);
    EXPECT_EQ(seen.calls, std::vector<std::string>{"event"});
    seen.calls.clear();
    Send(PRO_MSG_WND_CLOSED, 0, FAKE_REPORT_BASE);
    EXPECT_EQ(seen.calls, std::vector<std::string>{"walls"}) << "window codes do not depend on it";
}

TEST_F(ReportFixture, UnknownCodesAndWrongClassesDoNothing)
{
    // Three ways to miss: an unknown code with a usable message, a known code with only the base
    // class, and a known code with the class of another one. The handler has to check the class
    // before it reads any field.
    Send(0x4000, 0, FAKE_REPORT_EVENT);
    Send(PRO_MSG_WARN, 0, FAKE_REPORT_BASE);
    Send(PRO_MSG_EVENT, 0, FAKE_REPORT_WARN);
    EXPECT_TRUE(seen.calls.empty());
    InstallProReportTable(nullptr);
    Send(PRO_MSG_WARN, 0, FAKE_REPORT_WARN);
    EXPECT_TRUE(seen.calls.empty()) << "no table installed";
}

TEST_F(ReportFixture, ProcessorOnlineRestoresAndReachesTheSnapshotWait)
{
    // The order counts: the windows are restored before the snapshot wait hears of the processor,
    // and the event comes last.
    Send(PRO_MSG_PROCESSOR_ONLINE, 0, FAKE_REPORT_EVENT);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"walls", "restore", "snapshot", "event"}));
}

// Without a hook the step is the process-wide snapshot manager's: a restore
// waiting for this processor starts once it has reported.
TEST(ProcessorReports, ProcessorOnlineReachesTheSnapshotManager)
{
    DriverRuntime rt;
    MODE_RESOURCE mode;
    mode.wallid = L"RT_WALL.1";
    MODE_WINDOW w;
    // One DSP window whose road passes through processor p1. This hop is what makes the restore
    // wait for p1 and gives the pending count of 1 below.
    w.type = WT_DSP;
    WND_SPATH_NODE hop;
    hop.dest.oid = L"p1";
    hop.dest.type = RT_PROCESSOR;
    w.spathroad.push_back(hop);
    mode.windows.window.push_back(w);
    const std::wstring file = (rt.path() / "snapshot.xml").wstring();
    {
        // A separate manager writes the file, its capture hook handing over the mode built above.
        // The block ends its life before the process-wide manager reads the file.
        CTVKSnapshotMgr writer;
        writer.SetFilePath(file);
        writer.SetModeText(L"enable");
        CTVKSnapshotMgr::Hooks h;
        h.capture = [&](MODE_RESOURCE &m) { m = mode; };
        writer.SetHooks(h);
        writer.SendSnapshot();
    }
    CTVKSnapshotMgr &snap = CTVKSnapshotMgr::GetInstance();
    // Atomic because the restore may run on another thread, while this one polls the value.
    std::atomic<int> applied{0};
    CTVKSnapshotMgr::Hooks h;
    h.apply = [&](const MODE_RESOURCE &) { ++applied; };
    h.openListeners = [] {};
    snap.SetHooks(h);
    snap.SetFilePath(file);
    snap.SetModeText(L"enable");
    // Both waits are far longer than the polling loop below, which gives up after 200 x 10 ms = 2
    // s. A restore seen within that time was started by the report and not by a timeout.
    snap.SetWaitsMs(60000, 120000);
    ASSERT_TRUE(snap.Start());
    ASSERT_EQ(snap.PendingCount(), 1);

    CProReportTable table;
    table.Fill();
    CProReportTable::Hooks hooks;
    // processorReported is left empty on purpose of the case under test: an unset hook hands the
    // step to the snapshot manager.
    hooks.event = [](const std::wstring &, std::shared_ptr<STU_EVENT_INFO>) {};
    table.SetHooks(hooks);
    CProEventMsg online(PRO_MSG_PROCESSOR_ONLINE);
    table.Dispatch(L"p1", online);
    EXPECT_EQ(snap.PendingCount(), 0);
    // The second report finds nothing pending any more and must not start another restore, so the
    // count below stays at 1.
    table.Dispatch(L"p1", online);
    for (int i = 0; i < 200 && applied == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(applied.load(), 1);
    snap.Stop();
    // The process-wide manager keeps no hook into this test's frame.
    snap.SetHooks({});
}

} // namespace
