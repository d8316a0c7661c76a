// The protocol-described processor driver loaded through the master's loader,
// talking to the processor simulator on 127.0.0.1: start, connection,
// window commands, messages and link faults.
#include "DriverEnv.h"

#include <platform/export.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <sstream>
#include <thread>

using namespace psdktest;

// This program plays the master: the driver asks it for system options.
PLEXA_EXTERN_C void GetSysOptValue(const std::wstring &key, std::wstring &value)
{
    if (key == L"ReleaseNoxa3000IPBoard")
        value = L"Enable";
}

namespace {

constexpr std::uint64_t kModule = 0x20001ull << 32;
constexpr std::uint64_t Code(std::uint32_t status) { return kModule | status; }

PROC_RECT Rect(int l, int t, int r, int b) { return PROC_RECT{l, t, r, b}; }

class DriverTest : public ::testing::Test {
protected:
    const PROCESSOR_SDKAPI &Api() { return env_.Api(); }
    std::uint64_t Open(std::uint32_t wndId, OpStatTree &detail, PROC_RECT rect = Rect(10, 20, 110, 220),
                       PROC_PARAM_MAP params = {})
    {
        return Api().CreateProcessorWnd(&key_, L"w", &rect, 0x80000000u, 2, wndId, &params, &detail);
    }
    // A copy of the simulator's description under another model name, with
    // the link descriptions replaced when `links` is given.
    void AddModel(const std::string &model, const std::string &links = {}, const std::string &config = {},
                  const std::pair<std::string, std::string> &edit = {})
    {
        std::ifstream in(env_.Folder() / "ProcessorProtocol" / "SimProcessor.xml");
        std::stringstream text;
        text << in.rdbuf();
        std::string xml = text.str();
        auto replace = [&xml](const std::string &from, const std::string &to) {
            const auto at = xml.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            xml.replace(at, from.size(), to);
        };
        replace("SimProcessor;SimProcessor@Dual", model);
        if (!links.empty())
            replace("<NewLink port=\"0\">CommandLink</NewLink>", links);
        if (!config.empty())
            replace("</CONFIG>", config + "</CONFIG>");
        if (!edit.first.empty())
            replace(edit.first, edit.second);
        std::ofstream(env_.Folder() / "ProcessorProtocol" / (model + ".xml")) << xml;
    }
    // Commands the simulator received, by the header's command code.
    int Received(std::uint8_t cmd)
    {
        int n = 0;
        for (const auto &p : env_.Sim().PacketLog())
            n += p.size() >= 4 && p[2] == 0 && p[3] == cmd;
        return n;
    }
    // A close-all asked for while the processor was never connected is made
    // good at its first link-up.
    void CloseAllBeforeTheFirstConnection(const std::wstring &model)
    {
        env_.Sim().Stop();
        env_.Sim().AddWindow(3);
        env_.Sim().AddWindow(4);
        const std::wstring connection = env_.ConnectionString(model);
        ASSERT_EQ(Api().DllConnectDevice(&key_, &connection), Code(0));
        PROC_PARAM_MAP params;
        EXPECT_EQ(Api().CloseAllProcessorWnd(&key_, &params), Code(4101));
        ASSERT_TRUE(env_.Sim().Start());
        ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_ONLINE));
        EXPECT_TRUE(WaitUntil([&] { return env_.Sim().Windows().empty(); }));
    }
    DriverFixture env_;
    std::wstring key_ = L"p1";
};

} // namespace

TEST_F(DriverTest, ModelsAreListedFromTheDescriptionFolder)
{
    std::list<std::wstring> models;
    EXPECT_EQ(Api().EnumProcessorModel(&models), Code(0));
    EXPECT_EQ(models, (std::list<std::wstring>{L"SimProcessor", L"SimProcessor@Dual"}));

    std::filesystem::remove_all(env_.Folder() / "ProcessorProtocol");
    models.clear();
    EXPECT_EQ(Api().EnumProcessorModel(&models), Code(0x80000000u));
    EXPECT_TRUE(models.empty());
}

TEST_F(DriverTest, ConnectingLogsInInitialisesAndReportsTheProcessorOnLine)
{
    env_.Sim().SetBoards({3, 12});
    ASSERT_TRUE(env_.ConnectAndWait(key_, L"SysId=3"));
    SeenMessage online;
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_ONLINE, &online));
    EXPECT_EQ(online.processor, L"p1");
    EXPECT_EQ(online.source, L"127.0.0.1");
    EXPECT_EQ(online.description, L"the processor is online");
    EXPECT_EQ(env_.Sim().device.logins.load(), 1);
    EXPECT_EQ(env_.Sim().device.inits.load(), 1);
    EXPECT_EQ(env_.Sim().LastLoginUser(), "admin");

    SeenMessage preview;
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_MODE_PREVIEW, &preview));
    EXPECT_EQ(preview.states, (std::map<std::wstring, bool>{{L"Wall1", true}}));
    // Boards on line: slot 3 below 9, slot 12 above; the source names the slot.
    SeenMessage low, high;
    ASSERT_TRUE(SeenMessages().WaitFor(0x2003, &low));
    ASSERT_TRUE(SeenMessages().WaitFor(0x2001, &high));
    EXPECT_EQ(low.slotId, 3);
    EXPECT_EQ(low.source, L"127.0.0.3");
    EXPECT_EQ(high.slotId, 12);
    EXPECT_EQ(high.source, L"127.0.0.12");
}

TEST_F(DriverTest, ConnectionFaultsAnswerWithoutConnecting)
{
    const std::wstring unknown = L"NoSuchModel://127.0.0.1:1/";
    EXPECT_EQ(Api().DllConnectDevice(&key_, &unknown), Code(4102));
    const std::wstring unsplit = L"SimProcessor:/127.0.0.1:1/";
    EXPECT_EQ(Api().DllConnectDevice(&key_, &unsplit), Code(4100));
    EXPECT_EQ(Api().DllDisconnectDevice(&key_), Code(4099));
    EXPECT_FALSE(Api().DllIsProcOnline(&key_));
    OpStatTree detail;
    EXPECT_EQ(Open(5, detail), Code(4099));
    EXPECT_EQ(detail.status, Code(4099));
    EXPECT_EQ(detail.action, L"CreateProcessorWnd");
    EXPECT_EQ(detail.type, 4102);
    EXPECT_EQ(env_.Sim().Connections(), 0);
}

TEST_F(DriverTest, WindowsAreOpenedMovedAndClosedWithTheProcessorsOwnIds)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    OpStatTree detail;
    ASSERT_EQ(Open(77, detail), Code(0));
    EXPECT_EQ(detail.status & 0xFFFFFFFFu, 0u);
    auto windows = env_.Sim().Windows();
    ASSERT_EQ(windows.size(), 1u);
    const std::uint32_t own = windows.begin()->first;
    EXPECT_EQ(windows.begin()->second.requestedId, 77u);
    EXPECT_EQ(windows.begin()->second.w, 100);
    EXPECT_EQ(windows.begin()->second.h, 200);

    // The move names the processor's own window id.
    PROC_RECT moved = Rect(0, 0, 50, 60);
    PROC_PARAM_MAP params;
    OpStatTree moveDetail;
    EXPECT_EQ(Api().MoveProcessorWnd(&key_, 77, &moved, 0x80000000u, 2, &params, &moveDetail), Code(0));
    EXPECT_EQ(env_.Sim().Windows().at(own).w, 50);
    EXPECT_EQ(moveDetail.action, L"MoveProcessorWnd");

    // A window the driver never opened: the move is refused, the close is a no-op.
    OpStatTree unknown;
    EXPECT_EQ(Api().MoveProcessorWnd(&key_, 78, &moved, 0x80000000u, 2, &params, &unknown), Code(4103));
    EXPECT_EQ(unknown.status, Code(4103));
    const auto sent = env_.Sim().PacketLog().size();
    OpStatTree closeUnknown;
    EXPECT_EQ(Api().CloseProcessorWnd(&key_, 78, &closeUnknown, &params), Code(0));
    EXPECT_EQ(env_.Sim().PacketLog().size(), sent);

    OpStatTree closeDetail;
    EXPECT_EQ(Api().CloseProcessorWnd(&key_, 77, &closeDetail, &params), Code(0));
    EXPECT_TRUE(env_.Sim().Windows().empty());
    // Closed: its id has no translation any more.
    EXPECT_EQ(Api().MoveProcessorWnd(&key_, 77, &moved, 0x80000000u, 2, &params, &unknown), Code(4103));
}

TEST_F(DriverTest, RestoreReplaceAndCloseAll)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    PROC_RECT rect = Rect(0, 0, 10, 10);
    PROC_PARAM_MAP params;
    OpStatTree a, b;
    EXPECT_EQ(Api().RestoreProcessorWnd(&key_, nullptr, &rect, 3, 6, 1, &params, &a), Code(0));
    EXPECT_EQ(Api().ReplaceProcessorWnd(&key_, L"t", &rect, 3, 3, 2, &params, &b), Code(0));
    EXPECT_EQ(a.action, L"RestoreProcessorWnd");
    EXPECT_EQ(env_.Sim().Windows().size(), 2u);
    EXPECT_EQ(Api().CloseAllProcessorWnd(&key_, &params), Code(0));
    EXPECT_TRUE(env_.Sim().Windows().empty());
    // Close-all forgot the translations of the processor's windows.
    OpStatTree detail;
    EXPECT_EQ(Api().MoveProcessorWnd(&key_, 1, &rect, 0x80000000u, 2, &params, &detail), Code(4103));
}

TEST_F(DriverTest, AnOpenAnsweredWithWindowIdZeroIsReportedInTheDetail)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    env_.Sim().device.refuseWindows = true;
    OpStatTree detail;
    Open(9, detail);
    EXPECT_EQ(detail.status, Code(0x80000003u));
}

TEST_F(DriverTest, AWindowMessageWaitsForItsOpenAndCarriesTheMastersId)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    // The processor announces the new window before it answers the open.
    env_.Sim().device.announceOpen = true;
    env_.Sim().device.answerDelayMs = 300;
    OpStatTree detail;
    ASSERT_EQ(Open(77, detail), Code(0));
    SeenMessage opened;
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_WND_OPENED, &opened));
    EXPECT_EQ(opened.wndId, 77);
    EXPECT_EQ(opened.name, L"announced");
    EXPECT_EQ(MasterWindowIdCalls(), 0);
}

TEST_F(DriverTest, AWindowTheProcessorOpensGetsAnIdFromTheMaster)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    SetNextMasterWindowId(30001);
    env_.Sim().PushWindowOpened(900, 1, 2, 30, 40, "local");
    SeenMessage opened;
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_WND_OPENED, &opened));
    EXPECT_EQ(opened.wndId, 30001);
    EXPECT_EQ(opened.right, 31);
    EXPECT_EQ(opened.bottom, 42);
    EXPECT_EQ(opened.name, L"local");
    env_.Sim().PushWindowClosed(900);
    SeenMessage closed;
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_WND_CLOSED, &closed));
    EXPECT_EQ(closed.wndId, 30001);
    // The master's id names the window for commands too.
    PROC_RECT rect = Rect(0, 0, 5, 5);
    PROC_PARAM_MAP params;
    OpStatTree detail;
    EXPECT_EQ(Api().MoveProcessorWnd(&key_, 30001, &rect, 0x80000000u, 2, &params, &detail), Code(4103));
    // A second close of the same window finds no entry and is dropped.
    env_.Sim().PushWindowClosed(900);
    env_.Sim().PushWarning(1, 1, "marker");
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_WARN));
    EXPECT_EQ(SeenMessages().Count(PRO_MSG_WND_CLOSED), 1);
}

TEST_F(DriverTest, EventsAndWarningsBecomeTheMastersRecords)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    env_.Sim().PushWarning(17, 2, "fan");
    SeenMessage warn;
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_WARN, &warn));
    EXPECT_EQ(warn.alarmCode, 17);
    EXPECT_EQ(warn.alarmLevel, 2);
    EXPECT_EQ(warn.description, L"fan");

    // Processor type 3000: event code 224 with id 1 is a board coming on line.
    env_.Sim().PushEvent(5, 224, 1, "board");
    SeenMessage board;
    ASSERT_TRUE(SeenMessages().WaitFor(0x2003, &board));
    EXPECT_EQ(board.slotId, 5);
    EXPECT_EQ(board.source, L"127.0.0.5");
    EXPECT_EQ(board.eventParam, L"0x0000000000");
    env_.Sim().PushEvent(5, 7, 1, "other");
    SeenMessage plain;
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_EVENT, &plain));
    EXPECT_EQ(plain.eventCode, 7);
}

namespace {

// The peak resident memory of this program, in KiB.
long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

// A processor floods 60,000 messages (three times the 20,000 that may wait)
// while the master's handler is stuck: the waiting messages stay within their
// bound (the oldest dropped), memory stays flat, and the link still answers a
// command. (200,000 took a loaded machine over two minutes.)
TEST_F(DriverTest, AFloodOfMessagesIsBoundedWhileTheMasterIsSlow)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    MessageGate().Close();
    env_.Sim().PushWarning(1, 1, "first");
    ASSERT_TRUE(MessageGate().WaitForWaiter()); // the message thread is stuck on it
    const long peakBefore = PeakResidentKiB();
    constexpr int kFlood = 60000;
    env_.Sim().PushWarnings(kFlood, 2, 1, "w");
    env_.Sim().PushWarning(3, 1, "marker");
    // A command's answer follows the flood on the link: once one is answered,
    // the driver has read every message of it. Reading 60,000 messages takes
    // a loaded machine far longer than one command's time-out, so commands
    // are tried until one is answered, for up to two minutes; the gate must
    // stay closed until then, or the bound is not what is measured.
    std::uint64_t opened = 0;
    OpStatTree detail;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((opened = Open(77, detail)) != Code(0) && std::chrono::steady_clock::now() < giveUp)
        detail = {};
    EXPECT_EQ(opened, Code(0)) << "the link answers while the handler waits";
    const long grownKiB = PeakResidentKiB() - peakBefore;
    EXPECT_LT(grownKiB, 96 * 1024) << "about 16 MiB may wait; without a bound the flood takes far more";
    MessageGate().Open();
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto &m : SeenMessages().All())
            if (m.code == PRO_MSG_WARN && m.alarmCode == 3)
                return true;
        return false;
    }, std::chrono::seconds(60)));
    int flooded = 0;
    for (const auto &m : SeenMessages().All())
        flooded += m.code == PRO_MSG_WARN && m.alarmCode == 2 ? 1 : 0;
    EXPECT_GT(flooded, 0);
    EXPECT_LE(flooded, 20000) << "the waiting messages were bounded";
}

TEST_F(DriverTest, SilenceTimesOutAndALostLinkAnswersPendingCommandsAndReconnects)
{
    env_.Sim().SetBoards({12});
    ASSERT_TRUE(env_.ConnectAndWait());
    // The boards are asked for after the processor is reported on line.
    ASSERT_TRUE(SeenMessages().WaitFor(0x2001));
    env_.Sim().faults.silent = true;
    OpStatTree detail;
    EXPECT_EQ(Open(1, detail), Code(4098));
    env_.Sim().faults.silent = false;

    // The link drops while an open waits for its answer.
    env_.Sim().device.answerDelayMs = 1000;
    std::thread dropper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        env_.Sim().DropClients();
    });
    OpStatTree lost;
    EXPECT_EQ(Open(2, lost), Code(4101));
    dropper.join();
    env_.Sim().device.answerDelayMs = 0;

    // Boards go off line before the processor.
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_OFFLINE));
    const auto all = SeenMessages().All();
    int boardAt = -1, processorAt = -1;
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        if (all[i].code == 0x2002 && boardAt < 0)
            boardAt = i;
        if (all[i].code == PRO_MSG_PROCESSOR_OFFLINE && processorAt < 0)
            processorAt = i;
    }
    ASSERT_GE(boardAt, 0);
    EXPECT_LT(boardAt, processorAt);
    EXPECT_EQ(all[boardAt].slotId, 12);

    // The link comes back on its own and the processor is initialised again.
    const auto lostAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_ONLINE, nullptr, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - lostAt, std::chrono::milliseconds(4000));
    EXPECT_EQ(env_.Sim().device.inits.load(), 2);
    OpStatTree again;
    EXPECT_EQ(Open(3, again), Code(0));
}

TEST_F(DriverTest, DualMainBoardsAreProbedUntilOneIsMadeThePrimary)
{
    env_.Sim().device.role = 1;
    const std::wstring connection = env_.ConnectionString(L"SimProcessor", L"ProcSlaveIP=127.0.0.1");
    ASSERT_EQ(Api().DllConnectDevice(&key_, &connection), Code(0));
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_ONLINE, nullptr, 0, std::chrono::seconds(15)));
    // The description allows two probes before the board is told to be the primary.
    EXPECT_EQ(env_.Sim().device.logins.load(), 2);
    EXPECT_EQ(env_.Sim().device.setDualMc.load(), 1);
}

TEST_F(DriverTest, DisconnectForgetsTheProcessor)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    EXPECT_EQ(Api().DllDisconnectDevice(&key_), Code(0));
    EXPECT_FALSE(Api().DllIsProcOnline(&key_));
    EXPECT_TRUE(WaitUntil([&] { return env_.Sim().Connections() == 0; }));
    OpStatTree detail;
    EXPECT_EQ(Open(1, detail), Code(4099));
}

TEST_F(DriverTest, BatchesOfOneThread)
{
    EXPECT_EQ(Api().BeginBatch(), Code(0));
    EXPECT_EQ(Api().BeginBatch(), Code(4105));
    EXPECT_EQ(Api().EndBatch(0, 0), 0u) << "nothing queued: {0, 0}";
    EXPECT_EQ(Api().EndBatch(0, 0), Code(4106));
}

TEST_F(DriverTest, ABatchSendsItsCommandsAtItsEndAndReportsTheirOutcomeInItsResult)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    // Opens that reached the simulator (command 0x45 of the header).
    auto opens = [this] {
        int n = 0;
        for (const auto &p : env_.Sim().PacketLog())
            n += p.size() >= 4 && p[2] == 0 && p[3] == 0x45;
        return n;
    };
    ASSERT_EQ(Api().BeginBatch(), Code(0));
    EXPECT_EQ(Api().BeginBatch(), Code(4105));
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Answered at once; the master's record is written only now.
        OpStatTree detail;
        EXPECT_EQ(Open(70 + i, detail), Code(0));
        EXPECT_EQ(detail.status, Code(0));
        EXPECT_EQ(detail.action, L"CreateProcessorWnd");
    }
    // Another thread is not in the batch: its open goes out and is answered at once.
    std::thread other([this] {
        OpStatTree detail;
        EXPECT_EQ(Open(90, detail), Code(0));
    });
    other.join();
    EXPECT_EQ(env_.Sim().Windows().size(), 1u);
    EXPECT_EQ(opens(), 1);

    EXPECT_EQ(Api().EndBatch(0, 0), Code(0));
    EXPECT_EQ(env_.Sim().Windows().size(), 4u);
    EXPECT_EQ(opens(), 4);
    // The batch's opens recorded their translations: the move finds the window.
    PROC_RECT moved = Rect(0, 0, 50, 60);
    PROC_PARAM_MAP params;
    OpStatTree moveDetail;
    EXPECT_EQ(Api().MoveProcessorWnd(&key_, 71, &moved, 0x80000000u, 2, &params, &moveDetail), Code(0));
    EXPECT_EQ(Api().EndBatch(0, 0), Code(4106));
    // A batch with nothing queued.
    ASSERT_EQ(Api().BeginBatch(), Code(0));
    EXPECT_EQ(Api().EndBatch(0, 0), 0u);
}

TEST_F(DriverTest, ABatchOfAPacedProcessorPausesEachTimeItsBufferIsFull)
{
    // Four opens are well over 0x30 bytes: at least one pause on the way.
    AddModel("SimPaced", {}, "<CmdDelay>150</CmdDelay><MaxCmdBuff>0x30</MaxCmdBuff>");
    const std::wstring connection = env_.ConnectionString(L"SimPaced");
    ASSERT_EQ(Api().DllConnectDevice(&key_, &connection), Code(0));
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_ONLINE));
    ASSERT_TRUE(WaitUntil([&] { return Api().DllIsProcOnline(&key_); }));
    ASSERT_EQ(Api().BeginBatch(), Code(0));
    for (std::uint32_t i = 0; i < 4; ++i) {
        OpStatTree detail;
        EXPECT_EQ(Open(70 + i, detail), Code(0));
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Api().EndBatch(0, 0), Code(0));
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(env_.Sim().Windows().size(), 4u);
    EXPECT_GE(spent, std::chrono::milliseconds(150)) << "no pause between the portions";
}

TEST_F(DriverTest, ABatchReportsARefusedWindowAndATimeOutWithinItsBudget)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    // The second window is refused (window id 0): the batch reports it.
    OpStatTree ignored;
    ASSERT_EQ(Api().BeginBatch(), Code(0));
    EXPECT_EQ(Open(4, ignored), Code(0));
    EXPECT_EQ(Api().EndBatch(0, 0), Code(0));
    env_.Sim().device.refuseWindows = true;
    ASSERT_EQ(Api().BeginBatch(), Code(0));
    EXPECT_EQ(Open(5, ignored), Code(0));
    EXPECT_EQ(Api().EndBatch(0, 0), Code(0x80000003u));
    env_.Sim().device.refuseWindows = false;

    // A silent processor: with a budget cut to nothing the batch ends long
    // before one command's own wait (1500 ms) and reports the time-out.
    env_.Sim().faults.silent = true;
    ASSERT_EQ(Api().BeginBatch(), Code(0));
    EXPECT_EQ(Open(6, ignored), Code(0));
    EXPECT_EQ(Open(7, ignored), Code(0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Api().EndBatch(-100000, 0), Code(4098));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
}

TEST_F(DriverTest, AMessageLinkCarriesPushedMessagesAndFollowsTheCommandLink)
{
    // A model whose description names a message link beside the command
    // link; the connection string gives the message link's port.
    AddModel("SimMessages", "<NewLink port=\"0\">CommandLink</NewLink><NewLink port=\"1\">MessageLink</NewLink>");
    psdk::sim::ProcessorSim messages;
    ASSERT_TRUE(messages.Start());
    // A board answering as the secondary is probed only on dual main boards.
    env_.Sim().device.role = 1;
    const std::wstring connection = L"SimMessages://127.0.0.1:" + std::to_wstring(env_.Sim().Port()) +
                                    L"/MessageLink=" + std::to_wstring(messages.Port()) +
                                    L"/User=admin&Password=secret";
    ASSERT_EQ(Api().DllConnectDevice(&key_, &connection), Code(0));
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_ONLINE));
    ASSERT_TRUE(WaitUntil([&] { return messages.Connections() == 1; }));
    // The link segment did not become a secondary board's address: one login, no probing.
    EXPECT_EQ(env_.Sim().device.logins.load(), 1);
    EXPECT_EQ(env_.Sim().device.setDualMc.load(), 0);

    messages.PushWarning(9, 1, "via the message link");
    SeenMessage warn;
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_WARN, &warn));
    EXPECT_EQ(warn.alarmCode, 9);
    EXPECT_EQ(warn.description, L"via the message link");

    // Losing the message link (not the heart) reports nothing.
    messages.DropClients();
    env_.Sim().PushWarning(10, 1, "marker");
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_WARN, nullptr, 1));
    EXPECT_EQ(SeenMessages().Count(PRO_MSG_PROCESSOR_OFFLINE), 0);
    EXPECT_TRUE(Api().DllIsProcOnline(&key_));

    // Losing the command link (the heart) takes the processor off line; its
    // next link-up connects the message link again.
    env_.Sim().DropClients();
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_OFFLINE));
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_ONLINE, nullptr, 1));
    ASSERT_TRUE(WaitUntil([&] { return messages.Connections() == 1; }));
    messages.PushWarning(11, 1, "again");
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_WARN, &warn, 2));
    EXPECT_EQ(warn.alarmCode, 11);
    EXPECT_EQ(Api().DllDisconnectDevice(&key_), Code(0));
    EXPECT_TRUE(WaitUntil([&] { return messages.Connections() == 0; }));
}

TEST_F(DriverTest, AFirstConnectionClosesAllWindowsInOneCommand)
{
    CloseAllBeforeTheFirstConnection(L"SimProcessor");
    EXPECT_EQ(Received(0x4A), 1);
    EXPECT_EQ(Received(0x57), 0);
}

TEST_F(DriverTest, AFirstConnectionOfANoxa100ClosesEachWindowItLists)
{
    AddModel("Moravik Noxa100");
    CloseAllBeforeTheFirstConnection(L"Moravik Noxa100");
    EXPECT_EQ(Received(0x4A), 0);
    EXPECT_EQ(Received(0x57), 1);
    EXPECT_EQ(Received(0x49), 2);
}

TEST_F(DriverTest, AWindowOpenedWithoutAnIdIsToldTheMastersId)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    SetNextMasterWindowId(40001);
    env_.Sim().PushWindowAdopted(600, 1, 2, 30, 40, "adopted");
    SeenMessage opened;
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_WND_OPENED, &opened));
    EXPECT_EQ(opened.wndId, 40001);
    EXPECT_EQ(opened.name, L"adopted");
    EXPECT_EQ(opened.right, 31);
    // The processor was told the master's id.
    EXPECT_EQ(env_.Sim().Windows().at(600).requestedId, 40001u);
    // The master's id names the window for commands and in later messages.
    PROC_RECT moved = Rect(0, 0, 70, 80);
    PROC_PARAM_MAP params;
    OpStatTree detail;
    EXPECT_EQ(Api().MoveProcessorWnd(&key_, 40001, &moved, 0x80000000u, 2, &params, &detail), Code(0));
    EXPECT_EQ(env_.Sim().Windows().at(600).w, 70);
    env_.Sim().PushWindowClosed(600);
    SeenMessage closed;
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_WND_CLOSED, &closed));
    EXPECT_EQ(closed.wndId, 40001);

    // The processor refuses the id: the open is not reported.
    env_.Sim().device.refuseWindows = true;
    env_.Sim().PushWindowAdopted(601, 1, 2, 30, 40, "kept");
    ASSERT_TRUE(WaitUntil([&] { return Received(0x56) == 2; }));
    env_.Sim().PushWarning(1, 1, "marker");
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_WARN));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(SeenMessages().Count(PRO_MSG_WND_OPENED), 1);
    EXPECT_EQ(env_.Sim().Windows().at(601).requestedId, 0u);
}

TEST_F(DriverTest, OnlineSystemsAreAskedOverALinkOfTheirOwn)
{
    const std::wstring connection = env_.ConnectionString();
    std::list<PRO_ONLINESYS> systems;
    ASSERT_EQ(Api().EnumProOnlineSystem(&connection, &systems), Code(0));
    ASSERT_EQ(systems.size(), 1u);
    const PRO_ONLINESYS &s = systems.front();
    EXPECT_EQ(s.sysid, L"10.0.0.1");
    EXPECT_EQ(s.protocolVer, L"V2.1");
    EXPECT_EQ(s.row, 1u);
    EXPECT_EQ(s.column, 2u);
    EXPECT_EQ(s.width, 1920u);
    ASSERT_EQ(s.display.size(), 2u) << "the cube on slot 0 is skipped";
    EXPECT_EQ(s.display.front().display, L"10.0.0.2");
    EXPECT_EQ(s.display.front().channel, 0x201u);
    EXPECT_EQ(s.display.back().display, L"10.0.0.3");
    EXPECT_EQ(s.display.back().row, 1u);
    EXPECT_EQ(s.display.back().column, 0u);
    // Asked with the host as system id; the link is closed again, nothing registered.
    EXPECT_EQ(env_.Sim().ChannelLog(), (std::vector<std::string>{"ONLINE 127.0.0.1"}));
    EXPECT_TRUE(WaitUntil([&] { return env_.Sim().Connections() == 0; }));
    EXPECT_FALSE(Api().DllIsProcOnline(&key_));

    const std::wstring unknown = L"NoSuchModel://127.0.0.1:1/";
    EXPECT_EQ(Api().EnumProOnlineSystem(&unknown, &systems), Code(4102));
    env_.Sim().Stop();
    EXPECT_EQ(Api().EnumProOnlineSystem(&connection, &systems), Code(4101));
    EXPECT_EQ(systems.size(), 1u);
}

TEST_F(DriverTest, ChannelInformationListsTheProcessorsCards)
{
    DeviceAbility ability;
    EXPECT_EQ(Api().GetDeviceChannelInfo(&key_, &ability), Code(4099));
    ASSERT_TRUE(env_.ConnectAndWait());
    ASSERT_EQ(Api().GetDeviceChannelInfo(&key_, &ability), Code(0));
    ASSERT_EQ(ability.inputs.size(), 2u);
    EXPECT_EQ(ability.inputs.front().slot, 0x201);
    EXPECT_EQ(ability.inputs.front().value, 2u);
    EXPECT_EQ(ability.inputs.front().signalOutputs, (std::set<std::uint32_t>{7}));
    EXPECT_EQ(ability.inputs.back().slot, 0x202);
    EXPECT_EQ(ability.inputs.back().value, 2u);
    ASSERT_EQ(ability.outputs.size(), 1u);
    EXPECT_EQ(ability.outputs.front().slot, 0x301);
    EXPECT_EQ(ability.outputs.front().signalOutputs, (std::set<std::uint32_t>{3}));
    // The input board's address: the processor's with the slot as its last part.
    EXPECT_EQ(ability.names, (std::list<std::wstring>{L"127.0.0.2"}));

    // The encoded output is switched by its encoder, not by number.
    const std::set<std::uint32_t> encoded{0x301};
    OpStatTree detail;
    PROC_OPTION_LIST options;
    EXPECT_EQ(Api().DllSwitchChannel(&key_, 5, &encoded, &detail, &options), Code(0));
    const std::set<std::uint32_t> plain{12};
    EXPECT_EQ(Api().DllSwitchChannel(&key_, 5, &plain, &detail, &options), Code(0));
    EXPECT_EQ(env_.Sim().ChannelLog(), (std::vector<std::string>{"SWITCH 5  enc=enc-7", "SWITCH 5 12"}));
}

TEST_F(DriverTest, InputsAreReleasedByTypeAndExtraInformationComesFromTheDriversTables)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    OpStatTree detail;
    PROC_OPTION_LIST options;
    EXPECT_EQ(Api().ReleaseInport(&key_, 4, 7, &detail, &options), Code(0));
    EXPECT_EQ(detail.action, L"ReleaseInport");
    PROC_OPTION_LIST collect{PARAM_CONTENT{L"CollectType", L"VGA", {}, {}, {}, {}}};
    EXPECT_EQ(Api().ReleaseInport(&key_, 4, 7, &detail, &collect), Code(0));
    EXPECT_EQ(env_.Sim().ChannelLog(), (std::vector<std::string>{"UNBIND 4 HDMI HDMI", "UNBIND 4 HDMI VGA"}));

    PROC_PARAM_MAP answer{{L"stale", L"x"}};
    const PROC_OPTION_LIST other{PARAM_CONTENT{L"Other", L"", {}, {}, {}, {}}};
    EXPECT_EQ(Api().GetProcessorExtraInfo(&key_, &other, &answer), Code(1));
    const PROC_OPTION_LIST inter{PARAM_CONTENT{L"Inter", L"", {}, {}, {}, {}}};
    EXPECT_EQ(Api().GetProcessorExtraInfo(&key_, &inter, &answer), Code(0));
    EXPECT_TRUE(answer.empty()) << "no service ports known";
    PROC_PARAM_MAP led{{L"systemId", L"1"}, {L"bSupportLEDOut", L"?"}};
    const PROC_OPTION_LIST none;
    EXPECT_EQ(Api().GetProcessorExtraInfo(&key_, &none, &led), Code(0));
    EXPECT_EQ(led.at(L"bSupportLEDOut"), L"0");
    const std::wstring unknown = L"p9";
    EXPECT_EQ(Api().GetProcessorExtraInfo(&unknown, &none, &led), Code(4099));
}

TEST_F(DriverTest, AnEncodedOutputNamesItsEncodersHostAndChannel)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    DeviceAbility ability;
    // The channel information asks every encoder for its stream addresses.
    ASSERT_EQ(Api().GetDeviceChannelInfo(&key_, &ability), Code(0));
    EXPECT_EQ(Received(0x61), 1);
    PROC_PARAM_MAP answer;
    const PROC_OPTION_LIST encoded{PARAM_CONTENT{L"Inter", std::to_wstring(0x301), {}, {}, {}, {}}};
    EXPECT_EQ(Api().GetProcessorExtraInfo(&key_, &encoded, &answer), Code(0));
    EXPECT_EQ(answer, (PROC_PARAM_MAP{{L"HostIp", L"10.0.0.7"}, {L"channel", L"4"}}));
    EXPECT_EQ(Received(0x61), 1) << "the address is known: nothing asked";
    // A channel outside the table answers nothing.
    const PROC_OPTION_LIST plain{PARAM_CONTENT{L"Preview", L"12", {}, {}, {}, {}}};
    EXPECT_EQ(Api().GetProcessorExtraInfo(&key_, &plain, &answer), Code(0));
    EXPECT_TRUE(answer.empty());
}

TEST_F(DriverTest, AnEncodersUnknownAddressIsAskedForWhenItsChannelIsNamed)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    env_.Sim().device.encoderInfo = false;
    DeviceAbility ability;
    ASSERT_EQ(Api().GetDeviceChannelInfo(&key_, &ability), Code(0)) << "a failed encoder question changes nothing";
    const PROC_OPTION_LIST encoded{PARAM_CONTENT{L"Inter", std::to_wstring(0x301), {}, {}, {}, {}}};
    PROC_PARAM_MAP answer;
    // Still refused: the table alone answers, with no host.
    EXPECT_EQ(Api().GetProcessorExtraInfo(&key_, &encoded, &answer), Code(0));
    EXPECT_EQ(answer, (PROC_PARAM_MAP{{L"HostIp", L""}, {L"channel", L"0"}}));
    env_.Sim().device.encoderInfo = true;
    EXPECT_EQ(Api().GetProcessorExtraInfo(&key_, &encoded, &answer), Code(0));
    EXPECT_EQ(answer, (PROC_PARAM_MAP{{L"HostIp", L"10.0.0.7"}, {L"channel", L"4"}}));
    EXPECT_EQ(Received(0x61), 3);
}

TEST_F(DriverTest, SignalPropertiesAreSetAndReadAndWindowOptionsSet)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    DeviceAbility ability; // board 2 has 2 channels
    ASSERT_EQ(Api().GetDeviceChannelInfo(&key_, &ability), Code(0));

    PROC_PARAM_MAP channel{{L"CollectChannel", L"513"}};
    PROC_OPTION_LIST set{PARAM_CONTENT{L"Brightness", L"70", {}, {}, {}, {}}};
    OpStatTree detail;
    EXPECT_EQ(Api().DllSetSignalProperty(&key_, &channel, &set, &detail), Code(0));
    EXPECT_EQ(detail.action, L"DllSetSignalProperty");

    // The board's channel count is answered by the driver: nothing is sent.
    const auto before = env_.Sim().PacketLog().size();
    PROC_OPTION_LIST counts{PARAM_CONTENT{L"ChannelCounts", L"", {}, {}, {}, {}}};
    EXPECT_EQ(Api().DllGetSignalProperty(&key_, &channel, &counts, &detail), 0u);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.front().value, L"2");
    EXPECT_EQ(env_.Sim().PacketLog().size(), before);

    PROC_OPTION_LIST both{PARAM_CONTENT{L"ChannelCounts", L"", {}, {}, {}, {}},
                          PARAM_CONTENT{L"Brightness", L"", {}, {}, {}, {}}};
    EXPECT_EQ(Api().DllGetSignalProperty(&key_, &channel, &both, &detail), Code(0));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both.front().oid, L"Brightness");
    EXPECT_EQ(both.front().value, L"70");
    EXPECT_EQ(both.back().oid, L"ChannelCounts");
    // Naming none: the declared "Brightness", read from the processor.
    PROC_OPTION_LIST none;
    EXPECT_EQ(Api().DllGetSignalProperty(&key_, &channel, &none, &detail), Code(0));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none.front().oid, L"Brightness");
    EXPECT_EQ(none.front().value, L"70");

    // Window options name the processor's window; -1 is sent as it is.
    OpStatTree open;
    ASSERT_EQ(Open(77, open), Code(0));
    const std::uint32_t own = env_.Sim().Windows().begin()->first;
    const DEVICE_OPTION_VALUE alpha{L"Alpha", L"40", {}, {}, {}, {}};
    PROC_PARAM_MAP params;
    EXPECT_EQ(Api().SetWindowOption(&key_, 77, &alpha, &detail, &params), Code(0));
    EXPECT_EQ(Api().SetWindowOption(&key_, 0xFFFFFFFFu, &alpha, &detail, &params), Code(0));
    EXPECT_EQ(Api().SetWindowOption(&key_, 78, &alpha, &detail, &params), Code(4103));
    EXPECT_EQ(env_.Sim().ChannelLog(), (std::vector<std::string>{"SIGNAL 513 70", "WINOPT " + std::to_string(own) + " 40",
                                                                  "WINOPT -1 40"}));
}

// Hiding and showing a window's picture are window options the description
// declares: each reaches the processor as its own command, which the
// processor answers; any other window option still sets the alpha.
TEST_F(DriverTest, WindowPicturesAreHiddenAndShownByTheProcessor)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    std::list<std::wstring> names;
    const std::wstring window = L"Window";
    EXPECT_EQ(Api().GetOptionSupported(&key_, &window, &names), Code(0));
    EXPECT_EQ(names, (std::list<std::wstring>{L"WinImageShow", L"WinImageHide"}));

    OpStatTree open, detail;
    ASSERT_EQ(Open(77, open), Code(0));
    const std::uint32_t own = env_.Sim().Windows().begin()->first;
    const std::string id = std::to_string(own);
    PROC_PARAM_MAP params;
    // The option's value is the window's style after it (bit 0 shown).
    const DEVICE_OPTION_VALUE hide{L"WinImageHide", L"0", {}, {}, {}, {}};
    const DEVICE_OPTION_VALUE show{L"WinImageShow", L"1", {}, {}, {}, {}};
    const DEVICE_OPTION_VALUE alpha{L"Alpha", L"40", {}, {}, {}, {}};
    EXPECT_EQ(Api().SetWindowOption(&key_, 77, &hide, &detail, &params), Code(0));
    EXPECT_TRUE(env_.Sim().Windows().at(own).hidden);
    EXPECT_EQ(Api().SetWindowOption(&key_, 77, &show, &detail, &params), Code(0));
    EXPECT_FALSE(env_.Sim().Windows().at(own).hidden);
    EXPECT_EQ(Api().SetWindowOption(&key_, 77, &alpha, &detail, &params), Code(0));
    EXPECT_EQ(env_.Sim().ChannelLog(),
              (std::vector<std::string>{"HIDE " + id, "SHOW " + id, "WINOPT " + id + " 40"}));

    // A hide the processor refuses (it knows no window -1) answers its failure.
    const std::uint64_t refused = Api().SetWindowOption(&key_, 0xFFFFFFFFu, &hide, &detail, &params);
    EXPECT_NE(refused, Code(0));
    EXPECT_EQ(detail.status, refused);
    EXPECT_EQ(env_.Sim().ChannelLog().size(), 3u);
}

// The signal description files are those of the "pyrn" folder beside the
// driver, wherever the program that loaded it lives.
TEST_F(DriverTest, SignalDescriptionFilesAreReadBesideTheDriver)
{
    const std::filesystem::path pyrn = env_.Folder() / "ProcessorProtocol" / "pyrn";
    std::filesystem::create_directories(pyrn);
    std::ofstream(pyrn / "Cam.xml") << R"(<result><signal_type>2</signal_type>
  <record><paramIndex>1</paramIndex><paramName>Bright</paramName><paramType>2</paramType><paramCharNum>1</paramCharNum></record>
  <record><paramIndex>2</paramIndex><paramName>Mode</paramName><paramType>1</paramType><paramCharNum>2</paramCharNum></record>
  <dialog><window win_type="DVP" title="Signal"><data>2,1</data><element>1,2</element><islittleendian>TRUE</islittleendian></window></dialog>
</result>)";
    AddModel("SimSignal", {}, {},
             {R"(<param type="uint8" default="0">Brightness</param>)",
              R"(<param type="uint8" default="0">Brightness</param><OutFileSignal signal_type="sig" type="DVP"/>)"});
    const std::wstring connection = env_.ConnectionString(L"SimSignal");
    ASSERT_EQ(Api().DllConnectDevice(&key_, &connection), Code(0));
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_ONLINE));
    ASSERT_TRUE(WaitUntil([&] { return Api().DllIsProcOnline(&key_); }));

    PROC_PARAM_MAP channel{
        {L"CollectChannel", L"513"}, {L"sig", L"2"}, {L"model", L"Cam"}, {L"Bright", L"7"}, {L"Mode", L"0x0102"}};
    PROC_OPTION_LIST set{PARAM_CONTENT{L"Brightness", L"70", {}, {}, {}, {}}};
    OpStatTree detail;
    ASSERT_EQ(Api().DllSetSignalProperty(&key_, &channel, &set, &detail), Code(0));
    std::vector<std::uint8_t> sent;
    for (const auto &p : env_.Sim().PacketLog())
        if (p.size() >= 4 && p[2] == 0 && p[3] == 0x5B)
            sent = p;
    // Brightness, then the file's window layout: Mode (16 bits, host order), Bright.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(sent.end() - 4, sent.end()), (std::vector<std::uint8_t>{70, 0x02, 0x01, 7}));

    // A model no file describes cannot be encoded: the command is refused,
    // nothing of it sent (the link's own keep-alive may come meanwhile).
    auto signalCommands = [&] {
        std::size_t n = 0;
        for (const auto &p : env_.Sim().PacketLog())
            n += p.size() >= 4 && p[2] == 0 && p[3] == 0x5B;
        return n;
    };
    const std::size_t before = signalCommands();
    channel[L"model"] = L"Nobody";
    channel[L"sig"] = L"9";
    EXPECT_NE(Api().DllSetSignalProperty(&key_, &channel, &set, &detail), Code(0));
    EXPECT_EQ(signalCommands(), before);
}

TEST_F(DriverTest, DeviceOptionsAreNamedReadAndSetThroughTheSupportGroups)
{
    ASSERT_TRUE(env_.ConnectAndWait(key_, L"SysId=7"));
    const std::wstring unknown = L"nobody";

    // The options a group declares, from the description alone.
    std::list<std::wstring> names;
    const std::wstring basic = L"Basic";
    EXPECT_EQ(Api().GetOptionSupported(&key_, &basic, &names), Code(0));
    EXPECT_EQ(names, (std::list<std::wstring>{L"Brightness", L"Contrast", L"Volume"}));
    std::list<std::wstring> none;
    const std::wstring missingGroup = L"Nothing";
    EXPECT_EQ(Api().GetOptionSupported(&key_, &missingGroup, &none), Code(0));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(Api().GetOptionSupported(&unknown, &basic, &none), Code(4099));

    // An option two queries declare is asked by the first only; each query
    // goes once, all in one exchange.
    OpStatTree detail;
    PROC_OPTION_LIST contrast{PARAM_CONTENT{L"Contrast", L"", {}, {}, {}, {}}};
    EXPECT_EQ(Api().GetDeviceOption(&key_, L"127.0.0.1", &contrast, &detail), Code(0));
    EXPECT_EQ(detail.action, L"GetDeviceOption");
    ASSERT_EQ(contrast.size(), 1u);
    EXPECT_EQ(contrast.front().value, L"60");
    PROC_OPTION_LIST three{PARAM_CONTENT{L"Volume", L"", {}, {}, {}, {}},
                           PARAM_CONTENT{L"Brightness", L"", {}, {}, {}, {}},
                           PARAM_CONTENT{L"Contrast", L"", {}, {}, {}, {}}};
    EXPECT_EQ(Api().GetDeviceOption(&key_, L"10.0.3.5", &three, &detail), Code(0));
    std::map<std::wstring, std::wstring> read;
    for (const auto &o : three)
        read[o.oid] = o.value;
    EXPECT_EQ(read, (std::map<std::wstring, std::wstring>{{L"Brightness", L"40"}, {L"Contrast", L"60"},
                                                           {L"Volume", L"30"}}));

    // Set: the processor is named by its key; the address gives the board.
    PROC_OPTION_LIST bright{PARAM_CONTENT{L"Brightness", L"90", {}, {}, {}, {}}};
    EXPECT_EQ(Api().SetDeviceOption(&key_, L"10.0.3.5", &bright, &detail), Code(0));
    EXPECT_EQ(detail.action, L"SetDeviceOption");
    EXPECT_EQ(Api().SetDeviceOption(&key_, L"127.0.0.1", &bright, &detail), Code(0));
    PROC_OPTION_LIST again{PARAM_CONTENT{L"Brightness", L"", {}, {}, {}, {}}};
    EXPECT_EQ(Api().GetDeviceOption(&key_, L"127.0.0.1", &again, &detail), Code(0));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front().value, L"90");

    // The whole "Basic" group as XML; the command's name is GetDeviceOption.
    std::wstring xml = L"unchanged";
    EXPECT_EQ(Api().GetDeviceOptionXml(&key_, L"127.0.0.1", nullptr, &xml, &detail), Code(0));
    EXPECT_EQ(detail.action, L"GetDeviceOption");
    EXPECT_NE(xml.find(L"<item oid=\"Brightness\" value=\"90\""), std::wstring::npos)
        << "a page with the processor's options: " << std::string(xml.begin(), xml.end());

    EXPECT_EQ(Api().GetDeviceOption(&unknown, L"127.0.0.1", &again, &detail), Code(4099));
    EXPECT_EQ(detail.status, Code(4099));
    EXPECT_EQ(Api().SetDeviceOption(&unknown, L"127.0.0.1", &bright, &detail), Code(4099));

    EXPECT_EQ(env_.Sim().ChannelLog(),
              (std::vector<std::string>{"DEVGET Picture 127.0.0.1", "DEVGET Picture 10.0.3.5", "DEVGET Sound 10.0.3.5",
                                        "DEVSET p1 10.0.3.5 5 90", "DEVSET p1 127.0.0.1 9 90",
                                        "DEVGET Picture 127.0.0.1", "DEVGET Picture 127.0.0.1",
                                        "DEVGET Sound 127.0.0.1"}));
}

TEST_F(DriverTest, AFailedDeviceOptionXmlQueryIsReportedAsAFailure)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    env_.Sim().faults.silent = true;
    std::wstring xml = L"unchanged";
    OpStatTree detail;
    EXPECT_EQ(Api().GetDeviceOptionXml(&key_, L"127.0.0.1", nullptr, &xml, &detail), Code(4098));
    EXPECT_EQ(detail.status, Code(4098));
    EXPECT_EQ(xml, L"unchanged");
}

// An option page without a single option answers "not supported", the
// caller's text kept: a description without a page asks the device nothing,
// and a page whose queries the processor answers without any option of it
// is no page either. Never an empty page answered as success.
TEST_F(DriverTest, AnOptionPageWithoutOptionsAnswersNotSupported)
{
    struct Case {
        const char *model;
        // The simulator's description, edited into the case's.
        std::function<bool(std::string &)> edit;
        std::vector<std::string> asked;
    } cases[] = {
        {"SimNoPage",
         [](std::string &xml) {
             const auto from = xml.find("<Basic>"), to = xml.find("<Set>", from);
             if (from == std::string::npos || to == std::string::npos)
                 return false;
             xml.replace(from, to - from, "<Basic>\n        "); // no "Get": no page
             return true;
         },
         {}},
        {"SimBlankPage",
         [](std::string &xml) {
             const auto get = xml.find("<Get>", xml.find("<Basic>"));
             const auto recv = xml.find("<Recv>", get), recvEnd = xml.find("</Recv>", recv);
             const auto sound = xml.find("<Sound>", get), getEnd = xml.find("</Get>", get);
             if (get == std::string::npos || !(recv < sound && recvEnd < sound && sound < getEnd))
                 return false;
             // Picture reads nothing into the page; Sound is gone.
             xml = xml.substr(0, recv) + "<Recv/>" + xml.substr(recvEnd + 7, sound - recvEnd - 7) + xml.substr(getEnd);
             return true;
         },
         {"DEVGET Picture 127.0.0.1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        std::ifstream in(env_.Folder() / "ProcessorProtocol" / "SimProcessor.xml");
        std::stringstream text;
        text << in.rdbuf();
        std::string xml = text.str();
        ASSERT_TRUE(c.edit(xml));
        const std::string names = "SimProcessor;SimProcessor@Dual";
        const auto name = xml.find(names);
        ASSERT_NE(name, std::string::npos);
        xml.replace(name, names.size(), c.model);
        std::ofstream(env_.Folder() / "ProcessorProtocol" / (std::string(c.model) + ".xml")) << xml;
        const std::wstring key(c.model, c.model + std::string(c.model).size());
        const std::wstring connection = env_.ConnectionString(key);
        ASSERT_EQ(Api().DllConnectDevice(&key, &connection), Code(0));
        ASSERT_TRUE(WaitUntil([&] { return Api().DllIsProcOnline(&key); }));
        const std::vector<std::string> before = env_.Sim().ChannelLog();
        std::wstring page = L"unchanged";
        OpStatTree detail;
        EXPECT_EQ(Api().GetDeviceOptionXml(&key, L"127.0.0.1", nullptr, &page, &detail), Code(0x80000000u));
        EXPECT_EQ(detail.status, Code(0x80000000u));
        EXPECT_EQ(page, L"unchanged");
        std::vector<std::string> asked = env_.Sim().ChannelLog();
        asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(before.size()));
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(DriverTest, TheSixFurtherEntriesAnswerNotSupported)
{
    PROC_PARAM_MAP params;
    std::list<WorkspaceInfo> seats;
    EXPECT_EQ(Api().DllSetMore(&key_, &params), Code(0x80000000u));
    EXPECT_EQ(Api().QuerySeatList(&key_, &seats), Code(0x80000000u));
    EXPECT_EQ(Api().AddSeat(&key_, &seats), Code(0x80000000u));
}

TEST_F(DriverTest, ChannelsAreSwitchedAndReleasedWithTheOutputsInAscendingOrder)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    const std::set<std::uint32_t> outputs{12, 3, 7};
    OpStatTree detail;
    PROC_OPTION_LIST options;
    EXPECT_EQ(Api().DllSwitchChannel(&key_, 5, &outputs, &detail, &options), Code(0));
    EXPECT_EQ(Api().DllReleaseChannel(&key_, 5, &outputs, &detail, &options), Code(0));
    // No outputs, or an output of the local range: nothing to send.
    const std::set<std::uint32_t> none, local{0x0FE00001u};
    OpStatTree quiet;
    EXPECT_EQ(Api().DllSwitchChannel(&key_, 5, &none, &quiet, &options), Code(0));
    EXPECT_EQ(quiet.action, L"SWITCHCHANNEL");
    EXPECT_EQ(Api().DllSwitchChannel(&key_, 5, &local, &quiet, &options), Code(0));
    PROC_PARAM_MAP bind{{L"InputChannel", L"4"}}, preview{{L"Wall", L"Wall1"}};
    EXPECT_EQ(Api().BindInport(&key_, &bind, &detail), Code(0));
    EXPECT_EQ(Api().ModePreview(&key_, &preview, &detail), Code(0));
    EXPECT_EQ(env_.Sim().ChannelLog(),
              (std::vector<std::string>{"SWITCH 5 3;7;12", "RELEASE 5 3;7;12", "BIND 4", "PREVIEW Wall1"}));
    // A switch on a lost link reports the failure.
    env_.Sim().faults.silent = true;
    OpStatTree failed;
    EXPECT_EQ(Api().DllSwitchChannel(&key_, 5, &outputs, &failed, &options) & 0xFFFFFFFFu, 4098u);
    EXPECT_EQ(failed.status & 0xFFFFFFFFu, 4098u);
}

TEST_F(DriverTest, ARestartedProcessorIsReconnectedAndInitialisedAgain)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    const int port = env_.Sim().Port();
    env_.Sim().Stop();
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_OFFLINE));
    EXPECT_FALSE(Api().DllIsProcOnline(&key_));
    ASSERT_TRUE(env_.Sim().Start());
    ASSERT_EQ(env_.Sim().Port(), port);
    const auto restartedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(SeenMessages().WaitFor(PRO_MSG_PROCESSOR_ONLINE, nullptr, 1));
    // Attempts come every 2000 ms: the next one finds the processor.
    EXPECT_LT(std::chrono::steady_clock::now() - restartedAt, std::chrono::milliseconds(3000));
    EXPECT_EQ(env_.Sim().device.inits.load(), 2);
    EXPECT_TRUE(WaitUntil([&] { return Api().DllIsProcOnline(&key_); }));
}

TEST_F(DriverTest, WindowPropertiesAreSetAndRead)
{
    ASSERT_TRUE(env_.ConnectAndWait());
    OpStatTree detail;
    ASSERT_EQ(Open(77, detail), Code(0));
    const std::uint32_t own = env_.Sim().Windows().begin()->first;

    // "WinAttr" gives the new style; the caller's word keeps its bit 0 and
    // takes the bits read back from the parameters.
    std::uint32_t style = 1;
    PROC_PARAM_MAP params;
    PROC_OPTION_LIST set{PARAM_CONTENT{L"WinAttr", L"6", {}, {}, {}, {}}, PARAM_CONTENT{L"Alpha", L"40", {}, {}, {}, {}}};
    OpStatTree setDetail;
    EXPECT_EQ(Api().DllSetWndProperty(&key_, 77, &style, 2, &params, &set, &setDetail), Code(0));
    EXPECT_EQ(style, 7u);
    EXPECT_EQ(env_.Sim().Windows().at(own).style, 6u);
    EXPECT_EQ(env_.Sim().Windows().at(own).alpha, 40);
    EXPECT_EQ(setDetail.action, L"DllSetWndProperty");

    PROC_OPTION_LIST asked{PARAM_CONTENT{L"Alpha", L"", {}, {}, {}, {}}, PARAM_CONTENT{L"Missing", L"", {}, {}, {}, {}}};
    OpStatTree getDetail;
    EXPECT_EQ(Api().DllGetWndProperty(&key_, 77, 2, &params, &asked, &getDetail), Code(0));
    ASSERT_EQ(asked.size(), 1u) << "a name the answer lacks is removed";
    EXPECT_EQ(asked.front().oid, L"Alpha");
    EXPECT_EQ(asked.front().value, L"40");

    // A query that names no option gets those the answer layout declares
    // ("Alpha"; "newstyle" is not declared), with the processor's values.
    PROC_OPTION_LIST none;
    const auto sentBefore = Received(0x54);
    EXPECT_EQ(Api().DllGetWndProperty(&key_, 77, 2, &params, &none, &getDetail), Code(0));
    EXPECT_EQ(Received(0x54), sentBefore + 1);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none.front().oid, L"Alpha");
    EXPECT_EQ(none.front().value, L"40");

    OpStatTree unknown;
    EXPECT_EQ(Api().DllGetWndProperty(&key_, 78, 2, &params, &asked, &unknown), Code(4103));
    EXPECT_EQ(Api().DllSetWndProperty(&key_, 78, &style, 2, &params, &set, &unknown), Code(4103));
}
