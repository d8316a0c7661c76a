// The echo pictures' other readers end to end, in the echo fixture (the
// real master, the real preview service with the echo-card simulator, the
// wall view in the test host with a window of the demo signal): a widget
// bound to the signal as the signal pane binds its preview, a stream address
// handed with a player, a hidden canvas, a window that plays its signal's
// stream.
#include "EchoE2EFixture.h"

#include "rtsp_echo_sim.h"

#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/SUIButton.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

using namespace echoe2e;

namespace {

// Every call the raise posted to the GUI thread has run once a call posted
// after it has.
bool PostedCallsRan()
{
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    return EchoSpin([&] { return ran; });
}

void BindPreview(QWidget *widget, std::map<std::wstring, std::wstring> params,
                 std::shared_ptr<livevideo::CSdlPlayer> *player = nullptr)
{
    SIGNAL_PREVIEW_INFO info;
    info.widget = widget;
    info.params = std::move(params);
    walltest::RaiseFromOtherThread(EVENT_SIGNAL_PREVIEW_WINDOW, &info, sizeof info, player);
}

std::wstring Wide(const std::string &s) { return std::wstring(s.begin(), s.end()); }

class EchoReadersE2E : public EchoE2E {
protected:
    bool ConfigBesideProgram() const override { return false; }
    void TearDown() override
    {
        livevideo::CDecMgr::Instance().FreeAll();
        rtsp.Stop();
        EchoE2E::TearDown();
    }
    void StartEcho()
    {
        ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview));
        EchoSwitchTo(1);
        ASSERT_TRUE(mgr().Echo().WaitApplied(15000));
        ASSERT_EQ(mgr().Echo().Client()->State(), CSignalEchoClient::kConnected);
    }
    // Waits until the canvas has been handed `batches` more batches of
    // pictures than it had.
    bool MoreBatches(int batches)
    {
        const int before = canvas()->Deliveries(WM_ECHO_IMAGE);
        return EchoSpin([&] { return canvas()->Deliveries(WM_ECHO_IMAGE) >= before + batches; }, 30000);
    }

    pvtest::RtspEchoSimulator rtsp;
};

TEST_F(EchoReadersE2E, AWidgetBoundToTheSignalShowsItsPicturesAndIsDroppedWithTheWidget)
{
    if (OuterRun())
        return;
    ASSERT_TRUE(rtsp.Start(640, 360));
    auto widget = std::make_unique<QWidget>();
    widget->resize(160, 90);
    widget->show();
    auto player = std::make_shared<livevideo::CSdlPlayer>();
    // "oid" and "url" together: the signal's echo, not the stream.
    BindPreview(widget.get(), {{L"oid", e2e::kE2eSignal}, {L"url", Wide(rtsp.Url())}}, &player);
    ASSERT_TRUE(EchoSpin([&] { return mgr().PreviewWindows()->Count() == 1; }));

    ASSERT_NO_FATAL_FAILURE(StartEcho());
    ASSERT_TRUE(EchoSpin(
        [&] {
            return mgr().PreviewWindows()->HasPicture(widget.get()) &&
                   NearBgr(widget->grab().toImage().pixelColor(80, 45), pvtest::kQuarterColours[0]);
        },
        30000))
        << "the widget paints the card's top-left quarter, the demo signal's";
    EXPECT_FALSE(player->Playing());
    EXPECT_EQ(rtsp.Accepted(), 0) << "the address beside the signal is not opened";

    widget.reset();
    EXPECT_EQ(mgr().PreviewWindows()->Count(), 0u) << "a destroyed widget's entry is dropped";
    // Pictures keep coming; none is drawn into the gone widget (ASan would
    // tell) and no entry comes back.
    const auto posted = mgr().EchoBatchesPosted();
    ASSERT_TRUE(EchoSpin([&] { return mgr().EchoBatchesPosted() >= posted + 3; }, 30000));
    ASSERT_TRUE(PostedCallsRan());
    EXPECT_EQ(mgr().PreviewWindows()->Count(), 0u);
}

TEST_F(EchoReadersE2E, AStreamAddressAloneWhileEchoIsOffPlaysNothing)
{
    if (OuterRun())
        return;
    ASSERT_TRUE(rtsp.Start(640, 360));
    livevideo::CVideoWnd video;
    video.resize(160, 90);
    video.show();
    auto player = std::make_shared<livevideo::CSdlPlayer>();

    EchoSwitchTo(0);
    ASSERT_TRUE(mgr().Echo().WaitApplied(15000));
    BindPreview(&video, {{L"url", Wide(rtsp.Url())}}, &player);
    ASSERT_TRUE(PostedCallsRan());
    EXPECT_FALSE(player->Playing());
    EXPECT_EQ(player->Decoder(), nullptr);
    EXPECT_EQ(rtsp.Accepted(), 0) << "no RTSP session while echo is off";
    EXPECT_EQ(mgr().PreviewWindows()->Count(), 0u) << "an address binds no echo";

    // The same address with echo on is played: the address itself works.
    ASSERT_NO_FATAL_FAILURE(StartEcho());
    BindPreview(&video, {{L"url", Wide(rtsp.Url())}}, &player);
    ASSERT_TRUE(EchoSpin([&] { return player->Playing() && !video.Picture().isNull(); }, 30000));
    EXPECT_EQ(rtsp.Accepted(), 1);
    EXPECT_EQ(mgr().PreviewWindows()->Count(), 0u);
    player->Stop();
}

TEST_F(EchoReadersE2E, AHiddenCanvasIgnoresEchoPicturesUntilShownAgain)
{
    if (OuterRun())
        return;
    canvas()->hide();
    ASSERT_NO_FATAL_FAILURE(StartEcho());
    ASSERT_TRUE(MoreBatches(3)) << "the demo signal's pictures reach the hidden canvas";
    EXPECT_GT(mgr().Echo().Client()->StoredPictures(), 0u);
    EXPECT_EQ(wnd()->EchoImage(), nullptr);
    EXPECT_EQ(canvas()->EchoRepaints(), 0u);

    canvas()->show();
    ASSERT_TRUE(EchoSpin([&] { return ShowsTopLeftColour(); }, 30000)) << "shown again, the next pictures show";
}

TEST_F(EchoReadersE2E, AWindowWithLiveVideoOnKeepsItsVideoWhileEchoPicturesArrive)
{
    if (OuterRun())
        return;
    ASSERT_TRUE(rtsp.Start(640, 360));
    ASSERT_NO_FATAL_FAILURE(StartEcho());
    ASSERT_TRUE(EchoSpin([&] { return ShowsTopLeftColour(); }, 30000));
    ASSERT_EQ(wnd()->LiveVideoButton(), nullptr) << "not an IP video yet";

    // The master turns the demo signal into an IP video naming the stream:
    // the window learns it from the push and offers the switch at once.
    auto signal = demo::SignalRecord(e2e::kE2eSignal);
    signal->output = 3;
    signal->extra[L"url"] = Wide(rtsp.Url());
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    const int modified = canvas()->Deliveries(WM_SIGNALS_MODIFIED);
    ASSERT_EQ(ModifyResourceSTLEx(&signalType, {signal}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(EchoSpin([&] { return canvas()->Deliveries(WM_SIGNALS_MODIFIED) > modified; }))
        << "the canvas hears of the changed signal";
    ASSERT_TRUE(EchoSpin([&] { return wnd()->LiveVideoButton() && wnd()->LiveVideoButton()->isVisible(); }))
        << "the window shows the live-video switch without a resize";

    // Ticked: the stream plays over the echo picture.
    QTest::mouseClick(wnd()->LiveVideoButton(), Qt::LeftButton);
    ASSERT_TRUE(wnd()->LiveVideoOn());
    const auto tile = pvtest::RtspEchoSimulator::TileColour(0);
    const cv::Scalar tileBgr(tile[0], tile[1], tile[2]);
    auto showsStream = [&] {
        CTVKWnd *w = wnd();
        if (!w->VideoWnd() || w->VideoWnd()->Picture().isNull())
            return false;
        return NearBgr(w->grab().toImage().pixelColor(w->width() / 8, w->height() / 8), tileBgr, 40);
    };
    ASSERT_TRUE(EchoSpin(showsStream, 30000)) << "the stream's first tile in the window's top-left part";
    EXPECT_EQ(rtsp.Accepted(), 1);

    // Echo pictures keep coming: the window keeps its video, still playing.
    const int paints = wnd()->VideoWnd()->Paints();
    ASSERT_TRUE(MoreBatches(5));
    ASSERT_TRUE(PostedCallsRan());
    EXPECT_TRUE(wnd()->LiveVideoOn());
    ASSERT_NE(wnd()->Player(), nullptr);
    EXPECT_TRUE(wnd()->Player()->Playing());
    EXPECT_TRUE(wnd()->VideoWnd()->isVisible());
    EXPECT_TRUE(EchoSpin([&] { return wnd()->VideoWnd()->Paints() > paints + 10; }, 30000));
    EXPECT_TRUE(showsStream());
    EXPECT_EQ(livevideo::CDecMgr::Instance().Count(), 1u);
}

} // namespace
