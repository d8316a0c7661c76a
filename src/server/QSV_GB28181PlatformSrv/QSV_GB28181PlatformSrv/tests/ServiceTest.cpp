// The GB28181 platform service's command manager in this process: its command
// port spoken to by a packet client over 127.0.0.1, the platform registry
// with real SIP server objects, and the catalogue conversion, each against
// the simulated lower platform over SIP/UDP on 127.0.0.1. Ports are picked by
// the system; the master is replaced by a recording publisher.
#include "GBPS_CatalogConvert.h"
#include "GBPS_Config.h"
#include "GBPS_TransmitMgr.h"
#include "GbTestSupport.h"
#include "test_support.h"
#include "secret_proof.h"
#include "wire_client.h"

#include <devtest/simulators.h>

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <plexa_os/Secrets.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace {

// A catalogue of the GB form whose sub-platform no platform serves: served,
// and nothing is sent.
const std::wstring kUnservedCatalogue = L"34020000002000000099.34020000001320000001";

using namespace gbtest;
using qsvtest::Packet;
using qsvtest::WireClient;

constexpr const char *kSuccess = "<status>281479271677952</status>";
constexpr const char *kDecoderId = "34020000001110000001";

std::string BodyText(const Packet &p) { return U16BytesText(p.body); }

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        gbps::SIP_GB28181::SetSsrcCounter(100000001);
        WriteSettings("");
        gbsrv::SetAppFolder(dir_.wpath());
        sipPort_ = FreeUdpPort();
        mgr_ = std::make_unique<gbsrv::CTransmitMgr>();
        mgr_->SetPublisher([this](gbsrv::ResourceLists &lists) {
            std::lock_guard lk(publishedMu_);
            for (auto &l : lists)
                published_.push_back(l);
            return std::uint64_t(0);
        });
        options_.commandPort = 0;
        options_.masterLink = false;
        options_.sipSetup = [](gbps::SIP_GB28181 &sip) { sip.SetTransactionTimeout(std::chrono::milliseconds(2000)); };
    }
    void TearDown() override
    {
        mgr_.reset();
        for (auto &sim : sims_)
            sim->Stop();
        sims_.clear();
    }
    void WriteSettings(const std::string &items)
    {
        qsvtest::WriteFile(dir_.path() / "ServiceMgrConfig.xml",
                           "<?xml version=\"1.0\"?><result><config>" + items + "</config></result>");
    }
    void Start()
    {
        ASSERT_TRUE(mgr_->Init(options_));
        ASSERT_GT(mgr_->ListenPort(), 0);
    }
    gbsim::LowerPlatformSim &AddSim(const std::string &id, int serverPort = 0, bool decoder = false)
    {
        gbsim::SimConfig config;
        config.id = id;
        config.password = kPassword;
        config.serverPort = serverPort ? serverPort : sipPort_;
        config.serverId = kGbId;
        config.decoder = decoder;
        sims_.push_back(std::make_unique<gbsim::LowerPlatformSim>(config));
        EXPECT_TRUE(sims_.back()->Start());
        // The SIP port was only picked, not yet bound: a simulator that got
        // it from the system would answer its own requests.
        while (sims_.back()->LocalPort() == config.serverPort) {
            sims_.back()->Stop();
            EXPECT_TRUE(sims_.back()->Start());
        }
        return *sims_.back();
    }
    std::shared_ptr<V3RD_RESOURCE_SERVER> RecordFor(const gbsim::LowerPlatformSim &sim, const std::string &oid,
                                                    int sipPort = 0)
    {
        return PlatformRecord(sim, oid, sipPort ? sipPort : sipPort_);
    }
    std::shared_ptr<V3RD_RESOURCE_SERVER> DecoderRecordFor(const gbsim::LowerPlatformSim &decoder,
                                                           const std::string &oid)
    {
        return DecoderRecord(decoder, oid, sipPort_);
    }
    // One request, its reply (nothing on time-out).
    std::optional<Packet> Ask(WireClient &c, std::uint32_t id, std::uint32_t code, const std::u16string &body)
    {
        if (!c.SendRaw(WireClient::Encode(id, code, body)))
            return std::nullopt;
        return c.Read(10000);
    }
    // Connects and proves the services' secret, as the system's own clients do.
    bool Connect(WireClient &c) { return c.Connect(mgr_->ListenPort()) && Prove(c); }
    bool Prove(WireClient &c) { return qsvtest::ProveServicesSecret(c, Secret()); }
    std::string Secret() const { return serviceauth::ReadServiceSecret(dir_.wpath()); }
    // The secret itself as a presentation, as clients sent it before it was proven.
    static std::u16string PlainSecretBody(const std::string &secret)
    {
        return u"<request version=\"1\"><secret>" + std::u16string(secret.begin(), secret.end()) + u"</secret></request>";
    }
    // A presentation answered with success.
    bool Present(WireClient &c, const std::u16string &body)
    {
        const auto reply = Ask(c, 77, serviceauth::kPresentCredentialCode, body);
        return reply && BodyText(*reply).find(kSuccess) != std::string::npos;
    }

    LogCapture log_;
    qsvtest::TempDir dir_;
    int sipPort_ = 0;
    gbsrv::CTransmitMgr::Options options_;
    std::unique_ptr<gbsrv::CTransmitMgr> mgr_;
    std::vector<std::unique_ptr<gbsim::LowerPlatformSim>> sims_;
    // Each publication kept whole, in order, from now on (instead of the
    // lists of all of them in published_).
    void KeepPublications()
    {
        mgr_->SetPublisher([this](gbsrv::ResourceLists &lists) {
            std::lock_guard lk(publishedMu_);
            publications_.emplace_back(lists.begin(), lists.end());
            return std::uint64_t(0);
        });
    }
    // The cameras of the kept publications; publishedMu_ held.
    std::size_t PublishedCameras() const
    {
        std::size_t n = 0;
        for (const auto &p : publications_)
            for (const auto &l : p)
                n += l.entries.size();
        return n;
    }
    // Waits until the kept publications hold at least `n` cameras.
    bool WaitPublishedCameras(std::size_t n)
    {
        return qsvtest::WaitUntil(
            [&] {
                std::lock_guard lk(publishedMu_);
                return PublishedCameras() >= n;
            },
            30000);
    }

    std::mutex publishedMu_;
    std::vector<TYPED_RESOURCE_LIST_WITH_GROUP> published_;
    std::vector<std::vector<TYPED_RESOURCE_LIST_WITH_GROUP>> publications_;
};

// ---- Commands -----------------------------------------------------------------------

TEST_F(ServiceFixture, CommandsReachTheLowerPlatform)
{
    Start();
    auto &sim = AddSim(kSub1);
    WireClient c;
    ASSERT_TRUE(Connect(c));

    // 0xB001 adds the platform: its SIP server starts and the platform registers.
    auto add = Ask(c, 11, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({RecordFor(sim, "p1")}));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->words[1], 11u);
    EXPECT_EQ(add->words[2], gbproto::CMD_UPDATE_GB28181PLATFORM);
    EXPECT_EQ(add->words[8], add->body.size());
    EXPECT_NE(BodyText(*add).find(kSuccess), std::string::npos) << BodyText(*add);
    ASSERT_TRUE(mgr_->FindBySubPlatform(W(kSub1)));
    EXPECT_EQ(sim.Register(), 200);

    // 0xB004: the INVITE of the plain play, with the receiver in its offer.
    const std::u16string play =
        gbproto::WritePlayRequest({{L"34020000001320000001", L"127.0.0.1", 30000, W(kSub1)}});
    auto played = Ask(c, 12, gbproto::CMD_GB28181PLATFORM_PLAY, play);
    ASSERT_TRUE(played);
    EXPECT_NE(BodyText(*played).find(kSuccess), std::string::npos);
    ASSERT_TRUE(sim.WaitFor("INVITE", 1));
    const gbsim::Received invite = sim.Requests("INVITE").at(0);
    EXPECT_EQ(invite.toUser, "34020000001320000001");
    EXPECT_EQ(invite.body.rfind(std::string("v=0\r\no=") + kGbId + " 0 0 IN IP4 127.0.0.1\r\ns=Play\r\nc=IN IP4 127.0.0.1\r\n", 0), 0u)
        << invite.body;
    EXPECT_NE(invite.body.find("m=video 30000 RTP/AVP 96 98 97\r\n"), std::string::npos);
    ASSERT_TRUE(sim.WaitFor("ACK", 1));

    // 0xB005: BYE.
    auto stopped = Ask(c, 13, gbproto::CMD_GB28181PLATFORM_UNPLAY, play);
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(sim.WaitFor("BYE", 1));
    EXPECT_EQ(sim.Requests("BYE").at(0).callId, invite.callId);

    // 0xB006 PTZ_UP at speed 32: the DeviceControl bytes; an unknown
    // sub-platform answers "not found".
    auto ptz = Ask(c, 14, gbproto::CMD_GB28181PLATFORM_PTZ,
                   gbproto::WritePtzRequest({{W(kSub1), L"34020000001320000001", 1, 32, false, L""}}));
    ASSERT_TRUE(ptz);
    EXPECT_NE(BodyText(*ptz).find(kSuccess), std::string::npos) << BodyText(*ptz);
    ASSERT_TRUE(sim.WaitUntil(
        [&] {
            for (const auto &m : sim.Requests("MESSAGE"))
                if (m.body.find("<PTZCmd>A50F0108002000DD</PTZCmd>") != std::string::npos)
                    return true;
            return false;
        },
        std::chrono::seconds(5)));
    auto ptzUnknown = Ask(c, 15, gbproto::CMD_GB28181PLATFORM_PTZ,
                          gbproto::WritePtzRequest({{L"34020000002000000099", L"34020000001320000001", 1, 32, false, L""}}));
    ASSERT_TRUE(ptzUnknown);
    EXPECT_NE(BodyText(*ptzUnknown).find("<status>281479271686150</status>"), std::string::npos)
        << BodyText(*ptzUnknown); // 0x2006 in module 0x10001

    // 0xB002 removes it: the SIP server stops and frees its port.
    auto del = Ask(c, 16, gbproto::CMD_DEL_GB28181PLATFORM, gbproto::WriteIdentifierRequest({L"p1"}));
    ASSERT_TRUE(del);
    EXPECT_NE(BodyText(*del).find(kSuccess), std::string::npos);
    EXPECT_FALSE(mgr_->FindBySubPlatform(W(kSub1)));
    EXPECT_EQ(mgr_->SipServerCount(), 0u);
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return HeldUdpPort(sipPort_).Ok(); })) << "the port is free again";
}

// A play's receiver is one of this system's services (a peer that may use
// the command port, or this machine) at a port of 1024 or more: anything
// else is refused and the camera is not invited.
// ---- Credentials --------------------------------------------------------------------

TEST_F(ServiceFixture, RequestsBeforeAGoodCredentialAreRefusedAndReachNothing)
{
    Start();
    auto &sim = AddSim(kSub1);
    const std::string secret = Secret();
    ASSERT_EQ(secret.size(), 64u) << "made at the start";
    std::string wrong = secret;
    wrong[5] = wrong[5] == 'a' ? 'b' : 'a';
    const std::u16string add = gbproto::WritePlatformRequest({RecordFor(sim, "p1")});
    const std::u16string play = gbproto::WritePlayRequest({{L"34020000001320000001", L"127.0.0.1", 30000, W(kSub1)}});
    auto ticketBody = [](const std::string &t) {
        const std::string b = serviceauth::CredentialBody({serviceauth::CredentialKind::Ticket, t});
        return std::u16string(b.begin(), b.end());
    };
    struct Case {
        const char *what;
        std::string first; // bytes sent before the requests behind them
    } cases[] = {
        {"an add without a credential", WireClient::Encode(1, gbproto::CMD_UPDATE_GB28181PLATFORM, add)},
        {"a play without a credential", WireClient::Encode(1, gbproto::CMD_GB28181PLATFORM_PLAY, play)},
        {"a wrong secret", WireClient::Encode(1, serviceauth::kPresentCredentialCode, PlainSecretBody(wrong))},
        // The secret is proven, never sent: the right one in clear admits nothing.
        {"the secret itself", WireClient::Encode(1, serviceauth::kPresentCredentialCode, PlainSecretBody(secret))},
        {"a proof without a challenge",
         WireClient::Encode(1, serviceauth::kPresentCredentialCode,
                            qsvtest::PresentationText(serviceauth::CredentialBody(
                                {serviceauth::CredentialKind::Proof,
                                 serviceauth::SecretProof(secret, serviceauth::ProofSide::Client,
                                                          {serviceauth::kGB28181CommandService, mgr_->ListenPort()},
                                                          std::string(64, '1'), std::string(64, '2'))})))},
        {"a ticket nobody issued", WireClient::Encode(1, serviceauth::kPresentCredentialCode, ticketBody(std::string(32, 'c')))},
        {"an empty presentation", WireClient::Encode(1, serviceauth::kPresentCredentialCode)},
        {"the secret as another element",
         WireClient::Encode(1, serviceauth::kPresentCredentialCode,
                            u"<request><password>" + std::u16string(secret.begin(), secret.end()) + u"</password></request>")},
        // A presentation announcing more than a credential's size is refused
        // at its header, before its body is buffered.
        {"an oversized presentation", WireClient::Encode(1, serviceauth::kPresentCredentialCode).substr(0, 32) +
                                          std::string("\x00\x00\x10\x00", 4)},
    };
    for (const Case &k : cases) {
        WireClient c;
        ASSERT_TRUE(c.Connect(mgr_->ListenPort()));
        // The requests a stranger would pipeline behind it.
        ASSERT_TRUE(c.SendRaw(k.first + WireClient::Encode(2, gbproto::CMD_UPDATE_GB28181PLATFORM, add) +
                              WireClient::Encode(3, gbproto::CMD_GB28181PLATFORM_PLAY, play)));
        EXPECT_FALSE(c.Read(20000)) << k.what << ": nothing is answered";
        EXPECT_TRUE(c.WaitClosed(20000)) << k.what;
    }
    EXPECT_FALSE(mgr_->FindBySubPlatform(W(kSub1))) << "no platform was added";
    EXPECT_EQ(mgr_->SipServerCount(), 0u);
    EXPECT_EQ(sim.Count("INVITE"), 0u);
    EXPECT_TRUE(log_.Contains("before a credential; the connection is closed"));
    EXPECT_TRUE(log_.Contains("presented a credential this service does not accept"));
    EXPECT_TRUE(log_.Contains("presented the services' secret itself, which is proven, never sent"));
    EXPECT_FALSE(log_.Contains(secret)) << "the secret is never logged";

    // The system's own peer is served end to end.
    WireClient own;
    ASSERT_TRUE(Connect(own));
    auto added = Ask(own, 11, gbproto::CMD_UPDATE_GB28181PLATFORM, add);
    ASSERT_TRUE(added);
    EXPECT_NE(BodyText(*added).find(kSuccess), std::string::npos);
    ASSERT_TRUE(mgr_->FindBySubPlatform(W(kSub1)));
}

TEST_F(ServiceFixture, ConnectionsThatPresentNothingAreClosedAfterTheCredentialWait)
{
    mgr_->SetCredentialWaitMs(1000);
    Start();
    WireClient admitted;
    ASSERT_TRUE(Connect(admitted));
    std::vector<std::unique_ptr<WireClient>> silent;
    for (int i = 0; i < 8; ++i) {
        silent.push_back(std::make_unique<WireClient>());
        ASSERT_TRUE(silent.back()->Connect(mgr_->ListenPort()));
    }
    for (auto &c : silent)
        EXPECT_TRUE(c->WaitClosed(20000)) << "a connection that said nothing";
    EXPECT_TRUE(log_.Contains("presented no credential within 1000 ms"));
    auto served = Ask(admitted, 2, gbproto::CMD_ENUM_RESOURCE_BY_GROUP, gbproto::WriteGroupRequest({kUnservedCatalogue}));
    ASSERT_TRUE(served) << "the admitted connection stays";
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return mgr_->ConnectionCount() == 1; }, 20000)) << "the silent ones hold no slot";
}

TEST_F(ServiceFixture, EachConnectionPresentsItsOwnCredential)
{
    Start();
    WireClient admitted;
    ASSERT_TRUE(Connect(admitted));
    WireClient other;
    ASSERT_TRUE(other.Connect(mgr_->ListenPort()));
    ASSERT_TRUE(other.SendRaw(WireClient::Encode(1, gbproto::CMD_ENUM_RESOURCE_BY_GROUP,
                                                 gbproto::WriteGroupRequest({kUnservedCatalogue}))));
    EXPECT_FALSE(other.Read(20000));
    EXPECT_TRUE(other.WaitClosed(20000)) << "another connection's credential opens nothing";
    auto served = Ask(admitted, 2, gbproto::CMD_ENUM_RESOURCE_BY_GROUP, gbproto::WriteGroupRequest({kUnservedCatalogue}));
    ASSERT_TRUE(served);
    EXPECT_NE(BodyText(*served).find(kSuccess), std::string::npos);

    // The proof and a request behind it in one write, as the plug-ins' link
    // may send them once the service proved itself: both answered, in order.
    WireClient pipelined;
    ASSERT_TRUE(pipelined.Connect(mgr_->ListenPort()));
    serviceauth::SecretHandshakeClient handshake;
    ASSERT_TRUE(pipelined.SendRaw(WireClient::Encode(4, serviceauth::kPresentCredentialCode,
                                                     qsvtest::PresentationText(handshake.Hello(
                                                         qsvtest::GbCommandPurpose(pipelined.Fd()))))));
    auto challenged = pipelined.Read(20000);
    ASSERT_TRUE(challenged);
    const std::string proof = handshake.Answer(qsvtest::AsciiOfUtf16(challenged->body), Secret());
    ASSERT_FALSE(proof.empty());
    ASSERT_TRUE(pipelined.SendRaw(WireClient::Encode(5, serviceauth::kPresentCredentialCode,
                                                     qsvtest::PresentationText(proof)) +
                                  WireClient::Encode(6, gbproto::CMD_ENUM_RESOURCE_BY_GROUP,
                                                     gbproto::WriteGroupRequest({kUnservedCatalogue}))));
    auto first = pipelined.Read(20000);
    auto second = pipelined.Read(20000);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->words[1], 5u);
    EXPECT_EQ(second->words[1], 6u);
    EXPECT_NE(BodyText(*second).find(kSuccess), std::string::npos);
}

TEST_F(ServiceFixture, ATicketTheMasterKnowsAdmits)
{
    Start();
    const std::string known(32, 'd');
    std::atomic<int> asked{0};
    mgr_->SetTicketChecker([&](const std::string &ticket) {
        ++asked;
        serviceauth::TicketAnswer a;
        a.valid = ticket == known;
        a.oid = L"RT_USER_1";
        return a;
    });
    auto ticketBody = [](const std::string &t) {
        const std::string b = serviceauth::CredentialBody({serviceauth::CredentialKind::Ticket, t});
        return std::u16string(b.begin(), b.end());
    };
    WireClient c;
    ASSERT_TRUE(c.Connect(mgr_->ListenPort()));
    ASSERT_TRUE(Present(c, ticketBody(known)));
    auto served = Ask(c, 2, gbproto::CMD_GB28181PLATFORM_UNPLAY, gbproto::WritePlayRequest({}));
    ASSERT_TRUE(served);
    EXPECT_NE(BodyText(*served).find(kSuccess), std::string::npos);

    WireClient stranger;
    ASSERT_TRUE(stranger.Connect(mgr_->ListenPort()));
    ASSERT_TRUE(stranger.SendRaw(WireClient::Encode(1, serviceauth::kPresentCredentialCode, ticketBody(std::string(32, 'e')))));
    EXPECT_FALSE(stranger.Read(20000));
    EXPECT_TRUE(stranger.WaitClosed(20000));
    EXPECT_EQ(asked.load(), 2);

    // Without a master session no ticket is good.
    mgr_->SetTicketChecker({});
    WireClient late;
    ASSERT_TRUE(late.Connect(mgr_->ListenPort()));
    ASSERT_TRUE(late.SendRaw(WireClient::Encode(1, serviceauth::kPresentCredentialCode, ticketBody(known))));
    EXPECT_FALSE(late.Read(20000));
    EXPECT_TRUE(late.WaitClosed(20000));
    EXPECT_TRUE(log_.Contains("has no master session to check it with"));
}

// The master's answers about tickets, as a test's own master would give them:
// a holder per ticket, changed while connections are open.
class TicketBook {
public:
    void Issue(const std::string &ticket, std::wstring oid, std::set<std::wstring> rights)
    {
        std::lock_guard lk(mu_);
        serviceauth::TicketAnswer &a = holders_[ticket];
        a.valid = true;
        a.oid = std::move(oid);
        a.name = a.oid;
        a.permissions = std::move(rights);
    }
    void LogOut(const std::string &ticket)
    {
        std::lock_guard lk(mu_);
        holders_.erase(ticket);
    }
    // The holder of `ticket` sees the master's signal `signalId`.
    void Show(const std::string &ticket, const std::wstring &signalId)
    {
        std::lock_guard lk(mu_);
        seen_[ticket].insert(signalId);
    }
    // ... and may control it (its own right on the signal).
    void Control(const std::string &ticket, const std::wstring &signalId)
    {
        std::lock_guard lk(mu_);
        seen_[ticket].insert(signalId);
        controlled_[ticket].insert(signalId);
    }
    int Asked() const { return asked_.load(); }
    // The signals the last questions named.
    std::vector<std::wstring> LastAskedIds()
    {
        std::lock_guard lk(mu_);
        return lastIds_;
    }
    // The most signals one question named.
    std::size_t LargestQuestion()
    {
        std::lock_guard lk(mu_);
        return largest_;
    }
    // As the master answers: each signal asked about, seen or not; a
    // question of more than 256 signals is refused whole, which reads as a
    // ticket nobody holds.
    gbsrv::CTransmitMgr::TicketIdsCheck IdsChecker()
    {
        return [this](const std::string &ticket, const std::vector<std::wstring> &ids) {
            ++asked_;
            std::lock_guard lk(mu_);
            lastIds_ = ids;
            largest_ = std::max(largest_, ids.size());
            auto it = holders_.find(ticket);
            if (it == holders_.end() || ids.size() > 256)
                return serviceauth::TicketAnswer{};
            serviceauth::TicketAnswer a = it->second;
            for (const std::wstring &id : ids) {
                a.visible[id] = seen_[ticket].count(id) != 0;
                a.controllable[id] = controlled_[ticket].count(id) != 0;
            }
            return a;
        };
    }
    serviceauth::TicketCheck Checker()
    {
        return [this](const std::string &ticket) {
            ++asked_;
            std::lock_guard lk(mu_);
            auto it = holders_.find(ticket);
            return it == holders_.end() ? serviceauth::TicketAnswer{} : it->second;
        };
    }
    static std::u16string Body(const std::string &ticket)
    {
        const std::string b = serviceauth::CredentialBody({serviceauth::CredentialKind::Ticket, ticket});
        return std::u16string(b.begin(), b.end());
    }

private:
    std::mutex mu_;
    std::map<std::string, serviceauth::TicketAnswer> holders_;
    std::map<std::string, std::set<std::wstring>> seen_;
    std::map<std::string, std::set<std::wstring>> controlled_;
    std::vector<std::wstring> lastIds_;
    std::size_t largest_ = 0;
    std::atomic<int> asked_{0};
};

constexpr const char *kNotAllowed = "<status>281479271682066</status>"; // 0x1012 in module 0x10001

TEST_F(ServiceFixture, TheTicketHoldersRightDecidesPlatformAdministration)
{
    Start();
    auto &sim = AddSim(kSub1);
    TicketBook book;
    mgr_->SetTicketChecker(book.Checker());
    struct Case {
        const char *what;
        std::wstring oid;
        std::set<std::wstring> rights;
        bool administers;
    } cases[] = {
        {"a user with no right", L"RT_USER.guest", {}, false},
        {"a user with another right", L"RT_USER.op", {L"power-control", L"admin-users"}, false},
        {"a user with the right of device administration", L"RT_USER.devices", {serviceauth::kRightAdminDevices}, true},
        {"the administrator", L"RT_USER.Admin", {}, true},
    };
    const std::u16string add = gbproto::WritePlatformRequest({RecordFor(sim, "p1")});
    const std::u16string del = gbproto::WriteIdentifierRequest({L"p1"});
    WireClient own; // the services' secret: the system's own link
    ASSERT_TRUE(Connect(own));
    int n = 0;
    for (const Case &k : cases) {
        const std::string ticket = std::string(31, 'a') + static_cast<char>('0' + n++);
        book.Issue(ticket, k.oid, k.rights);
        WireClient c;
        ASSERT_TRUE(c.Connect(mgr_->ListenPort()));
        ASSERT_TRUE(Present(c, TicketBook::Body(ticket))) << k.what;

        auto added = Ask(c, 2, gbproto::CMD_UPDATE_GB28181PLATFORM, add);
        ASSERT_TRUE(added) << k.what << ": a refusal is answered";
        EXPECT_EQ(added->words[2], gbproto::CMD_UPDATE_GB28181PLATFORM);
        EXPECT_NE(BodyText(*added).find(k.administers ? kSuccess : kNotAllowed), std::string::npos)
            << k.what << ": " << BodyText(*added);
        EXPECT_EQ(mgr_->FindBySubPlatform(W(kSub1)) != nullptr, k.administers) << k.what;
        if (!k.administers) {
            EXPECT_NE(sim.Register(true, false, std::chrono::milliseconds(1000)), 200) << k.what << ": the platform it tried to add cannot register";
            // Nor does it remove one the system added.
            ASSERT_TRUE(Ask(own, 3, gbproto::CMD_UPDATE_GB28181PLATFORM, add));
            ASSERT_TRUE(mgr_->FindBySubPlatform(W(kSub1)));
        }
        auto removed = Ask(c, 4, gbproto::CMD_DEL_GB28181PLATFORM, del);
        ASSERT_TRUE(removed) << k.what;
        EXPECT_NE(BodyText(*removed).find(k.administers ? kSuccess : kNotAllowed), std::string::npos) << k.what;
        EXPECT_EQ(mgr_->FindBySubPlatform(W(kSub1)) == nullptr, k.administers) << k.what;
        // A catalogue query is administration too.
        for (std::uint32_t code : {gbproto::CMD_ENUM_RESOURCE_BY_GROUP, gbproto::CMD_GB28181PLATFORM_REFRESH_GROUP}) {
            auto groups = Ask(c, 5, code, gbproto::WriteGroupRequest({kUnservedCatalogue}));
            ASSERT_TRUE(groups) << k.what;
            EXPECT_NE(BodyText(*groups).find(k.administers ? kSuccess : kNotAllowed), std::string::npos)
                << k.what << std::hex << code;
        }
        // What needs no right is served to every holder.
        auto stops = Ask(c, 5, gbproto::CMD_GB28181PLATFORM_UNPLAY, gbproto::WritePlayRequest({}));
        ASSERT_TRUE(stops) << k.what;
        EXPECT_NE(BodyText(*stops).find(kSuccess), std::string::npos) << k.what;
        if (!k.administers) {
            ASSERT_TRUE(Ask(own, 6, gbproto::CMD_DEL_GB28181PLATFORM, del));
        }
        ASSERT_FALSE(mgr_->FindBySubPlatform(W(kSub1)));
    }
    EXPECT_TRUE(log_.Contains("has no right to request 0xb001; refused"));
}

// A camera command of a ticket's holder goes out only for cameras the master
// says the holder sees (a play) or may control (a PTZ): any other is refused,
// and the lower platform receives nothing of it (nor of a request that names
// one allowed and one other camera). A camera seen only on a wall the holder
// uses is played, not steered. The services' secret uses every camera.
TEST_F(ServiceFixture, ACameraCommandNeedsTheHoldersRightOnTheCamera)
{
    Start();
    auto &sim = AddSim(kSub1);
    TicketBook book;
    mgr_->SetTicketIdsChecker(book.IdsChecker());
    WireClient own;
    ASSERT_TRUE(Connect(own));
    ASSERT_TRUE(Ask(own, 1, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({RecordFor(sim, "p1")})));
    ASSERT_EQ(sim.Register(), 200);
    const std::wstring seen = L"34020000001320000001", unseen = L"34020000001320000002",
                       watched = L"34020000001320000003";
    const std::string ticket(32, 'c');
    book.Issue(ticket, L"RT_USER.op", {});
    book.Control(ticket, gbsrv::CameraSignalId(W(kSub1), seen));
    book.Show(ticket, gbsrv::CameraSignalId(W(kSub1), watched));
    WireClient op;
    ASSERT_TRUE(op.Connect(mgr_->ListenPort()));
    ASSERT_TRUE(Present(op, TicketBook::Body(ticket)));

    auto playOf = [&](std::vector<std::wstring> cameras) {
        std::vector<gbproto::PlayItem> items;
        for (const auto &camera : cameras)
            items.push_back({camera, L"127.0.0.1", 30000, W(kSub1)});
        return gbproto::WritePlayRequest(items);
    };
    auto ptzOf = [&](std::vector<std::wstring> cameras) {
        std::vector<gbproto::PtzItem> items;
        for (const auto &camera : cameras)
            items.push_back({W(kSub1), camera, 1, 32, false, L""});
        return gbproto::WritePtzRequest(items);
    };
    struct Refused {
        const char *what;
        std::uint32_t code;
        std::u16string body;
    } refused[] = {
        {"a play of an unseen camera", gbproto::CMD_GB28181PLATFORM_PLAY, playOf({unseen})},
        {"a PTZ on an unseen camera", gbproto::CMD_GB28181PLATFORM_PTZ, ptzOf({unseen})},
        {"a play of a seen and an unseen camera", gbproto::CMD_GB28181PLATFORM_PLAY, playOf({seen, unseen})},
        {"a PTZ on a seen and an unseen camera", gbproto::CMD_GB28181PLATFORM_PTZ, ptzOf({seen, unseen})},
        {"a PTZ on a camera seen but not controlled", gbproto::CMD_GB28181PLATFORM_PTZ, ptzOf({watched})},
        {"a PTZ on a controlled and a watched camera", gbproto::CMD_GB28181PLATFORM_PTZ, ptzOf({seen, watched})},
        {"a decoder play of an unseen camera", gbproto::CMD_GB28181PLATFORM_PLAY,
         gbproto::WritePlayRequest({{gbproto::MakeDecoderForm({unseen, W(kSub1), L"34020000001190000001"}), L"", 0,
                                     W(kSub1)}})},
    };
    std::uint32_t id = 10;
    for (const Refused &r : refused) {
        auto answer = Ask(op, id++, r.code, r.body);
        ASSERT_TRUE(answer) << r.what;
        EXPECT_NE(BodyText(*answer).find(kNotAllowed), std::string::npos) << r.what << ": " << BodyText(*answer);
    }
    const std::vector<std::wstring> asked = book.LastAskedIds();
    EXPECT_NE(std::find(asked.begin(), asked.end(), gbsrv::CameraSignalId(W(kSub1), unseen)), asked.end())
        << "the master is asked about the camera named";

    // The seen camera: played and steered. Commands run in their order, so
    // once these reach the lower platform the refused ones would have too.
    auto played = Ask(op, id++, gbproto::CMD_GB28181PLATFORM_PLAY, playOf({seen}));
    ASSERT_TRUE(played);
    EXPECT_NE(BodyText(*played).find(kSuccess), std::string::npos) << BodyText(*played);
    auto steered = Ask(op, id++, gbproto::CMD_GB28181PLATFORM_PTZ, ptzOf({seen}));
    ASSERT_TRUE(steered);
    EXPECT_NE(BodyText(*steered).find(kSuccess), std::string::npos) << BodyText(*steered);
    auto ptzMessages = [&] {
        std::vector<std::string> bodies;
        for (const auto &m : sim.Requests("MESSAGE"))
            if (m.body.find("<CmdType>DeviceControl</CmdType>") != std::string::npos)
                bodies.push_back(m.body);
        return bodies;
    };
    ASSERT_TRUE(sim.WaitFor("INVITE", 1));
    ASSERT_TRUE(sim.WaitUntil([&] { return !ptzMessages().empty(); }, std::chrono::seconds(5)));
    const auto invites = sim.Requests("INVITE");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0].toUser, shared::UTF16ToUTF8(seen));
    const auto ptz = ptzMessages();
    ASSERT_EQ(ptz.size(), 1u);
    EXPECT_NE(ptz[0].find(shared::UTF16ToUTF8(seen)), std::string::npos) << ptz[0];

    // The system's own services use every camera.
    auto byService = Ask(own, id++, gbproto::CMD_GB28181PLATFORM_PTZ, ptzOf({unseen}));
    ASSERT_TRUE(byService);
    EXPECT_NE(BodyText(*byService).find(kSuccess), std::string::npos) << BodyText(*byService);
    EXPECT_TRUE(sim.WaitUntil([&] { return ptzMessages().size() == 2; }, std::chrono::seconds(5)));

    // The camera it only sees is played.
    auto watching = Ask(op, id++, gbproto::CMD_GB28181PLATFORM_PLAY, playOf({watched}));
    ASSERT_TRUE(watching);
    EXPECT_NE(BodyText(*watching).find(kSuccess), std::string::npos) << BodyText(*watching);
    ASSERT_TRUE(sim.WaitFor("INVITE", 2));
    EXPECT_EQ(sim.Requests("INVITE").back().toUser, shared::UTF16ToUTF8(watched));
    EXPECT_TRUE(log_.Contains("may not steer the camera"));
    EXPECT_EQ(ptzMessages().size(), 2u);
}

// Catalogue queries are the installation's administration: a holder without
// "admin-devices" is refused and the lower platform hears nothing. An
// administrator's request sends each distinct query once, a request of too
// many identifiers is refused whole, and a query the lower platform has not
// answered yet is not sent again until it answers.
TEST_F(ServiceFixture, CatalogueQueriesAreAdministrationSentOnceEachAndNotWhilePending)
{
    Start();
    auto &sim = AddSim(kSub1);
    sim.SetAnswerQueries(false); // every query stays pending until the catalogue is sent
    // The channels queried below, of four kinds, each as the sub-platform
    // lists it (only what it listed is queried).
    const std::map<std::string, int> kinds = {{"op", 1000000}, {"ch", 2000000}, {"quick", 3000000}, {"mark", 4000000}};
    const auto channelOf = [&](const std::string &kind, std::size_t i) {
        return "3402000000132" + std::to_string(kinds.at(kind) + static_cast<int>(i));
    };
    std::vector<gbsim::CatalogItem> listed{{L"34020000001320000001", L"cam", W(kSub1), L""}};
    for (const auto &[kind, base] : kinds)
        for (std::size_t i = 0; i < 50; ++i)
            listed.push_back({W(channelOf(kind, i)), L"cam", W(kSub1), L""});
    sim.SetCatalog(listed);
    TicketBook book;
    mgr_->SetTicketChecker(book.Checker());
    WireClient own;
    ASSERT_TRUE(Connect(own));
    ASSERT_TRUE(Ask(own, 1, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({RecordFor(sim, "p1")})));
    ASSERT_EQ(sim.Register(), 200);
    auto sip = mgr_->FindBySubPlatform(W(kSub1));
    ASSERT_TRUE(sip);
    sip->SetCatalogQueryPendingTime(std::chrono::hours(1)); // however slow the machine
    sim.SendCatalog();
    ASSERT_TRUE(sim.WaitUntil([&] { return sip->CatalogItemCount(W(kSub1)) == listed.size(); }, std::chrono::seconds(10)));
    const std::string administrator(32, 'a'), devices(32, 'b'), operatorTicket(32, 'c');
    book.Issue(administrator, L"RT_USER.admin", {});
    book.Issue(devices, L"RT_USER.dev", {serviceauth::kRightAdminDevices});
    book.Issue(operatorTicket, L"RT_USER.op", {L"power-control"});
    WireClient admin, dev, op;
    const std::pair<WireClient *, const std::string *> holders[] = {
        {&admin, &administrator}, {&dev, &devices}, {&op, &operatorTicket}};
    for (const auto &[c, t] : holders) {
        ASSERT_TRUE(c->Connect(mgr_->ListenPort()));
        ASSERT_TRUE(Present(*c, TicketBook::Body(*t)));
    }
    auto queries = [&] {
        std::vector<std::string> ids;
        for (const auto &m : sim.Requests("MESSAGE"))
            if (m.body.find("<CmdType>Catalog</CmdType>") != std::string::npos &&
                m.body.find("<SN>17430</SN>") != std::string::npos) {
                const auto at = m.body.find("<DeviceID>") + 10;
                ids.push_back(m.body.substr(at, m.body.find('<', at) - at));
            }
        return ids;
    };
    // 50 distinct channels, each named many times.
    auto named = [&](std::size_t count, const std::string &prefix) {
        std::vector<std::wstring> ids;
        for (std::size_t i = 0; i < count; ++i)
            ids.push_back(W(std::string(kSub1) + "." + channelOf(prefix, i % 50)));
        return gbproto::WriteGroupRequest(ids);
    };
    // The one query of a channel of its own: once it has come, every query
    // sent before it has come too (one socket, in order).
    int marks = 0;
    auto mark = [&](WireClient &c) {
        const std::string channel = channelOf("mark", static_cast<std::size_t>(++marks));
        auto answer = Ask(c, 900 + static_cast<std::uint32_t>(marks), gbproto::CMD_GB28181PLATFORM_REFRESH_GROUP,
                          gbproto::WriteGroupRequest({W(std::string(kSub1) + "." + channel)}));
        EXPECT_TRUE(answer && BodyText(*answer).find(kSuccess) != std::string::npos);
        EXPECT_TRUE(sim.WaitUntil([&] { return !queries().empty() && queries().back() == channel; },
                                   std::chrono::seconds(10)))
            << channel;
    };

    std::uint32_t id = 10;
    for (std::uint32_t code : {gbproto::CMD_ENUM_RESOURCE_BY_GROUP, gbproto::CMD_GB28181PLATFORM_REFRESH_GROUP}) {
        auto refused = Ask(op, id++, code, named(200, "op"));
        ASSERT_TRUE(refused);
        EXPECT_NE(BodyText(*refused).find(kNotAllowed), std::string::npos) << BodyText(*refused);
    }
    mark(admin);
    EXPECT_EQ(queries().size(), 1u) << "a holder without the right sends no query";

    // 2,000 identifiers in one request: refused whole, with the reason.
    for (std::uint32_t code : {gbproto::CMD_ENUM_RESOURCE_BY_GROUP, gbproto::CMD_GB28181PLATFORM_REFRESH_GROUP}) {
        auto tooMany = Ask(admin, id++, code, named(2000, "ch"));
        ASSERT_TRUE(tooMany);
        const std::string body = BodyText(*tooMany);
        EXPECT_NE(body.find(kNotAllowed), std::string::npos) << body;
        EXPECT_NE(body.find("The request names 2000 catalogues; at most 256 are queried in one request."),
                  std::string::npos)
            << body;
    }
    mark(admin);
    EXPECT_EQ(queries().size(), 2u) << "a request over the bound sends nothing";

    // 256 identifiers, 50 distinct: 50 queries, each once.
    auto served = Ask(dev, id++, gbproto::CMD_GB28181PLATFORM_REFRESH_GROUP, named(256, "ch"));
    ASSERT_TRUE(served);
    EXPECT_NE(BodyText(*served).find(kSuccess), std::string::npos) << BodyText(*served);
    mark(admin);
    std::vector<std::string> sent = queries();
    ASSERT_EQ(sent.size(), 53u);
    std::set<std::string> distinct(sent.begin() + 2, sent.end() - 1);
    EXPECT_EQ(distinct.size(), 50u) << "each distinct query once";

    // The same again, five times, while those are pending: nothing more.
    for (int i = 0; i < 5; ++i) {
        auto again = Ask(i % 2 ? dev : admin, id++, gbproto::CMD_ENUM_RESOURCE_BY_GROUP, named(256, "ch"));
        ASSERT_TRUE(again);
        EXPECT_NE(BodyText(*again).find(kSuccess), std::string::npos);
    }
    mark(admin);
    EXPECT_EQ(queries().size(), 54u) << "no second query while one is pending";
    EXPECT_TRUE(log_.Contains("not sent again: the last one is not answered yet"));

    // Once the lower platform answers, a query may go again.
    EXPECT_EQ(sim.SendCatalog(), static_cast<int>((listed.size() + 49) / 50)) << "each MESSAGE of 50 answered";
    auto after = Ask(admin, id++, gbproto::CMD_GB28181PLATFORM_REFRESH_GROUP, named(50, "ch"));
    ASSERT_TRUE(after);
    mark(admin);
    EXPECT_EQ(queries().size(), 105u);

    // A platform that answers at once holds nothing pending: one request
    // still sends each distinct query once.
    sip->SetCatalogQueryPendingTime(std::chrono::milliseconds(0));
    auto quick = Ask(admin, id++, gbproto::CMD_ENUM_RESOURCE_BY_GROUP, named(256, "quick"));
    ASSERT_TRUE(quick);
    EXPECT_NE(BodyText(*quick).find(kSuccess), std::string::npos);
    mark(admin);
    EXPECT_EQ(queries().size(), 156u);
}

// Catalogue ids the lower platform never listed, and ids that are not of the
// GB form (one carrying a PTZ command inside the query's body), are refused
// with the reason and cost the platform nothing: a flood of them sends it no
// query. What it listed is still queried, and a camera id carrying markup is
// refused for PTZ and play alike.
TEST_F(ServiceFixture, CatalogueIdsNoPlatformListedAreNotQueried)
{
    Start();
    auto &sim = AddSim(kSub1);
    sim.SetAnswerQueries(false);
    const std::string camera = "34020000001320000001";
    sim.SetCatalog({{W(camera), L"cam", W(kSub1), L""}});
    WireClient own;
    ASSERT_TRUE(Connect(own));
    ASSERT_TRUE(Ask(own, 1, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({RecordFor(sim, "p1")})));
    ASSERT_EQ(sim.Register(), 200);
    auto sip = mgr_->FindBySubPlatform(W(kSub1));
    ASSERT_TRUE(sip);
    sim.SendCatalog();
    ASSERT_TRUE(sim.WaitUntil([&] { return sip->CatalogListed(W(kSub1), W(camera)); }, std::chrono::seconds(10)));
    const auto received = [&](const char *cmdType) {
        std::size_t n = 0;
        for (const auto &m : sim.Requests("MESSAGE"))
            n += m.body.find(std::string("<CmdType>") + cmdType + "</CmdType>") != std::string::npos;
        return n;
    };
    std::uint32_t id = 10;
    const auto expectRefused = [&](std::uint32_t code, const std::u16string &body, const std::string &why) {
        auto answer = Ask(own, id++, code, body);
        ASSERT_TRUE(answer);
        const std::string text = BodyText(*answer);
        EXPECT_NE(text.find(kNotAllowed), std::string::npos) << text;
        EXPECT_NE(text.find(why), std::string::npos) << text;
    };
    const std::wstring injected = W(std::string(kSub1)) +
                                  L".X</DeviceID><CmdType>DeviceControl</CmdType><PTZCmd>A50F010800FA00B7</PTZCmd>"
                                  L"<DeviceID>";
    expectRefused(gbproto::CMD_GB28181PLATFORM_REFRESH_GROUP, gbproto::WriteGroupRequest({injected}),
                  "is neither a registered platform nor a sub-platform");
    expectRefused(gbproto::CMD_GB28181PLATFORM_PTZ,
                  gbproto::WritePtzRequest({{W(kSub1), W(camera) + L"</DeviceID><PTZCmd>A50F010800FA00B7</PTZCmd>", 1,
                                             32, false, L""}}),
                  "is not a camera&apos;s GB28181 code");
    expectRefused(gbproto::CMD_GB28181PLATFORM_PLAY,
                  gbproto::WritePlayRequest({{W(camera) + L"@x", L"127.0.0.1", 30000, W(kSub1)}}),
                  "is not a camera&apos;s GB28181 code");

    // The flood: requests of 256 unlisted ids each, one after another.
    constexpr int kRequests = 100;
    const auto began = std::chrono::steady_clock::now();
    std::size_t named = 0;
    for (int r = 0; r < kRequests; ++r) {
        std::vector<std::wstring> ids;
        for (int i = 0; i < 256; ++i)
            ids.push_back(W(std::string(kSub1) + ".3402000000132" + std::to_string(5000000 + r * 256 + i)));
        named += ids.size();
        expectRefused(r % 2 ? gbproto::CMD_ENUM_RESOURCE_BY_GROUP : gbproto::CMD_GB28181PLATFORM_REFRESH_GROUP,
                      gbproto::WriteGroupRequest(ids), "never listed");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // What it listed is queried: once it has come, anything sent before it
    // has come too (one socket, in order).
    auto listedQuery = Ask(own, id++, gbproto::CMD_GB28181PLATFORM_REFRESH_GROUP,
                           gbproto::WriteGroupRequest({W(std::string(kSub1) + "." + camera)}));
    ASSERT_TRUE(listedQuery);
    EXPECT_NE(BodyText(*listedQuery).find(kSuccess), std::string::npos) << BodyText(*listedQuery);
    ASSERT_TRUE(sim.WaitUntil([&] { return received("Catalog") >= 1; }, std::chrono::seconds(10)));
    std::printf("catalogue queries the platform received for %zu unlisted ids in %d requests (%.1f s): %zu\n", named,
                kRequests, seconds, received("Catalog") - 1);
    EXPECT_EQ(received("Catalog"), 1u) << "only the listed one";
    EXPECT_EQ(received("DeviceControl"), 0u);
    EXPECT_EQ(sim.Count("INVITE"), 0u);
}

// The master is slow to answer about one connection's ticket (its
// presentation, or the re-check before a request that needs a right): the
// question waits off the command thread, and another, admitted connection's
// command is answered meanwhile, well within the question's own bound. The
// waiting connection's requests are answered once the master answered, in
// the order they were sent.
TEST_F(ServiceFixture, AnAdmittedConnectionIsServedWhileTheMasterIsSlowAboutAnotherTicket)
{
    struct Case {
        const char *what;
        bool atPresentation; // else the re-check of an admitted connection
    } cases[] = {{"a presentation waits", true}, {"a re-check waits", false}};
    Start();
    // Requests that need no right run on an answer up to this old.
    mgr_->SetTicketRecheckAge(std::chrono::hours(1));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const std::string quick(32, 'a'), slow(32, k.atPresentation ? 'b' : 'c');
        // A master stand-in that answers about `slow` at once until held,
        // then only once released.
        struct Hold {
            std::mutex mu;
            std::condition_variable cv;
            bool holding = false, released = false;
            int held = 0;
            void Release()
            {
                std::lock_guard lk(mu);
                released = true;
                cv.notify_all();
            }
        };
        // Shared with the checker, which may still run when a check fails.
        auto held = std::make_shared<Hold>();
        Hold &hold = *held;
        struct Released {
            std::shared_ptr<Hold> h;
            ~Released() { h->Release(); } // a failed check leaves no question waiting
        } released{held};
        hold.holding = k.atPresentation;
        mgr_->SetTicketChecker([held, quick, slow](const std::string &ticket) {
            serviceauth::TicketAnswer a;
            a.valid = ticket == quick || ticket == slow;
            a.oid = L"RT_USER.admin"; // holds every right
            a.name = L"admin";
            if (ticket == slow) {
                std::unique_lock lk(held->mu);
                if (held->holding) {
                    ++held->held;
                    held->cv.notify_all();
                    held->cv.wait(lk, [&] { return held->released; });
                }
            }
            return a;
        });
        WireClient admitted, waiting;
        ASSERT_TRUE(admitted.Connect(mgr_->ListenPort()));
        ASSERT_TRUE(Present(admitted, TicketBook::Body(quick)));
        ASSERT_TRUE(waiting.Connect(mgr_->ListenPort()));
        std::string sent;
        if (k.atPresentation) {
            sent = WireClient::Encode(1, serviceauth::kPresentCredentialCode, TicketBook::Body(slow));
        } else {
            ASSERT_TRUE(Present(waiting, TicketBook::Body(slow)));
            std::lock_guard lk(hold.mu);
            hold.holding = true;
        }
        // A catalogue query needs a right: the master is asked before it.
        sent += WireClient::Encode(2, gbproto::CMD_ENUM_RESOURCE_BY_GROUP, gbproto::WriteGroupRequest({kUnservedCatalogue}));
        sent += WireClient::Encode(3, gbproto::CMD_GB28181PLATFORM_UNPLAY, gbproto::WritePlayRequest({}));
        ASSERT_TRUE(waiting.SendRaw(sent));
        {
            std::unique_lock lk(hold.mu);
            ASSERT_TRUE(hold.cv.wait_for(lk, std::chrono::seconds(10), [&] { return hold.held == 1; }))
                << "the master was not asked about the waiting ticket";
        }
        // The question's bound is 5 s: an answer within 2 s came past it.
        ASSERT_TRUE(admitted.SendRaw(
            WireClient::Encode(4, gbproto::CMD_GB28181PLATFORM_UNPLAY, gbproto::WritePlayRequest({}))));
        auto served = admitted.Read(2000);
        ASSERT_TRUE(served) << "the admitted connection's command waited for another connection's ticket";
        EXPECT_EQ(served->words[1], 4u);
        EXPECT_NE(BodyText(*served).find(kSuccess), std::string::npos) << BodyText(*served);
        {
            std::lock_guard lk(hold.mu);
            EXPECT_EQ(hold.held, 1) << "the question is still out";
        }
        hold.Release();
        // The waiting connection's requests, answered in order once the
        // master answered.
        std::vector<std::uint32_t> ids;
        for (int n = k.atPresentation ? 3 : 2; n > 0; --n) {
            auto reply = waiting.Read(10000);
            ASSERT_TRUE(reply) << "answer " << ids.size();
            EXPECT_NE(BodyText(*reply).find(kSuccess), std::string::npos) << BodyText(*reply);
            ids.push_back(reply->words[1]);
        }
        EXPECT_EQ(ids, k.atPresentation ? (std::vector<std::uint32_t>{1, 2, 3}) : (std::vector<std::uint32_t>{2, 3}));
        mgr_->SetTicketChecker({});
    }
}

// A camera command naming more cameras than the master answers about in one
// question is asked about in parts, each camera once: the holder who sees them
// all is served and stays admitted, and one unseen camera among them still
// refuses the whole command.
TEST_F(ServiceFixture, ACommandOfManyCamerasIsAskedAboutInPartsTheMasterAnswers)
{
    Start();
    TicketBook book;
    mgr_->SetTicketIdsChecker(book.IdsChecker());
    mgr_->SetTicketRecheckAge(std::chrono::hours(1));
    const std::string ticket(32, 'd');
    book.Issue(ticket, L"RT_USER.op", {});
    // Cameras of a sub-platform no platform serves: the play is checked and
    // then finds nobody to send to, so nothing goes out ("not found", past
    // the holder's rights).
    const std::wstring sub = L"34020000002000000077";
    std::vector<std::wstring> cameras;
    for (int i = 0; i < 600; ++i) {
        cameras.push_back(L"3402000000132" + std::to_wstring(1000000 + i));
        book.Show(ticket, gbsrv::CameraSignalId(sub, cameras.back()));
    }
    WireClient op;
    ASSERT_TRUE(op.Connect(mgr_->ListenPort()));
    ASSERT_TRUE(Present(op, TicketBook::Body(ticket)));
    auto playOf = [&](const std::vector<std::wstring> &ids) {
        std::vector<gbproto::PlayItem> items;
        for (const auto &camera : ids)
            items.push_back({camera, L"127.0.0.1", 30000, sub});
        return gbproto::WritePlayRequest(items);
    };
    std::vector<std::wstring> named = cameras;
    named.insert(named.end(), cameras.begin(), cameras.begin() + 100); // named twice
    auto played = Ask(op, 2, gbproto::CMD_GB28181PLATFORM_PLAY, playOf(named));
    ASSERT_TRUE(played);
    const std::string answer = BodyText(*played);
    EXPECT_NE(answer.find("<status>281479271686150</status>"), std::string::npos) << answer;
    // Its reason names the first cameras only, however many were named.
    EXPECT_NE(answer.find("Camera 34020000001321000007 was not played"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Camera 34020000001321000008 "), std::string::npos) << answer;
    EXPECT_NE(answer.find("692 more items of the request were not played either."), std::string::npos) << answer;
    EXPECT_LE(book.LargestQuestion(), 256u);
    EXPECT_GE(book.Asked(), 3);

    cameras.push_back(L"34020000001329999999"); // not shown to the holder
    auto refused = Ask(op, 3, gbproto::CMD_GB28181PLATFORM_PLAY, playOf(cameras));
    ASSERT_TRUE(refused) << "the connection stays admitted";
    EXPECT_NE(BodyText(*refused).find(kNotAllowed), std::string::npos) << BodyText(*refused);
}

// A camera command is the first to learn that the holder's login ended (no
// other request asked within the re-check age): the connection is closed, as
// before any other request, and the lower platform receives nothing.
TEST_F(ServiceFixture, ACameraCommandAfterTheLoginEndedClosesTheConnection)
{
    Start();
    auto &sim = AddSim(kSub1);
    TicketBook book;
    mgr_->SetTicketIdsChecker(book.IdsChecker());
    mgr_->SetTicketRecheckAge(std::chrono::hours(1));
    WireClient own;
    ASSERT_TRUE(Connect(own));
    ASSERT_TRUE(Ask(own, 1, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({RecordFor(sim, "p1")})));
    ASSERT_EQ(sim.Register(), 200);
    const std::wstring camera = L"34020000001320000001";
    const std::string ticket(32, 'e');
    book.Issue(ticket, L"RT_USER.op", {});
    book.Show(ticket, gbsrv::CameraSignalId(W(kSub1), camera));
    WireClient op;
    ASSERT_TRUE(op.Connect(mgr_->ListenPort()));
    ASSERT_TRUE(Present(op, TicketBook::Body(ticket)));
    book.LogOut(ticket);
    ASSERT_TRUE(op.SendRaw(WireClient::Encode(
        2, gbproto::CMD_GB28181PLATFORM_PTZ, gbproto::WritePtzRequest({{W(kSub1), camera, 1, 32, false, L""}}))));
    EXPECT_FALSE(op.Read(10000)) << "nothing is answered";
    EXPECT_TRUE(op.WaitClosed(10000)) << "the connection of an ended login stays open";
    EXPECT_TRUE(log_.Contains("the camera command is refused and the connection is closed"));
    // The service's own connection is served after it: had the PTZ gone out,
    // its message would have reached the lower platform first.
    auto steered = Ask(own, 3, gbproto::CMD_GB28181PLATFORM_PTZ, gbproto::WritePtzRequest({{W(kSub1), camera, 2, 32, false, L""}}));
    ASSERT_TRUE(steered);
    auto controls = [&] {
        std::size_t n = 0;
        for (const auto &m : sim.Requests("MESSAGE"))
            n += m.body.find("<CmdType>DeviceControl</CmdType>") != std::string::npos;
        return n;
    };
    ASSERT_TRUE(sim.WaitUntil([&] { return controls() != 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(controls(), 1u) << "the refused PTZ reached the lower platform";
}

TEST_F(ServiceFixture, AConnectionOfATicketIsRefusedOnceItsLoginEnded)
{
    Start();
    auto &sim = AddSim(kSub1);
    TicketBook book;
    mgr_->SetTicketChecker(book.Checker());
    // Requests that need no right run on an answer up to this old.
    mgr_->SetTicketRecheckAge(std::chrono::hours(1));
    const std::string administrator(32, '1'), operatorTicket(32, '2');
    book.Issue(administrator, L"RT_USER.admin", {});
    book.Issue(operatorTicket, L"RT_USER.op", {});
    WireClient admin, op;
    ASSERT_TRUE(admin.Connect(mgr_->ListenPort()));
    ASSERT_TRUE(Present(admin, TicketBook::Body(administrator)));
    ASSERT_TRUE(op.Connect(mgr_->ListenPort()));
    ASSERT_TRUE(Present(op, TicketBook::Body(operatorTicket)));
    const std::u16string add = gbproto::WritePlatformRequest({RecordFor(sim, "p1")});
    auto added = Ask(admin, 2, gbproto::CMD_UPDATE_GB28181PLATFORM, add);
    ASSERT_TRUE(added);
    ASSERT_NE(BodyText(*added).find(kSuccess), std::string::npos);
    const int askedBefore = book.Asked();
    auto stops = Ask(op, 2, gbproto::CMD_GB28181PLATFORM_UNPLAY, gbproto::WritePlayRequest({}));
    ASSERT_TRUE(stops);
    EXPECT_EQ(book.Asked(), askedBefore) << "within the age an ordinary request is not asked about";

    // Both sessions log out at the master. An administrative request is
    // asked about every time: refused at once, the connection closed.
    book.LogOut(administrator);
    book.LogOut(operatorTicket);
    ASSERT_TRUE(admin.SendRaw(WireClient::Encode(3, gbproto::CMD_DEL_GB28181PLATFORM,
                                                 gbproto::WriteIdentifierRequest({L"p1"}))));
    EXPECT_FALSE(admin.Read(10000)) << "nothing is answered";
    EXPECT_TRUE(admin.WaitClosed(10000));
    EXPECT_TRUE(mgr_->FindBySubPlatform(W(kSub1))) << "the platform stays";
    EXPECT_TRUE(log_.Contains("after the login its ticket belongs to ended"));

    // Any request once the last answer is older than the age.
    mgr_->SetTicketRecheckAge(std::chrono::milliseconds(0));
    ASSERT_TRUE(op.SendRaw(WireClient::Encode(3, gbproto::CMD_GB28181PLATFORM_UNPLAY, gbproto::WritePlayRequest({}))));
    EXPECT_FALSE(op.Read(10000));
    EXPECT_TRUE(op.WaitClosed(10000));

    // The ended ticket opens no new connection either.
    WireClient again;
    ASSERT_TRUE(again.Connect(mgr_->ListenPort()));
    ASSERT_TRUE(again.SendRaw(WireClient::Encode(1, serviceauth::kPresentCredentialCode, TicketBook::Body(administrator))));
    EXPECT_FALSE(again.Read(10000));
    EXPECT_TRUE(again.WaitClosed(10000));
}

TEST_F(ServiceFixture, AnOversizedPresentationIsRefusedAtItsHeader)
{
    // The sweep of silent connections would close it only after ten minutes.
    mgr_->SetCredentialWaitMs(600000);
    Start();
    WireClient c;
    ASSERT_TRUE(c.Connect(mgr_->ListenPort()));
    const auto sent = std::chrono::steady_clock::now();
    // A header announcing 1 MiB, no body behind it.
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(1, serviceauth::kPresentCredentialCode).substr(0, 32) +
                          std::string("\x00\x00\x10\x00", 4)));
    EXPECT_TRUE(c.WaitClosed(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    EXPECT_TRUE(log_.Contains("before a credential; the connection is closed"));
}

TEST_F(ServiceFixture, AKeepAliveBeforeAnyPresentationGetsNoHeartbeat)
{
    Start();
    WireClient c;
    ASSERT_TRUE(c.Connect(mgr_->ListenPort()));
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(1, 1)));
    EXPECT_FALSE(c.Read(1000)) << "no heartbeat to a connection that presented nothing";
    // Once it presented, the first packets it gets are the presentations' answers.
    ASSERT_TRUE(Prove(c));
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(2, 1)));
    auto heart = c.Read(10000);
    ASSERT_TRUE(heart) << "an admitted connection's keep-alive is answered";
    EXPECT_EQ(heart->words[2], 1u);
}

TEST_F(ServiceFixture, ConnectionsNotYetAdmittedAreCappedPerAddressAndInTotal)
{
    // Three peers of three networks (all of loopback counts as one): their
    // addresses on the loopback of the test's own namespace.
    RUN_IN_NETNS();
    for (const char *address : {"10.0.1.1", "10.0.2.1", "10.0.3.1"})
        ASSERT_EQ(std::system((std::string("ip addr add ") + address + "/32 dev lo 2>/dev/null || true").c_str()), 0);
    mgr_->SetPendingLimits(3, 5);
    Start();
    std::vector<std::unique_ptr<WireClient>> waiting;
    auto open = [&](std::uint32_t source) {
        qsvtest::SetThreadSourceAddress(source);
        auto c = std::make_unique<WireClient>();
        const bool connected = c->Connect(mgr_->ListenPort());
        qsvtest::SetThreadSourceAddress(0);
        EXPECT_TRUE(connected);
        return c;
    };
    constexpr std::uint32_t kFirst = 0x0A000101, kSecond = 0x0A000201, kThird = 0x0A000301;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(open(kFirst));
        ASSERT_TRUE(qsvtest::WaitUntil([&] { return mgr_->Pending().Waiting() == waiting.size(); }, 10000));
    }
    // The fourth of one address makes the address's oldest give way.
    auto fourth = open(kFirst);
    EXPECT_TRUE(waiting[0]->WaitClosed(5000));
    EXPECT_TRUE(log_.Contains("have not presented a credential yet"));
    // Another address still gets in, up to the total.
    waiting.push_back(open(kSecond));
    waiting.push_back(open(kSecond));
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return mgr_->Pending().Waiting() == 5; }, 10000));
    auto sixth = open(kThird);
    EXPECT_TRUE(waiting[1]->WaitClosed(5000)) << "over the total: the oldest of all gives way";
    ASSERT_TRUE(Prove(*sixth)) << "the newest is served";
    ASSERT_TRUE(Prove(*fourth));

    // Those that presented made room; the other waiting ones were never closed.
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return mgr_->Pending().Waiting() == 3; }, 10000));
    auto later = open(kFirst);
    ASSERT_TRUE(Prove(*later)) << "admitted while others wait";
    for (std::size_t i = 2; i < waiting.size(); ++i)
        EXPECT_FALSE(waiting[i]->WaitClosed(0)) << i;
    // A closed connection leaves the count too.
    waiting[2]->Close();
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return mgr_->Pending().Waiting() == 2; }, 10000));
}

TEST_F(ServiceFixture, PlayToAReceiverOutsideTheSystemIsRefused)
{
    Start();
    auto &sim = AddSim(kSub1);
    mgr_->AddPlatforms({RecordFor(sim, "p1")});
    ASSERT_EQ(sim.Register(), 200);
    WireClient c;
    ASSERT_TRUE(Connect(c));
    const struct {
        const char *name;
        const wchar_t *ip;
        std::uint16_t port;
    } refused[] = {
        {"a host outside the system", L"192.0.2.10", 30000},
        {"a privileged port", L"127.0.0.1", 80},
        {"no address", L"", 30000},
    };
    std::uint32_t id = 20;
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        auto answer = Ask(c, ++id, gbproto::CMD_GB28181PLATFORM_PLAY,
                          gbproto::WritePlayRequest({{L"34020000001320000001", r.ip, r.port, W(kSub1)}}));
        ASSERT_TRUE(answer);
        EXPECT_EQ(BodyText(*answer).find(kSuccess), std::string::npos) << BodyText(*answer);
        EXPECT_NE(BodyText(*answer).find("is not one of this system&apos;s services."), std::string::npos)
            << BodyText(*answer);
    }
    EXPECT_TRUE(log_.Contains("play refused: the receiver 192.0.2.10:30000"));
    // The same play to this machine goes out: the only INVITE the camera saw.
    auto played = Ask(c, ++id, gbproto::CMD_GB28181PLATFORM_PLAY,
                      gbproto::WritePlayRequest({{L"34020000001320000001", L"127.0.0.1", 30000, W(kSub1)}}));
    ASSERT_TRUE(played);
    EXPECT_NE(BodyText(*played).find(kSuccess), std::string::npos);
    ASSERT_TRUE(sim.WaitFor("INVITE", 1, 20s));
    EXPECT_EQ(sim.Count("INVITE"), 1u);
    EXPECT_NE(sim.Requests("INVITE")[0].body.find("c=IN IP4 127.0.0.1\r\n"), std::string::npos);
}

// Each request's log line names its command: the credential presented
// first, a platform command and a code the service does not know alike.
TEST_F(ServiceFixture, EachRequestsLogLineNamesItsCommand)
{
    log4cplus::Logger logger = tvk_logger::CTvkLoggerMgr::GetLog("GB28181");
    const log4cplus::LogLevel level = logger.getLogLevel();
    logger.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    struct ResetLevel {
        log4cplus::Logger &logger;
        log4cplus::LogLevel level;
        ~ResetLevel() { logger.setLogLevel(level); }
    } reset{logger, level};
    Start();
    log_.Clear();
    WireClient c;
    ASSERT_TRUE(Connect(c));
    ASSERT_TRUE(Ask(c, 21, gbproto::CMD_DEL_GB28181PLATFORM, gbproto::WriteIdentifierRequest({L"none"})));
    ASSERT_TRUE(Ask(c, 22, 0xB0EE, u""));
    std::vector<std::string> named;
    for (const std::string &line : log_.Lines())
        if (std::regex_search(line, std::regex("^[0-9]+\\.0x[0-9a-f]+ = ")))
            named.push_back(line.substr(line.find("0x")));
    EXPECT_EQ(named, (std::vector<std::string>{"0xa0c1 = CMD_PRESENT_CREDENTIAL", "0xb002 = CMD_DEL_GB28181PLATFORM",
                                               "0xb0ee = unknown command"}));
}

TEST_F(ServiceFixture, ReplyTextsAndHeaders)
{
    Start();
    mgr_->SetHandler(0xB00F, [](gbsrv::CRemoteClient *, const char16_t *, std::uint32_t) -> std::unique_ptr<CRespon> {
        throw std::runtime_error("broken <input> & more");
    });
    WireClient c;
    ASSERT_TRUE(Connect(c));
    std::vector<long long> ends;
    auto endNumber = [&](const std::string &body) {
        std::smatch m;
        if (std::regex_search(body, m, std::regex("<end>[^<]*\\.([0-9]+)</end>")))
            ends.push_back(std::stoll(m[1]));
    };
    struct Case {
        std::uint32_t code;
        std::u16string body;
        const char *status;
        const char *mustHave;
        const char *mustNotHave;
    } cases[] = {
        {0xB008, u"", "281479271682053", "", "<record"},
        {0xB00F, u"", "281483566645247", "<errorinfo>broken &lt;input&gt; &amp; more</errorinfo>", ""},
        {gbproto::CMD_ENUM_RESOURCE_BY_GROUP, gbproto::WriteGroupRequest({kUnservedCatalogue}), "281479271677952",
         "<record", ""},
        // No platform serves the sub-platform: nothing is sent, "not found" (0x2006).
        {gbproto::CMD_GB28181PLATFORM_PLAY,
         gbproto::WritePlayRequest({{L"34020000001320000001", L"127.0.0.1", 1, L"34020000002000000099"}}),
         "281479271686150", "<errorinfo>Camera 34020000001320000001 was not played", ""},
        // Not of the GB form: refused whole, with the reason (0x1012).
        {gbproto::CMD_GB28181PLATFORM_PLAY, gbproto::WritePlayRequest({{L"c", L"127.0.0.1", 1, L"unknown"}}),
         "281479271682066", "is not a camera&apos;s GB28181 code (20 digits). Nothing was played.", ""},
        {gbproto::CMD_GB28181PLATFORM_REFRESH_GROUP, gbproto::WriteGroupRequest({L"a.b.c", L"x"}), "281479271682066",
         "<errorinfo>&quot;a.b.c&quot; is neither a registered platform", ""},
    };
    std::uint32_t id = 100;
    for (const Case &k : cases) {
        std::string request = WireClient::Encode(++id, k.code, k.body);
        ASSERT_TRUE(c.SendRaw(request));
        auto reply = c.Read(10000);
        ASSERT_TRUE(reply) << std::hex << k.code;
        // The reply header is the request header but word 8.
        for (int w = 0; w < 8; ++w) {
            std::uint32_t expected = 0;
            std::memcpy(&expected, request.data() + 4 * w, 4);
            EXPECT_EQ(reply->words[w], expected) << std::hex << k.code << " word " << w;
        }
        const std::string body = BodyText(*reply);
        EXPECT_NE(body.find(std::string("<status>") + k.status + "</status>"), std::string::npos) << body;
        EXPECT_NE(body.find("<start>"), std::string::npos) << body;
        if (*k.mustHave) {
            EXPECT_NE(body.find(k.mustHave), std::string::npos) << body;
        }
        if (*k.mustNotHave) {
            EXPECT_EQ(body.find(k.mustNotHave), std::string::npos) << body;
        }
        endNumber(body);
    }
    ASSERT_EQ(ends.size(), std::size(cases));
    EXPECT_EQ(ends.front(), 2) << "1 went to the connection's presentation";
    for (std::size_t i = 1; i < ends.size(); ++i)
        EXPECT_EQ(ends[i], ends[i - 1] + 1);
}

TEST_F(ServiceFixture, ClosingAConnectionEndsItsPlaysOnly)
{
    Start();
    auto &sim = AddSim(kSub1);
    mgr_->AddPlatforms({RecordFor(sim, "p1")});
    ASSERT_EQ(sim.Register(), 200);
    WireClient a, b;
    ASSERT_TRUE(Connect(a));
    ASSERT_TRUE(Connect(b));
    ASSERT_TRUE(Ask(a, 1, gbproto::CMD_GB28181PLATFORM_PLAY,
                    gbproto::WritePlayRequest({{L"34020000001320000001", L"127.0.0.1", 30000, W(kSub1)}})));
    ASSERT_TRUE(Ask(b, 1, gbproto::CMD_GB28181PLATFORM_PLAY,
                    gbproto::WritePlayRequest({{L"34020000001320000002", L"127.0.0.1", 30002, W(kSub1)}})));
    ASSERT_TRUE(sim.WaitFor("ACK", 2));
    std::string callOfA;
    for (const auto &inv : sim.Requests("INVITE"))
        if (inv.toUser == "34020000001320000001")
            callOfA = inv.callId;
    a.Close();
    ASSERT_TRUE(sim.WaitFor("BYE", 1));
    EXPECT_EQ(sim.Requests("BYE").at(0).callId, callOfA);
    // b's play runs on: its stop is the next BYE.
    ASSERT_TRUE(Ask(b, 2, gbproto::CMD_GB28181PLATFORM_UNPLAY,
                    gbproto::WritePlayRequest({{L"34020000001320000002", L"", 0, W(kSub1)}})));
    ASSERT_TRUE(sim.WaitFor("BYE", 2));
    EXPECT_EQ(sim.Count("BYE"), 2u);
}

TEST_F(ServiceFixture, DecoderFormPlaysBothLegs)
{
    Start();
    auto &camera = AddSim(kSub1);
    auto &decoder = AddSim(kDecoderId, 0, true);
    auto decoderRecord = DecoderRecordFor(decoder, "dec1");
    mgr_->AddPlatforms({RecordFor(camera, "p1"), decoderRecord});
    WireClient c;
    ASSERT_TRUE(Connect(c));
    const std::wstring form = gbproto::MakeDecoderForm({L"34020000001320000001", W(kSub1), L"1"});
    ASSERT_TRUE(
        Ask(c, 1, gbproto::CMD_GB28181PLATFORM_PLAY, gbproto::WritePlayRequest({{form, L"", 0, W(kDecoderId)}})));
    ASSERT_TRUE(decoder.WaitFor("INVITE", 1));
    ASSERT_TRUE(camera.WaitFor("INVITE", 1));
    EXPECT_EQ(camera.Requests("INVITE").at(0).toUser, "34020000001320000001");
    ASSERT_TRUE(decoder.WaitFor("ACK", 1));
    EXPECT_NE(decoder.Requests("ACK").at(0).body.find("m=video"), std::string::npos);
    ASSERT_TRUE(
        Ask(c, 2, gbproto::CMD_GB28181PLATFORM_UNPLAY, gbproto::WritePlayRequest({{form, L"", 0, W(kDecoderId)}})));
    ASSERT_TRUE(decoder.WaitFor("BYE", 1));
    ASSERT_TRUE(camera.WaitFor("BYE", 1));
    // Without "@@@@@" the item is skipped with a log line.
    auto skipped = Ask(c, 3, gbproto::CMD_GB28181PLATFORM_PLAY,
                       gbproto::WritePlayRequest({{L"abc*****1", L"", 0, W(kDecoderId)}}));
    ASSERT_TRUE(skipped);
    EXPECT_EQ(BodyText(*skipped).find(kSuccess), std::string::npos) << BodyText(*skipped);
    EXPECT_TRUE(log_.Contains("decoder play skipped"));
    EXPECT_EQ(decoder.Count("INVITE"), 1u);
}

// Decoder plays wait for their peers off the command thread, in a table of
// bounded room: a connection with its bound of plays waiting (the decoder
// silent) is answered "send it again later" at once for the next, which
// invites nobody; another connection still plays, and once the waiting
// plays were answered (each with the decoder's silence) the first one may
// play again.
TEST_F(ServiceFixture, DecoderPlaysWaitingForTheirPeersAreBoundedPerConnection)
{
    Start();
    auto &camera = AddSim(kSub1);
    auto &decoder = AddSim(kDecoderId, 0, true);
    mgr_->AddPlatforms({RecordFor(camera, "p1"), DecoderRecordFor(decoder, "dec1")});
    decoder.SetInviteMode(gbsim::InviteMode::Silent);
    auto play = [&](WireClient &c, std::uint32_t id, std::uint32_t output) {
        const std::wstring form = gbproto::MakeDecoderForm({L"34020000001320000001", W(kSub1), std::to_wstring(output)});
        return c.SendRaw(WireClient::Encode(id, gbproto::CMD_GB28181PLATFORM_PLAY,
                                            gbproto::WritePlayRequest({{form, L"", 0, W(kDecoderId)}})));
    };
    // The answer of request `id` on `c`, the others read on the way.
    auto answerOf = [](WireClient &c, std::uint32_t id) -> std::optional<Packet> {
        for (;;) {
            auto p = c.Read(10000);
            if (!p || p->words[1] == id)
                return p;
        }
    };
    constexpr std::size_t kBound = gbsrv::CPlayAnswers::kMaxAwaitedPerConnection;
    WireClient a, b;
    ASSERT_TRUE(Connect(a));
    ASSERT_TRUE(Connect(b));
    for (std::uint32_t n = 1; n <= kBound; ++n)
        ASSERT_TRUE(play(a, n, n));
    ASSERT_TRUE(decoder.WaitFor("INVITE", kBound, std::chrono::seconds(10)));
    ASSERT_TRUE(play(a, 1000, 1000));
    const auto busy = answerOf(a, 1000);
    ASSERT_TRUE(busy);
    const std::string retryLater = "<status>" + std::to_string((std::uint64_t(gbproto::kModule) << 32) | 0x1022) + "</status>";
    EXPECT_NE(BodyText(*busy).find(retryLater), std::string::npos) << BodyText(*busy);
    EXPECT_NE(BodyText(*busy).find("send the request again"), std::string::npos) << BodyText(*busy);
    // b's play is placed: the bound is a's.
    ASSERT_TRUE(play(b, 1, 2000));
    ASSERT_TRUE(decoder.WaitFor("INVITE", kBound + 1, std::chrono::seconds(10)));
    EXPECT_EQ(decoder.Count("INVITE"), kBound + 1) << "the refused play invited nobody";
    // a's waiting plays are answered with the decoder's silence; then a plays again.
    const auto last = answerOf(a, static_cast<std::uint32_t>(kBound));
    ASSERT_TRUE(last);
    EXPECT_NE(BodyText(*last).find("the decoder did not answer the play on its channel"), std::string::npos)
        << BodyText(*last);
    ASSERT_TRUE(play(a, 1001, 1001));
    ASSERT_TRUE(decoder.WaitFor("INVITE", kBound + 2, std::chrono::seconds(10)));
}

// A decoder channel goes into the decoder's INVITE address and the SDP's
// origin line: one that is no decoder output's number or channel's code (as
// the request names it, or as the decoder's record maps it) is refused with
// the reason, and neither the decoder nor the camera is invited; a number
// still plays.
TEST_F(ServiceFixture, ADecoderChannelThatIsNoNumberIsRefusedAndInvitesNobody)
{
    Start();
    auto &camera = AddSim(kSub1);
    auto &decoder = AddSim(kDecoderId, 0, true);
    auto decoderRecord = DecoderRecordFor(decoder, "dec1");
    decoderRecord->extra[L"channel7"] = L"1 0 0 IN IP4 10.9.9.9\r\na=sendonly";
    mgr_->AddPlatforms({RecordFor(camera, "p1"), decoderRecord});
    WireClient c;
    ASSERT_TRUE(Connect(c));
    const struct {
        const char *what;
        std::wstring channel;
        const char *reason;
    } cases[] = {
        {"an origin line in the channel", L"1 0 0 IN IP4 10.9.9.9\r\na=sendonly",
         "is not a decoder channel&apos;s number or code (1 to 20 digits). Nothing was played."},
        {"an address in the channel", L"1@10.9.9.9", "is not a decoder channel&apos;s number or code"},
        {"an empty channel", L"", "is not a decoder channel&apos;s number or code"},
        {"21 digits", L"340200000011100000011", "is not a decoder channel&apos;s number or code"},
        {"a channel the record maps to a line", L"7",
         "names its channel 7 by a text that is not a decoder channel&apos;s number or code"},
    };
    std::uint32_t id = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const std::wstring form = gbproto::MakeDecoderForm({L"34020000001320000001", W(kSub1), k.channel});
        auto answer =
            Ask(c, ++id, gbproto::CMD_GB28181PLATFORM_PLAY, gbproto::WritePlayRequest({{form, L"", 0, W(kDecoderId)}}));
        ASSERT_TRUE(answer);
        const std::string body = BodyText(*answer);
        EXPECT_EQ(body.find(kSuccess), std::string::npos) << body;
        EXPECT_NE(body.find(k.reason), std::string::npos) << body;
    }
    EXPECT_EQ(decoder.Count("INVITE"), 0u);
    EXPECT_EQ(camera.Count("INVITE"), 0u);
    // A number plays: its INVITE is the first the decoder gets.
    const std::wstring played = gbproto::MakeDecoderForm({L"34020000001320000001", W(kSub1), L"2"});
    ASSERT_TRUE(
        Ask(c, ++id, gbproto::CMD_GB28181PLATFORM_PLAY, gbproto::WritePlayRequest({{played, L"", 0, W(kDecoderId)}})));
    ASSERT_TRUE(decoder.WaitFor("INVITE", 1));
    EXPECT_EQ(decoder.Requests("INVITE").at(0).toUser, "2");
    EXPECT_EQ(decoder.Count("INVITE"), 1u);
    // The play is answered once both peers answered: the camera was invited
    // once the decoder had answered, before the answer.
    EXPECT_EQ(camera.Count("INVITE"), 1u) << "the camera is invited after the decoder answers";
}

// A play that could not be placed (no platform serves its sub-platform, or
// the decoder play names a sub-platform nobody knows) answers a failure
// naming the camera and why, and invites nobody; the request's other items
// are still played, and a play whose INVITE went out answers success.
TEST_F(ServiceFixture, APlayThatCannotBePlacedAnswersAFailureWithItsReason)
{
    Start();
    auto &camera = AddSim(kSub1);
    auto &decoder = AddSim(kDecoderId, 0, true);
    auto decoderRecord = DecoderRecordFor(decoder, "dec1");
    mgr_->AddPlatforms({RecordFor(camera, "p1"), decoderRecord});
    ASSERT_EQ(camera.Register(), 200);
    WireClient c;
    ASSERT_TRUE(Connect(c));

    const std::wstring unknown = L"34020000002000000099";
    const gbproto::PlayItem unserved{L"34020000001320000009", L"127.0.0.1", 30000, unknown};
    const gbproto::PlayItem onDecoder{gbproto::MakeDecoderForm({L"34020000001320000008", unknown, L"1"}), L"", 0,
                                      W(kDecoderId)};
    const struct {
        const char *name;
        std::vector<gbproto::PlayItem> items;
        const char *status;
        std::vector<std::string> reasons;
        const char *invited; // the camera the lower platform is invited to, if any
    } cases[] = {
        {"an unserved sub-platform", {unserved}, "281479271686150",
         {"Camera 34020000001320000009 was not played: no platform of this service serves the sub-platform "
          "34020000002000000099."},
         nullptr},
        {"a decoder play of an unknown sub-platform's camera", {onDecoder}, "281483566645247",
         {"Camera 34020000001320000008 was not played: its sub-platform 34020000002000000099 or the decoder "
          "34020000001110000001 is not known"},
         nullptr},
        {"beside a camera that plays", {unserved, {L"34020000001320000001", L"127.0.0.1", 30000, W(kSub1)}},
         "281479271686150", {"Camera 34020000001320000009 was not played"}, "34020000001320000001"},
        {"a camera that plays", {{L"34020000001320000002", L"127.0.0.1", 30002, W(kSub1)}}, "281479271677952", {},
         "34020000001320000002"},
    };
    std::uint32_t id = 0;
    std::size_t invites = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto answer = Ask(c, ++id, gbproto::CMD_GB28181PLATFORM_PLAY, gbproto::WritePlayRequest(k.items));
        ASSERT_TRUE(answer);
        const std::string body = BodyText(*answer);
        EXPECT_NE(body.find(std::string("<status>") + k.status + "</status>"), std::string::npos) << body;
        for (const std::string &reason : k.reasons)
            EXPECT_NE(body.find(reason), std::string::npos) << body;
        if (k.invited) {
            ASSERT_TRUE(camera.WaitFor("INVITE", ++invites));
            EXPECT_EQ(camera.Requests("INVITE").back().toUser, k.invited);
        }
    }
    // The camera INVITEs waited for above came after the failed plays: these
    // would have been sent before them.
    EXPECT_EQ(camera.Count("INVITE"), 2u);
    EXPECT_EQ(decoder.Count("INVITE"), 0u);
    for (const auto &invite : camera.Requests("INVITE"))
        EXPECT_NE(invite.toUser, "34020000001320000009");
}

// ---- Framing --------------------------------------------------------------------------

TEST_F(ServiceFixture, FramingCases)
{
    Start();
    WireClient c;
    ASSERT_TRUE(Connect(c));
    // A keep-alive of the platform (0xB000) and an update in one block: one
    // reply, the log counter moves once.
    const std::uint32_t before = mgr_->CommandLogCounter();
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(1, gbproto::CMD_GB28181PLATFORM_KEEP_LIFE) +
                          WireClient::Encode(2, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({}))));
    auto reply = c.Read(10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->words[2], gbproto::CMD_UPDATE_GB28181PLATFORM);
    EXPECT_FALSE(c.Read(300)) << "the 0xB000 packet gets no reply";
    EXPECT_EQ(mgr_->CommandLogCounter(), before + 1);
    EXPECT_TRUE(log_.Contains(std::to_string(before) + ".0xb001 = CMD_UPDATE_GB28181PLATFORM"));

    // Keep-life packets alone: one heartbeat, no task.
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(3, 1) + WireClient::Encode(4, 1) + WireClient::Encode(5, 1)));
    auto heart = c.Read(10000);
    ASSERT_TRUE(heart);
    EXPECT_EQ(heart->words[2], 1u);
    EXPECT_FALSE(c.Read(300));
    EXPECT_EQ(mgr_->CommandLogCounter(), before + 1);

    // One and a half packets: the first is answered, the rest when it completes.
    const std::string second = WireClient::Encode(7, 0xB008);
    ASSERT_TRUE(c.SendRaw(WireClient::Encode(6, 0xB008) + second.substr(0, 20)));
    auto first = c.Read(10000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->words[1], 6u);
    EXPECT_FALSE(c.Read(300));
    ASSERT_TRUE(c.SendRaw(second.substr(20)));
    auto rest = c.Read(10000);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->words[1], 7u);

    // A body length over the limit closes the connection with a log line.
    mgr_->SetMaxBodyBytes(1024);
    std::string big = WireClient::Encode(8, 0xB001);
    const std::uint32_t length = 4096;
    std::memcpy(big.data() + 32, &length, 4);
    ASSERT_TRUE(c.SendRaw(big));
    EXPECT_TRUE(c.WaitClosed(10000));
    EXPECT_TRUE(log_.WaitFor("over the limit; the connection is closed"));
}

TEST_F(ServiceFixture, OnlyAllowedPeersMayConnect)
{
    // The peers setting names 127.0.0.1: a client from 127.0.0.2 is closed
    // before any command.
    WriteSettings("<item oid=\"GB28181_SRV_PEERS\" value=\"127.0.0.1\"/>");
    Start();
    WireClient allowed;
    ASSERT_TRUE(Connect(allowed));
    ASSERT_TRUE(Ask(allowed, 1, 0xB008, u""));
    std::thread other([&] {
        qsvtest::SetThreadSourceAddress(0x7F000002);
        WireClient refused;
        if (!refused.Connect(mgr_->ListenPort()))
            return; // refused at once is as good
        refused.SendRaw(WireClient::Encode(1, 0xB008));
        EXPECT_TRUE(refused.WaitClosed(10000));
        EXPECT_FALSE(refused.Read(100));
    });
    other.join();
    EXPECT_TRUE(log_.WaitFor("Refused a command connection from 127.0.0.2"));

    // Without the setting, this machine's addresses only.
    WriteSettings("");
    EXPECT_TRUE(mgr_->PeerAllowed("127.0.0.2"));
    EXPECT_FALSE(mgr_->PeerAllowed("192.0.2.1"));
}

TEST(ServiceIdentity, NameThenTheFileVersionWhenThereIsOne)
{
    EXPECT_EQ(gbsrv::ServiceVersionText(L"6.1.0"), L"QSV_GB28181PlatformSrv, Version 6.1.0");
    EXPECT_EQ(gbsrv::ServiceVersionText(L""), L"QSV_GB28181PlatformSrv");
    std::wstring text = L"left over";
    gbsrv::GetServiceVersionText(text);
    EXPECT_EQ(text, L"QSV_GB28181PlatformSrv, Version " PLEXA_TEST_PROJECT_VERSION_W);
}

TEST_F(ServiceFixture, SetConfigValueCases)
{
    const auto file = dir_.path() / "ServiceMgrConfig.xml";
    struct Case {
        const char *what;
        const char *before; // null: no file
        const wchar_t *key;
        bool written;
        const char *mustHave; // in the file after the call ("" when unchanged)
    } cases[] = {
        {"appended at the end, oid before value", "<?xml version=\"1.0\"?><result><config><item oid=\"A\" value=\"1\"/></config></result>",
         L"B", true, "<item oid=\"B\" value=\"v\" />\n   </config>"},
        {"a missing config is made", "<?xml version=\"1.0\"?><result/>", L"B", true, "<config>"},
        {"a quote in the key is data", "<?xml version=\"1.0\"?><result><config><item oid=\"a&quot;b\" value=\"1\"/></config></result>",
         L"a\"b", true, "oid=\"a&quot;b\" value=\"v\""},
        {"unparsable", "<result><config>", L"B", false, ""},
        {"another root", "<?xml version=\"1.0\"?><other><config/></other>", L"B", false, ""},
        {"missing file", nullptr, L"B", false, ""},
    };
    for (const Case &k : cases) {
        std::filesystem::remove(file);
        if (k.before)
            qsvtest::WriteFile(file, k.before);
        EXPECT_EQ(gbsrv::SetConfigValue(k.key, L"v"), k.written) << k.what;
        if (!k.before) {
            EXPECT_FALSE(std::filesystem::exists(file)) << k.what;
            continue;
        }
        const std::string after = qsvtest::ReadFile(file);
        if (!k.written) {
            EXPECT_EQ(after, k.before) << k.what;
            continue;
        }
        EXPECT_NE(after.find(k.mustHave), std::string::npos) << k.what << ":\n" << after;
        EXPECT_EQ(gbsrv::GetConfigValue(k.key), L"v") << k.what;
        if (std::string(k.what).find("quote") != std::string::npos) {
            EXPECT_EQ(after.find("<item"), after.rfind("<item")) << "changed its own item, added none:\n" << after;
        }
    }
}

// A command server that counts the closes reaching it.
class ClosesCounted final : public gbsrv::CNetServer {
public:
    ~ClosesCounted() override { StopListen(); }
    bool Dispatch(gbsrv::CRemoteClient *, std::uint32_t, const char16_t *, std::uint32_t,
                  wire::CTVKStreamBuffer &) override
    {
        return true;
    }
    void OnConnectionClosed(gbsrv::CRemoteClient *) override { ++closes; }
    std::atomic<int> closes{0};
};

TEST(CommandPort, AcceptAndCloseAfterTheStopReachNothing)
{
    // The network layer runs accepts and closes on its own threads: one that
    // raced the stop, or came after it, must not reach a server that may be
    // gone by then.
    ClosesCounted server;
    auto *listener = new gbsrv::CServerListen(&server, nullptr);
    auto *early = new gbsrv::CRemoteClient(&server, "127.0.0.1", 1, nullptr);
    auto *raced = new gbsrv::CRemoteClient(&server, "127.0.0.1", 2, nullptr); // accepted, not yet in the set
    server.AddConnection(early);
    early->OnClose();
    EXPECT_EQ(server.closes, 1);
    EXPECT_TRUE(early->Closed());
    EXPECT_EQ(server.ConnectionCount(), 0u);

    server.StopListen();
    IAsyncIO *session = nullptr;
    listener->OnAccept("127.0.0.1", 3, &session);
    EXPECT_EQ(session, nullptr) << "an accept after the stop is refused";
    EXPECT_EQ(server.ConnectionCount(), 0u);
    raced->OnClose();
    EXPECT_EQ(server.closes, 1) << "the stopped server is not called";
    EXPECT_TRUE(raced->Closed());
    listener->Release();
    early->Release();
    raced->Release();

    // The real manager, destroyed before its connection's close comes.
    auto *mgr = new gbsrv::CTransmitMgr();
    auto *late = new gbsrv::CRemoteClient(mgr, "127.0.0.1", 4, nullptr);
    delete mgr;
    late->OnClose();
    EXPECT_TRUE(late->Closed());
    late->Release();
}

// ---- Registry ---------------------------------------------------------------------------

TEST_F(ServiceFixture, PlatformsShareTheServerOfTheirPort)
{
    Start();
    auto &one = AddSim(kSub1);
    auto &two = AddSim(kSub2);
    mgr_->AddPlatforms({RecordFor(one, "p1"), RecordFor(two, "p2")});
    EXPECT_EQ(mgr_->SipServerCount(), 1u);
    EXPECT_EQ(mgr_->FindByPlatform(L"p1"), mgr_->FindByPlatform(L"p2"));
    EXPECT_EQ(one.Register(), 200);
    EXPECT_EQ(two.Register(), 200);
    mgr_->RemovePlatform(L"p1");
    EXPECT_EQ(mgr_->SipServerCount(), 1u);
    EXPECT_FALSE(mgr_->FindBySubPlatform(W(kSub1)));
    ASSERT_TRUE(mgr_->FindBySubPlatform(W(kSub2)));
    EXPECT_EQ(mgr_->FindBySubPlatform(W(kSub2))->GetOnlineFlag(W(kSub1)), -1) << "gone from the SIP object too";
    EXPECT_EQ(two.SendKeepalive(), 200);
    mgr_->RemovePlatform(L"p2");
    EXPECT_EQ(mgr_->SipServerCount(), 0u);
    // The socket's close completes on a network thread.
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return HeldUdpPort(sipPort_).Ok(); })) << "the port is free again";
}

TEST_F(ServiceFixture, APortInUseFailsTheStartAndTheNextAddTriesAgain)
{
    Start();
    auto &sim = AddSim(kSub1);
    HeldUdpPort held(sipPort_);
    ASSERT_TRUE(held.Ok());
    mgr_->AddPlatforms({RecordFor(sim, "p1")});
    EXPECT_EQ(mgr_->SipServerCount(), 0u);
    EXPECT_TRUE(log_.Contains("did not start; the next add tries again"));
    held.Release();
    mgr_->AddPlatforms({RecordFor(sim, "p1")});
    EXPECT_EQ(mgr_->SipServerCount(), 1u);
    EXPECT_EQ(sim.Register(), 200);
}

TEST_F(ServiceFixture, ARecordWithoutAUsableGbPortIsServedOn5060)
{
    RUN_IN_NETNS(); // 5060 is bound only inside the test's own namespace
    Start();
    struct Case {
        const char *what;
        const wchar_t *gbPort; // null: no GBPort at all
    } cases[] = {{"missing", nullptr}, {"empty", L""}, {"not a number", L"50x60"}, {"zero", L"0"}};
    for (const Case &k : cases) {
        auto &sim = AddSim(kSub1, 5060);
        auto record = RecordFor(sim, "p1");
        if (k.gbPort)
            record->extra[L"GBPort"] = k.gbPort;
        else
            record->extra.erase(L"GBPort");
        mgr_->AddPlatforms({record});
        ASSERT_TRUE(mgr_->FindByPlatform(L"p1")) << k.what;
        EXPECT_EQ(mgr_->FindByPlatform(L"p1")->SipPort(), 5060) << k.what;
        EXPECT_EQ(sim.Register(), 200) << k.what;
        mgr_->RemovePlatform(L"p1");
        EXPECT_EQ(mgr_->SipServerCount(), 0u) << k.what;
        EXPECT_TRUE(qsvtest::WaitUntil([&] { return HeldUdpPort(5060).Ok(); })) << k.what << ": 5060 is free again";
    }
}

TEST_F(ServiceFixture, RecordWithoutGbidGetsTheLocalAddressAndItsSipPort)
{
    Start();
    auto &sim = AddSim(kSub1);
    auto record = RecordFor(sim, "p1");
    record->extra.erase(L"GBID");
    record->extra[L"GBIP"] = L"10.9.9.9";
    mgr_->AddPlatforms({record});
    EXPECT_EQ(record->extra.at(L"GBIP"), shared::UTF8ToUTF16(mgr_->LocalAddress()));
    EXPECT_EQ(record->extra.at(L"GBPort"), std::to_wstring(sipPort_));
    // An update without Password (or with the answer's mask) keeps the stored one.
    auto update = RecordFor(sim, "p1");
    update->extra[L"Password"] = L"******";
    mgr_->AddPlatforms({update});
    EXPECT_EQ(sim.Register(), 200);
}

// The platforms of the device file, their passwords encrypted under the
// machine key beside it (as the services manager writes them), in clear (as
// an older manager wrote them) or in a form this key cannot open: the first
// two register, the third does not, and no password reaches the log.
TEST_F(ServiceFixture, DeviceFilePasswordsAreReadEncryptedOrInClear)
{
    WriteSettings("<item oid=\"GB28181_SIP_PORT\" value=\"" + std::to_string(sipPort_) + "\"/>");
    auto box = plexa::os::SecretBox::Open(dir_.path() / "ServiceMgrConfig.key");
    ASSERT_TRUE(box);
    auto &sealed = AddSim(kSub1);
    auto &clear = AddSim(kSub2);
    auto &broken = AddSim("34020000001110000003");
    auto sealedRecord = RecordFor(sealed, "p1"), clearRecord = RecordFor(clear, "p2"),
         brokenRecord = RecordFor(broken, "p3");
    sealedRecord->extra[L"Password"] = W(box->Protect(kPassword));
    auto otherKey = plexa::os::SecretBox::Open(dir_.path() / "other" / "key");
    ASSERT_TRUE(otherKey);
    brokenRecord->extra[L"Password"] = W(otherKey->Protect(kPassword));
    qsvtest::WriteFile(dir_.path() / "GB28181PlatformDevice.xml",
                       gbproto::WritePlatformDeviceFile({sealedRecord, clearRecord, brokenRecord}));

    const auto records = gbsrv::ReadPlatformDeviceFile();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->extra[L"Password"], W(kPassword));
    EXPECT_EQ(records[1]->extra[L"Password"], W(kPassword));
    EXPECT_EQ(records[2]->extra[L"Password"], brokenRecord->extra[L"Password"]) << "kept as stored";
    EXPECT_EQ(log_.CountContaining("holds a platform password in clear text"), 1u);
    EXPECT_TRUE(log_.Contains("the password of platform p3 cannot be decrypted"));

    Start();
    EXPECT_EQ(sealed.Register(), 200);
    EXPECT_EQ(clear.Register(), 200);
    EXPECT_EQ(broken.Register(), 401);
    for (const std::string &line : log_.Lines())
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

// A platform handed over with its password still encrypted: the password is
// opened at REGISTER with the key beside the service's settings, and only
// read there: a missing key file is not made anew (a new key opens nothing
// stored before), the registration is refused.
TEST_F(ServiceFixture, EncryptedPasswordIsOpenedWithTheServiceKeyOnly)
{
    const auto keyFile = dir_.path() / "ServiceMgrConfig.key";
    auto box = plexa::os::SecretBox::Open(keyFile);
    ASSERT_TRUE(box);
    auto otherKey = plexa::os::SecretBox::Open(dir_.path() / "other" / "key");
    ASSERT_TRUE(otherKey);
    Start();
    auto &sealed = AddSim(kSub1);
    auto &foreign = AddSim(kSub2);
    auto &keyless = AddSim("34020000001110000003");
    auto sealedRecord = RecordFor(sealed, "p1"), foreignRecord = RecordFor(foreign, "p2"),
         keylessRecord = RecordFor(keyless, "p3");
    sealedRecord->extra[L"Password"] = W(box->Protect(kPassword));
    foreignRecord->extra[L"Password"] = W(otherKey->Protect(kPassword));
    keylessRecord->extra[L"Password"] = W(box->Protect(kPassword));
    mgr_->AddPlatforms({sealedRecord, foreignRecord, keylessRecord});

    EXPECT_EQ(sealed.Register(), 200);
    EXPECT_EQ(foreign.Register(), 401);
    std::filesystem::remove(keyFile);
    EXPECT_EQ(keyless.Register(), 401);
    EXPECT_FALSE(std::filesystem::exists(keyFile)) << "a REGISTER made a key file";
}

// ---- Catalogue to resources ---------------------------------------------------------------

TEST_F(ServiceFixture, CatalogueBecomesGroupsAndSignals)
{
    gbsrv::SetChannelCounter(0);
    Start();
    auto &sim = AddSim(kSub1);
    auto record = RecordFor(sim, "p1");
    record->extra[L"ProtocolType"] = L"  GB28181  ";
    mgr_->AddPlatforms({record});
    ASSERT_EQ(sim.Register(), 200);
    sim.SetCatalog({
        {L"34020000002160000001", L"Directory", W(kSub1), L""},                     // 216: group under root
        {L"3402000000", L"Area", W(kSub1), L""},                                    // civil code: group
        {L"34020000001320000001", L"Cam one", L"34020000002160000001", L""},        // 132 under the directory
        {L"34020000001310000002", L"Cam two", W(kSub1), L"3402000000"},             // 131 under the civil code
        {L"34020000001320000003", L"Cam root", W(kGbId), L""},                      // own GBID: root
        {L"bad.id", L"Bad", W(kSub1), L""},                                         // skipped
    });
    ASSERT_EQ(sim.SendCatalog(), 1);
    ASSERT_EQ(sim.SendKeepalive(), 200); // wakes the worker
    // The groups are one publication, the cameras the next.
    ASSERT_TRUE(qsvtest::WaitUntil([&] {
        std::lock_guard lk(publishedMu_);
        std::size_t cameras = 0;
        for (const auto &l : published_)
            cameras += l.entries.size();
        return cameras >= 3;
    }, 10000));
    std::lock_guard lk(publishedMu_);
    std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> byId;
    std::map<std::wstring, std::wstring> parentOf;
    for (const auto &l : published_) {
        EXPECT_EQ(l.type, RT_SIGNAL);
        for (const auto &g : l.groups) {
            byId[g->oid] = g;
            parentOf[g->oid] = l.groupid;
        }
        for (const auto &s : l.entries) {
            byId[s->oid] = s;
            parentOf[s->oid] = l.groupid;
        }
    }
    const std::wstring sub = W(kSub1);
    const std::wstring dir = L"GB28181.RT_GROUP." + sub + L".34020000002160000001";
    const std::wstring area = L"GB28181.RT_GROUP." + sub + L".3402000000";
    const std::wstring cam1 = L"GB28181.RT_SIGNAL." + sub + L".34020000001320000001";
    const std::wstring cam2 = L"GB28181.RT_SIGNAL." + sub + L".34020000001310000002";
    const std::wstring cam3 = L"GB28181.RT_SIGNAL." + sub + L".34020000001320000003";
    ASSERT_EQ(byId.size(), 5u);
    EXPECT_EQ(parentOf[dir], L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(parentOf[area], L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(parentOf[cam1], dir);
    EXPECT_EQ(parentOf[cam2], area);
    EXPECT_EQ(parentOf[cam3], L"RT_SIGNAL.ROOT.ID");
    EXPECT_TRUE(log_.Contains("skipped: its DeviceID is not 1 to 32 letters or digits"));
    auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(byId[cam1]);
    ASSERT_TRUE(signal);
    EXPECT_EQ(signal->type, RT_SIGNAL);
    EXPECT_EQ(signal->name, L"Cam one");
    EXPECT_EQ(signal->output, 3);
    EXPECT_EQ(signal->model, L"GB28181");
    EXPECT_EQ(signal->extra.count(L"Password"), 0u);
    EXPECT_EQ(signal->extra.at(L"signal_type"), L"40026");
    EXPECT_EQ(signal->extra.at(L"channel"), L"0");
    EXPECT_EQ(signal->extra.at(L"xSignalID"), L"0");
    EXPECT_EQ(signal->extra.at(L"platformID"), sub);
    EXPECT_EQ(signal->extra.at(L"deviceID"), L"34020000001320000001");
    EXPECT_EQ(signal->extra.at(L"SubIP"), L"127.0.0.1");
    auto second = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(byId[cam2]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->extra.at(L"channel"), L"1");
    auto group = std::dynamic_pointer_cast<GROUP_RESOURCE>(byId[dir]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->type, RT_GROUP);
    EXPECT_EQ(group->leaf, RT_SIGNAL);
}

// A catalogue of many answers, taken by the worker at once, is published in
// parts of about a thousand resources, every camera once; the directory that
// only the last answer lists goes out before the cameras of the earlier
// answers filed under it.
TEST_F(ServiceFixture, ALargeCatalogueIsPublishedInPartsItsGroupsFirst)
{
    KeepPublications();
    const auto &publications = publications_;
    Start();
    auto &sim = AddSim(kSub1);
    mgr_->AddPlatforms({RecordFor(sim, "p1")});
    ASSERT_EQ(sim.Register(), 200);
    constexpr int kMessages = 8, kPerMessage = 500;
    const std::string directory = "34020000002160000001";
    auto body = [&](const std::string &items, int count) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><CmdType>Catalog</CmdType><SN>5</SN><DeviceID>" +
               std::string(kSub1) + "</DeviceID><SumNum>" + std::to_string(kMessages * kPerMessage + 1) +
               "</SumNum><DeviceList Num=\"" + std::to_string(count) + "\">" + items + "</DeviceList></Response>";
    };
    char code[32];
    for (int m = 0; m < kMessages; ++m) {
        std::string items;
        for (int i = m * kPerMessage; i < (m + 1) * kPerMessage; ++i) {
            std::snprintf(code, sizeof code, "34020000001320%06d", i);
            items += "<Item><DeviceID>" + std::string(code) + "</DeviceID><Name>C" + std::to_string(i) +
                     "</Name><ParentID>" + directory + "</ParentID></Item>";
        }
        ASSERT_EQ(sim.SendMessage(body(items, kPerMessage)), 200) << m;
    }
    ASSERT_EQ(sim.SendMessage(body("<Item><DeviceID>" + directory + "</DeviceID><Name>Directory</Name><ParentID>" +
                                       kSub1 + "</ParentID></Item>",
                                   1)),
              200);
    ASSERT_EQ(sim.SendKeepalive(), 200); // wakes the worker for all nine answers
    ASSERT_TRUE(WaitPublishedCameras(kMessages * kPerMessage));
    std::lock_guard lk(publishedMu_);
    EXPECT_EQ(PublishedCameras(), std::size_t(kMessages * kPerMessage));
    EXPECT_GE(publications.size(), 3u);
    const std::wstring group = L"GB28181.RT_GROUP." + W(kSub1) + L"." + W(directory);
    std::set<std::wstring> ids;
    bool groupSeen = false;
    for (std::size_t p = 0; p < publications.size(); ++p) {
        std::size_t resources = 0;
        for (const auto &l : publications[p]) {
            resources += l.entries.size() + l.groups.size();
            for (const auto &g : l.groups)
                groupSeen = groupSeen || g->oid == group;
            for (const auto &e : l.entries) {
                EXPECT_TRUE(groupSeen) << "publication " << p << " files a camera under a group not yet published";
                EXPECT_EQ(l.groupid, group);
                ids.insert(e->oid);
            }
        }
        EXPECT_LE(resources, 1000u + kPerMessage) << "publication " << p;
    }
    EXPECT_TRUE(groupSeen);
    EXPECT_EQ(ids.size(), std::size_t(kMessages * kPerMessage));
}

// Cameras of ten directories, mixed in every answer: each part holds whole
// directories, so each directory is one list in all (the master stores each
// list on its own).
TEST_F(ServiceFixture, APublicationPartHoldsWholeDirectories)
{
    KeepPublications();
    const auto &publications = publications_;
    Start();
    auto &sim = AddSim(kSub1);
    mgr_->AddPlatforms({RecordFor(sim, "p1")});
    ASSERT_EQ(sim.Register(), 200);
    constexpr int kDirectories = 10, kMessages = 6, kPerMessage = 500;
    char code[32], parent[32];
    std::string directories;
    for (int d = 0; d < kDirectories; ++d) {
        std::snprintf(code, sizeof code, "34020000002160%06d", d);
        directories += "<Item><DeviceID>" + std::string(code) + "</DeviceID><Name>D" + std::to_string(d) +
                       "</Name><ParentID>" + kSub1 + "</ParentID></Item>";
    }
    auto body = [&](const std::string &items, int count) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><CmdType>Catalog</CmdType><SN>6</SN><DeviceID>" +
               std::string(kSub1) + "</DeviceID><SumNum>" + std::to_string(kMessages * kPerMessage + kDirectories) +
               "</SumNum><DeviceList Num=\"" + std::to_string(count) + "\">" + items + "</DeviceList></Response>";
    };
    ASSERT_EQ(sim.SendMessage(body(directories, kDirectories)), 200);
    for (int m = 0; m < kMessages; ++m) {
        std::string items;
        for (int i = m * kPerMessage; i < (m + 1) * kPerMessage; ++i) {
            std::snprintf(code, sizeof code, "34020000001320%06d", i);
            std::snprintf(parent, sizeof parent, "34020000002160%06d", i % kDirectories);
            items += "<Item><DeviceID>" + std::string(code) + "</DeviceID><Name>C" + std::to_string(i) +
                     "</Name><ParentID>" + parent + "</ParentID></Item>";
        }
        ASSERT_EQ(sim.SendMessage(body(items, kPerMessage)), 200) << m;
    }
    ASSERT_EQ(sim.SendKeepalive(), 200); // wakes the worker for all seven answers
    ASSERT_TRUE(WaitPublishedCameras(kMessages * kPerMessage));
    std::lock_guard lk(publishedMu_);
    EXPECT_EQ(PublishedCameras(), std::size_t(kMessages * kPerMessage));
    std::map<std::wstring, int> listsOf;
    for (std::size_t p = 0; p < publications.size(); ++p) {
        std::size_t resources = 0;
        for (const auto &l : publications[p]) {
            resources += l.entries.size() + l.groups.size();
            if (!l.entries.empty())
                ++listsOf[l.groupid];
        }
        EXPECT_LE(resources, 1000u) << "publication " << p;
    }
    EXPECT_EQ(listsOf.size(), std::size_t(kDirectories));
    for (const auto &[group, lists] : listsOf)
        EXPECT_EQ(lists, 1) << shared::UTF16ToUTF8(group);
}

// Names the master keeps unique per kind and group: the first holder of a
// name keeps it, a later item of the same kind under the same parent (of any
// sub-platform: the signal root is shared) gets its DeviceID behind it; one
// without a name gets its DeviceID; a renamed item gives its name up.
TEST(CatalogNames, UniquePerKindAndParent)
{
    struct Case {
        const wchar_t *sub;
        bool camera;
        const wchar_t *parent, *id, *name, *expected;
    };
    const Case cases[] = {
        {L"S1", true, L"root", L"A", L"IPC", L"IPC"},
        {L"S1", true, L"root", L"B", L"IPC", L"IPC (B)"},
        {L"S1", true, L"root", L"A", L"IPC", L"IPC"},          // the holder again: unchanged
        {L"S2", true, L"root", L"A", L"IPC", L"IPC (A)"},      // another sub-platform, same root
        {L"S1", true, L"dir", L"C", L"IPC", L"IPC"},           // another parent
        {L"S1", false, L"root", L"D", L"IPC", L"IPC"},         // a group: another kind
        {L"S1", true, L"root", L"E", L"", L"E"},               // no name
        {L"S1", true, L"root", L"F", L"E", L"E (F)"},          // the DeviceID taken as a name counts
        {L"S1", true, L"root", L"A", L"Lobby", L"Lobby"},      // A renamed: IPC is free again
        {L"S1", true, L"root", L"B", L"IPC", L"IPC"},
        {L"S2", true, L"root", L"A", L"IPC", L"IPC (A)"},
    };
    gbsrv::CatalogConverter converter;
    for (const Case &c : cases) {
        gbps::GB28181_CHANNEL_ITEM item;
        item.DeviceID = c.id;
        item.Name = c.name;
        EXPECT_EQ(converter.NameFor(c.sub, c.camera, c.parent, item), c.expected)
            << shared::UTF16ToUTF8(std::wstring(c.sub) + L"." + c.id + L" " + c.name);
    }
}

// Answers read once convert as the queue they were read from, and a range
// of them converts only its own answers' items.
TEST(CatalogConvert, ReadAnswersConvertLikeTheirQueue)
{
    const std::wstring sub = L"34020000002000000011";
    auto body = [&](const std::wstring &items) {
        return L"<?xml version=\"1.0\"?><Response><CmdType>Catalog</CmdType><SN>1</SN><DeviceID>" + sub +
               L"</DeviceID><SumNum>4</SumNum><DeviceList>" + items + L"</DeviceList></Response>";
    };
    auto item = [](const std::wstring &id, const std::wstring &parent) {
        return L"<Item><DeviceID>" + id + L"</DeviceID><Name>N" + id + L"</Name><ParentID>" + parent +
               L"</ParentID></Item>";
    };
    const std::wstring dir = L"34020000002160000001";
    gbps::SIP_GB28181::CatalogQueue queue;
    queue[sub] = {body(item(L"34020000001320000001", dir) + item(L"34020000001320000002", dir)),
                  body(item(dir, sub) + item(L"34020000001320000003", dir))};
    auto oids = [](const gbsrv::ResourceLists &lists) {
        std::vector<std::wstring> out;
        for (const auto &l : lists) {
            for (const auto &g : l.groups)
                out.push_back(l.groupid + L" " + g->oid + L" " + g->name);
            for (const auto &e : l.entries)
                out.push_back(l.groupid + L" " + e->oid + L" " + e->name);
        }
        return out;
    };
    gbps::SIP_GB28181 sip;
    const gbsrv::ReadAnswers answers = gbsrv::ReadAnswersOf(queue);
    ASSERT_EQ(answers.size(), 2u);
    gbsrv::CatalogConverter fromQueue, fromAnswers, byRange;
    const auto whole = oids(fromQueue.Convert(sip, queue));
    EXPECT_EQ(whole.size(), 4u);
    EXPECT_EQ(oids(fromAnswers.Convert(sip, answers)), whole);
    EXPECT_EQ(fromAnswers.CountByParent(sip, answers, gbsrv::CatalogConverter::Part::Cameras),
              fromQueue.CountByParent(sip, queue, gbsrv::CatalogConverter::Part::Cameras));
    const auto second = oids(byRange.Convert(sip, answers, gbsrv::CatalogConverter::Part::All, nullptr, 1, 1));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second[0].find(L"GB28181.RT_GROUP." + sub + L"." + dir), std::wstring::npos);
    EXPECT_NE(second[1].find(L"34020000001320000003"), std::wstring::npos);
    EXPECT_EQ(oids(byRange.Convert(sip, answers, gbsrv::CatalogConverter::Part::All, nullptr, 0, 1)).size(), 2u);
    EXPECT_TRUE(byRange.Convert(sip, answers, gbsrv::CatalogConverter::Part::All, nullptr, 2, 1).empty());
}

// A peer whose REGISTER was refused (wrong password) sends its catalogue:
// 403, and none of its cameras reaches the master; a registered one's do.
TEST_F(ServiceFixture, CatalogueOfAnUnregisteredPeerNeverReachesTheMaster)
{
    Start();
    auto &intruder = AddSim(kSub1);
    auto &genuine = AddSim(kSub2);
    mgr_->AddPlatforms({RecordFor(intruder, "p1"), RecordFor(genuine, "p2")});
    intruder.SetPassword("not-the-password");
    intruder.SetCatalog({{L"34020000001320000001", L"one", W(kSub1), L""},
                         {L"34020000001320000002", L"two", W(kSub1), L""},
                         {L"34020000001320000003", L"three", W(kSub1), L""}});
    EXPECT_EQ(intruder.Register(), 401);
    intruder.SetAutoRegister(false);
    EXPECT_EQ(intruder.SendCatalog(), 0); // each answered 403
    EXPECT_EQ(intruder.Answers("MESSAGE").back().status, 403);
    EXPECT_EQ(intruder.SendKeepalive(), 403);

    genuine.SetCatalog({{L"34020000001320000009", L"nine", W(kSub2), L""}});
    ASSERT_EQ(genuine.Register(), 200);
    ASSERT_EQ(genuine.SendCatalog(), 1);
    ASSERT_EQ(genuine.SendKeepalive(), 200);
    ASSERT_TRUE(qsvtest::WaitUntil([&] {
        std::lock_guard lk(publishedMu_);
        return !published_.empty();
    }, 20000));
    std::lock_guard lk(publishedMu_);
    std::vector<std::wstring> ids;
    for (const auto &l : published_)
        for (const auto &e : l.entries)
            ids.push_back(e->oid);
    EXPECT_EQ(ids, std::vector<std::wstring>{L"GB28181.RT_SIGNAL." + W(kSub2) + L".34020000001320000009"});
}

TEST_F(ServiceFixture, UnsentListsWaitBoundedWhileTheMasterIsAway)
{
    options_.maxUnsentLists = 2;
    options_.loginRetry = std::chrono::milliseconds(0); // every publication tries at once
    bool masterUp = false;
    std::vector<std::wstring> sent;
    mgr_->SetPublisher([&](gbsrv::ResourceLists &lists) {
        if (!masterUp)
            return (std::uint64_t(0x50001) << 32) | 0x1006;
        sent.push_back(lists.front().groupid);
        return std::uint64_t(0);
    });
    Start();
    for (const wchar_t *g : {L"a", L"b", L"c"}) {
        gbsrv::ResourceLists lists(1);
        lists.front().groupid = g;
        mgr_->UpdateResourceW(lists);
        EXPECT_TRUE(lists.empty());
    }
    EXPECT_EQ(mgr_->UnsentLists(), 2u);
    EXPECT_TRUE(log_.Contains("the oldest waiting catalogue resources were dropped"));
    masterUp = true;
    gbsrv::ResourceLists lists(1);
    lists.front().groupid = L"d";
    mgr_->UpdateResourceW(lists);
    // The bound counts the newest too: b made way for d.
    EXPECT_EQ(sent, (std::vector<std::wstring>{L"c", L"d"})) << "sent in order after the master is back";
    EXPECT_EQ(mgr_->UnsentLists(), 0u);
}

// A part the master stored in part or not at all (it answers "some failed"
// once every resource was tried, naming none) is done: sent again it would be
// refused alike, for ever. It is not logged or kept as stored. A failure of
// the link is still sent again.
TEST_F(ServiceFixture, APartTheMasterStoredInPartIsNotSentAgain)
{
    options_.loginRetry = std::chrono::milliseconds(0); // every publication tries at once
    std::vector<std::wstring> sent;
    std::map<std::wstring, std::uint64_t> answers{
        {L"partly", (std::uint64_t(0x10001) << 32) | 1},   // the master: some refused
        {L"away", (std::uint64_t(0x50001) << 32) | 0x1006}, // the client library: not sent
    };
    bool linkBack = false;
    mgr_->SetPublisher([&](gbsrv::ResourceLists &lists) {
        const std::wstring g = lists.front().groupid;
        sent.push_back(g);
        auto it = answers.find(g);
        if (it == answers.end() || (g == L"away" && linkBack))
            return std::uint64_t(0);
        return it->second;
    });
    Start();
    auto publish = [&](const wchar_t *group) {
        gbsrv::ResourceLists lists(1);
        lists.front().groupid = group;
        lists.front().entries.push_back(std::make_shared<SIGNAL_RESOURCE>());
        mgr_->UpdateResourceW(lists);
    };
    publish(L"partly");
    EXPECT_EQ(mgr_->UnsentLists(), 0u);
    EXPECT_TRUE(log_.Contains("the master did not say it stored a catalogue part of 1 resources of no named platform "
                              "(result 0x1000100000001: some or all of it refused); none of it is taken as stored, "
                              "and the part is not sent again"));
    EXPECT_FALSE(log_.Contains("success to update resource")) << "the master did not say it stored the part";
    // None of it is kept as held by the master: counted not confirmed.
    EXPECT_EQ(mgr_->PublicationRefusalsOf(L"").unconfirmed, 1u);
    EXPECT_EQ(mgr_->PublicationRefusalsOf(L"").stored, 0u);
    publish(L"next");
    EXPECT_EQ(sent, (std::vector<std::wstring>{L"partly", L"next"}));
    EXPECT_EQ(mgr_->PublicationRefusalsOf(L"").stored, 1u) << "the master's success is kept";
    publish(L"away");
    EXPECT_EQ(mgr_->UnsentLists(), 1u) << "a part that did not reach the master waits";
    linkBack = true;
    publish(L"last");
    EXPECT_EQ(sent, (std::vector<std::wstring>{L"partly", L"next", L"away", L"away", L"last"}));
    EXPECT_EQ(mgr_->UnsentLists(), 0u);
}

// A part the master refuses for what it holds (0x1012: over its change
// bound, a character it does not allow) is never sent again as it was: it
// goes again in halves until the refused resource is alone, which is
// dropped, logged and counted for its platform; every other resource is
// stored, and another platform's part waiting behind it goes on.
TEST_F(ServiceFixture, APartTheMasterRefusesGoesAgainInHalvesAndOnlyTheRefusedResourceIsDropped)
{
    options_.loginRetry = std::chrono::milliseconds(0); // a part failed as the link fails would go again at once
    std::vector<std::vector<std::wstring>> sent;
    std::set<std::wstring> stored;
    mgr_->SetPublisher([&](gbsrv::ResourceLists &lists) {
        std::vector<std::wstring> ids;
        for (const auto &l : lists)
            for (const auto &e : l.entries)
                ids.push_back(e->oid);
        sent.push_back(ids);
        if (std::find(ids.begin(), ids.end(), L"bad") != ids.end())
            return (std::uint64_t(0x10001) << 32) | 0x1012;
        stored.insert(ids.begin(), ids.end());
        return std::uint64_t(0);
    });
    Start();
    auto publish = [&](const std::wstring &platform, const std::vector<std::wstring> &ids) {
        gbsrv::ResourceLists lists(1);
        lists.front().groupid = L"G." + platform;
        for (const auto &id : ids) {
            auto s = std::make_shared<SIGNAL_RESOURCE>();
            s->oid = id;
            s->name = id + L" name";
            lists.front().entries.push_back(s);
        }
        mgr_->UpdateResourceW(lists, platform);
    };
    publish(L"p1", {L"e0", L"e1", L"e2", L"e3", L"e4", L"bad", L"e6", L"e7"});
    publish(L"p2", {L"x"});
    EXPECT_EQ(mgr_->UnsentLists(), 0u);
    EXPECT_EQ(stored, (std::set<std::wstring>{L"e0", L"e1", L"e2", L"e3", L"e4", L"e6", L"e7", L"x"}));
    std::set<std::vector<std::wstring>> distinct(sent.begin(), sent.end());
    EXPECT_EQ(distinct.size(), sent.size()) << "a part was sent again as it was";
    EXPECT_LE(sent.size(), 9u); // 8 resources halve to the refused one in three steps
    EXPECT_EQ(sent.back(), std::vector<std::wstring>{L"x"});
    const gbsrv::CTransmitMgr::PublicationRefusals p1 = mgr_->PublicationRefusalsOf(L"p1");
    EXPECT_EQ(p1.resources, 1u);
    EXPECT_NE(p1.last.find("\"bad\" (bad name) of platform p1"), std::string::npos) << p1.last;
    EXPECT_EQ(mgr_->PublicationRefusalsOf(L"p2").resources, 0u);
    EXPECT_TRUE(log_.Contains("the master refused the catalogue resource \"bad\" (bad name) of platform p1"));
    EXPECT_TRUE(log_.Contains("the master refused a catalogue part of 8 resources of platform p1"));
    // The state the services manager's page shows.
    const std::string state = qsvtest::ReadFile(dir_.path() / "GB28181PlatformState.xml");
    EXPECT_NE(state.find("<item SubID=\"p1\" refused=\"1\" last=\"the master refused the catalogue resource"),
              std::string::npos)
        << state;
    EXPECT_EQ(state.find("p2"), std::string::npos) << state;
}

// The master at its bounds for the service's account answers "send it again
// later" (0x1022, with the words it answers then), which is no refusal of
// what the part holds: the part, here one camera, is neither halved nor
// dropped nor counted refused; it waits whole and goes again after the
// back-off, and the master stores it once it has room again.
TEST_F(ServiceFixture, APartTheMasterAnswersSendAgainLaterKeepsItsCameraAndGoesAgainWhole)
{
    options_.loginRetry = std::chrono::milliseconds(0); // the next publication tries again at once
    bool busy = true;
    std::vector<std::vector<std::wstring>> sent;
    std::set<std::wstring> stored;
    mgr_->SetPublisher([&](gbsrv::ResourceLists &lists) {
        std::vector<std::wstring> ids;
        for (const auto &l : lists)
            for (const auto &e : l.entries)
                ids.push_back(e->oid);
        sent.push_back(ids);
        if (busy) // the account's unanswered requests at their bound
            return (std::uint64_t(0x10001) << 32) | 0x1022;
        stored.insert(ids.begin(), ids.end());
        return std::uint64_t(0);
    });
    Start();
    auto publish = [&](const std::vector<std::wstring> &ids) {
        gbsrv::ResourceLists lists(1);
        lists.front().groupid = L"G.p1";
        for (const auto &id : ids) {
            auto camera = std::make_shared<SIGNAL_RESOURCE>();
            camera->oid = id;
            camera->name = id + L" name";
            lists.front().entries.push_back(camera);
        }
        mgr_->UpdateResourceW(lists, L"p1");
    };
    publish({L"camera"});
    publish({L"c1", L"c2"});
    EXPECT_EQ(mgr_->UnsentLists(), 2u) << "both parts wait";
    // Each new publication tries the waiting ones first (no back-off here):
    // the camera's part in front, whole each time.
    EXPECT_EQ(sent, (std::vector<std::vector<std::wstring>>{{L"camera"}, {L"camera"}}));
    EXPECT_EQ(mgr_->PublicationRefusalsOf(L"p1").resources, 0u);
    EXPECT_FALSE(log_.Contains("the master refused the catalogue resource"));
    EXPECT_TRUE(log_.Contains("waits and is sent again later"));

    busy = false;
    publish({L"c3"});
    EXPECT_EQ(mgr_->UnsentLists(), 0u);
    EXPECT_EQ(stored, (std::set<std::wstring>{L"camera", L"c1", L"c2", L"c3"}));
    EXPECT_EQ(sent, (std::vector<std::vector<std::wstring>>{
                        {L"camera"}, {L"camera"}, {L"camera"}, {L"c1", L"c2"}, {L"c3"}}));
    EXPECT_EQ(mgr_->PublicationRefusalsOf(L"p1").resources, 0u);
}

// The master keeps one name per kind under one group and refuses an update
// onto a name another holds. After a restart of the service a catalogue that
// comes in another order keeps the names the master holds: the camera that
// was "IPC (DeviceID)" is not renamed onto the "IPC" of another, which the
// master would refuse.
TEST_F(ServiceFixture, AfterARestartACameraIsNotRenamedOntoANameAnotherHolds)
{
    struct Held {
        bool camera;
        std::wstring group, name;
    };
    std::mutex mu;
    std::map<std::wstring, Held> master; // by id
    int refused = 0, publications = 0;
    auto publisher = [&](gbsrv::ResourceLists &lists) {
        std::lock_guard lk(mu);
        ++publications;
        bool some = false;
        for (const auto &l : lists)
            for (const auto *records : {&l.groups, &l.entries})
                for (const auto &r : *records) {
                    const bool camera = records == &l.entries;
                    const bool clash = std::any_of(master.begin(), master.end(), [&](const auto &e) {
                        return e.first != r->oid && e.second.camera == camera && e.second.group == l.groupid &&
                               e.second.name == r->name;
                    });
                    if (clash) {
                        some = true;
                        ++refused;
                        continue;
                    }
                    master[r->oid] = Held{camera, l.groupid, r->name};
                }
        return some ? (std::uint64_t(0x10001) << 32) | 1 : std::uint64_t(0);
    };
    std::atomic<int> asked{0};
    options_.masterNames = [&](const std::wstring &group, std::vector<gbsrv::CatalogConverter::MasterMember> &members) {
        ++asked;
        std::lock_guard lk(mu);
        for (const auto &[id, held] : master)
            if (held.group == group)
                members.push_back({held.camera, id, held.name});
        return true;
    };
    const std::string x = "34020000001320000001", y = "34020000001320000002";
    auto catalogue = [&](const std::string &first, const std::string &second) {
        std::string items;
        for (const std::string &id : {first, second})
            items += "<Item><DeviceID>" + id + "</DeviceID><Name>IPC</Name><ParentID>" + kSub1 + "</ParentID></Item>";
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><CmdType>Catalog</CmdType><SN>6</SN><DeviceID>" +
               std::string(kSub1) + "</DeviceID><SumNum>2</SumNum><DeviceList Num=\"2\">" + items +
               "</DeviceList></Response>";
    };
    auto nameOf = [&](const std::string &id) {
        std::lock_guard lk(mu);
        auto it = master.find(gbsrv::CameraSignalId(W(kSub1), W(id)));
        return it == master.end() ? std::wstring() : it->second.name;
    };
    auto run = [&](const std::string &first, const std::string &second) {
        mgr_->SetPublisher(publisher);
        Start();
        auto &sim = sims_.empty() ? AddSim(kSub1) : *sims_.front();
        mgr_->AddPlatforms({RecordFor(sim, "p1")});
        ASSERT_EQ(sim.Register(), 200);
        int before = 0;
        {
            std::lock_guard lk(mu);
            before = publications;
        }
        ASSERT_EQ(sim.SendMessage(catalogue(first, second)), 200);
        ASSERT_EQ(sim.SendKeepalive(), 200);
        ASSERT_TRUE(qsvtest::WaitUntil(
            [&] {
                std::lock_guard lk(mu);
                return publications > before;
            },
            10000));
    };
    run(x, y);
    EXPECT_EQ(nameOf(x), L"IPC");
    EXPECT_EQ(nameOf(y), L"IPC (" + W(y) + L")");
    // The service starts again; the lower platform lists the second first.
    mgr_.reset();
    mgr_ = std::make_unique<gbsrv::CTransmitMgr>();
    run(y, x);
    EXPECT_GT(asked.load(), 0) << "the master is asked what it holds";
    EXPECT_EQ(nameOf(x), L"IPC");
    EXPECT_EQ(nameOf(y), L"IPC (" + W(y) + L")");
    std::lock_guard lk(mu);
    EXPECT_EQ(refused, 0) << "an update onto a name another camera holds";
}

// A master that fails publications is not sent them again at every new
// catalogue: the next try waits, longer after each failure, and what waits is
// bounded by its resources too.
TEST_F(ServiceFixture, FailedPublicationsBackOffAndWaitingResourcesAreBounded)
{
    options_.loginRetry = std::chrono::hours(1);
    options_.maxUnsentResources = 5;
    std::atomic<int> calls{0};
    mgr_->SetPublisher([&](gbsrv::ResourceLists &) {
        ++calls;
        return (std::uint64_t(0x50001) << 32) | 0x1006;
    });
    Start();
    for (int i = 0; i < 10; ++i) {
        gbsrv::ResourceLists lists(1);
        lists.front().groupid = L"g" + std::to_wstring(i);
        for (int k = 0; k < 2; ++k)
            lists.front().entries.push_back(std::make_shared<SIGNAL_RESOURCE>());
        mgr_->UpdateResourceW(lists);
    }
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(mgr_->PublishAttempts(), 1u);
    EXPECT_EQ(mgr_->UnsentLists(), 2u); // 2 lists of 2 entries: within 5 resources
}

namespace {
std::size_t RssKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoul(line.substr(6));
    return 0;
}
} // namespace

// A flood of catalogue MESSAGEs (4 MB, more items than a sub-platform may
// list) costs the service a bounded amount: the items beyond the bound are
// refused, what was accepted is converted and published.
TEST_F(ServiceFixture, CatalogueFloodCostsBoundedMemory)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's shadow memory grows with every byte touched: no bound of the RSS holds";
#endif
    std::atomic<std::size_t> signals{0};
    mgr_->SetPublisher([&](gbsrv::ResourceLists &lists) {
        for (const auto &l : lists)
            signals += l.entries.size();
        return std::uint64_t(0);
    });
    Start();
    auto &sim = AddSim(kSub1);
    mgr_->AddPlatforms({RecordFor(sim, "p1")});
    ASSERT_EQ(sim.Register(), 200);
    auto sip = mgr_->FindBySubPlatform(W(kSub1));
    ASSERT_TRUE(sip);
    const std::size_t before = RssKiB();
    ASSERT_GT(before, 0u);
    constexpr int kMessages = 500, kPerMessage = 50;
    std::size_t bytes = 0, refused = 0;
    for (int m = 0; m < kMessages; ++m) {
        std::string items;
        for (int i = 0; i < kPerMessage; ++i) {
            const int n = m * kPerMessage + i;
            items += "<Item><DeviceID>3402000000132" + std::to_string(1000000 + n) + "</DeviceID><Name>camera " +
                     std::to_string(n) + " of the flood</Name><Manufacturer>Sim</Manufacturer><ParentID>" + kSub1 +
                     "</ParentID><Status>ON</Status></Item>";
        }
        const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><CmdType>Catalog</CmdType><SN>" +
                                 std::to_string(m) + "</SN><DeviceID>" + kSub1 + "</DeviceID><SumNum>" +
                                 std::to_string(kMessages * kPerMessage) + "</SumNum><DeviceList Num=\"50\">" + items +
                                 "</DeviceList></Response>";
        bytes += body.size();
        const int status = sim.SendMessage(body, {}, 20s);
        ASSERT_TRUE(status == 200 || status == 413) << status;
        refused += status == 413 ? 1 : 0;
    }
    EXPECT_GT(bytes, 4u << 20);
    const gbps::SIP_GB28181::CatalogLimits limits;
    EXPECT_EQ(sip->CatalogItemCount(W(kSub1)), limits.itemsPerPlatform);
    EXPECT_EQ(refused, kMessages - limits.itemsPerPlatform / kPerMessage);
    ASSERT_EQ(sim.SendKeepalive(), 200); // wakes the worker for the rest
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return signals.load() >= limits.itemsPerPlatform; }, 60000))
        << signals.load();
    EXPECT_EQ(signals.load(), limits.itemsPerPlatform);
    const std::size_t after = RssKiB();
    RecordProperty("rss_growth_kib", std::to_string(after > before ? after - before : 0));
    EXPECT_LT(after > before ? after - before : 0, 100u * 1024) << "RSS grew from " << before << " to " << after
                                                               << " KiB";
    EXPECT_EQ(log_.CountContaining("refused (413)"), 1u);
}

} // namespace
