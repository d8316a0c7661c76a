// The skinned report list against plain Qt in the same run:
// - one repaint of a page of a list holding 100,000 rows, against a plain
//   QTreeView over the same model with uniform rows: target at most 1.5 x;
// - the same repaint with 100 rows and with 100,000 rows: within 1.2 x of
//   each other (a page costs the same whatever the list holds);
// - a skinned property grid of 2,000 rows scrolled one step and repainted,
//   against a QTreeWidget with the same texts scrolled one step and
//   repainted: target at most 2 x.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include "UiTestSupport.h"

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>
#include <string>

namespace {

constexpr QSize kListSize(640, 600);

void FillRows(CMFCListCtrl &list, int rows)
{
    list.InsertColumn(0, L"No.", 0, 80);
    list.InsertColumn(1, L"Name", 0, 300);
    list.InsertColumn(2, L"Model", 2, 200);
    for (int i = 0; i < rows; ++i) {
        list.InsertItem(i, std::to_wstring(i).c_str());
        list.SetItemText(i, 1, (L"Processor " + std::to_wstring(i)).c_str());
        list.SetItemText(i, 2, L"ORV 600T");
    }
}

// A list of n rows scrolled to the middle, painted once per iteration.
void BM_SkinnedListPage(benchmark::State &state)
{
    CSUIListCtrl list;
    list.resize(kListSize);
    FillRows(list, static_cast<int>(state.range(0)));
    list.show();
    list.EnsureVisible(static_cast<int>(state.range(0)) / 2);
    QImage target(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        list.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_PlainTreeViewPage(benchmark::State &state)
{
    CMFCListCtrl source; // its model holds the rows
    FillRows(source, static_cast<int>(state.range(0)));
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setModel(source.ListModel());
    view.resize(kListSize);
    view.header()->resizeSection(0, 80);
    view.header()->resizeSection(1, 300);
    view.header()->resizeSection(2, 200);
    view.show();
    view.scrollTo(source.ListModel()->index(static_cast<int>(state.range(0)) / 2, 0));
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

constexpr int kGridRows = 2000;

void BM_PropertyGridScrollStep(benchmark::State &state)
{
    CMFCPropertyGridCtrlEx grid;
    grid.resize(400, 600);
    for (int i = 0; i < kGridRows; ++i)
        grid.AddProperty(new CMFCPropertyGridPropertyEx(L"Row " + std::to_wstring(i), QVariant(i)), false, false);
    grid.show();
    grid.AdjustLayout();
    QImage target(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 1;
    for (auto _ : state) {
        grid.OnVScroll(step, 0); // one line down, then up again
        step = 1 - step;
        grid.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_PlainTreeWidgetScrollStep(benchmark::State &state)
{
    QTreeWidget tree;
    tree.setColumnCount(2);
    tree.setUniformRowHeights(true);
    tree.resize(400, 600);
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < kGridRows; ++i)
        items.push_back(new QTreeWidgetItem({QStringLiteral("Row %1").arg(i), QString::number(i)}));
    tree.addTopLevelItems(items);
    tree.show();
    QImage target(tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 1;
    for (auto _ : state) {
        tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->value() + (step ? 1 : -1));
        step = 1 - step;
        tree.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(BM_PropertyGridScrollStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTreeWidgetScrollStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinnedListPage)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTreeViewPage)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"page of 100,000 rows", "BM_SkinnedListPage/100000", "BM_PlainTreeViewPage/100000", bench::Bound::AtMost, 1.5},
    {"page of 100,000 rows against 100 rows", "BM_SkinnedListPage/100000", "BM_SkinnedListPage/100", bench::Bound::AtMost, 1.2},
    {"property grid scroll step", "BM_PropertyGridScrollStep", "BM_PlainTreeWidgetScrollStep", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv)
{
    uitest::App(); // offscreen, the library started on the runtime tree
    const int status = bench::RunBenchmarks(argc, argv, kTargets);
    return status;
}
