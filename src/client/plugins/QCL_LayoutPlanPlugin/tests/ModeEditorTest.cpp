// The mode editor: its computations as tables, and the dialog under the
// offscreen platform against the local store filled by test agents and the
// fake master (opening on a copy, read-only "last" modes, the list commands,
// the checks, the save's fields and a refusal that keeps the dialog open).
#include "preview/WallModeDlg.h"
#include <functional>
#include <QApplication>
#include <QTimer>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include "ModeTestSupport.h"
#include "ModeWallRecord.h"
#include "WmStacking.h"

#include "editor/DlgModeProperty.h"
#include "editor/LocalAppDlg.h"
#include "editor/ModeEditUtil.h"
#include "editor/NameDlgs.h"
#include "editor/NerkChannelDlg.h"
#include "editor/ResourceChooserDlg.h"
#include "editor/SignalPollingDlg.h"
#include "editor/WallZoneDlg.h"
#include "execute/ModePlugin.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "TempDir.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace modetest {

using namespace modeplugin;

// Checks the mode editor's helper functions with tables of inputs and results, and drives its
// dialogs through their own methods. Dialog tests fill table agents that stand for the local
// store, open a dialog, and spin the event loop until Busy() is false before they read lists or
// the working mode. Questions, messages and sub-dialogs go through replaceable callbacks, so a
// test can answer them and count them. The ModeEditor fixture supplies a stored mode with three
// windows on one wall; ChannelFunctions supplies a host with output and input channels.
TEST(ModeEditUtil, Base64PadsToFourCharacters)
{
    // Lengths 0 to 3 cover every remainder of a division by three: one byte leaves two padding
    // signs, two bytes leave one, three bytes leave none.
    const struct {
        std::string bytes;
        std::wstring text;
    } cases[] = {{"", L""}, {"a", L"YQ=="}, {"ab", L"YWI="}, {"abc", L"YWJj"}};
    for (const auto &c : cases)
        EXPECT_EQ(Base64Encode(c.bytes), c.text) << c.bytes;
}

// An item counts when it stands under Plugin, names the plug-in with either file ending and has a
// value attribute at all. The value itself is not looked at, so "false" still lists it, and the
// root element's name does not matter.
TEST(ModeEditUtil, TheCentralControlPluginIsListedWithAValueWhateverItIs)
{
    // A folder of this test's own: the shared temp folder would let copies
    // of the program run at once write over each other's files.
    const TempDir tmp;
    const std::string &dir = tmp.path();
    ASSERT_FALSE(dir.empty());
    const struct {
        const char *what;
        std::string text;
        bool listed;
    } cases[] = {
        {"dll, value false", "<r><Plugin><item dll=\"NERKPlugin.dll\" value=\"false\"/></Plugin></r>", true},
        {"so", "<PlexaExplorer><Plugin><item dll=\"NERKPlugin.so\" value=\"true\"/></Plugin></PlexaExplorer>", true},
        {"no value", "<r><Plugin><item dll=\"NERKPlugin.dll\"/></Plugin></r>", false},
        {"no item", "<r><Plugin><item dll=\"Other.dll\" value=\"true\"/></Plugin></r>", false},
        {"not under Plugin", "<r><Other><item dll=\"NERKPlugin.dll\" value=\"true\"/></Other></r>", false},
        {"broken", "<r><Plugin><item dll=\"NERKPlugin.dll\" value=\"true\"", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string path = dir + "/nerk_list_" + std::to_string(n++) + ".xml";
        {
            // The inner scope closes the stream, so the text is written out before the function
            // opens the same path.
            std::ofstream out(path);
            out << c.text;
        }
        EXPECT_EQ(IsNerkPluginListed(std::wstring(path.begin(), path.end())), c.listed) << c.what;
        std::remove(path.c_str());
    }
    // A file that does not exist gives the same answer as one that does not read: not listed.
    EXPECT_FALSE(IsNerkPluginListed(L"/nonexistent/plugin_load.xml"));
}

TEST(ModeEditUtil, ANewModeIdIsTheTypeAndAUuid)
{
    const std::wstring id = MakeResourceID(RT_MODE);
    EXPECT_EQ(id.rfind(L"RT_MODE.", 0), 0u);
    // Eight characters for "RT_MODE." and 36 for a UUID written with its hyphens.
    EXPECT_EQ(id.size(), 8u + 36u);
    // A second call must give another id, or two new modes would replace each other in the store.
    EXPECT_NE(id, MakeResourceID(RT_MODE));
}

TVK_WINDOW Live(int type, TVK_RECT rect)
{
    // The window gets a path of one hop from RT_SIGNAL.s, which the signal right test below relies
    // on. Its layer stays at the default, so tests of order depend on the position in the list.
    TVK_WINDOW w;
    w.type = type;
    w.rect = rect;
    WND_SPATH_NODE hop;
    hop.src.oid = L"RT_SIGNAL.s";
    hop.src.type = RT_SIGNAL;
    w.spathroad.push_back(hop);
    return w;
}

// A window goes when it lies wholly inside one that comes later in the list; lying under a partly
// overlapping one is not enough. The reverse does not hold: a large early window keeps a small
// later one.
TEST(ModeEditUtil, CoveredWindowsGiveWayToLaterOnes)
{
    // Rectangles are left, top, width and height. In the second row 10 + 90 = 100 meets the later
    // window's edge exactly and still counts as inside; in the third, 101 is one too wide.
    const struct {
        TVK_RECT first, second;
        std::size_t left;
    } cases[] = {
        {{0, 0, 100, 100}, {0, 0, 100, 100}, 1},   // identical: the later stays
        {{10, 10, 90, 90}, {0, 0, 100, 100}, 1},   // edges on the later one's edges still inside
        {{0, 0, 101, 100}, {0, 0, 100, 100}, 2},   // one pixel beyond
        {{0, 0, 100, 100}, {10, 10, 50, 50}, 2},   // the earlier one covers the later
    };
    for (const auto &c : cases) {
        std::list<TVK_WINDOW> windows{Live(WT_DSP, c.first), Live(WT_DSP, c.second)};
        DropCoveredWindows(windows);
        EXPECT_EQ(windows.size(), c.left);
        if (c.left == 1) {
            // In the second row this shows that the survivor is the later window. In the first the
            // two are equal, so it cannot tell them apart.
            EXPECT_EQ(windows.front().rect, c.second);
        }
    }
}

TEST(ModeEditUtil, CaptureTakesWindowsOnTheWallOnly)
{
    // Each variant sets one field on an otherwise ordinary small window, so the result of its row
    // can be traced to that field.
    auto unknown = Live(WT_DSP, {0, 0, 10, 10});
    unknown.unknown = true;
    auto preview = Live(WT_DSP, {0, 0, 10, 10});
    preview.ModePreviewWinType = true;
    auto mirror = Live(WT_DSP, {0, 0, 10, 10});
    mirror.mirrorId = 3;
    auto master = Live(WT_DSP, {0, 0, 10, 10});
    // The same low bits as the copy's id 3, with bit 30 set as well; this window is taken and the
    // copy is not.
    master.mirrorId = 0x40000003u;
    auto command = Live(WT_DAP, {0, 0, 10, 10});
    command.command = L"run";
    auto polled = Live(WT_DSP, {0, 0, 10, 10});
    polled.pollingWndInfo.push_back({L"", L"", L"RT_SIGNALPOLL.p"});
    // The bounds passed are 3840 by 1080. They hold for the application, which is refused at 3841,
    // but not for the signal window, which is taken at 5000.
    const struct {
        const char *what;
        TVK_WINDOW window;
        bool taken;
    } cases[] = {
        {"application as wide as the wall", Live(WT_DAP, {0, 0, 3840, 1080}), true},
        {"application a pixel wider", Live(WT_DAP, {0, 0, 3841, 1080}), false},
        {"network window at a negative x", Live(WT_DVP, {-1, 0, 10, 10}), false},
        {"signal window beyond the wall", Live(WT_DSP, {0, 0, 5000, 1080}), true},
        {"unknown", unknown, false},
        {"mode preview", preview, false},
        {"mirror copy", mirror, false},
        {"mirror master", master, true},
        {"application with a command", command, false},
        {"polled", polled, true},
    };
    for (const auto &c : cases) {
        std::list<MODE_WINDOW> out;
        EXPECT_EQ(CaptureWindowIntoMode(c.window, 3840, 1080, out), c.taken) << c.what;
        // A refusal must leave the output list alone, not add an empty window to it.
        EXPECT_EQ(out.size(), c.taken ? 1u : 0u) << c.what;
        if (c.taken) {
            EXPECT_EQ(out.front().rect, c.window.rect);
            // A captured window has layer 0 at this point; its place in the stack is not taken
            // from the wall here.
            EXPECT_EQ(out.front().zOrder, 0u);
        }
    }
    std::list<MODE_WINDOW> out;
    CaptureWindowIntoMode(polled, 3840, 1080, out);
    // The id of the window's polling entry ends up in the mode window's own field, so the mode
    // keeps the list and not just the signal shown at the moment.
    EXPECT_EQ(out.front().polingID, L"RT_SIGNALPOLL.p");
}

TEST(ModeEditUtil, RightsTestsOfAWindow)
{
    // A width of 3840 over units of 1920 covers columns 0 and 1 of the first row. The next line
    // shows the numbering: column 1 of row 1 is 1 + 256, so a row counts 256.
    EXPECT_EQ(CoveredUnits({0, 0, 3840, 1080}, 1920, 1080), (std::list<unsigned long>{0, 1}));
    EXPECT_EQ(CoveredUnits({1920, 1080, 10, 10}, 1920, 1080), (std::list<unsigned long>{1 + 256}));
    // A unit width of 0 gives no units instead of a division by zero.
    EXPECT_TRUE(CoveredUnits({0, 0, 10, 10}, 0, 1080).empty());
    // Every covered unit must be allowed. With unit 1 alone the same window is refused, because it
    // also covers unit 0.
    EXPECT_TRUE(IsWindowInAllowedArea({0, 0, 3840, 1080}, false, 1920, 1080, {0, 1}, {}));
    EXPECT_FALSE(IsWindowInAllowedArea({0, 0, 3840, 1080}, false, 1920, 1080, {1}, {}));
    EXPECT_FALSE(IsWindowInAllowedArea({0, 0, 10, 10}, false, 0, 0, {0}, {})) << "a unit size of 0 allows nothing";
    // With the flag true, rectangles decide and units are ignored, so the zero unit size does no
    // harm. The window ends at 110 and fits in 200; the next one ends at 310 and does not.
    EXPECT_TRUE(IsWindowInAllowedArea({10, 10, 100, 100}, true, 0, 0, {}, {QRect(0, 0, 200, 200)}));
    EXPECT_FALSE(IsWindowInAllowedArea({10, 10, 300, 100}, true, 0, 0, {}, {QRect(0, 0, 200, 200)}));
    const TVK_WINDOW w = Live(WT_DSP, {0, 0, 1, 1});
    // The window's signal may stand anywhere in the allowed list; an empty list allows none.
    EXPECT_TRUE(IsWindowSignalAllowed(w, {L"RT_SIGNAL.x", L"RT_SIGNAL.s"}));
    EXPECT_FALSE(IsWindowSignalAllowed(w, {}));
}

TEST(ModeEditUtil, ClosedTypesOrderAndThumbnail)
{
    // The first flag accounts for types 2, 3, 6 and 8 and the second for type 4, which leaves type
    // 1 of the full set to the third.
    EXPECT_EQ(ClosedTypes(true, true, true), (std::set<std::int32_t>{1, 2, 3, 4, 6, 8}));
    EXPECT_EQ(ClosedTypes(true, false, false), (std::set<std::int32_t>{2, 3, 6, 8}));
    EXPECT_EQ(ClosedTypes(false, true, false), (std::set<std::int32_t>{4}));
    EXPECT_TRUE(ClosedTypes(false, false, false).empty());
    // Leading digits count and the rest is dropped; text without any gives 0. Empty text gives no
    // value at all, which lets the editor tell "no entry" from an order of 0.
    EXPECT_EQ(ParseOrder(L"12ab"), 12);
    EXPECT_EQ(ParseOrder(L"ab"), 0);
    EXPECT_FALSE(ParseOrder(L"").has_value());
    // Sides of 301 and 150 come back as 100 and 50, a third each with the fraction dropped. For
    // the 2 by 2 image below a third is less than one pixel, and the text is empty.
    QImage drawn(301, 150, QImage::Format_ARGB32);
    drawn.fill(Qt::green);
    const std::wstring text = MakeThumbnail(drawn);
    ASSERT_FALSE(text.empty());
    QImage back;
    // Decoding the text again checks that it holds a readable picture and not just some
    // characters.
    LoadImageFromBase64(text.c_str(), static_cast<int>(text.size()), &back);
    EXPECT_EQ(back.size(), QSize(100, 50));
    EXPECT_TRUE(MakeThumbnail(QImage(2, 2, QImage::Format_ARGB32)).empty());
}

TEST(ModeNameDialogs, GroupAndModeNamesAreTrimmedAndBounded)
{
    // Qt needs an application object before the first widget is made, and this test has no fixture
    // to see to it.
    uitest::App();
    {
        CDlgGroupProperty d(L"", 1, nullptr);
        std::vector<std::wstring> shown;
        d.showMessage = [&](const std::wstring &key) { shown.push_back(key); };
        QTest::keyClicks(d.NameEdit(), QString(65, QChar('g')));
        EXPECT_EQ(d.NameEdit()->text().size(), 64) << "a 65th character cannot be typed";
        d.OnOK();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.Name(), std::wstring(64, L'g'));
        EXPECT_TRUE(d.ParentEdit()->text().isEmpty());
    }
    {
        // Blanks alone are trimmed to nothing: the message comes and the dialog is not accepted.
        CDlgGroupProperty d(L"   ", 2, nullptr);
        std::vector<std::wstring> shown;
        d.showMessage = [&](const std::wstring &key) { shown.push_back(key); };
        d.OnOK();
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(shown, std::vector<std::wstring>{L"IDS_GROUPNAME_EMPTY"});
    }
    // The limit is 128 characters for a mode and 64 for a group. A name one character too long
    // gets the same message key as an empty one.
    const struct {
        std::wstring name;
        bool ok;
    } modes[] = {{std::wstring(128, L'm'), true}, {std::wstring(129, L'm'), false}, {L"  ", false}, {L" E 2 ", true}};
    for (const auto &c : modes) {
        CDlgModeName d(c.name, nullptr);
        std::vector<std::wstring> shown;
        d.showMessage = [&](const std::wstring &key) { shown.push_back(key); };
        d.OnOK();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.ok) << c.name.size();
        // The padded name must start with E, which shows that its leading blank was trimmed; the
        // other accepted name consists of the letter m alone.
        if (c.ok)
            EXPECT_EQ(d.Name().front(), c.name.find_first_not_of(L' ') == 0 ? L'm' : L'E');
        else
            EXPECT_EQ(shown, std::vector<std::wstring>{L"IDS_MODENAME_EMPTY"});
    }
}

TEST(WallZone, ThePaletteOfTheAreaColourOption)
{
    // In the second row a component above 255 keeps its low byte, so 300 becomes 44, and a value
    // not written as RGB(...) is skipped. In the first the repeated colour appears once.
    const struct {
        std::wstring xml;
        std::vector<QRgb> palette;
    } cases[] = {
        {L"<item oid=\"AreaColor\"><color><item value=\"RGB(1,2,3)\"/><item value=\"RGB(0,0,255)\"/>"
         L"<item value=\"RGB(1,2,3)\"/></color><color><item value=\"RGB(9,9,9)\"/></color></item>",
         {qRgb(0, 0, 255), qRgb(1, 2, 3)}},  // distinct values in text order, the first colour list only
        {L"<r><color><item value=\"RGB(300,2,3)\"/><item value=\"red\"/></color></r>", {qRgb(300 & 0xFF, 2, 3)}},
        {L"<r><color>", {}},  // does not read
        {L"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseAreaPalette(c.xml), c.palette) << QString::fromStdWString(c.xml).toStdString();
}

TEST(WallZone, DrawnAreasReplaceOverlapsAndTakeAColourNoNeighbourHas)
{
    // Two rows of four units. AddDrawnArea takes the first column and row and then the column and
    // row after the last, so 0, 0, 1, 1 is the single unit of 1920 by 1080.
    auto wall = modetest::TestWall(L"RT_WALL.z", L"Z", 2, 4);
    const std::vector<QRgb> palette{qRgb(1, 1, 1), qRgb(2, 2, 2)};
    std::vector<ZoneArea> areas;
    // The flag after the cell numbers makes a black area. The one after the palette stands for a
    // user who may use all cells, which is why the list behind it can be empty.
    ASSERT_TRUE(AddDrawnArea(areas, 0, 0, 1, 1, true, *wall, palette, true, {}));
    EXPECT_EQ(areas.back().colour, qRgb(1, 1, 1));
    EXPECT_EQ(areas.back().rect, (TVK_RECT{0, 0, 1920, 1080}));
    ASSERT_TRUE(AddDrawnArea(areas, 1, 0, 2, 1, true, *wall, palette, true, {}));
    EXPECT_EQ(areas.back().colour, qRgb(2, 2, 2)) << "next to the first colour: the second";
    // Touching both colours: nothing added.
    EXPECT_FALSE(AddDrawnArea(areas, 0, 1, 2, 2, true, *wall, palette, true, {}));
    EXPECT_EQ(areas.size(), 2u);
    // Over the first one: it is replaced.
    ASSERT_TRUE(AddDrawnArea(areas, 0, 0, 1, 2, false, *wall, palette, true, {}));
    EXPECT_EQ(areas.size(), 2u);
    EXPECT_FALSE(areas.back().black);
    // A user without the cell.
    std::vector<ZoneArea> mine;
    // This user has cell 0 alone. Columns 0 and 1 together are refused because of cell 1, and the
    // single cell on the next line is allowed.
    EXPECT_FALSE(AddDrawnArea(mine, 0, 0, 2, 1, true, *wall, palette, false, {0}));
    EXPECT_TRUE(AddDrawnArea(mine, 0, 0, 1, 1, true, *wall, palette, false, {0}));
    // A wall without a unit size divides nothing.
    auto flat = modetest::TestWall(L"RT_WALL.f", L"F", 1, 1);
    flat->unitwidth = 0;
    EXPECT_FALSE(AddDrawnArea(mine, 0, 0, 1, 1, true, *flat, palette, true, {}));
}

TEST(WallZone, OkKeepsTheDrawnAreasAndAddsAValidTypedOne)
{
    // One row of two units, so the typed numbers may go up to 3840 across and 1080 down.
    auto wall = modetest::TestWall(L"RT_WALL.z", L"Z", 1, 2);
    const std::vector<ZoneArea> drawn{{{0, 0, 1920, 1080}, true, 0}};
    // The four texts are left, top, right and bottom: edges, not a size. All empty means nothing
    // typed and keeps the drawn area alone; no value means that OK is refused.
    const struct {
        std::array<std::wstring, 4> typed;
        std::optional<std::size_t> areas;
    } cases[] = {
        {{L"", L"", L"", L""}, 1u},
        {{L"100", L"100", L"200", L"300"}, 2u},
        {{L"100", L"", L"200", L"300"}, std::nullopt},    // some filled
        {{L"200", L"100", L"100", L"300"}, std::nullopt}, // the end before the start
        {{L"1a", L"100", L"200", L"300"}, std::nullopt},  // not digits
        {{L"0", L"0", L"3841", L"1080"}, std::nullopt},   // beyond the wall
        {{L"0", L"0", L"3840", L"1080"}, 2u},
    };
    for (const auto &c : cases) {
        const auto result = ZoneResult(drawn, c.typed, *wall);
        // Checked with ASSERT because the lines below read the result; a refused row ends here
        // with continue.
        ASSERT_EQ(result.has_value(), c.areas.has_value()) << QString::fromStdWString(c.typed[0]).toStdString();
        if (!result)
            continue;
        EXPECT_EQ(result->size(), *c.areas);
        // The area drawn black comes back as one that closes crossing windows, so the colour kind
        // is what carries this setting.
        EXPECT_TRUE(result->front().closeCrossingWnd);
        if (result->size() == 2) {
            EXPECT_FALSE(result->back().closeCrossingWnd) << "the typed area is of the grey kind";
            // The width stored is right minus left: typing 100 and 200 gives 100.
            EXPECT_EQ(result->back().rect.width, std::stoul(c.typed[2]) - std::stoul(c.typed[0]));
        }
    }
}

// ---- The dialog -----------------------------------------------------------------------------------

std::shared_ptr<MODE_RESOURCE> ModeOnWall(const std::wstring &id, int windows)
{
    auto m = Mode(id, L"Stored");
    m->wallid = L"RT_WALL.w";
    // Windows alternate between the two units: p0 on the left, p1 on the right and p2 on the left
    // again over p0, on layers 1, 2 and 3.
    for (int i = 0; i < windows; ++i) {
        MODE_WINDOW w;
        w.type = WT_DSP;
        w.rect = {1920 * (i % 2), 0, 1920, 1080};
        w.zOrder = static_cast<std::uint32_t>(i + 1);
        w.paramfile = L"p" + std::to_wstring(i);
        m->windows.window.push_back(w);
    }
    // The same set that ClosedTypes gives for its first flag alone, so the editor opens with the
    // matching close box ticked and the others clear.
    m->windows.closedwndtype = {2, 3, 6, 8};
    return m;
}

class ModeEditor : public ModeFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up ends that function but not this one; without the
        // macro the lines below would go on with agents that were not made.
        ASSERT_NO_FATAL_FAILURE(ModeFixture::SetUp());
        walls = new store_double::TableAgent(RT_WALL);
        walls->records.push_back(TestWall(L"RT_WALL.w", L"Wall", 1, 2));
        RegisterLocalResourceAgent(walls);
        // Records and group table change under one lock, so a reader that takes it sees both or
        // neither.
        std::lock_guard<std::mutex> g(modes->lock);
        modes->records = {ModeOnWall(L"RT_MODE.S", 3), ModeOnWall(L"RT_MODE.Last-1", 1)};
        modes->byGroup[L"RT_MODE.ROOT.ID"] = modes->records;
    }
    // Callbacks and the test's own preparation are set before show(), because opening already
    // reads the mode and may report a failure. The dialog is handed back once its work has ended,
    // so the lists can be read at once.
    std::unique_ptr<CDlgModeProperty> Open(int kind, const std::wstring &modeId,
                                           const std::function<void(CDlgModeProperty &)> &prepare = {})
    {
        auto d = std::make_unique<CDlgModeProperty>(kind, L"RT_MODE.ROOT.ID", modeId, nullptr);
        d->showMessage = [this](const std::wstring &key) { messages.push_back(key); };
        d->showSaveFailure = [this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
        if (prepare)
            prepare(*d);
        d->show();
        SpinUntil([&] { return !d->Busy(); });
        return d;
    }
    // Clears every other row in the same pass, so one row is selected afterwards, or none if the
    // number is out of range.
    static void Select(CSUIListCtrl *list, int row)
    {
        for (int i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, i == row ? ui::LVIS_SELECTED | ui::LVIS_FOCUSED : 0,
                               ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    }
    store_double::TableAgent *walls = nullptr;
    std::vector<std::wstring> messages;
    int failures = 0;
};

TEST_F(ModeEditor, ViewAndModifyWorkOnACopyOfTheStoredMode)
{
    auto d = Open(kEditorModify, L"RT_MODE.S");
    ASSERT_EQ(d->WindowList()->GetItemCount(), 3);
    EXPECT_EQ(d->WindowList()->GetItemText(0, 1), L"  [p0]") << "no cached source: a blank, then the file";
    EXPECT_EQ(d->WindowList()->GetItemText(0, 3), L"0,0,1920,1080");
    EXPECT_TRUE(d->Check(CDlgModeProperty::kCloseProSignal)->isChecked()) << "the stored close flags";
    EXPECT_FALSE(d->Check(CDlgModeProperty::kCloseCube)->isChecked());
    // The first window is moved and then removed, and the name changed, to touch order, count and
    // fields of the working copy in one go.
    Select(d->WindowList(), 0);
    d->MoveWindowDown();
    d->RemoveWindow();
    d->NameEdit()->setText(QStringLiteral("Changed"));
    // CheckMode carries the edits and rows over into Mode(), so it has to run before the working
    // mode is compared.
    ASSERT_TRUE(d->CheckMode());
    // The store is asked again here. Name, count of three and p0 in front prove that the edits
    // above went to a copy.
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceDetailByID(RT_MODE, L"RT_MODE.S", found);
    const auto *stored = dynamic_cast<const MODE_RESOURCE *>(found.get());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, L"Stored");
    EXPECT_EQ(stored->windows.window.size(), 3u);
    EXPECT_EQ(stored->windows.window.front().paramfile, L"p0");
    EXPECT_EQ(d->Mode()->windows.window.size(), 2u);

    // An id the store does not know brings one message and an empty editor, not a dialog filled
    // with a new mode.
    auto missing = Open(kEditorModify, L"RT_MODE.none");
    EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_GETRESOURCEDETAIL_FAILED"});
    EXPECT_EQ(missing->WindowList()->GetItemCount(), 0);
}

TEST_F(ModeEditor, ALastModeOpensReadOnly)
{
    // Asked for as modify, and with the "last" in another case than in the fixture's record; the
    // editor still turns to view. The disabled controls show that this is more than a changed
    // kind.
    auto d = Open(kEditorModify, L"RT_MODE.last-1");
    EXPECT_EQ(d->Kind(), kEditorView);
    EXPECT_FALSE(d->NameEdit()->isEnabled());
    EXPECT_FALSE(d->Button(CDlgModeProperty::kOk)->isEnabled());
    EXPECT_FALSE(d->Button(CDlgModeProperty::kWinRemove)->isEnabled());
}

// Moves at either end must leave the list alone, and a removal must leave numbers without gaps,
// since the row number becomes the window's layer when saved.
TEST_F(ModeEditor, RowCommandsKeepTheSelectionAndTheNumbers)
{
    auto d = Open(kEditorModify, L"RT_MODE.S");
    CSUIListCtrl *list = d->WindowList();
    Select(list, 0);
    d->MoveWindowUp();
    EXPECT_EQ(list->GetItemText(0, 1), L"  [p0]") << "up on the first row does nothing";
    Select(list, 2);
    d->MoveWindowDown();
    EXPECT_EQ(list->GetItemText(2, 1), L"  [p2]") << "down on the last row does nothing";
    // Of p0, p1 and p2 the middle one goes. p2 moves up to row 1, is numbered 2 and takes over the
    // selection.
    Select(list, 1);
    d->RemoveWindow();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetNextItem(-1, ui::LVNI_SELECTED), 1) << "the follower is selected";
    EXPECT_EQ(list->GetItemText(1, 0), L"2");
    EXPECT_EQ(list->GetItemText(1, 1), L"  [p2]");
    // Now p2 is the last row and has no follower, so nothing stays selected and a further press
    // cannot remove p0 by accident.
    d->RemoveWindow();
    EXPECT_EQ(list->GetNextItem(-1, ui::LVNI_SELECTED), -1) << "removing the last row selects nothing";
    ASSERT_TRUE(d->CheckMode());
    EXPECT_EQ(d->Mode()->windows.window.size(), 1u);
    // The remaining window is numbered from 1 again.
    EXPECT_EQ(d->Mode()->windows.window.front().zOrder, 1u);
}

TEST_F(ModeEditor, ChecksBeforeSaving)
{
    auto d = Open(kEditorModify, L"RT_MODE.S");
    // Names are trimmed before they are judged: three blanks count as empty, and "  Evening " is
    // stored as "Evening".
    const struct {
        QString name;
        bool ok;
        std::wstring stored;
    } names[] = {{QStringLiteral("   "), false, L""},
                 {QStringLiteral("  Evening "), true, L"Evening"},
                 {QString(129, QChar('x')), false, L""}};
    for (const auto &c : names) {
        // Messages are cleared for each row, as a refused row expects exactly one.
        messages.clear();
        d->NameEdit()->setText(c.name);
        EXPECT_EQ(d->CheckMode(), c.ok) << c.name.toStdString();
        if (c.ok)
            EXPECT_EQ(d->Mode()->name, c.stored);
        else
            EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_MODENAME_EMPTY"});
    }
    d->NameEdit()->setText(QStringLiteral("Evening"));
    d->OrderEdit()->setText(QStringLiteral("12ab"));
    d->Check(CDlgModeProperty::kCloseMDeviceVideo)->setChecked(true);
    ASSERT_TRUE(d->CheckMode());
    EXPECT_EQ(d->Mode()->order, 12);
    // The video box is stored as a set with the single value 0xFFFFFFFF. The audio set stays
    // empty, so the two boxes do not affect each other.
    EXPECT_EQ(d->Mode()->windows.ModeMDeviceVideoClose, (std::set<std::uint32_t>{0xFFFFFFFFu}));
    EXPECT_TRUE(d->Mode()->windows.ModeMDeviceAudioClose.empty());
    d->OrderEdit()->setText(QString());
    ASSERT_TRUE(d->CheckMode());
    EXPECT_EQ(d->Mode()->order, 12) << "an empty order edit keeps the order";

    // No window left on any wall.
    for (int i = 0; i < 3; ++i) {
        // The first row is selected anew for each removal; three rounds empty the fixture's
        // three-window mode.
        Select(d->WindowList(), 0);
        d->RemoveWindow();
    }
    messages.clear();
    EXPECT_FALSE(d->CheckMode());
    EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_WND_EMPTY"});
}

// A refused save must cost the operator nothing: the dialog, its fields and a second try all
// remain. The picture added on the first try must not pile up on the second.
TEST_F(ModeEditor, ARefusalKeepsTheDialogOpenWithItsFieldsAndASecondSaveReplacesTheThumbnail)
{
    auto d = Open(kEditorModify, L"RT_MODE.S");
    d->NameEdit()->setText(QStringLiteral("Evening"));
    // The reply is set before the save, so that the request finds it waiting.
    Answer(fake::Reply(0x2003));
    d->Save(false);
    ASSERT_TRUE(SpinUntil([&] { return !d->Busy(); }));
    EXPECT_EQ(failures, 1) << "the per-resource result window";
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->NameEdit()->text(), QStringLiteral("Evening"));
    // The thumbnail is already in the working mode although the master refused it, which is why
    // the second save meets an existing one.
    ASSERT_EQ(d->Mode()->extra[L"MODE"].count(L"IMG"), 1u);
    const std::wstring first = d->Mode()->extra[L"MODE"][L"IMG"];

    Answer(fake::Reply(0));
    d->Save(false);
    ASSERT_TRUE(SpinUntil([&] { return !d->Busy(); }));
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // Still one entry under the same section after two saves.
    EXPECT_EQ(d->Mode()->extra[L"MODE"].size(), 1u) << "the thumbnail replaced, not added";
    EXPECT_FALSE(first.empty());
}

// Under a real window manager, the mode editor modal over the main window:
// the result window of a save the master refuses is mapped above the
// editor, where the operator sees it, not below the main window. Skipped
// without openbox or an X display (the program's _wm ctest entry has both).
TEST_F(ModeEditor, UnderAWindowManagerARefusedSavesResultWindowIsAboveTheEditor)
{
    // A non-empty text is the reason why no window manager can be used, and it becomes the skip
    // message.
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    // Its own result window, not the fixture's count.
    CDlgModeProperty d(kEditorModify, L"RT_MODE.ROOT.ID", L"RT_MODE.S", nullptr);
    d.showMessage = [this](const std::wstring &key) { messages.push_back(key); };
    d.setWindowModality(Qt::ApplicationModal); // as exec() runs it
    d.show();
    ASSERT_TRUE(SpinUntil([&] { return !d.Busy(); }));
    d.NameEdit()->setText(QStringLiteral("Evening"));
    uitest::ExpectResultWindowAbove<CErrorDlg>(
        &d, &mainWindow,
        [&] {
            Answer(fake::Reply(fake::MasterStatus(0x1020))); // no right
            d.Save(false);
        },
        QStringLiteral("mode_editor_refused_save.png"));
    EXPECT_TRUE(SpinUntil([&] { return !d.Busy(); }));
    EXPECT_TRUE(d.isVisible()) << "a refusal keeps the editor open";
}

// Replacing modes and closing windows by rule exclude each other, so a save with the box ticked
// drops the rules. With the box cleared the list of replaced modes goes instead.
TEST_F(ModeEditor, ReplaceModeClearsTheCloseRulesAndOffEmptiesTheReplacedModes)
{
    {
        std::lock_guard<std::mutex> g(modes->lock);
        // This changes the stored record itself, before either editor opens. The mode now has both
        // a replaced mode and a close area, so there is something to clear.
        auto m = std::static_pointer_cast<MODE_RESOURCE>(modes->records.front());
        m->ReplaceModeId = {L"RT_MODE.P"};
        m->windows.cleararea.push_back({});
    }
    auto on = Open(kEditorModify, L"RT_MODE.S");
    EXPECT_TRUE(on->Check(CDlgModeProperty::kReplaceMode)->isChecked());
    EXPECT_FALSE(on->Check(CDlgModeProperty::kCloseProSignal)->isEnabled());
    on->Save(false);
    ASSERT_TRUE(SpinUntil([&] { return !on->Busy(); }));
    // The fixture's four closed types and the area added above are gone from the saved mode, and
    // the replaced mode is kept.
    EXPECT_TRUE(on->Mode()->windows.closedwndtype.empty());
    EXPECT_TRUE(on->Mode()->windows.cleararea.empty());
    EXPECT_EQ(on->Mode()->ReplaceModeId, (std::set<std::wstring>{L"RT_MODE.P"}));

    // A second editor starts from the store again, so its box opens ticked and clearing it is a
    // real change.
    auto off = Open(kEditorModify, L"RT_MODE.S");
    off->Check(CDlgModeProperty::kReplaceMode)->setChecked(false);
    off->Save(false);
    ASSERT_TRUE(SpinUntil([&] { return !off->Busy(); }));
    EXPECT_TRUE(off->Mode()->ReplaceModeId.empty());
}

TEST_F(ModeEditor, TheDrawingOfFourByTwoUnits)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records = {TestWall(L"RT_WALL.w", L"Wall", 2, 4)};
    }
    auto d = Open(kEditorModify, L"RT_MODE.S");
    // Four columns share 400 pixels, 100 each, and two rows of 75 make 150. Of the height of 300
    // another 150 is left over, half of it above the wall.
    d->Drawing()->resize(400, 300);
    const QImage image = d->RenderDrawnWall();
    EXPECT_EQ(image.size(), QSize(400, 150)) << "cells 100 x 75";
    // repaint() paints at once, so the position read next belongs to the new size and not to an
    // earlier paint.
    d->Drawing()->repaint();
    EXPECT_EQ(d->DrawnWall(), QRect(0, 75, 400, 150)) << "centred vertically";
}

TEST_F(ModeEditor, EachWindowIsDrawnInTheWallViewsColourOfItsType)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records = {TestWall(L"RT_WALL.w", L"Wall", 1, 2)};
        auto m = ModeOnWall(L"RT_MODE.C", 0);
        // One network window on the left unit and one processor window on the right, so each half
        // of the picture has a single colour to look for.
        for (auto [type, left] : {std::pair{int(WT_DNP), 0}, std::pair{int(WT_DSP), 1920}}) {
            MODE_WINDOW w;
            w.type = type;
            w.rect = {left, 0, 1920, 1080};
            w.zOrder = static_cast<std::uint32_t>(m->windows.window.size() + 1);
            m->windows.window.push_back(w);
        }
        std::lock_guard<std::mutex> g2(modes->lock);
        modes->records.push_back(m);
    }
    auto d = Open(kEditorModify, L"RT_MODE.C");
    d->Drawing()->resize(400, 300);
    const QImage image = d->RenderDrawnWall();
    ASSERT_EQ(image.size(), QSize(400, 150));
    // Below the caption bands: the network window magenta, the processor
    // window orange, as the wall shows them.
    EXPECT_TRUE(uitest::Near(image.pixel(100, 100), qRgb(238, 0, 238), 6));
    EXPECT_TRUE(uitest::Near(image.pixel(300, 100), qRgb(255, 128, 0), 6));
}

TEST_F(ModeEditor, ThePollingPickerListsWholeNamesAndOkWithoutSelectionGivesNothing)
{
    auto *pollings = new store_double::TableAgent(RT_SIGNALPOLL);
    auto p = std::make_shared<SIGNALPOLL_RESOURCE>();
    p->oid = L"RT_SIGNALPOLL.a";
    p->type = RT_SIGNALPOLL;
    // Forty characters are longer than the thirty that a renamed list is cut to, so this tells the
    // filled row from the renamed one.
    p->name = std::wstring(40, L'p');
    pollings->records = {p};
    pollings->byGroup[L"RT_SIGNALPOLL.ROOT.ID"] = pollings->records;
    RegisterLocalResourceAgent(pollings);
    {
        CSignalPollingDlg picker;
        picker.show();
        ASSERT_TRUE(SpinUntil([&] { return picker.List()->GetItemCount() == 1; }));
        EXPECT_EQ(picker.List()->GetItemText(0, 0), std::wstring(40, L'p')) << "the whole name";
        const QRect cell = picker.List()->visualRect(picker.List()->model()->index(0, 0));
        // The click goes to the viewport, since that is the widget in an item view which receives
        // mouse events for its rows.
        QTest::mouseDClick(picker.List()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        EXPECT_TRUE(picker.isVisible()) << "a double click does not close it";
        // The double click may have selected the row, so the selection is cleared before OK is
        // tried without one.
        picker.List()->SetItemState(0, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
        picker.OnOK();
        EXPECT_EQ(picker.result(), QDialog::Accepted);
        // OK without a row closes as accepted but gives null, so a caller must test the result and
        // not just the way the dialog closed.
        EXPECT_FALSE(picker.Result());
    }
    // The editor's row takes the chosen list.
    auto d = Open(kEditorModify, L"RT_MODE.S");
    // The real picker is replaced by one that answers at once. Row 1 takes the list's name in its
    // column, and the mode stores the list's id.
    d->askPolling = [&](QWidget *) -> std::shared_ptr<TVK_RESOURCE> { return p; };
    d->ChooseWindowPolling(1);
    EXPECT_EQ(d->WindowList()->GetItemText(1, 4), std::wstring(40, L'p'));
    ASSERT_TRUE(d->CheckMode());
    EXPECT_EQ(std::next(d->Mode()->windows.window.begin())->polingID, L"RT_SIGNALPOLL.a");
    // A null answer stands for a cancelled picker; the row's polling column stays empty.
    d->askPolling = [](QWidget *) -> std::shared_ptr<TVK_RESOURCE> { return nullptr; };
    d->ChooseWindowPolling(0);
    EXPECT_TRUE(d->WindowList()->GetItemText(0, 4).empty()) << "cancelled: unchanged";
}

TEST_F(ModeEditor, TheAreaDialogStartsWithTheModesAreasAndCancelChangesNothing)
{
    auto wall = modetest::TestWall(L"RT_WALL.w", L"Wall", 1, 2);
    // One area on the right unit of a wall of two, which leaves the left one free to draw on.
    std::list<MODE_CLEAR_AREA> areas{{{1920, 0, 1920, 1080}, true}};
    {
        CDlgWallZone d(wall, areas, nullptr);
        d.show();
        ASSERT_TRUE(SpinUntil([&] { return !d.Busy(); }));
        ASSERT_EQ(d.DrawnAreas().size(), 1u) << "the areas of the mode shown drawn";
        EXPECT_EQ(d.DrawnAreas().front().colour, d.Palette().front());
        EXPECT_TRUE(d.Edit(0)->text().isEmpty());
        EXPECT_EQ(d.AllowedCells(), (std::list<unsigned long>{0, 1})) << "the administrator";
        const QRect grid = d.GridRect();
        // A drag of two pixels inside the first cell selects the whole cell. It lies next to the
        // area already there, so it takes the second colour of the palette.
        ASSERT_TRUE(d.DrawArea(grid.topLeft() + QPoint(2, 2), grid.topLeft() + QPoint(4, 4), true));
        EXPECT_EQ(d.DrawnAreas().back().colour, d.Palette()[1]);
        // The drawn area existed in the dialog alone; the list passed in by reference must not
        // have it afterwards.
        d.reject();
    }
    ASSERT_EQ(areas.size(), 1u) << "Cancel changes nothing";
    {
        CDlgWallZone d(wall, areas, nullptr);
        std::vector<std::wstring> shown;
        d.showMessage = [&](const std::wstring &t) { shown.push_back(t); };
        d.show();
        // One edit filled out of four is neither an empty entry nor a whole one, so OK reports it
        // once and does not close.
        d.Edit(0)->setText(QStringLiteral("10"));
        d.OnOK();
        EXPECT_EQ(shown.size(), 1u) << "some edits filled: stays open";
        EXPECT_NE(d.result(), QDialog::Accepted);
        d.Edit(1)->setText(QStringLiteral("10"));
        d.Edit(2)->setText(QStringLiteral("100"));
        d.Edit(3)->setText(QStringLiteral("100"));
        // Edges 10, 10, 100 and 100 are now complete. The area gets a width and height of 90, and
        // joins the one from the mode.
        d.OnOK();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas.back().rect, (TVK_RECT{10, 10, 90, 90}));
    // A wall missing from the store allows no cell.
    std::list<MODE_CLEAR_AREA> none;
    CDlgWallZone missing(modetest::TestWall(L"RT_WALL.gone", L"Gone", 1, 2), none, nullptr);
    EXPECT_TRUE(missing.AllowedCells().empty());
}

TEST_F(ModeEditor, TheEditorsQuestionsAreCaptionedAsQuestions)
{
    auto d = Open(kEditorModify, L"RT_MODE.S");
    // Each question box as the user sees it: its caption and text, then No / Cancel.
    const auto asked = [](const std::function<bool()> &ask) {
        std::pair<QString, QString> seen;
        // The question runs its own event loop and does not return until it is answered, so the
        // timer is armed first. It fires inside that loop, reads the box and closes it.
        QTimer::singleShot(0, [&seen] {
            auto *box = qobject_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = {box->windowTitle(), QString::fromStdWString(box->ShownText())};
            // Rejecting stands for No or Cancel, and the question must then come back as false.
            box->done(QDialog::Rejected);
        });
        EXPECT_FALSE(ask());
        return seen;
    };
    // The editor's own confirm and askClearAreas are called here, not replaced ones, because their
    // caption and text are what is tested.
    const auto app = asked([&] { return d->confirm(L"IDS_APPLICATION_EXISTED"); });
    EXPECT_EQ(app.first, QStringLiteral("Confirm"));
    EXPECT_TRUE(app.second.contains(QStringLiteral("Add it again?"))) << app.second.toStdString();
    const auto areas = asked([&] { return d->askClearAreas(d.get()); });
    EXPECT_EQ(areas.first, QStringLiteral("Confirm"));
    EXPECT_TRUE(areas.second.contains(QStringLiteral("close-window areas"))) << areas.second.toStdString();
}

TEST_F(ModeEditor, TheAreasBoxOpensTheDialogAndClearingItAsksFirst)
{
    auto d = Open(kEditorModify, L"RT_MODE.S");
    QCheckBox *box = d->Check(CDlgModeProperty::kCloseArea);
    EXPECT_FALSE(box->isChecked());
    int opened = 0;
    // Stands in for the area dialog and adds one area each time it is opened, so the mode has
    // areas whenever the box is looked at.
    d->openAreaDialog = [&](QWidget *, std::shared_ptr<WALL_RESOURCE> wall, std::list<MODE_CLEAR_AREA> &areas) {
        ++opened;
        EXPECT_EQ(wall->oid, L"RT_WALL.w");
        areas.push_back({{0, 0, 1920, 1080}, true});
    };
    bool clear = false;
    int asked = 0;
    // The answer comes from a variable, so one callback serves both the No and the Yes round.
    d->askClearAreas = [&](QWidget *) {
        ++asked;
        return clear;
    };
    box->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(box->isChecked());
    // The click clears the box, the answer is No, and the dialog opens a second time; the box ends
    // ticked because areas are still there.
    box->click(); // cleared: asked; No opens the dialog again
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(box->isChecked());
    clear = true;
    // With Yes the areas are dropped and the dialog is not opened again: two questions in all,
    // still two openings.
    box->click();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(d->Mode()->windows.cleararea.empty());
}

TEST(LocalApps, KeysOfTheLocalApplicationSection)
{
    // A key is a number, a plus sign and the path. The first plus divides them and later ones
    // belong to the path, so "2+a+b" gives "a+b"; a key without one has no path.
    EXPECT_EQ(LocalAppPath(L"2+/usr/bin/c"), std::optional<std::wstring>(L"/usr/bin/c"));
    EXPECT_EQ(LocalAppPath(L"2+a+b"), std::optional<std::wstring>(L"a+b"));
    EXPECT_FALSE(LocalAppPath(L"noplus").has_value());
    std::map<std::wstring, std::wstring> section{{L"2+c", L"old"}};
    EXPECT_TRUE(HasLocalApp(section, L"c")) << "at any position";
    EXPECT_FALSE(HasLocalApp(section, L"d"));
    // One entry makes 2 the first number tried. "2+c" exists, so the next one is used and the old
    // command line is not overwritten.
    EXPECT_EQ(AddLocalAppEntry(section, L"c", L"new"), L"3+c") << "2 is taken: the next free number";
    EXPECT_EQ(section[L"2+c"], L"old");
    EXPECT_EQ(section[L"3+c"], L"new");
    // With two entries the number tried is 3. "3+c" is there but "3+d" is not, and the whole key
    // counts, so two paths may have the same number.
    EXPECT_EQ(AddLocalAppEntry(section, L"d", L""), L"3+d");
}

TEST(LocalApps, TheDialogForEditingKeepsThePathAndAnEmptyPathIsRefused)
{
    uitest::App();
    // Kind 2 edits an entry. The path is part of its key, so it can be seen but not changed, and
    // the parameters alone are open.
    CAddLocalAppDlg edit(2, L"/usr/bin/c", L"-x", nullptr);
    EXPECT_FALSE(edit.BrowseButton()->isEnabled());
    EXPECT_TRUE(edit.PathEdit()->isReadOnly());
    CAddLocalAppDlg add(1, L"", L"", nullptr);
    EXPECT_TRUE(add.BrowseButton()->isEnabled());
    std::vector<std::wstring> shown;
    add.showMessage = [&](const std::wstring &key) { shown.push_back(key); };
    // A new entry without a path is refused with a message and the dialog does not close, as its
    // key would have nothing after the plus.
    add.OnOK();
    EXPECT_EQ(shown, std::vector<std::wstring>{L"IDS_APPNAME_EMPTY"});
    EXPECT_NE(add.result(), QDialog::Accepted);
}

TEST_F(ModeEditor, TheApplicationListTakesLocalAndProcessorApplications)
{
    {
        std::lock_guard<std::mutex> g(modes->lock);
        auto m = std::static_pointer_cast<MODE_RESOURCE>(modes->records.front());
        // One proper entry and one without a plus. The second gets no row but remains in the
        // section, where it still counts when a number is chosen later.
        m->extra[L"Local App"] = {{L"1+/usr/bin/a", L"-a"}, {L"noplus", L"x"}};
        MODE_WINDOW app;
        app.type = WT_DAP;
        app.zOrder = 9;
        WND_SPATH_NODE hop;
        hop.src.oid = L"RT_SIGNAL.app";
        hop.src.type = RT_SIGNAL;
        app.spathroad.push_back(hop);
        m->windows.window.push_back(app);
        // The second window differs from the first in its channel output alone, which keeps it out
        // of the application list.
        hop.src.channeloutput = 36; // a web page
        app.spathroad = {hop};
        m->windows.window.push_back(app);
    }
    auto d = Open(kEditorModify, L"RT_MODE.S");
    CSUIListCtrl *apps = d->AppList();
    ASSERT_EQ(apps->GetItemCount(), 2) << "the local one and one processor application; no key without +";
    EXPECT_EQ(apps->GetItemText(0, 2), L"/usr/bin/a");
    EXPECT_EQ(apps->GetItemText(0, 3), L"-a");
    EXPECT_EQ(d->WindowList()->GetItemCount(), 5) << "both application windows stay in the window list";
    EXPECT_GT(apps->GetItemText(0, 1).size(), 0u);

    // A processor application's row is not removed, and opens nothing.
    int edited = 0;
    // Kind 2 gives the path back with new parameters. Otherwise the path already in the list is
    // offered again, which sets off the question about an existing application.
    d->askLocalApp = [&](QWidget *, int mode, const std::wstring &path, const std::wstring &)
        -> std::optional<std::pair<std::wstring, std::wstring>> {
        ++edited;
        if (mode == 2)
            return std::make_pair(path, std::wstring(L"-b"));
        return std::make_pair(std::wstring(L"/usr/bin/a"), std::wstring(L"-second"));
    };
    // Row 1 comes from a window, not from the local section, so removing it brings a message
    // instead and editing it does not even ask.
    apps->SetItemState(1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    d->RemoveApp();
    EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_APPLICATION_DELETED"});
    EXPECT_EQ(apps->GetItemCount(), 2);
    d->EditLocalApp(1);
    EXPECT_EQ(edited, 0);
    d->EditLocalApp(0);
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(apps->GetItemText(0, 3), L"-b");
    // The edit keeps the key and replaces the value, so the entry stays at its position.
    EXPECT_EQ(d->Mode()->extra[L"Local App"][L"1+/usr/bin/a"], L"-b");

    // The same path again: asked; Cancel adds nothing, OK a new position.
    int asked = 0;
    bool answer = false;
    d->confirm = [&](const std::wstring &key) {
        EXPECT_EQ(key, L"IDS_APPLICATION_EXISTED");
        ++asked;
        return answer;
    };
    // The first try meets the path in the list and is cancelled at the question, so the count of
    // rows must not move.
    d->AddLocalApp();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(apps->GetItemCount(), 2);
    answer = true;
    d->AddLocalApp();
    EXPECT_EQ(apps->GetItemCount(), 3);
    // The section holds two keys, the one without a plus included, so the new entry gets number 3
    // and the first one is left as it was.
    EXPECT_EQ(d->Mode()->extra[L"Local App"].count(L"3+/usr/bin/a"), 1u) << "count 2, plus one";
    // Removing a local row erases its entry and selects the follower.
    apps->SetItemState(1, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    apps->SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    d->RemoveApp();
    EXPECT_EQ(d->Mode()->extra[L"Local App"].count(L"1+/usr/bin/a"), 0u);
    // The rows are numbered again from 1 after the removal, and the row that moved up is selected.
    EXPECT_EQ(apps->GetItemText(0, 0), L"1");
    EXPECT_EQ(apps->GetNextItem(-1, ui::LVNI_SELECTED), 0);
}

TEST(ResourceChooser, TheCurrentWallIsNeverOfferedAndAlwaysFirst)
{
    uitest::App();
    auto a = TestWall(L"RT_WALL.a", L"A", 1, 1), b = TestWall(L"RT_WALL.b", L"B", 1, 1),
         c = TestWall(L"RT_WALL.c", L"c", 1, 1);
    // The id RT_WALL.x is not among the walls offered. Its name "C" matches the wall named "c",
    // and that match is what ticks the row.
    ResourceVector output{TestWall(L"RT_WALL.x", L"C", 1, 1)}; // preselected by name, any case
    // The current wall is passed twice, as the current one and among those offered, to show that
    // it is filtered out of the tree.
    CDlgAddWall d(RT_WALL, output, a, {a, b, c}, nullptr);
    QTreeWidgetItem *root = d.Tree()->topLevelItem(0);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->childCount(), 2) << "the current wall is not in the tree";
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("B"));
    EXPECT_EQ(root->child(1)->checkState(0), Qt::Checked);
    d.SetTicked(L"B", true);
    d.OnOK();
    ASSERT_EQ(output.size(), 3u);
    EXPECT_EQ(output[0], a) << "the current wall first";
    EXPECT_EQ(output[1], b);
    // The output holds the offered record for "c", not the one passed in at first, so the
    // preselected list is rebuilt and not added to.
    EXPECT_EQ(output[2], c);
}

TEST_F(ModeEditor, AWallRightNamingAWallTwiceOffersItOnce)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(TestWall(L"RT_WALL.v", L"V", 1, 1));
    }
    {
        std::lock_guard<std::mutex> userLock(users->lock);
        auto u = User(L"RT_USER.op", L"op", 0);
        // With this option set, the operator's walls come from his wall right and not from the
        // whole store.
        u->walloption = 1;
        users->records.push_back(u);
    }
    auto right = std::make_shared<WALL_RIGHT>();
    right->type = RT_WALL;
    // Two equal areas on one wall. A right lists areas, so a wall may come up several times, while
    // the chooser needs it once.
    right->areas = {WALL_AREA{L"RT_WALL.v", 0, 0, 0, 0}, WALL_AREA{L"RT_WALL.v", 0, 0, 0, 0}};
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->rights[{L"RT_USER.op", RT_WALL}] = right;
    }
    LoginAs(L"RT_USER.op");
    const ResourceVector offered = OfferedWalls();
    // The fixture's own wall is not offered either, because the right does not name it.
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered.front()->oid, L"RT_WALL.v");
}

// The operator's rights the master could not read (his wall right, or his
// right on a signal) are no "no right": the editor says why with the read's
// status, once (its units and signals stay empty, none of the mode's
// windows his on a guess); once they read, nothing is said.
struct UnreadRightCase {
    // The name becomes the test's suffix. The two options choose which right is looked up, and key
    // with fallback give the message expected when that lookup fails.
    const char *name;
    int walloption, signaloption;
    const wchar_t *key, *fallback;
};

// Takes the store set-up and Open() from the editor's fixture and adds the table row as a
// parameter.
class UnreadRight : public ModeEditor, public ::testing::WithParamInterface<UnreadRightCase> {};

TEST_P(UnreadRight, RightsTheMasterCouldNotReadAreSaidWithTheReadsStatus)
{
    const UnreadRightCase c = GetParam();
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    auto *signalTable = new store_double::TableAgent(RT_SIGNAL); // owned by the store once registered
    signalTable->records.push_back(std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.s", RT_SIGNAL, L"S", 0u));
    RegisterLocalResourceAgent(signalTable);
    {
        std::lock_guard<std::mutex> userLock(users->lock);
        // The fixture's users are removed, so the operator is the only record a login can find.
        users->records.clear();
        auto u = User(L"RT_USER.op", L"user", 0); // the login's name
        u->walloption = c.walloption;
        u->signaloption = c.signaloption;
        users->records.push_back(u);
    }
    auto right = std::make_shared<WALL_RIGHT>();
    right->type = RT_WALL;
    right->areas = {WALL_AREA{L"RT_WALL.w", 0, 0, 0, 0}};
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->rights[{L"RT_USER.op", RT_WALL}] = right;
    }
    LoginAs(L"RT_USER.op");
    // The failing status comes first. The second round deletes nothing in between and expects no
    // message, so a failed read must not be kept as an answer.
    for (const std::uint64_t status : {failed, std::uint64_t{0}}) {
        SCOPED_TRACE(status);
        // Both agents fail alike, but the right whose option is 1 is the only one looked up, so
        // one message is expected and not two.
        for (store_double::TableAgent *agent : {walls, signalTable}) {
            std::lock_guard<std::mutex> g(agent->lock);
            agent->rightStatus = status;
        }
        messages.clear();
        auto d = Open(kEditorModify, L"RT_MODE.S");
        // Handles what the editor may have queued while it opened, before the messages are
        // counted.
        QCoreApplication::processEvents();
        if (status != 0)
            EXPECT_EQ(messages, std::vector<std::wstring>{ReadFailureText(Text(c.key, c.fallback), failed)});
        else
            EXPECT_TRUE(messages.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadRight,
    ::testing::Values(UnreadRightCase{"wall_right", 1, 0, L"IDS_STR_UNREAD_WALLRIGHT",
                                      L"Your rights on the wall could not be read from the master: %s"},
                      UnreadRightCase{"signal_rights", 0, 1, L"IDS_STR_UNREAD_SIGNALRIGHT",
                                      L"Your rights on the signals could not be read from the master: %s"}),
    [](const auto &info) { return std::string(info.param.name); });

// The mode's main wall is not the operator's to drop here, while other walls come and go with the
// choice. Three choices are played: one wall swapped, its tab opened, and the main wall left out.
TEST_F(ModeEditor, ChoosingWallsKeepsTheMainWallAndDropsTheWallsTakenOut)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(TestWall(L"RT_WALL.v", L"V", 1, 1));
        walls->records.push_back(TestWall(L"RT_WALL.u", L"U", 1, 1));
        auto m = std::static_pointer_cast<MODE_RESOURCE>(modes->records.front());
        // The second wall of the mode, without windows, so the editor opens with two tabs.
        m->slaveModes.push_back({{}, L"RT_WALL.v"});
    }
    auto d = Open(kEditorModify, L"RT_MODE.S");
    ASSERT_EQ(d->Tabs()->count(), 2);
    int asked = 0;
    d->chooseResources = [&](QWidget *, int type, ResourceVector &output, std::shared_ptr<TVK_RESOURCE> current,
                             ResourceVector) {
        ++asked;
        EXPECT_EQ(type, RT_WALL);
        EXPECT_EQ(current->oid, L"RT_WALL.w");
        EXPECT_EQ(output.size(), 2u) << "the tabs' walls preselected";
        // The list handed in holds both walls of the tabs. The answer replaces it: the current one
        // stays, V is missing and U is new.
        output = {current, TestWall(L"RT_WALL.u", L"U", 1, 1)}; // V taken out, U added
        return true;
    };
    d->ChooseWalls();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(d->Tabs()->count(), 2);
    EXPECT_EQ(d->Tabs()->tabText(0), QStringLiteral("Wall"));
    EXPECT_EQ(d->Tabs()->tabText(1), QStringLiteral("U"));
    EXPECT_EQ(d->Mode()->wallid, L"RT_WALL.w");
    // Removing the tab must also remove V's entry in the mode, or its windows would be saved for a
    // wall the user took out.
    EXPECT_TRUE(std::none_of(d->Mode()->slaveModes.begin(), d->Mode()->slaveModes.end(),
                             [](const SLAVE_MODE &s) { return s.wallid == L"RT_WALL.v"; }));
    // A tab of a wall new to the mode adds its slave entry.
    d->Tabs()->setCurrentIndex(1);
    ASSERT_TRUE(SpinUntil([&] { return !d->Busy(); }));
    // The entry for U is looked for after its tab was opened, since that is the step which adds
    // it.
    EXPECT_TRUE(std::any_of(d->Mode()->slaveModes.begin(), d->Mode()->slaveModes.end(),
                            [](const SLAVE_MODE &s) { return s.wallid == L"RT_WALL.u"; }));
    EXPECT_EQ(d->CurrentWallId(), L"RT_WALL.u");
    // A choice without the main wall keeps it as the first tab.
    d->chooseResources = [&](QWidget *, int, ResourceVector &output, std::shared_ptr<TVK_RESOURCE>, ResourceVector) {
        // The answer leaves out the main wall. The editor puts it back in front, so the mode keeps
        // its own wall and the tab order stays W, U.
        output = {TestWall(L"RT_WALL.u", L"U", 1, 1)};
        return true;
    };
    d->ChooseWalls();
    ASSERT_TRUE(SpinUntil([&] { return !d->Busy(); }));
    ASSERT_EQ(d->Tabs()->count(), 2);
    EXPECT_EQ(d->Tabs()->tabText(0), QStringLiteral("Wall"));
    EXPECT_EQ(d->Tabs()->tabText(1), QStringLiteral("U"));
    EXPECT_EQ(d->Mode()->wallid, L"RT_WALL.w");
}

// Walls the master could not list are no empty choice: the chooser is not
// offered (a choice among none would take the mode's other walls and their
// window sets away), and the editor says why.
TEST_F(ModeEditor, WallsTheMasterCouldNotListAreSaidAndNotChosenAmong)
{
    auto d = Open(kEditorModify, L"RT_MODE.S");
    const int tabs = d->Tabs()->count();
    int asked = 0;
    d->chooseResources = [&](QWidget *, int, ResourceVector &, std::shared_ptr<TVK_RESOURCE>, ResourceVector) {
        // Returning true means the choice was confirmed. If the chooser were offered by mistake,
        // the count and the tabs would both show it.
        ++asked;
        return true;
    };
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        std::lock_guard<std::mutex> g(walls->lock);
        // The failure is set after the editor has opened, so the opening succeeds and the reading
        // for the chooser alone goes wrong.
        walls->typeAnswer = failed;
    }
    messages.clear();
    d->ChooseWalls();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(d->Tabs()->count(), tabs);
    EXPECT_EQ(messages, std::vector<std::wstring>{ReadFailureText(
                            Text(L"IDS_STR_UNREAD_WALL", L"The walls could not be read from the master: %s"), failed)});
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->typeAnswer = 0;
    }
    // The same call succeeds once the list reads again, without opening the editor anew.
    d->ChooseWalls();
    EXPECT_EQ(asked, 1) << "read, the chooser is offered";
}

// An operator of some walls whose wall right the master could not read:
// the walls' chooser is not offered as a choice among none, and the area
// dialog draws no area on a guess of his cells; each says why with the
// read's status; once the right reads, the same action goes through.
TEST_F(ModeEditor, AWallRightTheMasterCouldNotReadIsSaidWhereTheOperatorActs)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(TestWall(L"RT_WALL.v", L"V", 1, 2));
    }
    {
        std::lock_guard<std::mutex> userLock(users->lock);
        auto u = User(L"RT_USER.op", L"user", 0); // the login's name
        // The operator works by his wall right, so a failed read of it matters. The administrator
        // of the other tests would not show this.
        u->walloption = 1;
        users->records.push_back(u);
    }
    auto right = std::make_shared<WALL_RIGHT>();
    right->type = RT_WALL;
    // The first area spans columns 0 to 1 of V, both its units, and the second the first unit of
    // the fixture's wall.
    right->areas = {WALL_AREA{L"RT_WALL.v", 0, 0, 1, 0}, WALL_AREA{L"RT_WALL.w", 0, 0, 0, 0}};
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->rights[{L"RT_USER.op", RT_WALL}] = right;
    }
    LoginAs(L"RT_USER.op");
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    const std::wstring said = ReadFailureText(
        Text(L"IDS_STR_UNREAD_WALLRIGHT", L"Your rights on the wall could not be read from the master: %s"), failed);
    // One way to act on the right, given as a function, so that both ways run through the same
    // failing and succeeding rounds.
    struct Road {
        const char *name;
        // Acts once; true when the action went through.
        std::function<bool(std::vector<std::wstring> &shown)> act;
    };
    const Road roads[] = {
        {"choose_walls",
         [&](std::vector<std::wstring> &shown) {
             auto d = Open(kEditorModify, L"RT_MODE.S");
             bool asked = false;
             d->chooseResources = [&](QWidget *, int, ResourceVector &, std::shared_ptr<TVK_RESOURCE>,
                                      ResourceVector offered) {
                 // Counts as asked only with walls on offer. Returning false cancels the choice,
                 // so the mode is not changed between rounds.
                 asked = !offered.empty();
                 return false;
             };
             QCoreApplication::processEvents(); // what the editor said as it opened
             messages.clear();
             d->ChooseWalls();
             shown = messages;
             return asked;
         }},
        {"draw_area",
         [&](std::vector<std::wstring> &shown) {
             std::list<MODE_CLEAR_AREA> areas;
             CDlgWallZone d(TestWall(L"RT_WALL.v", L"V", 1, 2), areas, nullptr);
             d.showMessage = [&](const std::wstring &t) { shown.push_back(t); };
             d.show();
             EXPECT_TRUE(SpinUntil([&] { return !d.Busy(); }));
             const QRect grid = d.GridRect();
             // Two points inside the first cell, as a user would drag. The result must agree with
             // the list of areas, so a refusal that still added one would be noticed.
             const bool drawn = d.DrawArea(grid.topLeft() + QPoint(2, 2), grid.topLeft() + QPoint(4, 4), true);
             EXPECT_EQ(drawn, !d.DrawnAreas().empty());
             d.reject();
             return drawn;
         }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        for (const std::uint64_t status : {failed, std::uint64_t{0}}) {
            SCOPED_TRACE(status);
            DeleteLocalUserRightByID(L"RT_USER.op", RT_WALL, L""); // asked afresh
            {
                std::lock_guard<std::mutex> g(walls->lock);
                walls->rightStatus = status;
            }
            std::vector<std::wstring> shown;
            const bool went = road.act(shown);
            // Acting and status must match exactly: nothing goes through on a failed read, and
            // nothing is held back on a good one.
            EXPECT_EQ(went, status == 0) << "nothing done on a guess";
            if (status != 0)
                EXPECT_EQ(shown, std::vector<std::wstring>{said});
            else
                EXPECT_TRUE(shown.empty());
        }
    }
}

TEST_F(ModeEditor, AReplaceModeChoiceCancelledClearsTheBox)
{
    auto d = Open(kEditorModify, L"RT_MODE.S");
    QCheckBox *box = d->Check(CDlgModeProperty::kReplaceMode);
    bool answer = false;
    // Confirms or cancels by the variable. When confirming it takes the first mode offered, so the
    // count checked at the end is one.
    d->chooseResources = [&](QWidget *, int type, ResourceVector &output, std::shared_ptr<TVK_RESOURCE>,
                             ResourceVector offered) {
        EXPECT_EQ(type, RT_MODE);
        if (answer && !offered.empty())
            output = {offered.front()};
        return answer;
    };
    box->click();
    EXPECT_FALSE(box->isChecked()) << "cancelled";
    // After a cancel the close boxes can be used again, just as if the box had not been clicked.
    EXPECT_TRUE(d->Check(CDlgModeProperty::kCloseProSignal)->isEnabled());
    answer = true;
    box->click();
    EXPECT_TRUE(box->isChecked());
    // With a mode chosen, the box stays ticked and locks the close boxes, whose rules would not be
    // saved.
    EXPECT_FALSE(d->Check(CDlgModeProperty::kCloseProSignal)->isEnabled());
    EXPECT_EQ(d->Mode()->ReplaceModeId.size(), 1u);
}

TEST_F(ModeEditor, TwoTabsHideRefreshAllAndThreeShowIt)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(TestWall(L"RT_WALL.v", L"V", 1, 1));
        walls->records.push_back(TestWall(L"RT_WALL.u", L"U", 1, 1));
        auto m = std::static_pointer_cast<MODE_RESOURCE>(modes->records.front());
        // The second wall makes two tabs; the third is added further down, between the two
        // editors.
        m->slaveModes.push_back({{}, L"RT_WALL.v"});
    }
    {
        // The scope ends the first editor before the stored mode changes under it.
        auto two = Open(kEditorModify, L"RT_MODE.S");
        ASSERT_EQ(two->Tabs()->count(), 2);
        EXPECT_TRUE(two->Button(CDlgModeProperty::kRefreshAll)->isHidden());
    }
    {
        std::lock_guard<std::mutex> g(walls->lock);
        auto m = std::static_pointer_cast<MODE_RESOURCE>(modes->records.front());
        m->slaveModes.push_back({{}, L"RT_WALL.u"});
    }
    auto three = Open(kEditorModify, L"RT_MODE.S");
    ASSERT_EQ(three->Tabs()->count(), 3);
    EXPECT_FALSE(three->Button(CDlgModeProperty::kRefreshAll)->isHidden());
    // A failed or empty answer leaves the walls as they were.
    three->RefreshAll();
    ASSERT_TRUE(SpinUntil([&] { return !three->Busy(); }));
    // The fixture's three windows are still listed, so a refresh without windows in its answer did
    // not empty the rows.
    EXPECT_EQ(three->WindowList()->GetItemCount(), 3);
}


TEST_F(ModeEditor, TheTypeTextsOfTheWindowList)
{
    {
        auto m = ModeOnWall(L"RT_MODE.T", 0);
        // Seven windows, one for each type to be named. Types 8 and 7 are given as numbers; 8 has
        // a text of its own and 7 is read as unknown.
        for (int type : {int(WT_LSP), int(WT_DSP), int(WT_DNP), int(WT_DVP), int(WT_DAP), 8, 7}) {
            MODE_WINDOW w;
            w.type = type;
            w.rect = {0, 0, 100, 100};
            w.zOrder = static_cast<std::uint32_t>(m->windows.window.size() + 1);
            m->windows.window.push_back(w);
        }
        std::lock_guard<std::mutex> g(modes->lock);
        modes->records.push_back(m);
    }
    auto d = Open(kEditorModify, L"RT_MODE.T");
    CSUIListCtrl *list = d->WindowList();
    ASSERT_EQ(list->GetItemCount(), 7);
    const struct {
        int row;
        const wchar_t *key, *fallback;
    } cases[] = {{0, L"IDS_WT_WALL", L"Display unit"},
                 {1, L"IDS_PRO_WIN_TYPE", L"Processor signal"},
                 {2, L"IDS_NET_WIN_TYPE", L"Network signal"},
                 {3, L"IDS_NET_WIN_TYPE", L"Network signal"},
                 {4, L"IDS_APP_WIN_TYPE", L"Application"},
                 {5, L"IDS_CUB_NET_WIN_TYPE", L"Unit network signal"},
                 {6, L"IDS_INVLAID_WIN_TYPE", L"Unknown"}};
    // Row n holds the n-th type of the list above, because the layers are given in that order.
    for (const auto &c : cases)
        EXPECT_EQ(list->GetItemText(c.row, 2), Text(c.key, c.fallback)) << c.row;
    EXPECT_EQ(list->GetItemText(3, 2), list->GetItemText(2, 2)) << "type 6 reads as type 3";
    // Guards the comparison above, which would also pass if both texts were empty.
    EXPECT_FALSE(list->GetItemText(2, 2).empty());
}

TEST_F(ModeEditor, AnLedWallBoundsCapturedWindowsByItsOwnSize)
{
    auto led = TestWall(L"RT_WALL.led", L"LED wall", 1, 2);
    led->wallwidth = 1000;
    led->wallheight = 500;
    led->lsp = {{L"LED.1", {0, 0}}};
    // Alike to the first wall in units and in its own size of 1000 by 500. Besides id and name,
    // the id of its one cube is the difference, and that decides which size is used.
    auto plain = TestWall(L"RT_WALL.plain", L"Plain wall", 1, 2);
    plain->wallwidth = 1000;
    plain->wallheight = 500;
    plain->lsp = {{L"cube.1", {0, 0}}};
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(led);
        walls->records.push_back(plain);
    }
    auto *cubes = new store_double::TableAgent(RT_CUBE);
    for (const wchar_t *id : {L"LED.1", L"cube.1"}) {
        auto cube = std::make_shared<BASE_CUBE_RESOURCE>();
        cube->oid = id;
        cube->type = RT_CUBE;
        cubes->records.push_back(cube);
    }
    RegisterLocalResourceAgent(cubes);
    using Bounds = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(CaptureBounds(L"RT_WALL.led", 2, 1, 1920, 1080), Bounds(1000, 500)) << "the LED wall's own size";
    // Two columns of 1920 make 3840 and one row makes 1080, and the 1000 by 500 in the record is
    // ignored. A wall that the store does not know falls back to the same product.
    EXPECT_EQ(CaptureBounds(L"RT_WALL.plain", 2, 1, 1920, 1080), Bounds(3840, 1080)) << "columns and rows of units";
    EXPECT_EQ(CaptureBounds(L"RT_WALL.none", 2, 1, 1920, 1080), Bounds(3840, 1080));
    const auto [width, height] = CaptureBounds(L"RT_WALL.led", 2, 1, 1920, 1080);
    // One pixel over either side is enough to refuse the window, so both bounds are inclusive.
    const struct {
        TVK_RECT rect;
        bool taken;
    } cases[] = {{{0, 0, 1000, 500}, true}, {{0, 0, 1001, 500}, false}, {{0, 0, 1000, 501}, false}};
    for (const auto &c : cases) {
        std::list<MODE_WINDOW> out;
        EXPECT_EQ(CaptureWindowIntoMode(Live(WT_DAP, c.rect), width, height, out), c.taken) << c.rect.width;
    }
}

TEST_F(ModeEditor, TheDesktopModeAndTheCategoryOfTheMode)
{
    // A table shared by the whole program; it is emptied again at the end so that later tests do
    // not see these categories.
    g_mapSection[RT_MODE] = {L"Day", L"Night"};
    {
        std::lock_guard<std::mutex> g(modes->lock);
        auto stored = ModeOnWall(L"RT_MODE.C", 1);
        // Three letters in lower case are enough to find "Night": the beginning is compared
        // without regard to case.
        stored->Section = L"nig";
        CUBE_DESKTOP entry;
        // The low part is the mode's number, 2, and the third byte is the mark that a choice was
        // made.
        entry.desktop = 0x00FF0002;
        stored->windows.CubeDesktop = {entry};
        modes->records.push_back(stored);
    }
    // Passed to Open() as preparation, so the answer is in place before the dialog first asks for
    // the desktop modes.
    const auto withModes = [](CDlgModeProperty &d) {
        d.queryDesktopModes = [](const std::wstring &, DESKTOP_MODE_MAP &m, std::wstring &current) {
            m = {{L"1", 1}, {L"2", 2}, {L"", 0xFFFF}};
            current = L"2";
        };
    };
    {
        // A stored entry selects its mode, is kept by a reload and becomes the
        // choice, its third byte marked.
        auto d = Open(kEditorModify, L"RT_MODE.C", withModes);
        EXPECT_TRUE(d->DesktopCombo()->isEnabled());
        EXPECT_TRUE(d->DesktopCombo()->isHidden());
        EXPECT_EQ(d->DesktopCombo()->count(), 3) << "the processor's modes, one of them unnamed";
        EXPECT_EQ(d->DesktopCombo()->currentText(), QStringLiteral("2"));
        EXPECT_EQ(d->SectionCombo()->currentText(), QStringLiteral("Night")) << "the first beginning with the section";
        // Choosing "1" must change the low part alone: 0x00FF0002 becomes 0x00FF0001 and the mark
        // remains.
        d->DesktopCombo()->setCurrentIndex(d->DesktopCombo()->findText(QStringLiteral("1")));
        ASSERT_TRUE(d->CheckMode());
        ASSERT_EQ(d->Mode()->windows.CubeDesktop.size(), 1u);
        EXPECT_EQ(d->Mode()->windows.CubeDesktop.front().desktop, 0x00FF0001);
        EXPECT_EQ(d->Mode()->Section, L"Night");
        // Index 0 is the empty category. It means "no change" when saving and does not clear the
        // stored one.
        d->SectionCombo()->setCurrentIndex(0);
        ASSERT_TRUE(d->CheckMode());
        EXPECT_EQ(d->Mode()->Section, L"Night") << "the empty category leaves the section";
        d->Refresh();
        ASSERT_TRUE(SpinUntil([&] { return !d->Busy(); }));
        ASSERT_EQ(d->Mode()->windows.CubeDesktop.size(), 1u) << "a set with an entry gains none";
        EXPECT_EQ(d->Mode()->windows.CubeDesktop.front().desktop, 0x00FF0001);
        EXPECT_EQ(d->DesktopCombo()->currentText(), QStringLiteral("1"));
    }
    {
        // A reload on a set without an entry adds one zeroed entry, once.
        auto d = Open(kEditorModify, L"RT_MODE.S", withModes);
        EXPECT_TRUE(d->Mode()->windows.CubeDesktop.empty()) << "opening is no reload";
        EXPECT_EQ(d->DesktopCombo()->currentIndex(), -1);
        EXPECT_EQ(d->SectionCombo()->currentIndex(), 0);
        // The second round shows that the entry added by the first is found and no further one is
        // put beside it.
        for (int i = 0; i < 2; ++i) {
            d->Refresh();
            ASSERT_TRUE(SpinUntil([&] { return !d->Busy(); }));
            ASSERT_EQ(d->Mode()->windows.CubeDesktop.size(), 1u) << i;
            const CUBE_DESKTOP &e = d->Mode()->windows.CubeDesktop.front();
            EXPECT_EQ(e.desktop, 0);
            EXPECT_EQ(e.cell.x, 0);
            EXPECT_EQ(e.cell.y, 0);
        }
    }
    {
        // A processor without desktop modes: the combo stays disabled and the
        // stored entries are kept.
        auto d = Open(kEditorModify, L"RT_MODE.C");
        EXPECT_FALSE(d->DesktopCombo()->isEnabled());
        ASSERT_TRUE(d->CheckMode());
        ASSERT_EQ(d->Mode()->windows.CubeDesktop.size(), 1u);
        EXPECT_EQ(d->Mode()->windows.CubeDesktop.front().desktop, 0x00FF0002);
    }
    {
        // The desktop modes are there this time, so the disabled combos come from the view kind
        // and not from a missing list.
        auto d = Open(kEditorView, L"RT_MODE.C", withModes);
        EXPECT_FALSE(d->DesktopCombo()->isEnabled());
        EXPECT_FALSE(d->SectionCombo()->isEnabled());
    }
    g_mapSection.erase(RT_MODE);
}

TEST_F(ModeEditor, ADoubleClickOnTheNameLabelCopiesTheMode)
{
    auto d = Open(kEditorModify, L"RT_MODE.S");
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The left button copies the id alone; the right one copies the id, three tabs and the name.
    // The edit beside the label copies nothing.
    const struct {
        QWidget *target;
        Qt::MouseButton button;
        QString copied;
    } cases[] = {
        {d->NameLabel(), Qt::LeftButton, QStringLiteral("RT_MODE.S")},
        {d->NameLabel(), Qt::RightButton, QStringLiteral("RT_MODE.S\t\t\tStored")},
        {d->NameEdit(), Qt::LeftButton, QStringLiteral("untouched")},
    };
    for (const auto &c : cases) {
        // The clipboard is reset for each row, so a click that copies nothing is told from one
        // that copies the same text again.
        clipboard->setText(QStringLiteral("untouched"));
        QTest::mouseDClick(c.target, c.button, Qt::NoModifier, c.target->rect().center());
        EXPECT_EQ(clipboard->text(), c.copied) << c.button;
    }
}

TEST_F(ModeEditor, APollingListRenamedWhileThePickerIsOpenShowsThirtyCharacters)
{
    auto *pollings = new store_double::TableAgent(RT_SIGNALPOLL);
    auto p = std::make_shared<SIGNALPOLL_RESOURCE>();
    p->oid = L"RT_SIGNALPOLL.r";
    p->type = RT_SIGNALPOLL;
    p->name = L"short";
    pollings->records = {p};
    pollings->byGroup[L"RT_SIGNALPOLL.ROOT.ID"] = pollings->records;
    RegisterLocalResourceAgent(pollings);
    CSignalPollingDlg picker;
    picker.show();
    ASSERT_TRUE(SpinUntil([&] { return picker.List()->GetItemCount() == 1; }));
    EXPECT_EQ(picker.List()->GetItemText(0, 0), L"short");
    // A new record is made rather than p changed in place, because a holder of p would then see
    // the new name without any event.
    auto renamed = std::make_shared<SIGNALPOLL_RESOURCE>(*p);
    renamed->name = std::wstring(31, L'r');
    {
        // The store gets the new record before the event goes out, so that whoever reads it on the
        // event finds the new name.
        std::lock_guard<std::mutex> g(pollings->lock);
        pollings->records = {renamed};
        pollings->byGroup[L"RT_SIGNALPOLL.ROOT.ID"] = pollings->records;
    }
    // As the master pushes it, on a thread of its own.
    auto message = std::make_shared<MSG_RESOURCE>(MESSAGE_MODIFY_RESOURCE);
    message->resource = renamed;
    TVKMSG_LIST messages{message};
    std::thread push([&] { InvokeTVKEvent2(&EVENT_RESOURCE_MODIFIED, &messages, nullptr); });
    // Joining first keeps the message list alive for as long as the other thread uses it. The
    // picker's row may change later, hence the wait below.
    push.join();
    ASSERT_TRUE(SpinUntil([&] { return picker.List()->GetItemText(0, 0) != L"short"; }));
    // Of 31 characters 30 are kept and three dots follow, although the picker showed longer names
    // whole when it was filled.
    EXPECT_EQ(picker.List()->GetItemText(0, 0), std::wstring(30, L'r') + L"...");
}


// ---- Central-control channel functions -------------------------------------------------------------

class ChannelFunctions : public ModeFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModeFixture::SetUp());
        host = std::make_shared<NERK_RESOURCE>();
        host->oid = L"RT_NERK.host";
        host->type = RT_NERK;
        host->name = L"Host A";
        // Number 1 exists among the outputs and among the inputs, with different keys and names. A
        // lookup in the wrong direction would therefore show the wrong name.
        host->output = {Channel(L"1", L"k", L"Out one", {{L"f1", L"Power"}, {L"f2", L"Mute"}}),
                        Channel(L"2", L"k", L"Out two", {{L"f3", L"Volume"}}),
                        Channel(L"3", L"k", L"Out three", {})};
        host->input = {Channel(L"1", L"i", L"In one", {{L"f9", L"Sense"}})};
        nerks = new store_double::TableAgent(RT_NERK);
        nerks->records = {host};
        // The agent holds the same host object as the fixture, so a test that changes the host
        // changes the store's record too.
        RegisterLocalResourceAgent(nerks);
    }
    // A channel as the device reports it, with the names of its functions. Entry() below builds
    // the other side, what a mode stores, with ids alone.
    static NERK_DEVICE_INFO Channel(const std::wstring &number, const std::wstring &key, const std::wstring &name,
                                    const std::vector<std::pair<std::wstring, std::wstring>> &functions)
    {
        NERK_DEVICE_INFO c;
        c.channel = number;
        c.type = key;
        c.name = name;
        for (const auto &[id, fname] : functions) {
            DEVICE_FUNC_INFO f;
            f.funcid = id;
            f.funcname = fname;
            c.func.push_back(f);
        }
        return c;
    }
    // Gives one device with one channel; tests that need more join the channels of several
    // results.
    static NERK_DEVICE_CHANNEL_PARAM Entry(const std::wstring &device, const std::wstring &number,
                                           const std::wstring &key, bool input, std::vector<std::wstring> functions)
    {
        NERK_DEVICE_CHANNEL_PARAM d;
        d.deviceid = device;
        d.type = RT_NERK;
        NERK_CHANNEL_PARAM &c = d.params.emplace_back();
        c.channel = number;
        c.channelType = key;
        c.isInput = input;
        for (const std::wstring &f : functions)
            c.value.emplace_back().oid = f;
        return d;
    }
    // The four columns shown: device, channel number, channel name and function. Comparing whole
    // tables also checks the order and the number of rows.
    static std::vector<std::vector<std::wstring>> Rows(const CModeNERKChannelDlg &d)
    {
        std::vector<std::vector<std::wstring>> out;
        for (int r = 0; r < d.List()->GetItemCount(); ++r)
            out.push_back({d.List()->GetItemText(r, 0), d.List()->GetItemText(r, 1), d.List()->GetItemText(r, 2),
                           d.List()->GetItemText(r, 3)});
        return out;
    }
    std::shared_ptr<NERK_RESOURCE> host;
    store_double::TableAgent *nerks = nullptr;
};

TEST_F(ChannelFunctions, RowsPerDirectionAndDevicesMissingFromTheStore)
{
    std::list<NERK_DEVICE_CHANNEL_PARAM> entries{Entry(L"RT_NERK.host", L"1", L"k", false, {L"f1", L"gone"}),
                                                 Entry(L"RT_NERK.missing", L"1", L"k", false, {L"f1"})};
    // The empty device id does not matter, as just the channel is taken from the result. The host
    // now has an input channel and an output channel 9 that it does not report.
    entries.front().params.push_back(Entry(L"", L"1", L"i", true, {L"f9"}).params.front());
    entries.front().params.push_back(Entry(L"", L"9", L"k", false, {L"f1"}).params.front());
    CModeNERKChannelDlg d(entries, true, nullptr);
    using Table = std::vector<std::vector<std::wstring>>;
    EXPECT_EQ(Rows(d), (Table{{L"Host A", L"1", L"Out one", L"Power"},
                              {L"Host A", L"1", L"Out one", L"gone"},
                              {L"Host A", L"9", L"", L"f1"}}))
        << "output channels; a function or channel the device no longer has shows its id, an empty name";
    EXPECT_EQ(d.List()->GetNextItem(-1, ui::LVNI_SELECTED), 0);
    d.SetDirection(1);
    EXPECT_EQ(Rows(d), (Table{{L"Host A", L"1", L"In one", L"Sense"}})) << "names from the input list";
    // The device missing from the store has no row in either direction, but its entry must survive
    // OK, or opening and closing the dialog would lose it.
    EXPECT_EQ(d.Entries().size(), 2u) << "the missing device keeps its entries";
    d.OnOK();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Entries().size(), 2u);
}

TEST_F(ChannelFunctions, ReadOnlyHidesOkAndChangesNothing)
{
    std::list<NERK_DEVICE_CHANNEL_PARAM> entries{Entry(L"RT_NERK.host", L"1", L"k", false, {L"f1"})};
    CModeNERKChannelDlg d(entries, false, nullptr);
    d.show();
    EXPECT_FALSE(d.Button(CModeNERKChannelDlg::kOk)->isVisible());
    EXPECT_FALSE(d.Button(CModeNERKChannelDlg::kAdd)->isEnabled());
    EXPECT_FALSE(d.Button(CModeNERKChannelDlg::kDelete)->isEnabled());
    int asked = 0;
    // Would add a second channel if it were called. With the count at 0, it is shown that a
    // read-only dialog stops before asking.
    d.askChannel = [&](QWidget *, int, int, std::shared_ptr<TVK_RESOURCE> &device, NERK_DEVICE_CHANNEL_PARAM &entry) {
        ++asked;
        device = host;
        entry = Entry(L"RT_NERK.host", L"2", L"k", false, {L"f3"});
        return true;
    };
    d.OnAdd();
    // The first row is there to be deleted, so the unchanged entry comes from the read-only state.
    d.OnDelete();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(d.Entries().size(), 1u);
    EXPECT_EQ(d.Entries().front().params.front().value.size(), 1u);
    EXPECT_EQ(d.List()->GetItemCount(), 1);
}

TEST_F(ChannelFunctions, AddJoinsOrScrollsAndDeleteRemovesEmptiedEntries)
{
    std::list<NERK_DEVICE_CHANNEL_PARAM> entries{Entry(L"RT_NERK.host", L"1", L"k", false, {L"f1"})};
    CModeNERKChannelDlg d(entries, true, nullptr);
    // What the replaced chooser returns next; the loop below sets it for each row of the table.
    NERK_DEVICE_CHANNEL_PARAM next;
    bool cancel = false;
    d.askChannel = [&](QWidget *, int direction, int type, std::shared_ptr<TVK_RESOURCE> &device,
                       NERK_DEVICE_CHANNEL_PARAM &entry) {
        EXPECT_EQ(direction, d.Direction());
        EXPECT_EQ(type, RT_NERK);
        device = host;
        entry = next;
        return !cancel;
    };
    // Refers into the dialog's own list, so it follows each change. It must not be used once the
    // device's entry has been deleted.
    const auto &host0 = d.Entries().front();
    // The rows build on one another: the list grows from 1 to 2, 3 and 4 rows. A repeated function
    // and a cancelled one leave it at 1.
    const struct {
        const char *what;
        NERK_DEVICE_CHANNEL_PARAM added;
        bool cancelled;
        int rows;
        std::size_t devices, channels, functionsOfFirst;
    } cases[] = {
        {"the same device, channel and function", Entry(L"RT_NERK.host", L"1", L"k", false, {L"f1"}), false, 1, 1, 1, 1},
        {"cancelled", Entry(L"RT_NERK.host", L"1", L"k", false, {L"f2"}), true, 1, 1, 1, 1},
        {"a second function joins its channel", Entry(L"RT_NERK.host", L"1", L"k", false, {L"f2"}), false, 2, 1, 1, 2},
        {"a second channel joins its device", Entry(L"RT_NERK.host", L"2", L"k", false, {L"f3"}), false, 3, 1, 2, 2},
        {"a channel of another key is another channel", Entry(L"RT_NERK.host", L"2", L"x", false, {L"f3"}), false, 4, 1, 3,
         2},
    };
    for (const auto &c : cases) {
        next = c.added;
        cancel = c.cancelled;
        d.OnAdd();
        EXPECT_EQ(d.List()->GetItemCount(), c.rows) << c.what;
        EXPECT_EQ(d.Entries().size(), c.devices) << c.what;
        EXPECT_EQ(host0.params.size(), c.channels) << c.what;
        EXPECT_EQ(host0.params.front().value.size(), c.functionsOfFirst) << c.what;
    }
    EXPECT_EQ(d.List()->GetItemText(1, 3), L"Mute");
    EXPECT_EQ(d.List()->GetItemText(2, 2), L"Out two");
    const auto select = [&](int row) {
        for (int i = 0; i < d.List()->GetItemCount(); ++i)
            d.List()->SetItemState(i, i == row ? ui::LVIS_SELECTED | ui::LVIS_FOCUSED : 0,
                                   ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    };
    // Deleting the second function keeps the first and its channel.
    select(1);
    d.OnDelete();
    ASSERT_EQ(host0.params.size(), 3u);
    ASSERT_EQ(host0.params.front().value.size(), 1u);
    EXPECT_EQ(host0.params.front().value.front().oid, L"f1");
    // Deleting every remaining row empties channels, then the device entry.
    while (d.List()->GetItemCount() > 0) {
        select(0);
        d.OnDelete();
    }
    EXPECT_TRUE(d.Entries().empty());
    d.OnDelete(); // no row: nothing happens
    // A device new to the list adds its whole entry.
    next = Entry(L"RT_NERK.host", L"1", L"i", true, {L"f9"});
    // Input channels are listed under direction 1, so the direction is changed before adding;
    // otherwise the new row would not be shown.
    d.SetDirection(1);
    d.OnAdd();
    ASSERT_EQ(d.Entries().size(), 1u);
    EXPECT_EQ(d.List()->GetItemText(0, 2), L"In one");
}

// Hosts the master could not list are said where they would be listed,
// with the reason; nothing can be chosen and OK closes as cancelled.
TEST_F(ChannelFunctions, HostsTheMasterCouldNotListAreSaidInTheDeviceList)
{
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        // Set before the dialog is made, because its constructor already fills the device list.
        std::lock_guard<std::mutex> g(nerks->lock);
        nerks->typeAnswer = failed;
    }
    CAddChannelFuncDlg d(0, RT_NERK, nullptr);
    EXPECT_EQ(d.Devices()->count(), 0);
    EXPECT_EQ(d.Devices()->placeholderText().toStdWString(),
              ReadFailureText(Text(L"IDS_STR_UNREAD_NERK", L"The central control hosts could not be read from the "
                                                           L"master: %s"),
                              failed));
    EXPECT_TRUE(d.Devices()->placeholderText().startsWith(
        QStringLiteral("The central control hosts could not be read from the master: ")));
    // With no device there is nothing to return, so OK must not look like a choice to the caller.
    d.OnOK();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    std::lock_guard<std::mutex> g(nerks->lock);
    nerks->typeAnswer = 0;
}

TEST_F(ChannelFunctions, TheAddDialogChoosesADeviceChannelAndFunction)
{
    {
        // Direction 0 lists the outputs. The first device and channel are chosen from the start,
        // which is why two functions are there already.
        CAddChannelFuncDlg d(0, RT_NERK, nullptr);
        ASSERT_EQ(d.Devices()->count(), 1);
        EXPECT_EQ(d.Devices()->itemText(0), QStringLiteral("Host A"));
        ASSERT_EQ(d.Channels()->count(), 3) << "the output channels";
        EXPECT_EQ(d.Functions()->count(), 2);
        // Changing the channel fills the function list again: the second output has the single
        // function "Volume".
        d.Channels()->setCurrentIndex(1);
        ASSERT_EQ(d.Functions()->count(), 1);
        EXPECT_EQ(d.Functions()->itemText(0), QStringLiteral("Volume"));
        d.OnOK();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        ASSERT_TRUE(d.Device());
        EXPECT_EQ(d.Entry().deviceid, L"RT_NERK.host");
        EXPECT_EQ(d.Entry().type, RT_NERK);
        // One device, one channel, one function: the form in which the function list joins a
        // choice to its entries.
        ASSERT_EQ(d.Entry().params.size(), 1u);
        const NERK_CHANNEL_PARAM &c = d.Entry().params.front();
        EXPECT_EQ(c.channel, L"2");
        EXPECT_EQ(c.channelType, L"k");
        EXPECT_FALSE(c.isInput);
        ASSERT_EQ(c.value.size(), 1u);
        EXPECT_EQ(c.value.front().oid, L"f3");
    }
    {
        // Direction 1 lists the inputs, and the entry made from it is marked as input.
        CAddChannelFuncDlg d(1, RT_NERK, nullptr);
        ASSERT_EQ(d.Channels()->count(), 1);
        EXPECT_EQ(d.Channels()->itemText(0), QStringLiteral("In one"));
        d.OnOK();
        EXPECT_TRUE(d.Entry().params.front().isInput);
    }
    {
        // A channel without functions: OK closes as cancelled.
        CAddChannelFuncDlg d(0, RT_NERK, nullptr);
        // The third output was set up without functions for this case.
        d.Channels()->setCurrentIndex(2);
        EXPECT_EQ(d.Functions()->count(), 0);
        d.OnOK();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_FALSE(d.Device());
    }
    {
        // A device without channels of the direction: OK closes as cancelled.
        {
            std::lock_guard<std::mutex> g(nerks->lock);
            // The host is the object in the store, so clearing its inputs here is enough for the
            // next dialog to find none.
            host->input.clear();
        }
        CAddChannelFuncDlg d(1, RT_NERK, nullptr);
        ASSERT_EQ(d.Devices()->count(), 1);
        EXPECT_EQ(d.Channels()->count(), 0);
        d.OnOK();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_FALSE(d.Device());
    }
    {
        // No device in the store.
        std::lock_guard<std::mutex> g(nerks->lock);
        nerks->records.clear();
    }
    // A device type of which the store holds nothing. The list stays empty, and OK again closes as
    // cancelled.
    CAddChannelFuncDlg none(0, RT_NERK + 1, nullptr);
    EXPECT_EQ(none.Devices()->count(), 0);
    none.OnOK();
    EXPECT_EQ(none.result(), QDialog::Rejected);
}

TEST_F(ModeEditor, TheChannelFunctionsReplaceTheModesListOnOkOnly)
{
    auto d = Open(kEditorModify, L"RT_MODE.S");
    EXPECT_TRUE(d->Button(CDlgModeProperty::kChannelFunctions)->isHidden())
        << "no central-control plug-in listed beside the program";
    NERK_DEVICE_CHANNEL_PARAM entry;
    entry.deviceid = L"RT_NERK.host";
    bool ok = true, editable = false;
    // Adds an entry to the list it is given whatever it returns. A cancelled round that leaves the
    // mode alone thus proves that the addition is not taken over.
    d->openChannelFunctions = [&](QWidget *, std::list<NERK_DEVICE_CHANNEL_PARAM> &list, bool canEdit) {
        editable = canEdit;
        list.push_back(entry);
        return ok;
    };
    d->EditChannelFunctions();
    EXPECT_TRUE(editable);
    ASSERT_EQ(d->Mode()->DevParam.size(), 1u);
    ok = false;
    d->EditChannelFunctions();
    EXPECT_EQ(d->Mode()->DevParam.size(), 1u) << "cancelled: unchanged";
    auto view = Open(kEditorView, L"RT_MODE.S");
    ok = true;
    // The same callback would add an entry here too and confirms it, so the empty list comes from
    // the view kind.
    view->openChannelFunctions = d->openChannelFunctions;
    view->EditChannelFunctions();
    EXPECT_FALSE(editable);
    EXPECT_TRUE(view->Mode()->DevParam.empty()) << "view only changes nothing";
}


TEST_F(ModeEditor, TheResizeLayoutStretchesTheListsAndKeepsTheButtonsInTheCorner)
{
    auto d = Open(kEditorModify, L"RT_MODE.S");
    // Positions are read by control id within the client area, so the table below can speak of ids
    // alone.
    const auto at = [&](unsigned id) { return ui::GetDlgItem(d->Client(), static_cast<int>(id))->geometry(); };
    const unsigned ids[] = {CDlgModeProperty::kWindowList, CDlgModeProperty::kDrawing, CDlgModeProperty::kSwitchList,
                            CDlgModeProperty::kOk,         CDlgModeProperty::kAppList, CDlgModeProperty::kWinUp,
                            CDlgModeProperty::kName,       6178,                       CDlgModeProperty::kCloseMDeviceVideo};
    std::map<unsigned, QRect> before;
    for (unsigned id : ids)
        before[id] = at(id);
    EXPECT_EQ(before[CDlgModeProperty::kWindowList], QRect(12, 134, 560, 200)) << "as built at the built size";
    EXPECT_EQ(d->Client()->size(), QSize(960, 640));
    d->resize(d->width() + 200, d->height() + 100);
    QCoreApplication::processEvents();
    // The dialog grows by 200 and 100. The window list and the drawing below it share the added
    // height: the list grows by 50, the drawing moves down by 50 and grows by 50.
    const struct {
        unsigned id;
        int dx, dy, dw, dh;
    } cases[] = {
        {CDlgModeProperty::kWindowList, 0, 0, 200, 50},  {CDlgModeProperty::kDrawing, 0, 50, 200, 50},
        {CDlgModeProperty::kSwitchList, 200, 50, 0, 50}, {CDlgModeProperty::kOk, 200, 100, 0, 0},
        {CDlgModeProperty::kAppList, 200, 0, 0, 50},     {CDlgModeProperty::kWinUp, 200, 0, 0, 0},
        {CDlgModeProperty::kName, 0, 0, 0, 0},           {6178, 0, 0, 200, 0},
        {CDlgModeProperty::kCloseMDeviceVideo, 0, 100, 0, 0},
    };
    for (const auto &c : cases) {
        // Position and size are compared apart, so a control that moves when it should stretch is
        // told from one that does neither.
        const QRect was = before[c.id], now = at(c.id);
        EXPECT_EQ(now.topLeft() - was.topLeft(), QPoint(c.dx, c.dy)) << c.id;
        EXPECT_EQ(now.size() - was.size(), QSize(c.dw, c.dh)) << c.id;
    }
    EXPECT_GE(at(CDlgModeProperty::kAppList).left(), d->Client()->width()) << "the application group stays outside";
    d->resize(d->width() - 200, d->height() - 100);
    QCoreApplication::processEvents();
    // Shrinking by the same amount must give the exact rectangles back, so no rounding may build
    // up from one resize to the next.
    for (unsigned id : ids)
        EXPECT_EQ(at(id), before[id]) << "back to the built size: " << id;
}

TEST_F(ModeEditor, TheSignalOptionOfTheAdministratorAndOfUsers)
{
    {
        std::lock_guard<std::mutex> g(users->lock);
        // The administrator's record says 1: it is not looked at.
        std::static_pointer_cast<USER_RESOURCE>(users->records.front())->signaloption = 1;
        auto op = User(L"RT_USER.op", L"op", 0);
        op->signaloption = 1;
        users->records.push_back(op);
    }
    // The administrator gets 0 whatever his record says, an ordinary user gets his record's
    // option, and a login without a record gets 2.
    const struct {
        const wchar_t *login;
        std::int32_t option;
    } cases[] = {{L"RT_USER.admin", 0}, {L"RT_USER.op", 1}, {L"RT_USER.gone", 2}};
    for (const auto &c : cases) {
        LoginAs(c.login);
        auto d = Open(kEditorModify, L"RT_MODE.S");
        EXPECT_EQ(d->SignalOption(), c.option) << QString::fromWCharArray(c.login).toStdString();
    }
}

std::string PrintRecord(const TVK_RESOURCE &r)
{
    // Writes the record as XML in one raw line, so two records can be compared as text in all that
    // the writer puts out.
    pugi::xml_document doc;
    xml_write_resource_record(doc.append_child("item"), true, r.type, r);
    std::ostringstream out;
    doc.first_child().print(out, "", pugi::format_raw);
    return out.str();
}

// A slave entry of the wall with one window over its first unit, whose
// parameter file names the wall.
void AddSlaveWithWindow(MODE_RESOURCE &mode, const std::wstring &wallId)
{
    MODE_WINDOW w;
    w.type = WT_DSP;
    w.rect = {0, 0, 1920, 1080};
    w.zOrder = 1;
    w.paramfile = wallId;
    // The entry starts with no windows; the one built above is added to it afterwards.
    mode.slaveModes.push_back({{}, wallId});
    mode.slaveModes.back().windows.window.push_back(w);
}

TEST_F(ModeEditor, ViewWorksOnACopyThroughTabChangesAndListMoves)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(TestWall(L"RT_WALL.v", L"V", 1, 1));
        AddSlaveWithWindow(*std::static_pointer_cast<MODE_RESOURCE>(modes->records.front()), L"RT_WALL.v");
    }
    std::shared_ptr<TVK_RESOURCE> stored;
    FindLocalResourceDetailByID(RT_MODE, L"RT_MODE.S", stored);
    ASSERT_TRUE(stored);
    // Printed before the editor opens, as a picture to compare with that does not change if the
    // record does.
    const std::string before = PrintRecord(*stored);
    auto d = Open(kEditorView, L"RT_MODE.S");
    ASSERT_EQ(d->Tabs()->count(), 2);
    EXPECT_NE(d->Mode().get(), stored.get());
    // Moving and removing are called although the editor is in view, since the store's record must
    // stay the same whatever they do.
    Select(d->WindowList(), 0);
    d->MoveWindowDown();
    d->RemoveWindow();
    // Going to the other wall and back makes the editor put one window set away and load the
    // other, the moment at which a shared record would be changed.
    d->Tabs()->setCurrentIndex(1);
    ASSERT_TRUE(SpinUntil([&] { return !d->Busy(); }));
    EXPECT_EQ(d->WindowList()->GetItemCount(), 1) << "the slave wall's window";
    d->Tabs()->setCurrentIndex(0);
    ASSERT_TRUE(SpinUntil([&] { return !d->Busy(); }));
    std::shared_ptr<TVK_RESOURCE> after;
    FindLocalResourceDetailByID(RT_MODE, L"RT_MODE.S", after);
    ASSERT_TRUE(after);
    EXPECT_EQ(PrintRecord(*after), before) << "every field of the store's record as it was";
}

TEST_F(ModeEditor, AWallWithoutAUnitSizeDrawsItsCellsAndNoWindow)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        auto flat = TestWall(L"RT_WALL.w", L"Wall", 1, 2);
        // The height of a unit is kept, so one zero side is enough for the case.
        flat->unitwidth = 0;
        walls->records = {flat};
    }
    auto d = Open(kEditorModify, L"RT_MODE.S");
    ASSERT_EQ(d->WindowList()->GetItemCount(), 3) << "the rows stay";
    d->Drawing()->resize(400, 300);
    const QImage image = d->RenderDrawnWall();
    ASSERT_EQ(image.size(), QSize(400, 150));
    int body = 0, cell = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Counts pixels in the body colour a drawn window would have, and in the grey of the
            // cells, with a little room for rounding.
            body += uitest::Near(image.pixel(x, y), ModeWindowBodyColour(WT_DSP).rgb(), 6) ? 1 : 0;
            cell += uitest::Near(image.pixel(x, y), qRgb(61, 61, 61), 2) ? 1 : 0;
        }
    EXPECT_EQ(body, 0) << "no window drawn";
    // The picture has 400 × 150 = 60000 pixels, of which more than 30000 must be cells; lines and
    // labels take the rest.
    EXPECT_GT(cell, image.width() * image.height() / 2) << "the cells drawn";
}

TEST_F(ModeEditor, WindowsOnASlaveWallAlonePassTheChecks)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(TestWall(L"RT_WALL.v", L"V", 1, 1));
        // The main wall has no window and the other wall has one. The check asks for a window on
        // any wall, not on the main one.
        auto m = ModeOnWall(L"RT_MODE.L", 0);
        AddSlaveWithWindow(*m, L"RT_WALL.v");
        std::lock_guard<std::mutex> m2(modes->lock);
        modes->records.push_back(m);
    }
    auto d = Open(kEditorModify, L"RT_MODE.L");
    EXPECT_EQ(d->WindowList()->GetItemCount(), 0) << "the main wall has none";
    EXPECT_TRUE(d->CheckMode());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ModeEditor, AModeWhoseWallWasDeletedIsStoredOnItsFirstRemainingWallWithItsFunctionsAndReplacedModes)
{
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(TestWall(L"RT_WALL.v", L"V", 1, 1));
        walls->records.push_back(TestWall(L"RT_WALL.u", L"U", 1, 1));
    }
    {
        auto m = ModeOnWall(L"RT_MODE.D", 1);
        // The main wall is not in the store, and neither is the last of the other walls. V and U
        // remain, each with a window whose file names its wall.
        m->wallid = L"RT_WALL.gone";
        for (const wchar_t *wall : {L"RT_WALL.v", L"RT_WALL.u"})
            AddSlaveWithWindow(*m, wall);
        m->slaveModes.push_back({{}, L"RT_WALL.gone2"});
        NERK_DEVICE_CHANNEL_PARAM function;
        function.deviceid = L"RT_NERK.host";
        function.type = RT_NERK;
        m->DevParam = {function};
        m->ReplaceModeId = {L"RT_MODE.P"};
        std::lock_guard<std::mutex> g(modes->lock);
        modes->records.push_back(m);
    }
    auto d = Open(kEditorModify, L"RT_MODE.D");
    ASSERT_EQ(d->Tabs()->count(), 2) << "no tab of a deleted wall";
    // The number of requests so far is also the index of the first one that the save sends.
    const std::size_t before = master->Requests().size();
    d->Save(false);
    ASSERT_TRUE(SpinUntil([&] { return !d->Busy(); }));
    EXPECT_EQ(d->result(), QDialog::Accepted);
    std::vector<fake::Received> sent = master->Requests();
    ASSERT_GT(sent.size(), before);
    const fake::Received &modify = sent[before];
    ASSERT_EQ(modify.header.code, 0x2007u);
    pugi::xml_document doc;
    const std::string body = QString::fromStdWString(modify.body).toStdString();
    ASSERT_TRUE(doc.load_string(body.c_str()));
    const pugi::xpath_node item = doc.select_node("//item[@oid='RT_MODE.D']");
    ASSERT_TRUE(item) << body;
    // The sent text is read back into a record, so the checks concern what the master receives and
    // not the editor's working mode.
    const auto record = std::dynamic_pointer_cast<MODE_RESOURCE>(xml_read_resource_record(item.node(), true, RT_MODE));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->wallid, L"RT_WALL.v") << "the first remaining tab's wall";
    ASSERT_EQ(record->windows.window.size(), 1u);
    // The file name shows that V's window set moved with it to the main place. The old main wall's
    // window is gone.
    EXPECT_EQ(record->windows.window.front().paramfile, L"RT_WALL.v");
    ASSERT_EQ(record->slaveModes.size(), 1u) << "the deleted walls dropped";
    EXPECT_EQ(record->slaveModes.front().wallid, L"RT_WALL.u");
    ASSERT_EQ(record->DevParam.size(), 1u) << "the channel functions kept";
    EXPECT_EQ(record->DevParam.front().deviceid, L"RT_NERK.host");
    EXPECT_EQ(record->ReplaceModeId, (std::set<std::wstring>{L"RT_MODE.P"})) << "the replaced modes kept";
}

TEST_F(ModeEditor, TheSignalColumnAndTheSwitchedSignalList)
{
    auto *signals_ = new store_double::TableAgent(RT_SIGNAL);
    auto camera = std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.cam", RT_SIGNAL, L"Camera", 0u);
    signals_->records = {camera};
    RegisterLocalResourceAgent(signals_);
    {
        auto m = ModeOnWall(L"RT_MODE.R", 0);
        // The layer follows the order of the calls, so the rows of the editor can be told by
        // position.
        const auto add = [&](int type, const std::wstring &source, const std::wstring &file) {
            MODE_WINDOW w;
            w.type = type;
            w.rect = {0, 0, 100, 100};
            w.zOrder = static_cast<std::uint32_t>(m->windows.window.size() + 1);
            w.paramfile = file;
            if (!source.empty()) {
                WND_SPATH_NODE hop;
                hop.src.oid = source;
                hop.src.type = RT_SIGNAL;
                w.spathroad.push_back(hop);
            }
            m->windows.window.push_back(w);
        };
        // The four windows are: source and file, neither, a KVM window, and source alone. The KVM
        // one goes to the switch list, so the fourth becomes row 2 of the window list.
        add(WT_DSP, L"RT_SIGNAL.cam", L"P");
        add(WT_DSP, L"", L"");
        add(WT_KVM, L"RT_SIGNAL.cam", L"");
        add(WT_DSP, L"RT_SIGNAL.cam", L"");
        std::lock_guard<std::mutex> g(modes->lock);
        modes->records.push_back(m);
    }
    auto d = Open(kEditorModify, L"RT_MODE.R");
    const struct {
        int row;
        std::wstring text;
    } windows[] = {{0, L"Camera [P]"}, {1, L" "}, {2, L"Camera"}};
    ASSERT_EQ(d->WindowList()->GetItemCount(), 3) << "the KVM window is not in the window list";
    for (const auto &c : windows)
        EXPECT_EQ(d->WindowList()->GetItemText(c.row, 1), c.text) << c.row;
    ASSERT_EQ(d->SwitchList()->GetItemCount(), 1);
    EXPECT_EQ(d->SwitchList()->GetItemText(0, 1), L"Camera");
    EXPECT_EQ(d->SwitchList()->GetItemText(0, 2), L"KVM");
    ASSERT_TRUE(d->CheckMode());
    // It was third of four in the stored mode and is last now, because the rows of the two lists
    // are written one after the other.
    EXPECT_EQ(d->Mode()->windows.window.back().type, WT_KVM) << "saved after the window rows";
}

TEST_F(ModeEditor, ALocalApplicationAddedAgainAfterARemovalTakesTheNextFreeNumber)
{
    {
        std::lock_guard<std::mutex> g(modes->lock);
        auto m = std::static_pointer_cast<MODE_RESOURCE>(modes->records.front());
        m->extra[L"Local App"] = {{L"2+c", L"old"}}; // "1+..." was removed
    }
    auto d = Open(kEditorModify, L"RT_MODE.S");
    ASSERT_EQ(d->AppList()->GetItemCount(), 1);
    // Returns the path already stored, with other parameters, so each try meets the existing
    // entry.
    d->askLocalApp = [](QWidget *, int, const std::wstring &, const std::wstring &)
        -> std::optional<std::pair<std::wstring, std::wstring>> { return std::make_pair(L"c", L"new"); };
    std::vector<std::wstring> asked;
    bool answer = false;
    d->confirm = [&](const std::wstring &key) {
        asked.push_back(key);
        return answer;
    };
    d->AddLocalApp();
    EXPECT_EQ(asked, std::vector<std::wstring>{L"IDS_APPLICATION_EXISTED"});
    EXPECT_EQ(d->Mode()->extra[L"Local App"], (std::map<std::wstring, std::wstring>{{L"2+c", L"old"}}))
        << "Cancel changes nothing";
    answer = true;
    // The single entry makes 2 the first number tried, and "2+c" is taken, so 3 is used. Taking 2
    // would overwrite the stored command line.
    d->AddLocalApp();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(d->Mode()->extra[L"Local App"],
              (std::map<std::wstring, std::wstring>{{L"2+c", L"old"}, {L"3+c", L"new"}}))
        << "the typed command line under a free number, the stored one unchanged";
    EXPECT_EQ(d->AppList()->GetItemCount(), 2);
    EXPECT_EQ(d->AppList()->GetItemText(1, 3), L"new");
}

} // namespace modetest
