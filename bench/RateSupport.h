// Small pieces of the one-thread rate benchmarks (no master): settings from
// the environment, calls per second, the median of runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace bench {

// The variable as a positive whole number, else fallback.
inline int EnvInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Calls of `once` per second over about `seconds` seconds.
inline double PerSecond(const std::function<void()> &once, int seconds)
{
    using Clock = std::chrono::steady_clock;
    std::size_t n = 0;
    const auto t0 = Clock::now();
    const auto until = t0 + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        once();
        ++n;
    }
    return static_cast<double>(n) / std::chrono::duration<double>(Clock::now() - t0).count();
}

// Calls per second of two roads measured in turns (one call of each, then
// again) for about `seconds` seconds: both see the same machine load, which
// on a shared machine drifts more than the difference being measured.
inline std::pair<double, double> PerSecondInTurns(const std::function<void()> &a, const std::function<void()> &b,
                                                  int seconds)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration spentA{}, spentB{};
    std::size_t n = 0;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until || n == 0) {
        auto t = Clock::now();
        a();
        spentA += Clock::now() - t;
        t = Clock::now();
        b();
        spentB += Clock::now() - t;
        ++n;
    }
    return {n / std::chrono::duration<double>(spentA).count(), n / std::chrono::duration<double>(spentB).count()};
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench
