// The kernel's counts of the bytes a TCP peer has sent and acknowledged
// (TCP_INFO's tcpi_bytes_received, tcpi_bytes_acked). glibc's struct tcp_info ends before that field, so
// this file reads the kernel's own header, alone: it cannot be included
// beside <netinet/tcp.h>.
#include "TcpReceived_p.h"

#include <linux/tcp.h>
#include <sys/socket.h>

#include <cstddef>

namespace vasync::detail {

std::optional<std::uint64_t> TcpBytesReceived(int fd)
{
    constexpr int kTcpLevel = 6; // IPPROTO_TCP, whose header clashes with this one
    struct tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, kTcpLevel, TCP_INFO, &info, &length) != 0)
        return std::nullopt; // not a TCP socket
    if (length < offsetof(struct tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return std::nullopt; // a kernel that does not count them
    return info.tcpi_bytes_received;
}

std::optional<std::uint64_t> TcpBytesAcked(int fd)
{
    constexpr int kTcpLevel = 6; // IPPROTO_TCP, whose header clashes with this one
    struct tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, kTcpLevel, TCP_INFO, &info, &length) != 0)
        return std::nullopt; // not a TCP socket
    if (length < offsetof(struct tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt; // a kernel that does not count them
    return info.tcpi_bytes_acked;
}

} // namespace vasync::detail
