// The preview plug-in's manager: settings, instance parameters, shared
// links, RTP ports and the instance's close, with a TCP peer on 127.0.0.1
// standing in for the GB28181 service.
#include "GbTestSupport.h"
#include "LinkFrames.h"
#include "PreviewMgr.h"
#include "PreviewTestHost.h"
#include "test_support.h"

#include <devtest/simulators.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using gbpreview::CGB28181Mgr;
using gbtest::CopyingEvent;
using gbtest::ParseLinkFrames;
using gbtest::SignalRecord;

constexpr const wchar_t *kPlatform = L"34020000002000000011";

std::string Config(const std::string &items)
{
    return "<?xml version=\"1.0\"?><preview><config>" + items + "</config></preview>";
}

TEST(PreviewConfigTest, ModelsInDocumentOrder)
{
    struct Case {
        const char *name;
        std::string file; // empty: no file
        std::list<std::wstring> expected;
    };
    const Case cases[] = {
        {"three models", Config("<item oid=\"GB28181\"><model><item value=\"GB28181\"/><item value=\"GB-Cam\"/>"
                                "<item value=\"Third\"/></model></item>"),
         {L"GB28181", L"GB-Cam", L"Third"}},
        {"an item without value gives an empty name",
         Config("<item oid=\"GB28181\"><model><item value=\"A\"/><item/></model></item>"), {L"A", L""}},
        {"no model element", Config("<item oid=\"GB28181\"/>"), {}},
        {"another key", Config("<item oid=\"GB28181X\"><model><item value=\"A\"/></model></item>"), {}},
        {"no file", "", {}},
        {"not XML", "<preview><config", {}},
    };
    for (const Case &c : cases) {
        qsvtest::TempDir dir;
        if (!c.file.empty())
            qsvtest::WriteFile(dir.path() / "PreviewConfig.xml", c.file);
        CGB28181Mgr mgr;
        mgr.SetConfigFolder(dir.wpath());
        ASSERT_EQ(mgr.Init(), 0);
        std::list<std::wstring> names;
        EXPECT_EQ(mgr.Names(names), 0);
        EXPECT_EQ(names, c.expected) << c.name;
    }
}

TEST(PreviewConfigTest, OnlyTheExactFalseSelectsTheMarkerBitParser)
{
    struct Case {
        std::string items;
        bool marker;
    };
    const Case cases[] = {
        {"<item oid=\"GB28181Parse2\" value=\"false\"/>", true},
        {"<item oid=\"GB28181Parse2\" value=\"False\"/>", false},
        {"<item oid=\"GB28181Parse2\" value=\"FALSE\"/>", false},
        {"<item oid=\"GB28181Parse2\" value=\"true\"/>", false},
        {"<item oid=\"GB28181Parse2\"/>", false},
        {"", false},
    };
    for (const Case &c : cases) {
        qsvtest::TempDir dir;
        qsvtest::WriteFile(dir.path() / "PreviewConfig.xml", Config(c.items));
        CGB28181Mgr mgr;
        mgr.SetConfigFolder(dir.wpath());
        mgr.Init();
        EXPECT_EQ(mgr.MarkerMode(), c.marker) << c.items;
    }
}

TEST(PreviewParamsTest, ServicePortAndSignalIdentifiers)
{
    const std::pair<std::wstring, std::uint16_t> ports[] = {
        {L"6080", 6080}, {L"0", 6071}, {L"x", 6071}, {L"", 6071}, {L"70000", 6071}, {L"12x", 12}, {L"-5", 6071}};
    for (const auto &[text, port] : ports) {
        PreviewParamTable params;
        if (!text.empty())
            params[L"GBSrvPort"] = text;
        EXPECT_EQ(gbpreview::ServicePort(params), port) << shared::UTF16ToUTF8(text);
    }
    EXPECT_EQ(gbpreview::ServicePort({}), 6071);

    struct Id {
        std::wstring signal, device, platform;
    };
    const Id ids[] = {
        {L"GB28181.RT_SIGNAL.34020000002000000011.34020000001320000001", L"34020000001320000001",
         L"34020000002000000011"},
        {L"GB28181.RT_GROUP.34020000002000000011.g1", L"g1", L"34020000002000000011"},
        {L"GB28181.RT_SIGNAL.34020000002000000011", L"", L""}, // three pieces
        {L"ONVIF.RT_SIGNAL.34020000002000000011.c", L"", L""},
        {L"", L"", L""},
    };
    for (const Id &id : ids) {
        std::wstring device, platform;
        gbpreview::SignalIds(id.signal, device, platform);
        EXPECT_EQ(device, id.device) << shared::UTF16ToUTF8(id.signal);
        EXPECT_EQ(platform, id.platform) << shared::UTF16ToUTF8(id.signal);
    }
}

class MgrFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr_.SetConfigFolder(dir_.wpath());
        ASSERT_EQ(mgr_.Init(), 0);
    }
    void TearDown() override { mgr_.Uninit(); }
    // The link's requests (its proof of the secret left out).
    std::vector<gbtest::LinkFrame> Frames() { return gbtest::RequestFrames(service_.Received()); }
    bool WaitFrames(std::size_t n)
    {
        return qsvtest::WaitUntil([&] { return Frames().size() >= n; });
    }
    int Open(std::uint32_t &handle, const std::wstring &channel, CopyingEvent &event)
    {
        return mgr_.CreatePreview(&handle, SignalRecord(kPlatform, channel, service_.Port()), &event);
    }
    int Open(std::uint32_t &handle, const std::wstring &channel) { return Open(handle, channel, event_); }

    CopyingEvent event_; // outlives the manager's instances
    qsvtest::TempDir dir_;
    devtest::TcpDevice service_{0, gbtest::ProvingOnly()};
    gbtest::StandInSite site_{service_.Port()}; // the links' settings: the stand-in's port and secret
    CGB28181Mgr mgr_;
};

TEST_F(MgrFixture, WithoutGbipTheInstanceFails)
{
    std::uint32_t handle = 0;
    EXPECT_EQ(mgr_.CreatePreview(&handle, SignalRecord(kPlatform, L"c", service_.Port(), L""), &event_), -1);
    EXPECT_EQ(event_.Refs(), 1) << "the event is not kept";
    EXPECT_EQ(mgr_.PreviewCount(), 0u);
    EXPECT_EQ(mgr_.ClientCount(), 0u);
}

TEST_F(MgrFixture, TheOwnModelTableIsReadWhenItsFlagIsSet)
{
    PREVIEW_SIGNAL_RECORD r = SignalRecord(kPlatform, L"c", service_.Port(), L"");
    r.ownModelFlag = 1;
    r.ownParams[L"GBIP"] = L"127.0.0.1";
    r.ownParams[L"GBSrvPort"] = std::to_wstring(service_.Port());
    std::uint32_t handle = 0;
    ASSERT_EQ(mgr_.CreatePreview(&handle, r, &event_), 0);
    ASSERT_TRUE(WaitFrames(1));
}

TEST_F(MgrFixture, TwoInstancesBehindOneAddressShareOneLink)
{
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(Open(a, L"cam1"), 0);
    ASSERT_EQ(Open(b, L"cam2"), 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(mgr_.ClientCount(), 1u);
    ASSERT_TRUE(WaitFrames(2));
    EXPECT_EQ(service_.Accepted(), 1);
    // The first play goes when the link comes up, the second at once: in
    // either order, each once.
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    std::map<std::wstring, gbproto::PlayItem> plays;
    for (const auto &f : frames)
        plays[f.items.at(0).device_id] = f.items.at(0);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[L"cam1"].media_recv_port, mgr_.PortOf(a));
    EXPECT_EQ(plays[L"cam2"].media_recv_port, mgr_.PortOf(b));
    EXPECT_EQ(plays[L"cam1"].media_recv_ip, L"127.0.0.1");
    EXPECT_EQ(plays[L"cam1"].subPlatform_id, kPlatform);
    EXPECT_EQ(event_.Refs(), 3);
}

TEST_F(MgrFixture, DestroySendsTheUnplayAndForgetsTheHandle)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(Open(handle, L"cam1"), 0);
    const std::uint16_t port = mgr_.PortOf(handle);
    ASSERT_TRUE(WaitFrames(1));
    mgr_.DestroyPreview(handle);
    ASSERT_TRUE(WaitFrames(2));
    const auto f = Frames()[1];
    EXPECT_EQ(f.words[2], 0xB005u);
    ASSERT_EQ(f.items.size(), 1u);
    EXPECT_EQ(f.items[0].device_id, L"cam1");
    EXPECT_EQ(f.items[0].media_recv_port, port);
    EXPECT_EQ(mgr_.PreviewCount(), 0u);
    EXPECT_EQ(mgr_.PortOf(handle), 0u) << "the handle's port entry is erased too";
    EXPECT_EQ(event_.Refs(), 1);
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return gbtest::HeldUdpPort(port).Ok(); })) << "the RTP port is free again";
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return gbtest::HeldUdpPort(port + 1).Ok(); }));
}

// A play the service refuses fails the preview for its viewers: a result
// message of the service's status; the preview stays, as the play is sent
// again when the link comes back. Once destroyed, nothing is told.
TEST(PreviewRefusalTest, APlayTheServiceRefusesIsAFailedResultForTheViewers)
{
    qsvtest::TempDir dir;
    const std::uint64_t refused = (std::uint64_t(0x10001) << 32) | 0x2006;
    devtest::TcpDevice service(0, gbtest::AnswerLikeTheService([&](const gbtest::LinkFrame &) {
        return gbtest::StandInAnswer{true, refused, "Camera cam1 was not played: no platform serves it."};
    }));
    gbtest::StandInSite site(service.Port());
    CGB28181Mgr mgr;
    mgr.SetConfigFolder(dir.wpath());
    ASSERT_EQ(mgr.Init(), 0);
    CopyingEvent event;
    std::uint32_t handle = 0;
    ASSERT_EQ(mgr.CreatePreview(&handle, SignalRecord(kPlatform, L"cam1", service.Port()), &event), 0);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return !event.Messages().empty(); }));
    const auto message = event.Messages().front();
    EXPECT_EQ(message[0], 1) << "a result";
    EXPECT_EQ(message[1], 0x2006);
    EXPECT_EQ(message[2], 0x10001);
    EXPECT_EQ(mgr.PreviewCount(), 1u);
    mgr.DestroyPreview(handle);
    mgr.Uninit();
    EXPECT_EQ(event.Refs(), 1);
}

TEST_F(MgrFixture, AnUnknownHandlesDestroyDoesNothing)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(Open(handle, L"cam1"), 0);
    ASSERT_TRUE(WaitFrames(1));
    mgr_.DestroyPreview(handle + 100);
    mgr_.DestroyPreview(0);
    EXPECT_EQ(mgr_.PreviewCount(), 1u);
    EXPECT_EQ(Frames().size(), 1u) << "no unplay was sent";
}

TEST_F(MgrFixture, ASignalIdentifierOfThreePiecesSendsEmptyIdentifiers)
{
    std::uint32_t handle = 0;
    PREVIEW_SIGNAL_RECORD r = SignalRecord(kPlatform, L"c", service_.Port());
    r.oid = L"GB28181.RT_SIGNAL.34020000002000000011";
    ASSERT_EQ(mgr_.CreatePreview(&handle, r, &event_), 0);
    ASSERT_TRUE(WaitFrames(1));
    const auto item = Frames()[0].items.at(0);
    EXPECT_TRUE(item.device_id.empty());
    EXPECT_TRUE(item.subPlatform_id.empty());
    EXPECT_EQ(item.media_recv_port, mgr_.PortOf(handle));
}

TEST_F(MgrFixture, AFailingFirstConnectReleasesTheSession)
{
    RUN_IN_NETNS(); // the ports from 5500 up are read in the test's own namespace
    const std::uint16_t port = mgr_.NextPort();
    PREVIEW_SIGNAL_RECORD r = SignalRecord(kPlatform, L"c", service_.Port(), std::wstring(1, L'\0'));
    std::uint32_t handle = 0;
    EXPECT_EQ(mgr_.CreatePreview(&handle, r, &event_), -1);
    EXPECT_EQ(mgr_.ClientCount(), 0u);
    EXPECT_EQ(event_.Refs(), 1);
    // Nothing holds the port the failed instance tried.
    // (The network layer closes a socket on its own thread.)
    for (std::uint16_t p = port; p < port + 8; ++p)
        EXPECT_TRUE(qsvtest::WaitUntil([&] { return gbtest::HeldUdpPort(p).Ok(); })) << p;
}

TEST_F(MgrFixture, InstancesGetEvenPortsFrom5500AndSkipAPortInUse)
{
    RUN_IN_NETNS(); // 5500 and up are bound only in the test's own namespace
    std::uint32_t h[4] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Open(h[i], L"c" + std::to_wstring(i)), 0);
    EXPECT_EQ(mgr_.PortOf(h[0]), 5500);
    EXPECT_EQ(mgr_.PortOf(h[1]), 5502);
    EXPECT_EQ(mgr_.PortOf(h[2]), 5504);
    gbtest::HeldUdpPort held(5507); // the RTCP port of 5506
    ASSERT_TRUE(held.Ok());
    ASSERT_EQ(Open(h[3], L"c3"), 0);
    EXPECT_EQ(mgr_.PortOf(h[3]), 5508);
    // A freed port comes back only after the counter's turn; live ports are skipped then.
    mgr_.DestroyPreview(h[1]);
    ASSERT_TRUE(qsvtest::WaitUntil([] { return gbtest::HeldUdpPort(5502).Ok() && gbtest::HeldUdpPort(5503).Ok(); }));
    mgr_.SetNextPortForTest(5500);
    std::uint32_t again = 0;
    ASSERT_EQ(Open(again, L"again"), 0);
    EXPECT_EQ(mgr_.PortOf(again), 5502) << "5500 is live and skipped";
    // The counter wraps from the top of the range to 5500.
    mgr_.SetNextPortForTest(65534);
    std::uint32_t top = 0, wrapped = 0;
    ASSERT_EQ(Open(top, L"top"), 0);
    EXPECT_EQ(mgr_.PortOf(top), 65534);
    ASSERT_EQ(Open(wrapped, L"wrapped"), 0);
    EXPECT_EQ(mgr_.PortOf(wrapped), 5510) << "5500 to 5508 are live or held";
}

} // namespace
