// The plan tree with 5,000 plans in 100 groups: groups and plans inserted as
// the store hands them over, every level expanded and each group sorted by
// type, against the floor of sorting the same 5,000 records with
// CompareResourceOrder and inserting their names into a plain QTreeWidget in
// the same run. Target: at most 3 x the floor.
#include "pane/PlanTreeCtrl.h"

#include <QCL_PluginKit/ResourceNotifier.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>

namespace {

// 100 groups of 50 plans make the 5,000 records. The lookup that ends each timed tree round spells
// out group 99 and plan 0, so a smaller kGroups needs that id changed as well.
constexpr int kGroups = 100, kPlansPerGroup = 50;
constexpr wchar_t kRoot[] = L"RT_PLAN.ROOT.ID";

// Builds the one QApplication on the first call, since Qt needs it before any widget exists; later
// calls return the same object. argc and argv are static because QApplication keeps references to
// them for its whole life. The platform variable is set first because the constructor reads it.
QApplication &App()
{
    static int argc = 1;
    static char name[] = "plexa_bench_plan_tree";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Stands in for the store: it puts the root in place and sets the loaded flags itself, so a round
// needs nothing beyond the records.
class BenchTree : public planplugin::CPlanTreeCtrl {
public:
    // Has to run before any records are handed over, because the groups are added under the id
    // kRoot.
    void MakeRoot()
    {
        HTREEITEM root = InsertResourceItem(nullptr, std::make_shared<TVK_RESOURCE>(kRoot, RT_GROUP, L"Plan", 0u), {});
        m_items[kRoot].loaded = true;
        ItemData(root)->fullRight = 1;
    }
    void MarkLoaded(const std::wstring &id) { m_items[id].loaded = true; }
};

struct Data {
    std::vector<std::shared_ptr<TVK_RESOURCE>> groups;
    std::vector<std::vector<std::shared_ptr<TVK_RESOURCE>>> plans;
};

// Both benchmarks read the same records, built once on the first call, which they make before
// their loops so that the building is not timed. plans[g] holds the plans of groups[g], so the two
// vectors must grow together.
const Data &Records()
{
    static const Data d = [] {
        Data out;
        for (int g = 0; g < kGroups; ++g) {
            out.groups.push_back(std::make_shared<TVK_RESOURCE>(L"RT_GROUP.g" + std::to_wstring(g), RT_GROUP,
                                                                L"Group " + std::to_wstring(g), 0u));
            out.plans.emplace_back();
            // Plans are stored from 49 down to 0, so sorting has work to do. Of the 50, the 17
            // whose number divides by 3 (0, 3, ... 48) are not manual and the other 33 are, which
            // gives each group a mix.
            for (int p = kPlansPerGroup - 1; p >= 0; --p) {
                auto plan = std::make_shared<PLAN_RESOURCE>();
                plan->oid = L"RT_PLAN.g" + std::to_wstring(g) + L"p" + std::to_wstring(p);
                plan->type = RT_PLAN;
                plan->name = L"Plan " + std::to_wstring(p);
                plan->manual = p % 3 != 0;
                out.plans.back().push_back(plan);
            }
        }
        return out;
    }();
    return d;
}

void BM_PlanTreeLoadExpandSort(benchmark::State &state)
{
    App();
    const Data &d = Records();
    for (auto _ : state) {
        state.PauseTiming();
        // The manager is declared before the tree that gets its address, so it is destroyed after
        // it.
        pluginkit::CVPluginResourceMgr manager(std::make_unique<pluginkit::CPlanFactory>());
        BenchTree tree;
        tree.SetResourceMgr(&manager);
        tree.MakeRoot();
        state.ResumeTiming();
        tree.OnResourcesAdded(kRoot, d.groups);
        for (int g = 0; g < kGroups; ++g) {
            // The group's item exists by now, because the root's groups were added first; the flag
            // is set before its plans arrive.
            tree.MarkLoaded(d.groups[static_cast<std::size_t>(g)]->oid);
            tree.OnResourcesAdded(d.groups[static_cast<std::size_t>(g)]->oid, d.plans[static_cast<std::size_t>(g)]);
        }
        tree.ExpandAllItems();
        tree.SetSortMode(kRoot, pluginkit::CSortableTreeCtrl::kByType);
        for (const auto &g : d.groups)
            tree.SetSortMode(g->oid, pluginkit::CSortableTreeCtrl::kByType);
        benchmark::DoNotOptimize(tree.FindItemByResource(L"RT_PLAN.g99p0"));
    }
}

void BM_PlainSortAndInsert(benchmark::State &state)
{
    App();
    const Data &d = Records();
    for (auto _ : state) {
        state.PauseTiming();
        QTreeWidget tree;
        state.ResumeTiming();
        auto *root = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("Plan")));
        // The records are const and shared by all rounds, so a copy is sorted. Only the pointers
        // are copied, and every round starts from the same unsorted order.
        auto groups = d.groups;
        std::sort(groups.begin(), groups.end(),
                  [](const auto &a, const auto &b) { return pluginkit::CompareResourceOrder(a, b) < 0; });
        for (std::size_t g = 0; g < groups.size(); ++g) {
            auto *gi = new QTreeWidgetItem(root, QStringList(QString::fromStdWString(groups[g]->name)));
            auto plans = d.plans[g];
            std::sort(plans.begin(), plans.end(),
                      [](const auto &a, const auto &b) { return pluginkit::CompareResourceOrder(a, b) < 0; });
            for (const auto &p : plans)
                new QTreeWidgetItem(gi, QStringList(QString::fromStdWString(p->name)));
        }
        tree.expandAll();
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
}

} // namespace

// kTargets repeats these function names as strings, so a rename has to be made in both places.
BENCHMARK(BM_PlanTreeLoadExpandSort)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainSortAndInsert)->Unit(benchmark::kMillisecond)->Iterations(5);
// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"plan tree of 5,000 plans", "BM_PlanTreeLoadExpandSort", "BM_PlainSortAndInsert", bench::Bound::AtMost, 3},
};

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, kTargets); }
