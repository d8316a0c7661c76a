// The mode pre-edit dialog in process (offscreen): the drawn wall's
// geometry, windows made from dropped and selected signalStore, the rights of a
// non-administrator, selection, moves, snapping and closing, the name
// checks, adding modes, walls changed on the master, and the requests that
// Save and Execute send to the fake master on 127.0.0.1.
#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"
#include "mode_edit/ModePreEditDlg.h"

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>

using namespace wallmgr;

namespace preedit_test {

using store_double::TableAgent;

constexpr GUID kSignalKind = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
const std::wstring kDemoWall = L"RT_WALL.demo", kOtherWall = L"RT_WALL.other";

bool SpinUntil(const std::function<bool()> &done, int ms = 10000) { return uitest::SpinUntil(done, ms); }

// The unit is fixed at 1920 x 1080, and the expected rectangles in the tests are worked out from
// that: a wall of 1 x 2 units measures 3840 x 1080, one of 2 x 4 units 7680 x 2160.
std::shared_ptr<WALL_RESOURCE> Wall(const std::wstring &id, const std::wstring &name, int rows, int columns)
{
    auto w = std::make_shared<WALL_RESOURCE>();
    w->oid = id;
    w->type = RT_WALL;
    w->name = name;
    w->row = std::uint32_t(rows);
    w->column = std::uint32_t(columns);
    w->unitwidth = 1920;
    w->unitheight = 1080;
    return w;
}

// Makes a new record at each call, so a dropped signal is a different object from the stored one
// and matches it by id alone. The output value ends up as channeloutput in the window's source
// node, as the IP video test checks with 3.
std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, std::int32_t output = 1)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = L"name of " + id;
    s->output = output;
    return s;
}

// The keys the tests pretend are held down, as virtual key codes. The provider set in SetUp reads
// the set at each query, so a test can press and release keys between two calls on the dialog.
std::set<int> g_keys;
std::wstring g_currentWall;

// Reads g_currentWall at the time of the query, so a test may change the wall after SetUp as long
// as it does so before Open.
void OnCurrentWall(MONITOR_EVENT *e, void *)
{
    if (e && e->out)
        *static_cast<std::wstring *>(e->out) = g_currentWall;
}

// A test first logs in, as administrator or through AsOperator, then calls Open and drives the
// dialog through its own handlers. Messages the dialog would show are collected in messages
// instead, so no box waits for a click.
class ModePreEdit : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        // New agents for every test, registered before any record is put in. The raw pointers are
        // kept so that tests can add records or make a read fail later on.
        walls = new TableAgent(RT_WALL);
        users = new TableAgent(RT_USER);
        signalStore = new TableAgent(RT_SIGNAL);
        modes = new TableAgent(RT_MODE);
        RegisterLocalResourceAgent(walls);
        RegisterLocalResourceAgent(users);
        RegisterLocalResourceAgent(signalStore);
        RegisterLocalResourceAgent(modes);
        // Both globals outlive a test, so they are reset here; a key left pressed by an earlier
        // test would otherwise change how the next drop or press is taken.
        g_keys.clear();
        // A held key is reported with the top bit set, as the Windows key state calls do, and any
        // other key as 0.
        SetKeyStateProvider([](int vk) -> short { return g_keys.count(vk) ? short(0x8000) : short(0); });
        g_currentWall = kDemoWall;
        RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &OnCurrentWall, nullptr);
        // The demo wall has 1 x 2 units and is the current one unless a test says otherwise. The
        // other has 2 x 4, so a switch of wall shows in the row and column counts too.
        Put(walls, Wall(kDemoWall, L"Demo wall", 1, 2));
        Put(walls, Wall(kOtherWall, L"Other wall", 2, 4));
        for (const wchar_t *id : {L"RT_SIGNAL.a", L"RT_SIGNAL.b", L"RT_SIGNAL.c", L"RT_SIGNAL.d", L"RT_SIGNAL.e",
                                  L"RT_SIGNAL.f"})
            Put(signalStore, Signal(id));
        Put(signalStore, Signal(L"RT_SIGNAL.ip", 3));
    }
    void TearDown() override
    {
        // The dialog goes first, while the agents, the fake master and the helper it works with
        // still exist. For a test that made no dialog the reset does nothing.
        dlg.reset();
        RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &OnCurrentWall);
        // Replaces the test's provider with an empty function, so that g_keys is not consulted
        // once the fixture is gone.
        SetKeyStateProvider({});
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    static void Put(TableAgent *agent, std::shared_ptr<TVK_RESOURCE> r)
    {
        // The agent's lock guards its records against readers on other threads. It is a plain
        // std::mutex, so Put must not be called by code that already holds the lock of the same
        // agent.
        std::lock_guard<std::mutex> g(agent->lock);
        agent->records.push_back(std::move(r));
    }
    // An operator whose wall right grants the listed units of the demo wall.
    void AsOperator(const std::vector<std::pair<int, int>> &cells)
    {
        // The user and the right are added after the login, so this has to be called before the
        // dialog is built. The user's id has to be the one logged in with, as the right is looked
        // up by it.
        LoginAs(L"RT_USER.op");
        auto user = std::make_shared<USER_RESOURCE>();
        user->oid = L"RT_USER.op";
        user->type = RT_USER;
        user->name = L"user";
        user->walloption = 1;
        auto right = std::make_shared<WALL_RIGHT>();
        right->type = RT_WALL;
        // Every pair becomes an area of exactly one unit, its start and end being equal. An empty
        // list gives a right that grants no unit at all.
        for (auto [r, c] : cells) {
            WALL_AREA a;
            a.wallid = kDemoWall;
            a.startrow = a.endrow = std::uint32_t(r);
            a.startcol = a.endcol = std::uint32_t(c);
            right->areas.push_back(a);
        }
        Put(users, user);
        std::lock_guard<std::mutex> g(walls->lock);
        // Put above locked only the users agent. The rights map belongs to the walls agent and is
        // changed under that agent's own lock.
        walls->rights[{user->oid, RT_WALL}] = right;
    }
    // Builds the dialog, replaces its message hook and waits until the wall is drawn. It therefore
    // suits only tests in which a wall can be listed; without one the wait runs its full ten
    // seconds and fails.
    CModePreEditDlg &Open()
    {
        dlg = std::make_unique<CModePreEditDlg>(nullptr);
        dlg->message = [this](const std::wstring &key) { messages.push_back(key); };
        dlg->resize(1000, 600);
        dlg->show();
        // An EXPECT, because the ASSERT macros of gtest return without a value and cannot be used
        // in a function that returns a reference.
        EXPECT_TRUE(SpinUntil([&] { return dlg->DrawnWall().width() > 0; }));
        return *dlg;
    }
    std::unique_ptr<CResourceDragData> Drag(const std::vector<std::shared_ptr<TVK_RESOURCE>> &list)
    {
        // The list is copied into the payload, but the records in it stay shared with the caller.
        return std::make_unique<CResourceDragData>(GetDragDropFormatFromHelper(kSignalKind), RT_SIGNAL,
                                                   std::make_shared<CResourceDragData::List>(list));
    }
    // Gives the first n of the six ids, so n must not be above 6. The order is fixed, which lets a
    // test know that the first window made shows RT_SIGNAL.a.
    std::vector<std::shared_ptr<TVK_RESOURCE>> Signals(int n)
    {
        std::vector<std::shared_ptr<TVK_RESOURCE>> out;
        const wchar_t *ids[] = {L"RT_SIGNAL.a", L"RT_SIGNAL.b", L"RT_SIGNAL.c",
                                L"RT_SIGNAL.d", L"RT_SIGNAL.e", L"RT_SIGNAL.f"};
        for (int i = 0; i < n; ++i)
            out.push_back(Signal(ids[i]));
        return out;
    }
    // The centre of a cell of the drawn wall.
    QPoint Cell(int row, int column) const
    {
        // The geometry is read anew at each call, so the result is right after a change of wall as
        // well. With cells of 400 x 300, Cell(0, 1) is 400 + 200 = 600 to the right of the wall's
        // corner and 150 below it.
        const QRect w = dlg->DrawnWall();
        const QSize c = dlg->CellSize();
        return w.topLeft() + QPoint(column * c.width() + c.width() / 2, row * c.height() + c.height() / 2);
    }
    bool DropOn(QPoint at, const std::vector<std::shared_ptr<TVK_RESOURCE>> &list)
    {
        // The payload lives only until the drop returns. A true result means that the drop was
        // taken, not that windows were made: a drop on a forbidden unit and one without signals
        // return true as well.
        auto data = Drag(list);
        return dlg->OnDropSignals(at, data.get());
    }
    void SelectRow(int row)
    {
        // The old selection is cleared first so that exactly one row is selected. The events are
        // then processed so that anything the dialog does in answer to the selection is finished
        // before the test goes on.
        dlg->ModeList()->clearSelection();
        dlg->ModeList()->SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        QCoreApplication::processEvents();
    }

    TableAgent *walls = nullptr, *users = nullptr, *signalStore = nullptr, *modes = nullptr;
    std::unique_ptr<CModePreEditDlg> dlg;
    std::vector<std::wstring> messages;
};

TEST(ModePreEditLayout, CellsAreFourToThreeAndTheWallCentred)
{
    struct Case {
        QRect area;
        int rows, columns;
        int cellW, cellH;
        QRect wall;
    } cases[] = {
        {QRect(0, 0, 800, 600), 2, 4, 200, 150, QRect(0, 150, 800, 300)},
        {QRect(10, 20, 800, 600), 2, 4, 200, 150, QRect(10, 170, 800, 300)},
        {QRect(0, 0, 800, 600), 4, 2, 200, 150, QRect(200, 0, 400, 600)},
        {QRect(0, 0, 301, 230), 1, 1, 301, 225, QRect(0, 2, 301, 225)},
    };
    for (const Case &c : cases) {
        // For 800 x 600 with 2 x 4 units the width decides: 800 / 4 = 200, three quarters of it
        // 150, and the 300 left over in height is split into 150 above and below. With 4 x 2 units
        // the height decides: 600 / 4 = 150, so 200 wide. Halves are rounded down: 230 - 225 = 5
        // gives an offset of 2.
        const WallLayout l = ComputeWallLayout(c.area, c.rows, c.columns);
        EXPECT_TRUE(l.valid);
        EXPECT_EQ(l.cellWidth, c.cellW) << c.rows << "x" << c.columns;
        EXPECT_EQ(l.cellHeight, c.cellH);
        EXPECT_EQ(l.wall, c.wall);
    }
    // Zero rows have to come back as not valid instead of ending in a division by zero.
    EXPECT_FALSE(ComputeWallLayout(QRect(0, 0, 800, 600), 0, 4).valid);
}

TEST(ModePreEditLayout, WallRectanglesAreAlwaysEven)
{
    for (int x = 0; x < 40; ++x)
        for (int w = 1; w < 40; w += 3) {
            // A drawn cell of 133 x 100 does not divide 1920 x 1080 evenly in width, so the
            // conversion has fractions to round. The loops run through odd and even positions and
            // sizes, and all four values have to come out even.
            const TVK_RECT r = DrawnToWall(QRect(x, x + 1, w, w + 2), 1920, 1080, 133, 100);
            EXPECT_EQ(r.left % 2, 0);
            EXPECT_EQ(r.top % 2, 0);
            EXPECT_EQ(r.width % 2, 0u);
            EXPECT_EQ(r.height % 2, 0u);
        }
}

// The limit is 128 characters, and 129 get the same refusal as an empty name. A name found on the
// master is refused only if the dialog does not list it; a listed one is accepted, as adding it
// again replaces that mode.
TEST(ModePreEditNames, TheNameChecks)
{
    struct Case {
        std::wstring typed;
        bool listed, onMaster;
        std::wstring refusal;
    } cases[] = {
        {std::wstring(128, L'm'), false, false, L""},
        {std::wstring(129, L'm'), false, false, L"IDS_ERROR_MODENAMEEMPTY"},
        {L"   ", false, false, L"IDS_ERROR_MODENAMEEMPTY"},
        {L"", false, false, L"IDS_ERROR_MODENAMEEMPTY"},
        {L"On master", false, true, L"IDS_ERROR_MODENAMEEXISTED"},
        {L"Listed and on master", true, true, L""},
        {L"  padded  ", false, false, L""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CModeNameDlg::CheckName(CModeNameDlg::Trim(c.typed), c.listed, c.onMaster), c.refusal)
            << c.typed.size();
    EXPECT_EQ(CModeNameDlg::Trim(L"  M1 \t"), L"M1");
}

TEST_F(ModePreEdit, TheNameDialogRefusesAMastersModeNotListed)
{
    LoginAs(L"RT_USER.admin");
    auto stored = std::make_shared<MODE_RESOURCE>();
    stored->oid = L"RT_MODE.stored";
    stored->type = RT_MODE;
    stored->name = L"Stored";
    Put(modes, stored);
    Open();
    struct Case {
        std::wstring typed;
        std::wstring refusal; // empty: accepted
    } cases[] = {
        {L"Stored", L"IDS_ERROR_MODENAMEEXISTED"},
        {std::wstring(129, L'x'), L"IDS_ERROR_MODENAMEEMPTY"},
        {L"  ", L"IDS_ERROR_MODENAMEEMPTY"},
        {std::wstring(128, L'x'), L""},
    };
    for (const Case &c : cases) {
        // No mode has been added, so ListedNames is empty and "Stored" is known from the master
        // alone. Each case has a dialog of its own, so that the result of one does not carry over
        // to the next.
        CModeNameDlg name(dlg.get(), dlg->ListedNames());
        std::vector<std::wstring> shown;
        name.message = [&](const std::wstring &key) { shown.push_back(key); };
        name.Combo()->setEditText(QString::fromStdWString(c.typed));
        // OnOk is called directly, without exec, so nothing blocks. A fresh QDialog has the result
        // Rejected, and a refusal has to leave it so.
        name.OnOk();
        if (c.refusal.empty()) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(name.result(), QDialog::Accepted);
            EXPECT_EQ(name.Name(), c.typed);
        } else {
            EXPECT_EQ(shown, std::vector<std::wstring>{c.refusal});
            EXPECT_NE(name.result(), QDialog::Accepted);
        }
    }
}

TEST_F(ModePreEdit, OpensOnTheWallTheViewShows)
{
    LoginAs(L"RT_USER.admin");
    // Set before Open, because the dialog asks for the current wall as it opens. The demo wall was
    // stored first, so a dialog that just took the first entry would fail here.
    g_currentWall = kOtherWall;
    CModePreEditDlg &d = Open();
    EXPECT_EQ(d.CurrentWall(), kOtherWall);
    EXPECT_EQ(d.Rows(), 2);
    EXPECT_EQ(d.Columns(), 4);
    EXPECT_EQ(d.WallCombo()->currentText(), QStringLiteral("Other wall"));
    EXPECT_EQ(d.WallCombo()->count(), 2);
    EXPECT_TRUE(d.AddButton()->isEnabled());
    EXPECT_FALSE(d.SaveButton()->isEnabled());
    // Save and Execute work on a selected mode and there is none yet, while Add needs only a wall.
    EXPECT_FALSE(d.ExecuteButton()->isEnabled());
}

TEST_F(ModePreEdit, TheModeListsHeaderReachesTheListsRightEdge)
{
    LoginAs(L"RT_USER.admin");
    CModePreEditDlg &d = Open();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    CSUIListCtrl *list = d.ModeList();
    QHeaderView &header = list->GetHeaderCtrl();
    // The last section has to end at or beyond the viewport's right edge. With the first two
    // columns at 40 and 160, a viewport of 500 would need a third column of at least 300.
    const int last = header.count() - 1;
    ASSERT_EQ(last, 2);
    // Nothing of the header lies past its last section (the skin paints it
    // black), and the first two columns keep their widths.
    EXPECT_GE(header.sectionViewportPosition(last) + header.sectionSize(last), list->viewport()->width());
    EXPECT_EQ(header.sectionSize(0), 40);
    EXPECT_EQ(header.sectionSize(1), 160);
}

TEST_F(ModePreEdit, NoWallDisablesAllThreeButtons)
{
    LoginAs(L"RT_USER.nobody"); // no user record: no walls
    // Open is not used, as it would wait for a drawn wall that cannot come. The dialog is handed
    // to dlg at once, so that TearDown deletes it even if a check fails.
    CModePreEditDlg &d = *new CModePreEditDlg(nullptr);
    dlg.reset(&d);
    EXPECT_TRUE(d.WallList().empty());
    EXPECT_FALSE(d.AddButton()->isEnabled());
    EXPECT_FALSE(d.SaveButton()->isEnabled());
    EXPECT_FALSE(d.ExecuteButton()->isEnabled());
}

// Walls the master could not list are no "no wall": the dialog says so
// with the reason once it is up, in the interface's language.
TEST_F(ModePreEdit, WallsTheMasterCouldNotListAreSaid)
{
    LoginAs(L"RT_USER.admin");
    // Makes the 64-bit value 0x0001000100000025, with a non-zero part in both halves. The agent
    // returns it as its answer, and the expected text is built from the same value.
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->typeAnswer = failed;
    }
    // The message hook can only be set once the constructor has returned. The report still reaches
    // it, because the dialog speaks up from the event loop, which SpinUntil runs.
    dlg = std::make_unique<CModePreEditDlg>(nullptr);
    dlg->message = [this](const std::wstring &key) { messages.push_back(key); };
    ASSERT_TRUE(SpinUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::wstring>{ReadFailureText(
                            TextOr(L"IDS_STR_UNREAD_WALL", L"The walls could not be read from the master: %s"), failed)});
    // A search from position 0 tests for a prefix. It pins the English wording, which the
    // comparison above does not, since that one takes its text from the same lookup as the dialog.
    EXPECT_EQ(messages.front().rfind(L"The walls could not be read from the master: ", 0), 0u)
        << QString::fromStdWString(messages.front()).toStdString();
    EXPECT_TRUE(dlg->WallList().empty());
    {
        std::lock_guard<std::mutex> g(walls->lock);
        // The agent answers normally again before the dialog and the fixture are taken down.
        walls->typeAnswer = 0;
    }
}

// An operator's wall right the master could not read is no "no unit": the
// dialog says so with the read's status once it is up, and lists no wall
// of his on a guess; once it reads, his wall is there and nothing is said.
TEST_F(ModePreEdit, AWallRightTheMasterCouldNotReadIsSaid)
{
    AsOperator({{0, 0}});
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        std::lock_guard<std::mutex> g(walls->lock);
        // Only the read of the right fails; the walls themselves can still be listed. This
        // separates the message expected here from the one for unread walls.
        walls->rightStatus = failed;
    }
    dlg = std::make_unique<CModePreEditDlg>(nullptr);
    dlg->message = [this](const std::wstring &key) { messages.push_back(key); };
    ASSERT_TRUE(SpinUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::wstring>{
                            ReadFailureText(TextOr(L"IDS_STR_UNREAD_WALLRIGHT",
                                                   L"Your rights on the walls could not be read from the master: %s"),
                                            failed)});
    EXPECT_TRUE(dlg->WallList().empty());
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->rightStatus = 0;
    }
    // The first dialog's message is dropped so that the later check speaks of the second dialog
    // alone.
    messages.clear();
    CModePreEditDlg &d = Open();
    // The report of a failed read comes through the event loop, so the loop has to run once before
    // the absence of a message means anything.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty());
    // The right covers a unit of the demo wall only, so the other wall is not offered to this
    // operator.
    EXPECT_EQ(d.WallList().size(), 1u);
}

TEST_F(ModePreEdit, DroppedSignalsSplitTheCell)
{
    LoginAs(L"RT_USER.admin");
    Open();
    struct Case {
        int count;
        bool alt;
        int rows, columns;
    } cases[] = {{1, false, 1, 1}, {4, false, 2, 2}, {3, false, 1, 3}, {5, false, 1, 5}, {6, false, 2, 3},
                 {4, true, 1, 1}};
    for (const Case &c : cases) {
        // Each case starts without windows, otherwise the count and the indices below would
        // include those of the case before.
        dlg->CloseAllModeWnds();
        g_keys.clear();
        if (c.alt)
            g_keys.insert(VK_MENU);
        ASSERT_TRUE(DropOn(Cell(0, 1), Signals(c.count)));
        const auto &wnds = dlg->ModeWnds();
        ASSERT_EQ(int(wnds.size()), c.alt ? 1 : c.count) << c.count;
        // Windows fill the unit row by row. For 6 signals in 2 x 3 each is 640 x 540, so window 4
        // is in column 1 of row 1: left 1920 + 640 = 2560, top 540. The 1920 is the left edge of
        // unit 0-1. With 5 signals in one row each is 384 wide.
        const std::uint32_t w = 1920 / std::uint32_t(c.columns), h = 1080 / std::uint32_t(c.rows);
        for (int i = 0; i < int(wnds.size()); ++i) {
            const TVK_RECT &r = wnds[std::size_t(i)]->record.rect;
            EXPECT_EQ(r.left, 1920 + (i % c.columns) * int(w)) << c.count << " window " << i;
            EXPECT_EQ(r.top, (i / c.columns) * int(h));
            EXPECT_EQ(r.width, w);
            EXPECT_EQ(r.height, h);
            EXPECT_EQ(wnds[std::size_t(i)]->record.type, WT_LSP);
        }
        if (c.alt) {
            // With Alt held the four signals share one window, each as a node of its road, in
            // place of four windows.
            EXPECT_EQ(wnds.front()->record.spathroad.size(), std::size_t(c.count));
        }
        // Of the windows made by one drop, the last is left active.
        EXPECT_EQ(dlg->ActiveWnd(), wnds.back());
    }
    // One signal fills its unit exactly and is named after the signal.
    dlg->CloseAllModeWnds();
    g_keys.clear();
    ASSERT_TRUE(DropOn(Cell(0, 1), Signals(1)));
    EXPECT_EQ(dlg->ModeWnds().front()->record.rect, (TVK_RECT{1920, 0, 1920, 1080}));
    EXPECT_EQ(dlg->ModeWnds().front()->Title(), L"name of RT_SIGNAL.a");
    EXPECT_EQ(dlg->ModeWnds().front()->record.spathroad.front().src.oid, L"RT_SIGNAL.a");
}

TEST_F(ModePreEdit, IpVideoMakesNetworkWindowsOnlyFromLsp)
{
    LoginAs(L"RT_USER.admin");
    Open();
    struct Case {
        int typeEntry;
        int expected;
    } cases[] = {{0, WT_LNP}, {1, WT_DSP}};
    // The same signal is dropped with the first and then the second entry of the type box. Only
    // the first turns into a network window; the second keeps its type. The signal's output value
    // reaches the node in both cases.
    for (const Case &c : cases) {
        dlg->CloseAllModeWnds();
        dlg->TypeCombo()->setCurrentIndex(c.typeEntry);
        ASSERT_TRUE(DropOn(Cell(0, 0), {Signal(L"RT_SIGNAL.ip", 3)}));
        ASSERT_EQ(dlg->ModeWnds().size(), 1u);
        EXPECT_EQ(dlg->ModeWnds().front()->record.type, c.expected);
        EXPECT_EQ(dlg->ModeWnds().front()->record.spathroad.front().src.channeloutput, 3);
    }
}

TEST_F(ModePreEdit, RefusedDrops)
{
    LoginAs(L"RT_USER.admin");
    Open();
    // Outside the drawn wall: refused, nothing made.
    EXPECT_FALSE(DropOn(dlg->DrawnWall().topLeft() - QPoint(5, 5), Signals(1)));
    EXPECT_TRUE(dlg->ModeWnds().empty());
    // A list starting with a non-signal, or an empty one.
    auto wall = Wall(L"RT_WALL.x", L"x", 1, 1);
    // The first record decides: the list is refused as a whole though a signal follows the wall.
    // Both of these drops return true, as they were taken and answered with a message.
    EXPECT_TRUE(DropOn(Cell(0, 0), {wall, Signal(L"RT_SIGNAL.a")}));
    EXPECT_TRUE(DropOn(Cell(0, 0), {}));
    EXPECT_TRUE(dlg->ModeWnds().empty());
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"IDS_ERROR_UNKNOWNSIGNAL", L"IDS_ERROR_UNKNOWNSIGNAL"}));
}

TEST_F(ModePreEdit, ShiftDragWithoutSelectedSignals)
{
    LoginAs(L"RT_USER.admin");
    Open();
    // Shift makes the drag ask for windows of the signals selected elsewhere. None are selected in
    // this test, so the drag ends in one message and no window.
    g_keys = {VK_SHIFT};
    dlg->OnLButtonDown(Cell(0, 0), nullptr);
    dlg->OnMouseMove(Cell(0, 1));
    dlg->OnLButtonUp(Cell(0, 1));
    EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_ERROR_NOSIGNAL"});
    EXPECT_TRUE(dlg->ModeWnds().empty());
}

TEST_F(ModePreEdit, ForbiddenUnitsRefuseDropsAndStopMoves)
{
    AsOperator({{0, 0}}); // not "0-1"
    Open();
    // The permitted units are kept as numbers, and unit 0-0 has the number 0.
    EXPECT_EQ(dlg->PermittedUnits(), (std::list<unsigned long>{0}));
    EXPECT_FALSE(dlg->IsUnitUsable(0, 1));
    EXPECT_TRUE(DropOn(Cell(0, 1), Signals(1)));
    EXPECT_TRUE(dlg->ModeWnds().empty()); // nothing, no message
    EXPECT_TRUE(messages.empty());
    // Two quarter windows on 0-0, both selected; a move to the right would
    // put the right one over 0-1: it stays, the left one moves.
    ASSERT_TRUE(DropOn(Cell(0, 0), Signals(4)));
    ASSERT_EQ(dlg->ModeWnds().size(), 4u);
    CModeWnd *left = dlg->ModeWnds()[0], *right = dlg->ModeWnds()[1];
    dlg->SelectModeWnd(nullptr, true);
    // The selection is set directly on the windows, without clicks, so that exactly these two take
    // part in the move.
    left->selected = right->selected = true;
    const TVK_RECT leftBefore = left->record.rect, rightBefore = right->record.rect;
    // A quarter of a cell is 480 in wall units. The left window goes from 0 to 480 and ends at
    // 1440, still inside 0-0. The right one already ends at 1920, so any step to the right would
    // take it into 0-1.
    const int dx = dlg->CellSize().width() / 4;
    dlg->MoveSelectedByDelta(dx, 0, dx, 0);
    EXPECT_EQ(right->record.rect, rightBefore);
    EXPECT_GT(left->record.rect.left, leftBefore.left);
    // Moves are made in drawn pixels and converted back to wall units, so the width may differ by
    // a few units from before.
    EXPECT_NEAR(double(left->record.rect.width), double(leftBefore.width), 4.0);
}

TEST_F(ModePreEdit, ATrackedDragMovesTheGroupWithinTheWall)
{
    LoginAs(L"RT_USER.admin");
    Open();
    ASSERT_TRUE(DropOn(Cell(0, 0), Signals(4)));
    // Four signals are laid out two by two, row by row, so windows 0 and 2 are above each other at
    // left 0 and windows 1 and 3 are at left 960.
    CModeWnd *a = dlg->ModeWnds()[0], *b = dlg->ModeWnds()[2]; // the left column of 0-0
    a->selected = b->selected = true;
    const TVK_RECT aBefore = a->record.rect, bBefore = b->record.rect;
    const QPoint press = a->geometry().center();
    dlg->OnLButtonDown(press, a);
    ASSERT_TRUE(dlg->Dragging());
    // Far beyond the wall's right edge: the group stops at the wall.
    dlg->OnMouseMove(press + QPoint(5000, 0));
    dlg->OnLButtonUp(press + QPoint(5000, 0));
    EXPECT_FALSE(dlg->Dragging());
    EXPECT_GT(a->record.rect.left, aBefore.left);
    EXPECT_EQ(a->record.rect.left, b->record.rect.left);
    EXPECT_EQ(a->record.rect.top, aBefore.top);
    EXPECT_NEAR(double(b->record.rect.top), double(bBefore.top), 4.0); // drawn-pixel rounding
    EXPECT_LE(a->record.rect.left + int(a->record.rect.width), 2 * 1920);
    // The group has to reach the edge as well as not cross it: its right side must be between 3800
    // and 3840. The slack of 40 wall units covers the rounding to drawn pixels.
    EXPECT_GE(a->record.rect.left + int(a->record.rect.width), 2 * 1920 - 40);
    // When the button is released the new rectangle also becomes the saved one, so the two agree
    // at rest.
    EXPECT_EQ(a->saved, a->record.rect);
    // The unselected windows stayed.
    EXPECT_EQ(dlg->ModeWnds()[1]->record.rect.left, 960);
    // The group's one repaint: the canvas paints again after the move.
    EXPECT_TRUE(dlg->Canvas()->updatesEnabled());
    EXPECT_TRUE(a->updatesEnabled());
}

TEST_F(ModePreEdit, DoubleClickWidensOverTwoUnitsAndRestores)
{
    LoginAs(L"RT_USER.admin");
    Open();
    ASSERT_TRUE(DropOn(Cell(0, 0), Signals(4)));
    CModeWnd *w = dlg->ModeWnds()[1]; // top right quarter of 0-0
    TVK_WINDOW r = w->record;
    // From 1440 to 2400 the window crosses the border at 1920, so it touches both units. The first
    // double click has to grow it to all units it touches, 3840 x 1080, and not just to the one it
    // started in.
    r.rect = TVK_RECT{1440, 0, 960, 540}; // spans 0-0 and 0-1
    w->record = r;
    // The saved rectangle is changed together with the record, as after a finished drag, so that
    // the dialog does not still hold the old quarter for this window.
    w->saved = r.rect;
    w->OnDoubleClick();
    EXPECT_EQ(w->record.rect, (TVK_RECT{0, 0, 3840, 1080}));
    EXPECT_TRUE(w->selected);
    EXPECT_EQ(dlg->ActiveWnd(), w);
    w->OnDoubleClick();
    EXPECT_EQ(w->record.rect, (TVK_RECT{1440, 0, 960, 540}));
}

TEST_F(ModePreEdit, TheMenuClosesTheSelectionOrTheWindowAlone)
{
    LoginAs(L"RT_USER.admin");
    Open();
    ASSERT_TRUE(DropOn(Cell(0, 0), Signals(4)));
    auto wnds = dlg->ModeWnds();
    // Stands in for the popup menu and returns the close command at once, so the test does not
    // depend on a click in a modal menu.
    dlg->trackMenu = [](CModeWnd *, QPoint) { return unsigned(kCmdCloseModeWnd); };
    // An unselected window: only itself.
    wnds[0]->selected = wnds[1]->selected = true;
    wnds[3]->OnContextMenu(QPoint(0, 0));
    QCoreApplication::processEvents();
    ASSERT_EQ(dlg->ModeWnds().size(), 3u);
    // A selected window: every selected one.
    wnds = dlg->ModeWnds();
    for (CModeWnd *w : wnds)
        w->selected = w != wnds[2];
    wnds[0]->OnContextMenu(QPoint(0, 0));
    QCoreApplication::processEvents();
    ASSERT_EQ(dlg->ModeWnds().size(), 1u);
    EXPECT_EQ(dlg->ModeWnds().front(), wnds[2]);
    // The window that is left was not clicked, and closing the others does not make it the active
    // one.
    EXPECT_EQ(dlg->ActiveWnd(), nullptr);
}

TEST_F(ModePreEdit, AddModeKeepsZOrdersIdAndRow)
{
    LoginAs(L"RT_USER.admin");
    Open();
    ASSERT_TRUE(DropOn(Cell(0, 0), Signals(3)));
    ASSERT_TRUE(dlg->AddMode(L"M1"));
    ASSERT_EQ(dlg->ModeList()->GetItemCount(), 1);
    EXPECT_EQ(dlg->ModeList()->GetItemText(0, 0), L"1");
    EXPECT_EQ(dlg->ModeList()->GetItemText(0, 1), L"M1");
    EXPECT_EQ(dlg->ModeList()->GetItemText(0, 2), L"Demo wall");
    const auto mode = dlg->ModeOfRow(0);
    EXPECT_TRUE(std::regex_match(mode->oid, std::wregex(L"RT_MODE\\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                                        L"[0-9a-f]{12}")))
        << mode->oid;
    EXPECT_EQ(mode->wallid, kDemoWall);
    EXPECT_EQ(mode->windows.closedwndtype, (std::set<int>{1, 2, 3, 4, 6, 8}));
    std::vector<std::uint32_t> z;
    // The order values start at 1 and follow the order in which the windows were made.
    for (const MODE_WINDOW &w : mode->windows.window)
        z.push_back(w.zOrder);
    EXPECT_EQ(z, (std::vector<std::uint32_t>{1, 2, 3}));
    // Windows of another wall are left out; re-adding the listed name from
    // the other wall replaces the windows, keeps id and row, takes the wall.
    const std::wstring id = mode->oid;
    dlg->SelectWall(kOtherWall);
    // The three windows of the demo wall still exist at this point, but the mode takes only those
    // of the current wall, hence one window. Cell 1-3 starts at 3 * 1920 = 5760 and 1080.
    ASSERT_TRUE(DropOn(Cell(1, 3), Signals(1)));
    ASSERT_TRUE(dlg->AddMode(L"M1"));
    EXPECT_EQ(dlg->ModeList()->GetItemCount(), 1);
    EXPECT_EQ(dlg->ModeOfRow(0)->oid, id);
    EXPECT_EQ(dlg->ModeOfRow(0)->wallid, kOtherWall);
    EXPECT_EQ(dlg->ModeList()->GetItemText(0, 2), L"Other wall");
    ASSERT_EQ(dlg->ModeOfRow(0)->windows.window.size(), 1u);
    EXPECT_EQ(dlg->ModeOfRow(0)->windows.window.front().rect, (TVK_RECT{3 * 1920, 1080, 1920, 1080}));
}

TEST_F(ModePreEdit, SelectingAModeOfAnotherWallSwitchesToIt)
{
    LoginAs(L"RT_USER.admin");
    Open();
    ASSERT_TRUE(DropOn(Cell(0, 1), Signals(1)));
    ASSERT_TRUE(dlg->AddMode(L"On demo"));
    dlg->SelectWall(kOtherWall);
    // All windows are closed before the row is selected, so a window seen afterwards can only have
    // been made from the mode.
    dlg->CloseAllModeWnds();
    EXPECT_EQ(dlg->CurrentWall(), kOtherWall);
    SelectRow(0);
    EXPECT_EQ(dlg->CurrentWall(), kDemoWall);
    EXPECT_EQ(dlg->WallCombo()->currentText(), QStringLiteral("Demo wall"));
    int shown = 0;
    // Windows are kept per wall and hidden when another is shown, so both the wall and the
    // visibility have to be checked.
    for (CModeWnd *w : dlg->ModeWnds())
        if (w->wallId == kDemoWall && !w->isHidden())
            ++shown;
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(dlg->SaveButton()->isEnabled());
    EXPECT_TRUE(dlg->ExecuteButton()->isEnabled());
}

TEST_F(ModePreEdit, DeletedAndRenamedWalls)
{
    LoginAs(L"RT_USER.admin");
    Open();
    ASSERT_TRUE(DropOn(Cell(0, 1), Signals(1)));
    ASSERT_TRUE(dlg->AddMode(L"Demo mode"));
    dlg->SelectWall(kOtherWall);
    ASSERT_TRUE(DropOn(Cell(0, 0), Signals(1)));
    ASSERT_TRUE(dlg->AddMode(L"Other mode"));
    // Renamed elsewhere: the entry shows the new name, rows and windows stay.
    {
        // The store is changed first and the message sent after it, as the dialog takes the new
        // name from the store; the message carries only the id.
        std::lock_guard<std::mutex> g(walls->lock);
        for (auto &r : walls->records)
            if (r->oid == kOtherWall)
                r->name = L"Renamed wall";
    }
    std::wstring id = kOtherWall;
    // The first parameter is a pointer to a string on this stack. That works because sendEvent
    // delivers before it returns; a posted event could outlive the string.
    ui::WindowMessageEvent modified(WM_WALL_RESOURCE_MODIFIED, reinterpret_cast<std::uintptr_t>(&id), 0);
    QCoreApplication::sendEvent(dlg.get(), &modified);
    EXPECT_GE(dlg->WallCombo()->findText(QStringLiteral("Renamed wall")), 0);
    EXPECT_EQ(dlg->ModeList()->GetItemCount(), 2);
    // The mode of the other wall was added second, so it is in row 1. Its wall column has to
    // follow the new name without the row being made again.
    EXPECT_EQ(dlg->ModeList()->GetItemText(1, 2), L"Renamed wall");
    EXPECT_EQ(dlg->ModeWnds().size(), 2u);
    EXPECT_EQ(dlg->CurrentWall(), kOtherWall);
    // Deleted: its entry, rows and windows go; the drawing clears.
    ui::WindowMessageEvent deleted(WM_WALL_RESOURCE_DELETED, reinterpret_cast<std::uintptr_t>(&id), 0);
    QCoreApplication::sendEvent(dlg.get(), &deleted);
    EXPECT_EQ(dlg->WallCombo()->findText(QStringLiteral("Renamed wall")), -1);
    EXPECT_EQ(dlg->ModeList()->GetItemCount(), 1);
    EXPECT_EQ(dlg->ModeList()->GetItemText(0, 1), L"Demo mode");
    ASSERT_EQ(dlg->ModeWnds().size(), 1u);
    EXPECT_EQ(dlg->ModeWnds().front()->wallId, kDemoWall);
    // The deleted wall was the current one. The dialog does not move on to the wall that is left
    // but shows none, with 0 rows.
    EXPECT_TRUE(dlg->CurrentWall().empty());
    EXPECT_EQ(dlg->Rows(), 0);
    EXPECT_EQ(dlg->ListedNames(), std::vector<std::wstring>{L"Demo mode"});
    // A null id is ignored.
    ui::WindowMessageEvent empty(WM_WALL_RESOURCE_ADDED, 0, 0);
    QCoreApplication::sendEvent(dlg.get(), &empty);
}

// The requests of Save and Execute, as the fake master receives them.
struct Requests {
    // Answers every request with success and keeps (code, body).
    static std::shared_ptr<Requests> Record(fake::FakeMaster &master)
    {
        // The handler holds a share of the object, so the record stays alive while the handler is
        // installed, even after the test's own pointer is gone.
        auto requests = std::make_shared<Requests>();
        master.SetHandler([requests](const fake::Received &r) -> std::optional<std::wstring> {
            // The handler fills the list while the test reads it through Codes, so both take the
            // same lock.
            std::lock_guard<std::mutex> g(requests->lock);
            requests->list.emplace_back(r.header.code, r.body);
            return fake::Reply(0);
        });
        return requests;
    }
    std::mutex lock;
    std::vector<std::pair<std::uint32_t, std::wstring>> list;
    std::vector<std::uint32_t> Codes()
    {
        // Returns a copy made under the lock. A caller must not hold the lock itself, as the mutex
        // is not recursive.
        std::lock_guard<std::mutex> g(lock);
        std::vector<std::uint32_t> out;
        for (auto &[c, b] : list)
            out.push_back(c);
        return out;
    }
};

TEST_F(ModePreEdit, SaveAddsThenModifiesAndExecuteApplies)
{
    LoginAs(L"RT_USER.admin");
    Open();
    // The recorder is installed after Open, so requests made while the dialog opens are not in the
    // list and the codes can be compared exactly.
    auto requests = Requests::Record(*master);
    ASSERT_TRUE(DropOn(Cell(0, 1), Signals(1)));
    ASSERT_TRUE(dlg->AddMode(L"M1"));
    SelectRow(0);
    dlg->OnSaveMode();
    // The save runs on a worker and OnSaveMode returns at once. Only when the dialog is no longer
    // busy is the request sure to be in the list.
    ASSERT_TRUE(SpinUntil([&] { return !dlg->Busy(); }));
    ASSERT_EQ(requests->Codes(), std::vector<std::uint32_t>{0x2006});
    {
        std::lock_guard<std::mutex> g(requests->lock);
        const std::wstring &body = requests->list.front().second;
        EXPECT_NE(body.find(L"RT_MODE.ROOT.ID"), std::wstring::npos);
        EXPECT_NE(body.find(dlg->ModeOfRow(0)->oid), std::wstring::npos);
        EXPECT_NE(body.find(kDemoWall), std::wstring::npos);
        requests->list.clear();
    }
    // The master announced it: the store holds it, the second save modifies.
    auto stored = std::make_shared<MODE_RESOURCE>(*dlg->ModeOfRow(0));
    Put(modes, stored);
    dlg->OnSaveMode();
    ASSERT_TRUE(SpinUntil([&] { return !dlg->Busy(); }));
    EXPECT_EQ(requests->Codes(), std::vector<std::uint32_t>{0x2007});
    requests->list.clear();
    dlg->OnExecuteMode();
    ASSERT_TRUE(SpinUntil([&] { return !dlg->Busy(); }));
    EXPECT_EQ(requests->Codes(), std::vector<std::uint32_t>{0x3013});
}

TEST_F(ModePreEdit, AnOperatorsExecuteOpensEveryWindowWithItsWholeRoad)
{
    AsOperator({{0, 0}, {0, 1}});
    Open();
    auto requests = Requests::Record(*master);
    // A mode without windows sends nothing.
    ASSERT_TRUE(dlg->AddMode(L"Empty"));
    SelectRow(0);
    dlg->OnExecuteMode();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg->Busy());
    EXPECT_TRUE(requests->Codes().empty());
    // One window for two signalStore (Alt): both nodes travel.
    g_keys = {VK_MENU};
    // With Alt both signals go into one window, so one request has to carry two nodes. The key is
    // released again before the mode is added.
    ASSERT_TRUE(DropOn(Cell(0, 1), Signals(2)));
    g_keys.clear();
    ASSERT_TRUE(dlg->AddMode(L"Two"));
    SelectRow(1);
    dlg->OnExecuteMode();
    ASSERT_TRUE(SpinUntil([&] { return !dlg->Busy(); }));
    // An operator's mode is executed window by window with 0x3001, where the administrator in the
    // test above sends the single 0x3013.
    ASSERT_EQ(requests->Codes(), std::vector<std::uint32_t>{0x3001});
    // The lock is held to the end of the test because body refers into the list, so Codes must not
    // be called after this line.
    std::lock_guard<std::mutex> g(requests->lock);
    const std::wstring &body = requests->list.front().second;
    EXPECT_NE(body.find(L"RT_SIGNAL.a"), std::wstring::npos);
    EXPECT_NE(body.find(L"RT_SIGNAL.b"), std::wstring::npos);
    EXPECT_NE(body.find(kDemoWall), std::wstring::npos);
}

TEST_F(ModePreEdit, AFailedSaveKeepsTheDialogUsable)
{
    LoginAs(L"RT_USER.admin");
    Open();
    std::vector<std::uint64_t> shown;
    dlg->showResError = [&](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { shown.push_back(code); };
    ASSERT_TRUE(DropOn(Cell(0, 0), Signals(1)));
    ASSERT_TRUE(dlg->AddMode(L"M1"));
    SelectRow(0);
    // An empty optional means that the master gives no answer, so the request can end only by its
    // timeout.
    master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    dlg->OnSaveMode();
    // The request times out on the worker; the dialog answers meanwhile.
    EXPECT_TRUE(dlg->Busy());
    // Adding a mode while the save is still waiting shows that the interface thread is not blocked
    // and that the list may change under a running request.
    EXPECT_TRUE(dlg->AddMode(L"M2"));
    // The limit of 15 seconds has to be longer than the request's own timeout, or the wait would
    // end before the failure is reported.
    ASSERT_TRUE(SpinUntil([&] { return !dlg->Busy(); }, 15000));
    ASSERT_EQ(shown.size(), 1u);
    // Only the low 32 bits are tested; a value with nothing but its upper half set would not count
    // as a failure here.
    EXPECT_NE(std::uint32_t(shown.front()), 0u);
    EXPECT_EQ(dlg->ModeList()->GetItemCount(), 2);
    // The failed save must not cost the user his work: the first mode is still listed with its
    // window, next to the one added meanwhile.
    EXPECT_EQ(dlg->ModeOfRow(0)->windows.window.size(), 1u);
}

TEST_F(ModePreEdit, TheManagersHookOpensTheDialogOnce)
{
    LoginAs(L"RT_USER.admin");
    QWidget *w = OpenModePreEditDialog(nullptr);
    ASSERT_NE(qobject_cast<CModePreEditDlg *>(w), nullptr);
    EXPECT_FALSE(w->isModal());
    // The returned dialog is not kept in dlg, so the test deletes it here, before TearDown takes
    // the helper and the master away.
    delete w;
}

} // namespace preedit_test
