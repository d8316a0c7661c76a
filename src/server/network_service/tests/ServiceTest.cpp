// The real Kandor program, started as a child process inside a network
// namespace of the test, against simulated cubes and the client harness.
#include "KandorTestSupport.h"

#include <ClientHarness.h>
#include <CubeSimulator.h>

#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/BlockingSocket.h>

#include <devtest/simulators.h>

namespace kandor_program {

using namespace kandorsim;
using kandortest::ChildService;
using kandortest::WaitFor;

namespace {

CubeConfig Cube(const std::string &ip, std::int32_t system, std::uint32_t id)
{
    CubeConfig c;
    c.ip = ip;
    c.systemId = system;
    c.cubeId = id;
    c.heartbeatMs = 200;
    return c;
}

Bytes Be32(std::uint32_t v)
{
    Bytes b;
    PutBe32(b, v);
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Online cube count through command 9.
int OnlineCubes(ClientHarness &c)
{
    Bytes a;
    if (!c.Call(0, 0, 9, {}, a) || a.size() < 8)
        return -1;
    return static_cast<int>(GetBe32(a, 4));
}

bool WaitCubes(ClientHarness &c, int n, int timeoutMs = 15000)
{
    return WaitFor([&] { return OnlineCubes(c) == n; }, timeoutMs);
}

class KandorProgram : public ::testing::Test {
protected:
    // Starts the program and a gated command connection.
    bool Up(const std::string &config = "[KANDOR]\nShowConflictCaution=1\n[SEGMENT]\nNum=-1\n")
    {
        service_ = std::make_unique<ChildService>(config);
        if (!service_->StartAndWait())
            return false;
        return client_.ConnectCommand() && client_.OpenGate(kandortest::ServiceSecret(service_->Folder()));
    }
    std::unique_ptr<CubeSimulator> StartCube(const CubeConfig &cfg)
    {
        auto cube = std::make_unique<CubeSimulator>(cfg);
        EXPECT_TRUE(cube->Start()) << cfg.ip;
        return cube;
    }
    void TearDown() override
    {
        if (service_)
            service_->Stop();
    }

    std::unique_ptr<ChildService> service_;
    ClientHarness client_;
};

} // namespace

// True when the peer closed the command connection without an answer.
bool ClosedUnanswered(ClientHarness &c)
{
    Bytes a;
    return !c.ReadAnswer(a, 20000) && c.CommandSocket().LastError() != ETIMEDOUT;
}

// The secret itself as a presentation, as clients sent it before it was
// proven: refused, whichever secret it holds.
std::string SecretBody(const std::string &secret)
{
    return "<request version=\"1\"><secret>" + secret + "</secret></request>";
}

TEST_F(KandorProgram, AConnectionThatPresentsNothingIsClosedAfterTheCredentialWait)
{
    RUN_IN_NETNS();
    service_ = std::make_unique<ChildService>("[KANDOR]\nShowConflictCaution=1\nCredentialWait=1\n[SEGMENT]\nNum=-1\n");
    ASSERT_TRUE(service_->StartAndWait()) << service_->Output();
    const std::string secret = kandortest::ServiceSecret(service_->Folder());

    ClientHarness silent;
    ASSERT_TRUE(silent.ConnectCommand());
    ASSERT_TRUE(silent.ConnectMessage());
    EXPECT_TRUE(ClosedUnanswered(silent)) << "the command connection said nothing";
    EXPECT_TRUE(silent.MessageClosed(20000)) << "the message connection said nothing";

    // An admitted connection stays past the wait.
    ASSERT_TRUE(client_.ConnectCommand());
    ASSERT_TRUE(client_.OpenGate(secret));
    ClientHarness later;
    ASSERT_TRUE(later.ConnectCommand());
    EXPECT_TRUE(ClosedUnanswered(later)) << "closed by the wait, while the admitted one stays";
    Bytes a;
    ASSERT_TRUE(client_.Call(0, 0, 4, {}, a));
    EXPECT_EQ(a, Concat({Be32(0), Be32(0)}));
}

TEST_F(KandorProgram, EachConnectionPresentsTheSecretAndPacketsAreAnsweredInOrder)
{
    RUN_IN_NETNS();
    service_ = std::make_unique<ChildService>();
    ASSERT_TRUE(service_->StartAndWait()) << service_->Output();
    const std::string secret = kandortest::ServiceSecret(service_->Folder());
    ASSERT_EQ(secret.size(), 64u) << "made at the first start";

    // A first request other than 23 ends the connection unanswered.
    ASSERT_TRUE(client_.ConnectCommand());
    ASSERT_TRUE(client_.SendCommandBody(RequestBody(0, 0, 4)));
    EXPECT_TRUE(ClosedUnanswered(client_)) << "command 4 before a credential";

    ClientHarness admitted;
    ASSERT_TRUE(admitted.ConnectCommand());
    ASSERT_TRUE(admitted.OpenGate(secret));
    Bytes a;
    ASSERT_TRUE(admitted.SendCredential(SecretBody(secret)));
    ASSERT_TRUE(admitted.ReadAnswer(a));
    EXPECT_EQ(a, Be32(0)) << "23 answers 0 again on an admitted connection";

    // One admitted connection opens no other.
    ClientHarness other;
    ASSERT_TRUE(other.ConnectCommand());
    ASSERT_TRUE(other.SendCommandBody(RequestBody(0, 0, 4)));
    EXPECT_TRUE(ClosedUnanswered(other)) << "another connection is still refused";

    ASSERT_TRUE(client_.ConnectCommand());
    ASSERT_TRUE(client_.OpenGate(secret));
    ASSERT_TRUE(client_.Call(0, 0, 4, {}, a));
    EXPECT_EQ(a, Concat({Be32(0), Be32(0)})) << "no cube: 0, 0";

    // Two packets in one segment: 16 (no such cube: 5 and length 0), then 4.
    Bytes two;
    for (const Bytes &body : {RequestBody(1, 1, 16), RequestBody(0, 0, 4)}) {
        PutBe32(two, static_cast<std::uint32_t>(body.size()));
        two.insert(two.end(), body.begin(), body.end());
    }
    ASSERT_TRUE(client_.SendCommandRaw(two));
    ASSERT_TRUE(client_.ReadAnswer(a));
    EXPECT_EQ(a, Concat({Be32(5), Be32(0)}));
    ASSERT_TRUE(client_.ReadAnswer(a));
    EXPECT_EQ(a, Concat({Be32(0), Be32(0)}));

    // Message port: a first packet other than the credential closes the
    // connection (a registration, an alarm for a cube); after the secret, a
    // packet with command 5 gets nothing and 8 registers.
    for (std::uint32_t first : {8u, 5u}) {
        ClientHarness stranger;
        ASSERT_TRUE(stranger.ConnectMessage());
        ASSERT_TRUE(stranger.SendMessageBody(RequestBody(3, 0, first, Concat({Be32(3), Be32(0)}))));
        EXPECT_TRUE(stranger.MessageClosed(20000)) << "message command " << first << " before a credential";
    }
    ASSERT_TRUE(client_.ConnectMessage());
    ASSERT_TRUE(client_.OpenMessageGate(secret));
    ASSERT_TRUE(client_.SendMessageBody(RequestBody(3, 0, 5, Be32(0))));
    Bytes payload = Concat({Be32(3), Be32(0)});
    ASSERT_TRUE(client_.SendMessageBody(RequestBody(3, 0, 8, payload)));
    std::uint8_t raw[8] = {};
    bool failed = false;
    ASSERT_EQ(client_.MessageSocket().ReceiveExact(raw, 8, 5000, failed), 8u);
    EXPECT_EQ(Bytes(raw, raw + 8), (Bytes{0, 0, 0, 4, 0, 0, 0, 0})) << "the answer to a registration with count 0";

    // 14 for a system only a filter of -1 covers answers 0; with a
    // subscriber of the system itself, 1 (little-endian).
    ClientHarness every;
    ASSERT_TRUE(every.ConnectMessage());
    ASSERT_TRUE(every.OpenMessageGate(secret));
    ASSERT_TRUE(every.Register(-1));
    ASSERT_TRUE(client_.Call(4, 0, 14, {}, a));
    EXPECT_EQ(a, (Bytes{0, 0, 0, 0}));
    ASSERT_TRUE(client_.Call(3, 0, 14, {}, a));
    EXPECT_EQ(a, (Bytes{1, 0, 0, 0}));
}

TEST_F(KandorProgram, AWrongCredentialIsRefusedAndNothingReachesTheCubes)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up()) << (service_ ? service_->Output() : "");
    const std::string secret = kandortest::ServiceSecret(service_->Folder());
    auto cube = StartCube(Cube("127.0.0.2", 1, 1));
    ASSERT_TRUE(WaitCubes(client_, 1));
    cube->SetAnswer(0x7001, {0x7002, Bytes{1}, 0, false});

    std::string wrong = secret;
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    const std::string ticket(32, 'a');
    struct Case {
        const char *what;
        Bytes payload;
    };
    auto withBody = [](const std::string &body) {
        return Concat({Be32(static_cast<std::uint32_t>(body.size())), Bytes(body.begin(), body.end())});
    };
    const Case cases[] = {
        {"no payload", {}},
        {"an empty body", Be32(0)},
        {"a wrong secret", withBody(SecretBody(wrong))},
        {"the secret itself, which is proven, never sent", withBody(SecretBody(secret))},
        {"a proof without a challenge",
         withBody(serviceauth::CredentialBody(
             {serviceauth::CredentialKind::Proof,
              serviceauth::SecretProof(secret, serviceauth::ProofSide::Client,
                                       {serviceauth::kNetworkCommandService, 5800}, std::string(64, '1'),
                                       std::string(64, '2'))}))},
        {"a ticket, which this service cannot check", withBody(serviceauth::CredentialBody({serviceauth::CredentialKind::Ticket, ticket}))},
        {"the secret in another element", withBody("<request><password>" + secret + "</password></request>")},
        {"a length past the packet", Concat({Be32(4000), Bytes(10, 'x')})},
    };
    const Bytes relay = FrameBody(0x7001, Bytes{0xAA});
    const Bytes relayPayload = Concat({Be32(0), Be32(static_cast<std::uint32_t>(relay.size())), relay});
    for (const Case &c : cases) {
        ClientHarness stranger;
        ASSERT_TRUE(stranger.ConnectCommand());
        // The credential and a relay behind it in one write: the relay is
        // never read.
        Bytes two;
        for (const Bytes &body : {RequestBody(0, 0, 23, c.payload), RequestBody(1, 1, 12, relayPayload)}) {
            PutBe32(two, static_cast<std::uint32_t>(body.size()));
            two.insert(two.end(), body.begin(), body.end());
        }
        ASSERT_TRUE(stranger.SendCommandRaw(two));
        EXPECT_TRUE(ClosedUnanswered(stranger)) << c.what;
    }
    // Requests without any credential: a relay, power and identity commands.
    for (std::uint32_t command : {12u, 5u, 13u, 15u, 22u}) {
        ClientHarness stranger;
        ASSERT_TRUE(stranger.ConnectCommand());
        ASSERT_TRUE(stranger.SendCommandBody(RequestBody(1, 1, command, relayPayload)));
        EXPECT_TRUE(ClosedUnanswered(stranger)) << "command " << command;
    }
    for (const SimFrame &f : cube->Frames())
        EXPECT_NE(f.command, 0x7001) << "a refused connection relayed to the cube";
    EXPECT_NE(service_->Log().find("before a credential: the connection is closed"), std::string::npos);

    // The service's own client is still served end to end.
    Bytes a;
    ASSERT_TRUE(client_.Call(1, 1, 12, relayPayload, a));
    EXPECT_EQ(a, Concat({Be32(0), Be32(7), FrameBody(0x7002, Bytes{1})}));
    EXPECT_TRUE(cube->WaitForFrame([](const SimFrame &f) { return f.command == 0x7001; }, 20000));
}

// The message connection relays alarms to the cubes once registered: a
// refused credential (23) closes it unanswered, and what was sent behind it
// (a registration, an alarm for a cube) is never read.
TEST_F(KandorProgram, AMessageConnectionsRefusedCredentialRelaysNoAlarm)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up()) << (service_ ? service_->Output() : "");
    const std::string secret = kandortest::ServiceSecret(service_->Folder());
    auto cube = StartCube(Cube("127.0.0.2", 1, 1));
    ASSERT_TRUE(WaitCubes(client_, 1));
    std::string wrong = secret;
    wrong[3] = wrong[3] == 'a' ? 'b' : 'a';
    auto withBody = [](const std::string &body) {
        return Concat({Be32(static_cast<std::uint32_t>(body.size())), Bytes(body.begin(), body.end())});
    };
    const Bytes alarm = FrameBody(0x7101, Bytes{0xBB});
    const Bytes alarmPacket = RequestBody(1, 1, 12, Concat({Be32(static_cast<std::uint32_t>(alarm.size())), alarm}));
    auto alarmsAtTheCube = [&] {
        std::size_t n = 0;
        for (const SimFrame &f : cube->Frames())
            n += f.alarm && f.command == 0x7101;
        return n;
    };
    struct Case {
        const char *what;
        std::string body;
    } cases[] = {
        {"a wrong secret", SecretBody(wrong)},
        {"the secret itself, which is proven, never sent", SecretBody(secret)},
        {"a ticket, which this service cannot check",
         serviceauth::CredentialBody({serviceauth::CredentialKind::Ticket, std::string(32, 'a')})},
    };
    for (const Case &c : cases) {
        ClientHarness stranger;
        ASSERT_TRUE(stranger.ConnectMessage());
        ASSERT_TRUE(stranger.SendMessageBody(RequestBody(0, 0, 23, withBody(c.body))));
        stranger.SendMessageBody(RequestBody(1, 0, 8, Concat({Be32(1), Be32(0)})));
        stranger.SendMessageBody(alarmPacket);
        Bytes m;
        EXPECT_FALSE(stranger.ReadMessage(m, 20000)) << c.what << ": nothing is answered";
        EXPECT_TRUE(stranger.MessageClosed(20000)) << c.what;
    }
    EXPECT_NE(service_->Log().find("message connection: command 23 without the proof of the services' secret"), std::string::npos);
    EXPECT_NE(service_->Log().find("the services' secret itself, which is proven, never sent"), std::string::npos);

    // The same with the secret: admitted, registered, and the alarm relayed.
    ClientHarness own;
    ASSERT_TRUE(own.ConnectMessage() && own.OpenMessageGate(secret) && own.Register(1));
    ASSERT_TRUE(own.SendMessageBody(alarmPacket));
    EXPECT_TRUE(WaitFor([&] { return alarmsAtTheCube() == 1; }, 20000)) << "only the admitted connection's alarm";
}

// Connections that present nothing hold at most a few places, of one address
// and of all together: one beyond either limit closes the oldest waiting
// connection, so the newest, which presents its credential, is served, and
// an admitted one makes room.
TEST_F(KandorProgram, ConnectionsNotYetAdmittedAreCapped)
{
    RUN_IN_NETNS();
    struct Case {
        const char *what;
        const char *limits;
    } cases[] = {
        {"per address", "PendingPerAddress=2\n"},
        {"in total", "PendingPerAddress=100\nPendingTotal=2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        service_ = std::make_unique<ChildService>(std::string("[KANDOR]\nShowConflictCaution=1\n") + c.limits +
                                                  "[SEGMENT]\nNum=-1\n");
        ASSERT_TRUE(service_->StartAndWait()) << service_->Output();
        const std::string secret = kandortest::ServiceSecret(service_->Folder());
        // One port, so that they are accepted in turn.
        ClientHarness first, second, third;
        ASSERT_TRUE(first.ConnectCommand());
        ASSERT_TRUE(second.ConnectCommand());
        ASSERT_TRUE(third.ConnectCommand());
        EXPECT_TRUE(ClosedUnanswered(first)) << "the oldest waiting connection gives way";
        ASSERT_TRUE(third.OpenGate(secret)) << "the newest is served";
        ClientHarness later;
        ASSERT_TRUE(later.ConnectCommand());
        EXPECT_TRUE(later.OpenGate(secret)) << "room again once one was admitted";
        EXPECT_TRUE(second.OpenGate(secret)) << "the other waiting one stays";
        service_->Stop();
    }
}

TEST_F(KandorProgram, CubesComeOnlineAndAreListed)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up()) << (service_ ? service_->Output() : "");
    CubeConfig c1 = Cube("127.0.0.2", 1, 1);
    CubeConfig c2 = Cube("127.0.0.3", 2, 7);
    c2.unitHigh = 0x12;
    c2.unitLow = 0x34;
    auto cube1 = StartCube(c1);
    auto cube2 = StartCube(c2);
    ASSERT_TRUE(WaitCubes(client_, 2)) << service_->Log();

    Bytes a;
    ASSERT_TRUE(client_.Call(0, 0, 9, {}, a));
    // 0, 2, then per cube: address length, address, system (16), cube (32).
    ASSERT_GE(a.size(), 8u);
    std::string listed(a.begin(), a.end());
    EXPECT_NE(listed.find("127.0.0.2"), std::string::npos);
    EXPECT_NE(listed.find("127.0.0.3"), std::string::npos);
    std::size_t at = 8;
    std::map<std::string, std::pair<int, int>> cubes;
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t len = GetBe32(a, at);
        const std::string ip(a.begin() + at + 4, a.begin() + at + 4 + len);
        at += 4 + len;
        cubes[ip] = {GetBe16(a, at), static_cast<int>(GetBe32(a, at + 2))};
        at += 6;
    }
    EXPECT_EQ(cubes["127.0.0.2"], std::make_pair(1, 1));
    EXPECT_EQ(cubes["127.0.0.3"], std::make_pair(2, 7));

    ASSERT_TRUE(client_.Call(0, 0, 4, {}, a));
    // 0, 2 systems; system 1: unit 0, 0, one cube (1); system 2: 0x12, 0x34, one cube (7).
    EXPECT_EQ(a, Concat({Be32(0), Be32(2), Be32(1), Be32(0), Be32(0), Be32(1), Bytes{0, 1}, Be32(2), Be32(0x12),
                         Be32(0x34), Be32(1), Bytes{0, 7}}));

    Bytes ids = Concat({Be32(2), Be32(3)});
    for (std::uint16_t id : {6, 7, 8})
        PutBe16(ids, id);
    ASSERT_TRUE(client_.Call(0, 0, 10, ids, a));
    EXPECT_EQ(a, Concat({Be32(0), Bytes{0, 6, 0}, Bytes{0, 7, 1}, Bytes{0, 8, 0}}));

    ASSERT_TRUE(client_.Call(2, 7, 16, {}, a));
    EXPECT_EQ(a, Concat({Be32(0), Be32(9), Bytes{'1', '2', '7', '.', '0', '.', '0', '.', '3'}}));

    // Heartbeats: "H" is not echoed, any other byte is.
    cube1->StopHeartbeat();
    const std::size_t before = cube1->EchoedBytes();
    cube1->SendHeartbeatByte('H');
    cube1->SendHeartbeatByte('A');
    ASSERT_TRUE(cube1->WaitForEcho(before + 1, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(cube1->EchoedBytes(), before + 1);
}

TEST_F(KandorProgram, AnAlarmFlagOfZeroIsSwitchedOnBeforeTheCubeComesOnline)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up());
    CubeConfig zero = Cube("127.0.0.2", 1, 1);
    zero.alarmFlag3006 = 0;
    auto cube = StartCube(zero);
    auto plain = StartCube(Cube("127.0.0.3", 1, 2));
    ASSERT_TRUE(WaitCubes(client_, 2));
    auto count3005 = [](CubeSimulator &c) {
        int n = 0;
        for (const SimFrame &f : c.Frames())
            if (f.command == 0x3005) {
                EXPECT_EQ(f.data, (Bytes{9, 1}));
                EXPECT_TRUE(f.alarm);
                ++n;
            }
        return n;
    };
    EXPECT_EQ(count3005(*cube), 1);
    EXPECT_EQ(count3005(*plain), 0);
}

// A cube comes online only when every tracked set-up answer is in: an
// identity answer on the command connection, and the answer to the 0x3005
// that an alarm flag of 0 brings, each held back in turn.
TEST_F(KandorProgram, ACubeComesOnlineOnlyWhenEveryTrackedAnswerIsIn)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up());
    const std::pair<const char *, std::uint16_t> cases[] = {{"127.0.0.2", 0x6024}, {"127.0.0.3", 0x3005}};
    int online = 0;
    std::vector<std::unique_ptr<CubeSimulator>> cubes;
    for (const auto &[ip, held] : cases) {
        CubeConfig c = Cube(ip, 1, static_cast<std::uint32_t>(online + 1));
        c.alarmFlag3006 = 0;
        cubes.push_back(std::make_unique<CubeSimulator>(c));
        CubeSimulator &cube = *cubes.back();
        cube.HoldSetupAnswer(held);
        ASSERT_TRUE(cube.Start());
        ASSERT_TRUE(cube.WaitSetUp(15000)) << ip << ": every other set-up answer is out";
        EXPECT_FALSE(WaitFor([&] { return OnlineCubes(client_) > online; }, 500))
            << ip << ": not online while the answer to 0x" << std::hex << held << " waits";
        cube.ReleaseSetupAnswers();
        ASSERT_TRUE(WaitCubes(client_, ++online)) << ip << service_->Log();
    }
}

TEST_F(KandorProgram, ACubeThatReconnectsComesOnlineAgainAfterTheOldOneLeft)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up());
    auto cube = StartCube(Cube("127.0.0.2", 1, 1));
    ASSERT_TRUE(WaitCubes(client_, 1));
    const auto setups = [&] {
        int n = 0;
        for (const SimFrame &f : cube->Frames())
            n += f.command == 0x6028;
        return n;
    };
    ASSERT_EQ(setups(), 1);
    ASSERT_TRUE(cube->Reconnect());
    ASSERT_TRUE(WaitFor([&] { return setups() == 2; }, 15000)) << service_->Log();
    ASSERT_TRUE(WaitCubes(client_, 1));
    EXPECT_NE(service_->Log().find("cube 127.0.0.2 connected again while online: waiting for the old connection to end"), std::string::npos);
}

TEST_F(KandorProgram, RelaysAnswerWithTheCubesBodiesOrTheirStatus)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up());
    auto c1 = StartCube(Cube("127.0.0.2", 1, 1));
    auto c2 = StartCube(Cube("127.0.0.3", 1, 2));
    auto c3 = StartCube(Cube("127.0.0.4", 1, 3));
    ASSERT_TRUE(WaitCubes(client_, 3));
    c1->SetAnswer(0x7001, {0x7002, Bytes{1, 2, 3}, 100, false});
    c1->SetAnswer(0x7100, {0, {}, 0, true});
    c3->SetAnswer(0x7001, {0x7002, Bytes{3}, 1000, false});

    Bytes body = FrameBody(0x7001, Bytes{0xAA});
    Bytes a;
    // 12: one target answering after 100 ms: status 0 and its body.
    ASSERT_TRUE(client_.Call(1, 1, 12, Concat({Be32(0), Be32(static_cast<std::uint32_t>(body.size())), body}), a));
    EXPECT_EQ(a, Concat({Be32(0), Be32(9), FrameBody(0x7002, Bytes{1, 2, 3})}));

    // 12 without an answer: 7 after the default 3000 ms.
    Bytes silent = FrameBody(0x7100);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        client_.Call(1, 1, 12, Concat({Be32(0), Be32(static_cast<std::uint32_t>(silent.size())), silent}), a, 10000));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(a, Be32(7));
    EXPECT_GE(took.count(), 2900);

    // 5 by address without an answer: 7 after 2000 ms.
    const std::string ip = "127.0.0.2";
    Bytes byAddress =
        Concat({Be32(static_cast<std::uint32_t>(ip.size())), Bytes(ip.begin(), ip.end()), Be32(0), silent});
    start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client_.Call(1, 0, 5, byAddress, a, 10000));
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(a, Be32(7));
    EXPECT_GE(took.count(), 1900);

    // 13 to three cubes, the second not online, client time-out 500 ms: the
    // third answers after 1000 ms (the time-out of a list is at least 10 s);
    // the missing cube's slot holds 5.
    Bytes list = ItemList({{1, body}, {9, body}, {3, body}});
    ASSERT_TRUE(client_.Call(1, 0, 13, Concat({Be32(500), list}), a, 15000));
    EXPECT_EQ(a, Concat({Be32(0), Bytes{0, 1}, Be32(0), Be32(9), FrameBody(0x7002, Bytes{1, 2, 3}), Bytes{0, 9},
                         Be32(5), Bytes{0, 3}, Be32(0), Be32(7), FrameBody(0x7002, Bytes{3})}));

    // All targets offline: 6 at once.
    ASSERT_TRUE(client_.Call(1, 0, 20, Concat({Be32(0), ItemList({{8, body}, {9, body}})}), a, 2000));
    EXPECT_EQ(a, Concat({Be32(6), Be32(2), Bytes{0, 8}, Be32(5), Bytes{0, 9}, Be32(5)}));

    // 13 with an item whose body is empty: that item is not sent and the
    // relay ends by its time-out (10 s for a list) with 7.
    start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client_.Call(1, 0, 13, Concat({Be32(300), ItemList({{2, body}, {1, {}}})}), a, 20000));
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(a, Concat({Be32(7), Bytes{0, 2}, Be32(0), Be32(6), FrameBody(0x7002), Bytes{0, 1}, Be32(7)}));
    EXPECT_GE(took.count(), 9900);

    // 15 whose first item is not a power command: -1 at once, and a log line.
    ASSERT_TRUE(client_.Call(1, 0, 15, Concat({Be32(0), Be32(0), ItemList({{1, FrameBody(0x6011, Bytes{0})}})}), a));
    EXPECT_EQ(a, Concat({Be32(0xFFFFFFFF), Bytes{0, 1}, Be32(0xFFFFFFFF)}));
    EXPECT_TRUE(WaitFor([&] { return service_->Log().find("the cube command must be 0x6014, the request holds 0x6011") != std::string::npos; }, 3000));

    // 30: no answer; the items reach their cubes.
    ASSERT_TRUE(client_.SendCommandBody(RequestBody(1, 0, 30, Concat({Be32(0), ItemList({{2, FrameBody(0x7300)}})}))));
    EXPECT_TRUE(c2->WaitForFrame([](const SimFrame &f) { return f.command == 0x7300; }, 5000));
    EXPECT_FALSE(client_.ReadAnswer(a, 300)) << "command 30 is not answered";
}

TEST_F(KandorProgram, AlarmsAndNoticesReachTheSubscribersOfTheirSystem)
{
    RUN_IN_NETNS();
    // A second network of the host (on loopback: a user namespace may not
    // load the dummy interface's module); "replace", since a repeated run
    // finds it in the namespace already.
    ASSERT_EQ(std::system("ip addr replace 10.0.0.7/24 dev lo"), 0);
    ASSERT_TRUE(Up());
    ClientHarness three, every;
    const std::string secret = kandortest::ServiceSecret(service_->Folder());
    ASSERT_TRUE(three.ConnectMessage() && three.OpenMessageGate(secret) && three.Register(3));
    ASSERT_TRUE(every.ConnectMessage() && every.OpenMessageGate(secret) && every.Register(-1));

    auto cube3 = StartCube(Cube("10.0.0.7", 3, 1));
    Bytes m;
    ASSERT_TRUE(three.ReadMessage(m, 15000));
    ASSERT_EQ(m.size(), 154u);
    EXPECT_EQ(GetLe16(m, 0), 0x9009);
    EXPECT_EQ(GetLe32(m, 2), 3u);
    EXPECT_EQ(GetLe16(m, 6), 1);
    EXPECT_EQ(m[12], 1) << "state: coming up";
    std::string text(m.begin() + 13, m.begin() + 13 + 128);
    EXPECT_EQ(text, std::string("10.0.0.7 is coming up") + std::string(128 - 21, '\0'));
    ASSERT_TRUE(every.ReadMessage(m, 5000));
    EXPECT_EQ(m.size(), 154u);

    auto cube4 = StartCube(Cube("127.0.0.4", 4, 2));
    ASSERT_TRUE(every.ReadMessage(m, 15000));
    EXPECT_EQ(GetLe32(m, 2), 4u) << "the notice of the system-4 cube reaches only the every-system subscriber";

    ASSERT_TRUE(cube3->PushAlarm(0x4001, Bytes{5, 6}));
    ASSERT_TRUE(three.ReadMessage(m));
    EXPECT_EQ(m, (Bytes{0x01, 0x40, 3, 0, 0, 0, 1, 0, 5, 6}));
    ASSERT_TRUE(every.ReadMessage(m));
    EXPECT_EQ(m, (Bytes{0x01, 0x40, 3, 0, 0, 0, 1, 0, 5, 6}));
    ASSERT_TRUE(cube4->PushAlarm(0x4002, Bytes{}));
    ASSERT_TRUE(every.ReadMessage(m));
    EXPECT_EQ(GetLe16(m, 0), 0x4002);
    EXPECT_FALSE(three.ReadMessage(m, 300)) << "an alarm of system 4 does not reach the system-3 subscriber";

    // A new subscriber for every system gets one packet with both notices.
    ClientHarness late;
    ASSERT_TRUE(late.ConnectMessage() && late.OpenMessageGate(secret) && late.Register(-1));
    ASSERT_TRUE(late.ReadMessage(m));
    EXPECT_EQ(m.size(), 2u * 154u);

    // 5 relaying "set system id" to the system-3 cube: its subscriber gets
    // the reconfiguration notice and is disconnected; the answer sets the id.
    const std::string ip = "10.0.0.7";
    Bytes data;
    data.insert(data.end(), {9, 0, 0, 0});
    Bytes a;
    ASSERT_TRUE(client_.Call(3, 0, 5,
                             Concat({Be32(static_cast<std::uint32_t>(ip.size())), Bytes(ip.begin(), ip.end()), Be32(0),
                                     FrameBody(0x6026, data)}),
                             a));
    EXPECT_EQ(GetBe32(a, 0), 0u);
    ASSERT_TRUE(three.ReadMessage(m));
    EXPECT_EQ(GetLe16(m, 0), 0x900A);
    EXPECT_EQ(std::string(m.begin() + 13, m.begin() + 13 + 16), "KandorConfig Now");
    EXPECT_TRUE(three.MessageClosed(3000));
    ASSERT_TRUE(client_.Call(9, 1, 16, {}, a));
    EXPECT_EQ(GetBe32(a, 0), 0u) << "the cube now answers as system 9";
}

TEST_F(KandorProgram, ATakenCubePortEndsTheStartAndAStopClosesEveryListener)
{
    RUN_IN_NETNS();
    {
        vasync::BlockingTcpListener taken;
        ASSERT_TRUE(taken.Listen("", 6002));
        ChildService blocked;
        blocked.Start();
        EXPECT_NE(blocked.WaitExit(15000), -1);
        const std::string log = blocked.Log();
        EXPECT_NE(log.find("could not bind or listen on port 6002"), std::string::npos) << log;
        EXPECT_NE(log.find("could not open the cube heartbeat listener"), std::string::npos) << log;
    }
    ChildService service;
    ASSERT_TRUE(service.StartAndWait());
    EXPECT_EQ(service.Stop(), 0);
    const std::string log = service.Log();
    for (int port : {6002, 5800, 5801})
        EXPECT_NE(log.find("stopped listening on port " + std::to_string(port)), std::string::npos) << port << log;
    EXPECT_FALSE(std::filesystem::exists(service.Folder() / "Kandor.pipe")) << "the pipe goes with the service";
}

TEST_F(KandorProgram, AWriteToThePipeEndsTheRunAndASecondInstanceGivesWay)
{
    RUN_IN_NETNS();
    ChildService service;
    ASSERT_TRUE(service.StartAndWait());
    const auto pipe = service.Folder() / "Kandor.pipe";
    ASSERT_TRUE(std::filesystem::exists(pipe));
    EXPECT_EQ(std::filesystem::status(pipe).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A second instance from the same folder gives way.
    std::string out;
    EXPECT_EQ(service.RunAgain({"-d"}, out), 183);
    EXPECT_NE(out.find("Kandor is already running"), std::string::npos) << out;
    {
        std::ofstream(pipe) << "reconfig";
    }
    EXPECT_EQ(service.WaitExit(15000), 0);
}

} // namespace kandor_program
