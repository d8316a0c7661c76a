// Picked ports lie below the kernel's source-port range and can be bound, and
// stay off other programs' picks while their program runs; a held port is
// refused to clients and closed to servers until its holder goes.
#include "devtest/TestPorts.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

// A server socket as the services open theirs (address reuse on), bound to
// `ip` and listening; -1 when the bind or the listen failed.
int ListenLikeAServer(std::uint32_t ip, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(ip);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The errno of a connect to 127.0.0.1:port (0 when it connected).
int ConnectError(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int error = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// The lowest source port the kernel hands out (32768 when unreadable).
int LowestSourcePort()
{
    int low = 32768, high = 0;
    if (std::FILE *f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d %d", &low, &high) != 2)
            low = 32768;
        std::fclose(f);
    }
    return low;
}

struct PickCase {
    const char *name;
    int (*pick)();
    int type;
};

class PickedPorts : public ::testing::TestWithParam<PickCase> {};

// A port the kernel gave out for a bind to port 0 is a connection's source
// port in waiting: a server restarted on it can find it taken.
TEST_P(PickedPorts, LieBelowTheSourcePortRangeAndCanBeBound)
{
    const int low = LowestSourcePort();
    for (int i = 0; i < 20; ++i) {
        const int port = GetParam().pick();
        ASSERT_GT(port, 0);
        EXPECT_LT(port, low);
        const int fd = devtest::detail::BindAny(GetParam().type, port);
        EXPECT_GE(fd, 0) << port;
        if (fd >= 0)
            ::close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PickedPorts,
                         ::testing::Values(PickCase{"Tcp", &devtest::FreeTcpPort, SOCK_STREAM},
                                           PickCase{"Udp", &devtest::FreeUdpPort, SOCK_DGRAM}),
                         [](const ::testing::TestParamInfo<PickCase> &info) { return std::string(info.param.name); });

// A server stopped and started again on its port (a master killed and
// restarted) must find it free: while the program that picked it runs, no
// other program's pick hands it out.
TEST_P(PickedPorts, StayOffOtherProgramsPicksWhileTheirProgramRuns)
{
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other program: picks, reports, and holds on until told to go.
        ::close(toParent[0]);
        ::close(toChild[1]);
        int ports[8];
        for (int &p : ports)
            p = GetParam().pick();
        const bool sent = ::write(toParent[1], ports, sizeof ports) == static_cast<ssize_t>(sizeof ports);
        char go = 0;
        const bool told = ::read(toChild[0], &go, 1) >= 0;
        ::_exit(sent && told ? 0 : 1);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    int ports[8] = {};
    const bool read = ::read(toParent[0], ports, sizeof ports) == static_cast<ssize_t>(sizeof ports);
    std::vector<bool> free;
    if (read)
        for (const int p : ports)
            free.push_back(devtest::detail::Reserve(p));
    ::close(toChild[1]); // the other program ends
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(toParent[0]);
    ASSERT_TRUE(read);
    EXPECT_EQ(status, 0);
    for (std::size_t i = 0; i < free.size(); ++i) {
        EXPECT_GT(ports[i], 0);
        EXPECT_FALSE(free[i]) << "port " << ports[i] << " was free to pick while its program ran";
    }
    // Once that program has gone, its ports are anyone's again.
    for (const int p : ports)
        EXPECT_TRUE(devtest::detail::Reserve(p)) << p;
}

} // namespace

TEST(HeldTcpPort, RefusesClientsAndKeepsServersOffUntilItGoes)
{
    int port = 0;
    {
        devtest::HeldTcpPort held;
        port = held.Port();
        ASSERT_GT(port, 0);
        EXPECT_EQ(ConnectError(port), ECONNREFUSED);
        for (const std::uint32_t ip : {std::uint32_t(INADDR_ANY), std::uint32_t(INADDR_LOOPBACK)}) {
            const int server = ListenLikeAServer(ip, port);
            EXPECT_LT(server, 0) << "a server opened the held port " << port << " on " << ip;
            if (server >= 0)
                ::close(server);
        }
    }
    // Released, the port is an ordinary free one again.
    const int server = ListenLikeAServer(INADDR_LOOPBACK, port);
    EXPECT_GE(server, 0);
    if (server >= 0)
        ::close(server);
}
