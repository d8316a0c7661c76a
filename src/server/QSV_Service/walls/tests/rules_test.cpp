// Road and processor rules of the wall engine: the split of a road at a
// marking box with the sub-screen of its processor output, sub-window
// roads, and the LED-output support of processors.
#include "wall_env.h"
#include "wall_rules.h"

#include <QSV_CommonHelper/Constants.h>

#include <gtest/gtest.h>

#include <shared_mutex>

using namespace qsv;
using namespace walltest;

namespace {

WND_SPATH_ROUTE Hop(const wchar_t *id, int32_t type, uint32_t inport = 0, uint32_t outport = 0, bool mark = false)
{
    WND_SPATH_ROUTE h;
    h.oid = id;
    h.type = type;
    h.inport = inport;
    h.outport = outport;
    h.enableMark = mark;
    return h;
}

std::vector<std::wstring> HopIds(const WND_SPATH_NODE &n)
{
    std::vector<std::wstring> out;
    for (const auto &h : n.routing)
        out.push_back(h.oid);
    return out;
}

} // namespace

TEST(MarkBoxRoads, ARoadIsSplitAtItsMarkAndTheMarksOutputGivesTheSubScreen)
{
    WallFixture fx;
    auto proc = Processor(L"PX", MORAVIK_NOXA3_MODEL, 2, 2, 1920, 1080);
    DISPLAY_OUTPUT out;
    out.slot = 2;
    out.channel = 3;
    out.cube = {1, 1};
    proc->display = {out};
    fx.Add({proc});

    WND_SPATH_NODE node;
    node.src.oid = L"S1";
    node.dest.oid = L"CUBE";
    // matrix -> processor output (board 2, port 3) -> mark box -> cube input
    node.routing = {Hop(L"M", RT_MATRIX), Hop(L"PX", RT_PROCESSOR, 5, 3), Hop(L"BOX", RT_MARK_BOX),
                    Hop(L"CI", RT_CUBE)};
    node.routing.begin()->outportoutput = 1;
    std::next(node.routing.begin())->outportoutput = 1;
    // The processor hop's outport is the port; its board comes from the
    // display hop when there is one, so give the code through the display.
    node.routing.insert(std::next(node.routing.begin(), 2), Hop(L"PX|d", RT_PROCDISPLAY, (2u << 16) | (3u << 8)));
    std::list<WND_SPATH_NODE> source, display;
    TVK_RECT rect{9, 9, 9, 9};
    SplitRoadAtMarkBox({node}, source, display, &rect, *fx.res);
    ASSERT_EQ(source.size(), 1u);
    ASSERT_EQ(display.size(), 1u);
    EXPECT_EQ(source.front().src.oid, L"S1");
    EXPECT_EQ(HopIds(source.front()), (std::vector<std::wstring>{L"M", L"PX", L"PX|d", L"BOX"}));
    EXPECT_EQ(display.front().dest.oid, L"CUBE");
    EXPECT_EQ(HopIds(display.front()), (std::vector<std::wstring>{L"PX|d", L"BOX", L"CI"}));
    EXPECT_EQ(rect, (TVK_RECT{1920, 1080, 1920, 1080}));

    // No mark on the first node: nothing is split, no rectangle computed.
    WND_SPATH_NODE plain = node;
    plain.routing.remove_if([](const WND_SPATH_ROUTE &h) { return h.type == RT_MARK_BOX; });
    std::list<WND_SPATH_NODE> s2, d2;
    TVK_RECT untouched{9, 9, 9, 9};
    SplitRoadAtMarkBox({plain}, s2, d2, &untouched, *fx.res);
    EXPECT_TRUE(s2.empty());
    EXPECT_TRUE(d2.empty());
    EXPECT_EQ(untouched, (TVK_RECT{9, 9, 9, 9}));

    // A mark before any processor hop is not a split either.
    WND_SPATH_NODE early;
    early.routing = {Hop(L"M", RT_MATRIX, 0, 0, true), Hop(L"PX", RT_PROCESSOR)};
    SplitRoadAtMarkBox({early}, s2, d2, nullptr, *fx.res);
    EXPECT_TRUE(s2.empty());

    // Another family's processor gives no sub-screen.
    fx.Add({Processor(L"PO", L"Other", 1, 1)});
    TVK_RECT other{};
    EXPECT_FALSE(GetSubScreenRect((2u << 16) | (3u << 8), Hop(L"PO", RT_PROCESSOR), other, *fx.res));
    EXPECT_FALSE(GetSubScreenRect((7u << 16) | (3u << 8), Hop(L"PX", RT_PROCESSOR), other, *fx.res))
        << "no such output";
}

TEST(ProcessorRules, VersionsAbove134DriveLedOutputs)
{
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"1.3.4", false}, {L"1.3.5", true}, {L"2.0.0", true}, {L"1.4.0", true},
        {L"1.2.9", false}, {L"0.9.9", false}, {L"", false},    {L"abc", false},
    };
    for (const auto &[text, above] : cases)
        EXPECT_EQ(VersionAbove134(text), above) << std::string(text.begin(), text.end());
}

TEST(ProcessorRules, LedOutputSupportByModel)
{
    WallFixture fx;
    fx.Add({Processor(L"G", L"Moravik RASK-41", 1, 1), Processor(L"O", L"Other", 1, 1),
            Processor(L"N", MORAVIK_NOXA5000_MODEL, 1, 1)});
    auto wall = fx.Build(Wall(L"W", 1, 1));
    std::shared_lock l(wall->Lock());
    bool supported = false;
    std::set<std::wstring> unsupported;
    wall->CheckLedOutSupport(L"G", supported, unsupported);
    EXPECT_TRUE(supported);
    wall->CheckLedOutSupport(L"O", supported, unsupported);
    // No driver answers for N here: not supported.
    wall->CheckLedOutSupport(L"N", supported, unsupported);
    wall->CheckLedOutSupport(L"missing", supported, unsupported);
    EXPECT_EQ(unsupported, (std::set<std::wstring>{L"N", L"O"}));
}

TEST(ProcessorRules, SubWindowRoadsRunOverTheSubWindowFamilies)
{
    auto wnd = [](int32_t type, bool preview, std::list<WND_SPATH_ROUTE> hops, const wchar_t *destModel = L"") {
        auto w = Window(1, type, {});
        w->ModePreviewWinType = preview;
        WND_SPATH_NODE n;
        n.dest.model = destModel;
        n.routing = std::move(hops);
        w->spathroad.push_back(n);
        return w;
    };
    auto proc = [](const wchar_t *id, const std::wstring &model) {
        auto h = Hop(id, RT_PROCESSOR);
        h.model = model;
        return h;
    };
    const std::set<std::wstring> none, excludeP{L"P"};
    EXPECT_TRUE(CWall::IsSubWndRoad(*wnd(WT_DSP, false, {proc(L"P", MORAVIK_NOXA5000_MODEL)}), false, none));
    EXPECT_FALSE(CWall::IsSubWndRoad(*wnd(WT_DSP, false, {proc(L"P", MORAVIK_NOXA5000_MODEL)}), false, excludeP));
    EXPECT_FALSE(CWall::IsSubWndRoad(*wnd(WT_DSP, true, {proc(L"P", MORAVIK_NOXA5000_MODEL)}), false, none))
        << "the preview mark must match";
    EXPECT_FALSE(CWall::IsSubWndRoad(*wnd(WT_DAP, false, {proc(L"P", MORAVIK_NOXA5000_MODEL)}), false, none));
    EXPECT_FALSE(CWall::IsSubWndRoad(*wnd(WT_DNP, false, {proc(L"P", L"Other")}), false, none));
    EXPECT_TRUE(CWall::IsSubWndRoad(*wnd(WT_DNP, false, {}, L"moravik rask-41"), false, excludeP));
}
