// The workbook writer: target names, borders by range shape, the range
// check, long texts, the replace question and no half files.
#include "LangSupport.h"
#include "XlsxReader.h"

#include <QCL_LogBrowser/SpreadsheetExporter.h>

#include <QCL_SoftwareUI/Format.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace logbrowser;
namespace fs = std::filesystem;

namespace {

// Runs the workbook exporter against real files in a temporary folder made for each test. A
// recorder stands in for the message window: it keeps each text and type and gives back the answer
// the test has set. The tests go through creating a workbook, adding a sheet, selecting a range
// and writing to it, then closing. After that they list the folder for leftovers and read the
// written file back with the test reader, whose rows and columns count from 0 while the exporter's
// count from 1 within the selected range.
class Spreadsheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { logtest::LoadTexts("en"); }
    void SetUp() override
    {
        // A folder of this run's own, whatever else runs the same test.
        std::string folder = (fs::temp_directory_path() / "qcl_sheet_XXXXXX").string();
        // mkdtemp writes the generated name over the X characters in place, so it needs the
        // string's own buffer, and the string holds the real folder name only after this call.
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        dir = folder;
    }
    void TearDown() override { fs::remove_all(dir); }
    // The callback refers to the fixture and reads the answer when it is called, so a test can
    // change the answer after the exporter was made.
    CSpreadsheetExporter::MessageFn Recorder()
    {
        return [this](const std::wstring &text, unsigned type) {
            messages.push_back(text);
            types.push_back(type);
            return answer;
        };
    }
    // Lists whatever is in the folder, temporary files included, which is how leftovers show up.
    // The order of a directory listing is not fixed, so comparing the result directly suits only
    // folders with a single entry.
    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> out;
        for (const auto &e : fs::directory_iterator(dir))
            out.push_back(e.path().filename());
        return out;
    }
    static std::wstring T(const wchar_t *key) { return getLangDesc(logtest::kProgram, key); }
    fs::path dir;
    std::vector<std::wstring> messages;
    std::vector<unsigned> types;
    int answer = kAnswerOk;
};

TEST_F(Spreadsheet, TargetNames)
{
    // Only an ending after the last slash counts, so the dot in a.d is left alone, and only the
    // last ending is replaced: r.e.p becomes r.e.xlsx. A name that already ends in xlsx stays as
    // it is.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"/a/b/report.txt", L"/a/b/report.xlsx"}, {L"/a/b/report", L"/a/b/report.xlsx"},
        {L"/a/b/report.xlsx", L"/a/b/report.xlsx"}, {L"/a.d/report", L"/a.d/report.xlsx"},
        {L"/a/b/r.e.p", L"/a/b/r.e.xlsx"},          {L"report.txt", L"report.xlsx"},
    };
    for (const auto &[chosen, target] : cases)
        EXPECT_EQ(CSpreadsheetExporter::WorkbookPath(chosen), target) << pugi::as_utf8(chosen);
}

TEST_F(Spreadsheet, WritesCellsBordersAndWidths)
{
    CSpreadsheetExporter sheet(Recorder(), logtest::kProgram);
    std::int32_t version = 0;
    ASSERT_TRUE(sheet.CreateWorkbook((dir / "report.txt").wstring(), version));
    EXPECT_EQ(version, 12);
    sheet.AddSheet(L"User Log");
    // Cell positions are relative to the selection: after B1 is selected, position 1, 1 is B1 and
    // not A1. The width also goes to the selected column.
    sheet.SelectRange(L"A1", L"A1");
    sheet.SetColumnWidth(5);
    EXPECT_TRUE(sheet.SetCell(1, 1, L"No."));
    sheet.SelectRange(L"B1", L"B1");
    sheet.SetColumnWidth(20);
    EXPECT_TRUE(sheet.SetCell(1, 1, L"名字"));
    sheet.SelectRange(L"A2", L"B2");
    EXPECT_TRUE(sheet.SetCell(1, 1, L"0"));
    EXPECT_TRUE(sheet.SetCell(1, 2, L"x"));
    sheet.SelectRange(L"A1", L"B2");
    sheet.SetWrapText(1);
    // On this range of two by two, edges and inside lines together give each cell all four sides.
    // A1 gets left and top from the edges, right from the inside vertical and bottom from the
    // inside horizontal.
    for (std::int32_t i : {kEdgeLeft, kEdgeTop, kInsideHorizontal, kInsideVertical, kEdgeRight, kEdgeBottom})
        sheet.SetBorder(i, kThinContinuous, 0);
    // Nothing under the chosen name before Close.
    EXPECT_FALSE(fs::exists(dir / "report.xlsx"));
    EXPECT_TRUE(sheet.Save());
    // Close gets the name as the user chose it, with its txt ending, and writes to the matching
    // xlsx name. With an empty name, as in the tests below, the file goes to the name given to
    // CreateWorkbook.
    ASSERT_TRUE(sheet.Close((dir / "report.txt").wstring()));
    EXPECT_EQ(Files(), (std::vector<fs::path>{"report.xlsx"})); // the temporary name is gone
    EXPECT_TRUE(messages.empty());

    const xlsxtest::Sheet read = xlsxtest::ReadFirstSheet((dir / "report.xlsx").string());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.name, "User Log");
    EXPECT_EQ(read.cells.at({0, 0}).text, "No.");
    EXPECT_EQ(read.cells.at({0, 1}).text, "名字");
    EXPECT_EQ(read.cells.at({1, 0}).text, "0");
    EXPECT_EQ(read.cells.at({1, 1}).text, "x");
    EXPECT_NEAR(read.widths.at(0), 5.71, 0.01); // the file keeps the width with its padding
    EXPECT_NEAR(read.widths.at(1), 20.71, 0.01);
    for (const auto &[at, cell] : read.cells) {
        EXPECT_TRUE(cell.left && cell.top && cell.right && cell.bottom) << at.first << "," << at.second;
        EXPECT_TRUE(cell.wrap);
    }
}

// Cells, borders and wrapping given in any order, over rows that exist and
// rows that do not yet, far out on the sheet too, each land on their cell.
TEST_F(Spreadsheet, CellsInAnyOrderAndFarOutLandOnTheirCells)
{
    CSpreadsheetExporter sheet(Recorder(), logtest::kProgram);
    std::int32_t version = 0;
    ASSERT_TRUE(sheet.CreateWorkbook((dir / "order").wstring(), version));
    sheet.AddSheet(L"S");
    // Starts in row 5 and then goes back to row 2, where C2 is written before A2, so both rows and
    // cells arrive out of order.
    sheet.SelectRange(L"B5", L"B5");
    EXPECT_TRUE(sheet.SetCell(1, 1, L"b5"));
    sheet.SelectRange(L"A2", L"C2");
    EXPECT_TRUE(sheet.SetCell(1, 3, L"c2"));
    EXPECT_TRUE(sheet.SetCell(1, 1, L"a2"));
    // The last cell a sheet can have, column 16384 and row 1048576; the reader finds it at
    // 1048575, 16383.
    sheet.SelectRange(L"XFD1048576", L"XFD1048576");
    EXPECT_TRUE(sheet.SetCell(1, 1, L"last"));
    // Rows 1 to 6: 2 and 5 exist, the others are made by the border.
    sheet.SelectRange(L"B1", L"C6");
    sheet.SetBorder(kEdgeLeft, kThinContinuous, 0);
    sheet.SelectRange(L"A4", L"A4");
    // Wrapping is set on a cell that has no text yet and has to survive the text written
    // afterwards.
    sheet.SetWrapText(1);
    EXPECT_TRUE(sheet.SetCell(1, 1, L"a4"));
    sheet.SelectRange(L"A2", L"A2");
    EXPECT_TRUE(sheet.SetCell(1, 1, L"a2 again"));
    ASSERT_TRUE(sheet.Close(L""));
    EXPECT_TRUE(messages.empty());

    const xlsxtest::Sheet read = xlsxtest::ReadFirstSheet((dir / "order.xlsx").string());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.cells.at({4, 1}).text, "b5");
    EXPECT_EQ(read.cells.at({1, 2}).text, "c2");
    EXPECT_EQ(read.cells.at({1, 0}).text, "a2 again");
    EXPECT_EQ(read.cells.at({1048575, 16383}).text, "last");
    EXPECT_EQ(read.cells.at({3, 0}).text, "a4");
    EXPECT_TRUE(read.cells.at({3, 0}).wrap);
    for (int row = 0; row < 6; ++row) {
        EXPECT_TRUE(read.cells.count({row, 1}) && read.cells.at({row, 1}).left) << "row " << row;
        // The left edge of B1:C6 belongs to column B alone. Most cells of column C do not exist in
        // the file, so existence is tested first; C2 exists through its text and must have no left
        // side.
        EXPECT_FALSE(read.cells.count({row, 2}) && read.cells.at({row, 2}).left) << "row " << row;
    }
    EXPECT_FALSE(read.cells.at({4, 1}).wrap);
    EXPECT_EQ(read.cells.size(), 10u); // B1 to B6 (b5 among them), a2, c2, a4 and the last
}

// Which sides each cell of a range gets from one border index.
TEST_F(Spreadsheet, BordersByRangeShape)
{
    struct Case {
        const wchar_t *first, *last;
        std::int32_t index;
        int cellsWithAnySide;
    };
    // The inside vertical of A1:C1 touches three cells: A1 on its right, B1 on both sides and C1
    // on its left. The left edge of A1:C2 touches the two cells of column A, the bottom edge the
    // three cells of row 2.
    const Case cases[] = {
        {L"A1", L"C1", kInsideHorizontal, 0}, // one row: no inside horizontal
        {L"A1", L"A3", kInsideVertical, 0},   // one column: no inside vertical
        {L"A1", L"C2", kInsideHorizontal, 6}, // two rows: bottom of row 1, top of row 2
        {L"A1", L"C1", kInsideVertical, 3},
        {L"A1", L"C2", kEdgeLeft, 2},
        {L"A1", L"C2", kEdgeBottom, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(pugi::as_utf8(c.first) + ":" + pugi::as_utf8(c.last) + " " + std::to_string(c.index));
        CSpreadsheetExporter sheet(Recorder(), logtest::kProgram);
        std::int32_t version = 0;
        // Each round writes to the same name, so from the second on the file exists and the
        // recorder's OK answer lets it be replaced.
        ASSERT_TRUE(sheet.CreateWorkbook((dir / "b").wstring(), version));
        sheet.AddSheet(L"S");
        sheet.SelectRange(c.first, c.last);
        sheet.SetBorder(c.index, kThinContinuous, 0);
        ASSERT_TRUE(sheet.Close(L""));
        const xlsxtest::Sheet read = xlsxtest::ReadFirstSheet((dir / "b.xlsx").string());
        int withSide = 0;
        for (const auto &[at, cell] : read.cells)
            withSide += cell.left || cell.top || cell.right || cell.bottom;
        EXPECT_EQ(withSide, c.cellsWithAnySide);
    }
}

TEST_F(Spreadsheet, CellOutsideTheRangeIsRefused)
{
    CSpreadsheetExporter sheet(Recorder(), logtest::kProgram);
    std::int32_t version = 0;
    ASSERT_TRUE(sheet.CreateWorkbook((dir / "r").wstring(), version));
    sheet.AddSheet(L"S");
    sheet.SelectRange(L"B2", L"D2");
    EXPECT_EQ(sheet.RowCount(), 1);
    EXPECT_EQ(sheet.ColumnCount(), 3);
    struct Case {
        std::int32_t row, column;
        bool ok;
    };
    // Row and column are checked at both ends: 1, 3 is the last cell of the range, D2, and the
    // others lie just past it, at 0 or below.
    for (const Case &c : {Case{1, 3, true}, Case{2, 1, false}, Case{1, 4, false}, Case{0, 1, false}, Case{1, -1, false}})
        EXPECT_EQ(sheet.SetCell(c.row, c.column, L"v"), c.ok) << c.row << "," << c.column;
    // One message for each of the four refused cells and none for the accepted one.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], ui::FormatLangText(T(L"IDS_ERROR_ROWCOLOVERFLOW_SET"), {2LL, 1LL, 1LL, 3LL, 2LL, 1LL}));
    EXPECT_NE(messages[0], T(L"IDS_ERROR_ROWCOLOVERFLOW_SET")); // filled with the six values
    // A range beyond the sheet selects nothing.
    sheet.SelectRange(L"A1", L"A1048577");
    EXPECT_EQ(sheet.RowCount(), 0);
    EXPECT_FALSE(sheet.SetCell(1, 1, L"v"));
    sheet.SelectRange(L"XFE1", L"XFE1");
    EXPECT_FALSE(sheet.SetCell(1, 1, L"v"));
    sheet.SelectRange(L"XFD1048576", L"XFD1048576");
    EXPECT_TRUE(sheet.SetCell(1, 1, L"last"));
    ASSERT_TRUE(sheet.Close(L""));
    const xlsxtest::Sheet read = xlsxtest::ReadFirstSheet((dir / "r.xlsx").string());
    EXPECT_EQ(read.cells.size(), 2u); // D2 and the sheet's last cell
    EXPECT_EQ(read.cells.at({1, 3}).text, "v");
    EXPECT_EQ(read.cells.at({1048575, 16383}).text, "last");
}

TEST_F(Spreadsheet, LongTextIsCutWithAMark)
{
    CSpreadsheetExporter sheet(Recorder(), logtest::kProgram);
    std::int32_t version = 0;
    ASSERT_TRUE(sheet.CreateWorkbook((dir / "long").wstring(), version));
    sheet.AddSheet(L"S");
    sheet.SelectRange(L"A1", L"B1");
    // Over the limit: the text is cut to one character less than the limit and the mark takes the
    // last place, so the cell is exactly full. The second cell sits at the limit and gets no mark.
    EXPECT_TRUE(sheet.SetCell(1, 1, std::wstring(40000, L'x')));
    EXPECT_TRUE(sheet.SetCell(1, 2, std::wstring(kMaxCellChars, L'y')));
    ASSERT_TRUE(sheet.Close(L"")) << (messages.empty() ? "" : pugi::as_utf8(messages[0]));
    const xlsxtest::Sheet read = xlsxtest::ReadFirstSheet((dir / "long.xlsx").string());
    const std::string cut = read.cells.at({0, 0}).text;
    EXPECT_EQ(cut, std::string(kMaxCellChars - 1, 'x') + "…");
    EXPECT_EQ(read.cells.at({0, 1}).text, std::string(kMaxCellChars, 'y')); // at the limit: kept whole
}

TEST_F(Spreadsheet, ExistingFileAsksAndCancelKeepsIt)
{
    const fs::path old = dir / "keep.xlsx";
    std::ofstream(old) << "old";
    answer = kAnswerCancel;
    {
        // The inner scope destroys the exporter before the folder is listed, so anything it left
        // behind would be seen.
        CSpreadsheetExporter sheet(Recorder(), logtest::kProgram);
        std::int32_t version = 0;
        // The question comes when the workbook is created, not when it is closed, so a user who
        // declines has lost no work.
        EXPECT_FALSE(sheet.CreateWorkbook((dir / "keep.txt").wstring(), version));
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], T(L"IDS_STR_FILE_REPLACE"));
    EXPECT_EQ(types[0], kMsgOkCancelQuestion);
    EXPECT_EQ(Files(), (std::vector<fs::path>{"keep.xlsx"}));
    std::ifstream in(old);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "old");

    // OK: the old file stays until the new one is complete, then is replaced.
    answer = kAnswerOk;
    {
        CSpreadsheetExporter sheet(Recorder(), logtest::kProgram);
        std::int32_t version = 0;
        ASSERT_TRUE(sheet.CreateWorkbook((dir / "keep").wstring(), version));
        sheet.AddSheet(L"S");
        sheet.SelectRange(L"A1", L"A1");
        sheet.SetCell(1, 1, L"new");
        // Dropped without Close (a cancelled export): the old file is intact.
    }
    EXPECT_EQ(Files(), (std::vector<fs::path>{"keep.xlsx"}));
    // The old content is plain text and not a workbook, so the reader failing on it shows that the
    // file was not replaced.
    EXPECT_FALSE(xlsxtest::ReadFirstSheet(old.string()).ok);
    {
        CSpreadsheetExporter sheet(Recorder(), logtest::kProgram);
        std::int32_t version = 0;
        ASSERT_TRUE(sheet.CreateWorkbook((dir / "keep").wstring(), version));
        sheet.AddSheet(L"S");
        sheet.SelectRange(L"A1", L"A1");
        sheet.SetCell(1, 1, L"new");
        ASSERT_TRUE(sheet.Close(L""));
    }
    EXPECT_EQ(xlsxtest::ReadFirstSheet(old.string()).cells.at({0, 0}).text, "new");
}

TEST_F(Spreadsheet, SaveAnswersWhetherThereIsAWorkbookToWrite)
{
    CSpreadsheetExporter sheet(Recorder(), logtest::kProgram);
    EXPECT_FALSE(sheet.Save()) << "no workbook yet";
    // An ordinary file used as the parent folder: nothing can be created below it.
    const fs::path notDir = dir / "file";
    std::ofstream(notDir) << "x";
    std::int32_t version = 0;
    EXPECT_FALSE(sheet.CreateWorkbook((notDir / "report").wstring(), version));
    EXPECT_FALSE(sheet.Save()) << "the workbook could not be made";
    // The same exporter works again after a failed attempt, so the failure leaves no state that
    // blocks the next one.
    ASSERT_TRUE(sheet.CreateWorkbook((dir / "saved").wstring(), version));
    sheet.AddSheet(L"S");
    EXPECT_TRUE(sheet.Save());
    ASSERT_TRUE(sheet.Close(L""));
    EXPECT_FALSE(sheet.Save()) << "written and closed";
    EXPECT_TRUE(fs::exists(dir / "saved.xlsx"));
}

TEST_F(Spreadsheet, FolderThatTakesNoFileFails)
{
    const fs::path notDir = dir / "file";
    std::ofstream(notDir) << "x";
    CSpreadsheetExporter sheet(Recorder(), logtest::kProgram);
    std::int32_t version = 0;
    EXPECT_FALSE(sheet.CreateWorkbook((notDir / "report").wstring(), version));
    EXPECT_EQ(messages.size(), 1u);
    // A folder under the target name cannot be replaced.
    fs::create_directories(dir / "taken.xlsx");
    messages.clear();
    EXPECT_FALSE(sheet.CreateWorkbook((dir / "taken").wstring(), version));
    ASSERT_EQ(messages.size(), 1u);
    // This is the only message, so the replace question was not asked: for a folder in the way an
    // OK could not be carried out.
    EXPECT_EQ(messages[0], T(L"IDS_ERROR_CLOSEFILEBEFOREOPEN"));
}

} // namespace
