// The skinned combo box, its drop-down list, the check combo and the
// date-time picker.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIMonthCalCtrl.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the combo box, its list, the check combo and the date-time picker with real popups, mouse
// clicks and keys. Results are read from drawn pixels, from the controls' getters and from the
// messages a MessageOwner records. Lists are opened with showPopup before their items are clicked,
// and areas such as the delete picture or the time fields are read after a grab has drawn them.
// Where a size, opacity or focus may change later, the test waits for the condition with a time
// limit.
class ComboTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

// The owner becomes the parent and deletes the combo. Items are named from 0, and a count of 0
// gives an empty combo.
CSUIComboBox *MakeCombo(QWidget &owner, int items, QRect rect = QRect(10, 10, 160, 24))
{
    auto *combo = new CSUIComboBox(&owner);
    combo->CreateComboBox(rect, &owner, 7, ui::CBS_DROPDOWNLIST | ui::WS_VISIBLE);
    for (int i = 0; i < items; ++i)
        combo->addItem(QStringLiteral("item %1").arg(i));
    return combo;
}

// The empty flags leave out the window background and the children, so each pixel the widget does
// not paint itself stays magenta.
QImage RenderOnMagenta(QWidget &w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    w.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

} // namespace

TEST_F(ComboTest, AFaceTallerThanFiftyPixelsIsNotPainted)
{
    QWidget owner;
    owner.resize(300, 200);
    // One pixel over the limit of fifty; the checks below show that even its frame is missing.
    CSUIComboBox *tall = MakeCombo(owner, 2, QRect(0, 0, 120, 51));
    CSUIComboBox *normal = MakeCombo(owner, 2, QRect(0, 60, 120, 24));
    owner.show();
    const QImage t = RenderOnMagenta(*tall), n = RenderOnMagenta(*normal);
    EXPECT_EQ(t.pixel(60, 25), QColor(Qt::magenta).rgb());
    EXPECT_EQ(t.pixel(0, 0), QColor(Qt::magenta).rgb());
    // The usual face: a black frame, the body and the arrow cell from the picture.
    EXPECT_EQ(n.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_NE(n.pixel(60, 12), QColor(Qt::magenta).rgb());
    // The picture taken before is not updated, so the disabled face is rendered again. Pixel (1,
    // 1) lies just inside the frame.
    normal->setEnabled(false);
    EXPECT_EQ(RenderOnMagenta(*normal).pixel(1, 1), ui::SkinColor(L"clr_bk_body").rgb());
}

TEST_F(ComboTest, TheDropDownShowsOneRowMoreThanItsItemsUpToThirteen)
{
    // Rows are the items plus one, at most 13: 3 items give 4 rows, while 12 and 20 both give 13.
    struct Case {
        int items, rows;
    } cases[] = {{20, 13}, {3, 4}, {12, 13}, {1, 2}};
    for (const Case &c : cases) {
        // A fresh owner and combo for each case, so no open list or item carries over.
        QWidget owner;
        owner.resize(300, 200);
        CSUIComboBox *combo = MakeCombo(owner, c.items);
        owner.show();
        EXPECT_EQ(combo->DropDownRows(), c.rows) << c.items;
        combo->showPopup();
        QWidget *popup = combo->DropDownWindow();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->isVisible());
        // The list may not have its full height at once, so this waits for it: 3 items end at 4 *
        // 28 = 112 pixels.
        EXPECT_TRUE(QTest::qWaitFor([&] { return combo->ListBox()->height() == c.rows * 28; }, 2000))
            << c.items << " items: list " << combo->ListBox()->height();
        // The drop-down opens under the combo.
        EXPECT_EQ(popup->geometry().top(), combo->mapToGlobal(QPoint(0, combo->height())).y());
        combo->hidePopup();
    }
}

TEST_F(ComboTest, AnEmptyComboOpensAFaintShortListThatTurnsOpaque)
{
    QWidget owner;
    owner.resize(300, 200);
    CSUIComboBox *combo = MakeCombo(owner, 0);
    owner.show();
    combo->showPopup();
    QWidget *popup = combo->DropDownWindow();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    // Without items the list is lower than a single row of 28.
    EXPECT_EQ(popup->height(), 24);
    // Must be checked before the event loop runs, since the posted message that ends the faint
    // state is handled there.
    EXPECT_LT(popup->windowOpacity(), 0.05);
    // Message 20002 (posted by the combo) makes it opaque.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->windowOpacity() == 1.0; }, 2000));
    combo->hidePopup();
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(ComboTest, ListItemsAreTwentyEightHighWithHotItemAndSeparator)
{
    QWidget owner;
    owner.resize(300, 200);
    CSUIComboBox *combo = MakeCombo(owner, 3);
    owner.show();
    combo->showPopup();
    CListBoxEx *list = combo->ListBox();
    EXPECT_EQ(list->sizeHintForRow(0), 28);
    // Making item 1 current also makes it the hot item when the list is drawn.
    list->setCurrentIndex(list->model()->index(1, 0));
    const QImage shot = list->viewport()->grab().toImage();
    EXPECT_EQ(list->HotItem(), 1);
    // Item 1 covers rows 28 to 55, so 28 + 14 is its middle.
    EXPECT_EQ(QColor(shot.pixel(60, 28 + 14)), ui::SkinColor(L"clr_btn_bk_hot"));
    EXPECT_EQ(QColor(shot.pixel(60, 27)), list->LineColor());        // separator under item 0
    EXPECT_EQ(QColor(shot.pixel(150, 14)), list->BackColor());
    // Three items end at 3 * 28 = 84; row 87 falls in the extra space below them and must show the
    // plain background.
    EXPECT_EQ(QColor(shot.pixel(150, 2 * 28 + 28 + 3)), list->BackColor()); // the last item's 6 extra pixels
    combo->hidePopup();
}

TEST_F(ComboTest, TheDeletePictureSendsTheItemToTheParentOnlyWhileShown)
{
    // The second pass finds the picture's area while it is shown, then hides it and clicks the
    // same spot, which must send nothing.
    for (bool shown : {true, false}) {
        uitest::MessageOwner owner;
        owner.resize(300, 200);
        std::wstring text;
        // lParam carries a pointer to the item's text. The text is copied while the message is
        // handled instead of keeping the pointer.
        owner.onMessage = [&](const uitest::MessageOwner::Message &m) {
            if (m.message == ui::WM_SUICOMBO_DELETEITEM)
                text = *reinterpret_cast<const std::wstring *>(m.lParam);
        };
        CSUIComboBox *combo = MakeCombo(owner, 3);
        combo->ShowDelImg(true);
        owner.show();
        combo->showPopup();
        CListBoxEx *list = combo->ListBox();
        list->setCurrentIndex(list->model()->index(2, 0));
        (void)list->viewport()->grab();
        const QRect del = list->DeleteArea();
        ASSERT_FALSE(del.isEmpty());
        EXPECT_EQ(del.size(), QSize(12, 12));
        // The last column is width - 1, and the picture keeps 8 pixels free to its right.
        EXPECT_EQ(del.right(), list->viewport()->width() - 1 - 8);
        if (!shown)
            combo->ShowDelImg(false);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, del.center());
        EXPECT_EQ(owner.Count(ui::WM_SUICOMBO_DELETEITEM), shown ? 1 : 0);
        if (shown) {
            // wParam is the row of the item, counted from 0.
            EXPECT_EQ(owner.messages.back().wParam, 2u);
            EXPECT_EQ(text, L"item 2");
        }
    }
}

TEST_F(ComboTest, CheckComboTextJoinsTheCheckedItems)
{
    QWidget owner;
    // Lives on the stack although it has a parent. Declared after owner, it is destroyed first and
    // leaves the parent's children, so it is not deleted twice.
    CSUICheckComboBox combo;
    combo.Create(ui::WS_VISIBLE, QRect(0, 0, 160, 24), &owner, 9);
    combo.SetSeparator(L";");
    combo.AddString(L"A", true);
    combo.AddString(L"B", false);
    combo.AddString(L"C", true);
    EXPECT_EQ(combo.GetDisplayText(), L"A; C");
    // The length counts the separator and the added space: A, semicolon, space, C.
    EXPECT_EQ(combo.GetWindowTextLength(), 4);
    wchar_t buffer[8] = {};
    // A size of 3 includes the final zero, so two characters are copied, but the return value is
    // the full length of 4.
    EXPECT_EQ(combo.GetWindowTextW(buffer, 3), 4);
    EXPECT_EQ(std::wstring(buffer), L"A;");
    EXPECT_EQ(combo.GetWindowTextW(nullptr, 3), 0);
    // Trailing blanks of the separator are trimmed before one space is added;
    // no separator: ";".
    combo.SetSeparator(L",   ");
    EXPECT_EQ(combo.GetDisplayText(), L"A, C");
    combo.SetSeparator(L"");
    EXPECT_EQ(combo.GetDisplayText(), L"A; C");
}

TEST_F(ComboTest, CheckComboListTogglesOnClickAndSpaceWithoutClosing)
{
    uitest::MessageOwner owner;
    owner.resize(300, 200);
    auto *combo = new CSUICheckComboBox(&owner);
    combo->Create(ui::WS_VISIBLE, QRect(0, 0, 160, 24), &owner, 9);
    // Added without a check state, the items start unchecked, so the first click on one checks it.
    for (const wchar_t *t : {L"A", L"B", L"C"})
        combo->AddString(t);
    owner.show();
    combo->showPopup();
    // A static record of the combo whose list is open; it must be null again once the list is
    // hidden.
    EXPECT_EQ(CSUICheckComboBox::OpenListOwner(), combo);
    QAbstractItemView *list = combo->view();
    QWidget *popup = list->window();
    ASSERT_TRUE(popup->isVisible());
    const QRect b = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, b.center());
    EXPECT_TRUE(combo->GetCheck(1));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(combo->GetDisplayText(), L"B");
    ASSERT_EQ(owner.Count(ui::WM_COMMAND), 1);
    // The notification code sits above the low 16 bits, the control's id 9 within them.
    EXPECT_EQ(owner.messages.back().wParam, (ui::CBN_SELCHANGE << 16) | 9u);
    // The space key acts on the current item, so item 2 is made current first.
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(combo->GetCheck(2));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(combo->GetDisplayText(), L"B; C");
    // Each toggle notifies the parent once, whether made by mouse or key.
    EXPECT_EQ(owner.Count(ui::WM_COMMAND), 2);
    combo->hidePopup();
    EXPECT_EQ(CSUICheckComboBox::OpenListOwner(), nullptr);
}

TEST_F(ComboTest, TimePickerHighlightsAClickedFieldOnlyWhileFocused)
{
    QWidget owner;
    owner.resize(300, 100);
    auto *picker = new CSUIDateTiemCtrl(&owner);
    picker->CreateTimeCtrl(QRect(10, 10, 140, 24), &owner, 5, ui::DTS_UPDOWN | ui::WS_VISIBLE);
    picker->setTime(QTime(10, 20, 30));
    // Gives the focus somewhere to go when the picker has to lose it.
    auto *other = new QWidget(&owner);
    other->setFocusPolicy(Qt::StrongFocus);
    owner.show();
    (void)picker->grab();
    EXPECT_EQ(picker->FaceText(), QStringLiteral("10:20:30"));
    EXPECT_TRUE(picker->HighlightRect().isEmpty());
    picker->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker->hasFocus(); }, 2000));
    EXPECT_TRUE(picker->HighlightRect().isEmpty()); // focused, no field clicked
    const auto &areas = picker->FieldAreas();
    ASSERT_EQ(areas.size(), 3u);
    // The fields run from left to right without overlapping, so a click at the centre of one
    // cannot hit another.
    EXPECT_LT(areas.at("hour").right(), areas.at("min").left());
    EXPECT_LT(areas.at("min").right(), areas.at("sec").left());
    QTest::mouseClick(picker, Qt::LeftButton, {}, areas.at("min").center());
    EXPECT_EQ(picker->SelectedField(), "min");
    EXPECT_EQ(picker->HighlightRect(), areas.at("min"));
    // The spin steps the chosen field.
    ASSERT_NE(picker->SpinButton(), nullptr);
    // y = 3 is the spin's upper half: the minute goes from 20 to 21 and the other fields stay.
    QTest::mouseClick(picker->SpinButton(), Qt::LeftButton, {}, QPoint(8, 3));
    EXPECT_EQ(picker->time(), QTime(10, 21, 30));
    QTest::mouseClick(picker, Qt::LeftButton, {}, areas.at("hour").center());
    // Near the lower edge the spin steps down: with the hour chosen, 10 becomes 9.
    QTest::mouseClick(picker->SpinButton(), Qt::LeftButton, {}, QPoint(8, picker->SpinButton()->height() - 3));
    EXPECT_EQ(picker->time(), QTime(9, 21, 30));
    // Highlight drawn in the field colour while focused, gone without the focus.
    const QImage shot = picker->grab().toImage();
    const QRect hl = picker->HighlightRect();
    // One pixel inside the highlight's corner, to stay clear of the digits.
    EXPECT_EQ(QColor(shot.pixel(hl.left() + 1, hl.top() + 1)), QColor(0, 120, 215));
    other->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picker->hasFocus(); }, 2000));
    EXPECT_TRUE(picker->HighlightRect().isEmpty());
}

TEST_F(ComboTest, DatePickerButtonTogglesTheCalendar)
{
    QWidget owner;
    owner.resize(300, 100);
    auto *picker = new CSUIDateTiemCtrl(&owner);
    picker->CreateDateCtrl(QRect(10, 10, 140, 24), &owner, 5, ui::WS_VISIBLE);
    picker->setDate(QDate(2026, 3, 14));
    owner.show();
    // Month and day are padded to two digits.
    EXPECT_EQ(picker->FaceText(), QStringLiteral("2026/03/14"));
    const QRect b = picker->ButtonRect();
    // The last column is width - 1, so two pixels stay free to the right of the button.
    EXPECT_EQ(b.right(), picker->width() - 3);
    QTest::mouseClick(picker, Qt::LeftButton, {}, b.center());
    ASSERT_TRUE(picker->MonthCal()->isVisible());
    // The calendar opens on the picker's own date, not on today.
    EXPECT_EQ(picker->MonthCal()->GetCurSel(), QDate(2026, 3, 14));
    // Right-aligned under the picker.
    const QRect g = picker->MonthCal()->geometry();
    EXPECT_EQ(g.right(), picker->mapToGlobal(QPoint(picker->width() - 1, 0)).x());
    // Closed by code and not by the button. The next click must open it again, so the button has
    // to go by the calendar's real state and not by a count of clicks.
    picker->MonthCal()->UnShow();
    QTest::mouseClick(picker, Qt::LeftButton, {}, b.center());
    EXPECT_TRUE(picker->MonthCal()->isVisible());
    QTest::mouseClick(picker, Qt::LeftButton, {}, b.center());
    EXPECT_FALSE(picker->MonthCal()->isVisible());
    // A click elsewhere does not open it.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_FALSE(picker->MonthCal()->isVisible());
}
