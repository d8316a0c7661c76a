// The user plug-in's signal right tree: expanding a group of 10,000 signals
// (the account's right answer in hand, pictures through the resource
// picture cache), ticking every leaf and collecting the rights, against a
// plain QTreeWidget inserting the same 10,000 names with check boxes and
// reading their states back, in the same run. Target: at most 2 x.
#include "rights_trees/ResourceRightTree.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <random>

namespace {

constexpr int kSignals = 10000;

const std::list<std::shared_ptr<TVK_RESOURCE>> &Signals()
{
    static const std::list<std::shared_ptr<TVK_RESOURCE>> list = [] {
        std::vector<int> order(kSignals);
        for (int i = 0; i < kSignals; ++i)
            order[static_cast<std::size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        std::list<std::shared_ptr<TVK_RESOURCE>> out;
        for (int i : order) {
            auto s = std::make_shared<SIGNAL_RESOURCE>();
            s->oid = L"RT_SIGNAL.bench" + std::to_wstring(i);
            s->type = RT_SIGNAL;
            s->name = L"Camera " + std::to_wstring(i);
            s->output = 3 + (i % 3);
            out.push_back(s);
        }
        return out;
    }();
    return list;
}

void BM_RightTreeExpandTickAndCollect(benchmark::State &state)
{
    auto right = std::make_shared<RESOURCE_RIGHT>();
    right->type = RT_SIGNAL;
    for (auto _ : state) {
        usermgr::CSignalResourceTreeCtrl tree;
        tree.SetStore(
            [&](const std::wstring &, int, const std::wstring &, USER_RIGHT_PTR &out, std::uint64_t *) {
                out = right;
                return LocalLookup::kFound;
            },
            [](int, const std::wstring &, std::list<std::shared_ptr<TVK_RESOURCE>> &out) { out = Signals(); });
        tree.SetCheckBoxes(true);
        tree.SetRightContext(RT_SIGNAL, 2, L"RT_USER.bench", nullptr, nullptr);
        tree.Initialize(false, false); // the root expands: 10,000 children inserted and sorted
        tree.CheckAllLeaves(tree.RootItem());
        USER_RIGHT_PTR added, removed;
        tree.GetRights(added, removed);
        if (tree.RootItem()->childCount() != kSignals ||
            std::dynamic_pointer_cast<RESOURCE_RIGHT>(removed)->oids.size() != kSignals)
            state.SkipWithError("not every signal was ticked");
    }
}
BENCHMARK(BM_RightTreeExpandTickAndCollect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCheckedTreeWidgetFloor(benchmark::State &state)
{
    for (auto _ : state) {
        QTreeWidget tree;
        auto *root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("root")});
        QList<QTreeWidgetItem *> items;
        for (const auto &r : Signals()) {
            auto *item = new QTreeWidgetItem(QStringList{QString::fromStdWString(r->name)});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            items.push_back(item);
        }
        root->addChildren(items);
        root->setExpanded(true);
        std::set<std::wstring> ticked;
        auto it = Signals().begin();
        for (int i = 0; i < root->childCount(); ++i, ++it) {
            root->child(i)->setCheckState(0, Qt::Checked);
            if (root->child(i)->checkState(0) == Qt::Checked)
                ticked.insert((*it)->oid);
        }
        benchmark::DoNotOptimize(ticked.size());
    }
}
BENCHMARK(BM_PlainCheckedTreeWidgetFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"right tree of 10,000", "BM_RightTreeExpandTickAndCollect", "BM_PlainCheckedTreeWidgetFloor", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/"); // the pictures load as in the client
    const int status = bench::RunBenchmarks(argc, argv, kTargets);
    return status;
}
