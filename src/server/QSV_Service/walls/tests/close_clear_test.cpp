// Clearing a wall and the rules around a close, with the recording fake
// driver: a close without any selector clears what the window list no
// longer knows, the clear-wall action clears the wall's processors at once
// (only marked while the service starts), the answer of a close by ids,
// polling stopped for the windows a close takes, and the last cube windows
// of a wall of Parvo-driven units closing one by one.
#include "device_controller_mgr.h"
#include "manual_clock.h"
#include "wall_env.h"
#include "wall_mode.h"
#include "wall_roads.h"
#include "wall_wnd_polling.h"

#include "fake_driver_env.h"
#include "wall_roads_double.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <shared_mutex>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

// Each wide character is cut down to a char, which is right for plain ASCII text such as the wall
// id "L0".
std::string Narrow(const std::wstring &w) { return std::string(w.begin(), w.end()); }

WndSelection Ids(std::set<uint32_t> ids)
{
    WndSelection s;
    s.ids = std::move(ids);
    return s;
}

// The window kinds a clear message is expected to name: one for cubes, five for processors.
// Kinds(true, true) therefore holds six entries and Kinds(false, false) none.
std::set<int32_t> Kinds(bool cube, bool pro)
{
    std::set<int32_t> out;
    if (cube)
        out.insert(WT_LSP);
    if (pro)
        out.insert({WT_DSP, WT_DNP, WT_DAP, WT_DVP, WT_LNP});
    return out;
}

class CloseClear : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        // Returns an error text that is empty on success, and fills in the driver state and the
        // wall that the tests work with.
        const std::string error = StartP1Wall(*this, m_lib, driver, roads,
                                              {Processor(L"P1", L"FAKE MODEL", 1, 2), NewWall(L"W")}, L"W", wall);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // wall or driver.
        ASSERT_TRUE(error.empty()) << error;
        StoreSignals({L"S1"});
        user.name = L"op";
    }
    void TearDown() override
    {
        // The starting flag sits in a process-wide object. One test turns it on, and left on it
        // would change how later tests clear their walls.
        CDeviceControllerMgr::GetInstance().SetStarting(false);
        // Polling is torn down only when StartPolling ran. The worker stops before its clock is
        // taken away, and the clock must be detached because it is a member of this fixture while
        // the polling object outlives it.
        if (pollingStarted) {
            polling.StopAllWndPolling();
            polling.Stop();
            polling.SetClock(nullptr);
        }
        // The roads double is a member too, so the global pointer is dropped before the fixture is
        // destroyed.
        SetWallRoads(nullptr);
    }
    // A 1 x 2 wall on P1, which gives the wall system "7"; its first display
    // unit, when given, is the cube `unit`.
    static std::shared_ptr<WALL_RESOURCE> NewWall(const std::wstring &id, const std::wstring &unit = {})
    {
        auto w = P1Wall(id);
        // This value comes back as systemId=7 in the driver calls the tests compare.
        w->pro.front().strsysid = L"7";
        if (!unit.empty()) {
            WALL_CELL_ENTRY e;
            e.oid = unit;
            w->lsp.push_back(e);
        }
        return w;
    }
    // Another wall on P1 (with its first display unit a cube of that model).
    std::shared_ptr<CWall> AddWall(const std::wstring &id, const std::wstring &unitModel = {})
    {
        TVK_RESOURCE_LIST records;
        if (!unitModel.empty()) {
            auto cube = Cube(id + L"-U");
            cube->model = unitModel;
            records.push_back(cube);
        }
        // Without a unit model the unit id is empty, and NewWall then adds no cube entry to the
        // wall.
        records.push_back(NewWall(id, unitModel.empty() ? L"" : id + L"-U"));
        Add(records);
        return walls->FindWall(id);
    }
    // Opens one window of "S1" on the wall through the engine (its road
    // captured); its id.
    uint32_t OpenOn(CWall &on, TVK_RECT rect)
    {
        const drivertest::OpenedWindow opened = drivertest::OpenOneWindow(on, user, rect);
        // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_EQ(opened.status, Code(0));
        return opened.handle;
    }
    // Puts a window without a road straight into the wall's list.
    static void Put(CWall &on, uint32_t handle, int32_t type)
    {
        // The driver is not asked and no road is captured, so such a window adds nothing to the
        // recorded calls or to the count of held roads.
        std::unique_lock l(on.WndMgr().Lock());
        on.WndMgr().AddWnd(Window(handle, type, {0, 0, 10, 10}));
    }
    static std::set<uint32_t> Handles(CWall &on)
    {
        // Reading takes the lock shared. The result is a set, so comparisons with it do not depend
        // on the stacking order of the windows.
        std::shared_lock l(on.WndMgr().Lock());
        std::set<uint32_t> out;
        for (const auto &w : on.WndMgr().Windows())
            out.insert(w->handle);
        return out;
    }
    std::vector<std::wstring> CallsOf(const std::wstring &entry)
    {
        std::vector<std::wstring> out;
        // The space after the entry name ends the match there, so an entry whose name merely
        // begins with the same letters is not counted. A recorded call looks like
        // "CloseAllProcessorWnd key=P1 ...".
        for (const auto &c : driver->Calls())
            if (c.rfind(entry + L" ", 0) == 0)
                out.push_back(c);
        return out;
    }
    // "DisableClearCubeWall" of the server configuration lists the walls.
    void DisableClearCube(const std::string &wallsXml)
    {
        // Opening the stream truncates the file, so each call replaces the earlier list of walls.
        // The temporary closes at the semicolon, before the file is loaded.
        std::ofstream(dir.path() / "SERVERCONFIG.xml")
            << "<result><config><item oid=\"DisableClearCubeWall\">" << wallsXml << "</item></config></result>";
        walls->LoadDisableClearCubeWall();
    }
    // Window polling on a hand-driven clock (signals "SA" and "SB").
    void StartPolling()
    {
        Add({resmgrtest::Signal(L"SA", L"a"), resmgrtest::Signal(L"SB", L"b")});
        // Static, because the polling object is process-wide and may keep the user longer than one
        // test lives.
        static INNER_ONLINE_USER_RESOURCE service(~uint64_t(0));
        // The deleter does nothing, since the object is static and must not be freed when the last
        // pointer goes.
        polling.SetPollingUser(std::shared_ptr<const INNER_ONLINE_USER_RESOURCE>(&service, [](auto *) {}));
        // The manual clock is in place before the worker starts, so the worker does not begin on
        // another clock.
        polling.SetClock(&clock);
        polling.StartWorker();
        pollingStarted = true;
    }
    // Gives an open window a polling list of two signals and checks that polling has taken it up.
    // A failing ASSERT leaves this helper only; the calling test goes on.
    void Poll(CWall &on, uint32_t handle)
    {
        svc::INNER_SET_WND_POLLING_PARAM e;
        e.handle = handle;
        WND_POLLING_INFO a, b;
        a.polling_preID = L"SA";
        a.polling_defaultTime = L"2";
        b.polling_preID = L"SB";
        b.polling_defaultTime = L"3";
        e.pollingWndInfo = {a, b};
        ASSERT_EQ(on.SetWndPolling({e}), Code(0));
        ASSERT_TRUE(Polled(on, handle));
    }
    // Asks the polling object whether it still has an entry for the window. HasPollingList looks
    // at the list stored in the window itself; the two can differ, so the tests check both.
    bool Polled(CWall &on, uint32_t handle)
    {
        std::shared_ptr<CPollingResProcess> group;
        return polling.FindWndPolling(on.PollingKey(handle), group);
    }
    bool HasPollingList(CWall &on, uint32_t handle)
    {
        // The lock is held until the window's list has been read, as the window could otherwise
        // change in between. A handle without a window gives false.
        std::shared_lock l(on.WndMgr().Lock());
        auto w = on.WndMgr().FindWnd(handle);
        return w && !w->pollingWndInfo.empty();
    }
    struct Messages {
        std::vector<std::set<int32_t>> clears; // the kinds of each MSG_CLEAR_WND
        std::vector<uint32_t> closes;          // the window of each MSG_CLOSE_WND
    };
    // Splits the captured messages into clears and closes and drops other kinds. A clear that
    // names a wall other than `wallId` fails the test.
    static Messages Sort(MessageCapture &capture, const std::wstring &wallId)
    {
        Messages out;
        for (const auto &m : capture.Take()) {
            if (auto c = std::dynamic_pointer_cast<const MSG_CLEAR_WND>(m)) {
                EXPECT_EQ(c->oid, wallId);
                out.clears.push_back(c->types);
            } else if (auto c = std::dynamic_pointer_cast<const MSG_CLOSE_WND>(m))
                out.closes.push_back(c->handle);
        }
        return out;
    }

    P1Roads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};
    // One object for the whole process: what a test leaves running in it reaches the next test,
    // hence the stop in TearDown.
    CWallWndPolling &polling = CWallWndPolling::GetInstance();
    ManualClock clock;
    bool pollingStarted = false;

private:
    plexa::os::SharedLibrary m_lib;
};

} // namespace

// ---- a close without any selector ------------------------------------------------------

TEST_F(CloseClear, ACloseWithoutSelectorClearsTheKindsTheWallNoLongerHolds)
{
    // The first five fields set the scene; the last two say what must come out of it, where an
    // empty value means that nothing may be sent.
    struct Case {
        const char *what;
        bool cubeWnd;        // a cube window stays on the wall
        bool proWnd;         // a processor window stays on the wall
        bool processorInUse; // a road (of any wall) still holds P1
        bool cubeClearOff;   // "DisableClearCubeWall" lists the wall
        bool force;
        std::set<int32_t> kinds; // of the one MSG_CLEAR_WND; empty: none sent
        std::wstring closeAll;   // the one CloseAllProcessorWnd; empty: none
    };
    // The two expected calls differ in the force flag alone.
    const std::wstring clear0 = L"CloseAllProcessorWnd key=P1 params={bForceCloseWnd=0,systemId=7}";
    const std::wstring clear1 = L"CloseAllProcessorWnd key=P1 params={bForceCloseWnd=1,systemId=7}";
    // A kind is announced as cleared when no window of it is left, and cubes also need cube
    // clearing to be on for the wall. The driver call needs more: processor kinds must be among
    // those cleared and no road may hold P1. With a road on P1 the message still names all six
    // kinds, but the driver is not called.
    const Case cases[] = {
        {"an empty wall on a free processor", false, false, false, false, false, Kinds(true, true), clear0},
        {"force", false, false, false, false, true, Kinds(true, true), clear1},
        {"a processor a road still holds", false, false, true, false, false, Kinds(true, true), L""},
        {"a cube window left", true, false, false, false, false, Kinds(false, true), clear0},
        {"cube clearing off for the wall", false, false, false, true, false, Kinds(false, true), clear0},
        {"a processor window left", false, true, false, false, false, Kinds(true, false), L""},
        {"cube and processor windows left", true, true, false, false, false, {}, L""},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets a wall of its own, L0, L1 and so on, since the windows of a case stay
        // open after it.
        const std::wstring id = L"L" + std::to_wstring(n++);
        std::shared_ptr<CWall> on = AddWall(id);
        ASSERT_TRUE(on) << c.what;
        if (c.cubeWnd)
            Put(*on, 900, WT_LSP);
        if (c.proWnd)
            OpenOn(*on, {0, 0, 100, 100});
        if (c.cubeClearOff)
            DisableClearCube("<wall>" + Narrow(id) + "</wall>");
        // Counting is switched on for the one case that needs P1 to look busy. The extra captured
        // road belongs to no window, so the wall's list stays empty while the processor counts as
        // held.
        roads.countRefs = c.processorInUse;
        const int captured = roads.captured;
        if (c.processorInUse)
            ++roads.captured;
        // The opens above also reach the driver, so the record is emptied to leave just the calls
        // of the close.
        driver->Clear();
        MessageCapture capture;
        std::list<WndOpResultTreePtr> results;
        // A selection with nothing set is what makes this a close without selector. It answers
        // success even when there is nothing to clear.
        EXPECT_EQ(on->CloseWnd(user, WndSelection{}, c.force, results), Code(0)) << c.what;
        EXPECT_TRUE(results.empty()) << c.what;
        const Messages m = Sort(capture, id);
        EXPECT_TRUE(m.closes.empty()) << c.what;
        // No kinds means no message at all, not a message with an empty set.
        if (c.kinds.empty())
            EXPECT_TRUE(m.clears.empty()) << c.what;
        else
            EXPECT_EQ(m.clears, std::vector<std::set<int32_t>>{c.kinds}) << c.what;
        const auto closeAll = CallsOf(L"CloseAllProcessorWnd");
        if (c.closeAll.empty())
            EXPECT_TRUE(closeAll.empty()) << c.what;
        else
            EXPECT_EQ(closeAll, std::vector<std::wstring>{c.closeAll}) << c.what;
        EXPECT_TRUE(CallsOf(L"CloseProcessorWnd").empty()) << c.what;
        // The windows put on the wall must all still be there: the two flags add up to 0, 1 or 2.
        EXPECT_EQ(Handles(*on).size(), size_t(c.cubeWnd) + size_t(c.proWnd)) << c.what << ": nothing closes";
        // Takes the extra road away again, so that P1 is free for the next case.
        roads.captured = captured;
        roads.countRefs = false;
    }
}

TEST_F(CloseClear, ACloseWithoutSelectorStopsThePollingOfEveryWindow)
{
    StartPolling();
    const uint32_t a = OpenOn(*wall, {0, 0, 100, 100});
    const uint32_t b = OpenOn(*wall, {100, 0, 100, 100});
    Put(*wall, 900, WT_LSP);
    Poll(*wall, a);
    Poll(*wall, b);
    std::list<WndOpResultTreePtr> results;
    // The windows stay open, yet their polling ends: both the entries in the polling object and
    // the list kept in the window are gone.
    EXPECT_EQ(wall->CloseWnd(user, WndSelection{}, false, results), Code(0));
    EXPECT_FALSE(Polled(*wall, a));
    EXPECT_FALSE(Polled(*wall, b));
    EXPECT_FALSE(HasPollingList(*wall, a));
    EXPECT_EQ(Handles(*wall), (std::set<uint32_t>{a, b, 900}));
}

// ---- polling of the windows a close takes ----------------------------------------------

TEST_F(CloseClear, TheWindowsAUserMayCloseStopPollingEvenWhenTheProcessorKeepsOne)
{
    StartPolling();
    const uint32_t a = OpenOn(*wall, {0, 0, 100, 100});      // inside the user's area
    const uint32_t b = OpenOn(*wall, {2000, 0, 100, 100});   // outside it
    const uint32_t kept = OpenOn(*wall, {100, 0, 100, 100}); // its processor keeps it
    for (uint32_t h : {a, b, kept})
        Poll(*wall, h);
    // The rights are narrowed after the opens, which ran as the same user. The area ends at x =
    // 1920, so the window at x = 2000 lies outside it.
    user.walloption = 1;
    user.wallAreas[L"W"] = {TVK_RECT{0, 0, 1920, 1080}};

    std::list<WndOpResultTreePtr> results;
    // One of the two named windows may not be closed, so the answer is a failure although the
    // other one closes.
    EXPECT_EQ(wall->CloseWnd(user, Ids({a, b}), false, results), Code(1));
    EXPECT_FALSE(Polled(*wall, a));
    EXPECT_TRUE(Polled(*wall, b)) << "a window the user may not close polls on";
    EXPECT_TRUE(HasPollingList(*wall, b));

    // From here on the driver refuses to close a window. The window then stays in the list, but
    // its polling has ended all the same, which shows that polling does not wait for the driver's
    // answer.
    driver->entryResults[L"CloseProcessorWnd"] = MakeDriverResult(0x2001);
    results.clear();
    EXPECT_EQ(wall->CloseWnd(user, Ids({kept}), false, results), Code(1));
    EXPECT_EQ(Handles(*wall), (std::set<uint32_t>{b, kept}));
    EXPECT_FALSE(Polled(*wall, kept));
    EXPECT_FALSE(HasPollingList(*wall, kept));
}

// ---- the answer of a close by ids -----------------------------------------------------

TEST_F(CloseClear, ACloseByIdsFailsUnlessEveryIdNamedClosed)
{
    // `answer` depends on the named ids alone; windows closed through the group neither help nor
    // harm it.
    struct Case {
        const char *what;
        bool namesMissing; // one id names no window
        bool withGroup;    // a group of two more windows closes along
        TVKRESULT answer;
    };
    // The last case shows why comparing counts would not do: two ids are named and three windows
    // close, the named one and two of the group, yet the missing id still makes the answer a
    // failure.
    const Case cases[] = {
        {"every id closed", false, false, Code(0)},
        {"an id of no window", true, false, Code(1)},
        {"more windows closed than ids named", false, true, Code(0)},
        {"both", true, true, Code(1)},
    };
    for (const Case &c : cases) {
        const uint32_t a = OpenOn(*wall, {0, 0, 100, 100});
        // Two windows side by side at x = 200 and x = 300, both in group "G" and fed by "S1". The
        // rectangle is copied into the request before it moves on.
        std::list<WndCreateParmInner> grouped(2);
        TVK_RECT rect{200, 0, 100, 100};
        for (auto &p : grouped) {
            p.type = WT_DSP;
            p.rect = rect;
            rect.left += 100;
            p.groupid = L"G";
            WND_SPATH_NODE n;
            n.src.oid = L"S1";
            n.src.type = RT_SIGNAL;
            p.spathroad.push_back(n);
        }
        std::list<WndOpResultTreePtr> opened;
        ASSERT_EQ(wall->OpenWnd(user, grouped, WndSelection{}, opened), Code(0)) << c.what;

        WndSelection what;
        what.ids = {a};
        if (c.namesMissing)
            what.ids.insert(77777);
        if (c.withGroup)
            what.groups = {L"G"};
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->CloseWnd(user, what, false, results), c.answer) << c.what;
        // An id that names no window gets a result entry of its own, with the handle asked for and
        // status 0x3001.
        const bool missingAnswered = std::any_of(results.begin(), results.end(), [](const WndOpResultTreePtr &r) {
            return r->handle == 77777 && r->status == Code(0x3001);
        });
        EXPECT_EQ(missingAnswered, c.namesMissing) << c.what;
        // What is left closes for the next case.
        WndSelection rest;
        // Every window of this loop shows "S1", so closing by that signal also takes the group
        // windows a case left open.
        rest.signals = {L"S1"};
        results.clear();
        wall->CloseWnd(user, rest, false, results);
        // A leftover window would spoil the next case, so this check ends the test.
        ASSERT_TRUE(Handles(*wall).empty()) << c.what;
    }
}

// ---- the last cube windows of a wall of Parvo-driven units -------------------------------

TEST_F(CloseClear, TheLastCubeWindowsOfAParvoWallCloseWithTheOthersOneByOne)
{
    // P1's stored model closes a whole system in one call.
    Modify(RT_PROCESSOR, {Processor(L"P1", MORAVIK_PYRN_MODEL, 1, 2)});
    // `closeAll` and `closeOne` are the expected numbers of driver calls that clear the whole
    // system and that close a single window.
    struct Case {
        const char *what;
        std::wstring unitModel;
        bool cubeClosing;  // the close takes a cube window
        bool cubeStays;    // another cube window stays
        bool cubeClearOff; // "DisableClearCubeWall" lists the wall
        size_t closeAll, closeOne;
    };
    const std::wstring parvo = L"PARVO1-Protocol";
    // Closing one by one takes all of these together: the unit model names the protocol, the close
    // takes a cube window, no other cube window stays, and cube clearing is on for the wall. If
    // one is missing, a single call closes the system. The count of 2 stands for the two processor
    // windows; the cube window adds no CloseProcessorWnd call.
    const Case cases[] = {
        {"the last cube window of a Parvo wall", parvo, true, false, false, 0, 2},
        {"a Parvo-protocol model named inside a longer text", L"X " + std::wstring(PARVO_740), true, false, false, 0,
         2},
        {"units of another model", L"CUBE-MODEL", true, false, false, 1, 0},
        {"a cube window stays", parvo, true, true, false, 1, 0},
        {"no cube window on the wall", parvo, false, false, false, 1, 0},
        {"cube clearing off for the wall", parvo, true, false, true, 1, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::wstring id = L"C" + std::to_wstring(n++);
        std::shared_ptr<CWall> on = AddWall(id, c.unitModel);
        ASSERT_TRUE(on) << c.what;
        if (c.cubeClearOff)
            DisableClearCube("<wall>" + Narrow(id) + "</wall>");
        WndSelection what;
        // Both windows are opened while the set is built, and together they are all the processor
        // windows of this wall.
        what.ids = {OpenOn(*on, {0, 0, 100, 100}), OpenOn(*on, {100, 0, 100, 100})};
        if (c.cubeClosing) {
            Put(*on, 900, WT_LSP);
            what.ids.insert(900);
        }
        // Window 901 is not among the ids, so it is the cube window that outlives the close.
        if (c.cubeStays)
            Put(*on, 901, WT_LSP);
        driver->Clear();
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(on->CloseWnd(user, what, false, results), Code(0)) << c.what;
        EXPECT_EQ(CallsOf(L"CloseAllProcessorWnd").size(), c.closeAll) << c.what;
        EXPECT_EQ(CallsOf(L"CloseProcessorWnd").size(), c.closeOne) << c.what;
        // Just 901 may be left, which makes the expected count 1 in its case and 0 in the others.
        EXPECT_EQ(Handles(*on).size(), size_t(c.cubeStays)) << c.what;
    }
}

// ---- the clear-wall action ------------------------------------------------------------

TEST_F(CloseClear, ClearingAWallWhileTheServiceStartsOnlyMarksIt)
{
    const uint32_t a = OpenOn(*wall, {0, 0, 100, 100});
    // Set after the open, so that the window comes up under normal conditions and the clear alone
    // sees the starting service. TearDown sets the flag back.
    CDeviceControllerMgr::GetInstance().SetStarting(true);
    driver->Clear();
    MessageCapture capture;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->ClearWnd(results), Code(0));
    // The mark is the whole effect: no result, no driver call, no message, and the window is still
    // listed.
    EXPECT_TRUE(wall->clearPending);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(driver->Calls().empty());
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_EQ(Handles(*wall), std::set<uint32_t>{a});
}

TEST_F(CloseClear, ClearingAWallClearsItsProcessorsAtOnceAndAnnouncesOnlyTheKinds)
{
    StartPolling();
    const uint32_t a = OpenOn(*wall, {0, 0, 100, 100});
    const uint32_t b = OpenOn(*wall, {100, 0, 100, 100});
    Poll(*wall, a);
    Put(*wall, 900, WT_KVM); // a window of another kind stays
    // The two opened windows hold a road each; window 900 was put in without one.
    ASSERT_EQ(roads.Held(), 2);
    // Set by hand to show that a clear that runs also takes an earlier mark away.
    wall->clearPending = true;
    driver->Clear();
    MessageCapture capture;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->ClearWnd(results), Code(0));
    EXPECT_FALSE(wall->clearPending);
    // One call clears both windows at the processor, and the force flag is off.
    EXPECT_EQ(CallsOf(L"CloseAllProcessorWnd"),
              std::vector<std::wstring>{L"CloseAllProcessorWnd key=P1 params={bForceCloseWnd=0,systemId=7}"});
    EXPECT_TRUE(CallsOf(L"CloseProcessorWnd").empty());
    // Every cleared window is answered with success. Handles are gathered in a set because the
    // order of the answers does not matter.
    std::set<uint32_t> answered;
    for (const auto &r : results) {
        EXPECT_EQ(r->status, Code(0));
        answered.insert(r->handle);
    }
    EXPECT_EQ(answered, (std::set<uint32_t>{a, b}));
    EXPECT_EQ(Handles(*wall), std::set<uint32_t>{900});
    EXPECT_EQ(roads.Held(), 0) << "the cleared windows gave their roads back";
    EXPECT_FALSE(Polled(*wall, a));
    // Clients hear of the clear through one message naming the kinds, and no close message is sent
    // for the single windows.
    const Messages m = Sort(capture, L"W");
    EXPECT_EQ(m.clears, std::vector<std::set<int32_t>>{Kinds(true, true)});
    EXPECT_TRUE(m.closes.empty());
}

TEST_F(CloseClear, AProcessorShowingAModePreviewLeavesItForTheClearAndTakesItUpAgain)
{
    // Marks P1 as showing a mode preview for system "7", the system id this wall has on P1.
    wall->AddModePreviewState(L"P1", true, L"7");
    driver->Clear();
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->ClearWnd(results), Code(0));
    std::vector<std::wstring> calls;
    // Other driver calls are left out, but the order of the kept ones is preserved, and that order
    // is the point: the preview call with winOperType=0 comes before the clear and the one with
    // winOperType=1 after it.
    for (const auto &c : driver->Calls())
        if (c.rfind(L"ModePreview ", 0) == 0 || c.rfind(L"CloseAllProcessorWnd ", 0) == 0)
            calls.push_back(c);
    EXPECT_EQ(calls, (std::vector<std::wstring>{
                         L"ModePreview key=P1 params={bApply=0,systemId=7,winOperType=0}",
                         L"CloseAllProcessorWnd key=P1 params={bForceCloseWnd=0,systemId=7}",
                         L"ModePreview key=P1 params={bApply=0,systemId=7,winOperType=1}",
                     }));
    bool known = false;
    // The preview state must survive the clear, as the processor is showing the preview again.
    EXPECT_TRUE(wall->GetModePreviewState(L"P1", known, L"7"));
}

TEST_F(CloseClear, TheBuiltInClearModeClearsOneWallOrEveryWall)
{
    // The second wall sits on the same processor with the same system id, so the wall id alone
    // keeps its window out of the first clear.
    std::shared_ptr<CWall> other = AddWall(L"W2");
    OpenOn(*wall, {0, 0, 100, 100});
    OpenOn(*other, {0, 0, 100, 100});
    driver->Clear();
    MODE_RESOURCE clear;
    clear.oid = L"tvk_default_clearwall";
    clear.wallid = L"W";
    std::list<OpStatTree> results;
    RunDefaultMode(*walls, clear, results);
    EXPECT_TRUE(Handles(*wall).empty());
    EXPECT_EQ(Handles(*other).size(), 1u);
    // The clear of "W" makes one driver call, and the window of "W2" stays listed although both
    // share P1.
    EXPECT_EQ(CallsOf(L"CloseAllProcessorWnd").size(), 1u);
    EXPECT_TRUE(CallsOf(L"CloseProcessorWnd").empty());

    driver->Clear();
    // This id stands for every wall. "W" is empty by now but is cleared again, which is why two
    // calls are expected.
    clear.wallid = L"TVK_DEFAULT_ALL";
    RunDefaultMode(*walls, clear, results);
    EXPECT_TRUE(Handles(*other).empty());
    EXPECT_EQ(CallsOf(L"CloseAllProcessorWnd").size(), 2u) << "one per wall";
    EXPECT_EQ(roads.Held(), 0);
}

// ---- the clear of a wall whose geometry changed ------------------------------------------

TEST_F(CloseClear, AGeometryChangeAnnouncesTheClearedKindsAndGivesTheRoadsBack)
{
    StartPolling();
    const uint32_t a = OpenOn(*wall, {0, 0, 100, 100});
    Poll(*wall, a);
    ASSERT_EQ(roads.Held(), 1);
    MessageCapture capture;
    // The change is made on a copy, so the wall's present record keeps the old row count until
    // Modify brings in the new one.
    auto rows = std::make_shared<WALL_RESOURCE>(*wall->Record());
    rows->row = 2;
    Modify(RT_WALL, {rows});
    // No close was asked for: the new row count alone empties the wall, gives the road back and
    // ends the polling.
    EXPECT_TRUE(Handles(*wall).empty());
    EXPECT_EQ(roads.Held(), 0);
    EXPECT_FALSE(Polled(*wall, a));
    const Messages m = Sort(capture, L"W");
    EXPECT_EQ(m.clears, std::vector<std::set<int32_t>>{Kinds(true, true)});
    EXPECT_TRUE(m.closes.empty());
}
