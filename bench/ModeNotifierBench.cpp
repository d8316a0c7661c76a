// The mode tree kept current by the change notifier: 2,000 pushed mode
// additions delivered to the notifier on a thread of its own (as the client
// library's pushed-message thread delivers them) until the tree shows the
// last, against the floor of the same 2,000 records applied directly to the
// tree on the GUI thread in the same run. Target: at most 2 x the floor
// (a notifier that slept 50 ms per change would take 100 s).
#include "pane/ModeTreeCtrl.h"

#include <QCL_PluginKit/ResourceNotifier.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <thread>

namespace {

constexpr int kChanges = 2000;
constexpr wchar_t kRoot[] = L"RT_MODE.ROOT.ID";

QApplication &App()
{
    static int argc = 1;
    static char name[] = "plexa_bench_mode_notifier";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

class BenchTree : public modeplugin::CModeTreeCtrl {
public:
    // A root that has been listed and that the user may use.
    void MakeRoot()
    {
        HTREEITEM root = InsertResourceItem(nullptr, std::make_shared<TVK_RESOURCE>(kRoot, RT_GROUP, L"Mode", 0u), {});
        m_items[kRoot].loaded = true;
        ItemData(root)->fullRight = 1;
    }
};

std::vector<std::shared_ptr<TVK_RESOURCE>> Modes()
{
    std::vector<std::shared_ptr<TVK_RESOURCE>> out;
    out.reserve(kChanges);
    for (int i = 0; i < kChanges; ++i) {
        auto m = std::make_shared<MODE_RESOURCE>();
        m->oid = L"RT_MODE.b" + std::to_wstring(i);
        m->type = RT_MODE;
        m->name = L"mode " + std::to_wstring(i);
        out.push_back(m);
    }
    return out;
}

void BM_NotifierToTree(benchmark::State &state)
{
    App();
    const auto modes = Modes();
    for (auto _ : state) {
        state.PauseTiming();
        pluginkit::CVPluginResourceMgr manager(std::make_unique<pluginkit::CModeFactory>());
        BenchTree tree;
        tree.SetResourceMgr(&manager);
        tree.MakeRoot();
        pluginkit::CITVKNotifier notifier(RT_MODE);
        notifier.SetTargetWnd(&tree);
        tree.SetNotifier(&notifier);
        const std::wstring last = modes.back()->oid;
        state.ResumeTiming();
        std::thread pushes([&] {
            for (const auto &m : modes)
                notifier.OnAdd(kRoot, m);
        });
        while (!tree.FindItemByResource(last))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pushes.join();
        state.PauseTiming();
        tree.SetNotifier(nullptr);
        state.counters["drains"] = tree.Drains();
        state.ResumeTiming();
    }
}

void BM_DirectToTree(benchmark::State &state)
{
    App();
    const auto modes = Modes();
    for (auto _ : state) {
        state.PauseTiming();
        pluginkit::CVPluginResourceMgr manager(std::make_unique<pluginkit::CModeFactory>());
        BenchTree tree;
        tree.SetResourceMgr(&manager);
        tree.MakeRoot();
        state.ResumeTiming();
        for (const auto &m : modes)
            tree.OnResourcesAdded(kRoot, {m});
        benchmark::DoNotOptimize(tree.FindItemByResource(modes.back()->oid));
    }
}

} // namespace

BENCHMARK(BM_NotifierToTree)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DirectToTree)->Unit(benchmark::kMillisecond)->Iterations(5);
// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"2,000 pushed mode changes", "BM_NotifierToTree", "BM_DirectToTree", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, kTargets); }
