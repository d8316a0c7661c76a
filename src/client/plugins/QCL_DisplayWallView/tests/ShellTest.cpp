// The wall view's shell in process: the manager opens the walls into the
// test host's tabs, hands pushed events to the canvases (raised on another
// thread, as the client core raises them), follows the store's wall changes
// and answers the requests of other plug-ins.
#include "WallTestSupport.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include "host/WallViewTestHost.h"

#include "../ViewWallMgr.h"
#include "../WallMessages.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <QTest>

#include <fstream>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_LanguageHelper/LanguageHelper.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <thread>

using namespace walltest;
using namespace wallview;
namespace fs = std::filesystem;

namespace {


// Records the current-wall texts the pane hears (0x7E8).
class PaneProbe : public QObject {
public:
    // In order of arrival; an empty text means that no wall is current.
    std::vector<std::wstring> heard;
    // Sits in front of the pane and copies what passes. The event type is checked before the
    // static_cast, and the dynamic_cast then makes sure that the payload really is a text, which
    // the message number alone does not prove.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == ui::WindowMessageEvent::EventType()) {
            auto *m = static_cast<ui::WindowMessageEvent *>(e);
            if (m->message == WM_CURRENT_WALL)
                if (auto *owned = dynamic_cast<OwnedMessageEvent<std::wstring> *>(m))
                    heard.push_back(*owned->Payload());
        }
        // False lets the event go on to the pane, which has to behave as it does without the
        // probe.
        return false;
    }
};

// Runs the real manager against a test host window. The manager is a singleton shared by all
// tests, so each test has to begin with a start and end with a stop, or its walls and
// subscriptions would reach into the next one.
class Shell : public WallFixture {
protected:
    // The order matters: options back to their defaults, then the data folder, then the host
    // window, and Start last, since it is handed the host and works with what was set before.
    void SetUp() override
    {
        WallFixture::SetUp();
        ResetSysOptionsForTest();
        // A writable array, not a pointer to a literal: mkdtemp puts the chosen name in place of
        // the X's.
        char pattern[] = "/tmp/wallview-shell-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        mgr().SetDataFolderForTest(folder);
        testHost = std::make_unique<WallViewTestHost>();
        testHost->show();
        EXPLORER_HOST_INFO info;
        info.mainWnd = testHost.get();
        mgr().Start(&info);
    }
    // The reverse of SetUp: the plug-in stops while the host's window still exists, and the folder
    // goes once nobody uses it.
    void TearDown() override
    {
        mgr().Stop();
        testHost.reset();
        fs::remove_all(folder);
        WallFixture::TearDown();
    }
    static CViewWallMgr &mgr() { return CViewWallMgr::GetInstance(); }
    // Plays the moment at which the client's main window is ready, which is when the walls open.
    // The tabs come through the event loop, so it waits for exactly the given number.
    void OpenAll(int tabs)
    {
        mgr().OnMainWndCreate();
        ASSERT_TRUE(SpinUntil([&] { return testHost->TabCount() == tabs; })) << testHost->TabCount();
    }
    // Null for a wall that is not open. Looked up anew on each call, because a wall that is closed
    // and opened again has another canvas.
    CTVKWall *CanvasOf(const std::wstring &id) { return mgr().Canvas(id); }
    // Waits until every canvas has seen `message` the given number of times.
    bool Delivered(const std::wstring &id, unsigned message, int count)
    {
        // Waits for at least `count`, then demands exactly `count`, so a delivery too many fails
        // as well. The counts run from the canvas's creation: a second message is awaited with 2,
        // not 1. The canvas is tested first each time, as the wall may not be open.
        return SpinUntil([&] { return CanvasOf(id) && CanvasOf(id)->Deliveries(message) >= count; }) &&
               CanvasOf(id)->Deliveries(message) == count;
    }
    // A pushed "window opened" message for one wall, with a window of 1920 x 1080. With x = 1920
    // it lies on the second unit of a row; an empty `wall` addresses all open walls.
    std::shared_ptr<TVKMSG> Opened(const std::wstring &wall, std::uint32_t id, int x = 0)
    {
        auto m = std::make_shared<MSG_OPEN_WND>();
        m->oid = wall;
        m->window = MakeWindow(id, WT_DSP, x, 0, 1920, 1080);
        return m;
    }

    fs::path folder;
    std::unique_ptr<WallViewTestHost> testHost;
};

TEST_F(Shell, EveryWallIsATabWithItsGridAndWindowsOpenBeforehand)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"Wall one", 1, 2);
    auto w2 = MakeWall(L"RT_WALL.2", L"Wall two", 2, 2);
    AddWall(w1);
    AddWall(w2);
    // Put into the store before the walls open, so the canvas has to load this window by itself;
    // no message announces it.
    windows.byWall[w1->oid] = {MakeWindow(5, WT_DSP, 0, 0, 1920, 1080)};
    OpenAll(2);
    EXPECT_EQ(testHost->TabTitles(), (QStringList{"Wall one", "Wall two"}));
    EXPECT_EQ(testHost->NewWallOf(testHost->TabByTitle("Wall one")), L"false");
    // The tab can be there before the windows are, so loading is awaited separately.
    ASSERT_TRUE(SpinUntil([&] { return CanvasOf(w1->oid)->WindowsLoaded(); }));
    EXPECT_NE(CanvasOf(w1->oid)->FindWnd(5), nullptr);
    EXPECT_NE(testHost->OptionPage(), nullptr);
}

// The option page points into the plug-in: the host's System options lose
// it when the plug-in stops, and get it again at the next start.
TEST_F(Shell, TheOptionPageIsWithdrawnWhenThePluginStops)
{
    AddWall(MakeWall(L"RT_WALL.1", L"Wall one", 1, 1));
    OpenAll(1);
    ASSERT_NE(testHost->OptionPage(), nullptr);
    // Stopping here is allowed although TearDown stops too. The host stays alive, so its pages can
    // still be asked for.
    mgr().Stop();
    EXPECT_EQ(testHost->OptionPage(), nullptr);
    EXPECT_TRUE(testHost->OptionPages().empty());
    EXPLORER_HOST_INFO info;
    info.mainWnd = testHost.get();
    mgr().Start(&info);
    // Start alone does not bring the page back within this test; the main window's creation is
    // reported again, as at the first start.
    mgr().OnMainWndCreate();
    EXPECT_TRUE(SpinUntil([&] { return testHost->OptionPage() != nullptr; }));
}

TEST_F(Shell, OpeningARecordThatIsNoWallOrAWallAlreadyOpenMakesNothing)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 1);
    AddWall(w1);
    OpenAll(1);
    // The wall is open already, so this returns its existing thread, which the next line compares
    // with.
    CWallThread *open = mgr().OpenWall(w1, false);
    EXPECT_EQ(mgr().OpenWall(w1, true), open);
    EXPECT_EQ(mgr().OpenWall(MakeSignal(L"RT_SIGNAL.s", L"S"), false), nullptr);
    // The type says wall, but the object is a plain record without a wall's units, so there is
    // nothing to build a canvas from.
    EXPECT_EQ(mgr().OpenWall(std::make_shared<TVK_RESOURCE>(L"RT_WALL.plain", RT_WALL, L"Plain", 0), false), nullptr);
    // Gives a tab posted by mistake the chance to appear before the tabs are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(testHost->TabCount(), 1);
    EXPECT_EQ(testHost->PaneAdds(), 1);
    EXPECT_EQ(mgr().OpenWallIds(), (std::list<std::wstring>{w1->oid}));
}

TEST_F(Shell, PushedWindowsReachTheirWallsOneDeliveryEach)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 2);
    auto w2 = MakeWall(L"RT_WALL.2", L"Two", 1, 2);
    AddWall(w1);
    AddWall(w2);
    OpenAll(2);
    // Two walls' records in one message: one delivery to each, its own only.
    TVKMSG_LIST both{Opened(w1->oid, 1), Opened(w2->oid, 2), Opened(w1->oid, 3, 1920), Opened(L"RT_WALL.closed", 4)};
    // The list is a local of this test. That works because RaiseFromOtherThread joins its thread,
    // so the handlers are done with the list before the call returns. The size is that of the list
    // object, not of its records.
    RaiseFromOtherThread(EVENT_WND_OPENED, &both, static_cast<std::int32_t>(sizeof both));
    // Windows 1 and 3 are two records but one delivery, so the count is 1 and not 2.
    ASSERT_TRUE(Delivered(w1->oid, WM_WNDS_OPENED, 1));
    ASSERT_TRUE(Delivered(w2->oid, WM_WNDS_OPENED, 1));
    EXPECT_TRUE(CanvasOf(w1->oid)->FindWnd(1) && CanvasOf(w1->oid)->FindWnd(3));
    EXPECT_FALSE(CanvasOf(w1->oid)->FindWnd(2));
    EXPECT_TRUE(CanvasOf(w2->oid)->FindWnd(2));
    EXPECT_FALSE(CanvasOf(w2->oid)->FindWnd(4));
    // An empty wall id reaches every open wall.
    TVKMSG_LIST everyone{Opened(L"", 9)};
    RaiseFromOtherThread(EVENT_WND_OPENED, &everyone, static_cast<std::int32_t>(sizeof everyone));
    // The second message to the same canvases, hence 2.
    ASSERT_TRUE(Delivered(w1->oid, WM_WNDS_OPENED, 2));
    ASSERT_TRUE(Delivered(w2->oid, WM_WNDS_OPENED, 2));
    EXPECT_TRUE(CanvasOf(w1->oid)->FindWnd(9) && CanvasOf(w2->oid)->FindWnd(9));
}

TEST_F(Shell, DeviceEventsReachTheCanvasesByTypeAndCode)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 1);
    auto w2 = MakeWall(L"RT_WALL.2", L"Two", 1, 1);
    AddWall(w1);
    AddWall(w2);
    OpenAll(2);
    // Type 4 passes only with some codes. 12 stands for those held back; 49, 50, 136 and 137 are
    // let through.
    struct {
        int type;
        std::uint32_t code;
        bool reaches;
    } cases[] = {{RT_WALL, 0, true}, {4, 12, false}, {4, 49, true}, {4, 50, true}, {4, 136, true}, {4, 137, true}};
    int expected = 0;
    for (const auto &c : cases) {
        auto info = std::make_shared<STU_EVENT_INFO>();
        info->type = c.type;
        info->code = c.code;
        RaiseFromOtherThread(EVENT_DEVICE_EVENT, &info, static_cast<std::int32_t>(sizeof info));
        // A wall event after it: what arrives is ordered, so the count shows
        // whether this one got through.
        auto sentinel = std::make_shared<STU_EVENT_INFO>();
        // Wall events get through, as the first case shows, so this one is sure to arrive.
        sentinel->type = RT_WALL;
        RaiseFromOtherThread(EVENT_DEVICE_EVENT, &sentinel, static_cast<std::int32_t>(sizeof sentinel));
        // The total grows by 2 for a case that reaches the canvases and by 1 for one that does
        // not: 2, 3, 5, 7, 9, 11.
        expected += (c.reaches ? 1 : 0) + 1;
        EXPECT_TRUE(Delivered(w1->oid, WM_DEVICE_EVENT, expected)) << c.type << "/" << c.code;
        EXPECT_TRUE(Delivered(w2->oid, WM_DEVICE_EVENT, expected)) << c.type << "/" << c.code;
    }
}

TEST_F(Shell, AModePreviewForAClosedWallPostsNothing)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 1);
    AddWall(w1);
    OpenAll(1);
    MSG_WALL_MODE_PREVIEW closed;
    closed.wallid = L"RT_WALL.none";
    closed.flag = true;
    // Raised before the one for the open wall. Had it been posted to that wall's canvas, the count
    // below would be 2.
    RaiseFromOtherThread(EVENT_WALL_MODE_PREVIEW, &closed, static_cast<std::int32_t>(sizeof closed));
    MSG_WALL_MODE_PREVIEW open;
    open.wallid = w1->oid;
    open.flag = true;
    RaiseFromOtherThread(EVENT_WALL_MODE_PREVIEW, &open, static_cast<std::int32_t>(sizeof open));
    EXPECT_TRUE(Delivered(w1->oid, WM_MODE_PREVIEW, 1));
    EXPECT_TRUE(CanvasOf(w1->oid)->ModePreviewOn());
}

TEST_F(Shell, RequestsOfOtherPlugins)
{
    // Filled beforehand, so that an answer of "no wall" can be told from no answer at all.
    std::wstring current = L"stale";
    // The answer is written through `out` while the event is being raised, so it is there as soon
    // as the call returns, without the event loop.
    RaiseFromOtherThread(EVENT_GET_CURRENT_WALL, nullptr, 0, &current);
    EXPECT_EQ(current, L""); // before any wall became current

    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 1);
    auto w2 = MakeWall(L"RT_WALL.2", L"Two", 1, 1);
    WALL_PROCESSOR p;
    p.oid = L"RT_PROCESSOR.p";
    // Both walls share one processor, so the query below has two walls to put in order.
    w1->pro.push_back(p);
    w2->pro.push_back(p);
    AddWall(w1);
    AddWall(w2);
    OpenAll(2);
    std::wstring closedWall = L"RT_WALL.none";
    // Starts at a value other than the expected 0, so the handler must really have written it.
    std::int32_t state = 5;
    RaiseFromOtherThread(EVENT_QUERY_WALL_STATE, &closedWall, 0, &state);
    EXPECT_EQ(state, 0);

    mgr().SetCurrentWall(w2->oid);
    // The id is written in another letter case than in the walls' records; it has to match all the
    // same.
    DEVICE_WALL_QUERY byProcessor{RT_PROCESSOR, L"rt_processor.P", L""};
    std::list<std::wstring> found;
    RaiseFromOtherThread(EVENT_QUERY_WALLS_OF_DEVICE, &byProcessor, 0, &found);
    // The first wall was added first, so only its being current puts the second one in front.
    EXPECT_EQ(found, (std::list<std::wstring>{w2->oid, w1->oid})); // the current wall first
    DEVICE_WALL_QUERY bySignal{RT_SIGNAL, L"RT_SIGNAL.s", L""};
    std::list<std::wstring> none;
    RaiseFromOtherThread(EVENT_QUERY_WALLS_OF_DEVICE, &bySignal, 0, &none);
    EXPECT_TRUE(none.empty());
}

// Global because the event takes a plain function pointer, which cannot capture. Set to zero in
// the test, after registering.
int g_currentChanges = 0;
void CountCurrent(MONITOR_EVENT *, void *) { ++g_currentChanges; }

TEST_F(Shell, TheSameCurrentWallInAnotherCaseRaisesNothing)
{
    RegisterMonitorEvent(&EVENT_CURRENT_WALL_CHANGED, nullptr, &CountCurrent, nullptr);
    g_currentChanges = 0;
    mgr().SetCurrentWall(L"RT_WALL.a");
    mgr().SetCurrentWall(L"rt_wall.A");
    mgr().SetCurrentWall(L"RT_WALL.b");
    // Removed before the checks, so the counter is not called from later tests.
    RemoveMonitorEvent(&EVENT_CURRENT_WALL_CHANGED, &CountCurrent);
    // The first wall counts 1, the same id in other letters nothing, the other wall 1.
    EXPECT_EQ(g_currentChanges, 2);
    EXPECT_EQ(mgr().CurrentWall(), L"RT_WALL.b");
}

// Only the first three letters of the unit's id decide, in any letter case. "Led" alone is enough,
// while "xLED.c" has them in the wrong place.
TEST_F(Shell, TheWallKindFollowsTheFirstUnitsId)
{
    struct {
        const wchar_t *prefix;
        bool led;
    } cases[] = {{L"LED.a", true}, {L"led.b", true}, {L"Led", true}, {L"xLED.c", false}, {L"RT_CUBE.", false}};
    int n = 0;
    for (const auto &c : cases) {
        // The counter gives each wall an id of its own, k0 to k4, so no look-up finds the record
        // of an earlier case.
        auto w = MakeWall(L"RT_WALL.k" + std::to_wstring(n++), L"K", 1, 1, 1920, 1080, c.prefix);
        AddWall(w);
        EXPECT_EQ(CViewWallMgr::IsLedWallRecord(w->oid), c.led) << c.prefix;
    }
}

TEST_F(Shell, TheLayoutWindowsShowTheViewsTextsWhileItRuns)
{
    // The view's language table with a text of its own for the channel label.
    const fs::path lang = folder / "lang";
    // Inside the test's folder, so TearDown removes it with the rest.
    fs::create_directories(lang);
    {
        // The stream is closed at the end of the block; only then is the whole text sure to be in
        // the file that is loaded below.
        std::ofstream f(lang / "QCL_DisplayWallView_en.xml");
        f << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QCL_DisplayWallView><Lang>\n"
             "    <item oid=\"IDS_STR_CHANNEL\" name=\"Kanal\"/>\n</Lang></QCL_DisplayWallView>\n";
    }
    // Stopped first, so that the texts are loaded while the plug-in is down and the next start
    // finds them.
    mgr().Stop();
    LoadLangDesc(lang.wstring() + L"/", kModuleName);
    EXPLORER_HOST_INFO info;
    info.mainWnd = testHost.get();
    mgr().Start(&info);
    EXPECT_EQ(mdevice::Text(L"IDS_STR_CHANNEL"), L"Kanal");
    // The look-up points into the plug-in: it goes with the plug-in.
    mgr().Stop();
    // Back to the layout library's own word, although the view's table is still loaded: it is the
    // look-up that has gone, not the text.
    EXPECT_EQ(mdevice::Text(L"IDS_STR_CHANNEL"), L"Channel");
    // The table would otherwise stay loaded for the following tests. The start after it leaves the
    // manager running, as SetUp did.
    UnloadLangDesc();
    mgr().Start(&info);
}

TEST_F(Shell, TheDescriptorCarriesTheLanguageTexts)
{
    PLUGIN_DATA *d = CViewWallMgr::Descriptor();
    EXPECT_TRUE(IsEqualGUID(d->guid, kWallViewPluginGuid));
    EXPECT_EQ(d->number1, 1);
    EXPECT_EQ(d->number2, 0);
    // Wrapped in a wstring so that the texts are compared and not two addresses.
    EXPECT_EQ(std::wstring(d->name), getLangDesc(kModuleName, L"IDS_PLUGIN_NAME"));
    EXPECT_EQ(std::wstring(d->description), getLangDesc(kModuleName, L"IDS_PLUGIN_DESC"));
}

TEST_F(Shell, ToolbarEventsForAnotherFormOfTheIdDoNothingAndTheLastWallClosedTellsThePane)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 1);
    auto w2 = MakeWall(L"RT_WALL.2", L"Two", 1, 1);
    AddWall(w1);
    AddWall(w2);
    OpenAll(2);
    std::wstring own;
    ConvertUuidToTString(kWallViewPluginGuid, own);
    std::wstring lower = own, braces = L"{" + own + L"}";
    for (auto &ch : lower)
        ch = static_cast<wchar_t>(std::towlower(ch));
    // The same id in lower case and in braces. The button's id is compared as exact text, so
    // neither may create the pane.
    for (std::wstring *id : {&lower, &braces}) {
        MONITOR_EVENT e;
        e.event = &EVENT_TOOLBAR_BUTTON_DOWN;
        e.in = id;
        InvokeTVKEvent(&e);
    }
    EXPECT_EQ(mgr().Pane(), nullptr);
    MONITOR_EVENT down;
    down.event = &EVENT_TOOLBAR_BUTTON_DOWN;
    down.in = &own;
    // Raised on this thread, so the pane can be asked for straight after it.
    InvokeTVKEvent(&down);
    QWidget *pane = mgr().Pane();
    ASSERT_NE(pane, nullptr);
    // Declared after the pane was fetched and destroyed at the end of the test; Qt then drops it
    // from the pane's filters by itself.
    PaneProbe probe;
    pane->installEventFilter(&probe);
    ASSERT_TRUE(SpinUntil([&] { return !testHost->Docks().empty(); }));
    mgr().CloseWall(w1->oid);
    mgr().CloseWall(w2->oid);
    // Closing the first wall may tell the pane of another current wall, so only the last text
    // heard counts.
    ASSERT_TRUE(SpinUntil([&] { return !probe.heard.empty() && probe.heard.back().empty(); }));
    ASSERT_TRUE(SpinUntil([&] { return testHost->TabCount() == 0; }));
}

TEST_F(Shell, ASignalAddedOrDeletedInTheStoreReachesEveryCanvas)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 1);
    auto w2 = MakeWall(L"RT_WALL.2", L"Two", 1, 1);
    AddWall(w1);
    AddWall(w2);
    OpenAll(2);
    auto signal = MakeSignal(L"RT_SIGNAL.x", L"X");
    // No wall names this signal, yet both canvases must hear of it: changes to signals are not
    // sorted by wall.
    PushResource(MESSAGE_ADD_RESOURCE, EVENT_RESOURCE_ADDED, signal);
    PushResource(MESSAGE_DELETE_RESOURCE, EVENT_RESOURCE_DELETED, signal);
    for (const auto &id : {w1->oid, w2->oid}) {
        EXPECT_TRUE(Delivered(id, WM_SIGNALS_MODIFIED, 1));
        EXPECT_TRUE(Delivered(id, WM_SIGNAL_DELETED, 1));
    }
}

TEST_F(Shell, WallsAddedChangedAndDeletedInTheStoreComeAndGo)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 2);
    AddWall(w1);
    OpenAll(1);
    // Added: a new tab marked as a new wall.
    auto w2 = MakeWall(L"RT_WALL.2", L"Two", 1, 1);
    // The store gets the record first and the notice follows, the order in which a real change
    // arrives.
    AddWall(w2);
    PushResource(MESSAGE_ADD_RESOURCE, EVENT_RESOURCE_ADDED, w2);
    ASSERT_TRUE(SpinUntil([&] { return testHost->TabCount() == 2; }));
    EXPECT_EQ(testHost->NewWallOf(testHost->TabByTitle("Two")), L"true");
    // Changed rows: rebuilt in place.
    CTVKWall *before = CanvasOf(w1->oid);
    auto taller = MakeWall(w1->oid, L"One", 2, 2);
    {
        std::lock_guard<std::mutex> g(walls->lock);
        // Old record out and new one in under a single lock, so no reader finds the wall missing
        // in between.
        walls->records.remove_if([&](const TVK_RESOURCE_PTR &r) { return r->oid == w1->oid; });
        walls->records.push_back(taller);
    }
    PushResource(MESSAGE_MODIFY_RESOURCE, EVENT_RESOURCE_MODIFIED, taller);
    ASSERT_TRUE(SpinUntil([&] { return before->Deliveries(WM_WALL_MODIFIED) == 1; }));
    EXPECT_EQ(CanvasOf(w1->oid), before);
    // Two rows now, so the wall is two cells high.
    EXPECT_EQ(before->WallRect().height(), 2 * before->CellHeight());
    // The first unit becomes an LED cabinet: closed and opened again.
    auto led = MakeWall(w1->oid, L"One", 2, 2, 1920, 1080, L"LED.cab");
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.remove_if([&](const TVK_RESOURCE_PTR &r) { return r->oid == w1->oid; });
        walls->records.push_back(led);
    }
    // Becomes null when the canvas is destroyed. Comparing raw pointers would not do, as the new
    // canvas could get the old one's address.
    QPointer<CTVKWall> old = before;
    PushResource(MESSAGE_MODIFY_RESOURCE, EVENT_RESOURCE_MODIFIED, led);
    // Closing and opening again goes through the event loop, so both halves are awaited: the old
    // canvas gone and a new one there.
    ASSERT_TRUE(SpinUntil([&] { return old.isNull() && CanvasOf(w1->oid) != nullptr; }));
    EXPECT_TRUE(CanvasOf(w1->oid)->IsLedLayout());
    ASSERT_TRUE(SpinUntil([&] { return testHost->TabCount() == 2; }));
    // Deleted: its tab closes.
    PushResource(MESSAGE_DELETE_RESOURCE, EVENT_RESOURCE_DELETED, w2);
    ASSERT_TRUE(SpinUntil([&] { return testHost->TabCount() == 1; }));
    EXPECT_EQ(CanvasOf(w2->oid), nullptr);
}

// ---- Rights ------------------------------------------------------------------------------------

class ShellAsUser : public Shell {
protected:
    // Puts a user and his wall rights into the store and logs him in. Mode 1 limits him to the
    // listed walls, mode 2 gives him none. The columns apply to each listed wall and count from 0,
    // both ends included: 1, 1 is the second column alone. To be called before the walls are
    // opened, since that is when the rights decide.
    void AsUser(int wallMode, const std::list<std::wstring> &rightWalls, std::uint32_t startcol = 0,
                std::uint32_t endcol = 0)
    {
        auto user = std::make_shared<USER_RESOURCE>();
        user->oid = L"RT_USER.op";
        user->type = RT_USER;
        user->name = L"user";
        user->walloption = wallMode;
        auto right = std::make_shared<WALL_RIGHT>();
        right->type = RT_WALL;
        for (const auto &id : rightWalls) {
            WALL_AREA a;
            a.wallid = id;
            a.startcol = startcol;
            a.endcol = endcol;
            right->areas.push_back(a);
        }
        {
            std::lock_guard<std::mutex> g(users->lock);
            users->records.push_back(user);
        }
        {
            // The store asks the wall type's agent for wall rights.
            std::lock_guard<std::mutex> g(walls->lock);
            walls->rights[user->oid] = right;
        }
        // Last, so that the user and his right can be found when the login looks for them.
        LoginAs(L"RT_USER.op");
    }
};

TEST_F(ShellAsUser, ACustomRightNamingOneOfTwoWallsTwiceGivesOneTab)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 1);
    auto w2 = MakeWall(L"RT_WALL.2", L"Two", 1, 1);
    AddWall(w1);
    AddWall(w2);
    // The same wall twice, as a right with two areas on one wall would list it.
    AsUser(1, {w2->oid, w2->oid});
    OpenAll(1);
    EXPECT_EQ(testHost->TabTitles(), (QStringList{"Two"}));
    EXPECT_NE(testHost->OptionPage(), nullptr);
}

TEST_F(ShellAsUser, AUserWhoseAreaIsUnitZeroOneSeesThatUnitAloneAndItsWindow)
{
    auto wall = MakeWall(L"RT_WALL.1", L"One", 1, 2);
    AddWall(wall);
    // Window 7 starts at 1920 and fills the second unit; window 8 fills the first.
    windows.byWall[wall->oid] = {MakeWindow(7, WT_DSP, 1920, 0, 1920, 1080), MakeWindow(8, WT_DSP, 0, 0, 1920, 1080)};
    AsUser(1, {wall->oid}, 1, 1);
    OpenAll(1);
    CTVKWall *canvas = CanvasOf(wall->oid);
    ASSERT_TRUE(SpinUntil([&] { return canvas->WindowsLoaded(); }));
    EXPECT_FALSE(canvas->IsAdminUser());
    EXPECT_FALSE(canvas->IsGlobalView()); // the operable-area layout
    // Checked first, because two widths of 0 would also pass the comparison below.
    ASSERT_GT(canvas->OperableCellWidth(), 0);
    EXPECT_EQ(canvas->OperableRect().width(), canvas->OperableCellWidth()); // one unit wide
    EXPECT_FALSE(canvas->IsUnitOperable(0, 0));
    EXPECT_TRUE(canvas->IsUnitOperable(0, 1));
    ASSERT_TRUE(canvas->FindWnd(7) && canvas->FindWnd(8));
    // isVisibleTo asks only about the widgets between window and canvas, so the result does not
    // depend on whether the wall's tab is in front.
    EXPECT_TRUE(canvas->FindWnd(7)->isVisibleTo(canvas));
    EXPECT_FALSE(canvas->FindWnd(8)->isVisibleTo(canvas));
}

TEST_F(ShellAsUser, NoWallRightOpensNoWallAndOffersNoPage)
{
    AddWall(MakeWall(L"RT_WALL.1", L"One", 1, 1));
    AsUser(2, {});
    // Not OpenAll: with no tab to wait for, one round of events is enough.
    mgr().OnMainWndCreate();
    QCoreApplication::processEvents();
    EXPECT_TRUE(mgr().OpenWallIds().empty());
    EXPECT_EQ(testHost->OptionPage(), nullptr);
}

} // namespace

namespace {

// Filled by a plain function, as the hot key callback cannot capture; cleared at the start of the
// test.
std::vector<std::pair<std::uint32_t, std::uint32_t>> g_hotKeys;
void RecordHotKey(std::uint32_t modifier, std::uint32_t key) { g_hotKeys.emplace_back(modifier, key); }

// The test host does for key events what the client program's filter does.
TEST_F(Shell, TheTestHostFeedsKeyStatesAndHandsHotKeysOn)
{
    g_hotKeys.clear();
    // Hot keys come by two ways: a plug-in's set with one modifier for several keys, and a single
    // common one. Both use Windows key codes: 17 is Control, 112 is F1, 0x25 is the left arrow.
    PLUGIN_HOTKEYS set;
    set.modifier = 17;
    HOTKEY_DATA f1;
    f1.key = 112;
    set.keys.push_back(f1);
    set.callback = &RecordHotKey;
    RegisterPluginSupportHotKey(&set);
    COMMON_HOTKEY left;
    left.modifier = 17;
    left.key = 0x25;
    left.callback = &RecordHotKey;
    RegisterSupportHotKey_Common(&left);
    testHost->activateWindow();
    // Pressed and held, not clicked, so that Control counts as down for both keys that follow.
    QTest::keyPress(testHost.get(), Qt::Key_Control);
    EXPECT_TRUE(IsKeyDown(17));
    QTest::keyClick(testHost.get(), Qt::Key_F1, Qt::ControlModifier);
    QTest::keyClick(testHost.get(), Qt::Key_Left, Qt::ControlModifier);
    QTest::keyRelease(testHost.get(), Qt::Key_Control);
    EXPECT_FALSE(IsKeyDown(17));
    // One call for each key, in the order pressed; pressing Control alone calls nothing.
    EXPECT_EQ(g_hotKeys, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{17, 112}, {17, 0x25}}));
}

} // namespace

namespace {

// After stop nothing of the plug-in is called any more: every subscription
// and both notifiers are gone, every wall is closed.
TEST_F(Shell, StopRemovesEverySubscriptionAndClosesEveryWall)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 1);
    AddWall(w1);
    OpenAll(1);
    // Makes sure there was something to remove, or the 0 after the stop would prove nothing.
    EXPECT_GT(mgr().Subscriptions(), 0);
    QPointer<CTVKWall> canvas = CanvasOf(w1->oid);
    mgr().Stop();
    EXPECT_EQ(mgr().Subscriptions(), 0);
    // Checked without running the event loop: the canvas has to be gone when Stop returns.
    EXPECT_TRUE(canvas.isNull());
    EXPECT_TRUE(mgr().OpenWallIds().empty());
    // A pushed window and a store change now reach nothing (and crash nothing).
    TVKMSG_LIST list{Opened(w1->oid, 1)};
    RaiseFromOtherThread(EVENT_WND_OPENED, &list, static_cast<std::int32_t>(sizeof list));
    PushResource(MESSAGE_ADD_RESOURCE, EVENT_RESOURCE_ADDED, MakeWall(L"RT_WALL.2", L"Two", 1, 1));
    // Whatever had been posted in spite of the stop would arrive here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(mgr().OpenWallIds().empty());
    EXPECT_EQ(testHost->TabCount(), 0);
    // TearDown stops again: harmless.
}

} // namespace

namespace {

// Pushed records are owned by the deliveries that carry them: a record for a
// wall that is not open is freed as soon as the raiser lets go of its list,
// one for an open wall once its canvas has applied it, and one on its way to
// a wall that closes meanwhile goes with the canvas's pending events.
TEST_F(Shell, PushedRecordsAreFreedWithTheirDeliveryOrAtOnceForAClosedWall)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 2);
    auto w2 = MakeWall(L"RT_WALL.2", L"Two", 1, 2);
    AddWall(w1);
    AddWall(w2);
    OpenAll(2);
    // Weak pointers watch the records without keeping them alive.
    std::weak_ptr<TVKMSG> toClosed, toOpen, toClosing;
    std::weak_ptr<TVK_WINDOW> closedWindow;
    {
        // In a block of its own, because the list holds a reference to each record and has to be
        // gone before they are checked.
        TVKMSG_LIST list{Opened(L"RT_WALL.closed", 4), Opened(w1->oid, 1)};
        toClosed = list.front();
        // The window is owned separately from its message, so it is watched as well.
        closedWindow = std::static_pointer_cast<MSG_OPEN_WND>(list.front())->window;
        toOpen = list.back();
        RaiseFromOtherThread(EVENT_WND_OPENED, &list, static_cast<std::int32_t>(sizeof list));
    }
    EXPECT_TRUE(toClosed.expired());
    EXPECT_TRUE(closedWindow.expired());
    EXPECT_FALSE(toOpen.expired()); // its event is still queued
    ASSERT_TRUE(Delivered(w1->oid, WM_WNDS_OPENED, 1));
    EXPECT_NE(CanvasOf(w1->oid)->FindWnd(1), nullptr);
    // Only the message has to be gone. The canvas goes on showing window 1.
    EXPECT_TRUE(toOpen.expired());

    {
        TVKMSG_LIST list{Opened(w2->oid, 2)};
        toClosing = list.front();
        RaiseFromOtherThread(EVENT_WND_OPENED, &list, static_cast<std::int32_t>(sizeof list));
    }
    ASSERT_FALSE(toClosing.expired());
    // Closed before the event loop runs, so the record is still waiting in the canvas's queue.
    mgr().CloseWall(w2->oid);
    EXPECT_TRUE(SpinUntil([&] { return toClosing.expired(); }));
    EXPECT_EQ(CanvasOf(w2->oid), nullptr);
}

// Batch changes of signals (the online states) reach the canvases only while
// the master's option "Wnd-Signal-Status" is on; deletions always do.
class ShellSignalStatus : public Shell {
protected:
    // The option is shared by the whole process, so it goes back to its default before the usual
    // clean-up.
    void TearDown() override
    {
        ResetSysOptionsForTest();
        Shell::TearDown();
    }
    // Sets the option as the client gets it: the prepared reply is what InitTVKSysOption reads.
    // Afterwards the plain reply is put back, so later requests do not receive the option record.
    void SetSignalStatusOption(const std::wstring &value)
    {
        Answer(fake::Reply(0, L"<record><item oid=\"Wnd-Signal-Status\" value=\"" + value + L"\"/></record>"));
        InitTVKSysOption();
        Answer(fake::Reply(0));
    }
};

TEST_F(ShellSignalStatus, BatchChangesReachTheCanvasesOnlyWhileTheOptionIsOnAndDeletionsAlways)
{
    auto w1 = MakeWall(L"RT_WALL.1", L"One", 1, 1);
    auto w2 = MakeWall(L"RT_WALL.2", L"Two", 1, 1);
    AddWall(w1);
    AddWall(w2);
    OpenAll(2);
    auto signal = MakeSignal(L"RT_SIGNAL.status", L"Status");
    // "TRUE" counts as on, so letter case is ignored; any other text, such as "x", is off.
    struct {
        const wchar_t *option; // null: the option as it starts, off
        bool forwarded;
    } cases[] = {{nullptr, false}, {L"true", true}, {L"false", false}, {L"TRUE", true}, {L"x", false}};
    // Running totals over all cases, as the canvases are never reopened. After the five cases
    // `modified` is 1, 3, 4, 6, 7 and `deleted` is 5.
    int modified = 0, deleted = 0;
    for (const auto &c : cases) {
        if (c.option)
            SetSignalStatusOption(c.option);
        // Asserted, since the counts below mean nothing if the option was not taken over.
        ASSERT_EQ(IsEnableWndSignalStatus(), c.forwarded) << (c.option ? pugi::as_utf8(c.option) : "start");
        // The signal comes into the store (a single change: always told).
        PushResource(MESSAGE_ADD_RESOURCE, EVENT_RESOURCE_ADDED, signal);
        ++modified;
        // Its online state changes: the store tells a batch.
        MSG_DEVICE_ONLINE_STATUS online;
        online.list.push_back(std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{signal->oid, RT_SIGNAL, false}));
        RaiseFromOtherThread(EVENT_DEVICE_ONLINE_STATUS, &online, static_cast<std::int32_t>(sizeof online));
        modified += c.forwarded ? 1 : 0;
        // Deleted: always told. Posts to a canvas keep their order, so once
        // the deletion is there, so is whatever the batch posted.
        PushResource(MESSAGE_DELETE_RESOURCE, EVENT_RESOURCE_DELETED, signal);
        ++deleted;
        for (const auto &id : {w1->oid, w2->oid}) {
            ASSERT_TRUE(Delivered(id, WM_SIGNAL_DELETED, deleted)) << pugi::as_utf8(id);
            // Read without waiting, unlike the line before: the deletion came last, so its arrival
            // settles the count.
            EXPECT_EQ(CanvasOf(id)->Deliveries(WM_SIGNALS_MODIFIED), modified)
                << (c.option ? pugi::as_utf8(c.option) : "start") << " " << pugi::as_utf8(id);
        }
    }
}

} // namespace
