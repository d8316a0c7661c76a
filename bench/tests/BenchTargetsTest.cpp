// The benchmark programs' shared target logic: a target is met only by a
// measurement, never by an empty or failed run.
#include "BenchTargets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

struct RatioCase {
    const char *what;
    double ratio;
    bench::Bound bound;
    double target;
    bool met;
};

TEST(BenchTargets, RatiosMeetTheirBoundOnlyWhenMeasured)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const RatioCase cases[] = {
        {"at most, below", 1.2, bench::Bound::AtMost, 1.5, true},
        {"at most, on the target", 1.5, bench::Bound::AtMost, 1.5, true},
        {"at most, above", 1.6, bench::Bound::AtMost, 1.5, false},
        {"at least, above", 0.9, bench::Bound::AtLeast, 0.8, true},
        {"at least, below", 0.7, bench::Bound::AtLeast, 0.8, false},
        {"at most, nothing measured (0)", 0.0, bench::Bound::AtMost, 1.5, false},
        {"at most, a negative ratio", -1.0, bench::Bound::AtMost, 1.5, false},
        {"at most, not a number", nan, bench::Bound::AtMost, 1.5, false},
        {"at least, an infinite ratio", inf, bench::Bound::AtLeast, 0.8, false},
        {"no bound", 1.0, bench::Bound::Invalid, 2.0, false},
    };
    for (const RatioCase &c : cases)
        EXPECT_EQ(bench::Meets(c.ratio, c.bound, c.target), c.met) << c.what;
}

TEST(BenchTargets, ACountedTargetWithNothingMeasuredIsMissed)
{
    bench::TargetTally tally;
    EXPECT_TRUE(tally.Count(true, 2196)) << "met over frames delivered";
    EXPECT_FALSE(tally.Count(true, 0)) << "no frame, no answer, no sample: missed whatever the caller judged";
    EXPECT_FALSE(tally.Count(false, 10)) << "missed by the caller";
    EXPECT_EQ(tally.met, 1);
    EXPECT_EQ(tally.missed, 2);
}

TEST(BenchTargets, ChecksAreTalliedAndTheClosingLineCountsThem)
{
    bench::TargetTally tally;
    EXPECT_TRUE(tally.Check("ratio", 1.2, bench::Bound::AtMost, 1.5));
    EXPECT_FALSE(tally.Check("empty ratio", 0.0, bench::Bound::AtMost, 1.5));
    std::FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(tally.Summary(out), 1) << "returns the missed count";
    std::rewind(out);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::fclose(out);
    EXPECT_EQ(std::string(line), "1 targets met, 1 missed\n");
}

} // namespace
