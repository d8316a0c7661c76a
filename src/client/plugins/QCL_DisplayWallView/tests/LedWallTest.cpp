// The LED wall canvas under the offscreen platform: the even unit size of a
// custom grid, the custom-grid file beside the program, the window
// rectangle, the grid commands refused while windows are open, and the
// zoom-region and custom-grid dialogs.
#include "ModalProbe.h"
#include "WallTestSupport.h"
#include "WmStacking.h"

#include "../canvas/CanvasPrompts.h"
#include "../canvas/WallMenu.h"
#include "../led/GridDialogs.h"
#include "../led/SenderConfigDlg.h"
#include "../led/LedIpConfigDlg.h"
#include "../led/LedUsbSetOptionDlg.h"
#include "../led/PictureCommands.h"

#include <QRadioButton>
#include "../led/TVKLedWall.h"
#include "../wall_window/TVKWnd.h"
#include "../WallViewConstants.h"

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/Types.h>
#include <plexa_os/Ini.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>

#include <fstream>

using namespace walltest;
using namespace wallview;

namespace {

TEST(LedUnitSize, CustomValuesDivideTheScreenAndAreMadeEven)
{
    struct Case {
        const char *name;
        int wallWidth, wallHeight, rows, columns, customRows, customColumns, unitWidth, unitHeight;
    };
    // Each side is divided with the fraction dropped, then lowered to an even number: 3840 / 7
    // gives 548, while 1920 / 9 gives 213 and becomes 212. A custom count of 0 falls back to the
    // wall's own count for that side alone, so 3 rows without columns on a 2 x 4 wall give 960 x
    // 720. Zero rows on both sides must give height 0 and not a division by zero.
    const Case cases[] = {
        {"3 x 5 on 3840 x 2160", 3840, 2160, 2, 2, 3, 5, 768, 720},
        {"7 columns", 3840, 2160, 2, 2, 3, 7, 548, 720},
        {"7 rows on 1920 x 1080", 1920, 1080, 2, 2, 7, 9, 212, 154},
        {"9 columns: 213 made even", 1920, 1080, 1, 2, 0, 9, 212, 1080},
        {"only the rows set: the wall's columns", 3840, 2160, 2, 4, 3, 0, 960, 720},
        {"no custom grid", 3840, 2160, 2, 2, 0, 0, 1920, 1080},
        {"a wall without rows", 3840, 2160, 0, 2, 0, 0, 1920, 0},
    };
    for (const Case &c : cases) {
        // The -1 is no possible size, so an output the function forgets to write is noticed.
        int w = -1, h = -1;
        LedUnitSize(c.wallWidth, c.wallHeight, c.rows, c.columns, c.customRows, c.customColumns, w, h);
        EXPECT_EQ(w, c.unitWidth) << c.name;
        EXPECT_EQ(h, c.unitHeight) << c.name;
    }
}

class LedGridFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name make the folder unique, so tests run in parallel do not
        // share a file. Removing it first drops whatever an earlier process with the same id left
        // behind.
        folder = std::filesystem::temp_directory_path() /
                 ("led_grid_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        file = folder / "LEDCustomSize.ini";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the caller reads the file.
    void Write(const std::string &text) { std::ofstream(file) << text; }
    std::filesystem::path folder, file;
};

TEST_F(LedGridFile, ReadsCountsOfTheWallsSectionAndRefusesWhatIsNoCount)
{
    // Three sections: a proper one, one with other letter case and a value that is no number, and
    // one with zero and a negative count.
    Write("[RT_WALL.a]\nRowNum=3\nColNum=5\n[rt_wall.B]\nrownum=2\ncolnum=abc\n[RT_WALL.c]\nRowNum=0\nColNum=-4\n");
    struct Case {
        const wchar_t *wall;
        int rows, columns;
    };
    // Section and key names match in any letter case, so RT_WALL.b finds [rt_wall.B] and its 2
    // rows. "abc", 0 and -4 all read as 0, which stands for no custom grid, and so do an unknown
    // and an empty wall name.
    const Case cases[] = {{L"RT_WALL.a", 3, 5}, {L"RT_WALL.b", 2, 0}, {L"RT_WALL.c", 0, 0}, {L"RT_WALL.none", 0, 0},
                          {L"", 0, 0}};
    for (const Case &c : cases) {
        // Starting from -1 shows that both outputs are set to 0 when nothing is found, rather than
        // left as the caller had them.
        int rows = -1, columns = -1;
        ReadLedCustomGrid(file, c.wall, rows, columns);
        EXPECT_EQ(rows, c.rows) << QString::fromWCharArray(c.wall).toStdString();
        EXPECT_EQ(columns, c.columns) << QString::fromWCharArray(c.wall).toStdString();
    }
    int rows = -1, columns = -1;
    ReadLedCustomGrid(folder / "missing.ini", L"RT_WALL.a", rows, columns);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);
}

TEST_F(LedGridFile, SavingCreatesTheFileAndKeepsOtherWalls)
{
    ASSERT_TRUE(SaveLedCustomGrid(file, L"RT_WALL.a", 3, 5));
    ASSERT_TRUE(SaveLedCustomGrid(file, L"RT_WALL.b", 4, 6));
    // The other spelling must overwrite the section made by the first save and not add a second
    // one, while RT_WALL.b keeps its 4 and 6.
    ASSERT_TRUE(SaveLedCustomGrid(file, L"rt_wall.A", 0, 0));
    plexa::os::IniFile ini;
    ASSERT_TRUE(ini.Load(file));
    // Read as text, because "0" has to stand in the file; as a number, a missing key could pass
    // for it.
    EXPECT_EQ(ini.GetString("RT_WALL.a", "RowNum"), "0");
    EXPECT_EQ(ini.GetString("RT_WALL.a", "ColNum"), "0");
    EXPECT_EQ(ini.GetInt("RT_WALL.b", "RowNum"), 4);
    EXPECT_EQ(ini.GetInt("RT_WALL.b", "ColNum"), 6);
    // A line break would split the section header into two lines of the file and so write
    // something other than this wall's section. An empty name is refused as well.
    EXPECT_FALSE(SaveLedCustomGrid(file, L"RT_WALL.x\nRowNum", 1, 1)) << "a line break is no section name";
    EXPECT_FALSE(SaveLedCustomGrid(file, L"", 1, 1));
}

// ---- The canvas ---------------------------------------------------------------------------------

class LedCanvas : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
        // This is the file the canvas itself uses, not one in a temporary folder, so a test must
        // leave no sections of its own in it.
        file = CTVKWall::LedCustomSizeFile();
    }
    void TearDown() override
    {
        // The test's canvases are locals and are gone before TearDown runs. A canvas writes its
        // grid when it goes, so removing the sections earlier would let them come back.
        ForgetGrids();
        // Tests install hooks that capture their own locals or the fixture; left in place, the
        // hook would refer to objects that no longer exist.
        CanvasPrompts::Instance().SetMessageBox({});
        WallFixture::TearDown();
    }
    // An LED wall of one unit row and two columns of the given screen.
    std::shared_ptr<WALL_RESOURCE> AddLedWall(const std::wstring &id, int width, int height)
    {
        // One row and two columns: a 3840 x 2160 wall gets units of 1920 x 2160, the size the
        // canvas must return to without a custom grid.
        auto wall = MakeWall(id, L"LED", 1, 2, width / 2, height, L"LED-Y6.u");
        wall->wallwidth = static_cast<std::uint32_t>(width);
        wall->wallheight = static_cast<std::uint32_t>(height);
        AddWall(wall);
        // Remembered so that ForgetGrids can remove this wall's section from the shared file.
        used.push_back(id);
        return wall;
    }
    std::unique_ptr<CTVKLedWall> MakeLed(const std::shared_ptr<WALL_RESOURCE> &wall, QSize size = {800, 450})
    {
        // The canvas is handed over loaded, since its windows arrive after Start and commands
        // depend on whether some are open. EXPECT is used because ASSERT cannot return from a
        // function that has a result. Dropping the returned pointer destroys the canvas, which is
        // what triggers the writing of its grid.
        auto canvas = std::make_unique<CTVKLedWall>(wall, &host);
        canvas->resize(size);
        canvas->show();
        canvas->Start();
        EXPECT_TRUE(SpinUntil([&] { return canvas->WindowsLoaded(); }));
        return canvas;
    }
    void ForgetGrids()
    {
        // Deletes the sections of walls this test added and leaves the rest of the file as it is.
        // When the file cannot be loaded there is nothing to remove.
        plexa::os::IniFile ini;
        if (!ini.Load(file))
            return;
        for (const std::wstring &id : used)
            ini.DeleteSection(QString::fromStdWString(id).toStdString());
        ini.Save(file);
    }
    std::filesystem::path file;
    std::vector<std::wstring> used;
};

// An LED wall that counts which of its dialogs a menu entry asks for.
class CountingLedWall : public CTVKLedWall {
public:
    using CTVKLedWall::CTVKLedWall;
    // Both overrides replace the step that would show a dialog, so the menu tests can count the
    // calls without having to answer a modal window.
    void OpenUnitConfig() override { ++configurations; }
    void OpenUnitAdjustAt(QPoint) override { ++adjustments; }
    int configurations = 0, adjustments = 0;
};

// "Wall configuration" opens the wall's configuration from the window menu
// as from the wall menu, and "LED wall operations" the adjustment.
TEST_F(LedCanvas, WallConfigurationOfTheWindowMenuOpensTheConfigurationNotTheAdjustment)
{
    auto wall = AddLedWall(L"RT_WALL.ledmenu", 1920, 1080);
    // Built by hand because MakeLed creates the plain canvas class, whose dialogs would really
    // open.
    auto canvas = std::make_unique<CountingLedWall>(wall, &host);
    canvas->resize(800, 450);
    canvas->show();
    canvas->Start();
    ASSERT_TRUE(SpinUntil([&] { return canvas->WindowsLoaded(); }));
    auto record = MakeWindow(7, WT_DSP, 0, 0, 960, 540, L"S");
    // The window is announced as a message and appears on the canvas later, so the test has to
    // wait before it may use the pointer from FindWnd.
    Push(*canvas, WM_WNDS_OPENED, {Opened(canvas->WallId(), record)});
    ASSERT_TRUE(SpinUntil([&] { return canvas->FindWnd(7) != nullptr; }));
    CTVKWnd *wnd = canvas->FindWnd(7);
    // The two menus number their commands separately. 277 in the window menu and 77 and 31 in the
    // wall menu must all end in OpenUnitConfig, while 276 ends in OpenUnitAdjustAt. Checking both
    // counters after the first command catches the two being swapped.
    wnd->ExecuteWndMenuCommand(277, {*record}, canvas->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(canvas->configurations, 1);
    EXPECT_EQ(canvas->adjustments, 0);
    wnd->ExecuteWndMenuCommand(276, {*record}, canvas->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(canvas->adjustments, 1);
    canvas->ExecuteWallMenuCommand(77, L"", {});
    EXPECT_EQ(canvas->configurations, 2) << "the wall menu's entry of the same name";
    canvas->ExecuteWallMenuCommand(31, L"", {});
    EXPECT_EQ(canvas->configurations, 3);
}

TEST_F(LedCanvas, TheStoredGridGivesTheUnitSizeAndTheWindowRectangle)
{
    auto wall = AddLedWall(L"RT_WALL.led1", 3840, 2160);
    // Has to precede MakeLed: the canvas takes the stored grid when it is set up.
    ASSERT_TRUE(SaveLedCustomGrid(file, wall->oid, 3, 5));
    auto canvas = MakeLed(wall);
    EXPECT_TRUE(canvas->IsLedLayout());
    EXPECT_EQ(canvas->CustomRows(), 3);
    EXPECT_EQ(canvas->CustomColumns(), 5);
    // 3840 / 5 = 768 and 2160 / 3 = 720; both are even already, so no rounding hides in this case.
    EXPECT_EQ(canvas->UnitWidth(), 768);
    EXPECT_EQ(canvas->UnitHeight(), 720);
    EXPECT_EQ(canvas->MenuState().customRows, 3) << "the menu rules see the grid";
    // The grid is laid out in 3 x 5 cells of the LED unit's aspect.
    EXPECT_EQ(canvas->WallRect().width(), 5 * canvas->CellWidth());
    EXPECT_EQ(canvas->WallRect().height(), 3 * canvas->CellHeight());
    // A window over columns 1 and 2 of row 0.
    const QPoint o = canvas->GetGridOrigin(0);
    // The rectangle is in canvas pixels and the result in wall pixels, one cell standing for one
    // unit. It starts one cell in and spans two cells, so left is 1 x 768 and width 2 x 768 =
    // 1536, whatever size the canvas is drawn at.
    const QRect over(o.x() + canvas->CellWidth(), o.y(), 2 * canvas->CellWidth(), canvas->CellHeight());
    TVK_RECT r;
    ASSERT_TRUE(canvas->GetWndWallRect(over, r));
    EXPECT_EQ(r.left, 768);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.width, 1536u);
    EXPECT_EQ(r.height, 720u);
}

TEST_F(LedCanvas, OneCustomValueSizesTheUnitsButTheWallsGridIsDrawn)
{
    auto wall = AddLedWall(L"RT_WALL.led2", 1920, 1080);
    // With rows at 0 only the column count is custom: the width is 1920 / 9 made even, 212, and
    // the height remains that of the wall's single row.
    ASSERT_TRUE(SaveLedCustomGrid(file, wall->oid, 0, 9));
    auto canvas = MakeLed(wall);
    EXPECT_EQ(canvas->UnitWidth(), 212);
    EXPECT_EQ(canvas->UnitHeight(), 1080);
    // Both values go in as the wall's own counts and may be replaced. With just one custom count
    // they have to come back unchanged, although the unit size above already follows it.
    int rows = 1, columns = 2;
    canvas->AdjustDrawnGrid(rows, columns);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(columns, 2);
}

TEST_F(LedCanvas, RestoringTheDefaultGridIsWrittenWhenTheCanvasGoesAndReadBack)
{
    auto wall = AddLedWall(L"RT_WALL.led3", 3840, 2160);
    ASSERT_TRUE(SaveLedCustomGrid(file, wall->oid, 3, 5));
    {
        // The inner block sets the canvas's lifetime. Its closing brace destroys the canvas and so
        // writes the file, which is why the file is checked once inside and again after it.
        auto canvas = MakeLed(wall);
        // Command 29 drops the custom grid at once in memory: the unit goes back to 3840 / 2 by
        // 2160 / 1.
        canvas->ExecuteWallMenuCommand(29, L"", {});
        EXPECT_EQ(canvas->CustomRows(), 0);
        EXPECT_EQ(canvas->UnitWidth(), 1920);
        EXPECT_EQ(canvas->UnitHeight(), 2160);
        int rows = -1, columns = -1;
        ReadLedCustomGrid(file, wall->oid, rows, columns);
        EXPECT_EQ(rows, 3) << "the file changes only when the canvas goes";
    }
    plexa::os::IniFile ini;
    ASSERT_TRUE(ini.Load(file));
    // The section stays with zeros in it instead of being removed; a later canvas reads them as no
    // custom grid.
    EXPECT_EQ(ini.GetString("RT_WALL.led3", "RowNum"), "0");
    EXPECT_EQ(ini.GetString("RT_WALL.led3", "ColNum"), "0");
    auto again = MakeLed(wall);
    EXPECT_EQ(again->CustomRows(), 0);
    EXPECT_EQ(again->CustomColumns(), 0);
}

TEST_F(LedCanvas, TheCustomGridDialogSetsTheGridAndTheNextCanvasKeepsIt)
{
    auto wall = AddLedWall(L"RT_WALL.led4", 3840, 2160);
    {
        auto canvas = MakeLed(wall);
        // The command blocks in the modal dialog, so the fields are filled from the callback that
        // runs while it is open. No grid is stored for this wall, hence the 0 it opens with.
        bool seen = WithNextModal<CCustomWallSizeDlg>([&] { canvas->ExecuteWallMenuCommand(28, L"", {}); },
                                                      [](CCustomWallSizeDlg &dlg) {
                                                          EXPECT_EQ(dlg.RowsField()->text(), QStringLiteral("0"));
                                                          dlg.RowsField()->setText(QStringLiteral("3"));
                                                          dlg.ColumnsField()->setText(QStringLiteral("7"));
                                                          dlg.OnConfirm();
                                                      });
        ASSERT_TRUE(seen);
        EXPECT_EQ(canvas->CustomRows(), 3);
        EXPECT_EQ(canvas->CustomColumns(), 7);
        // 3840 / 7 is 548 after dropping the fraction, and 2160 / 3 is 720. The drawn wall must be
        // seven cells wide right after the dialog closes.
        EXPECT_EQ(canvas->UnitWidth(), 548);
        EXPECT_EQ(canvas->UnitHeight(), 720);
        EXPECT_EQ(canvas->WallRect().width(), 7 * canvas->CellWidth());
    }
    // The first canvas is gone by now, so these counts can come only from the file it wrote.
    auto again = MakeLed(wall);
    EXPECT_EQ(again->CustomRows(), 3);
    EXPECT_EQ(again->CustomColumns(), 7);
}

TEST_F(LedCanvas, GridCommandsAreRefusedWhileAWindowIsOpen)
{
    auto wall = AddLedWall(L"RT_WALL.led5", 3840, 2160);
    ASSERT_TRUE(SaveLedCustomGrid(file, wall->oid, 3, 5));
    {
        // The window list is shared with the fake master, so it is changed under its lock, and
        // before the canvas is made so that the window is among those it loads.
        std::lock_guard<std::mutex> g(windows.lock);
        windows.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 768, 720)};
    }
    auto canvas = MakeLed(wall);
    std::vector<std::wstring> messages;
    // The hook stands in for the message box, which would otherwise wait for a click, and records
    // the text.
    CanvasPrompts::Instance().SetMessageBox([&](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
        messages.push_back(text);
        return ui::IDOK;
    });
    canvas->ExecuteWallMenuCommand(29, L"", {});
    // The empty callback is there only for the failing case: no dialog may appear, and
    // WithNextModal then reports false. Together with command 29 above this makes two refusals and
    // two messages.
    bool dialog = WithNextModal<CCustomWallSizeDlg>([&] { canvas->ExecuteWallMenuCommand(28, L"", {}); },
                                                    [](CCustomWallSizeDlg &) {});
    EXPECT_FALSE(dialog);
    ASSERT_EQ(messages.size(), 2u);
    // The test host has no texts: the canvas's own fallback of the key.
    for (const std::wstring &m : messages)
        EXPECT_NE(m.find(L"Close all windows"), std::wstring::npos);
    // A refusal must leave the stored grid and the unit size derived from it as they were.
    EXPECT_EQ(canvas->CustomRows(), 3);
    EXPECT_EQ(canvas->CustomColumns(), 5);
    EXPECT_EQ(canvas->UnitWidth(), 768);
}

TEST_F(LedCanvas, TheZoomRegionDialogStoresTheRegionInTheZoomFile)
{
    // The zoom file goes into a temporary folder of this process, emptied first so that no earlier
    // region can be read back.
    host.folder = std::filesystem::temp_directory_path() / ("led_zoom_" + std::to_string(::getpid()));
    std::filesystem::remove_all(host.folder);
    auto wall = AddLedWall(L"RT_WALL.led6", 3840, 2160);
    auto canvas = MakeLed(wall);
    ASSERT_TRUE(WithNextModal<CWndZoomInOutDlg>([&] { canvas->ExecuteWallMenuCommand(44, L"", {}); },
                                                [](CWndZoomInOutDlg &dlg) {
                                                    // The order is left, top, width, height. All four
                                                    // numbers differ, so fields that were mixed up would
                                                    // show. 100 + 1820 and 50 + 1030 both stay inside
                                                    // the 3840 x 2160 wall.
                                                    const char *values[4] = {"100", "50", "1820", "1030"};
                                                    for (int i = 0; i < 4; ++i)
                                                        dlg.Field(i)->setText(QString::fromLatin1(values[i]));
                                                    dlg.OnConfirm();
                                                }));
    EXPECT_EQ(canvas->ZoomRect().left, 100);
    EXPECT_EQ(canvas->ZoomRect().width, 1820u);
    // Wipes the region in memory, so the values checked next must have come from the file through
    // LoadZoomRect.
    canvas->SetZoomRect({});
    canvas->LoadZoomRect();
    EXPECT_EQ(canvas->ZoomRect().left, 100);
    EXPECT_EQ(canvas->ZoomRect().top, 50);
    EXPECT_EQ(canvas->ZoomRect().width, 1820u);
    EXPECT_EQ(canvas->ZoomRect().height, 1030u);
    std::filesystem::remove_all(host.folder);
}

// ---- The dialogs --------------------------------------------------------------------------------

class GridDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widgets need an application object, so it has to exist before any test of this fixture
        // creates a dialog.
        uitest::App();
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
        // Refusals are collected as texts instead of opening a box that waits for input. The hook
        // captures the fixture, which is why TearDown takes it out again.
        CanvasPrompts::Instance().SetMessageBox([this](QWidget *, const std::wstring &text, const std::wstring &,
                                                       unsigned) {
            messages.push_back(text);
            return ui::IDOK;
        });
    }
    void TearDown() override { CanvasPrompts::Instance().SetMessageBox({}); }
    std::vector<std::wstring> messages;
};

TEST_F(GridDialogs, ZoomRegionRefusesEmptyFieldsAndRegionsBeyondTheWall)
{
    struct Case {
        const char *name;
        const char *values[4];
        bool accepted;
        const wchar_t *message; // a key, or null
        int focused;            // the field that gets the focus, -1 none
    };
    // The limit applies to offset plus size: 0 + 3840 just fits, 1 + 3840 is one too many, and
    // 2000 + 161 = 2161 exceeds 2160. A width or height of 0 is accepted. An empty field is
    // reported first and the first empty one gets the focus, here field 1 although field 3 is
    // empty too. 99999999999 does not fit a 32-bit integer and counts as out of range.
    const Case cases[] = {
        {"inside", {"0", "0", "3840", "2160"}, true, nullptr, -1},
        {"width 0", {"10", "10", "0", "0"}, true, nullptr, -1},
        {"empty top", {"0", "", "10", ""}, false, L"IDS_STR_EMPTYINPUT", 1},
        {"beyond the width", {"1", "0", "3840", "10"}, false, L"IDS_ERROR_INPUT_OVERRANGE", -1},
        {"beyond the height", {"0", "2000", "10", "161"}, false, L"IDS_ERROR_INPUT_OVERRANGE", -1},
        {"too large a number", {"99999999999", "0", "1", "1"}, false, L"IDS_ERROR_INPUT_OVERRANGE", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The last argument is the region the dialog starts from, and a refused entry must leave
        // it untouched.
        CWndZoomInOutDlg dlg(3840, 2160, {1, 2, 3, 4});
        dlg.show();
        // A widget has keyboard focus only inside the active window, so without this the hasFocus
        // check below would fail.
        QApplication::setActiveWindow(&dlg);
        for (int i = 0; i < 4; ++i)
            dlg.Field(i)->setText(QString::fromLatin1(c.values[i]));
        dlg.OnConfirm();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(dlg.GetRegion().width, QString::fromLatin1(c.values[2]).toInt());
            continue;
        }
        EXPECT_EQ(dlg.GetRegion().left, 1) << "the region is the opener's";
        ASSERT_EQ(messages.size(), 1u);
        // This text has the wall's size worked into it, so it cannot be compared with the bare
        // language text; the check looks for the two limits instead.
        if (std::wstring(c.message) == L"IDS_ERROR_INPUT_OVERRANGE") {
            EXPECT_NE(messages[0].find(L"3840"), std::wstring::npos);
            EXPECT_NE(messages[0].find(L"2160"), std::wstring::npos);
        } else {
            EXPECT_EQ(messages[0], getLangDesc(kModuleName, c.message));
        }
        if (c.focused >= 0) {
            EXPECT_TRUE(dlg.Field(c.focused)->hasFocus());
        }
    }
}

TEST_F(GridDialogs, CustomGridTakesOnlyOneOrMoreRowsAndColumns)
{
    struct Case {
        const char *name, *rows, *columns;
        bool accepted;
        const wchar_t *message;
        bool rowsFocused;
    };
    // The columns are checked before the rows, so with both empty the focus goes to the columns
    // field. Empty and zero are refused with different messages, and the focus goes to the field
    // at fault.
    const Case cases[] = {
        {"3 x 5", "3", "5", true, nullptr, false},
        {"both empty: the columns first", "", "", false, L"IDS_STR_EMPTYINPUT", false},
        {"rows empty", "", "4", false, L"IDS_STR_EMPTYINPUT", true},
        {"0 rows", "0", "4", false, L"IDS_STR_INVALIDINPUTVALUE", true},
        {"0 columns", "4", "0", false, L"IDS_STR_INVALIDINPUTVALUE", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Starts at 2 x 2, so the accepted 3 x 5 differs from it and a refused entry can be seen
        // to keep it.
        CCustomWallSizeDlg dlg(2, 2);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.RowsField()->setText(QString::fromLatin1(c.rows));
        dlg.ColumnsField()->setText(QString::fromLatin1(c.columns));
        dlg.OnConfirm();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(dlg.Rows(), 3);
            EXPECT_EQ(dlg.Columns(), 5);
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], getLangDesc(kModuleName, c.message));
        EXPECT_EQ(dlg.Rows(), 2);
        // One check covers both directions: the flag picks the field that must hold the focus, and
        // just one widget can hold it.
        EXPECT_EQ(c.rowsFocused ? dlg.RowsField()->hasFocus() : dlg.ColumnsField()->hasFocus(), true);
    }
}

} // namespace

// ---- Manual sender addresses --------------------------------------------------------------------

namespace {

TEST(SenderAddresses, RangesStayInOneNetworkAndInOrder)
{
    struct Case {
        const char *name;
        bool single;
        const wchar_t *first, *last;
        std::vector<std::wstring> addresses; // in the set's order
        const wchar_t *error;
        int focus;
    };
    const Case cases[] = {
        {"a range of three", false, L"10.1.1.10", L"10.1.1.12", {L"10.1.1.10", L"10.1.1.11", L"10.1.1.12"}, L"", -1},
        {"first and last equal", false, L"10.1.1.7", L"10.1.1.7", {L"10.1.1.7"}, L"", -1},
        {"character order", false, L"10.1.1.9", L"10.1.1.10", {L"10.1.1.10", L"10.1.1.9"}, L"", -1},
        {"last before first", false, L"10.1.1.20", L"10.1.1.10", {}, L"IDS_STR_BATCHIP_INVALID", -1},
        {"two networks", false, L"10.1.1.5", L"10.1.2.5", {}, L"IDS_STR_NETWORKSECION_DIFFERENT", -1},
        {"no last address", false, L"10.1.1.5", L"0.0.0.0", {}, L"IDS_STR_EMPTYINPUT", 1},
        {"single 0.0.0.0", true, L"0.0.0.0", L"10.1.1.5", {}, L"IDS_STR_EMPTYINPUT", 0},
        {"single empty", true, L"", L"", {}, L"IDS_STR_EMPTYINPUT", 0},
        {"single: the last field ignored", true, L"10.1.1.5", L"10.9.9.9", {L"10.1.1.5"}, L"", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::wstring> out;
        std::wstring error;
        int focus = -2;
        const bool ok = CSenderConfigDlg::CollectAddresses(c.single, c.first, c.last, out, error, focus);
        // A case expects success exactly when it lists addresses; on failure the set must stay
        // empty, which the next check covers for refused cases too.
        EXPECT_EQ(ok, c.addresses.size() > 0);
        EXPECT_EQ(std::vector<std::wstring>(out.begin(), out.end()), c.addresses);
        if (!ok) {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(focus, c.focus);
        }
    }
}

TEST_F(GridDialogs, SenderDialogTakesTheTypedRangeOnlyOnSuccess)
{
    CSenderConfigDlg dlg;
    dlg.show();
    EXPECT_FALSE(dlg.LastField()->isEnabled()) << "single mode first";
    dlg.FirstField()->SetAddress(10, 1, 1, 20);
    dlg.LastField()->SetAddress(10, 1, 1, 10);
    // The addresses were entered while the last field was still disabled; switching the mode must
    // enable it and keep what it holds, 20 to 10, which is then refused.
    dlg.OnBatchMode();
    EXPECT_TRUE(dlg.LastField()->isEnabled());
    dlg.OnConfirm();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], getLangDesc(kModuleName, L"IDS_STR_BATCHIP_INVALID"));
    // A refused range must not leave part of itself behind, and the dialog stays open for a
    // correction.
    EXPECT_TRUE(dlg.Addresses().empty());
    EXPECT_TRUE(dlg.isVisible());
    // Now 20 to 22, both ends included, which gives three addresses.
    dlg.LastField()->SetAddress(10, 1, 1, 22);
    dlg.OnConfirm();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Addresses().size(), 3u);
    EXPECT_EQ(*dlg.Addresses().begin(), L"10.1.1.20");

    messages.clear();
    // A new dialog with untouched fields: in single mode the first address still counts as empty.
    CSenderConfigDlg empty;
    empty.show();
    empty.OnConfirm();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], getLangDesc(kModuleName, L"IDS_STR_EMPTYINPUT"));
    EXPECT_NE(empty.result(), QDialog::Accepted);
}

} // namespace

// ---- Card addresses ----------------------------------------------------------------------------

namespace {

TEST(LedCardAddresses, StoredKeysBecomeRows)
{
    // The key holds address, port and kind: type=M is a card, type=S a sender. The value is the
    // card's device address. The last entry has no such form and has to be left out of both lists
    // and of the kept map.
    const StringMap extra{{L"ZAD://192.168.1.10:4196/type=M", L"1/2"},
                          {L"ZAD://10.0.0.5/type=S", L""},
                          {L"ZAD://10.0.0.6:9/type=M", L""},
                          {L"other", L"x"}};
    const LedCardRows rows = ReadLedCardAddresses(extra);
    ASSERT_EQ(rows.cards.size(), 2u);
    EXPECT_EQ(rows.cards[0].first, L"M-10.0.0.6:9");
    EXPECT_EQ(rows.cards[0].second, L"1") << "an empty value is listed as 1";
    EXPECT_EQ(rows.cards[1].first, L"M-192.168.1.10:4196");
    EXPECT_EQ(rows.cards[1].second, L"1/2");
    ASSERT_EQ(rows.senders.size(), 1u);
    EXPECT_EQ(rows.senders[0], L"S-10.0.0.5:7") << "no port: 7";
    EXPECT_EQ(rows.kept.count(L"other"), 0u);
    // The 1 is for display only. If it got into the kept map, the next store would write a value
    // that nobody entered.
    EXPECT_EQ(rows.kept.at(L"ZAD://10.0.0.6:9/type=M"), L"") << "and stays empty";
}

class LedCards : public LedCanvas {
protected:
    // Adds the unit record that holds the address map. The dialog finds it through the wall's
    // first unit, so tests pass that unit's oid and call this before they create the dialog.
    void AddUnit(const std::wstring &id, StringMap extra)
    {
        auto cube = std::make_shared<CUBE_RESOURCE>();
        cube->oid = id;
        cube->type = RT_CUBE;
        cube->name = L"LED unit";
        cube->extra = std::move(extra);
        cubes->records.push_back(cube);
    }
    void SetUp() override
    {
        LedCanvas::SetUp();
        // Serves the unit records locally, so reading them does not depend on a reply of the fake
        // master, while stores still go there and are recorded.
        cubes = new ListAgent(RT_CUBE);
        RegisterLocalResourceAgent(cubes);
        recorder->Install(*master);
        CanvasPrompts::Instance().SetMessageBox([this](QWidget *, const std::wstring &text, const std::wstring &,
                                                       unsigned) {
            messages.push_back(text);
            return ui::IDOK;
        });
        CanvasPrompts::Instance().SetError([this](std::uint64_t code) { errors.push_back(code); });
    }
    void TearDown() override
    {
        // The error hook captures the fixture and is removed here; the message box hook is removed
        // by the base class.
        CanvasPrompts::Instance().SetError({});
        LedCanvas::TearDown();
    }
    ListAgent *cubes = nullptr;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<std::wstring> messages;
    std::vector<std::uint64_t> errors;
};

// Most of a shown window darker than mid-grey: dark like the client's windows.
double DarkShare(QWidget &w)
{
    // Draws the window into an image and counts pixels whose grey value is below 90 of 255. The
    // result lies between 0 and 1, so a limit of 0.6 means that more than 60 percent must be dark.
    const QImage shot = w.grab().toImage();
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 90;
    // The cast is needed because dividing two integers would give 0 for any window that is not
    // dark throughout.
    return double(dark) / (shot.width() * shot.height());
}

TEST_F(LedCards, AnAddedCardIsStoredInTheUnitsExtraMap)
{
    // The controller prefix decides the layout: W5 shows senders and cards, while Y6, used in a
    // later test, hides the sender half.
    auto wall = MakeWall(L"RT_WALL.cards", L"LED", 1, 1, 1920, 1080, L"LED-W5.");
    AddWall(wall);
    // The unit already has a sender, to show that adding a card keeps what was there.
    AddUnit(wall->lsp.front().oid, {{L"ZAD://10.0.0.5/type=S", L""}});
    CDlgLedIpConfig dlg(wall->oid);
    ASSERT_TRUE(dlg.Loaded());
    dlg.show();
    EXPECT_TRUE(dlg.SenderGroup()->isVisible());
    EXPECT_EQ(dlg.CardPort()->text(), QStringLiteral("4196"));
    ASSERT_EQ(dlg.Senders()->GetItemCount(), 1);
    EXPECT_EQ(dlg.Senders()->GetItemText(0, 0), L"S-10.0.0.5:7");
    dlg.CardAddress()->SetAddress(192, 168, 1, 10);
    dlg.DeviceAddress()->setText(QStringLiteral("1/2"));
    dlg.OnAddCard();
    const auto bodies = recorder->Bodies(0x2007);
    ASSERT_EQ(bodies.size(), 1u);
    // A store sends the whole map, so the body must hold the new key, its value and the older
    // sender. A body with just the new card would drop the sender.
    EXPECT_TRUE(Holds(bodies[0], L"ZAD://192.168.1.10:4196/type=M")) << QString::fromStdWString(bodies[0]).toStdString();
    EXPECT_TRUE(Holds(bodies[0], L"1/2"));
    EXPECT_TRUE(Holds(bodies[0], L"ZAD://10.0.0.5/type=S"));
    // The list shows the card in its short form, M- with address and port; the port is the preset
    // 4196, which the test did not enter.
    ASSERT_EQ(dlg.Cards()->GetItemCount(), 1);
    EXPECT_EQ(dlg.Cards()->GetItemText(0, 0), L"M-192.168.1.10:4196");
    EXPECT_EQ(dlg.Cards()->GetItemText(0, 1), L"1/2");
    EXPECT_TRUE(errors.empty());
    // Deleting without a selected row sends nothing.
    dlg.OnDeleteCard();
    EXPECT_EQ(recorder->Bodies(0x2007).size(), 1u);
}

TEST_F(LedCards, TheCardDialogIsDarkLikeTheClient)
{
    auto wall = MakeWall(L"RT_WALL.cardsdark", L"LED", 1, 1, 1920, 1080, L"LED-W5.");
    AddWall(wall);
    CDlgLedIpConfig dlg(wall->oid);
    dlg.show();
    // Lets pending paint and style events run before the window is grabbed.
    QCoreApplication::processEvents();
    EXPECT_GT(DarkShare(dlg), 0.6);
    EXPECT_GT(qGray(dlg.palette().color(QPalette::WindowText).rgb()), 170) << "its texts light";
}

TEST_F(LedCards, UntouchedAddressesAndEmptyPortsAreRefused)
{
    auto wall = MakeWall(L"RT_WALL.cards2", L"LED", 1, 1, 1920, 1080, L"LED-W5.");
    AddWall(wall);
    AddUnit(wall->lsp.front().oid, {});
    CDlgLedIpConfig dlg(wall->oid);
    ASSERT_TRUE(dlg.Loaded());
    // The device address is filled in so that the untouched card address is the one reason left
    // for the refusal.
    dlg.DeviceAddress()->setText(QStringLiteral("1"));
    dlg.OnAddCard(); // 0.0.0.0
    dlg.SenderAddress()->SetAddress(10, 0, 0, 9);
    // Blanks alone must count as an empty port, although the field is not an empty text.
    dlg.SenderPort()->setText(QStringLiteral("  "));
    dlg.OnAddSender();
    EXPECT_EQ(messages.size(), 2u);
    for (const std::wstring &m : messages)
        EXPECT_EQ(m, getLangDesc(kModuleName, L"IDS_STR_EMPTYINPUT"));
    EXPECT_TRUE(recorder->Bodies(0x2007).empty());
    EXPECT_EQ(dlg.Cards()->GetItemCount(), 0);
}

TEST_F(LedCards, AFailedStoreIsShownAndTheListsShowWhatTheStoreHolds)
{
    auto wall = MakeWall(L"RT_WALL.cards3", L"LED", 1, 1, 1920, 1080, L"LED-Y6.");
    AddWall(wall);
    AddUnit(wall->lsp.front().oid, {});
    {
        std::lock_guard<std::mutex> g(recorder->lock);
        // The store is answered with an error code before the dialog is created, so its first
        // attempt already fails.
        recorder->answers[0x2007] = fake::Reply(0x1012);
    }
    CDlgLedIpConfig dlg(wall->oid);
    ASSERT_TRUE(dlg.Loaded());
    dlg.show();
    EXPECT_FALSE(dlg.SenderGroup()->isVisible()) << "a Y6 controller shows only the card half";
    dlg.CardAddress()->SetAddress(10, 1, 1, 2);
    dlg.DeviceAddress()->setText(QStringLiteral("3"));
    dlg.OnAddCard();
    ASSERT_EQ(errors.size(), 1u);
    // Just the lower 32 bits are compared with the answered code; the reported status is 64 bits
    // wide.
    EXPECT_EQ(errors[0] & 0xFFFFFFFFu, 0x1012u);
    // The new card must not remain in the list or in the map, or the dialog would show an address
    // that was never stored.
    EXPECT_EQ(dlg.Cards()->GetItemCount(), 0);
    EXPECT_TRUE(dlg.AddressMap().empty());
}

} // namespace

// ---- USB sending-box options --------------------------------------------------------------------

namespace {

// The fake master as a USB controller: the card count, the live values and
// the remembered values as given; every set recorded.
struct UsbMaster {
    // Guards the fields below: the fake master's handler uses them while the test changes or reads
    // them.
    std::mutex lock;
    std::vector<std::wstring> sets;
    // The number after "USB-" is the card count, so these defaults describe three cards with a
    // live brightness of 55, no modes and nothing remembered.
    std::wstring count = L"USB-3", bright = L"55", modes, remembered;
    int queries = 0;
    std::uint64_t setStatus = 0; // what a set is answered with
    std::uint64_t countStatus = 0; // what the card count read is answered with
};

// Key and value are inserted as they are, so a value that is XML itself has to pass through
// Escaped first.
std::wstring Option(const std::wstring &key, const std::wstring &value)
{
    return L"<item oid=\"" + key + L"\" value=\"" + value + L"\"/>";
}

std::wstring Escaped(std::wstring s)
{
    // Makes XML fit into an attribute. Ampersands are not replaced, so the input must not contain
    // any.
    std::wstring out;
    for (wchar_t c : s)
        out += c == L'<' ? L"&lt;" : c == L'>' ? L"&gt;" : c == L'"' ? L"&quot;" : std::wstring(1, c);
    return out;
}

class LedUsb : public LedCanvas {
protected:
    void SetUp() override
    {
        LedCanvas::SetUp();
        // The handler gets its own copy of the shared pointer, so the state lives as long as the
        // handler does, even if the fixture goes first.
        auto s = state;
        master->SetHandler([s](const fake::Received &q) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(s->lock);
            switch (q.header.code) {
            // The set is recorded before the status is looked at, so a refused one appears in the
            // list as well.
            case 0x4011:
                s->sets.push_back(q.body);
                return s->setStatus ? fake::Reply(s->setStatus, L"", L"E.1") : fake::Reply(0);
            case 0x4010: {
                ++s->queries;
                std::wstring options;
                // The count read can be refused on its own, which leaves the other reads of the
                // opening dialog working.
                if (Holds(q.body, L"LED_GetSendCardCount") && s->countStatus)
                    return fake::Reply(s->countStatus, L"", L"E.1");
                if (Holds(q.body, L"LED_GetSendCardCount"))
                    options = Option(L"LED_GetSendCardCount", s->count);
                else
                    options = Option(L"LED_GetRealTimeBright", s->bright) +
                              Option(L"LED_GetColorTempInfo", Escaped(s->modes));
                // Every answer names the same device oid, so dialogs of this fixture have to be
                // opened for LED-Y4.c.
                return fake::Reply(0, L"<record><item oid=\"LED-Y4.c\" type=\"RT_CUBE\"><option>" + options +
                                          L"</option></item></record>");
            }
            // The remembered values are keyed by the wall, here RT_WALL.usb. An empty record
            // stands for a wall nothing was remembered for.
            case 0x9004:
                if (s->remembered.empty())
                    return fake::Reply(0, L"<record/>");
                return fake::Reply(0, L"<record><item oid=\"LED-USB-CFG-RT_WALL.usb\"><data>" + s->remembered +
                                          L"</data></item></record>");
            default: return fake::Reply(0);
            }
        });
        CanvasPrompts::Instance().SetMessageBox([this](QWidget *, const std::wstring &text, const std::wstring &,
                                                       unsigned) {
            messages.push_back(text);
            return ui::IDOK;
        });
    }
    std::vector<std::wstring> Sets()
    {
        // Returns a copy made under the lock, so the caller can examine it while further requests
        // come in.
        std::lock_guard<std::mutex> g(state->lock);
        return state->sets;
    }
    std::shared_ptr<UsbMaster> state = std::make_shared<UsbMaster>();
    std::vector<std::wstring> messages;
};

TEST_F(LedUsb, BrightnessGoesToAllCardsOrTheChosenOne)
{
    struct Case {
        const char *name;
        std::wstring remembered;
        bool all;
        const wchar_t *key, *value;
    };
    const std::wstring stored =
        L"<VResource version=\"1\"><data><item strBright=\"80\" strKTemp=\"6500\"/></data></VResource>";
    // The value is brightness and colour temperature joined by a dash, and for a single card the
    // card number goes in front: 2-80-6500. Without a remembered temperature -1 is sent, so
    // "80--1" is 80, a dash and -1.
    const Case cases[] = {
        {"all cards", stored, true, L"LEDUsbBrightness", L"80-6500"},
        {"card 2", stored, false, L"LED_SetBrightColorTempSingle", L"2-80-6500"},
        {"no colour temperature yet", L"", true, L"LEDUsbBrightness", L"80--1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> g(state->lock);
            state->remembered = c.remembered;
            state->sets.clear();
        }
        // A new dialog for each case, because the remembered values are read when it opens.
        CDlgLedUSBSetOption dlg(L"RT_WALL.usb", L"LED-Y4.c");
        dlg.show(); // it reads the cards once it shows
        ASSERT_EQ(dlg.SenderBox()->count(), 3);
        // The live 55 must win over the remembered 80.
        EXPECT_EQ(dlg.Slider()->value(), 55) << "the live brightness";
        if (!c.all) {
            dlg.AllBox()->setChecked(false);
            // With three cards the index equals the card number. From eleven cards on it does not,
            // because the list is sorted as text.
            dlg.SenderBox()->setCurrentIndex(2);
        }
        // Moving the slider from code must not send anything; the one set expected below belongs
        // to the release.
        dlg.Slider()->setValue(80);
        dlg.OnBrightnessReleased();
        const auto sets = Sets();
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_TRUE(Holds(sets[0], L"oid=\"" + std::wstring(c.key) + L"\"")) << QString::fromStdWString(sets[0]).toStdString();
        EXPECT_TRUE(Holds(sets[0], L"value=\"" + std::wstring(c.value) + L"\""));
    }
}

// The LED window menu's dialogs are dark like the client's other windows.
TEST_F(LedUsb, TheUsbDialogIsDarkLikeTheClient)
{
    CDlgLedUSBSetOption dlg(L"RT_WALL.usb", L"LED-Y4.c");
    dlg.show();
    QCoreApplication::processEvents();
    EXPECT_GT(DarkShare(dlg), 0.6);
    EXPECT_GT(qGray(dlg.palette().color(QPalette::WindowText).rgb()), 170) << "its texts light";
}

TEST_F(LedUsb, CardsAreListedAsTextAndModesAsReported)
{
    {
        std::lock_guard<std::mutex> g(state->lock);
        state->count = L"USB-12";
        state->modes = L"<r><VData><item strModeType=\"LightMode_NORMAL\" curValue=\"6500\" min=\"\" max=\"\"/></VData></r>";
    }
    CDlgLedUSBSetOption dlg(L"RT_WALL.usb", L"LED-Y4.c");
    dlg.show(); // it reads the cards once it shows
    ASSERT_EQ(dlg.SenderBox()->count(), 12);
    QStringList listed;
    for (int i = 0; i < 5; ++i)
        listed << dlg.SenderBox()->itemText(i);
    // Twelve cards are sorted as text, so 10 and 11 come before 2 and index 2 means card 10. The
    // card number has to be taken from the entry's text, not from its index.
    EXPECT_EQ(listed, QStringList({"0", "1", "10", "11", "2"}));
    EXPECT_EQ(dlg.SenderBox()->currentText(), QStringLiteral("0"));
    EXPECT_EQ(dlg.ModeBox()->count(), 1);
    // A live mode other than the custom one is listed but not selected, and the field for a custom
    // value stays disabled. The next test shows the opposite with LightMode_CUSTOM.
    EXPECT_EQ(dlg.ModeBox()->currentIndex(), -1);
    EXPECT_FALSE(dlg.CustomEdit()->isEnabled());
    // A text too short to hold a number and a count of zero both give no cards.
    for (const wchar_t *count : {L"US", L"USB-0"})
        EXPECT_EQ(CDlgLedUSBSetOption::SenderCount(count), 0);
}

TEST_F(LedUsb, ACustomValueOutsideTheReportedRangeIsRefusedAndNothingSent)
{
    {
        std::lock_guard<std::mutex> g(state->lock);
        // The range 2000 to 10000 comes from the device's reply, so 12000 is too high and the
        // message has to name both limits.
        state->modes =
            L"<r><VData><item strModeType=\"LightMode_CUSTOM\" curValue=\"3000\" min=\"2000\" max=\"10000\"/></VData></r>";
    }
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
    CDlgLedUSBSetOption dlg(L"RT_WALL.usb", L"LED-Y4.c");
    dlg.show(); // it reads the cards once it shows
    ASSERT_EQ(dlg.ModeBox()->currentIndex(), 0);
    EXPECT_TRUE(dlg.CustomEdit()->isEnabled());
    dlg.CustomEdit()->setText(QStringLiteral("12000"));
    dlg.OnCustomSet();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"2000"), std::wstring::npos);
    EXPECT_NE(messages[0].find(L"10000"), std::wstring::npos);
    EXPECT_TRUE(Sets().empty());
    // A value in range, but one card meant and none chosen: nothing at all is sent.
    messages.clear();
    // A custom value takes two sets, the temperature and then the brightness. The missing card
    // must be noticed before the first of them, or the device would be left with half the change.
    dlg.AllBox()->setChecked(false);
    dlg.SenderBox()->setCurrentIndex(-1);
    dlg.CustomEdit()->setText(QStringLiteral("5000"));
    dlg.OnCustomSet();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Sets().empty());
    // For all cards the empty selection no longer matters, and the same value now goes out in two
    // sets, in this order.
    dlg.AllBox()->setChecked(true);
    dlg.OnCustomSet();
    const auto sets = Sets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_TRUE(Holds(sets[0], L"value=\"5000\""));
    EXPECT_TRUE(Holds(sets[1], L"oid=\"LEDUsbBrightness\""));
}

TEST(LedPictureCommands, TestPatternsAreFoundByTheirTextsInCodeOrder)
{
    // The table runs from code 0 to 14 in code order, which is why black, the last entry, is 14.
    ASSERT_EQ(led::TestPatterns().size(), 15u);
    EXPECT_EQ(led::TestPatterns().front().first, L"0");
    EXPECT_EQ(led::TestPatterns().back().second, L"IDC_TESTTINGMODE_BLACK_STR");
    struct Case {
        std::wstring text, code;
    };
    // The lookup goes from the shown text back to the code. It ignores letter case, as the
    // lower-cased red text shows, and returns an empty code for an unknown text.
    const Case cases[] = {
        {led::TestPatternText(L"IDC_TESTTINGMODE_NOMOAL_STR"), L"0"},
        {led::TestPatternText(L"IDC_TESTTINGMODE_BLACK_STR"), L"14"},
        {QString::fromStdWString(led::TestPatternText(L"IDC_TESTTINGMODE_RED_STR")).toLower().toStdWString(), L"1"},
        {L"no such pattern", L""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(led::TestPatternCode(c.text), c.code) << QString::fromStdWString(c.text).toStdString();
}

TEST_F(LedUsb, TestPatternsAndCalibrationGoToAllCardsOrTheChosenOne)
{
    CDlgLedUSBSetOption dlg(L"RT_WALL.usb", L"LED-Y4.c");
    dlg.show(); // it reads the cards once it shows
    ASSERT_EQ(dlg.PatternBox()->count(), 15);
    EXPECT_EQ(dlg.PatternBox()->currentIndex(), -1);
    EXPECT_TRUE(dlg.CalibrationOn()->isChecked());
    QStringList shown;
    for (int i = 0; i < dlg.PatternBox()->count(); ++i)
        shown << dlg.PatternBox()->itemText(i);
    // The box is sorted by shown text, so its index depends on the language and is not the pattern
    // code. That is why black is looked up by text below and has to arrive as 14.
    QStringList sorted = shown;
    sorted.sort();
    EXPECT_EQ(shown, sorted) << "the box shows its patterns sorted";
    const QString black = QString::fromStdWString(led::TestPatternText(L"IDC_TESTTINGMODE_BLACK_STR"));
    struct Case {
        const char *name;
        bool all;
        int sender; // index in the sender box, -1 for none
        bool pattern;
        bool on;
        const wchar_t *key, *value; // nullptr: nothing sent
    };
    // For all cards the value is the bare code or state; for one card the number goes in front, so
    // black on card 2 is 2-14 and calibration off on card 1 is 1-0. All or single also changes the
    // key. A single card without a selection must give a message and no set.
    const Case cases[] = {
        {"pattern, all cards", true, 0, true, true, L"LED_SetTestingModeAll", L"14"},
        {"pattern, card 2", false, 2, true, true, L"LED_SetTestingMode", L"2-14"},
        {"pattern, no card chosen", false, -1, true, true, nullptr, nullptr},
        {"calibration on, all cards", true, 0, false, true, L"LED_SetCalibrationStateFull", L"1"},
        {"calibration off, card 1", false, 1, false, false, L"LED_SetCalibStateSingleSC", L"1-0"},
        {"calibration, no card chosen", false, -1, false, true, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> g(state->lock);
            state->sets.clear();
        }
        messages.clear();
        // One dialog serves all the cases, so both controls are set again each time and no case
        // depends on what the one before it left.
        dlg.AllBox()->setChecked(c.all);
        dlg.SenderBox()->setCurrentIndex(c.sender);
        // The radio buttons are clicked, not merely checked: "on" is already checked at the first
        // calibration case, and checking it again would raise no signal.
        if (c.pattern) {
            dlg.PatternBox()->setCurrentIndex(dlg.PatternBox()->findText(black));
            dlg.OnPatternChanged();
        } else {
            (c.on ? dlg.CalibrationOn() : dlg.CalibrationOff())->click();
        }
        const auto sets = Sets();
        if (!c.key) {
            EXPECT_TRUE(sets.empty());
            EXPECT_EQ(messages.size(), 1u) << "the no-sender message";
            continue;
        }
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_TRUE(Holds(sets[0], L"oid=\"" + std::wstring(c.key) + L"\"")) << QString::fromStdWString(sets[0]).toStdString();
        EXPECT_TRUE(Holds(sets[0], L"value=\"" + std::wstring(c.value) + L"\""));
    }
}

} // namespace

namespace {

// Under a real window manager, the LED card addresses modal over the main
// window: the result window of a store the master refuses is mapped above
// the dialog, where the operator sees it, not below the main window. One
// case per list the dialog stores. Skipped without openbox or an X display
// (the program's _wm ctest entry has both).
TEST_F(LedCards, UnderAWindowManagerARefusedStoresResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    // Each case opens on a wall of its own, chosen by its index, so the units and stores of the
    // two do not mix.
    const wchar_t *walls[] = {L"RT_WALL.cardswm1", L"RT_WALL.cardswm2"};
    {
        std::lock_guard<std::mutex> g(recorder->lock);
        recorder->answers[0x2007] = fake::Reply(fake::MasterStatus(0x1012));
    }
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    uitest::ExpectEachResultWindowAbove<CErrorDlg, CDlgLedIpConfig>(
        {
            {"a refused card",
             [](CDlgLedIpConfig &d) {
                 d.CardAddress()->SetAddress(10, 1, 1, 2);
                 d.DeviceAddress()->setText(QStringLiteral("3"));
                 d.OnAddCard();
             },
             "led_cards_refused_card.png", 0},
            {"a refused sender",
             [](CDlgLedIpConfig &d) {
                 d.SenderAddress()->SetAddress(10, 0, 0, 9);
                 d.SenderPort()->setText(QStringLiteral("7"));
                 d.OnAddSender();
             },
             "led_cards_refused_sender.png", 1},
        },
        {.open =
             [&](int which) {
                 // Takes out the recording hook from SetUp so that a real window opens. The
                 // message hook stays, and the check after each case uses it to prove that the
                 // input itself was not refused.
                 CanvasPrompts::Instance().SetError({}); // the real result window
                 auto wall = MakeWall(walls[which], L"LED", 1, 1, 1920, 1080, L"LED-W5.");
                 AddWall(wall);
                 AddUnit(wall->lsp.front().oid, {});
                 auto dlg = std::make_unique<CDlgLedIpConfig>(wall->oid);
                 // ASSERT returns from the enclosing function without a value, which this one may
                 // not do, so it sits in a small lambda of its own. A failure is recorded, but the
                 // dialog is still returned.
                 [&] { ASSERT_TRUE(dlg->Loaded()); }();
                 return dlg;
             },
         .after = [&](CDlgLedIpConfig &) { EXPECT_TRUE(messages.empty()) << "the inputs were taken"; }});
}

// Under a real window manager, the USB sending-box options modal over the
// main window: the result window of each setting the controller refuses is
// mapped above the dialog, not below the main window. Skipped without
// openbox or an X display (the program's _wm ctest entry has both).
TEST_F(LedUsb, UnderAWindowManagerARefusedSetsResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    uitest::ExpectEachResultWindowAbove<CErrorDlg, CDlgLedUSBSetOption>(
        {
            {"a refused brightness",
             [](CDlgLedUSBSetOption &d) {
                 // The value is set first and the release handler called after it, so a set is
                 // sent and refused without any mouse events.
                 d.Slider()->setValue(80);
                 d.OnBrightnessReleased();
             },
             "led_usb_refused_brightness.png"},
            {"a refused test pattern",
             [](CDlgLedUSBSetOption &d) {
                 d.PatternBox()->setCurrentIndex(1);
                 d.OnPatternChanged();
             },
             "led_usb_refused_test_pattern.png"},
        },
        {.open =
             [&](int) {
                 CanvasPrompts::Instance().SetDeviceErrors({}); // the real result window
                 return std::make_unique<CDlgLedUSBSetOption>(L"RT_WALL.usb", L"LED-Y4.c");
             },
         .shown = [](CDlgLedUSBSetOption &d) { ASSERT_EQ(d.SenderBox()->count(), 3); },
         .refuse =
             [&](bool refuse) {
                 // The handler reads the status under the same lock. A refused set gets the
                 // non-zero status, and 0 brings back normal answers.
                 std::lock_guard<std::mutex> g(state->lock);
                 // the controller refused
                 state->setStatus = refuse ? (std::uint64_t(0xA0001) << 32) | 2 : 0;
             }});
}

// Under a real window manager, the USB options opened modal over the active
// main window with their card count read refused: the result window, asked
// for while the dialog is made, shows above the dialog once it is up.
TEST_F(LedUsb, UnderAWindowManagerARefusedCountAtTheOpeningShowsItsResultWindowAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    CanvasPrompts::Instance().SetDeviceErrors({}); // the real result window
    QWidget mainWindow;
    // A fatal failure inside the helper ends only the helper; this wrapper ends the test too,
    // which could not go on without a main window.
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    QApplication::setActiveWindow(&mainWindow); // where the operator opened it from
    {
        std::lock_guard<std::mutex> g(state->lock);
        // Has to be set before the dialog is created, since the count is read while it opens. The
        // sets keep their normal answers.
        state->countStatus = (std::uint64_t(0xA0001) << 32) | 2;
    }
    CDlgLedUSBSetOption dlg(L"RT_WALL.usb", L"LED-Y4.c");
    // The pointer becomes null by itself if the result window is deleted meanwhile, so the check
    // before close also covers a window that has gone or was never found.
    const QPointer<CErrorDlg> result = uitest::OpeningResultWindowAbove<CErrorDlg>(&dlg);
    if (result)
        result->close();
}

} // namespace
