// Moving a window end to end: a window opened on the simulated
// text-protocol processor is moved through the library's exported move
// request; the simulator gets the driver's move text (the window's device
// id and the input it shows), a second client the pushed move message. A
// move off the wall is refused and reaches no device.
#include "e2e_wall_fixture.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include <gtest/gtest.h>

#include <optional>

using namespace e2e;

namespace {

class WallMove : public WallWithDevicesE2E {};

} // namespace

TEST_F(WallMove, AMovedWindowReachesTheProcessorWithItsInputAndIsAnnounced)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(Pushed(kMsgOpenWnd, 1500).size(), 1u);

    std::wstring end;
    const TVK_RECT target{100, 50, 800, 600};
    const std::uint64_t moved = MoveWndSTL(kE2eWall, static_cast<std::int32_t>(handle), &target, end, kE2eWaitMs);
    EXPECT_EQ(moved, Master(0)) << Hex(moved);
    // Device window 0 (the first of system 1), still collected from input 5.
    EXPECT_TRUE(WaitUntil([&] { return CountLoggedPrefix("<move, 0, 5, ") == 1; }, 5000));
    auto pushed = Pushed(kMsgMoveWnd, 1500);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_NE(pushed.front().xml.find(std::to_string(handle)), std::string::npos) << pushed.front().xml;

    // Off the wall: refused, nothing sent, nothing announced.
    const TVK_RECT off{3000, 0, 1920, 1080};
    const std::uint64_t refused = MoveWndSTL(kE2eWall, static_cast<std::int32_t>(handle), &off, end, kE2eWaitMs);
    EXPECT_EQ(refused, Master(0x3010)) << Hex(refused);
    EXPECT_EQ(CountLoggedPrefix("<move,"), 1u);
    EXPECT_TRUE(Pushed(kMsgMoveWnd, 800).empty());
}

// A replace entry naming no window opens one at its place; refused there
// (outside the wall), its result in the request's detail carries the
// window's record, so the result window's line names its signal.
TEST_F(WallMove, AReplaceOpeningWhereNoWindowIsNamesTheSignalItCouldNotShow)
{
    std::list<REPLACED_WND_PARAM> entries(1);
    entries.front().type = 2; // WT_DSP
    entries.front().rect = {5000, 0, 1920, 1080};
    entries.front().spathroad = E2eWindow({0, 0, 100, 100}).spathroad;
    std::list<WndOpResult> results;
    std::wstring end;
    EXPECT_NE(ReplacedMultiWndSTL(kE2eWall, entries, results, end, kE2eWaitMs), Master(0));
    ASSERT_FALSE(end.empty());
    std::list<WND_ERROR_INFO> details;
    ASSERT_EQ(GetWndErrorInfoSTL(end, details, kE2eWaitMs, nullptr), Master(0));
    ASSERT_EQ(details.size(), 1u);
    ASSERT_EQ(details.front().window.size(), 1u);
    const WndOpResultTree &refused = details.front().window.front();
    EXPECT_NE(refused.status & 0xFFFFFFFFu, 0u) << Hex(refused.status);
    ASSERT_TRUE(refused.window);
    ASSERT_FALSE(refused.window->spathroad.empty()) << "the refused window's result names no signal";
    EXPECT_EQ(refused.window->spathroad.front().src.oid, kE2eSignal);
    EXPECT_EQ(CountLoggedPrefix("<open,"), 0u);
}

// A replace and a window option through the library's exports: the client
// and the master read each other's records, and the answers carry the
// wall's per-window statuses.
TEST_F(WallMove, AReplaceAndALockThroughTheLibrarysExports)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
    ASSERT_EQ(Pushed(kMsgOpenWnd, 1500).size(), 1u);
    std::wstring end;

    // The signal again: the processor shows it anew under the same id (the
    // driver cannot exchange an input in place, so close and reopen); a
    // window the wall does not hold is answered by itself.
    std::list<REPLACED_WND_PARAM> entries(2);
    entries.front().handle = static_cast<std::int32_t>(handle);
    entries.back().handle = 4242;
    for (auto &e : entries)
        e.spathroad = E2eWindow({0, 0, 100, 100}).spathroad;
    std::list<WndOpResult> results;
    EXPECT_EQ(ReplacedMultiWndSTL(kE2eWall, entries, results, end, kE2eWaitMs), Master(1));
    std::map<std::uint32_t, std::uint64_t> got;
    for (const auto &r : results)
        got[r.handle] = r.status;
    EXPECT_EQ(got, (std::map<std::uint32_t, std::uint64_t>{{handle, Master(0)}, {4242, Master(0x3001)}}));
    EXPECT_TRUE(WaitUntil([&] { return CountLoggedPrefix("<open,") == 2; }, 5000));
    EXPECT_EQ(CountLoggedPrefix("<shut,"), 1u);

    // Locked by its style, the window no longer moves.
    DEVICE_OPTION_VALUE lock;
    lock.oid = L"WinLock";
    lock.value = L"1";
    const std::uint64_t locked = SetWindowOptionSTL(kE2eWall, static_cast<int>(handle), lock, kE2eWaitMs);
    if (locked == Master(0)) {
        const TVK_RECT target{100, 50, 800, 600};
        EXPECT_EQ(MoveWndSTL(kE2eWall, static_cast<std::int32_t>(handle), &target, end, kE2eWaitMs), Master(0x3000));
        EXPECT_EQ(CountLoggedPrefix("<move,"), 0u);
    } else {
        // A driver that refuses the option leaves the style as it was.
        ADD_FAILURE() << "the window option was refused: " << Hex(locked);
    }
}

// The one-window replace export names the signal as the road's source,
// which is what the master searches a road from: the window shows the
// signal anew under its id. A window the wall does not hold and a signal
// that is not stored are answered by themselves (the window keeps its signal).
TEST_F(WallMove, OneWindowReplacedThroughTheExportShowsTheSignal)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
    ASSERT_EQ(Pushed(kMsgOpenWnd, 1500).size(), 1u);
    std::wstring end;
    const std::uint64_t r =
        ReplacedWndSTL(kE2eWall, static_cast<std::int32_t>(handle), kE2eSignal, end, kE2eWaitMs, false);
    EXPECT_EQ(r, Master(0)) << Hex(r);
    EXPECT_TRUE(WaitUntil([&] { return CountLoggedPrefix("<open,") == 2; }, 5000));

    struct Case {
        const char *what;
        std::int32_t handle;
        const wchar_t *signal;
        const wchar_t *wall;
        std::uint64_t status;
    };
    const Case cases[] = {
        {"no such window", 4242, kE2eSignal, kE2eWall, Master(0x3001)},
        // Refused as the open refuses it, before anything is sent.
        {"no such signal", static_cast<std::int32_t>(handle), L"RT_SIGNAL.none", kE2eWall, Master(0x2006)},
        // A wall id the registry does not hold belongs to the multi-device
        // walls, which hold no such window: nothing to answer for.
        {"no wall of the registry", static_cast<std::int32_t>(handle), kE2eSignal, L"RT_WALL.none", Master(0)},
    };
    for (const Case &c : cases) {
        const std::uint64_t got = ReplacedWndSTL(c.wall, c.handle, c.signal, end, kE2eWaitMs, false);
        EXPECT_EQ(got, c.status) << c.what << " " << Hex(got);
    }
    // The refused signal closed nothing on the processor.
    EXPECT_EQ(CountLoggedPrefix("<shut,"), 1u);
    // The window is still there with its signal.
    std::map<std::uint32_t, std::uint64_t> closed;
    EXPECT_EQ(CloseWnd({handle}, closed), Master(0));
    EXPECT_EQ(closed[handle], Master(0));
}

// The wall's window list ("Run information" → Windows) names the user,
// address and client of the session that opened each window; a window
// replaced by a signal dropped onto it is the replacing session's as an
// opened one is (its row was left without them).
TEST_F(WallMove, AReplacedWindowIsListedWithTheUserAndAddressOfTheSessionThatReplacedIt)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
    ASSERT_EQ(Pushed(kMsgOpenWnd, 1500).size(), 1u);
    const auto listed = [&](std::uint32_t id) {
        std::list<TVK_WINDOW> windows;
        EXPECT_EQ(QuickEnumWallWndSTL(kE2eWall, windows, 2, kE2eWaitMs), Master(0));
        for (const auto &w : windows)
            if (w.handle == id)
                return std::optional<TVK_WINDOW>(w);
        return std::optional<TVK_WINDOW>();
    };
    const auto opened = listed(handle);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->user, kAdmin);
    EXPECT_NE(opened->ip.find(L"127.0.0.1"), std::wstring::npos) << std::string(opened->ip.begin(), opened->ip.end());
    EXPECT_EQ(opened->UserAgent, L"e2e");

    std::wstring end;
    const std::uint64_t r =
        ReplacedWndSTL(kE2eWall, static_cast<std::int32_t>(handle), kE2eSignal, end, kE2eWaitMs, false);
    ASSERT_EQ(r, Master(0)) << Hex(r);
    const auto replaced = listed(handle);
    ASSERT_TRUE(replaced) << "the replaced window keeps its id";
    EXPECT_EQ(replaced->user, kAdmin);
    EXPECT_EQ(replaced->ip, opened->ip);
    EXPECT_EQ(replaced->UserAgent, L"e2e");
    std::map<std::uint32_t, std::uint64_t> closed;
    EXPECT_EQ(CloseWnd({handle}, closed), Master(0));
}

// Listing the windows of a wall and asking for a window's road, through the
// library's exports: the open window and its road, and the answers for a
// window or a wall that is not there.
TEST_F(WallMove, WindowListsAndRoadsAndTheirFailures)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
    std::list<TVK_WINDOW> windows;
    ASSERT_EQ(EnumWallWndSTL(kE2eWall, windows, 0, kE2eWaitMs), Master(0));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.front().handle, handle);

    std::wstring end;
    std::list<WND_SPATH_NODE> road;
    ASSERT_EQ(GetWndSPathRoadSTL(kE2eWall, handle, road, kE2eWaitMs, end), Master(0));
    ASSERT_FALSE(road.empty());

    struct Case {
        const char *what;
        std::function<std::uint64_t()> call;
        std::uint64_t status;
    };
    std::list<TVK_WINDOW> none;
    std::list<WND_SPATH_NODE> noRoad;
    const Case cases[] = {
        // A wall id the registry does not hold lists the multi-device walls'
        // windows, of which there are none.
        {"list, no such wall", [&] { return EnumWallWndSTL(L"RT_WALL.none", none, 0, kE2eWaitMs); }, Master(0)},
        {"road, no such window",
         [&] { return GetWndSPathRoadSTL(kE2eWall, 4242, noRoad, kE2eWaitMs, end); }, Master(1)},
        {"road, no such wall",
         [&] { return GetWndSPathRoadSTL(L"RT_WALL.none", handle, noRoad, kE2eWaitMs, end); }, Master(1)},
    };
    for (const Case &c : cases) {
        const std::uint64_t got = c.call();
        EXPECT_EQ(got, c.status) << c.what << " " << Hex(got);
    }
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(noRoad.empty());
}

// Moves and polling through the library's exports, answered per window or
// per wall: a window the wall does not hold, a wall the master does not
// know; polling names no window in its answer (a missing one is skipped).
TEST_F(WallMove, MoveAndPollingFailuresThroughTheExports)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
    std::wstring end;
    const TVK_RECT target{100, 50, 800, 600};
    std::list<WndOpResult> results;
    auto polling = [&](const std::wstring &wall, std::int32_t window) {
        SET_WND_POLLING_PARAM p;
        p.handle = window;
        WND_POLLING_INFO item;
        item.polling_preID = kE2eSignal;
        item.polling_defaultTime = L"5";
        p.pollingWndInfo = {item, item};
        return SetMultiWndPollingSTL(wall, {p}, results, end, kE2eWaitMs);
    };
    struct Case {
        const char *what;
        std::function<std::uint64_t()> call;
        std::uint64_t status;
    };
    const Case cases[] = {
        {"move, no such window", [&] { return MoveWndSTL(kE2eWall, 4242, &target, end, kE2eWaitMs); },
         Master(0x3001)},
        {"move, no such wall",
         [&] { return MoveWndSTL(L"RT_WALL.none", static_cast<std::int32_t>(handle), &target, end, kE2eWaitMs); },
         Master(0x2011)},
        {"polling, no such window", [&] { return polling(kE2eWall, 4242); }, Master(0)},
        {"polling, no such wall", [&] { return polling(L"RT_WALL.none", static_cast<std::int32_t>(handle)); },
         Master(0x2011)},
    };
    for (const Case &c : cases) {
        const std::uint64_t got = c.call();
        EXPECT_EQ(got, c.status) << c.what << " " << Hex(got);
    }
    EXPECT_EQ(CountLoggedPrefix("<move,"), 0u);
}
