// The drop-down month calendar: week start and today by language, grey
// days, the outside click, the century view and selecting into the owner.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/SUIMonthCalCtrl.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sets a month calendar to fixed dates and reads back its cells, titles and view, or clicks on
// rectangles the calendar itself reports. The language decides the first weekday and the order of
// the date's parts, and the selected date decides the month on show. Once InitWin has tied it to
// an edit, a clicked day goes into that edit, while a click outside closes the calendar and leaves
// both dates alone. Cells are addressed by row, then column, from 0.
class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

} // namespace

TEST_F(CalendarTest, EnglishStartsOnSundayAndOthersOnMonday)
{
    CSUIMonthCalCtrl cal;
    // Pins today, as TodayText would otherwise change with the day the test runs.
    cal.SetToday(QDate(2024, 3, 5));
    cal.SetCurSel(QDate(2024, 3, 5));
    cal.SetUILanguage(L"en");
    EXPECT_EQ(cal.DayNames().front(), L"Su");
    // Qt counts weekdays from 1 for Monday to 7 for Sunday.
    EXPECT_EQ(cal.DayAt(0, 0).dayOfWeek(), 7);
    EXPECT_EQ(cal.TodayText(), L"3/5/2024");
    EXPECT_EQ(cal.TitleText(), L"Mar 2024");
    // Switching the language alone must lay out the cells again; the date is not selected anew.
    cal.SetUILanguage(L"chs");
    EXPECT_EQ(cal.DayNames().front(), L"Mo");
    EXPECT_EQ(cal.DayAt(0, 0).dayOfWeek(), 1);
    EXPECT_EQ(cal.TodayText(), L"2024/3/5");
    EXPECT_EQ(cal.TitleText(), L"2024/3");
}

TEST_F(CalendarTest, NeighbouringMonthsDaysAreGrey)
{
    CSUIMonthCalCtrl cal;
    cal.SetUILanguage(L"en");
    cal.SetCurSel(QDate(2024, 6, 12)); // starts on a Saturday: row 0 holds 26 to 31 May
    EXPECT_EQ(cal.DayAt(0, 4).day(), 30);
    EXPECT_TRUE(cal.IsGreyCell(0, 4));
    // Row 5, column 3 is 38 days after 26 May, which is 3 July.
    EXPECT_EQ(cal.DayAt(5, 3).day(), 3);
    EXPECT_TRUE(cal.IsGreyCell(5, 3));
    // Row 2, column 6 is 20 days after 26 May: 15 June, inside the month.
    EXPECT_EQ(cal.DayAt(2, 6).day(), 15);
    EXPECT_FALSE(cal.IsGreyCell(2, 6));
}

TEST_F(CalendarTest, AnOutsideClickClosesWithoutChangingTheDate)
{
    QWidget window;
    auto *edit = new QDateTimeEdit(QDate(2024, 3, 5), &window);
    edit->setGeometry(300, 10, 120, 24);
    window.resize(500, 300);
    window.show();
    CSUIMonthCalCtrl cal;
    // The owner must be set before Show, which places the calendar by the owner's rectangle.
    cal.InitWin(edit);
    cal.Show();
    ASSERT_TRUE(cal.IsDroppedDown());
    // Right-aligned under its owner.
    const QRect owner(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    EXPECT_EQ(cal.geometry().right(), owner.right());
    EXPECT_EQ(cal.geometry().top(), owner.bottom() + 1);
    // A popup receives presses made outside it with coordinates relative to itself, hence the
    // negative position.
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(-30, -30), QPointF(cal.mapToGlobal(QPoint(-30, -30))),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&cal, &outside);
    EXPECT_FALSE(cal.IsDroppedDown());
    EXPECT_EQ(edit->date(), QDate(2024, 3, 5));
    EXPECT_EQ(cal.GetCurSel(), QDate(2024, 3, 5));

    // A click on a day selects it into the owner.
    cal.Show();
    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.DayCellRect(2, 3).center());
    // The expected day is read from the calendar, so the test holds for either week start: 13
    // March from Sunday, 14 March from Monday. Both lie inside the month.
    EXPECT_EQ(edit->date(), cal.DayAt(2, 3));
}

TEST_F(CalendarTest, TheCenturyViewShowsTheMonthView)
{
    CSUIMonthCalCtrl cal;
    cal.SetUILanguage(L"en");
    cal.SetCurSel(QDate(2024, 3, 5));
    cal.resize(cal.size());
    cal.show();
    // Taken once and used for all three clicks, so the title must stay in place across the views.
    const QPoint title = cal.TitleRect().center();
    QTest::mouseClick(&cal, Qt::LeftButton, {}, title);
    EXPECT_EQ(cal.GetCurrentView(), CSUIMonthCalCtrl::MCMV_YEAR);
    EXPECT_EQ(cal.TitleText(), L"2024");
    QTest::mouseClick(&cal, Qt::LeftButton, {}, title);
    EXPECT_EQ(cal.GetCurrentView(), CSUIMonthCalCtrl::MCMV_DECADE);
    // Twelve years are shown: the decade 2020 to 2029 and one year on each side.
    EXPECT_EQ(cal.TitleText(), L"2019-2030");
    QTest::mouseClick(&cal, Qt::LeftButton, {}, title); // the century: back to the month view
    EXPECT_EQ(cal.GetCurrentView(), CSUIMonthCalCtrl::MCMV_MONTH);
}
