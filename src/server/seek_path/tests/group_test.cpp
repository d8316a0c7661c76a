// The search per target group and the road queries over hand-made graphs:
// processor parts served from one processor entry, cube windows with the
// further roads of their interface, the group order, the repeated and audio
// queries, and the support operations that split and join roads.
#include "graph_fixture.h"
#include "groups_p.h"
#include "queries_p.h"

using namespace seektest;

namespace {

int TwoSignals(const std::wstring &, unsigned) { return 2; }

} // namespace

class Groups : public FinderTest {};

// Two display parts of one processor: the second is served from the
// processor input the first road enters by, and shares its hops up to there.
TEST_F(Groups, PartsOfOneProcessorShareTheRoadUpToItsEntry)
{
    Graph g;
    g.Signal(L"S", 7);
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {7}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {7}}});
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {7}, {Join(L"M", RT_MATRIX, 1)}}}, {{1, {7}}, {2, {7}}});
    g.Device(L"D1|P", RT_PROCDISPLAY, L"disp", {{1, {7}, {Join(L"P", RT_PROCESSOR, 1)}}}, {});
    g.Device(L"D2|P", RT_PROCDISPLAY, L"disp", {{1, {7}, {Join(L"P", RT_PROCESSOR, 2)}}}, {});
    g.Add();
    std::wstring d1 = L"D1|P", d2 = L"D2|P";
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&d2}, SPATH_DEVICE_KEY{&d1}};
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(DllSPathGetSignal2MultiDev(L"S", targets, roads), MakeSPathResult(0));
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"S>M(1,1)>P(1,1)>D1|P(1)", L"S>M(1,1)>P(1,2)>D2|P(1)"}));
    // The continued hop carries what the entry hop carried.
    EXPECT_EQ(std::next(roads.back().routing.begin())->inportoutput,
              std::next(roads.front().routing.begin())->inportoutput);
    EXPECT_EQ(roads.back().src.oid, L"S");
    EXPECT_TRUE(AllFree());

    // Same answer on every run.
    for (int i = 0; i < 5; ++i) {
        std::list<WND_SPATH_NODE> again;
        ASSERT_EQ(DllSPathGetSignal2MultiDev(L"S", targets, again), MakeSPathResult(0));
        EXPECT_EQ(again, roads);
    }
}

// A cube window fed through an interface whose input carries two signals
// gets one further road, before the found road, with the found road's hops
// up to and including the interface; without a second window input the
// whole search fails and nothing stays captured.
TEST_F(Groups, CubeWindowGetsTheFurtherRoadsOfItsInterface)
{
    for (bool secondInput : {true, false}) {
        SetUp();
        Graph g;
        g.Signal(L"S", 7);
        g.Device(L"M", RT_MATRIX, L"mx", {{1, {7}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {7}}});
        auto &ci = g.Device<SPathCubeInterface>(L"CI|C", RT_CUBEINTERFACE, L"ci",
                                                {{1, {7}, {Join(L"M", RT_MATRIX, 1)}}}, {{1, {7}}});
        ci.port_signal_count = TwoSignals;
        // The interface's output reaches the window's second input through
        // a cube loop.
        g.Device(L"L|C", RT_CUBELOOP, L"loop", {{1, {7}, {Join(L"CI|C", RT_CUBEINTERFACE, 1)}}}, {{1, {7}}});
        std::vector<In> ins{{1, {7}, {Join(L"CI|C", RT_CUBEINTERFACE, 1)}}};
        if (secondInput)
            ins.push_back({2, {7}, {Join(L"L|C", RT_CUBELOOP, 1)}});
        g.Device(L"W|C", RT_CUBEWND, L"wnd", ins, {});
        g.Add();
        std::list<WND_SPATH_NODE> roads;
        const SPATHRESULT r = DllSPathGetSignal2Dev(L"S", L"W|C", roads);
        if (!secondInput) {
            EXPECT_EQ(r, kNoRoad);
            EXPECT_TRUE(roads.empty());
            EXPECT_TRUE(AllFree());
            continue;
        }
        ASSERT_EQ(r, MakeSPathResult(0));
        EXPECT_EQ(DescribeAll(roads),
                  (std::vector<std::wstring>{L"S>M(1,1)>CI|C(1,1)>L|C(1,1)>W|C(2)", L"S>M(1,1)>CI|C(1,1)>W|C(1)"}));
        EXPECT_EQ(roads.front().src.type, RT_SIGNAL);
        EXPECT_TRUE(AllFree());
    }
}

// Cube parts first, then processors, then the rest; an unknown target
// among known ones searches nothing.
TEST_F(Groups, GroupsAreSearchedCubeProcessorOther)
{
    Graph g;
    g.Signal(L"S", 7);
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {7}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {7}}, {2, {7}}, {3, {7}}});
    g.Device(L"A", RT_MATRIX, L"mx", {{1, {7}, {Join(L"M", RT_MATRIX, 1)}}}, {});
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {7}, {Join(L"M", RT_MATRIX, 1)}}, {2, {7}, {Join(L"M", RT_MATRIX, 2)}}},
             {});
    g.Device(L"W|C", RT_CUBEWND, L"wnd", {{1, {7}, {Join(L"M", RT_MATRIX, 1)}}, {2, {7}, {Join(L"M", RT_MATRIX, 3)}}},
             {});
    g.Add();
    std::wstring a = L"A", p = L"P", w = L"W|C", unknown = L"nowhere";
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&a}, SPATH_DEVICE_KEY{&p}, SPATH_DEVICE_KEY{&w}};
    std::list<WND_SPATH_NODE> roads;
    // The window's road comes first, then the processor's, then the other
    // device's, though the ids order them the other way; an output that
    // carries the signal already is shared.
    ASSERT_EQ(DllSPathGetSignal2MultiDev(L"S", targets, roads), MakeSPathResult(0));
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"S>M(1,1)>W|C(1)", L"S>M(1,1)>P(1)", L"S>M(1,1)>A(1)"}));

    targets.insert(SPATH_DEVICE_KEY{&unknown});
    std::list<WND_SPATH_NODE> none;
    EXPECT_EQ(DllSPathGetSignal2MultiDev(L"S", targets, none), 0x0008000100001001ull);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(AllFree());
}

TEST_F(Groups, RoadStartsAndJoinsOfReplacedRoads)
{
    std::list<WND_SPATH_NODE> old{
        Road(L"BOX", 0, {Hop(L"X", RT_MATRIX, 1, 2, 7, 7)}, L"P", RT_PROCESSOR, 1),
        Road(L"", 0, {Hop(L"Y", RT_MATRIX, 4, 1, 7, 7)}, L"P", RT_PROCESSOR, 2),
        Road(L"", 0, {}, L"P", RT_PROCESSOR, 3, 9),
    };
    std::next(old.begin())->src.type = 0;
    std::next(old.begin(), 2)->src.type = 0;
    old.front().src.type = RT_MARK_BOX;
    old.front().src.channel = 5;
    // A second old road starting at the same box port.
    old.push_back(old.front());
    old.back().dest.channel = 4;

    std::set<SPATH_PORT_KEY> sourceKeys, hopKeys;
    seekpath::RoadIndex index;
    ASSERT_TRUE(seekpath::CollectRoadStarts(old, sourceKeys, hopKeys, index));
    EXPECT_EQ(sourceKeys.size(), 1u);
    EXPECT_EQ(hopKeys.size(), 1u);
    EXPECT_EQ(index.size(), 3u); // the road without type and hops has no start

    std::list<std::list<WND_SPATH_NODE>> found{
        {Road(L"S", 7, {Hop(L"M", RT_MATRIX, 1, 3, 7, 8)}, L"BOX", RT_MARK_BOX, 5)}};
    std::list<WND_SPATH_NODE> joined;
    seekpath::JoinReplacedRoads(found, index, joined, 1);
    ASSERT_EQ(joined.size(), 2u); // both old roads from the box, in index order
    EXPECT_EQ(Describe(joined.front()), L"S>M(1,3)>X(1,2)>P(1)");
    EXPECT_EQ(Describe(joined.back()), L"S>M(1,3)>X(1,2)>P(4)");
    EXPECT_EQ(joined.front().routing.front().last & 0xFF, 1);
    EXPECT_EQ(std::next(joined.front().routing.begin())->inportoutput, 8);

    std::list<WND_SPATH_NODE> bare{Road(L"", 0, {}, L"P", RT_PROCESSOR, 3, 9)};
    bare.front().src.type = 0;
    EXPECT_FALSE(seekpath::CollectRoadStarts(bare, sourceKeys, hopKeys, index));
}

// Replacement: the targets are searched back to a source box, then the
// source to the box; the joined road carries the found part's mark.
TEST_F(Groups, ReplacementSearchEndsAtTheSourceBox)
{
    Graph g;
    g.Signal(L"S", 7);
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {7}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {7}}});
    g.Device(L"BOX", RT_MARK_BOX, L"box", {{1, {7}, {Join(L"M", RT_MATRIX, 1)}}}, {{1, {7}}});
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {7}, {Join(L"BOX", RT_MARK_BOX, 1)}}}, {});
    g.Add();
    std::wstring s = L"S", p = L"P";
    std::list<SPathSource> sources{SPathSource(&s, -1, SPathSource::CT_OUTPORT)};
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&p}};
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(DllSPathGetSource2MultiDev_1(sources, targets, roads, true, false, false), MakeSPathResult(0));
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"S>M(1,1)>P(1)"}));
    EXPECT_EQ(roads.front().routing.back().last & 0xFF, 1);
    EXPECT_TRUE(AllFree());

    // Without a box there is nothing to replace.
    Graph plain;
    plain.Device(L"Q", RT_PROCESSOR, L"proc", {{1, {7}, {Join(L"M", RT_MATRIX, 1)}}}, {});
    plain.Add();
    std::wstring q = L"Q";
    std::set<SPATH_DEVICE_KEY> noBox{SPATH_DEVICE_KEY{&q}};
    std::list<WND_SPATH_NODE> none;
    EXPECT_EQ(DllSPathGetSource2MultiDev_1(sources, noBox, none, true, false, false), kNoRoad);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(AllFree());
}

// Several sources: the target is searched back to a decoder, then every
// source to the decoder; each source takes its own matrix output, and a
// failing pass ends (no endless repetition) with 0x1003.
TEST_F(Groups, SeveralSourcesMeetAtADecoder)
{
    Graph g;
    g.Signal(L"S1", 7);
    g.Signal(L"S2", 7);
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {7}, {Join(L"S1", RT_SIGNAL, -1)}}, {2, {7}, {Join(L"S2", RT_SIGNAL, -1)}}},
             {{1, {7}}, {2, {7}}});
    g.Device(L"DEC", RT_NDECOLLATOR, L"dec", {{1, {7}, {Join(L"M", RT_MATRIX, 1), Join(L"M", RT_MATRIX, 2)}}, {2, {7}}},
             {{1, {7}}});
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {7}, {Join(L"DEC", RT_NDECOLLATOR, 1)}}}, {});
    g.Add();
    std::wstring s1 = L"S1", s2 = L"S2", p = L"P";
    std::list<SPathSource> sources{SPathSource(&s1, -1, SPathSource::CT_OUTPORT),
                                   SPathSource(&s2, -1, SPathSource::CT_OUTPORT)};
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&p}};
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(DllSPathGetSource2MultiDev(sources, targets, roads), MakeSPathResult(0));
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"S1>M(1,1)>P(1)", L"S2>M(2,2)>P(1)"}));
    EXPECT_TRUE(AllFree());

    // A third source has no matrix output left.
    Graph more;
    more.Signal(L"S3", 7);
    more.Add();
    std::wstring s3 = L"S3";
    sources.push_back(SPathSource(&s3, -1, SPathSource::CT_OUTPORT));
    std::list<WND_SPATH_NODE> none;
    EXPECT_EQ(DllSPathGetSource2MultiDev(sources, targets, none), kNoRoad);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(AllFree());
}

// An audio search for a signal no processor audio card takes is a plain
// search; the query no longer answers "not implemented".
TEST_F(Groups, AudioSearchWithoutACardIsAPlainSearch)
{
    Graph g;
    g.Signal(L"S", 7);
    HostSignal(L"S", 7);
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {7}, {Join(L"S", RT_SIGNAL, -1)}}}, {});
    g.Add();
    std::wstring s = L"S", p = L"P";
    std::list<SPathSource> sources{SPathSource(&s, -1, SPathSource::CT_OUTPORT)};
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&p}};
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(DllSPathGetSource2MultiDev_1(sources, targets, roads, false, true, false), MakeSPathResult(0));
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"S>P(1)"}));
    std::set<SPATH_PORT_KEY> ports{SPATH_PORT_KEY{&p, SPathKeyLess, SPathKeyEqual, 1}};
    std::list<WND_SPATH_NODE> toPort;
    ASSERT_EQ(DllSPathGetSource2MultiDevInport_1(sources, ports, toPort, false, true), MakeSPathResult(0));
    EXPECT_EQ(DescribeAll(toPort), (std::vector<std::wstring>{L"S>P(1)"}));
}

TEST_F(Groups, CubePortSignalCount)
{
    Graph g;
    auto &ci = g.Device<SPathCubeInterface>(L"CI", RT_CUBEINTERFACE, L"ci", {}, {});
    ci.port_signal_count = TwoSignals;
    g.Device(L"M", RT_MATRIX, L"mx", {}, {});
    g.Add();
    EXPECT_EQ(seekpath::GetCubePortSignalCount(L"CI", 1), 2);
    EXPECT_EQ(seekpath::GetCubePortSignalCount(L"M", 1), 1);
    EXPECT_EQ(seekpath::GetCubePortSignalCount(L"nowhere", 1), 1);
}

// An IP-video signal the graph does not hold, known only to the host,
// reaches a processor input that takes IP video (the input's IP-video
// placeholder stands for any such signal; its other join is the switch
// node). A rule that keeps IP video away from the input leaves no road.
TEST_F(Groups, HostOnlyIpVideoSignalReachesAnIpVideoInput)
{
    for (bool allowed : {true, false}) {
        SetUp();
        HostSignal(L"CAM", SO_IPVIDEO);
        HostSignal(L"VGA", 5);
        auto rule = std::make_shared<CountingRule>();
        rule->ipvideo = allowed;
        Graph g;
        auto &p = g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {SO_IPVIDEO}, {}}}, {});
        p.rule = rule;
        g.Add();
        std::list<WND_SPATH_NODE> roads;
        const SPATHRESULT r = DllSPathGetSignal2Dev(L"CAM", L"P", roads);
        if (!allowed) {
            EXPECT_EQ(r, kNoRoad);
            EXPECT_TRUE(roads.empty());
            continue;
        }
        ASSERT_EQ(r, MakeSPathResult(0));
        ASSERT_EQ(roads.size(), 1u);
        EXPECT_EQ(Describe(roads.front()), L"CAM>P(1)");
        EXPECT_EQ(roads.front().src.type, RT_SIGNAL);
        EXPECT_EQ(roads.front().src.channeloutput, SO_IPVIDEO);
        // The placeholder kept its own id; a signal of another kind finds
        // no road.
        for (const link_device &j : Node(L"P")->inports.at(1).headwaters)
            EXPECT_NE(j.id, L"CAM");
        EXPECT_EQ(DllSPathGetSignal2Dev(L"VGA", L"P", roads), kNoRoad);
        EXPECT_TRUE(AllFree());
    }
}

namespace {

// S into matrix M, M into processor P1; P1's outputs 2 and 3 join P2's
// BILX inputs 3 and 5; each processor has one display part.
void Cascade(Graph &g)
{
    g.Signal(L"S", 7);
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {7}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {7}}});
    g.Device(L"P1", RT_PROCESSOR, L"proc", {{1, {7}, {Join(L"M", RT_MATRIX, 1)}}},
             {{1, {7}}, {2, {SO_BILX}}, {3, {SO_BILX}}});
    g.Device(L"P2", RT_PROCESSOR, L"proc",
             {{3, {SO_BILX}, {Join(L"P1", RT_PROCESSOR, 2)}}, {5, {SO_BILX}, {Join(L"P1", RT_PROCESSOR, 3)}}},
             {{1, {7}}});
    g.Device(L"D1|P1", RT_PROCDISPLAY, L"disp", {{1, {7}, {Join(L"P1", RT_PROCESSOR, 1)}}}, {});
    g.Device(L"D2|P2", RT_PROCDISPLAY, L"disp", {{1, {7}, {Join(L"P2", RT_PROCESSOR, 1)}}}, {});
    g.Add();
}

} // namespace

// A part of another processor is served from the processor entry of the
// first road: the roads share the hops up to that entry.
TEST_F(Groups, PartOfACascadedProcessorIsServedFromTheFirstEntry)
{
    Graph g;
    Cascade(g);
    std::wstring d1 = L"D1|P1", d2 = L"D2|P2";
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&d1}, SPATH_DEVICE_KEY{&d2}};
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(DllSPathGetSignal2MultiDev(L"S", targets, roads), MakeSPathResult(0));
    EXPECT_EQ(DescribeAll(roads),
              (std::vector<std::wstring>{L"S>M(1,1)>P1(1,1)>D1|P1(1)", L"S>M(1,1)>P1(1,2)>P2(3,1)>D2|P2(1)"}));
    EXPECT_TRUE(AllFree());
}

// A BILX floor keeps "BILX" joins out of a processor's inputs below it.
TEST_F(Groups, BilxFloorPassesOverLowerInputs)
{
    Graph g;
    Cascade(g);
    std::wstring s = L"S";
    SPathSource source(&s, -1, SPathSource::CT_OUTPORT);
    for (unsigned floor : {0u, 4u, 6u}) {
        seekpath::SearchContext ctx;
        ctx.source = &source;
        ctx.source_node = Node(L"S");
        std::map<const CSPathDevice *, unsigned> floors{{Node(L"P2").get(), floor}};
        ctx.bilx_floor = &floors;
        std::list<WND_SPATH_NODE> roads;
        seekpath::HeldHops held;
        const SPATHRESULT r = seekpath::ExpandDevice(ctx, Node(L"D2|P2"), -1, roads, held);
        if (floor == 6u) {
            EXPECT_EQ(r, kNoRoad);
            continue;
        }
        ASSERT_EQ(r, MakeSPathResult(0)) << floor;
        EXPECT_EQ(Describe(roads.front()),
                  floor == 0 ? L"S>M(1,1)>P1(1,2)>P2(3,1)>D2|P2(1)" : L"S>M(1,1)>P1(1,3)>P2(5,1)>D2|P2(1)");
    }
    EXPECT_TRUE(AllFree());
}

// An input pair of a paired-input device: once the path chose input 3, only
// inputs 3 and 4 stay open; after 6, only 5 and 6.
TEST_F(Groups, PairedInputDeviceKeepsToThePairChosen)
{
    Graph g;
    g.Signal(L"S", 7);
    std::vector<In> ins;
    for (unsigned i = 1; i <= 6; ++i)
        ins.push_back({i, {7}, {Join(L"S", RT_SIGNAL, -1)}});
    g.Device(L"DW", RT_MATRIX, L"NOXA-DWEZ310x", ins, {{1, {7}}});
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {7}, {Join(L"DW", RT_MATRIX, 1)}}}, {});
    g.Add();
    std::wstring s = L"S";
    SPathSource source(&s, -1, SPathSource::CT_OUTPORT);
    for (auto [chosen, expected] :
         std::vector<std::pair<int, std::set<unsigned>>>{{-1, {1}}, {3, {3, 4}}, {6, {5, 6}}}) {
        seekpath::SearchContext ctx;
        ctx.source = &source;
        ctx.source_node = Node(L"S");
        if (chosen > 0)
            ctx.paired[Node(L"DW").get()] = chosen;
        std::list<WND_SPATH_NODE> roads;
        seekpath::HeldHops held;
        ASSERT_EQ(seekpath::ExpandDevice(ctx, Node(L"P"), -1, roads, held), MakeSPathResult(0)) << chosen;
        EXPECT_TRUE(expected.count(roads.front().routing.front().inport)) << chosen;
        if (chosen > 0)
            EXPECT_EQ(ctx.paired.at(Node(L"DW").get()), chosen); // the path's choice is given back
        else
            EXPECT_TRUE(ctx.paired.empty());
    }
    EXPECT_TRUE(AllFree());
}

// A processor output that carries IP video is never fed by an APP join.
TEST_F(Groups, IpVideoOutputOfAProcessorRefusesAppJoins)
{
    for (int out : {7, static_cast<int>(SO_IPVIDEO)}) {
        SetUp();
        Graph g;
        g.Signal(L"A", SO_APP);
        g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {SO_APP}, {Join(L"A", RT_SIGNAL, -1)}}}, {{1, {out}}});
        g.Device(L"D|P", RT_PROCDISPLAY, L"disp", {{1, {out}, {Join(L"P", RT_PROCESSOR, 1)}}}, {});
        g.Add();
        std::list<WND_SPATH_NODE> roads;
        EXPECT_EQ(DllSPathGetSignal2Dev(L"A", L"D|P", roads), out == 7 ? MakeSPathResult(0) : kNoRoad) << out;
    }
}

// Display parts of two processors fed side by side (no road from one
// processor's entry to the other): the joint search cannot serve them, so
// each gets a road of its own, and the cube window's road stays.
TEST_F(Groups, PartsOfSideBySideProcessorsAreSearchedOneByOne)
{
    Graph g;
    g.Signal(L"S", 7);
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {7}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {7}}, {2, {7}}, {3, {7}}});
    for (const wchar_t *p : {L"PA", L"PB"}) {
        const int port = p == std::wstring(L"PA") ? 1 : 2;
        g.Device(p, RT_PROCESSOR, L"proc", {{1, {7}, {Join(L"M", RT_MATRIX, port)}}}, {{1, {7}}});
        g.Device(std::wstring(L"D|") + p, RT_PROCDISPLAY, L"disp", {{1, {7}, {Join(p, RT_PROCESSOR, 1)}}}, {});
    }
    g.Device(L"W|C", RT_CUBEWND, L"wnd", {{1, {7}, {Join(L"M", RT_MATRIX, 3)}}}, {});
    g.Add();
    std::wstring a = L"D|PA", b = L"D|PB", w = L"W|C";
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&a}, SPATH_DEVICE_KEY{&b}, SPATH_DEVICE_KEY{&w}};
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(DllSPathGetSignal2MultiDev(L"S", targets, roads), MakeSPathResult(0));
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"S>M(1,3)>W|C(1)", L"S>M(1,1)>PA(1,1)>D|PA(1)",
                                                             L"S>M(1,2)>PB(1,1)>D|PB(1)"}));
    EXPECT_TRUE(AllFree());
}

// IP-video streams into one decoder input (each input of a network decoder
// may pull any of its streams): three sources, three roads. A network
// decoder fits only as many windows as it has inputs: with a fourth input
// it is not used for three sources.
TEST_F(Groups, SeveralIpVideoSourcesMeetAtANetworkDecoder)
{
    Graph g;
    std::vector<SPATH_HEADWATER> joins;
    for (const wchar_t *s : {L"IP1", L"IP2", L"IP3"}) {
        g.Signal(s, SO_IPVIDEO);
        joins.push_back(Join(s, RT_SIGNAL, -1));
    }
    std::vector<In> ins{{1, {SO_IPVIDEO}, joins}};
    for (unsigned c = 2; c <= 3; ++c)
        ins.push_back({c, {SO_IPVIDEO}, {}});
    g.Device(L"DEC", RT_NDECOLLATOR, L"dec", ins, {{1, {7}}, {2, {7}}});
    g.Device(L"DEC4", RT_NDECOLLATOR, L"dec",
             {{1, {SO_IPVIDEO}, joins}, {2, {SO_IPVIDEO}}, {3, {SO_IPVIDEO}}, {4, {SO_IPVIDEO}}}, {{1, {7}}});
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {7}, {Join(L"DEC", RT_NDECOLLATOR, 1)}}}, {});
    g.Device(L"Q", RT_PROCESSOR, L"proc", {{1, {7}, {Join(L"DEC4", RT_NDECOLLATOR, 1)}}}, {});
    g.Add();
    std::wstring s1 = L"IP1", s2 = L"IP2", s3 = L"IP3", p = L"P";
    std::list<SPathSource> sources{SPathSource(&s1, -1, SPathSource::CT_OUTPORT),
                                   SPathSource(&s2, -1, SPathSource::CT_OUTPORT),
                                   SPathSource(&s3, -1, SPathSource::CT_OUTPORT)};
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&p}};
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(DllSPathGetSource2MultiDev(sources, targets, roads), MakeSPathResult(0));
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"IP1>P(1)", L"IP2>P(1)", L"IP3>P(1)"}));
    std::wstring q = L"Q";
    std::set<SPATH_DEVICE_KEY> misfit{SPATH_DEVICE_KEY{&q}};
    std::list<WND_SPATH_NODE> none;
    EXPECT_EQ(DllSPathGetSource2MultiDev(sources, misfit, none), kNoRoad);
    EXPECT_TRUE(AllFree());
}
