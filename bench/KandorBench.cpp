// The network service against its floors, in a network namespace of its own
// (the service's ports are fixed): it runs itself again under "unshare -rn"
// and prints one skip line where no namespace can be made.
//
// Relay: 8 clients each relaying command 12 to its own simulated cube in a
// closed loop, against the same clients exchanging the same cube frames with
// the same kind of simulated cube directly (the floor: one hop less each way).
// Fan-out: one cube alarm to 100 subscribers, time to the last, against the
// same frame written to 100 connections by a bare Boost.Asio server.
// Both setups stay up side by side, and each row is BENCH_PAIRS rounds
// (default 5, at least 5) of the floor and the service in turn (the order
// swapped every round), so that both see the same machine; a ratio held to
// its target is the median of the rounds' ratios, printed with the lowest
// and highest round. BENCH_SECONDS: seconds of each relay run (1, after a
// warm-up not measured); BENCH_FANOUTS: alarms of each fan-out run (200).
#include "BenchTargets.h"
#include <QSV_CommonHelper/ServiceAuth.h>
#include <ClientHarness.h>
#include <CubeSimulator.h>

#include <Kandor/KandorLog.h>
#include <Kandor/KandorService.h>

#include <boost/asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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
    constexpr int kClients = 8, kSubscribers = 100;
    const auto folder = std::filesystem::temp_directory_path() / ("kandor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "config.ini") << "[SEGMENT]\nNum=-1\n";
    kandor::SetLogFolder(folder);
    const Bytes request = kandorsim::FrameBody(0x7001, Bytes(16, 0x5A));
    const Bytes answerData(32, 0xA5);

    // Floor: the same frames straight to simulated cubes (no service).
    std::vector<std::unique_ptr<kandorsim::CubeSimulator>> floorCubes;
    std::vector<vasync::BlockingTcpSocket> links(kClients);
    for (int i = 0; i < kClients; ++i) {
        kandorsim::CubeConfig c;
        c.ip = "127.0.1." + std::to_string(2 + i);
        c.connectToService = false;
        floorCubes.push_back(std::make_unique<kandorsim::CubeSimulator>(c));
        floorCubes.back()->SetDefaultAnswer({0x7002, answerData, 0, false});
        if (!floorCubes.back()->Start() || !links[i].Connect(c.ip, 5001, 3000)) {
            std::printf("kandor: the floor's cubes could not start\n");
            return 1;
        }
    }
    std::vector<std::uint32_t> seq(kClients, 1);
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
    for (int i = 0; i < kClients; ++i) {
        kandorsim::CubeConfig c;
        c.ip = "127.0.0." + std::to_string(2 + i);
        c.systemId = 1;
        c.cubeId = static_cast<std::uint32_t>(i + 1);
        cubes.push_back(std::make_unique<kandorsim::CubeSimulator>(c));
        cubes.back()->SetDefaultAnswer({0x7002, answerData, 0, false});
        cubes.back()->Start();
    }
    std::vector<kandorsim::ClientHarness> clients(kClients);
    for (auto &c : clients)
        if (!c.ConnectCommand() || !c.OpenGate(serviceauth::ReadServiceSecret(folder.wstring() + L"/"))) {
            std::printf("kandor: a client could not connect\n");
            return 1;
        }
    for (int waited = 0; waited < 15000; waited += 50) {
        Bytes a;
        if (clients[0].Call(0, 0, 9, {}, a) && a.size() >= 8 && kandorsim::GetBe32(a, 4) == kClients)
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

    // Relay rounds, after a warm-up of both sides.
    const std::string loadBefore = Load();
    Loop(kClients, std::min(seconds, 0.3), floorCall);
    Loop(kClients, std::min(seconds, 0.3), relayCall);
    Rounds relay, floor;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            floor.Add(Loop(kClients, seconds, floorCall));
            relay.Add(Loop(kClients, seconds, relayCall));
        } else {
            relay.Add(Loop(kClients, seconds, relayCall));
            floor.Add(Loop(kClients, seconds, floorCall));
        }
    }
    for (auto &l : links)
        l.ShutdownClose();

    std::printf("kandor relay (command 12, %d clients, one cube each; %d rounds of %.1f s per row, medians; %s)\n",
                kClients, rounds, seconds, loadBefore.c_str());
    std::printf("  %-28s %12s %10s %10s\n", "", "requests/s", "p50 us", "p99 us");
    PrintRow("service (client-service-cube)", relay, true);
    PrintRow("floor (client-cube)", floor, true);
    const bench::Spread p50Ratio = bench::SpreadOf(Ratios(relay.p50, floor.p50));
    const bench::Spread rateRatio = bench::SpreadOf(Ratios(relay.perSecond, floor.perSecond));
    std::printf("  per round: p50 / floor %s; requests/s / floor %s\n", bench::SpreadText(p50Ratio).c_str(),
                bench::SpreadText(rateRatio).c_str());
    const std::string of = " (median of " + std::to_string(rounds) + " rounds)";
    bench::CheckAtMost("relay p50 / floor" + of, p50Ratio.median, 3);
    bench::CheckAtLeast("relay requests/s / floor" + of, rateRatio.median, 0.4);

    // Fan-out: one alarm of cube 1 to 100 subscribers of every system.
    std::vector<kandorsim::ClientHarness> subscribers(kSubscribers);
    for (auto &s : subscribers)
        if (!s.ConnectMessage() || !s.OpenMessageGate(serviceauth::ReadServiceSecret(folder.wstring() + L"/")) ||
            !s.Register(-1)) {
            std::printf("kandor: a subscriber could not register\n");
            return 1;
        }
    for (auto &s : subscribers) { // the online notices of the 8 cubes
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
    std::printf("\nkandor alarm fan-out (one cube alarm to %d subscribers; %d rounds of %d alarms per row, medians; "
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
    service.Stop();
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
