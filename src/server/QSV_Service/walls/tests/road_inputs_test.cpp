// The processor inputs of a window's road (CWall::ResolveWndRoad): one entry
// per processor the road enters, with the inputs, signal, channel text and
// source the window uses there, and the sub-channel parameters of the models
// that take them.
#include "wall_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace walltest;

namespace {

WND_SPATH_NODE Node(const std::wstring &signal, std::list<WND_SPATH_ROUTE> hops, int32_t output = 7)
{
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = signal.empty() ? 0 : RT_SIGNAL;
    n.src.channeloutput = output;
    n.routing = std::move(hops);
    return n;
}

class RoadInputs : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        auto w = Wall(L"W", 1, 2);
        w->pro = {ProEntry(L"N5", {0, 0}, {0, 0}), ProEntry(L"P2", {1, 0}, {1, 0})};
        Add({Processor(L"N5", L"Moravik Noxa5000", 1, 1), Processor(L"P2", L"FAKE MODEL", 1, 1), w});
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
    }
    std::list<WndProcInput> Resolve(const std::list<WND_SPATH_NODE> &road, bool load = false)
    {
        std::list<WndProcInput> out;
        std::shared_lock l(wall->Lock());
        wall->ResolveWndRoad(road, out, nullptr, load);
        return out;
    }
    std::shared_ptr<CWall> wall;
};

} // namespace

TEST_F(RoadInputs, ARoadThroughNoProcessorHasNoEntry)
{
    EXPECT_TRUE(Resolve({Node(L"S1", {RouteHop(L"M1", RT_MATRIX, 2, 7)})}).empty());
}

TEST_F(RoadInputs, TwoNodesIntoOneProcessorGiveOneEntryWithBothInputs)
{
    const auto in = Resolve({Node(L"S1", {RouteHop(L"P2", RT_PROCESSOR, 3, 7, 1, L"0")}),
                             Node(L"S2", {RouteHop(L"P2", RT_PROCESSOR, 0x10005, 7, 1, L"")}),
                             Node(L"S3", {RouteHop(L"P2", RT_PROCESSOR, 9, 19)})}); // audio
    ASSERT_EQ(in.size(), 1u);
    const WndProcInput &e = in.front();
    EXPECT_EQ(e.processorId, L"P2");
    EXPECT_EQ(e.deviceType, RT_PROCESSOR);
    EXPECT_EQ(e.inputPorts, (std::set<uint32_t>{3, 0x10005}));
    EXPECT_EQ(e.inputNumbers, (std::set<uint32_t>{3, 5}));
    EXPECT_EQ(e.audioInputs, std::set<uint32_t>{9});
    EXPECT_EQ(e.signalOutput, 7);
    EXPECT_EQ(e.channelText, L"1"); // "0" and "" both read as channel 1
    EXPECT_EQ(e.sourceKey, L"S1");
    EXPECT_EQ(e.wallId, L"W");
    EXPECT_FALSE(e.notOnWall);
    EXPECT_TRUE(e.params.empty()); // sub-channels only for the two families below
}

TEST_F(RoadInputs, SignalsBehindADistributorAndRoadsEndingOnAProcessor)
{
    // Behind an output distributor the entry takes the signal of the hop
    // feeding the distributor; a source-less node is keyed by its first hop.
    auto n = Node(L"", {RouteHop(L"D1", RT_MATRIX, 4, 9, 2, L"3"), RouteHop(L"PD", RT_PROCDISTRIBUTOR, 1, 7),
                        RouteHop(L"P2", RT_PROCESSOR, 6, 7)});
    auto in = Resolve({n});
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in.front().signalOutput, 9);
    EXPECT_EQ(in.front().channelText, L"3");
    EXPECT_EQ(in.front().sourceKey, L"D1_i4_o2");

    // A node ending on a processor enters it at its own port; an IP-video
    // road records the end that feeds it.
    WND_SPATH_NODE end = Node(L"cam", {});
    end.src.channel = 2;
    end.dest.oid = L"P9";
    end.dest.type = RT_PROCESSOR;
    end.dest.channel = 4;
    end.dest.channeloutput = 3;
    in = Resolve({end});
    ASSERT_EQ(in.size(), 1u);
    EXPECT_TRUE(in.front().roadEnds);
    EXPECT_TRUE(in.front().notOnWall); // P9 has no output on this wall
    EXPECT_EQ(in.front().inputNumbers, std::set<uint32_t>{4});
    ASSERT_EQ(in.front().sources.size(), 1u);
    EXPECT_EQ(in.front().sources.front().id, L"cam");
    EXPECT_EQ(in.front().sources.front().outport, 2u);
}

TEST_F(RoadInputs, SubChannelsOfTheNoxa5000AndDyrk3000Families)
{
    struct Case {
        uint32_t port;
        int32_t output;
        const wchar_t *channel;
        const wchar_t *subChannel;
    } cases[] = {
        {5, 7, L"2", L"0"},                              // a plain input: channel 0
        {0x0F000007, 7, L"2", L"7"},                     // a coded sub-channel: its low 8 bits
        {0x00030002, 3, L"2", L"196610"},                // an IP-video input of channel 2: the port
        {0x00030002, 3, L"1", L"0"},                     // ... but not on channel 1
        {0x0F000007, 21, L"2", L"7"},                    // EP: no "0" first, the code still counts
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.port << " " << std::dec << c.output);
        const auto in = Resolve({Node(L"S1", {RouteHop(L"N5", RT_PROCESSOR, c.port, c.output, 1, c.channel)})});
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in.front().model, L"Moravik Noxa5000");
        auto it = in.front().params.find(L"subChannel");
        ASSERT_NE(it, in.front().params.end());
        EXPECT_EQ(it->second, c.subChannel);
        EXPECT_EQ(in.front().params.at(L"subRowCol"), c.channel);
    }
    // EP on a plain port: no sub-channel at all.
    const auto ep = Resolve({Node(L"S1", {RouteHop(L"N5", RT_PROCESSOR, 5, 21, 1, L"2")})});
    ASSERT_EQ(ep.size(), 1u);
    EXPECT_EQ(ep.front().params.count(L"subChannel"), 0u);
}

namespace {

std::vector<std::tuple<size_t, uint32_t, int32_t, std::wstring, uint32_t>> Collected(const WndProcInput &e)
{
    std::vector<std::tuple<size_t, uint32_t, int32_t, std::wstring, uint32_t>> out;
    for (const auto &c : e.collected)
        out.emplace_back(c.node, c.port, c.signalOutput, c.channelText, c.subChannel);
    return out;
}

} // namespace

TEST_F(RoadInputs, StreamsAUj81DecoderTakesApartAreCollectedOncePerPort)
{
    auto viaDecoder = [](const std::wstring &signal, uint32_t decoderPort, const std::wstring &model,
                         int32_t output = 3) {
        return Node(signal, {RouteHop(L"DEC", RT_PROCNDECOLLATOR, decoderPort, output, 1, L"0", model),
                             RouteHop(L"N5", RT_PROCESSOR, 2, 3, 1, L"2")});
    };
    const auto in = Resolve({viaDecoder(L"S1", 7, L"UJ81"), viaDecoder(L"S2", 7, L"UJ81"),
                             viaDecoder(L"S3", 8, L"UJ81", 129), viaDecoder(L"S4", 9, L"UJ82"),
                             viaDecoder(L"S5", 10, L"UJ81", 7)});
    ASSERT_EQ(in.size(), 1u);
    EXPECT_TRUE(in.front().passesDecoder);
    using C = std::tuple<size_t, uint32_t, int32_t, std::wstring, uint32_t>;
    // Another decoder model and a decoder carrying no IP video add nothing.
    EXPECT_EQ(Collected(in.front()), (std::vector<C>{{0, 7, 3, L"1", 0}, {2, 8, 129, L"1", 0}}));
}

TEST_F(RoadInputs, AMultiWindowOutputCollectsTheInputTwoHopsBeforeIt)
{
    using C = std::tuple<size_t, uint32_t, int32_t, std::wstring, uint32_t>;
    // On a Noxa5000 the collected input carries its sub-channel; the
    // same port twice is collected once.
    auto nwnd = [](const std::wstring &processor, uint32_t port, int32_t output, const std::wstring &first) {
        return Node(L"S1", {RouteHop(L"IN", RT_MATRIX, 1, 7, 1, first), RouteHop(L"BX", RT_MATRIX, port, output, 1, L"3"),
                            RouteHop(L"MID", RT_MATRIX, 1, 33), RouteHop(processor, RT_PROCESSOR, 4, 33)});
    };
    auto in = Resolve({nwnd(L"N5", 0x0F000006, 7, L"5"), nwnd(L"N5", 0x0F000006, 7, L"5"),
                       nwnd(L"N5", 0x00020003, 3, L"5")});
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in.front().signalOutput, 33);
    EXPECT_EQ(Collected(in.front()), (std::vector<C>{{0, 0x0F000006, 7, L"3", 6}, {2, 0x00020003, 3, L"3", 0x00020003}}));

    // An EP input is named by the node's first hop; other families take no
    // sub-channel.
    in = Resolve({nwnd(L"P2", 0x0F000006, 21, L"0"), nwnd(L"P2", 0x0F000007, 21, L"4")});
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(Collected(in.front()), (std::vector<C>{{0, 0x0F000006, 21, L"1", 0}, {1, 0x0F000007, 21, L"4", 0}}));

    // A processor entered at another output collects nothing.
    in = Resolve({Node(L"S1", {RouteHop(L"IN", RT_MATRIX, 1, 7), RouteHop(L"BX", RT_MATRIX, 2, 7), RouteHop(L"N5", RT_PROCESSOR, 4, 7)})});
    ASSERT_EQ(in.size(), 1u);
    EXPECT_TRUE(in.front().collected.empty());
}

TEST_F(RoadInputs, TheDevicesFeedingStreamEpAndRask41AudioInputsAreNamed)
{
    auto cam = std::make_shared<DVS_RESOURCE>();
    cam->type = RT_DVS;
    cam->oid = L"RT_DVS.cam";
    cam->name = L"Gate camera";
    cam->model = L"BOX";
    Add({cam});
    const auto in = Resolve({
        Node(L"S1", {RouteHop(L"RT_DVS.cam", RT_DVS, 1, 3), RouteHop(L"P2", RT_PROCESSOR, 2, 3)}),   // a known device: its name
        Node(L"S2", {RouteHop(L"P2", RT_PROCESSOR, 0x10003, 21)}),                             // first hop: the node's source
        Node(L"S3", {RouteHop(L"H|Audio|card7", RT_MATRIX, 1, 19), RouteHop(L"P2", RT_PROCESSOR, 4, 19, 1, L"", L"Moravik RASK-41")}),
        Node(L"S4", {RouteHop(L"X", RT_MATRIX, 1, 19), RouteHop(L"P2", RT_PROCESSOR, 5, 19, 1, L"", L"Moravik Q")}), // other audio
        Node(L"S5", {RouteHop(L"X", RT_MATRIX, 1, 25), RouteHop(L"P2", RT_PROCESSOR, 6, 25)}),       // an IP-video preview
        Node(L"S6", {RouteHop(L"X", RT_MATRIX, 1, 7), RouteHop(L"P2", RT_PROCESSOR, 8, 7)}),         // a plain input
    });
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in.front().inputDevices,
              (std::map<uint32_t, std::wstring>{{2, L"Gate camera"}, {3, L"S2"}, {4, L"card7"}}));
    EXPECT_EQ(in.front().audioSourceKey, L"S3");
}

TEST_F(RoadInputs, StoredSignalParametersAreReadOnlyWhenAsked)
{
    auto key = [](int32_t channel, int32_t output) { return ProcessorInputKey(L"P2", channel, output, L"FAKE MODEL"); };
    ASSERT_FALSE(ResultFailed(res->UpdateSignalParam(nullptr, L"", L"S1", key(3, 7), {{L"Bright", L"40"}})));
    ASSERT_FALSE(ResultFailed(res->UpdateSignalParam(nullptr, L"", L"A1", key(9, 19), {{L"Volume", L"7"}})));
    const std::list<WND_SPATH_NODE> road = {Node(L"S1", {RouteHop(L"P2", RT_PROCESSOR, 3, 7)}),
                                            Node(L"A1", {RouteHop(L"P2", RT_PROCESSOR, 9, 19)})};
    auto in = Resolve(road);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_FALSE(in.front().videoParamsLoaded);
    EXPECT_TRUE(in.front().videoParams.empty());

    in = Resolve(road, true);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_TRUE(in.front().videoParamsLoaded);
    EXPECT_TRUE(in.front().audioParamsLoaded);
    ASSERT_EQ(in.front().videoParams.size(), 1u);
    EXPECT_EQ(in.front().videoParams.front().oid, L"Bright");
    EXPECT_EQ(in.front().videoParams.front().value, L"40");
    ASSERT_EQ(in.front().audioParams.size(), 1u);
    EXPECT_EQ(in.front().audioParams.front().oid, L"Volume");

    // A processor whose input was never tuned reads nothing, and says so.
    in = Resolve({Node(L"S9", {RouteHop(L"P2", RT_PROCESSOR, 4, 7)})}, true);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_TRUE(in.front().videoParamsLoaded);
    EXPECT_TRUE(in.front().videoParams.empty());
    EXPECT_FALSE(in.front().audioParamsLoaded);
}

TEST_F(RoadInputs, ASubChannelProcessorIsToldHowManyCollectChannelsTheWindowUses)
{
    struct Case {
        const wchar_t *id;
        std::wstring model;
        const wchar_t *version;
        int32_t output;
        const wchar_t *count; // nullptr: no "InportCount"
    } cases[] = {
        {L"D1", MORAVIK_NOXA700_MODEL, L"", 7, L"2"},     // the DYRK3000 family, whatever its version
        {L"N1", MORAVIK_NOXA5000_MODEL, L"3.1.2", 7, L"2"}, // Noxa5000 firmware above 3.1.1
        {L"N2", MORAVIK_NOXA5000_MODEL, L"3.2.0", 7, L"2"},
        {L"N3", MORAVIK_NOXA5000_MODEL, L"3.1.1", 7, nullptr},
        {L"N4", MORAVIK_NOXA5000_MODEL, L"3.0.9", 7, nullptr},
        {L"N6", MORAVIK_NOXA5000_MODEL, L"4.0", 7, nullptr}, // not three numbers
        {L"N7", MORAVIK_NOXA5000_MODEL, L"3.1.2", 18, nullptr}, // an application has no collect channel
        {L"F1", L"FAKE MODEL", L"9.9.9", 7, nullptr},
    };
    for (const auto &c : cases) {
        auto p = Processor(c.id, c.model, 1, 1);
        p->softversion = c.version;
        Add({p});
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.id));
        const std::list<WND_SPATH_NODE> road = {Node(L"S1", {RouteHop(c.id, RT_PROCESSOR, 3, c.output, 1, L"", c.model)}),
                                                Node(L"S2", {RouteHop(c.id, RT_PROCESSOR, 0x10005, c.output, 1, L"", c.model)})};
        std::map<std::wstring, ParamMap> maps;
        {
            std::shared_lock l(wall->Lock());
            ASSERT_EQ(wall->BuildCreateMaps(road, {c.id}, maps), DescriptorResult::Written);
        }
        const ParamMap &map = maps[c.id];
        EXPECT_EQ(map.at(L"CollectChannel"), L"327683"); // 3 | 5 << 16
        auto it = map.find(L"InportCount");
        if (c.count) {
            ASSERT_NE(it, map.end());
            EXPECT_EQ(it->second, c.count);
        } else
            EXPECT_EQ(it, map.end());
    }
}
