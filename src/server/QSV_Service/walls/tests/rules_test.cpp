// Road and processor rules of the wall engine: the split of a road at a
// marking box with the sub-screen of its processor output, sub-window
// roads, and the re-allocation of odd/even input channels after an open.
#include "wall_env.h"
#include "wall_roads.h"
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

// ---- odd/even input channels re-allocated after an open ----------------------------------

namespace {

// A finder that records what it is asked and answers the input search with
// a scripted road.
class ReallocRoads final : public IWallRoads {
public:
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_lock; }
    TVKRESULT Find(const std::list<WallRoadSource> &, const std::set<std::wstring> &,
                   std::list<WND_SPATH_NODE> &) override
    {
        return MakeMasterResult(0x3007);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override
    {
        calls.push_back(L"capture " + Text(road));
        return MakeMasterResult(0);
    }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override
    {
        calls.push_back(L"release " + Text(road));
        return MakeMasterResult(0);
    }
    int DeviceRefCount(const std::wstring &) override { return 0; }
    TVKRESULT FindToInport(const WallRoadSource &source, const std::wstring &target, uint32_t port,
                           std::list<WND_SPATH_NODE> &road) override
    {
        calls.push_back(L"find " + source.id + L":" + std::to_wstring(source.port) + L" " + target + L":" +
                        std::to_wstring(port));
        if (found.empty())
            return MakeMasterResult(0x3007);
        road = found;
        return MakeMasterResult(0);
    }
    // Each node as "src>hop,hop>dest:channel", nodes joined by " | ".
    static std::wstring Text(const std::list<WND_SPATH_NODE> &road)
    {
        std::wstring out;
        for (const auto &n : road) {
            if (!out.empty())
                out += L" | ";
            out += n.src.oid + L">";
            for (const auto &h : n.routing)
                out += h.oid + (&h == &n.routing.back() ? L"" : L",");
            out += L">" + n.dest.oid + L":" + std::to_wstring(n.dest.channel);
        }
        return out;
    }

    std::list<WND_SPATH_NODE> found;
    std::vector<std::wstring> calls;

private:
    std::mutex m_lock;
};

class OddEvenRealloc : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx.walls->InitSysOpts();
        wall = fx.Build(Wall(L"W", 1, 1));
        SetWallRoads(&roads);
        Options(L"true", L"true");
    }
    void TearDown() override
    {
        Options(L"false", L"true");
        SetWallRoads(nullptr);
    }
    void Options(const wchar_t *oddEven, const wchar_t *realloc)
    {
        fx.walls->Option(L"EnableOddEven")->ApplyValue(oddEven);
        fx.walls->Option(L"EnableReAllocWndChannel")->ApplyValue(realloc);
    }
    // A window whose one node runs S1 -> matrix M (out 7) -> processor PX ->
    // its input distributor D, ending on input 9 of PX of `model`.
    static WndPtr Wnd(const std::wstring &model)
    {
        auto w = Window(1, WT_DSP, {0, 0, 100, 100});
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        n.dest.oid = L"PX";
        n.dest.type = RT_PROCESSOR;
        n.dest.channel = 9;
        n.dest.model = model;
        n.routing = {Hop(L"M", RT_MATRIX, 1, 7), Hop(L"PX", RT_PROCESSOR, 9, 0), Hop(L"D", RT_PROCDISTRIBUTOR, 9, 0)};
        w->spathroad.push_back(n);
        return w;
    }
    // The found road: the processor and distributor hops on input 10.
    static WND_SPATH_NODE Found(size_t hops = 2)
    {
        WND_SPATH_NODE n;
        n.src.oid = L"M";
        n.dest.oid = L"PX";
        n.dest.type = RT_PROCESSOR;
        n.dest.channel = 10;
        n.dest.model = MORAVIK_NOXA3_MODEL;
        n.routing = {Hop(L"PX'", RT_PROCESSOR, 10, 0), Hop(L"D'", RT_PROCDISTRIBUTOR, 10, 0)};
        n.routing.resize(hops, Hop(L"X", RT_PROCDISTRIBUTOR));
        return n;
    }

    WallFixture fx;
    std::shared_ptr<CWall> wall;
    ReallocRoads roads;
};

} // namespace

// The part from the hop before the last processor hop is searched again to
// the same input; the found hops and end take its place; around the search
// the window's road stays held, the old part is given back and the new one
// taken.
TEST_F(OddEvenRealloc, ANoxa3InputIsSearchedAgainFromTheHopBeforeTheProcessor)
{
    roads.found = {Found()};
    WndPtr w = Wnd(MORAVIK_NOXA3_MODEL);
    wall->ReallocOddEvenChannels({w});
    EXPECT_EQ(roads.calls, (std::vector<std::wstring>{
                               L"capture S1>M,PX,D>PX:9",
                               L"release M>PX,D>PX:9",
                               L"find M:7 PX:9",
                               L"capture M>PX',D'>PX:10",
                               L"release S1>M,PX,D>PX:9",
                           }));
    EXPECT_EQ(ReallocRoads::Text(w->spathroad), L"S1>M,PX',D'>PX:10");
}

// Cases that leave the road alone, and those that search from the node's
// source (no processor hop, or the processor hop first).
TEST_F(OddEvenRealloc, OnlyNoxa3InputsWithBothOptionsOnAreReallocated)
{
    struct Case {
        const char *name;
        std::wstring model;
        const wchar_t *oddEven;
        const wchar_t *realloc;
        size_t foundHops;
        bool changed;
        bool searched; // what the call answers: a road was searched again
    };
    const std::vector<Case> cases = {
        {"odd/even off", MORAVIK_NOXA3_MODEL, L"false", L"true", 2, false, false},
        {"re-allocation off", MORAVIK_NOXA3_MODEL, L"true", L"false", 2, false, false},
        {"Noxa3300BILX", MORAVIK_NOXA3300BILX_MODEL, L"true", L"true", 2, false, false},
        {"Noxa300I", L"MORAVIK NOXA300I", L"true", L"true", 2, false, false},
        {"another family", MORAVIK_NOXA5000_MODEL, L"true", L"true", 2, false, false},
        {"a found road of another length", MORAVIK_NOXA3_MODEL, L"true", L"true", 3, false, true},
        {"a family member in other letters", L"MORAVIK NOXA3-16", L"true", L"true", 2, true, true},
    };
    for (const auto &c : cases) {
        Options(c.oddEven, c.realloc);
        roads.found = {Found(c.foundHops)};
        roads.calls.clear();
        WndPtr w = Wnd(c.model);
        const std::wstring before = ReallocRoads::Text(w->spathroad);
        EXPECT_EQ(wall->ReallocOddEvenChannels({w}), c.searched) << c.name;
        EXPECT_EQ(ReallocRoads::Text(w->spathroad) != before, c.changed) << c.name;
    }

    // Without a processor hop every hop is the part, searched from the source.
    Options(L"true", L"true");
    WndPtr w = Wnd(MORAVIK_NOXA3_MODEL);
    w->spathroad.front().routing = {Hop(L"M", RT_MATRIX, 1, 7), Hop(L"D", RT_PROCDISTRIBUTOR, 9, 0)};
    w->spathroad.front().src.channel = 2;
    roads.found = {Found()};
    roads.calls.clear();
    wall->ReallocOddEvenChannels({w});
    ASSERT_GE(roads.calls.size(), 3u);
    EXPECT_EQ(roads.calls[1], L"release S1>M,D>PX:9");
    EXPECT_EQ(roads.calls[2], L"find S1:2 PX:9");
    EXPECT_EQ(ReallocRoads::Text(w->spathroad), L"S1>PX',D'>PX:10");
}
