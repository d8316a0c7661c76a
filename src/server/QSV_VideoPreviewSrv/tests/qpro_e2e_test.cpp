// The preview service of an HTTP-controlled processor, end to end: the real
// master loading QSV_Q5Processor with a Q Series processor, wall and signals
// on the simulated processor (QSeriesWallE2E), the real preview service with
// "PREVIEW_PROC_MODEL" "q.series" from the master's folder, the simulated
// RTSP echo stream on the echo card's port + 10, and the wall-view test
// client asking for echoes. The processor's inputs 9 and 63 carry signals,
// and so do its camera channels 133 (stream 5: input 3, decode 3) and 130
// (stream 2: input 7, decode 0), whose layers are on the processor's
// second screen.
#include "e2e_wall_fixture.h"

#include "preview_process.h"
#include "rtsp_echo_sim.h"
#include "wall_view_client.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/ConfigItems.h>

#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdio>
#include <ctime>
#include <thread>

namespace {

using namespace e2e;
using pvtest::RtspEchoSimulator;
using pvtest::WallViewClient;

const wchar_t *kS9 = L"RT_SIGNAL.qpro-s9";
const wchar_t *kS63 = L"RT_SIGNAL.qpro-s63";
const wchar_t *kCam5 = L"RT_SIGNAL.qpro-cam5"; // camera channel 133
const wchar_t *kCam2 = L"RT_SIGNAL.qpro-cam2"; // camera channel 130
constexpr std::int32_t kCameraScreen = 2;

SPATH_INPUT_DYNAMIC FedBy(std::uint32_t number, const std::wstring &signal)
{
    SPATH_INPUT_DYNAMIC in;
    in.logicno = number;
    in.support = {demo::kSignalOutput};
    in.headwater.push_back(SPATH_HEADWATER{signal, RT_SIGNAL, -1});
    return in;
}

cv::Scalar Bgr(const cv::Vec3b &c) { return {double(c[0]), double(c[1]), double(c[2])}; }

class QProEchoE2E : public QSeriesWallE2E {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rtsp.Start());
        previewPort = qsvtest::FreePort();
        master.mgrItems = "<item oid=\"PREVIEW_PROC_MODEL\" value=\"q.series\"/>"
                          "<item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"x\"/>"
                          "<item oid=\"PREVIEW_SRV_PORT\" value=\"" + std::to_string(previewPort) + "\"/>"
                          "<item oid=\"PREVIEW_CARD_IP\" value=\"127.0.0.1\"/>"
                          "<item oid=\"PREVIEW_CARD_PORT\" value=\"" + std::to_string(rtsp.Port() - 10) + "\"/>"
                          "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                          "<item oid=\"MASTER_SRV_PASSWORD\" value=\"" + std::string(qsvtest::kAdminPassword) + "\"/>"
                          "<item oid=\"Q_SERIES_USERNAME\" value=\"u\"/>"
                          "<item oid=\"Q_SERIES_PASSWORD\" value=\"" + std::string(kQ5Password) + "\"/>";
        for (auto [oid, name] : {std::pair{kS9, L"S9"}, {kS63, L"S63"}, {kCam5, L"Cam5"}, {kCam2, L"Cam2"}})
            extraSignals.push_back(demo::SignalRecord(oid, name));
        extraInputs = {FedBy(9, kS9), FedBy(63, kS63), FedBy(133, kCam5), FedBy(130, kCam2)};
        ASSERT_NO_FATAL_FAILURE(QSeriesWallE2E::SetUp());
        // The wall-view clients present the ticket of the test's login.
        std::wstring ticket;
        ASSERT_TRUE(QSV_GetSessionTicket(ticket));
        WallViewClient::SetDefaultTicket(ticket);
        qsvtest::ServiceProcess::CopyExecutable(master.dir, "QSV_VideoPreviewSrv");
        ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview, &previewPort));
        ASSERT_TRUE(WaitUntil([&] { return rtsp.Playing() == 1; }, 20000)) << preview->Output();
    }
    void PrepareSimulator() override
    {
        for (int input : {9, 63, 3, 7})
            sim.AddInput({input, kQ5Hdmi});
        sim.AddSource({1, {{}, {2, 5}}});
        qsim::Screen cameras;
        cameras.screenId = kCameraScreen;
        cameras.name = "cameras";
        cameras.layers = {qsim::CameraLayer(1, 3, 3, 5), qsim::CameraLayer(2, 7, 0, 2),
                          qsim::CameraLayer(3, 4, 1, -129)};
        sim.AddScreen(cameras);
    }
    void TearDown() override
    {
        WallViewClient::SetDefaultTicket(L"");
        pvtest::StopPreviewService(preview, HasFailure());
        rtsp.Stop();
        QSeriesWallE2E::TearDown();
    }

    // Waits for an echo frame of the signal of this size whose picture has
    // this colour.
    static bool WaitPicture(WallViewClient &client, const std::wstring &id, int width, int height,
                            const cv::Vec3b &colour, int timeoutMs = 20000)
    {
        return client.WaitEchoPicture(id, width, height, Bgr(colour), timeoutMs, 24);
    }
    // Waits until this many frames of the signal came since the last clear.
    static bool WaitFrames(WallViewClient &client, const std::wstring &id, std::size_t n, int timeoutMs = 20000)
    {
        return WaitUntil([&] {
            std::size_t count = 0;
            for (const auto &e : client.Echoes())
                count += e.id == id ? 1 : 0;
            return count >= n;
        }, timeoutMs);
    }
    std::size_t Count(const std::string &what) { return qsvtest::CountOf(preview->Output(), what); }
    // The time stamp ("[YYYY-MM-DD hh:mm:ss]", seconds since the epoch) of
    // the line holding the text's occurrence number n (from 0); -1 if none.
    long long SecondOf(const std::string &what, std::size_t n)
    {
        const std::string out = preview->Output();
        std::size_t at = out.find(what);
        for (; at != std::string::npos && n > 0; --n)
            at = out.find(what, at + 1);
        if (at == std::string::npos)
            return -1;
        const std::size_t line = out.rfind('\n', at) == std::string::npos ? 0 : out.rfind('\n', at) + 1;
        std::tm t{};
        if (std::sscanf(out.c_str() + line, "[%d-%d-%d %d:%d:%d]", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                        &t.tm_min, &t.tm_sec) != 6)
            return -1;
        t.tm_year -= 1900;
        t.tm_mon -= 1;
        return static_cast<long long>(timegm(&t));
    }

    static constexpr const char *kRestart = "Q.series processor restart decode.";
    static constexpr const char *kDecodeEnd = "Stop decode video, video address is";

    RtspEchoSimulator rtsp;
    int previewPort = 0;
    std::unique_ptr<qsvtest::ServiceProcess> preview;
};

TEST_F(QProEchoE2E, TilesAndCameraQuartersReachTheViewer)
{
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    for (const wchar_t *id : {kS9, kS63, kCam5, kCam2})
        client.StartEcho(id);
    EXPECT_TRUE(WaitPicture(client, kS9, 240, 135, RtspEchoSimulator::TileColour(9))) << "input 9: the tile at (240, 135)";
    EXPECT_TRUE(WaitPicture(client, kS63, 240, 135, RtspEchoSimulator::TileColour(63)))
        << "input 63: the tile at (1680, 945)";
    EXPECT_TRUE(WaitPicture(client, kCam5, 120, 67, RtspEchoSimulator::QuarterColour(3, 3)))
        << "stream 5: the quarter at (840, 67)";
    EXPECT_TRUE(WaitPicture(client, kCam2, 120, 67, RtspEchoSimulator::QuarterColour(7, 0)))
        << "stream 2: the quarter at (1680, 0)";
    // The processor's password and the camera streams' password (in every
    // channel list the service read) stay out of the service's output.
    EXPECT_EQ(preview->Output().find(kQ5Password), std::string::npos);
    EXPECT_FALSE(sim.Requests("/api/ipc/IPCChannelList").empty());
    EXPECT_EQ(preview->Output().find("cam-secret"), std::string::npos);
}

// Opening a window on the Q Series wall makes the service read the layers
// again: the camera stream moved meanwhile, and its echo follows.
TEST_F(QProEchoE2E, AWindowOpenedOnTheWallReloadsTheStreamMap)
{
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    client.StartEcho(kCam5);
    ASSERT_TRUE(WaitPicture(client, kCam5, 120, 67, RtspEchoSimulator::QuarterColour(3, 3)));
    qsim::Screen cameras = sim.GetScreen(kCameraScreen);
    cameras.layers[0] = qsim::CameraLayer(1, 7, 1, 5);
    sim.AddScreen(cameras);
    // Nothing tells the service yet: stream 5 keeps its old place for as
    // many pictures as the test waits.
    client.ClearEchoes();
    ASSERT_TRUE(WaitFrames(client, kCam5, 25));
    EXPECT_TRUE(WaitPicture(client, kCam5, 120, 67, RtspEchoSimulator::QuarterColour(3, 3), 0));
    EXPECT_FALSE(WaitPicture(client, kCam5, 120, 67, RtspEchoSimulator::QuarterColour(7, 1), 0));

    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    ASSERT_EQ(OpenWnd({E2eWindow({200, 100, 960, 540})}, out), Master(0));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out.front().open.size(), 1u);
    EXPECT_EQ(out.front().open.front().status, Master(0));
    client.ClearEchoes();
    EXPECT_TRUE(WaitPicture(client, kCam5, 120, 67, RtspEchoSimulator::QuarterColour(7, 1)))
        << "stream 5 now at input 7, decode 1";
}

// The echo stream ends: within a watchdog cycle the service says so, opens
// a new decoder and the echoes go on; a smaller echo (1280 x 720) is cut
// without a fault: input 9 is inside it, input 63 is not.
TEST_F(QProEchoE2E, TheEchoStreamEndingOrShrinkingIsFollowed)
{
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    client.StartEcho(kS9);
    client.StartEcho(kS63);
    ASSERT_TRUE(WaitPicture(client, kS9, 240, 135, RtspEchoSimulator::TileColour(9)));
    const std::size_t restarts = Count(kRestart), ends = Count(kDecodeEnd);
    const int accepted = rtsp.Accepted();
    rtsp.EndStream();
    // The decoder reads what was sent before the end first (a loaded machine
    // can leave it seconds behind); from its end the watchdog takes at most
    // one cycle, as the service's own time stamps show.
    ASSERT_TRUE(WaitUntil([&] { return Count(kDecodeEnd) > ends && Count(kRestart) > restarts; }, 30000));
    EXPECT_LE(SecondOf(kRestart, restarts) - SecondOf(kDecodeEnd, ends), 5 + 1) << "within one watchdog cycle (5 s)";
    ASSERT_TRUE(WaitUntil([&] { return rtsp.Accepted() > accepted && rtsp.Playing() == 1; }, 20000));
    client.ClearEchoes();
    EXPECT_TRUE(WaitPicture(client, kS9, 240, 135, RtspEchoSimulator::TileColour(9)));

    ASSERT_TRUE(rtsp.SetSize(1280, 720));
    ASSERT_TRUE(WaitUntil([&] { return Count(kRestart) > restarts + 1; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return rtsp.Playing() == 1; }, 20000));
    // Images of the larger echo still queued on the records go out within
    // their queue's length of passes; after that only the smaller echo's.
    client.ClearEchoes();
    ASSERT_TRUE(WaitFrames(client, kS9, 10));
    client.ClearEchoes();
    ASSERT_TRUE(WaitFrames(client, kS9, 10));
    for (const auto &e : client.Echoes())
        EXPECT_NE(e.id, kS63) << "input 63 lies outside a 1280 x 720 echo";
    client.ClearEchoes();
    EXPECT_TRUE(WaitPicture(client, kS9, 240, 135, RtspEchoSimulator::TileColour(9))) << "still running";
}

// The echo stream, what the service reads of the processor, gone (ended,
// new connections refused) or silent (kept, nothing sent): not reported to
// the viewers (the wall view drops a picture older than its bound and shows
// the signal's name), and the service does not hang on it: a viewer that
// starts an echo meanwhile is answered, and once the stream is back its
// pictures reach the viewer that was watching, without a new start.
TEST_F(QProEchoE2E, AGoneOrSilentEchoStreamLeavesTheServiceAnsweringAndItsPicturesComeBack)
{
    struct Case {
        const char *name;
        std::function<void(bool)> fault;
    } cases[] = {
        {"gone",
         [&](bool on) {
             rtsp.SetRefuse(on);
             if (on)
                 rtsp.EndStream();
         }},
        {"silent", [&](bool on) { rtsp.SetStall(on); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WallViewClient client;
        ASSERT_TRUE(client.Connect(previewPort));
        client.StartEcho(kS9);
        ASSERT_TRUE(WaitPicture(client, kS9, 240, 135, RtspEchoSimulator::TileColour(9)));
        const std::size_t ends = Count(kDecodeEnd);
        c.fault(true);
        if (std::string(c.name) == "gone") {
            ASSERT_TRUE(WaitUntil([&] { return Count(kDecodeEnd) > ends; }, 30000)) << "the service saw the end";
        }
        WallViewClient other;
        ASSERT_TRUE(other.Connect(previewPort));
        WirePacket reply;
        EXPECT_TRUE(other.WaitReply(other.StartEcho(kS63), reply, 10000)) << "the service answers meanwhile";
        c.fault(false);
        client.ClearEchoes();
        EXPECT_TRUE(WaitPicture(client, kS9, 240, 135, RtspEchoSimulator::TileColour(9), 40000))
            << "the pictures come back with the stream";
        EXPECT_FALSE(client.Closed());
    }
}

// The master restarted: the service logs in again and reads the signal list
// once for it; the echoes go on for a viewer that logged in again (the
// earlier viewer's login ended with the master, and its connection with it).
TEST_F(QProEchoE2E, TheMasterRestartedIsLoggedInToAgain)
{
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    client.StartEcho(kS9);
    ASSERT_TRUE(WaitPicture(client, kS9, 240, 135, RtspEchoSimulator::TileColour(9)));
    master.service->Type("q");
    ASSERT_EQ(master.service->WaitExit(30000), 0);
    ASSERT_TRUE(master.Launch()) << master.service->Output();
    ASSERT_TRUE(preview->WaitForOutput("Reconnect QSV_Service success.", 30000)) << preview->Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    const std::string out = preview->Output();
    const std::string after = out.substr(out.find("Reconnect QSV_Service success."));
    EXPECT_EQ(qsvtest::CountOf(out, "Reconnect QSV_Service success."), 1u) << out;
    EXPECT_EQ(qsvtest::CountOf(after, "Update signal source"), 1u) << after;
    EXPECT_TRUE(client.WaitClosed(30000)) << "a viewer whose login ended";
    DisConnect();
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::wstring ticket;
    ASSERT_TRUE(QSV_GetSessionTicket(ticket));
    WallViewClient::SetDefaultTicket(ticket);
    WallViewClient again;
    ASSERT_TRUE(again.Connect(previewPort));
    again.StartEcho(kS9);
    EXPECT_TRUE(WaitPicture(again, kS9, 240, 135, RtspEchoSimulator::TileColour(9)));
}

} // namespace
