// The bytes a TCP connection's peer has sent, as its kernel counts them:
// taken off the socket by a read or not, so a read whose completion has not
// run yet hides none of them. A FIN counts as one byte.
#pragma once

#include <cstdint>
#include <optional>

namespace vasync::detail {

// Empty when `fd` is no TCP socket or the kernel keeps no such count.
std::optional<std::uint64_t> TcpBytesReceived(int fd);
// The bytes of this side the peer has acknowledged (taken into its receive
// buffer), as the kernel counts them; empty as above.
std::optional<std::uint64_t> TcpBytesAcked(int fd);

} // namespace vasync::detail
