// End to end through the master's window operations: a wall of processor P1
// (the text-protocol driver QSV_Orv600Processor, loaded through the master's
// loader) talking to the simulated processor on 127.0.0.1. The link drops
// between a window's command and its batch's end: the recording fake driver
// is listed before the text driver in "processor.xml", so the manager's end
// of a batch reaches it first, and its gated EndBatch holds the end there
// while the test drops the simulator's sessions; the text driver then finds
// the commands it gathered lost with the link. Each operation answers the
// failure, and the master's window list still matches what the simulator
// shows.
#include "OrvSimulator.h"
#include "fake_driver.h"
#include "multi_wall.h"
#include "wall.h"
#include "wall_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <thread>

using namespace qsv;
using namespace walltest;

namespace {

constexpr TVKRESULT Code(uint32_t status) { return MakeMasterResult(status); }
// What the text driver answers for a write its link lost.
constexpr TVKRESULT kLinkLost = MakeDriverResult(4101u);

// Whether a result names P1 as the processor that did not take its batch:
// a record of P1 with the lost link's answer and its "EndBatch" child.
bool NamesTheLostBatch(const std::list<WndOpResultTreePtr> &results)
{
    for (const auto &t : results)
        for (const auto &d : t->statustree)
            if (d.oid == L"P1" && d.type == RT_PROCESSOR && d.status == kLinkLost)
                for (const auto &e : d.subroutine)
                    if (e.action == L"EndBatch" && e.status == kLinkLost)
                        return true;
    return false;
}

bool WaitFor(const std::function<bool()> &done, int ms = 8000)
{
    for (int i = 0; i < ms / 10; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Every search gives one road into input 5 of P1 (signal "S2": input 6),
// through matrix `matrix` when one is set.
class Roads final : public IWallRoads {
public:
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_lock; }
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        if (sources.empty() || !targets.count(L"P1"))
            return MakeMasterResult(0x3007);
        WND_SPATH_NODE n;
        n.src.oid = sources.front().id;
        n.src.type = RT_SIGNAL;
        n.dest.oid = L"P1";
        n.dest.type = RT_PROCESSOR;
        n.dest.channel = sources.front().id == L"S2" ? 6 : 5;
        n.dest.channeloutput = 1;
        if (!matrix.empty()) {
            WND_SPATH_ROUTE hop;
            hop.oid = matrix;
            hop.type = RT_MATRIX;
            hop.inport = 3;
            hop.outport = 1;
            n.routing.push_back(hop);
        }
        road.push_back(n);
        return MakeMasterResult(0);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &) override { return MakeMasterResult(0); }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &) override { return MakeMasterResult(0); }
    int DeviceRefCount(const std::wstring &) override { return 0; }

    std::wstring matrix;

private:
    std::mutex m_lock;
};

class OrvWall : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        dir.AddPlugin(std::filesystem::path(FAKE_DRIVER_DIR) / "fake_driver_full.so", "", "QSV_Fake");
        dir.AddPlugin(std::filesystem::path(ORV600_DRIVER), "", "QSV_Orv600Processor");
        // The fake first: the manager ends its batch before the text driver's.
        std::ofstream(dir.path() / "processor.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig><item>QSV_Fake.dll</item>"
               "<item>QSV_Orv600Processor.dll</item></processorConfig>\n";
        std::string error;
        ASSERT_TRUE(m_fake.Open(dir.path() / "QSV_Fake.so", &error)) << error;
        fake = reinterpret_cast<FakeDriverStateFn>(m_fake.Symbol("FakeDriver_State"))();
        CProcessorMgr &processors = CProcessorMgr::GetInstance();
        processors.ResetForTest();
        processors.Startup();
        ASSERT_EQ(processors.AddProcessor(L"P1", L"ORV 600T",
                                          L"ORV 600T://127.0.0.1:" + std::to_wstring(sim.Port()) + L"/SysId=1"),
                  MakeDriverResult(0));
        const std::wstring key = L"P1";
        ASSERT_TRUE(WaitFor([&] { return Online(); }));
        SetWallRoads(&roads);
        walls->InitSysOpts();
        walls->Option(L"ShowWndDelay")->ApplyValue(L"100");
        auto w = Wall(L"W", 1, 2);
        w->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
        w->pro.front().strsysid = L"1";
        w->pro.front().display = {Output(1, 1, {0, 0}), Output(1, 2, {1, 0})};
        Add({Processor(L"P1", L"ORV 600T", 1, 2), w});
        StoreSignals({L"S1", L"S2"});
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        user.name = L"op";
    }
    void TearDown() override
    {
        if (fake) {
            std::lock_guard l(fake->lock);
            fake->gatedEntry.clear();
            fake->gatePasses = 0;
        }
        if (fake)
            fake->OpenGate();
        SetWallRoads(nullptr);
        CProcessorMgr::GetInstance().DeleteProcessor(L"P1");
        CProcessorMgr::GetInstance().ResetForTest();
        if (HasFailure())
            for (const auto &c : sim.Commands())
                std::printf("sent: %s\n", c.c_str());
        sim.Stop();
    }

    bool Online()
    {
        const std::wstring key = L"P1";
        CProcessor *p = CProcessorMgr::GetInstance().FindProcessor(key);
        return p && p->Api().DllIsProcOnline(&key);
    }

    uint32_t Open(TVK_RECT rect, const std::wstring &signal = L"S1", TVKRESULT *status = nullptr,
                  std::list<WndOpResultTreePtr> *out = nullptr)
    {
        std::list<WndCreateParmInner> params(1);
        params.front().type = WT_DSP;
        params.front().rect = rect;
        WND_SPATH_NODE source;
        source.src.oid = signal;
        source.src.type = RT_SIGNAL;
        params.front().spathroad.push_back(source);
        std::list<WndOpResultTreePtr> results;
        wall->OpenWnd(user, params, WndSelection{}, results);
        if (status)
            *status = results.size() == 1 ? results.front()->status : ~TVKRESULT{0};
        const uint32_t handle = results.size() == 1 && !ResultFailed(results.front()->status)
                                    ? results.front()->handle
                                    : 0xFFFFFFFFu;
        if (out)
            out->splice(out->end(), results);
        return handle;
    }

    // The master's windows: device window id -> rectangle on the wall.
    std::map<int32_t, TVK_RECT> MasterWindows()
    {
        std::map<int32_t, TVK_RECT> out;
        std::shared_lock l(wall->WndMgr().Lock());
        for (const auto &w : wall->WndMgr().Windows())
            out[w->deviceWndId] = w->rect;
        return out;
    }
    // The simulator's windows, by its own numbers (the driver numbers the
    // device's windows itself).
    std::map<int, orvsim::DeviceWindow> DeviceWindows() { return sim.Windows(); }
    // The simulator shows as many windows as the master lists (each test has
    // at most one, so this is the one window, or none).
    void ExpectListsMatch() { EXPECT_EQ(MasterWindows().size(), DeviceWindows().size()); }
    bool Settled(size_t windows)
    {
        return WaitFor([&] { return sim.Windows().size() == windows; }, 3000);
    }

    // Runs `operation` with the link dropped at the end of its batch number
    // `passes` (counted from 0 over the processor batches the operation
    // ends): that end waits in the fake driver while the simulator's
    // sessions close and the text driver sees its link down; then the end
    // goes on to the text driver. The operation's answer.
    TVKRESULT WithLinkDroppedAtBatchEnd(int passes, const std::function<TVKRESULT()> &operation)
    {
        {
            std::lock_guard l(fake->gateLock);
            fake->gateOpen = false;
        }
        {
            std::lock_guard l(fake->lock);
            fake->gatePasses = passes;
            fake->gatedEntry = L"EndBatch";
        }
        auto running = std::async(std::launch::async, operation);
        EXPECT_TRUE(fake->AwaitGated(8000)) << "the operation never ended a batch";
        {
            std::lock_guard l(fake->lock);
            fake->gatedEntry.clear();
        }
        sim.DropConnections();
        EXPECT_TRUE(WaitFor([&] { return !Online(); }, 3000)) << "the driver did not see its link drop";
        fake->OpenGate();
        return running.get();
    }

    orvsim::Simulator sim;
    FakeDriverState *fake = nullptr;
    Roads roads;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_fake;
};

TEST_F(OrvWall, AWindowOpensAndClosesOnTheSimulatedProcessor)
{
    const uint32_t handle = Open({100, 50, 960, 540});
    ASSERT_NE(handle, 0xFFFFFFFFu);
    ASSERT_TRUE(Settled(1));
    ExpectListsMatch();
    WndSelection what;
    what.ids = {handle};
    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(wall->CloseWnd(user, what, false, closed), Code(0));
    ASSERT_TRUE(Settled(0));
    ExpectListsMatch();
}

// The close's commands were lost with the link: the processor still shows the
// window, so the master keeps it and the answer names the processor.
TEST_F(OrvWall, ACloseWhoseLinkDropsBeforeItsBatchEndsKeepsTheWindow)
{
    const uint32_t handle = Open({100, 50, 960, 540});
    ASSERT_NE(handle, 0xFFFFFFFFu);
    ASSERT_TRUE(Settled(1));
    std::list<WndOpResultTreePtr> closed;
    const TVKRESULT r = WithLinkDroppedAtBatchEnd(0, [&] {
        WndSelection what;
        what.ids = {handle};
        return wall->CloseWnd(user, what, false, closed);
    });
    EXPECT_TRUE(ResultFailed(r)) << std::hex << r;
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_TRUE(ResultFailed(closed.front()->status));
    EXPECT_TRUE(NamesTheLostBatch(closed));
    EXPECT_EQ(MasterWindows().size(), 1u);
    ExpectListsMatch();
}

// A move lost with the link refuses the request: the window stays where the
// processor shows it, in the master's list as on the device.
TEST_F(OrvWall, AMoveWhoseLinkDropsBeforeItsBatchEndsLeavesTheWindowWhereItWas)
{
    const uint32_t handle = Open({100, 50, 960, 540});
    ASSERT_NE(handle, 0xFFFFFFFFu);
    ASSERT_TRUE(Settled(1));
    const auto before = DeviceWindows();
    std::list<WndOpResultTreePtr> moved;
    // The move's batches: the split images' hide (0), the moves (1).
    const TVKRESULT r = WithLinkDroppedAtBatchEnd(1, [&] {
        auto request = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>(1);
        request->front().handle = static_cast<int32_t>(handle);
        request->front().rect = {1000, 200, 800, 400};
        return wall->MoveWnd(user, request, moved);
    });
    EXPECT_TRUE(ResultFailed(r));
    ASSERT_FALSE(moved.empty());
    EXPECT_TRUE(ResultFailed(moved.front()->status));
    EXPECT_TRUE(NamesTheLostBatch(moved));
    const auto master = MasterWindows();
    ASSERT_EQ(master.size(), 1u);
    EXPECT_EQ(master.begin()->second, (TVK_RECT{100, 50, 960, 540}));
    ExpectListsMatch();
    const auto after = DeviceWindows();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.begin()->second.left, before.begin()->second.left);
    EXPECT_EQ(after.begin()->second.right, before.begin()->second.right);
}

// A replace whose new window is lost with the link fails: the master lists
// what the processor shows.
TEST_F(OrvWall, AReplaceWhoseLinkDropsBeforeItsBatchEndsFailsAndTheListsAgree)
{
    const uint32_t handle = Open({100, 50, 960, 540});
    ASSERT_NE(handle, 0xFFFFFFFFu);
    ASSERT_TRUE(Settled(1));
    std::list<WndOpResultTreePtr> replaced;
    const TVKRESULT r = WithLinkDroppedAtBatchEnd(0, [&] {
        std::list<INNER_REPLACED_WND_PARAM> request(1);
        request.front().handle = static_cast<int32_t>(handle);
        request.front().type = WT_DSP;
        WND_SPATH_NODE n;
        n.src.oid = L"S2";
        n.src.type = RT_SIGNAL;
        request.front().spathroad.push_back(n);
        return wall->ReplaceWnd(user, request, replaced);
    });
    EXPECT_TRUE(ResultFailed(r));
    EXPECT_TRUE(NamesTheLostBatch(replaced));
    ExpectListsMatch();
}

// A mode step whose windows' batch is lost with the link: the mode answers the
// failure and the master lists what the processor shows.
TEST_F(OrvWall, AModeStepWhoseLinkDropsBeforeItsBatchEndsFailsAndTheListsAgree)
{
    const uint32_t handle = Open({100, 50, 960, 540});
    ASSERT_NE(handle, 0xFFFFFFFFu);
    ASSERT_TRUE(Settled(1));
    MODE_RESOURCE mode;
    mode.oid = L"RT_MODE.m";
    mode.wallid = L"W";
    mode.windows.closedwndtype = {WT_DSP};
    MODE_WINDOW mw;
    mw.type = WT_DSP;
    mw.rect = {2000, 0, 800, 400};
    WND_SPATH_NODE n;
    n.src.oid = L"S2";
    n.src.type = RT_SIGNAL;
    mw.spathroad.push_back(n);
    mode.windows.window.push_back(mw);
    MODE_WND_OPRESULT<WndOpResultTreePtr> result;
    const TVKRESULT r = WithLinkDroppedAtBatchEnd(
        0, [&] { return wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false); });
    bool anyFailed = ResultFailed(r);
    for (const auto &t : result.close)
        anyFailed = anyFailed || ResultFailed(t->status);
    for (const auto &t : result.open)
        anyFailed = anyFailed || ResultFailed(t->status);
    EXPECT_TRUE(anyFailed);
    EXPECT_TRUE(NamesTheLostBatch(result.close) || NamesTheLostBatch(result.open));
    ExpectListsMatch();
}

// A road through a matrix that neither a plug-in nor a processor driver
// switches: the open fails with 0x3008, nothing reads as switched, and the
// processor is left without the window (what it created is closed again).
TEST_F(OrvWall, AWindowThroughAMatrixNothingSwitchesIsRefusedWith3008)
{
    roads.matrix = L"MX";
    sim.ClearCommands();
    TVKRESULT status = 0;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(Open({100, 50, 960, 540}, L"S1", &status, &results), 0xFFFFFFFFu);
    EXPECT_EQ(status, Code(0x3008));
    ASSERT_EQ(results.size(), 1u);
    bool recorded = false;
    for (const auto &t : results.front()->statustree)
        if (t.oid == L"MX") {
            recorded = true;
            EXPECT_EQ(t.status, Code(0x3008)) << "action " << std::string(t.action.begin(), t.action.end());
        }
    EXPECT_TRUE(recorded);
    EXPECT_TRUE(MasterWindows().empty());
    EXPECT_TRUE(WaitFor([&] {
        const auto commands = sim.Commands();
        return !commands.empty() && commands.back().rfind("<shut,", 0) == 0;
    }, 3000)) << "the refused window was not taken off the processor";
    EXPECT_TRUE(sim.Windows().empty());
}


} // namespace
