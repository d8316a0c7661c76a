// What one level of the road search hands its candidate collection and
// what it keeps for the levels after it: the device where the road must end
// is preferred and never made dead, the served further channels of an input
// let encoder outputs of any class be collected, and the further roads of a
// target ask the rules afresh in each run.
#include "graph_fixture.h"
#include "groups_p.h"

using namespace seektest;
using namespace seekpath;

namespace {

// One further road from T to U's output 1, searched as a cube window's
// further roads are.
SPATHRESULT FurtherRoad(const std::wstring &target, std::list<WND_SPATH_NODE> &roads, HeldHops &held, int count = 1)
{
    SearchContext outer;
    return SeekFurtherRoads(outer, L"U", 1, count, Node(target), roads, held, {});
}

// Refuses one input as busy.
struct RefuseInput : CInportRule {
    explicit RefuseInput(unsigned in) : input(in) {}
    SPATHRESULT CheckLink(unsigned in, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) const override
    {
        return in == input ? MakeSPathResult(kSPathInputBusy) : 0;
    }
    unsigned input;
};

} // namespace

class UpstreamLevel : public FinderTest {};

// D's output can be fed from X (input 1, tried first in bucket order) or
// straight from U's output 1 (input 2); X is fed by U's output 1 as well.
// Where the road must end at U, the level at D takes U's join.
TEST_F(UpstreamLevel, TheDeviceWhereTheRoadEndsIsPreferred)
{
    Graph g;
    g.Device(L"U", RT_PROCESSOR, L"proc", {}, {{1, {1}}});
    g.Device(L"X", RT_MATRIX, L"mx", {{1, {1}, {Join(L"U", RT_PROCESSOR, 1)}}}, {{1, {1}}});
    g.Device(L"D", RT_MATRIX, L"mx", {{1, {1}, {Join(L"X", RT_MATRIX, 1)}}, {2, {1}, {Join(L"U", RT_PROCESSOR, 1)}}},
             {{1, {1}}});
    g.Device(L"T", RT_PROCDISPLAY, L"disp", {{1, {1}, {Join(L"D", RT_MATRIX, 1)}}}, {});
    g.Add();

    // The source's device (a search from U's output 1) ...
    std::list<WND_SPATH_NODE> fromOutput;
    ASSERT_EQ(DllSPathGetOutport2Dev(L"U", 1, L"T", fromOutput), kOk);
    EXPECT_EQ(DescribeAll(fromOutput), (std::vector<std::wstring>{L"U>D(2,1)>T(1)"}));
    EXPECT_TRUE(AllFree());

    // ... and the wanted device of a further road.
    std::list<WND_SPATH_NODE> further;
    HeldHops held;
    ASSERT_EQ(FurtherRoad(L"T", further, held), kOk);
    EXPECT_EQ(DescribeAll(further), (std::vector<std::wstring>{L"U>D(2,1)>T(1)"}));
    held.clear();
    EXPECT_TRUE(AllFree());

    // A signal joined straight to a device: the device's other joins are
    // not tried, not even when its rule refuses the signal's.
    for (bool refused : {false, true}) {
        SetUp();
        Graph s;
        s.Signal(L"S", 1);
        s.Device(L"Y", RT_MATRIX, L"mx", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}});
        auto &e = s.Device(L"E", RT_MATRIX, L"mx",
                           {{1, {1}, {Join(L"Y", RT_MATRIX, 1)}}, {2, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}});
        if (refused)
            e.rule = std::make_shared<RefuseInput>(2);
        s.Device(L"W", RT_PROCDISPLAY, L"disp", {{1, {1}, {Join(L"E", RT_MATRIX, 1)}}}, {});
        s.Add();
        std::list<WND_SPATH_NODE> fromSignal;
        if (refused) {
            EXPECT_EQ(DllSPathGetSignal2Dev(L"S", L"W", fromSignal), kNoRoad);
        } else {
            ASSERT_EQ(DllSPathGetSignal2Dev(L"S", L"W", fromSignal), kOk);
            EXPECT_EQ(DescribeAll(fromSignal), (std::vector<std::wstring>{L"S>E(2,1)>W(1)"}));
        }
        EXPECT_TRUE(AllFree());
    }
}

// Matrix M's input 1 reaches U by U's output 2, which is not the wanted end
// and has nothing upstream; that failure must not make U dead, or M's input
// 2, fed by U's output 1, is passed over.
TEST_F(UpstreamLevel, TheWantedDeviceIsNeverMadeDead)
{
    Graph g;
    g.Device(L"U", RT_PROCESSOR, L"proc", {}, {{1, {1}}, {2, {1}}});
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {1}, {Join(L"U", RT_PROCESSOR, 2)}}, {2, {1}, {Join(L"U", RT_PROCESSOR, 1)}}},
             {{1, {1}}});
    g.Device(L"T", RT_PROCDISPLAY, L"disp", {{1, {1}, {Join(L"M", RT_MATRIX, 1)}}}, {});
    g.Add();
    std::list<WND_SPATH_NODE> roads;
    HeldHops held;
    ASSERT_EQ(FurtherRoad(L"T", roads, held), kOk);
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"U>M(2,1)>T(1)"}));
}

namespace {

int FirstInputFeedsTwo(const std::wstring &, unsigned input) { return input == 1 ? 2 : 1; }

} // namespace

// Distributor DI's input 1 (the signal through matrix A) feeds both its outputs: the road to
// T's input 1 and the further channel to T's input 2 are found, then DI's
// rule refuses input 1. The level goes on with input 2, fed by X, which an
// encoder output of class 3 feeds: a class no signal kind takes while the
// output is free. With the further channels served just before, it is
// collected and the road goes through it; without them (the encoder's output
// in use is judged by no class either) there would be no road.
TEST_F(UpstreamLevel, ServedFurtherChannelsLetAnEncoderOfAnyClassFeedTheNextTry)
{
    Graph g;
    g.Signal(L"S", 1);
    g.Device(L"A", RT_MATRIX, L"mx", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}});
    g.Device(L"E", RT_PROCESSOR, L"Moravik DYRK3000", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}},
             {{0x60, {1}, {}, L"Encoder"}});
    g.Device(L"X", RT_MATRIX, L"mx", {{1, {1}, {Join(L"E", RT_PROCESSOR, 0x60)}}}, {{1, {1}}});
    auto &di = g.Device<SPathDistributor>(L"DI", RT_DISTRIBUTOR, L"dist",
                                          {{1, {1}, {Join(L"A", RT_MATRIX, 1)}}, {2, {1}, {Join(L"X", RT_MATRIX, 1)}}},
                                          {{1, {1}}, {2, {1}}});
    di.port_signal_count = FirstInputFeedsTwo;
    di.rule = std::make_shared<RefuseInput>(1);
    g.Device(L"T", RT_PROCESSOR, L"proc",
             {{1, {1}, {Join(L"DI", RT_DISTRIBUTOR, 1)}}, {2, {1}, {Join(L"DI", RT_DISTRIBUTOR, 2)}}}, {});
    g.Add();

    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(DllSPathGetSignal2Dev(L"S", L"T", roads), kOk);
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"S>E(1,96)>X(1,1)>DI(2,1)>T(1)"}));
    EXPECT_TRUE(AllFree());

    // Served channels belong to the step that served them: a step begins
    // each pass without them, and gives the caller's value back. Q is fed by
    // X alone, so the encoder output is not collected for it.
    Graph q;
    q.Device(L"Q", RT_PROCDISPLAY, L"disp", {{1, {1}, {Join(L"X", RT_MATRIX, 1)}}}, {});
    q.Add();
    const std::wstring s = L"S";
    const SPathSource source(&s, -1, SPathSource::CT_OUTPORT);
    SearchContext ctx;
    ctx.source = &source;
    ctx.channels_served = true;
    std::list<WND_SPATH_NODE> none;
    HeldHops held;
    EXPECT_EQ(ExpandDevice(ctx, Node(L"Q"), -1, none, held), kNoRoad);
    EXPECT_TRUE(ctx.channels_served);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(AllFree());
}

namespace {

// Refuses input 1 the first time it is asked (the input was busy a moment).
struct RefuseInput1Once : CInportRule {
    SPATHRESULT CheckLink(unsigned in, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) const override
    {
        if (in != 1 || refused)
            return 0;
        refused = true;
        return MakeSPathResult(kSPathInputBusy);
    }
    mutable bool refused = false;
};

} // namespace

// Two further roads from T to U's output 1, both through matrix X, whose
// inputs 1 and 2 are both fed by U's output 1. X's rule refuses input 1 in
// the first run, which takes input 2; the second run asks again and gets
// input 1, while the first run's road stays held.
TEST_F(UpstreamLevel, EachFurtherRoadAsksTheRulesAfresh)
{
    Graph g;
    g.Device(L"U", RT_PROCESSOR, L"proc", {}, {{1, {1}}});
    auto &x = g.Device(L"X", RT_MATRIX, L"mx",
                       {{1, {1}, {Join(L"U", RT_PROCESSOR, 1)}}, {2, {1}, {Join(L"U", RT_PROCESSOR, 1)}}},
                       {{1, {1}}, {2, {1}}});
    auto rule = std::make_shared<RefuseInput1Once>();
    x.rule = rule;
    g.Device(L"T", RT_PROCDISPLAY, L"disp",
             {{1, {1}, {Join(L"X", RT_MATRIX, 1)}}, {2, {1}, {Join(L"X", RT_MATRIX, 2)}}}, {});
    g.Add();
    std::list<WND_SPATH_NODE> roads;
    HeldHops held;
    ASSERT_EQ(FurtherRoad(L"T", roads, held, 2), kOk);
    EXPECT_TRUE(rule->refused);
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"U>X(2,1)>T(1)", L"U>X(1,2)>T(2)"}));
    EXPECT_EQ(UseCount(L"X", 1), 1);
    EXPECT_EQ(UseCount(L"X", 2), 1);
    held.clear();
    EXPECT_TRUE(AllFree());
}

// ---- what a first step gives each search it starts ---------------------------------

namespace {

std::wstring OneRoad(const std::list<WND_SPATH_NODE> &roads)
{
    return roads.size() == 1 ? Describe(roads.front()) : L"(" + std::to_wstring(roads.size()) + L" roads)";
}

// A first step for targets searched from signal S, with the given upstream
// set and noFurtherChannels; its held hops are dropped at once.
SPATHRESULT StepFromS(const std::wstring &target, std::list<WND_SPATH_NODE> &roads,
                      const std::set<const CSPathDevice *> &upstream = {}, bool noFurther = false)
{
    const std::wstring s = L"S";
    const SPathSource source(&s, -1, SPathSource::CT_OUTPORT);
    SearchContext ctx;
    ctx.source = &source;
    ctx.upstream = upstream;
    ctx.no_further = noFurther;
    HeldHops held;
    return ExpandDevice(ctx, Node(target), -1, roads, held);
}

// Supports the devices of model "mB" on its IP-video inputs.
struct SupportsB : CInportRule {
    void GetSupportModel(std::set<std::wstring> &models, std::set<std::wstring> *, bool) const override
    {
        models.insert(L"mB");
    }
};

} // namespace

class FirstStep : public FinderTest {};

// Processor X's output 1 carries IP video, which an APP signal may not feed:
// T1's search fails at X (free, so X is dead for that search) and goes
// through M. T2 is reached only through X's output 2: what T1's step learned
// dies with it, so T2 still has its road.
TEST_F(FirstStep, ADeadDeviceLastsOnlyThePassThatFoundIt)
{
    Graph g;
    g.Signal(L"S", SO_APP);
    g.Device(L"X", RT_PROCESSOR, L"proc", {{1, {SO_APP}, {Join(L"S", RT_SIGNAL, -1)}}},
             {{1, {SO_IPVIDEO}}, {2, {SO_APP}}});
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {SO_APP}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {SO_APP}}});
    g.Device(L"T1", RT_DVR, L"dvr",
             {{1, {SO_APP}, {Join(L"X", RT_PROCESSOR, 1)}}, {2, {SO_APP}, {Join(L"M", RT_MATRIX, 1)}}}, {});
    g.Device(L"T2", RT_DVR, L"dvr", {{1, {SO_APP}, {Join(L"X", RT_PROCESSOR, 2)}}}, {});
    g.Add();

    std::wstring t1 = L"T1", t2 = L"T2";
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(DllSPathGetSignal2MultiDev(L"S", {SPATH_DEVICE_KEY{&t1}, SPATH_DEVICE_KEY{&t2}}, roads), kOk);
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"S>M(1,1)>T1(2)", L"S>X(1,2)>T2(1)"}));
    EXPECT_TRUE(AllFree());

    // The step gives its caller back the dead devices it was given.
    const std::wstring s = L"S";
    const SPathSource source(&s, -1, SPathSource::CT_OUTPORT);
    SearchContext ctx;
    ctx.source = &source;
    std::list<WND_SPATH_NODE> one;
    HeldHops held;
    ASSERT_EQ(ExpandDevice(ctx, Node(L"T1"), 1, one, held), kNoRoad);
    EXPECT_TRUE(ctx.dead.empty());
}

namespace {

int FirstInputFeedsTwoOutputs(const std::wstring &, unsigned input) { return input == 1 ? 2 : 1; }

} // namespace

// DVS V's input 1 feeds its outputs 1 and 2; T1 is fed by output 1 but
// nothing brings output 2 to T1, so the further channel fails and V is
// excluded; T1 goes through M. T2 is reached through W from V's output 3
// (input 2, one output): the exclusion belonged to T1's candidate alone.
TEST_F(FirstStep, ExcludedDevicesLastOnlyTheCandidateThatExcludedThem)
{
    Graph g;
    g.Signal(L"S", 1);
    g.Device(L"V", RT_DVS, L"dvs", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}, {2, {1}, {Join(L"S", RT_SIGNAL, -1)}}},
             {{1, {1}, {1}}, {2, {1}, {1}}, {3, {1}, {2}}});
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}});
    g.Device(L"W", RT_MATRIX, L"mx", {{1, {1}, {Join(L"V", RT_DVS, 3)}}}, {{1, {1}}});
    g.Device(L"T1", RT_DVR, L"dvr", {{1, {1}, {Join(L"V", RT_DVS, 1)}}, {2, {1}, {Join(L"M", RT_MATRIX, 1)}}}, {});
    g.Device(L"T2", RT_DVR, L"dvr", {{1, {1}, {Join(L"W", RT_MATRIX, 1)}}}, {});
    g.Add();
    Node(L"V")->port_signal_count = FirstInputFeedsTwoOutputs;

    std::wstring t1 = L"T1", t2 = L"T2";
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(DllSPathGetSignal2MultiDev(L"S", {SPATH_DEVICE_KEY{&t1}, SPATH_DEVICE_KEY{&t2}}, roads), kOk);
    EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"S>M(1,1)>T1(2)", L"S>V(2,3)>W(1,1)>T2(1)"}));
    EXPECT_TRUE(AllFree());
}

// Dyrk processor E's free output 1 lists inputs 1 (IP video) and 2. A
// search restricted to a group's upstream devices takes only the input that
// is not IP video; an unrestricted one takes the IP-video join first.
TEST_F(FirstStep, ARestrictedSearchLeavesTheIpVideoInputsOfAFreeOutput)
{
    Graph g;
    g.Signal(L"S", 1);
    g.Device(L"E", RT_PROCESSOR, L"Moravik DYRK3000",
             {{1, {SO_IPVIDEO}, {Join(L"S", RT_SIGNAL, -1)}}, {2, {1}, {Join(L"S", RT_SIGNAL, -1)}}},
             {{1, {1}, {1, 2}}});
    g.Device(L"T", RT_DVR, L"dvr", {{1, {1}, {Join(L"E", RT_PROCESSOR, 1)}}}, {});
    g.Add();
    ASSERT_TRUE(Node(L"E")->dyrk_family);

    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(StepFromS(L"T", roads), kOk);
    EXPECT_EQ(OneRoad(roads), L"S>E(1,1)>T(1)");
    EXPECT_TRUE(AllFree());

    roads.clear();
    ASSERT_EQ(StepFromS(L"T", roads, {Node(L"E").get()}), kOk);
    EXPECT_EQ(OneRoad(roads), L"S>E(2,1)>T(1)");
    EXPECT_TRUE(AllFree());
}

// An IP-video input joined to matrices A (model "mA") and B ("mB"): a rule
// that supports "mB" puts B's join before A's, at the target (the first
// step's model sets) and at a level above it (the level's own).
TEST_F(FirstStep, TheRulesModelSetsOrderTheIpVideoJoins)
{
    for (bool atTarget : {true, false}) {
        SCOPED_TRACE(atTarget ? "at the target" : "one level up");
        for (bool supported : {false, true}) {
            SetUp();
            Graph g;
            g.Signal(L"S", 1);
            g.Device(L"A", RT_MATRIX, L"mA", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}});
            g.Device(L"B", RT_MATRIX, L"mB", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}});
            const std::vector<In> ins{{1, {SO_IPVIDEO}, {Join(L"A", RT_MATRIX, 1), Join(L"B", RT_MATRIX, 1)}}};
            auto &ipvideo = atTarget ? g.Device(L"T", RT_DVR, L"dvr", ins, {})
                                     : g.Device(L"D", RT_MATRIX, L"mx", ins, {{1, {1}}});
            if (supported)
                ipvideo.rule = std::make_shared<SupportsB>();
            if (!atTarget)
                g.Device(L"T", RT_DVR, L"dvr", {{1, {1}, {Join(L"D", RT_MATRIX, 1)}}}, {});
            g.Add();
            std::list<WND_SPATH_NODE> roads;
            ASSERT_EQ(StepFromS(L"T", roads), kOk);
            const std::wstring via = supported ? L"S>B(1,1)>" : L"S>A(1,1)>";
            EXPECT_EQ(OneRoad(roads), via + (atTarget ? L"T(1)" : L"D(1,1)>T(1)"));
            EXPECT_TRUE(AllFree());
        }
    }
}

// Matrix D's output 1 is a special IP channel; E's input 1, fed by S, is
// one too. A search begun at D's output 1 without relaxing takes E's input
// because the output below E is special; without that flag E offers
// nothing and the road goes through M.
TEST_F(FirstStep, ASpecialIpOutputLetsTheLevelAboveTakeSpecialIpInputs)
{
    for (bool specialOutput : {true, false}) {
        SCOPED_TRACE(specialOutput ? "special output" : "ordinary output");
        SetUp();
        Graph g;
        g.Signal(L"S", 1);
        g.Device(L"E", RT_MATRIX, L"mx", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}});
        g.Device(L"M", RT_MATRIX, L"mx", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}});
        g.Device(L"D", RT_MATRIX, L"mx", {{1, {1}, {Join(L"E", RT_MATRIX, 1)}}, {2, {1}, {Join(L"M", RT_MATRIX, 1)}}},
                 {{1, {1}}});
        g.Add();
        Node(L"E")->inports[1].special_ip = true;
        Node(L"D")->outports[1]->special_ip = specialOutput;

        const std::wstring s = L"S";
        const SPathSource source(&s, -1, SPathSource::CT_OUTPORT);
        SearchContext ctx;
        ctx.source = &source;
        std::list<WND_SPATH_NODE> roads;
        HeldHops held;
        ASSERT_EQ(EnterRoad(ctx, Node(L"D"), 1, roads, held), kOk);
        ASSERT_EQ(roads.size(), 1u);
        EXPECT_EQ(roads.front().routing.front().oid, specialOutput ? L"E" : L"M");
        held.clear();
        EXPECT_TRUE(AllFree());
    }
}

// Dyrk encoder E's output 0x60 (class 3) feeds T. While the output is free,
// no signal kind takes class 3; a search that expands no further channels
// collects it at its target all the same.
TEST_F(FirstStep, NoFurtherChannelsCollectsEncodersOfAnyClassAtTheTarget)
{
    Graph g;
    g.Signal(L"S", 1);
    g.Device(L"E", RT_PROCESSOR, L"Moravik DYRK3000", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}},
             {{0x60, {1}, {}, L"Encoder"}});
    g.Device(L"T", RT_DVR, L"dvr", {{1, {1}, {Join(L"E", RT_PROCESSOR, 0x60)}}}, {});
    g.Add();

    std::list<WND_SPATH_NODE> roads;
    EXPECT_EQ(StepFromS(L"T", roads), kNoRoad);
    EXPECT_TRUE(roads.empty());
    ASSERT_EQ(StepFromS(L"T", roads, {}, true), kOk);
    EXPECT_EQ(OneRoad(roads), L"S>E(1,96)>T(1)");
    EXPECT_TRUE(AllFree());
}
