// The network service against its floors, in a network namespace of its own
// (the service's ports are fixed): it runs itself again under "unshare -rn"
// and prints one skip line where no namespace can be made.
//
// Relay: 1, 8 and 64 clients, each relaying command 12 to its own simulated
// cube in a closed loop, against a bare relay: a forwarder of this file on
// epoll alone (as many loops as the service has network threads; no
// credential, no table, no timer), doing nothing but pass each request to
// its cube and the answer back, with the same clients, the same kind of
// cubes and the same hops.
// The direct floor (the same clients exchanging the cube frames with the
// cubes straight, one hop less each way) is printed beside them as
// information.
// Fan-out: one cube alarm to 100 subscribers, time to the last, against the
// same frame written to 100 connections by a bare Boost.Asio server.
// All setups stay up side by side, and each row is BENCH_PAIRS rounds
// (default 5, at least 5) of the sides in turn (the order turned every
// round), so that they see the same machine; a ratio held to its target is
// the median of the rounds' ratios, printed with the lowest and highest
// round. BENCH_SECONDS: seconds of each relay run (1, after a warm-up not
// measured); BENCH_FANOUTS: alarms of each fan-out run (200);
// BENCH_KANDOR_CLIENTS: the client counts of the relay rows ("1,8,64").
#include "BenchTargets.h"
#include <QSV_CommonHelper/ServiceAuth.h>
#include <ClientHarness.h>
#include <CubeSimulator.h>

#include <Kandor/KandorLog.h>
#include <Kandor/KandorService.h>

#include <QSV_NetworkHelper/VIoLoops.h>

#include <boost/asio.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kandorsim::Bytes;
namespace asio = boost::asio;

double Quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

double EnvNumber(const char *name, double fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return "load average " + a + " " + b + " " + c;
}

struct Row {
    double perSecond = 0, p50 = 0, p99 = 0;
};

// Runs `clients` closed loops of `call` for `seconds`; microseconds per call.
template <typename Call> Row Loop(int clients, double seconds, Call call)
{
    std::vector<std::vector<double>> lat(clients);
    std::atomic<bool> stop{false};
    std::atomic<long> failures{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            while (!stop.load()) {
                const auto t0 = Clock::now();
                if (!call(i)) {
                    ++failures;
                    break;
                }
                lat[i].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto &t : threads)
        t.join();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto &l : lat)
        all.insert(all.end(), l.begin(), l.end());
    if (failures)
        std::printf("  (%ld calls failed)\n", failures.load());
    return {static_cast<double>(all.size()) / took, Quantile(all, 0.5), Quantile(all, 0.99)};
}

// The floor of the fan-out: the frame written to every connection.
class BareFanOut {
public:
    explicit BareFanOut(int connections) : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0})
    {
        for (int i = 0; i < connections; ++i)
            pending_.emplace_back(io_);
        thread_ = std::thread([this] {
            auto guard = asio::make_work_guard(io_);
            io_.run();
        });
    }
    ~BareFanOut()
    {
        io_.stop();
        thread_.join();
    }
    int Port() const { return acceptor_.local_endpoint().port(); }
    void AcceptAll()
    {
        for (auto &s : pending_)
            acceptor_.accept(s);
    }
    void Broadcast(const Bytes &packet)
    {
        auto shared = std::make_shared<Bytes>(packet);
        asio::post(io_, [this, shared] {
            for (auto &s : pending_)
                asio::async_write(s, asio::buffer(*shared),
                                  [shared](const boost::system::error_code &, std::size_t) {});
        });
    }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::vector<asio::ip::tcp::socket> pending_;
    std::thread thread_;
};

// The bare relay: client packets (a big-endian length, then system id,
// cube id, command and, for command 12, a time-out, a length and the cube
// frame) in, each cube frame to the cube the packet names with a sequence
// that names the client's connection; the cube's answer frame back to that
// connection as the service answers a command 12 (status 0, the frame's
// length, the frame). As many epoll loops as the service has network
// threads (2 x processors + 2), the connections dealt out over them in turn,
// each read by its own loop; the loop that read a request or an
// answer writes it to the other connection at once, from its own thread (a
// short write keeps the rest for the owner's EPOLLOUT). No credential, no
// table, no timer, no copy but the frame's.
class BareRelay {
public:
    ~BareRelay() { Stop(); }

    bool Start(const std::vector<std::string> &cubeIps)
    {
        // As many loops as the service has network threads: the processors
        // this process may run on (the bench is pinned), as the service
        // counts them, not all the machine's.
        const int loops = 2 * std::max(1, UsableProcessorCount()) + 2;
        for (int i = 0; i < loops; ++i) {
            auto loop = std::make_unique<Loop>();
            loop->epoll = ::epoll_create1(EPOLL_CLOEXEC);
            loop->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (loop->epoll < 0 || loop->wake < 0)
                return false;
            Watch(*loop, loop->wake, nullptr, EPOLLIN);
            loops_.push_back(std::move(loop));
        }
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listen_, 256) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return false;
        port_ = ntohs(a.sin_port);
        for (const std::string &ip : cubeIps) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in c{};
            c.sin_family = AF_INET;
            c.sin_port = htons(5001);
            ::inet_pton(AF_INET, ip.c_str(), &c.sin_addr);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&c), sizeof c) != 0) {
                if (fd >= 0)
                    ::close(fd);
                return false;
            }
            cubes_.push_back(Open(fd, true));
        }
        for (auto &loop : loops_)
            loop->thread = std::thread([this, l = loop.get()] { Run(*l); });
        acceptor_ = std::thread([this] { Accept(); });
        return true;
    }
    void Stop()
    {
        stop_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        for (auto &loop : loops_) {
            const std::uint64_t one = 1;
            if (loop->thread.joinable() && ::write(loop->wake, &one, sizeof one) == sizeof one)
                loop->thread.join();
        }
        for (auto &c : conns_)
            ::close(c->fd);
        conns_.clear();
        for (auto &loop : loops_) {
            ::close(loop->epoll);
            ::close(loop->wake);
        }
        loops_.clear();
        if (listen_ >= 0)
            ::close(listen_);
        listen_ = -1;
    }
    // The clients' port; the acceptor takes connections until Stop.
    std::uint16_t Port() const { return port_; }

private:
    struct Loop {
        int epoll = -1, wake = -1;
        std::thread thread;
    };
    struct Conn {
        int fd = -1;
        bool cube = false;
        Loop *loop = nullptr;
        std::mutex writeMu; // writes come from any loop
        Bytes pending;      // bytes a short write left, for EPOLLOUT
        Bytes in;           // read by the owner loop only
        Bytes scratch;
    };

    static void Watch(Loop &loop, int fd, Conn *c, std::uint32_t events)
    {
        epoll_event e{};
        e.events = events;
        e.data.ptr = c;
        ::epoll_ctl(loop.epoll, EPOLL_CTL_ADD, fd, &e);
    }
    Conn *Open(int fd, bool cube)
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->cube = cube;
        Conn *raw = c.get();
        {
            std::lock_guard lk(connsMu_);
            c->loop = loops_[conns_.size() % loops_.size()].get();
            conns_.push_back(std::move(c));
            if (!cube) {
                if (clients_.size() <= static_cast<std::size_t>(fd))
                    clients_.resize(static_cast<std::size_t>(fd) + 1);
                clients_[static_cast<std::size_t>(fd)] = raw;
            }
        }
        Watch(*raw->loop, fd, raw, EPOLLIN);
        return raw;
    }
    void Accept()
    {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            for (int s; (s = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                Open(s, false);
        }
    }
    // Writes bytes to a connection at once; what the socket does not take
    // waits for its loop's EPOLLOUT.
    static void Write(Conn &to, const std::uint8_t *bytes, std::size_t n)
    {
        std::lock_guard lk(to.writeMu);
        if (to.pending.empty()) {
            while (n > 0) {
                const ssize_t w = ::send(to.fd, bytes, n, MSG_NOSIGNAL);
                if (w > 0) {
                    bytes += w;
                    n -= static_cast<std::size_t>(w);
                } else if (!(w < 0 && errno == EINTR)) {
                    break;
                }
            }
            if (n == 0)
                return;
            epoll_event e{};
            e.events = EPOLLIN | EPOLLOUT;
            e.data.ptr = &to;
            ::epoll_ctl(to.loop->epoll, EPOLL_CTL_MOD, to.fd, &e);
        }
        to.pending.insert(to.pending.end(), bytes, bytes + n);
    }
    static void Flush(Conn &c)
    {
        std::lock_guard lk(c.writeMu);
        std::size_t at = 0;
        while (at < c.pending.size()) {
            const ssize_t w = ::send(c.fd, c.pending.data() + at, c.pending.size() - at, MSG_NOSIGNAL);
            if (w > 0)
                at += static_cast<std::size_t>(w);
            else if (!(w < 0 && errno == EINTR))
                break;
        }
        c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(at));
        if (c.pending.empty()) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.ptr = &c;
            ::epoll_ctl(c.loop->epoll, EPOLL_CTL_MOD, c.fd, &e);
        }
    }
    static std::uint32_t Be32(const std::uint8_t *p)
    {
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    }
    static std::uint32_t Le32(const std::uint8_t *p)
    {
        return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    }
    Conn *Client(std::uint32_t fd)
    {
        std::lock_guard lk(connsMu_);
        return fd < clients_.size() ? clients_[fd] : nullptr;
    }
    // Relays the whole packets of a client's `in`; false on a bad one.
    bool FromClient(Conn &c)
    {
        std::size_t at = 0;
        while (c.in.size() - at >= 4) {
            const std::size_t length = Be32(&c.in[at]);
            if (c.in.size() - at - 4 < length)
                break;
            const std::uint8_t *body = &c.in[at + 4];
            at += 4 + length;
            // system id 4, cube id 2, command 4, time-out 4, frame length 4
            if (length < 18)
                return false;
            const std::size_t cube = (std::size_t(body[4]) << 8 | body[5]) - 1;
            const std::size_t frame = Be32(body + 14);
            if (cube >= cubes_.size() || frame + 18 > length)
                return false;
            const auto sequence = static_cast<std::uint32_t>(c.fd); // names the client's connection
            c.scratch.assign({std::uint8_t(sequence), std::uint8_t(sequence >> 8), std::uint8_t(sequence >> 16),
                              std::uint8_t(sequence >> 24)});
            c.scratch.insert(c.scratch.end(), body + 18, body + 18 + frame);
            Write(*cubes_[cube], c.scratch.data(), c.scratch.size());
        }
        c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    }
    // Answers the clients of a cube's whole frames.
    void FromCube(Conn &c)
    {
        std::size_t at = 0;
        while (c.in.size() - at >= 10) {
            const std::size_t length = Le32(&c.in[at + 6]);
            if (c.in.size() - at - 10 < length)
                break;
            Conn *client = Client(Le32(&c.in[at]));
            const std::uint8_t *frame = &c.in[at + 4];
            const std::size_t frameBytes = 6 + length;
            at += 10 + length;
            if (!client)
                continue;
            c.scratch.clear();
            kandorsim::PutBe32(c.scratch, static_cast<std::uint32_t>(8 + frameBytes));
            kandorsim::PutBe32(c.scratch, 0);
            kandorsim::PutBe32(c.scratch, static_cast<std::uint32_t>(frameBytes));
            c.scratch.insert(c.scratch.end(), frame, frame + frameBytes);
            Write(*client, c.scratch.data(), c.scratch.size());
        }
        c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void Run(Loop &loop)
    {
        epoll_event events[64];
        std::uint8_t buffer[65536];
        for (;;) {
            const int n = ::epoll_wait(loop.epoll, events, 64, -1);
            for (int i = 0; i < n; ++i) {
                auto *c = static_cast<Conn *>(events[i].data.ptr);
                if (!c)
                    return; // the wake-up of Stop
                if (events[i].events & EPOLLOUT)
                    Flush(*c);
                if (!(events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                    continue;
                const ssize_t got = ::recv(c->fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    if (got == 0 || (errno != EAGAIN && errno != EINTR))
                        ::epoll_ctl(loop.epoll, EPOLL_CTL_DEL, c->fd, nullptr); // closed at Stop
                    continue;
                }
                c->in.insert(c->in.end(), buffer, buffer + got);
                if (c->cube)
                    FromCube(*c);
                else if (!FromClient(*c))
                    ::epoll_ctl(loop.epoll, EPOLL_CTL_DEL, c->fd, nullptr);
            }
        }
    }

    std::vector<std::unique_ptr<Loop>> loops_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex connsMu_;
    std::vector<std::unique_ptr<Conn>> conns_;
    std::vector<Conn *> cubes_;
    std::vector<Conn *> clients_; // by descriptor
};

Bytes Framed(const Bytes &body)
{
    Bytes p;
    kandorsim::PutBe32(p, static_cast<std::uint32_t>(body.size()));
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

// The rows of one relay or fan-out side over the rounds.
struct Rounds {
    std::vector<double> perSecond, p50, p99;
    void Add(const Row &r)
    {
        perSecond.push_back(r.perSecond);
        p50.push_back(r.p50);
        p99.push_back(r.p99);
    }
};

std::vector<double> Ratios(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        out.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return out;
}

void PrintRow(const char *what, const Rounds &r, bool rate)
{
    const bench::Spread p50 = bench::SpreadOf(r.p50), p99 = bench::SpreadOf(r.p99);
    if (rate) {
        const bench::Spread ps = bench::SpreadOf(r.perSecond);
        std::printf("  %-28s %12.0f %10.1f %10.1f   (requests/s %.0f-%.0f, p50 %.1f-%.1f)\n", what, ps.median,
                    p50.median, p99.median, ps.low, ps.high, p50.low, p50.high);
    } else {
        std::printf("  %-28s %10.1f %10.1f   (p99 %.1f-%.1f)\n", what, p50.median, p99.median, p99.low, p99.high);
    }
}

int RunInside()
{
    if (std::system("ip link set lo up") != 0) {
        std::printf("kandor: skipped (loopback of the namespace cannot be raised)\n");
        return 0;
    }
    const double seconds = EnvNumber("BENCH_SECONDS", 1);
    const int fanouts = std::max(1, static_cast<int>(EnvNumber("BENCH_FANOUTS", 200)));
    const int rounds = std::max(5, static_cast<int>(EnvNumber("BENCH_PAIRS", 5)));
    std::vector<int> counts;
    {
        const char *v = std::getenv("BENCH_KANDOR_CLIENTS");
        std::stringstream list(v && *v ? v : "1,8,64");
        for (std::string item; std::getline(list, item, ',');)
            if (const int n = std::atoi(item.c_str()); n > 0 && n <= 200)
                counts.push_back(n);
        if (counts.empty())
            counts = {1, 8, 64};
    }
    const int cubeCount = *std::max_element(counts.begin(), counts.end());
    constexpr int kSubscribers = 100;
    const auto folder = std::filesystem::temp_directory_path() / ("kandor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "config.ini") << "[SEGMENT]\nNum=-1\n";
    kandor::SetLogFolder(folder);
    const Bytes request = kandorsim::FrameBody(0x7001, Bytes(16, 0x5A));
    const Bytes answerData(32, 0xA5);
    const auto cubeIp = [](int net, int i) {
        return "127.0." + std::to_string(net + (2 + i) / 250) + "." + std::to_string((2 + i) % 250);
    };

    // Direct floor and bare relay: simulated cubes of their own (no service).
    std::vector<std::unique_ptr<kandorsim::CubeSimulator>> floorCubes;
    std::vector<vasync::BlockingTcpSocket> links(cubeCount);
    std::vector<std::string> bareIps;
    for (int i = 0; i < 2 * cubeCount; ++i) {
        kandorsim::CubeConfig c;
        c.ip = i < cubeCount ? cubeIp(10, i) : cubeIp(20, i - cubeCount);
        c.connectToService = false;
        floorCubes.push_back(std::make_unique<kandorsim::CubeSimulator>(c));
        floorCubes.back()->SetDefaultAnswer({0x7002, answerData, 0, false});
        if (!floorCubes.back()->Start() || (i < cubeCount && !links[i].Connect(c.ip, 5001, 3000))) {
            std::printf("kandor: the floor's cubes could not start\n");
            return 1;
        }
        if (i >= cubeCount)
            bareIps.push_back(c.ip);
    }
    BareRelay bareRelay;
    if (!bareRelay.Start(bareIps)) {
        std::printf("kandor: the bare relay could not start\n");
        return 1;
    }
    std::vector<std::uint32_t> seq(cubeCount, 1);
    const auto floorCall = [&](int i) {
        Bytes frame{std::uint8_t(seq[i]), std::uint8_t(seq[i] >> 8), std::uint8_t(seq[i] >> 16),
                    std::uint8_t(seq[i] >> 24)};
        ++seq[i];
        frame.insert(frame.end(), request.begin(), request.end());
        if (!links[i].SendAll(frame.data(), frame.size()))
            return false;
        std::uint8_t header[10];
        bool failed = false;
        if (links[i].ReceiveExact(header, 10, 5000, failed) != 10)
            return false;
        const std::uint32_t len =
            header[6] | (header[7] << 8) | (header[8] << 16) | (std::uint32_t(header[9]) << 24);
        Bytes data(len);
        return len == 0 || links[i].ReceiveExact(data.data(), len, 5000, failed) == len;
    };

    kandor::KandorService service;
    kandor::ServiceOptions options;
    options.folder = folder;
    options.requestStop = [] {};
    if (!service.Start(options)) {
        std::printf("kandor: the service did not start\n");
        return 1;
    }
    std::vector<std::unique_ptr<kandorsim::CubeSimulator>> cubes;
    for (int i = 0; i < cubeCount; ++i) {
        kandorsim::CubeConfig c;
        c.ip = cubeIp(0, i);
        c.systemId = 1;
        c.cubeId = static_cast<std::uint32_t>(i + 1);
        cubes.push_back(std::make_unique<kandorsim::CubeSimulator>(c));
        cubes.back()->SetDefaultAnswer({0x7002, answerData, 0, false});
        cubes.back()->Start();
    }
    const std::string secret = serviceauth::ReadServiceSecret(folder.wstring() + L"/");
    std::vector<kandorsim::ClientHarness> clients(cubeCount), bareClients(cubeCount);
    for (int i = 0; i < cubeCount; ++i)
        if (!clients[i].ConnectCommand() || !clients[i].OpenGate(secret) ||
            !bareClients[i].ConnectCommand("127.0.0.1", bareRelay.Port())) {
            std::printf("kandor: a client could not connect\n");
            return 1;
        }
    for (int waited = 0; waited < 30000; waited += 50) {
        Bytes a;
        if (clients[0].Call(0, 0, 9, {}, a) && a.size() >= 8 &&
            kandorsim::GetBe32(a, 4) == static_cast<std::uint32_t>(cubeCount))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Bytes payload;
    kandorsim::PutBe32(payload, 3000);
    kandorsim::PutBe32(payload, static_cast<std::uint32_t>(request.size()));
    payload.insert(payload.end(), request.begin(), request.end());
    const auto relayCall = [&](int i) {
        Bytes a;
        return clients[i].Call(1, static_cast<std::uint16_t>(i + 1), 12, payload, a) && a.size() >= 4 &&
               kandorsim::GetBe32(a, 0) == 0;
    };
    const auto bareCall = [&](int i) {
        Bytes a;
        return bareClients[i].Call(1, static_cast<std::uint16_t>(i + 1), 12, payload, a) && a.size() >= 4 &&
               kandorsim::GetBe32(a, 0) == 0;
    };

    // Relay rows: the three sides in turn, after a warm-up of each.
    const std::string of = " (median of " + std::to_string(rounds) + " rounds)";
    for (const int n : counts) {
        const std::string loadBefore = Load();
        Loop(n, std::min(seconds, 0.3), floorCall);
        Loop(n, std::min(seconds, 0.3), bareCall);
        Loop(n, std::min(seconds, 0.3), relayCall);
        Rounds relay, bare, floor;
        for (int round = 0; round < rounds; ++round)
            for (int k = 0; k < 3; ++k)
                switch ((round + k) % 3) {
                case 0: floor.Add(Loop(n, seconds, floorCall)); break;
                case 1: bare.Add(Loop(n, seconds, bareCall)); break;
                default: relay.Add(Loop(n, seconds, relayCall)); break;
                }
        std::printf("kandor relay (command 12, %d client%s, one cube each; %d rounds of %.1f s per row, medians; %s)\n",
                    n, n == 1 ? "" : "s", rounds, seconds, loadBefore.c_str());
        std::printf("  %-30s %12s %10s %10s\n", "", "requests/s", "p50 us", "p99 us");
        PrintRow("service (client-service-cube)", relay, true);
        PrintRow("bare relay (epoll)", bare, true);
        PrintRow("direct (client-cube)", floor, true);
        const bench::Spread p50Ratio = bench::SpreadOf(Ratios(relay.p50, bare.p50));
        const bench::Spread rateRatio = bench::SpreadOf(Ratios(relay.perSecond, bare.perSecond));
        std::printf("  per round: p50 / bare relay %s; requests/s / bare relay %s\n",
                    bench::SpreadText(p50Ratio).c_str(), bench::SpreadText(rateRatio).c_str());
        std::printf("  information, per round: bare relay / direct p50 %s, requests/s %s; service / direct p50 %s, "
                    "requests/s %s\n",
                    bench::SpreadText(bench::SpreadOf(Ratios(bare.p50, floor.p50))).c_str(),
                    bench::SpreadText(bench::SpreadOf(Ratios(bare.perSecond, floor.perSecond))).c_str(),
                    bench::SpreadText(bench::SpreadOf(Ratios(relay.p50, floor.p50))).c_str(),
                    bench::SpreadText(bench::SpreadOf(Ratios(relay.perSecond, floor.perSecond))).c_str());
        const std::string who = std::to_string(n) + (n == 1 ? " client" : " clients");
        // 64 clients and more: the relay's own work per request is what the
        // processors share out, and the targets say how close it stays
        // with the locks, records and time-outs a relay of the service
        // takes beside the bare relay's forwarding.
        const bool many = n >= 64;
        bench::CheckAtMost(who + ", relay p50 / bare relay" + of, p50Ratio.median, many ? 1.25 : 1.5);
        bench::CheckAtLeast(who + ", relay requests/s / bare relay" + of, rateRatio.median, many ? 0.8 : 0.67);
        std::printf("\n");
    }
    for (auto &l : links)
        l.ShutdownClose();
    bareRelay.Stop();

    // Fan-out: one alarm of cube 1 to 100 subscribers of every system.
    std::vector<kandorsim::ClientHarness> subscribers(kSubscribers);
    for (auto &s : subscribers)
        if (!s.ConnectMessage() || !s.OpenMessageGate(secret) ||
            !s.Register(-1)) {
            std::printf("kandor: a subscriber could not register\n");
            return 1;
        }
    for (auto &s : subscribers) { // the online notices of the cubes
        Bytes m;
        s.ReadMessage(m, 5000);
    }
    const Bytes alarmData(24, 0x33);
    BareFanOut bare(kSubscribers);
    std::vector<vasync::BlockingTcpSocket> socks(kSubscribers);
    {
        std::thread accept([&] { bare.AcceptAll(); });
        for (auto &s : socks)
            s.Connect("127.0.0.1", static_cast<std::uint16_t>(bare.Port()), 3000);
        accept.join();
    }
    Bytes message{0x01, 0x40, 1, 0, 0, 0, 1, 0};
    message.insert(message.end(), alarmData.begin(), alarmData.end());
    const Bytes packet = Framed(message);
    // One run of `fanouts` alarms; false when one did not arrive.
    const auto serviceRun = [&](std::vector<double> &us) {
        for (int n = 0; n < fanouts; ++n) {
            const auto t0 = Clock::now();
            cubes[0]->PushAlarm(0x4001, alarmData);
            for (auto &s : subscribers) {
                Bytes m;
                if (!s.ReadMessage(m, 5000))
                    return false;
            }
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        return true;
    };
    const auto bareRun = [&](std::vector<double> &us) {
        for (int n = 0; n < fanouts; ++n) {
            const auto t0 = Clock::now();
            bare.Broadcast(packet);
            for (auto &s : socks) {
                Bytes m(packet.size());
                bool failed = false;
                if (s.ReceiveExact(m.data(), m.size(), 5000, failed) != m.size())
                    return false;
            }
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        return true;
    };
    Rounds fanService, fanFloor;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> a, b;
        const bool ok = round % 2 == 0 ? bareRun(b) && serviceRun(a) : serviceRun(a) && bareRun(b);
        if (!ok) {
            std::printf("kandor: an alarm did not arrive\n");
            return 1;
        }
        fanService.Add({0, Quantile(a, 0.5), Quantile(a, 0.99)});
        fanFloor.Add({0, Quantile(b, 0.5), Quantile(b, 0.99)});
    }
    std::printf("kandor alarm fan-out (one cube alarm to %d subscribers; %d rounds of %d alarms per row, medians; "
                "time to the last)\n",
                kSubscribers, rounds, fanouts);
    std::printf("  %-28s %10s %10s\n", "", "p50 us", "p99 us");
    PrintRow("service (cube-service-100)", fanService, false);
    PrintRow("floor (bare Asio to 100)", fanFloor, false);
    const bench::Spread fanRatio = bench::SpreadOf(Ratios(fanService.p99, fanFloor.p99));
    std::printf("  per round: p99 / floor %s\n", bench::SpreadText(fanRatio).c_str());
    bench::CheckAtMost("fan-out p99 / floor" + of, fanRatio.median, 3);

    for (auto &c : cubes)
        c->Stop();
    for (auto &c : floorCubes)
        c->Stop();
    if (!service.Stop())
        std::printf("  the service's stop gave up on network threads still inside a callback\n");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return bench::Summary(0);
}

} // namespace

int main()
{
    if (std::getenv("KANDOR_BENCH_IN_NETNS"))
        return RunInside();
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0) {
        std::printf("kandor: skipped (no network namespace can be made here)\n");
        return bench::Summary(0);
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd = "KANDOR_BENCH_IN_NETNS=1 unshare -rn '" + self + "'";
    const int rc = std::system(cmd.c_str());
    return rc == 0 ? 0 : 1;
}
