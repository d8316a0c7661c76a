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

#include <devtest/devices.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The master of these tests: the PTZ plug-in in its PTZControl/, the road's
// command port and secret in its settings.
void StartMaster(qsvtest::MasterRun &master, gbtest::ServiceRoad &road)
{
    master.mgrItems = road.PortItem() + road.SecretItem();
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
}

TEST(PtzMasterE2ETest, PtzUpOfASignalWithoutWindowReachesTheLowerPlatform)
{
    gbtest::ServiceRoad road({});
    road.Start();

    qsvtest::MasterRun master;
    ASSERT_NO_FATAL_FAILURE(StartMaster(master, road));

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

std::string ReqDoc(const std::string &body) { return "<request version=\"1\">" + body + "</request>"; }
std::string Req(const std::string &items) { return ReqDoc("<record>" + items + "</record>"); }

std::string GbSignal(const std::string &id, const std::string &extra)
{
    return "<item type=\"RT_SIGNAL\" oid=\"" + id + "\" name=\"gb camera\"><model>GB28181</model><extra>" + extra +
           "</extra></item>";
}

std::string Value(const std::string &key, const std::string &value)
{
    return "<item><first>" + key + "</first><second>" + value + "</second></item>";
}

std::string SignalList(const std::string &items)
{
    return Req("<item type=\"RT_SIGNAL\" detail=\"true\"><list>" + items + "</list></item>");
}

// An account with no permission cannot point a signal's GB28181 service (or
// an ONVIF camera's PTZ service) at a host of its own, where the master's
// plug-in would present the services' secret: each such change is refused
// with the reason and the row stays as it was; the account's PTZ command
// then goes to the service the site configured, and its listener receives
// nothing.
TEST(PtzMasterE2ETest, AnAccountWithoutTheRightCannotMoveWhereTheSecretGoes)
{
    gbtest::ServiceRoad road({});
    road.Start();
    qsvtest::MasterRun master;
    master.seedSql = qsvtest::SeedUserSql("operator", "pw-operator", true);
    ASSERT_NO_FATAL_FAILURE(StartMaster(master, road));
    devtest::TcpDevice listener;

    qsvtest::MasterClient admin, op;
    ASSERT_TRUE(admin.Connect(master.port));
    ASSERT_EQ(*admin.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, qsvtest::Master(0));
    ASSERT_TRUE(op.Connect(master.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, qsvtest::Master(0));
    const std::string id = "GB28181.RT_SIGNAL." + std::string(gbtest::kSub1) + "." + shared::UTF16ToUTF8(gbtest::kCamera);
    const std::string site = Value("GBIP", "127.0.0.1") + Value("GBSrvPort", std::to_string(road.CommandPort()));
    ASSERT_EQ(*admin.Request(0x2006, SignalList(GbSignal(id, site))).status, qsvtest::Master(0));

    const std::string trap = std::to_string(listener.Port());
    const struct {
        const char *what;
        std::string extra;
    } changes[] = {
        {"the port to the listener", Value("GBIP", "127.0.0.1") + Value("GBSrvPort", trap)},
        {"the host and port", Value("GBIP", "localhost") + Value("GBSrvPort", trap)},
        {"the ONVIF PTZ service", site + Value("OnvifPtzSevrIp", "127.0.0.1") + Value("OnvifPtzSevrPort", trap)},
        {"the port alone, by another spelling of its key", Value("GBIP", "127.0.0.1") + Value("gbsrvport", trap)},
    };
    for (const auto &c : changes) {
        const qsvtest::Reply r = op.Request(0x2007, SignalList(GbSignal(id, c.extra)));
        ASSERT_TRUE(r.status) << c.what;
        EXPECT_EQ(*r.status, qsvtest::Master(0x1012)) << c.what << ": " << r.xml;
        EXPECT_NE(r.xml.find("not allowed"), std::string::npos) << c.what << ": " << r.xml;
    }
    const std::string row =
        admin.Request(0x2005, Req("<item type=\"RT_SIGNAL\" oid=\"" + id + "\"/>")).xml;
    EXPECT_NE(row.find("<second>" + std::to_string(road.CommandPort()) + "</second>"), std::string::npos) << row;
    EXPECT_EQ(row.find(trap), std::string::npos) << row;
    EXPECT_EQ(row.find("Onvif"), std::string::npos) << row;
    EXPECT_EQ(row.find("gbsrvport"), std::string::npos) << row;

    // The account's PTZ command: the plug-in's first command starts its
    // link ("not connected" until it is up), then the service's status.
    const std::string up = ReqDoc("<record><action>PTZ_UP</action><speed>32</speed><index>0</index>"
                                               "<stop>false</stop><id>" + id + "</id><output>IPVIDEO</output></record>");
    std::uint64_t result = 0;
    EXPECT_TRUE(qsvtest::WaitUntil(
        [&] {
            const qsvtest::Reply r = op.Request(0x3016, up, 5000);
            result = r.status.value_or(0);
            return result == 0x1000100000000ull;
        },
        10000))
        << "last result " << std::hex << result << "\n" << master.service.Output();
    EXPECT_TRUE(road.Sim().WaitUntil(
        [&] {
            for (const auto &m : road.Sim().Requests("MESSAGE"))
                if (m.body.find("<PTZCmd>") != std::string::npos)
                    return true;
            return false;
        },
        10s));
    EXPECT_EQ(listener.Accepted(), 0) << "the listener was connected to";
    EXPECT_TRUE(listener.Received().empty());
}

} // namespace
