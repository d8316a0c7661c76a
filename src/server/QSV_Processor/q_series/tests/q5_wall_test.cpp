// End to end through the master's window operations: a wall of a Q Series
// processor opens and closes a window through the wall engine, the processor
// manager and the loaded QSV_Q5Processor, and the window is a layer of the
// simulated processor's screen while it is open. Roads come from a scripted
// finder: every search gives input 4 of processor Q1.
#include "q5_fixture.h"
#include "service_files.h"
#include "wall_env.h"
#include "wall_roads_double.h"

#include <QSV_Processors/ProcessorMgr.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qsv;
using namespace walltest;
using namespace q5test;

namespace {

constexpr TVKRESULT Code(uint32_t status) { return MakeMasterResult(status); }

class QSeriesWall : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        Populate(sim);
        sim.AddInput({4, 5});
        ASSERT_TRUE(sim.Start());
        dir.AddPlugin(std::filesystem::path(Q5_DRIVER), "", "QSV_Q5Processor");
        std::ofstream(dir.path() / "processor.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig><item>QSV_Q5Processor.dll</item>"
               "</processorConfig>\n";
        CProcessorMgr::GetInstance().Startup();
        const std::wstring conn =
            L"Q Series://127.0.0.1:" + std::to_wstring(sim.Port()) + L"/SysId=1&Username=u&Password=p";
        ASSERT_EQ(CProcessorMgr::GetInstance().AddProcessor(L"Q1", L"Q Series", conn), MakeDriverResult(0));
        SetWallRoads(&roads);
        auto w = Wall(L"W", 1, 2);
        w->pro = {ProEntry(L"Q1", {0, 0}, {1, 0})};
        Add({Processor(L"Q1", L"Q Series", 1, 2), w});
        StoreSignals({L"S1"}); // the window's source must be stored
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        user.name = L"op";
    }
    void TearDown() override
    {
        SetWallRoads(nullptr);
        CProcessorMgr::GetInstance().DeleteProcessor(L"Q1");
        sim.Stop();
    }

    qsim::Simulator sim;
    drivertest::ScriptedWallRoads roads{L"Q1", 4};
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};
};

TEST_F(QSeriesWall, AWindowOpenedOnTheWallIsALayerOfTheProcessorsScreen)
{
    const auto opened = drivertest::OpenOneWindow(*wall, user, {100, 50, 960, 540});
    ASSERT_EQ(opened.status, Code(0)) << std::hex << opened.status;
    ASSERT_EQ(opened.overall, Code(0));
    const auto deviceId = opened.deviceWndId;
    ASSERT_NE(deviceId, 0u);
    auto screen = sim.GetScreen(1);
    ASSERT_EQ(screen.layers.size(), 1u);
    const auto &layer = screen.layers[0];
    EXPECT_EQ(layer.at("general").at("name").as_string(), std::to_string(deviceId));
    EXPECT_EQ(At(layer, {"window", "width"}), 960);
    EXPECT_EQ(At(layer, {"window", "height"}), 540);
    EXPECT_EQ(At(layer, {"source", "inputId"}), 4);

    EXPECT_EQ(drivertest::CloseWindow(*wall, user, L"W", opened.handle), Code(0));
    EXPECT_TRUE(sim.GetScreen(1).layers.empty());
}

} // namespace
