// Google Benchmark programs with targets (see BenchTargetsGBench.h).
#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

namespace bench {

namespace {

// Each run's real time per iteration kept by name (the median of
// repetitions when there are any), the console table printed as usual when
// `table` is set.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    bool ReportContext(const Context &context) override
    {
        return !table || benchmark::ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        if (table)
            benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            if (run.error_occurred) {
                failed.insert(name);
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            if (!median && medians.count(name))
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            (median ? medians : seconds_)[name] = seconds;
            if (median)
                seconds_[name] = seconds;
        }
    }

    // Seconds per iteration of `name`, or 0 when it was not measured.
    double Seconds(const std::string &name) const
    {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? 0 : it->second;
    }

    void Clear()
    {
        seconds_.clear();
        medians.clear();
    }

    bool table = true;
    std::set<std::string> failed;

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> medians;
};

// A filter that selects the benchmark `name` ("BM_List/100000") and none
// whose name only begins the same way; the run's own suffixes
// ("/real_time", "/iterations:10") may follow.
std::string FilterOf(const std::string &name)
{
    std::string spec = "^";
    for (char c : name) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            spec += '\\';
        spec += c;
    }
    return spec + "(/|$)";
}

// Rounds of every pair: BENCH_PAIRS, at least five.
int RoundsOfPairs()
{
    const char *text = std::getenv("BENCH_PAIRS");
    const int asked = text ? std::atoi(text) : 0;
    return std::max(5, asked);
}

} // namespace

int RunBenchmarks(int argc, char **argv, const std::vector<TimedPair> &pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The first round is the program's whole table; every pair measured in
    // it then runs again, its floor and its measured side in turn (the
    // floor first in one round, second in the next), so that each ratio is
    // the median of its rounds and not the luck of one.
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    const int rounds = RoundsOfPairs();
    std::vector<std::vector<double>> ratios(pairs.size());
    std::vector<bool> failed(pairs.size(), false);
    auto take = [&](std::size_t i) {
        const TimedPair &pair = pairs[i];
        const double measured = reporter.Seconds(pair.measured), floor = reporter.Seconds(pair.floor);
        if (measured > 0 && floor > 0)
            ratios[i].push_back(pair.bound == Bound::AtLeast ? floor / measured : measured / floor);
        else if (reporter.failed.count(pair.measured) || reporter.failed.count(pair.floor))
            failed[i] = true;
    };
    for (std::size_t i = 0; i < pairs.size(); ++i)
        take(i);
    reporter.table = false;
    for (int round = 1; round < rounds; ++round) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (ratios[i].empty() || failed[i])
                continue;
            reporter.Clear();
            const bool floorFirst = round % 2 == 1;
            const std::string first = floorFirst ? pairs[i].floor : pairs[i].measured;
            const std::string second = floorFirst ? pairs[i].measured : pairs[i].floor;
            benchmark::RunSpecifiedBenchmarks(&reporter, FilterOf(first));
            benchmark::RunSpecifiedBenchmarks(&reporter, FilterOf(second));
            take(i);
        }
    }
    benchmark::Shutdown();
    std::printf("\n");
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const TimedPair &pair = pairs[i];
        if (failed[i]) {
            std::printf("  %s: failed (%s: MISSED)\n", pair.label.c_str(),
                        TargetText(pair.bound, pair.target).c_str());
            Targets().Count(false, 0);
        } else if (ratios[i].empty()) {
            std::printf("  %s: not measured in this run (%s)\n", pair.label.c_str(),
                        TargetText(pair.bound, pair.target).c_str());
        } else {
            const Spread spread = SpreadOf(ratios[i]);
            std::printf("  %s, %zu rounds: %s\n", pair.label.c_str(), ratios[i].size(), SpreadText(spread).c_str());
            Targets().Check(pair.label + " (" + pair.measured + " / " + pair.floor + ", median)", spread.median,
                            pair.bound, pair.target);
        }
    }
    Targets().Summary();
    return 0;
}

} // namespace bench
