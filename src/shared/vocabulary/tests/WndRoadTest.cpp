// Channel codes, window classes, KVM outputs and the reduction of signal roads.
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <gtest/gtest.h>

namespace {

WndRoadEndpoint ep(const wchar_t *id, int type, int port, int output = 0)
{
    WndRoadEndpoint e;
    e.devId = id;
    e.type = type;
    e.port = port;
    e.signalOutput = output;
    return e;
}

WndRoadJoin join(const wchar_t *id, int type, int port, int channel)
{
    WndRoadJoin j;
    j.devId = id;
    j.type = type;
    j.port = port;
    j.channel = channel;
    // A recognisable text, so that a test can see a join's remaining fields survive the reduction.
    j.text0 = L"carried";
    return j;
}

WndRoadParam hop(WndRoadEndpoint first, WndRoadEndpoint second, std::list<WndRoadJoin> joins = {})
{
    return WndRoadParam{std::move(first), std::move(second), std::move(joins)};
}

} // namespace

TEST(ChannelCodes, LspAndDsp)
{
    // pair[0] goes into bits 16 to 23, pair[1] into bits 24 to 31 and the channel into the low
    // byte. The flag is stored inverted: true leaves bits 8 to 15 at 0, false puts 1 there.
    const int pair[2] = {3, 5};
    EXPECT_EQ(static_cast<unsigned>(EncodeLSPChannel(pair, 7, true)), 0x05030007u);
    EXPECT_EQ(static_cast<unsigned>(EncodeLSPChannel(pair, 7, false)), 0x05030107u);
    int out[2] = {0, 0};
    bool flag = true;
    EXPECT_EQ(DecodeLSPChannel(0x05030107u, out, &flag), 7);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 5);
    EXPECT_FALSE(flag);
    // The high bytes come back as 255 and not as -1, so they are read without a sign. A null flag
    // pointer is allowed.
    EXPECT_EQ(DecodeLSPChannel(0xFFFF00FFu, out, nullptr), 0xFF);
    EXPECT_EQ(out[1], 0xFF);

    EXPECT_EQ(EncodeDSPChannel(2, 0x1FF), 0x2FF);
    int high = 0, low = 0;
    EXPECT_EQ(DecodeDSPChannel(0x2FF, &high, &low), 0xFF);
    EXPECT_EQ(high, 2);
    EXPECT_EQ(low, 0xFF);
    EXPECT_EQ(DecodeDSPChannel(EncodeDSPChannel(0x1FF, 1), &high, &low), 1);
    EXPECT_EQ(high, 0xFF); // bits above 15 are not read
}

TEST(WindowClasses, MembersAndOutputs)
{
    for (int t = -1; t <= 10; ++t) {
        EXPECT_EQ(IsCubeWndType(t), t == WT_LSP) << t;
        const bool pro = t == 2 || t == 3 || t == 4 || t == 6 || t == 8;
        EXPECT_EQ(IsProWndType(t), pro) << t;
        EXPECT_EQ(AllowAdjustParam(t), t == 2 || t == 3 || t == 8) << t;
    }
    std::set<int> s{100};
    // Both functions add to the set and keep what it holds, so 100 stays.
    EunmProWndType(s);
    EXPECT_EQ(s, (std::set<int>{2, 3, 4, 6, 8, 100}));
    EunmCubeWndType(s);
    EXPECT_TRUE(s.count(1));

    bool k4 = false;
    int out = 38;
    EXPECT_TRUE(IsProcKvm(out, &k4));
    EXPECT_TRUE(k4);
    out = 36;
    EXPECT_FALSE(IsProcKvm(out, nullptr));
    EXPECT_TRUE(IsProcKvmEx({35}, &k4));
    EXPECT_FALSE(k4);
    EXPECT_FALSE(IsProcKvmEx({1, 2}, nullptr));

    int code = 6;
    TVK2DOVASignalOut(code);
    EXPECT_EQ(code, 2);
    // 36 has no counterpart: this form leaves the code as it was, while the Ex form returns 0 for
    // it.
    code = 36;
    TVK2DOVASignalOut(code);
    EXPECT_EQ(code, 36);
    EXPECT_EQ(TVK2DOVASignalOutEx(36), 0);
    EXPECT_EQ(TVK2DOVASignalOutEx(4), 9);

    // The same road is rejected under WT_DSP, so the window type counts as well as the road.
    std::list<WndRoadParam> road{hop(ep(L"p", RT_PROCESSOR, 1, 36), ep(L"w", RT_WALL, 0))};
    EXPECT_TRUE(IsTirvoWin(WT_DAP, road));
    EXPECT_FALSE(IsTirvoWin(WT_DSP, road));
    EXPECT_FALSE(IsTirvoWin(WT_DAP, {}));
}

TEST(SimpleRoad, RepeatedEndpointsCollapse)
{
    const auto wall = ep(L"wall|out1", RT_WALL, 0);
    // The three hops start at the same source, so one hop is created from the first, and the later
    // walls are dropped.
    std::list<WndRoadParam> road{
        hop(ep(L"src", RT_SIGNAL, 2), wall),
        hop(ep(L"src", RT_SIGNAL, 2), ep(L"other", RT_WALL, 1)),
        hop(ep(L"src", RT_SIGNAL, 2), ep(L"third", RT_WALL, 2)),
    };
    std::list<WndRoadParam> out;
    toSimpleRoad(WT_DSP, road, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().first.devId, L"src");
    EXPECT_EQ(out.front().second.devId, L"wall|out1");

    // Only the first created hop takes a second endpoint.
    road.push_back(hop(ep(L"src2", RT_SIGNAL, 2), ep(L"late", RT_WALL, 3)));
    out.clear();
    toSimpleRoad(WT_DSP, road, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.back().first.devId, L"src2");
    // src2 gets a hop of its own, but its second endpoint keeps the defaults: an empty id and port
    // -1.
    EXPECT_EQ(out.back().second.devId, L"");
    EXPECT_EQ(out.back().second.port, -1);
}

TEST(SimpleRoad, HopsWithoutEndpointsOrJoinsGiveTheLastHop)
{
    // Type 0 marks a first endpoint as absent. With no joins either, nothing can create a hop, and
    // the last one is copied instead.
    std::list<WndRoadParam> road{hop(ep(L"", 0, 1), ep(L"a", 1, 1)), hop(ep(L"", 0, 2), ep(L"b", 1, 2))};
    std::list<WndRoadParam> out;
    toSimpleRoad(WT_LSP, road, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().second.devId, L"b");
}

TEST(SimpleRoad, IgnoreChannelMarkerMakesOneJoin)
{
    // The literals do not fit a signed int, hence the unsigned form and the cast. The two markers
    // differ in their low bits, which are ignored for a processor port but keep the matrix joins
    // apart: 1 + 2 = 3 hops.
    const int marked1 = static_cast<int>(0xF0000001u);
    const int marked2 = static_cast<int>(0xF0000002u);
    std::list<WndRoadParam> road{
        hop(ep(L"", 0, -1), ep(L"w", RT_WALL, 0), {join(L"proc", RT_PROCESSOR, 4, marked1)}),
        hop(ep(L"", 0, -1), ep(L"w", RT_WALL, 0), {join(L"proc", RT_PROCESSOR, 4, marked2)}),
        hop(ep(L"", 0, -1), ep(L"w", RT_WALL, 0), {join(L"mtx", RT_MATRIX, 4, marked1)}),
        hop(ep(L"", 0, -1), ep(L"w", RT_WALL, 0), {join(L"mtx", RT_MATRIX, 4, marked2)}),
    };
    std::list<WndRoadParam> out;
    toSimpleRoad(WT_DSP, road, out);
    ASSERT_EQ(out.size(), 3u); // one for the processor port, two for the matrix channels
    EXPECT_EQ(out.front().joins.front().text0, L"carried");
}

TEST(SimpleRoad, OtherWindowTypesKeepTheLength)
{
    std::list<WndRoadParam> road{
        hop(ep(L"", 0, 5), ep(L"s1", 1, 1), {join(L"j1", 1, 1, 1)}),
        hop(ep(L"src", RT_SIGNAL, 2), ep(L"s2", 1, 2), {join(L"j2", 1, 1, 1), join(L"j3", 1, 1, 1)}),
    };
    std::list<WndRoadParam> out;
    toSimpleRoad(WT_MDEVICE, road, out);
    ASSERT_EQ(out.size(), 2u);
    auto it = out.begin();
    EXPECT_EQ(it->first.port, -1); // type 0: first endpoint not copied
    EXPECT_EQ(it->second.devId, L"s1");
    ASSERT_EQ(it->joins.size(), 2u); // the single join twice
    ++it;
    EXPECT_EQ(it->first.devId, L"src");
    // Of this hop's two joins only the last one is kept, while the single join above was doubled.
    ASSERT_EQ(it->joins.size(), 1u);
    EXPECT_EQ(it->joins.front().devId, L"j3");
}

TEST(SimpleRoad, FullRoadGivesAllJoinsToTheFirstHopThatCanTakeThem)
{
    std::list<WndRoadParam> road{
        hop(ep(L"src", RT_SIGNAL, 1), ep(L"w", RT_WALL, 0), {join(L"a", 1, 1, 1), join(L"b", 1, 1, 1)}),
        hop(ep(L"dev", RT_MATRIX, 1), ep(L"w", RT_WALL, 0), {join(L"c", 1, 1, 1)}),
    };
    std::list<WndRoadParam> out;
    toSimpleFullRoad(WT_DSP, road, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.front().joins.size(), 2u);
    EXPECT_TRUE(out.back().joins.empty());
    out.clear();
    // The plain reduction of the same road yields no joins at its first hop, so toSimpleFullRoad
    // is the one to call where they are needed.
    toSimpleRoad(WT_DSP, road, out);
    EXPECT_TRUE(out.front().joins.empty());
}

TEST(SimpleRoad, ExCountsForeignCubeInterfaceJoins)
{
    // For the first hop, "cubea" equals its own CubeA without regard to case and CubeD is no cube
    // interface, which leaves CubeB and CubeC: 2. The second hop has 1, so the largest is 2. Three
    // hops lead to two different second endpoints, hence ends is 2.
    std::list<WndRoadParam> road{
        hop(ep(L"src", RT_SIGNAL, 1), ep(L"wall|CubeA", RT_CUBE, 0),
            {join(L"x|cubea|in", RT_CUBEINTERFACE, 1, 0), join(L"x|CubeB|in", RT_CUBEINTERFACE, 1, 0),
             join(L"x|CubeC|in", RT_CUBEINTERFACE, 1, 0), join(L"x|CubeD|in", RT_MATRIX, 1, 0)}),
        hop(ep(L"src", RT_SIGNAL, 1), ep(L"CubeB", RT_CUBE, 0), {join(L"CubeA", RT_CUBEINTERFACE, 1, 0)}),
        hop(ep(L"", 0, 1), ep(L"wall|CubeA", RT_CUBE, 0)),
    };
    std::list<WndRoadParam> out;
    int largest = -1, ends = -1;
    toSimpleRoadEx(WT_MDEVICE, road, out, &largest, &ends);
    EXPECT_EQ(largest, 2);
    EXPECT_EQ(ends, 2);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().second.devId, L"wall|CubeA");
    out.clear();
    toSimpleRoadEx(WT_DSP, road, out, nullptr, nullptr);
    EXPECT_EQ(out.front().second.devId, L""); // classified windows keep the default second endpoint
    // An empty road writes zeros; the counters are not left at their earlier 2.
    toSimpleRoadEx(WT_DSP, {}, out, &largest, &ends);
    EXPECT_EQ(largest, 0);
    EXPECT_EQ(ends, 0);
}
