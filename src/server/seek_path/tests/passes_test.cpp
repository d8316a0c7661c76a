// The first step's passes (outputs numbered like the source's input first,
// relaxed candidates after), the mark box a road may pass, the searches
// begun at a port with their retry and all-or-none loop, the provisional
// holds that tell the host nothing, and the picture count of a layout.
#include "graph_fixture.h"
#include "groups_p.h"
#include "queries_p.h"

using namespace seektest;
using namespace seekpath;

namespace {

constexpr SPATHRESULT kNoTarget = 0x0008000100001001ull;

SPATHRESULT FromSources(const std::list<SPathSource> &sources, const std::wstring &target,
                        std::list<WND_SPATH_NODE> &roads, bool previewSecond = false)
{
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&target}};
    return DllSPathGetSource2MultiDev_1(sources, targets, roads, false, false, previewSecond);
}

// A search from a signal begun at an output port of a device.
SPATHRESULT EnterFrom(const std::wstring &signal, const std::wstring &device, int port,
                      std::list<WND_SPATH_NODE> &roads, HeldHops &held)
{
    const SPathSource source(&signal, -1, SPathSource::CT_OUTPORT);
    SearchContext ctx;
    ctx.source = &source;
    return EnterRoad(ctx, Node(device), port, roads, held);
}

} // namespace

class SearchPasses : public FinderTest {};

// A source that carries its record is first offered the output numbered
// like the input it enters the matrix by; without the record (or when that
// output cannot serve) any output does.
TEST_F(SearchPasses, ASourceWithItsRecordTakesTheOutputNumberedLikeItsInput)
{
    Graph g;
    TwoSignals(g);
    const std::wstring s2 = L"S2";
    TVK_RESOURCE record(L"S2", RT_SIGNAL, L"S2", 0);
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(FromSources({SPathSource(&s2, -1, SPathSource::CT_OUTPORT, 0, &record)}, L"P", roads), kOk);
    ASSERT_EQ(roads.size(), 1u);
    EXPECT_EQ(Describe(roads.front()), L"S2>M(2,2)>P(2)");

    roads.clear();
    ASSERT_EQ(FromSources({SPathSource(&s2, -1, SPathSource::CT_OUTPORT)}, L"P", roads), kOk);
    EXPECT_EQ(Describe(roads.front()), L"S2>M(2,1)>P(1)");

    // P's input 2 refused: the last pass takes output 1 after all.
    Node(L"P")->inports.erase(2);
    roads.clear();
    ASSERT_EQ(FromSources({SPathSource(&s2, -1, SPathSource::CT_OUTPORT, 0, &record)}, L"P", roads), kOk);
    EXPECT_EQ(Describe(roads.front()), L"S2>M(2,1)>P(1)");
    EXPECT_TRUE(AllFree());
}

// Inputs with a special IP channel are candidates only in the relaxed
// passes: at the target and at every level above it.
TEST_F(SearchPasses, SpecialIpInputsAreTakenByTheRelaxedPasses)
{
    for (const wchar_t *special : {L"P", L"M"}) {
        SCOPED_TRACE(testing::Message() << "special input on " << std::string(special, special + 1));
        Graph g;
        TwoSignals(g);
        Node(L"P")->inports.erase(2);
        Node(special)->inports[1].special_ip = true;
        std::list<WND_SPATH_NODE> roads;
        ASSERT_EQ(DllSPathGetSignal2Dev(L"S1", L"P", roads), kOk);
        EXPECT_EQ(Describe(roads.front()), L"S1>M(1,1)>P(1)");
        EXPECT_TRUE(AllFree());
        g.Clear();
        DllSPathUnInit();
        ASSERT_EQ(DllSPathInit(), kOk);
    }
}

// A mark box next to the target always serves; one further upstream only
// for a source that allows it (the second preview), and never two.
TEST_F(SearchPasses, AMarkBoxUpstreamLiesOnARoadOnlyWhenTheSourceAllowsIt)
{
    Graph g;
    g.Signal(L"S", 1);
    g.Device(L"MB", RT_MARK_BOX, L"mark", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}, {2, {1}}});
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {1}, {Join(L"MB", RT_MARK_BOX, 1)}}}, {{1, {1}}});
    g.Device(L"MB2", RT_MARK_BOX, L"mark", {{1, {1}, {Join(L"MB", RT_MARK_BOX, 2)}}}, {{1, {1}}});
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"M", RT_MATRIX, 1)}}}, {});
    g.Device(L"Q", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"MB2", RT_MARK_BOX, 1)}}}, {});
    g.Device(L"R", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"MB", RT_MARK_BOX, 1)}}}, {});
    g.Add();
    const std::wstring s = L"S";
    std::list<WND_SPATH_NODE> roads;
    EXPECT_EQ(DllSPathGetSignal2Dev(L"S", L"P", roads), kNoRoad);
    EXPECT_TRUE(roads.empty());
    ASSERT_EQ(DllSPathGetSignal2Dev(L"S", L"R", roads), kOk);
    EXPECT_EQ(Describe(roads.front()), L"S>MB(1,1)>R(1)");
    roads.clear();
    ASSERT_EQ(FromSources({SPathSource(&s, -1, SPathSource::CT_OUTPORT)}, L"P", roads, true), kOk);
    ASSERT_EQ(roads.size(), 1u);
    EXPECT_EQ(Describe(roads.front()), L"S>MB(1,1)>M(1,1)>P(1)");
    roads.clear();
    EXPECT_EQ(FromSources({SPathSource(&s, -1, SPathSource::CT_OUTPORT)}, L"Q", roads, true), kNoRoad);
    EXPECT_TRUE(roads.empty());
    EXPECT_TRUE(AllFree());
}

class PortEntries : public FinderTest {};

// A search begun at an output port tries again with relaxed candidates;
// only the second try's roads come back.
TEST_F(PortEntries, ASearchBegunAtAPortRetriesRelaxed)
{
    Graph g;
    TwoSignals(g);
    Node(L"M")->inports[1].special_ip = true;
    std::list<WND_SPATH_NODE> roads;
    HeldHops held;
    ASSERT_EQ(EnterFrom(L"S1", L"M", 2, roads, held), kOk);
    ASSERT_EQ(roads.size(), 1u);
    EXPECT_EQ(Describe(roads.front()), L"S1>M(1,2)>(4294967295)");
    EXPECT_EQ(UseCount(L"M", 2), 1); // held while the hop lives
    held.clear();
    EXPECT_TRUE(AllFree());
}

// The loop over port targets gives roads for all or none; a target that
// failed, or one not in the graph, answers 0x1001 at once.
TEST_F(PortEntries, TheTargetLoopGivesAllOrNoneAndRemembersFailures)
{
    Graph g;
    TwoSignals(g);
    g.Device(L"N", RT_MATRIX, L"mx", {{1, {1}, {}}}, {{1, {1}}});
    g.Add();
    const std::wstring s1 = L"S1", m = L"M", n = L"N", nowhere = L"nowhere";
    const SPathSource source(&s1, -1, SPathSource::CT_OUTPORT);
    SearchContext ctx;
    ctx.source = &source;
    FailedTargets failed;
    HeldHops held;
    std::list<WND_SPATH_NODE> roads;

    std::set<SPATH_PORT_KEY> both{SPATH_PORT_KEY{&m, SPathKeyLess, SPathKeyEqual, 1},
                                  SPATH_PORT_KEY{&m, SPathKeyLess, SPathKeyEqual, 2}};
    ASSERT_EQ(FindRoadsFromPorts(ctx, both, roads, held, failed), kOk);
    EXPECT_EQ(roads.size(), 2u);
    EXPECT_EQ(UseCount(L"M", 1), 1);
    EXPECT_EQ(UseCount(L"M", 2), 1);
    held.clear();

    roads.clear();
    std::set<SPATH_PORT_KEY> withDeadEnd{SPATH_PORT_KEY{&m, SPathKeyLess, SPathKeyEqual, 1},
                                         SPATH_PORT_KEY{&n, SPathKeyLess, SPathKeyEqual, 1}};
    EXPECT_EQ(FindRoadsFromPorts(ctx, withDeadEnd, roads, held, failed), kNoRoad);
    EXPECT_TRUE(roads.empty());
    EXPECT_TRUE(held.empty());
    EXPECT_TRUE(AllFree()); // M's output 1 was given back
    EXPECT_EQ(failed.count({Node(L"N").get(), 1}), 1u);
    EXPECT_EQ(FindRoadsFromPorts(ctx, withDeadEnd, roads, held, failed), kNoTarget);

    std::set<SPATH_PORT_KEY> unknown{SPATH_PORT_KEY{&nowhere, SPathKeyLess, SPathKeyEqual, 1}};
    EXPECT_EQ(FindRoadsFromPorts(ctx, unknown, roads, held, failed), kNoTarget);
    EXPECT_EQ(FindRoadsFromPorts(ctx, {}, roads, held, failed), kNoRoad);
    EXPECT_TRUE(roads.empty());
    EXPECT_TRUE(AllFree());
}

// Holds a query makes while it searches change the counts but tell the
// host of no switching.
TEST_F(PortEntries, QuietCapturesCountWithoutTellingTheHost)
{
    Graph g;
    TwoSignals(g);
    std::list<WND_SPATH_NODE> roads{Road(L"S1", 1, {Hop(L"M", RT_MATRIX, 1, 1, 1, 1)}, L"P", RT_PROCESSOR, 1, 1)};
    Events().clear();
    CSPathVistor::Instance().quiet = true;
    DllSPathCaptureRoad(roads, nullptr, nullptr);
    EXPECT_EQ(UseCount(L"M", 1), 1);
    DllSPathReleaseRoad(roads, nullptr);
    CSPathVistor::Instance().quiet = false;
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(AllFree());
    DllSPathCaptureRoad(roads, nullptr, nullptr);
    EXPECT_FALSE(Events().empty());
    DllSPathReleaseRoad(roads, nullptr);
}

TEST(PictureCount, LayoutTexts)
{
    EXPECT_EQ(PictureCount(L"1"), 1);
    EXPECT_EQ(PictureCount(L"34"), 4); // 2 x 2
    EXPECT_EQ(PictureCount(L"17"), 1); // 1 x 1
    EXPECT_EQ(PictureCount(L"51"), 9); // 3 x 3
    EXPECT_EQ(PictureCount(L""), 0);
    EXPECT_EQ(PictureCount(L"layout"), 0);
}

// A search begun at a decoder output climbs to a distributor whose input
// feeds two outputs: the second output is reached by a search begun at the
// same decoder output again; without it there is no road.
TEST_F(PortEntries, FurtherChannelsOfASearchBegunAtAPortStartThereAgain)
{
    for (bool secondOutput : {true, false}) {
        SCOPED_TRACE(secondOutput);
        DllSPathUnInit();
        ASSERT_EQ(DllSPathInit(), kOk);
        Graph g;
        g.Signal(L"S", 1);
        std::vector<Out> outs{{1, {1}}};
        if (secondOutput)
            outs.push_back({2, {1}});
        auto &d =
            g.Device<SPathDistributor>(L"DI", RT_DISTRIBUTOR, L"dist", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, outs);
        d.port_signal_count = TwoOutputs;
        g.Device(L"DEC", RT_NDECOLLATOR, L"dec",
                 {{1, {1}, {Join(L"DI", RT_DISTRIBUTOR, 1)}}, {2, {1}, {Join(L"DI", RT_DISTRIBUTOR, 2)}}}, {{1, {1}}});
        g.Add();
        std::list<WND_SPATH_NODE> roads;
        HeldHops held;
        const SPATHRESULT r = EnterFrom(L"S", L"DEC", 1, roads, held);
        if (!secondOutput) {
            EXPECT_EQ(r, kNoRoad);
            EXPECT_TRUE(roads.empty());
            EXPECT_TRUE(held.empty());
            EXPECT_TRUE(AllFree());
            continue;
        }
        ASSERT_EQ(r, kOk);
        std::vector<std::wstring> described;
        for (const auto &road : roads)
            described.push_back(Describe(road));
        EXPECT_EQ(described,
                  (std::vector<std::wstring>{L"S>DI(1,1)>DEC(1,1)>(4294967295)", L"S>DI(1,2)>DEC(2,1)>(4294967295)"}));
        EXPECT_EQ(UseCount(L"DI", 1), 1);
        EXPECT_EQ(UseCount(L"DI", 2), 1);
        held.clear();
        EXPECT_TRUE(AllFree());
    }
}

// A port filter names the inputs a step may not take, but for joins from a
// RASK-01 the only inputs they may take.
TEST_F(SearchPasses, APortFilterExcludesInputsButListsThoseOfARask01)
{
    Graph g;
    g.Signal(L"S", 1);
    for (const wchar_t *up : {L"R", L"M"})
        g.Device(up, RT_MATRIX, up == std::wstring(L"R") ? L"Moravik RASK-01" : L"mx",
                 {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}, {2, {1}}});
    g.Device(L"P", RT_PROCESSOR, L"proc",
             {{1, {1}, {Join(L"R", RT_MATRIX, 1)}},
              {2, {1}, {Join(L"R", RT_MATRIX, 2)}},
              {3, {1}, {Join(L"M", RT_MATRIX, 1)}},
              {4, {1}, {Join(L"M", RT_MATRIX, 2)}}},
             {});
    g.Add();
    const std::wstring s = L"S";
    const SPathSource source(&s, -1, SPathSource::CT_OUTPORT);
    auto first = [&](std::set<int> filter) {
        SearchContext ctx;
        ctx.source = &source;
        std::list<WND_SPATH_NODE> roads;
        HeldHops held;
        EXPECT_EQ(ExpandDevice(ctx, Node(L"P"), -1, roads, held, &filter), kOk);
        return roads.empty() ? std::wstring() : Describe(roads.front());
    };
    EXPECT_EQ(first({}), L"S>R(1,1)>P(1)");
    EXPECT_EQ(first({2}), L"S>R(1,2)>P(2)");    // RASK-01 joins only into input 2
    EXPECT_EQ(first({1, 2}), L"S>R(1,1)>P(1)"); // listed for RASK-01 joins
    EXPECT_EQ(first({3}), L"S>M(1,2)>P(4)");    // no RASK-01 input listed; M's input 3 excluded
    EXPECT_EQ(first({4}), L"S>M(1,1)>P(3)");
    EXPECT_TRUE(AllFree());
}

// A preview node collects in its own modes: in the first preview a mark
// box upstream is no candidate, in the second it is.
TEST_F(SearchPasses, APreviewTargetCollectsInItsPreviewMode)
{
    Graph g;
    g.Signal(L"S", 1);
    g.Device(L"MB", RT_MARK_BOX, L"mark", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}});
    g.Device(L"V", RT_PREVIEW, L"pv", {{1, {1}, {Join(L"MB", RT_MARK_BOX, 1)}}}, {});
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"MB", RT_MARK_BOX, 1)}}}, {});
    g.Add();
    const std::wstring s = L"S";
    std::list<WND_SPATH_NODE> roads;
    EXPECT_EQ(FromSources({SPathSource(&s, -1, SPathSource::CT_OUTPORT)}, L"V", roads), kNoRoad);
    ASSERT_EQ(FromSources({SPathSource(&s, -1, SPathSource::CT_OUTPORT)}, L"V", roads, true), kOk);
    EXPECT_EQ(Describe(roads.front()), L"S>MB(1,1)>V(1)");
    roads.clear();
    ASSERT_EQ(FromSources({SPathSource(&s, -1, SPathSource::CT_OUTPORT)}, L"P", roads), kOk); // not a preview
    EXPECT_TRUE(AllFree());
}

// A search begun at a preview node's port collects in the first preview
// mode, which takes no join from a mark box; elsewhere the same mark box
// serves a source that allows one.
TEST_F(PortEntries, APreviewStartCollectsInTheFirstPreviewMode)
{
    Graph g;
    g.Signal(L"S", 1);
    g.Device(L"MB", RT_MARK_BOX, L"mark", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}}});
    for (const auto &[id, type] : {std::pair{L"V", RT_PREVIEW}, std::pair{L"W", RT_MATRIX}})
        g.Device(id, type, L"pv", {{1, {1}, {Join(L"MB", RT_MARK_BOX, 1)}}}, {{1, {1}}});
    g.Add();
    const std::wstring s = L"S";
    const SPathSource source(&s, -1, SPathSource::CT_OUTPORT);
    SearchContext ctx;
    ctx.source = &source;
    ctx.source_flag = true;
    std::list<WND_SPATH_NODE> roads;
    HeldHops held;
    EXPECT_EQ(EnterRoad(ctx, Node(L"V"), 1, roads, held), kNoRoad);
    ASSERT_EQ(EnterRoad(ctx, Node(L"W"), 1, roads, held), kOk);
    EXPECT_EQ(Describe(roads.front()), L"S>MB(1,1)>W(1,1)>(4294967295)");
    held.clear();
    EXPECT_TRUE(AllFree());
}
