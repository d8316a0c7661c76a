// The transport and the exchange: the TCP client against the simulator on
// loopback (back-off, refused frames, stale replies, other codes), then the
// protocol's exchanges in the namespace LAN (sequence, addresses, letter
// case, results, the exchange log).
#include "LanFixture.h"

#include "LedTransport.h"

#include <devtest/simulators.h>
#include <gtest/gtest.h>

#include <thread>

using namespace ledsdk;
using namespace ledtest;

namespace {

// A simulator device on 127.0.0.1 with a port of its own (the class tests).
struct LoopbackDevice {
    LoopbackDevice()
    {
        ledsim::DeviceConfig c;
        c.ip = "127.0.0.1";
        c.tcpPort = 0;
        c.id = "LOOP";
        ok = sim.AddDevice(c);
        port = sim.TcpPort("127.0.0.1");
    }
    ledsim::LedSimulator sim;
    bool ok = false;
    std::uint16_t port = 0;
};

} // namespace

// ---------------------------------------------------------------- the TCP client on its own

TEST(LedTcpClient, ASecondConnectWithinTheBackOffDoesNotTouchTheNetwork)
{
    // In a namespace of its own: the refused port is free for a while, and
    // a parallel test's listener must not take it; the name that does not
    // resolve is looked up where no outside resolver can be reached.
    RUN_IN_NETNS();
    LoopbackDevice d;
    ASSERT_TRUE(d.ok);
    ASSERT_TRUE(d.sim.Refuse("127.0.0.1", true));
    TCPClient client(d.port);
    EXPECT_FALSE(client.Connect("127.0.0.1"));
    // The device listens again, but within 2000 ms the client does not try.
    ASSERT_TRUE(d.sim.Refuse("127.0.0.1", false));
    EXPECT_FALSE(client.Connect("127.0.0.1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(d.sim.Accepted("127.0.0.1"), 0);
    // A name that does not resolve fails without arming the back-off.
    TCPClient unnamed(d.port);
    EXPECT_FALSE(unnamed.Connect("no-such-host.invalid"));
}

TEST(LedTcpClient, FramesAreMatchedByTheirSequence)
{
    LoopbackDevice d;
    ASSERT_TRUE(d.ok);
    TCPClient client(d.port);
    ASSERT_TRUE(client.Connect("127.0.0.1"));

    Bytes reply;
    // Two stale replies wait before the real one: both are skipped.
    ledsim::Faults stale;
    stale.staleReplies = 2;
    d.sim.SetFaults("127.0.0.1", stale);
    ASSERT_TRUE(client.SendAndReceive(5, CLEDProtocol::BuildFrame(5, 317, Bytes(40, 0)), 737, reply, 3000));
    EXPECT_EQ(reply.size(), 4u + 4u + 4u); // status, length, the type

    // Another reply code: false, and the body keeps the code.
    ledsim::Faults other;
    other.replyCode = 999;
    d.sim.SetFaults("127.0.0.1", other);
    EXPECT_FALSE(client.SendAndReceive(6, CLEDProtocol::BuildFrame(6, 317, Bytes(40, 0)), 737, reply, 3000));
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(reply[0] | (reply[1] << 8), 999);

    // A frame announcing 0x500000 bytes is refused at once (not read until
    // the minute-long wait runs out); the next exchange starts on a new connection.
    ledsim::Faults huge;
    huge.hugeLength = true;
    d.sim.SetFaults("127.0.0.1", huge);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.SendAndReceive(7, CLEDProtocol::BuildFrame(7, 317, Bytes(40, 0)), 737, reply, 60000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(client.IsConnected());
    d.sim.SetFaults("127.0.0.1", {});
    EXPECT_TRUE(client.SendAndReceive(8, CLEDProtocol::BuildFrame(8, 317, Bytes(40, 0)), 737, reply, 3000));
    EXPECT_EQ(d.sim.Accepted("127.0.0.1"), 2);
}

TEST(LedTcpClient, ALateOrDroppedReplyFailsWithinTheTimeOut)
{
    LoopbackDevice d;
    ASSERT_TRUE(d.ok);
    TCPClient client(d.port);
    ASSERT_TRUE(client.Connect("127.0.0.1"));
    Bytes reply;
    ledsim::Faults late;
    late.delayMs = 2000;
    d.sim.SetFaults("127.0.0.1", late);
    EXPECT_FALSE(client.SendAndReceive(1, CLEDProtocol::BuildFrame(1, 317, {}), 737, reply, 200));
    ledsim::Faults drop;
    drop.dropConnection = true;
    d.sim.SetFaults("127.0.0.1", drop);
    EXPECT_FALSE(client.SendAndReceive(2, CLEDProtocol::BuildFrame(2, 317, {}), 737, reply, 3000));
}

// ---------------------------------------------------------------- exchanges in the LAN

class LedExchange : public LanFixture {};

TEST_F(LedExchange, TheSequenceRunsTo20000AndStartsAgainAt1)
{
    ASSERT_TRUE(AddDevice(0, "S-1"));
    ConnectSender(0);
    CLEDProtocol::GetInstance().SetSequenceForTests(19999);
    InLib([&] {
        std::uint32_t type = 0;
        EXPECT_EQ(CLEDProtocol::GetInstance().GetSenderType(L"", L"S-1", type), Result(0));
        EXPECT_EQ(CLEDProtocol::GetInstance().GetSenderType(L"", L"S-1", type), Result(0));
    });
    const auto frames = sim_->FramesWithCode(317);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].sequence, 20000u);
    EXPECT_EQ(frames[1].sequence, 1u);
}

TEST_F(LedExchange, AddressesSelectTheirOwnBoxOrFailWithoutTheNetwork)
{
    ASSERT_TRUE(AddDevice(0, "S-1"));
    ASSERT_TRUE(AddDevice(1, "S-2"));
    CLEDProtocol &p = CLEDProtocol::GetInstance();
    InLib([&] {
        Bytes reply;
        // Nothing connected, no current address: false at once.
        EXPECT_FALSE(p.SendCommand(L"", {}, 317, 737, reply));
        std::uint32_t type = 0;
        EXPECT_EQ(p.GetSenderType(L"", L"S-1", type), Result(1));
        ASSERT_TRUE(p.Connect(1, WDev(0), true));
        // A box named but never connected never gets another box's command.
        EXPECT_EQ(p.GetSenderType(WDev(1), L"S-2", type), Result(26));
        EXPECT_EQ(p.GetSenderType(L"10.77.0.99", L"S-2", type), Result(26));
        // The empty address is the current box.
        EXPECT_EQ(p.GetSenderType(L"", L"S-1", type), Result(0));
    });
    const auto frames = sim_->Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].device, Dev(0));
}

TEST_F(LedExchange, LetterCaseFindsTheClientButMakesASecondConnection)
{
    InLib([&] {
        // A simulated box on the lib side's loopback, reached by name.
        ledsim::DeviceConfig c;
        c.ip = "127.0.0.1";
        c.id = "LOCAL";
        ASSERT_TRUE(sim_->AddDevice(c));
        CLEDProtocol &p = CLEDProtocol::GetInstance();
        ASSERT_TRUE(p.Connect(1, L"localhost", true));
        std::uint32_t type = 0;
        EXPECT_EQ(p.GetSenderType(L"LocalHost", L"LOCAL", type), Result(0));
        EXPECT_TRUE(p.HasSender(L"LOCALHOST"));
        EXPECT_TRUE(sim_->WaitForAccepted("127.0.0.1", 1, 10000));
        ASSERT_TRUE(p.Connect(1, L"LOCALHOST", true));
    });
    // The simulator counts the accept on its own thread.
    EXPECT_TRUE(sim_->WaitForAccepted("127.0.0.1", 2, 10000));
}

TEST_F(LedExchange, RepliesMapToTheirResults)
{
    ASSERT_TRUE(AddDevice(0, "S-1"));
    ConnectSender(0);
    CLEDProtocol &p = CLEDProtocol::GetInstance();
    struct Case {
        const char *name;
        ledsim::Faults faults;
        TVKRESULT expected;
    };
    std::vector<Case> cases(6);
    cases[0] = {"another reply code", {}, Result(26)};
    cases[0].faults.replyCode = 700;
    cases[1] = {"empty body", {}, Result(28)};
    cases[1].faults.emptyBody = true;
    cases[2] = {"one byte", {}, Result(26)};
    cases[2].faults.shortBody = 1;
    cases[3] = {"three bytes", {}, Result(26)};
    cases[3].faults.shortBody = 3;
    cases[4] = {"device status", {}, Result(5 + 39321, 0xA0005)};
    cases[4].faults.status = 5;
    cases[5] = {"stale before the reply", {}, Result(0)};
    cases[5].faults.staleReplies = 1;
    InLib([&] {
        for (const auto &c : cases) {
            sim_->SetFaults(Dev(0), c.faults);
            std::uint32_t type = 77;
            EXPECT_EQ(p.GetSenderType(WDev(0), L"S-1", type), c.expected) << c.name;
        }
        // Refused connections: the connect fails with a debug line, no entry.
        sim_->SetFaults(Dev(0), {});
        ASSERT_TRUE(sim_->Refuse(Dev(0), true));
        EXPECT_FALSE(p.Connect(1, WDev(2), true));
        EXPECT_FALSE(p.HasSender(WDev(2)));
    });
}

TEST_F(LedExchange, AFailedLoggedExchangeDumpsBothFramesIntoTheLog)
{
    ASSERT_TRUE(AddDevice(0, "S-1"));
    ConnectSender(0);
    ledsim::Faults other;
    other.replyCode = 700;
    sim_->SetFaults(Dev(0), other);
    // The same failed exchange with the log off and on.
    auto run = [&](const char *settings) {
        HostFolder host(settings);
        EXPECT_EQ(SdkFrame::Get().Initialize(), Result(0));
        InLib([&] {
            std::list<LED_WALL_DESC> walls;
            EXPECT_EQ(CLEDProtocol::GetInstance().GetWallInfo(7, WDev(0), walls), Result(26));
        });
        SdkFrame::Get().Uninitialize();
        return host.Log();
    };
    EXPECT_EQ(run("[OPTION]\nlogoption=0\n"), "");
    const std::string log = run("[OPTION]\nlogoption=1\n");
    EXPECT_NE(log.find("recvive command. \ntcp communicate info : sender ip 10.77.0.2, server ip: 10.77.0.2, SOCKET id:"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(", Command ID: 300"), std::string::npos);
    // The request: sequence, kind 1, rest 14, code 300 (0x012c), status, length 4, wall 7.
    const auto at = log.find("send code: \n");
    ASSERT_NE(at, std::string::npos);
    const std::string dump = log.substr(at + 12);
    EXPECT_EQ(dump.substr(16 * 6, 1), "\n"); // a line break after the sixteenth byte
    EXPECT_NE(dump.find("0x01  0x00  0x0e  0x00  0x00  0x00  0x2c  0x01  "), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n recv code: \n"), std::string::npos);
    // The request is 24 bytes, so the reply's eighth byte closes the next line.
    const std::string recv = dump.substr(dump.find("\n recv code: \n") + 14);
    EXPECT_EQ(recv.substr(8 * 6, 1), "\n") << recv;
}

