// Window input keys and signal source descriptors compared with texts
// written by hand, one stream id computed by hand (MD5 of the source id,
// GUID text with its first three fields read little-endian), and the
// refusal of keys and values that would split at the driver.
#include "wall_env.h"
#include "wnd_descriptor.h"

#include <gtest/gtest.h>

using namespace qsv;
using namespace walltest;

namespace {

std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, const std::wstring &model, int32_t output,
                                        StringMap extra)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->type = RT_SIGNAL;
    s->oid = id;
    s->model = model;
    s->output = output;
    s->extra = std::move(extra);
    return s;
}

std::shared_ptr<TVK_DEVICE_RESOURCE> Device(int type, const std::wstring &id, const std::wstring &model,
                                            StringMap extra)
{
    auto d = type == RT_DVS ? std::make_shared<DVS_RESOURCE>() : std::make_shared<TVK_DEVICE_RESOURCE>();
    d->type = type;
    d->oid = id;
    d->model = model;
    d->extra = std::move(extra);
    return d;
}

TEST(InputKeys, CollectChannelsArePackedTwoToAWord)
{
    EXPECT_EQ(PackCollectChannels({}), L"0");
    EXPECT_EQ(PackCollectChannels({5}), L"5");
    EXPECT_EQ(PackCollectChannels({3, 5}), L"327683");
    // The third channel shares the low half with the first.
    EXPECT_EQ(PackCollectChannels({1, 2, 4}), L"131077");
}

TEST(Descriptor, TextsOfEachSourceKind)
{
    struct Case {
        const char *name;
        TVK_RESOURCE_PTR source;
        std::vector<uint32_t> channels;
        uint32_t handle;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {"signal: keys in code-unit order, data_define left out",
         Signal(L"RT_SIGNAL.a", L"RTSP", 3,
                {{L"url", L"rtsp://h/1"}, {L"Port", L"554"}, {L"data_define", L"x"}, {L"abc", L""}}),
         {2},
         0,
         L"{signal_handle=0,model=RTSP,Port=554,abc=,url=rtsp://h/1,channel=2,};"},
        {"signal without channels: channel 0", Signal(L"RT_SIGNAL.b", L"M", 3, {}), {}, 4,
         L"{signal_handle=4,model=M,channel=0,};"},
        {"codec box of the ZAND form",
         Device(RT_DVS, L"RT_DVS.d", L"noxa-dwez310X", {{L"HostIp", L"10.0.0.7"}, {L"Port", L"9000"}}),
         {1, 3},
         1,
         L"{signal_handle=1,model=Moravik ZAND-01,HostIp=10.0.0.7,OSD=,Port=9000,SigName=Moravik ZAND-01,"
         L"StreamID=0,decoder=7,proxyserver=0.0.0.0,signal_type=15,channel=5,};"},
        {"other codec box: its own model and values", Device(RT_DVS, L"RT_DVS.e", L"BOX", {{L"k", L"v"}}), {7}, 0,
         L"{signal_handle=0,model=BOX,k=v,channel=7,};"},
    };
    for (const auto &c : cases) {
        std::wstring text;
        ParamMap web;
        EXPECT_EQ(AppendSignalDescriptor({}, c.handle, c.source, c.channels, text, web), DescriptorResult::Written)
            << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_TRUE(web.empty()) << c.name;
    }
}

TEST(Descriptor, AWebApplicationGivesItsValuesInsteadOfAText)
{
    std::wstring text;
    ParamMap web;
    auto s = Signal(L"RT_SIGNAL.w", L"vendor@Browser", 36, {{L"url", L"http://x"}, {L"DATA_DEFINE", L"y"}});
    EXPECT_EQ(AppendSignalDescriptor({}, 0, s, {}, text, web), DescriptorResult::WebParams);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(web, (ParamMap{{L"model", L"Browser"}, {L"url", L"http://x"}}));
}

TEST(Descriptor, AStreamIdOfAnOutputBoxComputedByHand)
{
    // The box is the first hop after the signal: the id hashes the signal's id.
    WND_SPATH_NODE n;
    n.src.oid = L"RT_SIGNAL.cam1";
    n.src.type = RT_SIGNAL;
    WND_SPATH_ROUTE box;
    box.oid = L"RT_MATRIX.v";
    box.type = RT_MATRIX;
    box.model = L"VETHI3000(ipvideo-out)";
    n.routing.push_back(box);
    WallFixture fixture;
    std::wstring text;
    ParamMap web;
    auto device = Device(RT_MATRIX, L"RT_MATRIX.v", L"vethi3000(IPVIDEO-OUT)", {{L"HostIp", L"10.1.1.1"}});
    EXPECT_EQ(AppendSignalDescriptor({n}, 2, device, {9}, text, web, fixture.res.get()), DescriptorResult::Written);
    EXPECT_EQ(text, L"{signal_handle=2,model=ZORQ-PREVIEW,ChannelID=7aa7fe58-7279-2646-10ce-5149184f643a,"
                    L"HostIp=10.1.1.1,channel=36345,};");
}

TEST(Descriptor, SeparatorsInKeysOrValuesRefuseTheSource)
{
    const std::vector<StringMap> extras = {
        {{L"url", L"rtsp://h/1,channel=9"}}, {{L"a=b", L"1"}}, {{L"x", L"{"}}, {{L"x", L"}"}}, {{L"x", L"a;b"}},
    };
    for (const auto &extra : extras) {
        std::wstring text = L"kept";
        ParamMap web;
        EXPECT_EQ(AppendSignalDescriptor({}, 0, Signal(L"RT_SIGNAL.a", L"M", 3, extra), {1}, text, web),
                  DescriptorResult::Refused)
            << extra.begin()->first;
        EXPECT_EQ(text, L"kept");
    }
    std::wstring text;
    ParamMap web;
    EXPECT_EQ(AppendSignalDescriptor({}, 0, Signal(L"RT_SIGNAL.a", L"M;x", 3, {}), {1}, text, web),
              DescriptorResult::Refused);
}

TEST(Descriptor, UnknownSourcesAreNotDescribed)
{
    std::wstring text;
    ParamMap web;
    EXPECT_EQ(AppendSignalDescriptor({}, 0, nullptr, {}, text, web), DescriptorResult::Unsupported);
    auto p = std::make_shared<TVK_RESOURCE>();
    p->type = RT_PROCESSOR; // not a processor record
    EXPECT_EQ(AppendSignalDescriptor({}, 0, p, {}, text, web), DescriptorResult::Unsupported);
    EXPECT_TRUE(text.empty());
}

// Another processor's output as the source, with no driver loaded for it
// (its extra information is empty): a DOVA share between DOVA processors,
// else a ZAND stream; the road records HDMI (7, the DOVA's 8) for it.
TEST(Descriptor, AnotherProcessorsOutputIsAShareOrAZandStream)
{
    WND_SPATH_NODE n;
    n.dest.oid = L"RT_PROCESSOR.src";
    n.dest.type = RT_PROCESSOR;
    n.dest.channeloutput = 7;
    auto processor = [](const std::wstring &model, StringMap extra) {
        auto p = std::make_shared<PROCESSOR_RESOURCE>();
        p->type = RT_PROCESSOR;
        p->oid = L"RT_PROCESSOR.src";
        p->model = model;
        p->ctrlstring = L"FAKE://10.2.3.4:5000/SysId=1";
        p->extra = std::move(extra);
        return p;
    };
    auto target = [](const std::wstring &model, bool option, bool kopa) {
        DescriptorTarget t;
        t.model = model;
        t.shareOption = option;
        t.kopa = kopa;
        return t;
    };
    const std::wstring zand = L"model=Moravik ZAND-01,";
    struct Case {
        const char *what;
        std::shared_ptr<PROCESSOR_RESOURCE> source;
        DescriptorTarget target;
        std::wstring text;
    } cases[] = {
        {"a DOVA target without the share option", processor(L"FAKE MODEL", {}),
         target(L"Moravik DOVA-8", false, false),
         L"{signal_handle=1,model=ZENTA-DOVA,HostIp=10.2.3.4,Port=7001,SignalType=HDMI,decoder=20,signal_type=20,"
         L"channel=3,};"},
        {"DOVA to DOVA, share port of the record", processor(L"Moravik DOVA-4", {{L"DovaSharePort", L"7100"}}),
         target(L"moravik dova-8", true, false),
         L"{signal_handle=1,model=ZENTA-DOVA,HostIp=10.2.3.4,Port=7100,SignalType=HDMI,decoder=20,signal_type=20,"
         L"channel=3,};"},
        {"DOVA to DOVA over KOPA", processor(L"Moravik DOVA-4", {{L"KopaPort", L"6000"}}),
         target(L"Moravik DOVA-8", true, true),
         L"{signal_handle=1," + zand + L"HostIp=10.2.3.4,OSD=,Port=6000,SigName=Moravik ZAND-01,StreamID=0,"
         L"decoder=7,proxyserver=0.0.0.0,signal_type=15,channel=524291,};"},
        {"another source for a DOVA with the option", processor(L"FAKE MODEL", {{L"KopaPort", L"6000"}}),
         target(L"Moravik DOVA-8", true, false),
         L"{signal_handle=1," + zand + L"HostIp=0.0.0.0,OSD=,Port=5002,SigName=Moravik ZAND-01,StreamID=0,"
         L"decoder=7,proxyserver=0.0.0.0,signal_type=15,channel=3,};"},
        {"a Noxa5000 source: its channel comes from its driver only",
         processor(L"Moravik Noxa5000", {{L"KopaPort", L"5100"}}), target(L"FAKE MODEL", true, false),
         L"{signal_handle=1," + zand + L"HostIp=0.0.0.0,OSD=,Port=5100,SigName=Moravik ZAND-01,StreamID=0,"
         L"decoder=7,proxyserver=0.0.0.0,signal_type=15,};"},
    };
    for (const auto &c : cases) {
        std::wstring text;
        ParamMap web;
        EXPECT_EQ(AppendSignalDescriptor({n}, 1, c.source, {3}, text, web, nullptr, &c.target),
                  DescriptorResult::Written)
            << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST(Descriptor, TheRoadsSignalOutputOfADevice)
{
    WND_SPATH_NODE a;
    a.dest.oid = L"P9";
    a.dest.channeloutput = 5;
    WND_SPATH_ROUTE zero;
    zero.oid = L"P1";
    zero.inportoutput = 0;
    a.routing.push_back(zero);
    WND_SPATH_NODE b;
    WND_SPATH_ROUTE hop;
    hop.oid = L"P1";
    hop.inportoutput = 3;
    b.routing.push_back(hop);
    EXPECT_EQ(GetRoadSignalOutput({a, b}, L"p9"), 5);
    EXPECT_EQ(GetRoadSignalOutput({a, b}, L"P1"), 3); // a 0 moves on to the next node
    EXPECT_EQ(GetRoadSignalOutput({a, b}, L"P2"), 0);
}

} // namespace

TEST(Descriptor, AWallEchoSignalCarriesTheEchoChannelOfTheWallItNames)
{
    WallFixture fixture;
    auto hall = Wall(L"W-hall", 1, 1);
    hall->name = L"Hall";
    fixture.Add({hall});
    struct Case {
        const char *name;
        std::wstring model;
        StringMap extra;
        bool numbered;
    } cases[] = {
        {"a wall of that name: its echo channel", L"Moravik Spoll", {{L"wallname", L"Hall"}, {L"channel", L"x"}},
         true},
        {"no wall of that name", L"Moravik Spoll", {{L"wallname", L"Lobby"}, {L"channel", L"x"}}, false},
        {"the model compared exactly", L"moravik spoll", {{L"wallname", L"Hall"}, {L"channel", L"x"}}, false},
    };
    for (const auto &c : cases) {
        std::wstring text;
        ParamMap web;
        EXPECT_EQ(AppendSignalDescriptor({}, 0, Signal(L"RT_SIGNAL.echo", c.model, 7, c.extra), {3}, text, web,
                                         fixture.res.get()),
                  DescriptorResult::Written)
            << c.name;
        const std::wstring channel =
            c.numbered ? std::to_wstring(GetWallEchoChannelNo(L"W-hall")) : std::wstring(L"x");
        const std::wstring wallName = c.extra.at(L"wallname");
        EXPECT_EQ(text, L"{signal_handle=0,model=" + c.model + L",channel=" + channel + L",wallname=" + wallName +
                            L",channel=3,};")
            << c.name;
    }
}

TEST(Descriptor, EchoChannelNumbersAreKeptPerWallAndCountTo10000)
{
    const uint32_t first = GetWallEchoChannelNo(L"echo-count-a");
    EXPECT_GE(first, 1u);
    EXPECT_LE(first, 10000u);
    EXPECT_EQ(GetWallEchoChannelNo(L"echo-count-a"), first);
    uint32_t last = first;
    bool wrapped = false;
    for (int i = 0; i < 10000; ++i) {
        const uint32_t n = GetWallEchoChannelNo(L"echo-count-" + std::to_wstring(i));
        EXPECT_EQ(n, last == 10000u ? 1u : last + 1) << i;
        wrapped = wrapped || n == 1;
        last = n;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(GetWallEchoChannelNo(L"echo-count-a"), first);
}
