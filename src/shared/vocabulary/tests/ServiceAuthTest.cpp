// The credentials of the services' command ports: presentation bodies, the
// secret comparison, the ticket question to the master, and the site secret
// made once and kept in the settings folder.
#include <QSV_CommonHelper/ServiceAuth.h>

#include <QSV_CommonHelper/ConfigItems.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace serviceauth;

namespace {

// The settings folder of a test: a fresh temporary folder.
class Folder : public TempDir {
public:
    std::wstring Wide() const { return wpath() + L"/"; }
    fs::path Path() const { return fs::path(path()); }
};

std::string ReadAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kTicket(32, 'a');
const std::string kSecret = std::string(32, '0') + std::string(32, 'f');

} // namespace

TEST(ServiceAuth, PresentationBodiesAreReadOnlyInTheirForm)
{
    struct Case {
        std::string body;
        CredentialKind kind;
    } cases[] = {
        {"<request version=\"1\"><ticket>" + kTicket + "</ticket></request>", CredentialKind::Ticket},
        {"<request><secret>" + kSecret + "</secret></request>", CredentialKind::Secret},
        {"<request><ticket>" + kTicket.substr(1) + "</ticket></request>", CredentialKind::None},
        {"<request><ticket>" + std::string(32, 'A') + "</ticket></request>", CredentialKind::None},
        {"<request><secret>" + kTicket + "</secret></request>", CredentialKind::None}, // too short for a secret
        {"<request><secret>" + kSecret.substr(0, 63) + "g</secret></request>", CredentialKind::None},
        {"<answer><ticket>" + kTicket + "</ticket></answer>", CredentialKind::None},
        {"<request><ticket>" + kTicket, CredentialKind::None},
        {"", CredentialKind::None},
        {"<request><secret>" + kSecret + "</secret>" + std::string(5000, ' ') + "</request>", CredentialKind::None},
    };
    for (const Case &c : cases) {
        const Credential got = ReadCredential(c.body);
        EXPECT_EQ(got.kind, c.kind) << c.body.substr(0, 80);
        if (c.kind == CredentialKind::None) {
            EXPECT_TRUE(got.text.empty());
        }
    }
    for (const Credential &c : {Credential{CredentialKind::Ticket, kTicket}, Credential{CredentialKind::Secret, kSecret}}) {
        const Credential back = ReadCredential(CredentialBody(c));
        EXPECT_EQ(back.kind, c.kind);
        EXPECT_EQ(back.text, c.text);
    }
}

TEST(ServiceAuth, SecretsMatchOnlyWhenEqualAndStored)
{
    EXPECT_TRUE(SecretMatches(kSecret, kSecret));
    std::string other = kSecret;
    other.back() = 'e';
    EXPECT_FALSE(SecretMatches(other, kSecret));
    EXPECT_FALSE(SecretMatches(kSecret.substr(1), kSecret));
    EXPECT_FALSE(SecretMatches("", ""));
    EXPECT_FALSE(SecretMatches(kSecret, ""));
}

TEST(ServiceAuth, ChallengesAndProofsAreReadOnlyInTheirForm)
{
    const std::string challenge(64, '1');
    struct Case {
        std::string body;
        CredentialKind kind;
    } cases[] = {
        {"<request version=\"1\"><challenge>" + challenge + "</challenge></request>", CredentialKind::Challenge},
        {"<request version=\"1\"><proof>" + challenge + "</proof></request>", CredentialKind::Proof},
        {"<request><challenge>" + challenge.substr(1) + "</challenge></request>", CredentialKind::None},
        {"<request><proof>" + std::string(64, 'F') + "</proof></request>", CredentialKind::None},
        {"<response><proof>" + challenge + "</proof></response>", CredentialKind::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadCredential(c.body).kind, c.kind) << c.body;
    for (const Credential &c : {Credential{CredentialKind::Challenge, challenge}, Credential{CredentialKind::Proof, challenge}}) {
        const Credential back = ReadCredential(CredentialBody(c));
        EXPECT_EQ(back.kind, c.kind);
        EXPECT_EQ(back.text, c.text);
    }
    std::string readChallenge, readProof;
    ASSERT_TRUE(ReadServiceProof(ServiceProofBody(challenge, std::string(64, '2')), readChallenge, readProof));
    EXPECT_EQ(readChallenge, challenge);
    EXPECT_EQ(readProof, std::string(64, '2'));
    for (const std::string &bad : {ServiceProofBody(challenge, "12"), ServiceProofBody("", std::string(64, '2')),
                                   CredentialBody({CredentialKind::Challenge, challenge}), std::string("garbage")})
        EXPECT_FALSE(ReadServiceProof(bad, readChallenge, readProof)) << bad;
}

TEST(ServiceAuth, AProofIsTheKeyedHashOfItsSidePurposeAndBothChallenges)
{
    // HMAC-SHA256 under the secret's text of "side\nname\nport\nCc\nCs", as
    // any other implementation computes it (python3 hmac).
    const std::string client(64, '1'), service(64, '2');
    const ProofPurpose gb{kGB28181CommandService, 6071};
    EXPECT_EQ(SecretProof(kSecret, ProofSide::Service, gb, client, service),
              "7c59be32aaab5990d4086af0dde4612de0ed75a303751da6d42ad6546e9e2f41");
    EXPECT_EQ(SecretProof(kSecret, ProofSide::Client, gb, client, service),
              "5f60c5e5f1bd74b82b9a9b4d94fcb12b77966b22f65e7b5441c6d9223552da4c");
    EXPECT_EQ(SecretProof("", ProofSide::Client, gb, client, service), "");
    EXPECT_EQ(SecretProof(kSecret, ProofSide::Client, gb, client.substr(1), service), "");
    // A proof is always for some service at some port.
    for (const ProofPurpose &none : {ProofPurpose{"", 6071}, ProofPurpose{"gb28181-command\n6071", 1},
                                     ProofPurpose{kGB28181CommandService, 0},
                                     ProofPurpose{kGB28181CommandService, 65536}})
        EXPECT_EQ(SecretProof(kSecret, ProofSide::Service, none, client, service), "") << none.service << none.port;
    const std::string a = NewChallenge(), b = NewChallenge();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
}

// Every service holds the one secret: a handshake passed on to another
// service, or to the same service at another port, admits nothing either
// way. The client refuses the other service's answer (and so never sends
// its own proof), and a client proof made for one service is refused by
// another.
TEST(ServiceAuth, AProofForOneServiceOrPortAdmitsNothingAtAnother)
{
    const ProofPurpose dialled{kGB28181CommandService, 6071};
    const ProofPurpose others[] = {{kNetworkCommandService, 6071},
                                   {kNetworkCommandService, 5800},
                                   {kNetworkMessageService, 5801},
                                   {kGB28181CommandService, 6072}};
    for (const ProofPurpose &other : others) {
        SecretHandshakeClient client;
        SecretHandshakeService service;
        const std::string answer = service.Challenged(ReadCredential(client.Hello(dialled)), kSecret, other);
        ASSERT_FALSE(answer.empty()) << other.service << other.port;
        std::string why;
        EXPECT_TRUE(client.Answer(answer, kSecret, &why).empty()) << other.service << other.port;
        EXPECT_FALSE(client.ServiceProven());
        EXPECT_NE(why.find("for the service dialled"), std::string::npos) << why;

        // And a client proof made for the dialled service proves nothing
        // to the other.
        std::string challenge, ignored;
        SecretHandshakeClient meant;
        const Credential hello = ReadCredential(meant.Hello(dialled));
        SecretHandshakeService there;
        const std::string served = there.Challenged(hello, kSecret, other);
        ASSERT_TRUE(ReadServiceProof(served, challenge, ignored));
        EXPECT_FALSE(there.Proven(
            {CredentialKind::Proof, SecretProof(kSecret, ProofSide::Client, dialled, hello.text, challenge)}, kSecret))
            << other.service << other.port;
    }
    // The same purpose on both sides proves.
    SecretHandshakeClient client;
    SecretHandshakeService service;
    const std::string proof =
        client.Answer(service.Challenged(ReadCredential(client.Hello(dialled)), kSecret, dialled), kSecret);
    EXPECT_TRUE(service.Proven(ReadCredential(proof), kSecret));
    // A side that names no service makes and takes no proof.
    SecretHandshakeClient nameless;
    EXPECT_TRUE(SecretHandshakeService().Challenged(ReadCredential(nameless.Hello({})), kSecret, {}).empty());
    EXPECT_TRUE(nameless.Answer(SecretHandshakeService().Challenged(ReadCredential(nameless.Hello({})), kSecret,
                                                                    dialled),
                                kSecret)
                    .empty());
}

TEST(ServiceAuth, TheHandshakeProvesTheSecretBothWaysAndNothingOfItWorksTwice)
{
    std::string other = kSecret;
    other.back() = 'e';
    const ProofPurpose gb{kGB28181CommandService, 6071};

    // Both sides hold the secret: each proves it to the other.
    SecretHandshakeClient client;
    SecretHandshakeService service;
    const std::string hello = client.Hello(gb);
    EXPECT_EQ(hello.find(kSecret), std::string::npos);
    const std::string answer = service.Challenged(ReadCredential(hello), kSecret, gb);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.find(kSecret), std::string::npos);
    std::string why;
    const std::string proof = client.Answer(answer, kSecret, &why);
    ASSERT_FALSE(proof.empty()) << why;
    EXPECT_TRUE(client.ServiceProven());
    EXPECT_EQ(proof.find(kSecret), std::string::npos);
    EXPECT_TRUE(service.Proven(ReadCredential(proof), kSecret));
    // One proof a connection.
    EXPECT_FALSE(service.Proven(ReadCredential(proof), kSecret));

    // What that connection carried, replayed on a new one of the service:
    // its challenge is new, so the old proof proves nothing.
    {
        SecretHandshakeService fresh;
        ASSERT_FALSE(fresh.Challenged(ReadCredential(hello), kSecret, gb).empty());
        EXPECT_FALSE(fresh.Proven(ReadCredential(proof), kSecret));
    }
    // A proof before any challenge, a second challenge, no secret.
    {
        SecretHandshakeService fresh;
        EXPECT_FALSE(fresh.Proven(ReadCredential(proof), kSecret));
        EXPECT_TRUE(fresh.Challenged(ReadCredential(hello), kSecret, gb).empty()); // the proof tried already
        SecretHandshakeService again;
        ASSERT_FALSE(again.Challenged(ReadCredential(hello), kSecret, gb).empty());
        EXPECT_TRUE(again.Challenged(ReadCredential(hello), kSecret, gb).empty());
        EXPECT_TRUE(SecretHandshakeService().Challenged(ReadCredential(hello), "", gb).empty());
    }
    // A client of another secret is refused by the service.
    {
        SecretHandshakeClient stranger;
        SecretHandshakeService fresh;
        const std::string theirs = stranger.Answer(fresh.Challenged(ReadCredential(stranger.Hello(gb)), kSecret, gb), other);
        EXPECT_TRUE(theirs.empty()); // it cannot even check the service's proof
        EXPECT_FALSE(stranger.ServiceProven());
    }
    {
        // ... and its proof, made under its own secret, admits nothing.
        SecretHandshakeClient stranger;
        SecretHandshakeService fresh;
        const Credential strangerHello = ReadCredential(stranger.Hello(gb));
        const std::string served = fresh.Challenged(strangerHello, kSecret, gb);
        std::string challenge, ignored;
        ASSERT_TRUE(ReadServiceProof(served, challenge, ignored));
        const Credential forged{CredentialKind::Proof,
                                SecretProof(other, ProofSide::Client, gb, strangerHello.text, challenge)};
        EXPECT_FALSE(fresh.Proven(forged, kSecret));
    }

    // The client refuses a service that cannot prove the secret: garbage, a
    // proof of another secret, an old answer replayed, the client's own
    // proof sent back, a second answer.
    struct Case {
        const char *what;
        std::function<std::string(const std::string &hello)> answer;
    } cases[] = {
        {"garbage", [](const std::string &) { return std::string("<response>nonsense</response>"); }},
        {"another secret",
         [&](const std::string &h) { return SecretHandshakeService().Challenged(ReadCredential(h), other, gb); }},
        {"an old answer", [&](const std::string &) { return answer; }},
        {"the client's proof reflected",
         [&](const std::string &h) {
             std::string challenge(64, '3');
             return ServiceProofBody(challenge,
                                     SecretProof(kSecret, ProofSide::Client, gb, ReadCredential(h).text, challenge));
         }},
    };
    for (const Case &c : cases) {
        SecretHandshakeClient fresh;
        const std::string h = fresh.Hello(gb);
        std::string reason;
        EXPECT_TRUE(fresh.Answer(c.answer(h), kSecret, &reason).empty()) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_FALSE(fresh.ServiceProven()) << c.what;
    }
    {
        SecretHandshakeClient fresh;
        SecretHandshakeService good;
        const std::string served = good.Challenged(ReadCredential(fresh.Hello(gb)), kSecret, gb);
        EXPECT_TRUE(fresh.Answer("garbage", kSecret).empty());
        EXPECT_TRUE(fresh.Answer(served, kSecret).empty()); // one answer a connection
        EXPECT_TRUE(SecretHandshakeClient().Answer(served, kSecret).empty()); // no hello sent
    }
}

TEST(ServiceAuth, TheMasterIsAskedAboutTheTicketAndItsAnswerRead)
{
    int asked = 0;
    std::wstring sentBody;
    std::wstring reply;
    std::uint64_t result = 0;
    const MasterRequest master = [&](int code, const std::wstring &body, int, std::wstring *out) {
        ++asked;
        EXPECT_EQ(code, static_cast<int>(kPresentCredentialCode));
        sentBody = body;
        *out = reply;
        return result;
    };
    reply = L"<response><status>" + std::to_wstring(0x10001ull << 32) +
            L"</status><record><oid>RT_USER_1</oid><name>op</name><item oid=\"RT_WALL_1\" visible=\"true\"/>"
            L"<item oid=\"RT_SIGNAL_2\" visible=\"false\" control=\"false\"/>"
            L"<item oid=\"RT_SIGNAL_3\" visible=\"true\" control=\"false\"/>"
            L"<item oid=\"RT_SIGNAL_4\" visible=\"true\" control=\"true\"/></record></response>";
    const std::wstring ticket(kTicket.begin(), kTicket.end());
    TicketAnswer a = AskMasterAboutTicket(master, ticket, {L"RT_WALL_1", L"RT_SIGNAL_2"});
    EXPECT_TRUE(a.valid);
    EXPECT_EQ(a.oid, L"RT_USER_1");
    EXPECT_EQ(a.name, L"op");
    EXPECT_TRUE(a.visible[L"RT_WALL_1"]);
    EXPECT_FALSE(a.visible[L"RT_SIGNAL_2"]);
    // Seen is not controlled: a signal seen on a wall only may be played, not steered.
    EXPECT_TRUE(a.visible[L"RT_SIGNAL_3"]);
    EXPECT_FALSE(a.controllable[L"RT_SIGNAL_3"]);
    EXPECT_TRUE(a.controllable[L"RT_SIGNAL_4"]);
    EXPECT_FALSE(a.controllable[L"RT_WALL_1"]) << "no control named: none";
    EXPECT_NE(sentBody.find(L"<ticket>" + ticket + L"</ticket>"), std::wstring::npos);
    EXPECT_NE(sentBody.find(L"type=\"RT_WALL\""), std::wstring::npos);

    // A refusal, a failed request, a broken answer or no session: unknown.
    reply = L"<response><status>" + std::to_wstring((0x10001ull << 32) | 5) + L"</status></response>";
    EXPECT_FALSE(AskMasterAboutTicket(master, ticket, {}).valid);
    // A refusal that still carries a holder's record is a refusal.
    reply = L"<response><status>" + std::to_wstring((0x10001ull << 32) | 0x1012) +
            L"</status><record><oid>RT_USER_1</oid><name>op</name></record></response>";
    EXPECT_FALSE(AskMasterAboutTicket(master, ticket, {}).valid);
    reply = L"<response><status>" + std::to_wstring(0x10001ull << 32) + L"</status><record><oid/></record></response>";
    EXPECT_FALSE(AskMasterAboutTicket(master, ticket, {}).valid);
    reply = L"<response";
    EXPECT_FALSE(AskMasterAboutTicket(master, ticket, {}).valid);
    result = 7;
    EXPECT_FALSE(AskMasterAboutTicket(master, ticket, {}).valid);
    EXPECT_EQ(asked, 6);
    EXPECT_FALSE(AskMasterAboutTicket(MasterRequest{}, ticket, {}).valid);
}

// What the master answered is told from what it did not: the client
// library's own results (not connected, no reply in time, the connection
// gone), the master's "send it again later" and no master session are
// unanswered; the master's refusal (the
// ticket it does not know) and a good answer are answers.
TEST(ServiceAuth, AQuestionTheMasterDidNotAnswerIsToldFromAnUnknownTicket)
{
    std::uint64_t result = 0;
    std::wstring reply;
    const MasterRequest master = [&](int, const std::wstring &, int, std::wstring *out) {
        *out = reply;
        return result;
    };
    const std::wstring ticket(kTicket.begin(), kTicket.end());
    const std::wstring unknown = L"<response><status>" + std::to_wstring((0x10001ull << 32) | 0x1011) +
                                 L"</status></response>";
    const std::wstring known = L"<response><status>" + std::to_wstring(0x10001ull << 32) +
                               L"</status><record><oid>RT_USER_1</oid><name>op</name></record></response>";
    const struct {
        const char *what;
        std::uint64_t result;
        std::wstring reply;
        bool answered, valid;
    } cases[] = {
        {"not connected", (0x50001ull << 32) | 0x1006, L"", false, false},
        {"no reply in time", (0x50001ull << 32) | 0x1004, L"", false, false},
        {"the connection went while waiting", (0x50001ull << 32) | 0x1008, L"", false, false},
        {"the service's account is at its request bounds", (0x10001ull << 32) | 0x1022, L"", false, false},
        {"the ticket is unknown", (0x10001ull << 32) | 0x1011, unknown, true, false},
        {"the holder", 0, known, true, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        result = k.result;
        reply = k.reply;
        const TicketAnswer a = AskMasterAboutTicket(master, ticket, {});
        EXPECT_EQ(a.answered, k.answered);
        EXPECT_EQ(a.valid, k.valid);
    }
    EXPECT_FALSE(AskMasterAboutTicket(MasterRequest{}, ticket, {}).answered) << "no master session";
}

// A sweep's re-check: nothing is asked within the age; a question the master
// does not answer keeps the admission and its last answer, and is asked again
// one age later; only the master's answer that the ticket is unknown ends it.
TEST(ServiceAuth, AReCheckTheMasterDoesNotAnswerKeepsTheAdmission)
{
    using namespace std::chrono_literals;
    const auto t0 = Admission::Clock::time_point{} + 1h;
    TicketAnswer holder{true, L"op", L"RT_USER_7", {kRightAdminDevices}, {}, {}};
    TicketAnswer silent;
    silent.answered = false;
    TicketAnswer current = silent;
    int asked = 0;
    const TicketCheck check = [&](const std::string &) {
        ++asked;
        return current;
    };
    Admission a;
    a.AdmitTicket(kTicket, holder, t0);
    EXPECT_EQ(a.Recheck(check, t0 + 5s, 10s), Admission::Verdict::Serve);
    EXPECT_EQ(asked, 0) << "not due";
    for (int i = 1; i <= 4; ++i) {
        const auto at = t0 + i * 11s;
        EXPECT_TRUE(a.RecheckDue(at, 10s));
        EXPECT_EQ(a.Recheck(check, at, 10s), Admission::Verdict::Serve) << i;
        EXPECT_FALSE(a.RecheckDue(at + 5s, 10s)) << "asked again one age later";
    }
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(a.Admitted());
    EXPECT_EQ(a.Holder().name, L"op") << "the last answer is kept";
    EXPECT_TRUE(a.Holder().Holds(kRightAdminDevices));
    current = TicketAnswer{};
    EXPECT_EQ(a.Recheck(check, t0 + 60s, 10s), Admission::Verdict::Ended);
    EXPECT_FALSE(a.Admitted());
    current = holder;
    EXPECT_EQ(a.Recheck(check, t0 + 80s, 10s), Admission::Verdict::Ended) << "an ended ticket stays ended";
}

TEST(ServiceAuth, TheHoldersRightsAreReadAndDecide)
{
    const std::wstring okStatus = L"<response><status>" + std::to_wstring(0x10001ull << 32) + L"</status>";
    std::wstring reply;
    const MasterRequest master = [&](int, const std::wstring &, int, std::wstring *out) {
        *out = reply;
        return std::uint64_t{0};
    };
    const std::wstring ticket(kTicket.begin(), kTicket.end());
    reply = okStatus + L"<record><oid>RT_USER_7</oid><name>op</name><permission><item>admin-devices</item>"
                       L"<item>power-control</item></permission></record></response>";
    const TicketAnswer op = AskMasterAboutTicket(master, ticket, {});
    ASSERT_TRUE(op.valid);
    EXPECT_EQ(op.permissions, (std::set<std::wstring>{L"admin-devices", L"power-control"}));
    EXPECT_TRUE(op.Holds(kRightAdminDevices));
    EXPECT_FALSE(op.Holds(L"admin-users"));

    reply = okStatus + L"<record><oid>RT_USER_8</oid><name>guest</name><permission/></record></response>";
    EXPECT_FALSE(AskMasterAboutTicket(master, ticket, {}).Holds(kRightAdminDevices));
    reply = okStatus + L"<record><oid>rt_user.ADMIN</oid><name>admin</name></record></response>";
    EXPECT_TRUE(AskMasterAboutTicket(master, ticket, {}).Holds(kRightAdminDevices));
    EXPECT_FALSE(TicketAnswer{}.Holds(kRightAdminDevices));
}

TEST(ServiceAuth, AnAdmissionByTicketIsCheckedAgainAndEndsWithIt)
{
    using namespace std::chrono_literals;
    const auto t0 = Admission::Clock::time_point{} + 1h;
    TicketAnswer guest{true, L"guest", L"RT_USER_8", {}, {}, {}};
    TicketAnswer operatorWithRight{true, L"op", L"RT_USER_7", {kRightAdminDevices}, {}, {}};
    TicketAnswer current = guest;
    int asked = 0;
    const TicketCheck check = [&](const std::string &t) {
        ++asked;
        EXPECT_EQ(t, kTicket);
        return current;
    };

    Admission none;
    EXPECT_EQ(none.Authorise(nullptr, check, t0), Admission::Verdict::Ended);
    EXPECT_FALSE(none.Admitted());

    Admission byTicket;
    byTicket.AdmitTicket(kTicket, guest, t0);
    ASSERT_TRUE(byTicket.Admitted());
    // An ordinary request within the re-check age runs on the last answer.
    EXPECT_EQ(byTicket.Authorise(nullptr, check, t0 + 1s, 10s), Admission::Verdict::Serve);
    EXPECT_EQ(asked, 0);
    // One that needs a right asks every time, and the rights of the answer decide.
    EXPECT_EQ(byTicket.Authorise(kRightAdminDevices, check, t0 + 2s, 10s), Admission::Verdict::NotAllowed);
    current = operatorWithRight;
    EXPECT_EQ(byTicket.Authorise(kRightAdminDevices, check, t0 + 3s, 10s), Admission::Verdict::Serve);
    EXPECT_EQ(asked, 2);
    // The session logs out: the next request past the age ends the admission for good.
    current = TicketAnswer{};
    EXPECT_EQ(byTicket.Authorise(nullptr, check, t0 + 4s, 10s), Admission::Verdict::Serve);
    EXPECT_EQ(byTicket.Authorise(nullptr, check, t0 + 14s, 10s), Admission::Verdict::Ended);
    EXPECT_EQ(asked, 3);
    current = operatorWithRight;
    EXPECT_EQ(byTicket.Authorise(kRightAdminDevices, check, t0 + 15s, 10s), Admission::Verdict::Ended);
    EXPECT_FALSE(byTicket.Admitted());
    EXPECT_EQ(asked, 3);

    // The services' secret needs no master and holds every right.
    Admission bySecret;
    bySecret.AdmitSecret();
    EXPECT_TRUE(bySecret.BySecret());
    EXPECT_EQ(bySecret.Authorise(kRightAdminDevices, TicketCheck{}, t0), Admission::Verdict::Serve);
    EXPECT_EQ(asked, 3);

    // A ticket nobody holds admits nothing.
    Admission unknown;
    unknown.AdmitTicket(kTicket, TicketAnswer{}, t0);
    EXPECT_FALSE(unknown.Admitted());
}

TEST(ServiceAuth, ThePendingGateCapsEachAddressAndTheTotalByClosingTheOldest)
{
    PendingGate gate(2, 3); // peers of different networks (see below for one network)
    std::vector<std::string> closed;
    const auto enter = [&](const std::string &address, const std::string &name) {
        return gate.Enter(address, [&closed, name] { closed.push_back(name); });
    };
    const PendingGate::Place a1 = enter("127.0.0.1", "a1");
    enter("127.0.0.1", "a2");
    EXPECT_TRUE(closed.empty());
    const PendingGate::Place a3 = enter("127.0.0.1", "a3");
    EXPECT_NE(a3, 0u) << "a newcomer is never refused";
    EXPECT_EQ(closed, std::vector<std::string>{"a1"}) << "the address's oldest gives way";
    EXPECT_EQ(gate.WaitingFrom("127.0.0.1"), 2u);
    gate.Leave(a1); // gave way already: nothing changes
    EXPECT_EQ(gate.Waiting(), 2u);
    enter("10.0.2.1", "b1");
    EXPECT_EQ(closed.size(), 1u);
    enter("10.0.3.1", "c1");
    EXPECT_EQ(closed, (std::vector<std::string>{"a1", "a2"})) << "over the total: the oldest of all peers";
    EXPECT_EQ(gate.Waiting(), 3u);
    gate.Leave(a3); // admitted
    EXPECT_EQ(gate.WaitingFrom("127.0.0.1"), 0u);
    enter("10.0.4.1", "d1");
    EXPECT_EQ(closed.size(), 2u) << "room was made by the one admitted";
    gate.Leave(0);
    EXPECT_EQ(gate.Waiting(), 3u);
    gate.SetLimits(1, 10);
    enter("10.0.4.1", "d2");
    EXPECT_EQ(closed.back(), "d1") << "a lowered limit applies at the next entry";
}

// The one closed to make room is the longest waiting that has not
// presented; a byte is no presentation (the probe is the head's), one that
// has presented stays, and the newcomer is never the one closed.
TEST(ServiceAuth, ThePendingGateClosesTheLongestWaitingThatHasNotPresented)
{
    PendingGate gate(8, 100);
    std::vector<std::string> closed;
    std::map<std::string, bool> presented;
    const auto enter = [&](const std::string &name) {
        presented[name] = false;
        return gate.Enter("127.0.0.1", [&closed, name] { closed.push_back(name); },
                          [&presented, name] { return presented.at(name); });
    };
    for (int i = 0; i < 8; ++i)
        enter("w" + std::to_string(i));
    presented["w0"] = true; // its head came: being checked
    enter("client");
    EXPECT_EQ(closed, std::vector<std::string>{"w1"}) << "the longest waiting of those not presented";
    for (int i = 8; i < 14; ++i)
        enter("w" + std::to_string(i));
    EXPECT_EQ(closed, (std::vector<std::string>{"w1", "w2", "w3", "w4", "w5", "w6", "w7"}))
        << "older ones first, the one that presented kept";
    EXPECT_EQ(std::count(closed.begin(), closed.end(), "client"), 0) << "newer arrivals close older ones only";
    presented["client"] = true;
    for (int i = 14; i < 40; ++i)
        enter("w" + std::to_string(i));
    EXPECT_EQ(std::count(closed.begin(), closed.end(), "client"), 0) << "presented: kept";
    EXPECT_EQ(std::count(closed.begin(), closed.end(), "w0"), 0);
    EXPECT_EQ(gate.WaitingFrom("127.0.0.1"), 8u);
    EXPECT_EQ(closed.back(), "w33") << "the longest waiting, never the newest arrival";

    // Connections without a probe never present.
    PendingGate plain(2, 100);
    std::vector<std::string> plainClosed;
    for (const char *name : {"a", "b", "c"})
        plain.Enter("10.0.0.1", [&plainClosed, n = std::string(name)] { plainClosed.push_back(n); });
    EXPECT_EQ(plainClosed, std::vector<std::string>{"a"});
}

// Heads sent and left unfinished hold an address only up to a quarter of
// its limit: an attacker whose every connection presents a head still
// cannot close a client that has not presented yet.
TEST(ServiceAuth, HeadsLeftUnfinishedCannotHoldAnAddress)
{
    PendingGate gate(8, 100);
    std::vector<std::string> closed;
    std::map<std::string, bool> presented;
    const auto enter = [&](const std::string &name, bool head) {
        presented[name] = false;
        gate.Enter("127.0.0.1", [&closed, name] { closed.push_back(name); },
                   [&presented, name] { return presented.at(name); });
        presented[name] = head; // its head follows at once
    };
    for (int i = 0; i < 8; ++i)
        enter("a" + std::to_string(i), true);
    enter("client", false);
    for (int i = 8; i < 60; ++i)
        enter("a" + std::to_string(i), true);
    EXPECT_EQ(std::count(closed.begin(), closed.end(), "client"), 0);
    EXPECT_EQ(closed.front(), "a0") << "the longest-presented goes first";
    // All of an address presented: the longest waiting goes (the bound holds).
    PendingGate all(2, 100);
    std::vector<std::string> allClosed;
    for (const char *name : {"a", "b", "c"})
        all.Enter("10.0.0.1", [&allClosed, n = std::string(name)] { allClosed.push_back(n); }, [] { return true; });
    EXPECT_EQ(allClosed, std::vector<std::string>{"a"});
}

// Ten clients of one address presenting at once while its limit is full of
// silent connections are all kept, however many more silent ones come.
TEST(ServiceAuth, ClientsPresentingAtOnceAreAllKept)
{
    PendingGate gate; // 32 of an address
    std::vector<std::string> closed;
    const auto enter = [&](const std::string &name, PendingGate::Presented presented) {
        gate.Enter("127.0.0.1", [&closed, name] { closed.push_back(name); }, std::move(presented));
    };
    for (int i = 0; i < 32; ++i)
        enter("silent" + std::to_string(i), [] { return false; });
    for (int i = 0; i < 10; ++i)
        enter("client" + std::to_string(i), [] { return true; });
    for (int i = 32; i < 200; ++i)
        enter("silent" + std::to_string(i), [] { return false; });
    for (const std::string &name : closed)
        EXPECT_EQ(name.rfind("client", 0), std::string::npos) << name << " was closed";
    EXPECT_EQ(gate.WaitingFrom("127.0.0.1"), 32u);
}

// Over the total, the address holding most gives way (of several, the one
// whose connection waited longest), so a client of an address holding few
// stays while many addresses flood.
TEST(ServiceAuth, OverTheTotalTheAddressHoldingMostGivesWay)
{
    PendingGate gate(32, 10);
    std::vector<std::string> closed;
    const auto enter = [&](const std::string &address, const std::string &name) {
        gate.Enter(address, [&closed, name] { closed.push_back(name); });
    };
    enter("10.0.0.9", "client");
    for (int i = 0; i < 4; ++i)
        enter("10.0.0.1", "a" + std::to_string(i));
    for (int i = 0; i < 4; ++i)
        enter("10.0.0.2", "b" + std::to_string(i));
    enter("10.0.0.3", "c0");
    EXPECT_TRUE(closed.empty());
    enter("10.0.0.3", "c1");
    EXPECT_EQ(closed, std::vector<std::string>{"a0"}) << "two hold most: the one waiting longest";
    enter("10.0.0.3", "c2");
    EXPECT_EQ(closed.back(), "b0");
    for (int i = 3; i < 40; ++i)
        enter("10.0.0." + std::to_string(1 + i % 3), "x" + std::to_string(i));
    EXPECT_EQ(std::count(closed.begin(), closed.end(), "client"), 0) << "an address holding one is never the one";
    EXPECT_EQ(gate.Waiting(), 10u);
    EXPECT_EQ(gate.WaitingFrom("10.0.0.9"), 1u);
}

// The prompt client that the gate exists for: however many silent
// connections wait, of its own address or of many, its connection counts
// and stays until it is admitted, as long as fewer than a limit's worth of
// newer ones arrive meanwhile.
TEST(ServiceAuth, SilentConnectionsDoNotKeepANewcomerOut)
{
    struct Case {
        const char *name;
        int addresses;
        int each;
    };
    for (const Case c : {Case{"2000 from its own address", 1, 2000}, Case{"32 from each of 64", 64, 32}}) {
        PendingGate gate;
        int closed = 0;
        for (int i = 0; i < c.each; ++i)
            for (int a = 0; a < c.addresses; ++a)
                gate.Enter("10.0.0." + std::to_string(a), [&closed] { ++closed; });
        EXPECT_LE(gate.Waiting(), PendingGate::kDefaultTotal) << c.name;
        bool mineClosed = false;
        const PendingGate::Place mine = gate.Enter("10.0.0.0", [&mineClosed] { mineClosed = true; });
        for (int a = 1; a < c.addresses && a < 16; ++a)
            gate.Enter("10.0.0." + std::to_string(a), [&closed] { ++closed; }); // the flood goes on
        EXPECT_FALSE(mineClosed) << c.name;
        gate.Leave(mine); // presented: admitted
        EXPECT_LE(gate.Waiting(), PendingGate::kDefaultTotal) << c.name;
        EXPECT_EQ(closed + static_cast<int>(gate.Waiting()), c.addresses * c.each + std::min(c.addresses, 16) - 1)
            << c.name;
    }
}

TEST(ServiceAuth, ThePendingGateCountsAddressesByNetwork)
{
    const std::pair<const char *, const char *> cases[] = {
        {"127.0.0.1", "127.0.0.0/8"},
        {"127.1.8.0", "127.0.0.0/8"},
        {"192.0.2.77", "192.0.2.0/24"},
        {"192.0.3.77", "192.0.3.0/24"},
        {"::ffff:10.1.2.3", "10.1.2.0/24"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::9", "2001:db8:1:3::/64"},
        {"", ""},
        {"not an address", "not an address"},
    };
    for (const auto &[address, network] : cases)
        EXPECT_EQ(PendingGate::NetworkOf(address), network) << address;
}

// Many addresses of one network, each holding one waiting connection and
// reopening it as soon as it is closed, give way among themselves: a client
// of another network keeps its place however many arrive, and of the
// flood's own network a client whose head came is kept while it is checked.
TEST(ServiceAuth, AFloodOfManyAddressesOfOneNetworkGivesWayAmongItself)
{
    PendingGate gate;
    EXPECT_EQ(gate.PerNetwork(), PendingGate::kDefaultTotal / 4);
    std::vector<std::string> closed;
    const auto enter = [&](const std::string &address, const std::string &name, bool presented) {
        return gate.Enter(address, [&closed, name] { closed.push_back(name); }, [presented] { return presented; });
    };
    enter("192.0.2.10", "other network", false);
    enter("127.0.0.1", "own network, presented", true);
    enter("127.0.0.1", "own network, silent", false);
    for (int i = 0; i < 20000; ++i)
        enter("127.1." + std::to_string((i / 250) % 8) + "." + std::to_string(1 + i % 250), "flood", false);
    EXPECT_EQ(std::count(closed.begin(), closed.end(), "other network"), 0);
    EXPECT_EQ(std::count(closed.begin(), closed.end(), "own network, presented"), 0);
    EXPECT_EQ(std::count(closed.begin(), closed.end(), "own network, silent"), 1) << "it waits as the flood does";
    EXPECT_EQ(gate.WaitingFromNetwork("127.9.9.9"), gate.PerNetwork());
    EXPECT_EQ(gate.Waiting(), gate.PerNetwork() + 1);
    EXPECT_EQ(gate.WaitingFrom("192.0.2.10"), 1u);

    // Over the total, the network holding most gives way: four networks
    // fill it, a fifth's client stays.
    PendingGate small(2, 8); // two a network
    std::vector<std::string> smallClosed;
    small.Enter("198.51.100.1", [&smallClosed] { smallClosed.push_back("client"); });
    for (int i = 0; i < 400; ++i)
        small.Enter("10.0." + std::to_string(i % 5) + "." + std::to_string(i % 7),
                    [&smallClosed] { smallClosed.push_back("flood"); });
    EXPECT_EQ(std::count(smallClosed.begin(), smallClosed.end(), "client"), 0);
    EXPECT_LE(small.Waiting(), 8u);
}

// One silent connection from each of 2,048 networks, each reopened as soon
// as it gives way, over the total: a client of another network holding as
// few places as each of them keeps its place, since the flood's networks
// are those whose connections keep giving way. Without that count the
// client, waiting longest of all, would be the one pushed out.
TEST(ServiceAuth, AFloodOfManyNetworksThatReopensGivesWayAmongItself)
{
    PendingGate gate;
    std::deque<std::string> reopen;
    bool clientClosed = false;
    std::size_t floodClosed = 0;
    const auto enterFlood = [&](const std::string &address) {
        gate.Enter(address, [&reopen, &floodClosed, address] {
            ++floodClosed;
            reopen.push_back(address);
        });
    };
    for (int n = 0; n < 2048; ++n)
        enterFlood("10." + std::to_string(n / 256) + "." + std::to_string(n % 256) + ".1");
    ASSERT_GT(floodClosed, 0u);
    gate.Enter("192.0.2.10", [&clientClosed] { clientClosed = true; });
    for (int i = 0; i < 20000 && !reopen.empty(); ++i) {
        const std::string again = reopen.front();
        reopen.pop_front();
        enterFlood(again);
    }
    EXPECT_FALSE(clientClosed);
    EXPECT_EQ(gate.WaitingFrom("192.0.2.10"), 1u);
    EXPECT_LE(gate.Waiting(), PendingGate::kDefaultTotal);
    // A network that only waits is not marked by the flood's give-ways: a
    // second client of yet another network, late too, keeps its place.
    bool secondClosed = false;
    gate.Enter("198.51.100.7", [&secondClosed] { secondClosed = true; });
    for (int i = 0; i < 5000 && !reopen.empty(); ++i) {
        const std::string again = reopen.front();
        reopen.pop_front();
        enterFlood(again);
    }
    EXPECT_FALSE(clientClosed);
    EXPECT_FALSE(secondClosed);
}

// What gave way counts against its network for a minute, by the gate's
// own clock: a network whose connection gave way 59 s ago still goes
// before one that never did, though that one waited longer; at 61 s it is
// forgotten, and the longest waiting goes first again.
TEST(ServiceAuth, ThePendingGateForgetsAGiveWayAfterAMinute)
{
    using namespace std::chrono_literals;
    const struct {
        std::chrono::seconds later;
        const char *closed;
    } cases[] = {{59s, "gave way before"}, {61s, "never gave way"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.later.count());
        PendingGate gate(1, 2); // one a network, two in all
        auto now = std::chrono::steady_clock::time_point{} + 1000h;
        gate.SetClock([&now] { return now; });
        std::vector<std::string> closed;
        const auto enter = [&](const std::string &address, const std::string &name) {
            return gate.Enter(address, [&closed, name] { closed.push_back(name); });
        };
        enter("192.0.2.1", "never gave way");
        enter("198.51.100.1", "first of its network");
        enter("198.51.100.2", "gave way before"); // the network's limit: its first gives way
        ASSERT_EQ(closed, std::vector<std::string>{"first of its network"});
        now += c.later;
        enter("203.0.113.1", "newcomer"); // over the total
        EXPECT_EQ(closed, (std::vector<std::string>{"first of its network", c.closed}));
    }
}

// Past the most networks the gate remembers (65,536 whose connections gave
// way within the minute): after 70,000 networks gave way once each, a
// flood of one silent connection from each of 2,048 networks never seen
// before, reopened as soon as it gives way, is still counted and pushes out
// its own, and a late client of a network of its own keeps its place.
// Networks first seen when the memory was full would otherwise never
// count, and the client, waiting longest of those holding as many, would
// be pushed out.
TEST(ServiceAuth, AFloodPastTheNetworksTheGateRemembersStillGivesWayAmongItself)
{
    PendingGate gate;
    const auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
    gate.SetClock([now] { return now; }); // all within the minute
    const auto network = [](int first, int n) {
        return std::to_string(first + n / 65536) + "." + std::to_string(n / 256 % 256) + "." +
               std::to_string(n % 256) + ".1";
    };
    std::size_t pastClosed = 0;
    for (int n = 0; n < 70000; ++n)
        gate.Enter(network(10, n), [&pastClosed] { ++pastClosed; });
    ASSERT_GT(pastClosed, 65536u) << "more networks gave way than the gate remembers";

    std::deque<std::string> reopen;
    std::size_t floodClosed = 0;
    const auto enterFlood = [&](const std::string &address) {
        gate.Enter(address, [&reopen, &floodClosed, address] {
            ++floodClosed;
            reopen.push_back(address);
        });
    };
    for (int n = 0; n < 2048; ++n)
        enterFlood(network(100, n));
    ASSERT_GT(floodClosed, 0u);
    bool clientClosed = false;
    const PendingGate::Place client = gate.Enter("192.0.2.10", [&clientClosed] { clientClosed = true; });
    for (int i = 0; i < 20000 && !reopen.empty(); ++i) {
        const std::string again = reopen.front();
        reopen.pop_front();
        enterFlood(again);
    }
    EXPECT_FALSE(clientClosed);
    EXPECT_EQ(gate.WaitingFrom("192.0.2.10"), 1u);
    EXPECT_LE(gate.Waiting(), PendingGate::kDefaultTotal);
    gate.Leave(client); // served
    EXPECT_EQ(gate.WaitingFrom("192.0.2.10"), 0u);
}

// The room made for a network newly counted comes from networks holding no
// place: a network that waits keeps its count for its minute however many
// networks gave way after it. One that gave way and waits again still goes
// before a client that waited longer, after 70,000 other networks gave way.
TEST(ServiceAuth, ANetworkThatWaitsKeepsItsGiveWayCountWhateverNetworksComeAfter)
{
    PendingGate gate(2, 8);
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
    gate.SetClock([&now] { return now; }); // half a millisecond a network: all within the minute
    std::vector<std::string> closed;
    const auto enter = [&](const std::string &address, const std::string &name) {
        return gate.Enter(address, [&closed, name] { closed.push_back(name); });
    };
    enter("192.0.2.10", "client");
    enter("198.51.100.1", "gave way");
    const PendingGate::Place admitted = enter("198.51.100.1", "admitted");
    enter("198.51.100.1", "waits again"); // the address's limit: its oldest gives way
    ASSERT_EQ(closed, std::vector<std::string>{"gave way"});
    gate.Leave(admitted);
    for (int n = 0; n < 70000; ++n) {
        // Each network gives way once and is gone again.
        now += std::chrono::microseconds(500);
        const std::string address = std::to_string(10 + n / 65536) + "." + std::to_string(n / 256 % 256) + "." +
                                    std::to_string(n % 256) + ".1";
        enter(address, "flood");
        const PendingGate::Place b = enter(address, "flood"), c = enter(address, "flood");
        gate.Leave(b);
        gate.Leave(c);
    }
    ASSERT_EQ(gate.Waiting(), 2u); // the client and the one that waits again
    ASSERT_EQ(closed.size(), 70001u);
    closed.clear();
    for (int n = 0; n < 7; ++n)
        enter("203.0." + std::to_string(n) + ".1", "newcomer"); // the last one over the total
    EXPECT_EQ(closed, std::vector<std::string>{"waits again"})
        << "the client waited longest, and its network never gave way";
}

TEST(ServiceAuth, TheSilenceAllowedShortensAsThePendingGateFills)
{
    using std::chrono::milliseconds;
    PendingGate gate(100, 100);
    const milliseconds full(30000);
    std::vector<PendingGate::Place> places;
    const auto fillTo = [&](std::size_t n) {
        while (places.size() < n)
            places.push_back(gate.Enter("127.0.0.1", [] {}));
    };
    EXPECT_EQ(gate.WaitNow(full), full);
    fillTo(50);
    EXPECT_EQ(gate.WaitNow(full), full) << "half full";
    fillTo(75);
    EXPECT_EQ(gate.WaitNow(full), milliseconds(15000));
    fillTo(100);
    EXPECT_EQ(gate.WaitNow(full), milliseconds(3000)) << "full: a tenth";
    EXPECT_EQ(gate.WaitNow(milliseconds(500)), milliseconds(500)) << "never longer than asked";
    for (auto p : places)
        gate.Leave(p);
    EXPECT_EQ(gate.WaitNow(full), full);
}

TEST(ServiceAuth, TheSiteSecretIsMadeOnceAndStoredEncrypted)
{
    Folder folder;
    std::string first;
    ASSERT_EQ(LoadServiceSecret(folder.Wide(), first), SecretSource::Generated);
    EXPECT_EQ(first.size(), 64u);
    const std::string file = ReadAll(folder.Path() / "ServiceMgrConfig.xml");
    EXPECT_EQ(file.find(first), std::string::npos) << "never stored in clear";
    EXPECT_NE(file.find("enc1:"), std::string::npos);
    EXPECT_EQ((fs::status(folder.Path() / "ServiceMgrConfig.xml").permissions() & fs::perms::others_read),
              fs::perms::none);

    std::string again;
    EXPECT_EQ(LoadServiceSecret(folder.Wide(), again), SecretSource::Stored);
    EXPECT_EQ(again, first);
    EXPECT_EQ(ReadServiceSecret(folder.Wide()), first);

    Folder other;
    std::string third;
    ASSERT_EQ(LoadServiceSecret(other.Wide(), third), SecretSource::Generated);
    EXPECT_NE(third, first) << "random per site, no built-in value";
}

TEST(ServiceAuth, ServicesStartingTogetherShareOneSecret)
{
    Folder folder;
    std::string a, b;
    std::thread one([&] { LoadServiceSecret(folder.Wide(), a); });
    std::thread two([&] { LoadServiceSecret(folder.Wide(), b); });
    one.join();
    two.join();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ReadServiceSecret(folder.Wide()), a);
}

TEST(ServiceAuth, ASecretOfTheWrongKeyIsUnavailableAndKept)
{
    Folder folder;
    std::string first;
    ASSERT_EQ(LoadServiceSecret(folder.Wide(), first), SecretSource::Generated);
    fs::remove(folder.Path() / "ServiceMgrConfig.key");
    std::string secret, error;
    EXPECT_EQ(LoadServiceSecret(folder.Wide(), secret, &error), SecretSource::Unavailable);
    EXPECT_TRUE(secret.empty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadServiceSecret(folder.Wide()), "");
    std::wstring stored;
    configitems::ReadConfigItemAt(folder.Wide() + kSettingsFile, kServiceSecretItem, L"", stored);
    EXPECT_EQ(stored.rfind(L"enc1:", 0), 0u) << "the stored secret is not replaced";
}
