// The Orv620T model (compiled in) against the simulated Connection kit: the
// login, the kit numbering of windows and screens, online systems, device
// ability, test patterns, window options, and the network events of the kit.
#include "kit_fixture.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Orv620T/KitClient.h>

#include <atomic>
#include <thread>

namespace {

using namespace kittest;
using namespace orv620t;

// Drives the model directly, without the driver loader: a test builds a command from a name and
// text parameters, passes it to Execute, and compares the result and the reply with the
// simulator's windows, stacking order and call record. The model must be connected before commands
// succeed, and it keeps a login, a window table and the list of systems between them. Faults, call
// delays and the login hook are set on the simulator, outside the model, so tests that go on to
// expect normal behavior clear them first. The later tests add threads to check how events,
// commands and disconnects exclude each other.
TEST_F(KitModel, ConnectLogsInOnceAndACommandBeforeAnyConnectFails)
{
    auto model = Make();
    drvfw::ProcessorReply reply;
    auto cmd = Command(L"ENUMONLINESYSTEM");
    EXPECT_EQ(model->Execute(cmd, reply), MakeDriverResult(4100));
    EXPECT_TRUE(reply.systems.empty());
    EXPECT_EQ(model->Connect(kHost, kPort, L"u", L"p", {}), kOk);
    EXPECT_TRUE(model->IsOnline());
    EXPECT_TRUE(model->IsConnected(kHost, kPort));
    // Connecting again with the same data reuses the live login, so the count of Login calls stays
    // at 1.
    EXPECT_EQ(model->Connect(kHost, kPort, L"u", L"p", {}), kOk);
    EXPECT_EQ(Count("Login"), 1);
    EXPECT_EQ(TConnection::sim::LoggedIn(kHostA, kPort), 1);
    // Another port: the old login ends.
    EXPECT_FALSE(model->IsConnected(kHost, kPort + 1));
    // IsConnected is more than a query: asked about port 8001 it answers false and also ends the
    // login on 8000, without any call to Disconnect. The Disconnect that follows finds nothing to
    // end and leaves the count at 0.
    EXPECT_EQ(TConnection::sim::LoggedIn(kHostA, kPort), 0);
    EXPECT_FALSE(model->IsOnline());
    model->Disconnect();
    EXPECT_EQ(TConnection::sim::LoggedIn(kHostA, kPort), 0);
}

TEST_F(KitModel, RefusedLoginsAnswer4100AndLeaveNoLogin)
{
    // An empty fn marks a case whose login data alone must be refused; the others send good data
    // and let the named kit function fail.
    struct Case {
        const char *what;
        std::wstring user, password, host;
        uint16_t port;
        const char *fn;
        TConnection::sim::Fault fault;
    };
    const std::vector<Case> cases = {
        {"wrong password", L"u", L"x", kHost, kPort, "", TConnection::sim::Fault::None},
        {"empty user", L"", L"p", kHost, kPort, "", TConnection::sim::Fault::None},
        {"empty host", L"u", L"p", L"", kPort, "", TConnection::sim::Fault::None},
        {"port 0", L"u", L"p", kHost, 0, "", TConnection::sim::Fault::None},
        {"zero handle", L"u", L"p", kHost, kPort, "Init", TConnection::sim::Fault::ZeroHandle},
        {"refused", L"u", L"p", kHost, kPort, "Login", TConnection::sim::Fault::RefuseLogin},
        {"login throws", L"u", L"p", kHost, kPort, "Login", TConnection::sim::Fault::Throw},
        {"init throws", L"u", L"p", kHost, kPort, "Init", TConnection::sim::Fault::Throw},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.fn)
            TConnection::sim::SetFault(c.fn, c.fault);
        // A new model for each case, so no login or error of the case before can decide the
        // answer. An exception thrown by the kit has to come out of Connect as 4100 too.
        auto model = Make();
        EXPECT_EQ(model->Connect(c.host, c.port, c.user, c.password, {}), MakeDriverResult(4100));
        EXPECT_FALSE(model->IsOnline());
        EXPECT_EQ(TConnection::sim::LoggedIn(kHostA, kPort), 0);
        // A fault left in place would make the next case fail for the wrong reason: a zero handle
        // from Init would stop the model before it reached Login.
        if (*c.fn)
            TConnection::sim::SetFault(c.fn, TConnection::sim::Fault::None);
    }
}

TEST_F(KitModel, LoginIsSentInTheCodePageOfTheDriver)
{
    std::string user, password;
    // The lengths 3 and 2 count wide characters. The simulator stores the converted bytes, so the
    // login below succeeds only if the driver converts its wide text the same way. Port 8005 keeps
    // this account apart from the fixture's.
    w2s(L"操作员", 3, user);
    w2s(L"密码", 2, password);
    TConnection::sim::AddProcessor(kHostA, kPort + 5, user, password);
    auto model = Make();
    EXPECT_EQ(model->Connect(kHost, kPort + 5, L"操作员", L"密码", {}), kOk);
}

TEST_F(KitModel, WindowsReachTheKitWithKitNumbers)
{
    auto model = Connected();
    drvfw::ProcessorReply reply;
    // Window 10000 becomes kit window 10000 - 9999 = 1, and SysId 1 becomes screen 30000 + 1 =
    // 30001. Position and size turn into edges: right is 10 + 640 = 650 and bottom is 20 + 480 =
    // 500. The channel 7 is read out of the signal text, which also carries a type.
    auto open = Command(L"OPENWINDOW", {{L"WinID", L"10000"},
                                         {L"SysId", L"1"},
                                         {L"WinX", L"10"},
                                         {L"WinY", L"20"},
                                         {L"WinW", L"640"},
                                         {L"WinH", L"480"},
                                         {L"signal", L"CollectChannel=7,type=HDMI"}});
    ASSERT_EQ(model->Execute(open, reply), kOk);
    EXPECT_EQ(reply.status.status, kOk);
    auto windows = TConnection::sim::Windows(kHostA, kPort, 30001);
    ASSERT_EQ(windows.count(1), 1u);
    const auto &w = windows.at(1);
    EXPECT_EQ(w.screenId, 30001);
    EXPECT_EQ(w.left, 10);
    EXPECT_EQ(w.right, 650);
    EXPECT_EQ(w.top, 20);
    EXPECT_EQ(w.bottom, 500);
    EXPECT_EQ(w.color, 0xFFA200);
    EXPECT_EQ(w.channel, 7);

    // Kit window 2 gives the screen a second window, so that raising and lowering window 1 can
    // change an order.
    auto second = Command(L"OPENWINDOW", {{L"WinID", L"10001"}, {L"SysId", L"1"}, {L"WinW", L"5"}, {L"WinH", L"5"}});
    ASSERT_EQ(model->Execute(second, reply), kOk);

    // A move takes its screen and channel from the table entry made when the window was opened.
    // SysId 9 and channel 99 contradict that entry and are ignored: the call still goes to 30001
    // and the channel stays 7.
    auto move = Command(L"MOVEWINDOW", {{L"WinID", L"10000"}, {L"WinX", L"0"}, {L"WinY", L"0"}, {L"WinW", L"100"},
                                         {L"WinH", L"50"}, {L"SysId", L"9"}, {L"CollectChannel", L"99"}});
    ASSERT_EQ(model->Execute(move, reply), kOk);
    EXPECT_EQ(Last("SetScreenWindowParam"), "SetScreenWindowParam 30001 1");
    EXPECT_EQ(TConnection::sim::Windows(kHostA, kPort, 30001).at(1).right, 100);
    EXPECT_EQ(TConnection::sim::Windows(kHostA, kPort, 30001).at(1).channel, 7); // the window's own channel

    auto top = Command(L"SETWINDOWOPTION", {{L"WinID", L"10000"}, {L"SysId", L"1"}, {L"WinImageSetTop", L"1"}});
    ASSERT_EQ(model->Execute(top, reply), kOk);
    // Listed from bottom to top: the raised window 1 is last here and first again after it is
    // lowered.
    EXPECT_EQ(TConnection::sim::ZOrder(kHostA, kPort, 30001), (std::vector<int32_t>{2, 1}));
    auto bottom = Command(L"SETWINDOWOPTION", {{L"WinID", L"10000"}, {L"SysId", L"1"}, {L"WinImageSetTop", L"0"}});
    ASSERT_EQ(model->Execute(bottom, reply), kOk);
    EXPECT_EQ(TConnection::sim::ZOrder(kHostA, kPort, 30001), (std::vector<int32_t>{1, 2}));

    auto close = Command(L"CLOSEWINDOW", {{L"WinID", L"10000"}, {L"SysId", L"1"}});
    ASSERT_EQ(model->Execute(close, reply), kOk);
    EXPECT_EQ(Last("SetCloseScreenWindow"), "SetCloseScreenWindow 30001 1");
    EXPECT_EQ(TConnection::sim::Windows(kHostA, kPort, 30001).count(1), 0u);

    auto all = Command(L"CLOSEALLWINDOW", {{L"SysId", L"1"}});
    ASSERT_EQ(model->Execute(all, reply), kOk);
    EXPECT_EQ(Last("SetCloseAllScreenWindows"), "SetCloseAllScreenWindows 30001");
    EXPECT_TRUE(TConnection::sim::Windows(kHostA, kPort, 30001).empty());
    // The table keeps its windows after a close-all: the window still moves
    // (and the kit refuses it, as it is gone there).
    auto again = Command(L"MOVEWINDOW", {{L"WinID", L"10001"}, {L"WinW", L"10"}, {L"WinH", L"10"}});
    // The command names no SysId, so screen 30001 in the recorded call can only come from the
    // table. The call is sent even though the kit no longer has window 2, and the kit's refusal
    // comes back as kNothing.
    EXPECT_EQ(model->Execute(again, reply), kNothing);
    EXPECT_EQ(Last("SetScreenWindowParam"), "SetScreenWindowParam 30001 2");
}

TEST_F(KitModel, WindowOptionsAnswerTheirOwnFailures)
{
    auto model = Connected();
    drvfw::ProcessorReply reply;
    auto open = Command(L"OPENWINDOW", {{L"WinID", L"10000"}, {L"SysId", L"1"}, {L"WinW", L"5"}, {L"WinH", L"5"}});
    ASSERT_EQ(model->Execute(open, reply), kOk);
    // A refused raise and a refused lower have codes of their own, 4109 and 4110, while an
    // exception gives 4100 whichever function throws it. The value 2 in the last case raises the
    // window just as 1 does.
    struct Case {
        const char *fn;
        TConnection::sim::Fault fault;
        const wchar_t *top;
        PROC_RESULT expected;
    };
    const std::vector<Case> cases = {
        {"SetScreenWindowOnTop", TConnection::sim::Fault::NonZero, L"1", MakeDriverResult(4109)},
        {"SetScreenWindowOnBottom", TConnection::sim::Fault::NonZero, L"0", MakeDriverResult(4110)},
        {"SetScreenWindowOnTop", TConnection::sim::Fault::Throw, L"2", MakeDriverResult(4100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fn);
        TConnection::sim::SetFault(c.fn, c.fault);
        auto cmd = Command(L"SETWINDOWOPTION", {{L"WinID", L"10000"}, {L"SysId", L"1"}, {L"WinImageSetTop", c.top}});
        EXPECT_EQ(model->Execute(cmd, reply), c.expected);
        auto locked = Command(L"SETWINDOWOPTION",
                              {{L"WinID", L"10000"}, {L"SysId", L"1"}, {L"WinImageSetTop", c.top}, {L"WinLock", L"1"}});
        // The failed raise stays the answer beside a flag, taken or refused.
        EXPECT_EQ(model->Execute(locked, reply), c.expected);
        // Hiding is refused on its own, yet the failed raise wins over that refusal. The order of
        // precedence is a failed raise, then a refused flag, then success.
        auto hidden =
            Command(L"SETWINDOWOPTION",
                    {{L"WinID", L"10000"}, {L"SysId", L"1"}, {L"WinImageSetTop", c.top}, {L"WinImageHide", L"1"}});
        EXPECT_EQ(model->Execute(hidden, reply), c.expected);
        TConnection::sim::SetFault(c.fn, TConnection::sim::Fault::None);
    }
    // The kit has no function that hides or shows a window's picture: each
    // is refused and calls nothing, beside a raise that is made. Lock and
    // unlock are the master's: taken, calling nothing of their own.
    const std::pair<const wchar_t *, PROC_RESULT> flags[] = {
        {L"WinImageHide", MakeDriverResult(kProcStatusNotSupported)},
        {L"WinImageShow", MakeDriverResult(kProcStatusNotSupported)},
        {L"WinLock", kOk},
        {L"WinUnock", kOk},
    };
    for (const auto &[flag, expected] : flags) {
        SCOPED_TRACE(testing::Message() << flag);
        // Cleared for each flag because the call record is compared as a whole below, not searched
        // for one function.
        TConnection::sim::ClearCalls();
        auto alone = Command(L"SETWINDOWOPTION", {{L"WinID", L"10000"}, {L"SysId", L"1"}, {flag, L"1"}});
        EXPECT_EQ(model->Execute(alone, reply), expected);
        EXPECT_TRUE(TConnection::sim::Calls().empty());
        auto raised = Command(L"SETWINDOWOPTION",
                              {{L"WinID", L"10000"}, {L"SysId", L"1"}, {L"WinImageSetTop", L"1"}, {flag, L"1"}});
        // A raise that succeeds does not hide a refused flag: with WinImageHide the window is
        // raised in the kit and the answer is still "not supported". A caller can't take that
        // answer to mean that nothing changed.
        EXPECT_EQ(model->Execute(raised, reply), expected);
        EXPECT_EQ(TConnection::sim::Calls(), (std::vector<std::string>{"SetScreenWindowOnTop 30001 1"}));
    }
    // WinLock is accepted for a known window, so kNothing here comes from the window lookup: a
    // flag is taken only for a window in the table.
    auto unknown = Command(L"SETWINDOWOPTION", {{L"WinID", L"10050"}, {L"WinLock", L"1"}});
    EXPECT_EQ(model->Execute(unknown, reply), kNothing);
    TConnection::sim::SetFault("SetOpenScreenWindow", TConnection::sim::Fault::Throw);
    auto failing = Command(L"OPENWINDOW", {{L"WinID", L"10002"}, {L"SysId", L"1"}, {L"WinW", L"5"}, {L"WinH", L"5"}});
    // The exception does not leave Execute; it becomes 4100 in both the return value and the
    // reply.
    EXPECT_EQ(model->Execute(failing, reply), MakeDriverResult(4100));
    EXPECT_EQ(reply.status.status, MakeDriverResult(4100));
}

TEST_F(KitModel, OnlineSystemsComeFromTheKitsScreensInTextOrder)
{
    // These become 30003 to 30010, behind the fixture's two screens, which makes ten usable
    // systems. They are added before the model connects, as the list is kept once it has been
    // read.
    for (int i = 0; i < 8; ++i)
        TConnection::sim::AddScreen(kHostA, kPort, "s", 1, 1, 100, 100);
    // 30011: a wall wider than 32 bits of pixels is left out.
    TConnection::sim::AddScreen(kHostA, kPort, "huge", 70000, 1, 70000, 100);
    auto model = Connected();
    drvfw::ProcessorReply reply;
    auto cmd = Command(L"ENUMONLINESYSTEM");
    ASSERT_EQ(model->Execute(cmd, reply), kOk);
    EXPECT_EQ(reply.status.status, kOk);
    std::vector<std::wstring> ids;
    for (const auto &s : reply.systems)
        ids.push_back(s.sysid);
    // The ids are sorted as text, so 10 comes before 2. The huge screen, 70000 units of 70000
    // pixels, would be 4,900,000,000 wide, more than even an unsigned 32-bit number holds, and its
    // id 11 is missing.
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"1", L"10", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9"}));
    EXPECT_EQ(reply.systems.front().width, 5760);
    EXPECT_EQ(reply.systems.front().height, 2160);
    EXPECT_EQ(reply.systems.front().row, 1);
    EXPECT_EQ(reply.systems.front().column, 1);
    // Served from memory afterwards.
    TConnection::sim::ClearCalls();
    // A fresh reply, so the ten systems can't be left over from the first command.
    drvfw::ProcessorReply again;
    ASSERT_EQ(model->Execute(cmd, again), kOk);
    EXPECT_EQ(again.systems.size(), 10u);
    EXPECT_EQ(Count("GetScreenList"), 0);
}

TEST_F(KitModel, NoScreensGiveNoSystemsAndNoReplyStatus)
{
    TConnection::sim::AddProcessor(kHostA, kPort + 1, "u", "p");
    auto model = Make();
    ASSERT_EQ(model->Connect(kHost, kPort + 1, L"u", L"p", {}), kOk);
    drvfw::ProcessorReply reply;
    auto cmd = Command(L"ENUMONLINESYSTEM");
    // With no systems the failure is only in the return value; the reply's status keeps its
    // initial 0. Callers have to look at what Execute returns.
    EXPECT_EQ(model->Execute(cmd, reply), kNothing);
    EXPECT_TRUE(reply.systems.empty());
    EXPECT_EQ(reply.status.status, 0u);
}

TEST_F(KitModel, DeviceAbilityListsTheKitsSignalsAsIpVideoInputs)
{
    // The order 3, 1, 2 tells apart a list kept in the kit's order from a sorted one. Signals keep
    // their order, unlike the online systems, and each id becomes the slot of one input card.
    TConnection::sim::SetSignals(kHostA, kPort, {3, 1, 2});
    auto model = Connected();
    drvfw::ProcessorReply reply;
    auto cmd = Command(L"GETDEVICEABILITY");
    ASSERT_EQ(model->Execute(cmd, reply), kOk);
    std::vector<int> slots;
    for (const auto &card : reply.ability.inputs) {
        slots.push_back(card.slot);
        EXPECT_EQ(card.signalOutputs, (std::set<uint32_t>{uint32_t(Str2SignalOutput(L"IPVIDEO"))}));
    }
    EXPECT_EQ(slots, (std::vector<int>{3, 1, 2}));
    EXPECT_TRUE(reply.ability.outputs.empty());
    // The second command meets this fault, so the signals are asked from the kit each time and not
    // served from memory like the systems.
    TConnection::sim::SetFault("GetSignalList", TConnection::sim::Fault::NonZero);
    drvfw::ProcessorReply refused;
    EXPECT_EQ(model->Execute(cmd, refused), MakeDriverResult(4098));
    EXPECT_EQ(refused.status.status, MakeDriverResult(4098));
}

TEST_F(KitModel, TestPatternsAndOptions)
{
    auto model = Connected();
    // The expected color and pattern are what the simulator's echo of screen 30001 holds after the
    // command.
    struct Case {
        PROC_PARAM_MAP params;
        PROC_RESULT expected;
        uint32_t color;
        int32_t pattern;
    };
    // The grid count 5 is passed on as the pattern. For the color each part keeps its low byte,
    // with red lowest: 0x1FF becomes 0xFF, green 2 becomes 0x0200 and blue 3 becomes 0x030000,
    // together 0x0302FF.
    const std::vector<Case> cases = {
        {{{L"SysId", L"1"}, {L"TestPic_OutPut_Type", L"TEST_PIC_1"}, {L"TestPic_Grid_Count", L"5"}}, kOk, 0, 5},
        {{{L"SysId", L"1"},
          {L"TestPic_OutPut_Type", L"TEST_PIC_16"},
          {L"Red", L"0x1FF"},
          {L"Green", L"2"},
          {L"Blue", L"3"}},
         kOk,
         0x0302FF,
         0},
        {{{L"SysId", L"1"}, {L"TestPic_OutPut_Type", L"TEST_PIC_0"}}, kOk, 0, 4},
        {{{L"SysId", L"1"}, {L"Brightnesspct", L""}}, kOk, 0, 4},
    };
    // The cases share one connection and one screen, so their order counts: a command that sends
    // nothing leaves the echo of the case before it.
    for (const Case &c : cases) {
        drvfw::ProcessorReply reply;
        auto cmd = Command(L"SETDEVICEOPTION", c.params);
        EXPECT_EQ(model->Execute(cmd, reply), c.expected);
        EXPECT_EQ(reply.status.status, c.expected);
        const auto echo = TConnection::sim::Echo(kHostA, kPort, 30001);
        EXPECT_EQ(echo.color, c.color);
        EXPECT_EQ(echo.pattern, c.pattern);
    }
    TConnection::sim::ClearCalls();
    drvfw::ProcessorReply reply;
    // An empty brightness was accepted above, but a real value is refused, and refused before any
    // echo call reaches the kit.
    auto bright = Command(L"SETDEVICEOPTION", {{L"SysId", L"1"}, {L"Brightnesspct", L"50"}});
    EXPECT_EQ(model->Execute(bright, reply), MakeDriverResult(0x80000002u));
    EXPECT_EQ(Count("SetScreenEchoTest"), 0);
    auto get = Command(L"GETDEVICEOPTION");
    EXPECT_EQ(model->Execute(get, reply), MakeDriverResult(0x80000002u));
    auto all = Command(L"GETDEVICEALLOPTION");
    EXPECT_EQ(model->Execute(all, reply), kNothing);
    auto xml = Command(L"CMD_STR_GETDEVICEOPTIONXML");
    ASSERT_EQ(model->Execute(xml, reply), kOk);
    EXPECT_NE(reply.text.find(L"TestPic_Group"), std::wstring::npos);
    auto prop = Command(L"GETWINDOWPROPERTY");
    // Compared with the bare value, not with kNothing, which is passed through MakeDriverResult.
    EXPECT_EQ(model->Execute(prop, reply), PROC_RESULT(0x80000000u));
    auto windows = Command(L"ENUMWINDOWS");
    EXPECT_EQ(model->Execute(windows, reply), kNothing);
    auto more = Command(L"SET_MORE", {{L"anything", L"1"}});
    EXPECT_EQ(model->Execute(more, reply), kNothing); // nothing would carry the settings
}

// A loss reported by the kit only marks the login; the next command logs in
// again (after 200 ms) and runs.
TEST_F(KitModel, ANetworkLossIsHealedByTheNextCommand)
{
    auto model = Connected();
    // Event 0x100 is delivered but is no loss, so the model stays online; event 1 marks the login
    // as lost.
    EXPECT_EQ(TConnection::sim::RaiseNetEvent(kHostA, kPort, 0x100), 1);
    EXPECT_TRUE(model->IsOnline());
    EXPECT_EQ(TConnection::sim::RaiseNetEvent(kHostA, kPort, 1), 1);
    EXPECT_FALSE(model->IsOnline());
    drvfw::ProcessorReply reply;
    auto cmd = Command(L"ENUMONLINESYSTEM");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(model->Execute(cmd, reply), kOk);
    // Only a lower limit is checked, so a slow machine can't fail the test. The wait is part of
    // Execute, and its caller is blocked for that time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(Count("Login"), 2);
    EXPECT_TRUE(model->IsOnline());
    // Two logins were made but one is held: the lost one must not stay open beside its
    // replacement.
    EXPECT_EQ(TConnection::sim::LoggedIn(kHostA, kPort), 1);
}

// Network events from the kit's thread while several threads run window
// commands: no command sees its client closed under it, nothing crashes,
// and the model ends online with one login.
TEST_F(KitModel, NetworkEventsWhileCommandsRunTearNothingDown)
{
    auto model = Connected();
    // The delay stretches each kit call, so that events arrive while commands are inside the kit.
    TConnection::sim::SetCallDelayMs(2);
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) {
                // Each thread has its own range of ids, as i stays below 100: thread 3 ends at
                // 10000 + 300 + 7 = 10307. No thread moves or closes another's window.
                const std::wstring id = std::to_wstring(10000 + t * 100 + i);
                drvfw::ProcessorReply reply;
                auto open = Command(L"OPENWINDOW", {{L"WinID", id}, {L"SysId", L"1"}, {L"WinW", L"5"}, {L"WinH", L"5"}});
                // The results are not checked, because an event may make any of these commands
                // fail. What counts is that all of them return.
                model->Execute(open, reply);
                auto move = Command(L"MOVEWINDOW", {{L"WinID", id}, {L"WinW", L"9"}, {L"WinH", L"9"}});
                model->Execute(move, reply);
                auto close = Command(L"CLOSEWINDOW", {{L"WinID", id}});
                model->Execute(close, reply);
                ++done;
            }
        });
    std::thread events([&] {
        while (!stop) {
            TConnection::sim::RaiseNetEvent(kHostA, kPort, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    // The workers are joined before stop is set, so events keep coming until the last command has
    // ended.
    for (auto &w : workers)
        w.join();
    stop = true;
    events.join();
    EXPECT_EQ(done.load(), 32);
    TConnection::sim::SetCallDelayMs(0);
    drvfw::ProcessorReply reply;
    // The last event may have left the login marked as lost. With the event thread gone, this
    // command can renew it and nothing can mark it again before the checks.
    auto cmd = Command(L"ENUMONLINESYSTEM");
    EXPECT_EQ(model->Execute(cmd, reply), kOk);
    EXPECT_EQ(TConnection::sim::LoggedIn(kHostA, kPort), 1);
    // How many logins are renewed depends on timing, so only more than one is required.
    EXPECT_GT(Count("Login"), 1);
}

// The connection lost in the moment right after the kit login: the model
// hears of it (its event callback is in place before the login), so the
// next command logs in again instead of failing on a dead login.
TEST_F(KitModel, ALossRightAfterTheLoginIsSeenByTheNextCommand)
{
    std::atomic<bool> raised{false};
    TConnection::sim::SetAfterLoginHook([&](const std::string &host, uint16_t port) {
        // The exchange lets only the first login raise the loss, however often the hook runs.
        if (!raised.exchange(true)) {
            EXPECT_EQ(TConnection::sim::RaiseNetEvent(host, port, 1), 1);
        }
    });
    // Connected expects kOk, so Connect reports the login as made even though it was lost before
    // Connect returned. The loss shows only in IsOnline.
    auto model = Connected();
    // Removed before the next command, so the second login runs undisturbed, and before raised,
    // which the hook holds by reference, goes out of scope.
    TConnection::sim::SetAfterLoginHook(nullptr);
    ASSERT_TRUE(raised);
    EXPECT_FALSE(model->IsOnline());
    drvfw::ProcessorReply reply;
    auto cmd = Command(L"ENUMONLINESYSTEM");
    EXPECT_EQ(model->Execute(cmd, reply), kOk);
    EXPECT_EQ(reply.systems.size(), 2u);
    EXPECT_EQ(TConnection::sim::LoggedIn(kHostA, kPort), 1);
    EXPECT_EQ(Count("Login"), 2);
}

// A disconnect (or a connect elsewhere) waits until the running command of
// the processor is done with the kit client: the command is not cut short.
TEST_F(KitModel, ADisconnectWaitsForTheRunningCommand)
{
    auto model = Connected();
    TConnection::sim::SetCallDelayMs(150);
    drvfw::ProcessorReply reply;
    PROC_RESULT result = 0;
    std::thread command([&] {
        auto cmd = Command(L"ENUMONLINESYSTEM");
        result = model->Execute(cmd, reply);
    });
    // After 100 ms the command should be inside its kit call, which takes at least 150 ms, so
    // Disconnect arrives in the middle of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    model->Disconnect();
    // result and reply are plain variables written by the other thread; they may be read only
    // after this join.
    command.join();
    EXPECT_EQ(result, kOk);
    EXPECT_EQ(reply.systems.size(), 2u);
    EXPECT_FALSE(model->IsOnline());
    EXPECT_EQ(TConnection::sim::LoggedIn(kHostA, kPort), 0);
}

} // namespace
