// The wall configuration dialog in process: the unit control-line record,
// the grid's geometry, trimming and cell texts, and the dialog on the fake
// master (opening, the walls list acted on by id, the checks of the save,
// typed sizes, placing with a rubber band and its questions, modes and the
// start unit, layouts and the default audio question, refused stores).
#include "WallConfigSupport.h"

#include "device_dialogs/ProConfigDlg.h"
#include "device_dialogs/ProDisplayDevDlg.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/Constants.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTest>

#include <functional>

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <gtest/gtest.h>

using namespace wallmgr;
using namespace wallcfg_test;

namespace {

// ---- The control-line record ---------------------------------------------------------------------

CUBE_CONFIG Line(const wchar_t *type, const wchar_t *host, int port, const wchar_t *com = L"",
                 const wchar_t *setting = L"", const wchar_t *sysId = L"", const wchar_t *model = L"DLP")
{
    // Rows, columns and the unit size are left at their defaults here. A test that applies the
    // configuration as a block of units sets them itself, as the tests of WallConfigChanges do.
    CUBE_CONFIG c;
    c.ctrlType = type;
    c.host = host;
    c.port = port;
    c.comPort = com;
    c.serialSetting = setting;
    c.sysId = sysId;
    c.model = model;
    return c;
}

TEST(CubeConfig, ControlStringsKeysAndParsers)
{
    // The control string is compared for every row. An empty ravond or key10 means "not checked in
    // this row", not "expected to be empty", because the loop skips the comparison for an empty
    // text. A case whose key really should be empty would therefore need a check of its own.
    struct Case {
        CUBE_CONFIG config;
        std::wstring ctrl, ravond, key10;
    } cases[] = {
        {Line(L"HALVO", L"10.0.0.5", 4001, L"com2", L"9600,n,8,1"), L"HAlvo://10.0.0.5:4001/COM=2&setting=9600,n,8,1",
         L"", L"halvo.10.0.0.5.com2.1x0.DLP"},
        {Line(L"Kandor", L"10.0.0.9", 5800, L"", L"", L"S1"), L"Kandor://10.0.0.9:5800/SysID=S1&&MsgPort=",
         L"Kandor://10.0.0.9:5800/SysID=S1&&MsgPort=&&RaVondType=", L""},
        {Line(L"TCP", L"192.168.1.10", 23, L"", L"", L"A:1"), L"TCP://192.168.1.10:23", L"",
         L"tcp.192.168.1.10.A.1.1x0.DLP"},
        {Line(L"udp", L"10.1.1.1", 9), L"UDP://10.1.1.1:9", L"", L""},
        {Line(L"serial", L"10.1.1.1", 9), L"keep", L"", L""},
        {Line(L"", L"10.1.1.1", 9), L"keep", L"", L""},
        {Line(L"tcp", L"h", 1, L"", L"", L"", L"a b/c"), L"TCP://h:1", L"", L"tcp.h..1x0.a.b.c"},
    };
    for (const Case &c : cases) {
        // The seed tells "left untouched" from "written as empty". For the types "serial" and ""
        // MakeCtrlStr must not touch its argument, so "keep" is the expected result there, while
        // for "halvo" in any letter case it is replaced by the HAlvo line.
        std::wstring out = L"keep";
        c.config.MakeCtrlStr(out);
        EXPECT_EQ(out, c.ctrl) << c.config.ctrlType;
        if (!c.ravond.empty()) {
            c.config.MakeRavondCtrlStr(out);
            EXPECT_EQ(out, c.ravond);
        }
        if (!c.key10.empty()) {
            // The arguments are column, then row, but the key's text is row x column: (0, 1) gives
            // "1x0". Separators inside the parts become dots, so SysID "A:1" reads "A.1" and model
            // "a b/c" reads "a.b.c". An empty SysID still leaves its place, which is why the last
            // row expects two dots after "tcp.h".
            EXPECT_EQ(c.config.MakeCubeKey(0, 1), c.key10);
        }
    }
    // Two failures are told apart: -1 for a text that is no port name ("" and "tty") and 0 for a
    // name without digits behind it ("COM" and "ttyM"). Letter case does not matter, so "com12"
    // gives 12.
    const std::pair<const wchar_t *, int> coms[] = {{L"COM3", 3}, {L"com12", 12}, {L"COM", 0}, {L"", -1}, {L"tty", -1},
                                                    {L"ttyM", 0}};
    for (auto [name, expected] : coms) {
        CUBE_CONFIG c;
        c.comPort = name;
        // 99 is none of the expected results, so a GetComNumber that returned without writing
        // would fail in each row instead of passing on a leftover value.
        std::int32_t n = 99;
        c.GetComNumber(n);
        EXPECT_EQ(n, expected) << name;
    }
    // With "\r\n" ends a blank line is kept as an empty entry, with bare "\n" ends it disappears.
    // The difference matters because addresses are handed to units by their position in the list:
    // a blank line that is kept holds a unit's place, one that is dropped moves the later
    // addresses up.
    CUBE_CONFIG lines;
    lines.engineAddresses = L"a\r\n\r\nb";
    EXPECT_EQ(lines.SplitLines(), (std::vector<std::wstring>{L"a", L"", L"b"}));
    lines.engineAddresses = L"a\n\nb";
    EXPECT_EQ(lines.SplitLines(), (std::vector<std::wstring>{L"a", L"b"}));
    lines.engineAddresses.clear();
    EXPECT_TRUE(lines.SplitLines().empty());
}

// ---- Grid geometry, trimming and texts -----------------------------------------------------------

TEST(WallGrid, CellsAreFourByThreeAndCentred)
{
    // The cell is as large as the tighter direction allows. For 1000 x 600 with 3 rows and 4
    // columns the width decides: 1000 / 4 = 250, 250 * 3 / 4 = 187, three rows take 561, and half
    // of the 39 pixels left gives a top offset of 19. For 1000 x 300 with 2 columns a width of 500
    // would need a height of 375, so the height decides: 300 high, 400 wide, and 200 pixels left
    // over, 100 on each side.
    struct Case {
        QSize bounds;
        int rows, columns;
        int cellW, cellH, topOffset, leftOffset;
    } cases[] = {
        {{1000, 600}, 3, 4, 250, 187, 19, 0},
        {{800, 600}, 2, 2, 400, 300, 0, 0},
        {{1000, 300}, 1, 2, 400, 300, 0, 100},
    };
    for (const Case &c : cases) {
        CWallGrid g;
        // The bounds start at (10, 20) rather than at the origin, and the checks below subtract
        // that again. A Layout that centred the cells but forgot the position of its bounds would
        // pass with an origin of (0, 0).
        g.bounds = QRect(QPoint(10, 20), c.bounds);
        g.Layout(c.rows, c.columns);
        EXPECT_EQ(g.cellWidth, c.cellW);
        EXPECT_EQ(g.cellHeight, c.cellH);
        EXPECT_EQ(g.area.top() - 20, c.topOffset);
        EXPECT_EQ(g.area.left() - 10, c.leftOffset);
        WALL_CUBE_INDEX cell;
        EXPECT_TRUE(g.HitTest(g.area.topLeft(), cell));
        EXPECT_EQ(cell, (WALL_CUBE_INDEX{0, 0}));
        // QRect::bottomRight is the last pixel inside the rectangle, so it must still hit the last
        // cell, and the pixel one step further must miss. An index holds the column first: for 3
        // rows and 4 columns the last cell is {3, 2}.
        EXPECT_TRUE(g.HitTest(g.area.bottomRight(), cell));
        EXPECT_EQ(cell, (WALL_CUBE_INDEX{c.columns - 1, c.rows - 1}));
        EXPECT_FALSE(g.HitTest(g.area.bottomRight() + QPoint(1, 1), cell));
    }
    // The drawing area leaves 8 pixels at the left, right and bottom and 24 at the top: of 100 x
    // 100 there remain 100 - 16 = 84 by 100 - 32 = 68. A window too small for these margins must
    // give an empty rectangle, not one of negative size that later code would divide into cells.
    EXPECT_TRUE(CWallGrid::DrawingArea(QRect(0, 0, 7, 100)).isEmpty());
    EXPECT_TRUE(CWallGrid::DrawingArea(QRect(0, 0, 100, 15)).isEmpty());
    EXPECT_EQ(CWallGrid::DrawingArea(QRect(0, 0, 100, 100)), QRect(8, 24, 84, 68));
}

TEST(WallGrid, TrimmingToZeroRowsKeepsEntriesOfRowZero)
{
    // Four rows and two columns. Points are column first, so {1, 3} is the second column of the
    // last row, and starts2 begins in row 2. Both processor entries end in row 3, so it is the
    // beginning alone that decides which one survives the trimming.
    auto w = Wall(L"w", L"w", 4, 2);
    w->lsp = {{L"u1", {0, 0}}, {L"u2", {1, 3}}};
    w->sendbox = {{L"b_0x0", {0, 0}}};
    WALL_PROCESSOR starts0, starts2;
    starts0.oid = L"p0";
    starts0.beginindex = {0, 0};
    starts0.endindex = {1, 3};
    starts0.display = {Output(1, 0, 0), Output(2, 1, 3)};
    starts2 = starts0;
    starts2.oid = L"p2";
    starts2.beginindex = {0, 2};
    w->pro = {starts0, starts2};
    // Zero rows is a size the operator can reach by clearing the rows edit. The row numbers are
    // unsigned, so an end row worked out as rows - 1 would wrap round to a huge number. The
    // expected result is an end row of 0 for the entry that began in row 0, with its outputs gone,
    // while the entry from row 2 is dropped whole.
    TrimWall(*w, 0, 2);
    EXPECT_TRUE(w->lsp.empty());
    EXPECT_TRUE(w->sendbox.empty());
    ASSERT_EQ(w->pro.size(), 1u);
    EXPECT_EQ(w->pro.front().oid, L"p0");
    EXPECT_EQ(w->pro.front().endindex.y, 0u);
    EXPECT_TRUE(w->pro.front().display.empty());
    EXPECT_EQ(w->row, 0u);
}

TEST(WallGrid, CellTexts)
{
    // One unit sets just dispModel and the other just model, so the first line of the text must
    // come from whichever is there. The second line depends on the kind of control line: the COM
    // number with its settings for the HAlvo line, host and port for the Kandor line.
    CUBE_RESOURCE halvo, kandor;
    halvo.dispModel = L"Box";
    halvo.ctrlstring = L"HAlvo://10.0.0.5:4001/COM=3&setting=9600,n,8,1";
    kandor.model = L"K";
    kandor.ctrlstring = L"Kandor://10.0.0.9:5800/SysID=1&&MsgPort=";
    EXPECT_EQ(SendBoxText(halvo), L"Box\nCOM3:9600,n,8,1");
    EXPECT_EQ(SendBoxText(kandor), L"K\n10.0.0.9:5800");
    auto p = Processor(L"p", L"ORV 600T", L"10.1.2.3");
    p->display.front().ip = L"out";
    // The slot is looked up among the processor's own outputs, and the last line is that output's
    // place in the processor's own grid as row-column. Slot 1 therefore reads 00-00 and slot 2
    // reads 00-01, wherever on the wall the output is bound.
    EXPECT_EQ(ProcessorBindingText(*p, L"out", 1, 0), L"ORV 600T\n\rout:0\n\r00-00");
    // An output of the processor itself (no board address): the processor's
    // address and port, not ":0".
    EXPECT_EQ(ProcessorBindingText(*p, L"", 2, 0), L"ORV 600T\n\r10.1.2.3:5000\n\r00-01");
    p->display.back().ip = L"10.1.2.3"; // the dialog gives an output without a board the host's address
    EXPECT_EQ(ProcessorBindingText(*p, L"10.1.2.3", 2, 0), L"ORV 600T\n\r10.1.2.3:5000\n\r00-01");
    p->display.clear();
    EXPECT_EQ(ProcessorBindingText(*p, L"out", 1, 0), L"ORV 600T\n\r10.1.2.3") << "no display devices: the control host";
    // For this model the text is just two lines, the model and the processor's name. Neither the
    // address nor an output position is part of it, though the control line is still set.
    p->model = MORAVIK_BARVO_MODEL;
    EXPECT_EQ(ProcessorBindingText(*p, L"", 1, 0), MORAVIK_BARVO_MODEL + L"\n\rp");
}

// The painted cell: fill, frame, selection overlay lighter at the edge and darker inside.
TEST(WallGrid, SelectedCellLooksLighterAtItsEdge)
{
    // Painting text needs a running QGuiApplication for its fonts, so the application object must
    // exist before the first DrawGridCell even though no window is shown.
    uitest::App();
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The painter lives in a block of its own, so that it has ended before the pixels are read
        // below. An image should not be read while a painter is still active on it.
        QPainter p(&image);
        DrawGridCell(p, QRect(0, 0, 100, 100), 0, 0, L"", false);
        DrawGridCell(p, QRect(100, 0, 100, 100), 1, 0, L"", true);
    }
    // The sampled points avoid the label: (50, 10) is plain fill near the top, (0, 50) lies on the
    // left frame line. The second cell begins at x = 100, so (100, 50) is its edge and (150, 10)
    // is the counterpart of the first point, which makes the two fills comparable.
    EXPECT_EQ(QColor(image.pixel(50, 10)), QColor(61, 61, 61));
    EXPECT_EQ(QColor(image.pixel(0, 50)), QColor(20, 20, 20));
    EXPECT_GT(qRed(image.pixel(100, 50)), 61) << "the white edge of the overlay";
    EXPECT_LT(qRed(image.pixel(150, 10)), 61) << "darker inside than the neighbour";
}

// ---- The dialog on the fake master ---------------------------------------------------------------

std::wstring KandorLine(const std::wstring &sysId)
{
    // The SysID is what keeps systems apart in these tests. Units sharing one control line are
    // gathered into one entry of the dialog, so units meant as separate systems must get different
    // SysIDs here.
    return L"Kandor://10.0.0.9:5800/SysID=" + sysId + L"&&MsgPort=";
}

class WallConfig : public WallConfigFixture {
protected:
    void Demo()
    {
        // Call this before Open: the dialog reads its lists while opening. The processor goes into
        // the local store and the wall into the list the fake master serves, and the wall refers
        // to the processor just by its id, so both ids must stay equal. The entry covers columns 0
        // to 1 of row 0, both ends included, with output 1 on the first cell and output 2 on the
        // second.
        AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.p1", L"ORV 600T", L"127.0.0.1"));
        auto w = Wall(L"RT_WALL.1x2.a", L"Demo wall");
        WALL_PROCESSOR pro;
        pro.oid = L"RT_PROCESSOR.p1";
        pro.beginindex = {0, 0};
        pro.endindex = {1, 0};
        pro.display = {Output(1, 0), Output(2, 1)};
        w->pro.push_back(pro);
        walls.push_back(w);
    }
    // A 1 x 2 system of 1920 x 1080 of an ORV 600T on 127.0.0.1.
    static PRO_CONFIG OrvSystem(std::uint32_t port, const std::wstring &sysId)
    {
        // No outputs are named here, so the dialog has to number them itself when it stores the
        // system. Port 5000 with SysID 1 describes the demo processor as it is already stored;
        // another port on the same host makes it another device.
        PRO_CONFIG c;
        c.model = L"ORV 600T";
        c.host = L"127.0.0.1";
        c.port = port;
        c.sysId = sysId;
        c.rows = 1;
        c.columns = 2;
        c.unitWidth = 1920;
        c.unitHeight = 1080;
        return c;
    }
    // Types a text into an edit as the operator would.
    static void Type(QLineEdit *edit, const QString &text)
    {
        // Real key events are sent because they pass through the edit's validation and raise its
        // "text edited" signal, which setText does not. An empty text leaves the edit cleared
        // without pressing a key.
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(WallConfig, OpensOnTheConstructorsWallWithoutWallsAndOnTheFirstWallWithWalls)
{
    Open();
    EXPECT_EQ(dlg->RowsEdit()->text(), QStringLiteral("2"));
    EXPECT_EQ(dlg->ColumnsEdit()->text(), QStringLiteral("2"));
    EXPECT_EQ(dlg->WallsList()->count(), 0);
    // The first dialog has to be gone before the lists are filled, since it has read them already.
    // The second part then hands over a 3 x 3 wall to Open and expects it to be passed over in
    // favour of the first listed wall, the 1 x 2 demo wall.
    dlg.reset();
    Demo();
    walls.push_back(Wall(L"RT_WALL.2x2.b", L"Other", 2, 2));
    Open(1, Wall(L"RT_WALL.x", L"Constructed", 3, 3));
    EXPECT_EQ(dlg->CurrentWall()->name, L"Demo wall");
    EXPECT_EQ(dlg->WallsList()->currentRow(), 0);
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 1);
    EXPECT_EQ(dlg->DeviceList()->GetItemText(0, 1), L"ORV 600T");
    EXPECT_EQ(dlg->DeviceList()->GetItemText(0, 2), L"1920 x 1080");
    EXPECT_EQ(dlg->Grid().rows, 1);
    EXPECT_EQ(dlg->Grid().columns, 2);
    // The third line of a bound cell's text names the output's place in the processor. Finding
    // 00-00 and 00-01 shows that the wall's entry was matched with the processor's record and not
    // merely drawn as an occupied cell.
    EXPECT_NE(dlg->CellText(0, 0).find(L"00-00"), std::wstring::npos);
    EXPECT_NE(dlg->CellText(1, 0).find(L"00-01"), std::wstring::npos);
    EXPECT_GE(Requests(0x2004), 1u) << "the walls list comes from the master";
}

// Closing the dialog while a size edit has the focus takes the focus away
// during the base dialog's teardown; the edit's "editing finished" must not
// reach the dialog's handlers then, whose members are already gone (the size
// was committed into a destroyed dialog's wall, now and then a crash).
// Lists the master could not answer when the dialog opens (here the
// processors and the modes) are no empty lists: one box names each with
// its reason, in the interface's language; read whole, nothing is asked.
TEST_F(WallConfig, ListsTheMasterCouldNotAnswerAreSaidWithTheirReason)
{
    Demo();
    // An answer is 64 bits wide and made of two 32-bit halves. The cast has to come before the
    // shift, because shifting a 32-bit value by 32 is undefined. The same low half is looked for
    // by the tests of refused removals.
    const std::uint64_t refused = (std::uint64_t(0x10001) << 32) | 0x25;
    agents[RT_PROCESSOR]->typeAnswer = refused;
    agents[RT_MODE]->typeAnswer = refused;
    Open();
    ASSERT_EQ(asked.size(), 1u);
    // The order is part of the expectation: processors first, modes second, one line for each, in
    // one box. Both reasons come from the same answer, so the two lines differ just in the list
    // they name.
    const std::wstring expected = ReadFailureText(Text(L"IDS_STR_SPATH_UNREAD_PROCESSOR"), refused) + L"\n" +
                                  ReadFailureText(Text(L"IDS_STR_UNREAD_MODE"), refused);
    EXPECT_EQ(asked.front(), expected);
    EXPECT_EQ(asked.front().rfind(L"The processors could not be read from the master: ", 0), 0u)
        << QString::fromStdWString(asked.front()).toStdString();
    EXPECT_NE(asked.front().find(L"The modes could not be read from the master: "), std::wstring::npos);
    EXPECT_TRUE(dlg->Processors().empty());

    dlg.reset();
    asked.clear();
    agents[RT_PROCESSOR]->typeAnswer = 0;
    agents[RT_MODE]->typeAnswer = 0;
    Open();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(dlg->Processors().count(L"RT_PROCESSOR.p1"), 1u);
}

TEST_F(WallConfig, ClosingWithTheFocusInASizeEditCommitsNothing)
{
    Demo();
    Open();
    dlg->OnNewWall();
    // Holding the shared pointer keeps the wall alive beyond the dialog, so its row count can
    // still be read after the destruction. Without it the last check would read a freed object.
    std::shared_ptr<WALL_RESOURCE> wall = dlg->CurrentWall();
    ASSERT_TRUE(wall);
    const std::uint32_t rows = wall->row;
    // A widget has keyboard focus just while its window is active, so the dialog must be shown and
    // activated first. The assertion on hasFocus below guards the premise: without the focus,
    // destroying the dialog would not raise the event this test is about.
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    // The typed number must differ from the wall's size. Were it the same, a commit during the
    // teardown would leave no trace and the test would pass for the wrong reason.
    Type(dlg->RowsEdit(), QString::number(rows + 3));
    ASSERT_TRUE(dlg->RowsEdit()->hasFocus());
    dlg.reset();
    EXPECT_EQ(wall->row, rows);
}

TEST_F(WallConfig, SaveIsEnabledOnlyWhileAWallIsEdited)
{
    Demo();
    Open(0);
    EXPECT_FALSE(dlg->Control(kBtnSave)->isEnabled()) << "after the opening load too";
    dlg->OnNewWall();
    EXPECT_TRUE(dlg->Control(kBtnSave)->isEnabled());
    // Choosing a row in the walls list ends the editing of the new wall and returns to viewing, so
    // the button must go grey again. Changing the chosen wall is the second way into editing,
    // beside creating one.
    dlg->WallsList()->setCurrentRow(0);
    EXPECT_FALSE(dlg->Control(kBtnSave)->isEnabled());
    dlg->OnChangeWall();
    EXPECT_TRUE(dlg->Control(kBtnSave)->isEnabled());
}

TEST_F(WallConfig, TwoWallsOfOneNameAreActedOnByTheSelectedRow)
{
    Demo();
    // Both walls carry the same name and the same processor entry, so neither can tell them apart.
    // A lookup by name would find the first one; id and size (one row against two) reveal which
    // wall the dialog really took.
    walls.front()->oid = L"RT_WALL.1x2.first";
    walls.front()->name = L"Same";
    walls.push_back(Wall(L"RT_WALL.2x2.second", L"Same", 2, 2));
    walls.back()->pro = walls.front()->pro;
    Open();
    dlg->WallsList()->setCurrentRow(1);
    EXPECT_EQ(dlg->CurrentWall()->oid, L"RT_WALL.2x2.second");
    EXPECT_EQ(dlg->Grid().rows, 2);
    std::wstring deleted;
    // The hook stands in for the real deletion and just notes the id. It answers false, so the
    // wall counts as not deleted and stays listed for the change that follows in the same test.
    dlg->deleteWall = [&](const std::shared_ptr<TVK_RESOURCE> &w, std::function<void(bool)> done) {
        deleted = w->oid;
        done(false);
    };
    dlg->OnDeleteWall();
    EXPECT_EQ(deleted, L"RT_WALL.2x2.second");
    dlg->OnChangeWall();
    dlg->NameEdit()->setText(QStringLiteral("Renamed"));
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    // The request itself is examined, not the dialog: the id must be the second wall's, because a
    // change stored under the first one's id would overwrite the wrong wall while the list still
    // looked right.
    const auto modified = RequestsOf(0x2007);
    ASSERT_EQ(modified.size(), 1u);
    auto sent = RequestResources(modified.front().body);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front()->oid, L"RT_WALL.2x2.second");
    EXPECT_EQ(sent.front()->name, L"Renamed");
}

TEST_F(WallConfig, DeletingAWallShowsTheBlankWall)
{
    Demo();
    Open();
    dlg->deleteWall = [&](const std::shared_ptr<TVK_RESOURCE> &w, std::function<void(bool)> done) {
        // The wall is taken out of the served list before done(true) is called, so a list read
        // after the answer no longer contains it. The lock guards that list while it is altered
        // with the dialog open.
        std::lock_guard<std::mutex> g(lock);
        walls.erase(std::remove_if(walls.begin(), walls.end(), [&](auto &x) { return x->oid == w->oid; }), walls.end());
        done(true);
    };
    dlg->OnDeleteWall();
    ASSERT_TRUE(Idle());
    // The pointers are compared, not the contents: after the deletion the dialog must hold the
    // shared blank wall itself. Another empty wall object would look the same on screen.
    EXPECT_EQ(dlg->CurrentWall().get(), DefaultWall().get());
    EXPECT_EQ(dlg->WallsList()->count(), 0);
    // Without a selected row the operator is asked to choose one.
    dlg->OnDeleteWall();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), Text(L"IDS_STR_SELECTSCREENGROUP"));
}

// The checks of the save, one row per case; each starts from a new wall of
// 1 x 2 on the demo processor.
TEST_F(WallConfig, SaveChecks)
{
    Demo();
    // c1 to c3 form one row of a 1 x 3 system, of which c3 alone has another resolution. c0 stands
    // on a line of its own and reports 0 x 0. The cases combine them by id to make a mixed row and
    // a row that begins with a unit of unknown size.
    AddLocal(RT_CUBE, Unit(L"c1", RT_CUBE, 0, 0, 1, 3, 1920, 1080, L"TCP://1.1.1.1:1"));
    AddLocal(RT_CUBE, Unit(L"c2", RT_CUBE, 1, 0, 1, 3, 1920, 1080, L"TCP://1.1.1.1:1"));
    AddLocal(RT_CUBE, Unit(L"c3", RT_CUBE, 2, 0, 1, 3, 1280, 720, L"TCP://1.1.1.1:1"));
    AddLocal(RT_CUBE, Unit(L"c0", RT_CUBE, 0, 0, 1, 1, 0, 0, L"TCP://2.2.2.2:1"));
    // An empty message means that no text is compared for the case. "stored" decides two checks:
    // whether one add request goes out, and whether the dialog is back in viewing (-1) or still
    // editing the new wall (0).
    struct Case {
        const char *what;
        QString name, rows, columns;
        std::function<void(WALL_RESOURCE &)> prepare;
        std::wstring message;
        bool stored;
    } cases[] = {
        {"rows 0", "W", "0", "2", {}, ui::FormatLangText(Text(L"IDS_ERROR_ROWINVALID"), {100LL}), false},
        {"blank name", "   ", "1", "2", {}, Text(L"IDS_ERROR_INPUTWALLNAME"), false},
        {"ampersand", "a&b", "1", "2", {}, Text(L"IDS_ERROR_WALLNAME_INVALID"), false},
        {"unit resolutions differ", "W", "1", "3",
         [](WALL_RESOURCE &w) { w.lsp = {{L"c1", {0, 0}}, {L"c2", {1, 0}}, {L"c3", {2, 0}}}; },
         Text(L"IDS_ERROR_CUBERESOLUTIONNOTEQUAL"), false},
        {"leading 0 x 0 units are not counted", "W", "1", "3",
         [](WALL_RESOURCE &w) { w.lsp = {{L"c0", {0, 0}}, {L"c1", {1, 0}}, {L"c2", {2, 0}}}; }, L"", true},
        {"no resolution", "W", "1", "2", [](WALL_RESOURCE &w) { w.pro.clear(); }, Text(L"IDS_ERROR_RESOLUTIONZERO"),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dlg.reset();
        asked.clear();
        Open();
        // The request log runs on over all cases, so each case counts from its own starting value
        // instead of expecting absolute numbers.
        const std::size_t addsBefore = Requests(0x2006);
        dlg->OnNewWall();
        WALL_PROCESSOR pro;
        pro.oid = L"RT_PROCESSOR.p1";
        pro.endindex = {1, 0};
        pro.display = {Output(1, 0), Output(2, 1)};
        // The processor entry is put in before prepare runs, so that a case can take it away
        // again. "no resolution" does just that: with neither a processor nor units left nothing
        // supplies a unit size, and the save must stop with the message about a zero resolution.
        dlg->CurrentWall()->pro = {pro};
        if (c.prepare)
            c.prepare(*dlg->CurrentWall());
        dlg->NameEdit()->setText(c.name);
        dlg->RowsEdit()->setText(c.rows);
        dlg->ColumnsEdit()->setText(c.columns);
        dlg->OnSave();
        ASSERT_TRUE(Idle());
        if (!c.message.empty()) {
            ASSERT_FALSE(asked.empty());
            EXPECT_EQ(asked.back(), c.message);
        }
        EXPECT_EQ(Requests(0x2006) - addsBefore, c.stored ? 1u : 0u);
        EXPECT_EQ(dlg->EditState(), c.stored ? -1 : 0);
    }
    // 21 characters cannot be typed.
    QLineEdit *name = dlg->NameEdit();
    // The edit is enabled explicitly, so keys reach it whatever state the last case left the
    // dialog in. The typed text is a to u, 21 letters, and the last one must be dropped by the
    // edit while it is typed.
    name->setEnabled(true);
    name->clear();
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("abcdefghijklmnopqrstu"));
    EXPECT_EQ(name->text().size(), 20);
}

TEST_F(WallConfig, NewWallSavedWithItsIdSizeAndProcessorEntry)
{
    Demo();
    Open();
    dlg->OnNewWall();
    EXPECT_EQ(dlg->EditState(), 0);
    dlg->NameEdit()->setText(QStringLiteral("W2"));
    dlg->RowsEdit()->setText(QStringLiteral("1"));
    dlg->ColumnsEdit()->setText(QStringLiteral("2"));
    // The sizes are set with setText here, so they are committed by an explicit call. That must
    // happen before the placing below: the selection reaches to column 1 of row 0 and needs the
    // wall to have its 1 x 2 cells.
    dlg->CommitSize();
    dlg->SelectDeviceRows({0});
    dlg->PlaceSelection({0, 0}, {1, 0});
    ASSERT_EQ(dlg->CurrentWall()->pro.size(), 1u);
    EXPECT_EQ(dlg->CurrentWall()->pro.front().display.size(), 2u);
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    const auto added = RequestsOf(0x2006);
    ASSERT_EQ(added.size(), 1u);
    auto sent = RequestResources(added.front().body);
    ASSERT_EQ(sent.size(), 1u);
    auto w = std::dynamic_pointer_cast<WALL_RESOURCE>(sent.front());
    ASSERT_TRUE(w);
    // The id carries the size as rows x columns and then a unique part. A UUID's text has 32
    // digits, 36 characters with hyphens, so both forms pass the bound of 30 characters while a
    // short counter does not.
    EXPECT_EQ(w->oid.rfind(L"RT_WALL.1x2.", 0), 0u) << w->oid;
    EXPECT_GT(w->oid.size(), std::wstring(L"RT_WALL.1x2.").size() + 30) << "a UUID follows";
    EXPECT_EQ(w->unitwidth, 1920u);
    // The wall's size is worked out from its units: 2 columns x 1920 = 3840 wide and 1 row x 1080
    // = 1080 high. Nobody typed it; the unit size came with the placed processor.
    EXPECT_EQ(w->wallwidth, 3840u);
    EXPECT_EQ(w->wallheight, 1080u);
    ASSERT_EQ(w->pro.size(), 1u);
    EXPECT_EQ(w->pro.front().beginindex, (TVK_POINT{0, 0}));
    EXPECT_EQ(w->pro.front().endindex, (TVK_POINT{1, 0}));
    EXPECT_EQ(dlg->EditState(), -1);
    // The walls list is filled again after the store has been answered, so the second row may
    // appear later than the edit state changes. The test waits for it instead of reading the count
    // at once.
    ASSERT_TRUE(SpinUntil([&] { return dlg->WallsList()->count() == 2; }));
    EXPECT_EQ(dlg->WallsList()->item(1)->text(), QStringLiteral("W2"));
}

TEST_F(WallConfig, ARefusedSaveLeavesTheEditStateAndListsAndShowsTheResult)
{
    Demo();
    Open();
    dlg->OnChangeWall();
    dlg->NameEdit()->setText(QStringLiteral("Refused"));
    refuseStores = true;
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(results.size(), 1u);
    // 1 stands for a stored wall being changed, as against 0 for a new one and -1 for viewing. The
    // state must survive the refusal so that the operator can save again, and the list must go on
    // showing the name the master holds, not the typed one.
    EXPECT_EQ(dlg->EditState(), 1);
    EXPECT_EQ(dlg->WallsList()->item(0)->text(), QStringLiteral("Demo wall"));
}

TEST_F(WallConfig, SavingInViewStateSendsNothingAndRefreshesTheList)
{
    Demo();
    Open();
    // The count is taken after opening, which reads the list itself. The save in viewing state
    // must add exactly one more reading, and neither an add nor a change request.
    const std::size_t lists = Requests(0x2004);
    dlg->OnSave();
    ASSERT_TRUE(SpinUntil([&] { return Requests(0x2004) == lists + 1 && !dlg->Busy(); }));
    EXPECT_EQ(Requests(0x2006) + Requests(0x2007), 0u);
}

TEST_F(WallConfig, ANonAdministratorSeesTheChangingControlsDisabled)
{
    LoginAs(L"RT_USER.operator");
    // The handler is set after the login so that the dialog's requests are answered by the fixture
    // again. The role has to be in place before Open, since the controls are examined right after
    // opening.
    master->SetHandler([this](const fake::Received &r) { return Handle(r); });
    Open();
    for (int id : {kBtnSave, kBtnAddDevice, kBtnDelDevice, kBtnClear, kCmbSync})
        EXPECT_FALSE(dlg->Control(id)->isEnabled()) << id;
}

TEST_F(WallConfig, TypedSizes)
{
    Demo();
    Open();
    dlg->OnChangeWall();
    // Above 100 the last digit goes; the wall stays until the value is committed.
    Type(dlg->RowsEdit(), QStringLiteral("150"));
    EXPECT_EQ(dlg->RowsEdit()->text(), QStringLiteral("15"));
    EXPECT_EQ(dlg->CurrentWall()->row, 1u);
    Type(dlg->ColumnsEdit(), QStringLiteral("101"));
    EXPECT_EQ(dlg->ColumnsEdit()->text(), QStringLiteral("10"));
    EXPECT_EQ(dlg->Grid().columns, 10);
    EXPECT_EQ(dlg->CurrentWall()->column, 2u);
    // A 4-row wall typed to 12: the bindings of rows 1 to 3 stay on the way.
    auto w = dlg->CurrentWall();
    // The wall is enlarged directly and given units in rows 3 and 1. Typing 12 passes through the
    // value 1, and a trim on each key would delete both units at that moment. That they are still
    // there after the commit shows that the passing values trim nothing.
    w->row = 4;
    w->column = 2;
    w->lsp = {{L"u", {0, 3}}, {L"v", {1, 1}}};
    Type(dlg->ColumnsEdit(), QStringLiteral("2"));
    Type(dlg->RowsEdit(), QStringLiteral("12"));
    dlg->CommitSize();
    EXPECT_EQ(w->row, 12u);
    EXPECT_EQ(w->lsp.size(), 2u);
    // Cleared and left: every binding goes, entries of row 0 stay with end row 0.
    Type(dlg->RowsEdit(), QStringLiteral(""));
    dlg->ColumnsEdit()->setFocus(); // leaving the edit commits it
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->lsp.empty());
    ASSERT_EQ(w->pro.size(), 1u);
    EXPECT_EQ(w->pro.front().endindex.y, 0u);
    EXPECT_TRUE(w->pro.front().display.empty());
    // The wall really has 0 rows now, but the grid keeps the 12 rows it was last laid out with,
    // since cells cannot be sized for no rows. The wall's size and the picture's size may
    // therefore differ after such a commit.
    EXPECT_EQ(dlg->Grid().rows, 12) << "0 rows are not laid out";
}

TEST_F(WallConfig, BothProcessorChecksShowAnEmptyWall)
{
    Demo();
    Open();
    EXPECT_FALSE(dlg->CellText(0, 0).empty());
    // The two boxes choose which entries the cells show, main or backup. With both ticked neither
    // set is chosen, so the cells go blank although the wall has lost nothing: the last check
    // brings the same binding back.
    dlg->BackupCheck()->setChecked(true);
    dlg->MainCheck()->setChecked(true);
    EXPECT_TRUE(dlg->CellText(0, 0).empty());
    dlg->OnBackupProcessor();
    EXPECT_TRUE(dlg->CellText(0, 0).empty()) << "no backup entries";
    dlg->OnMainProcessor();
    EXPECT_FALSE(dlg->CellText(0, 0).empty());
}

TEST_F(WallConfig, ARubberBandOverBothCellsBindsTheSelectedProcessor)
{
    Demo();
    Open();
    dlg->OnNewWall();
    dlg->NameEdit()->setText(QStringLiteral("Band"));
    Type(dlg->ColumnsEdit(), QStringLiteral("2"));
    Type(dlg->RowsEdit(), QStringLiteral("1"));
    dlg->CommitSize();
    dlg->SelectDeviceRows({0});
    const QRect area = dlg->Grid().area;
    QWidget *canvas = dlg->Canvas();
    // The press lies 3 pixels inside the first cell, and the move and release lie 40 pixels beyond
    // the last one. The band must still be taken as covering both cells, so a point outside the
    // grid is pulled back to its edge and does not cancel the selection.
    QTest::mousePress(canvas, Qt::LeftButton, {}, area.topLeft() + QPoint(3, 3));
    EXPECT_TRUE(dlg->RubberBandActive());
    // The event is built by hand because it has to say that the left button is held during the
    // move, while no button caused the event itself. QTest::mouseMove takes no button, so it
    // cannot state this.
    QMouseEvent move(QEvent::MouseMove, area.bottomRight() + QPoint(40, 40), canvas->mapToGlobal(area.bottomRight()),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, area.bottomRight() + QPoint(40, 40));
    EXPECT_FALSE(dlg->RubberBandActive());
    ASSERT_EQ(dlg->CurrentWall()->pro.size(), 1u);
    const WALL_PROCESSOR &p = dlg->CurrentWall()->pro.front();
    ASSERT_EQ(p.display.size(), 2u);
    // The outputs are handed out in cell order: slot 1 to the first column, slot 2 to the second.
    // The entry is a main one because the dialog was not switched to the backup processors before
    // the placing.
    EXPECT_EQ(p.display.front().slot, 1u);
    EXPECT_EQ(p.display.back().cube, (TVK_POINT{1, 0}));
    EXPECT_TRUE(p.master);
}

// Placing, one row per case.
TEST_F(WallConfig, Placing)
{
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.p1", L"ORV 600T", L"127.0.0.1", 1, 2));
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.other", L"Unrelated", L"127.0.0.2", 1, 2));
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.zv", L"X" + MORAVIK_ZYLOVIRTUAL_MODEL, L"127.0.0.3", 1, 2));
    // Two complete 2 x 2 systems are stored on the lines A and B. The eight records must come out
    // as two entries below, one for each control line, and their first letter later tells which
    // system holds a cell.
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 2; ++c) {
            AddLocal(RT_CUBE, Unit(L"a" + std::to_wstring(r) + std::to_wstring(c), RT_CUBE, c, r, 2, 2, 1920, 1080,
                                   KandorLine(L"A")));
            AddLocal(RT_CUBE, Unit(L"b" + std::to_wstring(r) + std::to_wstring(c), RT_CUBE, c, r, 2, 2, 1920, 1080,
                                   KandorLine(L"B")));
        }
    // One sending box id already ends in a cell and the other does not. Placing has to replace the
    // ending of the first ("box_0x0" becomes "box_3x1") and add one to the second ("box" becomes
    // "box_3x1"), so both lead to the same ids.
    AddLocal(RT_SENDBOX, Unit(L"box_0x0", RT_SENDBOX, 0, 0, 1, 1, 1920, 1080, KandorLine(L"C")));
    AddLocal(RT_SENDBOX, Unit(L"box", RT_SENDBOX, 0, 0, 1, 1, 1920, 1080, KandorLine(L"D")));
    Open();
    dlg->OnNewWall();
    Type(dlg->RowsEdit(), QStringLiteral("4"));
    Type(dlg->ColumnsEdit(), QStringLiteral("5"));
    dlg->CommitSize();
    auto wall = dlg->CurrentWall();
    const auto &cubes = dlg->CubeConfigs();
    ASSERT_EQ(cubes.size(), 2u);
    const CubeEntry &a = cubes.at(KandorLine(L"A")), &b = cubes.at(KandorLine(L"B"));

    // 3 x 3 over a 2 x 2 system: asked with 3, 3, 2, 2; OK places 2 x 2 at the top-left.
    asked.clear();
    dlg->PlaceCubes(a, {0, 0}, {2, 2}, false, false);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), ui::FormatLangText(Text(L"IDS_ERROR_ROWCOLOVERSIZE"), {3LL, 3LL, 2LL, 2LL}));
    EXPECT_EQ(wall->lsp.size(), 4u);
    // Cells of another system: Cancel keeps, OK replaces.
    asked.clear();
    // One answer is scripted, and the first call below uses it up. The second identical call finds
    // none left and goes through as if OK had been pressed, which lets the test show both outcomes
    // one after the other.
    answers = {ui::IDCANCEL};
    dlg->PlaceCubes(b, {0, 0}, {1, 1}, false, false);
    EXPECT_EQ(asked.front(), Text(L"IDS_ERROR_CHANGESETTINGS"));
    EXPECT_EQ(wall->lsp.front().oid.substr(0, 1), L"a");
    dlg->PlaceCubes(b, {0, 0}, {1, 1}, false, false);
    EXPECT_EQ(wall->lsp.size(), 4u);
    EXPECT_TRUE(std::all_of(wall->lsp.begin(), wall->lsp.end(), [](auto &e) { return e.oid[0] == L'b'; }));
    // Shift adopts the system's rows and columns.
    dlg->PlaceCubes(b, {0, 0}, {1, 1}, false, true);
    EXPECT_EQ(wall->row, 2u);
    EXPECT_EQ(wall->column, 2u);
    // The placing with Shift has just shrunk the wall to 2 x 2. The old size is typed in again
    // because the cells used from here on reach column 3 and row 2.
    Type(dlg->RowsEdit(), QStringLiteral("4"));
    Type(dlg->ColumnsEdit(), QStringLiteral("5"));
    dlg->CommitSize();

    // Sending boxes: ids carry their cell.
    for (const wchar_t *unit : {L"box_0x0", L"box"}) {
        wall->sendbox.clear();
        const auto &boxes = dlg->SendBoxConfigs();
        auto it = std::find_if(boxes.begin(), boxes.end(), [&](auto &e) { return e.second.ids.count(unit); });
        ASSERT_NE(it, boxes.end());
        // The cells are column 3 of rows 1 and 2, and the ids name the column first: "3x1" and
        // "3x2". The keys of display units are written the other way round, row first, so the two
        // forms must not be mixed.
        dlg->PlaceSendBox(it->second, {3, 1}, {3, 2}, false);
        std::vector<std::wstring> ids;
        for (const auto &e : wall->sendbox)
            ids.push_back(e.oid);
        EXPECT_EQ(ids, (std::vector<std::wstring>{L"box_3x1", L"box_3x2"})) << unit;
    }

    // Processors: an unrelated model over the same group asks; OK removes the old entries.
    const auto &pros = dlg->ProConfigs();
    const ProEntry *p1 = nullptr, *other = nullptr, *zv = nullptr;
    // Entries are found by the processor ids they gather. The map's own keys depend on how the
    // dialog composes them, which this test need not know.
    for (const auto &[key, e] : pros) {
        if (e.ids.count(L"RT_PROCESSOR.p1"))
            p1 = &e;
        if (e.ids.count(L"RT_PROCESSOR.other"))
            other = &e;
        if (e.ids.count(L"RT_PROCESSOR.zv"))
            zv = &e;
    }
    ASSERT_TRUE(p1 && other);
    EXPECT_TRUE(zv) << "a model holding the virtual model is a listed processor";
    // The virtual processor is put on the same two cells that p1 is about to take. No question may
    // come, and both entries must be there afterwards, which is why two are expected.
    WALL_PROCESSOR virtualEntry;
    virtualEntry.oid = L"RT_PROCESSOR.zv";
    virtualEntry.endindex = {1, 0};
    wall->pro = {virtualEntry};
    dlg->OnMainProcessor();
    asked.clear();
    dlg->PlaceProcessors({p1}, {0, 0}, {1, 0});
    EXPECT_TRUE(std::none_of(asked.begin(), asked.end(), [&](auto &t) {
        return t == Text(L"IDS_ERROR_CHANGECURRENTSETTINGS");
    })) << "a virtual processor always stays";
    EXPECT_EQ(wall->pro.size(), 2u);
    // The last entry is the one just placed for p1. A copy of it with master cleared gives the
    // wall a main and a backup entry of one processor, so the replacement by an unrelated model
    // has two entries to remove, though the placing itself is done for the main side.
    WALL_PROCESSOR backupOfP1 = wall->pro.back();
    backupOfP1.master = false;
    wall->pro.push_back(backupOfP1);
    asked.clear();
    dlg->PlaceProcessors({other}, {0, 0}, {1, 0});
    EXPECT_NE(std::find(asked.begin(), asked.end(), Text(L"IDS_ERROR_CHANGECURRENTSETTINGS")), asked.end());
    EXPECT_TRUE(std::none_of(wall->pro.begin(), wall->pro.end(), [](auto &p) { return p.oid == L"RT_PROCESSOR.p1"; }))
        << "main and backup entries of the old processor go";

    // Backup only with zoom 2: one output covers 2 x 2 cells.
    wall->pro.clear();
    // With zoom 2 each output spreads over two columns and two rows. The 1 x 2 processor then
    // needs 4 columns and 2 rows, cells {0, 0} to {3, 1}: eight cell entries, four for slot 1 and
    // four for slot 2.
    dlg->SetBackupZoomForTest(2);
    dlg->OnBackupProcessor();
    dlg->PlaceProcessors({p1}, {0, 0}, {3, 1});
    ASSERT_EQ(wall->pro.size(), 1u);
    EXPECT_FALSE(wall->pro.front().master);
    EXPECT_EQ(wall->pro.front().display.size(), 8u);
    std::map<std::uint32_t, int> perSlot;
    for (const auto &d : wall->pro.front().display)
        ++perSlot[d.slot];
    EXPECT_EQ(perSlot, (std::map<std::uint32_t, int>{{1, 4}, {2, 4}}));
}

TEST_F(WallConfig, DesktopModelsReadOnlyItemChildren)
{
    master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
        // The reply's value is itself an XML text, escaped into an attribute, so it is parsed
        // twice. Among the children of its root the two named item count; note and other must be
        // skipped, even though other has a value as well. Requests for anything else fall through
        // to the fixture.
        if (r.body.find(L"Barvo-Desktop") != std::wstring::npos)
            return fake::Reply(0, L"<record><item oid=\"Barvo-Desktop\" value=\"&lt;device&gt;&lt;note/&gt;&lt;item "
                                  L"value=&quot;M1&quot;/&gt;&lt;other value=&quot;X&quot;/&gt;&lt;item "
                                  L"value=&quot;M2&quot;/&gt;&lt;/device&gt;\"/></record>");
        return Handle(r);
    });
    Open();
    EXPECT_EQ(dlg->DesktopModels(), (std::vector<std::wstring>{L"M1", L"M2"}));
    dlg.reset();
    master->SetHandler([this](const fake::Received &r) { return Handle(r); });
    Open();
    // Without the option in the master's reply the dialog falls back to four built-in models, in
    // this order. The dialog is opened anew because the models come with the opening.
    EXPECT_EQ(dlg->DesktopModels(), (std::vector<std::wstring>{MORAVIK_NOXA3000_MODEL, MORAVIK_NOXA300I_MODEL,
                                                               MORAVIK_NOXA5000_MODEL, MORAVIK_NOXA3000PLUS_MODEL}));
}

TEST_F(WallConfig, ModesAndStartUnit)
{
    Demo();
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->oid = L"RT_MODE.m1";
    mode->name = L"Mode 1";
    AddLocal(RT_MODE, mode);
    walls.front()->row = 2;
    walls.front()->column = 3;
    // The wall names a mode that is not stored. The list must then show no selection instead of
    // its first entry: an entry selected on the quiet would be written over the wall's mode at the
    // next save.
    walls.front()->wallMainMode = L"RT_MODE.gone";
    Open();
    dlg->OnChangeWall();
    dlg->SetBackupZoomForTest(1);
    dlg->FillModes();
    ASSERT_EQ(dlg->MainModes()->count(), 2);
    EXPECT_EQ(dlg->MainModes()->currentIndex(), -1) << "a mode that no longer exists is not selected";
    EXPECT_EQ(dlg->BackupModes()->currentIndex(), 0);
    // The start units after the broadcast text.
    QStringList units;
    // Entry 0 is the broadcast text and is skipped. The units follow row by row, so entry i stands
    // for row (i - 1) / columns and column (i - 1) % columns. For i = 6 and 3 columns that is row
    // 1, column 2: shown as "01-02" and stored below column first as {2, 1}.
    for (int i = 1; i < dlg->SyncList()->count(); ++i)
        units << dlg->SyncList()->itemText(i);
    EXPECT_EQ(units, (QStringList{"00-00", "00-01", "00-02", "01-00", "01-01", "01-02"}));
    // Each save sends one more change, so the newest request is the last of its code. The dialog
    // leaves editing after a successful save, hence the renewed OnChangeWall before the second
    // part.
    const auto saved = [&] {
        dlg->OnSave();
        EXPECT_TRUE(Idle());
        return SentWall(RequestsOf(0x2007).back().body);
    };
    dlg->SyncList()->setCurrentIndex(6);
    auto sent = saved();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->syncStartIndex, (TVK_POINT{2, 1}));
    EXPECT_EQ(sent->wallMainMode, L"RT_MODE.gone") << "kept when untouched";
    EXPECT_EQ(sent->wallBakMode, L"AnyMode");
    dlg->OnChangeWall();
    dlg->FillModes();
    dlg->MainModes()->setCurrentIndex(0);
    // Entry 0 of the start units stores no cell: both coordinates become 0xFFFFFFFF, which cannot
    // be a real column or row. Entry 0 of the modes stores "AnyMode", the text the untouched
    // backup side has stored already.
    dlg->SyncList()->setCurrentIndex(0);
    sent = saved();
    EXPECT_EQ(sent->wallMainMode, L"AnyMode");
    EXPECT_EQ(sent->syncStartIndex, (TVK_POINT{0xFFFFFFFFu, 0xFFFFFFFFu}));
}

TEST_F(WallConfig, TheDefaultAudioQuestionComesBeforeAnythingIsStored)
{
    Demo();
    auto layout = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    layout->oid = L"RT_MDEVICE_LAYOUT.l1";
    layout->type = RT_MDEVICE_LAYOUT;
    layout->name = L"Layout";
    layout->row = 2;
    layout->column = 2;
    AddLocal(RT_MDEVICE_LAYOUT, layout);
    auto audio = std::make_shared<MDEVICE_RESOURCE>();
    audio->oid = L"RT_MDEVICE.a1";
    audio->type = RT_MDEVICE;
    audio->name = L"Speaker";
    audio->output = 19;
    AddLocal(RT_MDEVICE, audio);
    Open();
    dlg->OnChangeWall();
    ASSERT_EQ(dlg->Panel(2) != nullptr, true);
    // The layout docked on the right: the grid shrinks by the panel's width.
    const int before = dlg->Grid().bounds.width();
    // The dialog gets a copy, so nothing it does to the docked layout reaches the record in the
    // local store or the original that this test copies again below.
    ASSERT_TRUE(dlg->DropLayout(std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*layout), 2));
    EXPECT_TRUE(dlg->Panel(2)->CheckMDeviceLayoutWndBindRes());
    EXPECT_EQ(dlg->Grid().bounds.width(), before - dlg->Panel(2)->width());
    // A second layout on the docked panel answered No: panel and list stay.
    dlg->ShowSecondList(0);
    const int rows = dlg->SecondList()->GetItemCount();
    answers = {ui::IDNO};
    auto other = std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*layout);
    // The refused layout differs from the docked one in its id alone. The id read back from the
    // panel therefore shows which of the two is there after the No.
    other->oid = L"RT_MDEVICE_LAYOUT.l2";
    EXPECT_FALSE(dlg->DropLayout(other, 2));
    EXPECT_EQ(dlg->Panel(2)->GetMDeviceLayoutResource()->oid, L"RT_MDEVICE_LAYOUT.l1");
    EXPECT_EQ(dlg->SecondList()->GetItemCount(), rows);
    // A drop outside every panel only hides the empty ones.
    EXPECT_FALSE(dlg->DropLayout(other, 0));
    EXPECT_FALSE(dlg->Panel(1)->isVisible());
    EXPECT_TRUE(dlg->Panel(2)->isVisible());
    // Saved: the layout at side 2, stored with the wall in one change (the
    // layout's list first).
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    const auto changes = RequestsOf(0x2007);
    ASSERT_FALSE(changes.empty());
    std::vector<int> types;
    // The records are read in the order they stand in the request. The layout has to precede the
    // wall that refers to it, so the vector of types is compared as a sequence and not as a set.
    for (const auto &r : RequestResources(changes.back().body))
        types.push_back(r->type);
    EXPECT_EQ(types, (std::vector<int>{RT_MDEVICE_LAYOUT, RT_WALL}));
    auto sent = SentWall(changes.back().body);
    ASSERT_EQ(sent->mdevicelayout.size(), 1u);
    EXPECT_EQ(sent->mdevicelayout.front().position, 2u);
    // The audio device on a cell, ticked as default: the wall's audio list holds it.
    ASSERT_TRUE(dlg->Panel(2)->InsertMDeviceToLayout(L"RT_MDEVICE.a1", {0, 0}));
    dlg->ShowSecondList(1);
    ASSERT_EQ(dlg->SecondList()->GetItemCount(), 1);
    dlg->SetDefaultAudio(0, true);
    EXPECT_EQ(dlg->DefaultAudioName(), L"Speaker");
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    sent = SentWall(RequestsOf(0x2007).back().body);
    ASSERT_EQ(sent->WallAudio.size(), 1u);
    EXPECT_EQ(sent->WallAudio.front().oid, L"RT_MDEVICE.a1");
    EXPECT_EQ(sent->WallAudio.front().extra, L"Default");
}

TEST_F(WallConfig, AReleasedLayoutGivesItsPanelBack)
{
    Demo();
    auto layout = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    layout->oid = L"RT_MDEVICE_LAYOUT.l1";
    layout->type = RT_MDEVICE_LAYOUT;
    layout->name = L"Layout";
    layout->row = 2;
    layout->column = 2;
    AddLocal(RT_MDEVICE_LAYOUT, layout);
    Open();
    ASSERT_TRUE(dlg->DropLayout(std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*layout), 3));
    const int height = dlg->Grid().bounds.height();
    // The event is posted as it would arrive while the dialog runs, so it is handled when the
    // event loop next turns. Qt takes ownership of a posted event and deletes it, so it must be
    // allocated on the heap. The wait below gives the loop its turns.
    QCoreApplication::postEvent(dlg.get(), new MDeviceLayoutReleaseEvent(L"RT_MDEVICE_LAYOUT.l1"));
    ASSERT_TRUE(SpinUntil([&] { return !dlg->Panel(3)->CheckMDeviceLayoutWndBindRes(); }));
    // Side 3 takes its room from the grid's height, where side 2 takes it from the width. Freeing
    // the panel must give the height back, so the value taken while it was docked is the smaller
    // one.
    EXPECT_GT(dlg->Grid().bounds.height(), height);
}

} // namespace

namespace {

// ---- Configurations and the changes sent at once ---------------------------------------------------

class WallConfigChanges : public WallConfig {
protected:
    void TearDown() override
    {
        // The system options belong to the process and not to the dialog, so options loaded by one
        // test would still be in force in the next. They are reset before the base class takes
        // down the rest.
        ResetSysOptionsForTest();
        WallConfig::TearDown();
    }
    // The system options as the client program loads them from the master.
    void LoadOptions(const std::vector<std::pair<std::wstring, std::wstring>> &pairs)
    {
        pugi::xml_document doc;
        pugi::xml_node record = doc.append_child("record");
        for (const auto &[k, v] : pairs) {
            pugi::xml_node item = record.append_child("item");
            // pugixml copies the text into the document when an attribute is assigned, so the
            // temporary strings of the conversion may end with the statement.
            item.append_attribute("oid") = pugi::as_utf8(k).c_str();
            item.append_attribute("value") = pugi::as_utf8(v).c_str();
        }
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        // The reply is kept as a member because options are asked for again after this loading:
        // the Handle below answers later option requests with the same record. InitTVKSysOption
        // reads it now, and afterwards the ordinary handler is put back so that other requests are
        // served again.
        options = fake::Reply(0, pugi::as_wide(out.str()));
        Answer(options);
        InitTVKSysOption();
        master->SetHandler([this](const fake::Received &r) { return Handle(r); });
    }
    std::optional<std::wstring> Handle(const fake::Received &r) override
    {
        // Without LoadOptions the text is empty and the request goes on to the fixture. A test
        // that needs other option replies sets a handler of its own, which is asked before this
        // function.
        if (r.header.code == 0x9001 && !options.empty())
            return options;
        return WallConfigFixture::Handle(r);
    }
    // The records and ids of the requests of one code after `from`.
    std::vector<std::list<std::shared_ptr<TVK_RESOURCE>>> Sent(std::uint32_t code, std::size_t from = 0)
    {
        // The result has one list of records for each request, so a test can tell two records in
        // one change from two changes. With `from` set to the count taken beforehand, front() is
        // the first request sent since.
        std::vector<std::list<std::shared_ptr<TVK_RESOURCE>>> out;
        const auto all = RequestsOf(code);
        for (std::size_t i = from; i < all.size(); ++i)
            out.push_back(RequestResources(all[i].body));
        return out;
    }
    // The ids removed by the requests after the `from`th change or removal:
    // a removal's own ids (0x2008), or those a change removes with its
    // store ("remove" of a 0x2007).
    std::vector<std::wstring> RemovedIds(std::size_t from = 0)
    {
        std::vector<std::wstring> ids;
        std::size_t seen = 0;
        for (const auto &r : master->Requests()) {
            if (r.header.code != 0x2008 && r.header.code != 0x2007)
                continue;
            // `from` counts changes and removals together, in the order they were sent, so it has
            // to be taken from Changes(). A count of one code alone fits just as long as no
            // request of the other code has been sent.
            if (seen++ < from)
                continue;
            pugi::xml_document doc;
            doc.load_string(QString::fromStdWString(r.body).toStdString().c_str());
            // In a removal every id in the body is one to remove. A change also carries the
            // records it stores, so there the search is confined to its remove part; otherwise
            // stored units would be reported as removed.
            const char *path = r.header.code == 0x2008 ? "//*[@oid]" : "/request/remove//*[@oid]";
            for (pugi::xpath_node n : doc.select_nodes(path))
                ids.push_back(Utf8ToWide(n.node().attribute("oid").value()));
        }
        return ids;
    }
    // The changes and removals sent so far, the count RemovedIds starts from.
    std::size_t Changes() { return RequestsOf(0x2007).size() + RequestsOf(0x2008).size(); }
    // One 1920x1080 DLP unit "Left unit" of the Kandor line K1, as the
    // dialog reads it: its line and its record.
    struct ReadUnit {
        CUBE_CONFIG line;
        std::shared_ptr<CUBE_RESOURCE> record;
    };
    ReadUnit AddLeftUnit()
    {
        // The record's id is made by the configuration's own key function. A save of this line
        // therefore works out the same id and is laid over the stored record; with an id written
        // by hand it could count as a new unit beside the old one.
        CUBE_CONFIG unit = Line(L"kandor", L"10.0.0.9", 5800, L"", L"", L"K1", L"DLP");
        unit.rows = unit.columns = 1;
        unit.unitWidth = 1920;
        unit.unitHeight = 1080;
        auto read = Unit(unit.MakeCubeKey(0, 0), RT_CUBE, 0, 0, 1, 1, 1920, 1080, KandorLine(L"K1"));
        read->name = L"Left unit";
        AddLocal(RT_CUBE, read);
        return {unit, read};
    }
    // A wall of one IP cube ("ip") with the virtual processor that comes
    // with it (RT_PROCESSOR.virtual).
    std::shared_ptr<WALL_RESOURCE> AddIPCubeWall()
    {
        // The engine text is what makes this unit an IP cube for the dialog. The processor entry
        // sets nothing but its id, so it lies on the default cells. The wall is returned so that a
        // test can serve the same wall again after the list was emptied.
        auto cube = Unit(L"ip", RT_CUBE, 0, 0, 1, 1, 1920, 1080, KandorLine(L"IP"));
        cube->engine = L"TN30SCIP";
        AddLocal(RT_CUBE, cube);
        AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.virtual", MORAVIK_ZYLOVIRTUAL_MODEL, L"10.0.0.3"));
        auto w = Wall(L"RT_WALL.1x1.ip", L"IP", 1, 1);
        w->lsp = {{L"ip", {0, 0}}};
        WALL_PROCESSOR v;
        v.oid = L"RT_PROCESSOR.virtual";
        w->pro = {v};
        walls.push_back(w);
        return w;
    }
    std::wstring options;
};

TEST_F(WallConfigChanges, UnitConfigurationsStoreFirstAndReplaceAfterwards)
{
    Open();
    dlg->SelectKind(CfgKind::Cube);
    CUBE_CONFIG block = Line(L"tcp", L"10.0.0.1", 23, L"", L"", L"S", L"DLP");
    block.rows = 2;
    block.columns = 3;
    block.unitWidth = 1920;
    block.unitHeight = 1080;
    block.engineAddresses = L"10.1.1.1\r\n10.1.1.2";
    dlg->ApplyCubeConfig(block, false, false);
    ASSERT_TRUE(Idle());
    auto stored = Sent(0x2007);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored.front().size(), 6u);
    std::vector<std::wstring> ids, mains;
    for (const auto &r : stored.front()) {
        ids.push_back(r->oid);
        mains.push_back(static_cast<CUBE_RESOURCE &>(*r).extra[L"mainip"]);
    }
    EXPECT_EQ(ids.front(), L"tcp.10.0.0.1.S.0x0.DLP");
    EXPECT_EQ(ids.back(), L"tcp.10.0.0.1.S.1x2.DLP");
    EXPECT_EQ(mains, (std::vector<std::wstring>{L"10.1.1.1", L"10.1.1.2", L"0.0.0.0", L"0.0.0.0", L"0.0.0.0",
                                                L"0.0.0.0"}));
    EXPECT_EQ(dlg->DeviceList()->GetItemCount(), 1);
    // One column fewer: only the old last column's units go, in the change
    // that stores the others.
    CUBE_CONFIG narrower = block;
    // The keys of a 2 x 3 block run from 0x0 to 1x2. With two columns the units of column 2,
    // namely 0x2 and 1x2, are not covered any more, while the four others keep their ids and are
    // simply stored again.
    narrower.columns = 2;
    std::size_t changes = Changes();
    dlg->ApplyCubeConfig(narrower, false, false);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Changes(), changes + 1) << "one request";
    EXPECT_EQ(RemovedIds(changes), (std::vector<std::wstring>{L"tcp.10.0.0.1.S.0x2.DLP", L"tcp.10.0.0.1.S.1x2.DLP"}));
    // Another model: every old key.
    changes = Changes();
    CUBE_CONFIG other = narrower;
    // The model is part of each unit's key, so changing it gives all four units new ids. The old
    // four have to be removed; otherwise the system would be listed twice, once for each model.
    other.model = L"LCD";
    dlg->ApplyCubeConfig(other, false, false);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RemovedIds(changes).size(), 4u);
    EXPECT_EQ(dlg->DeviceList()->GetItemCount(), 1);

    // A single-unit configuration with the SysID of an entry: stored, and
    // the entry's units removed, in one change.
    CUBE_CONFIG led = Line(L"kandor", L"10.0.0.9", 5800, L"", L"", L"S", L"LEDX");
    led.modelAlias = L"LED";
    led.rows = led.columns = 1;
    const std::size_t modifies = RequestsOf(0x2007).size(), removes = RequestsOf(0x2008).size();
    changes = Changes();
    dlg->ApplyCubeConfig(led, true, false);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(RequestsOf(0x2007).size(), modifies + 1);
    EXPECT_EQ(Sent(0x2007, modifies).front().front()->oid, L"LED.S.0x0.LEDX");
    EXPECT_EQ(RequestsOf(0x2008).size(), removes) << "no second request";
    EXPECT_EQ(RemovedIds(changes).size(), 4u) << "the replaced entry's units, in the store's change";

    // A refused store removes nothing.
    refuseStores = true;
    const std::size_t before = RequestsOf(0x2008).size();
    CUBE_CONFIG again = led;
    again.model = L"LEDY";
    dlg->ApplyCubeConfig(again, true, false);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RequestsOf(0x2008).size(), before);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(WallConfigChanges, SendingBoxIdsAndUnknownLinesKeptApart)
{
    Open();
    CUBE_CONFIG box = Line(L"halvo", L"10.0.0.5", 4001, L"COM2", L"9600,n,8,1", L"", L"M");
    box.modelAlias = L"S";
    dlg->SelectKind(CfgKind::SendBox);
    dlg->ApplySendBoxConfig(box);
    ASSERT_TRUE(Idle());
    ASSERT_FALSE(Sent(0x2007).empty());
    // The box's id is built from the alias, the serial port with its settings and the model,
    // without the host. The control line is normalised on the way: the type typed as "halvo" is
    // written "HAlvo", and "COM2" becomes "COM=2".
    EXPECT_EQ(Sent(0x2007).back().front()->oid, L"S.COM2:9600,n,8,1,M");
    EXPECT_EQ(static_cast<BASE_CUBE_RESOURCE &>(*Sent(0x2007).back().front()).ctrlstring,
              L"HAlvo://10.0.0.5:4001/COM=2&setting=9600,n,8,1");
    // Units on lines of no known kind are two entries, never merged.
    EXPECT_NE(CubeMapKey(Line(L"serial", L"a", 1), L"u1"), CubeMapKey(Line(L"serial", L"b", 1), L"u2"));
}

// A sending box's or a display unit's save of a stored id is laid over
// what the master holds: the fields the dialog sets follow the dialog, the
// rest (its name, an LED box's cards, its other options) stays.
TEST_F(WallConfigChanges, UnitAndBoxSavesKeepWhatTheMasterHoldsBesideTheirFields)
{
    Open();
    CUBE_CONFIG box = Line(L"halvo", L"10.0.0.5", 4001, L"COM2", L"9600,n,8,1", L"", L"M");
    box.modelAlias = L"S";
    auto storedBox = std::make_shared<CUBE_RESOURCE>();
    storedBox->type = RT_SENDBOX;
    storedBox->oid = L"S.COM2:9600,n,8,1,M";
    // The stored box has a name and cards the dialog does not edit, and a model it does. The two
    // groups must part ways in the request: the model becomes "M", while name and cards come back
    // exactly as stored.
    storedBox->name = L"Hall box";
    storedBox->model = L"OLD";
    storedBox->extra = {{L"Card1", L"10.0.0.21"}, {L"Card2", L"10.0.0.22"}};
    storedProcessors[storedBox->oid] = storedBox; // the master's records of any type, by id
    dlg->SelectKind(CfgKind::SendBox);
    dlg->ApplySendBoxConfig(box);
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(results.empty());
    auto sent = std::dynamic_pointer_cast<CUBE_RESOURCE>(Sent(0x2007).back().front());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->model, L"M") << "the dialog's field";
    EXPECT_EQ(sent->ctrlstring, L"HAlvo://10.0.0.5:4001/COM=2&setting=9600,n,8,1");
    EXPECT_EQ(sent->name, L"Hall box");
    EXPECT_EQ(sent->extra, (StringMap{{L"Card1", L"10.0.0.21"}, {L"Card2", L"10.0.0.22"}}));

    // A unit: its engine versions and other options stay, its own options
    // ("port", "commType") follow the dialog.
    dlg->SelectKind(CfgKind::Cube);
    CUBE_CONFIG unit = Line(L"kandor", L"127.0.0.2", 5800, L"", L"", L"K1", L"DLP");
    unit.rows = 1;
    unit.columns = 1;
    unit.unitWidth = 1920;
    unit.unitHeight = 1080;
    auto storedUnit = std::make_shared<CUBE_RESOURCE>();
    storedUnit->type = RT_CUBE;
    storedUnit->oid = unit.MakeCubeKey(0, 0);
    storedUnit->name = L"Left unit";
    storedUnit->engine = L"TN30";
    // One option belongs to the dialog and one does not. "port" is stored as 1 on purpose, a value
    // the configuration does not hold, so that a save which kept the old options wholesale would
    // be noticed.
    storedUnit->extra = {{L"Gamma", L"2.2"}, {L"port", L"1"}};
    storedProcessors[storedUnit->oid] = storedUnit;
    const std::size_t modifies = RequestsOf(0x2007).size();
    dlg->ApplyCubeConfig(unit, false, false);
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(results.empty());
    ASSERT_EQ(RequestsOf(0x2007).size(), modifies + 1);
    auto units = Sent(0x2007, modifies).front();
    ASSERT_EQ(units.size(), 1u);
    auto saved = std::dynamic_pointer_cast<CUBE_RESOURCE>(units.front());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, L"Left unit");
    EXPECT_EQ(saved->engine, L"TN30");
    EXPECT_EQ(saved->extra[L"Gamma"], L"2.2");
    EXPECT_EQ(saved->extra[L"port"], std::to_wstring(unit.enginePort)) << "the dialog's option";
}

// A display unit another user changed after the dialog read it: a save
// that leaves his field alone keeps it beside its own change; a save that
// changes the same field is refused naming the unit, and nothing is sent.
TEST_F(WallConfigChanges, AUnitChangedMeanwhileKeepsBothChangesOrIsRefusedByName)
{
    auto [unit, read] = AddLeftUnit();
    Open();
    dlg->SelectKind(CfgKind::Cube);
    // The other user stored a height of 1200.
    auto other = std::make_shared<CUBE_RESOURCE>(*read);
    other->unitheight = 1200;
    storedProcessors[other->oid] = other;
    CUBE_CONFIG wider = unit;
    wider.unitWidth = 2560; // this save's change
    const std::size_t stores = RequestsOf(0x2007).size();
    dlg->ApplyCubeConfig(wider, false, false);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(RequestsOf(0x2007).size(), stores + 1);
    auto sent = std::dynamic_pointer_cast<CUBE_RESOURCE>(Sent(0x2007, stores).front().front());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->unitwidth, 2560u) << "this save's change";
    EXPECT_EQ(sent->unitheight, 1200u) << "the other user's change";
    EXPECT_TRUE(asked.empty());

    // The other user now changes the width again; the dialog, which stored
    // 2560, changes it too: refused.
    other = std::make_shared<CUBE_RESOURCE>(*sent);
    other->unitwidth = 3840;
    storedProcessors[other->oid] = other;
    CUBE_CONFIG narrower = wider;
    narrower.unitWidth = 1280;
    narrower.unitHeight = 1200;
    // The flag starts as true, so a false afterwards proves that the callback ran and reported the
    // failure. Starting with false would hide a callback that was not called.
    bool storedAnswer = true;
    dlg->ApplyCubeConfig(narrower, false, false, [&](bool ok) { storedAnswer = ok; });
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RequestsOf(0x2007).size(), stores + 1) << "nothing is sent";
    EXPECT_FALSE(storedAnswer);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), ui::FormatLangText(Text(L"IDS_STR_CHANGEDMEANWHILE"), {L"Left unit"}));
    EXPECT_TRUE(results.empty());
}

// What a unit save stored is the dialog's new read of that unit: another
// user's change after it, of a field the dialog's next save leaves as it
// stored it, is kept by that next save, neither refused as changed meanwhile
// nor overwritten with the dialog's first read.
TEST_F(WallConfigChanges, AStoredUnitIsTheDialogsReadForItsNextSave)
{
    auto [unit, read] = AddLeftUnit();
    // The record is put on the master's side too, because the save fetches the stored version
    // before it sends. Here it equals what the dialog read, so the first save meets no foreign
    // change.
    storedProcessors[read->oid] = read;
    Open();
    dlg->SelectKind(CfgKind::Cube);
    CUBE_CONFIG taller = unit;
    taller.unitHeight = 1200; // the first save's change
    const std::size_t stores = RequestsOf(0x2007).size();
    dlg->ApplyCubeConfig(taller, false, false);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(RequestsOf(0x2007).size(), stores + 1);
    auto first = std::dynamic_pointer_cast<CUBE_RESOURCE>(Sent(0x2007, stores).front().front());
    ASSERT_TRUE(first);
    ASSERT_EQ(first->unitheight, 1200u);

    // The other user stores a height of 1440 over it; the dialog's next
    // save changes only the width.
    auto other = std::make_shared<CUBE_RESOURCE>(*first);
    other->unitheight = 1440;
    storedProcessors[other->oid] = other;
    CUBE_CONFIG wider = taller;
    wider.unitWidth = 2560;
    dlg->ApplyCubeConfig(wider, false, false);
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(asked.empty()) << "not changed meanwhile: the dialog stored that height itself";
    ASSERT_EQ(RequestsOf(0x2007).size(), stores + 2);
    auto second = std::dynamic_pointer_cast<CUBE_RESOURCE>(Sent(0x2007, stores + 1).front().front());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->unitwidth, 2560u) << "this save's change";
    EXPECT_EQ(second->unitheight, 1440u) << "the other user's change";
    EXPECT_TRUE(results.empty());
}

// A record the dialog read that another administrator deleted before the
// save (the wall, its processor, a display unit) is changed meanwhile: the
// save names it in the "changed meanwhile" box and sends nothing, instead
// of storing the record anew.
TEST_F(WallConfigChanges, ARecordDeletedMeanwhileIsChangedMeanwhileAndNotStoredAnew)
{
    CUBE_CONFIG unit = Line(L"kandor", L"10.0.0.9", 5800, L"", L"", L"K1", L"DLP");
    unit.rows = unit.columns = 1;
    unit.unitWidth = 1920;
    unit.unitHeight = 1080;
    // Each case has three parts: how the record vanishes after the dialog has opened, how the
    // dialog then saves, and the name the box must show. The wall and the unit are named by their
    // names; the processor's name in the demo is the same text as its id.
    struct Case {
        const char *what;
        std::function<void()> deleteMeanwhile;
        std::function<void(bool &storedAnswer)> save;
        std::wstring named;
    };
    const Case cases[] = {
        {"the wall", [&] { walls.clear(); },
         [&](bool &storedAnswer) {
             dlg->OnChangeWall();
             dlg->NameEdit()->setText(QStringLiteral("Renamed"));
             dlg->OnSave();
             // OnSave reports no result to its caller, so the flag is set by hand to satisfy the
             // common check. The same holds for the processor case; the unit case is the one where
             // the callback's answer is really tested.
             storedAnswer = false;
         },
         L"Demo wall"},
        {"its processor", [&] { storedProcessors[L"RT_PROCESSOR.p1"] = nullptr; },
         [&](bool &storedAnswer) {
             PRO_CONFIG c = OrvSystem(5000, L"1");
             // The third column makes the configuration differ from the stored 1 x 2 system, so
             // there is a real change for the save to carry out.
             c.columns = 3;
             dlg->ApplyProConfigs({c});
             storedAnswer = false;
         },
         L"RT_PROCESSOR.p1"},
        {"a display unit", [&] { storedProcessors[unit.MakeCubeKey(0, 0)] = nullptr; },
         [&](bool &storedAnswer) {
             dlg->SelectKind(CfgKind::Cube);
             CUBE_CONFIG wider = unit;
             wider.unitWidth = 2560;
             dlg->ApplyCubeConfig(wider, false, false, [&](bool ok) { storedAnswer = ok; });
         },
         L"Left unit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Demo();
        auto read = Unit(unit.MakeCubeKey(0, 0), RT_CUBE, 0, 0, 1, 1, 1920, 1080, KandorLine(L"K1"));
        read->name = L"Left unit";
        AddLocal(RT_CUBE, read);
        storedProcessors[read->oid] = read;
        Open();
        asked.clear();
        c.deleteMeanwhile();
        // Adds, changes and removals are summed, because storing a vanished record anew could take
        // the form of an add just as well as of a change. The sum must not move at all.
        const std::size_t changes = Requests(0x2006) + Requests(0x2007) + Requests(0x2008);
        bool storedAnswer = true;
        c.save(storedAnswer);
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Requests(0x2006) + Requests(0x2007) + Requests(0x2008), changes) << "nothing is stored anew";
        EXPECT_FALSE(storedAnswer);
        EXPECT_EQ(asked, std::vector<std::wstring>{ui::FormatLangText(Text(L"IDS_STR_CHANGEDMEANWHILE"), {c.named})});
        EXPECT_TRUE(results.empty());
        // The dialog goes first and then the data, since the next case fills the same lists again
        // through Demo. Without the clearing the second case would see the demo wall and its
        // records twice. The records are emptied under their agent's lock.
        dlg.reset();
        walls.clear();
        storedProcessors.clear();
        for (int type : {RT_PROCESSOR, RT_CUBE}) {
            std::lock_guard<std::mutex> g(agents[type]->lock);
            agents[type]->records.clear();
        }
    }
}

TEST_F(WallConfigChanges, LoadingTakesTheOptionHostsAndDefaultPorts)
{
    master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x9001 && r.body.find(L"KANDOR") != std::wstring::npos)
            return fake::Reply(0, L"<record><item oid=\"KANDOR\" value=\"Kandor://127.0.0.2:5800/MsgPort=5801\"/>"
                                  L"<item oid=\"HALVO\" value=\"HAlvo://127.0.0.1:5962\"/></record>");
        return Handle(r);
    });
    // Both control lines have an empty host, with a third slash right after the two. Host and port
    // then come from the option of the same type, while the COM port and the SysID still come from
    // the unit's own line. The Kandor option also has a message port 5801, which must not be
    // mistaken for the port 5800.
    AddLocal(RT_CUBE, Unit(L"h", RT_CUBE, 0, 0, 1, 1, 1920, 1080, L"HAlvo:///COM=3&setting=9600,n,8,1"));
    AddLocal(RT_CUBE, Unit(L"k", RT_CUBE, 0, 0, 1, 1, 800, 600, L"Kandor:///SysID=K1"));
    Open();
    ASSERT_EQ(dlg->CubeConfigs().size(), 2u);
    const CUBE_CONFIG *halvo = nullptr, *kandor = nullptr;
    for (const auto &[key, e] : dlg->CubeConfigs())
        (IsSameTextNoCase(e.config.ctrlType, L"halvo") ? halvo : kandor) = &e.config;
    ASSERT_TRUE(halvo && kandor);
    EXPECT_EQ(halvo->host, L"127.0.0.1");
    EXPECT_EQ(halvo->comPort, L"COM3");
    EXPECT_EQ(halvo->port, 5962);
    EXPECT_EQ(kandor->host, L"127.0.0.2");
    EXPECT_EQ(kandor->port, 5800);
    EXPECT_EQ(kandor->sysId, L"K1");
    // Row order by the resolution text: "1920 x 1080" before "800 x 600".
    dlg->SelectKind(CfgKind::Cube);
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 2);
    EXPECT_EQ(dlg->DeviceList()->GetItemText(0, 2), L"1920 x 1080");
}

TEST_F(WallConfigChanges, ListsKindsAndOrders)
{
    master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
        // The reply names LEDCELL as a model of LED cells. That makes the difference below: the
        // unit of this model is listed under the Led kind and left out of the Cube kind, although
        // both units are stored as the same type of record.
        if (r.header.code == 0x2001)
            return fake::Reply(
                0, L"<record><item type=\"RT_LEDCELL\"><list><item><model>LEDCELL</model></item></list></item></record>");
        return Handle(r);
    });
    AddLocal(RT_CUBE, Unit(L"led", RT_CUBE, 0, 0, 1, 1, 128, 128, KandorLine(L"L"), L"LEDCELL"));
    AddLocal(RT_CUBE, Unit(L"dlp", RT_CUBE, 0, 0, 1, 1, 1920, 1080, KandorLine(L"D"), L"DLP"));
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.b", L"ORV 600T", L"10.0.0.10"));
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.a", L"ORV 600T", L"10.0.0.2"));
    Open();
    // Processor keys in natural order: ...2 before ...10.
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 2);
    // The processor with ...10 was added first, and compared as plain text it would also come
    // first, because "1" sorts before "2". Finding ...2 in the first row rules out both the order
    // of adding and plain text order.
    EXPECT_NE(dlg->DeviceList()->GetItemText(0, 3).find(L"10.0.0.2"), std::wstring::npos);
    dlg->SelectKind(CfgKind::Cube);
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 1);
    EXPECT_EQ(dlg->DeviceList()->GetItemText(0, 1), L"DLP");
    dlg->SelectKind(CfgKind::Led);
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 1) << "an LED-cell model only in the LED kind";
    EXPECT_EQ(dlg->DeviceList()->GetItemText(0, 1), L"LEDCELL");
    // The second list: three columns for audio, two for layouts.
    dlg->ShowSecondList(1);
    EXPECT_EQ(dlg->SecondList()->GetHeaderItemCount(), 3);
    dlg->ShowSecondList(0);
    EXPECT_EQ(dlg->SecondList()->GetHeaderItemCount(), 2) << "no check column in the layouts choice";
}

TEST_F(WallConfigChanges, DeletingOneSystemOfATwoSystemProcessorSendsOneModification)
{
    // Either system's row: the modify is the stored record less that
    // system, its inputs and outputs (and the signals tied to them) kept.
    for (const std::wstring deleted : {L"2", L"1"}) {
        SCOPED_TRACE(QString::fromStdWString(deleted).toStdString());
        dlg.reset();
        {
            std::lock_guard<std::mutex> g(agents[RT_PROCESSOR]->lock);
            agents[RT_PROCESSOR]->records.clear();
        }
        storedProcessors.clear();
        auto p = Processor(L"RT_PROCESSOR.two", L"ORV 600T", L"10.0.0.7");
        p->ctrlstring = L"ORV 600T://10.0.0.7:5000/sysid=1";
        p->strsysid = L"1";
        DISPLAY_DEVICE second;
        second.strsysid = L"2";
        second.row = 1;
        second.column = 2;
        second.unitwidth = 1280;
        second.unitheight = 720;
        second.ctrlstring = L"ORV 600T://10.0.0.7:5000/sysid=2";
        second.display = {Output(7, 0), Output(8, 1)};
        p->lstdisplaydev.push_back(second);
        for (std::uint32_t n : {1u, 2u}) {
            SPATH_INPUT_DYNAMIC in;
            in.logicno = n;
            // Each input is tied to a signal of its own. The tie is what would be lost if the
            // change were built from a list of bare inputs, so the check below follows input 2 to
            // its signal "s2" and does not stop at counting.
            in.headwater.push_back(SPATH_HEADWATER{L"RT_SIGNAL.s" + std::to_wstring(n), RT_SIGNAL, -1});
            p->inport.push_back(in);
            SPATH_OUTPUT_STATIC out;
            out.logicno = n;
            p->outport.push_back(out);
        }
        p->collect = {L"10.0.0.9"};
        // The local store's copy lacks the inputs: the modify must not be
        // built on it.
        auto local = std::make_shared<PROCESSOR_RESOURCE>(*p);
        local->inport.clear();
        local->outport.clear();
        AddLocal(RT_PROCESSOR, local);
        storedProcessors[p->oid] = p;
        Open();
        ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 2) << "the processor's own system and the second";
        int row = -1;
        for (int r = 0; r < dlg->DeviceList()->GetItemCount(); ++r)
            if (dlg->DeviceList()->GetItemText(r, 3).find(L"sysid=" + deleted) != std::wstring::npos)
                row = r;
        ASSERT_GE(row, 0);
        dlg->SelectDeviceRows({row});
        answers = {ui::IDYES};
        const std::size_t modifies = RequestsOf(0x2007).size();
        const std::size_t removes = RequestsOf(0x2008).size();
        dlg->OnDeleteDevices();
        ASSERT_TRUE(Idle());
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(RequestsOf(0x2007).size(), modifies + 1);
        EXPECT_EQ(RequestsOf(0x2008).size(), removes);
        auto sent = Sent(0x2007, modifies).front();
        ASSERT_EQ(sent.size(), 1u);
        auto &proc = dynamic_cast<PROCESSOR_RESOURCE &>(*sent.front());
        // One system remains in both passes, and it must be the processor's own, so the list of
        // further systems is empty. Its unit width shows which one survived: 1280 for the second
        // system, 1920 for the first.
        EXPECT_TRUE(proc.lstdisplaydev.empty());
        EXPECT_EQ(proc.strsysid, deleted == L"1" ? L"2" : L"1") << "the system left";
        EXPECT_EQ(proc.display.size(), 2u);
        EXPECT_EQ(proc.unitwidth, deleted == L"1" ? 1280u : 1920u);
        ASSERT_EQ(proc.inport.size(), 2u) << "every input kept";
        EXPECT_EQ(proc.inport[1].headwater.front().oid, L"RT_SIGNAL.s2") << "with its tie";
        EXPECT_EQ(proc.outport.size(), 2u) << "every output kept";
        EXPECT_EQ(proc.collect, std::list<std::wstring>{L"10.0.0.9"});
    }
}

// The master cannot give the stored processor: nothing is changed, and the
// failure is shown.
TEST_F(WallConfigChanges, DeletingOneSystemSendsNothingWhenTheMasterHoldsNoRecord)
{
    auto p = Processor(L"RT_PROCESSOR.two", L"ORV 600T", L"10.0.0.7");
    p->ctrlstring = L"ORV 600T://10.0.0.7:5000/sysid=1";
    p->strsysid = L"1";
    DISPLAY_DEVICE second;
    second.strsysid = L"2";
    second.row = 1;
    second.column = 2;
    second.ctrlstring = L"ORV 600T://10.0.0.7:5000/sysid=2";
    p->lstdisplaydev.push_back(second);
    AddLocal(RT_PROCESSOR, p);
    // An id entered with a null record differs from an id not entered at all: it makes the fake
    // master answer that it has no such record, while the dialog has still read the processor from
    // the local store when it opened.
    storedProcessors[p->oid] = nullptr; // the master answers no record
    Open();
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 2);
    dlg->SelectDeviceRows({0});
    answers = {ui::IDYES};
    const std::size_t modifies = RequestsOf(0x2007).size();
    dlg->OnDeleteDevices();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RequestsOf(0x2007).size(), modifies);
    EXPECT_EQ(results.size(), 1u) << "the failure is shown";
    EXPECT_EQ(dlg->DeviceList()->GetItemCount(), 2) << "both rows stay";
}

// Deleting the row of one processor removes that processor, though another
// of its model stands on the same host (at another port): the other is
// neither changed nor removed.
TEST_F(WallConfigChanges, DeletingOneOfTwoProcessorsOfAHostRemovesThatOneOnly)
{
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.a", L"ORV 600T", L"127.0.0.1"));
    auto b = Processor(L"RT_PROCESSOR.b", L"ORV 600T", L"127.0.0.1");
    // The model and host equal those of the first processor; port and SysID differ. If rows were
    // grouped by model and host alone, the two would merge and deleting one would look like
    // removing a system from the other.
    b->ctrlstring = L"ORV 600T://127.0.0.1:5002/SysId=2";
    AddLocal(RT_PROCESSOR, b);
    Open();
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 2);
    dlg->SelectDeviceRows({0});
    const std::size_t modifies = RequestsOf(0x2007).size();
    answers = {ui::IDYES};
    dlg->OnDeleteDevices();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RequestsOf(0x2007).size(), modifies) << "no processor is changed";
    const auto removes = RequestsOf(0x2008);
    ASSERT_EQ(removes.size(), 1u);
    // The closing quote belongs to the search text, so that an id which merely begins the same way
    // does not match. The test does not rely on which processor stands in row 0: the two flags
    // must differ, which means one is named and the other is not.
    const bool a = removes.front().body.find(L"RT_PROCESSOR.a\"") != std::wstring::npos;
    const bool bGone = removes.front().body.find(L"RT_PROCESSOR.b\"") != std::wstring::npos;
    EXPECT_NE(a, bGone) << "exactly one of the two is removed";
    EXPECT_EQ(dlg->Processors().size(), 1u);
    EXPECT_EQ(dlg->DeviceList()->GetItemCount(), 1);
}

TEST_F(WallConfigChanges, ClearingAnIPCubeSystemRemovesTheVirtualProcessors)
{
    const auto w = AddIPCubeWall();
    Open();
    dlg->SelectKind(CfgKind::Cube);
    dlg->SelectDeviceRows({0});
    answers = {ui::IDYES};
    // Clearing takes the selected system off the wall; it does not delete the unit. The removal
    // request therefore names the virtual processor and not "ip", while the wall in the dialog
    // loses both its unit and its processor entry.
    dlg->OnClearSettings();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(dlg->CurrentWall()->lsp.empty());
    EXPECT_TRUE(dlg->CurrentWall()->pro.empty());
    EXPECT_EQ(RemovedIds(), (std::vector<std::wstring>{L"RT_PROCESSOR.virtual"}));
}

// A unit change's removals (the units it no longer covers and the entries
// it replaces) go in one delete after its records were stored; a refused
// delete is shown with the master's reasons, and the units the master kept
// stay in the row, so that deleting the row later removes them too. The
// same for a sending box.
TEST_F(WallConfigChanges, ARefusedRemovalOfAUnitChangeIsShownAndItsUnitsStayInTheRow)
{
    Open();
    dlg->SelectKind(CfgKind::Cube);
    CUBE_CONFIG block = Line(L"tcp", L"10.0.0.1", 23, L"", L"", L"S", L"DLP");
    block.rows = 1;
    block.columns = 3;
    block.unitWidth = 1920;
    block.unitHeight = 1080;
    dlg->ApplyCubeConfig(block, false, false);
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(results.empty());
    refuseRemovals = true;
    CUBE_CONFIG narrower = block;
    // The unit of column 2 is the one to be removed, and the master refuses that. The records of
    // the remaining two columns were accepted before, so the row now stands for two current units
    // and one left over.
    narrower.columns = 2;
    std::size_t removes = Changes();
    dlg->ApplyCubeConfig(narrower, false, false);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RemovedIds(removes), (std::vector<std::wstring>{L"tcp.10.0.0.1.S.0x2.DLP"}));
    ASSERT_EQ(results.size(), 1u) << "the refused removal is shown";
    EXPECT_EQ(results.front() & 0xFFFFFFFFu, 0x25u);
    refuseRemovals = false;
    removes = Changes();
    dlg->SelectDeviceRows({0});
    answers = {ui::IDYES};
    dlg->OnDeleteDevices();
    ASSERT_TRUE(Idle());
    const std::vector<std::wstring> gone = RemovedIds(removes);
    EXPECT_NE(std::find(gone.begin(), gone.end(), L"tcp.10.0.0.1.S.0x2.DLP"), gone.end()) << "kept in the row";
    // Two units of the narrower block and the one whose removal was refused make three. Had the
    // dialog forgotten the refused unit, the count would be two and that unit would stay on the
    // master with no row to delete it by.
    EXPECT_EQ(gone.size(), 3u);

    // A sending box replacing the box of its SysID.
    results.clear();
    dlg->SelectKind(CfgKind::SendBox);
    CUBE_CONFIG box = Line(L"kandor", L"10.0.0.6", 5800, L"", L"", L"B", L"M1");
    box.modelAlias = L"S";
    dlg->ApplySendBoxConfig(box);
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(results.empty());
    refuseRemovals = true;
    removes = Changes();
    CUBE_CONFIG other = box;
    // The model is part of a sending box's id, "S.10.0.0.6:5800.M1", so the changed box gets a new
    // id and the old one has to go. The common SysID "B" marks it as the same box.
    other.model = L"M2";
    dlg->ApplySendBoxConfig(other);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RemovedIds(removes), (std::vector<std::wstring>{L"S.10.0.0.6:5800.M1"}));
    ASSERT_EQ(results.size(), 1u) << "the refused removal of the replaced box is shown";
    EXPECT_EQ(results.front() & 0xFFFFFFFFu, 0x25u);
}

// An IP cube's row goes with the wall's virtual processors in one delete:
// both or neither; a refused one is shown and leaves the wall as it was.
// Clearing the row removes them apart (nothing else is stored then), and a
// refusal of that is shown too.
TEST_F(WallConfigChanges, AnIPCubeRowGoesWithItsVirtualProcessorsInOneDelete)
{
    const auto w = AddIPCubeWall();
    Open();
    dlg->SelectKind(CfgKind::Cube);
    // The refused pass has to come first: it leaves the row and the wall as they were, so the same
    // row can be deleted in the second pass. In the other order nothing would be left to refuse.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        refuseRemovals = refused;
        results.clear();
        const std::size_t removes = RequestsOf(0x2008).size();
        dlg->SelectDeviceRows({0});
        answers = {ui::IDYES};
        dlg->OnDeleteDevices();
        ASSERT_TRUE(Idle());
        ASSERT_EQ(RequestsOf(0x2008).size(), removes + 1) << "one delete";
        EXPECT_EQ(RemovedIds(removes), (std::vector<std::wstring>{L"ip", L"RT_PROCESSOR.virtual"}));
        EXPECT_EQ(results.size(), refused ? 1u : 0u);
        EXPECT_EQ(dlg->CurrentWall()->pro.empty(), !refused);
    }

    // Clearing: the removal of the virtual processors is checked.
    walls.clear();
    // The dialog above has deleted its row, so the wall is served once more and a new dialog is
    // opened, which reads everything afresh. The old dialog is destroyed before that, since the
    // fixture holds one at a time.
    walls.push_back(w);
    dlg.reset();
    Open();
    dlg->SelectKind(CfgKind::Cube);
    dlg->SelectDeviceRows({0});
    refuseRemovals = true;
    results.clear();
    answers = {ui::IDYES};
    dlg->OnClearSettings();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(results.size(), 1u) << "the refused removal is shown";
}

TEST_F(WallConfigChanges, TheDefaultAudioQuestionIsAskedBeforeAnythingIsStored)
{
    // The options must be loaded before the dialog is opened and saved. The option lists the text
    // ORV, and the demo wall's processor is an ORV 600T; an audio device is present but none is
    // ticked as default, which leads to the question.
    LoadOptions({{L"SupportAudio", L"<r><device><item value=\"ORV\"/></device></r>"}});
    Demo();
    auto audio = std::make_shared<MDEVICE_RESOURCE>();
    audio->oid = L"RT_MDEVICE.a1";
    audio->type = RT_MDEVICE;
    audio->name = L"Speaker";
    audio->output = 19;
    AddLocal(RT_MDEVICE, audio);
    auto layout = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    layout->oid = L"RT_MDEVICE_LAYOUT.l1";
    layout->type = RT_MDEVICE_LAYOUT;
    layout->name = L"Layout";
    layout->row = layout->column = 2;
    AddLocal(RT_MDEVICE_LAYOUT, layout);
    Open();
    dlg->OnChangeWall();
    // Docking a layout gives the save a second thing to store beside the wall. Without it the last
    // check could not show that the layouts are held back by the No as well.
    ASSERT_TRUE(dlg->DropLayout(std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*layout), 1));
    dlg->ShowSecondList(1);
    ASSERT_EQ(dlg->SecondList()->GetItemCount(), 1);
    answers = {ui::IDNO};
    const std::size_t modifies = RequestsOf(0x2007).size();
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    EXPECT_NE(std::find(asked.begin(), asked.end(), Text(L"IDS_ERROR_DEFAULTAUDIOEMPTY")), asked.end());
    EXPECT_EQ(RequestsOf(0x2007).size(), modifies) << "No stores neither the layouts nor the wall";
}

} // namespace

namespace {

// The resolution and LED-size rules of the save, one row per case.
TEST_F(WallConfig, SaveResolutionsAndLedWallSize)
{
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.j1", MORAVIK_JALVO_MODEL, L"10.0.0.1", 1, 1, 1920, 1080));
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.j2", MORAVIK_JALVO_MODEL, L"10.0.0.2", 1, 1, 1920, 1200));
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.o1", L"ORV 600T", L"10.0.0.3", 1, 1, 1920, 1080));
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.o2", L"ORV 600T", L"10.0.0.4", 1, 1, 1920, 1200));
    AddLocal(RT_CUBE, Unit(L"LED.1", RT_CUBE, 0, 0, 1, 4, 250, 100, KandorLine(L"L")));
    // Builds an entry of exactly one cell: beginning and end are the same column of row 0, and
    // output 1 lies on it. Two such entries in neighbouring columns fill the 1 x 2 wall used by
    // the cases.
    const auto entry = [](const wchar_t *id, bool main, std::uint32_t column) {
        WALL_PROCESSOR p;
        p.oid = id;
        p.master = main;
        p.beginindex = p.endindex = {column, 0};
        p.display = {Output(1, column)};
        return p;
    };
    // In each case the two processors have the same width and differ in height, 1080 against 1200.
    // Two of this one model are let through, two others are refused, and a main beside a backup
    // entry is let through because the heights are compared among the main entries. A message left
    // empty means the wall is stored, with the given unit width.
    struct Case {
        const char *what;
        std::list<WALL_PROCESSOR> pro;
        std::wstring message;
        std::uint32_t unitWidth;
    } cases[] = {
        {"two Jalvo processors differing in height", {entry(L"RT_PROCESSOR.j1", true, 0), entry(L"RT_PROCESSOR.j2", true, 1)},
         L"", 1920},
        {"other processors differing in height",
         {entry(L"RT_PROCESSOR.o1", true, 0), entry(L"RT_PROCESSOR.o2", true, 1)},
         Text(L"IDS_ERROR_PROCESSORRESOLUTIONNOTEQUAL"), 0},
        {"backup entries never compared", {entry(L"RT_PROCESSOR.o1", true, 0), entry(L"RT_PROCESSOR.o2", false, 1)},
         L"", 1920},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dlg.reset();
        asked.clear();
        Open();
        dlg->OnNewWall();
        dlg->CurrentWall()->pro = c.pro;
        dlg->NameEdit()->setText(QStringLiteral("W"));
        dlg->RowsEdit()->setText(QStringLiteral("1"));
        dlg->ColumnsEdit()->setText(QStringLiteral("2"));
        const std::size_t adds = Requests(0x2006);
        dlg->OnSave();
        ASSERT_TRUE(Idle());
        if (!c.message.empty()) {
            ASSERT_FALSE(asked.empty());
            EXPECT_EQ(asked.back(), c.message);
            EXPECT_EQ(Requests(0x2006), adds);
        } else {
            ASSERT_EQ(Requests(0x2006), adds + 1);
            auto w = SentWall(RequestsOf(0x2006).back().body);
            EXPECT_EQ(w->unitwidth, c.unitWidth);
        }
    }
    // An LED wall of 4 columns, unit width 250, wall width 900: unit width 224.
    dlg.reset();
    Open();
    dlg->OnNewWall();
    auto w = dlg->CurrentWall();
    w->lsp = {{L"LED.1", {0, 0}}};
    // The given wall width takes precedence over the unit's own 250. 900 / 4 is 225, and the width
    // stored is 224, so the result is rounded down. The wall width stays 900 as given and is not
    // set back to 4 x 224 = 896.
    w->wallwidth = 900;
    dlg->NameEdit()->setText(QStringLiteral("LED wall"));
    dlg->RowsEdit()->setText(QStringLiteral("1"));
    dlg->ColumnsEdit()->setText(QStringLiteral("4"));
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    auto sent = SentWall(RequestsOf(0x2006).back().body);
    EXPECT_EQ(sent->unitwidth, 224u);
    EXPECT_EQ(sent->wallwidth, 900u);
}

TEST_F(WallConfig, AVirtualDesktopProcessorNeverAsksToReplace)
{
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.old", L"Unrelated", L"10.0.0.1", 1, 2));
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.desk", MORAVIK_TIRVO_MODEL, L"10.0.0.2", 1, 2));
    Open();
    dlg->OnNewWall();
    dlg->RowsEdit()->setText(QStringLiteral("1"));
    dlg->ColumnsEdit()->setText(QStringLiteral("2"));
    dlg->CommitSize();
    const ProEntry *desk = nullptr;
    for (const auto &[key, e] : dlg->ProConfigs())
        if (e.ids.count(L"RT_PROCESSOR.desk"))
            desk = &e;
    ASSERT_TRUE(desk);
    // The old processor covers both cells, is of another model and is a main entry. With an
    // ordinary processor this is the situation that brings the question, as the Placing test
    // shows; here the model of the new one alone makes the difference.
    WALL_PROCESSOR old;
    old.oid = L"RT_PROCESSOR.old";
    old.endindex = {1, 0};
    dlg->CurrentWall()->pro = {old};
    dlg->PlaceProcessors({desk}, {0, 0}, {1, 0});
    EXPECT_EQ(std::find(asked.begin(), asked.end(), Text(L"IDS_ERROR_CHANGECURRENTSETTINGS")), asked.end());
    EXPECT_EQ(dlg->CurrentWall()->pro.size(), 2u) << "the old processor stays under it";
}

TEST(WallGrid, AnEmptyCellsLabelIsCentred)
{
    uitest::App();
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        DrawGridCell(p, QRect(0, 0, 120, 90), 2, 1, L"", false);
    }
    // Counts the pixels clearly brighter than the cell's fill. The fill has a red value of 61, so
    // a limit of 150 leaves fill, frame and darker edge pixels of the letters out and counts just
    // the light strokes of the label.
    const auto lightIn = [&](QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qRed(image.pixel(x, y)) > 150 ? 1 : 0;
        return n;
    };
    // The first area surrounds the middle of the 120 x 90 cell, the second lies in the lower right
    // corner, where no stroke may fall. The limit of 10 pixels is low on purpose, since the exact
    // number depends on the font of the machine.
    EXPECT_GT(lightIn(QRect(20, 35, 80, 20)), 10) << "centred";
    EXPECT_EQ(lightIn(QRect(60, 75, 58, 13)), 0) << "not at the bottom right";
}

} // namespace

namespace {

TEST_F(WallConfig, AChangedSizeIsAskedAboutAndCancelKeepsTheWall)
{
    Demo();
    // The sending box lies on cell {0, 0}, which exists in the old and in the new size. That it is
    // gone after the accepted change shows that all of these cells are dropped when the size
    // changes, not just those outside the new size.
    walls.front()->sendbox = {{L"box_0x0", {0, 0}}};
    Open();
    dlg->OnChangeWall();
    dlg->ColumnsEdit()->setText(QStringLiteral("3"));
    answers = {ui::IDCANCEL};
    const std::size_t modifies = Requests(0x2007);
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    ASSERT_FALSE(asked.empty());
    // The four numbers are the new rows and columns followed by the old ones: from 1 x 2 to 1 x 3.
    // The size edit keeps its 3 after Cancel, so the second save meets the same difference again
    // and, with no answer scripted, goes through.
    EXPECT_EQ(asked.front(), ui::FormatLangText(Text(L"IDS_ERROR_ROWCOLCHANGE"), {1LL, 3LL, 1LL, 2LL}));
    EXPECT_EQ(Requests(0x2007), modifies);
    EXPECT_EQ(dlg->CurrentWall()->column, 2u) << "Cancel keeps the wall";
    EXPECT_EQ(dlg->CurrentWall()->sendbox.size(), 1u);
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Requests(0x2007), modifies + 1);
    auto sent = SentWall(RequestsOf(0x2007).back().body);
    EXPECT_EQ(sent->column, 3u);
    EXPECT_TRUE(sent->sendbox.empty()) << "the sending-box cells of the old size go";
}

} // namespace

namespace {

TEST_F(WallConfig, AppliedProcessorConfigurationsAreStoredWithTheRemovalOfTheReplacedOnesInOneChange)
{
    Demo();
    // An earlier configuration of the same device kept a record of its
    // second system apart.
    auto second = Processor(L"RT_PROCESSOR.p1b", L"ORV 600T", L"127.0.0.1");
    second->ctrlstring = L"ORV 600T://127.0.0.1:5000/SysId=2";
    AddLocal(RT_PROCESSOR, second);
    Open();
    const PRO_CONFIG c = OrvSystem(5000, L"1");
    // Refused: nothing is removed and the rows stay.
    refuseStores = true;
    dlg->ApplyProConfigs({c});
    ASSERT_TRUE(Idle());
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(Requests(0x2008), 0u) << "the old processor stays when the new one is refused";
    EXPECT_EQ(dlg->Processors().count(L"RT_PROCESSOR.p1"), 1u);
    EXPECT_EQ(dlg->Processors().count(L"RT_PROCESSOR.p1b"), 1u);
    // Accepted: the device's own record is changed in place (its id and
    // name kept, which its walls name) and the record it replaces goes, in
    // the same request: the master does both or neither.
    refuseStores = false;
    // Counted after the refused attempt, because a refused change is a request too and stands in
    // the log. What follows must be exactly one more.
    const std::size_t stores = Requests(0x2007);
    dlg->ApplyProConfigs({c});
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Requests(0x2007), stores + 1);
    EXPECT_EQ(Requests(0x2008), 0u) << "no second request";
    const fake::Received change = RequestsOf(0x2007).back();
    const auto stored = RequestResources(change.body);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()->oid, L"RT_PROCESSOR.p1");
    EXPECT_EQ(stored.front()->name, L"RT_PROCESSOR.p1");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(QString::fromStdWString(change.body).toStdString().c_str()));
    std::vector<std::wstring> removed;
    // The search is confined to the remove part of the change. The stored record p1 stands in the
    // same document, and a search for every id would report it as removed.
    for (pugi::xpath_node n : doc.select_nodes("/request/remove//*[@oid]"))
        removed.push_back(Utf8ToWide(n.node().attribute("oid").value()));
    EXPECT_EQ(removed, std::vector<std::wstring>{L"RT_PROCESSOR.p1b"}) << "the device itself stays";
    EXPECT_EQ(dlg->Processors().count(L"RT_PROCESSOR.p1"), 1u);
    EXPECT_EQ(dlg->Processors().count(L"RT_PROCESSOR.p1b"), 0u);
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 1);
    EXPECT_EQ(dlg->DeviceList()->GetItemText(0, 1), L"ORV 600T");
}

// A save of a stored processor's systems is laid over the record the
// master holds: its inputs with their ties, its outputs, backup boards and
// other options stay, though the dialog's own copy lacks them.
TEST_F(WallConfig, AProcessorSaveKeepsWhatTheMasterHoldsBesideTheSystems)
{
    Demo();
    // This fuller version exists on the master's side alone; the dialog read the one Demo put into
    // the local store, which has none of these inputs, boards and options. Whatever of them
    // appears in the request can therefore have come just from the record fetched for the save.
    auto whole = Processor(L"RT_PROCESSOR.p1", L"ORV 600T", L"127.0.0.1");
    SPATH_INPUT_DYNAMIC in;
    in.logicno = 3;
    in.headwater.push_back(SPATH_HEADWATER{L"RT_SIGNAL.tied", RT_SIGNAL, -1});
    whole->inport = {in};
    SPATH_OUTPUT_STATIC out;
    out.logicno = 1;
    whole->outport = {out};
    whole->collect = {L"10.0.0.9"};
    whole->extra[L"Other"] = L"kept";
    whole->extra[KEY_ECHO_IP] = L"10.0.0.8"; // the new configuration has no echo
    storedProcessors[whole->oid] = whole;
    Open();
    PRO_CONFIG c = OrvSystem(5000, L"1");
    c.columns = 3;
    dlg->ApplyProConfigs({c});
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(results.empty());
    const auto stored = RequestResources(RequestsOf(0x2007).back().body);
    ASSERT_EQ(stored.size(), 1u);
    const auto proc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(stored.front());
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->column, 3u) << "the change itself";
    ASSERT_EQ(proc->inport.size(), 1u);
    ASSERT_EQ(proc->inport.front().headwater.size(), 1u);
    EXPECT_EQ(proc->inport.front().headwater.front().oid, L"RT_SIGNAL.tied");
    EXPECT_EQ(proc->outport.size(), 1u);
    EXPECT_EQ(proc->collect, std::list<std::wstring>{L"10.0.0.9"});
    EXPECT_EQ(proc->extra.count(L"Other"), 1u);
    EXPECT_EQ(proc->extra[KEY_ECHO_IP], L"10.0.0.8") << "the echo card's keys, which no dialog shows, stay";
}

// A save of a processor that another user changed after the dialog read it:
// where the other user changed a field this save leaves alone, both changes
// are stored; where he changed a field this save changes too, the save is
// refused naming the processor, and nothing is sent.
TEST_F(WallConfig, AProcessorChangedMeanwhileKeepsBothChangesOrIsRefusedByName)
{
    struct Case {
        const char *name;
        std::uint32_t otherWidth, otherColumns; // what the other user stored
        bool refused;
    };
    // Both cases save 3 columns where the dialog read 2. In the first the other user left the
    // columns at 2 and set the unit width to 1280, so the fields do not meet. In the second he set
    // 4 columns: 2 was read, 4 is stored, 3 is wanted, and the save has to stop.
    for (const Case &k : {Case{"another field", 1280, 2, false}, Case{"the same field", 1920, 4, true}}) {
        SCOPED_TRACE(k.name);
        Demo();
        Open();
        auto other = Processor(L"RT_PROCESSOR.p1", L"ORV 600T", L"127.0.0.1", 1, k.otherColumns, k.otherWidth);
        // The other user also renamed the processor. The save does not touch the name, so it is no
        // conflict in the first case and goes out unchanged. In the refusal it is the stored name
        // that the box shows, while the dialog's own record keeps the old one.
        other->name = L"Hall processor";
        storedProcessors[other->oid] = other; // stored by the other user after the dialog opened
        asked.clear();
        const std::size_t stores = Requests(0x2007);
        PRO_CONFIG c = OrvSystem(5000, L"1");
        c.columns = 3;
        dlg->ApplyProConfigs({c});
        ASSERT_TRUE(Idle());
        EXPECT_TRUE(results.empty());
        if (k.refused) {
            EXPECT_EQ(Requests(0x2007), stores) << "nothing is sent";
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked.front(), ui::FormatLangText(Text(L"IDS_STR_CHANGEDMEANWHILE"), {L"Hall processor"}));
            EXPECT_EQ(dlg->Processors().at(L"RT_PROCESSOR.p1")->name, L"RT_PROCESSOR.p1") << "the row as read";
        } else {
            ASSERT_EQ(Requests(0x2007), stores + 1);
            EXPECT_TRUE(asked.empty());
            const auto sent = RequestResources(RequestsOf(0x2007).back().body);
            ASSERT_EQ(sent.size(), 1u);
            const auto proc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(sent.front());
            ASSERT_TRUE(proc);
            EXPECT_EQ(proc->column, 3u) << "this save's change";
            EXPECT_EQ(proc->unitwidth, 1280u) << "the other user's change";
            EXPECT_EQ(proc->name, L"Hall processor");
        }
        dlg.reset();
        walls.clear();
        storedProcessors.clear();
        std::lock_guard<std::mutex> g(agents[RT_PROCESSOR]->lock);
        agents[RT_PROCESSOR]->records.clear();
    }
}

// A processor on another port of a stored processor's host is another
// device: it is added beside, under an id and name of its own, and nothing
// of the stored one is changed or removed. A change the master answers
// with 1 (a record of it failed) is a failure, not a store.
TEST_F(WallConfig, AProcessorOnAnotherPortOfTheHostIsAddedBeside)
{
    Demo();
    // The id is the one the dialog would form from model and host, in lower case and with a dot
    // for the blank, and the name is the bare host. With both taken, the new processor must add
    // its port to each: 5001 beside the 5000 and 5002 that are in use.
    auto taken = Processor(L"orv.600t-127.0.0.1", L"ORV 600T", L"127.0.0.1");
    taken->ctrlstring = L"ORV 600T://127.0.0.1:5002/SysId=1";
    taken->name = L"127.0.0.1";
    AddLocal(RT_PROCESSOR, taken);
    Open();
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 2) << "two processors of one model on one host are two rows";
    const PRO_CONFIG c = OrvSystem(5001, L"127.0.0.1");
    partialStore = true;
    dlg->ApplyProConfigs({c});
    ASSERT_TRUE(Idle());
    EXPECT_EQ(results.size(), 1u) << "the failure is shown";
    EXPECT_EQ(dlg->DeviceList()->GetItemCount(), 2) << "nothing is taken as stored";
    partialStore = false;
    dlg->ApplyProConfigs({c});
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Requests(0x2008), 0u) << "nothing is removed";
    const auto stores = RequestsOf(0x2006); // a new device is an add
    // Two adds are in the log: the one answered as partly failed and the repeated one. The second
    // carries the same id as it would have had the first time, because nothing of the failed
    // attempt was taken into the dialog.
    ASSERT_EQ(stores.size(), 2u);
    const auto stored = RequestResources(stores.back().body);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()->oid, L"orv.600t-127.0.0.1-5001") << "the key of type and host is another's";
    EXPECT_EQ(stored.front()->name, L"127.0.0.1:5001") << "the host's name is another's";
    // The system named no outputs: its two cells get outputs 1 and 2, not
    // one output twice.
    const auto proc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(stored.front());
    ASSERT_TRUE(proc);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> outputs; // (slot, column)
    for (const DISPLAY_OUTPUT &d : proc->display)
        outputs.emplace_back(d.slot, d.cube.x);
    EXPECT_EQ(outputs, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {2, 1}}));
    EXPECT_EQ(dlg->Processors().count(L"RT_PROCESSOR.p1"), 1u);
    EXPECT_EQ(dlg->Processors().count(L"orv.600t-127.0.0.1"), 1u);
    EXPECT_EQ(dlg->DeviceList()->GetItemCount(), 3);
}

// A processor added through the processor dialog's save and bound on a new
// wall in the same session names its outputs in the cells, as a stored one
// does: the cells read the processor the dialog keeps after the save.
TEST_F(WallConfig, AProcessorAddedInTheSessionNamesTheOutputsBoundOnItsCells)
{
    Demo();
    Open();
    PRO_CONFIG c = OrvSystem(15700, L"127.0.0.1");
    c.rows = 2;
    c.columns = 2;
    // A unit width of 200 occurs in no other processor of this test, so the resolution column is
    // enough to find the added row below. The 2 x 2 cells give it four outputs, more than the 1 x
    // 2 wall can show.
    c.unitWidth = 200;
    c.unitHeight = 50;
    dlg->ApplyProConfigs({c});
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(results.empty());
    dlg->OnNewWall();
    dlg->NameEdit()->setText(QStringLiteral("Site wall"));
    dlg->RowsEdit()->setText(QStringLiteral("1"));
    dlg->ColumnsEdit()->setText(QStringLiteral("2"));
    dlg->CommitSize();
    int added = -1;
    for (int row = 0; row < dlg->DeviceList()->GetItemCount(); ++row)
        if (dlg->DeviceList()->GetItemText(row, 2).find(L"200") != std::wstring::npos)
            added = row;
    ASSERT_GE(added, 0) << "the added processor is listed";
    dlg->OnDeviceRowDoubleClick(added);
    CProDisplayDevDlg *devices = dlg->DisplayDevDialog();
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->List()->GetItemCount(), 4) << "its four outputs";
    // The first output onto the first cell, the third onto the second.
    const auto cell = [&](int column) { return dlg->Grid().CellRect(column, 0).center(); };
    for (const auto &[row, column] : {std::pair{0, 0}, std::pair{2, 1}}) {
        // MakeDragData hands over an object the caller must delete, so it is put into a
        // unique_ptr. The drop receives pointers into that object, so it has to live until the
        // call has returned.
        std::unique_ptr<ProOutputDragData> data(devices->MakeDragData(row));
        ASSERT_TRUE(data);
        dlg->DropProcessorOutput(data->processorId, &data->device, &data->sysId, cell(column));
    }
    // An output of the processor itself is named by the processor's address
    // and port; one on a board of its own address by that and its channel.
    const auto expected = [&](int row) {
        std::unique_ptr<ProOutputDragData> d(devices->MakeDragData(row));
        const std::wstring where = d->device.name == c.host ? fmt::format(L"{}:{}", c.host, c.port)
                                                            : fmt::format(L"{}:{}", d->device.name, d->device.channel);
        return fmt::format(L"ORV 600T\n\r{}\n\r{:02}-{:02}", where, d->device.y, d->device.x);
    };
    EXPECT_EQ(dlg->CellText(0, 0), expected(0));
    EXPECT_EQ(dlg->CellText(1, 0), expected(2));
    // Guards the two comparisons above: if both outputs had the same text, a dialog that showed
    // the first output on both cells would pass unnoticed.
    EXPECT_NE(expected(0), expected(2));
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(dlg->CellText(0, 0), expected(0)) << "after the save too";
    EXPECT_EQ(dlg->CellText(1, 0), expected(2));
}

// Two processors added one after the other on two ports of a host are two
// devices: the second's id and name are not the first's, which the dialog
// knows as taken from the first save on.
TEST_F(WallConfig, TwoProcessorsAddedInOneSessionKeepIdsAndNamesOfTheirOwn)
{
    Demo();
    Open();
    for (std::uint32_t port : {15700u, 15701u}) {
        dlg->ApplyProConfigs({OrvSystem(port, L"127.0.0.1")});
        // The second configuration is applied after the first has been stored completely. Only
        // then does the dialog know the first one's id and name as taken and can choose others.
        ASSERT_TRUE(Idle());
    }
    EXPECT_TRUE(results.empty());
    const auto stores = RequestsOf(0x2006); // each a new device: an add
    ASSERT_EQ(stores.size(), 2u);
    std::vector<std::pair<std::wstring, std::wstring>> stored; // (id, name)
    for (const auto &s : stores)
        for (const auto &r : RequestResources(s.body))
            stored.emplace_back(r->oid, r->name);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(stored[0].first, stored[1].first) << "the second would overwrite the first";
    EXPECT_NE(stored[0].second, stored[1].second);
    EXPECT_EQ(Requests(0x2008), 0u) << "nothing is removed";
    EXPECT_EQ(dlg->DeviceList()->GetItemCount(), 3);
}

// After a save the processor just stored is the chosen row, wherever the
// sorted list puts it, and "Add/Change" opens on its values; with no row
// chosen the dialog opens on no processor's values.
TEST_F(WallConfig, AddChangeOpensOnTheChosenRowOrOnNothing)
{
    Demo();
    Open();
    // The higher port is stored first on purpose. The processor stored last then sorts in front of
    // it, so "the last row" and "the row stored last" are different rows, and a dialog that simply
    // chose the end of the list would fail.
    for (std::uint32_t port : {15701u, 15700u}) {
        dlg->ApplyProConfigs({OrvSystem(port, L"127.0.0.1")});
        ASSERT_TRUE(Idle());
    }
    ASSERT_TRUE(results.empty());
    CSUIListCtrl *list = dlg->DeviceList();
    const int chosen = list->GetNextItem(-1, ui::LVNI_SELECTED);
    ASSERT_GE(chosen, 0) << "a row is chosen after the save";
    // The search continues behind the row found, so -1 means there is no second selection. A row
    // still selected from the first save would be found here.
    EXPECT_EQ(list->GetNextItem(chosen, ui::LVNI_SELECTED), -1) << "one row only";
    EXPECT_NE(chosen, list->GetItemCount() - 1) << "the sorted list puts the second one before the first";
    dlg->OnAddDevice();
    ASSERT_NE(dlg->ProConfigDialog(), nullptr);
    EXPECT_EQ(dlg->ProConfigDialog()->Edited().port, 15700u) << "the processor stored last";
    EXPECT_EQ(dlg->ProConfigDialog()->Edited().host, L"127.0.0.1");
    dlg->ProConfigDialog()->close();
    ASSERT_TRUE(Idle());

    // Without a selection the values of the previous opening must not shine through either. The
    // host is compared with that of a fresh PRO_CONFIG and not with an empty text, so the check
    // follows the structure's own default.
    list->clearSelection();
    dlg->OnAddDevice();
    ASSERT_NE(dlg->ProConfigDialog(), nullptr);
    EXPECT_EQ(dlg->ProConfigDialog()->Edited().port, 0u) << "no row chosen: no processor's values";
    EXPECT_EQ(dlg->ProConfigDialog()->Edited().host, PRO_CONFIG().host);
    EXPECT_TRUE(dlg->ProConfigDialog()->Edited().model.empty());
    dlg->ProConfigDialog()->close();
    ASSERT_TRUE(Idle());
}

} // namespace

namespace {

TEST_F(WallConfig, TickingADefaultAudioDeviceUnticksTheOthers)
{
    for (const wchar_t *name : {L"Left", L"Right"}) {
        auto audio = std::make_shared<MDEVICE_RESOURCE>();
        audio->oid = std::wstring(L"RT_MDEVICE.") + name;
        audio->type = RT_MDEVICE;
        audio->name = name;
        audio->output = 19;
        AddLocal(RT_MDEVICE, audio);
    }
    Open();
    dlg->ShowSecondList(1);
    ASSERT_EQ(dlg->SecondList()->GetItemCount(), 2);
    // The check boxes act as a choice of at most one. Ticking row 1 must untick row 0, since the
    // wall has one default device; unticking the chosen row leaves none, and no other device moves
    // up in its place.
    dlg->SetDefaultAudio(0, true);
    EXPECT_TRUE(dlg->AudioChecked(0));
    dlg->SetDefaultAudio(1, true);
    EXPECT_FALSE(dlg->AudioChecked(0));
    EXPECT_TRUE(dlg->AudioChecked(1));
    EXPECT_EQ(dlg->DefaultAudioName(), L"Right");
    dlg->SetDefaultAudio(1, false);
    EXPECT_TRUE(dlg->DefaultAudioName().empty());
    EXPECT_FALSE(dlg->AudioChecked(1));
}

} // namespace

namespace {

TEST_F(WallConfig, AWallTakenIntoEditingKeepsItsDockedLayouts)
{
    Demo();
    auto layout = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    layout->oid = L"RT_MDEVICE_LAYOUT.l1";
    layout->type = RT_MDEVICE_LAYOUT;
    layout->name = L"Layout";
    layout->row = layout->column = 2;
    AddLocal(RT_MDEVICE_LAYOUT, layout);
    // The wall names its layout by id together with side 2, and the layout itself comes from the
    // local store. Both are needed for the panel to be filled when the wall is shown.
    walls.front()->mdevicelayout = {{layout->oid, 2}};
    Open(); // the stand-alone form: the wall is shown in view state first
    ASSERT_TRUE(dlg->Panel(2)->CheckMDeviceLayoutWndBindRes());
    // Nothing is altered between entering the editing state and saving. A layout missing from the
    // request would therefore have been lost by the switch from viewing to editing alone.
    dlg->OnChangeWall();
    dlg->OnSave();
    ASSERT_TRUE(Idle());
    auto sent = SentWall(RequestsOf(0x2007).back().body);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->mdevicelayout.size(), 1u);
    EXPECT_EQ(sent->mdevicelayout.front().position, 2u);
}

} // namespace

namespace {

TEST_F(WallConfig, EachWallShownBringsItsDefaultAudioDevice)
{
    auto audio = std::make_shared<MDEVICE_RESOURCE>();
    audio->oid = L"RT_MDEVICE.a1";
    audio->type = RT_MDEVICE;
    audio->name = L"Speaker";
    audio->output = 19;
    AddLocal(RT_MDEVICE, audio);
    walls.push_back(Wall(L"RT_WALL.1x2.first", L"First"));
    walls.push_back(Wall(L"RT_WALL.1x2.second", L"Second"));
    // One of the two walls has the device as its default, so the name must appear on the way to it
    // and disappear on the way back. The way back is the telling one: a dialog that sets the name
    // but does not clear it would pass the first two checks.
    walls.back()->WallAudio = {{L"RT_MDEVICE.a1", L"Default"}};
    Open();
    EXPECT_TRUE(dlg->DefaultAudioName().empty());
    dlg->WallsList()->setCurrentRow(1);
    EXPECT_EQ(dlg->DefaultAudioName(), L"Speaker");
    dlg->WallsList()->setCurrentRow(0);
    EXPECT_TRUE(dlg->DefaultAudioName().empty());
}

} // namespace

TEST_F(WallConfigChanges, TheSeatButtonOpensTheSeatSheetForTheSelectedRowsProcessor)
{
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.b", MORAVIK_ORV620T_MODEL, L"10.0.0.10"));
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.a", MORAVIK_ORV620T_MODEL, L"10.0.0.2"));
    Open();
    std::vector<std::wstring> opened;
    // The hook takes the place of opening the seat sheet and notes the processor it was opened
    // for, so the test needs no further window.
    dlg->openSeats = [&](std::shared_ptr<const PROCESSOR_RESOURCE> p) { opened.push_back(p->oid); };
    dlg->SelectDeviceRows({});
    dlg->OnSeatConfig();
    EXPECT_TRUE(opened.empty()) << "no row selected";
    ASSERT_EQ(dlg->DeviceList()->GetItemCount(), 2);
    // The rows are sorted in natural order, ...2 before ...10, so row 1 is processor b although it
    // was added first. Taking the processor by the order of adding would open the sheet for the
    // wrong one.
    dlg->SelectDeviceRows({1});
    dlg->OnSeatConfig();
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"RT_PROCESSOR.b"}));
}
