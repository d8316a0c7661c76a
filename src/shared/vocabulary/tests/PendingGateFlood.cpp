// Floods of the pending gate: see PendingGateFlood.h.
#include "PendingGateFlood.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace gateflood {

int ConnectFrom(int source, int port)
{
    return ConnectFromAddress(0x7F000000u | (static_cast<std::uint32_t>(source) & 0xFFFFFFu), port);
}

namespace {
// Whether a socket can be bound to the address (host order) here.
bool Bindable(std::uint32_t address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(address);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}
} // namespace

std::uint32_t AddOtherNetworkAddress()
{
    constexpr std::uint32_t kOther = 0xC000020Au; // 192.0.2.10
    if (!std::getenv("QSV_TEST_IN_NETNS"))
        return 0; // the machine's own loopback: left alone
    // Already there (a repeat in the same namespace) is as good: the bind
    // tells.
    static_cast<void>(std::system("ip addr add 192.0.2.10/32 dev lo 2>/dev/null"));
    return Bindable(kOther) ? kOther : 0;
}

std::uint32_t AddFloodNetworks()
{
    constexpr std::uint32_t kFirst = 0x0A000001u; // 10.0.0.1
    if (!std::getenv("QSV_TEST_IN_NETNS"))
        return 0; // the machine's own loopback: left alone
    // Already there (a repeat in the same namespace) is as good: the bind
    // of the last network's address tells.
    static_cast<void>(std::system("ip route add local 10.0.0.0/13 dev lo 2>/dev/null"));
    return Bindable(kFirst + (2047u << 8)) ? kFirst : 0;
}

int ConnectFromAddress(std::uint32_t source, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ReadAnswer(int fd, int answerMs, std::string &bytes, const std::function<bool(const std::string &)> &complete)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMs);
    while (!complete(bytes)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1)
            return false;
        char b[4096];
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0)
            return false; // closed
        bytes.append(b, static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

// The attacker's connections: opened at the start, then one more every
// period; those the port closed are dropped (their descriptors given back).
class Attacker {
public:
    Attacker(int port, const Attack &a) : port_(port), a_(a)
    {
        for (int i = 0; i < a_.each; ++i)
            for (int k = 0; k < a_.addresses; ++k)
                Open(a_.firstAddress + k);
        thread_ = std::thread([this] { Run(); });
    }
    long long Opened() const { return opened_.load(); }
    ~Attacker()
    {
        stop_ = true;
        thread_.join();
        for (int fd : fds_)
            ::close(fd);
    }

private:
    void Open(int source)
    {
        const int fd = a_.networksFrom
                           ? ConnectFromAddress(a_.networksFrom + (static_cast<std::uint32_t>(source) << 8), port_)
                           : ConnectFrom(source, port_);
        if (fd < 0)
            return;
        sourceOf_[fd] = source;
        ++opened_;
        if (a_.oneByte) {
            const char b = 'x';
            static_cast<void>(::send(fd, &b, 1, MSG_NOSIGNAL)); // a closed one is dropped below
        }
        fds_.push_back(fd);
    }
    // Drops the connections the port has closed.
    void Reap() { ReapWaiting(0); }
    void ReapWaiting(int waitMs)
    {
        std::vector<pollfd> p;
        p.reserve(fds_.size());
        for (int fd : fds_)
            p.push_back({fd, POLLIN, 0});
        if (::poll(p.data(), p.size(), waitMs) <= 0)
            return;
        std::deque<int> kept;
        for (const pollfd &e : p) {
            if (e.revents & (POLLIN | POLLHUP | POLLERR)) {
                closedFrom_.push_back(sourceOf_[e.fd]);
                sourceOf_.erase(e.fd);
                ::close(e.fd);
            } else {
                kept.push_back(e.fd);
            }
        }
        fds_ = std::move(kept);
    }
    void Refill()
    {
        for (int i = 0; i < a_.refillPerPeriod && !closedFrom_.empty(); ++i) {
            const int source = closedFrom_.front();
            closedFrom_.pop_front();
            Open(source);
        }
        if (a_.refillPerPeriod == 0)
            closedFrom_.clear();
    }
    void Run()
    {
        if (a_.reopenAtOnce) {
            // As fast as the port closes: wait for a close, reopen it.
            while (!stop_) {
                ReapWaiting(5);
                while (!closedFrom_.empty() && !stop_) {
                    const int source = closedFrom_.front();
                    closedFrom_.pop_front();
                    Open(source);
                }
            }
            return;
        }
        int next = 0;
        auto due = std::chrono::steady_clock::now();
        while (!stop_) {
            due += std::chrono::milliseconds(a_.newEveryMs);
            std::this_thread::sleep_until(due);
            Reap();
            Refill();
            Open(a_.firstAddress + next);
            next = (next + 1) % a_.addresses;
        }
    }

    const int port_;
    const Attack a_;
    std::deque<int> fds_;
    std::map<int, int> sourceOf_;  // descriptor: its source address
    std::deque<int> closedFrom_;   // the sources of those the port closed, to reopen
    std::atomic<bool> stop_{false};
    std::atomic<long long> opened_{0};
    std::thread thread_;
};

class DescriptorLimit {
public:
    DescriptorLimit()
    {
        if (::getrlimit(RLIMIT_NOFILE, &old_) != 0)
            return;
        rlimit raised = old_;
        raised.rlim_cur = std::min<rlim_t>(old_.rlim_max, 65536);
        set_ = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    ~DescriptorLimit()
    {
        if (set_)
            ::setrlimit(RLIMIT_NOFILE, &old_);
    }

private:
    rlimit old_{};
    bool set_ = false;
};

} // namespace

std::vector<Outcome> Run(int port, const Attack &attack, const std::vector<Client> &clients, const Present &present,
                         int answerMs, AttackFigures *figures)
{
    DescriptorLimit limit;
    // One outcome per delay and client address, in the order they first
    // appear.
    using Kind = std::pair<int, std::uint32_t>;
    const auto kindOf = [](const Client &c) { return Kind{c.presentAfterMs, c.ipv4 ? c.ipv4 : 0u}; };
    std::vector<Kind> kinds;
    for (const Client &c : clients)
        if (std::find(kinds.begin(), kinds.end(), kindOf(c)) == kinds.end())
            kinds.push_back(kindOf(c));
    std::vector<Outcome> out(kinds.size());
    Attacker attacker(port, attack);
    const long long openedBefore = attacker.Opened();
    const auto began = std::chrono::steady_clock::now();
    for (const Client &c : clients) {
        Outcome &o = out[static_cast<std::size_t>(std::find(kinds.begin(), kinds.end(), kindOf(c)) - kinds.begin())];
        ++o.tried;
        const auto connecting = std::chrono::steady_clock::now();
        const int fd = c.ipv4 ? ConnectFromAddress(c.ipv4, port) : ConnectFrom(c.address, port);
        if (fd < 0) {
            ++o.unconnected;
            continue;
        }
        // The client's lateness is the case under test, not a wait for an
        // event: it presents this long after it began to connect, however
        // long the connect itself took on a loaded machine.
        const auto connected = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(connecting + std::chrono::milliseconds(c.presentAfterMs));
        const double startMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - connected).count();
        if (present(fd, answerMs)) {
            ++o.served;
        } else {
            // Closed by the port (the gate chose it) or merely not answered
            // in time: the two faults differ.
            char b;
            const ssize_t n = ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                ++o.closed;
            else
                ++o.unanswered;
            o.latestStartMs = std::max(o.latestStartMs, startMs);
        }
        ::close(fd);
    }
    if (figures) {
        figures->opened = attacker.Opened() - openedBefore;
        figures->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    return out;
}

} // namespace gateflood
