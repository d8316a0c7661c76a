// Processor reports on walls, sent through the recording fake driver's
// callback: the callback returns before the wall work runs (the report
// worker does it), windows opened, moved, restyled and closed on the
// processor's panel (with the roads built for imported input and decoder
// windows), boards and the processor going off and on line.
#include "wall_env.h"
#include "mdevice_wall.h"
#include "wall_roads.h"

#include "fake_driver_env.h"
#include "service_user.h"
#include "text_p.h"
#include "user_log.h"
#include "wnd_id.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_DriverInterface/ProSdkMsg.h>
#include <QSV_Processors/Processor.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_Processors/ProcessorReports.h>

#include <plexa_os/Library.h>
#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>

using namespace qsv;
using namespace walltest;
using namespace std::chrono_literals;

namespace {

class WallReports : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        // Two screens; the left one on output board 12, the right on 13.
        auto w = P1Wall(L"W");
        w->pro.front().display = {Output(12, 1, {0, 0}), Output(13, 1, {1, 0})};
        const std::string error =
            StartP1Wall(*this, m_lib, driver, roads, {Processor(L"P1", L"FAKE MODEL", 1, 2), w}, L"W", wall);
        ASSERT_TRUE(error.empty()) << error;
        StoreSignals({L"S1", L"S2"});

        mdev = std::make_unique<CMDeviceWall>(res.get(), walls.get());
        walls->InstallReportHooks(mdev.get());
        auto &hooks = walls->Reports().GetHooks();
        hooks.event = [](const std::wstring &, std::shared_ptr<STU_EVENT_INFO>) {};
        hooks.warn = [](const std::wstring &, std::shared_ptr<STU_WARN_INFO>) {};
        hooks.processorReported = [](const std::wstring &) {};
        walls->Reports().Fill();
        InstallProReportTable(&walls->Reports());
        // The callback the driver got at its first load (one load per process).
        report = driver->onMessage ? driver->onMessage : &OnProcessorSdkMsgCallback;
        ASSERT_EQ(report, &OnProcessorSdkMsgCallback);
        driver->Clear();
        user.name = L"op";
    }
    void TearDown() override
    {
        walls->StopReports();
        InstallProReportTable(nullptr);
        mdev.reset();
        SetWallRoads(nullptr);
    }

    uint32_t OpenWnd(TVK_RECT rect, const std::wstring &signal = L"S1")
    {
        std::list<WndCreateParmInner> params;
        WndCreateParmInner p;
        p.type = WT_DSP;
        p.rect = rect;
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        p.spathroad.push_back(n);
        params.push_back(std::move(p));
        std::list<WndOpResultTreePtr> results;
        wall->OpenWnd(user, params, WndSelection{}, results);
        if (results.empty() || ResultFailed(results.front()->status))
            return 0;
        return results.front()->handle;
    }
    // Puts a multi-device window into the manager whose road ends on the
    // device; its id.
    uint32_t AddMDeviceWnd(uint32_t handle, const std::wstring &device, int32_t type)
    {
        WndPtr w = Window(handle, WT_MDEVICE, {0, 0, 640, 480});
        w->spathroad.push_back(SignalNode(L"S1", device, type, 1));
        std::unique_lock lock(mdev->WndMgr().Lock());
        mdev->WndMgr().AddWnd(w);
        return handle;
    }
    std::set<std::wstring> MDeviceNotes(uint32_t handle)
    {
        std::shared_lock lock(mdev->WndMgr().Lock());
        return mdev->WndMgr().OfflineSources(handle);
    }
    // Sends the report as the driver does, on a thread of its own, and waits
    // for the callback to return (false when it did not within 5 s).
    bool Report(CProSdkMsg &msg)
    {
        const std::wstring key = L"P1";
        auto done = std::async(std::launch::async, [&] { report(&key, &msg); });
        return done.wait_for(5s) == std::future_status::ready;
    }
    bool ReportAndWait(CProSdkMsg &msg) { return Report(msg) && walls->WaitReportsIdle(10s); }
    CProEventMsg Event(uint32_t code, int32_t slot = 0)
    {
        CProEventMsg e(code);
        e.slotId = slot;
        e.source = L"10.0.0.9";
        e.secondText = L"board";
        return e;
    }
    std::vector<uint32_t> Handles()
    {
        std::shared_lock lock(wall->WndMgr().Lock());
        std::vector<uint32_t> out;
        for (const auto &w : wall->WndMgr().Windows())
            out.push_back(w->handle);
        return out;
    }
    WndPtr WndByProcId(int32_t id)
    {
        std::shared_lock lock(wall->WndMgr().Lock());
        return wall->WndMgr().FindWndByProcWndId(id);
    }
    template <class T> std::vector<std::shared_ptr<T>> Of(const std::vector<std::shared_ptr<TVKMSG>> &msgs, int32_t code)
    {
        std::vector<std::shared_ptr<T>> out;
        for (const auto &m : msgs)
            if (m->code == code)
                if (auto t = std::dynamic_pointer_cast<T>(m))
                    out.push_back(t);
        return out;
    }
    // The driver calls with the prefixes of interest, in order.
    std::vector<std::wstring> Calls(const std::vector<std::wstring> &prefixes)
    {
        std::vector<std::wstring> out;
        for (const auto &c : driver->Calls())
            for (const auto &p : prefixes)
                if (c.rfind(p, 0) == 0) {
                    out.push_back(c.substr(0, c.find(L" key=") == std::wstring::npos ? c.size() : c.find(L" key=")));
                    break;
                }
        return out;
    }
    std::shared_ptr<CProOpenWndMsg> OpenMsg(uint32_t code, int32_t procId, int32_t kind, TVK_RECT r)
    {
        std::shared_ptr<CProOpenWndMsg> m;
        if (kind == 3)
            m = std::make_shared<CProOpenDNPWndMsg>(code);
        else if (kind == 4 || kind == 6)
            m = std::make_shared<CProOpenDAPWndMsg>(code);
        else {
            auto dsp = std::make_shared<CProOpenDSPWndMsg>(code);
            dsp->channels[L"P1"] = {7};
            m = dsp;
        }
        m->wndId = procId;
        m->wndType = kind;
        m->left = r.left;
        m->top = r.top;
        m->right = r.left + static_cast<int32_t>(r.width);
        m->bottom = r.top + static_cast<int32_t>(r.height);
        m->attributes = 0x21;
        return m;
    }

    P1Roads roads;
    FakeDriverState *driver = nullptr;
    OnProcessorSdkMsg report = nullptr;
    std::shared_ptr<CWall> wall;
    std::unique_ptr<CMDeviceWall> mdev;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_lib;
};

// The callback only queues: with the worker held up, the driver's report
// returns at once and the driver is not called until the worker runs.
TEST_F(WallReports, TheCallbackReturnsBeforeTheWallWorkRuns)
{
    const uint32_t id = OpenWnd({0, 0, 960, 540});
    ASSERT_NE(id, 0u);
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    walls->PostReport([&] {
        std::unique_lock l(m);
        cv.wait_for(l, 10s, [&] { return go; });
    });
    driver->Clear();
    auto offline = Event(PRO_MSG_PROCESSOR_OFFLINE);
    auto online = Event(PRO_MSG_PROCESSOR_ONLINE);
    ASSERT_TRUE(Report(offline));
    ASSERT_TRUE(Report(online));
    EXPECT_TRUE(driver->Calls().empty()) << "the driver was called from its own report";
    {
        std::lock_guard l(m);
        go = true;
    }
    cv.notify_all();
    ASSERT_TRUE(walls->WaitReportsIdle(10s));
    EXPECT_EQ(Calls({L"CreateProcessorWnd"}).size(), 1u);
    EXPECT_EQ(Handles(), std::vector<uint32_t>{id});
}

// A processor back on line reopens its windows in their former order with
// their ids: one batch for the closes and opens, one for the properties;
// no open message (the clients never saw them close).
TEST_F(WallReports, ProcessorBackOnLineReopensItsWindowsInOrderWithTheirIds)
{
    const uint32_t a = OpenWnd({0, 0, 960, 540});
    const uint32_t b = OpenWnd({960, 0, 960, 540}, L"S2");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    auto offline = Event(PRO_MSG_PROCESSOR_OFFLINE);
    ASSERT_TRUE(ReportAndWait(offline));
    EXPECT_EQ(wall->OfflineSources(a), (std::set<std::wstring>{L"P|P1"}));
    driver->Clear();
    MessageCapture capture;
    auto online = Event(PRO_MSG_PROCESSOR_ONLINE);
    ASSERT_TRUE(ReportAndWait(online));
    EXPECT_EQ(Calls({L"BeginBatch", L"EndBatch", L"CloseProcessorWnd", L"CreateProcessorWnd", L"DllSetWndProperty"}),
              (std::vector<std::wstring>{L"BeginBatch", L"CloseProcessorWnd", L"CreateProcessorWnd",
                                         L"CloseProcessorWnd", L"CreateProcessorWnd", L"EndBatch 0 1", L"BeginBatch",
                                         L"DllSetWndProperty", L"DllSetWndProperty", L"EndBatch 0 1"}));
    EXPECT_EQ(Handles(), (std::vector<uint32_t>{a, b}));
    EXPECT_TRUE(wall->OfflineSources(a).empty());
    const auto msgs = capture.Take();
    EXPECT_TRUE(Of<MSG_OPEN_WND>(msgs, MESSAGE_OPEN_WINDOW).empty());
    EXPECT_TRUE(Of<MSG_CLOSE_WND>(msgs, MESSAGE_CLOSE_WINDOW).empty());
}

// A close that names a window while its processor's return reopens it (the
// window is out of the list then) is done: the window closes on the
// processor, which is back, once the restore ends, instead of coming back,
// and its close is announced. Without the restore, an unknown id is still
// answered 0x3001.
TEST_F(WallReports, AWindowClosedWhileItsProcessorsReturnReopensItClosesThere)
{
    const uint32_t a = OpenWnd({0, 0, 960, 540});
    const uint32_t b = OpenWnd({960, 0, 960, 540}, L"S2");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    auto offline = Event(PRO_MSG_PROCESSOR_OFFLINE);
    ASSERT_TRUE(ReportAndWait(offline));
    driver->Clear();
    MessageCapture capture;
    {
        std::lock_guard l(driver->lock);
        driver->gatedEntry = L"CreateProcessorWnd";
        driver->gatePasses = 0;
    }
    {
        std::lock_guard l(driver->gateLock);
        driver->gateOpen = false;
    }
    auto online = Event(PRO_MSG_PROCESSOR_ONLINE);
    ASSERT_TRUE(Report(online));
    ASSERT_TRUE(driver->AwaitGated(5000)) << "the restore did not reopen the windows";
    {
        std::shared_lock l(wall->WndMgr().Lock());
        EXPECT_EQ(wall->WndMgr().Count(), 0u) << "the restore holds its windows out of the list";
    }
    WndSelection what;
    what.ids = {a};
    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(wall->CloseWnd(user, what, false, closed), MakeMasterResult(0));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed.front()->handle, a);
    EXPECT_EQ(closed.front()->status, MakeMasterResult(0));
    {
        std::lock_guard l(driver->lock);
        driver->gatedEntry.clear();
    }
    driver->OpenGate();
    ASSERT_TRUE(walls->WaitReportsIdle(10s));
    EXPECT_EQ(Handles(), std::vector<uint32_t>{b});
    // Reopened with the other, then closed on the processor.
    const auto calls = Calls({L"CreateProcessorWnd", L"CloseProcessorWnd"});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), L"CloseProcessorWnd");
    const auto msgs = capture.Take();
    const auto closes = Of<MSG_CLOSE_WND>(msgs, MESSAGE_CLOSE_WINDOW);
    ASSERT_EQ(closes.size(), 1u);

    what.ids = {a};
    closed.clear();
    EXPECT_NE(wall->CloseWnd(user, what, false, closed), MakeMasterResult(0));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed.front()->status, MakeMasterResult(0x3001));
}

// The properties set again after a processor came back tell it to leave
// the window shown or hidden ("ingnoreShowHide" "1") only when it answered
// that it still had the window (0x80000003).
TEST_F(WallReports, AReopenedWindowTheProcessorStillHadKeepsItsShowState)
{
    struct Case {
        PROC_RESULT created;
        bool keeps;
    };
    for (const Case c : {Case{MakeDriverResult(0), false}, Case{MakeDriverResult(0x80000003u), true}}) {
        SCOPED_TRACE(c.keeps ? "still had it" : "made it again");
        const uint32_t a = OpenWnd({0, 0, 960, 540});
        ASSERT_NE(a, 0u);
        driver->Clear();
        driver->nextResults[L"CreateProcessorWnd"] = {c.created};
        auto online = Event(PRO_MSG_PROCESSOR_ONLINE);
        ASSERT_TRUE(ReportAndWait(online));
        const std::wstring set = driver->Find(L"DllSetWndProperty");
        ASSERT_FALSE(set.empty());
        EXPECT_EQ(set.find(L"ingnoreShowHide=1") != std::wstring::npos, c.keeps) << set;
        EXPECT_NE(set.find(L"ingnoreWndParam=1"), std::wstring::npos) << set;
        EXPECT_EQ(Handles(), std::vector<uint32_t>{a});
        wall->CloseAllWnds();
    }
}

// A window whose source was never known is announced closed when its
// processor comes back, and not reopened; a window that fails to reopen
// closes too.
TEST_F(WallReports, AnUnknownWindowIsAnnouncedClosedAndNotReopened)
{
    const uint32_t known = OpenWnd({0, 0, 960, 540});
    ASSERT_NE(known, 0u);
    auto decoder = OpenMsg(PRO_MSG_WND_OPENED, 77, 3, {960, 0, 960, 540});
    ASSERT_TRUE(ReportAndWait(*decoder));
    WndPtr imported = WndByProcId(77);
    ASSERT_TRUE(imported);
    EXPECT_TRUE(imported->unknown);
    driver->Clear();
    MessageCapture capture;
    auto online = Event(PRO_MSG_PROCESSOR_ONLINE);
    ASSERT_TRUE(ReportAndWait(online));
    EXPECT_EQ(Handles(), std::vector<uint32_t>{known});
    const auto closed = Of<MSG_CLOSE_WND>(capture.Take(), MESSAGE_CLOSE_WINDOW);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed.front()->handle, imported->handle);
    EXPECT_EQ(Calls({L"CreateProcessorWnd"}).size(), 1u) << "the unknown window was reopened";
}

// The rows of the user-operation log file, oldest first.
struct LogRow {
    std::string user, client, action, status, detail;
};
std::vector<LogRow> LogRows(const std::filesystem::path &file)
{
    std::vector<LogRow> rows;
    CppSQLite3DB db;
    db.open(file.string().c_str());
    for (CppSQLite3Query q =
             db.execQuery("SELECT UserID, UserIP, Action, status, detail FROM userLogTable ORDER BY RecIndex");
         !q.eof(); q.nextRow())
        rows.push_back(
            {q.getStringField(0), q.getStringField(1), q.getStringField(2), q.getStringField(3), q.getStringField(4)});
    db.close();
    return rows;
}

// A restore is the system's own open: one row of the user-operation log in
// a real SQLite file, from "127.0.0.1[1]" as the built-in user, failed when
// a window did not come back (its result in the detail). Afterwards the
// processors show the mode preview exactly when a preview window came back.
class RestoreLogAndPreview : public WallReports {
protected:
    void SetUp() override
    {
        WallReports::SetUp();
        if (HasFatalFailure())
            return;
        logFile = dir.path() / "userlog.sql";
        CUserLogManager &log = CUserLogManager::GetInstance();
        log.SetLimits(UserLogLimits{});
        log.SetLoggedActions({COMMAND_CREATE_WINDOW}); // its successes too
        ASSERT_TRUE(log.OpenAt(logFile.wstring()));
    }
    void TearDown() override
    {
        CUserLogManager::GetInstance().Close();
        CUserLogManager::GetInstance().SetLoggedActions({});
        WallReports::TearDown();
    }
    void OffAndOnLine()
    {
        auto offline = Event(PRO_MSG_PROCESSOR_OFFLINE);
        ASSERT_TRUE(ReportAndWait(offline));
        auto online = Event(PRO_MSG_PROCESSOR_ONLINE);
        ASSERT_TRUE(ReportAndWait(online));
    }
    std::vector<std::wstring> PreviewCalls()
    {
        std::vector<std::wstring> out;
        for (const auto &c : driver->Calls())
            if (c.rfind(L"ModePreview", 0) == 0)
                out.push_back(c);
        return out;
    }
    std::vector<bool> PreviewTold(const std::vector<std::shared_ptr<TVKMSG>> &msgs)
    {
        std::vector<bool> out;
        for (const auto &m : Of<MSG_WALL_MODE_PREVIEW>(msgs, MESSAGE_WALL_MODEPREVIEW))
            out.push_back(m->flag);
        return out;
    }
    std::filesystem::path logFile;
};

TEST_F(RestoreLogAndPreview, ARestoreOfAPreviewWindowIsLoggedAndStartsThePreview)
{
    const uint32_t a = OpenWnd({0, 0, 960, 540});
    const uint32_t b = OpenWnd({960, 0, 960, 540}, L"S2");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    {
        std::unique_lock lock(wall->WndMgr().Lock());
        wall->WndMgr().FindWnd(b)->ModePreviewWinType = true;
    }
    wall->AddModePreviewState(L"P1", false, L"");
    driver->Clear();
    MessageCapture capture;
    OffAndOnLine();
    ASSERT_EQ(PreviewCalls().size(), 1u);
    EXPECT_NE(PreviewCalls().front().find(L"winOperType=1"), std::wstring::npos) << PreviewCalls().front();
    EXPECT_EQ(PreviewTold(capture.Take()), std::vector<bool>{true});
    EXPECT_EQ(wall->CheckModePreview(), MakeMasterResult(0x4006));
    EXPECT_EQ(Handles(), (std::vector<uint32_t>{a, b}));

    const auto rows = LogRows(logFile);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].user, ToUtf8(kServiceUserId));
    EXPECT_EQ(rows[0].client, "127.0.0.1[1]");
    EXPECT_EQ(rows[0].action, "COMMAND_CREATE_WINDOW");
    EXPECT_EQ(rows[0].status, std::to_string(MakeMasterResult(0)));
}

TEST_F(RestoreLogAndPreview, AWindowThatDoesNotComeBackFailsTheRowAndThePreviewEnds)
{
    const uint32_t known = OpenWnd({0, 0, 960, 540});
    ASSERT_NE(known, 0u);
    auto decoder = OpenMsg(PRO_MSG_WND_OPENED, 77, 3, {960, 0, 960, 540});
    ASSERT_TRUE(ReportAndWait(*decoder));
    WndPtr imported = WndByProcId(77);
    ASSERT_TRUE(imported);
    ASSERT_TRUE(imported->unknown);
    wall->AddModePreviewState(L"P1", true, L"");
    driver->Clear();
    MessageCapture capture;
    OffAndOnLine();
    ASSERT_EQ(PreviewCalls().size(), 1u);
    EXPECT_NE(PreviewCalls().front().find(L"winOperType=0"), std::wstring::npos) << PreviewCalls().front();
    EXPECT_EQ(PreviewTold(capture.Take()), std::vector<bool>{false});
    EXPECT_EQ(wall->CheckModePreview(), 0u);
    EXPECT_EQ(Handles(), std::vector<uint32_t>{known});

    const auto rows = LogRows(logFile);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].client, "127.0.0.1[1]");
    EXPECT_EQ(rows[0].action, "COMMAND_CREATE_WINDOW");
    EXPECT_EQ(rows[0].status, std::to_string(MakeMasterResult(1)));
    // The detail names the wall and holds the result of the window that was
    // announced closed, not of the one reopened.
    EXPECT_NE(rows[0].detail.find("oid=\"W\""), std::string::npos) << rows[0].detail;
    EXPECT_NE(rows[0].detail.find("handle=\"" + std::to_string(imported->handle) + "\""), std::string::npos)
        << rows[0].detail;
    EXPECT_EQ(rows[0].detail.find("handle=\"" + std::to_string(known) + "\""), std::string::npos) << rows[0].detail;
}

// A reported window the wall does not take in (past its right edge, without
// a width, left of it) keeps no window id: the pool holds as many ids after
// the reports as before, and one taken in holds its own.
TEST_F(WallReports, AReportedWindowLeftOutKeepsNoWindowId)
{
    CWndIDPool &pool = CWndIDGenerator::GetInstance().WindowPool();
    const size_t held = pool.HeldCount();
    for (const auto &[id, rect] : std::vector<std::pair<int32_t, TVK_RECT>>{
             {50, {3700, 0, 400, 100}}, {51, {0, 0, 0, 100}}, {52, {-10, 0, 400, 100}}}) {
        SCOPED_TRACE(id);
        auto report = OpenMsg(PRO_MSG_WND_OPENED, id, 4, rect);
        ASSERT_TRUE(ReportAndWait(*report));
        EXPECT_FALSE(WndByProcId(id));
        EXPECT_EQ(pool.HeldCount(), held);
    }
    // One taken in holds its id.
    auto taken = OpenMsg(PRO_MSG_WND_OPENED, 53, 4, {0, 0, 400, 300});
    ASSERT_TRUE(ReportAndWait(*taken));
    ASSERT_TRUE(WndByProcId(53));
    EXPECT_EQ(pool.HeldCount(), held + 1);
    EXPECT_TRUE(pool.IsHeld(WndByProcId(53)->handle));
}

// Windows the processor reports: imported, moved, restyled, its volume
// announced and closed; the sequence forms act per entry.
TEST_F(WallReports, WindowsReportedByTheProcessor)
{
    MessageCapture capture;
    // Ignored: right or bottom 0, or partly off the wall.
    auto empty = OpenMsg(PRO_MSG_WND_OPENED, 40, 4, {0, 0, 0, 100});
    auto outside = OpenMsg(PRO_MSG_WND_OPENED, 41, 4, {3700, 0, 400, 100});
    ASSERT_TRUE(ReportAndWait(*empty));
    ASSERT_TRUE(ReportAndWait(*outside));
    EXPECT_TRUE(Handles().empty());

    // Imported, announced, with a processor node: kind 6 output 17, kind 4 output 18.
    auto linked = OpenMsg(PRO_MSG_WND_OPENED, 42, 6, {0, 0, 400, 300});
    auto app = OpenMsg(PRO_MSG_WND_OPENED, 43, 4, {400, 0, 400, 300});
    ASSERT_TRUE(ReportAndWait(*linked));
    ASSERT_TRUE(ReportAndWait(*app));
    ASSERT_TRUE(WndByProcId(42) && WndByProcId(43));
    EXPECT_EQ(WndByProcId(42)->spathroad.front().dest.channeloutput, 17);
    EXPECT_EQ(WndByProcId(43)->spathroad.front().dest.channeloutput, 18);
    EXPECT_EQ(WndByProcId(42)->spathroad.front().dest.oid, L"P1");
    auto msgs = capture.Take();
    EXPECT_EQ(Of<MSG_OPEN_WND>(msgs, MESSAGE_OPEN_WINDOW).size(), 2u);
    const uint32_t h42 = WndByProcId(42)->handle, h43 = WndByProcId(43)->handle;

    // 0x3001: a known window moves (and goes on top); an unknown one is imported.
    auto move = OpenMsg(PRO_MSG_WND_CHANGED, 42, 6, {100, 100, 500, 400});
    auto newcomer = OpenMsg(PRO_MSG_WND_CHANGED, 44, 6, {1000, 0, 200, 200});
    ASSERT_TRUE(ReportAndWait(*move));
    ASSERT_TRUE(ReportAndWait(*newcomer));
    EXPECT_EQ(WndByProcId(42)->rect, (TVK_RECT{100, 100, 500, 400}));
    ASSERT_TRUE(WndByProcId(44));
    msgs = capture.Take();
    ASSERT_EQ(Of<MSG_MOVE_WND>(msgs, MESSAGE_MOVE_WINDOW).size(), 1u);
    EXPECT_EQ(Of<MSG_MOVE_WND>(msgs, MESSAGE_MOVE_WINDOW).front()->handle, h42);
    EXPECT_EQ(Of<MSG_OPEN_WND>(msgs, MESSAGE_OPEN_WINDOW).size(), 1u);

    // Style: mask 0 and "no style" do nothing; bit 0x80 brings it on top.
    CProChangeStyleMsg noMask;
    noMask.wndId = 43;
    noMask.style = 0x80;
    noMask.mask = 0;
    ASSERT_TRUE(ReportAndWait(noMask));
    EXPECT_TRUE(capture.Take().empty());
    CProChangeStyleMsg top;
    top.wndId = 43;
    top.style = 0x80;
    top.mask = 0x80;
    ASSERT_TRUE(ReportAndWait(top));
    EXPECT_EQ(Handles().back(), h43);
    EXPECT_EQ(Of<MSG_CHANGE_WND_STYLE>(capture.Take(), MESSAGE_CHANGE_WINDOW_STYLE).size(), 1u);

    // Volume: a known window's is announced, an unknown one sends nothing.
    CProAduioVolumeChangeMsg volume;
    volume.wndId = 42;
    volume.volume = 55;
    CProAduioVolumeChangeMsg stray;
    stray.wndId = 999;
    ASSERT_TRUE(ReportAndWait(volume));
    ASSERT_TRUE(ReportAndWait(stray));
    msgs = capture.Take();
    auto volumes = Of<MSG_AUDIO_VOLUME_CHANGED>(msgs, MESSAGE_AUDIOVOLUME_CHANGED);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes.front()->AudioOutVolume, 55);

    // Close one; then -1 closes every window on the processor.
    CProCloseWndMsg close;
    close.wndId = 43;
    ASSERT_TRUE(ReportAndWait(close));
    EXPECT_FALSE(WndByProcId(43));
    EXPECT_EQ(Of<MSG_CLOSE_WND>(capture.Take(), MESSAGE_CLOSE_WINDOW).size(), 1u);
    CProCloseWndMsg all;
    all.wndId = -1;
    ASSERT_TRUE(ReportAndWait(all));
    EXPECT_TRUE(Handles().empty());
    EXPECT_EQ(Of<MSG_CLOSE_WND>(capture.Take(), MESSAGE_CLOSE_WINDOW).size(), 2u);
}

// What the finder knows behind the reported windows: the roads traced to a
// device input ("S1" through matrix M1), and a search from a processor
// input that reaches each target through the processor.
class TracedRoads final : public IWallRoads {
public:
    bool Ready() override { return ready; }
    std::mutex &Lock() override { return m_lock; }
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        for (const auto &s : sources)
            asked.push_back(s.id + L":" + std::to_wstring(s.port) + (s.inport ? L":in" : L":out"));
        askedTargets = targets;
        if (refuse)
            return MakeMasterResult(0x3007);
        for (const auto &t : targets) {
            WND_SPATH_NODE n;
            n.src.oid = sources.front().id;
            n.src.channel = static_cast<uint32_t>(sources.front().port);
            n.dest.oid = t;
            n.dest.type = RT_PROCESSOR;
            n.routing = {RouteHop(sources.front().id, RT_PROCESSOR, static_cast<uint32_t>(sources.front().port), 0, 9)};
            road.push_back(n);
        }
        return MakeMasterResult(0);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override
    {
        captured += static_cast<int>(road.size());
        return MakeMasterResult(0);
    }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override
    {
        released += static_cast<int>(road.size());
        return MakeMasterResult(0);
    }
    int DeviceRefCount(const std::wstring &) override { return 0; }
    void RoadsTo(const std::wstring &id, uint32_t port, std::list<WND_SPATH_NODE> &roads) override
    {
        traced.push_back(id + L":" + std::to_wstring(port));
        if (!feeds.count(id))
            return;
        WND_SPATH_NODE n = SignalNode(L"S1", id, feeds[id], port);
        n.src.channeloutput = 1;
        n.dest.channeloutput = 1;
        n.routing = {RouteHop(L"M1", RT_MATRIX, 1, 1, 2)};
        roads.push_back(n);
    }
    bool ready = true;
    bool refuse = false;
    std::map<std::wstring, int32_t> feeds; // devices with a road traced to their inputs, by type
    std::vector<std::wstring> asked, traced;
    std::set<std::wstring> askedTargets;
    int captured = 0, released = 0;

private:
    std::mutex m_lock;
};

std::vector<std::wstring> HopsOf(const WND_SPATH_NODE &n)
{
    std::vector<std::wstring> out;
    for (const auto &h : n.routing)
        out.push_back(h.oid + L":" + std::to_wstring(h.inport) + L">" + std::to_wstring(h.outport));
    return out;
}

// An input window reported by a processor whose outputs are channels of
// their own (a Noxa1) gets the road from what feeds its input on to the
// channels it covers; on a processor that is its own output, or when the
// search fails, it keeps the plain input road and is "unknown".
TEST_F(WallReports, AnImportedInputWindowGetsItsRoadSearchedOnFromTheInput)
{
    TracedRoads traced;
    SetWallRoads(&traced);
    traced.feeds[L"P1"] = RT_PROCESSOR;
    struct Case {
        const char *what;
        std::wstring model;
        bool ready;
        bool refuse;
        std::set<std::wstring> targets; // the search's, none: not searched
        std::wstring dest;
        std::vector<std::wstring> hops;
        bool unknown;
    } cases[] = {
        {"a processor that is its own output", L"FAKE MODEL", true, false, {}, L"P1", {L"M1:1>2"}, true},
        {"per-output channels", MORAVIK_NOXA1_MODEL, true, false, {L"10.0.0.5:12-1|P1"}, L"10.0.0.5:12-1|P1",
         {L"M1:1>2", L"P1:7>9"}, false},
        {"the search fails", MORAVIK_NOXA1_MODEL, true, true, {L"10.0.0.5:12-1|P1"}, L"P1", {L"M1:1>2"}, true},
        {"the finder is not ready", MORAVIK_NOXA1_MODEL, false, false, {}, L"P1", {L"M1:1>2"}, true},
    };
    int32_t procId = 60;
    for (const auto &c : cases) {
        auto record = P1Wall(L"W");
        record->pro.front().display = {Output(12, 1, {0, 0}), Output(13, 1, {1, 0})};
        Modify(RT_PROCESSOR, {Processor(L"P1", c.model, 1, 2)});
        Modify(RT_WALL, {record});
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall) << c.what;
        traced.ready = c.ready;
        traced.refuse = c.refuse;
        traced.asked.clear();
        traced.askedTargets.clear();
        traced.captured = 0;
        auto msg = OpenMsg(PRO_MSG_WND_OPENED, ++procId, 2, {0, 0, 400, 300}); // input 7 of P1
        ASSERT_TRUE(ReportAndWait(*msg)) << c.what;
        const WndPtr w = WndByProcId(procId);
        ASSERT_TRUE(w) << c.what;
        ASSERT_EQ(w->spathroad.size(), 1u) << c.what;
        const WND_SPATH_NODE &n = w->spathroad.front();
        EXPECT_EQ(n.src.oid, L"S1") << c.what << ": the signal that feeds the input";
        EXPECT_EQ(n.src.type, RT_SIGNAL) << c.what;
        EXPECT_EQ(n.dest.oid, c.dest) << c.what;
        EXPECT_EQ(HopsOf(n), c.hops) << c.what;
        EXPECT_EQ(w->unknown, c.unknown) << c.what;
        EXPECT_EQ(traced.askedTargets, c.targets) << c.what;
        EXPECT_EQ(traced.asked, c.targets.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"P1:7:in"})
            << c.what;
        if (!c.unknown) {
            EXPECT_EQ(n.routing.back().inportoutput, 1) << c.what << ": the signal entering the processor";
            EXPECT_EQ(traced.captured, 1) << c.what << ": the road the window holds";
        } else {
            EXPECT_EQ(traced.captured, 0) << c.what;
        }
    }
    SetWallRoads(nullptr);
}

// A decoder window's stream is matched to a codec box by its address and
// channel (the box's hop, and the road that feeds the box before it), else
// to a signal; a stream matched to nothing, or reported without an address,
// leaves the processor node alone and the window "unknown".
TEST_F(WallReports, AnImportedDecoderWindowIsMatchedToACodecBoxOrASignal)
{
    TracedRoads traced;
    SetWallRoads(&traced);
    traced.feeds[L"D1"] = RT_DVS;
    auto box = std::make_shared<DVS_RESOURCE>();
    box->type = RT_DVS;
    box->oid = L"D1";
    box->name = L"D1";
    box->model = L"BoxModel";
    box->output = 5;
    box->extra = {{L"url", L"rtsp://10.1.1.1/a"}, {L"channel", L"2"}};
    auto camera = resmgrtest::Signal(L"CAM", L"CAM");
    camera->extra = {{L"url", L"rtsp://10.1.1.2/b"}, {L"channel", L"4"}};
    camera->output = 3;
    Add({box, camera});
    struct Case {
        const char *what;
        std::wstring host;
        uint16_t channel;
        std::wstring src;
        std::vector<std::wstring> hops;
        bool unknown;
    } cases[] = {
        {"a codec box", L"rtsp://10.1.1.1/a", 2, L"S1", {L"M1:1>2", L"D1:4>1"}, false},
        {"a signal", L"rtsp://10.1.1.2/b", 4, L"CAM", {}, false},
        {"the box's address on another channel", L"rtsp://10.1.1.1/a", 3, L"", {}, true},
        {"no address", L"", 2, L"", {}, true},
    };
    int32_t procId = 70;
    for (const auto &c : cases) {
        auto msg = std::dynamic_pointer_cast<CProOpenDNPWndMsg>(OpenMsg(PRO_MSG_WND_OPENED, ++procId, 3, {0, 0, 400, 300}));
        ASSERT_TRUE(msg);
        msg->host = c.host;
        msg->channel = c.channel;
        msg->port = 4;
        ASSERT_TRUE(ReportAndWait(*msg)) << c.what;
        const WndPtr w = WndByProcId(procId);
        ASSERT_TRUE(w) << c.what;
        ASSERT_EQ(w->spathroad.size(), 1u) << c.what;
        const WND_SPATH_NODE &n = w->spathroad.front();
        EXPECT_EQ(n.dest.oid, L"P1") << c.what;
        EXPECT_EQ(n.dest.channeloutput, 3) << c.what;
        EXPECT_EQ(n.src.oid, c.src) << c.what;
        EXPECT_EQ(HopsOf(n), c.hops) << c.what;
        EXPECT_EQ(w->unknown, c.unknown) << c.what;
        if (!c.hops.empty()) {
            const WND_SPATH_ROUTE &hop = n.routing.back();
            EXPECT_EQ(hop.type, RT_DVS) << c.what;
            EXPECT_EQ(hop.inportoutput, 5) << c.what << ": the box's output";
            EXPECT_EQ(hop.outportoutput, 3) << c.what;
            EXPECT_EQ(hop.model, L"BoxModel") << c.what;
        }
        if (c.src == L"CAM") {
            EXPECT_EQ(n.src.channeloutput, 3) << c.what;
        }
    }
    SetWallRoads(nullptr);
}

// A decoder window reported while the records its stream is matched to
// cannot be read is not taken in showing no source: it is left out, and the
// processor's next report of it takes it in with its signal.
TEST_F(WallReports, ADecoderWindowWhoseRecordsCannotBeReadIsTakenInAtItsNextReport)
{
    auto camera = resmgrtest::Signal(L"CAM", L"CAM");
    camera->extra = {{L"url", L"rtsp://10.1.1.2/b"}, {L"channel", L"4"}};
    Add({camera});
    auto msg = std::dynamic_pointer_cast<CProOpenDNPWndMsg>(OpenMsg(PRO_MSG_WND_OPENED, 90, 3, {0, 0, 400, 300}));
    ASSERT_TRUE(msg);
    msg->host = L"rtsp://10.1.1.2/b";
    msg->channel = 4;
    msg->port = 4;
    auto setEnumAnswer = [&](std::uint64_t answer) {
        FakeState &state = dir.State("fake_main");
        std::lock_guard l(state.lock);
        state.enumAnswer = answer;
    };
    setEnumAnswer((0x40001ull << 32) | 0x1001);
    testing::internal::CaptureStdout();
    const bool reported = ReportAndWait(*msg);
    setEnumAnswer(0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reported);
    EXPECT_EQ(WndByProcId(90), nullptr) << "not taken in without its source";
    EXPECT_NE(out.find("is taken in at its next report"), std::string::npos) << out;
    ASSERT_TRUE(ReportAndWait(*msg));
    const WndPtr w = WndByProcId(90);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->spathroad.size(), 1u);
    EXPECT_EQ(w->spathroad.front().src.oid, L"CAM");
    EXPECT_FALSE(w->unknown);
}

TEST_F(WallReports, SequenceFormsActPerEntry)
{
    MessageCapture capture;
    CProOpenWndSeqMsg opened;
    opened.windows = {OpenMsg(PRO_MSG_WND_OPENED, 50, 6, {0, 0, 400, 300}),
                      OpenMsg(PRO_MSG_WND_OPENED, 51, 6, {400, 0, 400, 300})};
    ASSERT_TRUE(ReportAndWait(opened));
    ASSERT_EQ(Handles().size(), 2u);
    CProMoveWndSeqMsg moved;
    moved.windows = {OpenMsg(PRO_MSG_WND_CHANGED, 50, 6, {10, 10, 400, 300})};
    ASSERT_TRUE(ReportAndWait(moved));
    EXPECT_EQ(WndByProcId(50)->rect, (TVK_RECT{10, 10, 400, 300}));
    CProChangeWndStyleSeqMsg styled;
    styled.windows = {{50, 0x80, 0x80}, {51, 0x80000000u, 0x80}};
    ASSERT_TRUE(ReportAndWait(styled));
    CProCloseWndSeqMsg closed;
    closed.wndIds = {50, 51};
    ASSERT_TRUE(ReportAndWait(closed));
    EXPECT_TRUE(Handles().empty());
    const auto msgs = capture.Take();
    EXPECT_EQ(Of<MSG_OPEN_WND>(msgs, MESSAGE_OPEN_WINDOW).size(), 2u);
    EXPECT_EQ(Of<MSG_MOVE_WND>(msgs, MESSAGE_MOVE_WINDOW).size(), 1u);
    EXPECT_EQ(Of<MSG_CHANGE_WND_STYLE>(msgs, MESSAGE_CHANGE_WINDOW_STYLE).size(), 1u);
    EXPECT_EQ(Of<MSG_CLOSE_WND>(msgs, MESSAGE_CLOSE_WINDOW).size(), 2u);
}

// Boards: a board that feeds none of the wall's screens sends nothing; an
// input board off line announces its screens and marks the windows on it,
// which reopen when it comes back.
TEST_F(WallReports, BoardsOffAndOnLine)
{
    const uint32_t onBoard = OpenWnd({0, 0, 960, 540});  // input 5 of P1
    const uint32_t other = OpenWnd({960, 0, 960, 540}, L"S2"); // input 6
    ASSERT_NE(onBoard, 0u);
    ASSERT_NE(other, 0u);
    {
        // The first window's input lies on input board 5 (board in bits 8-15).
        std::unique_lock lock(wall->WndMgr().Lock());
        wall->WndMgr().FindWnd(onBoard)->spathroad.front().dest.channel = (5u << 8) | 1u;
    }
    MessageCapture capture;
    auto screenNone = Event(PRO_MSG_SCREEN_BOARD_OFFLINE, 3);
    ASSERT_TRUE(ReportAndWait(screenNone));
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_TRUE(wall->OfflineSources(onBoard).empty());

    auto screenOff = Event(PRO_MSG_SCREEN_BOARD_OFFLINE, 13);
    ASSERT_TRUE(ReportAndWait(screenOff));
    auto offMsgs = Of<DISPLAY_DEVICE_ON_OFFLINE_MSG>(capture.Take(), MESSAGE_DISPLAY_DEVICE_OFFLINE);
    ASSERT_EQ(offMsgs.size(), 1u);
    EXPECT_EQ(offMsgs.front()->device, L"P1");
    EXPECT_EQ(offMsgs.front()->entries, std::list<std::wstring>{L"1,0"});

    // Input board 5 (and board 12's screen): windows on input 5 note it.
    auto inputOff = Event(PRO_MSG_INPUT_BOARD_OFFLINE, 12);
    ASSERT_TRUE(ReportAndWait(inputOff));
    EXPECT_EQ(Of<DISPLAY_DEVICE_ON_OFFLINE_MSG>(capture.Take(), MESSAGE_DISPLAY_DEVICE_OFFLINE).size(), 1u);
    auto inputFive = Event(PRO_MSG_INPUT_BOARD_OFFLINE, 5);
    ASSERT_TRUE(ReportAndWait(inputFive));
    EXPECT_TRUE(wall->OfflineSources(onBoard).count(L"I|P1|5"));
    EXPECT_FALSE(wall->OfflineSources(other).count(L"I|P1|5"));

    driver->Clear();
    auto inputOn = Event(PRO_MSG_INPUT_BOARD_ONLINE, 5);
    ASSERT_TRUE(ReportAndWait(inputOn));
    EXPECT_FALSE(wall->OfflineSources(onBoard).count(L"I|P1|5"));
    // Still noted off line through board 13's screen: it stays until that returns.
    EXPECT_TRUE(Calls({L"CreateProcessorWnd"}).empty());
    auto screenOn = Event(PRO_MSG_SCREEN_BOARD_ONLINE, 13);
    ASSERT_TRUE(ReportAndWait(screenOn));
    EXPECT_EQ(Calls({L"CreateProcessorWnd"}).size(), 2u);
    EXPECT_EQ(Handles(), (std::vector<uint32_t>{onBoard, other}));
    EXPECT_EQ(Of<DISPLAY_DEVICE_ON_OFFLINE_MSG>(capture.Take(), MESSAGE_DISPLAY_DEVICE_ONLINE).size(), 1u);
}

// A processor reports the preview state it keeps per system (it does when
// it starts): the wall follows it for the system it uses on the processor,
// tells the clients, and refuses window operations while a preview shows.
// Systems the wall does not use, and processors of no wall, change nothing.
TEST_F(WallReports, AProcessorsPreviewReportSetsTheWallsPreviewState)
{
    wall->AddModePreviewState(L"P1", false, L"1");
    MessageCapture capture;
    CProModePreviewMsg on;
    on.states = {{L"1", true}, {L"9", true}};
    ASSERT_TRUE(ReportAndWait(on));
    EXPECT_EQ(wall->CheckModePreview(), MakeMasterResult(0x4006));
    auto told = Of<MSG_WALL_MODE_PREVIEW>(capture.Take(), MESSAGE_WALL_MODEPREVIEW);
    ASSERT_EQ(told.size(), 1u) << "only the wall's own system is told";
    EXPECT_EQ(told.front()->wallid, L"W");
    EXPECT_TRUE(told.front()->flag);
    bool known = false;
    EXPECT_FALSE(wall->GetModePreviewState(L"P1", known, L"9")) << "a system the wall does not use stays out";
    EXPECT_EQ(OpenWnd({0, 0, 960, 540}), 0u) << "a window opened during a preview";

    // Another processor's report does not reach this wall.
    const std::wstring other = L"P2";
    CProModePreviewMsg foreign;
    foreign.states = {{L"1", false}};
    auto done = std::async(std::launch::async, [&] { report(&other, &foreign); });
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    ASSERT_TRUE(walls->WaitReportsIdle(10s));
    EXPECT_EQ(wall->CheckModePreview(), MakeMasterResult(0x4006));
    EXPECT_TRUE(capture.Take().empty());

    CProModePreviewMsg off;
    off.states = {{L"1", false}};
    ASSERT_TRUE(ReportAndWait(off));
    EXPECT_EQ(wall->CheckModePreview(), 0u);
    told = Of<MSG_WALL_MODE_PREVIEW>(capture.Take(), MESSAGE_WALL_MODEPREVIEW);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told.front()->flag);
    EXPECT_NE(OpenWnd({0, 0, 960, 540}), 0u);
}

// With "JobResumed" off a processor going off line is only an event.
TEST_F(WallReports, JobResumedOffLeavesTheWallsAlone)
{
    const uint32_t id = OpenWnd({0, 0, 960, 540});
    ASSERT_NE(id, 0u);
    const uint32_t onP1 = AddMDeviceWnd(0x7001, L"P1", RT_PROCESSOR);
    walls->Option(L"JobResumed")->ApplyValue(L"0");
    auto offline = Event(PRO_MSG_PROCESSOR_OFFLINE);
    ASSERT_TRUE(ReportAndWait(offline));
    EXPECT_TRUE(wall->OfflineSources(id).empty());
    EXPECT_TRUE(MDeviceNotes(onP1).empty());
}

// A processor reported off line reaches the multi-device windows too: each
// window whose road passes the processor notes it, on the report worker
// (the driver's report returns first), the others do not; the windows stay
// and no client is told.
TEST_F(WallReports, AProcessorOffLineMarksItsMultiDeviceWindows)
{
    const uint32_t onP1 = AddMDeviceWnd(0x7001, L"P1", RT_PROCESSOR);
    const uint32_t onDisplay = AddMDeviceWnd(0x7002, L"Display1|P1", RT_PROCDISPLAY);
    const uint32_t elsewhere = AddMDeviceWnd(0x7003, L"OUT1", RT_MDEVICE);
    const uint32_t otherProcessor = AddMDeviceWnd(0x7004, L"P2", RT_PROCESSOR);
    driver->Clear();
    MessageCapture capture;
    auto offline = Event(PRO_MSG_PROCESSOR_OFFLINE);
    ASSERT_TRUE(ReportAndWait(offline));
    EXPECT_EQ(MDeviceNotes(onP1), (std::set<std::wstring>{L"P|P1"}));
    EXPECT_EQ(MDeviceNotes(onDisplay), (std::set<std::wstring>{L"P|P1"}));
    EXPECT_TRUE(MDeviceNotes(elsewhere).empty());
    EXPECT_TRUE(MDeviceNotes(otherProcessor).empty());
    {
        std::shared_lock lock(mdev->WndMgr().Lock());
        EXPECT_EQ(mdev->WndMgr().Windows().size(), 4u);
    }
    EXPECT_TRUE(Calls({L"CreateProcessorWnd", L"CloseProcessorWnd"}).empty());
    EXPECT_TRUE(capture.Take().empty());
}

} // namespace
