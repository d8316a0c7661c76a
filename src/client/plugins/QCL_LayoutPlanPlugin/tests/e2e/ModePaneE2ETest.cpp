// The mode pane against the real master with the demo configuration (the
// 600-family processor on the text-protocol simulator, the demo wall of
// 1 x 2 units, the signal on input 5): the client core logged in as the
// administrator with its pushed messages flowing, the plug-in started in
// process on the wall-view test host. A group "G" and a mode "M" of two
// windows, one per unit, are added through the master; the tree follows a
// second client's changes; a double click applies "M" (two opens on the
// simulator), Close mode shuts them; Ctrl + F5 bound on the options page
// applies it; a drag into "G" moves it; with the simulator gone an apply
// fails with exactly one result window.
#include "CoreWallFixture.h"
#include "WallViewTestHost.h"
#include "SecondClient.h"
#include "SecondClientWindows.h"
#include "master_client.h"

#include "DemoDevices.h"
#include "RoadFailures.h"
#include "UiTestSupport.h"

#include "editor/DlgModeProperty.h"
#include "editor/SignalPollingDlg.h"
#include "editor/WallZoneDlg.h"
#include "execute/ModeExecuteDlg.h"
#include "execute/ModePlugin.h"
#include "pane/ModeDlg.h"
#include "pane/ModeHotKeyOptManager.h"
#include "pane/ModeModule.h"

#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <plexa_os/AtomicFile.h>
#include <pugixml.hpp>
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

namespace mode_e2e {

using namespace modeplugin;
namespace fs = std::filesystem;

// A condition is tested again and again until it holds or the time is up, so a condition that
// fills a variable of its own must clear it first, as the one that lists the wall's windows into
// `live` does. False means the time ran out, and a caller that drops the result has to notice the
// timeout some other way.
bool Spin(const std::function<bool()> &done, int timeoutMs = 15000) { return uitest::SpinUntil(done, timeoutMs); }

// Fixed ids, so that a test can find the tree item and the database row of a record without asking
// for the id first. The master starts from a fresh state for a test, which is why they can be
// added again in the next SetUp.
const wchar_t *kGroup = L"RT_GROUP.e2e-g";
const wchar_t *kMode = L"RT_MODE.e2e-m";

// A fresh record on the demo wall with the demo signal. Callers keep the pointer, change the name
// and send the record again: the same oid then makes it a change of the mode and not a second one.
std::shared_ptr<MODE_RESOURCE> TwoWindowMode(const std::wstring &id, const std::wstring &name)
{
    return demo::ModeRecord(id, e2e::kE2eWall, e2e::kE2eSignal, name);
}

// Commands from index `from` on that begin with the prefix. Tests take the size of the command
// list before they act and pass it here, so earlier commands do not count: with 7 commands before
// and two opens and a shut after, Count(commands, 7, "<open,") is 2. A `from` at or past the end
// gives 0.
int Count(const std::vector<std::string> &commands, std::size_t from, const std::string &prefix)
{
    int n = 0;
    // rfind with position 0 can match only at the very start of the string, so a command that
    // merely contains the prefix further on is not counted and long commands are not searched
    // through.
    for (std::size_t i = from; i < commands.size(); ++i)
        n += commands[i].rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// CModeErrorDlg is a kind of CErrorDlg, so false counts both sorts of result window and true the
// per-mode ones alone. A failed apply that shows one per-mode window therefore gives 1 for both.
// The whole process is looked at, so a window left open by an earlier test would be counted too.
int ResultWindows(bool perModeOnly)
{
    int n = 0;
    // Hidden windows are passed over: a dialog that was closed but not yet deleted is still in
    // Qt's list of top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (perModeOnly ? qobject_cast<CModeErrorDlg *>(w) != nullptr : qobject_cast<CErrorDlg *>(w) != nullptr)
            ++n;
    }
    return n;
}

// The fixture the other fixtures here derive from. They change the master's start through two
// virtual methods, SeedSql for its database and ExtraServerItems for its settings, and otherwise
// get the same group, mode and running pane. The plug-in module, the hot keys and the open windows
// belong to the process and not to the fixture, so SetUp and TearDown must both put them back.
class ModePaneE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        // Comes first: Qt allows no widget before the application object exists.
        uitest::App();
        InitTVKExplorerHelper();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        // The tree's pictures from the built runtime tree, not beside this program.
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        // Must stand before the base SetUp, which brings up the master with this seed. SeedSql is
        // virtual and is called from SetUp and not from a constructor, so the override of a
        // derived fixture is the one that runs.
        master.seedSql += SeedSql();
        // A fatal assertion inside a called function ends only that function. The wrapper ends
        // this SetUp as well, so that nothing below runs without a master.
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        // Fills `probes` and returns once pushed messages arrive. The tests depend on that: most
        // of them wait for a change to come back as a push, and a change made before the pushes
        // flow could be missed. The last probe then serves as the second client.
        ASSERT_NO_FATAL_FAILURE(ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        ResetHotKeysForTest();
        // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/layoutplan-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Set before the module starts, so that the hot-key file is looked for and written in this
        // test's own folder. The live set is emptied because the manager is a single instance that
        // outlives a test.
        CModeHotKeyOptManager::Instance().SetModuleFolder(folder);
        CModeHotKeyOptManager::Instance().LiveSet() = {};

        // Both adds are made for the mode type, the group's too, although the group's own record
        // type is RT_GROUP. They happen before the module starts, so the pane has to list the two
        // records itself and cannot rely on a push.
        const TVK_RES_TYPE type = RT_MODE;
        std::wstring end;
        auto group = std::make_shared<TVK_RESOURCE>(kGroup, RT_GROUP, L"G", 0u);
        ASSERT_EQ(AddResourceSTL_s(&type, L"", {group}, end, e2e::kE2eWaitMs), e2e::Master(0));
        ASSERT_EQ(AddResourceSTL_s(&type, L"", {TwoWindowMode(kMode, L"M")}, end, e2e::kE2eWaitMs), e2e::Master(0));

        host = std::make_unique<WallViewTestHost>();
        EXPLORER_HOST_INFO info;
        // The module gets a plain pointer to the host, which stays owned by the fixture. That sets
        // the order in TearDown: the module is stopped before the host goes.
        info.mainWnd = host.get();
        ASSERT_EQ(CModeModule::Instance().Start(&info), 1);
        // Start alone is not enough: the pane is waited for after this event. The wait tests
        // Pane() first because it may still be null, and then waits for the mode, since the tests
        // use the mode's item without looking whether it is there.
        MONITOR_EVENT e;
        e.event = &EVENT_MAIN_WND_CREATED;
        InvokeTVKEvent(&e);
        ASSERT_TRUE(Spin([&] { return Pane() && Pane()->Tree()->FindItemByResource(kMode); }));
        host->show();
    }
    // Runs largely against the order of SetUp: the module before the host it points to, the
    // client's windows before the master. A test that has stopped the module itself passes through
    // Stop a second time here.
    void TearDown() override
    {
        CModeModule::Instance().Stop();
        host.reset();
        // Result windows stay open after an apply and would be counted by ResultWindows in the
        // next test. topLevelWidgets returns a list of its own, so deleting widgets does not
        // disturb the loop over it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CErrorDlg *>(w))
                delete w;
        ResetHotKeysForTest();
        fs::remove_all(folder);
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    // Users the master's database holds from its first start.
    virtual std::string SeedSql() const { return {}; }
    // Null until the module has handled the main window's creation, so waits that follow a start
    // test it before they use it.
    CModeDlg *Pane() { return CModeModule::Instance().Pane(); }
    // Uses Pane() without a test for null: for use once the pane is known to exist.
    CModeTreeCtrl *Tree() { return Pane()->Tree(); }
    // Valid only after SetUp has filled `probes`: back() of an empty vector is undefined.
    qsvtest::MasterClient &Second() { return *probes.back(); }
    // An add for records that are not modes, such as the polling list sent while the picker is
    // open. The code is fixed to the add.
    bool SendResourceFromSecondAs(int type, const std::shared_ptr<TVK_RESOURCE> &record)
    {
        return e2e::SendResourceFromSecond(Second(), 0x2006, type, record);
    }
    // The second client's add (0x2006), modify (0x2007) of a mode.
    bool SendFromSecond(std::uint32_t code, const std::shared_ptr<MODE_RESOURCE> &mode)
    {
        return e2e::SendResourceFromSecond(Second(), code, RT_MODE, mode);
    }
    // Returns void because the fatal assertion needs that. A missing item therefore ends this
    // helper only, and the caller goes on to its own wait and fails there.
    void DoubleClick(const std::wstring &id)
    {
        HTREEITEM item = Tree()->FindItemByResource(id);
        ASSERT_TRUE(item);
        // visualItemRect is in viewport coordinates. An item scrolled out of view would have its
        // rectangle outside the viewport, and the click would not land on it.
        Tree()->scrollToItem(item);
        const QPoint at = Tree()->visualItemRect(item).center();
        // As a user's double click arrives: press, release, then the double click.
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    // Owns the main window that the module, the loaded plug-ins and the dialogs of the tests are
    // given as a plain pointer.
    std::unique_ptr<WallViewTestHost> host;
    // The hot-key folder, a new one for each test and removed in TearDown.
    fs::path folder;
};

TEST_F(ModePaneE2E, TheTreeShowsTheModesAndFollowsASecondClient)
{
    HTREEITEM root = Tree()->RootItem();
    ASSERT_TRUE(root);
    HTREEITEM g = Tree()->FindItemByResource(kGroup);
    HTREEITEM m = Tree()->FindItemByResource(kMode);
    // Fatal, because both items are dereferenced in the next lines.
    ASSERT_TRUE(g && m);
    EXPECT_EQ(g->text(0).toStdWString(), L"G");
    EXPECT_EQ(m->text(0).toStdWString(), L"M");
    // The icons come from the skin folder set in SetUp. With a wrong folder the tree would still
    // work and only these two lines would fail.
    EXPECT_FALSE(g->icon(0).isNull());
    EXPECT_FALSE(m->icon(0).isNull());
    EXPECT_EQ(host->DockAreaOf(Pane()), Qt::LeftDockWidgetArea);

    // Added, renamed and deleted by the second client.
    const int drains = Tree()->Drains();
    // The same record object serves for the add, the rename, the move and the removal. Its oid
    // stays the same, so after the first send the others all speak of the one item.
    auto other = TwoWindowMode(L"RT_MODE.e2e-other", L"Other");
    ASSERT_TRUE(SendFromSecond(0x2006, other));
    ASSERT_TRUE(Spin([&] { return Tree()->FindItemByResource(L"RT_MODE.e2e-other") != nullptr; }));
    other->name = L"Renamed";
    ASSERT_TRUE(SendFromSecond(0x2007, other));
    // The item is looked up anew on each try and tested for null: the tree may replace or drop an
    // item while the pushes are applied, so a pointer kept from before the change is not to be
    // relied on.
    ASSERT_TRUE(Spin([&] {
        HTREEITEM item = Tree()->FindItemByResource(L"RT_MODE.e2e-other");
        return item && item->text(0) == QStringLiteral("Renamed");
    }));
    // Only "more than before": the two pushes may reach the tree in one drain or in several,
    // depending on when the GUI thread gets to them.
    EXPECT_GT(Tree()->Drains(), drains);
    ASSERT_TRUE(e2e::SendMoveFromSecond(Second(), kGroup, other));
    ASSERT_TRUE(Spin([&] {
        HTREEITEM item = Tree()->FindItemByResource(L"RT_MODE.e2e-other");
        return item && item->parent() == Tree()->FindItemByResource(kGroup);
    })) << "the second client's move";
    std::wstring end;
    // This removal goes through the process's own client core and not through the second client.
    // The tree has to follow it as well.
    ASSERT_EQ(RemoveResourceSTLEx({other}, end, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_TRUE(Spin([&] { return Tree()->FindItemByResource(L"RT_MODE.e2e-other") == nullptr; }));
}

// Shows that the thread that receives the pushes and the GUI thread are apart: the queue fills
// while the GUI thread runs no events, and the tree is then changed once for the whole burst.
TEST_F(ModePaneE2E, ABurstOfTheSecondClientIsQueuedWhileTheGuiIsBusyAndReachesTheTreeInOneDrain)
{
    pluginkit::CITVKNotifier *notifier = ModeViewMgr().Notifier();
    ASSERT_TRUE(notifier);
    // Start with an empty queue and no delivery on its way. A leftover of SetUp would make the
    // queued count reach 4 too early or add a drain of its own to the sums below.
    ASSERT_TRUE(Spin([&] { return notifier->QueuedCount() == 0 && !notifier->DeliveryPending(); }));
    const int drains = Tree()->Drains(), applied = Tree()->RecordsApplied();
    // The GUI thread runs no event from here on until the whole burst is
    // queued: the pushed-message thread must handle every push on its own.
    auto a = TwoWindowMode(L"RT_MODE.e2e-burst-a", L"Burst A");
    auto b = TwoWindowMode(L"RT_MODE.e2e-burst-b", L"Burst B");
    ASSERT_TRUE(SendFromSecond(0x2006, a));
    a->name = L"Burst A renamed";
    ASSERT_TRUE(SendFromSecond(0x2007, a));
    ASSERT_TRUE(e2e::SendMoveFromSecond(Second(), kGroup, a));
    ASSERT_TRUE(SendFromSecond(0x2006, b));
    QElapsedTimer sinceLast;
    sinceLast.start();
    // A plain sleep and not Spin: Spin would run the GUI events, the notifier could deliver part
    // of the burst early, and the burst would be spread over several drains. The 15 seconds keep a
    // lost push from hanging the test.
    while (notifier->QueuedCount() < 4 && sinceLast.elapsed() < 15000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The clock was started after the fourth send had returned, so this is the time from that
    // answer to the moment the last push was seen in the queue, and not the time of the whole
    // burst.
    const qint64 lastHandledMs = sinceLast.elapsed();
    ASSERT_EQ(notifier->QueuedCount(), 4u) << "add, rename, move and add queued without the GUI thread";
    std::printf("the second client's last push was queued %lld ms after its answer (GUI thread busy)\n",
                static_cast<long long>(lastHandledMs));
    // From here on the GUI thread runs its events again and the queued records can be delivered.
    // The condition asks for the final state of both modes, so it holds only when the four records
    // are applied.
    ASSERT_TRUE(Spin([&] {
        HTREEITEM moved = Tree()->FindItemByResource(a->oid);
        return Tree()->FindItemByResource(b->oid) && moved && moved->text(0) == QStringLiteral("Burst A renamed") &&
               moved->parent() == Tree()->FindItemByResource(kGroup);
    }));
    // The difference to the counts taken at the start: one drain, and four records in it, namely
    // the add, the rename and the move of a and the add of b. Four drains of one record would
    // leave the same tree but fail here.
    EXPECT_EQ(Tree()->Drains() - drains, 1) << "the whole burst in one drain on the GUI thread";
    EXPECT_EQ(Tree()->RecordsApplied() - applied, 4);
    std::wstring end;
    ASSERT_EQ(RemoveResourceSTLEx({a, b}, end, e2e::kE2eWaitMs), e2e::Master(0));
}

// A plug-in folder as the client's: the plug-in built at `library` under
// plugins/, listed in plugin_load.xml, the runtime tree's libraries one
// folder up where the plug-in looks for them. Empty on failure.
[[maybe_unused]] fs::path PluginFolder(const fs::path &library)
{
    // The folder is made anew for each call and belongs to the caller, who removes it after the
    // plug-ins are unloaded. The function is used only inside the conditional tests, hence its
    // maybe_unused mark.
    char pattern[] = "/tmp/layoutplan-plugins-XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    const fs::path dir = pattern;
    fs::create_directories(dir / "plugins");
    const fs::path copy = dir / "plugins" / library.filename();
    // A copy and not a link, so that its permissions can be changed without touching the built
    // library.
    fs::copy_file(library, copy);
    // The plug-in manager refuses group- or world-writable libraries.
    fs::permissions(copy, fs::perms(0755));
    // The library lies in a folder "plugins", so its parent's parent is the runtime folder: for
    // run/plugins/a.so that is run. The shared libraries found there are linked and not copied.
    // Links to libraries are taken as well, since is_regular_file follows them.
    for (const auto &entry : fs::directory_iterator(library.parent_path().parent_path()))
        if (entry.is_regular_file() && entry.path().extension() == ".so")
            fs::create_symlink(entry.path(), dir / entry.path().filename());
    // The entry gives the file name without a folder.
    const std::string list = "<root><Plugin><item dll=\"" + library.filename().string() +
                             "\" rights=\"user\" enable=\"true\" value=\"true\"/></Plugin></root>";
    if (!plexa::os::WriteFileAtomic(dir / "plugin_load.xml", list))
        return {};
    return dir;
}

#ifdef WALLMGR_PLUGIN_FILE
TEST_F(ModePaneE2E, PreEditAskedOfTheLoadedWallManagerOpensItsDialog)
{
    const fs::path dir = PluginFolder(WALLMGR_PLUGIN_FILE);
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(host->LoadPlugins(dir.wstring() + L"/"), 1);
    auto menu = Pane()->BuildContextMenu(Tree()->visualItemRect(Tree()->FindItemByResource(kMode)).center());
    ASSERT_TRUE(menu);
    // A std::function, so that the lambda can call itself for submenus: Pre-edit may lie in one.
    // It captures itself by reference and must therefore not outlive this test. Null is returned
    // when no menu level holds the command.
    std::function<QAction *(QMenu *)> find = [&](QMenu *m) -> QAction * {
        for (QAction *a : m->actions()) {
            if (a->menu())
                if (QAction *inner = find(a->menu()))
                    return inner;
            if (a->data().toUInt() == kCmdPreEdit && !a->isSeparator())
                return a;
        }
        return nullptr;
    };
    QAction *preEdit = find(menu->Menu());
    ASSERT_TRUE(preEdit);
    EXPECT_TRUE(preEdit->isEnabled()) << "the wall manager answers 1 for the administrator";
    // The dialog's class lives in the loaded library, and this program does not know its type. Its
    // meta-object name, with the namespace, is the way to recognise it.
    const auto preEditDialogs = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += w->isVisible() && std::string(w->metaObject()->className()) == "wallmgr::CModePreEditDlg";
        return n;
    };
    EXPECT_EQ(preEditDialogs(), 0);
    // The command is handed to the pane directly, not by triggering the action found above. The
    // action served to check that it is enabled.
    Pane()->OnCommand(kCmdPreEdit);
    ASSERT_TRUE(Spin([&] { return preEditDialogs() == 1; })) << "the wall manager's pre-edit dialog";
    for (QWidget *w : QApplication::topLevelWidgets())
        if (std::string(w->metaObject()->className()) == "wallmgr::CModePreEditDlg")
            w->close();
    // The order matters: the module and the plug-ins go first, then the manager's state, and the
    // folder last, once its libraries are unloaded. TearDown's own Stop comes after all this.
    CModeModule::Instance().Stop();
    host->UnloadPlugins();
    ResetPluginManagerForTest();
    fs::remove_all(dir);
}
#endif

#ifdef WALLVIEW_PLUGIN_FILE
// The signal plug-in's window agent as far as the wall view needs it.
class SignalWndAgent : public CITVKWndDefaultAgent {
public:
    SignalWndAgent() : CITVKWndDefaultAgent(RT_SIGNAL) {}
    // Both overrides leave their outputs as the caller set them: no window type is given and no
    // signal is reported as selected.
    void GetWndTypeOfResource(const TVK_RESOURCE *, WINDOW_TYPE *, SIGNAL_OUTPUT *) override {}
    void GetSelectedResources(std::list<std::shared_ptr<TVK_RESOURCE>> &) override {}
};

// Looks at the canvas's direct children only and recognises the windows by their meta-object name,
// as their class belongs to the loaded wall view. The cast to QWidget is reached only after the
// name has matched, which is what makes it valid.
int CanvasWindows(QWidget *canvas)
{
    int n = 0;
    for (QObject *c : canvas->children())
        n += std::string(c->metaObject()->className()) == "wallview::CTVKWnd" && static_cast<QWidget *>(c)->isVisible();
    return n;
}

TEST_F(ModePaneE2E, ModesDroppedOntoTheWallViewsCanvasApplyTheFirstThere)
{
    // The wall view loaded as the client loads it; the pane made after it,
    // so that the wall view hears the pane's drop handler.
    const fs::path dir = PluginFolder(WALLVIEW_PLUGIN_FILE);
    ASSERT_FALSE(dir.empty());
    // Lives on the stack and is registered by pointer, so it has to be unregistered before the
    // test ends. That is done after the plug-ins are unloaded, since the wall view may ask it
    // until then.
    SignalWndAgent agent;
    RegisterITVKWndAgent(&agent);
    // Ends the module that SetUp started, so that its pane can be made a second time after the
    // wall view is there.
    CModeModule::Instance().Stop();
    ASSERT_EQ(host->LoadPlugins(dir.wstring() + L"/"), 1);
    QWidget *canvas = nullptr;
    // Waits for a width above 0 as well: the drop is aimed at the centre of the canvas, which
    // means nothing before the layout has given it a size.
    ASSERT_TRUE(Spin([&] {
        canvas = host->TabByTitle(QStringLiteral("Demo wall"));
        return canvas && canvas->isVisible() && canvas->width() > 0;
    }));
    EXPLORER_HOST_INFO info;
    info.mainWnd = host.get();
    ASSERT_EQ(CModeModule::Instance().Start(&info), 1);
    CModeModule::Instance().OnMainWndCreated();
    ASSERT_TRUE(Spin([&] { return Pane() && Tree()->FindItemByResource(kMode); }));
    const TVK_RES_TYPE type = RT_MODE;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&type, L"", {TwoWindowMode(L"RT_MODE.e2e-m2", L"M2")}, end, e2e::kE2eWaitMs),
              e2e::Master(0));
    ASSERT_TRUE(Spin([&] { return Tree()->FindItemByResource(L"RT_MODE.e2e-m2") != nullptr; }));
    // The canvas must be empty first. Otherwise the two windows counted after the drop might not
    // be those of the mode.
    ASSERT_TRUE(Spin([&] { return CanvasWindows(canvas) == 0; }));

    // The selection is built up one item after the other, M first. That order gives "the first" of
    // the dragged modes that the test speaks of.
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(Tree()->FindItemByResource(kMode), true);
    Tree()->SelectItemsEx(Tree()->FindItemByResource(L"RT_MODE.e2e-m2"), true);
    std::unique_ptr<CResourceDragData> data = Pane()->MakeDragData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->Resources()->size(), 2u);
    const std::size_t before = sim.Commands().size();
    const QPoint at = canvas->rect().center();
    // Enter, move and drop are sent straight to the canvas in the order a real drag gives them, so
    // no mouse and no drag loop is needed. The events hold a plain pointer to the data, which must
    // live until the drop has been handled.
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &drop);
    ASSERT_TRUE(Spin([&] { return Count(sim.Commands(), before, "<open,") >= 2 && CanvasWindows(canvas) == 2; }))
        << "the first mode applied on the wall dropped on, its windows on the canvas";
    // Waits until the pane is idle before the exact count. A second apply still on its way would
    // otherwise send its opens after the count, and the test would miss it.
    ASSERT_TRUE(Spin([&] { return !Pane()->Busy() && ResultWindows(false) == 0; }));
    EXPECT_EQ(Count(sim.Commands(), before, "<open,"), 2) << "the second mode is not applied";

    CModeModule::Instance().Stop();
    host->UnloadPlugins();
    ResetPluginManagerForTest();
    UnRegisterITVKWndAgent(&agent);
    fs::remove_all(dir);
}
#endif

TEST_F(ModePaneE2E, ADoubleClickAppliesTheModeAndCloseModeShutsItsWindows)
{
    // The marker for the counts below: commands sent before the double click do not count.
    const std::size_t before = sim.Commands().size();
    DoubleClick(kMode);
    // Waits for at least two here, and the count is held to exactly two only after the execute box
    // has closed. A mode applied twice, say once for the click and once for the double click,
    // would give 4 and fail there.
    ASSERT_TRUE(Spin([&] { return Count(sim.Commands(), before, "<open,") >= 2; }));
    ASSERT_TRUE(Spin([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CDlgModeExecute *>(w) && w->isVisible())
                return false;
        return true;
    })) << "the box closes on the answer";
    EXPECT_EQ(Count(sim.Commands(), before, "<open,"), 2);
    EXPECT_EQ(ResultWindows(false), 0);

    // A new marker, so that the shuts are counted from the Close command on.
    const std::size_t beforeClose = sim.Commands().size();
    // The Close command is given without a point or an id, so the selection is made explicitly:
    // cleared first and then the mode alone.
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(Tree()->FindItemByResource(kMode), true);
    Pane()->OnCommand(kCmdCloseMode);
    ASSERT_TRUE(Spin([&] { return !Pane()->Busy(); }));
    ASSERT_TRUE(Spin([&] { return Count(sim.Commands(), beforeClose, "<shut,") >= 2; }));
}

TEST_F(ModePaneE2E, CtrlF5BoundOnThePageAppliesTheModeAndRelabelsTheTree)
{
    ASSERT_EQ(host->OptionPages().size(), 1u);
    ISysOptTabBasePage *page = host->OptionPage();
    std::wstring xml;
    page->GetXmlUI(xml);
    // The binding is given by the mode's name, not its id. Apply both writes the file and relabels
    // the tree, and the label is checked at once, without a wait for a push.
    page->SetValue(L"Ctrl + F5", L"M");
    ASSERT_EQ(page->Apply(), 1);
    EXPECT_EQ(Tree()->FindItemByResource(kMode)->text(0).toStdWString(), L"M(Ctrl + F5)");
    EXPECT_TRUE(fs::exists(folder / ".SetHotKey" / "Modeoptconfig.xml"));

    const std::size_t before = sim.Commands().size();
    std::wstring hotKeyLine;
    // Nothing is waited for after the key click, so this zero timer has to fire while keyClick is
    // still running. It does because the apply runs events while its box is up, and that is the
    // moment the hot-key line can be read from the box.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<CDlgModeExecute *>(w))
                hotKeyLine = box->HotKeyLine();
    });
    QTest::keyClick(Tree(), Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(hotKeyLine, L"Hot key: Ctrl + F5");
    // Checked without a wait: the apply is over when keyClick returns.
    EXPECT_GE(Count(sim.Commands(), before, "<open,"), 2);
    // Shift + F5 is not ours.
    const std::size_t after = sim.Commands().size();
    QTest::keyClick(Tree(), Qt::Key_F5, Qt::ShiftModifier);
    // Gives anything the key might have queued a chance to run. Without it a late apply would go
    // unnoticed and the count of 0 would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(Count(sim.Commands(), after, "<open,"), 0);
}

TEST_F(ModePaneE2E, DraggingTheModeOntoTheGroupMovesItOnTheMaster)
{
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(Tree()->FindItemByResource(kMode), true);
    // Takes the place of a mouse drag: the pane packs its selection as it would for a real drag,
    // and the drop is then given with a point in the tree's viewport, here the middle of the
    // group's row.
    std::unique_ptr<CResourceDragData> data = Pane()->MakeDragData();
    ASSERT_TRUE(data);
    HTREEITEM g = Tree()->FindItemByResource(kGroup);
    ASSERT_TRUE(Pane()->DropOnTree(data.get(), Tree()->visualItemRect(g).center()));
    // DropOnTree returning true does not yet mean that the item has moved. Both items are looked
    // up anew on each try, as the push may rebuild them.
    ASSERT_TRUE(Spin([&] {
        HTREEITEM m = Tree()->FindItemByResource(kMode);
        return m && m->parent() == Tree()->FindItemByResource(kGroup);
    })) << "the push moved the item";
}

TEST_F(ModePaneE2E, WithTheSimulatorGoneAnApplyFailsWithOnePerModeWindow)
{
    // Stopping the simulator is not enough. Until the driver has seen its link go, it could still
    // take the apply as sent, and the apply would not fail.
    ASSERT_TRUE(StopProcessorAndWaitForTheDrop()) << "the driver never saw the simulator go";
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(Tree()->FindItemByResource(kMode), true);
    const ModeExecuteOutcome outcome = RunModeExecute(Pane(), kMode, L"", L"");
    ASSERT_TRUE(outcome.Failed());
    // The first count takes both sorts of result window, the second the per-mode sort alone. When
    // the details of the failure could not be fetched, the one window would be the plain sort, so
    // the expected per-mode count depends on that. The last check then asks for the details, so
    // that a missing fetch does not pass unnoticed.
    EXPECT_EQ(ResultWindows(false), 1) << "exactly one result window";
    EXPECT_EQ(ResultWindows(true), outcome.detailsFetched ? 1 : 0);
    EXPECT_TRUE(outcome.detailsFetched) << "the master's details of the failed apply";
}

// Every line of a result window's tree, depth first.
std::vector<std::wstring> TreeLines(CErrorDlg *dlg)
{
    // An item's line is written before those of its children. For a wall with windows A and B that
    // have one device line each, the result is wall, A, A's device, B, B's device. The expected
    // lists of the tests rely on this order.
    std::vector<std::wstring> lines;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        lines.push_back(item->text(0).toStdWString());
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < dlg->Tree()->topLevelItemCount(); ++i)
        walk(dlg->Tree()->topLevelItem(i));
    return lines;
}

// The result is UTF-8, which is what QString's toStdString gives.
std::string Narrow(const std::wstring &w) { return QString::fromStdWString(w).toStdString(); }

// The processor failing the apply. Gone, it fails each window: the
// per-mode result window gives the reason (in the language chosen), a line
// per window naming its signal and one naming the processor; the user log
// keeps the failed apply with those details; no window is on the wall or
// the processor. Answering an error, or taking the commands and answering
// nothing, is not seen: the demo processor's window commands have no answer
// (its protocol acknowledges none), so the apply succeeds and its commands
// reached the processor.
struct ModeDeviceFault {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must differ from row to row.
    const char *name;
    // The fault; none: the simulator stopped, once the driver has seen its
    // link go (StopProcessorAndWaitForTheDrop).
    void (*make)(orvsim::Simulator &);
    // Whether the apply is expected to fail and to be reported. False takes the short branch of
    // the test, in which the apply succeeds.
    bool reported;
    const wchar_t *language; // of the code texts the client shows
    const wchar_t *reason;   // the processor's reason, the window's top line
    const wchar_t *master;   // the master's status of the wall
};

// The rows that are not reported leave the reason and the master's line empty, because the test
// returns before it reads them. The two "Gone" rows differ only in the language and its texts.
// Lambdas without captures are needed here, as the field is a plain function pointer.
const ModeDeviceFault kModeDeviceFaults[] = {
    {"Gone", nullptr, true, L"en", L"The processor is not connected",
     L"Master service(0x1000100000001)-->Some of the items could not be carried out; the lines below say why for each."},
    {"GoneInChinese", nullptr, true, L"chs", L"处理器未连接",
     L"主控服务(0x1000100000001)-->部分项目未能执行，下面逐项说明原因。"},
    {"AnsweringErrors", [](orvsim::Simulator &s) { s.SetErrorReplies(true); }, false, L"en", L"", L""},
    {"Silent", [](orvsim::Simulator &s) { s.SetSilent(true); }, false, L"en", L"", L""},
};

class ModeDeviceFaultE2E : public ModePaneE2E, public ::testing::WithParamInterface<ModeDeviceFault> {};

TEST_P(ModeDeviceFaultE2E, TheResultWindowSaysWhyTheLogKeepsItAndNoWindowIsOpened)
{
    const ModeDeviceFault &c = GetParam();
    // Both counts are taken before the fault is made, so that rows and commands of the set-up do
    // not enter the comparison.
    const std::size_t failedBefore = FailedLogRows().size();
    const std::size_t commandsBefore = sim.Commands().size();
    if (c.make)
        c.make(sim);
    else
        ASSERT_TRUE(StopProcessorAndWaitForTheDrop()) << "the driver never saw the simulator go";
    // Loaded before the apply, so that the result window is written in the language of this row.
    LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", c.language);
    // A destructor and not a call at the end: the test can leave early, through the branch for
    // unreported faults or through a failed fatal assertion, and the texts are put back on those
    // ways as well.
    struct Reset {
        ~Reset() { LoadCodeTextsForUILanguage(); } // as the other tests find them
    } reset;
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(Tree()->FindItemByResource(kMode), true);
    const ModeExecuteOutcome outcome = RunModeExecute(Pane(), kMode, L"", L"");
    // Collected at once and before the checks, for both branches: the unreported faults must show
    // none, the others exactly one.
    std::vector<CErrorDlg *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dlg = qobject_cast<CErrorDlg *>(w); dlg && dlg->isVisible())
            shown.push_back(dlg);
    std::list<TVK_WINDOW> listed;
    ASSERT_EQ(static_cast<std::uint32_t>(QuickEnumWallWndSTL(e2e::kE2eWall, listed, 0, e2e::kE2eWaitMs)), 0u);
    // The fault is one that the apply cannot notice, so this branch asks for the opposite of the
    // rest of the test: no window, no new failed row, two windows on the wall and two opens at the
    // simulator.
    if (!c.reported) {
        EXPECT_FALSE(outcome.Failed());
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(FailedLogRows().size(), failedBefore);
        EXPECT_EQ(listed.size(), 2u);
        EXPECT_EQ(Count(sim.Commands(), commandsBefore, "<open,"), 2) << "the opens reached the processor";
        return;
    }
    ASSERT_TRUE(outcome.Failed());
    ASSERT_EQ(shown.size(), 1u) << "one result window";
    ASSERT_NE(qobject_cast<CModeErrorDlg *>(shown.front()), nullptr) << "the per-mode result window";
    EXPECT_EQ(shown.front()->SummaryText(), c.reason);
    // Built from the row's reason, but with the English name of the module in it. `localised`
    // exchanges that name later on.
    const std::wstring window = std::wstring(L"Demo input 5  Status: Processor driver(0x2000100001005)-->") + c.reason;
    const std::wstring device =
        std::wstring(L"Device: Demo ORV 600T  Operation status: Processor driver(0x2000100001005)-->") + c.reason;
    // The right side is a std::wstring on purpose: two plain pointers would be compared by address
    // and not by their text.
    std::wstring processorModule = c.language == std::wstring(L"en") ? L"Processor driver" : L"处理器驱动";
    // 16 is the length of "Processor driver", nine letters, a space and six letters. The line must
    // contain that text: if find gave npos, replace would throw. For English the name is replaced
    // by itself.
    auto localised = [&](std::wstring line) {
        line.replace(line.find(L"Processor driver"), 16, processorModule);
        return line;
    };
    // Seven lines: the title, the wall with the master's status, the heading of the window
    // operations, and then twice a window line with its device line below it, as the mode has two
    // windows.
    EXPECT_EQ(TreeLines(shown.front()),
              (std::vector<std::wstring>{L"Execution mode result", std::wstring(L"Display wall name: Demo wall Status: ") + c.master,
                                         L"Window operation", localised(window), localised(device), localised(window),
                                         localised(device)}));

    // The user log: the failed apply, and the details the window was given
    // are those it keeps: each window failed by the processor.
    const std::vector<std::string> failed = FailedLogRows();
    // Exactly one new row. The last row is then taken as the one of this apply.
    ASSERT_EQ(failed.size(), failedBefore + 1);
    EXPECT_EQ(failed.back().rfind("COMMAND_APPLY_MODE ", 0), 0u) << failed.back();
    ASSERT_TRUE(outcome.detailsFetched) << "the master's details from the user log";
    std::list<MODE_ERROR_INFO> logged;
    // The end text of the outcome is the key under which the master finds the details of this very
    // apply in its log.
    ASSERT_EQ(GetModeErrorInfoSTL(outcome.endText, logged, e2e::kE2eWaitMs, nullptr), e2e::Master(0));
    ASSERT_EQ(logged.size(), 1u);
    // Two windows, and for each one a single entry below it, that of the processor. The status is
    // the same number that the window's lines show in brackets.
    ASSERT_EQ(logged.front().open.size(), 2u);
    for (const WndOpResultTree &w : logged.front().open) {
        ASSERT_EQ(w.statustree.size(), 1u);
        EXPECT_EQ(w.statustree.front().oid, e2e::kE2eProcessor);
        EXPECT_EQ(w.statustree.front().status, 0x2000100001005ull);
    }

    EXPECT_TRUE(listed.empty()) << "no window on the wall";
    EXPECT_TRUE(sim.Windows().empty()) << "nor on the processor";
}

INSTANTIATE_TEST_SUITE_P(Processor, ModeDeviceFaultE2E, ::testing::ValuesIn(kModeDeviceFaults),
                         [](const ::testing::TestParamInfo<ModeDeviceFault> &i) { return std::string(i.param.name); });

// The store refusing the wall's window list the master writes after each
// request (what a restart reopens): the apply is done on the wall and
// answered as done, with no result window and no failed row; the master's
// log says the wall's windows were not saved, and the next request stores
// them once the store takes them again.
TEST_F(ModePaneE2E, AnApplyWhoseWindowListTheStoreRefusesIsDoneAndStoredByTheNextRequest)
{
    // A trigger in the master's own database file that makes the inserts into this one table fail.
    // The rest of the database goes on working, so the apply itself meets no obstacle.
    uitest::StoreRefusal refusal(uitest::ResourceDb(master.dir.path()), "BEFORE INSERT ON RT_TEMP_WINDOWS");
    ASSERT_TRUE(refusal.Ok()) << refusal.Error();
    const std::string wall = Narrow(e2e::kE2eWall);
    const std::size_t failedBefore = FailedLogRows().size();
    const ModeExecuteOutcome outcome = RunModeExecute(Pane(), kMode, L"", L"");
    EXPECT_FALSE(outcome.Failed());
    EXPECT_EQ(ResultWindows(false), 0);
    EXPECT_EQ(FailedLogRows().size(), failedBefore);
    std::list<TVK_WINDOW> listed;
    ASSERT_EQ(static_cast<std::uint32_t>(QuickEnumWallWndSTL(e2e::kE2eWall, listed, 0, e2e::kE2eWaitMs)), 0u);
    // The listing comes from the master and shows both windows, while the table read in the next
    // check has none: done on the wall, but not stored.
    EXPECT_EQ(listed.size(), 2u) << "the mode's windows are on the wall";
    EXPECT_EQ(uitest::StoredRowsWhere(master.dir.path(), "RT_TEMP_WINDOWS", "WALL_ID", e2e::kE2eWall), 0);
    // Waited for, because the line is written by another process and may appear after the apply's
    // answer.
    EXPECT_TRUE(Spin([&] {
        return master.service->Output().find("the windows of wall " + wall + " were not saved") != std::string::npos;
    })) << master.service->Output();

    ASSERT_TRUE(refusal.Lift()) << refusal.Error();
    // This listing is the next request: nothing is changed on the wall, yet the master writes the
    // window list after it. The rows are then waited for, since the answer may come before they
    // are stored.
    ASSERT_EQ(static_cast<std::uint32_t>(QuickEnumWallWndSTL(e2e::kE2eWall, listed, 0, e2e::kE2eWaitMs)), 0u);
    EXPECT_TRUE(Spin([&] { return uitest::StoredRowsWhere(master.dir.path(), "RT_TEMP_WINDOWS", "WALL_ID", e2e::kE2eWall) == 2; })) << "stored after the next request";
}

TEST_F(ModePaneE2E, WithTheMasterStoppedTheGuiStaysResponsiveAndTheFailureShowsOnce)
{
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    QElapsedTimer clock;
    clock.start();
    // -1 stands for "has not run", so a call that never came is told apart from one that ran at 0
    // ms.
    qint64 queuedRanAt = -1;
    // Fires about 200 ms after the start if the apply keeps running events while it waits for its
    // answer. Were the GUI thread blocked, the call would not have run by the time the apply
    // returns.
    QTimer::singleShot(200, [&] { queuedRanAt = clock.elapsed(); });
    const ModeExecuteOutcome outcome = RunModeExecute(Pane(), kMode, L"", L"");
    const qint64 answeredAt = clock.elapsed();
    // The master goes on before anything is checked. A failed fatal assertion would otherwise
    // leave it stopped for TearDown.
    master.Signal(SIGCONT);
    EXPECT_TRUE(outcome.Failed());
    ASSERT_GE(queuedRanAt, 0) << "the GUI thread ran the queued call while the apply waited";
    EXPECT_LT(queuedRanAt, answeredAt);
    EXPECT_EQ(ResultWindows(false), 1) << "the failure shown once";
}

TEST_F(ModePaneE2E, AddGroupThenDeleteItAskingFirstAndNotWithCtrlHeld)
{
    // Takes the place of the name dialog, which would wait for a user.
    Pane()->askGroupName = [](QWidget *, const std::wstring &) { return std::optional<std::wstring>(L"G2"); };
    int asked = 0;
    // Stays false for the whole test. The second deletion can therefore succeed only if the
    // question is not asked.
    bool answer = false;
    Pane()->askDelete = [&](QWidget *) {
        ++asked;
        return answer;
    };
    // Looks for the label, because the group's id is made up during the add and not known here.
    // Only the direct children of the root are searched.
    const auto findG2 = [&]() -> HTREEITEM {
        HTREEITEM root = Tree()->RootItem();
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == QStringLiteral("G2"))
                return root->child(i);
        return nullptr;
    };
    // The menu point decides where the new group goes. It is set on the root's row, and findG2
    // then looks directly under the root.
    Pane()->SetMenuPoint(Tree()->visualItemRect(Tree()->RootItem()).center());
    Pane()->AddGroup();
    ASSERT_TRUE(Spin([&] { return findG2() != nullptr; })) << "added on the master, pushed back";
    std::shared_ptr<TVK_RESOURCE> g2;
    Tree()->GetItemResource(g2, findG2());
    ASSERT_TRUE(g2);
    EXPECT_EQ(g2->oid.rfind(L"RT_GROUP.", 0), 0u);
    // "RT_GROUP." has 9 characters and a GUID written with its four hyphens has 36, which makes
    // 45.
    EXPECT_EQ(g2->oid.size(), 9u + 36u);

    Tree()->ClearSelection();
    Tree()->SelectItemsEx(findG2(), true);
    Pane()->DeleteSelected();
    // Waits for the question and for the pane to be idle again. Only then does the group still
    // being there say that the answer No was heeded.
    ASSERT_TRUE(Spin([&] { return asked == 1 && !Pane()->Busy(); }));
    EXPECT_TRUE(findG2()) << "No: nothing deleted";

    // The high bit 0x8000 means "key is down", as with the Windows key-state calls. The keys other
    // than Ctrl read as up.
    SetKeyStateProvider([](int vk) -> short { return vk == VK_CONTROL ? short(0x8000) : short(0); });
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(findG2(), true);
    Pane()->DeleteSelected();
    // Taken back right after the call, so that Ctrl does not count as held for what follows in
    // this process.
    SetKeyStateProvider({});
    EXPECT_EQ(asked, 1) << "Ctrl held: no question";
    ASSERT_TRUE(Spin([&] { return findG2() == nullptr; }));
}

// A mode that a plan on the master runs: the question names the plan, though
// the client holds no whole list of plans (the panes list their trees group
// by group, and a listed plan comes without its steps), and No deletes
// nothing.
TEST_F(ModePaneE2E, DeletingAModeAPlanOnTheMasterRunsNamesThePlan)
{
    // The plan goes to the master alone. The test does not wait for the client to know it, as the
    // question has to find the plan on the master.
    auto plan = std::make_shared<PLAN_RESOURCE>();
    plan->oid = L"RT_PLAN.e2e-morning";
    plan->type = RT_PLAN;
    plan->name = L"Morning";
    plan->wallid = e2e::kE2eWall;
    PLAN_EVENT apply;
    apply.action = 4; // apply a mode
    apply.milliseconds = 1000;
    apply.targetId = kMode;
    plan->sequence = {apply};
    const TVK_RES_TYPE planType = RT_PLAN;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&planType, L"", {plan}, end, e2e::kE2eWaitMs), e2e::Master(0)) << QString::fromStdWString(end).toStdString();
    std::vector<std::wstring> questions;
    // Counts the question that names no plan. It is expected to stay at 0.
    int plainAsked = 0;
    Pane()->askDeleteUsed = [&](QWidget *, const std::wstring &uses) {
        questions.push_back(uses);
        return false;
    };
    Pane()->askDelete = [&](QWidget *) {
        ++plainAsked;
        return false;
    };
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(Tree()->FindItemByResource(kMode), true);
    Pane()->DeleteSelected();
    // Either question ends the wait. If the wrong one is asked, the next line fails at once and
    // says how many plain questions there were, instead of the wait running into its limit.
    ASSERT_TRUE(Spin([&] { return questions.size() + plainAsked > 0 && !Pane()->Busy(); }));
    ASSERT_EQ(questions.size(), 1u) << "asked " << plainAsked << " plain questions";
    EXPECT_NE(questions[0].find(L"Plan \"Morning\" runs mode \"M\""), std::wstring::npos)
        << QString::fromStdWString(questions[0]).toStdString();
    EXPECT_EQ(plainAsked, 0);
    ASSERT_TRUE(Spin([&] { return !Pane()->Busy(); }));
    EXPECT_TRUE(Tree()->FindItemByResource(kMode)) << "No: nothing deleted";
}

// A deletion of a mode the master or its store refuses: the session gone
// (logged out, the tree still showing the modes) or the database refusing to
// remove the mode's row (a trigger in the master's own file). The real
// result window says why in the chosen language, the master's user log
// holds the failed deletion with the mode in its detail, and the mode stays
// in the database and the tree.
TEST_F(ModePaneE2E, ADeletionTheMasterOrItsStoreRefusesSaysWhyLogsItAndKeepsTheMode)
{
    // One way of being refused per row. The same steps run for them all, and `storeRefuses`
    // decides both how the refusal is brought about and whether a failed row is expected in the
    // user log.
    struct Case {
        const char *name;
        bool storeRefuses; // else the session is gone
        const wchar_t *language;
        const wchar_t *words;
    };
    const Case cases[] = {
        {"the store refuses", true, L"en", L"The resource database could not carry out the request"},
        {"the store refuses, in Chinese", true, L"chs", L"\u8d44\u6e90\u6570\u636e\u5e93\u65e0\u6cd5\u6267\u884c\u8be5\u8bf7\u6c42"},
        {"the session is gone", false, L"en", L"You are not logged in: log in again and repeat the operation."},
    };
    int asked = 0;
    // Both questions are answered with Yes and counted in the same variable, since it does not
    // matter here which of them the pane asks.
    Pane()->askDelete = [&](QWidget *) {
        ++asked;
        return true;
    };
    Pane()->askDeleteUsed = [&](QWidget *, const std::wstring &) {
        ++asked;
        return true;
    };
    uitest::CloseResultWindows(); // what earlier tests of the process left open
    const std::string mode = QString::fromStdWString(kMode).toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = uitest::FailedUserLogRows(L"COMMAND_DELETE_RESOURCE").size();
        std::unique_ptr<uitest::StoreRefusal> refusal;
        if (c.storeRefuses) {
            // The trigger's condition names this one mode, so the deletion of other rows is not
            // touched.
            refusal = std::make_unique<uitest::StoreRefusal>(uitest::ResourceDb(master.dir.path()),
                                                             "BEFORE DELETE ON RT_MODE WHEN OLD.OID = '" + mode + "'");
            ASSERT_TRUE(refusal->Ok()) << refusal->Error();
        } else {
            LogoutServer(L"e2e");
        }
        const std::size_t commands = sim.Commands().size();
        const int questions = asked;
        {
            // The texts are in force only within this block. The result window has to be up and
            // read before it ends.
            uitest::ScopedCodeTexts texts(c.language);
            Tree()->ClearSelection();
            Tree()->SelectItemsEx(Tree()->FindItemByResource(kMode), true);
            Pane()->DeleteSelected();
            ASSERT_TRUE(Spin([] { return !uitest::ShownResultWindows().empty(); })) << "no result window";
            EXPECT_EQ(asked, questions + 1) << "asked first";
            const auto shown = uitest::ShownResultWindows();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].summary.find(c.words), std::wstring::npos) << uitest::Utf8(shown[0].All());
            // Closed within the round: the next one expects exactly one window to be shown.
            uitest::CloseResultWindows();
        }
        ASSERT_TRUE(Spin([&] { return !Pane()->Busy(); }));
        // The session is restored before the user log is read and before TearDown.
        if (!c.storeRefuses) {
            MASTER_SYSTEM_INFO reply;
            ASSERT_EQ(Login2Server(e2e::kAdmin, e2e::kAdminPwd, L"e2e", &reply), e2e::Master(0));
        }
        // Drops the trigger before the next case. For the lost session the pointer is empty and
        // this does nothing.
        refusal.reset();

        // The user log: the failed deletion naming the mode (a session not
        // logged in has no account to write a row for: such refusals are
        // only counted in the master's own log).
        const auto rows = uitest::FailedUserLogRows(L"COMMAND_DELETE_RESOURCE");
        if (!c.storeRefuses) {
            EXPECT_EQ(rows.size(), logged);
        } else {
            // `logged` was counted at the start of this round, so the rows of earlier rounds do
            // not count as new ones.
            ASSERT_EQ(rows.size(), logged + 1) << "one failed deletion logged";
            ASSERT_NO_FATAL_FAILURE(
                uitest::ExpectDetailNames(rows.back().endtime, kMode, c.language, c.words, e2e::kE2eWaitMs));
        }

        // Nothing changed: the mode is in the database and the tree, and no
        // command reached the processor.
        EXPECT_EQ(uitest::StoredRowsWhere(master.dir.path(), "RT_MODE", "OID", kMode), 1);
        EXPECT_TRUE(Tree()->FindItemByResource(kMode));
        EXPECT_EQ(sim.Commands().size(), commands);
    }
}

// With "Snapshot" "enable" the master lists its own last state of the walls
// ("Last-Mode") among the modes once an application saved it.
class LastModePaneE2E : public ModePaneE2E {
protected:
    // Added to what the base fixture asks for and not put in its place, so the master keeps the
    // settings that the other tests run with.
    std::string ExtraServerItems() const override
    {
        return ModePaneE2E::ExtraServerItems() + "<item oid=\"Snapshot\" value=\"enable\"/>";
    }
};

// The last mode is kept in no database, so nothing can delete it: its menu
// greys Delete, and a deletion that names it all the same (selected with
// other entries, or by the Delete key) is refused by the master with the
// reason, which the result window and the failed user-log row say, and the
// entry stays. A mode the master no longer holds (its row gone behind the
// client's back) is answered "not found", not deleted in silence.
TEST_F(LastModePaneE2E, TheLastModeIsNotOfferedForDeletionAndAnUndeletableEntrySaysWhy)
{
    const std::wstring lastId = L"RT_MODE.5EDAEE97-6875-476C-B51E-47238E57D0DD.Last-.FORCE";
    std::wstring end;
    // Applied through the client's interface and not through the pane: what is wanted is only that
    // the master saves the state of its walls.
    ASSERT_EQ(ApplyModeSTL(kMode, end, e2e::kE2eWaitMs, nullptr), e2e::Master(0));
    ASSERT_TRUE(Spin([&] { return fs::exists(master.dir.path() / "snapshot.xml"); })) << "the layout saved";
    // Asked for only after the file exists: before that the master has no last mode to list.
    Pane()->Refresh();
    ASSERT_TRUE(Spin([&] { return Tree()->FindItemByResource(lastId) != nullptr; })) << "listed by the master";

    HTREEITEM lastItem = Tree()->FindItemByResource(lastId);
    Tree()->ClearSelection();
    Tree()->SelectItemsEx(lastItem, true);
    std::unique_ptr<CSUIMenu> menu = Pane()->BuildContextMenu(Tree()->visualItemRect(lastItem).center());
    ASSERT_TRUE(menu);
    // Delete must be present, though greyed. This check also guards the next line, which uses the
    // action without a test for null.
    ASSERT_TRUE(uitest::FindAction(menu->Menu(), kCmdDelete));
    EXPECT_FALSE(uitest::FindAction(menu->Menu(), kCmdDelete)->isEnabled()) << "Delete greyed for the last mode";
    // The assignment frees the first menu and its actions, so its Delete action must not be used
    // after this line.
    menu = Pane()->BuildContextMenu(Tree()->visualItemRect(Tree()->FindItemByResource(kMode)).center());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(uitest::FindAction(menu->Menu(), kCmdDelete)->isEnabled()) << "and offered for a stored mode";

    const std::wstring goneId = L"RT_MODE.e2e-gone";
    const TVK_RES_TYPE type = RT_MODE;
    ASSERT_EQ(AddResourceSTL_s(&type, L"", {TwoWindowMode(goneId, L"Gone")}, end, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_TRUE(Spin([&] { return Tree()->FindItemByResource(goneId) != nullptr; }));
    {
        // The row is removed behind the master's back, so no client is told of it and the tree
        // goes on showing the mode. That is the state the third case needs.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(uitest::ResourceDb(master.dir.path()).string().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DELETE FROM RT_MODE WHERE OID = 'RT_MODE.e2e-gone'", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }

    Pane()->askDelete = [](QWidget *) { return true; };
    Pane()->askDeleteUsed = [](QWidget *, const std::wstring &) { return true; };
    uitest::CloseResultWindows();
    struct Case {
        const char *name;
        std::wstring id;
        const wchar_t *language;
        const wchar_t *words;
    };
    const Case cases[] = {
        {"the last mode", lastId, L"en", L"the last state of the walls, which the master keeps itself"},
        {"the last mode, in Chinese", lastId, L"chs", L"\u8be5\u6a21\u5f0f\u662f\u663e\u793a\u5899\u7684\u6700\u540e\u72b6\u6001"},
        {"a mode the master no longer holds", goneId, L"en", L"The item no longer exists"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are told apart by their end time and not by their position: rows of the same
        // second come in no fixed order, so the last one need not be the new one.
        std::set<std::wstring> before;
        for (const auto &row : uitest::FailedUserLogRows(L"COMMAND_DELETE_RESOURCE"))
            before.insert(row.endtime);
        {
            uitest::ScopedCodeTexts texts(c.language);
            Tree()->ClearSelection();
            Tree()->SelectItemsEx(Tree()->FindItemByResource(c.id), true);
            Pane()->DeleteSelected();
            ASSERT_TRUE(Spin([] { return !uitest::ShownResultWindows().empty(); })) << "no result window";
            const auto shown = uitest::ShownResultWindows();
            ASSERT_EQ(shown.size(), 1u);
            // Looks through the whole text of the window and not its summary line alone, as the
            // reason may stand further down.
            EXPECT_NE(shown[0].All().find(c.words), std::wstring::npos) << uitest::Utf8(shown[0].All());
            uitest::CloseResultWindows();
        }
        ASSERT_TRUE(Spin([&] { return !Pane()->Busy(); }));
        // The new failed row (the rows of one second come in no set order).
        std::vector<std::wstring> added;
        for (const auto &row : uitest::FailedUserLogRows(L"COMMAND_DELETE_RESOURCE"))
            if (!before.count(row.endtime))
                added.push_back(row.endtime);
        ASSERT_EQ(added.size(), 1u) << "one failed deletion logged";
        ASSERT_NO_FATAL_FAILURE(uitest::ExpectDetailNames(added[0], c.id, c.language, c.words, e2e::kE2eWaitMs));
        EXPECT_TRUE(Tree()->FindItemByResource(c.id)) << "the entry stays";
    }
    EXPECT_EQ(uitest::StoredRowsWhere(master.dir.path(), "RT_MODE", "OID", kMode), 1) << "nothing else went";
}

// The rows of the master's database that hold the id in the table's OID.
int StoredRows(const fs::path &runtime, const char *table, const std::wstring &oid)
{
    // -1 is given when the database cannot be opened or the query fails. A caller that expects 0
    // rows is therefore not satisfied by a database that could not be read.
    sqlite3 *db = nullptr;
    int rows = -1;
    const std::string path = (runtime / "VResource" / "VResource.db").string();
    // Read-only, so a wrong path is an error and does not make a new, empty database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *q = nullptr;
        // A table name cannot be bound as a parameter and is put into the text, so it has to be a
        // fixed name from the test. The id is bound.
        const std::string sql = std::string("SELECT COUNT(*) FROM ") + table + " WHERE OID = ?";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK) {
            const std::string id = QString::fromStdWString(oid).toStdString();
            sqlite3_bind_text(q, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(q) == SQLITE_ROW)
                rows = sqlite3_column_int(q, 0);
        }
        // Called whether or not the statement was prepared: for a null statement it does nothing.
        // The close below likewise also follows a failed open, since SQLite usually hands out a
        // handle even then.
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return rows;
}

// Deleting a wall keeps the modes on it (the administrator was told which
// and that they would name a deleted wall, not that they would go): the
// master's database still holds the mode, a second client is told of the
// wall's deletion and of no mode's, the tree keeps the mode and reads it as
// of a deleted wall, and executing it answers that the wall is gone.
TEST_F(ModePaneE2E, ADeletedWallsModeStaysReadsAsOfADeletedWallAndItsExecutionSaysSo)
{
    // A wall and a mode of their own: the demo wall must stay, because the mode M on it is
    // compared at the end.
    const std::wstring wallId = L"RT_WALL.e2e-gone", modeId = L"RT_MODE.e2e-gone";
    auto wall = demo::WallRecord(wallId, e2e::kE2eProcessor, L"Wall to delete");
    std::wstring end;
    const TVK_RES_TYPE wallType = RT_WALL, modeType = RT_MODE;
    ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {wall}, end, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_EQ(AddResourceSTL_s(&modeType, L"", {demo::ModeRecord(modeId, wallId, e2e::kE2eSignal, L"On the wall")}, end,
                               e2e::kE2eWaitMs),
              e2e::Master(0));
    auto label = [&](const std::wstring &id) {
        HTREEITEM item = Tree()->FindItemByResource(id);
        return item ? item->text(0).toStdWString() : std::wstring(L"<none>");
    };
    ASSERT_TRUE(Spin([&] { return label(modeId) == L"On the wall"; })) << label(modeId);
    ASSERT_EQ(StoredRows(master.dir.path(), "RT_MODE", modeId), 1);

    // A separate client that reads the pushed messages raw. It has to be logged in before the wall
    // is removed, or it would not be told.
    qsvtest::MessageClient second;
    ASSERT_TRUE(second.Connect(master.port + 1));
    ASSERT_EQ(*second.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, qsvtest::Master(0));
    ASSERT_EQ(RemoveResourceSTLEx({wall}, end, e2e::kE2eWaitMs), e2e::Master(0));

    const std::string wallText = QString::fromStdWString(wallId).toStdString();
    const std::string modeText = QString::fromStdWString(modeId).toStdString();
    bool wallGone = false, modeGone = false;
    // Up to ten reads, ended by the first one that brings the wall's id. The mode's id is looked
    // for in the same messages, so a notice that came before the wall's is not missed.
    for (int i = 0; i < 10 && !wallGone; ++i)
        for (const auto &r : second.ReadUntil(0, 300)) {
            wallGone = wallGone || r.xml.find(wallText) != std::string::npos;
            modeGone = modeGone || r.xml.find(modeText) != std::string::npos;
        }
    // One more read after the wall's message. That the mode is not mentioned can only be shown for
    // a stretch of time, and a notice of it might come after the wall's.
    for (const auto &r : second.ReadUntil(0, 500))
        modeGone = modeGone || r.xml.find(modeText) != std::string::npos;
    EXPECT_TRUE(wallGone) << "the second client is told of the wall's deletion";
    EXPECT_FALSE(modeGone) << "and of no change of the mode";
    EXPECT_EQ(StoredRows(master.dir.path(), "RT_WALL", wallId), 0);
    EXPECT_EQ(StoredRows(master.dir.path(), "RT_MODE", modeId), 1) << "the mode is kept";

    EXPECT_TRUE(Spin([&] { return label(modeId) == L"On the wall (deleted wall)"; })) << label(modeId);
    EXPECT_EQ(label(kMode), L"M") << "a mode of the demo wall keeps its label";

    // Executed as it stands: the master answers that its wall is gone
    // (0x2011), and the result window says so with the shipped texts.
    LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", L"en");
    // RunModeExecute is given the mode's id directly, so the label the tree shows for a deleted
    // wall plays no part in it.
    const ModeExecuteOutcome outcome = RunModeExecute(Pane(), modeId, L"", L"");
    ASSERT_TRUE(outcome.Failed());
    ASSERT_TRUE(outcome.detailsFetched);
    // One entry with the master's code for the missing wall. The text checked below is the
    // client's wording of this same code.
    ASSERT_EQ(outcome.details.size(), 1u);
    EXPECT_EQ(outcome.details.front().status, e2e::Master(0x2011));
    std::wstring shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dlg = qobject_cast<CErrorDlg *>(w); dlg && dlg->isVisible())
            shown += dlg->SummaryText();
    LoadCodeTextsForUILanguage(); // as the other tests find them
    EXPECT_NE(shown.find(L"The display wall does not exist: it may have been deleted meanwhile."), std::wstring::npos)
        << QString::fromStdWString(shown).toStdString();
}

// ---- The mode editor on the demo wall -------------------------------------------------------------

constexpr GUID kWallViewStandIn = {0x5E0C51D7, 0x2B1A, 0x4C55, {0x9E, 0x61, 0x0B, 0x7E, 0x11, 0x52, 0x3A, 0x90}};

// The wall view's answer: the demo wall is current.
void AnswerCurrentWall(MONITOR_EVENT *e, void *)
{
    // The event's `out` is taken as a std::wstring, so whoever sends the event has to point it at
    // one. Without an output nothing is written.
    if (e && e->out)
        *static_cast<std::wstring *>(e->out) = e2e::kE2eWall;
}

// Adds what the editor needs to the pane's fixture: someone who says which wall is current, as no
// wall view is loaded, and two windows on that wall, which "Add mode" then finds.
class ModeEditorE2E : public ModePaneE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModePaneE2E::SetUp());
        RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, &kWallViewStandIn, &AnswerCurrentWall, nullptr);
        // The second client opens two windows of the demo signal, one per unit.
        ASSERT_TRUE(e2e::OpenFromSecond(Second(), {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}));
    }
    void TearDown() override
    {
        // Taken back before the base fixture ends. The registration belongs to the process, and
        // without this the handler would still answer in later tests.
        RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &AnswerCurrentWall);
        ModePaneE2E::TearDown();
    }
    // Null when the id is unknown here or belongs to a record of another type. It reads the
    // client's own store, which follows the master's pushes, so a change that was just saved has
    // to be waited for.
    std::shared_ptr<MODE_RESOURCE> StoredMode(const std::wstring &id)
    {
        std::shared_ptr<TVK_RESOURCE> found;
        FindLocalResourceDetailByID(RT_MODE, id, found);
        return std::dynamic_pointer_cast<MODE_RESOURCE>(found);
    }
    // Saves and waits for the dialog's answer; true when it closed with OK.
    bool SaveAndWait(CDlgModeProperty &editor, bool saveAs)
    {
        // Save only starts the request, and the answer arrives while events run. The result of the
        // wait is dropped: if the time runs out, the dialog has not been accepted and false comes
        // out all the same.
        editor.Save(saveAs);
        Spin([&] { return !editor.Busy(); });
        return editor.result() == QDialog::Accepted;
    }
    // Adds the mode "Evening" with the two windows of the wall and gives back its id. Empty means
    // that the windows did not arrive or the save failed. The dialog is gone when this returns,
    // but the record may not be in the client's store yet.
    std::wstring AddEvening()
    {
        CDlgModeProperty editor(kEditorAdd, kGroup, L"", host.get());
        editor.show();
        if (!Spin([&] { return !editor.Busy() && editor.WindowList()->GetItemCount() == 2; }))
            return L"";
        editor.NameEdit()->setText(QStringLiteral("Evening"));
        return SaveAndWait(editor, false) ? editor.Mode()->oid : L"";
    }
};

TEST_F(ModeEditorE2E, AddModeTakesTheWallsWindowsAndStoresTheModeWithItsThumbnail)
{
    CDlgModeProperty editor(kEditorAdd, kGroup, L"", host.get());
    editor.show();
    // Two conditions: the dialog might not be busy yet just after it is shown, with its list still
    // empty, so being idle is not enough.
    ASSERT_TRUE(Spin([&] { return !editor.Busy() && editor.WindowList()->GetItemCount() == 2; }));
    EXPECT_EQ(editor.CurrentWallId(), e2e::kE2eWall);
    EXPECT_EQ(editor.WindowList()->GetItemText(0, 3), L"0,0,1920,1080") << "the master's order";
    EXPECT_EQ(editor.WindowList()->GetItemText(1, 3), L"1920,0,1920,1080");
    for (unsigned id : {CDlgModeProperty::kCloseProSignal, CDlgModeProperty::kCloseProApp, CDlgModeProperty::kCloseCube})
        EXPECT_TRUE(editor.Check(id)->isChecked()) << id;
    // Unlike the three boxes above, this one follows the user's own setting, so it is compared
    // with that and not with true.
    EXPECT_EQ(editor.Check(CDlgModeProperty::kCloseDesktop)->isChecked(), IsCloseDesktopWndWhenSaveMode());
    // The spaces at both ends are there on purpose: the stored name and the label have to come out
    // as "Evening".
    editor.NameEdit()->setText(QStringLiteral("  Evening "));
    // Drawn before the save, because the stored thumbnail is compared with its size afterwards.
    const QImage drawn = editor.RenderDrawnWall();
    ASSERT_FALSE(drawn.isNull());
    ASSERT_TRUE(SaveAndWait(editor, false));
    const std::wstring id = editor.Mode()->oid;
    EXPECT_EQ(id.rfind(L"RT_MODE.", 0), 0u);

    ASSERT_TRUE(Spin([&] {
        HTREEITEM item = Tree()->FindItemByResource(id);
        return item && item->parent() == Tree()->FindItemByResource(kGroup);
    })) << "the pane shows the new mode in its group";
    EXPECT_EQ(Tree()->FindItemByResource(id)->text(0).toStdWString(), L"Evening");
    const auto stored = StoredMode(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, L"Evening");
    EXPECT_EQ(stored->wallid, e2e::kE2eWall);
    ASSERT_EQ(stored->windows.window.size(), 2u);
    // The windows are numbered from 1 in the order of the list.
    EXPECT_EQ(stored->windows.window.front().zOrder, 1u);
    EXPECT_EQ(stored->windows.window.back().zOrder, 2u);
    EXPECT_EQ(stored->windows.closedwndtype, (std::set<std::int32_t>{1, 2, 3, 4, 6, 8}));
    EXPECT_EQ(stored->windows.closeDesktopWnd, IsCloseDesktopWndWhenSaveMode());
    // The index operators give an empty text when the entry is missing, and the next line catches
    // that.
    const std::wstring img = stored->extra[L"MODE"][L"IMG"];
    ASSERT_FALSE(img.empty());
    QImage thumbnail;
    LoadImageFromBase64(img.c_str(), static_cast<int>(img.size()), &thumbnail);
    // A third of the drawing in both directions, by whole-number division: a width of 100 would
    // give 33.
    EXPECT_EQ(thumbnail.width(), drawn.width() / 3);
    EXPECT_EQ(thumbnail.height(), drawn.height() / 3);

    // The second client closes both windows; applied from the pane, the mode
    // opens them again.
    std::list<TVK_WINDOW> live;
    ASSERT_EQ(EnumWallWndSTL(e2e::kE2eWall, live, 0, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_EQ(live.size(), 2u);
    // The windows are closed by handle, so the handles are collected from the list the master has
    // just given.
    std::list<std::uint32_t> handles;
    for (const TVK_WINDOW &w : live)
        handles.push_back(static_cast<std::uint32_t>(w.handle));
    ASSERT_TRUE(e2e::CloseFromSecond(Second(), e2e::kE2eWall, handles));
    ASSERT_TRUE(Spin([&] {
        // Emptied on each try, as the condition may run several times and must see only the latest
        // list.
        live.clear();
        return EnumWallWndSTL(e2e::kE2eWall, live, 0, e2e::kE2eWaitMs) == e2e::Master(0) && live.empty();
    })) << "the wall is empty";
    // The wall is known to be empty here, so the opens counted from this point are those of the
    // applied mode.
    const std::size_t before = sim.Commands().size();
    const ModeExecuteOutcome outcome = RunModeExecute(Pane(), id, L"", L"");
    EXPECT_FALSE(outcome.Failed());
    ASSERT_TRUE(Spin([&] { return Count(sim.Commands(), before, "<open,") >= 2; }));
}

// Opening "Add mode" on a wall whose processor has no desktop modes asks it
// nothing it cannot answer: the user log holds no failed row of the opening.
TEST_F(ModeEditorE2E, OpeningAddModeLogsNoFailedRequest)
{
    const auto failures = [&] { return FailedLogRows(); };
    const auto before = failures();
    {
        // The dialog lives in a block of its own, so the second reading of the log also covers
        // what its closing may ask of the master.
        CDlgModeProperty editor(kEditorAdd, kGroup, L"", host.get());
        editor.show();
        ASSERT_TRUE(Spin([&] { return !editor.Busy() && editor.WindowList()->GetItemCount() == 2; }));
        EXPECT_EQ(editor.CurrentWallId(), e2e::kE2eWall);
    }
    const auto after = failures();
    // Whole rows are compared and not their number, so that a new row cannot hide behind one that
    // went. The message looks for the last row only if there is one.
    EXPECT_EQ(after, before) << (after.empty() ? "" : after.back());
}

TEST_F(ModeEditorE2E, ModifyReordersAndRemovesRowsAndSaveAsMakesANewMode)
{
    const std::wstring id = AddEvening();
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(Spin([&] { return StoredMode(id) && Tree()->FindItemByResource(id); }));
    {
        CDlgModeProperty editor(kEditorModify, kGroup, id, host.get());
        editor.show();
        ASSERT_TRUE(Spin([&] { return !editor.Busy(); }));
        ASSERT_EQ(editor.WindowList()->GetItemCount(), 2);
        // The rectangle text of the second row is the mark by which the window is followed: it
        // moves up, is the one kept, and is found again in the stored mode.
        const std::wstring second = editor.WindowList()->GetItemText(1, 3);
        editor.WindowList()->SetItemState(1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
        editor.MoveWindowUp();
        EXPECT_EQ(editor.WindowList()->GetItemText(0, 3), second);
        // The selection has moved along with the window, so a second press would move the same
        // one.
        EXPECT_EQ(editor.WindowList()->GetNextItem(-1, ui::LVNI_SELECTED), 0);
        // The selection is changed by hand: row 0 is released and row 1 taken, which now holds the
        // window that was first. Without the first line both rows would be selected for the
        // removal.
        editor.WindowList()->SetItemState(0, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
        editor.WindowList()->SetItemState(1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
        editor.RemoveWindow();
        ASSERT_TRUE(SaveAndWait(editor, false));
        ASSERT_TRUE(Spin([&] {
            const auto m = StoredMode(id);
            return m && m->windows.window.size() == 1;
        }));
        const auto m = StoredMode(id);
        // Numbered afresh on saving: the window that is left had been the second one and now
        // carries 1.
        EXPECT_EQ(m->windows.window.front().zOrder, 1u);
        // Written the way the list writes it, left, top, width and height with commas, so that it
        // can be compared with the text kept above.
        const TVK_RECT &r = m->windows.window.front().rect;
        EXPECT_EQ(std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.width) + L"," +
                      std::to_wstring(r.height),
                  second);
    }
    {
        // Save as under a name; a cancelled name dialog sends nothing.
        CDlgModeProperty editor(kEditorModify, kGroup, id, host.get());
        editor.show();
        ASSERT_TRUE(Spin([&] { return !editor.Busy(); }));
        int asked = 0;
        // No name given is the cancelled dialog. Nothing is then sent, the editor stays open, and
        // the same editor is used for the second attempt with a name.
        editor.askModeName = [&](QWidget *, const std::wstring &current) -> std::optional<std::wstring> {
            ++asked;
            EXPECT_EQ(current, L"Evening");
            return std::nullopt;
        };
        EXPECT_FALSE(SaveAndWait(editor, true));
        EXPECT_EQ(asked, 1);
        editor.askModeName = [](QWidget *, const std::wstring &) -> std::optional<std::wstring> { return L"Evening 2"; };
        ASSERT_TRUE(SaveAndWait(editor, true));
    }
    // The copy's id is not known here, so it is looked for by its label among the direct children
    // of the group. Empty means not there yet.
    const auto findCopy = [&]() -> std::wstring {
        HTREEITEM g = Tree()->FindItemByResource(kGroup);
        for (int i = 0; g && i < g->childCount(); ++i)
            if (g->child(i)->text(0) == QStringLiteral("Evening 2")) {
                std::shared_ptr<TVK_RESOURCE> r;
                Tree()->GetItemResource(r, g->child(i));
                return r ? r->oid : L"";
            }
        return L"";
    };
    ASSERT_TRUE(Spin([&] { return !findCopy().empty(); }));
    const std::wstring copy = findCopy();
    EXPECT_NE(copy, id);
    EXPECT_EQ(copy.rfind(L"RT_MODE.", 0), 0u);
    // "RT_MODE." has 8 characters and the GUID text 36.
    EXPECT_EQ(copy.size(), 8u + 36u);
    EXPECT_EQ(StoredMode(id)->name, L"Evening") << "the opened mode is unchanged";
}

TEST_F(ModeEditorE2E, RefreshTakesAMovedWindowAndCoveredWindowsFollowTheBox)
{
    CDlgModeProperty editor(kEditorAdd, kGroup, L"", host.get());
    editor.show();
    ASSERT_TRUE(Spin([&] { return !editor.Busy() && editor.WindowList()->GetItemCount() == 2; }));
    std::list<TVK_WINDOW> live;
    ASSERT_EQ(EnumWallWndSTL(e2e::kE2eWall, live, 0, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_EQ(live.size(), 2u);
    // The window on unit 0-1 moved over the whole wall, over the other one.
    const auto right = std::find_if(live.begin(), live.end(), [](const TVK_WINDOW &w) { return w.rect.left == 1920; });
    ASSERT_NE(right, live.end());
    // Two units of 1920 next to each other, so the moved window covers the whole of the other one.
    const TVK_RECT whole{0, 0, 3840, 1080};
    std::wstring end;
    ASSERT_EQ(MoveWndSTL(e2e::kE2eWall, static_cast<std::int32_t>(right->handle), &whole, end, e2e::kE2eWaitMs),
              e2e::Master(0));
    // Emptied before the list is filled a second time, so that the two windows counted are those
    // of the second listing.
    live.clear();
    ASSERT_EQ(EnumWallWndSTL(e2e::kE2eWall, live, 0, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_EQ(live.size(), 2u);
    // The master lists a moved window last (on top).
    ASSERT_EQ(live.back().rect, whole);

    const auto rows = [&] {
        std::vector<std::wstring> out;
        for (int i = 0; i < editor.WindowList()->GetItemCount(); ++i)
            out.push_back(editor.WindowList()->GetItemText(i, 3));
        return out;
    };
    // setChecked sends its signal only when the state changes, so this line refreshes only because
    // the box was not ticked before.
    editor.Check(CDlgModeProperty::kWithCovered)->setChecked(true); // refreshes
    ASSERT_TRUE(Spin([&] { return !editor.Busy(); }));
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"0,0,1920,1080", L"0,0,3840,1080"})) << "the new rectangle";
    // Without covered windows the list leaves out a window that lies wholly inside one further on
    // in the order. 0,0,1920,1080 lies inside 0,0,3840,1080, which comes after it, so a single row
    // is left.
    editor.Check(CDlgModeProperty::kWithCovered)->setChecked(false);
    ASSERT_TRUE(Spin([&] { return !editor.Busy(); }));
    EXPECT_EQ(rows(), (std::vector<std::wstring>{L"0,0,3840,1080"})) << "the window inside a later one dropped";
}

TEST_F(ModeEditorE2E, WithTheMasterStoppedDuringOkTheGuiStaysResponsiveAndTheFailureShowsOnce)
{
    CDlgModeProperty editor(kEditorAdd, kGroup, L"", host.get());
    int failures = 0;
    // Takes the place of the failure window and counts how often it would be shown.
    editor.showSaveFailure = [&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
    editor.show();
    ASSERT_TRUE(Spin([&] { return !editor.Busy() && editor.WindowList()->GetItemCount() == 2; }));
    editor.NameEdit()->setText(QStringLiteral("Stopped"));
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    bool queuedRan = false, busyThen = false;
    // `busyThen` is what makes the queued call count: it has to run while the save is still
    // waiting, and not after it has ended.
    QTimer::singleShot(200, [&] {
        queuedRan = true;
        busyThen = editor.Busy();
    });
    editor.Save(false);
    // Twice the usual limit, since the save has to run into its own timeout before it answers.
    const bool answered = Spin([&] { return !editor.Busy(); }, 30000);
    // Before the fatal assertion, so that the master is not left stopped when the test ends there.
    master.Signal(SIGCONT);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(queuedRan);
    EXPECT_TRUE(busyThen) << "the GUI thread ran a queued call while the save waited";
    EXPECT_EQ(failures, 1) << "the failure shown once";
    // The dialog has not closed, so what the user entered is still there for another attempt.
    EXPECT_NE(editor.result(), QDialog::Accepted);
    EXPECT_TRUE(editor.isVisible());
}

TEST_F(ModeEditorE2E, APollingListAddedWhileThePickerIsOpenIsChosenForAWindow)
{
    CDlgModeProperty editor(kEditorAdd, kGroup, L"", host.get());
    editor.show();
    ASSERT_TRUE(Spin([&] { return !editor.Busy() && editor.WindowList()->GetItemCount() == 2; }));
    const std::wstring longName = L"Polling list with a name of forty chars";
    // Only prepared here. It is sent from inside the picker's hook, because the test is about a
    // list that appears while the picker is open.
    auto polling = std::make_shared<SIGNALPOLL_RESOURCE>();
    polling->oid = L"RT_SIGNALPOLL.e2e-p";
    polling->type = RT_SIGNALPOLL;
    polling->name = longName;
    polling->interval = 10;
    polling->items.push_back({e2e::kE2eSignal, L"", 10});
    // Called by the editor in place of its own picker. It runs within ChooseWindowPolling, so the
    // local record it refers to is still there.
    editor.askPolling = [&](QWidget *owner) -> std::shared_ptr<TVK_RESOURCE> {
        CSignalPollingDlg picker(owner);
        picker.show();
        EXPECT_TRUE(SendResourceFromSecondAs(RT_SIGNALPOLL, polling));
        // FindResourceItem gives a negative number for an id that is not in the list.
        const bool listed = Spin([&] { return picker.List()->FindResourceItem(polling->oid) >= 0; });
        EXPECT_TRUE(listed) << "the list added by the second client";
        // Without the row there is nothing to choose. Null is given back, and the check of the
        // window's text after the call fails.
        if (!listed)
            return nullptr;
        const int row = picker.List()->FindResourceItem(polling->oid);
        EXPECT_EQ(picker.List()->GetItemText(row, 0), longName) << "under its whole name";
        EXPECT_EQ(picker.List()->GetNextItem(-1, ui::LVNI_SELECTED), row) << "selected";
        picker.OnOK();
        return picker.Result();
    };
    // The row is selected as well as named in the call below, as it would be for a user who picks
    // the window first.
    editor.WindowList()->SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    editor.ChooseWindowPolling(0);
    EXPECT_EQ(editor.WindowList()->GetItemText(0, 4), longName);
    editor.NameEdit()->setText(QStringLiteral("Polled"));
    ASSERT_TRUE(SaveAndWait(editor, false));
    const std::wstring id = editor.Mode()->oid;
    ASSERT_TRUE(Spin([&] { return StoredMode(id) != nullptr; }));
    EXPECT_EQ(StoredMode(id)->windows.window.front().polingID, polling->oid) << "the saved window carries its id";
}

// An operator whose wall right is unit 0-1 alone and who may use every
// signal (signal option 0) at the administrator's priority (windows of the
// same level may be operated).
class ModeEditorRightsE2E : public ModeEditorE2E {
protected:
    // The user has to be inserted before the update can find it, so the order of the two
    // statements matters.
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("area", "pw-area", true) +
               "\nUPDATE RT_USER SET WALLOPTION = 1, SIGNALOPTION = 0, PRIORITY = 4294967295 WHERE OID = 'RT_USER.area';\n";
    }
};

TEST_F(ModeEditorRightsE2E, AnOperatorTakesOnlyTheWindowsOfHisAreaAndNoCloseBoxes)
{
    // Set while the administrator is still logged in. The login as the operator comes afterwards,
    // and from then on the client core works with his rights.
    ASSERT_NO_FATAL_FAILURE(SetRight(L"RT_USER.area", {WALL_AREA{e2e::kE2eWall, 1, 0, 1, 0}}));
    ASSERT_NO_FATAL_FAILURE(LoginAs(L"area", L"pw-area"));
    CDlgModeProperty editor(kEditorAdd, kGroup, L"", host.get());
    editor.show();
    // Only being idle is waited for. The operator gets one of the two windows, so the wait for two
    // rows that the other tests use would not end.
    ASSERT_TRUE(Spin([&] { return !editor.Busy(); }));
    ASSERT_EQ(editor.WindowList()->GetItemCount(), 1);
    EXPECT_EQ(editor.WindowList()->GetItemText(0, 3), L"1920,0,1920,1080") << "the window on unit 0-1";
    for (unsigned id : {CDlgModeProperty::kCloseProSignal, CDlgModeProperty::kCloseProApp, CDlgModeProperty::kCloseCube,
                        CDlgModeProperty::kCloseDesktop}) {
        // Both states are checked: a box that is greyed but still ticked would go on into the
        // saved mode.
        EXPECT_FALSE(editor.Check(id)->isChecked()) << id;
        EXPECT_FALSE(editor.Check(id)->isEnabled()) << id;
    }
    // Local applications are the administrator's.
    EXPECT_FALSE(editor.Button(CDlgModeProperty::kAppAdd)->isEnabled());
    EXPECT_FALSE(editor.Button(CDlgModeProperty::kAppRemove)->isEnabled());
}

#ifdef WALLMGR_PLUGIN_FILE
// An operator whose mode option lets him change no mode.
class ModePreEditViewerE2E : public ModePaneE2E {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("viewer", "pw-viewer", true) +
               "\nUPDATE RT_USER SET MODEOPTION = 2 WHERE OID = 'RT_USER.viewer';\n";
    }
};

TEST_F(ModePreEditViewerE2E, TheLoadedWallManagerAnswersZeroAndPreEditIsGreyed)
{
    ASSERT_NO_FATAL_FAILURE(LoginAs(L"viewer", L"pw-viewer"));
    const fs::path dir = PluginFolder(WALLMGR_PLUGIN_FILE);
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(host->LoadPlugins(dir.wstring() + L"/"), 1);
    std::unique_ptr<CSUIMenu> menu;
    // The menu is null until the viewer's record has arrived after the new login, so it is built
    // again on each try and the last one is kept.
    ASSERT_TRUE(Spin([&] {
        menu = Pane()->BuildContextMenu(Tree()->visualItemRect(Tree()->FindItemByResource(kMode)).center());
        return menu != nullptr;
    })) << "the viewer's record in the store";
    // Shows that the entry was met at all. Without it a menu that lacks Pre-edit would pass, as no
    // check inside the walk would have run.
    bool found = false;
    std::function<void(QMenu *)> check = [&](QMenu *m) {
        for (QAction *a : m->actions()) {
            if (a->menu())
                check(a->menu());
            if (a->data().toUInt() == kCmdPreEdit && !a->isSeparator()) {
                found = true;
                EXPECT_FALSE(a->isEnabled()) << "the wall manager answers 0";
            }
        }
    };
    check(menu->Menu());
    EXPECT_TRUE(found);
    // The answer came from the loaded manager itself.
    std::map<std::wstring, std::wstring> command{{L"dst", L"QCL_DisplayWallMgr.so"}, {L"cmd", L"getEnablePreEdit"}};
    MONITOR_EVENT e;
    e.event = &EVENT_PLUGIN_COMMAND;
    e.in = &command;
    // The size of the map object itself and not of its contents. The map is passed by address
    // within the process.
    e.inSize = static_cast<std::int32_t>(sizeof(command));
    InvokeTVKEvent(&e);
    // If nobody had answered, the index operator would give an empty text. "0" therefore shows
    // that an answer came.
    EXPECT_EQ(command[L"out"], L"0");
    CModeModule::Instance().Stop();
    host->UnloadPlugins();
    ResetPluginManagerForTest();
    fs::remove_all(dir);
}
#endif

// An operator who may change modes but is not the administrator.
class ModeEditorOperatorE2E : public ModeEditorE2E {
protected:
    // The plain seeded user, without the update of rights that the fixtures above add.
    std::string SeedSql() const override { return qsvtest::SeedUserSql("op", "pw-op", true); }
};

TEST_F(ModeEditorOperatorE2E, AnOperatorChangingLocalApplicationsIsRefusedAndOtherwiseStored)
{
    ASSERT_NO_FATAL_FAILURE(LoginAs(L"op", L"pw-op"));
    // The login has changed, so the mode is waited for in the client's store before the editor
    // opens it.
    ASSERT_TRUE(Spin([&] { return StoredMode(kMode) != nullptr; }));
    {
        CDlgModeProperty editor(kEditorModify, kGroup, kMode, host.get());
        int refused = 0;
        editor.showSaveFailure = [&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++refused; };
        editor.show();
        ASSERT_TRUE(Spin([&] { return !editor.Busy(); }));
        // Put straight into the edited record, so that it is the save that has to be refused and
        // not a button that cannot be pressed.
        editor.Mode()->extra[L"Local App"][L"1+/usr/bin/true"] = L"--version";
        EXPECT_FALSE(SaveAndWait(editor, false));
        EXPECT_EQ(refused, 1) << "the per-resource result window";
        EXPECT_TRUE(editor.isVisible());
        // The client's stored record is free of the change: the editor works on a record of its
        // own.
        EXPECT_EQ(StoredMode(kMode)->extra.count(L"Local App"), 0u);
    }
    {
        // A new editor starts again from the stored mode, without the entry that was refused. The
        // same operator can then save a new name, so it was the local application that was refused
        // and not the user.
        CDlgModeProperty editor(kEditorModify, kGroup, kMode, host.get());
        int refused = 0;
        editor.showSaveFailure = [&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++refused; };
        editor.show();
        ASSERT_TRUE(Spin([&] { return !editor.Busy(); }));
        editor.NameEdit()->setText(QStringLiteral("M by op"));
        ASSERT_TRUE(SaveAndWait(editor, false));
        EXPECT_EQ(refused, 0);
    }
    ASSERT_TRUE(Spin([&] {
        const auto m = StoredMode(kMode);
        return m && m->name == L"M by op";
    }));
}

// The master's settings hold an area palette.
class ModeEditorPaletteE2E : public ModeEditorE2E {
protected:
    std::string ExtraServerItems() const override
    {
        // Appended to the items of the base fixture. The colours stand in the order in which the
        // dialog has to give them back.
        return ModeEditorE2E::ExtraServerItems() +
               "<item oid=\"AreaColor\"><color><item value=\"RGB(10,20,30)\"/><item value=\"RGB(40,50,60)\"/>"
               "</color></item>";
    }
};

std::vector<QRgb> PaletteOfAreaDialog(QWidget *host)
{
    auto wall = std::make_shared<WALL_RESOURCE>();
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceDetailByID(RT_WALL, e2e::kE2eWall, found);
    // A copy, so that the dialog does not work on the record in the client's store. If the wall is
    // not found, the dialog gets an empty one, and its palette can still be read.
    if (auto *w = dynamic_cast<WALL_RESOURCE *>(found.get()))
        *wall = *w;
    std::list<MODE_CLEAR_AREA> areas;
    CDlgWallZone dialog(wall, areas, host);
    dialog.show();
    // The palette is read only once the dialog is idle, because the master's settings have to be
    // fetched first. The colours are returned by value, as the dialog ends with this function.
    Spin([&] { return !dialog.Busy(); });
    return dialog.Palette();
}

TEST_F(ModeEditorPaletteE2E, TheAreaDialogTakesThePaletteOfTheMastersSettings)
{
    EXPECT_EQ(PaletteOfAreaDialog(host.get()), (std::vector<QRgb>{qRgb(10, 20, 30), qRgb(40, 50, 60)}));
}

TEST_F(ModeEditorE2E, WithoutAPaletteInTheSettingsTheAreaDialogTakesTheFiveBuiltInColours)
{
    int count = 0;
    // Sets `count` as well as giving the first colour, so it must come before the vector is built
    // from the range.
    const QRgb *builtIn = GetAreaColor(count);
    EXPECT_EQ(PaletteOfAreaDialog(host.get()), std::vector<QRgb>(builtIn, builtIn + count));
    EXPECT_EQ(count, 5);
}

} // namespace mode_e2e
