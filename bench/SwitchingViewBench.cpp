// The central-control switching view of a host with 40 items of each kind
// (200 tiles): built, shown and every page painted, against the floor of
// the same number of plain widgets with the same child controls made and
// painted on five plain scroll areas in the same run (target: at most
// 1.5 x). A pushed state of those 200 items applied through the view,
// against setting the same items on the tiles directly (target: at most
// 2 x).
#include "config/CentralItems.h"
#include "control/CentralConfigOverallDlg.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include <functional>

namespace {

using namespace centralctl;

constexpr int kPerKind = 40;

QApplication &App()
{
    static int argc = 1;
    static char name[] = "plexa_bench_switching_view";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto *a = new QApplication(argc, argv);
        // The skin the client runs with: without it every skinned control
        // would look for its pictures beside this program and draw none.
        ui::GlobalManager::SetSkinPath(PLEXA_RUNTIME_DIR L"/");
        ui::GlobalManager::Startup(PLEXA_RUNTIME_DIR L"/", false, L"themes", L"lang/zh_CN");
        return a;
    }();
    return *app;
}

std::shared_ptr<CENTRAL_RESOURCE> Host()
{
    static const auto host = [] {
        auto h = std::make_shared<CENTRAL_RESOURCE>();
        h->oid = L"RT_CREATOR.bench";
        h->type = RT_CREATOR;
        h->name = L"Bench room";
        for (int kind = 0; kind < kCentralKindCount; ++kind)
            for (int i = 0; i < kPerKind; ++i) {
                auto item = NewCentralItem(kind);
                item->oid = L"item" + std::to_wstring(kind) + L"." + std::to_wstring(i);
                item->name = CentralItemKindText(kind) + L" " + std::to_wstring(i + 1);
                if (auto *v = dynamic_cast<CENTRAL_BASE_VALUE_INFO *>(item.get())) {
                    v->min = 10;
                    v->max = 40;
                    v->value = 20;
                }
                AppendCentralItem(*h, *item);
            }
        return h;
    }();
    return host;
}

// Children per tile of each kind (screens, lights, volume, AC, curtain).
constexpr int kChildren[] = {6, 6, 11, 13, 8};

void PaintPages(CCentralConfigOverallDlg &view)
{
    for (int id : {1105, 1106, 1107, 1108, 1109}) {
        view.SelectDevicePage(id);
        CCentralDeviceBasePage *page = view.CurrentPage();
        // Every tile, not only the rows in sight.
        for (CCentralDeviceWidget *tile : page->Controls())
            benchmark::DoNotOptimize(tile->grab());
    }
}

void BM_SwitchingViewOpen(benchmark::State &state)
{
    App();
    const auto host = Host();
    for (auto _ : state) {
        CCentralConfigOverallDlg view(nullptr, host);
        view.show();
        QCoreApplication::processEvents();
        PaintPages(view);
        state.PauseTiming();
        view.hide();
        state.ResumeTiming();
    }
}

void BM_PlainTilesFloor(benchmark::State &state)
{
    App();
    for (auto _ : state) {
        QWidget window;
        window.resize(CCentralConfigOverallDlg::kClientWidth, CCentralConfigOverallDlg::kClientHeight);
        std::vector<QWidget *> tiles;
        for (int kind = 0; kind < kCentralKindCount; ++kind) {
            auto *area = new QScrollArea(&window);
            area->setGeometry(166, 85, 698, 388);
            auto *inner = new QWidget;
            inner->resize(680, kPerKind * 150);
            for (int i = 0; i < kPerKind; ++i) {
                auto *tile = new QWidget(inner);
                tile->setGeometry((i % 2) * 340, (i / 2) * 150, 330, 140);
                new QLabel(QStringLiteral("icon"), tile);
                new QLabel(QStringLiteral("name"), tile);
                for (int k = 2; k < kChildren[kind]; ++k) {
                    if (k == 4 && kind <= 1)
                        new QSlider(Qt::Horizontal, tile);
                    else if (k % 2 == 0)
                        new QPushButton(tile);
                    else
                        new QLabel(QStringLiteral("label"), tile);
                }
                tiles.push_back(tile);
            }
            area->setWidget(inner);
        }
        window.show();
        QCoreApplication::processEvents();
        for (QWidget *tile : tiles)
            benchmark::DoNotOptimize(tile->grab());
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}

// Applies a new state of the host (the lights' values changed each time)
// to an open view, the way `apply` does, timing only `apply`.
void RunPushes(benchmark::State &state,
               const std::function<void(CCentralConfigOverallDlg &, const std::shared_ptr<CENTRAL_RESOURCE> &)> &apply)
{
    App();
    const auto host = Host();
    CCentralConfigOverallDlg view(nullptr, host);
    view.show();
    QCoreApplication::processEvents();
    auto pushed = std::make_shared<CENTRAL_RESOURCE>(*host);
    int value = 10;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto &l : pushed->light)
            l.value = value;
        value = value == 40 ? 10 : value + 1;
        state.ResumeTiming();
        apply(view, pushed);
    }
}

void BM_PushedStateThroughTheView(benchmark::State &state)
{
    RunPushes(state, [](CCentralConfigOverallDlg &view, const std::shared_ptr<CENTRAL_RESOURCE> &pushed) {
        CCentralStateEvent event(pushed);
        QCoreApplication::sendEvent(&view, &event);
    });
}

void BM_SetItemsDirectlyFloor(benchmark::State &state)
{
    RunPushes(state, [](CCentralConfigOverallDlg &view, const std::shared_ptr<CENTRAL_RESOURCE> &pushed) {
        for (int kind = 0; kind < 4; ++kind) {
            const auto items = CentralKindItems(*pushed, kind);
            const auto &tiles = view.Page(kind)->Controls();
            for (std::size_t i = 0; i < tiles.size(); ++i)
                tiles[i]->SetItem(CopyCentralItem(*items[i]));
        }
    });
}

BENCHMARK(BM_SwitchingViewOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainTilesFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PushedStateThroughTheView)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_SetItemsDirectlyFloor)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
