// Start-up time of the master with many resources.
//
// Prepares two temporary runtime copies and lets a first start of each create
// its resource database; 100,000 signals (BENCH_SIGNALS) are then written
// straight into the second one's file. BENCH_STARTS pairs (default 5, at
// least 5) follow, each a start of the database as created (the floor) and
// one of the database with the signals, one after the other, so that both
// see the same machine: the time from starting the process to
// "MASTER_SRV_INIT_STATUS" "1" in ServiceMgrConfig.xml (the master writes it
// once every start step has run), and to the console's "Press q or Q to
// exit." line. Prints min / median / max of both, and the median of the
// pairs' ratios with the lowest and highest pair.
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

struct Times {
    std::vector<double> initMs;
    std::vector<double> consoleMs;
};

// One start of the master in `rt`, its times added to `t`; false when it did
// not start or finish.
bool StartOnce(bench::MasterRuntime &rt, const std::string &name, Times &t)
{
    rt.Rewrite(); // the status back to "x"
    qsvtest::ServiceProcess master(rt.dir, name);
    const auto t0 = Clock::now();
    if (!master.Start())
        return false;
    bool seen = false;
    while (Clock::now() - t0 < std::chrono::seconds(180)) {
        if (qsvtest::ConfigValue(rt.ConfigPath(), "MASTER_SRV_INIT_STATUS") == "1") {
            seen = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto t1 = Clock::now();
    if (!seen || !master.WaitForOutput("Press q or Q to exit.", 60000)) {
        std::fprintf(stderr, "%s did not finish:\n%s\n", name.c_str(), master.Output().c_str());
        return false;
    }
    const auto t2 = Clock::now();
    t.initMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    // The console line is polled every 20 ms: it bounds the figure from above.
    t.consoleMs.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    if (!bench::Stop(master))
        std::printf("note: %s did not stop cleanly on q\n", name.c_str());
    return true;
}

void Row(const char *what, std::vector<double> v)
{
    if (v.empty())
        return;
    const double mn = *std::min_element(v.begin(), v.end());
    const double mx = *std::max_element(v.begin(), v.end());
    std::printf("%-42s | %9.1f %9.1f %9.1f\n", what, mn, bench::Percentile(v, 0.5), mx);
}

} // namespace

int main()
{
    const int starts = std::max(5, int(bench::EnvNumber("BENCH_STARTS", 5)));
    const int signals = std::max(0, int(bench::EnvNumber("BENCH_SIGNALS", 100000)));
    bench::MasterRuntime created, seeded;
    std::string error;
    if (!created.Prepare() || !created.CreateDatabase(error) || !seeded.Prepare() || !seeded.CreateDatabase(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto s0 = Clock::now();
    if (!bench::SeedSignals(seeded.DbPath(), signals, error)) {
        std::fprintf(stderr, "seeding failed: %s\n", error.c_str());
        return 1;
    }
    const double seedMs = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
    std::printf("Master start-up, %d pairs of starts, %s\n\n", starts, bench::LoadLine().c_str());
    Times empty, full;
    std::vector<double> initRatios;
    bool failed = false;
    for (int i = 0; i < starts; ++i) {
        failed = !StartOnce(created, "created" + std::to_string(i), empty) ||
                 !StartOnce(seeded, "seeded" + std::to_string(i), full);
        if (failed)
            break;
        initRatios.push_back(full.initMs.back() / empty.initMs.back());
    }
    std::printf("%-42s | %9s %9s %9s\n", "time from process start to (ms)", "min", "median", "max");
    std::printf("%s\n", std::string(76, '-').c_str());
    Row("INIT_STATUS 1, database as created", empty.initMs);
    Row("console line, database as created", empty.consoleMs);
    const std::string a = "INIT_STATUS 1, +" + std::to_string(signals) + " signals";
    const std::string b = "console line, +" + std::to_string(signals) + " signals";
    Row(a.c_str(), full.initMs);
    Row(b.c_str(), full.consoleMs);
    std::printf("\n(%d signals written in one transaction in %.0f ms; %s)\n", signals, seedMs,
                bench::LoadLine().c_str());
    const bench::Spread x = bench::SpreadOf(initRatios);
    std::printf("  +%d signals / as created, INIT_STATUS 1, per pair: %s\n", signals,
                bench::SpreadText(x).c_str());
    bench::CheckAtMost("+" + std::to_string(signals) + " signals / as created (median of " +
                           std::to_string(initRatios.size()) + " pairs)",
                       failed ? 0 : x.median, 1.5);
    return bench::Summary(failed ? 1 : 0);
}
