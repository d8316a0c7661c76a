// The skinned report list, its header and the in-place cell editors.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QDateTime>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolTip>
#include <QApplication>
#include <QHelpEvent>

#include <gtest/gtest.h>

namespace {

// Runs a report list inside an owner window that records the messages sent to it, and drives it
// with synthetic clicks, keys, scrolling and paints. A test usually hangs an editor on a column,
// clicks a cell once to select its row and again to open the editor, then ends the edit and reads
// back cell text, editor state and recorded messages. The order of clicks matters, because a click
// on a row without the focus opens nothing. The other tests check sizes, colours, sorting,
// tooltips and value formatting on the same 40 rows.
class ListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        owner.resize(520, 360);
        list = new CSUIListCtrl(&owner);
        // The tests expect this id as wParam of the edit messages, which is how the owner tells
        // which list is speaking.
        ui::SetCtrlId(list, 77);
        list->setGeometry(0, 0, 500, 340);
        list->InsertColumn(0, L"No.", ui::LVCFMT_LEFT, 80);
        list->InsertColumn(1, L"Name", ui::LVCFMT_LEFT, 160);
        list->InsertColumn(2, L"Model", ui::LVCFMT_CENTER, 160);
        // Row i holds i, "name i" and "ORV". Later tests lean on this: the slider opens at 7 on
        // row 7, and row 3 is recognised by "name 3" after it moves up.
        for (int i = 0; i < 40; ++i) {
            list->InsertItem(i, std::to_wstring(i).c_str());
            list->SetItemText(i, 1, (L"name " + std::to_wstring(i)).c_str());
            list->SetItemText(i, 2, L"ORV");
        }
        owner.show();
        owner.activateWindow();
        // The focus tests need an active window. A fatal failure here keeps the test body from
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    }

    // The result is in viewport coordinates and is worked out afresh at each call, so it follows
    // changes of column width, row height and scroll position.
    QPoint CellCenter(int row, int col)
    {
        QRect r;
        list->GetSubItemRect(row, col, ui::LVIR_BOUNDS, &r);
        return r.center();
    }
    // The event goes to the viewport, not to the list itself, because the viewport receives an
    // item view's mouse input and CellCenter uses its coordinates.
    void Click(int row, int col, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, CellCenter(row, col));
    }
    // The editor has no window yet; GetInplaceWnd stays null until a click opens a cell of this
    // column.
    CSUIInplaceItem *EditColumn(int col)
    {
        auto *editor = new CSUIInplaceItem();
        list->SetColInplaceEdit(col, editor);
        return editor;
    }

    // Members are initialised in the order they are declared, so this must stay above owner. SetUp
    // would be too late to create the application, since owner is already constructed by then.
    bool appReady = (uitest::App(), true); // before the first widget member
    uitest::MessageOwner owner;
    CSUIListCtrl *list = nullptr;
};

} // namespace

TEST_F(ListCtrlTest, HeaderIsThirtyTwoHighWithCaptionsCutAt255)
{
    // A 40 pixel font would normally ask for a taller header, so the height of 32 is shown not to
    // depend on the font.
    QFont big = list->header()->font();
    big.setPixelSize(40);
    list->header()->setFont(big);
    list->InsertColumn(3, std::wstring(300, L'x').c_str(), ui::LVCFMT_LEFT, 50);
    list->updateGeometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->header()->height() == 32; }, 2000)) << list->header()->height();
    EXPECT_EQ(list->GetHeaderCtrl().CaptionOf(3).size(), 255);
    EXPECT_EQ(list->GetHeaderCtrl().CaptionOf(1), QStringLiteral("Name"));
    // Rows start under the header.
    EXPECT_EQ(list->viewport()->geometry().top(), list->header()->geometry().bottom() + 1);
    // The header paints grey cells with a black pixel column between them.
    const QImage shot = list->header()->grab().toImage();
    // Column 0 is 80 wide and covers x 0 to 79: x 40 lies inside the cell and x 79 is its last
    // pixel column, the separator.
    EXPECT_EQ(QColor(shot.pixel(40, 5)), QColor(0x50, 0x50, 0x50));
    EXPECT_EQ(QColor(shot.pixel(79, 5)), QColor(Qt::black));
}

TEST_F(ListCtrlTest, RowsAreAtLeastTwentyEightHigh)
{
    // 28 is the floor: 20 and 0 are raised to it, while 36 is taken as asked.
    struct Case {
        unsigned asked, got;
    } cases[] = {{20, 28}, {36, 36}, {0, 28}, {28, 28}};
    for (const Case &c : cases) {
        list->SetRowHeight(c.asked);
        EXPECT_EQ(list->GetRowHeight(), c.got);
        QRect r;
        ASSERT_TRUE(list->GetItemRect(1, &r));
        EXPECT_EQ(r.height(), static_cast<int>(c.got));
        // The top of row 1 equals one row height, so row 0 starts at 0 and no gap lies between the
        // rows.
        EXPECT_EQ(list->visualRect(list->model()->index(1, 0)).top(), static_cast<int>(c.got)) << c.asked;
    }
}

TEST_F(ListCtrlTest, WidthSharesSplitTheRestAndLeaveTheRemainder)
{
    // Column 0 keeps 100 of the 500, leaving 400. Shares 1 and 3 give 100 and 300. Shares 1 and 2
    // give 133 and 266, both rounded down, and the one pixel left over goes to neither column.
    struct Case {
        int share1, share2, width1, width2;
    } cases[] = {{1, 3, 100, 300}, {1, 2, 133, 266}};
    for (const Case &c : cases) {
        list->SetColumnWidth(0, 100);
        list->SetColumnWidthScale(1, 10, c.share1);
        list->SetColumnWidthScale(2, 10, c.share2);
        // A viewport of 500: a rest of 400 for the shared columns.
        list->resize(list->width() - list->viewport()->width() + 500, list->height());
        // Lets pending events run before the widths are read.
        QTest::qWait(0);
        ASSERT_EQ(list->viewport()->width(), 500);
        EXPECT_EQ(list->GetColumnWidth(0), 100);
        EXPECT_EQ(list->GetColumnWidth(1), c.width1);
        EXPECT_EQ(list->GetColumnWidth(2), c.width2);
        // Qt sends no resize event for an unchanged size, so without this step the next case's
        // resize to a 500 viewport would change nothing.
        list->resize(list->width() + 7, list->height()); // a new resize, a new split
    }
}

TEST_F(ListCtrlTest, AClickOnAnUnfocusedRowOnlySelectsTheNextOpensTheEditor)
{
    CSUIInplaceItem *editor = EditColumn(1);
    Click(3, 1);
    EXPECT_EQ(list->GetItemState(3, ui::LVIS_SELECTED | ui::LVIS_FOCUSED), ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    EXPECT_EQ(list->CurrentEditor(), nullptr);
    EXPECT_EQ(editor->GetInplaceWnd(), nullptr);
    // Read just before the opening click: opening adds one to the counter, and the new number
    // becomes the control id of the editor's window.
    const int idBefore = CSUIListCtrl::EditorIdCounter();
    Click(3, 1);
    ASSERT_NE(editor->GetInplaceWnd(), nullptr);
    EXPECT_TRUE(editor->IsShouldShow());
    EXPECT_EQ(list->CurrentEditor(), editor);
    EXPECT_EQ(CSUIListCtrl::EditorIdCounter(), idBefore + 1);
    EXPECT_EQ(ui::GetCtrlId(editor->GetInplaceWnd()), idBefore + 1);
    auto *edit = qobject_cast<QLineEdit *>(editor->GetInplaceWnd());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("name 3"));
    QRect cell;
    list->GetSubItemRect(3, 1, ui::LVIR_BOUNDS, &cell);
    EXPECT_EQ(edit->geometry(), cell);
    // The parent heard: may I (0x83FB), started (0x83FC), with the list's id and the editor.
    ASSERT_EQ(owner.Count(ui::WM_SUILIST_BEGINEDIT), 1);
    // Both counts cover the two clicks together, so the first, selecting click sent neither
    // message.
    ASSERT_EQ(owner.Count(ui::WM_SUILIST_EDITSTARTED), 1);
    EXPECT_EQ(owner.messages.back().wParam, 77u);
    EXPECT_EQ(owner.messages.back().lParam, reinterpret_cast<std::intptr_t>(editor));
    // A column without an editor opens nothing.
    Click(3, 0);
    EXPECT_EQ(list->CurrentEditor(), nullptr);
    EXPECT_FALSE(editor->IsShouldShow());
}

TEST_F(ListCtrlTest, NoEditorOpensForCtrlShiftClosedRowsVetoOrReadOnly)
{
    // Each case pairs a preparation with the modifiers held during the clicks; a case that needs
    // just one of them leaves the other empty.
    struct Case {
        const char *name;
        std::function<void(CSUIListCtrl &, uitest::MessageOwner &)> setUp;
        Qt::KeyboardModifiers mods;
    } cases[] = {
        {"ctrl", [](CSUIListCtrl &, uitest::MessageOwner &) {}, Qt::ControlModifier},
        {"shift", [](CSUIListCtrl &, uitest::MessageOwner &) {}, Qt::ShiftModifier},
        {"closed row", [](CSUIListCtrl &l, uitest::MessageOwner &) { l.EnableEditRow(5, 0); }, {}},
        {"veto", [](CSUIListCtrl &, uitest::MessageOwner &o) {
             // Answering 1 to the begin-edit question refuses the edit; other messages get 0.
             o.reply = [](const uitest::MessageOwner::Message &m) { return m.message == ui::WM_SUILIST_BEGINEDIT ? 1 : 0; };
         }, {}},
        {"read-only", [](CSUIListCtrl &l, uitest::MessageOwner &) { l.SetReadOnly(true); }, {}},
    };
    CSUIInplaceItem *editor = EditColumn(1);
    for (const Case &c : cases) {
        // The state left by the previous case is cleared before setUp runs, because setUp may
        // itself install a reply or set read-only.
        owner.reply = nullptr;
        owner.messages.clear();
        list->EndEditItem(false, true);
        list->SetReadOnly(false);
        c.setUp(*list, owner);
        // The row gets the focus beforehand, so a closed editor can't be explained by the rule
        // that a first click just selects.
        list->SetItemState(5, ui::LVIS_FOCUSED | ui::LVIS_SELECTED, ui::LVIS_FOCUSED | ui::LVIS_SELECTED);
        Click(5, 1, c.mods);
        list->SetItemState(5, ui::LVIS_FOCUSED, ui::LVIS_FOCUSED);
        Click(5, 1, c.mods);
        EXPECT_FALSE(editor->IsShouldShow()) << c.name;
        // The started message is counted rather than the question, since the veto case does
        // receive the question.
        EXPECT_EQ(owner.Count(ui::WM_SUILIST_EDITSTARTED), 0) << c.name;
        list->EnableEditRow(5, 1);
    }
    // The closed row is reported as closed and opens again.
    list->EnableEditRow(5, 0);
    // Nonzero means the row is closed to editing and 0 means it is open.
    EXPECT_NE(list->IsEnableEditRow(5), 0);
    list->EnableEditRow(5, 1);
    EXPECT_EQ(list->IsEnableEditRow(5), 0);
    owner.reply = nullptr;
    list->SetReadOnly(false);
    // One click is enough here, because row 5 still has the focus from the loop.
    Click(5, 1);
    EXPECT_TRUE(editor->IsShouldShow());
}

TEST_F(ListCtrlTest, AChangedTextIsWrittenAndAnnouncedOnceAnUnchangedOneNot)
{
    CSUIInplaceItem *editor = EditColumn(1);
    Click(2, 1);
    Click(2, 1);
    auto *edit = qobject_cast<QLineEdit *>(editor->GetInplaceWnd());
    ASSERT_NE(edit, nullptr);
    // The commit below comes from the editor losing the focus, so it must have it first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("renamed"));
    Click(6, 1); // another row: the list takes the focus back and commits
    EXPECT_EQ(list->GetItemText(2, 1), L"renamed");
    EXPECT_EQ(owner.Count(ui::WM_SUILIST_CELLCHANGED), 1);
    EXPECT_EQ(owner.messages.back().lParam, reinterpret_cast<std::intptr_t>(editor));
    EXPECT_FALSE(editor->IsShouldShow());
    EXPECT_FALSE(edit->isVisible());
    // Unchanged: nothing written, nothing sent.
    Click(6, 1);
    ASSERT_TRUE(editor->IsShouldShow());
    // Row 6 needed a second click, as the committing click merely selected it. The column's editor
    // keeps one window and moves it from cell to cell.
    EXPECT_EQ(editor->GetInplaceWnd(), edit); // the window is reused
    Click(8, 1);
    EXPECT_EQ(owner.Count(ui::WM_SUILIST_CELLCHANGED), 1);
    EXPECT_EQ(list->GetItemText(6, 1), L"name 6");
    // EndEditItem commits the same way.
    Click(8, 1);
    edit->setText(QStringLiteral("eight"));
    list->EndEditItem(true, true);
    EXPECT_EQ(list->GetItemText(8, 1), L"eight");
    EXPECT_EQ(owner.Count(ui::WM_SUILIST_CELLCHANGED), 2);
}

TEST_F(ListCtrlTest, AnEditedCellUnderTheHeaderCollapsesItsEditor)
{
    CSUIInplaceItem *editor = EditColumn(1);
    Click(2, 1);
    Click(2, 1);
    QWidget *w = editor->GetInplaceWnd();
    ASSERT_NE(w, nullptr);
    EXPECT_GT(w->width(), 0);
    list->verticalScrollBar()->setValue(5);
    (void)list->viewport()->grab();
    // The edit stays open while its row is scrolled away: the window shrinks to width 0 and gets
    // the column width back on return. The viewport is grabbed before each reading so that a paint
    // has taken place.
    EXPECT_EQ(w->width(), 0);
    list->verticalScrollBar()->setValue(0);
    (void)list->viewport()->grab();
    EXPECT_EQ(w->width(), list->GetColumnWidth(1));
    EXPECT_TRUE(w->isVisible());
}

TEST_F(ListCtrlTest, DeleteAllColumnLeavesNone)
{
    EXPECT_EQ(list->GetColumnCounts(), 3);
    list->DeleteAllColumn();
    EXPECT_EQ(list->GetColumnCounts(), 0);
    EXPECT_EQ(list->GetHeaderItemCount(), 0);
}

TEST_F(ListCtrlTest, SortingComparesNumbersInColumnZeroAndTextWithoutCaseKeepingEqualRows)
{
    list->DeleteAllItems();
    const wchar_t *rows[][2] = {{L"10", L"b"}, {L"2", L"A"}, {L"2", L"a"}, {L"1", L"C"}};
    for (int i = 0; i < 4; ++i) {
        list->InsertItem(i, rows[i][0]);
        list->SetItemText(i, 1, rows[i][1]);
        // The original row number travels with the row, so the order after sorting can be read
        // even for rows that compare equal.
        list->SetItemData(i, static_cast<std::uintptr_t>(i));
    }
    EXPECT_EQ(list->OnCompareItems(1, 2, 0), 0);
    EXPECT_EQ(list->OnCompareItems(1, 2, 1), 0);
    EXPECT_EQ(list->OnCompareItems(0, 3, 0), 1);
    EXPECT_EQ(list->OnCompareItems(3, 0, 0), -1);
    list->SortByColumn(0);
    std::vector<std::uintptr_t> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(list->GetItemData(i));
    // By number the column reads 1, 2, 2, 10; compared as text, "10" would come before "2". Rows 1
    // and 2 tie and keep their order.
    EXPECT_EQ(order, (std::vector<std::uintptr_t>{3, 1, 2, 0}));
    list->SortByColumn(1);
    order.clear();
    for (int i = 0; i < 4; ++i)
        order.push_back(list->GetItemData(i));
    // This sort starts from the order 3, 1, 2, 0, that is C, A, a, b. Without case, A and a tie
    // and stay as they were, giving A, a, b, C.
    EXPECT_EQ(order, (std::vector<std::uintptr_t>{1, 2, 0, 3}));
}

TEST_F(ListCtrlTest, PaintDrawsTheGridRowsAndSelection)
{
    list->SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    const QImage page = list->viewport()->grab().toImage();
    // Row pitch 28: horizontal lines at 1 + 28 k, a vertical line at the
    // right of column 0 (x = 80 - 1).
    EXPECT_EQ(QColor(page.pixel(40, 1)), QColor(Qt::black));
    EXPECT_EQ(QColor(page.pixel(40, 29)), QColor(Qt::black));
    EXPECT_EQ(QColor(page.pixel(79, 14)), QColor(Qt::black));
    EXPECT_EQ(QColor(page.pixel(60, 14)), QColor(50, 50, 50));
    EXPECT_EQ(QColor(page.pixel(60, 28 + 3)), QColor(65, 65, 65)); // selected row, from 2 under its top
}

// ---- The editors themselves -------------------------------------------------------------

// A text wider than its cell is cut at its end and its tooltip holds the
// whole text; a text that fits has no tooltip. A column can be made as wide
// as its widest text, and then nothing is cut.
TEST_F(ListCtrlTest, ACutCellsTooltipHoldsItsWholeTextAndAFittingOneHasNone)
{
    const QString whole = QStringLiteral("Not stored: another item of the same change was refused, so none was kept");
    list->SetItemText(3, 2, whole.toStdWString().c_str());
    EXPECT_TRUE(list->IsCellTextCut(3, 2));
    EXPECT_FALSE(list->IsCellTextCut(4, 2));
    EXPECT_FALSE(list->IsCellTextCut(3, 1));
    // Sends the help event straight to the viewport, so no hovering is needed. An earlier tip must
    // be gone first, or it would be taken for this cell's; if it stays, the marker text makes the
    // comparison fail.
    auto tipAt = [&](int row, int col) -> QString {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
            return QStringLiteral("<a tooltip stays>");
        const QPoint at = CellCenter(row, col);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(3, 2), whole);
    EXPECT_EQ(tipAt(4, 2), QString());
    EXPECT_EQ(tipAt(3, 1), QString());
    list->SetColumnWidth(2, list->ColumnTextWidth(2));
    EXPECT_FALSE(list->IsCellTextCut(3, 2));
    EXPECT_EQ(tipAt(3, 2), QString());
    QToolTip::hideText();
}

TEST_F(ListCtrlTest, ComboEditorSelectsTheCellTextOrNothing)
{
    auto *combo = new CSUIInplaceCombo();
    for (const wchar_t *o : {L"ORV", L"HDX"})
        combo->AddOption(o);
    // A duplicate option is refused by default; passing false as second argument lets it in. The
    // list is then emptied so that ORV is index 0 and HDX index 1.
    EXPECT_FALSE(combo->AddOption(L"ORV"));
    EXPECT_TRUE(combo->AddOption(L"ORV", false));
    combo->RemoveAllOptions();
    combo->AddOption(L"ORV");
    combo->AddOption(L"HDX");
    list->SetColInplaceEdit(2, combo);
    Click(1, 2);
    Click(1, 2);
    auto *box = qobject_cast<CSUIComboBox *>(combo->GetInplaceWnd());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), QStringLiteral("ORV"));
    EXPECT_EQ(box->ListBox()->ItemHeight(), 22);
    EXPECT_EQ(combo->GetCtrlTypeName(), L"CSUIComboBox");
    list->SetItemText(4, 2, L"unknown");
    Click(4, 2);
    Click(4, 2);
    // A cell text that matches no option leaves the combo without a selection instead of falling
    // back to the first entry.
    EXPECT_EQ(box->currentIndex(), -1);
    // Choosing an entry writes it on commit.
    box->setCurrentIndex(1);
    list->EndEditItem(true, true);
    EXPECT_EQ(list->GetItemText(4, 2), L"HDX");
    EXPECT_EQ(box->currentIndex(), -1); // the closed combo keeps no selection
}

TEST_F(ListCtrlTest, SliderEditorTakesTheRangeAndGivesItsPosition)
{
    auto *slider = new CInplaceSlider();
    slider->SetRange(0, 50);
    list->SetColInplaceEdit(0, slider);
    Click(7, 0);
    Click(7, 0);
    auto *s = qobject_cast<QSlider *>(slider->GetInplaceWnd());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->maximum(), 50);
    // The starting position is parsed from the cell text, here "7", and on commit the position is
    // written back as text.
    EXPECT_EQ(s->value(), 7);
    QRect cell;
    list->GetSubItemRect(7, 0, ui::LVIR_BOUNDS, &cell);
    EXPECT_EQ(s->geometry().left(), cell.left() + 20);
    s->setValue(42);
    list->EndEditItem(true, true);
    EXPECT_EQ(list->GetItemText(7, 0), L"42");
}

TEST_F(ListCtrlTest, FormatPropertyFollowsTheValueType)
{
    list->SetBoolTexts(L"Yes", L"No");
    CSUIInplaceItem item(list);
    // A uchar is shown as a character, with 0 giving an empty text, while short and ushort are
    // shown as numbers. 4000000000 exceeds a signed 32-bit int, so it must be formatted as
    // unsigned. Floating values get six decimals.
    struct Case {
        QVariant value;
        std::wstring text;
    } cases[] = {
        {QVariant(true), L"Yes"},
        {QVariant(false), L"No"},
        {QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4))), L"*** error ***"},
        {QVariant::fromValue<short>(-3), L"-3"},
        {QVariant(42), L"42"},
        {QVariant(1.5f), L"1.500000"},
        {QVariant(2.25), L"2.250000"},
        {QVariant(QStringLiteral("text")), L"text"},
        {QVariant::fromValue<uchar>('A'), L"A"},
        {QVariant::fromValue<uchar>(0), L""},
        {QVariant::fromValue<ushort>(65535), L"65535"},
        {QVariant(4000000000u), L"4000000000"},
    };
    for (const Case &c : cases) {
        item.SetValue(c.value);
        EXPECT_EQ(item.FormatProperty(), c.text) << c.value.typeName();
    }
}

TEST_F(ListCtrlTest, DeletingTheEditedRowEndsTheEditWithoutWritingElsewhere)
{
    CSUIInplaceItem *editor = EditColumn(1);
    Click(2, 1);
    Click(2, 1);
    auto *edit = qobject_cast<QLineEdit *>(editor->GetInplaceWnd());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("typed"));
    // Row 3 moves up to index 2 while the editor still holds "typed" for that index, so the
    // deletion has to drop the edit.
    list->DeleteItem(2);
    EXPECT_FALSE(editor->IsShouldShow());
    EXPECT_EQ(list->CurrentEditor(), nullptr);
    // Asking for a commit now must do nothing; a remembered position of row 2 would put "typed"
    // over "name 3".
    list->EndEditItem(true, true);
    EXPECT_EQ(owner.Count(ui::WM_SUILIST_CELLCHANGED), 0);
    EXPECT_EQ(list->GetItemText(2, 1), L"name 3"); // the row that moved up keeps its text
}
