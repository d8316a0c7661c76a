// Live video: the stream address and the pacing step in tables; the decoder
// map, the decoder and the player against the RTSP echo simulator on
// 127.0.0.1; the video widget under the offscreen platform.
#include <QCL_LiveVideo/LiveVideo.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "rtsp_echo_sim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace livevideo;

namespace {

QApplication &App()
{
    static int argc = 1;
    static char name[] = "QCL_LiveVideo_tests";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's own statics are gone by the time a static
    // application would be.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

bool Spin(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

SIGNAL_RESOURCE Camera(std::map<std::wstring, std::wstring> extra, int output = 3)
{
    SIGNAL_RESOURCE s;
    s.type = RT_SIGNAL;
    s.output = output;
    for (auto &[k, v] : extra)
        s.extra[k] = v;
    return s;
}

TEST(StreamUrl, Table)
{
    const std::wstring mask = L"******";
    ASSERT_TRUE(IsSecretMask(mask)) << "the master's mask";
    struct Case {
        const char *name;
        SIGNAL_RESOURCE signal;
        std::wstring url;
    };
    const std::vector<Case> cases = {
        {"20002 fills the second template in the order user, password, host, port",
         Camera({{L"company", L"20002"}, {L"username", L"admin"}, {L"passwd", L"pw"}, {L"HostIp", L"10.0.0.5"},
                 {L"Port", L"554"}}),
         L"rtsp://admin:pw@10.0.0.5:554/cam/realmonitor?channel=1&subtype=1"},
        {"20001 and \"password\" when \"passwd\" is empty",
         Camera({{L"company", L"20001"}, {L"username", L"u"}, {L"password", L"p"}, {L"HostIp", L"10.0.0.6"},
                 {L"Port", L"8554"}}),
         L"rtsp://u:p@10.0.0.6:8554/h264/ch1/sub/av_stream"},
        {"20003", Camera({{L"company", L"20003"}, {L"username", L"u"}, {L"passwd", L"p"}, {L"HostIp", L"h"}, {L"Port", L"1"}}),
         L"rtsp://u:p@h:1/media/video2"},
        {"a missing user gives an empty address",
         Camera({{L"company", L"20002"}, {L"passwd", L"pw"}, {L"HostIp", L"10.0.0.5"}, {L"Port", L"554"}}), L""},
        {"\"@\", \":\" and \"/\" of a password are percent-encoded",
         Camera({{L"company", L"20002"}, {L"username", L"a:b"}, {L"passwd", L"p@s:s/w"}, {L"HostIp", L"10.0.0.5"},
                 {L"Port", L"554"}}),
         L"rtsp://a%3Ab:p%40s%3As%2Fw@10.0.0.5:554/cam/realmonitor?channel=1&subtype=1"},
        {"a masked password gives the address without user and password",
         Camera({{L"company", L"20002"}, {L"username", L"admin"}, {L"passwd", mask}, {L"HostIp", L"10.0.0.5"},
                 {L"Port", L"554"}}),
         L"rtsp://10.0.0.5:554/cam/realmonitor?channel=1&subtype=1"},
        {"the custom \"url\" form", Camera({{L"url", L"rtsp://127.0.0.1:8554/echovideo"}}),
         L"rtsp://127.0.0.1:8554/echovideo"},
        {"an unknown company uses \"url\" too", Camera({{L"company", L"1"}, {L"url", L"RTSP://h/x"}}), L"RTSP://h/x"},
        {"an address of another scheme is refused", Camera({{L"url", L"file:///etc/passwd"}}), L""},
        {"\"concat:\" is refused", Camera({{L"url", L"concat:/etc/passwd|/etc/shadow"}}), L""},
        {"a signal that is no IP video has no address", Camera({{L"url", L"rtsp://h/x"}}, 7), L""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BuildStreamUrl(c.signal), c.url) << c.name;
}

TEST(LagStep, RisesByThreeToThirtyEightThenFallsByOne)
{
    int step = 20;
    bool rising = true;
    std::vector<int> got;
    for (int i = 0; i < 27; ++i)
        got.push_back(NextLagStep(step, rising));
    const std::vector<int> expected = {20, 23, 26, 29, 32, 35, 38, 37, 36, 35, 34, 33, 32, 31,
                                       30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 23, 26};
    EXPECT_EQ(got, expected);
}

class LiveVideo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    void SetUp() override { ASSERT_TRUE(sim.Start(1920, 1080)); }
    void TearDown() override
    {
        CDecMgr::Instance().FreeAll();
        sim.Stop();
    }
    std::wstring Url() const
    {
        const std::string url = sim.Url();
        return std::wstring(url.begin(), url.end());
    }
    static bool Near(QColor c, cv::Vec3b bgr, int tolerance = 40)
    {
        return std::abs(c.red() - bgr[2]) <= tolerance && std::abs(c.green() - bgr[1]) <= tolerance &&
               std::abs(c.blue() - bgr[0]) <= tolerance;
    }
    pvtest::RtspEchoSimulator sim;
};

TEST_F(LiveVideo, TwoPlayersOfOneAddressShareOneSessionAndPaintTheStream)
{
    CVideoWnd one, two;
    one.resize(480, 270);
    two.resize(480, 270);
    one.show();
    two.show();
    auto a = std::make_shared<CSdlPlayer>();
    auto b = std::make_shared<CSdlPlayer>();
    a->Play(&one, nullptr, Url());
    ASSERT_TRUE(Spin([&] { return CDecMgr::Instance().Count() == 1; }));
    b->Play(&two, nullptr, Url());
    ASSERT_TRUE(Spin([&] { return !one.Picture().isNull() && !two.Picture().isNull(); }));
    EXPECT_EQ(a->Decoder(), b->Decoder());
    EXPECT_EQ(CDecMgr::Instance().Count(), 1u);
    EXPECT_EQ(sim.Accepted(), 1) << "one RTSP session";
    // The first tile's colour at its centre (picture and widget).
    const QImage picture = one.Picture();
    EXPECT_TRUE(Near(picture.pixelColor(120, 67), pvtest::RtspEchoSimulator::TileColour(0)));
    const QImage shown = one.grab().toImage();
    EXPECT_TRUE(Near(shown.pixelColor(30, 16), pvtest::RtspEchoSimulator::TileColour(0))) << "painted scaled";

    // Stopping is synchronous: nothing is painted afterwards.
    a->Stop();
    Spin([] { return false; }, 100);
    const int paints = one.Paints();
    Spin([] { return false; }, 300);
    EXPECT_EQ(one.Paints(), paints);
    EXPECT_FALSE(a->Playing());
    EXPECT_TRUE(b->Playing());
}

TEST_F(LiveVideo, FreeingEveryDecoderEndsThePlayersThatUseThem)
{
    CVideoWnd wnd;
    wnd.resize(320, 180);
    wnd.show();
    auto player = std::make_shared<CSdlPlayer>();
    player->Play(&wnd, nullptr, Url());
    ASSERT_TRUE(Spin([&] { return !wnd.Picture().isNull(); }));
    CDecMgr::Instance().FreeAll();
    EXPECT_EQ(CDecMgr::Instance().Count(), 0u);
    EXPECT_TRUE(player->Decoder()->Closed());
    ASSERT_TRUE(Spin([&] { return !player->Playing() || wnd.StripText() == QStringLiteral("Decoding failed"); }));
    ASSERT_TRUE(Spin([&] { return wnd.StripText() == QStringLiteral("Decoding failed"); })) << "the render loop ended";
    player->Stop();
}

TEST_F(LiveVideo, TheQueueKeepsAtMostTwentyFivePictures)
{
    auto d = std::make_shared<CVideoDec>();
    d->Open(Url());
    ASSERT_TRUE(Spin([&] { return d->Converted() > 40; }));
    EXPECT_EQ(d->QueuedFrames(), CVideoDec::kMaxQueued);
    EXPECT_LE(d->MostQueued(), CVideoDec::kMaxQueued);
    d->Close();
}

TEST_F(LiveVideo, ARefusedAddressFailsWithoutAnEntryAndALaterOpenWorks)
{
    sim.SetRefuse(true);
    CVideoWnd wnd;
    wnd.resize(320, 180);
    wnd.show();
    auto player = std::make_shared<CSdlPlayer>();
    player->Play(&wnd, nullptr, Url());
    ASSERT_TRUE(Spin([&] { return player->Decoder()->State() == -1; }));
    EXPECT_EQ(CDecMgr::Instance().Count(), 0u);
    ASSERT_TRUE(Spin([&] { return wnd.StripText() == QStringLiteral("Decoding failed"); }));
    player->Stop();

    sim.SetRefuse(false);
    player->Play(&wnd, nullptr, Url());
    ASSERT_TRUE(Spin([&] { return !wnd.Picture().isNull(); }));
    EXPECT_EQ(CDecMgr::Instance().Count(), 1u);
    player->Stop();
}

TEST_F(LiveVideo, AnEndedStreamGivesStateNineAndLeavesTheMap)
{
    auto d = std::make_shared<CVideoDec>();
    d->Open(Url());
    ASSERT_TRUE(Spin([&] { return d->Converted() > 0; }));
    ASSERT_EQ(CDecMgr::Instance().FindDecoder(Url()), d);
    sim.EndStream();
    ASSERT_TRUE(Spin([&] { return d->State() == 9; }));
    ASSERT_TRUE(Spin([&] { return CDecMgr::Instance().Count() == 0; }));
}

TEST(VideoWnd, TheLoadingStripShowsAtMostOneHundredDots)
{
    App();
    CVideoWnd wnd;
    wnd.OnPlayerNotice(2, 3);
    EXPECT_EQ(wnd.StripText(), "loading...");
    wnd.OnPlayerNotice(2, 100);
    EXPECT_EQ(wnd.StripText(), "loading" + QString(100, '.'));
    wnd.OnPlayerNotice(2, 101);
    EXPECT_EQ(wnd.StripText(), "loading" + QString(100, '.')) << "beyond 100 the strip stays";
    wnd.OnPlayerNotice(0, 0);
    EXPECT_TRUE(wnd.StripText().isEmpty());
}

TEST(VideoWnd, ADecodedPictureLargerThanTheWidgetShowsThePixelsThePainterWouldScaleTo)
{
    App();
    const struct {
        QSize picture, widget;
    } cases[] = {
        {{1920, 1080}, {480, 270}}, // a quarter, as a wall window shows a full-HD stream
        {{640, 500}, {500, 300}},   // ratios that are no whole numbers (1.28, 1.67)
        {{7, 5}, {3, 2}},
        {{1920, 1080}, {1919, 1079}}, // one pixel smaller
        {{100, 100}, {100, 40}},      // as wide as the widget: the painter scales it itself
    };
    for (const auto &c : cases) {
        QImage picture(c.picture, QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, ((x >> 8) << 4 | (y >> 8)) & 0xFF));
        CVideoWnd wnd;
        wnd.resize(c.widget);
        wnd.SetPicture(picture);
        const QImage shown = wnd.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The painter's own scaling, over a colour the picture does not
        // hold: where its rounding steps past the picture's last row or
        // column it paints nothing there. It rounds again at the start of
        // each band it hands to a thread, so the pixel it picks may be the
        // next one over; every colour names the picture pixel it came from.
        constexpr QRgb kUnpainted = 0xFFFF00FF;
        QImage expected(c.widget, QImage::Format_RGB32);
        expected.fill(kUnpainted);
        {
            QPainter p(&expected);
            p.drawImage(expected.rect(), picture);
        }
        ASSERT_EQ(shown.size(), expected.size());
        const auto source = [](QRgb v) {
            return QPoint(((qBlue(v) >> 4) << 8) | qRed(v), ((qBlue(v) & 0xF) << 8) | qGreen(v));
        };
        int same = 0, near = 0, far = 0, unpainted = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                if (expected.pixel(x, y) == kUnpainted) {
                    ++unpainted;
                    continue;
                }
                const QPoint d = source(shown.pixel(x, y)) - source(expected.pixel(x, y));
                if (d.isNull())
                    ++same;
                else if (std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1)
                    ++near;
                else
                    ++far;
            }
        const std::string name = std::to_string(c.picture.width()) + "x" + std::to_string(c.picture.height()) + " in " +
                                 std::to_string(c.widget.width()) + "x" + std::to_string(c.widget.height());
        EXPECT_EQ(far, 0) << name;
        EXPECT_GE(same, 9 * (same + near) / 10) << name;
        EXPECT_LE(unpainted, c.widget.width() + c.widget.height()) << name << ": at most the last row and column";
    }
}

// A picture whose last byte ends its memory (a decoder's buffer may end
// there): the sampling reads four bytes at a time and must not read past the
// last pixel of the last row. The page after the picture is unreadable, so a
// read past it ends the test; what is shown is what the same picture in an
// ordinary buffer shows, its last pixel in the last corner.
TEST(VideoWnd, APictureEndingItsMemoryIsSampledWithoutReadingPastIt)
{
    App();
    constexpr int kW = 8, kH = 4, kStride = kW * 3; // rows without padding
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void *mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto *base = static_cast<uchar *>(mem);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    uchar *bytes = base + page - kStride * kH;
    for (int i = 0; i < kStride * kH; ++i)
        bytes[i] = static_cast<uchar>(i * 7 + 1);
    const uchar *last = bytes + kStride * kH - 3;
    const QRgb lastPixel = qRgb(last[0], last[1], last[2]);
    QImage shown, expected;
    {
        const QImage edge(bytes, kW, kH, kStride, QImage::Format_RGB888);
        CVideoWnd wnd, plain;
        for (CVideoWnd *w : {&wnd, &plain})
            w->resize(kW - 1, kH - 1); // the last column and row are among those sampled
        wnd.SetPicture(edge);
        plain.SetPicture(edge.copy());
        shown = wnd.grab().toImage().convertToFormat(QImage::Format_RGB32);
        expected = plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
        wnd.ClearPicture();
    }
    munmap(mem, 2 * page);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.pixel(kW - 2, kH - 2), lastPixel);
}

} // namespace
