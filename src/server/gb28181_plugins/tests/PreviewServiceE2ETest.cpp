// The GB28181 preview plug-in inside the real preview service: the master in
// a runtime copy holding a GB28181 signal, the preview service from the same
// copy with the plug-in in its plugins/ folder, the GB28181 service's command
// manager and the simulated lower platform in this process, and the
// wall-view test client pulling the signal: the H.264 frames the simulator
// encoded reach the client as image frames.
#include "GbPluginFixture.h"
#include "PreviewTestHost.h"
#include "master_client.h"
#include "preview_process.h"
#include "service_process.h"
#include "test_support.h"
#include "wall_view_client.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <devtest/devices.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The site of these tests: the master holding the GB28181 signal, stored by
// the administrator with the road's service, and the preview service from
// the same runtime copy with the plug-in in its plugins/ folder.
struct PreviewSite {
    qsvtest::MasterRun master;
    int previewPort = 0;
    std::unique_ptr<qsvtest::ServiceProcess> preview;
    MASTER_SYSTEM_INFO info;
    const std::wstring signalId = L"GB28181.RT_SIGNAL." + gbtest::W(gbtest::kSub1) + L"." + gbtest::kCamera;

    void Start(gbtest::ServiceRoad &road, const std::string &seedSql = {})
    {
        previewPort = qsvtest::FreePort();
        master.seedSql = seedSql;
        master.mgrItems = "<item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"x\"/>"
                          "<item oid=\"PREVIEW_SRV_PORT\" value=\"" + std::to_string(previewPort) + "\"/>"
                          "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                          "<item oid=\"MASTER_SRV_PASSWORD\" value=\"" + std::string(qsvtest::kAdminPassword) + "\"/>" +
                          road.PortItem() + road.SecretItem();
        ASSERT_TRUE(master.Start()) << master.service.Output();
        qsvtest::ServiceProcess::CopyExecutable(master.dir, "QSV_VideoPreviewSrv");
        const fs::path runtime = master.dir.path();
        fs::create_directories(runtime / "plugins");
        const fs::path plugin = runtime / "plugins" / "QSV_GB28181Preview_Protocal.so";
        fs::copy_file(gbtest::PreviewPluginPath(), plugin, fs::copy_options::overwrite_existing);
        fs::permissions(plugin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        qsvtest::WriteFile(runtime / "PreviewConfig.xml",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?><preview><config>"
                           "<item oid=\"GB28181\"><model><item value=\"GB28181\"/></model></item>"
                           "</config></preview>");

        // The GB28181 signal in the master.
        ASSERT_EQ(DllInit() & 0xFFFFFFFFu, 0u);
        ASSERT_EQ(ConnectToTVK("127.0.0.1", master.port, 5000) & 0xFFFFFFFFu, 0u) << master.service.Output();
        ASSERT_EQ(QSV_Login(L"admin", L"482957", L"gb-preview-e2e", info) & 0xFFFFFFFFu, 0u);
        auto signal = std::make_shared<SIGNAL_RESOURCE>();
        signal->type = RT_SIGNAL;
        signal->oid = signalId;
        signal->name = L"gb camera";
        signal->model = L"GB28181";
        signal->extra = {{L"GBIP", L"127.0.0.1"}, {L"GBSrvPort", std::to_wstring(road.CommandPort())}};
        const TVK_RES_TYPE signalType = RT_SIGNAL;
        std::wstring end;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {signal}, end, 15000), qsvtest::Master(0));

        ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview, &previewPort));
    }
    ~PreviewSite()
    {
        DisConnect();
        DllUninit();
    }
};

// Whether an image frame whose H.264 data is one of the frames the
// simulator sent reaches the client that pulled the signal.
bool GetsACameraFrame(pvtest::WallViewClient &client, const std::vector<gbsim::AccessUnit> &video)
{
    pvtest::WirePacket frame;
    return client.WaitPacket(
        [&](const pvtest::WirePacket &p) {
            if (p.words[2] != 0x90002 || p.body.size() < 84)
                return false;
            std::uint32_t format = 1, length = 0;
            std::memcpy(&format, p.body.data(), 4);
            std::memcpy(&length, p.body.data() + 80, 4);
            if (format != 0 || p.body.size() < 84 + std::size_t(length))
                return false;
            const std::vector<std::uint8_t> data(p.body.begin() + 84, p.body.begin() + 84 + length);
            for (const auto &au : video)
                if (au.bytes == data)
                    return true;
            return false;
        },
        frame, 30000);
}

TEST(PreviewServiceE2ETest, AWallViewClientGetsTheCamerasFramesThroughThePreviewService)
{
    const auto video = gbsim::EncodeTestVideo(176, 144, 25, 30, 10);
    gbsim::MediaConfig media;
    media.fps = 25;
    media.loop = true;
    gbtest::ServiceRoad road(video, media);
    road.Start();
    PreviewSite site;
    ASSERT_NO_FATAL_FAILURE(site.Start(road));

    pvtest::WallViewClient client;
    ASSERT_TRUE(client.Connect(site.previewPort));
    ASSERT_TRUE(client.PresentTicket(site.info.ticket)) << "the preview port serves a logged-in viewer only";
    const std::uint32_t id = client.Pull({site.signalId});
    pvtest::WirePacket reply;
    ASSERT_TRUE(client.WaitReply(id, reply, 15000));
    const bool got = GetsACameraFrame(client, video);
    pvtest::StopPreviewService(site.preview, !got);
    EXPECT_TRUE(got) << "an encoded frame of the camera reached the wall-view client";
    EXPECT_TRUE(road.Sim().WaitFor("INVITE", 1, 1s));
}

// An account with no permission cannot point the signal's GB28181 service
// at a listener of its own, where the preview plug-in would present the
// services' secret: the change is refused with the reason and the row stays;
// the account's preview then comes from the site's service, and the
// listener receives nothing.
TEST(PreviewServiceE2ETest, AnAccountWithoutTheRightCannotMoveWhereThePreviewLinkGoes)
{
    const auto video = gbsim::EncodeTestVideo(176, 144, 25, 30, 10);
    gbsim::MediaConfig media;
    media.fps = 25;
    media.loop = true;
    gbtest::ServiceRoad road(video, media);
    road.Start();
    PreviewSite site;
    ASSERT_NO_FATAL_FAILURE(site.Start(road, qsvtest::SeedUserSql("operator", "pw-operator", true)));
    devtest::TcpDevice listener;

    qsvtest::MasterClient op;
    ASSERT_TRUE(op.Connect(site.master.port));
    const qsvtest::Reply login = op.Login("operator", "pw-operator");
    ASSERT_EQ(login.status.value_or(0), qsvtest::Master(0));
    const std::string id = shared::UTF16ToUTF8(site.signalId);
    const std::string trap = std::to_string(listener.Port());
    const qsvtest::Reply change = op.Request(
        0x2007, "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"true\"><list>"
                "<item type=\"RT_SIGNAL\" oid=\"" + id + "\" name=\"gb camera\"><model>GB28181</model><extra>"
                "<item><first>GBIP</first><second>127.0.0.1</second></item>"
                "<item><first>GBSrvPort</first><second>" + trap + "</second></item>"
                "</extra></item></list></item></record></request>");
    EXPECT_EQ(change.status.value_or(0), qsvtest::Master(0x1012)) << change.xml;
    EXPECT_NE(change.xml.find("not allowed"), std::string::npos) << change.xml;
    const qsvtest::Reply row = op.Request(
        0x2005, "<request version=\"1\"><record><item type=\"RT_SIGNAL\" oid=\"" + id + "\"/></record></request>");
    EXPECT_NE(row.xml.find("<second>" + std::to_string(road.CommandPort()) + "</second>"), std::string::npos) << row.xml;
    EXPECT_EQ(row.xml.find(trap), std::string::npos) << row.xml;

    pvtest::WallViewClient client;
    ASSERT_TRUE(client.Connect(site.previewPort));
    ASSERT_TRUE(client.PresentTicket(shared::UTF8ToUTF16(qsvtest::ElementText(login.xml, "ticket").value_or(""))));
    const std::uint32_t pull = client.Pull({site.signalId});
    pvtest::WirePacket reply;
    ASSERT_TRUE(client.WaitReply(pull, reply, 15000));
    const bool got = GetsACameraFrame(client, video);
    pvtest::StopPreviewService(site.preview, !got);
    EXPECT_TRUE(got) << "the preview came from the site's service";
    EXPECT_EQ(listener.Accepted(), 0) << "the listener was connected to";
    EXPECT_TRUE(listener.Received().empty());
}

} // namespace
