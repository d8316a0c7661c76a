// The online report between two namespaces joined by a veth pair: two
// services on one network, cubes asking for the service's address.
#include "KandorTestSupport.h"

#include <CubeSimulator.h>

#include <NamespaceLan.h>

#include <Kandor/KandorLog.h>
#include <Kandor/OnlineReport.h>

#include <QSV_NetworkHelper/BlockingSocket.h>

#include <atomic>
#include <memory>

namespace kandor_conflict {

using kandortest::ChildService;
using kandortest::WaitFor;

namespace {

const char kCautionConfig[] = "[KANDOR]\nShowConflictCaution=1\n[SEGMENT]\nNum=-1\n";

bool StartIn(const nettest::NamespaceLan &lan, bool lib, ChildService &service)
{
    bool ok = false;
    auto run = [&] { ok = service.StartAndWait(); };
    const bool joined = lib ? lan.RunInLib(run) : lan.RunInDev(run);
    return joined && ok;
}

// What a cube at `cubeIp` of the dev side hears when it reports to `to`. A
// cube reports again when no answer came; `attempts` reports of 2 s each
// keep a busy machine's late answer from reading as none (an expected
// silence is asked once: the service's log then shows the refusal).
std::string CubeAnswer(const nettest::NamespaceLan &lan, const std::string &cubeIp, const std::string &to,
                       int attempts = 15)
{
    std::string answer;
    lan.RunInDev([&] {
        kandorsim::CubeConfig c;
        c.ip = cubeIp;
        kandorsim::CubeSimulator cube(c);
        for (int i = 0; i < attempts && answer.empty(); ++i)
            answer = cube.SendOnlineReport(to, 2000);
    });
    return answer;
}

} // namespace

TEST(KandorOnlineReport, TwoServicesStartedOneAfterTheOtherSeeEachOther)
{
    nettest::NamespaceLan lan;
    if (!lan.ok())
        GTEST_SKIP() << "needs root and the ip tool";
    ChildService first(kCautionConfig), second(kCautionConfig);
    ASSERT_TRUE(StartIn(lan, false, first)) << first.Output();
    ASSERT_TRUE(StartIn(lan, true, second)) << second.Output();
    const std::string devIp = nettest::NamespaceLan::DevIp(), libIp = nettest::NamespaceLan::LibIp();
    EXPECT_TRUE(WaitFor(
        [&] { return first.Log().find("Another Kandor Coming up with IP : " + libIp) != std::string::npos; }, 10000))
        << first.Log();
    EXPECT_TRUE(WaitFor(
        [&] { return second.Log().find("There is one Kandor running with IP : " + devIp) != std::string::npos; },
        10000))
        << second.Log();
    EXPECT_EQ(first.Log().find("Another Kandor Coming up with IP : " + devIp), std::string::npos)
        << "a service ignores its own report";
    EXPECT_FALSE(second.Exited()) << "no console to answer No: the second one keeps running";
}

TEST(KandorOnlineReport, WithoutCautionTheSecondServiceEndsWhenTheFirstAnswers)
{
    nettest::NamespaceLan lan;
    if (!lan.ok())
        GTEST_SKIP() << "needs root and the ip tool";
    ChildService first(kCautionConfig), second("[KANDOR]\nShowConflictCaution=0\n");
    ASSERT_TRUE(StartIn(lan, false, first));
    lan.RunInLib([&] { second.Start(); });
    EXPECT_EQ(second.WaitExit(15000), 0) << second.Log();
    EXPECT_FALSE(first.Exited());
}

TEST(KandorOnlineReport, CubesGetTheAddressInTheirNetworkWhenInRange)
{
    nettest::NamespaceLan lan(2, 2);
    if (!lan.ok())
        GTEST_SKIP() << "needs root and the ip tool";
    // Monitored: 10.77.0.2 .. 10.77.1.2; 10.77.1.3 is outside every range.
    ChildService service("[SEGMENT]\nNum=1\n[SUBSET1]\nBeginAddr=10.77.0.2\nEndAddr=10.77.1.2\n");
    ASSERT_TRUE(StartIn(lan, true, service));
    auto ask = [&](const std::string &cubeIp, const std::string &to) { return CubeAnswer(lan, cubeIp, to); };
    EXPECT_EQ(ask(nettest::NamespaceLan::DevIp(0), nettest::NamespaceLan::LibIp(0)), "TVK IP IS 10.77.0.1");
    EXPECT_EQ(ask(nettest::NamespaceLan::DevIp(1), nettest::NamespaceLan::LibIp(1)), "TVK IP IS 10.77.1.1")
        << "a host with two networks answers with its address in the cube's network";
    EXPECT_EQ(CubeAnswer(lan, nettest::NamespaceLan::DevIp(1, 1), nettest::NamespaceLan::LibIp(1), 1), "");
    EXPECT_NE(service.Log().find("online report from cube 10.77.1.3 refused: the address is not in the watched range"), std::string::npos) << service.Log();
}

// The report of the lib side run in the test process: an answer makes it
// yield only when it answers its own report, within its start-up window,
// from another host of its network. Each answer is followed by a cube's
// report, answered by the same worker after it, so the answer's outcome is
// known once the cube gets its address.
TEST(KandorOnlineReport, OnlyAnAnswerToItsOwnReportInTimeFromItsNetworkMakesItYield)
{
    nettest::NamespaceLan lan;
    if (!lan.ok())
        GTEST_SKIP() << "needs root and the ip tool";
    // A dev-side address in no network of the lib side, reached over its default route.
    const std::string stranger = "10.99.0.2";
    ASSERT_TRUE(nettest::Run({"ip", "-n", lan.DevName(), "addr", "add", stranger + "/32", "dev", "lo"}));
    struct LogsBack {
        ~LogsBack() { kandor::SetLogFolder(kandortest::TestLogFolder()); }
    } logsBack;
    struct Case {
        const char *name;
        int windowMs;
        bool fromLib; // sent by the lib side itself
        std::string from;
        std::vector<std::uint32_t> bind;
        bool yields;
    };
    const std::string devIp = nettest::NamespaceLan::DevIp(), libIp = nettest::NamespaceLan::LibIp();
    const std::vector<Case> cases = {
        {"an answer in time from the network", 600000, false, devIp, {0}, true},
        {"an answer bound to the served address", 600000, false, devIp, {kandor::ParseDottedAddress(libIp)}, true},
        {"an answer after the start-up window", 0, false, devIp, {0}, false},
        {"an answer from outside the network", 600000, false, stranger, {0}, false},
        {"an answer from this host", 600000, true, libIp, {0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kandortest::TempDir dir;
        kandor::SetLogFolder(dir.path());
        kandor::KandorSettings settings;
        settings.showConflictCaution = false;
        settings.rangeCount = -1;
        settings.bindAddresses = c.bind;
        std::atomic<int> stops{0};
        std::unique_ptr<kandor::CTVKServerIpRequest> report;
        ASSERT_TRUE(lan.RunInLib([&] {
            report = std::make_unique<kandor::CTVKServerIpRequest>(
                settings, [&] { ++stops; }, c.windowMs);
            report->Start();
        }));
        auto cubeAnswer = [&] { return CubeAnswer(lan, devIp, libIp); };
        // Up: its report went out before it answers anything.
        ASSERT_TRUE(WaitFor([&] { return cubeAnswer() == "TVK IP IS " + libIp; }, 30000));
        bool sent = false;
        auto sendAnswer = [&] {
            vasync::BlockingUdpSocket s;
            static const char text[] = "KANDOR_ONLINE_RESPONSE";
            sent = s.Open() && s.Bind(c.from, 0) && s.SendTo(libIp, 5002, text, sizeof text);
        };
        ASSERT_TRUE(c.fromLib ? lan.RunInLib(sendAnswer) : lan.RunInDev(sendAnswer));
        ASSERT_TRUE(sent);
        ASSERT_TRUE(WaitFor([&] { return cubeAnswer() == "TVK IP IS " + libIp; }, 30000));
        EXPECT_EQ(stops.load(), c.yields ? 1 : 0);
        const std::string log = kandortest::ReadDayLogs(dir.path());
        EXPECT_EQ(log.find("KANDOR_ONLINE_RESPONSE from " + c.from + " ignored") != std::string::npos, !c.yields)
            << log;
        report->Release();
        report.reset();
    }
}

} // namespace kandor_conflict
