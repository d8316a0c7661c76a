// QSV_Orv620TProcessor loaded through the master's driver loader from a
// runtime folder of its own. The driver and this program share the one
// simulated kit of the process (Connection.so is loaded once).
#include "kit_fixture.h"
#include "service_files.h"
#include "test_env.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace kittest;

// Runs the master's processor manager against the simulated kit and checks commands from both
// ends: what the driver's exported function answers and what the simulator then holds. SetUp fills
// the simulator, puts the driver and its processor.xml into a runtime folder and starts the
// manager. A test then calls AddProcessor, which logs in, and goes on through Api(). Windows,
// workspaces and the call record live in the simulator shared by the whole process, so TearDown
// removes the processor first and resets that state last.
class KitDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Populate has to come first because it resets the simulator. The two signals are set on
        // the processor it adds and come back as the two inputs of the device ability.
        Populate();
        TConnection::sim::SetSignals(kHostA, kPort, {1, 2});
        qsv::SetServiceDir(dir.path().wstring() + L"/");
        dir.AddPlugin(std::filesystem::path(ORV620T_DRIVER), "", "QSV_Orv620TProcessor");
        // The stream is a temporary that closes at the end of this statement, so the whole list is
        // on disk before Startup runs.
        std::ofstream(dir.path() / "processor.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig>\n"
                                                       "  <item>QSV_Orv620TProcessor.dll</item>\n</processorConfig>\n";
        mgr = std::make_unique<qsv::CProcessorMgr>();
        mgr->Startup();
    }
    void TearDown() override
    {
        mgr->DeleteProcessor(key);
        mgr.reset();
        TConnection::sim::Reset();
    }
    // Precondition: AddProcessor has left a processor under key, since the lookup's result is used
    // directly. A test that expects a refusal asks FindProcessor first.
    const PROCESSOR_SDKAPI &Api() { return mgr->FindProcessor(key)->Api(); }

    const std::wstring key = L"Kit-A1"; // capitals: the seat exports find it all the same
    const std::wstring conn = L"ORV 620T://127.0.0.1:8000/Username=u&Password=p";
    // Declared before mgr, so the folder outlives the manager even if TearDown has not reset it.
    resmgrtest::RuntimeDir dir;
    resmgrtest::LogCapture log;
    std::unique_ptr<qsv::CProcessorMgr> mgr;
};

TEST_F(KitDriver, ConnectOnlineSystemsAbilityAndWindowsThroughTheLoadedDriver)
{
    ASSERT_EQ(mgr->AddProcessor(key, L"ORV 620T", conn), kOk);
    EXPECT_TRUE(Api().DllIsProcOnline(&key));
    EXPECT_EQ(Count("Login"), 1);
    EXPECT_EQ(Last("Login"), "Login 127.0.0.1 8000 1 1");

    std::list<PRO_ONLINESYS> systems;
    ASSERT_EQ(Api().EnumProOnlineSystem(&conn, &systems), kOk);
    ASSERT_EQ(systems.size(), 2u);
    // System 1 is kit screen 30001: 3 units of 1920 pixels give the width 5760.
    EXPECT_EQ(systems.front().sysid, L"1");
    EXPECT_EQ(systems.front().width, 5760);

    DeviceAbility ability;
    ASSERT_EQ(Api().GetDeviceChannelInfo(&key, &ability), kOk);
    ASSERT_EQ(ability.inputs.size(), 2u);
    EXPECT_EQ(*ability.inputs.front().signalOutputs.begin(), uint32_t(Str2SignalOutput(L"IPVIDEO")));

    PROC_PARAM_MAP params{{L"CollectChannel", L"2"}, {L"systemId", L"2"}};
    // The rectangle holds edges, not sizes: 740 is the right edge of a window 640 wide. With
    // systemId 2, window 10004 becomes kit window 10004 - 9999 = 5 on screen 30002.
    PROC_RECT rect{100, 50, 740, 530};
    OpStatTree detail;
    ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10004, &params, &detail), kOk);
    auto windows = TConnection::sim::Windows(kHostA, kPort, 30002);
    ASSERT_EQ(windows.count(5), 1u);
    EXPECT_EQ(windows.at(5).left, 100);
    EXPECT_EQ(windows.at(5).right, 740);
    EXPECT_EQ(windows.at(5).channel, 2);
    // The second window becomes kit window 6; without it the raise and lower below would show no
    // change of order.
    ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10005, &params, &detail), kOk);

    PROC_RECT moved{0, 0, 320, 240};
    ASSERT_EQ(Api().MoveProcessorWnd(&key, 10004, &moved, 0, 0, &params, &detail), kOk);
    EXPECT_EQ(TConnection::sim::Windows(kHostA, kPort, 30002).at(5).bottom, 240);

    DEVICE_OPTION_VALUE top{L"WinImageSetTop", L"1", L"", L"", L"", L""};
    ASSERT_EQ(Api().SetWindowOption(&key, 10004, &top, &detail, &params), kOk);
    // The order runs from bottom to top, so the raised window 5 stands last.
    EXPECT_EQ(TConnection::sim::ZOrder(kHostA, kPort, 30002), (std::vector<int32_t>{6, 5}));
    DEVICE_OPTION_VALUE bottom{L"WinImageSetTop", L"0", L"", L"", L"", L""};
    ASSERT_EQ(Api().SetWindowOption(&key, 10004, &bottom, &detail, &params), kOk);
    EXPECT_EQ(TConnection::sim::ZOrder(kHostA, kPort, 30002), (std::vector<int32_t>{5, 6}));

    PROC_PARAM_MAP none;
    // Closing one window passes no systemId, so screen 30002 has to come from what was kept when
    // the window was created. The close-all below names no window and takes its screen from
    // systemId 2 in params.
    ASSERT_EQ(Api().CloseProcessorWnd(&key, 10004, &detail, &none), kOk);
    EXPECT_EQ(TConnection::sim::Windows(kHostA, kPort, 30002).count(5), 0u);
    ASSERT_EQ(Api().CloseAllProcessorWnd(&key, &params), kOk);
    EXPECT_TRUE(TConnection::sim::Windows(kHostA, kPort, 30002).empty());
    EXPECT_EQ(Last("SetCloseAllScreenWindows"), "SetCloseAllScreenWindows 30002");
}

TEST_F(KitDriver, ARefusedLoginIsReportedAndNeverLogsTheCredentials)
{
    const std::wstring wrong = L"ORV 620T://127.0.0.1:8000/Username=operator7&Password=s3cret";
    EXPECT_NE(mgr->AddProcessor(key, L"ORV 620T", wrong), kOk);
    // Both outcomes are accepted after a refusal: the manager may drop the processor or keep it,
    // but a kept one must be offline.
    if (mgr->FindProcessor(key)) {
        EXPECT_FALSE(Api().DllIsProcOnline(&key));
    }
    for (const auto &line : log.Lines()) {
        EXPECT_EQ(line.find("operator7"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    }
    for (const auto &line : TConnection::sim::Calls())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(KitDriver, SeatsAreTheProcessorsWorkspaces)
{
    ASSERT_EQ(mgr->AddProcessor(key, L"ORV 620T", conn), kOk);
    TConnection::TS_BOX_INFO box;
    box.name = "box-1";
    TConnection::sim::SetDeviceNodes(kHostA, kPort, {box});

    std::list<WorkspaceInfo> seats(1);
    seats.front().name = "operator seat";
    seats.front().mode.hnum = 2;
    ASSERT_EQ(Api().AddSeat(&key, &seats), kOk);
    auto stored = TConnection::sim::Workspaces(kHostA, kPort);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().name, "operator seat");
    EXPECT_EQ(stored.front().mode.hnum, 2);

    std::list<WorkspaceInfo> listed;
    ASSERT_EQ(Api().QuerySeatList(&key, &listed), kOk);
    ASSERT_EQ(listed.size(), 1u);
    // Only the name changes. The entry keeps the id that the query returned, so SetSeat renames
    // the stored workspace, and DeleteSeat later uses the same id.
    listed.front().name = "renamed";
    ASSERT_EQ(Api().SetSeat(&key, &listed), kOk);
    EXPECT_EQ(TConnection::sim::Workspaces(kHostA, kPort).front().name, "renamed");

    std::list<DeviceNodeInfo> boxes;
    ASSERT_EQ(Api().GetSeatBoxInfoList(&key, &boxes), kOk);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().name, "box-1");

    std::list<int32_t> ids{listed.front().id};
    ASSERT_EQ(Api().DeleteSeat(&key, &ids), kOk);
    EXPECT_TRUE(TConnection::sim::Workspaces(kHostA, kPort).empty());

    // An empty list still asks the kit and answers its refusal; an unknown
    // key (another spelling) is not found.
    std::list<WorkspaceInfo> empty;
    EXPECT_EQ(Api().AddSeat(&key, &empty), kNothing);
    const std::wstring lower = L"kit-a1";
    // Two placeholder entries make a cleared or refilled list visible as a change of size.
    std::list<WorkspaceInfo> untouched(2);
    EXPECT_EQ(Api().QuerySeatList(&lower, &untouched), kNothing);
    EXPECT_EQ(untouched.size(), 2u);

    // A refused query leaves the caller's list as it was.
    TConnection::sim::SetFault("GetWorkspace", TConnection::sim::Fault::NonZero);
    EXPECT_EQ(Api().QuerySeatList(&key, &untouched), kNothing);
    EXPECT_EQ(untouched.size(), 2u);
}

TEST_F(KitDriver, ALostLoginIsRenewedByTheNextCommand)
{
    ASSERT_EQ(mgr->AddProcessor(key, L"ORV 620T", conn), kOk);
    EXPECT_EQ(TConnection::sim::RaiseNetEvent(kHostA, kPort, 1), 1);
    // The event alone takes the processor offline; no command has run yet. The query below then
    // succeeds at the first try because the login is renewed inside it.
    EXPECT_FALSE(Api().DllIsProcOnline(&key));
    std::list<WorkspaceInfo> listed;
    ASSERT_EQ(Api().QuerySeatList(&key, &listed), kOk);
    EXPECT_TRUE(Api().DllIsProcOnline(&key));
    EXPECT_EQ(Count("Login"), 2);
}

} // namespace
