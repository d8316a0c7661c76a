// The main road: a camera of the simulated lower platform previewed frame
// for frame through the preview plug-in, loaded by the test preview host as
// the preview service loads it, with the real GB28181 service between them.
#include "GbPluginFixture.h"
#include "PreviewMgr.h"
#include "PreviewTestHost.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using gbtest::CopyingEvent;
using gbtest::kCamera;
using gbtest::PreviewTestHost;
using gbtest::ServiceRoad;

std::vector<gbsim::AccessUnit> TestVideo(int frames)
{
    static const auto video = gbsim::EncodeTestVideo(176, 144, 25, 40, 8);
    return {video.begin(), video.begin() + std::min<std::size_t>(frames, video.size())};
}

gbsim::MediaConfig FastMedia()
{
    gbsim::MediaConfig m;
    m.fps = 50;
    return m;
}

bool SameAsSent(const std::vector<gbtest::CopiedImage> &images, const std::vector<gbsim::AccessUnit> &sent,
                std::size_t count, std::size_t offset = 0)
{
    if (images.size() < offset + count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (images[offset + i].bytes != sent[i].bytes)
            return false;
    return true;
}

TEST(PreviewE2ETest, FramesFromTheLowerPlatformReachTheHostInOrder)
{
    const auto video = TestVideo(20);
    ServiceRoad road(video, FastMedia());
    road.Start();
    CopyingEvent event; // outlives the host and its instances
    PreviewTestHost host(gbtest::PreviewPluginPath());
    ASSERT_TRUE(host.Loaded()) << host.Error();
    ASSERT_EQ(host.Init(), 0);
    std::uint32_t handle = 0;
    ASSERT_EQ(host.Create(&handle, gbtest::SignalRecord(gbtest::W(gbtest::kSub1), kCamera, road.CommandPort()), &event),
              0);
    EXPECT_GE(event.Refs(), 2) << "the plug-in holds the event";

    // The plug-in's 0xB004 made the service invite the simulator, which streams.
    ASSERT_TRUE(road.Sim().WaitFor("INVITE", 1, 10s));
    EXPECT_EQ(road.Sim().Requests("INVITE").at(0).toUser, "34020000001320000001");
    ASSERT_TRUE(road.Media().WaitUntil([](const auto &s) { return !s.empty() && s[0].finished; }, 20s));
    // Pack mode: the frames as sent, in order, key word 1. A pack is cut when
    // the next pack starts and a frame is delivered when the next frame
    // starts, so the stream's last two frames stay behind.
    ASSERT_TRUE(event.WaitCount(video.size() - 2, 10s)) << event.Count();
    const auto images = event.Images();
    ASSERT_EQ(images.size(), video.size() - 2);
    EXPECT_TRUE(SameAsSent(images, video, video.size() - 2));
    for (const auto &image : images) {
        EXPECT_EQ(image.keyWord, 1u);
        EXPECT_EQ(image.formatWord, 0u);
        EXPECT_EQ(image.word12, 0u);
    }
    const auto stream = road.Media().Streams().at(0);
    EXPECT_GE(stream.port, gbpreview::kFirstRtpPort);
    EXPECT_EQ(stream.port % 2, 0);

    // Receiver reports reach the sender's RTCP port.
    EXPECT_TRUE(road.Media().WaitUntil([](const auto &s) { return s[0].receiverReports >= 1; }, 10s));

    // Destroying the instance: 0xB005 (the simulator gets BYE) and an RTCP BYE.
    host.Destroy(handle);
    EXPECT_TRUE(road.Sim().WaitFor("BYE", 1, 10s));
    EXPECT_TRUE(road.Media().WaitUntil([](const auto &s) { return s[0].byes >= 1; }, 10s));
    EXPECT_EQ(event.Refs(), 1) << "the event is given back";
    host.Uninit();
}

TEST(PreviewE2ETest, AfterAServiceRestartTheLinkReplaysThePlay)
{
    const auto video = TestVideo(10);
    ServiceRoad road(video, FastMedia());
    road.Start();
    CopyingEvent event;
    PreviewTestHost host(gbtest::PreviewPluginPath());
    ASSERT_TRUE(host.Loaded()) << host.Error();
    ASSERT_EQ(host.Init(), 0);
    std::uint32_t handle = 0;
    ASSERT_EQ(host.Create(&handle, gbtest::SignalRecord(gbtest::W(gbtest::kSub1), kCamera, road.CommandPort()), &event),
              0);
    ASSERT_TRUE(event.WaitCount(video.size() - 2, 20s)) << event.Count();
    const std::size_t before = event.Count();

    road.Stop();
    road.Start(); // the same command port
    // The link comes up again and sends the recorded play: a second INVITE
    // and a second stream, whose frames flow to the same instance.
    ASSERT_TRUE(road.Sim().WaitFor("INVITE", 2, 20s));
    ASSERT_TRUE(road.Media().WaitUntil([](const auto &s) { return s.size() >= 2 && s[1].finished; }, 20s));
    // The first stream's held-back frame completes with the second's first.
    ASSERT_TRUE(event.WaitCount(before + video.size() - 1, 10s)) << event.Count();
    host.Destroy(handle);
    host.Uninit();
}

TEST(PreviewE2ETest, MarkerBitModeDeliversEveryFrameAsItCompletes)
{
    const auto video = TestVideo(12);
    ServiceRoad road(video, FastMedia());
    road.Start();
    qsvtest::TempDir config;
    qsvtest::WriteFile(config.path() / "PreviewConfig.xml",
                       "<?xml version=\"1.0\"?><preview><config><item oid=\"GB28181Parse2\" value=\"false\"/>"
                       "</config></preview>");
    CopyingEvent event;
    gbpreview::CGB28181Mgr mgr;
    mgr.SetConfigFolder(config.wpath());
    ASSERT_EQ(mgr.Init(), 0);
    ASSERT_TRUE(mgr.MarkerMode());
    std::uint32_t handle = 0;
    ASSERT_EQ(mgr.CreatePreview(&handle, gbtest::SignalRecord(gbtest::W(gbtest::kSub1), kCamera, road.CommandPort()),
                                &event),
              0);
    ASSERT_TRUE(event.WaitCount(video.size(), 20s)) << event.Count();
    const auto images = event.Images();
    EXPECT_TRUE(SameAsSent(images, video, video.size()));
    for (std::size_t i = 0; i < video.size(); ++i)
        EXPECT_EQ(images[i].keyWord, video[i].keyFrame ? 1u : 0u) << i; // maps come with key frames only
    mgr.Uninit();
    EXPECT_TRUE(road.Sim().WaitFor("BYE", 1, 10s)) << "Uninit stops the instance's play";
}

TEST(PreviewE2ETest, UninitAndUnloadInALoopLeaveNoThreadOrSocket)
{
    const auto video = TestVideo(4);
    ServiceRoad road(video, FastMedia());
    road.Start();
    // One round first, so lazily made process-wide state exists before counting.
    std::size_t threads = 0, descriptors = 0;
    for (int round = 0; round < 4; ++round) {
        {
            CopyingEvent event;
            PreviewTestHost host(gbtest::PreviewPluginPath());
            ASSERT_TRUE(host.Loaded()) << host.Error();
            ASSERT_EQ(host.Init(), 0);
            std::uint32_t handle = 0;
            ASSERT_EQ(host.Create(&handle,
                                  gbtest::SignalRecord(gbtest::W(gbtest::kSub1), kCamera, road.CommandPort()), &event),
                      0);
            ASSERT_TRUE(road.Sim().WaitFor("INVITE", round + 1, 10s));
            host.Uninit(); // without a destroy: Uninit stops the instance
            EXPECT_EQ(event.Refs(), 1);
            host.Unload();
        }
        ASSERT_TRUE(road.Sim().WaitFor("BYE", round + 1, 10s));
        if (round == 0) {
            threads = gbtest::ThreadCount();
            descriptors = gbtest::OpenDescriptors();
        } else {
            // The simulator in this process closes its stream's sockets as
            // the BYE arrives; the plug-in's are closed when Uninit returns.
            EXPECT_TRUE(qsvtest::WaitUntil([&] { return gbtest::OpenDescriptors() <= descriptors; }))
                << round << ": " << gbtest::OpenDescriptors() << " > " << descriptors;
            EXPECT_TRUE(qsvtest::WaitUntil([&] { return gbtest::ThreadCount() <= threads; }))
                << round << ": " << gbtest::ThreadCount() << " threads > " << threads;
        }
    }
}

} // namespace
