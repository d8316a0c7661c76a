// The wall view under a large push: one pushed open of 500 windows on a wall
// of 10 x 10 units, each showing a signal, from the event's arrival on a
// thread of the client library's kind to the canvas painted with every window
// on screen (the offscreen platform's backing store, the canvas's size),
// against a floor measured in the same run: QPainter drawing the same picture
// into an image of that size, the canvas's own cells, colours, font, window
// rectangles, captions with the signal picture and elided names. The floor's
// counter "differing_pixels" is the share of pixels where the floor's image
// and the canvas's differ (the badge under the grid is the canvas's alone).
// BENCH_WALLVIEW_IMAGES names a folder for both images. A third benchmark
// runs push and floor in turns and reports their ratio. Target: at most 3
// times the floor.
#include "ViewWallMgr.h"
#include "WallMessages.h"
#include "wall_window/TVKWnd.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/ResImageCache.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <QSV_CommonHelper/EnumTables.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kRows = 10, kColumns = 10, kWindows = 500;
constexpr int kWidth = 1200, kHeight = 675;

QApplication &App()
{
    static int argc = 1;
    static char name[] = "wallview_bench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto *a = new QApplication(argc, argv);
        int reserved = 1;
        StartupQCLSoftwareUI(&reserved);
        ui::GlobalManager::SetSkinPath(PLEXA_RUNTIME_DIR L"/");
        return a;
    }();
    return *app;
}

// A store agent of one type answering from its records by id, as the store
// answers the records the client loaded at login.
class StoreAgent : public CTVKResourceAgent {
public:
    StoreAgent(TVK_RES_TYPE type, const TVK_RESOURCE_LIST &list) : CTVKResourceAgent(type), records(list)
    {
        for (const auto &r : records)
            byId[r->oid] = r;
    }
    std::uint64_t SearchResource(bool, bool, std::list<const wchar_t *> *, TVK_RESOURCE_LIST *, unsigned, int *) override
    {
        return 0;
    }
    std::uint64_t SearchResource2(bool, bool, std::list<const wchar_t *> *,
                                  std::list<std::shared_ptr<SEARCH_RESOURCE>> *, unsigned, int *) override
    {
        return 0;
    }
    bool GetUserRight(const std::wstring &, TVK_RES_TYPE, const std::wstring &, std::shared_ptr<USER_RIGHT> &) override
    {
        return false;
    }
    std::uint64_t EnumResourceByGroup(const std::wstring &, TVK_RESOURCE_LIST &) override { return 0; }
    std::uint64_t EnumResourceByType(TVK_RESOURCE_LIST &out) override
    {
        out = records;
        return 0;
    }
    bool GetResourceDetail(const std::wstring &id, const std::wstring &, bool, TVK_RESOURCE_PTR &out) override
    {
        const auto it = byId.find(id);
        if (it == byId.end())
            return false;
        out = it->second;
        return true;
    }
    void GetMultiResourceDetail(const std::list<const std::wstring *> &, const std::list<const wchar_t *> &, bool,
                                TVK_RESOURCE_LIST &) override
    {}
    TVK_RESOURCE_LIST records;
    std::unordered_map<std::wstring, TVK_RESOURCE_PTR> byId;
};

std::wstring SignalId(int i) { return L"RT_SIGNAL.bench" + std::to_wstring(i + 1); }

// The signals the windows show, one each.
TVK_RESOURCE_LIST Signals()
{
    TVK_RESOURCE_LIST list;
    for (int i = 0; i < kWindows; ++i) {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->oid = SignalId(i);
        s->type = RT_SIGNAL;
        s->name = L"Signal " + std::to_wstring(i + 1);
        list.push_back(s);
    }
    return list;
}

std::shared_ptr<WALL_RESOURCE> Wall()
{
    auto w = std::make_shared<WALL_RESOURCE>();
    w->oid = L"RT_WALL.bench";
    w->type = RT_WALL;
    w->name = L"Bench";
    w->row = kRows;
    w->column = kColumns;
    w->unitwidth = 1920;
    w->unitheight = 1080;
    w->wallwidth = 1920 * kColumns;
    w->wallheight = 1080 * kRows;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            WALL_CELL_ENTRY e;
            e.oid = L"RT_CUBE." + std::to_wstring(r * 100 + c);
            e.index.x = static_cast<std::uint32_t>(c);
            e.index.y = static_cast<std::uint32_t>(r);
            w->lsp.push_back(e);
        }
    return w;
}

// 500 windows, five per unit, each a quarter unit showing one signal of the
// store (the caption shows the signal's picture and name).
TVKMSG_LIST Opens()
{
    TVKMSG_LIST list;
    for (int i = 0; i < kWindows; ++i) {
        auto m = std::make_shared<MSG_OPEN_WND>();
        m->oid = L"RT_WALL.bench";
        auto w = std::make_shared<TVK_WINDOW>();
        const int unit = i % (kRows * kColumns), slot = i / (kRows * kColumns);
        w->handle = static_cast<std::uint32_t>(i + 1);
        w->type = WT_DSP;
        w->style = 0x1 | 0x2 | 0x20;
        w->caption = L"Window " + std::to_wstring(i + 1);
        w->rect = {(unit % kColumns) * 1920 + slot * 200, (unit / kColumns) * 1080 + slot * 100, 960, 540};
        WND_SPATH_NODE channel;
        channel.src.oid = SignalId(i);
        channel.src.type = RT_SIGNAL;
        w->spathroad.push_back(channel);
        m->window = w;
        list.push_back(m);
    }
    return list;
}

TVKMSG_LIST Closes()
{
    TVKMSG_LIST list;
    for (int i = 0; i < kWindows; ++i) {
        auto m = std::make_shared<MSG_CLOSE_WND>();
        m->oid = L"RT_WALL.bench";
        m->handle = static_cast<std::uint32_t>(i + 1);
        m->type = WT_DSP;
        list.push_back(m);
    }
    return list;
}

// The canvas's paint events and how many windows it had at the last one.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(wallview::CTVKWall *c) : canvas(c) { canvas->installEventFilter(this); }
    ~PaintWatch() override { canvas->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            windowsAtLastPaint = canvas->Windows().size();
        }
        return false;
    }
    wallview::CTVKWall *canvas;
    int paints = 0;
    std::size_t windowsAtLastPaint = 0;
};

struct Rig {
    Rig()
    {
        App();
        InitTVKExplorerHelper();
        auto wall = Wall();
        RegisterLocalResourceAgent(new StoreAgent(RT_WALL, {wall}));
        RegisterLocalResourceAgent(new StoreAgent(RT_SIGNAL, Signals()));
        folder = std::filesystem::temp_directory_path() / "wallview-bench";
        auto &mgr = wallview::CViewWallMgr::GetInstance();
        mgr.SetDataFolderForTest(folder);
        host = std::make_unique<QWidget>();
        host->resize(kWidth, kHeight);
        host->show();
        EXPLORER_HOST_INFO info;
        info.mainWnd = host.get();
        mgr.Start(&info);
        // No login here: the wall is opened directly, as OnMainWndCreate
        // would for an administrator.
        mgr.MutableOptions().LoadConfig();
        canvas = mgr.OpenWall(wall, false)->Canvas();
        canvas->setParent(host.get());
        canvas->setGeometry(0, 0, kWidth, kHeight);
        canvas->show();
        std::list<unsigned long> all;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                all.push_back(static_cast<unsigned long>(r * 256 + c));
        canvas->OverrideAdministrator(true);
        canvas->ApplyOperableUnits(all);
        while (!canvas->WindowsLoaded())
            QCoreApplication::processEvents();
    }
    ~Rig()
    {
        wallview::CViewWallMgr::GetInstance().Stop();
        UninitTVKExplorerHelper();
        std::filesystem::remove_all(folder);
    }
    std::unique_ptr<QWidget> host;
    wallview::CTVKWall *canvas = nullptr;
    std::filesystem::path folder;
};

// Runs `send`, then the event loop until the canvas has had `message`
// delivered and painted itself with `windows` windows. False after 30 s.
bool DeliverAndPaint(Rig &rig, PaintWatch &watch, unsigned message, std::size_t windows,
                     const std::function<void()> &send)
{
    const int delivered = rig.canvas->Deliveries(message), paints = watch.paints;
    QElapsedTimer clock;
    clock.start();
    send();
    while (rig.canvas->Deliveries(message) == delivered || watch.paints == paints ||
           watch.windowsAtLastPaint != windows) {
        if (clock.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

void OpenAll(Rig &rig, PaintWatch &watch, TVKMSG_LIST &opens, benchmark::State &state)
{
    if (!DeliverAndPaint(rig, watch, wallview::WM_WNDS_OPENED, kWindows,
                         [&] { std::thread([&] { InvokeTVKEvent2(&EVENT_WND_OPENED, &opens, nullptr); }).join(); }))
        state.SkipWithError("the canvas did not paint the opened windows");
}

void CloseAll(Rig &rig, PaintWatch &watch, const TVKMSG_LIST &closes, benchmark::State &state)
{
    if (!DeliverAndPaint(rig, watch, wallview::WM_WNDS_CLOSED, 0, [&] {
            wallview::PostOwned(rig.canvas, wallview::WM_WNDS_CLOSED, std::make_unique<TVKMSG_LIST>(closes));
        }))
        state.SkipWithError("the canvas did not paint after the close");
}

// The push: from the event raised on another thread until the canvas's paint
// with every window; the close that empties the canvas again, and its
// repaint, are not timed.
void BM_PushedOpenOf500Windows(benchmark::State &state)
{
    Rig rig;
    PaintWatch watch(rig.canvas);
    TVKMSG_LIST opens = Opens();
    const TVKMSG_LIST closes = Closes();
    std::size_t painted = 0;
    for (auto _ : state) {
        OpenAll(rig, watch, opens, state);
        painted = watch.windowsAtLastPaint;
        state.PauseTiming();
        CloseAll(rig, watch, closes, state);
        state.ResumeTiming();
    }
    state.counters["windows"] = static_cast<double>(painted);
}
BENCHMARK(BM_PushedOpenOf500Windows)->Unit(benchmark::kMillisecond);

// What the canvas shows after the push, taken from the canvas itself: the
// floor draws exactly this.
struct Scene {
    QColor background;
    struct Cell {
        QRect rect, frame;
        QColor fill;
        QString label;
    };
    std::vector<Cell> cells;
    bool borders = false;
    QColor border;
    struct Window {
        QRect rect;
        QColor body, caption;
        QString text;
        int titleHeight = 20;
    };
    std::vector<Window> windows; // bottom to top
    QImage picture;              // the signal picture of a caption
    QFont font;
};

Scene SceneOf(wallview::CTVKWall &canvas)
{
    Scene s;
    const wallview::CWallViewOptManager &o = canvas.Options();
    auto colour = [&](const wchar_t *key) {
        return wallview::FromColorRef(static_cast<std::uint32_t>(o.GetInt(key)));
    };
    s.background = colour(L"WallColor_Unitbkg");
    s.borders = o.GetBool(L"WallBool_UnitBoarder");
    s.border = colour(L"WallColor_UnitBorder");
    const QColor unit1 = colour(L"WallColor_Unit1"), unit2 = colour(L"WallColor_Unit2");
    const QPoint origin = canvas.GetGridOrigin(0);
    const QRect grid = canvas.WallRect();
    const int cw = canvas.CellWidth(), ch = canvas.CellHeight();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            Scene::Cell cell;
            cell.rect = QRect(grid.left() + c * cw + origin.x(), grid.top() + r * ch + origin.y(), cw, ch);
            cell.frame = cell.rect.adjusted(c > 0 ? -1 : 0, r > 0 ? -1 : 0, 0, 0);
            cell.fill = ((r ^ c) & 1) ? unit2 : unit1;
            cell.label = QString::asprintf("%d-%d", r, c);
            s.cells.push_back(cell);
        }
    for (QObject *child : canvas.children())
        if (auto *w = qobject_cast<wallview::CTVKWnd *>(child); w && w->isVisible()) {
            Scene::Window win;
            win.rect = w->geometry();
            win.body = wallview::FromColorRef(w->BodyColour());
            win.caption = wallview::FromColorRef(w->CaptionColour());
            win.text = w->Cells().empty() ? QString() : w->CellText(w->Cells().front());
            win.titleHeight = w->TitleHeight();
            s.windows.push_back(win);
        }
    auto *first = qobject_cast<wallview::CTVKWnd *>(canvas.Windows().empty() ? nullptr : canvas.Windows().front());
    s.picture = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
    s.picture.fill(Qt::transparent);
    if (first && !first->Cells().empty()) {
        QPainter p(&s.picture);
        DrawResImage(&p, 0, 0, first->Cells().front().resource, nullptr);
    }
    if (const QFont *f = ui::GlobalManager::GetDefaultFont())
        s.font = *f;
    return s;
}

// Plain QPainter: fills, frames as four one-pixel fills, the picture, text.
void DrawScene(QPainter &p, const Scene &s, const QRect &area)
{
    auto frame = [&p](const QRect &f, const QColor &colour) {
        p.fillRect(QRect(f.left(), f.top(), f.width(), 1), colour);
        p.fillRect(QRect(f.left(), f.bottom(), f.width(), 1), colour);
        p.fillRect(QRect(f.left(), f.top(), 1, f.height()), colour);
        p.fillRect(QRect(f.right(), f.top(), 1, f.height()), colour);
    };
    p.fillRect(area, s.background);
    p.setFont(s.font);
    for (const Scene::Cell &cell : s.cells) {
        p.fillRect(cell.rect, cell.fill);
        if (s.borders)
            frame(cell.frame, s.border);
        p.setPen(Qt::white);
        p.drawText(cell.rect, Qt::AlignCenter | Qt::TextSingleLine, cell.label);
    }
    p.setPen(Qt::black);
    for (const Scene::Window &w : s.windows) {
        const QRect &r = w.rect;
        const int th = w.titleHeight;
        p.fillRect(QRect(r.left(), r.top() + th, r.width(), r.height() - th), w.body);
        frame(r, w.caption);
        p.fillRect(QRect(r.left(), r.top(), r.width(), th), w.caption);
        p.drawImage(r.left(), r.top() + (th - 16) / 2, s.picture);
        const QRect text(r.left() + th, r.top(), r.width() - 1 - th, th);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(w.text, Qt::ElideRight, std::max(text.width(), 0)));
    }
}

double DifferingPixels(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 1.0;
    long long differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(qRed(p[col]) - qRed(q[col])) > 8 || std::abs(qGreen(p[col]) - qGreen(q[col])) > 8 ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > 8)
                ++differing;
    }
    return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
}

void BM_Floor_QPainterCellsAndRectangles(benchmark::State &state)
{
    Scene scene;
    QImage shown;
    {
        Rig rig;
        PaintWatch watch(rig.canvas);
        TVKMSG_LIST opens = Opens();
        OpenAll(rig, watch, opens, state);
        scene = SceneOf(*rig.canvas);
        shown = rig.canvas->grab().toImage();
    }
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        DrawScene(p, scene, target.rect());
        p.end();
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["windows"] = static_cast<double>(scene.windows.size());
    state.counters["differing_pixels"] = DifferingPixels(target, shown);
    if (const char *folder = std::getenv("BENCH_WALLVIEW_IMAGES")) {
        target.save(QString::fromLocal8Bit(folder) + QStringLiteral("/floor.png"));
        shown.save(QString::fromLocal8Bit(folder) + QStringLiteral("/canvas.png"));
    }
}
BENCHMARK(BM_Floor_QPainterCellsAndRectangles)->Unit(benchmark::kMillisecond);

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The push and the floor in turns, each on the process's CPU clock: both meet
// the same load, so on a busy machine their ratio holds better than that of
// the two benchmarks above, which run one after the other.
void BM_PushAndFloorInTurns(benchmark::State &state)
{
    Rig rig;
    PaintWatch watch(rig.canvas);
    TVKMSG_LIST opens = Opens();
    const TVKMSG_LIST closes = Closes();
    OpenAll(rig, watch, opens, state);
    const Scene scene = SceneOf(*rig.canvas);
    CloseAll(rig, watch, closes, state);
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    double push = 0, floor = 0;
    for (auto _ : state) {
        const double start = CpuSeconds();
        OpenAll(rig, watch, opens, state);
        const double pushed = CpuSeconds();
        {
            QPainter p(&target);
            DrawScene(p, scene, target.rect());
        }
        benchmark::DoNotOptimize(target.bits());
        const double drawn = CpuSeconds();
        push += pushed - start;
        floor += drawn - pushed;
        state.PauseTiming();
        CloseAll(rig, watch, closes, state);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["push_ms"] = push * 1000 / n;
    state.counters["floor_ms"] = floor * 1000 / n;
    state.counters["ratio"] = floor > 0 ? push / floor : 0;
}
BENCHMARK(BM_PushAndFloorInTurns)->Unit(benchmark::kMillisecond);

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"pushed open of 500 windows", "BM_PushedOpenOf500Windows", "BM_Floor_QPainterCellsAndRectangles", bench::Bound::AtMost, 3},
};

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, kTargets); }
