// A host that exports neither CreateDebugLog nor GetTVKResouceEx: the finder
// keeps its silent default log and every signal lookup fails quietly.
#include "finder_p.h"

#include <gtest/gtest.h>

// Uses no fixture, so it starts and ends the finder itself.
TEST(BareHost, SilentLogAndNoSignalLookups)
{
    ASSERT_EQ(DllSPathInit(), MakeSPathResult(0));
    CSPathVistor &f = CSPathVistor::Instance();
    // A log object exists although the host gives none, so code that logs needs no null check; it
    // merely reports itself disabled.
    ASSERT_TRUE(f.debug_log);
    EXPECT_FALSE(f.debug_log->IsEnable());
    EXPECT_FALSE(f.host_lookup);

    int output = 0;
    std::wstring model;
    EXPECT_FALSE(f.SignalOutputAndModel(L"S", output, model));
    std::wstring id = L"S";
    EXPECT_FALSE(f.SignalOfSource(SPathSource(&id, -1, false), output, model, nullptr, nullptr));

    // A signal headwater without the host: empty model, output 0.
    std::list<WND_SPATH_NODE> roads(1);
    // The road has no hops yet, so the headwater of P's input 1 is the signal itself.
    roads.front().src.oid = L"S";
    roads.front().src.type = RT_SIGNAL;
    roads.front().dest.oid = L"P";
    roads.front().dest.channel = 1;
    CGenSPathHeadwater1 gen(&roads, nullptr);
    const std::wstring p = L"P";
    CInportHeadwater *h = gen.GetHeadwater(&p, 1);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->GetModel()->empty());
    EXPECT_EQ(h->GetOutputSignalOutput(), 0);

    // Captures still run.
    std::vector<SPATH_INPUT_DYNAMIC> in(1);
    // The matrix takes pointers to these vectors, so both must live until the device has been
    // added.
    in[0].logicno = 1;
    in[0].support = {1};
    in[0].headwater.push_back({L"S", RT_SIGNAL, -1});
    std::vector<SPATH_OUTPUT_STATIC> out(1);
    out[0].logicno = 2;
    out[0].support = {1};
    SPathMatrix m(L"M", RT_MATRIX, L"mx");
    m.inputs = &in;
    m.outputs = &out;
    DllSPathAddDevice({&m});
    WND_SPATH_ROUTE hop;
    hop.oid = L"M";
    hop.type = RT_MATRIX;
    hop.inport = 1;
    hop.outport = 2;
    roads.front().routing.push_back(hop);
    EXPECT_EQ(DllSPathCaptureRoad(roads, nullptr, nullptr), MakeSPathResult(0));
    // P is not in the graph, so the walk skips the target and counts just M's output 2.
    EXPECT_EQ(f.Find(L"M")->FindOutport(2)->use_count, 1);
    DllSPathReleaseRoad(roads, nullptr);
    EXPECT_EQ(f.Find(L"M")->FindOutport(2)->use_count, 0);
    // Ends what DllSPathInit began: the finder is one shared instance, and its log goes with it.
    DllSPathUnInit();
    EXPECT_FALSE(f.debug_log);
}
