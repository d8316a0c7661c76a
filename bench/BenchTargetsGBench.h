// Google Benchmark programs with targets: RunBenchmarks runs the program's
// benchmarks (the console table as usual), then each pair again in rounds,
// its floor and its measured side in turn (BENCH_PAIRS rounds, at least
// five, the table's run the first), and prints each pair's median ratio with
// its lowest and highest round beside its target, then the closing
// "N targets met, M missed".
#pragma once

#include "BenchTargets.h"

#include <string>
#include <vector>

namespace bench {

// One target: a benchmark measured against its floor in the same run. Names
// are the benchmark's function name with its arguments ("BM_List/100000"),
// without the time and iteration suffixes. With Bound::AtMost the ratio is
// the measured time over the floor's (a cost); with Bound::AtLeast it is the
// floor's time over the measured one (a rate, "at least 0.8 of the floor").
struct TimedPair {
    std::string label;
    std::string measured;
    std::string floor;
    Bound bound = Bound::Invalid;
    double target = 0;
};

// Initializes Google Benchmark with the arguments, runs the benchmarks they
// select, runs the pairs measured again in rounds and checks each pair's
// median on the process-wide tally; a pair of which a side was not run
// (filtered out) is reported as not measured, and one of which a side failed
// in any round is counted as missed. Prints the summary; returns 0, or 1 when
// an argument was not recognised.
int RunBenchmarks(int argc, char **argv, const std::vector<TimedPair> &pairs);

} // namespace bench
