// End to end through the master's window operations: a wall of an ORV 620T
// processor opens and closes a window through the wall engine, the
// processor manager and the loaded QSV_Orv620TProcessor, and the window
// appears on (and leaves) the simulated kit processor's screen. Roads come
// from a scripted finder: every search gives input 5 of processor P1.
#include "kit_fixture.h"
#include "wall_env.h"
#include "wall_roads_double.h"

#include <QSV_Processors/ProcessorMgr.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qsv;
using namespace walltest;
using namespace kittest;

namespace {

constexpr TVKRESULT Code(uint32_t status) { return MakeMasterResult(status); }

class KitWall : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        Populate();
        dir.AddPlugin(std::filesystem::path(ORV620T_DRIVER), "", "QSV_Orv620TProcessor");
        std::ofstream(dir.path() / "processor.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig><item>QSV_Orv620TProcessor.dll</item>"
               "</processorConfig>\n";
        CProcessorMgr::GetInstance().Startup();
        ASSERT_EQ(CProcessorMgr::GetInstance().AddProcessor(
                      L"P1", L"ORV 620T", L"ORV 620T://127.0.0.1:8000/SysId=1&Username=u&Password=p"),
                  kOk);
        SetWallRoads(&roads);
        auto w = Wall(L"W", 1, 2);
        w->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
        // The text and kit processors place windows on the cells their outputs show.
        w->pro.front().display = {Output(1, 1, {0, 0}), Output(1, 2, {1, 0})};
        Add({Processor(L"P1", L"ORV 620T", 1, 2), w});
        StoreSignals({L"S1"}); // the window's source must be stored
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        user.name = L"op";
    }
    void TearDown() override
    {
        SetWallRoads(nullptr);
        CProcessorMgr::GetInstance().DeleteProcessor(L"P1");
        TConnection::sim::Reset();
    }

    drivertest::ScriptedWallRoads roads{L"P1", 5};
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};
};

TEST_F(KitWall, AWindowOpenedOnTheWallIsAKitWindowOnTheProcessorsScreen)
{
    const auto opened = drivertest::OpenOneWindow(*wall, user, {100, 50, 960, 540});
    ASSERT_EQ(opened.status, Code(0)) << std::hex << opened.status;
    ASSERT_EQ(opened.overall, Code(0));
    const auto deviceId = opened.deviceWndId;
    ASSERT_NE(deviceId, 0u);
    auto windows = TConnection::sim::Windows(kHostA, kPort, 30001);
    ASSERT_EQ(windows.size(), 1u);
    const auto &w = windows.begin()->second;
    EXPECT_EQ(w.windowId, static_cast<int32_t>(deviceId) - 9999);
    EXPECT_EQ(w.channel, 5);
    EXPECT_EQ(w.left, 100);
    EXPECT_EQ(w.top, 50);
    EXPECT_EQ(w.right - w.left, 960);
    EXPECT_EQ(w.bottom - w.top, 540);

    EXPECT_EQ(drivertest::CloseWindow(*wall, user, L"W", opened.handle), Code(0));
    EXPECT_TRUE(TConnection::sim::Windows(kHostA, kPort, 30001).empty());
}

} // namespace
