// The online report between two namespaces joined by a veth pair: two
// services on one network, cubes asking for the service's address.
#include "KandorTestSupport.h"

#include <CubeSimulator.h>

#include <NamespaceLan.h>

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
    auto ask = [&](const std::string &cubeIp, const std::string &to) {
        std::string answer;
        lan.RunInDev([&] {
            kandorsim::CubeConfig c;
            c.ip = cubeIp;
            kandorsim::CubeSimulator cube(c);
            answer = cube.SendOnlineReport(to, 2000);
        });
        return answer;
    };
    EXPECT_EQ(ask(nettest::NamespaceLan::DevIp(0), nettest::NamespaceLan::LibIp(0)), "TVK IP IS 10.77.0.1");
    EXPECT_EQ(ask(nettest::NamespaceLan::DevIp(1), nettest::NamespaceLan::LibIp(1)), "TVK IP IS 10.77.1.1")
        << "a host with two networks answers with its address in the cube's network";
    EXPECT_EQ(ask(nettest::NamespaceLan::DevIp(1, 1), nettest::NamespaceLan::LibIp(1)), "");
    EXPECT_NE(service.Log().find("机芯上线错误：10.77.1.3 不在监视范围"), std::string::npos) << service.Log();
}

} // namespace kandor_conflict
