// Candidate joins in the model-specific order, the usable inputs of a step,
// the window-count fit and the small rule helpers.
#include "graph_fixture.h"

using namespace seektest;

namespace {

std::vector<std::wstring> Order(const std::wstring &id, const std::vector<int> &inports, int mode,
                                const SPathSource *source = nullptr, int busyPort = -1, bool collectOption = false)
{
    auto node = Node(id);
    link_device::CandidateContext ctx;
    ctx.source = source;
    ctx.collect_option = collectOption;
    CSPathDevice::Buckets buckets;
    for (int p : inports)
        node->CollectInportCandidates(p, mode, ctx, buckets);
    std::list<link_device::Candidate> out;
    node->OrderCandidates(buckets, out, mode, nullptr, busyPort);
    std::vector<std::wstring> names;
    for (const auto &c : out)
        names.push_back((c.step->id.empty() ? L"kind" + std::to_wstring(c.step->kind) : c.step->id) + L":" +
                        std::to_wstring(c.input));
    return names;
}

} // namespace

class NodeRules : public FinderTest {};

TEST_F(NodeRules, IpVideoInputGetsTheSwitchNodeOnlyWhenItsRuleAllowsIt)
{
    auto refusing = std::make_shared<CountingRule>();
    refusing->ipvideo = false;
    Graph g;
    g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {SO_IPVIDEO}, {}}}, {});
    auto &q = g.Device(L"Q", RT_PROCESSOR, L"proc", {{1, {SO_IPVIDEO}, {}}}, {});
    q.rule = refusing;
    g.Add();

    // Mode 0: the signal placeholder (bucket 0) before the switch node (bucket 10).
    EXPECT_EQ(Order(L"P", {1}, 0), (std::vector<std::wstring>{L"kind3:1", L"?IpVideo?:1"}));
    // Other modes skip the switch node on a node that is not a preview switch.
    EXPECT_EQ(Order(L"P", {1}, 1), (std::vector<std::wstring>{L"kind3:1"}));
    EXPECT_TRUE(Node(L"Q")->inports.at(1).headwaters.empty());
    EXPECT_TRUE(Node(L"P")->has_ipvideo_inport);
}

TEST_F(NodeRules, CandidatesFollowTheBucketOrder)
{
    Graph g;
    g.Signal(L"S", 1);
    g.Signal(L"T", 1);
    g.Device(L"M", RT_MATRIX, L"mx", {}, {{1, {1}, {}}, {2, {1}, {}}});
    g.Device(L"L", RT_MATRIX, L"mx", {}, {{1, {SO_LOOP}, {}}});
    // Inport 1 plain from M and the signals, inport 2 a loop port from L.
    g.Device(L"P", RT_PROCESSOR, L"proc",
             {{1, {1}, {Join(L"M", RT_MATRIX, 1), Join(L"S", RT_SIGNAL, -1), Join(L"T", RT_SIGNAL, -1)}},
              {2, {SO_LOOP}, {Join(L"L", RT_MATRIX, 1)}}},
             {});
    g.Add();
    std::wstring wanted = L"T";
    SPathSource source(&wanted, -1, SPathSource::CT_OUTPORT);
    // Bucket 5 direct: the device join and the wanted signal; other list:
    // the other signal; bucket 7: the loop port.
    EXPECT_EQ(Order(L"P", {1, 2}, 0, &source), (std::vector<std::wstring>{L"M:1", L"T:1", L"S:1", L"L:2"}));
}

TEST_F(NodeRules, EncoderClassesAcceptOnlyTheirSignalKinds)
{
    Graph g;
    g.Device(L"E", RT_PROCESSOR, L"Moravik DYRK3000", {},
             {{0x20, {1}, {}, L"Encoder"}, {0x40, {1}, {}, L"Encoder"}, {0x80, {1}, {}, L"Encoder"}});
    g.Device(
        L"D", RT_MATRIX, L"mx",
        {{1, {1}, {Join(L"E", RT_PROCESSOR, 0x20), Join(L"E", RT_PROCESSOR, 0x40), Join(L"E", RT_PROCESSOR, 0x80)}}},
        {});
    g.Add();
    struct Case {
        int output;
        std::vector<std::wstring> accepted;
    } cases[] = {
        {1, {L"E:1", L"E:1", L"E:1"}}, // VIDEO: classes 1, 2 and 4
        {8, {L"E:1"}},                 // DP: class 4 only
        {5, {L"E:1", L"E:1"}},         // classes 2 and 4
    };
    for (const Case &c : cases) {
        BASE_SIGNAL_RESOURCE record;
        record.type = RT_SIGNAL;
        record.output = c.output;
        std::wstring id = L"src";
        SPathSource source(&id, -1, SPathSource::CT_OUTPORT, RT_SIGNAL, &record);
        EXPECT_EQ(Order(L"D", {1}, 0, &source), c.accepted) << "output " << c.output;
        // The collect option lets every class through.
        EXPECT_EQ(Order(L"D", {1}, 0, &source, -1, true).size(), 3u);
    }
    // A used encoder output is no longer judged by class.
    Node(L"E")->FindOutport(0x20)->use_count = 1;
    BASE_SIGNAL_RESOURCE dp;
    dp.output = 8;
    std::wstring id = L"src";
    SPathSource source(&id, -1, SPathSource::CT_OUTPORT, RT_SIGNAL, &dp);
    EXPECT_EQ(Order(L"D", {1}, 0, &source).size(), 2u);
}

TEST_F(NodeRules, OddEvenPartnersOfABusyGroupAreDropped)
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
    g.Add();
    auto busy = Node(L"D")->FindOutport(0x201);
    busy->use_count = 1;
    busy->selected_input = 4;

    const std::vector<std::wstring> all{L"S3:3", L"S4:4", L"S5:5", L"S6:6"};
    EXPECT_EQ(Order(L"D", {3, 4, 5, 6}, 0, nullptr, 0x101), all); // switch off
    EnableOddEven(true);
    EXPECT_EQ(Order(L"D", {3, 4, 5, 6}, 0, nullptr, 0x101), (std::vector<std::wstring>{L"S4:4", L"S5:5", L"S6:6"}));
    // The busy output in the same group as the asking port does not count.
    EXPECT_EQ(Order(L"D", {3, 4, 5, 6}, 0, nullptr, 0x202), all);
    EXPECT_TRUE(CSPathDevice::IsOddEvenPartnerBusy(6, {5}));
    EXPECT_FALSE(CSPathDevice::IsOddEvenPartnerBusy(-1, {5}));
}

TEST_F(NodeRules, BilxInputsOfAProcessorCountUnlessSpBoardsCountAsBilx)
{
    Graph g;
    g.Device(L"M", RT_MATRIX, L"mx", {}, {{1, {SO_BILX}, {}}, {2, {1}, {}}});
    g.Device(L"P", RT_PROCESSOR, L"proc",
             {{1, {SO_BILX}, {Join(L"M", RT_MATRIX, 1)}}, {2, {1}, {Join(L"M", RT_MATRIX, 2)}}}, {{5, {SO_BILX}, {}}});
    g.Add();
    link_device step(5, link_device::DevicePort, Node(L"P"));
    link_device::CandidateContext ctx;
    std::list<link_device::Candidate> out;
    step.GetUpstreamSteps(ctx, out, false, nullptr, 0, false, nullptr);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().input, 2);
    SetNoxaSPAsBilx(true);
    step.GetUpstreamSteps(ctx, out, false, nullptr, 0, false, nullptr);
    EXPECT_EQ(out.size(), 2u);
}

TEST_F(NodeRules, MatrixWithoutInputsOffersItsSelectedInputAsAPlaceholder)
{
    Graph g;
    g.Device(L"M", RT_MATRIX, L"mx", {}, {{1, {1}, {}}});
    g.Add();
    link_device step(1, link_device::DevicePort, Node(L"M"));
    link_device::CandidateContext ctx;
    std::list<link_device::Candidate> out;
    step.GetUpstreamSteps(ctx, out, false, nullptr, 0, false, nullptr);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().step->kind, link_device::MatrixInput);
    EXPECT_EQ(out.front().step->wanted_input, -1);
    EXPECT_EQ(out.front().step->matrix_id, L"M");

    // The placeholder matches a signal of that matrix and reports its input.
    auto signal = HostSignal(L"cam", 1);
    signal->matrixId = L"M";
    signal->matrixInport = 7;
    std::wstring cam = L"cam";
    EXPECT_TRUE(out.front().step->MatchSource(SPathSource(&cam, -1, false)));
    EXPECT_EQ(out.front().step->GetChannel(true), 7);
}

TEST_F(NodeRules, UsableInputsOfAStep)
{
    Graph g;
    g.Device(L"M", RT_MATRIX, L"mx", {{1, {1}, {}}, {2, {1}, {}}}, {{1, {1}, {}}, {2, {SO_IPVIDEO}, {}}});
    g.Device(L"Y", RT_PROCESSOR, L"Moravik DYRK3000", {{1, {1}, {}}, {2, {SO_IPVIDEO}, {}}, {3, {1}, {}}},
             {{0x11, {1}, {1, 2}}, {0x85, {1}, {}, L"Encoder"}});
    g.Add();
    auto m = Node(L"M");
    link_device plain(m, 1, m->FindOutport(1));
    EXPECT_TRUE(plain.IsUsableInput(2)); // free, nothing listed
    m->FindOutport(1)->use_count = 1;
    m->FindOutport(1)->selected_input = 2;
    std::set<unsigned> u;
    plain.GetUsableInputs(plain.GetOutLink(), u, false);
    EXPECT_EQ(u, (std::set<unsigned>{2}));
    EXPECT_FALSE(plain.IsUsableInput(1));

    link_device ip(m, 2, m->FindOutport(2));
    m->FindOutport(2)->use_count = 1;
    m->FindOutport(2)->selected_input = 1;
    u.clear();
    ip.GetUsableInputs(ip.GetOutLink(), u, true);
    EXPECT_TRUE(u.empty());

    // A free DYRK output under restrict: its listed inputs without IP video.
    auto y = Node(L"Y");
    link_device listed(y, 0x11, y->FindOutport(0x11));
    u.clear();
    listed.GetUsableInputs(listed.GetOutLink(), u, true);
    EXPECT_EQ(u, (std::set<unsigned>{1}));
    // Quarter pictures: channel 5 of sub-unit 1 gives its group.
    y->FindOutport(0x11)->use_count = 1;
    y->FindOutport(0x11)->selected_input = 0x0F000105;
    u.clear();
    listed.GetUsableInputs(listed.GetOutLink(), u, false);
    EXPECT_EQ(u, (std::set<unsigned>{0x0F000105, 0x0F000106, 0x0F000107, 0x0F000108, 0x0F020102}));
    // An encoder output captured once is not usable under restrict.
    link_device enc(y, 0x85, y->FindOutport(0x85));
    y->FindOutport(0x85)->use_count = 1;
    y->FindOutport(0x85)->selected_input = 3;
    u.clear();
    enc.GetUsableInputs(enc.GetOutLink(), u, true);
    EXPECT_TRUE(u.empty());
    y->FindOutport(0x85)->use_count = 2;
    enc.GetUsableInputs(enc.GetOutLink(), u, true);
    EXPECT_EQ(u, (std::set<unsigned>{3}));
}

TEST_F(NodeRules, WindowFitOfABx20Decollator)
{
    std::vector<In> ins;
    for (unsigned p = 1; p <= 12; ++p)
        ins.push_back({p, {1}, {}});
    Graph g;
    g.Device(L"B", RT_PROCNDECOLLATOR, L"BX20NDecollator", ins,
             {{1, {1}, {}}, {2, {1}, {}}, {3, {1}, {}}, {4, {1}, {}}});
    g.Add();
    auto b = Node(L"B");
    SPathWindowFit twelve, nine;
    b->ClassifyWindowFit(12, twelve);
    EXPECT_TRUE(twelve.misfit_nodes.count(b.get()));
    b->ClassifyWindowFit(9, nine);
    EXPECT_FALSE(nine.misfit_nodes.count(b.get()));
    EXPECT_TRUE(nine.misfit_ports.empty());
}

TEST_F(NodeRules, WindowFitOfAMultiScreenInputReadsItsDescription)
{
    struct Screens : CInportRule {
        int GetMaxScreen(unsigned, const std::set<SIGNAL_OUTPUT> &) const override { return 2; }
    };
    Graph g;
    auto &p = g.Device(L"P", RT_PROCESSOR, L"proc", {{1, {1}, {}, L"34"}, {2, {1}, {}, L"17"}}, {});
    p.rule = std::make_shared<Screens>();
    g.Add();
    auto n = Node(L"P");
    EXPECT_TRUE(n->multi_screen);
    EXPECT_TRUE(CSPathVistor::Instance().decoders.count(L"P"));
    SPathWindowFit fit;
    n->ClassifyWindowFit(8, fit); // 2 x (34: 2 x 2 screens) = 8 fits; 2 x (17: 1 screen) does not
    EXPECT_FALSE(fit.misfit_ports.count({n.get(), 1u}));
    EXPECT_TRUE(fit.misfit_ports.count({n.get(), 2u}));
}

TEST_F(NodeRules, DecollatorWindowConflicts)
{
    Graph g;
    g.Device(L"B", RT_PROCNDECOLLATOR, L"BX20NDecollator", {}, {{0x101, {1}, {}}, {0x102, {1}, {}}});
    g.Add();
    auto b = Node(L"B");
    for (unsigned i = 1; i <= 4; ++i)
        b->FindOutport(0x101)->input_uses[i] = 1;
    for (unsigned i = 1; i <= 6; ++i)
        b->FindOutport(0x102)->input_uses[i] = 1;
    std::pair<const CSPathDevice *, int> prev{nullptr, 9};
    std::set<std::pair<const CSPathDevice *, int>> pairs;
    std::set<const CSPathDevice *> nodes;
    EXPECT_TRUE(b->CheckDecollatorWindows(6, 0x102, &prev, pairs, nodes));
    b->FindOutport(0x102)->input_uses.erase(6);
    b->FindOutport(0x101)->input_uses.erase(4);
    pairs.clear();
    EXPECT_FALSE(b->CheckDecollatorWindows(5, 0x102, &prev, pairs, nodes));
}

TEST_F(NodeRules, ModeHelpersAndSourceOrder)
{
    CInportRule rule;
    struct Case {
        const wchar_t *mode;
        unsigned mask;
        bool check;
        bool pri;
    } cases[] = {
        {L"H265", 0, true, false},     {L"H265", 2, false, false}, {L"H264", 2, true, true},
        {L"H264", 6, true, false},     {L"H265", 4, true, true},   {L"264/265", 2, true, true},
        {L"264/265", 4, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rule.CheckMode(c.mode, c.mask), c.check) << c.mode << " " << c.mask;
        EXPECT_EQ(rule.CheckModePri(c.mode, c.mask), c.pri) << c.mode << " " << c.mask;
    }
    EXPECT_EQ(rule.Model2Decoder(L""), 2u);

    std::wstring a = L"a";
    SPathSource out(&a, 3, SPathSource::CT_OUTPORT), in(&a, 3, SPathSource::CT_INPORT);
    SPathSource zero(&a, 0, false), signal(&a, -1, false);
    EXPECT_TRUE(out < in);
    EXPECT_TRUE(zero < signal);
    EXPECT_FALSE(out == in);
    EXPECT_TRUE(out == SPathSource(&a, 3, false, 7, nullptr));
}

TEST_F(NodeRules, ProcessorPartsGetTheirDeviceKey)
{
    Graph g;
    g.Device(L"10.0.0.1:1-2|PROC", RT_CUBELOOP, L"loop", {}, {});
    g.Device(L"x|MX", RT_MATRIX, L"mx", {}, {});
    g.Add();
    EXPECT_EQ(Node(L"10.0.0.1:1-2|PROC")->key, L"PROC");
    EXPECT_EQ(Node(L"x|MX")->key, L"");
}
