// The echo decoder and its registry against H.264 files written at test time
// (a stream that ends) and loopback addresses nobody serves (refused) or
// that accept and never answer (stalled): status, pictures and colours, the
// bounded queue, pause, the opening list, stopping a stalled open, and the
// registry entry of a newer decoder of the same address.
#include "QProDecode.h"
#include "QProEchoServer.h"
#include "echo_video_file.h"
#include "loopback_peer.h"
#include "test_support.h"

#include <QCL_CommonHelper/LogHelper.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace {

using namespace echo;
using Clock = std::chrono::steady_clock;

cv::Vec3b Colour(int input) { return {static_cast<uchar>(20 + input * 3), static_cast<uchar>(220 - input * 2), 100}; }

cv::Mat Tiles(int)
{
    cv::Mat picture(1080, 1920, CV_8UC3);
    for (int input = 0; input < 64; ++input) {
        const cv::Vec3b c = Colour(input);
        picture(QProInputTile(input)).setTo(cv::Scalar(c[0], c[1], c[2]));
    }
    return picture;
}

cv::Mat Small(int i) { return cv::Mat(90, 160, CV_8UC3, cv::Scalar(i * 4, 80, 160)); }

bool WaitFor(const std::function<bool()> &done)
{
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A loopback listener that accepts and never answers.
using SilentPeer = pvtest::LoopbackListener;

class QProDecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.path() / "log");
        LogHelper::GetInstance()->Initialize((dir.path() / "log").wstring(), false);
    }
    void TearDown() override
    {
        // A decoder still reading its file would outlive the test.
        registry.StopAll();
        LogHelper::GetInstance()->UnInitialize();
    }
    std::wstring File(const std::string &name, int pictures, const std::function<cv::Mat(int)> &picture,
                      bool audioFirst = false)
    {
        const auto path = dir.path() / name;
        EXPECT_TRUE(pvtest::WriteEchoVideo(path.string(), pictures, picture(0).cols, picture(0).rows, picture,
                                           audioFirst));
        return path.wstring();
    }
    std::string Log()
    {
        std::ifstream in(dir.path() / "log" / "plexa_log.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    qsvtest::TempDir dir;
    CQProDecodeMgr &registry = CQProDecodeMgr::GetInstance();
};

TEST_F(QProDecodeTest, PicturesInTheTilesColoursUntilTheStreamEnds)
{
    const std::wstring address = File("tiles.mkv", 6, Tiles);
    auto decoder = std::make_shared<CQProDecode>();
    EXPECT_EQ(decoder->Open(address), 1);
    EXPECT_EQ(registry.Find(address), decoder);
    int width = 0, height = 0;
    decoder->GetSize(width, height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    ASSERT_TRUE(decoder->WaitFrame(20000));
    const cv::Mat picture = decoder->GetFrame();
    ASSERT_EQ(picture.cols, 1920);
    ASSERT_EQ(picture.rows, 1080);
    for (int input : {0, 9, 63}) {
        const cv::Rect tile = QProInputTile(input);
        const cv::Vec3b got = picture.at<cv::Vec3b>(tile.y + tile.height / 2, tile.x + tile.width / 2);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], Colour(input)[c], 12) << input;
    }
    // The end: -10, the stop line, the entry gone.
    ASSERT_TRUE(WaitFor([&] { return decoder->Status() == -10 && !registry.Find(address); }));
    EXPECT_FALSE(decoder->IsRunning());
    ASSERT_TRUE(WaitFor([&] { return Log().find("Stop decode video, video address is") != std::string::npos; }));
    decoder->StopDec(); // harmless after the end
}

TEST_F(QProDecodeTest, OpenFailuresAndTheOpeningList)
{
    // An address being opened elsewhere: 0 at once, nothing registered.
    const std::wstring busy = File("busy.mkv", 2, Small);
    ASSERT_TRUE(registry.BeginOpen(busy));
    auto second = std::make_shared<CQProDecode>();
    EXPECT_EQ(second->Open(busy), 0);
    EXPECT_FALSE(registry.Find(busy));
    registry.EndOpen(busy);
    EXPECT_EQ(second->Open(busy), 1); // the list holds nothing stale
    EXPECT_TRUE(WaitFor([&] { return second->Status() == -10; }));

    // A refused address and a missing file: -1, logged, no stale entry.
    SilentPeer closed;
    const std::wstring refused = L"rtsp://127.0.0.1:" + std::to_wstring(closed.port) + L"/echovideo";
    ::close(closed.fd); // nobody listens now
    closed.fd = -1;
    auto decoder = std::make_shared<CQProDecode>();
    EXPECT_EQ(decoder->Open(refused), -1);
    EXPECT_FALSE(registry.IsOpening(refused));
    EXPECT_FALSE(registry.Find(refused));
    EXPECT_NE(Log().find("Couldn't open input stream."), std::string::npos);
    const std::wstring later = (dir.path() / "later.mkv").wstring();
    EXPECT_EQ(decoder->Open(later), -1);
    EXPECT_FALSE(registry.IsOpening(later));
    File("later.mkv", 2, Small);
    auto again = std::make_shared<CQProDecode>();
    EXPECT_EQ(again->Open(later), 1);
    EXPECT_EQ(again->Open(L""), 0);
}

TEST_F(QProDecodeTest, AnAudioTrackListedFirstIsSkipped)
{
    const std::wstring address = File("audio_first.mkv", 4, Small, true);
    auto decoder = std::make_shared<CQProDecode>();
    ASSERT_EQ(decoder->Open(address), 1);
    ASSERT_TRUE(decoder->WaitFrame(20000));
    const cv::Mat picture = decoder->GetFrame();
    EXPECT_EQ(picture.cols, 160);
    EXPECT_EQ(picture.rows, 90);
}

TEST_F(QProDecodeTest, TheQueueKeepsTheNewestFiftyAndAResumeEmptiesIt)
{
    const std::wstring address = File("sixty.mkv", 60, Small);
    auto decoder = std::make_shared<CQProDecode>();
    ASSERT_EQ(decoder->Open(address), 1);
    ASSERT_TRUE(WaitFor([&] { return decoder->Status() == -10; }));
    EXPECT_EQ(decoder->QueuedPictures(), CQProDecode::kMaxQueuedPictures);
    // The oldest went: the first picture left is the 11th (blue 40).
    const cv::Mat first = decoder->GetFrame();
    ASSERT_FALSE(first.empty());
    EXPECT_NEAR(first.at<cv::Vec3b>(45, 80)[0], 40, 6);
    decoder->SetPause(true);
    decoder->SetPause(false);
    EXPECT_EQ(decoder->QueuedPictures(), 0u);
    EXPECT_TRUE(decoder->GetFrame().empty());
}

// StopAll ends every registered decoder's thread before it returns, so no
// decode thread outlives the registry.
TEST_F(QProDecodeTest, StopAllEndsEveryRunningDecoder)
{
    const std::wstring address = File("held.mkv", 60, Small);
    auto decoder = std::make_shared<CQProDecode>();
    ASSERT_EQ(decoder->Open(address), 1);
    decoder->SetPause(true); // keeps the thread in its loop
    ASSERT_EQ(registry.Find(address), decoder);
    registry.StopAll();
    EXPECT_FALSE(registry.Find(address));
    EXPECT_FALSE(decoder->IsRunning());
    EXPECT_TRUE(decoder->GetFrame().empty());
}

// An open waiting on a peer that never answers: a second open of the same
// address meanwhile gives 0 at once and registers nothing; a stop ends the
// first at once, leaving neither an entry nor the address in the opening
// list.
TEST_F(QProDecodeTest, StopEndsAStalledOpenAtOnce)
{
    SilentPeer silent;
    const std::wstring address = L"rtsp://127.0.0.1:" + std::to_wstring(silent.port) + L"/echovideo";
    auto decoder = std::make_shared<CQProDecode>();
    auto opening = std::async(std::launch::async, [&] { return decoder->Open(address); });
    ASSERT_TRUE(WaitFor([&] { return registry.IsOpening(address); }));
    auto second = std::make_shared<CQProDecode>();
    EXPECT_EQ(second->Open(address), 0);
    EXPECT_FALSE(registry.Find(address));
    EXPECT_TRUE(registry.IsOpening(address)) << "the first open's entry stays";
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // well inside the open's wait
    const auto start = Clock::now();
    decoder->StopDec();
    ASSERT_EQ(opening.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_LT(opening.get(), 0);
    EXPECT_FALSE(registry.IsOpening(address));
    EXPECT_FALSE(registry.Find(address));
}

TEST_F(QProDecodeTest, ANewerDecoderOfTheAddressKeepsItsEntry)
{
    const std::wstring address = File("newer.mkv", 20, Small);
    auto old = std::make_shared<CQProDecode>();
    ASSERT_EQ(old->Open(address), 1);
    auto newer = std::make_shared<CQProDecode>();
    registry.AddDecoder(address, newer);
    ASSERT_TRUE(WaitFor([&] { return old->Status() == -10; }));
    // The ending thread holds the old decoder until its very end.
    ASSERT_TRUE(WaitFor([&] { return old.use_count() == 1; }));
    EXPECT_EQ(registry.Find(address), newer);
    registry.RemoveDecoder(address);
    EXPECT_FALSE(registry.Find(address));
}

} // namespace
