// Request round trip of the master against its floors.
//
// 1, 8 and 64 clients, each on its own connection and thread, send the
// version query (0x1001) and wait for its answer before sending the next
// (closed loop), for BENCH_SECONDS (default 3) after a short warm-up. Served
// in one run by four servers: the framed echo server on epoll alone of
// EpollEchoServer.h (the physical floor), the bare framed echo server of
// BareEchoServer.h (Boost.Asio alone, the library floor), the framed echo
// server on the project's network layer (EchoServer.h) and the real
// QSV_Service (console mode, temporary copy of the runtime folder, free
// loopback ports). Prints requests/s and p50/p99 latency of each and each
// one's ratios to both floors. The clients are the master tests' blocking loopback client:
// the same for every server, so the ratios are the servers'.
#include "BenchTargets.h"
#include "BareEchoServer.h"
#include "EchoServer.h"
#include "EpollEchoServer.h"
#include "service_process.h"
#include "wire_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kReplyMs = 10000;

struct Result {
    double perSecond = 0;
    double p50us = 0;
    double p99us = 0;
    long errors = 0;
};

std::u16string U16(const char *s)
{
    std::u16string out;
    while (*s)
        out += char16_t(*s++);
    return out;
}

double Percentile(std::vector<double> &v, double q)
{
    if (v.empty())
        return 0;
    const std::size_t k = std::min(v.size() - 1, std::size_t(q * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return v[k];
}

Result Run(int port, int clients, double seconds)
{
    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};
    std::atomic<long> errors{0};
    std::vector<std::vector<double>> latencies{std::size_t(clients)};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            qsvtest::WireClient client;
            if (!client.Connect(port)) {
                ++errors;
                return;
            }
            auto &mine = latencies[std::size_t(c)];
            mine.reserve(1 << 16);
            for (std::uint32_t id = 1; !stop.load(std::memory_order_relaxed); ++id) {
                const auto t0 = Clock::now();
                std::string packet = qsvtest::WireClient::Encode(id, 0x1001, U16("<request version=\"1\"/>"));
                if (!client.SendRaw(packet)) {
                    ++errors;
                    return;
                }
                std::optional<qsvtest::Packet> reply;
                do
                    reply = client.Read(kReplyMs);
                while (reply && reply->words[2] == 1); // a keep-alive is not the answer
                if (!reply || reply->words[1] != id) {
                    ++errors;
                    return;
                }
                if (measuring.load(std::memory_order_relaxed))
                    mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // connect and warm up
    measuring = true;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (auto &t : threads)
        t.join();

    std::vector<double> all;
    for (auto &v : latencies)
        all.insert(all.end(), v.begin(), v.end());
    Result r;
    r.perSecond = double(all.size()) / elapsed;
    r.p50us = Percentile(all, 0.50);
    r.p99us = Percentile(all, 0.99);
    r.errors = errors;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 3;
    if (const char *s = std::getenv("BENCH_SECONDS"))
        seconds = std::max(0.5, std::atof(s));
    std::vector<int> counts = {1, 8, 64};
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i)
            counts.push_back(std::max(1, std::atoi(argv[i])));
    }

    bench::EpollEchoServer epoll;
    if (!epoll.Start()) {
        std::fprintf(stderr, "the epoll echo server did not start\n");
        return 1;
    }
    bench::BareEchoServer bare;
    if (!bare.Start()) {
        std::fprintf(stderr, "the bare echo server did not start\n");
        return 1;
    }
    bench::EchoServer echo;
    if (!echo.Start()) {
        std::fprintf(stderr, "the echo server did not start\n");
        return 1;
    }
    qsvtest::TempDir dir;
    qsvtest::ServiceProcess::PrepareRuntime(dir);
    const int port = qsvtest::FreePortPair();
    qsvtest::ServiceProcess::WriteConfig(dir, port, "");
    qsvtest::ServiceProcess master(dir);
    if (!master.Start() || !master.WaitForOutput("Press q or Q to exit.", 30000)) {
        std::fprintf(stderr, "the master did not start:\n%s\n", master.Output().c_str());
        return 1;
    }

    std::printf("Request round trip, version query 0x1001, closed loop, %.1f s per row, %u hardware threads\n", seconds,
                std::thread::hardware_concurrency());
    std::printf("epoll: echo on epoll alone (the physical floor); bare: Boost.Asio echo (the library floor);\n"
                "layer: echo on QSV_NetworkHelper; master: QSV_Service.\n");
    std::printf("x: the server's figure / the floor's (req/s below 1 and latency above 1 mean slower).\n\n");
    std::printf("%7s | %-6s | %10s %9s %9s | %-23s | %-23s\n", "clients", "server", "req/s", "p50 us", "p99 us",
                "against bare (Asio)", "against epoll");
    std::printf("%7s | %-6s | %10s %9s %9s | %7s %7s %7s | %7s %7s %7s\n", "", "", "", "", "", "req/s x", "p50 x",
                "p99 x", "req/s x", "p50 x", "p99 x");
    std::printf("%s\n", std::string(108, '-').c_str());
    bool failed = false;
    struct Server {
        const char *name;
        int port;
    };
    const Server servers[] = {{"epoll", epoll.Port()}, {"bare", bare.Port()}, {"layer", echo.Port()}, {"master", port}};
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    for (int n : counts) {
        Result results[4];
        for (int i = 0; i < 4; ++i)
            results[i] = Run(servers[i].port, n, seconds);
        const Result &physical = results[0], &library = results[1];
        for (int i = 0; i < 4; ++i) {
            const Result &r = results[i];
            std::printf("%7d | %-6s | %10.0f %9.1f %9.1f | %7.2f %7.2f %7.2f | %7.2f %7.2f %7.2f\n", n,
                        servers[i].name, r.perSecond, r.p50us, r.p99us, ratio(r.perSecond, library.perSecond),
                        ratio(r.p50us, library.p50us), ratio(r.p99us, library.p99us),
                        ratio(r.perSecond, physical.perSecond), ratio(r.p50us, physical.p50us),
                        ratio(r.p99us, physical.p99us));
            if (r.errors) {
                std::printf("        errors on %s: %ld (a client lost its connection or an answer)\n",
                            servers[i].name, r.errors);
                failed = true;
            }
        }
        // The master against the physical floor: at least half its rate, at
        // most twice its median.
        const Result &m = results[3];
        bench::CheckAtLeast(std::to_string(n) + " clients, master req/s / epoll", ratio(m.perSecond, physical.perSecond),
                            0.5);
        bench::CheckAtMost(std::to_string(n) + " clients, master p50 / epoll", ratio(m.p50us, physical.p50us), 2);
        std::fflush(stdout);
    }
    master.Type("q");
    if (master.WaitExit(10000) != 0)
        std::printf("note: the master did not stop cleanly on q\n");
    echo.Stop();
    bare.Stop();
    epoll.Stop();
    return bench::Summary(failed ? 1 : 0);
}
