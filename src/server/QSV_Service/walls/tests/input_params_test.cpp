// The input keys of a window's processor inputs, builder by builder and
// processor family by family, with the resources stood in by tables: which
// input and channels, which signal, a BILX input's return ports and
// terminal, the sub-channel kept from an earlier opening, the grid of split
// inputs, the channel-parameter form, the start of a window-parameter
// query.
#include "wnd_input_params.h"
#include "wall_codes_p.h"
#include "wall_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace qsv;
using walltest::RouteHop;

namespace {

// Descriptors as "{h=<handle>,id=<id>,ch=<channel>,m=<model>};"; "WEB" is a
// web application, "BAD" holds the descriptor's syntax, "NONE" is no source.
InputParamEnv TableEnv()
{
    InputParamEnv env;
    env.describe = [](const ProcInputRecord::Source &s, uint32_t handle, const std::wstring &model, std::wstring &text,
                      ParamMap &web) {
        if (s.id == L"WEB") {
            web[L"model"] = L"portal";
            web[L"url"] = L"http://127.0.0.1/";
            return DescriptorResult::WebParams;
        }
        if (s.id == L"BAD")
            return DescriptorResult::Refused;
        if (s.id == L"NONE")
            return DescriptorResult::Unsupported;
        text += L"{h=" + std::to_wstring(handle) + L",id=" + s.id + L",ch=" + std::to_wstring(s.channel) + L",m=" +
                model + L"};";
        return DescriptorResult::Written;
    };
    env.findSignal = [](const std::wstring &id) -> std::shared_ptr<const BASE_SIGNAL_RESOURCE> {
        if (id.rfind(L"S", 0) != 0)
            return nullptr;
        auto s = std::make_shared<BASE_SIGNAL_RESOURCE>();
        s->oid = id;
        s->name = L"Name of " + id;
        s->model = L"CAM-1";
        s->AttachAudo = id == L"S1";
        return s;
    };
    env.adjustsSignalParams = [](const std::wstring &model, int32_t) { return model == MORAVIK_NOXA5000_MODEL; };
    env.wantSourceModel = true;
    return env;
}

ProcInputRecord Input(const std::wstring &model, const std::wstring &version, int32_t output,
                      std::vector<int32_t> channels, int32_t outSide = 0)
{
    ProcInputRecord r;
    r.processorId = L"P";
    r.model = model;
    r.version = version;
    r.signalOutput = output;
    r.outSideOutput = outSide;
    r.collectChannels = std::move(channels);
    r.collect = L"IN-A";
    r.terminal = L"T1";
    return r;
}

std::wstring Get(const ParamMap &map, const std::wstring &key)
{
    auto it = map.find(key);
    return it == map.end() ? L"<none>" : it->second;
}

const std::wstring kOther = L"FAKE MODEL";

} // namespace

TEST(InputParams, TheInputKeysOfEachProcessorFamily)
{
    struct Case {
        const char *name;
        std::wstring model;
        const wchar_t *version;
        int32_t output;
        std::vector<int32_t> channels;
        std::map<std::wstring, std::wstring> expected; // "<none>": absent
    } cases[] = {
        {"other family", kOther, L"", 7, {3, 5},
         {{L"type", L"HDMI"}, {L"CollectType", L"HDMI"}, {L"collect", L"IN-A"}, {L"CollectChannel", L"327683"},
          {L"InportCount", L"<none>"}, {L"AudioSignal", L"1"}}},
        {"DYRK3000", MORAVIK_NOXA700_MODEL, L"", 7, {3, 5},
         {{L"CollectChannel", L"327683"}, {L"InportCount", L"2"}}},
        {"Noxa5000 3.1.2", MORAVIK_NOXA5000_MODEL, L"3.1.2", 7, {3, 5}, {{L"InportCount", L"2"}}},
        {"Noxa5000 3.1.1", MORAVIK_NOXA5000_MODEL, L"3.1.1", 7, {3, 5}, {{L"InportCount", L"<none>"}}},
        {"Noxa5000 3.0.9", MORAVIK_NOXA5000_MODEL, L"3.0.9", 7, {3, 5}, {{L"InportCount", L"<none>"}}},
        // Four channels: the third packs into the low half again.
        {"four channels", kOther, L"", 7, {1, 2, 4, 8}, {{L"CollectChannel", L"655365"}}},
        // Applications and inputs without a collect channel are not collected.
        {"application", MORAVIK_NOXA700_MODEL, L"", kOutApp, {3},
         {{L"type", L"APP"}, {L"collect", L"<none>"}, {L"CollectType", L"<none>"}, {L"CollectChannel", L"<none>"},
          {L"InportCount", L"<none>"}, {L"AudioSignal", L"<none>"}}},
        {"web application", kOther, L"", kOutputAppWeb, {3}, {{L"CollectChannel", L"<none>"}}},
        {"no channel", kOther, L"", 7, {-1}, {{L"type", L"HDMI"}, {L"collect", L"<none>"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProcInputRecord in = Input(c.model, c.version, c.output, c.channels);
        in.sourceSignalId = L"S1";
        InputParamEnv env = TableEnv();
        ParamMap map;
        EXPECT_EQ(BuildInputParams(in, {&in}, map, env), 0);
        for (const auto &[key, value] : c.expected)
            EXPECT_EQ(Get(map, key), value) << std::wstring(key);
    }
}

TEST(InputParams, TheSourceIsDescribedAndItsModelAndSoundAreTold)
{
    ProcInputRecord in = Input(MORAVIK_NOXA5000_MODEL, L"3.0.9", kOutIpVideo, {2});
    in.sourceSignalId = L"S2"; // no sound
    in.sources = {{L"CAM1", RT_DVS, 4, 0}, {L"NONE", 0, -1, 0}, {L"CAM2", RT_DVS, -1, 0}};
    InputParamEnv env = TableEnv();
    env.sourceNames = L"earlier";
    ParamMap map;
    EXPECT_EQ(BuildInputParams(in, {&in}, map, env), 2);
    EXPECT_EQ(Get(map, L"signal"), L"{h=0,id=CAM1,ch=4,m=Moravik Noxa5000};{h=1,id=CAM2,ch=-1,m=Moravik Noxa5000};");
    EXPECT_EQ(Get(map, L"AudioSignal"), L"0");
    EXPECT_EQ(env.sourceModel, L"CAM-1");
    // The wall adjusts this model's signal parameters: the source is named.
    EXPECT_EQ(env.sourceNames, L"earlier/Name of S2");

    // Not asked for the model: no "AudioSignal"; another model: not named.
    in.model = kOther;
    env = TableEnv();
    env.wantSourceModel = false;
    map.clear();
    BuildInputParams(in, {&in}, map, env);
    EXPECT_EQ(Get(map, L"AudioSignal"), L"<none>");
    EXPECT_TRUE(env.sourceNames.empty());
    EXPECT_TRUE(env.sourceModel.empty());

    // A source holding the descriptor's syntax is reported; a web
    // application's values replace the descriptor text.
    in.sources = {{L"BAD", RT_SIGNAL, -1, 0}};
    env = TableEnv();
    map.clear();
    BuildInputParams(in, {&in}, map, env);
    EXPECT_TRUE(env.refused);
    in.sources = {{L"WEB", RT_SIGNAL, -1, 0}};
    env = TableEnv();
    map.clear();
    BuildInputParams(in, {&in}, map, env);
    EXPECT_EQ(Get(map, L"signal"), L"<none>");
    EXPECT_EQ(Get(map, L"model"), L"portal");
}

TEST(InputParams, ABilxInputIsToldItsReturnPortsAndTheOtherInputsOfItsTerminal)
{
    auto bilx = [](const std::wstring &model, const std::wstring &collect, const std::wstring &terminal,
                   std::set<uint32_t> ports, int32_t output = kOutBilx) {
        ProcInputRecord r = Input(model, L"3.0.9", output, {5}, kOutBilx);
        r.collect = collect;
        r.terminal = terminal;
        r.outputGroups = {{static_cast<int32_t>(ports.size()), std::move(ports)}, {9, {40}}};
        return r;
    };
    struct Case {
        std::wstring model;
        const wchar_t *count;
        const wchar_t *terminal;
    } cases[] = {
        // A Noxa5000 names each other input once with its ports.
        {MORAVIK_NOXA5000_MODEL, L"2", L"IN-B=7,8,;IN-C=9,;"},
        // Other families name each port.
        {kOther, L"<none>", L"IN-B=7;IN-B=8;IN-C=9;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.model.begin(), c.model.end()));
        ProcInputRecord in = bilx(c.model, L"IN-A", L"T1", {3, 4});
        const ProcInputRecord b = bilx(c.model, L"IN-B", L"T1", {7, 8});
        const ProcInputRecord c2 = bilx(c.model, L"IN-C", L"T1", {9});
        const ProcInputRecord sameCollect = bilx(c.model, L"IN-A", L"T1", {11});    // the input itself again
        const ProcInputRecord otherTerminal = bilx(c.model, L"IN-D", L"T2", {12});  // another terminal
        const ProcInputRecord notBilx = bilx(c.model, L"IN-E", L"T1", {13}, 7);     // not a BILX input
        InputParamEnv env = TableEnv();
        ParamMap map;
        BuildInputParams(in, {&in, &b, &sameCollect, &otherTerminal, &notBilx, &c2}, map, env);
        EXPECT_EQ(Get(map, L"output-count"), c.count);
        EXPECT_EQ(Get(map, L"outport"), L"3,4,"); // the first group's ports
        EXPECT_EQ(Get(map, L"outport-type"), L"BILX");
        EXPECT_EQ(Get(map, L"terminal"), c.terminal);
    }
    // A sub-channel input is told none of it; an output side of another
    // kind neither; alone on its terminal, an input has no terminal text.
    ProcInputRecord capable = bilx(MORAVIK_NOXA700_MODEL, L"IN-A", L"T1", {3});
    const ProcInputRecord b = bilx(MORAVIK_NOXA700_MODEL, L"IN-B", L"T1", {7});
    ProcInputRecord plain = bilx(kOther, L"IN-A", L"T1", {3});
    plain.outSideOutput = 7;
    const ProcInputRecord alone = bilx(kOther, L"IN-A", L"T1", {3});
    for (const ProcInputRecord *in : std::initializer_list<const ProcInputRecord *>{&capable, &plain, &alone}) {
        InputParamEnv env = TableEnv();
        ParamMap map;
        BuildInputParams(*in, {in, in == &alone ? in : &b}, map, env);
        EXPECT_EQ(Get(map, L"terminal"), L"<none>");
        if (in != &alone) {
            EXPECT_EQ(Get(map, L"outport"), L"<none>");
            EXPECT_EQ(Get(map, L"output-count"), L"<none>");
        }
    }
}

TEST(InputParams, ABilxInputTakesOverTheParametersOfTheWindowsSubChannelInputOfItsModel)
{
    ProcInputRecord first = Input(MORAVIK_NOXA700_MODEL, L"", 7, {2});
    first.kept = {{L"type", L"HDMI"}, {L"CollectChannel", L"2"}, {L"signal", L"{x};"}, {L"subChannel", L"4"},
                  {L"subRowCol", L"2"}};
    ProcInputRecord bilx = Input(MORAVIK_NOXA700_MODEL, L"", kOutBilx, {6});
    InputParamEnv env = TableEnv();
    ParamMap map;
    EXPECT_EQ(BuildInputParams(bilx, {&first, &bilx}, map, env), 1);
    EXPECT_EQ(map, (ParamMap{{L"type", L"HDMI"}, {L"CollectChannel", L"2"}, {L"subChannel", L"4"},
                             {L"subRowCol", L"2"}})); // without the descriptors

    // Kept parameters without "type" are not taken over, but their
    // sub-channel is; the first input of the model decides: one that takes
    // no sub-channels shares nothing.
    first.kept.erase(L"type");
    map.clear();
    EXPECT_EQ(BuildInputParams(bilx, {&first, &bilx}, map, env), 0);
    EXPECT_EQ(Get(map, L"CollectChannel"), L"6");
    EXPECT_EQ(Get(map, L"subChannel"), L"4");
    EXPECT_EQ(Get(map, L"subRowCol"), L"2");
    ProcInputRecord older = Input(MORAVIK_NOXA700_MODEL, L"", 7, {1});
    older.model = MORAVIK_NOXA5000_MODEL;
    older.version = L"3.0.9";
    ProcInputRecord bilx5000 = Input(MORAVIK_NOXA5000_MODEL, L"3.1.2", kOutBilx, {6});
    ProcInputRecord capable5000 = Input(MORAVIK_NOXA5000_MODEL, L"3.1.2", 7, {2});
    capable5000.kept = {{L"type", L"HDMI"}};
    map.clear();
    EXPECT_EQ(BuildInputParams(bilx5000, {&older, &capable5000, &bilx5000}, map, env), 0);
    EXPECT_EQ(Get(map, L"type"), L"BILX");

    // Reopened, an input keeps the sub-channel it had, and its row/column
    // text with it.
    ProcInputRecord again = Input(MORAVIK_NOXA5000_MODEL, L"3.1.2", 7, {2});
    map = {{L"subChannel", L"9"}, {L"subRowCol", L"3"}, {L"CollectChannel", L"77"}};
    BuildInputParams(again, {&again}, map, env);
    EXPECT_EQ(Get(map, L"subChannel"), L"9");
    EXPECT_EQ(Get(map, L"subRowCol"), L"3");
    EXPECT_EQ(Get(map, L"CollectChannel"), L"2"); // the rest is built afresh
    map = {{L"subRowCol", L"3"}};
    BuildInputParams(again, {&again}, map, env);
    EXPECT_EQ(Get(map, L"subRowCol"), L"<none>"); // only with its sub-channel
}

TEST(InputParams, SplitInputsAreLaidOutOnTheirGrid)
{
    // Four nodes, each behind its UJ81 decoder channel 10 + n.
    std::list<WND_SPATH_NODE> road;
    for (uint32_t n = 0; n < 4; ++n) {
        WND_SPATH_NODE node;
        WND_SPATH_ROUTE dec;
        dec.oid = L"DEC";
        dec.type = RT_PROCNDECOLLATOR;
        dec.model = n == 3 ? L"UJ82" : L"UJ81";
        dec.inport = 10 + n;
        node.routing = {dec};
        road.push_back(node);
    }
    struct Case {
        int32_t index, count, splitCount;
        const wchar_t *rows, *columns, *handle, *channel;
    } cases[] = {
        {1, 4, 1, L"2", L"2", L"1", L"10"},
        {2, 4, 1, L"2", L"2", L"2", L"11"},
        {3, 6, 1, L"2", L"3", L"3", L"10"},     // node (3-1) * (4/6): the first
        {4, 4, 1, L"2", L"2", L"4", L"<none>"}, // its decoder is no UJ81
        {2, 8, 2, L"2", L"2", L"2", L"10"},     // 8 / 2 = 4 pictures; node (2-1) * 0
    };
    const ProcInputRecord::Source cam{L"CAM", RT_DVS, 7, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << "/" << c.count);
        ProcInputRecord in = Input(MORAVIK_NOXA5000_MODEL, L"", kOutIpVideo, {1});
        in.split = true;
        in.splitCount = c.splitCount;
        InputParamEnv env = TableEnv();
        ParamMap map;
        ASSERT_TRUE(BuildSplitInputParams(road, in, c.index, cam, c.count, map, env));
        EXPECT_EQ(Get(map, L"row-screen"), c.rows);
        EXPECT_EQ(Get(map, L"column-screen"), c.columns);
        EXPECT_EQ(Get(map, L"signal-count"), L"1");
        EXPECT_EQ(Get(map, L"signal"), L"{h=" + std::wstring(c.handle) + L",id=CAM,ch=-1,m=};");
        EXPECT_EQ(Get(map, L"CollectChannel"), c.channel);
    }
    ProcInputRecord in = Input(MORAVIK_NOXA5000_MODEL, L"", kOutIpVideo, {1});
    InputParamEnv env = TableEnv();
    ParamMap map;
    EXPECT_FALSE(BuildSplitInputParams(road, in, 0, cam, 4, map, env));
    EXPECT_FALSE(BuildSplitInputParams(road, in, 5, cam, 4, map, env));
    EXPECT_FALSE(BuildSplitInputParams(road, in, 1, cam, 0, map, env));
    in.splitCount = 5; // fewer pictures than parts
    EXPECT_FALSE(BuildSplitInputParams(road, in, 1, cam, 4, map, env));

    // The window form: a split stream input is laid out; one of the
    // input's own sources gets one descriptor with its handle.
    in = Input(MORAVIK_NOXA5000_MODEL, L"", kOutIpVideo, {1});
    in.split = true;
    in.splitCount = 1;
    bool split = false;
    map.clear();
    EXPECT_EQ(BuildWindowInputParams(road, in, {&in}, cam, 0, 2, 4, map, env, split), 1);
    EXPECT_TRUE(split);
    EXPECT_EQ(Get(map, L"CollectChannel"), L"11"); // a split input keeps its picture's channel
    EXPECT_EQ(Get(map, L"collect"), L"IN-A");
    in.split = false;
    in.sources = {{L"cam", RT_DVS, 7, 0}};
    split = false;
    map.clear();
    EXPECT_EQ(BuildWindowInputParams(road, in, {&in}, cam, 5, 0, 0, map, env, split), 1);
    EXPECT_FALSE(split);
    EXPECT_EQ(Get(map, L"signal"), L"{h=5,id=CAM,ch=7,m=Moravik Noxa5000};");
    EXPECT_EQ(Get(map, L"CollectChannel"), L"1");
    EXPECT_EQ(Get(map, L"type"), L"IPVIDEO");
}

TEST(InputParams, TheChannelParametersOfASourceOnARoad)
{
    WND_SPATH_NODE n;
    n.src = {L"S1", RT_SIGNAL, 2, 0, L""};
    n.routing = {RouteHop(L"ENC", RT_DVS, 0x10003, kOutIpVideo),
                 RouteHop(L"P", RT_PROCESSOR, 0x0F000007, 7, 1, L"", MORAVIK_NOXA5000_MODEL),
                 RouteHop(L"APPBOX", RT_MATRIX, 9, kOutApp)};
    n.dest = {L"Q", RT_PROCESSOR, 4, 7, MORAVIK_NOXA700_MODEL};
    const std::list<WND_SPATH_NODE> road = {n};
    struct Case {
        const wchar_t *source;
        int32_t channel;
        bool found;
        std::map<std::wstring, std::wstring> expected;
    } cases[] = {
        // A stream is described by the end that feeds it (the node's source).
        {L"ENC", 3, true, {{L"type", L"IPVIDEO"}, {L"signal", L"{h=0,id=S1,ch=2,m=};"}, {L"CollectChannel", L"65539"}}},
        {L"ENC", 4, false, {}}, // another channel
        // A coded sub-channel port of a Noxa5000.
        {L"P", -1, true, {{L"type", L"HDMI"}, {L"subChannel", L"7"}, {L"CollectChannel", L"251658247"},
                          {L"signal", L"<none>"}}},
        // An application is described and has no collect channel.
        {L"APPBOX", 9, true, {{L"type", L"APP"}, {L"signal", L"{h=0,id=APPBOX,ch=9,m=};"},
                              {L"CollectChannel", L"<none>"}}},
        // The node's end.
        {L"Q", 4, true, {{L"CollectChannel", L"4"}, {L"subChannel", L"<none>"}}},
        {L"nowhere", -1, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.source) << " " << c.channel);
        InputParamEnv env = TableEnv();
        ParamMap map;
        EXPECT_EQ(BuildChannelParams(c.source, road, c.channel, map, env), c.found);
        for (const auto &[key, value] : c.expected)
            EXPECT_EQ(Get(map, key), value) << std::wstring(key);
    }
    // A source that cannot be described has no channel parameters.
    n.routing.front().oid = L"NONE";
    InputParamEnv env = TableEnv();
    env.describe = [](const ProcInputRecord::Source &, uint32_t, const std::wstring &, std::wstring &, ParamMap &) {
        return DescriptorResult::Unsupported;
    };
    ParamMap map;
    EXPECT_FALSE(BuildChannelParams(L"NONE", {n}, 3, map, env));

    // Sub-channel codes by family.
    struct Sub {
        std::wstring model;
        uint32_t code;
        const wchar_t *sub;
    } subs[] = {{MORAVIK_NOXA5000_MODEL, 0x0F000012, L"18"}, {MORAVIK_NOXA700_MODEL, 0x0F000003, L"3"},
                {MORAVIK_NOXA5000_MODEL, 0x0F010003, L"<none>"}, {MORAVIK_NOXA5000_MODEL, 0x07000003, L"<none>"},
                {kOther, 0x0F000003, L"<none>"}};
    for (const auto &s : subs) {
        ParamMap m;
        AddSubChannelParam(m, s.model, s.code);
        EXPECT_EQ(Get(m, L"subChannel"), s.sub) << std::hex << s.code;
    }
}

TEST(InputParams, AWindowParameterQueryStartsFromTheRoadsProcessorInput)
{
    WND_SPATH_NODE a;
    a.routing = {RouteHop(L"M", RT_MATRIX, 1, 7), RouteHop(L"P1", RT_PROCESSOR, 2, 9),
                 RouteHop(L"C1", RT_CUBEINTERFACE, 3, 7)};
    a.dest.oid = L"D1";
    WND_SPATH_NODE b;
    b.dest = {L"P2", RT_PROCESSOR, 4, 3, L""};
    WND_SPATH_NODE c;
    c.dest.oid = L"D3";
    const std::list<WND_SPATH_NODE> road = {a, b, c};

    // An id on the road is kept; the walk ends where the id and the kind
    // are settled.
    std::wstring id = L"C1";
    ParamMap map;
    std::set<std::wstring> dests;
    AddRoadInputTypeParams(road, id, map, dests);
    EXPECT_EQ(id, L"C1");
    EXPECT_EQ(Get(map, L"type"), L"Dual-Link"); // the node's first processor entry
    EXPECT_EQ(Get(map, L"CollectType"), Get(map, L"type"));
    EXPECT_EQ(dests, std::set<std::wstring>{L"D1"});

    // An id not on the road becomes the last one seen.
    id = L"ELSEWHERE";
    map.clear();
    dests.clear();
    AddRoadInputTypeParams(road, id, map, dests);
    EXPECT_EQ(id, L"P2");
    EXPECT_EQ(dests, (std::set<std::wstring>{L"D1", L"P2", L"D3"}));

    // The second node's processor: the first node passes it by.
    id = L"P2";
    dests.clear();
    AddRoadInputTypeParams(road, id, map, dests);
    EXPECT_EQ(id, L"P2");
    EXPECT_EQ(dests, (std::set<std::wstring>{L"D1", L"P2"}));

    // No processor on the road: kind 0, the id unchanged.
    id = L"X";
    map.clear();
    dests.clear();
    AddRoadInputTypeParams({c}, id, map, dests);
    EXPECT_EQ(id, L"X");
    EXPECT_EQ(Get(map, L"type"), L"UNKNOWN");
}
