// ICMP echo probe: loopback answers; a peer in a network namespace made by
// the test answers and then, told to ignore echo requests, times out. Inside
// that namespace (where the test may allow unprivileged ICMP) the datagram
// socket path is exercised too. The namespace tests skip when the namespace
// cannot be made.
#include "TestSupport.h"

#include "NamespaceSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace nettest;

namespace {

TEST(IcmpProbe, LoopbackAnswers)
{
    IcmpSocketKind kind = IcmpSocketKind::None;
    EXPECT_EQ(IcmpEcho("127.0.0.1", 2000, &kind), IcmpEchoResult::Reply);
    EXPECT_NE(kind, IcmpSocketKind::None);
    EXPECT_FALSE(IcmpEchoTimedOut("127.0.0.1", 2000));
}

TEST(IcmpProbe, ManyThreadsProbeAtOnce)
{
    std::atomic<int> replies{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 5; ++j)
                replies += IcmpEcho("127.0.0.1", 2000) == IcmpEchoResult::Reply ? 1 : 0;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(replies, 40);
}

TEST(IcmpProbe, AddressesThatAreNotDottedIpv4)
{
    for (const char *bad : {"", "localhost", "300.1.1.1", "1.2.3", "::1"}) {
        EXPECT_EQ(IcmpEcho(bad, 100), IcmpEchoResult::BadAddress) << bad;
        EXPECT_TRUE(IcmpEchoTimedOut(bad, 100)) << bad;
    }
    EXPECT_EQ(IcmpEcho(nullptr, 100), IcmpEchoResult::BadAddress);
}

TEST(IcmpProbe, PeerInANamespaceAnswersThenTimesOutWhenItIgnoresEchoes)
{
    PeerNamespace ns;
    if (!ns.ok())
        GTEST_SKIP() << "cannot create a network namespace here";
    EXPECT_EQ(IcmpEcho(ns.peerIp().c_str(), 3000), IcmpEchoResult::Reply);

    ASSERT_TRUE(ns.Sysctl("icmp_echo_ignore_all", "1"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IcmpEcho(ns.peerIp().c_str(), 300), IcmpEchoResult::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_TRUE(IcmpEchoTimedOut(ns.peerIp().c_str(), 200));
}

TEST(IcmpProbe, DatagramSocketWhereUnprivilegedIcmpIsAllowed)
{
    PeerNamespace ns;
    if (!ns.ok())
        GTEST_SKIP() << "cannot create a network namespace here";
    ASSERT_TRUE(ns.Sysctl("ping_group_range", "0 2147483647"));
    // Probe from inside the namespace, on a thread that joined it.
    IcmpSocketKind kind = IcmpSocketKind::None;
    IcmpEchoResult loop = IcmpEchoResult::Invalid, host = IcmpEchoResult::Invalid;
    const bool joined = ns.RunInside([&] {
        loop = IcmpEcho("127.0.0.1", 2000, &kind);
        host = IcmpEcho(ns.hostIp().c_str(), 3000);
    });
    if (!joined)
        GTEST_SKIP() << "cannot join the namespace";
    EXPECT_EQ(kind, IcmpSocketKind::Datagram);
    EXPECT_EQ(loop, IcmpEchoResult::Reply);
    EXPECT_EQ(host, IcmpEchoResult::Reply);
}

} // namespace
