// The central-control switching view of a host with 40 items of each kind
// (200 tiles): built, shown and every page painted, against the same
// number of plain widgets with the same child controls and pictures made
// and painted the same way on five plain scroll areas in the same run
// (target: at most 1.5 x). A pushed state of those 200 items applied through the view,
// against setting the same items on the tiles directly (target: at most
// 2 x).
#include "config/CentralItems.h"
#include "control/CentralConfigOverallDlg.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QSV_CommonHelper/EnumTables.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>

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

// ---- Opening: the view against plain widgets ---------------------------------------------------
//
// Both sides are made, shown and painted by the same means: the window is
// shown and its first paint handled, then each of the five pages is chosen
// in turn and the whole window grabbed once (what a user sees of every
// page). Closing is not timed. Pictures of the plain side are the same skin
// files, decoded once and shared through QPixmapCache (kept across runs, as
// the skin's own picture store keeps the view's).

const QString &SkinDir()
{
    static const QString dir = QStringLiteral(PLEXA_RUNTIME_DIR "/");
    return dir;
}

QPixmap Picture(const char *relative)
{
    const QString path = SkinDir() + QLatin1String(relative);
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap.load(path);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

QLabel *PlainIcon(QWidget *parent, const char *relative, const QRect &r)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Picture(relative));
    label->setGeometry(r);
    return label;
}

QLabel *PlainLabel(QWidget *parent, const QString &text, const QRect &r)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(r);
    return label;
}

QPushButton *PlainButton(QWidget *parent, const char *relative, const QRect &r, bool checkable = false)
{
    auto *button = new QPushButton(parent);
    button->setIcon(QIcon(Picture(relative)));
    button->setCheckable(checkable);
    button->setGeometry(r);
    return button;
}

QSlider *PlainSlider(QWidget *parent, const QRect &r)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(10, 40);
    slider->setValue(20);
    slider->setGeometry(r);
    return slider;
}

// One plain tile with the child controls of the view's tile of that kind
// (kinds and counts of pictures, texts, buttons and sliders), placed where
// the view places them.
void PlainTile(QWidget *tile, int kind, int i)
{
    const int w = tile->width(), h = tile->height();
    const QString name = QString::fromStdWString(CentralItemKindText(kind)) + QLatin1Char(' ') + QString::number(i + 1);
    switch (kind) {
    case CENTRAL_KIND_SCREEN:
    case CENTRAL_KIND_LIGHT:
        PlainIcon(tile, kind == CENTRAL_KIND_SCREEN ? "Skin/common/bk/central_wall_ico.png"
                                                    : "Skin/common/bk/central_light_ico.png",
                  QRect(26, 9, 24, 24));
        PlainLabel(tile, name, QRect(58, 10, w - 150, 22));
        PlainButton(tile, "Skin/common/Button/checkbox_switch1.png", QRect(w - 84, 8, 58, 26), true);
        PlainIcon(tile, "Skin/common/bk/slider_min_1.png", QRect(26, h - 47, 18, 18));
        PlainSlider(tile, QRect(70, h - 59, w - 140, 42));
        PlainIcon(tile, "Skin/common/bk/slider_max_1.png", QRect(w - 44, h - 47, 18, 18));
        break;
    case CENTRAL_KIND_VOLUME: {
        PlainIcon(tile, "Skin/common/bk/central_volume_ico.png", QRect(26, 9, 24, 24));
        PlainLabel(tile, name, QRect(58, 10, w - 150, 22));
        PlainButton(tile, "Skin/common/Button/checkbox_switch1.png", QRect(w - 84, 8, 58, 26), true);
        const char *pictures[] = {"Skin/common/Button/btn_mute1.png", "Skin/common/Button/btn_unmute1.png",
                                  "Skin/common/Button/btn_inc2.png", "Skin/common/Button/btn_dec2.png"};
        const char *texts[] = {"Mute", "Unmute", "Up", "Down"};
        for (int n = 0; n < 4; ++n) {
            PlainButton(tile, pictures[n], QRect(36 + 72 * n, h - 77, 40, 40));
            PlainLabel(tile, QLatin1String(texts[n]), QRect(26 + 72 * n, h - 34, 60, 22));
        }
        break;
    }
    case CENTRAL_KIND_AC: {
        PlainIcon(tile, "Skin/common/bk/air_conditioner_ico.png", QRect(26, 12, 24, 24));
        PlainLabel(tile, name, QRect(58, 13, w - 92, 22));
        const char *pictures[] = {"Skin/common/Button/btn_on1.png", "Skin/common/Button/btn_off1.png",
                                  "Skin/common/Button/radiobutton_cold1.png",
                                  "Skin/common/Button/radiobutton_heat1.png"};
        const char *texts[] = {"On", "Off", "Cooling", "Heating"};
        for (int n = 0; n < 4; ++n) {
            PlainButton(tile, pictures[n], QRect(26 + 60 * n, h - 76, 40, 40), n >= 2);
            PlainLabel(tile, QLatin1String(texts[n]), QRect(6 + 60 * n, h - 33, 80, 22));
        }
        PlainButton(tile, "Skin/common/Button/btn_dec1.png", QRect(w - 388, h - 63, 34, 34));
        PlainSlider(tile, QRect(w - 344, h - 68, 274, 44));
        PlainButton(tile, "Skin/common/Button/btn_inc1.png", QRect(w - 60, h - 63, 34, 34));
        break;
    }
    default: {
        PlainIcon(tile, "Skin/common/bk/central_window_ico.png", QRect(26, 9, 24, 24));
        PlainLabel(tile, name, QRect(58, 10, w - 84, 22));
        const char *pictures[] = {"Skin/common/Button/btn_curtain_open.png", "Skin/common/Button/btn_curtain_pause.png",
                                  "Skin/common/Button/btn_curtain_close.png"};
        const char *texts[] = {"Open", "Pause", "Close"};
        for (int n = 0; n < 3; ++n) {
            PlainButton(tile, pictures[n], QRect(w / 2 - 96 + 76 * n, h - 77, 40, 40));
            PlainLabel(tile, QLatin1String(texts[n]), QRect(w / 2 - 116 + 76 * n, h - 34, 80, 22));
        }
        break;
    }
    }
}

// The plain counterpart of the view: the same bar, kind buttons and five
// pages of 40 tiles each in the view's arrangement (columns, tile height,
// row pitch), one page shown at a time.
struct PlainView {
    std::unique_ptr<QWidget> window;
    std::array<QScrollArea *, kCentralKindCount> pages{};

    PlainView()
        : window(std::make_unique<QWidget>())
    {
        constexpr int W = CCentralConfigOverallDlg::kClientWidth, H = CCentralConfigOverallDlg::kClientHeight;
        QWidget *w = window.get();
        w->resize(W, H);
        PlainLabel(w, QStringLiteral("All devices:"), QRect(W - 378, 15, 150, 36));
        PlainButton(w, "Skin/common/Button/icon_on1.png", QRect(W - 216, 15, 92, 36))->setText(QStringLiteral("Open all"));
        PlainButton(w, "Skin/common/Button/icon_off1.png", QRect(W - 112, 15, 92, 36))->setText(QStringLiteral("Close all"));
        (new QFrame(w))->setGeometry(20, 65, 126, H - 85);
        const char *kindIcons[] = {"Skin/common/bk/central_wall_ico.png", "Skin/common/bk/central_volume_ico.png",
                                   "Skin/common/bk/central_light_ico.png", "Skin/common/bk/air_conditioner_ico.png",
                                   "Skin/common/bk/central_window_ico.png"};
        for (int n = 0; n < 5; ++n) {
            auto *b = PlainButton(w, kindIcons[n], QRect(21, 66 + 46 * (n - 1), 124, 46), true);
            b->setText(QStringLiteral("Kind"));
            if (n == 0)
                b->hide();
        }
        (new QFrame(w))->setGeometry(146, 65, W - 166, H - 85);
        PlainButton(w, "Skin/common/Button/icon_on1.png", QRect(W - 236, H - 76, 92, 36))->setText(QStringLiteral("Open all"));
        PlainButton(w, "Skin/common/Button/icon_off1.png", QRect(W - 132, H - 76, 92, 36))->setText(QStringLiteral("Close all"));
        struct Arrangement {
            int columns, cellHeight, pitch;
        };
        // Screens, lights, volume, air conditioners, curtains (kind order).
        const Arrangement arrangements[] = {{2, 120, 130}, {2, 120, 130}, {2, 140, 150}, {1, 140, 150}, {2, 140, 150}};
        for (int kind = 0; kind < kCentralKindCount; ++kind) {
            const Arrangement &a = arrangements[kind];
            auto *area = new QScrollArea(w);
            area->setFrameShape(QFrame::NoFrame);
            area->setGeometry(166, 85, W - 188, H - 171);
            auto *inner = new QWidget;
            const int width = W - 188 - 20, column = a.columns == 1 ? width : (width - 10) / 2;
            inner->resize(width, (kPerKind / a.columns) * a.pitch);
            for (int i = 0; i < kPerKind; ++i) {
                auto *tile = new QWidget(inner);
                const int col = a.columns == 1 ? 0 : i % 2, row = a.columns == 1 ? i : i / 2;
                tile->setGeometry(col * (column + 10), row * a.pitch, column, a.cellHeight);
                PlainTile(tile, kind, i);
            }
            area->setWidget(inner);
            pages[static_cast<std::size_t>(kind)] = area;
        }
        Select(CENTRAL_KIND_VOLUME);
    }

    void Select(int kind)
    {
        for (int n = 0; n < kCentralKindCount; ++n)
            if (n != kind)
                pages[static_cast<std::size_t>(n)]->hide();
        pages[static_cast<std::size_t>(kind)]->show();
    }
};

// The kind buttons' order: screens, volume, lights, air conditioners, curtains.
constexpr int kPageIds[] = {1105, 1106, 1107, 1108, 1109};
constexpr int kPageKinds[] = {CENTRAL_KIND_SCREEN, CENTRAL_KIND_VOLUME, CENTRAL_KIND_LIGHT, CENTRAL_KIND_AC,
                              CENTRAL_KIND_CURTAIN};

using Clock = std::chrono::steady_clock;

// The processor time of the whole program so far.
std::chrono::nanoseconds CpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Where an opening's time went: making the widgets, and showing and
// painting; and the processor time of both.
struct Phases {
    Clock::duration make{}, paint{};
    std::chrono::nanoseconds cpu{};
};

void OpenView(const std::shared_ptr<CENTRAL_RESOURCE> &host, std::unique_ptr<CCentralConfigOverallDlg> &keep,
              Phases *phases = nullptr)
{
    const auto c0 = CpuNow();
    const auto t0 = Clock::now();
    keep = std::make_unique<CCentralConfigOverallDlg>(nullptr, host);
    const auto t1 = Clock::now();
    keep->show();
    QCoreApplication::processEvents();
    for (int id : kPageIds) {
        keep->SelectDevicePage(id);
        benchmark::DoNotOptimize(keep->grab());
    }
    if (phases) {
        phases->make += t1 - t0;
        phases->paint += Clock::now() - t1;
        phases->cpu += CpuNow() - c0;
    }
}

void OpenPlain(std::unique_ptr<PlainView> &keep, Phases *phases = nullptr)
{
    const auto c0 = CpuNow();
    const auto t0 = Clock::now();
    keep = std::make_unique<PlainView>();
    const auto t1 = Clock::now();
    keep->window->show();
    QCoreApplication::processEvents();
    for (int kind : kPageKinds) {
        keep->Select(kind);
        benchmark::DoNotOptimize(keep->window->grab());
    }
    if (phases) {
        phases->make += t1 - t0;
        phases->paint += Clock::now() - t1;
        phases->cpu += CpuNow() - c0;
    }
}

void BM_SwitchingViewOpen(benchmark::State &state)
{
    App();
    const auto host = Host();
    for (auto _ : state) {
        std::unique_ptr<CCentralConfigOverallDlg> view;
        OpenView(host, view);
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_PlainTilesFloor(benchmark::State &state)
{
    App();
    for (auto _ : state) {
        std::unique_ptr<PlainView> plain;
        OpenPlain(plain);
        state.PauseTiming();
        plain.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Both in each iteration, in turns (the load of the machine then weighs on
// both alike): counter "ratio" is the view's time over the plain widgets',
// "cpu_ratio" the same for processor time; the *_make_ms counters are the
// part spent making the widgets.
void BM_OpenAgainstPlain(benchmark::State &state)
{
    App();
    const auto host = Host();
    Phases view, plain;
    bool viewFirst = true;
    for (auto _ : state) {
        // Each side alone: the other's window is closed before it opens.
        auto timeView = [&] {
            std::unique_ptr<CCentralConfigOverallDlg> dialog;
            OpenView(host, dialog, &view);
            dialog.reset();
            QCoreApplication::processEvents();
        };
        auto timePlain = [&] {
            std::unique_ptr<PlainView> window;
            OpenPlain(window, &plain);
            window.reset();
            QCoreApplication::processEvents();
        };
        if (viewFirst) {
            timeView();
            timePlain();
        } else {
            timePlain();
            timeView();
        }
        viewFirst = !viewFirst;
    }
    using ms = std::chrono::duration<double, std::milli>;
    const double n = static_cast<double>(state.iterations());
    const double viewMs = ms(view.make + view.paint).count() / n, plainMs = ms(plain.make + plain.paint).count() / n;
    state.counters["view_ms"] = viewMs;
    state.counters["plain_ms"] = plainMs;
    state.counters["view_make_ms"] = ms(view.make).count() / n;
    state.counters["plain_make_ms"] = ms(plain.make).count() / n;
    state.counters["ratio"] = plainMs > 0 ? viewMs / plainMs : 0.0;
    const double viewCpu = ms(view.cpu).count() / n, plainCpu = ms(plain.cpu).count() / n;
    state.counters["view_cpu_ms"] = viewCpu;
    state.counters["plain_cpu_ms"] = plainCpu;
    state.counters["cpu_ratio"] = plainCpu > 0 ? viewCpu / plainCpu : 0.0;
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
BENCHMARK(BM_OpenAgainstPlain)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PushedStateThroughTheView)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_SetItemsDirectlyFloor)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"switching view of 200 tiles", "BM_SwitchingViewOpen", "BM_PlainTilesFloor", bench::Bound::AtMost, 1.5},
    {"pushed state of 200 items", "BM_PushedStateThroughTheView", "BM_SetItemsDirectlyFloor", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, kTargets); }
