// Targets of the benchmark programs (see BenchTargets.h).
#include "BenchTargets.h"

#include <algorithm>
#include <cmath>

namespace bench {

// Holds measured ratios to their targets and keeps the score. Check judges a ratio through Meets,
// prints it with the wording of TargetText and passes the verdict to Count, which Summary later
// reports from the one tally Targets returns. A bound left Invalid reads as no target and is never
// met.
std::string TargetText(Bound bound, double target)
{
    char number[32];
    std::snprintf(number, sizeof number, "%g", target);
    switch (bound) {
    case Bound::AtMost:
        return std::string("target at most ") + number;
    case Bound::AtLeast:
        return std::string("target at least ") + number;
    case Bound::Invalid:
        break;
    }
    return "no target";
}

bool Meets(double ratio, Bound bound, double target)
{
    // Without this test a failed measurement reported as 0 would pass every AtMost target.
    if (!std::isfinite(ratio) || ratio <= 0)
        return false;
    switch (bound) {
    case Bound::AtMost:
        return ratio <= target;
    case Bound::AtLeast:
        return ratio >= target;
    case Bound::Invalid:
        break;
    }
    return false;
}

Spread SpreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the middle two: 1, 2, 4, 9 give 3.
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.low = values.front();
    s.high = values.back();
    return s;
}

std::string SpreadText(const Spread &spread)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", spread.median, spread.low, spread.high);
    return text;
}

bool TargetTally::Check(const std::string &label, double ratio, Bound bound, double target)
{
    const bool ok = Meets(ratio, bound, target);
    // Two decimals, or three where two would round a ratio onto its target
    // and print "0.50 (target at least 0.5: MISSED)".
    const int decimals = std::fabs(ratio - target) < 0.005 ? 3 : 2;
    std::printf("  %s: %.*f (%s: %s)\n", label.c_str(), decimals, ratio, TargetText(bound, target).c_str(),
                ok ? "met" : "MISSED");
    std::fflush(stdout);
    // A met ratio passes one sample, so the empty-run rule in Count cannot overturn it.
    return Count(ok, ok ? 1 : 0);
}

bool TargetTally::Count(bool ok, std::uint64_t samples)
{
    // Settled before counting, so each call raises exactly one of the two counters.
    ok = ok && samples > 0;
    ++(ok ? met : missed);
    return ok;
}

int TargetTally::Summary(std::FILE *out) const
{
    std::fprintf(out, "%d targets met, %d missed\n", met, missed);
    std::fflush(out);
    return missed;
}

TargetTally &Targets()
{
    // Built on the first call and shared by all callers for the rest of the process.
    static TargetTally tally;
    return tally;
}

} // namespace bench
