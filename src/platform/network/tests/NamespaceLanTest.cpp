// The LAN of two namespaces: a broadcast from the lib side reaches a socket
// of the dev side on the same fixed port, and the answer comes back.
#include "NamespaceLan.h"

#include <QSV_NetworkHelper/BlockingSocket.h>

#include <gtest/gtest.h>

#include <thread>

using nettest::NamespaceLan;
using vasync::BlockingUdpSocket;

TEST(NamespaceLan, ABroadcastCrossesToTheDeviceSideAndIsAnswered)
{
    NamespaceLan lan(2, 2);
    if (!lan.ok())
        GTEST_SKIP() << "network namespaces cannot be made here";
    BlockingUdpSocket device, library;
    ASSERT_TRUE(lan.RunInDev([&] { ASSERT_TRUE(device.Open() && device.Bind("", 5005)); }));
    ASSERT_TRUE(lan.RunInLib([&] {
        ASSERT_TRUE(library.Open() && library.Bind("", 5005));
        ASSERT_TRUE(library.SetBroadcast(true));
    }));
    ASSERT_TRUE(library.SendTo("255.255.255.255", 5005, "find", 4));
    char buffer[16] = {};
    std::string from;
    std::uint16_t port = 0;
    ASSERT_EQ(device.ReceiveFrom(buffer, sizeof buffer, 5000, &from, &port), 4);
    EXPECT_EQ(from, NamespaceLan::LibIp());
    EXPECT_EQ(port, 5005);
    ASSERT_TRUE(device.SendTo(from, port, "here", 4));
    // The broadcast comes back to its own sender too; the answer follows.
    do {
        ASSERT_EQ(library.ReceiveFrom(buffer, sizeof buffer, 5000, &from), 4);
    } while (from == NamespaceLan::LibIp());
    EXPECT_EQ(from, NamespaceLan::DevIp());
    EXPECT_EQ(std::string(buffer, 4), "here");
    // The second device address and the second network are reachable too.
    bool reached = false;
    lan.RunInLib([&] {
        vasync::BlockingTcpSocket s;
        reached = !s.Connect(NamespaceLan::DevIp(1, 1), 5001, 2000) && s.LastError() == ECONNREFUSED;
    });
    EXPECT_TRUE(reached);
}

TEST(NamespaceLan, TwoLansOfOneProcessDoNotMeet)
{
    NamespaceLan a, b;
    if (!a.ok() || !b.ok())
        GTEST_SKIP() << "network namespaces cannot be made here";
    EXPECT_NE(a.LibName(), b.LibName());
    BlockingUdpSocket first, second;
    // The same fixed port in both: they are separate namespaces.
    ASSERT_TRUE(a.RunInDev([&] { ASSERT_TRUE(first.Open() && first.Bind("", 5005)); }));
    ASSERT_TRUE(b.RunInDev([&] { ASSERT_TRUE(second.Open() && second.Bind("", 5005)); }));
}
