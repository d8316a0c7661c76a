// The echo decoder against the simulated RTSP echo stream on 127.0.0.1: the
// processor's mosaic in its colours, the audio track listed first, the
// refused and not-found opens, the queue of 50 over a stream that ends, the
// end of a stream, a stop during a stalled read, corrupt packets and the
// smaller picture. And the simulator itself: what it answers and sends.
#include "QProDecode.h"
#include "QProEchoServer.h"
#include "rtsp_echo_sim.h"
#include "test_support.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace echo;
using pvtest::RtspEchoSimulator;
using Clock = std::chrono::steady_clock;

// Waits for the event (20 s at most, for a loaded machine).
bool Within(const std::function<bool()> &done, int seconds = 20) { return qsvtest::WaitUntil(done, seconds * 1000); }

bool Near(const cv::Vec3b &got, const cv::Vec3b &want, int tolerance = 12)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(got[c]) - int(want[c])) > tolerance)
            return false;
    return true;
}

// The colour at the middle of a region.
cv::Vec3b Middle(const cv::Mat &picture, const cv::Rect &r)
{
    return picture.at<cv::Vec3b>(r.y + r.height / 2, r.x + r.width / 2);
}

class QProRtspTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.path() / "log");
        LogHelper::GetInstance()->Initialize((dir.path() / "log").wstring(), false);
    }
    void TearDown() override
    {
        for (auto &d : decoders)
            d->StopDec();
        registry.RemoveDecoder(Address());
        // A decode thread holds its decoder until its very end (its last
        // log line included): the log is closed after that.
        EXPECT_TRUE(Within([&] {
            for (auto &d : decoders)
                if (d.use_count() > 1)
                    return false;
            return true;
        }));
        sim.Stop();
        LogHelper::GetInstance()->UnInitialize();
    }
    std::wstring Address() const { return shared::UTF8ToUTF16(sim.Url()); }
    std::shared_ptr<CQProDecode> Decoder()
    {
        decoders.push_back(std::make_shared<CQProDecode>());
        return decoders.back();
    }
    std::string Log()
    {
        std::ifstream in(dir.path() / "log" / "plexa_log.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The first picture decoded, or an empty one.
    static cv::Mat FirstPicture(CQProDecode &decoder)
    {
        cv::Mat picture;
        Within([&] {
            decoder.WaitFrame(200);
            picture = decoder.GetFrame();
            return !picture.empty();
        });
        return picture;
    }

    qsvtest::TempDir dir;
    RtspEchoSimulator sim;
    std::vector<std::shared_ptr<CQProDecode>> decoders;
    CQProDecodeMgr &registry = CQProDecodeMgr::GetInstance();
};

TEST_F(QProRtspTest, TheMosaicArrivesInItsColours)
{
    ASSERT_TRUE(sim.Start());
    auto decoder = Decoder();
    ASSERT_EQ(decoder->Open(Address()), 1);
    EXPECT_EQ(registry.Find(Address()), decoder);
    int width = 0, height = 0;
    decoder->GetSize(width, height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    const cv::Mat picture = FirstPicture(*decoder);
    ASSERT_EQ(picture.cols, 1920);
    ASSERT_EQ(picture.rows, 1080);
    for (int input : {0, 9, 12, 40, 63})
        EXPECT_TRUE(Near(Middle(picture, QProInputTile(input)), RtspEchoSimulator::TileColour(input))) << input;
    for (int decode = 0; decode < 4; ++decode)
        EXPECT_TRUE(Near(Middle(picture, QProCameraQuarter(3, decode)), RtspEchoSimulator::QuarterColour(3, decode)))
            << decode;
    // The session went the usual way, over the RTSP connection.
    const auto methods = sim.Methods();
    ASSERT_GE(methods.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(methods.begin(), methods.begin() + 4),
              (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "PLAY"}));
    EXPECT_EQ(sim.Playing(), 1);
}

// Opens that fail: -1, "Couldn't open input stream.", nothing left in the
// opening list or the registry, and the address opens once the fault is off.
TEST_F(QProRtspTest, FailedOpensLeaveNothingBehind)
{
    ASSERT_TRUE(sim.Start(320, 180));
    struct Case {
        const char *name;
        std::function<void(bool)> fault;
    } cases[] = {
        {"refused", [&](bool on) { sim.SetRefuse(on); }},
        {"not found on DESCRIBE", [&](bool on) { sim.SetDescribeNotFound(on); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.fault(true);
        auto decoder = Decoder();
        EXPECT_EQ(decoder->Open(Address()), -1);
        EXPECT_FALSE(registry.IsOpening(Address()));
        EXPECT_FALSE(registry.Find(Address()));
        EXPECT_NE(Log().find("Couldn't open input stream."), std::string::npos);
        c.fault(false);
        auto again = Decoder();
        EXPECT_EQ(again->Open(Address()), 1);
        EXPECT_FALSE(FirstPicture(*again).empty());
        again->StopDec();
        ASSERT_TRUE(Within([&] { return !again->IsRunning(); }));
        registry.RemoveDecoder(Address());
    }
}

TEST_F(QProRtspTest, AnAudioTrackListedFirstIsSkipped)
{
    sim.SetAudioFirst(true);
    ASSERT_TRUE(sim.Start(320, 180));
    auto decoder = Decoder();
    ASSERT_EQ(decoder->Open(Address()), 1);
    const cv::Mat picture = FirstPicture(*decoder);
    EXPECT_EQ(picture.cols, 320);
    EXPECT_EQ(picture.rows, 180);
    EXPECT_TRUE(Near(Middle(picture, QProInputTile(0)), RtspEchoSimulator::TileColour(0)));
}

// Sixty pictures, then the stream ends: the 50 newest are kept, the stop
// line is written, and the registry entry goes once.
TEST_F(QProRtspTest, TheQueueKeepsTheNewestFiftyOfAStreamThatEnds)
{
    sim.SetPictures(60, [](int i, int w, int h) { return cv::Mat(h, w, CV_8UC3, cv::Scalar(i * 4, 80, 160)); });
    sim.SetEndAfter(60);
    ASSERT_TRUE(sim.Start(160, 96));
    auto decoder = Decoder();
    ASSERT_EQ(decoder->Open(Address()), 1);
    ASSERT_TRUE(Within([&] { return decoder->Status() == -10; }, 30));
    ASSERT_TRUE(Within([&] { return !decoder->IsRunning() && !registry.Find(Address()); }));
    EXPECT_EQ(decoder->QueuedPictures(), CQProDecode::kMaxQueuedPictures);
    const cv::Mat first = decoder->GetFrame();
    ASSERT_FALSE(first.empty());
    EXPECT_NEAR(first.at<cv::Vec3b>(48, 80)[0], 40, 6) << "the 11th picture is the oldest left";
    ASSERT_TRUE(Within([&] { return Log().find("Stop decode video, video address is") != std::string::npos; }));
    const std::string log = Log();
    EXPECT_EQ(log.find("Stop decode video"), log.rfind("Stop decode video"));
}

TEST_F(QProRtspTest, TheEndOfTheStreamGivesMinusTen)
{
    ASSERT_TRUE(sim.Start(320, 180));
    auto decoder = Decoder();
    ASSERT_EQ(decoder->Open(Address()), 1);
    ASSERT_FALSE(FirstPicture(*decoder).empty());
    sim.EndStream();
    ASSERT_TRUE(Within([&] { return decoder->Status() == -10; }));
    ASSERT_TRUE(Within([&] { return !decoder->IsRunning(); }));
    EXPECT_TRUE(Within([&] { return !registry.Find(Address()); }));
}

// The stream stalls after its first pictures: the read blocks (for the 20-s
// socket time-out), and StopDec ends it within a second through the
// demuxer's interrupt.
TEST_F(QProRtspTest, StopDuringAStalledReadReturnsAtOnce)
{
    ASSERT_TRUE(sim.Start(320, 180));
    auto decoder = Decoder();
    ASSERT_EQ(decoder->Open(Address()), 1);
    ASSERT_FALSE(FirstPicture(*decoder).empty());
    sim.SetStall(true);
    const long sent = sim.PicturesSent();
    // What was sent before the stall is decoded first: once no picture has
    // come for a while, the decode thread waits in its read.
    do {
        while (!decoder->GetFrame().empty()) {
        }
    } while (decoder->WaitFrame(1000));
    EXPECT_LE(sim.PicturesSent(), sent + 1);
    EXPECT_EQ(decoder->Status(), 1);
    const auto start = Clock::now();
    decoder->StopDec();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(decoder->IsRunning());
    sim.SetStall(false);
}

TEST_F(QProRtspTest, CorruptPacketsAndASmallerPictureDoNoHarm)
{
    ASSERT_TRUE(sim.Start());
    auto decoder = Decoder();
    ASSERT_EQ(decoder->Open(Address()), 1);
    ASSERT_FALSE(FirstPicture(*decoder).empty());
    sim.SetCorrupt(true);
    const long sent = sim.PicturesSent();
    ASSERT_TRUE(Within([&] { return sim.PicturesSent() >= sent + 10 || decoder->Status() < 0; }));
    EXPECT_TRUE(decoder->Status() == 1 || decoder->Status() <= -10) << decoder->Status();
    decoder->StopDec();
    sim.SetCorrupt(false);

    // The processor shows a smaller echo: the next open decodes it at its size.
    ASSERT_TRUE(sim.SetSize(1280, 720));
    registry.RemoveDecoder(Address());
    auto smaller = Decoder();
    ASSERT_EQ(smaller->Open(Address()), 1);
    const cv::Mat picture = FirstPicture(*smaller);
    EXPECT_EQ(picture.cols, 1280);
    EXPECT_EQ(picture.rows, 720);
    EXPECT_TRUE(Near(Middle(picture, QProInputTile(9)), RtspEchoSimulator::TileColour(9)));
}

// The simulator's own answers: a path other than the echo video is not
// found, a UDP transport is refused, a PLAY before SETUP is out of place.
TEST(RtspEchoSimulator, AnswersWhatItDoesNotServe)
{
    RtspEchoSimulator sim;
    ASSERT_TRUE(sim.Start(160, 96));
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(sim.Port())});
    asio::streambuf in;
    auto ask = [&](const std::string &request) {
        asio::write(socket, asio::buffer(request));
        asio::read_until(socket, in, "\r\n\r\n");
        std::string line;
        std::istream stream(&in);
        std::getline(stream, line);
        std::string rest;
        while (std::getline(stream, rest) && rest != "\r") {
        }
        return line;
    };
    const std::string base = "rtsp://127.0.0.1:" + std::to_string(sim.Port());
    EXPECT_EQ(ask("DESCRIBE " + base + "/other RTSP/1.0\r\nCSeq: 1\r\n\r\n"), "RTSP/1.0 404 Not Found\r");
    EXPECT_EQ(ask("SETUP " + base + "/echovideo/trackID=1 RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP;unicast;"
                  "client_port=5000-5001\r\n\r\n"),
              "RTSP/1.0 461 Unsupported Transport\r");
    EXPECT_EQ(ask("PLAY " + base + "/echovideo RTSP/1.0\r\nCSeq: 3\r\n\r\n"),
              "RTSP/1.0 455 Method Not Valid in This State\r");
    EXPECT_EQ(ask("RECORD " + base + "/echovideo RTSP/1.0\r\nCSeq: 4\r\n\r\n"), "RTSP/1.0 405 Method Not Allowed\r");
    EXPECT_EQ(sim.PicturesSent(), 0);
}

} // namespace
