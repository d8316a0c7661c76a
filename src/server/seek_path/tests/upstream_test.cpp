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

constexpr SPATHRESULT kOk = MakeSPathResult(0);
constexpr SPATHRESULT kNoRoad = 0x0008000100001003ull;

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

std::vector<std::wstring> DescribeAll(const std::list<WND_SPATH_NODE> &roads)
{
    std::vector<std::wstring> out;
    for (const auto &r : roads)
        out.push_back(Describe(r));
    return out;
}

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
