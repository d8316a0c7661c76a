// The live-video switch of wall windows against the RTSP echo simulator on
// 127.0.0.1: a canvas of the test host with two windows of one IP-video
// signal whose "url" names the simulator's stream.
#include "WallTestSupport.h"

#include "../WallMessages.h"
#include "../echo/EchoWorker.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_LiveVideo/LiveVideo.h>
#include <QCL_SoftwareUI/SUIButton.h>

#include "rtsp_echo_sim.h"

#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

using namespace walltest;
using namespace wallview;

namespace {

// Fixture around one 1 x 2 wall: windows 1 and 2 show the camera signal that plays from the
// simulator, window 3 the plain signal. The tests switch live video through the button or
// SetLiveVideo and then poll, since decoding and painting happen after the call returns.
class LiveVideoWnd : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
        // The simulator has to run before the signal is built, because the record stores the
        // address that Url() answers. A failed start ends SetUp here and the test body is not run.
        ASSERT_TRUE(sim.Start(1920, 1080));
        auto s = MakeSignal(L"RT_SIGNAL.cam", L"camera");
        s->output = 3;
        const std::string url = sim.Url();
        s->extra[L"url"] = std::wstring(url.begin(), url.end());
        {
            std::lock_guard<std::mutex> g(signalAgent->lock);
            signalAgent->records.push_back(s);
        }
        AddSignal(L"RT_SIGNAL.dvi", L"plain");
        wall = MakeWall(L"RT_WALL.live", L"Live", 1, 2);
        // The list is filled before MakeCanvas, so the tests can call FindWnd at once. Coordinates
        // are wall pixels with units of 1920 x 1080: window 2 starts at x 1920, in the second
        // unit, and window 3 covers the upper left quarter of the first.
        windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.cam"),
                                     MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080, L"RT_SIGNAL.cam"),
                                     MakeWindow(3, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.dvi")};
        canvas = MakeCanvas(wall, {960, 300});
    }
    void TearDown() override
    {
        // Order matters: the canvas with its players goes before the decoders they draw from, the
        // decoders before the stream they read, and the base fixture last.
        canvas.reset();
        livevideo::CDecMgr::Instance().FreeAll();
        sim.Stop();
        WallFixture::TearDown();
    }
    bool Painted(CTVKWnd *w)
    {
        // The video child may not exist yet, so it is tested before its picture. Visibility counts
        // too: a hidden child that still holds an old picture is not painted.
        return w->VideoWnd() && !w->VideoWnd()->Picture().isNull() && w->VideoWnd()->isVisible();
    }
    // The store's record of the signal replaced, as a change the master
    // pushes replaces it, and the canvas told.
    void ChangeSignal(const std::shared_ptr<SIGNAL_RESOURCE> &record)
    {
        // The store changes first, so anything looked up while the message is handled already
        // finds the new record.
        PushResource(MESSAGE_MODIFY_RESOURCE, EVENT_RESOURCE_MODIFIED, record);
        auto batch = std::make_shared<const std::vector<TVK_RESOURCE_PTR>>(std::vector<TVK_RESOURCE_PTR>{record});
        // The count is read before posting and compared with one more, which lets a test call this
        // helper several times. A failed ASSERT leaves just the helper, hence the callers'
        // ASSERT_NO_FATAL_FAILURE.
        const int before = canvas->Deliveries(WM_SIGNALS_MODIFIED);
        PostOwned(canvas.get(), WM_SIGNALS_MODIFIED, std::make_unique<SignalBatch>(batch));
        ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_SIGNALS_MODIFIED) == before + 1; }));
    }
    static bool NearTile(const QColor &c)
    {
        // OpenCV keeps colours as blue, green, red, so t[2] is compared with red and t[0] with
        // blue. The margin of 40 per channel absorbs what lossy video and scaling change: for a
        // tile red of 200, values from 161 to 239 pass.
        const cv::Vec3b t = pvtest::RtspEchoSimulator::TileColour(0);
        return std::abs(c.red() - t[2]) < 40 && std::abs(c.green() - t[1]) < 40 && std::abs(c.blue() - t[0]) < 40;
    }

    pvtest::RtspEchoSimulator sim;
    std::shared_ptr<WALL_RESOURCE> wall;
    std::unique_ptr<CTVKWall> canvas;
};

TEST_F(LiveVideoWnd, TickingTheButtonPlaysTheStreamAndTwoWindowsShareOneDecoder)
{
    CTVKWnd *one = canvas->FindWnd(1), *two = canvas->FindWnd(2), *plain = canvas->FindWnd(3);
    ASSERT_TRUE(one && two && plain);
    ASSERT_NE(one->LiveVideoButton(), nullptr) << "an IP-video window has its button";
    EXPECT_EQ(one->LiveVideoButton()->text(), QStringLiteral("Original")) << "in the interface's language";
    // The button must be at least as wide as its caption, or the text would be cut off.
    EXPECT_GE(one->LiveVideoButton()->width(),
              one->LiveVideoButton()->fontMetrics().horizontalAdvance(QStringLiteral("Original")));
    EXPECT_EQ(plain->LiveVideoButton(), nullptr);
    plain->SetLiveVideo(true);
    EXPECT_FALSE(plain->LiveVideoOn()) << "other signals ignore the switch";

    QTest::mouseClick(one->LiveVideoButton(), Qt::LeftButton);
    EXPECT_TRUE(one->LiveVideoOn());
    EXPECT_TRUE(one->LiveVideoButton()->GetCheck());
    ASSERT_TRUE(SpinUntil([&] { return Painted(one); }));
    // Painted tells that some picture is shown, not which one, so the colour is polled as well.
    // The sample lies 4 pixels in from the left and 4 below the caption band, inside the first
    // tile.
    ASSERT_TRUE(SpinUntil([&] {
        const QImage shown = one->grab().toImage();
        return NearTile(shown.pixelColor(4, one->TitleHeight() + 4));
    })) << "the stream's first tile in the window's top-left corner";
    two->SetLiveVideo(true);
    // The counts below mean something once window two has painted: before that, a second decoder
    // or session could still be on its way.
    ASSERT_TRUE(SpinUntil([&] { return Painted(two); }));
    EXPECT_EQ(livevideo::CDecMgr::Instance().Count(), 1u);
    EXPECT_EQ(sim.Accepted(), 1) << "one RTSP session for both windows";

    // A window with live video keeps it when an echo picture arrives.
    auto batch = std::make_shared<EchoPictures>();
    (*batch)[L"RT_SIGNAL.cam"] = std::make_shared<cv::Mat>(90, 160, CV_8UC3, cv::Scalar(0, 0, 255));
    PostOwned(canvas.get(), WM_ECHO_IMAGE, std::make_unique<EchoBatch>(batch));
    ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_ECHO_IMAGE) == 1; }));
    EXPECT_EQ(one->EchoImage(), nullptr);

    // Unticking stops the player synchronously; nothing paints afterwards.
    QTest::mouseClick(one->LiveVideoButton(), Qt::LeftButton);
    EXPECT_FALSE(one->LiveVideoOn());
    EXPECT_EQ(one->Player(), nullptr);
    EXPECT_FALSE(one->VideoWnd()->isVisible());
    const int paints = one->VideoWnd()->Paints();
    // Window two still plays from the shared decoder, so its paints give window one the time in
    // which a stray frame would show. The unchanged paint count afterwards is the actual check.
    SpinUntil([&] { return two->VideoWnd()->Paints() > 20; });
    EXPECT_EQ(one->VideoWnd()->Paints(), paints);

    // The player switch off reaches every window.
    PostPlain(canvas.get(), WM_USE_PLAYER, 0);
    ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_USE_PLAYER) == 1; }));
    EXPECT_FALSE(two->LiveVideoOn());
    EXPECT_EQ(two->Player(), nullptr);
}

// The live-video switch's caption ("Original") on windows of each type: its
// text reads against what lies right under it (a contrast of at least 4.5 :
// 1), on the caption bar of an inactive and of the active window, and over
// a light echo picture.
namespace {
// Relative luminance from 0 (black) to 1 (white): the sRGB channels are made linear first, then
// weighted by how bright the eye sees them. A channel of 10 is 0.0392 and takes the straight part
// of the curve, 11 already takes the power.
double Luminance(const QColor &c)
{
    auto channel = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
// The ratio does not depend on the order of the colours: 1 for equal ones, 1.05 / 0.05 = 21 for
// black on white. The added 0.05 also keeps black from dividing by zero.
double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

TEST_F(LiveVideoWnd, TheSwitchsCaptionReadsOnEveryWindowType)
{
    auto typed = MakeWall(L"RT_WALL.types", L"Types", 2, 2);
    const int types[] = {WT_DSP, WT_DNP, WT_DVP, WT_LNP};
    std::list<std::shared_ptr<TVK_WINDOW>> list;
    // One window per unit of the 2 x 2 wall, with i % 2 as column and i / 2 as row: i = 3 gives
    // window 23 at 1920, 1080.
    for (int i = 0; i < 4; ++i)
        list.push_back(MakeWindow(20 + i, types[i], (i % 2) * 1920, (i / 2) * 1080, 1920, 1080, L"RT_SIGNAL.cam"));
    windows.byWall[typed->oid] = list;
    auto view = MakeCanvas(typed, {960, 600});
    // An ASSERT in this lambda ends the lambda, not the test, so the loops go on with the next
    // window.
    auto check = [&](CTVKWnd *w, const char *where) {
        CSUIButton *button = w->LiveVideoButton();
        ASSERT_NE(button, nullptr) << where;
        ASSERT_TRUE(button->isVisible()) << where;
        // The grab paints the window together with its button, so LastPaint is read after it. The
        // button's rectangle indexes the shot directly, both being in the window's coordinates.
        const QImage shot = w->grab().toImage();
        const QRect r = button->geometry();
        const std::uint32_t ref = button->LastPaint().textColorRef; // 0x00BBGGRR
        const QColor text(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
        // Beside the caption's end, inside the switch: what the text lies on.
        const QColor under = shot.pixelColor(r.right() - 2, r.center().y());
        EXPECT_GE(Contrast(text, under), 4.5) << where << ", window type " << w->Record().type << ": text "
                                              << text.name().toStdString() << " on " << under.name().toStdString();
        // And the caption is drawn at all: pixels of the text's colour.
        int inked = 0;
        // The scan starts one button height in from the left, which keeps whatever stands before
        // the caption from counting as text. The limit of 3.0 is below the 4.5 above, so partly
        // covered edge pixels may count too.
        for (int x = r.left() + r.height(); x < r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                inked += Contrast(shot.pixelColor(x, y), under) > 3.0 ? 1 : 0;
        EXPECT_GT(inked, 10) << where;
    };
    for (int i = 0; i < 4; ++i) {
        CTVKWnd *w = view->FindWnd(20 + static_cast<std::uint32_t>(i));
        ASSERT_NE(w, nullptr);
        check(w, "inactive");
        view->SetActiveWnd(w);
        check(w, "active");
    }
    auto batch = std::make_shared<EchoPictures>();
    (*batch)[L"RT_SIGNAL.cam"] = std::make_shared<cv::Mat>(90, 160, CV_8UC3, cv::Scalar(235, 235, 235));
    PostOwned(view.get(), WM_ECHO_IMAGE, std::make_unique<EchoBatch>(batch));
    ASSERT_TRUE(SpinUntil([&] { return view->Deliveries(WM_ECHO_IMAGE) == 1; }));
    // The loop above left window 23 active; without this the last check would mix the active and
    // the inactive look.
    view->SetActiveWnd(nullptr);
    for (int i = 0; i < 4; ++i) {
        CTVKWnd *w = view->FindWnd(20 + static_cast<std::uint32_t>(i));
        ASSERT_NE(w->EchoImage(), nullptr);
        check(w, "over a light picture");
    }
    view.reset();
}

TEST_F(LiveVideoWnd, ASignalTurnedIpVideoOffersTheSwitchAtOnceAndTurnedBackStopsItsVideo)
{
    CTVKWnd *plain = canvas->FindWnd(3);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->LiveVideoButton(), nullptr);
    // Kept to show later that the button came with the record and not with a new layout of the
    // window.
    const QSize size = plain->size();

    auto ip = MakeSignal(L"RT_SIGNAL.dvi", L"plain");
    ip->output = 3;
    const std::string url = sim.Url();
    ip->extra[L"url"] = std::wstring(url.begin(), url.end());
    ASSERT_NO_FATAL_FAILURE(ChangeSignal(ip));
    EXPECT_EQ(plain->size(), size) << "no resize came in between";
    ASSERT_NE(plain->LiveVideoButton(), nullptr);
    EXPECT_TRUE(plain->LiveVideoButton()->isVisible());
    QTest::mouseClick(plain->LiveVideoButton(), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return Painted(plain); }));

    // No longer an IP video: the switch goes and the video stops with it.
    ASSERT_NO_FATAL_FAILURE(ChangeSignal(MakeSignal(L"RT_SIGNAL.dvi", L"plain")));
    // The button object stays once it has been made and is just hidden, so from here on visibility
    // is tested and not a null pointer.
    EXPECT_FALSE(plain->LiveVideoButton()->isVisible());
    EXPECT_FALSE(plain->LiveVideoOn());
    EXPECT_FALSE(plain->LiveVideoButton()->GetCheck());
    EXPECT_EQ(plain->Player(), nullptr);
    EXPECT_FALSE(plain->VideoWnd()->isVisible());
    // The switch goes by the signal: an existing but hidden button does not let it on.
    plain->SetLiveVideo(true);
    EXPECT_FALSE(plain->LiveVideoOn());
}

TEST_F(LiveVideoWnd, AnIpVideoWithoutAnAddressShowsTheFailureAtOnce)
{
    // The camera template without its user: no address can be made.
    auto camera = MakeSignal(L"RT_SIGNAL.cam", L"camera");
    camera->output = 3;
    camera->extra = {{L"company", L"20001"}, {L"passwd", L"pw"}, {L"HostIp", L"127.0.0.1"}, {L"Port", L"554"}};
    ASSERT_NO_FATAL_FAILURE(ChangeSignal(camera));
    CTVKWnd *one = canvas->FindWnd(1);
    ASSERT_NE(one->LiveVideoButton(), nullptr);
    // The click leaves the switch on although nothing can play; the failure shows as text in the
    // video child.
    QTest::mouseClick(one->LiveVideoButton(), Qt::LeftButton);
    EXPECT_TRUE(one->LiveVideoOn());
    ASSERT_TRUE(SpinUntil([&] { return one->VideoWnd() && one->VideoWnd()->StripText() == QStringLiteral("Decoding failed"); }))
        << "the failure in the user's language (English here)";
    EXPECT_EQ(one->Player(), nullptr);
    EXPECT_EQ(livevideo::CDecMgr::Instance().Count(), 0u);
    // No session was opened, so the failure came from the missing address and not from a refused
    // connection.
    EXPECT_EQ(sim.Accepted(), 0);
}

} // namespace
