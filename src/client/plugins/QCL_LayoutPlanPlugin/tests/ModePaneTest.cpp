// The mode pane in process against the fake master: the tree it shows, the
// context menu's table, the requests its commands send, the save-mode
// request, and dragging modes into groups and onto walls.
#include "ModeTestSupport.h"

#include "pane/ModeDlg.h"
#include "pane/ModeHotKeyOptManager.h"
#include "editor/LocalAppDlg.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <MsgBoxCapture.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

#include <thread>

using namespace modetest;
using namespace modeplugin;

namespace {

// The wall view's side of EVENT_DEVICE_KEYINFO: the handler per format.
std::map<std::uint32_t, WALL_DROP_HANDLER> g_dropHandlers;
// Listens in place of the wall view. The payload is an untyped pointer, so it is read only when
// its size is exactly that of DEVICE_KEYINFO.
void OnKeyInfo(MONITOR_EVENT *e, void *)
{
    if (e && e->in && e->inSize == static_cast<std::int32_t>(sizeof(DEVICE_KEYINFO))) {
        const auto *info = static_cast<const DEVICE_KEYINFO *>(e->in);
        // An entry with a handler offers the format and one without withdraws it, so the map shows
        // what is on offer at the moment.
        if (info->handler)
            g_dropHandlers[info->format] = info->handler;
        else
            g_dropHandlers.erase(info->format);
    }
}

// One call of the editor hook. Tests read from it which editor would open, for which group and
// mode, without showing a window.
struct EditorCall {
    int kind;
    std::wstring group, mode;
};
// Global because the hook is a plain function that can capture nothing. SetUp empties it, so calls
// do not carry over between tests.
std::vector<EditorCall> g_editorCalls;
void RecordEditor(int kind, const std::wstring &group, const std::wstring &mode, QWidget *)
{
    g_editorCalls.push_back({kind, group, mode});
}

// Searches depth first: an entry's submenu comes before the entry itself. Separators are passed
// over, since their data could read as an id. Null means that the menu does not hold the id, which
// some tests expect.
QAction *FindAction(QMenu *menu, unsigned id)
{
    for (QAction *a : menu->actions()) {
        if (a->menu())
            if (QAction *inner = FindAction(a->menu(), id))
                return inner;
        if (a->data().toUInt() == id && !a->isSeparator())
            return a;
    }
    return nullptr;
}

// Shows a pane over the filled mode table and the fake master. The pane's question and failure
// window are replaced by counters, so a test does not stop at a modal box and can tell how often
// each came up.
class ModePane : public ModeFixture {
protected:
    void SetUp() override
    {
        ModeFixture::SetUp();
        FillModes();
        {
            std::lock_guard<std::mutex> g(modes->lock);
            modes->byGroup[L"RT_MODE.ROOT.ID"].push_back(Mode(L"TVK_DEFAULT_MODE.1", L"Built-in"));
        }
        // The listener has to be registered before the pane is built, because the pane announces
        // its drop handler as it starts.
        RegisterMonitorEvent(&EVENT_DEVICE_KEYINFO, nullptr, &OnKeyInfo, nullptr);
        SetModeEditorHook(&RecordEditor);
        g_editorCalls.clear();
        pane = new CModeDlg();
        pane->resize(300, 500);
        pane->show();
        pane->showResourceFailure = [this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
        // Answers yes, so a deletion that asks goes ahead, and asked counts the questions.
        pane->askDelete = [this](QWidget *) {
            ++asked;
            return true;
        };
        // The tree fills while events run. RT_MODE.M lies inside RT_GROUP.G, so once it is found
        // the nested level has arrived too.
        ASSERT_TRUE(SpinUntil([&] { return pane->Tree()->FindItemByResource(L"RT_MODE.M") != nullptr; }));
    }
    void TearDown() override
    {
        // The pane goes first, while the listener is still registered, so that its withdrawal
        // empties the map of drop handlers. A test that deleted the pane itself has set it to
        // null, which delete accepts.
        delete pane;
        SetModeEditorHook(nullptr);
        SetKeyStateProvider({});
        RemoveMonitorEvent(&EVENT_DEVICE_KEYINFO, &OnKeyInfo);
        ModeFixture::TearDown();
    }
    // The point is in the coordinates of the tree's viewport, as visualItemRect gives them. The
    // item must be in the tree, with its parents expanded.
    QPoint PointOf(const std::wstring &id) const
    {
        return pane->Tree()->visualItemRect(pane->Tree()->FindItemByResource(id)).center();
    }
    // Replaces the selection and adds the items in the order given. Each id must be in the tree.
    void Select(const std::vector<std::wstring> &ids)
    {
        pane->Tree()->ClearSelection();
        for (const auto &id : ids)
            pane->Tree()->SelectItemsEx(pane->Tree()->FindItemByResource(id), true);
    }
    bool WaitRequests() { return SpinUntil([&] { return !pane->Busy(); }); }
    std::vector<fake::Received> RequestsWithCode(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    CModeDlg *pane = nullptr;
    int failures = 0, asked = 0;
};

TEST_F(ModePane, TheTreeShowsEveryLevelWithPicturesOnTheDarkGround)
{
    CModeTreeCtrl *tree = pane->Tree();
    HTREEITEM root = tree->RootItem();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0).toStdWString(), DeviceType2LocalStr(RT_MODE));
    EXPECT_TRUE(root->isExpanded());
    HTREEITEM g = tree->FindItemByResource(L"RT_GROUP.G");
    // The group opens some time after its item appears, hence the wait.
    ASSERT_TRUE(SpinUntil([&] { return g->isExpanded(); })) << "opened to all levels";
    for (const wchar_t *id : {L"RT_GROUP.G", L"RT_MODE.P", L"RT_MODE.D", L"RT_MODE.M"})
        EXPECT_FALSE(tree->FindItemByResource(id)->icon(0).isNull()) << QString::fromWCharArray(id).toStdString();
    EXPECT_EQ(tree->palette().color(QPalette::Base), QColor(52, 52, 52));
}

TEST_F(ModePane, TheMenuTable)
{
    // Commands in neither list are not checked for that case.
    struct Case {
        const char *what;
        std::optional<std::wstring> at; // none: empty space
        std::vector<unsigned> enabled, greyed;
    };
    // The rows show what each kind of item allows. The root takes groups and modes, a group takes
    // modes but no further group, and a default mode can be executed but not changed or deleted.
    // The row without a hit comes first, before the loop has selected anything.
    const std::vector<Case> cases = {
        {"no hit",
         std::nullopt,
         {},
         {kCmdView, kCmdModePreview, kCmdExecute, kCmdCloseMode, kCmdModify, kCmdDelete, kCmdAddGroup}},
        {"a group",
         L"RT_GROUP.G",
         {kCmdAddMode, kCmdModify, kCmdDelete},
         {kCmdView, kCmdModePreview, kCmdCloseMode, kCmdRefresh, kCmdExecute, kCmdAddGroup}},
        {"a default mode",
         L"TVK_DEFAULT_MODE.1",
         {kCmdExecute},
         {kCmdAddMode, kCmdModify, kCmdDelete, kCmdView, kCmdModePreview}},
        {"the root", L"RT_MODE.ROOT.ID", {kCmdAddGroup, kCmdAddMode}, {kCmdModify, kCmdDelete}},
        {"a mode", L"RT_MODE.P", {kCmdView, kCmdExecute, kCmdCloseMode, kCmdModify, kCmdDelete}, {kCmdAddMode}},
    };
    for (const Case &c : cases) {
        // For empty space the point lies 3 pixels above the lower edge of the viewport, below the
        // last row of the short test tree.
        const QPoint at = c.at ? PointOf(*c.at) : QPoint(20, pane->Tree()->viewport()->height() - 3);
        if (c.at)
            Select({*c.at});
        std::unique_ptr<CSUIMenu> menu = pane->BuildContextMenu(at);
        ASSERT_TRUE(menu) << c.what;
        for (unsigned id : c.enabled) {
            QAction *a = FindAction(menu->Menu(), id);
            ASSERT_TRUE(a) << c.what << " " << id;
            EXPECT_TRUE(a->isEnabled()) << c.what << " enables " << id;
        }
        for (unsigned id : c.greyed) {
            QAction *a = FindAction(menu->Menu(), id);
            // A greyed command must still be in the menu; one that is left out fails here.
            ASSERT_TRUE(a) << c.what << " " << id;
            EXPECT_FALSE(a->isEnabled()) << c.what << " greys " << id;
        }
        EXPECT_EQ(FindAction(menu->Menu(), kCmdCopyId), nullptr) << "Copy ID only with Shift and Ctrl";
        EXPECT_EQ(FindAction(menu->Menu(), 32808), nullptr);
        QAction *byType = FindAction(menu->Menu(), kCmdSortByType);
        ASSERT_TRUE(byType);
        EXPECT_TRUE(byType->isChecked()) << "the tree's sort mode carries the check mark";
    }
    SetKeyStateProvider([](int vk) -> short { return vk == VK_SHIFT || vk == VK_CONTROL ? short(0x8000) : short(0); });
    // The menu is a temporary that lives to the end of this statement, so the action found is only
    // tested for null and not kept.
    EXPECT_TRUE(FindAction(pane->BuildContextMenu(PointOf(L"RT_MODE.P"))->Menu(), kCmdCopyId));
}

TEST_F(ModePane, TheUsersModeOptionLimitsTheMenuAndAMissingUserShowsNone)
{
    auto setUser = [&](std::shared_ptr<TVK_RESOURCE> user) {
        UninitTVKExplorerHelper(); // the store forgets its cached user
        InitTVKExplorerHelper();
        // The store owns the agents registered with it, so both tables are created anew and the
        // fixture's pointers are moved to them. The new mode table is empty, while the tree keeps
        // the items it already shows.
        users = new store_double::TableAgent(RT_USER);
        if (user)
            users->records.push_back(user);
        modes = new store_double::TableAgent(RT_MODE);
        RegisterLocalResourceAgent(users);
        RegisterLocalResourceAgent(modes);
    };
    // Option 2: no changes at all.
    setUser(User(L"RT_USER.op", L"user", 2));
    auto menu = pane->BuildContextMenu(PointOf(L"RT_MODE.P"));
    ASSERT_TRUE(menu);
    // With this option the commands stay in the menu, but greyed.
    for (unsigned id : {kCmdAddMode, kCmdModify, kCmdDelete, kCmdRefresh})
        EXPECT_FALSE(FindAction(menu->Menu(), id)->isEnabled()) << id;
    // Option 1 without a right on the item and its group: View to Execute only.
    setUser(User(L"RT_USER.op", L"user", 1));
    HTREEITEM m = pane->Tree()->FindItemByResource(L"RT_MODE.M");
    // The right is cleared on the item and on its group, because this case needs it missing at
    // both levels.
    CModeTreeCtrl::ItemData(m)->fullRight = 0;
    CModeTreeCtrl::ItemData(m->parent())->fullRight = 0;
    menu = pane->BuildContextMenu(PointOf(L"RT_MODE.M"));
    ASSERT_TRUE(menu);
    // Collects the top level in menu order, so the comparison also fails on an extra entry or a
    // changed order.
    std::vector<unsigned> left;
    for (QAction *a : menu->Menu()->actions())
        if (!a->isSeparator())
            left.push_back(a->data().toUInt());
    EXPECT_EQ(left, (std::vector<unsigned>{kCmdView, kCmdExecute, kCmdRefresh})) << "32800 to 32803 that the menu holds";
    EXPECT_FALSE(FindAction(menu->Menu(), kCmdRefresh)->isEnabled());
    // Nobody in the store: no menu.
    setUser(nullptr);
    EXPECT_EQ(pane->BuildContextMenu(PointOf(L"RT_MODE.P")), nullptr);
}

TEST_F(ModePane, DeleteAsksUnlessCtrlIsHeldAndOnlyTheRootSendsNothing)
{
    const std::size_t before = RequestsWithCode(0x2008).size() + RequestsWithCode(0x2007).size();
    Select({L"RT_MODE.ROOT.ID"});
    pane->DeleteSelected();
    // The root is turned down before the question, so the user is not asked about something that
    // cannot be deleted.
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(pane->Busy());
    EXPECT_EQ(pane->Tree()->Anchor(), pane->Tree()->RootItem()) << "the selection stays";
    // Counted after the attempt on the root, so that growth is due to the deletion of RT_MODE.P.
    const std::size_t sent0 = master->Requests().size();
    Select({L"RT_MODE.P"});
    pane->DeleteSelected();
    ASSERT_TRUE(WaitRequests());
    EXPECT_EQ(asked, 1);
    EXPECT_GT(master->Requests().size(), sent0);
    SetKeyStateProvider([](int vk) -> short { return vk == VK_CONTROL ? short(0x8000) : short(0); });
    Select({L"RT_MODE.D"});
    pane->DeleteSelected();
    ASSERT_TRUE(WaitRequests());
    // The count is still 1 from the deletion of RT_MODE.P, so this deletion went through without
    // asking.
    EXPECT_EQ(asked, 1) << "Ctrl held: no question";
    (void)before;
}

// A mode a plan runs: the question names the plan, also with Ctrl held
// (the plan's step would name a deleted mode unannounced); No sends nothing.
TEST_F(ModePane, DeletingAModeAPlanRunsNamesThePlanFirst)
{
    auto *plans = new store_double::TableAgent(RT_PLAN); // owned by the store once registered
    RegisterLocalResourceAgent(plans);
    auto plan = std::make_shared<PLAN_RESOURCE>();
    plan->oid = L"RT_PLAN.morning";
    plan->type = RT_PLAN;
    plan->name = L"Morning";
    PLAN_EVENT apply;
    apply.action = 4; // apply a mode
    apply.targetId = L"RT_MODE.P";
    // The plan applies the mode twice, yet the text expected below names the pair of plan and mode
    // once.
    plan->sequence = {apply, apply};
    {
        std::lock_guard<std::mutex> g(plans->lock);
        plans->records = {plan};
    }
    {
        // The plan pane lists its plans at its start.
        std::list<std::shared_ptr<TVK_RESOURCE>> listed;
        EnumLocalResourceByType(RT_PLAN, listed);
    }
    std::vector<std::wstring> questions;
    // Stays false for the whole test, so a deletion that needs this question is refused.
    bool answer = false;
    pane->askDeleteUsed = [&](QWidget *, const std::wstring &uses) {
        questions.push_back(uses);
        return answer;
    };
    // Ctrl would drop the plain question, so a question that comes up now is due to the plan.
    SetKeyStateProvider([](int vk) -> short { return vk == VK_CONTROL ? short(0x8000) : short(0); });
    const std::size_t sent0 = master->Requests().size();
    Select({L"RT_MODE.P"});
    pane->DeleteSelected();
    ASSERT_TRUE(WaitRequests());
    ASSERT_EQ(questions.size(), 1u);
    // The text gives the names of plan and mode, Morning and Plain, and not their ids.
    EXPECT_EQ(questions[0], L"These plans run the modes to be deleted; their steps will name a deleted mode:\n"
                            L"Plan \"Morning\" runs mode \"Plain\"");
    EXPECT_EQ(asked, 0) << "the plain question is not asked as well";
    EXPECT_FALSE(pane->Busy());
    EXPECT_EQ(master->Requests().size(), sent0) << "No sends nothing";
    // A mode no plan runs: the plain question (none with Ctrl held).
    SetKeyStateProvider({});
    // The count of plan questions stays at 1 while the plain one is asked, since the plan applies
    // only RT_MODE.P.
    Select({L"RT_MODE.M"});
    pane->DeleteSelected();
    ASSERT_TRUE(WaitRequests());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(asked, 1);
}

// Plans the master could not list are no "no plan runs it": the deletion
// question says the plans could not be read, and why, before anything is
// deleted; No sends nothing.
TEST_F(ModePane, DeletingAModeWhenThePlansCannotBeReadSaysSo)
{
    auto *plans = new store_double::TableAgent(RT_PLAN); // owned by the store once registered
    // The cast comes before the shift because moving a 32-bit value by 32 bits is undefined in
    // C++. The result is 0x0001000100000025.
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    // Set before the table is registered, so the first listing already fails.
    plans->typeAnswer = failed;
    RegisterLocalResourceAgent(plans);
    std::vector<std::wstring> questions;
    pane->askDeleteUsed = [&](QWidget *, const std::wstring &uses) {
        questions.push_back(uses);
        return false;
    };
    // Even with Ctrl held the question must come, because unread plans leave open whether the mode
    // is in use.
    SetKeyStateProvider([](int vk) -> short { return vk == VK_CONTROL ? short(0x8000) : short(0); });
    const std::size_t sent0 = master->Requests().size();
    Select({L"RT_MODE.P"});
    pane->DeleteSelected();
    ASSERT_TRUE(WaitRequests());
    SetKeyStateProvider({});
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              ReadFailureText(modeplugin::Text(L"IDS_MODE_USES_UNREAD", L""), failed));
    // Pins the wording itself. The check above builds its expected text from the same language
    // entry and would also pass if that entry were missing on both sides.
    EXPECT_EQ(questions[0].rfind(L"Whether a plan runs the modes to be deleted is not known: the plans could not be "
                                 L"read from the master: ",
                                 0),
              0u);
    EXPECT_EQ(asked, 0) << "the plain question is not asked as well";
    EXPECT_EQ(master->Requests().size(), sent0) << "No sends nothing";
}

// A mode whose wall is gone stays in the tree and says so: a wall deleted
// while the client runs relabels its modes at the master's push; for the
// administrator, a wall the store does not hold is gone already at the
// fill. Another wall's modes and a hot key's label keep their text.
TEST_F(ModePane, AModeOfADeletedWallStaysAndReadsAsOfADeletedWall)
{
    // The fixture's pane was filled before there were walls, so a new one is built once the tables
    // are ready. Until then the pointer is null, so that a fatal check in between does not make
    // TearDown delete the pane twice.
    delete pane;
    pane = nullptr;
    auto *walls = new store_double::TableAgent(RT_WALL); // owned by the store once registered
    RegisterLocalResourceAgent(walls);
    auto wall = [](const wchar_t *oid, const wchar_t *name) {
        auto w = std::make_shared<WALL_RESOURCE>();
        w->oid = oid;
        w->type = RT_WALL;
        w->name = name;
        return w;
    };
    const auto one = wall(L"RT_WALL.one", L"One"), two = wall(L"RT_WALL.two", L"Two");
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records = {one, two};
    }
    {
        std::lock_guard<std::mutex> g(modes->lock);
        auto &root = modes->byGroup[L"RT_MODE.ROOT.ID"];
        // The root also holds a group, for which the cast gives null, so it is skipped. RT_MODE.P
        // goes to the first wall and the other modes here to the second.
        for (auto &r : root)
            if (auto *m = dynamic_cast<BASE_MODE_RESOURCE *>(r.get()))
                m->wallid = r->oid == L"RT_MODE.P" ? one->oid : two->oid;
        auto *m = dynamic_cast<BASE_MODE_RESOURCE *>(modes->byGroup[L"RT_GROUP.G"].front().get());
        // No wall with this id is ever put in the table, so RT_MODE.M counts as orphaned from the
        // first fill.
        m->wallid = L"RT_WALL.gone";
    }
    {
        // The wall view lists the walls at its start.
        std::list<std::shared_ptr<TVK_RESOURCE>> listed;
        EnumLocalResourceByType(RT_WALL, listed);
        ASSERT_EQ(listed.size(), 2u);
    }
    pane = new CModeDlg();
    pane->resize(300, 500);
    pane->show();
    ASSERT_TRUE(SpinUntil([&] { return pane->Tree()->FindItemByResource(L"RT_MODE.M") != nullptr; }));
    auto label = [&](const wchar_t *id) {
        HTREEITEM item = pane->Tree()->FindItemByResource(id);
        // The marker keeps an item that is not in the tree apart from one with an empty label,
        // which the waits below depend on.
        return item ? item->text(0).toStdWString() : std::wstring(L"<none>");
    };
    pane->Tree()->ExpandAllItems();
    ASSERT_TRUE(SpinUntil([&] { return label(L"RT_MODE.M") != L"<none>"; }));
    EXPECT_EQ(label(L"RT_MODE.M"), L"M (deleted wall)") << "its wall is not among the administrator's walls";
    EXPECT_EQ(label(L"RT_MODE.P"), L"Plain");
    EXPECT_EQ(label(L"RT_MODE.D"), L"Desk");

    // The master's push of the deleted wall, on its own thread.
    {
        std::lock_guard<std::mutex> g(walls->lock);
        // The table loses the wall before the event goes out, so a listing made in answer to the
        // push no longer finds it.
        walls->records = {two};
    }
    auto gone = std::make_shared<MSG_RESOURCE_DELETE>();
    gone->resource = one;
    TVKMSG_LIST list{gone};
    // The list is on this function's stack and passed by address; join keeps it alive until the
    // event has been delivered. The label changes only once events run on this thread, hence the
    // wait that follows.
    std::thread([&] { InvokeTVKEvent2(&EVENT_RESOURCE_DELETED, &list, nullptr); }).join();
    EXPECT_TRUE(SpinUntil([&] { return label(L"RT_MODE.P") == L"Plain (deleted wall)"; })) << label(L"RT_MODE.P");
    // RT_MODE.D is on the second wall, so its unchanged label shows that the push touches only
    // modes of the deleted wall.
    EXPECT_EQ(label(L"RT_MODE.D"), L"Desk");
    EXPECT_EQ(label(L"RT_MODE.M"), L"M (deleted wall)");

    // Setting the hot-key labels again keeps the mark.
    pane->RelabelHotKeys();
    EXPECT_EQ(label(L"RT_MODE.P"), L"Plain (deleted wall)");
    EXPECT_EQ(label(L"RT_MODE.D"), L"Desk");
}

TEST_F(ModePane, AddGroupSendsAGroupOfAModeAndARefusalShowsTheResultWindow)
{
    // Replaces the name box and answers at once, so the test does not wait for input.
    pane->askGroupName = [](QWidget *, const std::wstring &) { return std::optional<std::wstring>(L"G2"); };
    // AddGroup goes by the point where the menu was opened. No menu is opened here, so the point
    // is set by hand.
    pane->SetMenuPoint(PointOf(L"RT_MODE.ROOT.ID"));
    // The count before the call is also the index of the first request that the call sends.
    const std::size_t before = master->Requests().size();
    pane->AddGroup();
    ASSERT_TRUE(WaitRequests());
    ASSERT_GT(master->Requests().size(), before);
    const fake::Received add = master->Requests()[before];
    EXPECT_EQ(add.header.code, 0x2006u);
    const auto at = add.body.find(L"RT_GROUP.");
    ASSERT_NE(at, std::wstring::npos) << QString::fromStdWString(add.body).toStdString();
    // The prefix RT_GROUP. has 9 characters and a UUID in text form has 36, four of them hyphens,
    // so the piece checked is exactly the id made for the new group.
    const std::wstring uuid = add.body.substr(at + 9, 36);
    EXPECT_EQ(std::count(uuid.begin(), uuid.end(), L'-'), 4) << QString::fromStdWString(uuid).toStdString();
    EXPECT_NE(add.body.find(L"G2"), std::wstring::npos);
    EXPECT_EQ(failures, 0);
    // The master refuses.
    Answer(fake::Reply(0x00000001'00000007ull));
    pane->AddGroup();
    // The worker is idle before its answer's queued call has run.
    EXPECT_TRUE(SpinUntil([&] { return failures == 1; }));
}

// The wall manager's side of the pre-edit commands.
std::wstring g_preEditAnswer;
std::vector<std::wstring> g_wallMgrCommands;
// The payload is the caller's own map, so the value written under out is how the answer gets back.
void OnPluginCommand(MONITOR_EVENT *e, void *)
{
    auto &command = *static_cast<std::map<std::wstring, std::wstring> *>(e->in);
    // Commands for other plug-ins reach this listener too and are neither recorded nor answered.
    if (command[L"dst"] != L"QCL_DisplayWallMgr.so")
        return;
    g_wallMgrCommands.push_back(command[L"cmd"]);
    if (command[L"cmd"] == L"getEnablePreEdit")
        command[L"out"] = g_preEditAnswer;
}

TEST_F(ModePane, PreEditFollowsTheWallManagersAnswer)
{
    RegisterMonitorEvent(&EVENT_PLUGIN_COMMAND, nullptr, &OnPluginCommand, nullptr);
    g_wallMgrCommands.clear();
    for (const wchar_t *answer : {L"1", L"0"}) {
        g_preEditAnswer = answer;
        // The menu is built again for each answer, since whether the entry is enabled is settled
        // while it is being built.
        auto menu = pane->BuildContextMenu(PointOf(L"RT_MODE.P"));
        ASSERT_TRUE(menu);
        EXPECT_EQ(FindAction(menu->Menu(), kCmdPreEdit)->isEnabled(), std::wstring(answer) == L"1");
    }
    // Called without the menu, while the last answer is still 0: the greying belongs to the menu,
    // and the command is sent all the same.
    pane->OnCommand(kCmdPreEdit);
    // Only the last command is compared, because building the menus has already recorded queries.
    EXPECT_EQ(g_wallMgrCommands.back(), L"openModePreEdit");
    RemoveMonitorEvent(&EVENT_PLUGIN_COMMAND, &OnPluginCommand);
}

TEST_F(ModePane, ASaveModeRequestOpensTheEditorForItsGroupOnly)
{
    SAVE_MODE_REQUEST empty;
    CSaveModeEvent e1(empty);
    // sendEvent delivers before it returns, so the result can be checked at once, and the event
    // may live on the stack. postEvent would take ownership of it.
    QCoreApplication::sendEvent(pane, &e1);
    EXPECT_TRUE(g_editorCalls.empty());
    SAVE_MODE_REQUEST request;
    request.groupId = L"RT_MODE.ROOT.ID";
    CSaveModeEvent e2(request);
    QCoreApplication::sendEvent(pane, &e2);
    ASSERT_EQ(g_editorCalls.size(), 1u);
    EXPECT_EQ(g_editorCalls[0].kind, kEditorAdd);
    EXPECT_EQ(g_editorCalls[0].group, L"RT_MODE.ROOT.ID");
    // The mode is empty because the editor is asked to add one and not to change an existing one.
    EXPECT_EQ(g_editorCalls[0].mode, L"");
}

TEST_F(ModePane, CopyIdCopiesIdsOrIdsAndNames)
{
    Select({L"RT_MODE.P"});
    pane->CopySelectedIds();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), L"RT_MODE.P");
    Select({L"RT_MODE.P", L"RT_MODE.D"});
    pane->CopySelectedIds();
    // A single item gives the bare id. Several give one line each, id, three tabs and name, with
    // CR LF between the lines and none after the last.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), L"RT_MODE.P\t\t\tPlain\r\nRT_MODE.D\t\t\tDesk");
}

TEST_F(ModePane, DraggingModesIntoGroups)
{
    Select({L"RT_MODE.P", L"RT_GROUP.G"});
    EXPECT_EQ(pane->MakeDragData(), nullptr) << "a group in the selection drags nothing";
    Select({L"RT_MODE.P"});
    std::unique_ptr<CResourceDragData> data = pane->MakeDragData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->ResourceType(), RT_MODE);
    EXPECT_TRUE(data->hasFormat(QString::fromStdWString(ClipboardFormatMimeType(ModeDragFormat()))));
    // Onto a mode: into that mode's group.
    auto target = pane->DropTarget(data.get(), PointOf(L"RT_MODE.M"));
    ASSERT_TRUE(target);
    // RT_MODE.M lies in RT_GROUP.G, so the drop resolves to its parent.
    EXPECT_EQ(target->oid, L"RT_GROUP.G");
    // Empty space is no target.
    EXPECT_EQ(pane->DropTarget(data.get(), QPoint(20, pane->Tree()->viewport()->height() - 3)), nullptr);
    // Another process's data under the same MIME type is refused.
    QMimeData foreign;
    foreign.setData(QString::fromStdWString(ClipboardFormatMimeType(ModeDragFormat())), "0x1234");
    EXPECT_EQ(pane->DropTarget(&foreign, PointOf(L"RT_GROUP.G")), nullptr);
    EXPECT_FALSE(pane->DropOnTree(&foreign, PointOf(L"RT_GROUP.G")));
    // A real drop sends the move.
    const std::size_t before = master->Requests().size();
    // True says that the drop was accepted. The request goes out through the worker, so it is
    // looked for only after the pane is idle.
    ASSERT_TRUE(pane->DropOnTree(data.get(), PointOf(L"RT_GROUP.G")));
    ASSERT_TRUE(WaitRequests());
    ASSERT_GT(master->Requests().size(), before);
    EXPECT_EQ(master->Requests()[before].header.code, 0x2009u);
}

TEST_F(ModePane, TheWallDropHandlerTakesOnlyOurDataAndIsWithdrawnWithThePane)
{
    ASSERT_EQ(g_dropHandlers.count(ModeDragFormat()), 1u);
    // A copy, because the map entry disappears with the pane and the handler is called once more
    // after that.
    WALL_DROP_HANDLER handler = g_dropHandlers[ModeDragFormat()];
    QMimeData foreign;
    foreign.setData(QString::fromStdWString(ClipboardFormatMimeType(ModeDragFormat())), "x");
    WALL_RESOURCE wall;
    wall.oid = L"RT_WALL.demo";
    DISPALYWALLDROPINFO info;
    info.wall = &wall;
    int executed = 0;
    // Counts the applies and checks each one: the wall comes from the drop info, the mode from the
    // dragged selection.
    ReplaceModeApplyRequests([&](const ModeApplyRequest &r, std::wstring &) {
        ++executed;
        EXPECT_EQ(r.newWallId, L"RT_WALL.demo");
        EXPECT_EQ(r.modeId, L"RT_MODE.P") << "the first of the dropped modes";
        return std::uint64_t(0);
    });
    handler(ModeDragFormat(), &foreign, &info);
    // A start that was queued instead of run at once would show up here.
    QCoreApplication::processEvents();
    EXPECT_EQ(executed, 0);
    // Two modes are dropped, but the count must reach only 1, with the first one selected,
    // RT_MODE.P.
    Select({L"RT_MODE.P", L"RT_MODE.D"});
    std::unique_ptr<CResourceDragData> data = pane->MakeDragData();
    handler(ModeDragFormat(), data.get(), &info);
    ASSERT_TRUE(SpinUntil([&] { return executed == 1; }));
    // The drag data belongs to the test and outlives the pane it came from, so the late call below
    // still passes valid data.
    delete pane;
    pane = nullptr;
    EXPECT_EQ(g_dropHandlers.count(ModeDragFormat()), 0u) << "withdrawn with the pane";
    handler(ModeDragFormat(), data.get(), &info); // the old handler finds no pane
    QCoreApplication::processEvents();
    EXPECT_EQ(executed, 1);
    ReplaceModeApplyRequests({});
}

// The plug-in's own boxes, shown for real: the deletion question is captioned
// "Confirm", an editor's refusal "Information".
TEST_F(ModePane, TheDeletionQuestionIsCaptionedConfirmAndARefusalInformation)
{
    CModeDlg own; // with the pane's own question
    // NextBox runs the call and answers the box that appears. With kNo, askDelete has to return
    // false.
    const uitest::SeenBox asked = uitest::NextBox([&] { EXPECT_FALSE(own.askDelete(&own)); }, CMsgBoxDlg::kNo);
    ASSERT_TRUE(asked.shown);
    EXPECT_EQ(asked.caption, L"Confirm");
    EXPECT_EQ(asked.text, Text(L"IDS_DELETE_SELECTEDRESOURCE"));
    // The refusal shows the same text key as the question, so the caption alone tells the two
    // boxes apart.
    CAddLocalAppDlg app(1, L"", L"", nullptr);
    const uitest::SeenBox told =
        uitest::NextBox([&] { app.showMessage(L"IDS_DELETE_SELECTEDRESOURCE"); }, CMsgBoxDlg::kOk);
    ASSERT_TRUE(told.shown);
    EXPECT_EQ(told.caption, L"Information");
}

} // namespace
