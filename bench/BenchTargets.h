// Targets of the benchmark programs: every ratio a program measures is
// printed with the target it is held to and whether it met it, and the
// program ends with one line "N targets met, M missed", so a run's summary
// can be read (and grepped) the same way for every program.
//
// Plain programs call Check for each ratio and Summary at the end; programs
// on Google Benchmark hand their pairs (measured, floor, target) to
// RunBenchmarks (BenchTargetsGBench.h), which runs them and checks the pairs.
//
// A program's exit status says whether it could measure, never whether its
// targets were met: non-zero only when a road failed or measured nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// How a ratio is held to its target.
enum class Bound {
    Invalid = 0,
    AtMost,  // the ratio must not exceed the target (time against a floor's time)
    AtLeast, // the ratio must reach the target (rate against a floor's rate)
};

// "target at most 2" / "target at least 0.8".
std::string TargetText(Bound bound, double target);

// Whether `ratio` keeps its target; a ratio that is not a finite positive
// number (a failed measurement) never does.
bool Meets(double ratio, Bound bound, double target);

// A ratio measured over several rounds: the median, which a target is held
// to (so that one lucky round meets nothing), and the lowest and highest
// round, printed beside it.
struct Spread {
    double median = 0, low = 0, high = 0;
};
Spread SpreadOf(std::vector<double> values);
// "0.31 (0.27-0.37)"
std::string SpreadText(const Spread &spread);

// The process-wide tally of targets met and missed.
class TargetTally {
public:
    // Prints "  <label>: <ratio> (<target text>: met|MISSED)" and counts it;
    // returns whether it was met.
    bool Check(const std::string &label, double ratio, Bound bound, double target);
    // Counts a target whose figure is printed by the caller in its own form,
    // measured over `samples` (frames, answers, rounds, items): a target for
    // which nothing was measured is missed whatever `met` says, since an empty
    // run keeps every bound. Returns whether it counted as met.
    bool Count(bool met, std::uint64_t samples);
    // Prints "N targets met, M missed"; returns M.
    int Summary(std::FILE *out = stdout) const;

    int met = 0;
    int missed = 0;
};

TargetTally &Targets();

// Shorthands on the process-wide tally.
inline bool CheckAtMost(const std::string &label, double ratio, double target)
{
    return Targets().Check(label, ratio, Bound::AtMost, target);
}
inline bool CheckAtLeast(const std::string &label, double ratio, double target)
{
    return Targets().Check(label, ratio, Bound::AtLeast, target);
}
// A target met or missed whose line the caller printed itself (see Count).
inline bool CountTarget(bool met, std::uint64_t samples) { return Targets().Count(met, samples); }
// The closing line of a program; returns `status` unchanged.
inline int Summary(int status = 0)
{
    Targets().Summary();
    return status;
}

} // namespace bench
