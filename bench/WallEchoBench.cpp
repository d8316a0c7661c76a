// Echo pictures in the wall view, each against a floor measured in the same
// run:
//   BM_EchoIntake: a recorded stream of 480 x 270 JPEG frames for 50
//     signals cut, decoded and stored by the echo client's own path, against
//     cv::imdecode of the same pictures (target: at least 0.8 of the floor).
//   BM_EchoCanvasRepaint: a wall of 10 x 10 units with 500 windows showing
//     50 signals; each round hands one batch of 50 new pictures to the
//     canvas, which repaints its windows into its backing store, against
//     QPainter drawing the same 500 scaled pictures into an image of the
//     canvas's size (target: at least 0.5 of the floor).
#include "WallMessages.h"
#include "canvas/TVKWall.h"
#include "echo/EchoWorker.h"
#include "echo/SignalEchoClient.h"
#include "wall_window/TVKWnd.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <QSV_CommonHelper/EnumTables.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <list>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

constexpr int kSignals = 50, kFramesPerSignal = 4, kRows = 10, kColumns = 10, kWindows = 500;
constexpr int kWidth = 1200, kHeight = 675;

QApplication &App()
{
    static int argc = 1;
    static char name[] = "wallecho_bench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto *a = new QApplication(argc, argv);
        int reserved = 1;
        StartupQCLSoftwareUI(&reserved);
        ui::GlobalManager::SetSkinPath(PLEXA_RUNTIME_DIR L"/");
        InitTVKExplorerHelper();
        return a;
    }();
    return *app;
}

std::wstring SignalId(int i) { return L"RT_SIGNAL.bench" + std::to_wstring(i); }

// A picture with some detail (JPEG of a flat colour is too easy).
std::vector<std::uint8_t> Picture(int seed)
{
    cv::Mat m(270, 480, CV_8UC3);
    cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(40));
    m += cv::Scalar((seed * 37) % 200, (seed * 73) % 200, (seed * 11) % 200);
    cv::rectangle(m, cv::Rect(40 + seed % 100, 30, 200, 120), cv::Scalar(255, 255, 255), 3);
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", m, jpeg);
    return jpeg;
}

struct Recording {
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<std::uint8_t> stream;
    Recording()
    {
        for (int f = 0; f < kFramesPerSignal; ++f)
            for (int s = 0; s < kSignals; ++s) {
                pictures.push_back(Picture(f * kSignals + s));
                const auto frame = wallview::CEchoFrameCutter::BuildFrame(SignalId(s), pictures.back());
                stream.insert(stream.end(), frame.begin(), frame.end());
            }
        stream.insert(stream.end(), wallview::CEchoFrameCutter::kThreshold, 0); // the last frame through
    }
};

const Recording &Recorded()
{
    static Recording r;
    return r;
}

void BM_EchoIntake(benchmark::State &state)
{
    const Recording &r = Recorded();
    wallview::CSignalEchoClient client; // not connected: its decoder thread idles
    for (int s = 0; s < kSignals; ++s)
        client.AcceptSignal(SignalId(s));
    std::int64_t frames = 0;
    for (auto _ : state) {
        wallview::CEchoFrameCutter cutter;
        // As received: chunks of 4096 bytes.
        std::wstring id;
        std::vector<std::uint8_t> picture;
        for (std::size_t off = 0; off < r.stream.size(); off += 4096) {
            cutter.Append(r.stream.data() + off, std::min<std::size_t>(4096, r.stream.size() - off));
            for (;;) {
                const auto cut = cutter.Next(id, picture);
                if (cut == wallview::CEchoFrameCutter::Cut::None)
                    break;
                if (cut == wallview::CEchoFrameCutter::Cut::Frame && client.StoreFrame(id, picture))
                    ++frames;
            }
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_EchoIntakeFloor(benchmark::State &state)
{
    const Recording &r = Recorded();
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (const auto &p : r.pictures) {
            cv::Mat m = cv::imdecode(p, cv::IMREAD_COLOR);
            benchmark::DoNotOptimize(m.data);
            ++frames;
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// The canvas's host: built-in options.
class Host : public wallview::ICanvasHost {
public:
    Host() { options.LoadConfig(); }
    const wallview::CWallViewOptManager &Options() const override { return options; }
    void SetCurrentWall(const std::wstring &) override {}
    const std::wstring &NoSignalText() const override { return text; }
    const std::wstring &Text(const std::wstring &) const override { return text; }
    std::filesystem::path DataFolder() const override { return {}; }
    wallview::CWallViewOptManager options;
    std::wstring text = L"No signal";
};

std::vector<wallview::EchoImage> DecodedPictures()
{
    std::vector<wallview::EchoImage> out;
    for (int s = 0; s < kSignals; ++s)
        out.push_back(std::make_shared<cv::Mat>(cv::imdecode(Recorded().pictures[static_cast<std::size_t>(s)],
                                                             cv::IMREAD_COLOR)));
    return out;
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    std::int64_t paints = 0;
};

void BM_EchoCanvasRepaint(benchmark::State &state)
{
    App();
    auto wall = std::make_shared<WALL_RESOURCE>();
    wall->oid = L"RT_WALL.echobench";
    wall->type = RT_WALL;
    wall->row = kRows;
    wall->column = kColumns;
    wall->unitwidth = 1920;
    wall->unitheight = 1080;
    wall->wallwidth = 1920 * kColumns;
    wall->wallheight = 1080 * kRows;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            WALL_CELL_ENTRY e;
            e.oid = L"RT_CUBE.b" + std::to_wstring(r * kColumns + c);
            e.index.x = static_cast<std::uint32_t>(c);
            e.index.y = static_cast<std::uint32_t>(r);
            wall->lsp.push_back(e);
        }
    Host host;
    wallview::CTVKWall canvas(wall, &host);
    canvas.resize(kWidth, kHeight);
    canvas.show();
    canvas.SetLedLayout(false);
    // As the wall view starts a canvas: its units sized from the wall (a
    // canvas not started has units of no size and paints its background
    // alone), its windows' and split screen's loads answered (no master:
    // none) before the bench's own windows arrive.
    canvas.Start();
    while (!canvas.WindowsLoaded() || !canvas.SplitScreenLoaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // An operator who may operate every unit (row * 256 + column): the
    // windows of units outside a user's rights are not shown at all.
    std::list<unsigned long> units;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            units.push_back(static_cast<unsigned long>(r * 256 + c));
    canvas.ApplyOperableUnits(units);
    // 500 windows, five per unit, on 50 signals.
    TVKMSG_LIST opened;
    for (int i = 0; i < kWindows; ++i) {
        auto m = std::make_shared<MSG_OPEN_WND>();
        m->oid = wall->oid;
        auto w = std::make_shared<TVK_WINDOW>();
        w->handle = static_cast<std::uint32_t>(i + 1);
        w->type = WT_DSP;
        const int unit = i / 5, k = i % 5;
        w->rect = {(unit % kColumns) * 1920 + k * 300, (unit / kColumns) * 1080 + k * 150, 960, 540};
        w->style = 0x1 | 0x2 | 0x20;
        WND_SPATH_NODE n;
        n.src.oid = SignalId(i % kSignals);
        n.src.type = RT_SIGNAL;
        w->spathroad.push_back(n);
        m->window = w;
        opened.push_back(m);
    }
    wallview::PostOwned(&canvas, wallview::WM_WNDS_OPENED, std::make_unique<TVKMSG_LIST>(opened));
    while (canvas.Windows().size() < kWindows)
        QCoreApplication::processEvents();
    // Two batches of new pictures, made before the loop and handed over in
    // turn, so that every round gives each window another picture than the
    // one it shows. Pictures are decoded and their batches merged on the
    // echo threads, not on the canvas's: cloning 50 pictures (19 MB) inside
    // the loop timed the allocator's page faults, which came and went with
    // the heap's state (1.5 to 6.6 ms a round) and which the floor never pays.
    const auto pictures = DecodedPictures();
    std::array<wallview::EchoBatch, 2> batches;
    for (auto &b : batches) {
        auto fresh = std::make_shared<wallview::EchoPictures>();
        for (int s = 0; s < kSignals; ++s)
            (*fresh)[SignalId(s)] = std::make_shared<cv::Mat>(pictures[static_cast<std::size_t>(s)]->clone());
        b = std::move(fresh);
    }
    PaintCounter painted;
    for (wallview::CTVKWnd *w : canvas.Windows())
        w->installEventFilter(&painted);
    std::int64_t repaints = 0, queued = 0, mostQueued = 0;
    for (auto _ : state) {
        const auto &batch = batches[static_cast<std::size_t>(repaints % 2)];
        wallview::PostOwned(&canvas, wallview::WM_ECHO_IMAGE, std::make_unique<wallview::EchoBatch>(batch));
        mostQueued = std::max<std::int64_t>(mostQueued, ++queued);
        // The batch, then the repaint its windows asked for, into the
        // canvas's backing store (an image of the canvas's size under the
        // offscreen platform), as a shown canvas repaints. Painting it once
        // more with render() made every round two repaints against the
        // floor's one. The update request the windows posted while the
        // batch was taken in waits for the next sending: sent here, each
        // round holds its own repaint (not one round in two).
        QCoreApplication::sendPostedEvents(&canvas);
        QCoreApplication::sendPostedEvents(&canvas, QEvent::UpdateRequest);
        queued = 0;
        ++repaints;
    }
    state.counters["repaints_per_s"] = benchmark::Counter(static_cast<double>(repaints), benchmark::Counter::kIsRate);
    state.counters["most_queued_batches"] = static_cast<double>(mostQueued);
    state.counters["echo_repaints"] = static_cast<double>(canvas.EchoRepaints());
    state.counters["window_paints_a_round"] =
        repaints ? static_cast<double>(painted.paints) / static_cast<double>(repaints) : 0.0;
}

void BM_EchoCanvasRepaintFloor(benchmark::State &state)
{
    App();
    const auto pictures = DecodedPictures();
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    const int cw = kWidth / kColumns, ch = kHeight / kRows;
    std::int64_t repaints = 0;
    for (auto _ : state) {
        QPainter p(&target);
        for (int i = 0; i < kWindows; ++i) {
            const cv::Mat &m = *pictures[static_cast<std::size_t>(i % kSignals)];
            const QImage view(m.data, m.cols, m.rows, static_cast<qsizetype>(m.step), QImage::Format_BGR888);
            const int unit = i / 5, k = i % 5;
            p.drawImage(QRect((unit % kColumns) * cw + k * cw * 300 / 1920, (unit / kColumns) * ch + k * ch * 150 / 1080,
                              cw / 2, ch / 2),
                        view);
        }
        ++repaints;
    }
    state.counters["repaints_per_s"] = benchmark::Counter(static_cast<double>(repaints), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EchoIntake)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EchoIntakeFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EchoCanvasRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EchoCanvasRepaintFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"echo intake, frames a second", "BM_EchoIntake", "BM_EchoIntakeFloor", bench::Bound::AtLeast, 0.8},
    {"echo canvas, repaints a second", "BM_EchoCanvasRepaint", "BM_EchoCanvasRepaintFloor", bench::Bound::AtLeast, 0.5},
};

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, kTargets); }
