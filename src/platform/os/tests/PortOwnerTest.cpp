// The port-holder report names this process for a port it holds.
#include <plexa_os/PortOwner.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// A bound socket of the test; port 0 lets the system choose.
struct BoundSocket {
    explicit BoundSocket(int type)
    {
        fd = ::socket(AF_INET, type, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            socklen_t len = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
            port = ntohs(a.sin_port);
        }
    }
    ~BoundSocket() { ::close(fd); }
    int fd = -1;
    std::uint16_t port = 0;
};
} // namespace

TEST(PortOwner, NamesTheProcessHoldingAUdpPort)
{
    BoundSocket s(SOCK_DGRAM);
    ASSERT_NE(s.port, 0);
    const auto holders = plexa::os::FindPortHolders(s.port, true, false);
    ASSERT_FALSE(holders.empty());
    bool found = false;
    for (const auto &h : holders)
        found = found || (h.pid == ::getpid() && h.protocol == "UDP" && h.local == "127.0.0.1:" + std::to_string(s.port));
    EXPECT_TRUE(found);
    const std::string text = plexa::os::FormatPortHolders(s.port, holders);
    EXPECT_NE(text.find("pid " + std::to_string(::getpid())), std::string::npos) << text;
    // Asked for TCP only, the UDP socket is not listed.
    for (const auto &h : plexa::os::FindPortHolders(s.port, false, true))
        EXPECT_NE(h.pid, ::getpid());
}

TEST(PortOwner, AFreePortHasNoHolderAndSaysSo)
{
    std::uint16_t port = 0;
    {
        BoundSocket s(SOCK_STREAM);
        port = s.port;
    }
    // Another program on a busy machine may take the freed port at once:
    // what must hold is that this process no longer does.
    for (const auto &h : plexa::os::FindPortHolders(port, true, true))
        EXPECT_NE(h.pid, ::getpid()) << h.local;
    EXPECT_NE(plexa::os::FormatPortHolders(port, {}).find("no process"), std::string::npos);
}
