#include "E2ESupport.h"
#include "test_support.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The simulator runs on the process-wide network runtime.
class SimEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(VSucceeded(DllInitVAsync())); }
    void TearDown() override { DllUninitVAsync(); }
};
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

// The master's "processor.xml" in its runtime folder: this driver only.
void WriteProcessorConfig(const std::filesystem::path &runtime)
{
    std::ofstream(runtime / "processor.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig><item>QSV_ProcessorSDK.dll</item>"
           "</processorConfig>\n";
}

} // namespace

namespace psdke2e {

std::string SimWallSeedSql(int simPort)
{
    return "INSERT INTO RT_PROCESSOR (OID, NAME, MODEL, CTRLSTRING, COMMVERSION, [ROW], [COLUMN], WIDTH, HEIGHT, "
           "BEGIN_X, BEGIN_Y, END_X, END_Y, GROUPID, SYSID) VALUES ('RT_PROCESSOR.p1', 'p1', 'SimProcessor', "
           "'SimProcessor://127.0.0.1:" +
           std::to_string(simPort) +
           "/SysId=1', '', 1, 1, 1920, 1080, 0, 0, 0, 0, 'RT_PROCESSOR.ROOT.ID', '1');\n"
           "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
           "VALUES ('RT_WALL.w1', 'w1', 1, 1, 1920, 1080, 'RT_WALL.ROOT.ID', 1920, 1080, 81001);\n"
           "INSERT INTO WALL_PROC_INFO (OID, PROC_ID, BEGIN_X, BEGIN_Y, END_X, END_Y, ISMAIN_PROC) "
           "VALUES ('RT_WALL.w1', 'RT_PROCESSOR.p1', 0, 0, 0, 0, 'true');\n"
           "INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, MODEL, GROUPID, UINTID) "
           "VALUES ('RT_SIGNAL.s1', 's1', 'HDMI', '', 'RT_SIGNAL.ROOT.ID', 91001);\n"
           "INSERT INTO INPORT (OID, CHANNEL, HEADWATER_OID, HEADWATER_TYPE, HEADWATER_CHANNEL, OUTPUT) "
           "VALUES ('RT_PROCESSOR.p1', 5, 'RT_SIGNAL.s1', 'RT_SIGNAL', -1, 'HDMI/');\n";
}

::testing::AssertionResult StartMasterOnSim(qsvtest::MasterRun &run, psdk::sim::ProcessorSim &sim)
{
    WriteProcessorConfig(run.dir.path());
    if (!run.Start())
        return ::testing::AssertionFailure() << run.service.Output();
    if (!qsvtest::WaitUntil([&] { return sim.device.inits.load() >= 1; }, 20000))
        return ::testing::AssertionFailure() << "the master never connected the simulator\n" << run.service.Output();
    return ::testing::AssertionSuccess();
}

} // namespace psdke2e
