// The polling properties dialog against the bare grid in the same run:
//   - a group of 1,000 signals dropped into the dialog: the group listed
//     from a warm local store, one row per signal added, the grid painted;
//   - the same skinned grid, at the size the dialog gives it, given the same
//     1,000 rows directly (laid out once, the grid's fastest way), painted.
// Each round's dialog or grid is destroyed untimed, before the next one.
// The two run interleaved by default (repetitions in random order), so both
// meet the same load of a shared machine: run with --benchmark_repetitions=7
// and compare the medians. Target: at most 1.5 x.
#include "StoreAgentDouble.h"

#include "PollingPlugin.h"
#include "dialogs/SignalPollingProperty.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSignals = 1000;
const std::wstring kGroupId = L"RT_GROUP.bench";

void EnsureStore()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    pollplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    InitTVKExplorerHelper();
    auto *agent = new store_double::TableAgent(RT_SIGNAL);
    for (int i = 0; i < kSignals; ++i) {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->oid = L"RT_SIGNAL.bench" + std::to_wstring(i);
        s->type = RT_SIGNAL;
        s->name = L"Camera " + std::to_wstring(i);
        s->output = 3;
        agent->byGroup[kGroupId].push_back(s);
    }
    RegisterLocalResourceAgent(agent);
    std::list<std::shared_ptr<TVK_RESOURCE>> warm;
    std::wstring group = kGroupId;
    EnumLocalResourceByGroup(RT_SIGNAL, group, warm); // the store holds the group from now on
}

// The size the dialog gives its grid, so the bare grid paints as many rows
// of the same width.
QSize DialogGridSize()
{
    static QSize size;
    if (size.isEmpty()) {
        int minimum = 3, maximum = 7200;
        pollplugin::CSignalPollingProperty dialog(&minimum, &maximum, 1, L"", false);
        dialog.show();
        QCoreApplication::processEvents();
        size = dialog.Grid()->size();
    }
    return size;
}

void BM_DialogGroupDrop(benchmark::State &state)
{
    EnsureStore();
    int minimum = 3, maximum = 7200;
    // The dialog of the previous round is closed outside the timing, as the
    // bare grid is: what is measured is the drop, not the teardown.
    std::unique_ptr<pollplugin::CSignalPollingProperty> open;
    for (auto _ : state) {
        state.PauseTiming();
        open.reset();
        open = std::make_unique<pollplugin::CSignalPollingProperty>(&minimum, &maximum, 1, L"", false);
        pollplugin::CSignalPollingProperty &dialog = *open;
        dialog.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        std::list<std::shared_ptr<TVK_RESOURCE>> listed;
        std::wstring group = kGroupId;
        EnumLocalResourceByGroup(RT_SIGNAL, group, listed);
        dialog.AddSignalRows(std::vector<std::shared_ptr<TVK_RESOURCE>>(listed.begin(), listed.end()));
        QPixmap painted = dialog.Grid()->grab();
        benchmark::DoNotOptimize(painted.width());
        benchmark::DoNotOptimize(dialog.Grid()->GetPropertyCount());
    }
}
BENCHMARK(BM_DialogGroupDrop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void BM_BareGridRows(benchmark::State &state)
{
    EnsureStore();
    std::list<std::shared_ptr<TVK_RESOURCE>> listed;
    std::wstring group = kGroupId;
    EnumLocalResourceByGroup(RT_SIGNAL, group, listed);
    const QSize size = DialogGridSize();
    std::unique_ptr<CMFCPropertyGridCtrlEx> open;
    for (auto _ : state) {
        state.PauseTiming();
        open.reset();
        open = std::make_unique<CMFCPropertyGridCtrlEx>();
        CMFCPropertyGridCtrlEx &grid = *open;
        grid.resize(size);
        grid.EnableHeaderCtrl(true, L"Signal name", L"Seconds");
        grid.EnableDescriptionArea(false);
        grid.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (const auto &s : listed)
            grid.AddProperty(new CMFCPropertyGridPropertyEx(s->name, QVariant(QStringLiteral("180")), L"", 0, nullptr,
                                                            nullptr, L"0123456789"),
                             false, false);
        grid.AdjustLayout();
        QPixmap painted = grid.grab();
        benchmark::DoNotOptimize(painted.width());
    }
}
BENCHMARK(BM_BareGridRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"group of 1,000 dropped", "BM_DialogGroupDrop", "BM_BareGridRows", bench::Bound::AtMost, 1.5},
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Interleaved unless the caller says otherwise: run one after the other,
    // a change of the machine's load between them moved the ratio by 0.5.
    std::vector<char *> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(),
                     [](const char *a) { return std::strstr(a, "benchmark_enable_random_interleaving") != nullptr; }))
        args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    const int status = bench::RunBenchmarks(count, args.data(), kTargets);
    return status;
}
