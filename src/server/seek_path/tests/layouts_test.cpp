// Picture layouts seen by whole searches: odd/even partners of a display
// output group, the quarter pictures of a captured DYRK output, and the
// window count a BX20 N-decollator can carry for several sources.
#include "graph_fixture.h"

using namespace seektest;

namespace {

// One several-source query of the given signals to one target.
SPATHRESULT FromSignals(const std::vector<std::wstring> &ids, const std::wstring &target,
                        std::list<WND_SPATH_NODE> &roads)
{
    std::list<SPathSource> sources;
    for (const std::wstring &id : ids)
        sources.emplace_back(&id, -1, SPathSource::CT_OUTPORT);
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&target}};
    return DllSPathGetSource2MultiDev(sources, targets, roads);
}

// Decoder DEC (two inputs, so it fits two windows) fed by B's output 1, and
// processor P fed by DEC.
void DecoderAndTarget(Graph &g, int output)
{
    g.Device(L"DEC", RT_NDECOLLATOR, L"dec", {{1, {output}, {Join(L"B", RT_PROCNDECOLLATOR, 1)}}, {2, {output}}},
             {{1, {output}}});
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {output}, {Join(L"DEC", RT_NDECOLLATOR, 1)}}}, {});
}

} // namespace

class Layouts : public FinderTest {};

// A display with odd/even pairs: while output 0x201 shows input 4, output
// 0x101 takes neither 3 (4's partner) nor, by the same rule, 4's group; 5
// and 6 stay free. With the switch off every input serves.
TEST_F(Layouts, OddEvenPartnerOfABusyInputIsNotSearched)
{
    Graph g;
    for (const wchar_t *s : {L"S3", L"S4", L"S5", L"S6"})
        g.Signal(s, 1);
    auto &d = g.Device<SPathProcDisplay>(L"D", RT_PROCDISPLAY, L"disp",
                                         {{3, {1}, {Join(L"S3", RT_SIGNAL, -1)}},
                                          {4, {1}, {Join(L"S4", RT_SIGNAL, -1)}},
                                          {5, {1}, {Join(L"S5", RT_SIGNAL, -1)}},
                                          {6, {1}, {Join(L"S6", RT_SIGNAL, -1)}}},
                                         {{0x101, {1}, {}}, {0x201, {1}, {}}});
    d.odd_even_display = 1;
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"D", RT_PROCDISPLAY, 0x101)}}}, {});
    g.Device(L"Q", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"D", RT_PROCDISPLAY, 0x201)}}}, {});
    g.Add();
    std::list<WND_SPATH_NODE> busy;
    ASSERT_EQ(DllSPathGetSignal2Dev(L"S4", L"Q", busy), kOk);
    EXPECT_EQ(Describe(busy.front()), L"S4>D(4,513)>Q(1)");
    DllSPathCaptureRoad(busy, &OwnerA, nullptr);

    std::list<WND_SPATH_NODE> roads;
    EXPECT_EQ(DllSPathGetSignal2Dev(L"S3", L"P", roads), kOk); // switch off
    EnableOddEven(true);
    roads.clear();
    EXPECT_EQ(DllSPathGetSignal2Dev(L"S3", L"P", roads), kNoRoad);
    EXPECT_TRUE(roads.empty());
    ASSERT_EQ(DllSPathGetSignal2Dev(L"S5", L"P", roads), kOk);
    EXPECT_EQ(Describe(roads.front()), L"S5>D(5,257)>P(1)");
    DllSPathReleaseRoad(busy, &OwnerA);
    EXPECT_TRUE(AllFree());
    roads.clear();
    EXPECT_EQ(DllSPathGetSignal2Dev(L"S3", L"P", roads), kOk); // partner free again
}

// A DYRK output showing quarter picture 5 of sub-unit 1 can take the other
// channels of that quarter (5 to 8) and its group, never a channel of
// another quarter.
TEST_F(Layouts, ACapturedQuarterPictureTakesOnlyItsOwnChannels)
{
    Graph g;
    g.Signal(L"S5", 1);
    g.Signal(L"S7", 1);
    g.Signal(L"S9", 1);
    g.Device(L"Y", RT_PROCESSOR, L"Moravik DYRK3000",
             {{0x0F000105, {1}, {Join(L"S5", RT_SIGNAL, -1)}},
              {0x0F000107, {1}, {Join(L"S7", RT_SIGNAL, -1)}},
              {0x0F000109, {1}, {Join(L"S9", RT_SIGNAL, -1)}}},
             {{0x11, {1}, {}}});
    g.Device(L"T", RT_CUBEINTERFACE, L"ci", {{1, {1}, {Join(L"Y", RT_PROCESSOR, 0x11)}}}, {});
    g.Add();
    std::list<WND_SPATH_NODE> first;
    ASSERT_EQ(DllSPathGetSignal2Dev(L"S5", L"T", first), kOk);
    DllSPathCaptureRoad(first, &OwnerA, nullptr);
    ASSERT_EQ(Node(L"Y")->FindOutport(0x11)->selected_input, 0x0F000105);

    std::list<WND_SPATH_NODE> roads;
    EXPECT_EQ(DllSPathGetSignal2Dev(L"S9", L"T", roads), kNoRoad);
    ASSERT_EQ(DllSPathGetSignal2Dev(L"S7", L"T", roads), kOk);
    EXPECT_EQ(roads.front().routing.front().inport, 0x0F000107u);
    DllSPathReleaseRoad(first, &OwnerA);
    roads.clear();
    EXPECT_EQ(DllSPathGetSignal2Dev(L"S9", L"T", roads), kOk); // a free output takes any channel
    EXPECT_TRUE(AllFree());
}

// A BX20 N-decollator with four free outputs and twelve inputs carries nine
// windows, but not ten to fifteen: twelve sources find no road through it.
TEST_F(Layouts, ABx20DecollatorCarriesNineWindowsButNotTwelve)
{
    Graph g;
    std::vector<SPATH_HEADWATER> joins;
    std::vector<std::wstring> ids;
    for (int k = 1; k <= 12; ++k) {
        ids.push_back(L"S" + std::to_wstring(k));
        g.Signal(ids.back(), 1);
        joins.push_back(Join(ids.back(), RT_SIGNAL, -1));
    }
    std::vector<In> ins{{1, {1}, joins}};
    for (unsigned p = 2; p <= 12; ++p)
        ins.push_back({p, {1}, {}});
    g.Device(L"B", RT_PROCNDECOLLATOR, L"BX20NDecollator", ins, {{1, {1}}, {2, {1}}, {3, {1}}, {4, {1}}});
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"B", RT_PROCNDECOLLATOR, 1)}}}, {});
    g.Add();
    ASSERT_TRUE(Node(L"B")->bx20_decollator);
    std::wstring p = L"P";
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&p}};
    auto sourcesOf = [&](int n) {
        std::list<SPathSource> s;
        for (int k = 0; k < n; ++k)
            s.emplace_back(&ids[k], -1, SPathSource::CT_OUTPORT);
        return s;
    };
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(DllSPathGetSource2MultiDev(sourcesOf(9), targets, roads), kOk);
    EXPECT_EQ(roads.size(), 9u);
    EXPECT_EQ(DescribeAll(roads).front(), L"S1>P(1)");
    EXPECT_TRUE(AllFree());
    std::list<WND_SPATH_NODE> none;
    EXPECT_EQ(DllSPathGetSource2MultiDev(sourcesOf(12), targets, none), kNoRoad);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(AllFree());
}

// Two sources through a matrix of the UJ81 model, whose inputs each show a
// picture layout: with as many pictures as sources ("18": 1 x 2) each
// source comes by an input of its own; an input that shows one picture
// ("1") and one signal cannot serve two sources, so there is no road.
TEST_F(Layouts, SourcesThroughAUj81TakeAnInputEachOrNone)
{
    for (const wchar_t *layout : {L"18", L"1"}) {
        SCOPED_TRACE(testing::Message() << (layout[1] ? "18" : "1"));
        DllSPathUnInit();
        ASSERT_EQ(DllSPathInit(), kOk);
        Graph g;
        g.Signal(L"S1", 1);
        g.Signal(L"S2", 1);
        const std::vector<SPATH_HEADWATER> both{Join(L"S1", RT_SIGNAL, -1), Join(L"S2", RT_SIGNAL, -1)};
        // An audio channel: every switch of U is told to the host.
        auto &u = g.Device<SPathMatrix>(L"U", RT_MATRIX, L"UJ81", {{1, {1}, both, layout}, {2, {1}, both, layout}},
                                        {{1, {1}}, {2, {1}}});
        u.matrix_param = 5;
        u.on_matrix_switch = OnMatrixSwitch;
        u.on_matrix_unswitch = OnMatrixUnswitch;
        // Two inputs: a decoder fits as many windows as it has inputs.
        g.Device(L"DEC", RT_NDECOLLATOR, L"dec",
                 {{1, {1}, {Join(L"U", RT_MATRIX, 1), Join(L"U", RT_MATRIX, 2)}}, {2, {1}}}, {{1, {1}}});
        g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {Join(L"DEC", RT_NDECOLLATOR, 1)}}}, {});
        g.Add();
        std::list<WND_SPATH_NODE> roads;
        const SPATHRESULT r = FromSignals({L"S1", L"S2"}, L"P", roads);
        if (layout[1]) {
            ASSERT_EQ(r, kOk);
            EXPECT_EQ(DescribeAll(roads), (std::vector<std::wstring>{L"S1>U(1,1)>P(1)", L"S2>U(2,2)>P(1)"}));
            EXPECT_EQ(roads.front().routing.front().label, L"18");
        } else {
            EXPECT_EQ(r, kNoRoad);
            EXPECT_TRUE(roads.empty());
        }
        EXPECT_TRUE(AllFree());
        EXPECT_TRUE(Events().empty()); // the walk's holds switched nothing
    }
}

// Two IP-video sources on their way to a BX20 N-decollator: they may not
// share the IP-video input of the device before it, so the second source
// is searched again around that input and comes by the other one.
TEST_F(Layouts, SourcesOfABx20DecollatorComeByIpVideoInputsOfTheirOwn)
{
    for (const wchar_t *model : {L"BX20NDecollator", L"dec"}) {
        const bool bx20 = model[0] == L'B';
        SCOPED_TRACE(bx20);
        DllSPathUnInit();
        ASSERT_EQ(DllSPathInit(), kOk);
        Graph g;
        g.Signal(L"IP1", SO_IPVIDEO);
        g.Signal(L"IP2", SO_IPVIDEO);
        // H's first input pulls either stream, its second only IP2.
        g.Device(L"H", RT_MATRIX, L"mx",
                 {{1, {SO_IPVIDEO}, {Join(L"IP1", RT_SIGNAL, -1), Join(L"IP2", RT_SIGNAL, -1)}},
                  {2, {SO_IPVIDEO}, {Join(L"IP2", RT_SIGNAL, -1)}}},
                 {{1, {SO_IPVIDEO}}, {2, {SO_IPVIDEO}}});
        g.Device(L"B", RT_PROCNDECOLLATOR, model,
                 {{1, {SO_IPVIDEO}, {Join(L"H", RT_MATRIX, 1)}}, {2, {SO_IPVIDEO}, {Join(L"H", RT_MATRIX, 2)}}},
                 {{1, {7}}});
        DecoderAndTarget(g, 7);
        g.Add();
        std::list<WND_SPATH_NODE> roads;
        ASSERT_EQ(FromSignals({L"IP1", L"IP2"}, L"P", roads), kOk);
        EXPECT_EQ(DescribeAll(roads),
                  bx20 ? (std::vector<std::wstring>{L"IP1>H(1,1)>B(1,1)>P(1)", L"IP2>H(2,2)>B(2,1)>P(1)"})
                       : (std::vector<std::wstring>{L"IP1>H(1,1)>B(1,1)>P(1)", L"IP2>H(1,1)>B(1,1)>P(1)"}));
        EXPECT_TRUE(AllFree());
        EXPECT_TRUE(Events().empty());
    }
}

// Two sources that would share one input of a BX20 N-decollator would show
// one picture where two windows are wanted: the decollator's window check
// refuses the pass and no road remains. A plain decoder takes both.
TEST_F(Layouts, Bx20DecollatorRefusesTwoSourcesOnOneInput)
{
    for (const wchar_t *model : {L"BX20NDecollator", L"dec"}) {
        const bool bx20 = model[0] == L'B';
        SCOPED_TRACE(bx20);
        DllSPathUnInit();
        ASSERT_EQ(DllSPathInit(), kOk);
        Graph g;
        g.Signal(L"S1", 7);
        g.Signal(L"S2", 7);
        g.Device(L"H", RT_MATRIX, L"mx", {{1, {7}, {Join(L"S1", RT_SIGNAL, -1), Join(L"S2", RT_SIGNAL, -1)}}},
                 {{1, {7}}});
        g.Device(L"B", RT_PROCNDECOLLATOR, model, {{1, {7}, {Join(L"H", RT_MATRIX, 1)}}, {2, {7}}}, {{1, {7}}});
        DecoderAndTarget(g, 7);
        g.Add();
        std::list<WND_SPATH_NODE> roads;
        const SPATHRESULT r = FromSignals({L"S1", L"S2"}, L"P", roads);
        if (bx20) {
            EXPECT_EQ(r, kNoRoad);
            EXPECT_TRUE(roads.empty());
        } else {
            ASSERT_EQ(r, kOk);
            EXPECT_EQ(DescribeAll(roads),
                      (std::vector<std::wstring>{L"S1>H(1,1)>B(1,1)>P(1)", L"S2>H(1,1)>B(1,1)>P(1)"}));
        }
        EXPECT_TRUE(AllFree());
    }
}
