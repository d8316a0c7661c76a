// The wall manager in process: its main-menu entries in the menu library's
// tree, the wall sub-menus kept current by pushed changes, deleting walls
// against the fake master (cancel, success, refusal, time-out), the encoder
// pages, the rights of a non-administrator, the plug-in commands and the
// selection events (also as the wall view's test signal source raises
// them), and a stop after which no plug-in code is reached.
#include "CoreOnFakeMaster.h"
#include "DesktopDouble.h"
#include "MenuHost.h"
#include "StoreAgentDouble.h"
#include "TestSignalSource.h"
#include "UiTestSupport.h"

#include "core/PortKinds.h"
#include "core/ResourceSelectDlg.h"
#include "core/StartPageDlg.h"
#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_PluginKit/ResourceTree.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_XmlMenu/XmlMenu.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/MD5Maker.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QXmlStreamReader>
#include <QMainWindow>
#include <QSettings>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

using namespace wallmgr;

namespace wallmgr_test {

namespace fs = std::filesystem;
using store_double::TableAgent;

// Puts a ten-second default on the wait that most tests share. Menu rebuilds and request answers
// arrive through the event loop, so a test spins on the condition itself instead of sleeping. Most
// calls sit in ASSERT_TRUE, so a condition that never comes true ends the test there instead of
// letting later checks run on half-finished state.
bool SpinUntil(const std::function<bool()> &done, int ms = 10000) { return uitest::SpinUntil(done, ms); }


// Makes a wall record only; nothing is stored or announced until a test calls AddWall or Push with
// it. The default order -1 stands for a wall without a place of its own: in the natural-order test
// a wall with order 2 is listed ahead of those with -1. The size is always 1 by 2, whatever the id
// says.
std::shared_ptr<WALL_RESOURCE> Wall(const std::wstring &id, const std::wstring &name, int order = -1)
{
    auto w = std::make_shared<WALL_RESOURCE>();
    w->oid = id;
    w->type = RT_WALL;
    w->name = name;
    w->order = order;
    w->row = 1;
    w->column = 2;
    return w;
}

// Puts the host into the control string unescaped, so a test can pass text that is no host name
// and see what the menu makes of it. The name equals the id, which is why the processor dialogs
// list such a record as "P1".
std::shared_ptr<PROCESSOR_RESOURCE> Encoder(const std::wstring &id, const std::wstring &host)
{
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = id;
    p->type = RT_PROCESSOR;
    p->name = id;
    p->model = MORAVIK_TESSIK_MODEL;
    p->ctrlstring = MORAVIK_TESSIK_MODEL + L"://" + host + L":5000";
    return p;
}

// Runs the plug-in against table agents that stand in for the stored records. A test fills the
// tables, starts the plug-in, then changes the tables and pushes events to see how it follows.
// Storing a record and announcing it are separate steps, so a test can do one without the other.
// Tables changed after registration are changed under the agent's own lock, since they may be read
// from other threads.
class WallMgr : public CoreOnFakeMaster {
protected:
    // Everything the plug-in reads must be in place before a test starts it: the language folder,
    // the helper library, the agents, the menu host and the settings directory. Some tests call
    // TearDown and SetUp again inside a loop, so each member has to be made afresh here and must
    // not rely on the constructor.
    void SetUp() override
    {
        uitest::App();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        walls = new TableAgent(RT_WALL); // owned by the store once registered
        users = new TableAgent(RT_USER);
        processors = new TableAgent(RT_PROCESSOR);
        groups = new TableAgent(RT_GROUP);
        RegisterLocalResourceAgent(walls);
        RegisterLocalResourceAgent(users);
        RegisterLocalResourceAgent(processors);
        RegisterLocalResourceAgent(groups);
        menu = std::make_unique<MenuHost>();
        mainWnd = std::make_unique<QWidget>();
        mainWnd->resize(800, 600);
        // The process id in the folder name keeps two test processes that run at the same time
        // from deleting each other's view files.
        viewFolder = fs::temp_directory_path() / ("wallmgr_views_" + std::to_string(::getpid()));
        fs::create_directories(viewFolder);
        configHome = std::make_unique<QTemporaryDir>();
        // The variable holds for the whole process, so each SetUp points it at a new empty
        // directory. A setting written by one test, such as the encoder prefix, is therefore not
        // found by the next one, and the settings of the person running the tests stay out of it.
        qputenv("XDG_CONFIG_HOME", configHome->path().toUtf8());
    }
    // Stop comes first, because the plug-in takes its entries out of the menu and needs the menu
    // host for that. The master goes next and the helper library last, in the reverse order of
    // SetUp. Stop must bear being called twice and without a start: one test stops the plug-in
    // itself, and the dialog tests do not start it at all.
    void TearDown() override
    {
        Stop();
        menu.reset();
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
        fs::remove_all(viewFolder);
    }

    // Starts the plug-in with the main window and makes the main window.
    CWallResourceMgr &StartAndCreate()
    {
        // Log in and fill the tables before calling this, because the first wall list, the menus
        // and the start page come from what is there at that moment. A test that checks whether
        // the start page is visible must also have shown the main window by then.
        EXPLORER_HOST_INFO host;
        host.mainWnd = mainWnd.get();
        EXPECT_EQ(Start(&host), 1);
        CWallResourceMgr &m = *CWallResourceMgr::Instance();
        // Set between the start and the main window event, so that the manager already works on
        // the temporary folder when it builds its windows and menus.
        m.SetViewFolderForTest(viewFolder);
        Raise(EVENT_MAIN_WND_CREATED, nullptr, 0);
        return m;
    }
    // An operator who may use "Demo wall" of two walls, holding `permission`.
    void OperatorWithOneWall(const std::set<std::wstring> &permission);
    // Raises the event on the calling thread, and the input is handed over by pointer. That is how
    // the command tests work: the plug-in writes its "out" entry into the caller's own map, which
    // the test reads as soon as this returns.
    static void Raise(const GUID &event, void *in, std::int32_t inSize)
    {
        MONITOR_EVENT e;
        e.event = &event;
        e.sender = &CORE_SENDER_GUID;
        e.in = in;
        e.inSize = inSize;
        InvokeTVKEvent(&e);
    }
    // A change as the master pushes it, on a thread of its own.
    static void Push(int code, const GUID &event, const TVK_RESOURCE_PTR &record)
    {
        // A deletion has a message class of its own, while the other changes use the plain class
        // with their code. The thread is joined before returning, which keeps the referenced list
        // alive and the order of pushes fixed. The GUI thread is blocked during the join, so a
        // handler that waited for the GUI thread would hang the test here.
        std::shared_ptr<MSG_RESOURCE> m =
            code == MESSAGE_DELETE_RESOURCE ? std::make_shared<MSG_RESOURCE_DELETE>() : std::make_shared<MSG_RESOURCE>(code);
        m->resource = record;
        TVKMSG_LIST list{m};
        std::thread t([&] { InvokeTVKEvent2(&event, &list, nullptr); });
        t.join();
    }
    // Changes the stored table and announces nothing. A running plug-in learns of the wall from a
    // later Push or a reload, while one started afterwards finds it in its first listing.
    void AddWall(const std::shared_ptr<TVK_RESOURCE> &w)
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(w);
    }
    // With own set, only the plug-in's entries are returned; with false the host's entries come
    // too, such as the kMenuBefore item that the order checks expect at the end.
    std::vector<std::pair<std::uint32_t, std::wstring>> Children(std::uint32_t parent, bool own = true)
    {
        return menu->Children(parent, own);
    }
    std::vector<std::wstring> Texts(std::uint32_t parent) { return menu->Texts(parent); }
    static std::wstring Key() { return MenuHost::Key(); }
    std::uint32_t IdOf(std::uint32_t parent, const std::wstring &text) { return menu->IdOf(parent, text); }
    // Counts the deletions that reached the master during this test, going by the request code in
    // the header. It reads what was received and not what was intended, so zero after a Cancel
    // means that nothing was sent.
    std::size_t DeleteRequests()
    {
        std::size_t n = 0;
        for (const auto &r : master->Requests())
            if (r.header.code == 0x2008)
                ++n;
        return n;
    }

    // Plain pointers because the store owns the agents after registration. The fixture must not
    // delete them, and they are of use only until the helper library is shut down in TearDown.
    TableAgent *walls = nullptr, *users = nullptr, *processors = nullptr, *groups = nullptr;
    std::unique_ptr<MenuHost> menu;
    std::unique_ptr<QWidget> mainWnd;
    fs::path viewFolder;
    std::unique_ptr<QTemporaryDir> configHome;
};

TEST_F(WallMgr, MenuEntriesAndSubMenusInNaturalOrderKeptCurrent)
{
    LoginAs(L"RT_USER.admin");
    AddWall(Wall(L"RT_WALL.1x2.demo", L"Demo wall"));
    CWallResourceMgr &m = StartAndCreate();
    // Under the root, before the host's item 4.
    const auto root = Children(kMenuRoot, false);
    std::vector<std::uint32_t> ids;
    for (const auto &[id, text] : root)
        ids.push_back(id);
    // The separators are part of the order. The fifth place is where the visual control entry
    // would stand if an encoder were stored, as the encoder test checks with index 4.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{kSignalPathItem, kSeparator1, kConfigWallItem, kDeleteWallItem,
                                               kSeparator2, kMenuBefore}))
        << "no visual control without an encoder";
    EXPECT_EQ(root[2].second, L"Configure wall");
    EXPECT_EQ(root[3].second, L"Delete wall");
    EXPECT_EQ(Texts(kConfigWallItem), (std::vector<std::wstring>{L"Demo wall"}));
    EXPECT_EQ(Texts(kDeleteWallItem), (std::vector<std::wstring>{L"Demo wall"}));
    ASSERT_TRUE(m.StartPage());
    EXPECT_FALSE(m.StartPage()->isVisible());

    // Another operator adds walls: one rebuild each, on the GUI thread.
    const int before = m.Rebuilds();
    // "Wall 10" is added before "Wall 9" and the wall with an order value comes last, so the
    // expected list cannot come out right merely by keeping the order of arrival.
    for (const auto &w : {Wall(L"RT_WALL.1x1.w10", L"Wall 10"), Wall(L"RT_WALL.1x1.w9", L"Wall 9"),
                          Wall(L"RT_WALL.1x1.ord", L"Ordered", 2)}) {
        AddWall(w);
        Push(MESSAGE_ADD_RESOURCE, EVENT_RESOURCE_ADDED, w);
    }
    // No event has been processed since the pushes, and each pushing thread has already ended. A
    // higher count at this point would mean that a menu was rebuilt on the pushing thread, where
    // widgets must not be touched.
    EXPECT_EQ(m.Rebuilds(), before) << "the notifier only posts";
    ASSERT_TRUE(SpinUntil([&] { return m.Rebuilds() == before + 3; }));
    // The wall with order 2 precedes the three with -1. Those are sorted by name with numbers
    // taken as numbers: 9 comes before 10, although a plain text comparison would put "Wall 10"
    // ahead of "Wall 9".
    const std::vector<std::wstring> expected{L"Ordered", L"Demo wall", L"Wall 9", L"Wall 10"};
    EXPECT_EQ(Texts(kConfigWallItem), expected);
    EXPECT_EQ(Texts(kDeleteWallItem), expected);
    // Ids are distinct, never 0.
    std::set<std::uint32_t> seen;
    // One set serves both sub-menus, so an id must differ not only from its neighbours but also
    // from the same wall's id in the other menu. With four walls in two menus, eight different ids
    // are needed; a shared id would leave a command unable to tell configuring from deleting.
    for (std::uint32_t parent : {kConfigWallItem, kDeleteWallItem})
        for (const auto &[id, text] : Children(parent)) {
            EXPECT_GE(id, kFirstCommandId);
            EXPECT_TRUE(seen.insert(id).second);
        }

    // A rename changes the item's text.
    auto renamed = Wall(L"RT_WALL.1x1.w9", L"Wall 11");
    // The renamed record is pushed but not stored, so the table still says "Wall 9". The new text
    // can therefore come only from the pushed record, and the item also moves behind "Wall 10".
    Push(MESSAGE_MODIFY_RESOURCE, EVENT_RESOURCE_MODIFIED, renamed);
    ASSERT_TRUE(SpinUntil([&] { return m.Rebuilds() == before + 4; }));
    EXPECT_EQ(Texts(kConfigWallItem), (std::vector<std::wstring>{L"Ordered", L"Demo wall", L"Wall 10", L"Wall 11"}));
    // A stale id does nothing.
    CWallResourceMgr::OnDeleteWallMenuCommand(1, nullptr, 0);
}

TEST_F(WallMgr, APushDuringAMenuRequestIsOneLaterRebuild)
{
    LoginAs(L"RT_USER.admin");
    AddWall(Wall(L"RT_WALL.1x2.demo", L"Demo wall"));
    CWallResourceMgr &m = StartAndCreate();
    const int before = m.Rebuilds();
    auto late = Wall(L"RT_WALL.1x1.late", L"Late");
    AddWall(late);
    // The push comes from the store's thread while the host handles one of
    // the plug-in's requests on the GUI thread.
    menu->duringRequest = [&] { Push(MESSAGE_ADD_RESOURCE, EVENT_RESOURCE_ADDED, late); };
    // The rebuild runs on this thread and calls the menu host, whose hook pushes an event in the
    // middle of it. If the push handler rebuilt at once, the count would already be two higher on
    // return; if it waited for the GUI thread, the join inside Push would not end.
    m.UpdateWallMenus();
    EXPECT_EQ(m.Rebuilds(), before + 1) << "the push waited for the request";
    ASSERT_TRUE(SpinUntil([&] { return m.Rebuilds() == before + 2; }));
    // Runs whatever is still queued, so that a second, surplus rebuild posted for the same push
    // would show in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(m.Rebuilds(), before + 2) << "one rebuild for the push";
    EXPECT_EQ(Texts(kConfigWallItem), (std::vector<std::wstring>{L"Demo wall", L"Late"}));
}

TEST_F(WallMgr, DeletingAWallAsksFirstAndFollowsTheMastersPush)
{
    LoginAs(L"RT_USER.admin");
    auto nine = Wall(L"RT_WALL.1x1.w9", L"Wall 9");
    AddWall(Wall(L"RT_WALL.1x2.demo", L"Demo wall"));
    AddWall(nine);
    CWallResourceMgr &m = StartAndCreate();
    std::vector<std::wstring> asked;
    // The hook holds this variable by reference, so the same hook answers Cancel in the first half
    // of the test and OK after the value is changed.
    int answer = 2; // IDCANCEL
    // Takes the place of the message box, which would otherwise wait for a person. It also keeps
    // each question, so the test can check both the wording and that it was asked once.
    m.ask = [&](QWidget *, const std::wstring &text) {
        asked.push_back(text);
        return answer;
    };
    int results = 0;
    m.showResult = [&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++results; };

    const std::uint32_t id = IdOf(kDeleteWallItem, L"Wall 9");
    // Menu ids are never 0, so 0 here means that no item carries that text. Going on would send a
    // command for no wall, and the wait for the question would run out with a less clear message.
    ASSERT_NE(id, 0u);
    CWallResourceMgr::OnDeleteWallMenuCommand(id, nullptr, 0);
    ASSERT_TRUE(SpinUntil([&] { return !asked.empty(); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], L"Delete the wall \"Wall 9\"?");
    // Gives a request that was wrongly queued after the Cancel its chance to go out before the
    // deletions are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(DeleteRequests(), 0u) << "Cancel sends nothing";

    // The view file is named after the wall's id with ".xml" added. It is made now so that its
    // later absence is proof that the deletion push removed it.
    std::ofstream(viewFolder / (nine->oid + L".xml")) << "<view/>";
    answer = 1; // IDOK
    bool done = false, deleted = false;
    // The callback reports the end of the whole attempt, and its argument says whether the master
    // deleted the wall. The menu is not changed by then: it still has two items, and only the push
    // that follows brings it down to one.
    m.DeleteWall(nine, [&](bool d) {
        done = true;
        deleted = d;
    });
    ASSERT_TRUE(SpinUntil([&] { return done; }));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(DeleteRequests(), 1u);
    EXPECT_EQ(results, 0);
    EXPECT_EQ(Texts(kDeleteWallItem).size(), 2u) << "the menus follow the master's push, not the answer";
    // The record stays in the fake table even now, so the menus must drop the wall because of the
    // pushed deletion and not because a new listing lacks it.
    Push(MESSAGE_DELETE_RESOURCE, EVENT_RESOURCE_DELETED, nine);
    ASSERT_TRUE(SpinUntil([&] { return Texts(kDeleteWallItem).size() == 1; }));
    EXPECT_EQ(Texts(kConfigWallItem), (std::vector<std::wstring>{L"Demo wall"}));
    EXPECT_FALSE(fs::exists(viewFolder / (nine->oid + L".xml")));
    // The push of a wall without its view file is no error.
    Push(MESSAGE_DELETE_RESOURCE, EVENT_RESOURCE_DELETED, nine);
    EXPECT_TRUE(SpinUntil([&] { return Texts(kConfigWallItem).size() == 1; }));
}

// A wall that modes and plans name: the question says which before it asks;
// the modes and plans of other walls are not named.
TEST_F(WallMgr, DeletingAWallThatModesAndPlansNameSaysWhichFirst)
{
    // Checks both ways in which a plan can depend on a wall: directly, by an event whose target is
    // the wall, and indirectly, by running a mode that lies on the wall. The question has to find
    // the second way by following the mode's id to its wall.
    LoginAs(L"RT_USER.admin");
    auto nine = Wall(L"RT_WALL.1x1.w9", L"Wall 9");
    AddWall(nine);
    AddWall(Wall(L"RT_WALL.1x2.demo", L"Demo wall"));
    auto *modes = new TableAgent(RT_MODE); // owned by the store once registered
    auto *plans = new TableAgent(RT_PLAN);
    RegisterLocalResourceAgent(modes);
    RegisterLocalResourceAgent(plans);
    auto mode = [](const wchar_t *oid, const wchar_t *name, const wchar_t *wall) {
        auto m = std::make_shared<MODE_RESOURCE>();
        m->oid = oid;
        m->type = RT_MODE;
        m->name = name;
        m->wallid = wall;
        return m;
    };
    auto plan = std::make_shared<PLAN_RESOURCE>();
    plan->oid = L"RT_PLAN.p";
    plan->type = RT_PLAN;
    plan->name = L"Night plan";
    PLAN_EVENT powerOff;
    // Action 2 takes the wall itself as its target, so this plan names the wall directly. Action
    // 1, used in the other plan, takes a mode's id.
    powerOff.action = 2;
    powerOff.targetId = nine->oid;
    plan->sequence = {powerOff};
    // A plan that runs a mode of the wall, without naming the wall itself.
    auto morning = std::make_shared<PLAN_RESOURCE>();
    morning->oid = L"RT_PLAN.m";
    morning->type = RT_PLAN;
    morning->name = L"Morning plan";
    PLAN_EVENT runMode;
    runMode.action = 1;
    runMode.targetId = L"RT_MODE.a";
    PLAN_EVENT runOther;
    runOther.action = 1;
    runOther.targetId = L"RT_MODE.b";
    // The plan runs one mode of each wall. Only the line about "Mode A" may appear, because "Mode
    // B" belongs to "Demo wall" and says nothing about the wall being deleted.
    morning->sequence = {runMode, runOther};
    {
        std::lock_guard<std::mutex> g(modes->lock);
        modes->records = {mode(L"RT_MODE.a", L"Mode A", L"RT_WALL.1x1.w9"),
                          mode(L"RT_MODE.b", L"Mode B", L"RT_WALL.1x2.demo")};
    }
    {
        std::lock_guard<std::mutex> g(plans->lock);
        plans->records = {plan, morning};
    }
    // The mode and plan panes have not listed their types: the question
    // reads them itself.
    CWallResourceMgr &m = StartAndCreate();
    std::vector<std::wstring> asked;
    m.ask = [&](QWidget *, const std::wstring &text) {
        asked.push_back(text);
        return 2; // IDCANCEL
    };
    // An empty callback is allowed, for callers that do not wait for the outcome. The test ends
    // with the question, so it needs none.
    m.DeleteWall(nine, {});
    ASSERT_TRUE(SpinUntil([&] { return !asked.empty(); }));
    ASSERT_EQ(asked.size(), 1u);
    // One line for each dependency, then an empty line, then the usual question. "Mode A" is found
    // by its wall id, "Morning plan" through that mode, and "Night plan" by its own target.
    // "Morning plan" is named first although "Night plan" is stored first.
    EXPECT_EQ(asked[0], L"These modes and plans name the wall; they will name a deleted wall:\n"
                        L"\"Mode A\" uses the wall \"Wall 9\"\nPlan \"Morning plan\" runs the mode \"Mode A\" of the "
                        L"wall\n\"Night plan\" uses the wall \"Wall 9\"\n\n"
                        L"Delete the wall \"Wall 9\"?");
    QCoreApplication::processEvents();
    EXPECT_EQ(DeleteRequests(), 0u) << "Cancel sends nothing";
}

TEST_F(WallMgr, ARefusedDeletionShowsTheMastersItemsAndChangesNothing)
{
    LoginAs(L"RT_USER.admin");
    auto nine = Wall(L"RT_WALL.1x1.w9", L"Wall 9");
    AddWall(nine);
    CWallResourceMgr &m = StartAndCreate();
    m.ask = [](QWidget *, const std::wstring &) { return 1; };
    // The refusal takes two exchanges. The deletion is answered with status 0x25 and the stamp
    // "E.7", and a second request then fetches the failed items under that stamp. Both answers are
    // needed: without the second, the result list would have no entry for the wall.
    master->SetHandler([](const fake::Received &r) -> std::optional<std::wstring> {
        if (r.header.code == 0x2008)
            return fake::Reply(0x25, L"", L"E.7");
        if (r.header.code == 0x5006) // the per-resource detail of the stamp
            return fake::Reply(0, L"<record><response><record><item type=\"RT_WALL\" oid=\"RT_WALL.1x1.w9\" "
                                  L"name=\"Wall 9\" status=\"8\"/></record></response></record>");
        return fake::Reply(0);
    });
    std::uint64_t shownCode = 0;
    std::list<RESOURCE_ERROR_INFO> shown;
    // Kept so that the last part of the test can put it back and check the real window after the
    // recording hook has done its work.
    const auto realResultWindow = m.showResult;
    m.showResult = [&](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        shownCode = code;
        shown = list;
    };
    // Starts as true, the opposite of what is expected, so the check below passes only if the
    // callback really reported false.
    bool done = false, deleted = true;
    m.DeleteWall(nine, [&](bool d) {
        done = true;
        deleted = d;
    });
    ASSERT_TRUE(SpinUntil([&] { return done; }));
    EXPECT_FALSE(deleted);
    // Only the low 32 bits are compared, because that half holds the master's status. The upper
    // half can carry other information, as the failed codes in the rights tests show.
    EXPECT_EQ(static_cast<std::uint32_t>(shownCode), 0x25u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().resource.oid, nine->oid);
    EXPECT_EQ(Texts(kDeleteWallItem), (std::vector<std::wstring>{L"Wall 9"}));

    // The real result window: modeless, beside the client.
    m.showResult = realResultWindow;
    // A fatal check inside a called function leaves only that function, so the macro is needed to
    // end this test as well. The refusing handler is still installed, hence the wall is still
    // listed afterwards.
    ASSERT_NO_FATAL_FAILURE(wallmgr_test::ExpectModelessResultWindow(m, nine));
    EXPECT_EQ(Texts(kDeleteWallItem), (std::vector<std::wstring>{L"Wall 9"}));
}

TEST_F(WallMgr, AMasterThatStopsAnsweringTimesOutOnTheWorker)
{
    LoginAs(L"RT_USER.admin");
    auto nine = Wall(L"RT_WALL.1x1.w9", L"Wall 9");
    AddWall(nine);
    CWallResourceMgr &m = StartAndCreate();
    m.ask = [](QWidget *, const std::wstring &) { return 1; };
    // An empty optional means that no reply is sent while the connection stays as it is. The
    // request can then end only by its own time-out.
    master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    std::uint64_t shownCode = 0;
    m.showResult = [&](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { shownCode = code; };
    bool done = false;
    m.DeleteWall(nine, [&](bool) { done = true; });
    // The GUI thread stays free while the request waits.
    int ticks = 0;
    // Ticks every 50 ms while the event loop runs. More than ten ticks need at least half a second
    // of a running loop; if the request were waiting on the GUI thread, the timer could not fire
    // in the meantime.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    // Waits longer than the usual ten seconds, because the request's own time-out has to pass
    // first.
    ASSERT_TRUE(SpinUntil([&] { return done; }, 15000));
    EXPECT_GT(ticks, 10);
    // Asks only that some status is reported. Which one depends on how the time-out is coded, and
    // this test does not fix that.
    EXPECT_NE(static_cast<std::uint32_t>(shownCode), 0u) << "the time-out is shown";
    EXPECT_EQ(Texts(kDeleteWallItem), (std::vector<std::wstring>{L"Wall 9"}));
}

TEST_F(WallMgr, AViewFileIsDeletedOnlyByAPlainName)
{
    LoginAs(L"RT_USER.admin");
    CWallResourceMgr &m = StartAndCreate();
    // The manager is given a folder one level further down, so that a file outside it exists that
    // the test can own. With the id "../victim" the plain joined path would be sub/../victim.xml,
    // which is the victim made in the parent folder.
    const fs::path inside = viewFolder / "sub";
    fs::create_directories(inside);
    m.SetViewFolderForTest(inside);
    std::ofstream(viewFolder / "victim.xml") << "<keep/>";
    // Calls the deletion handler directly, without an event. The ids are a climb out of the
    // folder, a climb hidden behind a further folder name, and an empty id, which would leave a
    // file name of nothing but the ending.
    for (const std::wstring id : {L"../victim", L"a/../../victim", L""})
        m.OnWallDeleted(Wall(id, L"x"));
    EXPECT_TRUE(fs::exists(viewFolder / "victim.xml"));
}

TEST_F(WallMgr, EncoderHostsGiveOneItemEachAndOpenTheirPage)
{
    LoginAs(L"RT_USER.admin");
    AddWall(Wall(L"RT_WALL.1x2.demo", L"Demo wall"));
    {
        std::lock_guard<std::mutex> g(processors->lock);
        // Two encoders share a host and must give one item between them. The third has a slash, an
        // at sign and a hash in its host; put into a web address these would change which part of
        // it is the host, so no item is made.
        processors->records = {Encoder(L"P1", L"127.0.0.5"), Encoder(L"P2", L"127.0.0.5"),
                               Encoder(L"P3", L"evil.example/x@y#z")};
    }
    CWallResourceMgr &m = StartAndCreate();
    const auto root = Children(kMenuRoot, false);
    ASSERT_GE(root.size(), 5u);
    EXPECT_EQ(root[4].first, kVisualControlItem);
    EXPECT_EQ(root[4].second, L"Visual control");
    EXPECT_EQ(Texts(kVisualControlItem), (std::vector<std::wstring>{L"127.0.0.5"}))
        << "one item per host; a host that is no host name gives none";

    UrlRecorder recorder;
    // Routes http addresses to the recorder, so opening a page starts no browser. The handler is
    // taken away again before the checks, because the recorder is a local object and a
    // registration left behind would outlive it.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    const std::uint32_t id = IdOf(kVisualControlItem, L"127.0.0.5");
    // Without the prefix setting nothing opens (the message box is skipped by its test hook).
    {
        QSettings s(configHome->path() + QStringLiteral("/TAVEK/TVK/PlexaExplorer.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("DisplayWallMgr/EncoderAuthPrefix"), QStringLiteral("QWERT"));
    }
    m.OpenEncoderWebPage(id);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(recorder.opened.size(), 1u);
    ExpectEncoderPage(recorder.opened[0], "127.0.0.5", "QWERT");
    m.OpenEncoderWebPage(12345); // a stale id does nothing

    // The address: the full 64-bit tick; a malformed prefix or host gives none.
    EXPECT_EQ(CWallResourceMgr::EncoderAddress(L"10.0.0.5", 40961, "QWERT").rfind(
                  L"http://10.0.0.5:8080/encoder?tick=40961&auth=", 0),
              0u);
    // The tick is three times 2 to the power of 32, that is 12884901888. Its low 32 bits are all
    // zero, so a tick cut to 32 bits would appear as 0 and the text searched for would be absent.
    EXPECT_NE(CWallResourceMgr::EncoderAddress(L"10.0.0.5", 4294967296ull * 3, "QWERT").find(L"tick=12884901888&"),
              std::wstring::npos);
    // A prefix in small letters, one with four letters, and a host holding an at sign or a slash
    // each give an empty string instead of an address. Callers must take the empty string as "open
    // nothing".
    EXPECT_EQ(CWallResourceMgr::EncoderAddress(L"10.0.0.5", 1, "qwert"), L"");
    EXPECT_EQ(CWallResourceMgr::EncoderAddress(L"10.0.0.5", 1, "QWER"), L"");
    EXPECT_EQ(CWallResourceMgr::EncoderAddress(L"a@b", 1, "QWERT"), L"");
    EXPECT_EQ(CWallResourceMgr::EncoderAddress(L"a/b", 1, "QWERT"), L"");
}

// The wall items are administration: an operator without the right to
// administer devices is offered the signal paths (read-only) and no wall
// item; with it, each of the walls he may use once.
TEST_F(WallMgr, AnOperatorSeesHisWallsOnlyOnceAndOnlyWithTheRightToAdministerThem)
{
    // Both rounds store the same operator and walls and differ only in the permission set, so any
    // difference in the menu comes from that one right.
    for (const bool holdsRight : {false, true}) {
        SCOPED_TRACE(holdsRight);
        // Replaces the environment made for the test, or by the round before. The calls stay
        // paired: the framework's SetUp is closed by the first TearDown, and its final TearDown
        // closes the last SetUp.
        TearDown();
        SetUp();
        OperatorWithOneWall(holdsRight ? std::set<std::wstring>{L"Admin-Devices"} : std::set<std::wstring>{L"other"});
        StartAndCreate();
        std::vector<std::uint32_t> ids;
        for (const auto &[id, text] : Children(kMenuRoot, false))
            ids.push_back(id);
        if (holdsRight) {
            // The right is spelled with capitals here and in small letters in the start page test,
            // and both work, so permissions are compared without regard to case.
            EXPECT_EQ(ids, (std::vector<std::uint32_t>{kSignalPathItem, kSeparator1, kConfigWallItem, kDeleteWallItem,
                                                       kSeparator2, kMenuBefore}));
            EXPECT_EQ(Texts(kConfigWallItem), (std::vector<std::wstring>{L"Demo wall"}));
            EXPECT_EQ(Texts(kDeleteWallItem), (std::vector<std::wstring>{L"Demo wall"}));
        } else {
            EXPECT_EQ(ids, (std::vector<std::uint32_t>{kSignalPathItem, kSeparator1, kSeparator2, kMenuBefore}))
                << "the signal paths stay (read-only), no wall item";
            EXPECT_TRUE(Texts(kConfigWallItem).empty());
            EXPECT_TRUE(Texts(kDeleteWallItem).empty());
        }
    }
}

// Call it before StartAndCreate, since it logs in and fills the tables. It stores two walls but
// gives a right on one of them, so "Other" turning up in a menu means that the right was not
// applied.
void WallMgr::OperatorWithOneWall(const std::set<std::wstring> &permission)
{
    LoginAs(L"RT_USER.op");
    AddWall(Wall(L"RT_WALL.1x2.demo", L"Demo wall"));
    AddWall(Wall(L"RT_WALL.1x1.other", L"Other"));
    auto user = std::make_shared<USER_RESOURCE>();
    user->oid = L"RT_USER.op";
    user->type = RT_USER;
    user->name = L"user"; // the login name of CoreOnFakeMaster
    // With option 1 the walls a user may use are those named in his wall right. The start page
    // test uses option 0 for a user who is not limited in that way.
    user->walloption = 1;
    user->modeoption = 1;
    user->permission = permission;
    auto right = std::make_shared<WALL_RIGHT>();
    right->type = RT_WALL;
    WALL_AREA area;
    area.wallid = L"RT_WALL.1x2.demo";
    // The same area is entered twice on purpose. A list built by walking the areas would show
    // "Demo wall" twice, and the menus must show it once.
    right->areas = {area, area};
    {
        std::lock_guard<std::mutex> g(users->lock);
        users->records = {user};
    }
    {
        std::lock_guard<std::mutex> g(walls->lock); // rights are asked of the type's agent
        walls->rights[{user->oid, RT_WALL}] = right;
    }
}

// The login succeeds but the user table is empty, so nothing says what this user may do. The
// absence of a record must count as no right: no wall is listed and the pre-edit question is
// answered with "0", not with a default of yes.
TEST_F(WallMgr, AUserWithoutARecordGetsNoWallAndNoPreEdit)
{
    LoginAs(L"RT_USER.nobody");
    AddWall(Wall(L"RT_WALL.1x2.demo", L"Demo wall"));
    StartAndCreate();
    EXPECT_TRUE(Texts(kConfigWallItem).empty());
    std::map<std::wstring, std::wstring> command{{L"dst", kPluginFile}, {L"cmd", L"getEnablePreEdit"}};
    Raise(EVENT_PLUGIN_COMMAND, &command, sizeof(command));
    EXPECT_EQ(command[L"out"], L"0");
}

TEST_F(WallMgr, ModePreEditByTheUsersModeOption)
{
    // Started without host information and without the main window event, since the command alone
    // is under test. It has to be answered before any window exists.
    EXPECT_EQ(Start(nullptr), 1);
    // Asks through the event, as the host would, and takes the answer out of the map. It addresses
    // the design file name while other tests use the plain one, because the plug-in answers to
    // both.
    auto ask = [] {
        std::map<std::wstring, std::wstring> command{{L"dst", kPluginFileDesign}, {L"cmd", L"getEnablePreEdit"}};
        Raise(EVENT_PLUGIN_COMMAND, &command, sizeof(command));
        return command[L"out"];
    };
    LoginAs(L"RT_USER.admin");
    EXPECT_EQ(ask(), L"1") << "the administrator";

    struct Row {
        int option;
        bool rootRight;
        const wchar_t *out;
    };
    // Option 0 allows pre-editing whatever the right says, and option 2 refuses it even with the
    // right. Only option 1 looks at the group right and needs the mode root in it, which is why
    // that option has a row for each case.
    const Row rows[] = {{0, false, L"1"}, {1, true, L"1"}, {1, false, L"0"}, {2, true, L"0"}};
    LoginAs(L"RT_USER.op");
    auto user = std::make_shared<USER_RESOURCE>();
    user->oid = L"RT_USER.op";
    user->type = RT_USER;
    user->name = L"user";
    {
        std::lock_guard<std::mutex> g(users->lock);
        users->records = {user};
    }
    for (const Row &row : rows) {
        SCOPED_TRACE(row.option * 10 + row.rootRight);
        // Works on a copy, because the first record is shared with the user table. Changing it in
        // place would alter the stored user before the push had announced anything.
        auto changed = std::make_shared<USER_RESOURCE>(*user);
        changed->modeoption = row.option;
        Push(MESSAGE_MODIFY_RESOURCE, EVENT_RESOURCE_MODIFIED, changed);
        auto right = std::make_shared<RESOURCE_RIGHT>();
        right->type = RT_GROUP;
        // The signal root is in every right, so a row without the mode root is still a right that
        // was read and has content. It must lead to "0" because of what it lacks and not because
        // it is empty.
        right->oids = {L"RT_SIGNAL.ROOT.ID"};
        if (row.rootRight)
            right->oids.insert(L"RT_MODE.ROOT.ID");
        {
            std::lock_guard<std::mutex> g(groups->lock);
            groups->rights[{user->oid, RT_GROUP}] = right;
        }
        // The right read for the row before is still kept locally. Without this line the third
        // row, option 1 without the mode root, would be answered from the second row's right and
        // give "1" instead of "0".
        DeleteLocalUserRightByID(user->oid, RT_GROUP, L""); // asked afresh
        EXPECT_EQ(ask(), row.out);
    }
}

// An operator whose group right the master could not read keeps the
// pre-edit entry (no right is no answer); its press opens nothing and the
// result window shows the read's status; read, the press opens the window.
TEST_F(WallMgr, AModeRightThatCannotBeReadOpensNoPreEditAndShowsTheReadsStatus)
{
    OperatorWithOneWall({});
    CWallResourceMgr &m = StartAndCreate();
    std::vector<std::uint64_t> shown;
    m.showResult = [&](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { shown.push_back(code); };
    int opened = 0;
    m.Hooks().modePreEdit = [&](QWidget *) -> QWidget * {
        ++opened;
        return nullptr;
    };
    // The full code is 0x0001000100000025: the status 0x25 in the low half and a second number
    // above it. The result window must be handed all 64 bits, so the comparison below uses the
    // whole value.
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        std::lock_guard<std::mutex> g(groups->lock);
        groups->rightStatus = failed;
    }
    // Drops any right kept since the start, so the next question has to ask the agent and meets
    // the failing status.
    DeleteLocalUserRightByID(L"RT_USER.op", RT_GROUP, L"");
    std::map<std::wstring, std::wstring> enabled{{L"dst", kPluginFile}, {L"cmd", L"getEnablePreEdit"}};
    Raise(EVENT_PLUGIN_COMMAND, &enabled, sizeof(enabled));
    EXPECT_EQ(enabled[L"out"], L"1") << "a right not read is no \"no right\"";
    std::map<std::wstring, std::wstring> open{{L"dst", kPluginFile}, {L"cmd", L"openModePreEdit"}};
    Raise(EVENT_PLUGIN_COMMAND, &open, sizeof(open));
    EXPECT_EQ(opened, 0) << "nothing opened on a guess";
    // Exactly one entry, although the right was needed twice. Asking whether the entry is enabled
    // stays silent, and only the press reports the failed read.
    EXPECT_EQ(shown, std::vector<std::uint64_t>{failed});
    auto right = std::make_shared<RESOURCE_RIGHT>();
    right->type = RT_GROUP;
    right->oids = {L"RT_MODE.ROOT.ID"};
    {
        std::lock_guard<std::mutex> g(groups->lock);
        groups->rightStatus = 0;
        groups->rights[{L"RT_USER.op", RT_GROUP}] = right;
    }
    // This time the kept right is not dropped first, and still the window opens. So a failed read
    // must not be remembered as an answer: the next press has to ask again.
    Raise(EVENT_PLUGIN_COMMAND, &open, sizeof(open));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shown.size(), 1u);
}

// An operator of some walls whose wall right the master could not read has
// no wall listed, and the start page says his rights could not be read,
// with the read's status, rather than showing nothing as if he had none.
TEST_F(WallMgr, AWallRightThatCannotBeReadIsSaidOnTheStartPage)
{
    OperatorWithOneWall({});
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        std::lock_guard<std::mutex> g(walls->lock);
        // Set before the start, so the very first read of the wall right fails. The user record
        // itself can be read, so the plug-in knows that this user's walls depend on a right it
        // does not have.
        walls->rightStatus = failed;
    }
    // A child widget counts as visible only when its parents are shown too, so the main window has
    // to be shown for the visibility checks to mean anything.
    mainWnd->show();
    CWallResourceMgr &m = StartAndCreate();
    auto *page = qobject_cast<CStartPageDlg *>(m.StartPage());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->UnreadText().toStdWString(), ReadFailureText(Text(L"IDS_STR_UNREAD_WALLRIGHT"), failed));
    EXPECT_TRUE(
        page->UnreadText().startsWith(QStringLiteral("Your rights on the walls could not be read from the master: ")));
    EXPECT_TRUE(Texts(kConfigWallItem).empty());
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->rightStatus = 0;
    }
    // Clearing the status raises no event, so the test asks for both steps itself, in this order:
    // the list is read anew, and then the page is judged by the new result.
    m.ReloadWallList();
    m.UpdateStartPage();
    EXPECT_TRUE(page->UnreadText().isEmpty());
    EXPECT_FALSE(page->isVisible()) << "read, his wall is listed";
}

TEST_F(WallMgr, PluginCommandsAndSelections)
{
    LoginAs(L"RT_USER.admin");
    CWallResourceMgr &m = StartAndCreate();
    // Another letter case is another module: the looked-up keys exist, empty.
    std::map<std::wstring, std::wstring> other{{L"dst", L"qcl_displaywallmgr.so"}};
    Raise(EVENT_PLUGIN_COMMAND, &other, sizeof(other));
    // The size is still one, so the command was dropped after looking at "dst" alone. The command
    // below, addressed to this module, gains an empty "cmd" entry, because looking up a missing
    // key in the map inserts it.
    EXPECT_EQ(other.size(), 1u);
    std::map<std::wstring, std::wstring> unknown{{L"dst", kPluginFile}};
    Raise(EVENT_PLUGIN_COMMAND, &unknown, sizeof(unknown));
    EXPECT_TRUE(unknown.count(L"cmd"));
    EXPECT_EQ(unknown[L"cmd"], L"");

    // "open" twice: the hook twice, the first window gone before the second call.
    struct Call {
        int mode;
        QWidget *parent;
        bool firstAlive;
    };
    std::vector<Call> calls;
    QPointer<QWidget> first;
    // Stands in for the configuration window and notes what it is called with. The guarded pointer
    // turns null when the first window is destroyed, so each call records whether that window was
    // still alive at that moment. The hook does not show the window; the visibility check below
    // therefore proves that the manager does.
    m.Hooks().wallConfig = [&](int mode, QWidget *parent, std::shared_ptr<WALL_RESOURCE>, bool modal) -> QWidget * {
        EXPECT_FALSE(modal);
        calls.push_back({mode, parent, !first.isNull()});
        auto *w = new QWidget();
        if (!first)
            first = w;
        return w;
    };
    for (const wchar_t *dst : {kPluginFile, kPluginFileDesign}) {
        std::map<std::wstring, std::wstring> open{{L"dst", dst}, {L"cmd", L"open"}};
        Raise(EVENT_PLUGIN_COMMAND, &open, sizeof(open));
    }
    ASSERT_EQ(calls.size(), 2u);
    // Mode -1, no parent and not modal is the form for the plug-in command. The start page's
    // button uses the same hook with mode 0, the main window as parent, a wall record and modal
    // set.
    EXPECT_EQ(calls[0].mode, -1);
    EXPECT_EQ(calls[0].parent, nullptr);
    EXPECT_EQ(calls[1].mode, -1);
    EXPECT_FALSE(calls[1].firstAlive) << "the first window was destroyed before the second";
    EXPECT_TRUE(m.WallConfigWindow());
    EXPECT_TRUE(m.WallConfigWindow()->isVisible());

    // "openModePreEdit" answers true also when no window could be made.
    int preEditCalls = 0;
    m.Hooks().modePreEdit = [&](QWidget *) -> QWidget * {
        ++preEditCalls;
        return nullptr;
    };
    std::map<std::wstring, std::wstring> preEdit{{L"dst", kPluginFile}, {L"cmd", L"openModePreEdit"}};
    Raise(EVENT_PLUGIN_COMMAND, &preEdit, sizeof(preEdit));
    EXPECT_EQ(preEdit[L"out"], L"true");
    EXPECT_EQ(preEditCalls, 1);

    // Pre-edit window messages carry the wall id and leak nothing.
    std::vector<std::pair<unsigned, std::wstring>> messages;
    // Receives the pre-edit notices as a real window would. The message carries a pointer to the
    // wall's id, so the text is copied while the event is being handled, and the receiver does not
    // delete what the pointer refers to.
    class Receiver : public QWidget {
    public:
        explicit Receiver(std::vector<std::pair<unsigned, std::wstring>> *out) : m_out(out) {}
        bool event(QEvent *e) override
        {
            if (e->type() == ui::WindowMessageEvent::EventType()) {
                auto *w = static_cast<ui::WindowMessageEvent *>(e);
                m_out->emplace_back(w->message, *reinterpret_cast<const std::wstring *>(w->wParam));
                return true;
            }
            return QWidget::event(e);
        }
        std::vector<std::pair<unsigned, std::wstring>> *m_out;
    };
    m.Hooks().modePreEdit = [&](QWidget *) -> QWidget * { return new Receiver(&messages); };
    Raise(EVENT_PLUGIN_COMMAND, &preEdit, sizeof(preEdit));
    ASSERT_TRUE(m.ModePreEditWindow());
    auto w = Wall(L"RT_WALL.1x1.new", L"New");
    AddWall(w);
    Push(MESSAGE_ADD_RESOURCE, EVENT_RESOURCE_ADDED, w);
    ASSERT_TRUE(SpinUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].first, WM_WALL_RESOURCE_ADDED);
    EXPECT_EQ(messages[0].second, w->oid);

    // Selections: signals only from the signal event, lists only from the
    // polling event, each replacing the other's.
    auto signal = std::make_shared<SIGNAL_RESOURCE>();
    signal->type = RT_SIGNAL;
    signal->oid = L"S";
    auto group = std::make_shared<TVK_RESOURCE>(L"G", RT_GROUP, L"g", 0u);
    auto poll = std::make_shared<SIGNALPOLL_RESOURCE>();
    poll->type = RT_SIGNALPOLL;
    poll->oid = L"P";
    RESOURCE_SELECTION selection;
    // One selection holds a signal, a group and a polling list, and the same object is sent with
    // both events. What is kept then depends on the event alone, and the group is kept by neither.
    selection.resources = {signal, group, poll};
    Raise(EVENT_SIGNAL_SELECTION, &selection, sizeof(selection));
    ASSERT_EQ(m.SelectedResources().size(), 1u);
    EXPECT_EQ(m.SelectedResources().front()->oid, L"S");
    Raise(EVENT_SIGNALPOLL_SELECTION, &selection, sizeof(selection));
    ASSERT_EQ(m.SelectedResources().size(), 1u);
    EXPECT_EQ(m.SelectedResources().front()->oid, L"P");
    Raise(EVENT_SIGNAL_SELECTION, nullptr, 0);
    EXPECT_EQ(m.SelectedResources().front()->oid, L"P") << "an event without input changes nothing";
}

// The selections as the signal plug-in raises them: the test signal source's
// two events, sent by the source with its own records.
TEST_F(WallMgr, TheSelectionsKeptAreTheSignalSourcesRecords)
{
    LoginAs(L"RT_USER.admin");
    CWallResourceMgr &m = StartAndCreate();
    auto &source = walltest::TestSignalSource::Instance();
    auto signal = [](const wchar_t *id) {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->type = RT_SIGNAL;
        s->oid = id;
        return s;
    };
    auto poll = std::make_shared<SIGNALPOLL_RESOURCE>();
    poll->type = RT_SIGNALPOLL;
    poll->oid = L"P";
    const std::shared_ptr<TVK_RESOURCE> one = signal(L"S1"), two = signal(L"S2"),
                                        group = std::make_shared<TVK_RESOURCE>(L"G", RT_GROUP, L"g", 0u);
    // Returns the addresses of the kept records, so the comparison asks for the very objects that
    // were raised. A copy with the same id would fail.
    auto kept = [&] {
        std::vector<const TVK_RESOURCE *> out;
        for (const auto &r : m.SelectedResources())
            out.push_back(r.get());
        return out;
    };

    struct Step {
        bool polling;
        std::list<std::shared_ptr<TVK_RESOURCE>> raised;
        std::vector<const TVK_RESOURCE *> kept;
    };
    // The steps build on one another and must stay in this order. Each begins with what the step
    // before has left, which shows that a new selection replaces the old one across the two events
    // instead of being added to it.
    const Step steps[] = {
        {false, {one, group, poll, two}, {one.get(), two.get()}}, // signals only, in the source's order
        {true, {one, poll, group}, {poll.get()}},                 // the polling lists replace them
        {false, {two}, {two.get()}},                              // and are replaced in turn
        {false, {}, {}},                                          // an emptied selection keeps nothing
    };
    int n = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(n++);
        source.RaiseSelection(step.polling, step.raised);
        EXPECT_EQ(kept(), step.kept);
    }
}

TEST_F(WallMgr, AfterStopNoPluginCodeIsReached)
{
    LoginAs(L"RT_USER.admin");
    AddWall(Wall(L"RT_WALL.1x2.demo", L"Demo wall"));
    // The returned reference is not kept, because the manager is gone after Stop and Instance
    // gives null.
    StartAndCreate();
    EXPECT_FALSE(Children(kConfigWallItem).empty());
    Stop();
    EXPECT_FALSE(CWallResourceMgr::Instance());
    EXPECT_TRUE(Children(kMenuRoot, true).empty());
    // Searches the menu's own tree and not the plug-in's list of entries. An item left in that
    // tree could still lead into plug-in code when a user picks it.
    EXPECT_FALSE(menu->tree.FindItemUnlocked(Key(), kMainMenu, kConfigWallItem)) << "the menu holds no callback of ours";
    // Taken after Stop, as stopping may itself run callbacks. All the events that follow,
    // including a push from another thread, must leave this number unchanged.
    const int count = CallbackCount();
    std::map<std::wstring, std::wstring> command{{L"dst", kPluginFile}, {L"cmd", L"open"}};
    RESOURCE_SELECTION selection;
    Raise(EVENT_MAIN_WND_CREATED, nullptr, 0);
    Raise(EVENT_SIGNAL_SELECTION, &selection, sizeof(selection));
    Raise(EVENT_SIGNALPOLL_SELECTION, &selection, sizeof(selection));
    Raise(EVENT_TOOLBAR_BUTTON_DOWN, nullptr, 0);
    Raise(EVENT_PLUGIN_COMMAND, &command, sizeof(command));
    auto w = Wall(L"RT_WALL.1x1.late", L"Late");
    AddWall(w);
    Push(MESSAGE_ADD_RESOURCE, EVENT_RESOURCE_ADDED, w);
    QCoreApplication::processEvents();
    EXPECT_EQ(CallbackCount(), count);
    // The map still has just "dst" and "cmd". An "out" entry would mean that somebody had answered
    // the command.
    EXPECT_EQ(command.size(), 2u) << "nothing read the command";
}

TEST_F(WallMgr, TheStartPageAndTheDescriptor)
{
    LoginAs(L"RT_USER.admin");
    PLUGIN_DATA *d = Descriptor();
    ASSERT_TRUE(d);
    EXPECT_TRUE(IsEqualGUID(d->guid, kWallMgrPluginGuid));
    EXPECT_EQ(std::wstring(d->name), L"Display wall manager");
    EXPECT_EQ(d->number1, 1);
    EXPECT_EQ(d->number2, 0);
    CWallResourceMgr &m = StartAndCreate();
    EXPECT_NE(DragFormat1(), 0);
    EXPECT_NE(DragFormat2(), 0);
    EXPECT_NE(DragFormat1(), DragFormat2());
    EXPECT_EQ(CustomResolutionModels().size(), 7u);
    auto *page = static_cast<CStartPageDlg *>(m.StartPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->parentWidget(), mainWnd.get());
    EXPECT_EQ(page->AddWallButton()->text(), QStringLiteral("Add a wall"));
    int adds = 0;
    // The button must ask for a modal window on the main window, in mode 0, and hand over a wall
    // record. Returning null is a valid answer from the hook and leaves nothing to clean up.
    m.Hooks().wallConfig = [&](int mode, QWidget *parent, std::shared_ptr<WALL_RESOURCE> wall, bool modal) -> QWidget * {
        ++adds;
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(parent, mainWnd.get());
        EXPECT_TRUE(modal);
        EXPECT_TRUE(wall);
        return nullptr;
    };
    // Gives the page a known size, so that the point (5, 5) lies near its corner, clear of the
    // centred contents, and shows the background colour.
    page->resize(400, 300);
    QImage shot = page->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(237, 240, 243));
    QTest::mouseClick(page->AddWallButton(), Qt::LeftButton);
    EXPECT_EQ(adds, 1);
}

// The resource trees with a logged-in administrator: the master answers the
// rights (marked fetched) and a resource added to a loaded group appears at
// once although the group has no right of its own.
class WallTree : public pluginkit::CResourceTreeBaseEx {
public:
    // The icons play no part in the test, so every item uses image 0.
    int GetItemImage(const TVK_RESOURCE &) override { return 0; }
};

TEST_F(WallMgr, AResourceTreeInsertsLiveAdditionsForTheAdministrator)
{
    LoginAs(L"RT_USER.admin");
    AddWall(Wall(L"RT_WALL.1x2.demo", L"Demo wall"));
    auto admin = std::make_shared<USER_RESOURCE>();
    admin->oid = L"RT_USER.admin";
    admin->type = RT_USER;
    admin->name = L"user";
    {
        std::lock_guard<std::mutex> g(users->lock);
        users->records = {admin};
    }
    // Declared before the tree, so that it is destroyed after it: the tree holds a pointer to its
    // manager.
    pluginkit::CVPluginResourceMgrBase manager(pluginkit::CreateResourceFactory(RT_WALL));
    WallTree tree;
    tree.SetResourceMgr(&manager);
    tree.InitImageList();
    tree.ReloadResources();
    // Loading runs in the background, so three things are waited for: the root exists, loading is
    // over, and the stored wall has arrived. Only then does the group count as loaded, which is
    // the condition for live additions.
    ASSERT_TRUE(SpinUntil([&] { return tree.RootItem() && !tree.Loading() && tree.RootItem()->childCount() == 1; }));
    auto *root = pluginkit::CResourceTreeBase::ItemData(tree.RootItem());
    EXPECT_EQ(root->rightsFetched, 1) << "the master answered";
    EXPECT_EQ(root->fullRight, 1) << "the administrator";
    // The wall is not in the agent's table, so an item for it can come only from this call and not
    // from a fresh load.
    tree.OnResourcesAdded(L"RT_WALL.ROOT.ID", {Wall(L"RT_WALL.1x1.w9", L"Wall 9")});
    EXPECT_TRUE(tree.FindItemByResource(L"RT_WALL.1x1.w9"));
}

// ---- The resource selection dialog ----------------------------------------------------------

std::shared_ptr<SIGNAL_RESOURCE> Sig(const std::wstring &id, const std::wstring &name, int output, int order = -1)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = name;
    s->output = output;
    s->order = order;
    return s;
}

// Tests the selection dialog on its own with a small signal store; the plug-in is not started. The
// login is done in SetUp, so the tests can open a dialog straight away.
class SelectDialog : public WallMgr {
protected:
    void SetUp() override
    {
        WallMgr::SetUp();
        signals_ = new TableAgent(RT_SIGNAL);
        // The records are chosen for the sort order. "a" has kind 17 and goes behind all of kind
        // 3. Among those, "z" has order 1 and goes first, then "cam 9" and "cam 10" by number.
        // "SELF" is there to be excluded, and the group must appear in the tree but not in the
        // list.
        signals_->byGroup[L"RT_SIGNAL.ROOT.ID"] = {Sig(L"A", L"a", 17), Sig(L"B", L"cam 10", 3),
                                                    Sig(L"C", L"cam 9", 3), Sig(L"D", L"z", 3, 1),
                                                    Sig(L"SELF", L"self", 3),
                                                    std::make_shared<TVK_RESOURCE>(L"G1", RT_GROUP, L"group", 0u)};
        signals_->byGroup[L"G1"] = {Sig(L"IN", L"inner", 3)};
        RegisterLocalResourceAgent(signals_);
        LoginAs(L"RT_USER.admin");
    }
    // The dialog fills its tree and its list separately, and the list counts as ready only once it
    // also has a group id: before the first fill there is nothing in progress either, so that test
    // alone would pass too early. As a fatal check leaves only this helper, the calling test goes
    // on after a time-out.
    static void WaitFilled(CDlgResourceSelect &dialog)
    {
        ASSERT_TRUE(SpinUntil([&] {
            return dialog.Tree()->RootItem() && !dialog.Tree()->Loading() && !dialog.Filling() &&
                   !dialog.List()->GroupId().empty();
        }));
    }
    static std::vector<std::wstring> Listed(CDlgResourceSelect &dialog)
    {
        std::vector<std::wstring> out;
        for (int row = 0; row < dialog.List()->GetItemCount(); ++row)
            out.push_back(dialog.List()->GetItemText(row, 0));
        return out;
    }
    TableAgent *signals_ = nullptr;
};

TEST_F(SelectDialog, TheRootListsItsOwnResourcesInOrderWithoutGroupsOrTheCallersOwn)
{
    CDlgResourceSelect dialog(L"SELF", RT_SIGNAL, false, {}, L"");
    dialog.show();
    WaitFilled(dialog);
    EXPECT_EQ(dialog.List()->GroupId(), L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(Listed(dialog), (std::vector<std::wstring>{L"z", L"cam 9", L"cam 10", L"a"}))
        << "output kind, then order value, then natural name; no group, not the excluded one";
    // The single child is G1. The five signals stored beside it must not show up in the tree.
    EXPECT_EQ(dialog.Tree()->RootItem()->childCount(), 1) << "the tree holds groups only";
    EXPECT_EQ(dialog.List()->selectionMode(), QAbstractItemView::SingleSelection);

    // Choosing the group lists its resources.
    dialog.FillGroup(L"G1");
    // Choosing a group starts a fill that ends later, so the list must not be read right after the
    // call.
    ASSERT_TRUE(SpinUntil([&] { return !dialog.Filling(); }));
    EXPECT_EQ(Listed(dialog), (std::vector<std::wstring>{L"inner"}));

    // A double click on empty space does not close; on an entry it does.
    QTest::mouseDClick(dialog.List()->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(20, dialog.List()->viewport()->height() - 4));
    EXPECT_TRUE(dialog.isVisible());
    const QRect entry = dialog.List()->visualRect(dialog.List()->model()->index(0, 0));
    // The single click selects the entry first, as it would for a user, and the double click then
    // accepts it. The answer names the group chosen last, G1, and not the root the dialog opened
    // with.
    QTest::mouseClick(dialog.List()->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
    QTest::mouseDClick(dialog.List()->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    std::wstring group;
    std::shared_ptr<TVK_RESOURCE> first;
    ASSERT_TRUE(dialog.GetSelection(group, first));
    EXPECT_EQ(group, L"G1");
    EXPECT_EQ(first->oid, L"IN");
}

TEST_F(SelectDialog, PortKindsDecideBetweenOneAndSeveral)
{
    struct Row {
        std::set<int> kinds;
        QAbstractItemView::SelectionMode mode;
        std::size_t listed;
    };
    // Kind 17 allows several choices and one stored signal has it. Kind 5 allows one choice and no
    // stored signal has it. The selection mode therefore follows the port kinds and not the number
    // of entries found.
    for (const Row &row : {Row{{17}, QAbstractItemView::ExtendedSelection, 1u},
                           Row{{5}, QAbstractItemView::SingleSelection, 0u}}) {
        CDlgResourceSelect dialog(L"", RT_SIGNAL, false, row.kinds, L"");
        dialog.show();
        WaitFilled(dialog);
        EXPECT_EQ(dialog.List()->selectionMode(), row.mode);
        EXPECT_EQ(Listed(dialog).size(), row.listed) << "filtered by the port kinds";
    }
}

TEST_F(SelectDialog, OkWithNothingSelectedClosesAndAnswersNothing)
{
    CDlgResourceSelect dialog(L"", RT_SIGNAL, false, {}, L"");
    dialog.show();
    WaitFilled(dialog);
    // The point of the test is that OK also closes the dialog without a choice. An accepted dialog
    // is thus no proof of a selection, and callers have to check what GetSelection returns.
    dialog.List()->clearSelection();
    QTest::mouseClick(dialog.findChild<CSUIButton *>(), Qt::LeftButton); // the first button is OK
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    std::wstring group;
    std::shared_ptr<TVK_RESOURCE> first;
    EXPECT_FALSE(dialog.GetSelection(group, first));
}

TEST_F(SelectDialog, AProcessorDialogShowsTheHintAndAsksTheCallbackWithDetails)
{
    std::vector<std::pair<std::wstring, bool>> calls;
    // The callback may be run by the thread that fills the list, so the record of calls is guarded
    // both there and where the test reads it.
    std::mutex lock;
    CDlgResourceSelect dialog(L"", RT_PROCESSOR, true, {}, L"");
    // With a callback set, the entries come from it and not from the store. The context number is
    // handed back unchanged on each call, so a caller can recognise its own request; 77 is just a
    // value that would not occur by chance.
    dialog.SetEnumCallback(
        [&](int type, const std::wstring &group, std::list<std::shared_ptr<TVK_RESOURCE>> &out, bool detailed,
            std::uintptr_t context) {
            EXPECT_EQ(type, RT_PROCESSOR);
            EXPECT_EQ(context, 77u);
            std::lock_guard<std::mutex> g(lock);
            calls.emplace_back(group, detailed);
            out.push_back(Encoder(L"P1", L"127.0.0.5"));
        },
        77);
    dialog.show();
    WaitFilled(dialog);
    EXPECT_FALSE(dialog.Hint()->GetText().empty());
    std::lock_guard<std::mutex> g(lock);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].first, L"RT_PROCESSOR.ROOT.ID");
    EXPECT_TRUE(calls[0].second) << "detail on for processors";
    EXPECT_EQ(Listed(dialog), (std::vector<std::wstring>{L"P1"}));
}

} // namespace wallmgr_test


namespace wallmgr_test {

// Who sees the start page when the main window is made.
TEST_F(WallMgr, TheStartPageShowsOnlyToAUserWhoMayAddWallsAndHasNone)
{
    struct Case {
        const wchar_t *login;
        int wallOption; // -1: the user has no record
        bool wall;
        bool shown;
        const wchar_t *right = L""; // in the user's permission set
    };
    // The administrator needs no user record and sees the page whenever there is no wall. The user
    // with wall option 0 sees it only with the right to administer devices and without a wall. The
    // user limited to areas and the one without a record do not see it.
    for (const Case &c : {Case{L"RT_USER.admin", -1, false, true}, Case{L"RT_USER.admin", -1, true, false},
                          Case{L"RT_USER.all", 0, false, false}, Case{L"RT_USER.all", 0, false, true, L"admin-devices"},
                          Case{L"RT_USER.all", 0, true, false, L"admin-devices"},
                          Case{L"RT_USER.areas", 1, false, false}, Case{L"RT_USER.nobody", -1, false, false}}) {
        SCOPED_TRACE(testing::Message() << std::string(c.login, c.login + std::wcslen(c.login)) << " " << c.wall);
        TearDown();
        SetUp();
        LoginAs(c.login);
        if (c.wallOption >= 0) {
            auto user = std::make_shared<USER_RESOURCE>();
            user->oid = c.login;
            user->type = RT_USER;
            user->name = L"user"; // the login name of CoreOnFakeMaster
            user->walloption = c.wallOption;
            if (*c.right)
                user->permission = {c.right};
            // The guard lasts to the end of this block and is released before the plug-in starts
            // and reads the table.
            std::lock_guard<std::mutex> g(users->lock);
            users->records = {user};
        }
        if (c.wall)
            AddWall(Wall(L"RT_WALL.1x2.demo", L"Demo wall"));
        mainWnd->show();
        CWallResourceMgr &m = StartAndCreate();
        ASSERT_TRUE(m.StartPage());
        EXPECT_EQ(m.StartPage()->isVisible(), c.shown);
    }
}

// Walls that could not be read from the master are no "no wall yet": the
// start page says so with the reason, to an operator as to the
// administrator, and offers no first wall; read, the administrator without
// walls gets the button again and the operator no page.
TEST_F(WallMgr, WallsThatCannotBeReadAreSaidOnTheStartPageNotAsNoWall)
{
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    // Both users have a plain record without permissions, so they differ only in that one is the
    // administrator. While the read fails both must see the same page, and after it succeeds only
    // the administrator may keep it.
    for (const wchar_t *login : {L"RT_USER.admin", L"RT_USER.all"}) {
        SCOPED_TRACE(std::string(login, login + std::wcslen(login)));
        TearDown();
        SetUp();
        LoginAs(login);
        auto user = std::make_shared<USER_RESOURCE>();
        user->oid = login;
        user->type = RT_USER;
        user->name = L"user"; // the login name of CoreOnFakeMaster
        {
            std::lock_guard<std::mutex> g(users->lock);
            users->records = {user};
        }
        {
            std::lock_guard<std::mutex> g(walls->lock);
            // Makes the listing of the walls itself fail. This differs from the failing wall right
            // tested above, where the walls can be read but not what the user may do with them,
            // and the page has other words for it.
            walls->typeAnswer = failed;
        }
        mainWnd->show();
        CWallResourceMgr &m = StartAndCreate();
        auto *page = qobject_cast<CStartPageDlg *>(m.StartPage());
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(page->UnreadText().toStdWString(), ReadFailureText(Text(L"IDS_STR_UNREAD_WALL"), failed));
        EXPECT_TRUE(page->UnreadText().startsWith(QStringLiteral("The walls could not be read from the master: ")));
        EXPECT_FALSE(page->AddWallButton()->isVisible()) << "no first wall is offered";
        {
            std::lock_guard<std::mutex> g(walls->lock);
            walls->typeAnswer = 0;
        }
        // A list now read as empty is a real "no wall yet". The same page then changes its
        // meaning: the failure text goes, and it stays only for a user who may add a wall.
        m.ReloadWallList();
        m.UpdateStartPage();
        EXPECT_TRUE(page->UnreadText().isEmpty());
        EXPECT_EQ(page->isVisible(), std::wstring(login) == L"RT_USER.admin");
    }
}

// The page sits in the middle of the frame's central area, follows the
// frame's size, goes when a wall arrives and comes back when the last goes.
TEST_F(WallMgr, TheStartPageLeavesWithTheFirstWallAndComesBackWithoutOne)
{
    LoginAs(L"RT_USER.admin");
    auto frame = std::make_unique<QMainWindow>();
    auto *central = new QWidget(frame.get());
    frame->setCentralWidget(central);
    frame->setMenuWidget(new QWidget(frame.get()));
    // The bar takes 40 pixels from the top, which puts the middle of the central area about 20
    // pixels below the middle of the whole frame. The check allows one pixel, so a page centred on
    // the frame would fail.
    frame->menuWidget()->setFixedHeight(40);
    frame->resize(900, 700);
    // Replaces the fixture's plain window before the plug-in starts; afterwards the plug-in would
    // still be using the old one. The start page becomes a child of this frame, so its position
    // and that of the central area are measured from the same corner.
    mainWnd = std::move(frame);
    mainWnd->show();
    CWallResourceMgr &m = StartAndCreate();
    QWidget *page = m.StartPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->isVisible());
    const auto centred = [&] {
        return std::abs(page->geometry().center().x() - central->geometry().center().x()) <= 1 &&
               std::abs(page->geometry().center().y() - central->geometry().center().y()) <= 1;
    };
    // The frame is laid out by the event loop. Until the central area has moved below the bar, its
    // position is no measure for the page.
    ASSERT_TRUE(SpinUntil([&] { return central->geometry().top() >= 40; }));
    EXPECT_TRUE(centred());
    mainWnd->resize(1200, 800);
    ASSERT_TRUE(SpinUntil([&] { return central->width() > 1000; }));
    EXPECT_TRUE(centred());

    const auto wall = Wall(L"RT_WALL.1x1.first", L"First");
    AddWall(wall);
    Push(MESSAGE_ADD_RESOURCE, EVENT_RESOURCE_ADDED, wall);
    ASSERT_TRUE(SpinUntil([&] { return !page->isVisible(); }));
    {
        std::lock_guard<std::mutex> g(walls->lock);
        // Emptied before the deletion is pushed, so that a listing made in answer to the push
        // finds no wall, as it would on a master that has deleted it.
        walls->records.clear();
    }
    Push(MESSAGE_DELETE_RESOURCE, EVENT_RESOURCE_DELETED, wall);
    ASSERT_TRUE(SpinUntil([&] { return page->isVisible(); }));
    EXPECT_TRUE(centred());
}

} // namespace wallmgr_test

namespace wallmgr_test {

// The selection list's port-kind match: signals by their kind and audio
// flag, matrices and processors by their output ports (a fiber port only for
// a fiber row), multi-port devices by their kind, nothing else.
TEST(PortKindMatch, ServesAPortByItsKinds)
{
    // Returns the base type, as the processor helper does, so that records of different kinds fit
    // into the same table.
    const auto signal = [](int output, bool audio) {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->type = RT_SIGNAL;
        s->output = output;
        s->AttachAudo = audio;
        return std::shared_ptr<TVK_RESOURCE>(s);
    };
    const auto processor = [](std::set<int32_t> kinds, std::wstring desc = L"") {
        auto p = std::make_shared<PROCESSOR_RESOURCE>();
        p->type = RT_PROCESSOR;
        SPATH_OUTPUT_STATIC o;
        o.logicno = 1;
        o.support = std::move(kinds);
        o.desc = std::move(desc);
        p->outport = {o};
        return std::shared_ptr<TVK_RESOURCE>(p);
    };
    auto cube = std::make_shared<TVK_RESOURCE>(L"C", RT_CUBE, L"cube", 0u);
    struct Case {
        std::shared_ptr<TVK_RESOURCE> resource;
        std::set<int> kinds;
        std::wstring text;
        bool fits;
    };
    // The processor with kind 21 would match by number. It is refused because its port is
    // described as fiber while the row's text is empty. The last case shows that an empty set of
    // kinds lets everything through, even a type that otherwise fits no port.
    const std::vector<Case> cases{
        {signal(3, false), {3}, L"", true},
        {signal(6, false), {3}, L"", false},
        {signal(6, false), {20}, L"", true},  // DRGB serves a loop port
        {signal(3, false), {129}, L"", true}, // IP video serves a 4K one
        {signal(6, true), {19}, L"", true},   // the sound of a signal with audio
        {signal(6, false), {19}, L"", false},
        {signal(255, false), {5}, L"", true}, // a mixed signal serves anything
        {processor({6}), {6}, L"", true},
        {processor({3}), {6}, L"", false},
        {processor({21}, L"BILX fiber"), {21}, L"", false},
        {cube, {6}, L"", false},
        {nullptr, {6}, L"", false},
        {cube, {}, L"", true}, // no kinds named: no filter
    };
    // Prints the index on failure, which is the position of the case in the table above.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(DefaultPortKindMatch(cases[i].resource, cases[i].kinds, cases[i].text), cases[i].fits) << i;
}

// As the signal-path rows open it for processors: only a processor with an
// output of the row's kind is offered.
TEST_F(SelectDialog, AProcessorWithoutAnOutputOfTheKindIsNotOffered)
{
    CDlgResourceSelect dialog(L"", RT_PROCESSOR, true, {6}, L"");
    dialog.SetEnumCallback(
        [&](int, const std::wstring &, std::list<std::shared_ptr<TVK_RESOURCE>> &out, bool, std::uintptr_t) {
            // The callback offers both processors, so the dialog itself must apply the port filter
            // to what a callback delivers. Only the one with an output of kind 6 may stay.
            for (const auto &[id, kind] : {std::pair{L"P-DRGB", 6}, std::pair{L"P-IP", 3}}) {
                auto p = Encoder(id, L"127.0.0.5");
                p->name = id;
                SPATH_OUTPUT_STATIC o;
                o.logicno = 1;
                o.support = {kind};
                p->outport = {o};
                out.push_back(p);
            }
        },
        0);
    dialog.show();
    WaitFilled(dialog);
    EXPECT_EQ(Listed(dialog), (std::vector<std::wstring>{L"P-DRGB"}));
}

// The signal types a port's kinds take, as the empty chooser names them:
// only those the signal dialog's "Type" list offers (kSignalDialogOutputs,
// the list the dialog fills its combo from), in that list's order. HDMI-Loop
// and MIX fit every port but no signal can be given them from the client, so
// they are never named; a Dual-Link or SDI port takes none of the offered.
TEST(FeedingSignalKinds, FollowTheKindRule)
{
    struct Case {
        std::set<int32_t> port;
        std::vector<int> types;
    };
    const Case cases[] = {
        {{9}, {}},                 // Dual-Link (a DVI-I card): no offered type fits
        {{16}, {}},                // SDI
        {{7}, {7}},                // HDMI
        {{5}, {5}},                // VGA
        {{6}, {6}},                // DRGB
        {{20}, {6}},               // LOOP takes DRGB
        {{3}, {3}},                // IPVIDEO
        {{129}, {3}},              // IPVIDEO-4K takes IPVIDEO (IPVIDEO-4K is not offered)
        {{5, 7}, {7, 5}},          // a port of two kinds, in the dialog's order
        {{8, 9}, {8}},             // DP on a Dual-Link card
        {{19}, {}},                // AUDIO: only a signal with sound (not a type)
        {{23}, {}},                // HDMI-Loop port: no offered type is HDMI-Loop
    };
    // The result follows the order of the offered list and not that of the port's set: for {5, 7}
    // the set is walked from 5, yet the answer is 7, 5. A failure prints the port's smallest kind.
    for (const Case &c : cases)
        EXPECT_EQ(FeedingSignalKinds(c.port), c.types) << *c.port.begin();
    // A mixed port takes every type the dialog offers, and nothing else.
    const std::vector<int> offered(std::begin(pluginkit::kSignalDialogOutputs),
                                   std::end(pluginkit::kSignalDialogOutputs));
    EXPECT_EQ(FeedingSignalKinds({255}), offered);
    // Fixes the offered list itself. If the signal dialog gains or loses a type, this line fails
    // and points to the table above, whose answers depend on that list.
    EXPECT_EQ(offered, (std::vector<int>{7, 128, 5, 6, 8, 3})) << "HDMI, HDMI-4K, VGA, DRGB, DP, IPVIDEO";
}

// An empty list says why inside the window, naming only what the client
// lets the administrator do: no type the signal dialog offers can feed the
// input (whatever the group holds), which offered types would, a signal with
// sound, or the group holds none.
TEST_F(SelectDialog, AnEmptyListSaysWhyAndWhichSignalTypesFeedTheInput)
{
    // The only signal of kind 7 in the root, so one case has a fitting entry, while kinds 5, 9 and
    // 19 still find none there.
    signals_->byGroup[L"RT_SIGNAL.ROOT.ID"].push_back(Sig(L"PC", L"Site PC", 7));
    // The group is not empty in the store, but its one signal is the record that the dialog leaves
    // out. The words must go by what could be listed, so this counts as a group without signals.
    signals_->byGroup[L"G1"] = {Sig(L"SELF", L"self", 9)}; // only the caller's own
    const QString noTypeFits = QStringLiteral(
        "No signal type the signal dialog offers can feed this input (Dual-Link): the \"Type\" of \"Signal source "
        "properties\" offers HDMI / HDMI-4K / VGA / DRGB / DP / IPVIDEO, and none of them fits. Tie the signal to an "
        "input whose format takes its type (the \"Format\" column), or choose another \"Type\" in this input's row "
        "to feed it from a device.");
    struct Case {
        const char *what;
        std::set<int> kinds;
        const wchar_t *group; // null: the root, as the dialog opens
        std::vector<std::wstring> listed;
        std::vector<QString> says; // empty: says nothing
    };
    // The cases also fix which reason wins. If no offered type fits, as for kind 9, that is said
    // even in an empty group, since adding a signal would not help. Kind 129 could take IPVIDEO,
    // so there the empty group is the reason. A sound input takes no type either, but has words of
    // its own.
    const Case cases[] = {
        {"no offered type feeds a Dual-Link input", {9}, nullptr, {}, {noTypeFits}},
        {"nor in a group holding no signal: adding one would not help", {9}, L"G1", {}, {noTypeFits}},
        {"a VGA input names the offered type that feeds it", {5}, nullptr, {},
         {QStringLiteral("No signal of this group can feed this input (VGA): a signal of type VGA can. A signal's "
                         "type is the \"Type\" of its dialog \"Signal source properties\".")}},
        {"an IPVIDEO-4K input in a group holding none: IPVIDEO could, the group is why", {129}, L"G1", {},
         {QStringLiteral("This group holds no signal of its own.")}},
        {"a fitting signal is listed", {7}, nullptr, {L"Site PC"}, {}},
        {"no filter named", {}, nullptr, {L"z", L"cam 9", L"cam 10", L"Site PC", L"a"}, {}},
        {"a sound input names the signals with sound", {19}, nullptr, {},
         {QStringLiteral("No signal of this group can feed this input (AUDIO): a signal that carries sound can "
                         "(\"Carries audio\" in its dialog \"Signal source properties\").")}},
        {"a group holding only the caller's own", {7}, L"G1", {},
         {QStringLiteral("This group holds no signal of its own.")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CDlgResourceSelect dialog(L"SELF", RT_SIGNAL, false, c.kinds, L"");
        dialog.show();
        WaitFilled(dialog);
        if (c.group) {
            dialog.FillGroup(c.group);
            // Waits for the group's id as well as the end of the fill; otherwise the check could
            // read the root's list, which was complete before the group was chosen.
            ASSERT_TRUE(SpinUntil([&] { return !dialog.Filling() && dialog.List()->GroupId() == c.group; }));
        }
        EXPECT_EQ(Listed(dialog), c.listed);
        const QString note = dialog.List()->EmptyNote();
        EXPECT_EQ(note.isEmpty(), c.says.empty()) << note.toStdString();
        for (const QString &words : c.says)
            EXPECT_EQ(note, words);
        // Never a type the signal dialog cannot give, nor a label it lacks.
        for (const char *never : {"HDMI-Loop", "MIX", "IPVIDEO-4K", "Signal type"})
            EXPECT_FALSE(note.contains(QLatin1String(never))) << never << ": " << note.toStdString();
        // The words are a label laid over the list's viewport. It must lie fully inside, or a long
        // text would be cut off at the edge.
        if (!note.isEmpty()) {
            const QLabel *label = dialog.List()->viewport()->findChild<QLabel *>();
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->isVisible()) << "inside the list";
            EXPECT_TRUE(dialog.List()->viewport()->rect().contains(label->geometry()));
        }
    }
}

// A group emptied of its signals says so; choosing a group that holds a
// fitting one withdraws the words.
TEST_F(SelectDialog, TheWordsFollowTheChosenGroup)
{
    signals_->byGroup[L"G1"] = {};
    CDlgResourceSelect dialog(L"", RT_SIGNAL, false, {3}, L"");
    dialog.show();
    WaitFilled(dialog);
    // Four signals of kind 3 are listed, one of them "SELF", because this dialog is opened without
    // an id to leave out.
    EXPECT_EQ(Listed(dialog).size(), 4u);
    EXPECT_TRUE(dialog.List()->EmptyNote().isEmpty());
    dialog.FillGroup(L"G1");
    ASSERT_TRUE(SpinUntil([&] { return !dialog.Filling() && dialog.List()->GroupId() == L"G1"; }));
    EXPECT_EQ(dialog.List()->EmptyNote(), QStringLiteral("This group holds no signal of its own."));
    // Going back to the root must clear the words again. The text belongs to the last fill and
    // must not stay on top of a list that has entries.
    dialog.FillGroup(L"RT_SIGNAL.ROOT.ID");
    ASSERT_TRUE(SpinUntil([&] { return !dialog.Filling() && dialog.List()->GroupId() == L"RT_SIGNAL.ROOT.ID"; }));
    EXPECT_TRUE(dialog.List()->EmptyNote().isEmpty());
}

// Devices that cannot feed the input: the list says no device's output fits.
TEST_F(SelectDialog, AProcessorGroupWithoutAFittingOutputSaysSo)
{
    CDlgResourceSelect dialog(L"", RT_PROCESSOR, true, {6}, L"");
    dialog.SetEnumCallback(
        [&](int, const std::wstring &, std::list<std::shared_ptr<TVK_RESOURCE>> &out, bool, std::uintptr_t) {
            // The one device offered has an output of kind 3 while the input needs 6. The group
            // therefore holds a device but none that fits, which calls for other words than an
            // empty group.
            auto p = Encoder(L"P-IP", L"127.0.0.5");
            SPATH_OUTPUT_STATIC o;
            o.logicno = 1;
            o.support = {3};
            p->outport = {o};
            out.push_back(p);
        },
        0);
    dialog.show();
    WaitFilled(dialog);
    EXPECT_TRUE(Listed(dialog).empty());
    EXPECT_EQ(dialog.List()->EmptyNote(),
              QStringLiteral("No device of this group has an output that can feed this input (DRGB)."));
}

// A plug-in's language file as key -> text.
std::map<std::wstring, QString> LangTexts(const char *plugin, const char *code)
{
    // Returned empty when the file cannot be opened, so callers have to check for that. The reader
    // also stops at the first error in the file, in which case the texts read up to there are
    // returned.
    std::map<std::wstring, QString> texts;
    QFile file(QString::fromUtf8(PLEXA_RUNTIME_DIR "/lang/") + plugin + "_" + code + ".xml");
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("item"))
            texts[xml.attributes().value("oid").toString().toStdWString()] = xml.attributes().value("name").toString();
    return texts;
}

// The chooser's words exist in the three languages with the same blanks.
TEST(SelectDialogTexts, InTheThreeLanguages)
{
    const wchar_t *keys[] = {L"IDS_STR_CHOOSE_NO_SIGNAL_FITS",  L"IDS_STR_CHOOSE_SOUND_FITS",
                             L"IDS_STR_CHOOSE_ONLY_SOUND_FITS", L"IDS_STR_CHOOSE_NO_TYPE_FITS",
                             L"IDS_STR_CHOOSE_NO_DEVICE_FITS",  L"IDS_STR_CHOOSE_GROUP_NO_SIGNAL",
                             L"IDS_STR_CHOOSE_GROUP_EMPTY"};
    // The first language read, English, sets the number of blanks for each text, and the other two
    // are held against it. The number matters because values are filled in at those places: one
    // blank too few would lose a value, and one too many would have none.
    std::map<std::wstring, int> blanks;
    for (const char *code : {"en", "chs", "cht"}) {
        std::map<std::wstring, QString> texts = LangTexts("QCL_DisplayWallMgr", code);
        ASSERT_FALSE(texts.empty()) << code;
        for (const wchar_t *key : keys) {
            SCOPED_TRACE(std::string(code) + " " + QString::fromWCharArray(key).toStdString());
            // Covers both a key that is absent and one with an empty text, because looking up an
            // absent key in the map yields an empty string.
            ASSERT_FALSE(texts[key].isEmpty());
            const int n = static_cast<int>(texts[key].count(QStringLiteral("%s")));
            if (!blanks.count(key))
                blanks[key] = n;
            EXPECT_EQ(n, blanks[key]);
        }
    }
}

// What the chooser tells the administrator to set names the signal dialog's
// own title and labels, in each language as that dialog shows them, and the
// signal-path table's own column.
TEST(SelectDialogTexts, QuoteTheSignalDialogsOwnLabels)
{
    struct Quote {
        const wchar_t *key;                       // the chooser's text
        std::vector<std::pair<const char *, const wchar_t *>> quoted; // plug-in, key
    };
    const Quote quotes[] = {
        {L"IDS_STR_CHOOSE_NO_SIGNAL_FITS",
         {{"QCL_SignalPlugin", L"IDD_SIGNAL_PROPERTY"}, {"QCL_SignalPlugin", L"IDC_STATIC_TYPE"}}},
        {L"IDS_STR_CHOOSE_ONLY_SOUND_FITS",
         {{"QCL_SignalPlugin", L"IDD_SIGNAL_PROPERTY"}, {"QCL_SignalPlugin", L"IDC_CHECKAUDIO"}}},
        {L"IDS_STR_CHOOSE_NO_TYPE_FITS",
         {{"QCL_SignalPlugin", L"IDD_SIGNAL_PROPERTY"},
          {"QCL_SignalPlugin", L"IDC_STATIC_TYPE"},
          {"QCL_DisplayWallMgr", L"IDS_STR_CHANNELFORMAT"}}},
    };
    for (const char *code : {"en", "chs", "cht"}) {
        const std::map<std::wstring, QString> own = LangTexts("QCL_DisplayWallMgr", code);
        for (const Quote &q : quotes) {
            // An absent text becomes an empty string, so the check below fails with a readable
            // message instead of an exception from the lookup.
            const QString text = own.count(q.key) ? own.at(q.key) : QString();
            for (const auto &[plugin, key] : q.quoted) {
                const std::map<std::wstring, QString> theirs = LangTexts(plugin, code);
                const QString label = theirs.count(key) ? theirs.at(key) : QString();
                SCOPED_TRACE(std::string(code) + " " + QString::fromWCharArray(q.key).toStdString() + " quotes " +
                             QString::fromWCharArray(key).toStdString());
                // An empty label would reduce the search to a bare pair of quotation marks, so it
                // has to be ruled out before the comparison.
                ASSERT_FALSE(label.isEmpty());
                // The label counts as quoted only with its marks directly around it, so finding
                // the word inside a longer phrase is not enough. Three pairs are accepted,
                // straight, curly and corner marks, because the languages write quotations
                // differently.
                const bool quoted = text.contains(QLatin1Char('"') + label + QLatin1Char('"')) ||
                                    text.contains(QChar(0x201C) + label + QChar(0x201D)) ||
                                    text.contains(QChar(0x300C) + label + QChar(0x300D));
                EXPECT_TRUE(quoted) << text.toStdString() << " / " << label.toStdString();
            }
        }
    }
}

} // namespace wallmgr_test
