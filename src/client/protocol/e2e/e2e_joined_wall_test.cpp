// A window of a joined master's wall through the client library, each hop
// beyond the link failing on the other master: master B holds the demo's
// wall on the simulated 600-family processor, master A (the one the library
// is logged in to) is joined to B through the inter-system link. What B
// answers for the window, or the link's time-out when B is silent, is what
// A's client gets, with its words; A's user log keeps the failed row and no
// window is left on either master or on the processor.
#include "e2e_wall_fixture.h"

#include "record_requests.h"

#include "DemoDevices.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>

#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#ifdef INTERPLEXA_PATH

namespace {

using namespace e2e;

const wchar_t *kJoinedWall = L"INTERTVK.RT_WALL.e2e";
const wchar_t *kJoinedSignal = L"INTERTVK.RT_SIGNAL.e2e-in5";

// The joined-system entry naming B, as A's database holds it.
std::string JoinedEntrySql(int port)
{
    return "INSERT INTO RT_3RDRESOURCESERVER (OID, NAME, MODEL, EXTRA, GROUPID) VALUES ('INTERTVK.B', 'B', "
           "'INTERTVK.', '<VResource version=\"1\"><VData><item><first>HostIp</first><second>127.0.0.1</second>"
           "</item><item><first>Port</first><second>" +
           std::to_string(port) +
           "</second></item><item><first>Username</first><second>link</second></item>"
           "<item><first>Password</first><second>pw-link</second></item></VData></VResource>', "
           "'RT_SIGNAL.ROOT.ID');";
}

// The rows of a master's RT_TEMP_WINDOWS (the windows it keeps as open);
// -1 when the file cannot be read.
int JoinedTempWindowRows(const fs::path &runtime)
{
    try {
        CppSQLite3DB db;
        db.open((runtime / "VResource" / "VResource.db").string().c_str());
        const int n = db.execQuery("SELECT COUNT(*) FROM RT_TEMP_WINDOWS;").getIntField(0, -1);
        db.close();
        return n;
    } catch (const CppSQLite3Exception &) {
        return -1;
    }
}

// The words a client shows for a status in that language (the shipped
// texts); English is loaded again afterwards.
std::wstring JoinedStatusWords(std::uint64_t status, const wchar_t *language = L"en")
{
    LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", language);
    std::wstring shown;
    TVKStatus2StrEx(unsigned(status & 0xFFFFFFFFu), unsigned(status >> 32), shown);
    LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", L"en");
    return shown;
}

class JoinedWallE2E : public LongKeepAlive {
protected:
    JoinedWallE2E() : sim(demo::SimulatorConfig()) {}

    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        WriteProcessorXml(b.dir.path(), "QSV_Orv600Processor.dll");
        b.seedSql = qsvtest::SeedUserSql("link", "pw-link", true, {"inter-system-link"});
        ASSERT_TRUE(b.Start("<item oid=\"ShowWndDelay\" value=\"" + std::to_string(BShowDelayMs()) + "\"/>"))
            << BOutput();
        ASSERT_TRUE(bAdmin.Connect(b.port));
        ASSERT_EQ(*bAdmin.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, Master(0));
        for (const TVK_RESOURCE_PTR &r :
             {TVK_RESOURCE_PTR(demo::SignalRecord(kE2eSignal)),
              TVK_RESOURCE_PTR(demo::ProcessorRecord(kE2eProcessor, kE2eSignal, sim.Port())),
              TVK_RESOURCE_PTR(demo::WallRecord(kE2eWall, kE2eProcessor))}) {
            qsvtest::Reply added = bAdmin.Request(0x2006, qsvtest::AddRecordBody(r));
            ASSERT_TRUE(added.status);
            ASSERT_EQ(*added.status, Master(0)) << added.xml;
        }
        ASSERT_TRUE(WaitDemoLinked(sim)) << BOutput();

        master.extraResDB = {INTERPLEXA_PATH};
        ASSERT_NO_FATAL_FAILURE(LongKeepAlive::SetUp());
        ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
        // A's link learns B's walls as a client pages through the walls with
        // the joined systems' (once it is logged in to B).
        ASSERT_TRUE(aAdmin.Connect(master.port));
        ASSERT_EQ(*aAdmin.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, Master(0));
        ASSERT_TRUE(WaitUntil(
            [&] {
                return aAdmin
                           .Request(0x2010, "<request version=\"1\"><record><item type=\"RT_WALL\" detail=\"false\" "
                                            "begin=\"\" count=\"2000\" lower=\"false\" InterSignal=\"true\"/>"
                                            "</record></request>")
                           .xml.find("oid=\"INTERTVK.RT_WALL.e2e\"") != std::string::npos;
            },
            30000))
            << "A's link never listed B's wall";
        // And B's signals as a client reads the entry's group.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return aAdmin
                           .Request(0x2003, "<request version=\"1\"><record><item type=\"RT_SIGNAL\" "
                                            "detail=\"true\" groupid=\"INTERTVK.B\"/></record></request>")
                           .xml.find("INTERTVK.RT_SIGNAL.e2e-in5") != std::string::npos;
            },
            30000))
            << "A's link never listed B's signal";
    }
    std::string SeedSql() const override { return JoinedEntrySql(b.port); }
    // How long B waits before it shows an opened window (its open's length).
    virtual int BShowDelayMs() const { return 100; }
    std::string ExtraServerItems() const override { return "<item oid=\"ShowWndDelay\" value=\"100\"/>"; }
    void TearDown() override
    {
        if (HasFailure())
            std::printf("master B output:\n%s\n", BOutput().c_str());
        b.Signal(SIGCONT);
        LongKeepAlive::TearDown();
        sim.Stop();
    }
    std::string BOutput() const { return b.service ? b.service->Output() : std::string(); }

    // One window of B's signal on B's wall, asked of A through the library.
    struct Opened {
        std::uint64_t result = ~0ull;
        std::uint64_t window = ~0ull;
        std::wstring end;
        std::chrono::milliseconds took{0};
    };
    Opened OpenThroughA()
    {
        Opened o;
        CREATE_WALL_WND_PARAM p;
        p.oid = kJoinedWall;
        p.window = {E2eWindow({0, 0, 1920, 1080}, 2, kJoinedSignal)};
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        const auto start = std::chrono::steady_clock::now();
        o.result = CreateMultiWndSTL({p}, out, o.end, 30000);
        o.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (out.size() == 1 && out.front().open.size() == 1)
            o.window = out.front().open.front().status;
        return o;
    }
    // A's failed rows of opens in the user log.
    std::size_t FailedOpenRows()
    {
        QUERY_USERLOG_PARAM q;
        q.maxcount = 1000;
        QUERYUSERLOGRESULT log;
        std::wstring logEnd;
        EXPECT_EQ(QueryUserlogSTL(q, &log, kE2eWaitMs, &logEnd), Master(0));
        return std::size_t(std::count_if(log.log.begin(), log.log.end(), [](const auto &row) {
            return row && row->action == L"COMMAND_CREATE_WINDOW" && (row->status & 0xFFFFFFFFu) != 0;
        }));
    }
    // A's failed row of the open, as the user log holds it.
    bool LoggedFailedOpen(std::uint64_t result)
    {
        QUERY_USERLOG_PARAM q;
        q.maxcount = 1000;
        QUERYUSERLOGRESULT log;
        std::wstring logEnd;
        EXPECT_EQ(QueryUserlogSTL(q, &log, kE2eWaitMs, &logEnd), Master(0));
        return std::any_of(log.log.begin(), log.log.end(), [&](const auto &row) {
            return row && row->action == L"COMMAND_CREATE_WINDOW" && row->status == result;
        });
    }
    // The first detail line of the open's window, as A's result window reads it.
    WndOpResultTree DetailOf(const Opened &o)
    {
        std::list<WND_ERROR_INFO> details;
        std::wstring text;
        EXPECT_EQ(GetWndErrorInfoSTL(o.end, details, kE2eWaitMs, &text), Master(0));
        if (details.size() != 1 || details.front().window.size() != 1) {
            ADD_FAILURE() << "the detail: " << Narrow(text);
            return {};
        }
        return details.front().window.front();
    }
    // No window of B's wall on A, on B or on the processor.
    void ExpectNoWindowAnywhere()
    {
        std::list<TVK_WINDOW> onA;
        EXPECT_EQ(EnumWallWndSTL(kJoinedWall, onA, 0, kE2eWaitMs), Master(0));
        EXPECT_TRUE(onA.empty()) << onA.size() << " window(s) listed through A";
        EXPECT_EQ(JoinedTempWindowRows(master.dir.path()), 0) << "A keeps a window as open";
        EXPECT_EQ(JoinedTempWindowRows(b.dir.path()), 0) << "B keeps a window as open";
        qsvtest::Reply onB = bAdmin.Request(0x3005, "<request version=\"1\"><record><item oid=\"RT_WALL.e2e\"/>"
                                                    "</record></request>");
        ASSERT_TRUE(onB.status);
        EXPECT_EQ(onB.xml.find("handle="), std::string::npos) << onB.xml;
        EXPECT_TRUE(sim.Windows().empty());
    }

    // Waits until no window of B's wall is left on A, on B or on the processor.
    bool NoWindowLeft(int timeoutMs)
    {
        return WaitUntil(
            [&] {
                std::list<TVK_WINDOW> onA;
                const qsvtest::Reply onB = bAdmin.Request(
                    0x3005, "<request version=\"1\"><record><item oid=\"RT_WALL.e2e\"/></record></request>");
                return EnumWallWndSTL(kJoinedWall, onA, 0, kE2eWaitMs) == Master(0) && onA.empty() &&
                       onB.status == Master(0) && onB.xml.find("handle=") == std::string::npos &&
                       sim.Windows().empty() && JoinedTempWindowRows(b.dir.path()) == 0 &&
                       JoinedTempWindowRows(master.dir.path()) == 0;
            },
            timeoutMs);
    }

    orvsim::Simulator sim;
    MasterProcess b;
    qsvtest::MasterClient bAdmin, aAdmin;
};

// B takes longer to open a window (6 s, its show delay) than the link waits
// for its answer (4 s).
class JoinedWallSlowE2E : public JoinedWallE2E {
protected:
    int BShowDelayMs() const override { return 6000; }
};

} // namespace

// B's processor gone (B's driver has seen its link drop): B refuses the
// window with the processor's reason, and A's client gets that failure and
// its words, not a success; A's user log keeps the failed row.
TEST_F(JoinedWallE2E, AnOpenOnAJoinedWallWhoseProcessorIsGoneFailsWithBsReason)
{
    ASSERT_TRUE(StopDemoProcessor(sim, [this] { return BOutput(); })) << "B's driver never saw the simulator go";
    const Opened o = OpenThroughA();
    ASSERT_EQ(o.result >> 32, 0x10001u) << Hex(o.result) << " (the master's answer, not the library's)";
    EXPECT_NE(o.result & 0xFFFFFFFFu, 0u) << Hex(o.result);
    EXPECT_NE(o.window & 0xFFFFFFFFu, 0u) << Hex(o.window);
    EXPECT_TRUE(LoggedFailedOpen(o.result)) << Hex(o.result);
    const WndOpResultTree line = DetailOf(o);
    EXPECT_EQ(line.status, o.window) << Hex(line.status);
    // B's driver's "not connected", with its shipped words.
    EXPECT_EQ(o.window, 0x0002000100001005ull) << Hex(o.window);
    EXPECT_EQ(JoinedStatusWords(o.window), L"The processor is not connected");
    EXPECT_EQ(JoinedStatusWords(o.window, L"chs"), L"处理器未连接");
    // The same status B gives its own client for that window.
    const qsvtest::Reply onB = bAdmin.Request(0x3001, qsvtest::OpenWindowBody(kE2eWall, kE2eSignal), 20000);
    ASSERT_TRUE(onB.status);
    EXPECT_EQ(*onB.status, Master(1)) << onB.xml;
    EXPECT_NE(onB.xml.find("status=\"" + std::to_string(o.window) + "\""), std::string::npos)
        << Hex(o.window) << " is not B's own answer: " << onB.xml;
    ExpectNoWindowAnywhere();
}

// B slower than the link's bound: A's client gets the link's time-out, and
// the window B opens afterwards is closed again, so the failure the client
// was told stays true (before the mend it stayed open on B's processor and
// was listed through A).
TEST_F(JoinedWallSlowE2E, AWindowAJoinedMasterOpensAfterTheLinksBoundIsClosedAgain)
{
    const std::size_t opens = sim.Commands().size();
    const Opened o = OpenThroughA();
    ASSERT_EQ(o.result >> 32, 0x10001u) << Hex(o.result);
    EXPECT_NE(o.result & 0xFFFFFFFFu, 0u) << Hex(o.result);
    EXPECT_EQ(o.window, 0x0005000100001004ull) << Hex(o.window) << " (the link's time-out)";
    EXPECT_EQ(JoinedStatusWords(o.window), L"The master did not answer in time");
    EXPECT_TRUE(LoggedFailedOpen(o.result)) << Hex(o.result);
    // B carries the open out late: its window reaches the processor...
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto c = sim.Commands();
            return std::any_of(c.begin() + std::ptrdiff_t(std::min(opens, c.size())), c.end(),
                               [](const std::string &x) { return x.rfind("<open,", 0) == 0; });
        },
        20000))
        << BOutput();
    // ...and is closed again, on every side.
    EXPECT_TRUE(NoWindowLeft(15000)) << "the window B opened late stayed";
}

// B itself silent (stopped): A's link waits its bound (4 s) for B's answer
// and A's client gets the link's time-out with its words within the
// library's wait, never a success; A's user log keeps the failed row and A
// keeps no window. (What B does with the request once it runs again is the
// slow master's case above while the link stays up.)
TEST_F(JoinedWallE2E, AnOpenOnASilentJoinedMasterFailsWithTheLinksTimeOut)
{
    ASSERT_TRUE(b.Stop());
    const Opened o = OpenThroughA();
    ASSERT_EQ(o.result >> 32, 0x10001u) << Hex(o.result) << " (the master's answer, not the library's)";
    EXPECT_NE(o.result & 0xFFFFFFFFu, 0u) << Hex(o.result);
    EXPECT_LT(o.took, std::chrono::milliseconds(15000));
    EXPECT_EQ(o.window, 0x0005000100001004ull) << Hex(o.window) << " (the link's time-out)";
    EXPECT_EQ(JoinedStatusWords(o.window), L"The master did not answer in time");
    EXPECT_TRUE(LoggedFailedOpen(o.result)) << Hex(o.result);
    const WndOpResultTree line = DetailOf(o);
    EXPECT_EQ(line.status, o.window) << Hex(line.status);
    EXPECT_EQ(JoinedTempWindowRows(master.dir.path()), 0) << "A keeps a window as open";
    EXPECT_TRUE(sim.Windows().empty());
}

// B's store refusing the window list it writes after each request: not
// reported, as for B's own client (the window is on the wall, B's log says
// the wall's windows were not saved, and the next request stores them), so
// A's client gets B's success, lists the window, and no row is failed.
TEST_F(JoinedWallE2E, AnOpenWhoseWindowListBsStoreRefusesIsDoneAsOnB)
{
    CppSQLite3DB db;
    db.open((b.dir.path() / "VResource" / "VResource.db").string().c_str());
    db.execDML("CREATE TRIGGER e2e_store_refusal BEFORE INSERT ON RT_TEMP_WINDOWS BEGIN "
               "SELECT RAISE(ABORT, 'refused by the test'); END;");
    const Opened o = OpenThroughA();
    EXPECT_EQ(o.result, Master(0)) << Hex(o.result);
    EXPECT_EQ(o.window, Master(0)) << Hex(o.window);
    EXPECT_TRUE(WaitUntil([&] { return !sim.Windows().empty(); }, 10000));
    std::list<TVK_WINDOW> onA;
    EXPECT_EQ(EnumWallWndSTL(kJoinedWall, onA, 0, kE2eWaitMs), Master(0));
    EXPECT_EQ(onA.size(), 1u) << "A's client lists B's window";
    EXPECT_EQ(FailedOpenRows(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return BOutput().find("the windows of wall RT_WALL.e2e were not saved") !=
                                       std::string::npos; },
                          10000));
    EXPECT_EQ(JoinedTempWindowRows(b.dir.path()), 0);
    db.execDML("DROP TRIGGER e2e_store_refusal;");
    db.close();
    // The next request through A stores B's list.
    EXPECT_EQ(EnumWallWndSTL(kJoinedWall, onA, 0, kE2eWaitMs), Master(0));
    EXPECT_TRUE(WaitUntil([&] { return JoinedTempWindowRows(b.dir.path()) == 1; }, 10000)) << "stored after the next request";
}

#endif // INTERPLEXA_PATH
