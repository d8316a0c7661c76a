// The tab control with 200 tabs of the product style, in scale and in
// scroll behaviour: one layout pass and one paint, against a QTabBar holding
// the same 200 tabs laid out and painted in the same run. The target is at
// most 2 x the QTabBar.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTabBar>

#include <memory>

namespace {

constexpr int kTabs = 200;

QString TabName(int i) { return QStringLiteral("Wall %1").arg(i); }

QImage &BenchTarget()
{
    static QImage image(800, 200, QImage::Format_ARGB32_Premultiplied);
    return image;
}

std::unique_ptr<CSUITabCtrlComplex> MakeControl(CSUITabCtrl::Behavior behavior)
{
    auto ctrl = std::make_unique<CSUITabCtrlComplex>();
    ctrl->resize(800, 200);
    ctrl->SetBehavior(behavior);
    for (int i = 0; i < kTabs; ++i)
        ctrl->AddTab(nullptr, TabName(i).toStdWString().c_str());
    ctrl->style_DULUI_client.Install(ctrl.get(), false, true); // widths follow the text, as most windows use it
    ctrl->Update(false);
    return ctrl;
}

void RunTabCtrl(benchmark::State &state, CSUITabCtrl::Behavior behavior)
{
    auto ctrl = MakeControl(behavior);
    int flip = 0;
    for (auto _ : state) {
        ctrl->resize(800 + (flip ^= 1), 200); // a real new layout every time
        ctrl->Update(false);
        ctrl->render(&BenchTarget(), QPoint(), QRegion(), QWidget::DrawChildren);
    }
}

void BM_TabCtrl_Scale(benchmark::State &state) { RunTabCtrl(state, CSUITabCtrl::BehaviorScale); }
void BM_TabCtrl_Scroll(benchmark::State &state) { RunTabCtrl(state, CSUITabCtrl::BehaviorScroll); }

void BM_QTabBar(benchmark::State &state)
{
    QTabBar bar;
    bar.setUsesScrollButtons(true);
    bar.setExpanding(false);
    bar.resize(800, 32);
    for (int i = 0; i < kTabs; ++i)
        bar.addTab(TabName(i));
    int flip = 0;
    for (auto _ : state) {
        bar.resize(800 + (flip ^= 1), 32);
        // Changing a text makes the bar lay its tabs out again before it paints.
        bar.setTabText(0, flip ? QStringLiteral("Wall 0") : QStringLiteral("Wall 00"));
        bar.render(&BenchTarget(), QPoint(), QRegion(), QWidget::DrawChildren);
    }
}

BENCHMARK(BM_TabCtrl_Scale)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TabCtrl_Scroll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QTabBar)->Unit(benchmark::kMicrosecond);

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"200 tabs, scale", "BM_TabCtrl_Scale", "BM_QTabBar", bench::Bound::AtMost, 2},
    {"200 tabs, scroll", "BM_TabCtrl_Scroll", "BM_QTabBar", bench::Bound::AtMost, 2},
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int reserved = 0;
    StartupQCLSoftwareUI(&reserved);
    ui::GlobalManager::Startup(PLEXA_RUNTIME_DIR L"/", false, L"themes", L"lang/zh_CN");
    const int status = bench::RunBenchmarks(argc, argv, kTargets);
    return status;
}
