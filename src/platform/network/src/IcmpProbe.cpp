// ICMP echo probe: one request, one matching reply or a time-out.
//
// A datagram ICMP socket needs no privilege when the group is allowed by
// net.ipv4.ping_group_range; on it the kernel chooses the identifier and
// strips the IP header from replies. A raw socket (root or CAP_NET_RAW)
// sees every ICMP packet of the host with its IP header, so it must filter
// by type, identifier, sequence and source. Both paths match the sequence
// and the source address.
#include "Runtime_p.h"

#include <QSV_NetworkHelper/IcmpProbe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vasync::detail {
namespace {

constexpr std::size_t kRequestSize = 40;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;

std::atomic<std::uint16_t> g_sequence{1};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::uint16_t Checksum(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size & 1)
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

std::uint32_t TickMs()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace
} // namespace vasync::detail

IcmpEchoResult IcmpEcho(const char *dottedIpv4, int timeoutMs, IcmpSocketKind *used)
{
    if (used)
        *used = IcmpSocketKind::None;
    using namespace vasync::detail;
    in_addr target{};
    if (!dottedIpv4 || ::inet_pton(AF_INET, dottedIpv4, &target) != 1)
        return IcmpEchoResult::BadAddress;
    if (timeoutMs < 0)
        timeoutMs = 0;

    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        const int dgramErr = errno;
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) {
            LogError("icmp socket", dottedIpv4, errno,
                     std::string("datagram: ") + std::strerror(dgramErr) + "; raw: " + std::strerror(errno));
            return IcmpEchoResult::NoSocket;
        }
        raw = true;
    }
    Fd socket(fd);
    if (used)
        *used = raw ? IcmpSocketKind::Raw : IcmpSocketKind::Datagram;

    const std::uint16_t sequence = g_sequence.fetch_add(1, std::memory_order_relaxed);
    // On a raw socket the identifier is ours to choose; the kernel replaces it
    // on a datagram socket.
    const std::uint16_t identifier =
        static_cast<std::uint16_t>((static_cast<unsigned>(::getpid()) ^ (sequence * 0x9E37u)) & 0xFFFF);

    std::uint8_t request[kRequestSize] = {};
    request[0] = kEchoRequest;
    request[1] = 0;
    request[4] = static_cast<std::uint8_t>(identifier >> 8);
    request[5] = static_cast<std::uint8_t>(identifier);
    request[6] = static_cast<std::uint8_t>(sequence >> 8);
    request[7] = static_cast<std::uint8_t>(sequence);
    const std::uint32_t sentAt = TickMs();
    std::memcpy(request + 8, &sentAt, sizeof sentAt);
    std::memset(request + 12, 0x78, kRequestSize - 12);
    const std::uint16_t sum = Checksum(request, kRequestSize);
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    if (::sendto(fd, request, sizeof request, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) !=
        static_cast<ssize_t>(sizeof request)) {
        LogError("icmp send", dottedIpv4, errno, std::strerror(errno));
        return IcmpEchoResult::SendFailed;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t reply[1024];
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return IcmpEchoResult::TimedOut;
        // Rounded up, so the wait never ends before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            LogError("icmp poll", dottedIpv4, errno, std::strerror(errno));
            return IcmpEchoResult::TimedOut;
        }
        if (ready == 0)
            continue; // the deadline check above ends the loop
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, reply, sizeof reply, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            // Errors queued by earlier ICMP messages (unreachable) are not a reply.
            continue;
        }
        if (from.sin_addr.s_addr != target.s_addr)
            continue;
        std::size_t offset = 0;
        if (raw) {
            if (n < 1)
                continue;
            offset = static_cast<std::size_t>(reply[0] & 0x0F) * 4;
        }
        if (static_cast<std::size_t>(n) < offset + 8)
            continue;
        const std::uint8_t *icmp = reply + offset;
        if (icmp[0] != kEchoReply)
            continue;
        const std::uint16_t replySequence = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
        if (replySequence != sequence)
            continue;
        if (raw) {
            const std::uint16_t replyId = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
            if (replyId != identifier)
                continue;
        }
        return IcmpEchoResult::Reply;
    }
}

bool IcmpSocketAvailable()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool IcmpEchoTimedOut(const char *dottedIpv4, int timeoutMs)
{
    return IcmpEcho(dottedIpv4, timeoutMs) != IcmpEchoResult::Reply;
}
