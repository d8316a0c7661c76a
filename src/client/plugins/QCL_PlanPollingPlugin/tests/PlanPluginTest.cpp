// The plan factory and root group, and the plug-in as the client loads it:
// the plug-in manager loads the built library from a runtime copy's
// "plugins/" into the test host, which docks the "Plan" pane at the left and
// keeps the "Plan" tile; the descriptor, the tile's events and state, a
// second main-window event, the hot-key labels from the settings file, and
// nothing of the plug-in called after it stopped.
#include "PlanTestSupport.h"
#include "WallViewTestHost.h"

#include "pane/PlanDlg.h"
#include "pane/PlanModule.h"

#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <plexa_os/AtomicFile.h>

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

using namespace plantest;
namespace fs = std::filesystem;

namespace {

// CloneResource goes by the type of its source. A group and a plan come back as a PLAN_RESOURCE,
// even when the group was a plain TVK_RESOURCE, and a mode or a null pointer gives an empty
// pointer. Code that clones has to test the result before using it.
TEST(PlanFactory, ClonesPlansAndGroupsAndNothingElse)
{
    pluginkit::CPlanFactory factory;
    auto group = std::make_shared<TVK_RESOURCE>(L"RT_GROUP.G", RT_GROUP, L"G", 7u);
    group->Section = L"RT_PLAN.ROOT.ID";
    group->order = 3;
    auto clone = factory.CloneResource(group.get());
    ASSERT_TRUE(clone);
    ASSERT_TRUE(dynamic_cast<PLAN_RESOURCE *>(clone.get())) << "a plan record";
    EXPECT_EQ(clone->type, RT_GROUP);
    EXPECT_EQ(clone->oid, L"RT_GROUP.G");
    EXPECT_EQ(clone->name, L"G");
    EXPECT_EQ(clone->Section, L"RT_PLAN.ROOT.ID");
    EXPECT_EQ(clone->kvmID, 7u);
    EXPECT_EQ(clone->order, 3);
    // The fields are set to values the test can tell from empty ones, so a clone that drops a
    // field fails here. The last argument of Plan is the manual flag, which the copy has to bring
    // over as false.
    auto plan = Plan(L"RT_PLAN.1", L"P", false);
    plan->repeat = true;
    plan->schedule = L"2026-01-01 00:00:00";
    plan->week = {1, 3};
    plan->sequence = {{4, 0, L"RT_MODE.M", L""}};
    plan->user = L"RT_USER.admin";
    plan->wallid = L"RT_WALL.1";
    auto copy = std::dynamic_pointer_cast<PLAN_RESOURCE>(factory.CloneResource(plan.get()));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->manual);
    EXPECT_TRUE(copy->repeat);
    EXPECT_EQ(copy->schedule, plan->schedule);
    EXPECT_EQ(copy->week, plan->week);
    EXPECT_EQ(copy->sequence.size(), 1u);
    EXPECT_EQ(copy->user, plan->user);
    EXPECT_EQ(copy->wallid, plan->wallid);
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->type = RT_MODE;
    EXPECT_FALSE(factory.CloneResource(mode.get())) << "another type gives nothing";
    EXPECT_FALSE(factory.CloneResource(nullptr));
    auto a = factory.CreateResource(L"Same", L"");
    auto b = factory.CreateResource(L"Same", L"");
    EXPECT_NE(a->oid, b->oid) << "two plans of one name get two ids";
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the id
    // starts with the prefix.
    EXPECT_EQ(a->oid.rfind(L"RT_PLAN.", 0), 0u);
    EXPECT_EQ(a->type, RT_PLAN);
}

class PlanRoot : public PlanFixture {};

TEST_F(PlanRoot, TheRootIdAndTheEmptyIdGiveTheSyntheticRoot)
{
    pluginkit::CVPluginResourceMgr &m = planplugin::PlanViewMgr();
    // Both spellings lead to one root whose oid is the full id, so a caller that passes the empty
    // id still gets a group it can look up by RT_PLAN.ROOT.ID. An ordinary group id such as
    // RT_GROUP.PG gives an empty pointer.
    for (const wchar_t *id : {L"RT_PLAN.ROOT.ID", L""}) {
        auto root = m.MakeRootGroup(id);
        ASSERT_TRUE(root) << QString::fromWCharArray(id).toStdString();
        EXPECT_EQ(root->oid, L"RT_PLAN.ROOT.ID");
        EXPECT_EQ(root->type, RT_GROUP);
        EXPECT_EQ(root->name, DeviceType2LocalStr(RT_PLAN));
        EXPECT_EQ(root->order, -1);
    }
    EXPECT_FALSE(m.MakeRootGroup(L"RT_GROUP.PG"));
}

TEST_F(PlanRoot, TheModuleWithoutAPane)
{
    // The module is one instance shared by the whole process. The test checks that it starts out
    // stopped and stops it at the end, because a module left started would carry over into the
    // tests that follow.
    planplugin::CPlanModule &module = planplugin::CPlanModule::Instance();
    ASSERT_FALSE(module.Started());
    module.Stop(); // stop before start: nothing
    // Start counts as done with no main window: it returns 1, and only Pane() tells that nothing
    // was built. Event handlers therefore have to check the pane and not just that the module
    // started.
    EXPECT_EQ(module.Start(nullptr), 1);
    EXPECT_EQ(module.Pane(), nullptr);
    std::wstring mine;
    ConvertUuidToTString(planplugin::kPlanPluginGuid, mine);
    TOOLBAR_BUTTON_INFO info;
    info.pluginId = mine;
    MONITOR_EVENT e;
    e.event = &EVENT_TOOLBAR_BUTTON_UP;
    // The event carries only the address and the size of info, so info has to live until
    // InvokeTVKEvent has returned.
    e.in = &info;
    e.inSize = sizeof(info);
    InvokeTVKEvent(&e); // release without a pane: nothing
    EXPECT_EQ(module.Pane(), nullptr);
    module.Stop();
    EXPECT_FALSE(module.Started());
}

class PlanPlugin : public PlanFixture {
protected:
    // What the plug-in reads while it loads is put in place first: the plans in the store, the
    // load list and the hot-key file. LoadPlugins comes last, since the tests expect the pane to
    // have been built from that data.
    void SetUp() override
    {
        PlanFixture::SetUp();
        FillPlans();
        ResetHotKeysForTest();
        // mkdtemp writes the generated name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/planpolling-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "plugins" / ".SetHotKey");
        fs::copy_file(PLANPOLLING_PLUGIN_FILE, dir / "plugins" / "QCL_PlanPollingPlugin.so");
        fs::permissions(dir / "plugins" / "QCL_PlanPollingPlugin.so", fs::perms(0755));
        ASSERT_TRUE(plexa::os::WriteFileAtomic(
            dir / "plugin_load.xml",
            R"(<root><Plugin><item dll="QCL_PlanPollingPlugin.so" rights="user" enable="true" value="true"/></Plugin></root>)"));
        // Shift + F3 bound to Night, Shift + F4 to a plan that was deleted.
        ASSERT_TRUE(plexa::os::WriteFileAtomic(
            dir / "plugins" / ".SetHotKey" / "Plansoptconfig.xml",
            R"(<?xml version="1.0"?><result version="1"><PluginSupportHotKey strModifier="Shift" nModifier="16"><HotKeyList>)"
            R"(<item strKey="Shift + F3" nKey="114" ResourceID="RT_PLAN.N" ResourceName="Night"/>)"
            R"(<item strKey="Shift + F4" nKey="115" ResourceID="RT_PLAN.gone" ResourceName="Gone"/>)"
            R"(</HotKeyList></PluginSupportHotKey></result>)"));
        host = std::make_unique<WallViewTestHost>();
        ASSERT_EQ(host->LoadPlugins(dir.wstring() + L"/"), 1);
        // The pane may dock only after LoadPlugins has returned, so the event loop runs until one
        // dock is there. Taking front() earlier could read an empty list.
        ASSERT_TRUE(SpinUntil([&] { return host->Docks().size() == 1; }));
        pane = host->Docks().front();
        tile = host->ToolbarButtonIndex(L"Plan");
        ASSERT_GE(tile, 0);
    }
    void TearDown() override
    {
        // The host goes first, while the library file, the plug-in manager and the plan store
        // still exist. The directory is removed once nothing is loaded from it, and the base
        // fixture ends last because the stores belong to it.
        host.reset();
        ResetPluginManagerForTest();
        ResetHotKeysForTest();
        fs::remove_all(dir);
        PlanFixture::TearDown();
    }
    void RaiseTile(const GUID &event, const std::wstring &pluginId)
    {
        TOOLBAR_BUTTON_INFO info;
        info.pluginId = pluginId;
        info.text = L"Plan";
        MONITOR_EVENT e;
        e.event = &event;
        e.in = &info;
        e.inSize = sizeof(info);
        InvokeTVKEvent(&e);
    }
    // PaneShows counts hiding as well as showing, as the tile test relies on: a release that hides
    // the pane also raises it by one. Waiting for the exact number tells when the event has been
    // carried out.
    bool Settle(int shows)
    {
        return SpinUntil([&] { return host->PaneShows() == shows; });
    }
    QTreeWidget *Tree() const { return pane ? pane->findChild<QTreeWidget *>() : nullptr; }
    // The iterator also visits nested items, so a plan inside a group is found. The match is by
    // prefix because a bound plan has its key appended, as in "Night(Shift + F3)". Tree() must not
    // be null here.
    QTreeWidgetItem *ItemNamed(const QString &prefix) const
    {
        for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
            if ((*it)->text(0).startsWith(prefix))
                return *it;
        return nullptr;
    }
    fs::path dir;
    std::unique_ptr<WallViewTestHost> host;
    // A QPointer turns null by itself when the widget is destroyed, which lets the unload test ask
    // whether the pane is gone without touching freed memory.
    QPointer<QWidget> pane;
    int tile = -1;
};

TEST_F(PlanPlugin, TheDescriptorIsTheSameRecordBeforeAndAfterStart)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this proves the
    // host loaded that very file. The handle adds a reference, and dlclose at the end gives it
    // back; otherwise the later unload would leave the library mapped.
    void *library = dlopen((dir / "plugins" / "QCL_PlanPollingPlugin.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(library) << "loaded by the host";
    using GetData = PLUGIN_DATA *(*)();
    auto get = reinterpret_cast<GetData>(dlsym(library, "dllGetPluginData"));
    ASSERT_TRUE(get);
    PLUGIN_DATA *data = get();
    ASSERT_TRUE(data);
    EXPECT_TRUE(IsEqualGUID(data->guid, planplugin::kPlanPluginGuid));
    EXPECT_EQ(std::wstring(data->name), Text(L"IDS_PLUGIN_NAME"));
    EXPECT_EQ(get(), data) << "one record";
    dlclose(library);
}

TEST_F(PlanPlugin, ThePaneDocksAtTheLeftOnceWithTheTileAndTheBoundPlansKey)
{
    EXPECT_EQ(host->DockAreaOf(pane), Qt::LeftDockWidgetArea);
    EXPECT_EQ(host->ToolbarButtons()[tile].module, L"QCL_PlanPollingPlugin.so");
    EXPECT_FALSE(host->ToolbarButtons()[tile].icon.isNull());
    EXPECT_EQ(host->ToolbarButtons()[tile].announcements, 1);
    EXPECT_EQ(host->OptionPages().size(), 1u) << "the plan hot keys' page";
    ASSERT_TRUE(SpinUntil([&] { return Tree() && ItemNamed(QStringLiteral("Night")) != nullptr; }));
    EXPECT_EQ(ItemNamed(QStringLiteral("Night"))->text(0), QStringLiteral("Night(Shift + F3)"));
    EXPECT_FALSE(ItemNamed(QStringLiteral("Gone"))) << "a deleted plan's binding labels nothing";
    // Calling the entry point a second time must find the existing pane. The dock count stays at 1
    // while the tile's announcements go from 1 to 2.
    OnMainWndCreate(host.get(), nullptr, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->Docks().size(), 1u) << "no second pane";
    EXPECT_EQ(host->ToolbarButtons()[tile].announcements, 2) << "the tile again";
}

TEST_F(PlanPlugin, TileEventsOfThisPluginOnlyShowAndHideThePane)
{
    std::wstring mine;
    ConvertUuidToTString(planplugin::kPlanPluginGuid, mine);
    // The id is compared as exact text. The lower-case form and the form in braces name the same
    // GUID, yet both count as another plug-in's tile and leave the pane alone.
    const std::wstring lower = QString::fromStdWString(mine).toLower().toStdWString();
    int shows = host->PaneShows();
    for (const std::wstring &other : {lower, L"{" + mine + L"}"}) {
        RaiseTile(EVENT_TOOLBAR_BUTTON_UP, other);
        QCoreApplication::processEvents();
        EXPECT_EQ(host->PaneShows(), shows) << QString::fromStdWString(other).toStdString();
        EXPECT_TRUE(host->PaneShown(pane));
    }
    RaiseTile(EVENT_TOOLBAR_BUTTON_UP, mine);
    ASSERT_TRUE(Settle(++shows));
    EXPECT_FALSE(host->PaneShown(pane)) << "release hides";
    RaiseTile(EVENT_TOOLBAR_BUTTON_DOWN, mine);
    ASSERT_TRUE(Settle(++shows));
    EXPECT_TRUE(host->PaneShown(pane)) << "press shows";
    // The state callback sets and clears its bit and keeps the others.
    TestToolbarButton b = host->ToolbarButtons()[tile];
    ASSERT_TRUE(b.getState);
    // Two other bits are set beforehand, so a callback that assigns the state instead of changing
    // its own bit would lose them.
    std::int32_t state = 0x1 | 0x8;
    b.getState(b.userData, &state); // the id the host hands back: the plug-in's own
    EXPECT_EQ(state, 0x1 | 0x8 | kToolbarStateChecked);
    // The dock is hidden directly and not through the tile, so the callback has to read the real
    // visibility; a flag kept from the last tile event would still say shown.
    host->DockOf(pane)->hide();
    state = 0x1 | kToolbarStateChecked;
    b.getState(b.userData, &state);
    EXPECT_EQ(state, 0x1) << "cleared, the other bits left";
}

TEST_F(PlanPlugin, TheTileIsAnnouncedCheckedWhileThePaneIsVisible)
{
    ASSERT_TRUE(host->PaneShown(pane));
    OnMainWndCreate(host.get(), nullptr, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->ToolbarButtons()[tile].announcements, 2);
    EXPECT_EQ(host->ToolbarButtons()[tile].state & kToolbarStateChecked, kToolbarStateChecked);
    // The announced state is taken when the tile is announced, so hiding alone does not change it
    // here. The next OnMainWndCreate makes the third announcement, now without the checked bit.
    host->DockOf(pane)->hide();
    OnMainWndCreate(host.get(), nullptr, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(host->ToolbarButtons()[tile].announcements, 3);
    EXPECT_EQ(host->ToolbarButtons()[tile].state & kToolbarStateChecked, 0) << "a hidden pane's tile is not checked";
}

TEST_F(PlanPlugin, AfterStopNothingOfThePluginIsCalled)
{
    // From here on the library's code is gone. The key, window, tile and store actions below each
    // go to a place where the plug-in had registered something.
    host->UnloadPlugins();
    EXPECT_FALSE(pane) << "the pane went with the plug-in";
    // A registration left behind would call into the unloaded library here.
    FindCallBackByHotKey(16, 114);
    OnMainWndCreate(host.get(), nullptr, nullptr);
    std::wstring mine;
    ConvertUuidToTString(planplugin::kPlanPluginGuid, mine);
    RaiseTile(EVENT_TOOLBAR_BUTTON_DOWN, mine);
    {
        // A change of the store would reach a notifier left registered.
        std::lock_guard<std::mutex> g(plans->lock);
        // The new plan goes into the root group that the pane was showing, which is the change a
        // remaining notifier would be told about.
        plans->byGroup[L"RT_PLAN.ROOT.ID"].push_back(Plan(L"RT_PLAN.late", L"Late"));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->ToolbarButtons().empty());
    EXPECT_TRUE(host->OptionPages().empty()) << "the page withdrawn";
}

} // namespace
