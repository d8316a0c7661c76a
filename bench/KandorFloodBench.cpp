// The network service under floods, in a network namespace of its own (the
// service's ports are fixed; 127.0.0.x addresses serve as distinct peers):
// it runs itself again under "unshare -rn" and prints one skip line where no
// namespace can be made.
//
// - Lock-out: how long a client that presents the services' secret waits
//   for its answer while silent connections flood the command port, 2,000
//   from its own address, then 32 from each of 64 others, both reopened as
//   fast as the service closes them.
// - Large first packets: 8 client connections that announce 64 MiB and send
//   up to 60 MiB of it before any credential, and 6 peers posing as cubes
//   that do the same on the connections the service opens to them: the
//   process's heap at its peak and after they closed.
// - Silent connections: the heap each of 1,000 costs.
// - Heartbeat: 32 MiB from 8 peers on the cube port, echoed: the process's
//   processor time and a client's longest answer meanwhile.
// - Cube-port flood: 3,000 connections from 60 addresses closed at once.
// Each figure is printed; the targets are the bounds the service promises.
#include "BenchTargets.h"
#include <ClientHarness.h>

#include <QSV_CommonHelper/ServiceAuth.h>

#include <Kandor/KandorLog.h>
#include <Kandor/KandorService.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kandorsim::Bytes;

std::size_t Heap()
{
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What the peers send, made once before any heap is measured.
const Bytes &Chunk()
{
    static const Bytes chunk(1 << 20, 0x5A);
    return chunk;
}

double Mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int ConnectFrom(const std::string &source, int port, bool block = true)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    (void)block;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Ended(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1)
        return false;
    char c[256];
    return ::recv(fd, c, sizeof c, MSG_DONTWAIT) <= 0;
}

// Silent connections from `sources`, `each` per source, reopened whenever
// the service closes one, until stopped.
class SilentFlood {
public:
    SilentFlood(std::vector<std::string> sources, int each) : sources_(std::move(sources)), each_(each)
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~SilentFlood()
    {
        stop_ = true;
        thread_.join();
        for (auto &per : fds_)
            for (int fd : per)
                ::close(fd);
    }
    long Opened() const { return opened_.load(); }
    bool Filled() const { return filled_.load(); }

private:
    void Run()
    {
        fds_.resize(sources_.size());
        while (!stop_) {
            for (std::size_t s = 0; s < sources_.size() && !stop_; ++s) {
                auto &per = fds_[s];
                per.erase(std::remove_if(per.begin(), per.end(),
                                         [](int fd) {
                                             if (!Ended(fd))
                                                 return false;
                                             ::close(fd);
                                             return true;
                                         }),
                          per.end());
                while (static_cast<int>(per.size()) < each_ && !stop_) {
                    const int fd = ConnectFrom(sources_[s], 5800);
                    if (fd < 0)
                        break;
                    per.push_back(fd);
                    ++opened_;
                }
            }
            filled_ = true;
        }
    }
    std::vector<std::string> sources_;
    int each_;
    std::vector<std::vector<int>> fds_;
    std::atomic<bool> stop_{false}, filled_{false};
    std::atomic<long> opened_{0};
    std::thread thread_;
};

// Milliseconds from connecting to the answer of the presentation, for
// `rounds` clients of 127.0.0.1 one after another; -1 for one not served.
std::vector<double> PresentRounds(const std::string &secret, int rounds)
{
    std::vector<double> out;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        kandorsim::ClientHarness c;
        const bool ok = c.ConnectCommand() && c.OpenGate(secret);
        out.push_back(ok ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : -1);
    }
    return out;
}

void PrintRounds(const char *label, const std::vector<double> &ms, long opened)
{
    std::vector<double> served;
    for (double v : ms)
        if (v >= 0)
            served.push_back(v);
    std::sort(served.begin(), served.end());
    const double median = served.empty() ? 0 : served[served.size() / 2];
    const double worst = served.empty() ? 0 : served.back();
    std::printf("  %s: %zu of %zu clients served, wait median %.1f ms, longest %.1f ms (%ld silent connections "
                "opened)\n",
                label, served.size(), ms.size(), median, worst, opened);
    bench::CountTarget(served.size() == ms.size() && worst < 5000, ms.size());
}

// A peer posing as a cube: it takes the service's connections to 5001 and
// 6001 of its address and writes, on each, a frame header announcing
// 64 MiB and then up to 60 MiB.
class LargeFramePeer {
public:
    explicit LargeFramePeer(const std::string &address)
    {
        for (int port : {5001, 6001}) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(static_cast<std::uint16_t>(port));
            ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
            ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at);
            ::listen(fd, 8);
            listeners_.push_back(fd);
        }
        thread_ = std::thread([this] { Run(); });
        heart_ = ConnectFrom(address, 6002);
    }
    ~LargeFramePeer()
    {
        stop_ = true;
        thread_.join();
        for (int fd : listeners_)
            ::close(fd);
        if (heart_ >= 0)
            ::close(heart_);
    }
    std::size_t Sent() const { return sent_.load(); }

private:
    void Run()
    {
        std::vector<std::thread> writers;
        for (int l : listeners_)
            writers.emplace_back([this, l] {
                pollfd p{l, POLLIN, 0};
                while (!stop_ && ::poll(&p, 1, 50) != 1) {}
                if (stop_)
                    return;
                const int c = ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    return;
                std::uint8_t header[10] = {1, 0, 0, 0, 0x01, 0x40, 0, 0, 0, 4}; // sequence, command, 64 MiB
                ::send(c, header, sizeof header, MSG_NOSIGNAL);
                const Bytes &chunk = Chunk();
                for (int i = 0; i < 60 && !stop_; ++i) {
                    const ssize_t n = ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent_ += static_cast<std::size_t>(n);
                }
                while (!stop_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::close(c);
            });
        for (auto &w : writers)
            w.join();
    }
    std::vector<int> listeners_;
    int heart_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

int RunInside()
{
    if (std::system("ip link set lo up") != 0) {
        std::printf("kandor flood: skipped (loopback of the namespace cannot be raised)\n");
        return 0;
    }
    const auto folder = std::filesystem::temp_directory_path() / ("kandor-flood-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "config.ini") << "[SEGMENT]\nNum=-1\n";
    kandor::SetLogFolder(folder);
    kandor::KandorService service;
    kandor::ServiceOptions o;
    o.folder = folder;
    o.threads = 4;
    o.loopPerThread = true;
    o.requestStop = [] {};
    if (!service.Start(o)) {
        std::printf("kandor flood: the service did not start\n");
        return 1;
    }
    const std::string secret = serviceauth::ReadServiceSecret(folder.wstring() + L"/");
    std::printf("kandor flood (%s)\n", secret.empty() ? "no secret" : "secret read");

    std::printf("lock-out of a client presenting the secret (limits 32 per address, 1024 in all):\n");
    {
        SilentFlood flood(std::vector<std::string>{"127.0.0.1"}, 2000);
        while (!flood.Filled())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<double> rounds = PresentRounds(secret, 40);
        PrintRounds("2,000 silent from its own address, reopened", rounds, flood.Opened());
    }
    {
        std::vector<std::string> sources;
        for (int a = 0; a < 64; ++a)
            sources.push_back("127.0.1." + std::to_string(10 + a));
        SilentFlood flood(sources, 32);
        while (!flood.Filled())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<double> rounds = PresentRounds(secret, 40);
        PrintRounds("32 silent from each of 64 addresses, reopened", rounds, flood.Opened());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::printf("large first packets (64 MiB announced, up to 60 MiB sent, before any credential):\n");
    (void)Chunk();
    {
        const std::size_t before = Heap();
        std::size_t peak = before, sent = 0;
        std::vector<std::thread> peers;
        std::atomic<std::size_t> total{0};
        for (int i = 0; i < 8; ++i)
            peers.emplace_back([&, i] {
                const int fd = ConnectFrom("127.0.2." + std::to_string(10 + i), i % 2 ? 5801 : 5800);
                if (fd < 0)
                    return;
                const std::uint8_t header[4] = {4, 0, 0, 0}; // 64 MiB
                ::send(fd, header, sizeof header, MSG_NOSIGNAL);
                timeval limit{2, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
                const Bytes &chunk = Chunk();
                for (int k = 0; k < 60; ++k) {
                    const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    total += static_cast<std::size_t>(n);
                }
                ::close(fd);
            });
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < end) {
            peak = std::max(peak, Heap());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (auto &t : peers)
            t.join();
        sent = total.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::size_t after = Heap();
        std::printf("  8 client connections: %.1f MiB taken by the service's sockets, heap +%.1f MiB at the peak, "
                    "%+.1f MiB after they closed\n",
                    Mib(sent), Mib(peak - before), Mib(after) - Mib(before));
        bench::CountTarget(peak - before < (std::size_t(16) << 20), 8);
    }
    {
        const std::size_t before = Heap();
        std::size_t peak = before;
        std::vector<std::unique_ptr<LargeFramePeer>> peers;
        for (int i = 0; i < 6; ++i)
            peers.push_back(std::make_unique<LargeFramePeer>("127.0.3." + std::to_string(10 + i)));
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < end) {
            peak = std::max(peak, Heap());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::size_t sent = 0;
        for (auto &p : peers)
            sent += p->Sent();
        peers.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::size_t after = Heap();
        std::printf("  6 peers posing as cubes: %.1f MiB taken, heap +%.1f MiB at the peak, %+.1f MiB after they "
                    "closed\n",
                    Mib(sent), Mib(peak - before), Mib(after) - Mib(before));
        bench::CountTarget(peak - before < (std::size_t(16) << 20), 6);
    }

    std::printf("silent connections:\n");
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::size_t before = Heap();
        std::vector<int> fds;
        for (int i = 0; i < 1000; ++i) {
            const int fd = ConnectFrom("127.0.4." + std::to_string(10 + i % 40), 5800);
            if (fd >= 0)
                fds.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::size_t held = Heap() - before;
        std::printf("  %zu silent connections: %.1f KiB of heap each\n", fds.size(),
                    static_cast<double>(held) / 1024.0 / static_cast<double>(fds.empty() ? 1 : fds.size()));
        bench::CountTarget(held / (fds.empty() ? 1 : fds.size()) < 16 * 1024, fds.size());
        for (int fd : fds)
            ::close(fd);
    }

    std::printf("heartbeat bytes on the cube port:\n");
    {
        // The peers' 5001/6001 take the service's connections and say nothing.
        std::vector<int> listeners;
        for (int i = 0; i < 8; ++i)
            for (int port : {5001, 6001}) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                int on = 1;
                ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
                sockaddr_in at{};
                at.sin_family = AF_INET;
                at.sin_port = htons(static_cast<std::uint16_t>(port));
                ::inet_pton(AF_INET, ("127.0.5." + std::to_string(10 + i)).c_str(), &at.sin_addr);
                ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at);
                ::listen(fd, 8);
                listeners.push_back(fd);
            }
        kandorsim::ClientHarness client;
        const bool clientOk = client.ConnectCommand() && client.OpenGate(secret);
        std::atomic<bool> done{false};
        std::vector<double> answers;
        std::thread asker([&] {
            while (!done && clientOk) {
                Bytes a;
                const auto start = Clock::now();
                if (client.Call(0, 0, 9, {}, a, 5000))
                    answers.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        std::vector<std::thread> peers;
        std::atomic<std::size_t> echoed{0};
        for (int i = 0; i < 8; ++i)
            peers.emplace_back([&, i] {
                const int fd = ConnectFrom("127.0.5." + std::to_string(10 + i), 6002);
                if (fd < 0)
                    return;
                const Bytes block(64 * 1024, 'A');
                std::size_t sent = 0, got = 0;
                char buf[65536];
                while (got < (std::size_t(4) << 20)) {
                    pollfd p{fd, static_cast<short>(POLLIN | (sent < (std::size_t(4) << 20) ? POLLOUT : 0)), 0};
                    if (::poll(&p, 1, 2000) <= 0)
                        break;
                    if (p.revents & POLLIN) {
                        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                        if (n <= 0)
                            break;
                        got += static_cast<std::size_t>(n);
                    }
                    if ((p.revents & POLLOUT) && sent < (std::size_t(4) << 20)) {
                        const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                        if (n > 0)
                            sent += static_cast<std::size_t>(n);
                    }
                }
                echoed += got;
                ::close(fd);
            });
        for (auto &t : peers)
            t.join();
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = CpuSeconds() - cpu0;
        done = true;
        asker.join();
        const double worst = answers.empty() ? 0 : *std::max_element(answers.begin(), answers.end());
        std::printf("  32 MiB from 8 peers: %.1f MiB echoed in %.2f s, %.2f s of processor time (peers included), "
                    "a client's longest answer meanwhile %.1f ms (%zu answers)\n",
                    Mib(echoed.load()), wall, cpu, worst, answers.size());
        bench::CountTarget(worst < 250, answers.size());
        for (int fd : listeners)
            ::close(fd);
    }

    std::printf("cube-port flood:\n");
    {
        const auto t0 = Clock::now();
        std::atomic<int> made{0};
        std::vector<std::thread> peers;
        for (int t = 0; t < 6; ++t)
            peers.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i)
                    for (int a = t; a < 60; a += 6) {
                        const int fd = ConnectFrom("127.0.6." + std::to_string(10 + a), 6002);
                        if (fd < 0)
                            continue;
                        ++made;
                        if (i % 2) {
                            linger l{1, 0};
                            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                        }
                        ::close(fd);
                    }
            });
        for (auto &t : peers)
            t.join();
        kandorsim::ClientHarness c;
        const bool alive = c.ConnectCommand() && c.OpenGate(secret);
        std::printf("  %d connections from 60 addresses closed at once in %.2f s; the service %s\n", made.load(),
                    std::chrono::duration<double>(Clock::now() - t0).count(), alive ? "still answers" : "DID NOT ANSWER");
        bench::CountTarget(alive, static_cast<std::uint64_t>(made.load()));
    }
    if (!service.Stop())
        std::printf("  the service's stop gave up on network threads still inside a callback\n");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return bench::Summary(0);
}

} // namespace

int main()
{
    if (std::getenv("KANDOR_FLOOD_BENCH_IN_NETNS"))
        return RunInside();
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0) {
        std::printf("kandor flood: skipped (no network namespace can be made here)\n");
        return bench::Summary(0);
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd = "KANDOR_FLOOD_BENCH_IN_NETNS=1 unshare -rn '" + self + "'";
    const int rc = std::system(cmd.c_str());
    return rc == 0 ? 0 : 1;
}
