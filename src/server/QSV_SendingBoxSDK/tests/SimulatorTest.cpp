// The simulator itself, over loopback with plain sockets: reply codes,
// settings that change what queries answer, walls kept and answered, and
// malformed requests that end a connection without ending the simulator.
#include "LedSimulator.h"

#include <QSV_NetworkHelper/BlockingSocket.h>

#include <gtest/gtest.h>

using ledsim::Bytes;
using ledsim::LedSimulator;

namespace {

Bytes Request(std::uint32_t sequence, std::uint16_t code, const Bytes &payload)
{
    Bytes f;
    LedSimulator::PutU32(f, sequence);
    LedSimulator::PutU16(f, 1);
    LedSimulator::PutU32(f, static_cast<std::uint32_t>(10 + payload.size()));
    LedSimulator::PutU16(f, code);
    LedSimulator::PutU32(f, 0);
    LedSimulator::PutU32(f, static_cast<std::uint32_t>(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// Sends one request and reads one reply frame (its rest after the length).
Bytes Exchange(vasync::BlockingTcpSocket &s, std::uint32_t sequence, std::uint16_t code, const Bytes &payload)
{
    const Bytes request = Request(sequence, code, payload);
    EXPECT_TRUE(s.SendAll(request.data(), request.size()));
    std::uint8_t head[10];
    bool failed = false;
    if (s.ReceiveExact(head, 10, 3000, failed) != 10)
        return {};
    const Bytes h(head, head + 10);
    EXPECT_EQ(LedSimulator::U32(h, 0), sequence);
    Bytes rest(LedSimulator::U32(h, 6));
    s.ReceiveExact(rest.data(), rest.size(), 3000, failed);
    return rest;
}

} // namespace

TEST(LedSimulatorTest, AnswersQueriesAndKeepsWhatSettingsSet)
{
    LedSimulator sim;
    ledsim::DeviceConfig c;
    c.ip = "127.0.0.1";
    c.tcpPort = 0;
    c.id = "SIM-1";
    ASSERT_TRUE(sim.AddDevice(c));
    vasync::BlockingTcpSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", sim.TcpPort("127.0.0.1"), 2000));

    Bytes network(40, 0);
    for (int i = 0; i < 96; ++i)
        network.push_back(static_cast<std::uint8_t>(i));
    Bytes reply = Exchange(s, 1, 105, network);
    EXPECT_EQ(LedSimulator::U16(reply, 0), 700);
    reply = Exchange(s, 2, 308, Bytes(40, 0));
    EXPECT_EQ(LedSimulator::U16(reply, 0), 728);
    EXPECT_EQ(Bytes(reply.begin() + 10, reply.end()), Bytes(network.begin() + 40, network.end()));
    reply = Exchange(s, 3, 10, Bytes(40, 0));
    EXPECT_EQ(LedSimulator::U16(reply, 0), 710);

    // A wall kept from command 20 comes back from the wall query.
    Bytes wall;
    LedSimulator::PutU32(wall, 7);
    wall.resize(108, 0);
    Exchange(s, 4, 20, wall);
    reply = Exchange(s, 5, 300, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(LedSimulator::U16(reply, 0), 720);
    EXPECT_EQ(LedSimulator::U32(reply, 10), 1u);
    EXPECT_EQ(Bytes(reply.begin() + 14, reply.end()), wall);
    EXPECT_EQ(sim.Walls("127.0.0.1").size(), 1u);
    EXPECT_EQ(sim.Frames().size(), 5u);

    // A request announcing far too much ends that connection only.
    Bytes bad;
    LedSimulator::PutU32(bad, 6);
    LedSimulator::PutU16(bad, 1);
    LedSimulator::PutU32(bad, 0x7FFFFFFF);
    ASSERT_TRUE(s.SendAll(bad.data(), bad.size()));
    std::uint8_t byte = 0;
    bool failed = false;
    EXPECT_EQ(s.ReceiveExact(&byte, 1, 3000, failed), 0u);
    EXPECT_TRUE(failed);
    vasync::BlockingTcpSocket again;
    ASSERT_TRUE(again.Connect("127.0.0.1", sim.TcpPort("127.0.0.1"), 2000));
    EXPECT_EQ(LedSimulator::U16(Exchange(again, 7, 317, Bytes(40, 0)), 0), 737);
}
