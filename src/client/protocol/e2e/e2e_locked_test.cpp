// Locked windows and window options end to end: a window opened on the
// simulated text-protocol processor and locked through the window option
// "WinLock" is neither closed, nor replaced, nor moved (each answered
// 0x3000 for it), the simulator receives nothing and no window message is
// pushed; unlocked, it closes. An operator without rights on the wall
// (user option "walloption" 2) changes no window's options. A signal that
// may show in one window of the system is refused on a second wall even
// within the same request.
#include "e2e_wall_fixture.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

class WallLocked : public WallWithDevicesE2E {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("outsider", "pw-outsider", true) + "\n" +
               "UPDATE RT_USER SET WALLOPTION = 2 WHERE OID = 'RT_USER.outsider';\n";
    }
    std::uint64_t Option(std::uint32_t handle, const wchar_t *key)
    {
        DEVICE_OPTION_VALUE option;
        option.oid = key;
        option.value = L"1";
        return SetWindowOptionSTL(kE2eWall, static_cast<int>(handle), option, kE2eWaitMs);
    }
    // Every command the simulator got that acts on a window.
    size_t WindowCommands()
    {
        size_t n = 0;
        for (const char *word : {"<open,", "<move,", "<shut,", "<rset,", "<Torb,"})
            n += CountLoggedPrefix(word);
        return n;
    }
};

} // namespace

TEST_F(WallLocked, ALockedWindowIsNotClosedReplacedOrMovedUntilItIsUnlocked)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
    ASSERT_EQ(Pushed(kMsgOpenWnd, 1500).size(), 1u);
    ASSERT_EQ(Option(handle, L"WinLock"), Master(0));
    sim.ClearCommands();
    std::wstring end;

    std::map<std::uint32_t, std::uint64_t> closed;
    EXPECT_EQ(CloseWnd({handle}, closed), Master(1));
    EXPECT_EQ(closed[handle], Master(0x3000)) << Hex(closed[handle]);

    std::list<REPLACED_WND_PARAM> entries(1);
    entries.front().handle = static_cast<std::int32_t>(handle);
    entries.front().spathroad = E2eWindow({0, 0, 100, 100}).spathroad;
    std::list<WndOpResult> replaced;
    EXPECT_EQ(ReplacedMultiWndSTL(kE2eWall, entries, replaced, end, kE2eWaitMs), Master(1));
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced.front().status, Master(0x3000)) << Hex(replaced.front().status);

    const TVK_RECT target{100, 50, 800, 600};
    EXPECT_EQ(MoveWndSTL(kE2eWall, static_cast<std::int32_t>(handle), &target, end, kE2eWaitMs), Master(0x3000));

    // Nothing reached the processor, nothing was announced.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(WindowCommands(), 0u);
    for (std::uint32_t code : {kMsgOpenWnd, kMsgMoveWnd, kMsgCloseWnd})
        EXPECT_TRUE(Pushed(code, 300).empty()) << std::hex << code;

    // Unlocked, the window closes.
    ASSERT_EQ(Option(handle, L"WinUnock"), Master(0));
    closed.clear();
    EXPECT_EQ(CloseWnd({handle}, closed), Master(0));
    EXPECT_EQ(closed[handle], Master(0));
    EXPECT_TRUE(Logged("<shut,0>"));
    EXPECT_EQ(Pushed(kMsgCloseWnd, 1500).size(), 1u);
}

TEST_F(WallLocked, AnOperatorWithoutWallRightsChangesNoWindowsOptions)
{
    std::uint32_t handle = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
    qsvtest::MasterClient outsider;
    ASSERT_TRUE(outsider.Connect(master.port));
    ASSERT_EQ(*outsider.Login("outsider", "pw-outsider").status, Master(0));
    sim.ClearCommands();
    const std::string id = std::to_string(handle);
    for (const char *key : {"WinImageSetTop", "WinLock", "WinImageHide"}) {
        const qsvtest::Reply r = outsider.Request(
            0x3011, "<request version=\"1\"><record wallid=\"" + pugi::as_utf8(kE2eWall) + "\" handle=\"" + id +
                        "\"><list><item>" + id + "</item></list><option oid=\"" + key +
                        "\" value=\"1\"/></record></request>");
        ASSERT_TRUE(r.status) << key;
        EXPECT_EQ(*r.status, Master(1)) << key << ": " << r.xml;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(WindowCommands(), 0u);
    // Still unlocked: the administrator closes it.
    std::map<std::uint32_t, std::uint64_t> closed;
    EXPECT_EQ(CloseWnd({handle}, closed), Master(0));
    EXPECT_EQ(closed[handle], Master(0));
}

namespace {

// The demo's devices with a signal of the model "DIST" (one window in the
// whole system) and a second wall on the same processor outputs.
class WallSingleWindowSignal : public WallE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallE2E::SetUp());
        auto signal = demo::SignalRecord(kE2eSignal);
        signal->model = L"DIST";
        ASSERT_EQ(DriverWallE2E::AddDevices(signal, demo::ProcessorRecord(kE2eProcessor, kE2eSignal, sim.Port()),
                                            demo::WallRecord(kE2eWall, kE2eProcessor)),
                  Master(0));
        std::wstring end;
        const TVK_RES_TYPE wallType = RT_WALL;
        ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {demo::WallRecord(kSecondWall, kE2eProcessor, L"e2e second")},
                                   end, kE2eWaitMs),
                  Master(0));
        ASSERT_TRUE(WaitProcessorLinked()) << "the master's driver never reached the simulator";
    }
    static constexpr const wchar_t *kSecondWall = L"RT_WALL.e2e-second";
};

} // namespace

// One request opening the signal on two walls: the entry of the second wall
// finds the window the first entry opened and opens nothing.
TEST_F(WallSingleWindowSignal, OneRequestShowsItOnOneWallOnly)
{
    CREATE_WALL_WND_PARAM first, second;
    first.oid = kE2eWall;
    first.window = {E2eWindow({0, 0, 1920, 1080})};
    second.oid = kSecondWall;
    second.window = {E2eWindow({1920, 0, 1920, 1080})};
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    std::wstring end;
    CreateMultiWndSTL({first, second}, out, end, kE2eWaitMs);
    size_t opened = 0;
    for (const auto &wall : out)
        for (const auto &w : wall.open)
            opened += w.status == Master(0) && w.handle != 0 ? 1 : 0;
    EXPECT_EQ(opened, 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(CountLoggedPrefix("<open,"), 1u);
    std::list<TVK_WINDOW> onSecond;
    ASSERT_EQ(EnumWallWndSTL(kSecondWall, onSecond, 0, kE2eWaitMs), Master(0));
    EXPECT_TRUE(onSecond.empty());
}

namespace {

// The failed open rows of the user log.
size_t FailedOpenRows()
{
    QUERY_USERLOG_PARAM q;
    q.maxcount = 1000;
    QUERYUSERLOGRESULT log;
    std::wstring end;
    if (QueryUserlogSTL(q, &log, kE2eWaitMs, &end) != Master(0))
        return 0;
    size_t n = 0;
    for (const auto &row : log.log)
        n += row && row->action == L"COMMAND_CREATE_WINDOW" && row->status == Master(1) ? 1 : 0;
    return n;
}

} // namespace

// An open stopped at a window of the single-window signal fails, never
// passes for done: the stopping entry and each behind it answer 0x3015
// (with no wall id, as the answer's entries always had), the request fails,
// nothing of theirs reaches the processor, an entry handled before keeps
// its window, and the user log holds a failed row whose detail names each
// stopped wall with the reason, so the result window says why.
TEST_F(WallSingleWindowSignal, AStoppedOpenFailsWithTheReasonForEachEntryItStopped)
{
    const std::uint64_t kShown = Master(0x3015);
    const TVK_RECT left{0, 0, 1920, 1080}, right{1920, 0, 1920, 1080};
    auto entry = [](const wchar_t *wall, std::list<CREATE_WND_PARAM> windows) {
        CREATE_WALL_WND_PARAM p;
        p.oid = wall;
        p.window = std::move(windows);
        return p;
    };
    struct Case {
        const char *what;
        bool shownBefore;                     // a window shows the signal before the request
        std::list<CREATE_WALL_WND_PARAM> request;
        size_t opened;                        // entries handled before the stop, one window each
        std::vector<const wchar_t *> stopped; // the walls of the entries stopped, in order
    };
    const Case cases[] = {
        {"a window shows it already", true, {entry(kSecondWall, {E2eWindow(right)})}, 0, {kSecondWall}},
        {"two in one entry", false, {entry(kE2eWall, {E2eWindow(left), E2eWindow(right)})}, 0, {kE2eWall}},
        {"an entry behind the stopping one",
         false,
         {entry(kE2eWall, {E2eWindow(left)}), entry(kSecondWall, {E2eWindow(right)}), entry(kE2eWall, {})},
         1,
         {kSecondWall, kE2eWall}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.shownBefore) {
            std::uint32_t handle = 0;
            ASSERT_EQ(OpenOne(left, handle), Master(0));
            ASSERT_NE(handle, 0u);
        }
        const size_t failedRows = FailedOpenRows();
        sim.ClearCommands();

        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        std::wstring end;
        EXPECT_EQ(CreateMultiWndSTL(c.request, out, end, kE2eWaitMs), Master(1));
        ASSERT_EQ(out.size(), c.request.size());
        auto answer = out.begin();
        for (size_t i = 0; i < c.opened; ++i, ++answer) {
            EXPECT_EQ(answer->wallid, kE2eWall);
            EXPECT_EQ(answer->status, Master(0)) << Hex(answer->status);
            ASSERT_EQ(answer->open.size(), 1u);
            EXPECT_EQ(answer->open.front().status, Master(0));
            EXPECT_NE(answer->open.front().handle, 0u);
        }
        for (; answer != out.end(); ++answer) {
            EXPECT_TRUE(answer->wallid.empty()) << Narrow(answer->wallid);
            EXPECT_EQ(answer->status, kShown) << Hex(answer->status);
            EXPECT_TRUE(answer->open.empty());
        }
        // Only the windows of the entries handled before reach the processor:
        // the master sends a request's commands before it answers, so once
        // theirs have arrived there is nothing more to come.
        EXPECT_TRUE(WaitUntil([&] { return CountLoggedPrefix("<open,") >= c.opened; }, 5000));
        EXPECT_EQ(CountLoggedPrefix("<open,"), c.opened);

        // The user log's row failed; its detail names each stopped wall.
        EXPECT_TRUE(WaitUntil([&] { return FailedOpenRows() == failedRows + 1; }, 5000));
        ASSERT_FALSE(end.empty());
        std::list<WND_ERROR_INFO> details;
        ASSERT_EQ(GetWndErrorInfoSTL(end, details, kE2eWaitMs, nullptr), Master(0));
        ASSERT_EQ(details.size(), c.request.size());
        auto detail = std::next(details.begin(), static_cast<std::ptrdiff_t>(c.opened));
        for (const wchar_t *wall : c.stopped) {
            ASSERT_NE(detail, details.end());
            EXPECT_EQ(detail->oid, wall);
            EXPECT_EQ(detail->status, kShown) << Hex(detail->status);
            ++detail;
        }

        // Every window closed again for the next case.
        for (const wchar_t *wall : {kE2eWall, kSecondWall}) {
            std::list<TVK_WINDOW> windows;
            ASSERT_EQ(EnumWallWndSTL(wall, windows, 0, kE2eWaitMs), Master(0));
            std::set<std::uint32_t> handles;
            for (const auto &w : windows)
                handles.insert(w.handle);
            if (handles.empty())
                continue;
            std::map<std::uint32_t, std::uint64_t> closed;
            std::wstring closeEnd;
            ASSERT_EQ(CloseMultiWndSTL(wall, handles, 0, closed, closeEnd, kE2eWaitMs, false, nullptr), Master(0));
        }
    }
}
