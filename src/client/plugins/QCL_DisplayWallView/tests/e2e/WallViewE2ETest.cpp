// The wall view end to end: the real master with the demo wall on the
// text-protocol simulator (127.0.0.1), the client core logged in as the
// administrator, the wall view in the test host. Windows opened, moved and
// closed through the master reach the canvas as the master pushes them.
#include "WallViewE2EFixture.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>

#include <QTimer>

#include <csignal>

using namespace wallview_e2e;

namespace {

TEST_F(WallViewE2E, TheDemoWallShowsTheWindowsTheMasterPushes)
{
    // A window open before the wall view starts is loaded with the canvas.
    const std::uint32_t before = Open({1920, 0, 1920, 1080});
    ASSERT_NE(before, 0u);
    StartView();
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
    EXPECT_EQ(host->TabTitles(), (QStringList{"Demo wall"}));
    CTVKWall *canvas = mgr().Canvas(e2e::kE2eWall);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(Spin([&] { return canvas->WindowsLoaded() && canvas->CellWidth() > 0; }));
    // One row of two units.
    EXPECT_EQ(canvas->WallRect().size(), QSize(2 * canvas->CellWidth(), canvas->CellHeight()));
    ASSERT_EQ(canvas->Windows().size(), 1u);
    EXPECT_NE(canvas->FindWnd(before), nullptr);

    // Opened: one delivery, one window over unit 0-0 with the signal's name.
    const int opens = canvas->Deliveries(WM_WNDS_OPENED);
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    CREATE_WALL_WND_PARAM p;
    p.oid = e2e::kE2eWall;
    p.window = {e2e::E2eWindow({0, 0, 1920, 1080})};
    std::wstring end;
    ASSERT_EQ(CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_FALSE(out.empty() || out.front().open.empty());
    const std::uint32_t handle = out.front().open.front().handle;
    EXPECT_TRUE(SimGot("<open,0,0,5,"));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) != nullptr; }));
    EXPECT_EQ(canvas->Deliveries(WM_WNDS_OPENED), opens + 1);
    CTVKWnd *w = canvas->FindWnd(handle);
    const QPoint o = canvas->GetGridOrigin(0);
    EXPECT_EQ(w->geometry(), QRect(o, QSize(canvas->CellWidth(), canvas->CellHeight())));
    ASSERT_FALSE(w->Cells().empty());
    EXPECT_EQ(w->CellText(w->Cells().front()), QStringLiteral("Demo input 5"));

    // Moved to (1920, 0): over unit 0-1.
    const TVK_RECT moveTo{1920, 0, 1920, 1080};
    ASSERT_EQ(MoveWndSTL(e2e::kE2eWall, static_cast<std::int32_t>(handle), &moveTo, end,
                         e2e::kE2eWaitMs),
              qsvtest::Master(0));
    EXPECT_TRUE(SimGot("<move,"));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) && canvas->FindWnd(handle)->x() >= o.x() + canvas->CellWidth(); }));

    // Closed: the window goes.
    std::map<std::uint32_t, std::uint64_t> closed;
    ASSERT_EQ(CloseMultiWndSTL(e2e::kE2eWall, {handle}, 0, closed, end, e2e::kE2eWaitMs, false, nullptr),
              qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) == nullptr; }));
}

TEST_F(WallViewE2E, AStoppedMasterNeverStallsTheGuiAndTheCanvasCatchesUpAfterwards)
{
    StartView();
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    CREATE_WALL_WND_PARAM p;
    p.oid = e2e::kE2eWall;
    p.window = {e2e::E2eWindow({0, 0, 1920, 1080})};
    std::wstring end;
    ASSERT_EQ(CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_FALSE(out.empty() || out.front().open.empty());
    const std::uint32_t handle = out.front().open.front().handle;
    ASSERT_TRUE(Spin([&] { return mgr().Canvas(e2e::kE2eWall) && mgr().Canvas(e2e::kE2eWall)->FindWnd(handle); }));

    // The wall is shown again while the master does not answer: the canvas
    // comes at once with its defaults, its requests wait on its worker, and
    // the GUI thread goes on handling events.
    std::shared_ptr<TVK_RESOURCE> wall;
    ASSERT_TRUE(FindLocalResourceDetailByID(RT_WALL, e2e::kE2eWall, wall));
    mgr().CloseWall(e2e::kE2eWall);
    master.Signal(SIGSTOP);
    CWallThread *thread = mgr().OpenWall(wall, false);
    ASSERT_NE(thread, nullptr);
    CTVKWall *canvas = thread->Canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->WallEnabled());
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(Spin([&] { return timerRan; }));
    EXPECT_TRUE(canvas->Worker()->Busy()); // still waiting on the master
    EXPECT_FALSE(canvas->WindowsLoaded());
    master.Signal(SIGCONT);
    // Nothing is lost: once the master answers, the window it holds shows.
    ASSERT_TRUE(Spin([&] { return canvas->WindowsLoaded() && canvas->FindWnd(handle) != nullptr; }, 30000));
}

TEST_F(WallViewE2E, WallsAddedChangedAndRemovedThroughTheMasterComeAndGo)
{
    StartView();
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
    // Added: a second wall on the same processor opens a new tab.
    auto second = demo::WallRecord(L"RT_WALL.e2e-second", e2e::kE2eProcessor, L"Second wall");
    std::wstring end;
    const TVK_RES_TYPE wallType = RT_WALL;
    ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {second}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 2; }));
    QWidget *tab = host->TabByTitle("Second wall");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(host->NewWallOf(tab), L"true");
    // Changed: the tab follows the new name, the canvas stays.
    CTVKWall *canvas = mgr().Canvas(L"RT_WALL.e2e-second");
    ASSERT_NE(canvas, nullptr);
    second->name = L"Renamed wall";
    ASSERT_EQ(ModifyResourceSTLEx(&wallType, {second}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return host->TabByTitle("Renamed wall") != nullptr; }));
    EXPECT_EQ(mgr().Canvas(L"RT_WALL.e2e-second"), canvas);
    // Removed: its tab closes.
    ASSERT_EQ(RemoveResourceByIDSTL(wallType, {L"RT_WALL.e2e-second"}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
    EXPECT_EQ(mgr().Canvas(L"RT_WALL.e2e-second"), nullptr);
}

} // namespace
