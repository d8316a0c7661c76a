// What the open tells a processor about the inputs of a new window, seen at
// the recording fake driver: the inputs a multi-window output collects and
// their grid, the wait of the creation batch, the "IgnoreResponse" option,
// and the stored signal parameters of the window's input sent as it is
// shown.
#include "wall_env.h"
#include "wall_roads.h"

#include "fake_driver_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qsv;
using namespace walltest;

namespace {

constexpr TVKRESULT Code(uint32_t status) { return MakeMasterResult(status); }

// Every search gives the scripted road.
class ScriptedRoads final : public IWallRoads {
public:
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_lock; }
    TVKRESULT Find(const std::list<WallRoadSource> &, const std::set<std::wstring> &,
                   std::list<WND_SPATH_NODE> &found) override
    {
        found = road;
        return MakeMasterResult(0);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &) override { return MakeMasterResult(0); }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &) override { return MakeMasterResult(0); }
    int DeviceRefCount(const std::wstring &) override { return 0; }
    std::list<WND_SPATH_NODE> road;

private:
    std::mutex m_lock;
};

// A road of one node ending on input 5 of P1 with the given signal output.
std::list<WND_SPATH_NODE> EndingOnP1(int32_t output)
{
    WND_SPATH_NODE n;
    n.src.oid = L"S1";
    n.src.type = RT_SIGNAL;
    n.dest.oid = L"P1";
    n.dest.type = RT_PROCESSOR;
    n.dest.channel = 5;
    n.dest.channeloutput = output;
    return {n};
}

// A road whose nodes reach P1's multi-window output from inputs `ports`
// of a BX20 box (HDMI, sub-position text `label`).
std::list<WND_SPATH_NODE> MultiWindow(const std::vector<uint32_t> &ports, const std::wstring &label = L"1")
{
    std::list<WND_SPATH_NODE> road;
    for (uint32_t port : ports) {
        WND_SPATH_NODE n;
        n.src.oid = L"S" + std::to_wstring(port);
        n.src.type = RT_SIGNAL;
        n.routing = {RouteHop(L"BX", RT_MATRIX, port, 7, 1, label), RouteHop(L"MID", RT_MATRIX, 1, 33),
                     RouteHop(L"P1", RT_PROCESSOR, 4, 33)};
        road.push_back(n);
    }
    return road;
}

class CreateInputs : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error = StartFakeProcessorP1(dir, m_lib, driver);
        ASSERT_TRUE(error.empty()) << error;
        SetWallRoads(&roads);
        walls->InitSysOpts();
        walls->Option(L"ShowWndDelay")->ApplyValue(L"100");
        auto w = P1Wall(L"W");
        Add({Processor(L"P1", L"FAKE MODEL", 1, 2), w});
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        driver->Clear();
    }
    void TearDown() override { SetWallRoads(nullptr); }

    uint64_t OpenOne()
    {
        std::list<WndCreateParmInner> params(1);
        params.front().type = WT_DSP;
        params.front().rect = {0, 0, 1920, 1080};
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        params.front().spathroad.push_back(n);
        std::list<WndOpResultTreePtr> results;
        wall->OpenWnd(user, params, WndSelection{}, results);
        return results.size() == 1 ? results.front()->status : ~uint64_t{0};
    }
    // The calls from the first that starts with `first`, by their prefixes.
    std::vector<std::wstring> CallsAfter(const std::wstring &first)
    {
        auto calls = driver->Calls();
        auto it = std::find_if(calls.begin(), calls.end(), [&](auto &c) { return c.rfind(first, 0) == 0; });
        return {it, calls.end()};
    }

    ScriptedRoads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_lib;
};

TEST_F(CreateInputs, AMultiWindowOutputIsToldItsInputsAndTheirGrid)
{
    struct Case {
        std::vector<uint32_t> ports;
        const wchar_t *grid;
    } cases[] = {
        {{2, 3, 4, 5, 6, 7}, L"column-screen=3,"},
        {{2, 3, 4, 5, 6, 7, 8}, L"column-screen=7,"},
        {{2, 3, 4, 5, 6, 7, 8, 9, 10}, L"column-screen=3,"},
    };
    const std::wstring rows[] = {L"row-screen=2,", L"row-screen=1,", L"row-screen=3,"};
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ports.size());
        driver->Clear();
        roads.road = MultiWindow(c.ports);
        EXPECT_EQ(OpenOne(), Code(0));
        const std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
        ASSERT_FALSE(create.empty());
        // One HDMI input on channel 2, sub-position 1, sub-channel 0, then the next.
        EXPECT_NE(create.find(L"Noxa5000_NWnd_Channel={BX20InportType=HDMI,BX20InportChannel=2,"
                              L"BX20InportSubRowCol=1,BX20InportSubChannel=0,};{BX20InportType=HDMI,"
                              L"BX20InportChannel=3,"),
                  std::wstring::npos)
            << create;
        EXPECT_NE(create.find(L"signal-count=" + std::to_wstring(c.ports.size()) + L","), std::wstring::npos)
            << create;
        EXPECT_NE(create.find(c.grid), std::wstring::npos) << create;
        EXPECT_NE(create.find(rows[i++]), std::wstring::npos) << create;
    }
}

TEST_F(CreateInputs, ACollectedInputsChannelTextGoesAsAWholeNumberOrChannelOne)
{
    struct Case {
        const wchar_t *label;
        const wchar_t *sent;
    } cases[] = {
        {L"3", L"3"},
        {L"", L"1"},
        {L"0", L"1"},
        {L"2x2", L"1"},
        // Text that would split the groups at the driver is not a number either.
        {L"1,};{BX20InportChannel=9", L"1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "expected " << (c.sent[0] == L'3' ? "3" : "1") << " from case "
                                        << (&c - cases));
        driver->Clear();
        roads.road = MultiWindow({2, 3}, c.label);
        EXPECT_EQ(OpenOne(), Code(0));
        const std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
        ASSERT_FALSE(create.empty());
        const std::wstring sent = c.sent;
        EXPECT_NE(create.find(L"Noxa5000_NWnd_Channel={BX20InportType=HDMI,BX20InportChannel=2,BX20InportSubRowCol=" +
                              sent + L",BX20InportSubChannel=0,};{BX20InportType=HDMI,BX20InportChannel=3,"
                              L"BX20InportSubRowCol=" + sent + L",BX20InportSubChannel=0,};"),
                  std::wstring::npos)
            << create;
        EXPECT_EQ(create.find(L"BX20InportChannel=9"), std::wstring::npos) << create;
    }
}

TEST_F(CreateInputs, TheCreationBatchWaitsForApplicationInputsAndSendsIgnoreResponse)
{
    struct Case {
        int32_t output;
        const wchar_t *endBatch;
    } cases[] = {
        {18, L"EndBatch 3000 0"}, // APP, "APP_DEF_TIMEOUT" at its default
        {36, L"EndBatch 3000 0"}, // APPWEB
        {3, L"EndBatch 0 0"},     // IPVIDEO: "IPVIDEO_DEF_TIMEOUT" 0
        {7, L"EndBatch 0 0"},     // HDMI: no wait
    };
    ASSERT_TRUE(walls->Option(L"IgnoreResponse"));
    const std::wstring ignoreResponse = L"IgnoreResponse=" + walls->Option(L"IgnoreResponse")->GetValue() + L",";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        driver->Clear();
        roads.road = EndingOnP1(c.output);
        EXPECT_EQ(OpenOne(), Code(0));
        const auto after = CallsAfter(L"CreateProcessorWnd key=P1");
        ASSERT_FALSE(after.empty());
        EXPECT_NE(after.front().find(ignoreResponse), std::wstring::npos) << after.front();
        auto end = std::find_if(after.begin(), after.end(), [](auto &s) { return s.rfind(L"EndBatch", 0) == 0; });
        ASSERT_NE(end, after.end());
        EXPECT_EQ(*end, c.endBatch);
    }
}

TEST_F(CreateInputs, TheStoredParametersOfTheInputAreSentAsTheWindowIsShown)
{
    roads.road = EndingOnP1(7);
    EXPECT_EQ(OpenOne(), Code(0));
    EXPECT_TRUE(driver->Find(L"DllSetSignalProperty").empty()); // nothing stored: nothing sent

    DEVICE_CHANNEL_KEY key;
    key.deviceid = L"P1";
    key.type = RT_PROCESSOR;
    key.channel = 5;
    key.output = 7;
    key.handle = 1;
    key.model = L"FAKE MODEL";
    ASSERT_FALSE(ResultFailed(res->UpdateSignalParam(nullptr, L"", L"S1", key, {{L"Bright", L"40"}})));
    driver->Clear();
    EXPECT_EQ(OpenOne(), Code(0));
    const auto after = CallsAfter(L"CreateProcessorWnd key=P1");
    auto set = std::find_if(after.begin(), after.end(), [](auto &s) { return s.rfind(L"DllSetSignalProperty", 0) == 0; });
    ASSERT_NE(set, after.end());
    EXPECT_NE(set->find(L"key=P1"), std::wstring::npos) << *set;
    EXPECT_NE(set->find(L"list=[Bright=40]"), std::wstring::npos) << *set;
    // ... before the window's own properties.
    auto show = std::find_if(after.begin(), after.end(), [](auto &s) { return s.rfind(L"DllSetWndProperty", 0) == 0; });
    EXPECT_LT(set, show);
}

} // namespace
