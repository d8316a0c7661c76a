// The skinned property grid and its rows.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QMouseEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

class PropertyGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid = new CMFCPropertyGridCtrlEx(&host);
        host.resize(500, 400);
        grid->setGeometry(0, 0, 400, 300);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    // Rows "row 0" .. "row n-1" with integer values.
    std::vector<CMFCPropertyGridProperty *> AddRows(int n)
    {
        std::vector<CMFCPropertyGridProperty *> rows;
        for (int i = 0; i < n; ++i) {
            auto *p = new CMFCPropertyGridPropertyEx(L"row " + std::to_wstring(i), QVariant(i), L"about " + std::to_wstring(i));
            grid->AddProperty(p);
            rows.push_back(p);
        }
        return rows;
    }
    // Makes the list part exactly listHeight high.
    void ListHeight(int listHeight)
    {
        grid->resize(grid->width(), grid->height() - grid->GetListRect().height() + listHeight);
        grid->AdjustLayout();
        ASSERT_EQ(grid->GetListRect().height(), listHeight);
    }
    QPoint NameCell(CMFCPropertyGridProperty *p) { return QPoint(40, p->GetRect().center().y()); }
    QPoint ValueCell(CMFCPropertyGridProperty *p)
    {
        return QPoint(grid->GetLeftColumnWidth() + 40, p->GetRect().center().y());
    }
    void Press(QPoint at) { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at); }
    void Key(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(grid, Qt::Key(key), mods); }

    bool appReady = (uitest::App(), true); // before the first widget member
    QWidget host;
    CMFCPropertyGridCtrlEx *grid = nullptr;
};

std::vector<std::wstring> Names(const CMFCPropertyGridCtrl &g)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < g.GetPropertyCount(); ++i)
        out.push_back(g.GetProperty(i)->GetName());
    return out;
}

} // namespace

TEST_F(PropertyGridTest, MovingTheFirstUpOrTheLastDownChangesAndRedrawsNothing)
{
    auto rows = AddRows(3);
    const int before = grid->RedrawCount();
    grid->MoveUp(rows[0]);
    grid->MoveDown(rows[2]);
    EXPECT_EQ(grid->RedrawCount(), before);
    EXPECT_EQ(Names(*grid), (std::vector<std::wstring>{L"row 0", L"row 1", L"row 2"}));
    grid->MoveUp(rows[1]);
    EXPECT_EQ(Names(*grid), (std::vector<std::wstring>{L"row 1", L"row 0", L"row 2"}));
    EXPECT_GT(grid->RedrawCount(), before);
    grid->MoveDown(rows[1]);
    EXPECT_EQ(Names(*grid), (std::vector<std::wstring>{L"row 0", L"row 1", L"row 2"}));
    // A row that is not top-level changes nothing.
    auto *group = new CMFCPropertyGridPropertyEx(L"group");
    auto *child = new CMFCPropertyGridPropertyEx(L"child", QVariant(1));
    group->AddSubItem(child);
    grid->AddProperty(group);
    grid->MoveUp(child);
    EXPECT_EQ(Names(*grid).size(), 4u);
    // InsertProperty puts a row after another, or last.
    auto *inserted = new CMFCPropertyGridPropertyEx(L"inserted", QVariant(0));
    grid->InsertProperty(rows[0], inserted);
    EXPECT_EQ(Names(*grid)[1], L"inserted");
}

TEST_F(PropertyGridTest, TenRowsInAHundredFiftyPixelListPageFourAndEndAtSeven)
{
    AddRows(10);
    ListHeight(150);
    EXPECT_EQ(grid->ScrollPage(), 4);
    EXPECT_EQ(grid->ScrollTotal(), 10);
    grid->VScrollEnd();
    EXPECT_EQ(grid->ScrollOffset(), 7);
    EXPECT_EQ(grid->GetScrollBarCtrl()->GetScrollPos(), 7);
    EXPECT_TRUE(grid->ArrowsEnabled());
    EXPECT_GT(grid->GetScrollBarCtrl()->width(), 0);
    // The first shown row is row 7.
    EXPECT_EQ(grid->HitTest(QPoint(40, grid->GetListRect().top() + 5))->GetName(), L"row 7");
}

TEST_F(PropertyGridTest, RowsThatFitShowNoBarAndDisableItsArrows)
{
    AddRows(3);
    grid->AdjustLayout();
    EXPECT_EQ(grid->ScrollTotal(), 0);
    EXPECT_EQ(grid->GetScrollBarCtrl()->geometry(), QRect(0, 0, 0, 0));
    EXPECT_FALSE(grid->ArrowsEnabled());
    grid->VScrollEnd();
    EXPECT_EQ(grid->ScrollOffset(), 0);
}

TEST_F(PropertyGridTest, TheWheelScrollsWholeNotchesOnly)
{
    AddRows(30);
    ListHeight(150);
    grid->OnVScroll(4, 5);
    ASSERT_EQ(grid->ScrollOffset(), 5);
    struct Case {
        int delta, offset;
    } cases[] = {{240, 3}, {-100, 3}, {-120, 4}, {100, 4}};
    for (const Case &c : cases) {
        QWheelEvent wheel(QPointF(50, 50), grid->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
        EXPECT_EQ(grid->ScrollOffset(), c.offset) << c.delta;
    }
}

TEST_F(PropertyGridTest, TheNameComboFollowsNameClicksAndKeepsTheNameWithoutASelection)
{
    auto rows = AddRows(4);
    auto *combo = qobject_cast<CSUIComboBox *>(grid->CreateLeftCombo(nullptr, 77));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(grid->CreateLeftCombo(nullptr, 78), combo); // made once
    combo->addItem(QStringLiteral("alpha"));
    combo->addItem(QStringLiteral("row 2 renamed"));
    Press(NameCell(rows[2]));
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(grid->GetCurEditLine(), rows[2]);
    EXPECT_EQ(combo->geometry().top(), rows[2]->GetRect().top());
    EXPECT_EQ(combo->width(), grid->GetLeftColumnWidth());
    EXPECT_EQ(combo->currentText(), QStringLiteral("row 2 renamed")); // the entry that begins with the name
    Press(NameCell(rows[1]));
    EXPECT_EQ(grid->GetCurEditLine(), rows[1]);
    EXPECT_EQ(combo->geometry().top(), rows[1]->GetRect().top());
    Press(ValueCell(rows[1]));
    EXPECT_FALSE(combo->isVisible());
    // Close-up without a selection: the name stays.
    combo->setCurrentIndex(-1);
    grid->onLeftComboCloseUp();
    EXPECT_EQ(rows[1]->GetName(), L"row 1");
    combo->setCurrentIndex(0);
    grid->onLeftComboCloseUp();
    EXPECT_EQ(rows[1]->GetName(), L"alpha");
    EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(PropertyGridTest, DeletingTheRowUnderTheNameComboForgetsIt)
{
    auto rows = AddRows(3);
    auto *combo = qobject_cast<CSUIComboBox *>(grid->CreateLeftCombo(nullptr, 77));
    combo->addItem(QStringLiteral("alpha"));
    grid->ShowComboAtLeft(rows[1], combo);
    ASSERT_EQ(grid->GetCurEditLine(), rows[1]);
    CMFCPropertyGridProperty *gone = rows[1];
    grid->DeleteProperty(gone);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(grid->GetCurEditLine(), nullptr);
    combo->setCurrentIndex(0);
    grid->onLeftComboCloseUp(); // touches no freed row
    EXPECT_EQ(Names(*grid), (std::vector<std::wstring>{L"row 0", L"row 2"}));
    // The same for a row inside a group that goes.
    auto *group = new CMFCPropertyGridPropertyEx(L"group");
    auto *child = new CMFCPropertyGridPropertyEx(L"child", QVariant(1));
    group->AddSubItem(child);
    grid->AddProperty(group);
    grid->ShowComboAtLeft(child, combo);
    CMFCPropertyGridProperty *g = group;
    grid->DeleteProperty(g);
    EXPECT_EQ(grid->GetCurEditLine(), nullptr);
}

TEST_F(PropertyGridTest, TheDescriptionAreaShowsNameAndTextInsideItsFrame)
{
    auto rows = AddRows(3);
    grid->EnableDescriptionArea(true);
    ASSERT_GT(grid->GetDescriptionHeight(), 0);
    EXPECT_EQ(grid->GetDescriptionHeight(), 28 * 3 + 14);
    // Laid out while small, the grid keeps its description height for later sizes.
    grid->resize(200, 120);
    grid->AdjustLayout();
    EXPECT_LT(grid->GetShownDescriptionHeight(), 28 * 3 + 14);
    grid->resize(400, 300);
    grid->AdjustLayout();
    EXPECT_EQ(grid->GetShownDescriptionHeight(), 28 * 3 + 14);
    grid->SetCurSel(rows[1]);
    const QImage shot = grid->viewport()->grab().toImage();
    const int top = grid->GetListRect().bottom() + 1 + 3;
    EXPECT_EQ(QColor(shot.pixel(50, top)), ui::SkinColor(L"clr_border_2"));
    // Ink of the name 3 pixels inside the frame, none before it.
    const QColor back = ui::SkinColor(L"clr_bk_body");
    int ink = 0;
    for (int y = top + 4; y < top + 20; ++y)
        for (int x = 4; x < 60; ++x)
            ink += QColor(shot.pixel(x, y)) != back ? 1 : 0;
    EXPECT_GT(ink, 10);
    for (int y = top + 1; y < top + 3; ++y)
        EXPECT_EQ(QColor(shot.pixel(20, y)), back);
}

TEST_F(PropertyGridTest, KeysMoveTheSelectionScrollAndFoldGroups)
{
    auto rows = AddRows(12);
    auto *group = new CMFCPropertyGridPropertyEx(L"group");
    for (int i = 0; i < 3; ++i)
        group->AddSubItem(new CMFCPropertyGridPropertyEx(L"sub " + std::to_wstring(i), QVariant(i)));
    grid->AddProperty(group);
    ListHeight(150);
    grid->setFocus();
    struct Case {
        const char *name;
        std::function<void()> before;
        int key;
        Qt::KeyboardModifiers mods;
        std::function<void()> check;
    } cases[] = {
        {"PageDown without a selection selects the first row", [&] { grid->SetCurSel(nullptr); grid->OnVScroll(4, 3); },
         Qt::Key_PageDown, {}, [&] { EXPECT_EQ(grid->GetCurSel(), rows[0]); EXPECT_EQ(grid->ScrollOffset(), 0); }},
        {"Down without a selection", [&] { grid->SetCurSel(nullptr); }, Qt::Key_Down, {},
         [&] { EXPECT_EQ(grid->GetCurSel(), rows[0]); }},
        {"Down", [&] { grid->SetCurSel(rows[0]); }, Qt::Key_Down, {}, [&] { EXPECT_EQ(grid->GetCurSel(), rows[1]); }},
        {"End", [] {}, Qt::Key_End, {},
         [&] { EXPECT_EQ(grid->GetCurSel(), group->GetSubItem(2)); EXPECT_EQ(grid->ScrollOffset(), grid->ScrollTotal() - grid->ScrollPage() + 1); }},
        {"Home", [] {}, Qt::Key_Home, {}, [&] { EXPECT_EQ(grid->GetCurSel(), rows[0]); EXPECT_EQ(grid->ScrollOffset(), 0); }},
        {"PageDown", [&] { grid->SetCurSel(rows[0]); }, Qt::Key_PageDown, {},
         [&] { EXPECT_EQ(grid->GetCurSel(), rows[4]); EXPECT_EQ(grid->ScrollOffset(), 4); }},
        {"PageUp", [] {}, Qt::Key_PageUp, {}, [&] { EXPECT_EQ(grid->GetCurSel(), rows[0]); EXPECT_EQ(grid->ScrollOffset(), 0); }},
        {"Left on an expanded group collapses it", [&] { grid->SetCurSel(group); }, Qt::Key_Left, {},
         [&] { EXPECT_FALSE(group->IsExpanded()); EXPECT_EQ(grid->GetCurSel(), group); }},
        {"Right on a collapsed group expands it", [] {}, Qt::Key_Right, {}, [&] { EXPECT_TRUE(group->IsExpanded()); }},
        {"Right on an expanded group moves down", [] {}, Qt::Key_Right, {},
         [&] { EXPECT_EQ(grid->GetCurSel(), group->GetSubItem(0)); }},
        {"numeric minus collapses", [&] { grid->SetCurSel(group); }, Qt::Key_Minus, Qt::KeypadModifier,
         [&] { EXPECT_FALSE(group->IsExpanded()); }},
        {"numeric plus expands", [] {}, Qt::Key_Plus, Qt::KeypadModifier, [&] { EXPECT_TRUE(group->IsExpanded()); }},
        {"Ctrl+Left narrows the names", [] {}, Qt::Key_Left, Qt::ControlModifier,
         [&] { EXPECT_EQ(grid->GetLeftColumnWidth(), 145); }},
        {"Ctrl+Right widens them", [] {}, Qt::Key_Right, Qt::ControlModifier,
         [&] { EXPECT_EQ(grid->GetLeftColumnWidth(), 150); }},
        {"F4 opens the editor", [&] { grid->SetCurSel(rows[2]); grid->EnsureVisible(rows[2]); }, Qt::Key_F4, {},
         [&] { EXPECT_TRUE(rows[2]->IsInPlaceEditing()); EXPECT_NE(rows[2]->GetInPlaceWnd(), nullptr); }},
    };
    for (const Case &c : cases) {
        c.before();
        grid->setFocus();
        Key(c.key, c.mods);
        SCOPED_TRACE(c.name);
        c.check();
        grid->EndEditItem(true);
    }
}

TEST_F(PropertyGridTest, EditingWritesTheValueAndMarksTheRow)
{
    auto rows = AddRows(2);
    int changed = 0;
    QObject::connect(grid, &CMFCPropertyGridCtrl::PropertyChanged, grid, [&](CMFCPropertyGridProperty *) { ++changed; });
    Press(ValueCell(rows[1]));
    auto *edit = qobject_cast<CSUIEdit *>(rows[1]->GetInPlaceWnd());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
    edit->setText(QStringLiteral("42"));
    EXPECT_TRUE(grid->EndEditItem(true));
    EXPECT_EQ(rows[1]->GetValue(), QVariant(42));
    EXPECT_TRUE(rows[1]->IsModified());
    EXPECT_EQ(changed, 1);
    rows[1]->ResetOriginalValue();
    EXPECT_FALSE(rows[1]->IsValueChanged());
    EXPECT_EQ(rows[1]->GetValue(), QVariant(1));
}

// ---- Rows --------------------------------------------------------------------------------

TEST_F(PropertyGridTest, ASkinnedRowInAPlainGridDrawsNothingAndIsNotEdited)
{
    CMFCPropertyGridCtrl plain(&host);
    plain.setGeometry(0, 0, 300, 200);
    plain.m_clrBackground = QColor(10, 20, 30);
    plain.show();
    auto *row = new CMFCPropertyGridPropertyEx(L"WWWWWWWW", QVariant(QStringLiteral("WWWWWWWW")), L"d");
    plain.AddProperty(row);
    plain.SetCurSel(row);
    const QImage shot = plain.viewport()->grab().toImage();
    const QRect r = row->GetRect();
    for (int x = r.left() + 2; x < r.right() - 2; x += 3)
        EXPECT_EQ(QColor(shot.pixel(x, r.center().y())), QColor(10, 20, 30)) << x;
    EXPECT_FALSE(row->OnEdit(nullptr));
    EXPECT_FALSE(plain.EditItem(row));
    // The plain row of the same grid draws its name.
    auto *plainRow = new CMFCPropertyGridProperty(L"WWWWWWWW", QVariant(1));
    plain.AddProperty(plainRow);
    const QImage again = plain.viewport()->grab().toImage();
    int ink = 0;
    for (int x = plainRow->GetRect().left(); x < 100; ++x)
        ink += QColor(again.pixel(x, plainRow->GetRect().center().y())) != QColor(10, 20, 30) ? 1 : 0;
    EXPECT_GT(ink, 3);
}

TEST_F(PropertyGridTest, TheColourRowShowsHexAndTakesTypedHex)
{
    auto *red = new CMFCPropertyGridColorPropertyEx(L"Colour", 0x0000FF);
    grid->AddProperty(red);
    EXPECT_EQ(red->FormatProperty(), L"ff0000");
    red->EnableAutomaticButton(L"Automatic", 0x00FF00);
    red->SetColor(CMFCPropertyGridColorPropertyEx::kAutomatic);
    EXPECT_EQ(red->FormatProperty(), L"Automatic");
    red->SetColor(0x0000FF);
    ASSERT_TRUE(grid->EditItem(red));
    auto *edit = qobject_cast<QLineEdit *>(red->GetInPlaceWnd());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("ff0000"));
    edit->setText(QStringLiteral("0a0b"));
    ASSERT_TRUE(grid->EndEditItem(true));
    EXPECT_EQ(red->GetColor(), 0x000B0Au); // red 0x0a, green 0x0b, blue 0
    EXPECT_TRUE(red->IsValueChanged());
    // The swatch beside the text.
    const QImage shot = grid->viewport()->grab().toImage();
    const QRect r = red->GetRect();
    const int x = grid->GetLeftColumnWidth() + 1 + r.height() / 2;
    EXPECT_EQ(QColor(shot.pixel(x, r.center().y())), QColor(0x0a, 0x0b, 0));
    // The grid's colour hook sets the selected colour row.
    grid->SetCurSel(red);
    grid->UpdateColor(0x00FF00);
    EXPECT_EQ(red->FormatProperty(), L"00ff00");
}

TEST_F(PropertyGridTest, DropListOptionsAppearSorted)
{
    auto *row = new CMFCPropertyGridPropertyEx(L"Choice", QVariant(QStringLiteral("b")));
    for (const wchar_t *o : {L"b", L"a", L"c"})
        row->AddOption(o);
    grid->AddProperty(row);
    ASSERT_TRUE(grid->EditItem(row));
    QComboBox *combo = row->GetComboWnd();
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("a"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("b"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("c"));
    EXPECT_EQ(row->GetButtonRect().right(), row->GetRect().right());
    EXPECT_EQ(row->GetButtonRect().width(), row->GetRect().height() - 3);
}

TEST_F(PropertyGridTest, AFontOfSixteenPixelsAtNinetySixDotsShowsTwelvePoints)
{
    CMFCPropertyGridFontPropertyEx::OverrideLogicalDpi(96);
    QFont f(QStringLiteral("F"));
    auto *row = new CMFCPropertyGridFontPropertyEx(L"Font", f, -16);
    grid->AddProperty(row);
    EXPECT_EQ(row->FormatProperty(), L"F(12)");
    CMFCPropertyGridFontPropertyEx::OverrideLogicalDpi(0);
}

TEST_F(PropertyGridTest, AFontRowKeepsTheColourItWasGivenAndNoneByDefault)
{
    const QFont f(QStringLiteral("F"));
    auto *plain = new CMFCPropertyGridFontPropertyEx(L"Plain", f, -16);
    auto *red = new CMFCPropertyGridFontPropertyEx(L"Red", f, -16, L"", 0, 0x0000FFu);
    auto *black = new CMFCPropertyGridFontPropertyEx(L"Black", f, -16, L"", 0, 0u);
    grid->AddProperty(plain);
    grid->AddProperty(red);
    grid->AddProperty(black);
    EXPECT_EQ(plain->GetColor(), CMFCPropertyGridFontPropertyEx::kNoColor);
    EXPECT_EQ(red->GetColor(), 0x0000FFu);
    EXPECT_EQ(black->GetColor(), 0u); // black is a colour, not "none"
    red->ResetOriginalValue();
    EXPECT_EQ(red->GetColor(), 0x0000FFu);
    EXPECT_FALSE(red->IsValueChanged());
}

TEST_F(PropertyGridTest, AFolderRowWithoutADialogOnlyPressesAndReleases)
{
    CMFCPropertyGridFilePropertyEx::SetPathChooser([](bool folder, const std::wstring &, std::wstring &) {
        EXPECT_TRUE(folder);
        return false; // no folder dialog here
    });
    auto *row = new CMFCPropertyGridFilePropertyEx(L"Folder", L"/tmp/start");
    grid->AddProperty(row);
    ASSERT_TRUE(grid->EditItem(row));
    row->OnClickButton(QPoint(-1, -1));
    EXPECT_EQ(row->ButtonPresses(), 1);
    EXPECT_FALSE(row->IsButtonDown());
    EXPECT_EQ(row->GetValue().toString(), QStringLiteral("/tmp/start"));
    CMFCPropertyGridFilePropertyEx::SetPathChooser([](bool, const std::wstring &, std::wstring &chosen) {
        chosen = L"/tmp/other";
        return true;
    });
    row->OnClickButton(QPoint(-1, -1));
    EXPECT_EQ(row->GetValue().toString(), QStringLiteral("/tmp/other"));
    CMFCPropertyGridFilePropertyEx::SetPathChooser(nullptr);
}

TEST_F(PropertyGridTest, ASpinRowsEditEndsOneRowHeightLeftOfTheButton)
{
    auto *spin = new CMFCPropertyGridPropertyEx(L"Spin", QVariant(5));
    spin->EnableSpinControl();
    spin->AddOption(L"5");
    grid->AddProperty(spin);
    QRect edit, box;
    spin->AdjustInPlaceEditRect(edit, box);
    EXPECT_EQ(edit.right() + 1, spin->GetButtonRect().left() - spin->GetRect().height());
    EXPECT_EQ(box.width(), spin->GetRect().height());
    auto *plain = new CMFCPropertyGridPropertyEx(L"Spin2", QVariant(5));
    plain->EnableSpinControl();
    grid->AddProperty(plain);
    plain->AdjustInPlaceEditRect(edit, box);
    EXPECT_EQ(edit.right() + 1, plain->GetRect().right() + 1 - plain->GetRect().height());
}

// A row with a spin gets a spin control in its spin rectangle while it is
// edited: each step writes the editor and the row takes the value, within
// the row's limits; a press the editor receives over the spin is the
// spin's; the spin goes with the editor.
TEST_F(PropertyGridTest, ARowsSpinStepsItsValueWithinItsLimits)
{
    auto *row = new CMFCPropertyGridPropertyEx(L"Count", QVariant(9));
    row->EnableSpinControl(true, 0, 10);
    grid->AddProperty(row);
    EXPECT_EQ(row->GetSpinWnd(), nullptr);
    ASSERT_TRUE(grid->EditItem(row));
    CSUISpinBtnCtrl *spin = row->GetSpinWnd();
    ASSERT_NE(spin, nullptr);
    QRect edit, box;
    row->AdjustInPlaceEditRect(edit, box);
    EXPECT_EQ(spin->geometry(), box);
    EXPECT_TRUE(spin->isVisible());
    EXPECT_EQ(spin->GetBuddy(), row->GetInPlaceWnd());
    auto *editor = qobject_cast<QLineEdit *>(row->GetInPlaceWnd());
    ASSERT_NE(editor, nullptr);
    const QPoint up(spin->width() / 2, 2), down(spin->width() / 2, spin->height() - 3);

    auto valueBecomes = [&](int v) {
        return QTest::qWaitFor([&] { return row->GetValue().toInt() == v; }, 20000);
    };
    QTest::mouseClick(spin, Qt::LeftButton, {}, up);
    EXPECT_EQ(editor->text(), QStringLiteral("10"));
    EXPECT_TRUE(valueBecomes(10));
    QTest::mouseClick(spin, Qt::LeftButton, {}, up); // the upper limit holds
    EXPECT_EQ(editor->text(), QStringLiteral("10"));
    QTest::mouseClick(spin, Qt::LeftButton, {}, down);
    EXPECT_TRUE(valueBecomes(9));
    EXPECT_TRUE(row->IsInPlaceEditing());

    // A press the editor gets (it holds the mouse) over the spin's lower half.
    const QPoint overSpin = editor->mapFrom(grid->viewport(), spin->geometry().topLeft() + down);
    QTest::mousePress(editor, Qt::LeftButton, {}, overSpin);
    EXPECT_EQ(editor->text(), QStringLiteral("8"));
    EXPECT_TRUE(valueBecomes(8));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, overSpin);
    EXPECT_TRUE(row->IsInPlaceEditing());

    ASSERT_TRUE(grid->EndEditItem(true));
    EXPECT_EQ(row->GetSpinWnd(), nullptr);
    EXPECT_EQ(row->GetValue().toInt(), 8);
    // A row without a spin gets none.
    auto *plain = new CMFCPropertyGridPropertyEx(L"Plain", QVariant(1));
    grid->AddProperty(plain);
    ASSERT_TRUE(grid->EditItem(plain));
    EXPECT_EQ(plain->GetSpinWnd(), nullptr);
}

// The pre-translation's mouse and tooltip cases: a double click on the
// editor that the row takes does not reach the editor (which would select a
// word); one the row declines does. Keys and buttons hide the grid's
// tooltip, and a move without buttons carries its position.
TEST_F(PropertyGridTest, DoubleClicksGoToTheRowAndKeysHideTheTooltip)
{
    struct Row : CMFCPropertyGridPropertyEx {
        using CMFCPropertyGridPropertyEx::CMFCPropertyGridPropertyEx;
        bool takes = true;
        int clicks = 0;
        bool OnDblClk(QPoint) override
        {
            ++clicks;
            return takes;
        }
    };
    auto *row = new Row(L"Text", QVariant(QStringLiteral("hello world")));
    grid->AddProperty(row);
    ASSERT_TRUE(grid->EditItem(row));
    auto *editor = qobject_cast<QLineEdit *>(row->GetInPlaceWnd());
    ASSERT_NE(editor, nullptr);
    editor->deselect();
    const QPoint word(editor->width() / 4, editor->height() / 2);
    QTest::mouseDClick(editor, Qt::LeftButton, {}, word);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, word); // a double click ends with a release
    EXPECT_EQ(row->clicks, 1);
    EXPECT_FALSE(editor->hasSelectedText()) << "the editor saw the double click";
    row->takes = false;
    editor->deselect();
    QTest::mouseDClick(editor, Qt::LeftButton, {}, word);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, word);
    EXPECT_EQ(row->clicks, 2);
    EXPECT_TRUE(editor->hasSelectedText());

    QToolTip::showText(grid->mapToGlobal(QPoint(20, 20)), QStringLiteral("about"), grid);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 20000));
    const int relayed = grid->RelayedToolTipEvents();
    QTest::keyClick(editor, Qt::Key_Shift);
    EXPECT_GT(grid->RelayedToolTipEvents(), relayed);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 20000));
    grid->EndEditItem(true);
    // (The offscreen platform has no cursor to move: the move is sent.)
    const QPoint at(60, 70);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    EXPECT_EQ(grid->ToolTipPos(), grid->viewport()->mapTo(grid, at));
    // A move with a button held (a drag) leaves the tooltip where it was.
    QMouseEvent drag(QEvent::MouseMove, QPointF(at + QPoint(5, 5)), QPointF(grid->viewport()->mapToGlobal(at + QPoint(5, 5))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &drag);
    EXPECT_EQ(grid->ToolTipPos(), grid->viewport()->mapTo(grid, at));
}

TEST_F(PropertyGridTest, EditorKeysTakeDropAndStepTheValue)
{
    auto *text = new CMFCPropertyGridPropertyEx(L"Text", QVariant(QStringLiteral("old")));
    auto *choice = new CMFCPropertyGridPropertyEx(L"Choice", QVariant(QStringLiteral("b")));
    for (const wchar_t *o : {L"a", L"b", L"c"})
        choice->AddOption(o);
    auto *group = new CMFCPropertyGridPropertyEx(L"group");
    group->AddSubItem(new CMFCPropertyGridPropertyEx(L"sub", QVariant(1)));
    grid->AddProperty(text);
    grid->AddProperty(choice);
    grid->AddProperty(group);
    // Enter takes the typed text and gives the grid the focus.
    ASSERT_TRUE(grid->EditItem(text));
    auto *edit = qobject_cast<QLineEdit *>(text->GetInPlaceWnd());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("new"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(text->IsInPlaceEditing());
    EXPECT_EQ(text->GetValue().toString(), QStringLiteral("new"));
    // Escape drops the edit.
    ASSERT_TRUE(grid->EditItem(text));
    edit = qobject_cast<QLineEdit *>(text->GetInPlaceWnd());
    edit->setText(QStringLiteral("dropped"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(text->IsInPlaceEditing());
    EXPECT_EQ(text->GetValue().toString(), QStringLiteral("new"));
    // Down and Up step through the options.
    ASSERT_TRUE(grid->EditItem(choice));
    QTest::keyClick(choice->GetInPlaceWnd(), Qt::Key_Down);
    EXPECT_EQ(choice->GetValue().toString(), QStringLiteral("c"));
    QTest::keyClick(choice->GetInPlaceWnd(), Qt::Key_Up);
    QTest::keyClick(choice->GetInPlaceWnd(), Qt::Key_Up);
    EXPECT_EQ(choice->GetValue().toString(), QStringLiteral("a"));
    grid->EndEditItem(true);
    // Enter on a group folds it.
    grid->SetCurSel(group);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_FALSE(group->IsExpanded());
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(group->IsExpanded());
}

// ---- Editing with the mouse and the arrow keys -------------------------------------------

namespace {

// A row whose editor's text the row refuses while `refuse` is set.
struct RefusingRow : CMFCPropertyGridPropertyEx {
    using CMFCPropertyGridPropertyEx::CMFCPropertyGridPropertyEx;
    bool refuse = true;
    bool OnUpdateValue() override { return refuse ? false : CMFCPropertyGridPropertyEx::OnUpdateValue(); }
};

// Stands in for the file dialog: every press "chooses" the next path.
struct ChooserScope {
    int calls = 0;
    ChooserScope()
    {
        CMFCPropertyGridFilePropertyEx::SetPathChooser([this](bool, const std::wstring &, std::wstring &chosen) {
            chosen = L"/tmp/chosen" + std::to_wstring(++calls);
            return true;
        });
    }
    ~ChooserScope() { CMFCPropertyGridFilePropertyEx::SetPathChooser(nullptr); }
};

} // namespace

// A press on the list beside the open editor: on the row's button it presses
// the button (the grid hears of a changed value) and the edit stays open;
// anywhere else the edit ends with the typed value taken and the press then
// does what it does on the list; a value the row refuses keeps the editor
// open, the selection where it is and the press goes nowhere.
TEST_F(PropertyGridTest, PressesBesideTheEditorEndTheEditUnlessTheValueIsRefused)
{
    ChooserScope chooser;
    auto *text = new CMFCPropertyGridPropertyEx(L"Text", QVariant(QStringLiteral("old")));
    auto *other = new CMFCPropertyGridPropertyEx(L"Other", QVariant(7));
    auto *file = new CMFCPropertyGridFilePropertyEx(L"File", true, L"/tmp/start");
    auto *refusing = new RefusingRow(L"Refusing", QVariant(QStringLiteral("kept")));
    for (CMFCPropertyGridProperty *p : std::initializer_list<CMFCPropertyGridProperty *>{text, other, file, refusing})
        grid->AddProperty(p);
    int changes = 0;
    QObject::connect(grid, &CMFCPropertyGridCtrl::PropertyChanged, grid, [&](CMFCPropertyGridProperty *) { ++changes; });
    const QPoint belowRows(40, refusing->GetRect().bottom() + 20);
    struct Case {
        const char *name;
        CMFCPropertyGridProperty *edited;
        Qt::MouseButton button;
        std::function<QPoint()> at;
        std::function<void()> check;
    } cases[] = {
        {"a press on another row's value", text, Qt::LeftButton, [&] { return ValueCell(other); },
         [&] {
             EXPECT_EQ(text->GetValue().toString(), QStringLiteral("typed"));
             EXPECT_FALSE(text->IsInPlaceEditing());
             EXPECT_EQ(grid->GetCurSel(), other);
             EXPECT_TRUE(other->IsInPlaceEditing());
         }},
        {"a press on another row's name", text, Qt::LeftButton, [&] { return NameCell(other); },
         [&] {
             EXPECT_EQ(text->GetValue().toString(), QStringLiteral("typed"));
             EXPECT_FALSE(text->IsInPlaceEditing());
             EXPECT_EQ(grid->GetCurSel(), other);
         }},
        {"a right press below the rows", text, Qt::RightButton, [&] { return belowRows; },
         [&] {
             EXPECT_EQ(text->GetValue().toString(), QStringLiteral("typed"));
             EXPECT_FALSE(text->IsInPlaceEditing());
         }},
        {"a middle press on the edited row's own name", text, Qt::MiddleButton, [&] { return NameCell(text); },
         [&] { EXPECT_FALSE(text->IsInPlaceEditing()); }},
        {"a refused value", refusing, Qt::LeftButton, [&] { return ValueCell(other); },
         [&] {
             EXPECT_TRUE(refusing->IsInPlaceEditing());
             EXPECT_NE(refusing->GetInPlaceWnd(), nullptr);
             EXPECT_EQ(grid->GetCurSel(), refusing);
             EXPECT_FALSE(other->IsInPlaceEditing());
             EXPECT_EQ(refusing->GetValue().toString(), QStringLiteral("kept"));
         }},
        {"a press on the edited row's button", file, Qt::LeftButton, [&] { return file->GetButtonRect().center(); },
         [&] {
             EXPECT_EQ(chooser.calls, 1);
             EXPECT_EQ(file->GetValue().toString(), QStringLiteral("/tmp/chosen1"));
             EXPECT_TRUE(file->IsInPlaceEditing());
             EXPECT_EQ(changes, 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grid->EndEditItem(false);
        grid->SetCurSel(nullptr);
        ASSERT_TRUE(grid->EditItem(c.edited));
        auto *edit = qobject_cast<QLineEdit *>(c.edited->GetInPlaceWnd());
        ASSERT_NE(edit, nullptr);
        if (c.edited == text)
            edit->setText(QStringLiteral("typed"));
        else if (c.edited == refusing)
            edit->setText(QStringLiteral("refused"));
        changes = 0;
        QTest::mouseClick(grid->viewport(), c.button, {}, c.at());
        c.check();
        text->SetValue(QVariant(QStringLiteral("old")));
    }
    // The header above the list is beside the editor too.
    grid->EndEditItem(false);
    ASSERT_TRUE(grid->EditItem(text));
    qobject_cast<QLineEdit *>(text->GetInPlaceWnd())->setText(QStringLiteral("by the header"));
    QTest::mouseClick(grid->header()->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_FALSE(text->IsInPlaceEditing());
    EXPECT_EQ(text->GetValue().toString(), QStringLiteral("by the header"));
    refusing->refuse = false;
}

// A double click on the editor: a row of several options steps to the next
// one (a yes/no row through its two texts), a plain button row presses its
// button; a row without either, or a colour row (its button drops the colour
// table), leaves the double click to the editor.
TEST_F(PropertyGridTest, DoubleClicksOnTheEditorStepOptionsAndPressButtons)
{
    ChooserScope chooser;
    auto *choice = new CMFCPropertyGridPropertyEx(L"Choice", QVariant(QStringLiteral("b")));
    for (const wchar_t *o : {L"a", L"b", L"c"})
        choice->AddOption(o);
    auto *yesNo = new CMFCPropertyGridPropertyEx(L"Yes or no", QVariant(false));
    auto *file = new CMFCPropertyGridFilePropertyEx(L"File", true, L"/tmp/start");
    auto *colour = new CMFCPropertyGridColorPropertyEx(L"Colour", 0x0000FF);
    auto *text = new CMFCPropertyGridPropertyEx(L"Text", QVariant(QStringLiteral("hello world")));
    for (CMFCPropertyGridProperty *p : std::initializer_list<CMFCPropertyGridProperty *>{choice, yesNo, file, colour, text})
        grid->AddProperty(p);
    int changes = 0;
    QObject::connect(grid, &CMFCPropertyGridCtrl::PropertyChanged, grid, [&](CMFCPropertyGridProperty *) { ++changes; });
    struct Case {
        const char *name;
        CMFCPropertyGridProperty *row;
        QVariant value; // after the double click
        int changes;
        bool editorSawIt;
    } cases[] = {
        {"options step to the next", choice, QVariant(QStringLiteral("c")), 1, false},
        {"the last option steps to the first", choice, QVariant(QStringLiteral("a")), 1, false},
        {"a yes/no row steps through its texts", yesNo, QVariant(true), 1, false},
        {"a button row presses its button", file, QVariant(QStringLiteral("/tmp/chosen1")), 1, false},
        {"a colour row leaves it to the editor", colour, QVariant(0x0000FF), 0, true},
        {"a text row leaves it to the editor", text, QVariant(QStringLiteral("hello world")), 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(grid->EditItem(c.row));
        auto *edit = qobject_cast<QLineEdit *>(c.row->GetInPlaceWnd());
        ASSERT_NE(edit, nullptr);
        edit->deselect();
        changes = 0;
        QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
        QTest::mouseRelease(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2)); // a double click ends so
        EXPECT_EQ(c.row->GetValue(), c.value);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(edit->hasSelectedText(), c.editorSawIt);
        EXPECT_TRUE(c.row->IsInPlaceEditing());
        EXPECT_EQ(colour->GetPopup(), nullptr);
        if (c.row == choice)
            continue; // the next case steps on from here
        ASSERT_TRUE(grid->EndEditItem(true));
    }
    grid->EndEditItem(true);
    // The yes/no texts were options only while the row was edited.
    EXPECT_EQ(yesNo->GetOptionCount(), 0);
    EXPECT_EQ(chooser.calls, 1);
}

// Up and Down in the editor of a row with a spin step its whole number by
// one within the row's limits, as the spin's arrows do; the row takes each
// step. Rows of several options keep stepping through their options.
TEST_F(PropertyGridTest, UpAndDownStepASpinRowsNumberWithinItsLimits)
{
    auto *count = new CMFCPropertyGridPropertyEx(L"Count", QVariant(9));
    count->EnableSpinControl(true, 0, 10);
    auto *choice = new CMFCPropertyGridPropertyEx(L"Choice", QVariant(QStringLiteral("1")));
    for (const wchar_t *o : {L"1", L"5", L"9"})
        choice->AddOption(o);
    choice->EnableSpinControl(true, 0, 10);
    grid->AddProperty(count);
    grid->AddProperty(choice);
    ASSERT_TRUE(grid->EditItem(count));
    auto *edit = qobject_cast<QLineEdit *>(count->GetInPlaceWnd());
    ASSERT_NE(edit, nullptr);
    struct Step {
        int key;
        const char *text;
    } steps[] = {{Qt::Key_Up, "10"}, {Qt::Key_Up, "10"}, {Qt::Key_Down, "9"}, {Qt::Key_Down, "8"}};
    for (const Step &s : steps) {
        QTest::keyClick(edit, Qt::Key(s.key));
        EXPECT_EQ(edit->text(), QLatin1String(s.text));
        EXPECT_TRUE(QTest::qWaitFor([&] { return count->GetValue().toInt() == QByteArray(s.text).toInt(); }, 20000))
            << s.text;
    }
    EXPECT_TRUE(count->IsInPlaceEditing());
    ASSERT_TRUE(grid->EndEditItem(true));
    EXPECT_EQ(count->GetValue().toInt(), 8);
    ASSERT_TRUE(grid->EditItem(choice));
    QTest::keyClick(choice->GetInPlaceWnd(), Qt::Key_Down);
    EXPECT_EQ(choice->GetValue().toString(), QStringLiteral("5"));
    grid->EndEditItem(true);
}

// Hovering a name or value cell whose text was cut lays the whole text over
// the cell; a cell that shows all of its text, the value under an open
// editor and the list below the rows show nothing; a key or a press hides it.
TEST_F(PropertyGridTest, HoveringACutNameOrValueShowsItsWholeTextOverTheCell)
{
    const std::wstring longName = L"A row name far too long for the name column";
    const std::wstring longValue = L"a value far too long to be shown whole in the value column of this grid";
    auto *cutName = new CMFCPropertyGridPropertyEx(longName, QVariant(QStringLiteral("x")));
    auto *cutValue = new CMFCPropertyGridPropertyEx(L"Short", QVariant(QString::fromStdWString(longValue)));
    auto *edited = new CMFCPropertyGridPropertyEx(L"Edited", QVariant(QString::fromStdWString(longValue)));
    grid->AddProperty(cutName);
    grid->AddProperty(cutValue);
    grid->AddProperty(edited);
    grid->viewport()->grab(); // drawing notes which texts were cut
    // A test before may end on a double click (the test library then counts
    // its button as held, and moves as drags) or leave the cursor where a
    // case begins (a move to the same place is no move).
    const QPoint aside(450, 380);
    QTest::mouseRelease(&host, Qt::LeftButton, {}, aside);
    QTest::mouseMove(&host, aside);
    ASSERT_TRUE(cutName->IsNameTruncated());
    ASSERT_TRUE(cutValue->IsValueTruncated());
    ASSERT_TRUE(grid->EditItem(edited));
    const int nameRight = grid->GetListRect().left() + grid->GetLeftColumnWidth();
    struct Case {
        const char *name;
        QPoint at;
        std::wstring text;
        QPoint cellTopLeft;
    } cases[] = {
        {"a cut name", NameCell(cutName), longName, QPoint(grid->GetRowHeight(), cutName->GetRect().top())},
        {"its whole value", ValueCell(cutName), L"", {}},
        {"a whole name", NameCell(cutValue), L"", {}},
        {"a cut value", ValueCell(cutValue), longValue, QPoint(nameRight + 1, cutValue->GetRect().top())},
        {"the value under an open editor", ValueCell(edited), L"", {}},
        {"below the rows", QPoint(40, edited->GetRect().bottom() + 30), L"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseMove(grid->viewport(), c.at);
        EXPECT_EQ(grid->InPlaceToolTipText(), c.text);
        EXPECT_EQ(grid->IsInPlaceToolTipShown(), !c.text.empty());
        if (c.text.empty())
            continue;
        const QRect r = grid->InPlaceToolTipRect();
        EXPECT_EQ(r.topLeft(), grid->viewport()->mapToGlobal(c.cellTopLeft));
        EXPECT_EQ(r.height(), grid->GetRowHeight());
        EXPECT_GT(r.width(), grid->fontMetrics().horizontalAdvance(QString::fromStdWString(c.text)));
    }
    QTest::mouseMove(grid->viewport(), NameCell(cutName));
    ASSERT_TRUE(grid->IsInPlaceToolTipShown());
    QTest::keyClick(edited->GetInPlaceWnd(), Qt::Key_Shift); // typed into the open editor
    EXPECT_FALSE(grid->IsInPlaceToolTipShown());
    ASSERT_TRUE(grid->EndEditItem(true));
    QTest::mouseMove(grid->viewport(), ValueCell(cutValue));
    ASSERT_TRUE(grid->IsInPlaceToolTipShown());
    QTest::keyClick(grid, Qt::Key_Shift);
    EXPECT_FALSE(grid->IsInPlaceToolTipShown());
    QTest::mouseMove(grid->viewport(), NameCell(cutName));
    ASSERT_TRUE(grid->IsInPlaceToolTipShown());
    Press(NameCell(cutName));
    EXPECT_FALSE(grid->IsInPlaceToolTipShown());
    // A leave reported while the cursor is still over the grid (the tip's
    // own window appearing under it) keeps the tip; leaving for real hides it.
    QTest::mouseMove(grid->viewport(), ValueCell(cutValue));
    ASSERT_TRUE(grid->IsInPlaceToolTipShown());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid, &leave);
    EXPECT_TRUE(grid->IsInPlaceToolTipShown());
    // (The offscreen platform reports no leave of its own: it is sent.)
    QCursor::setPos(host.mapToGlobal(aside));
    QApplication::sendEvent(grid, &leave);
    EXPECT_FALSE(grid->IsInPlaceToolTipShown());
}

// Rows whose button drops a list (options, a yes/no value, the colour
// table) draw the skinned drop button; a row whose button runs something
// (a file row) draws its own.
TEST_F(PropertyGridTest, ListRowsDrawTheDropButtonAndButtonRowsTheirOwn)
{
    auto *options = new CMFCPropertyGridPropertyEx(L"Options", QVariant(QStringLiteral("a")));
    options->AddOption(L"a");
    options->AddOption(L"b");
    auto *yesNo = new CMFCPropertyGridPropertyEx(L"Yes or no", QVariant(true));
    auto *colour = new CMFCPropertyGridColorPropertyEx(L"Colour", 0x00FF00);
    auto *file = new CMFCPropertyGridFilePropertyEx(L"File", true, L"/tmp/start");
    for (CMFCPropertyGridProperty *p : std::initializer_list<CMFCPropertyGridProperty *>{options, yesNo, colour, file})
        grid->AddProperty(p);
    const auto button = [&](CMFCPropertyGridProperty *row) {
        grid->SetCurSel(row);
        return grid->viewport()->grab().toImage().copy(row->GetButtonRect());
    };
    const QImage drop = button(options);
    ASSERT_FALSE(drop.isNull());
    EXPECT_EQ(button(yesNo), drop);
    EXPECT_EQ(button(colour), drop);
    EXPECT_NE(button(file), drop);
}
