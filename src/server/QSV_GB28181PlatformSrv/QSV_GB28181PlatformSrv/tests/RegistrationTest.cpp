// Registration with digest and keep-alives, against the simulated lower
// platform over SIP/UDP on 127.0.0.1.
#include "GbTestSupport.h"
#include <algorithm>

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
    EXPECT_TRUE(log_.Contains("\tSubID: " + std::string(kSub1) + "\n"));
    EXPECT_TRUE(log_.Contains("\tSubIP: 127.0.0.1\n"));
    // A response with qop "auth" is checked too.
    EXPECT_EQ(sim.Register(true, true), 200);
    // Neither the password nor the Authorization header reaches the log,
    // and the log is plain ASCII text.
    for (const std::string &line : log_.Lines()) {
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            << line;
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
    // A nonce serves the call it was issued in: every REGISTER here is in one.
    const std::string call = "fixed-nonce-call";
    auto registerRaw = [&](const std::string &auth, const std::string &requestUri) {
        return sim.RegisterRaw(auth, requestUri, 5s, call);
    };
    EXPECT_EQ(registerRaw("", uri), 401);
    // MD5(MD5("34020000002000000011:3402000000:12345678") ":" nonce ":"
    //     MD5("REGISTER:sip:34020000002000000001@3402000000")), by hand.
    const std::string auth = "Digest username=\"34020000002000000011\", realm=\"3402000000\", "
                             "nonce=\"00112233445566778899aabbccddeeff\", uri=\"" +
                             uri + "\", response=\"5ba86610624c094f0ce38579770e0264\", algorithm=MD5";
    EXPECT_EQ(registerRaw(auth, uri), 200);
    // The same credentials for another Request-URI are refused (the nonce
    // is issued again first: it was used up by the 200).
    EXPECT_EQ(registerRaw("", uri), 401);
    EXPECT_EQ(registerRaw(auth, "sip:34020000002000000001@3402000001"), 401);
    // Credentials of another username (right for that name and the same
    // password) do not register the From user.
    const std::string otherUser =
        "Digest username=\"34020000002000000012\", realm=\"3402000000\", "
        "nonce=\"00112233445566778899aabbccddeeff\", uri=\"" +
        uri + "\", response=\"" +
        gbsim::LowerPlatformSim::DigestResponse("34020000002000000012", "3402000000", kPassword, "REGISTER", uri,
                                                "00112233445566778899aabbccddeeff") +
        "\", algorithm=MD5";
    EXPECT_EQ(registerRaw(otherUser, uri), 401);
    // A realm that is not ours is refused, whatever the response.
    std::string otherRealm = auth;
    otherRealm.replace(otherRealm.find("realm=\"3402000000\""), 18, "realm=\"3402000009\"");
    EXPECT_EQ(registerRaw(otherRealm, uri), 401);
    // The right credentials still register after all those refusals.
    EXPECT_EQ(registerRaw(auth, uri), 200);
}

// A captured Authorization header: good once, in its own call, from its own
// UDP source; under qop=auth only with a nonce count above the last one.
TEST_F(RegistrationTest, CapturedCredentialsCannotBeReplayed)
{
    sip_->SetNonceSource([] { return std::string("00112233445566778899aabbccddeeff"); });
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    auto &thief = AddSim(kSub1); // same address, another port
    const std::string uri = "sip:34020000002000000001@3402000000";
    const std::string nonce = "00112233445566778899aabbccddeeff";
    const std::string auth = "Digest username=\"34020000002000000011\", realm=\"3402000000\", nonce=\"" + nonce +
                             "\", uri=\"" + uri + "\", response=\"5ba86610624c094f0ce38579770e0264\", algorithm=MD5";
    auto freshNonceIn = [](const std::string &challenge) { return challenge.find("nonce=\"") != std::string::npos; };

    EXPECT_EQ(sim.RegisterRaw("", uri, 5s, "call-a"), 401);
    // From another port, in the call the nonce was issued in: refused.
    EXPECT_EQ(thief.RegisterRaw(auth, uri, 5s, "call-a"), 401);
    EXPECT_TRUE(freshNonceIn(thief.LastChallenge()));
    // From the right port in another call: refused.
    EXPECT_EQ(sim.RegisterRaw("", uri, 5s, "call-a"), 401);
    EXPECT_EQ(sim.RegisterRaw(auth, uri, 5s, "call-b"), 401);
    EXPECT_TRUE(freshNonceIn(sim.LastChallenge()));
    // The genuine one, then its replay in the same call and from the same port.
    EXPECT_EQ(sim.RegisterRaw("", uri, 5s, "call-a"), 401);
    EXPECT_EQ(sim.RegisterRaw(auth, uri, 5s, "call-a"), 200);
    EXPECT_EQ(sim.RegisterRaw(auth, uri, 5s, "call-a"), 401);
    EXPECT_TRUE(freshNonceIn(sim.LastChallenge()));
    // The replays did not move the registration: the thief's port counts for nothing.
    thief.SetAutoRegister(false);
    EXPECT_EQ(thief.SendKeepalive(), 403);
    sim.SetAutoRegister(false);
    EXPECT_EQ(sim.SendKeepalive(), 200);

    // qop=auth: each nonce count once, and only growing.
    auto qopAuth = [&](const std::string &nc) {
        return "Digest username=\"34020000002000000011\", realm=\"3402000000\", nonce=\"" + nonce + "\", uri=\"" +
               uri + "\", response=\"" +
               gbsim::LowerPlatformSim::DigestResponseQop(kSub1, kRealm, kPassword, "REGISTER", uri, nonce, nc,
                                                          "c0ffee") +
               "\", algorithm=MD5, qop=auth, nc=" + nc + ", cnonce=\"c0ffee\"";
    };
    EXPECT_EQ(sim.RegisterRaw("", uri, 5s, "call-q"), 401);
    EXPECT_EQ(sim.RegisterRaw(qopAuth("00000001"), uri, 5s, "call-q"), 200);
    EXPECT_EQ(sim.RegisterRaw(qopAuth("00000001"), uri, 5s, "call-q"), 401);
    EXPECT_EQ(sim.RegisterRaw("", uri, 5s, "call-q"), 401); // the fixed nonce again, count from zero
    EXPECT_EQ(sim.RegisterRaw(qopAuth("00000002"), uri, 5s, "call-q"), 200);
    EXPECT_EQ(sim.RegisterRaw(qopAuth("00000003"), uri, 5s, "call-q"), 200);
    EXPECT_EQ(sim.RegisterRaw(qopAuth("00000002"), uri, 5s, "call-q"), 401);
}

// Between a platform's 401 and its authenticated REGISTER, a flood of
// REGISTERs without credentials from another port of its host (each in a
// call of its own, one in the platform's call) takes more challenges than
// are kept: the flooder's own give way, the platform registers, and the
// kept challenges stay bounded.
TEST_F(RegistrationTest, AFloodFromAnotherPortEvictsNoChallengeOfARegistrationInProgress)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    auto &flooder = AddSim(kSub1); // same address, another port
    const std::string uri = "sip:" + std::string(kGbId) + "@127.0.0.1:" + std::to_string(sip_->SipPort());
    ASSERT_EQ(sim.RegisterRaw("", uri, 5s, "in-progress"), 401);
    const std::string challenge = sim.LastChallenge();
    const std::string nonce = challenge.substr(challenge.find("nonce=\"") + 7, 32);

    constexpr int kFlood = 1100; // more than the challenges kept for one identifier
    const std::string port = std::to_string(flooder.LocalPort());
    for (int i = 0; i < kFlood; ++i) {
        const std::string n = std::to_string(i);
        const std::string callId = i == 0 ? std::string("in-progress") : "flood-" + n;
        flooder.SendRaw("REGISTER " + uri + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + port +
                        ";rport;branch=z9hG4bKflood" + n + "\r\nFrom: <sip:" + kSub1 + "@127.0.0.1>;tag=f" + n +
                        "\r\nTo: <sip:" + kSub1 + "@127.0.0.1>\r\nCall-ID: " + callId +
                        "\r\nCSeq: 1 REGISTER\r\nMax-Forwards: 70\r\nExpires: 3600\r\nContent-Length: 0\r\n\r\n");
        // In steps, so the flood never outruns the socket's buffer.
        if (i % 100 == 99) {
            ASSERT_TRUE(flooder.WaitUntil([&] { return flooder.AnswerCount("REGISTER") >= std::size_t(i + 1); }, 20s));
        }
    }
    ASSERT_TRUE(flooder.WaitUntil([&] { return flooder.AnswerCount("REGISTER") >= std::size_t(kFlood); }, 20s));
    EXPECT_EQ(flooder.AnswerCount("REGISTER", 401), std::size_t(kFlood)) << "every one was challenged";
    EXPECT_LE(sip_->IssuedNonceCount(W(kSub1)), 1024u);
    EXPECT_GT(sip_->IssuedNonceCount(W(kSub1)), 1000u) << "the flooder's own challenges fill what is kept";

    const std::string auth = "Digest username=\"" + std::string(kSub1) + "\", realm=\"" + kRealm + "\", nonce=\"" +
                             nonce + "\", uri=\"" + uri + "\", response=\"" +
                             gbsim::LowerPlatformSim::DigestResponse(kSub1, kRealm, kPassword, "REGISTER", uri, nonce) +
                             "\", algorithm=MD5";
    EXPECT_EQ(sim.RegisterRaw(auth, uri, 5s, "in-progress"), 200);
    EXPECT_TRUE(sip_->IsRegistered(W(kSub1)));
}

TEST_F(RegistrationTest, RegisterFromAnotherAddressThanConfiguredIsForbidden)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    auto &spoof = AddSim(kSub1, "127.0.0.2");
    EXPECT_EQ(spoof.Register(), 403);
    EXPECT_FALSE(sip_->IsRegistered(W(kSub1)));
    EXPECT_EQ(sim.Register(), 200);
    EXPECT_TRUE(sip_->IsRegistered(W(kSub1)));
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

// A simulator that runs for days (the demo's send keep-alives every few
// seconds) keeps only its latest messages, and still counts every one: the
// answers to its own keep-alives, and the requests it is sent (another
// simulator aimed at it sends them), a retransmission of the latest still
// dropped.
TEST_F(KeepAliveTest, ALongRunOfMessagesKeepsTheSimulatorsRecordBounded)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    const std::size_t kRun = gbsim::LowerPlatformSim::kKeptMessages + 100;
    for (std::size_t i = 0; i < kRun; ++i)
        ASSERT_EQ(sim.SendKeepalive(), 200) << i;
    EXPECT_EQ(sim.AnswerCount("MESSAGE", 200), kRun);
    EXPECT_LE(sim.KeptMessages(), gbsim::LowerPlatformSim::kKeptMessages);
    ASSERT_FALSE(sim.Answers("MESSAGE").empty());
    EXPECT_EQ(sim.Answers("MESSAGE").back().status, 200) << "the latest is kept";

    gbsim::SimConfig config;
    config.id = kSub2;
    config.serverPort = sim.LocalPort();
    gbsim::LowerPlatformSim sender(config);
    ASSERT_TRUE(sender.Start());
    const std::string via =
        "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(sender.LocalPort()) + ";rport;branch=z9hG4bKrun";
    auto message = [&](std::size_t i) {
        const std::string n = std::to_string(i);
        return "MESSAGE sip:" + std::string(kSub1) + "@127.0.0.1 SIP/2.0\r\n" + via + n +
               "\r\nFrom: <sip:" + std::string(kSub2) + "@127.0.0.1>;tag=r" + n + "\r\nTo: <sip:" + std::string(kSub1) +
               "@127.0.0.1>\r\nCall-ID: run-" + n +
               "\r\nCSeq: 1 MESSAGE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    };
    for (std::size_t i = 0; i < kRun; ++i) {
        sender.SendRaw(message(i));
        // In steps, so the run never outruns either socket's buffer (the
        // answers are datagrams too: a burst of them overflows the sender's
        // buffer on a loaded machine and is lost).
        if (i % 100 == 99) {
            ASSERT_TRUE(sim.WaitFor("MESSAGE", i + 1));
            ASSERT_TRUE(sender.WaitUntil([&] { return sender.AnswerCount("MESSAGE", 200) >= i + 1; }, 5s));
        }
    }
    ASSERT_TRUE(sim.WaitFor("MESSAGE", kRun));
    ASSERT_TRUE(sender.WaitUntil([&] { return sender.AnswerCount("MESSAGE", 200) >= kRun; }, 5s));
    EXPECT_LE(sim.KeptMessages(), gbsim::LowerPlatformSim::kKeptMessages);
    EXPECT_LE(sender.KeptMessages(), gbsim::LowerPlatformSim::kKeptMessages);
    // The latest request sent again is a retransmission: answered, not counted.
    sender.SendRaw(message(kRun - 1));
    ASSERT_TRUE(sender.WaitUntil([&] { return sender.AnswerCount("MESSAGE", 200) >= kRun + 1; }, 5s));
    EXPECT_EQ(sim.Count("MESSAGE"), kRun);
    sender.Stop();
}

TEST_F(KeepAliveTest, ASubPlatformComingOnLineIsLoggedOnceNotAtEveryKeepAlive)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    const std::string online = "subPlatform  online, ID(IP): " + std::string(kSub1);
    // Events are handled one at a time and each is logged after its answer:
    // once the last keep-alive is answered, those before it are logged.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(sim.SendKeepalive(), 200);
        sip_->OnTestKeepAliveTimer();
    }
    EXPECT_EQ(log_.CountContaining(online), 1u);

    // Silent through two checks it is off line; its next keep-alive is news.
    sip_->OnTestKeepAliveTimer();
    sip_->OnTestKeepAliveTimer();
    EXPECT_TRUE(log_.Contains("SubPlatform offline, ID(IP): " + std::string(kSub1)));
    EXPECT_EQ(sim.SendKeepalive(), 200);
    EXPECT_EQ(sim.SendKeepalive(), 200);
    EXPECT_EQ(log_.CountContaining(online), 2u);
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
        EXPECT_EQ(c.sim->SendKeepalive(), 403);
        EXPECT_EQ(c.sim->SendMessage(catalog), 403);
    }
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 0);
    EXPECT_EQ(sip_->GetOnlineFlag(L"34020000002000000099"), -1);
    EXPECT_EQ(sip_->OnlineFlagCount(), 1u);
    EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 0u);
    EXPECT_EQ(sip_->QueuedAnswers(L"34020000002000000099"), 0u);
    EXPECT_FALSE(log_.Contains("subPlatform  online"));
}

TEST_F(KeepAliveTest, OnlyARegisteredSourceCounts)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    const std::string catalog = "<?xml version=\"1.0\"?><Response><CmdType>Catalog</CmdType><SumNum>3</SumNum>"
                                "<DeviceList Num=\"3\"><Item><DeviceID>34020000001320000001</DeviceID></Item>"
                                "<Item><DeviceID>34020000001320000002</DeviceID></Item>"
                                "<Item><DeviceID>34020000001320000003</DeviceID></Item></DeviceList></Response>";
    // Its REGISTER refused for a wrong password: its catalogue and keep-alive are refused.
    sim.SetPassword("wrong-one");
    EXPECT_EQ(sim.Register(), 401);
    sim.SetAutoRegister(false);
    EXPECT_EQ(sim.SendMessage(catalog), 403);
    EXPECT_EQ(sim.SendKeepalive(), 403);
    EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 0u);
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 0);

    // Registered, it counts; the same identifier from another port does not.
    sim.SetPassword(kPassword);
    EXPECT_EQ(sim.Register(), 200);
    auto &otherPort = AddSim(kSub1);
    otherPort.SetAutoRegister(false);
    EXPECT_EQ(otherPort.SendMessage(catalog), 403);
    EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 0u);
    EXPECT_EQ(sim.SendMessage(catalog), 200);
    EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 1u);

    // Unregistered (Expires: 0), it is refused again.
    const std::string uri = "sip:" + std::string(kGbId) + "@127.0.0.1:" + std::to_string(sip_->SipPort());
    std::string challenge;
    EXPECT_EQ(sim.RegisterRaw("", uri, 5s, "bye-call"), 401);
    challenge = sim.LastChallenge();
    const std::string nonce = challenge.substr(challenge.find("nonce=\"") + 7, 32);
    const std::string auth = "Authorization: Digest username=\"" + std::string(kSub1) + "\", realm=\"" + kRealm +
                             "\", nonce=\"" + nonce + "\", uri=\"" + uri + "\", response=\"" +
                             gbsim::LowerPlatformSim::DigestResponse(kSub1, kRealm, kPassword, "REGISTER", uri, nonce) +
                             "\", algorithm=MD5\r\n";
    const int port = sim.LocalPort();
    sim.SendRaw("REGISTER " + uri + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(port) +
                ";rport;branch=z9hG4bKunreg1\r\nFrom: <sip:" + kSub1 + "@127.0.0.1>;tag=u1\r\nTo: <sip:" + kSub1 +
                "@127.0.0.1>\r\nCall-ID: bye-call\r\nCSeq: 90 REGISTER\r\nMax-Forwards: 70\r\nExpires: 0\r\n" + auth +
                "Content-Length: 0\r\n\r\n");
    ASSERT_TRUE(sim.WaitUntil([&] { return !sip_->IsRegistered(W(kSub1)); }, 20s));
    EXPECT_EQ(sim.SendKeepalive(), 403);
}

// A registration holds for its Expires: once that has passed, the
// platform's MESSAGEs are refused until it registers again.
TEST_F(KeepAliveTest, AMessageAfterTheRegistrationExpiredIsForbidden)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    sim.SetAutoRegister(false);
    const std::string uri = "sip:" + std::string(kGbId) + "@127.0.0.1:" + std::to_string(sip_->SipPort());
    ASSERT_EQ(sim.RegisterRaw("", uri, 5s, "short-call"), 401);
    const std::string challenge = sim.LastChallenge();
    const std::string nonce = challenge.substr(challenge.find("nonce=\"") + 7, 32);
    const std::string auth = "Authorization: Digest username=\"" + std::string(kSub1) + "\", realm=\"" + kRealm +
                             "\", nonce=\"" + nonce + "\", uri=\"" + uri + "\", response=\"" +
                             gbsim::LowerPlatformSim::DigestResponse(kSub1, kRealm, kPassword, "REGISTER", uri, nonce) +
                             "\", algorithm=MD5\r\n";
    sim.SendRaw("REGISTER " + uri + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(sim.LocalPort()) +
                ";rport;branch=z9hG4bKshort1\r\nFrom: <sip:" + kSub1 + "@127.0.0.1>;tag=s1\r\nTo: <sip:" + kSub1 +
                "@127.0.0.1>\r\nCall-ID: short-call\r\nCSeq: 91 REGISTER\r\nMax-Forwards: 70\r\nExpires: 2\r\n" + auth +
                "Content-Length: 0\r\n\r\n");
    ASSERT_TRUE(sim.WaitUntil(
        [&] {
            for (const auto &a : sim.Answers("REGISTER"))
                if (a.status == 200)
                    return true;
            return false;
        },
        5s));
    EXPECT_EQ(sim.SendKeepalive(), 200); // within its two seconds
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 1);
    sip_->OnTestKeepAliveTimer(); // clears the flag
    ASSERT_TRUE(sim.WaitUntil([&] { return !sip_->IsRegistered(W(kSub1)); }, 20s));
    const std::string catalog = "<?xml version=\"1.0\"?><Response><CmdType>Catalog</CmdType><SumNum>1</SumNum>"
                                "<DeviceList Num=\"1\"><Item><DeviceID>34020000001320000001</DeviceID></Item>"
                                "</DeviceList></Response>";
    EXPECT_EQ(sim.SendKeepalive(), 403);
    EXPECT_EQ(sim.SendMessage(catalog), 403);
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 0);
    EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 0u);
    // Registered again, it counts again.
    EXPECT_EQ(sim.Register(), 200);
    EXPECT_EQ(sim.SendKeepalive(), 200);
}

TEST_F(KeepAliveTest, StrangersAreLoggedAtMostOnceASecond)
{
    StartServer();
    auto &stranger = AddSim("34020000002000000099");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(stranger.SendKeepalive(), 403);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    const std::size_t lines = log_.CountContaining("MESSAGE from an unregistered sub-platform");
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 1u + static_cast<std::size_t>(seconds.count()));
}

TEST_F(KeepAliveTest, NotifyAndOptionsAreAnsweredAndOtherMethodsGet405)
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
    // A probe learns what the service takes; a method it does not take is refused.
    const struct {
        const char *method;
        int status;
    } expected[] = {{"OPTIONS", 200}, {"INFO", 405}};
    for (const auto &e : expected) {
        const auto answer = sim.Answers(e.method)[0];
        EXPECT_EQ(answer.status, e.status) << e.method;
        EXPECT_NE(answer.raw.find("Allow: REGISTER, MESSAGE, NOTIFY, ACK, BYE, OPTIONS\r\n"), std::string::npos)
            << answer.raw;
    }
}

} // namespace
