// What connections that present nothing cost the GB28181 command port.
//
// The command manager listens in this process on 127.0.0.1 (a port the system
// picks, no master); a child process opens N connections to it that never
// send a byte (N: the first argument, else as many as the descriptor limit
// allows, at most 22,000), spread over loopback source addresses of 100
// connections each. Two phases:
//  - "waiting": the limits of connections not yet admitted raised to N, so
//    every connection is held: the process's resident memory grows by the
//    cost of N waiting connections (read from /proc/self/status), printed
//    per connection and for 22,000;
//  - "capped": the default limits: past them the oldest waiting connections
//    are closed as newer ones arrive, and the growth is bounded whatever N.
// Targets: 22,000 waiting connections would cost under 256 MiB, and the
// capped phase holds at most the default total of waiting connections.
#include "BenchTargets.h"

#include "GBPS_Config.h"
#include "GBPS_TransmitMgr.h"
#include "test_support.h"

#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kSitePeak = 22000;
constexpr std::size_t kPerSource = 100;

std::size_t RaiseDescriptorLimit()
{
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0)
        return 1024;
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    return static_cast<std::size_t>(r.rlim_cur);
}

double ResidentMiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

bool WriteAll(int fd, const void *data, std::size_t n)
{
    return write(fd, data, n) == static_cast<ssize_t>(n);
}

bool ReadAll(int fd, void *data, std::size_t n)
{
    auto *p = static_cast<char *>(data);
    while (n) {
        const ssize_t got = read(fd, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The child: for each port it is sent, opens `count` silent connections,
// answers how many connected, and closes them all when sent 0.
[[noreturn]] void Opener(int commands, int answers, std::size_t count)
{
    std::vector<int> open;
    int port = 0;
    while (ReadAll(commands, &port, sizeof port)) {
        if (port == 0) {
            for (int fd : open)
                close(fd);
            open.clear();
            const std::uint32_t done = 0;
            WriteAll(answers, &done, sizeof done);
            continue;
        }
        std::uint32_t connected = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            if (fd < 0)
                break;
            sockaddr_in source{};
            source.sin_family = AF_INET;
            source.sin_addr.s_addr = htonl(0x7F000001u + static_cast<std::uint32_t>(i / kPerSource) % 250u);
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_port = htons(static_cast<std::uint16_t>(port));
            target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0 ||
                connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
                close(fd);
                continue;
            }
            open.push_back(fd);
            ++connected;
        }
        WriteAll(answers, &connected, sizeof connected);
    }
    _exit(0);
}

// The connections held settle: the count stops moving for a second.
std::size_t Settled(const gbsrv::CTransmitMgr &mgr)
{
    std::size_t last = mgr.ConnectionCount();
    for (int still = 0; still < 10;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::size_t now = mgr.ConnectionCount();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return last;
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t limit = RaiseDescriptorLimit();
    std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : std::min(kSitePeak, limit - 256);
    n = std::min(n, limit - 256);
    int commands[2], answers[2];
    if (pipe(commands) != 0 || pipe(answers) != 0)
        return 2;
    // The child before any thread of this process.
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        close(commands[1]);
        close(answers[0]);
        Opener(commands[0], answers[1], n);
    }
    close(commands[0]);
    close(answers[1]);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("plexa_bench_idle_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream settings(folder / "ServiceMgrConfig.xml");
        settings << "<?xml version=\"1.0\"?><result><config></config></result>";
    }
    DllInitVAsync();
    gbsrv::SetAppFolder(folder.wstring() + L"/");
    int status = 0;
    {
        gbsrv::CTransmitMgr mgr;
        mgr.SetCredentialWaitMs(3600 * 1000); // the sweep closes none while measuring
        gbsrv::CTransmitMgr::Options options;
        options.commandPort = 0;
        options.masterLink = false;
        mgr.Init(options);
        const int port = mgr.ListenPort();

        auto phase = [&](const char *name, std::size_t perAddress, std::size_t total) {
            mgr.SetPendingLimits(perAddress, total);
            const double before = ResidentMiB();
            std::uint32_t connected = 0;
            WriteAll(commands[1], &port, sizeof port);
            ReadAll(answers[0], &connected, sizeof connected);
            const std::size_t held = Settled(mgr);
            const double after = ResidentMiB();
            const double perConnectionKiB = held ? (after - before) * 1024.0 / static_cast<double>(held) : 0;
            std::printf("%s: %u connected, %zu held, resident %.1f -> %.1f MiB (+%.1f MiB, %.1f KiB each)\n", name,
                        connected, held, before, after, after - before, perConnectionKiB);
            const int zero = 0;
            std::uint32_t done = 0;
            WriteAll(commands[1], &zero, sizeof zero);
            ReadAll(answers[0], &done, sizeof done);
            qsvtest::WaitUntil([&] { return mgr.ConnectionCount() == 0; }, 60000);
            return std::pair<std::size_t, double>{held, perConnectionKiB};
        };

        const auto waiting = phase("waiting", n, n);
        const double projected = waiting.second * static_cast<double>(kSitePeak) / 1024.0;
        std::printf("22,000 waiting connections: about %.0f MiB (target < 256 MiB)\n", projected);
        bench::CountTarget(projected < 256.0, waiting.first);
        const auto capped =
            phase("capped", serviceauth::PendingGate::kDefaultPerAddress, serviceauth::PendingGate::kDefaultTotal);
        std::printf("capped: %zu held (target <= %zu)\n", capped.first, serviceauth::PendingGate::kDefaultTotal);
        bench::CountTarget(capped.first <= serviceauth::PendingGate::kDefaultTotal, capped.first ? capped.first : 1);
        mgr.Uninit();
    }
    close(commands[1]);
    close(answers[0]);
    waitpid(child, nullptr, 0);
    DllUninitVAsync();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return bench::Summary(status);
}
