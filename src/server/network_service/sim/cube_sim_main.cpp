// kandor_cube_sim: simulated display cubes for a network service run by hand.
//   kandor_cube_sim [--service=127.0.0.1] [--first=127.0.0.2] [--count=1] [--system=1]
// Cube n gets the address first + n and cube id n + 1. Runs until SIGINT or
// SIGTERM; every relayed frame is answered with its command + 1 and no data.
#include "CubeSimulator.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set from the signal handler and polled by main, hence the type: a handler may safely do little
// more than write such a flag.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The first matching argument wins. The name must be followed by "=", so "--count 3" is ignored
// and the default applies, as for a misspelt option.
std::string Option(int argc, char **argv, const std::string &name, const std::string &def)
{
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(prefix, 0) == 0)
            return std::string(argv[i]).substr(prefix.size());
    return def;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string service = Option(argc, argv, "service", "127.0.0.1");
    const std::string first = Option(argc, argv, "first", "127.0.0.2");
    const int count = std::atoi(Option(argc, argv, "count", "1").c_str());
    const int system = std::atoi(Option(argc, argv, "system", "1").c_str());
    in_addr base{};
    // atoi gives 0 for text that is not a number, so a bad count is refused here, while a bad
    // system id passes as 0.
    if (::inet_aton(first.c_str(), &base) == 0 || count < 1 || count > 250) {
        std::fprintf(stderr, "usage: kandor_cube_sim [--service=IP] [--first=IP] [--count=1..250] [--system=N]\n");
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::vector<std::unique_ptr<kandorsim::CubeSimulator>> cubes;
    for (int n = 0; n < count; ++n) {
        in_addr a{};
        a.s_addr = htonl(ntohl(base.s_addr) + static_cast<std::uint32_t>(n));
        kandorsim::CubeConfig cfg;
        // inet_ntoa returns a static buffer that its next call overwrites; the assignment copies
        // the text.
        cfg.ip = ::inet_ntoa(a);
        cfg.serviceIp = service;
        cfg.systemId = system;
        cfg.cubeId = static_cast<std::uint32_t>(n + 1);
        auto cube = std::make_unique<kandorsim::CubeSimulator>(cfg);
        if (!cube->Start()) {
            std::fprintf(stderr, "cube %s could not start (service at %s:6002 running? address local?)\n",
                         cfg.ip.c_str(), service.c_str());
            // Returning destroys the cubes already started along with the vector.
            return 1;
        }
        std::printf("cube %s: system %d, cube id %d\n", cfg.ip.c_str(), system, n + 1);
        cubes.push_back(std::move(cube));
    }
    // The loop below prints nothing, so lines buffered for a pipe or file would otherwise stay
    // unseen until exit.
    std::fflush(stdout);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
