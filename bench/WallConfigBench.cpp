// One repaint of the wall configuration dialog's grid: a wall of 100 x 100
// cells in the cube kind with 10,000 bound units of one selected
// configuration, against QPainter drawing the same 10,000 filled, framed
// cells with their two texts into a QImage of the same size, in the same
// run. Target: at most 2 x (a look-up per cell that walks every unit would
// show up here).
#include "UiTestSupport.h"
#include "core/WallMgrModule.h"
#include "wall_config/WallConfigDlg.h"

#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace {

constexpr std::uint32_t kSide = 100;

struct Fixture {
    std::unique_ptr<wallmgr::CWallConfigDlg> dlg;
    QSize size;
};

Fixture &Dialog()
{
    static Fixture f = [] {
        Fixture out;
        auto wall = std::make_shared<WALL_RESOURCE>();
        wall->type = RT_WALL;
        wall->row = wall->column = kSide;
        wallmgr::WallCfgLoad load;
        for (std::uint32_t r = 0; r < kSide; ++r)
            for (std::uint32_t c = 0; c < kSide; ++c) {
                auto u = std::make_shared<CUBE_RESOURCE>();
                u->type = RT_CUBE;
                u->oid = fmt::format(L"tcp.10.0.0.1.S.{}x{}.DLP", r, c);
                u->model = L"DLP";
                u->index = {c, r};
                u->row = u->column = kSide;
                u->unitwidth = 1920;
                u->unitheight = 1080;
                u->ctrlstring = L"Kandor://10.0.0.1:5800/SysID=S&&MsgPort=";
                load.cubes.push_back(u);
                wall->lsp.push_back({u->oid, {c, r}});
            }
        out.dlg = std::make_unique<wallmgr::CWallConfigDlg>(1, nullptr, wall);
        // No master answers here: the dialog's box naming the lists it could
        // not read would wait for a click. The grid is given its units below.
        out.dlg->ask = [](const std::wstring &, unsigned) { return ui::IDOK; };
        out.dlg->resize(1600, 1000);
        out.dlg->show();
        uitest::SpinUntil([&] { return !out.dlg->Loading(); });
        out.dlg->LoadConfigurations(load);
        out.dlg->SelectKind(wallmgr::CfgKind::Cube);
        out.dlg->FillDeviceList();
        out.dlg->SelectDeviceRows({0});
        out.dlg->LayoutGrid();
        out.size = out.dlg->Canvas()->size();
        return out;
    }();
    return f;
}

void BM_WallGridRepaint(benchmark::State &state)
{
    Fixture &f = Dialog();
    QImage image(f.size, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        f.dlg->PaintCanvas(p);
    }
    state.counters["cells"] = f.dlg->Grid().rows * f.dlg->Grid().columns;
    state.counters["cellWidth"] = f.dlg->Grid().cellWidth;
}
BENCHMARK(BM_WallGridRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same cells filled, framed and labelled with their two texts.
void BM_PlainPainterFloor(benchmark::State &state)
{
    Fixture &f = Dialog();
    const wallmgr::CWallGrid &g = f.dlg->Grid();
    QImage image(f.size, QImage::Format_RGB32);
    std::vector<QString> texts(kSide * kSide), labels(kSide * kSide);
    for (std::uint32_t r = 0; r < kSide; ++r)
        for (std::uint32_t c = 0; c < kSide; ++c) {
            texts[r * kSide + c] = QString::asprintf("DLP(%.2d-%.2d)", r, c);
            labels[r * kSide + c] = QString::asprintf("%.2d - %.2d", r, c);
        }
    for (auto _ : state) {
        QPainter p(&image);
        p.setFont(g.font);
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.columns; ++c) {
                const QRect cell = g.CellRect(c, r);
                p.fillRect(cell, QColor(61, 61, 61));
                p.setPen(QColor(20, 20, 20));
                p.drawRect(cell.adjusted(0, 0, -1, -1));
                p.setPen(Qt::white);
                p.drawText(cell.adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignTop, texts[size_t(r) * kSide + c]);
                p.drawText(cell.adjusted(1, 1, -1, -1), Qt::AlignRight | Qt::AlignBottom, labels[size_t(r) * kSide + c]);
            }
    }
}
BENCHMARK(BM_PlainPainterFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"wall grid of 10,000 cells", "BM_WallGridRepaint", "BM_PlainPainterFloor", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    wallmgr::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    const int status = bench::RunBenchmarks(argc, argv, kTargets);
    // The dialog goes before the application does.
    Dialog().dlg.reset();
    return status;
}
