// The signal-path sheet's changed-device test for a processor of 4,096
// inputs of four connections each against its cached record (both port
// lists and every port's connections sorted, then compared) against sorting
// the same two port lists by channel with std::sort alone, in the same run.
// Both start from copies of the lists, as the test does. Target: at most 2 x.
#include "signal_paths/SPathRows.h"

#include <QSV_CommonHelper/EnumTables.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kInputs = 4096;

struct Lists {
    std::vector<SPATH_INPUT_DYNAMIC> copy, cached;
};

const Lists &Data()
{
    static const Lists lists = [] {
        Lists l;
        std::mt19937 rng(11);
        for (int i = 0; i < kInputs; ++i) {
            SPATH_INPUT_DYNAMIC in;
            in.logicno = static_cast<std::uint32_t>(i + 1);
            in.support = {6, 255};
            for (int k = 0; k < 4; ++k)
                in.headwater.push_back(SPATH_HEADWATER{L"RT_SIGNAL.DRGB." + std::to_wstring(rng() % 100000),
                                                       RT_SIGNAL, -1});
            l.cached.push_back(in);
        }
        // The working copy: the same ports and connections in other orders.
        l.copy = l.cached;
        std::shuffle(l.copy.begin(), l.copy.end(), rng);
        for (auto &in : l.copy)
            in.headwater.reverse();
        return l;
    }();
    return lists;
}

void BM_ChangedDeviceTest(benchmark::State &state)
{
    const Lists &l = Data();
    for (auto _ : state) {
        const bool same = wallmgr::spath::SamePorts(l.copy, l.cached);
        if (!same)
            state.SkipWithError("the lists differ");
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_ChangedDeviceTest)->Unit(benchmark::kMicrosecond);

void BM_SortFloor(benchmark::State &state)
{
    const Lists &l = Data();
    auto byChannel = [](const SPATH_INPUT_DYNAMIC &a, const SPATH_INPUT_DYNAMIC &b) { return a.logicno < b.logicno; };
    for (auto _ : state) {
        std::vector<SPATH_INPUT_DYNAMIC> a = l.copy, b = l.cached;
        std::sort(a.begin(), a.end(), byChannel);
        std::sort(b.begin(), b.end(), byChannel);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_SortFloor)->Unit(benchmark::kMicrosecond);

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"changed-device test", "BM_ChangedDeviceTest", "BM_SortFloor", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, kTargets); }
