// Widget tests of the decoder's window-size page: the grid's geometry, the
// tabs per output channel, build and its refusal, painting, view mode and
// what Finish stores.
#include "SheetFixture.h"

#include "sheet/ResourceObjects.h"

#include <QCL_SoftwareUI/Format.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

using namespace commontip;

TEST(WinSizeGrid, CellsFillTheFrameAtFourToThree)
{
    const struct {
        std::uint32_t rows, columns;
        QSize cell;
        QRect grid;
    } cases[] = {
        {2, 2, {200, 150}, {0, 0, 400, 300}},
        {1, 4, {100, 75}, {0, 112, 400, 75}},
        {3, 4, {100, 75}, {0, 37, 400, 225}},
    };
    for (const auto &c : cases) {
        int w = 0, h = 0;
        QRect grid;
        CNDecoWinSizePage::ComputeGrid(QRect(0, 0, 400, 300), c.rows, c.columns, w, h, grid);
        EXPECT_EQ(QSize(w, h), c.cell);
        EXPECT_EQ(grid, c.grid);
    }
    // 0 rows: nothing changes.
    int w = 7, h = 9;
    QRect grid(1, 2, 3, 4);
    CNDecoWinSizePage::ComputeGrid(QRect(0, 0, 400, 300), 0, 4, w, h, grid);
    EXPECT_EQ(grid, QRect(1, 2, 3, 4));
    EXPECT_EQ(w, 7);
}

class WinSizePage : public SheetOnFakeMaster {
protected:
    std::shared_ptr<NDECOLLATOR_RESOURCE> Decoder(std::uint32_t inputs, std::uint32_t outputs)
    {
        auto d = std::dynamic_pointer_cast<NDECOLLATOR_RESOURCE>(
            GetResourceFactory(RT_NDECOLLATOR)->CreateResource(L"", L""));
        d->name = L"Dec";
        d->output = 3;
        d->inportcount = inputs;
        d->outportcount = outputs;
        for (std::uint32_t i = 1; i <= outputs; ++i) {
            SPATH_OUTPUT_STATIC o;
            o.logicno = i;
            o.support = {7};
            d->outport.push_back(o);
        }
        models[L"RT_NDECOLLATOR"] = {L"common"};
        descriptions[L"RT_NDECOLLATOR"][L"common"] =
            Desc({{L"Inputs", std::to_wstring(inputs)}, {L"Outputs", std::to_wstring(outputs)}});
        return d;
    }
    void Build(CNDecoWinSizePage &page, int rows, int columns)
    {
        page.RowsEdit()->setText(QString::number(rows));
        page.ColumnsEdit()->setText(QString::number(columns));
        page.BuildButton()->click();
    }
};

TEST_F(WinSizePage, TabsPerOutputBuildAndRefuseTooManyWindows)
{
    auto d = Decoder(12, 2);
    CDevResSheet *s = Open(d, kModeAdd);
    CNDecoWinSizePage &page = s->WinSizePage();
    s->TabControl()->SelectTab(s->TabControl()->GetTabHandleByIndex(3));
    ASSERT_TRUE(page.isVisible());
    ASSERT_EQ(page.Tabs()->count(), 2);
    EXPECT_EQ(page.Tabs()->tabText(0).toStdWString(), ui::FormatLangText(Text(L"IDS_STR_OUTPUTCHANNEL"), {1LL}));
    EXPECT_EQ(page.Tabs()->tabText(1).toStdWString(), ui::FormatLangText(Text(L"IDS_STR_OUTPUTCHANNEL"), {2LL}));
    EXPECT_EQ(page.Tabs()->tabText(0), QStringLiteral("output 1"));
    Build(page, 3, 4);
    EXPECT_EQ(page.Rows(), 3u);
    page.repaint();
    EXPECT_EQ(page.PaintedCells(), 12);

    sheettest::BoxWatcher boxes;
    Build(page, 4, 4);
    ASSERT_TRUE(sheettest::SpinUntil([&] { return !boxes.texts.empty(); }));
    EXPECT_EQ(boxes.texts[0].find(Text(L"IDS_ERROR_WRONGROWCOL")), 0u);
    EXPECT_NE(boxes.texts[0].find(ui::FormatLangText(Text(L"IDS_ERROR_WRONGROWCOL_DETAIL"), {4LL, 4LL, 12LL})),
              std::wstring::npos);
    EXPECT_EQ(page.Rows(), 3u); // the entry keeps its values
    EXPECT_EQ(page.SplitTable().at(0).row, 3u);
    // 65536 x 65536 does not pass as 0.
    Build(page, 65536, 65536);
    ASSERT_TRUE(sheettest::SpinUntil([&] { return boxes.texts.size() == 2; }));
    EXPECT_EQ(page.Columns(), 4u);

    // Each tab shows its own grid.
    page.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(page.RowsEdit()->text(), QStringLiteral("0"));
    Build(page, 1, 2);
    page.Tabs()->setCurrentIndex(0);
    EXPECT_EQ(page.RowsEdit()->text(), QStringLiteral("3"));
    EXPECT_EQ(page.ColumnsEdit()->text(), QStringLiteral("4"));
    // 0 rows are stored and draw nothing.
    Build(page, 0, 4);
    page.repaint();
    EXPECT_EQ(page.PaintedCells(), 0);
}

TEST_F(WinSizePage, FinishInAddModeStoresOneItemPerOutput)
{
    auto d = Decoder(12, 2);
    CDevResSheet *s = Open(d, kModeAdd);
    s->BasicPage().NameEdit()->setText(QStringLiteral("Dec"));
    Next(s);
    Next(s);
    Next(s);
    ASSERT_EQ(s->CurrentIndex(), 3);
    Build(s->WinSizePage(), 3, 4);
    Next(s);
    EXPECT_TRUE(sheettest::SpinUntil([s] { return !s->isVisible(); }));
    ASSERT_EQ(d->decollator.size(), 2u);
    EXPECT_EQ(d->decollator.front().row, 3u);
    EXPECT_EQ(d->decollator.front().column, 4u);
    EXPECT_EQ(d->decollator.back().row, 0u);
    EXPECT_EQ(d->decollator.back().outport, 2u);
    EXPECT_EQ(Count(0x2006), 1);
}

TEST_F(WinSizePage, ViewDisablesTheFieldsAndStoresNothing)
{
    auto d = Decoder(12, 1);
    DECODER_OUTPUT item;
    item.row = 2;
    item.column = 2;
    item.outport = 1;
    d->decollator.push_back(item);
    CDevResSheet *s = Open(d, kModeView);
    CNDecoWinSizePage &page = s->WinSizePage();
    page.OnSetActive();
    EXPECT_FALSE(page.RowsEdit()->isEnabled());
    EXPECT_FALSE(page.ColumnsEdit()->isEnabled());
    EXPECT_FALSE(page.Frame()->isEnabled());
    EXPECT_EQ(page.RowsEdit()->text(), QStringLiteral("2"));
    EXPECT_EQ(page.OnFinish(), kFinishDone);
    EXPECT_EQ(s->Commits(), 0);
}
