// Registration with digest and keep-alives, against the simulated lower
// platform over SIP/UDP on 127.0.0.1.
#include "GbTestSupport.h"

using namespace gbtest;

namespace {

class RegistrationTest : public GbFixture {};

TEST_F(RegistrationTest, UnconfiguredSubPlatformIsRefusedAndRegistersOnceAdded)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    EXPECT_EQ(sim.Register(), 401);
    EXPECT_TRUE(log_.WaitFor(" Receive the registration information from unkown subplatform"));
    Configure(sim);
    EXPECT_EQ(sim.Register(), 200);
    EXPECT_TRUE(log_.WaitFor("\tregister successfully"));
}

TEST_F(RegistrationTest, DigestCasesOfAConfiguredSubPlatform)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    // Without credentials: a challenge with our realm (ten characters of GBID).
    EXPECT_EQ(sim.Register(false), 401);
    const std::string challenge = sim.LastChallenge();
    EXPECT_NE(challenge.find("Digest realm=\"3402000000\""), std::string::npos) << challenge;
    EXPECT_NE(challenge.find("algorithm=MD5"), std::string::npos);
    const auto nonceAt = challenge.find("nonce=\"");
    ASSERT_NE(nonceAt, std::string::npos);
    EXPECT_EQ(challenge.find('"', nonceAt + 7) - (nonceAt + 7), 32u); // 128 bits in hex

    sim.SetPassword("wrong-one");
    EXPECT_EQ(sim.Register(), 401);
    EXPECT_FALSE(log_.Contains("register successfully"));

    sim.SetPassword(kPassword);
    log_.Clear();
    EXPECT_EQ(sim.Register(), 200);
    ASSERT_TRUE(log_.WaitFor("\tregister successfully"));
    EXPECT_TRUE(log_.Contains("\tSubID\xEF\xBC\x9A" + std::string(kSub1) + "\n"));
    EXPECT_TRUE(log_.Contains("\tSubIP: 127.0.0.1\n"));
    // A response with qop "auth" is checked too.
    EXPECT_EQ(sim.Register(true, true), 200);
    // Neither the password nor the Authorization header reaches the log.
    for (const std::string &line : log_.Lines()) {
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
        EXPECT_EQ(line.find("response="), std::string::npos) << line;
    }
    // A REGISTER does not set the online flag (only MESSAGE does).
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 0);
}

TEST_F(RegistrationTest, UnknownAndExpiredNoncesGetAFreshChallenge)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    std::string challenge;
    EXPECT_EQ(sim.RegisterWithNonce("0123456789abcdef0123456789abcdef", challenge), 401);
    EXPECT_NE(challenge.find("nonce=\""), std::string::npos);
    EXPECT_EQ(challenge.find("0123456789abcdef0123456789abcdef"), std::string::npos);
    EXPECT_EQ(challenge.find("stale=true"), std::string::npos);

    // A nonce issued to another identifier is not accepted for this one.
    auto &other = AddSim(kSub2);
    Configure(other);
    EXPECT_EQ(other.Register(false), 401);
    const std::string otherChallenge = other.LastChallenge();
    const auto at = otherChallenge.find("nonce=\"") + 7;
    const std::string otherNonce = otherChallenge.substr(at, 32);
    EXPECT_EQ(sim.RegisterWithNonce(otherNonce, challenge), 401);

    // An issued nonce past its lifetime: 401 with stale=true.
    sip_->SetNonceLifetime(200ms);
    EXPECT_EQ(sim.Register(false), 401);
    const std::string fresh = sim.LastChallenge();
    const std::string nonce = fresh.substr(fresh.find("nonce=\"") + 7, 32);
    std::this_thread::sleep_for(300ms); // longer than the lifetime, whatever the load
    EXPECT_EQ(sim.RegisterWithNonce(nonce, challenge), 401);
    EXPECT_NE(challenge.find("stale=true"), std::string::npos) << challenge;
}

TEST_F(RegistrationTest, DigestComputedByHandFromAFixedNonce)
{
    sip_->SetNonceSource([] { return std::string("00112233445566778899aabbccddeeff"); });
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    const std::string uri = "sip:34020000002000000001@3402000000";
    EXPECT_EQ(sim.RegisterRaw("", uri), 401);
    // MD5(MD5("34020000002000000011:3402000000:12345678") ":" nonce ":"
    //     MD5("REGISTER:sip:34020000002000000001@3402000000")), by hand.
    const std::string auth = "Digest username=\"34020000002000000011\", realm=\"3402000000\", "
                             "nonce=\"00112233445566778899aabbccddeeff\", uri=\"" +
                             uri + "\", response=\"5ba86610624c094f0ce38579770e0264\", algorithm=MD5";
    EXPECT_EQ(sim.RegisterRaw(auth, uri), 200);
    // The same credentials for another Request-URI are refused.
    EXPECT_EQ(sim.RegisterRaw(auth, "sip:34020000002000000001@3402000001"), 401);
    // Credentials of another username (right for that name and the same
    // password) do not register the From user.
    const std::string otherUser =
        "Digest username=\"34020000002000000012\", realm=\"3402000000\", "
        "nonce=\"00112233445566778899aabbccddeeff\", uri=\"" +
        uri + "\", response=\"" +
        gbsim::LowerPlatformSim::DigestResponse("34020000002000000012", "3402000000", kPassword, "REGISTER", uri,
                                                "00112233445566778899aabbccddeeff") +
        "\", algorithm=MD5";
    EXPECT_EQ(sim.RegisterRaw(otherUser, uri), 401);
    // A realm that is not ours is refused, whatever the response.
    std::string otherRealm = auth;
    otherRealm.replace(otherRealm.find("realm=\"3402000000\""), 18, "realm=\"3402000009\"");
    EXPECT_EQ(sim.RegisterRaw(otherRealm, uri), 401);
}

TEST_F(RegistrationTest, SubPlatformWithoutPasswordIsRefused)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    auto record = RecordFor(sim);
    record->extra.erase(L"Password");
    sip_->AddSubPlatform(record);
    EXPECT_EQ(sim.Register(), 401);
    EXPECT_TRUE(log_.WaitFor("has no Password setting"));
    // A service-wide password serves records without one.
    sip_->SetDefaultPassword(kPassword);
    EXPECT_EQ(sim.Register(), 200);
}

// ---------------------------------------------------------------------------
// Keep-alive and online state
// ---------------------------------------------------------------------------

class KeepAliveTest : public GbFixture {};

TEST_F(KeepAliveTest, KeepaliveSetsTheFlagAndTheCheckReportsSilentOnes)
{
    StartServer();
    auto &talker = AddSim(kSub1);
    auto &silent = AddSim(kSub2);
    Configure(talker);
    Configure(silent);
    EXPECT_EQ(talker.SendKeepalive(), 200);
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 1);

    // First check: the silent one (nothing since its add) is offline.
    sip_->OnTestKeepAliveTimer();
    EXPECT_EQ(log_.CountContaining("SubPlatform offline, ID(IP): " + std::string(kSub2) + " ( 127.0.0.1 ) "), 1u);
    EXPECT_EQ(log_.CountContaining("SubPlatform offline, ID(IP): " + std::string(kSub1)), 0u);
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 0);

    // The talker's last MESSAGE came just after that check: it is reported
    // at the second check, not before.
    sip_->OnTestKeepAliveTimer();
    EXPECT_EQ(log_.CountContaining("SubPlatform offline, ID(IP): " + std::string(kSub1)), 1u);
    EXPECT_EQ(log_.CountContaining("SubPlatform offline, ID(IP): " + std::string(kSub2)), 2u);
}

TEST_F(KeepAliveTest, OneThatKeepsSendingIsNeverReported)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sim.SendKeepalive(), 200);
        sip_->OnTestKeepAliveTimer();
    }
    EXPECT_FALSE(log_.Contains("SubPlatform offline"));
}

TEST_F(KeepAliveTest, ShortenedTimerRunsTheCheck)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    sip_->SetKeepAlivePeriod(50);
    EXPECT_TRUE(log_.WaitFor("SubPlatform offline, ID(IP): " + std::string(kSub1)));
}

TEST_F(KeepAliveTest, MessagesFromUnconfiguredOrSpoofedSendersCountForNothing)
{
    StartServer();
    auto &configured = AddSim(kSub1);
    Configure(configured);
    auto &spoof = AddSim(kSub1, "127.0.0.2"); // same identifier, other address
    auto &stranger = AddSim("34020000002000000099");
    std::vector<std::wstring> seen;
    sip_->SetCatalogHandler([&](gbps::SIP_GB28181 &, gbps::SIP_GB28181::CatalogQueue &&q) {
        for (auto &[id, list] : q)
            seen.push_back(id);
    });
    const std::string catalog = "<?xml version=\"1.0\"?><Response><CmdType>Catalog</CmdType><SumNum>1</SumNum>"
                                "<DeviceList Num=\"1\"><Item><DeviceID>34020000001320000001</DeviceID></Item>"
                                "</DeviceList></Response>";
    struct Case {
        const char *name;
        gbsim::LowerPlatformSim *sim;
    } cases[] = {{"spoofed address", &spoof}, {"unconfigured identifier", &stranger}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.sim->SendKeepalive(), 200);
        EXPECT_EQ(c.sim->SendMessage(catalog), 200);
    }
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 0);
    EXPECT_EQ(sip_->GetOnlineFlag(L"34020000002000000099"), -1);
    EXPECT_EQ(sip_->OnlineFlagCount(), 1u);
    EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 0u);
    EXPECT_EQ(sip_->QueuedAnswers(L"34020000002000000099"), 0u);
    EXPECT_FALSE(log_.Contains("subPlatform  online"));
}

TEST_F(KeepAliveTest, StrangersAreLoggedAtMostOnceASecond)
{
    StartServer();
    auto &stranger = AddSim("34020000002000000099");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(stranger.SendKeepalive(), 200);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const std::size_t lines = log_.CountContaining("MESSAGE from an unconfigured sub-platform");
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 1u + static_cast<std::size_t>(seconds.count()));
}

TEST_F(KeepAliveTest, NotifyIsAnsweredAndOtherMethodsGet405)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    const int port = sim.LocalPort();
    const std::string server = "sip:" + std::string(kGbId) + "@127.0.0.1:" + std::to_string(sip_->SipPort());
    auto request = [&](const std::string &method, const std::string &callId) {
        return method + " " + server + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(port) +
               ";rport;branch=z9hG4bK" + callId + "\r\nFrom: <sip:" + kSub1 + "@127.0.0.1>;tag=1\r\nTo: <" + server +
               ">\r\nCall-ID: " + callId + "\r\nCSeq: 1 " + method + "\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    };
    sim.SendRaw(request("OPTIONS", "opt1"));
    sim.SendRaw(request("NOTIFY", "ntf1"));
    sim.SendRaw(request("INFO", "inf1"));
    ASSERT_TRUE(sim.WaitUntil(
        [&] { return sim.Answers("OPTIONS").size() + sim.Answers("NOTIFY").size() + sim.Answers("INFO").size() >= 3; },
        5s));
    EXPECT_EQ(sim.Answers("NOTIFY")[0].status, 200);
    for (const char *m : {"OPTIONS", "INFO"}) {
        const auto answer = sim.Answers(m)[0];
        EXPECT_EQ(answer.status, 405) << m;
        EXPECT_NE(answer.raw.find("Allow: REGISTER, MESSAGE, NOTIFY, ACK, BYE"), std::string::npos) << answer.raw;
    }
}

} // namespace
