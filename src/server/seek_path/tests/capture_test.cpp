// Capture and release of hand-made roads over hand-made graphs, graph
// maintenance and the small exports.
#include "graph_fixture.h"

using namespace seektest;

namespace {

// S into matrix M input 3, M output 2 into processor P input 1.
void MatrixGraph(Graph &g, std::shared_ptr<CInportRule> procRule = nullptr)
{
    // procRule is set before Add, since Add is what hands the description to the finder. A signal
    // has no numbered output, so joins to it use port -1.
    g.Signal(L"S", 1);
    g.Device<SPathMatrix>(L"M", RT_MATRIX, L"mx", {{3, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{2, {1}, {}}});
    auto &p = g.Device<SPathProcessor>(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"M", RT_MATRIX, 2)}}}, {});
    p.rule = std::move(procRule);
    g.Add();
}

// Runs through the same crosspoint the graph describes, input 3 to output 2, and ends at P's input
// 1 with signal kind 1.
WND_SPATH_NODE MatrixRoad() { return Road(L"S", 1, {Hop(L"M", RT_MATRIX, 3, 2, 1, 1)}, L"P", RT_PROCESSOR, 1, 1); }

} // namespace

class Capture : public FinderTest {};

// The finder adds these nodes during initialisation, before any device is given to it, so counts
// and lookups over the graph must allow for them.
TEST_F(Capture, InitialisedGraphHoldsTheFindersOwnNodes)
{
    EXPECT_TRUE(Node(L"?AutoSelectSingalPreview?"));
    EXPECT_TRUE(Node(L"?IpVideo?"));
    EXPECT_EQ(*GetSpathPreviewID(), L"?AutoSelectSingalPreview?");
    EXPECT_EQ(Node(L"?IpVideo?")->outports.size(), 2u);
    // The host's CreateDebugLog gave the log the finder holds.
    ASSERT_TRUE(CSPathVistor::Instance().debug_log);
    EXPECT_TRUE(CSPathVistor::Instance().debug_log->IsEnable());
}

TEST_F(Capture, SignalStraightIntoAProcessorCountsTheRuleOnceAndSwitchesNothing)
{
    auto rule = std::make_shared<CountingRule>();
    Graph g;
    g.Signal(L"S", 1);
    auto &p = g.Device<SPathProcessor>(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {});
    p.rule = rule;
    g.Add();

    // With no hops the walk reaches just the target, whose upstream neighbour is then the source.
    // No crosspoint is involved, hence no switch event on capture or release.
    std::list<WND_SPATH_NODE> roads{Road(L"S", 1, {}, L"P", RT_PROCESSOR, 1, 1)};
    EXPECT_EQ(DllSPathCaptureRoad(roads, &OwnerA, nullptr), MakeSPathResult(0));
    EXPECT_EQ(rule->captures, 1);
    ASSERT_EQ(rule->upstreamIds.size(), 1u);
    EXPECT_EQ(rule->upstreamIds[0], L"S");
    EXPECT_TRUE(Events().empty());
    DllSPathReleaseRoad(roads, &OwnerA);
    EXPECT_EQ(rule->releases, 1);
    EXPECT_TRUE(Events().empty());
}

// The crosspoint is switched when its count goes from 0 to 1 and unswitched when it returns to 0.
// The owner in an event is the one whose call caused the change, so B unswitches what A switched.
TEST_F(Capture, SharedCrosspointSwitchesOnceAndIsFreedByItsLastOwner)
{
    Graph g;
    MatrixGraph(g);
    std::list<WND_SPATH_NODE> roads{MatrixRoad()};

    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    DllSPathCaptureRoad(roads, &OwnerB, nullptr);
    // The fifth value of an event is the use count after the change. The second capture raises it
    // from 1 to 2 and leaves no event.
    EXPECT_EQ(Events(), (std::vector<Event>{{"switch", L"M", 3, 2, 1, L"A"}}));
    EXPECT_EQ(UseCount(L"M", 2), 2);

    Events().clear();
    DllSPathReleaseRoad(roads, &OwnerA);
    EXPECT_TRUE(Events().empty());
    DllSPathReleaseRoad(roads, &OwnerB);
    EXPECT_EQ(Events(), (std::vector<Event>{{"unswitch", L"M", 3, 2, 0, L"B"}}));
    EXPECT_TRUE(AllFree());
}

// A release at count 0 must neither go below 0 nor send an unswitch to the device.
TEST_F(Capture, ReleasingARoadNeverCapturedChangesNothing)
{
    Graph g;
    MatrixGraph(g);
    std::list<WND_SPATH_NODE> roads{MatrixRoad()};
    DllSPathReleaseRoad(roads, &OwnerA);
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(AllFree());
}

// The three pairs of exports differ in how they take the road, not in what they do, so the events
// of the first pair serve as the measure for the other two.
TEST_F(Capture, ARoadByValueByReferenceAndByPointerIsOneCapture)
{
    Graph g;
    MatrixGraph(g);
    WND_SPATH_NODE road = MatrixRoad();

    std::list<WND_SPATH_NODE> byValue{road};
    DllSPathCaptureRoad(byValue, &OwnerA, nullptr);
    std::vector<Event> first = Events();
    DllSPathReleaseRoad(byValue, &OwnerA);
    // The events were not cleared after the capture, so the release's own events are those behind
    // the first first.size() entries.
    std::vector<Event> firstRelease(Events().begin() + static_cast<long>(first.size()), Events().end());

    // The reference points into road, which therefore has to stay alive and in place until the
    // release.
    std::list<WND_SPATH_NODE_REF> byRef{RefOf(road)};
    Events().clear();
    DllSPathCaptureRoadPtr(byRef, &OwnerA);
    EXPECT_EQ(Events(), first);
    EXPECT_EQ(UseCount(L"M", 2), 1);
    Events().clear();
    DllSPathReleaseRoadPtr(byRef, &OwnerA);
    EXPECT_EQ(Events(), firstRelease);

    std::list<WND_SPATH_NODE *> byPointer{&road};
    Events().clear();
    DllSPathCaptureListRoad(byPointer, &OwnerA);
    EXPECT_EQ(Events(), first);
    Events().clear();
    DllSPathReleaseListRoad(byPointer, &OwnerA);
    EXPECT_EQ(Events(), firstRelease);
    EXPECT_TRUE(AllFree());
}

TEST_F(Capture, HopsOutsideTheGraphAreSkippedAndStillStandUpstream)
{
    auto rule = std::make_shared<CountingRule>();
    Graph g;
    MatrixGraph(g);
    auto &x = g.Device<SPathMatrix>(L"X", RT_MATRIX, L"mx", {{1, {1}, {Join(L"M", RT_MATRIX, 2)}}}, {{4, {1}, {}}});
    x.rule = rule;
    // Adds the whole list again; ids already known keep their nodes, so X is the one new device.
    g.Add();
    // Deleted after X was joined to it, while the road below still names it as a hop.
    DllSPathDeleteDevice(L"M");
    std::list<WND_SPATH_NODE> roads{
        Road(L"S", 1, {Hop(L"M", RT_MATRIX, 3, 2), Hop(L"X", RT_MATRIX, 1, 4)}, L"gone", RT_PROCESSOR, 1)};
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    EXPECT_EQ(UseCount(L"X", 4), 1);
    // The target "gone" has no node either, so X makes the one call to the rule. It is told of M,
    // taken from the hop's own data and not from the graph.
    ASSERT_EQ(rule->upstreamIds.size(), 1u);
    EXPECT_EQ(rule->upstreamIds[0], L"M");
    DllSPathReleaseRoad(roads, &OwnerA);
    EXPECT_TRUE(AllFree());
}

// Follows one record through modify, repeated add and delete: counts belong to the node's outputs
// and last as long as the output number does.
TEST_F(Capture, DeletedDeviceLeavesNoLiveJoinAndAModifiedOneKeepsItsCounts)
{
    Graph g;
    MatrixGraph(g);
    std::list<WND_SPATH_NODE> roads{MatrixRoad()};
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);

    // Modify with the same ports: the count stays.
    g.Modify();
    EXPECT_EQ(UseCount(L"M", 2), 1);
    EXPECT_EQ(DllSPathAddDevice(g.List()), MakeSPathResult(0)); // known ids: no second node
    EXPECT_EQ(UseCount(L"M", 2), 1);

    // Modify dropping the output: the old record is stale, a release still works.
    std::shared_ptr<dynamic_outport_link> old = Node(L"M")->FindOutport(2);
    Graph h;
    // The same id with output 5 in place of output 2.
    h.Device<SPathMatrix>(L"M", RT_MATRIX, L"mx", {{3, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{5, {1}, {}}});
    h.Modify();
    EXPECT_TRUE(old->stale);
    EXPECT_FALSE(Node(L"M")->FindOutport(2));

    DllSPathDeleteDevice(L"M");
    EXPECT_FALSE(Node(L"M"));
    // The delete does not shorten P's list of joins. The entry stays and resolves to nothing, so
    // code that follows joins has to check the lock and the output link.
    const auto &joins = Node(L"P")->inports.at(1).headwaters;
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_FALSE(joins.begin()->LockDevice());
    EXPECT_FALSE(joins.begin()->GetOutLink());
    EXPECT_EQ(DllSPathDeleteDevice(L"never"), MakeSPathResult(0));
}

// The decoder map is a second index beside the graph, filled by device type on add. A delete that
// forgot it would leave an entry for a device that is gone.
TEST_F(Capture, DecoderDevicesLeaveTheDecoderMapWhenDeleted)
{
    Graph g;
    g.Device(L"D", RT_NDECOLLATOR, L"dec", {{1, {1}, {}}}, {{1, {1}, {}}});
    g.Add();
    EXPECT_TRUE(CSPathVistor::Instance().decoders.count(L"D"));
    DllSPathDeleteDevice(L"D");
    EXPECT_FALSE(CSPathVistor::Instance().decoders.count(L"D"));
}

// Both roads leave by output 1 but enter by different inputs, so each input gets its own switch
// and unswitch, unlike a plain matrix output. The total runs 1, 2, 1, 0.
TEST_F(Capture, DecoderCountsPerInputAndFreesOnlyTheInputReleased)
{
    Graph g;
    g.Signal(L"S1", 1);
    g.Signal(L"S2", 1);
    g.Device(L"D", RT_NDECOLLATOR, L"dec",
             {{1, {1}, {Join(L"S1", RT_SIGNAL, -1)}}, {2, {1}, {Join(L"S2", RT_SIGNAL, -1)}}}, {{1, {1}, {}}});
    g.Add();
    std::list<WND_SPATH_NODE> one{Road(L"S1", 1, {Hop(L"D", RT_NDECOLLATOR, 1, 1)}, L"T", RT_PROCESSOR, 1)};
    std::list<WND_SPATH_NODE> two{Road(L"S2", 1, {Hop(L"D", RT_NDECOLLATOR, 2, 1)}, L"T", RT_PROCESSOR, 1)};
    DllSPathCaptureRoad(one, &OwnerA, nullptr);
    DllSPathCaptureRoad(two, &OwnerA, nullptr);
    EXPECT_EQ(Events(), (std::vector<Event>{{"switch", L"D", 1, 1, 1, L"A"}, {"switch", L"D", 2, 1, 2, L"A"}}));
    Events().clear();
    DllSPathReleaseRoad(one, &OwnerA);
    EXPECT_EQ(Events(), (std::vector<Event>{{"unswitch", L"D", 1, 1, 1, L"A"}}));
    Events().clear();
    DllSPathReleaseRoad(two, &OwnerA);
    EXPECT_EQ(Events(), (std::vector<Event>{{"unswitch", L"D", 2, 1, 0, L"A"}}));
    EXPECT_TRUE(AllFree());
}

// With this signal kind a matrix output also counts per input. The release brings the input's
// count and the output's count to 0 together, and that must still give a single unswitch.
TEST_F(Capture, PerInputOutputOfAMatrixFreesItsCrosspointOnce)
{
    Graph g;
    g.Signal(L"S", 1);
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {SO_M_AUDIO}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {SO_M_AUDIO}, {}}});
    g.Add();
    std::list<WND_SPATH_NODE> roads{Road(L"S", 1, {Hop(L"M", RT_MATRIX, 1, 1)}, L"T", RT_PROCESSOR, 1)};
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    DllSPathReleaseRoad(roads, &OwnerA);
    EXPECT_EQ(Events(), (std::vector<Event>{{"switch", L"M", 1, 1, 1, L"A"}, {"unswitch", L"M", 1, 1, 0, L"A"}}));
}

// With a matrix parameter set, each change is reported twice: first by the ordinary callback with
// output 2, then by the matrix callback, whose event shows the parameter 7 in the output's place.
TEST_F(Capture, MatrixParameterCallsTheMatrixCallbacks)
{
    Graph g;
    g.Signal(L"S", 1);
    auto &m = g.Device<SPathMatrix>(L"M", RT_MATRIX, L"mx", {{3, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{2, {1}, {}}});
    m.matrix_param = 7;
    m.on_matrix_switch = OnMatrixSwitch;
    m.on_matrix_unswitch = OnMatrixUnswitch;
    g.Add();
    std::list<WND_SPATH_NODE> roads{Road(L"S", 1, {Hop(L"M", RT_MATRIX, 3, 2)}, L"T", RT_PROCESSOR, 1)};
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    DllSPathReleaseRoad(roads, &OwnerA);
    EXPECT_EQ(Events(), (std::vector<Event>{{"switch", L"M", 3, 2, 1, L"A"},
                                            {"mswitch", L"M", 3, 7, 1, L"A"},
                                            {"unswitch", L"M", 3, 2, 0, L"A"},
                                            {"munswitch", L"M", 3, 7, 0, L"A"}}));
}

// A null callback in a description means "leave as is", not "remove", so a modify that carries
// only port data does not cut a device off from its events.
TEST_F(Capture, NullCallbacksKeepTheNodesCurrentOnes)
{
    Graph g;
    MatrixGraph(g);
    Graph quiet; // the same matrix, its callbacks left null
    quiet.Device<SPathMatrix>(L"M", RT_MATRIX, L"mx", {{3, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{2, {1}, {}}}, false);
    quiet.Modify();
    std::list<WND_SPATH_NODE> roads{MatrixRoad()};
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    // The event comes from the callback given with the first graph, still in place after the
    // modify.
    EXPECT_EQ(Events().size(), 1u);

    // A node that never got callbacks uses its silent defaults.
    Graph bare;
    bare.Signal(L"S9", 1);
    bare.Device(L"Q", RT_MATRIX, L"mx", {{1, {1}, {Join(L"S9", RT_SIGNAL, -1)}}}, {{1, {1}, {}}}, false);
    bare.Add();
    std::list<WND_SPATH_NODE> quietRoad{Road(L"S9", 1, {Hop(L"Q", RT_MATRIX, 1, 1)}, L"T", RT_PROCESSOR, 1)};
    DllSPathCaptureRoad(quietRoad, &OwnerA, nullptr);
    DllSPathReleaseRoad(quietRoad, &OwnerA);
    // Still the one event from M: Q was counted up and down without a report.
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_EQ(UseCount(L"Q", 1), 0);
}

// The owner's name is matched to the text of an output port. A port in use answers with its own
// count; otherwise the device's rule is asked, and without a rule the answer is -1.
TEST_F(Capture, DeviceRefCountIsCountedPerOwner)
{
    auto rule = std::make_shared<CountingRule>();
    rule->refCount = 9;
    Graph g;
    g.Signal(L"S", 1);
    auto &p = g.Device<SPathProcessor>(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}},
                                       {{1, {1}, {}}, {2, {1}, {}}, {3, {SO_IPVIDEO}, {}}});
    p.port_texts = {{1, L"a"}, {2, L"B"}};
    g.Add();
    std::list<WND_SPATH_NODE> roads{Road(L"S", 1, {Hop(L"P", RT_PROCESSOR, 1, 1)}, L"T", RT_PROCESSOR, 1)};
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    // Owner "A" finds output 1 by its text "a"; the two captures of that output give 2.
    EXPECT_EQ(DllSPathGetDeviceRefCount(L"P", L"A"), 2);  // texts compare without case
    EXPECT_EQ(DllSPathGetDeviceRefCount(L"P", L"B"), -1); // its port is free, no rule
    EXPECT_EQ(DllSPathGetDeviceRefCount(L"nope", L"A"), -1);

    Graph withRule;
    auto &q = withRule.Device<SPathProcessor>(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}},
                                              {{1, {1}, {}}, {2, {1}, {}}});
    q.port_texts = {{1, L"a"}, {2, L"B"}};
    q.rule = rule;
    // Modified rather than added anew, so the two captures above still count and can be released
    // below.
    withRule.Modify();
    EXPECT_EQ(DllSPathGetDeviceRefCount(L"P", L"B"), 9);
    DllSPathReleaseRoad(roads, &OwnerA);
    DllSPathReleaseRoad(roads, &OwnerA);
    // Output 1 is free again, so the answer now comes from the rule for this owner too.
    EXPECT_EQ(DllSPathGetDeviceRefCount(L"P", L"A"), 9);
}

// The flag picks the direction: true replaces the caller's set with the device's, so "x" is gone;
// false stores the caller's set in the device and leaves the caller's empty.
TEST_F(Capture, WallInfoIsReadAndReplaced)
{
    Graph g;
    auto &p = g.Device(L"P", RT_PROCESSOR, L"proc", {}, {});
    p.wall_info = {L"w1"};
    g.Add();
    std::set<std::wstring> walls{L"x"};
    EXPECT_TRUE(DllSPathWallInfo(L"P", walls, true));
    EXPECT_EQ(walls, (std::set<std::wstring>{L"w1"}));
    walls = {L"w2", L"w3"};
    EXPECT_TRUE(DllSPathWallInfo(L"P", walls, false));
    EXPECT_TRUE(walls.empty());
    EXPECT_EQ(Node(L"P")->wall_info, (std::set<std::wstring>{L"w2", L"w3"}));
    walls = {L"keep"};
    // For an unknown device the caller's set is neither filled nor emptied, so a failed call loses
    // nothing.
    EXPECT_FALSE(DllSPathWallInfo(L"unknown", walls, false));
    EXPECT_EQ(walls, (std::set<std::wstring>{L"keep"}));
}

TEST_F(Capture, ExtraWindowChannelsAreCountedAndReleasedOnce)
{
    // An unknown id counts as invalid, and asking must not create a node for it.
    EXPECT_TRUE(DllSPathAddExtraWndChannelAndCheckInvalid(L"unknown", 5));
    EXPECT_FALSE(Node(L"unknown"));

    Graph g;
    g.Signal(L"S", 1);
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}, {2, {1}, {}}}, {{1, {1}, {}}});
    g.Add();
    EXPECT_FALSE(DllSPathAddExtraWndChannelAndCheckInvalid(L"P", 2)); // 2 of 2 inputs
    // The answer is a warning, not a refusal: the channel has been added when true comes back, so
    // the caller has to give it back.
    EXPECT_TRUE(DllSPathAddExtraWndChannelAndCheckInvalid(L"P", 1));  // 3 > 2, the count stays
    EXPECT_EQ(Node(L"P")->extra_window_channels, 3u);

    WND_SPATH_NODE road = Road(L"S", 1, {Hop(L"P", RT_PROCESSOR, 1, 1)}, L"T", RT_PROCESSOR, 1);
    // The hop records that 2 of the 3 extra channels belong to this road. The first release takes
    // them off, leaving 1, and zeroes the field, so the second release finds nothing to subtract.
    road.routing.front().last = 2;
    std::list<WND_SPATH_NODE> roads{road};
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    DllSPathReleaseRoad(roads, &OwnerA);
    EXPECT_EQ(Node(L"P")->extra_window_channels, 1u);
    EXPECT_EQ(roads.front().routing.front().last, 0);
    DllSPathReleaseRoad(roads, &OwnerA);
    EXPECT_EQ(Node(L"P")->extra_window_channels, 1u);
}

// Traces from P's input 1 back to the signal. Repeated three times because a trace that counted or
// altered anything would show in the later rounds, where M's count must still be 1.
TEST_F(Capture, TraceOnlyReadsAndFillsTheTargetEnd)
{
    Graph g;
    MatrixGraph(g);
    std::list<WND_SPATH_NODE> roads{MatrixRoad()};
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    for (int i = 0; i < 3; ++i) {
        std::list<WND_SPATH_NODE> traced;
        DllGetSPathRoad(L"P", 1, traced);
        ASSERT_EQ(traced.size(), 1u);
        const WND_SPATH_NODE &r = traced.front();
        EXPECT_EQ(r.src.oid, L"S");
        ASSERT_EQ(r.routing.size(), 1u);
        EXPECT_EQ(r.routing.front().oid, L"M");
        EXPECT_EQ(r.routing.front().inport, 3u);
        EXPECT_EQ(r.routing.front().outport, 2u);
        EXPECT_EQ(r.dest.oid, L"P");
        EXPECT_EQ(r.dest.channel, 1u);
        EXPECT_EQ(r.dest.type, RT_PROCESSOR);
        EXPECT_EQ(r.dest.channeloutput, 1);
        EXPECT_EQ(UseCount(L"M", 2), 1);
    }
    // An unknown device gives an empty list, not a road with empty ends.
    std::list<WND_SPATH_NODE> none;
    DllGetSPathRoad(L"unknown", 1, none);
    EXPECT_TRUE(none.empty());
}

// M1 and M2 feed each other. With both outputs captured, each step upstream leads to the other
// matrix again, so the trace must stop by itself; it then hands out a single road.
TEST_F(Capture, TraceOfACapturedLoopEnds)
{
    Graph g;
    g.Device(L"M1", RT_MATRIX, L"mx", {{1, {1}, {Join(L"M2", RT_MATRIX, 1)}}}, {{1, {1}, {}}});
    g.Device(L"M2", RT_MATRIX, L"mx", {{1, {1}, {Join(L"M1", RT_MATRIX, 1)}}}, {{1, {1}, {}}});
    g.Add();
    g.Modify(); // joins resolve to nodes once both exist
    std::list<WND_SPATH_NODE> roads{
        Road(L"S", 1, {Hop(L"M1", RT_MATRIX, 1, 1), Hop(L"M2", RT_MATRIX, 1, 1)}, L"T", RT_PROCESSOR, 1)};
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    std::list<WND_SPATH_NODE> traced;
    DllGetSPathRoad(L"M1", 1, traced);
    EXPECT_EQ(traced.size(), 1u);
    DllSPathReleaseRoad(roads, &OwnerA);
    EXPECT_TRUE(AllFree());
}

TEST_F(Capture, AThrowingRuleDoesNotCrossTheExport)
{
    // Throws from the target's rule. The road has no hops, so the target is the one place where
    // the walk calls it.
    struct Throwing : CInportRule {
        int CaptureLink(unsigned, SIGNAL_OUTPUT, unsigned, SIGNAL_OUTPUT, const ISPathHeadwater *) override
        {
            throw std::bad_alloc();
        }
    };
    Graph g;
    g.Signal(L"S", 1);
    auto &p = g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {});
    p.rule = std::make_shared<Throwing>();
    g.Add();
    std::list<WND_SPATH_NODE> roads{Road(L"S", 1, {}, L"P", RT_PROCESSOR, 1, 1)};
    // The exception is turned into a failed result, here with 0x1003 in its low part, because
    // callers across the library boundary cannot be expected to catch it.
    EXPECT_EQ(DllSPathCaptureRoad(roads, &OwnerA, nullptr), 0x0008000100001003ull);
}

// Output 1 lies outside the preview port range, so it is the device's model that raises the flag
// here.
TEST_F(Capture, PreviewFlagIsSetByAPreviewHopAndKeptOnceTrue)
{
    Graph g;
    g.Signal(L"S", 1);
    g.Device(L"W", RT_MATRIX, L"NOXA-WIRT3000", {{1, {1}, {Join(L"S", RT_SIGNAL, -1)}}}, {{1, {1}, {}}});
    g.Add();
    std::list<WND_SPATH_NODE> roads{Road(L"S", 1, {Hop(L"W", RT_MATRIX, 1, 1)}, L"T", RT_PROCESSOR, 1)};
    bool preview = false;
    DllSPathCaptureRoad(roads, &OwnerA, &preview);
    EXPECT_TRUE(preview);
    // A caller not interested in previews passes null; the road is counted all the same.
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    EXPECT_EQ(UseCount(L"W", 1), 2);
}

TEST_F(Capture, IpVideoTargetIsCountedThroughItsRuleAndItsInput)
{
    auto rule = std::make_shared<CountingRule>();
    Graph g;
    g.Signal(L"S", SO_IPVIDEO);
    // The output is declared with number -1 because the walk captures an IP video target with
    // outport -1 and needs a record there to count on.
    auto &p = g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {SO_IPVIDEO}, {}}}, {{-1u, {SO_IPVIDEO}, {}}});
    p.rule = rule;
    g.Add();
    std::list<WND_SPATH_NODE> roads{Road(L"S", SO_IPVIDEO, {}, L"P", RT_PROCESSOR, 1, SO_IPVIDEO)};
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    // Once through the rule at the target, once through the node's capture.
    EXPECT_EQ(rule->captures, 2);
    EXPECT_EQ(UseCount(L"P", -1), 1);
    DllSPathReleaseRoad(roads, &OwnerA);
    EXPECT_EQ(UseCount(L"P", -1), 0);
}

// Pins fixed results and the shape of the audio card id, which other graphs rely on when they name
// a card "Audio|" plus the processor's id.
TEST_F(Capture, SmallExports)
{
    EXPECT_EQ(DllSPathCheckSPathRoad(), 0x00080001FFFFFFFFull);
    EXPECT_EQ(DllSPathCheckSPathRoutingRoad(), 0x00080001FFFFFFFFull);
    std::wstring out;
    EXPECT_EQ(GetProcAudioCardID(L"192.168.1.2|P", out), &out);
    EXPECT_EQ(out, L"Audio|192.168.1.2|P");

    // Starts with one entry, so the size check at the end shows that a query refused for its empty
    // source list leaves the caller's list alone.
    std::list<WND_SPATH_NODE> result{WND_SPATH_NODE{}};
    std::set<SPATH_DEVICE_KEY> targets;
    EXPECT_EQ(DllSPathGetSource2MultiDev({}, targets, result), 0x0008000100001004ull);
    EXPECT_EQ(DllSPathGetSource2MultiDev_1({}, targets, result, false, false, false), 0x0008000100001004ull);
    std::set<SPATH_PORT_KEY> ports;
    EXPECT_EQ(DllSPathGetSource2MultiDevInport({}, ports, result), 0x0008000100001004ull);
    EXPECT_EQ(DllSPathGetSource2MultiDevInport_1({}, ports, result, false, false), 0x0008000100001004ull);
    EXPECT_EQ(result.size(), 1u);
}

// The model is the key, so of two rules for one model the later in the list stays: r2 replaces r1
// and two rules remain of three.
TEST_F(Capture, DeviceRulesAreKeptByModel)
{
    struct Rule : CSPathDeviceRule {
        explicit Rule(std::wstring m) : m_(std::move(m)) {}
        const std::wstring &model() const override { return m_; }
        SPATHRESULT check(const ISPathHeadwater &, const ISPathHeadwater &) override { return 0; }
        int capture(const ISPathHeadwater &, const ISPathHeadwater &) override { return 0; }
        int release(const ISPathHeadwater &, const ISPathHeadwater &) override { return 0; }
        void SetOption(int) override {}
        std::wstring m_;
    };
    auto r1 = std::make_shared<Rule>(L"cam"), r2 = std::make_shared<Rule>(L"cam"), r3 = std::make_shared<Rule>(L"box");
    DllSPathAddDeviceRule({r1, r2, r3});
    auto &rules = CSPathVistor::Instance().rules;
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules.at(L"cam"), r2);
    // Models without a rule are passed over.
    DllSPathRemoveDeviceRule({L"box", L"absent"});
    EXPECT_EQ(rules.size(), 1u);
    // An empty set removes all rules, not none, so a caller that builds the set from a filter must
    // not pass it on when nothing matched.
    DllSPathRemoveDeviceRule({});
    EXPECT_TRUE(rules.empty());
}
