// What the open tells a processor about the inputs of a new window, seen at
// the recording fake driver: the inputs a multi-window output collects and
// their grid, the wait of the creation batch, the "IgnoreResponse" option,
// and the stored signal parameters of the window's input sent as it is
// shown.
#include "wall_env.h"
#include "wall_create_p.h"
#include "wall_roads.h"

#include "fake_driver_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

// Whether the recorded parameter map "{k=v,k=v}" of a call holds "key=value"
// as one whole entry.
bool MapHas(const std::wstring &call, const std::wstring &entry)
{
    for (const wchar_t *before : {L"{", L","})
        for (const wchar_t *after : {L",", L"}"})
            if (call.find(before + entry + after) != std::wstring::npos)
                return true;
    return false;
}

std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, int32_t output, StringMap extra)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->type = RT_SIGNAL;
    s->oid = id;
    s->name = L"Camera " + id;
    s->model = L"IN";
    s->output = output;
    s->extra = std::move(extra);
    return s;
}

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
        const std::string error =
            StartP1Wall(*this, m_lib, driver, roads, {Processor(L"P1", L"FAKE MODEL", 1, 2), P1Wall(L"W")}, L"W", wall);
        ASSERT_TRUE(error.empty()) << error;
        StoreSignals({L"S1"});
        matrices.emplace(std::vector<std::wstring>{L"BX", L"MID"});
        driver->Clear();
    }
    void TearDown() override
    {
        SetWallRoads(nullptr);
        matrices.reset();
    }

    uint64_t OpenOne(int32_t type = WT_DSP, uint32_t style = 0x80000000u)
    {
        std::list<WndCreateParmInner> params(1);
        params.front().type = type;
        params.front().style = style;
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

    // The window the open left on the wall (the last one).
    WndPtr LastWnd()
    {
        std::shared_lock l(wall->WndMgr().Lock());
        return wall->WndMgr().Windows().empty() ? nullptr : wall->WndMgr().Windows().back();
    }

    ScriptedRoads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};
    std::optional<FakeDriverMatrices> matrices;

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
    // Inputs taken at the processor's ports are told by the creation alone:
    // no picture is bound by itself.
    for (uint32_t port = 2; port <= 10; ++port)
        Add({Signal(L"S" + std::to_wstring(port), 7, {})});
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
        EXPECT_EQ(driver->Count(L"BindInport"), 0u);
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

    const DEVICE_CHANNEL_KEY key = ProcessorInputKey(L"P1", 5, 7, L"FAKE MODEL");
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

TEST_F(CreateInputs, AnUnsetStyleIsShownAndPlayingWithItsC00BitsAndOldstyleCarriesTheSentBits)
{
    struct Case {
        uint32_t requested;
        uint32_t sent;
    } cases[] = {
        {0x80000000u, 0x21},  // unset
        {0x80000C00u, 0xC21}, // unset, keeping 0xC00
        {0x800004FEu, 0x421}, // unset: only the 0xC00 bits are kept
        {0x20, 0x20},         // set, not shown: as the record says
        {0x23, 0x23},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.requested);
        driver->Clear();
        roads.road = EndingOnP1(7);
        EXPECT_EQ(OpenOne(WT_DSP, c.requested), Code(0));
        const std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
        ASSERT_FALSE(create.empty());
        EXPECT_NE(create.find(L" flags=" + std::to_wstring(c.sent) + L" "), std::wstring::npos) << create;
        EXPECT_TRUE(MapHas(create, L"oldstyle=" + std::to_wstring(c.sent | 0x80))) << create;
        auto w = LastWnd();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->style, c.sent);
    }
    // A window created without being shown is told so (bit 0 clear) whatever
    // its record says.
    EXPECT_EQ(CreateStyleBits(0x21, false), 0x20u);
    EXPECT_EQ(CreateStyleBits(0xC20, true), 0xC21u);
}

TEST_F(CreateInputs, AWindowIsOfTheKindOfTheInputThatFeedsIt)
{
    struct Case {
        int32_t requested;
        int32_t output;
        int32_t made;
    } cases[] = {
        {WT_DSP, 3, WT_DNP},   // IPVIDEO
        {WT_DSP, 129, WT_DNP}, // IPVIDEO-4K
        {WT_DSP, 17, WT_DVP},  // BRELO
        {WT_DSP, 18, WT_DAP},  // APP
        {WT_DNP, 36, WT_DAP},  // APPWEB
        {WT_DNP, 7, WT_DSP},   // HDMI
        {WT_DVP, 7, WT_DSP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested << " on output " << c.output);
        driver->Clear();
        roads.road = EndingOnP1(c.output);
        EXPECT_EQ(OpenOne(c.requested), Code(0));
        const std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
        ASSERT_FALSE(create.empty());
        EXPECT_NE(create.find(L" type=" + std::to_wstring(c.made) + L" "), std::wstring::npos) << create;
        auto w = LastWnd();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->type, c.made);
    }
}

TEST(WndTypeOfInputs, EachInputDecidesInTurnAndAnIpVideoFirstInputMakesAVideoWindow)
{
    auto in = [](const wchar_t *processor, int32_t output) {
        WndProcInput e;
        e.processorId = processor;
        e.signalOutput = output;
        return e;
    };
    const std::list<std::wstring> both{L"P1", L"P2"};
    struct Case {
        std::list<WndProcInput> inputs;
        std::list<std::wstring> order;
        int32_t requested;
        int32_t made;
    } cases[] = {
        {{in(L"P1", 7), in(L"P2", 17)}, both, WT_DSP, WT_DVP}, // the last input decides
        {{in(L"P1", 3), in(L"P2", 7)}, both, WT_DSP, WT_DNP},  // an IP-video first input wins
        {{in(L"P1", 3), in(L"P2", 7)}, both, WT_LNP, WT_LNP},  // ... but a WT_LNP window stays so
        {{in(L"P1", 7), in(L"P2", 3)}, both, WT_LNP, WT_LNP},
        {{in(L"P1", 3), in(L"P2", 18)}, both, WT_LNP, WT_LNP},
        {{in(L"P1", 7)}, both, WT_LNP, WT_DSP},
        {{in(L"P1", 7), in(L"P2", 3)}, both, WT_DSP, WT_DNP},
        // a processor the window is not on has no say
        {{in(L"P1", 7), in(L"P9", 18)}, both, WT_DNP, WT_DSP},
        {{in(L"P9", 3), in(L"P1", 7)}, both, WT_DSP, WT_DSP},
        {{in(L"P1", 3)}, both, WT_LSP, WT_LSP},                 // cube windows keep their kind
        {{in(L"P1", 3)}, both, WT_NONE, WT_NONE},
        {{}, both, WT_DNP, WT_DNP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(WndTypeOfInputs(c.inputs, c.order, c.requested), c.made);
    }
}

TEST_F(CreateInputs, TheSignalsStoredValuesTravelWithTheWindowButNeverSetItsOwnKeys)
{
    Modify(RT_SIGNAL, {Signal(L"S1", 7,
                {{L"Brightness", L"40"},
                 {L"type", L"IPVIDEO"},
                 {L"CollectChannel", L"9"},
                 {L"systemId", L"7"},
                 {L"WinID", L"10005"},
                 {L"winx", L"5"},
                 {L"oldstyle", L"1"},
                 {L"outport", L"3"},
                 {L"data_define", L"blob"}})});
    roads.road = EndingOnP1(7);
    EXPECT_EQ(OpenOne(), Code(0));
    const std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
    ASSERT_FALSE(create.empty());
    EXPECT_TRUE(MapHas(create, L"Brightness=40")) << create;
    EXPECT_TRUE(MapHas(create, L"openwithparam=1")) << create;
    EXPECT_TRUE(MapHas(create, L"type=HDMI")) << create;
    EXPECT_TRUE(MapHas(create, L"CollectChannel=5")) << create;
    EXPECT_TRUE(MapHas(create, L"oldstyle=161")) << create;
    for (const wchar_t *kept : {L"systemId=7", L"WinID=", L"winx=", L"data_define=", L"outport="})
        EXPECT_EQ(create.find(kept), std::wstring::npos) << kept << " in " << create;

    // Without stored values nothing is marked.
    Modify(RT_SIGNAL, {Signal(L"S1", 7, {})});
    driver->Clear();
    EXPECT_EQ(OpenOne(), Code(0));
    EXPECT_EQ(driver->Find(L"CreateProcessorWnd key=P1").find(L"openwithparam"), std::wstring::npos);
}

TEST_F(CreateInputs, AStoredValueHoldingASeparatorIsLeftOutAndTheWindowStillOpens)
{
    struct Case {
        StringMap extra;
        const wchar_t *absent;
    } cases[] = {
        {{{L"note", L"a,CollectChannel=9"}}, L"note="},
        {{{L"note", L"{x};"}}, L"note="},
        {{{L"a=b", L"1"}}, L"a=b"},
        {{{L"channelDesc", L"1,2"}}, L"channelDesc="}, // a seat's channels, as stored
    };
    Modify(RT_SIGNAL, {Signal(L"S1", 7, {})});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.absent);
        StringMap extra = c.extra;
        extra[L"kept"] = L"yes";
        Modify(RT_SIGNAL, {Signal(L"S1", 7, extra)});
        driver->Clear();
        roads.road = EndingOnP1(7);
        EXPECT_EQ(OpenOne(), Code(0));
        const std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
        ASSERT_FALSE(create.empty());
        EXPECT_EQ(create.find(c.absent), std::wstring::npos) << create;
        EXPECT_EQ(create.find(L"CollectChannel=9"), std::wstring::npos) << create;
        EXPECT_TRUE(MapHas(create, L"kept=yes")) << create;
        EXPECT_TRUE(MapHas(create, L"CollectChannel=5")) << create;
    }
}

TEST_F(CreateInputs, TheOnScreenTextGoesWithTheCreation)
{
    Modify(RT_SIGNAL, {Signal(L"S1", 7, {})});
    wall->osdParams = {{L"enable default osd", L"true"}, {L"Visibility", L"1"}, {L"FontHeight", L"32"}};
    roads.road = EndingOnP1(7);
    EXPECT_EQ(OpenOne(), Code(0));
    const std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
    EXPECT_TRUE(MapHas(create, L"OSDString=Camera S1")) << create;
    EXPECT_TRUE(MapHas(create, L"FontHeight=32")) << create;

    // The window's own settings come first.
    {
        std::list<WndCreateParmInner> params(1);
        params.front().type = WT_DSP;
        params.front().rect = {0, 0, 1920, 1080};
        params.front().osd = std::make_shared<TVK_WND_OSD>();
        params.front().osd->enable = L"enable";
        params.front().osd->osd = L"Gate 4";
        params.front().osd->visibility = true;
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        params.front().spathroad.push_back(n);
        std::list<WndOpResultTreePtr> results;
        driver->Clear();
        wall->OpenWnd(user, params, WndSelection{}, results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, Code(0));
        const std::wstring own = driver->Find(L"CreateProcessorWnd key=P1");
        EXPECT_TRUE(MapHas(own, L"OSDString=Gate 4")) << own;
        EXPECT_TRUE(MapHas(own, L"Visibility=1")) << own;
    }

    // Off by default: no on-screen text keys.
    wall->osdParams = {{L"enable default osd", L"false"}, {L"FontHeight", L"32"}};
    driver->Clear();
    EXPECT_EQ(OpenOne(), Code(0));
    const std::wstring plain = driver->Find(L"CreateProcessorWnd key=P1");
    EXPECT_EQ(plain.find(L"OSDString"), std::wstring::npos) << plain;
    EXPECT_EQ(plain.find(L"FontHeight"), std::wstring::npos) << plain;
}

TEST_F(CreateInputs, AnInputTwoNewWindowsShareGetsItsStoredParametersOnce)
{
    const DEVICE_CHANNEL_KEY key = ProcessorInputKey(L"P1", 5, 7, L"FAKE MODEL");
    ASSERT_FALSE(ResultFailed(res->UpdateSignalParam(nullptr, L"", L"S1", key, {{L"Bright", L"40"}})));
    roads.road = EndingOnP1(7);
    std::list<WndCreateParmInner> params(2);
    TVK_RECT rect{0, 0, 960, 540};
    for (auto &p : params) {
        p.type = WT_DSP;
        p.rect = rect;
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        p.spathroad.push_back(n);
        rect.left += 960;
    }
    std::list<WndOpResultTreePtr> results;
    wall->OpenWnd(user, params, WndSelection{}, results);
    ASSERT_EQ(results.size(), 2u);
    for (const auto &r : results)
        EXPECT_EQ(r->status, Code(0));
    EXPECT_EQ(driver->Count(L"CreateProcessorWnd key=P1"), 2u);
    EXPECT_EQ(driver->Count(L"DllSetSignalProperty key=P1"), 1u);
}

TEST_F(CreateInputs, EachStreamADecoderTakesApartIsBoundWithItsDescriptionBeforeTheCreation)
{
    auto stream = [](const std::wstring &id) {
        auto s = Signal(id, 3, {{L"url", L"rtsp://10.0.0.9/" + id}});
        s->model = L"RTSP";
        return s;
    };
    Add({stream(L"C1"), stream(L"C2")});
    auto viaDecoder = [](const std::wstring &signal, uint32_t decoderPort) {
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        n.routing = {RouteHop(L"DEC", RT_PROCNDECOLLATOR, decoderPort, 3, 1, L"0", L"UJ81"),
                     RouteHop(L"P1", RT_PROCESSOR, 5, 3, 1, L"2")};
        return n;
    };
    roads.road = {viaDecoder(L"C1", 7), viaDecoder(L"C2", 8)};
    EXPECT_EQ(OpenOne(), Code(0));
    const auto calls = driver->Calls();
    std::vector<std::wstring> binds;
    size_t create = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind(L"BindInport key=P1", 0) == 0)
            binds.push_back(calls[i]);
        if (calls[i].rfind(L"CreateProcessorWnd key=P1", 0) == 0 && create == calls.size())
            create = i;
    }
    ASSERT_EQ(binds.size(), 2u);
    ASSERT_LT(create, calls.size());
    // Each picture of the split input: its decoder's channel, its place
    // among the pictures as the handle, the grid of all of them, one signal.
    EXPECT_TRUE(MapHas(binds[0], L"CollectChannel=7")) << binds[0];
    EXPECT_TRUE(MapHas(binds[0], L"type=IPVIDEO")) << binds[0];
    EXPECT_TRUE(MapHas(binds[0], L"collect=5")) << binds[0];
    EXPECT_NE(binds[0].find(L"signal={signal_handle=1,model=RTSP,url=rtsp://10.0.0.9/C1,"), std::wstring::npos)
        << binds[0];
    EXPECT_TRUE(MapHas(binds[1], L"CollectChannel=8")) << binds[1];
    EXPECT_NE(binds[1].find(L"signal={signal_handle=2,model=RTSP,url=rtsp://10.0.0.9/C2,"), std::wstring::npos)
        << binds[1];
    for (const auto &bind : binds)
        for (const wchar_t *grid : {L"row-screen=1", L"column-screen=2", L"signal-count=1"})
            EXPECT_TRUE(MapHas(bind, grid)) << bind;
    EXPECT_LT(std::find(calls.begin(), calls.end(), binds[1]) - calls.begin(), static_cast<ptrdiff_t>(create));

    // A picture the processor cannot take fails the window, which leaves
    // the processor again.
    {
        std::lock_guard l(driver->lock);
        driver->entryResults[L"BindInport"] = MakeDriverResult(0x1234);
    }
    driver->Clear();
    EXPECT_NE(OpenOne(), Code(0));
    EXPECT_EQ(driver->Count(L"CloseProcessorWnd key=P1"), 1u);
}

} // namespace

// ---- the input keys of each processor family, as the driver receives them ----

namespace {

struct FamilyCase {
    const char *name;
    std::wstring model;
    const wchar_t *version;
    uint32_t port;                       // the processor input the window enters
    std::vector<const wchar_t *> has;    // whole entries the creation carries
    std::vector<const wchar_t *> hasNot; // keys it does not carry
};

// A window on a BILX input (both sides BILX) of processor P1, whose record
// names input 5 "BX-5" with two return ports and has BILX outputs 3 and 4
// taking it (output 2 is no BILX output, output 6 does not take it); the
// signal carries sound.
class InputFamilies : public ::testing::TestWithParam<FamilyCase>, public WallFixture {
protected:
    void SetUp() override
    {
        auto p1 = Processor(L"P1", GetParam().model, 1, 2);
        p1->softversion = GetParam().version;
        SPATH_INPUT_DYNAMIC in;
        in.logicno = 5;
        in.code = L"BX-5";
        in.outputCount = 2;
        p1->inport.push_back(in);
        auto out = [](uint32_t no, std::set<int32_t> support, std::set<uint32_t> takes) {
            SPATH_OUTPUT_STATIC o;
            o.logicno = no;
            o.support = std::move(support);
            o.availableinput = std::move(takes);
            return o;
        };
        p1->outport = {out(2, {7}, {5}), out(3, {21}, {5, 6}), out(4, {21, 7}, {5}), out(6, {21}, {7})};
        // The sub-channel families show a wall through their outputs'
        // channels.
        auto record = P1Wall(L"W");
        record->pro.front().display = {Output(1, 1, {0, 0}), Output(1, 2, {1, 0})};
        const std::string error = StartP1Wall(*this, m_lib, driver, roads, {p1, record}, L"W", wall);
        ASSERT_TRUE(error.empty()) << error;
        auto s1 = Signal(L"S1", 21, {});
        s1->AttachAudo = true;
        Add({s1});
        matrices.emplace(std::vector<std::wstring>{L"T1"});
        driver->Clear();
    }
    void TearDown() override
    {
        SetWallRoads(nullptr);
        matrices.reset();
    }

    ScriptedRoads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};
    std::optional<FakeDriverMatrices> matrices;

private:
    plexa::os::SharedLibrary m_lib;
};

void PrintTo(const FamilyCase &c, std::ostream *os) { *os << c.name; }

bool MapHasKey(const std::wstring &call, const std::wstring &key)
{
    return call.find(L"{" + key + L"=") != std::wstring::npos || call.find(L"," + key + L"=") != std::wstring::npos;
}

} // namespace

TEST_P(InputFamilies, TheCreationCarriesTheInputKeysOfTheProcessorsFamily)
{
    const FamilyCase &c = GetParam();
    WND_SPATH_NODE n;
    n.src.oid = L"S1";
    n.src.type = RT_SIGNAL;
    n.routing = {RouteHop(L"T1", RT_MATRIX, 1, 21, 2), RouteHop(L"P1", RT_PROCESSOR, c.port, 21, 1, L"2")};
    roads.road = {n};
    std::list<WndCreateParmInner> params(1);
    params.front().type = WT_DSP;
    params.front().rect = {0, 0, 1920, 1080};
    WND_SPATH_NODE asked;
    asked.src = n.src;
    params.front().spathroad.push_back(asked);
    std::list<WndOpResultTreePtr> results;
    wall->OpenWnd(user, params, WndSelection{}, results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0));
    const std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
    ASSERT_FALSE(create.empty());
    for (const wchar_t *entry : c.has)
        EXPECT_TRUE(MapHas(create, entry)) << "missing " << std::wstring(entry) << " in " << create;
    for (const wchar_t *key : c.hasNot)
        EXPECT_FALSE(MapHasKey(create, key)) << "unexpected " << std::wstring(key) << " in " << create;
}

// A stream window over two inputs of the processor: one that takes
// sub-channels is told how many and gets the second input's stream by a bind
// of its own; others get only the creation.
TEST_P(InputFamilies, TheStreamOfEachExtraCollectChannelIsBoundOnASubChannelProcessor)
{
    const FamilyCase &c = GetParam();
    Add({Signal(L"S2", 3, {})});
    auto node = [](const std::wstring &signal, uint32_t port) {
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        n.routing = {RouteHop(L"P1", RT_PROCESSOR, port, 3)};
        return n;
    };
    roads.road = {node(L"S1", 5), node(L"S2", 6)};
    std::list<WndCreateParmInner> params(1);
    params.front().type = WT_DSP;
    params.front().rect = {0, 0, 1920, 1080};
    WND_SPATH_NODE asked;
    asked.src = roads.road.front().src;
    params.front().spathroad.push_back(asked);
    std::list<WndOpResultTreePtr> results;
    wall->OpenWnd(user, params, WndSelection{}, results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0));
    const std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
    ASSERT_FALSE(create.empty());
    EXPECT_TRUE(MapHas(create, L"CollectChannel=393221")) << create; // 5 | 6 << 16
    const std::wstring bind = driver->Find(L"BindInport");
    if (IsSubChannelInput(c.model, c.version)) {
        EXPECT_TRUE(MapHas(create, L"InportCount=2")) << create;
        ASSERT_EQ(driver->Count(L"BindInport"), 1u);
        EXPECT_TRUE(MapHas(bind, L"CollectChannel=6")) << bind;
        EXPECT_TRUE(MapHas(bind, L"InportCount=2")) << bind;
        EXPECT_TRUE(MapHas(bind, L"type=IPVIDEO")) << bind;
        EXPECT_NE(bind.find(L"model=IN"), std::wstring::npos) << bind; // the second stream's description
        // Bound before the creation, as the pictures of a window are.
        const auto calls = driver->Calls();
        auto b = std::find_if(calls.begin(), calls.end(), [](auto &s) { return s.rfind(L"BindInport", 0) == 0; });
        auto cr = std::find_if(calls.begin(), calls.end(),
                               [](auto &s) { return s.rfind(L"CreateProcessorWnd", 0) == 0; });
        EXPECT_LT(b, cr);
    } else {
        EXPECT_FALSE(MapHasKey(create, L"InportCount")) << create;
        EXPECT_EQ(driver->Count(L"BindInport"), 0u) << bind;
    }
}

// A window over more than one input of a processor (and the sound input
// beside them): the sub-channel keys of the creation are those of the input
// it names first (its first collect channel), whichever input the road
// reaches last.
TEST_P(InputFamilies, TheCreationCarriesTheSubChannelOfTheWindowsFirstInput)
{
    const FamilyCase &c = GetParam();
    // Every family of the table but the other one (Noxa5000, DYRK3000) has sub-channels.
    const bool subChannelFamily = c.model != L"FAKE MODEL";
    Add({Signal(L"S2", 3, {}), Signal(L"S3", 3, {}), Signal(L"A1", 19, {})});
    const WND_SPATH_ROUTE coded = RouteHop(L"P1", RT_PROCESSOR, 0x0F000005u, 3, 1, L"2"); // sub-channel 5
    const WND_SPATH_ROUTE plain = RouteHop(L"P1", RT_PROCESSOR, 6, 3);
    // The sound input of the same number (a packed port whose low 16 bits are 5).
    const WND_SPATH_ROUTE sound = RouteHop(L"P1", RT_PROCESSOR, 0x00010005u, 19);
    struct RoadCase {
        const char *name;
        std::vector<std::pair<const wchar_t *, WND_SPATH_ROUTE>> nodes;
        const wchar_t *collectChannel;
    };
    const RoadCase roadCases[] = {
        {"coded input, then a plain one", {{L"S2", coded}, {L"S3", plain}}, L"CollectChannel=393221"},
        {"plain input, then the coded one", {{L"S3", plain}, {L"S2", coded}}, L"CollectChannel=393221"},
        {"coded input, then its sound", {{L"S2", coded}, {L"A1", sound}}, L"CollectChannel=5"},
    };
    for (const RoadCase &r : roadCases) {
        SCOPED_TRACE(r.name);
        roads.road.clear();
        for (const auto &[signal, hop] : r.nodes) {
            WND_SPATH_NODE n;
            n.src.oid = signal;
            n.src.type = RT_SIGNAL;
            n.routing = {hop};
            roads.road.push_back(n);
        }
        std::list<WndCreateParmInner> params(1);
        params.front().type = WT_DSP;
        params.front().rect = {0, 0, 1920, 1080};
        WND_SPATH_NODE asked;
        asked.src = roads.road.front().src;
        params.front().spathroad.push_back(asked);
        driver->Clear();
        std::list<WndOpResultTreePtr> results;
        wall->OpenWnd(user, params, WndSelection{}, results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, Code(0));
        const std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
        ASSERT_FALSE(create.empty());
        EXPECT_TRUE(MapHas(create, r.collectChannel)) << create;
        if (subChannelFamily) {
            EXPECT_TRUE(MapHas(create, L"subChannel=5")) << create;
            EXPECT_TRUE(MapHas(create, L"subRowCol=2")) << create;
        } else {
            EXPECT_FALSE(MapHasKey(create, L"subChannel")) << create;
            EXPECT_FALSE(MapHasKey(create, L"subRowCol")) << create;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, InputFamilies,
    ::testing::Values(
        // Another family: the return ports each with a comma, no count.
        FamilyCase{"Other", L"FAKE MODEL", L"", 5,
                   {L"type=BILX", L"CollectType=BILX", L"collect=BX-5", L"CollectChannel=5", L"outport=3,4,",
                    L"outport-type=BILX", L"AudioSignal=1"},
                   {L"output-count", L"InportCount", L"subChannel", L"subRowCol", L"terminal"}},
        // A Noxa5000 of older firmware takes no sub-channels: it is told its
        // return ports and their count; the channel text goes as subRowCol.
        FamilyCase{"Noxa5000Old", MORAVIK_NOXA5000_MODEL, L"3.0.9", 5,
                   {L"collect=BX-5", L"CollectChannel=5", L"output-count=2", L"outport=3,4,", L"outport-type=BILX",
                    L"AudioSignal=1", L"subRowCol=2"},
                   {L"InportCount", L"subChannel"}},
        // A coded sub-channel port on it: the low 8 bits are the sub-channel.
        FamilyCase{"Noxa5000OldSubChannel", MORAVIK_NOXA5000_MODEL, L"3.0.9", 0x0F000005,
                   {L"CollectChannel=5", L"subChannel=5", L"subRowCol=2", L"output-count=2"},
                   {L"InportCount"}},
        // Firmware above 3.1.1 takes sub-channels: how many, and no ports.
        FamilyCase{"Noxa5000New", MORAVIK_NOXA5000_MODEL, L"3.1.2", 5,
                   {L"collect=BX-5", L"CollectChannel=5", L"InportCount=1", L"outport-type=BILX", L"AudioSignal=1"},
                   {L"output-count", L"outport", L"terminal"}},
        FamilyCase{"Dyrk3000", MORAVIK_NOXA700_MODEL, L"", 5,
                   {L"collect=BX-5", L"CollectChannel=5", L"InportCount=1", L"AudioSignal=1", L"subRowCol=2"},
                   {L"output-count", L"outport"}},
        // An input the processor's record does not list is named by its
        // number and has no return ports.
        FamilyCase{"UnlistedInput", L"FAKE MODEL", L"", 6,
                   {L"collect=6", L"CollectChannel=6", L"outport-type=BILX"},
                   {L"outport", L"output-count"}}),
    [](const ::testing::TestParamInfo<FamilyCase> &info) { return std::string(info.param.name); });

// ---- the other inputs of a BILX terminal ---------------------------------------

namespace {

struct TerminalCase {
    const char *name;
    std::wstring model;
    const wchar_t *version;
    const wchar_t *p1Terminal; // the "terminal" entry of P1's creation
    const wchar_t *p2Terminal; // and of P2's
};

// A wall of two cells, P1 under the left and P2 under the right one, both of
// the case's model (a family whose windows may span processors); P1's BILX input 5 ("BX-5") returns through its BILX
// outputs 3 and 4, P2's input 7 ("BX-7") through output 8.
class TerminalInputs : public ::testing::TestWithParam<TerminalCase>, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error = StartFakeProcessorP1(dir, m_lib, driver);
        ASSERT_TRUE(error.empty()) << error;
        CProcessorMgr::GetInstance().AddProcessor(L"P2", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
        SetWallRoads(&roads);
        walls->InitSysOpts();
        walls->Option(L"ShowWndDelay")->ApplyValue(L"100");
        auto processor = [&](const std::wstring &id, uint32_t input, const std::wstring &code,
                             std::set<uint32_t> returns) {
            auto p = Processor(id, GetParam().model, 1, 1);
            p->softversion = GetParam().version;
            SPATH_INPUT_DYNAMIC in;
            in.logicno = input;
            in.code = code;
            in.outputCount = static_cast<int32_t>(returns.size());
            p->inport.push_back(in);
            for (uint32_t no : returns) {
                SPATH_OUTPUT_STATIC o;
                o.logicno = no;
                o.support = {21};
                o.availableinput = {input};
                p->outport.push_back(o);
            }
            return p;
        };
        auto w = Wall(L"W", 1, 2);
        w->pro = {ProEntry(L"P1", {0, 0}, {0, 0}), ProEntry(L"P2", {1, 0}, {1, 0})};
        w->pro.front().strsysid = L"1";
        w->pro.back().strsysid = L"2";
        // A window spans processors of these families output by output.
        w->pro.front().display = {Output(1, 1, {0, 0})};
        w->pro.back().display = {Output(1, 1, {1, 0})};
        Add({processor(L"P1", 5, L"BX-5", {3, 4}), processor(L"P2", 7, L"BX-7", {8}), w});
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        Add({Signal(L"S1", 21, {})});
        matrices.emplace(std::vector<std::wstring>{L"T1", L"T2"});
        driver->Clear();
    }
    void TearDown() override
    {
        SetWallRoads(nullptr);
        matrices.reset();
    }

    ScriptedRoads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};
    std::optional<FakeDriverMatrices> matrices;

private:
    plexa::os::SharedLibrary m_lib;
};

void PrintTo(const TerminalCase &c, std::ostream *os) { *os << c.name; }

} // namespace

// A window over both processors, whose inputs hang on one BILX terminal T1:
// each processor's creation names the other processor's input on that
// terminal with its return ports, in the form of its family.
TEST_P(TerminalInputs, EachCreationNamesTheOtherInputsOfItsTerminal)
{
    const TerminalCase &c = GetParam();
    auto node = [](const std::wstring &terminal, const std::wstring &processor, uint32_t input) {
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        n.routing = {RouteHop(terminal, RT_MATRIX, 1, 21, 2), RouteHop(processor, RT_PROCESSOR, input, 21)};
        return n;
    };
    auto open = [&](std::wstring &p1, std::wstring &p2) {
        std::list<WndCreateParmInner> params(1);
        params.front().type = WT_DSP;
        params.front().rect = {0, 0, 3840, 1080};
        WND_SPATH_NODE asked;
        asked.src = roads.road.front().src;
        params.front().spathroad.push_back(asked);
        driver->Clear();
        std::list<WndOpResultTreePtr> results;
        wall->OpenWnd(user, params, WndSelection{}, results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, Code(0));
        p1 = driver->Find(L"CreateProcessorWnd key=P1");
        p2 = driver->Find(L"CreateProcessorWnd key=P2");
        ASSERT_FALSE(p1.empty());
        ASSERT_FALSE(p2.empty());
    };
    std::wstring p1, p2;
    roads.road = {node(L"T1", L"P1", 5), node(L"T1", L"P2", 7)};
    open(p1, p2);
    EXPECT_TRUE(MapHas(p1, c.p1Terminal)) << p1;
    EXPECT_TRUE(MapHas(p2, c.p2Terminal)) << p2;
    EXPECT_TRUE(MapHas(p1, L"collect=BX-5")) << p1;
    EXPECT_TRUE(MapHas(p2, L"collect=BX-7")) << p2;

    // Inputs on two terminals name nothing of each other.
    roads.road = {node(L"T1", L"P1", 5), node(L"T2", L"P2", 7)};
    open(p1, p2);
    EXPECT_FALSE(MapHasKey(p1, L"terminal")) << p1;
    EXPECT_FALSE(MapHasKey(p2, L"terminal")) << p2;
}

INSTANTIATE_TEST_SUITE_P(
    Families, TerminalInputs,
    ::testing::Values(
        // One entry per return port.
        TerminalCase{"Noxa3", MORAVIK_NOXA3_MODEL, L"", L"terminal=BX-7=8;", L"terminal=BX-5=3;BX-5=4;"},
        // One entry per input, its ports each followed by a comma.
        TerminalCase{"Noxa5000", MORAVIK_NOXA5000_MODEL, L"3.0.9", L"terminal=BX-7=8,;",
                     L"terminal=BX-5=3,4,;"}),
    [](const ::testing::TestParamInfo<TerminalCase> &info) { return std::string(info.param.name); });

TEST_F(CreateInputs, AStreamWindowWhoseSignalWasNeverTunedKeepsTheProcessorsStreamSettings)
{
    WND_SPATH_NODE n;
    n.src.oid = L"S1";
    n.src.type = RT_SIGNAL;
    n.routing = {RouteHop(L"P1", RT_PROCESSOR, 5, 3)};
    roads.road = {n};
    EXPECT_EQ(OpenOne(), Code(0));
    std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
    EXPECT_TRUE(MapHas(create, L"IgnoreIPVideoParam=true")) << create;

    // Tuned: the stored settings follow the window.
    const DEVICE_CHANNEL_KEY key = ProcessorInputKey(L"P1", 5, 3, L"FAKE MODEL");
    ASSERT_FALSE(ResultFailed(res->UpdateSignalParam(nullptr, L"", L"S1", key, {{L"Bright", L"40"}})));
    driver->Clear();
    EXPECT_EQ(OpenOne(), Code(0));
    create = driver->Find(L"CreateProcessorWnd key=P1");
    ASSERT_FALSE(create.empty());
    EXPECT_EQ(create.find(L"IgnoreIPVideoParam"), std::wstring::npos) << create;

    // A window of another kind is never told so.
    roads.road = EndingOnP1(7);
    driver->Clear();
    EXPECT_EQ(OpenOne(), Code(0));
    create = driver->Find(L"CreateProcessorWnd key=P1");
    ASSERT_FALSE(create.empty());
    EXPECT_EQ(create.find(L"IgnoreIPVideoParam"), std::wstring::npos) << create;
}

// ---- the end of an open --------------------------------------------------------

// Records of a linked system cached for windows that no longer use them:
// the open's end drops those their system no longer holds and tells the
// clients; one their system still holds, or one a window still uses, stays.
TEST_F(CreateInputs, TheOpenDropsTheLinkedRecordsTheirSystemNoLongerHolds)
{
    auto linked = [](const std::wstring &origin) {
        auto s = Signal(std::wstring(INTER_SYSTEM_PREFIX) + origin, 7, {});
        return s;
    };
    TVK_RESOURCE_LIST unused{linked(L"GONE"), linked(L"S1")};
    res->CacheResources(unused, false);
    TVK_RESOURCE_LIST held{linked(L"HELD")};
    res->CacheResources(held, true);
    roads.road = EndingOnP1(7);
    MessageCapture capture;
    EXPECT_EQ(OpenOne(), Code(0));
    std::vector<std::wstring> deleted;
    for (const auto &m : capture.Take())
        if (auto d = std::dynamic_pointer_cast<MSG_RESOURCE_DELETE>(m); d && d->resource)
            deleted.push_back(d->resource->oid);
    EXPECT_EQ(deleted, std::vector<std::wstring>{std::wstring(INTER_SYSTEM_PREFIX) + L"GONE"});
    EXPECT_EQ(res->CachedUses(std::wstring(INTER_SYSTEM_PREFIX) + L"GONE"), -1);
    EXPECT_EQ(res->CachedUses(std::wstring(INTER_SYSTEM_PREFIX) + L"S1"), 0);
    EXPECT_EQ(res->CachedUses(std::wstring(INTER_SYSTEM_PREFIX) + L"HELD"), 1);
}
