// The GB28181 PTZ plug-in in the real master: a runtime copy with the
// plug-in in PTZControl/ and "GB28181" among the camera models of
// SERVERCONFIG.xml, the GB28181 service's command manager and the simulated
// lower platform in this process, a client steering the camera through the
// client library's PTZControl (0x3016) with no window named.
#include "GbPluginFixture.h"
#include "master_client.h"
#include "service_process.h"
#include "test_support.h"

#include <QCL_PlexaProtocolHelper/DeviceRecords.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PtzMasterE2ETest, PtzUpOfASignalWithoutWindowReachesTheLowerPlatform)
{
    gbtest::ServiceRoad road({});
    road.Start();

    qsvtest::MasterRun master;
    master.mgrItems = "<item oid=\"GB28181_SRV_PORT\" value=\"" + std::to_string(road.CommandPort()) + "\"/>" +
                      road.SecretItem();
    master.prepared = [&] {
        const fs::path runtime = master.dir.path();
        fs::create_directories(runtime / "PTZControl");
        const fs::path plugin = runtime / "PTZControl" / "QSV_GB28181PTZ.so";
        fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / "PTZControl" / "QSV_GB28181PTZ.so", plugin,
                      fs::copy_options::overwrite_existing);
        fs::permissions(plugin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    };
    // SERVERCONFIG.xml is written by the start with these items.
    ASSERT_TRUE(master.Start("<item oid=\"GB28181\"><device><item value=\"GB28181\"/></device></item>"))
        << master.service.Output();

    ASSERT_EQ(DllInit() & 0xFFFFFFFFu, 0u);
    ASSERT_EQ(ConnectToTVK("127.0.0.1", master.port, 5000) & 0xFFFFFFFFu, 0u) << master.service.Output();
    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(QSV_Login(L"admin", L"482957", L"gb-ptz-e2e", info) & 0xFFFFFFFFu, 0u);
    const std::wstring signalId = L"GB28181.RT_SIGNAL." + gbtest::W(gbtest::kSub1) + L"." + gbtest::kCamera;
    auto signal = std::make_shared<SIGNAL_RESOURCE>();
    signal->type = RT_SIGNAL;
    signal->oid = signalId;
    signal->name = L"gb camera";
    signal->model = L"GB28181";
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {signal}, end, 15000), qsvtest::Master(0));

    PTZ_CONTROL_PARAM up;
    up.handle = -1;
    up.action = 1; // PTZ_UP
    up.speed = 32;
    up.id = signalId;
    up.output = 3;
    // The plug-in's first command starts its link: answered "not connected"
    // until the link is up, then the service's status.
    std::uint64_t result = 0;
    const bool answered = qsvtest::WaitUntil(
        [&] {
            result = PTZControl(&up, 5000, &end);
            return result == 0x1000100000000ull;
        },
        10000);
    EXPECT_TRUE(answered) << "last result " << std::hex << result;
    if (!answered)
        std::printf("%s\n", master.service.Output().c_str());
    EXPECT_TRUE(road.Sim().WaitUntil(
        [&] {
            for (const auto &m : road.Sim().Requests("MESSAGE"))
                if (m.body.find("<PTZCmd>A50F0108002000DD</PTZCmd>") != std::string::npos)
                    return true;
            return false;
        },
        10s));
    DisConnect();
    DllUninit();
}

} // namespace
