// The GB28181 platform service's catalogue road against its floor.
//
// A lower platform (the simulator, in this process) announces a catalogue of
// 10,000 items: 100 directories and 9,900 cameras filed under them, in 200
// MESSAGEs of 50 items with SumNum 10,000. The service path is the time from
// the first MESSAGE sent to the last signal found stored in the master (the
// service reads, converts and publishes it with 0x2017). The floor, in the
// same run and master, is the same lists published straight to the master
// with 0x2017 by a client, timed the same way. Rounds alternate the two, each
// with catalogues of new sub-platforms (BENCH_GB_ROUNDS, default 5, at least
// 5). Targets: the median of the rounds' ratios of the service path to the
// floor within 1.5 (printed with the lowest and highest round), and the service's
// own conversion (catalogue bodies to resource lists, no master) at least
// 50,000 items/s. `plexa_bench_gb28181_service convert` runs the conversion
// alone (for a profiler).
#include "Gb28181BenchSupport.h"

#include "GBPS_CatalogConvert.h"
#include "GBPS_SIP_GB28181.h"
#include "LowerPlatformSim.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <plexa_os/SysCalls.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kDirectories = 100;
constexpr int kItems = 10000;

std::wstring W(const std::string &s) { return std::wstring(s.begin(), s.end()); }

// A sub-platform code of round r and kind k (0 floor, 1 service, 2 conversion).
std::string SubId(int round, int kind)
{
    char text[32];
    std::snprintf(text, sizeof text, "3402000000200%01d%06d", kind, round);
    return text;
}

std::vector<gbsim::CatalogItem> Catalogue(const std::string &sub)
{
    std::vector<gbsim::CatalogItem> items;
    char code[32];
    for (int d = 0; d < kDirectories; ++d) {
        std::snprintf(code, sizeof code, "34020000002160%06d", d);
        // Group names are unique under one parent: each sub-platform's own.
        items.push_back({W(code), L"Directory " + W(sub) + L" " + std::to_wstring(d), W(sub), L""});
    }
    for (int c = 0; items.size() < std::size_t(kItems); ++c) {
        std::snprintf(code, sizeof code, "34020000001320%06d", c);
        char parent[32];
        std::snprintf(parent, sizeof parent, "34020000002160%06d", c % kDirectories);
        items.push_back({W(code), L"Camera " + std::to_wstring(c), W(parent), L""});
    }
    return items;
}

std::wstring LastSignal(const std::string &sub)
{
    char code[32];
    std::snprintf(code, sizeof code, "34020000001320%06d", kItems - kDirectories - 1);
    return L"GB28181.RT_SIGNAL." + W(sub) + L"." + W(code);
}

gbsim::SimConfig SimFor(const std::string &sub, int sipPort) { return bench::GbSimConfig(sub, sipPort, 50); }

// The catalogue bodies of a sub-platform as the SIP object queues them.
gbps::SIP_GB28181::CatalogQueue QueueOf(const std::string &sub)
{
    gbsim::LowerPlatformSim sim(SimFor(sub, 5060));
    sim.SetCatalog(Catalogue(sub));
    gbps::SIP_GB28181::CatalogQueue queue;
    auto &bodies = queue[W(sub)];
    for (const std::string &b : sim.CatalogBodies("1"))
        bodies.push_back(shared::UTF8ToUTF16(b));
    return queue;
}

bool Stored(const std::wstring &id)
{
    TVK_RESOURCE_PTR out;
    std::wstring end;
    const TVK_RES_TYPE type = RT_SIGNAL;
    return !(GetResourceDetailByIDSTL(&type, id, out, 10000, end) & 0xFFFFFFFFu) && out;
}

// Milliseconds until id is stored (polled), or a negative value after 120 s.
// Polled every 50 ms: a request every few milliseconds would compete with
// the storing it waits for (the service path is polled all along, the floor
// only once its publication has returned), and 50 ms is fine enough for a
// road of several seconds.
double WaitStored(Clock::time_point t0, const std::wstring &id)
{
    while (!Stored(id)) {
        if (Clock::now() - t0 > std::chrono::seconds(120))
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The lower platform's record as a plug-in sends it (round r; the
// catalogue comes unasked, once).
std::shared_ptr<V3RD_RESOURCE_SERVER> PlatformRecord(const std::string &sub, int r, int subPort, int sipPort)
{
    return bench::GbPlatformRecord(sub, subPort, sipPort, L"RT_3RDRESOURCESERVER.bench" + std::to_wstring(r));
}

double Median(std::vector<double> v) { return v.empty() ? 0 : bench::Percentile(v, 0.5); }

} // namespace

int main(int argc, char **argv)
{
    // "convert": the conversion alone, then the end (for a profiler).
    const bool convertOnly = argc > 1 && std::string(argv[1]) == "convert";
    // The conversion alone runs in this process: with the allocator set as
    // the service's start sets it.
    plexa::os::MergeSmallFreedBlocks();
    const int rounds = std::max(5, int(bench::EnvNumber("BENCH_GB_ROUNDS", 5)));
    if (!VSucceeded(DllInitVAsync())) {
        std::fprintf(stderr, "the network library did not start\n");
        return 1;
    }

    // The conversion alone: bodies to resource lists, no master.
    std::vector<double> convertMs;
    {
        gbps::SIP_GB28181 sip;
        const auto queue = QueueOf(SubId(0, 2));
        for (int i = 0; i < 5; ++i) {
            gbsrv::CatalogConverter converter;
            const auto t0 = Clock::now();
            gbsrv::ResourceLists lists = converter.Convert(sip, queue);
            convertMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            std::size_t n = 0;
            for (const auto &l : lists)
                n += l.entries.size() + l.groups.size();
            if (n != std::size_t(kItems)) {
                std::fprintf(stderr, "the conversion gave %zu resources, not %d\n", n, kItems);
                return 1;
            }
        }
    }

    if (convertOnly) {
        std::printf("conversion of %d items: median %.1f ms\n", kItems, Median(convertMs));
        DllUninitVAsync();
        return 0;
    }

    // The master with the service beside it.
    bench::GbServices services;
    if (!services.Start(L"gb-bench", true))
        return 1;
    qsvtest::ServiceProcess &master = *services.master;
    qsvtest::ServiceProcess &gb = *services.gb;
    qsvtest::WireClient &command = services.command;
    const int sipPort = services.sipPort;

    std::vector<double> floorMs, serviceMs, answeredMs;
    for (int r = 1; r <= rounds; ++r) {
        // Floor: the converted lists straight to the master.
        {
            // The lists the service would publish: converted with the
            // platform record on the SIP object, whose values every signal
            // carries.
            gbps::SIP_GB28181 sip;
            gbsrv::CatalogConverter converter;
            const std::string sub = SubId(r, 0);
            sip.AddSubPlatform(PlatformRecord(sub, r, 50600, sipPort));
            gbsrv::ResourceLists lists = converter.Convert(sip, QueueOf(sub));
            std::wstring end;
            const auto t0 = Clock::now();
            const std::uint64_t result = UpdateResourceSTLEx_s(&lists, end, 300000);
            const double ms = WaitStored(t0, LastSignal(sub));
            if ((result & 0xFFFFFFFFu) || ms < 0) {
                std::fprintf(stderr, "the floor's publication failed (%llx)\n", (unsigned long long)result);
                return 1;
            }
            floorMs.push_back(ms);
            std::fprintf(stderr, "round %d: floor %.0f ms\n", r, ms);
        }
        // Service: a new lower platform registers and announces its catalogue.
        {
            const std::string sub = SubId(r, 1);
            gbsim::LowerPlatformSim sim(SimFor(sub, sipPort));
            sim.SetCatalog(Catalogue(sub));
            if (!sim.Start()) {
                std::fprintf(stderr, "the simulator did not start\n");
                return 1;
            }
            auto record = PlatformRecord(sub, r, sim.LocalPort(), sipPort);
            if (!command.SendRaw(qsvtest::WireClient::Encode(r, gbproto::CMD_UPDATE_GB28181PLATFORM,
                                                             gbproto::WritePlatformRequest({record}))) ||
                !command.Read(30000) || sim.Register() != 200) {
                std::fprintf(stderr, "the lower platform did not register:\n%s\n", gb.Output().c_str());
                return 1;
            }
            const auto t0 = Clock::now();
            const int answered = sim.SendCatalog("1");
            const double sentMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            sim.SendKeepalive(); // wakes the worker for the last 200 answers
            const double ms = WaitStored(t0, LastSignal(sub));
            if (answered != kItems / 50 || ms < 0) {
                const std::string out = gb.Output();
                std::fprintf(stderr, "the service path failed (%d MESSAGEs answered):\n%s\n", answered,
                             out.substr(out.size() > 6000 ? out.size() - 6000 : 0).c_str());
                const std::string mo = master.Output();
                std::fprintf(stderr, "master:\n%s\n", mo.substr(mo.size() > 6000 ? mo.size() - 6000 : 0).c_str());
                return 1;
            }
            serviceMs.push_back(ms);
            answeredMs.push_back(sentMs);
            std::fprintf(stderr, "round %d: service %.0f ms (the 200 MESSAGEs answered after %.0f ms)\n", r, ms, sentMs);
            sim.Stop();
        }
    }
    services.Stop();
    DllUninitVAsync();

    const double convertRate = kItems / (Median(convertMs) / 1000.0);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < serviceMs.size() && i < floorMs.size(); ++i)
        ratios.push_back(serviceMs[i] / std::max(0.001, floorMs[i]));
    const bench::Spread ratio = bench::SpreadOf(ratios);
    std::printf("GB28181 catalogue of %d items (%d directories) in %d MESSAGEs, %d rounds, %s\n\n", kItems,
                kDirectories, kItems / 50, rounds, bench::LoadLine().c_str());
    std::printf("%-44s | %9s %9s %9s\n", "to the last signal stored (ms)", "min", "median", "max");
    std::printf("%s\n", std::string(78, '-').c_str());
    auto row = [](const char *what, std::vector<double> v) {
        std::printf("%-44s | %9.1f %9.1f %9.1f\n", what, *std::min_element(v.begin(), v.end()), Median(v),
                    *std::max_element(v.begin(), v.end()));
    };
    row("service path (MESSAGEs -> service -> master)", serviceMs);
    row("  of it: the 200 MESSAGEs sent and answered", answeredMs);
    row("floor (the same lists by a client, 0x2017)", floorMs);
    row("conversion alone, 5 runs", convertMs);
    std::printf("\n");
    std::printf("  service / floor per round: %s\n", bench::SpreadText(ratio).c_str());
    bench::CheckAtMost("service / floor (median of " + std::to_string(ratios.size()) + " rounds)", ratio.median, 1.5);
    std::printf("  conversion %.0f items/s (target at least 50000: %s)\n", convertRate,
                bench::CountTarget(convertRate >= 50000, convertMs.size()) ? "met" : "MISSED");
    // Every round measured (a failed one ended the program above): a missed
    // target is a result, not a failure of the run.
    return bench::Summary(0);
}
