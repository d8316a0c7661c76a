// One group move of 200 selected drawn windows of the mode pre-edit dialog
// on a 10 x 10 wall by a tracked drag (the press, a move and the release:
// the tracker, each window's rights test over its units, the conversion to
// wall pixels and the move), against moving 200 plain child widgets by the
// same delta, in the same run. Each iteration drags right by one cell and
// back. Target: at most 2 x.
//
// The user is a non-administrator whose wall option grants every unit, so
// each window's units are looked up in the permitted list.
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "core/WallMgrModule.h"
#include "mode_edit/ModePreEditDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSide = 10, kWindows = 200;
const std::wstring kWall = L"RT_WALL.bench";

void OnCurrentWall(MONITOR_EVENT *e, void *)
{
    if (e && e->out)
        *static_cast<std::wstring *>(e->out) = kWall;
}

struct Fixture {
    std::unique_ptr<wallmgr::CModePreEditDlg> dlg;
};

Fixture &Dialog()
{
    static Fixture f = [] {
        Fixture out;
        InitTVKExplorerHelper();
        auto *walls = new store_double::TableAgent(RT_WALL);
        auto *users = new store_double::TableAgent(RT_USER);
        auto wall = std::make_shared<WALL_RESOURCE>();
        wall->oid = kWall;
        wall->type = RT_WALL;
        wall->name = L"Bench wall";
        wall->row = wall->column = kSide;
        wall->unitwidth = 1920;
        wall->unitheight = 1080;
        walls->records.push_back(wall);
        // Not logged in: the login name is empty, and so is this user's.
        auto user = std::make_shared<USER_RESOURCE>();
        user->oid = L"RT_USER.bench";
        user->type = RT_USER;
        user->walloption = 0;
        users->records.push_back(user);
        RegisterLocalResourceAgent(walls);
        RegisterLocalResourceAgent(users);
        RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &OnCurrentWall, nullptr);
        out.dlg = std::make_unique<wallmgr::CModePreEditDlg>(nullptr);
        out.dlg->resize(1400, 900);
        out.dlg->show();
        uitest::SpinUntil([&] { return out.dlg->DrawnWall().width() > 0; });
        if (out.dlg->Admin() || out.dlg->PermittedUnits().size() != std::size_t(kSide * kSide)) {
            std::fprintf(stderr, "bench set-up: the user's units were not granted\n");
            std::exit(1);
        }
        // Four quarter windows in each cell of the left half: 200 windows.
        const QRect w = out.dlg->DrawnWall();
        const QSize c = out.dlg->CellSize();
        std::vector<std::shared_ptr<TVK_RESOURCE>> four;
        for (int i = 0; i < 4; ++i) {
            auto s = std::make_shared<SIGNAL_RESOURCE>();
            s->oid = L"RT_SIGNAL.bench" + std::to_wstring(i);
            s->type = RT_SIGNAL;
            four.push_back(s);
        }
        for (int r = 0; r < kSide; ++r)
            for (int col = 0; col < kSide / 2; ++col)
                out.dlg->CreateWndsForSignals(
                    QRect(w.left() + col * c.width(), w.top() + r * c.height(), c.width(), c.height()), four);
        for (wallmgr::CModeWnd *m : out.dlg->ModeWnds())
            m->selected = true;
        if (out.dlg->ModeWnds().size() != std::size_t(kWindows)) {
            std::fprintf(stderr, "bench set-up: %zu windows\n", out.dlg->ModeWnds().size());
            std::exit(1);
        }
        return out;
    }();
    return f;
}

void Drag(wallmgr::CModePreEditDlg &dlg, wallmgr::CModeWnd *wnd, int dx)
{
    const QPoint from = wnd->geometry().center();
    dlg.OnLButtonDown(from, wnd);
    dlg.OnMouseMove(from + QPoint(dx, 0));
    dlg.OnLButtonUp(from + QPoint(dx, 0));
}

void BM_GroupMoveOfDrawnWindows(benchmark::State &state)
{
    Fixture &f = Dialog();
    wallmgr::CModeWnd *first = f.dlg->ModeWnds().front();
    const int dx = f.dlg->CellSize().width();
    const int start = first->geometry().left();
    for (auto _ : state) {
        Drag(*f.dlg, first, dx);
        Drag(*f.dlg, first, -dx);
    }
    if (first->geometry().left() != start)
        state.SkipWithError("the group did not come back");
    state.counters["windows"] = double(f.dlg->ModeWnds().size());
}
BENCHMARK(BM_GroupMoveOfDrawnWindows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: 200 plain child widgets moved by the same delta, there and back.
void BM_PlainChildWidgetsFloor(benchmark::State &state)
{
    Fixture &f = Dialog();
    QWidget parent;
    parent.resize(f.dlg->Canvas()->size());
    std::vector<QWidget *> children;
    for (wallmgr::CModeWnd *m : f.dlg->ModeWnds()) {
        auto *w = new QWidget(&parent);
        w->setGeometry(m->geometry());
        children.push_back(w);
    }
    parent.show();
    const int dx = f.dlg->CellSize().width();
    for (auto _ : state) {
        for (QWidget *w : children)
            w->setGeometry(w->geometry().translated(dx, 0));
        for (QWidget *w : children)
            w->setGeometry(w->geometry().translated(-dx, 0));
    }
}
BENCHMARK(BM_PlainChildWidgetsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"group move of 200 windows", "BM_GroupMoveOfDrawnWindows", "BM_PlainChildWidgetsFloor", bench::Bound::AtMost, 2},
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
