// QSV_Q5Processor loaded through the master's driver loader from a runtime
// folder of its own, talking to the simulated processor on 127.0.0.1.
#include "q5_fixture.h"
#include "service_files.h"
#include "test_env.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace q5test;
// Status zero is success. The tests compare the whole PROC_RESULT with it, so any other status
// fails the comparison.
constexpr PROC_RESULT kDriverOk = MakeDriverResult(0);

// Every test gets its own simulator, runtime folder and manager, so request counts and ports never
// carry over. A test first adds processor "q1" through the manager, then calls the driver's
// exported functions through Api() and checks the effect in the simulator.
class QSeriesDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        Populate(sim);
        sim.AddInput({4, 5});
        ASSERT_TRUE(sim.Start());
        // The service folder, the driver and processor.xml naming it must all be in place before
        // Startup, which is where the manager gets its drivers.
        qsv::SetServiceDir(dir.path().wstring() + L"/");
        dir.AddPlugin(std::filesystem::path(Q5_DRIVER), "", "QSV_Q5Processor");
        std::ofstream(dir.path() / "processor.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig>\n"
                                                       "  <item>QSV_Q5Processor.dll</item>\n</processorConfig>\n";
        mgr = std::make_unique<qsv::CProcessorMgr>();
        mgr->Startup();
    }
    void TearDown() override
    {
        // The processor goes first and the simulator last, so whatever the driver sends while it
        // is being removed still finds a listener.
        mgr->DeleteProcessor(L"q1");
        mgr.reset();
        sim.Stop();
    }
    std::wstring Conn(int sysId = 1)
    {
        return L"Q Series://127.0.0.1:" + std::to_wstring(sim.Port()) + L"/SysId=" + std::to_wstring(sysId) +
               L"&Username=u&Password=p";
    }
    // The lookup result is dereferenced at once, so call this only after AddProcessor has
    // succeeded; that is why the tests assert on AddProcessor first.
    const PROCESSOR_SDKAPI &Api() { return mgr->FindProcessor(L"q1")->Api(); }

    qsim::Simulator sim;
    resmgrtest::RuntimeDir dir;
    // Declared last and so destroyed first, before the folder its driver was loaded from.
    std::unique_ptr<qsv::CProcessorMgr> mgr;
};

TEST_F(QSeriesDriver, WindowsBecomeLayersThroughTheLoadedDriver)
{
    ASSERT_EQ(mgr->AddProcessor(L"q1", L"Q Series", Conn()), kDriverOk);
    const std::wstring key = L"q1";
    EXPECT_TRUE(Api().DllIsProcOnline(&key));
    // Adding the processor is what logs in, and it does so exactly once.
    EXPECT_EQ(sim.Requests("/api/user/login").size(), 1u);

    PROC_PARAM_MAP params{{L"CollectChannel", L"4"}};
    PROC_RECT rect{0, 0, 1920, 1080};
    OpStatTree detail;
    ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kDriverOk);
    auto screen = sim.GetScreen(1);
    ASSERT_EQ(screen.layers.size(), 1u);
    EXPECT_EQ(screen.layers[0].at("general").at("name").as_string(), "10000");
    // The window's left edge 0 is counted from the screen's origin, which is the first output at x
    // = 100, so the layer lands at 0 + 100.
    EXPECT_EQ(At(screen.layers[0], {"window", "x"}), 100);
    EXPECT_EQ(At(screen.layers[0], {"source", "inputId"}), 4);

    // A PROC_RECT holds edges, not a size: 650 - 10 gives the width 640 checked below, and 490 -
    // 10 a height of 480.
    PROC_RECT moved{10, 10, 650, 490};
    PROC_PARAM_MAP none;
    ASSERT_EQ(Api().MoveProcessorWnd(&key, 10000, &moved, 0, 0, &none, &detail), kDriverOk);
    EXPECT_EQ(At(sim.GetScreen(1).layers[0], {"window", "width"}), 640);
    ASSERT_EQ(Api().CloseProcessorWnd(&key, 10000, &detail, &none), kDriverOk);
    EXPECT_TRUE(sim.GetScreen(1).layers.empty());

    DeviceAbility ability;
    ASSERT_EQ(Api().GetDeviceChannelInfo(&key, &ability), kDriverOk);
    // SetUp added a single input, slot 4 with interface type 5, which the driver reports as HDMI.
    ASSERT_EQ(ability.inputs.size(), 1u);
    EXPECT_EQ(ability.inputs.front().slot, 4);
    EXPECT_EQ(*ability.inputs.front().signalOutputs.begin(), uint32_t(Str2SignalOutput(L"HDMI")));

    std::list<PRO_ONLINESYS> systems;
    // This query takes a connection string instead of a processor key. It finds both screens of
    // Populate, although the string names only SysId 1.
    const std::wstring conn = Conn();
    ASSERT_EQ(Api().EnumProOnlineSystem(&conn, &systems), kDriverOk);
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_EQ(systems.front().sysid, L"1");
}

// After a disconnect the processor stays registered in the driver: a command
// still finds it (it is no longer logged in and reaches no processor, so it
// fails without the "no processor" status), and a connect of the same key
// logs the same processor in again, once.
TEST_F(QSeriesDriver, ADisconnectedProcessorIsStillFoundAndReconnects)
{
    ASSERT_EQ(mgr->AddProcessor(L"q1", L"Q Series", Conn()), kDriverOk);
    const std::wstring key = L"q1";
    ASSERT_EQ(sim.Requests("/api/user/login").size(), 1u);
    ASSERT_EQ(Api().DllDisconnectDevice(&key), kDriverOk);
    EXPECT_EQ(sim.Requests("/api/user/logout").size(), 1u);
    EXPECT_FALSE(Api().DllIsProcOnline(&key));

    PROC_PARAM_MAP params{{L"CollectChannel", L"4"}};
    PROC_RECT rect{0, 0, 1920, 1080};
    OpStatTree detail;
    const PROC_RESULT refused = Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail);
    EXPECT_NE(ProcResultStatus(refused), kProcStatusNoProcessor) << "the disconnected processor was not found";
    // The exact status is checked as well, so another failure would not pass for the expected
    // refusal.
    EXPECT_EQ(ProcResultStatus(refused), kProcStatusNotSupported);
    EXPECT_NE(ProcResultStatus(detail.status), kProcStatusNoProcessor);
    EXPECT_TRUE(sim.GetScreen(1).layers.empty());
    EXPECT_EQ(Api().DllDisconnectDevice(&key), kDriverOk) << "still registered";

    const std::wstring conn = Conn();
    ASSERT_EQ(Api().DllConnectDevice(&key, &conn), kDriverOk);
    EXPECT_TRUE(Api().DllIsProcOnline(&key));
    EXPECT_EQ(sim.Requests("/api/user/login").size(), 2u);
    // Connecting while online succeeds without a request, so the login count stays at 2.
    ASSERT_EQ(Api().DllConnectDevice(&key, &conn), kDriverOk);
    EXPECT_EQ(sim.Requests("/api/user/login").size(), 2u) << "a connected processor is not connected twice";
    // The very arguments refused above now work, so only the lost login stood in the way.
    ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kDriverOk);
    EXPECT_EQ(sim.GetScreen(1).layers.size(), 1u);
}

// The option read through the driver's export asks the processor: the
// brightness comes from the screen's detail, and an option the processor
// cannot read is answered "not supported", nothing having been asked.
TEST_F(QSeriesDriver, TheOptionReadAsksTheProcessor)
{
    ASSERT_EQ(mgr->AddProcessor(L"q1", L"Q Series", Conn()), kDriverOk);
    const std::wstring key = L"q1";
    OpStatTree detail;
    // The count is taken after AddProcessor, so detail reads made while connecting do not disturb
    // the "one more" check.
    const size_t before = sim.Requests("/api/screen/readDetail").size();
    // Each entry starts with its name and value. The systemId entry picks screen 1, and the answer
    // is written into the first entry of this same list.
    PROC_OPTION_LIST options{{L"Brightnesspct", L"", L"", L"", L"", L""}, {L"systemId", L"1", L"", L"", L"", L""}};
    ASSERT_EQ(Api().GetDeviceOption(&key, L"", &options, &detail), kDriverOk);
    EXPECT_EQ(sim.Requests("/api/screen/readDetail").size(), before + 1);
    EXPECT_EQ(options.front().value, std::to_wstring(sim.GetScreen(1).brightness));

    // Requests of every path are counted here, so a query to an unexpected path would be noticed
    // too.
    const size_t asked = sim.Requests().size();
    PROC_OPTION_LIST other{{L"TestPic_OutPut_Type", L"", L"", L"", L"", L""}};
    EXPECT_EQ(ProcResultStatus(Api().GetDeviceOption(&key, L"", &other, &detail)), kProcStatusNotSupported);
    EXPECT_EQ(sim.Requests().size(), asked);
    EXPECT_EQ(other.front().value, L"");
}

} // namespace
