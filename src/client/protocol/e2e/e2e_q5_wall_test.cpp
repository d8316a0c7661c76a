// A window on a wall of a Q Series processor, end to end: the real master
// loads QSV_Q5Processor, a client adds a signal, a Q Series processor on the
// simulated HTTP/JSON processor (127.0.0.1) and a wall on its screen through
// the master's requests, then opens a window showing the signal through the
// library. The window is a layer of the processor's screen while it is open
// and the layer is gone after the close.
#include "e2e_wall_fixture.h"

#include "q5_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace e2e;
using q5test::At;

namespace {

const wchar_t *kQ5Processor = L"RT_PROCESSOR.e2e-q5";
// The processor's password, in its connection string only.
const char *kQ5Password = "q5-Secret-7";
constexpr std::int32_t kScreen = 1; // the wall's system id is the processor's screen
constexpr auto kInput = static_cast<std::int32_t>(demo::kInput); // the input the signal feeds
constexpr std::int32_t kHdmi = 5;   // the processor's interface type for HDMI
// The screen's first output starts here on the processor's canvas; the
// driver places each layer relative to it.
constexpr std::int32_t kOriginX = 100, kOriginY = 50;

class QSeriesWallE2E : public DriverWallE2E {
protected:
    QSeriesWallE2E() : DriverWallE2E("QSV_Q5Processor.dll") {}

    void SetUp() override
    {
        sim.SetUser("u", kQ5Password);
        qsim::Screen screen;
        screen.screenId = kScreen;
        screen.name = "e2e";
        screen.row = 1;
        screen.column = 2;
        screen.width = 3840;
        screen.height = 1080;
        screen.interfaces = {{kOriginX, kOriginY, 1920, 1080}, {kOriginX + 1920, kOriginY, 1920, 1080}};
        sim.AddScreen(screen);
        sim.AddInput({kInput, kHdmi});
        ASSERT_TRUE(sim.Start());
        ASSERT_NO_FATAL_FAILURE(DriverWallE2E::SetUp());
        ASSERT_EQ(AddDevices(), Master(0));
        ASSERT_TRUE(WaitUntil([&] { return !sim.Requests("/api/user/login").empty(); }, 10000))
            << "the master's driver never logged in to the simulator";
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const auto &r : sim.Requests())
                std::printf("simulator got: %s %s\n", r.path.c_str(), r.body.serialize().c_str());
        DriverWallE2E::TearDown();
        sim.Stop();
    }

    // The demo's signal and wall; the processor is the demo's with the Q
    // Series model on the simulator.
    std::uint64_t AddDevices()
    {
        auto processor = demo::ProcessorRecord(kQ5Processor, kE2eSignal, sim.Port(), L"E2E Q Series");
        processor->model = L"Q Series";
        processor->ctrlstring =
            L"Q Series://127.0.0.1:" + std::to_wstring(sim.Port()) + L"/SysId=1&Username=u&Password=" +
            std::wstring(kQ5Password, kQ5Password + std::strlen(kQ5Password));
        return DriverWallE2E::AddDevices(demo::SignalRecord(kE2eSignal), processor,
                                         demo::WallRecord(kE2eWall, kQ5Processor));
    }

    std::vector<web::json::value> Layers() { return sim.GetScreen(kScreen).layers; }

    qsim::Simulator sim;
};

} // namespace

TEST_F(QSeriesWallE2E, AWindowOpenedThroughTheMasterIsALayerOfTheScreenUntilItCloses)
{
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    ASSERT_EQ(OpenWnd({E2eWindow({200, 100, 960, 540})}, out), Master(0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().status, Master(0));
    ASSERT_EQ(out.front().open.size(), 1u);
    ASSERT_EQ(out.front().open.front().status, Master(0));
    const std::uint32_t handle = out.front().open.front().handle;
    EXPECT_NE(handle, 0u);

    auto layers = Layers();
    ASSERT_EQ(layers.size(), 1u);
    const auto &layer = layers.front();
    // Named by the device window id the master gave it (from its pool).
    const std::string name = layer.at("general").at("name").as_string();
    ASSERT_FALSE(name.empty());
    EXPECT_GE(std::stoul(name), 10000u) << name;
    EXPECT_EQ(At(layer, {"window", "x"}), kOriginX + 200);
    EXPECT_EQ(At(layer, {"window", "y"}), kOriginY + 100);
    EXPECT_EQ(At(layer, {"window", "width"}), 960);
    EXPECT_EQ(At(layer, {"window", "height"}), 540);
    EXPECT_EQ(At(layer, {"source", "inputId"}), kInput);
    EXPECT_EQ(At(layer, {"source", "sourceType"}), 1);

    std::map<std::uint32_t, std::uint64_t> closed;
    ASSERT_EQ(CloseWnd({handle}, closed), Master(0));
    ASSERT_EQ(closed.count(handle), 1u);
    EXPECT_EQ(closed[handle], Master(0));
    EXPECT_TRUE(Layers().empty());
    // By its own layer id, not by clearing the screen.
    EXPECT_EQ(sim.Requests("/api/layer/delete").size(), 1u);
    EXPECT_TRUE(sim.Requests("/api/layer/deleteBatch").empty());
}

// The password in the processor's connection string is what the driver logs
// in with, and no file of the master's folder (database, logs, snapshot)
// holds it.
TEST_F(QSeriesWallE2E, TheProcessorLogsInWithItsStoredPasswordThatNoFileHolds)
{
    const auto logins = sim.Requests("/api/user/login");
    ASSERT_FALSE(logins.empty());
    bool withPassword = false;
    for (const auto &r : logins)
        withPassword = withPassword || (r.body.has_field("password") && r.body.at("password").as_string() == kQ5Password);
    EXPECT_TRUE(withPassword);
    // A window makes the master write its snapshot too.
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    ASSERT_EQ(OpenWnd({E2eWindow({200, 100, 960, 540})}, out), Master(0));
    const std::string wide = [] {
        std::string w;
        for (const char *c = kQ5Password; *c; ++c)
            w += std::string{*c, '\0'};
        return w;
    }();
    for (const auto &e : std::filesystem::recursive_directory_iterator(master.dir.path())) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(kQ5Password), std::string::npos) << e.path();
        EXPECT_EQ(bytes.find(wide), std::string::npos) << e.path();
    }
}
