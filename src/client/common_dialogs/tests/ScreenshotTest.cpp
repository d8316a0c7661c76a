// The sheet as an operator sees it: the basic page with a filled grid, the
// input page with eight rows and the signal editor's list open, and the
// decoder page with a 3 x 4 grid, saved under build/artifacts/common_dialogs/
// and checked by regions. Run once more under Xvfb by CTest.
#include "SheetFixture.h"

#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>

#include <filesystem>

using namespace commontip;

namespace {

QImage Shot(QWidget *sheet, QWidget *popup, const char *name)
{
    QImage img = sheet->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (popup && popup->isVisible()) {
        QPainter p(&img);
        p.drawImage(popup->mapToGlobal(QPoint(0, 0)) - sheet->mapToGlobal(QPoint(0, 0)), popup->grab().toImage());
    }
    const std::filesystem::path dir = PLEXA_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    img.save(QString::fromStdString((dir / name).string()));
    return img;
}

// Pixels of the region that differ from its most common colour.
int Marks(const QImage &img, const QRect &r)
{
    std::map<QRgb, int> counts;
    const QRect in = r.intersected(img.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            ++counts[img.pixel(x, y)];
    int most = 0, total = 0;
    for (const auto &[c, n] : counts) {
        most = std::max(most, n);
        total += n;
    }
    return total - most;
}

QRect In(QWidget *w, QWidget *sheet) { return QRect(w->mapTo(sheet, QPoint(0, 0)), w->size()); }

} // namespace

using Screenshot = SheetOnFakeMaster;

TEST_F(Screenshot, TheSheetsPagesAsTheOperatorSeesThem)
{
    models[L"RT_NDECOLLATOR"] = {L"common", L"NVD-16"};
    descriptions[L"RT_NDECOLLATOR"][L"common"] =
        Desc({{L"Inputs", L"12"}, {L"Outputs", L"2"}, {L"M.IPAddr", L"10.0.0.8"}, {L"M.NetPort", L"5000"}});
    auto d = std::dynamic_pointer_cast<NDECOLLATOR_RESOURCE>(NewRecord(RT_NDECOLLATOR));
    d->name = L"Decoder";
    d->output = 7;
    CDevResSheet *s = Open(d, kModeAdd);
    s->move(40, 40);
    ASSERT_TRUE(sheettest::SpinUntil([s] { return s->isVisible(); }));
    QImage basic = Shot(s, nullptr, "sheet_basic.png");
    // The labels, the grid and the button band show; no tab strip above the page.
    EXPECT_GT(Marks(basic, In(s->BasicPage().NameLabel(), s)), 20);
    EXPECT_GT(Marks(basic, In(s->BasicPage().Grid(), s)), 200);
    EXPECT_GT(Marks(basic, In(s->NextButton(), s)), 50);
    EXPECT_GT(Marks(basic, In(s->CancelButton(), s)), 50);
    EXPECT_LE(s->BasicPage().mapTo(s->TabControl(), QPoint(0, 0)).y(), 2);

    // The input page: eight rows, the signal editor open with its list.
    s->BasicPage().Grid()->SetValue({{L"Inputs", L"8"}});
    Next(s);
    ASSERT_EQ(s->CurrentIndex(), 1);
    auto *list = s->InputPage().List();
    ASSERT_EQ(list->GetItemCount(), 8);
    CSUIInplaceItem *editor = sheettest::OpenEditor(list, 2, 2);
    ASSERT_NE(editor, nullptr);
    auto *combo = qobject_cast<CSUIComboBox *>(editor->GetInplaceWnd());
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    QApplication::processEvents();
    QImage inputs = Shot(s, combo->DropDownWindow(), "sheet_inputs.png");
    QRect lastRow;
    list->GetItemRect(7, &lastRow);
    EXPECT_GT(Marks(inputs, QRect(list->viewport()->mapTo(s, lastRow.topLeft()), lastRow.size())), 20);
    EXPECT_LE(s->InputPage().mapTo(s->TabControl(), QPoint(0, 0)).y(), 2);
    combo->hidePopup();
    list->EndEditItem(false, true);

    // The decoder page: 12 inputs, 3 x 4 windows.
    d->inportcount = 12;
    Next(s);
    Next(s);
    ASSERT_EQ(s->CurrentIndex(), 3);
    ASSERT_EQ(s->WinSizePage().Tabs()->count(), 2);
    CNDecoWinSizePage &page = s->WinSizePage();
    page.RowsEdit()->setText(QStringLiteral("3"));
    page.ColumnsEdit()->setText(QStringLiteral("4"));
    page.BuildButton()->click();
    QApplication::processEvents();
    QImage grid = Shot(s, nullptr, "sheet_decoder.png");
    EXPECT_EQ(page.PaintedCells(), 12);
    // The output tabs show their captions.
    EXPECT_GT(Marks(grid, QRect(page.Tabs()->mapTo(s, page.Tabs()->tabRect(1).topLeft()), page.Tabs()->tabRect(1).size())), 30);
    const QRect cells(page.mapTo(s, page.GridRect().topLeft()), page.GridRect().size());
    const QSize cell = page.CellSize();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const QPoint corner = cells.topLeft() + QPoint(c * cell.width(), r * cell.height());
            // Inside, away from the label: the cell colour; the frame: white.
            EXPECT_TRUE(uitest::Near(grid.pixel(corner + QPoint(6, 6)), qRgb(68, 231, 50))) << r << "," << c;
            EXPECT_TRUE(uitest::Near(grid.pixel(corner + QPoint(cell.width() / 2, 0)), qRgb(255, 255, 255)));
            // The number's label in the middle.
            const QPoint mid = corner + QPoint(cell.width() / 2, cell.height() / 2);
            EXPECT_GT(Marks(grid, QRect(mid - QPoint(30, 8), QSize(60, 16))), 5);
        }
}
