// The driver framework through its exports, with the minimal model:
// connection strings, command parameters, unregistered keys, connects
// outside the table lock, the online-system query, and the xml_ui writer.
#include "fake_model.h"

#include <QSV_DriverFramework/CommandBuilders.h>
#include <QSV_DriverFramework/ConfigItem.h>
#include <QSV_DriverFramework/DriverManager.h>
#include <QSV_DriverFramework/TextCommand.h>
#include <QSV_DriverFramework/ThreadBatch.h>
#include <QSV_DriverFramework/XmlUi.h>

#include <QCL_CommonHelper/LogHelper.h>

#include <platform/export.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

extern "C" {
// With C linkage the symbol carries no parameter types, so the linker does not notice a
// declaration here that differs from the driver's definition. Keep the two in step by hand.
PROC_RESULT DllProcessorSDKInit(AllocDriverWndID, OnProcessorSdkMsg);
PROC_RESULT DllProcessorSDKUninit();
PROC_RESULT EnumProcessorModel(std::list<std::wstring> *);
PROC_RESULT EnumProOnlineSystem(const std::wstring *, std::list<PRO_ONLINESYS> *);
PROC_RESULT DllConnectDevice(const std::wstring *, const std::wstring *);
PROC_RESULT DllDisconnectDevice(const std::wstring *);
PROC_RESULT GetOptionSupported(const std::wstring *, const std::wstring *, std::list<std::wstring> *);
PROC_RESULT CreateProcessorWnd(const std::wstring *, const wchar_t *, const PROC_RECT *, uint32_t, int32_t, uint32_t,
                               PROC_PARAM_MAP *, OpStatTree *);
PROC_RESULT CloseProcessorWnd(const std::wstring *, uint32_t, OpStatTree *, PROC_PARAM_MAP *);
PROC_RESULT DllSwitchChannel(const std::wstring *, uint32_t, const std::set<uint32_t> *, OpStatTree *,
                             PROC_OPTION_LIST *);
PROC_RESULT DllSetWndProperty(const std::wstring *, uint32_t, uint32_t *, int32_t, PROC_PARAM_MAP *, PROC_OPTION_LIST *,
                              OpStatTree *);
PROC_RESULT GetDeviceAllOption(const std::wstring *, const std::wstring *, const wchar_t *, PROC_OPTION_LIST *,
                               OpStatTree *);
PROC_RESULT SetWindowOption(const std::wstring *, uint32_t, const DEVICE_OPTION_VALUE *, OpStatTree *,
                            PROC_PARAM_MAP *);
bool DllIsProcOnline(const std::wstring *);
PROC_RESULT AddSeat(const std::wstring *, std::list<WorkspaceInfo> *);
PROC_RESULT QuerySeatList(const std::wstring *, std::list<WorkspaceInfo> *);
PROC_RESULT GetSeatBoxInfoList(const std::wstring *, std::list<DeviceNodeInfo> *);
}

using namespace drvfw;

namespace {

// The exports answer a status wrapped by MakeDriverResult, so results are compared in that form
// and not with a bare 0.
constexpr PROC_RESULT kTestOk = MakeDriverResult(0);

// The ports the stubs of a test were connected to, in order.
struct Links {
    // Held around every access to connects. It is not recursive, so a test must let go of it
    // before a call that leads to a stub's Connect.
    std::mutex lock;
    std::vector<uint16_t> connects;
};
// The one static object lives as long as the program, so a test that counts connects clears the
// list first.
Links &TheLinks()
{
    static Links links;
    return links;
}

// A model that connects to nothing and answers every operation with
// success (never connected, never on line); tests override what they watch.
struct StubModel : CProcessorBase {
    PROC_RESULT Execute(ProcessorCommand &, ProcessorReply &) override { return MakeDriverResult(0); }
    PROC_RESULT Connect(const std::wstring &, uint16_t, const std::wstring &, const std::wstring &,
                        const PROC_OPTION_LIST &) override
    {
        return MakeDriverResult(0);
    }
    PROC_RESULT Disconnect() override { return MakeDriverResult(0); }
    // A test whose driver should see an existing link overrides this together with IsOnline and
    // keeps its own state.
    bool IsConnected(const std::wstring &, uint16_t) override { return false; }
    bool IsOnline() override { return false; }
    PROC_RESULT BeginBatch() override { return 0; }
    PROC_RESULT EndBatch() override { return 0; }
};

// Brings the driver up and down around each test. Several tests reuse the key "k" and others
// expect it to be absent, so they rely on the uninit and init to leave no processor registered.
struct Framework : ::testing::Test {
    void SetUp() override
    {
        DllProcessorSDKInit(nullptr, nullptr);
        // The fake model's log is shared by all tests of the program; without this reset the
        // counts and the last command would carry over from the test before.
        std::lock_guard l(TheFakeModelLog().lock);
        TheFakeModelLog().commands.clear();
        TheFakeModelLog().connects = 0;
        TheFakeModelLog().disconnects = 0;
    }
    void TearDown() override { DllProcessorSDKUninit(); }
    // Takes the addresses the export wants, so tests can pass literals. Being static, it can also
    // be called from a thread's lambda that captures nothing.
    static PROC_RESULT Connect(const std::wstring &key, const std::wstring &conn)
    {
        return DllConnectDevice(&key, &conn);
    }
    // Returns a copy made under the lock, so later commands cannot change what a test is looking
    // at. With nothing logged it returns a default command, and the comparisons fail instead of
    // reading the back of an empty container.
    static drvfw::ProcessorCommand LastCommand()
    {
        std::lock_guard l(TheFakeModelLog().lock);
        return TheFakeModelLog().commands.empty() ? drvfw::ProcessorCommand{} : TheFakeModelLog().commands.back();
    }
};

TEST(ConnectionStrings, EdgeCases)
{
    struct Case {
        const wchar_t *text;
        bool ok;
        const wchar_t *host;
        uint16_t port;
        // The middle parts, in their order in the text; the options below are a map and come from
        // the last part.
        PROC_OPTION_LIST pairs;
        PROC_PARAM_MAP options;
        const wchar_t *user;
        const wchar_t *password;
    };
    // Fills in the name and the value alone, since the loop below compares nothing else of a pair.
    auto P = [](const wchar_t *n, const wchar_t *v) { return DEVICE_OPTION_VALUE{n, v, L"", L"", L"", L""}; };
    // A port left out reads as 0, and 0x1F90 as 8080. With /a=1/b=2/SysId=3&c=4 the pairs are a
    // and b, the options SysId and c. In /flag&k=1&k=2 a bare name stands for its own value and
    // the first k wins, while a bare name in a middle part, as in /mid/opt, gets an empty value.
    // Refused are a text without "://", one with two of them, an empty host and an empty text.
    const Case cases[] = {
        {L"ORV 600T://10.1.1.5", true, L"10.1.1.5", 0, {}, {}, L"", L""},
        {L"ORV 600T://192.168.1.20:5000/SysId=1&DeviceType=2",
         true,
         L"192.168.1.20",
         5000,
         {},
         {{L"SysId", L"1"}, {L"DeviceType", L"2"}},
         L"",
         L""},
        {L"ORV 600T://10.1.1.5:0x1F90/a=1/b=2/SysId=3&c=4",
         true,
         L"10.1.1.5",
         8080,
         {P(L"a", L"1"), P(L"b", L"2")},
         {{L"SysId", L"3"}, {L"c", L"4"}},
         L"",
         L""},
        {L"ORV 620T://10.1.1.5:8000/x=1/Username=wallctl",
         true,
         L"10.1.1.5",
         8000,
         {P(L"x", L"1")},
         {{L"Username", L"wallctl"}},
         L"wallctl",
         L""},
        {L"Q Series://10.0.0.5:8080/sysid=2", true, L"10.0.0.5", 8080, {}, {{L"sysid", L"2"}}, L"", L""},
        {L"Q Series://h:0x50/a=1/Username=u&Password=p",
         true,
         L"h",
         80,
         {P(L"a", L"1")},
         {{L"Username", L"u"}, {L"Password", L"p"}},
         L"u",
         L"p"},
        // The client's login form: the options right after the port.
        {L"ORV 620T://127.0.0.1:8000&Username=op&Password=pw",
         true,
         L"127.0.0.1",
         8000,
         {},
         {{L"Username", L"op"}, {L"Password", L"pw"}},
         L"op",
         L"pw"},
        {L"Q Series://h/Username=&Password=p", true, L"h", 0, {}, {{L"Username", L""}, {L"Password", L"p"}}, L"", L"p"},
        {L"Q Series://h/flag&k=1&k=2", true, L"h", 0, {}, {{L"flag", L"flag"}, {L"k", L"1"}}, L"", L""},
        {L"Q Series://h/mid/opt", true, L"h", 0, {P(L"mid", L"")}, {{L"opt", L"opt"}}, L"", L""},
        {L"10.1.1.5:5000", false, L"", 0, {}, {}, L"", L""},
        {L"ORV 600T://", false, L"", 0, {}, {}, L"", L""},
        {L"a://b://c", false, L"", 0, {}, {}, L"", L""},
        {L"", false, L"", 0, {}, {}, L"", L""},
    };
    for (const Case &c : cases) {
        // A new object for each row, so nothing left from the row before can make a comparison
        // pass.
        ConnectionString out;
        ASSERT_EQ(ParseConnectionString(c.text, out), c.ok) << shared::UTF16ToUTF8(c.text);
        // A refused text has nothing more to compare; its remaining columns are fillers.
        if (!c.ok)
            continue;
        EXPECT_EQ(out.host, c.host) << shared::UTF16ToUTF8(c.text);
        EXPECT_EQ(out.port, c.port) << shared::UTF16ToUTF8(c.text);
        // Has to be an ASSERT: the loop below watches the end of one list alone and would run past
        // the other if the sizes differed.
        ASSERT_EQ(out.pairs.size(), c.pairs.size()) << shared::UTF16ToUTF8(c.text);
        for (auto a = out.pairs.cbegin(), b = c.pairs.cbegin(); a != out.pairs.cend(); ++a, ++b) {
            EXPECT_EQ(a->oid, b->oid);
            EXPECT_EQ(a->value, b->value);
        }
        EXPECT_EQ(out.options, c.options) << shared::UTF16ToUTF8(c.text);
        // The login is copied out, not moved: the rows with a Username expect it both here and
        // among the options.
        EXPECT_EQ(out.userName, c.user) << shared::UTF16ToUTF8(c.text);
        EXPECT_EQ(out.password, c.password) << shared::UTF16ToUTF8(c.text);
    }
}

TEST(CommandTexts, NumbersChannelsAndKeyValueLists)
{
    EXPECT_EQ(ParseNumberText(L"0x1F90"), 8080u);
    // A prefix without digits is 0, and in the next line reading stops at the first character that
    // is no digit.
    EXPECT_EQ(ParseNumberText(L"0x"), 0u);
    EXPECT_EQ(ParseNumberText(L"12ab"), 12u);
    // The minus is accepted and the result wraps round to the highest 32-bit number.
    EXPECT_EQ(ParseNumberText(L"-1"), 0xFFFFFFFFu);
    // The order is by number: 12 comes last, though as a text it would sort before 3.
    EXPECT_EQ(JoinChannels({12, 3, 7}), L"3;7;12");
    EXPECT_EQ(JoinChannels({}), L"");
    PROC_PARAM_MAP m;
    ParseKeyValueList(L"Type=IPVIDEO,Channel=3", m);
    EXPECT_EQ(m, (PROC_PARAM_MAP{{L"Type", L"IPVIDEO"}, {L"Channel", L"3"}}));
    m.clear();
    // A key with an empty value adds no entry at all.
    ParseKeyValueList(L"Channel=", m);
    EXPECT_TRUE(m.empty());
    m.clear();
    ParseKeyValueList(L"a=1,2", m);
    // The piece after the comma has no key of its own; a ends up as 2, neither 1 nor "1,2".
    EXPECT_EQ(m[L"a"], L"2");
    std::wstring out;
    // Both %d and %s take the next text of the list as it stands, and the lone "%" at the end is
    // kept.
    FormatText(out, L"<open,%d,%s>%", {L"5", L"x"});
    EXPECT_EQ(out, L"<open,5,x>%");
}

TEST_F(Framework, ConnectRegistersAndMovesSysIdOutOfTheOptions)
{
    // The lower-case spelling is recognised too: 7 becomes the processor's system id and c alone
    // stays among the options.
    EXPECT_EQ(Connect(L"k1", L"FAKE FRAMEWORK://10.1.1.5:5000/sysid=7&c=4"), kTestOk);
    auto p = CDriverManager::GetInstance()->Find(L"k1");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetSysId(), L"7");
    EXPECT_EQ(p->GetOptions(), (PROC_PARAM_MAP{{L"c", L"4"}}));
    // Same key, host and port again: success, but the count below shows that the model was not
    // asked to connect a second time.
    EXPECT_EQ(Connect(L"k1", L"FAKE FRAMEWORK://10.1.1.5:5000/sysid=7"), kTestOk);
    EXPECT_EQ(TheFakeModelLog().connects, 1) << "already connected to that host and port";
    const std::wstring k1 = L"k1";
    EXPECT_TRUE(DllIsProcOnline(&k1));
}

TEST_F(Framework, BadStringsAndUnknownModelsRegisterNothing)
{
    // Two different refusals: 4100 for a text that does not parse, 0x80000000 for a well-formed
    // one whose model is not registered. Neither leaves an entry under the key.
    EXPECT_EQ(Connect(L"k", L"10.1.1.5:5000"), MakeDriverResult(4100));
    EXPECT_EQ(Connect(L"k", L"NO SUCH MODEL://10.1.1.5"), MakeDriverResult(0x80000000u));
    EXPECT_EQ(CDriverManager::GetInstance()->Find(L"k"), nullptr);
    const std::wstring k = L"k";
    EXPECT_FALSE(DllIsProcOnline(&k));
}

TEST_F(Framework, UnregisteredKeyAnswers4099InResultAndDetail)
{
    const std::wstring key = L"nobody";
    OpStatTree detail;
    PROC_PARAM_MAP params;
    // The status comes back twice, as the result and in the detail record, which also names the
    // export that was called.
    EXPECT_EQ(CloseProcessorWnd(&key, 3, &detail, &params), MakeDriverResult(4099));
    EXPECT_EQ(detail.status, MakeDriverResult(4099));
    EXPECT_EQ(detail.action, L"CloseProcessorWnd");
    EXPECT_EQ(detail.type, 4102);
    std::list<std::wstring> names;
    // The missing key is reported even though the kind is null.
    EXPECT_EQ(GetOptionSupported(&key, nullptr, &names), MakeDriverResult(4099));
    EXPECT_EQ(DllDisconnectDevice(&key), MakeDriverResult(4099));
}

TEST_F(Framework, OptionNamesAnsweredBeforeTheProcessorConnects)
{
    // Unlike an unknown model, a failed connect leaves the processor registered. The option names
    // below depend on that, as the key must be found while the processor is off line.
    EXPECT_EQ(Connect(L"k", L"FAKE FRAMEWORK://unreachable:1"), MakeDriverResult(4101));
    const std::wstring key = L"k";
    EXPECT_FALSE(DllIsProcOnline(&key));
    std::list<std::wstring> names;
    const std::wstring kind = L"Window";
    EXPECT_EQ(GetOptionSupported(&key, &kind, &names), kTestOk);
    EXPECT_EQ(names, (std::list<std::wstring>{L"optionsup1", L"optionsup2", L"optionsup3"}));
}

TEST_F(Framework, SetWndPropertyIsNotSupportedAndSendsNothing)
{
    Connect(L"k", L"FAKE FRAMEWORK://h");
    const std::wstring key = L"k";
    OpStatTree detail;
    uint32_t flags = 1;
    // The key is registered here, so the answer is "not supported" and not 4099, and the empty log
    // shows that the refusal came before anything was sent to the model.
    EXPECT_EQ(DllSetWndProperty(&key, 1, &flags, 2, nullptr, nullptr, &detail), MakeDriverResult(0x80000000u));
    EXPECT_EQ(detail.action, L"DllSetWndProperty");
    EXPECT_TRUE(TheFakeModelLog().commands.empty());
}

TEST_F(Framework, WindowCommandParameters)
{
    Connect(L"k", L"FAKE FRAMEWORK://h/SysId=4");
    const std::wstring key = L"k";
    OpStatTree detail;
    // Three meetings of caller and builder: WinX is already there and stays, Title is there and
    // gets replaced, and systemId is read as the source of SysId.
    PROC_PARAM_MAP params{{L"WinX", L"5"}, {L"Title", L"old"}, {L"systemId", L"3"}};
    // Left, top, right, bottom: the width is 740 - 100 = 640 and the height 530 - 50 = 480. The
    // left edge 100 does not show up as WinX, because the caller's 5 stands.
    const PROC_RECT rect{100, 50, 740, 530};
    // 0x105 has three bits set, and three flags come out as "true" below: bShow, bFrame and
    // bBottom.
    EXPECT_EQ(CreateProcessorWnd(&key, L"t", &rect, 0x105, 2, 7, &params, &detail), kTestOk);
    const ProcessorCommand c = LastCommand();
    EXPECT_EQ(c.kind, 1);
    EXPECT_EQ(c.names, std::vector<std::wstring>{L"OPENWINDOW"});
    // A copy that is not const, as operator[] may have to insert.
    PROC_PARAM_MAP p = c.params;
    EXPECT_EQ(p[L"WinX"], L"5") << "the caller's value wins (add)";
    EXPECT_EQ(p[L"Title"], L"t") << "the title argument replaces (set)";
    EXPECT_EQ(p[L"WinW"], L"640");
    EXPECT_EQ(p[L"WinH"], L"480");
    EXPECT_EQ(p[L"WinID"], L"7");
    EXPECT_EQ(p[L"WinType"], L"DSP");
    EXPECT_EQ(p[L"bShow"], L"true");
    EXPECT_EQ(p[L"bFrame"], L"true");
    EXPECT_EQ(p[L"bBottom"], L"true");
    EXPECT_EQ(p[L"bCaption"], L"false");
    // The connection string said 4; the caller's value goes before it.
    EXPECT_EQ(p[L"SysId"], L"3") << "the caller's systemId";
    EXPECT_EQ(detail.action, L"OPENWINDOW") << "the reply's record replaces the caller's";

    // The value with all bits set does not turn all flags on: the flag is left out altogether.
    // Without caller parameters SysId falls back to the 4 of the connection string.
    CreateProcessorWnd(&key, nullptr, &rect, 0xFFFFFFFFu, 1, 7, nullptr, &detail);
    p = LastCommand().params;
    // Absence is tested with count, since p[...] would create the entry and read as empty.
    EXPECT_EQ(p.count(L"bShow"), 0u);
    EXPECT_EQ(p.count(L"WinType"), 0u);
    EXPECT_EQ(p[L"SysId"], L"4");
    EXPECT_EQ(p[L"Title"], L"");

    DEVICE_OPTION_VALUE option{L"WinLock", L"1", L"", L"", L"", L""};
    // The option's name becomes a parameter of the command, and bShow and bPlay come along with
    // values nobody passed here.
    SetWindowOption(&key, 9, &option, &detail, nullptr);
    p = LastCommand().params;
    EXPECT_EQ(p[L"WinLock"], L"1");
    EXPECT_EQ(p[L"bShow"], L"true");
    EXPECT_EQ(p[L"bPlay"], L"false");
}

TEST_F(Framework, ChannelTextsAndDeviceAddress)
{
    Connect(L"k", L"FAKE FRAMEWORK://h");
    const std::wstring key = L"k";
    OpStatTree detail;
    detail.action = L"caller";
    const std::set<uint32_t> outputs{12, 3, 7};
    DllSwitchChannel(&key, 4, &outputs, &detail, nullptr);
    ProcessorCommand c = LastCommand();
    EXPECT_EQ(c.kind, 3);
    // The whole map is compared, so a further parameter in the switch command would fail here. The
    // outputs are in ascending order, as the set holds them.
    EXPECT_EQ(c.params, (PROC_PARAM_MAP{{L"InputChannel", L"4"}, {L"OutputChannel", L"3;7;12"}}));

    PROC_OPTION_LIST options;
    const std::wstring kind = L"Basic";
    // The third number of the address, 1, is sent as SysDevId, and the last, 17, as SlotId while
    // the device is not the main board.
    GetDeviceAllOption(&key, &kind, L"10.0.1.17", &options, &detail);
    PROC_PARAM_MAP p = LastCommand().params;
    EXPECT_EQ(p[L"DeviceIp"], L"10.0.1.17");
    EXPECT_EQ(p[L"SysDevId"], L"1");
    EXPECT_EQ(p[L"MotherBoard"], L"false");
    EXPECT_EQ(p[L"SlotId"], L"17");
    EXPECT_EQ(p[L"OptionType"], L"Basic");
    EXPECT_FALSE(options.empty()) << "the reply's values come back";

    // The same address is now the main board's: MotherBoard turns true and the slot becomes 9 in
    // place of 17.
    CDriverManager::GetInstance()->Find(L"k")->SetMainBoard(L"10.0.1.17");
    GetDeviceAllOption(&key, &kind, L"10.0.1.17", &options, &detail);
    p = LastCommand().params;
    EXPECT_EQ(p[L"MotherBoard"], L"true");
    EXPECT_EQ(p[L"SlotId"], L"9");

    // An address of three numbers is passed on as it is, but no SysDevId is derived from it.
    GetDeviceAllOption(&key, &kind, L"10.0.1", &options, &detail);
    p = LastCommand().params;
    EXPECT_EQ(p.count(L"SysDevId"), 0u);
    EXPECT_EQ(p[L"DeviceIp"], L"10.0.1");
}

// The query needs a processor to ask, so it makes one under the cache key and takes it out again.
// No connect comes before it in this test.
TEST_F(Framework, OnlineSystemQueryDropsTheProcessorItMade)
{
    const std::wstring conn = L"FAKE FRAMEWORK://192.168.1.20:5000";
    std::list<PRO_ONLINESYS> systems;
    auto mgr = CDriverManager::GetInstance();
    ConnectionString c;
    ASSERT_TRUE(ParseConnectionString(conn, c));
    EXPECT_EQ(mgr->EnumOnlineSystem(c, systems, 0), kTestOk);
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems.front().sysid, L"192.168.1.20");
    // The const copy is read with at(), which throws on a missing name where operator[] would not
    // compile.
    const PROC_PARAM_MAP p = LastCommand().params;
    // The host of the connection string is treated as the main board: 1 is its third number, and
    // the slot is 9, not 20.
    EXPECT_EQ(p.at(L"SysDevId"), L"1");
    EXPECT_EQ(p.at(L"MotherBoard"), L"true");
    EXPECT_EQ(p.at(L"SlotId"), L"9");
    // Nothing is left under the cache key, and the log has at least one disconnect, so the link
    // was closed as well.
    EXPECT_EQ(mgr->Find(OnlineSystemCacheKey(L"FAKE FRAMEWORK", L"192.168.1.20")), nullptr);
    EXPECT_EQ(TheFakeModelLog().disconnects >= 1, true);
    // The model goes to lower case, its blank becomes a dot, and the host follows after a hyphen.
    EXPECT_EQ(OnlineSystemCacheKey(L"ORV 600T", L"192.168.1.20"), L"orv.600t-192.168.1.20");
    // A null list is accepted and the answer is still success.
    EXPECT_EQ(EnumProOnlineSystem(&conn, nullptr), kTestOk);
    const std::wstring bad = L"nothing";
    EXPECT_EQ(EnumProOnlineSystem(&bad, &systems), MakeDriverResult(4100));
}

// A query of a host and port keeps the link of a processor the master
// connected under the same model and host key to another port: that is
// another device, and the query makes a processor of its own.
TEST_F(Framework, AnOnlineSystemQueryOfAnotherPortLeavesTheConnectedProcessorAlone)
{
    // Remembers the last host and port it was connected to and says yes to exactly that pair, so a
    // query that reused the object for another port would show up as a changed link.
    struct Linked : StubModel {
        PROC_RESULT Connect(const std::wstring &host, uint16_t p, const std::wstring &, const std::wstring &,
                            const PROC_OPTION_LIST &) override
        {
            std::lock_guard l(TheLinks().lock);
            TheLinks().connects.push_back(p);
            port = p;
            hostName = host;
            return MakeDriverResult(0);
        }
        bool IsConnected(const std::wstring &host, uint16_t p) override { return port == p && host == hostName; }
        bool IsOnline() override { return port != 0; }
        uint16_t port = 0;
        std::wstring hostName;
    };
    // The registration outlives this test, so the name must not be one that another test expects
    // to be unknown.
    Factory::Register(L"LINKED FAKE", [] { return std::make_unique<Linked>(); });
    {
        std::lock_guard l(TheLinks().lock);
        TheLinks().connects.clear();
    }
    // The very key the query builds for this model and host. With any other key the two could not
    // meet and the test would prove nothing.
    const std::wstring key = OnlineSystemCacheKey(L"LINKED FAKE", L"127.0.0.1");
    ASSERT_EQ(Connect(key, L"LINKED FAKE://127.0.0.1:15600"), kTestOk);
    auto mgr = CDriverManager::GetInstance();
    // Kept to compare identity later: the same key must still lead to this same object.
    const auto held = mgr->Find(key);
    ASSERT_NE(held, nullptr);

    ConnectionString other;
    ASSERT_TRUE(ParseConnectionString(L"LINKED FAKE://127.0.0.1:15601", other));
    std::list<PRO_ONLINESYS> systems;
    static_cast<void>(mgr->EnumOnlineSystem(other, systems, 0)); // the stub answers no systems
    EXPECT_EQ(mgr->Find(key), held);
    EXPECT_TRUE(held->IsConnected(L"127.0.0.1", 15600)) << "the query moved the master's link";
    {
        // The block ends the lock before the next query, whose stub would need the same mutex if
        // it did connect.
        std::lock_guard l(TheLinks().lock);
        // One connect each: the first from the test, the second from the processor the query made
        // for itself.
        EXPECT_EQ(TheLinks().connects, (std::vector<uint16_t>{15600, 15601}));
    }
    // The same port: the master's processor answers, nothing connects again.
    ConnectionString same;
    ASSERT_TRUE(ParseConnectionString(L"LINKED FAKE://127.0.0.1:15600", same));
    static_cast<void>(mgr->EnumOnlineSystem(same, systems, 0));
    std::lock_guard l(TheLinks().lock);
    // Still the two from before, so the second query connected nothing.
    EXPECT_EQ(TheLinks().connects.size(), 2u);
}

// A driver built without seats answers every seat command "not supported",
// the queries as the changes.
TEST_F(Framework, SeatCommandsOfADriverWithoutSeatsAreNotSupported)
{
    // This key was never connected, yet the answer is "not supported" and not 4099: the refusal
    // does not depend on the processor being found.
    const std::wstring key = L"k";
    std::list<WorkspaceInfo> seats;
    std::list<DeviceNodeInfo> boxes;
    EXPECT_EQ(AddSeat(&key, &seats), MakeDriverResult(0x80000000u));
    EXPECT_EQ(QuerySeatList(&key, &seats), MakeDriverResult(0x80000000u));
    EXPECT_EQ(GetSeatBoxInfoList(&key, &boxes), MakeDriverResult(0x80000000u));
    EXPECT_TRUE(seats.empty());
}

TEST_F(Framework, ModelListAndDisconnect)
{
    std::list<std::wstring> models;
    EXPECT_EQ(EnumProcessorModel(&models), kTestOk);
    // Other tests of this program register models of their own.
    EXPECT_EQ(std::count(models.begin(), models.end(), L"FAKE FRAMEWORK"), 1);
    // The names come back in ascending order whatever the order of registration.
    EXPECT_TRUE(std::is_sorted(models.begin(), models.end()));
    Connect(L"k", L"FAKE FRAMEWORK://h");
    const std::wstring key = L"k";
    EXPECT_EQ(DllDisconnectDevice(&key), kTestOk);
    EXPECT_EQ(DllDisconnectDevice(&key), kTestOk) << "a disconnected processor stays registered";
    const std::wstring none = L"none";
    EXPECT_EQ(DllDisconnectDevice(&none), MakeDriverResult(4099));
}

// A disconnect keeps the processor under its key: commands still reach it,
// and a connect of the key reconnects that same object, once.
TEST_F(Framework, ADisconnectedProcessorStaysRegisteredAndReconnects)
{
    const std::wstring key = L"k";
    ASSERT_EQ(Connect(key, L"FAKE FRAMEWORK://10.1.1.5:5000/SysId=3&c=4"), kTestOk);
    auto mgr = CDriverManager::GetInstance();
    // Compared with later lookups to tell a reconnect of the same object from a replacement under
    // the same key.
    const auto processor = mgr->Find(key);
    ASSERT_NE(processor, nullptr);
    ASSERT_EQ(DllDisconnectDevice(&key), kTestOk);
    EXPECT_EQ(mgr->Find(key), processor);
    EXPECT_FALSE(DllIsProcOnline(&key));
    // A disconnect clears neither the system id nor the options taken from the connection string.
    EXPECT_EQ(processor->GetSysId(), L"3");
    EXPECT_EQ(processor->GetOptions(), (PROC_PARAM_MAP{{L"c", L"4"}}));

    OpStatTree detail;
    PROC_PARAM_MAP params;
    EXPECT_EQ(CloseProcessorWnd(&key, 3, &detail, &params), kTestOk) << "the command found the processor";
    EXPECT_EQ(LastCommand().names, std::vector<std::wstring>{L"CLOSEWINDOW"});

    // A new string replaces the settings as a whole: SysId turns to 5, and c, which it does not
    // mention, is gone.
    ASSERT_EQ(Connect(key, L"FAKE FRAMEWORK://10.1.1.5:5000/SysId=5"), kTestOk);
    EXPECT_EQ(mgr->Find(key), processor) << "the same object is reconnected";
    EXPECT_EQ(processor->GetSysId(), L"5");
    EXPECT_TRUE(processor->GetOptions().empty());
    EXPECT_TRUE(DllIsProcOnline(&key));
    // Already connected to that host and port, so this adds nothing to the count of connects
    // below.
    ASSERT_EQ(Connect(key, L"FAKE FRAMEWORK://10.1.1.5:5000"), kTestOk);
    // Taken last, since LastCommand and the model's log use the same lock, and released at the end
    // of the body before TearDown runs.
    std::lock_guard l(TheFakeModelLog().lock);
    EXPECT_EQ(TheFakeModelLog().connects, 2) << "one connect before and one after the disconnect";
    EXPECT_EQ(TheFakeModelLog().disconnects, 1);
}

// A connect of a registered key that names another model replaces the
// processor (the old one is disconnected); a model nobody registered
// leaves the registered processor as it was.
TEST_F(Framework, AConnectNamingAnotherModelReplacesTheProcessor)
{
    // Stays "connected" for any host and port once Connect has run, which is enough to tell a
    // replacement from a failed connect.
    struct Other : StubModel {
        PROC_RESULT Connect(const std::wstring &, uint16_t, const std::wstring &, const std::wstring &,
                            const PROC_OPTION_LIST &) override
        {
            connected = true;
            return MakeDriverResult(0);
        }
        bool IsConnected(const std::wstring &, uint16_t) override { return connected; }
        bool IsOnline() override { return connected; }
        bool connected = false;
    };
    Factory::Register(L"OTHER FAKE", [] { return std::make_unique<Other>(); });
    const std::wstring key = L"k";
    ASSERT_EQ(Connect(key, L"FAKE FRAMEWORK://h"), kTestOk);
    auto mgr = CDriverManager::GetInstance();
    // Holding the pointer keeps the replaced processor alive, so its state can still be asked for
    // after the key leads to another object.
    const auto first = mgr->Find(key);
    ASSERT_NE(first, nullptr);

    // The refusal must come before the old processor is touched: it is still registered and still
    // on line.
    EXPECT_EQ(Connect(key, L"NO SUCH MODEL://h"), MakeDriverResult(0x80000000u));
    EXPECT_EQ(mgr->Find(key), first);
    EXPECT_TRUE(first->IsOnline());

    ASSERT_EQ(Connect(key, L"OTHER FAKE://h"), kTestOk);
    const auto second = mgr->Find(key);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The cast shows that the new object was really made by the other model's factory and is not
    // the old one with new settings.
    EXPECT_NE(dynamic_cast<Other *>(second.get()), nullptr);
    EXPECT_TRUE(second->IsOnline());
    EXPECT_FALSE(first->IsOnline()) << "the replaced processor is disconnected";
    EXPECT_EQ(second->GetKey(), key);
}

// A batch's end answers its first failure: a processor's own end, in key
// order, or else a write the thread's batch gathered that failed when the
// outermost batch ended; the next batch starts clean.
TEST_F(Framework, ABatchEndAnswersItsFirstFailure)
{
    // Behaves like the stub except that its EndBatch answers the status it was built with; one
    // class serves both model names below.
    struct Failing : StubModel {
        explicit Failing(uint32_t s) : status(s) {}
        PROC_RESULT EndBatch() override { return MakeDriverResult(status); }
        uint32_t status;
    };
    Factory::Register(L"END FAILS 4101", [] { return std::make_unique<Failing>(4101); });
    Factory::Register(L"END FAILS 4098", [] { return std::make_unique<Failing>(4098); });
    auto mgr = CDriverManager::GetInstance();
    // This processor's end succeeds, so in the first half nothing but the noted failures can give
    // an error. Its key also sorts before b and c, and a success must not end the search.
    ASSERT_EQ(Connect(L"a", L"FAKE FRAMEWORK://h"), kTestOk);

    // A write noted inside a nested batch answers at the outermost end.
    ASSERT_EQ(mgr->BeginBatch(), kTestOk);
    ASSERT_EQ(mgr->BeginBatch(), kTestOk);
    // Two failures are noted at depth two. The inner end still answers success, and the outer one
    // gives 4101, the first noted, not 4098.
    NoteBatchFailure(MakeDriverResult(4101));
    NoteBatchFailure(MakeDriverResult(4098));
    EXPECT_EQ(mgr->EndBatch(), kTestOk);
    EXPECT_EQ(mgr->EndBatch(), MakeDriverResult(4101));
    // An empty batch right afterwards succeeds, so the noted failure was dropped once it had been
    // answered.
    ASSERT_EQ(mgr->BeginBatch(), kTestOk);
    EXPECT_EQ(mgr->EndBatch(), kTestOk);

    // Two processors whose ends fail: the first key's answer.
    ASSERT_EQ(Connect(L"b", L"END FAILS 4098://h"), kTestOk);
    ASSERT_EQ(Connect(L"c", L"END FAILS 4101://h"), kTestOk);
    ASSERT_EQ(mgr->BeginBatch(), kTestOk);
    // Three failures compete at the end below: 4100 noted here, 4098 from b and 4101 from c. A
    // processor's own end goes before a noted one, and b sorts before c, so the answer is 4098.
    NoteBatchFailure(MakeDriverResult(4100));
    EXPECT_EQ(mgr->EndBatch(), MakeDriverResult(4098));
}

// A connect that takes long does not hold up commands to other processors.
TEST_F(Framework, CommandsRunWhileAnotherProcessorConnects)
{
    Connect(L"a", L"FAKE FRAMEWORK://h");
    auto mgr = CDriverManager::GetInstance();
    // inConnect tells the test that the stub has entered Connect, and release lets it leave again;
    // both are read and written from two threads.
    std::atomic<bool> inConnect{false}, release{false};
    struct Slow : StubModel {
        // A local class cannot use the variables of the function around it, so the factory hands
        // the two flags over as pointers.
        std::atomic<bool> *in, *rel;
        PROC_RESULT Connect(const std::wstring &, uint16_t, const std::wstring &, const std::wstring &,
                            const PROC_OPTION_LIST &) override
        {
            *in = true;
            // Blocks the connecting thread until the test has run its command on the other
            // processor.
            while (!*rel)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return MakeDriverResult(0);
        }
    };
    Factory::Register(L"SLOW", [&] {
        auto s = std::make_unique<Slow>();
        s->in = &inConnect;
        s->rel = &release;
        return s;
    });
    std::thread t([] { Connect(L"slow", L"SLOW://h"); });
    // Without this wait the command could run before the connect had begun, and the test would
    // pass without showing anything.
    while (!inConnect)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::wstring a = L"a";
    OpStatTree detail;
    // If a lock were held over the connect, this call would wait for a release that comes after
    // it, so a regression shows as a hang and not as a failed comparison.
    EXPECT_EQ(CloseProcessorWnd(&a, 1, &detail, nullptr), kTestOk) << "ran while the other connect is running";
    // Has to come before the join, which would otherwise wait for a thread that never leaves its
    // loop.
    release = true;
    t.join();
}

TEST(CommandTexts, ReplyFieldsAndTextCommands)
{
    TextCommandList list;
    AppendTextCmd(L"reid", L"<reid,0,0>", list);
    ASSERT_EQ(list.size(), 1u);
    // The ten characters of <reid,0,0>, with no terminator counted.
    EXPECT_EQ(list.front().commandLength, 10u);
    // A command that has not been sent does not read as success: it starts with the number that
    // also stands for "not supported".
    EXPECT_EQ(list.front().status, 0x80000000u);
    // Fills a command as a received reply would: the bytes and, separately, their length.
    const auto fields = [](const std::string &reply) {
        TextCommand c;
        c.reply.assign(reply.begin(), reply.end());
        c.replyLength = static_cast<uint32_t>(reply.size());
        std::list<std::wstring> out;
        SplitReplyFields(c, out);
        return out;
    };
    // The brackets and the line end after them belong to no field.
    EXPECT_EQ(fields("<reid,2,1,0,3,7,12>\r\n"),
              (std::list<std::wstring>{L"reid", L"2", L"1", L"0", L"3", L"7", L"12"}));
    // An empty field is dropped, not kept as an empty text, so b moves up to second place. A
    // field's position cannot be relied on when one before it may be empty.
    EXPECT_EQ(fields("<a,,b>"), (std::list<std::wstring>{L"a", L"b"}));
    EXPECT_TRUE(fields("plain text").empty());
    PROC_PARAM_MAP dst{{L"a", L"1"}};
    // Here the new value replaces the old one, unlike the window parameters, where a caller's WinX
    // is kept.
    MergeParams(dst, {{L"a", L"2"}, {L"b", L"3"}});
    EXPECT_EQ(dst, (PROC_PARAM_MAP{{L"a", L"2"}, {L"b", L"3"}}));
}

TEST(Records, FreshReplyReadsAsSuccessOfAProcessor)
{
    ProcessorReply reply;
    // The record holds the bare status 0; it is the exports that answer through MakeDriverResult.
    EXPECT_EQ(reply.status.status, 0u);
    EXPECT_EQ(reply.status.type, 4102);
    EXPECT_TRUE(reply.status.action.empty());
    EXPECT_TRUE(reply.systems.empty());
}

TEST(XmlUi, ItemsThenGroupsWithOptionalLimits)
{
    PROPERTY_DESCRIPTION d;
    // Filled before the items on purpose of order: the expected text still has "param" first,
    // because the writer and not the caller fixes the sequence.
    PROPERTY_GROUP g;
    g.oid = L"TestPic_Group";
    g.name = L"TestPic_Group";
    g.desc.first = L"TestPic_Group";
    g.associate = true;
    g.members.emplace_back(L"Red", true);
    d.groups.push_back(g);
    d.items.emplace_back(L"TestPic_Grid_Count", L"TestPic_Grid_Count", L"1", L"1", L"1", L"7", L"int", L"hsrollbar");
    // An empty name is written as name="", while the empty default and max leave no element and
    // the min of 0 does.
    d.items.emplace_back(L"A", L"", L"5", L"", L"0", L"", L"int", L"edit");
    // A list with one empty text gives <item></item> inside relateditems; the list with nothing in
    // it, relatedcommands, gives the short form with the blank.
    d.items.back().relatedItems = {L""};
    // Compares the complete text, so a new element, another order or a missing blank in the writer
    // has to be matched here.
    EXPECT_EQ(WriteXmlUi(d),
              L"<xml_ui version=\"1\"><param>"
              L"<item index=\"\" oid=\"TestPic_Grid_Count\" name=\"TestPic_Grid_Count\" supportrelatedgroup=\"true\" "
              L"type=\"int\" value=\"1\" ui=\"hsrollbar\" url=\"\" regex=\"\"><desc oid=\"\" name=\"\" />"
              L"<showwarntips>false</showwarntips><delaytime>0</delaytime><relateditems /><relatedcommands />"
              L"<warn oid=\"\" desc=\"\" /><default>1</default><min>1</min><max>7</max><option /></item>"
              L"<item index=\"\" oid=\"A\" name=\"\" supportrelatedgroup=\"true\" type=\"int\" value=\"5\" "
              L"ui=\"edit\" url=\"\" regex=\"\"><desc oid=\"\" name=\"\" /><showwarntips>false</showwarntips>"
              L"<delaytime>0</delaytime><relateditems><item></item></relateditems><relatedcommands />"
              L"<warn oid=\"\" desc=\"\" /><min>0</min><option /></item></param>"
              L"<group><item index=\"\" oid=\"TestPic_Group\" name=\"TestPic_Group\" associate=\"true\">"
              L"<desc oid=\"TestPic_Group\" name=\"\" /><list><item oid=\"Red\" value=\"\" ui=\"\" autoset=\"true\" />"
              L"</list><warn oid=\"\" desc=\"\" /></item></group></xml_ui>");
    // Both containers are there even with nothing to describe.
    EXPECT_EQ(WriteXmlUi(PROPERTY_DESCRIPTION{}), L"<xml_ui version=\"1\"><param /><group /></xml_ui>");
    PROPERTY_DESCRIPTION markup;
    // The "/>" in the oid must come through without an added blank, as it stands between quotes;
    // in the name "<" and "&" are escaped.
    markup.items.emplace_back(L"a/>b", L"<&>", L"", L"", L"", L"", L"", L"");
    // A ">" inside a value is left as it is (pugixml does not escape it there).
    EXPECT_NE(WriteXmlUi(markup).find(L"oid=\"a/>b\" name=\"&lt;&amp;>\""), std::wstring::npos)
        << shared::UTF16ToUTF8(WriteXmlUi(markup));
}

// The model's log lines reach LogHelper's file, with model://host only.
TEST_F(Framework, ModelLogLineReachesLogHelper)
{
    // The random number keeps runs that share the temporary folder from reading each other's log.
    const auto dir = std::filesystem::temp_directory_path() / ("drvfw_log_" + std::to_string(std::random_device{}()));
    LogHelper::GetInstance()->Initialize(dir.wstring(), false);
    Connect(L"k", L"FAKE FRAMEWORK://10.9.9.9/Username=u&Password=secret");
    // Done before the file is read, so that logging is finished by then and the folder can be
    // removed at the end.
    LogHelper::GetInstance()->UnInitialize();
    std::ifstream in(dir / "plexa_log.log");
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("connected FAKE FRAMEWORK://10.9.9.9"), std::string::npos) << text;
    // Looks through the whole log, not just the connect line, for the password of the connection
    // string.
    EXPECT_EQ(text.find("secret"), std::string::npos);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {
// What GetHostConfigDir below answers. It is empty except while the configuration test runs.
std::wstring g_hostConfigDir;
} // namespace

// The host names the folder of its configuration files.
PLEXA_EXTERN_C void GetHostConfigDir(std::wstring &dir) { dir = g_hostConfigDir; }

namespace {

// Writes a settings file into a folder of its own and reads it back through the host's callback.
// The driver need not be initialised for this, so the test does without the fixture.
TEST(ConfigItems, ReadFromTheFolderTheHostNames)
{
    const auto dir = std::filesystem::temp_directory_path() / ("drvfw_cfg_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    g_hostConfigDir = dir.wstring();
    // The host gives its folder without a slash at the end; the framework adds it.
    EXPECT_EQ(HostConfigDir(), dir.wstring() + L"/");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the first read. The two items share one oid to show which of them is taken.
    std::ofstream(dir / "Settings.xml") << "<result><config><item oid=\"IP\" value=\"10.1.2.3\" port=\"7\"/>"
                                           "<item oid=\"IP\" value=\"second\"/></config></result>";
    std::wstring value = L"kept";
    ReadConfigItem(L"Settings.xml", L"IP", value);
    EXPECT_EQ(value, L"10.1.2.3"); // the first item of that key
    // The fourth argument names the attribute to read; without it the item's "value" was taken.
    ReadConfigItem(L"Settings.xml", L"IP", value, L"port");
    EXPECT_EQ(value, L"7");
    // Set back once for the four reads that follow: none of them may touch the text, so a single
    // comparison after the last one covers them all.
    value = L"kept";
    ReadConfigItem(L"Settings.xml", L"", value);                     // no key
    ReadConfigItem(L"Settings.xml", L"Missing", value);              // no such item
    ReadConfigItem(L"Other.xml", L"IP", value);                      // no such file
    // Put unchanged between the quotes of an XPath expression, this key would select the IP item
    // and overwrite the value.
    ReadConfigItem(L"Settings.xml", L"IP']|//item[@oid='IP", value); // a key is data, never a path
    EXPECT_EQ(value, L"kept");
    g_hostConfigDir.clear();
    std::filesystem::remove_all(dir);
}

} // namespace
