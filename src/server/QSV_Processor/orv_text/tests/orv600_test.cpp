// QSV_Orv600Processor loaded through the master's driver loader, talking to
// the simulated processor on 127.0.0.1.
#include "orv_fixture.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_OrvText/OrvTcpClient.h>
#include <QSV_OrvText/WndMgr.h>

#include <devtest/simulators.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace orvtest;

TEST_F(Orv600, ConnectReadsLayoutAndDeviceAbility)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    ASSERT_TRUE(mgr->FindProcessor(L"p1"));
    const std::wstring key = L"p1";
    EXPECT_TRUE(Api().DllIsProcOnline(&key));
    // The layout query ran after the connect.
    EXPECT_TRUE(Sent("<winf,0>"));
    EXPECT_TRUE(Sent("<vonf>"));
    EXPECT_TRUE(Sent("<rled,1>"));
    EXPECT_TRUE(Sent("<rled,2>"));

    DeviceAbility ability;
    ASSERT_EQ(Api().GetDeviceChannelInfo(&key, &ability), kOk);
    ASSERT_EQ(ability.inputs.size(), 3u);
    auto it = ability.inputs.begin();
    EXPECT_EQ(it->slot, 1);
    EXPECT_EQ(*it->signalOutputs.begin(), uint32_t(Str2SignalOutput(L"Dual-Link")));
    ++it;
    EXPECT_EQ(it->slot, 2);
    EXPECT_EQ(*it->signalOutputs.begin(), uint32_t(Str2SignalOutput(L"IPVIDEO")));
    ++it;
    EXPECT_EQ(it->slot, 9);
    EXPECT_EQ(*it->signalOutputs.begin(), uint32_t(Str2SignalOutput(L"AUDIO")));
    EXPECT_EQ(ability.version, L"300");
    EXPECT_TRUE(Sent("<vinf>"));
    EXPECT_TRUE(Sent("<reid,0,0>"));

    // Outputs at (100, 0) and (300, 0), 200 x 100: one system 100..500 x 0..100.
    std::list<PRO_ONLINESYS> systems;
    const std::wstring conn = Conn();
    ASSERT_EQ(Api().EnumProOnlineSystem(&conn, &systems), kOk);
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems.front().sysid, L"1");
    EXPECT_EQ(systems.front().width, 400u);
    EXPECT_EQ(systems.front().height, 100u);
}

TEST_F(Orv600, WindowCommandsReachTheDevice)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
    PROC_RECT rect{0, 0, 1920, 1080};
    OpStatTree detail;
    ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kOk);
    // System 1 starts at x 100 on the device canvas (the simulator's outputs).
    EXPECT_TRUE(Sent("<open,0,0,5,0,0,0,0,32768,10000,32768,0,32771,5392,32769,42464>"));
    PROC_RECT moved{100, 0, 300, 100};
    PROC_PARAM_MAP none;
    ASSERT_EQ(Api().MoveProcessorWnd(&key, 10000, &moved, 0, 0, &none, &detail), kOk);
    EXPECT_TRUE(Sent("<move, 0, 5, 0, 0, 0, 0, 32768, 20000, 32768, 0, 32768, 40000, 32768, 10000>"));
    ASSERT_TRUE(WaitFor([&] { return sim.Windows().count(0) && sim.Windows()[0].left == 200; }));
    DEVICE_OPTION_VALUE top{L"WinImageSetTop", L"1", L"", L"", L"", L""};
    EXPECT_EQ(Api().SetWindowOption(&key, 10000, &top, &detail, &none), kOk);
    EXPECT_TRUE(Sent("<Torb,0,1>"));
    ASSERT_EQ(Api().CloseProcessorWnd(&key, 10000, &detail, &none), kOk);
    EXPECT_TRUE(Sent("<shut,0>"));
    EXPECT_TRUE(WaitFor([&] { return sim.Windows().empty(); }));
    // Moving a window the driver does not hold is refused.
    EXPECT_EQ(ProcResultStatus(Api().MoveProcessorWnd(&key, 10000, &moved, 0, 0, &none, &detail)), 0x80000000u);
    EXPECT_EQ(Api().CloseAllProcessorWnd(&key, &none), kOk);
    EXPECT_TRUE(Sent("<rset,0>"));
}

// The text protocol has no command that hides or shows a window's picture:
// each is refused and nothing reaches the device. Lock and unlock are the
// master's and send nothing either; a raise still reaches the device.
TEST_F(Orv600, HideAndShowAreRefusedAndWindowFlagsSendNothing)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
    PROC_RECT rect{0, 0, 1920, 1080};
    PROC_PARAM_MAP none;
    OpStatTree detail;
    ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kOk);
    ASSERT_TRUE(Sent("<open,0,0,5,0,0,0,0,32768,10000,32768,0,32771,5392,32769,42464>"));
    sim.ClearCommands();
    const std::pair<const wchar_t *, PROC_RESULT> flags[] = {
        {L"WinImageHide", MakeDriverResult(kProcStatusNotSupported)},
        {L"WinImageShow", MakeDriverResult(kProcStatusNotSupported)},
        {L"WinLock", kOk},
        {L"WinUnock", kOk},
    };
    for (const auto &[flag, expected] : flags) {
        DEVICE_OPTION_VALUE option{flag, L"1", L"", L"", L"", L""};
        EXPECT_EQ(Api().SetWindowOption(&key, 10000, &option, &detail, &none), expected) << flag;
    }
    DEVICE_OPTION_VALUE top{L"WinImageSetTop", L"1", L"", L"", L"", L""};
    EXPECT_EQ(Api().SetWindowOption(&key, 10000, &top, &detail, &none), kOk);
    ASSERT_TRUE(Sent("<Torb,0,1>"));
    EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"<Torb,0,1>"}));
}

// Inside the master's batch a thread's window commands wait for its end and
// reach the device together, in one read and in order; a query inside the
// batch is answered, what the batch gathered for the link going before it.
TEST_F(Orv600, TheCommandsOfABatchReachTheDeviceTogetherInOrder)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    PROC_PARAM_MAP none;
    OpStatTree detail;
    auto open = [&](uint32_t id, int32_t left) {
        PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
        PROC_RECT rect{left, 0, 100, 100};
        return Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, id, &params, &detail);
    };
    // Other commands of the link (its layout and state queries) may come
    // between: only the window commands are looked at.
    auto only = [&](const char *prefix) {
        std::vector<std::pair<std::string, size_t>> out;
        const auto commands = sim.Commands();
        const auto reads = sim.CommandReads();
        for (size_t i = 0; i < commands.size() && i < reads.size(); ++i)
            if (commands[i].rfind(prefix, 0) == 0)
                out.emplace_back(commands[i], reads[i]);
        return out;
    };
    sim.ClearCommands();
    ASSERT_EQ(Api().BeginBatch(), kOk);
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(open(10000 + i, int32_t(i) * 100), kOk);
    ASSERT_EQ(Api().EndBatch(0, 0), kOk);
    ASSERT_TRUE(WaitFor([&] { return only("<open,").size() >= 4; }));
    const auto sent = only("<open,");
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].first.rfind("<open,0," + std::to_string(i) + ",", 0), 0u) << i << ": " << sent[i].first;
        EXPECT_EQ(sent[i].second, sent[0].second) << "command " << i << " came in another read";
    }

    // A description asks the device and waits for its reply.
    sim.ClearCommands();
    ASSERT_EQ(Api().BeginBatch(), kOk);
    ASSERT_EQ(Api().CloseProcessorWnd(&key, 10000, &detail, &none), kOk);
    std::wstring xml;
    EXPECT_EQ(Api().DllGetWndPropertyXml(&key, 10001, 0, &none, &xml, &detail), kOk);
    ASSERT_EQ(Api().CloseProcessorWnd(&key, 10002, &detail, &none), kOk);
    ASSERT_EQ(Api().EndBatch(0, 0), kOk);
    auto windowCommands = [&] {
        std::vector<std::string> out;
        for (const auto &c : sim.Commands())
            if (c.rfind("<shut,", 0) == 0 || c.rfind("<widf,", 0) == 0)
                out.push_back(c);
        return out;
    };
    ASSERT_TRUE(WaitFor([&] { return windowCommands().size() >= 3; }));
    EXPECT_EQ(windowCommands(), (std::vector<std::string>{"<shut,0>", "<widf,1>", "<shut,2>"}));
    EXPECT_NE(xml.find(L"ORV_WinPosHStart"), std::wstring::npos);
}

// A command gathered in a batch whose link drops before the batch's end is
// lost with the link, as one queued in its socket is: the end answers that
// its write failed, and the link that comes back gets the commands sent
// after it, not the old one. A command inside a batch to a link that is down
// is refused at once.
TEST_F(Orv600, ABatchWhoseLinkDropsEndsAndSendsNothingStale)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
    PROC_PARAM_MAP none;
    OpStatTree detail;
    PROC_RECT rect{0, 0, 100, 100};
    ASSERT_TRUE(WaitFor([&] { return sim.Sessions() == 1; }));
    ASSERT_EQ(Api().BeginBatch(), kOk);
    ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kOk);
    const int port = sim.Port();
    sim.Stop();
    ASSERT_TRUE(WaitFor([&] { return !Api().DllIsProcOnline(&key); }));
    EXPECT_NE(ProcResultStatus(Api().CloseProcessorWnd(&key, 10000, &detail, &none)), 0u);
    ASSERT_EQ(Api().EndBatch(0, 0), MakeDriverResult(4101u));
    // The failure belongs to that batch: the next one ends well.
    ASSERT_EQ(Api().BeginBatch(), kOk);
    ASSERT_EQ(Api().EndBatch(0, 0), kOk);

    sim.ClearCommands();
    ASSERT_TRUE(sim.Start(port));
    // One retry period (3000 ms) and the connect.
    ASSERT_TRUE(WaitFor([&] { return Api().DllIsProcOnline(&key); }, 4500));
    DEVICE_OPTION_VALUE top{L"WinImageSetTop", L"1", L"", L"", L"", L""};
    Api().SetWindowOption(&key, 10000, &top, &detail, &none);
    ASSERT_TRUE(Sent("<Torb,0,1>"));
    for (const auto &c : sim.Commands())
        EXPECT_NE(c.rfind("<open,", 0), 0u) << c;
}

// The text protocol has no channel switch: a road that takes the processor
// as a matrix hop reads the refusal in the hop's record, not the status 0
// nobody wrote, and nothing is sent.
TEST_F(Orv600, AChannelSwitchTheModelHasNoCommandForIsRefusedInItsRecord)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    ASSERT_TRUE(WaitFor([&] { return sim.Sessions() == 1; }));
    sim.ClearCommands();
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release);
        OpStatTree detail;
        PROC_OPTION_LIST options;
        const auto r = release ? mgr->ReleaseChannel(L"p1", 2, {1}, detail, options)
                               : mgr->SwitchChannel(L"p1", 2, {1}, detail, options);
        EXPECT_EQ(r, MakeDriverResult(0x80000000u));
        EXPECT_EQ(detail.status, MakeDriverResult(0x80000000u));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(sim.Commands().empty());
}

TEST_F(Orv600, SysIdZeroSendsNothing)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn(0)), kOk);
    const std::wstring key = L"p1";
    PROC_PARAM_MAP none;
    sim.ClearCommands();
    EXPECT_EQ(Api().CloseAllProcessorWnd(&key, &none), MakeDriverResult(0x80000000u));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(sim.Commands().empty());
}

TEST_F(Orv600, DeviceOptionsAndTestPattern)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    PROC_OPTION_LIST options{{L"TestPic_OutPut_Type", L"TEST_PIC_1", L"", L"", L"", L""},
                             {L"TestPic_Grid_Count", L"4", L"", L"", L"", L""},
                             {L"systemId", L"1", L"", L"", L"", L""}};
    OpStatTree detail;
    EXPECT_EQ(Api().SetDeviceOption(&key, L"", &options, &detail), kOk);
    EXPECT_TRUE(Sent("<tmod,0,1,4,0,0,0>"));
    const std::wstring version = L"Version";
    PROC_OPTION_LIST out;
    EXPECT_EQ(Api().GetDeviceAllOption(&key, &version, L"", &out, &detail), kOk);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.front().oid, L"SysId");
    EXPECT_EQ(out.front().value, L"1-2-3-4");
    // The software version, as the wall's processor probe reads it.
    EXPECT_EQ(out.back().oid, L"Version");
    EXPECT_FALSE(out.back().value.empty());
    EXPECT_TRUE(Sent("<reid,0,0>"));
}

// The status and version pages read the processor and wait for its replies:
// a live one gives its rows; a silent one (it keeps the link and answers
// nothing) fails the page with the time-out and says so, within the page's
// bound, and nothing of the page is answered as if it were read.
TEST_F(Orv600, TheStatusAndVersionPagesReadTheProcessorAndASilentOneFailsThem)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    const struct {
        const wchar_t *kind;
        std::vector<std::wstring> rows;
        const char *first; // the first read the page sends
        const wchar_t *step;
    } pages[] = {
        {L"Status", {L"InputCards", L"OutputCards", L"Version"}, "<vinf>", L"input cards"},
        {L"Version", {L"SysId", L"Version"}, "<reid>", L"system id"},
    };
    for (const auto &page : pages) {
        SCOPED_TRACE(std::string(page.first));
        const std::wstring kind = page.kind;
        PROC_OPTION_LIST out;
        OpStatTree detail;
        sim.SetSilent(false);
        ASSERT_EQ(Api().GetDeviceAllOption(&key, &kind, L"", &out, &detail), kOk);
        std::vector<std::wstring> keys;
        for (const auto &o : out)
            keys.push_back(o.oid);
        EXPECT_EQ(keys, page.rows);
        EXPECT_NE(out.front().value, L"0") << "the cards were read";

        sim.SetSilent(true);
        sim.ClearCommands();
        out.clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Api().GetDeviceAllOption(&key, &kind, L"", &out, &detail), MakeDriverResult(orv::kStatusTimeout));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(out.empty()) << "nothing of the page is answered";
        EXPECT_EQ(detail.status, MakeDriverResult(orv::kStatusTimeout));
        EXPECT_NE(detail.reason.find(L"did not answer the read of its " + std::wstring(page.step) + L" within 3 s."),
                  std::wstring::npos)
            << std::string(detail.reason.begin(), detail.reason.end());
        ASSERT_FALSE(detail.reason.empty());
        EXPECT_EQ(detail.reason.back(), L'.') << "the client shows the words as a sentence, with its stop";
        // One bound for the page's reads (3 s), not one for each of them.
        EXPECT_LT(took, std::chrono::milliseconds(4500));
        const auto sent = sim.Commands();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), page.first);
        EXPECT_EQ(sent.size(), 1u) << "the page stops at its first time-out";
    }
    sim.SetSilent(false);
}

TEST_F(Orv600, ReconnectsAfterDropAndStopsOnDisconnect)
{
    // The simulator starts again on the port it gave up: in a network
    // namespace of its own no other test can take it meanwhile.
    RUN_IN_NETNS();
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    ASSERT_TRUE(WaitFor([&] { return sim.Sessions() == 1; }));
    const int port = sim.Port();
    sim.Stop();
    ASSERT_TRUE(WaitFor([&] { return !Api().DllIsProcOnline(&key); }));
    ASSERT_TRUE(sim.Start(port));
    // One retry period (3000 ms) and the connect.
    EXPECT_TRUE(WaitFor([&] { return Api().DllIsProcOnline(&key); }, 4500));
    EXPECT_EQ(Api().DllDisconnectDevice(&key), kOk);
    ASSERT_TRUE(WaitFor([&] { return sim.Sessions() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(sim.Sessions(), 0u);
}

// After a disconnect the driver keeps the processor under its key: a
// command still finds it (and fails, as nothing is connected), and a connect
// of the key opens one session again, through which commands reach the
// device.
TEST_F(Orv600, ADisconnectedProcessorIsStillFoundAndReconnectsOnce)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    ASSERT_TRUE(WaitFor([&] { return sim.Sessions() == 1; }));
    ASSERT_EQ(Api().DllDisconnectDevice(&key), kOk);
    ASSERT_TRUE(WaitFor([&] { return sim.Sessions() == 0; }));
    EXPECT_FALSE(Api().DllIsProcOnline(&key));

    PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
    PROC_RECT rect{0, 0, 1920, 1080};
    OpStatTree detail;
    sim.ClearCommands();
    const PROC_RESULT refused = Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail);
    EXPECT_NE(ProcResultStatus(refused), kProcStatusNoProcessor) << "the disconnected processor was not found";
    EXPECT_NE(ProcResultStatus(refused), 0u);
    EXPECT_NE(ProcResultStatus(detail.status), kProcStatusNoProcessor);
    EXPECT_FALSE(Sent("<open,0,0,5,0,0,0,0,32768,10000,32768,0,32771,5392,32769,42464>"));

    const std::wstring conn = Conn();
    ASSERT_EQ(Api().DllConnectDevice(&key, &conn), kOk);
    ASSERT_TRUE(WaitFor([&] { return Api().DllIsProcOnline(&key); }));
    ASSERT_EQ(Api().DllConnectDevice(&key, &conn), kOk);
    ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kOk);
    EXPECT_TRUE(Sent("<open,0,0,5,0,0,0,0,32768,10000,32768,0,32771,5392,32769,42464>"));
    EXPECT_EQ(sim.Sessions(), 1u) << "one connection after the reconnect";
}

// The client's reply wait against the simulator's faults.
class OrvClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        client = std::make_shared<orv::COrvTcpClient>();
        client->Connect("127.0.0.1", sim.Port());
        ASSERT_TRUE(WaitFor([&] { return client->IsOnline(); }));
    }
    void TearDown() override
    {
        client->Close();
        sim.Stop();
    }
    orvsim::Simulator sim;
    std::shared_ptr<orv::COrvTcpClient> client;
};

TEST_F(OrvClient, ReplySplitInsideTheEnd)
{
    sim.SetSplitReplies(true);
    std::wstring version;
    client->BeginReply();
    ASSERT_EQ(client->SendText("<reid,0,0>"), kOk);
    EXPECT_EQ(client->ParseVersion(version), kOk);
    EXPECT_EQ(version, L"300");
}

// A reply that comes after its query timed out is dropped by the next
// query's start: the test waits until the late reply has come (the client
// sees a whole reply) before it asks again.
TEST_F(OrvClient, LateReplyTimesOutAndIsDiscarded)
{
    sim.SetReplyDelayMs(3500);
    std::string reply;
    EXPECT_EQ(client->Query("<vonf>", reply), orv::kStatusTimeout);
    ASSERT_EQ(client->WaitReply(reply, 10000), 0u) << "the late reply did not come";
    EXPECT_NE(reply.find("Output card info"), std::string::npos) << reply;
    sim.SetReplyDelayMs(0);
    std::wstring version;
    client->BeginReply();
    ASSERT_EQ(client->SendText("<reid,0,0>"), kOk);
    EXPECT_EQ(client->ParseVersion(version), kOk);
    EXPECT_EQ(version, L"300");
}

TEST_F(OrvClient, ErrorAndLongReplies)
{
    sim.SetErrorReplies(true);
    std::vector<orv::OutputCard> cards;
    EXPECT_EQ(client->GetOutputCards(cards), orv::Result(orv::kStatusErrReply));
    sim.SetErrorReplies(false);
    sim.SetLongReplies(true);
    std::list<CARD_INFO> inputs;
    client->BeginReply();
    ASSERT_EQ(client->SendText("<vinf>"), kOk);
    EXPECT_EQ(client->ParseInputCards(inputs), kOk);
}

// "<Err>" is never taken as data: each query reports the malformed reply
// and leaves its record as it was.
TEST_F(OrvClient, ErrRepliesAreNeverTakenAsData)
{
    sim.SetErrorReplies(true);
    orv::WindowInfo info;
    EXPECT_EQ(client->GetWindowInfo(3, info), orv::Result(orv::kStatusErrReply));
    EXPECT_EQ(info.id, -1);
    EXPECT_EQ(client->GetLedParam(1), orv::Result(orv::kStatusErrReply));
    orv::OutputLayout layout;
    EXPECT_NE(ProcResultStatus(client->QueryOutputLayout(layout)), 0u);
    EXPECT_TRUE(layout.empty());
    std::wstring version;
    client->BeginReply();
    ASSERT_EQ(client->SendText("<reid,0,0>"), kOk);
    EXPECT_EQ(client->ParseVersion(version), orv::Result(orv::kStatusErrReply));
    EXPECT_TRUE(version.empty());
    std::list<CARD_INFO> inputs;
    client->BeginReply();
    ASSERT_EQ(client->SendText("<vinf>"), kOk);
    EXPECT_EQ(client->ParseInputCards(inputs), orv::Result(orv::kStatusErrReply));
    EXPECT_TRUE(inputs.empty());
}

// The crop setting moves the window at its own place and keeps the crop.
TEST_F(OrvClient, CropIsSetWithAMoveAtTheWindowsPlace)
{
    orv::WndMgr table;
    table.SetLink(std::make_shared<orv::TextWindowLink>(orv::Family{}, client));
    PROC_PARAM_MAP open{{L"SysId", L"1"}, {L"WinID", L"10000"}, {L"CollectChannel", L"5"}, {L"WinX", L"0"},
                        {L"WinY", L"0"},  {L"WinW", L"100"},    {L"WinH", L"50"}};
    ASSERT_EQ(table.OpenWnd(open, {}, false), kOk);
    ASSERT_TRUE(WaitFor([&] { return sim.Commands().size() == 1; }));
    sim.ClearCommands();

    // No crop given: nothing to do.
    PROC_PARAM_MAP none{{L"WinID", L"10000"}, {L"SysId", L"1"}, {L"WinX", L"999"}};
    EXPECT_EQ(table.SetWndProperty(none), kOk);
    PROC_PARAM_MAP crop{{L"WinID", L"10000"},   {L"SysId", L"1"},        {L"TailorLeft", L"1"}, {L"TailorTop", L"2"},
                        {L"TailorRight", L"3"}, {L"TailorBottom", L"4"}, {L"WinX", L"999"}};
    EXPECT_EQ(table.SetWndProperty(crop), kOk);
    ASSERT_TRUE(WaitFor([&] { return sim.Commands().size() == 1; }));
    EXPECT_EQ(sim.Commands().front(), "<move, 0, 5, 0, 0, 0, 0, 32768, 0, 32768, 0, 32768, 10000, 32768, 5000>");
    PROC_OPTION_LIST values;
    ASSERT_EQ(table.GetWndProperty(crop, values), kOk);
    std::vector<std::wstring> shown;
    for (const auto &v : values)
        shown.push_back(v.oid + L"=" + v.value);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"TailorLeft=1", L"TailorTop=2", L"TailorRight=3", L"TailorBottom=4"}));

    PROC_PARAM_MAP other{{L"WinID", L"10001"}, {L"TailorLeft", L"1"}};
    EXPECT_EQ(table.SetWndProperty(other), MakeDriverResult(0x80000000u));
    table.SetLink(nullptr);
    EXPECT_EQ(table.SetWndProperty(crop), MakeDriverResult(0x80000000u));
}

// A reply that arrives in pieces is complete only at its ">\r\n", also when
// that end is itself cut.
TEST(OrvClientAlone, AReplyInPiecesIsWholeOnlyAtItsEnd)
{
    auto client = std::make_shared<orv::COrvTcpClient>();
    client->BeginReply();
    auto feed = [&](const std::string &piece) {
        client->OnReceive(reinterpret_cast<const uint8_t *>(piece.data()), piece.size());
    };
    std::string reply;
    feed("<The Software Ver");
    feed("sion is 300, DATE is 1>");
    EXPECT_EQ(client->WaitReply(reply, 0), orv::kStatusTimeout);
    feed("\r");
    EXPECT_EQ(client->WaitReply(reply, 0), orv::kStatusTimeout);
    feed("\n");
    ASSERT_EQ(client->WaitReply(reply, 0), 0u);
    EXPECT_EQ(reply, "<The Software Version is 300, DATE is 1>\r\n");
}

// The loss (or the late success) of a socket the client has already
// replaced says nothing about the current link.
TEST_F(OrvClient, TheLossOfAReplacedSocketLeavesTheLinkUp)
{
    // Not the client's socket: an address no socket of it has.
    int other = 0;
    auto *replaced = reinterpret_cast<orv::COrvSocketClient *>(&other);
    client->OnConnect(-1, replaced);
    EXPECT_TRUE(client->IsOnline());
    client->OnConnect(0, replaced);
    EXPECT_TRUE(client->IsOnline());
    std::wstring version;
    client->BeginReply();
    ASSERT_EQ(client->SendText("<reid,0,0>"), kOk);
    EXPECT_EQ(client->ParseVersion(version), kOk) << "the current socket still carries the link";
}

// The link-up hook has run once the link shows as up: a reader that waits
// for the link and reads after it (the model's connect reads the layout)
// comes after the hook's note that a read is due, never before it. The hook
// holds its link-up until the test has looked at the link from outside: the
// link must not show as up while the note is still to come.
TEST_F(OrvClient, TheLinkUpIsNotedBeforeTheLinkShowsAsUp)
{
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool inside = false;
        bool go = false;
        int notes = 0;
        void Open()
        {
            std::lock_guard l(m);
            go = true;
            cv.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    auto second = std::make_shared<orv::COrvTcpClient>();
    // However the test ends: the hook is let go (it holds a network thread)
    // and the link closed (left open, it would call the hook again on a
    // reconnect).
    struct Closer {
        std::shared_ptr<Gate> gate;
        std::shared_ptr<orv::COrvTcpClient> client;
        ~Closer()
        {
            gate->Open();
            client->Close();
        }
    } closer{gate, second};
    second->SetLinkUpHook([gate] {
        std::unique_lock l(gate->m);
        gate->inside = true;
        gate->cv.notify_all();
        // Bounded, so that a test that failed before its go lets the
        // network thread on.
        gate->cv.wait_for(l, std::chrono::seconds(8), [&] { return gate->go; });
        ++gate->notes;
    });
    second->Connect("127.0.0.1", sim.Port());
    {
        std::unique_lock l(gate->m);
        ASSERT_TRUE(gate->cv.wait_for(l, std::chrono::seconds(8), [&] { return gate->inside; }))
            << "the link never came up";
    }
    // The link-up is under way and not yet noted.
    EXPECT_FALSE(second->IsOnline()) << "the link showed as up before its link-up was noted";
    EXPECT_FALSE(second->WaitOnline(0)) << "the link showed as up before its link-up was noted";
    gate->Open();
    ASSERT_TRUE(second->WaitOnline(8000));
    std::lock_guard l(gate->m);
    EXPECT_EQ(gate->notes, 1);
}

// A close the device did not take keeps the window: a later close can still
// take it off, and the master's table and the driver's agree.
class FailingCloseLink : public orv::WindowLink {
public:
    PROC_RESULT Open(PROC_PARAM_MAP &, const orv::SystemRects &) override { return kOk; }
    PROC_RESULT Move(PROC_PARAM_MAP &, const orv::SystemRects *) override { return kOk; }
    PROC_RESULT Close(PROC_PARAM_MAP &) override { return closeResult; }
    PROC_RESULT CloseAll(PROC_PARAM_MAP &) override { return closeResult; }
    PROC_RESULT SetOption(PROC_PARAM_MAP &) override { return kOk; }
    PROC_RESULT closeResult = orv::Result(orv::kStatusNotSent);
};

TEST(OrvWindowTable, ACloseThatFailsKeepsTheWindow)
{
    auto link = std::make_shared<FailingCloseLink>();
    orv::WndMgr table;
    table.SetLink(link);
    PROC_PARAM_MAP open{{L"SysId", L"1"}, {L"WinID", L"10000"}, {L"CollectChannel", L"5"}};
    ASSERT_EQ(table.OpenWnd(open, {}, false), kOk);
    PROC_PARAM_MAP close{{L"WinID", L"10000"}};
    EXPECT_EQ(table.CloseWnd(close), orv::Result(orv::kStatusNotSent));
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.CloseAllWnd(close), orv::Result(orv::kStatusNotSent));
    EXPECT_EQ(table.Count(), 1u);
    link->closeResult = kOk;
    EXPECT_EQ(table.CloseWnd(close), kOk);
    EXPECT_EQ(table.Count(), 0u);
}

// An IP-video window holds a decode flag of its channel while it is shown:
// a close, a close of all windows and an open the device refused give it
// back; a close the device refused keeps it.
TEST(OrvWindowTable, IpVideoWindowsGiveTheirDecodeFlagsBack)
{
    auto link = std::make_shared<FailingCloseLink>();
    orv::WndMgr table;
    table.SetLink(link);
    const int32_t channel = 90533; // no other test uses it
    auto open = [&](const wchar_t *id) {
        PROC_PARAM_MAP p{{L"SysId", L"1"}, {L"WinID", id}, {L"CollectChannel", std::to_wstring(channel)},
                         {L"type", L"IPVIDEO"}};
        return table.OpenWnd(p, {}, false);
    };
    ASSERT_EQ(open(L"20000"), kOk);
    ASSERT_EQ(open(L"20001"), kOk);
    EXPECT_EQ(orv::IpDecodeFlagsHeld(channel), 2);
    PROC_PARAM_MAP close{{L"WinID", L"20000"}};
    EXPECT_EQ(table.CloseWnd(close), orv::Result(orv::kStatusNotSent));
    EXPECT_EQ(orv::IpDecodeFlagsHeld(channel), 2) << "the window is still shown";
    link->closeResult = kOk;
    EXPECT_EQ(table.CloseWnd(close), kOk);
    EXPECT_EQ(orv::IpDecodeFlagsHeld(channel), 1);
    EXPECT_EQ(table.CloseAllWnd(close), kOk);
    EXPECT_EQ(orv::IpDecodeFlagsHeld(channel), 0);
}

TEST(OrvClientAlone, SendWithoutSocketIsNotSuccess)
{
    auto client = std::make_shared<orv::COrvTcpClient>();
    EXPECT_EQ(client->SendText("<rset,0>"), orv::Result(orv::kStatusNotSent));
}

} // namespace

namespace {

std::string ReadAll(const fs::path &file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An unreachable processor: the failure lines reach the log file in UTF-8 and
// nothing is printed on standard output.
TEST_F(Orv600, ConnectionFailureLinesGoToTheLog)
{
    // The simulator starts again on the port it gave up: in a network
    // namespace of its own no other test can take it meanwhile.
    RUN_IN_NETNS();
    const fs::path logDir = dir.path() / "log";
    fs::create_directories(logDir);
    LogHelper::GetInstance()->Initialize(logDir.wstring(), false);
    const int port = sim.Port();
    sim.Stop();
    testing::internal::CaptureStdout();
    EXPECT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", L"ORV 600T://127.0.0.1:" + std::to_wstring(port) + L"/SysId=1"),
              MakeDriverResult(orv::kStatusNotSent));
    const std::wstring key = L"p1";
    DeviceAbility ability;
    EXPECT_EQ(Api().GetDeviceChannelInfo(&key, &ability), MakeDriverResult(0x80000000u));
    // Nothing was sent, so the window command is not reported as done.
    PROC_PARAM_MAP none;
    EXPECT_EQ(Api().CloseAllProcessorWnd(&key, &none), MakeDriverResult(orv::kStatusNotSent));
    const std::string out = testing::internal::GetCapturedStdout();
    LogHelper::GetInstance()->UnInitialize();
    EXPECT_EQ(out, "");
    const std::string log = ReadAll(logDir / "plexa_log.log");
    EXPECT_NE(log.find("Connecting to the processor failed: check whether another program holds it"), std::string::npos) << log;
    EXPECT_NE(log.find("ORV 600T at 127.0.0.1:" + std::to_string(port) + ": connection failed."), std::string::npos)
        << log;
    ASSERT_TRUE(sim.Start(port));
}

// Unreachable at connect, up later: the link-up reads the layout, so the
// first open is placed at the output system's offset (x 100), not at 0.
TEST_F(Orv600, AProcessorThatComesUpAfterTheConnectGetsItsLayout)
{
    // The late start listens on a port chosen free long before: in a network
    // namespace of its own no other test can take it meanwhile.
    RUN_IN_NETNS();
    ASSERT_NO_FATAL_FAILURE(OpenAfterALateStart());
    EXPECT_TRUE(Sent("<winf,0>"));
    EXPECT_TRUE(Sent("<open,0,0,5,0,0,0,0,32768,10000,32768,0,32771,5392,32769,42464>"));
}

// A processor that accepts the connection and never answers: the layout read
// stops at its first time-out, the connect ends within its bound and reports
// the failure; once the processor answers, the next open reads the layout.
TEST_F(Orv600, ASilentProcessorFailsTheConnectWithinItsBound)
{
    sim.SetSilent(true);
    const auto start = std::chrono::steady_clock::now();
    const PROC_RESULT connected = mgr->AddProcessor(L"p1", Model(), Conn());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(connected, MakeDriverResult(orv::kStatusTimeout));
    // 5 s is the bound; the margin is for a loaded machine (17 s before).
    EXPECT_LT(took, std::chrono::seconds(9));
    int layoutQueries = 0;
    for (const auto &c : sim.Commands())
        layoutQueries += c.starts_with("<winf,") || c == "<vonf>" || c.starts_with("<rled,") ? 1 : 0;
    EXPECT_EQ(layoutQueries, 1) << "the read stops at the first time-out";

    sim.SetSilent(false);
    const std::wstring key = L"p1";
    PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
    PROC_RECT rect{0, 0, 1920, 1080};
    OpStatTree detail;
    ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kOk);
    EXPECT_TRUE(Sent("<open,0,0,5,0,0,0,0,32768,10000,32768,0,32771,5392,32769,42464>"));
}

// A processor that falls silent after the connect's layout read (it keeps
// the link): the layout is fresh, so a window command is sent without a read
// and answered done (window commands get no reply). Whichever thread the
// link-up's note ran on, it came before that read, not after it.
TEST_F(Orv600, AWindowCommandToAProcessorSilentAfterTheConnectsReadIsSentWithoutARead)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", Model(), Conn()), kOk);
    ASSERT_GT(sim.LayoutReadsAnswered(), 0u);
    sim.SetSilent(true);
    sim.ClearCommands();
    const std::wstring key = L"p1";
    PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
    PROC_RECT rect{0, 0, 1920, 1080};
    OpStatTree detail;
    EXPECT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kOk);
    EXPECT_TRUE(Sent("<open,0,0,5,0,0,0,0,32768,10000,32768,0,32771,5392,32769,42464>"));
    for (const auto &c : sim.Commands())
        EXPECT_FALSE(c.starts_with("<winf,")) << "the layout was read again";
    sim.SetSilent(false);
}

// A window command to a processor whose layout is to be read again (its link
// came up since the last read) and that answers nothing: the read ends at its
// bound and the command fails with the time-out, nothing of it sent (window
// commands get no reply, so one sent into the silence would pass for done).
// Once the processor answers, the same open goes out.
TEST_F(Orv600, AWindowCommandToASilentProcessorWithAStaleLayoutFailsWithTheTimeOut)
{
    sim.SetSilent(true);
    ASSERT_EQ(mgr->AddProcessor(L"p1", Model(), Conn()), MakeDriverResult(orv::kStatusTimeout));
    const std::wstring key = L"p1";
    PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
    PROC_RECT rect{0, 0, 1920, 1080};
    OpStatTree detail;
    EXPECT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail),
              MakeDriverResult(orv::kStatusTimeout));
    for (const auto &c : sim.Commands())
        EXPECT_FALSE(c.starts_with("<open,")) << c;

    sim.SetSilent(false);
    params = {{L"CollectChannel", L"5"}};
    ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kOk);
    EXPECT_TRUE(Sent("<open,0,0,5,0,0,0,0,32768,10000,32768,0,32771,5392,32769,42464>"));
}

} // namespace

namespace {

// The 300 family through its own driver: "p" commands with plain pixels.
class Orv300 : public Orv600 {
protected:
    std::string DriverFile() const override { return ORV300_DRIVER; }
    std::string DriverName() const override { return "QSV_Orv300Processor"; }
    std::wstring Model() const override { return L"ORV 300T"; }
};

TEST_F(Orv300, AProcessorThatComesUpAfterTheConnectGetsItsLayout)
{
    // The late start listens on a port chosen free long before: in a network
    // namespace of its own no other test can take it meanwhile.
    RUN_IN_NETNS();
    ASSERT_NO_FATAL_FAILURE(OpenAfterALateStart());
    EXPECT_TRUE(Sent("<popen,0,0,5,0,0,0,0,100,0,2020,1080>"));
}

TEST_F(Orv300, DriverSpeaksThePCommands)
{
    ASSERT_EQ(
        mgr->AddProcessor(L"p1", L"ORV 300T", L"ORV 300T://127.0.0.1:" + std::to_wstring(sim.Port()) + L"/SysId=1"),
        kOk);
    const std::wstring key = L"p1";
    EXPECT_TRUE(Sent("<pwinf,0>"));
    EXPECT_TRUE(Sent("<pvonf>"));
    DeviceAbility ability;
    ASSERT_EQ(Api().GetDeviceChannelInfo(&key, &ability), kOk);
    EXPECT_EQ(ability.inputs.size(), 3u);
    EXPECT_EQ(ability.version, L"300");
    EXPECT_TRUE(Sent("<pvinf>"));
    EXPECT_TRUE(Sent("<preid,0,0>"));

    // System 1 is 100, 0, 400, 100 (values 4, 5, 2 x 6, 3 x 7 of "<pwinf,0>").
    PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
    PROC_RECT rect{0, 0, 1920, 1080};
    OpStatTree detail;
    ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kOk);
    EXPECT_TRUE(Sent("<popen,0,0,5,0,0,0,0,100,0,2020,1080>"));
    PROC_RECT moved{10, 20, 110, 120};
    PROC_PARAM_MAP none;
    ASSERT_EQ(Api().MoveProcessorWnd(&key, 10000, &moved, 0, 0, &none, &detail), kOk);
    EXPECT_TRUE(Sent("<pmove, 0, 5, 0, 0, 0, 0, 110, 20, 210,120>"));
    ASSERT_EQ(Api().CloseProcessorWnd(&key, 10000, &detail, &none), kOk);
    EXPECT_TRUE(Sent("<pshut,0>"));
    EXPECT_EQ(Api().CloseAllProcessorWnd(&key, &none), kOk);
    EXPECT_TRUE(Sent("<prset,0>"));
    EXPECT_TRUE(WaitFor([&] { return sim.Windows().empty(); }));
}

} // namespace

namespace {

using namespace orvtest;

// The value of an item of an xml_ui text, or "(none)".
std::string ItemValue(const std::wstring &xml, const char *oid)
{
    pugi::xml_document doc;
    const std::string utf8(xml.begin(), xml.end());
    if (!doc.load_string(utf8.c_str()))
        return "(bad xml)";
    const auto node = doc.select_node((std::string("/xml_ui/param/item[@oid='") + oid + "']").c_str()).node();
    return node ? node.attribute("value").value() : "(none)";
}

// Opens window 10000 of system 1 at `rect` on a connected p1 and answers the
// window's description, read from the device.
std::wstring OpenAndDescribe(const PROCESSOR_SDKAPI &api, orvsim::Simulator &sim, PROC_RECT rect)
{
    const std::wstring key = L"p1";
    PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
    OpStatTree detail;
    EXPECT_EQ(api.CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kOk);
    EXPECT_TRUE(WaitFor([&] { return sim.Windows().count(0) == 1; }));
    std::wstring xml;
    PROC_PARAM_MAP none;
    EXPECT_EQ(api.DllGetWndPropertyXml(&key, 10000, 0, &none, &xml, &detail), kOk);
    return xml;
}

// The window's position as the device reports it, for both families.
TEST_F(Orv600, WindowPropertyDescriptionComesFromTheDevice)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    std::wstring xml = OpenAndDescribe(Api(), sim, PROC_RECT{0, 0, 640, 480});
    EXPECT_TRUE(Sent("<widf,0>"));
    // System 1 starts at x 100 on the device canvas.
    EXPECT_EQ(ItemValue(xml, "ORV_WinPosHStart"), "100") << std::string(xml.begin(), xml.end());
    EXPECT_EQ(ItemValue(xml, "ORV_WinPosHWidth"), "640");
    EXPECT_EQ(ItemValue(xml, "ORV_TailorVWidth"), "480");
    EXPECT_EQ(ItemValue(xml, "ORV_ImagTailorHStart"), "0");
    // A window the driver does not hold.
    const std::wstring key = L"p1";
    PROC_PARAM_MAP none;
    OpStatTree detail;
    EXPECT_EQ(ProcResultStatus(Api().DllGetWndPropertyXml(&key, 10001, 0, &none, &xml, &detail)), 0x80000000u);
}

// The protocol has no read of a window's parameters: the read of an open
// window answers "not supported" with the driver's part, in its return and
// in its record, so that the client reads it in words.
TEST_F(Orv600, AWindowParameterReadIsNotSupportedInTheDriversPart)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    OpenAndDescribe(Api(), sim, PROC_RECT{0, 0, 640, 480});
    const std::wstring key = L"p1";
    PROC_PARAM_MAP none;
    PROC_OPTION_LIST values{DEVICE_OPTION_VALUE{L"ORV_WinPosHStart", L"", L"", L"", L"", L""}};
    OpStatTree detail;
    EXPECT_EQ(Api().DllGetWndProperty(&key, 10000, 0, &none, &values, &detail),
              MakeDriverResult(kProcStatusNotSupported));
    EXPECT_EQ(detail.status, MakeDriverResult(kProcStatusNotSupported));
}

// Grid count and red always show 1 and 255; blue and green what was last set.
TEST_F(Orv600, TestPatternDescriptionShowsTheStoredValues)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    std::wstring xml;
    OpStatTree detail;
    ASSERT_EQ(Api().GetDeviceOptionXml(&key, L"", nullptr, &xml, &detail), kOk);
    EXPECT_EQ(ItemValue(xml, "TestPic_OutPut_Type"), "TEST_PIC_0");
    EXPECT_EQ(ItemValue(xml, "TestPic_Grid_Count"), "1");
    EXPECT_EQ(ItemValue(xml, "Red"), "255");
    EXPECT_EQ(ItemValue(xml, "Blue"), "");
    EXPECT_EQ(ItemValue(xml, "Green"), "");
    EXPECT_NE(xml.find(L"TestPic_Group"), std::wstring::npos);

    PROC_OPTION_LIST options{{L"TestPic_OutPut_Type", L"TEST_PIC_16", L"", L"", L"", L""},
                             {L"Red", L"7", L"", L"", L"", L""},
                             {L"Blue", L"10", L"", L"", L"", L""},
                             {L"systemId", L"1", L"", L"", L"", L""}};
    ASSERT_EQ(Api().SetDeviceOption(&key, L"", &options, &detail), kOk);
    EXPECT_TRUE(Sent("<tmod,0,2,0,7,0,10>"));
    ASSERT_EQ(Api().GetDeviceOptionXml(&key, L"", nullptr, &xml, &detail), kOk);
    EXPECT_EQ(ItemValue(xml, "Blue"), "10");
    EXPECT_EQ(ItemValue(xml, "Red"), "255");
}

// The text protocol reads no single options: the driver asks nothing and
// says so, instead of answering success with nothing read.
TEST_F(Orv600, AnOptionReadIsAnsweredNotSupportedAndSendsNothing)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    ASSERT_TRUE(WaitFor([&] { return Api().DllIsProcOnline(&key); }, 15000));
    sim.ClearCommands();
    PROC_OPTION_LIST options{{L"Brightnesspct", L"", L"", L"", L"", L""}};
    OpStatTree detail;
    EXPECT_EQ(ProcResultStatus(Api().GetDeviceOption(&key, L"", &options, &detail)), kProcStatusNotSupported);
    EXPECT_EQ(ProcResultStatus(detail.status), kProcStatusNotSupported);
    EXPECT_EQ(options.front().value, L"");
    // A command sent after it: once it has arrived, whatever the read had
    // sent would have arrived before it.
    PROC_OPTION_LIST pattern{{L"TestPic_OutPut_Type", L"TEST_PIC_16", L"", L"", L"", L""},
                             {L"Red", L"7", L"", L"", L"", L""},
                             {L"Blue", L"10", L"", L"", L"", L""},
                             {L"systemId", L"1", L"", L"", L"", L""}};
    ASSERT_EQ(Api().SetDeviceOption(&key, L"", &pattern, &detail), kOk);
    ASSERT_TRUE(Sent("<tmod,0,2,0,7,0,10>"));
    EXPECT_EQ(sim.Commands(), std::vector<std::string>{"<tmod,0,2,0,7,0,10>"});
}

// The 300 family reads "<pwidf,n>" with plain numbers.
TEST_F(Orv300, WindowPropertyDescriptionComesFromTheDevice)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 300T", Conn()), kOk);
    const std::wstring xml = OpenAndDescribe(Api(), sim, PROC_RECT{10, 20, 650, 500});
    EXPECT_TRUE(Sent("<pwidf,0>"));
    EXPECT_EQ(ItemValue(xml, "ORV_WinPosHStart"), "110") << std::string(xml.begin(), xml.end());
    EXPECT_EQ(ItemValue(xml, "ORV_WinPosHWidth"), "640");
    EXPECT_EQ(ItemValue(xml, "ORV_WinPosVStart"), "20");
    EXPECT_EQ(ItemValue(xml, "ORV_TailorVWidth"), "480");
}

// The master's window ids run over every wall of the system; the processor
// numbers the windows of each of its systems inside that system's block of
// 200. A window id far past the first 200 still gets a number of its own
// system, never one of the next system's block (another wall's window).
TEST_F(Orv600, WindowsAreNumberedInsideTheirSystemsBlock)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    PROC_RECT rect{0, 0, 100, 100};
    OpStatTree detail;
    auto open = [&](uint32_t id, const wchar_t *system) {
        PROC_PARAM_MAP params{{L"CollectChannel", L"5"}, {L"systemId", system}};
        return Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, id, &params, &detail);
    };
    ASSERT_EQ(open(10250, L"1"), kOk);
    ASSERT_TRUE(WaitFor([&] { return sim.Windows().count(0) == 1; })) << "system 1's first number";
    ASSERT_EQ(open(10251, L"2"), kOk);
    ASSERT_TRUE(WaitFor([&] { return sim.Windows().count(200) == 1; })) << "system 2's first number";
    EXPECT_EQ(sim.Windows().count(250), 0u);
    EXPECT_EQ(sim.Windows().count(251), 0u);

    // The window is moved and shut under the number it was given.
    PROC_RECT moved{0, 0, 50, 50};
    PROC_PARAM_MAP none;
    sim.ClearCommands();
    ASSERT_EQ(Api().MoveProcessorWnd(&key, 10250, &moved, 0, 0, &none, &detail), kOk);
    ASSERT_TRUE(WaitFor([&] { return sim.Commands().size() == 1; }));
    EXPECT_EQ(sim.Commands().front().rfind("<move, 0, ", 0), 0u) << sim.Commands().front();

    // System 1 holds 200 windows at most: the 201st is refused, nothing sent.
    for (uint32_t id = 20000; id < 20199; ++id)
        ASSERT_EQ(open(id, L"1"), kOk) << id;
    // The opens are sent, not yet all received: wait for the last one.
    ASSERT_TRUE(WaitFor([&] { return sim.Windows().count(199) == 1; }));
    sim.ClearCommands();
    EXPECT_EQ(ProcResultStatus(open(30000, L"1")), orv::kStatusSystemFull);
    EXPECT_TRUE(sim.Commands().empty());
    // A closed window's number is free again.
    ASSERT_EQ(Api().CloseProcessorWnd(&key, 10250, &detail, &none), kOk);
    EXPECT_TRUE(Sent("<shut,0>"));
    ASSERT_EQ(open(30000, L"1"), kOk);
    ASSERT_TRUE(WaitFor([&] { return sim.Windows().count(0) == 1; }));
}

// A window whose creation could not be sent is not kept: a later move of it
// is answered as a window the driver does not hold.
TEST_F(Orv600, AWindowWhoseCreationWasNotSentIsNotKept)
{
    ASSERT_EQ(mgr->AddProcessor(L"p1", L"ORV 600T", Conn()), kOk);
    const std::wstring key = L"p1";
    ASSERT_TRUE(WaitFor([&] { return sim.Sessions() == 1; }));
    sim.Stop();
    ASSERT_TRUE(WaitFor([&] { return !Api().DllIsProcOnline(&key); }));
    PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
    PROC_RECT rect{0, 0, 100, 100};
    OpStatTree detail;
    EXPECT_NE(ProcResultStatus(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail)), 0u);
    PROC_PARAM_MAP none;
    EXPECT_EQ(ProcResultStatus(Api().MoveProcessorWnd(&key, 10000, &rect, 0, 0, &none, &detail)), 0x80000000u);
}

} // namespace
