// The plan pane against the real master with the demo configuration: the
// client core logged in as the administrator with its pushed messages
// flowing, the plug-in started in process on the wall-view test host, a
// group "PG" of plans added through the master. The tree follows a second
// client's plans (added, renamed, made automatic, moved, deleted); Add group
// on the root sends "RT_GROUP.<uuid>" of type RT_PLAN, Modify renames it;
// Delete asks first; a drag onto "PG" or onto a plan of "PG" moves the plan
// there; a settings file binding Shift + F3 labels its plan.
#include "CoreWallFixture.h"
#include "WallViewTestHost.h"
#include "SecondClient.h"
#include "master_client.h"

#include "UiTestSupport.h"

#include "common/PlanPlugin.h"
#include "pane/PlanDlg.h"
#include "pane/PlanHotKeyOptManager.h"
#include "pane/PlanModule.h"

#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/AtomicFile.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace plan_e2e {

using namespace planplugin;
namespace fs = std::filesystem;

// Changes reach the tree some time after the call that caused them returns, so the tests wait on a
// condition with this instead of checking at once. The limit is 15000 ms unless a caller passes
// another.
bool Spin(const std::function<bool()> &done, int timeoutMs = 15000) { return uitest::SpinUntil(done, timeoutMs); }

// A fixed id lets every test find "PG" directly, while a group added through the pane gets a
// generated id and has to be searched for by its text.
const wchar_t *kGroup = L"RT_GROUP.e2e-pg";

// Builds the record in memory only; nothing reaches the master until a caller sends it. A caller
// can keep the pointer, change a field and send it again under the same oid.
std::shared_ptr<PLAN_RESOURCE> ManualPlan(const std::wstring &id, const std::wstring &name)
{
    auto p = std::make_shared<PLAN_RESOURCE>();
    p->oid = id;
    p->type = RT_PLAN;
    p->name = name;
    p->manual = true;
    p->user = L"RT_USER.admin";
    return p;
}

// SetUp prepares the master, the settings folder and "PG" but leaves the plug-in stopped. Each
// test calls StartPlugin itself, so it can first add plans or write a settings file for the
// plug-in to find at start. Pane, Tree and the helpers built on them need StartPlugin to have
// succeeded.
class PlanPaneE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        // A fatal assertion leaves only the function it stands in, so the wrapper is needed to end
        // this SetUp too when the base login fails.
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        ResetHotKeysForTest();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/planpolling-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        CPlanHotKeyOptManager::Instance().SetModuleFolder(folder);
        // The manager is a singleton that outlives a test, so bindings left by an earlier test in
        // the same process are dropped here.
        CPlanHotKeyOptManager::Instance().LiveSet() = {};

        // The group's own type is RT_GROUP, so the type passed beside it is what places it among
        // the plans. The empty parent id puts it at the top level.
        const TVK_RES_TYPE type = RT_PLAN;
        std::wstring end;
        auto group = std::make_shared<TVK_RESOURCE>(kGroup, RT_GROUP, L"PG", 0u);
        ASSERT_EQ(AddResourceSTL_s(&type, L"", {group}, end, e2e::kE2eWaitMs), e2e::Master(0));
    }
    void StartPlugin()
    {
        host = std::make_unique<WallViewTestHost>();
        EXPLORER_HOST_INFO info;
        info.mainWnd = host.get();
        ASSERT_EQ(CPlanModule::Instance().Start(&info), 1);
        // The host does not announce its main window here, so the event is raised by hand after
        // Start; the wait that follows then covers both the pane and the arrival of "PG".
        MONITOR_EVENT e;
        e.event = &EVENT_MAIN_WND_CREATED;
        InvokeTVKEvent(&e);
        ASSERT_TRUE(Spin([&] { return Pane() && Tree()->FindItemByResource(kGroup); }));
        // The hook can only be set once the pane exists. It counts failed requests, letting a test
        // check at its end that none were reported.
        Pane()->showResourceFailure = [this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
        host->show();
    }
    void TearDown() override
    {
        // The plug-in was started with a pointer to the host window, so it stops before the host
        // is destroyed.
        CPlanModule::Instance().Stop();
        host.reset();
        // The key state and the hot keys are process-wide; without these resets a simulated Ctrl
        // would carry over into the next test.
        SetKeyStateProvider({});
        ResetHotKeysForTest();
        fs::remove_all(folder);
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    CPlanDlg *Pane() { return CPlanModule::Instance().Pane(); }
    CPlanTreeCtrl *Tree() { return Pane()->Tree(); }
    // Relies on SetUp having left at least one client in the list; the last one serves as the
    // second client.
    qsvtest::MasterClient &Second() { return *probes.back(); }
    bool SendFromSecond(std::uint32_t code, const std::shared_ptr<PLAN_RESOURCE> &plan)
    {
        return e2e::SendResourceFromSecond(Second(), code, RT_PLAN, plan);
    }
    // Goes through the client's resource call, not through the second client. An empty group id
    // puts the plan at the top level, and any answer but Master(0) gives false.
    bool AddPlan(const std::shared_ptr<PLAN_RESOURCE> &plan, const std::wstring &group)
    {
        const TVK_RES_TYPE type = RT_PLAN;
        std::wstring end;
        return AddResourceSTL_s(&type, group, {plan}, end, e2e::kE2eWaitMs) == e2e::Master(0);
    }
    // Gives null while the id is not in the tree, so waits test it before use and look the item up
    // again on each pass.
    HTREEITEM Item(const std::wstring &id) { return Tree()->FindItemByResource(id); }
    // Clearing first leaves this item as the whole selection, so a following command acts on it
    // alone. The item must already be in the tree.
    void Select(const std::wstring &id)
    {
        Tree()->ClearSelection();
        Tree()->SelectItemsEx(Item(id), true);
    }
    // The point is in viewport coordinates and depends on the current layout, so take it just
    // before use; an item under a collapsed parent has no usable rectangle.
    QPoint PointOf(const std::wstring &id) { return Tree()->visualItemRect(Item(id)).center(); }
    // The index is worked out from the record the item holds, not read from the painted icon. A
    // missing item gives -1, so a wait can poll this without a null check.
    int ImageOf(const std::wstring &id)
    {
        HTREEITEM item = Item(id);
        return item ? CPlanTreeCtrl::PlanImageIndex(*CPlanTreeCtrl::ItemData(item)->resource) : -1;
    }
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    std::unique_ptr<WallViewTestHost> host;
    fs::path folder;
    int failures = 0;
};

TEST_F(PlanPaneE2E, TheTreeFollowsASecondClientsPlans)
{
    ASSERT_NO_FATAL_FAILURE(StartPlugin());
    HTREEITEM root = Tree()->RootItem();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(0).toStdWString(), DeviceType2LocalStr(RT_PLAN));
    ASSERT_EQ(root->childCount(), 1) << "PG and no plan";
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("PG"));
    EXPECT_EQ(host->DockAreaOf(Pane()), Qt::LeftDockWidgetArea);

    auto other = ManualPlan(L"RT_PLAN.e2e-other", L"Other");
    ASSERT_TRUE(SendFromSecond(0x2006, other));
    ASSERT_TRUE(Spin([&] { return Item(L"RT_PLAN.e2e-other") != nullptr; }));
    EXPECT_EQ(ImageOf(L"RT_PLAN.e2e-other"), CPlanTreeCtrl::kManualImage);
    // The same object goes out again with its oid unchanged, so the existing item has to take the
    // new text.
    other->name = L"Renamed";
    ASSERT_TRUE(SendFromSecond(0x2007, other));
    ASSERT_TRUE(Spin([&] { return Item(L"RT_PLAN.e2e-other") && Item(L"RT_PLAN.e2e-other")->text(0) == "Renamed"; }));
    other->manual = false;
    other->schedule = L"2030-01-01 00:00:00";
    ASSERT_TRUE(SendFromSecond(0x2007, other));
    ASSERT_TRUE(Spin([&] { return ImageOf(L"RT_PLAN.e2e-other") == CPlanTreeCtrl::kAutomaticImage; }))
        << "made automatic, its picture changes";
    std::wstring end;
    // The move and the removal use the client's resource calls, unlike the sends above, and the
    // tree has to follow these as well.
    ASSERT_EQ(MoveResourceSTLEx(kGroup, {other}, end, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_TRUE(Spin([&] { return Item(L"RT_PLAN.e2e-other") && Item(L"RT_PLAN.e2e-other")->parent() == Item(kGroup); }));
    ASSERT_EQ(RemoveResourceSTLEx({other}, end, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_TRUE(Spin([&] { return Item(L"RT_PLAN.e2e-other") == nullptr; }));
}

TEST_F(PlanPaneE2E, GroupsAreAddedOnTheRootRenamedAndPlansDeletedAfterTheQuestion)
{
    ASSERT_NO_FATAL_FAILURE(StartPlugin());
    // The replaced question returns a name at once, so no dialog waits for input.
    Pane()->askGroupName = [](QWidget *, const std::wstring &) { return std::optional<std::wstring>(L"Night shift"); };
    Select(kPlanRootId);
    // The menu point is set before the command, as a right click on that item would leave it.
    Pane()->SetMenuPoint(PointOf(kPlanRootId));
    Pane()->OnCommand(kCmdAddGroup);
    HTREEITEM added = nullptr;
    ASSERT_TRUE(Spin([&] {
        for (int i = 0; i < Tree()->RootItem()->childCount(); ++i)
            if (Tree()->RootItem()->child(i)->text(0) == QStringLiteral("Night shift"))
                added = Tree()->RootItem()->child(i);
        return added != nullptr;
    })) << "the master stored the group and pushed it";
    const std::wstring id = CPlanTreeCtrl::ItemData(added)->resource->oid;
    EXPECT_EQ(id.rfind(L"RT_GROUP.", 0), 0u);
    // "RT_GROUP." has 9 characters and a uuid written with hyphens has 36, so the whole id is 45
    // long.
    EXPECT_EQ(id.size(), 9u + 36u);
    std::shared_ptr<TVK_RESOURCE> stored;
    // The stored group is accepted under either type, its tree's or its own.
    ASSERT_TRUE(FindLocalResourceByID(RT_PLAN, id, stored) || FindLocalResourceByID(RT_GROUP, id, stored));

    // Modify renames it.
    Pane()->askGroupName = [](QWidget *, const std::wstring &) { return std::optional<std::wstring>(L"Day shift"); };
    Select(id);
    Pane()->SetMenuPoint(PointOf(id));
    Pane()->OnCommand(kCmdModify);
    ASSERT_TRUE(Spin([&] { return Item(id) && Item(id)->text(0) == QStringLiteral("Day shift"); }));

    // Delete of a plan asks; Ctrl held, no question.
    ASSERT_TRUE(AddPlan(ManualPlan(L"RT_PLAN.e2e-a", L"A"), kGroup));
    ASSERT_TRUE(AddPlan(ManualPlan(L"RT_PLAN.e2e-b", L"B"), kGroup));
    ASSERT_TRUE(Spin([&] { return Item(L"RT_PLAN.e2e-a") && Item(L"RT_PLAN.e2e-b"); }));
    int asked = 0;
    Pane()->askDelete = [&](QWidget *) {
        ++asked;
        return true;
    };
    Select(L"RT_PLAN.e2e-a");
    Pane()->OnCommand(kCmdDelete);
    ASSERT_TRUE(Spin([&] { return Item(L"RT_PLAN.e2e-a") == nullptr; }));
    EXPECT_EQ(asked, 1);
    // The high bit, 0x8000, marks a key as held in the Windows key state convention; every other
    // key reads as up.
    SetKeyStateProvider([](int vk) -> short { return vk == VK_CONTROL ? short(0x8000) : short(0); });
    Select(L"RT_PLAN.e2e-b");
    Pane()->OnCommand(kCmdDelete);
    ASSERT_TRUE(Spin([&] { return Item(L"RT_PLAN.e2e-b") == nullptr; }));
    EXPECT_EQ(asked, 1) << "Ctrl held: no question";
    EXPECT_EQ(failures, 0);
}

TEST_F(PlanPaneE2E, DraggingAPlanOntoTheGroupOrOntoAPlanOfItMovesIt)
{
    // These plans exist before the plug-in starts, so they reach the tree through its first load.
    ASSERT_TRUE(AddPlan(ManualPlan(L"RT_PLAN.e2e-p1", L"P1"), L""));
    ASSERT_TRUE(AddPlan(ManualPlan(L"RT_PLAN.e2e-p2", L"P2"), L""));
    ASSERT_TRUE(AddPlan(ManualPlan(L"RT_PLAN.e2e-in", L"In"), kGroup));
    ASSERT_NO_FATAL_FAILURE(StartPlugin());
    ASSERT_TRUE(Spin([&] { return Item(L"RT_PLAN.e2e-p1") && Item(L"RT_PLAN.e2e-in"); }));
    struct Case {
        const wchar_t *plan, *onto;
    };
    // The first case drops on the group itself, the second on a plan inside it; both must end with
    // "PG" as the parent.
    for (const Case &c : {Case{L"RT_PLAN.e2e-p1", kGroup}, Case{L"RT_PLAN.e2e-p2", L"RT_PLAN.e2e-in"}}) {
        Select(c.plan);
        HTREEITEM from = Item(c.plan);
        Tree()->BeginPlanDrag(from, Tree()->DragPlans(true));
        // DragDrop takes no target, so the last DragMoveTo decides where the plan goes. The point
        // is computed in each pass because the first move shifts the rows.
        Tree()->DragMoveTo(PointOf(c.onto));
        Tree()->DragDrop();
        ASSERT_TRUE(Spin([&] { return Item(c.plan) && Item(c.plan)->parent() == Item(kGroup); }))
            << QString::fromWCharArray(c.plan).toStdString();
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(PlanPaneE2E, ABindingOfTheSettingsFileLabelsItsPlan)
{
    ASSERT_TRUE(AddPlan(ManualPlan(L"RT_PLAN.e2e-p1", L"P1"), kGroup));
    // The folder was handed to the hot key manager in SetUp, and the file must be there before
    // StartPlugin. Its second binding names a plan that is never added.
    fs::create_directories(folder / ".SetHotKey");
    ASSERT_TRUE(plexa::os::WriteFileAtomic(
        folder / ".SetHotKey" / "Plansoptconfig.xml",
        R"(<?xml version="1.0"?><result version="1"><PluginSupportHotKey strModifier="Shift" nModifier="16"><HotKeyList>)"
        R"(<item strKey="Shift + F3" nKey="114" ResourceID="RT_PLAN.e2e-p1" ResourceName="P1"/>)"
        R"(<item strKey="Shift + F4" nKey="115" ResourceID="RT_PLAN.e2e-deleted" ResourceName="Deleted"/>)"
        R"(</HotKeyList></PluginSupportHotKey></result>)"));
    ASSERT_NO_FATAL_FAILURE(StartPlugin());
    ASSERT_TRUE(Spin([&] { return Item(L"RT_PLAN.e2e-p1") != nullptr; }));
    EXPECT_EQ(Item(L"RT_PLAN.e2e-p1")->text(0), QStringLiteral("P1(Shift + F3)"));
    // The iterator visits items at every depth, so a stray label inside a group would be found
    // too.
    for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
        EXPECT_FALSE((*it)->text(0).contains(QStringLiteral("Shift + F4"))) << "a deleted plan's binding labels nothing";

    // Shift + F3 through the host's key filter runs "P1" with key code 114;
    // Ctrl + F3 never reaches the plan plug-in; Shift + F4's plan is gone.
    static std::vector<std::pair<std::wstring, std::int32_t>> runs;
    runs.clear();
    SetPlanRunHook([](const std::shared_ptr<TVK_RESOURCE> &plan, std::int32_t key, QWidget *) {
        // A null plan is recorded as an empty id, so it fails the comparison below instead of
        // crashing here.
        runs.emplace_back(plan ? plan->oid : L"", key);
    });
    QTest::keyClick(Tree(), Qt::Key_F3, Qt::ShiftModifier);
    QTest::keyClick(Tree(), Qt::Key_F3, Qt::ControlModifier);
    QTest::keyClick(Tree(), Qt::Key_F4, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    // The hook is removed before the assertions, so a failing one cannot leave it set for later
    // tests.
    SetPlanRunHook(nullptr);
    // The test host's filter sees the press once per widget it passes on
    // its way up; every call is Shift + F3's.
    ASSERT_FALSE(runs.empty());
    for (const auto &[plan, key] : runs) {
        EXPECT_EQ(plan, L"RT_PLAN.e2e-p1");
        EXPECT_EQ(key, 114);
    }
}

} // namespace plan_e2e
