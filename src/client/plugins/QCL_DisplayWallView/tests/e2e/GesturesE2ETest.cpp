// The operator's gestures end to end: the real master with the demo wall on
// the text-protocol simulator, the wall view in the test host with the test
// signal source, a second client on the master's message port. Drags are the
// drag-enter, drag-move and drop events sent to the real canvas with the
// source's real drag data; mouse gestures are mouse events sent to the real
// wall windows.
#include "WallViewE2EFixture.h"

#include "../../DropHandlers.h"
#include "../../canvas/CanvasPrompts.h"
#include "../../options/OptionTexts.h"
#include "TestSignalSource.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/Types.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QTimer>

#include <csignal>

using namespace wallview_e2e;
using walltest::TestSignalSource;

namespace {

// Keeps the replies of one code in arrival order. The tests compare the size with 1, so a second
// push of that code in the batch fails them just as a missing one does.
std::vector<qsvtest::Reply> PushedOf(const std::vector<qsvtest::Reply> &all, std::uint32_t code)
{
    std::vector<qsvtest::Reply> out;
    for (const auto &r : all)
        if (r.code == code)
            out.push_back(r);
    return out;
}

// Holds what the gesture tests share: the demo wall's canvas, a second client logged in to the
// master, and recorders in place of the message box and the window-error display. Gestures are
// answered asynchronously, so the tests wait with Spin for an effect before they check it.
class GesturesE2E : public WallViewE2E {
protected:
    void SetUp() override
    {
        // A fatal assertion only leaves the function it stands in, so without the wrapper this
        // SetUp would run on after a failed base SetUp.
        ASSERT_NO_FATAL_FAILURE(WallViewE2E::SetUp());
        CanvasPrompts::Instance().SetMessageBox([this](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
            // Reads the member at each call, so a test can change the reply between two questions.
            shown.push_back(text);
            return answer;
        });
        CanvasPrompts::Instance().SetWndErrors([this](std::uint64_t code, const std::list<WND_ERROR_INFO> &items) {
            // The codes pile up over the test, while errorItems keeps the items of the last call
            // only.
            errors.push_back(code);
            errorItems = items;
        });
        // The source is one instance for the whole process, so drops recorded by an earlier test
        // would otherwise count here.
        TestSignalSource::Instance().Clear();
        // The source brings the signal plug-in's agent itself.
        UnRegisterITVKWndAgent(&agent);
        TestSignalSource::Instance().Start();
        StartView();
        ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
        canvas = mgr().Canvas(e2e::kE2eWall);
        ASSERT_NE(canvas, nullptr);
        // Drop points are computed from the cell size, which must not be zero, and the window
        // counts need the wall's windows loaded first.
        ASSERT_TRUE(Spin([&] { return canvas->WindowsLoaded() && canvas->CellWidth() > 0; }));
        ASSERT_TRUE(messages.Connect(master.port + 1));
        ASSERT_EQ(*messages.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, qsvtest::Master(0));
    }
    void TearDown() override
    {
        TestSignalSource::Instance().Stop();
        // The recorders capture this fixture but sit in a process-wide object, so they are taken
        // out before the fixture goes.
        CanvasPrompts::Instance().SetMessageBox({});
        CanvasPrompts::Instance().SetWndErrors({});
        // The key states and hot keys are process-wide too; a Shift left held would change the
        // window type the next test asks for.
        SetKeyStateProvider({});
        ResetHotKeysForTest();
        WallViewE2E::TearDown();
    }
    // Drops the demo signal at p, a point in canvas coordinates. The outcome comes later in the
    // source's Drops(), so callers wait for it.
    void Drop(QPoint p)
    {
        auto s = std::make_shared<TVK_RESOURCE>();
        s->oid = e2e::kE2eSignal;
        s->type = RT_SIGNAL;
        s->name = L"Demo input 5";
        auto data = TestSignalSource::Instance().MakeDragData({s});
        SendDragAndDrop(canvas, data.get(), p);
    }
    QPoint UnitCentre(int column) const
    {
        // Row 0 only. With cells of 200 by 100 pixels, column 1 gives the grid origin plus (300,
        // 50).
        return canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() * column + canvas->CellWidth() / 2,
                                                 canvas->CellHeight() / 2);
    }
    static void Mouse(QWidget *w, QEvent::Type type, QPoint p)
    {
        // Qt reports a move with no button of its own and the held ones in the buttons set; on a
        // release the left button is already out of that set.
        const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), b,
                      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton),
                      Qt::NoModifier);
        // Delivered synchronously: the window's handler has run when this returns.
        QCoreApplication::sendEvent(w, &e);
    }
    // Counts the logged commands that begin with the prefix. It is a running total, so tests take
    // it before a gesture and compare afterwards.
    std::size_t SimCount(const std::string &prefix)
    {
        std::size_t n = 0;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // starts-with test.
        for (const auto &c : sim.Commands())
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // Opens a window through the master and waits for the canvas to show it.
    CTVKWnd *Shown(TVK_RECT r)
    {
        const std::uint32_t id = Open(r);
        EXPECT_NE(id, 0u);
        // The rectangle is awaited as well as the id, so a test starts from the geometry it asked
        // for.
        EXPECT_TRUE(Spin([&] { return canvas->FindWnd(id) && canvas->FindWnd(id)->Record().rect == r; }));
        // Null when the wait ran out, as the expectations above do not end the function; callers
        // assert the result.
        return canvas->FindWnd(id);
    }

    CTVKWall *canvas = nullptr;
    qsvtest::MessageClient messages;
    std::vector<std::wstring> shown;
    std::vector<std::uint64_t> errors;
    std::list<WND_ERROR_INFO> errorItems;
    // Questions are answered with Yes unless a test sets something else.
    int answer = ui::IDYES;
};

TEST_F(GesturesE2E, ADropOnUnit01OpensThereOnceTheMasterHasOpenedIt)
{
    Drop(UnitCentre(1));
    // The source records a drop only with its answer, which the stopped-master test below relies
    // on as well.
    ASSERT_TRUE(Spin([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
    const auto d = TestSignalSource::Instance().Drops().front();
    EXPECT_EQ(d.wallId, e2e::kE2eWall);
    EXPECT_EQ(d.row, 0);
    EXPECT_EQ(d.column, 1);
    // Wall units are 1920 by 1080 here, so column 1 starts at x = 1 * 1920 and the window fills
    // one unit.
    EXPECT_EQ(d.rect, (TVK_RECT{1920, 0, 1920, 1080}));
    EXPECT_EQ(d.windowType, WT_DSP);
    // The low 32 bits of a result are the status and the high ones the module, so this checks for
    // success whichever module answered.
    EXPECT_EQ(d.result & 0xFFFFFFFFu, 0u);
    EXPECT_TRUE(SimGot("<open,"));
    ASSERT_TRUE(Spin([&] { return canvas->Windows().size() == 1; }));
    CTVKWnd *w = canvas->Windows().front();
    EXPECT_EQ(w->Record().rect, (TVK_RECT{1920, 0, 1920, 1080}));
    // The record is in wall coordinates and the widget in canvas pixels: x 1920 on the wall is one
    // cell width right of the grid origin.
    EXPECT_EQ(w->geometry().topLeft(), canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth(), 0));
    // The second client did not open the window, so this shows that the master tells others of it,
    // once.
    EXPECT_EQ(PushedOf(messages.ReadUntil(e2e::kMsgOpenWnd, 3000), e2e::kMsgOpenWnd).size(), 1u);
}

// The key-state provider stands in for the keyboard: the high bit of its answer means held down,
// as with Win32 GetKeyState.
TEST_F(GesturesE2E, ShiftAsksForAUnitWindowAndFallsBackWhereTheDemoWallHasNoUnit)
{
    // The demo wall lists no display unit at its cells: WT_LSP falls back to WT_DSP.
    SetKeyStateProvider([](int vk) -> short { return vk == VK_SHIFT ? short(0x8000) : short(0); });
    Drop(UnitCentre(1));
    ASSERT_TRUE(Spin([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
    EXPECT_EQ(TestSignalSource::Instance().Drops().front().windowType, WT_DSP);
    EXPECT_TRUE(SimGot("<open,"));
}

TEST_F(GesturesE2E, DraggingAWindowOneUnitLeftMovesItWhenTheMasterConfirms)
{
    CTVKWnd *w = Shown({1920, 0, 1920, 1080});
    ASSERT_NE(w, nullptr);
    // Takes the push of the opening off the connection before the one of the move is awaited.
    messages.ReadUntil(e2e::kMsgOpenWnd, 3000);
    const std::size_t moves = SimCount("<move,");
    const QPoint mid(w->width() / 2, w->height() / 2);
    // These are window coordinates: the window is one cell wide, so the target lies about half a
    // cell left of its edge. The events go straight to the widget, so a negative x is fine.
    const QPoint to = mid - QPoint(canvas->CellWidth(), 0);
    Mouse(w, QEvent::MouseButtonPress, mid);
    Mouse(w, QEvent::MouseMove, (mid + to) / 2);
    Mouse(w, QEvent::MouseMove, to);
    Mouse(w, QEvent::MouseButtonRelease, to);
    ASSERT_TRUE(Spin([&] { return SimCount("<move,") > moves; }));
    // One cell left on the canvas is one unit on the wall: 1920 - 1920 = 0, with the size
    // unchanged.
    ASSERT_TRUE(Spin([&] { return w->Record().rect == TVK_RECT{0, 0, 1920, 1080}; }));
    EXPECT_EQ(w->geometry().topLeft(), canvas->GetGridOrigin(0));
    EXPECT_EQ(PushedOf(messages.ReadUntil(e2e::kMsgMoveWnd, 3000), e2e::kMsgMoveWnd).size(), 1u);
}

// The window ends at 100 + 1000 = 1100 and 100 + 500 = 600, inside unit 0-0, so that unit is the
// one it grows to.
TEST_F(GesturesE2E, DoubleClicksMaximiseToUnit00AndGiveTheRectangleBack)
{
    CTVKWnd *w = Shown({100, 100, 1000, 500});
    ASSERT_NE(w, nullptr);
    Mouse(w, QEvent::MouseButtonDblClick, QPoint(5, 5));
    // The second double click must find the window already maximised, so the first one's result is
    // awaited.
    ASSERT_TRUE(Spin([&] { return w->Record().rect == TVK_RECT{0, 0, 1920, 1080}; }));
    Mouse(w, QEvent::MouseButtonDblClick, QPoint(5, 5));
    ASSERT_TRUE(Spin([&] { return w->Record().rect == TVK_RECT{100, 100, 1000, 500}; }));
}

TEST_F(GesturesE2E, ClosingTheSelectionAndCtrlRightAtTheZoomRegionShutTheWindows)
{
    CTVKWnd *w = Shown({0, 0, 1920, 1080});
    ASSERT_NE(w, nullptr);
    // Kept on its own, because w must not be touched once the canvas has dropped the window.
    const std::uint32_t id = w->Id();
    canvas->SelectWnd(w, true, true);
    // Asked first: No sends nothing.
    mgr().MutableOptions().SetValue(L"WALLBool_CloseWnd", L"true");
    answer = ui::IDNO;
    EXPECT_EQ(canvas->CloseWindow(w->Record(), true), -1);
    EXPECT_EQ(shown.size(), 1u);
    // Shows that the close was not sent at all, rather than sent and still unanswered.
    EXPECT_EQ(canvas->PendingRequests(), 0);
    answer = ui::IDYES;
    const std::size_t shuts = SimCount("<shut,0>");
    // 0 means the request went out; the window leaves the canvas later, hence the wait.
    EXPECT_EQ(canvas->CloseWindow(w->Record(), true), 0);
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(id) == nullptr; }));
    // The canvas may learn of the close before the simulator has logged the
    // command it read: wait for it.
    EXPECT_TRUE(Spin([&] { return SimCount("<shut,0>") > shuts; })) << ::testing::PrintToString(sim.Commands());
    EXPECT_EQ(PushedOf(messages.ReadUntil(e2e::kMsgCloseWnd, 3000), e2e::kMsgCloseWnd).size(), 1u);
    mgr().MutableOptions().SetValue(L"WALLBool_CloseWnd", L"false");

    // Ctrl+Right through the client's hot keys: the window on the zoom region.
    CTVKWnd *z = Shown({1920, 0, 1920, 1080});
    ASSERT_NE(z, nullptr);
    const std::uint32_t zid = z->Id();
    // In wall units, and equal to the rectangle of z, so the hot key has exactly that window to
    // close.
    canvas->SetZoomRect({1920, 0, 1920, 1080});
    CViewWallMgr::RegisterHotKeys();
    mgr().SetCurrentWall(e2e::kE2eWall);
    // 0x11 and 0x27 are the virtual-key codes of Ctrl and Right. The registered callback acts on
    // the current wall, which is therefore set first.
    FindCallBackByHotKey_Commom(0x11, 0x27);
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(zid) == nullptr; }));
}

TEST_F(GesturesE2E, ARefusedRectangleShowsItsResultAndNoWindowAppears)
{
    auto s = std::make_shared<TVK_RESOURCE>();
    s->oid = e2e::kE2eSignal;
    s->type = RT_SIGNAL;
    // OpenWndInRect is given no signal, only the resource type, so the source's selection supplies
    // it.
    TestSignalSource::Instance().SelectSignal(s);
    // Beyond the wall: the master refuses the window.
    ASSERT_EQ(canvas->OpenWndInRect(RT_SIGNAL, QRect(canvas->CellWidth() * 3, 0, 10, 10), WT_DSP), 0);
    // The call above returned 0 for a request sent; the refusal arrives later through the
    // window-error recorder.
    ASSERT_TRUE(Spin([&] { return !errors.empty(); }));
    EXPECT_NE(errors.front() & 0xFFFFFFFFu, 0u);
    // The result window gets the window's own status: 0x3010 of module 0x10001.
    ASSERT_EQ(errorItems.size(), 1u);
    ASSERT_EQ(errorItems.front().window.size(), 1u);
    // Written out, the expected value is 0x0001000100003010.
    EXPECT_EQ(errorItems.front().window.front().status, (std::uint64_t(0x10001) << 32) | 0x3010);
    EXPECT_TRUE(canvas->Windows().empty());
}

TEST_F(GesturesE2E, AStoppedMasterAnswersWithTheTimeOutAndTheGuiThreadGoesOn)
{
    // The process is halted, not ended: its connections stay open and the request simply gets no
    // answer.
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    Drop(UnitCentre(0));
    bool guiRan = false;
    bool ranBeforeAnswer = false;
    QTimer::singleShot(0, [&] {
        guiRan = true;
        // Taken when the timer fires. Had the drop blocked the GUI thread until the time-out, its
        // result would already be recorded and this would be false.
        ranBeforeAnswer = errors.empty() && TestSignalSource::Instance().Drops().empty();
    });
    ASSERT_TRUE(Spin([&] { return guiRan; }));
    EXPECT_TRUE(ranBeforeAnswer);
    // The client library's time-out (status 4100, module 0x50001).
    ASSERT_TRUE(Spin([&] { return TestSignalSource::Instance().Drops().size() == 1; }, 30000));
    // 4100 is 0x1004, so the whole result is 0x0005000100001004.
    EXPECT_EQ(TestSignalSource::Instance().Drops().front().result, (std::uint64_t(0x50001) << 32) | 4100);
    // Resumed before TearDown, since a halted process cannot react to a request to end.
    master.Signal(SIGCONT);
}

TEST_F(GesturesE2E, CtrlEExchangesTheSignalsOfTwoSelectedWindowsWhenTheMasterReplacesThem)
{
    // A second signal on the simulator's input 1 among the processor's inputs.
    const std::wstring second = L"RT_SIGNAL.e2e-in1";
    std::wstring end;
    const TVK_RES_TYPE signalType = RT_SIGNAL, processorType = RT_PROCESSOR;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {demo::SignalRecord(second, L"Demo input 1")}, end, e2e::kE2eWaitMs),
              qsvtest::Master(0));
    // The signal is added first because the new input refers to it. The modification carries the
    // whole processor record, so the input is appended to the demo one.
    auto processor = demo::ProcessorRecord(e2e::kE2eProcessor, e2e::kE2eSignal, sim.Port());
    SPATH_INPUT_DYNAMIC in;
    in.logicno = 1;
    in.support = {demo::kSignalOutput};
    in.headwater.push_back(SPATH_HEADWATER{second, RT_SIGNAL, -1});
    processor->inport.push_back(in);
    ASSERT_EQ(ModifyResourceSTLEx(&processorType, {processor}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    CTVKWnd *a = Shown({0, 0, 1920, 1080});
    ASSERT_NE(a, nullptr);
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    CREATE_WALL_WND_PARAM p;
    p.oid = e2e::kE2eWall;
    // Opened with a request of its own, as Shown takes a rectangle but no signal.
    p.window = {e2e::E2eWindow({1920, 0, 1920, 1080}, WT_DSP, second)};
    ASSERT_EQ(CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_FALSE(out.empty() || out.front().open.empty());
    const std::uint32_t bid = out.front().open.front().handle;
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(bid) != nullptr; }));
    CTVKWnd *b = canvas->FindWnd(bid);
    // A window without a signal path gives an empty string, so polling while the master replaces
    // the windows never reads the front of an empty list.
    auto signalOf = [](CTVKWnd *w) {
        return w->Record().spathroad.empty() ? std::wstring() : w->Record().spathroad.front().src.oid;
    };
    ASSERT_EQ(signalOf(a), e2e::kE2eSignal);
    ASSERT_EQ(signalOf(b), second);
    canvas->SelectWnd(a, true, true);
    // The exchange needs two selected windows, so this call has to leave the first one selected.
    canvas->SelectWnd(b, true, false);
    // Ctrl (0x11) and E (0x45), handed straight to the canvas, so no hot key has to be registered.
    canvas->HandleHotKey(0x11, 0x45);
    ASSERT_TRUE(Spin([&] { return signalOf(a) == second && signalOf(b) == e2e::kE2eSignal; }))
        << QString::fromStdWString(signalOf(a)).toStdString() << " " << QString::fromStdWString(signalOf(b)).toStdString();
}

// "EnableOfflineOpenWnd" is off in the master's default configuration.
TEST_F(GesturesE2E, WithTheSimulatorStoppedTheOpenFailsAndNoWindowAppears)
{
    // The open must meet a driver that knows its processor is gone, not one still holding a live
    // connection.
    ASSERT_TRUE(StopProcessorAndWaitForTheDrop()) << "the driver never saw the simulator go";
    Drop(UnitCentre(0));
    ASSERT_TRUE(Spin([&] { return TestSignalSource::Instance().Drops().size() == 1; }, 30000));
    const auto d = TestSignalSource::Instance().Drops().front();
    EXPECT_NE(d.result & 0xFFFFFFFFu, 0u);
    // An absence cannot be waited for: up to 20 rounds of at most 20 ms give a wrongly opened
    // window time to appear.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(canvas->Windows().empty());
}

// An operator whose wall right is unit 0-0 of the demo wall, the wall drawn
// whole (ForceGlobalView), so unit 0-1 is on the canvas but not his.
class OperatorGesturesE2E : public WallViewE2E {
protected:
    // Stops short of opening the view, because the test must first grant the right and log in as
    // the operator.
    void SetUp() override
    {
        // Set before the base SetUp, which starts the master on the seeded data.
        master.seedSql = qsvtest::SeedUserSql("operator", "pw-operator", true) +
                         "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.operator';\n";
        ASSERT_NO_FATAL_FAILURE(WallViewE2E::SetUp());
        // Comes before the option is written, so that it lands in the test's own folder.
        SetExplorerConfigFileForTest((folder / "explorer_config.xml").wstring());
        PushOidValue2XML(L"ForceGlobalView", L"true", L"DisplayWallView");
        CanvasPrompts::Instance().SetMessageBox([this](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
            shown.push_back(text);
            return ui::IDOK;
        });
    }
    void TearDown() override
    {
        TestSignalSource::Instance().Stop();
        CanvasPrompts::Instance().SetMessageBox({});
        WallViewE2E::TearDown();
        SetExplorerConfigFileForTest(L"");
    }
    std::vector<std::wstring> shown;
};

TEST_F(OperatorGesturesE2E, ADropOutsideTheOperatorsAreaIsRefusedBeforeAnythingIsSent)
{
    const std::wstring operatorId = L"RT_USER.operator";
    auto right = std::make_shared<WALL_RIGHT>();
    right->type = RT_WALL;
    right->areas.push_back(WALL_AREA{e2e::kE2eWall, 0, 0, 0, 0}); // unit 0-0
    std::list<USER_RIGHT_PTR> add{right}, none;
    // Granted while the fixture's first login still stands; the operator logs in only afterwards.
    ASSERT_EQ(SetUserRight(&operatorId, RT_WALL, &add, &none, e2e::kE2eWaitMs), qsvtest::Master(0));
    LogoutServer(L"e2e");
    MASTER_SYSTEM_INFO reply;
    ASSERT_EQ(Login2Server(L"operator", L"pw-operator", L"e2e", &reply), qsvtest::Master(0));
    ASSERT_EQ(GetCurUerID(), operatorId);
    UnRegisterITVKWndAgent(&agent);
    TestSignalSource::Instance().Clear();
    TestSignalSource::Instance().Start();
    StartView();
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
    CTVKWall *canvas = mgr().Canvas(e2e::kE2eWall);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(Spin([&] { return canvas->WindowsLoaded() && canvas->CellWidth() > 0; }));
    // An administrator would not be held to the granted area, so the refusal below would prove
    // nothing.
    ASSERT_FALSE(canvas->IsAdminUser());
    ASSERT_TRUE(canvas->IsGlobalView());
    // The count before the drop, compared with the one after it to show that no open reached the
    // simulator.
    const std::size_t opens = [&] {
        std::size_t n = 0;
        for (const auto &c : sim.Commands())
            n += c.rfind("<open,", 0) == 0 ? 1 : 0;
        return n;
    }();
    auto s = std::make_shared<TVK_RESOURCE>();
    s->oid = e2e::kE2eSignal;
    s->type = RT_SIGNAL;
    auto data = TestSignalSource::Instance().MakeDragData({s});
    // One and a half cells from the origin is the middle of column 1: with 200-pixel cells, x is
    // 300. That is unit 0-1, outside the granted area.
    const QPoint p = canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() * 3 / 2, canvas->CellHeight() / 2);
    SendDragAndDrop(canvas, data.get(), p);
    ASSERT_TRUE(Spin([&] { return !shown.empty(); }));
    // The language's text when a test before loaded the language, else the built-in one.
    EXPECT_EQ(shown.front(), options::Text(L"IDS_STR_NORIGHTTOOPERUNIT", L"Sorry, you have no right to operate this unit!"));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The refusal comes before any request, so the source gets no result either, not even a failed
    // one.
    EXPECT_TRUE(TestSignalSource::Instance().Drops().empty());
    std::size_t now = 0;
    for (const auto &c : sim.Commands())
        now += c.rfind("<open,", 0) == 0 ? 1 : 0;
    EXPECT_EQ(now, opens);
}

} // namespace
