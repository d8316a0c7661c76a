// The plan pane in process against the fake master: the tree and its
// pictures, the menu's table by what is hit and by the operator's plan
// right, Execute and the refusal of automatic plans, delete, groups, the
// drag of plans between groups and its scrolling, the sort by type, the
// hot-key labels, and the group dialog.
#include "PlanTestSupport.h"

#include "pane/PlanDlg.h"
#include "pane/PlanGroupDlg.h"
#include "pane/PlanHotKeyOptManager.h"
#include "run/ExecutePlanDlg.h"

#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <MsgBoxCapture.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace plantest;
using namespace planplugin;

namespace {

// One call of the run hook. planId is empty when the hook got no plan; key is -1 for a run started
// from the pane, otherwise the code of the hot key pressed.
struct RunCall {
    std::wstring planId;
    std::int32_t key;
};
// Global because RecordRun is a free function without a context argument. SetUp clears it, so the
// runs of one test do not count in the next.
std::vector<RunCall> g_runs;
// Takes the place of the run dialog: it notes the call and returns at once, so Execute does not
// block in a modal loop.
void RecordRun(const std::shared_ptr<TVK_RESOURCE> &plan, std::int32_t key, QWidget *)
{
    g_runs.push_back({plan ? plan->oid : L"", key});
}

// Searches depth first, going into a sub-menu before comparing the action that opens it. A null
// result means that the command is not in the menu at all, which is different from being greyed.
QAction *FindAction(QMenu *menu, unsigned id)
{
    for (QAction *a : menu->actions()) {
        if (a->menu())
            if (QAction *inner = FindAction(a->menu(), id))
                return inner;
        // A separator without data also converts to 0, so it is ruled out explicitly and cannot
        // pass for a command.
        if (a->data().toUInt() == id && !a->isSeparator())
            return a;
    }
    return nullptr;
}

// A live pane whose dialogs are replaced by recorders: failures and questions are counted,
// refusals and editor calls are kept in order. Tests drive the pane through its commands and then
// look at these members, at g_runs and at what the fake master received.
class PlanPane : public PlanFixture {
protected:
    // The plans must be in the store before MakePane, which waits for one of them to appear. The
    // hot-key set belongs to a singleton that outlives each test, and the tree builds its labels
    // from it, so it is emptied first.
    void SetUp() override
    {
        PlanFixture::SetUp();
        FillPlans();
        CPlanHotKeyOptManager::Instance().LiveSet().keys.clear();
        SetPlanRunHook(&RecordRun);
        g_runs.clear();
        MakePane();
    }
    // The pane goes first, while the store, the hook and the hot-key set it may use still exist.
    // The process-wide settings are put back next, and the base fixture is taken down last.
    void TearDown() override
    {
        delete pane;
        SetPlanRunHook(nullptr);
        SetKeyStateProvider({});
        CPlanHotKeyOptManager::Instance().LiveSet().keys.clear();
        PlanFixture::TearDown();
    }
    // Can be called again in a test to get a tree built from a changed store. waitFor names an
    // item that must have arrived before the test goes on; a test that adds many plans passes the
    // last one.
    void MakePane(const wchar_t *waitFor = L"RT_PLAN.P1")
    {
        delete pane;
        pane = new CPlanDlg();
        pane->resize(300, 500);
        pane->show();
        pane->showResourceFailure = [this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
        // Answers yes, so that a deletion goes through without a box; tests that want a refusal
        // replace it.
        pane->askDelete = [this](QWidget *) {
            ++asked;
            return true;
        };
        pane->tellRefusal = [this](QWidget *, const std::wstring &text) { refusals.push_back(text); };
        pane->openEditor = [this](int kind, const std::wstring &group, const std::wstring &plan, QWidget *) {
            editor.push_back({kind, group, plan});
        };
        // The tree is not filled when the constructor returns, hence the wait. A failed ASSERT
        // leaves MakePane but not its caller, so a test would still continue with an incomplete
        // tree.
        ASSERT_TRUE(SpinUntil([&] { return pane->Tree()->FindItemByResource(waitFor) != nullptr; }));
    }
    // Gives the centre of the item's row in viewport coordinates, as the menu, the drag and the
    // mouse clicks expect. The item must exist and its parents must be expanded, or there is no
    // row to measure.
    QPoint PointOf(const std::wstring &id) const
    {
        return pane->Tree()->visualItemRect(pane->Tree()->FindItemByResource(id)).center();
    }
    // Clearing first makes the given ids the whole selection, whatever an earlier step had
    // selected.
    void Select(const std::vector<std::wstring> &ids)
    {
        pane->Tree()->ClearSelection();
        for (const auto &id : ids)
            pane->Tree()->SelectItemsEx(pane->Tree()->FindItemByResource(id), true);
    }
    // Returns false when the pane is still busy as SpinUntil gives up. Tests call it before they
    // count requests, because a command returns before its request is finished.
    bool WaitRequests() { return SpinUntil([&] { return !pane->Busy(); }); }
    // Returns copies in the order of arrival, so back() is the latest request with that code.
    std::vector<fake::Received> RequestsWithCode(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    // Restarts the helper, registers the agents with the new user and fills the plans again. A
    // null user stands for one missing from the store. The pane is left alone: tests that need the
    // tree to list the new store call MakePane afterwards, while the menu already follows the new
    // user.
    void SetUser(std::shared_ptr<TVK_RESOURCE> user)
    {
        UninitTVKExplorerHelper(); // the store forgets its cached user
        InitTVKExplorerHelper();
        RegisterAgents(std::move(user));
        FillPlans();
    }
    struct EditorCall {
        int kind;
        std::wstring group, plan;
    };
    // The hooks set in MakePane write to the members below. They add up over a whole test, even
    // when the pane is rebuilt, so tests compare them with totals.
    CPlanDlg *pane = nullptr;
    int failures = 0, asked = 0;
    std::vector<std::wstring> refusals;
    std::vector<EditorCall> editor;
};

TEST_F(PlanPane, TheTreeShowsGroupsAndPlansWithTheirPicturesOnTheDarkGround)
{
    CPlanTreeCtrl *tree = pane->Tree();
    HTREEITEM root = tree->RootItem();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0).toStdWString(), DeviceType2LocalStr(RT_PLAN));
    // The group opens some time after its plans have been loaded, so the expansion is waited for
    // as well.
    ASSERT_TRUE(SpinUntil([&] { return tree->FindItemByResource(L"RT_GROUP.PG")->isExpanded(); }));
    struct Case {
        const wchar_t *id;
        int image;
    };
    for (const Case &c : {Case{L"RT_GROUP.PG", CPlanTreeCtrl::kGroupImage}, Case{L"RT_PLAN.P1", CPlanTreeCtrl::kManualImage},
                          Case{L"RT_PLAN.A", CPlanTreeCtrl::kAutomaticImage}}) {
        HTREEITEM item = tree->FindItemByResource(c.id);
        ASSERT_TRUE(item);
        // The index computed from the record and the icon set on the item are checked separately:
        // a right index with an icon that was not loaded would still fail.
        EXPECT_EQ(CPlanTreeCtrl::PlanImageIndex(*CPlanTreeCtrl::ItemData(item)->resource), c.image);
        EXPECT_FALSE(item->icon(0).isNull()) << QString::fromWCharArray(c.id).toStdString();
    }
    // QIcon has no comparison, so both icons are rendered at the same size and compared as images.
    const QImage manual = tree->FindItemByResource(L"RT_PLAN.P1")->icon(0).pixmap(16, 16).toImage();
    const QImage automatic = tree->FindItemByResource(L"RT_PLAN.A")->icon(0).pixmap(16, 16).toImage();
    EXPECT_NE(manual, automatic) << "manual and automatic plans look different";
    EXPECT_EQ(tree->palette().color(QPalette::Base), QColor(52, 52, 52));
    EXPECT_EQ(tree->palette().color(QPalette::Text), QColor(Qt::white));
}

TEST_F(PlanPane, TheMenuTableForTheAdministrator)
{
    struct Case {
        const char *what;
        std::optional<std::wstring> at; // none: empty space
        std::vector<unsigned> enabled, greyed;
    };
    // A command listed under neither heading is not checked for that row; Refresh, for example, is
    // asserted for empty space alone. The manual and the automatic plan differ in one command,
    // Execute, which moves from enabled to greyed.
    const std::vector<Case> cases = {
        {"empty space", std::nullopt, {kCmdAddPlan, kCmdRefresh}, {kCmdView, kCmdExecute, kCmdModify, kCmdDelete, kCmdAddGroup}},
        {"the root", L"RT_PLAN.ROOT.ID", {kCmdAddGroup, kCmdAddPlan}, {kCmdModify, kCmdDelete}},
        {"a group", L"RT_GROUP.PG", {kCmdAddPlan, kCmdModify, kCmdDelete}, {kCmdAddGroup, kCmdView, kCmdExecute}},
        {"a manual plan", L"RT_PLAN.P1", {kCmdView, kCmdExecute, kCmdModify, kCmdDelete}, {kCmdAddGroup}},
        {"an automatic plan", L"RT_PLAN.A", {kCmdView, kCmdModify, kCmdDelete}, {kCmdExecute, kCmdAddGroup}},
    };
    for (const Case &c : cases) {
        // Three pixels above the lower edge lies below the last row, since the few plans do not
        // fill a pane 500 pixels high. The empty-space row comes first in the table, before any
        // other row has selected something.
        const QPoint at = c.at ? PointOf(*c.at) : QPoint(40, pane->Tree()->viewport()->height() - 3);
        if (c.at)
            Select({*c.at});
        // The menu owns its actions, so the pointers from FindAction are good just as long as this
        // unique_ptr holds it.
        std::unique_ptr<CSUIMenu> menu = pane->BuildContextMenu(at);
        ASSERT_TRUE(menu) << c.what;
        for (unsigned id : c.enabled) {
            QAction *a = FindAction(menu->Menu(), id);
            ASSERT_TRUE(a) << c.what << " " << id;
            EXPECT_TRUE(a->isEnabled()) << c.what << " enables " << id;
        }
        for (unsigned id : c.greyed) {
            QAction *a = FindAction(menu->Menu(), id);
            ASSERT_TRUE(a) << c.what << " " << id;
            EXPECT_FALSE(a->isEnabled()) << c.what << " greys " << id;
        }
        EXPECT_EQ(FindAction(menu->Menu(), kCmdCopyId), nullptr) << "Copy ID only with Shift and Ctrl";
        QAction *byType = FindAction(menu->Menu(), kCmdSortByType);
        ASSERT_TRUE(byType);
        EXPECT_TRUE(byType->isChecked()) << "the tree's sort mode carries the check mark";
        EXPECT_FALSE(FindAction(menu->Menu(), kCmdSortByNameUp)->isChecked());
    }
    // The provider mimics the Windows key state, where the high bit, 0x8000, means that the key is
    // down.
    SetKeyStateProvider([](int vk) -> short { return vk == VK_SHIFT ? short(0x8000) : short(0); });
    // The temporary menu lives to the end of the full expression, so the pointer is still valid
    // when it is tested for null.
    EXPECT_FALSE(FindAction(pane->BuildContextMenu(PointOf(L"RT_PLAN.P1"))->Menu(), kCmdCopyId)) << "Shift alone";
    SetKeyStateProvider([](int vk) -> short { return vk == VK_SHIFT || vk == VK_CONTROL ? short(0x8000) : short(0); });
    EXPECT_TRUE(FindAction(pane->BuildContextMenu(PointOf(L"RT_PLAN.P1"))->Menu(), kCmdCopyId));
}

// Every item of the menu, the sort sub-menu's own title included, reads in
// the interface's language, as the skinned menu draws it (its records).
TEST_F(PlanPane, TheMenuReadsInTheInterfacesLanguage)
{
    std::unique_ptr<CSUIMenu> menu = pane->BuildContextMenu(PointOf(L"RT_PLAN.P1"));
    ASSERT_TRUE(menu);
    std::vector<std::wstring> shown;
    for (const auto &r : menu->Records())
        shown.push_back(r->text);
    // The titles of sub-menus and the items inside them are held by different menus, so the
    // records of both levels are gathered before the check.
    for (const auto &sub : menu->SubMenus())
        for (const auto &r : sub->Records())
            shown.push_back(r->text);
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::wstring(L"Sort")), shown.end());
    // Unicode puts the CJK blocks from U+2E80 upwards, so a text left untranslated in such a
    // script has a character at or above that limit. The limit says nothing about a text in
    // another Latin-script language.
    for (const std::wstring &text : shown)
        for (const wchar_t c : text)
            EXPECT_LT(static_cast<unsigned>(c), 0x2E80u) << "an item in another language: " << QString::fromStdWString(text).toStdString();
}

TEST_F(PlanPane, ThePlanRightGreysWhatChanges)
{
    // Plan right 2, and a user missing from the store, grey everything that
    // changes but Add group on the root.
    for (std::shared_ptr<TVK_RESOURCE> user : {std::shared_ptr<TVK_RESOURCE>(User(L"RT_USER.op", L"user", 2)),
                                               std::shared_ptr<TVK_RESOURCE>()}) {
        // The pane built in SetUp stays, so the changed menu shows that the right is looked up
        // when the menu is built and not when the pane is made.
        SetUser(user);
        for (const wchar_t *at : {L"RT_PLAN.P1", L"RT_PLAN.ROOT.ID"}) {
            Select({at});
            auto menu = pane->BuildContextMenu(PointOf(at));
            ASSERT_TRUE(menu);
            for (unsigned id : {kCmdAddPlan, kCmdModify, kCmdDelete, kCmdRefresh})
                EXPECT_FALSE(FindAction(menu->Menu(), id)->isEnabled()) << (user ? "right 2 " : "no user ") << id;
        }
        // The menu is built once more at the root, as Add group is tied to the place clicked and
        // not to the plan right.
        auto menu = pane->BuildContextMenu(PointOf(L"RT_PLAN.ROOT.ID"));
        EXPECT_TRUE(FindAction(menu->Menu(), kCmdAddGroup)->isEnabled()) << "not Add group";
    }
    // Plan right 1 (the login is not the administrator): a plan with access
    // in a group without it may not be deleted.
    LoginAs(L"RT_USER.op");
    SetUser(User(L"RT_USER.op", L"user", 1));
    HTREEITEM p1 = pane->Tree()->FindItemByResource(L"RT_PLAN.P1");
    // The rights are written straight into the item data to get a mix of plan and group. Delete
    // needs access to the plan and to the group that holds it, so 1 on the plan and 0 on its
    // parent greys it, while Modify looks at the plan and stays enabled.
    CPlanTreeCtrl::ItemData(p1)->fullRight = 1;
    CPlanTreeCtrl::ItemData(p1->parent())->fullRight = 0;
    Select({L"RT_PLAN.P1"});
    auto menu = pane->BuildContextMenu(PointOf(L"RT_PLAN.P1"));
    EXPECT_FALSE(FindAction(menu->Menu(), kCmdDelete)->isEnabled());
    EXPECT_TRUE(FindAction(menu->Menu(), kCmdModify)->isEnabled());
    // Without access on either only view and execute stay.
    CPlanTreeCtrl::ItemData(p1)->fullRight = 0;
    // Rights are read as the menu is built, so the change needs a new menu but no new tree.
    menu = pane->BuildContextMenu(PointOf(L"RT_PLAN.P1"));
    EXPECT_FALSE(FindAction(menu->Menu(), kCmdModify)->isEnabled());
    EXPECT_TRUE(FindAction(menu->Menu(), kCmdView)->isEnabled());
}

TEST_F(PlanPane, ExecuteRunsManualPlansAndRefusesAutomaticOnes)
{
    Select({L"RT_PLAN.P1"});
    // The command goes through the pane to the run hook, which is RecordRun here, so the call can
    // be checked right after it returns.
    pane->OnCommand(kCmdExecute);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].planId, L"RT_PLAN.P1");
    EXPECT_EQ(g_runs[0].key, -1) << "from the pane";
    EXPECT_TRUE(refusals.empty());
    // The double click on an automatic plan.
    const QPoint at = PointOf(L"RT_PLAN.A");
    // Sent to the viewport, because a Qt item view gets its mouse events there. The refusal is
    // then waited for rather than expected at once.
    QTest::mouseDClick(pane->Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(SpinUntil([&] { return !refusals.empty(); }));
    EXPECT_EQ(refusals[0], Text(L"IDS_STR_ERROR_AUTOPLAN"));
    EXPECT_EQ(g_runs.size(), 1u);
    // A group runs nothing and says nothing.
    Select({L"RT_GROUP.PG"});
    // Both totals stay as they were after the earlier steps: one run and one refusal.
    pane->ExecuteSelected();
    EXPECT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(refusals.size(), 1u);
}

// The real run hook: Execute opens the run dialog of the plan's record, with
// its lines and the caption naming its wall.
TEST_F(PlanPane, ExecuteOpensTheRunDialogOfThePlan)
{
    {
        // The locks of the three stores are taken one after the other and all released at the end
        // of this block, before Execute opens the dialog that looks up the wall and the mode.
        std::lock_guard<std::mutex> gw(walls->lock);
        auto wall = std::make_shared<WALL_RESOURCE>();
        wall->oid = L"RT_WALL.1";
        wall->type = RT_WALL;
        wall->name = L"Demo wall";
        walls->records = {wall};
        std::lock_guard<std::mutex> gm(modes->lock);
        auto mode = std::make_shared<MODE_RESOURCE>();
        mode->oid = L"RT_MODE.M";
        mode->type = RT_MODE;
        mode->name = L"M";
        modes->records = {mode};
        std::lock_guard<std::mutex> gp(plans->lock);
        for (auto &r : plans->byGroup[L"RT_GROUP.PG"])
            if (r->oid == L"RT_PLAN.P1") {
                // The record is changed in place, so the pane's next lookup sees the wall and the
                // three steps. The cast is unchecked and relies on this id belonging to a
                // PLAN_RESOURCE.
                auto plan = std::static_pointer_cast<PLAN_RESOURCE>(r);
                plan->wallid = L"RT_WALL.1";
                plan->sequence = {{4, 0, L"RT_MODE.M", L""}, {3, 1000, L"", L""}, {1, 0, L"RT_WALL.1", L""}};
            }
    }
    // Replaces the recorder from SetUp with the real dialog for this test; TearDown removes it
    // again.
    SetPlanRunHook(&ShowExecutePlanDialog);
    std::wstring caption;
    // Starts at -1, which no list can report, so a dialog that did not appear fails the count
    // below instead of passing as an empty one.
    int lines = -1;
    // OnCommand does not return until the modal dialog closes, so the checks have to run from a
    // timer that the dialog's own event loop serves.
    QTimer probe; // looks from inside the dialog's own loop
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<CDlgExecutePlan *>(QApplication::activeModalWidget())) {
            // Stopped before anything else, so that no further tick handles the same dialog while
            // it is closing.
            probe.stop();
            caption = d->windowTitle().toStdWString();
            lines = d->Lines()->count();
            // Without the key press the dialog would stay open and the test would hang in
            // OnCommand.
            QTest::keyClick(d, Qt::Key_Escape);
        }
    });
    probe.start(10);
    Select({L"RT_PLAN.P1"});
    pane->OnCommand(kCmdExecute);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(caption, ui::FormatLangText(Text(L"IDS_STR_PLANEXECUTE"), {std::wstring(L"Demo wall")}));
}

TEST_F(PlanPane, ViewAddAndModifyOpenTheEditorWithTheGroupAtTheMenuPoint)
{
    Select({L"RT_PLAN.P1"});
    // The group comes from the menu point and the plan from the selection. The point on P1 yields
    // the group that holds it, while the point on a group yields that group itself.
    pane->SetMenuPoint(PointOf(L"RT_PLAN.P1"));
    pane->OnCommand(kCmdView);
    pane->OnCommand(kCmdModify);
    pane->SetMenuPoint(PointOf(L"RT_GROUP.PG"));
    pane->OnCommand(kCmdAddPlan);
    ASSERT_EQ(editor.size(), 3u);
    EXPECT_EQ(editor[0].kind, kEditorView);
    EXPECT_EQ(editor[0].group, L"RT_GROUP.PG") << "a plan's group";
    EXPECT_EQ(editor[0].plan, L"RT_PLAN.P1");
    EXPECT_EQ(editor[1].kind, kEditorModify);
    EXPECT_EQ(editor[2].kind, kEditorAdd);
    EXPECT_EQ(editor[2].group, L"RT_GROUP.PG");
    // P1 is still selected at this moment, yet Add passes no plan: a new plan does not take over
    // the selected one's id.
    EXPECT_EQ(editor[2].plan, L"");
}

TEST_F(PlanPane, DeleteAsksUnlessCtrlIsHeldAndOnlyTheRootSendsNothing)
{
    // The root cannot be deleted, so the command ends before the question: neither the counter nor
    // the number of requests moves.
    Select({L"RT_PLAN.ROOT.ID"});
    const std::size_t sent0 = master->Requests().size();
    pane->DeleteSelected();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(master->Requests().size(), sent0);
    Select({L"RT_PLAN.P1"});
    pane->DeleteSelected();
    ASSERT_TRUE(WaitRequests());
    EXPECT_EQ(asked, 1);
    // The sum over the two codes must be one, so a single deletion sends one request and not one
    // of each.
    EXPECT_EQ(RequestsWithCode(0x2008).size() + RequestsWithCode(0x2007).size(), 1u);
    // With Ctrl down the deletion skips askDelete, so the counter stays at 1 although a second
    // plan is deleted.
    SetKeyStateProvider([](int vk) -> short { return vk == VK_CONTROL ? short(0x8000) : short(0); });
    Select({L"RT_PLAN.N"});
    pane->DeleteSelected();
    ASSERT_TRUE(WaitRequests());
    EXPECT_EQ(asked, 1) << "Ctrl held: no question";
    pane->askDelete = [](QWidget *) { return false; };
    // The held Ctrl has to be taken back first; otherwise the question would be skipped and its No
    // would have no effect.
    SetKeyStateProvider({});
    const std::size_t sent1 = master->Requests().size();
    Select({L"RT_PLAN.N"});
    pane->DeleteSelected();
    EXPECT_EQ(master->Requests().size(), sent1) << "No: nothing sent";
}

TEST_F(PlanPane, AddGroupSendsAGroupOfPlansAndARefusalShowsTheResultWindow)
{
    // The marker tells a hook that was not called from one called with an empty name, which is
    // what a new group starts with.
    std::wstring presetSeen = L"unset";
    pane->askGroupName = [&](QWidget *, const std::wstring &preset) {
        presetSeen = preset;
        return std::optional<std::wstring>(L"G2");
    };
    pane->SetMenuPoint(PointOf(L"RT_PLAN.ROOT.ID"));
    // The number of requests so far is also the index of the next one, so Requests()[before] is
    // the first request the command sent.
    const std::size_t before = master->Requests().size();
    pane->OnCommand(kCmdAddGroup);
    ASSERT_TRUE(WaitRequests());
    ASSERT_GT(master->Requests().size(), before);
    const fake::Received add = master->Requests()[before];
    EXPECT_EQ(add.header.code, 0x2006u);
    EXPECT_EQ(presetSeen, L"");
    const auto at = add.body.find(L"RT_GROUP.");
    ASSERT_NE(at, std::wstring::npos) << QString::fromStdWString(add.body).toStdString();
    // The id's prefix has 9 characters and a UUID 36, so offsets 9 to 45 hold the UUID, which must
    // contain its four hyphens. This shows that the new group already has an id of its own when it
    // is sent.
    EXPECT_EQ(std::count(add.body.begin() + at + 9, add.body.begin() + at + 45, L'-'), 4);
    EXPECT_NE(add.body.find(L"G2"), std::wstring::npos);
    EXPECT_NE(add.body.find(L"RT_PLAN.ROOT.ID"), std::wstring::npos) << "under the root";
    EXPECT_EQ(failures, 0);
    // Modify of a group renames it; the master refuses and the result window shows.
    Answer(fake::Reply(0x00000001'00000007ull));
    // The refusal is queued before the command, so the request finds it waiting. Selection and
    // menu point are both set to the group, as they would be after a right click on it.
    Select({L"RT_GROUP.PG"});
    pane->SetMenuPoint(PointOf(L"RT_GROUP.PG"));
    pane->OnCommand(kCmdModify);
    ASSERT_TRUE(WaitRequests());
    EXPECT_EQ(presetSeen, L"PG");
    // The result window is waited for separately, since the pane may stop being busy before the
    // failure is shown.
    EXPECT_TRUE(SpinUntil([&] { return failures == 1; }));
    bool renamed = false;
    // Id and new name must be found in the same body; matching them in two different requests
    // would prove nothing about a rename.
    for (const auto &r : master->Requests())
        renamed = renamed || (r.body.find(L"RT_GROUP.PG") != std::wstring::npos && r.body.find(L"G2") != std::wstring::npos);
    EXPECT_TRUE(renamed) << "the group's id with its new name";
    // Cancelled: nothing sent.
    pane->askGroupName = [](QWidget *, const std::wstring &) { return std::optional<std::wstring>(); };
    const std::size_t sent = master->Requests().size();
    pane->OnCommand(kCmdModify);
    EXPECT_EQ(master->Requests().size(), sent);
}

TEST_F(PlanPane, DraggingCarriesOnlyPlansAndDropsIntoTheTargetsGroup)
{
    CPlanTreeCtrl *tree = pane->Tree();
    // One group among the selected items empties the whole drag; the plans beside it are not
    // carried alone.
    Select({L"RT_PLAN.P1", L"RT_PLAN.N", L"RT_GROUP.PG"});
    EXPECT_TRUE(tree->DragPlans(true).empty()) << "a group in the selection: no drag";
    Select({L"RT_PLAN.P1", L"RT_PLAN.N"});
    EXPECT_EQ(tree->DragPlans(true).size(), 2u);
    // N loses access and P1 gets it, so the call with false returns P1 alone. The same two plans
    // both came back from the call with true above.
    CPlanTreeCtrl::ItemData(tree->FindItemByResource(L"RT_PLAN.N"))->fullRight = 0;
    CPlanTreeCtrl::ItemData(tree->FindItemByResource(L"RT_PLAN.P1"))->fullRight = 1;
    const auto dragged = tree->DragPlans(false);
    ASSERT_EQ(dragged.size(), 1u) << "without access left out";
    EXPECT_EQ(dragged[0]->oid, L"RT_PLAN.P1");

    struct Case {
        const wchar_t *from, *onto, *group;
    };
    // A drop on a group goes into that group, a drop on a plan into the group holding the plan,
    // and a drop on the root into the root. The second row therefore names P1 as the target but
    // expects RT_GROUP.PG in the request.
    for (const Case &c : {Case{L"RT_PLAN.N", L"RT_GROUP.PG", L"RT_GROUP.PG"}, Case{L"RT_PLAN.N", L"RT_PLAN.P1", L"RT_GROUP.PG"},
                          Case{L"RT_PLAN.P1", L"RT_PLAN.ROOT.ID", L"RT_PLAN.ROOT.ID"}}) {
        // Counted anew for each row, since the requests of earlier rows stay in the master's list.
        const std::size_t before = RequestsWithCode(0x2009).size();
        HTREEITEM from = tree->FindItemByResource(c.from);
        // The drag is started by hand with the source item and the records it carries, so no real
        // mouse moves are needed. DragMoveTo then sets the target, and DragDrop acts on the last
        // target set.
        tree->BeginPlanDrag(from, {CPlanTreeCtrl::ItemData(from)->resource});
        ASSERT_TRUE(tree->Dragging());
        tree->DragMoveTo(PointOf(c.onto));
        EXPECT_EQ(tree->DropTarget(), tree->FindItemByResource(c.onto));
        EXPECT_TRUE(tree->FindItemByResource(c.onto)->data(0, Qt::BackgroundRole).isValid()) << "drop highlight";
        tree->DragDrop();
        EXPECT_FALSE(tree->Dragging());
        ASSERT_TRUE(WaitRequests());
        const auto moves = RequestsWithCode(0x2009);
        ASSERT_EQ(moves.size(), before + 1) << QString::fromWCharArray(c.onto).toStdString();
        // The body must name both the receiving group and the plan moved; either alone would not
        // show which plan went where.
        EXPECT_NE(moves.back().body.find(c.group), std::wstring::npos) << QString::fromStdWString(moves.back().body).toStdString();
        EXPECT_NE(moves.back().body.find(c.from), std::wstring::npos);
    }
    // Onto itself, and onto the strip at the left: nothing.
    const std::size_t before = RequestsWithCode(0x2009).size();
    HTREEITEM n = tree->FindItemByResource(L"RT_PLAN.N");
    tree->BeginPlanDrag(n, {CPlanTreeCtrl::ItemData(n)->resource});
    // The target is the dragged plan itself, so the drop ends the drag without a request.
    tree->DragMoveTo(PointOf(L"RT_PLAN.N"));
    tree->DragDrop();
    tree->BeginPlanDrag(n, {CPlanTreeCtrl::ItemData(n)->resource});
    // The height is that of a group that would accept the drop, but 5 pixels from the left edge
    // lies in the strip that counts as no target.
    tree->DragMoveTo(QPoint(5, PointOf(L"RT_GROUP.PG").y()));
    tree->DragDrop();
    EXPECT_FALSE(WaitRequests() && RequestsWithCode(0x2009).size() != before);
    // A refusal shows the result window.
    Answer(fake::Reply(0x00000001'00000007ull));
    // A move the master refuses uses the same failure hook as the other commands, so the count
    // goes from 0 to 1.
    tree->BeginPlanDrag(n, {CPlanTreeCtrl::ItemData(n)->resource});
    tree->DragMoveTo(PointOf(L"RT_GROUP.PG"));
    tree->DragDrop();
    EXPECT_TRUE(SpinUntil([&] { return failures == 1; }));
}

TEST_F(PlanPane, TheScrollStepAndTheHoverTimer)
{
    // The step is the number of timer ticks per scroll, so a smaller one scrolls faster. Near the
    // edge it stays at 6, at 40 pixels it is 4, and far out it does not drop below 1.
    const std::vector<std::pair<int, int>> steps = {{0, 6}, {5, 6}, {19, 6}, {40, 4}, {100, 1}, {200, 1}};
    for (const auto &[distance, step] : steps)
        EXPECT_EQ(CPlanTreeCtrl::ScrollStep(distance), step) << distance;
    // Many plans, the pointer 30 pixels above the tree: every fourth tick scrolls.
    SetUser(User(L"RT_USER.admin", L"user", 0)); // a fresh store that lists them
    {
        std::lock_guard<std::mutex> g(plans->lock);
        for (int i = 0; i < 80; ++i)
            plans->byGroup[L"RT_PLAN.ROOT.ID"].push_back(Plan(L"RT_PLAN.X" + std::to_wstring(i), L"X" + std::to_wstring(i)));
    }
    // X79 is the last plan added, so once it is in the tree the others have been listed too.
    MakePane(L"RT_PLAN.X79");
    CPlanTreeCtrl *tree = pane->Tree();
    // The range follows the tree's delayed layout of the 80 rows.
    ASSERT_TRUE(SpinUntil([&] { return tree->verticalScrollBar()->maximum() > 0; }));
    // Starting at the bottom leaves room to scroll upwards; at the top the value could not fall
    // and the last check would fail.
    tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum());
    const QPoint above = tree->viewport()->mapToGlobal(QPoint(50, -30)); // 30 above the edge: 40 beyond the band
    // The tree asks this function for the pointer's position, so the test does not depend on the
    // real mouse. The point is captured by value, in global coordinates.
    tree->cursorPos = [above] { return above; };
    HTREEITEM n = tree->FindItemByResource(L"RT_PLAN.X79");
    tree->BeginPlanDrag(n, {CPlanTreeCtrl::ItemData(n)->resource});
    const int value = tree->verticalScrollBar()->value();
    // The ticks are given by hand instead of waiting for the timer. A distance of 40 has a step of
    // 4, so eight ticks scroll twice.
    for (int i = 0; i < 8; ++i)
        tree->OnScrollTimer();
    EXPECT_EQ(tree->ScrollsDone(), 2) << "ticks 4 and 8";
    EXPECT_LT(tree->verticalScrollBar()->value(), value);
    // Hover: the item under the pointer is selected and opened.
    tree->DragMoveTo(PointOf(L"RT_GROUP.PG"));
    // Called directly, without waiting for the delay; it acts on the item that DragMoveTo last
    // found under the pointer.
    tree->OnHoverTimer();
    EXPECT_EQ(tree->Anchor(), tree->FindItemByResource(L"RT_GROUP.PG"));
    // Ends the drag, so that the pane is not destroyed in the middle of one.
    tree->DragDrop();
}

TEST_F(PlanPane, SortByTypeListsGroupsFirstThenOrderThenNaturalNames)
{
    SetUser(User(L"RT_USER.admin", L"user", 0)); // a fresh store that lists them
    {
        std::lock_guard<std::mutex> g(plans->lock);
        // Listed out of order on purpose, so that the result cannot come from the order of
        // insertion. Zulu is given 0 as its last argument, the order that lifts it above the other
        // two plans.
        plans->byGroup[L"RT_PLAN.ROOT.ID"] = {Plan(L"RT_PLAN.10", L"Plan 10"), Group(L"RT_GROUP.Z", L"Z"),
                                             Plan(L"RT_PLAN.2", L"Plan 2"), Plan(L"RT_PLAN.O", L"Zulu", true, 0),
                                             Group(L"RT_GROUP.A", L"A")};
    }
    MakePane(L"RT_PLAN.10");
    pane->SetMenuPoint(PointOf(L"RT_PLAN.ROOT.ID"));
    pane->OnCommand(kCmdSortByType);
    HTREEITEM root = pane->Tree()->RootItem();
    std::vector<std::wstring> names;
    for (int i = 0; i < root->childCount(); ++i)
        names.push_back(root->child(i)->text(0).toStdWString());
    // Groups come first, by name, then the plans by order and then by name. Numbers inside names
    // compare as numbers: character by character Plan 10 would come before Plan 2, since 1 is less
    // than 2.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"Z", L"Zulu", L"Plan 2", L"Plan 10"}));
}

TEST_F(PlanPane, ABoundPlanShowsItsKeyAndADeletedBindingLabelsNothing)
{
    // A reference to the live set itself, so the changes below take effect without Apply; the tree
    // shows them when RelabelHotKeys runs or when it is loaded anew.
    auto &keys = CPlanHotKeyOptManager::Instance().LiveSet().keys;
    keys.clear();
    HOTKEY_DATA bound;
    bound.key = 114;
    bound.text1 = L"Shift + F3";
    bound.text2 = L"RT_PLAN.N";
    bound.text3 = L"Night";
    // Copied from the valid binding, then pointed at an id that no item has. Relabelling must pass
    // over it without touching another label.
    HOTKEY_DATA gone = bound;
    gone.key = 115;
    gone.text1 = L"Shift + F4";
    gone.text2 = L"RT_PLAN.deleted";
    gone.text3 = L"Deleted";
    keys = {bound, gone};
    pane->RelabelHotKeys();
    EXPECT_EQ(pane->Tree()->FindItemByResource(L"RT_PLAN.N")->text(0).toStdWString(), L"Night(Shift + F3)");
    MakePane(); // labels built as the tree loads
    EXPECT_EQ(pane->Tree()->FindItemByResource(L"RT_PLAN.N")->text(0).toStdWString(), L"Night(Shift + F3)");
    EXPECT_EQ(pane->Tree()->FindItemByResource(L"RT_PLAN.P1")->text(0).toStdWString(), L"P1");
    // With the binding gone the label goes back to the bare name, so the key text is built from
    // the name each time and not added to the old label.
    keys.clear();
    pane->RelabelHotKeys();
    EXPECT_EQ(pane->Tree()->FindItemByResource(L"RT_PLAN.N")->text(0).toStdWString(), L"Night");
}

TEST_F(PlanPane, TheGroupDialog)
{
    // The dialog writes to this shared record, so the name can be read from it after OK.
    auto group = std::make_shared<TVK_RESOURCE>(L"RT_GROUP.new", RT_GROUP, L"", 0u);
    auto parent = std::make_shared<TVK_RESOURCE>(L"RT_PLAN.ROOT.ID", RT_GROUP, L"Plans", 0u);
    struct Case {
        const char *what;
        QString typed;
        bool accepted;
        std::wstring stored;
    };
    // The name is trimmed before it is tested: three blanks become an empty name and are refused,
    // while the blanks around Morning are dropped and the rest is stored.
    for (const Case &c : {Case{"blanks", QStringLiteral("   "), false, L""},
                          Case{"trimmed", QStringLiteral("  Morning  "), true, L"Morning"}}) {
        // Both cases share one record, so the name is emptied to keep the result of one out of the
        // next.
        group->name.clear();
        CPlanGroupDlg dialog(group, parent, CPlanGroupDlg::kAdd);
        std::vector<std::wstring> told;
        dialog.tell = [&](QWidget *, const std::wstring &text, const std::wstring &) { told.push_back(text); };
        EXPECT_EQ(dialog.windowTitle().toStdWString(), Text(L"IDD_DIALOG_PLAN_GROUP_PROPERTY"));
        EXPECT_EQ(dialog.ParentEdit()->text(), QStringLiteral("Plans"));
        dialog.NameEdit()->setText(c.typed);
        // Called without exec(), so no modal loop is involved. A refused name leaves result() at
        // its initial value, which is not Accepted, and the record unchanged.
        dialog.OnOK();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.what;
        EXPECT_EQ(group->name, c.stored) << c.what;
        EXPECT_EQ(told.size(), c.accepted ? 0u : 1u) << c.what;
        if (!c.accepted && !told.empty()) {
            EXPECT_EQ(told[0], Text(L"IDS_ERROR_GROUPNAMEEMPTY"));
        }
    }
    // The record still holds Morning from the last case above, which is the name this dialog must
    // show.
    CPlanGroupDlg modify(group, nullptr, CPlanGroupDlg::kModify);
    // Shown so that the layout runs; the label positions used further down depend on it.
    modify.show();
    EXPECT_EQ(modify.windowTitle().toStdWString(), Text(L"IDS_STR_MODIFYGROUP"));
    EXPECT_EQ(modify.NameEdit()->text(), QStringLiteral("Morning"));
    EXPECT_TRUE(modify.ParentEdit()->text().isEmpty()) << "no parent";
    // Typed key by key, because the limit on typing applies to real input. Morning fills 7 of the
    // places, and 70 more characters are enough to reach the limit.
    QTest::keyClicks(modify.NameEdit(), QString(70, QLatin1Char('x')));
    EXPECT_EQ(modify.NameEdit()->text().size(), CPlanGroupDlg::kMaxNameChars) << "a 65th character is not typed";
    // Copying ids from the labels.
    const QPoint nameLabel = modify.NameLabel()->mapTo(&modify, modify.NameLabel()->rect().center());
    const QPoint parentLabel = modify.ParentLabel()->mapTo(&modify, modify.ParentLabel()->rect().center());
    modify.CopyIdAt(nameLabel, false);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("RT_GROUP.new"));
    // With true the id is followed by three tabs and more text, so just the beginning is compared.
    modify.CopyIdAt(nameLabel, true);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("RT_GROUP.new\t\t\t")));
    modify.CopyIdAt(parentLabel, false);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << "no parent: an empty text";
    // The previous step left the clipboard empty. Putting a text there first shows that the call
    // itself empties it.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    modify.CopyIdAt(QPoint(2, 2), false);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << "elsewhere: an empty text";
}

} // namespace

namespace {

// The plan hot keys in process: the page and its one group, a key bound on
// the page running its plan with the key code, reset, a deleted plan, a
// failed write, and nothing after stop.
class PlanHotKeys : public PlanPane {
protected:
    // The base comes first, as the manager is handed its pane at the end. The singleton is reset
    // and given its own folder before Initialize, so it finds no saved keys and starts with the
    // defaults.
    void SetUp() override
    {
        PlanPane::SetUp();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/planpolling-keys-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ResetHotKeysForTest();
        m().SetModuleFolder(folder);
        m().LiveSet() = {};
        // Three leftover groups make the later check for exactly one meaningful: starting has to
        // replace the list, not add to it.
        m().Description().groups.resize(3); // whatever the list held: one group after start
        m().SetFailureReporter([this](const std::wstring &text) { reported.push_back(text); });
        m().Initialize();
        m().SetPane(pane);
    }
    // Stopped while the pane still exists, since the manager holds a pointer to it; the base
    // deletes the pane last.
    void TearDown() override
    {
        m().Stop();
        ResetHotKeysForTest();
        std::filesystem::remove_all(folder);
        PlanPane::TearDown();
    }
    static CPlanHotKeyOptManager &m() { return CPlanHotKeyOptManager::Instance(); }
    std::filesystem::path folder;
    std::vector<std::wstring> reported;
};

TEST_F(PlanHotKeys, ThePageItsGroupAndAKeyThatRunsItsPlan)
{
    ISysOptTabBasePage *page = m().Page();
    std::wstring text;
    EXPECT_EQ(page->GetTitle(text), Text(L"IDS_STR_PLANHOTKEYSETTINGS"));
    ASSERT_EQ(m().Description().groups.size(), 1u) << "exactly one group";
    EXPECT_EQ(m().Description().groups.front().oid, L"PlanHotKeySettings");
    EXPECT_EQ(m().Description().groups.front().name, Text(L"IDS_PLANHOTKEY_DEFINE"));
    ASSERT_EQ(m().LiveSet().keys.size(), 12u) << "the defaults";
    // The same value is passed below as the first argument of FindCallBackByHotKey. A press with
    // 17 does not match it, even for a bound key.
    EXPECT_EQ(m().LiveSet().modifier, 16u);
    std::wstring xml;
    page->GetXmlUI(xml);
    EXPECT_EQ(xml.find(L"Auto"), std::wstring::npos) << "automatic plans are not offered";
    EXPECT_NE(xml.find(L"Night"), std::wstring::npos);
    // The keys on the page are built with the current modifier, so a Ctrl text matches none of
    // them and gives the marker for an unknown key instead of an empty value.
    EXPECT_EQ(page->GetValue(text, L"Ctrl + F3"), L"##INVALID!");
    // The page works with the names shown to the operator. The binding itself keeps the plan's id,
    // as the run recorded further down shows.
    page->SetValue(L"Shift + F3", L"Night");
    EXPECT_EQ(page->GetValue(text, L"Shift + F3"), L"Night");
    // Apply writes the file, puts the binding into force and relabels the tree; the checks that
    // follow look at each of these.
    ASSERT_EQ(page->Apply(), 1);
    EXPECT_TRUE(std::filesystem::exists(folder / ".SetHotKey" / "Plansoptconfig.xml"));
    EXPECT_EQ(pane->Tree()->FindItemByResource(L"RT_PLAN.N")->text(0).toStdWString(), L"Night(Shift + F3)");

    g_runs.clear();
    // The modifier comes first, then the key code. 16 and 114 are the pair shown as Shift + F3,
    // and the code goes on to the run hook unchanged.
    FindCallBackByHotKey(16, 114);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].planId, L"RT_PLAN.N");
    EXPECT_EQ(g_runs[0].key, 114);
    FindCallBackByHotKey(16, 115); // unbound
    FindCallBackByHotKey(17, 114); // another modifier
    EXPECT_EQ(g_runs.size(), 1u);
    // The run dialog the key opens names the key (the table's text) in its
    // caption; this plan has no wall.
    SetHotKeyTextLookup(&CPlanHotKeyOptManager::KeyTextOf);
    {
        auto night = Plan(L"RT_PLAN.N", L"Night");
        night->sequence = {{4, 0, L"RT_MODE.x", L""}};
        // Constructed but not shown, as the caption is set in the constructor. The key from the
        // recorded run leads to the caption that names the key, through the text lookup set above.
        CDlgExecutePlan opened(night, g_runs[0].key);
        EXPECT_EQ(opened.windowTitle().toStdWString(),
                  ui::FormatLangText(Text(L"IDS_STR_CURRENTPLANHOTKEY"), {std::wstring(L"Shift + F3")}));
    }
    // The lookup is process-wide, so it is removed before the test goes on and cannot reach later
    // tests.
    SetHotKeyTextLookup(nullptr);

    // Reset after a change puts the earlier binding back.
    page->GetXmlUI(xml);
    // Changed on the page but not applied. Reset drops the change, so the key still runs Night,
    // which the second recorded run confirms.
    page->SetValue(L"Shift + F3", L"P1");
    page->Reset();
    FindCallBackByHotKey(16, 114);
    ASSERT_EQ(g_runs.size(), 2u);
    EXPECT_EQ(g_runs[1].planId, L"RT_PLAN.N");

    // Bound to a plan that later became automatic: it still runs.
    {
        // The plan becomes automatic after it was bound. The page does not offer such plans and
        // the pane refuses to execute them, but the key path does not look at manual and runs it.
        std::lock_guard<std::mutex> g(plans->lock);
        for (auto &r : plans->byGroup[L"RT_PLAN.ROOT.ID"])
            if (r->oid == L"RT_PLAN.N")
                std::static_pointer_cast<PLAN_RESOURCE>(r)->manual = false;
    }
    FindCallBackByHotKey(16, 114);
    EXPECT_EQ(g_runs.size(), 3u);
    // Bound to a plan that is gone: nothing.
    for (HOTKEY_DATA &k : m().LiveSet().keys)
        if (k.key == 114)
            k.text2 = L"RT_PLAN.gone";
    // The key still matches, but its id finds no plan, so the hook is not called and the total
    // stays at 3.
    FindCallBackByHotKey(16, 114);
    EXPECT_EQ(g_runs.size(), 3u);
}

TEST_F(PlanHotKeys, AFailedWriteIsReportedAndRelabelsNothingAndStopWithdrawsTheKeys)
{
    ISysOptTabBasePage *page = m().Page();
    std::wstring xml;
    page->GetXmlUI(xml);
    page->SetValue(L"Shift + F3", L"Night");
    std::filesystem::create_directories(folder / ".SetHotKey");
    // A folder that bears the file's name makes the write fail without depending on permissions,
    // which would not stop a privileged user.
    std::filesystem::create_directories(folder / ".SetHotKey" / "Plansoptconfig.xml"); // a folder in the file's place
    // 0 reports the failed write, where a successful Apply returned 1. The reporter gets one text,
    // and the tree keeps its plain label because relabelling follows a successful write.
    EXPECT_EQ(page->Apply(), 0);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(pane->Tree()->FindItemByResource(L"RT_PLAN.N")->text(0).toStdWString(), L"Night") << "relabels nothing";
    m().Stop();
    // Emptied after Stop, so that a run recorded from here on can come from the key press alone.
    g_runs.clear();
    FindCallBackByHotKey(16, 114);
    EXPECT_TRUE(g_runs.empty()) << "after stop no key reaches the plug-in";
    m().Initialize(); // TearDown stops it again
}

// The plug-in's own boxes, shown for real: the deletion question is captioned
// "Confirm", the group dialog's refusal "Information".
TEST_F(PlanPane, TheDeletionQuestionIsCaptionedConfirmAndARefusalInformation)
{
    // The fixture's pane has askDelete replaced, so a second pane is made to reach the question it
    // brings along itself.
    CPlanDlg own; // with the pane's own question
    // NextBox runs the call, notes what the box showed and answers it with the given button. No
    // must come back from askDelete as false, which is checked inside the call.
    const uitest::SeenBox asked = uitest::NextBox([&] { EXPECT_FALSE(own.askDelete(&own)); }, CMsgBoxDlg::kNo);
    ASSERT_TRUE(asked.shown);
    EXPECT_EQ(asked.caption, L"Confirm");
    EXPECT_EQ(asked.text, Text(L"IDS_STR_DELETESELECTEDRESOURCE"));
    auto group = std::make_shared<TVK_RESOURCE>(L"RT_GROUP.new", RT_GROUP, L"", 0u);
    auto parent = std::make_shared<TVK_RESOURCE>(L"RT_PLAN.ROOT.ID", RT_GROUP, L"Plans", 0u);
    CPlanGroupDlg dialog(group, parent, CPlanGroupDlg::kAdd);
    dialog.NameEdit()->setText(QStringLiteral("  "));
    // Here tell is left as constructed, so the refusal appears in a real box, unlike in the group
    // dialog test above.
    const uitest::SeenBox told = uitest::NextBox([&] { dialog.OnOK(); }, CMsgBoxDlg::kOk);
    ASSERT_TRUE(told.shown);
    EXPECT_EQ(told.caption, L"Information");
    EXPECT_EQ(told.text, Text(L"IDS_ERROR_GROUPNAMEEMPTY"));
    // A refused name must not reach the shared record, not even as the blanks that were typed.
    EXPECT_TRUE(group->name.empty());
}

} // namespace
