// The benchmark programs' shared target logic: a target is met only by a
// measurement, never by an empty or failed run.
#include "BenchTargets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// One row of the ratio table: met is the verdict expected from bench::Meets for ratio against
// target, and what names the row when the two disagree.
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
    // The first rows fix the comparison: 1.5 still meets "at most 1.5", while 1.6 misses it. Zero
    // and -1.0 would pass a bare ratio <= target, and infinity a bare ratio >= target, so those
    // rows demand that a ratio also be finite and above zero.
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
    // Three calls leave one met and two missed: a target with nothing measured lands among the
    // missed instead of dropping out of the tally.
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
    // The same stream was just written to, so it must be repositioned before it can be read.
    std::rewind(out);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::fclose(out);
    // fgets keeps the newline, so the comparison covers the line's ending as well.
    EXPECT_EQ(std::string(line), "1 targets met, 1 missed\n");
}

// A printed ratio never reads as its target when it missed it.
TEST(BenchTargets, APrintedRatioNextToItsTargetShowsWhichSideItIs)
{
    // With two decimals 0.497 would print as 0.50 and 2.003 as 2.00, both looking like their
    // targets, so a ratio this close is expected with three. 0.62 and 4.65 are clear of their
    // targets and stay at two.
    struct Case {
        double ratio;
        bench::Bound bound;
        double target;
        const char *line;
    } cases[] = {
        {0.497, bench::Bound::AtLeast, 0.5, "  r: 0.497 (target at least 0.5: MISSED)\n"},
        {0.5, bench::Bound::AtLeast, 0.5, "  r: 0.500 (target at least 0.5: met)\n"},
        {2.003, bench::Bound::AtMost, 2, "  r: 2.003 (target at most 2: MISSED)\n"},
        {0.62, bench::Bound::AtLeast, 0.5, "  r: 0.62 (target at least 0.5: met)\n"},
        {4.65, bench::Bound::AtMost, 2, "  r: 4.65 (target at most 2: MISSED)\n"},
    };
    for (const Case &c : cases) {
        bench::TargetTally tally;
        // Check prints its line to stdout, so the capture has to begin before the call.
        testing::internal::CaptureStdout();
        tally.Check("r", c.ratio, c.bound, c.target);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

TEST(BenchTargets, ASpreadIsTheMedianOfItsRoundsWithTheLowestAndHighest)
{
    // The rounds are given out of order on purpose: sorted they are 0.2, 0.3, 0.4, 0.5, 0.9, which
    // puts 0.4 in the middle.
    const bench::Spread odd = bench::SpreadOf({0.4, 0.2, 0.9, 0.3, 0.5});
    EXPECT_DOUBLE_EQ(odd.median, 0.4);
    EXPECT_DOUBLE_EQ(odd.low, 0.2);
    EXPECT_DOUBLE_EQ(odd.high, 0.9);
    EXPECT_EQ(bench::SpreadText(odd), "0.40 (0.20-0.90)");
    EXPECT_DOUBLE_EQ(bench::SpreadOf({1.0, 3.0, 2.0, 4.0}).median, 2.5) << "even count: the middle two's mean";
    // A median of 0 is a ratio that the table above expects Meets to turn down.
    const bench::Spread none = bench::SpreadOf({});
    EXPECT_EQ(none.median, 0.0) << "no round: nothing that could meet a target";
}

} // namespace
