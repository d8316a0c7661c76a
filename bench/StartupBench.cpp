// Start-up time of the master with many resources.
//
// Prepares a temporary runtime copy, lets a first start create the resource
// database, then measures BENCH_STARTS (default 5) starts each with the
// database as the first start left it and after 100,000 signals (BENCH_SIGNALS)
// were written straight into its file: the time from starting the process to
// "MASTER_SRV_INIT_STATUS" "1" in ServiceMgrConfig.xml (the master writes it
// once every start step has run), and to the console's "Press q or Q to
// exit." line. Prints min / median / max of both.
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

struct Times {
    std::vector<double> initMs;
    std::vector<double> consoleMs;
    bool failed = false;
};

Times Measure(bench::MasterRuntime &rt, int starts)
{
    Times t;
    for (int i = 0; i < starts; ++i) {
        rt.Rewrite(); // the status back to "x"
        qsvtest::ServiceProcess master(rt.dir, "start" + std::to_string(i));
        const auto t0 = Clock::now();
        if (!master.Start()) {
            t.failed = true;
            return t;
        }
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
            std::fprintf(stderr, "start %d did not finish:\n%s\n", i, master.Output().c_str());
            t.failed = true;
            return t;
        }
        const auto t2 = Clock::now();
        t.initMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        // The console line is polled every 20 ms: it bounds the figure from above.
        t.consoleMs.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        if (!bench::Stop(master))
            std::printf("note: start %d did not stop cleanly on q\n", i);
    }
    return t;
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
    const int starts = std::max(1, int(bench::EnvNumber("BENCH_STARTS", 5)));
    const int signals = std::max(0, int(bench::EnvNumber("BENCH_SIGNALS", 100000)));
    bench::MasterRuntime rt;
    std::string error;
    if (!rt.Prepare() || !rt.CreateDatabase(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("Master start-up, %d starts per row, %s\n\n", starts, bench::LoadLine().c_str());
    std::printf("%-42s | %9s %9s %9s\n", "time from process start to (ms)", "min", "median", "max");
    std::printf("%s\n", std::string(76, '-').c_str());
    Times empty = Measure(rt, starts);
    Row("INIT_STATUS 1, database as created", empty.initMs);
    Row("console line, database as created", empty.consoleMs);

    const auto s0 = Clock::now();
    if (!bench::SeedSignals(rt.DbPath(), signals, error)) {
        std::fprintf(stderr, "seeding failed: %s\n", error.c_str());
        return 1;
    }
    const double seedMs = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
    Times full = Measure(rt, starts);
    const std::string a = "INIT_STATUS 1, +" + std::to_string(signals) + " signals";
    const std::string b = "console line, +" + std::to_string(signals) + " signals";
    Row(a.c_str(), full.initMs);
    Row(b.c_str(), full.consoleMs);
    std::printf("\n(%d signals written in one transaction in %.0f ms; %s)\n", signals, seedMs,
                bench::LoadLine().c_str());
    return bench::Summary(empty.failed || full.failed ? 1 : 0);
}
