// The wall view under a large push: one pushed open of 500 windows on a wall
// of 10 x 10 units, from the event's arrival on a thread of the client
// library's kind to the canvas painted with every window, against a floor
// measured in the same run: QPainter drawing the same 100 cells and 500
// captioned rectangles into an image of the canvas's size. Target: at most
// 3 times the floor.
#include "ViewWallMgr.h"
#include "WallMessages.h"
#include "wall_window/TVKWnd.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <filesystem>
#include <thread>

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

// The store's wall agent: the one wall.
class WallAgent : public CTVKResourceAgent {
public:
    explicit WallAgent(std::shared_ptr<WALL_RESOURCE> w) : CTVKResourceAgent(RT_WALL), wall(std::move(w)) {}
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
        out = {wall};
        return 0;
    }
    bool GetResourceDetail(const std::wstring &id, const std::wstring &, bool, TVK_RESOURCE_PTR &out) override
    {
        if (id != wall->oid)
            return false;
        out = wall;
        return true;
    }
    void GetMultiResourceDetail(const std::list<const std::wstring *> &, const std::list<const wchar_t *> &, bool,
                                TVK_RESOURCE_LIST &) override
    {}
    std::shared_ptr<WALL_RESOURCE> wall;
};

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

// 500 windows, five per unit, each a quarter unit.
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
        m->window = w;
        list.push_back(m);
    }
    return list;
}

struct Rig {
    Rig()
    {
        App();
        InitTVKExplorerHelper();
        auto wall = Wall();
        RegisterLocalResourceAgent(new WallAgent(wall));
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
        canvas->SetAdminForTest(true);
        canvas->SetOperableUnitsForTest(all);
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

void BM_PushedOpenOf500Windows(benchmark::State &state)
{
    Rig rig;
    TVKMSG_LIST opens = Opens();
    TVKMSG_LIST closes;
    for (int i = 0; i < kWindows; ++i) {
        auto m = std::make_shared<MSG_CLOSE_WND>();
        m->oid = L"RT_WALL.bench";
        m->handle = static_cast<std::uint32_t>(i + 1);
        m->type = WT_DSP;
        closes.push_back(m);
    }
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const int before = rig.canvas->Deliveries(wallview::WM_WNDS_OPENED);
        std::thread([&] { InvokeTVKEvent2(&EVENT_WND_OPENED, &opens, nullptr); }).join();
        while (rig.canvas->Deliveries(wallview::WM_WNDS_OPENED) == before)
            QCoreApplication::processEvents();
        rig.canvas->render(&target);
        state.PauseTiming();
        const int closed = rig.canvas->Deliveries(wallview::WM_WNDS_CLOSED);
        wallview::PostOwned(rig.canvas, wallview::WM_WNDS_CLOSED, std::make_unique<TVKMSG_LIST>(closes));
        while (rig.canvas->Deliveries(wallview::WM_WNDS_CLOSED) == closed)
            QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["windows"] = static_cast<double>(rig.canvas->Windows().size());
}
BENCHMARK(BM_PushedOpenOf500Windows)->Unit(benchmark::kMillisecond);

void BM_Floor_QPainterCellsAndRectangles(benchmark::State &state)
{
    App();
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const int cw = kWidth / kColumns, ch = kHeight / kRows;
    for (auto _ : state) {
        QPainter p(&target);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const QRect cell(c * cw, r * ch, cw, ch);
                p.fillRect(cell, ((r ^ c) & 1) ? QColor(80, 80, 80) : QColor(61, 61, 61));
                p.setPen(QColor(20, 20, 20));
                p.drawRect(cell.adjusted(0, 0, -1, -1));
                p.setPen(Qt::white);
                p.drawText(cell, Qt::AlignCenter, QString::asprintf("%d-%d", r, c));
            }
        for (int i = 0; i < kWindows; ++i) {
            const int unit = i % (kRows * kColumns), slot = i / (kRows * kColumns);
            const QRect w((unit % kColumns) * cw + slot * cw / 10, (unit / kColumns) * ch + slot * ch / 10, cw / 2,
                          ch / 2);
            p.fillRect(w.adjusted(0, 20, 0, 0), QColor(255, 128, 0));
            p.fillRect(QRect(w.left(), w.top(), w.width(), 20), QColor(0xBF, 0xCD, 0xDB));
            p.setPen(Qt::black);
            p.drawText(QRect(w.left() + 20, w.top(), w.width() - 20, 20), Qt::AlignVCenter,
                       QStringLiteral("Window %1").arg(i + 1));
        }
        p.end();
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_Floor_QPainterCellsAndRectangles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
