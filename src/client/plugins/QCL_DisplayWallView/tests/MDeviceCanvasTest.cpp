// The canvas side of multi-devices, layout panels, split-screen regions and
// partitions: the real canvas under the offscreen platform, the client core
// logged in to the fake master on 127.0.0.1, the store answered by agents.
#include "MDeviceRecords.h"
#include "WallTestSupport.h"

#include "../DropHandlers.h"
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include "../canvas/CanvasPrompts.h"
#include "TestSignalSource.h"
#include "host/WallViewTestHost.h"

#include "../ViewWallMgr.h"
#include "../canvas/LayoutPanels.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_SoftwareUI/SUIMenu.h>

#include <QTest>
#include <QTimer>

using namespace walltest;
using namespace wallview;

namespace {

// The id also makes the name: Device(L"D6", L"LCD", 6) is called "Device D6" and has 6 inputs.
std::shared_ptr<MDEVICE_RESOURCE> Device(const std::wstring &id, const std::wstring &model, unsigned inputs)
{
    return MakeMDevice(id, L"Device " + id, model, inputs);
}

std::shared_ptr<MDEVICE_LAYOUT_RESOURCE> Layout(const std::wstring &id, const std::wstring &name,
                                                const std::wstring &device)
{
    return MakeMDeviceLayout(id, name, device);
}

// Builds the close message as the master would push it. Channel windows of a device pass an empty
// wall id and WT_MDEVICE, wall windows their wall's oid and their own type.
std::shared_ptr<TVKMSG> Closed(const std::wstring &wall, std::uint32_t handle, int type)
{
    auto m = std::make_shared<MSG_CLOSE_WND>();
    m->oid = wall;
    m->handle = handle;
    m->type = type;
    return m;
}

// Posts a message the drop routine would post and waits until it ran.
void PostDrop(CTVKWall &canvas, unsigned message, QPoint at, std::vector<std::shared_ptr<TVK_RESOURCE>> list)
{
    // The record is handed over with the message, so it must not be touched after PostOwned; the
    // count is taken before that, as the message could otherwise be missed.
    auto d = std::make_unique<DroppedResources>();
    d->point = at;
    d->list = std::move(list);
    const int before = canvas.Deliveries(message);
    PostOwned(&canvas, message, std::move(d));
    ASSERT_TRUE(SpinUntil([&] { return canvas.Deliveries(message) == before + 1; }));
}

// Fixture for one canvas with devices, layouts and split screens in the store. Message boxes,
// errors and web pages end in the lists questions, failures and pages, and the recorder keeps the
// bodies sent to the master, so a test reads both what the user saw and what was sent.
class MDeviceCanvas : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        // The fixture keeps plain pointers to the agents so that Add can put records in later,
        // also while a canvas is open. It does not delete them itself.
        devices = new ListAgent(RT_MDEVICE);
        layouts = new ListAgent(RT_MDEVICE_LAYOUT);
        splits = new ListAgent(RT_SPLIT_SCREEN);
        RegisterLocalResourceAgent(devices);
        RegisterLocalResourceAgent(layouts);
        RegisterLocalResourceAgent(splits);
        recorder = std::make_shared<Recorder>();
        // Installed before a canvas exists, so the requests a canvas makes while it opens are
        // counted as well.
        recorder->Install(*master);
        // The lambda reads answer through this at the time of the question, so a test may set IDNO
        // after SetUp. Nothing waits for a user.
        CanvasPrompts::Instance().SetMessageBox([this](QWidget *, const std::wstring &text, const std::wstring &,
                                                       unsigned) {
            questions.push_back(text);
            return answer;
        });
        // Window errors and plain errors go into the same list; a test that looks at failures need
        // not know which way the error came.
        CanvasPrompts::Instance().SetWndErrors(
            [this](std::uint64_t code, const std::list<WND_ERROR_INFO> &) { failures.push_back(code); });
        CanvasPrompts::Instance().SetError([this](std::uint64_t code) { failures.push_back(code); });
        CanvasPrompts::Instance().SetWebPage(
            [this](const std::wstring &address, const std::wstring &, const QRect &rect) {
                pages.push_back(address);
                pageRect = rect;
            });
        AddSignal(L"RT_SIGNAL.demo", L"Demo signal");
    }
    void TearDown() override
    {
        // The prompts belong to a singleton that outlives the fixture, while the lambdas hold its
        // address. They are taken out before the fixture is gone.
        CanvasPrompts::Instance().SetMessageBox({});
        CanvasPrompts::Instance().SetWndErrors({});
        CanvasPrompts::Instance().SetError({});
        CanvasPrompts::Instance().SetWebPage({});
        // The tracker is one static slot for all canvases. Without this the next test would call a
        // lambda whose captured locals have ended.
        CTVKWall::MDeviceMenuTracker() = saved;
        WallFixture::TearDown();
    }
    void Add(ListAgent *agent, const TVK_RESOURCE_PTR &r)
    {
        std::lock_guard<std::mutex> g(agent->lock);
        agent->records.push_back(r);
    }
    // A 2 x 2 wall of 1920 x 1080 units with the layout L1 docked on `side`
    // (0: none) and the device D1 ("LCD", 4 inputs) in it.
    std::unique_ptr<CTVKWall> Canvas(int side, QSize size = {1200, 600})
    {
        // Devices and layouts go into the store before the canvas is made: a docked layout the
        // store does not know yet leaves its side empty.
        Add(devices, Device(L"D1", L"LCD", 4));
        Add(layouts, Layout(L"L1", L"Hall", L"D1"));
        wall = MakeWall(L"RT_WALL.md", L"Hall wall", 2, 2);
        if (side)
            wall->mdevicelayout.push_back({L"L1", static_cast<std::uint16_t>(side)});
        AddWall(wall);
        return MakeCanvas(wall, size);
    }
    // Counts the recorded bodies of one message code. Tests wait for a count to rise, or run the
    // pending events and check that it has not.
    int Requests(std::uint32_t code) { return static_cast<int>(recorder->Bodies(code).size()); }

    ListAgent *devices = nullptr, *layouts = nullptr, *splits = nullptr;
    std::shared_ptr<WALL_RESOURCE> wall;
    std::shared_ptr<Recorder> recorder;
    std::vector<std::wstring> questions, pages;
    std::vector<std::uint64_t> failures;
    QRect pageRect;
    int answer = ui::IDYES;
    // Read when the fixture object is built, before a test can put its own tracker in; TearDown
    // restores it.
    CTVKWall::MenuTracker saved = CTVKWall::MDeviceMenuTracker();
};

// ---- The multi-device view ------------------------------------------------------------------------

TEST_F(MDeviceCanvas, ChannelGridOfTheShownDeviceAndItsDrop)
{
    auto canvas = Canvas(0, {900, 600});
    // Added after the canvas was made. The pick below carries just an id and a type, so the 6
    // inputs behind the 2 x 3 grid come from this record.
    Add(devices, Device(L"D6", L"LCD", 6));
    TVK_RESOURCE pick(L"D6", RT_MDEVICE, L"", 0);
    canvas->ShowMDevice(&pick);
    ASSERT_TRUE(canvas->MDevice());
    EXPECT_EQ(canvas->MDeviceRows(), 2);
    EXPECT_EQ(canvas->MDeviceColumns(), 3);
    // WallRect is relative to the grid, so the grid's origin is added to get canvas coordinates,
    // in which drops and hit tests work.
    const QRect g = canvas->WallRect().translated(canvas->GetGridOrigin(0));
    const int cw = canvas->CellWidth(), ch = canvas->CellHeight();
    ASSERT_GT(cw, 0);
    // Channels count from 1, row by row: row 1, column 2 of a grid with 3 columns is 1 * 3 + 2 + 1
    // = 6. Points 2 pixels outside the corner or 3 pixels below the last row hit no channel and
    // give -1.
    struct Case {
        QPoint p;
        int channel;
    } cases[] = {
        {g.topLeft() + QPoint(2 * cw + cw / 2, ch + ch / 2), 6},
        {g.topLeft() + QPoint(cw / 2, ch / 2), 1},
        {g.topLeft() + QPoint(cw + 1, 1), 2},
        {g.topLeft() - QPoint(2, 2), -1},
        {g.topLeft() + QPoint(cw / 2, 2 * ch + 3), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canvas->GetMDeviceChannelAtPoint(c.p), c.channel) << c.p.x() << "," << c.p.y();
    // Wall windows hide while a multi-device is shown.
    Push(*canvas, WM_WNDS_OPENED, {Opened(wall->oid, MakeWindow(40, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.demo"))});
    ASSERT_TRUE(canvas->FindWnd(40));
    EXPECT_TRUE(canvas->FindWnd(40)->isHidden());

    // A drop on row 1, column 2 opens a multi-device window on channel 6;
    // only the first signal counts.
    PostDrop(*canvas, WM_DROP_ON_MDEVICE, cases[0].p,
             {MakeSignal(L"RT_SIGNAL.demo", L"Demo signal"), MakeSignal(L"RT_SIGNAL.other", L"Other")});
    // The request leaves after the drop message has been handled, so its arrival is awaited
    // separately.
    ASSERT_TRUE(SpinUntil([&] { return Requests(0x3001) == 1; }));
    const std::wstring body = recorder->Bodies(0x3001)[0];
    EXPECT_TRUE(Holds(body, L"RT_SIGNAL.demo")) << body;
    EXPECT_FALSE(Holds(body, L"RT_SIGNAL.other")) << body;
    EXPECT_TRUE(Holds(body, L"D6")) << body;

    // A wall record brings the wall back, its windows shown again.
    canvas->ShowMDevice(nullptr);
    EXPECT_FALSE(canvas->MDevice());
    EXPECT_FALSE(canvas->FindWnd(40)->isHidden());
    // The cells are those of the wall again: 2 columns instead of the device's 3.
    EXPECT_EQ(canvas->CellWidth() * 2, canvas->WallRect().width());
}

TEST_F(MDeviceCanvas, ChannelWindowsAreKeptAndTheMenuClosesThem)
{
    auto canvas = Canvas(0);
    TVK_RESOURCE pick(L"D1", RT_MDEVICE, L"", 0);
    canvas->ShowMDevice(&pick);
    // The wall id is empty because the window belongs to a device channel. The canvas files it
    // under device id and channel number and makes no CTVKWnd for it.
    Push(*canvas, WM_WNDS_OPENED, {Opened(L"", MakeChannelWindow(17, L"D1", 3, L"RT_SIGNAL.demo"))});
    ASSERT_EQ(canvas->MDeviceChannels().count(L"D1"), 1u);
    const auto &ch = canvas->MDeviceChannels().at(L"D1");
    ASSERT_EQ(ch.count(3), 1u);
    EXPECT_EQ(ch.at(3).windowId, 17u);
    // The message gives the signal's id; the name is that of the record put into the store in
    // SetUp.
    EXPECT_EQ(ch.at(3).signalName, L"Demo signal");
    EXPECT_FALSE(canvas->FindWnd(17)); // no wall window for it

    const QRect g = canvas->WallRect().translated(canvas->GetGridOrigin(0));
    // Four inputs make a 2 x 2 grid, so channel 3 is row 1, column 0: half a cell across and one
    // and a half cells down.
    const QPoint onThree = g.topLeft() + QPoint(canvas->CellWidth() / 2, canvas->CellHeight() * 3 / 2);
    const QPoint onOne = g.topLeft() + QPoint(canvas->CellWidth() / 2, canvas->CellHeight() / 2);
    EXPECT_EQ(canvas->GetMenuWndIdAtPoint(onThree), 17);
    EXPECT_EQ(canvas->GetMenuWndIdAtPoint(onOne), -1);

    // The menu on an empty channel greys the window items, keeps the device item.
    std::map<unsigned, bool> enabled;
    unsigned choose = 0;
    // Takes the place of the popup: it notes which items could be chosen and returns the command
    // in choose, with 0 for none. As choose is captured by reference, the same tracker serves each
    // OpenContextMenu below.
    CTVKWall::MDeviceMenuTracker() = [&](CSUIMenu &menu, QPoint, QWidget *) {
        enabled.clear();
        for (const auto &r : menu.Records()) {
            // Entries without a command of their own, such as separators, have no state to read.
            if (r->commandId <= 0)
                continue;
            // EnableMenuItem answers the state before; put it straight back.
            const unsigned id = static_cast<unsigned>(r->commandId);
            const unsigned before = menu.EnableMenuItem(id, ui::MF_BYCOMMAND);
            menu.EnableMenuItem(id, ui::MF_BYCOMMAND | before);
            // Grey and disabled are two separate flags; either one makes the item unusable.
            enabled[id] = !(before & (ui::MF_GRAYED | ui::MF_DISABLED));
        }
        return choose;
    };
    canvas->OpenContextMenu(onOne, canvas->mapToGlobal(onOne));
    EXPECT_EQ(enabled, (std::map<unsigned, bool>{{32787, false}, {32788, true}, {32789, false}}));
    // After the menu has gone, no window id is left behind for a later command.
    EXPECT_EQ(canvas->MenuWndId(), -1);

    // On channel 3: the signal path page of window 17, then the channel closed.
    choose = 32789;
    canvas->OpenContextMenu(onThree, canvas->mapToGlobal(onThree));
    EXPECT_EQ(enabled, (std::map<unsigned, bool>{{32787, true}, {32788, true}, {32789, true}}));
    ASSERT_EQ(pages.size(), 1u);
    // The address has an empty wallid, since a channel window lies on no wall, and names window
    // 17.
    EXPECT_TRUE(Holds(pages[0], L"/signalPath.htm?wallid=&winid=17")) << pages[0];
    EXPECT_EQ(pageRect, QRect(0, 0, 800, 600));
    choose = 32787;
    canvas->OpenContextMenu(onThree, canvas->mapToGlobal(onThree));
    // Closing sends a request and leaves the canvas as it is; the window goes with the master's
    // message pushed below.
    ASSERT_TRUE(SpinUntil([&] { return Requests(0x3003) == 1; }));
    EXPECT_TRUE(Holds(recorder->Bodies(0x3003)[0], L"17")) << recorder->Bodies(0x3003)[0];

    // The master's close removes the channel's window.
    Push(*canvas, WM_WNDS_CLOSED, {Closed(L"", 17, WT_MDEVICE)});
    // The device's entry stays with an empty map. If it were erased as well, at() would throw
    // here.
    EXPECT_TRUE(canvas->MDeviceChannels().at(L"D1").empty());
    // Closing every device window with none open sends nothing.
    choose = 32788;
    canvas->OpenContextMenu(onThree, canvas->mapToGlobal(onThree));
    // There is nothing to wait for when nothing should be sent, so the pending events are run and
    // the count is compared with the one close from before.
    QCoreApplication::processEvents();
    EXPECT_EQ(Requests(0x3003), 1);
}

// ---- Docked layout panels -------------------------------------------------------------------------

TEST_F(MDeviceCanvas, DockedLayoutFromTheWallRecordTakesRoomFromTheGrid)
{
    auto canvas = Canvas(2);
    auto panel = canvas->Panels().At(2);
    ASSERT_TRUE(panel && panel->CheckMDeviceLayoutWndBindRes());
    EXPECT_FALSE(panel->isHidden());
    // A panel on the right is 200 wide and as high as the canvas: 1200 - 200 = 1000 is its left
    // edge, and the grid may reach x 999 at most.
    EXPECT_EQ(panel->geometry(), QRect(1000, 0, 200, 600));
    for (int side : {1, 3, 4})
        EXPECT_TRUE(canvas->Panels().At(side)->isHidden()) << side;
    EXPECT_EQ(canvas->GetPanelSizes().right, 200);
    // The grid lies left of the panel.
    const QRect g = canvas->WallRect().translated(canvas->GetGridOrigin(0));
    EXPECT_LE(g.right(), 999);
}

TEST_F(MDeviceCanvas, DockingTheSameLayoutOnTheSameSideSavesNothing)
{
    auto canvas = Canvas(2);
    auto before = canvas->Panels().At(2);
    // x 1100 lies in the right panel (1000 to 1199), where L1 is docked already. Such a drop must
    // neither ask, nor save, nor replace the panel object compared below.
    PostDrop(*canvas, WM_DROP_LAYOUT, {1100, 300}, {Layout(L"L1", L"Hall", L"D1")});
    EXPECT_EQ(canvas->Panels().At(2), before);
    EXPECT_EQ(canvas->DockedSaves(), 0);
    EXPECT_TRUE(questions.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(Requests(0x2007), 0);
}

TEST_F(MDeviceCanvas, ADockingTheWallAlreadyHoldsIsNotSentAgain)
{
    // The wall docks L1 on the right before the store knows the layout: the
    // side starts empty.
    wall = MakeWall(L"RT_WALL.late", L"Late wall", 2, 2);
    wall->mdevicelayout.push_back({L"L1", 2});
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {1200, 600});
    EXPECT_FALSE(canvas->Panels().At(2)->CheckMDeviceLayoutWndBindRes());
    Add(devices, Device(L"D1", L"LCD", 4));
    Add(layouts, Layout(L"L1", L"Hall", L"D1"));
    // Shows the empty sides as a drag does, so that the drop has a right side to land on.
    canvas->ArrangeLayoutPanels(canvas->rect(), false);
    PostDrop(*canvas, WM_DROP_LAYOUT, {1100, 300}, {Layout(L"L1", L"Hall", L"D1")});
    EXPECT_TRUE(canvas->Panels().At(2)->CheckMDeviceLayoutWndBindRes());
    // The panel now holds the layout, but the wall record named L1 on side 2 from the start, so
    // there is no change to save.
    EXPECT_EQ(canvas->DockedSaves(), 0);
}

TEST_F(MDeviceCanvas, DockingOnAnotherSideAfterYesSavesOneEntry)
{
    auto canvas = Canvas(2);
    // The drag over the canvas shows every side.
    canvas->ArrangeLayoutPanels(canvas->rect(), false);
    // x 100 lies on the left side. As L1 sits on the right, this is a move and needs the user's
    // yes, which is the fixture's default answer.
    PostDrop(*canvas, WM_DROP_LAYOUT, {100, 300}, {Layout(L"L1", L"Hall", L"D1")});
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(Holds(questions[0], L"Hall")) << questions[0];
    EXPECT_FALSE(canvas->Panels().At(2)->CheckMDeviceLayoutWndBindRes());
    EXPECT_TRUE(canvas->Panels().At(2)->isHidden());
    ASSERT_TRUE(canvas->Panels().At(1)->CheckMDeviceLayoutWndBindRes());
    EXPECT_FALSE(canvas->Panels().At(1)->isHidden());
    // The sides that were opened for the drag and got nothing are hidden again.
    for (int side : {3, 4})
        EXPECT_TRUE(canvas->Panels().At(side)->isHidden()) << side;
    EXPECT_EQ(canvas->DockedSaves(), 1);
    ASSERT_TRUE(SpinUntil([&] { return Requests(0x2007) == 1; }));
    const std::wstring body = recorder->Bodies(0x2007)[0];
    EXPECT_TRUE(Holds(body, L"L1")) << body;
    // One entry: the layout at its new side only.
    EXPECT_EQ(body.find(L"L1"), body.rfind(L"L1")) << body;
}

TEST_F(MDeviceCanvas, NoToMovingTheLayoutLeavesItWhereItWas)
{
    auto canvas = Canvas(2);
    // Set before the drop, as the question is asked while the drop message is handled.
    answer = ui::IDNO;
    canvas->ArrangeLayoutPanels(canvas->rect(), false);
    PostDrop(*canvas, WM_DROP_LAYOUT, {100, 300}, {Layout(L"L1", L"Hall", L"D1")});
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(canvas->Panels().At(2)->CheckMDeviceLayoutWndBindRes());
    EXPECT_TRUE(canvas->Panels().At(1)->isHidden());
    EXPECT_EQ(canvas->DockedSaves(), 0);
}

TEST_F(MDeviceCanvas, EmptyingAPanelWhoseLayoutIsNotDockedChangesNothing)
{
    auto canvas = Canvas(2);
    auto post = [&](const std::wstring &id) {
        const int before = canvas->Deliveries(WM_LAYOUT_RESET);
        // Qt owns a posted event and deletes it after delivery, so it is made with new and not
        // kept.
        QCoreApplication::postEvent(canvas.get(), new MDeviceLayoutReleaseEvent(id));
        ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_LAYOUT_RESET) == before + 1; }));
    };
    post(L"L7");
    post(L"l1"); // ids compared exactly
    EXPECT_TRUE(canvas->Panels().At(2)->CheckMDeviceLayoutWndBindRes());
    EXPECT_EQ(canvas->DockedSaves(), 0);
    // The exact id empties the panel, saves the wall once and gives the 200 pixels back to the
    // grid.
    post(L"L1");
    EXPECT_FALSE(canvas->Panels().At(2)->CheckMDeviceLayoutWndBindRes());
    EXPECT_EQ(canvas->DockedSaves(), 1);
    EXPECT_EQ(canvas->GetPanelSizes().right, 0);
}

TEST_F(MDeviceCanvas, ARefusedSaveIsShownAndThePanelsFollowTheMaster)
{
    auto canvas = Canvas(2);
    {
        // The refusal has to be in place before the release is posted, and under the lock, since
        // the recorder is used while the master answers.
        std::lock_guard<std::mutex> g(recorder->lock);
        recorder->answers[0x2007] = fake::Reply(0x2);
    }
    QCoreApplication::postEvent(canvas.get(), new MDeviceLayoutReleaseEvent(L"L1"));
    ASSERT_TRUE(SpinUntil([&] { return !failures.empty(); }));
    // The compare takes the low 32 bits of the 64-bit code, which is where the master's 0x2
    // arrives.
    EXPECT_EQ(failures[0] & 0xFFFFFFFFu, 0x2u);
    // The wall record still docks the layout on the right: so do the panels.
    ASSERT_TRUE(SpinUntil([&] { return canvas->Panels().At(2)->CheckMDeviceLayoutWndBindRes(); }));
    EXPECT_FALSE(canvas->Panels().At(2)->isHidden());
}

TEST_F(MDeviceCanvas, ChannelWindowsReachThePanelOfTheirDevice)
{
    auto canvas = Canvas(2);
    // The panels' first read of the wall's windows replaces their lists:
    // it is applied before the pushed window arrives.
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0; }));
    Push(*canvas, WM_WNDS_OPENED, {Opened(L"", MakeChannelWindow(21, L"D1", 2, L"RT_SIGNAL.demo"))});
    auto panel = canvas->Panels().At(2);
    ASSERT_TRUE(SpinUntil([&] { return panel->WindowsByChannel().count(L"D1") == 1; }));
    // The panel's lists go from device to channel to window ids: window 21 on channel 2 of D1.
    // After the close the device's entry stays and is empty.
    EXPECT_EQ(panel->WindowsByChannel().at(L"D1").at(2).count(21u), 1u);
    Push(*canvas, WM_WNDS_CLOSED, {Closed(L"", 21, WT_MDEVICE)});
    EXPECT_TRUE(panel->WindowsByChannel().at(L"D1").empty());
}

TEST_F(MDeviceCanvas, AfterTheModifySheetThePanelReadsTheWallsWindowsAgain)
{
    auto canvas = Canvas(2);
    auto panel = canvas->Panels().At(2);
    // The canvas and the panel have queues of their own. Both must be idle, or a first read still
    // under way would later count as the new one.
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && panel->Worker()->Pending() == 0; }));
    int sheets = 0;
    // The hook counts the sheet in place of opening it. It refers to a local variable, so it is
    // taken out again before the test ends.
    mdevice::Prompts::Instance().modifyResource = [&](int, const std::wstring &) { ++sheets; };
    const int before = Requests(0x3005);
    // A double click on the device selects it (and opens its channels).
    const QRect grid = panel->Grid().gridRect;
    QTest::mouseDClick(panel.get(), Qt::LeftButton, Qt::NoModifier,
                       grid.topLeft() + QPoint(grid.width() / 4, grid.height() / 4));
    ASSERT_TRUE(panel->SelectedDevice());
    // The command works on the selected device, which is why the selection is asserted first; it
    // runs the hook once.
    panel->OnCommand(17);
    mdevice::Prompts::Instance().modifyResource = nullptr;
    EXPECT_EQ(sheets, 1);
    EXPECT_TRUE(SpinUntil([&] { return Requests(0x3005) > before; }));
}

TEST_F(MDeviceCanvas, SignalsDroppedOnAPanelDeviceOpenThere)
{
    auto canvas = Canvas(2);
    auto panel = canvas->Panels().At(2);
    // The lower left channel (3) of the device's 2 x 2 block.
    const QRect grid = panel->Grid().gridRect;
    // Two origins are added, as the drop point is in canvas coordinates: the panel's in the canvas
    // and the grid's in the panel. Three quarters down is row 1, column 0.
    const QPoint at = panel->geometry().topLeft() + grid.topLeft() + QPoint(grid.width() / 4, grid.height() * 3 / 4);
    ASSERT_TRUE(canvas->HitTestLayoutPanel(at));
    PostDrop(*canvas, WM_DROP_ON_PANEL, at, {MakeSignal(L"RT_SIGNAL.demo", L"Demo signal")});
    ASSERT_TRUE(SpinUntil([&] { return Requests(0x3001) == 1; }));
    EXPECT_TRUE(Holds(recorder->Bodies(0x3001)[0], L"D1")) << recorder->Bodies(0x3001)[0];
    // Beside every panel: nothing.
    EXPECT_FALSE(canvas->HitTestLayoutPanel({20, 300}));
}

// ---- Split screen ---------------------------------------------------------------------------------

std::list<TVK_RECT> Rects(std::initializer_list<TVK_RECT> l) { return l; }

// A dropped layout is scaled to the free area: the wall without its bands, or the one region under
// the drop point if there are regions. Under a top band of 160 the free height is 2160 - 160 =
// 2000, so a layout 1080 high grows to 2000 and starts at y 160.
TEST(SplitScreen, RegionsOfADroppedLayout)
{
    // Positions and sizes are scaled separately and rounded down. With 3800 free from x 40 and a
    // layout 5760 wide, 1920 becomes 1266 and the third column starts at 40 + 3840 * 3800 / 5760 =
    // 2573, not at 40 + 2 * 1266 = 2572. In the last case 100000 * 100000 is above 4294967295, so
    // the product needs 64 bits before the division.
    struct Case {
        const char *name;
        SplitScreenData start;
        std::uint32_t W, H;
        int px, py;
        std::uint32_t LW, LH;
        std::list<TVK_RECT> windows;
        std::list<TVK_RECT> regions;
    } cases[] = {
        {"2 x 2 on a free wall",
         {},
         3840, 2160, 100, 100, 3840, 2160,
         Rects({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {0, 1080, 1920, 1080}, {1920, 1080, 1920, 1080}}),
         Rects({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {0, 1080, 1920, 1080}, {1920, 1080, 1920, 1080}})},
        {"1 x 2 under a top band of 160",
         {160, 0, 0, {}},
         3840, 2160, 100, 500, 3840, 1080,
         Rects({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}),
         Rects({{0, 160, 1920, 2000}, {1920, 160, 1920, 2000}})},
        {"three columns on 3800 from x 40",
         {0, 40, 0, {}},
         3840, 2160, 100, 100, 5760, 1080,
         Rects({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {3840, 0, 1920, 1080}}),
         Rects({{40, 0, 1266, 2160}, {1306, 0, 1266, 2160}, {2573, 0, 1266, 2160}})},
        {"a drop inside a region replaces it only",
         {0, 0, 0, Rects({{0, 0, 1920, 2160}, {1920, 0, 1920, 2160}})},
         3840, 2160, 2000, 100, 3840, 2160,
         Rects({{0, 0, 3840, 1080}, {0, 1080, 3840, 1080}}),
         Rects({{0, 0, 1920, 2160}, {1920, 0, 1920, 1080}, {1920, 1080, 1920, 1080}})},
        {"products beyond 32 bits",
         {},
         100000, 100000, 1, 1, 200000, 200000,
         Rects({{100000, 100000, 100000, 100000}}),
         Rects({{50000, 50000, 50000, 50000}})},
    };
    for (auto &c : cases) {
        // DropSplitLayout changes the record it gets, so each case works on a copy of its start.
        SplitScreenData d = c.start;
        ASSERT_TRUE(DropSplitLayout(d, c.W, c.H, c.px, c.py, c.LW, c.LH, c.windows)) << c.name;
        EXPECT_EQ(d.regions, c.regions) << c.name;
    }
    SplitScreenData d;
    // A layout of width 0 gives no scale to divide by and is refused.
    EXPECT_FALSE(DropSplitLayout(d, 3840, 2160, 0, 0, 0, 1080, {}));
}

// The band must be smaller than the wall: 2159 of 2160 fits, 2160 does not. Each band is compared
// by itself, so 3839 on the left and on the right both pass.
TEST(SplitScreen, BandsAsWideOrAsHighAsTheWallDoNotFit)
{
    struct Case {
        SplitScreenData d;
        bool fits;
    } cases[] = {
        {{0, 0, 0, {}}, true},        {{2159, 0, 0, {}}, true},  {{2160, 0, 0, {}}, false},
        {{0, 3840, 0, {}}, false},    {{0, 0, 3840, {}}, false}, {{0, 3839, 3839, {}}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitBandsFit(c.d, 3840, 2160), c.fits) << c.d.topHeight << "/" << c.d.leftWidth << "/" << c.d.rightWidth;
}

TEST_F(MDeviceCanvas, ASplitScreenRecordIsAppliedOrRefusedWhole)
{
    wall = MakeWall(L"RT_WALL.split", L"Split wall", 2, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {800, 450});
    SplitScreenData d{160, 0, 0, Rects({{0, 160, 1920, 2000}, {1920, 160, 1920, 2000}})};
    canvas->ApplySplitScreenCustomData(d);
    // The record comes with regions already worked out for this band; they are taken as they are
    // and not scaled again.
    EXPECT_EQ(canvas->SplitScreen().regions, d.regions);
    EXPECT_GT(canvas->MaskTop().height(), 0);
    // A band as high as the wall: sizes, band and regions stay.
    canvas->ApplySplitScreenCustomData({2160, 0, 0, Rects({{0, 0, 10, 10}})});
    EXPECT_EQ(canvas->SplitScreen().topHeight, 160u);
    EXPECT_EQ(canvas->SplitScreen().regions, d.regions);
    // An empty record clears everything.
    canvas->ApplySplitScreenCustomData({});
    EXPECT_TRUE(canvas->SplitScreen().regions.empty());
    EXPECT_EQ(canvas->MaskTop(), QRect());
}

TEST_F(MDeviceCanvas, ADroppedSplitLayoutSendsOneRecordWithTheRegions)
{
    wall = MakeWall(L"RT_WALL.split", L"Split wall", 2, 2);
    AddWall(wall);
    auto layout = std::make_shared<SPLIT_SCREEN_RESOURCE>();
    layout->oid = L"RT_SPLIT_SCREEN.q";
    layout->type = RT_SPLIT_SCREEN;
    layout->row = 2;
    layout->column = 2;
    // Four windows of 1920 x 1080 make a layout of 3840 x 2160, the same size as the 2 x 2 wall,
    // so the drop gives four regions without scaling.
    for (auto r : Rects({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {0, 1080, 1920, 1080}, {1920, 1080, 1920, 1080}})) {
        MODE_WINDOW w;
        w.rect = r;
        layout->windows.window.push_back(w);
    }
    Add(splits, layout);
    auto canvas = MakeCanvas(wall, {800, 450});
    // The wall's stored record (none) is in before the drop.
    ASSERT_TRUE(SpinUntil([&] { return Requests(0x9004) == 1 && canvas->PendingRequests() == 0; }));
    const QPoint inside = canvas->WallRect().translated(canvas->GetGridOrigin(0)).center();
    PostDrop(*canvas, WM_SPLIT_SCREEN_AT, inside, {layout});
    ASSERT_TRUE(SpinUntil([&] { return Requests(0x9009) == 1; }));
    const std::wstring body = recorder->Bodies(0x9009)[0];
    EXPECT_TRUE(Holds(body, L"RT_WALL.split")) << body;
    EXPECT_TRUE(Holds(body, L"RT_SPLIT_SCREEN.q")) << body;
    EXPECT_EQ(canvas->SplitScreen().regions.size(), 4u);
    // Not a split-screen layout: nothing is sent.
    PostDrop(*canvas, WM_SPLIT_SCREEN_AT, inside, {MakeSignal(L"RT_SIGNAL.demo", L"Demo signal")});
    QCoreApplication::processEvents();
    EXPECT_EQ(Requests(0x9009), 1);
}

// ---- Partitions -----------------------------------------------------------------------------------

TEST(Partition, WindowsItWouldCut)
{
    // The numbers are rows, columns, first row and first column, counted from 0: columns 2 to 4
    // give x 2 * 1920 = 3840 to 5 * 1920 = 9600, rows 1 and 2 give y 1080 to 3240.
    const WALL_PARTITION_INFO p{2, 3, 1, 2, L"P", L"W"}; // x 3840..9600, y 1080..3240
    // The answer is the index of the first window that lies partly inside, or -1. Touching the
    // edge from within is no cut: 3840 + 5760 ends at exactly 9600. A window from 9000 to 10000
    // crosses that edge.
    struct Case {
        TVK_RECT w;
        int cut;
    } cases[] = {
        {{3000, 1500, 1000, 500}, 0}, // across the left edge
        {{0, 0, 1920, 1080}, -1},     // wholly outside
        {{3840, 1080, 5760, 2160}, -1}, // wholly inside
        {{9000, 3000, 1000, 100}, 0}, // across the right edge
    };
    for (const auto &c : cases)
        EXPECT_EQ(FirstWindowCutByPartition(p, 1920, 1080, {c.w}), c.cut) << c.w.left << "," << c.w.top;
    // The first window is wholly outside and is passed over, so the answer is the index 1 of the
    // second.
    EXPECT_EQ(FirstWindowCutByPartition(p, 1920, 1080, {{0, 0, 10, 10}, {3000, 1500, 1000, 500}}), 1);
}

TEST_F(MDeviceCanvas, APartitionIsRefusedWhileAWindowCrossesItsEdge)
{
    wall = MakeWall(L"RT_WALL.part", L"Partition wall", 4, 6);
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {900, 450});
    // Window 50 reaches from x 3000 to 4000 and so crosses the partition's left edge at 3840;
    // window 51 lies wholly outside.
    Push(*canvas, WM_WNDS_OPENED, {Opened(wall->oid, MakeWindow(50, WT_DSP, 3000, 1500, 1000, 500)),
                                   Opened(wall->oid, MakeWindow(51, WT_DSP, 0, 0, 1920, 1080))});
    const WALL_PARTITION_INFO p{2, 3, 1, 2, L"North", wall->oid};
    // The refusal shows a message and leaves the mode unchanged. The master gets the window closed
    // first, then the same call succeeds.
    canvas->EnterPartition(p);
    EXPECT_FALSE(canvas->PartitionMode());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(Holds(questions[0], L"North")) << questions[0];
    EXPECT_TRUE(Holds(questions[0], L"1-2")) << questions[0];

    Push(*canvas, WM_WNDS_CLOSED, {Closed(wall->oid, 50, WT_DSP)});
    canvas->EnterPartition(p);
    ASSERT_TRUE(canvas->PartitionMode());
    // While a partition is shown, the grid consists of its 3 x 2 units and not of the wall's 6 x
    // 4.
    EXPECT_EQ(canvas->WallRect().width(), 3 * canvas->CellWidth());
    EXPECT_EQ(canvas->WallRect().height(), 2 * canvas->CellHeight());
    EXPECT_TRUE(canvas->FindWnd(51)->isHidden()); // outside the partition

    // A list update that leaves the partition as it is does not refit.
    const int refits = canvas->PartitionRefits();
    // North is the same as the one shown and South is new; an entry for another partition must not
    // cause a new layout.
    canvas->UpdatePartition({{{2, 3, 1, 2, L"North", wall->oid}, {1, 1, 0, 0, L"South", wall->oid}}});
    EXPECT_EQ(canvas->PartitionRefits(), refits);
    canvas->UpdatePartition({{{2, 2, 1, 2, L"North", wall->oid}}});
    // Three columns became two. The test asks for more refits than before and not for an exact
    // number.
    EXPECT_GT(canvas->PartitionRefits(), refits);
    EXPECT_EQ(canvas->Partition().columns, 2);

    canvas->LeavePartition();
    EXPECT_FALSE(canvas->PartitionMode());
    EXPECT_FALSE(canvas->FindWnd(51)->isHidden());
    EXPECT_EQ(canvas->WallRect().width(), 6 * canvas->CellWidth());
}

// ---- Signals dropped on split-screen walls and split windows ---------------------------------------

class SplitDrops : public MDeviceCanvas {
protected:
    void SetUp() override
    {
        MDeviceCanvas::SetUp();
        CDropHandlerRegistry::Instance().Clear();
        // The listener has to be there before Start(), which announces the source's handler;
        // otherwise the registry would stay empty and no drop would be taken.
        RegisterMonitorEvent(&EVENT_DEVICE_KEYINFO, nullptr, &SplitDrops::OnKeyInfo, nullptr);
        TestSignalSource::Instance().Clear();
        TestSignalSource::Instance().Start();
    }
    void TearDown() override
    {
        // Undone in reverse: the source stops, the listener goes, then the registry is emptied so
        // that no handler stays for the next test.
        TestSignalSource::Instance().Stop();
        RemoveMonitorEvent(&EVENT_DEVICE_KEYINFO, &SplitDrops::OnKeyInfo);
        CDropHandlerRegistry::Instance().Clear();
        MDeviceCanvas::TearDown();
    }
    static void OnKeyInfo(MONITOR_EVENT *e, void *)
    {
        // The event carries an untyped pointer. It is read if it is not null and the size matches
        // the record, as another size would mean another layout in memory.
        if (const auto *k = static_cast<DEVICE_KEYINFO *>(e->in); k && e->inSize == sizeof(DEVICE_KEYINFO))
            CDropHandlerRegistry::Instance().Set(k->format, k->handler);
    }
    // Drops the demo signal at a point of the whole-wall grid given in wall pixels.
    bool DropAtWall(CTVKWall &canvas, int x, int y)
    {
        TVK_RECT at{x, y, 0, 0};
        // Scales from units of 1920 x 1080 to the cells on screen. With cells 400 wide, x 2500
        // would come to about 520; the added pixel keeps a rounded point from falling on the line
        // before the cell.
        MapTVKRect(&at, 1920, 1080, static_cast<std::uint32_t>(canvas.CellWidth()),
                   static_cast<std::uint32_t>(canvas.CellHeight()), false);
        auto data = TestSignalSource::Instance().MakeDragData({MakeSignal(L"RT_SIGNAL.demo", L"Demo signal")});
        // The result tells whether a handler took the drop, not whether it has already run.
        return canvas.DropData(data.get(), TestSignalSource::Format(),
                               canvas.GetGridOrigin(0) + QPoint(at.left + 1, at.top + 1));
    }
};

TEST_F(SplitDrops, ASignalTakesTheRegionUnderItAndNeverTheMaskedBand)
{
    wall = MakeWall(L"RT_WALL.split", L"Split wall", 2, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall, {800, 450});
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0; }));
    canvas->ApplySplitScreenCustomData({160, 0, 0, Rects({{0, 160, 1920, 2000}, {1920, 160, 1920, 2000}})});
    // The regions cover y 160 to 2160. A point in one of them yields the whole region, even where
    // it spans two units: 2500, 1500 is in the lower unit, yet the rectangle starts at 160.
    struct Case {
        int x, y;
        bool taken;
        TVK_RECT rect;
    } cases[] = {
        {2500, 1500, true, {1920, 160, 1920, 2000}},
        {100, 400, true, {0, 160, 1920, 2000}},
        {100, 40, false, {}}, // the masked band: no region, no handler
    };
    for (const auto &c : cases) {
        // Drops add up in the shared source, so they are cleared before each case and a size of 1
        // means this drop.
        TestSignalSource::Instance().Clear();
        EXPECT_EQ(DropAtWall(*canvas, c.x, c.y), c.taken) << c.x << "," << c.y;
        if (!c.taken) {
            // Lets a wrongly posted drop arrive before the list is found empty.
            QCoreApplication::processEvents();
            EXPECT_TRUE(TestSignalSource::Instance().Drops().empty());
            continue;
        }
        ASSERT_TRUE(SpinUntil([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
        const auto d = TestSignalSource::Instance().Drops().front();
        EXPECT_EQ(d.rect, c.rect) << c.x << "," << c.y;
        // A region is no unit of the wall, so row and column stay at -1.
        EXPECT_EQ(d.row, -1);
        EXPECT_EQ(d.column, -1);
    }
    // Without regions the band still cuts the unit's rectangle.
    canvas->ApplySplitScreenCustomData({160, 0, 0, {}});
    TestSignalSource::Instance().Clear();
    ASSERT_TRUE(DropAtWall(*canvas, 100, 400));
    ASSERT_TRUE(SpinUntil([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
    // The unit at 0, 0 is 1080 high and loses the band: it starts at 160 and keeps 1080 - 160 =
    // 920.
    EXPECT_EQ(TestSignalSource::Instance().Drops().front().rect, (TVK_RECT{0, 160, 1920, 920}));
}

TEST_F(SplitDrops, ADropOnASplitWindowNamesTheCellUnderThePoint)
{
    AddSignal(L"RT_SIGNAL.b", L"Second");
    wall = MakeWall(L"RT_WALL.sw", L"Split windows", 1, 2);
    AddWall(wall);
    auto w = MakeWindow(60, WT_DSP, 0, 0, 3840, 1080, L"RT_SIGNAL.demo");
    // One row of two cells. The signal given to MakeWindow fills the first cell, the node added to
    // spathroad the second.
    w->rowScreen = 1;
    w->columnScreen = 2;
    WND_SPATH_NODE second;
    second.src.oid = L"RT_SIGNAL.b";
    second.src.type = RT_SIGNAL;
    w->spathroad.push_back(second);
    windows.byWall[wall->oid] = {w};
    auto canvas = MakeCanvas(wall, {800, 450});
    CTVKWnd *wnd = canvas->FindWnd(60);
    ASSERT_TRUE(wnd);
    ASSERT_EQ(wnd->Cells().size(), 2u);
    // The window's width is halved for the two cells. The points are placed below the caption
    // band, because a point inside that band belongs to no cell and gives an empty id.
    const int half = wnd->width() / 2, below = wnd->TitleHeight() + 5;
    struct Case {
        QPoint p;
        std::wstring id;
    } cases[] = {{{half / 2, below}, L"RT_SIGNAL.demo"},
                 {{half + half / 2, below}, L"RT_SIGNAL.b"},
                 {{half + half / 2, 2}, L""}}; // the caption band
    for (const auto &c : cases)
        EXPECT_EQ(CTVKWall::SubWindowIdAt(*wnd, c.p), c.id) << c.p.x() << "," << c.p.y();
    // A window of one cell names none.
    auto single = MakeWindow(61, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.demo");
    Push(*canvas, WM_WNDS_OPENED, {Opened(wall->oid, single)});
    EXPECT_EQ(CTVKWall::SubWindowIdAt(*canvas->FindWnd(61), {10, 40}), L"");
    // The drop hands the cell's id on.
    Push(*canvas, WM_WNDS_CLOSED, {Closed(wall->oid, 61, WT_DSP)});
    auto data = TestSignalSource::Instance().MakeDragData({MakeSignal(L"RT_SIGNAL.demo", L"Demo signal")});
    // The case's point is relative to the window, so the window's position is added to get the
    // canvas point that DropData takes.
    ASSERT_TRUE(canvas->DropData(data.get(), TestSignalSource::Format(),
                                 wnd->geometry().topLeft() + cases[1].p));
    ASSERT_TRUE(SpinUntil([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
    EXPECT_EQ(TestSignalSource::Instance().Drops().front().subWindowId, L"RT_SIGNAL.b");
}

// ---- What the wall view hands the canvases ---------------------------------------------------------

class WallViewMDevice : public MDeviceCanvas {
protected:
    void SetUp() override
    {
        MDeviceCanvas::SetUp();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/wallview-mdview-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Set before Start, so the manager does not begin with another data folder.
        mgr().SetDataFolderForTest(folder);
        testHost = std::make_unique<WallViewTestHost>();
        testHost->resize(1200, 640);
        testHost->show();
        EXPLORER_HOST_INFO info;
        info.mainWnd = testHost.get();
        mgr().Start(&info);
    }
    void TearDown() override
    {
        // The manager stops while its host window still exists; the folder is deleted when neither
        // is left to use it.
        mgr().Stop();
        testHost.reset();
        std::filesystem::remove_all(folder);
        MDeviceCanvas::TearDown();
    }
    static CViewWallMgr &mgr() { return CViewWallMgr::GetInstance(); }
    // Puts the records into the store, lets the manager open the wall's tab and waits until the
    // canvas is laid out and idle. It returns a value, so it can use EXPECT but not ASSERT; the
    // callers therefore check the pointer.
    CTVKWall *Open()
    {
        Add(devices, Device(L"D1", L"LCD", 4));
        Add(layouts, Layout(L"L1", L"Hall", L"D1"));
        wall = MakeWall(L"RT_WALL.view", L"View wall", 2, 2);
        wall->mdevicelayout.push_back({L"L1", 2});
        AddWall(wall);
        mgr().OnMainWndCreate();
        EXPECT_TRUE(SpinUntil([&] { return testHost->TabCount() == 1; }));
        CTVKWall *c = mgr().Canvas(wall->oid);
        // The null test comes first, as the wait would use the pointer. The canvas belongs to the
        // manager, not to the caller.
        EXPECT_TRUE(c && SpinUntil([&] { return c->CellWidth() > 0 && c->PendingRequests() == 0; }));
        return c;
    }
    std::filesystem::path folder;
    std::unique_ptr<WallViewTestHost> testHost;
};

TEST_F(WallViewMDevice, LayoutChangesReachThePanelsThatShowTheLayout)
{
    CTVKWall *canvas = Open();
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(canvas->Panels().At(2)->CheckMDeviceLayoutWndBindRes());
    auto renamed = Layout(L"L1", L"Hall north", L"D1");
    // The event passes a bare pointer and a size, and the size is the receiver's means to tell a
    // whole record from a short one.
    RaiseFromOtherThread(EVENT_MDEVICE_LAYOUT_MODIFIED, renamed.get(), static_cast<std::int32_t>(sizeof(*renamed)));
    ASSERT_TRUE(SpinUntil([&] { return canvas->Panels().At(2)->GetMDeviceLayoutResource()->name == L"Hall north"; }));
    // Another layout's change touches nothing; a short record is no layout.
    auto other = Layout(L"L9", L"Other", L"D1");
    RaiseFromOtherThread(EVENT_MDEVICE_LAYOUT_RESET, other.get(), static_cast<std::int32_t>(sizeof(*other)));
    RaiseFromOtherThread(EVENT_MDEVICE_LAYOUT_RESET, renamed.get(), 4);
    // Whatever those set off has run once a later change has come through.
    auto later = Layout(L"L1", L"Hall south", L"D1");
    RaiseFromOtherThread(EVENT_MDEVICE_LAYOUT_MODIFIED, later.get(), static_cast<std::int32_t>(sizeof(*later)));
    // Ends as well when the panel was wrongly emptied, so such a failure shows in the check below
    // and not as a timeout.
    ASSERT_TRUE(SpinUntil([&] {
        auto p = canvas->Panels().At(2);
        return !p->CheckMDeviceLayoutWndBindRes() || p->GetMDeviceLayoutResource()->name == L"Hall south";
    }));
    EXPECT_TRUE(canvas->Panels().At(2)->CheckMDeviceLayoutWndBindRes());
    EXPECT_EQ(canvas->DockedSaves(), 0);
    // A reset empties the layout's panel and the wall is saved without it.
    RaiseFromOtherThread(EVENT_MDEVICE_LAYOUT_RESET, renamed.get(), static_cast<std::int32_t>(sizeof(*renamed)));
    ASSERT_TRUE(SpinUntil([&] { return !canvas->Panels().At(2)->CheckMDeviceLayoutWndBindRes(); }));
    // Counted from the start of the test: the two renames and the ignored resets saved nothing,
    // the real reset saves once.
    EXPECT_EQ(canvas->DockedSaves(), 1);
}

TEST_F(WallViewMDevice, TheChosenMultiDevicePartitionsAndPushedSplitScreens)
{
    CTVKWall *canvas = Open();
    ASSERT_TRUE(canvas);
    TVK_RESOURCE device(L"D1", RT_MDEVICE, L"", 0);
    // One event serves both choices, told apart by the record's type: an RT_MDEVICE record puts
    // the device on the canvas, the RT_WALL record below brings the wall back.
    RaiseFromOtherThread(EVENT_MAIN_TAB_REMOVE, &device, static_cast<std::int32_t>(sizeof device));
    ASSERT_TRUE(SpinUntil([&] { return canvas->MDevice() != nullptr; }));
    TVK_RESOURCE wallRecord(wall->oid, RT_WALL, wall->name, 0);
    RaiseFromOtherThread(EVENT_MAIN_TAB_REMOVE, &wallRecord, static_cast<std::int32_t>(sizeof wallRecord));
    ASSERT_TRUE(SpinUntil([&] { return canvas->MDevice() == nullptr; }));

    WALL_PARTITION_INFO north{1, 1, 1, 1, L"North", wall->oid};
    RaiseFromOtherThread(EVENT_WALL_REGION_SET, &north, static_cast<std::int32_t>(sizeof north));
    ASSERT_TRUE(SpinUntil([&] { return canvas->PartitionMode(); }));
    // North is shown as one unit at row 1, column 1. The list has the same name with two columns
    // from column 0, and the shown partition must follow it.
    WALL_PARTITION_LIST list{{{1, 2, 1, 0, L"North", wall->oid}}};
    RaiseFromOtherThread(EVENT_WALL_REGION_SELECT, &list, static_cast<std::int32_t>(sizeof list));
    ASSERT_TRUE(SpinUntil([&] { return canvas->Partition().columns == 2; }));
    EXPECT_EQ(canvas->Partition().firstColumn, 0);
    // Clearing carries no record, so the pointer is null and the size 0.
    RaiseFromOtherThread(EVENT_WALL_REGION_CLEAR, nullptr, 0);
    ASSERT_TRUE(SpinUntil([&] { return !canvas->PartitionMode(); }));

    // A pushed record without a wall id goes to every canvas.
    MSG_ADD_SPLITSCEEN m;
    m.desc = std::make_shared<SPLIT_SCREEN_DESC>();
    // Two areas of 1920 side by side fill the 3840 pixels of the wall, and both must arrive as
    // regions.
    m.desc->areas = {{0, 0, 1920, 2160}, {1920, 0, 1920, 2160}};
    RaiseFromOtherThread(EVENT_SPLIT_SCREEN_ADDED, &m, static_cast<std::int32_t>(sizeof m));
    ASSERT_TRUE(SpinUntil([&] { return canvas->SplitScreen().regions.size() == 2; }));
}

// The host's audio bar raises the change; the named wall's window sends it.
TEST_F(WallViewMDevice, TheHostsAudioBarSetsTheVolumeAndTheMuteOfTheNamedWindow)
{
    CTVKWall *canvas = Open();
    ASSERT_TRUE(canvas);
    AudioMaster audio;
    // Set before Install, so the audio answers already know this wall when the first request
    // comes.
    audio.wallId = wall->oid;
    audio.Install(*master);
    Push(*canvas, WM_WNDS_OPENED, {Opened(wall->oid, MakeWindow(7, WT_DSP, 0, 0, 960, 540))});
    ASSERT_TRUE(SpinUntil([&] { return canvas->FindWnd(7) != nullptr; }));
    // Looks for the key and its value side by side in one body, such as oid="AudioOutVolume"
    // value="55". The lock is held because the bodies grow while the master answers.
    auto sent = [&](const std::wstring &key, const std::wstring &value) {
        std::lock_guard<std::mutex> g(audio.lock);
        const std::wstring want = L"oid=\"" + key + L"\" value=\"" + value + L"\"";
        return std::any_of(audio.bodies.begin(), audio.bodies.end(),
                           [&](const std::wstring &b) { return b.find(want) != std::wstring::npos; });
    };
    // A null key means that nothing may be sent. Those cases change one thing each, the wall, the
    // window, the size or the kind, and have values of their own.
    struct Case {
        const char *name;
        std::wstring wallId;
        std::int32_t window, kind, value, size; // size 0: the record's own
        const wchar_t *key;
    };
    const Case cases[] = {
        {"another wall", L"RT_WALL.other", 7, AUDIO_CONTROL_CHANGE::kVolume, 11, 0, nullptr},
        {"another window", wall->oid, 8, AUDIO_CONTROL_CHANGE::kVolume, 12, 0, nullptr},
        {"a record of another size", wall->oid, 7, AUDIO_CONTROL_CHANGE::kVolume, 13, 4, nullptr},
        {"an unknown kind", wall->oid, 7, 2, 14, 0, nullptr},
        {"the volume", wall->oid, 7, AUDIO_CONTROL_CHANGE::kVolume, 55, 0, L"AudioOutVolume"},
        {"the mute button", wall->oid, 7, AUDIO_CONTROL_CHANGE::kMuteButton, 1, 0, L"AudioOutSilence"},
    };
    // The protocol library sends a window's silence as its style word with
    // the silence bit (0x800) beside the window's own 0x400.
    auto silenced = [&] { return audio.SentStyle(0x400 | 0x800); };
    for (const Case &c : cases) {
        // The requests of earlier cases stay in the list, so nothing sent is judged by an
        // unchanged count and not by an empty list.
        const std::size_t before = audio.Count();
        AUDIO_CONTROL_CHANGE change;
        change.wallId = c.wallId;
        change.windowId = c.window;
        change.kind = c.kind;
        change.value = c.value;
        RaiseFromOtherThread(EVENT_AUDIO_CONTROL_CHANGED, &change,
                             c.size ? c.size : static_cast<std::int32_t>(sizeof change));
        // The hop to the GUI thread and the worker's queue have run once a
        // later request has come back.
        bool drained = false;
        // Two steps in the order the change itself takes: the timer runs on the canvas's thread
        // behind what was queued there, then the empty job waits in the worker's queue behind any
        // request the change made. Its callback shows that both are through.
        QTimer::singleShot(0, canvas, [&] {
            canvas->Worker()->Post<int>([] { return 0; }, [&](int) { drained = true; });
        });
        ASSERT_TRUE(SpinUntil([&] { return drained; })) << c.name;
        // Asked before the key: the mute case has a key too, but what goes out is a style word, so
        // a search for its key and value would not find it.
        if (c.kind == AUDIO_CONTROL_CHANGE::kMuteButton)
            EXPECT_TRUE(SpinUntil(silenced)) << c.name;
        else if (c.key)
            EXPECT_TRUE(SpinUntil([&] { return sent(c.key, std::to_wstring(c.value)); })) << c.name;
        else
            EXPECT_EQ(audio.Count(), before) << c.name << ": nothing asked of the master";
    }
}

} // namespace
