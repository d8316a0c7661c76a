// The service run inside the test process, with its periods shortened
// through the library's options: the heartbeat watchdog and the
// display-sync follow-up of a power-on.
#include "KandorTestSupport.h"

#include <ClientHarness.h>
#include <CubeSimulator.h>

#include <Kandor/KandorLog.h>
#include <Kandor/KandorService.h>

#include <devtest/simulators.h>

namespace kandor_inprocess {

using namespace kandorsim;
using kandortest::TempDir;
using kandortest::WaitFor;

namespace {

class KandorInProcess : public ::testing::Test {
protected:
    bool Up(const std::string &config, unsigned heartbeatMs = 30000, unsigned displaySyncMs = 0)
    {
        kandor::SetLogFolder(dir_.path());
        std::ofstream(dir_.path() / "config.ini") << config;
        kandor::ServiceOptions o;
        o.folder = dir_.path();
        o.threads = 6;
        o.manager.heartbeatMs = heartbeatMs;
        o.manager.displaySyncMs = displaySyncMs;
        o.requestStop = [] {};
        return service_.Start(o) && client_.ConnectCommand() && client_.OpenGate();
    }
    void TearDown() override
    {
        cubes_.clear();
        service_.Stop();
        kandor::SetLogFolder(kandortest::TestLogFolder());
    }
    CubeSimulator &AddCube(const std::string &ip, std::int32_t system, std::uint32_t id, int heartbeatMs = 100)
    {
        CubeConfig c;
        c.ip = ip;
        c.systemId = system;
        c.cubeId = id;
        c.heartbeatMs = heartbeatMs;
        cubes_.push_back(std::make_unique<CubeSimulator>(c));
        EXPECT_TRUE(cubes_.back()->Start());
        return *cubes_.back();
    }
    int Online()
    {
        Bytes a;
        return client_.Call(0, 0, 9, {}, a) && a.size() >= 8 ? static_cast<int>(GetBe32(a, 4)) : -1;
    }

    TempDir dir_;
    kandor::KandorService service_;
    ClientHarness client_;
    std::vector<std::unique_ptr<CubeSimulator>> cubes_;
};

Bytes Be32(std::uint32_t v)
{
    Bytes b;
    PutBe32(b, v);
    return b;
}

} // namespace

TEST_F(KandorInProcess, ASilentCubeGoesOfflineOneWatchdogPeriodAfterItsLastHeartbeat)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\nDisableKeepAlive=1\n", 600));
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
    // Heartbeats every 100 ms keep it online well past the period.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_EQ(Online(), 1);
    cube.StopHeartbeat();
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return Online() == 0; }, 10000));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped).count(),
              400);
    EXPECT_NE(kandortest::ReadDayLogs(dir_.path()).find("OnTimeOut_CubeHeart，ip: 127.0.0.2"), std::string::npos);
}

TEST_F(KandorInProcess, WithKeepAliveOnNoWatchdogRuns)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\nDisableKeepAlive=0\n", 300));
    CubeSimulator &cube = AddCube("127.0.0.2", 1, 1);
    ASSERT_TRUE(WaitFor([&] { return Online() == 1; }, 15000));
    cube.StopHeartbeat();
    // Several watchdog periods: a watchdog would have closed the cube.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Online(), 1);
}

TEST_F(KandorInProcess, APowerOnIsFollowedByDisplaySyncToTheCubesThatAnswered)
{
    RUN_IN_NETNS();
    ASSERT_TRUE(Up("[KANDOR]\nDisplaySync=20\n", 30000, 400));
    CubeSimulator &one = AddCube("127.0.0.2", 1, 1);
    CubeSimulator &two = AddCube("127.0.0.3", 1, 2);
    CubeSimulator &three = AddCube("127.0.0.4", 1, 3);
    ASSERT_TRUE(WaitFor([&] { return Online() == 3; }, 15000));
    const Bytes on = FrameBody(0x6014, Bytes{0, 1});
    const auto isSync = [](const SimFrame &f) { return f.command == 0x6718 && f.data.empty(); };

    // 15 to cubes 1 and 2 with a pause of 10 ms: answered, then 0x6718 to both.
    Bytes a;
    ASSERT_TRUE(client_.Call(
        1, 0, 15,
        [&] {
            Bytes p = Be32(10);
            const Bytes t = Be32(0);
            p.insert(p.end(), t.begin(), t.end());
            const Bytes l = ItemList({{1, on}, {2, on}});
            p.insert(p.end(), l.begin(), l.end());
            return p;
        }(),
        a));
    EXPECT_EQ(GetBe32(a, 0), 0u);
    EXPECT_TRUE(one.WaitForFrame(isSync, 5000));
    EXPECT_TRUE(two.WaitForFrame(isSync, 5000));
    EXPECT_FALSE(three.WaitForFrame(isSync, 200)) << "only the targets that answered";

    // 12 keeps its record too: its follow-up reaches the cube.
    Bytes p = Be32(0);
    const Bytes len = Be32(static_cast<std::uint32_t>(on.size()));
    p.insert(p.end(), len.begin(), len.end());
    p.insert(p.end(), on.begin(), on.end());
    ASSERT_TRUE(client_.Call(1, 3, 12, p, a));
    EXPECT_EQ(GetBe32(a, 0), 0u);
    EXPECT_TRUE(three.WaitForFrame(isSync, 5000));
    EXPECT_TRUE(WaitFor([&] { return service_.Manager()->SessionCount() == 0; }, 5000)) << "nothing is left behind";
    EXPECT_EQ(service_.Manager()->BusyCount(1), 0);
}

} // namespace kandor_inprocess
