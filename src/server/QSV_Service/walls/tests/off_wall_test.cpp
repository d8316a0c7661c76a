// Every path that takes a window off a wall gives back all the window held,
// the same way: the finder's uses of its road, its matrix connection, the
// switch of a device with a controller of its own, its polling, its
// device-window id, and one message about it. One row per path, each on a
// wall of its own over the recording fake driver, whose window comes from
// signal "S1" through matrix "M1" and controlled device "D1" into P1.
#include "manual_clock.h"
#include "wall_env.h"
#include "wall_roads.h"
#include "wall_wnd_polling.h"
#include "wnd_id.h"

#include "device_controller_mgr.h"
#include "device_env.h"
#include "fake_driver_env.h"
#include "wall_roads_double.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_DriverInterface/ProSdkMsg.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <future>
#include <set>
#include <vector>
#include <shared_mutex>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

// P1's roads, each node through matrix M1 (its processor input to the same
// output) and the controlled device D1 (the same port to output 2).
void ViaDevices(WND_SPATH_NODE &n)
{
    WND_SPATH_ROUTE matrix;
    matrix.oid = L"M1";
    matrix.type = RT_MATRIX;
    matrix.inport = matrix.outport = n.dest.channel;
    WND_SPATH_ROUTE device;
    device.oid = L"D1";
    device.type = RT_MDEVICE;
    device.inport = n.dest.channel;
    device.outport = 2;
    n.routing = {matrix, device};
}

// A wall on P1 whose roads pass M1 and D1, the window polling on a
// hand-moved clock.
class DevicesWall : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error = StartP1Wall(*this, m_lib, driver, roads,
                                              {Processor(L"P1", L"FAKE MODEL", 1, 2), P1Wall(L"W")}, L"W", wall);
        ASSERT_TRUE(error.empty()) << error;
        user.name = L"op";
        CProcessorMgr::GetInstance().AddProcessor(L"M1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
        SetWallRoads(&via);

        const auto plugin = m_folder.AddPlugin("devctl_model");
        CDeviceControllerMgr::Hooks hooks;
        hooks.pluginDir = m_folder.path() / "DevCtrlPlugins";
        hooks.lookup = [](int, const std::wstring &) -> TVK_RESOURCE_PTR { return nullptr; };
        hooks.alivePauseMs = 10;
        hooks.aliveWaitMs = 10;
        controllers = std::make_unique<CDeviceControllerMgr>(hooks);
        ASSERT_EQ(controllers->Start(), devctl::kOk);
        auto device = std::make_shared<MATRIX_RESOURCE>();
        device->oid = L"D1";
        device->type = RT_MDEVICE;
        device->name = L"D1";
        device->model = L"TestMatrix";
        controllers->OnDevicesChanged({device});
        probe = std::make_unique<devtest::PluginProbe>(plugin);
        probe->Reset();
        wall->SetDeviceControllers(controllers.get());

        Add({resmgrtest::Signal(L"SA", L"a"), resmgrtest::Signal(L"SB", L"b")});
        StoreSignals({L"S1", L"S2"});
        static INNER_ONLINE_USER_RESOURCE service(~uint64_t(0));
        polling.SetPollingUser(std::shared_ptr<const INNER_ONLINE_USER_RESOURCE>(&service, [](auto *) {}));
        polling.SetClock(&clock);
        polling.StartWorker();
    }
    void TearDown() override
    {
        polling.StopAllWndPolling();
        polling.Stop();
        polling.SetClock(nullptr);
        if (wall)
            wall->SetDeviceControllers(nullptr);
        if (controllers)
            controllers->Stop();
        CProcessorMgr::GetInstance().DeleteProcessor(L"M1");
        SetWallRoads(nullptr);
    }

public:
    static WndCreateParmInner Param(TVK_RECT rect, const std::wstring &signal, const std::wstring &mode = {})
    {
        WndCreateParmInner p;
        p.type = WT_DSP;
        p.rect = rect;
        p.modeId = mode;
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        p.spathroad.push_back(n);
        return p;
    }
    void Poll(uint32_t handle)
    {
        svc::INNER_SET_WND_POLLING_PARAM e;
        e.handle = handle;
        WND_POLLING_INFO a, b;
        a.polling_preID = L"SA";
        a.polling_defaultTime = L"2";
        b.polling_preID = L"SB";
        b.polling_defaultTime = L"3";
        e.pollingWndInfo = {a, b};
        ASSERT_EQ(wall->SetWndPolling({e}), Code(0));
        ASSERT_TRUE(Polled(handle));
    }
    bool Polled(uint32_t handle)
    {
        std::shared_ptr<CPollingResProcess> group;
        return polling.FindWndPolling(wall->PollingKey(handle), group);
    }

public:
    P1Roads roads;
    ShapedRoads via{roads, ViaDevices};
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};
    CWallWndPolling &polling = CWallWndPolling::GetInstance();
    ManualClock clock;
    std::unique_ptr<CDeviceControllerMgr> controllers;
    std::unique_ptr<devtest::PluginProbe> probe;

private:
    plexa::os::SharedLibrary m_lib;
    devtest::TempFolder m_folder;
};

class OffWall;

struct OffPath {
    const char *name;
    std::function<void(OffWall &, uint32_t handle, int32_t deviceWndId)> takeOff;
    int heldAfter;         // roads the finder still counts (a successor's)
    const char *announced; // the message that tells clients: "close", "clear" or "replaced"
};

// The row's name stands for it in test listings.
void PrintTo(const OffPath &path, std::ostream *os) { *os << path.name; }

class OffWall : public DevicesWall, public ::testing::WithParamInterface<OffPath> {};

// A window its processor refuses gives back what its open took: the road,
// the matrix connection and the controlled device's switch, and its ids.
TEST_F(DevicesWall, ARefusedWindowGivesItsConnectionsBack)
{
    driver->Clear();
    driver->entryResults[L"CreateProcessorWnd"] = MakeDriverResult(0x2001);
    const size_t heldBefore = CWndIDGenerator::GetInstance().DeviceWindowPool().HeldCount();
    std::list<WndCreateParmInner> params{Param({0, 0, 1920, 1080}, L"S1")};
    std::list<WndOpResultTreePtr> results;
    wall->OpenWnd(user, params, WndSelection{}, results);
    driver->entryResults.erase(L"CreateProcessorWnd");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(ResultFailed(results.front()->status));
    EXPECT_EQ(roads.Held(), 0);
    EXPECT_EQ(driver->Count(L"DllSwitchChannel key=M1"), 1u);
    EXPECT_EQ(driver->Count(L"DllReleaseChannel key=M1"), 1u);
    EXPECT_EQ(probe->Lines(L"Control:D1:").size(), 1u);
    EXPECT_EQ(CWndIDGenerator::GetInstance().DeviceWindowPool().HeldCount(), heldBefore);
}

// A driver that takes a batch's creations and refuses one only when the
// batch ends (as a protocol-described processor does): that window is not
// reported opened, its road is free again and the other window opens.
TEST_F(DevicesWall, AWindowItsDriverRefusesWhenTheBatchEndsIsNotOpened)
{
    // Where the second window's batch ends among the open's batches.
    auto open = [&](std::list<WndOpResultTreePtr> &results) {
        std::list<WndCreateParmInner> params{Param({0, 0, 960, 540}, L"S1"), Param({960, 0, 960, 540}, L"S2")};
        params.back().index = 1;
        return wall->OpenWnd(user, params, WndSelection{}, results);
    };
    driver->Clear();
    std::list<WndOpResultTreePtr> dry;
    ASSERT_EQ(open(dry), Code(0));
    size_t endsBefore = 0;
    int creates = 0;
    for (const auto &c : driver->Calls()) {
        if (c.rfind(L"CreateProcessorWnd", 0) == 0)
            ++creates;
        else if (c.rfind(L"EndBatch", 0) == 0) {
            if (creates == 2)
                break;
            ++endsBefore;
        }
    }
    ASSERT_EQ(creates, 2);
    WndSelection all;
    for (const auto &r : dry)
        all.ids.insert(r->handle);
    std::list<WndOpResultTreePtr> closed;
    ASSERT_EQ(wall->CloseWnd(user, all, false, closed), Code(0));
    ASSERT_EQ(roads.Held(), 0);

    auto &answers = driver->nextResults[L"EndBatch"];
    answers.assign(endsBefore, MakeDriverResult(0));
    answers.push_back(MakeDriverResult(0x2001));
    MessageCapture capture;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(open(results), Code(1));
    driver->nextResults.clear();
    ASSERT_EQ(results.size(), 2u);
    results.sort([](const WndOpResultTreePtr &a, const WndOpResultTreePtr &b) { return a->index < b->index; });
    EXPECT_EQ(results.front()->status, Code(0));
    EXPECT_EQ(results.back()->status, MakeDriverResult(0x2001)) << "the refusal of the batch";
    EXPECT_EQ(roads.Held(), 1) << "the refused window's road is free";
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 1u);
    size_t openedMsgs = 0;
    for (const auto &m : capture.Take())
        openedMsgs += std::dynamic_pointer_cast<const MSG_OPEN_WND>(m) ? 1 : 0;
    EXPECT_EQ(openedMsgs, 1u);
}

TEST_P(OffWall, GivesBackEverythingTheWindowHeld)
{
    const OffPath &path = GetParam();
    std::list<WndCreateParmInner> params{Param({0, 0, 1920, 1080}, L"S1", L"MODE-A")};
    std::list<WndOpResultTreePtr> opened;
    ASSERT_EQ(wall->OpenWnd(user, params, WndSelection{}, opened), Code(0));
    ASSERT_EQ(opened.size(), 1u);
    const uint32_t handle = opened.front()->handle;
    const int32_t deviceWndId = DeviceWndIdOf(*wall, handle);
    ASSERT_EQ(roads.Held(), 1);
    ASSERT_EQ(driver->Count(L"DllSwitchChannel key=M1"), 1u);
    ASSERT_EQ(probe->Lines(L"Switch:D1:").size(), 1u);
    ASSERT_TRUE(CWndIDGenerator::GetInstance().DeviceWindowPool().IsHeld(static_cast<uint32_t>(deviceWndId)));
    Poll(handle);
    driver->Clear();

    MessageCapture capture;
    path.takeOff(*this, handle, deviceWndId);

    {
        std::shared_lock l(wall->WndMgr().Lock());
        const auto w = wall->WndMgr().FindWnd(handle);
        EXPECT_TRUE(!w || w->deviceWndId != deviceWndId) << "the window is still on the wall";
    }
    EXPECT_EQ(roads.Held(), path.heldAfter) << "the finder's uses of the road";
    EXPECT_EQ(driver->Count(L"DllReleaseChannel key=M1"), 1u) << "the matrix connection";
    const auto controls = probe->Lines(L"Control:D1:");
    ASSERT_EQ(controls.size(), 1u) << "the controlled device's switch";
    EXPECT_EQ(controls.front().substr(controls.front().rfind(L':')), L":0");
    EXPECT_FALSE(Polled(handle)) << "the polling";
    EXPECT_FALSE(CWndIDGenerator::GetInstance().DeviceWindowPool().IsHeld(static_cast<uint32_t>(deviceWndId)))
        << "the device-window id";
    size_t closes = 0, clears = 0, replaced = 0;
    for (const auto &m : capture.Take()) {
        if (auto c = std::dynamic_pointer_cast<const MSG_CLOSE_WND>(m); c && c->handle == handle)
            ++closes;
        else if (auto c = std::dynamic_pointer_cast<const MSG_CLEAR_WND>(m); c && c->oid == L"W")
            ++clears;
        else if (auto r = std::dynamic_pointer_cast<const MSG_REPLACED_WND>(m); r && r->window && r->window->handle == handle)
            ++replaced;
    }
    const std::string kind = path.announced;
    EXPECT_EQ(closes, kind == "close" ? 1u : 0u);
    EXPECT_EQ(clears, kind == "clear" ? 1u : 0u);
    EXPECT_EQ(replaced, kind == "replaced" ? 1u : 0u);
}

const OffPath kPaths[] = {
    {"Close",
     [](OffWall &t, uint32_t handle, int32_t) {
         WndSelection ids;
         ids.ids = {handle};
         std::list<WndOpResultTreePtr> closed;
         EXPECT_EQ(t.wall->CloseWnd(t.user, ids, false, closed), Code(0));
     },
     0, "close"},
    {"Clear",
     [](OffWall &t, uint32_t, int32_t) {
         std::list<WndOpResultTreePtr> cleared;
         EXPECT_EQ(t.wall->ClearWnd(cleared), Code(0));
     },
     0, "clear"},
    {"Replace",
     [](OffWall &t, uint32_t handle, int32_t) {
         std::list<INNER_REPLACED_WND_PARAM> request(1);
         request.front().handle = static_cast<int32_t>(handle);
         request.front().type = WT_DSP;
         WND_SPATH_NODE n;
         n.src.oid = L"S2";
         n.src.type = RT_SIGNAL;
         request.front().spathroad.push_back(n);
         std::list<WndOpResultTreePtr> results;
         EXPECT_EQ(t.wall->ReplaceWnd(t.user, request, results), Code(0));
     },
     1, "replaced"},
    {"ProcessorDeleted",
     [](OffWall &t, uint32_t, int32_t) { t.walls->OnProcessorDeleted({t.res->FindResource(RT_PROCESSOR, L"P1")}); },
     0, "close"},
    {"WallDisabled", [](OffWall &t, uint32_t, int32_t) { t.wall->SetEnable(false); }, 0, "close"},
    {"ModeClosesItsWindows",
     [](OffWall &t, uint32_t, int32_t) {
         // A mode applied: the windows of the mode it replaces close for its own.
         std::list<WndCreateParmInner> next{DevicesWall::Param({1920, 0, 1920, 1080}, L"S2", L"MODE-B")};
         WndSelection closing;
         closing.modes = {L"MODE-A"};
         std::list<WndOpResultTreePtr> results;
         EXPECT_EQ(t.wall->OpenWnd(t.user, next, closing, results), Code(0));
     },
     1, "close"},
    {"MirrorClosesItsCopy",
     [](OffWall &t, uint32_t handle, int32_t) {
         {
             std::unique_lock l(t.wall->WndMgr().Lock());
             t.wall->WndMgr().FindWnd(handle)->mirrorId = 7; // a copy of mirror 7's master window
         }
         t.wall->CloseMirrorCopies(t.user, {7}, false);
     },
     0, "close"},
    {"ProcessorReportsItClosed",
     [](OffWall &t, uint32_t, int32_t deviceWndId) {
         CProCloseWndMsg closed;
         closed.wndId = deviceWndId;
         std::shared_lock wallLock(t.wall->Lock());
         t.wall->OnProReport(L"P1", closed);
     },
     0, "close"},
};

INSTANTIATE_TEST_SUITE_P(EveryPath, OffWall, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<OffPath> &info) { return std::string(info.param.name); });

// Two walls opening windows at once while the id pools wrap: the pools
// take no lock of a wall (they know which of their ids are held), so
// neither open waits for the other's window list, and no id is handed to
// two live windows. A watchdog ends the run if the opens stop.
class IdPoolWrap : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error =
            StartP1Wall(*this, m_lib, driver, roads,
                        {Processor(L"P1", L"FAKE MODEL", 1, 2), P1Wall(L"W1"), P1Wall(L"W2")}, L"W1", first);
        ASSERT_TRUE(error.empty()) << error;
        second = walls->FindWall(L"W2");
        ASSERT_TRUE(second);
        StoreSignals({L"S1"});
        user.name = L"op";
    }
    void TearDown() override { SetWallRoads(nullptr); }

    P1Roads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> first, second;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_lib;
};

TEST_F(IdPoolWrap, TwoWallsOpeningAtOnceNearTheWrapNeitherWaitNorShareIds)
{
    auto &ids = CWndIDGenerator::GetInstance();
    ids.DeviceWindowPool().ResetForTest();
    ids.WindowPool().ResetForTest();
    // A window that keeps the first ids of both pools: after the wrap the
    // pools must pass over them.
    const drivertest::OpenedWindow early = drivertest::OpenOneWindow(*first, user, {3000, 0, 100, 100});
    ASSERT_EQ(early.status, Code(0));
    ASSERT_EQ(early.handle, 1u);
    ids.DeviceWindowPool().SetCounterForTest(0x1FFFFF - 6);
    ids.WindowPool().SetCounterForTest(0x3FFFFFFF - 6);
    constexpr int kEach = 12;
    auto run = [&](CWall &wall) {
        std::vector<uint32_t> handles;
        for (int i = 0; i < kEach; ++i) {
            const TVK_RECT rect{static_cast<int32_t>(i * 100), 0, 100, 100};
            const drivertest::OpenedWindow w = drivertest::OpenOneWindow(wall, user, rect);
            if (ResultFailed(w.status))
                return false;
            handles.push_back(w.handle);
            // Every other window closes again: its ids go back to the pool.
            if (i % 2 == 1 && ResultFailed(drivertest::CloseWindow(wall, user, wall.Id(), handles.back())))
                return false;
        }
        return true;
    };
    auto a = std::async(std::launch::async, [&] { return run(*first); });
    auto b = std::async(std::launch::async, [&] { return run(*second); });
    // Generous on a loaded machine; a deadlock never ends.
    if (a.wait_for(std::chrono::seconds(120)) != std::future_status::ready ||
        b.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "the two opens stopped: a deadlock";
        std::fflush(nullptr);
        std::abort(); // the threads hold the walls' locks: nothing can end them
    }
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());

    std::set<int32_t> deviceIds;
    std::set<uint32_t> handles;
    size_t open = 0;
    for (const auto &wall : {first, second}) {
        std::shared_lock l(wall->WndMgr().Lock());
        for (const auto &w : wall->WndMgr().Windows()) {
            ++open;
            deviceIds.insert(w->deviceWndId);
            handles.insert(w->handle);
            EXPECT_TRUE(ids.DeviceWindowPool().IsHeld(static_cast<uint32_t>(w->deviceWndId)));
        }
    }
    EXPECT_EQ(open, size_t(kEach) + 1);
    EXPECT_EQ(deviceIds.size(), open) << "a device-window id held by two windows";
    EXPECT_EQ(handles.size(), open) << "a handle held by two windows";
    EXPECT_LT(*deviceIds.begin(), 0x1FFFFFu - 6) << "the pool wrapped";
}

// An open that asks for an id a window of another wall holds is refused for
// that window (0x3009); the id stays that window's.
TEST_F(IdPoolWrap, ARequestedIdHeldOnAnotherWallIsRefused)
{
    const drivertest::OpenedWindow held = drivertest::OpenOneWindow(*first, user, {0, 0, 100, 100});
    ASSERT_EQ(held.status, Code(0));
    std::list<WndCreateParmInner> params(1);
    params.front().type = WT_DSP;
    params.front().rect = {0, 0, 100, 100};
    params.front().handle = static_cast<int32_t>(held.handle);
    WND_SPATH_NODE n;
    n.src.oid = L"S1";
    n.src.type = RT_SIGNAL;
    params.front().spathroad.push_back(n);
    std::list<WndOpResultTreePtr> results;
    second->OpenWnd(user, params, WndSelection{}, results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0x3009));
    std::shared_lock l(second->WndMgr().Lock());
    EXPECT_EQ(second->WndMgr().Count(), 0u);
}

// A window locked through "WinLock" stays open whatever selects it for a
// close, and a replace leaves it alone: each answers {0x3000, 0x10001} for
// it, nothing reaches its processor and no window message goes out.
// "WinUnock" makes it closable again; a mode preview's window is never
// protected. Window options need the user's rights on the window's area.
class LockedWnd : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        // P1 gives this wall its system "3".
        auto record = P1Wall(L"W");
        record->pro.front().strsysid = L"3";
        const std::string error =
            StartP1Wall(*this, m_lib, driver, roads, {Processor(L"P1", L"FAKE MODEL", 1, 2), record}, L"W", wall);
        ASSERT_TRUE(error.empty()) << error;
        StoreSignals({L"S1"});
        user.name = L"op";
    }
    void TearDown() override { SetWallRoads(nullptr); }

    uint32_t Open(const std::wstring &group, const std::wstring &mode)
    {
        WndCreateParmInner p;
        p.type = WT_DSP;
        p.rect = {0, 0, 400, 300};
        p.groupid = group;
        p.modeId = mode;
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        p.spathroad.push_back(n);
        std::list<WndCreateParmInner> params{p};
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->OpenWnd(user, params, WndSelection{}, results), Code(0));
        return results.empty() ? 0 : results.front()->handle;
    }
    TVKRESULT Option(const INNER_ONLINE_USER_RESOURCE &who, uint32_t handle, const wchar_t *key,
                     std::list<::OpStatTree> *out = nullptr)
    {
        DEVICE_OPTION_VALUE option{key, L"1", L"", L"", L"", L""};
        std::list<::OpStatTree> results;
        const TVKRESULT r = wall->SetWndOption(who, {handle}, option, results);
        if (out)
            *out = std::move(results);
        return r;
    }
    uint32_t Style(uint32_t handle)
    {
        std::shared_lock l(wall->WndMgr().Lock());
        auto w = wall->WndMgr().FindWnd(handle);
        return w ? w->style : 0;
    }
    size_t WndMessages(MessageCapture &capture)
    {
        size_t n = 0;
        for (const auto &m : capture.Take())
            if (std::dynamic_pointer_cast<const MSG_CLOSE_WND>(m) || std::dynamic_pointer_cast<const MSG_CLEAR_WND>(m) ||
                std::dynamic_pointer_cast<const MSG_REPLACED_WND>(m))
                ++n;
        return n;
    }

    P1Roads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_lib;
};

TEST_F(LockedWnd, ALockedWindowIsNeitherClosedNorReplaced)
{
    const uint32_t h = Open(L"G", L"M");
    ASSERT_NE(h, 0u);
    ASSERT_EQ(Option(user, h, L"WinLock"), Code(0));
    ASSERT_EQ(Style(h) & 0x40u, 0x40u);

    struct Case {
        const char *by;
        WndSelection what;
    };
    std::vector<Case> cases(4);
    cases[0] = {"id", {}};
    cases[0].what.ids = {h};
    cases[1] = {"group", {}};
    cases[1].what.groups = {L"G"};
    cases[2] = {"mode", {}};
    cases[2].what.modes = {L"M"};
    cases[3] = {"signal", {}};
    cases[3].what.signals = {L"S1"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.by);
        driver->Clear();
        MessageCapture capture;
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->CloseWnd(user, c.what, false, results), Code(1));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, Code(0x3000));
        EXPECT_EQ(results.front()->handle, h);
        EXPECT_EQ(driver->Count(L"CloseProcessorWnd"), 0u);
        EXPECT_EQ(WndMessages(capture), 0u);
        EXPECT_EQ(roads.Held(), 1);
        std::shared_lock l(wall->WndMgr().Lock());
        EXPECT_TRUE(wall->WndMgr().FindWnd(h));
    }

    driver->Clear();
    MessageCapture capture;
    std::list<INNER_REPLACED_WND_PARAM> request(1);
    request.front().handle = static_cast<int32_t>(h);
    request.front().type = WT_DSP;
    WND_SPATH_NODE n;
    n.src.oid = L"S2";
    n.src.type = RT_SIGNAL;
    request.front().spathroad.push_back(n);
    std::list<WndOpResultTreePtr> replaced;
    EXPECT_TRUE(ResultFailed(wall->ReplaceWnd(user, request, replaced)));
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced.front()->status, Code(0x3000));
    EXPECT_TRUE(driver->Calls().empty());
    EXPECT_EQ(WndMessages(capture), 0u);

    // Unlocked, a plain close closes it.
    ASSERT_EQ(Option(user, h, L"WinUnock"), Code(0));
    EXPECT_EQ(Style(h) & 0x40u, 0u);
    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(wall->CloseWnd(user, cases[0].what, false, closed), Code(0));
    EXPECT_EQ(driver->Count(L"CloseProcessorWnd"), 1u);
    // The close names the wall's system on the processor, as the creation did.
    EXPECT_NE(driver->Find(L"CloseProcessorWnd").find(L"systemId=3"), std::wstring::npos)
        << driver->Find(L"CloseProcessorWnd");
    EXPECT_EQ(WndMessages(capture), 1u);
    EXPECT_EQ(roads.Held(), 0);
}

TEST_F(LockedWnd, AModePreviewWindowIsNeverProtected)
{
    const uint32_t h = Open(L"G", L"M");
    {
        std::unique_lock l(wall->WndMgr().Lock());
        auto w = wall->WndMgr().FindWnd(h);
        w->style |= 0x40u;
        w->ModePreviewWinType = true;
    }
    WndSelection what;
    what.groups = {L"G"};
    std::list<WndOpResultTreePtr> results;
    wall->CloseWnd(user, what, false, results);
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_FALSE(wall->WndMgr().FindWnd(h));
}

// An operator without rights on the window's area (user option "walloption"
// 2): top, lock and hide are refused with 0x3002, nothing reaches the
// processor, the style stays and the answer is a failure.
TEST_F(LockedWnd, WindowOptionsNeedRightsOnTheWindowsArea)
{
    const uint32_t h = Open(L"G", L"M");
    const uint32_t before = Style(h);
    INNER_ONLINE_USER_RESOURCE outsider{2};
    outsider.name = L"outsider";
    outsider.walloption = 2;
    for (const wchar_t *key : {L"WinImageSetTop", L"WinLock", L"WinImageHide"}) {
        SCOPED_TRACE(std::string(key, key + std::wcslen(key)));
        driver->Clear();
        std::list<::OpStatTree> results;
        EXPECT_EQ(Option(outsider, h, key, &results), Code(1));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().status, Code(0x3002));
        EXPECT_EQ(driver->Count(L"SetWindowOption"), 0u);
        EXPECT_EQ(Style(h), before);
    }
    // Within an area of the user's, the option goes through.
    INNER_ONLINE_USER_RESOURCE operatorWithArea{3};
    operatorWithArea.walloption = 1;
    operatorWithArea.wallAreas[L"W"] = {TVK_RECT{0, 0, 1920, 1080}};
    driver->Clear();
    EXPECT_EQ(Option(operatorWithArea, h, L"WinLock"), Code(0));
    EXPECT_EQ(driver->Count(L"SetWindowOption"), 1u);
    EXPECT_EQ(Style(h) & 0x40u, 0x40u);
    // A window that is not there: a failure too.
    EXPECT_EQ(Option(user, 0x7777, L"WinLock"), Code(1));
}

} // namespace
