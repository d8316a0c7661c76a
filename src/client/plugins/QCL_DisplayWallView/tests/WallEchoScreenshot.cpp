// The wall view with echo pictures and live video as a user sees it, on a
// real X server (xvfb-run): the test host with a wall of 2 x 2 units, three
// windows whose signals get echo pictures from the preview-port double (the
// echo card's quarter colours) and one IP-video window playing the RTSP echo
// simulator's stream. Kept as build/artifacts/wall_view/wall_view_echo.png
// and checked by regions.
#include "WallTestSupport.h"
#include "doubles/PreviewPortDouble.h"
#include "host/WallViewTestHost.h"

#include "../ViewWallMgr.h"

#include <QCL_LiveVideo/LiveVideo.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include "echo_card_sim.h"
#include "rtsp_echo_sim.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace walltest;
using namespace wallview;
namespace fs = std::filesystem;

namespace {

class WallEchoShot : public WallFixture {};

// QColor is read by channel name while the Scalar is in blue, green, red order, hence red against
// bgr[2] and blue against bgr[0]. The limit counts per channel and is inclusive: a red of 200
// matches 240 but not 241. The wide default leaves room for the loss of JPEG, video coding and
// scaling.
bool Near(const QColor &a, const cv::Scalar &bgr, int tolerance = 40)
{
    return std::abs(a.red() - bgr[2]) <= tolerance && std::abs(a.green() - bgr[1]) <= tolerance &&
           std::abs(a.blue() - bgr[0]) <= tolerance;
}

TEST_F(WallEchoShot, EchoPicturesInTheQuarterColoursAndOneLiveVideo)
{
    pvtest::RtspEchoSimulator sim;
    ASSERT_TRUE(sim.Start(1920, 1080));
    walltest::PreviewPortDouble port;
    auto wall = MakeWall(L"RT_WALL.echoshot", L"Control room", 2, 2);
    AddWall(wall);
    const wchar_t *ids[] = {L"RT_SIGNAL.q0", L"RT_SIGNAL.q1", L"RT_SIGNAL.q2"};
    for (int i = 0; i < 3; ++i)
        AddSignal(ids[i], L"Camera " + std::to_wstring(i + 1));
    auto ip = MakeSignal(L"RT_SIGNAL.ip", L"IP stream");
    ip->output = 3;
    const std::string url = sim.Url();
    // Widens byte by byte without decoding, which is right only because the URL is plain ASCII.
    ip->extra[L"url"] = std::wstring(url.begin(), url.end());
    {
        // The record is appended under the agent's own lock, since the list can be read from
        // another thread.
        std::lock_guard<std::mutex> g(signalAgent->lock);
        signalAgent->records.push_back(ip);
    }
    // Each window lies inside its own 1920 x 1080 quarter of the wall: the second column starts at
    // 1920 + 100 = 2020 and ends at 3720, the second row starts at 1080 + 100 = 1180 and ends at
    // 2080. No window covers another, so the colour checks below each read one picture.
    windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 100, 100, 1700, 900, ids[0]),
                                 MakeWindow(2, WT_DSP, 2020, 100, 1700, 900, ids[1]),
                                 MakeWindow(3, WT_DSP, 100, 1180, 1700, 900, ids[2]),
                                 MakeWindow(4, WT_DSP, 2020, 1180, 1700, 900, L"RT_SIGNAL.ip")};
    // The signal enumeration of the echo switch.
    std::wstring list;
    // The list names the three camera signals and leaves out the IP signal, whose picture comes
    // from the stream instead.
    for (const wchar_t *id : ids)
        list += L"<item type=\"RT_SIGNAL\" oid=\"" + std::wstring(id) + L"\"/>";
    Answer(fake::Reply(0, L"<record><item type=\"RT_SIGNAL\" detail=\"false\"><list>" + list + L"</list></item></record>"));
    char pattern[] = "/tmp/wallview-echoshot-XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern must be a writable array, and its final text
    // is the folder's name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the managers are given the folder. The port is the one the double really listens on,
    // so it cannot be a fixed number.
    std::ofstream(folder / "ServiceMgrConfig.xml") << "<?xml version=\"1.0\"?><result><config><item oid=\"PREVIEW_SRV_PORT\" value=\""
                                                    << port.Port() << "\"/></config></result>";
    CViewWallMgr &mgr = CViewWallMgr::GetInstance();
    mgr.SetDataFolderForTest(folder);
    WallViewTestHost host;
    host.resize(1000, 620);
    host.show();
    EXPLORER_HOST_INFO info;
    info.mainWnd = &host;
    mgr.Start(&info);
    mgr.Echo().SetConfigFolder(folder);
    mgr.OnMainWndCreate();
    ASSERT_TRUE(SpinUntil([&] { return host.TabCount() == 1; }));
    CTVKWall *canvas = mgr.Canvas(wall->oid);
    // The canvas is looked up once, after the tab exists. The predicate tests the pointer first,
    // so a missing canvas makes the wait fail instead of crashing the test.
    ASSERT_TRUE(SpinUntil([&] { return canvas && canvas->Windows().size() == 4 && canvas->isVisible(); }));

    int flag = 1;
    // The event comes from a thread other than the GUI thread. The immediate join keeps flag and
    // the captured locals valid for the whole call, but it also blocks this thread, so a handler
    // that waited here for the GUI thread would hang.
    std::thread([&] {
        MONITOR_EVENT e;
        e.event = &EVENT_ECHO_MODE_SWITCH;
        e.sender = &CORE_SENDER_GUID;
        e.in = &flag;
        e.inSize = sizeof flag;
        InvokeTVKEvent(&e);
    }).join();
    // The switch must be through before live video is turned on and pictures are sent.
    ASSERT_TRUE(mgr.Echo().WaitApplied(10000));
    canvas->FindWnd(4)->SetLiveVideo(true);
    // Every pass sends all three pictures again, so one that goes out too early or gets lost is
    // made up for by the next pass. The wait ends only when windows 1 to 3 hold an echo image and
    // window 4 holds a decoded video picture.
    ASSERT_TRUE(SpinUntil([&] {
        for (int i = 0; i < 3; ++i) {
            port.SendFrame(ids[i], PreviewPortDouble::Jpeg(480, 270, pvtest::kQuarterColours[static_cast<std::size_t>(i)]));
            port.Send(std::vector<std::uint8_t>(CEchoFrameCutter::kThreshold, 0));
        }
        // The predicate runs on the GUI thread, so it must turn the event loop itself for queued
        // pictures to reach the windows.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (std::uint32_t id = 1; id <= 3; ++id)
            if (!canvas->FindWnd(id)->EchoImage())
                return false;
        auto *video = canvas->FindWnd(4)->VideoWnd();
        return video && !video->Picture().isNull();
    }));
    // Ten more short turns of the event loop let pending layout and updates finish before the
    // grab.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    const QImage shot = host.grab().toImage();
    const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/wall_view_echo.png"));
    // Window ids start at 1 and colours at 0, so window i + 1 must show colour i at its centre.
    // mapTo gives host coordinates, which equal pixel positions in the shot at a device pixel
    // ratio of 1.
    for (int i = 0; i < 3; ++i) {
        CTVKWnd *w = canvas->FindWnd(static_cast<std::uint32_t>(i + 1));
        const QRect g(w->mapTo(&host, QPoint(0, 0)), w->size());
        EXPECT_TRUE(Near(shot.pixelColor(g.center()), pvtest::kQuarterColours[static_cast<std::size_t>(i)])) << i;
    }
    CTVKWnd *live = canvas->FindWnd(4);
    // Three pixels in from the left and below the title bar is inside the picture's top left
    // corner, clear of the frame's edge.
    const QPoint corner = live->mapTo(&host, QPoint(3, live->TitleHeight() + 3));
    // The tile colour is handed on in its own channel order, the blue, green, red order Near
    // reads.
    const cv::Vec3b tile = pvtest::RtspEchoSimulator::TileColour(0);
    EXPECT_TRUE(Near(shot.pixelColor(corner), cv::Scalar(tile[0], tile[1], tile[2]))) << "the stream's first tile";
    // The manager stops before the decoders are freed, and the folder goes last, when nothing
    // started here should still need it.
    mgr.Stop();
    livevideo::CDecMgr::Instance().FreeAll();
    fs::remove_all(folder);
}

} // namespace
