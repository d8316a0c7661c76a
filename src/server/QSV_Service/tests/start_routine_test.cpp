// The start routine in-process: init status, a failing manager ending the
// chain with its code logged, and a stop that can run twice.
#include "config_items.h"
#include "least_manager.h"
#include "plexa_service.h"
#include "service_files.h"
#include "sys_opt_mgr.h"
#include "test_support.h"
#include "wire_client.h"

#include <gtest/gtest.h>

using namespace qsv;
using namespace qsvtest;

namespace {
std::string Value(const TempDir &dir, const char *file, const char *key)
{
    return ConfigValueForTest(dir.path() / file, key);
}
} // namespace

TEST(StartRoutine, FailingResourceManagerEndsTheChainButInitStatusIsWritten)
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
    CPLEXAService::Start(0, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("step 11 CTVKResourceMgr failed, code=0x0001000100002222"), std::string::npos) << out;
    EXPECT_NE(out.find("Server started successfully."), std::string::npos);
    EXPECT_EQ(out.find("step 13"), std::string::npos); // the dispatcher never started
    EXPECT_EQ(Value(dir, "ServiceMgrConfig.xml", "MASTER_SRV_INIT_STATUS"), "1");

    WireClient c;
    EXPECT_FALSE(c.Connect(port)); // no listener was opened

    // Steps before the failure ran: their options are registered.
    std::list<qsv::DEVICE_OPTION_VALUE> values;
    std::list<qsv::OpStatTree> results;
    CSysOptMgr::GetInstance().GetSysOptValue({L"HALVO", L"EnableInterconnection"}, values, results);
    EXPECT_EQ(values.size(), 2u);

    testing::internal::CaptureStdout();
    CPLEXAService::Stop();
    CPLEXAService::Stop(); // a second stop finds nothing to do
    const std::string stopOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stopOut.find("Server stopped."), stopOut.rfind("Server stopped."));
    ClearInjectedStartFailures();
    CSysOptMgr::GetInstance().ResetForTest();
}
