// The link to the GB28181 service's command port: its frames, and both
// supervision policies against a TCP peer on 127.0.0.1.
#include "GB28181Client.h"
#include "GbPluginFixture.h"
#include "LinkFrames.h"
#include "PtzClient.h"
#include "secret_proof.h"
#include "test_support.h"

#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/Resolve.h>

#include <devtest/devices.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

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
    // A link to host:port; the site's settings name that port as the
    // service's unless `configured` is false.
    std::shared_ptr<CGB28181Client> Make(CGB28181Client::Policy policy, const std::string &host, int port,
                                         bool configured = true)
    {
        if (configured)
            site_.Configure(port);
        auto c = CGB28181Client::Create(policy, &runtime_, supervisor_);
        c->SetHost(host, static_cast<std::uint16_t>(port));
        clients_.push_back(c);
        return c;
    }
    // The link's requests (its proof of the secret left out).
    std::vector<gbtest::LinkFrame> Frames(const devtest::TcpDevice &d) { return gbtest::RequestFrames(d.Received()); }
    bool WaitFrames(const devtest::TcpDevice &d, std::size_t n)
    {
        return qsvtest::WaitUntil([&] { return Frames(d).size() >= n; });
    }

    gbtest::StandInSite site_;
    CVIoRuntime runtime_;
    std::shared_ptr<gblink::CLinkSupervisor> supervisor_;
    std::vector<std::shared_ptr<CGB28181Client>> clients_;
};

TEST_F(LinkFixture, APlayMadeBeforeTheConnectReachesTheService)
{
    devtest::TcpDevice service(0, gbtest::ProvingOnly());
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
    devtest::TcpDevice service(0, gbtest::ProvingOnly());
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
    devtest::TcpDevice service(0, gbtest::ProvingOnly());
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
    devtest::TcpDevice service(0, gbtest::ProvingOnly());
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

bool HoldsSecret(const devtest::TcpDevice &d)
{
    const auto bytes = d.Received();
    std::string ascii;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        ascii.push_back(static_cast<char>(bytes[i])); // the UTF-16LE bodies' text
    const std::string raw(bytes.begin(), bytes.end());
    return raw.find(gbtest::kStandInSecret) != std::string::npos ||
           ascii.find(gbtest::kStandInSecret) != std::string::npos;
}

// The services' secret never leaves a link: the links to the configured
// service (this machine, its command port) prove it, and the links of both
// kinds to another address or port that a signal's values name send
// nothing at all there (no proof, no request) and do not come up.
// A decoder connect that neither completes nor fails (the far end's accept
// queue is full, so the system drops the link's connect): a request waits
// for it only until the connect's own deadline (its start and the answer
// bound), however far its operation's deadline lies, and answers "not
// sent"; the supervision tick gives the connect up at that deadline and
// the link connects again.
TEST_F(LinkFixture, DecoderAConnectThatHangsIsWaitedForUntilItsDeadlineOnlyAndMadeAgain)
{
    struct Fd {
        int fd = -1;
        ~Fd()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } listener, filler;
    listener.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener.fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.fd, 0), 0); // room for one connection waiting to be accepted
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener.fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
    filler.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler.fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0); // fills it
    const int port = ntohs(address.sin_port);

    // Without supervision nothing gives the connect up: the request's wait
    // ends at the connect's deadline, not at its own 30 s.
    auto alone = CGB28181Client::Create(CGB28181Client::Policy::Decoder, &runtime_, nullptr);
    alone->SetHost("127.0.0.1", static_cast<std::uint16_t>(port));
    alone->SetAnswerWait(300ms);
    auto waited = std::async(std::launch::async, [&] {
        return alone->PlayOnDecoder(L"34020000001320000001", L"34020000002000000011", 1,
                                    std::chrono::steady_clock::now() + 30s);
    });
    ASSERT_EQ(waited.wait_for(15s), std::future_status::ready) << "the request waited past the connect's deadline";
    EXPECT_NE(waited.get().result, 0u);
    EXPECT_EQ(alone->ConnectCount(), 1u);
    alone->Close();

    // Supervised, the connect is given up at its deadline and made again.
    auto c = Make(CGB28181Client::Policy::Decoder, "127.0.0.1", port);
    c->SetAnswerWait(300ms);
    const auto sent =
        c->PlayOnDecoder(L"34020000001320000001", L"34020000002000000011", 1, std::chrono::steady_clock::now() + 30s);
    EXPECT_NE(sent.result, 0u);
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return c->ConnectCount() >= 2; }, 10000))
        << "the hung connect was not given up: " << c->ConnectCount() << " connect(s)";
}

TEST_F(LinkFixture, TheServicesSecretGoesOnlyToTheConfiguredService)
{
    devtest::TcpDevice configured(0, gbtest::ProvingOnly()), elsewhere;
    site_.Configure(configured.Port());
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
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return !preview->IsDown(); })) << "the stand-in proved the secret";
    // The link is up once it has sent its proof, which the stand-in may not
    // have read yet.
    qsvtest::WaitUntil([&] { return ParseLinkFrames(configured.Received()).size() >= 2; });
    const auto presented = ParseLinkFrames(configured.Received());
    ASSERT_EQ(presented.size(), 2u) << "the challenge and the proof";
    EXPECT_EQ(serviceauth::ReadCredential(gbtest::AsciiOf(presented[0].body)).kind, serviceauth::CredentialKind::Challenge);
    EXPECT_EQ(serviceauth::ReadCredential(gbtest::AsciiOf(presented[1].body)).kind, serviceauth::CredentialKind::Proof);
    EXPECT_FALSE(HoldsSecret(configured)) << "the secret itself crossed the wire";
    for (auto policy : {CGB28181Client::Policy::Preview, CGB28181Client::Policy::Decoder}) {
        auto c = Make(policy, "127.0.0.1", elsewhere.Port(), false);
        c->Play(Play(L"cam1", 5500));
        EXPECT_NE(c->SendRequest(0xB004, {Play(L"cam1", 5500)}), 0u) << "not up";
        ASSERT_EQ(c->Connect(), 0u);
    }
    auto ptz = gblink::CGB28181PtzClient::Create(&runtime_, supervisor_);
    ptz->SetTarget("127.0.0.1", elsewhere.Port());
    ptz->SetReplyWait(std::chrono::milliseconds(200));
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return elsewhere.Accepted() >= 4; }));
    EXPECT_EQ(ptz->PtzControl(1, 32, false, L"34020000002000000011", L"34020000001320000001", L""),
              gblink::kPtzNotConnected);
    EXPECT_FALSE(ptz->IsConnected());
    EXPECT_TRUE(elsewhere.Received().empty()) << "something went to a port the settings do not name";
    ptz->Close();
}

} // namespace

// ---- a listener on the service's port --------------------------------------------------

namespace {

// Whatever listens on the configured port while the service is stopped (an
// update, a crash, its start) gets a challenge and nothing else: a far end
// that answers garbage, an old proof of the real service, a proof of
// another secret, or nothing (refused once the answer bound passed), is
// sent no request, by any of the three links, and what it received admits
// nothing at the real service. And once
// the service is back, the links prove the secret to it and are served.
TEST(ServicePortListenerTest, ALinkTellsAListenerNothingItCanPresent)
{
    gbtest::ServiceRoad road({});
    road.Start();
    const int port = road.CommandPort();
    const std::string secret = serviceauth::ReadServiceSecret(road.SecretFolder());
    ASSERT_EQ(secret.size(), 64u);

    // An answer of the real service to a challenge, kept for the replay.
    std::vector<std::uint8_t> oldAnswer;
    {
        qsvtest::WireClient c;
        ASSERT_TRUE(c.Connect(port));
        serviceauth::SecretHandshakeClient handshake;
        ASSERT_TRUE(c.SendRaw(qsvtest::WireClient::Encode(9, serviceauth::kPresentCredentialCode,
                                                          qsvtest::PresentationText(handshake.Hello(
                                                              {serviceauth::kGB28181CommandService, port})))));
        const auto answer = c.Read(10000);
        ASSERT_TRUE(answer);
        ASSERT_FALSE(handshake.Answer(qsvtest::AsciiOfUtf16(answer->body), secret).empty());
        oldAnswer.assign(answer->body.begin(), answer->body.end());
    }
    road.Stop();

    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(runtime.Start(2)));
    auto supervisor = std::make_shared<gblink::CLinkSupervisor>(10, &runtime);
    ASSERT_TRUE(VSucceeded(supervisor->CreateTimer()));
    std::vector<std::uint8_t> captured;
    enum Mode { kSilent, kGarbage, kOldProof, kOtherSecret };
    const struct {
        const char *what;
        Mode mode;
    } listeners[] = {
        {"a listener that answers nothing", kSilent},
        {"a listener that answers garbage", kGarbage},
        {"a listener that replays an old proof of the service", kOldProof},
        {"a listener that proves another secret", kOtherSecret},
    };
    for (const auto &l : listeners) {
        SCOPED_TRACE(l.what);
        const Mode mode = l.mode;
        devtest::TcpDevice listener(port, [&, mode](const devtest::Bytes &chunk) {
            devtest::Bytes reply;
            for (const auto &f : ParseLinkFrames(chunk)) {
                if (mode == kGarbage) {
                    const auto junk = gbtest::AnswerFrameFor(f, gbtest::Utf16Bytes("<response><status>0</status></response>"));
                    reply.insert(reply.end(), junk.begin(), junk.end());
                } else if (mode == kOldProof) {
                    const auto old = gbtest::AnswerFrameFor(f, oldAnswer);
                    reply.insert(reply.end(), old.begin(), old.end());
                } else if (mode == kOtherSecret) {
                    gbtest::ProveLikeTheService(f, reply, std::string(64, '7'));
                }
            }
            return reply;
        });
        ASSERT_TRUE(listener.Listening());
        auto preview = CGB28181Client::Create(CGB28181Client::Policy::Preview, &runtime, supervisor);
        preview->SetHost("127.0.0.1", static_cast<std::uint16_t>(port));
        preview->Play(Play(L"34020000001320000001", 5500));
        ASSERT_EQ(preview->Connect(), 0u);
        auto decoder = CGB28181Client::Create(CGB28181Client::Policy::Decoder, &runtime, supervisor);
        decoder->SetHost("127.0.0.1", static_cast<std::uint16_t>(port));
        const auto sent = decoder->PlayOnDecoder(L"34020000001320000001", L"34020000002000000011", 1,
                                                 std::chrono::steady_clock::now() + (mode == kSilent ? 500ms : 3000ms));
        EXPECT_NE(sent.result, 0u) << "a decoder request was sent to a far end that did not prove the secret";
        auto ptz = gblink::CGB28181PtzClient::Create(&runtime, supervisor);
        ptz->SetTarget("127.0.0.1", port);
        ASSERT_TRUE(qsvtest::WaitUntil([&] { return listener.Accepted() >= 3; }));
        // Each link refused the far end (a silent one once the answer bound
        // passed) and tries again later.
        ASSERT_TRUE(qsvtest::WaitUntil([&] { return preview->ConnectCount() >= 2 && ptz->ConnectCount() >= 2; },
                                       10000));
        EXPECT_EQ(ptz->PtzControl(1, 32, false, L"34020000002000000011", L"34020000001320000001", L""),
                  gblink::kPtzNotConnected);
        EXPECT_TRUE(preview->IsDown());
        EXPECT_FALSE(ptz->IsConnected());
        for (auto *c : {preview.get(), decoder.get()})
            c->Close();
        ptz->Close();
        const auto bytes = listener.Received();
        const auto frames = ParseLinkFrames(bytes);
        ASSERT_FALSE(frames.empty());
        for (const auto &f : frames)
            EXPECT_EQ(serviceauth::ReadCredential(gbtest::AsciiOf(f.body)).kind, serviceauth::CredentialKind::Challenge)
                << "the listener got more than challenges: 0x" << std::hex << f.words[2];
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find(secret), std::string::npos);
        captured.insert(captured.end(), bytes.begin(), bytes.end());
    }

    // What the listeners received, replayed to the real service with a
    // request behind it: the request is never answered, the connection ends.
    road.Start();
    ASSERT_EQ(road.CommandPort(), port);
    for (const auto &f : ParseLinkFrames(captured)) {
        qsvtest::WireClient replay;
        ASSERT_TRUE(replay.Connect(port));
        std::string bytes = qsvtest::WireClient::Encode(f.words[1], f.words[2], f.body);
        // The challenge is answered; nothing it carried proves the secret.
        ASSERT_TRUE(replay.SendRaw(bytes));
        const auto answer = replay.Read(10000);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->words[2], serviceauth::kPresentCredentialCode);
        ASSERT_TRUE(replay.SendRaw(qsvtest::WireClient::Encode(5, gbproto::CMD_GB28181PLATFORM_PLAY,
                                                               gbproto::WritePlayRequest({{L"34020000001320000001",
                                                                                           L"127.0.0.1", 30000,
                                                                                           L"34020000002000000011"}}))));
        EXPECT_FALSE(replay.Read(3000)) << "a request after the replay was answered";
        EXPECT_TRUE(replay.WaitClosed(10000));
    }
    EXPECT_EQ(road.Sim().Count("INVITE"), 0u) << "nothing the listeners learnt started a play";

    // The real links prove the secret to the real service and are served.
    auto ptz = gblink::CGB28181PtzClient::Create(&runtime, supervisor);
    ptz->SetTarget("127.0.0.1", port);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return ptz->IsConnected(); }, 10000));
    EXPECT_EQ(ptz->PtzControl(1, 32, false, L"34020000002000000011", L"34020000001320000001", L""),
              0x1000100000000ull);
    ptz->Close();
    supervisor->DestroyTimer();
    runtime.Stop();
}

} // namespace

// ---- answers ------------------------------------------------------------------------

namespace {

std::u16string U16(const std::string &text) { return std::u16string(text.begin(), text.end()); }

// The service's answer bodies as the link reads them, and what is none.
TEST(ServiceAnswerTest, TheServicesAnswersAreReadAndWhatIsNoneIsUnreadable)
{
    const std::uint64_t ok = std::uint64_t(0x10001) << 32;
    const struct {
        const char *name;
        std::string body;
        std::uint64_t status;
        std::wstring reason; // contained
    } cases[] = {
        {"success", "<response version=\"1\"><status>281479271677952</status><start>a</start></response>", ok, L""},
        {"a refusal with its words, escaped",
         "<response version=\"1\"><status>281479271686150</status><record><errorinfo>Camera 1 was not played: "
         "a &lt;b&gt; &amp; c.</errorinfo></record></response>",
         ok | 0x2006, L"the GB28181 service answered: Camera 1 was not played: a <b> & c."},
        {"a refusal without words", "<response><status>281479271682066</status></response>", ok | 0x1012,
         L"refused the request (status 0x1000100001012) without a reason"},
        {"no body", "", gblink::kAnswerUnreadable, L"could not be read (it has no body)"},
        {"not XML", "<response><status>0</sta", gblink::kAnswerUnreadable, L"could not be read (not XML"},
        {"another document", "<request><status>0</status></request>", gblink::kAnswerUnreadable, L"no \"response\""},
        {"no status", "<response/>", gblink::kAnswerUnreadable, L"is no decimal number"},
        {"a status of words", "<response><status>done</status></response>", gblink::kAnswerUnreadable,
         L"\"done\" is no decimal number"},
        {"a status out of range", "<response><status>99999999999999999999</status></response>",
         gblink::kAnswerUnreadable, L"out of range"},
    };
    for (const auto &c : cases) {
        const gblink::ServiceAnswer a = gblink::ReadServiceAnswer(U16(c.body));
        EXPECT_EQ(a.status, c.status) << c.name;
        if (c.reason.empty())
            EXPECT_TRUE(a.reason.empty()) << c.name;
        else
            EXPECT_NE(a.reason.find(c.reason), std::wstring::npos) << c.name << ": " << shared::UTF16ToUTF8(a.reason);
    }
}

// Frames are cut whole, across reads, and a length over the limit stops
// the cutting (the connection is closed).
TEST(ServiceAnswerTest, FramesAreCutWholeAndAnOverlongOneStopsTheStream)
{
    gbtest::LinkFrame request;
    request.words[1] = 7;
    request.words[2] = 0xB004;
    const auto frame = gbtest::AnswerFrameFor(request, gbtest::ServiceAnswerBody(std::uint64_t(0x10001) << 32, ""));
    std::vector<std::uint8_t> two = frame;
    two.insert(two.end(), frame.begin(), frame.end());
    std::vector<gblink::AnswerFrame> cut;
    auto collect = [&](gblink::AnswerFrame &&f) { cut.push_back(std::move(f)); };
    EXPECT_EQ(gblink::CutAnswerFrames(two.data(), frame.size() + 40, 1024, collect), long(frame.size()));
    ASSERT_EQ(cut.size(), 1u) << "the second frame waits for its rest";
    EXPECT_EQ(cut[0].number, 7u);
    EXPECT_EQ(cut[0].command, 0xB004u);
    EXPECT_TRUE(gblink::ReadServiceAnswer(cut[0].body).Succeeded());
    EXPECT_EQ(gblink::CutAnswerFrames(two.data(), 20, 1024, collect), 0L) << "half a header";
    std::vector<std::uint8_t> big = frame;
    big[32] = 0xFF;
    big[33] = 0xFF;
    EXPECT_EQ(gblink::CutAnswerFrames(big.data(), big.size(), 1024, collect), -1L);
    EXPECT_EQ(cut.size(), 1u);
}

} // namespace

// A decoder request is answered by the answer of its own number and
// command, within the link's bound: success, the service's refusal with its
// words, the time-out; an answer that cannot be read, or a connection the
// service closes, fails it with the link's reason; and the requests after a
// bad frame are served again once the link is back.
TEST_F(LinkFixture, ADecoderRequestGetsItsOwnAnswerWithinTheBound)
{
    std::atomic<int> mode{0};
    enum { kSuccess, kRefuse, kSilent, kUnreadable, kOverlong, kOtherFirst, kSplit };
    std::shared_ptr<devtest::TcpDevice> service;
    std::vector<std::uint8_t> splitRest;
    std::mutex splitLock;
    auto standIn = gbtest::AnswerLikeTheService([&](const gbtest::LinkFrame &) {
        gbtest::StandInAnswer a;
        if (mode == kRefuse) {
            a.status = (std::uint64_t(0x10001) << 32) | 0x2006;
            a.reason = "Camera 34020000001320000001 was not played: no platform serves it.";
        } else if (mode != kSuccess) {
            a.answers = false; // the raw answers below, or none
        }
        return a;
    });
    service = std::make_shared<devtest::TcpDevice>(0, [&](const devtest::Bytes &chunk) {
        devtest::Bytes reply = standIn(chunk);
        if (mode < kUnreadable)
            return reply;
        for (const auto &f : ParseLinkFrames(chunk)) {
            if (f.words[2] != 0xB004u)
                continue;
            if (mode == kUnreadable) {
                const std::string junk = "no XML";
                reply = gbtest::AnswerFrameFor(f, std::vector<std::uint8_t>(junk.begin(), junk.end()));
            } else if (mode == kOverlong) {
                reply = gbtest::AnswerFrameFor(f, {});
                reply[35] = 0x7F; // word 8: far over the bound
            } else if (mode == kOtherFirst) {
                gbtest::LinkFrame other = f;
                other.words[1] += 1000;
                const std::uint64_t refused = (std::uint64_t(0x10001) << 32) | 1;
                reply = gbtest::AnswerFrameFor(other, gbtest::ServiceAnswerBody(refused, "not yours"));
                const auto mine = gbtest::AnswerFrameFor(f, gbtest::ServiceAnswerBody(std::uint64_t(0x10001) << 32, ""));
                reply.insert(reply.end(), mine.begin(), mine.end());
            } else if (mode == kSplit) {
                reply = gbtest::AnswerFrameFor(f, gbtest::ServiceAnswerBody(std::uint64_t(0x10001) << 32, ""));
                std::lock_guard lk(splitLock);
                splitRest.assign(reply.begin() + 50, reply.end());
                reply.resize(50);
            }
        }
        return reply;
    });
    auto c = Make(CGB28181Client::Policy::Decoder, "127.0.0.1", service->Port());
    c->SetAnswerWait(std::chrono::milliseconds(300));
    const struct {
        const char *name;
        int mode;
        std::uint64_t status;
        std::wstring reason;
    } cases[] = {
        {"success", kSuccess, std::uint64_t(0x10001) << 32, L""},
        {"refused", kRefuse, (std::uint64_t(0x10001) << 32) | 0x2006,
         L"the GB28181 service answered: Camera 34020000001320000001 was not played: no platform serves it."},
        {"silent", kSilent, gblink::kAnswerTimedOut, L"the GB28181 service did not answer within 1 s"},
        {"another request's answer first", kOtherFirst, std::uint64_t(0x10001) << 32, L""},
        {"an answer in two reads", kSplit, std::uint64_t(0x10001) << 32, L""},
        {"an answer that is no XML", kUnreadable, gblink::kAnswerUnreadable,
         L"the GB28181 service's answer could not be read (not XML"},
        {"an answer longer than the bound", kOverlong, gblink::kAnswerConnectionLost,
         L"the connection to the GB28181 service closed before it answered"},
        {"success again after the link came back", kSuccess, std::uint64_t(0x10001) << 32, L""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        mode = k.mode;
        // The closed connection is found by the decoder timer's liveness
        // test, which reconnects; this fixture has none.
        if (&k == &cases[std::size(cases) - 1])
            c->Connect();
        gblink::ServiceAnswer answer;
        // After the overlong frame the link reconnects: the first request
        // may find it still down.
        ASSERT_TRUE(qsvtest::WaitUntil([&] {
            const auto deadline = c->AnswerDeadline();
            const auto sent = c->PlayOnDecoder(L"34020000001320000001", L"34020000002000000011", 1, deadline);
            if (k.mode == kSplit) {
                // The rest of the answer comes in a later read.
                EXPECT_TRUE(qsvtest::WaitUntil([&] {
                    std::lock_guard lk(splitLock);
                    return !splitRest.empty();
                }));
                std::lock_guard lk(splitLock);
                service->Send(splitRest);
            }
            answer = c->AwaitAnswer(sent, deadline);
            return sent.result == 0;
        }, 10000));
        EXPECT_EQ(answer.status, k.status);
        if (k.reason.empty())
            EXPECT_TRUE(answer.reason.empty()) << shared::UTF16ToUTF8(answer.reason);
        else
            EXPECT_NE(answer.reason.find(k.reason), std::wstring::npos) << shared::UTF16ToUTF8(answer.reason);
        EXPECT_EQ(c->AwaitedAnswers(), 0u) << "nothing is left waiting";
    }
    // A request that was not sent says so, without waiting.
    c->Close();
    const auto unsent = c->PlayOnDecoder(L"34020000001320000001", L"34020000002000000011", 1, c->AnswerDeadline());
    EXPECT_NE(unsent.result, 0u);
    const auto answer = c->AwaitAnswer(unsent, c->AnswerDeadline());
    EXPECT_FALSE(answer.Succeeded());
    EXPECT_NE(answer.reason.find(L"could not be sent to the GB28181 service"), std::wstring::npos);
}

// A preview play's answer goes to its handler: a refusal with the service's
// words, and a play nobody answers is timed out by the supervision tick.
TEST_F(LinkFixture, APreviewPlaysRefusalOrSilenceReachesItsHandler)
{
    std::atomic<bool> silent{false};
    devtest::TcpDevice service(0, gbtest::AnswerLikeTheService([&](const gbtest::LinkFrame &) {
        gbtest::StandInAnswer a;
        a.answers = !silent;
        a.status = (std::uint64_t(0x10001) << 32) | 0x2006;
        a.reason = "Camera cam1 was not played: no platform serves it.";
        return a;
    }));
    auto c = Make(CGB28181Client::Policy::Preview, "127.0.0.1", service.Port());
    c->SetAnswerWait(std::chrono::milliseconds(200));
    ASSERT_EQ(c->Connect(), 0u);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return !c->IsDown(); }));
    std::mutex lock;
    std::vector<gblink::ServiceAnswer> answers;
    auto handler = [&](const gblink::ServiceAnswer &a) {
        std::lock_guard lk(lock);
        answers.push_back(a);
    };
    auto count = [&] {
        std::lock_guard lk(lock);
        return answers.size();
    };
    c->Play(Play(L"cam1", 5500), handler);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return count() == 1; }));
    silent = true;
    c->Play(Play(L"cam2", 5502), handler);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return count() == 2; }));
    std::lock_guard lk(lock);
    EXPECT_EQ(answers[0].status, (std::uint64_t(0x10001) << 32) | 0x2006);
    EXPECT_NE(answers[0].reason.find(L"Camera cam1 was not played"), std::wstring::npos);
    EXPECT_EQ(answers[1].status, gblink::kAnswerTimedOut);
    EXPECT_NE(answers[1].reason.find(L"did not answer within 1 s"), std::wstring::npos);
    EXPECT_EQ(c->AwaitedAnswers(), 0u);
}
