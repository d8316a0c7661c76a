// The exported host functions are found by name in the global scope, as the
// loaded libraries find them on the master's executable.
#include "debug_log.h"
#include "sys_opt_mgr.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <list>
#include <memory>
#include <string>

using namespace qsv;

TEST(HostApi, ExportsAreFoundByNameAndBehave)
{
    for (const char *name : {"CreateDebugLog",
                             "IsOffLineDebug",
                             "AddSysOpt",
                             "GetSysOptValue",
                             "GetWallEchoChannel",
                             "InterGenerateExternalWndID",
                             "InterReleaseExternalWndID",
                             "TVK2REKURegisterRecvFunc",
                             "TVK2REKURegisterSendFunc",
                             "TVK2REKUIsNormal",
                             "WriteLog",
                             "GetTVKResouce",
                             "GetTVKResouceEx",
                             "InterGetTVKResouceEx",
                             "GetTVKResourceExByName",
                             "EnumTVKResourceByType",
                             "GetDeviceStatus",
                             "GetProcessorExtraInfo",
                             "GetHeadwaterDeviceID",
                             "WarnInfoReport",
                             "EventInfoReport"})
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;

    auto echo = reinterpret_cast<int (*)(const std::wstring &)>(dlsym(RTLD_DEFAULT, "GetWallEchoChannel"));
    ASSERT_NE(echo, nullptr);
    const int first = echo(L"wall-0");
    EXPECT_EQ(echo(L"wall-0"), first); // a key keeps its number
    for (int i = 1; i < 10000; ++i)
        echo(L"wall-" + std::to_wstring(i));
    EXPECT_EQ(echo(L"wall-next"), first); // after 10000 keys the numbers repeat

    auto isOffline = reinterpret_cast<bool (*)()>(dlsym(RTLD_DEFAULT, "IsOffLineDebug"));
    EXPECT_FALSE(isOffline());

    auto create = reinterpret_cast<CDebugLog *(*)()>(dlsym(RTLD_DEFAULT, "CreateDebugLog"));
    std::unique_ptr<CDebugLog> agent(create());
    ASSERT_TRUE(agent);
    EXPECT_FALSE(agent->IsEnable()); // no current log

    auto addOpt = reinterpret_cast<void (*)(std::shared_ptr<ISysOpt>)>(dlsym(RTLD_DEFAULT, "AddSysOpt"));
    auto getOpt =
        reinterpret_cast<void (*)(const std::wstring &, std::wstring &)>(dlsym(RTLD_DEFAULT, "GetSysOptValue"));
    addOpt(std::make_shared<CLocalSysOpt>(L"FromPlugin"));
    std::wstring v = L"unchanged";
    getOpt(L"NoSuchKeyAnywhere", v);
    EXPECT_EQ(v, L"unchanged");
    CSysOptMgr::GetInstance().ResetForTest();

    // An id that no resource has empties the reference and reports 0x2006.
    auto lookup = reinterpret_cast<TVKRESULT (*)(int, const std::wstring &, int, std::shared_ptr<TVK_RESOURCE> &)>(
        dlsym(RTLD_DEFAULT, "GetTVKResouceEx"));
    auto held = std::make_shared<TVK_RESOURCE>(L"old", 3, L"n", 0);
    EXPECT_EQ(lookup(3, L"RT_SIGNAL.none", 1, held), 0x0001000100002006ull);
    EXPECT_FALSE(held);
}

// The models needing initialisation come from the device-controller
// manager's query; without one nobody knows them, which is no success.
TEST(HostApi, NeedInitModelsComeFromTheControllerManager)
{
    using Fn = TVKRESULT (*)(std::list<std::wstring> *);
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "EnumNeedInitModel"));
    ASSERT_NE(fn, nullptr);
    auto &rm = CTVKResourceMgr::GetInstance();
    rm.SetNeedInitModelQuery({});
    std::list<std::wstring> models{L"kept"};
    EXPECT_EQ(fn(&models), ResCode(kResNotSupported));
    EXPECT_EQ(fn(nullptr), ResCode(kResInvalidRequest));
    rm.SetNeedInitModelQuery([](std::list<std::wstring> &out) {
        out.push_back(L"ModelA");
        return ResCode(kResOk);
    });
    EXPECT_EQ(fn(&models), ResCode(kResOk));
    EXPECT_EQ(models, (std::list<std::wstring>{L"kept", L"ModelA"}));
    rm.SetNeedInitModelQuery({});
}

