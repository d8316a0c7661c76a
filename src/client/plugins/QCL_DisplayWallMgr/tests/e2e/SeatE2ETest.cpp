// The seat sheet against the real master with a 620T processor behind the
// kit driver: the simulated kit (in the master's process) reads its boxes
// and seats from the Connection.ini beside the master, the processor is
// stored with its login, and the page's seat requests go through the master
// to the driver and the kit: the lists, a saved layout read back, a seat
// added with the first free id, deletes, and the kit refusing a change.
#include "WallConfigE2EFixture.h"
#include "master_client.h"

#include "UiTestSupport.h"

#include "seats/SeatBindPage.h"
#include "SeatSupport.h"
#include "wall_config/WallConfigDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace seat_e2e {

using namespace wallmgr;
using namespace wallmgr::seats;
using wallcfg_e2e::Spin;

class SeatE2E : public wallcfg_e2e::WallConfigE2EBase {
protected:
    std::vector<std::string> ProcessorDrivers() const override
    {
        return {"QSV_Orv600Processor.dll", "QSV_Orv620TProcessor.dll"};
    }
    virtual std::string Faults() const { return ""; }
    // The kit's boxes beyond the six every test has.
    virtual std::string MoreBoxes() const { return ""; }
    void BeforeMasterStarts() override
    {
        // B1 is an input module; B2 .. B6 are outputs; Desk uses B2 and B3,
        // Side B4.
        qsvtest::WriteFile(master.dir.path() / "Connection.ini",
                           "[kit]\nhost=127.0.0.1\nport=" + std::to_string(kKitPort) +
                               "\nuser=operator\npassword=kit-pass\nscreens=2x1@1920x1080:main\nsignals=1,2\n"
                               "boxes=B1,10.0.0.1,In,1,1;B2,10.0.0.2,Left,4,2;B3,10.0.0.3,Right,4,2;"
                               "B4,10.0.0.4,Aux,4,2;B5,10.0.0.5,Spare,4,2;B6,10.0.0.6,More,4,2" +
                               MoreBoxes() + "\n"
                               "seats=40001,Desk,2,1,1,B2/B3;40003,Side,1,1,1,B4\n"
                               "faults=" + Faults() + "\n");
    }
    // The stored processor reaches the client's local store by the master's
    // push, which needs the message session logged in first.
    void BeforePluginStarts() override
    {
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallConfigE2EBase::SetUp());
        processor = std::make_shared<PROCESSOR_RESOURCE>();
        processor->type = RT_PROCESSOR;
        processor->oid = L"RT_PROCESSOR.kit-1";
        processor->name = L"Kit processor";
        processor->model = MORAVIK_ORV620T_MODEL;
        ASSERT_TRUE(MakeProcessorLoginString(MORAVIK_ORV620T_MODEL, L"127.0.0.1", kKitPort, L"operator", L"kit-pass",
                                             processor->ctrlstring));
        processor->row = 1;
        processor->column = 2;
        processor->unitwidth = 1920;
        processor->unitheight = 1080;
        const TVK_RES_TYPE type = RT_PROCESSOR;
        std::wstring end;
        ASSERT_EQ(AddResourceSTL_s(&type, L"", {processor}, end, e2e::kE2eWaitMs) & 0xFFFFFFFFu, 0u);
        // The driver logs in to the processor after the store: the seats are
        // served once it has.
        std::uint64_t code = 1;
        ASSERT_TRUE(Spin(
            [&] {
                std::list<TConnection::TS_BOX_INFO> boxes;
                code = GetSeatBoxInfoList(processor->oid, &boxes, e2e::kE2eWaitMs, &end);
                return !SeatRequestFailed(code);
            },
            30000))
            << std::hex << code;
    }
    void TearDown() override
    {
        page.reset();
        WallConfigE2EBase::TearDown();
    }
    void Open()
    {
        page = std::make_unique<CSeatBindPage>(processor, SeatRequests::Library(e2e::kE2eWaitMs), nullptr);
        page->message = [this](const std::wstring &key, const std::wstring &) { messages.push_back(key); };
        page->ask = [](const std::wstring &) { return true; };
        page->resize(1142, 640);
        page->show();
        page->Start();
        Settle();
    }
    void Settle()
    {
        ASSERT_TRUE(Spin([this] { return !page->Busy(); }, 30000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    std::vector<std::wstring> SeatTexts() const { return seat_test::SeatTexts(*page); }
    std::vector<std::wstring> ShownOutputs() const { return seat_test::ShownOutputs(*page); }
    void Drop(const std::string &boxId, int row, int column) { seat_test::DropOutput(*page, boxId, row, column); }
    std::vector<std::pair<std::string, std::pair<int, int>>> Placed() const { return seat_test::Placed(*page); }
    std::list<TConnection::TS_WORKSPACE_INFO> Stored()
    {
        std::list<TConnection::TS_WORKSPACE_INFO> seats;
        std::wstring end;
        EXPECT_FALSE(SeatRequestFailed(QuerySeatList(processor->oid, &seats, e2e::kE2eWaitMs, &end)));
        return seats;
    }

    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    static constexpr unsigned kKitPort = 8000; // the kit is simulated in the master's process: no socket
    std::shared_ptr<PROCESSOR_RESOURCE> processor;
    std::unique_ptr<CSeatBindPage> page;
    std::vector<std::wstring> messages;
};

TEST_F(SeatE2E, TheWallDialogsSeatButtonOpensTheSheetOnTheKitProcessor)
{
    ASSERT_TRUE(Spin([&] {
        std::shared_ptr<TVK_RESOURCE> local;
        return FindLocalResourceByID(RT_PROCESSOR, processor->oid, local) && local;
    }));
    dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
    dlg->ask = [](const std::wstring &, unsigned) { return ui::IDOK; };
    dlg->resize(1200, 640);
    dlg->show();
    ASSERT_TRUE(Spin([&] { return !dlg->Loading() && !dlg->Busy(); }));
    ASSERT_EQ(dlg->Processors().count(processor->oid), 1u);
    dlg->SelectKind(CfgKind::Processor);
    int row = -1;
    for (int r = 0; r < dlg->DeviceList()->GetItemCount(); ++r)
        for (int c = 0; c < 5; ++c)
            if (dlg->DeviceList()->GetItemText(r, c) == MORAVIK_ORV620T_MODEL)
                row = r;
    ASSERT_GE(row, 0);
    std::shared_ptr<const PROCESSOR_RESOURCE> given;
    dlg->openSeats = [&](std::shared_ptr<const PROCESSOR_RESOURCE> p) { given = std::move(p); };
    dlg->SelectDeviceRows({row});
    dlg->OnSeatConfig();
    ASSERT_TRUE(given);
    EXPECT_EQ(given->oid, processor->oid);
    // The sheet on that copy, titled with the host, lists the kit's seats.
    CSeatConfigSheetDlg sheet(given, dlg.get(), SeatRequests::Library(e2e::kE2eWaitMs));
    sheet.Page()->message = [this](const std::wstring &key, const std::wstring &) { messages.push_back(key); };
    sheet.show();
    ASSERT_TRUE(Spin([&] { return !sheet.Page()->Busy() && !sheet.Page()->Seats().empty(); }, 30000));
    EXPECT_TRUE(sheet.windowTitle().endsWith(QStringLiteral("(127.0.0.1)")));
    EXPECT_EQ(sheet.Page()->Seats().size(), 2u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SeatE2E, TheProcessorsSeatsAndFreeOutputsAreListedAndASavedLayoutComesBackWhereItWasPlaced)
{
    Open();
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(SeatTexts(), (std::vector<std::wstring>{L"(40001)Desk", L"(40003)Side"}));
    // Only module type 2, as "name:ip", those of stored seats hidden.
    EXPECT_EQ(page->Outputs().size(), 5u);
    EXPECT_EQ(ShownOutputs(), (std::vector<std::wstring>{L"Spare:10.0.0.5", L"More:10.0.0.6"}));
    // Desk's screens on their cells.
    EXPECT_EQ(Placed(), (std::vector<std::pair<std::string, std::pair<int, int>>>{{"B2", {0, 0}}, {"B3", {0, 1}}}));

    // A free output onto an empty cell; moving Right onto Left's cell would
    // put it back (the page test covers the mouse), so move it by dropping
    // the layout anew: Right below Left, Spare right of Left.
    page->OnClear();
    QCoreApplication::processEvents();
    Drop("B2", 0, 0);
    Drop("B3", 1, 0);
    Drop("B5", 0, 1);
    page->OnSave();
    Settle();
    ASSERT_TRUE(messages.empty()) << messages.front();
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.front().mode.hnum, 2);
    EXPECT_EQ(stored.front().mode.vnum, 2);
    // The reload shows the seat as saved, its screens where they were placed.
    ASSERT_NE(page->Current(), nullptr);
    EXPECT_EQ(page->Current()->seat->id, 40001);
    EXPECT_EQ(Placed(), (std::vector<std::pair<std::string, std::pair<int, int>>>{
                            {"B2", {0, 0}}, {"B5", {0, 1}}, {"B3", {1, 0}}}));
    EXPECT_EQ(ShownOutputs(), (std::vector<std::wstring>{L"More:10.0.0.6"}));
}

TEST_F(SeatE2E, ANewSeatIsAddedWithTheFirstFreeIdAndDeletesReachOnlyStoredSeats)
{
    Open();
    page->askName = [](std::wstring &name) {
        name = L"New";
        return true;
    };
    page->OnAdd();
    page->SelectSeat(page->Seats().back().button);
    QCoreApplication::processEvents();
    // (0, 0) and (0, 2) are refused before anything is sent.
    Drop("B5", 0, 0);
    Drop("B6", 0, 2);
    page->OnSave();
    ASSERT_EQ(messages, (std::vector<std::wstring>{L"IDS_STR_IS_FREE_POS"}));
    EXPECT_EQ(Stored().size(), 2u);
    page->RemoveScreen(page->Screens().back().wnd->Id());
    QCoreApplication::processEvents();
    Drop("B6", 1, 0);
    page->OnSave();
    Settle();
    ASSERT_EQ(messages.size(), 1u) << messages.back();
    auto stored = Stored();
    ASSERT_EQ(stored.size(), 3u);
    const auto added = std::find_if(stored.begin(), stored.end(), [](const auto &s) { return s.name == "New"; });
    ASSERT_NE(added, stored.end());
    EXPECT_EQ(added->id, 40002);
    EXPECT_EQ(added->mode.hnum, 1);
    EXPECT_EQ(added->mode.vnum, 2);
    EXPECT_EQ(page->Current()->seat->id, 40002);

    // Every output is in use now: no seat can be added.
    page->OnAdd();
    EXPECT_EQ(messages.back(), L"IDS_STR_NO_MORE_OUPUT");
    EXPECT_EQ(page->Seats().size(), 3u);
    // A stored seat: deleted on the processor, its output free again.
    page->SelectSeat(page->Seats()[1].button);
    page->OnDelete();
    Settle();
    stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    for (const auto &s : stored)
        EXPECT_NE(s.id, 40003);
    EXPECT_EQ(SeatTexts(), (std::vector<std::wstring>{L"(40001)Desk", L"(40002)New"}));
    // A seat only in the page: dropped, nothing deleted.
    page->OnAdd();
    ASSERT_EQ(page->Seats().size(), 3u);
    page->SelectSeat(page->Seats().back().button);
    page->OnDelete();
    Settle();
    EXPECT_EQ(Stored().size(), 2u);
    EXPECT_EQ(SeatTexts(), (std::vector<std::wstring>{L"(40001)Desk", L"(40002)New"}));
}

// A free output dragged from its button onto an empty cell, as the page's
// drag hands it over, and a placed screen moved with the mouse onto a held
// cell (it goes back) before the save; the reload shows the saved layout.
TEST_F(SeatE2E, ADraggedOutputIsPlacedAndAScreenMovedOntoAHeldCellGoesBack)
{
    Open();
    ASSERT_TRUE(messages.empty()) << messages.front();
    // The drag the page starts carries the box id; it is dropped on (1, 0).
    QPoint target;
    int drags = 0;
    page->runDrag = [&](QMimeData *data) {
        ++drags;
        QDragEnterEvent enter(target, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(target), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.get(), &drop);
        delete data;
    };
    CSUIButton *spare = nullptr;
    for (const auto &e : page->Outputs())
        if (e.box->id == "B5")
            spare = e.button;
    ASSERT_TRUE(spare);
    target = CSeatBindPage::CellRect(page->LayoutArea(), 1, 0).center();
    // The first press checks the output, the second drags it.
    for (int i = 0; i < 2 && drags == 0; ++i) {
        QTest::mousePress(spare, Qt::LeftButton, {}, QPoint(10, 10));
        QCoreApplication::processEvents();
        QTest::mouseRelease(spare, Qt::LeftButton, {}, QPoint(10, 10));
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(drags, 1);
    EXPECT_EQ(Placed(), (std::vector<std::pair<std::string, std::pair<int, int>>>{
                            {"B2", {0, 0}}, {"B3", {0, 1}}, {"B5", {1, 0}}}));
    EXPECT_EQ(ShownOutputs(), (std::vector<std::wstring>{L"More:10.0.0.6"}));

    // Right (B3) pressed and moved one cell left onto Left's cell: back to (0, 1).
    CSeatBindDisplayWnd *right = page->Screens()[1].wnd;
    ASSERT_EQ(page->Screens()[1].box->id, "B3");
    QTest::mousePress(right, Qt::LeftButton, {}, QPoint(80, 80));
    const QPoint onLeft = right->mapTo(page.get(), QPoint(80 - 169, 80));
    QMouseEvent move(QEvent::MouseMove, QPointF(onLeft), page->mapToGlobal(QPointF(onLeft)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.get(), &move);
    QTest::mouseRelease(page.get(), Qt::LeftButton, {}, onLeft);
    EXPECT_EQ(right->geometry(), CSeatBindPage::CellRect(page->LayoutArea(), 0, 1));
    EXPECT_EQ(Placed(), (std::vector<std::pair<std::string, std::pair<int, int>>>{
                            {"B2", {0, 0}}, {"B3", {0, 1}}, {"B5", {1, 0}}}));

    page->OnSave();
    Settle();
    ASSERT_TRUE(messages.empty()) << messages.front();
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.front().id, 40001);
    EXPECT_EQ(stored.front().mode.hnum, 2);
    EXPECT_EQ(stored.front().mode.vnum, 2);
    ASSERT_NE(page->Current(), nullptr);
    EXPECT_EQ(page->Current()->seat->id, 40001);
    EXPECT_EQ(Placed(), (std::vector<std::pair<std::string, std::pair<int, int>>>{
                            {"B2", {0, 0}}, {"B3", {0, 1}}, {"B5", {1, 0}}}));
}

// Seven boxes (three free outputs) and a kit refusing the first add.
class RetriedAddSeatE2E : public SeatE2E {
protected:
    std::string MoreBoxes() const override { return ";B7,10.0.0.7,Extra,4,2"; }
    std::string Faults() const override { return "AddWorkspace:once"; }
};

// "New" on (0, 0), (0, 1) and (1, 0): a 2 x 2 seat; the refused first add
// leaves the seat new, and the next save adds it as 40002.
TEST_F(RetriedAddSeatE2E, ANewSeatOnThreeCellsIsTwoByTwoAndARefusedAddIsSentAgainAsAnAdd)
{
    Open();
    ASSERT_TRUE(messages.empty()) << messages.front();
    page->askName = [](std::wstring &name) {
        name = L"New";
        return true;
    };
    page->OnAdd();
    ASSERT_EQ(page->Seats().size(), 3u);
    page->SelectSeat(page->Seats().back().button);
    QCoreApplication::processEvents();
    Drop("B5", 0, 0);
    Drop("B6", 0, 1);
    Drop("B7", 1, 0);
    ASSERT_EQ(page->Screens().size(), 3u);
    page->OnSave();
    Settle();
    ASSERT_EQ(messages, (std::vector<std::wstring>{L"IDS_STR_GET_SEAT_ADD_FAILURE"}));
    EXPECT_EQ(Stored().size(), 2u);
    ASSERT_NE(page->Current(), nullptr);
    EXPECT_EQ(page->Current()->seat->id, 0);
    EXPECT_TRUE(page->Current()->isNew);
    EXPECT_EQ(page->Screens().size(), 3u);

    page->OnSave();
    Settle();
    ASSERT_EQ(messages.size(), 1u) << messages.back();
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 3u);
    const auto added = std::find_if(stored.begin(), stored.end(), [](const auto &s) { return s.name == "New"; });
    ASSERT_NE(added, stored.end());
    EXPECT_EQ(added->id, 40002);
    EXPECT_EQ(added->mode.hnum, 2);
    EXPECT_EQ(added->mode.vnum, 2);
    EXPECT_EQ(added->screens.size(), 3u);
    ASSERT_NE(page->Current(), nullptr);
    EXPECT_EQ(page->Current()->seat->id, 40002);
    EXPECT_FALSE(page->Current()->isNew);
    EXPECT_EQ(SeatTexts(), (std::vector<std::wstring>{L"(40001)Desk", L"(40003)Side", L"(40002)New"}));
}

class RefusingSeatE2E : public SeatE2E {
protected:
    std::string Faults() const override { return "SetWorkspace"; }
};

TEST_F(RefusingSeatE2E, ARefusedChangeShowsTheFailureAndLeavesThePage)
{
    Open();
    Drop("B5", 1, 0);
    page->NameEdit()->setText(QStringLiteral("Changed"));
    page->OnSave();
    Settle();
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"IDS_STR_GET_SEAT_MOD_FAILURE"}));
    EXPECT_EQ(page->Current()->seat->name, "Desk");
    EXPECT_EQ(page->Screens().size(), 3u);
    EXPECT_EQ(Stored().front().name, "Desk");
}

} // namespace seat_e2e
