// Expanding a group of 10,000 signals in a plug-in resource tree (listing
// from the warm local store on the tree's request worker, rights, insertion,
// sorting by type, order and natural name) against a plain QTreeWidget
// inserting the same 10,000 names and sorting them with the same comparison,
// in the same run. Target: at most 2 x.
#include "StoreAgentDouble.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PluginKit/ResourceTree.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <random>

namespace {

// Both the number of records built and the child count the expansion loop waits for, so the two
// stay in step. The target's label spells out 10,000 and does not follow this constant.
constexpr int kSignals = 10000;


// Gives every record the same image index, which keeps choosing a picture out of the measured
// time.
class Tree : public pluginkit::CResourceTreeBaseEx {
public:
    int GetItemImage(const TVK_RESOURCE &) override { return 0; }
};

const TVK_RESOURCE_LIST &Signals()
{
    // Built once, on the first call. The fixed seed gives the same shuffled order in every run of
    // this build, so both sides sort the same unsorted input.
    static const TVK_RESOURCE_LIST list = [] {
        std::vector<int> order(kSignals);
        for (int i = 0; i < kSignals; ++i)
            order[static_cast<std::size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        TVK_RESOURCE_LIST out;
        for (int i : order) {
            auto s = std::make_shared<SIGNAL_RESOURCE>();
            s->oid = L"RT_SIGNAL.bench" + std::to_wstring(i);
            s->type = RT_SIGNAL;
            s->name = L"Camera " + std::to_wstring(i);
            // Cycles through 3, 4 and 5 (i = 0, 1, 2, then 3 again at i = 3), so the records
            // differ in this field too.
            s->output = 3 + (i % 3);
            out.push_back(s);
        }
        return out;
    }();
    return list;
}

// Called by both benchmarks, so either can run alone under a filter; the flag keeps the agent from
// being registered twice.
void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    InitTVKExplorerHelper();
    auto *agent = new store_double::TableAgent(RT_SIGNAL); // owned by the store
    agent->records = Signals();
    RegisterLocalResourceAgent(agent);
    std::list<std::shared_ptr<TVK_RESOURCE>> warm;
    std::wstring root = L"RT_SIGNAL.ROOT.ID";
    EnumLocalResourceByGroup(RT_SIGNAL, root, warm); // the store holds the group now
}

void BM_ResourceTreeExpand(benchmark::State &state)
{
    Setup();
    // The manager is made once, while each iteration pays for building and destroying its own
    // tree, as the plain floor does.
    pluginkit::CVPluginResourceMgrBase manager(pluginkit::CreateResourceFactory(RT_SIGNAL));
    for (auto _ : state) {
        Tree tree;
        tree.SetResourceMgr(&manager);
        tree.InitImageList();
        tree.ReloadResources();
        // The listing arrives through the event loop, so events are pumped in slices of at most 5
        // ms until the root holds all its children. There is no time limit: the store must deliver
        // the full kSignals records or the loop does not end.
        while (!tree.RootItem() || tree.Loading() || tree.RootItem()->childCount() < kSignals)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        benchmark::DoNotOptimize(tree.RootItem()->childCount());
    }
}
// Wall-clock time, so that waiting for the request worker counts as well.
BENCHMARK(BM_ResourceTreeExpand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainTreeWidgetFloor(benchmark::State &state)
{
    Setup();
    for (auto _ : state) {
        QTreeWidget tree;
        auto *root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("root")});
        std::vector<const TVK_RESOURCE *> records;
        for (const auto &r : Signals())
            records.push_back(r.get());
        QList<QTreeWidgetItem *> items;
        for (const TVK_RESOURCE *r : records) {
            auto *item = new QTreeWidgetItem(QStringList{QString::fromStdWString(r->name)});
            // The record's address travels in the item so that the comparison can get back to it.
            // It stays valid because the static list in Signals() keeps the records alive.
            item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(r)));
            items.push_back(item);
        }
        std::stable_sort(items.begin(), items.end(), [](QTreeWidgetItem *a, QTreeWidgetItem *b) {
            return pluginkit::CResourceTreeBase::CompareListResources(
                       reinterpret_cast<const TVK_RESOURCE *>(a->data(0, Qt::UserRole).value<quintptr>()),
                       reinterpret_cast<const TVK_RESOURCE *>(b->data(0, Qt::UserRole).value<quintptr>())) < 0;
        });
        // The items have no parent until here; they are inserted already sorted, in one call, and
        // the tree then owns and deletes them.
        root->addChildren(items);
        root->setExpanded(true);
        benchmark::DoNotOptimize(root->childCount());
    }
}
BENCHMARK(BM_PlainTreeWidgetFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"group of 10,000 expanded", "BM_ResourceTreeExpand", "BM_PlainTreeWidgetFloor", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv)
{
    // Qt picks its platform plug-in while QApplication is constructed, so this has to come first;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = bench::RunBenchmarks(argc, argv, kTargets);
    return status;
}
