// Screenshots of the report list with an open combo editor, the date and
// time pickers with the calendar dropped down and the property grid with its
// colour pop-up and with the whole text of a cut name over its cell, taken
// from the X server's screen under Xvfb (build/artifacts/ui/).
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMonthCalCtrl.h>
#include <QCL_SoftwareUI/ColorBar.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <QCursor>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QImage ListShotGrab(const QRect &screenRect, QWidget *any)
{
    QTest::qWait(300);
    return any->screen()
        ->grabWindow(0, screenRect.x(), screenRect.y(), screenRect.width(), screenRect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void ListShotSave(const QImage &image, const char *name)
{
    QDir().mkpath(QStringLiteral(PLEXA_ARTIFACT_DIR));
    ASSERT_TRUE(image.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/") + QLatin1String(name)));
}

// Shows the dialog at the place every picture uses and waits until it can be
// taken (activation is asked for but not awaited: a window manager may not
// give it).
bool ListShotShow(QWidget &dlg)
{
    dlg.move(100, 60);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return false;
    dlg.activateWindow();
    (void)QTest::qWaitForWindowActive(&dlg);
    return true;
}

// Share of the pixels of a row segment near a colour.
double ListShotShare(const QImage &image, int y, int x0, int x1, QRgb colour)
{
    int n = 0;
    for (int x = x0; x < x1; ++x)
        n += uitest::Near(image.pixel(x, y), colour, 6) ? 1 : 0;
    return double(n) / std::max(1, x1 - x0);
}

} // namespace

TEST(ListGridScreenshots, ReportListOfFortyRowsWithAnOpenComboEditor)
{
    uitest::App();
    CSUIDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Devices"));
    dlg.resize(560, 420);
    auto *list = new CSUIListCtrl(dlg.Client());
    list->setGeometry(10, 10, 520, 330);
    list->InsertColumn(0, L"No.", ui::LVCFMT_LEFT, 60);
    list->InsertColumn(1, L"Name", ui::LVCFMT_LEFT, 220);
    list->InsertColumn(2, L"Model", ui::LVCFMT_CENTER, 200);
    for (int i = 0; i < 40; ++i) {
        list->InsertItem(i, std::to_wstring(i + 1).c_str());
        list->SetItemText(i, 1, (L"Processor " + std::to_wstring(i + 1)).c_str());
        list->SetItemText(i, 2, i % 3 ? L"ORV 600T" : L"ORV 300T");
    }
    auto *combo = new CSUIInplaceCombo();
    for (const wchar_t *m : {L"ORV 600T", L"ORV 300T", L"HDX 16", L"Cube 70"})
        combo->AddOption(m);
    list->SetColInplaceEdit(2, combo);
    ASSERT_TRUE(ListShotShow(dlg));
    QRect cell;
    list->GetSubItemRect(2, 2, ui::LVIR_BOUNDS, &cell);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    auto *box = qobject_cast<CSUIComboBox *>(combo->GetInplaceWnd());
    ASSERT_NE(box, nullptr);
    box->showPopup();
    ASSERT_TRUE(box->DropDownWindow() && box->DropDownWindow()->isVisible());

    const QRect area(dlg.frameGeometry().topLeft(), QSize(dlg.frameGeometry().width(), dlg.frameGeometry().height() + 80));
    const QImage shot = ListShotGrab(area, &dlg);
    ListShotSave(shot, "report_list_combo.png");

    // The 32-pixel header band: grey cells over its whole height, rows below.
    const QPoint header = list->header()->mapToGlobal(QPoint(0, 0)) - area.topLeft();
    EXPECT_EQ(list->header()->height(), 32);
    for (int dy : {2, 16, 30})
        EXPECT_GT(ListShotShare(shot, header.y() + dy, header.x() + 5, header.x() + 55, qRgb(0x50, 0x50, 0x50)), 0.6) << dy;
    // 28-pixel row pitch: black lines one pixel under each row's top.
    const QPoint rows = list->viewport()->mapToGlobal(QPoint(0, 0)) - area.topLeft();
    for (int k = 0; k < 6; ++k)
        EXPECT_GT(ListShotShare(shot, rows.y() + 1 + 28 * k, rows.x() + 5, rows.x() + 55, qRgb(0, 0, 0)), 0.9) << k;
    EXPECT_GT(ListShotShare(shot, rows.y() + 14, rows.x() + 5, rows.x() + 20, qRgb(50, 50, 50)), 0.6);
    // The open drop-down: 28-pixel items in the menu colour.
    const QPoint drop = box->ListBox()->viewport()->mapToGlobal(QPoint(0, 0)) - area.topLeft();
    EXPECT_GT(ListShotShare(shot, drop.y() + 28 + 14, drop.x() + 100, drop.x() + 150,
                            ui::SkinColor(L"clr_bk_menu_noraml").rgb()),
              0.6);
    box->hidePopup();
}

TEST(ListGridScreenshots, DateAndTimePickersWithTheCalendar)
{
    uitest::App();
    CSUIDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Schedule"));
    dlg.resize(360, 320);
    auto *date = new CSUIDateTiemCtrl(dlg.Client());
    date->CreateDateCtrl(QRect(160, 10, 150, 26), dlg.Client(), 11, ui::WS_VISIBLE);
    date->setDate(QDate(2026, 12, 18));
    auto *time = new CSUIDateTiemCtrl(dlg.Client());
    time->CreateTimeCtrl(QRect(10, 10, 130, 26), dlg.Client(), 12, ui::DTS_UPDOWN | ui::WS_VISIBLE);
    time->setTime(QTime(8, 30, 15));
    ASSERT_TRUE(ListShotShow(dlg));
    time->setFocus();
    (void)time->grab();
    QTest::mouseClick(time, Qt::LeftButton, {}, time->FieldAreas().at("min").center());
    const QRect area = dlg.frameGeometry();
    const QImage focused = ListShotGrab(area, &dlg);
    ListShotSave(focused, "time_picker_field.png");
    // The minute field highlighted (0, 120, 215) in the focused time picker.
    const QPoint hl = time->mapToGlobal(time->FieldAreas().at("min").topLeft()) - area.topLeft();
    EXPECT_TRUE(uitest::Near(focused.pixel(hl.x() + 1, hl.y() + 1), qRgb(0, 120, 215), 10));

    QTest::mouseClick(date, Qt::LeftButton, {}, date->ButtonRect().center());
    ASSERT_TRUE(date->MonthCal()->isVisible());
    const QImage shot = ListShotGrab(area, &dlg);
    ListShotSave(shot, "date_picker_calendar.png");
    // The calendar right-aligned under the date picker, drawn (not blank).
    const QRect cal(date->MonthCal()->mapToGlobal(QPoint(0, 0)) - area.topLeft(), date->MonthCal()->size());
    EXPECT_EQ(cal.right(), date->mapToGlobal(QPoint(date->width() - 1, 0)).x() - area.left());
    EXPECT_GT(cal.height(), 100);
    EXPECT_LT(ListShotShare(shot, cal.top() + cal.height() / 2, cal.left(), cal.right(),
                            ui::SkinColor(L"clr_bk_body").rgb()),
              0.98);
    date->MonthCal()->UnShow();
}

TEST(ListGridScreenshots, PropertyGridWithGroupsAndTheColourPopup)
{
    uitest::App();
    CSUIDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Properties"));
    dlg.resize(460, 480);
    auto *grid = new CMFCPropertyGridCtrlEx(dlg.Client());
    grid->setGeometry(10, 10, 420, 400);
    grid->EnableDescriptionArea(true);
    auto *general = new CMFCPropertyGridPropertyEx(L"General");
    general->AddSubItem(new CMFCPropertyGridPropertyEx(L"Name", QVariant(QStringLiteral("Wall 1")), L"The wall's name"));
    general->AddSubItem(new CMFCPropertyGridPropertyEx(L"Rows", QVariant(2), L"Cells down"));
    general->AddSubItem(new CMFCPropertyGridPropertyEx(L"Columns", QVariant(4), L"Cells across"));
    grid->AddProperty(general);
    auto *look = new CMFCPropertyGridPropertyEx(L"Look");
    auto *colour = new CMFCPropertyGridColorPropertyEx(L"Background", 0x3050C0, L"The colour behind the windows");
    colour->EnableOtherButton(L"Other...");
    colour->EnableAutomaticButton(L"Automatic", 0x000000);
    look->AddSubItem(colour);
    look->AddSubItem(new CMFCPropertyGridPropertyEx(L"Show labels", QVariant(true), L"Window labels"));
    grid->AddProperty(look);
    ASSERT_TRUE(ListShotShow(dlg));
    grid->AdjustLayout();
    grid->SetCurSel(colour);
    ASSERT_TRUE(grid->EditItem(colour));
    colour->OnClickButton(QPoint(-1, -1));
    CMFCColorPopupMenuEx *popup = colour->GetPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());

    const QRect area(dlg.frameGeometry().topLeft(), QSize(dlg.frameGeometry().width() + 60, dlg.frameGeometry().height()));
    const QImage shot = ListShotGrab(area, &dlg);
    ListShotSave(shot, "property_grid_colour_popup.png");
    // The swatch beside its hex text in the colour row's value cell.
    const QRect r = colour->GetRect();
    const QPoint swatch = grid->viewport()->mapToGlobal(
                              QPoint(grid->GetLeftColumnWidth() + 1 + r.height() / 2, r.center().y())) -
                          area.topLeft();
    EXPECT_TRUE(uitest::Near(shot.pixel(swatch.x(), swatch.y()), qRgb(0xC0, 0x50, 0x30), 6));
    // The pop-up's cell grid: five columns of colour cells.
    CMFCColorBarEx *bar = popup->GetMenuBar();
    EXPECT_EQ(bar->GetColorGridSize(), QSize(5, 4));
    const auto &cells = bar->Cells();
    const int red = 1 + 13;
    const QPoint cell = bar->mapToGlobal(cells[red].rect.center()) - area.topLeft();
    EXPECT_TRUE(uitest::Near(shot.pixel(cell.x(), cell.y()), qRgb(255, 0, 0), 6));
    EXPECT_EQ(cells[1].rect.top(), cells[5].rect.top());       // first row: cells 1..5
    EXPECT_GT(cells[6].rect.top(), cells[5].rect.top());       // the sixth starts the second row
    EXPECT_EQ(cells[6].rect.left(), cells[1].rect.left());
    popup->close();
}

// A name too long for its column, hovered while another row's number is
// edited with its spin: the whole name lies over the name cell and beyond.
TEST(ListGridScreenshots, PropertyGridShowsACutNameWholeOverItsCell)
{
    uitest::App();
    CSUIDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Properties"));
    dlg.resize(460, 300);
    auto *grid = new CMFCPropertyGridCtrlEx(dlg.Client());
    grid->setGeometry(10, 10, 420, 220);
    const std::wstring longName = L"Seconds between two pictures of the tour";
    auto *dwell = new CMFCPropertyGridPropertyEx(longName, QVariant(15), L"Dwell time");
    auto *count = new CMFCPropertyGridPropertyEx(L"Repeats", QVariant(3), L"How often the tour runs");
    count->EnableSpinControl(true, 1, 10);
    grid->AddProperty(dwell);
    grid->AddProperty(count);
    grid->AddProperty(new CMFCPropertyGridPropertyEx(L"Name", QVariant(QStringLiteral("Lobby tour")), L"The tour's name"));
    grid->SetColumnWidth(150);
    ASSERT_TRUE(ListShotShow(dlg));
    grid->AdjustLayout();
    ASSERT_TRUE(grid->EditItem(count));
    QTest::qWait(100); // painted: the cut name is known
    ASSERT_TRUE(dwell->IsNameTruncated());
    const QPoint over(60, dwell->GetRect().center().y());
    // The pointer goes off the grid first, onto the dialog (a window of
    // ours, so the program sees the move): a run repeated in the same
    // process finds it where the last one left it, and a move to the
    // position the program last saw makes no mouse event.
    const QPoint away = dlg.Client()->mapToGlobal(QPoint(dlg.Client()->width() - 8, dlg.Client()->height() - 8));
    QCursor::setPos(away);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.Client()->underMouse() && !grid->underMouse(); }, 5000));
    QCursor::setPos(grid->viewport()->mapToGlobal(over));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->IsInPlaceToolTipShown(); }, 20000));
    EXPECT_EQ(grid->InPlaceToolTipText(), longName);

    const QRect area(dlg.frameGeometry().topLeft(), QSize(dlg.frameGeometry().width() + 60, dlg.frameGeometry().height()));
    const QImage shot = ListShotGrab(area, &dlg);
    ListShotSave(shot, "property_grid_cut_name_tooltip.png");
    // The tip reaches past the name column, over the value cell.
    const QRect tip = grid->InPlaceToolTipRect().translated(-area.topLeft());
    const int valueLeft = grid->viewport()->mapToGlobal(QPoint(grid->GetLeftColumnWidth() + 1, 0)).x() - area.left();
    EXPECT_GT(tip.right(), valueLeft + 20);
    EXPECT_GT(ListShotShare(shot, tip.top() + 2, valueLeft, tip.right() - 2, grid->palette().toolTipBase().color().rgb()),
              0.5);
    // The spin of the edited row beside its editor.
    ASSERT_NE(count->GetSpinWnd(), nullptr);
    EXPECT_TRUE(count->GetSpinWnd()->isVisible());
    grid->EndEditItem(true);
}
