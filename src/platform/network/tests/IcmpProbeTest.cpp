// ICMP echo probe: loopback answers; a peer in a network namespace made by
// the test answers and then, told to ignore echo requests, times out. Inside
// that namespace (where the test may allow unprivileged ICMP) the datagram
// socket path is exercised too. The namespace tests skip when the namespace
// cannot be made.
#include "TestSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

extern char** environ;

using namespace nettest;

namespace {

bool Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A veth pair: this side in the test's namespace, the peer in a namespace of
// its own. Names and the /30 subnet derive from the process id.
class PeerNamespace {
public:
    PeerNamespace()
    {
        const unsigned pid = static_cast<unsigned>(::getpid());
        name_ = "plexa-icmp-" + std::to_string(pid);
        hostIf_ = "pxa" + std::to_string(pid % 1000000);
        peerIf_ = "pxb" + std::to_string(pid % 1000000);
        const std::string net = "10.213." + std::to_string((pid >> 6) % 250) + ".";
        hostIp_ = net + std::to_string((pid % 64) * 4 + 1);
        peerIp_ = net + std::to_string((pid % 64) * 4 + 2);
        ok_ = Run({"ip", "netns", "add", name_}) &&
              Run({"ip", "link", "add", hostIf_, "type", "veth", "peer", "name", peerIf_}) &&
              Run({"ip", "link", "set", peerIf_, "netns", name_}) &&
              Run({"ip", "addr", "add", hostIp_ + "/30", "dev", hostIf_}) &&
              Run({"ip", "link", "set", hostIf_, "up"}) &&
              InNs({"ip", "addr", "add", peerIp_ + "/30", "dev", peerIf_}) &&
              InNs({"ip", "link", "set", peerIf_, "up"}) && InNs({"ip", "link", "set", "lo", "up"});
    }
    ~PeerNamespace()
    {
        Run({"ip", "link", "del", hostIf_});
        Run({"ip", "netns", "del", name_});
    }

    bool ok() const { return ok_; }
    const std::string& peerIp() const { return peerIp_; }
    const std::string& hostIp() const { return hostIp_; }
    bool InNs(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"ip", "netns", "exec", name_});
        return Run(args);
    }
    bool Sysctl(const std::string& path, const std::string& value) const
    {
        return InNs({"sh", "-c", "echo '" + value + "' > /proc/sys/net/ipv4/" + path});
    }
    std::string Path() const { return "/var/run/netns/" + name_; }

private:
    std::string name_, hostIf_, peerIf_, hostIp_, peerIp_;
    bool ok_ = false;
};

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
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(replies, 40);
}

TEST(IcmpProbe, AddressesThatAreNotDottedIpv4)
{
    for (const char* bad : {"", "localhost", "300.1.1.1", "1.2.3", "::1"}) {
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
    bool joined = false;
    std::thread inside([&] {
        const int fd = ::open(ns.Path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        ::close(fd);
        joined = true;
        loop = IcmpEcho("127.0.0.1", 2000, &kind);
        host = IcmpEcho(ns.hostIp().c_str(), 3000);
    });
    inside.join();
    if (!joined)
        GTEST_SKIP() << "cannot join the namespace";
    EXPECT_EQ(kind, IcmpSocketKind::Datagram);
    EXPECT_EQ(loop, IcmpEchoResult::Reply);
    EXPECT_EQ(host, IcmpEchoResult::Reply);
}

}  // namespace
