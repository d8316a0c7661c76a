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

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PreviewServiceE2ETest, AWallViewClientGetsTheCamerasFramesThroughThePreviewService)
{
    const auto video = gbsim::EncodeTestVideo(176, 144, 25, 30, 10);
    gbsim::MediaConfig media;
    media.fps = 25;
    media.loop = true;
    gbtest::ServiceRoad road(video, media);
    road.Start();

    qsvtest::MasterRun master;
    int previewPort = qsvtest::FreePort();
    master.mgrItems = "<item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"x\"/>"
                      "<item oid=\"PREVIEW_SRV_PORT\" value=\"" + std::to_string(previewPort) + "\"/>"
                      "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                      "<item oid=\"MASTER_SRV_PASSWORD\" value=\"" + std::string(qsvtest::kAdminPassword) + "\"/>" +
                      road.SecretItem();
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
    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(QSV_Login(L"admin", L"482957", L"gb-preview-e2e", info) & 0xFFFFFFFFu, 0u);
    const std::wstring signalId = L"GB28181.RT_SIGNAL." + gbtest::W(gbtest::kSub1) + L"." + gbtest::kCamera;
    auto signal = std::make_shared<SIGNAL_RESOURCE>();
    signal->type = RT_SIGNAL;
    signal->oid = signalId;
    signal->name = L"gb camera";
    signal->model = L"GB28181";
    signal->extra = {{L"GBIP", L"127.0.0.1"}, {L"GBSrvPort", std::to_wstring(road.CommandPort())}};
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {signal}, end, 15000), qsvtest::Master(0));

    std::unique_ptr<qsvtest::ServiceProcess> preview;
    ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview, &previewPort));
    pvtest::WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    ASSERT_TRUE(client.PresentTicket(info.ticket)) << "the preview port serves a logged-in viewer only";
    const std::uint32_t id = client.Pull({signalId});
    pvtest::WirePacket reply;
    ASSERT_TRUE(client.WaitReply(id, reply, 15000));

    // Image frames whose H.264 data is one of the frames the simulator sent.
    pvtest::WirePacket frame;
    const bool got = client.WaitPacket(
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
    const bool failed = !got;
    pvtest::StopPreviewService(preview, failed);
    DisConnect();
    DllUninit();
    EXPECT_TRUE(got) << "an encoded frame of the camera reached the wall-view client";
    EXPECT_TRUE(road.Sim().WaitFor("INVITE", 1, 1s));
}

} // namespace
