// The link to the GB28181 service's command port: its frames, and both
// supervision policies against a TCP peer on 127.0.0.1.
#include "GB28181Client.h"
#include "LinkFrames.h"
#include "PtzClient.h"
#include "test_support.h"

#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/Resolve.h>

#include <devtest/devices.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using gblink::CGB28181Client;
using gbtest::ParseLinkFrames;

gblink::PlayParamPtr Play(const std::wstring &device, std::uint16_t port)
{
    auto p = std::make_shared<gblink::GB28181_PLAY_PARAM>();
    p->device_id = device;
    p->media_recv_ip = L"127.0.0.1";
    p->media_recv_port = port;
    p->subPlatform_id = L"34020000002000000011";
    return p;
}

TEST(LinkFrameTest, HeaderAndBody)
{
    struct Case {
        const char *name;
        std::vector<gblink::PlayParamPtr> records;
        std::size_t items;
    };
    const Case cases[] = {
        {"no play records", {}, 0},
        {"one", {Play(L"34020000001320000001", 5500)}, 1},
        {"two in order", {Play(L"a", 5500), Play(L"b", 5502)}, 2},
    };
    for (const Case &c : cases) {
        const auto frame = gblink::BuildRequestFrame(0xB004, c.records, 77);
        const auto frames = ParseLinkFrames(frame);
        ASSERT_EQ(frames.size(), 1u) << c.name;
        const auto &f = frames[0];
        EXPECT_EQ(f.words[0], 0u);
        EXPECT_EQ(f.words[1], 77u);
        EXPECT_EQ(f.words[2], 0xB004u);
        for (int w = 3; w < 8; ++w)
            EXPECT_EQ(f.words[w], 0u);
        EXPECT_EQ(f.words[8], frame.size() - 36) << c.name << ": word 8 is the body's byte length";
        EXPECT_EQ(f.words[8], f.body.size() * 2);
        EXPECT_NE(f.body.find(u"<request version=\"1\">"), std::u16string::npos) << c.name;
        EXPECT_EQ(f.body.find(u"\n"), std::u16string::npos) << "no line breaks";
        EXPECT_EQ(f.body.find(u"<?xml"), std::u16string::npos) << "no declaration";
        ASSERT_EQ(f.items.size(), c.items) << c.name;
        for (std::size_t i = 0; i < c.items; ++i) {
            EXPECT_EQ(f.items[i].device_id, c.records[i]->device_id);
            EXPECT_EQ(f.items[i].media_recv_port, c.records[i]->media_recv_port);
            EXPECT_EQ(f.items[i].subPlatform_id, c.records[i]->subPlatform_id);
        }
        if (c.items == 0) {
            EXPECT_NE(f.body.find(u"<record"), std::u16string::npos) << "the empty record is still there";
        }
    }
    const auto keepAlive = gblink::BuildKeepAliveFrame();
    ASSERT_EQ(keepAlive.size(), 36u);
    const auto k = ParseLinkFrames(keepAlive).at(0);
    EXPECT_EQ(k.words[1], 1u);
    EXPECT_EQ(k.words[2], 1u);
    EXPECT_EQ(k.words[8], 0u);
}

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VSucceeded(runtime_.Start(2)));
        supervisor_ = std::make_shared<gblink::CLinkSupervisor>(10, &runtime_);
        ASSERT_TRUE(VSucceeded(supervisor_->CreateTimer()));
    }
    void TearDown() override
    {
        for (auto &c : clients_)
            c->Close();
        clients_.clear();
        supervisor_->DestroyTimer();
        supervisor_.reset();
        runtime_.Stop();
    }
    std::shared_ptr<CGB28181Client> Make(CGB28181Client::Policy policy, const std::string &host, int port)
    {
        auto c = CGB28181Client::Create(policy, &runtime_, supervisor_);
        c->SetHost(host, static_cast<std::uint16_t>(port));
        clients_.push_back(c);
        return c;
    }
    std::vector<gbtest::LinkFrame> Frames(const devtest::TcpDevice &d) { return ParseLinkFrames(d.Received()); }
    bool WaitFrames(const devtest::TcpDevice &d, std::size_t n)
    {
        return qsvtest::WaitUntil([&] { return Frames(d).size() >= n; });
    }

    CVIoRuntime runtime_;
    std::shared_ptr<gblink::CLinkSupervisor> supervisor_;
    std::vector<std::shared_ptr<CGB28181Client>> clients_;
};

TEST_F(LinkFixture, APlayMadeBeforeTheConnectReachesTheService)
{
    devtest::TcpDevice service;
    auto c = Make(CGB28181Client::Policy::Preview, "127.0.0.1", service.Port());
    c->Play(Play(L"cam1", 5500)); // the link is not up yet: recorded, not sent
    EXPECT_EQ(c->SendRequest(0xB004, {}), gblink::kNotSent);
    ASSERT_EQ(c->Connect(), 0u);
    ASSERT_TRUE(WaitFrames(service, 1));
    const auto f = Frames(service).at(0);
    EXPECT_EQ(f.words[2], 0xB004u);
    ASSERT_EQ(f.items.size(), 1u);
    EXPECT_EQ(f.items[0].device_id, L"cam1");
    EXPECT_EQ(c->RecordedPlays(), 1u);
}

TEST_F(LinkFixture, AfterTheServiceDropsTheLinkThePlaysAreSentAgain)
{
    devtest::TcpDevice service;
    auto c = Make(CGB28181Client::Policy::Preview, "127.0.0.1", service.Port());
    ASSERT_EQ(c->Connect(), 0u);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return !c->IsDown(); }));
    c->Play(Play(L"cam1", 5500));
    c->Play(Play(L"cam2", 5502));
    ASSERT_TRUE(WaitFrames(service, 2));
    service.DropConnections();
    // Reconnected after the pause on the supervision timer, both plays again.
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return Frames(service).size() >= 4; }, 10000));
    EXPECT_EQ(c->ConnectCount(), 2u);
    EXPECT_GE(service.Accepted(), 2);
    const auto frames = Frames(service);
    EXPECT_EQ(frames[2].items.at(0).device_id, L"cam1");
    EXPECT_EQ(frames[3].items.at(0).device_id, L"cam2");
    // The unplay takes the record out and sends it.
    EXPECT_EQ(c->Unplay(5500), 0u);
    ASSERT_TRUE(WaitFrames(service, 5));
    EXPECT_EQ(Frames(service)[4].words[2], 0xB005u);
    EXPECT_EQ(Frames(service)[4].items.at(0).device_id, L"cam1");
    EXPECT_EQ(c->RecordedPlays(), 1u);
    EXPECT_EQ(c->Unplay(5500), 0u) << "an unplay without record still sends, with an empty list";
    ASSERT_TRUE(WaitFrames(service, 6));
    EXPECT_TRUE(Frames(service)[5].items.empty());
}

TEST_F(LinkFixture, ACloseFromASocketNoLongerCurrentChangesNothing)
{
    devtest::TcpDevice service;
    auto c = Make(CGB28181Client::Policy::Preview, "127.0.0.1", service.Port());
    ASSERT_EQ(c->Connect(), 0u);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return !c->IsDown(); }));
    int other = 0;
    c->OnSocketClose(reinterpret_cast<gblink::CGB28181Socket *>(&other));
    EXPECT_FALSE(c->IsDown());
    c->OnSocketConnect(reinterpret_cast<gblink::CGB28181Socket *>(&other), 111);
    EXPECT_FALSE(c->IsDown());
    EXPECT_EQ(c->ConnectCount(), 1u);
}

TEST_F(LinkFixture, DecoderTheFirstRequestAfterCreationReachesTheService)
{
    devtest::TcpDevice service;
    auto c = Make(CGB28181Client::Policy::Decoder, "127.0.0.1", service.Port());
    EXPECT_EQ(c->State(), 1);
    // Connects on the caller's thread and waits for the outcome.
    EXPECT_EQ(c->SendRequest(0xB004, {Play(L"x", 5060)}), 0u);
    EXPECT_EQ(c->State(), 0);
    ASSERT_TRUE(WaitFrames(service, 1));
    EXPECT_EQ(Frames(service)[0].items.at(0).device_id, L"x");
}

TEST_F(LinkFixture, DecoderARefusedConnectIsRetriedByTheTimer)
{
    int port = 0;
    {
        devtest::TcpDevice probe;
        port = probe.Port();
    } // closed: connects are refused
    auto c = Make(CGB28181Client::Policy::Decoder, "127.0.0.1", port);
    EXPECT_NE(c->SendRequest(0xB004, {}), 0u);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return c->ConnectCount() >= 3; }));
}

TEST_F(LinkFixture, DecoderError1214WaitsForTheNextSend)
{
    auto c = Make(CGB28181Client::Policy::Decoder, "no-such-host.invalid", 6071);
    EXPECT_NE(c->SendRequest(0xB004, {}), 0u);
    EXPECT_EQ(c->State(), 1);
    EXPECT_EQ(c->ConnectCount(), 1u);
    const auto ticks = supervisor_->Ticks();
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return supervisor_->Ticks() >= ticks + 10; }));
    EXPECT_EQ(c->ConnectCount(), 1u) << "no reconnect was queued";
    c->SendRequest(0xB004, {});
    EXPECT_EQ(c->ConnectCount(), 2u);
}

// The settings of a site whose GB28181 service listens on `port`, with the
// services' secret, for the links of this process (reset when it goes).
class SiteSettings {
public:
    explicit SiteSettings(int port)
    {
        qsvtest::WriteFile(dir_.path() / "ServiceMgrConfig.xml",
                           "<?xml version=\"1.0\"?><result><config><item oid=\"GB28181_SRV_PORT\" value=\"" +
                               std::to_string(port) + "\"/><item oid=\"SERVICES_SHARED_SECRET\" value=\"" +
                               std::string(kSecret) + "\"/></config></result>");
        serviceauth::SetClientSettingsFolderForTest(dir_.wpath());
    }
    ~SiteSettings() { serviceauth::SetClientSettingsFolderForTest({}); }
    static constexpr const char *kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

private:
    qsvtest::TempDir dir_;
};

bool HoldsSecret(const devtest::TcpDevice &d)
{
    for (const auto &f : ParseLinkFrames(d.Received()))
        if (f.words[2] == serviceauth::kPresentCredentialCode)
            return true;
    const auto bytes = d.Received();
    return std::string(bytes.begin(), bytes.end()).find(SiteSettings::kSecret) != std::string::npos;
}

// The services' secret goes only to the GB28181 service the settings name
// (this machine, its command port), never to another address or port that
// a signal's values name: the links to the configured service present it,
// the links of both kinds elsewhere send no credential.
TEST_F(LinkFixture, TheServicesSecretGoesOnlyToTheConfiguredService)
{
    devtest::TcpDevice configured, elsewhere;
    SiteSettings settings(configured.Port());
    const int port = configured.Port();
    const struct {
        const char *what;
        std::string ip;
        int port;
        bool configured;
    } addresses[] = {
        {"loopback, the configured port", "127.0.0.1", port, true},
        {"another loopback address", "127.0.0.2", port, true},
        {"IPv6 loopback", "::1", port, true},
        {"loopback, another port", "127.0.0.1", elsewhere.Port(), false},
        {"another machine", "192.0.2.7", port, false},
        {"no address", "", port, false},
    };
    for (const auto &a : addresses)
        EXPECT_EQ(gblink::IsConfiguredService(a.ip, a.port), a.configured) << a.what;
    for (const std::string &own : vasync::LocalIPv4Addresses())
        EXPECT_TRUE(gblink::IsConfiguredService(own, port)) << own << " is this machine's";

    auto preview = Make(CGB28181Client::Policy::Preview, "127.0.0.1", configured.Port());
    ASSERT_EQ(preview->Connect(), 0u);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return HoldsSecret(configured); }));
    for (auto policy : {CGB28181Client::Policy::Preview, CGB28181Client::Policy::Decoder}) {
        auto c = Make(policy, "127.0.0.1", elsewhere.Port());
        c->Play(Play(L"cam1", 5500));
        c->SendRequest(0xB004, {Play(L"cam1", 5500)});
        ASSERT_EQ(c->Connect(), 0u);
    }
    auto ptz = gblink::CGB28181PtzClient::Create(&runtime_, supervisor_);
    ptz->SetTarget("127.0.0.1", elsewhere.Port());
    ptz->SetReplyWait(std::chrono::milliseconds(200));
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return ptz->IsConnected() && elsewhere.Accepted() >= 3; }));
    ptz->PtzControl(1, 32, false, L"34020000002000000011", L"34020000001320000001", L"");
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return !Frames(elsewhere).empty(); }));
    EXPECT_FALSE(HoldsSecret(elsewhere)) << "a credential went to a port the settings do not name";
    ptz->Close();
}

} // namespace
