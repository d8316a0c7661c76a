// Filling the processor display-device window for a processor of 4,096
// outputs (the source list, the sort by name, five texts per row) against
// filling the same skinned report list with the same rows, already sorted
// and formatted, in the same run. Target: at most 1.5 x.
#include "core/WallMgrModule.h"
#include "device_dialogs/ProDisplayDevDlg.h"

#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QApplication>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kOutputs = 4096;

std::shared_ptr<PROCESSOR_RESOURCE> BigProcessor()
{
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = L"RT_PROCESSOR.big";
    p->strsysid = L"S";
    std::mt19937 rng(7);
    for (int i = 0; i < kOutputs; ++i) {
        DISPLAY_OUTPUT o;
        o.ip = L"10.0." + std::to_wstring(rng() % 256) + L"." + std::to_wstring(rng() % 256);
        o.cube = {std::uint32_t(i % 64), std::uint32_t(i / 64)};
        o.slot = std::uint32_t(i % 16);
        o.channel = std::uint32_t(i % 4);
        p->display.push_back(o);
    }
    return p;
}

void BM_FillDisplayDevices(benchmark::State &state)
{
    const auto p = BigProcessor();
    wallmgr::CProDisplayDevDlg dlg(nullptr);
    dlg.show();
    for (auto _ : state) {
        dlg.Fill(p.get(), L"S");
        benchmark::DoNotOptimize(dlg.List()->GetItemCount());
    }
}
BENCHMARK(BM_FillDisplayDevices)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillPreSortedFloor(benchmark::State &state)
{
    const auto p = BigProcessor();
    struct Row {
        std::wstring texts[5];
    };
    std::vector<DISPLAY_OUTPUT> sorted(p->display.begin(), p->display.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.ip < b.ip; });
    std::vector<Row> rows;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        char rc[16];
        std::snprintf(rc, sizeof rc, "%.2u-%.2u", sorted[i].cube.y, sorted[i].cube.x);
        rows.push_back({{std::to_wstring(i + 1), sorted[i].ip, std::wstring(rc, rc + std::strlen(rc)),
                         std::to_wstring(sorted[i].slot), std::to_wstring(sorted[i].channel)}});
    }
    wallmgr::CProDisplayDevDlg holder(nullptr); // the same list control, columns and window
    holder.show();
    CSUIListCtrl *list = holder.List();
    for (auto _ : state) {
        list->DeleteAllItems();
        list->setUpdatesEnabled(false);
        int n = 0;
        for (const Row &r : rows) {
            const int row = list->InsertItem(n, r.texts[0].c_str());
            for (int c = 1; c < 5; ++c)
                list->SetItemText(row, c, r.texts[c].c_str());
            list->SetItemData(row, std::uintptr_t(n));
            ++n;
        }
        list->setUpdatesEnabled(true);
        benchmark::DoNotOptimize(list->GetItemCount());
    }
}
BENCHMARK(BM_FillPreSortedFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"display devices of 4,096 outputs", "BM_FillDisplayDevices", "BM_FillPreSortedFloor", bench::Bound::AtMost, 1.5},
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    wallmgr::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    const int status = bench::RunBenchmarks(argc, argv, kTargets);
    return status;
}
