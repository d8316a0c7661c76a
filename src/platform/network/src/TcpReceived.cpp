// The kernel's counts of the bytes a TCP peer has sent and acknowledged
// (TCP_INFO's tcpi_bytes_received, tcpi_bytes_acked). glibc's struct tcp_info ends before that field, so
// this file reads the kernel's own header, alone: it cannot be included
// beside <netinet/tcp.h>.
#include "TcpReceived_p.h"

#include <linux/tcp.h>
#include <sys/socket.h>

#include <cstddef>

namespace vasync::detail {

namespace {

// One counter of TCP_INFO, or nothing when fd is no TCP socket or the
// kernel's tcp_info stops before the counter.
std::optional<std::uint64_t> TcpInfoCount(int fd, __u64 tcp_info::*counter)
{
    constexpr int kTcpLevel = 6; // IPPROTO_TCP, whose header clashes with this one
    struct tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, kTcpLevel, TCP_INFO, &info, &length) != 0)
        return std::nullopt; // not a TCP socket
    const auto* base = reinterpret_cast<const unsigned char*>(&info);
    const auto* field = reinterpret_cast<const unsigned char*>(&(info.*counter));
    if (length < static_cast<std::size_t>(field - base) + sizeof(info.*counter))
        return std::nullopt; // a kernel that does not count them
    return info.*counter;
}

} // namespace

std::optional<std::uint64_t> TcpBytesReceived(int fd)
{
    return TcpInfoCount(fd, &tcp_info::tcpi_bytes_received);
}

std::optional<std::uint64_t> TcpBytesAcked(int fd)
{
    return TcpInfoCount(fd, &tcp_info::tcpi_bytes_acked);
}

} // namespace vasync::detail
