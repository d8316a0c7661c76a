// The road search over hand-made graphs: which road a search takes, what
// it answers when there is none, and that a search leaves no count behind.
#include "graph_fixture.h"
#include "search_p.h"

using namespace seektest;

namespace {

SPATHRESULT Search(const std::wstring &signal, const std::wstring &target, std::list<WND_SPATH_NODE> &roads)
{
    return DllSPathGetSignal2Dev(signal, target, roads);
}

} // namespace

class RoadSearch : public FinderTest {};

TEST_F(RoadSearch, ACapturedRoadSendsTheNextSignalThroughTheOtherOutput)
{
    Graph g;
    TwoSignals(g);
    std::list<WND_SPATH_NODE> first, alone, second;
    // Searched without any capture, S2 gets output 1. This is the baseline that shows the later
    // move to output 2 comes from the capture of S1's road and not from the graph.
    ASSERT_EQ(Search(L"S2", L"P", alone), MakeSPathResult(0));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(Describe(alone.front()), L"S2>M(2,1)>P(1)"); // without a capture: output 1
    EXPECT_TRUE(AllFree());

    ASSERT_EQ(Search(L"S1", L"P", first), MakeSPathResult(0));
    EXPECT_EQ(Describe(first.front()), L"S1>M(1,1)>P(1)");
    EXPECT_EQ(first.front().src.type, RT_SIGNAL);
    EXPECT_EQ(first.front().dest.type, RT_PROCESSOR);
    DllSPathCaptureRoad(first, &OwnerA, nullptr);

    ASSERT_EQ(Search(L"S2", L"P", second), MakeSPathResult(0));
    EXPECT_EQ(Describe(second.front()), L"S2>M(2,2)>P(2)");
    // Only the captured road counts. The second search found a road over output 2 but left no hold
    // on it, so that count is still 0.
    EXPECT_EQ(UseCount(L"M", 1), 1);
    EXPECT_EQ(UseCount(L"M", 2), 0);
    DllSPathReleaseRoad(first, &OwnerA);
    EXPECT_TRUE(AllFree());
}

TEST_F(RoadSearch, AnOutputTakesOnlyItsAvailableInputs)
{
    Graph g;
    TwoSignals(g, {2});
    std::list<WND_SPATH_NODE> roads;
    // S1 enters M by input 1. P's first choice would be M's output 1, but that output accepts
    // input 2 alone, so the search moves on to output 2 and P's input 2.
    ASSERT_EQ(Search(L"S1", L"P", roads), MakeSPathResult(0));
    EXPECT_EQ(Describe(roads.front()), L"S1>M(1,2)>P(2)"); // output 1 only takes input 2
}

TEST_F(RoadSearch, ErrorsAndUnchangedCounts)
{
    Graph g;
    TwoSignals(g);
    g.Signal(L"lonely", 1);
    // M1 and M2 each have the other as their only join, and Q hangs below M1. Climbing from Q goes
    // round in this loop without meeting a signal, so the search has to notice the repetition to
    // end at all.
    g.Device(L"M1", RT_MATRIX, L"mx", {{1, {1}, {Join(L"M2", RT_MATRIX, 1)}}}, {{1, {1}, {}}});
    g.Device(L"M2", RT_MATRIX, L"mx", {{1, {1}, {Join(L"M1", RT_MATRIX, 1)}}}, {{1, {1}, {}}});
    g.Device(L"Q", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"M1", RT_MATRIX, 1)}}}, {});
    g.Add();

    std::list<WND_SPATH_NODE> roads;
    EXPECT_EQ(Search(L"S1", L"Q", roads), 0x0008000100001003ull); // a cycle and no source
    // The signal exists but no input joins it, which is answered as no road (0x1003). An unknown
    // or empty target, tried next, has its own code, 0x1001.
    EXPECT_EQ(Search(L"lonely", L"P", roads), 0x0008000100001003ull);
    EXPECT_EQ(Search(L"S1", L"nowhere", roads), 0x0008000100001001ull);
    EXPECT_TRUE(roads.empty());
    std::set<SPATH_DEVICE_KEY> none;
    EXPECT_EQ(DllSPathGetSignal2MultiDev(L"S1", none, roads), 0x0008000100001001ull);

    // The key holds a pointer to the id, so the string has to outlive the calls that read the set.
    // It is deleted after the last of them, and the checks in between are non-fatal so that the
    // delete is reached.
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{new std::wstring(L"P")}};
    // The target is valid here; the empty source list alone leads to 0x1004. An unknown start
    // device gives 0x1002 on the next line.
    EXPECT_EQ(DllSPathGetSource2MultiDev({}, targets, roads), 0x0008000100001004ull);
    EXPECT_EQ(DllSPathGetInport2Dev(L"nowhere", 1, L"P", roads), 0x0008000100001002ull);
    delete targets.begin()->id;
    EXPECT_TRUE(roads.empty());
    EXPECT_TRUE(AllFree());
}

TEST_F(RoadSearch, AllTargetsOrNone)
{
    Graph g;
    TwoSignals(g);
    // R can be reached over M's output 2 alone, while P has inputs from both outputs. Z has no
    // inputs, so no search can reach it.
    g.Device(L"R", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"M", RT_MATRIX, 2)}}}, {});
    g.Device(L"Z", RT_PROCESSOR, L"proc", {}, {});
    g.Add();
    std::wstring p = L"P", r = L"R", z = L"Z";
    std::set<SPATH_DEVICE_KEY> both{SPATH_DEVICE_KEY{&p}, SPATH_DEVICE_KEY{&r}};
    std::list<WND_SPATH_NODE> roads;
    // One signal may leave M by two outputs at once: both roads use input 1 and differ only in the
    // output.
    ASSERT_EQ(DllSPathGetSignal2MultiDev(L"S1", both, roads), MakeSPathResult(0));
    ASSERT_EQ(roads.size(), 2u);
    // P in id order first takes output 1; R can only use output 2.
    EXPECT_EQ(Describe(roads.front()), L"S1>M(1,1)>P(1)");
    EXPECT_EQ(Describe(roads.back()), L"S1>M(1,2)>R(1)");
    EXPECT_TRUE(AllFree());

    std::set<SPATH_DEVICE_KEY> withDead{SPATH_DEVICE_KEY{&p}, SPATH_DEVICE_KEY{&z}};
    std::list<WND_SPATH_NODE> none;
    // P by itself would get a road, as above. Because Z cannot, P's road is dropped too and the
    // hold the search had on M is given back.
    EXPECT_EQ(DllSPathGetSignal2MultiDev(L"S1", withDead, none), 0x0008000100001003ull);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(AllFree());
}

TEST_F(RoadSearch, RuleRefusalsSteerTheSearch)
{
    // M refuses input 1 as taken by another source: the road takes input 2.
    struct RefuseInput1 : CInportRule {
        // A result of 0 lets the link pass. Both inputs of M join the same signal, so refusing
        // input 1 still leaves a road by input 2.
        SPATHRESULT CheckLink(unsigned in, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT,
                              const ISPathHeadwater *) const override
        {
            return in == 1 ? MakeSPathResult(kSPathInputBusy) : 0;
        }
    };
    Graph g;
    g.Signal(L"S", 1);
    auto &m = g.Device(L"M", RT_MATRIX, L"mx",
                       {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}, {2, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}, {}}});
    m.rule = std::make_shared<RefuseInput1>();
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"M", RT_MATRIX, 1)}}}, {});
    g.Add();
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(Search(L"S", L"P", roads), MakeSPathResult(0));
    EXPECT_EQ(Describe(roads.front()), L"S>M(2,1)>P(1)");
}

TEST_F(RoadSearch, OutputRefusalBlamesTheUpstreamOutput)
{
    struct RefuseFromOutput1 : CInportRule {
        // Here the refusal depends on the upstream port described by the headwater, not on the
        // input asked about. A link without a headwater is let through.
        SPATHRESULT CheckLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *h) const override
        {
            ++asked;
            return h && h->GetOutport() == 1 ? MakeSPathResult(kSPathOutputUsed) : 0;
        }
        // CheckLink is const, so the call counter must be mutable. The test keeps its own shared
        // pointer to the rule to read the counter after the search.
        mutable int asked = 0;
    };
    auto rule = std::make_shared<RefuseFromOutput1>();
    Graph g;
    TwoSignals(g, {}, nullptr, rule);
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(Search(L"S1", L"P", roads), MakeSPathResult(0));
    EXPECT_EQ(Describe(roads.front()), L"S1>M(1,2)>P(2)");
    // The exact count matters: asking about output 1 again would give 3 even though the road found
    // would be the same.
    EXPECT_EQ(rule->asked, 2); // output 1 once, then output 2; no second try of output 1
}

TEST_F(RoadSearch, InputAndOutputPortStarts)
{
    Graph g;
    TwoSignals(g);
    std::list<WND_SPATH_NODE> fromInput, fromOutput;
    // Begun at an input, the road still passes through M: the device stands both as source, with
    // the input as its channel, and as the first hop from input 2 to output 1.
    ASSERT_EQ(DllSPathGetInport2Dev(L"M", 2, L"P", fromInput), MakeSPathResult(0));
    ASSERT_EQ(fromInput.size(), 1u);
    EXPECT_EQ(Describe(fromInput.front()), L"M>M(2,1)>P(1)");
    EXPECT_EQ(fromInput.front().src.channel, 2u);
    // The input's own joins are back after the search.
    EXPECT_EQ(Node(L"M")->inports.at(2).headwaters.begin()->id, L"S2");

    // Begun at an output, the crosspoint inside M is not part of the road. Output 2 is given, so P
    // can only be entered by input 2 and the road has no hop.
    ASSERT_EQ(DllSPathGetOutport2Dev(L"M", 2, L"P", fromOutput), MakeSPathResult(0));
    EXPECT_EQ(Describe(fromOutput.front()), L"M>P(2)");
    EXPECT_TRUE(AllFree());

    std::list<WND_SPATH_NODE> toPort;
    // Naming P's input 2 forces M's output 2; left free, S2 would take output 1 into input 1.
    ASSERT_EQ(DllSPathGetSignal2DevInport(L"S2", L"P", 2, toPort), MakeSPathResult(0));
    EXPECT_EQ(Describe(toPort.front()), L"S2>M(2,2)>P(2)");
}

TEST_F(RoadSearch, LongChainsAreFoundAndEndlessOnesStop)
{
    // Builds a signal, n matrices in a row and a processor at the end. The prefix keeps the ids of
    // the two chains apart, as both stay in the graph. The Graph object ends with the lambda,
    // while the searches that follow use what Add() put in place.
    auto chain = [](int n, const std::wstring &prefix) {
        Graph g;
        g.Signal(prefix + L"S", 1);
        std::wstring prev = prefix + L"S";
        // The first matrix joins the signal, with port -1; from then on each joins output 1 of the
        // one before it. With n = 20, M0 takes the signal and M19 feeds the processor.
        int prevType = RT_SIGNAL, prevPort = -1;
        for (int i = 0; i < n; ++i) {
            std::wstring id = prefix + L"M" + std::to_wstring(i);
            g.Device(id, RT_MATRIX, L"mx", {{1, {1}, {Join(prev, prevType, prevPort)}}}, {{1, {1}, {}}});
            prev = id;
            prevType = RT_MATRIX;
            prevPort = 1;
        }
        g.Device(prefix + L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(prev, RT_MATRIX, 1)}}}, {});
        g.Add();
    };
    chain(20, L"a");
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(Search(L"aS", L"aP", roads), MakeSPathResult(0));
    EXPECT_EQ(roads.front().routing.size(), 20u);
    chain(100, L"b");
    EXPECT_EQ(Search(L"bS", L"bP", roads), 0x0008000100001003ull); // past the depth limit
    // The list still holds the one road from the first chain: a failed search neither adds to it
    // nor empties it.
    EXPECT_EQ(roads.size(), 1u);
    EXPECT_TRUE(AllFree());
}

TEST_F(RoadSearch, SameAnswerOnEveryRun)
{
    Graph g;
    TwoSignals(g);
    g.Device(L"R", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"M", RT_MATRIX, 2)}}, {2, {1}, {Join(L"M", RT_MATRIX, 1)}}},
             {});
    g.Add();
    std::wstring p = L"P", r = L"R";
    // The set orders its keys by id, so the order of insertion, R before P, has no effect on which
    // target is served first.
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&r}, SPATH_DEVICE_KEY{&p}};
    std::list<WND_SPATH_NODE> first;
    ASSERT_EQ(DllSPathGetSignal2MultiDev(L"S2", targets, first), MakeSPathResult(0));
    for (int i = 0; i < 20; ++i) {
        std::list<WND_SPATH_NODE> again;
        ASSERT_EQ(DllSPathGetSignal2MultiDev(L"S2", targets, again), MakeSPathResult(0));
        // Whole lists are compared, including the order of the roads. A hold left behind by one
        // run could steer the next to another output and show up here.
        EXPECT_EQ(again, first);
    }
    EXPECT_TRUE(AllFree());
}

TEST_F(RoadSearch, StepBudgetEndsASearchAndGivesItsCapturesBack)
{
    Graph g;
    TwoSignals(g);
    std::wstring s1 = L"S1";
    SPathSource source(&s1, -1, SPathSource::CT_OUTPORT);
    for (long budget : {1L, 2L, 200000L}) {
        // Each budget gets a new context, since the steps used and the exhausted flag are kept in
        // it.
        seekpath::SearchContext ctx;
        ctx.source = &source;
        ctx.source_node = Node(L"S1");
        ctx.step_budget = budget;
        std::list<WND_SPATH_NODE> roads;
        std::list<std::unique_ptr<SPATH_ROAD_PIECE>> held;
        // The -1 leaves the choice of P's input to the search. The hops go into held, and their
        // counts on the devices last as long as these objects do.
        SPATHRESULT r = seekpath::ExpandDevice(ctx, Node(L"P"), -1, roads, held);
        // M and S1 cost one step each, so a budget of 1 ends the search after M. The hop already
        // held on M must then be gone from the list, while budgets of 2 and 200000 find the road.
        if (budget < 2) { // the road needs two levels: M and S1
            EXPECT_EQ(r, 0x0008000100001003ull) << budget;
            EXPECT_TRUE(ctx.exhausted);
            EXPECT_TRUE(held.empty());
        } else {
            EXPECT_EQ(r, MakeSPathResult(0));
            EXPECT_EQ(UseCount(L"M", 1), 1); // held while the hops live
        }
        // Destroying the hops gives the counts back; the search itself does not do so when it
        // succeeds.
        held.clear();
        EXPECT_TRUE(AllFree());
    }
}

// A join to a device the graph does not hold yet is passed over, and found
// once the device is added.
TEST_F(RoadSearch, JoinToAMissingDeviceIsFoundOnceItIsAdded)
{
    Graph g;
    g.Signal(L"S", 1);
    g.Device(L"P", RT_PROCDISPLAY, L"disp", {{1, {1}, {Join(L"later", RT_MATRIX, 1)}}}, {});
    g.Add();
    std::list<WND_SPATH_NODE> roads;
    EXPECT_EQ(Search(L"S", L"P", roads), 0x0008000100001003ull);
    // The same search is repeated to show that a first failure does not change the answer. Nor may
    // it be remembered past the arrival of the device, which the last search checks.
    EXPECT_EQ(Search(L"S", L"P", roads), 0x0008000100001003ull);
    // A second Graph adds to what is already there, so S and P remain and only the missing device
    // is new.
    Graph more;
    more.Device(L"later", RT_MATRIX, L"mx", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}, {}}});
    more.Add();
    ASSERT_EQ(Search(L"S", L"P", roads), MakeSPathResult(0));
    EXPECT_EQ(Describe(roads.front()), L"S>later(1,1)>P(1)");
}

// In a mesh with cycles and no road, every device is tried once and then
// known dead: the search ends long before its step budget.
TEST_F(RoadSearch, MeshWithoutARoadIsPrunedNotExhausted)
{
    Graph g;
    g.Signal(L"S", 1);
    for (int m = 0; m < 30; ++m) {
        std::vector<In> ins;
        std::vector<Out> outs;
        for (unsigned p = 1; p <= 4; ++p) {
            // Spreads the joins over the mesh by arithmetic, so it is the same on each run. For G0
            // the four inputs come from G11, G22, G3 and G14, at outputs 2, 3, 4 and 1. No join
            // names S, hence no road can exist.
            int from = (m * 7 + static_cast<int>(p) * 11) % 30;
            ins.push_back({p, {1}, {Join(L"G" + std::to_wstring(from), RT_MATRIX, 1 + (m + static_cast<int>(p)) % 4)}});
            outs.push_back({p, {1}});
        }
        g.Device(L"G" + std::to_wstring(m), RT_MATRIX, L"mx", ins, outs);
    }
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"G0", RT_MATRIX, 1)}}}, {});
    g.Add();
    std::wstring s = L"S";
    SPathSource source(&s, -1, SPathSource::CT_OUTPORT);
    seekpath::SearchContext ctx;
    ctx.source = &source;
    ctx.source_node = Node(L"S");
    std::list<WND_SPATH_NODE> roads;
    std::list<std::unique_ptr<SPATH_ROAD_PIECE>> held;
    EXPECT_EQ(seekpath::ExpandDevice(ctx, Node(L"P"), -1, roads, held), 0x0008000100001003ull);
    EXPECT_FALSE(ctx.exhausted);
    // Four inputs a device would give up to 4^5 = 1024 paths by the fifth level if dead devices
    // were climbed again. Staying below 1000 steps for 30 matrices shows that they are not.
    EXPECT_LT(ctx.steps, 1000);
    EXPECT_TRUE(AllFree());
}

// A distributor whose input feeds two outputs: both roads, the found road
// first; without the second output there is no road.
TEST_F(RoadSearch, DistributorInputFeedsBothOutputs)
{
    for (bool secondOutput : {true, false}) {
        // Starts each round afresh, because both rounds use the same ids with different outputs on
        // DI.
        SetUp();
        Graph g;
        g.Signal(L"S", 1);
        std::vector<Out> outs{{1, {1}}};
        if (secondOutput)
            outs.push_back({2, {1}});
        auto &d =
            g.Device<SPathDistributor>(L"DI", RT_DISTRIBUTOR, L"dist", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, outs);
        // Makes one input of the distributor need two outputs. A road through output 1 is then
        // only acceptable together with one through output 2.
        d.port_signal_count = TwoOutputs;
        g.Device(L"P", RT_PROCESSOR, L"proc",
                 {{1, {1}, {Join(L"DI", RT_DISTRIBUTOR, 1)}}, {2, {1}, {Join(L"DI", RT_DISTRIBUTOR, 2)}}}, {});
        g.Add();
        std::list<WND_SPATH_NODE> roads;
        if (!secondOutput) {
            // Output 1 could carry a road into P's input 1, but half of the pair is not enough, so
            // nothing is returned or held.
            EXPECT_EQ(Search(L"S", L"P", roads), 0x0008000100001003ull);
            EXPECT_TRUE(roads.empty());
            EXPECT_TRUE(AllFree());
            continue;
        }
        ASSERT_EQ(Search(L"S", L"P", roads), MakeSPathResult(0));
        ASSERT_EQ(roads.size(), 2u);
        EXPECT_EQ(Describe(roads.front()), L"S>DI(1,1)>P(1)");
        EXPECT_EQ(Describe(roads.back()), L"S>DI(1,2)>P(2)");
        // The added road is complete in itself: it starts at the signal like the first, not at the
        // distributor where the two part.
        EXPECT_EQ(roads.back().src.type, RT_SIGNAL);
        EXPECT_TRUE(AllFree());
        // Captured, both outputs are counted and freed again.
        DllSPathCaptureRoad(roads, &OwnerA, nullptr);
        EXPECT_EQ(UseCount(L"DI", 1), 1);
        EXPECT_EQ(UseCount(L"DI", 2), 1);
        DllSPathReleaseRoad(roads, &OwnerA);
        EXPECT_TRUE(AllFree());
    }
}
