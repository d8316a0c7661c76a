// The matrix plug-in against the simulated matrix on 127.0.0.1: the model
// and the controllers it makes, the link's address and pause, the keep-alive
// period, switch commands, pushed messages (whole, split, several in one
// receive), reconnection, and the pause between commands.
#include "DigibirdMatrix_p.h"
#include "MatrixSimulator.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/Ini.h>
#include <plexa_os/Library.h>

#include <devtest/simulators.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace digibird;
using dbsim::MatrixSimulator;

namespace {

// ---- recording hooks ----------------------------------------------------------

std::mutex g_lock;
std::condition_variable g_cv;
std::vector<std::string> g_calls;

void Record(std::string call)
{
    {
        std::lock_guard l(g_lock);
        g_calls.push_back(std::move(call));
    }
    g_cv.notify_all();
}
void RecordParams(int type, const ParamMap &params)
{
    std::string text = "params " + std::to_string(type);
    for (const auto &[id, pairs] : params)
        for (const auto &[k, v] : pairs)
            text += " " + shared::UTF16ToUTF8(id) + ":" + shared::UTF16ToUTF8(k) + "=" + shared::UTF16ToUTF8(v);
    Record(text);
}
std::uint64_t RecordResLst(const std::wstring &group, void *, bool groupOnly)
{
    Record("reslst " + shared::UTF16ToUTF8(group) + (groupOnly ? " group" : " all"));
    return 0;
}
std::vector<std::string> Calls()
{
    std::lock_guard l(g_lock);
    return g_calls;
}
bool WaitCalls(std::size_t n)
{
    std::unique_lock l(g_lock);
    return g_cv.wait_for(l, std::chrono::seconds(20), [n] { return g_calls.size() >= n; });
}

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "digibird_XXXXXX").string();
        if (char *made = mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    std::filesystem::path Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::shared_ptr<MATRIX_RESOURCE> Matrix(const std::map<std::wstring, std::wstring> &extra)
{
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->oid = L"RT_MATRIX.dg";
    m->type = RT_MATRIX;
    m->model = L"DIGIBIRD(ipvideo)*";
    for (const auto &[k, v] : extra)
        m->extra[k] = v;
    return m;
}

class MatrixPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard l(g_lock);
        g_calls.clear();
    }
    // A plug-in whose config.ini holds `heartbeat` ("" : no key).
    void Start(const std::string &heartbeat = "100")
    {
        config = folder.Path() / "config.ini";
        std::ofstream(config) << "[VORLAROOT]\n" << (heartbeat.empty() ? "" : "HEARTBEAT=" + heartbeat + "\n");
        Plugin::Options o;
        o.configFile = config;
        o.hooks.updateParams = &RecordParams;
        o.hooks.getResLst = &RecordResLst;
        ASSERT_TRUE(plugin.Init(o));
    }
    std::unique_ptr<CDigibirdController> Controller(std::uint16_t port, const std::wstring &pause = L"")
    {
        auto c = std::make_unique<CDigibirdController>(plugin);
        std::map<std::wstring, std::wstring> extra{{L"HostIp", L"127.0.0.1"}, {L"Port", std::to_wstring(port)}};
        if (!pause.empty())
            extra[L"SendCmdDelay"] = pause;
        EXPECT_EQ(c->Update(Matrix(extra)), devctl::kOk);
        return c;
    }
    TempFolder folder;
    std::filesystem::path config;
    Plugin plugin;
};

// ---- the exports ----------------------------------------------------------------

TEST(MatrixPluginExports, ModelAndNoControllerForOtherTypes)
{
    plexa::os::SharedLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Open(std::string(PLEXA_RUNTIME_DIR) + "/DevCtrlPlugins/QSV_DigibirdMatrix.so", &error)) << error;
    auto model = lib.Function<devctl::DllGetDeviceModelFn>("DllGetDeviceModel");
    auto create = lib.Function<devctl::DllCreateControllerFn>("DllCreateController");
    ASSERT_TRUE(model && create);
    EXPECT_EQ(std::wstring(model()), L"DIGIBIRD(ipvideo)*");
    auto other = Matrix({{L"HostIp", L"127.0.0.1"}});
    other->type = 0x1002;
    EXPECT_EQ(create(other), nullptr);
    EXPECT_EQ(create(nullptr), nullptr);
    for (const char *name : {"InitDevCtrlDll", "UninitDevCtrlDll", "DllSetHAlvo"})
        EXPECT_NE(lib.Symbol(name), nullptr) << name;
}

// ---- settings -------------------------------------------------------------------

TEST_F(MatrixPlugin, HeartbeatPeriod)
{
    struct Case {
        const char *value;
        unsigned periodMs;
    } const cases[] = {{"0", 5000}, {"20000", 5000}, {"250", 250}, {"10000", 10000}, {"1", 1}, {"", 5000}};
    for (const auto &c : cases) {
        Plugin p;
        TempFolder f;
        const auto ini = f.Path() / "config.ini";
        std::ofstream(ini) << "[PDXCMD]\nKeep=1\n[VORLAROOT]\nHEARTBEAT=" << c.value << "\n";
        Plugin::Options o;
        o.configFile = ini;
        ASSERT_TRUE(p.Init(o));
        EXPECT_EQ(p.PeriodMs(), c.periodMs) << c.value;
        if (!*c.value) {
            EXPECT_EQ(plexa::os::IniReadString(ini, "VORLAROOT", "HEARTBEAT"), "5000");
            EXPECT_EQ(plexa::os::IniReadString(ini, "PDXCMD", "Keep"), "1") << "the rest of the file is kept";
        }
        p.Uninit();
    }
}

TEST_F(MatrixPlugin, UpdateNeedsAMatrixWithAnAddress)
{
    Start();
    CDigibirdController c(plugin);
    auto group = std::make_shared<GROUP_RESOURCE>();
    EXPECT_EQ(c.Update(group), devctl::MakeResult(0x1012));
    EXPECT_EQ(c.Update(Matrix({{L"Port", L"5000"}})), devctl::MakeResult(0x1012));
    EXPECT_EQ(c.Client()->ConnectAttempts(), 0);
    // Nothing can reach a matrix without an address: its switches, alone or
    // in a batch, are answered as for a matrix off line, never as done.
    EXPECT_EQ(c.Switch(0, {{1, {1}}}, nullptr, nullptr, 0), devctl::MakeResult(0x1005));
    auto batch = c.BeginBatch();
    EXPECT_EQ(c.Switch(batch, {{2, {2}}}, nullptr, nullptr, 0), devctl::kOk);
    EXPECT_EQ(c.EndBatch(batch), devctl::MakeResult(0x1005));
}

// The link's port, against a matrix on the fixed port 5000 of the test's own
// network namespace: "HostIp" alone, and a port outside 1 to 65535.
TEST_F(MatrixPlugin, DefaultPortAndNoPause)
{
    RUN_IN_NETNS();
    MatrixSimulator matrix;
    ASSERT_TRUE(matrix.Start(5000));
    Start("10000");
    struct Case {
        std::map<std::wstring, std::wstring> extra;
    } const cases[] = {{{{L"HostIp", L"127.0.0.1"}}}, {{{L"HostIp", L"127.0.0.1"}, {L"Port", L"70000"}}},
                       {{{L"HostIp", L"127.0.0.1"}, {L"Port", L"-1"}}}};
    int n = 0;
    for (const auto &c : cases) {
        CDigibirdController controller(plugin);
        EXPECT_EQ(controller.Update(Matrix(c.extra)), devctl::kOk);
        ASSERT_TRUE(matrix.WaitConnections(++n));
        // No pause: two commands in a row go out at once.
        controller.Switch(0, {{1, {1}}}, nullptr, nullptr, 0);
        controller.Switch(0, {{2, {2}}}, nullptr, nullptr, 0);
        ASSERT_TRUE(matrix.WaitFor("<SWCH,2,2>", n));
    }
}

// ---- switching ------------------------------------------------------------------

TEST_F(MatrixPlugin, SwitchCommands)
{
    MatrixSimulator matrix;
    ASSERT_TRUE(matrix.Start());
    Start("10000");
    auto c = Controller(matrix.Port());
    ASSERT_TRUE(matrix.WaitConnections(1));
    ASSERT_TRUE(c->Client()->GetState() == CDigibirdClient::Connected ||
                c->Client()->GetState() == CDigibirdClient::Connecting);

    // Empty batch: nothing. Batched switch: one command; the delay comes back.
    EXPECT_EQ(c->EndBatch(c->BeginBatch()), devctl::kOk);
    c->Update(Matrix({{L"HostIp", L"127.0.0.1"}, {L"Port", std::to_wstring(matrix.Port())}, {L"Delay", L"40"}}));
    ASSERT_TRUE(matrix.WaitConnections(2));
    auto batch = c->BeginBatch();
    std::uint32_t delay = 0;
    EXPECT_EQ(c->Switch(batch, {{1, {5, 2}}}, nullptr, &delay, 0), devctl::kOk);
    EXPECT_EQ(delay, 40u);
    EXPECT_EQ(c->Switch(batch, {{3, {4}}}, nullptr, nullptr, 0), devctl::kOk);
    // The matrix has no release command: a release answers so, in a batch
    // as outside one, and the batch still sends its switches only; any
    // other operation fails.
    const devctl::MatrixSwitchMap released{{7, {8}}};
    EXPECT_EQ(c->Control(batch, &released, 0, 0), devctl::kNoReleaseCommand);
    EXPECT_EQ(c->Control(batch, &released, 1, 0), kAllBits);
    EXPECT_EQ(c->EndBatch(batch), devctl::kOk);
    ASSERT_TRUE(matrix.WaitFor("<SWCH,1,2,1,5,3,4>"));
    // Unbatched: sent at once; the delay is not written.
    delay = 9;
    EXPECT_EQ(c->Switch(0, {{3, {2, 1}}}, nullptr, &delay, 0), devctl::kOk);
    EXPECT_EQ(delay, 9u);
    ASSERT_TRUE(matrix.WaitFor("<SWCH,3,1,3,2>"));
    EXPECT_EQ(c->Control(0, &released, 0, 0), devctl::kNoReleaseCommand);
    EXPECT_EQ(matrix.Commands(), (std::vector<std::string>{"<SWCH,1,2,1,5,3,4>", "<SWCH,3,1,3,2>"}));
    // A batch whose switches can no longer go out (the client is stopping)
    // answers that it failed.
    batch = c->BeginBatch();
    EXPECT_EQ(c->Switch(batch, {{2, {6}}}, nullptr, nullptr, 0), devctl::kOk);
    c->Client()->Stop();
    EXPECT_EQ(c->EndBatch(batch), kAllBits);
    EXPECT_EQ(c->Switch(0, {{2, {6}}}, nullptr, nullptr, 0), kAllBits);
    std::wstring answer;
    EXPECT_EQ(c->GetChannelParam(L"", 0, answer), kAllBits);
    EXPECT_EQ(c->DeviceOp2(nullptr), devctl::kNoController) << "a slot it has no operation for";
}

TEST_F(MatrixPlugin, KeepAliveEveryPeriod)
{
    MatrixSimulator matrix;
    ASSERT_TRUE(matrix.Start());
    Start("50");
    auto c = Controller(matrix.Port());
    ASSERT_TRUE(matrix.WaitFor("<PING>", 3));
}

// A matrix that holds its link and takes nothing (its control hung): the
// protocol has no answer to wait for, so its switches are done once queued
// and the link is kept; the matrix takes them in order once it speaks
// again. Stopped while silent, it ends its connections all the same.
TEST_F(MatrixPlugin, ASilentMatrixTakesTheQueuedSwitchesInOrderOnceItSpeaks)
{
    MatrixSimulator matrix;
    ASSERT_TRUE(matrix.Start());
    Start("50");
    auto c = Controller(matrix.Port());
    ASSERT_TRUE(matrix.WaitFor("<PING>"));
    matrix.SetSilent(true);
    EXPECT_EQ(c->Switch(0, {{3, {2}}}, nullptr, nullptr, 0), devctl::kOk);
    EXPECT_EQ(c->Switch(0, {{1, {4}}}, nullptr, nullptr, 0), devctl::kOk);
    // Keep-alives go out meanwhile, unanswered as ever: the link stays.
    ASSERT_TRUE(plugin.Timer()->WaitTicks(4, std::chrono::seconds(30))) << "the timer did not tick";
    EXPECT_TRUE(matrix.Commands().empty()) << "a silent matrix took " << matrix.Commands().front();
    EXPECT_EQ(c->Client()->GetState(), CDigibirdClient::Connected);
    EXPECT_EQ(matrix.Connections(), 1);
    matrix.SetSilent(false);
    ASSERT_TRUE(matrix.WaitFor("<SWCH,1,4>"));
    EXPECT_EQ(matrix.Commands(), (std::vector<std::string>{"<SWCH,3,2>", "<SWCH,1,4>"}));
    matrix.SetSilent(true);
    EXPECT_EQ(c->Switch(0, {{2, {2}}}, nullptr, nullptr, 0), devctl::kOk);
    matrix.Stop();
    EXPECT_EQ(matrix.Commands().size(), 2u);
}

TEST_F(MatrixPlugin, PauseBetweenCommandsHoldsNoOtherController)
{
    MatrixSimulator slow, quick;
    ASSERT_TRUE(slow.Start());
    ASSERT_TRUE(quick.Start());
    Start("10000");
    auto paused = Controller(slow.Port(), L"200");
    auto other = Controller(quick.Port());
    ASSERT_TRUE(slow.WaitConnections(1));
    ASSERT_TRUE(quick.WaitConnections(1));
    while (paused->Client()->GetState() != CDigibirdClient::Connected)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    paused->Switch(0, {{1, {1}}}, nullptr, nullptr, 0);
    paused->Switch(0, {{2, {2}}}, nullptr, nullptr, 0);
    paused->Switch(0, {{3, {3}}}, nullptr, nullptr, 0);
    other->Switch(0, {{9, {9}}}, nullptr, nullptr, 0);
    ASSERT_TRUE(quick.WaitFor("<SWCH,9,9>"));
    ASSERT_TRUE(slow.WaitFor("<SWCH,3,3>"));
    const auto texts = slow.Texts();
    std::vector<std::chrono::steady_clock::time_point> at;
    for (const auto &t : texts)
        if (t.text != "<PING>")
            at.push_back(t.at);
    ASSERT_EQ(at.size(), 3u);
    // Arrival times as the simulator's reading thread sees them: on a loaded
    // machine that thread may read one text late, which shortens the next
    // gap by as much. Without the pause the three arrive within a few
    // milliseconds, so more than half the pause still tells.
    EXPECT_GE(at[1] - at[0], std::chrono::milliseconds(120));
    EXPECT_GE(at[2] - at[1], std::chrono::milliseconds(120));
    EXPECT_GE(at[2] - at[0], std::chrono::milliseconds(300));
    EXPECT_LT(quick.Texts().front().at, at[1]) << "the other controller's command passed meanwhile";
}

// ---- pushed messages ------------------------------------------------------------

TEST_F(MatrixPlugin, PushedMessages)
{
    MatrixSimulator matrix;
    ASSERT_TRUE(matrix.Start());
    Start("10000");
    auto c = Controller(matrix.Port());
    ASSERT_TRUE(matrix.WaitConnections(1));
    while (c->Client()->GetState() != CDigibirdClient::Connected)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> calls;
    } const cases[] = {
        {{"<RISC,StatusChanged,1001,ONLINE,1002,offline,1003>"}, {"params 3 1001:online=ON 1002:online=OFF"}},
        {{"<RISC, namechanged ,1001, Gate ,1002,Hall>"}, {"params 3 1001:name=Gate 1002:name=Hall"}},
        {{"<RISC,SignalChange,S2,S1,S2>"}, {"reslst S1 group", "reslst S2 group"}},
        {{"<RISC,DeptChange>"}, {"reslst RT_GROUP.VORLA.ROOT all"}},
        {{"noise without a message>", "<RISC,Other,1,2>", "<RISC,NameChanged,7,seven>"}, {"params 3 7:name=seven"}},
        {{"<RISC,NameChan", "ged,5,five>"}, {"params 3 5:name=five"}},
        {{"<RISC,NameChanged,1,one><RISC,StatusChanged,1,ONLINE>"},
         {"params 3 1:name=one", "params 3 1:online=ON"}},
        {{"<RISC,NameChanged,1,cut<RISC,NameChanged,2,two>"}, {"params 3 2:name=two"}},
    };
    for (const auto &c : cases) {
        {
            std::lock_guard l(g_lock);
            g_calls.clear();
        }
        for (const auto &chunk : c.chunks) {
            ASSERT_TRUE(matrix.Push(chunk));
            std::this_thread::sleep_for(std::chrono::milliseconds(30)); // separate receives
        }
        // A last marker message shows that everything before it was handled.
        ASSERT_TRUE(matrix.Push("<RISC,NameChanged,end,end>"));
        ASSERT_TRUE(WaitCalls(c.calls.size() + 1));
        auto calls = Calls();
        ASSERT_EQ(calls.back(), "params 3 end:name=end");
        calls.pop_back();
        EXPECT_EQ(calls, c.calls) << c.chunks.front();
    }
}

TEST(MatrixProtocol, CuttingKeepsUnfinishedMessagesWithinABound)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> bodies;
        std::size_t consumed;
    } const cases[] = {
        {"<RISC,a,1>", {"a,1"}, 10},
        {"<RISC,a,1><RISC,b", {"a,1"}, 10},
        {"xx<RIS", {}, 2},               // a tail that may start a message is kept
        {"no message at all>", {}, 18},  // nothing to keep
        {"<RISC,>", {""}, 7},            // an empty body is cut (and reads as nothing)
        {"<RISC,a<RISC,b,2>", {"b,2"}, 17}, // a message cut off by the next one is dropped
    };
    for (const auto &c : cases) {
        std::vector<std::string> bodies;
        bool dropped = true;
        EXPECT_EQ(CutMessages(c.bytes.data(), c.bytes.size(), bodies, dropped), c.consumed) << c.bytes;
        EXPECT_EQ(bodies, c.bodies) << c.bytes;
        EXPECT_FALSE(dropped) << c.bytes;
    }
    // A message that never ends is not kept beyond the bound.
    const std::string endless = "<RISC,NameChanged," + std::string(kMaxPendingBytes, 'x');
    std::vector<std::string> bodies;
    bool dropped = false;
    EXPECT_EQ(CutMessages(endless.data(), endless.size(), bodies, dropped), endless.size());
    EXPECT_TRUE(dropped);
    EXPECT_EQ(ParseMessage("").kind, PushedMessage::Other);
    EXPECT_EQ(ParseMessage("Unknown,1,2").kind, PushedMessage::Other);
    EXPECT_EQ(BuildSwitch({}), "<SWCH>");
}

// ---- reconnection ---------------------------------------------------------------

TEST_F(MatrixPlugin, ReconnectOnTheNextTickNeverAfterDelete)
{
    MatrixSimulator matrix;
    ASSERT_TRUE(matrix.Start());
    Start("50");
    auto c = Controller(matrix.Port());
    ASSERT_TRUE(matrix.WaitConnections(1));
    matrix.CloseConnections();
    ASSERT_TRUE(matrix.WaitConnections(2)) << "reconnected by the timer";
    auto client = c->Client();
    c.reset();
    EXPECT_EQ(client->GetState(), CDigibirdClient::Stopping);
    const int attempts = client->ConnectAttempts();
    ASSERT_TRUE(plugin.Timer()->WaitTicks(4, std::chrono::seconds(30))) << "the timer did not tick";
    EXPECT_EQ(client->ConnectAttempts(), attempts);
    EXPECT_EQ(matrix.Connections(), 2);
}

TEST_F(MatrixPlugin, ANameThatDoesNotResolveIsNotRetried)
{
    RUN_IN_NETNS(); // no name server is reachable in here
    Start("50");
    CDigibirdController c(plugin);
    EXPECT_EQ(c.Update(Matrix({{L"HostIp", L"matrix.example.invalid"}})), devctl::kOk);
    while (c.Client()->GetState() == CDigibirdClient::Connecting)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(c.Client()->GetState(), CDigibirdClient::Disconnected);
    ASSERT_TRUE(plugin.Timer()->WaitTicks(4, std::chrono::seconds(30))) << "the timer did not tick";
    EXPECT_EQ(c.Client()->ConnectAttempts(), 1);
}

} // namespace
