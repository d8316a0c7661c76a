// Simulated ZAD Y6 boxes (see ZadY6Sim.h).
#include "ZadY6Sim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>

namespace ledsim {

namespace {
// Returns a bound UDP socket, or -1 with nothing left open. SO_REUSEADDR on every socket lets
// several boxes of one network bind the same broadcast address and port; Linux then delivers a
// broadcast datagram to each of them.
int BindUdp(const std::string &ip, int port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

ZadY6Sim::~ZadY6Sim()
{
    // The thread polls these descriptors, so it must have ended before they are closed. Each
    // unicast descriptor is also in unicastFd_, but it is closed only through sockets_.
    Stop();
    for (const auto &s : sockets_)
        ::close(s.fd);
}

bool ZadY6Sim::AddBox(const Y6Box &box)
{
    // Both sockets are tried before either result is looked at, so a failure closes whichever one
    // did open and registers nothing.
    const int uni = BindUdp(box.ip, port_);
    const int bc = BindUdp(box.broadcast, port_);
    if (uni < 0 || bc < 0) {
        if (uni >= 0)
            ::close(uni);
        if (bc >= 0)
            ::close(bc);
        return false;
    }
    // The box goes in first because its index, size() - 1, ties both sockets to it; unicastFd_
    // grows in step and shares that index.
    boxes_.push_back(box);
    unicastFd_.push_back(uni);
    sockets_.push_back({uni, boxes_.size() - 1, false});
    sockets_.push_back({bc, boxes_.size() - 1, true});
    return true;
}

bool ZadY6Sim::Start()
{
    // Add all boxes before this: the thread reads boxes_, sockets_ and unicastFd_ without a lock.
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void ZadY6Sim::Stop()
{
    // Nothing sets this flag back, so a simulator runs once. The joinable test lets the destructor
    // call Stop again after an explicit one.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void ZadY6Sim::Loop()
{
    // Built once and in the order of sockets_, so index i means the same socket in both.
    std::vector<pollfd> fds;
    for (const auto &s : sockets_)
        fds.push_back({s.fd, POLLIN, 0});
    while (!stop_) {
        const int ready = ::poll(fds.data(), fds.size(), PollTimeoutMs());
        // Runs on a timeout too, since a held answer usually falls due while no datagram is coming
        // in.
        SendDueAnswers();
        if (ready <= 0)
            continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            std::uint8_t buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fds[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
            if (n < 0)
                continue;
            // The kernel keeps this stamp for the last datagram read from the socket, so the query
            // must follow recvfrom on the same descriptor.
            timespec ts{};
            ::ioctl(fds[i].fd, SIOCGSTAMPNS, &ts);
            const std::int64_t at = std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
            const Socket &s = sockets_[i];
            std::vector<std::uint8_t> in(buf, buf + n);
            {
                std::lock_guard lock(mu_);
                Y6Datagram d{boxes_[s.box].ip, in, s.broadcast, at};
                // Ready sockets are read in index order, not in order of arrival, so each datagram
                // is placed by its stamp; equal stamps keep the order of reading.
                auto pos = std::upper_bound(received_.begin(), received_.end(), at,
                                            [](std::int64_t t, const Y6Datagram &x) { return t < x.arrivalNs; });
                received_.insert(pos, d);
            }
            // Waiters wake before the answer goes out, so a successful WaitReceived does not mean
            // that the box has replied.
            cv_.notify_all();
            Answer(boxes_[s.box], unicastFd_[s.box], in, from);
        }
    }
}

int ZadY6Sim::PollTimeoutMs() const
{
    // Wake for the next held answer; otherwise look at the stop flag now and then.
    if (held_.empty())
        return 20;
    // Rounded up, so that 0.3 ms left waits 1 ms instead of polling with 0 in a tight loop. The
    // cap of 20 keeps the stop flag watched.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(held_.front().due - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 20));
}

void ZadY6Sim::SendDueAnswers()
{
    const auto now = std::chrono::steady_clock::now();
    auto it = held_.begin();
    for (; it != held_.end() && it->due <= now; ++it)
        ::sendto(it->fd, it->bytes.data(), it->bytes.size(), 0, reinterpret_cast<const sockaddr *>(&it->to),
                 sizeof it->to);
    held_.erase(held_.begin(), it);
}

void ZadY6Sim::Answer(const Y6Box &box, int replyFd, const std::vector<std::uint8_t> &in, const sockaddr_in &from)
{
    if (in.empty())
        return;
    std::vector<std::uint8_t> out;
    int copies = 1;
    if (in[0] == 0xEB) { // discovery
        // A short answer of 12 bytes ends at index 11, so only three of the four address bytes
        // fit; the loop's bound on 9 + i sees to that.
        out.assign(box.shortAnswers ? 12 : 20, 0);
        out[0] = 0xEA;
        in_addr a{};
        ::inet_pton(AF_INET, box.ip.c_str(), &a);
        const auto *b = reinterpret_cast<const std::uint8_t *>(&a.s_addr);
        for (int i = 0; i < 4 && 9 + i < static_cast<int>(out.size()); ++i)
            out[9 + i] = b[i];
        copies = box.discoveryAnswers;
    } else if (in[0] == 0x01 && box.answerBright) { // brightness query
        out.assign(box.shortAnswers ? 40 : 48, 0);
        out[0] = box.wrongBrightTag ? 0xF2 : 0xF1;
        // The float's bits go out low byte first: 0.85 is 0x3F59999A, sent as 9A 99 59 3F.
        const auto raw = std::bit_cast<std::uint32_t>(box.brightness);
        for (int i = 0; i < 4; ++i)
            out[23 + i] = static_cast<std::uint8_t>(raw >> (8 * i));
        // A short brightness answer still carries the float but leaves out the temperature. In a
        // full one 6500 (0x1964) is sent as 64 19.
        if (out.size() > 40) {
            out[39] = static_cast<std::uint8_t>(box.temperature);
            out[40] = static_cast<std::uint8_t>(box.temperature >> 8);
        }
    } else {
        // A brightness query to a box with answerBright off ends here as well.
        return; // set requests are not answered
    }
    if (box.answerDelayMs > 0) {
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(box.answerDelayMs);
        auto pos = std::upper_bound(held_.begin(), held_.end(), due,
                                    [](auto t, const HeldAnswer &h) { return t < h.due; });
        // Inserts all copies side by side, behind answers with the same due time, which keeps
        // held_ sorted as SendDueAnswers and PollTimeoutMs need.
        held_.insert(pos, static_cast<std::size_t>(copies), HeldAnswer{due, replyFd, out, from});
        return;
    }
    for (int c = 0; c < copies; ++c)
        ::sendto(replyFd, out.data(), out.size(), 0, reinterpret_cast<const sockaddr *>(&from), sizeof from);
}

std::vector<Y6Datagram> ZadY6Sim::Received() const
{
    std::lock_guard lock(mu_);
    return received_;
}

std::vector<Y6Datagram> ZadY6Sim::ReceivedWith(std::uint8_t command) const
{
    std::vector<Y6Datagram> out;
    // Filters a copy; Received takes mu_ itself, so it must not be held here.
    for (auto &d : Received())
        if (!d.bytes.empty() && d.bytes[0] == command)
            out.push_back(d);
    return out;
}

bool ZadY6Sim::WaitReceived(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(mu_);
    // Counts everything received since the start, not since this call.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= count; });
}

} // namespace ledsim
