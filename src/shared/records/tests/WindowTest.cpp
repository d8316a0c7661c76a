// Window records: which windows are "the same" as a device event's source
// (the path-matching rules), the watch settling, and the window XML forms.
#include "TestRecords.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

using namespace rrtest;

TEST(WindowMatching, HopEndsMatchDeviceAndChannel)
{
    struct Case {
        WND_SPATH_PORT end;
        const wchar_t *device;
        uint32_t channel;
        bool match;
    } cases[] = {
        {{L"a|P1", RT_PROCDISPLAY, 0x00030000, 0, L""}, L"P1", 3, true},
        {{L"a|P1", RT_PROCESSOR, 0x0300, 0, L""}, L"P1", 3, true},
        {{L"a|P1", RT_PROCESSOR, 0x00030000, 0, L""}, L"P1", 3, false}, // processor reads bits 8-15
        {{L"x|y|p1", RT_PROCESSOR, 0x0300, 0, L""}, L"P1", 3, true},    // last '|' part, any case
        {{L"x|P1-2", RT_PROCESSOR, 0x0300, 0, L""}, L"P1", 3, false},
        {{L"a|P1", RT_PROCESSOR, 241, 0, L""}, L"P1", 10, true},
        {{L"a|P1", RT_PROCDISPLAY, 241, 0, L""}, L"P1", 10, true},
        {{L"Audio|P1", RT_MATRIX, 0x0500, 0, L""}, L"P1", 5, true}, // "Audio|" qualifies any type
        {{L"a|P1", RT_MATRIX, 0x0500, 0, L""}, L"P1", 5, false},    // a plain matrix does not
        {{L"P1", RT_PROCESSOR, 0x0400, 0, L""}, L"P1", 3, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpathEndMatches(c.end, c.device, c.channel), c.match)
            << std::string(c.end.oid.begin(), c.end.oid.end()) << " type " << c.end.type << " code " << c.end.channel;
}

TEST(WindowMatching, WatchesSettleAndExpire)
{
    uint64_t now = 10000;
    static uint64_t *clock = nullptr;
    clock = &now;
    INNER_TVK_WINDOW::TickSource = [] { return *clock; };

    INNER_TVK_WINDOW w;
    WND_SPATH_NODE hop;
    hop.dest = {L"x|P1", RT_PROCESSOR, 0x0200, 0, L""};
    WND_SPATH_ROUTE route;
    route.oid = L"m|MX";
    route.type = RT_PROCESSOR;
    route.inport = 0x0700;
    hop.routing.push_back(route);
    w.spathroad.push_back(hop);

    w.FindAudioSource(L"P1", 2);
    w.FindAudioSource(L"mx", 7); // through the routing channel
    w.FindAudioSource(L"P1", 9); // no such channel: nothing recorded
    ASSERT_EQ(w.watchedChannels.size(), 2u);
    EXPECT_TRUE(w.UsesAudioSource(L"p1", L"2"));
    EXPECT_FALSE(w.UsesAudioSource(L"p1", L"3"));

    bool expired = false, uses = false;
    EXPECT_EQ(w.SettleWatch(L"P1", L"2", 1, expired, uses), 255); // one still pending
    w.StampWatches(w.watchedChannels, L"MX", now - 3000);         // prefix ignores case
    EXPECT_EQ(w.watchedChannels.at(L"mx-7").stamp, now - 3000);
    EXPECT_EQ(w.SettleWatch(L"mx", L"7", 1, expired, uses), 1);
    EXPECT_FALSE(expired);
    EXPECT_TRUE(uses);
    EXPECT_TRUE(w.watchedChannels.empty());

    // Expiry is judged on the last entry: 3001 ms old is expired.
    w.WatchDevice(L"P1");
    w.WatchDisplayDevice(L"k", L"x|p1");
    ASSERT_EQ(w.watchedDevices.size(), 1u);
    ASSERT_EQ(w.watchedDisplays.size(), 1u);
    w.StampWatches(w.watchedDevices, L"p1", now - 3001);
    EXPECT_EQ(w.SettleWatch(L"P1", L"", 0, expired, uses), 255);
    EXPECT_EQ(w.SettleWatch(L"k", L"x|p1", 2, expired, uses), 0);
    EXPECT_TRUE(expired);
    INNER_TVK_WINDOW::TickSource = nullptr;
}

TEST(WindowXml, NewWindowDefaultsAndParameterRules)
{
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("item");
    xml_write_window(e, TVK_WINDOW{});
    const std::string text = SaveToUtf8(doc);
    for (const char *part :
         {"handle=\"4294967295\"", "mirror-id=\"4294967295\"", "<style>2147483648</style>",
          "<row-screen>1</row-screen>", "<unknown>false</unknown>", "<enable-pause>false</enable-pause>"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;

    pugi::xml_document in;
    CREATE_WND_PARAM p;
    xml_read_create_param(ParseOrFail(in, R"(<item monopolize="1" high-resolution="TRUE"/>)"), p);
    EXPECT_FALSE(p.monopolize);
    EXPECT_TRUE(p.highResolution);
    ASSERT_TRUE(p.osd);
    EXPECT_EQ(*p.osd, TVK_WND_OSD{});

    TVK_WINDOW w;
    w.type = WT_DSP;
    w.caption = Text(L"cap");
    w.pollingWndInfo = {{L"pre", L"5", L""}, {L"", L"", Text(L"poll")}};
    WND_SPATH_NODE hop;
    hop.src = {Text(L"s"), RT_SIGNAL, 1, 7, L"m"};
    w.spathroad = {hop, WND_SPATH_NODE{}};
    pugi::xml_document out;
    xml_write_window(out.append_child("item"), w);
    TVK_WINDOW back;
    xml_read_window(ParseOrFail(in, SaveToUtf8(out)), back);
    EXPECT_EQ(back.caption, w.caption);
    EXPECT_EQ(back.pollingWndInfo.size(), 2u);
    EXPECT_EQ(back.spathroad, w.spathroad);
    EXPECT_TRUE(back.pollingWndInfo.back().polling_preID.empty());
}

// A road end whose port was never set keeps "no port" through the codec,
// and so does a hop end that is only partly filled in.
TEST(WindowXml, RoadEndWithoutPortKeepsItThroughTheCodec)
{
    EXPECT_EQ(WND_SPATH_PORT{}.channel, 0xFFFFFFFFu);
    WND_SPATH_NODE road;
    road.src.oid = L"sig";
    road.src.type = RT_SIGNAL;
    road.src.channeloutput = 3;
    road.dest.oid = L"proc";
    road.dest.type = RT_PROCESSOR;
    road.dest.channel = 2;
    WND_SPATH_ROUTE hop;
    hop.oid = L"mx";
    hop.type = RT_MATRIX;
    hop.inport = 3;
    road.routing.push_back(hop);
    std::list<WND_SPATH_NODE> roads{road, WND_SPATH_NODE{}};
    pugi::xml_document out;
    xml_write_spathroad(out.append_child("spathroad"), roads);
    pugi::xml_document in;
    std::list<WND_SPATH_NODE> back;
    xml_read_spathroad(ParseOrFail(in, SaveToUtf8(out)), back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.front().src.channel, 0xFFFFFFFFu);
    EXPECT_EQ(back.front().dest.channel, 2u);
    EXPECT_EQ(back.front().routing.front().outport, 0xFFFFFFFFu);
    EXPECT_EQ(back, roads);
}

TEST(WindowResults, TreeFormsAndCreationResult)
{
    WndCreateParmInner p;
    p.index = 2;
    p.handle = 9;
    p.type = WT_LSP;
    p.paramfile = L"pf";
    std::list<WndOpResultTreePtr> results;
    MakeCreateWndOpResult(p, 0x0001000100000000ull, results);
    p.steps = {{1}, {2}};
    MakeCreateWndOpResult(p, 0x0001000100000000ull, results);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.front()->status, 0x0001000100000000ull);
    EXPECT_EQ(results.back()->status, 2u);
    EXPECT_EQ(results.back()->window->paramfile, L"pf");

    pugi::xml_document doc;
    WndOpResultTree bare;
    xml_write_opresult_tree(doc.append_child("item"), bare);
    EXPECT_EQ(SaveToUtf8(doc), R"(<item handle="4294967295" status="18446744073709551615"><statustree/></item>)");
}

TEST(WindowRecords, RoadResourcesAreGroupedByTypeInRoadOrder)
{
    auto hop = [](WND_SPATH_PORT src, std::list<WND_SPATH_ROUTE> routing) {
        WND_SPATH_NODE n;
        n.src = std::move(src);
        n.routing = std::move(routing);
        return n;
    };
    WND_SPATH_ROUTE untyped;
    untyped.oid = L"skipped";
    WND_SPATH_ROUTE matrix;
    matrix.oid = L"M1";
    matrix.type = RT_MATRIX;
    WND_SPATH_ROUTE later;
    later.oid = L"M2";
    later.type = RT_MATRIX;
    const std::list<WND_SPATH_NODE> road{
        hop({L"S2", RT_SIGNAL}, {matrix}),     // the typed source end counts, not its routing
        hop({}, {untyped, matrix, later}),     // the first typed entry of the routing alone
        hop({L"S1", RT_SIGNAL}, {}),
        hop({}, {untyped}),                    // nothing typed: no entry
        hop({L"P1", RT_PROCESSOR}, {}),
    };
    const auto groups = RoadResourcesByType(road);
    ASSERT_EQ(groups.size(), 3u);
    const std::vector<std::pair<int32_t, std::list<std::wstring>>> expected{
        {RT_SIGNAL, {L"S2", L"S1"}}, {RT_MATRIX, {L"M1"}}, {RT_PROCESSOR, {L"P1"}}};
    EXPECT_EQ(groups, expected);
    EXPECT_TRUE(RoadResourcesByType({}).empty());
}

// A hop that names its signal by the device input it enters by, and the
// signal a device's record or a signal's own record puts at that input.
TEST(WindowRecords, ASignalNamedByItsMatrixInputIsFoundByTheInput)
{
    const auto hop = [](const std::wstring &oid, int32_t type, uint32_t channel, std::list<WND_SPATH_ROUTE> routing) {
        WND_SPATH_NODE n;
        n.src.oid = oid;
        n.src.type = type;
        n.src.channel = channel;
        n.routing = std::move(routing);
        return n;
    };
    const auto route = [](const std::wstring &oid, int32_t type, uint32_t inport) {
        WND_SPATH_ROUTE r;
        r.oid = oid;
        r.type = type;
        r.inport = inport;
        return r;
    };
    struct Case {
        const char *name;
        WND_SPATH_NODE hop;
        bool entry;
        uint32_t input;
    } const cases[] = {
        {"by the matrix input", hop(L"", RT_SIGNAL, 3, {route(L"M1", RT_MATRIX, 3)}), true, 3},
        {"the route without its input: the source's channel",
         hop(L"", RT_SIGNAL, 2, {route(L"M1", RT_MATRIX, 0xFFFFFFFFu)}), true, 2},
        {"a signal named by its id", hop(L"S1", RT_SIGNAL, 3, {route(L"M1", RT_MATRIX, 3)}), false, 0},
        {"no routing", hop(L"", RT_SIGNAL, 3, {}), false, 0},
        {"an untyped first hop", hop(L"", RT_SIGNAL, 3, {route(L"M1", 0, 3)}), false, 0},
        {"no input anywhere", hop(L"", RT_SIGNAL, 0xFFFFFFFFu, {route(L"M1", RT_MATRIX, 0xFFFFFFFFu)}), false, 0},
        {"a device source", hop(L"M1", RT_MATRIX, 3, {route(L"P1", RT_PROCESSOR, 1)}), false, 0},
    };
    for (const Case &c : cases) {
        const auto entry = RoadSignalEntry(c.hop);
        ASSERT_EQ(entry.has_value(), c.entry) << c.name;
        if (entry) {
            EXPECT_EQ(entry->device, L"M1") << c.name;
            EXPECT_EQ(entry->type, RT_MATRIX) << c.name;
            EXPECT_EQ(entry->input, c.input) << c.name;
        }
    }
    MATRIX_RESOURCE matrix;
    SPATH_INPUT_DYNAMIC in3, in2;
    in3.logicno = 3;
    in3.headwater = {SPATH_HEADWATER{L"M2", RT_MATRIX, 1}, SPATH_HEADWATER{L"S3", RT_SIGNAL, -1}};
    in2.logicno = 2;
    matrix.inport = {in2, in3};
    EXPECT_EQ(SignalAtDeviceInput(matrix, 3), L"S3") << "the input's signal source, not a device before it";
    EXPECT_EQ(SignalAtDeviceInput(matrix, 2), L"") << "an input without a signal";
    EXPECT_EQ(SignalAtDeviceInput(matrix, 9), L"") << "no such input";
    EXPECT_EQ(SignalAtDeviceInput(TVK_RESOURCE(L"W1", RT_WALL, L"wall", 0), 3), L"") << "no device with inputs";
    BASE_SIGNAL_RESOURCE signal;
    signal.matrixId = L"M1";
    signal.matrixInport = 3;
    EXPECT_TRUE(SignalEntersAt(signal, ROAD_SIGNAL_ENTRY{L"M1", RT_MATRIX, 3}));
    EXPECT_FALSE(SignalEntersAt(signal, ROAD_SIGNAL_ENTRY{L"M1", RT_MATRIX, 2}));
    EXPECT_FALSE(SignalEntersAt(signal, ROAD_SIGNAL_ENTRY{L"M9", RT_MATRIX, 3}));
    EXPECT_FALSE(SignalEntersAt(TVK_RESOURCE(L"S1", RT_SIGNAL, L"s", 0), ROAD_SIGNAL_ENTRY{L"M1", RT_MATRIX, 3}));
}
