// The signal pane's trees against plain QTreeWidgets in the same run:
//   - the signal view's reload of 100,000 signals in 100 groups of 1,000
//     (the group limit), every group expanded and sorted by type, until
//     painted, against a QTreeWidget given the same 100,100 texts and
//     pictures sorted with the same comparison;
//   - the search results filled with 10,000 hits, against the same floor for
//     10,000 rows;
//   - 10,000 queued added records applied in one drain, against inserting
//     them into the floor.
// The local store answers from a warm agent listing. Target: at most 2 x.
#include "SignalBenchSupport.h"

#include "module/SignalModule.h"
#include "pane/SignalDlg.h"
#include "trees/SignalTreeCtrl.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SignalCommon/SignalSort.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <random>

namespace {

// Every benchmark here works on one data set, built once per process, with the first call of Setup
// coming before its timing loop. The view benchmarks read it through the warmed store, while the
// plain trees read the same records straight from Site(). Both sides end in a grab(), except the
// two addition benchmarks, which time only the insertion. kHits has to stay a multiple of
// kPerGroup and no larger than kGroups * kPerGroup, because Hits() takes whole groups.
constexpr int kGroups = 100, kPerGroup = 1000, kHits = 10000;
constexpr const wchar_t *kRoot = L"RT_SIGNAL.ROOT.ID";

std::shared_ptr<SIGNAL_RESOURCE> MakeSignal(int i) { return signalbench::MakeSignal(L"RT_SIGNAL.bench", i); }

// Maps a parent's id to its children: kRoot to the 100 groups, and each group id to its 1,000
// signals. The map owns the records for the rest of the process, which lets tree items keep bare
// addresses of them. Look up known ids only, since operator[] adds an empty list for an unknown
// one.
std::map<std::wstring, TVK_RESOURCE_LIST> &Site()
{
    static std::map<std::wstring, TVK_RESOURCE_LIST> site = [] {
        std::map<std::wstring, TVK_RESOURCE_LIST> out;
        std::vector<int> order(kGroups * kPerGroup);
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        // Shuffling gives the sort by type real work, and the fixed seed repeats the same order
        // from run to run with the same standard library.
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (int g = 0; g < kGroups; ++g) {
            const std::wstring id = L"RT_GROUP.bench" + std::to_wstring(g);
            out[kRoot].push_back(std::make_shared<TVK_RESOURCE>(id, RT_GROUP, L"Group " + std::to_wstring(g), 0u));
            // Each group takes its own slice of the shuffled numbers, so no signal appears twice:
            // group 2, k = 5 reads order[2005].
            for (int k = 0; k < kPerGroup; ++k)
                out[id].push_back(MakeSignal(order[static_cast<std::size_t>(g * kPerGroup + k)]));
        }
        return out;
    }();
    return site;
}

// The signals of the first ten groups: the search hits.
std::vector<std::shared_ptr<TVK_RESOURCE>> Hits()
{
    std::vector<std::shared_ptr<TVK_RESOURCE>> list;
    // 10000 / 1000 gives groups 0 to 9. The list shares the records with Site() instead of copying
    // them.
    for (int g = 0; g < kHits / kPerGroup; ++g)
        for (const auto &r : Site()[L"RT_GROUP.bench" + std::to_wstring(g)])
            list.push_back(r);
    return list;
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    signalbench::WarmStore(Site()); // the store holds every group now
}

QPixmap Picture()
{
    // Built on the first call and not at namespace scope, because a QPixmap needs the application
    // object to exist. Later calls return cheap, implicitly shared copies.
    static QPixmap p = [] {
        QPixmap x(16, 16);
        x.fill(QColor(60, 120, 200));
        return x;
    }();
    return p;
}

// Strict "comes before" test for std::stable_sort: records that compare equal give false both ways
// and so keep their order. Both items must carry a record address under Qt::UserRole, as FloorItem
// sets it.
bool Sorted(QTreeWidgetItem *a, QTreeWidgetItem *b)
{
    return SIGNAL_COMMON::CompareByType(reinterpret_cast<const TVK_RESOURCE *>(a->data(0, Qt::UserRole).value<quintptr>()),
                                        reinterpret_cast<const TVK_RESOURCE *>(b->data(0, Qt::UserRole).value<quintptr>())) < 0;
}

// The item stores only the address of `r` and does not keep the record alive, so the record must
// outlive the item. The item has no parent yet; the caller hands it to a tree, which then deletes
// it.
QTreeWidgetItem *FloorItem(const TVK_RESOURCE &r)
{
    auto *item = new QTreeWidgetItem(QStringList{QString::fromStdWString(r.name)});
    item->setIcon(0, QIcon(Picture()));
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&r)));
    return item;
}

// Counts the signals, not the groups: only grandchildren of the root are added up. Without a root
// the result is 0, so it can be polled while the tree is still being filled.
int Loaded(const signalplugin::CSignalTreeCtrlVer &tree)
{
    int n = 0;
    if (QTreeWidgetItem *root = tree.RootItem())
        for (int i = 0; i < root->childCount(); ++i)
            n += root->child(i)->childCount();
    return n;
}

void BM_SignalViewReload(benchmark::State &state)
{
    Setup();
    for (auto _ : state) {
        signalplugin::CSignalTreeCtrlVer tree(false);
        tree.resize(400, 600);
        tree.SetResourceMgr(&signalplugin::ViewMgr());
        tree.InitImageList();
        tree.ReloadResources();
        // Wait for both conditions: loading has ended and all 100 * 1000 signals are in the tree.
        // Events are handled here in slices of about 5 ms, as no other event loop is running.
        while (tree.Loading() || Loaded(tree) < kGroups * kPerGroup)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        benchmark::DoNotOptimize(tree.grab());
    }
}
BENCHMARK(BM_SignalViewReload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainTreeFloor100k(benchmark::State &state)
{
    // This side never asks the store, but the call also builds Site(), which keeps that cost out
    // of the first iteration.
    Setup();
    for (auto _ : state) {
        QTreeWidget tree;
        tree.resize(400, 600);
        auto *root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("root")});
        for (const auto &g : Site()[kRoot]) {
            QTreeWidgetItem *group = FloorItem(*g);
            QList<QTreeWidgetItem *> items;
            for (const auto &r : Site()[g->oid])
                items.push_back(FloorItem(*r));
            // The children are sorted and attached while the group is still outside the tree, so
            // the view sees one insertion per group instead of one per signal.
            std::stable_sort(items.begin(), items.end(), Sorted);
            group->addChildren(items);
            root->addChild(group);
        }
        tree.expandAll();
        benchmark::DoNotOptimize(tree.grab());
    }
}
BENCHMARK(BM_PlainTreeFloor100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SearchTreeFill10k(benchmark::State &state)
{
    Setup();
    const auto list = Hits();
    // All hits are inserted with this one group, although their records come from ten.
    auto group = std::make_shared<TVK_RESOURCE>(L"RT_GROUP.bench0", RT_GROUP, L"Group 0", 0u);
    for (auto _ : state) {
        signalplugin::CSignalTreeCtrlVer tree(true);
        tree.resize(400, 600);
        tree.SetResourceMgr(&signalplugin::ViewMgr());
        tree.InitImageList();
        std::shared_ptr<TVK_RESOURCE> root;
        signalplugin::ViewMgr().FindResource(kRoot, root);
        QTreeWidgetItem *top = tree.InsertResourceWithGroup(nullptr, root, nullptr);
        tree.InsertBatch(top, [&] { // as the pane fills it
            for (const auto &r : list)
                tree.InsertResourceWithGroup(top, r, group);
        });
        top->setExpanded(true);
        benchmark::DoNotOptimize(tree.grab());
    }
}
// No fixed iteration count here, so the library chooses one; the 100,000-signal runs are held to
// 3.
BENCHMARK(BM_SearchTreeFill10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainTreeFloor10k(benchmark::State &state)
{
    Setup();
    const auto list = Hits();
    for (auto _ : state) {
        QTreeWidget tree;
        tree.resize(400, 600);
        auto *root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("root")});
        QList<QTreeWidgetItem *> items;
        for (const auto &r : list)
            items.push_back(FloorItem(*r));
        // One bulk insertion in the order of the hits; unlike the 100,000-row floor, nothing is
        // sorted.
        root->addChildren(items);
        root->setExpanded(true);
        benchmark::DoNotOptimize(tree.grab());
    }
}
BENCHMARK(BM_PlainTreeFloor10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 added records queued on the pane's notifier and applied by its
// drain (message 0xC00).
void BM_DrainOf10kAdditions(benchmark::State &state)
{
    Setup();
    std::vector<std::shared_ptr<TVK_RESOURCE>> added;
    for (int i = 0; i < kHits; ++i)
        added.push_back(MakeSignal(1000000 + i));
    for (auto _ : state) {
        state.PauseTiming();
        // Made and destroyed outside the measured time: the drain alone counts.
        auto owned = std::make_unique<signalplugin::CSignalDlg>();
        signalplugin::CSignalDlg &pane = *owned;
        pane.Create();
        pane.StartPane();
        signalplugin::CSignalTreeCtrlVer &tree = *pane.SignalTree();
        while (tree.Loading() || Loaded(tree) < kGroups * kPerGroup)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTreeWidgetItem *target = tree.RootItem()->child(0);
        signalplugin::CSignalTreeCtrlVer::ItemData(target)->fullRight = 1;
        const std::wstring group = signalplugin::CSignalTreeCtrlVer::ItemData(target)->resource->oid;
        for (const auto &r : added)
            pane.SignalNotifier()->OnAdd(group, r);
        // Read after queueing and just before the timed call, so the check below can tell that
        // exactly one drain did the work.
        const int drains = pane.Drains();
        state.ResumeTiming();
        pane.DrainNotifiers();
        state.PauseTiming();
        // The first group must have grown from 1,000 to 11,000 children in that single drain;
        // otherwise the run is reported as an error and not as a time.
        if (target->childCount() != kPerGroup + kHits || pane.Drains() != drains + 1)
            state.SkipWithError("the drain did not apply every record");
        pane.Shutdown();
        // `pane`, `tree` and `target` all refer into this object and must not be used after this
        // point.
        owned.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrainOf10kAdditions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainTreeFloorAdditions(benchmark::State &state)
{
    Setup();
    std::vector<std::shared_ptr<TVK_RESOURCE>> added;
    for (int i = 0; i < kHits; ++i)
        added.push_back(MakeSignal(1000000 + i));
    for (auto _ : state) {
        state.PauseTiming();
        QTreeWidget tree;
        auto *group = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("group")});
        for (const auto &r : Site()[L"RT_GROUP.bench0"])
            group->addChild(FloorItem(*r));
        state.ResumeTiming();
        for (const auto &r : added)
            group->addChild(FloorItem(*r));
        // Sorts once after all insertions, by the text of column 0 and not with the comparison in
        // Sorted.
        group->sortChildren(0, Qt::AscendingOrder);
        benchmark::DoNotOptimize(group->childCount());
    }
}
BENCHMARK(BM_PlainTreeFloorAdditions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"reload of 100,000 signals", "BM_SignalViewReload", "BM_PlainTreeFloor100k", bench::Bound::AtMost, 2},
    {"search results of 10,000", "BM_SearchTreeFill10k", "BM_PlainTreeFloor10k", bench::Bound::AtMost, 2},
    {"drain of 10,000 additions", "BM_DrainOf10kAdditions", "BM_PlainTreeFloorAdditions", bench::Bound::AtMost, 2},
};

// The BENCHMARK lines register themselves before main runs, so a new benchmark needs no call here;
// it needs an entry in kTargets only if it is to be held to a bound.
int main(int argc, char **argv) { return signalbench::RunOffscreen(argc, argv, kTargets); }
