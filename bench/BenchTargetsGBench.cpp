// Google Benchmark programs with targets (see BenchTargetsGBench.h).
#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <map>
#include <set>

namespace bench {

namespace {

// The console table as usual, and each run's real time per iteration kept
// by name (the median of repetitions when there are any).
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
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

    std::set<std::string> failed;

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> medians;
};

} // namespace

int RunBenchmarks(int argc, char **argv, const std::vector<TimedPair> &pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    std::printf("\n");
    for (const TimedPair &pair : pairs) {
        const double measured = reporter.Seconds(pair.measured), floor = reporter.Seconds(pair.floor);
        if (measured > 0 && floor > 0) {
            const double ratio = pair.bound == Bound::AtLeast ? floor / measured : measured / floor;
            Targets().Check(pair.label + " (" + pair.measured + " / " + pair.floor + ")", ratio, pair.bound,
                            pair.target);
        } else if (reporter.failed.count(pair.measured) || reporter.failed.count(pair.floor)) {
            std::printf("  %s: failed (%s: MISSED)\n", pair.label.c_str(),
                        TargetText(pair.bound, pair.target).c_str());
            Targets().Count(false, 0);
        } else {
            std::printf("  %s: not measured in this run (%s)\n", pair.label.c_str(),
                        TargetText(pair.bound, pair.target).c_str());
        }
    }
    Targets().Summary();
    return 0;
}

} // namespace bench
