// The start routine in-process: a failing manager fails the start with its
// code logged, and what started is stopped again.
#include "config_items.h"
#include "least_manager.h"
#include "plexa_service.h"
#include "service_files.h"
#include "sys_opt_mgr.h"
#include "test_support.h"
#include "wire_client.h"

#include <QSV_ResourceRecords/Redundancy.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace qsvtest;

namespace {
std::string Value(const TempDir &dir, const char *file, const char *key)
{
    return ConfigValueForTest(dir.path() / file, key);
}
} // namespace

TEST(StartRoutine, AFailingManagerFailsTheStartAndStopsWhatStarted)
{
    TempDir dir;
    SetServiceDir(dir.wpath());
    const int port = FreePortPair();
    WriteFile(
        dir.path() / "ServiceMgrConfig.xml",
        "<result><config><item oid=\"MASTER_SRV_INIT_STATUS\" value=\"0\"/><item oid=\"SERVERIP\" value=\"127.0.0.1:" +
            std::to_string(port) + "\"/></config></result>");
    WriteFile(dir.path() / "SERVERCONFIG.xml", "<result><config/></result>");
    InjectStartFailure(11, MakeMasterResult(0x2222));

    testing::internal::CaptureStdout();
    const int started = CPLEXAService::Start(0, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(started, 1);
    EXPECT_NE(out.find("step 11 CTVKResourceMgr failed, code=0x0001000100002222"), std::string::npos) << out;
    EXPECT_NE(out.find("Server failed to start."), std::string::npos) << out;
    EXPECT_EQ(out.find("Server started successfully."), std::string::npos) << out;
    EXPECT_EQ(out.find("step 13"), std::string::npos); // the dispatcher never started
    // The services manager is not told the master is up.
    EXPECT_EQ(Value(dir, "ServiceMgrConfig.xml", "MASTER_SRV_INIT_STATUS"), "0");
    // The wall files of the redundancy interface go beside the executable.
    EXPECT_EQ(CRedundinterfaceAPI::GetInstance().Folder(), dir.path() / "RedundWalls");

    WireClient c;
    EXPECT_FALSE(c.Connect(port)); // no listener was opened

    // What had started was stopped again: the options of the steps before
    // the failure are gone.
    std::list<qsv::DEVICE_OPTION_VALUE> values;
    std::list<qsv::OpStatTree> results;
    CSysOptMgr::GetInstance().GetSysOptValue({L"HALVO", L"EnableInterconnection"}, values, results);
    EXPECT_TRUE(values.empty());

    // A stop after a failed start finds nothing to do.
    testing::internal::CaptureStdout();
    CPLEXAService::Stop();
    const std::string stopOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stopOut.find("Server stopped."), std::string::npos) << stopOut;
    ClearInjectedStartFailures();
    CSysOptMgr::GetInstance().ResetForTest();
}
