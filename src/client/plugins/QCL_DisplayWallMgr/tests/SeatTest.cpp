// The seat sheet in process: the grid check and ids (tables), and the seat
// binding page against a scripted processor (its seats and boxes kept in
// memory, each request counted, faults switchable): the lists, placing,
// moving and removing screens, saving, adding and deleting seats, the
// refusals and the drag of an output.
#include "seats/SeatBindPage.h"
#include "seats/SeatSettingDlg.h"

#include "SeatSupport.h"

#include "core/WallMgrModule.h"

#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <UiTestSupport.h>

#include <QApplication>
#include <QMimeData>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>


using namespace wallmgr::seats;
using namespace seat_test;
using TConnection::TS_BOX_INFO;
using TConnection::TS_SEAT_SCREEN_INFO;
using TConnection::TS_WORKSPACE_INFO;

namespace {

// ---- Window-free rules ----------------------------------------------------------------------------------

TEST(SeatGrid, CheckTable)
{
    // hnum and vnum are compared only where ok is true; the zeros in refused cases say nothing
    // about the output values.
    struct Case {
        const char *name;
        std::vector<GridCell> cells;
        bool ok;
        int hnum, vnum;
    };
    // A cell is row, then column. hnum counts columns and vnum rows from the first one used: four
    // screens along row 1 give 4 and 1, not two rows. Gaps are not refused as such: three screens
    // of a 2 x 2 pass, while two on its diagonal do not.
    const Case cases[] = {
        {"one screen anywhere", {{2, 3}}, true, 1, 1},
        {"two apart on a row", {{0, 0}, {0, 2}}, false, 0, 0},
        {"an L of three", {{0, 0}, {0, 1}, {1, 0}}, true, 2, 2},
        {"a diagonal pair", {{0, 0}, {1, 1}}, false, 0, 0},
        {"3 x 3 but a corner", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}}, true, 3, 3},
        {"a row of four", {{1, 0}, {1, 1}, {1, 2}, {1, 3}}, true, 4, 1},
        // A seat too large for the grid shows all its screens on (0, 0).
        {"two on one cell", {{0, 0}, {0, 0}}, false, 0, 0},
        {"nothing", {}, false, 0, 0},
    };
    for (const Case &c : cases) {
        int32_t h = 0, v = 0;
        EXPECT_EQ(CheckGrid(c.cells, h, v), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(h, c.hnum) << c.name;
            EXPECT_EQ(v, c.vnum) << c.name;
        }
    }
}

TEST(SeatGrid, IdsAndSaveOrder)
{
    // Seat ids take the lowest gap from 40001 up: with 40001 and 40003 stored the next is 40002.
    // Screen ids do the same from 1, whatever order the used ones come in. SaveOrder returns
    // indexes into its input, not cells.
    std::list<TS_WORKSPACE_INFO> stored(2);
    stored.front().id = 40001;
    stored.back().id = 40003;
    EXPECT_EQ(NewSeatId(stored), 40002);
    EXPECT_EQ(NewSeatId({}), 40001);
    EXPECT_EQ(NewScreenId({2, 1, 4}), 3);
    EXPECT_EQ(NewScreenId({}), 1);
    // Placed (1, 0), (0, 1), (0, 0): saved row by row.
    EXPECT_EQ(SaveOrder({{1, 0}, {0, 1}, {0, 0}}), (std::vector<std::size_t>{2, 1, 0}));
}

TEST(SeatGrid, ScreenNamesAndBoxTimings)
{
    // The format is used only while the name is empty; once set, the stored name wins over the id.
    TS_SEAT_SCREEN_INFO s;
    s.id = 3;
    EXPECT_EQ(ScreenDisplayName(s, L"Screen %d"), L"Screen 3");
    s.name = "Links";
    EXPECT_EQ(ScreenDisplayName(s, L"Screen %d"), L"Links");
    // The two timings carry different widths, 1 and 2, so the width that comes back tells which of
    // them was read.
    TS_BOX_INFO box;
    box.nyx.display.act_hsize = 1;
    box.ktx.display.act_hsize = 2;
    for (int type : {4, 5}) {
        box.device_type = type;
        EXPECT_EQ(BoxDisplay(box).act_hsize, 1) << type;
    }
    box.device_type = 3;
    EXPECT_EQ(BoxDisplay(box).act_hsize, 2);
}

// SetUp only fills the fake, and the page is made by Open. A test can therefore change seats,
// boxes or faults first and have the page load them.
class SeatPageTest : public ::testing::Test {
public:
    void SetUp() override
    {
        uitest::App();
        // The texts load once for the whole program: from the runtime
        // folder, whichever fixture is first.
        wallmgr::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        wallmgr::EnsureTexts();
        fake = std::make_shared<FakeProcessor>();
        // Boxes b1 .. b5 are outputs, x9 a module of another type.
        for (const char *id : {"b1", "b2", "b3", "b4", "b5"})
            fake->boxes.push_back(Box(id, 2));
        fake->boxes.push_back(Box("x9", 1));
        // The master is screen 2, not the first, so a master list that merely selected its first
        // row would be noticed.
        TS_WORKSPACE_INFO desk;
        desk.id = 40001;
        desk.name = "Desk";
        desk.mode.hnum = 2;
        desk.mode.vnum = 1;
        desk.master_dev = 2;
        desk.screens = {Screen(1, "b1", "Left"), Screen(2, "b2", "Right")};
        // Leaves 40002 unused between the two seats, which is the id an added seat has to get. Its
        // only screen has no name.
        TS_WORKSPACE_INFO side;
        side.id = 40003;
        side.name = "Side";
        side.mode.hnum = 1;
        side.mode.vnum = 1;
        side.master_dev = 1;
        side.screens = {Screen(1, "b3")};
        fake->seats = {desk, side};
    }
    // The page's hooks write to messages, which is declared after page and so would be destroyed
    // before it. Dropping the page here keeps the vector alive for as long as the page is.
    void TearDown() override { page.reset(); }

    // Builds a new page over the same fake and may be called more than once in a test. The hooks
    // are set before Start, so that even a failure during the first load is recorded instead of
    // opening a modal box.
    void Open()
    {
        processor = std::make_shared<PROCESSOR_RESOURCE>();
        processor->oid = L"RT_PROCESSOR.P1";
        processor->ctrlstring = L"ORV620T://127.0.0.1:8080";
        page = std::make_unique<CSeatBindPage>(processor, fake->Requests(fake), nullptr);
        // Keeps the text key alone, so the checks do not depend on the language or on the second
        // argument.
        page->message = [this](const std::wstring &key, const std::wstring &) { messages.push_back(key); };
        page->ask = [](const std::wstring &) { return true; };
        page->resize(1142, 640);
        page->show();
        page->Start();
        Settle();
    }
    // Waits for the requests and the posted messages behind them.
    void Settle()
    {
        // On a timeout the ASSERT fails the test but returns from Settle only; the calling test
        // runs on.
        ASSERT_TRUE(uitest::SpinUntil([this] { return !page->Busy(); }));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    std::vector<std::wstring> SeatTexts() const { return seat_test::SeatTexts(*page); }
    std::vector<std::wstring> ShownOutputs() const { return seat_test::ShownOutputs(*page); }
    std::vector<std::string> CheckedOutputs() const
    {
        std::vector<std::string> out;
        // Outputs in use keep whatever state they had.
        for (const auto &e : page->Outputs())
            if (e.free && e.button->GetCheck())
                out.push_back(e.box->id);
        return out;
    }
    void Drop(const std::string &boxId, int row, int column) { DropOutput(*page, boxId, row, column); }
    // The index is the position in Seats(), where a newly added seat comes last. It is not
    // checked, so the seat has to exist.
    void Select(int index)
    {
        page->SelectSeat(page->Seats()[static_cast<std::size_t>(index)].button);
        QCoreApplication::processEvents();
    }
    // In the order of the page's entries, which is not the order on the grid: a screen placed
    // later stands behind the others wherever its cell is.
    std::vector<std::pair<int, int>> Cells() const
    {
        std::vector<std::pair<int, int>> out;
        for (const auto &s : page->Screens())
            out.push_back({s.row, s.column});
        return out;
    }

    std::shared_ptr<FakeProcessor> fake;
    std::shared_ptr<PROCESSOR_RESOURCE> processor;
    std::unique_ptr<CSeatBindPage> page;
    // Grows over the whole test and is not emptied by Open, so a test that counts messages after
    // several pages clears it itself.
    std::vector<std::wstring> messages;
};

TEST_F(SeatPageTest, ListsSeatsAndTheFreeOutputsAndShowsTheFirstSeat)
{
    Open();
    // A stored seat shows its id in brackets before the name, in the order the processor lists
    // them.
    EXPECT_EQ(SeatTexts(), (std::vector<std::wstring>{L"(40001)Desk", L"(40003)Side"}));
    // Module type 1 is not an output; b1 .. b3 are used by stored seats.
    EXPECT_EQ(page->Outputs().size(), 5u);
    EXPECT_EQ(ShownOutputs(), (std::vector<std::wstring>{L"Out4:10.1.0.4", L"Out5:10.1.0.5"}));
    // b4 is the first free output, and the page checks that one on its own after loading.
    EXPECT_EQ(CheckedOutputs(), (std::vector<std::string>{"b4"}));
    ASSERT_NE(page->Current(), nullptr);
    // The first seat is made current without a click.
    EXPECT_EQ(page->Current()->seat->id, 40001);
    EXPECT_EQ(page->NameEdit()->text(), QStringLiteral("Desk"));
    EXPECT_EQ(Cells(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
    EXPECT_EQ(page->Screens()[0].wnd->geometry(), CSeatBindPage::CellRect(page->LayoutArea(), 0, 0));
    // The master list is sorted by text and selects the master screen.
    ASSERT_EQ(page->MasterList()->count(), 2);
    EXPECT_EQ(page->MasterList()->itemText(0), QStringLiteral("Left"));
    EXPECT_EQ(page->MasterList()->currentText(), QStringLiteral("Right"));
    EXPECT_EQ(page->Screens()[0].wnd->Lines()[3], L"1920x1080@60");
    EXPECT_TRUE(messages.empty());
}

TEST_F(SeatPageTest, PlacingRemovingAndPlacingAgainKeepsWindowIdsApartAndFreesOutputs)
{
    Open();
    // Desk already has screens 1 and 2, so the new one gets id 3. Its 1920 comes from the timing
    // of box b4.
    Drop("b4", 1, 0);
    ASSERT_EQ(page->Screens().size(), 3u);
    EXPECT_EQ(page->Screens()[2].screen->id, 3);
    EXPECT_EQ(page->Screens()[2].screen->display.act_hsize, 1920);
    // After a placement no other output gets checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(CheckedOutputs().empty() || CheckedOutputs() == std::vector<std::string>{"b4"});
    EXPECT_EQ(ShownOutputs(), (std::vector<std::wstring>{L"Out5:10.1.0.5"}));
    // A drop onto a held cell places nothing.
    Drop("b5", 0, 0);
    EXPECT_EQ(page->Screens().size(), 3u);

    std::set<int> ids;
    for (const auto &s : page->Screens())
        ids.insert(s.wnd->Id());
    // Remove the first screen with its own close button.
    const int firstId = page->Screens()[0].wnd->Id();
    QTest::mouseClick(page->Screens()[0].wnd->CloseButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(page->Screens().size(), 2u);
    for (const auto &s : page->Screens())
        EXPECT_NE(s.wnd->Id(), firstId);
    // Its output shows again and exactly the first free output is checked.
    EXPECT_EQ(ShownOutputs(), (std::vector<std::wstring>{L"Out1:10.1.0.1", L"Out5:10.1.0.5"}));
    EXPECT_EQ(CheckedOutputs(), (std::vector<std::string>{"b1"}));
    Drop("b5", 0, 0);
    ASSERT_EQ(page->Screens().size(), 3u);
    std::set<int> now;
    for (const auto &s : page->Screens())
        now.insert(s.wnd->Id());
    EXPECT_EQ(now.size(), 3u);
    // Screens 2 and 3 were left, so the lowest free screen id is 1 again, although the entry
    // itself is appended last. Window ids are a separate matter: all three have to differ, or
    // closing one window could remove another screen.
    EXPECT_EQ(page->Screens()[2].screen->id, 1);
}

TEST_F(SeatPageTest, MovingAScreenOntoAHeldCellPutsItBackAndOntoAFreeCellMovesIt)
{
    Open();
    // One pointer serves both drags: a move changes the screen's cell and geometry, not its
    // window.
    CSeatBindDisplayWnd *right = page->Screens()[1].wnd;
    // Onto (0, 0), held by the other screen: back to (0, 1).
    QTest::mousePress(right, Qt::LeftButton, {}, QPoint(80, 80));
    // Built by hand so that the event carries the left button as held. It goes to the page, which
    // follows the drag after the press on the screen's window.
    QMouseEvent move(QEvent::MouseMove, QPointF(80 - 169, 80), right->mapToGlobal(QPointF(80 - 169, 80)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.get(), &move);
    // The release is aimed at the middle of the window as it stands at that moment, that is, where
    // the drag has carried it.
    QTest::mouseRelease(page.get(), Qt::LeftButton, {}, right->geometry().center());
    // The refused move has to restore both the entry's cell and the window's geometry, so both are
    // checked.
    EXPECT_EQ(Cells(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
    EXPECT_EQ(right->geometry(), CSeatBindPage::CellRect(page->LayoutArea(), 0, 1));
    // Onto (1, 1), free.
    QTest::mousePress(right, Qt::LeftButton, {}, QPoint(80, 80));
    // Mapped to page coordinates before the move is sent, while the window is still at its old
    // place.
    const QPoint to = right->mapTo(page.get(), QPoint(80, 80 + 118));
    QMouseEvent move2(QEvent::MouseMove, QPointF(to), page->mapToGlobal(QPointF(to)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page.get(), &move2);
    QTest::mouseRelease(page.get(), Qt::LeftButton, {}, right->geometry().center());
    EXPECT_EQ(Cells(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}));
    EXPECT_EQ(right->geometry(), CSeatBindPage::CellRect(page->LayoutArea(), 1, 1));
}

TEST_F(SeatPageTest, SaveSendsTheSeatRowByRowAndTheReloadShowsItWhereItWasPlaced)
{
    Open();
    // Clearing frees Desk's own outputs on the page at once, before any save, which is why b1 can
    // be dropped again below.
    page->OnClear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->Screens().empty());
    // Placed in the order (1, 0), (0, 0), (0, 1).
    Drop("b4", 1, 0);
    Drop("b5", 0, 0);
    Drop("b1", 0, 1);
    page->NameEdit()->setText(QStringLiteral("Desk 2"));
    page->OnSave();
    Settle();
    EXPECT_TRUE(messages.empty());
    // A stored seat goes out as a change, not as an add.
    ASSERT_EQ(fake->sets, 1);
    const TS_WORKSPACE_INFO &sent = fake->sent.back();
    EXPECT_EQ(sent.id, 40001);
    EXPECT_EQ(sent.name, "Desk 2");
    // The cells (0, 0), (0, 1) and (1, 0) span two columns and two rows. The mode is worked out
    // from them and replaces the stored 2 x 1.
    EXPECT_EQ(sent.mode.hnum, 2);
    EXPECT_EQ(sent.mode.vnum, 2);
    std::vector<std::string> boxes;
    for (const auto &s : sent.screens)
        boxes.push_back(s.device_id);
    // b4 was placed first but lies on the second row, so it is sent last.
    EXPECT_EQ(boxes, (std::vector<std::string>{"b5", "b1", "b4"}));
    // The reload selects the seat again with its screens on their cells.
    ASSERT_NE(page->Current(), nullptr);
    EXPECT_EQ(page->Current()->seat->id, 40001);
    // The entries now follow the saved order, b5, b1, b4, and no longer the order of the drops.
    std::vector<std::pair<std::string, std::pair<int, int>>> placed;
    for (const auto &s : page->Screens())
        placed.push_back({s.box->id, {s.row, s.column}});
    EXPECT_EQ(placed, (std::vector<std::pair<std::string, std::pair<int, int>>>{
                          {"b5", {0, 0}}, {"b1", {0, 1}}, {"b4", {1, 0}}}));
    EXPECT_EQ(SeatTexts()[0], L"(40001)Desk 2");
}

TEST_F(SeatPageTest, AddedSeatIsSentAsAnAddWithTheFirstFreeIdEvenAfterARefusal)
{
    // The new seat needs three free outputs and the fixture leaves only b4 and b5. The box has to
    // be there before Open, which loads the list.
    fake->boxes.push_back(Box("b6", 2));
    Open();
    // Stands in for the name dialog; returning true means that a name was confirmed.
    page->askName = [](std::wstring &name) {
        name = L"New";
        return true;
    };
    page->OnAdd();
    ASSERT_EQ(page->Seats().size(), 3u);
    // No id in brackets: the seat has none until the processor has stored it.
    EXPECT_EQ(SeatTexts()[2], L"New");
    // The add keeps the selection.
    EXPECT_EQ(page->Current()->seat->id, 40001);
    // While the new seat has no screens another seat's save is refused.
    page->OnSave();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back(), L"IDS_STR_SEAT_HAS_EMPTY_SCREEN");
    // The whole page is checked before a request goes out, so the fault of one seat holds back the
    // save of another.
    EXPECT_EQ(fake->sets, 0);

    Select(2);
    EXPECT_EQ(page->NameEdit()->text(), QStringLiteral("New"));
    EXPECT_TRUE(page->Screens().empty());
    // (0, 0) and (0, 2): refused, nothing sent.
    Drop("b4", 0, 0);
    // Leaves (0, 1) empty between the two screens, the gap the grid check refuses.
    Drop("b5", 0, 2);
    page->OnSave();
    EXPECT_EQ(messages.back(), L"IDS_STR_IS_FREE_POS");
    EXPECT_EQ(fake->adds, 0);
    // Corrected to (0, 0), (0, 1), (1, 0); the first add fails.
    page->RemoveScreen(page->Screens()[1].wnd->Id());
    QCoreApplication::processEvents();
    Drop("b5", 0, 1);
    Drop("b6", 1, 0);
    ASSERT_EQ(page->Screens().size(), 3u);
    // Refuses a single add, so the second save below meets a processor that accepts.
    fake->failAdds = 1;
    page->OnSave();
    Settle();
    EXPECT_EQ(messages.back(), L"IDS_STR_GET_SEAT_ADD_FAILURE");
    ASSERT_EQ(fake->adds, 1);
    EXPECT_EQ(fake->sets, 0);
    // The page still holds the seat as new (id 0) and sends it as an add.
    EXPECT_EQ(page->Current()->seat->id, 0);
    EXPECT_TRUE(page->Current()->isNew);
    page->OnSave();
    Settle();
    // Counts both attempts. Had the page taken the seat for a stored one after the refusal, the
    // second save would have been counted in sets.
    ASSERT_EQ(fake->adds, 2);
    EXPECT_EQ(fake->sets, 0);
    const TS_WORKSPACE_INFO &sent = fake->sent.back();
    // The ids 40001 and 40003 are taken, so the gap is filled; the refused attempt used up no id.
    EXPECT_EQ(sent.id, 40002);
    EXPECT_EQ(sent.name, "New");
    EXPECT_EQ(sent.mode.hnum, 2);
    EXPECT_EQ(sent.mode.vnum, 2);
    EXPECT_EQ(sent.screens.size(), 3u);
    // The reload selects it under its new id.
    ASSERT_NE(page->Current(), nullptr);
    EXPECT_EQ(page->Current()->seat->id, 40002);
    EXPECT_FALSE(page->Current()->isNew);
    // Shown in the processor's order, where the add was appended, and not sorted by id.
    EXPECT_EQ(SeatTexts(), (std::vector<std::wstring>{L"(40001)Desk", L"(40003)Side", L"(40002)New"}));
}

TEST_F(SeatPageTest, DeleteSendsOnlyForAStoredSeat)
{
    Open();
    page->askName = [](std::wstring &name) {
        name = L"Desk"; // a duplicate name is accepted
        return true;
    };
    page->OnAdd();
    Select(2);
    page->OnDelete();
    Settle();
    // The seat was never stored, so it leaves the page without a request.
    EXPECT_EQ(fake->deletes, 0);
    EXPECT_EQ(SeatTexts(), (std::vector<std::wstring>{L"(40001)Desk", L"(40003)Side"}));

    Select(1);
    // A "no" to the question has to stop the deletion before anything is sent.
    page->ask = [](const std::wstring &) { return false; };
    page->OnDelete();
    Settle();
    EXPECT_EQ(fake->deletes, 0);
    page->ask = [](const std::wstring &) { return true; };
    page->OnDelete();
    Settle();
    // Compares the ids themselves, so a request for the wrong seat would fail as well as a second
    // one.
    ASSERT_EQ(fake->deleted, (std::vector<int32_t>{40003}));
    EXPECT_EQ(SeatTexts(), (std::vector<std::wstring>{L"(40001)Desk"}));
    // Side's output is free again.
    EXPECT_EQ(ShownOutputs(), (std::vector<std::wstring>{L"Out3:10.1.0.3", L"Out4:10.1.0.4", L"Out5:10.1.0.5"}));
}

TEST_F(SeatPageTest, RefusedChangeKeepsThePageAsItWas)
{
    Open();
    // With Desk's two screens this makes an L of three, which passes the grid check. The save must
    // get as far as the request for the refusal to come from the processor.
    Drop("b4", 1, 0);
    page->NameEdit()->setText(QStringLiteral("Other"));
    fake->failSet = true;
    page->OnSave();
    Settle();
    EXPECT_EQ(messages.back(), L"IDS_STR_GET_SEAT_MOD_FAILURE");
    EXPECT_EQ(fake->sets, 1);
    // The seat record is the stored one; the layout stays as edited.
    EXPECT_EQ(page->Current()->seat->name, "Desk");
    EXPECT_EQ(page->Current()->seat->screens.size(), 2u);
    EXPECT_EQ(page->Current()->seat->mode.hnum, 2);
    // Three screens on the page against two in the seat record: the user's work is kept and can be
    // saved again.
    EXPECT_EQ(page->Screens().size(), 3u);
    EXPECT_EQ(SeatTexts()[0], L"(40001)Desk");
}

TEST_F(SeatPageTest, SaveRefusalsTable)
{
    // arrange spoils one condition of a page that could otherwise be saved, so the message can
    // have only that cause.
    struct Case {
        const char *name;
        std::function<void(SeatPageTest &)> arrange;
        const wchar_t *key;
    };
    const Case cases[] = {
        {"empty name", [](SeatPageTest &t) { t.page->NameEdit()->clear(); }, L"IDS_STR_SEAT_NAME_EMPTY"},
        {"no screen", [](SeatPageTest &t) { t.page->OnClear(); }, L"IDS_STR_SEAT_SCREEN_INFO_EMPTY"},
        {"no master", [](SeatPageTest &t) { t.page->MasterList()->setCurrentIndex(-1); }, L"IDS_STR_SEAT_MDEVID_ERR"},
    };
    for (const Case &c : cases) {
        Open();
        // messages outlives the page, and the check below expects exactly one.
        messages.clear();
        c.arrange(*this);
        page->OnSave();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages.back(), c.key) << c.name;
        EXPECT_EQ(fake->sets, 0) << c.name;
        page.reset();
    }
}

TEST_F(SeatPageTest, WithoutSeatsNothingIsCurrentAndSaveAsksForASeat)
{
    fake->seats.clear();
    Open();
    EXPECT_TRUE(page->Seats().empty());
    EXPECT_EQ(page->Current(), nullptr);
    page->OnSave();
    EXPECT_EQ(messages.back(), L"IDS_STR_SELECT_SEAT");
    // No seat uses b1, so the output is free; the drop is refused because there is no seat to put
    // it in.
    Drop("b1", 0, 0);
    EXPECT_EQ(messages.back(), L"IDS_STR_SELECT_SEAT");
    EXPECT_TRUE(page->Screens().empty());
}

TEST_F(SeatPageTest, FailedOutputListShowsTheMessageAndReadsNoSeats)
{
    fake->failBoxes = true;
    Open();
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"IDS_STR_GET_OUTPUT_LIST_FAILURE"}));
    // The outputs are asked for first, and their failure ends the load. The seats are never
    // requested, so the one message is not followed by a second.
    EXPECT_EQ(fake->queries, 0);
    EXPECT_TRUE(page->Seats().empty());
}

TEST_F(SeatPageTest, ScrollBarsShowFromFourteenSeatsAndSixteenOutputs)
{
    struct Case {
        int seats, outputs;
        bool seatBar, outputBar;
    };
    // Each pair lies right at the limit: 13 seats and 15 outputs still fit, one more of either
    // brings its bar.
    for (const Case c : {Case{13, 15, false, false}, Case{14, 16, true, true}}) {
        fake->seats.clear();
        fake->boxes.clear();
        for (int i = 0; i < c.seats; ++i) {
            TS_WORKSPACE_INFO s;
            // The seats have no screens, so no output is in use and all of them count towards the
            // list's length.
            s.id = 40001 + i;
            s.name = "S" + std::to_string(i);
            fake->seats.push_back(s);
        }
        for (int i = 0; i < c.outputs; ++i)
            fake->boxes.push_back(Box("b" + std::to_string(i + 10), 2));
        Open();
        EXPECT_EQ(page->SeatList()->BarShown(), c.seatBar) << c.seats;
        EXPECT_EQ(page->OutputList()->BarShown(), c.outputBar) << c.outputs;
        // The list gives up the bar's width while the bar is shown and has the full 197 otherwise.
        EXPECT_EQ(page->SeatList()->width(), 197 - (c.seatBar ? CSUIScrollBar::kArrow : 0));
        if (c.outputBar) {
            // Every output can be scrolled into view.
            page->OutputList()->Scroll(ui::SB_BOTTOM);
            const CSUIButton *last = page->Outputs().back().button;
            // The button's geometry is relative to the list, so after scrolling its last pixel row
            // has to lie within the list's height.
            EXPECT_LE(last->geometry().bottom(), page->OutputList()->height());
        }
        page.reset();
    }
}

TEST_F(SeatPageTest, ADragStartsOnlyFromTheCheckedOutput)
{
    Open();
    std::vector<QByteArray> dragged;
    // Takes the place of the real drag, which would wait for the mouse. The hook owns the data it
    // is handed and has to delete it.
    page->runDrag = [&](QMimeData *data) {
        dragged.push_back(data->data(SeatOutputMimeType()));
        delete data;
    };
    CSUIButton *b4 = nullptr, *b5 = nullptr;
    for (const auto &e : page->Outputs()) {
        if (e.box->id == "b4")
            b4 = e.button;
        if (e.box->id == "b5")
            b5 = e.button;
    }
    ASSERT_TRUE(b4 && b5);
    ASSERT_TRUE(b4->GetCheck());
    // b4 is the checked output, so this first press and release on b5 only moves the check there.
    QTest::mousePress(b5, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    QTest::mouseRelease(b5, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(dragged.empty());
    // b5 is checked now: a press on it drags its box id and a NUL.
    ASSERT_TRUE(b5->GetCheck());
    QTest::mousePress(b5, Qt::LeftButton, {}, QPoint(10, 10));
    // Events run between press and release, so that a drag posted by the press starts while the
    // button is still down.
    QCoreApplication::processEvents();
    QTest::mouseRelease(b5, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(dragged.size(), 1u);
    // The length is given because the text alone would end at the NUL and leave it out of the
    // comparison.
    EXPECT_EQ(dragged[0], QByteArray("b5\0", 3));
}

TEST_F(SeatPageTest, AddDialogRefusesAnEmptyName)
{
    uitest::App();
    CSeatAddDlg dlg;
    std::vector<std::wstring> said;
    dlg.message = [&](const std::wstring &key) { said.push_back(key); };
    // Called directly, without running the dialog. A refusal leaves result() at its initial 0, and
    // the same dialog can then be corrected and accepted.
    dlg.OnOK();
    EXPECT_EQ(said, (std::vector<std::wstring>{L"IDS_STR_SEAT_NAME_EMPTY"}));
    EXPECT_EQ(dlg.result(), 0);
    dlg.NameEdit()->setText(QStringLiteral("Desk"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Name(), L"Desk");
}

TEST_F(SeatPageTest, SheetIsTitledWithTheProcessorsHost)
{
    processor = std::make_shared<PROCESSOR_RESOURCE>();
    processor->oid = L"RT_PROCESSOR.P1";
    processor->ctrlstring = L"ORV620T://10.9.8.7:8080";
    CSeatConfigSheetDlg sheet(processor, nullptr, fake->Requests(fake));
    // Set before show, since the sheet starts its page itself and a failure there would otherwise
    // open a box.
    sheet.Page()->message = [this](const std::wstring &key, const std::wstring &) { messages.push_back(key); };
    sheet.show();
    // Not being busy is not enough to wait for: it may also hold before the first request has
    // started. Seats in the list show that the load has come through.
    ASSERT_TRUE(uitest::SpinUntil([&] { return !sheet.Page()->Busy() && !sheet.Page()->Seats().empty(); }));
    // Of the control string only the host is shown, without scheme and port.
    EXPECT_TRUE(sheet.windowTitle().endsWith(QStringLiteral("(10.9.8.7)"))) << sheet.windowTitle().toStdString();
    EXPECT_EQ(sheet.Page()->Seats().size(), 2u);
}

// ---- Settings dialog ------------------------------------------------------------------------------------

namespace settings {

// The values carry their index: entry 11 has width 1011, height 511 and tpix 2011, so a number in
// a check tells which resolution it came from. The interlaced mode is left empty on purpose for
// the test of an empty list.
std::shared_ptr<SeatResolutionInfo> Resolutions()
{
    auto info = std::make_shared<SeatResolutionInfo>();
    for (int i = 0; i < 15; ++i) {
        SingleResolutionData r;
        r.name = L"R" + std::to_wstring(i);
        r.hPix = 1000 + i;
        r.vPix = 500 + i;
        // 60 stands first and is therefore the rate the dialog preselects; 50 is the other one to
        // change to.
        for (int rate : {60, 50}) {
            TConnection::TS_SCREEN_DISPLAY_INFO t;
            t.rate = rate;
            t.tpix = 2000 + i;
            t.hpol = 1;
            r.timings.push_back(t);
        }
        info->modes[SeatResolutionInfo::kNormal].push_back(r);
    }
    SingleResolutionData high;
    high.name = L"H0";
    high.hPix = 3840;
    high.vPix = 2160;
    TConnection::TS_SCREEN_DISPLAY_INFO t;
    t.rate = 30;
    high.timings.push_back(t);
    info->modes[SeatResolutionInfo::kHigh].push_back(high);
    return info;
}

// The number of screens is independent of the mode, so seats that are only partly filled can be
// made. The screens have no names and use boxes b1 upwards.
std::shared_ptr<TS_WORKSPACE_INFO> Seat(int hnum, int vnum, int screens)
{
    auto seat = std::make_shared<TS_WORKSPACE_INFO>();
    seat->id = 40001;
    seat->name = "Desk";
    seat->mode.hnum = hnum;
    seat->mode.vnum = vnum;
    for (int i = 0; i < screens; ++i)
        seat->screens.push_back(Screen(i + 1, "b" + std::to_string(i + 1)));
    return seat;
}

// The dialogs are never run modally; the tests call their handlers directly. The messages go to
// the fixture, so a dialog must not outlive it.
class SeatSettingTest : public ::testing::Test {
public:
    void SetUp() override
    {
        uitest::App();
        // The texts load once for the whole program: from the runtime
        // folder, whichever fixture is first.
        wallmgr::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        wallmgr::EnsureTexts();
        fake = std::make_shared<FakeProcessor>();
    }
    // The dialog shares the seat with the caller and does not get a copy of its own here.
    std::unique_ptr<CSeatBindSettingDlg> Open(std::shared_ptr<TS_WORKSPACE_INFO> seat)
    {
        auto dlg = std::make_unique<CSeatBindSettingDlg>(L"P1", std::move(seat), fake->Requests(fake), nullptr,
                                                         Resolutions());
        dlg->message = [this](const std::wstring &key) { messages.push_back(key); };
        return dlg;
    }
    // Setting the check does not by itself tell the dialog, so the handler is called as a click
    // would do it.
    static void Tick(CSeatBindSettingDlg &dlg, std::size_t channel, bool on)
    {
        dlg.Channels()[channel]->SetCheck(on);
        dlg.OnChannel();
    }
    std::shared_ptr<FakeProcessor> fake;
    std::vector<std::wstring> messages;
};

TEST_F(SeatSettingTest, PreviewOfATwoByTwoSeatMarksTheTickedChannels)
{
    auto dlg = Open(Seat(2, 2, 4));
    ASSERT_EQ(dlg->Channels().size(), 4u);
    // The dialog is not shown, so isVisible would be false in any case. isVisibleTo asks whether
    // the bar would be seen if it were.
    EXPECT_FALSE(dlg->ChannelBar()->isVisibleTo(dlg.get()));
    auto cells = dlg->Preview();
    ASSERT_EQ(cells.size(), 4u);
    // Without a language file the format falls back to "Screen %d".
    std::wstring format = wallmgr::Text(L"IDS_STR_SCREEN_NAME_FORMAT");
    if (format.empty())
        format = L"Screen %d";
    EXPECT_EQ(cells[0].text, ScreenDisplayName(Screen(1, "b1"), format) + L"\r\n1920*1080");
    // Cells touch and keep the 1.55 ratio.
    EXPECT_EQ(cells[1].rect.left(), cells[0].rect.right() + 1);
    // Whole pixels cannot meet the ratio exactly, hence the tolerance.
    EXPECT_NEAR(double(cells[0].rect.width()) / cells[0].rect.height(), 1.55, 0.02);
    Tick(*dlg, 1, true);
    // The cells are a snapshot and are fetched again after each change.
    cells = dlg->Preview();
    EXPECT_FALSE(cells[0].hot);
    EXPECT_TRUE(cells[1].hot);
    // Channel 1 is already ticked, so these three complete the set and "select all" has to follow
    // by itself.
    for (std::size_t i : {0u, 2u, 3u})
        Tick(*dlg, i, true);
    EXPECT_TRUE(dlg->SelectAll()->GetCheck());
    Tick(*dlg, 2, false);
    EXPECT_FALSE(dlg->SelectAll()->GetCheck());
    dlg->SelectAll()->SetCheck(true);
    // The other direction: the handler passes the state of the "select all" button on to the
    // channels.
    dlg->OnSelectAll();
    for (CSUIButton *b : dlg->Channels())
        EXPECT_TRUE(b->GetCheck());
}

TEST_F(SeatSettingTest, PreviewTable)
{
    struct Case {
        int hnum, vnum, screens;
        bool filled;
        std::size_t cells;
    };
    // A 4 x 1 seat has a filled preview without cells, a mode with a 0 has none at all, and a 3 x
    // 3 with two screens draws two cells, not nine.
    for (const Case c : {Case{4, 1, 4, true, 0}, Case{0, 1, 1, false, 0}, Case{3, 3, 2, true, 2}}) {
        auto dlg = Open(Seat(c.hnum, c.vnum, c.screens));
        EXPECT_EQ(dlg->PreviewFilled(), c.filled) << c.hnum << "x" << c.vnum;
        EXPECT_EQ(dlg->Preview().size(), c.cells) << c.hnum << "x" << c.vnum;
    }
    // Five channels bring the scroll bar.
    auto dlg = Open(Seat(3, 2, 5));
    // Four channels, as in the 2 x 2 test above, still do without it.
    EXPECT_TRUE(dlg->ChannelBar()->isVisibleTo(dlg.get()));
}

TEST_F(SeatSettingTest, TwoScreensOfOneNameAreBothHot)
{
    auto seat = Seat(2, 1, 2);
    // By reference, so that the seat's own screens are renamed.
    for (auto &s : seat->screens)
        s.name = "Same";
    auto dlg = Open(seat);
    Tick(*dlg, 0, true);
    const auto cells = dlg->Preview();
    ASSERT_EQ(cells.size(), 2u);
    // Only channel 0 was ticked. The preview matches by the shown name, so a second screen of that
    // name lights up with it.
    EXPECT_TRUE(cells[0].hot);
    EXPECT_TRUE(cells[1].hot);
}

TEST_F(SeatSettingTest, ModesPreselectTheirResolutionAndFirstRate)
{
    auto dlg = Open(Seat(1, 1, 1));
    EXPECT_EQ(dlg->ResolutionList()->count(), 15);
    // The normal mode starts at index 11 of 15, which is width 1000 + 11 = 1011 in the checks
    // below.
    EXPECT_EQ(dlg->ResolutionList()->currentIndex(), 11);
    EXPECT_EQ(dlg->RateList()->currentText(), QStringLiteral("60"));
    // Both can be null and are dereferenced next, so the test has to stop here if one is.
    ASSERT_TRUE(dlg->SelectedResolution() && dlg->SelectedTiming());
    EXPECT_EQ(dlg->SelectedResolution()->hPix, 1011);
    EXPECT_EQ(dlg->SelectedTiming()->rate, 60);
    // Changing the mode refills the resolutions and rates, so the selected timing follows without
    // a further call.
    dlg->ModeList()->setCurrentIndex(SeatResolutionInfo::kHigh);
    EXPECT_EQ(dlg->ResolutionList()->currentText(), QStringLiteral("H0"));
    EXPECT_EQ(dlg->SelectedTiming()->rate, 30);
    // An empty mode leaves the rate list empty.
    dlg->ModeList()->setCurrentIndex(SeatResolutionInfo::kInterlaced);
    EXPECT_EQ(dlg->ResolutionList()->count(), 0);
    EXPECT_EQ(dlg->RateList()->count(), 0);
}

TEST_F(SeatSettingTest, ApplyChangesOnlyTheCopyAndOkSendsIt)
{
    auto original = Seat(2, 1, 2);
    // A record of its own: the dialog writes into the seat it is given, and the original has to
    // stay comparable.
    auto copy = std::make_shared<TS_WORKSPACE_INFO>(*original);
    {
        auto dlg = Open(copy);
        Tick(*dlg, 1, true);
        // Writes the preselected resolution, width 1011 and tpix 2011, to the ticked channel 1.
        // The front screen is not ticked and keeps 1920.
        dlg->ApplyToChannels();
        EXPECT_EQ(dlg->Seat().screens.back().display.act_hsize, 1011);
        EXPECT_EQ(dlg->Seat().screens.back().display.tpix, 2011);
        EXPECT_EQ(dlg->Seat().screens.front().display.act_hsize, 1920);
        // Leaving without OK must not send what was applied, which the count of sets confirms.
        dlg->reject();
    }
    EXPECT_EQ(fake->sets, 0);
    EXPECT_EQ(original->screens.back().display.act_hsize, 1920);

    // OK with nothing ticked: the new name, the screens unchanged.
    auto dlg = Open(std::make_shared<TS_WORKSPACE_INFO>(*original));
    dlg->NameEdit()->setText(QStringLiteral("Renamed"));
    dlg->OnOK();
    // OK sends the seat and returns before the answer is there; the result is set only once the
    // dialog is no longer busy.
    ASSERT_TRUE(uitest::SpinUntil([&] { return !dlg->Busy(); }));
    ASSERT_EQ(fake->sets, 1);
    EXPECT_EQ(fake->sent.back().name, "Renamed");
    EXPECT_EQ(fake->sent.back().screens.back().display.act_hsize, 1920);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(SeatSettingTest, RefusedOkKeepsTheDialogOpen)
{
    fake->failSet = true;
    auto dlg = Open(Seat(1, 1, 1));
    dlg->OnOK();
    ASSERT_TRUE(uitest::SpinUntil([&] { return !dlg->Busy(); }));
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"IDS_STR_GET_SEAT_MOD_FAILURE"}));
    // The dialog is accepted only after the processor has agreed, so a refused change can be tried
    // again.
    EXPECT_NE(dlg->result(), QDialog::Accepted);
}

TEST_F(SeatSettingTest, AdvancedEditsAreWrittenAllOrNoneAndAnotherRateDropsThem)
{
    auto dlg = Open(Seat(1, 1, 1));
    std::vector<std::wstring> refused;
    // What the "user" does in the advanced dialog. runAdvanced calls it by reference, so assigning
    // a new step changes the next OnAdvanced.
    std::function<void(CSeatBindAdSettingDlg &)> step;
    dlg->runAdvanced = [&](CSeatBindAdSettingDlg &adv) {
        adv.message = [&](const std::wstring &text) { refused.push_back(text); };
        step(adv);
    };
    // The polarity read as "TRUE" shows "+".
    step = [&](CSeatBindAdSettingDlg &adv) {
        EXPECT_EQ(adv.Polarity(false)->currentText(), QStringLiteral("+"));
        // The edits start from the selected timing and resolution: 2000 + 11 and 1000 + 11.
        EXPECT_EQ(adv.Edit(6304)->text(), QStringLiteral("2011"));
        EXPECT_EQ(adv.Edit(6310)->text(), QStringLiteral("1011"));
    };
    dlg->OnAdvanced();
    // An empty edit or one too large for 32 bits: refused, nothing written.
    for (const QString &bad : {QString(), QStringLiteral("99999999999")}) {
        step = [&](CSeatBindAdSettingDlg &adv) {
            // A valid change next to the bad one. If edits were written one by one, tpix would be
            // 3000 after the refusal instead of 2011.
            adv.Edit(6304)->setText(QStringLiteral("3000"));
            adv.Edit(6320)->setText(bad);
            adv.OnOK();
            EXPECT_NE(adv.result(), QDialog::Accepted);
        };
        refused.clear();
        dlg->OnAdvanced();
        EXPECT_EQ(refused.size(), 1u) << bad.toStdString();
        EXPECT_EQ(dlg->SelectedTiming()->tpix, 2011) << bad.toStdString();
    }
    step = [&](CSeatBindAdSettingDlg &adv) {
        adv.Edit(6304)->setText(QStringLiteral("3000"));
        // Index 0 stores hpol 0; the 1 from the list was shown as "+" before.
        adv.Polarity(false)->setCurrentIndex(0);
        adv.OnOK();
        EXPECT_EQ(adv.result(), QDialog::Accepted);
    };
    dlg->OnAdvanced();
    EXPECT_EQ(dlg->SelectedTiming()->tpix, 3000);
    EXPECT_EQ(dlg->SelectedTiming()->hpol, 0);
    // Another rate: the file's timing again.
    dlg->RateList()->setCurrentIndex(1);
    // Takes the timing from the list afresh, so the edited 3000 and polarity do not carry over to
    // the rate of 50.
    dlg->TakeRate();
    EXPECT_EQ(dlg->SelectedTiming()->tpix, 2011);
    EXPECT_EQ(dlg->SelectedTiming()->rate, 50);
}

TEST_F(SeatSettingTest, SettingsFromThePageNeedASeatWithScreensAndOkReloads)
{
    auto processor = std::make_shared<PROCESSOR_RESOURCE>();
    processor->oid = L"P1";
    TS_WORKSPACE_INFO empty;
    empty.id = 40001;
    empty.name = "Empty";
    fake->seats = {empty};
    fake->boxes = {Box("b1", 2)};
    CSeatBindPage page(processor, fake->Requests(fake), nullptr);
    page.message = [this](const std::wstring &key, const std::wstring &) { messages.push_back(key); };
    int runs = 0;
    // Stands in for the settings dialog; true means it was closed with OK, which is what makes the
    // page reload.
    page.runSettings = [&](const TS_WORKSPACE_INFO &) {
        ++runs;
        return true;
    };
    page.resize(1142, 640);
    page.Start();
    ASSERT_TRUE(uitest::SpinUntil([&] { return !page.Busy(); }));
    page.OnSettings();
    // A seat without screens is refused before the dialog is opened, so runs stays 0.
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"IDS_STR_CUR_SEAT_NOOUT"}));
    EXPECT_EQ(runs, 0);
    // Changed behind the page's back, while no request is running. The page learns of it only
    // through the reload below.
    fake->seats.front().screens = {Screen(1, "b1")};
    page.ReloadSeats(true);
    ASSERT_TRUE(uitest::SpinUntil([&] { return !page.Busy(); }));
    // Taken just before the call, so the difference of 1 is the reload after OK and nothing
    // earlier.
    const int queries = fake->queries;
    page.OnSettings();
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(uitest::SpinUntil([&] { return !page.Busy(); }));
    EXPECT_EQ(fake->queries, queries + 1);
}

} // namespace settings

} // namespace

// The page's own boxes: a question is captioned "Confirm" and a notice
// "Information", in the interface's language.
TEST_F(SeatPageTest, TheDeletionQuestionIsCaptionedConfirmAndANoticeInformation)
{
    Open();
    // Without the hooks the page opens its real message boxes, which is what this test looks at.
    page->message = nullptr;
    page->ask = nullptr;
    // The next modal box's caption and text; Cancel or OK closes it.
    const auto boxOf = [&](const std::function<void()> &open, int button) {
        std::pair<std::wstring, std::wstring> seen;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *box = dynamic_cast<CMsgBoxDlg *>(QApplication::activeModalWidget())) {
                // Stopped before the click, so that a later tick cannot answer another box.
                poll.stop();
                // Read before the click closes the box.
                seen = {box->windowTitle().toStdWString(), box->ShownText()};
                QTest::mouseClick(box->Button(button), Qt::LeftButton);
            }
        });
        // Has to run before open(), which blocks.
        poll.start();
        open();
        return seen;
    };
    Select(1);
    const auto asked = boxOf([&] { page->OnDelete(); }, CMsgBoxDlg::kCancel);
    EXPECT_EQ(asked.first, wallmgr::Text(L"IDS_CONFIRM"));
    // The literal pins the wording itself; the comparison with Text alone would also pass if both
    // were empty.
    EXPECT_EQ(asked.first, L"Confirm");
    EXPECT_EQ(asked.second, wallmgr::Text(L"IDS_STR_ASK_SEAT_DELETE"));
    // Cancel should start no request; waiting first makes sure a wrongly started one would be
    // counted.
    Settle();
    EXPECT_EQ(fake->deletes, 0) << "Cancel deletes nothing";

    // Save on a sheet without seats.
    fake->seats.clear();
    Open();
    // Open has just set the recording hook on the new page again, so it is taken off once more.
    page->message = nullptr;
    const auto told = boxOf([&] { page->OnSave(); }, CMsgBoxDlg::kOk);
    EXPECT_EQ(told.first, L"Information");
    EXPECT_EQ(told.second, wallmgr::Text(L"IDS_STR_SELECT_SEAT"));
}
