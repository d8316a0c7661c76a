// The wall configuration dialog against the real master with the demo
// configuration (the 600-family processor on the text-protocol simulator,
// the demo wall of 1 x 2 units), the client core logged in as the
// administrator and the plug-in started: the dialog opens on the demo wall,
// a new wall is placed with a rubber band and saved, a window opened on it
// reaches the simulator, a change reaches a second client's pushes, a
// deletion through the manager leaves the blank wall, and a master stopped
// during a save times out on the worker while the dialog stays usable.
#include "WallConfigE2EFixture.h"
#include "master_client.h"

#include "UiTestSupport.h"

#include "DemoDevices.h"

#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"
#include "wall_config/WallConfigDlg.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <map>

#include <pugixml.hpp>

#include <sstream>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace wallcfg_e2e {

using namespace wallmgr;

// Adds two further logins beside the client core: the probes, of which the last sends records as
// the second client, and a message client that reads the master's pushes. The dialog's questions
// and results go into vectors, so a test runs without anyone answering a window and can check
// afterwards what would have been shown.
class WallConfigE2E : public WallConfigE2EBase {
protected:
    // Runs inside the base SetUp, after the core is logged in and before the plug-in starts. A
    // fatal failure here ends that SetUp too, because the base wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    void BeforePluginStarts() override
    {
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        // The message connection uses the port one above the master's own and needs its own login
        // before a test can read pushes from it.
        ASSERT_TRUE(messages.Connect(master.port + 1));
        ASSERT_EQ(*messages.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, qsvtest::Master(0));
    }
    // Builds the dialog, replaces its two callbacks, shows it and spins until it neither loads nor
    // works. It returns a reference, so it can only use EXPECT: the ASSERT macros need a function
    // returning void. After a time-out the test therefore goes on with a failure recorded.
    CWallConfigDlg &Open()
    {
        dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
        // Both callbacks capture the fixture and write to its vectors. That holds because TearDown
        // resets the dialog while the vectors still exist; a dialog kept until the base's members
        // are destroyed would outlive them.
        dlg->ask = [this](const std::wstring &text, unsigned) {
            asked.push_back(text);
            return ui::IDOK;
        };
        dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &details) {
            results.push_back(code);
            resultDetails.insert(resultDetails.end(), details.begin(), details.end());
        };
        // Size and show come before any mouse position is computed: Band, PanelCentre and the
        // drops read the geometry of the grid and the panels from the laid-out dialog.
        dlg->resize(1200, 640);
        dlg->show();
        EXPECT_TRUE(Spin([&] { return !dlg->Loading() && !dlg->Busy(); }));
        return *dlg;
    }
    // Waits for the end of the dialog's work only, not for the pushes that follow it. A test that
    // expects a changed wall list after a save spins on the list as well.
    bool Idle(int ms = 15000)
    {
        return Spin([&] { return !dlg->Busy(); }, ms);
    }
    // Asks the master instead of reading the client's local store, so a hit shows what was really
    // stored. The result is null when no listed wall has the name. Of two walls with one name it
    // returns the first listed, so the test with twin names calls it only after the rename has
    // made them differ.
    std::shared_ptr<WALL_RESOURCE> MasterWall(const std::wstring &name)
    {
        TVK_RESOURCE_LIST walls;
        std::wstring end;
        const TVK_RES_TYPE type = RT_WALL;
        EnumResourceByTypeSTL(&type, walls, true, e2e::kE2eWaitMs, end);
        for (const auto &w : walls)
            if (w->name == name)
                return std::dynamic_pointer_cast<WALL_RESOURCE>(w);
        return nullptr;
    }
    // Counts the open commands among those the simulator has recorded. The record also holds
    // earlier commands, so a test takes the count first and then waits for a higher one.
    std::size_t SimOpens()
    {
        std::size_t n = 0;
        // With start position 0, rfind can match only at the beginning, which makes it a prefix
        // test: a command starting with "<open," adds 1, one that has it further on adds 0.
        for (const auto &c : sim.Commands())
            n += c.rfind("<open,", 0) == 0 ? 1 : 0;
        return n;
    }
    // A rubber band dragged with the mouse from the first cell to the last.
    void Band()
    {
        const QRect area = dlg->Grid().area;
        QWidget *canvas = dlg->Canvas();
        // Press and release lie 2 pixels inside the grid's corners, so they fall into the first
        // and the last cell and not on the border.
        QTest::mousePress(canvas, Qt::LeftButton, {}, area.topLeft() + QPoint(2, 2));
        // In Qt a move event names no button that changed, but lists the buttons held. The left
        // button must be in that list for the canvas to see a drag and not a plain hover.
        QMouseEvent move(QEvent::MouseMove, area.bottomRight(), canvas->mapToGlobal(area.bottomRight()), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, area.bottomRight() - QPoint(2, 2));
    }

    // The second client's add (0x2006) of one resource.
    bool AddFromSecond(const std::shared_ptr<TVK_RESOURCE> &resource)
    {
        // The master's push brings the record back to this client some time after the call
        // returns, so tests that need it locally wait for it in the local store.
        return e2e::SendResourceFromSecond(*probes.back(), 0x2006, resource->type, resource);
    }
    // A drop of one record on the dialog's canvas at a point, as a drag from list 4054 ends.
    void DropOnCanvas(const std::shared_ptr<TVK_RESOURCE> &record, QPoint point)
    {
        // The events hold only a pointer to the drag data, so the data lives on the stack until
        // the drop has been handled. Enter, move and drop follow the order in which Qt delivers a
        // real drag.
        auto list = std::make_shared<CResourceDragData::List>(CResourceDragData::List{record});
        CResourceDragData data(DragFormat1(), record->type, list);
        QWidget *canvas = dlg->Canvas();
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &move);
        // A fatal failure leaves only this helper, before the drop is sent. Callers wrap the call
        // in ASSERT_NO_FATAL_FAILURE so that the test stops as well.
        ASSERT_TRUE(move.isAccepted()) << "over the grid the drop is offered";
        QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &drop);
    }
    // The centre is converted to the canvas's coordinates because the drag events are sent to the
    // canvas, not to the panel. The tests call it for side 2 before anything is docked there.
    QPoint PanelCentre(int side)
    {
        CMDeviceLayoutWndBase *panel = dlg->Panel(side);
        return panel->mapTo(dlg->Canvas(), panel->rect().center());
    }

    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    qsvtest::MessageClient messages;
    std::vector<std::wstring> asked;
    // One code per result the dialog wanted to show. Tests of a successful save expect this to
    // stay empty.
    std::vector<std::uint64_t> results;
    // The details of successive results are appended to one list, so a test that reads them first
    // checks that there was exactly one result.
    std::list<RESOURCE_ERROR_INFO> resultDetails;
};

TEST_F(WallConfigE2E, OpensOnTheDemoWallWithItsProcessorRowAndGrid)
{
    Open();
    EXPECT_EQ(dlg->CurrentWall()->name, demo::kWallName);
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 1);
    EXPECT_EQ(dlg->DeviceList()->GetItemText(0, 1), L"ORV 600T");
    EXPECT_EQ(dlg->DeviceList()->GetItemText(0, 2), L"1920 x 1080");
    EXPECT_EQ(dlg->DeviceList()->GetItemText(0, 3).rfind(L"1x2, 127.0.0.1", 0), 0u)
        << dlg->DeviceList()->GetItemText(0, 3);
    EXPECT_EQ(dlg->Grid().rows, 1);
    EXPECT_EQ(dlg->Grid().columns, 2);
    // The column comes first: on this grid of 1 row and 2 columns, (1, 0) is the right-hand cell,
    // whose text carries 00-01.
    const std::wstring first = dlg->CellText(0, 0), second = dlg->CellText(1, 0);
    EXPECT_NE(first.find(L"ORV 600T"), std::wstring::npos) << first;
    EXPECT_NE(first.find(L"00-00"), std::wstring::npos) << first;
    EXPECT_NE(second.find(L"00-01"), std::wstring::npos) << second;
}

TEST_F(WallConfigE2E, ANewWallPlacedWithARubberBandIsStoredAndOpensWindowsOnTheProcessor)
{
    Open();
    dlg->OnNewWall();
    dlg->NameEdit()->setText(QStringLiteral("W2"));
    dlg->RowsEdit()->setText(QStringLiteral("1"));
    dlg->ColumnsEdit()->setText(QStringLiteral("2"));
    // In Qt, setText does not emit editingFinished as typing and leaving the field would, so the
    // new size is committed by hand. It must be in place before Band, which takes its corners from
    // the grid.
    dlg->CommitSize();
    // The processor to place is the selected row, so the selection precedes OnMainProcessor, and
    // both precede the band that assigns the cells.
    dlg->SelectDeviceRows({0});
    dlg->OnMainProcessor();
    Band();
    ASSERT_EQ(dlg->CurrentWall()->pro.size(), 1u);
    EXPECT_EQ(dlg->CurrentWall()->pro.front().display.size(), 2u);
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(results.empty());
    // The list follows the master's push, which may arrive after the save itself has ended; hence
    // a wait of its own.
    ASSERT_TRUE(Spin([&] { return dlg->WallsList()->count() == 2; }));
    // The edit state is -1 once the save has succeeded, against 1 while an existing wall is being
    // changed.
    EXPECT_EQ(dlg->EditState(), -1);
    auto w2 = MasterWall(L"W2");
    ASSERT_TRUE(w2) << "the master stores it";
    EXPECT_EQ(w2->oid.rfind(L"RT_WALL.1x2.", 0), 0u) << w2->oid;
    EXPECT_EQ(w2->unitwidth, 1920u);
    EXPECT_EQ(w2->unitheight, 1080u);
    // The wall's size is the unit's size times the grid: 2 columns of 1920 give 3840, 1 row of
    // 1080 gives 1080.
    EXPECT_EQ(w2->wallwidth, 3840u);
    EXPECT_EQ(w2->wallheight, 1080u);
    ASSERT_EQ(w2->pro.size(), 1u);
    EXPECT_TRUE(w2->pro.front().master);
    EXPECT_EQ(w2->pro.front().beginindex, (TVK_POINT{0, 0}));
    // The end index is inclusive and gives the column first: from {0, 0} to {1, 0} are the two
    // cells of the single row.
    EXPECT_EQ(w2->pro.front().endindex, (TVK_POINT{1, 0}));
    // A window on W2 through the master reaches the simulator.
    const std::size_t opens = SimOpens();
    CREATE_WALL_WND_PARAM p;
    p.oid = w2->oid;
    p.window = {e2e::E2eWindow(TVK_RECT{0, 0, 3840, 1080})};
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    std::wstring end;
    // The result is wider than the status compared here; the cast keeps the low 32 bits, where 0
    // means success.
    EXPECT_EQ(static_cast<std::uint32_t>(CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs)), 0u);
    EXPECT_TRUE(Spin([&] { return SimOpens() > opens; }));
}

TEST_F(WallConfigE2E, AChangeReachesTheSecondClientAndADeletionLeavesTheBlankWall)
{
    Open();
    dlg->OnChangeWall();
    dlg->NameEdit()->setText(QStringLiteral("Demo wall 2"));
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(results.empty());
    // Pushes for other records may come first, so up to ten reads are made, and the loop ends
    // after the read in which the new name turns up in a record's XML.
    bool pushed = false;
    for (int i = 0; i < 10 && !pushed; ++i)
        for (const auto &r : messages.ReadUntil(0, 300))
            pushed = pushed || r.xml.find("Demo wall 2") != std::string::npos;
    EXPECT_TRUE(pushed) << "the second client's push carries the new name";
    ASSERT_TRUE(Spin([&] { return dlg->WallsList()->count() == 1 && dlg->WallsList()->item(0)->text() == "Demo wall 2"; }));
    // Deleted through the manager's deletion (its question answered OK).
    CWallResourceMgr::Instance()->ask = [](QWidget *, const std::wstring &) { return ui::IDOK; };
    dlg->WallsList()->setCurrentRow(0);
    dlg->OnDeleteWall();
    // Compares pointers, not contents: after the deletion the dialog must hold the shared blank
    // wall itself.
    ASSERT_TRUE(Spin([&] { return dlg->CurrentWall().get() == DefaultWall().get(); }));
    EXPECT_EQ(dlg->WallsList()->count(), 0);
    EXPECT_FALSE(MasterWall(L"Demo wall 2"));
}

TEST_F(WallConfigE2E, AMasterStoppedDuringASaveTimesOutOnTheWorkerAndTheDialogKeepsItsState)
{
    Open();
    dlg->OnChangeWall();
    dlg->NameEdit()->setText(QStringLiteral("Never"));
    // Whatever the change started has ended: only the save meets the
    // stopped master.
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    // The timer fires only while the GUI thread runs its event loop. At one tick per 50 ms, more
    // than 10 ticks mean over half a second of live event handling; a save that blocked the thread
    // would leave the count near 0.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    dlg->OnSave();
    // Checked without spinning: OnSave has returned although the master cannot answer, so the
    // request is running elsewhere.
    EXPECT_TRUE(dlg->Busy());
    EXPECT_FALSE(dlg->Control(kBtnSave)->isEnabled()) << "no second save while one runs";
    QElapsedTimer waited;
    waited.start();
    // Two requests of 3000 ms each; a loaded machine stretches them.
    ASSERT_TRUE(Spin([&] { return !results.empty(); }, 60000)) << "waited " << waited.elapsed() << " ms";
    // The master is resumed before the remaining checks so that the dialog can finish its work.
    // TearDown sends the same signal for a test that ends before this line.
    master.Signal(SIGCONT);
    EXPECT_GT(ticks, 10) << "the GUI thread stayed free";
    EXPECT_NE(static_cast<std::uint32_t>(results.front()), 0u);
    EXPECT_EQ(dlg->EditState(), 1);
    EXPECT_EQ(dlg->NameEdit()->text(), QStringLiteral("Never"));
    EXPECT_EQ(dlg->WallsList()->item(0)->text().toStdWString(), demo::kWallName);
    // The result can be shown before the dialog stops being busy, so the button is checked only
    // after this wait.
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(dlg->Control(kBtnSave)->isEnabled());
}

TEST_F(WallConfigE2E, ALayoutDockedOnTheRightAndAnAudioDeviceAsDefaultAreStoredWithTheWall)
{
    auto layout = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    layout->type = RT_MDEVICE_LAYOUT;
    layout->oid = L"RT_MDEVICE_LAYOUT.e2e-l1";
    layout->name = L"Layout 2x2";
    layout->row = 2;
    layout->column = 2;
    ASSERT_TRUE(AddFromSecond(layout));
    auto speaker = std::make_shared<MDEVICE_RESOURCE>();
    speaker->type = RT_MDEVICE;
    speaker->oid = L"RT_MDEVICE.e2e-speaker";
    speaker->name = L"Speaker";
    speaker->model = L"Audio";
    speaker->output = 19;
    // The master reads a multi-device's kind from the kinds of its input ports.
    SPATH_INPUT_DYNAMIC in;
    in.logicno = 1;
    in.support = {19};
    speaker->inport.push_back(in);
    ASSERT_TRUE(AddFromSecond(speaker));
    // Both records must be in the local store before the dialog opens, since its second list is
    // expected to offer them.
    ASSERT_TRUE(Spin([&] {
        std::shared_ptr<TVK_RESOURCE> a, b;
        return FindLocalResourceByID(RT_MDEVICE_LAYOUT, layout->oid, a) && FindLocalResourceByID(RT_MDEVICE, speaker->oid, b);
    })) << "the pushes reach the local store";
    {
        // Checks the precondition before the dialog is involved: the detailed record must be a
        // multi-device with its output kind intact. If the cast fails, the message gives the
        // record's dynamic type, or "none" when there is no record.
        std::shared_ptr<TVK_RESOURCE> d;
        FindLocalResourceDetailByID(RT_MDEVICE, speaker->oid, d);
        auto *m = dynamic_cast<MDEVICE_RESOURCE *>(d.get());
        const TVK_RESOURCE *found = d.get();
        ASSERT_TRUE(m) << (found ? typeid(*found).name() : "none");
        ASSERT_EQ(m->output, 19);
    }
    Open();
    dlg->OnChangeWall();
    dlg->ShowSecondList(0);
    ASSERT_EQ(dlg->SecondList()->GetItemCount(), 1);
    EXPECT_EQ(dlg->SecondList()->GetItemText(0, 1), L"Layout 2x2");
    // Taken before the drop, because docking the panel narrows the grid.
    const int width = dlg->Grid().bounds.width();
    // The drop gets a copy, so the test's own record stays as it was sent and its id can be
    // compared later.
    ASSERT_NO_FATAL_FAILURE(DropOnCanvas(std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*layout), PanelCentre(2)));
    ASSERT_TRUE(dlg->Panel(2)->CheckMDeviceLayoutWndBindRes());
    EXPECT_TRUE(dlg->Panel(2)->isVisible());
    EXPECT_EQ(dlg->Grid().bounds.width(), width - dlg->Panel(2)->width()) << "the grid shrinks by the panel";
    EXPECT_EQ(dlg->SecondList()->GetItemCount(), 0) << "the docked layout leaves the list";
    dlg->ShowSecondList(1);
    ASSERT_EQ(dlg->SecondList()->GetItemCount(), 1);
    // The layout's top-left cell, below the panel's title band.
    CMDeviceLayoutWndBase *panel = dlg->Panel(2);
    // A quarter of the width and of the height below the 30-pixel title is the centre of the
    // top-left cell of a 2 x 2 layout. In a panel of 200 x 430 that is (50, 130): the cell covers
    // x 0 to 100 and y 30 to 230.
    const QPoint onCell = panel->mapTo(dlg->Canvas(), QPoint(panel->width() / 4, 30 + (panel->height() - 30) / 4));
    ASSERT_NO_FATAL_FAILURE(DropOnCanvas(std::make_shared<MDEVICE_RESOURCE>(*speaker), onCell));
    ASSERT_TRUE(dlg->Panel(2)->CheckMDeviceExistInLayout(speaker->oid));
    dlg->SetDefaultAudio(0, true);
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(results.empty());
    auto wall = MasterWall(demo::kWallName);
    ASSERT_TRUE(wall);
    ASSERT_EQ(wall->mdevicelayout.size(), 1u);
    EXPECT_EQ(wall->mdevicelayout.front().oid, layout->oid);
    // The stored position is the number of the panel the layout was dropped on.
    EXPECT_EQ(wall->mdevicelayout.front().position, 2u);
    ASSERT_EQ(wall->WallAudio.size(), 1u);
    EXPECT_EQ(wall->WallAudio.front().oid, speaker->oid);
    EXPECT_EQ(wall->WallAudio.front().extra, L"Default");
    // The wall refers to its layout by id, while the device in the cell belongs to the layout's
    // own record. The save must therefore have written both, and the layout is read back
    // separately.
    TVK_RESOURCE_LIST layouts;
    std::wstring end;
    const TVK_RES_TYPE type = RT_MDEVICE_LAYOUT;
    EnumResourceByTypeSTL(&type, layouts, true, e2e::kE2eWaitMs, end);
    ASSERT_EQ(layouts.size(), 1u);
    const auto *stored = dynamic_cast<MDEVICE_LAYOUT_RESOURCE *>(layouts.front().get());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->device.size(), 1u) << "the layout was stored with the device";
    EXPECT_EQ(stored->device.front().oid, speaker->oid);
}

// A stored wall and its docked layout are saved as one change: renamed to
// another wall's name, the wall is refused and the layout's new device is
// not stored either; the dialog shows the refusal with each record's status
// (the taken name, and the layout undone with it).
TEST_F(WallConfigE2E, AWallAndItsLayoutAreStoredTogetherOrNotAtAll)
{
    // This wall takes the name first, so that the rename below collides with it.
    ASSERT_TRUE(AddFromSecond(demo::WallRecord(L"RT_WALL.e2e-other", e2e::kE2eProcessor, L"Other wall")));
    auto layout = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    layout->type = RT_MDEVICE_LAYOUT;
    layout->oid = L"RT_MDEVICE_LAYOUT.e2e-l2";
    layout->name = L"Layout 1x1";
    layout->row = 1;
    layout->column = 1;
    ASSERT_TRUE(AddFromSecond(layout));
    auto speaker = std::make_shared<MDEVICE_RESOURCE>();
    speaker->type = RT_MDEVICE;
    speaker->oid = L"RT_MDEVICE.e2e-speaker2";
    speaker->name = L"Speaker 2";
    speaker->model = L"Audio";
    speaker->output = 19;
    SPATH_INPUT_DYNAMIC in;
    in.logicno = 1;
    in.support = {19};
    speaker->inport.push_back(in);
    ASSERT_TRUE(AddFromSecond(speaker));
    ASSERT_TRUE(Spin([&] {
        std::shared_ptr<TVK_RESOURCE> a, b;
        return FindLocalResourceByID(RT_MDEVICE_LAYOUT, layout->oid, a) &&
               FindLocalResourceByID(RT_MDEVICE, speaker->oid, b);
    }));
    Open();
    dlg->OnChangeWall();
    ASSERT_NO_FATAL_FAILURE(DropOnCanvas(std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*layout), PanelCentre(2)));
    ASSERT_TRUE(dlg->Panel(2)->CheckMDeviceLayoutWndBindRes());
    CMDeviceLayoutWndBase *panel = dlg->Panel(2);
    // With a single cell the centre of the area below the title is enough: (100, 230) in a panel
    // of 200 x 430.
    const QPoint onCell = panel->mapTo(dlg->Canvas(), QPoint(panel->width() / 2, 30 + (panel->height() - 30) / 2));
    ASSERT_NO_FATAL_FAILURE(DropOnCanvas(std::make_shared<MDEVICE_RESOURCE>(*speaker), onCell));
    ASSERT_TRUE(panel->CheckMDeviceExistInLayout(speaker->oid));
    const std::wstring wallId = dlg->CurrentWall()->oid;
    dlg->NameEdit()->setText(QStringLiteral("Other wall"));
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    // One result carries the details of both records, so the refusal must appear once and not once
    // per record.
    ASSERT_EQ(results.size(), 1u) << "the refusal is shown";
    std::map<std::wstring, std::uint32_t> statuses;
    // The statuses are keyed by record id because the order of the details is not part of what is
    // tested. An id that was not reported reads as 0 and fails the comparison below.
    for (const auto &e : resultDetails)
        statuses[e.resource.oid] = static_cast<std::uint32_t>(e.status);
    EXPECT_EQ(statuses[layout->oid], 0x2019u) << "the layout is undone with the wall";
    ASSERT_EQ(statuses.count(wallId), 1u);
    EXPECT_EQ(statuses[wallId], 0x1002u) << "the wall's new name is another wall's";

    auto wall = MasterWall(demo::kWallName);
    ASSERT_TRUE(wall) << "the wall keeps its name";
    EXPECT_TRUE(wall->mdevicelayout.empty()) << "and is stored without the layout";
    auto other = MasterWall(L"Other wall");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->oid, L"RT_WALL.e2e-other");
    TVK_RESOURCE_LIST layouts;
    std::wstring end;
    const TVK_RES_TYPE type = RT_MDEVICE_LAYOUT;
    EnumResourceByTypeSTL(&type, layouts, true, e2e::kE2eWaitMs, end);
    // The layout itself was added before the save and must still be there; only the device dropped
    // on it is missing.
    ASSERT_EQ(layouts.size(), 1u);
    const auto *stored = dynamic_cast<MDEVICE_LAYOUT_RESOURCE *>(layouts.front().get());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->device.empty()) << "the layout's device was not stored";
}

TEST_F(WallConfigE2E, TwoWallsOfOneNameAreChangedAndDeletedByTheSelectedRow)
{
    // The twin is added under a name of its own and given the demo wall's name by a change
    // afterwards.
    ASSERT_TRUE(AddFromSecond(demo::WallRecord(L"RT_WALL.e2e-twin", e2e::kE2eProcessor, L"Twin first")));
    {
        auto twin = demo::WallRecord(L"RT_WALL.e2e-twin", e2e::kE2eProcessor, demo::kWallName);
        TVK_RESOURCE_LIST list{twin};
        std::wstring end;
        const TVK_RES_TYPE type = RT_WALL;
        // The master refuses a second wall of a name on add, not on a change.
        ASSERT_LE(static_cast<std::uint32_t>(ModifyResourceSTLEx(&type, list, end, e2e::kE2eWaitMs)), 1u);
    }
    Open();
    ASSERT_TRUE(Spin([&] { return dlg->WallsList()->count() == 2; }));
    int twinRow = -1;
    // The dialog's walls and the rows of its list share one index. With equal names only the id
    // tells which row is the twin.
    for (int i = 0; i < 2; ++i)
        if (dlg->Walls()[size_t(i)]->oid == L"RT_WALL.e2e-twin")
            twinRow = i;
    ASSERT_GE(twinRow, 0);
    dlg->WallsList()->setCurrentRow(twinRow);
    EXPECT_EQ(dlg->CurrentWall()->oid, L"RT_WALL.e2e-twin");
    dlg->OnChangeWall();
    dlg->NameEdit()->setText(QStringLiteral("Twin"));
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(MasterWall(L"Twin"));
    EXPECT_EQ(MasterWall(L"Twin")->oid, L"RT_WALL.e2e-twin");
    ASSERT_TRUE(MasterWall(demo::kWallName));
    EXPECT_EQ(MasterWall(demo::kWallName)->oid, e2e::kE2eWall) << "the other wall of the name is untouched";
    // Deleting the selected row deletes that wall and no other.
    CWallResourceMgr::Instance()->ask = [](QWidget *, const std::wstring &) { return ui::IDOK; };
    ASSERT_TRUE(Spin([&] { return dlg->WallsList()->count() == 2 && !dlg->Busy(); }));
    // The row is looked up again by id, because the earlier one was found before the rename and
    // the list may since have been filled in another order.
    for (int i = 0; i < 2; ++i)
        if (dlg->Walls()[size_t(i)]->oid == L"RT_WALL.e2e-twin")
            dlg->WallsList()->setCurrentRow(i);
    dlg->OnDeleteWall();
    ASSERT_TRUE(Spin([&] { return dlg->WallsList()->count() == 1; }));
    EXPECT_FALSE(MasterWall(L"Twin"));
    EXPECT_TRUE(MasterWall(demo::kWallName));
}

} // namespace wallcfg_e2e
