// The processor inputs of a window's road (CWall::ResolveWndRoad): one entry
// per processor the road enters, with the inputs, signal, channel text and
// source the window uses there, and the sub-channel parameters of the models
// that take them.
#include "wall_env.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace walltest;

namespace {

WND_SPATH_ROUTE Hop(const std::wstring &id, int32_t type, uint32_t in, int32_t output, uint32_t out = 1,
                    const std::wstring &channel = L"", const std::wstring &model = L"")
{
    WND_SPATH_ROUTE r;
    r.oid = id;
    r.type = type;
    r.inport = in;
    r.inportoutput = output;
    r.outport = out;
    r.outportoutput = output;
    r.label = channel;
    r.model = model;
    return r;
}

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
    std::list<WndProcInput> Resolve(const std::list<WND_SPATH_NODE> &road)
    {
        std::list<WndProcInput> out;
        std::shared_lock l(wall->Lock());
        wall->ResolveWndRoad(road, out);
        return out;
    }
    std::shared_ptr<CWall> wall;
};

} // namespace

TEST_F(RoadInputs, ARoadThroughNoProcessorHasNoEntry)
{
    EXPECT_TRUE(Resolve({Node(L"S1", {Hop(L"M1", RT_MATRIX, 2, 7)})}).empty());
}

TEST_F(RoadInputs, TwoNodesIntoOneProcessorGiveOneEntryWithBothInputs)
{
    const auto in = Resolve({Node(L"S1", {Hop(L"P2", RT_PROCESSOR, 3, 7, 1, L"0")}),
                             Node(L"S2", {Hop(L"P2", RT_PROCESSOR, 0x10005, 7, 1, L"")}),
                             Node(L"S3", {Hop(L"P2", RT_PROCESSOR, 9, 19)})}); // audio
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
    auto n = Node(L"", {Hop(L"D1", RT_MATRIX, 4, 9, 2, L"3"), Hop(L"PD", RT_PROCDISTRIBUTOR, 1, 7),
                        Hop(L"P2", RT_PROCESSOR, 6, 7)});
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
        const auto in = Resolve({Node(L"S1", {Hop(L"N5", RT_PROCESSOR, c.port, c.output, 1, c.channel)})});
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in.front().model, L"Moravik Noxa5000");
        auto it = in.front().params.find(L"subChannel");
        ASSERT_NE(it, in.front().params.end());
        EXPECT_EQ(it->second, c.subChannel);
        EXPECT_EQ(in.front().params.at(L"subRowCol"), c.channel);
    }
    // EP on a plain port: no sub-channel at all.
    const auto ep = Resolve({Node(L"S1", {Hop(L"N5", RT_PROCESSOR, 5, 21, 1, L"2")})});
    ASSERT_EQ(ep.size(), 1u);
    EXPECT_EQ(ep.front().params.count(L"subChannel"), 0u);
}
