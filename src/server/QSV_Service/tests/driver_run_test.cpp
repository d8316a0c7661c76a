// A running master loads the processor drivers of its "processor.xml": a
// driver built on the framework logs through LogHelper, which the master
// started in its log folder.
#include "service_process.h"
#include "test_support.h"
#include "wire_client.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qsvtest;

namespace {

// The runtime folder of a master whose "processor.xml" names one driver,
// copied there from `built` as `name`.so.
void PrepareWithDriver(TempDir &dir, const char *built, const std::string &name)
{
    ServiceProcess::PrepareRuntime(dir);
    const int port = FreePortPair();
    ASSERT_NE(port, 0);
    ServiceProcess::WriteConfig(dir, port, "");
    const auto driver = dir.path() / (name + ".so");
    std::filesystem::copy_file(built, driver, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(driver, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    WriteFile(dir.path() / "processor.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><processorConfig><item>" + name +
                                                ".dll</item></processorConfig>");
}

} // namespace

TEST(DriverRun, FrameworkDriverLogLineReachesTheMastersLogHelperFile)
{
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(PrepareWithDriver(dir, FRAMEWORK_DRIVER, "QSV_FakeFramework"));
    ServiceProcess service(dir);
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.WaitForOutput("Press q or Q to exit.", 20000)) << service.Output();
    service.Type("q");
    EXPECT_EQ(service.WaitExit(20000), 0);
    const std::string log = ReadFile(dir.path() / "TVK_PlexaServer" / "logs" / "QSV_Service" / "plexa_log.log");
    EXPECT_NE(log.find("processor model registered: FAKE FRAMEWORK"), std::string::npos) << log;
}

// A driver one of whose network callbacks never returns: the master's stop
// of the network library gives up on that thread at the end of its bound,
// logs it, and the master exits with the status that says so.
TEST(DriverRun, AStopThatGivesUpOnADriversNetworkThreadEndsWithItsOwnStatus)
{
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(PrepareWithDriver(dir, HOLDING_DRIVER, "QSV_FakeHolding"));
    ServiceProcess service(dir);
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.WaitForOutput("Press q or Q to exit.", 20000)) << service.Output();
    service.Type("q");
    EXPECT_EQ(service.WaitExit(60000), 3) << service.Output();
    const std::string log =
        ReadFile(dir.path() / "TVK_PlexaServer" / "logs" / "QSV_Service" / "QSV_Service.log");
    EXPECT_NE(log.find("1 stop(s) of the network runtimes gave up on threads still inside a callback"),
              std::string::npos)
        << log;
}
