// The run-information window tab: rebuilt from a cache of 2,000 windows on
// a 10 x 10 wall, against inserting the same 2,000 rows of six texts into a
// plain CSUIListCtrl in the same run (target: at most 2 x); 500 pushed
// opens applied one event each, against the same 500 row insertions
// (target: at most 2 x).
#include "lists/DlgWndList.h"
#include "lists/RunInfoRules.h"

#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

// Four benchmarks time a window tab against a plain list doing comparable row insertions, and main
// hands them to the runner with the pairs in kTargets, which refer to the benchmarks by function
// name as text. Each benchmark calls App() before it touches a widget, so they all share one
// QApplication. The plain list is also shared, while each tab and cache belongs to a single
// benchmark call.
QApplication &App()
{
    // QApplication keeps references to argc and argv, so both must live as long as the application
    // does.
    static int argc = 1;
    static char name[] = "plexa_bench_runinfo";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        // Qt picks its platform plugin while QApplication is constructed, so this has to be set
        // first; no display is then needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

std::wstring Key(const wchar_t *key, const wchar_t *) { return key; }

std::shared_ptr<TVK_WINDOW> Window(std::uint32_t i)
{
    auto w = std::make_shared<TVK_WINDOW>();
    w->handle = i;
    w->type = 1;
    // Window 1999 gets column 9 and row 199 % 10 = 9, so its corner is at 17280, 9720; handles 100
    // apart land on the same cell.
    w->rect = {static_cast<std::int32_t>((i % 10) * 1920), static_cast<std::int32_t>((i / 10 % 10) * 1080), 1920,
               1080};
    w->caption = L"Signal " + std::to_wstring(i);
    w->ip = L"10.0.0." + std::to_wstring(i % 250);
    w->UserAgent = L"client";
    return w;
}

void PlainRows(CSUIListCtrl &list, int rows)
{
    // The list outlives each pass, so without this the rows would pile up; the clearing is part of
    // the measured time.
    list.DeleteAllItems();
    for (int r = 0; r < rows; ++r) {
        list.InsertItem(r, std::to_wstring(r).c_str());
        list.SetItemText(r, 1, (L"Signal " + std::to_wstring(r)).c_str());
        list.SetItemText(r, 2, L"Video");
        list.SetItemText(r, 3, L"");
        list.SetItemText(r, 4, L"10.0.0.1");
        list.SetItemText(r, 5, L"client");
        list.SetItemData(r, static_cast<std::uintptr_t>(r));
    }
}

CSUIListCtrl &PlainList()
{
    static CSUIListCtrl *list = [] {
        auto *l = new CSUIListCtrl;
        for (int c = 0; c < 6; ++c)
            l->InsertColumn(c, L"c", ui::LVCFMT_LEFT, 80);
        return l;
    }();
    return *list;
}

void BM_WindowTabRebuild2000(benchmark::State &state)
{
    App();
    ommgr::CWallWindowCache cache;
    // Handles go in from 1999 down to 0, before timing starts, so only Build and Fill are
    // measured.
    for (std::uint32_t i = 0; i < 2000; ++i)
        cache.Opened(L"wall", Window(1999 - i));
    ommgr::CDlgWndList tab(&Key);
    for (auto _ : state)
        tab.Fill(cache.Build(L"wall"));
}
BENCHMARK(BM_WindowTabRebuild2000)->Unit(benchmark::kMillisecond);

void BM_PlainListInsert2000(benchmark::State &state)
{
    App();
    for (auto _ : state)
        PlainRows(PlainList(), 2000);
}
BENCHMARK(BM_PlainListInsert2000)->Unit(benchmark::kMillisecond);

void BM_PushedOpens500(benchmark::State &state)
{
    App();
    ommgr::CWallWindowCache cache;
    ommgr::CDlgWndList tab(&Key);
    std::vector<std::shared_ptr<TVK_WINDOW>> opened;
    for (std::uint32_t i = 0; i < 500; ++i)
        opened.push_back(Window(i));
    for (auto _ : state) {
        // Emptying the tab is timed, as it is in PlainRows.
        tab.Fill({});
        for (const auto &w : opened) {
            cache.Opened(L"wall", w);
            tab.AddRows({w});
        }
        // The next pass opens the same 500 handles again, so the cache drops the wall between
        // passes, outside the measured time.
        state.PauseTiming();
        cache.WallDeleted(L"wall");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PushedOpens500)->Unit(benchmark::kMillisecond);

void BM_PlainListInsert500(benchmark::State &state)
{
    App();
    for (auto _ : state)
        PlainRows(PlainList(), 500);
}
BENCHMARK(BM_PlainListInsert500)->Unit(benchmark::kMillisecond);

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"window tab of 2,000", "BM_WindowTabRebuild2000", "BM_PlainListInsert2000", bench::Bound::AtMost, 2},
    {"500 pushed opens", "BM_PushedOpens500", "BM_PlainListInsert500", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, kTargets); }
