// The processors built from their boards, and the other per-model builders:
// what each model's record turns into (ids, port codes, capacities), checked
// on the descriptors before they reach the finder library.
#include "channel_rules.h"
#include "driver_env.h"
#include "path_finder.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

using namespace qsv;

namespace {

constexpr int kVideo = 1;

SPATH_INPUT_DYNAMIC In(uint32_t code, std::set<int32_t> outputs, const std::wstring &desc = L"")
{
    SPATH_INPUT_DYNAMIC p;
    p.logicno = code;
    p.support = std::move(outputs);
    p.desc = desc;
    return p;
}

SPATH_OUTPUT_STATIC Out(uint32_t code, std::set<int32_t> outputs, const std::wstring &board = L"")
{
    SPATH_OUTPUT_STATIC o;
    o.logicno = code;
    o.support = std::move(outputs);
    o.desc = board;
    return o;
}

DISPLAY_OUTPUT Display(const wchar_t *ip, uint32_t slot, uint32_t channel)
{
    DISPLAY_OUTPUT d;
    d.ip = ip;
    d.slot = slot;
    d.channel = channel;
    return d;
}

class Builders : public ::testing::Test {
protected:
    std::shared_ptr<PROCESSOR_RESOURCE> Proc(const std::wstring &model)
    {
        auto p = std::make_shared<PROCESSOR_RESOURCE>();
        p->oid = L"p";
        p->type = RT_PROCESSOR;
        p->model = model;
        return p;
    }
    void Build(const std::shared_ptr<PROCESSOR_RESOURCE> &record)
    {
        out.clear();
        BuildProcessorNodes(record, finder, out);
    }
    template <class T = SPathSwitchDevice> T *Node(const std::wstring &id)
    {
        for (auto &d : out)
            if (d->id == id)
                return dynamic_cast<T *>(d.get());
        return nullptr;
    }
    std::set<std::wstring> Ids() const
    {
        std::set<std::wstring> ids;
        for (auto &d : out)
            ids.insert(d->id);
        return ids;
    }
    static std::vector<uint32_t> Codes(const std::vector<SPATH_INPUT_DYNAMIC> &ports)
    {
        std::vector<uint32_t> codes;
        for (const auto &p : ports)
            codes.push_back(p.logicno);
        return codes;
    }
    static std::vector<uint32_t> Codes(const std::vector<SPATH_OUTPUT_STATIC> &ports)
    {
        std::vector<uint32_t> codes;
        for (const auto &p : ports)
            codes.push_back(p.logicno);
        return codes;
    }
    proctest::DriverRuntime runtime; // an empty configuration
    CSPathFinder finder;
    DescriptorList out;
};

TEST_F(Builders, Noxa5000ScreensHangOnBoardOutputs)
{
    auto p = Proc(MORAVIK_NOXA5000_MODEL);
    p->outport = {Out(0x0301, {kVideo}, L"NW20"), Out(0x0401, {kVideo}, L"KR80"), Out(0x0501, {kVideo}, L"OT40")};
    p->display = {Display(L"A", 5, 1), Display(L"A", 5, 2), Display(L"A", 5, 3),
                  Display(L"B", 3, 1), Display(L"C", 4, 4), Display(L"C", 4, 5)};
    Build(p);
    EXPECT_EQ(Ids(), std::set<std::wstring>{L"p"}) << "no sub-system id: no screens";

    p->strsysid = L"7";
    Build(p);
    const std::set<std::wstring> expected = {L"p",           L"A_1_2|p",     L"A_3_4|p", L"B_1_2|p",
                                             L"C_5_6_7_8|p", L"C_1_2_3_4|p", L"A:5-1|p", L"A:5-2|p",
                                             L"A:5-3|p",     L"B:3-1|p",     L"C:4-4|p", L"C:4-5|p"};
    EXPECT_EQ(Ids(), expected);
    // Two screens on one pair share the board output's channels.
    auto *pair = Node<SPathProcDisplay>(L"A_1_2|p");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->inputs->size(), 4u);
    EXPECT_EQ(pair->outputs->size(), 8u) << "a board output feeds each of its screens";
    EXPECT_EQ(Node<SPathProcDisplay>(L"A:5-2|p")->inputs->front().headwater.front().oid, L"A_1_2|p");
    // An NW20 board: capacity 9 and the input description.
    auto *nw20 = Node<SPathProcDisplay>(L"B_1_2|p");
    ASSERT_EQ(nw20->inputs->size(), 9u);
    EXPECT_EQ(nw20->inputs->front().desc, L"NW20");
    EXPECT_EQ(Node<SPathProcDisplay>(L"B:3-1|p")->outputs->size(), 9u);
    // The board outputs carry the sub-system id on the processor's side.
    auto *proc = Node<SPathProcessor>(L"p");
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->port_texts.at(SlotPortChannelCode(Display(L"A", 5, 1), 1)), L"7");
    EXPECT_NE(dynamic_cast<CNoxa5000ChannelRule *>(proc->rule.get()), nullptr);
}

TEST_F(Builders, DecoderGroupsGatherASlotsChannels)
{
    auto p = Proc(MORAVIK_NOXA5000_MODEL);
    for (uint32_t c = 1; c <= 16; ++c)
        p->inport.push_back(In(0x0300 | c, {kVideo}, L"34"));
    for (uint32_t c = 1; c <= 12; ++c)
        p->inport.push_back(In(0x0400 | c, {kVideo}));
    Build(p);
    for (uint32_t g = 0; g < 4; ++g)
        EXPECT_NE(Node<SPathNDecollator>(L"3-" + std::to_wstring(g) + L"|p"), nullptr) << g;
    EXPECT_EQ(Node<SPathNDecollator>(L"4-0|p"), nullptr) << "a video slot of 12 ports is not grouped";
    auto *group = Node<SPathNDecollator>(L"3-1|p");
    EXPECT_EQ(Codes(*group->inputs), (std::vector<uint32_t>{0x0305, 0x0306, 0x0307, 0x0308}));
    auto *proc = Node<SPathProcessor>(L"p");
    const auto codes = Codes(*proc->inputs);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x0F010301u), codes.end()) << "the slot's first group input";
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x0F000305u), codes.end()) << "a taken-over input";
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x0401u), codes.end()) << "the ungrouped slot stays";
}

TEST_F(Builders, Bx20RoutesInputsThroughMatrixAndDecollators)
{
    auto p = Proc(MORAVIK_NOXA5000_MODEL);
    p->inport = {In(0x0101, {7}),
                 In(0x0102, {SO_IPVIDEO}),
                 In(0x0103, {SO_IPVIDEO_4K}),
                 In(0x0201, {SO_PROCESSOR_NWND}),
                 In(0x0202, {SO_PROCESSOR_NWND}),
                 In(0x0301, {SO_PROCESSOR_NWND})};
    p->inport.push_back(In(0x0105, {7, kVideo})); // two signals the matrix switches
    auto fed = In(0x0104, {7});
    fed.headwater.push_back({L"x", kRtProcDistributor, 1});
    p->inport.push_back(fed);
    Build(p);
    auto *matrix = Node<SPathMatrix>(L"BX20|p");
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(Codes(*matrix->inputs), (std::vector<uint32_t>{0x0101, 0x0102, 0x0105}))
        << "HDMI and IP video, each input once";
    for (const auto &in : *matrix->inputs)
        for (const auto &h : in.headwater)
            EXPECT_NE(h.oid, L"BX20|p") << "the matrix never feeds itself";
    auto *dec = Node<SPathNDecollator>(L"BX20N-2-3X3-p");
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(dec->inputs->size(), 9u);
    EXPECT_EQ(dec->outputs->size(), 2u);
    auto *proc = Node<SPathProcessor>(L"p");
    const auto codes = Codes(*proc->inputs);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x0301u), 0) << "a lone N-window input goes";
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x0F000102u), codes.end()) << "IP video through the matrix";
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0xF0000103u), codes.end()) << "IP video 4K stays";
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x0104u), codes.end()) << "a fed input stays";
    for (const auto &in : *proc->inputs)
        if (in.logicno == 0x0101) {
            EXPECT_EQ(in.headwater.front().oid, L"BX20|p");
        }
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0xFF020201u), codes.end())
        << "an N-window input behind the decollator";
}

TEST_F(Builders, Noxa5000PreviewOutputsMultiply)
{
    auto p = Proc(MORAVIK_NOXA5000_MODEL);
    p->outport = {Out(0x0601, {SO_IPVIDEO_PREVIEW})};
    Build(p);
    auto *proc = Node<SPathProcessor>(L"p");
    ASSERT_EQ(proc->outputs->size(), 16u) << "the default preview count";
    EXPECT_EQ(proc->outputs->front().logicno, 0xFF100601u);
    EXPECT_EQ(proc->outputs->back().logicno, 0xFF100601u + 15);
}

TEST_F(Builders, Dyrk3000BilxSourcesAndSingleIpOutputs)
{
    auto p = Proc(MORAVIK_NOXA700_MODEL);
    p->inport = {In(0x0101, {kVideo}), In(0x0102, {SO_BILX}), In(0x0103, {SO_IPVIDEO})};
    p->inport.back().outputCount = 2;
    p->outport = {Out(0x0201, {SO_BILX}), Out(0x0301, {SO_IPVIDEO}), Out(0x0401, {SO_IPVIDEO}),
                  Out(0x0402, {SO_IPVIDEO})};
    Build(p);
    auto *proc = Node<SPathProcessor>(L"p");
    ASSERT_NE(proc, nullptr);
    EXPECT_NE(dynamic_cast<CDYRK3000ChannelRule *>(proc->rule.get()), nullptr);
    for (const auto &o : *proc->outputs)
        if (o.support.count(SO_BILX)) {
            EXPECT_EQ(o.availableinput, std::set<uint32_t>{0x0101}) << "only plain inputs of the processor";
        }
    const auto codes = Codes(*proc->outputs);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x0FE00301u), codes.end()) << "a slot's only IP-video output";
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x0401u), codes.end());
}

TEST_F(Builders, ModelDispatchRulesAndScreens)
{
    struct Case {
        std::wstring model;
        const std::type_info *rule; // null: none
        size_t screens;             // screen devices built for two displays
    };
    const Case cases[] = {
        {L"Moravik DOVA 2", &typeid(CIPChannelRule), 0},         {L"moravik", &typeid(CIPChannelRule), 0},
        {L"Moravik Noxa1 X", &typeid(CIPChannelRule), 2},        {L"Moravik PYrn 5", &typeid(CDisableIpVideoRule), 0},
        {L"Moravik Noxa3400", &typeid(CIPAChannelRule), 2 + 1},  {MORAVIK_NOXA300I_MODEL, nullptr, 2},
        {L"Moravik TESsik 1", &typeid(CZYloIpVideoRule), 2},     {L"Moravik Vask", &typeid(CIPAChannelRule), 2},
        {MORAVIK_ORV600_MODEL, &typeid(CDisableIpVideoRule), 0}, {L"Something else", &typeid(CDisableIpVideoRule), 0},
    };
    for (const Case &c : cases) {
        auto p = Proc(c.model);
        p->oid = L"p-" + c.model;
        p->display = {Display(L"A", 1, 1), Display(L"A", 1, 2)};
        Build(p);
        auto rule = finder.FindRule(p->oid);
        const CInportRule *found = rule.get();
        if (c.rule)
            EXPECT_TRUE(found && typeid(*found) == *c.rule) << shared::UTF16ToUTF8(c.model);
        else
            EXPECT_EQ(rule, nullptr) << shared::UTF16ToUTF8(c.model);
        size_t displays = 0;
        for (auto &d : out)
            displays += d->type == kRtProcDisplay;
        EXPECT_EQ(displays, c.screens) << shared::UTF16ToUTF8(c.model);
    }
    // A Jalvo processor has no descriptor at all.
    Build(Proc(MORAVIK_JALVO_MODEL));
    EXPECT_TRUE(out.empty());
}

TEST_F(Builders, PyrnOutputsAreCutToOneIpVideoPort)
{
    auto p = Proc(L"Moravik PYrn 5");
    p->outport = {Out(5, {kVideo}), Out(6, {kVideo}), Out(7, {kVideo})};
    Build(p);
    auto *proc = Node<SPathProcessor>(L"p");
    ASSERT_EQ(proc->outputs->size(), 1u);
    EXPECT_EQ(proc->outputs->front().logicno, 1u);
    EXPECT_EQ(proc->outputs->front().support, (std::set<int32_t>{kVideo, SO_IPVIDEO}));
    EXPECT_EQ(p->outport.size(), 3u) << "the record itself is not changed";
}

TEST_F(Builders, ChannelDescriptionsAndDistributorInputs)
{
    IpChannelDesc d = ParseIpChannelDesc(L"M,34", true);
    EXPECT_EQ(d.model, L"M");
    EXPECT_EQ(d.a * d.b, 4);
    d = ParseIpChannelDesc(L"M,,2,3,grp,4", true);
    EXPECT_EQ(d.b, 2);
    EXPECT_EQ(d.a, 3);
    EXPECT_EQ(d.group, L"grp");
    EXPECT_EQ(d.groupSize, 4u);
    d = ParseIpChannelDesc(L"M,0", true);
    EXPECT_EQ(d.a * d.b, 1);

    auto p = Proc(L"Something else");
    p->inport = {In(0x0102, {qsv::SO_DP}), In(3, {SO_IPVIDEO})};
    p->inport.back().outputCount = 4;
    p->outport = {Out(0x1000, {SO_PROCESSOR_KVM}, L"3")};
    Build(p);
    EXPECT_NE(Node(L"1-2|DP|p"), nullptr);
    auto *ip = Node<SPathDistributor>(L"0-3|p");
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->port_signal_count(L"0-3|p", 3), 4);
    auto *proc = Node<SPathProcessor>(L"p");
    const auto codes = Codes(*proc->inputs);
    for (uint32_t i = 1; i <= 4; ++i)
        EXPECT_NE(std::find(codes.begin(), codes.end(), (i << 24) | 0x0102), codes.end()) << i;
    bool kvm = false;
    for (const auto &in : *proc->inputs)
        kvm = kvm || (!in.headwater.empty() && in.headwater.front().oid == L"p@3");
    EXPECT_TRUE(kvm) << "the KVM box behind the KVM output";
}

} // namespace

namespace {

TEST(DisplayRecords, IdsAndChannelCodes)
{
    const std::wstring proc = L"P";
    DISPLAY_OUTPUT cube = Display(L"10.0.0.1", 5, 6);
    cube.cube = {3, 2};
    RPO_DISPLAY_RESOURCE2 placed(4, proc, cube);
    EXPECT_EQ(placed.GetId(), L"2-3|P");
    EXPECT_EQ(placed.GetChannelCode(1), 0xF0020301u);
    EXPECT_EQ(FormatPairBoardId(proc, Display(L"ip", 1, 3)), L"ip_3_4|P");
    EXPECT_EQ(FormatPairBoardId(proc, Display(L"ip", 1, 0)), L"ip_3_4|P") << "channel 0 takes the second suffix";
    EXPECT_EQ(FormatQuadBoardId(proc, Display(L"ip", 1, 2)), L"ip_5_6_7_8|P");
    EXPECT_EQ(FormatGroupId(proc, Display(L"ip", 1, 2)), L"ip|P");
    EXPECT_EQ(SlotChannelCode(Display(L"ip", 2, 9), 3), 0xF0020003u);

    // A screen of capacity 8 under a limit of 4.
    MySPathDevice<SPathProcessor> feeder(proc, RT_PROCESSOR, L"m");
    RPO_DISPLAY_RESOURCE screen(8, true, FormatDisplayId, SlotPortChannelCode, proc, cube);
    screen.name = L"Main";
    auto limited = BuildDisplayNode(screen, feeder, feeder.out, 4, L"m");
    EXPECT_EQ(limited->inputs->size(), 4u);
    EXPECT_EQ(limited->outputs->size(), 4u);
    EXPECT_EQ(limited->outputs->back().logicno, 0xF0EE00F4u);
    EXPECT_EQ(feeder.out.front().desc, L"Main") << "the name reaches the processor's output";
    EXPECT_EQ(feeder.port_texts.at(feeder.out.front().logicno), L"Main");
    auto full = BuildDisplayNode(screen, feeder, feeder.out, 0xFFFFFFFFu, L"m");
    EXPECT_EQ(full->inputs->size(), 8u);
}

TEST_F(Builders, IpaGroupsScreensPerIp)
{
    struct Case {
        const wchar_t *dispModel;
        const wchar_t *version;
        uint32_t width;
        size_t capacity;
    };
    const Case cases[] = {
        {L"moravik dyrk3000m", L"", 1920, 4},
        {L"", L"2.0.8", 1920, 4},
        {L"", L"2.0.9", 1920, 8},
        {L"", L"2.1.0", 1920, 8},
        {L"", L"2.0", 1920, 8},
        {L"", L"2.0.8", 1280, 8},
    };
    for (const Case &c : cases) {
        auto p = Proc(L"Moravik Noxa3400");
        p->dispModel = c.dispModel;
        p->commversion = c.version;
        p->unitwidth = c.width;
        p->display = {Display(L"A", 2, 1), Display(L"A", 3, 2), Display(L"B", 4, 1)};
        Build(p);
        auto *groupA = Node<SPathProcDisplay>(L"A|p");
        ASSERT_NE(groupA, nullptr) << shared::UTF16ToUTF8(c.version);
        EXPECT_TRUE(groupA->odd_even_display);
        EXPECT_EQ(groupA->inputs->size(), c.capacity) << shared::UTF16ToUTF8(std::wstring(c.dispModel) + c.version);
        EXPECT_EQ(groupA->inputs->front().logicno, 0xF0020001u) << "the group takes the first item's slot";
        EXPECT_NE(Node<SPathProcDisplay>(L"B|p"), nullptr);
        size_t screens = 0;
        for (auto &d : out)
            screens += d->type == kRtProcDisplay && d->id.find(L':') != std::wstring::npos;
        EXPECT_EQ(screens, 3u);
        EXPECT_EQ(Node<SPathProcDisplay>(L"A:3-2|p")->inputs->front().headwater.front().oid, L"A|p");
    }
}

} // namespace
