// Applying modes on walls with the recording fake driver and a scripted road
// finder: the order of the mode's windows, its closing rules (types, clear
// areas), the closes before the opens, the processors' desktop mode, the
// preview refusals, the built-in modes, the shared procedure of the mode
// requests and the conversion of a mode to a wall of another size.
#include "auto_plan_manager.h"
#include "manual_clock.h"
#include "wall_env.h"
#include "wall_mode.h"
#include "test_controllers.h"
#include "user_log.h"
#include "wall_roads.h"
#include "wnd_id.h"

#include "fake_driver_env.h"
#include "handlers/mode_handlers.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/Processor.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>
#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cwctype>
#include <fstream>
#include <mutex>
#include <thread>

using namespace qsv;
using namespace walltest;
namespace fs = std::filesystem;

namespace {

using walltest::codes::Code;

// The road of a window that shows a stored signal: the signal alone.
std::list<WND_SPATH_NODE> SignalRoad(const std::wstring &signal)
{
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = RT_SIGNAL;
    return {n};
}

std::wstring ToUpperForTest(std::wstring s)
{
    for (auto &c : s)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return s;
}

MODE_WINDOW ModeWnd(TVK_RECT rect, int32_t type = WT_DSP, uint32_t z = 0, uint32_t loop = 0, uint32_t cube = 0,
                    const std::wstring &signal = L"S1")
{
    MODE_WINDOW w;
    w.type = type;
    w.rect = rect;
    w.zOrder = z;
    w.loop = loop;
    w.cube = cube;
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = RT_SIGNAL;
    w.spathroad.push_back(n);
    return w;
}

// ---- pure rules --------------------------------------------------------------------

TEST(ModeRules, WindowsOpenByLoopAndZOrderWithLoopingCubeWindowsLast)
{
    std::list<MODE_WINDOW> windows;
    windows.push_back(ModeWnd({1, 0, 1, 1}, WT_LSP, 0, 3, 1)); // cube with loop: last
    windows.push_back(ModeWnd({2, 0, 1, 1}, WT_DSP, 5, 0));
    windows.push_back(ModeWnd({3, 0, 1, 1}, WT_DSP, 1, 0));
    windows.push_back(ModeWnd({4, 0, 1, 1}, WT_DSP, 9, 2)); // a loop goes before loop 0 ...
    windows.push_back(ModeWnd({5, 0, 1, 1}, WT_DSP, 0, 7)); // ... the larger loop first
    SortModeWindows(windows);
    std::vector<int32_t> order;
    for (const auto &w : windows)
        order.push_back(w.rect.left);
    EXPECT_EQ(order, (std::vector<int32_t>{5, 4, 3, 2, 1}));
}

TEST(ModeRules, ClosingTypesCountLnpAsLspAndAreasTestOverlapOrContainment)
{
    CWallWndMgr m;
    m.AddWnd(Window(1, WT_LNP, {0, 0, 100, 100}));
    m.AddWnd(Window(2, WT_DSP, {0, 0, 100, 100}));
    m.AddWnd(Window(3, WT_DVP, {500, 500, 100, 100})); // inside the area
    m.AddWnd(Window(4, WT_DVP, {500, 500, 101, 100})); // one unit out of it
    m.AddWnd(Window(5, WT_DVP, {900, 900, 100, 100})); // far away
    auto preview = Window(6, WT_DNP, {2000, 2000, 10, 10});
    preview->ModePreviewWinType = true;
    m.AddWnd(preview);

    MODE_WINDOW_SET set;
    set.closedwndtype = {WT_LSP};
    set.cleararea.push_back({TVK_RECT{500, 500, 100, 100}, false});
    std::set<uint32_t> out;
    SelectModeClosings(m, set, 2, false, out);
    EXPECT_EQ(out, (std::set<uint32_t>{1, 3, 6}));

    // The overlap test closes what crosses the area.
    set.cleararea.front().closeCrossingWnd = true;
    out.clear();
    SelectModeClosings(m, set, 2, false, out);
    EXPECT_EQ(out, (std::set<uint32_t>{1, 3, 4, 6}));

    // A preview apply closes only the preview windows; a scope closes only
    // the windows of its desktop layer.
    out.clear();
    SelectModeClosings(m, set, 2, true, out);
    EXPECT_EQ(out, (std::set<uint32_t>{6}));
    out.clear();
    SelectModeClosings(m, set, 1, false, out);
    EXPECT_EQ(out, (std::set<uint32_t>{6}));
}

TEST(ModeRules, ScopeAndOsdAndBuiltInIds)
{
    MODE_RESOURCE mode;
    MODE_WINDOW_SET set;
    EXPECT_EQ(ModeCloseScope(mode, set), 0u);
    mode.desktopmode = true;
    mode.closeDesktopType = 1;
    EXPECT_EQ(ModeCloseScope(mode, set), 1u);
    mode.closeDesktopType = 0;
    EXPECT_EQ(ModeCloseScope(mode, set), 2u);
    set.closeDesktopWnd = true;
    mode.closeDesktopType = 1;
    EXPECT_EQ(ModeCloseScope(mode, set), 2u);

    EXPECT_EQ(ModeOsd(L"ENABLE")->enable, L"enable default osd");
    EXPECT_EQ(ModeOsd(L"")->enable, L"auto");
    EXPECT_TRUE(IsTVKDefault(L"tvk_default_poweron"));
    EXPECT_FALSE(IsTVKDefault(L"X_TVK_DEFAULT"));
    EXPECT_TRUE(IsLastMode(L"RT_MODE.LAST-W1"));
    EXPECT_FALSE(IsLastMode(L"RT_MODE.last"));
}

// A split screen's mode: its windows on its own wall; on another wall the
// per-wall set's settings without windows or cube desktops.
TEST(ModeRules, SplitScreensBecomeModesOfTheirWalls)
{
    EXPECT_EQ(MakeSplitScreenModeId(L"W1", L"S2"), L"RT_MODE@W1@S2");
    SPLIT_SCREEN_RESOURCE split;
    split.oid = L"RT_SPLIT_SCREEN.s";
    split.name = L"quad";
    split.wallid = L"W";
    split.windows.window.push_back(ModeWnd({0, 0, 10, 10}));
    split.windows.CubeDesktop.push_back({});
    SLAVE_MODE other;
    other.wallid = L"W2";
    other.windows.window.push_back(ModeWnd({5, 5, 10, 10}));
    other.windows.closedwndtype = {WT_DVP};
    other.windows.cleararea.push_back({TVK_RECT{0, 0, 1, 1}, true});
    split.slaveModes.push_back(other);

    auto own = SplitScreenToMode(split, L"RT_MODE@x@w", L"w");
    EXPECT_EQ(own->oid, L"RT_MODE@x@w");
    EXPECT_EQ(own->type, RT_MODE);
    EXPECT_EQ(own->wallid, L"w");
    ASSERT_EQ(own->windows.window.size(), 1u);
    EXPECT_EQ(own->windows.window.front().rect.left, 0);
    EXPECT_TRUE(own->windows.closedwndtype.count(WT_DSP)) << "no types named: every processor type";
    EXPECT_TRUE(own->windows.closedwndtype.count(WT_LSP));

    auto second = SplitScreenToMode(split, L"m", L"w2");
    EXPECT_TRUE(second->windows.window.empty());
    EXPECT_TRUE(second->windows.CubeDesktop.empty());
    EXPECT_EQ(second->windows.closedwndtype, std::set<int32_t>{WT_DVP});
    EXPECT_EQ(second->windows.cleararea.size(), 1u);

    auto none = SplitScreenToMode(split, L"m", L"");
    EXPECT_EQ(none->wallid, L"W") << "no wall named: the split screen's own";
    EXPECT_EQ(none->windows.window.size(), 1u);
}

// ---- on a wall ------------------------------------------------------------------------

class WallModes : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error = InstallFakeDriver(dir, m_lib, driver);
        ASSERT_TRUE(error.empty()) << error;
        CProcessorMgr::GetInstance().Startup();
        // Bound afresh to this test's driver (an earlier test's binding
        // would keep the driver of its own folder).
        CProcessorMgr::GetInstance().DeleteProcessor(L"P1");
        CProcessorMgr::GetInstance().DeleteProcessor(L"P2");
        CProcessorMgr::GetInstance().AddProcessor(L"P1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
        SetWallRoads(&roads);
        AddWall(L"W", L"FAKE MODEL");
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        StoreSignals({L"S1", L"S2", L"S3", L"S4", L"S5", L"S6", L"S7", L"S8", L"S9"});
        user.oid = L"RT_USER.admin";
        user.name = L"admin";
        driver->Clear();
    }
    void TearDown() override { SetWallRoads(nullptr); }

    // A wall on P1 (the processor record is stored with the first wall).
    void AddWall(const std::wstring &id, const std::wstring &model, uint32_t cols = 2)
    {
        auto w = Wall(id, 1, cols);
        w->pro = {ProEntry(L"P1", {0, 0}, {cols - 1, 0})};
        w->pro.front().strsysid = L"1";
        if (res->FindResource(RT_PROCESSOR, L"P1"))
            Add({w});
        else
            Add({Processor(L"P1", model, 1, cols), w});
    }
    uint32_t OpenOne(TVK_RECT rect, int32_t type = WT_DSP, const std::wstring &signal = L"S9")
    {
        std::list<WndCreateParmInner> params;
        WndCreateParmInner p;
        p.type = type;
        p.rect = rect;
        p.spathroad = SignalRoad(signal);
        params.push_back(std::move(p));
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->OpenWnd(user, params, WndSelection{}, results), Code(0));
        return results.empty() ? 0 : results.front()->handle;
    }
    // The fake database learns the temporary-window group's type as the
    // real one knows it.
    void KnowTempWindowsGroup()
    {
        FakeState &state = dir.State("fake_main");
        std::lock_guard l(state.lock);
        state.leaf[L"RT_TEMP_WINDOWS.ROOT.ID"] = RT_TEMP_WINDOWS;
    }
    // A change of the wall's first window, announced as a device report's is.
    static void ChangeFirstWindowStyle(CWall &w)
    {
        {
            std::unique_lock l(w.WndMgr().Lock());
            ASSERT_FALSE(w.WndMgr().Windows().empty());
            w.WndMgr().Windows().front()->style ^= 0x10u;
        }
        w.NoteWndsChanged();
    }
    std::shared_ptr<MODE_RESOURCE> StoredList(const std::wstring &wallId)
    {
        return std::dynamic_pointer_cast<MODE_RESOURCE>(
            res->FindResource(RT_TEMP_WINDOWS, L"RT_TEMP_WINDOWS." + wallId));
    }
    std::vector<std::string> TakeDbEvents()
    {
        FakeState &state = dir.State("fake_main");
        std::lock_guard l(state.lock);
        std::vector<std::string> out;
        out.swap(state.events);
        return out;
    }
    size_t WindowCount()
    {
        std::shared_lock l(wall->WndMgr().Lock());
        return wall->WndMgr().Count();
    }
    // The registry's options at their defaults, with the shortest show delay.
    void InitOptions()
    {
        walls->InitSysOpts();
        walls->Option(L"ShowWndDelay")->ApplyValue(L"100");
    }
    int32_t DeviceWndId(uint32_t handle)
    {
        std::shared_lock l(wall->WndMgr().Lock());
        auto w = wall->WndMgr().FindWnd(handle);
        return w ? w->deviceWndId : -1;
    }
    // The processor calls that close and create windows, in order.
    std::vector<std::wstring> CloseAndCreateCalls()
    {
        std::vector<std::wstring> out;
        for (const auto &c : driver->Calls())
            if (c.rfind(L"CloseProcessorWnd", 0) == 0 || c.rfind(L"CloseAllProcessorWnd", 0) == 0 ||
                c.rfind(L"CreateProcessorWnd", 0) == 0)
                out.push_back(c);
        return out;
    }
    std::vector<std::wstring> Calls(const std::wstring &prefix)
    {
        std::vector<std::wstring> out;
        for (const auto &c : driver->Calls())
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    P1Roads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_lib;
};

TEST_F(WallModes, AModeClosesWhatItNamesBeforeItOpensItsWindows)
{
    const uint32_t old = OpenOne({0, 0, 1920, 1080});
    ASSERT_NE(old, 0u);
    driver->Clear();

    MODE_RESOURCE mode;
    mode.oid = L"RT_MODE.m1";
    mode.wallid = L"W";
    mode.windows.closedwndtype = {WT_DSP};
    mode.windows.window.push_back(ModeWnd({0, 0, 1920, 1080}));
    mode.windows.window.push_back(ModeWnd({1920, 0, 1920, 1080}));
    MODE_RESULT result;
    EXPECT_EQ(wall->ApplyMode(user, mode, L"G", L"", mode.windows, result, false), Code(0));
    EXPECT_EQ(result.open.size(), 2u);
    EXPECT_EQ(result.close.size(), 1u);

    // The close reaches the processor before the creations.
    std::vector<std::wstring> calls;
    for (const auto &c : driver->Calls())
        if (c.rfind(L"CloseProcessorWnd", 0) == 0 || c.rfind(L"CloseAllProcessorWnd", 0) == 0 ||
            c.rfind(L"CreateProcessorWnd", 0) == 0)
            calls.push_back(c);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0].rfind(L"Close", 0) == 0) << calls[0];
    EXPECT_TRUE(calls[1].rfind(L"CreateProcessorWnd", 0) == 0);
    EXPECT_TRUE(calls[2].rfind(L"CreateProcessorWnd", 0) == 0);

    std::shared_lock l(wall->WndMgr().Lock());
    ASSERT_EQ(wall->WndMgr().Count(), 2u);
    for (const auto &w : wall->WndMgr().Windows()) {
        EXPECT_EQ(w->mode, L"RT_MODE.m1");
        EXPECT_EQ(w->groupid, L"G") << "the group override";
        EXPECT_NE(w->handle, old);
    }
}

// The windows a mode closes go to the same open as its windows: a closing
// window that already shows a mode window's source in its very place stays
// open for it (relabelled for the mode) when "EnableReuseWnd" is on; else it
// closes on the processor before the mode's windows are created.
TEST_F(WallModes, AClosingWindowShowingAModeWindowInPlaceIsReusedByTheModesOpen)
{
    InitOptions();
    for (const bool reuse : {true, false}) {
        SCOPED_TRACE(reuse ? "reuse on" : "reuse off");
        walls->Option(L"EnableReuseWnd")->ApplyValue(reuse ? L"true" : L"false");
        const uint32_t old = OpenOne({0, 0, 1920, 1080}, WT_DSP, L"S1");
        ASSERT_NE(old, 0u);
        const int32_t oldDeviceId = DeviceWndId(old);
        driver->Clear();

        MODE_RESOURCE mode;
        mode.oid = L"RT_MODE.reuse";
        mode.wallid = L"W";
        mode.windows.closedwndtype = {WT_DSP};
        mode.windows.window.push_back(ModeWnd({0, 0, 1920, 1080}, WT_DSP, 0, 0, 0, L"S1"));
        mode.windows.window.push_back(ModeWnd({1920, 0, 1920, 1080}, WT_DSP, 1, 0, 0, L"S2"));
        MODE_RESULT result;
        EXPECT_EQ(wall->ApplyMode(user, mode, L"G", L"", mode.windows, result, false), Code(0));

        const auto calls = CloseAndCreateCalls();
        std::vector<uint32_t> openedHandles;
        for (const auto &r : result.open)
            openedHandles.push_back(r->handle);
        ASSERT_EQ(openedHandles.size(), 2u);
        if (reuse) {
            // Only the second mode window reaches the processor.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].rfind(L"CreateProcessorWnd", 0), 0u) << calls[0];
            EXPECT_TRUE(result.close.empty());
            EXPECT_EQ(openedHandles.front(), old) << "the first mode window is the kept one";
            EXPECT_EQ(DeviceWndId(old), oldDeviceId) << "its processor window stays";
        } else {
            // The closing window goes first, by its processor window id,
            // then both mode windows are created.
            ASSERT_EQ(calls.size(), 3u);
            EXPECT_EQ(calls[0].rfind(L"CloseProcessorWnd key=P1 id=" + std::to_wstring(oldDeviceId) + L" ", 0), 0u)
                << calls[0];
            EXPECT_EQ(calls[1].rfind(L"CreateProcessorWnd", 0), 0u) << calls[1];
            EXPECT_EQ(calls[2].rfind(L"CreateProcessorWnd", 0), 0u) << calls[2];
            ASSERT_EQ(result.close.size(), 1u);
            EXPECT_EQ(result.close.front()->handle, old);
            EXPECT_EQ(std::count(openedHandles.begin(), openedHandles.end(), old), 0);
        }
        {
            std::shared_lock l(wall->WndMgr().Lock());
            ASSERT_EQ(wall->WndMgr().Count(), 2u);
            for (const auto &w : wall->WndMgr().Windows()) {
                EXPECT_EQ(w->mode, L"RT_MODE.reuse");
                EXPECT_EQ(w->groupid, L"G");
            }
        }
        std::list<WndOpResultTreePtr> cleared;
        wall->ClearWnd(cleared);
        ASSERT_EQ(WindowCount(), 0u);
    }
}

// A mode's closes are forced on the processors: one that closes all its
// windows at once is told "bForceCloseWnd" 1, where a client's open naming
// the same windows tells it 0.
TEST_F(WallModes, AModesClosesAreForcedOnTheProcessors)
{
    InitOptions();
    Modify(RT_PROCESSOR, {Processor(L"P1", MORAVIK_PYRN_MODEL, 1, 2)});
    wall = walls->FindWall(L"W");
    ASSERT_TRUE(wall);
    struct Case {
        const char *what;
        bool mode;
        const wchar_t *force;
    } cases[] = {{"a mode", true, L"bForceCloseWnd=1"}, {"a client's open", false, L"bForceCloseWnd=0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t a = OpenOne({0, 0, 100, 100});
        const uint32_t b = OpenOne({200, 0, 100, 100});
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        driver->Clear();
        if (c.mode) {
            MODE_RESOURCE mode;
            mode.wallid = L"W";
            mode.windows.closedwndtype = {WT_DSP};
            MODE_RESULT result;
            EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(0));
            EXPECT_EQ(result.close.size(), 2u);
        } else {
            WndSelection closing;
            closing.ids = {a, b};
            std::list<WndCreateParmInner> none;
            std::list<WndOpResultTreePtr> results;
            EXPECT_EQ(wall->OpenWnd(user, none, closing, results), Code(0));
        }
        EXPECT_EQ(WindowCount(), 0u);
        ASSERT_EQ(driver->Count(L"CloseAllProcessorWnd"), 1u);
        EXPECT_NE(driver->Find(L"CloseAllProcessorWnd key=P1").find(c.force), std::wstring::npos)
            << driver->Find(L"CloseAllProcessorWnd");
        EXPECT_EQ(driver->Count(L"CloseProcessorWnd"), 0u);
    }
}

// "ShowAllWndWhenApplyMode" shows a mode's one window as windows opened
// together are shown (a driver that can shows all at once); two or more
// windows are shown together whatever it says.
TEST_F(WallModes, ShowAllWndWhenApplyModeShowsAModesOneWindowTogether)
{
    InitOptions();
    {
        std::lock_guard l(driver->lock);
        driver->optionNames = {L"ShowAllWin"};
    }
    struct Case {
        const wchar_t *option;
        size_t windows;
        size_t showAll;
    } cases[] = {{L"true", 1, 1}, {L"false", 1, 0}, {L"false", 2, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << ", " << c.windows << " window(s)");
        walls->Option(L"ShowAllWndWhenApplyMode")->ApplyValue(c.option);
        driver->Clear();
        MODE_RESOURCE mode;
        mode.oid = L"RT_MODE.shown";
        mode.wallid = L"W";
        mode.windows.closedwndtype = {WT_DSP};
        for (size_t i = 0; i < c.windows; ++i)
            mode.windows.window.push_back(ModeWnd({int32_t(i) * 1920, 0, 1920, 1080}));
        MODE_RESULT result;
        EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(0));
        EXPECT_EQ(result.open.size(), c.windows);
        size_t showAll = 0;
        for (const auto &call : Calls(L"DllSetMore key=P1"))
            showAll += call.find(L"ShowAllWin=") != std::wstring::npos ? 1 : 0;
        EXPECT_EQ(showAll, c.showAll);
    }
    std::lock_guard l(driver->lock);
    driver->optionNames.clear();
}

// The closes a mode chose are not windows a requester named: which close
// before the mode's windows are created follows "Proc-Open-Close" (off: all
// of them; on: those sharing a road end with a new window, the others after).
TEST_F(WallModes, AModesClosesAreSortedAsForAnOpenNamingNoWindow)
{
    InitOptions();
    struct Case {
        const wchar_t *procOpenClose;
        bool closeFirst;
    } cases[] = {{L"false", true}, {L"true", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "Proc-Open-Close " << c.procOpenClose);
        walls->Option(L"Proc-Open-Close")->ApplyValue(c.procOpenClose);
        // S2 enters P1 on another input than the mode window's S1.
        const uint32_t old = OpenOne({0, 0, 1920, 1080}, WT_DSP, L"S2");
        ASSERT_NE(old, 0u);
        driver->Clear();
        MODE_RESOURCE mode;
        mode.oid = L"RT_MODE.order";
        mode.wallid = L"W";
        mode.windows.closedwndtype = {WT_DSP};
        mode.windows.window.push_back(ModeWnd({1920, 0, 1920, 1080}, WT_DSP, 0, 0, 0, L"S1"));
        MODE_RESULT result;
        EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(0));
        const auto calls = CloseAndCreateCalls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[c.closeFirst ? 0 : 1].rfind(L"CloseProcessorWnd", 0), 0u) << calls[0];
        EXPECT_EQ(calls[c.closeFirst ? 1 : 0].rfind(L"CreateProcessorWnd", 0), 0u) << calls[1];
        EXPECT_EQ(result.close.size(), 1u);
        std::list<WndOpResultTreePtr> cleared;
        wall->ClearWnd(cleared);
    }
}

// Windows a mode preview left on the wall close with any mode, through the
// mode's open, and are answered among the mode's closed windows, whether they
// close before the mode's window is created (it enters the processor where
// the leftover did) or after it (another input).
TEST_F(WallModes, APreviewsLeftoverWindowsCloseWithAModeAndAreAnswered)
{
    for (const wchar_t *signal : {L"S1", L"S2"}) {
        SCOPED_TRACE(testing::Message() << "mode window on " << signal);
        const uint32_t preview = OpenOne({0, 0, 1920, 1080});
        ASSERT_NE(preview, 0u);
        const int32_t deviceId = DeviceWndId(preview);
        {
            std::unique_lock l(wall->WndMgr().Lock());
            wall->WndMgr().FindWnd(preview)->ModePreviewWinType = true;
        }
        driver->Clear();
        MODE_RESOURCE mode;
        mode.oid = L"RT_MODE.after";
        mode.wallid = L"W";
        mode.windows.window.push_back(ModeWnd({1920, 0, 1920, 1080}, WT_DSP, 0, 0, 0, signal));
        MODE_RESULT result;
        EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(0));
        ASSERT_EQ(result.close.size(), 1u);
        EXPECT_EQ(result.close.front()->handle, preview);
        // Its result carries its record, for the result window's line to
        // name its signal as it does for the mode's other closes.
        const auto &record = result.close.front()->window;
        ASSERT_TRUE(record) << "the closed leftover's record is not on its result";
        EXPECT_EQ(record->type, WT_DSP);
        EXPECT_TRUE(record->rect == (TVK_RECT{0, 0, 1920, 1080}));
        ASSERT_FALSE(record->spathroad.empty());
        EXPECT_EQ(record->spathroad.front().src.oid, L"S9");
        EXPECT_EQ(result.open.size(), 1u);
        EXPECT_EQ(Calls(L"CloseProcessorWnd key=P1 id=" + std::to_wstring(deviceId) + L" ").size(), 1u);
        {
            std::shared_lock l(wall->WndMgr().Lock());
            ASSERT_EQ(wall->WndMgr().Count(), 1u);
            EXPECT_FALSE(wall->WndMgr().FindWnd(preview));
        }
        std::list<WndOpResultTreePtr> cleared;
        wall->ClearWnd(cleared);
    }
}

// A split window closes whole: a clear area holding one of its parts takes
// the other part off the wall too.
TEST_F(WallModes, ASplitWindowAModeClosesByOnePartClosesWhole)
{
    auto group = std::make_shared<SubWndInfo>();
    group->rect = {100, 0, 1000, 500};
    std::vector<uint32_t> parts;
    for (TVK_RECT r : {TVK_RECT{100, 0, 500, 500}, TVK_RECT{600, 0, 500, 500}}) {
        const uint32_t h = OpenOne(r);
        ASSERT_NE(h, 0u);
        parts.push_back(h);
    }
    {
        std::unique_lock l(wall->WndMgr().Lock());
        group->members = parts;
        for (uint32_t h : parts)
            wall->WndMgr().FindWnd(h)->subWndInfo = group;
    }
    const uint32_t other = OpenOne({1920, 0, 500, 500});
    driver->Clear();

    MODE_RESOURCE mode;
    mode.wallid = L"W";
    mode.windows.cleararea.push_back({TVK_RECT{0, 0, 700, 1080}, false}); // holds the first part only
    MODE_RESULT result;
    EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(0));
    EXPECT_EQ(result.close.size(), 2u);
    EXPECT_EQ(driver->Count(L"CloseProcessorWnd"), 2u);
    std::shared_lock l(wall->WndMgr().Lock());
    ASSERT_EQ(wall->WndMgr().Count(), 1u);
    EXPECT_TRUE(wall->WndMgr().FindWnd(other));
}

// The mode requests' procedure records what the mode's one open did: the
// window it closed (first, on the processor) and the one it opened.
TEST_F(WallModes, AModeRequestRecordsTheClosesAndOpensOfTheModesOpen)
{
    InitOptions();
    const uint32_t old = OpenOne({0, 0, 1920, 1080});
    ASSERT_NE(old, 0u);
    const int32_t oldDeviceId = DeviceWndId(old);
    driver->Clear();
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->oid = L"RT_MODE.req";
    mode->wallid = L"W";
    mode->windows.closedwndtype = {WT_DSP};
    mode->windows.window.push_back(ModeWnd({0, 0, 1920, 1080}, WT_DSP, 0, 0, 0, L"S1"));
    std::vector<handlers::ModeRequestItem> items{{mode, {}, {}}};
    ResponseSlot response;
    UserLogSlot log;
    handlers::ApplyModes(user, *walls, items, response, log);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, Code(0));
    auto *records = dynamic_cast<TUSERLOG<std::list<MODE_RESULT>> *>(log.get());
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->record.size(), 1u);
    const MODE_RESULT &r = records->record.front();
    ASSERT_EQ(r.close.size(), 1u);
    EXPECT_EQ(r.close.front()->handle, old);
    ASSERT_EQ(r.open.size(), 1u);
    EXPECT_NE(r.open.front()->handle, old);
    const auto calls = CloseAndCreateCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rfind(L"CloseProcessorWnd key=P1 id=" + std::to_wstring(oldDeviceId) + L" ", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1].rfind(L"CreateProcessorWnd key=P1", 0), 0u) << calls[1];
}

// A mode window's desktop mode and signal polling reach the window it opens
// (a creation copied on its way loses both).
TEST_F(WallModes, AModeWindowKeepsItsDesktopModeAndPolling)
{
    MODE_RESOURCE mode;
    mode.oid = L"RT_MODE.m2";
    mode.wallid = L"W";
    MODE_WINDOW w = ModeWnd({0, 0, 1920, 1080});
    w.WallDesktopmode = 1;
    w.polingID = L"RT_SIGNALPOLL.p1";
    mode.windows.window.push_back(w);
    MODE_RESULT result;
    EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"enable", mode.windows, result, false), Code(0));

    std::shared_lock l(wall->WndMgr().Lock());
    ASSERT_EQ(wall->WndMgr().Count(), 1u);
    const auto &opened = *wall->WndMgr().Windows().front();
    EXPECT_EQ(opened.WallDesktopmode, 1u);
    ASSERT_EQ(opened.pollingWndInfo.size(), 1u);
    EXPECT_EQ(opened.pollingWndInfo.front().polingID, L"RT_SIGNALPOLL.p1");
}

TEST_F(WallModes, AModeWithoutClosingRulesKeepsThePresentWindows)
{
    OpenOne({0, 0, 1920, 1080});
    MODE_RESOURCE mode;
    mode.wallid = L"W";
    mode.windows.window.push_back(ModeWnd({1920, 0, 1920, 1080}));
    MODE_RESULT result;
    EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(0));
    EXPECT_EQ(WindowCount(), 2u);

    // Nothing to do at all: success without a driver call.
    driver->Clear();
    MODE_RESOURCE empty;
    MODE_RESULT none;
    EXPECT_EQ(wall->ApplyMode(user, empty, L"", L"", empty.windows, none, false), Code(0));
    EXPECT_TRUE(driver->Calls().empty());
}

// The mode's device channel parameters that could not be set (their device
// has no controller) fail the application with the result on the mode's
// record; the windows open all the same.
TEST_F(WallModes, DeviceChannelParametersThatWereNotSetFailTheMode)
{
    MODE_RESOURCE mode;
    mode.wallid = L"W";
    mode.windows.window.push_back(ModeWnd({0, 0, 1920, 1080}));
    NERK_DEVICE_CHANNEL_PARAM device;
    device.deviceid = L"RT_MATRIX.nobody";
    device.type = RT_MATRIX;
    NERK_CHANNEL_PARAM channel;
    channel.channel = L"1";
    channel.isInput = true;
    channel.value.push_back(DEVICE_OPTION_VALUE{});
    device.params.push_back(channel);
    mode.DevParam.push_back(device);
    MODE_RESULT result;
    EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(1));
    auto rec = std::find_if(result.statustree.begin(), result.statustree.end(),
                            [](const OpStatTree &t) { return t.action == L"SetDeviceChannelParam"; });
    ASSERT_NE(rec, result.statustree.end());
    EXPECT_EQ(rec->status, Code(0x3008));
    EXPECT_EQ(WindowCount(), 1u);

    // A preview sets no device parameters.
    MODE_RESULT previewed;
    wall->ApplyMode(user, mode, L"", L"", mode.windows, previewed, true);
    EXPECT_TRUE(std::none_of(previewed.statustree.begin(), previewed.statustree.end(),
                             [](const OpStatTree &t) { return t.action == L"SetDeviceChannelParam"; }));
}

TEST_F(WallModes, PreviewStatesRefuseTheApplication)
{
    MODE_RESOURCE mode;
    mode.windows.window.push_back(ModeWnd({0, 0, 100, 100}));
    MODE_RESULT result;
    // No processor of the wall takes part in previews.
    EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, true), Code(0x4005));
    {
        std::lock_guard l(wall->SystemsLock());
        wall->processorSystems[L"P1"][L"1"] = true;
    }
    EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(0x4006));
    EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, true), Code(0x4006));
    EXPECT_EQ(WindowCount(), 0u);
    std::lock_guard l(wall->SystemsLock());
    wall->processorSystems.clear();
}

TEST_F(WallModes, DesktopModeGoesOnlyToTheNoxa5000Family)
{
    MODE_RESOURCE mode;
    mode.wallid = L"W";
    mode.windows.CubeDesktop.push_back({TVK_POINT{}, static_cast<int32_t>(0xFF0003)});
    MODE_RESULT result;
    wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false);
    EXPECT_TRUE(result.statustree.empty()) << "not a Noxa5000 processor: no device option";

    // A wall on a processor of the Noxa5000 family.
    CProcessorMgr::GetInstance().AddProcessor(L"P2", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
    auto n = Wall(L"N", 1, 2);
    n->pro = {ProEntry(L"P2", {0, 0}, {1, 0})};
    n->pro.front().strsysid = L"2";
    Add({Processor(L"P2", MORAVIK_NOXA5000_MODEL, 1, 2), n});
    auto noxa = walls->FindWall(L"N");
    ASSERT_TRUE(noxa);
    mode.wallid = L"N";
    MODE_RESULT again;
    driver->Clear();
    noxa->ApplyMode(user, mode, L"", L"", mode.windows, again, false);
    EXPECT_EQ(again.statustree.size(), 1u) << "one device option on the one processor";
    // The low 16 bits in decimal, with the wall's system on that processor.
    ASSERT_EQ(Calls(L"SetDeviceOption").size(), 1u);
    EXPECT_EQ(Calls(L"SetDeviceOption").front(), L"SetDeviceOption key=P2 addr= list=[DesktopMode=3,systemId=2]");

    // Bits 16 to 23 not all set: nothing.
    mode.windows.CubeDesktop.front().desktop = 0x0F0003;
    MODE_RESULT third;
    noxa->ApplyMode(user, mode, L"", L"", mode.windows, third, false);
    EXPECT_TRUE(third.statustree.empty());
}

// Records what the built-in power modes set, wall by wall.
struct PowerLog {
    PowerLog()
    {
        SetWallDeviceOptionFn([this](CWall &wall, const std::list<DEVICE_OPTION_VALUE> &options,
                                     std::list<OpStatTree> &, std::set<std::wstring> &off) {
            for (const auto &o : options) {
                calls.push_back(wall.Id() + L":" + o.oid + L"=" + o.value);
                if (o.value == L"OFF")
                    off.insert(L"P1");
            }
            return MakeMasterResult(0);
        });
    }
    ~PowerLog() { SetWallDeviceOptionFn(nullptr); }
    std::vector<std::wstring> calls;
};

// A plan's power event on an LED wall goes to its first unit, on another
// wall to the wall's processors.
TEST_F(WallModes, PlanPowerEventsReachAnLedWallsFirstUnit)
{
    auto w = Wall(L"LW", 1, 1);
    w->lsp = {WALL_CELL_ENTRY{L"led-1", {0, 0}}};
    w->pro = {ProEntry(L"P1", {0, 0}, {0, 0})};
    w->pro.front().strsysid = L"1";
    Add({Cube(L"led-1"), w});
    PowerLog power;
    ManualClock clock;
    auto plan = std::make_shared<PLAN_RESOURCE>();
    plan->oid = L"RT_PLAN.led";
    PLAN_EVENT on;
    on.action = 1;
    on.targetId = L"LW";
    plan->sequence = {on};
    on.targetId = L"W";
    plan->sequence.push_back(on);
    on.targetId = L"nowhere";
    plan->sequence.push_back(on);
    std::vector<uint64_t> statuses;
    auto run = std::make_shared<CPlanTimer>(
        plan, *walls, [&](std::unique_ptr<INNER_USERLOG> e) { statuses.push_back(e->status); }, clock,
        [](std::function<void()> task) { task(); });
    run->Begin();
    EXPECT_TRUE(run->Finished());
    EXPECT_EQ(power.calls, std::vector<std::wstring>{L"W:CubePower=ON"}) << "not the LED wall's processors";
    // The LED wall's unit goes to the sending-box library, not bound here.
    EXPECT_EQ(statuses, (std::vector<uint64_t>{Code(0x1018), Code(0), Code(0x2011)}));
}

TEST_F(WallModes, BuiltInModesPowerAndClearOneWallOrEvery)
{
    AddWall(L"W2", L"FAKE MODEL");
    OpenOne({0, 0, 100, 100});
    std::list<OpStatTree> results;

    // Without a replacement the option goes to each processor of the wall.
    MODE_RESOURCE on;
    on.oid = L"TVK_DEFAULT_POWERON";
    on.wallid = L"W";
    RunDefaultMode(*walls, on, results);
    EXPECT_EQ(results.size(), 1u);
    {
        PowerLog power;
        RunDefaultMode(*walls, on, results);
        EXPECT_EQ(power.calls, std::vector<std::wstring>{L"W:CubePower=ON"});
        EXPECT_EQ(WindowCount(), 1u) << "power on closes nothing";

        on.wallid = L"tvk_default_all";
        RunDefaultMode(*walls, on, results);
        EXPECT_EQ(power.calls.size(), 3u) << "every wall";

        // Power off closes the windows on the devices switched off.
        MODE_RESOURCE off;
        off.oid = L"TVK_DEFAULT_POWEROFF";
        off.wallid = L"W2";
        RunDefaultMode(*walls, off, results);
        EXPECT_EQ(power.calls.back(), L"W2:CubePower=OFF");
        EXPECT_EQ(WindowCount(), 0u) << "a window of W on P1, which W2 switched off";
    }

    OpenOne({0, 0, 100, 100});
    MODE_RESOURCE clear;
    clear.oid = L"tvk_default_clearwall";
    clear.wallid = L"nowhere";
    RunDefaultMode(*walls, clear, results);
    EXPECT_EQ(WindowCount(), 1u) << "an id that names no wall does nothing";
    clear.wallid = L"W";
    RunDefaultMode(*walls, clear, results);
    EXPECT_EQ(WindowCount(), 0u);
}

// Built-in modes of an operator whose area covers the left unit of the two:
// the clear takes off only the window inside his area, the power switch
// (which would switch the whole wall) reaches no processor and is refused;
// the whole wall's operator clears and powers it all.
TEST_F(WallModes, BuiltInModesOfAnOperatorWithPartOfTheWallActOnHisPartOnly)
{
    const uint32_t left = OpenOne({0, 0, 100, 100});
    const uint32_t right = OpenOne({1920, 0, 100, 100});
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    const auto open = [&](uint32_t handle) {
        std::shared_lock l(wall->WndMgr().Lock());
        for (const auto &w : wall->WndMgr().Windows())
            if (w->handle == handle)
                return true;
        return false;
    };
    INNER_ONLINE_USER_RESOURCE part(7);
    part.oid = L"RT_USER.part";
    part.name = L"part";
    part.walloption = 1;
    part.wallAreas[L"W"] = {TVK_RECT{0, 0, 1920, 1080}};
    PowerLog power;
    std::list<OpStatTree> results;
    for (const wchar_t *wallId : {L"W", L"TVK_DEFAULT_ALL"}) {
        MODE_RESOURCE off;
        off.oid = L"TVK_DEFAULT_POWEROFF";
        off.wallid = wallId;
        EXPECT_NE(RunDefaultMode(*walls, part, off, results), Code(0)) << wallId;
        EXPECT_TRUE(power.calls.empty()) << "the whole wall was switched: " << power.calls.front();
        EXPECT_TRUE(open(left) && open(right)) << "power off closed windows";
    }

    MODE_RESOURCE clear;
    clear.oid = L"TVK_DEFAULT_CLEARWALL";
    clear.wallid = L"TVK_DEFAULT_ALL";
    EXPECT_EQ(RunDefaultMode(*walls, part, clear, results), Code(0));
    EXPECT_FALSE(open(left)) << "the window in the operator's area stays";
    EXPECT_TRUE(open(right)) << "the clear took a window outside the operator's area";

    INNER_ONLINE_USER_RESOURCE whole(8);
    whole.oid = L"RT_USER.whole";
    whole.name = L"whole";
    whole.walloption = 1;
    whole.wallAreas[L"W"] = {TVK_RECT{0, 0, 3840, 1080}};
    clear.wallid = L"W";
    EXPECT_EQ(RunDefaultMode(*walls, whole, clear, results), Code(0));
    EXPECT_EQ(WindowCount(), 0u);
    MODE_RESOURCE off;
    off.oid = L"TVK_DEFAULT_POWEROFF";
    off.wallid = L"W";
    EXPECT_EQ(RunDefaultMode(*walls, whole, off, results), Code(0));
    EXPECT_EQ(power.calls, std::vector<std::wstring>{L"W:CubePower=OFF"});
}

// A processor window's road ends on the processor, so the units under it
// decide: switched off, a unit takes the windows that lie wholly on units
// switched off with it; a window reaching a unit still on stays.
TEST_F(WallModes, PowerOffClosesTheWindowsLyingWhollyOnTheUnitsSwitchedOff)
{
    auto w = Wall(L"WC", 1, 2);
    w->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
    w->pro.front().strsysid = L"1";
    w->lsp = {WALL_CELL_ENTRY{L"C1", {0, 0}}, WALL_CELL_ENTRY{L"C2", {1, 0}}};
    Add({Cube(L"C1"), Cube(L"C2"), w});
    wall = walls->FindWall(L"WC");
    ASSERT_TRUE(wall);
    const uint32_t onFirst = OpenOne({100, 100, 800, 600});
    const uint32_t onSecond = OpenOne({2000, 100, 800, 600});
    const uint32_t across = OpenOne({1500, 100, 800, 600});
    ASSERT_EQ(WindowCount(), 3u);

    CloseWndOnDevices(*walls, {L"C1"}, user);
    std::set<uint32_t> left;
    {
        std::shared_lock l(wall->WndMgr().Lock());
        for (const auto &wnd : wall->WndMgr().Windows())
            left.insert(wnd->handle);
    }
    EXPECT_EQ(left, (std::set<uint32_t>{onSecond, across})) << "only the window on C1 alone closes";
    EXPECT_FALSE(left.count(onFirst));

    CloseWndOnDevices(*walls, {L"C9"}, user);
    EXPECT_EQ(WindowCount(), 2u) << "a unit the wall does not hold closes nothing";
    CloseWndOnDevices(*walls, {L"C1", L"C2"}, user);
    EXPECT_EQ(WindowCount(), 0u) << "both units off: nothing of either window shows";
}

// The shared procedure of the mode requests: one result per item, a missing
// mode fails its own item, a built-in mode is an item of its own.
TEST_F(WallModes, ModeRequestsAnswerOneResultPerModeAndGoOnAfterABuiltInMode)
{
    auto mode = [](const wchar_t *id, const wchar_t *wallId, TVK_RECT rect) {
        auto m = std::make_shared<MODE_RESOURCE>();
        m->oid = id;
        m->wallid = wallId;
        m->windows.window.push_back(ModeWnd(rect));
        return m;
    };
    PowerLog power;
    std::vector<handlers::ModeRequestItem> items;
    items.push_back({mode(L"RT_MODE.a", L"W", {0, 0, 100, 100}), {}, {}});
    auto builtIn = std::make_shared<MODE_RESOURCE>();
    builtIn->oid = L"TVK_DEFAULT_POWERON";
    builtIn->wallid = L"W";
    items.push_back({builtIn, {}, {}});
    items.push_back({mode(L"RT_MODE.b", L"W", {1920, 0, 100, 100}), {}, {}});
    ResponseSlot response;
    UserLogSlot log;
    handlers::ApplyModes(user, *walls, items, response, log);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, Code(0));
    auto *records = dynamic_cast<TUSERLOG<std::list<MODE_RESULT>> *>(log.get());
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->record.size(), 3u);
    EXPECT_EQ(WindowCount(), 2u) << "the mode after the built-in one was applied too";
    EXPECT_EQ(power.calls, std::vector<std::wstring>{L"W:CubePower=ON"});

    std::vector<handlers::ModeRequestItem> more;
    more.push_back({nullptr, {}, {}});
    more.push_back({mode(L"RT_MODE.c", L"gone", {0, 0, 10, 10}), {}, {}});
    handlers::ApplyModes(user, *walls, more, response, log);
    EXPECT_EQ(response->status, Code(1));
    records = dynamic_cast<TUSERLOG<std::list<MODE_RESULT>> *>(log.get());
    ASSERT_EQ(records->record.size(), 2u);
    EXPECT_EQ(records->record.front().status, Code(0x2006));
    EXPECT_TRUE(records->record.front().oid.empty());
    EXPECT_EQ(records->record.back().status, Code(0x2011));
}

TEST_F(WallModes, AModeWhoseWallIsGoneRunsOnItsFirstSlaveWallThatExists)
{
    auto m = std::make_shared<MODE_RESOURCE>();
    m->oid = L"RT_MODE.s";
    m->wallid = L"gone";
    SLAVE_MODE missing;
    missing.wallid = L"also-gone";
    missing.windows.window.push_back(ModeWnd({0, 0, 10, 10}));
    SLAVE_MODE here;
    here.wallid = L"W";
    here.windows.window.push_back(ModeWnd({0, 0, 100, 100}));
    here.windows.window.push_back(ModeWnd({200, 0, 100, 100}));
    m->slaveModes = {missing, here};
    std::vector<handlers::ModeRequestItem> items{{m, {}, {}}};
    ResponseSlot response;
    UserLogSlot log;
    handlers::ApplyModes(user, *walls, items, response, log);
    EXPECT_EQ(response->status, Code(0));
    EXPECT_EQ(WindowCount(), 2u) << "the second slave mode's windows";
}

// The windows open at a stop come back on their wall at the next start; a
// mode preview's windows are not kept.
TEST_F(WallModes, TemporaryWindowsAreSavedAndReopened)
{
    KnowTempWindowsGroup();
    const uint32_t kept = OpenOne({0, 0, 1920, 1080});
    const uint32_t preview = OpenOne({1920, 0, 1920, 1080});
    int32_t keptDeviceId = -1;
    {
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().FindWnd(preview)->ModePreviewWinType = true;
        auto w = wall->WndMgr().FindWnd(kept);
        w->user = L"op;1%";
        w->ip = L"10.1.2.3";
        w->UserAgent = L"console";
        w->priority = 7;
        w->style = 0x21;
        keptDeviceId = w->deviceWndId;
    }
    walls->SaveTempWindows();
    auto saved = std::dynamic_pointer_cast<MODE_RESOURCE>(res->FindResource(RT_TEMP_WINDOWS, L"RT_TEMP_WINDOWS.W"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->wallid, L"W");
    ASSERT_EQ(saved->windows.window.size(), 1u) << "the preview window is not kept";

    // The windows leave the master's list only, as a stop leaves them on the
    // processors.
    {
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().RemoveWnd(kept);
        wall->WndMgr().RemoveWnd(preview);
    }
    ASSERT_EQ(WindowCount(), 0u);
    driver->Clear();
    // A fresh start: the id pools begin again. They are the process's, so
    // they go on from where they stood once the test ends (a later test's
    // windows must not meet ids handed out before).
    struct PoolsResume {
        std::uint32_t window = CWndIDGenerator::GetInstance().WindowPool().AllocID();
        std::uint32_t device = CWndIDGenerator::GetInstance().DeviceWindowPool().AllocID();
        ~PoolsResume()
        {
            CWndIDGenerator::GetInstance().WindowPool().RaiseTo(window);
            CWndIDGenerator::GetInstance().DeviceWindowPool().Release(device);
            CWndIDGenerator::GetInstance().DeviceWindowPool().RaiseTo(device);
        }
    } resume;
    CWndIDGenerator::GetInstance().WindowPool().Release(resume.window);
    CWndIDGenerator::GetInstance().WindowPool().SetCounterForTest(0);
    CWndIDGenerator::GetInstance().DeviceWindowPool().SetCounterForTest(9999);
    MessageCapture capture;
    walls->RestoreTempWindows();
    ASSERT_EQ(WindowCount(), 1u);
    {
        std::shared_lock l(wall->WndMgr().Lock());
        auto w = wall->WndMgr().FindWnd(kept);
        ASSERT_TRUE(w) << "the window keeps its id";
        EXPECT_EQ(w->user, L"op;1%");
        EXPECT_EQ(w->ip, L"10.1.2.3");
        EXPECT_EQ(w->UserAgent, L"console");
        EXPECT_EQ(w->priority, 7u);
        EXPECT_EQ(w->style, 0x21u);
        EXPECT_EQ(w->deviceWndId, keptDeviceId);
        EXPECT_EQ(w->rect, (TVK_RECT{0, 0, 1920, 1080}));
    }
    // The processor is told to keep it under its own id: nothing is created.
    EXPECT_TRUE(Calls(L"CreateProcessorWnd").empty());
    const auto restored = Calls(L"RestoreProcessorWnd");
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_NE(restored.front().find(L" id=" + std::to_wstring(keptDeviceId) + L" "), std::wstring::npos)
        << restored.front();
    EXPECT_NE(restored.front().find(L"flags=32 "), std::wstring::npos) << "bit 0 of the style is the master's";
    EXPECT_TRUE(capture.Take().empty()) << "a restore announces nothing";

    // Later windows never take the restored ids.
    const uint32_t next = OpenOne({1920, 0, 1920, 1080});
    EXPECT_GT(next, kept);
    std::shared_lock l(wall->WndMgr().Lock());
    ASSERT_TRUE(wall->WndMgr().FindWnd(next));
    EXPECT_GT(wall->WndMgr().FindWnd(next)->deviceWndId, keptDeviceId);
}

// A restored window's road switch that its device refuses (a decoder
// matrix whose service is not up yet) is tried again, only on that device,
// until the device takes it; a window closed or moved onto another road
// meanwhile is not switched again, and a device that never takes it is
// given up on after the bound. No timer is left once nothing is tried.
TEST_F(WallModes, ARestoredRoadSwitchThatItsDeviceRefusedIsTriedAgainUntilItIsTaken)
{
    KnowTempWindowsGroup();
    TestControllers controllers;
    ASSERT_EQ(controllers.Start({L"D1", L"D2"}), devctl::kOk);
    wall->SetDeviceControllers(&controllers.mgr);
    ManualClock clock;
    walls->SetRestoreRetryClock(&clock);
    // The user log, where a switch given up on leaves its row.
    const std::filesystem::path logFile = dir.path() / "userlog.sql";
    CUserLogManager::GetInstance().SetLimits(UserLogLimits{});
    ASSERT_TRUE(CUserLogManager::GetInstance().OpenAt(logFile.wstring()));
    struct Undo {
        CMultiWall &walls;
        CWall &wall;
        ~Undo()
        {
            walls.StopRestoreRetries();
            walls.SetRestoreRetryClock(nullptr);
            wall.SetDeviceControllers(nullptr);
            CUserLogManager::GetInstance().Close();
        }
    } undo{*walls, *wall};
    auto &probe = controllers.probe;
    auto hop = [](const wchar_t *device, uint32_t input, uint32_t output) {
        WND_SPATH_ROUTE h;
        h.oid = device;
        h.type = RT_MDEVICE;
        h.inport = input;
        h.outport = output;
        return h;
    };
    // a, b and d on D1 (inputs 2, 3, 5), c on D2's input 99, which D2 never takes.
    const uint32_t a = OpenOne({0, 0, 960, 540});
    const uint32_t b = OpenOne({960, 0, 960, 540});
    const uint32_t d = OpenOne({0, 540, 960, 540});
    const uint32_t c = OpenOne({960, 540, 960, 540});
    ASSERT_TRUE(a && b && c && d);
    {
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().FindWnd(a)->spathroad.front().routing = {hop(L"D1", 2, 7)};
        wall->WndMgr().FindWnd(b)->spathroad.front().routing = {hop(L"D1", 3, 8)};
        wall->WndMgr().FindWnd(d)->spathroad.front().routing = {hop(L"D1", 5, 9)};
        wall->WndMgr().FindWnd(c)->spathroad.front().routing = {hop(L"D2", 99, 1)};
    }
    walls->SaveTempWindows();
    {
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().TakeAll();
    }
    // D1 is not ready for its first four switches: the restore's three and
    // a's first try.
    probe.Reset();
    probe.RefuseSwitches(L"D1", 4);
    walls->RestoreTempWindows();
    ASSERT_EQ(WindowCount(), 4u);
    auto switches = [&](const std::wstring &device) { return probe.Lines(L"Switch:" + device + L":"); };
    ASSERT_EQ(switches(L"D1").size(), 3u);
    ASSERT_EQ(switches(L"D2").size(), 1u);
    EXPECT_EQ(walls->PendingRestoreRetries(), 4u);
    EXPECT_EQ(clock.NextIn(), int64_t(CMultiWall::kRestoreRetryMs)) << "no lock or thread waits: a timer does";

    // b closes, d takes another road: neither is switched again.
    {
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().RemoveWnd(b);
        wall->WndMgr().FindWnd(d)->spathroad.front().routing = {hop(L"D1", 6, 9)};
    }
    probe.Reset();
    auto tryOnce = [&] {
        clock.Advance(CMultiWall::kRestoreRetryMs);
        ASSERT_TRUE(walls->WaitReportsIdle(std::chrono::seconds(10)));
    };
    ASSERT_NO_FATAL_FAILURE(tryOnce()); // a refused once more
    ASSERT_NO_FATAL_FAILURE(tryOnce()); // a taken
    const auto d1 = switches(L"D1");
    ASSERT_EQ(d1.size(), 2u) << "a's road only, tried twice";
    for (const auto &line : d1)
        EXPECT_NE(line.find(L":2=7;"), std::wstring::npos) << line;
    EXPECT_EQ(switches(L"D2").size(), 2u);
    EXPECT_EQ(walls->PendingRestoreRetries(), 1u) << "c only";

    // c's device never takes it: given up at the bound, and nothing is
    // armed any more.
    for (unsigned i = 2; i < CMultiWall::kRestoreRetryTries + 5 && walls->PendingRestoreRetries() > 0; ++i)
        ASSERT_NO_FATAL_FAILURE(tryOnce());
    EXPECT_EQ(walls->PendingRestoreRetries(), 0u);
    EXPECT_EQ(switches(L"D2").size(), size_t(CMultiWall::kRestoreRetryTries)) << "the restore's and every try";
    EXPECT_EQ(switches(L"D1").size(), 2u) << "what the device took is not switched again";
    EXPECT_EQ(clock.NextIn(), -1);
    EXPECT_EQ(WindowCount(), 3u) << "a given-up window stays on the wall";
    // One failed row of the system's own, naming the window and the device.
    CUserLogManager::GetInstance().Close();
    CppSQLite3DB db;
    db.open(logFile.string().c_str());
    std::vector<std::vector<std::string>> rows;
    for (CppSQLite3Query q = db.execQuery("SELECT UserID, UserIP, Action, status, detail FROM userLogTable");
         !q.eof(); q.nextRow())
        rows.push_back({q.getStringField(0), q.getStringField(1), q.getStringField(2), q.getStringField(3),
                        q.getStringField(4)});
    db.close();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "127.0.0.1[1]");
    EXPECT_EQ(rows[0][2], "COMMAND_CREATE_WINDOW");
    EXPECT_EQ(rows[0][3], std::to_string(MakeMasterResult(1)));
    EXPECT_NE(rows[0][4].find("D2"), std::string::npos) << rows[0][4];
    EXPECT_NE(rows[0][4].find(std::to_string(c)), std::string::npos) << rows[0][4];
}

// Walls whose ids end alike each keep a record of their own: one wall's
// save does not replace the other's windows. A record an earlier version
// saved under the shared id reopens only on the wall it was saved for.
TEST_F(WallModes, EachWallKeepsItsOwnTemporaryRecord)
{
    KnowTempWindowsGroup();
    AddWall(L"A.s", L"FAKE MODEL");
    AddWall(L"B.s", L"FAKE MODEL");
    auto a = walls->FindWall(L"A.s");
    auto b = walls->FindWall(L"B.s");
    ASSERT_TRUE(a && b);
    wall = a;
    const uint32_t onA = OpenOne({0, 0, 1920, 1080});
    wall = b;
    const uint32_t onB1 = OpenOne({0, 0, 1920, 1080});
    const uint32_t onB2 = OpenOne({1920, 0, 1920, 1080});
    ASSERT_TRUE(onA && onB1 && onB2);
    walls->SaveTempWindows();
    for (const auto &[id, count] : {std::pair{L"A.s", 1u}, std::pair{L"B.s", 2u}}) {
        auto saved = std::dynamic_pointer_cast<MODE_RESOURCE>(
            res->FindResource(RT_TEMP_WINDOWS, L"RT_TEMP_WINDOWS." + std::wstring(id)));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->wallid, id);
        EXPECT_EQ(saved->windows.window.size(), count);
    }
    for (auto &[w, ids] : {std::pair{a, std::vector<uint32_t>{onA}}, std::pair{b, std::vector<uint32_t>{onB1, onB2}}}) {
        std::unique_lock l(w->WndMgr().Lock());
        for (uint32_t id : ids)
            w->WndMgr().RemoveWnd(id);
    }
    walls->RestoreTempWindows();
    {
        std::shared_lock la(a->WndMgr().Lock());
        std::shared_lock lb(b->WndMgr().Lock());
        EXPECT_EQ(a->WndMgr().Count(), 1u);
        EXPECT_TRUE(a->WndMgr().FindWnd(onA));
        EXPECT_EQ(b->WndMgr().Count(), 2u) << "B.s's windows are its own";
    }

    // The shared record of an earlier version: A.s's only.
    for (auto &w : {a, b}) {
        std::unique_lock l(w->WndMgr().Lock());
        w->WndMgr().TakeAll();
    }
    auto old = std::make_shared<MODE_RESOURCE>(*std::dynamic_pointer_cast<MODE_RESOURCE>(
        res->FindResource(RT_TEMP_WINDOWS, L"RT_TEMP_WINDOWS.A.s")));
    old->oid = L"RT_TEMP_WINDOWS.s";
    Delete({res->FindResource(RT_TEMP_WINDOWS, L"RT_TEMP_WINDOWS.A.s"),
            res->FindResource(RT_TEMP_WINDOWS, L"RT_TEMP_WINDOWS.B.s")});
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    res->AddResource(L"RT_USER.admin", L"RT_TEMP_WINDOWS.ROOT.ID", {old}, results, messages, true);
    walls->RestoreTempWindows();
    std::shared_lock la(a->WndMgr().Lock());
    std::shared_lock lb(b->WndMgr().Lock());
    EXPECT_EQ(a->WndMgr().Count(), 1u);
    EXPECT_EQ(b->WndMgr().Count(), 0u) << "A.s's windows are not B.s's";
}

// The windows stored as they change: one pass writes the walls whose windows
// changed since their last store, together in one transaction, and leaves
// the others alone; a pass with nothing changed writes nothing.
TEST_F(WallModes, ChangedWallsAreStoredTogetherAndOnlyThey)
{
    KnowTempWindowsGroup();
    FakeState &state = dir.State("fake_main");
    AddWall(L"WA", L"FAKE MODEL");
    AddWall(L"WB", L"FAKE MODEL");
    AddWall(L"WC", L"FAKE MODEL");
    walls->RestoreTempWindows(); // turns the store of changes on
    for (const wchar_t *id : {L"WA", L"WB"}) {
        wall = walls->FindWall(id);
        ASSERT_TRUE(wall);
        ASSERT_NE(OpenOne({0, 0, 1920, 1080}), 0u);
        // The open wrote its list ahead; a change announced after it is
        // what the pass below stores.
        ChangeFirstWindowStyle(*wall);
    }
    auto takeEvents = [&] {
        std::lock_guard l(state.lock);
        std::vector<std::string> out;
        out.swap(state.events);
        return out;
    };
    takeEvents();
    walls->StoreChangedWindows();
    const auto events = takeEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "begin"), 1) << "one transaction for both walls";
    EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "add:RT_TEMP_WINDOWS.WA"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "add:RT_TEMP_WINDOWS.WB"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "add:RT_TEMP_WINDOWS.WC"), 0) << "WC did not change";
    EXPECT_EQ(std::count(events.begin(), events.end(), "add:RT_TEMP_WINDOWS.W"), 0) << "W did not change";
    for (const wchar_t *id : {L"WA", L"WB"}) {
        auto saved = std::dynamic_pointer_cast<MODE_RESOURCE>(
            res->FindResource(RT_TEMP_WINDOWS, L"RT_TEMP_WINDOWS." + std::wstring(id)));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->windows.window.size(), 1u);
    }
    walls->StoreChangedWindows();
    EXPECT_TRUE(takeEvents().empty()) << "nothing changed since";
}

// Holds the first store batch of the walls once it read its walls, before
// its commit, until released; later batches run through.
class FirstStoreHold {
public:
    explicit FirstStoreHold(CMultiWall &walls) : m_walls(walls)
    {
        walls.SetStoreBatchHookForTest([this] {
            std::unique_lock l(m_lock);
            if (++m_batches != 1)
                return;
            m_held = true;
            m_changed.notify_all();
            m_changed.wait_for(l, std::chrono::seconds(20), [&] { return m_go; });
        });
    }
    // After every thread that stores has been joined.
    ~FirstStoreHold() { m_walls.SetStoreBatchHookForTest(nullptr); }
    bool WaitHeld()
    {
        std::unique_lock l(m_lock);
        return m_changed.wait_for(l, std::chrono::seconds(20), [&] { return m_held; });
    }
    // Releases the held batch once a caller waits for it to end.
    void ReleaseWhenAWaiterCame()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_walls.StoreBatchWaitersForTest() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        {
            std::lock_guard l(m_lock);
            m_go = true;
        }
        m_changed.notify_all();
    }
    int Batches()
    {
        std::lock_guard l(m_lock);
        return m_batches;
    }

private:
    CMultiWall &m_walls;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_go = false;
    int m_batches = 0;
};

// A caller whose change came while a store was under way is not answered by
// that store (it may have read the wall before the change): it returns only
// once a later store holds its window.
TEST_F(WallModes, AStoreUnderWayWhenTheChangeCameIsNotTakenForIt)
{
    KnowTempWindowsGroup();
    walls->RestoreTempWindows();
    ASSERT_NE(OpenOne({0, 0, 1920, 1080}), 0u);
    size_t storedOnReturn = 0;
    FirstStoreHold hold(*walls);
    std::thread first([&] { walls->StoreChangedWindows(); });
    EXPECT_TRUE(hold.WaitHeld());
    // The first store has read the wall: the caller's window comes after it.
    std::thread caller([&] {
        EXPECT_NE(OpenOne({1920, 0, 1920, 1080}), 0u);
        walls->StoreChangedWindows();
        auto saved = std::dynamic_pointer_cast<MODE_RESOURCE>(res->FindResource(RT_TEMP_WINDOWS, L"RT_TEMP_WINDOWS.W"));
        storedOnReturn = saved ? saved->windows.window.size() : 0;
    });
    hold.ReleaseWhenAWaiterCame();
    first.join();
    caller.join();
    EXPECT_EQ(storedOnReturn, 2u) << "the caller's window is stored before it returns";
    EXPECT_GE(hold.Batches(), 2);
}

// A caller whose change came before the store under way read its wall is
// answered by that store: it waits for no second one.
TEST_F(WallModes, AStoreThatReadTheCallersWallAfterItsChangeAnswersIt)
{
    KnowTempWindowsGroup();
    walls->RestoreTempWindows();
    size_t storedOnReturn = 0;
    FirstStoreHold hold(*walls);
    // The caller's window, announced on its own thread; another thread's
    // store reads the wall after it and is held before its commit.
    std::thread caller([&] {
        EXPECT_NE(OpenOne({0, 0, 1920, 1080}), 0u);
        std::thread first([&] { walls->StoreChangedWindows(); });
        EXPECT_TRUE(hold.WaitHeld());
        std::thread releaser([&] { hold.ReleaseWhenAWaiterCame(); });
        walls->StoreChangedWindows();
        auto saved = std::dynamic_pointer_cast<MODE_RESOURCE>(res->FindResource(RT_TEMP_WINDOWS, L"RT_TEMP_WINDOWS.W"));
        storedOnReturn = saved ? saved->windows.window.size() : 0;
        releaser.join();
        first.join();
    });
    caller.join();
    EXPECT_EQ(storedOnReturn, 1u);
    EXPECT_EQ(hold.Batches(), 1) << "no second store for a change the first one held";
}

// An open writes the wall's list while its windows wait to be shown, as it
// will be once the open ends: the store after the request then writes
// nothing. A list that came out otherwise is written as it is.
TEST_F(WallModes, AnOpenWritesItsWallsListWhileItsWindowsWaitToShow)
{
    KnowTempWindowsGroup();
    walls->RestoreTempWindows();
    const uint32_t first = OpenOne({0, 0, 1920, 1080});
    ASSERT_NE(first, 0u);
    walls->StoreChangedWindows();
    TakeDbEvents();
    user.name = L"op2";
    user.client = L"10.0.0.7";
    const uint32_t second = OpenOne({1920, 0, 1920, 1080});
    ASSERT_NE(second, 0u);
    // Written before the request's store, with the opener's stamp.
    auto ahead = StoredList(L"W");
    ASSERT_TRUE(ahead);
    ASSERT_EQ(ahead->windows.window.size(), 2u);
    MODE_WINDOW last = ahead->windows.window.back();
    const SavedWndInfo info = TakeSavedWndInfo(last);
    EXPECT_EQ(info.handle, second);
    EXPECT_EQ(info.user, L"op2");
    EXPECT_EQ(info.ip, L"10.0.0.7");
    EXPECT_FALSE(TakeDbEvents().empty());
    walls->StoreChangedWindows();
    EXPECT_TRUE(TakeDbEvents().empty()) << "the list written ahead is the wall's";
    EXPECT_FALSE(wall->WndsUnstored());

    // A mode that closes the wall's windows and opens its own.
    MODE_RESOURCE mode;
    mode.oid = L"RT_MODE.m1";
    mode.wallid = L"W";
    mode.windows.closedwndtype = {WT_DSP};
    mode.windows.window.push_back(ModeWnd({0, 0, 1920, 1080}));
    MODE_RESULT result;
    ASSERT_EQ(wall->ApplyMode(user, mode, L"G", L"", mode.windows, result, false), Code(0));
    ASSERT_EQ(result.close.size(), 2u);
    auto modeAhead = StoredList(L"W");
    ASSERT_TRUE(modeAhead);
    ASSERT_EQ(modeAhead->windows.window.size(), 1u) << "the mode's window alone";
    TakeDbEvents();
    walls->StoreChangedWindows();
    EXPECT_TRUE(TakeDbEvents().empty()) << "the mode's list written ahead is the wall's";

    // The wall's list after the request is not the one written ahead.
    const uint32_t third = OpenOne({0, 0, 1920, 1080}, WT_DSP, L"S3");
    ASSERT_NE(third, 0u);
    ChangeFirstWindowStyle(*wall);
    walls->StoreChangedWindows();
    auto stored = StoredList(L"W");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->windows.window.size(), 2u);
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(stored->windows.window.front().zOrder, wall->WndMgr().Windows().front()->style);
}

// A database busy with another writer does not hold the show back: the
// window is shown while its list waits to be written, and the open answers
// once it is written.
TEST_F(WallModes, ABusyDatabaseDoesNotHoldTheShowBack)
{
    KnowTempWindowsGroup();
    walls->RestoreTempWindows();
    FakeState &state = dir.State("fake_main");
    std::mutex m;
    std::condition_variable changed;
    bool writerMayGo = false;
    {
        std::lock_guard l(state.lock);
        state.beforeBatch = [&] {
            std::unique_lock g(m);
            changed.wait_for(g, std::chrono::seconds(20), [&] { return writerMayGo; });
        };
    }
    {
        std::lock_guard l(driver->lock);
        driver->gatedEntry = L"DllSetWndProperty";
    }
    uint32_t opened = 0;
    std::thread opener([&] { opened = OpenOne({0, 0, 1920, 1080}); });
    const bool shownWhileHeld = driver->AwaitGated(20000);
    {
        std::lock_guard g(m);
        writerMayGo = true;
    }
    changed.notify_all();
    driver->OpenGate();
    opener.join();
    {
        std::lock_guard l(state.lock);
        state.beforeBatch = nullptr;
    }
    {
        std::lock_guard l(driver->lock);
        driver->gatedEntry.clear();
    }
    {
        std::lock_guard g(driver->gateLock);
        driver->gateOpen = false;
    }
    EXPECT_TRUE(shownWhileHeld) << "the show waited for the database";
    ASSERT_NE(opened, 0u);
    auto stored = StoredList(L"W");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->windows.window.size(), 1u) << "written before the open answered";
}

// No list is written ahead for a wall whose changes a store has still to
// write, or while a store of it is under way: that store's older list
// could land after it.
TEST_F(WallModes, NoListIsWrittenAheadOfAStoreTheWallWaitsFor)
{
    KnowTempWindowsGroup();
    walls->RestoreTempWindows();
    ASSERT_NE(OpenOne({0, 0, 1920, 1080}), 0u);
    walls->StoreChangedWindows();
    auto list = [&] {
        std::shared_lock l(wall->WndMgr().Lock());
        std::list<MODE_WINDOW> out;
        for (const auto &w : wall->WndMgr().Windows())
            out.push_back(SaveWndToModeWnd(*w));
        return out;
    };
    ChangeFirstWindowStyle(*wall);
    EXPECT_FALSE(walls->StoreAhead(*wall, list())) << "a change not yet stored";

    // A store that read the wall is held before its commit.
    FirstStoreHold hold(*walls);
    std::thread storing([&] { walls->StoreChangedWindows(); });
    EXPECT_TRUE(hold.WaitHeld());
    EXPECT_FALSE(walls->StoreAhead(*wall, list())) << "a store of the wall under way";
    std::thread waiter([&] { walls->StoreChangedWindows(); });
    hold.ReleaseWhenAWaiterCame();
    storing.join();
    waiter.join();
    EXPECT_TRUE(walls->StoreAhead(*wall, list()));
}

// A caller whose wall is as the database held it before a store under way
// waits for that store: it writes what it read, which may be older.
TEST_F(WallModes, AWallLikeItsStoredListWaitsForTheStoreUnderWay)
{
    KnowTempWindowsGroup();
    walls->RestoreTempWindows();
    ASSERT_NE(OpenOne({0, 0, 1920, 1080}), 0u);
    walls->StoreChangedWindows();
    std::wstring before;
    {
        std::shared_lock l(wall->WndMgr().Lock());
        before = std::to_wstring(wall->WndMgr().Windows().front()->style);
    }
    ChangeFirstWindowStyle(*wall);
    // A store reads the changed wall and is held before its commit.
    FirstStoreHold hold(*walls);
    std::thread storing([&] { walls->StoreChangedWindows(); });
    EXPECT_TRUE(hold.WaitHeld());
    // The wall changes back to the list the database held before.
    ChangeFirstWindowStyle(*wall);
    std::thread releaser([&] { hold.ReleaseWhenAWaiterCame(); });
    walls->StoreChangedWindows();
    releaser.join();
    storing.join();
    auto stored = StoredList(L"W");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->windows.window.size(), 1u);
    EXPECT_EQ(std::to_wstring(stored->windows.window.front().zOrder), before) << "the wall as it is";
}

// A caller whose own walls were written ahead still stores the changes
// announced on threads that never store (device reports, timers).
TEST_F(WallModes, ChangesNobodyStoresAreStoredByTheNextCaller)
{
    KnowTempWindowsGroup();
    AddWall(L"WR", L"FAKE MODEL");
    walls->RestoreTempWindows();
    auto reported = walls->FindWall(L"WR");
    ASSERT_TRUE(reported);
    wall = reported;
    ASSERT_NE(OpenOne({0, 0, 1920, 1080}), 0u);
    walls->StoreChangedWindows();
    // A report changes WR on a thread of its own.
    std::thread report([&] { ChangeFirstWindowStyle(*reported); });
    report.join();
    wall = walls->FindWall(L"W");
    ASSERT_NE(OpenOne({0, 0, 1920, 1080}), 0u);
    TakeDbEvents();
    walls->StoreChangedWindows();
    const auto events = TakeDbEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "add:RT_TEMP_WINDOWS.WR"), 1);
    EXPECT_FALSE(reported->WndsUnstored());
}

// What a temporary-window record keeps of a window beyond its base part, in
// the mode window's own slots.
TEST(TempWindowRecords, AWindowsIdsOwnerAndPriorityComeBackFromItsSlots)
{
    INNER_TVK_WINDOW w;
    w.handle = 17;
    w.user = L"a;b%3B";
    w.ip = L"";
    w.UserAgent = L"ua";
    w.priority = 4;
    w.style = 0x80000021u;
    w.deviceWndId = 123456;
    w.groupid = L"G";
    MODE_WINDOW m = SaveWndToModeWnd(w);
    EXPECT_EQ(m.groupid, L"G");
    SavedWndInfo info = TakeSavedWndInfo(m);
    EXPECT_EQ(info.handle, 17u);
    EXPECT_EQ(info.user, L"a;b%3B");
    EXPECT_EQ(info.ip, L"");
    EXPECT_EQ(info.userAgent, L"ua");
    EXPECT_EQ(info.priority, 4u);
    EXPECT_EQ(info.style, 0x80000021u);
    EXPECT_EQ(info.deviceWndId, 123456);
    EXPECT_TRUE(m.polingID.empty());
    EXPECT_EQ(m.loop, 1u) << "the slots are cleared";
    EXPECT_EQ(m.cube, 0u);

    // A record written without the processors' id, and ids that are no numbers.
    MODE_WINDOW old;
    old.polingID = L"17";
    EXPECT_EQ(TakeSavedWndInfo(old).deviceWndId, 10016);
    old.polingID = L"abc;u";
    SavedWndInfo none = TakeSavedWndInfo(old);
    EXPECT_EQ(none.handle, 0u);
    EXPECT_EQ(none.user, L"u");
    EXPECT_EQ(LeadingInt(L"  -12x"), -12);
    EXPECT_EQ(LeadingInt(L"+7"), 7);
    EXPECT_EQ(LeadingInt(L""), 0);
}

// A stored "#OSD" item reloads the default OSD parameters of the walls it
// names; the global item spares walls whose own "Global" entry is not "true".
TEST_F(WallModes, AStoredOsdItemReloadsTheWallsItNames)
{
    AddWall(L"W2", L"FAKE MODEL");
    auto w2 = walls->FindWall(L"W2");
    ASSERT_TRUE(w2);
    auto osd = [](const wchar_t *name, const wchar_t *value) {
        return std::wstring(L"<osd><param><item name=\"") + name + L"\" value=\"" + value + L"\"/></param></osd>";
    };
    UpdateWallParam(*walls, L"w2#osd", osd(L"font", L"12"));
    EXPECT_TRUE(wall->osdParams.empty()) << "another wall's item";
    EXPECT_EQ(w2->osdParams, (std::map<std::wstring, std::wstring>{{L"font", L"12"}}));

    UpdateWallParam(*walls, L"W2#OSD", osd(L"Global", L"false"));
    UpdateWallParam(*walls, L"#OSD", osd(L"font", L"30"));
    EXPECT_EQ(wall->osdParams, (std::map<std::wstring, std::wstring>{{L"font", L"30"}}));
    EXPECT_EQ(w2->osdParams, (std::map<std::wstring, std::wstring>{{L"Global", L"false"}}))
        << "a wall whose Global entry is not true keeps its own";

    UpdateWallParam(*walls, L"W#OSD", osd(L"Global", L"TRUE"));
    UpdateWallParam(*walls, L"#OSD", osd(L"font", L"8"));
    EXPECT_EQ(wall->osdParams, (std::map<std::wstring, std::wstring>{{L"font", L"8"}}));

    UpdateWallParam(*walls, L"W", osd(L"font", L"99"));
    EXPECT_EQ(wall->osdParams.at(L"font"), L"8") << "a key without #OSD changes nothing";
    UpdateWallParam(*walls, L"W#OSD", L"not xml");
    EXPECT_TRUE(wall->osdParams.empty());

    // Through the resource manager's sink, as a client's stored item does.
    walls->Init();
    TEXT_PAIR_LIST items{{L"W#OSD", osd(L"font", L"5")}};
    EXPECT_FALSE(ResultFailed(res->UpdateDataInResDB(L"W#OSD", items)));
    EXPECT_EQ(wall->osdParams, (std::map<std::wstring, std::wstring>{{L"font", L"5"}}));
    walls->Uninit();
}

// Walls named by their name: the first in id order, letter case ignored; an
// unknown name changes nothing.
TEST_F(WallModes, WallsAreEnabledAndDisabledByName)
{
    std::wstring id = L"unchanged";
    EnableWallByName(*walls, L"no such wall", id);
    EXPECT_EQ(id, L"unchanged");
    OpenOne({0, 0, 1920, 1080});
    const std::wstring name = wall->Record()->name;
    ASSERT_FALSE(name.empty());
    std::set<std::wstring> processors;
    DisableWallByName(*walls, ToUpperForTest(name), id, &processors);
    EXPECT_EQ(id, L"W");
    EXPECT_FALSE(wall->enabled);
    EXPECT_EQ(WindowCount(), 0u);
    EXPECT_EQ(processors, std::set<std::wstring>{L"P1"});
    id.clear();
    EnableWallByName(*walls, name, id);
    EXPECT_EQ(id, L"W");
    EXPECT_TRUE(wall->enabled);
}

// A snapshot of every wall is one mode: the first wall's windows as its own
// set, each further wall as a per-wall set; applying it puts them back.
TEST_F(WallModes, ASnapshotOfEveryWallIsOneModeAndComesBack)
{
    AddWall(L"W2", L"FAKE MODEL");
    AddWall(L"W3", L"FAKE MODEL");
    OpenOne({0, 0, 1920, 1080});
    MODE_RESOURCE snap;
    SaveWallsToMode(*walls, snap);
    EXPECT_EQ(snap.wallid, L"W");
    ASSERT_EQ(snap.windows.window.size(), 1u);
    ASSERT_EQ(snap.slaveModes.size(), 2u);
    EXPECT_EQ(snap.slaveModes.front().wallid, L"W2");
    EXPECT_EQ(snap.slaveModes.back().wallid, L"W3");

    std::list<OpStatTree> results;
    MODE_RESOURCE clear;
    clear.oid = L"TVK_DEFAULT_CLEARWALL";
    clear.wallid = L"TVK_DEFAULT_ALL";
    RunDefaultMode(*walls, clear, results);
    ASSERT_EQ(WindowCount(), 0u);
    ApplySnapshotMode(*walls, snap);
    EXPECT_EQ(WindowCount(), 1u);
}

// A disabled wall's windows close, it opens nothing until enabled again,
// and clients hear of both as device events.
TEST_F(WallModes, DisablingAWallClosesItsWindowsAndEnablingLetsThemOpenAgain)
{
    OpenOne({0, 0, 1920, 1080});
    MessageCapture capture;
    ASSERT_TRUE(SetWallEnable(*walls, L"W", false));
    EXPECT_EQ(WindowCount(), 0u);
    EXPECT_FALSE(wall->enabled);
    auto events = [&](const wchar_t *desc) {
        size_t n = 0;
        for (const auto &m : capture.Take())
            if (auto e = dynamic_cast<MSG_EVENT_INFO *>(m.get());
                e && e->info && e->info->devid == L"W" && e->info->type == RT_WALL && e->info->desc == desc)
                ++n;
        return n;
    };
    EXPECT_EQ(events(L"disable"), 1u);

    std::list<WndCreateParmInner> params(1);
    params.front().type = WT_DSP;
    params.front().rect = {0, 0, 100, 100};
    std::list<WndOpResultTreePtr> results;
    wall->OpenWnd(user, params, WndSelection{}, results);
    EXPECT_EQ(WindowCount(), 0u) << "a disabled wall opens nothing";

    // Disabling again closes nothing more but is still announced.
    SetWallEnable(*walls, L"W", false);
    EXPECT_EQ(events(L"disable"), 1u);

    std::set<std::wstring> processors;
    wall->SetEnable(true, &processors);
    EXPECT_EQ(processors, std::set<std::wstring>{L"P1"});
    EXPECT_EQ(events(L"enable"), 1u);
    OpenOne({0, 0, 100, 100});
    EXPECT_EQ(WindowCount(), 1u);
    EXPECT_FALSE(SetWallEnable(*walls, L"nowhere", false));
}

// The mode named by "DefaultModeName" is applied at start-up after its
// delay; a delay that is not a number waits nothing, an empty one 3000 ms.
TEST_F(WallModes, TheDefaultModeIsAppliedAfterItsDelay)
{
    auto m = std::make_shared<MODE_RESOURCE>();
    m->type = RT_MODE;
    m->oid = L"RT_MODE.start";
    m->name = L"start";
    m->wallid = L"W";
    m->windows.window.push_back(ModeWnd({0, 0, 100, 100}));
    Add({m});
    std::vector<int> waits;
    auto wait = [&](std::chrono::milliseconds ms) { waits.push_back(static_cast<int>(ms.count())); };
    ApplyDefaultMode(*walls, L"", L"5", wait);
    EXPECT_TRUE(waits.empty()) << "no name: nothing, not even the wait";
    ApplyDefaultMode(*walls, L"missing", L"abc", wait);
    EXPECT_EQ(WindowCount(), 0u);
    ApplyDefaultMode(*walls, L"start", L"", wait);
    EXPECT_EQ(WindowCount(), 1u);
    EXPECT_EQ(waits, (std::vector<int>{0, 3000}));
    EXPECT_EQ(DefaultModeDelayMs(L"250ms"), 250);
    EXPECT_EQ(DefaultModeDelayMs(L"-5"), 0);
}

TEST_F(WallModes, AModeCopiedToAWallOfAnotherSizeIsScaled)
{
    AddWall(L"Big", L"FAKE MODEL", 4); // twice as wide
    MODE_RESOURCE m;
    m.oid = L"RT_MODE.x";
    m.wallid = L"W";
    m.windows.window.push_back(ModeWnd({100, 50, 1000, 500}));
    auto big = ConvertModeToWall(*walls, m, L"Big");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->wallid, L"Big");
    ASSERT_EQ(big->windows.window.size(), 1u);
    EXPECT_EQ(big->windows.window.front().rect, (TVK_RECT{200, 50, 2000, 500}));
    EXPECT_TRUE(big->windows.closedwndtype.count(WT_DSP));

    auto same = ConvertModeToWall(*walls, m, L"w"); // the same wall in another letter case
    ASSERT_TRUE(same);
    EXPECT_EQ(same->windows.window.front().rect, (TVK_RECT{100, 50, 1000, 500}));
    EXPECT_FALSE(ConvertModeToWall(*walls, m, L"nowhere"));

    // A source wall without a size copies nothing.
    auto flat = Wall(L"Flat", 1, 1, 0, 0);
    Add({flat});
    m.wallid = L"Flat";
    auto none = ConvertModeToWall(*walls, m, L"Big");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->windows.window.empty());
}

// ---- mode previews ---------------------------------------------------------------------

class ModePreviews : public WallModes {
protected:
    // P1 takes part in previews for the wall's system id "1".
    void Participate()
    {
        std::lock_guard l(wall->SystemsLock());
        wall->processorSystems[L"P1"][L"1"] = false;
    }
    void TearDown() override
    {
        {
            std::lock_guard l(wall->SystemsLock());
            wall->processorSystems.clear();
        }
        driver->opResult = MakeDriverResult(0);
        WallModes::TearDown();
    }
    std::shared_ptr<MODE_RESOURCE> Mode(const wchar_t *id, TVK_RECT rect)
    {
        auto m = std::make_shared<MODE_RESOURCE>();
        m->oid = id;
        m->wallid = L"W";
        m->windows.window.push_back(ModeWnd(rect));
        SLAVE_MODE slave;
        slave.wallid = L"W";
        slave.windows.window.push_back(ModeWnd({0, 0, 50, 50}));
        m->slaveModes.push_back(slave);
        return m;
    }
    std::list<MODE_RESULT> &Results(UserLogSlot &log)
    {
        auto *records = dynamic_cast<TUSERLOG<std::list<MODE_RESULT>> *>(log.get());
        EXPECT_NE(records, nullptr);
        static std::list<MODE_RESULT> none;
        return records ? records->record : none;
    }
    // Starts a preview of one window over the wall's one open window; the
    // processor then reports that it shows the preview.
    void StartPreview()
    {
        Participate();
        OpenOne({0, 0, 1920, 1080});
        std::vector<handlers::ModeRequestItem> items{{Mode(L"RT_MODE.p", {1920, 0, 1920, 1080}), {}, {}}};
        ResponseSlot response;
        UserLogSlot log;
        handlers::PreviewModes(user, *walls, items, response, log);
        ASSERT_TRUE(response);
        ASSERT_EQ(response->status, Code(0));
        ASSERT_EQ(Results(log).size(), 1u);
        EXPECT_TRUE(Results(log).front().SubMode.empty()) << "slave modes are not previewed";
        wall->SetModePreviewState(L"P1", true, L"1");
        ASSERT_TRUE(wall->InModePreview());
    }
    // The wall's windows as (handle, preview flag).
    std::vector<std::pair<int32_t, bool>> Windows()
    {
        std::shared_lock l(wall->WndMgr().Lock());
        std::vector<std::pair<int32_t, bool>> out;
        for (const auto &w : wall->WndMgr().Windows())
            out.push_back({w->rect.left, w->ModePreviewWinType});
        std::sort(out.begin(), out.end());
        return out;
    }
    TVKRESULT EndOnWall(const std::wstring &wallId, const std::wstring &value, UserLogSlot &log)
    {
        svc::PARAM_CONTENT item;
        item.oid = wallId;
        item.value = value;
        ResponseSlot response;
        handlers::EndWallModePreviews(*walls, {item}, response, log);
        EXPECT_TRUE(response);
        return response ? response->status : 0;
    }
};

TEST_F(ModePreviews, APreviewWithoutParticipatingProcessorsIsRefused)
{
    std::vector<handlers::ModeRequestItem> items{{Mode(L"RT_MODE.p", {0, 0, 100, 100}), {}, {}}};
    ResponseSlot response;
    UserLogSlot log;
    handlers::PreviewModes(user, *walls, items, response, log);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, Code(1));
    ASSERT_EQ(Results(log).size(), 1u);
    EXPECT_EQ(Results(log).front().status, Code(0x4005));
    EXPECT_EQ(WindowCount(), 0u);
    EXPECT_TRUE(Calls(L"Create").empty());
}

TEST_F(ModePreviews, ASecondPreviewAndOrdinaryWorkAreRefusedWhileInPreview)
{
    StartPreview();
    EXPECT_EQ(Windows(), (std::vector<std::pair<int32_t, bool>>{{0, false}, {1920, true}}));
    std::vector<handlers::ModeRequestItem> items{{Mode(L"RT_MODE.q", {0, 0, 100, 100}), {}, {}}};
    ResponseSlot response;
    UserLogSlot log;
    handlers::PreviewModes(user, *walls, items, response, log);
    EXPECT_EQ(response->status, Code(1));
    EXPECT_EQ(Results(log).front().status, Code(0x4006));
    handlers::ApplyModes(user, *walls, items, response, log);
    EXPECT_EQ(Results(log).front().status, Code(0x4006));
    EXPECT_EQ(Windows().size(), 2u);
    // A report for a system id the wall does not hold changes nothing.
    wall->SetModePreviewState(L"P1", false, L"9");
    EXPECT_TRUE(wall->InModePreview());
}

TEST_F(ModePreviews, EndingWithApplyKeepsThePreviewedLayout)
{
    StartPreview();
    driver->Clear();
    UserLogSlot log;
    EXPECT_EQ(EndOnWall(L"W", L"1", log), Code(0));
    ASSERT_EQ(Calls(L"ModePreview").size(), 1u);
    EXPECT_NE(Calls(L"ModePreview").front().find(L"bApply=1"), std::wstring::npos) << Calls(L"ModePreview").front();
    EXPECT_NE(Calls(L"ModePreview").front().find(L"winOperType=0"), std::wstring::npos);
    EXPECT_FALSE(wall->InModePreview());
    EXPECT_EQ(Windows(), (std::vector<std::pair<int32_t, bool>>{{1920, false}})) << "the preview became the wall's";
    ASSERT_EQ(Results(log).size(), 1u);
    EXPECT_EQ(Results(log).front().wallid, L"W");
    EXPECT_TRUE(Results(log).front().oid.empty());
    ASSERT_EQ(Results(log).front().statustree.size(), 1u);
    EXPECT_EQ(Results(log).front().statustree.front().oid, L"P1");
    // Out of preview: the wall takes ordinary work again.
    EXPECT_NE(OpenOne({0, 0, 100, 100}), 0u);
}

TEST_F(ModePreviews, EndingWithoutApplyDropsThePreview)
{
    StartPreview();
    driver->Clear();
    UserLogSlot log;
    // Anything but "1" drops the preview, an empty value too.
    EXPECT_EQ(EndOnWall(L"W", L"", log), Code(0));
    ASSERT_EQ(Calls(L"ModePreview").size(), 1u);
    EXPECT_NE(Calls(L"ModePreview").front().find(L"bApply=0"), std::wstring::npos);
    EXPECT_FALSE(wall->InModePreview());
    EXPECT_EQ(Windows(), (std::vector<std::pair<int32_t, bool>>{{0, false}}));

    // No processor in preview now: no command, success.
    driver->Clear();
    EXPECT_EQ(EndOnWall(L"W", L"1", log), Code(0));
    EXPECT_TRUE(Calls(L"ModePreview").empty());
}

// While a wall previews a mode, a replace for the preview's own windows (the
// entries' flag) is taken and keeps the window a preview window; a replace
// for the wall's own windows waits for the end of the preview.
TEST_F(ModePreviews, OnlyThePreviewsOwnWindowsAreReplacedWhileInPreview)
{
    StartPreview();
    uint32_t own = 0, previewed = 0;
    {
        std::shared_lock l(wall->WndMgr().Lock());
        for (const auto &w : wall->WndMgr().Windows())
            (w->ModePreviewWinType ? previewed : own) = w->handle;
    }
    ASSERT_NE(own, 0u);
    ASSERT_NE(previewed, 0u);
    auto entry = [](int32_t handle, bool preview, TVK_RECT rect = {}) {
        INNER_REPLACED_WND_PARAM e;
        e.handle = handle;
        e.rect = rect;
        e.flag = preview;
        e.spathroad = SignalRoad(L"S2");
        return e;
    };
    struct Refused {
        const char *what;
        INNER_REPLACED_WND_PARAM entry;
        TVKRESULT answer;      // of the call
        uint32_t entryStatus;  // of the entry's result (0: none answered)
    };
    const Refused refused[] = {
        {"a window of the wall's own", entry(int32_t(own), false), Code(0x4006), 0},
        {"the wall's own window named as a preview's", entry(int32_t(own), true), Code(1), 0x4005},
        {"no window there: a preview's replace opens none", entry(-1, true, {100, 100, 300, 300}), Code(1), 0x3001},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        driver->Clear();
        std::list<INNER_REPLACED_WND_PARAM> request{c.entry};
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->ReplaceWnd(user, request, results, false), c.answer);
        if (c.entryStatus) {
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results.front()->status, Code(c.entryStatus));
        } else {
            EXPECT_TRUE(results.empty());
        }
        EXPECT_EQ(Windows(), (std::vector<std::pair<int32_t, bool>>{{0, false}, {1920, true}}));
        EXPECT_TRUE(Calls(L"Create").empty());
        EXPECT_TRUE(wall->InModePreview());
    }

    driver->Clear();
    std::list<INNER_REPLACED_WND_PARAM> request{entry(int32_t(previewed), true)};
    std::list<WndOpResultTreePtr> results;
    ASSERT_EQ(wall->ReplaceWnd(user, request, results, false), Code(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0));
    EXPECT_TRUE(wall->InModePreview()) << "the preview goes on";
    EXPECT_EQ(Windows(), (std::vector<std::pair<int32_t, bool>>{{0, false}, {1920, true}}))
        << "the wall's own window stays and the replaced one is still the preview's";
    auto signalAt = [&](int32_t left) {
        std::shared_lock l(wall->WndMgr().Lock());
        for (const auto &w : wall->WndMgr().Windows())
            if (w->rect.left == left && !w->spathroad.empty())
                return w->spathroad.front().src.oid;
        return std::wstring();
    };
    EXPECT_EQ(signalAt(1920), L"S2");
    EXPECT_EQ(signalAt(0), L"S9");

    // Kept: the replaced preview window becomes the wall's with its new signal.
    UserLogSlot log;
    EXPECT_EQ(EndOnWall(L"W", L"1", log), Code(0));
    EXPECT_EQ(Windows(), (std::vector<std::pair<int32_t, bool>>{{1920, false}}));
    EXPECT_EQ(signalAt(1920), L"S2");
}

TEST_F(ModePreviews, AnUnknownWallShowsInItsResultOnlyAndARefusedEndFails)
{
    Participate();
    UserLogSlot log;
    EXPECT_EQ(EndOnWall(L"nowhere", L"1", log), Code(0));
    EXPECT_EQ(Results(log).front().status, Code(0x2011));

    StartPreview();
    driver->opResult = MakeDriverResult(0x2001);
    EXPECT_EQ(EndOnWall(L"W", L"1", log), Code(1));
    EXPECT_TRUE(wall->InModePreview()) << "a processor that refused the end stays in preview";
    EXPECT_EQ(Windows(), (std::vector<std::pair<int32_t, bool>>{{0, false}, {1920, true}}))
        << "nothing settles while the preview shows";
}

TEST_F(ModePreviews, AMissingModeFailsAStartOnWallsButNotAnEnd)
{
    svc::PARAM_CONTENT item;
    item.oid = L"RT_MODE.none";
    item.value = L"W";
    ResponseSlot response;
    UserLogSlot log;
    handlers::PreviewModesOnWalls(user, *walls, {item}, response, log);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, Code(1));
    ASSERT_EQ(Results(log).size(), 1u);
    EXPECT_EQ(Results(log).front().status, Code(0x2006));

    item.value = L"1";
    handlers::EndModePreviews(user, *walls, {item}, response, log);
    EXPECT_EQ(response->status, Code(0)) << "a missing mode shows only in its result";
    ASSERT_EQ(Results(log).size(), 1u);
    EXPECT_EQ(Results(log).front().status, Code(0x2006));
    EXPECT_TRUE(Results(log).front().wallid.empty());
}

} // namespace

// The layout a mode keeps of a wall: the windows it can bring back, each
// road in its simple form (distinct sources), a split window once whole.
TEST(ModeLayout, TheWindowsAModeKeepsOfTheWall)
{
    WallFixture fx;
    auto wall = fx.Build(Wall(L"W", 1, 2)); // 3840 x 1080
    auto road = [](std::initializer_list<const wchar_t *> sources) {
        std::list<WND_SPATH_NODE> out;
        for (const wchar_t *s : sources) {
            WND_SPATH_NODE n;
            n.src.oid = s;
            n.src.type = RT_SIGNAL;
            n.dest.oid = L"P1";
            n.dest.type = RT_PROCESSOR;
            n.dest.channel = 5;
            WND_SPATH_ROUTE hop;
            hop.oid = L"M";
            hop.type = RT_MATRIX;
            n.routing.push_back(hop);
            out.push_back(n);
        }
        return out;
    };
    auto add = [&](uint32_t handle, int32_t type, TVK_RECT rect, std::list<WND_SPATH_NODE> r) {
        WndPtr w = Window(handle, type, rect);
        w->spathroad = std::move(r);
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().AddWnd(w);
        return w;
    };
    add(1, WT_DSP, {0, 0, 1920, 1080}, road({L"S1", L"S1", L"S2"})); // over two processors: S1 once
    add(2, WT_DVP, {3000, 0, 841, 500}, road({L"S3"}));              // one pixel beyond the wall
    add(3, WT_DVP, {2999, 0, 841, 500}, road({L"S3"}));              // its right edge on the wall's
    add(4, WT_DAP, {0, 0, 100, 100}, {});                            // an application without a source
    add(5, WT_DAP, {-2, 0, 100, 100}, road({L"S4"}));                // left of the wall
    add(6, WT_DSP, {0, 0, 100, 100}, road({L"S5"}))->ModePreviewWinType = true;
    add(7, WT_DSP, {0, 0, 100, 100}, road({L"S6"}))->mirrorId = 12; // a mirror wall's copy
    add(8, WT_DSP, {0, 0, 100, 100}, road({L"S7"}))->mirrorId = 12u | static_cast<uint32_t>(MASTER_MIRROR_ID);
    auto group = std::make_shared<SubWndInfo>();
    group->rect = {100, 0, 1000, 500};
    group->members = {9, 10};
    add(9, WT_DSP, {100, 0, 500, 500}, road({L"S8"}))->subWndInfo = group;
    add(10, WT_DSP, {600, 0, 500, 500}, road({L"S8"}))->subWndInfo = group;

    std::list<MODE_WINDOW> kept;
    {
        std::shared_lock l(wall->Lock());
        wall->CollectWndsForMode(kept);
    }
    std::vector<std::wstring> sources;
    for (const auto &m : kept) {
        std::wstring text;
        for (const auto &n : m.spathroad) {
            text += (text.empty() ? L"" : L",") + n.src.oid;
            EXPECT_TRUE(n.dest.oid.empty()) << "a processor window keeps its sources only";
            EXPECT_TRUE(n.routing.empty());
        }
        sources.push_back(text);
    }
    EXPECT_EQ(sources, (std::vector<std::wstring>{L"S1,S2", L"S3", L"S7", L"S8"}));
    EXPECT_EQ(kept.back().rect, (TVK_RECT{100, 0, 1000, 500})) << "the split window whole";

    // A wall object without a record keeps nothing.
    CWall bare(nullptr, nullptr, fx.walls.get());
    std::list<MODE_WINDOW> none;
    bare.CollectWndsForMode(none);
    EXPECT_TRUE(none.empty());
}

// A mode's result entries are judged as the engine accepts results: a
// processor's off-line answer passes only while windows may open on
// off-line devices, on the entry itself or on a child of a successful one;
// any other failing child fails the entry; a window result takes its code.
TEST(ModeResults, OfflineAnswersPassOnlyWhileWindowsMayOpenOnOfflineDevices)
{
    const uint64_t offline = MakeDriverResult(0x1005);
    const uint64_t refused = MakeMasterResult(0x3001);
    auto device = [](uint64_t status, std::list<uint64_t> children = {}) {
        OpStatTree t;
        t.status = status;
        for (uint64_t c : children)
            t.subroutine.push_back(OpStatTree{L"", L"", c, L"", 0, {}, {}});
        return t;
    };
    struct Case {
        const char *name;
        OpStatTree entry;
        bool whenOn;
        bool whenOff;
    };
    const std::vector<Case> cases = {
        {"success", device(MakeMasterResult(0)), true, true},
        {"an off-line processor", device(offline), true, false},
        {"an off-line child", device(MakeMasterResult(0), {MakeMasterResult(1), offline}), true, false},
        {"a child answering 1", device(MakeMasterResult(0), {MakeMasterResult(1)}), true, true},
        {"a refusing child", device(MakeMasterResult(0), {refused}), false, false},
        {"a refusal", device(refused), false, false},
    };
    for (const auto &c : cases) {
        MODE_RESULT r;
        r.statustree.push_back(c.entry);
        EXPECT_EQ(ModeResultSucceeded(r, true), c.whenOn) << c.name;
        EXPECT_EQ(ModeResultSucceeded(r, false), c.whenOff) << c.name;
        // The same entry in a slave mode's part.
        MODE_RESULT slave;
        slave.SubMode.emplace_back().statustree.push_back(c.entry);
        EXPECT_EQ(ModeResultSucceeded(slave, false), c.whenOff) << c.name;
    }

    MODE_RESULT windows;
    auto &opened = windows.open.emplace_back(std::make_unique<WndOpResultTree>());
    opened->status = MakeMasterResult(0);
    opened->statustree.push_back(device(refused));
    EXPECT_FALSE(ModeResultSucceeded(windows, true));
    EXPECT_EQ(opened->status, refused) << "the window result takes its refusing child's code";
    opened->status = offline;
    opened->statustree.clear();
    EXPECT_TRUE(ModeResultSucceeded(windows, true));
    EXPECT_FALSE(ModeResultSucceeded(windows, false));
}
