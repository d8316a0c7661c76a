// The UI library's render context against the same drawing made directly
// with QPainter in the same run: 1,000 strings of text, and a nine-part
// picture. The render context's target is at most 1.5 x the direct drawing.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/Render.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

// Both members of a pair must draw this many per iteration: the targets compare iteration times,
// so a different count on one side would skew the ratio.
constexpr int kStrings = 1000;

// One canvas shared by all four benchmarks, built on first use. Nothing clears it between
// iterations, so each run paints over earlier pixels.
QImage &Target()
{
    static QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    return image;
}

// Built once and then handed out by const reference, so both nine-part benchmarks stretch the same
// pixels.
const QImage &Picture()
{
    static QImage picture = [] {
        QImage p(80, 28, QImage::Format_ARGB32_Premultiplied);
        p.fill(QColor(74, 78, 84));
        QPainter painter(&p);
        painter.setPen(QColor(98, 103, 110));
        // With a one-pixel pen, drawRect covers one pixel more than the given width and height: 79
        // x 27 outlines the full 80 x 28 picture.
        painter.drawRect(0, 0, 79, 27);
        return p;
    }();
    return picture;
}

void BM_DrawText_RenderContext(benchmark::State &state)
{
    for (auto _ : state) {
        QPainter painter(&Target());
        ui::RenderContext_Qt context(&painter);
        // Rows wrap after 30: i = 29 draws at y 580 to 600, the bottom of the canvas, and i = 30
        // starts again at 0.
        for (int i = 0; i < kStrings; ++i)
            context.DrawTextW(ui::CRect(0, (i % 30) * 20, 400, (i % 30) * 20 + 20), L"Wall 12 - Display 3", 0xFFE6E6E6u,
                              101210, ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE, 255);
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}

void BM_DrawText_QPainter(benchmark::State &state)
{
    // Copied once outside the timed loop. The pointer is dereferenced at once, so main has to run
    // GlobalManager::Startup before the benchmarks.
    const QFont font = *ui::GlobalManager::GetFont(101210);
    for (auto _ : state) {
        QPainter painter(&Target());
        for (int i = 0; i < kStrings; ++i) {
            // Saving and restoring inside the loop makes each string pay for its own font and pen
            // change.
            painter.save();
            painter.setFont(font);
            // fromRgba keeps the top byte as alpha, here 254.
            painter.setPen(QColor::fromRgba(0xFEE6E6E6u));
            painter.drawText(QRectF(0, (i % 30) * 20, 400, 20), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Wall 12 - Display 3"));
            painter.restore();
        }
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}

void BM_NinePart_RenderContext(benchmark::State &state)
{
    for (auto _ : state) {
        QPainter painter(&Target());
        ui::RenderContext_Qt context(&painter);
        for (int i = 0; i < kStrings; ++i)
            context.DrawImage(ui::CRect(0, 0, 800, 600), &Picture(), ui::CRect(10, 10, 310, 50), ui::CRect(0, 0, 80, 28),
                              ui::CRect(4, 4, 4, 4), true, 255);
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}

void BM_NinePart_QPainter(benchmark::State &state)
{
    const QImage &p = Picture();
    // Left, top, width, height: the same area as the render context's corners (10, 10) to (310,
    // 50).
    const QRect d(10, 10, 300, 40);
    const int c = 4;
    // Row by row from the top left. QRect::right() is left + width - 1, hence the + 1: 309 - 4 + 1
    // = 306, so the right column covers 306 to 309.
    const QRect dst[9] = {{d.left(), d.top(), c, c}, {d.left() + c, d.top(), d.width() - 2 * c, c},
                          {d.right() - c + 1, d.top(), c, c}, {d.left(), d.top() + c, c, d.height() - 2 * c},
                          {d.left() + c, d.top() + c, d.width() - 2 * c, d.height() - 2 * c},
                          {d.right() - c + 1, d.top() + c, c, d.height() - 2 * c}, {d.left(), d.bottom() - c + 1, c, c},
                          {d.left() + c, d.bottom() - c + 1, d.width() - 2 * c, c}, {d.right() - c + 1, d.bottom() - c + 1, c, c}};
    // Same order as dst, since the loop pairs them by index. Corners stay 4 x 4, while the 72 x 20
    // centre stretches to 292 x 32.
    const QRect src[9] = {{0, 0, c, c}, {c, 0, 80 - 2 * c, c}, {80 - c, 0, c, c}, {0, c, c, 28 - 2 * c},
                          {c, c, 80 - 2 * c, 28 - 2 * c}, {80 - c, c, c, 28 - 2 * c}, {0, 28 - c, c, c},
                          {c, 28 - c, 80 - 2 * c, c}, {80 - c, 28 - c, c, c}};
    for (auto _ : state) {
        QPainter painter(&Target());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < kStrings; ++i)
            for (int k = 0; k < 9; ++k)
                painter.drawImage(dst[k], p, src[k]);
    }
    // Counts whole pictures, not the nine draws each one takes.
    state.SetItemsProcessed(state.iterations() * kStrings);
}

// kTargets refers to these functions by name in strings, so a rename has to be made there too.
BENCHMARK(BM_DrawText_RenderContext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawText_QPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NinePart_RenderContext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NinePart_QPainter)->Unit(benchmark::kMillisecond);

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"1,000 strings", "BM_DrawText_RenderContext", "BM_DrawText_QPainter", bench::Bound::AtMost, 1.5},
    {"nine-part picture", "BM_NinePart_RenderContext", "BM_NinePart_QPainter", bench::Bound::AtMost, 1.5},
};

int main(int argc, char **argv)
{
    // Has to precede QGuiApplication, which picks its platform plug-in when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int reserved = 0;
    StartupQCLSoftwareUI(&reserved);
    ui::GlobalManager::Startup(PLEXA_RUNTIME_DIR L"/", false, L"themes", L"lang/zh_CN");
    const int status = bench::RunBenchmarks(argc, argv, kTargets);
    return status;
}
