// Processor operations against the recording fake driver: argument mapping,
// unknown processors, the composite operations, the host exports, and
// concurrency (a driver waiting for its own report while disconnecting;
// calls to several processors at once).
#include "driver_env.h"

#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorReports.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace qsv;
using namespace proctest;

namespace {

TEST(ProcessorOperations, WindowRectangleAndArgumentOrderReachTheDriver)
{
    StartedDriver d;
    d.state->Clear();
    OpStatTree detail;
    PROC_PARAM_MAP params{{L"systemId", L"2"}};
    // Caller order: flags 5, id 100, type 2; the driver takes flags, type, id.
    EXPECT_EQ(d.mgr->CreateProcessorWnd(L"p1", 99, 10, 20, 300, 200, 5, 100, 2, params, detail), MakeDriverResult(0));
    // The caller passes a position and a size while the driver gets edges: right is 10 + 300 = 310
    // and bottom is 20 + 200 = 220.
    EXPECT_EQ(d.state->Find(L"CreateProcessorWnd"),
              L"CreateProcessorWnd key=p1 title= rect=10,20,310,220 flags=5 type=2 id=100 params={systemId=2}");
    EXPECT_EQ(detail.action, L"CreateProcessorWnd");
    // Restoring reorders its arguments in the same way: flags 0, id 7, type 3 from the caller
    // arrive as flags 0, type 3, id 7.
    d.mgr->RestoreProcessorWnd(L"p1", 0, 0, 0, 1, 1, 0, 7, 3, params, detail);
    EXPECT_EQ(d.state->Find(L"RestoreProcessorWnd"),
              L"RestoreProcessorWnd key=p1 title= rect=0,0,1,1 flags=0 type=3 id=7 params={systemId=2}");
}

TEST(ProcessorOperations, UnknownProcessorAnswers1001AndCallsNothing)
{
    StartedDriver d;
    d.state->Clear();
    OpStatTree detail;
    // A marker value that no operation here would produce, so any write to the record shows up in
    // the check below.
    detail.status = 42;
    // The "signal" key is needed here: BindInport without it answers success early, which would
    // hide the failed processor lookup.
    PROC_PARAM_MAP params{{L"signal", L"x"}};
    PROC_OPTION_LIST list;
    std::wstring text;
    std::list<std::wstring> names;
    std::list<OpStatTree> results;
    uint32_t flags = 0;
    EXPECT_EQ(d.mgr->CreateProcessorWnd(L"nope", 0, 0, 0, 1, 1, 0, 1, 0, params, detail), kNotLoaded);
    EXPECT_EQ(d.mgr->CloseAllProcessorWnd(L"nope", detail, params), kNotLoaded);
    EXPECT_EQ(d.mgr->SetWndProperty(L"nope", 1, &flags, 0, params, list, detail, true), kNotLoaded);
    EXPECT_EQ(d.mgr->GetDeviceOption(L"nope", L"", {L"a"}, list, results), kNotLoaded);
    EXPECT_EQ(d.mgr->SwitchChannel(L"nope", 1, {2}, detail, list), kNotLoaded);
    EXPECT_EQ(d.mgr->BindInport(L"nope", params, detail), kNotLoaded);
    EXPECT_EQ(d.mgr->GetProcessorExtraInfo(L"nope", {}, params), kNotLoaded);
    EXPECT_EQ(d.mgr->GetOptionSupported(L"nope", L"Window", names), kNotLoaded);
    EXPECT_EQ(d.mgr->GetSignalPropertyXml(L"nope", params, text, detail), kNotLoaded);
    EXPECT_EQ(detail.status, 42u) << "the caller's record stays untouched";
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(d.state->Calls().empty());
}

TEST(ProcessorOperations, ImageTopSendsOldStyleOnlyWhenGiven)
{
    StartedDriver d;
    d.state->Clear();
    OpStatTree detail;
    uint32_t flags = 0;
    CProcessor *p = d.mgr->FindProcessor(L"p1");
    ASSERT_NE(p, nullptr);
    // The driver is made to fail, so the success expected from the next call cannot come from the
    // driver's own answer.
    d.state->opResult = MakeDriverResult(0x80000000u);
    EXPECT_EQ(p->SetWndImageTop(L"p1", 3, 0x80000000u, &flags, 2, 3, detail), kOk)
        << "success whatever the driver says";
    // An old style of 0x80000000 means that none was given, so the list carries no "oldstyle"
    // entry. The second call passes 17 and gets "oldstyle=17".
    EXPECT_EQ(d.state->Find(L"DllSetWndProperty"),
              L"DllSetWndProperty key=p1 id=3 flags=0 type=2 params={IgnoreResponse=true} "
              L"list=[WinImageSetTop=,type=IPVIDEO,SVR.NoUserDefinedMsg=]");
    d.state->Clear();
    p->SetWndImageTop(L"p1", 3, 17, &flags, 2, 3, detail);
    EXPECT_NE(d.state->Find(L"DllSetWndProperty").find(L"oldstyle=17"), std::wstring::npos);
}

TEST(ProcessorOperations, ImagePlayFollowsTheDriversWindowOptions)
{
    StartedDriver d;
    CProcessor *p = d.mgr->FindProcessor(L"p1");
    OpStatTree detail;
    detail.status = 42;
    // The play bit is set at the start, so the test can tell flags left alone from flags that were
    // cleared.
    uint32_t flags = 0x20;
    // No "WinImageStop", no force: nothing is sent and the record says success.
    d.state->Clear();
    EXPECT_EQ(p->SetWndImagePlay(L"p1", 4, 0x80000000u, 2, 7, false, 3, &flags, detail, {{L"systemId", L"5"}}, false),
              kOk);
    // Find gives an empty string when no such call was recorded.
    EXPECT_EQ(d.state->Find(L"DllSetWndProperty"), L"");
    // The record is overwritten even though nothing was sent: 42 becomes kOk, so callers do not
    // read a stale status.
    EXPECT_EQ(detail.status, kOk);
    EXPECT_EQ(flags, 0x20u);
    // Supported (any case): the play bit follows the flag.
    d.state->optionNames = {L"winimagestop"};
    d.state->Clear();
    p->SetWndImagePlay(L"p1", 4, 0x80000000u, 2, 7, false, 3, &flags, detail, {{L"systemId", L"5"}}, false);
    // The play argument is false, so the bit goes and 0x20 becomes 0. The caller's variable is
    // changed, not just the value sent.
    EXPECT_EQ(flags, 0u);
    // The caller's parameters are merged with the fixed IgnoreResponse entry, and the channel 7
    // travels in the option list. As with image top, the old style 0x80000000 is left out.
    EXPECT_EQ(d.state->Find(L"DllSetWndProperty"),
              L"DllSetWndProperty key=p1 id=4 flags=0 type=2 params={IgnoreResponse=true,systemId=5} "
              L"list=[CollectChannel=7,type=IPVIDEO,SVR.NoUserDefinedMsg=]");
    EXPECT_EQ(d.state->Find(L"GetOptionSupported"), L"GetOptionSupported key=p1 kind=Window");
}

TEST(ProcessorOperations, BindInportNeedsTheSignalKey)
{
    StartedDriver d;
    d.state->Clear();
    OpStatTree detail;
    PROC_PARAM_MAP without{{L"other", L"1"}};
    // A missing "signal" key counts as nothing to bind and not as an error, so the answer is
    // success without a driver call.
    EXPECT_EQ(d.mgr->BindInport(L"p1", without, detail), kOk);
    EXPECT_EQ(d.state->Find(L"BindInport"), L"");
    PROC_PARAM_MAP with{{L"signal", L"s1"}};
    EXPECT_EQ(d.mgr->BindInport(L"p1", with, detail), kOk);
    EXPECT_EQ(d.state->Find(L"BindInport"), L"BindInport key=p1 params={signal=s1}");
}

TEST(ProcessorOperations, ChannelCountIsReadFromTheSignalProperty)
{
    StartedDriver d;
    CProcessor *p = d.mgr->FindProcessor(L"p1");
    EXPECT_EQ(p->GetChannelCount(L"p1", 2), 0u) << "no ChannelCounts answered";
    d.state->values[L"ChannelCounts"] = L"12";
    EXPECT_EQ(p->GetChannelCount(L"p1", 2), 12u);
    d.state->values[L"ChannelCounts"] = L"many";
    // Text that is not a number gives 0, the same as no answer at all, so callers cannot tell the
    // two cases from a count of zero.
    EXPECT_EQ(p->GetChannelCount(L"p1", 2), 0u);
}

TEST(ProcessorOperations, DeviceOptionsChannelsAndCloseAll)
{
    StartedDriver d;
    d.state->Clear();
    PROC_OPTION_LIST list;
    std::list<OpStatTree> results;
    d.state->values[L"Bright"] = L"80";
    EXPECT_EQ(d.mgr->GetDeviceOption(L"p1", L"10.0.1.17", {L"Bright"}, list, results), MakeDriverResult(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().action, L"GetDeviceOption");
    ASSERT_EQ(list.size(), 1u);
    // The caller passes option names, and the values come back in the list; the device address is
    // handed on unchanged.
    EXPECT_EQ(list.front().value, L"80");
    EXPECT_EQ(d.state->Find(L"GetDeviceOption"), L"GetDeviceOption key=p1 addr=10.0.1.17 list=[Bright=]");

    OpStatTree detail;
    PROC_OPTION_LIST options;
    d.mgr->SwitchChannel(L"p1", 4, {12, 3, 7}, detail, options);
    // The outputs reach the driver in ascending order, joined by semicolons: {12, 3, 7} becomes
    // "3;7;12".
    EXPECT_EQ(d.state->Find(L"DllSwitchChannel"), L"DllSwitchChannel key=p1 in=4 out=3;7;12 list=[]");

    d.state->opResult = MakeDriverResult(9);
    PROC_PARAM_MAP params;
    // Here the driver's error is both returned and kept in the record, unlike image top, which
    // answers success in any case.
    EXPECT_EQ(d.mgr->CloseAllProcessorWnd(L"p1", detail, params), MakeDriverResult(9));
    EXPECT_EQ(detail.status, MakeDriverResult(9));
}

TEST(ProcessorOperations, DeletingAProcessorOfAnUnloadedDriverCallsNothing)
{
    StartedDriver d;
    // The unload comes before Clear, so the call list checked at the end belongs to the delete
    // alone.
    d.mgr->Drivers().front()->Unload();
    d.state->Clear();
    // Deleting removes the registration even though the driver can no longer be told to
    // disconnect. The second delete below finds nothing and answers kNotLoaded.
    EXPECT_EQ(d.mgr->DeleteProcessor(L"p1"), kOk);
    EXPECT_EQ(d.mgr->FindProcessor(L"p1"), nullptr);
    EXPECT_TRUE(d.state->Calls().empty());
    EXPECT_EQ(d.mgr->DeleteProcessor(L"p1"), kNotLoaded);
}

TEST(ProcessorOperations, UnknownModelRegistersNothing)
{
    StartedDriver d;
    EXPECT_EQ(d.mgr->AddProcessor(L"p2", L"OTHER MODEL", L"x"), kNotLoaded);
    // The model lookup comes before the registration, so a failed add leaves no half-registered
    // processor behind.
    EXPECT_EQ(d.mgr->FindProcessor(L"p2"), nullptr);
}

// The host exports the loaded libraries call reach the process-wide manager.
extern "C" TVKRESULT GetProcessorExtraInfo(const std::wstring &, const PROC_OPTION_LIST *, PROC_PARAM_MAP *);
// Declared by hand, so these signatures must match the definitions exactly: a C symbol carries no
// parameter types, and the linker would not notice a difference.
extern "C" void GetDeviceStatus(int, const std::wstring &, std::wstring &);

TEST(ProcessorOperations, HostExportsReachTheDriver)
{
    DriverRuntime rt;
    rt.AddDriver("fake_driver_full", "QSV_Fake");
    rt.WriteProcessorXml({"QSV_Fake.dll"});
    FakeDriverState &state = rt.State("QSV_Fake");
    // The exports take no manager argument, so they can only reach this instance; a manager local
    // to the test would never see the calls.
    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    // The process-wide manager reads this runtime folder, and is left
    // without its drivers for the next test (the folder goes with this one).
    struct Forget {
        CProcessorMgr &mgr;
        // Declared after the runtime and therefore destroyed before it, so the drivers are dropped
        // while their folder still exists. It also runs when an ASSERT leaves the test early.
        ~Forget() { mgr.ResetForTest(); }
    } forget{mgr};
    // Drops whatever an earlier test left in the shared manager, so that Startup reads this test's
    // configuration.
    mgr.ResetForTest();
    mgr.Startup();
    ASSERT_EQ(mgr.AddProcessor(L"RT_PROCESSOR.1", L"FAKE MODEL", L"conn"), MakeDriverResult(0));

    PROC_OPTION_LIST request{DEVICE_OPTION_VALUE{L"Inter", L"", L"", L"", L"", L""}};
    PROC_PARAM_MAP answer;
    EXPECT_EQ(GetProcessorExtraInfo(L"RT_PROCESSOR.1", &request, &answer), 0u);
    EXPECT_EQ(answer[L"HostIp"], L"10.0.0.9");
    EXPECT_EQ(state.Find(L"GetProcessorExtraInfo"), L"GetProcessorExtraInfo key=RT_PROCESSOR.1 list=[Inter=]");

    state.values[L"Status"] = L"online";
    std::wstring status = L"unchanged";
    // The type is checked before the id: even with the id of a registered processor, a signal type
    // leaves the caller's text as it was.
    GetDeviceStatus(RT_SIGNAL, L"RT_PROCESSOR.1", status);
    EXPECT_EQ(status, L"unchanged");
    GetDeviceStatus(RT_PROCESSOR, L"RT_PROCESSOR.1", status);
    EXPECT_EQ(status, L"online");
    EXPECT_EQ(state.Find(L"GetDeviceOption"), L"GetDeviceOption key=RT_PROCESSOR.1 addr= list=[Status=]");
    // For an unknown processor the text is not cleared either; "online" is what the call before it
    // left there.
    GetDeviceStatus(RT_PROCESSOR, L"RT_PROCESSOR.unknown", status);
    EXPECT_EQ(status, L"online");
    mgr.FinalRelease();
}

TEST(ProcessorConcurrency, DisconnectWaitingForItsReportDoesNotDeadlock)
{
    StartedDriver d;
    // The fake driver's disconnect now waits until its offline report has been handled. The
    // handler calls FindProcessor, so the test hangs if the manager holds a lock that this lookup
    // needs while it is inside the driver.
    d.state->disconnectReportsOffline = true;
    CProReportTable table;
    // Atomic because the report may be handled on a thread other than the one that checks the
    // flag.
    std::atomic<bool> handled{false};
    CProcessorMgr *mgr = d.mgr.get();
    table.SetHandler(PRO_MSG_PROCESSOR_OFFLINE, [&](const std::wstring &id, CProSdkMsg &) {
        mgr->FindProcessor(id); // the handler looks the processor up
        handled = true;
    });
    InstallProReportTable(&table);
    auto done = std::async(std::launch::async, [&] { return mgr->DeleteProcessor(L"p1"); });
    // The delete runs on its own thread so that a hang becomes a failed wait after 20 seconds.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "deadlock";
    EXPECT_EQ(done.get(), MakeDriverResult(0));
    EXPECT_TRUE(handled);
    // The table lives on this stack frame, so the pointer to it must be withdrawn before the test
    // returns.
    InstallProReportTable(nullptr);
}

// A driver that refuses a batch's end did not take its commands: the records
// of its processors and of the matrices whose hops it switches take its
// answer, at any depth; a matrix no driver holds and records that had failed
// already keep theirs.
TEST(ProcessorOperations, ARefusedBatchEndFailsTheRecordsOfTheDriversProcessorsAndMatrices)
{
    StartedDriver d;
    ASSERT_EQ(d.mgr->AddProcessor(L"m1", L"FAKE MODEL", L"conn"), MakeDriverResult(0));
    const TVKRESULT lost = MakeDriverResult(0x1010);
    const TVKRESULT earlier = MakeDriverResult(0x2001);
    // Just the batch end is refused; the fake driver's other entries keep succeeding.
    d.state->entryResults[L"EndBatch"] = lost;
    auto record = [](const wchar_t *oid, int32_t type, TVKRESULT status = MakeDriverResult(0)) {
        OpStatTree t;
        t.action = L"Step";
        t.oid = oid;
        t.type = type;
        t.status = status;
        return t;
    };
    std::list<OpStatTree> records{record(L"m1", RT_MATRIX), record(L"p1", RT_PROCESSOR), record(L"mx", RT_MATRIX),
                                  record(L"m1", RT_MATRIX, earlier)};
    OpStatTree wall = record(L"w", RT_WALL);
    // The wall is no device of the driver and keeps its success, while the record nested in it
    // must take the refusal.
    wall.subroutine.push_back(record(L"m1", RT_MATRIX));
    records.push_back(wall);
    CProcessorBatch batch(*d.mgr);
    const CProcessorBatchEnd end = batch.End(0, 1);
    d.state->entryResults.erase(L"EndBatch");
    // Three records change: the first "m1", "p1" and the "m1" below the wall. "mx" belongs to no
    // driver, and the second "m1" had already failed with its own status.
    EXPECT_EQ(end.FoldInto(records), 3u);
    std::vector<TVKRESULT> statuses;
    for (const auto &r : records)
        statuses.push_back(r.status);
    EXPECT_EQ(statuses, (std::vector<TVKRESULT>{lost, lost, MakeDriverResult(0), earlier, MakeDriverResult(0)}));
    EXPECT_EQ(records.back().subroutine.front().status, lost);
    ASSERT_FALSE(records.front().subroutine.empty());
    // A record that takes the refusal also gets an "EndBatch" step appended, which shows where the
    // failure came from.
    EXPECT_EQ(records.front().subroutine.back().action, L"EndBatch");
}

TEST(ProcessorConcurrency, CallsToSeveralProcessorsRunAtOnce)
{
    StartedDriver d;
    for (int i = 2; i <= 4; ++i)
        d.mgr->AddProcessor(L"p" + std::to_wstring(i), L"FAKE MODEL", L"conn");
    // Set after the processors were added, so registration is not slowed. The delay keeps each
    // call inside the driver long enough for the others to arrive.
    d.state->callDelayMs = 100;
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop variable changes while the threads are
    // running.
    for (int i = 1; i <= 4; ++i)
        threads.emplace_back([&, i] {
            OpStatTree detail;
            PROC_PARAM_MAP params;
            d.mgr->CloseProcessorWnd(L"p" + std::to_wstring(i), 1, detail, params);
        });
    for (auto &t : threads)
        t.join();
    // A manager that ran one call at a time would reach 1. Two is enough as proof, since the
    // scheduler does not promise that all four calls overlap.
    EXPECT_GE(d.state->maxInFlight.load(), 2);
}

} // namespace
