// Opening the mode editor on a stored mode of 500 windows on one wall: the
// dialog built, its lists filled and the wall drawn once, against the floor
// of inserting the same 1,000 row texts into two report lists and painting
// 500 captioned rectangles into an image of the drawing's size, in the same
// run. Target: at most 2 x the floor.
#include "ModeWallRecord.h"
#include "StoreAgentDouble.h"

#include "editor/DlgModeProperty.h"
#include "execute/ModePlugin.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

namespace {

// Times two Google Benchmark loops over the same 500 rectangles. RectOf gives the geometry to
// both, so the dialog's wall and the plainly painted image hold equally many boxes. App and
// FillStore set up the process-wide application and resource store before the dialog loop starts,
// and later calls reuse them. The dialog is opened by the oid that FillStore gives the mode, so
// the two strings must stay equal.
constexpr int kWindows = 500;

QApplication &App()
{
    // QApplication keeps using argc and argv for its whole life, so they are static. The platform
    // is set before construction, because Qt reads it there.
    static int argc = 1;
    static char name[] = "plexa_bench_mode_editor";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Lays the windows out 25 to a row, 150 apart across and 100 down: i = 26 gives 150,100 and the
// last, i = 499, gives 3600,1900.
TVK_RECT RectOf(int i) { return {(i % 25) * 150, (i / 25) * 100, 300, 200}; }

void FillStore()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    InitTVKExplorerHelper();
    auto *walls = new store_double::TableAgent(RT_WALL);
    auto wall = modetest::TestWall(L"RT_WALL.bench", L"Bench wall", 2, 2);
    walls->records = {wall};
    auto *modes = new store_double::TableAgent(RT_MODE);
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->oid = L"RT_MODE.bench";
    mode->type = RT_MODE;
    mode->name = L"Five hundred";
    mode->wallid = wall->oid;
    for (int i = 0; i < kWindows; ++i) {
        MODE_WINDOW w;
        w.type = WT_DSP;
        w.rect = RectOf(i);
        w.zOrder = static_cast<std::uint32_t>(i + 1);
        w.paramfile = L"file " + std::to_wstring(i);
        mode->windows.window.push_back(w);
    }
    modes->records = {mode};
    RegisterLocalResourceAgent(walls);
    RegisterLocalResourceAgent(modes);
}

void BM_OpenEditor(benchmark::State &state)
{
    App();
    FillStore();
    for (auto _ : state) {
        modeplugin::CDlgModeProperty dialog(modeplugin::kEditorModify, L"", L"RT_MODE.bench", nullptr);
        dialog.show();
        QImage drawn = dialog.RenderDrawnWall();
        benchmark::DoNotOptimize(drawn);
        // An unfilled list is reported as an error here, so it cannot pass as a fast opening.
        if (dialog.WindowList()->GetItemCount() != kWindows)
            state.SkipWithError("the window list is not filled");
    }
}

void BM_Floor(benchmark::State &state)
{
    App();
    for (auto _ : state) {
        CSUIListCtrl a, b;
        for (CSUIListCtrl *list : {&a, &b})
            for (int c = 0; c < 5; ++c)
                list->InsertColumn(c, L"column", 0, 100);
        for (int i = 0; i < kWindows; ++i) {
            const std::wstring text = std::to_wstring(i + 1);
            for (CSUIListCtrl *list : {&a, &b}) {
                const int row = list->InsertItem(i, text.c_str());
                list->SetItemText(row, 1, L" [file]");
                list->SetItemText(row, 3, L"0,0,300,200");
            }
        }
        QImage image(536, 190, QImage::Format_ARGB32);
        // A QImage made from a size starts with undefined pixels, so it is filled before painting.
        image.fill(Qt::black);
        // Declared after the image so that it is destroyed first; a painter must not outlive what
        // it paints on.
        QPainter p(&image);
        for (int i = 0; i < kWindows; ++i) {
            const TVK_RECT r = RectOf(i);
            // Multiplies before dividing because these are integers: left 150 gives 150 * 536 /
            // 3840 = 20, while dividing first would give 0.
            const QRect box(r.left * 536 / 3840, r.top * 190 / 2160, 40, 20);
            p.fillRect(box, QColor(68, 231, 50));
            p.fillRect(QRect(box.left() + 1, box.top() + 1, box.width() - 1, 8), QColor(191, 205, 219));
            p.drawRect(box);
            p.drawText(box, Qt::AlignLeft, QStringLiteral("signal"));
        }
        benchmark::DoNotOptimize(image);
    }
}

} // namespace

BENCHMARK(BM_OpenEditor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(5);
// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"mode editor of 500 windows", "BM_OpenEditor", "BM_Floor", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, kTargets); }
