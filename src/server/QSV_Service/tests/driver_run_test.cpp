// A running master loads the processor drivers of its "processor.xml": a
// driver built on the framework logs through LogHelper, which the master
// started in its log folder.
#include "service_process.h"
#include "test_support.h"
#include "wire_client.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qsvtest;

TEST(DriverRun, FrameworkDriverLogLineReachesTheMastersLogHelperFile)
{
    TempDir dir;
    ServiceProcess::PrepareRuntime(dir);
    const int port = FreePortPair();
    ASSERT_NE(port, 0);
    ServiceProcess::WriteConfig(dir, port, "");
    const auto driver = dir.path() / "QSV_FakeFramework.so";
    std::filesystem::copy_file(FRAMEWORK_DRIVER, driver, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(driver, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    WriteFile(dir.path() / "processor.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><processorConfig><item>QSV_FakeFramework.dll</item>"
              "</processorConfig>");
    ServiceProcess service(dir);
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.WaitForOutput("Press q or Q to exit.", 20000)) << service.Output();
    service.Type("q");
    EXPECT_EQ(service.WaitExit(20000), 0);
    const std::string log = ReadFile(dir.path() / "TVK_PlexaServer" / "logs" / "QSV_Service" / "plexa_log.log");
    EXPECT_NE(log.find("processor model registered: FAKE FRAMEWORK"), std::string::npos) << log;
}
