// The client core's window operations against the real master: a plug-in's
// window agent (the default one) registered for signals, windows opened and
// closed through the core's routing functions, which group them by their
// road's signal type and hand each group to its agent. The seeded wall has no
// devices, so each window is stopped by one of the master's checks; what
// matters is that each group reaches the master through its agent and every
// answer comes back to the caller.
#include "MasterFixture.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <map>

using namespace e2e;
using plexa::protocol::ResultStatus;

namespace {

const wchar_t *kWall = L"RT_WALL.w1";

void IgnoreHostConnect(unsigned, unsigned, const wchar_t *, std::uintptr_t) {}

CREATE_WND_PARAM Window(std::uint32_t index, TVK_RECT rect, int signalType)
{
    CREATE_WND_PARAM w;
    w.index = index;
    w.type = WT_DSP;
    w.rect = rect;
    WND_SPATH_NODE n;
    n.src.oid = L"RT_SIGNAL.none";
    n.src.type = signalType;
    w.spathroad.push_back(n);
    return w;
}

// A plug-in's agent: every signal a processor window; the selection is not
// used by the routing functions.
class SignalAgent : public CITVKWndDefaultAgent {
public:
    SignalAgent() : CITVKWndDefaultAgent(RT_SIGNAL) {}
    void GetWndTypeOfResource(const TVK_RESOURCE *, WINDOW_TYPE *type, SIGNAL_OUTPUT *) override { *type = WT_DSP; }
    void GetSelectedResources(std::list<std::shared_ptr<TVK_RESOURCE>> &) override {}
};

class WindowsE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        // A 1 x 4 wall of 1920 x 1080 cells without devices.
        master.seedSql = "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, "
                         "WHOLEHEIGHT, UINTID) VALUES ('RT_WALL.w1', 'w1', 1, 4, 1920, 1080, 'RT_WALL.ROOT.ID', "
                         "7680, 1080, 81001);";
        ASSERT_TRUE(master.Start("")) << (master.service ? master.service->Output() : "");
        InitConnection(&IgnoreHostConnect, 0);
        unsigned status = 99;
        ASSERT_EQ(ResultStatus(Connect2Server(&status, L"127.0.0.1:" + std::to_wstring(master.port), 8989)), 0u);
        ASSERT_TRUE(WaitConnected());
        MASTER_SYSTEM_INFO reply;
        ASSERT_EQ(ResultStatus(Login2Server(kAdmin, kAdminPwd, L"e2e", &reply)), 0u);
        ASSERT_TRUE(RegisterITVKWndAgent(&agent));
    }
    void TearDown() override
    {
        UnRegisterITVKWndAgent(&agent);
        UnitConnection();
    }
    // The request connection is up once a request gets the master's answer.
    static bool WaitConnected()
    {
        for (int i = 0; i < 500; ++i) {
            std::wstring reply;
            if (Request(0x1001, L"", 2000, &reply) == MakeResult(kModuleProtocol, 0))
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    MasterProcess master;
    SignalAgent agent;
};

} // namespace

TEST_F(WindowsE2E, OpensAndClosesReachTheMasterThroughTheSignalsAgent)
{
    // Two signal windows go to the signal agent in one request; a window of a
    // type without an agent is sent nowhere. The signal group's failure (both
    // its windows refused) is the call's answer, though the agentless group
    // after it answers 0.
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> results;
    std::wstring end;
    const std::uint64_t r =
        OpenMultiWallWndFromHelper(kWall,
                                   {Window(1, {0, 0, 1920, 1080}, RT_SIGNAL), Window(2, {0, 0, 1920, 1080}, RT_MDEVICE),
                                    Window(3, {7000, 0, 1920, 1080}, RT_SIGNAL)},
                                   results, end);
    EXPECT_EQ(r, Master(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().wallid, kWall);
    std::map<std::uint32_t, std::uint64_t> byIndex;
    for (const auto &w : results.front().open)
        byIndex[w.index] = w.status;
    EXPECT_EQ(byIndex, (std::map<std::uint32_t, std::uint64_t>{{1, Master(0x3011)}, {3, Master(0x3010)}}));

    // A close by window: the signal window's id is answered by the master.
    TVK_WINDOW window;
    window.handle = 4242;
    window.spathroad.push_back(Window(0, {}, RT_SIGNAL).spathroad.front());
    std::map<unsigned, unsigned long long> closed;
    CloseMultiWallWndFromHelper(kWall, {window}, 0, closed, end);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed.at(4242), Master(0x3001));

    // Without the other type's window the signal agent's code is the call's.
    results.clear();
    EXPECT_EQ(OpenMultiWallWndFromHelper(kWall, {Window(1, {0, 0, 1920, 1080}, RT_SIGNAL)}, results, end), Master(1));
}
