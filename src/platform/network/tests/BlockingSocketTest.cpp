// The blocking sockets over loopback: connect with a time-out, exact reads
// with a wait limit, a listener, datagrams both ways and the bind probe.
#include <QSV_NetworkHelper/BlockingSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using vasync::BlockingTcpListener;
using vasync::BlockingTcpSocket;
using vasync::BlockingUdpSocket;

// Plays both ends of every conversation in one process and mostly on one thread, so the order of
// the calls matters: a listener is up before its client connects, and data is sent before the
// other end waits for it. Each test asks for port 0 and reads the port the system chose, which
// keeps runs from colliding on a fixed number. Failures show as a false or short result, with the
// errno value left in LastError.
TEST(BlockingTcp, ConnectsSendsAndReceivesExactly)
{
    BlockingTcpListener listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    const std::uint16_t port = listener.LocalPort();
    ASSERT_NE(port, 0);

    BlockingTcpSocket client;
    // This returns before Accept is called because the kernel completes the handshake for a
    // listening socket and queues the connection.
    ASSERT_TRUE(client.Connect("127.0.0.1", port, 2000));
    BlockingTcpSocket server;
    ASSERT_TRUE(listener.Accept(server, 2000));
    EXPECT_EQ(server.PeerIp(), "127.0.0.1");

    ASSERT_TRUE(client.SendAll("hello world", 11));
    char buffer[16] = {};
    // Starts as true so that the check below proves a successful read clears it.
    bool failed = true;
    // Takes 5 of the 11 bytes sent; the other 6, " world", stay queued and are all the next read
    // can get.
    EXPECT_EQ(server.ReceiveExact(buffer, 5, 2000, failed), 5u);
    EXPECT_FALSE(failed);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // Asking for more than arrives: the wait runs out with what came.
    EXPECT_EQ(server.ReceiveExact(buffer, 10, 100, failed), 6u);
    EXPECT_TRUE(failed);
    EXPECT_EQ(server.LastError(), ETIMEDOUT);
    EXPECT_TRUE(client.WaitWritable(100));

    // A closed peer ends an exact read with failure, not a hang.
    client.ShutdownClose();
    // All 11 bytes were read already, so the end of the stream is the only thing left to find.
    EXPECT_EQ(server.ReceiveExact(buffer, 1, 2000, failed), 0u);
    EXPECT_TRUE(failed);
}

TEST(BlockingTcp, RefusedAndBadAddressesFailAtOnce)
{
    BlockingTcpListener listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    const std::uint16_t port = listener.LocalPort();
    // Closing the listener leaves a port number that was valid a moment ago with nobody listening,
    // which gives a refusal instead of a time-out.
    listener.Close();

    BlockingTcpSocket client;
    EXPECT_FALSE(client.Connect("127.0.0.1", port, 2000));
    EXPECT_EQ(client.LastError(), ECONNREFUSED);
    EXPECT_FALSE(client.Connect("not-an-address", 5001, 2000));
    EXPECT_FALSE(client.Connect("", 5001, 2000));
    EXPECT_FALSE(client.IsOpen());
    EXPECT_FALSE(client.SendAll("x", 1));
}

TEST(BlockingTcp, AcceptWaitsOnlyAsLongAsAsked)
{
    BlockingTcpListener listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    BlockingTcpSocket none;
    EXPECT_FALSE(listener.Accept(none, 20));
    EXPECT_EQ(listener.LastError(), ETIMEDOUT);
}

TEST(BlockingUdp, DatagramsBothWaysWithTheirSender)
{
    BlockingUdpSocket a, b;
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(a.Bind("127.0.0.1", 0));
    ASSERT_TRUE(b.Open());
    ASSERT_TRUE(b.Bind("127.0.0.1", 0));
    ASSERT_TRUE(a.SendTo("127.0.0.1", b.LocalPort(), "ping", 4));
    char buffer[8] = {};
    std::string from;
    std::uint16_t fromPort = 0;
    ASSERT_EQ(b.ReceiveFrom(buffer, sizeof buffer, 2000, &from, &fromPort), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, a.LocalPort());

    // A datagram longer than the buffer is cut to it.
    ASSERT_TRUE(a.SendTo("127.0.0.1", b.LocalPort(), "0123456789", 10));
    // The six bytes cut off are dropped with their datagram, not kept for the next call, so the
    // receive after this one finds nothing.
    EXPECT_EQ(b.ReceiveFrom(buffer, 4, 2000), 4);
    // Nothing more: the wait ends with -1.
    EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer, 20), -1);
    EXPECT_TRUE(a.SetBroadcast(true));
    a.Close();
    // Socket b is still bound, so the failure comes from a being closed.
    EXPECT_FALSE(a.SendTo("127.0.0.1", b.LocalPort(), "x", 1));
}

TEST(BlockingUdp, ASecondBindOfAPortFailsAndTheProbeSeesTcpPorts)
{
    BlockingUdpSocket a, b;
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(a.Bind("", 0));
    ASSERT_TRUE(b.Open());
    EXPECT_FALSE(b.Bind("", a.LocalPort()));
    EXPECT_EQ(b.LastError(), EADDRINUSE);

    BlockingTcpListener listener;
    ASSERT_TRUE(listener.Listen("", 0));
    EXPECT_FALSE(vasync::TcpPortBindable(listener.LocalPort()));
    // Copied before Close, because the probe needs the number once the listener no longer holds
    // the port.
    const std::uint16_t freed = listener.LocalPort();
    listener.Close();
    EXPECT_TRUE(vasync::TcpPortBindable(freed));
}
