// gb28181_lower_sim: the simulated lower platform as a program, for the
// service's tests and the demo configuration. It registers with the upper
// platform, sends keep-alives at a set period and answers queries and plays
// until SIGINT or SIGTERM.
//
//   gb28181_lower_sim --server 127.0.0.1:5060 --server-id <GBID> --id <SubID>
//                     [--password P] [--local 127.0.0.1] [--keepalive-ms 60000]
//                     [--cameras N] [--utf8] [--decoder]
#include "LowerPlatformSim.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {
// The handler sets this flag and does nothing else, since little more is allowed inside a signal
// handler. The shutdown itself runs in main, whose loop polls the flag.
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }
} // namespace

int main(int argc, char **argv)
{
    gbsim::SimConfig config;
    int keepAliveMs = 60000;
    int cameras = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null for the last argument, so an option whose value is missing falls through to the
        // final branch and ends the program with status 2.
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--server" && next) {
            const std::string v = argv[++i];
            const auto colon = v.rfind(':');
            config.serverIp = v.substr(0, colon);
            config.serverPort = colon == std::string::npos ? 5060 : std::atoi(v.c_str() + colon + 1);
        } else if (arg == "--server-id" && next) {
            config.serverId = argv[++i];
        } else if (arg == "--id" && next) {
            config.id = argv[++i];
        } else if (arg == "--password" && next) {
            config.password = argv[++i];
        } else if (arg == "--local" && next) {
            config.localIp = argv[++i];
        } else if (arg == "--keepalive-ms" && next) {
            // Text that is not a number reads as 0 and so becomes 100, the same as the step of the
            // loop below.
            keepAliveMs = std::max(100, std::atoi(argv[++i]));
        } else if (arg == "--cameras" && next) {
            // A negative count or text that is not a number gives 0, which means an empty
            // catalogue.
            cameras = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--utf8") {
            config.catalogEncoding = "UTF-8";
        } else if (arg == "--decoder") {
            config.decoder = true;
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", arg.c_str());
            return 2;
        }
    }
    // Checked before DllInitVAsync, so this return has nothing to undo.
    if (config.id.empty() || config.serverId.empty()) {
        std::fprintf(stderr, "usage: %s --server host:port --server-id GBID --id SubID [--password P]\n", argv[0]);
        return 2;
    }
    // Installed before the runtime starts: a signal during start-up or registration only sets the
    // flag, the loop then ends at once, and the shutdown below still runs.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    DllInitVAsync();
    int rc = 0;
    {
        // The inner block destroys the simulator before DllUninitVAsync takes down the runtime it
        // was created under.
        gbsim::LowerPlatformSim sim(config);
        std::vector<gbsim::CatalogItem> items;
        for (int i = 0; i < cameras; ++i) {
            char code[32];
            // The first 10 characters of the platform's id, "132" and a 7-digit number: id
            // 34020000002000000001 gives 34020000001320000001 for the first camera.
            std::snprintf(code, sizeof(code), "%.10s132%07d", config.id.c_str(), i + 1);
            items.push_back({std::wstring(code, code + std::strlen(code)), L"Camera " + std::to_wstring(i + 1),
                             std::wstring(config.id.begin(), config.id.end()), L"", L"ON"});
        }
        // Catalogue and request log are both set before Start(), so they are in place for the
        // first request.
        sim.SetCatalog(items);
        // What the upper platform asks for: catalogue queries with their SN,
        // PTZ commands with their bytes, plays and stops.
        sim.SetRequestLog([](const gbsim::Received &r) {
            // A plain text search, not an XML parse: the opening tag matches only without
            // attributes. In "<SN>17</SN>" a is 0, the tag is 4 long and b is 6, so 2 characters,
            // "17", are cut out. A missing tag gives an empty string.
            auto field = [&](const char *name) {
                const std::string open = std::string("<") + name + ">";
                const auto a = r.body.find(open);
                const auto b = r.body.find(std::string("</") + name + ">");
                return a == std::string::npos || b == std::string::npos ? std::string()
                                                                         : r.body.substr(a + open.size(), b - a - open.size());
            };
            if (r.method == "MESSAGE")
                std::printf("MESSAGE %s SN=%s DeviceID=%s%s%s\n", field("CmdType").c_str(), field("SN").c_str(),
                            field("DeviceID").c_str(), field("PTZCmd").empty() ? "" : " PTZCmd=",
                            field("PTZCmd").c_str());
            else
                std::printf("%s %s\n", r.method.c_str(), r.callId.c_str());
            // Output to a pipe or file is block-buffered, so without the flush a test reading it
            // would see the lines late.
            std::fflush(stdout);
        });
        // A failed start sets the status instead of returning, so the simulator is still destroyed
        // and the runtime still uninitialised.
        if (!sim.Start()) {
            std::fprintf(stderr, "cannot bind %s\n", config.localIp.c_str());
            rc = 1;
        } else {
            // Register() runs as an argument of this call, so the line appears once it has
            // returned, with its result as the last number.
            std::printf("lower platform %s on %s:%d, registering with %s:%d: %d\n", config.id.c_str(),
                        config.localIp.c_str(), sim.LocalPort(), config.serverIp.c_str(), config.serverPort,
                        sim.Register());
            // Due at once: the first keep-alive goes out on the first pass, not a period later.
            auto next = std::chrono::steady_clock::now();
            while (!g_stop) {
                if (std::chrono::steady_clock::now() >= next) {
                    sim.SendKeepalive(std::chrono::milliseconds(2000));
                    // Counted from the end of the call, so a slow one cannot cause a burst. If it
                    // took 2 s with a period of 60 s, keep-alives would start about 62 s apart.
                    next = std::chrono::steady_clock::now() + std::chrono::milliseconds(keepAliveMs);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            sim.Stop();
        }
    }
    static_cast<void>(DllUninitVAsync()); // a stop that gives up is counted below
    if (const int stops = VAsyncStopsGivenUp(); stops > 0) {
        std::fprintf(stderr, "%d stop(s) of the network runtimes gave up on threads still inside a callback\n",
                     stops);
        // An earlier failure keeps its own status; 3 replaces only a 0.
        if (rc == 0)
            rc = 3; // the services' status of a stop that gave up (plexa::os::kExitStopGaveUp)
    }
    return rc;
}
