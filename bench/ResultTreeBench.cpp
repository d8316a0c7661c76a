// The result dialogs' tree and the skinned tree's selection against plain
// Qt in the same run:
// - a mode result of 50 walls with 200 failed windows each (10,000 window
//   lines) turned into the mode dialog's tree (status texts, names from a
//   stand-in store, cached per dialog), against inserting the same texts
//   into a plain QTreeWidget: target at most 2 x;
// - GetSelectedCount and SelectItems over 100,000 visible items against a
//   plain walk of the same items: target at most 2 x.
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include "ResultTestSupport.h"

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kWalls = 50, kWindowsPerWall = 200;
// The cast to 64 bits comes before the shift, since shifting a 32-bit int by 32 is undefined. The
// result is 0x0001000100003010: 0x10001 in the upper half, 0x3010 in the lower.
constexpr std::uint64_t kRefused = (std::uint64_t(0x10001) << 32) | 0x3010;

const std::list<MODE_ERROR_INFO> &ModeResult()
{
    static const std::list<MODE_ERROR_INFO> list = [] {
        std::list<MODE_ERROR_INFO> out;
        for (int w = 0; w < kWalls; ++w) {
            MODE_ERROR_INFO m;
            m.wallid = L"RT_WALL.bench" + std::to_wstring(w);
            m.status = kRefused;
            for (int i = 0; i < kWindowsPerWall; ++i) {
                WndOpResultTree r;
                r.status = kRefused;
                r.window = std::make_shared<TVK_BASE_WINDOW>();
                WND_SPATH_NODE n;
                // 200 windows share 40 ids, each used five times per wall, and every wall uses the
                // same 40. The 10,000 lines therefore need just 40 different signal names, which
                // is the case a per-dialog name cache serves.
                n.src.oid = L"RT_SIGNAL.bench" + std::to_wstring(i % 40);
                n.src.type = 3; // RT_SIGNAL
                r.window->spathroad.push_back(n);
                m.open.push_back(r);
            }
            out.push_back(std::move(m));
        }
        return out;
    }();
    return list;
}

// The mode dialog's tree filling alone (no show).
class BenchModeDlg : public CModeErrorDlg {
public:
    // The dialog gets a pointer to the static list, which outlives every dialog made here.
    BenchModeDlg() : CModeErrorDlg(&ModeResult(), nullptr, nullptr, nullptr) {}
    // Runs anew for each dialog, so loading the texts and formats is part of the dialog's measured
    // time.
    void Fill()
    {
        LoadTexts();
        LoadFormats();
        FillErrorTree();
    }
};

// The texts the dialog shows, made once, for the plain tree.
struct PlainLines {
    std::vector<QString> walls;
    // Parallel to walls: windows[w] holds the lines under walls[w], and both grow by one in the
    // same loop pass.
    std::vector<std::vector<QString>> windows;
};

// Takes the texts from a filled dialog, so the plain tree shows exactly the same strings. The name
// agents must be registered before the first call, because the result is kept for the whole run.
const PlainLines &Texts()
{
    static const PlainLines lines = [] {
        BenchModeDlg dlg;
        dlg.Fill();
        PlainLines out;
        QTreeWidgetItem *root = dlg.Tree()->topLevelItem(0);
        for (int w = 0; w < root->childCount(); ++w) {
            QTreeWidgetItem *wall = root->child(w);
            out.walls.push_back(wall->text(0));
            std::vector<QString> windows;
            // The window lines hang under the wall's first child. This relies on each wall having
            // one, which holds as ModeResult gives each wall 200 windows.
            QTreeWidgetItem *group = wall->child(0);
            for (int i = 0; i < group->childCount(); ++i)
                windows.push_back(group->child(i)->text(0));
            out.windows.push_back(std::move(windows));
        }
        return out;
    }();
    return lines;
}

void BM_ModeResultTree_Dialog(benchmark::State &state)
{
    std::size_t lines = 0;
    for (auto _ : state) {
        BenchModeDlg dlg;
        dlg.Fill();
        // Counts the root's direct children, which are the walls (50) and not the window lines.
        lines = static_cast<std::size_t>(dlg.Tree()->topLevelItem(0)->childCount());
        benchmark::DoNotOptimize(lines);
    }
    // Marks the run as failed if the tree came out with another number of walls, so that a
    // half-filled tree does not pass as a fast one.
    if (lines != static_cast<std::size_t>(kWalls))
        state.SkipWithError("the dialog did not list every wall");
}

void BM_ModeResultTree_PlainTree(benchmark::State &state)
{
    // Fetched before the loop, so the dialog that supplies the texts is not timed. Each iteration
    // then creates 1 root, 50 walls, 50 groups and 10,000 lines: 10,101 items.
    const PlainLines &texts = Texts();
    for (auto _ : state) {
        QTreeWidget tree;
        auto *root = new QTreeWidgetItem(&tree, {QStringLiteral("Execution mode result")});
        for (std::size_t w = 0; w < texts.walls.size(); ++w) {
            auto *wall = new QTreeWidgetItem(root, {texts.walls[w]});
            auto *group = new QTreeWidgetItem(wall, {QStringLiteral("Window operation")});
            for (const QString &line : texts.windows[w])
                new QTreeWidgetItem(group, {line});
        }
        tree.expandAll();
        benchmark::DoNotOptimize(root);
    }
}

// 1,000 groups of 99 children, all expanded: 100,000 visible items.
CSUITreeCtrl &BigTree()
{
    // One tree shared by the three selection benchmarks, so a selection made in one is still there
    // in the next. It is held by pointer and not deleted, so no widget destructor runs after
    // main's QApplication is gone.
    static CSUITreeCtrl *tree = [] {
        auto *t = new CSUITreeCtrl;
        for (int g = 0; g < 1000; ++g) {
            auto *group = new QTreeWidgetItem(t, {QStringLiteral("group")});
            for (int i = 0; i < 99; ++i)
                new QTreeWidgetItem(group, {QStringLiteral("item")});
        }
        t->expandAll();
        return t;
    }();
    return *tree;
}

void BM_Selection_GetSelectedCount(benchmark::State &state)
{
    CSUITreeCtrl &tree = BigTree();
    // Starts from a known state, whatever an earlier benchmark left selected.
    tree.ClearSelection();
    // Groups 100 to 399 give 300 x 100 = 30,000 items; the range ends on the header of group 400,
    // before its 99 children.
    tree.SelectItems(tree.topLevelItem(100), tree.topLevelItem(400)); // about 30,000 items
    unsigned n = 0;
    for (auto _ : state) {
        n = tree.GetSelectedCount();
        benchmark::DoNotOptimize(n);
    }
    // Shown beside the time, so a reader can check that the count ran over a selection of the
    // expected size.
    state.counters["selected"] = n;
}

void BM_Selection_SelectItems(benchmark::State &state)
{
    CSUITreeCtrl &tree = BigTree();
    QTreeWidgetItem *from = tree.topLevelItem(100), *to = tree.topLevelItem(400);
    // Nothing is cleared between iterations, so from the second one on the call meets the
    // selection left by the one before.
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.SelectItems(from, to));
}

void BM_Selection_PlainWalk(benchmark::State &state)
{
    CSUITreeCtrl &tree = BigTree();
    for (auto _ : state) {
        unsigned n = 0;
        // Tests the hidden flag and not the selection, so it visits all 100,000 items whatever ran
        // earlier. It is the floor of both selection targets.
        for (QTreeWidgetItemIterator it(&tree, QTreeWidgetItemIterator::NotHidden); *it; ++it)
            ++n;
        benchmark::DoNotOptimize(n);
    }
}

// These run without UseRealTime, so the library sets the iteration counts from the main thread's
// CPU time, for the floors as well.
BENCHMARK(BM_ModeResultTree_Dialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModeResultTree_PlainTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Selection_GetSelectedCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Selection_SelectItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Selection_PlainWalk)->Unit(benchmark::kMillisecond);

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"mode result tree", "BM_ModeResultTree_Dialog", "BM_ModeResultTree_PlainTree", bench::Bound::AtMost, 2},
    {"selected count", "BM_Selection_GetSelectedCount", "BM_Selection_PlainWalk", bench::Bound::AtMost, 2},
    {"select items", "BM_Selection_SelectItems", "BM_Selection_PlainWalk", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int reserved = 1;
    StartupQCLSoftwareUI(&reserved);
    // PLEXA_RUNTIME_DIR has to expand to a string literal, since it is joined to the wide "/" at
    // compile time.
    ui::GlobalManager::SetSkinPath(PLEXA_RUNTIME_DIR L"/");
    ui::GlobalManager::Startup(PLEXA_RUNTIME_DIR L"/", false, L"themes", L"lang/zh_CN");
    // These agents live on main's stack and are registered by address, so they are unregistered
    // below before they go out of scope.
    uitest::NameAgent walls(7, true), signalNames(3, true);
    RegisterLocalResourceAgent(&walls);
    RegisterLocalResourceAgent(&signalNames);
    CSUIAutoChangeInstance libraryTexts;
    // The status is kept instead of returned at once, so that the agents are unregistered first.
    const int status = bench::RunBenchmarks(argc, argv, kTargets);
    UnregisterLocalResourceAgent(&walls);
    UnregisterLocalResourceAgent(&signalNames);
    return status;
}
